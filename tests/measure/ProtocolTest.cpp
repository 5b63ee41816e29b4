// The test protocol writer (value entries, record lines with their limits
// lines, errors-only blocks, the header, the line buffer, file errors) and
// the limits reader (every limit notation, the record readers, the timing
// corrections, and bad range files).
#include "measure/Protocol.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "daq/TanqFixture.h"
#include "measure/ADMeasure.h"
#include "measure/TestIO.h"
#include "window/TermIO.h"

namespace {

using temp_folder::Put;
using temp_folder::Slurp;

// The fixture starts the terminal, measurement, protocol and test-base modules on top of the
// simulated board fixture. Its helpers drive the protocol functions through their global switches
// (Buffering_Protocol, ErrorsOnly_Protocol, DoCompare_Protocol), and tests change those switches
// without undoing them.
class ProtocolTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_TermIO();
    InitModule_ADMeasure();
    InitModule_Protocol();
    InitModule_TestBase();
    // Draining the Notebook here drops whatever the module start-up printed, so a later Notebook()
    // call returns only lines the test itself produced.
    Notebook();
  }
  void TearDown() override {
    // The protocol module is initialised again after each test, as in SetUp.
    // TestWriteMode_ADMeasure is cleared explicitly because one test sets it to 1.
    InitModule_Protocol();
    TestWriteMode_ADMeasure = 0;
    TanqFixture::TearDown();
  }
  // Builds a value with its lower and upper limit. The default limits accept any value: the "HF"
  // entry below is written with no limits and no FAILED word.
  static TestValue V(double x, double lo = kNoLower_Protocol, double hi = kNoUpper_Protocol) { return {x, lo, hi}; }
  // The Notebook lines written since the last call.
  static std::vector<std::string> Notebook() {
    // Flushing first moves lines still pending in the terminal layer into /Shell/List before it is
    // read.
    Flush_TermIO();
    std::vector<std::string> out;
    BufferHandle list = Lookup_Buffer("/Shell/List");
    // With no list buffer yet, the result is empty rather than a null handle being passed on.
    if (!list) return out;
    // Records are numbered from 1 through RecordCount inclusive.
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      char text[300] = {};
      Get_BufferText(list, i, text);
      out.emplace_back(text);
    }
    // Every record read is removed, which is what makes each call return only the lines written
    // since the previous one.
    Remove_BufferText(list, 1, RecordCount_BufferText(list));
    return out;
  }
  // A protocol body through the buffer into a file: the lines of the file.
  template <typename F>
  std::vector<std::string> Written(F body) {
    // Buffering goes on before the file opens, so the body's lines collect in the protocol buffer.
    // Flush_Protocol must come before CloseOutFile_Protocol, or buffered lines would not reach the
    // file.
    Buffering_Protocol = true;
    EXPECT_TRUE(OpenOutFile_Protocol("out.txt"));
    body();
    Flush_Protocol();
    CloseOutFile_Protocol();
    Buffering_Protocol = false;
    EXPECT_FALSE(FileError_Protocol);
    std::vector<std::string> lines;
    std::string text = Slurp(P("out.txt")), line;
    // Lines are split on '\n' only; a '\r' would stay inside a line and make the comparison fail.
    for (char c : text)
      if (c == '\n')
        lines.push_back(line), line.clear();
      else
        line += c;
    EXPECT_TRUE(line.empty()) << "the last line has no line end";
    return lines;
  }
  // Reads the limits after `label` in a one-line file.
  static bool Limits(const std::string& line, const char* label, double scale, TestValue& v) {
    // The file holds the single line. v is reset to no limits first, so on a failed read it shows
    // exactly which bounds the reader had already set.
    Put("r.txt", line + "\n");
    v = V(0.0);
    EXPECT_TRUE(OpenInFile_Protocol("r.txt"));
    EXPECT_TRUE(ReadLine_Protocol());
    // Bounds are multiplied by scale: "Offset 1 # 0.5" with scale 0.001 gives 0.0005/0.0015.
    const bool ok = GetMinMax_Protocol(StrIn::C(label), v, scale);
    CloseInFile_Protocol();
    return ok;
  }
};

// A failed field is written in capitals with FAILED at the end and is followed by its limits line.
// Passing records get no limits line. Offsets and noise are printed times 1000 (0.002 as 2.00),
// and tau times 10^6 (12.5e-6 as 12.50).
TEST_F(ProtocolTest, RecordLinesCapitaliseFailuresAndFollowThemWithTheirLimits) {
  const std::vector<std::string> lines = Written([] {
    PutString_Protocol("Output Amp");
    WriteTransfer_Protocol({V(1.0, 0.95, 1.05), V(0.002, -0.005, 0.005), V(0.0001, 0.0, 0.001)});
    WriteTransfer_Protocol({V(1.2, 0.95, 1.05), V(0.002, -0.005, 0.005), V(0.0001)});
    WriteSpan_Protocol({V(10.0, 9.9, 10.1), V(-10.0, -10.1, -9.9), V(0.001, -0.002, 0.002), V(0.1e-3, 0, 0.2e-3)});
    WriteFQ_Protocol({V(10000.0, 9000.0, 11000.0), V(std::nan(""), 0.5, 0.8)});  // no number never fails
    WriteExponential_Protocol({V(12.5e-6, 0, 10e-6), V(1.0), V(0.0)});
    WriteRisetime_Protocol({V(1.0), V(0.1), V(0.5), V(0.9)});
    WriteOffsetDac_Protocol({V(2047.0, 2000.0, 2047.0), V(0.0), V(0.0), true});  // equal to its maximum
  });
  // The open limits print as 1.00E+20 unscaled, and as 1.00E+23 for noise after its factor of
  // 1000. The first and last empty entries are the blank line that starts the output and the end
  // of the last line.
  const std::vector<std::string> expected = {
      "",
      "Output Amp",
      " Gain    1.000    Offset     2.00    Noise   0.10",
      " GAIN    1.200    Offset     2.00    Noise   0.10  FAILED",
      " Gain 0.950/1.050  Offset -5.00/5.00  Noise -1.00E+23/1.00E+23",
      " Min -10000.0   Max  10000.0   Offset      1.00   Noise   0.10",
      " Fo  1.000E+04     Q    NAN",
      " TAU    12.50   Amp     1.00   Base     0.00  FAILED",
      " Tau 0.00/10.00  Amp -1.00E+20/1.00E+20  Base -1.00E+20/1.00E+20",
      " Amp  1.000     y1  0.100     y2  0.500     y3  0.900",
      " Dac  2047.00    Offset     0.00    Noise   0.00",
      "",
  };
  EXPECT_EQ(lines, expected);
  // The two failures are gain 1.2 above 1.05 and tau 12.5e-6 above 10e-6. A NaN Q and a Dac equal
  // to its maximum are not counted.
  EXPECT_EQ(TestErrors_Protocol, 2);
}

// In errors-only mode the "Clean" heading never appears, because none of its records fail. "Dirty"
// is written once before its failed line, and that line shows only the failing field.
TEST_F(ProtocolTest, ErrorsOnlyWritesOnlyFailedBlocksWithTheirHeadingAndNoFailedWord) {
  ErrorsOnly_Protocol = true;
  const std::vector<std::string> lines = Written([] {
    PutString_Protocol("Clean");
    WriteTransfer_Protocol({V(1.0, 0.9, 1.1), V(0.0), V(0.0)});
    PutString_Protocol("Dirty");
    WriteTransfer_Protocol({V(1.0, 0.9, 1.1), V(0.0), V(0.0)});
    WriteTransfer_Protocol({V(2.0, 0.9, 1.1), V(0.0, 1.0, 2.0), V(0.0)});  // a 0 is never measured
    WriteBool_Protocol("Trigger test", {true, true}, true);
    // Of the three boolean pairs, only {false, true} is written and counted. With the failed gain
    // this makes the 2 errors checked below.
    WriteBool_Protocol("Digital-IO test", {false, true}, true);
    WriteBool_Protocol("Not run", {false, false}, true);
  });
  const std::vector<std::string> expected = {
      "", "Dirty", " GAIN    2.000", " Gain 0.900/1.100  Offset 1000.00/2000.00  Noise -1.00E+23/1.00E+23",
      "", "Digital-IO test", "",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(TestErrors_Protocol, 2);
}

TEST_F(ProtocolTest, SingleValuesShowLimitsAndFailedAndTheSummaryFollowsComparison) {
  const std::vector<std::string> lines = Written([] {
    PutString_Protocol("HF");
    WriteGain_Protocol(V(1.0));  // default limits accept everything
    PutString_Protocol("CCVmon");
    WriteGain_Protocol(V(1.5, 0.95, 1.05));
    PutText_Protocol("Noise20 ");
    // Scale 1e15 turns 3e-15 into 3.000E+00 and the limits 0/2e-15 into 0.000E+00/2.000E+00.
    WriteRealScaled_Protocol("", V(3e-15, 0, 2e-15), 1e15, 12, -3);
    WriteErrorNumber_Protocol();
    DoCompare_Protocol = false;
    // With comparison off, the second summary writes nothing, and the 5 beyond its limit of 1 is
    // written with no limits and no FAILED.
    WriteErrorNumber_Protocol();
    PutString_Protocol("Value");
    WriteRealValue_Protocol(V(5.0, 0.0, 1.0));
  });
  const std::vector<std::string> expected = {
      "",           "HF Gain    1.000", "", "CCVmon GAIN    1.500 (0.950/1.050)   FAILED",
      "Noise20    3.000E+00 (0.000E+00/2.000E+00)   FAILED", "", "Failed parameters: 2", "", "Value   5.000E+00",
      "",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(ProtocolTest, HeaderCarriesEitherTheCreatorOrTheUnitsLegend) {
  std::vector<std::string> report = Written([] { WriteHeader_Protocol(true, "Line one", "", "Version 9"); });
  ASSERT_EQ(report.size(), 7u);  // closing the file ends the last line
  EXPECT_EQ(report[0], "");
  EXPECT_EQ(report[1], "Line one");
  EXPECT_EQ(report[2], "Test Protocol - Version 9");
  EXPECT_EQ(report[3].rfind("Date - ", 0), 0u);
  EXPECT_EQ(report[4].rfind("Created by ", 0), 0u);
  // The tester name only shows in the header written without the creator line, as "Tested by:
  // Ann". That header carries the units legend from its seventh line.
  std::strcpy(TesterName_Protocol, "Ann");
  std::vector<std::string> plain = Written([] { WriteHeader_Protocol(false, "", "Two", "V"); });
  ASSERT_EQ(plain.size(), 20u);
  EXPECT_EQ(plain[4], "Tested by: Ann");
  EXPECT_EQ(plain[5], "");
  EXPECT_EQ(plain[6], "Units:    Gain    : dimensionless ratio");
  EXPECT_EQ(plain[17], "          Base    : ");
  for (const std::string& l : plain) EXPECT_EQ(l.find("Created by"), std::string::npos);
  // Without a file or printer there is no header.
  Buffering_Protocol = true;
  WriteHeader_Protocol(true, "x", "", "y");
  EXPECT_EQ(OutputIndex_Protocol, 0);
}

// A block longer than the buffer loses no line; in errors-only mode its
// heading goes out once, before the first failure.
TEST_F(ProtocolTest, LongBlocksFlushTheBufferInsteadOfLosingLines) {
  std::vector<std::string> lines = Written([] {
    PutString_Protocol("Long");
    for (int i = 0; i < 40; ++i) WriteLine_Protocol(StrIn::C(std::to_string(i).c_str()));
  });
  // 43 lines: the leading blank, "Long", the 40 numbers, and the closing blank, so the number 39
  // sits at index 41.
  ASSERT_EQ(lines.size(), 43u);
  EXPECT_EQ(lines[41], "39");
  ErrorsOnly_Protocol = true;
  lines = Written([] {
    PutString_Protocol("Long");
    // Only the records at i = 35 and i = 60 exceed the upper limit of 2. Their heading is written
    // once, ahead of the first of them, even though 35 passing records came before it.
    for (int i = 0; i < 70; ++i) WriteTransfer_Protocol({V(i == 35 || i == 60 ? 9.0 : 1.0, 0, 2), V(0), V(0)});
  });
  const std::vector<std::string> expected = {"",
                                             "Long",
                                             " GAIN    9.000",
                                             " Gain 0.000/2.000  Offset -1.00E+23/1.00E+23  Noise -1.00E+23/1.00E+23",
                                             " GAIN    9.000",
                                             " Gain 0.000/2.000  Offset -1.00E+23/1.00E+23  Noise -1.00E+23/1.00E+23",
                                             ""};
  EXPECT_EQ(lines, expected);
}

TEST_F(ProtocolTest, UnbufferedLinesGoToTheNotebookInTestWriteModeOnly) {
  TestWriteMode_ADMeasure = 1;
  PutString_Protocol("Mux");
  WriteTransfer_Protocol({V(1.0), V(0.0), V(0.0)});
  WriteLn_Protocol();
  TestWriteMode_ADMeasure = 0;
  // With TestWriteMode_ADMeasure at 0 this line stays out of the Notebook, yet Lines_Protocol
  // still keeps it.
  WriteLine_Protocol("hidden");
  WriteLn_Protocol();
  const std::vector<std::string> nb = Notebook();
  ASSERT_GE(nb.size(), 2u);
  EXPECT_EQ(nb[nb.size() - 2], "Mux");
  EXPECT_EQ(nb.back(), " Gain    1.000    Offset     0.00    Noise   0.00");
  EXPECT_EQ(Lines_Protocol().back(), "hidden");  // what the protocol wrote, shown or not
}

// A full disk: the file output stops, the result says so, and the old file
// stays whole.
TEST_F(ProtocolTest, AFullDiskLeavesTheOldFileAndReportsTheError) {
  Put(P("out.txt"), "old protocol\n");
  // Forking confines the file-size limit and the ignored signal to the child. The parent's file
  // size and gtest state stay untouched.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // process. That lets the protocol see the failure.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{300, 300};
    setrlimit(RLIMIT_FSIZE, &limit);
    Buffering_Protocol = true;
    bool opened = OpenOutFile_Protocol("out.txt");
    // 100 lines of about 57 characters each cannot fit in the 300 bytes allowed.
    for (int i = 0; i < 100; ++i) PutString_Protocol("a line long enough to fill the allowed file size quickly");
    Flush_Protocol();
    const bool failedOnTheWay = FileError_Protocol && !WriteToFile_Protocol;
    CloseOutFile_Protocol();
    // The exit status 0 reports three things: the file opened, the error appeared during the flush
    // with WriteToFile_Protocol switched off, and the error was still set after closing. _exit
    // skips the child's copies of the test framework's exit handlers.
    _exit(opened && failedOnTheWay && FileError_Protocol ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The earlier content survives the failed write unchanged.
  EXPECT_EQ(Slurp(P("out.txt")), "old protocol\n");
}

TEST_F(ProtocolTest, LimitNotationsReadIntoMinimumAndMaximum) {
  constexpr double lo0 = kNoLower_Protocol, hi0 = kNoUpper_Protocol;
  struct Case {
    std::string line;
    const char* label;
    double scale;
    bool ok;
    double lo, hi;
  };
  // Worked cases: a percent tolerance, 1 with 5%, gives 0.95/1.05. '#' gives an absolute
  // tolerance. '<' gives a symmetric bound whether or not a minus sign follows it. '>' sets only
  // the lower bound. Reversed pairs are ordered, and a trailing minus negates, so -5E-3/5- gives
  // -5/-0.005. '?' leaves a bound open. On failure the bounds already read stay: "Gain 3" keeps 3
  // as its lower bound.
  const Case cases[] = {
      {"Gain 1 \xB1 5%", "Gain", 1, true, 0.95, 1.05},
      {"Gain 1\xF1" "5%", "Gain", 1, true, 0.95, 1.05},
      {"Offset 1 # 0.5", "Offset", 0.001, true, 0.0005, 0.0015},
      {"Noise < 0.1", "Noise", 0.001, true, -0.0001, 0.0001},
      {"Noise <-0.1", "Noise", 0.001, true, -0.0001, 0.0001},
      {"Dac > 20", "Dac", 1, true, 20, hi0},
      {"Gain 1.1/0.9", "Gain", 1, true, 0.9, 1.1},
      {"Gain -5E-3/5-", "Gain", 1, true, -5, -0.005},
      {"Gain  ?/?  Offset 1/2", "Gain", 1, true, lo0, hi0},
      {"Gain ?\?/?\?", "Gain", 1, true, lo0, hi0},
      {"Gain 2 # ?%", "Gain", 1, true, 2, hi0},
      {"Gain ?", "Gain", 1, false, lo0, hi0},
      {"Gain 3", "Gain", 1, false, 3, hi0},
      {"Gain 1e999/2", "Gain", 1, false, lo0, hi0},
      {"Gain 1/1e999", "Gain", 1, false, 1, hi0},
      {"Gain nan/1", "Gain", 1, false, lo0, hi0},
      {"Gain 1..2", "Gain", 1, false, lo0, hi0},
      {"Gain 1/2", "Offset", 1, false, lo0, hi0},
      {"Gain " + std::string(45, '1') + "/2", "Gain", 1, false, lo0, hi0},
      {"Gain", "Gain", 1, false, lo0, hi0},
      {"Gain\t1/2", "Gain", 1, false, lo0, hi0},
  };
  for (const Case& c : cases) {
    TestValue v;
    EXPECT_EQ(Limits(c.line, c.label, c.scale, v), c.ok) << c.line;
    // The relative tolerance is backed by a tiny absolute one so that bounds of 0 still compare.
    EXPECT_NEAR(v.Lower, c.lo, std::fabs(c.lo) * 1e-12 + 1e-15) << c.line;
    EXPECT_NEAR(v.Upper, c.hi, std::fabs(c.hi) * 1e-12 + 1e-15) << c.line;
  }
  const std::vector<std::string> nb = Notebook();
  ASSERT_FALSE(nb.empty());
  // The tab case is the last in the table, so its warning is the last Notebook line.
  EXPECT_EQ(nb.back(), "WARNING: TABs are not allowed here! Please uses SPACEs instead.");
}

TEST_F(ProtocolTest, RecordReadersTakeTheNextLineAndStopAtTheFirstMissingLabel) {
  Put("r.txt",
      "MuxTransfer\n"
      " Gain 0.950/1.050  Offset -5.00/5.00  Noise ?/?\n"
      " Gain ?  Offset 1/2  Noise 1/2\n"
      " Min -10100/-9900  Max 9900/10100  Offset -2/2  Noise < 0.2\n"
      " Tau 5 # 1  Amp 1/2  Base -1/1\n"
      " Fo 1.000E+04 \xB1 10%    Q 0.5/0.8\n"
      " Amp 0.9/1.1    y1 0.05/0.15    y2 ?/?    y3 0.85/0.95\n"
      " Dac 2000/2100  Offset -1/1  Noise 0/1\n"
      "Stim to 10pF\n"
      " Gain 1 # 0.1\n");
  ASSERT_TRUE(OpenInFile_Protocol("r.txt"));
  ASSERT_TRUE(FindString_Protocol("MuxTransfer"));
  // Each reader consumes the next line. Offsets come back divided by 1000 (-5.00 as -0.005), and
  // tau times 10^-6 (5 # 1 as 4e-6/6e-6).
  TransferTest t{};
  EXPECT_TRUE(ReadTransfer_Protocol(t));
  EXPECT_DOUBLE_EQ(t.Offset.Lower, -0.005);
  EXPECT_EQ(t.Noise.Upper, kNoUpper_Protocol);
  EXPECT_FALSE(ReadTransfer_Protocol(t));  // a single "?" ends the line
  // The failed read leaves the offset's upper bound open. It is neither the 0.005 of the line
  // before nor the 2 written on this line.
  EXPECT_EQ(t.Offset.Upper, kNoUpper_Protocol);
  SpanTest s{};
  EXPECT_TRUE(ReadSpan_Protocol(s));
  EXPECT_DOUBLE_EQ(s.Min.Lower, -10.1);
  EXPECT_DOUBLE_EQ(s.Noise.Upper, 0.0002);
  ExponentialTest e{};
  EXPECT_TRUE(ReadExponential_Protocol(e));
  EXPECT_DOUBLE_EQ(e.Tau.Lower, 4e-6);
  EXPECT_DOUBLE_EQ(e.Tau.Upper, 6e-6);
  FilterTest f{};
  EXPECT_TRUE(ReadFQ_Protocol(f));
  EXPECT_DOUBLE_EQ(f.Fo.Lower, 9000.0);
  EXPECT_DOUBLE_EQ(f.Q.Upper, 0.8);
  RisetimeTest r{};
  EXPECT_TRUE(ReadRisetime_Protocol(r));
  EXPECT_DOUBLE_EQ(r.y3.Lower, 0.85);
  OffsetDacTest d{};
  d.Found = true;
  EXPECT_TRUE(ReadOffsetDac_Protocol(d));
  // The Dac reader clears Found, which was set beforehand.
  EXPECT_FALSE(d.Found);
  EXPECT_EQ(d.Dac.Upper, 2100.0);
  ASSERT_TRUE(FindString_Protocol("Stim to 10pF"));
  TestValue g{};
  EXPECT_TRUE(ReadGain_Protocol(g, true));
  EXPECT_DOUBLE_EQ(g.Lower, 0.9);
  // Past the end: every read and search fails and says so.
  EXPECT_FALSE(ReadTransfer_Protocol(t));
  EXPECT_TRUE(FileError_Protocol);
  EXPECT_FALSE(FindString_Protocol("Gain"));
  // After the end of the file, the input position reads -1.
  EXPECT_EQ(InPosition_Protocol, -1);
  CloseInFile_Protocol();
}

// A range file written from limits reads back into exactly those limits.
TEST_F(ProtocolTest, ALimitsLineReadsBackIntoTheLimitsItWasWrittenFrom) {
  // The noise's lower bound of -1e20 is the open-limit value, so the round trip also covers an
  // open bound.
  const TransferTest t{V(0, 0.95, 1.05), V(0, -0.00125, 0.0025), V(0, -1e20, 0.00015)};
  const FilterTest f{V(0, 9875.0, 12340.0), V(0, 0.5, 0.75)};
  Written([&] {
    WriteLn_Protocol();
    WriteLimits_Protocol(" Gain ", t.Gain, 1, 9, 3, "");
    WriteLimits_Protocol("  Offset ", t.Offset, 1000, 9, 2, "");
    WriteLimits_Protocol("  Noise ", t.Noise, 1000, 9, 2, "");
    WriteLn_Protocol();
    WriteLimits_Protocol(" Fo ", f.Fo, 1, 11, -3, "");
    WriteLimits_Protocol("    Q ", f.Q, 1, 7, 2, "");
  });
  ASSERT_TRUE(OpenInFile_Protocol("out.txt"));
  TransferTest rt{};
  FilterTest rf{};
  ASSERT_TRUE(ReadTransfer_Protocol(rt));
  ASSERT_TRUE(ReadFQ_Protocol(rf));
  // Each pair is compared within a relative 1e-9, which allows for the digits the written notation
  // keeps.
  for (auto [read, written] : {std::pair{rt.Gain, t.Gain}, {rt.Offset, t.Offset}, {rt.Noise, t.Noise},
                               {rf.Fo, f.Fo}, {rf.Q, f.Q}}) {
    EXPECT_NEAR(read.Lower, written.Lower, std::fabs(written.Lower) * 1e-9);
    EXPECT_NEAR(read.Upper, written.Upper, std::fabs(written.Upper) * 1e-9);
  }
}

TEST_F(ProtocolTest, TimingCorrectionsComeFromTheBoardsSectionAfterTheCurrentLine) {
  // The board opened is Tanq-B, which selects the TanqB-Calib section that
  // ReadCalibFactors_Protocol takes.
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind));
  Put("r.txt",
      "TanqB-Calib\n DA-AD_Delay 1.5E-6\n"
      "Test Results:\n"
      "TanqA-Calib\n DA-AD_Delay 9\n"
      "TanqB-Calib\n DA-AD_Delay 2.5E-6\n InFilterTau 3E-6\n OutFilterTau ?\n SampleCorr 0.25\n"
      "END of SELFTEST\n");
  ASSERT_TRUE(OpenInFile_Protocol("r.txt"));
  ASSERT_TRUE(FindString_Protocol("Test Results:"));
  OutputFilterTau_ADMeasure = 7e-6;
  // Only sections after the current line count. The Tanq-B section before "Test Results:" (1.5E-6)
  // and the Tanq-A section are passed over, and the later Tanq-B values are read. Its "?" for
  // OutFilterTau keeps the 7e-6 set before.
  ReadCalibFactors_Protocol();
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, 2.5e-6);
  EXPECT_DOUBLE_EQ(InputFilterTau_ADMeasure, 3e-6);
  EXPECT_DOUBLE_EQ(OutputFilterTau_ADMeasure, 7e-6);
  EXPECT_DOUBLE_EQ(SampleCorrection_ADMeasure, 0.25);
  EXPECT_FALSE(FileError_Protocol);
  // The position is where it was: the next line is the next section.
  EXPECT_STREQ(InputLine_Protocol(), "Test Results:");
  ASSERT_TRUE(FindString_Protocol("END of SELFTEST"));
  // From there on no section follows: nothing is read and no error stays.
  DacToAdcDelay_ADMeasure = 0;
  // With no section after END of SELFTEST, the delay set to 0 stays 0 and no error remains.
  ReadCalibFactors_Protocol();
  EXPECT_EQ(DacToAdcDelay_ADMeasure, 0.0);
  EXPECT_FALSE(FileError_Protocol);
  CloseInFile_Protocol();
}

// Range files of every bad shape end reading without a crash or a hang.
TEST_F(ProtocolTest, BadRangeFilesEndTheReadingCleanly) {
  const std::string huge = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += " Gain 1/2  Offset 3/4  Noise 5/6\n";
    return s;
  }();
  // The cases are an empty file, a file with no line end, carriage-return line ends, an overlong
  // line, an embedded NUL (kept by the length constructor), 100000 records, a 200-digit number,
  // and a leading tab. Each must end with reading stopped and FileError_Protocol set.
  const std::string cases[] = {
      "", "MuxTransfer", "MuxTransfer\r Gain 1/2\r", "MuxTransfer" + std::string(300, 'x') + "\n Gain 1/2",
      std::string("MuxTransfer\0 Gain 1/2", 21), "MuxTransfer\n" + huge, "MuxTransfer\n Gain " + std::string(200, '9'),
      "MuxTransfer\n\t Gain 1/2\n",
  };
  for (const std::string& c : cases) {
    Put("r.txt", c);
    ASSERT_TRUE(OpenInFile_Protocol("r.txt"));
    TransferTest t{};
    // ReadTransfer_Protocol is looped until it fails, so the huge case also shows that reading
    // ends.
    if (FindString_Protocol("MuxTransfer"))
      while (ReadTransfer_Protocol(t)) {
      }
    EXPECT_FALSE(FindString_Protocol("END of SELFTEST"));
    EXPECT_TRUE(FileError_Protocol);
    CloseInFile_Protocol();
  }
  // A missing keyword: the alert, the Notebook message, the file closed.
  Put("r.txt", "nothing here\n");
  ASSERT_TRUE(OpenInFile_Protocol("r.txt"));
  EXPECT_FALSE(FindBeginning_Protocol("Test Results:", "ERROR (3) reading range file."));
  // After the missing keyword, the file is already closed, so reading the next line fails.
  EXPECT_FALSE(ReadLine_Protocol());
  EXPECT_EQ(Notebook().back(), "ERROR (3) reading range file.");
  // A missing file fails to open and sets the error. Searches made after that find nothing.
  EXPECT_FALSE(OpenInFile_Protocol("missing.txt"));
  EXPECT_TRUE(FileError_Protocol);
  EXPECT_FALSE(FindString_Protocol("x"));
}

}  // namespace
