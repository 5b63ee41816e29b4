/*
 * Holds the run-control flags shared by the test window and the test procedures, and passes test
 * output to the TermIO Notebook only while TestWriteMode_ADMeasure is nonzero.
 */
#include "measure/TestIO.h"

#include "measure/ADMeasure.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

bool Aborted_TestBase = false;
bool Continue_TestBase = false;
bool DataPlotting_TestBase = false;
bool GeneratorOn_TestBase = false;
bool Pausing_TestBase = false;
bool Repeat_TestBase = false;
bool Stopped_TestBase = false;
bool WriteState_TestBase = false;

char ErrorText_TestIO[128] = "";

void InitModule_TestBase() {
  Aborted_TestBase = Continue_TestBase = DataPlotting_TestBase = GeneratorOn_TestBase = false;
  Pausing_TestBase = Repeat_TestBase = Stopped_TestBase = WriteState_TestBase = false;
}

namespace {
bool On() { return TestWriteMode_ADMeasure != 0; }
// Advances the busy cursor even when the write mode is off, so silent runs still show activity.
bool Busy() {
  SetWaitOrWatchCursor_Mouse();
  return On();
}
}  // namespace

void Write_TestIO(char character) {
  if (Busy()) Write_TermIO(character);
}

void WriteString_TestIO(StrIn text) {
  if (Busy()) WriteString_TermIO(text);
}

void WriteLine_TestIO(StrIn text) {
  if (!Busy()) return;
  // The forced update shows each finished line at once, not at the next redraw.
  WriteLine_TermIO(text);
  ForceUpdate_TermIO();
}

void WriteLn_TestIO() {
  if (!On()) return;
  WriteLn_TermIO();
  ForceUpdate_TermIO();
}

void WriteInt_TestIO(int32_t n, int32_t width) {
  if (Busy()) WriteInt_TermIO(n, width);
}

void WriteReal_TestIO(double x, int32_t width, int32_t digits) {
  if (Busy()) WriteReal_TermIO(x, width, digits);
}

void WriteRealFixed_TestIO(double x, int32_t width, int32_t decimals) {
  if (Busy()) WriteRealFixed_TermIO(x, width, decimals);
}

void WriteEngineering_TestIO(double x, int32_t width, int32_t digits) {
  if (Busy()) WriteEngineering_TermIO(x, width, digits);
}

void WriteSet16_TestIO(uint16_t set) {
  // Always passes 16 as the width to TermIO.
  if (Busy()) WriteSet16_TermIO(set, 16);
}

void ClearScreen_TestIO() {
  if (On()) ClearScreen_TermIO();
}
