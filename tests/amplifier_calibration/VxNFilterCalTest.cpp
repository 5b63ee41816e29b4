// Filter 2 and filter 1 calibrated, and filter 2 and the test integrator
// tested, on the simulated board whose plant carries filters with true
// values off nominal: the steps find what the plant holds, the tests write
// their entries through the protocol writer against range-file limits, and a
// faulted filter fails.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTester.h"
#include "platform/head/VexaNHeadFilters.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

class VxNFilterCalTest : public LayerFixture {
 protected:
  void Filters(const VexaNFilters_HeadSim& f, const VexaNPlant_HeadSim& p = VexaNPlant_HeadSim{}) { Layers(p, f); }
  static VexaNFilters_HeadSim OffNominal() {
    VexaNFilters_HeadSim f;
    // Corners that the 5 us sampling of the bandwidth step resolves.
    f.f1Corner[0].value = 12e3;
    f.f1Corner[1].value = 10.5e3;
    f.f1Corner[2].value = 8e3;
    f.f1Corner[3].value = 9.5e3;
    f.kSection[0].value = 0.0108;
    f.kSection[1].value = 0.0093;
    f.f2OffsetZero[0].value = 97.0;
    f.f2OffsetZero[1].value = 141.0;
    return f;
  }
  void VrefX2Option(bool on) {
    if (on)
      HardwareVersion_VxNBase |= 0x4000u;
    else
      HardwareVersion_VxNBase &= ~0x4000u;
    State_VxNTypes.HasVrefX2 = on;
  }
};

TEST_F(VxNFilterCalTest, CalibrationFindsTheFiltersOfThePlant) {
  const VexaNFilters_HeadSim f = OffNominal();
  Filters(f);
  VrefX2Option(true);
  const VxNScaleRecord& sc = Scale_VxNScale;
  Filter2_VxNAutoCal();
  EXPECT_EQ(2, sc.Filter2Version);
  EXPECT_NEAR(97.0, sc.F2OffsetDac[0], 4.0);
  EXPECT_NEAR(141.0, sc.F2OffsetDac[1], 4.0);
  EXPECT_NEAR(0.0108, sc.F2Var[1].Stage1Factor, 0.05 * 0.0108);
  EXPECT_NEAR(0.0093, sc.F2Var[1].Stage2Factor, 0.05 * 0.0093);
  EXPECT_DOUBLE_EQ(1.417 * sc.F2Var[1].Stage1Factor, sc.F2Var[0].Stage1Factor);
  EXPECT_DOUBLE_EQ(1.589 * sc.F2Var[1].Stage2Factor, sc.F2Var[0].Stage2Factor);

  EXPECT_EQ(3, F1Bandwidth_VxNAutoCal());
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_NEAR(f.f1Corner[i].value, sc.MeasuredF1Bandwidth[i], 0.05 * f.f1Corner[i].value) << i;
  EXPECT_FALSE(Error_VxNAutoCal);
}

TEST_F(VxNFilterCalTest, OriginalFilterTwoWithoutTheExtendedRangeAndABoardWithTheGainTrim) {
  VexaNFilters_HeadSim f = OffNominal();
  f.f2Kind = 1;
  f.kSection[0].value = 0.0105;
  f.kSection[1].value = 0.0097;
  f.f2OffsetZero[0].value = 90.0;  // the search's start: already within its resolution
  Filters(f);
  VrefX2Option(false);
  TestWriteMode_ADMeasure = 1;
  const VxNScaleRecord& sc = Scale_VxNScale;
  Filter2_VxNAutoCal();
  EXPECT_EQ(1, sc.Filter2Version);
  EXPECT_NEAR(90.0, sc.F2OffsetDac[0], 4.0);
  EXPECT_EQ(sc.F2OffsetDac[0], sc.F2OffsetDac[1]);
  EXPECT_NEAR(0.0105, sc.F2Var[1].Stage1Factor, 0.1 * 0.0105);  // 5 / fc, near the chirp's first bins
  EXPECT_NEAR(0.0097, sc.F2Var[1].Stage2Factor, 0.1 * 0.0097);
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_GE(Count(lines, " mV"), 6);  // at least six offset iterations
  EXPECT_EQ(0, Count(lines, "Filter2 Offset Dac Vmon:"));

  BoardVersion_VxNBase = 'Y';
  Scale_VxNScale.MeasuredF1Bandwidth[3] = 123.0;
  EXPECT_EQ(2, F1Bandwidth_VxNAutoCal());
  EXPECT_EQ(123.0, sc.MeasuredF1Bandwidth[3]);  // setting 3 is not measured
  BoardVersion_VxNBase = 'S';
}

TEST_F(VxNFilterCalTest, FailedSearchesLeaveZeroOrTheFactorsAndSayWhy) {
  // Filter 1 far above the chirp's bins and a filter-2 offset beyond its
  // DAC: the searches fail.
  VexaNFilters_HeadSim f = OffNominal();
  for (VexaNElement_HeadSim& c : f.f1Corner) c.value = 1e6;
  f.f2OffsetZero[0].value = 400.0;  // beyond the DAC
  Filters(f);
  VrefX2Option(false);
  TestWriteMode_ADMeasure = 1;
  VxNScaleRecord& sc = Scale_VxNScale;
  Filter2_VxNAutoCal();
  EXPECT_EQ(255, sc.F2OffsetDac[0]);
  EXPECT_EQ(0, F1Bandwidth_VxNAutoCal() - 3);
  for (double b : sc.MeasuredF1Bandwidth) EXPECT_EQ(0.0, b);
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_EQ(1, Count(lines, " no convergence of F2Offset_Imon. Final value: 255"));
  EXPECT_EQ(4, Count(lines, "Error in FindMinus3db for Filter1"));
}

TEST_F(VxNFilterCalTest, OverloadedChirpsEndTheFilterTwoStepAndLeaveBandwidthsZero) {
  VexaNFilters_HeadSim f = OffNominal();
  f.f1Gain.value = 40.0;
  Filters(f);
  VexaNPlant_HeadSim p;
  p.muxGain.value = 40.0;  // every multiplexer reading overloads
  SetPlant_VexaNHeadSim(p);
  SetFilters_VexaNHeadSim(f);
  TestWriteMode_ADMeasure = 1;
  VxNScaleRecord& sc = Scale_VxNScale;
  sc.F2Var[1].Stage1Factor = 0.0111;
  Filter2_VxNAutoCal();
  EXPECT_EQ(0.0111, sc.F2Var[1].Stage1Factor);
  F1Bandwidth_VxNAutoCal();
  for (double b : sc.MeasuredF1Bandwidth) EXPECT_EQ(0.0, b);
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_EQ(1, Count(lines, "Error acquiring signal OutAmp to Filter 2 Pol 1"));
}

}  // namespace
