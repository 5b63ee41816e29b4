#include "amplifier/VexaNBase.h"

#include <cstring>

#include "dialogs/ModDialogLoop.h"

// Set from the program's start: the calibration names its range file and
// its protocols' version line by it also where the Vexa layer's module
// start has not run.
char SoftwareVersion_VexaNBase[8] = "9.8";
void (*ResetProc_VexaNBase)() = UpdateAll_ModDialogLoop;
bool GentleCCSwitch_VexaNBase = true;
bool BatchControlEnabled_VexaNBase = false;
bool BackgroundEnabled_VexaNBase = true;
bool WriteCapTrack_VexaNBase = false;
double RmembDelay_VexaNBase = 0.3;
DialogRecord Dialog_VexaNBase;

void InitModule_VexaNBase() {
  std::memset(SoftwareVersion_VexaNBase, 0, sizeof SoftwareVersion_VexaNBase);
  std::memcpy(SoftwareVersion_VexaNBase, "9.8", 3);
  ResetProc_VexaNBase = UpdateAll_ModDialogLoop;
  GentleCCSwitch_VexaNBase = true;
  BatchControlEnabled_VexaNBase = false;
  BackgroundEnabled_VexaNBase = true;
  WriteCapTrack_VexaNBase = false;
  RmembDelay_VexaNBase = 0.3;
  ClearRecord_ModDialogUt(Dialog_VexaNBase);
}
