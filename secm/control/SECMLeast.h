// What the microscope's control calls of the parts that are not built yet:
// the scan engine's HP-GL templates and the AutoFocus
// window. Each does the least the program does without that
// part: the windows are not there (a call is
// only noted) and the exports fail. The parts replace these as they come.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/SECMFiles.h"

struct DialogRecord;

// The calls of absent windows and parts, by their names, in order.
extern std::vector<std::string> Noted_SECMLeast;
void InitModule_SECMLeast();

// ---- the scan engine -------------------------------------------------------
void InitModule_SECMHPGL();
void TestScan_SECMHPGL();
void Test_SECMHPGL();

// ---- AutoFocus window -------------------------------------------------------
void InitModule_SECMAutoFocus();
bool InitDialog_SECMAutoFocus();
void Shutdown_SECMAutoFocus();
void UpdateStatus_SECMAutoFocus();
void InitFocusSettings_SECMAutoFocus();
bool ProcessSettings_SECMAutoFocus(bool write);
extern DialogRecord Dialog_SECMAutoFocus;
void AF_Lock_SECMAutoFocus(bool on);

// ---- replay and export -----------------------------------------------------
bool ExportSeries2Dim_ExpIgor();
bool ExportMatrix2Dim_ExpIgor();
