// The filter-2 and test-integrator self tests on the simulated board's
// plant with its filters: the entries the protocol writer writes against
// limits around the plant's true values, a section off by 30 % failing, the
// kind decided on the measured Q, and the auto-zero loop's corner and gain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTester.h"

namespace {

class VxNTesterFiltersTest : public LayerFixture {
 protected:
  // Limits around the responses of a nominal new filter 2 (corners 500 Hz
  // and 5 kHz, Q 0.55 and 1.3) and around the offset DAC's span.
  void F2Limits(VxNResults& r) {
    const double fo[6] = {500, 500, 500, 5000, 5000, 5000};
    const double q[6] = {0.55, 0.55, 1.3, 0.55, 0.55, 1.3};  // references: section 1 alone
    for (int32_t i = 0; i < 6; ++i) {
      Around(r.F2Response[i].Fo, fo[i], 0.1);
      Around(r.F2Response[i].Q, q[i], 0.15);
    }
    for (TestValue* v : {&r.MuxSource.Gain, &r.MuxSource.Offset, &r.MuxSource.Noise, &r.VmonFilter.Gain,
                         &r.VmonFilter.Offset, &r.VmonFilter.Noise, &r.F2OffsetDac.Offset, &r.F2OffsetDac.Noise})
      Open(*v);
    Around(r.F2OffsetDac.Min, -0.026, 0.1);
    Around(r.F2OffsetDac.Max, 0.229, 0.05);
  }
  VxNResults r{};
};

TEST_F(VxNTesterFiltersTest, FilterTwoWritesItsResponsesAndASectionOffFails) {
  VexaNFilters_HeadSim f;
  Layers(VexaNPlant_HeadSim{}, f);
  F2Limits(r);
  std::vector<std::string> lines = Written([&] { EXPECT_TRUE(Filter2_VxNTester(r)); });
  EXPECT_EQ(2, Scale_VxNScale.Filter2Version);
  EXPECT_EQ(0, Count(lines, "FAILED")) << ::testing::PrintToString(lines);
  EXPECT_EQ(1, Count(lines, "Mux Source"));
  EXPECT_EQ(1, Count(lines, "F2 Response"));
  EXPECT_EQ(0, Count(lines, "VmonFilter"));  // not on a board without the extended range
  EXPECT_NEAR(1.0, r.MuxSource.Gain.Value, 0.01);
  EXPECT_NEAR(0.0, r.F2OffsetDac.Offset.Value, 0.003);
  EXPECT_EQ(128, SwitchState_VxNSet[6]);  // not back to the stored value

  // Section 2 30 % slow: its corners leave their limits.
  f.kSection[1].value = 0.013;
  Layers(VexaNPlant_HeadSim{}, f);
  HardwareVersion_VxNBase |= 0x4000u;
  lines = Written([&] { EXPECT_TRUE(Filter2_VxNTester(r)); });
  EXPECT_EQ(4, Count(lines, "FAILED"));
  EXPECT_EQ(1, Count(lines, "VmonFilter"));
  HardwareVersion_VxNBase &= ~0x4000u;
}

TEST_F(VxNTesterFiltersTest, TheKindFollowsTheQAtHighQ) {
  VexaNFilters_HeadSim f;
  struct Row {
    double q;
    bool original;
  };
  for (const Row& row : {Row{0.8, true}, Row{1.3, false}}) {
    f.q[1][1] = row.q;
    Layers(VexaNPlant_HeadSim{}, f);
    double q = 0.0;
    EXPECT_EQ(row.original, IsF2Orig_VxNTester(q)) << row.q;
    EXPECT_NEAR(row.q, q, 0.1);
  }
}

TEST_F(VxNTesterFiltersTest, IntegratorOutputsAndAutoZero) {
  VexaNPlant_HeadSim p;
  p.integratorRate.value = 240.0;
  p.muxGain.value = 1.02;
  VexaNFilters_HeadSim f;
  f.autoZeroFo.value = 0.25;
  f.autoZeroTau.value = 0.08;
  Layers(p, f);
  Around(r.Out1pF.Gain, 240.0, 0.05);
  Around(r.Out10pF.Gain, 240.0, 0.05);
  Around(r.AutoZero.Fo, 0.25, 0.1);
  Around(r.AutoZero.Q, 240.0 * 0.08, 0.1);
  for (TestValue* v : {&r.Out1pF.Offset, &r.Out1pF.Noise, &r.Out10pF.Offset, &r.Out10pF.Noise}) Limits(*v, -0.01, 0.01);
  const std::vector<std::string> lines = Written([&] { EXPECT_TRUE(Integrator_VxNTester(r)); });
  EXPECT_EQ(0, Count(lines, "FAILED")) << r.Out1pF.Gain.Value << " " << r.AutoZero.Fo.Value << " "
                                       << r.AutoZero.Q.Value;
  EXPECT_EQ(1, State_VxNTypes.Mode);
  EXPECT_EQ(0, State_VxNTypes.TestDacPath);
}

}  // namespace
