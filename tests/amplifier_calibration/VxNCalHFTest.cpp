// The HF compensation calibration on the simulated board's plant, whose
// current monitor is flat in the medium and the high range only with the
// hidden DAC values: the compression plan, the measurement's
// normalisation, the clipping of the DAC values, the model's range bits,
// the quick calibration from the factory DACs, and what a work buffer that
// cannot be created, an integrator that never settles and an abort leave.
#include "amplifier/calibration/VxNCalHF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlantFixture.h"
#include "amplifier/calibration/VxNCalHFLocal.h"
#include "amplifier/calibration/VxNTester.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "tests/window/ScreenLinesFixture.h"

using namespace vxn_calhf;

namespace {

// Each test starts without the module's work buffer and inside a tester run bracket. TearDown puts
// back the system allocator and clears Terminated_MacEnv, so a test that ends before undoing its
// own changes does not pass them on to later tests.
class VxNCalHFTest : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    // A calibration run of an earlier test may have kept the module's work
    // buffer (or a module start forgot it, leaving it under its name); the
    // buffer tests need to start without it.
    Shutdown_VxNCalHF();
    if (BufferHandle left = Lookup_Buffer(StrIn::C("VxNCalHFHeap"))) Delete_Buffer(left);
    InitModule_VxNCalHF();
    SetStart_VxNTester(bracket);
    ErrorText_TestIO[0] = 0;
    LoadDefaults_VxNScale();
    TakeNotebookLines();
  }
  void TearDown() override {
    Shutdown_VxNCalHF();
    SystemAllocate_Buffer = savedAllocate;
    Terminated_MacEnv = false;
    SetEnd_VxNTester(bracket);
    PlantFixture::TearDown();
  }
  // The medium and the high range off their factory values, with a fast
  // and a slow component of their own.
  static VexaNPlant_HeadSim Hidden() {
    VexaNPlant_HeadSim p;
    p.seed = 5;
    p.muxOffset.noise = 0.2e-3;
    VexaNMonitorHF_HeadSim& m = p.networks.monitorHF[1];
    m = VexaNMonitorHF_HeadSim{560.0, 700.0, 2.2e-5 * 4096.0 / 560.0};
    m.fastAmp.value = 0.05;
    m.fastTau.value = 10e-6 * std::pow(1.25, 7);
    m.slowAmp.value = 0.04;
    m.slowTau.value = 120e-6 * std::pow(1.25, 6);
    VexaNMonitorHF_HeadSim& h = p.networks.monitorHF[2];
    h = VexaNMonitorHF_HeadSim{1150.0, 1380.0, 3.3e-4 * 4096.0 / 1150.0};
    h.fastAmp.value = 0.05;
    h.fastTau.value = 10e-6 * std::pow(1.25, 9);
    h.slowAmp.value = 0.04;
    h.slowTau.value = 120e-6 * std::pow(1.25, 8);
    m.on = h.on = true;
    return p;
  }
  // SquaredDeviation returns the mean squared deviation and writes the peak into its argument;
  // only the peak is kept.
  static double Peak() {
    double peak = 0.0;
    SquaredDeviation(peak);
    return peak;
  }
  RunBracket_VxNTester bracket{};
  SystemAllocProc savedAllocate = SystemAllocate_Buffer;
  // Installed as SystemAllocate_Buffer, it fails every request for system memory.
  static void* Refuse(int64_t) { return nullptr; }
};

TEST_F(VxNCalHFTest, CompressionBinsComeInPairsOfDoublingLength) {
  struct Row {
    int32_t first, bins, lastStart, lastEnd;
  };
  // With half = 513, the lengths double in pairs up to 32 and then stay at 32. From first 4, the
  // twelve doubling bins end at 130 and ten more of 32 follow: 130 + 9 x 32 = 418, ending at 449,
  // 22 bins. From first 2, the doubling bins end at 128 and twelve bins of 32 reach 480 to 511, 24
  // bins.
  for (const Row& r : {Row{4, 22, 418, 449}, Row{2, 24, 480, 511}}) {
    Sample.half = 513;
    Sample.first = r.first;
    SetCompression();
    ASSERT_EQ(r.bins, CNumPoints) << r.first;
    EXPECT_EQ(r.first, CStart[0]);
    const int32_t lengths[12] = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32};
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(lengths[i], CLength[i]) << i;
    // The bins are contiguous: each starts where the previous one ends.
    for (int32_t i = 1; i < r.bins; ++i) EXPECT_EQ(CStart[i - 1] + CLength[i - 1], CStart[i]) << i;
    EXPECT_EQ(r.lastStart, CStart[r.bins - 1]);
    EXPECT_EQ(r.lastEnd, CStart[r.bins - 1] + CLength[r.bins - 1] - 1);
  }
}

TEST_F(VxNCalHFTest, TheResponseIsNormalisedToTheExpectedAmplitude) {
  VexaNPlant_HeadSim p;
  p.networks.monitorHF[1].on = true;
  Plant(p);
  ASSERT_TRUE(Initialize_VxNCalHF());
  ASSERT_TRUE(InitAndSelectRange(1));
  double peak = 0.0;
  // A default plant with range 1's monitor on is flat with the factory DACs, so both figures stay
  // near 0.
  EXPECT_NEAR(0.0, SquaredDeviation(peak), 1e-5);  // flat with the factory DACs
  EXPECT_NEAR(0.0, peak, 0.003);
  p.networks.monitorHF[1].scale.value = 0.2;  // half the expected amplitude
  Plant(p);
  const double msd = SquaredDeviation(peak);
  // Every compressed value becomes 0.5. The peak is 0.25 and the mean squared deviation is 0.0625,
  // which is 0.25 squared.
  EXPECT_NEAR(0.25, peak, 0.002);
  EXPECT_NEAR(0.0625, msd, 0.001);
  for (int32_t i = 0; i < CNumPoints; ++i) EXPECT_NEAR(0.5, CompressArray[i], 0.004) << i;
}

TEST_F(VxNCalHFTest, SendParamsClipsAndStoresOnlyWhatItIsAskedTo) {
  Plant(VexaNPlant_HeadSim{});
  ASSERT_TRUE(Initialize_VxNCalHF());
  ASSERT_TRUE(InitAndSelectRange(1));
  const RangeVars_VxNScale before = Scale_VxNScale.Ranges[1];
  LoadParamsFromScale();
  Params[0] = 5000.0f;
  Params[1] = 700.7f;
  for (int32_t i = 2; i < 6; ++i) Params[i] = 17.0f;
  int32_t clipped = -1;
  // Only the first two parameters are applied. 5000 is clipped to 4095 (one clip), 700.7 becomes
  // 700, and the four tau DACs keep their values although Params holds 17.
  SendParams(2, clipped);
  const RangeVars_VxNScale& v = Scale_VxNScale.Ranges[1];
  EXPECT_EQ(1, clipped);
  EXPECT_EQ(4095, v.HFCompDac);
  EXPECT_EQ(700, v.GainTrimDac);
  EXPECT_EQ(before.TFastDac0, v.TFastDac0);
  EXPECT_EQ(before.TFastDac1, v.TFastDac1);
  EXPECT_EQ(before.TSlowDac2, v.TSlowDac2);
  EXPECT_EQ(before.TSlowDac3, v.TSlowDac3);
  Params[2] = -3.0f;
  Params[5] = std::nanf("");
  // All six are applied. The negative value and the NaN both end at 0 and the count is 2.
  // Params[4] = 17 reaches TFastDac0 unchanged.
  SendParams(6, clipped);
  EXPECT_EQ(2, clipped);
  EXPECT_EQ(0, v.TFastDac1);
  EXPECT_EQ(0, v.TSlowDac2);
  EXPECT_EQ(17, v.TFastDac0);
}

// Bit 0 is set from a fast tau of 5.8e-5 s and bit 1 from a slow tau of 1e-3 s; the first two rows
// sit just on and just below these borders. Worked row {1e-4, 2e-4}: bits 1. Params[4] = 5.8e-5 x
// 255 / 1e-4, about 147.9, and Params[2] = 128 - 0.3 x 147.9, about 83.6. Params[5] = 1e-4 x 255 /
// 2e-4 = 127.5 and Params[3] = 128 + 38.25 = 166.25.
TEST_F(VxNCalHFTest, TheModelsTimeConstantsPickTheirRanges) {
  State_VxNTypes.Range = 1;
  struct Row {
    double fast, slow;
    uint16_t bits;
  };
  const float a[4] = {1.0f, 1.0f, 0.1f, -0.1f};
  for (const Row& r : {Row{5.8e-5, 1e-3, 3}, Row{5.79e-5, 0.99e-3, 0}, Row{1e-4, 2e-4, 1}, Row{1e-5, 5e-3, 2}}) {
    AssignParams(a, r.fast, r.slow);
    EXPECT_EQ(r.bits, Scale_VxNScale.Ranges[1].TRangeSwitches) << r.fast << " " << r.slow;
    const double kf = (r.bits & 1) != 0 ? 5.8e-5 : 8.2e-6, ks = (r.bits & 2) != 0 ? 1e-3 : 1e-4;
    EXPECT_FLOAT_EQ(kf * 255.0 / r.fast, Params[4]);
    EXPECT_FLOAT_EQ(128.0 - 0.3 * Params[4], Params[2]);
    EXPECT_FLOAT_EQ(ks * 255.0 / r.slow, Params[5]);
    EXPECT_FLOAT_EQ(128.0 + 0.3 * Params[5], Params[3]);
  }
  // For the amplitudes {1, 1, 0.1, -0.1}, the main coefficients land at 2048 and 4095.
  EXPECT_FLOAT_EQ(4095.0f, Params[1]);
  EXPECT_FLOAT_EQ(2048.0f, Params[0]);
}

// Limits are 0.02 for the medium range and 0.025 for the high one. The factory values must fail
// them first, so that a pass below the limit shows the work of SetMainComponent.
TEST_F(VxNCalHFTest, QuickCalibrationFlattensTheMainComponentFromTheFactoryValues) {
  Plant(Hidden());
  TestWriteMode_ADMeasure = 1;
  for (uint8_t range : {1, 2}) {
    SCOPED_TRACE(range);
    const RangeVars_VxNScale before = Scale_VxNScale.Ranges[range];
    ASSERT_TRUE(Initialize_VxNCalHF());
    ASSERT_TRUE(InitAndSelectRange(range));
    const double limit = range == 1 ? 0.02 : 0.025;
    EXPECT_GT(Peak(), limit);  // the factory values fail
    TakeNotebookLines();
    EXPECT_TRUE(SetMainComponent_VxNCalHF(range)) << ErrorText_TestIO;
    int32_t passes = 0;
    // Each Notebook line that opens with 23 spaces counts as one pass.
    for (const std::string& l : TakeNotebookLines()) passes += l.rfind(std::string(23, ' '), 0) == 0 ? 1 : 0;
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 10);
    const RangeVars_VxNScale& v = Scale_VxNScale.Ranges[range];
    EXPECT_EQ(before.TFastDac0, v.TFastDac0);  // the corrections keep their values
    EXPECT_EQ(before.TSlowDac3, v.TSlowDac3);
    EXPECT_EQ(before.TRangeSwitches, v.TRangeSwitches);
    EXPECT_LT(Peak(), limit);
  }
}

TEST_F(VxNCalHFTest, QuickCalibrationStopsAfterTenPassesAndAtAnAbort) {
  VexaNPlant_HeadSim p = Hidden();
  // A noise this large keeps every pass's change above the stop threshold, so only the cap of ten
  // passes ends the loop.
  p.muxOffset.noise = 0.2;  // deltas that never fall below 0.01
  Plant(p);
  TestWriteMode_ADMeasure = 1;
  SetMainComponent_VxNCalHF(1);
  int32_t passes = 0;
  for (const std::string& l : TakeNotebookLines()) passes += l.rfind(std::string(23, ' '), 0) == 0 ? 1 : 0;
  EXPECT_EQ(10, passes);

  Plant(Hidden());
  LoadDefaults_VxNScale();
  // With the abort already set, one pass is still logged before SetMainComponent returns false.
  Aborted_TestBase = true;
  EXPECT_FALSE(SetMainComponent_VxNCalHF(1));
  passes = 0;
  for (const std::string& l : TakeNotebookLines()) passes += l.rfind(std::string(23, ' '), 0) == 0 ? 1 : 0;
  EXPECT_EQ(1, passes);
  EXPECT_NE(475, Scale_VxNScale.Ranges[1].HFCompDac);  // what was sent stays
}

TEST_F(VxNCalHFTest, AWorkBufferThatCannotBeCreatedAndAnIntegratorThatNeverSettles) {
  Plant(Hidden());
  // The system gives no more memory and another buffer takes every block
  // the heap still has.
  BufferHandle filler = Create_Buffer(StrIn::C("/Filler"), RecordHeap_Buffer);
  ASSERT_NE(nullptr, filler);
  SystemAllocate_Buffer = Refuse;
  // Blocks from 1 MiB down to 256 bytes are taken, up to 100000 of each size, until an allocation
  // yields null. This leaves the heap nothing from which to create the module's buffer.
  for (int32_t size : {1 << 20, 1 << 16, 1 << 12, 1 << 8}) {
    for (int32_t i = 0; i < 100000; ++i) {
      void* block = nullptr;
      Allocate_Buffer(filler, size, block);
      if (block == nullptr) break;
    }
  }
  EXPECT_FALSE(SetMainComponent_VxNCalHF(1));
  EXPECT_STREQ("Heap creation failed!", ErrorText_TestIO);
  Delete_Buffer(filler);
  SystemAllocate_Buffer = savedAllocate;
  Terminated_MacEnv = false;  // the heap's own alert on the refused memory
  // With the allocator restored, a second Initialize creates the stimulus and input arrays that
  // the failed start left missing.
  EXPECT_TRUE(Initialize_VxNCalHF());  // allocates what is missing
  EXPECT_NE(nullptr, StimArray);
  EXPECT_NE(nullptr, InArray);

  VexaNPlant_HeadSim p = Hidden();
  // A settling time of 1e9 never ends within the wait. The wait line fills with its 50 dots before
  // the error line is written.
  p.integratorSettle.value = 1e9;
  Plant(p);
  TestWriteMode_ADMeasure = 1;
  ErrorText_TestIO[0] = 0;
  EXPECT_FALSE(SetMainComponent_VxNCalHF(2));
  EXPECT_STREQ("Test integrator did not settle.", ErrorText_TestIO);
  const std::vector<std::string> lines = TakeNotebookLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("   Waiting for the test integrator to settle" + std::string(50, '.'), lines[lines.size() - 2]);
  EXPECT_EQ("Error! Test integrator did not settle.", lines.back());
}

TEST_F(VxNCalHFTest, TheReportWaitsForTheMediumRange) {
  TestWriteMode_ADMeasure = 1;
  HFCalResult results[3] = {};
  results[2].PeakDeviation = 0.01;
  // Only the high range has a result, so nothing is written.
  WriteResults_VxNCalHF(results);
  EXPECT_TRUE(TakeNotebookLines().empty());
  // The medium peak of 0.021 exceeds its 0.020 limit, so its line ends in FAILED!. Taus are shown
  // in ms, so 1.6e-4 s appears as 0.160 ms.
  results[1] = HFCalResult{{0.8, 1.6e-4, 0.05, 4.8e-5, 0.04, 4.6e-4}, 0.004, 0.021, 0.008, 0.02};
  results[2].MaxPeakDeviation = 0.025;
  WriteResults_VxNCalHF(results);
  const std::vector<std::string> lines = TakeNotebookLines();
  const std::vector<std::string> expected = {"",
                                             "Final results:",
                                             "",
                                             "MEDIUM range:",
                                             "  Theoretical rms error    : 4.000E-03",
                                             "  Peak deviation (<= 0.020): 2.100E-02  FAILED!",
                                             "  Rms deviation            : 8.000E-03",
                                             "  Final values: ",
                                             "    0.80  0.160 ms    0.05  0.048 ms    0.04  0.460 ms  ",
                                             "HIGH range:"};
  ASSERT_GE(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], lines[i]) << i;
}

}  // namespace
