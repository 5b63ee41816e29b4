// The test protocol of the self tests and calibrations, and the reader of
// their range files.
//
// Writing: each measured quantity is a value entry, compared with its
// limits; a failed entry writes its label in capitals, is counted in
// TestErrors_Protocol, and its line ends with "  FAILED" and is followed by
// a limits line ("min/max" of every entry). Lines go to the Notebook (in
// test write mode) and, while a file is open, to the file. While buffering,
// lines collect in a buffer of 32 lines that is written block by block
// (each block begun by PutString_Protocol); in errors-only mode a block is
// written only when it holds a failure, and then only its blank line, its
// heading and its failed lines. The file is written to a temporary beside
// its name and put in place whole when it is closed.
//
// Reading: keywords are found line by line (case-sensitive, anywhere in a
// line); after a label the limits of one value follow as
//   "min/max", "nominal # tolerance", "nominal ± tolerance" (the plus-minus
//   byte 177 or 241), "nominal ± tolerance%", "< bound", "> minimum";
// "?" is an open limit, the scale converts the file's units (mV, µs) into
// volts and seconds. Limits not read stay at -1e20 and +1e20.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"

constexpr double kNoLower_Protocol = -1.0e20;
constexpr double kNoUpper_Protocol = 1.0e20;

struct TestValue {
  double Value;
  double Lower;
  double Upper;
};
struct TransferTest {
  TestValue Gain, Offset, Noise;
};
struct OffsetDacTest {
  TestValue Dac, Offset, Noise;
  bool Found;
};
struct SpanTest {
  TestValue Max, Min, Offset, Noise;
};
struct FilterTest {
  TestValue Fo, Q;
};
struct RisetimeTest {
  TestValue Amp, y1, y2, y3;
};
struct ExponentialTest {
  TestValue Tau, Amplitude, Base;
};
struct BoolTest {
  bool Passed;
  bool Performed;
};

constexpr int32_t kBufferLines_Protocol = 32;
constexpr int32_t kLineLength_Protocol = 128;

extern bool Buffering_Protocol;
extern bool DoCompare_Protocol;
extern bool ShowLimits_Protocol;
extern bool ErrorsOnly_Protocol;
extern int32_t TestErrors_Protocol;
extern bool FileError_Protocol;
extern bool WriteToFile_Protocol;
extern bool WriteToPrinter_Protocol;
extern char TesterName_Protocol[80];
// Lists the hardware state of the device under test; the device layers
// install theirs.
extern void (*WriteStateProc_Protocol)();
extern bool Failed_Protocol[kBufferLines_Protocol];
extern int32_t OutputIndex_Protocol;
extern int32_t InPosition_Protocol;

void InitModule_Protocol();

// ---- writing ----
bool OpenOutFile_Protocol(StrIn name);
void CloseOutFile_Protocol();
void WriteLn_Protocol();
void WriteString_Protocol(StrIn text);
void WriteLine_Protocol(StrIn text);
void Save_Protocol(int32_t count, StrIn text);
void Flush_Protocol();
void PutText_Protocol(StrIn text);
void PutString_Protocol(StrIn text);
// decimals < 0: exponent notation with -decimals digits after the point.
void WriteReal_Protocol(double value, int32_t width, int32_t decimals, bool trim);
void WriteHeader_Protocol(bool created, StrIn line1, StrIn line2, StrIn title);
void WriteFailed_Protocol();
void PutAndCompare_Protocol(StrIn prefix, StrIn label, const TestValue& v, double scale, int32_t width,
                            int32_t decimals);
void WriteLimits_Protocol(StrIn prefix, const TestValue& v, double scale, int32_t width, int32_t decimals,
                          StrIn suffix);
void WriteRealScaled_Protocol(StrIn prefix, const TestValue& v, double scale, int32_t width, int32_t decimals);
void WriteRealValue_Protocol(const TestValue& v);
void WriteGain_Protocol(const TestValue& v);
void WriteTransfer_Protocol(const TransferTest& e);
void WriteOffsetDac_Protocol(const OffsetDacTest& e);
void WriteSpan_Protocol(const SpanTest& e);
void WriteFQ_Protocol(const FilterTest& e);
void WriteRisetime_Protocol(const RisetimeTest& e);
void WriteExponential_Protocol(const ExponentialTest& e);
void WriteBool_Protocol(StrIn text, const BoolTest& e, bool blankLine);
void WriteErrorNumber_Protocol();
// Every line the protocol wrote out (to the Notebook path) since the module
// start or the last OpenOutFile_Protocol.
const std::vector<std::string>& Lines_Protocol();

// ---- reading ----
bool OpenInFile_Protocol(StrIn name);
bool CloseInFile_Protocol();
// Restarts reading before the first line of the open file, without a file
// error.
void Rewind_Protocol();
bool ReadLine_Protocol();
// The current input line.
const char* InputLine_Protocol();
// TRUE when found (InPosition_Protocol behind the key); -1 at the end of
// the file.
bool FindString_Protocol(StrIn key);
bool FindBeginning_Protocol(StrIn key, StrIn message);
bool ExtractValue_Protocol(double& target, double scale);
bool NextMinMax_Protocol(TestValue& v, double scale);
bool GetMinMax_Protocol(StrIn label, TestValue& v, double scale);
bool ReadRealValue_Protocol(TestValue& v, double scale);
bool ReadTransfer_Protocol(TransferTest& e);
bool ReadOffsetDac_Protocol(OffsetDacTest& e);
bool ReadSpan_Protocol(SpanTest& e);
bool ReadFQ_Protocol(FilterTest& e);
bool ReadRisetime_Protocol(RisetimeTest& e);
bool ReadExponential_Protocol(ExponentialTest& e);
bool ReadGain_Protocol(TestValue& v, bool readLine);
// The reading position (the current line and the position in it), and
// going back to one taken before.
int64_t GetInPosition_Protocol();
void SetInPosition_Protocol(int64_t position);
// The interface timing corrections of the present board kind, searched
// from the current line on; the file position is restored.
void ReadCalibFactors_Protocol();

// Number texts for the callers' Notebook lines: fixed notation of width w
// with d decimals (a wider value takes the room it needs), integers, and
// exponent notation of width 10.
std::string Fixed_Protocol(double x, int32_t w, int32_t d);
std::string Int_Protocol(int64_t n, int32_t w);
std::string Sci_Protocol(double x);
