// The run-control flags that a test window and the test procedures share
// (TestBase), and the Notebook output of the test procedures (TestIO):
// every write goes to the Notebook only while the measurement library's
// test write mode is on.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// All FALSE after InitModule_TestBase.
extern bool Aborted_TestBase;       // the user aborted the test run
extern bool Continue_TestBase;      // the user asked to go on after a pause or stop
extern bool DataPlotting_TestBase;  // the tests draw their data into the test window
extern bool GeneratorOn_TestBase;   // the test window's signal generator is on
extern bool Pausing_TestBase;       // the run pauses after each step
extern bool Repeat_TestBase;        // the current step is repeated (consumed when read)
extern bool Stopped_TestBase;       // the user stopped the run
extern bool WriteState_TestBase;    // list the hardware state after the steps

void InitModule_TestBase();

// The message of a calibration step's last failure.
extern char ErrorText_TestIO[128];

// Each one advances the busy cursor (except WriteLn_TestIO and
// ClearScreen_TestIO), then writes only while the test write mode is on.
void Write_TestIO(char character);
void WriteString_TestIO(StrIn text);
void WriteLine_TestIO(StrIn text);
void WriteLn_TestIO();
void WriteInt_TestIO(int32_t n, int32_t width);
// Exponent notation with `digits` decimals.
void WriteReal_TestIO(double x, int32_t width, int32_t digits);
void WriteRealFixed_TestIO(double x, int32_t width, int32_t decimals);
void WriteEngineering_TestIO(double x, int32_t width, int32_t digits);
void WriteSet16_TestIO(uint16_t set);
void ClearScreen_TestIO();
