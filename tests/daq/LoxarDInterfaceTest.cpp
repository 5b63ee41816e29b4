// The LoxarD adapter's device side: opening, device choice, versions,
// calibration, error texts, tone.
#include <fstream>

#include "LoxarDFixture.h"

namespace {

// Adds nothing to LoxarDFixture, so each test here uses the fixture's own helpers for mounting
// units, answering prompts and reading hooks.
class LoxarDInterfaceTest : public LoxarDFixture {};

// Returns the adapter's text for a status, filled into a 256-char buffer. The tests compare it
// against whole strings, so any change to a message breaks them.
std::string Text(int32_t status) {
  char text[256];
  GetErrorText_LoxarDInterface(status, text);
  return text;
}

void OldService(LoxarDDriver*, int32_t* driver, int32_t* service, char* message, int32_t) {
  *driver = 7;
  *service = 7;
  message[0] = '\0';
}

// Lengths below 65536, including 0 and negatives, are raised to 65536, and larger ones are kept.
// For example, -5 gives 65536 and 65537 stays 65537.
TEST_F(LoxarDInterfaceTest, FifoLengthIsAtLeast65536) {
  const int32_t cases[][2] = {{65536, 65536}, {0, 65536}, {-5, 65536}, {65537, 65537}, {1000000, 1000000}};
  for (const auto& c : cases) EXPECT_EQ(c[1], SetFIFOLength_LoxarDInterface(c[0])) << c[0];
}

// The first case differs only at zero-based positions 8 and 9 ("08" against "12") and position 14
// ("0" against "1"), so the numbers still count as equal. A change at position 7 makes them
// different. Short and empty strings compare equal only to themselves.
TEST_F(LoxarDInterfaceTest, DeviceNumbersIgnoreFirmwareDigitsAndUnitType) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"123456780800000", "123456781200001", true},  // positions 8, 9 and 14
      {"123456780800000", "123456790800000", false},  // position 7
      {"123456780800000", "123456780800000", true},
      {"12345678", "12345678", true},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.equal, EqualDeviceNumbers_LoxarDInterface(StrIn::C(c.a), StrIn::C(c.b))) << c.a << " " << c.b;
}

// With nothing mounted, Open returns -7 and leaves the driver closed. The second half needs a
// mounted unit so that Open gets past device detection and reaches the version check.
TEST_F(LoxarDInterfaceTest, NoDeviceAndAnOldServiceFailWithTheirTexts) {
  EXPECT_EQ(-7, Open_LoxarDInterface(0, 3));
  EXPECT_EQ("No Device. Please, check power and connections.", Text(-7));
  EXPECT_FALSE(DriverIsOpen_LoxarDInterface());

  Mount("1", Single("100001000800000"));
  DriverGetVersion_LoxarDInterface = OldService;
  EXPECT_EQ(-10, Open_LoxarDInterface(0, 3));
  EXPECT_EQ("Loxar D driver (v7/7) must be at least v7/8.", Text(-10));
  EXPECT_FALSE(DeviceIsOpen_LoxarDInterface());
}

// Every adapter status has a fixed text. The -7 and -10 texts are covered by the test above, and 0
// reads "No error".
TEST_F(LoxarDInterfaceTest, AdapterTextsForEveryOwnStatus) {
  const std::pair<int32_t, const char*> cases[] = {
      {-1, "LoxarDDriver.dll not found."},       {-2, "Function not found in LoxarDDriver.dll."},
      {-3, "LoxarDDriver.dll not loaded."},      {-4, "LoxarDDriver.dll too old."},
      {-5, "Function not supported."},           {-6, "Driver not opened."},
      {-8, "Device is not available. Please, check power and connections."},
      {-9, "Device not found."},                 {-11, "Slot configuration error."},
      {-12, "FIFO overflow."},                   {-13, "Allocation error."},
      {-14, "Internal error."},                  {0, "No error"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, Text(c.first)) << c.first;
}

// A single unit reports a 65536-sample FIFO, 4 DA, 8 AD and 1 unit. Unit indexes 0 and 1 both give
// the unit's serial, while index 2, past the device, gives an empty string.
TEST_F(LoxarDInterfaceTest, OpensAUnitWithItsCalibrationAndSerial) {
  Mount("1", Single("100001000800000"));
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  int32_t fifo = 0, da = 0, ad = 0, units = 0;
  EXPECT_EQ(0, GetInfo_LoxarDInterface(fifo, da, ad, units));
  EXPECT_EQ((std::vector<int32_t>{65536, 4, 8, 1}), (std::vector<int32_t>{fifo, da, ad, units}));
  char serial[81];
  GetUnitSerialNumber_LoxarDInterface(0, serial);
  EXPECT_STREQ("100001000800000", serial);
  GetUnitSerialNumber_LoxarDInterface(1, serial);
  EXPECT_STREQ("100001000800000", serial);
  GetUnitSerialNumber_LoxarDInterface(2, serial);
  EXPECT_STREQ("", serial);
  double scale = 0, offset = 0;
  // The nominal step is 0.0003125 V, which is 1/3200. The calibrated scale divides it by the
  // cell's kGain, and the offset is -kOffset times that same nominal step over kGain.
  GetAdcScale_LoxarDInterface(0, 8, scale, offset);
  EXPECT_DOUBLE_EQ(0.0003125 / kGain, scale);
  EXPECT_DOUBLE_EQ(-kOffset * 0.0003125 / kGain, offset);
  // The board layer's factors: calibrated when it converts itself.
  bool internal = false;
  // Both arrays start at the nominal 3200 per volt. With internal left false, SetScaling keeps the
  // DA factor and multiplies the AD factors, index 0 as well as 18, by kGain.
  double daFactors[14], adFactors[22];
  for (double& f : daFactors) f = 3200.0;
  for (double& f : adFactors) f = 3200.0;
  SetScaling_LoxarDInterface(internal, daFactors, adFactors);
  EXPECT_FALSE(internal);
  EXPECT_DOUBLE_EQ(3200.0, daFactors[0]);
  EXPECT_DOUBLE_EQ(3200.0 * kGain, adFactors[0]);
  EXPECT_DOUBLE_EQ(3200.0 * kGain, adFactors[18]);
  // Closing the device also closes the driver, as the next check shows.
  Close_LoxarDInterface();
  EXPECT_FALSE(DriverIsOpen_LoxarDInterface());
}

// A scale of 0.0 is read as "no calibration", so both factors come out at the nominal 3200. After
// that, writing LoxarD_Scale.Off forces internal scaling.
TEST_F(LoxarDInterfaceTest, BlankScaleIsTakenAsNominalAndScaleOffForcesInternalScaling) {
  SetAdcScale_LoxarDInterface(0, 0, 0.0, 0.0);
  SetDacScale_LoxarDInterface(0, 1, 0.0, 0.0);
  bool internal = false;
  double daFactors[14] = {}, adFactors[22] = {};
  SetScaling_LoxarDInterface(internal, daFactors, adFactors);
  EXPECT_DOUBLE_EQ(3200.0, adFactors[0]);
  EXPECT_DOUBLE_EQ(3200.0, daFactors[1]);

  // The file is written before InitModule is called again, so the module finds it on that init.
  // Only "\n" is written; the text itself is not checked.
  std::ofstream(P("LoxarD_Scale.Off")) << "\n";
  InitModule_LoxarDInterface();
  internal = false;
  SetScaling_LoxarDInterface(internal, daFactors, adFactors);
  EXPECT_TRUE(internal);
}

// A slave without its master gives the positive status 7, with its own text, and leaves no device
// open.
TEST_F(LoxarDInterfaceTest, UnavailableDevicesFailWithoutCrashing) {
  // A slave whose master is missing: the device is incomplete.
  Mount("S", Unit("100002000800002", "100001000800001", 1, 2));
  int32_t status = Open_LoxarDInterface(0, 3);
  EXPECT_EQ(7, status);
  EXPECT_EQ("Slave unit found, Master unit not available", Text(status));
  EXPECT_FALSE(DeviceIsOpen_LoxarDInterface());

  // A unit with an erased EEPROM forms a faulty device of its own.
  units.clear();
  ClearMountPoints_PMountTable();
  SimLoxarDUnit* blank = Mount("B", Single("100003000800000"));
  // Sets the 512 bytes from 0x3E00 up to 0x4000 to 0xFF.
  blank->With([](SimLoxarDModel& m) { std::fill(m.eeprom + 0x3E00, m.eeprom + 0x4000, 0xFF); });
  SetDeviceSerialNumber_LoxarDInterface("");  // the last open kept the slave's serial
  EXPECT_EQ(7, Open_LoxarDInterface(0, 3));
  EXPECT_FALSE(DeviceIsOpen_LoxarDInterface());
}

// With mode 3, a requested serial that differs only in the firmware digits still finds unit 2.
// With mode 2 the same request fails with -9.
TEST_F(LoxarDInterfaceTest, RequestedSerialFindsItsDeviceOrFails) {
  Mount("1", Single("100001000800000"));
  Mount("2", Single("100002000800000"));
  SetDeviceSerialNumber_LoxarDInterface("100002001200000");  // other firmware digits
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  char serial[81];
  GetUnitSerialNumber_LoxarDInterface(0, serial);
  EXPECT_STREQ("100002000800000", serial);
  SetDeviceSerialNumber_LoxarDInterface("100002001200000");
  EXPECT_EQ(-9, Open_LoxarDInterface(0, 2));  // exact match wanted

  // When no device matches, the error names both the wanted serial and the last serial found.
  char wanted[81] = "999999000800000", error[256];
  EXPECT_EQ(-9, CheckDeviceNumber_LoxarDInterface(wanted, error));
  EXPECT_EQ("Device \"999999000800000\" not found, last was \"100001000800000\".", std::string(error));
}

// Two devices and no serial lead to a prompt. Answer 3 asks again and answer 1 aborts, which gives
// -5, the text "Multiple Devices found.", and a closed driver.
TEST_F(LoxarDInterfaceTest, SeveralDevicesWithoutSerialAskUntilAbort) {
  Mount("1", Single("100001000800000"));
  Mount("2", Single("100002000800000"));
  ScriptedChoices::Answers() = {3, 1};  // Repeat, then Abort
  char serial[81] = "", error[256];
  EXPECT_EQ(-5, CheckDeviceNumber_LoxarDInterface(serial, error));
  EXPECT_STREQ("Multiple Devices found.", error);
  ASSERT_EQ(2u, ScriptedChoices::Asked().size());
  EXPECT_EQ(0u, ScriptedChoices::Asked()[0].find("Multiple Loxar D Devices found.\r\r"));
  EXPECT_FALSE(DriverIsOpen_LoxarDInterface());

  // Both the unit list and the mount table have to shrink. Then one device remains, and the empty
  // serial is filled with that device's serial.
  units.pop_back();  // the second one unplugged
  ClearMountPoints_PMountTable();
  AddMountPoint_PMountTable(units[0]->Volume());
  EXPECT_EQ(0, CheckDeviceNumber_LoxarDInterface(serial, error));
  EXPECT_STREQ("100001000800000", serial);
}

// Firmware 8 passes with logic 16 and firmware 7 fails with it. Firmware 3 passes with logic 0 or
// 255. Firmware 9 with logic 2 gets the "incorrect FPGA version" text. On success the text is
// empty.
TEST_F(LoxarDInterfaceTest, FpgaCheckByLogicAndFirmware) {
  struct Case {
    int32_t firmware, logic;
    bool ok;
    const char* text;
  } cases[] = {
      {8, 16, true, ""},
      {7, 16, false, "Firmware (7) incompatible with FPGA16)"},
      {3, 0, true, ""},
      {3, 255, true, ""},
      {9, 2, false, "Loxar D: incorrect FPGA version (2)"},
  };
  for (const Case& c : cases) {
    // Each case remounts a fresh unit, because firmware and logic come from the config given at
    // mount time.
    units.clear();
    ClearMountPoints_PMountTable();
    SimLoxarDConfig config = Single("100001000800000");
    config.firmware = c.firmware;
    config.logic = c.logic;
    Mount("1", config);
    ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
    char text[256];
    EXPECT_EQ(c.ok, ValidateFpgaVersion_LoxarDInterface(text)) << c.firmware << "/" << c.logic;
    EXPECT_STREQ(c.text, text);
    Close_LoxarDInterface();
  }
}

// SoundOn before any open returns -6. After opening, the outputs sit at (0, 4095) until a tone is
// started.
TEST_F(LoxarDInterfaceTest, ToneDrivesBothControlOutputsWithinTheirRange) {
  EXPECT_EQ(-6, SoundOn_LoxarDInterface(1000, 0.5));
  SimLoxarDUnit* unit = Mount("1", Single("100001000800000"));
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  // Reads both control outputs of the simulated unit through With.
  auto outputs = [&] { return unit->With([](SimLoxarDModel& m) { return std::make_pair(m.control_output[0], m.control_output[1]); }); };
  EXPECT_EQ(std::make_pair(0, 4095), outputs());  // silent after opening
  ASSERT_EQ(0, SoundOn_LoxarDInterface(4200, 1.0));
  EXPECT_TRUE(SoundIsOn_LoxarDInterface());
  EXPECT_EQ(std::make_pair(4095, 0), outputs());
  // A negative level gives the same pair as silence, (0, 4095).
  ASSERT_EQ(0, SoundOn_LoxarDInterface(100, -0.5));
  EXPECT_EQ(std::make_pair(0, 4095), outputs());
  EXPECT_EQ(0, SoundOff_LoxarDInterface());
  EXPECT_FALSE(SoundIsOn_LoxarDInterface());
}

}  // namespace
