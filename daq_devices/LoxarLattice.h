// Service operations for the programmable logic of a LoxarD unit: the
// check that the unit's firmware can take a new logic configuration, and
// the upload of a configuration file under the loop progress dialog. The
// transfer goes through the upload steps of the unit tools, which do not
// transfer anything on this platform: every upload ends with the alert
// "Function requires "Windows".". Main thread only.
#pragma once
#include "core/Strings.h"

// The alerts and the file chooser (the dialog framework's by default;
// tests script them).
using OKAlertProc_LoxarLattice = void (*)(StrIn message);
using YesNoAlertProc_LoxarLattice = bool (*)(StrIn message, bool yesIsDefault);
using SelectFileProc_LoxarLattice = bool (*)(StrOut path, StrIn pattern, uint16_t kind, StrIn prompt);
extern OKAlertProc_LoxarLattice OKAlert_LoxarLattice;
extern YesNoAlertProc_LoxarLattice YesNoAlert_LoxarLattice;
extern SelectFileProc_LoxarLattice SelectFile_LoxarLattice;

// TRUE when a device is open and unit 0 runs firmware 8 or later;
// otherwise an alert says why.
bool CheckFirmware_LoxarLattice();
// Uploads the configuration file to the open unit; TRUE on completion.
bool UploadFPGA_LoxarLattice(StrIn path);
// Lets the user choose a "*.VXA" file, uploads it and reports the result.
void GetAndUploadFPGA_LoxarLattice();
void InitModule_LoxarLattice();
