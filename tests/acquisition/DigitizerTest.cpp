// The digitizer record: its defaults and the two procedures the settings
// call to fill its channels and clear its tables.
#include <gtest/gtest.h>

#include <string>

#include "state/SetupProcs.h"
#include "tests/acquisition/AcqFixture.h"

namespace {

// savedIO holds the digitizer record as it was before the test.
class DigitizerTest : public AcqFixture {};

TEST_F(DigitizerTest, SettingsFillTheChannelsAndClearTheTables) {
  Assign_Strings(Settings_Setup.DacTheo[3].Name, "Stim-out");
  Assign_Strings(Settings_Setup.DacTheo[3].Unit, "mV");
  Settings_Setup.DacTheo[3].Scale = 0.001;
  Settings_Setup.DacTheo[3].Offset = 0.02;
  Assign_Strings(Settings_Setup.AdcTheo[15].Name, "Imon");
  Assign_Strings(Settings_Setup.AdcTheo[15].Unit, "A");
  Settings_Setup.AdcTheo[15].Value = 1e-9;
  Settings_Setup.AdcTheo[15].Offset = -0.5;
  // The DA and AD entries of the settings are copied into the digitizer's channels; an AD
  // channel's Value becomes its Scale.
  InitIORec_SetupProcs();
  const DigitizerChannel& d = IO_Digitizer.Dac[3];
  EXPECT_EQ(std::string(d.Name), "Stim-out");
  EXPECT_EQ(std::string(d.Unit), "mV");
  EXPECT_EQ(d.Scale, 0.001);
  EXPECT_EQ(d.Offset, 0.02);
  const DigitizerChannel& a = IO_Digitizer.Adc[15];
  EXPECT_EQ(std::string(a.Name), "Imon");
  EXPECT_EQ(a.Scale, 1e-9);
  EXPECT_EQ(a.Offset, -0.5);

  IO_Digitizer.AdcTable[4].Loaded = true;
  IO_Digitizer.AdcTable[4].Factor = 7.0;
  IO_Digitizer.IGainTableLoaded = true;
  // Each table goes back to not loaded, factor 1.0 and LastIndex −1, and the current gain table is
  // marked not loaded.
  ResetDigitizerTables_SetupProcs();
  EXPECT_FALSE(IO_Digitizer.AdcTable[4].Loaded);
  EXPECT_EQ(IO_Digitizer.AdcTable[4].Factor, 1.0);
  EXPECT_EQ(IO_Digitizer.AdcTable[4].LastIndex, -1);
  EXPECT_FALSE(IO_Digitizer.IGainTableLoaded);
}

TEST_F(DigitizerTest, ChannelDefaults) {
  // Restores the record as the initialiser left it, undoing any change the fixture made.
  IO_Digitizer = savedIO;  // as the initialiser left it
  EXPECT_EQ(std::string(IO_Digitizer.Dac[7].Name), "Dac-7");
  EXPECT_EQ(std::string(IO_Digitizer.Adc[12].Name), "Adc-12");
  EXPECT_EQ(std::string(IO_Digitizer.Adc[0].Unit), "V");
  EXPECT_EQ(IO_Digitizer.Dac[0].Scale, 1.0);
}

}  // namespace
