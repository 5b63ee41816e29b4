// The configuration file "Tipmira.config": its layout, the defaults, what a
// bad file leaves, the corrections of an accepted file, and the module's
// start and shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "secm/instrument/SECMGlobal.h"
#include "tests/Slowdown.h"
#include "tests/secm_instrument/SECMFixture.h"

namespace {

// The fixture is used unchanged; the name only groups these tests.
class SECMHardwareTest : public SECMFixture {};

// The value is copied out with memcpy, so reading at any byte offset of the image avoids alignment
// problems and pointer casts.
template <typename T>
T At(const std::string& image, size_t offset) {
  T v;
  std::memcpy(&v, image.data() + offset, sizeof v);
  return v;
}

TEST_F(SECMHardwareTest, TheDefaultsLieAtTheirFileOffsets) {
  const std::string image = Image(Defaults());
  // The record is 504 bytes, which is the size the length field at offset 4 must match.
  ASSERT_EQ(504u, image.size());
  EXPECT_EQ(12, At<int32_t>(image, 0));
  EXPECT_EQ(504, At<int32_t>(image, 4));
  EXPECT_EQ(6, At<int32_t>(image, 8));
  EXPECT_EQ(15, At<int32_t>(image, 12));
  // The name is read as a NUL-terminated C string starting at offset 16, so the zero bytes that
  // pad its field are not compared.
  EXPECT_EQ("SECM Demo mode", std::string(image.data() + 16));
  EXPECT_EQ(100.0, At<double>(image, 48));
  EXPECT_EQ(10.0, At<double>(image, 64));
  EXPECT_EQ(1.0, At<double>(image, 96));
  // Single bytes are compared as ints, so 1 here is the byte value 1, not the character '1'.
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

// Non-default values are written out and loaded back, so each field has to make the round trip
// through the file layout.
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
  // With HasFocusAxis set, the F range of 30000 survives the corrections; without a focus axis it
  // is zeroed, as the next test shows.
  EXPECT_EQ(30000.0, HW_SECMGlobal.AxisRange[3]);
  EXPECT_FALSE(SECM_Demo_SECMGlobal);
  EXPECT_TRUE(TakeAlertTexts().empty());
}

// With UseLimits, the stored X range is replaced by the span of the limits: 21000 − 1000 = 20000,
// whatever value the file held.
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
  // Without XY motors, X and Y ranges become 0. The default has no focus axis, so the F range also
  // becomes 0 and the auto-focus flag is cleared; only Z keeps its 50000.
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
  // The 100 extra bytes follow a complete record and are ignored, so the load succeeds and the
  // baud rate comes from the record.
  WriteConfig(Image(h) + std::string(100, '\x7f'));
  EXPECT_TRUE(LoadSECMHardware_SECMGlobal());
  EXPECT_EQ(9600, HW_SECMGlobal.BaudRate);
}

TEST_F(SECMHardwareTest, AMissingFileTurnsDemoModeOn) {
  // The fixture's temporary common folder holds no configuration file yet.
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
  // A wrong version is rejected before the length is checked, so the wrong length here does not
  // change the alert.
  wrongVersion.Version = 13;
  wrongVersion.Length = 500;  // not looked at
  SECMHardware wrongLength = Defaults();
  wrongLength.Length = 505;
  // Each case gives the file contents, the start of the expected alert, and how many Notebook
  // lines the failure writes. Only the wrong length writes lines: the three of the listing checked
  // further down.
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
    // Baud rate 1 can only be replaced by 38400 if the failed load really restores the defaults.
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

// A record of the right version and length whose numbers are not finite or
// lie beyond what the instrument can be is refused as a damaged file is:
// the read alert saying which number, the defaults, demo mode off. The
// values that stand for an axis without a limit are taken.
TEST_F(SECMHardwareTest, NumbersNoMicroscopeCanHaveAreRefused) {
  // The infinity and NaN values are captured by the lambdas that need them, since a lambda without
  // captures cannot use these locals.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  using Change = std::function<void(SECMHardware&)>;
  const struct {
    const char* what;
    Change change;
  } bad[] = {
      {"the controller version is not 1 to 99", [](SECMHardware& h) { h.ControllerVersion = 1000000; }},
      {"the Z piezo range is not 1 to 10000 \xB5m", [](SECMHardware& h) { h.ZPiezoRange = 1.0e-234; }},
      {"the Z piezo range is not 1 to 10000 \xB5m", [](SECMHardware& h) { h.ZPiezoRange = 0.5; }},
      {"the Z piezo range is not 1 to 10000 \xB5m", [](SECMHardware& h) { h.ZPiezoRange = 10001.0; }},
      {"the Z piezo range is not 1 to 10000 \xB5m", [nan](SECMHardware& h) { h.ZPiezoRange = nan; }},
      {"the XY piezo range is not 1 to 10000 \xB5m", [inf](SECMHardware& h) { h.XYPiezoRange = inf; }},
      {"the Z piezo voltages are not a span within \xB1" "1000 V", [](SECMHardware& h) { h.ZPiezoVoltMax = 0.0; }},
      {"the Z piezo voltages are not a span within \xB1" "1000 V", [](SECMHardware& h) { h.ZPiezoVoltMin = -1e6; }},
      {"the XY piezo voltages are not a span within \xB1" "1000 V", [nan](SECMHardware& h) { h.XPiezoZeroVolt = nan; }},
      {"the baud rate is not 1 to 10000000", [](SECMHardware& h) { h.BaudRate = -9600; }},
      {"the X axis limits are not within \xB1" "1.0E+10 \xB5m", [](SECMHardware& h) { h.AxisLimits[0][1] = 2.1e234; }},
      {"the Z axis limits are not within \xB1" "1.0E+10 \xB5m", [inf](SECMHardware& h) { h.AxisLimits[2][0] = -inf; }},
      {"the Y axis range is not 0 to 2.0E+10 \xB5m", [](SECMHardware& h) { h.AxisRange[1] = 2.1e234; }},
      {"the Z axis range is not 0 to 2.0E+10 \xB5m", [](SECMHardware& h) { h.AxisRange[2] = -1.0; }},
      {"the X axis range is not 0 to 2.0E+10 \xB5m",
       [](SECMHardware& h) {
         // With the default X upper limit of 25000 and a lower limit of 30000, the derived range
         // is 25000 − 30000 = −5000. That is below 0, so the range check rejects it rather than a
         // limit check.
         h.UseLimits = true;
         h.AxisLimits[0][0] = 30000.0;  // the limits run backwards
       }},
      {"the F axis sign is not 1 or -1",
       [](SECMHardware& h) {
         // A sign of 0 is refused only when the focus axis is fitted; the good cases accept it
         // without one.
         h.HasFocusAxis = true;
         h.AxisSign[3] = 0;
       }},
      {"the Z step is not 1.0E-6 to 1000 \xB5m", [](SECMHardware& h) { h.StepResolution[0] = 0.0; }},
      {"the X step is not 1.0E-6 to 1000 \xB5m", [](SECMHardware& h) { h.StepResolution[2] = 1e300; }},
      {"the counter resolution is not 1.0E-6 to 1000 \xB5m", [](SECMHardware& h) { h.CounterResolution = 1e-300; }},
      {"a piezo direction is not -1, 0 or 1", [](SECMHardware& h) { h.PiezoDirY = 7; }},
      {"a shear-force calibration value is not a number", [nan](SECMHardware& h) { h.SFCalibration[1][3] = nan; }},
      {"the shear-force amplitude offset is not within \xB1" "100 V", [](SECMHardware& h) { h.SFAmplitudeOffset = 1e9; }},
      {"the position decimals are not 0 to 6", [](SECMHardware& h) { h.PositionDecimals = 200; }},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    SECMHardware h = Defaults();
    c.change(h);
    HW_SECMGlobal.BaudRate = 1;
    WriteConfig(h);
    EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
    EXPECT_FALSE(SECM_Demo_SECMGlobal);
    EXPECT_EQ(38400, HW_SECMGlobal.BaudRate);
    // 100 is the default Z piezo range, so a refused file must not leave any of its own values
    // behind.
    EXPECT_EQ(100.0, HW_SECMGlobal.ZPiezoRange);
    EXPECT_EQ(std::vector<std::string>{std::string("Error reading Tipmira Hardware file (Tipmira.config): ") + c.what},
              TakeAlertTexts());
  }
  // What an axis or piezo that is not fitted holds, and "no limit".
  const Change good[] = {
      [](SECMHardware& h) {
        // Limits of exactly ±1.0E+10 sit on the boundary of the limit check and must be accepted.
        h.AxisLimits[0][0] = h.AxisLimits[2][0] = -1.0e10;
        h.AxisLimits[0][1] = h.AxisLimits[2][1] = 1.0e10;
        h.UseLimits = true;
      },
      [](SECMHardware& h) { h.AxisRange[0] = 1.0e10; },
      [](SECMHardware& h) {
        // Axes that are not fitted may hold sign 0 and step 0, values the checks refuse on fitted
        // axes.
        h.HasXYMotors = false;
        h.AxisSign[0] = h.AxisSign[1] = 0;
        h.StepResolution[1] = h.StepResolution[2] = 0.0;
      },
      [](SECMHardware& h) {
        // Piezos that are not fitted may hold a zero range and a zero span, which the range and
        // voltage checks would refuse on fitted ones.
        h.HasZPiezo = h.HasXYPiezo = false;
        h.ZPiezoRange = h.XYPiezoRange = 0.0;
        h.ZPiezoVoltMax = h.XYPiezoVoltMax = 0.0;
      },
      [](SECMHardware& h) { h.AxisSign[3] = 0; },  // no focus axis
      [](SECMHardware& h) { h.PiezoDirX = -1; },
  };
  for (const Change& change : good) {
    SECMHardware h = Defaults();
    change(h);
    WriteConfig(h);
    EXPECT_TRUE(LoadSECMHardware_SECMGlobal());
    EXPECT_TRUE(TakeAlertTexts().empty());
  }
}

// A record whose first 16 bytes are right and whose rest is bytes of no
// meaning is refused at once.
TEST_F(SECMHardwareTest, ARecordOfRandomNumbersIsRefusedWithinASecond) {
  // The first 16 bytes, which hold the header integers including the version and the length, are
  // kept. The refusal must therefore come from the value checks and not from the header.
  std::string image = Image(Defaults());
  uint32_t state = 4242;
  for (size_t i = 16; i < image.size(); ++i) {
    // A linear congruential step with a fixed seed gives the same bytes on every run; the top byte
    // of the state is used because it varies most.
    state = state * 1664525u + 1013904223u;
    image[i] = char(state >> 24);
  }
  WriteConfig(image);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
  // The one-second bound is scaled by Slowdown_Tests for slower builds.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0 * Slowdown_Tests);
  const auto alerts = TakeAlertTexts();
  ASSERT_EQ(1u, alerts.size());
  EXPECT_EQ(0u, alerts[0].find("Error reading Tipmira Hardware file (Tipmira.config): the ")) << alerts[0];
  // The demo name means the defaults were restored, even though demo mode stays off.
  EXPECT_STREQ("SECM Demo mode", HW_SECMGlobal.Name);
}

// A file of every length from 0 to 600 bytes, cut from a valid record
// followed by bytes of no meaning: shorter than the record, it is refused
// with the read alert and leaves the defaults; from 504 bytes on, the
// record is taken and the rest ignored.
TEST_F(SECMHardwareTest, FilesOfEveryLengthAreReadOrRefusedWhole) {
  SECMHardware h = Defaults();
  h.BaudRate = 9600;
  // 504 record bytes plus 96 filler bytes give 600, so cutting at n covers every length up to the
  // last byte.
  const std::string bytes = Image(h) + std::string(96, '\xa5');
  for (size_t n = 0; n <= 600; ++n) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    HW_SECMGlobal.BaudRate = 1;
    WriteConfig(bytes.substr(0, n));
    // 504 is the record size; every shorter cut fails with one alert and leaves baud rate 38400.
    const bool whole = n >= 504;
    EXPECT_EQ(whole, LoadSECMHardware_SECMGlobal());
    EXPECT_FALSE(SECM_Demo_SECMGlobal);
    EXPECT_EQ(whole ? 9600 : 38400, HW_SECMGlobal.BaudRate);
    EXPECT_EQ(whole ? 0u : 1u, TakeAlertTexts().size());
    // Short files may write Notebook lines; they are drained so the next length starts clean.
    TakeNotebookLines();
  }
}

TEST_F(SECMHardwareTest, AWrongLengthIsListedInFieldsOfTen) {
  SECMHardware h = Defaults();
  h.Length = 500;
  WriteConfig(h);
  EXPECT_FALSE(LoadSECMHardware_SECMGlobal());
  // Each number is right-aligned in a 10-character field after its label and one space, so 500
  // prints as seven spaces and then 500.
  const std::vector<std::string> expected = {
      "WARNING: Tipmira configuration file of incompatible length: ",
      "Read:        500 bytes.",
      "Expected:        504 bytes",
  };
  EXPECT_EQ(expected, TakeNotebookLines());
}

TEST_F(SECMHardwareTest, ShearForceCountsOnlyWithItsADSlot) {
  // Defaults is called only for its side effect of loading the demo configuration into
  // HW_SECMGlobal.
  Defaults();
  EXPECT_TRUE(HW_SECMGlobal.ShearForceEnabled);
  EXPECT_FALSE(ShearforceActive_SECMGlobal());
  // Shear force counts only when it is enabled and slot 4 is nonzero; each condition alone is not
  // enough.
  HW_SECMGlobal.ModuleSlots[4] = 10;
  EXPECT_TRUE(ShearforceActive_SECMGlobal());
  HW_SECMGlobal.ShearForceEnabled = false;
  EXPECT_FALSE(ShearforceActive_SECMGlobal());
}

TEST_F(SECMHardwareTest, TheModuleStartsClearAndClosesTheLibrary) {
  // Every flag and value checked below is set away from its start value, so the reset is seen for
  // each one.
  SECM_Demo_SECMGlobal = MaxDebug_SECMGlobal = RT_Scan_IsRunning = true;
  SECMGlobalError_SECMGlobal = 2;
  SECMSettings_SECMGlobal.DefaultSpeed = 500.0;
  HW_SECMGlobal.Version = 12;
  MAX_Exit_Library_SECMGlobal();
  // With MaxDebug_SECMGlobal set, the call is logged to the Notebook. After InitModule clears the
  // flag, the second call writes nothing.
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
