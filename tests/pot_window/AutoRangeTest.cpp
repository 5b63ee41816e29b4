// Automatic ranging, range adaptation, the monitor pass and the amplifier
// event on the simulated Stato P1 with the "Potentiostat" window open.
#include <algorithm>

#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotAuto.h"
#include "measure/ADMeasure.h"
#include "protocols/ProtBase.h"
#include "tests/pot_window/PotDialogWindowFixture.h"

namespace {

// Each test starts with the simulated Stato P running and the window open on its current range.
// The noise rule is off (AutoRangeRMS 0) and the range list sits at "1 mA". start keeps that list
// value. One lower is one step toward less sensitivity; higher values are more sensitive.
class AutoRangeTest : public PotDialogWindowTest {
 protected:
  void SetUp() override {
    PotDialogWindowTest::SetUp();
    // The whole pot state is saved here and restored in TearDown, because the tests write its
    // ranging fields directly.
    savedPot = PotState_PotBase;
    // Tests replace the measurement hook. It is set back to the ADMeasure one here and in
    // TearDown, so a lambda never leaks into the next test.
    MeanAndRms_PotAuto = MeanAndRms_ADMeasure;
    StartSimulatedStatoP();
    OpenWindow();
    ActivateCurrentRange_PotDialog();
    PotState_PotBase.AutoRangeRMS = 0;
    Choose(39, EntryOf(39, "1 mA"));  // room on both sides
    start = ListValue_PotDialog(39);
  }
  void TearDown() override {
    MeanAndRms_PotAuto = MeanAndRms_ADMeasure;
    PotState_PotBase = savedPot;
    PotDialogWindowTest::TearDown();
  }
  // The current that fills the output at the present gain. The tests give currents as fractions of
  // it, so they hold on any range.
  static double FullScale() { return MaxOutput_StPPanel() / State_StatoTypes.CurrentGain; }
  static uint8_t Range() { return ListValue_PotDialog(39); }
  // Searches every default line for the text as a substring.
  static bool Logged(const char* text) {
    return std::any_of(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  PotSettings savedPot{};
  uint8_t start = 0;
};

TEST_F(AutoRangeTest, ALoopNeverStepsBackButAFreshOneDoes) {
  PotState_PotBase.AutoRangeMax = 0.9;
  PotState_PotBase.AutoRangeMin = 0.1;
  ASSERT_GT(FullScale(), 0.0);
  bool up = false, started = false;
  // 0.95 of full scale is above the 0.9 limit, so the call takes one step toward less sensitivity.
  EXPECT_TRUE(SingleAutoCurrentRange_11(0.95 * FullScale(), up, started));
  EXPECT_TRUE(up);
  EXPECT_EQ(start - 1, Range());
  // up and started are still set from the step above. An underflow in the same loop would reverse
  // that step, which is refused: the call returns false and the range stays.
  EXPECT_FALSE(SingleAutoCurrentRange_11(0.05 * FullScale(), up, started));
  EXPECT_EQ(start - 1, Range());
  // Cleared flags start a new loop, in which the same underflow steps back to start.
  up = started = false;
  EXPECT_TRUE(SingleAutoCurrentRange_11(0.05 * FullScale(), up, started));
  EXPECT_FALSE(up);
  EXPECT_EQ(start, Range());
  // Within the limits nothing moves.
  up = started = false;
  EXPECT_FALSE(SingleAutoCurrentRange_11(0.5 * FullScale(), up, started));
  // started comes back set even when no step is taken.
  EXPECT_TRUE(started);
  // Crossed limits (min above max) give one decision, never a loop.
  PotState_PotBase.AutoRangeMin = 0.9;
  PotState_PotBase.AutoRangeMax = 0.1;
  up = started = false;
  // With min 0.9 above max 0.1, 0.5 of full scale counts as out of limits. The first call decides
  // once; the second, still in the same loop, returns false.
  EXPECT_TRUE(SingleAutoCurrentRange_11(0.5 * FullScale(), up, started));
  EXPECT_FALSE(SingleAutoCurrentRange_11(0.01 * FullScale(), up, started));
}

TEST_F(AutoRangeTest, NoiseRulePredictsTheNextRangesNoise) {
  struct Row {
    double rms, gainFactor, limit;
    bool cancelled;
  };
  // With rms 0.004 the rows fit a prediction of rms times the gain ratio, compared against the
  // limit. Ratio 4 gives 0.016, above 0.01, so the step is cancelled. Ratio 2 gives 0.008, so it
  // is not. A limit of 0 or below never cancels.
  const Row rows[] = {{0.004, 4, 0.01, true}, {0.004, 2, 0.01, false}, {0.004, 4, 0, false}, {0.004, 4, -1, false}};
  for (const Row& r : rows)
    EXPECT_EQ(r.cancelled, NoiseCancelsStep_PotAuto(r.rms, 1e4, r.gainFactor * 1e4, r.limit)) << r.gainFactor;
  // Noise above the limit steps toward less sensitivity whatever the current.
  PotState_PotBase.AutoRangeMax = 0.9;
  PotState_PotBase.AutoRangeMin = 0.1;
  PotState_PotBase.AutoRangeRMS = 0.01;
  // The replaced hook reports 0.02 of noise for any reading, twice the 0.01 limit.
  MeanAndRms_PotAuto = [](int32_t, double, int32_t, double& mean, double& rms) {
    mean = 0;
    rms = 0.02;
  };
  bool up = false, started = false;
  EXPECT_TRUE(SingleAutoCurrentRange_11(0.5 * FullScale(), up, started));
  EXPECT_EQ(start - 1, Range());
  // A small current with noise that the next range would amplify beyond the
  // limit stays where it is.
  MeanAndRms_PotAuto = [](int32_t, double, int32_t, double& mean, double& rms) {
    mean = 0;
    rms = 0.009;
  };
  up = started = false;
  // 0.01 of full scale is below min 0.1 and would step toward more sensitivity, but the noise rule
  // holds the range.
  EXPECT_FALSE(SingleAutoCurrentRange_11(0.01 * FullScale(), up, started));
  EXPECT_EQ(start - 1, Range());
}

TEST_F(AutoRangeTest, AdaptRangeStepsAtOnceOnALargeOverflow) {
  // Half the maximum input volts is above the 0.3 limit. The last argument, 3, lets one decision
  // move three ranges.
  PotState_PotBase.AutoRangeMax = 0.3;
  PotState_PotBase.AutoRangeMin = 0.03;
  // These flags leave the range alone and only log the three-range decrease.
  EXPECT_FALSE(AdaptRange_Amplifier(0, 0.5 * MaxInVolts_TanqBase, false, true, true, 3));
  EXPECT_EQ(start, Range());
  EXPECT_TRUE(Logged(" -> Decrease x 3"));
  // With the first two flags swapped, the same overflow moves the list three steps toward less
  // sensitivity and the call returns true.
  EXPECT_TRUE(AdaptRange_Amplifier(0, 0.5 * MaxInVolts_TanqBase, true, false, true, 3));
  EXPECT_EQ(start - 3, Range());
  // Within the limits nothing changes.
  EXPECT_FALSE(AdaptRange_Amplifier(-0.1 * MaxInVolts_TanqBase, 0.1 * MaxInVolts_TanqBase, true, false, true, 3));
  EXPECT_EQ(start - 3, Range());
}

TEST_F(AutoRangeTest, AdaptRangeSetsUnsetLimitsAndStopsAtTheListsEnd) {
  // A max of 0 and a min of −1 count as unset. The call below replaces them with 0.3 and 0.03.
  PotState_PotBase.AutoRangeMax = 0;
  PotState_PotBase.AutoRangeMin = -1;
  // An underflow steps one range at a time until the most sensitive range.
  AdaptRange_Amplifier(0, 0, true, false, true, 3);
  EXPECT_EQ(0.3, PotState_PotBase.AutoRangeMax);
  EXPECT_EQ(0.03, PotState_PotBase.AutoRangeMin);
  const uint8_t most = Range();
  EXPECT_GT(most, start);
  // At the end of the list a further underflow returns false and leaves the range.
  EXPECT_FALSE(AdaptRange_Amplifier(0, 0, true, false, true, 3));
  EXPECT_EQ(most, Range());
}

TEST_F(AutoRangeTest, ManualStandbySwitchIsObeyedOnce) {
  // CellMode starts at 0 and LastAmplUpdate at 0, so the monitor pass does its amplifier update
  // now. With the manual standby switch on, that update moves the cell mode to 1.
  State_StatoTypes.CellMode = 0;
  SetManualStandby_PotSim(true);
  State_StimBase.LastAmplUpdate = 0;
  AllParameters_Monitor(true);
  EXPECT_EQ(1, State_StatoTypes.CellMode);
  const auto count = [] {
    return std::count(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(),
                      std::string("!  ## Manual Standby Switch is ON ! ##  "));
  };
  EXPECT_EQ(1, count());
  // Further passes with the switch still on add no second alert line.
  AllParameters_Monitor(true);
  AllParameters_Monitor(true);
  EXPECT_EQ(1, count());
}

TEST_F(AutoRangeTest, EventRangesWithAutomaticRangingOffAndLeavesItOff) {
  PotState_PotBase.AutoRange = false;
  PotState_PotBase.AutoRangeMax = 0.9;
  PotState_PotBase.AutoRangeMin = 0.1;
  // An amplifier event whose own parameters ask for automatic ranging while the global setting is
  // off.
  ProtocolEvent event{};
  event.kind = Amplifier_EventKind;
  AmplifierParams& p = Params_ProtBase<AmplifierParams>(&event);
  p.autoRange = true;
  State_StimBase.HoldingValue = 0;  // no cell current: the range becomes more sensitive
  ExecuteAmplEvent_Amplifier(&event);
  EXPECT_GT(Range(), start);
  // The event ranges once but does not turn the global setting on.
  EXPECT_FALSE(PotState_PotBase.AutoRange);
  // The monitor's check does nothing while automatic ranging is off.
  const uint8_t now = Range();
  CheckAutoCurrentRange_PotAuto();
  EXPECT_EQ(now, Range());
}

TEST_F(AutoRangeTest, ImpedanceCalibrationAtTheMostSensitiveRangeKeepsItsModelCell) {
  // The most sensitive range has the largest number, so the EIS count is min − max + 1 ranges.
  const int32_t most = MinCurrentRange_StPPanel('A');
  EXPECT_EQ(most - MaxCurrentRange_StPPanel('A') + 1, EIS_GetCurrentRanges_Amplifier());
  // Here list entries run two above the range numbers: entry most + 2 selects range most, as the
  // assert checks.
  Choose(39, most + 2);
  ASSERT_EQ(most, State_StatoTypes.P.CurrentRange);
  double parameter = 0;
  // Asking for EIS range 2 while at the most sensitive range keeps that range and returns 0.01 in
  // parameter.
  ASSERT_TRUE(EIS_SetCurrentRange_Amplifier(2, parameter));
  EXPECT_EQ(most, State_StatoTypes.P.CurrentRange);
  EXPECT_EQ(0.01, parameter);
  // The model cell follows the range number: 3 from 8 up, 2 from 5 up, otherwise 1.
  EXPECT_EQ(most >= 8 ? 3 : most >= 5 ? 2 : 1, State_StatoTypes.P.ModelCell);
  // The EIS index counts from the least sensitive range, as the count above does.
  EXPECT_EQ(State_StatoTypes.P.RangeIndex - MaxCurrentRange_StPPanel('A'), EIS_GetCurrentRangeIndex_Amplifier(nullptr));
  EXPECT_EQ(ModelCellToOhm_StPPanel(State_StatoTypes.P.ModelCell), ModelCellResistance_Amplifier());
}

TEST_F(AutoRangeTest, WindowShowsTheRangingSettingsAndTheSwitchReportsTheOldValue) {
  // The window's items 119, 120 and 122 edit the ranging fields of the pot state in place.
  EXPECT_EQ(static_cast<void*>(&PotState_PotBase.AutoRange), It(119)->value);
  EXPECT_EQ(static_cast<void*>(&PotState_PotBase.AutoRangeMax), It(120)->value);
  EXPECT_EQ(static_cast<void*>(&PotState_PotBase.AutoRangeMin), It(122)->value);
  PotState_PotBase.AutoRange = false;
  // Both setters return the value from before the call: false the first time, true the second.
  EXPECT_FALSE(SetAutoRanging_Amplifier(true));
  EXPECT_TRUE(SetAutoRanging_Amplifier(true));
  EXPECT_TRUE(PotState_PotBase.AutoRange);
  Settings_Setup.Pot_StimRange = true;
  EXPECT_TRUE(SetStimRanging_Amplifier(false));
  EXPECT_FALSE(Settings_Setup.Pot_StimRange);
}

}  // namespace
