// The potentiostat window's procedures without the window: ranges from
// gains and gains from entries, holding-value clipping, the Stato K's
// stimulus range, the refused ring channel, the corrections, the charge
// integration step by step and the OCP measurement against the simulated
// interface.
#include "tests/amplifier_front/PotDialogFixture.h"

namespace {

// Kind selects the family through the fixture. The pre-amplifier moves Stato K gains onto entries
// 11 to 14, and an active booster gives entry 0. The Stato K boundary between entries 4 and 3 lies
// between 0.089 and 0.09.
TEST_F(PotDialogTest, GainToEnumFollowsEachFamilysThresholds) {
  struct Row {
    uint8_t kind;
    bool preAmplifier, booster;
    double gain;
    uint8_t entry;
  };
  const Row rows[] = {
      {4, false, false, 0.01, 4},  {4, false, false, 0.089, 4}, {4, false, false, 0.09, 3},
      {4, true, false, 1.0, 11},   {4, true, false, 1e-10, 13}, {4, true, false, 1e-12, 14},
      {4, false, true, 1e-6, 0},   {5, false, false, 2e-6, 8},  {1, false, false, 2e-4, 7},
      {1, false, false, 1.0, 2},   {1, false, true, 1e-9, 0},   {9, false, false, 1e-3, 3},
      {9, false, false, 5.0, 0},   // bad gains land on the smallest range, never outside the list
      {4, false, false, 0.0, 9},   {4, false, false, -1.0, 9},  {4, false, false, NAN, 9},
      {1, false, false, NAN, 13},  {9, false, false, -3.0, 7},
  };
  for (const Row& r : rows) {
    Kind(r.kind);
    State_StatoTypes.K.PreAmplifierOn = r.preAmplifier;
    State_StatoTypes.BoosterActive = r.booster;
    EXPECT_EQ(r.entry, GainToEnum_134(r.gain)) << int(r.kind) << " " << r.gain;
    // The options are cleared after each row so a pre-amplifier or booster flag does not carry
    // into the next one.
    State_StatoTypes = StatoState{};
  }
}

// For Stato P board A, entry 7 is the reciprocal of RealCurrentGain_StPPanel(5), about 2e-4. For
// kind 9, entry 3 gives back the 1e-3 that GainToEnum_134 maps to entry 3.
TEST_F(PotDialogTest, EnumToGainPerFamilyAndOption) {
  Kind(1);
  State_StatoTypes.BoardVersion = 'A';
  EXPECT_DOUBLE_EQ(1.0 / RealCurrentGain_StPPanel(5), EnumToGain_135(7));  // "1 mA"
  EXPECT_NEAR(2e-4, EnumToGain_135(7), 1e-12);
  Kind(4);
  EXPECT_DOUBLE_EQ(1.0, EnumToGain_135(2));
  EXPECT_DOUBLE_EQ(1e-7, EnumToGain_135(200));
  State_StatoTypes.K.PreAmplifierOn = true;
  EXPECT_DOUBLE_EQ(1e-9, EnumToGain_135(12));
  EXPECT_DOUBLE_EQ(1e-11, EnumToGain_135(3));
  State_StatoTypes.K.CurrentRange = 13;
  EXPECT_DOUBLE_EQ(5.0, EnumToGain_135(0));
  Kind(5);
  // The Stato K part is cleared so its pre-amplifier flag and current range do not affect the
  // Stato L booster entry.
  State_StatoTypes.K = StatoKPart{};
  State_StatoTypes.BoosterActive = true;
  EXPECT_DOUBLE_EQ(10.0, EnumToGain_135(0));
  Kind(9);
  EXPECT_DOUBLE_EQ(1e-3, EnumToGain_135(3));
}

// Kind 9 passes any value through unchanged. On the Stato K, values are clamped to
// ±MaxOutput_StKPanel(), and NaN becomes 0.
TEST_F(PotDialogTest, ClipOutputLimitsOnlyTheControlledKinds) {
  Kind(9);
  for (double v : {1e9, -1e9, 0.3}) {
    double x = v;
    ClipOutput_PotDialog(x);
    EXPECT_EQ(v, x);
  }
  Kind(4);
  const double m = MaxOutput_StKPanel();
  ASSERT_GT(m, 0);
  struct Row {
    double in, out;
  };
  for (const Row& r : {Row{2 * m, m}, Row{-2 * m, -m}, Row{0.5 * m, 0.5 * m}, Row{NAN, 0.0}}) {
    double x = r.in;
    ClipOutput_PotDialog(x);
    EXPECT_EQ(r.out, x) << r.in;
  }
}

TEST_F(PotDialogTest, StatoKStimulusRangeFromTheLargestAmplitude) {
  Kind(4);
  struct Row {
    double volts;
    uint8_t range;
  };
  // The range index falls as the amplitude grows: up to 2.01 V gives 2, 2.02 V gives 1, and 5.05 V
  // and above gives 0. A −1 V amplitude selects 2, the same as +1 V.
  for (const Row& r : {Row{2.01, 2}, Row{2.02, 1}, Row{5.05, 0}, Row{1e9, 0}, Row{-1.0, 2}}) {
    State_StatoTypes.K.HardwareOptions = VoltageRanges_HardwareOptions;
    State_StatoTypes.K.VoltageRange = r.range == 0 ? 1 : 0;  // a change every time
    DoSetStimRange_PotDialog(r.volts);
    EXPECT_EQ(r.range, State_StatoTypes.K.VoltageRange) << r.volts;
  }
  // A NaN amplitude leaves the current range where it was.
  State_StatoTypes.K.VoltageRange = 1;
  DoSetStimRange_PotDialog(NAN);
  EXPECT_EQ(1, State_StatoTypes.K.VoltageRange);
}

// The refusal keeps channel 0 active in both the state and StimBase. The message names the second
// channel by family: "RING-amplifier" for kind 4, "Amplifier-2" for kind 1.
TEST_F(PotDialogTest, RingAmplifierIsRefusedInGalvanostaticMode) {
  Kind(4);
  State_StatoTypes.AmplMode = 1;
  State_StatoTypes.DualChannel = true;
  State_StimBase.ActiveAmplIndex = 0;
  DefaultLines_Hooks.clear();
  SetRingAmpl_PotDialog();
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_EQ("!The RING-amplifier cannot be activated in galvanostatic mode.", DefaultLines_Hooks[0]);
  EXPECT_EQ(0, State_StatoTypes.ActiveChannel);
  EXPECT_EQ(0, State_StimBase.ActiveAmplIndex);
  Kind(1);
  DefaultLines_Hooks.clear();
  SetRingAmpl_PotDialog();
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_EQ("!The Amplifier-2 cannot be activated in galvanostatic mode.", DefaultLines_Hooks[0]);
}

TEST_F(PotDialogTest, ModeListOnAStatoPBoardAndOnTheP8Board) {
  Kind(1);
  State_StatoTypes.BoardVersion = 'A';
  // On board A, list entry 1 selects the OCP cell mode and keeps the amplifier potentiostatic.
  SetListModes_PotDialog(1);  // "OCP"
  EXPECT_EQ(2, State_StatoTypes.CellMode);
  EXPECT_EQ(0, State_StatoTypes.AmplMode);
  // The P8's amplifier board as the active second channel.
  static int modeCalls;
  modeCalls = 0;
  StatoP8_PotDialog.setAmplMode = [] { ++modeCalls; };
  // Builds a board-C Stato P, copies it into both channel slots and marks channel 2 active, so
  // that VexaT_is_Active_StPPanel holds.
  StatoState board{};
  board.BoardVersion = 'C';
  board.ModelCode = StatoP_StatoModelCode;
  VersionToStateFields_StPPanel(board);
  board.CellMode = 0;
  States_StatoTypes[0] = board;
  States_StatoTypes[0].ActiveChannel = 1;
  board.ActiveChannel = board.ChannelIndex = 1;
  States_StatoTypes[1] = board;
  State_StatoTypes = board;
  ASSERT_TRUE(VexaT_is_Active_StPPanel());
  // With the P8's board active, the same entry 1 also sets galvanostatic mode and calls
  // setAmplMode exactly once.
  SetListModes_PotDialog(1);
  EXPECT_EQ(2, State_StatoTypes.CellMode);
  EXPECT_EQ(1, State_StatoTypes.AmplMode);
  EXPECT_EQ(1, modeCalls);
  // Break + Standby: the amplifier board stays connected at 0 V,
  // potentiostatic; the Stato P board goes to standby; channel 2 stays
  // active.
  State_StatoTypes.EInitial = 0.3;
  StopAndStandby_PotDialog();
  EXPECT_EQ(1, State_StatoTypes.ActiveChannel);
  EXPECT_EQ(0, State_StatoTypes.CellMode);
  EXPECT_EQ(0, State_StatoTypes.AmplMode);
  EXPECT_EQ(0.0, State_StatoTypes.EInitial);
  EXPECT_EQ(0.0, State_StimBase.HoldingValue);
  EXPECT_EQ(1, GetDiskStatePtr_StPPanel()->CellMode);
}

// Kinds 5 and 6 refuse the change when no setCellMode hook answers, and the cell mode stays 1.
TEST_F(PotDialogTest, StatoLWithoutHeadAndLocalModeRefuseModeChanges) {
  for (uint8_t kind : {5, 6}) {
    Kind(kind);
    State_StatoTypes.CellMode = 1;
    EXPECT_FALSE(SetAmplCellMode_PotDialog(0, 0)) << int(kind);
    EXPECT_EQ(1, State_StatoTypes.CellMode);
  }
  // A Stato L that answers decides itself.
  Kind(5);
  StatoL_PotDialog.setCellMode = [](uint8_t mode) {
    State_StatoTypes.CellMode = mode;
    return true;
  };
  // The hook sets only the cell mode, so AmplMode stays 0 although 1 was requested: the result is
  // whatever the hook decides.
  EXPECT_TRUE(SetAmplCellMode_PotDialog(2, 1));
  EXPECT_EQ(2, State_StatoTypes.CellMode);
  EXPECT_EQ(0, State_StatoTypes.AmplMode);
}

TEST_F(PotDialogTest, CorrectionsAndTheirUndoReturnTheStartingValue) {
  State_StatoTypes.OCP = 0.137;
  State_StatoTypes.EZero = -0.241;
  // Worked values: mode 1 gives 0.5 + (−0.241), mode 2 gives 0.5 − 0.137, and mode 0 leaves 0.5.
  // Each undo returns exactly 0.5.
  for (uint8_t mode : {0, 1, 2}) {
    PotState_PotBase.ECorrection = mode;
    double v = 0.5;
    CorrectVoltage_PotDialog(v);
    EXPECT_DOUBLE_EQ(mode == 2 ? 0.5 - 0.137 : mode == 1 ? 0.5 - 0.241 : 0.5, v);
    UndoCorrectVoltage_PotDialog(v);
    EXPECT_DOUBLE_EQ(0.5, v) << int(mode);
  }
  Settings_Setup.HideDensityItems = false;
  State_StatoTypes.ElectrodeArea = 0.25;
  double i = 1e-3;
  // The current is divided by the electrode area: 1e-3 / 0.25 = 4e-3.
  CorrectCurrent_PotDialog(i);
  EXPECT_DOUBLE_EQ(4e-3, i);
  UndoCorrectCurrent_PotDialog(i);
  EXPECT_DOUBLE_EQ(1e-3, i);
  // An area of 0 leaves the current as it is.
  State_StatoTypes.ElectrodeArea = 0;
  CorrectCurrent_PotDialog(i);
  EXPECT_DOUBLE_EQ(1e-3, i);
  // Hidden density items also disable the division, even with a valid area.
  Settings_Setup.HideDensityItems = true;
  State_StatoTypes.ElectrodeArea = 0.25;
  CorrectCurrent_PotDialog(i);
  EXPECT_DOUBLE_EQ(1e-3, i);
}

TEST_F(PotDialogTest, ChargeIntegrationStepByStep) {
  Kind(4);
  Settings_Setup.HideDensityItems = true;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  IO_Digitizer.Adc[0].Scale = 1.0;
  IO_Digitizer.Adc[0].Offset = 0.0;
  StatoState& s = State_StatoTypes;
  s.ElectrodeArea = 1.0;
  s.CellMode = 0;
  s.AnodicCharge = 0.5;
  s.CathodicCharge = 0.25;
  ChargeReset_PotDialog();
  EXPECT_EQ(0.0, s.AnodicCharge);
  EXPECT_EQ(0.0, s.CathodicCharge);
  // Channel 0 has a scale of 1, so −2e-3 V is read as −2 mA.
  State_StimBase.AdcVolts[0] = -2e-3;  // -2 mA
  // The first pass after the reset only takes the time.
  IntegrateOne_128(s, 0, 100.0, 0, 1, true, false);
  EXPECT_EQ(0.0, s.CathodicCharge);
  EXPECT_EQ(100.0, QTime_PotBase[0]);
  // 0.5 s at −2 mA adds 1e-3 to the cathodic charge, stored as a positive amount.
  IntegrateOne_128(s, 0, 100.5, 0, 1, true, false);
  EXPECT_NEAR(0.001, s.CathodicCharge, 1e-15);
  EXPECT_EQ(0.0, s.AnodicCharge);
  // A clock that runs backwards adds nothing.
  IntegrateOne_128(s, 0, 99.0, 0, 1, true, false);
  EXPECT_NEAR(0.001, s.CathodicCharge, 1e-15);
  State_StimBase.AdcVolts[0] = 3e-3;
  // The backwards step still recorded 99.0 as the last time. From 99.0 to 100.0, 1 s at 3 mA adds
  // 3e-3 to the anodic charge.
  IntegrateOne_128(s, 0, 100.0, 0, 1, true, false);
  EXPECT_NEAR(3e-3, s.AnodicCharge, 1e-15);
  // Standby stops the integration and restarts the interval.
  s.CellMode = 1;
  IntegrateOne_128(s, 0, 105.0, 0, 1, true, false);
  EXPECT_NEAR(3e-3, s.AnodicCharge, 1e-15);
  EXPECT_EQ(0.0, QTime_PotBase[0]);
  s.CellMode = 0;
  // The pass at 106 s only takes the time again, as after a reset, so the charge stays at 3e-3.
  IntegrateOne_128(s, 0, 106.0, 0, 1, true, false);
  EXPECT_NEAR(3e-3, s.AnodicCharge, 1e-15);
  // A current that is no number adds nothing.
  State_StimBase.AdcVolts[0] = NAN;
  IntegrateOne_128(s, 0, 107.0, 0, 1, true, false);
  EXPECT_NEAR(3e-3, s.AnodicCharge, 1e-15);
  EXPECT_NEAR(0.001, s.CathodicCharge, 1e-15);
}

// Without an interface the measurement returns 0, clears ok and writes one alert line.
// MeasureOCP1_111 keeps the previous 0.2 OCP.
TEST_F(PotDialogTest, OcpWithoutInterfaceIsReportedAndNotTaken) {
  Kind(1);
  DefaultLines_Hooks.clear();
  bool ok = true;
  EXPECT_EQ(0.0, MeasureOCPValue_110(1, ok));
  EXPECT_FALSE(ok);
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_EQ('!', DefaultLines_Hooks[0][0]);
  State_StatoTypes.OCP = 0.2;
  States_StatoTypes[0].VmonAdc = 1;
  MeasureOCP1_111();
  EXPECT_EQ(0.2, State_StatoTypes.OCP);
  // Channels −1 and 99 also return 0 with ok false.
  EXPECT_FALSE(MeasureOCPValue_110(-1, ok) != 0.0 || ok);
  EXPECT_FALSE(MeasureOCPValue_110(99, ok) != 0.0 || ok);
}

TEST_F(PotDialogTest, OcpOfTheSimulatedCellIsTheMeanOf500Samples) {
  // Sets up the simulated interface with a live cell that is not in standby and connected (cell
  // mode 0). The check for life must pass before the DAC is driven.
  Configure_TanqSim(Board(TanqB_TanqSim));
  Reset_PotDevice();
  SetDead_PotSim(false);
  SetManualStandby_PotSim(false);
  SetCellMode_PotSim(0);
  Install_PotSim();
  char message[256] = "";
  ASSERT_EQ(0, StatoP_PotDevice.checkForLife(StrOut(message, sizeof message - 1), TanqB_BoardKind, true, nullptr));
  IO_Digitizer.Adc[1].Scale = 1.0;
  IO_Digitizer.Adc[1].Offset = 0.0;
  ASSERT_EQ(0, SetDacReal_Tanq(0, 0.5));
  bool ok = false;
  const double ocp = MeasureOCPValue_110(1, ok);
  ASSERT_TRUE(ok);
  const double expected = ReadAdcReal_Tanq(1);
  // The mean must match a single reading of AD 1 within 2 mV, and its magnitude above 0.1 shows
  // that the driven 0.5 V actually reached the input.
  EXPECT_NEAR(expected, ocp, 2e-3);
  EXPECT_GT(std::fabs(ocp), 0.1);
  // The digitizer table scales the mean.
  IO_Digitizer.Adc[1].Scale = 2.0;
  IO_Digitizer.Adc[1].Offset = 0.1;
  EXPECT_NEAR(2 * expected + 0.1, MeasureOCPValue_110(1, ok), 4e-3);
  // A sampling that fails gives no OCP and names the interface's error.
  DefaultLines_Hooks.clear();
  // Injecting status 7 into the sampling start makes the measurement fail with "The OCP
  // measurement failed: " plus the interface's error. The device is shut down at the end.
  InjectStatus_TanqSim("TanqB_Start", 7);
  EXPECT_EQ(0.0, MeasureOCPValue_110(1, ok));
  EXPECT_FALSE(ok);
  ASSERT_FALSE(DefaultLines_Hooks.empty());
  EXPECT_NE(std::string::npos, DefaultLines_Hooks.back().find("The OCP measurement failed: "));
  StatoP_PotDevice.shutdown();
}

}  // namespace
