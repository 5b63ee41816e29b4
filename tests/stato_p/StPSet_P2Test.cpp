/*
 * Tests board 2 as the board 1 tests do: the words of its start, controls after it, the head image
 * matching SwitchState_StPSet_P2 after every control, and the address map. Board 2 has its own set
 * of controls. Its ModelCell accepts five values where board 1 takes four, and its open cell
 * potential and galvanostatic OCP share one bit.
 */
#include "potentiostat/stato_p/StPSet_P2.h"

#include <sstream>

#include "StatoPFixture.h"

namespace {

using Words = std::vector<uint16_t>;
using Pairs = std::vector<std::pair<int, int>>;

// Reads whitespace-separated hex words, dropping a trailing ';' that only groups one control's
// words.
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

const char* const kStartControls =
    "2240 2C00 3080 2B00; 2200 2C00 3080 2A00; 104F 105F 1067 1070; 124F 125F 1267 1270; "
    "164F 165F 1667 1670; 1808; 2410; 3402 1809; 2204 1E40; 1E40; 1809; 3402 3C02 2600; "
    "3402 3C22 2600; 3E04 3E04; 1E40; 1E4A; 2000; 1A00; 1A00; 2204 1809 1A00; 2214; 2234; 1A00; "
    "2890; 2234; 120F 121F 1227 1230; 1C7F; 100F 101F 1027 1030; 160F 161F 1627 1630; 2008";

// Board 2 is enabled, DAC8 29 is zeroed and board 1 is disabled before the zero words.
const Words kStartClearing = {
    0x0C0E,                                  // board 2 enabled
    0x1D00,                                  // DAC8 29
    0x0E0F,                                  // board 1 disabled
    0x0000, 0x0000, 0x0200, 0x0200, 0x0400, 0x0400, 0x0600, 0x0600, 0x0800, 0x0800, 0x0A00, 0x0A00,
    0x0C0E, 0x1400, 0x1400, 0x1A00, 0x1C00, 0x1C00, 0x0E0F, 0x2000, 0x2400, 0x2800, 0x2C00, 0x2E00,
    0x2E00, 0x3000, 0x3200, 0x3200, 0x3600, 0x3600, 0x3800, 0x3800, 0x3A00, 0x3A00,
};

class StPSet_P2Test : public StatoPFixture {
 protected:
  void Start() {
    OpenWithHead();
    InitHardware_StPSet_P2();
    Taken();
  }
  // The start again: every register back at its start value.
  void Restart() {
    InitHardware_StPSet_P2();
    Taken();
  }
};

// With board 2 selected, InitHardware_StPSet runs board 2's start, leaving board 2 enabled and
// board 1 disabled.
TEST_F(StPSet_P2Test, StartSequenceSendsTheClearingAndTheStartControlsAndTheHeadHoldsTheImage) {
  OpenWithHead();
  SelectedBoard_StPSet = 2;
  InitHardware_StPSet();
  Words expected = kStartClearing;
  Words controls = Hex(kStartControls);
  expected.insert(expected.end(), controls.begin(), controls.end());
  EXPECT_EQ(expected, Taken());

  EXPECT_EQ((Pairs{{12, 14}, {14, 15}, {16, 2047}, {17, 2047}, {18, 2047}, {19, 2047}, {22, 2047}, {23, 2047},
                   {24, 9},  {28, 127}, {30, 10},  {31, 4},    {32, 8},    {34, 4},    {35, 3},    {37, 1},
                   {41, 9},  {42, 32768}, {43, 32768}, {48, 128}, {52, 2}, {60, 2},    {61, 2},    {62, 4}}),
            NonZero(SwitchState_StPSet_P2));
  EXPECT_EQ(Program(SwitchState_StPSet_P2), Image_StatoPHeadSim(2));
  EXPECT_TRUE(Enabled_StatoPHeadSim(2));
  EXPECT_FALSE(Enabled_StatoPHeadSim(1));
}

TEST_F(StPSet_P2Test, BoardTwoControlsAfterTheStart) {
  Start();
  VoltageOutputAmplifierGain_StPSet_P2(2);
  EXPECT_EQ((Words{0x3400, 0x180A}), Taken());
  // Each control below begins from the start image, so its words are compared with the start
  // values alone.
  Restart();
  AmplMode_StPSet_P2(1);
  EXPECT_EQ((Words{0x2235, 0x1889, 0x1A20}), Taken());
  Restart();
  // ModelCell(4) writes 5 into bits 0..2 of register 25 with word 0x1859. Value 5 lies past board
  // 2's five values, so it sets error 17 and sends no word.
  ModelCell_StPSet_P2(4);
  EXPECT_EQ((Words{0x1859}), Taken());
  EXPECT_EQ(5, SwitchState_StPSet_P2[25] & 7);
  ModelCell_StPSet_P2(5);
  EXPECT_EQ(17, Error_StatoTypes);
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(5, SwitchState_StPSet_P2[25] & 7);

  // The open cell potential and the galvanostatic OCP share one switch.
  OpenCellPotential_StPSet_P2(true);
  // OCP_GalMode(false) clears bit 3 of register 27, which OpenCellPotential(true) had set, so the
  // pair word goes from 0x1A80 back to 0x1A00.
  OCP_GalMode_StPSet_P2(false);
  EXPECT_EQ(0, SwitchState_StPSet_P2[27] & 8);
  EXPECT_EQ((Words{0x1A80, 0x1A00}), Taken());

  // Selecting board 1 from board 2 writes 15 into register 12, disabling board 2.
  ActiveBoard_StPSet_P2(1);
  EXPECT_EQ(15, SwitchState_StPSet_P2[12]);
  EXPECT_FALSE(Enabled_StatoPHeadSim(2));
}

TEST_F(StPSet_P2Test, EveryControlValueLeavesTheHeadImageEqualToTheProgramImage) {
  Start();
  struct Selector {
    void (*control)(int32_t);
    int32_t values;
  } selectors[] = {
      {Feedback_StPSet_P2, 3},       {CurrentOutputAmplifierGain_StPSet_P2, 4},
      {VoltageOutputAmplifierGain_StPSet_P2, 4}, {MuxOutPath_StPSet_P2, 3},
      {TestDacPath_StPSet_P2, 3},    {ModelCell_StPSet_P2, 5},
      {CurrentFilter_StPSet_P2, 7},  {VoltageFilter_StPSet_P2, 7},
      {StimulusFilter_StPSet_P2, 8}, {StimInScale_StPSet_P2, 4},
      {AmplMode_StPSet_P2, 2},       {MuxChannel_StPSet_P2, 16},
  };
  // Each selector walks 0 to values - 1, and the head image must match the program image after
  // every call.
  for (const Selector& s : selectors)
    for (int32_t v = 0; v < s.values; ++v) {
      s.control(v);
      ASSERT_EQ(Program(SwitchState_StPSet_P2), Image_StatoPHeadSim(2)) << v;
    }
  void (*switches[])(bool) = {WorkingElectrode_StPSet_P2,  EEPROMSelect_StPSet_P2,      Remote_StPSet_P2,
                              OpenCellPotential_StPSet_P2, OCP_GalMode_StPSet_P2,       VoltageSubtractOn_StPSet_P2,
                              CurrentSubtractOn_StPSet_P2, MuxX100_StPSet_P2,           EnableMuxAdc_StPSet_P2};
  for (auto control : switches)
    for (bool on : {true, false, true}) {
      control(on);
      ASSERT_EQ(Program(SwitchState_StPSet_P2), Image_StatoPHeadSim(2));
    }
  void (*dacs[])(uint16_t) = {CMR1Dac_StPSet_P2, WorkElectrOffsetDac_StPSet_P2, MeasuredVoltageOffsetDac_StPSet_P2,
                              VoltageOffsetDac_StPSet_P2, CMR2Dac_StPSet_P2, CurrentOffsetDac_StPSet_P2};
  // 12-bit values: 3, then (v × 7 + 0x101) & 0xFFF, giving 0x116 next.
  uint16_t value = 3;
  for (auto control : dacs) {
    control(value);
    value = static_cast<uint16_t>((value * 7 + 0x101) & 0xFFF);
  }
  OCP_Offset_StPSet_P2(33);
  SubtractDacValue_StPSet_P2(0x0102);
  InitDacValue_StPSet_P2(0xA0B0);
  EXPECT_EQ(Program(SwitchState_StPSet_P2), Image_StatoPHeadSim(2));
  EXPECT_EQ(0, Error_StatoTypes);
  // Board 1, disabled by board 2's start, took none of it.
  EXPECT_EQ(15, Register_StatoPHeadSim(1, 14));
  // Board 1's register 43 also kept its zero.
  EXPECT_EQ(0, Register_StatoPHeadSim(1, 43));
}

// In board 2's map, 33 of the 64 addresses are free, and 64 reads invalid and is refused by
// SendValueToBoard_StPSet_P2.
TEST_F(StPSet_P2Test, AddressMapKindsAndNames) {
  struct Case {
    uint16_t address;
    StatoPIcKind kind;
    const char* name;
  } cases[] = {
      {12, Switch_StatoPIcKind, "ic51  "}, {14, Free_StatoPIcKind, "free  "},  {16, Dac12_StatoPIcKind, "ic94a "},
      {20, Free_StatoPIcKind, "free  "},   {28, Dac8_StatoPIcKind, "ic93a "},  {29, Dac8_StatoPIcKind, "ic93b "},
      {43, Dac16_StatoPIcKind, "ic133b"},  {48, ByteReg_StatoPIcKind, "ic138 "}, {53, Switch_StatoPIcKind, "ic48  "},
      {64, Invalid_StatoPIcKind, "????  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind, IC_Kind_StPSet_P2(c.address)) << c.address;
    char name[7];
    IC_Name_StPSet_P2(c.address, name);
    EXPECT_STREQ(c.name, name);
  }
  int free = 0;
  for (uint16_t a = 0; a < 64; ++a) free += IC_Kind_StPSet_P2(a) == Free_StatoPIcKind;
  EXPECT_EQ(33, free);
  EXPECT_FALSE(SendValueToBoard_StPSet_P2(64, 1));
}

}  // namespace
