// The "Potentiostat" window operating the simulated Stato P1 on the
// headless screen: the road of a current-range change from the list entry
// to the head, the AD scale and the holding output; the mode list with the
// head's standby switch; and the window's side of ranges, stepping, the
// Stato K pre-amplifier, the Stato L filter list, overload blinking and the
// cell displays in standby.
#include "core/RealTime.h"
#include "tests/pot_window/PotDialogWindowFixture.h"

namespace {

TEST_F(PotDialogWindowTest, RangeEntryOneMilliampereTakesTheWholeRoad) {
  StartSimulatedStatoP();
  OpenWindow();
  ActivateCurrentRange_PotDialog();
  State_StatoTypes.EInitial = 0.2;
  State_StimBase.HoldingValue = 0.2;
  const int32_t entry = EntryOf(39, "1 mA");
  ASSERT_EQ(7, entry);
  ASSERT_TRUE(EntryEnabled_PotDialog(39, entry));
  ASSERT_EQ(0, SetDacReal_Tanq(StimDac_PotSim, 0.0));
  Choose(39, entry);
  // The head.
  EXPECT_EQ(5, State_StatoTypes.P.CurrentRange);
  EXPECT_NEAR(5000.0, State_StatoTypes.CurrentGain, 1e-9);
  EXPECT_EQ(5, Range_PotSim());
  // The gain of the acquisition and the current input's AD scale.
  EXPECT_NEAR(2e-4, Settings_Setup.IGain.Value, 1e-12);
  EXPECT_NEAR(2e-4, Settings_Setup.IGain.StoredValue, 1e-12);
  EXPECT_NEAR(2e-4, Settings_Setup.AdcTheo[ImonAdc_PotSim].Value, 1e-12);
  EXPECT_NEAR(2e-4, IO_Digitizer.Adc[ImonAdc_PotSim].Scale, 1e-12);
  // The holding value went out again on the stimulus DA.
  EXPECT_NEAR(0.2, DacVolts_TanqSim(StimDac_PotSim), 1e-3);
  // The window shows the range and the cell current in its unit.
  EXPECT_EQ(7, ListValue_PotDialog(39));
  EXPECT_STREQ(" mA", It(22)->unit);
  EXPECT_EQ(3, It(22)->digits);
  // The simulated monitor reads the cell current through the new gain: the
  // head's E-initial plus what the DA gives lies across the cell.
  const double volts = ReadAdcReal_Tanq(ImonAdc_PotSim);
  EXPECT_NEAR((0.2 + 0.2) / 2.0e6 * 5000.0, volts, 2e-3);
}

// The head divides the stimulus DA by the stimulus input's range: in the
// range of factor 5 a DA at 1 V puts 0.2 V across the cell; the potential
// monitor's output gain of that range shows it as 1 V again, the current
// monitor shows the current of 0.2 V.
TEST_F(PotDialogWindowTest, TheStimulusRangeDividesWhatTheDAGivesTheCell) {
  StartSimulatedStatoP();
  State_StatoTypes.EInitial = 0.0;
  SetStimInScale_StPPanel(1);
  SetVoltageOutputAmplifierGain_StPPanel(1);
  const double da[16] = {1.0};
  double potential = 0.0, current = 0.0;
  ASSERT_TRUE(HeadAnalogIn_TanqSim(VmonAdc_PotSim, da, 0.0, potential));
  ASSERT_TRUE(HeadAnalogIn_TanqSim(ImonAdc_PotSim, da, 0.0, current));
  EXPECT_NEAR(1.0, potential, 1e-9);
  EXPECT_NEAR(0.2 / 2.0e6 * State_StatoTypes.CurrentGain, current, 1e-6);
  SetStimInScale_StPPanel(0);
  SetVoltageOutputAmplifierGain_StPPanel(0);
  ASSERT_TRUE(HeadAnalogIn_TanqSim(VmonAdc_PotSim, da, 0.0, potential));
  EXPECT_NEAR(1.0, potential, 1e-9);
}

// A window on the second channel leaves its cell items chosen; the window
// built anew for a head on its first channel shows that channel's current.
TEST_F(PotDialogWindowTest, AWindowBuiltAfterTheSecondChannelShowsTheFirstChannelsCurrent) {
  ICellItem_PotDialog = 24;
  UCellItem_PotDialog = 20;
  StartSimulatedStatoP();
  OpenWindow();
  ActivateCurrentRange_PotDialog();
  Choose(39, EntryOf(39, "1 mA"));
  EXPECT_EQ(22, ICellItem_PotDialog);
  EXPECT_EQ(18, UCellItem_PotDialog);
  EXPECT_STREQ(" mA", It(22)->unit);
}

TEST_F(PotDialogWindowTest, BadRangeEntriesAndGainsChangeNothing) {
  StartSimulatedStatoP();
  OpenWindow();
  ActivateCurrentRange_PotDialog();
  Choose(39, EntryOf(39, "1 mA"));
  ASSERT_EQ(5, State_StatoTypes.P.CurrentRange);
  // The separator "-" gives range code 1, which the board does not have:
  // it is held to the largest range it allows.
  // The list and the acquisition's gain follow the range the head took.
  for (int32_t entry : {1, 200}) {
    Choose(39, entry);
    EXPECT_GE(State_StatoTypes.P.CurrentRange, MaxCurrentRange_StPPanel('A')) << entry;
    EXPECT_LE(State_StatoTypes.P.CurrentRange, MinCurrentRange_StPPanel('A')) << entry;
    EXPECT_EQ(State_StatoTypes.P.CurrentRange + 2, ListValue_PotDialog(39)) << entry;
    EXPECT_NEAR(1.0 / State_StatoTypes.CurrentGain, IO_Digitizer.Adc[ImonAdc_PotSim].Scale, 1e-12) << entry;
  }
  // Gains that are no gain keep the AD scale.
  Choose(39, EntryOf(39, "1 mA"));
  for (double bad : {0.0, -1.0, double(NAN)}) {
    Settings_Setup.IGain.Source = 3;
    Settings_Setup.IGain.Value = bad;
    ResyncCurrentRange_PotDialog();
    EXPECT_NEAR(2e-4, IO_Digitizer.Adc[ImonAdc_PotSim].Scale, 1e-12) << bad;
  }
}

TEST_F(PotDialogWindowTest, TheHeadsStandbySwitchRefusesTheModeList) {
  StartSimulatedStatoP();
  OpenWindow();
  SetListModes_PotDialog(0);  // standby
  ASSERT_EQ(1, State_StatoTypes.CellMode);
  SetManualStandby_PotSim(true);
  DefaultLines_Hooks.clear();
  Choose(14, 2);  // "Potentiostatic": cell connected
  EXPECT_EQ(1, State_StatoTypes.CellMode);
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_EQ("!  ## Manual Standby Switch is ON ! ##  ", DefaultLines_Hooks[0]);
  EXPECT_EQ(0, ListValue_PotDialog(14));
  SetManualStandby_PotSim(false);
  Choose(14, 2);
  EXPECT_EQ(0, State_StatoTypes.CellMode);
  EXPECT_EQ(2, ListValue_PotDialog(14));
  // "OCP" on a Stato P board keeps the potentiostatic mode.
  SetListModes_PotDialog(1);
  EXPECT_EQ(2, State_StatoTypes.CellMode);
  EXPECT_EQ(0, State_StatoTypes.AmplMode);
  // Galvanostatic mode makes I-initial the holding value and the caption.
  State_StatoTypes.IInitial = 1e-6;
  SetListModes_PotDialog(3);
  EXPECT_EQ(1, State_StatoTypes.AmplMode);
  EXPECT_EQ(4, State_StimBase.StimUnitCode);
  EXPECT_EQ(1e-6, State_StimBase.HoldingValue);
  EXPECT_STREQ("I-initial", It(33)->text);
}

TEST_F(PotDialogWindowTest, StepGainSkipsDisabledEntriesAndStaysAtTheEnd) {
  Kind(4);
  State_StatoTypes.BoosterPresent = 1;
  OpenWindow();
  EnableEntry_PotDialog(39, 0, true);
  EnableEntry_PotDialog(39, 1, false);
  SetListValue_PotDialog(39, 2);  // "2 A"
  StepGain_PotDialog(true, false);
  EXPECT_EQ(0, ListValue_PotDialog(39));
  EXPECT_EQ(12, State_StatoTypes.K.CurrentRange);
  EXPECT_TRUE(State_StatoTypes.BoosterActive);
  EnableEntry_PotDialog(39, 0, false);
  SetListValue_PotDialog(39, 2);
  State_StatoTypes.K.CurrentRange = 3;
  StepGain_PotDialog(true, false);
  EXPECT_EQ(2, ListValue_PotDialog(39));
  EXPECT_EQ(3, State_StatoTypes.K.CurrentRange);  // no range was set
  // Upwards from the last entry nothing is found either.
  SetListValue_PotDialog(39, 14);
  State_StatoTypes.K.PreAmplifierOn = true;
  State_StatoTypes.K.CurrentRange = 11;
  StepGain_PotDialog(false, false);
  EXPECT_EQ(14, ListValue_PotDialog(39));
}

TEST_F(PotDialogWindowTest, StatoKPreAmplifierRangesOnlyInStandby) {
  Kind(4);
  Settings_Setup.IGain.Source = 16;
  OpenWindow();
  StatoState& s = State_StatoTypes;
  s.CellMode = 1;
  s.K.PreAmplifierPresent = false;
  DefaultLines_Hooks.clear();
  Choose(39, EntryOf(39, "10 nA"));
  ASSERT_GE(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ("No external pre-amplifier is connected and active! ", DefaultLines_Hooks[0]);
  EXPECT_EQ("   Please, connect one and perform a \"Reset\". ", DefaultLines_Hooks[1]);
  EXPECT_FALSE(s.K.PreAmplifierOn);
  EXPECT_LE(s.K.CurrentRange, 7);
  // With one connected, standby switches it on and off with the ranges.
  s.K.PreAmplifierPresent = true;
  Choose(39, EntryOf(39, "10 nA"));
  EXPECT_TRUE(s.K.PreAmplifierOn);
  EXPECT_EQ(9, s.K.CurrentRange);
  EXPECT_EQ(12, ListValue_PotDialog(39));
  EXPECT_NEAR(1e-9, Settings_Setup.IGain.Value, 1e-21);
  Choose(39, EntryOf(39, "1 mA"));
  EXPECT_FALSE(s.K.PreAmplifierOn);
  EXPECT_EQ(4, s.K.CurrentRange);
  EXPECT_NEAR(1e-4, Settings_Setup.IGain.Value, 1e-16);
  // Outside standby a pre-amplifier that is on stays within its group.
  s.CellMode = 0;
  s.K.PreAmplifierPresent = true;
  s.K.PreAmplifierOn = true;
  s.K.CurrentRange = 9;
  DefaultLines_Hooks.clear();
  Choose(39, EntryOf(39, "1 mA"));
  EXPECT_EQ(8, s.K.CurrentRange);
  EXPECT_EQ(11, ListValue_PotDialog(39));
  ASSERT_EQ(2u, DefaultLines_Hooks.size());
  EXPECT_NE(std::string::npos, DefaultLines_Hooks[0].find(" must be in Standby mode to "));
  EXPECT_EQ("   de-activate the external pre-amplifier. ", DefaultLines_Hooks[1]);
}

TEST_F(PotDialogWindowTest, StatoLCurrentBandwidthList) {
  Kind(5);
  OpenWindow();
  static double sent = 0;
  StatoL_PotDialog.setCurrBandwidth = [](double hertz) { sent = hertz; };
  SetListValue_PotDialog(89, 7);
  SetStLCurrBandwidth_88();
  EXPECT_EQ(1000000.0, State_StatoTypes.CurrentBandwidth);
  EXPECT_EQ(1000000.0, sent);
  struct Row {
    double hertz;
    uint8_t entry;
  };
  for (const Row& r : {Row{1099, 2}, Row{1100, 3}, Row{5, 0}, Row{2e6, 5}}) {
    State_StatoTypes.CurrentBandwidth = r.hertz;
    GetStLCurrBandwidth_87();
    EXPECT_EQ(r.entry, ListValue_PotDialog(89)) << r.hertz;
  }
}

TEST_F(PotDialogWindowTest, StandbyShowsDashesAndKeepsTheCharges) {
  Kind(4);
  Settings_Setup.HideDensityItems = true;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  OpenWindow();
  StatoState& s = State_StatoTypes;
  s.ElectrodeArea = 1;
  s.CellMode = 1;
  s.AnodicCharge = 0.5;
  State_StimBase.AdcVolts[0] = 1e-3;
  State_StimBase.AdcVolts[1] = 0.4;
  GetCellModes_PotDialog();
  EXPECT_FALSE(It(22)->enabled);
  EXPECT_EQ(2, It(22)->zeroText);
  Integrate_PotDialog(true);
  AdvanceFakeClock(1.0);
  Integrate_PotDialog(true);
  EXPECT_EQ(0.5, s.AnodicCharge);
  EXPECT_EQ(0.0, Number_PotDialog(22));
  EXPECT_EQ(0.0, Number_PotDialog(18));
  s.CellMode = 0;
  GetCellModes_PotDialog();
  EXPECT_TRUE(It(22)->enabled);
  Integrate_PotDialog(true);
  AdvanceFakeClock(2.0);
  Integrate_PotDialog(true);
  EXPECT_NEAR(0.502, s.AnodicCharge, 1e-12);
  EXPECT_NEAR(1e-3, Number_PotDialog(22), 1e-15);
  EXPECT_NEAR(0.4, Number_PotDialog(18), 1e-15);
}

TEST_F(PotDialogWindowTest, OverloadIndicatorBlinksAndIsErasedWhenTheOverloadEnds) {
  Kind(4);
  OpenWindow();
  StatoState& s = State_StatoTypes;
  // A status word the Stato K layer reads as an overload of the disk.
  s.StatusWord = 1;
  Services_PotDialog.shiftHeld = [] { return false; };
  uint16_t word = 0;
  for (uint16_t bit = 1; bit != 0; bit = uint16_t(bit << 1))
    if (Overload_StKPanel(bit)) {
      word = bit;
      break;
    }
  ASSERT_NE(0, word);
  State_StimBase.DigitalIn[1] = word;
  CheckOverload_PotDialog(true);
  EXPECT_TRUE(OverloadShown_PotDialog(0));
  // Before the blink time the monitor changes nothing; a sweep's end check
  // steps at once.
  AdvanceFakeClock(0.2);
  CheckOverload_PotDialog(true);
  EXPECT_TRUE(OverloadShown_PotDialog(0));
  CheckOverload_PotDialog(false);
  EXPECT_FALSE(OverloadShown_PotDialog(0));
  AdvanceFakeClock(0.6);
  CheckOverload_PotDialog(true);
  EXPECT_TRUE(OverloadShown_PotDialog(0));
  EXPECT_TRUE(It(16)->hidden);  // drawn once, never redrawn by the framework
  State_StimBase.DigitalIn[1] = 0;
  AdvanceFakeClock(0.2);
  CheckOverload_PotDialog(true);
  EXPECT_FALSE(OverloadShown_PotDialog(0));
}

// The Control window's clock check can move the program's clock back by
// many seconds; the monitor's overload check goes on at once instead of
// waiting for the clock to catch up.
TEST_F(PotDialogWindowTest, OverloadIsShownRightAfterTheClockMovedBack) {
  Kind(4);
  OpenWindow();
  State_StatoTypes.StatusWord = 1;
  Services_PotDialog.shiftHeld = [] { return false; };
  uint16_t word = 0;
  for (uint16_t bit = 1; bit != 0 && word == 0; bit = uint16_t(bit << 1))
    if (Overload_StKPanel(bit)) word = bit;
  ASSERT_NE(0, word);
  CheckOverload_PotDialog(true);
  EXPECT_FALSE(OverloadShown_PotDialog(0));
  Resync_RealTime(-30.0);
  State_StimBase.DigitalIn[1] = word;
  CheckOverload_PotDialog(true);
  const bool shown = OverloadShown_PotDialog(0);
  // The blinking goes on at its pace from there.
  AdvanceFakeClock(0.6);
  CheckOverload_PotDialog(true);
  const bool blinked = !OverloadShown_PotDialog(0);
  Resync_RealTime(30.0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(blinked);
}

// The head applies E-initial under the stimulus DA across the connected
// cell, as a real one does; standby and open circuit carry no current.
TEST_F(PotDialogWindowTest, TheHeadAppliesHoldingPlusStimulusAcrossTheConnectedCellOnly) {
  StartSimulatedStatoP();
  OpenWindow();
  ActivateCurrentRange_PotDialog();
  const int32_t entry = EntryOf(39, "200 nA");
  ASSERT_GE(entry, 0);
  Choose(39, entry);
  const double gain = State_StatoTypes.CurrentGain;
  ASSERT_NEAR(2.5e7, gain, 1.0);
  const TanqSimConfig c = Config_TanqSim();
  const double ohms = c.cell.rs + c.cell.rm;
  const double within = 5.0 * c.cell.noise + 2e-3;
  // E-initial 50 mV: the Stato P layer sends the head its holding word.
  State_StatoTypes.EInitial = 0.05;
  UpdateInitDac_StPPanel();
  struct Row {
    double stimulus, cellVolts;
  };
  for (const Row& r : {Row{0.0, 0.05}, Row{0.1, 0.15}, Row{-0.05, 0.0}}) {
    ASSERT_EQ(0, SetDacReal_Tanq(StimDac_PotSim, r.stimulus));
    EXPECT_NEAR(r.cellVolts / ohms * gain, ReadAdcReal_Tanq(ImonAdc_PotSim), within) << r.stimulus;
    // The potential monitor shows the cell less the holding.
    EXPECT_NEAR(r.stimulus, ReadAdcReal_Tanq(VmonAdc_PotSim), within) << r.stimulus;
  }
  ASSERT_EQ(0, SetDacReal_Tanq(StimDac_PotSim, 0.1));
  for (int32_t mode : {0, 1}) {  // standby, open circuit
    SetListModes_PotDialog(mode);
    ASSERT_NE(0, State_StatoTypes.CellMode) << mode;
    EXPECT_NEAR(0.0, ReadAdcReal_Tanq(ImonAdc_PotSim), within) << mode;
  }
}

}  // namespace
