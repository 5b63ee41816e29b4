// The current-clamp calibration and tests on the simulated board's plant
// with its current-clamp side off nominal: the offsets and gains each CC
// gain holds, the old boards' stimulus offsets, the tracking rates up to
// CCTrackMax, the fast-CC stimulus gains as differences, and a search that
// cannot reach its target warning instead of passing for success.
#include "amplifier/calibration/VxNCCTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "daq/TanqBase.h"

namespace {

class VxNCCTestTest : public LayerFixture {
 protected:
  void Options(uint32_t bits) {
    HardwareVersion_VxNBase = static_cast<uint16_t>((HardwareVersion_VxNBase & ~0x01B8u) | bits);
    CopyVxNBaseFields_VxNPanel();
  }
  static VexaNClamp_HeadSim OffNominal() {
    VexaNClamp_HeadSim c;
    const double gains[4] = {1.1, 0.12, 9.5, 0.9};
    const double zeros[4] = {2100, 1900, 2300, 1750};
    for (int32_t g = 0; g < 4; ++g) {
      c.ccGain[g].value = gains[g];
      c.ccOffsetZero[g].value = zeros[g];
    }
    return c;
  }
  void Open(TransferTest& t) {
    for (TestValue* v : {&t.Gain, &t.Offset, &t.Noise}) LayerFixture::Open(*v);
  }
  VxNResults r{};
};

TEST_F(VxNCCTestTest, TrueCCOffsetsAndGainsOfEachCCGain) {
  VexaNPlant_HeadSim p;
  p.muxOffset.value = 0.012;
  const VexaNClamp_HeadSim c = OffNominal();
  Layers(p, VexaNFilters_HeadSim{}, c);
  Options(0x0100 | 0x0010 | 0x0020 | 0x0080);
  VxNScaleRecord& sc = Scale_VxNScale;
  sc.MuxZero = 0.012;
  CCStimOffsets_VxNCCTest();
  for (int32_t g = 0; g < 4; ++g) EXPECT_NEAR(c.ccOffsetZero[g].value, sc.CCOffsetDac[g], 2.0) << g;
  EXPECT_EQ(1, State_VxNTypes.Mode);
  EXPECT_EQ(0, Warnings_VxNAutoCal);

  ASSERT_TRUE(CheckMux_VxNTester());
  Open(r.CCFeedThru);
  for (int32_t g = 0; g < 4; ++g) {
    Open(r.CCGains[g]);
    Around(r.CCGains[g].Gain, c.ccGain[g].value, 0.02);
  }
  Around(r.CCStepResponse[0], c.ccStepTau.value, 0.1);
  LayerFixture::Open(r.CCStepResponse[1]);
  const std::vector<std::string> lines = Written([&] { EXPECT_TRUE(TrueCCOption_VxNCCTest(r)); });
  EXPECT_EQ(0, Count(lines, "FAILED")) << ::testing::PrintToString(lines);
  EXPECT_EQ(1, Count(lines, "CCGains"));

  // A CC gain the plant holds 30 % off fails.
  VexaNClamp_HeadSim off = c;
  off.ccGain[2].value *= 1.3;
  Layers(p, VexaNFilters_HeadSim{}, off);
  ASSERT_TRUE(CheckMux_VxNTester());
  EXPECT_EQ(1, Count(Written([&] { EXPECT_TRUE(TrueCCOption_VxNCCTest(r)); }), "FAILED"));
}

TEST_F(VxNCCTestTest, AnOffsetBeyondTheDacIsKeptWithAWarning) {
  VexaNClamp_HeadSim c = OffNominal();
  c.ccOffsetZero[1].value = 6000.0;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  Options(0x0100 | 0x0010 | 0x0020 | 0x0080);
  Scale_VxNScale.MuxZero = 0.0;
  CCStimOffsets_VxNCCTest();
  EXPECT_EQ(4095, Scale_VxNScale.CCOffsetDac[1]);
  EXPECT_EQ(1, Warnings_VxNAutoCal);
  EXPECT_EQ(1, Count(TakeNotebookLines(), "Calibration warning: CCOffsetDac[1] kept at 4095"));
}

TEST_F(VxNCCTestTest, OldBoardsFindTheStimulusOffsetsOfBothScales) {
  VexaNClamp_HeadSim c;
  c.ccOldOffset.value = 0.004;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  Options(0x0010 | 0x0020);
  TestWriteMode_ADMeasure = 1;
  CCStimOffsets_VxNCCTest();
  const int32_t stim = State_VxNTypes.StimDac, mux = State_VxNTypes.MuxAdc;
  const double da = DacUnitsPerVolt_TanqBase[stim], ad = AdcUnitsPerVolt_TanqBase[mux];
  // The response (inverted stimulus plus the offset) falls below 3 units;
  // the x10 search starts from a tenth of the x1 result and finds it again.
  for (int32_t s = 0; s < 2; ++s)
    EXPECT_NEAR((c.ccOldOffset.value - 3.0 / ad) * da, Scale_VxNScale.CCStimOffset[s], 2.0) << s;
  EXPECT_EQ(0, Warnings_VxNAutoCal);
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), " CCx1"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), " CCx10"));
}

TEST_F(VxNCCTestTest, TrackingRatesUpToCCTrackMax) {
  VexaNClamp_HeadSim c;
  c.switchPosition = k500MOhm_HeadSim;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  Options(0x0100 | 0x0010 | 0x0020 | 0x0080);
  for (TestValue& v : r.CCTracking) LayerFixture::Open(v);
  struct Row {
    uint8_t max;
    int32_t lines;
  };
  for (const Row& row : {Row{0, 1}, Row{5, 6}}) {
    r.CCTrackMax = row.max;
    for (TestValue& v : r.CCTracking) v.Value = -1.0;
    const std::vector<std::string> lines = Written([&] { EXPECT_TRUE(CCTrack_VxNCCTest(r)); });
    EXPECT_EQ(1, Count(lines, "   TauOff: "));
    EXPECT_EQ(row.lines, Count(lines, "   Tau"));
    EXPECT_EQ(0.0, r.CCTracking[0].Value);  // tracking off: no change within its 2 s
    for (int32_t i = 1; i <= row.max; ++i)
      EXPECT_NEAR(0.1 * c.trackRate[i].value, r.CCTracking[i].Value, 0.03 * 0.1 * c.trackRate[i].value) << i;
    for (int32_t i = row.max + 1; i < 6; ++i) EXPECT_EQ(-1.0, r.CCTracking[i].Value) << i;
    EXPECT_EQ(1, State_VxNTypes.Mode);
    EXPECT_EQ(5, State_VxNTypes.Mux);
  }
  // Without the TrueCC option nothing is asked or measured.
  Options(0x0010);
  EXPECT_TRUE(CCTrack_VxNCCTest(r));
}

TEST_F(VxNCCTestTest, FastCCStimulusGainsAreStoredAsDifferences) {
  VexaNClamp_HeadSim c;
  c.ccStimSwitch[3].value = 1.2;  // command 48
  c.ccStimSwitch[1].value = 0.5;  // command 16
  c.ccStimSwitch[0].value = 0.25;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  Options(0x0008 | 0x0010 | 0x0020);
  ASSERT_TRUE(CheckMux_VxNTester());
  const std::vector<std::string> lines = Written([&] { EXPECT_TRUE(FastCCOption_VxNCCTest(r)); });
  EXPECT_NEAR(1.2, r.CCStim[0].Value, 0.01);
  EXPECT_NEAR(0.5 - 1.2, r.CCStim[1].Value, 0.01);
  EXPECT_NEAR(0.25 - 1.2, r.CCStim[2].Value, 0.02);
  EXPECT_EQ(1, Count(lines, "CCStimGain"));
}

}  // namespace
