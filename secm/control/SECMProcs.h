// The microscope's (Tipmira's) entry point for the rest of the program:
// its module start, the installation when the configuration's SECM option
// is on (hardware listing, windows, demo mode, start-up of the
// controllers), the "Tipmira" menu, the periodic task of the main event
// filter, the protocol event "Tipmira" that moves the probe and starts a
// scan, the probe position as amplifier parameters, the stored scan record
// of every new series, the window positions and the "SECM_" keys of the
// configuration file, and stop, abort and shutdown.
//
// The real-time controller's library is not on this platform: every
// installation switches the microscope to demo mode and says so, unless
// GALVORA_SIMULATE_SECM=1 runs the simulated board and controller.
#pragma once
#include <cstdint>

#include "records/SECMFiles.h"

struct DialogRecord;
struct ProtocolEvent;
struct SeriesRecord;

extern SECMScanRecord ScanParams_SECMProcs;
extern int32_t SECMMenu_SECMProcs;  // the "Tipmira" menu; 0 until it is made
extern double NextUpdateTime_SECMProcs;

// ---- module start, installation, menu ----------------------------------------

// Module start of the whole microscope part; also takes the microscope's
// places in the procedure variables of the layers below.
void InitAllModules_SECMProcs();
// TRUE at once with the SECM option off; else the installation's result.
bool InitDialog_SECMProcs();
// With the SECM option on: the "Tipmira" menu.
void AppendMenu_SECMProcs();
void Activate_SECMProcs();
void Deactivate_SECMProcs();
void Shutdown_SECMProcs();
bool HasFocusAxis_SECMProcs();

// ---- main loop, protocols, acquisition -----------------------------------------

void PeriodicTask_SECMProcs();
void AbortExecution_SECMProcs();
void Stop_SECMProcs();
// The protocol event "Tipmira"; the runner waits while SECMScanDone is set.
bool SECM_Event_SECMProcs(ProtocolEvent* event);
void ProtocolStart_SECMProcs();
void ProtocolStop_SECMProcs();
// The protocol editor's list of scan kinds on item of dialog. Each entry
// stands for the kind it starts: ScanListKind_SECMProcs gives the kind of
// entry (1-based), ScanListEntry_SECMProcs the entry of a kind (0: none).
void SECM_AddScanList_SECMProcs(DialogRecord& dialog, int32_t item);
int32_t ScanListCount_SECMProcs();
uint8_t ScanListKind_SECMProcs(int32_t entry);
int32_t ScanListEntry_SECMProcs(uint8_t kind);
// Axis 0 X, 1 Y, 2 Z motor + piezo, 3 Z piezo alone, in metres.
bool GetParam_SECMProcs(int32_t axis, double& value);
void GetSeriesParam_SECMProcs(SeriesRecord* series);

// ---- settings ----------------------------------------------------------------------

void SetInitSettings_SECMProcs();
bool ProcessSettings_SECMProcs(bool write);
void ScaleAllDialogPos_SECMProcs(bool read);

// ---- start-up of the controllers ---------------------------------------------------

void Do_Initialize();
bool MAX_Initialize();
void MAX_Load_RT_Programs();
void MAX_Load_MDD_Driver();
void Do_Start_Serial_Com();
void MAX_Start_Serial_Com();
void CalibrateMotors();
void WriteHWInfo();
// The common folder, "\rt\" and name, at most 80 characters.
void InsertRelativeRealTimeFolderPath(const char* name, char* path, int32_t size);
