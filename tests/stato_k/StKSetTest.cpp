/*
 * Checks the low-level register layer of the Stato K. It covers how DAC, byte and switch writes
 * become command words, and how addresses beyond 79 and bits above 3 are ignored. It also covers
 * the kinds and names in the register map, the debug echo and state listing, and how free banks
 * are cleared. Other tests check that the simulated head decodes what the image holds, how a
 * Tanq-A board marks its words, and how a head is chosen by name or from the environment.
 */
#include <functional>
#include <string>
#include <vector>

#include "StatoKFixture.h"

namespace {

using Words = std::vector<uint16_t>;

class StKSetTest : public StatoKFixture {};

TEST_F(StKSetTest, RegisterWritesBecomeTheseCommandWords) {
  struct Case {
    const char* what;
    std::function<void()> write;
    Words words;
  };
  // The DAC12 cases show four words: the even address in the high byte, a nibble index in bits
  // 4..7 (plus 4 for the odd half), and the value's nibbles from the lowest, ending with 0.
  // Example: 0xABC at 5 gives 0x044C, 0x045B, 0x046A, 0x0470. DAC8 and byte words send the low 8
  // bits.
  const Case cases[] = {
      {"DAC12 odd half", [] { SendDAC12_StKSet(5, 0xABC); }, {0x044C, 0x045B, 0x046A, 0x0470}},
      {"DAC12 even half", [] { SendDAC12_StKSet(4, 0xABC); }, {0x040C, 0x041B, 0x042A, 0x0430}},
      {"DAC12 21", [] { SendDAC12_StKSet(21, 2048); }, {0x1440, 0x1450, 0x1468, 0x1470}},
      {"DAC12 drops bits 12..15", [] { SendDAC12_StKSet(16, 0xF123); }, {0x1003, 0x1012, 0x1021, 0x1030}},
      {"DAC8 high bank", [] { SendDAC8_StKSet(65, 200); }, {0x81C8}},
      {"DAC8 cut to 8 bits", [] { SendDAC8_StKSet(7, 0x1FF); }, {0x07FF}},
      {"byte", [] { SendByte_StKSet(79, 0x1234); }, {0x8F34}},
  };
  for (const Case& c : cases) {
    ClearSent();
    c.write();
    EXPECT_EQ(c.words, Sent()) << c.what;
  }
  EXPECT_EQ(0xABC, SwitchState_StKSet[5]);
  // Only the sent words drop bits 12..15; the image stores 0xF123 as given.
  EXPECT_EQ(0xF123, SwitchState_StKSet[16]);  // the image keeps the whole argument
  EXPECT_EQ(0x1FF, SwitchState_StKSet[7]);
  EXPECT_EQ(0, SwitchState_StKSet[79]);       // a bare byte leaves the image alone
}

// Both addresses of a pair send the same single word, built from the image's two nibbles without
// changing the image.
TEST_F(StKSetTest, ASwitchPairGoesOutAsOneWordFromEitherBank) {
  Set4Switches_StKSet(32, 0x9);
  Set4Switches_StKSet(33, 0x12);  // four bits kept
  // Bit 0 of the stored 2 is already clear, so the image stays 2.
  Set1Switch_StKSet(33, 0, false);
  const Words before = Image();
  SendSwitchValue_StKSet(33);
  SendSwitchValue_StKSet(32);
  EXPECT_EQ((Words{0x2029, 0x2029}), Sent());
  EXPECT_EQ(before, Image());
  EXPECT_EQ(9, Register_StatoKHeadSim(32));
  EXPECT_EQ(2, Register_StatoKHeadSim(33));
}

TEST_F(StKSetTest, AddressesBeyondTheRegistersAndBitsAbove3TouchNothing) {
  for (uint16_t address : {uint16_t(80), uint16_t(255), uint16_t(65535)}) {
    SendByte_StKSet(address, 1);
    SendDAC8_StKSet(address, 1);
    SendDAC12_StKSet(address, 1);
    SendSwitchValue_StKSet(address);
    Set1Switch_StKSet(address, 0, true);
    Set4Switches_StKSet(address, 15);
    EXPECT_EQ(None_StKSet, IC_Kind_StKSet(address));
    char name[8];
    IC_Name_StKSet(address, name);
    EXPECT_STREQ("????  ", name);
    char text[80];
    DacToString_StKSet(address, text);
    SwitchToString_StKSet(address, text);
  }
  Set1Switch_StKSet(30, 4, true);
  Set1Switch_StKSet(30, 255, true);
  EXPECT_EQ(Words(kRegisters_StKSet, 0), Image());
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(None_StKSet, IC_Kind_StKSet(0xFFFFFFFFu));
}

TEST_F(StKSetTest, KindsAndNamesOfTheRegisterMap) {
  int32_t count[5] = {};
  // The four counts add up to 80, so each address below 80 has one of these kinds. The table below
  // uses the raw values 0 to 3 for them.
  for (uint32_t a = 0; a < 80; ++a) ++count[IC_Kind_StKSet(a)];
  EXPECT_EQ(24, count[Dac8_StKSet]);
  EXPECT_EQ(20, count[Dac12_StKSet]);
  EXPECT_EQ(33, count[Switches_StKSet]);
  EXPECT_EQ(3, count[Free_StKSet]);
  const struct {
    uint32_t address;
    const char* name;
    int32_t kind;
  } cases[] = {{0, "ic62a ", 1},  {2, "ic162a", 1}, {7, "ic66b ", 0},  {8, "ic124 ", 2},  {21, "ic58b ", 1},
               {29, "ic6   ", 2}, {40, "free  ", 3}, {53, "free  ", 3}, {64, "ic103a", 0}, {69, "ic91  ", 2},
               {77, "free  ", 3}, {79, "ic9b  ", 0}};
  for (const auto& c : cases) {
    char name[8];
    IC_Name_StKSet(c.address, name);
    EXPECT_STREQ(c.name, name) << c.address;
    EXPECT_EQ(c.kind, IC_Kind_StKSet(c.address)) << c.address;
  }
  // A 4-byte buffer receives the first four characters with no terminator, hence the 4-length
  // string comparison.
  char small[4];  // the name is cut to its capacity
  IC_Name_StKSet(21, small);
  EXPECT_EQ("ic58", std::string(small, 4));
}

TEST_F(StKSetTest, WithoutHardwareTheImageAndTheEchoChangeButNothingIsSent) {
  SendToHardware_StKSet = false;
  DebugMode_StKSet = true;
  SendDAC8_StKSet(65, 200);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(200, SwitchState_StKSet[65]);
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  // The echo line shows the word in binary, then the name, address and value.
  EXPECT_EQ("1000000111001000   ic103b[65]  200", DefaultLines_Hooks[0]);
}

TEST_F(StKSetTest, DebugEchoOfDacsAndSwitches) {
  DebugMode_StKSet = true;
  SendDAC12_StKSet(21, 2048);
  ASSERT_EQ(4u, DefaultLines_Hooks.size());
  EXPECT_EQ("0001010001000000   ic58b [21] 2048", DefaultLines_Hooks[0]);
  EXPECT_EQ("0001010001010000   ", DefaultLines_Hooks[1]);
  EXPECT_EQ("0001010001110000   ", DefaultLines_Hooks[3]);
  ResetDefaults_Hooks();
  Set4Switches_StKSet(33, 5);
  SendSwitchValue_StKSet(33);
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  // Switch echoes spell the four bits as letters A to D, with a dash for each clear bit: 5 is
  // A-C-.
  EXPECT_EQ("0010000001010000   ic40  [33] A-C-", DefaultLines_Hooks[0]);
  EXPECT_EQ(4u + 1, Sent().size());
  InitModule_StKSet();
  EXPECT_FALSE(DebugMode_StKSet);
  // Re-initialising turns debug off and clears the image.
  EXPECT_EQ(Words(kRegisters_StKSet, 0), Image());
}

TEST_F(StKSetTest, WriteStateListsTheActiveChannelsPairs) {
  SendDAC12_StKSet(22, 100);
  Set4Switches_StKSet(29, 9);
  WriteState_StKSet();
  // On the disk channel, a blank line ends the pending text, then 18 two-column rows and a
  // single-column last row follow.
  ASSERT_EQ(1u + 18 + 1, DefaultLines_Hooks.size());
  EXPECT_EQ("", DefaultLines_Hooks[0]);  // the pending line ends first
  EXPECT_EQ("ic57a [22]  100        ic6   [29] A--D", DefaultLines_Hooks[1]);
  EXPECT_EQ("ic57b [23]    0        ic24  [34] ----", DefaultLines_Hooks[2]);
  EXPECT_EQ("free  [53]    0", DefaultLines_Hooks[19]);

  ResetDefaults_Hooks();
  State_StatoTypes.K.HardwareOptions = TFastTSlow_HardwareOptions;
  WriteState_StKSet();
  // The TFastTSlow option adds five rows plus one more line. With the ring channel active, the
  // listing has 17 rows.
  ASSERT_EQ(1u + 18 + 1 + 5 + 1, DefaultLines_Hooks.size());
  EXPECT_EQ("ic104a[66]    0        free  [40] ----", DefaultLines_Hooks[22]);
  EXPECT_EQ("ic114b[71]    0", DefaultLines_Hooks[25]);

  ResetDefaults_Hooks();
  State_StatoTypes.ActiveChannel = 1;
  WriteState_StKSet();
  ASSERT_EQ(1u + 17, DefaultLines_Hooks.size());
  EXPECT_EQ("ic9a  [78]    0        ic170b[51]    0", DefaultLines_Hooks[1]);
  EXPECT_EQ("ic9b  [79]    0        ic177a[14]    0", DefaultLines_Hooks[2]);
}

TEST_F(StKSetTest, InitFreeClearsTheFreeBanksAndSendsTheirPartners) {
  for (uint16_t a : {40, 41, 52, 53, 76, 77}) Set4Switches_StKSet(a, 0xF);
  InitFree_StKSet();
  // The free banks 40 and 53 are zeroed and sent together with their partners 41 and 52, which
  // keep 0xF. The high-bank pair 76/77 is handled only with the TFastTSlow option.
  EXPECT_EQ((Words{0x28F0, 0x340F}), Sent());
  ClearSent();
  State_StatoTypes.K.HardwareOptions = TFastTSlow_HardwareOptions;
  InitFree_StKSet();
  EXPECT_EQ((Words{0x28F0, 0x340F, 0x8C0F}), Sent());
  EXPECT_EQ(0, SwitchState_StKSet[77]);
  EXPECT_EQ(15, SwitchState_StKSet[76]);
}

// Every register the layer wrote reads back from the simulated head as the
// image holds it, cut to the register's width.
TEST_F(StKSetTest, TheSimulatedHeadDecodesWhatTheImageHolds) {
  Letter('N');
  CurrentRange_StKSetDisk(5);
  ExtAmplCurrentRange_StKSetDisk(10);
  VoltageFilter_StKSetRing(2);
  ControlBandwidth_StKSet(3);
  MuxChannel_StKSetDisk(12);
  for (uint16_t a = 0; a < 80; ++a) {
    switch (IC_Kind_StKSet(a)) {
      case Dac12_StKSet: SendDAC12_StKSet(a, static_cast<uint16_t>(0x1000 + 37 * a)); break;
      case Dac8_StKSet: SendDAC8_StKSet(a, static_cast<uint16_t>(0x100 + 3 * a)); break;
      default: break;
    }
  }
  InitFree_StKSet();
  TFastDacs_StKSetRing(17, 18);
  TRangeSwitches_StKSetDisk(3);
  for (uint16_t a = 0; a < 80; ++a) {
    const int32_t kind = IC_Kind_StKSet(a);
    // The head returns -1 for addresses it does not decode, and those are skipped.
    const int32_t mask = kind == Dac12_StKSet ? 0xFFF : kind == Dac8_StKSet ? 0xFF : 0xF;
    const int32_t head = Register_StatoKHeadSim(a);
    if (head >= 0) {
      EXPECT_EQ(SwitchState_StKSet[a] & mask, head) << a;
    }
  }
  // 0x1000 + 37 * 44 = 0x165C, which the 12-bit register cuts to 0x65C = 1628.
  EXPECT_EQ(0x1000 + 37 * 44 - 0x1000, Register_StatoKHeadSim(44));
  EXPECT_EQ(18, Register_StatoKHeadSim(72));
  EXPECT_EQ(-1, Register_StatoKHeadSim(80));
}

// On Tanq-A, bit 15 is set on the word for register 24, and the head reads it as 24, not as 64 +
// 24.
TEST_F(StKSetTest, OnATanqABit15MarksTheBoardNotTheBank) {
  Detach_StatoKHeadSim();
  Shutdown_Tanq();
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  Attach_StatoKHeadSim(StatoKHeadConfig());
  Set4Switches_StKSet(24, 4);
  SendSwitchValue_StKSet(24);
  EXPECT_EQ((Words{0x9804}), Sent());
  EXPECT_EQ(4, Register_StatoKHeadSim(24));
  EXPECT_EQ(-1, Register_StatoKHeadSim(64 + 24));
}

TEST_F(StKSetTest, TheHeadIsChosenByKindAndLetter) {
  StatoKHeadConfig c;
  EXPECT_TRUE(FromName_StatoKHeadSim("statok-E", c));
  EXPECT_EQ('E', c.letter);
  EXPECT_TRUE(FromName_StatoKHeadSim("statok-n", c));
  EXPECT_EQ('N', c.letter);
  // These show the name rules: the letter O, a missing letter, two letters, another prefix, an
  // empty string and null are all rejected. A lowercase letter is accepted as uppercase.
  for (const char* bad : {"statok-O", "statok-", "statok-EE", "statop-A", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(FromName_StatoKHeadSim(bad, c)) << (bad ? bad : "NIL");
  Detach_StatoKHeadSim();
  setenv("GALVORA_HEAD", "statok-K", 1);
  EXPECT_TRUE(AttachFromEnvironment_StatoKHeadSim());
  EXPECT_EQ('K', Config_StatoKHeadSim().letter);
  // A name that is not a head makes the attach fail and leaves no head attached.
  setenv("GALVORA_HEAD", "tanq-b", 1);
  Detach_StatoKHeadSim();
  EXPECT_FALSE(AttachFromEnvironment_StatoKHeadSim());
  EXPECT_FALSE(Attached_StatoKHeadSim());
  unsetenv("GALVORA_HEAD");
}

TEST_F(StKSetTest, TheSimulatedInterfaceBringsTheHeadTheEnvironmentNames) {
  Detach_StatoKHeadSim();
  setenv("GALVORA_SIMULATE", "tanq-b", 1);
  setenv("GALVORA_HEAD", "statok-E", 1);
  // Reset_TanqSim creates the simulated interface that GALVORA_SIMULATE names and attaches the
  // head that GALVORA_HEAD names; with both unset it creates neither.
  Reset_TanqSim();
  EXPECT_TRUE(Present_TanqSim());
  EXPECT_TRUE(Attached_StatoKHeadSim());
  EXPECT_EQ('E', Config_StatoKHeadSim().letter);
  unsetenv("GALVORA_HEAD");
  unsetenv("GALVORA_SIMULATE");
  Detach_StatoKHeadSim();
  Reset_TanqSim();
  EXPECT_FALSE(Present_TanqSim());
  EXPECT_FALSE(Attached_StatoKHeadSim());
}

}  // namespace
