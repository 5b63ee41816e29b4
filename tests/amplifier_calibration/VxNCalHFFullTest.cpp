// The full HF calibration on the simulated board's plant with hidden DAC
// values, a fast and a slow component of its own: both ranges pass their
// limits and the scans find the hidden time constants within a grid step;
// the tau grid, the amplitude limits, the simplex's bound and check, and
// what an abort, a grid without evaluable cells and responses that are no
// number leave.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "PlantFixture.h"
#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNCalHFLocal.h"
#include "amplifier/calibration/VxNTester.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "tests/window/ScreenLinesFixture.h"

using namespace vxn_calhf;

namespace {

// Aborts the run at the first wait that reaches the given time of the
// program's clock once armed.
double AbortAt = 0.0;
// Types "S" into the Notebook at the first wait that reaches the time.
double StopAt = 0.0;
void (*FakeSleep)(double) = nullptr;
void SleepAndAbort(double deadline) {
  if (AbortAt > 0.0 && deadline >= AbortAt) {
    Aborted_TestBase = true;
    AbortAt = 0.0;
  }
  if (StopAt > 0.0 && deadline >= StopAt) {
    PostKey_PEvents('S');
    StopAt = 0.0;
  }
  FakeSleep(deadline);
}

class VxNCalHFFullTest : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    InitModule_VxNCalHF();
    SetStart_VxNTester(bracket);
    ErrorText_TestIO[0] = 0;
    LoadDefaults_VxNScale();
    TakeNotebookLines();
    ClockSource c = CurrentClockSource();
    FakeSleep = c.sleepUntil;
    c.sleepUntil = SleepAndAbort;
    SetClockSource(c);
    AbortAt = StopAt = 0.0;
  }
  void TearDown() override {
    if (notebook != nullptr) {
      ListConsole_EditState = nullptr;
      Close_ANSITerm(notebook);
      Remove_ModWindow(window);
      ClearQueue_PEvents();
      Shutdown_PBackend();
    }
    ClockSource c = CurrentClockSource();
    c.sleepUntil = FakeSleep;
    SetClockSource(c);
    Shutdown_VxNCalHF();
    SetEnd_VxNTester(bracket);
    PlantFixture::TearDown();
  }
  static constexpr double kFast[3] = {0.0, 10e-6 * 9.313225746154785, 10e-6 * 14.551915228366852};  // 1.25^10, 1.25^12
  static constexpr double kSlow[3] = {0.0, 120e-6 * 3.814697265625, 120e-6 * 5.9604644775390625};  // 1.25^6, 1.25^8
  static VexaNPlant_HeadSim Hidden(double noise = 0.05e-3) {
    VexaNPlant_HeadSim p;
    p.seed = 5;
    p.muxOffset.noise = noise;
    VexaNMonitorHF_HeadSim& m = p.networks.monitorHF[1];
    m = VexaNMonitorHF_HeadSim{560.0, 700.0, 2.2e-5 * 4096.0 / 560.0};
    VexaNMonitorHF_HeadSim& h = p.networks.monitorHF[2];
    h = VexaNMonitorHF_HeadSim{1150.0, 1380.0, 3.3e-4 * 4096.0 / 1150.0};
    for (int32_t r : {1, 2}) {
      VexaNMonitorHF_HeadSim& x = p.networks.monitorHF[r];
      x.fastAmp.value = 0.05;
      x.fastTau.value = kFast[r];
      x.slowAmp.value = 0.04;
      x.slowTau.value = kSlow[r];
      x.on = true;
    }
    return p;
  }
  static int32_t SimplexRows(const std::vector<std::string>& lines) {
    static const std::regex row("^ *[0-9]+ +[0-9]+\\.[0-9]%   .*");
    int32_t n = 0;
    for (const std::string& l : lines) n += std::regex_match(l, row) ? 1 : 0;
    return n;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // A headless Notebook window whose keys steer the run.
  void OpenNotebook() {
    InitModule_ANSITerm();
    Now_PClock = ElapsedSeconds;
    Sleep_PClock = Mach_Sleep;
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    WindowParameters p{100, 100, 400, 600, 22, 12};
    window = Create_ModWindow(0, p, DocumentZoom_ModWindow, StrIn::C("Notebook"), true, true, true);
    ASSERT_NE(nullptr, window);
    notebook = Create_ANSITerm(true, window);
    ASSERT_NE(nullptr, notebook);
    SetRefCon_PScreen(window->systemWindow, notebook);
    ListConsole_EditState = notebook;
  }
  RunBracket_VxNTester bracket{};
  GraphicsWindow* window = nullptr;
  Terminal* notebook = nullptr;
};

TEST_F(VxNCalHFFullTest, BothRangesPassAndTheScansFindTheHiddenTimeConstants) {
  Plant(Hidden());
  TestWriteMode_ADMeasure = 1;
  HFCalResult results[3] = {}, saved[3] = {};
  results[1].MaxPeakDeviation = 0.02;
  results[2].MaxPeakDeviation = 0.025;
  // Each range alone, so that the time constants of its scans remain.
  std::vector<std::string> lines;
  for (int32_t r : {1, 2}) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(CompleteCalibration_VxNCalHF(results, r == 1, r == 2)) << ErrorText_TestIO;
    EXPECT_LT(std::fabs(std::log(FastTau / kFast[r])), std::log(1.25) * 1.01) << FastTau;
    EXPECT_LT(std::fabs(std::log(SlowTau / kSlow[r])), std::log(1.25) * 1.01) << SlowTau;
    EXPECT_GT(results[r].PeakDeviation, 0.0);
    EXPECT_LE(results[r].PeakDeviation, results[r].MaxPeakDeviation);
    EXPECT_GT(results[r].TheoreticalRmsError, 0.0);
    EXPECT_EQ(0.0, results[3 - r].PeakDeviation);  // the other range is marked not calibrated
    for (const std::string& l : TakeNotebookLines()) lines.push_back(l);
    saved[r] = results[r];
  }
  results[1] = saved[1];
  EXPECT_EQ(2, SimplexRows(lines) / 141);
  EXPECT_TRUE(Has(lines, "Convolution scan"));
  EXPECT_TRUE(Has(lines, "First direct scan"));
  EXPECT_FALSE(Has(lines, "FAILED!"));
  WriteResults_VxNCalHF(results);
  const std::vector<std::string> report = TakeNotebookLines();
  EXPECT_TRUE(Has(report, "MEDIUM range:"));
  EXPECT_TRUE(Has(report, "HIGH range:"));
}

TEST_F(VxNCalHFFullTest, TheCoarseGridStartsAtTenAndOneHundredTwentyMicroseconds) {
  Plant(Hidden());
  TestWriteMode_ADMeasure = 1;
  ASSERT_TRUE(Initialize_VxNCalHF());
  ASSERT_TRUE(InitAndSelectRange(1));
  DirectMeasurement = false;
  SetTauValues(0, 0, 1.5625);
  SetDefaultAmplitudes();
  ClearTheMatrix();
  TakeNotebookLines();
  ScanTheRegion(0, 9, 0, 9, 9, 9, 1.5625);
  EXPECT_GT(ErrorMatrix[0][0], 0.0f);
  for (int32_t i = 0; i <= 9; ++i)
    for (int32_t j = 0; j <= 9; ++j) {
      SetTauValues(i, j, 1.5625);
      if (FastTau >= SlowTau) EXPECT_EQ(0.0f, ErrorMatrix[i][j]) << i << " " << j;
      else EXPECT_GT(ErrorMatrix[i][j], 0.0f) << i << " " << j;
    }
  const std::vector<std::string> lines = TakeNotebookLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(" fast, us:  10  16  24  38  60  93 146 227 355 555", lines[0]);
  EXPECT_EQ(" slow:", lines[1]);
  EXPECT_EQ("   120:    ", lines[2].substr(0, 11));
  EXPECT_EQ("  0   0   0   0 ", lines[2].substr(lines[2].size() - 16));  // 146 us and more: fast >= slow
  // A cell with fast >= slow never becomes the best one.
  int32_t bf = 0, bs = 0;
  BestIsInside(bf, bs, 9, 9, 1.5625);
  SetTauValues(bf, bs, 1.5625);
  EXPECT_LT(FastTau, SlowTau);
}

TEST_F(VxNCalHFFullTest, ARegionWithoutCellsToEvaluateAndAmplitudesTheDACsCannotMake) {
  Plant(Hidden());
  TestWriteMode_ADMeasure = 1;
  ASSERT_TRUE(Initialize_VxNCalHF());
  ASSERT_TRUE(InitAndSelectRange(1));
  ClearTheMatrix();
  TakeNotebookLines();
  ScanTheRegion(15, 18, 0, 2, 18, 19, 1.25);  // fast 284 us and more, slow at most 188 us
  for (const float* row : ErrorMatrix)
    for (int32_t j = 0; j < 26; ++j) EXPECT_EQ(0.0f, row[j]);
  const std::vector<std::string> lines = TakeNotebookLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ("   120:      0   0   0   0 ", lines[2]);
  int32_t bf = 3, bs = 4;
  EXPECT_FALSE(BestIsInside(bf, bs, 18, 19, 1.25));  // nothing evaluated: the cell stays, its neighbours are missing
  EXPECT_EQ(3, bf);
  EXPECT_EQ(4, bs);

  for (double fast : {1e-5, 5.8e-5, 3e-4})
    for (double slow : {1.2e-4, 1e-3, 1e-2})
      for (float a : {-5.0f, -0.2f, 0.0f, 0.3f, 40.0f}) {
        float a2 = a, a3 = -a;
        LimitSlowAmplitudes(fast, slow, a2, a3);
        EXPECT_LE(std::fabs(a2), 1.0f / 3.0f + 1e-6f) << fast << " " << a;
        EXPECT_LE(std::fabs(a3), 1.0f / 3.0f + 1e-6f) << slow << " " << a;
        // Within the DACs' reach (tau DACs below 128) an amplitude stays.
        if (std::fabs(a) < 0.25f && fast == 3e-4 && slow == 1e-2) { EXPECT_NEAR(a, a2, 1e-6f); }
      }

  // A main response of the wrong sign: the main coefficient is raised to
  // 0.001 before the relative amplitudes are formed.
  DirectMeasurement = false;
  FastTau = 1e-5;
  SlowTau = 1e-3;
  DefaultAmplitudes[0] = DefaultAmplitudes[1] = 1.0f;
  for (int32_t k = 0; k < kBins; ++k) {
    Functions[0][k] = -2.0f - 0.01f * k;
    Functions[1][k] = 0.0f;
  }
  float c[4];
  TestAFactor(1.0f, c);
  EXPECT_EQ(0.001f, c[0]);
  EXPECT_EQ(0.0f, c[3]);
  EXPECT_LE(std::fabs(Amplitudes[2]), 1.0f / 3.0f + 1e-6f);
  EXPECT_FLOAT_EQ(Amplitudes[2] * 0.001f, c[1]);
}

TEST_F(VxNCalHFFullTest, TheSimplexMeasuresAtMost141PointsAndChecksItsLimit) {
  Plant(Hidden(0.0));
  TestWriteMode_ADMeasure = 1;
  ASSERT_TRUE(Initialize_VxNCalHF());
  ASSERT_TRUE(InitAndSelectRange(1));
  TakeNotebookLines();
  HFCalResult r{};
  r.MaxPeakDeviation = 0.0;  // fails whenever the peak is above 0
  EXPECT_FALSE(SimplexOptimization(6, 140, r));
  std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_EQ(141, SimplexRows(lines));
  EXPECT_TRUE(Has(lines, "  FAILED!"));
  EXPECT_EQ(0, std::string(ErrorText_TestIO).rfind("PeakDev (", 0)) << ErrorText_TestIO;
  EXPECT_NE(std::string::npos, std::string(ErrorText_TestIO).find(") > MaxDev ("));
  // Without parameters the DACs stay: the same peak again passes a limit
  // equal to it.
  EXPECT_FALSE(SimplexOptimization(0, 0, r));
  r.MaxPeakDeviation = r.PeakDeviation;
  EXPECT_TRUE(SimplexOptimization(0, 0, r));
}

TEST_F(VxNCalHFFullTest, AnAbortDuringTheScansEndsTheRangeAndResponsesThatAreNoNumberEndToo) {
  Plant(Hidden());
  TestWriteMode_ADMeasure = 1;
  HFCalResult results[3] = {};
  results[1].MaxPeakDeviation = 0.02;
  AbortAt = ElapsedSeconds() + 6.0;  // within the first direct scan
  EXPECT_FALSE(CompleteCalibration_VxNCalHF(results, true, true));
  EXPECT_STREQ("aborted", ErrorText_TestIO);
  std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "    <aborted>"));
  EXPECT_TRUE(Has(lines, "First direct scan"));
  EXPECT_EQ(0, SimplexRows(lines));
  EXPECT_EQ(0.0, results[1].PeakDeviation);  // not calibrated
  Aborted_TestBase = false;

  // Within the simplex of the range's present DAC values.
  AbortAt = ElapsedSeconds() + 5.0;
  ErrorText_TestIO[0] = 0;
  EXPECT_FALSE(OptimizeResponse_VxNCalHF(results, 1));
  EXPECT_STREQ("aborted", ErrorText_TestIO);
  lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "    <aborted>"));
  EXPECT_GT(SimplexRows(lines), 0);
  EXPECT_LT(SimplexRows(lines), 141);
  EXPECT_FALSE(Has(lines, "  Peak deviation"));
  Aborted_TestBase = false;

  // An expected amplitude of 0: every compressed value is no number.
  Scale_VxNScale.InjectionCap[2] = 0.0;
  results[1].MaxPeakDeviation = 0.02;
  EXPECT_FALSE(CompleteCalibration_VxNCalHF(results, true, false));
  EXPECT_FALSE(SetMainComponent_VxNCalHF(1));
}

TEST_F(VxNCalHFFullTest, StopTypedEndsTheConvolutionScanAndTheSimplexEarly) {
  Plant(Hidden());
  OpenNotebook();
  TestWriteMode_ADMeasure = 1;
  HFCalResult results[3] = {};
  results[1].MaxPeakDeviation = 1.0;
  StopAt = ElapsedSeconds() + 1.7;  // typed before the convolution scan's first cell
  EXPECT_TRUE(CompleteCalibration_VxNCalHF(results, true, false)) << ErrorText_TestIO;
  std::vector<std::string> lines = TakeNotebookLines();
  size_t conv = 0, stop = 0, direct = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "Convolution scan") conv = i;
    if (stop == 0 && lines[i].find("    <stop scan...>") != std::string::npos) stop = i;
    if (lines[i] == "First direct scan") direct = i;
  }
  EXPECT_GT(stop, conv);
  EXPECT_EQ(conv + 3, stop);  // after the first cell
  EXPECT_GT(direct, stop);  // the direct scan still runs
  EXPECT_EQ(141, SimplexRows(lines));
  EXPECT_GT(results[1].PeakDeviation, 0.0);

  StopAt = ElapsedSeconds() + 3.0;  // within the simplex
  EXPECT_TRUE(OptimizeResponse_VxNCalHF(results, 1));
  lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "    <stop scan...>"));
  EXPECT_LT(SimplexRows(lines), 141);
  EXPECT_TRUE(Has(lines, "  Peak deviation"));  // the centroid is measured
}

}  // namespace
