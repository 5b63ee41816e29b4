// The amplifier self-test protocol and its range file: a range file reads
// back into the limits it was written from, the sections follow the board's
// options, and broken range files end with their messages.
#include "amplifier/calibration/VxNProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "amplifier/VexaNBase.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNTester.h"
#include "amplifier_calibration/RangeFiles.h"
#include "core/Hooks.h"
#include "core/TempFolderFixture.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "window/TermIO.h"

namespace {

// Each test runs in its own temporary folder with a headless backend; the fixture owns one zeroed
// VxNTestResults, whose Mux, Results and HF parts are written to range files and read back.
class VxNProtocolTest : public TempFolderFixture {
 protected:
  // The modal records and queued answers are cleared last, so the only alerts and answers a test
  // sees are its own.
  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Alert();
    ResetDefaults_Hooks();
    InitModule_TermIO();
    InitModule_VexaNBase();
    InitModule_VxNBase();
    InitModule_VxNPanel();
    InitModule_VxNTester();
    InitModule_Protocol();
    TestWriteMode_ADMeasure = 0;
    block = std::make_unique<VxNTestResults>();
    // Zeroing the whole block means that every limit the test does not set, and every field a read
    // leaves alone, stays 0; the option-section test compares against those zeros.
    std::memset(block.get(), 0, sizeof *block);
    ClearAppeared_PModal();
    ClearAnswers_PModal();
  }
  // InitModule_Protocol runs again here, as the trigger test does before each case, and any queued
  // answers a test did not use are dropped before the backend shuts down.
  void TearDown() override {
    InitModule_Protocol();
    ClearAnswers_PModal();
    Shutdown_PBackend();
    TempFolderFixture::TearDown();
  }
  // Gathers the texts of every modal that appeared since the last call and then clears the record,
  // so each call returns only the alerts that came after the previous one.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) out.push_back(t);
    ClearAppeared_PModal();
    return out;
  }
  // Splits the file on '\n'. An empty line between two newlines is kept. Text after the last
  // newline is dropped.
  static std::vector<std::string> FileLines(const char* name) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : temp_folder::Slurp(name))
      if (c == '\n')
        lines.push_back(line), line.clear();
      else
        line += c;
    return lines;
  }
  // Returns the index of the first line that matches exactly, or -1; the tests use it both to find
  // a section and to show that one is absent.
  static int Find(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  }
  // Limits around the simulated board's nominal values.
  void Nominal() {
    // Loops give limits to every element of the mux, output-amp, F2 and C-fast arrays; the other
    // tests get one element each, and the rest keep the zeros from the memset.
    VxNResults& r = block->Results;
    for (TransferTest& t : block->Mux.Mux) Around(t.Gain, 1.0, 0.01), Around(t.Offset, 0, 0.002);
    for (TransferTest& t : r.OutputAmp) Around(t.Gain, 1.0, 0.02), Around(t.Noise, 0, 0.0005);
    for (FilterTest& f : r.F2Response) Around(f.Fo, 10000, 1000), Around(f.Q, 0.6, 0.1);
    for (ExponentialTest& e : r.CFastTaus) Around(e.Tau, 2e-6, 0.5e-6);
    Around(r.Clipping.Max, 10.0, 0.5), Around(r.Clipping.Min, -10.0, 0.5);
    Around(r.HFGain, 1.0, 0.05);
    Around(r.StimTo10pF, 0.1, 0.01);
    Around(r.CCStim[2], 2.0, 0.1);
    Around(r.CCStepResponse[1], 0.5, 0.05);
    Around(r.ProbeOut[2], 5.0, 0.01);
    Around(r.ProbeNoise[2][3], 1e-3, 1e-4);
    Around(r.NoiseTest[1], 2e-13, 1e-13);
    Around(r.External[8].Gain, 1.0, 0.01);
    Around(r.F1Risetime.y2, 0.5, 0.1);
    // This value is a global outside the block, so the round-trip test saves it and clears it
    // before reading.
    Around(Nominal_VxNMakeAuto[2], 1e-3, 2e-4);
    r.DacTests[5].Expected = 2047;
    block->HF.Range[1].MaxPeakDeviation = 0.02;
    block->HF.Range[2].MaxPeakDeviation = 0.025;
  }
  std::unique_ptr<VxNTestResults> block;
};

// Writes the range file from the nominal limits, then reads it into a separately zeroed block, so
// any limit that matches can only have come from the file.
TEST_F(VxNProtocolTest, ARangeFileReadsBackIntoTheLimitsItWasWrittenFrom) {
  Nominal();
  WriteRangeFile_RangeFiles("Ranges.txt", block->Mux, block->Results, block->HF);
  const VxNTestResults written = *block;
  const TestValue cfast = Nominal_VxNMakeAuto[2];
  Nominal_VxNMakeAuto[2] = {0, 0, 0};
  auto read = std::make_unique<VxNTestResults>();
  std::memset(read.get(), 0, sizeof *read);
  // Both trigger flags are preset to true; the check that Performed reads back false shows that
  // reading a range file clears the trigger test.
  read->Results.TriggerTest = {true, true};
  ASSERT_TRUE(ReadProtocol_VxNProtocol("Ranges.txt", read->Mux, read->Results, read->HF)) << Alerts().size();
  const VxNResults& r = read->Results;
  EXPECT_TRUE(r.LimitsLoaded);
  // Only Lower and Upper are compared, with a relative tolerance of 1e-3; the 1e-18 absolute term
  // lets limits that are both zero pass.
  auto same = [](const TestValue& a, const TestValue& b, const char* what) {
    EXPECT_NEAR(a.Lower, b.Lower, std::fabs(b.Lower) * 1e-3 + 1e-18) << what;
    EXPECT_NEAR(a.Upper, b.Upper, std::fabs(b.Upper) * 1e-3 + 1e-18) << what;
  };
  const VxNResults& w = written.Results;
  same(read->Mux.Mux[3].Offset, written.Mux.Mux[3].Offset, "mux offset");
  same(r.OutputAmp[5].Noise, w.OutputAmp[5].Noise, "output amp noise");
  same(r.F2Response[4].Fo, w.F2Response[4].Fo, "F2 corner");
  same(r.CFastTaus[1].Tau, w.CFastTaus[1].Tau, "C-fast tau");
  same(r.Clipping.Min, w.Clipping.Min, "clipping");
  same(r.HFGain, w.HFGain, "HF gain");
  same(r.StimTo10pF, w.StimTo10pF, "stim to 10 pF");
  same(r.CCStim[2], w.CCStim[2], "CC stim");
  same(r.CCStepResponse[1], w.CCStepResponse[1], "step response");
  same(r.ProbeOut[2], w.ProbeOut[2], "probe out");
  same(r.ProbeNoise[2][3], w.ProbeNoise[2][3], "probe noise");
  same(r.NoiseTest[1], w.NoiseTest[1], "noise test");
  same(r.External[8].Gain, w.External[8].Gain, "external");
  same(r.F1Risetime.y2, w.F1Risetime.y2, "rise time");
  same(Nominal_VxNMakeAuto[2], cfast, "C-fast table noise");
  EXPECT_EQ(r.DacTests[5].Expected, 2047);
  // The DAC test given the expected code 2047 reads back as not passed, while its neighbour, left
  // at zero, reads back as passed.
  EXPECT_FALSE(r.DacTests[5].Passed);
  EXPECT_TRUE(r.DacTests[4].Passed);
  EXPECT_FALSE(r.TriggerTest.Performed);
  EXPECT_DOUBLE_EQ(read->HF.Range[1].MaxPeakDeviation, 0.02);
  EXPECT_DOUBLE_EQ(read->HF.Range[2].MaxPeakDeviation, 0.025);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(VxNProtocolTest, BrokenRangeFilesEndWithTheirMessages) {
  Nominal();
  VxNTestResults& b = *block;
  // When the file has no modifications section, the read fails with two messages in this order:
  // the missing section (6), then the missing end string (4).
  WriteRangeFile_RangeFiles("NoMods.txt", b.Mux, b.Results, b.HF, {false, -1, ""});
  EXPECT_FALSE(ReadProtocol_VxNProtocol("NoMods.txt", b.Mux, b.Results, b.HF));
  EXPECT_FALSE(b.Results.LimitsLoaded);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"ERROR (6) reading range file: Modifications not found.",
                                                "ERROR (4) reading range file: end string not found!"}));
  // This file also fails with two alerts; only their count is checked.
  WriteRangeFile_RangeFiles("NoDac.txt", b.Mux, b.Results, b.HF, {true, 7, ""});
  EXPECT_FALSE(ReadProtocol_VxNProtocol("NoDac.txt", b.Mux, b.Results, b.HF));
  EXPECT_EQ(Alerts().size(), 2u);
  // A tracking index beyond the six values is held to the last.
  HardwareVersion_VxNBase = 0x100;
  WriteRangeFile_RangeFiles("Track.txt", b.Mux, b.Results, b.HF, {true, -1, "255"});
  EXPECT_TRUE(ReadProtocol_VxNProtocol("Track.txt", b.Mux, b.Results, b.HF));
  EXPECT_EQ(b.Results.CCTrackMax, 5);
  HardwareVersion_VxNBase = 0;
  // Without the version: No refuses the file, Yes reads it from its start.
  std::vector<std::string> lines = FileLines("Track.txt");
  lines.erase(lines.begin());
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  temp_folder::Put("Old.txt", text);
  // Called once to throw away any earlier alerts, so the comparison below sees only the two
  // version questions.
  Alerts();
  // The queued answer is consumed by the version question. "No" makes the read fail, and "Yes"
  // makes it read the file from its first line.
  QueueButton_PModal("No");
  EXPECT_FALSE(ReadProtocol_VxNProtocol("Old.txt", b.Mux, b.Results, b.HF));
  QueueButton_PModal("Yes");
  EXPECT_TRUE(ReadProtocol_VxNProtocol("Old.txt", b.Mux, b.Results, b.HF));
  const std::string question = std::string("ERROR (5): Invalid Version in \"Old.txt\".") + LF_Alert + "Load anyway?";
  EXPECT_EQ(Alerts(), (std::vector<std::string>{question, question}));
  // Junk of every shape ends without a crash.
  const std::string junk[] = {"", RangeVersion_VxNTester, std::string(RangeVersion_VxNTester) + "\nCFast Table:",
                              std::string(200000, 'x'), std::string(RangeVersion_VxNTester) + "\n\tCFast Table:\t"};
  for (const std::string& j : junk) {
    temp_folder::Put("Junk.txt", j);
    QueueButton_PModal("Yes");
    EXPECT_FALSE(ReadProtocol_VxNProtocol("Junk.txt", b.Mux, b.Results, b.HF));
  }
  EXPECT_FALSE(ReadProtocol_VxNProtocol("Missing.txt", b.Mux, b.Results, b.HF));
  // Not every junk file asks the question, so the answers left unused are cleared here.
  ClearAnswers_PModal();
}

// A board's option sections are read whichever of them the file lacks:
// a missing one leaves only its own limits open.
TEST_F(VxNProtocolTest, AnOptionSectionTheFileLacksLeavesTheOthersRead) {
  Nominal();
  VxNResults& w = block->Results;
  Around(w.CCTracking[3], 2.0, 0.2);
  Around(w.VrefX2.Gain, 2.0, 0.02);
  Around(w.VmonFilter.Offset, 0.0, 0.003);
  const uint16_t hardware = HardwareVersion_VxNBase;
  // The board claims all three options (0x8 FastCC, 0x100 TrueCC, 0x4000 V-ref_x2); each row
  // writes only some of their sections, and the read must still succeed without an alert.
  HardwareVersion_VxNBase = 0x8 | 0x100 | 0x4000;
  struct Row {
    const char* what;
    uint16_t written;
  };
  for (const Row& row : {Row{"all", 0x4108}, Row{"without FastCC", 0x4100}, Row{"without TrueCC", 0x4008},
                         Row{"without V-ref_x2", 0x0108}, Row{"none", 0}}) {
    SCOPED_TRACE(row.what);
    RangeFileOptions o;
    o.trackMax = "3";
    o.optionSections = row.written;
    WriteRangeFile_RangeFiles("Options.txt", block->Mux, w, block->HF, o);
    auto read = std::make_unique<VxNTestResults>();
    std::memset(read.get(), 0, sizeof *read);
    const VxNResults& r = read->Results;
    // Every row reads into a freshly zeroed block, so a section the file lacks shows up as zero
    // limits.
    EXPECT_TRUE(ReadProtocol_VxNProtocol("Options.txt", read->Mux, read->Results, read->HF));
    EXPECT_TRUE(Alerts().empty());
    const bool trueCC = row.written & 0x100, vrefX2 = row.written & 0x4000;
    // What a missing section would give stays as it was (cleared).
    EXPECT_EQ(trueCC ? 3 : 0, r.CCTrackMax);
    // Worked from the limits above: 2.0 − 0.2 = 1.8 for tracking, 2.0 − 0.02 = 1.98 for the V-ref
    // gain, and 0 + 0.003 for the V-mon filter offset's upper limit.
    EXPECT_NEAR(trueCC ? 1.8 : 0.0, r.CCTracking[3].Lower, 1e-3);
    EXPECT_NEAR(vrefX2 ? 1.98 : 0.0, r.VrefX2.Gain.Lower, 1e-3);
    EXPECT_NEAR(vrefX2 ? 0.003 : 0.0, r.VmonFilter.Offset.Upper, 1e-6);
    // The rise time follows the option sections.
    EXPECT_NEAR(w.F1Risetime.y2.Upper, r.F1Risetime.y2.Upper, 1e-3);
  }
  // Puts back the hardware version saved above, so later tests see the board unchanged.
  HardwareVersion_VxNBase = hardware;
}

// The report is checked line by line for the header (test number 3, title, board version), one mux
// block, and which sections are present.
TEST_F(VxNProtocolTest, TheProtocolsSectionsFollowTheBoard) {
  VxNResults& r = block->Results;
  std::strcpy(r.Title, "VexaT USB");
  r.Board = 1;
  r.BoardVersion = 'K';
  Around(block->Mux.Mux[0].Gain, 1.0, 0.01);
  // A gain of 1.2 lies outside the 0.990/1.010 limits that Around gave it, so its line ends in
  // FAILED.
  block->Mux.Mux[0].Gain.Value = 1.2;
  r.DacTests[2] = {0, true, false};
  ASSERT_TRUE(WriteProtocol_VxNProtocol("P.txt", block->Mux, r, false, true, false, false, false, 3));
  std::vector<std::string> report = FileLines("P.txt");
  ASSERT_GT(report.size(), 10u);
  EXPECT_EQ(report[1], "Test # 3");
  EXPECT_EQ(report[2], "VexaT USB Serial # ............ - K");
  EXPECT_EQ(report[3], std::string("Test Protocol - ") + RangeVersion_VxNTester);
  EXPECT_EQ(report[5].rfind("Created by ", 0), 0u);
  const int mux = Find(report, "MuxTransfer");
  ASSERT_GT(mux, 0);
  EXPECT_EQ(report[mux + 1], " GAIN    1.200    Offset     0.00    Noise   0.00  FAILED");
  EXPECT_EQ(report[mux + 2], " Gain 0.990/1.010  Offset 0.00/0.00  Noise 0.00/0.00");
  EXPECT_NE(Find(report, "DacTest-IC7A   FAILED"), -1);
  EXPECT_EQ(Find(report, "Test Results:"), -1);
  EXPECT_EQ(Find(report, "END of SELFTEST"), -1);
  EXPECT_NE(Find(report, "R Series"), -1);
  EXPECT_NE(Find(report, "Dac-0 to Test Input"), -1);
  // The count sits three lines from the end of the report.
  EXPECT_EQ(report[report.size() - 3], "Failed parameters: 2");

  // A board with the reference gain trim: three filter-1 settings, no
  // series resistance blocks; a quadro amplifier: no external section.
  BoardVersion_VxNBase = 'Y';
  r.Quadro = true;
  ASSERT_TRUE(WriteProtocol_VxNProtocol("Q.txt", block->Mux, r, false, false, true, false, false, 0));
  std::vector<std::string> plain = FileLines("Q.txt");
  // The header still shows 'K', taken from the results' BoardVersion, even though the global board
  // version is now 'Y'.
  EXPECT_EQ(plain[1], "VexaT USB Serial # ............ - K");
  EXPECT_NE(Find(plain, "Test Results:"), -1);
  EXPECT_NE(Find(plain, "END of SELFTEST"), -1);
  EXPECT_EQ(Find(plain, "R Series"), -1);
  EXPECT_EQ(Find(plain, "Rs comp tau"), -1);
  EXPECT_EQ(Find(plain, "Dac-0 to Test Input"), -1);
  EXPECT_NE(Find(plain, "Trigger test FAILED: NOT PERFORMED"), -1);
  EXPECT_NE(Find(plain, "RefGainTrimDac    0.000E+00   0.000E+00"), -1);
  const int f1 = Find(plain, "Filter1 Response");
  EXPECT_EQ(Find(plain, "Probe Offset Dac") - f1, 1 + 1 + 3 * 2 + 1);  // rise time, 3 pairs, blank line
}

// The trigger test's entry: passed, failed or never run, in the full and
// in the errors-only protocol; only the last two count as failures.
TEST_F(VxNProtocolTest, TheTriggerTestEntryShowsPassedFailedOrNotRun) {
  // Each case gives the flags, the protocol mode, the lines expected after the entry, and the
  // resulting TestErrors_Protocol count.
  struct Case {
    bool performed, passed, errorsOnly;
    std::vector<std::string> lines;
    int32_t errors;
  };
  const Case cases[] = {
      {true, true, false, {"", "Trigger test is OK"}, 0},
      {true, false, false, {"", "Trigger test  FAILED"}, 1},
      {false, false, false, {"", "Trigger test FAILED: NOT PERFORMED"}, 1},
      {false, true, false, {"", "Trigger test FAILED: NOT PERFORMED"}, 1},
      {true, true, true, {}, 0},
      {true, false, true, {"", "Trigger test"}, 1},  // errors-only: the word FAILED is left out
      {false, false, true, {"", "Trigger test FAILED: NOT PERFORMED"}, 1},
  };
  for (const Case& c : cases) {
    // The protocol is reset before every case, so the error count and output from one case do not
    // carry into the next.
    InitModule_Protocol();
    ErrorsOnly_Protocol = c.errorsOnly;
    Buffering_Protocol = true;
    ASSERT_TRUE(OpenOutFile_Protocol("T.txt"));
    // A marker line. Everything up to and including it is removed below, leaving only what the
    // trigger entry wrote.
    PutString_Protocol("Earlier");
    WriteTriggerTest_VxNProtocol(BoolTest{c.passed, c.performed});
    Flush_Protocol();
    CloseOutFile_Protocol();
    std::vector<std::string> lines = FileLines("T.txt");
    const int earlier = Find(lines, "Earlier");
    // If the marker is missing, earlier is -1, so nothing is erased and the comparison fails on
    // the extra lines.
    lines.erase(lines.begin(), lines.begin() + (earlier + 1));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    EXPECT_EQ(lines, c.lines) << c.performed << c.passed << c.errorsOnly;
    EXPECT_EQ(TestErrors_Protocol, c.errors) << c.performed << c.passed << c.errorsOnly;
  }
}

}  // namespace
