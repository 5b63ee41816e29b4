/*
 * Tests the layer that turns register writes into 16-bit words for the head and keeps one 64-entry
 * register image per board in SwitchState_StPSet_P1 and SwitchState_StPSet_P2. It routes each
 * control to the board in SelectedBoard_StPSet. Each test opens the simulated head through the
 * fixture, calls controls, and compares the words drained by Taken() or the notebook lines from
 * Lines() with fixed values. A word carries the register address in bits 8..13 and the data byte
 * in bits 0..7; nibble registers travel as pairs, and DAC values are split over several words.
 */
#include "potentiostat/stato_p/StPSet.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "StatoPFixture.h"

namespace {

using Words = std::vector<uint16_t>;

class StPSetTest : public StatoPFixture {
 protected:
  StatoPRegisterImage image = {};
};

// Worked: address 69 wraps to 5 and data 0x0FF gives 0x05FF. Data 0x100 keeps only its low byte,
// so address 63 gives 0x3F00, and 0xFFFF/0xFFFF gives 0x3FFF.
TEST_F(StPSetTest, OneWordHoldsTheAddressModulo64AndTheDataByteAndNoStrobeOrBankBit) {
  OpenWithHead();
  struct Case {
    uint16_t address, data, word;
  } cases[] = {{5, 0x1A3, 0x05A3}, {69, 0x0FF, 0x05FF}, {63, 0x100, 0x3F00}, {0xFFFF, 0xFFFF, 0x3FFF}};
  for (const Case& c : cases) {
    SendByte_StPSet(c.address, c.data);
    // The port adds the strobe bit 14 only (Tanq-B): bit 15 stays clear.
    EXPECT_EQ(Words{static_cast<uint16_t>(c.word | 0x4000)}, Words_StatoPHeadSim()) << c.address;
    ClearWords_StatoPHeadSim();
  }
}

TEST_F(StPSetTest, DacAndSwitchSequencesAreTheWordsTheBoardsExpect) {
  OpenWithHead();
  SendDAC12_StPSet(17, 0xABC, image);
  EXPECT_EQ((Words{0x104C, 0x105B, 0x106A, 0x1070}), Taken());
  SendDAC12_StPSet(16, 0xABC, image);
  EXPECT_EQ((Words{0x100C, 0x101B, 0x102A, 0x1030}), Taken());
  EXPECT_EQ(0xABC, image[16]);
  EXPECT_EQ(0xABC, image[17]);
  // The image keeps the whole value; only bits 0..11 reach the DAC.
  SendDAC12_StPSet(19, 0x1FFF, image);
  EXPECT_EQ((Words{0x124F, 0x125F, 0x126F, 0x1270}), Taken());
  EXPECT_EQ(0x1FFF, image[19]);

  // The value goes out as its low byte to the first byte register (44), its high byte to the
  // second (48), and then a zero byte to the DAC's own address 43. The image keeps the whole value
  // at 43 and the high byte at 48.
  SendDAC16_StPSet(43, 0x8000, 44, 48, image);
  EXPECT_EQ((Words{0x2C00, 0x3080, 0x2B00}), Taken());
  EXPECT_EQ(32768, image[43]);
  EXPECT_EQ(0, image[44]);
  EXPECT_EQ(128, image[48]);

  SendDAC8_StPSet(55, 0x7F, image);
  EXPECT_EQ((Words{0x377F}), Taken());
  EXPECT_EQ(0x7F, image[55]);

  // Registers 34 and 35 share one word at address 34, with 35's nibble high and 34's low, so
  // sending either gives 0x2296.
  image[34] = 0x6;
  image[35] = 0x9;
  SendSwitchValue_StPSet(35, image);
  SendSwitchValue_StPSet(34, image);
  EXPECT_EQ((Words{0x2296, 0x2296}), Taken());
}

// Clipping rounds halves away from zero, maps negatives and NaN to 0, and caps at the kind's top.
// VoltToDac16 is 32768 + 3200 × volts, clipped: 1 V gives 35968 and 10.24 V reaches 65536, capped
// to 65535. NaN gives 32768, and Dac16ToVolt inverts the scale.
TEST_F(StPSetTest, ClippingRoundsHalvesAwayFromZeroAndConversionUses3200UnitsPerVolt) {
  EXPECT_EQ(128, ClipToDac8Range_StPSet(127.5));
  EXPECT_EQ(255, ClipToDac8Range_StPSet(300));
  EXPECT_EQ(0, ClipToDac8Range_StPSet(-0.4));
  EXPECT_EQ(0, ClipToDac12Range_StPSet(-1));
  EXPECT_EQ(4095, ClipToDac12Range_StPSet(4094.5));
  EXPECT_EQ(65535, ClipToDac16Range_StPSet(1e12));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(0, ClipToDac8Range_StPSet(nan));
  EXPECT_EQ(0, ClipToDac16Range_StPSet(nan));
  EXPECT_EQ(32768, VoltToDac16_StPSet(0));
  EXPECT_EQ(35968, VoltToDac16_StPSet(1));
  EXPECT_EQ(65535, VoltToDac16_StPSet(10.24));
  EXPECT_EQ(0, VoltToDac16_StPSet(-11));
  EXPECT_EQ(32768, VoltToDac16_StPSet(nan));
  EXPECT_DOUBLE_EQ(-10.24, Dac16ToVolt_StPSet(0));
  EXPECT_DOUBLE_EQ(1.0, Dac16ToVolt_StPSet(35968));
}

TEST_F(StPSetTest, WithNoBoardSelectedNothingIsSentAndTheAccessAnswersNone) {
  OpenWithHead();
  for (uint8_t board : {0, 3, 255}) {
    SelectedBoard_StPSet = board;
    Feedback_StPSet(1);
    WorkElectrOffsetDac_StPSet(100);
    CoAmpOffsetDac_StPSet(100);
    OCP_GalMode_StPSet(true);
    EnableMuxAdc_StPSet(false);
    SetSwitchState_StPSet(30, 7);
    EXPECT_TRUE(Taken().empty()) << int(board);
    EXPECT_EQ(Invalid_StatoPIcKind, IC_Kind_StPSet(30));
    char name[7];
    IC_Name_StPSet(30, name);
    EXPECT_STREQ("????  ", name);
    EXPECT_EQ(0, GetSwitchState_StPSet(30));
    EXPECT_EQ(0, Dac16Kind_to_StateIndex_StPSet(0));
    EXPECT_FALSE(SendValueToBoard_StPSet(30, 1));
  }
  EXPECT_EQ(0, Error_StatoTypes);
  EXPECT_EQ(Program(StatoPRegisterImage{}), Program(SwitchState_StPSet_P1));
  EXPECT_EQ(Program(StatoPRegisterImage{}), Program(SwitchState_StPSet_P2));
}

// A control lands only in the selected board's image, and a control the board lacks sends nothing
// and sets no error. On board 1 all four words come from CurrentOffsetDac, register 23; on board
// 2, MeasuredVoltageOffsetDac writes register 18.
TEST_F(StPSetTest, ControlsGoToTheSelectedBoardAndABoardIgnoresControlsItLacks) {
  OpenWithHead();
  SelectedBoard_StPSet = 1;
  CurrentOffsetDac_StPSet(0x123);
  EXPECT_EQ(0x123, SwitchState_StPSet_P1[23]);
  MeasuredVoltageOffsetDac_StPSet(5);  // board 2 only
  CMR1Dac_StPSet(5);
  OCP_GalMode_StPSet(true);
  EXPECT_EQ((Words{0x1643, 0x1652, 0x1661, 0x1670}), Taken());

  SelectedBoard_StPSet = 2;
  CurrentOffsetDac_StPSet(0x321);
  EXPECT_EQ(0x321, SwitchState_StPSet_P2[23]);
  EXPECT_EQ(0x123, SwitchState_StPSet_P1[23]);
  Taken();
  CoAmpOffsetDac_StPSet(5);  // board 1 only
  ControlBandwidth_StPSet(3);
  Standby_StPSet(true);
  EXPECT_TRUE(Taken().empty());
  MeasuredVoltageOffsetDac_StPSet(0x0FF);
  EXPECT_EQ((Words{0x120F, 0x121F, 0x1220, 0x1230}), Taken());
  EXPECT_EQ(0, Error_StatoTypes);

  // The voltage offset DAC alone clips; the others pass the value on.
  SelectedBoard_StPSet = 1;
  VoltageOffsetDac_StPSet(5000);
  EXPECT_EQ(4095, SwitchState_StPSet_P1[19]);
  WorkElectrOffsetDac_StPSet(5000);
  EXPECT_EQ(5000, SwitchState_StPSet_P1[17]);
}

// With VexaT on channel 2, dual channel and an amplifier board, board 2's register controls are
// refused. Nothing is sent, its image stays zero, queries answer invalid or 0, and the last three
// calls below leave three guard lines.
TEST_F(StPSetTest, AStatoP8RefusesBoardTwoRegisterControlsWithTheGuardLineInDebugMode) {
  OpenWithHead(VexaT_StatoPChannel2);
  State_StatoTypes.DualChannel = true;
  State_StatoTypes.P.AmplifierBoard = true;
  SelectedBoard_StPSet = 2;
  const std::string guard = "StPSet: illegal function - VexaT is active ";
  CoAmpOffsetDac_StPSet(100);
  Feedback_StPSet(1);
  EXPECT_TRUE(Taken().empty());
  EXPECT_TRUE(Lines().empty());  // the guard line only in debug mode

  DebugMode_StPSet = true;
  CoAmpOffsetDac_StPSet(100);
  EXPECT_EQ(std::vector<std::string>{guard}, Lines());
  ClearNotebook();
  Feedback_StPSet(1);
  EXPECT_EQ(std::vector<std::string>{guard}, Lines());
  ClearNotebook();
  EXPECT_FALSE(SendValueToBoard_StPSet(30, 1));
  SetSwitchState_StPSet(30, 1);
  InitHardware_StPSet();
  EXPECT_EQ(3u, Lines().size());
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(Invalid_StatoPIcKind, IC_Kind_StPSet(30));
  EXPECT_EQ(0, GetSwitchState_StPSet(30));
  EXPECT_EQ(0, Error_StatoTypes);
  EXPECT_EQ(Program(StatoPRegisterImage{}), Program(SwitchState_StPSet_P2));
}

// Counters for the hooks below, at namespace scope so the captureless lambdas assigned to the
// hooks can reach them.
int activated = 0, inactivated = 0, copied = 0, listed = 0;

// Board 1's enable lives in register 14 and board 2's in 12, where 14 means enabled and 15
// disabled. Disabling board 1 first sets bit 3 of register 35 with 0x2280, and ActiveBoard(0)
// disables board 1, then board 2. On a Stato P8, enabling board 2 calls the activation hook
// instead of sending. DisableBoard(2) and ActiveBoard(0) together call the inactivation hook
// twice.
TEST_F(StPSetTest, BoardSelectionEnablesOrDisablesTheBoardsAndHandsTheVexaTBoardToTheGlue) {
  OpenWithHead();
  ActiveBoard_StPSet(2);
  EXPECT_EQ(2, SelectedBoard_StPSet);
  // Board 2 enabled, then its mux AD output on (bit 3 of 35 clear).
  EXPECT_EQ((Words{0x0C0E, 0x2200}), Taken());
  DisableBoard_StPSet(1);  // acts on the selected board, whatever the argument
  EXPECT_EQ((Words{0x0C0F}), Taken());
  EXPECT_EQ(15, SwitchState_StPSet_P2[12]);
  EXPECT_FALSE(Enabled_StatoPHeadSim(2));

  SelectedBoard_StPSet = 1;
  DisableBoard_StPSet(2);
  EXPECT_EQ((Words{0x2280, 0x0E0F}), Taken());
  ActiveBoard_StPSet(1);
  EXPECT_EQ((Words{0x0E0E, 0x2200}), Taken());
  ActiveBoard_StPSet(0);
  EXPECT_EQ((Words{0x0E0F, 0x0C0F}), Taken());
  EXPECT_FALSE(Enabled_StatoPHeadSim(1));

  // The Stato P8: board 2 is the glue's.
  activated = inactivated = copied = 0;
  ActivateVexaBoardP8_StPSet = [] { ++activated; };
  InactivateVexaBoardP8_StPSet = [] { ++inactivated; };
  CopyVxNStateToStatoStateP8_StPSet = [] { ++copied; };
  State_StatoTypes.P.AmplifierBoard = true;
  ActiveBoard_StPSet(2);
  EXPECT_TRUE(Taken().empty());
  DisableBoard_StPSet(2);
  ActiveBoard_StPSet(0);
  CopyVxNStateToStatoState_StPSet();
  EXPECT_EQ(1, activated);
  EXPECT_EQ(2, inactivated);
  EXPECT_EQ(1, copied);
  EXPECT_EQ((Words{0x0E0F}), Taken());  // only board 1 is disabled
}

// Worked: byte register 44 gets only the low byte, so 0x1234 sends 0x2C34, and its image stays 0.
// DAC16 42 splits 0x1234 into 0x34 for 44 and 0x12 for 48, then a zero word to 0x2A. Address 64 is
// refused with no word. Dac16Kind_to_StateIndex maps 0 to 42, 1 to 43 and 2 to 0.
TEST_F(StPSetTest, RegisterAccessByAddressWritesByKind) {
  OpenWithHead();
  SelectedBoard_StPSet = 1;
  EXPECT_TRUE(SendValueToBoard_StPSet(44, 0x1234));  // byte register: a word, no image
  EXPECT_EQ((Words{0x2C34}), Taken());
  EXPECT_EQ(0, SwitchState_StPSet_P1[44]);
  EXPECT_TRUE(SendValueToBoard_StPSet(40, 5));  // free: image and pair
  EXPECT_EQ((Words{0x2805}), Taken());
  EXPECT_EQ(5, GetSwitchState_StPSet(40));
  EXPECT_TRUE(SendValueToBoard_StPSet(20, 0x321));
  EXPECT_EQ((Words{0x1401, 0x1412, 0x1423, 0x1430}), Taken());
  EXPECT_TRUE(SendValueToBoard_StPSet(42, 0x1234));
  EXPECT_EQ((Words{0x2C34, 0x3012, 0x2A00}), Taken());
  EXPECT_TRUE(SendValueToBoard_StPSet(55, 9));
  EXPECT_EQ((Words{0x3709}), Taken());
  EXPECT_FALSE(SendValueToBoard_StPSet(64, 1));
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(42, Dac16Kind_to_StateIndex_StPSet(0));
  EXPECT_EQ(43, Dac16Kind_to_StateIndex_StPSet(1));
  EXPECT_EQ(0, Dac16Kind_to_StateIndex_StPSet(2));

  // An address beyond the image touches nothing and reads 0.
  StatoPRegisterImage before;
  std::memcpy(before, SwitchState_StPSet_P1, sizeof before);
  for (uint16_t address : {64, 100, 65535}) {
    SetSwitchState_StPSet(address, 0xFFFF);
    SetSwitchState_StPSet_P1(address, 0xFFFF);
    SetSwitchState_StPSet_P2(address, 0xFFFF);
    EXPECT_EQ(0, GetSwitchState_StPSet(address));
    EXPECT_EQ(0, GetSwitchState_StPSet_P2(address));
    EXPECT_EQ(Invalid_StatoPIcKind, IC_Kind_StPSet(address));
    char name[7];
    IC_Name_StPSet(address, name);
    EXPECT_STREQ("????  ", name);
  }
  EXPECT_EQ(Program(before), Program(SwitchState_StPSet_P1));
  EXPECT_EQ(Program(StatoPRegisterImage{}), Program(SwitchState_StPSet_P2));
  // SetSwitchState_StPSet writes only the image: register 33 changes and no word is sent.
  SetSwitchState_StPSet(33, 0xB);
  EXPECT_EQ(0xB, SwitchState_StPSet_P1[33]);
  EXPECT_TRUE(Taken().empty());
}

// A default StatoPHeadConfig leaves the interface closed: no words arrive, yet the image follows
// the start and the control. Worked: the start leaves 9 in register 24, whose bits 2..3 read 8,
// and Feedback(1) turns them to 4.
TEST_F(StPSetTest, AClosedInterfaceGetsNoWordsButTheImagesFollow) {
  StatoPHeadConfig config;
  Attach_StatoPHeadSim(config);
  SelectedBoard_StPSet = 1;
  InitHardware_StPSet();
  Feedback_StPSet(1);
  EXPECT_TRUE(Words_StatoPHeadSim().empty());
  EXPECT_EQ(4, SwitchState_StPSet_P1[24] & 0xC);
  EXPECT_EQ(2047, SwitchState_StPSet_P1[17]);
}

// A trace line starts with the board number and the kind, padded to 11 characters. The kind is
// upper case when words are sent and lower case when not, followed by the IC name, the bracketed
// address and the value. The eight words are four for the DAC12, one for the switch and three for
// the DAC16.
TEST_F(StPSetTest, DebugModeTracesWordsWithUpperCaseTagsWhenSendingAndLowerCaseWhenNot) {
  OpenWithHead();
  SelectedBoard_StPSet = 1;
  DebugMode_StPSet = true;
  SendToHardware_StPSet = false;
  SendDAC8_StPSet(55, 255, SwitchState_StPSet_P1);
  EXPECT_TRUE(Words_StatoPHeadSim().empty());  // nothing reached the port
  EXPECT_EQ(255, SwitchState_StPSet_P1[55]);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("1-dac8     ", lines[0].substr(0, 11));
  EXPECT_NE(std::string::npos, lines[0].find("   ic91b [55]  255"));

  ClearNotebook();
  SendToHardware_StPSet = true;
  SendDAC12_StPSet(17, 2047, SwitchState_StPSet_P1);
  SendSwitchValue_StPSet(33, SwitchState_StPSet_P1);
  SendDAC16_StPSet(42, 1, 44, 48, SwitchState_StPSet_P1);
  lines = Lines();
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("1-DAC12    ", lines[0].substr(0, 11));
  EXPECT_NE(std::string::npos, lines[0].find("ic95b [17] 2047"));
  EXPECT_EQ("1-SWITCH   ", lines[4].substr(0, 11));
  EXPECT_NE(std::string::npos, lines[4].find("ic90  [33] ----"));
  EXPECT_EQ("1-DAC16    ", lines[5].substr(0, 11));
  EXPECT_NE(std::string::npos, lines[5].find("ic129a[42]    1"));
  EXPECT_EQ(8u, Taken().size());
}

// WriteDac prints the name, the bracketed address and a five-wide value. WriteSwitch prints bits
// 0..3 as A..D, with '-' for a clear bit, so 0xB reads AB-D.
TEST_F(StPSetTest, ListingTextsAndTheStateListingOfOneTwoAndStatoP8Boards) {
  SelectedBoard_StPSet = 1;
  SwitchState_StPSet_P1[42] = 32768;
  SwitchState_StPSet_P1[35] = 0xB;
  WriteDac_StPSet(42, SwitchState_StPSet_P1);
  WriteString_TermIO("|");
  WriteSwitch_StPSet(35, SwitchState_StPSet_P1);
  WriteLn_TermIO();
  EXPECT_EQ(std::vector<std::string>{"ic129a[42]32768|ic123 [35] AB-D"}, Lines());

  ClearNotebook();
  // With one channel the listing is a blank line followed by 16 two-column lines of board 1.
  // SelectedBoard_StPSet is still 0 afterwards.
  SelectedBoard_StPSet = 0;
  WriteState_StPSet();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(17u, lines.size());
  EXPECT_EQ("", lines[0]);
  EXPECT_EQ("ic129a[42]32768        ic46  [31] ----", lines[1]);
  EXPECT_EQ("ic44  [32] ----        ic123 [35] AB-D", lines[15]);
  EXPECT_EQ("ic45  [34] ----", lines[16]);
  EXPECT_EQ(0, SelectedBoard_StPSet);

  ClearNotebook();
  // Dual channel adds the "Ampl-1: " and "Ampl-2: " headers and lists board 2 as well, where 14 in
  // register 12 reads -BCD.
  State_StatoTypes.DualChannel = true;
  SwitchState_StPSet_P2[12] = 14;
  WriteState_StPSet();
  lines = Lines();
  ASSERT_EQ(33u, lines.size());
  EXPECT_EQ("Ampl-1: ", lines[1]);
  EXPECT_EQ("Ampl-2: ", lines[18]);
  EXPECT_EQ("ic133a[42]    0        ic30  [60] ----", lines[19]);
  EXPECT_EQ("ic94a [16]    0        ic51  [12] -BCD", lines[24]);

  ClearNotebook();
  // On a Stato P8, board 2's block becomes "VexaT:  " followed by what the WriteStateP8_StPSet
  // hook writes, and the hook is called once.
  State_StatoTypes.P.AmplifierBoard = true;
  listed = 0;
  WriteStateP8_StPSet = [] {
    ++listed;
    WriteLine_TermIO("vexa listing");
  };
  WriteState_StPSet();
  lines = Lines();
  ASSERT_EQ(19u, lines.size());
  EXPECT_EQ("VexaT:  vexa listing", lines[18]);
  EXPECT_EQ(1, listed);
}

}  // namespace
