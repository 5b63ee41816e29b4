/*
 * Checks how command words for the measuring head are cached and sent through a board's digital
 * output. Each command becomes a frame of output samples, and frames for the same port join in
 * TheCache. The cache goes out when another board operation, another port, a full cache or
 * switching the cache off requires it. A head simulator attached to the board records the words it
 * accepts and its registers, so the tests compare the cached samples, the words that reached the
 * head and the final digital output. Protocol lines, the closed interface, the immediate VexaE
 * frame and the Trivo checks are covered too.
 */
#include <vector>

#include "TanqFixture.h"
#include "daq/VelnorBoards.h"
#include "platform/head/HeadSim.h"

namespace {

class VelnorBoardsTest : public TanqFixture {
 protected:
  void TearDown() override {
    Detach_HeadSim();
    TanqFixture::TearDown();
  }
  // Copies the first CachedSamples 16-bit words of TheCache, so a whole cached frame can be
  // compared at once.
  static std::vector<uint16_t> Cache() {
    return std::vector<uint16_t>(reinterpret_cast<uint16_t*>(TheCache),
                                 reinterpret_cast<uint16_t*>(TheCache) + CachedSamples);
  }
};

TEST_F(VelnorBoardsTest, CachedVexaNCommandsJoinOnTheDedicatedPortAndReachTheHeadInOrder) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  Attach_HeadSim(1);
  SetProperties_VelnorBoards(true, false);
  // Each frame is 0xC000 | command, the same word with bit 14 cleared, the word again, then the
  // idle 0x4000. The second command replaces the first frame's idle word, giving 7 samples instead
  // of 8.
  SendToVexaNPort_VelnorBoards(9, 0x0112, false);
  SendToVexaNPort_VelnorBoards(9, 0x0234, false);
  const uint16_t w1 = 0xC112, w2 = 0xC234;
  EXPECT_EQ((std::vector<uint16_t>{w1, 0x8112, w1, w2, 0x8234, w2, 0x4000}), Cache());
  EXPECT_EQ(2, CachedCommands);
  EXPECT_TRUE(Words_HeadSim().empty());  // nothing left the interface yet
  int32_t samples = 0;
  int16_t* address = nullptr;
  int16_t idle = 0;
  GetCache_VelnorBoards(samples, address, idle);
  EXPECT_EQ(7, samples);
  EXPECT_EQ(TheCache, address);
  EXPECT_EQ(0x4000, idle);
  // Any board operation flushes the cache first.
  SetDacReal_Tanq(0, 1.0);
  EXPECT_EQ(0, CachedSamples);
  EXPECT_EQ((std::vector<uint16_t>{w1, w2}), Words_HeadSim());
  // The command's high byte picks the register above 64 and its low byte is stored there: 0x0112
  // puts 0x12 in register 65.
  EXPECT_EQ(0x12, Register_HeadSim(64 + 1));
  EXPECT_EQ(0x34, Register_HeadSim(64 + 2));
  // After the flush the port's output rests at the idle word.
  EXPECT_EQ(0x4000, DigitalOut_TanqSim(1));
}

TEST_F(VelnorBoardsTest, TanqACommandsShareTheDigitalWordAndJoinToNineSamples) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  EXPECT_EQ(0x4000, GetDigitalOutState_Tanq());
  Attach_HeadSim(0);
  SetProperties_VelnorBoards(true, false);
  // On Tanq-A the joined frame opens and closes with 0xC000 and ends on the remembered output word
  // 0x4000, so two commands take 9 samples.
  SendToStatoKPort_VelnorBoards(8, 0x0501);
  SendToStatoKPort_VelnorBoards(8, 0x0602);
  const uint16_t s = 0x4000, e = 0xC000, w1 = 0xC501, w2 = 0xC602;
  EXPECT_EQ((std::vector<uint16_t>{e, w1, 0x8501, w1, w2, 0x8602, w2, e & 0xFBFF, s}), Cache());
  // Waiting sends the cached frame out.
  Wait_VelnorBoards(0.0);
  EXPECT_EQ((std::vector<uint16_t>{w1, w2}), Words_HeadSim());
  EXPECT_EQ(s, DigitalOut_TanqSim(0));
  // The chip-select mask clears bit 10 of the remembered word.
  SetDigValue_Tanq(0x0400);
  // The true flag applies the chip-select mask, so the 0x0400 set just before is gone from the
  // remembered word afterwards.
  SendToVexaNPort_VelnorBoards(8, 0x0101, true);
  EXPECT_EQ(0x4000, GetDigitalOutState_Tanq());
  int32_t samples = 0;
  int16_t* address = nullptr;
  int16_t idle = 0;
  GetCache_VelnorBoards(samples, address, idle);
  EXPECT_EQ(static_cast<int16_t>(0xC000), idle);
}

TEST_F(VelnorBoardsTest, ACacheFlushesOnAnotherPortWhenFullAndWhenSwitchedOff) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  Attach_HeadSim(1);
  SetProperties_VelnorBoards(true, false);
  SendToVexaNPort_VelnorBoards(9, 0x0101, false);
  SendToVexaNPort_VelnorBoards(12, 0x0202, false);  // another port: the first goes out
  EXPECT_EQ((std::vector<uint16_t>{0xC101}), Words_HeadSim());
  // The new port's single frame stays cached: 4 samples on port 12.
  EXPECT_EQ(12, CachedDigOut);
  EXPECT_EQ(4, CachedSamples);
  ClearCache_VelnorBoards();

  // 2044 samples cached: a 4-sample frame would fit joined (2047) but the
  // check uses the whole frame, so the cache goes out first.
  for (int32_t i = 0; i < 681; ++i) SendToVexaNPort_VelnorBoards(9, i & 0xFF, false);
  ASSERT_EQ(2044, CachedSamples);
  // 2044 + 4 exceeds the limit, so the 681 cached words go out and this command starts a new
  // 4-sample frame; the next command joins it, giving 7.
  SendToVexaNPort_VelnorBoards(9, 0x0102, false);
  SendToVexaNPort_VelnorBoards(9, 0x0103, false);
  EXPECT_EQ(2, CachedCommands);
  EXPECT_EQ(7, CachedSamples);
  // The extra 1 is the 0xC101 sent earlier; ClearCache_VelnorBoards dropped the port-12 frame
  // without sending it.
  EXPECT_EQ(681u + 1, Words_HeadSim().size());
  // MaxSamples keeps the largest cache size reached.
  EXPECT_EQ(2044, MaxSamples);

  // Switching the cache off outputs it; then every command goes out at once.
  SetProperties_VelnorBoards(false, false);
  EXPECT_EQ(0, CachedSamples);
  // Flushing the two cached commands adds 2 words.
  EXPECT_EQ(681u + 3, Words_HeadSim().size());
  SendToVexaNPort_VelnorBoards(9, 0x0104, false);
  EXPECT_EQ(681u + 4, Words_HeadSim().size());
  EXPECT_EQ(1, CachedCommands);  // counted even without the cache
}

TEST_F(VelnorBoardsTest, ProtocolLinesAndTracking) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  ResetDefaults_Hooks();
  // The second true turns tracking on, which adds the StartTracking line as the third default
  // line.
  SetProperties_VelnorBoards(true, true);
  ASSERT_EQ(3u, DefaultLines_Hooks.size());
  EXPECT_EQ("StartTracking ", DefaultLines_Hooks[2]);
  SendToVexaNPort_VelnorBoards(9, 0x0101, false);
  FlushCache_VelnorBoards();
  ASSERT_EQ(4u, DefaultLines_Hooks.size());
  const std::string& line = DefaultLines_Hooks[3];
  EXPECT_EQ("CACHE: ", line.substr(0, 7));
  // The line ends in three nine-character fields, here 1, 4 and 4 for one cached command in a
  // four-sample frame.
  EXPECT_EQ("        1        4        4", line.substr(line.size() - 27));
}

TEST_F(VelnorBoardsTest, ClosedInterfaceDropsCommandsButTheVexaEFrameKeepsTheWord) {
  // No board is open in this test.
  SetProperties_VelnorBoards(true, false);
  SendToVexaNPort_VelnorBoards(9, 0x0101, false);
  EXPECT_EQ(0, CachedSamples);
  EXPECT_EQ(0, CachedCommands);
  SetDigValue_Tanq(0x8001);
  SendToVexaEPort_VelnorBoards(8, 0x1234);
  // The VexaE frame still updates the remembered word: 0x8001 comes back as 0x4001.
  EXPECT_EQ(0x4001, GetDigitalOutState_Tanq());
  EXPECT_FALSE(TrivoPresent_VelnorBoards());
  // Presence follows the Trivo.On marker file.
  temp_folder::Put(P("Trivo.On"), "");
  EXPECT_TRUE(TrivoPresent_VelnorBoards());
  EXPECT_TRUE(TrivoInitialize_VelnorBoards());
}

TEST_F(VelnorBoardsTest, VexaEFrameStrobesAtOnceAndTheExtensionBoardGetsFourBits) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  Attach_HeadSim(1);
  // The VexaE frame bypasses the cache and goes out at once: 0x8234 reaches the head as 0x4234.
  SendToVexaEPort_VelnorBoards(9, 0x8234);
  EXPECT_EQ((std::vector<uint16_t>{0x4234}), Words_HeadSim());
  ClearWords_HeadSim();
  SetProperties_VelnorBoards(true, false);
  InitLoxarExtBoard_VelnorBoards(9);
  FlushCache_VelnorBoards();
  // The extension board gets four words for register 0x2D, each with one of bits 4 to 7 set; the
  // last, 0x80, remains in the register.
  EXPECT_EQ((std::vector<uint16_t>{0xED10, 0xED20, 0xED40, 0xED80}), Words_HeadSim());
  EXPECT_EQ(0x80, Register_HeadSim(64 + 0x2D));
}

// The digital input word reads the output word back, so the box's loop-back
// test finds no box.
TEST_F(VelnorBoardsTest, TrivoLoopBackWithoutABox) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  // The loop-back test fails, and the output is left at 0x4000.
  EXPECT_FALSE(TrivoInitialize_VelnorBoards());
  EXPECT_EQ(0x4000, DigitalOut_TanqSim(0));
}

}  // namespace
