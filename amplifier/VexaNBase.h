// The few globals of the amplifier window layer that other parts read.
#pragma once

extern char SoftwareVersion_VexaNBase[8];
extern void (*ResetProc_VexaNBase)();
extern bool GentleCCSwitch_VexaNBase;
extern bool BatchControlEnabled_VexaNBase;
extern bool BackgroundEnabled_VexaNBase;
extern bool WriteCapTrack_VexaNBase;
extern double RmembDelay_VexaNBase;

void InitModule_VexaNBase();
