// The few globals of the amplifier window layer that other parts read.
#pragma once

#include "dialogs/ModDialogUt.h"

extern char SoftwareVersion_VexaNBase[8];
// Called after the calibration has reset the amplifier; redraws every
// dialog and the Notebook unless replaced.
extern void (*ResetProc_VexaNBase)();
extern bool GentleCCSwitch_VexaNBase;
extern bool BatchControlEnabled_VexaNBase;
extern bool BackgroundEnabled_VexaNBase;
extern bool WriteCapTrack_VexaNBase;
extern double RmembDelay_VexaNBase;
// The amplifier window's record; cleared, since no window is installed.
extern DialogRecord Dialog_VexaNBase;

void InitModule_VexaNBase();
