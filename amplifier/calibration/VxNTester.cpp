#include "amplifier/calibration/VxNTester.h"

#include <cstdio>

#include "amplifier/VexaNBase.h"
#include "amplifier/VxNPanel.h"

char RangeVersion_VxNTester[40] = "";
TestValue Nominal_VxNMakeAuto[3];

void InitModule_VxNTester() {
  std::snprintf(RangeVersion_VxNTester, sizeof RangeVersion_VxNTester, "Version %.8s", SoftwareVersion_VexaNBase);
  for (TestValue& v : Nominal_VxNMakeAuto) v = {0.0, kNoLower_Protocol, kNoUpper_Protocol};
}

int32_t LastF1Filter_VxNTester() { return HasRefGainTrim_VxNPanel() ? 2 : 3; }
