// The word image and the command words that reach a board on the amplifier
// command port of the simulated interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VexaNBase.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNSelector.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "daq/VelnorBoards.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/head/HeadSim.h"
#include "window/TermIO.h"

namespace {

class VxNSetTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_VxNBase();
    InitModule_VxNSet();
    // The state is value-initialised so no field left over from an earlier test reaches the words
    // under test.
    State_VxNTypes = VxNState{};
    Error_VxNError = 0;
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    Attach_HeadSim(1);
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
  }
  void TearDown() override {
    Detach_HeadSim();
    TanqFixture::TearDown();
  }
  // Command words as the board took them, without the bank and strobe bits.
  static std::vector<uint16_t> Sent() {
    // Cached words are flushed so that the simulated board has received everything before the
    // words are read.
    FlushCache_VelnorBoards();
    std::vector<uint16_t> words;
    // Masking with 0x3FFF drops the bank and strobe bits and leaves the address and data.
    for (uint16_t w : Words_HeadSim()) words.push_back(static_cast<uint16_t>(w & 0x3FFF));
    // The word list is cleared, so each call returns only the words sent since the previous call.
    ClearWords_HeadSim();
    return words;
  }
  using W = std::vector<uint16_t>;
};

TEST_F(VxNSetTest, DacWordsCarryNibblesSelectorAndLatch) {
  SendDAC12_VxNSet(17, 2048);
  // A 12-bit value goes out as four words; the image keeps the whole value.
  EXPECT_EQ((W{0x1040, 0x1050, 0x1068, 0x1070}), Sent());
  EXPECT_EQ(2048, SwitchState_VxNSet[17]);
  SendDAC12_VxNSet(20, 4080);
  // 4080 (0xFF0) shows the nibble order: 0, F and F, low nibble first, in the low four bits of the
  // first three words.
  EXPECT_EQ((W{0x1400, 0x141F, 0x142F, 0x1430}), Sent());
  SendDAC8_VxNSet(9, 300);
  EXPECT_EQ(300, SwitchState_VxNSet[9]);
  // 300 is 0x12C; the image keeps 300, but the word carries only the low byte, 0x2C.
  EXPECT_EQ((W{0x092C}), Sent());
  TFastDacs_VxNSet(128, 255);  // DAC 1 first
  EXPECT_EQ((W{0x0180, 0x00FF}), Sent());
}

TEST_F(VxNSetTest, SwitchPairsJoinInOneByteUnderTheGivenAddress) {
  SwitchState_VxNSet[28] = 4;
  SwitchState_VxNSet[29] = 9;
  SendSwitchValue_VxNSet(29);
  SendSwitchValue_VxNSet(28);
  // Words 28 and 29 share one byte, 9 in the high nibble and 4 in the low; each send uses the
  // address it was given (0x1D, then 0x1C).
  EXPECT_EQ((W{0x1D94, 0x1C94}), Sent());
  // For word 29, SwitchValueToSend returns the byte under address 28 (0x1C94), not the 0x1D94 that
  // was sent.
  EXPECT_EQ(0x1C94, SwitchValueToSend_VxNSet(29));
  Filter1_VxNSet(4);
  EXPECT_EQ(0, SwitchState_VxNSet[28]);
  Filter1_VxNSet(2);
  EXPECT_EQ(4, SwitchState_VxNSet[28]);
  // Board 2 sets latch bit 1 << 2 = 4, and board 8 clears the latch.
  VxNBoardLatch_VxNSet(2);
  EXPECT_EQ(4, SwitchState_VxNSet[46]);
  VxNBoardLatch_VxNSet(8);
  EXPECT_EQ(0, SwitchState_VxNSet[46]);
}

TEST_F(VxNSetTest, OutputGainByTableAndRefusedFactorsChangeNothing) {
  struct Row { int32_t gain; uint16_t w30, w31; };
  for (const Row& r : {Row{1, 4, 0}, Row{2, 4, 1}, Row{4, 4, 3}, Row{10, 0, 0}, Row{20, 0, 1},
                       Row{40, 0, 3}}) {
    OutputAmpGain_VxNSet(r.gain);
    EXPECT_EQ(r.w30, SwitchState_VxNSet[30]) << r.gain;
    EXPECT_EQ(r.w31, SwitchState_VxNSet[31]) << r.gain;
  }
  EXPECT_EQ(0, Error_VxNError);
  Sent();
  // Refused gains set code 25 and keep the words left by gain 40 (0 and 3), and no word is sent.
  for (int32_t bad : {3, 0, -1, 1000}) {
    OutputAmpGain_VxNSet(bad);
    EXPECT_EQ(25, Error_VxNError);
    EXPECT_EQ(0, SwitchState_VxNSet[30]);
    EXPECT_EQ(3, SwitchState_VxNSet[31]);
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(VxNSetTest, CurrentClampSwitchesFollowTheVersionLetter) {
  BoardVersion_VxNBase = 'C';
  // With letter 'C', setting the current-clamp speed sets word 33 to 1.
  CCScale_VxNSet(3);
  CCFastSpeed_VxNSet(false);
  EXPECT_EQ(1, SwitchState_VxNSet[33]);
  BoardVersion_VxNBase = 'Z';
  std::memset(SwitchState_VxNSet, 0, sizeof SwitchState_VxNSet);
  Sent();
  // With letter 'Z', neither call changes the image or sends a word.
  CCScale_VxNSet(3);
  CCFastSpeed_VxNSet(false);
  for (uint16_t w : SwitchState_VxNSet) EXPECT_EQ(0, w);
  EXPECT_TRUE(Sent().empty());

  BoardVersion_VxNBase = 'D';
  CCScale_VxNSet(1);
  EXPECT_EQ(1, SwitchState_VxNSet[24]);
  BoardVersion_VxNBase = 'R';
  CCScale_VxNSet(1);
  EXPECT_EQ(0, SwitchState_VxNSet[24]);
  BoardVersion_VxNBase = 'A';
  CCScale_VxNSet(2);
  EXPECT_EQ(8, SwitchState_VxNSet[32]);

  // CC mode on a letter outside A, B, P, C, D, Z also sets word 24 bit 3.
  BoardVersion_VxNBase = 'R';
  std::memset(SwitchState_VxNSet, 0, sizeof SwitchState_VxNSet);
  Sent();
  CCMode_VxNSet(true);
  EXPECT_EQ(8, SwitchState_VxNSet[33]);
  EXPECT_EQ(8, SwitchState_VxNSet[32]);
  EXPECT_EQ(8, SwitchState_VxNSet[24] & 8);
  EXPECT_EQ(0, SwitchState_VxNSet[40] & 2);
  const W sent = Sent();
  ASSERT_EQ(4u, sent.size());
  // The word index is in the high byte of each word, so word 33 goes out before word 32.
  EXPECT_EQ(33, sent[0] >> 8);  // word 33 before the CC-mode switch when switching on
  EXPECT_EQ(32, sent[1] >> 8);
}

TEST_F(VxNSetTest, BadIndexesAndKinds) {
  char name[16];
  for (int32_t i : {48, 255, -1}) {
    IC_Name_VxNSet(i, name);
    EXPECT_STREQ("???? ", name);
    EXPECT_EQ(4, IC_Kind_VxNSet(i));
    SendDAC8_VxNSet(i, 1);
    SendDAC12_VxNSet(i, 1);
    SendSwitchValue_VxNSet(i);
    Set1Switch_VxNSet(i, 0, true);
    Set4Switches_VxNSet(i, 15);
  }
  EXPECT_TRUE(Sent().empty());
  struct Row { int32_t index, kind; const char* label; };
  // The rows take both ends of each range: 0 to 13 are kind 0, 14 to 23 kind 1, 24 to 46 kind 2,
  // and 47 kind 3.
  for (const Row& r : {Row{0, 0, "IC7A "}, Row{13, 0, "IC24B"}, Row{14, 1, "IC77A"},
                       Row{23, 1, "IC41B"}, Row{24, 2, "IC75 "}, Row{35, 2, "L1   "},
                       Row{46, 2, "L5   "}, Row{47, 3, "free "}}) {
    IC_Name_VxNSet(r.index, name);
    EXPECT_STREQ(r.label, name);
    EXPECT_EQ(r.kind, IC_Kind_VxNSet(r.index));
  }
  char text[80];
  SwitchState_VxNSet[26] = 5;
  SwitchToString_VxNSet(26, text);
  // Value 5 has bits 0 and 2 set, shown as the letters A and C, with '-' for each clear bit.
  EXPECT_STREQ("IC2  [26] A-C-", text);
  SwitchState_VxNSet[3] = 200;
  DacToString_VxNSet(3, text);
  EXPECT_STREQ("IC8B [ 3]  200", text);
}

TEST_F(VxNSetTest, ListingEndsWithTheSelectorLineWhenSelectorsExist) {
  auto lines = [] {
    Flush_TermIO();
    std::vector<std::string> out;
    BufferHandle list = Lookup_Buffer("/Shell/List");
    // Records in /Shell/List are numbered from 1; they are removed after reading, so the next call
    // returns only new lines.
    for (int32_t i = 1; list && i <= RecordCount_BufferText(list); ++i) {
      char text[300] = {};
      Get_BufferText(list, i, text);
      out.emplace_back(text);
    }
    if (list) Remove_BufferText(list, 1, RecordCount_BufferText(list));
    return out;
  };
  InitModule_TermIO();
  // The first call empties whatever the list held before.
  lines();
  SwitchState_VxNSet[0] = 7;
  SwitchState_VxNSet[24] = 9;
  WriteState_VxNSet();
  std::vector<std::string> got = lines();
  // Twenty-five lines: a blank line and then 24 lines of two entries each, for the 48 words.
  ASSERT_EQ(25u, got.size());
  EXPECT_EQ("", got[0]);
  EXPECT_EQ("IC7A [ 0]    7        IC75 [24] A--D", got[1]);
  MaxSelectors_VxNBase = 4;
  SelectorPosition_VxNSelector = 2;
  SelectorBoard_VxNSelector = 1;
  SelectorDacUnits_VxNSelector = 512;
  SelectorEEPROM_VxNSelector = false;
  WriteState_VxNSet();
  got = lines();
  ASSERT_EQ(26u, got.size());
  // Position 2 and board 1 are shown one-based, as 3 and 2.
  EXPECT_EQ("Selector_pos= 3, board= 2, DA-units=  512, EEPROM= FALSE", got[25]);
}

TEST_F(VxNSetTest, NothingLeavesWhileSendingIsOffButTheImageChanges) {
  SendToHardware_VxNSet = false;
  // The image takes the new value even though no word leaves.
  CSlowDac_VxNSet(4080);
  EXPECT_EQ(4080, SwitchState_VxNSet[20]);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(VxNSetTest, PowerOnStateLeavesTheFixedValues) {
  InitHardware_VxNSet();
  EXPECT_EQ(2047, SwitchState_VxNSet[14]);
  EXPECT_EQ(4080, SwitchState_VxNSet[20]);
  EXPECT_EQ(1024, SwitchState_VxNSet[18]);
  EXPECT_EQ(2048, SwitchState_VxNSet[17]);
  EXPECT_EQ(128, SwitchState_VxNSet[1]);
  EXPECT_EQ(255, SwitchState_VxNSet[0]);
  EXPECT_EQ(30, SwitchState_VxNSet[13]);
  EXPECT_EQ(128, SwitchState_VxNSet[6]);
  EXPECT_EQ(4, SwitchState_VxNSet[32]);  // stimulus source 0
  // Large EEPROM: deselecting sets word 24 bit 2; the state load that
  // follows the clearing step deselects it once more.
  EXPECT_EQ(4, SwitchState_VxNSet[24] & 4);
  EXPECT_STREQ("Vexa_v9", State_VxNTypes.Signature);
  EXPECT_FALSE(Sent().empty());
}

TEST(VxNBaseTest, KindsNamesAndBoardRecord) {
  InitModule_VxNBase();
  char name[16];
  // Kind 5 is named VexaT_USB, or StatoP8/2 when a mapped board is active; for kind 1 the letter
  // decides between VexaS ('C') and VexaE ('B'); 255 gives VexaN.
  GetName_VxNBase(5, name);
  EXPECT_STREQ("VexaT_USB", name);
  MapActiveBoard_VxNBase = 1;
  GetName_VxNBase(5, name);
  EXPECT_STREQ("StatoP8/2", name);
  BoardVersion_VxNBase = 'C';
  GetName_VxNBase(1, name);
  EXPECT_STREQ("VexaS", name);
  BoardVersion_VxNBase = 'B';
  GetName_VxNBase(1, name);
  EXPECT_STREQ("VexaE", name);
  GetName_VxNBase(255, name);
  EXPECT_STREQ("VexaN", name);
  EXPECT_EQ(138u, sizeof BoardState_VxNBase);
  EXPECT_EQ(30000.0, BoardState_VxNBase.SavedF2Frequency);
  EXPECT_EQ(-2, BoardState_VxNBase.VMonAdc);
  EXPECT_EQ(5, BoardState_VxNBase.SavedMux);
  InitModule_VexaNBase();
  EXPECT_STREQ("9.8", SoftwareVersion_VexaNBase);
  EXPECT_EQ(&UpdateAll_ModDialogLoop, ResetProc_VexaNBase);
  EXPECT_FALSE(Dialog_VexaNBase.open);
}

TEST(VxNADCorrections, TimingCorrectionsByInterfaceKind) {
  struct Row {
    int32_t kind;
    bool known;
    double delay, inTau, outTau, sample;
  };
  for (const Row& r : {Row{1, true, -1.5e-6, 1.1e-6, 0.45e-6, -1}, Row{2, true, 3.2e-6, 1.1e-6, 0.45e-6, -1},
                       Row{3, true, -4.65e-6, 0.15e-6, 0.4e-6, -1}, Row{0, true, -1.1e-6, 0, 0.45e-6, -1},
                       Row{4, false, 0, 0, 0, 0}, Row{7, true, -1.1e-6, 0, 0.45e-6, -1},
                       Row{-1, true, -1.1e-6, 0, 0.45e-6, -1}}) {
    // The outputs start at 9, so each row shows that the call writes all four, including kind 4,
    // which returns false and sets all of them to 0.
    double d = 9, i = 9, o = 9, s = 9;
    EXPECT_EQ(r.known, GetCorrections_VxNAD(r.kind, d, i, o, s)) << r.kind;
    EXPECT_DOUBLE_EQ(r.delay, d) << r.kind;
    EXPECT_DOUBLE_EQ(r.inTau, i) << r.kind;
    EXPECT_DOUBLE_EQ(r.outTau, o) << r.kind;
    EXPECT_DOUBLE_EQ(r.sample, s) << r.kind;
  }
}

class VxNADTest : public TanqFixture {};

TEST_F(VxNADTest, AmplifierKindSetsInterfaceLetterAndOptions) {
  InitModule_VxNBase();
  // Kind 5 sets the same interface and options whatever the second argument is.
  for (uint8_t x : {0, 1, 2, 255}) {
    SetVexaType_VxNAD(5, x);
    EXPECT_EQ(3, ADBoard_VxNBase);
    EXPECT_EQ('R', BoardVersion_VxNBase);
    EXPECT_TRUE(UseSelectProc_VxNBase);
    EXPECT_FALSE(RemapRack1_VxNBase);
    EXPECT_FALSE(RemapRack2_VxNBase);
    EXPECT_TRUE(MuxAdcMappedToAD7_VxNBase);
    EXPECT_FALSE(MaskChipSelectBit_VxNBase);
  }
  // Kinds 0, 7, 9 and 255 with a second argument of 2 leave AmplKind 0, ADBoard 2 and version
  // letter 0.
  for (uint8_t k : {0, 7, 9, 255}) {
    SetVexaType_VxNAD(k, 2);
    EXPECT_EQ(0, AmplKind_VxNBase);
    EXPECT_EQ(2, ADBoard_VxNBase);
    EXPECT_EQ(0, BoardVersion_VxNBase);
  }
  // Kind 2 with a second argument of 3 sets the chip-select mask and ADBoard 0.
  SetVexaType_VxNAD(2, 3);
  EXPECT_TRUE(MaskChipSelectBit_VxNBase);
  EXPECT_EQ(0, ADBoard_VxNBase);
  // Tanq-A with a probe selector: limits 13 in, 5 out.
  MaxSelectors_VxNBase = 1;
  SetInitParameters_VxNAD();
  EXPECT_EQ(0, GetBoardType_VxNAD());
  EXPECT_EQ(13, MaxDigBitIn_VxNBase);
  EXPECT_EQ(5, MaxDigBitOut_VxNBase);
  EXPECT_EQ(5, State_VxNTypes.MaxDigBitOut);
}

}  // namespace
