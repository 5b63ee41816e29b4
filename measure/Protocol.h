// The test-protocol text layer of the self tests: result entries with
// their acceptance limits, the protocol writer (header, item lines, limit
// comparison and the failure count) and the reader of range files, which
// takes the limits of each entry from its line.
//
// An item line carries labelled values; offsets and noise are in mV, time
// constants in microseconds, corner frequencies in Hz:
//   "   Gain =   1.00000,  Offset =    0.012 mV,  Noise =    0.100 mV"
// With ShowLimits_Protocol each limited value is followed by
// " [lower .. upper]"; a line with a value outside its limits ends in
// "  FAILED" while comparing. In a range file the text after a label (up
// to the next label) gives the limits, in the units of the line:
// "[lo .. hi]", "lo .. hi", "value +- tolerance", "< upper" or "> lower".
// Anything else leaves the limits at -1e20 and 1e20.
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
struct ExponentialTest {
  TestValue Tau, Amplitude, Base;
};
struct FilterTest {
  TestValue Fo, Q;
};

extern bool DoCompare_Protocol;
extern bool ShowLimits_Protocol;
extern bool ErrorsOnly_Protocol;
extern int32_t TestErrors_Protocol;
extern bool Buffering_Protocol;
extern bool WriteToPrinter_Protocol;
extern bool FileError_Protocol;
// The tester named in the header; empty: no tester line.
extern char TesterName_Protocol[64];
// Lists the hardware state in the test output; NIL: nothing.
extern void (*WriteStateProc_Protocol)();

void InitModule_Protocol();

// Writing. The lines are collected and the file is replaced whole when it
// is closed; opening fails when the file cannot be created.
bool OpenOutFile_Protocol(StrIn name);
void CloseOutFile_Protocol();
void WriteHeader_Protocol(bool createdBy, StrIn title1, StrIn title2, StrIn versionText);
void PutString_Protocol(StrIn text);
void PutText_Protocol(StrIn text);
void WriteString_Protocol(StrIn text);
void WriteLn_Protocol();
void Save_Protocol(int32_t count, StrIn text);
void Flush_Protocol();
void WriteRealValue_Protocol(StrIn label, const TestValue& entry);
void WriteRealScaled_Protocol(StrIn label, const TestValue& entry, double scale, int32_t width, int32_t decimals);
void WriteTransfer_Protocol(const TransferTest& entry);
void WriteOffsetDac_Protocol(const OffsetDacTest& entry);
void WriteExponential_Protocol(const ExponentialTest& entry);
void WriteFQ_Protocol(const FilterTest& entry);
void WriteErrorNumber_Protocol();
// Every line finished since the last OpenOutFile_Protocol (also without a
// file).
const std::vector<std::string>& Lines_Protocol();

// Reading.
bool OpenInFile_Protocol(StrIn name);
void CloseInFile_Protocol();
// Restarts reading at the first line of the open range file.
void Rewind_Protocol();
bool FindString_Protocol(StrIn key);
bool FindBeginning_Protocol(StrIn key, StrIn errorText);
void ReadRealValue_Protocol(TestValue& entry);
void ReadTransfer_Protocol(TransferTest& entry);
void ReadOffsetDac_Protocol(OffsetDacTest& entry);
void ReadExponential_Protocol(ExponentialTest& entry);
void ReadFQ_Protocol(FilterTest& entry);

// Fixed notation of width w with d decimals; a wider value takes the room
// it needs.
std::string Fixed_Protocol(double x, int32_t w, int32_t d);
std::string Int_Protocol(int64_t n, int32_t w);
// Scientific notation of width 10.
std::string Sci_Protocol(double x);
