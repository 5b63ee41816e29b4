// The simulated Stato P head on its own: strobed words handed to it the
// way the simulated interface delivers them, decoded into the two boards'
// register images.
#include "platform/head/StatoPHeadSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/head/StatoPHeadApi.h"
#include "platform/tanq/TanqSim.h"

namespace {

class StatoPHeadSimTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Detach_StatoPHeadSim();
    Reset_TanqSim();
  }
  static void Attach(StatoPChannel2_HeadSim channel2, int32_t port = 1) {
    StatoPHeadConfig config;
    config.port = port;
    config.channel2 = channel2;
    Attach_StatoPHeadSim(config);
  }
  // One command frame on the port: word, strobe low, word, idle.
  static void Strobe(uint16_t word, int32_t port = 1) {
    uint16_t w = static_cast<uint16_t>(word | 0x4000);
    DigitalOut_StatoPHeadApi(port, w);
    DigitalOut_StatoPHeadApi(port, static_cast<uint16_t>(w & ~0x4000));
    DigitalOut_StatoPHeadApi(port, w);
    DigitalOut_StatoPHeadApi(port, 0x4000);
  }
};

TEST_F(StatoPHeadSimTest, EachBoardTakesItsEnableWordAlwaysAndOtherWordsOnlyWhileEnabled) {
  Attach(StatoP2_StatoPChannel2);
  EXPECT_TRUE(Enabled_StatoPHeadSim(1));  // power-on: both take everything
  EXPECT_TRUE(Enabled_StatoPHeadSim(2));
  Strobe(0x0C0F);  // board 2 disabled
  Strobe(0x1E45);  // groups 30/31
  EXPECT_EQ(5, Register_StatoPHeadSim(1, 30));
  EXPECT_EQ(4, Register_StatoPHeadSim(1, 31));
  EXPECT_EQ(0, Register_StatoPHeadSim(2, 30));
  Strobe(0x0E0F);  // board 1 disabled too
  Strobe(0x0C0E);  // board 2 enabled again
  Strobe(0x1E0A);
  EXPECT_EQ(5, Register_StatoPHeadSim(1, 30));
  EXPECT_EQ(0xA, Register_StatoPHeadSim(2, 30));
  EXPECT_EQ(15, Register_StatoPHeadSim(1, 14));
  EXPECT_EQ(14, Register_StatoPHeadSim(2, 12));
  EXPECT_EQ(5u, Words_StatoPHeadSim().size());
}

TEST_F(StatoPHeadSimTest, ChannelTwoAbsentOrVexaTTakesNoStatoPWords) {
  for (StatoPChannel2_HeadSim c : {None_StatoPChannel2, VexaT_StatoPChannel2}) {
    Attach(c);
    Strobe(0x0C0E);
    Strobe(0x1E45);
    EXPECT_TRUE(Fitted_StatoPHeadSim(1));
    EXPECT_FALSE(Fitted_StatoPHeadSim(2));
    EXPECT_EQ(-1, Register_StatoPHeadSim(2, 30));
    EXPECT_EQ(std::vector<uint16_t>(64, 0), Image_StatoPHeadSim(2));
    EXPECT_EQ(5, Register_StatoPHeadSim(1, 30));
  }
  EXPECT_EQ(-1, Register_StatoPHeadSim(1, 64));
  EXPECT_EQ(-1, Register_StatoPHeadSim(3, 0));
  EXPECT_FALSE(Enabled_StatoPHeadSim(0));
}

TEST_F(StatoPHeadSimTest, DacsTakeTheirValuesOnlyWhenLoaded) {
  Attach(None_StatoPChannel2);
  // Dual 12-bit DAC at 16/17: nibbles are held until the load word.
  for (uint16_t w : {0x104C, 0x105B, 0x106A}) Strobe(w);
  EXPECT_EQ(0, Register_StatoPHeadSim(1, 17));
  Strobe(0x1070);
  EXPECT_EQ(0xABC, Register_StatoPHeadSim(1, 17));
  EXPECT_EQ(0, Register_StatoPHeadSim(1, 16));
  Strobe(0x1001);
  Strobe(0x1030);  // one nibble changed, the others held from before
  EXPECT_EQ(1, Register_StatoPHeadSim(1, 16));
  Strobe(0x1170);  // the odd address of a dual DAC reaches no chip
  Strobe(0x0F05);  // nor the odd address of a switch pair
  EXPECT_EQ(0xABC, Register_StatoPHeadSim(1, 17));
  EXPECT_EQ(0, Register_StatoPHeadSim(1, 15));

  // 16-bit DAC: the byte registers, then data 0 at the DAC's address.
  Strobe(0x2C34);
  Strobe(0x3012);
  EXPECT_EQ(0, Register_StatoPHeadSim(1, 43));
  Strobe(0x2B01);  // not a load
  EXPECT_EQ(0, Register_StatoPHeadSim(1, 43));
  Strobe(0x2B00);
  EXPECT_EQ(0x1234, Register_StatoPHeadSim(1, 43));
  EXPECT_EQ(0x34, Register_StatoPHeadSim(1, 44));
  EXPECT_EQ(0x12, Register_StatoPHeadSim(1, 48));
  Strobe(0x37C8);  // 8-bit DAC 55
  EXPECT_EQ(200, Register_StatoPHeadSim(1, 55));
}

TEST_F(StatoPHeadSimTest, OnlyAFallingStrobeLatchesAndTheBankBitIsIgnored) {
  Attach(None_StatoPChannel2, 0);
  DigitalOut_StatoPHeadApi(0, 0xDE45);  // strobe high: nothing yet
  DigitalOut_StatoPHeadApi(1, 0x1E45);  // another port
  EXPECT_TRUE(Words_StatoPHeadSim().empty());
  DigitalOut_StatoPHeadApi(0, 0x9E45);  // bit 15 as a Tanq-A sets it
  DigitalOut_StatoPHeadApi(0, 0x9E45);
  EXPECT_EQ((std::vector<uint16_t>{0xDE45}), Words_StatoPHeadSim());
  EXPECT_EQ(5, Register_StatoPHeadSim(1, 30));
}

TEST_F(StatoPHeadSimTest, MultiplexerPutsOutTheSelectedInputAsTheRegistersDecodeIt) {
  Attach(None_StatoPChannel2);
  StatoPHeadAnalog analog;
  analog.boosterSense = 3.9;
  SetAnalog_StatoPHeadSim(analog);
  double da[8] = {0, 0, 0, 2.0, 0, 0, 0, 0};
  struct Case {
    std::vector<uint16_t> words;
    double volts;
  };
  const Case cases[] = {
      {{0x2880}, 10.0},                  // 10 V reference
      {{0x2890}, 0.0},                   // ground
      {{0x28E0}, 3.9},                   // booster sense
      {{0x1A40}, 390.0},                 // x100 on
      {{0x1A00, 0x2C80, 0x308C, 0x2B00, 0x28B0}, 1.0},  // init DAC 32768 + 3200
      {{0x1E08, 0x2850}, 0.4},           // stimulus DA 3 through the /5 range
      {{0x1E0E}, 0.004},                 // the /500 range
      {{0x28A0}, 0.0},                   // an input not modelled
  };
  for (const Case& c : cases) {
    for (uint16_t w : c.words) Strobe(w);
    double volts = -1;
    ASSERT_TRUE(MuxOutput_StatoPHeadSim(da, volts));
    EXPECT_NEAR(volts, c.volts, 1e-12) << std::hex << c.words.back();
  }
  // Gain and offset of the multiplexer; a dead head gives its offset only.
  Strobe(0x2880);
  analog.muxGain = 0.5;
  analog.muxOffset = 0.25;
  SetAnalog_StatoPHeadSim(analog);
  double volts = 0;
  ASSERT_TRUE(MuxOutput_StatoPHeadSim(da, volts));
  EXPECT_DOUBLE_EQ(volts, 5.25);
  // The multiplexer AD output off, or the board disabled: nobody drives AD 7.
  Strobe(0x2280);
  EXPECT_FALSE(MuxOutput_StatoPHeadSim(da, volts));
  EXPECT_FALSE(AnalogIn_StatoPHeadApi(7, da, volts));
  Strobe(0x2200);
  EXPECT_TRUE(AnalogIn_StatoPHeadApi(7, da, volts));
  EXPECT_TRUE(AnalogIn_StatoPHeadApi(6, da, volts));  // the current monitor
  EXPECT_FALSE(AnalogIn_StatoPHeadApi(8, da, volts));
  Strobe(0x0E0F);
  EXPECT_FALSE(MuxOutput_StatoPHeadSim(da, volts));
}

// Both boards' test input hangs on the Loxar D's test output (the
// program's DA 10, handed over after the unit's four DA outputs); behind a
// Tanq board, which has no output for DA 10, it reads 0 V.
TEST_F(StatoPHeadSimTest, TheTestInputOfBothBoardsIsTheLoxarDsTestOutput) {
  const double da[8] = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
  struct Case {
    TanqSimBoard interface;
    uint16_t path;  // register 31 (test DAC path) through its pair's word
    uint16_t mux;   // multiplexer input
    double volts;
  };
  const Case cases[] = {
      {LoxarD_TanqSim, 0x1E10, 0x2870, 4.5},  // path 2: through the current filter (input 7)
      {LoxarD_TanqSim, 0x1E20, 0x28D0, 4.5},  // path 1: through the voltage filter (input 13)
      {LoxarD_TanqSim, 0x1E20, 0x2870, 0.0},  // the other path's node stays at 0 V
      {LoxarD_TanqSim, 0x1E00, 0x28D0, 0.0},  // no path
      {None_TanqSim, 0x1E10, 0x2870, 0.0},
      {None_TanqSim, 0x1E20, 0x28D0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.path) + " " + std::to_string(c.mux) + (c.interface == None_TanqSim ? " Tanq" : ""));
    StatoPHeadConfig config;
    config.port = 1;
    config.channel2 = StatoP2_StatoPChannel2;
    config.interface = c.interface;
    Attach_StatoPHeadSim(config);
    Strobe(c.path);  // both boards take it
    Strobe(c.mux);
    double volts = -1;
    ASSERT_TRUE(MuxOutput_StatoPHeadSim(da, volts));
    EXPECT_DOUBLE_EQ(volts, c.volts) << "board 1";
    Strobe(0x0E0F);  // board 1 disabled: board 2 drives the multiplexer
    volts = -1;
    ASSERT_TRUE(MuxOutput_StatoPHeadSim(da, volts));
    EXPECT_DOUBLE_EQ(volts, c.volts) << "board 2";
    Detach_StatoPHeadSim();
  }
}

TEST_F(StatoPHeadSimTest, StatusWordOwnsBitsEightToTenOfTheDigitalInput) {
  Attach(StatoP2_StatoPChannel2);
  EXPECT_EQ(0x00FF, DigitalIn_StatoPHeadApi(0, 0x07FF));
  StatoPHeadAnalog analog;
  analog.status = 1024 | 256 | 1;  // bit 0 is not the head's
  SetAnalog_StatoPHeadSim(analog);
  EXPECT_EQ(0x8500, DigitalIn_StatoPHeadApi(0, 0x8000));
  EXPECT_EQ(0x0003, DigitalIn_StatoPHeadApi(1, 0x0003));
  Detach_StatoPHeadSim();
  EXPECT_EQ(0x0003, DigitalIn_StatoPHeadApi(0, 0x0003));
}

TEST_F(StatoPHeadSimTest, TheEnvironmentChoosesTheHeadWithTheSimulatedInterface) {
  StatoPHeadConfig config;
  EXPECT_FALSE(FromName_StatoPHeadSim(nullptr, config));
  EXPECT_FALSE(FromName_StatoPHeadSim("stato-k", config));
  ASSERT_TRUE(FromName_StatoPHeadSim("stato-p8", config));
  EXPECT_EQ(VexaT_StatoPChannel2, config.channel2);
  // The same names in capitals: the interface's name is taken in either case.
  ASSERT_TRUE(FromName_StatoPHeadSim("STATO-P2", config));
  EXPECT_EQ(StatoP2_StatoPChannel2, config.channel2);

  setenv("GALVORA_SIMULATE", "tanq-b", 1);
  setenv("GALVORA_HEAD", "stato-p2", 1);
  Reset_TanqSim();
  EXPECT_TRUE(Present_TanqSim());
  EXPECT_TRUE(Attached_StatoPHeadSim());
  EXPECT_TRUE(Fitted_StatoPHeadSim(2));
  unsetenv("GALVORA_HEAD");
  unsetenv("GALVORA_SIMULATE");
  Detach_StatoPHeadSim();
  Reset_TanqSim();
  EXPECT_FALSE(Present_TanqSim());
  EXPECT_FALSE(Attached_StatoPHeadSim());
}

}  // namespace
