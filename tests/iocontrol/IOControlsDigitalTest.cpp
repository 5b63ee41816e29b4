// The user's digital output bits, single-bit mode, the digital input, the
// DA fields and the operations other parts call, against the simulated
// interface; the refusals while a series or a gap-free run is under way.
#include <string>
#include <vector>

#include "IOControlsFixture.h"

namespace {

class IOControlsDigitalTest : public IOControlsFixture {
 protected:
  void SetUp() override {
    IOControlsFixture::SetUp();
    Settings_Setup.ShowDigIn = true;
    Settings_Setup.ShowDigOut = true;
    Settings_Setup.ShowDacs = true;
  }
  static uint16_t Port() { return DigitalOut_TanqSim(0); }
};

TEST_F(IOControlsDigitalTest, OnlyTheUserBitsChange) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(255, LowMask_IOControls);
  EXPECT_EQ(8, It(6).digits);
  EXPECT_EQ(16, It(8).digits);
  DigitalOutState = static_cast<int16_t>(0x5A00);
  SetDigs_IOControls(0xFFFF);
  EXPECT_EQ(0x5AFF, Port());
  EXPECT_EQ(0x5AFF, static_cast<uint16_t>(DigitalOutState));
  EXPECT_EQ(0xFF, Var<uint16_t>(6));
  EXPECT_EQ(0xFF, Var<int32_t>(7));
  EXPECT_TRUE(Lines().empty());  // no echo

  iocontrol_test::portWrites.clear();
  SetDig_IOControls(8, true);  // above DigOutHigh
  SetDig_IOControls(-1, true);
  SetDig_IOControls(40, false);
  EXPECT_TRUE(iocontrol_test::portWrites.empty());
  SetDig_IOControls(3, false);
  EXPECT_EQ(0x5AF7, Port());

  // The port is written again with the remembered word.
  SetDigValue_Tanq(0x0001);
  DigitalOutState = static_cast<int16_t>(0x00F0);
  ResetDigs_IOControls();
  EXPECT_EQ(0x00F0, Port());
  EXPECT_EQ(0xF0, Var<uint16_t>(6));

  // Remembered only: the port keeps its word.
  UpdateDigitals_IOControls(0x0003);
  EXPECT_EQ(0x00F0, Port());
  EXPECT_EQ(3, Var<int32_t>(7));
}

TEST_F(IOControlsDigitalTest, BoxesWordAndSingleBitMode) {
  ASSERT_NE(Open(), nullptr);
  // Ticking box 3 while box 1 is set puts out both, with an echo line.
  Var<uint16_t>(6) = 0x0002;
  Use(6, 3);
  Var<uint16_t>(6) = 0x000A;
  Use(6, 3);
  EXPECT_EQ(0x000A, Port());
  EXPECT_EQ("digital out:    10 - 00001010", Lines().back());

  // Single bit: only the box just ticked; unticking clears all.
  Settings_Setup.OneDigBit = true;
  SetDigs_IOControls(0x0002);
  Var<uint16_t>(6) = 0x000A;
  Use(6, 3);
  EXPECT_EQ(0x0008, Port());
  Var<uint16_t>(6) = 0x0000;
  Use(6, 3);
  EXPECT_EQ(0x0000, Port());

  // Dragging the word moves the boxes only; the release puts it out once,
  // reduced to its highest bit.
  iocontrol_test::portWrites.clear();
  Var<int32_t>(7) = 3;
  Use(7, 1);
  Var<int32_t>(7) = 6;
  Use(7, 1);
  EXPECT_EQ(6, Var<uint16_t>(6));
  EXPECT_TRUE(iocontrol_test::portWrites.empty());
  Use(7, 3);
  EXPECT_EQ(0x0004, Port());
  EXPECT_EQ(4, Var<int32_t>(7));
  ASSERT_FALSE(iocontrol_test::portWrites.empty());
  for (uint16_t w : iocontrol_test::portWrites) EXPECT_EQ(0x0004, w);  // never the dragged 3 or 6

  // Switching the mode on with a word of 5 puts out 4.
  Settings_Setup.OneDigBit = false;
  SetDigs_IOControls(5);
  Settings_Setup.OneDigBit = true;
  Use(9, 3);
  EXPECT_EQ(0x0004, Port());

  // Photometry forbids the mode.
  SetDigMode_IOControls(false);
  EXPECT_FALSE(Settings_Setup.OneDigBit);
  EXPECT_FALSE(It(9).enabled);
}

TEST_F(IOControlsDigitalTest, OutputsAreRefusedDuringASeriesOrAGapFreeRun) {
  ASSERT_NE(Open(), nullptr);
  SetDigs_IOControls(0x0011);
  const struct {
    bool series, gapFree;
    const char* line;
  } cases[] = {
      {true, false, "!Function cannot run while acquiring a Series!"},
      {false, true, "!DA- and AD-functions are NOT allowed during gap-free acquisition!"},
      {true, true, "!DA- and AD-functions are NOT allowed during gap-free acquisition!"},
  };
  for (const auto& c : cases) {
    State_StimBase.Acquiring = c.series;
    iocontrol_test::gapFree = c.gapFree;
    DefaultLines_Hooks.clear();
    Click(5);  // "Clear"
    EXPECT_EQ(0x0011, Port()) << c.line;
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(c.line, Lines().back());
    for (int32_t item : {6, 7, 9, 13}) EXPECT_TRUE(Dialog_IOControls.helpProc(item)) << item;
    EXPECT_FALSE(Dialog_IOControls.helpProc(22));
  }
  // The operations other parts call refuse during a series.
  iocontrol_test::gapFree = false;
  State_StimBase.Acquiring = true;
  DefaultLines_Hooks.clear();
  SetDigs_IOControls(0);
  Use(13, 3);
  EXPECT_EQ(0x0011, Port());
  EXPECT_EQ(0.0, DacVolts_TanqSim(0));
  ASSERT_EQ(2u, Lines().size());
  EXPECT_EQ('!', Lines()[0][0]);
  EXPECT_EQ("!cannot set a DAC during acquisition! ", Lines()[1]);

  State_StimBase.Acquiring = false;
  Click(5);
  EXPECT_EQ(0x0000, Port());
}

TEST_F(IOControlsDigitalTest, DaFieldPutsOutOnceAtTheRelease) {
  ASSERT_NE(Open(), nullptr);
  IO_Digitizer.Dac[0].Scale = 2.0;
  Var<double>(13) = 0.5;
  Use(13, 1);
  EXPECT_EQ(0.0, DacVolts_TanqSim(0));
  EXPECT_TRUE(Lines().empty());
  Var<double>(13) = 1.0;
  Use(13, 3);
  EXPECT_NEAR(1.0, DacVolts_TanqSim(0), 1e-3);
  EXPECT_EQ(0.5, IO_Digitizer.Dac[0].Holding);
  EXPECT_EQ(std::vector<std::string>{"DA-0 =   1.000 V. "}, Lines());
}

TEST_F(IOControlsDigitalTest, DaOperationsOfOtherParts) {
  ASSERT_NE(Open(), nullptr);
  IO_Digitizer.Dac[0].Scale = 0.5;
  SetDacWithScaleOption_IOControls(0, 2.0, true);
  EXPECT_NEAR(1.0, DacVolts_TanqSim(0), 1e-3);
  EXPECT_EQ(2.0, IO_Digitizer.Dac[0].Holding);
  EXPECT_EQ(1.0, Var<double>(13));
  Refresh_IOControls();
  EXPECT_NEAR(1.0, Var<double>(13), 1e-9);

  SetDacWithScaleOption_IOControls(1, 1.5, false);
  EXPECT_NEAR(1.5, DacVolts_TanqSim(1), 1e-3);
  EXPECT_EQ(1.5, IO_Digitizer.Dac[1].Holding);
  IO_Digitizer.Dac[2].Scale = 0.0;
  SetDacWithScaleOption_IOControls(2, 1.0, false);
  EXPECT_EQ(0.0, IO_Digitizer.Dac[2].Holding);

  SetDac_IOControls(3, -2.0);
  EXPECT_NEAR(-2.0, DacVolts_TanqSim(3), 1e-3);
  EXPECT_EQ(-2.0, IO_Digitizer.Dac[3].Holding);

  // Channels the interface lacks: the line, nothing put out or stored.
  DefaultLines_Hooks.clear();
  SetDac_IOControls(NumberDacChannels_TanqBase, 1.0);
  SetDac_IOControls(-1, 1.0);
  SetDacWithScaleOption_IOControls(9, 1.0, true);
  ScaleAndUpdateDac_IOControls(8, 1.0);
  EXPECT_EQ((std::vector<std::string>{" ## SetDac: illegal DA-channel: " + std::to_string(NumberDacChannels_TanqBase) + " ## ",
                                      " ## SetDac: illegal DA-channel: -1 ## ",
                                      " ## SetDac: illegal DA-channel: 9 ## "}),
            Lines());

  // Reset shows 0 V everywhere and puts nothing out.
  ResetDacs_IOControls();
  for (int32_t n = 0; n < NumberDacChannels_TanqBase; ++n) EXPECT_EQ(0.0, Var<double>(13 + n)) << n;
  for (const auto& c : IO_Digitizer.Dac) EXPECT_EQ(0.0, c.Holding);
  EXPECT_NEAR(-2.0, DacVolts_TanqSim(3), 1e-3);
}

TEST_F(IOControlsDigitalTest, DigitalInputIsReadUnlessASeriesRuns) {
  ASSERT_NE(Open(), nullptr);
  SetDigs_IOControls(0x0042);  // the loop-back answers with the output word
  EXPECT_EQ(0x0042, State_StimBase.DigitalIn[0]);
  UpdateDigIn_IOControls(0x0101);
  EXPECT_EQ(0x0101, Var<uint16_t>(8));
  State_StimBase.Acquiring = true;
  DefaultLines_Hooks.clear();
  Dialog_IOControls.items[8]->executeProc();
  EXPECT_EQ(std::vector<std::string>{"!cannot read the digital-in port during acquisition! "}, Lines());
  EXPECT_EQ(0x0101, State_StimBase.DigitalIn[0]);
}

}  // namespace
