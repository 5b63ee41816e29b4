#include "amplifier/VexaNBase.h"

#include <cstring>

char SoftwareVersion_VexaNBase[8] = "";
void (*ResetProc_VexaNBase)() = nullptr;
bool GentleCCSwitch_VexaNBase = true;
bool BatchControlEnabled_VexaNBase = false;
bool BackgroundEnabled_VexaNBase = true;
bool WriteCapTrack_VexaNBase = false;
double RmembDelay_VexaNBase = 0.3;

void InitModule_VexaNBase() {
  std::memset(SoftwareVersion_VexaNBase, 0, sizeof SoftwareVersion_VexaNBase);
  std::memcpy(SoftwareVersion_VexaNBase, "9.8", 3);
  ResetProc_VexaNBase = nullptr;
  GentleCCSwitch_VexaNBase = true;
  BatchControlEnabled_VexaNBase = false;
  BackgroundEnabled_VexaNBase = true;
  WriteCapTrack_VexaNBase = false;
  RmembDelay_VexaNBase = 0.3;
}
