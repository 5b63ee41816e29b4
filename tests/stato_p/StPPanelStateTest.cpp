// The whole state of a Stato P on the simulated Tanq-B and head: channel
// switches, default and initial state, the state load with the booster
// found on the multiplexer, the mode switch, cell modes of both channels
// and the shutdown.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "StatoPFixture.h"
#include "daq/TanqBase.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "state/Setup.h"

namespace {

int activations = 0;
void CountActivation() { ++activations; }

class StPPanelStateTest : public StatoPFixture {
 protected:
  void SetUp() override {
    StatoPFixture::SetUp();
    savedRule = Settings_Setup.StatoP8SwitchModeStato;
    activations = 0;
  }
  void TearDown() override {
    Settings_Setup.StatoP8SwitchModeStato = savedRule;
    StatoPFixture::TearDown();
  }
  // Opens the interface with a head and starts the state interface and the
  // head for the letter; the cell activation wait is on the fake clock.
  void Start(char letter, StatoPHeadAnalog analog = StatoPHeadAnalog()) {
    // The layer's modules start before the interface opens, as at the
    // program's start: the Stato P8's amplifier layer starts the
    // interface's modules afresh.
    InitAllModules_StPPanel();
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    StatoPHeadConfig config;
    config.channel2 = letter == 'B' ? StatoP2_StatoPChannel2 : letter == 'C' ? VexaT_StatoPChannel2 : None_StatoPChannel2;
    config.analog = analog;
    Attach_StatoPHeadSim(config);
    SendToHardware_StPSet = true;
    AssignVersion_StPPanel(letter);
    GetDefaultState_StPPanel();
    // As at a hardware start: board 1's start sequence, then the state.
    ActiveBoard_StPSet(1);
    InitHardware_StPSet();
    LoadTheState_StPPanel();
  }
  static int Bits(int board, int address, int mask) { return Register_StatoPHeadSim(board, address) & mask; }

  int8_t savedRule = 0;
};

}  // namespace

TEST_F(StPPanelStateTest, BoosterIsFoundOnTheMultiplexerWhenTheStateLoads) {
  Start('A');
  struct Case {
    double sense;
    uint8_t booster;
  };
  const Case cases[] = {{2.5, 0}, {4.0, 1}, {3.9, 2}, {2.6, 2}, {5.5, 0}, {0.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sense);
    StatoPHeadAnalog analog;
    analog.boosterSense = c.sense;
    SetAnalog_StatoPHeadSim(analog);
    State_StatoTypes.P.CurrentRange = 12;
    LoadTheState_StPPanel();
    EXPECT_EQ(State_StatoTypes.BoosterPresent, c.booster);
    // The multiplexer is back on the channel of the state.
    EXPECT_EQ(Register_StatoPHeadSim(1, 41), 9);
    // Range 12 asks for the booster: switched in (bit 3 of 34 clear) only
    // when one is there.
    EXPECT_EQ(State_StatoTypes.P.CurrentRange, c.booster == 0 ? 2 : c.booster == 1 ? 12 : 13);
    EXPECT_EQ(State_StatoTypes.BoosterActive, c.booster != 0);
    EXPECT_EQ(Bits(1, 34, 8), c.booster != 0 ? 0 : 8);
  }
  // The tell-tale file overrides what was measured, a number not 20 or 50
  // keeps it.
  SetAnalog_StatoPHeadSim(StatoPHeadAnalog());
  temp_folder::Put(P("StatoBooster.On"), "50\n");
  LoadTheState_StPPanel();
  EXPECT_EQ(State_StatoTypes.BoosterPresent, 2);
  temp_folder::Put(P("StatoBooster.On"), "19.6\n");
  LoadTheState_StPPanel();
  EXPECT_EQ(State_StatoTypes.BoosterPresent, 1);
  temp_folder::Put(P("StatoBooster.On"), "30\n");
  LoadTheState_StPPanel();
  EXPECT_EQ(State_StatoTypes.BoosterPresent, 0);
  std::remove(P("StatoBooster.On").c_str());
}

TEST_F(StPPanelStateTest, ChannelSwitchExchangesStateAndCalibrationRecords) {
  Start('B');
  StatoState& live = State_StatoTypes;
  live.EInitial = 0.1;
  live.PH = 5;
  live.ManualStandby = true;
  States_StatoTypes[1].EInitial = 0.2;
  Scale_StPScale.MuxGainFactor = 1.5;
  Scales_StPScale[1].MuxGainFactor = 2;

  SetActiveAmpl_StPPanel(1);
  EXPECT_EQ(live.ActiveChannel, 1);
  EXPECT_EQ(live.ChannelIndex, 1);
  EXPECT_EQ(live.EInitial, 0.2);
  EXPECT_EQ(live.PH, 5);  // shared by both channels
  EXPECT_FALSE(live.ManualStandby);
  EXPECT_EQ(live.ImonAdc, 4);
  EXPECT_EQ(live.StimDac, 2);
  EXPECT_EQ(live.P.ActiveBoard, 2);
  EXPECT_EQ(States_StatoTypes[0].EInitial, 0.1);
  EXPECT_EQ(States_StatoTypes[0].ActiveChannel, 1);
  EXPECT_EQ(States_StatoTypes[0].P.ActiveBoard, 2);
  EXPECT_EQ(Scale_StPScale.MuxGainFactor, 2);
  EXPECT_EQ(Scales_StPScale[0].MuxGainFactor, 1.5);
  EXPECT_EQ(SelectedBoard_StPSet, 2);
  EXPECT_TRUE(Enabled_StatoPHeadSim(2));
  EXPECT_FALSE(Enabled_StatoPHeadSim(1));

  // The channel already active keeps its records.
  live.EInitial = 0.3;
  SetActiveAmpl_StPPanel(1);
  EXPECT_EQ(live.EInitial, 0.3);
  EXPECT_EQ(States_StatoTypes[1].EInitial, 0.3);

  SetActiveAmpl_StPPanel(0);
  EXPECT_EQ(live.EInitial, 0.1);
  EXPECT_EQ(live.ImonAdc, 6);
  EXPECT_EQ(Scale_StPScale.MuxGainFactor, 1.5);
  EXPECT_EQ(Scales_StPScale[1].MuxGainFactor, 2);
  EXPECT_EQ(SelectedBoard_StPSet, 1);
}

TEST_F(StPPanelStateTest, OneBoardSelectsBoardOneAndKeepsEveryRecord) {
  Start('A');
  SetActiveAmpl_StPPanel(0);
  State_StatoTypes.EInitial = 0.4;
  const StatoState live = State_StatoTypes;
  StatoState stored[2];
  std::memcpy(stored, States_StatoTypes, sizeof stored);
  const StatoPScale scale = Scale_StPScale;
  SetActiveAmpl_StPPanel(1);
  EXPECT_EQ(SelectedBoard_StPSet, 1);
  EXPECT_EQ(std::memcmp(&live, &State_StatoTypes, sizeof live), 0);
  EXPECT_EQ(std::memcmp(stored, States_StatoTypes, sizeof stored), 0);
  EXPECT_EQ(std::memcmp(&scale, &Scale_StPScale, sizeof scale), 0);
}

TEST_F(StPPanelStateTest, DefaultStateKeepsIdentityAndElectrodeAndInitialStateIsAStatoP1) {
  InitAllModules_StPPanel();
  EXPECT_TRUE(Initialized_StPPanel);
  EXPECT_STREQ(KnownVersions_StPPanel, "A,B,C");
  StatoState& s = State_StatoTypes;
  EXPECT_STREQ(s.ModelName, "StatoP1_USB");
  EXPECT_EQ(s.BoardVersion, 'A');
  EXPECT_EQ(s.ModelCode, StatoP_StatoModelCode);
  EXPECT_EQ(s.InterfaceKind, 3);
  EXPECT_FALSE(s.DualChannel);
  EXPECT_EQ(std::memcmp(&States_StatoTypes[0], &s, sizeof s), 0);
  EXPECT_EQ(std::memcmp(&States_StatoTypes[1], &s, sizeof s), 0);

  AssignVersion_StPPanel('B');
  std::memcpy(s.SerialNumber, "123456", 7);
  s.ElectrodeArea = 2;
  s.Remote = true;
  s.EInitial = 0.5;
  s.CellMode = 0;
  s.ActiveChannel = 1;
  s.P.MuxChannel = 3;
  s.P.IRCompOffsetDac = 5;
  s.P.SubtractionPot = 1e-3;
  GetDefaultState_StPPanel();
  EXPECT_STREQ(s.Magic, "SPSTATE");
  EXPECT_EQ(s.Version, 900);
  EXPECT_STREQ(s.SerialNumber, "123456");
  EXPECT_EQ(s.ElectrodeArea, 2);
  EXPECT_TRUE(s.Remote);
  EXPECT_EQ(s.EInitial, 0);
  EXPECT_EQ(s.CellMode, 1);
  EXPECT_EQ(s.ActiveChannel, 0);
  EXPECT_EQ(s.CurrentBandwidth, 200000);
  EXPECT_EQ(s.CurrentGain, 0.1);
  EXPECT_EQ(s.P.MuxChannel, 9);
  EXPECT_EQ(s.P.ControlBandwidth, 5);
  EXPECT_EQ(s.P.CurrentFilter, 4);
  EXPECT_EQ(s.P.CurrentRange, 2);
  EXPECT_EQ(s.P.IRCompOffsetDac, 2047);
  EXPECT_EQ(s.P.SubtractionPot, 0);
  EXPECT_TRUE(s.P.VoltageSubtractOn);
  EXPECT_TRUE(s.DualChannel);  // from the board letter
  EXPECT_EQ(States_StatoTypes[0].ChannelIndex, 0);
  EXPECT_EQ(States_StatoTypes[1].ChannelIndex, 1);
  EXPECT_STREQ(States_StatoTypes[1].SerialNumber, "123456");

  // The Stato P8 board active: only channel 1's stored record.
  AssignVersion_StPPanel('C');
  s.ActiveChannel = 1;
  s.CellMode = 0;
  States_StatoTypes[0].CellMode = 0;
  States_StatoTypes[1].CellMode = 0;
  GetDefaultState_StPPanel();
  EXPECT_EQ(States_StatoTypes[0].CellMode, 1);
  EXPECT_EQ(s.CellMode, 0);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 0);

  Shutdown_StPPanel();  // no interface: nothing sent
  EXPECT_FALSE(Initialized_StPPanel);
}

TEST_F(StPPanelStateTest, StateLoadSendsBothBoardsAndComesBackToTheActiveChannel) {
  Start('B');
  StatoState& s = State_StatoTypes;
  s.EInitial = 0.5;
  s.P.StimInScale = 2;
  States_StatoTypes[1].P.MuxChannel = 5;
  States_StatoTypes[1].P.CurrentFilter = 3;
  States_StatoTypes[1].P.CurrentRange = 8;
  LoadTheState_StPPanel();
  EXPECT_EQ(s.ActiveChannel, 0);
  EXPECT_EQ(SelectedBoard_StPSet, 1);
  EXPECT_EQ(Register_StatoPHeadSim(1, 41), 9);
  EXPECT_EQ(Register_StatoPHeadSim(2, 41), 5);
  EXPECT_EQ(Register_StatoPHeadSim(1, 43), VoltToDac16_StPSet(0.5 * Scale_StPScale.InitDacPotFactor));
  EXPECT_EQ(Register_StatoPHeadSim(2, 43), 32768);
  EXPECT_EQ(Bits(1, 30, 14), 2);  // stimulus range 2
  EXPECT_EQ(Bits(1, 33, 3), 2);   // standby
  EXPECT_EQ(Bits(2, 30, 1), 0);   // board 2's working electrode off
  EXPECT_EQ(Bits(1, 32, 8), 8);   // remote
  EXPECT_EQ(States_StatoTypes[1].P.Feedback, 2);
  // The filters are common: the active channel's, loaded first, reach both.
  EXPECT_EQ(States_StatoTypes[1].P.CurrentFilter, 4);
  EXPECT_EQ(Register_StatoPHeadSim(1, 60), 2);
  EXPECT_EQ(Register_StatoPHeadSim(2, 60), Register_StatoPHeadSim(1, 60));

  // Channel 2 active: loaded second and active again at the end.
  SetActiveAmpl_StPPanel(1);
  s.P.MuxChannel = 6;
  LoadTheState_StPPanel();
  EXPECT_EQ(s.ActiveChannel, 1);
  EXPECT_EQ(SelectedBoard_StPSet, 2);
  EXPECT_EQ(Register_StatoPHeadSim(2, 41), 6);
}

TEST_F(StPPanelStateTest, StatoP8LoadsChannelOneOnly) {
  Start('C');
  ActivateVexaBoardP8_StPSet = CountActivation;
  State_StatoTypes.P.MuxChannel = 8;
  LoadTheState_StPPanel();
  EXPECT_EQ(activations, 0);
  EXPECT_EQ(State_StatoTypes.ActiveChannel, 0);
  EXPECT_EQ(Register_StatoPHeadSim(1, 41), 8);

  SetActiveAmpl_StPPanel(1);
  EXPECT_EQ(activations, 1);
  States_StatoTypes[0].P.MuxChannel = 10;
  LoadTheState_StPPanel();
  EXPECT_EQ(State_StatoTypes.ActiveChannel, 1);
  EXPECT_EQ(activations, 2);
  EXPECT_EQ(Register_StatoPHeadSim(1, 41), 10);
}

TEST_F(StPPanelStateTest, RecordWithIndexesOutsideTheirTablesLoadsSafely) {
  Start('A');
  StatoState& s = State_StatoTypes;
  s.P.CurrentRange = 200;
  s.P.StimInScale = 9;
  s.P.Feedback = 5;
  s.P.VoltageOutputGain = 7;
  s.P.ControlBandwidth = 77;
  s.CellMode = 9;
  s.EInitial = std::numeric_limits<double>::quiet_NaN();
  s.P.SubtractionActive = true;
  s.P.SubtractionPot = std::numeric_limits<double>::infinity();
  LoadTheState_StPPanel();
  EXPECT_EQ(s.P.CurrentRange, 11);
  EXPECT_EQ(s.P.Feedback, 2);
  EXPECT_EQ(s.CellMode, 1);
  EXPECT_EQ(Error_StatoTypes, 17);
  EXPECT_EQ(Register_StatoPHeadSim(1, 43), 32768);
  double factor, offset;
  GetVoltageReadScale_StPPanel(0, factor, offset);
  EXPECT_EQ(factor, 0.002);  // gain index held at 3
}

TEST_F(StPPanelStateTest, ModeSwitchPreparesTheHoldingValueByTheConfiguredRule) {
  Start('A');
  StatoState& s = State_StatoTypes;
  s.EInitial = 0.3;
  s.IInitial = 1e-6;
  s.P.StimInScalePot = 1;
  s.P.StimInScaleGal = 2;
  s.P.VoltageOutputGain = 3;
  s.P.VoltageSubtractOn = false;

  Settings_Setup.StatoP8SwitchModeStato = 0;  // last init
  SetAmplMode_StPPanel(1);
  EXPECT_EQ(s.AmplMode, 1);
  EXPECT_EQ(States_StatoTypes[0].AmplMode, 1);
  EXPECT_EQ(s.IInitial, 1e-6);
  EXPECT_EQ(s.P.StimInScale, 2);
  EXPECT_EQ(Bits(1, 30, 14), 2);  // range 2: bit 1
  EXPECT_EQ(s.P.VoltageOutputGain, 0);
  EXPECT_TRUE(s.P.VoltageSubtractOn);
  EXPECT_EQ(Bits(1, 33, 8), 8);  // galvanostatic
  EXPECT_EQ(Bits(1, 27, 2), 2);

  Settings_Setup.StatoP8SwitchModeStato = 1;  // set zero
  SetAmplMode_StPPanel(0);
  EXPECT_EQ(s.EInitial, 0);
  EXPECT_EQ(s.IInitial, 1e-6);
  EXPECT_EQ(s.P.StimInScale, 1);
  EXPECT_EQ(Bits(1, 33, 8), 0);

  // Gentle switch: the new mode holds what is measured now (0.4 V on the
  // voltage input, 0.25 V on the current input at 50 V/A).
  Settings_Setup.StatoP8SwitchModeStato = 2;
  SetAnalogSource_TanqSim([](int32_t input, const double*, double& volts) {
    if (input != 5 && input != 6) return false;
    volts = input == 5 ? 0.4 : 0.25;
    return true;
  });
  s.CurrentGain = 50;
  SetAmplMode_StPPanel(1);
  EXPECT_NEAR(s.IInitial, 0.005, 1e-12);
  SetAmplMode_StPPanel(0);
  EXPECT_NEAR(s.EInitial, 0.4, 1e-12);
  // A gain that gives no number keeps the holding value.
  s.CurrentGain = 0;
  SetAmplMode_StPPanel(1);
  EXPECT_NEAR(s.IInitial, 0.005, 1e-12);
}

TEST_F(StPPanelStateTest, CellModesOfBothChannelsAndTheStandbyButton) {
  Start('B');
  EXPECT_TRUE(SetCellModes_StPPanel(0));
  EXPECT_EQ(State_StatoTypes.CellMode, 0);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 0);
  EXPECT_EQ(Bits(1, 33, 1), 1);
  EXPECT_EQ(Bits(2, 30, 1), 1);
  // Board 2 was written and left disabled: board 1's words stay its own.
  EXPECT_TRUE(Enabled_StatoPHeadSim(1));
  EXPECT_FALSE(Enabled_StatoPHeadSim(2));
  SetMuxChannel_StPPanel(3);
  EXPECT_EQ(Register_StatoPHeadSim(1, 41), 3);
  EXPECT_EQ(Register_StatoPHeadSim(2, 41), 9);
  // OCP is shared: the active channel takes it, the other goes to standby.
  EXPECT_TRUE(SetCellModes_StPPanel(2));
  EXPECT_EQ(State_StatoTypes.CellMode, 2);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 1);

  // The standby button, read from the head's status word.
  StatoPHeadAnalog analog;
  analog.status = 1024;
  SetAnalog_StatoPHeadSim(analog);
  EXPECT_FALSE(SetCellModes_StPPanel(0));
  EXPECT_EQ(State_StatoTypes.CellMode, 1);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 1);
  EXPECT_EQ(Bits(1, 33, 3), 2);
}

TEST_F(StPPanelStateTest, StatoP8CellModesLeaveTheAmplifierChannel) {
  Start('C');
  States_StatoTypes[1].CellMode = 0;
  EXPECT_TRUE(SetCellModes_StPPanel(2));
  EXPECT_EQ(State_StatoTypes.CellMode, 2);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 0);
}

TEST_F(StPPanelStateTest, ShutdownLeavesTheHeadInStandbyAndTheStateInMemory) {
  Start('A');
  EXPECT_EQ(MaxOutput_StPPanel(), MaxOutVolts_TanqBase);
  State_StatoTypes.AmplMode = 1;
  State_StatoTypes.CurrentGain = 50;
  EXPECT_DOUBLE_EQ(MaxOutput_StPPanel(), MaxOutVolts_TanqBase / 50);
  State_StatoTypes.CurrentGain = 0;
  EXPECT_EQ(MaxOutput_StPPanel(), MaxOutVolts_TanqBase);
  EXPECT_FALSE(Has90V_StPPanel());
  State_StatoTypes.AmplMode = 0;

  ASSERT_TRUE(SetCellMode_StPPanel(0));
  EXPECT_EQ(Bits(1, 33, 3), 1);
  State_StatoTypes.EInitial = 0.7;
  Shutdown_StPPanel();
  EXPECT_EQ(Bits(1, 33, 3), 2);
  EXPECT_EQ(Register_StatoPHeadSim(1, 43), 32768);
  EXPECT_EQ(Status_Tanq(), 0);
  EXPECT_EQ(State_StatoTypes.EInitial, 0.7);
  EXPECT_EQ(State_StatoTypes.CellMode, 0);
  EXPECT_FALSE(Initialized_StPPanel);
}
