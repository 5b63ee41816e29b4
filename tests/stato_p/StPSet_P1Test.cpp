/*
 * Tests board 1 of the Stato P: the exact words its start sends, the pair words each control
 * resends, the range error for out-of-range selectors, and the map of register kinds and names.
 * The program image SwitchState_StPSet_P1 is compared with the image the simulated head decodes
 * from the words after each control. Start() runs the board 1 start and drains its words before a
 * test makes its own calls.
 */
#include "potentiostat/stato_p/StPSet_P1.h"

#include <sstream>

#include "StatoPFixture.h"

namespace {

using Words = std::vector<uint16_t>;
using Pairs = std::vector<std::pair<int, int>>;

// Reads whitespace-separated hex words; a trailing ';' only groups one control's words in the text
// and is dropped.
Words Hex(const char* text) {
  std::istringstream in(text);
  Words out;
  std::string w;
  while (in >> w) {
    if (w.back() == ';') w.pop_back();
    out.push_back(static_cast<uint16_t>(std::stoul(w, nullptr, 16)));
  }
  return out;
}

// The board's words after the start's enable and clearing, controls in
// their start order.
const char* const kStartControls =
    "2240 2C00 3080 2B00; 2200 2C00 3080 2A00; 104F 105F 1067 1070; 120F 121F 1227 1230; "
    "124F 125F 1267 1270; 1400 1410 1420 1430; 160F 161F 1627 1630; 164F 165F 1667 1670; 3700; "
    "1808; 2430; 340E; 2204 1E40; 1E40; 1878; 1A00 2438; 340E 3C02 2600; 340E 3C22 2600; 3E04 3E04; "
    "1E40; 1E4A; 2000; 2000; 2000; 2000; 2020; 2020; 2438; 2020 1A00; 2214; 2234; 340E; 1A80; 1A80; "
    "1879; 1A80; 223C; 2890; 223C; 2028";

// Board 1 is enabled, DAC8 54 and the DAC12 pairs at 21 and 16 are zeroed, and board 2 is
// disabled. Zero words then follow for many addresses, with enable words between them.
const Words kStartClearing = {
    0x0E0E,                                  // board 1 enabled
    0x3600,                                  // DAC8 54
    0x1440, 0x1450, 0x1460, 0x1470,          // DAC12 21
    0x1000, 0x1010, 0x1020, 0x1030,          // DAC12 16
    0x0C0F,                                  // board 2 disabled
    0x0000, 0x0000, 0x0200, 0x0200, 0x0400, 0x0400, 0x0600, 0x0600, 0x0800, 0x0800, 0x0A00, 0x0A00,
    0x0C0F, 0x1C00, 0x1C00, 0x0E0E, 0x2800, 0x2C00, 0x2E00, 0x2E00, 0x3000, 0x3200, 0x3200,
    0x3800, 0x3800, 0x3A00, 0x3A00,
};

class StPSet_P1Test : public StatoPFixture {
 protected:
  void Start() {
    OpenWithHead();
    InitHardware_StPSet_P1();
    Taken();
  }
};

// With board 1 selected, InitHardware_StPSet runs board 1's start: the clearing words, then the
// start controls. Afterwards exactly the registers listed below are nonzero.
TEST_F(StPSet_P1Test, StartSequenceSendsTheClearingAndTheStartControlsAndTheHeadHoldsTheImage) {
  OpenWithHead();
  SelectedBoard_StPSet = 1;
  SetProperties_VelnorBoards(true, false);  // the start leaves in cached runs, flushed at its end
  InitHardware_StPSet();
  EXPECT_EQ(0, CachedSamples);
  Words words = Taken();
  Words expected = kStartClearing;
  Words controls = Hex(kStartControls);
  expected.insert(expected.end(), controls.begin(), controls.end());
  EXPECT_EQ(expected, words);

  EXPECT_EQ((Pairs{{12, 15}, {14, 14}, {17, 2047}, {18, 2047}, {19, 2047}, {22, 2047}, {23, 2047}, {24, 9},
                   {25, 7},  {27, 8},  {30, 10},   {31, 4},    {32, 8},    {33, 2},    {34, 12},   {35, 3},
                   {36, 8},  {37, 3},  {41, 9},    {42, 32768}, {43, 32768}, {48, 128}, {52, 14},  {60, 2},
                   {61, 2},  {62, 4}}),
            NonZero(SwitchState_StPSet_P1));
  EXPECT_EQ(Program(SwitchState_StPSet_P1), Image_StatoPHeadSim(1));
  EXPECT_TRUE(Enabled_StatoPHeadSim(1));
  EXPECT_FALSE(Enabled_StatoPHeadSim(2));
}

// Controls resend whole pair words and keep the other nibble. CurrentFilter(2) gives 0x342E,
// keeping 52's E and setting 53 to 2. ControlBandwidth(7) puts 2 into 26 and 0 into 36, keeping
// 37's 3. MuxChannel(25) leaves 9 in 41 and resends 0x2890. ActiveBoard_StPSet_P1(2) disables
// board 1 through register 14.
TEST_F(StPSet_P1Test, ControlsAfterTheStartResendTheirPairsWithTheOtherGroupsKept) {
  Start();
  CurrentFilter_StPSet_P1(2);
  EXPECT_EQ((Words{0x342E, 0x3C20, 0x26F0}), Taken());
  ControlBandwidth_StPSet_P1(7);
  EXPECT_EQ((Words{0x1A82, 0x2430}), Taken());
  EXPECT_EQ(2, SwitchState_StPSet_P1[26]);
  EXPECT_EQ(0, SwitchState_StPSet_P1[36]);
  MuxChannel_StPSet_P1(25);
  EXPECT_EQ(9, SwitchState_StPSet_P1[41]);
  EXPECT_EQ((Words{0x2890}), Taken());
  AmplMode_StPSet_P1(1);
  EXPECT_EQ((Words{0x20A8, 0x1AA2}), Taken());
  ActiveBoard_StPSet_P1(2);
  EXPECT_EQ(15, SwitchState_StPSet_P1[14]);
  EXPECT_EQ((Words{0x0E0F}), Taken());
  EXPECT_FALSE(Enabled_StatoPHeadSim(1));
}

// Each value lies outside the range the next test walks through. Each control sets error 17, sends
// nothing and leaves the image as it was.
TEST_F(StPSet_P1Test, ASelectorOutOfRangeSetsTheRangeErrorAndChangesNothing) {
  Start();
  struct Case {
    const char* name;
    void (*control)(int32_t);
    int32_t value;
  } cases[] = {
      {"Feedback", Feedback_StPSet_P1, 3},
      {"CurrentOutputAmplifierGain", CurrentOutputAmplifierGain_StPSet_P1, 4},
      {"VoltageOutputAmplifierGain", VoltageOutputAmplifierGain_StPSet_P1, 4},
      {"MuxOutPath", MuxOutPath_StPSet_P1, 3},
      {"TestDacPath", TestDacPath_StPSet_P1, -1},
      {"ModelCell", ModelCell_StPSet_P1, 4},
      {"ControlBandwidth", ControlBandwidth_StPSet_P1, 8},
      {"CurrentFilter", CurrentFilter_StPSet_P1, 7},
      {"VoltageFilter", VoltageFilter_StPSet_P1, 255},
      {"StimulusFilter", StimulusFilter_StPSet_P1, 8},
      {"StimInScale", StimInScale_StPSet_P1, 4},
  };
  Words before = Program(SwitchState_StPSet_P1);
  for (const Case& c : cases) {
    Error_StatoTypes = 0;
    c.control(c.value);
    EXPECT_EQ(17, Error_StatoTypes) << c.name;
    EXPECT_TRUE(Taken().empty()) << c.name;
    EXPECT_EQ(before, Program(SwitchState_StPSet_P1)) << c.name;
  }
}

// Whatever a control changes in the image reaches the board: after every
// value of every control, the head's decoded image equals the program's.
TEST_F(StPSet_P1Test, EveryControlValueLeavesTheHeadImageEqualToTheProgramImage) {
  Start();
  struct Selector {
    void (*control)(int32_t);
    int32_t values;
  } selectors[] = {
      {Feedback_StPSet_P1, 3},       {CurrentOutputAmplifierGain_StPSet_P1, 4},
      {VoltageOutputAmplifierGain_StPSet_P1, 4}, {MuxOutPath_StPSet_P1, 3},
      {TestDacPath_StPSet_P1, 3},    {ModelCell_StPSet_P1, 4},
      {ControlBandwidth_StPSet_P1, 8}, {CurrentFilter_StPSet_P1, 7},
      {VoltageFilter_StPSet_P1, 7},  {StimulusFilter_StPSet_P1, 8},
      {StimInScale_StPSet_P1, 4},    {AmplMode_StPSet_P1, 2},
      {ElectrodeMode_StPSet_P1, 2},  {MuxChannel_StPSet_P1, 16},
  };
  // Each selector walks 0 to values - 1, its accepted range, and the head image is compared after
  // every call.
  for (const Selector& s : selectors)
    for (int32_t v = 0; v < s.values; ++v) {
      s.control(v);
      ASSERT_EQ(Program(SwitchState_StPSet_P1), Image_StatoPHeadSim(1)) << v;
    }
  void (*switches[])(bool) = {WorkingElectrode_StPSet_P1, EEPROMSelect_StPSet_P1, IRCompensationOn_StPSet_P1,
                              Remote_StPSet_P1,           Cell_StPSet_P1,         Standby_StPSet_P1,
                              OpenCellPotential_StPSet_P1, OCP_RingOn_StPSet_P1,  VoltageSubtractOn_StPSet_P1,
                              CurrentSubtractOn_StPSet_P1, ClampGainOn_StPSet_P1, StimToCE_StPSet_P1,
                              RefToWE_StPSet_P1,          RefToGround_StPSet_P1,  BoosterActive_StPSet_P1,
                              MuxX100_StPSet_P1,          EnableMuxAdc_StPSet_P1};
  // On, off and on again, so each switch is driven both ways at least once.
  for (auto control : switches)
    for (bool on : {true, false, true}) {
      control(on);
      ASSERT_EQ(Program(SwitchState_StPSet_P1), Image_StatoPHeadSim(1));
    }
  void (*dacs[])(uint16_t) = {WorkElectrOffsetDac_StPSet_P1, CoAmpOffsetDac_StPSet_P1, VoltageOffsetDac_StPSet_P1,
                              IRCompGainDac_StPSet_P1,       IRCompOffsetDac_StPSet_P1, CurrentOffsetDac_StPSet_P1};
  // A spread of 12-bit values: 1, then (v × 5 + 0x111) & 0xFFF, giving 0x116 and 0x67F next.
  uint16_t value = 1;
  for (auto control : dacs) {
    control(value);
    value = static_cast<uint16_t>((value * 5 + 0x111) & 0xFFF);
  }
  ClampGainDac_StPSet_P1(200);
  SubtractDacValue_StPSet_P1(0x1234);
  InitDacValue_StPSet_P1(0xFEDC);
  EXPECT_EQ(Program(SwitchState_StPSet_P1), Image_StatoPHeadSim(1));
  EXPECT_EQ(0, Error_StatoTypes);
}

TEST_F(StPSet_P1Test, AddressMapKindsAndNames) {
  struct Case {
    uint16_t address;
    StatoPIcKind kind;
    const char* name;
  } cases[] = {
      {14, Switch_StatoPIcKind, "ic11  "}, {12, Free_StatoPIcKind, "free  "},   {16, Dac12_StatoPIcKind, "ic95a "},
      {21, Dac12_StatoPIcKind, "ic97b "},  {42, Dac16_StatoPIcKind, "ic129a"},  {44, ByteReg_StatoPIcKind, "ic130 "},
      {48, ByteReg_StatoPIcKind, "ic135 "}, {55, Dac8_StatoPIcKind, "ic91b "},  {63, Switch_StatoPIcKind, "ic68  "},
      {59, Free_StatoPIcKind, "free  "},   {64, Invalid_StatoPIcKind, "????  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind, IC_Kind_StPSet_P1(c.address)) << c.address;
    char name[7];
    IC_Name_StPSet_P1(c.address, name);
    EXPECT_STREQ(c.name, name);
  }
  int free = 0;
  for (uint16_t a = 0; a < 64; ++a) free += IC_Kind_StPSet_P1(a) == Free_StatoPIcKind;
  EXPECT_EQ(28, free);
}

}  // namespace
