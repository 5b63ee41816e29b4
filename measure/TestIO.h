// The flags through which the service window and the self-test hooks talk
// (TestBase), and the Notebook output of the self tests, written only while
// the measurement library's test write mode is on (TestIO).
#pragma once
#include <cstdint>

#include "core/Strings.h"

extern bool Pausing_TestBase;
extern bool Continue_TestBase;
extern bool Repeat_TestBase;
extern bool Aborted_TestBase;
extern bool Stopped_TestBase;
extern bool WriteState_TestBase;

extern char ErrorText_TestIO[128];

void WriteString_TestIO(StrIn text);
void WriteInt_TestIO(int32_t n, int32_t width);
void WriteRealFixed_TestIO(double x, int32_t width, int32_t decimals);
void WriteLn_TestIO();
void WriteLine_TestIO(StrIn text);
