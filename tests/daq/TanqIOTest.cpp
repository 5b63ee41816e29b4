/*
 * Checks the Tanq board layer's unit conversions, its behaviour with no board open, and its
 * outputs, inputs, clipping bits and input ranges on simulated boards. The fixture gives every
 * test a fresh layer and a fresh board under a fake clock, and each loop shuts the layer down
 * before opening the next board kind. Board() makes the model cell a divider, so an output's volts
 * come back on the input of the same number, multiplied by the gain factor.
 */
#include <cmath>

#include "TanqFixture.h"
#include "core/Hooks.h"

namespace {

using TanqIOTest = TanqFixture;

// Units are volts times the factor, rounded with halves away from zero and clipped to
// -32768..32767, and v is set to units over factor: 10.24 x 3200 = 32768 clips to 32767 and gives
// back 10.2396875 V, and 0.00015625 x 3200 = 0.5 rounds to 1.
TEST_F(TanqIOTest, VoltsToUnitsClipsAndGivesBackTheVoltsProduced) {
  const struct {
    double volts, factor;
    int32_t units;
    double produced;
  } cases[] = {
      {10.24, 3200, 32767, 10.2396875}, {-10.3, 3200, -32768, -10.24}, {1.00001, 3200, 3200, 1.0},
      {0.00015625, 3200, 1, 1.0 / 3200}, {-0.00015625, 3200, -1, -1.0 / 3200},  // halves away from zero
      {10.2, 3300, 32767, 32767 / 3300.0}, {-10.2, 3300, -32768, -32768 / 3300.0},  // a calibrated factor
  };
  for (const auto& c : cases) {
    DacUnitsPerVolt_TanqBase[0] = c.factor;
    double v = c.volts;
    EXPECT_EQ(c.units, VoltsToDacUnits_Tanq(0, v)) << c.volts << " " << c.factor;
    EXPECT_NEAR(c.produced, v, 1e-12) << c.volts << " " << c.factor;
  }
  // 3200 units at 6400 units per volt read as 0.5 V.
  AdcUnitsPerVolt_TanqBase[3] = 6400;
  EXPECT_DOUBLE_EQ(0.5, AdcUnitsToVolts_Tanq(3, 3200));
  EXPECT_DOUBLE_EQ(0.25, AdcRealUnitsToVolts_Tanq(3, 1600.0));
}

TEST_F(TanqIOTest, ClosedInterfaceRemembersTheDigitalWordAndReadsNothing) {
  // With no board open these calls hand back the channel passed; the digital word is remembered
  // and read back, and analog reads give 0.
  EXPECT_EQ(14, SetDacReal_Tanq(14, 1.0));
  EXPECT_EQ(-1, SetDacReal_Tanq(-1, 1.0));
  EXPECT_EQ(0, SetDacReal_Tanq(0, 1.0));
  SetDigValue_Tanq(5);
  EXPECT_EQ(5, GetDigitalOutState_Tanq());
  EXPECT_EQ(5, ReadDigitalIO_Tanq());
  EXPECT_EQ(0, ReadAdc_Tanq(0));
  EXPECT_EQ(0, ReadDigital_Tanq(16));
  EXPECT_EQ(0u, ReadClippingAndClear_Tanq());
  double volts[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  int16_t digital[2] = {9, 9};
  EXPECT_TRUE(ReadAll_Tanq(volts, 3, digital, 1e-4));
  EXPECT_EQ(0.0, volts[3]);
  EXPECT_EQ(5, digital[0]);
}

// The outputs reach the simulated board and come back through the model
// cell (input k reads output k, a divider of gain 1).
TEST_F(TanqIOTest, ImmediateOutputsAndInputsOnEachBoard) {
  const struct {
    TanqSimBoard sim;
    uint8_t kind;
  } boards[] = {{TanqA_TanqSim, TanqA_BoardKind}, {TanqB_TanqSim, TanqB_BoardKind}, {TanqH_TanqSim, LoxarH_BoardKind}};
  for (const auto& b : boards) {
    ASSERT_TRUE(Open(Board(b.sim), b.kind)) << Error();
    EXPECT_EQ(0, SetDacReal_Tanq(1, 2.5));
    EXPECT_NEAR(2.5, DacVolts_TanqSim(1), 1e-9) << int(b.kind);
    // 2.5 V reads as 8000 units, which is 3200 units per volt.
    EXPECT_EQ(8000, ReadAdc_Tanq(1)) << int(b.kind);
    EXPECT_NEAR(2.5, ReadAdcReal_Tanq(1), 1e-9);
    SetDigValue_Tanq(0x1234);
    EXPECT_EQ(0x1234, DigitalOut_TanqSim(0)) << int(b.kind);
    EXPECT_EQ(0x1234, ReadDigitalIO_Tanq()) << int(b.kind);
    double volts[16] = {};
    int16_t digital[2] = {};
    ASSERT_TRUE(ReadAll_Tanq(volts, 30, digital, 100e-6)) << Error();  // 30: all inputs there are
    EXPECT_NEAR(2.5, volts[1], 1e-9) << int(b.kind);
    EXPECT_NEAR(0.0, volts[0], 1e-9);
    EXPECT_EQ(0x1234, digital[0]) << int(b.kind);
    EXPECT_EQ(0u, ReadClippingAndClear_Tanq());
    Shutdown_Tanq();
  }
}

TEST_F(TanqIOTest, ZeroDacsPutsEveryOutputAtRest) {
  const struct {
    TanqSimBoard sim;
    uint8_t kind;
    uint16_t word, port;
    int16_t state;
  } boards[] = {{TanqA_TanqSim, TanqA_BoardKind, 0x4000, 0, 0x4000},
                {TanqB_TanqSim, TanqB_BoardKind, 0, 0x4000, 0},
                {TanqH_TanqSim, LoxarH_BoardKind, 0, 0x4000, 0}};
  for (const auto& b : boards) {
    ASSERT_TRUE(Open(Board(b.sim), b.kind)) << Error();
    SetDacReal_Tanq(2, -3.0);
    SetDigValue_Tanq(0x0F0F);
    ASSERT_TRUE(ZeroDacs_Tanq()) << Error();
    EXPECT_EQ(0.0, DacVolts_TanqSim(2)) << int(b.kind);
    // On Tanq A the rest word 0x4000 goes to digital output 0 and becomes the layer's state; on B
    // and H it goes to output 1, and the state is 0.
    EXPECT_EQ(b.word, DigitalOut_TanqSim(0)) << int(b.kind);
    EXPECT_EQ(b.port, DigitalOut_TanqSim(1)) << int(b.kind);
    EXPECT_EQ(b.state, GetDigitalOutState_Tanq()) << int(b.kind);
    Shutdown_Tanq();
  }
}

TEST_F(TanqIOTest, TanqHClippingOfRackTwoInputsReadsAsBitsFourToSeven) {
  TanqSimConfig c = Board(TanqH_TanqSim, 4.0);
  c.racks = 2;
  ASSERT_TRUE(Open(c, LoxarH_BoardKind)) << Error();
  // With gain factor 4, 5 V reads as 20 V and clips; inputs of rack two set bits 4 to 7, so input
  // 2 of that rack sets bit 6, and reading the bits clears them.
  SetDacReal_Tanq(6, 5.0);  // output 2 of rack 2: input 10 (rack 2, input 2) reads 20 V
  ReadAdc_Tanq(10);
  EXPECT_EQ(1u << 6, ReadClippingAndClear_Tanq());
  EXPECT_EQ(0u, ReadClippingAndClear_Tanq());
}

TEST_F(TanqIOTest, TanqBInputRangesSetTheFactorAndReachTheBoard) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  // On Tanq B range 3 sets 32000 units per volt, ten times the default, so 0.5 V reads as 16000;
  // range 7 returns 0 and restores 3200, and channel 99 also gives 0.
  EXPECT_EQ(3, SetInputRange_Tanq(0, 3));
  EXPECT_EQ(32000.0, AdcUnitsPerVolt_TanqBase[0]);
  SetDacReal_Tanq(0, 0.5);
  EXPECT_EQ(16000, ReadAdc_Tanq(0));  // 0.5 V at gain 10
  EXPECT_NEAR(0.5, ReadAdcReal_Tanq(0), 1e-9);
  EXPECT_EQ(0, SetInputRange_Tanq(0, 7));
  EXPECT_EQ(3200.0, AdcUnitsPerVolt_TanqBase[0]);
  EXPECT_EQ(0, SetInputRange_Tanq(99, 1));
  Shutdown_Tanq();
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  // On Tanq A the call gives 0 and the factor stays at 3200.
  EXPECT_EQ(0, SetInputRange_Tanq(0, 3));
  EXPECT_EQ(3200.0, AdcUnitsPerVolt_TanqBase[0]);
}

TEST_F(TanqIOTest, JoinAndSplitUnitsOnlyExplainOnOtherBoards) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  ResetDefaults_Hooks();
  // On Tanq B each call only writes one line of explanation.
  JoinUnits_Tanq();
  SplitUnits_Tanq();
  ASSERT_EQ(2u, DefaultLines_Hooks.size());
  EXPECT_EQ("\"Join Units\" is not supported by this interface", DefaultLines_Hooks[0]);
  EXPECT_EQ("\"Split Units\" is not supported by this interface", DefaultLines_Hooks[1]);
  // Nothing is reset here, and the status stays 1.
  ResetUSB_Tanq();  // not a Loxar D: nothing
  EXPECT_EQ(1, Status_Tanq());
}

}  // namespace

namespace {

// If these sources outlived the reset, every read would clip and every input would read 9 V.
bool AlwaysFullScale(int32_t) { return true; }
bool HeadVolts(int32_t, const double*, double& volts) {
  volts = 9.0;
  return true;
}

// A head that an earlier user left on the lines does not outlive a reset
// of the simulated interface: the inputs read the model cell again.
TEST_F(TanqIOTest, AResetInterfaceForgetsTheHeadOnItsLines) {
  InputSource_TanqSim source;
  source.clipped = AlwaysFullScale;
  SetInputSource_TanqSim(source);
  SetAnalogSource_TanqSim(HeadVolts);
  Reset_TanqSim();
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  SetDacReal_Tanq(0, 0.5);
  // 0.5 V reads as 1600, the model cell's value at 3200 units per volt, with no clipping bits set.
  EXPECT_EQ(1600, ReadAdc_Tanq(0));
  EXPECT_EQ(0u, ReadClippingAndClear_Tanq());
}

}  // namespace
