// The state procedures against the simulated head: what each records, the
// words and register values that reach the head, and their refusals.
#include <cmath>
#include <string>

#include "StatoKFixture.h"
#include <cstdio>
#include <cstring>

#include "core/OSLayer.h"

namespace {

// Fixture for the state procedures: each test starts from a freshly initialised record on board
// 'F' with the K model code and no pending error, against the simulated head that the base fixture
// attaches.
class StKPanelStateTest : public StatoKFixture {
 protected:
  void SetUp() override {
    StatoKFixture::SetUp();
    // InitState leaves the board letter at 'A' (see DefaultState), so the letter is chosen only
    // after it; clearing the error last keeps any code raised while setting up from leaking into a
    // test's first check.
    InitState_StKPanel();
    Letter('F');
    State_StatoTypes.ModelCode = StatoK_StatoModelCode;
    Error_StatoTypes = 0;
  }
  // A fresh interface with the head on its lines.
  void Reopen() {
    // The head is detached before the interface is shut down and attached again only after the new
    // interface is open.
    Detach_StatoKHeadSim();
    Shutdown_Tanq();
    // An ASSERT inside a void helper ends only this helper, so a test that calls Reopen keeps
    // running after a failed open.
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    Attach_StatoKHeadSim(StatoKHeadConfig());
  }
  // Copies the letter's settings into both channel records, then puts both into cell mode 1, which
  // the cell-mode tests treat as standby.
  static void Dual(char letter, uint8_t active = 0) {
    Letter(letter, active);
    AssignVersion_StKPanel(letter);
    States_StatoTypes[0].CellMode = States_StatoTypes[1].CellMode = 1;
  }
  static int32_t Reg(int32_t address) { return Register_StatoKHeadSim(address); }
  // A reference to the live record, so every read sees what the last procedure wrote.
  static const StatoState& S() { return State_StatoTypes; }
};

TEST_F(StKPanelStateTest, CurrentRangeReplacements) {
  // Each row gives the range asked for and the range, hardware index and pre-amplifier entry that
  // get recorded. With a 50 A booster (2) a request for 20 A (12) becomes 50 A (13) on index 2
  // with the booster on; with no booster 12 falls to 2 A (0), and 9, 14 and 255 are capped at 7.
  // With the pre-amplifier on, 3 becomes 11 with entry 2.
  const struct {
    uint8_t booster;
    bool preAmp;
    uint8_t asked, range, hw, entry;
    bool boosterOn;
  } cases[] = {
      {2, false, 12, 13, 2, 0, true},  {1, false, 13, 12, 2, 0, true}, {0, false, 12, 0, 0, 0, false},
      {0, false, 5, 5, 5, 0, false},   {0, false, 9, 7, 7, 0, false},  {0, false, 14, 7, 7, 0, false},
      {0, false, 255, 7, 7, 0, false}, {0, true, 3, 11, 11, 2, false}, {0, true, 8, 8, 8, 0, false},
      {0, true, 10, 10, 10, 1, false},
  };
  for (const auto& c : cases) {
    State_StatoTypes.BoosterPresent = c.booster;
    State_StatoTypes.K.PreAmplifierOn = c.preAmp;
    SetCurrentRange_StKPanel(c.asked);
    EXPECT_EQ(c.range, S().K.CurrentRange) << int(c.asked);
    EXPECT_EQ(c.hw, S().K.RangeIndex) << int(c.asked);
    EXPECT_EQ(c.boosterOn, S().BoosterActive) << int(c.asked);
    if (c.preAmp) {
      EXPECT_EQ(c.entry, S().K.PreAmplifierRange) << int(c.asked);
    }
    // Whatever range is chosen, the recorded gain always comes from the same table that
    // RealCurrentGain reads.
    EXPECT_EQ(RealCurrentGain_StKPanel(c.range), S().CurrentGain);
  }
  // Replacing a range is silent: none of the rows raises an error.
  EXPECT_EQ(0, Error_StatoTypes);
  State_StatoTypes.BoosterPresent = 2;
  State_StatoTypes.K.PreAmplifierOn = false;
  SetCurrentRange_StKPanel(12);
  EXPECT_DOUBLE_EQ(0.2, S().CurrentGain);
}

TEST_F(StKPanelStateTest, IRCompensationSteps) {
  // Range 4 turns 37 Ω into DAC code 152 and records 152 × 1000/4095 ≈ 37.118 Ω; on range 3, 250 Ω
  // is clipped to code 4095, which records 100 Ω. On range 9 the compensation is switched off and
  // 250 is kept. On range 0 a tiny value rounds to code 0 but compensation stays on.
  const struct {
    uint8_t range;
    double asked, recorded;
    bool on;
    int32_t dac;
  } cases[] = {
      {4, 37.0, 152 * (1000.0 / 4095.000000000001), true, 152},
      {3, 250.0, 4095 * (100.0 / 4095.000000000001), true, 4095},
      {9, 250.0, 250.0, false, 0},
      {0, 0.0001, 0.0, true, 0},
  };
  for (const auto& c : cases) {
    State_StatoTypes.K.CurrentRange = c.range;
    SetIRCompensation_StKPanel(true, c.asked);
    EXPECT_DOUBLE_EQ(c.recorded, S().IRCompensation) << int(c.range);
    EXPECT_EQ(c.on, S().IRCompensationOn) << int(c.range);
    EXPECT_EQ(c.dac, Reg(20)) << int(c.range);
    // Bit 8 of switch word 30 follows a nonzero DAC code, not the on flag, as the range 0 row
    // shows.
    EXPECT_EQ(c.dac > 0, (SwitchState_StKSet[30] & 8) != 0) << int(c.range);
  }
  State_StatoTypes.K.CurrentRange = 4;
  SetIRCompensation_StKPanel(true, 37.0);
  EXPECT_NEAR(37.1184, S().IRCompensation, 5e-5);
  // A NaN request is refused with code 17 and the previously recorded value stays in place.
  SetIRCompensation_StKPanel(true, NAN);
  EXPECT_EQ(17, Error_StatoTypes);
  EXPECT_NEAR(37.1184, S().IRCompensation, 5e-5);
}

TEST_F(StKPanelStateTest, CurrentFilterDacsAndKeptSetting) {
  // Registers 10 and 12 receive the two filter DAC codes. 20 kHz saturates at 255 and records
  // about 16 kHz; 20 Hz is raised to the 50 Hz minimum, both codes 1; response 1 at 1 MHz gives
  // 255/255 and 25.5 kHz.
  const struct {
    double asked;
    uint8_t response;
    int32_t d1, d2;
    double bandwidth;
  } cases[] = {
      {10000.0, 0, 142, 159, 10013.73},
      {20000.0, 0, 227, 255, 16033.79},
      {20.0, 0, 1, 1, (1 / 0.01417 + 1 / 0.01589) / 2},  // computed with 50 Hz
      {1e6, 1, 255, 255, 25500.0},
  };
  for (const auto& c : cases) {
    SetCurrFilter_StKPanel(c.asked, c.response);
    EXPECT_EQ(c.d1, Reg(10)) << c.asked;
    EXPECT_EQ(c.d2, Reg(12)) << c.asked;
    EXPECT_NEAR(c.bandwidth, S().CurrentBandwidth, 0.01) << c.asked;
  }
  SetCurrFilter_StKPanel(10000.0, 0);
  // Response 2 records 300 kHz as the bandwidth but writes no new codes: registers and the stored
  // frequency keep the 10 kHz setting and its response 0.
  SetCurrFilter_StKPanel(123.0, 2);
  EXPECT_EQ(300000.0, S().CurrentBandwidth);
  EXPECT_EQ(2, S().K.CurrentFilterResponse);
  EXPECT_EQ(142, Reg(10));  // computed with the kept 10 kHz Bessel
  EXPECT_NEAR(10013.73, S().K.CurrentFilterFreq, 0.01);
  EXPECT_EQ(0, S().K.LastFilterResponse);
  EXPECT_NEAR((1 / 0.01417 + 1 / 0.01589) / 2, MinCurrentBandwidth_StKPanel(), 1e-9);
  // Non-finite frequencies are refused with code 17 and leave the 300 kHz bandwidth as it was.
  for (double f : {double(NAN), double(INFINITY)}) {
    Error_StatoTypes = 0;
    SetCurrFilter_StKPanel(f, 0);
    EXPECT_EQ(17, Error_StatoTypes);
    EXPECT_EQ(300000.0, S().CurrentBandwidth);
  }
  Error_StatoTypes = 0;
  // Response 3 is outside the accepted responses and is refused.
  SetCurrFilter_StKPanel(1000.0, 3);
  EXPECT_EQ(17, Error_StatoTypes);
}

TEST_F(StKPanelStateTest, StimulusFilterOfBothKindsOfHead) {
  Letter('L');  // variable filter
  // On 'L', step 7 sends 2200 to register 21 and records 5 kHz; step 2 is recorded as 4 (1 MHz),
  // and step 11 is refused with the step left at 4.
  SetStimFilter_StKPanel(7);
  EXPECT_EQ(2200, Reg(21));
  EXPECT_EQ(7, S().K.StimFilter);
  EXPECT_EQ(5000.0, S().StimulusFilter);
  SetStimFilter_StKPanel(2);
  EXPECT_EQ(4, S().K.StimFilter);
  EXPECT_EQ(1e6, S().StimulusFilter);
  SetStimFilter_StKPanel(11);
  EXPECT_EQ(17, Error_StatoTypes);
  EXPECT_EQ(4, S().K.StimFilter);
  Error_StatoTypes = 0;
  Letter('F');  // four fixed steps
  SetStimFilter_StKPanel(2);
  EXPECT_EQ(5000.0, S().StimulusFilter);
  // On 'F', step 7 silently falls back to step 0 (500 kHz) instead of raising an error.
  SetStimFilter_StKPanel(7);
  EXPECT_EQ(0, S().K.StimFilter);
  EXPECT_EQ(5e5, S().StimulusFilter);
  EXPECT_EQ(0, Error_StatoTypes);
}

TEST_F(StKPanelStateTest, RefusedValuesChangeNothing) {
  Letter('A');  // options 28: no 10 Hz control bandwidth
  // On 'A', bandwidth 6 is accepted and 9 is refused; the refused call leaves 6 in place.
  SetControlBandwidth_StKPanel(6);
  SetControlBandwidth_StKPanel(9);
  EXPECT_EQ(17, Error_StatoTypes);
  EXPECT_EQ(6, S().K.ControlBandwidth);
  const struct {
    const char* what;
    void (*call)();
  } calls[] = {
      {"voltage range 3", [] { SetVoltageRange_StKPanel(3); }},
      {"amplifier mode 2", [] { SetAmplMode_StKPanel(2); }},
      {"channel 2", [] { SetActiveAmpl_StKPanel(2); }},
      {"cell mode 3", [] { SetCellMode_StKPanel(3); }},
      {"external input 3", [] { SetExternalInput_StKPanel(3); }},
      {"voltage filter 4", [] { SetVoltageFilter_StKPanel(4); }},
      {"control bandwidth 10", [] { SetControlBandwidth_StKPanel(10); }},
  };
  for (const auto& c : calls) {
    // A copy of the whole record is taken before each refused call and compared byte for byte
    // afterwards, so a refusal that still changed any field would fail here.
    const StatoState before = S();
    Error_StatoTypes = 0;
    c.call();
    EXPECT_EQ(17, Error_StatoTypes) << c.what;
    EXPECT_EQ(0, std::memcmp(&before, &S(), sizeof before)) << c.what;
  }
}

TEST_F(StKPanelStateTest, InputsAndModesByBoard) {
  Letter('M');
  // On 'M', input 2 is accepted and a later request for input 1 is ignored without an error; 'F'
  // accepts input 1.
  SetExternalInput_StKPanel(2);
  SetExternalInput_StKPanel(1);  // no x10 input from "L" on
  EXPECT_EQ(2, S().K.ExternalInput);
  Letter('F');
  SetExternalInput_StKPanel(1);
  EXPECT_EQ(1, S().K.ExternalInput);
  SetTestDacToStimInput_StKPanel(true);  // only from "L"
  EXPECT_FALSE(S().K.TestDacToStimInput);
  // With the ring channel of an 'E' board active, electrode mode 1 and amplifier mode 1 are both
  // ignored, and the final check shows none of these refusals set an error.
  Letter('E', 1);
  SetElectrodeMode_StKPanel(1);  // the ring has three electrodes only
  EXPECT_EQ(0, S().ElectrodeMode);
  SetAmplMode_StKPanel(1);  // and is potentiostatic only
  EXPECT_EQ(0, S().AmplMode);
  EXPECT_EQ(0, Error_StatoTypes);
}

TEST_F(StKPanelStateTest, VoltageRangeOnlyWithTheOption) {
  Letter('L');  // option bit 5
  // On 'L', range 2 is recorded in both the live and the potentiostatic field, and the stimulus
  // factor becomes 0.2.
  SetVoltageRange_StKPanel(2);
  EXPECT_EQ(2, S().K.VoltageRange);
  EXPECT_EQ(2, S().K.VoltageRangePot);
  EXPECT_DOUBLE_EQ(0.2, GetVoltageStimFactor_StKPanel());
  // Changing the amplifier mode swaps in the range kept for that mode, so returning to mode 0
  // brings back range 2.
  SetAmplMode_StKPanel(1);
  EXPECT_EQ(0, S().K.VoltageRange);  // the galvanostatic range kept so far
  SetAmplMode_StKPanel(0);
  EXPECT_EQ(2, S().K.VoltageRange);
  Letter('F');
  // On 'F', range 1 is dropped and both fields stay at 0.
  SetVoltageRange_StKPanel(1);
  EXPECT_EQ(0, S().K.VoltageRange);
  EXPECT_EQ(0, S().K.VoltageRangePot);
}

TEST_F(StKPanelStateTest, SettlingWaitsOnTheProgramClock) {
  const struct {
    double b1, b2, wait;
  } cases[] = {{500, 20000, 1.0}, {2000, 20000, 0.2}, {NAN, 20000, 0.2}};
  for (const auto& c : cases) {
    const double t0 = ElapsedSeconds();
    WaitCurrFilterSettling_StKPanel(c.b1, c.b2);
    EXPECT_NEAR(c.wait, ElapsedSeconds() - t0, 0.05) << c.b1;
  }
}

// The standby switch is read through the multiplexer, which settles for
// 20 ms after a switch; with no interface open there is nothing to settle.
TEST_F(StKPanelStateTest, MultiplexerSettlesOnlyWithAnInterfaceOpen) {
  // Detaching and shutting down first means the loop's first pass runs with no interface and no
  // head at all.
  Detach_StatoKHeadSim();
  Shutdown_Tanq();
  for (const bool open : {false, true}) {
    if (open) Reopen();
    // A nonzero status is taken to mean the interface is open.
    ASSERT_EQ(open, Status_Tanq() != 0);
    const double t0 = ElapsedSeconds();
    GetManualStandby_StKPanel();
    const double took = ElapsedSeconds() - t0;
    if (open) {
      EXPECT_GT(took, 0.019);
    } else {
      EXPECT_LT(took, 0.01);
    }
  }
}

TEST_F(StKPanelStateTest, OverloadBitsByBoard) {
  // The overload bits depend on the letter: 0x0200 marks the ring on 'H' but nothing on 'K', where
  // 0x0002 marks it; on 'F', 0x0001 marks the disk and 0x0202 marks nothing.
  const struct {
    char letter;
    uint16_t status;
    bool result, disk, ring;
  } cases[] = {
      {'H', 0x0200, true, false, true}, {'K', 0x0200, false, false, false}, {'K', 0x0002, true, false, true},
      {'F', 0x0202, false, false, false}, {'F', 0x0001, true, true, false}, {'H', 0xFFFF, true, true, true},
  };
  for (const auto& c : cases) {
    Letter(c.letter);
    EXPECT_EQ(c.result, Overload_StKPanel(c.status)) << c.letter << " " << c.status;
    EXPECT_EQ(c.disk, States_StatoTypes[0].Overload) << c.letter;
    EXPECT_EQ(c.ring, States_StatoTypes[1].Overload) << c.letter;
    // With the disk active, the live record's flag always matches the disk copy.
    EXPECT_EQ(c.disk, S().Overload);
  }
}

TEST_F(StKPanelStateTest, ChannelsSwapStateAndScale) {
  Letter('F');
  // Even without a ring the call writes the offset from the live scale record to register 19.
  SetActiveAmpl_StKPanel(1);  // no ring: stays on the disk
  EXPECT_EQ(0, S().ActiveChannel);
  EXPECT_EQ(Scale_StKScale.UweUreOffset, Reg(19));
  Dual('H');
  SetCurrentRange_StKPanel(4);
  // With the ring selected, the disk's range 4 and CMR1 1000 are stored in the channel-0 copies.
  Scale_StKScale.CMR1 = 1000;
  SetActiveAmpl_StKPanel(1);
  EXPECT_EQ(1, S().ActiveChannel);
  EXPECT_EQ(4, States_StatoTypes[0].K.CurrentRange);
  EXPECT_EQ(1000, Scales_StKScale[0].CMR1);
  SetCurrentRange_StKPanel(6);
  // Switching back puts the ring's range 6 into its copy and restores the disk's range and scale.
  SetActiveAmpl_StKPanel(0);
  EXPECT_EQ(4, S().K.CurrentRange);
  EXPECT_EQ(6, States_StatoTypes[1].K.CurrentRange);
  EXPECT_EQ(1000, Scale_StKScale.CMR1);
}

TEST_F(StKPanelStateTest, CellModesKeepOneChannelOutOfOCP) {
  Dual('H');
  // SetCellModes(0) sets both channels to cell mode 0.
  SetCellModes_StKPanel(0);
  EXPECT_EQ(0, States_StatoTypes[0].CellMode);
  EXPECT_EQ(0, States_StatoTypes[1].CellMode);
  // Putting one channel into OCP (2) forces the other into standby (1), so both never sit in OCP
  // together; the same happens when the ring is in OCP and the disk returns to the cell.
  EXPECT_TRUE(SetCellMode_StKPanel(2));  // disk to OCP: the ring to standby
  EXPECT_EQ(2, States_StatoTypes[0].CellMode);
  EXPECT_EQ(1, States_StatoTypes[1].CellMode);
  EXPECT_EQ(2, S().CellMode);
  States_StatoTypes[1].CellMode = 2;  // ring in OCP, disk back to cell
  EXPECT_TRUE(SetCellMode_StKPanel(0));
  EXPECT_EQ(0, States_StatoTypes[0].CellMode);
  EXPECT_EQ(1, States_StatoTypes[1].CellMode);
  // The standby switch closes before, opens after the cell switches.
  ClearSent();
  SetCellMode_StKPanel(1);
  // After the switch to standby, bit 2 of switch word 33 is set and bit 1 clear.
  EXPECT_EQ(2, SwitchState_StKSet[33] & 2);
  EXPECT_EQ(0, SwitchState_StKSet[33] & 1);
}

TEST_F(StKPanelStateTest, ManualStandbyRefusesTheCell) {
  StatoKHeadAnalog standby;
  standby.manualStandby = true;  // the multiplexer reads 5 V
  SetAnalog_StatoKHeadSim(standby);
  Dual('H');
  // With the manual standby sensed, the request for cell mode 0 fails and both channels stay in
  // standby, while a request for standby itself still succeeds.
  EXPECT_FALSE(SetCellMode_StKPanel(0));
  EXPECT_EQ(1, States_StatoTypes[0].CellMode);
  EXPECT_EQ(1, States_StatoTypes[1].CellMode);
  EXPECT_FALSE(S().ManualStandby);  // taken into account, then cleared
  EXPECT_TRUE(SetCellMode_StKPanel(1));
  SetAnalog_StatoKHeadSim(StatoKHeadAnalog());
  Dual('H');
  EXPECT_TRUE(SetCellMode_StKPanel(0));
  EXPECT_FALSE(GetManualStandby_StKPanel());
}

TEST_F(StKPanelStateTest, BoosterFromTheSwitchFileAndTheMultiplexer) {
  const struct {
    const char* content;
    uint8_t kind;
  } cases[] = {{"50\n", 2}, {"20\n", 1}, {"20.4\n", 1}, {"fifty\n", 0}, {"35\n", 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    if (c.content)
      temp_folder::Put(P("StatoBooster.On"), c.content);
    else
      std::remove(P("StatoBooster.On").c_str());
    Letter('F');
    GetDefaultState_StKPanel();
    EXPECT_EQ(c.kind, S().BoosterPresent) << (c.content ? c.content : "none");
  }
  Letter('H', 1);
  temp_folder::Put(P("StatoBooster.On"), "50\n");
  GetDefaultState_StKPanel();
  // The ring channel never gets a booster, even with the file present.
  EXPECT_EQ(0, S().BoosterPresent);  // not on the ring
  std::remove(P("StatoBooster.On").c_str());
  StatoKHeadAnalog booster;
  booster.booster = 2;  // the booster sense between 2.5 and 4 V: 50 A
  SetAnalog_StatoKHeadSim(booster);
  Letter('F');
  // With the file removed, only the whole state load picks up the booster from the multiplexer
  // sense.
  LoadTheState_StKPanel();
  EXPECT_EQ(2, S().BoosterPresent);
}

TEST_F(StKPanelStateTest, DefaultState) {
  Letter('H');
  State_StatoTypes.PH = 7.5;
  State_StatoTypes.Remote = true;
  State_StatoTypes.EInitial = 0.3;
  GetDefaultState_StKPanel();
  EXPECT_EQ(std::string("SKSTATE"), std::string(S().Magic));
  EXPECT_EQ(900, S().Version);
  // The defaults keep the pH but clear the remote flag and the initial potential.
  EXPECT_EQ(7.5, S().PH);
  EXPECT_FALSE(S().Remote);  // not initialised yet
  EXPECT_EQ(0.0, S().EInitial);
  EXPECT_EQ(1, S().K.CurrentRange);
  EXPECT_EQ(6, S().K.ControlBandwidth);
  EXPECT_EQ(1, S().CellMode);
  EXPECT_EQ(1, S().K.RingMuxChannel);
  EXPECT_EQ(1e4, S().CurrentBandwidth);
  EXPECT_EQ('H', S().BoardVersion);
  EXPECT_TRUE(S().DualChannel);
  // InitState returns the letter to 'A', keeps the model code and leaves the ring copy equal to
  // the live record.
  InitState_StKPanel();
  EXPECT_EQ('A', S().BoardVersion);
  EXPECT_EQ(StatoK_StatoModelCode, S().ModelCode);
  EXPECT_EQ(0, std::memcmp(&S(), &States_StatoTypes[1], sizeof(StatoState)));
}

TEST_F(StKPanelStateTest, WholeStateLoadEndsWithRemote) {
  Letter('N');
  State_StatoTypes.Remote = true;
  ClearSent();
  LoadTheState_StKPanel();
  const std::vector<uint16_t> words = Sent();
  ASSERT_FALSE(words.empty());
  const uint16_t last = words.back();
  // Each word carries its address in bits 8–13 and the remote flag in bit 3; the load must end
  // with a word to address 32 with the flag set.
  EXPECT_EQ(32, (last >> 8) & 0x3F);
  EXPECT_NE(0, last & 8);
  size_t remoteOff = 0;
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (((words[i] >> 8) & 0x3F) == 32 && !(words[i] & 8)) ++remoteOff;
  EXPECT_GT(remoteOff, 0u);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    EXPECT_FALSE(((words[i] >> 8) & 0x3F) == 32 && (words[i] & 8)) << i;
  EXPECT_TRUE(S().Remote);
}

TEST_F(StKPanelStateTest, StoredStateOutsideItsTables) {
  Letter('L');
  StatoState& s = State_StatoTypes;
  // Every field is set outside its table; after the load each is pulled back into range, and
  // current range 255 becomes 7, as SetCurrentRange does without booster or pre-amplifier.
  s.AmplMode = 200;
  s.K.VoltageRange = s.K.VoltageRangePot = s.K.VoltageRangeGal = 9;
  s.K.CurrentRange = 255;
  s.K.RangeIndex = 250;
  s.K.PreAmplifierRange = 7;
  s.K.StimFilter = 99;
  s.K.CurrentFilterResponse = 9;
  s.K.LastFilterResponse = 9;
  s.K.ControlBandwidth = 77;
  s.CellMode = 9;
  s.ActiveChannel = 5;
  s.CurrentBandwidth = NAN;
  LoadTheState_StKPanel();
  EXPECT_LE(S().AmplMode, 1);
  EXPECT_LE(S().K.VoltageRange, 2);
  EXPECT_EQ(7, S().K.CurrentRange);
  EXPECT_LE(S().K.StimFilter, 10);
  EXPECT_LE(S().CellMode, 2);
  EXPECT_LE(S().ActiveChannel, 1);
}

TEST_F(StKPanelStateTest, ShutdownLeavesTheDefaultState) {
  Letter('F');
  SetCurrentRange_StKPanel(5);
  Initialized_StKPanel = true;
  ClearSent();
  // Shutdown sends words to the head, clears the initialised flag, puts the live record back
  // (range 5) and closes the interface.
  Shutdown_StKPanel();
  EXPECT_FALSE(Initialized_StKPanel);
  EXPECT_FALSE(Sent().empty());
  EXPECT_EQ(5, S().K.CurrentRange);  // the live record is put back
  EXPECT_EQ(0, Status_Tanq());
  // The USB model: nothing reaches the head.
  Reopen();
  Letter('I');
  State_StatoTypes.ModelCode = StatoKUSB_StatoModelCode;
  ClearSent();
  // On the USB model the same shutdown sends no words.
  Shutdown_StKPanel();
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

namespace {

// The same procedures against the analogue side of the simulated head: its
// multiplexer answers on AD 7 from the decoded registers.
class StKHeadAnalogTest : public StKPanelStateTest {
 protected:
  // Replaces the analogue side of the attached head; the next multiplexer reading uses it.
  static void Analog(const StatoKHeadAnalog& a) { SetAnalog_StatoKHeadSim(a); }
  // A head of this letter on the lines, with this analogue side.
  static void Head(char letter, const StatoKHeadAnalog& a = StatoKHeadAnalog()) {
    StatoKHeadConfig c;
    c.letter = letter;
    c.analog = a;
    // Attaching a new configuration replaces the head that was on the lines.
    Attach_StatoKHeadSim(c);
  }
};

TEST_F(StKHeadAnalogTest, DetectionThroughTheMultiplexer) {
  const struct {
    const char* what;
    StatoKHeadAnalog analog;
    bool standby, preAmp;
    uint8_t booster;
  } cases[] = {
      {"nothing", {}, false, false, 0},
      {"standby", {1.0, true, false, false, 0, 0.0}, true, false, 0},
      {"pre-amplifier", {1.0, false, true, false, 0, 0.0}, false, true, 0},
      {"50 A", {1.0, false, false, false, 2, 0.0}, false, false, 2},
      {"20 A", {1.0, false, false, false, 1, 0.0}, false, false, 1},
      {"dead head", {0.0, true, true, false, 2, 0.0}, false, false, 0},
  };
  for (const auto& c : cases) {
    Letter('F');
    Analog(c.analog);
    EXPECT_EQ(c.standby, GetManualStandby_StKPanel()) << c.what;
    LoadTheState_StKPanel();
    EXPECT_EQ(c.preAmp, S().K.PreAmplifierPresent) << c.what;
    EXPECT_EQ(c.booster, S().BoosterPresent) << c.what;
  }
}

TEST_F(StKHeadAnalogTest, RingPreAmplifierAndStimulusReadings) {
  StatoKHeadAnalog a;
  a.ringPreAmplifier = true;
  Head('N', a);
  Dual('N', 1);
  // The ring's pre-amplifier is reported only while the ring channel is active.
  EXPECT_TRUE(GetExternalPreAmplifierPresent_StKPanel());
  Letter('N', 0);
  EXPECT_FALSE(GetExternalPreAmplifierPresent_StKPanel());
  // Disk channel 0 reads the stimulus DA back.
  SetDacReal_Tanq(S().StimDac, 1.25);
  double v = 0.0;
  // The reading 1.25 V lies between 1.2 and 1.3 V, so the channel counts as high and the measured
  // value is returned through v.
  EXPECT_TRUE(MuxChannelIsHigh_StKPanel(0, 1.2, 1.3, v));
  EXPECT_NEAR(1.25, v, 0.002);
  // The low three bits of switch word 41 select the multiplexer channel; they must return to the
  // recorded channel 0 after the reading.
  EXPECT_EQ(0, SwitchState_StKSet[41] & 7);  // the recorded channel is back
}

TEST_F(StKHeadAnalogTest, RingPresenceMeasuresItsGain) {
  Head('N');
  Letter('N');
  EXPECT_TRUE(IsPresent_StKSetRing());
  StatoKHeadAnalog dead;
  dead.muxGain = 0.0;
  Analog(dead);
  // Presence is judged from the measured multiplexer gain, so a gain of zero reads as no ring.
  EXPECT_FALSE(IsPresent_StKSetRing());
}

}  // namespace
