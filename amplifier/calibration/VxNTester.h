// What the amplifier self test offers its protocol: the version text every
// protocol carries and every range file must contain, the last filter-1
// setting tested, and the nominal C-fast table noise with its limits.
#pragma once
#include <cstdint>

#include "measure/Protocol.h"

// "Version " followed by the amplifier software version.
extern char RangeVersion_VxNTester[40];
// Medium range at 10 kHz, medium range at 30 kHz, high range at 30 kHz.
extern TestValue Nominal_VxNMakeAuto[3];

void InitModule_VxNTester();
// 2 on boards with the reference gain trim, else 3.
int32_t LastF1Filter_VxNTester();
