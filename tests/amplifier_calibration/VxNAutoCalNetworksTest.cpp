// The compensation network steps on the simulated board's plant with its
// networks off nominal and noise on the multiplexer: after the steps the
// amplifier layer's setters turn wanted values into DAC words and switch
// steps that make the plant's networks deliver them; and what too low
// gains, a non-monotonic G-series table and the table editor leave.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlantFixture.h"
#include "amplifier/VxNSet.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/VelnorBoards.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

// Runs the compensation-network calibration steps against a simulated plant whose network gains
// and switch steps are set to chosen values, then checks the scale record and what the board
// delivers through the panel setters. SetUp opens a tester bracket, loads default scale values and
// drains the notebook, so each test sees only its own lines. TearDown closes the bracket before
// the plant fixture goes down. OffNominal describes the plant, Calibrate runs InitialSetup and
// then the network steps in a fixed order, and Delivered flushes cached words before reading what
// the simulated head applies. The tests and the code under test share the global scale record,
// error flag, error text and warning count.
class VxNAutoCalNetworksTest : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    InitModule_VxNAutoCal();
    SetStart_VxNTester(bracket);
    // Clearing the first character empties the shared error text, so a later STREQ sees only text
    // written during this test.
    ErrorText_TestIO[0] = 0;
    LoadDefaults_VxNScale();
    // Discards lines left over from setup, so later Has checks look only at this test's notebook
    // output.
    TakeNotebookLines();
  }
  void TearDown() override {
    SetEnd_VxNTester(bracket);
    PlantFixture::TearDown();
  }
  static VexaNPlant_HeadSim OffNominal() {
    VexaNPlant_HeadSim p;
    // A fixed seed makes the multiplexer noise repeat from run to run, so the tolerances below see
    // the same readings each time.
    p.seed = 11;
    p.muxOffset.value = 0.004;
    p.muxOffset.noise = 0.3e-3;
    p.stimDacGain.value = 0.103;
    p.injCap[1].value = 1.06e-12;
    p.injCap[2].value = 9.7e-12;
    VexaNNetworks_HeadSim& n = p.networks;
    // A DAC gain of 1/160 is what the first test expects back as CFastScale 160.
    n.cfastDacGain.value = 1.0 / 160.0;
    const double c1[3] = {205, 390, 820}, c2[4] = {195, 410, 790, 1630};
    for (int32_t k = 0; k < 3; ++k) n.cfast1Steps[k].value = c1[k];
    for (int32_t k = 0; k < 4; ++k) n.cfast2Steps[k].value = c2[k];
    n.cslowGain.value = 10400.0;
    // With a CSlow gain of 10400, the first test expects CSlowScale within 30 of 10400.
    const double cs[5] = {2000, 4150, 8100, 16500, 32400};
    for (int32_t k = 0; k < 5; ++k) n.cslowSteps[k].value = cs[k];
    n.gseriesScale.value = 0.43;
    // Bits 0 and 1 make up the step of code 3, expected as 100 × 0.105 × 0.097 ≈ 1.0185. Bit 2
    // comes back as the factor of index 0.
    n.gseriesBits[0].value = 0.105;
    n.gseriesBits[1].value = 0.097;
    n.gseriesBits[2].value = 0.31;
    n.rsGain.value = 0.21;
    n.rsSwitch.value = 5.3;
    n.rsFractionFull.value = 165.0;
    n.gleakGain.value = 10.5;
    n.gleakSwitch.value = 9.6;
    return p;
  }
  static void Calibrate() {
    // ASSERT_TRUE in a helper returns only from the helper. If InitialSetup fails, the steps below
    // are skipped, but the calling test goes on and fails on its own checks.
    ASSERT_TRUE(InitialSetup_VxNAutoCal()) << ErrorText_TestIO;
    InjectionCapacitors_VxNAutoCal();
    CFast1_VxNAutoCal();
    CFast2_VxNAutoCal();
    CSlow_VxNAutoCal();
    GSeries_VxNAutoCal();
    RsComp_VxNAutoCal();
    RsFraction_VxNAutoCal();
    GLeak_VxNAutoCal();
  }
  RunBracket_VxNTester bracket{};
};

// What the board delivers once the cached command words went out.
VexaNDelivered_HeadSim Delivered() {
  // Flushing first makes the reading reflect every setter call made so far, not only the words
  // already sent.
  FlushCache_VelnorBoards();
  return Delivered_VexaNHeadSim();
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  // Matches substrings, so a line counts when the text appears anywhere in it. An empty list gives
  // false.
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(VxNAutoCalNetworksTest, TheSettersDeliverWhatIsWantedAfterTheSteps) {
  Plant(OffNominal());
  Calibrate();
  EXPECT_FALSE(Error_VxNAutoCal) << ErrorText_TestIO;
  EXPECT_EQ(0, Warnings_VxNAutoCal);
  const VxNScaleRecord& sc = Scale_VxNScale;
  EXPECT_NEAR(160.0, sc.CFastScale, 0.5);
  EXPECT_NEAR(10400.0, sc.CSlowScale, 30.0);
  // The G-series factors relative to the step of code 3 (index 1).
  const double code3 = 100.0 * 0.105 * 0.097;
  // 0.43 / 1.0185 ≈ 0.422, checked to within one percent.
  EXPECT_NEAR(0.43 / code3, sc.GSeriesScale, 0.01 * 0.43 / code3);
  // Index 1 is the reference step, so it is 1.0. Indices 2 and 3 are 10.5 / 1.0185 ≈ 10.31 and 100
  // / 1.0185 ≈ 98.2, each checked to within two percent.
  const double factors[4] = {0.31, 1.0, 10.5 / code3, 100.0 / code3};
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(factors[i], sc.GSeriesLin.Factors[i], 0.02 * factors[i]) << i;
  // Factor 1 of the Rs and G-leak tables should match the plant's switch steps 5.3 and 9.6.
  EXPECT_NEAR(5.3, sc.RsLin.Factors[1], 0.05);
  EXPECT_NEAR(9.6, sc.GLeakLin.Factors[1], 0.05);

  InitHardware_VxNSet();
  struct CFast {
    double c1, c2;
  };
  // Covers CFast1 alone at two sizes, both together, and CFast2 alone. Each tolerance is 0.01 pF
  // plus half a percent, so 3.3 pF may be off by 0.0265 pF.
  for (const CFast& c : {CFast{0.8e-12, 0.0}, CFast{3.3e-12, 0.0}, CFast{7.1e-12, 5.2e-12}, CFast{0.0, 12e-12}}) {
    SetCFast1_VxNPanel(c.c1);
    SetCFast2_VxNPanel(c.c2);
    const VexaNDelivered_HeadSim d = Delivered();
    EXPECT_NEAR(c.c1, d.cfast1, 0.01e-12 + 0.005 * c.c1) << c.c1;
    EXPECT_NEAR(c.c2, d.cfast2, 0.01e-12 + 0.005 * c.c2) << c.c2;
  }
  SetCSlowRange_VxNPanel(2);  // the 1 pF injection capacitor
  // Each capacitance is paired with a G-series of c / 100 µs, so 12 pF asks for 0.12 µS.
  for (double c : {5e-12, 12e-12, 30e-12}) {
    SetCSlow_VxNPanel(c);
    SetGSeries_VxNPanel(c / 100e-6);  // 100 us
    const VexaNDelivered_HeadSim d = Delivered();
    EXPECT_NEAR(c, d.cslow, 0.01 * c) << c;
    EXPECT_NEAR(c / 100e-6, d.gseries, 0.02 * c / 100e-6) << c;
  }
  SetCSlowRange_VxNPanel(3);  // 10 pF
  SetCSlow_VxNPanel(80e-12);
  SetGSeries_VxNPanel(80e-12 / 1e-3);
  EXPECT_NEAR(80e-12, Delivered().cslow, 0.8e-12);
  // Each Delivered() call flushes again. Both reads see the same settings, and 1.6 nS is two
  // percent of 80 nS.
  EXPECT_NEAR(80e-9, Delivered().gseries, 1.6e-9);
  SetRsOn_VxNPanel(true);
  // Rs values are set only after Rs is switched on. Each is checked to within one percent of
  // itself.
  for (double r : {2e6, 10e6, 40e6}) {
    SetRsValue_VxNPanel(r);
    EXPECT_NEAR(r, Delivered().rs, 0.01 * r) << r;
  }
  for (double f : {0.3, 0.7}) {
    SetRsFraction_VxNPanel(f);
    // The fraction is checked to an absolute 0.04, not a relative tolerance.
    EXPECT_NEAR(f, Delivered().rsFraction, 0.04) << f;
  }
  for (double g : {5e-10, 1e-9, 1.5e-8}) {
    SetGLeak_VxNPanel(g);
    EXPECT_NEAR(g, Delivered().gleak, 0.01 * g) << g;
  }
}

TEST_F(VxNAutoCalNetworksTest, TooLowGainsFailWithTheFirstTextAndKeepTheTables) {
  // Write mode 1 is set before any step runs, as in the other tests that read notebook text.
  TestWriteMode_ADMeasure = 1;
  VexaNPlant_HeadSim p;
  p.networks.cfastDacGain.value = 1.0 / 2000.0;
  p.networks.cslowGain.value = 1000.0;
  p.networks.gleakGain.value = 6.0;
  p.networks.gseriesBits[2].value = 1.0;  // codes 3 and 7 alike
  Plant(p);
  ASSERT_TRUE(InitialSetup_VxNAutoCal());
  // A full copy of the record taken before the steps, compared field by field with the live record
  // below.
  const VxNScaleRecord before = Scale_VxNScale;
  const VxNScaleRecord& sc = Scale_VxNScale;
  CFast1_VxNAutoCal();
  EXPECT_TRUE(Error_VxNAutoCal);
  EXPECT_STREQ("CFast1 gain is too low.", ErrorText_TestIO);
  CFast2_VxNAutoCal();
  CSlow_VxNAutoCal();
  GLeak_VxNAutoCal();
  EXPECT_STREQ("CFast1 gain is too low.", ErrorText_TestIO);  // the first failure's text stays
  EXPECT_EQ(before.CFastScale, sc.CFastScale);
  EXPECT_EQ(before.GLeakScale, sc.GLeakScale);
  for (int32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(before.CFast1Lin.Offsets[i], sc.CFast1Lin.Offsets[i]);
    EXPECT_EQ(before.CFast2Lin.Offsets[i], sc.CFast2Lin.Offsets[i]);
    EXPECT_EQ(before.CSlowLin.Offsets[i], sc.CSlowLin.Offsets[i]);
  }
  // CSlowScale ends equal to 1 / StimDacFactor rather than a measured gain.
  EXPECT_DOUBLE_EQ(1.0 / sc.StimDacFactor, sc.CSlowScale);
  EXPECT_EQ(before.GLeakLin.Factors[1], sc.GLeakLin.Factors[1]);
  const std::vector<std::string> lines = TakeNotebookLines();
  // Each failing step leaves its own notebook line, even though only the first one set the error
  // text. The texts are matched as substrings.
  for (const char* text : {"CFast1 gain is too low: ", "CFast2 gain is too low:", "CSlow gain is too low.  Should be 0.25; is:",
                           "kGLeak could not be assigned; GLGain= "})
    EXPECT_TRUE(Has(lines, text)) << text;

  Error_VxNAutoCal = false;
  // Resets the error flag and sets CSlowScale by hand before the G-series step runs on its own.
  Scale_VxNScale.CSlowScale = 10000.0;
  GSeries_VxNAutoCal();
  // With bit 2 at 1.0, codes 3 and 7 give the same step, so index 1 does not rise above index 0.
  // The step reports this but stores the table anyway.
  EXPECT_TRUE(Has(TakeNotebookLines(), "GSeriesLin not monotonic at index  1"));
  EXPECT_LT(sc.GSeriesLin.Factors[1], 1.01 * sc.GSeriesLin.Factors[0]);  // stored all the same
  EXPECT_GT(sc.GSeriesLin.Factors[2], 5.0);
}

TEST_F(VxNAutoCalNetworksTest, GLeakGainMustExceedSevenTenths) {
  // The check is on magnitude and strict: 0.7 and -0.7 both fail while -1.0 passes. 0 and NaN
  // fail.
  for (double a : {0.7, -0.7, 0.5, 0.0, std::nan("")}) EXPECT_FALSE(GLeakGainOk_VxNAutoCal(a)) << a;
  for (double a : {0.7001, -1.0, 12.0}) EXPECT_TRUE(GLeakGainOk_VxNAutoCal(a)) << a;
}

TEST_F(VxNAutoCalNetworksTest, EditAddLinOrdersAndThinsTheSteps) {
  TestWriteMode_ADMeasure = 1;
  // Count is one less than the number of offsets: offset 0 plus Count steps. Each code is the
  // entry's original index, which shows where each offset moved.
  auto table = [](std::vector<double> offsets, double dacMax) {
    AddLinType t{};
    t.Count = static_cast<uint16_t>(offsets.size() - 1);
    t.DacMax = dacMax;
    for (size_t i = 0; i < offsets.size(); ++i) {
      t.Offsets[i] = offsets[i];
      t.Codes[i] = static_cast<int16_t>(i);
    }
    return t;
  };
  // Sorted, the offsets are 0, 200, 210, 400, 600. 210 lies only 10 above 200, less than half of
  // DacMax 255, so it is dropped and Count becomes 3. Slot 4 keeps the old 400 and code 4.
  AddLinType t = table({0, 600, 200, 210, 400}, 255);
  EditAddLin_VxNAutoCal(t);
  EXPECT_EQ(3, t.Count);
  const double offsets[5] = {0, 200, 400, 600, 400};
  const int16_t codes[5] = {0, 2, 4, 1, 4};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(offsets[i], t.Offsets[i]) << i;
    EXPECT_EQ(codes[i], t.Codes[i]) << i;
  }
  // Reordering and thinning write nothing to the notebook.
  EXPECT_TRUE(TakeNotebookLines().empty());

  t = table({0, 300, 150}, 255);  // every step at least half the DAC: only re-ordered
  EditAddLin_VxNAutoCal(t);
  EXPECT_EQ(2, t.Count);
  EXPECT_EQ(150.0, t.Offsets[1]);
  EXPECT_EQ(2, t.Codes[1]);
  EXPECT_EQ(300.0, t.Offsets[2]);

  // A single step of 600 against a DacMax of 255 stays in the table, with a "Step is too large"
  // notebook line.
  t = table({0, 600}, 255);
  EditAddLin_VxNAutoCal(t);
  EXPECT_EQ(1, t.Count);
  EXPECT_TRUE(Has(TakeNotebookLines(), "Step is too large: "));
}

}  // namespace
