// The measure modes: their AD sources, units and trace names, the gains of
// the potentiostat's inputs and the electrode area of the tip.
#include <cstring>
#include <limits>

#include "acquisition/Digitizer.h"
#include "datafile/Stim.h"
#include "secm/scan/SECMAmpl.h"
#include "secm_scan/SECMScanFixture.h"
#include "state/Setup.h"

// Saves the setup settings, both Stato states and AD inputs 0 and 1 before each test and writes
// them back after, since the tests overwrite these globals.
class MeasureModesTest : public SECMScanFixture {
 protected:
  void SetUp() override {
    SECMScanFixture::SetUp();
    savedSettings = Settings_Setup;
    savedStates[0] = States_StatoTypes[0];
    savedStates[1] = States_StatoTypes[1];
    savedAdc = IO_Digitizer.Adc[0];
    savedAdc1 = IO_Digitizer.Adc[1];
  }
  // Restored before the base teardown, the reverse of the order in SetUp.
  void TearDown() override {
    Settings_Setup = savedSettings;
    States_StatoTypes[0] = savedStates[0];
    States_StatoTypes[1] = savedStates[1];
    IO_Digitizer.Adc[0] = savedAdc;
    IO_Digitizer.Adc[1] = savedAdc1;
    SECMScanFixture::TearDown();
  }
  ProgramSettings savedSettings{};
  StatoState savedStates[2]{};
  DigitizerChannel savedAdc{}, savedAdc1{};
};

TEST_F(MeasureModesTest, SourcesAndUnitsOfTheCodes) {
  struct Case {
    int32_t code;
    uint8_t kind;
    int16_t plain, stato;  // the AD channel without and with a Stato K
    const char* unit;
  };
  // Each source gets its own AD number, so the expected channel shows which one was picked.
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  States_StatoTypes[0].ImonAdc = 2;
  States_StatoTypes[0].VmonAdc = 3;
  States_StatoTypes[1].ImonAdc = 4;
  States_StatoTypes[1].VmonAdc = 5;
  // Codes 0 and 1 are currents and 2 and 3 voltages: without a Stato they read CurrentIn or
  // VoltageIn, with one the Imon or Vmon input of state 0 (even codes) or state 1 (odd codes).
  // Codes 4 to 7 are kind 4 on channel 77 + code, whichever amplifier is active, and code 7 leaves
  // the unit as it was.
  for (const Case& c : {Case{0, 1, 0, 2, "A"}, Case{1, 1, 0, 4, "A"}, Case{2, 1, 1, 3, "V"}, Case{3, 1, 1, 5, "V"},
                        Case{4, 4, 81, 81, "V"}, Case{5, 4, 82, 82, "\xA1"}, Case{6, 4, 83, 83, "m"},
                        Case{7, 4, 84, 84, "kept"}}) {
    SCOPED_TRACE(c.code);
    // Of the two amplifiers tried, only 3 switches the codes to the Stato's inputs.
    for (uint8_t ampl : {uint8_t(10), uint8_t(3)}) {
      Settings_Setup.ActiveAmpl = ampl;
      uint8_t kind = 0;
      int16_t channel = -1;
      MeasureModeToAdcChannel(c.code, kind, channel);
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(channel, ampl == 3 ? c.stato : c.plain);
    }
    // Prefilled so that a code which writes no unit can be told from one that does.
    char unit[8] = "kept";
    ModeToYUnit(c.code, unit);
    EXPECT_STREQ(unit, c.unit);
  }
}

TEST_F(MeasureModesTest, TraceNames) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // Codes 4 to 7 replace the instruction with a tcount of code + 1 and a name, the first two also
  // with a Y range; codes outside that range leave it as it was.
  for (const Case& c : {Case{4, ";tcount=5,Name=\"SF-ampl\",Yrange=10"}, Case{5, ";tcount=6,Name=\"SF-phase\",Yrange=180"},
                        Case{6, ";tcount=7,Name=\"z_pos\""}, Case{7, ";tcount=8,Name=\"z_slope\""},
                        Case{8, "kept"}, Case{-1, "kept"}}) {
    SCOPED_TRACE(c.code);
    StimChannel channel{};
    std::strcpy(channel.BuildInstruction, "kept");
    AddTraceName(channel, c.code);
    EXPECT_STREQ(channel.BuildInstruction, c.text);
  }
  StimChannel channel{};
  // Code 2 also writes tcount = code + 1; only that prefix is checked.
  AddTraceName(channel, 2);
  EXPECT_EQ(std::strncmp(channel.BuildInstruction, ";tcount=3,Name=\"", 16), 0);
}

TEST_F(MeasureModesTest, GainsScaleTheRealTimeReadings) {
  // Without a Stato the AD input's scale is the gain; a scale of 0 counts as 1.
  Settings_Setup.ActiveAmpl = 10;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  // Inputs 0 and 1 both scale by AD input 0, giving 2.0 / 1e3 = 2e-3; input 2 reads AD input 1,
  // whose scale of 0 leaves 2.0.
  IO_Digitizer.Adc[0].Scale = 1e3;
  IO_Digitizer.Adc[1].Scale = 0.0;
  EXPECT_DOUBLE_EQ(scale_RT_value_SECMGlobal(2.0, 0), 2e-3);
  EXPECT_DOUBLE_EQ(scale_RT_value_SECMGlobal(2.0, 1), 2e-3);
  EXPECT_DOUBLE_EQ(scale_RT_value_SECMGlobal(2.0, 2), 2.0);
  // A Stato K: the current gain of each channel's state, the voltage range.
  Settings_Setup.ActiveAmpl = 3;
  State_StatoTypes.ActiveChannel = 0;
  State_StatoTypes.CurrentGain = 1e6;
  States_StatoTypes[1].CurrentGain = 1e4;
  States_StatoTypes[1].ActiveChannel = 0;
  // Input 0 divides by the gain in State_StatoTypes (1 / 1e6), input 1 by the gain of state 1 (1 /
  // 1e4).
  EXPECT_DOUBLE_EQ(scale_RT_value_SECMGlobal(1.0, 0), 1e-6);
  EXPECT_DOUBLE_EQ(scale_RT_value_SECMGlobal(1.0, 1), 1e-4);
  for (uint8_t range : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(9)}) {
    State_StatoTypes.K.VoltageRange = range;
    // Range 1 divides by 0.5, so 1.0 reads as 2.0; range 2 divides by 0.2 and gives 5.0; range 0
    // and the unlisted 9 leave the reading.
    const double scale = range == 1 ? 0.5 : range == 2 ? 0.2 : 1.0;
    EXPECT_DOUBLE_EQ(scale_RT_value_SECMGlobal(1.0, 2), 1.0 / scale);
  }
  // A current gain of 0 leaves the reading as it came.
  State_StatoTypes.CurrentGain = 0.0;
  EXPECT_DOUBLE_EQ(scale_RT_value_SECMGlobal(1.0, 0), 1.0);
}

TEST_F(MeasureModesTest, ElectrodeAreaOfTheTip) {
  SECMSettings_SECMGlobal.tip_diameter = 1e-5;
  SetElectrodeArea_SECMAmpl();
  // 7.854e-7 is π·(1e-5 / 2)² times 1e4; the value is written to SealResistance and its stored
  // copy alike.
  EXPECT_NEAR(Settings_Setup.SealResistance.Value, 7.854e-7, 1e-10);
  EXPECT_EQ(Settings_Setup.SealResistance.StoredValue, Settings_Setup.SealResistance.Value);
  // A tip without a diameter keeps the area.
  for (double d : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SECMSettings_SECMGlobal.tip_diameter = d;
    SetElectrodeArea_SECMAmpl();
    EXPECT_NEAR(Settings_Setup.SealResistance.Value, 7.854e-7, 1e-10);
  }
}
