// What the microscope's control calls of the parts that are not built yet:
// the exports. Each does the least
// the program does without that part: the exports fail. The parts replace these as they come.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/SECMFiles.h"

struct DialogRecord;

// The calls of absent windows and parts, by their names, in order.
extern std::vector<std::string> Noted_SECMLeast;
void InitModule_SECMLeast();

// ---- replay and export -----------------------------------------------------
bool ExportSeries2Dim_ExpIgor();
bool ExportMatrix2Dim_ExpIgor();
