#include "measure/TestIO.h"

#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "window/TermIO.h"

bool Pausing_TestBase = false;
bool Continue_TestBase = false;
bool Repeat_TestBase = false;
bool Aborted_TestBase = false;
bool Stopped_TestBase = false;
bool WriteState_TestBase = false;

char ErrorText_TestIO[128] = "";

namespace {
bool On() { return TestWriteMode_ADMeasure > 0; }
}  // namespace

void WriteString_TestIO(StrIn text) {
  if (On()) WriteString_TermIO(text);
}

void WriteInt_TestIO(int32_t n, int32_t width) {
  if (On()) WriteString_TermIO(StrIn::C(Int_Protocol(n, width).c_str()));
}

void WriteRealFixed_TestIO(double x, int32_t width, int32_t decimals) {
  if (On()) WriteString_TermIO(StrIn::C(Fixed_Protocol(x, width, decimals).c_str()));
}

void WriteLn_TestIO() {
  if (On()) WriteLn_TermIO();
}

void WriteLine_TestIO(StrIn text) {
  if (On()) WriteLine_TermIO(text);
}
