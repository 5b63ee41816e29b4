// The configuration file "Tipmira.config": its layout, the defaults, what a
// bad file leaves, the corrections of an accepted file, and the module's
// start and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "secm/instrument/SECMGlobal.h"
#include "tests/secm_instrument/SECMFixture.h"

namespace {

class SECMHardwareTest : public SECMFixture {};

template <typename T>
T At(const std::string& image, size_t offset) {
  T v;
  std::memcpy(&v, image.data() + offset, sizeof v);
  return v;
}

TEST_F(SECMHardwareTest, TheDefaultsLieAtTheirFileOffsets) {
  const std::string image = Image(Defaults());
  ASSERT_EQ(504u, image.size());
  EXPECT_EQ(12, At<int32_t>(image, 0));
  EXPECT_EQ(504, At<int32_t>(image, 4));
  EXPECT_EQ(6, At<int32_t>(image, 8));
  EXPECT_EQ(15, At<int32_t>(image, 12));
  EXPECT_EQ("SECM Demo mode", std::string(image.data() + 16));
  EXPECT_EQ(100.0, At<double>(image, 48));
  EXPECT_EQ(10.0, At<double>(image, 64));
  EXPECT_EQ(1.0, At<double>(image, 96));
  EXPECT_EQ(1, image[112]);
  EXPECT_EQ(1, image[113]);
  EXPECT_EQ(std::string("\1\2\3\4\0\0", 6), image.substr(121, 6));
  EXPECT_EQ(0, image[127]);
  EXPECT_EQ(38400, At<int32_t>(image, 128));
  EXPECT_EQ(25000.0, At<double>(image, 144));  // X high
  EXPECT_EQ(50000.0, At<double>(image, 176));  // Z high
  EXPECT_EQ(30000.0, At<double>(image, 224));  // F range
  EXPECT_EQ(0.0025, At<double>(image, 232));
  EXPECT_EQ(0.0025, At<double>(image, 264));
  EXPECT_EQ(-1, At<int32_t>(image, 276));  // Y sign
  EXPECT_EQ(std::string("\0\0\1\1\0\1\0\0\1\1\1", 11), image.substr(288, 11));
  EXPECT_EQ(2, image[472]);
  EXPECT_EQ(1, image[473]);
  EXPECT_EQ(std::string("\2\2\2\2", 4), image.substr(476, 4));
  EXPECT_EQ(1.0, At<double>(image, 480));
  EXPECT_EQ(0, At<int16_t>(image, 500));  // piezo directions stay 0
}

TEST_F(SECMHardwareTest, AFileReadsBackFieldByField) {
  SECMHardware h = Defaults();
  h.ControllerVersion = 7;
  std::strcpy(h.Name, "Bench rig");
  h.SFCalibration[2][6] = 3.25;
  h.PiezoDirZ = -1;
  h.AxisSign[3] = -1;
  h.ServoMode[2] = 5;
  h.HasFocusAxis = true;
  h.HasAutoFocus = true;
  Load(h);
  EXPECT_EQ(7, HW_SECMGlobal.ControllerVersion);
  EXPECT_STREQ("Bench rig", HW_SECMGlobal.Name);
  EXPECT_EQ(3.25, HW_SECMGlobal.SFCalibration[2][6]);
  EXPECT_EQ(-1, HW_SECMGlobal.PiezoDirZ);
  EXPECT_EQ(-1, HW_SECMGlobal.AxisSign[3]);
  EXPECT_EQ(5, HW_SECMGlobal.ServoMode[2]);
  EXPECT_TRUE(HW_SECMGlobal.HasAutoFocus);
  EXPECT_EQ(30000.0, HW_SECMGlobal.AxisRange[3]);
  EXPECT_FALSE(SECM_Demo_SECMGlobal);
  EXPECT_TRUE(TakeAlertTexts().empty());
}

TEST_F(SECMHardwareTest, AcceptedFilesAreCorrectedForTheAxesFitted) {
  SECMHardware h = Defaults();
  h.UseLimits = true;
  h.AxisLimits[0][0] = 1000.0;
  h.AxisLimits[0][1] = 21000.0;
  h.AxisRange[0] = 5.0;
  h.HasFocusAxis = true;
  Load(h);
  EXPECT_EQ(20000.0, HW_SECMGlobal.AxisRange[0]);
  EXPECT_EQ(30000.0, HW_SECMGlobal.AxisRange[3]);

  h = Defaults();
  h.HasXYMotors = false;
  h.HasAutoFocus = true;
  Load(h);
  EXPECT_EQ(0.0, HW_SECMGlobal.AxisRange[0]);
  EXPECT_EQ(0.0, HW_SECMGlobal.AxisRange[1]);
  EXPECT_EQ(50000.0, HW_SECMGlobal.AxisRange[2]);
  EXPECT_EQ(0.0, HW_SECMGlobal.AxisRange[3]);
  EXPECT_FALSE(HW_SECMGlobal.HasAutoFocus);
}

TEST_F(SECMHardwareTest, ALongerFileIsReadForItsFirstRecord) {
  SECMHardware h = Defaults();
  h.BaudRate = 9600;
  WriteConfig(Image(h) + std::string(100, '\x7f'));
  EXPECT_TRUE(LoadSECMHardware_SECMGlobal());
  EXPECT_EQ(9600, HW_SECMGlobal.BaudRate);
}

TEST_F(SECMHardwareTest, AMissingFileTurnsDemoModeOn) {
  EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
  EXPECT_TRUE(SECM_Demo_SECMGlobal);
  EXPECT_STREQ("SECM Demo mode", HW_SECMGlobal.Name);
  const auto alerts = TakeAlertTexts();
  ASSERT_EQ(1u, alerts.size());
  EXPECT_EQ(0u, alerts[0].find("Error reading Tipmira Hardware file (Tipmira.config): ")) << alerts[0];
  // Demo mode does not look for the file again.
  SECMHardware h = Defaults();
  h.BaudRate = 1;
  WriteConfig(h);
  EXPECT_TRUE(LoadSECMHardware_SECMGlobal());
  EXPECT_EQ(38400, HW_SECMGlobal.BaudRate);
}

// Every bad file leaves the defaults (the F range 30000 without a focus
// axis: no corrections) and the layer outside demo mode.
TEST_F(SECMHardwareTest, BadFilesLeaveTheDefaults) {
  SECMHardware wrongVersion = Defaults();
  wrongVersion.Version = 13;
  wrongVersion.Length = 500;  // not looked at
  SECMHardware wrongLength = Defaults();
  wrongLength.Length = 505;
  const struct {
    std::string bytes;
    std::string alert;
    size_t lines;
  } cases[] = {
      {"", "Error reading Tipmira Hardware file (Tipmira.config): ", 0},
      {Image(Defaults()).substr(0, 503), "Error reading Tipmira Hardware file (Tipmira.config): ", 0},
      {Image(wrongVersion), "Incompatible version of Tipmira Hardware configuration file!", 0},
      {Image(wrongLength), "Configuration file of incompatible length!", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alert + " after " + std::to_string(c.bytes.size()) + " bytes");
    HW_SECMGlobal.BaudRate = 1;
    WriteConfig(c.bytes);
    EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
    EXPECT_FALSE(SECM_Demo_SECMGlobal);
    EXPECT_EQ(38400, HW_SECMGlobal.BaudRate);
    EXPECT_FALSE(HW_SECMGlobal.HasFocusAxis);
    EXPECT_EQ(30000.0, HW_SECMGlobal.AxisRange[3]);
    const auto alerts = TakeAlertTexts();
    ASSERT_EQ(1u, alerts.size());
    EXPECT_EQ(0u, alerts[0].find(c.alert)) << alerts[0];
    EXPECT_EQ(c.lines, TakeNotebookLines().size());
  }
}

// A file of every length from 0 to 600 bytes, cut from a valid record
// followed by bytes of no meaning: shorter than the record, it is refused
// with the read alert and leaves the defaults; from 504 bytes on, the
// record is taken and the rest ignored.
TEST_F(SECMHardwareTest, FilesOfEveryLengthAreReadOrRefusedWhole) {
  SECMHardware h = Defaults();
  h.BaudRate = 9600;
  const std::string bytes = Image(h) + std::string(96, '\xa5');
  for (size_t n = 0; n <= 600; ++n) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    HW_SECMGlobal.BaudRate = 1;
    WriteConfig(bytes.substr(0, n));
    const bool whole = n >= 504;
    EXPECT_EQ(whole, LoadSECMHardware_SECMGlobal());
    EXPECT_FALSE(SECM_Demo_SECMGlobal);
    EXPECT_EQ(whole ? 9600 : 38400, HW_SECMGlobal.BaudRate);
    EXPECT_EQ(whole ? 0u : 1u, TakeAlertTexts().size());
    TakeNotebookLines();
  }
}

TEST_F(SECMHardwareTest, AWrongLengthIsListedInFieldsOfTen) {
  SECMHardware h = Defaults();
  h.Length = 500;
  WriteConfig(h);
  EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
  const std::vector<std::string> expected = {
      "WARNING: Tipmira configuration file of incompatible length: ",
      "Read:        500 bytes.",
      "Expected:        504 bytes",
  };
  EXPECT_EQ(expected, TakeNotebookLines());
}

TEST_F(SECMHardwareTest, ShearForceCountsOnlyWithItsADSlot) {
  Defaults();
  EXPECT_TRUE(HW_SECMGlobal.ShearForceEnabled);
  EXPECT_FALSE(ShearforceActive_SECMGlobal());
  HW_SECMGlobal.ModuleSlots[4] = 10;
  EXPECT_TRUE(ShearforceActive_SECMGlobal());
  HW_SECMGlobal.ShearForceEnabled = false;
  EXPECT_FALSE(ShearforceActive_SECMGlobal());
}

TEST_F(SECMHardwareTest, TheModuleStartsClearAndClosesTheLibrary) {
  SECM_Demo_SECMGlobal = MaxDebug_SECMGlobal = RT_Scan_IsRunning = true;
  SECMGlobalError_SECMGlobal = 2;
  SECMSettings_SECMGlobal.DefaultSpeed = 500.0;
  HW_SECMGlobal.Version = 12;
  MAX_Exit_Library_SECMGlobal();
  EXPECT_EQ(std::vector<std::string>{"max: max_exit_lib"}, TakeNotebookLines());
  InitModule_SECMGlobal();
  EXPECT_FALSE(SECM_Demo_SECMGlobal || MaxDebug_SECMGlobal || RT_Scan_IsRunning);
  EXPECT_EQ(0, SECMGlobalError_SECMGlobal);
  EXPECT_EQ(0.0, SECMSettings_SECMGlobal.DefaultSpeed);
  EXPECT_EQ(0, HW_SECMGlobal.Version);
  MAX_Exit_Library_SECMGlobal();  // the library answers 0: no alert
  EXPECT_TRUE(TakeAlertTexts().empty());
  EXPECT_TRUE(TakeNotebookLines().empty());
}

}  // namespace
