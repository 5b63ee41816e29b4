/*
 * Tests the photometry light-source code: wavelength-to-volts conversion for each device,
 * filter-wheel digital words, shutter output and its wait, resting positions, per-device defaults
 * and queries, and the settings round trip through a text file. The fixture keeps the shared photo
 * settings, photometry and imaging kinds and the digital output word, and restores them after each
 * test, so tests may change these globals freely. Each test first picks a device with Defaults,
 * which resets every photo parameter, and only then changes single fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/ClockGuards.h"
#include "core/IOBytes.h"
#include "core/TempFolderFixture.h"
#include "core/TextFile.h"
#include "daq/Tanq.h"
#include "iocontrol/IOControls.h"
#include "datafile/Stim.h"
#include "photometry/Photometry.h"
#include "state/Setup.h"

namespace {

class LightSourceTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    saved = Settings_Setup.Photo;
    savedPhoto = Settings_Setup.PhotoKind;
    savedImaging = Settings_Setup.ImagingKind;
    // The digital word is global output state that the filter-wheel and shutter tests overwrite,
    // so it is kept here and written back in TearDown.
    savedWord = GetDigitalOutState_Tanq();
    InitModule_TextFile();
    // The I/O controls' first start sets the settings up; the tests set theirs after it.
    InitModule_IOControls();
    InitModule_Photometry();
    // Entering the temp folder makes the relative "p.set" and "q.set" files of the settings test
    // land under tmp, where they are read back.
    EnterTemp();
  }
  void TearDown() override {
    Settings_Setup.Photo = saved;
    Settings_Setup.PhotoKind = savedPhoto;
    Settings_Setup.ImagingKind = savedImaging;
    SetDigValue_Tanq(savedWord);
    // Photometry is initialised again after the settings are restored, so the next test starts
    // from the restored parameters.
    InitModule_Photometry();
    TempFolderFixture::TearDown();
  }
  PhotoParams& P() { return Settings_Setup.Photo; }
  void Defaults(Photo_Device device) { InitParams_79(P(), device); }

  PhotoParams saved;
  int8_t savedPhoto = 0, savedImaging = 0;
  int16_t savedWord = 0;
};

TEST_F(LightSourceTest, GratingMonochromatorConvertsBothWaysAndClipsToItsRange) {
  Defaults(1);
  struct Case {
    double nm, volts;
  };
  // Each case is converted to volts and back; the inverse must return the wavelength to within
  // 1e-6 nm.
  for (const Case c : {Case{280, -9.9532}, Case{380, -4.4520}}) {
    const double v = WavelengthToVolts_Photometry(c.nm);
    EXPECT_NEAR(c.volts, v, 5e-5) << c.nm;
    EXPECT_NEAR(c.nm, VoltsToWavelength_Photometry(v), 1e-6) << c.nm;
  }
  // Beyond the voltage range: the nearer limit.
  EXPECT_EQ(-10.0, WavelengthToVolts_Photometry(250));
  EXPECT_EQ(10.0, WavelengthToVolts_Photometry(1400));
  // Beyond the grating's range and with a slope of 0: MinVolt, never a NaN.
  EXPECT_EQ(-10.0, WavelengthToVolts_Photometry(2000));
  P().FSlope = 0;
  EXPECT_EQ(-10.0, WavelengthToVolts_Photometry(380));

  // With calibration mode 1 the conversion is linear from FOffset and FSlope: (380 - 300) / 20 =
  // 4.0 V.
  P().FSlope = 20, P().FOffset = 300, P().CalibrationMode = 1;
  EXPECT_DOUBLE_EQ(4.0, WavelengthToVolts_Photometry(380));
  EXPECT_DOUBLE_EQ(380.0, VoltsToWavelength_Photometry(4.0));
}

TEST_F(LightSourceTest, LinearMonochromatorIsNotClipped) {
  Defaults(4);
  // The linear device's defaults give volts = -0.021414 x (nm - 450), so 340 nm gives -0.021414 x
  // -110 = 2.35554, and 380 nm gives 1.49898.
  EXPECT_NEAR(2.35554, WavelengthToVolts_Photometry(340), 1e-12);
  EXPECT_NEAR(1.49898, WavelengthToVolts_Photometry(380), 1e-12);
  EXPECT_NEAR(3.2121, WavelengthToVolts_Photometry(300), 1e-12);
  EXPECT_NEAR(340.0, VoltsToWavelength_Photometry(2.35554), 1e-9);
  EXPECT_NEAR(-0.021414 * (1000 - 450), WavelengthToVolts_Photometry(1000), 1e-12);
  P().FSlope = 0;
  P().MinVolt = 2;  // even above MaxVolt: the conversion only has to be finite
  EXPECT_EQ(0.0, WavelengthToVolts_Photometry(340));  // 0 x (340 - 450) is finite
  // A NaN slope falls back to MinVolt, here 2, while a zero slope still gives the finite product
  // 0.
  P().FSlope = std::nan("");
  EXPECT_EQ(2.0, WavelengthToVolts_Photometry(340));
}

TEST_F(LightSourceTest, FilterWheelsPutThePositionIntoTheDigitalWord) {
  // Only the low byte is expected to change: the 0xFF high byte survives every conversion below.
  SetDigValue_Tanq(int16_t(0xFF00));
  Defaults(3);
  P().Speed = 5;
  EXPECT_EQ(0xFF56, SutterPosToBits_81(6));
  // A position of 5.6 gives the same word as position 6, returned as a double of the signed 16-bit
  // value.
  EXPECT_EQ(double(int16_t(0xFF56)), WavelengthToVolts_Photometry(5.6));
  Defaults(2);
  P().Speed = 5;
  EXPECT_EQ(0xFF06, SutterPosToBits_81(6));
  // Position 31 puts 0x0F into the low byte, so for device 2 positions above 15 do not pass
  // through unchanged.
  EXPECT_EQ(0xFF0F, SutterPosToBits_81(31));
  // Other devices pass the value through.
  Defaults(9);
  EXPECT_EQ(340.0, WavelengthToVolts_Photometry(340));
  EXPECT_EQ(1.5, VoltsToWavelength_Photometry(1.5));
}

// The wait is on the program's clock, which the test fakes.
TEST_F(LightSourceTest, ShutterKindsAndTheirWait) {
  FakeClock clock(100.0, 1e9);
  SetDigValue_Tanq(0x0001);
  Defaults(1);
  P().DeadTime = 0.3;
  P().Shutter = 0;  // nothing is output, nothing waited for
  double start = ElapsedSeconds();
  OpenShutter_105();
  EXPECT_EQ(start, ElapsedSeconds());
  EXPECT_TRUE(ShutterOpen_Photometry);
  EXPECT_EQ(0x0001, GetDigitalOutState_Tanq());

  P().DeadTime = 0.05;
  P().Shutter = 1;
  start = ElapsedSeconds();
  OpenShutter_105();
  // With Shutter 1 the opening waits exactly DeadTime on the faked clock.
  EXPECT_NEAR(0.05, ElapsedSeconds() - start, 1e-9);
  EXPECT_EQ(170, GetDigitalOutState_Tanq());
  CloseShutter_106();
  EXPECT_EQ(172, GetDigitalOutState_Tanq());

  // Shutter 2 sets bit 0x80 on opening and clears it on closing, keeping the other bits (0x0005).
  P().Shutter = 2;
  SetDigValue_Tanq(0x0005);
  OpenShutter_105();
  EXPECT_EQ(0x0085, GetDigitalOutState_Tanq());
  CloseShutter_106();
  EXPECT_EQ(0x0005, GetDigitalOutState_Tanq());
  EXPECT_FALSE(ShutterOpen_Photometry);
}

TEST_F(LightSourceTest, RestingGoesToThePositionOrWavelength) {
  SetDigValue_Tanq(0);
  Defaults(2);
  P().DeadTime = 0;
  // A resting position of 4.6 is rounded to filter position 5, which appears in the word's low
  // seven bits.
  P().Resting = 4.6;
  SetResting_108();
  EXPECT_EQ(5, P().FilterPos);
  EXPECT_EQ(0x0005, GetDigitalOutState_Tanq() & 0x7F);
  Defaults(4);
  P().Resting = 340;
  DoSetResting_107();
  // The linear device rests at 340 nm, and the filter output matches the conversion of 340 nm
  // above.
  EXPECT_EQ(340.0, P().WaveLength0);
  EXPECT_NEAR(2.35554, FilterVolts_Photometry, 1e-12);
  // No device: nothing moves.
  Defaults(0);
  P().WaveLength0 = 7;
  SetResting_108();
  EXPECT_EQ(7.0, P().WaveLength0);
}

TEST_F(LightSourceTest, DefaultsAndQueriesPerDevice) {
  // Defaults depend on the imaging kind: with kind 5, device 5's defaults turn W1, W2 and W3
  // creation on, which kind 0 does not.
  Settings_Setup.ImagingKind = 0;
  Defaults(4);
  EXPECT_EQ(1, P().Version);
  EXPECT_EQ(0.02, P().DeadTime);
  EXPECT_STREQ(" nm", P().Unit);
  EXPECT_FALSE(P().CreateW1);
  EXPECT_TRUE(HasResting_Photometry());
  EXPECT_EQ(300.0, GetResting_Photometry());
  EXPECT_FALSE(HasShutter_Photometry());
  Defaults(3);
  EXPECT_TRUE(HasShutter_Photometry());
  EXPECT_TRUE(HasSpeed_Photometry());
  EXPECT_EQ(1, P().CameraTrigger);
  Defaults(5);
  EXPECT_EQ(0.0, GetResting_Photometry());
  EXPECT_EQ(17, P().Adc1Signal);
  EXPECT_EQ(9, P().DacFilter);
  Settings_Setup.ImagingKind = 5;
  Defaults(5);
  EXPECT_TRUE(P().CreateW1 && P().CreateW2 && P().CreateW3);
  EXPECT_STREQ("Imaging", Title_Photometry());

  StimChannel c = {};
  // Camera trigger 10 selects DAC mode 1 on channel 10; trigger 11 selects mode 3 with digital bit
  // 0.
  P().CameraTrigger = 10;
  GetCameraDac_Photometry(&c);
  EXPECT_EQ(1, c.DacMode);
  EXPECT_EQ(10, c.DacChannel);
  P().CameraTrigger = 11;
  GetCameraDac_Photometry(&c);
  EXPECT_EQ(3, c.DacMode);
  EXPECT_EQ(0, c.DigitalBit);
  Defaults(2);
  GetFilterDac_Photometry(&c);
  EXPECT_EQ(2, c.DacMode);
  Defaults(1);
  GetFilterDac_Photometry(&c);
  EXPECT_EQ(1, c.DacMode);
  EXPECT_STREQ("nm", c.DacUnit);
}

// Each key is a line's text up to its first space or carriage return, so lines ending in CR LF
// yield the same keys.
std::vector<std::string> Keys(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) keys.push_back(line.substr(0, line.find_first_of(" \r")));
  return keys;
}

TEST_F(LightSourceTest, SettingsRoundTripInKeyOrderAndAMissingWaitPeriod) {
  Defaults(1);
  P().CalibrationMode = 1;
  P().WaitPeriod = 2.5;
  P().Kd = 2.25e-7;
  std::strcpy(P().Unit, "nmABCDE");
  const PhotoParams written = P();
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes("p.set", nullptr, IORead | IOWrite | IOCreate, file));
  InitVariables_TextFile(file, true);
  EXPECT_TRUE(ProcessSettings_Photometry());
  Close_IOBytes(file);
  const std::string text = temp_folder::Slurp(tmp + "p.set");
  const std::vector<std::string> keys = Keys(text);
  // The file holds 35 keys in a fixed order, with WaitPeriod last.
  ASSERT_EQ(35u, keys.size());
  EXPECT_EQ("Photo_Version", keys[0]);
  EXPECT_EQ("Photo_Device", keys[17]);
  EXPECT_EQ("Photo_Unit", keys[19]);
  EXPECT_EQ("Photo_CameraTrigger", keys[32]);
  EXPECT_EQ("Photo_CalibrationMode", keys[33]);
  EXPECT_EQ("Photo_WaitPeriod", keys[34]);
  // CalibrationMode is written after its key as the raw byte 1.
  EXPECT_NE(std::string::npos, text.find("Photo_CalibrationMode \x01"));

  // The parameters are zeroed before reading, so every field compared up to RoiRange must come
  // from the file.
  std::memset(&P(), 0, sizeof P());
  P().WaitPeriod = 9;
  ASSERT_TRUE(Open_IOBytes("p.set", nullptr, IORead, file));
  InitVariables_TextFile(file, false);
  EXPECT_TRUE(ProcessSettings_Photometry());
  Close_IOBytes(file);
  EXPECT_EQ(0, std::memcmp(&written, &P(), offsetof(PhotoParams, RoiRange)));
  EXPECT_EQ(1, P().CalibrationMode);
  EXPECT_EQ(2.5, P().WaitPeriod);

  // Without the last key: 1.0.
  const std::string cut = text.substr(0, text.find("Photo_WaitPeriod"));
  ASSERT_TRUE(Open_IOBytes("q.set", nullptr, IORead | IOWrite | IOCreate, file));
  int32_t n = int32_t(cut.size());
  EXPECT_TRUE(Write_IOBytes(file, n, cut.data()));
  Close_IOBytes(file);
  P().WaitPeriod = 9;
  P().CalibrationMode = 0;
  ASSERT_TRUE(Open_IOBytes("q.set", nullptr, IORead, file));
  InitVariables_TextFile(file, false);
  EXPECT_TRUE(ProcessSettings_Photometry());
  Close_IOBytes(file);
  EXPECT_EQ(1.0, P().WaitPeriod);
  EXPECT_EQ(1, P().CalibrationMode);
}

}  // namespace
