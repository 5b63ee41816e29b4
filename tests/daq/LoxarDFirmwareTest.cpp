// The USB firmware of LoxarD units: the start-up check, the update with the
// built-in image and the renewal of "v01" records against simulated units
// whose EEPROM boots the image at address 0, and images from firmware files.
#include <cstring>
#include <fstream>

#include "LoxarDFixture.h"
#include "daq/LoxarDFirmware.h"
#include "daq/SingleBlockFile.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"

namespace {

// Fixture for firmware tests that open the board layer on their own schedule, snapshot whole
// EEPROMs and build firmware files in the temporary folder.
class LoxarDFirmwareTest : public LoxarDFixture {
 protected:
  // Builds a single unit whose record and running program both report the given firmware. Passing
  // "v01" as the record version lets a test reach the record-only renewal with a current firmware.
  static SimLoxarDConfig WithFirmware(int32_t firmware, const char* version = "v03") {
    SimLoxarDConfig c = Single("100001000500000");
    c.firmware = c.firmware_number = firmware;
    c.logic = 0;  // no logic yet: any firmware opens
    c.eeprom_version = version;
    return c;
  }
  // Unlike the calibration fixture's OpenUnit, the fake clock is not reinstalled afterwards, so
  // the rest of the test runs on the real clock.
  void OpenBoard() {
    RemoveFakeClock();  // the layer's FIFO check waits on the real clock
    InitModule_Tanq();
    ASSERT_TRUE(InitInterface_Tanq(LoxarD_BoardKind)) << ErrorText_TanqBase;
  }
  // The board layer is shut before the fixture shuts the interface and the simulated environment
  // beneath it.
  void TearDown() override {
    Shutdown_Tanq();
    LoxarDFixture::TearDown();
  }
  // Copies the full 16384-byte EEPROM out of the model through With, so a later comparison sees
  // the bytes as they were at that call.
  static std::vector<uint8_t> Eeprom(SimLoxarDUnit* unit) {
    return unit->With([](SimLoxarDModel& m) { return std::vector<uint8_t>(m.eeprom, m.eeprom + 16384); });
  }
  // Decodes the 512 bytes at 0x3E00 that the fixture's Record returns.
  static DeviceInformation StoredRecord(SimLoxarDUnit* unit) {
    DeviceInformation r;
    Decode_LoxarDTools(Record(unit).data(), r);
    return r;
  }
  static std::vector<uint8_t> BuiltIn() {
    const uint8_t* image;
    int32_t length, sum, version;
    Get_LoxarDFirmware(image, length, sum, version);
    return std::vector<uint8_t>(image, image + length);
  }
  // A single-block firmware file around an image.
  std::string FirmwareFile(const std::vector<uint8_t>& image, int32_t version, const char* kind = "LoxarD-Firmware",
                           const char* name = "fw.bin") {
    // A file is a 282-byte header followed by the image: a 1000-byte image gives a 1282-byte file.
    // The header is filled in after the copy and takes the kind, both sizes and the version.
    std::vector<uint8_t> file(282 + image.size());
    std::copy(image.begin(), image.end(), file.begin() + 282);
    MakeHeader_SingleBlockFile(StrIn::C(kind), file.data(), int32_t(image.size()), int32_t(file.size()), version);
    return Write(name, file);
  }
  // An empty byte vector gives an empty file, which is how the switch-off file is created.
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = tmp + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Filled by UpdateFirmware_LoxarDTools with its text, and set when it wrote to a unit.
  char message[256] = "";
  bool changed = false;
};

TEST_F(LoxarDFirmwareTest, BuiltInImageKeepsItsFormatLengthSumAndVersion) {
  const uint8_t* image;
  int32_t length, sum, version;
  Get_LoxarDFirmware(image, length, sum, version);
  EXPECT_EQ(6494, length);
  EXPECT_EQ(653233, sum);
  EXPECT_EQ(7, version);
  // The reported sum is the plain byte total of the image.
  int64_t total = 0;
  for (int32_t i = 0; i < length; ++i) total += image[i];
  EXPECT_EQ(653233, total);
  EXPECT_EQ(0xC2, image[0]);
  EXPECT_EQ(0x41, image[7]);
  // 11 load records for 0x0000..0x1A1D, then the closing record.
  int32_t at = 8, bytes = 0, end = 0;
  // Each load record is a 2-byte big-endian length, a 2-byte big-endian address and then that many
  // bytes. Starting at 8, the 11 headers add 44 bytes and the data 6437, so the cursor ends at 8 +
  // 44 + 6437 = 6489.
  for (int r = 0; r < 11; ++r) {
    int32_t n = image[at] << 8 | image[at + 1], address = image[at + 2] << 8 | image[at + 3];
    EXPECT_LE(n, 1023);
    bytes += n;
    end = address + n;
    at += 4 + n;
  }
  EXPECT_EQ(6437, bytes);
  EXPECT_EQ(0x1A1E, end);
  EXPECT_EQ(6489, at);
  // The five closing bytes end exactly at the image length: 6489 + 5 = 6494.
  EXPECT_EQ(0, std::memcmp(image + 6489, "\x80\x01\xE6\x00\x00", 5));
}

// Three ways to get no write: firmware 7 already matches the built-in version, the switch-off file
// exists, or the board layer was never opened.
TEST_F(LoxarDFirmwareTest, NothingIsTouchedWhenNotNeededOrSwitchedOff) {
  struct Case {
    const char* what;
    int32_t firmware;
    bool open, switchOff;
  } cases[] = {{"current unit", 7, true, false},
               {"switch file", 5, true, true},
               {"interface closed", 5, false, false}};
  for (const Case& c : cases) {
    SimLoxarDUnit* unit = Mount(c.what, WithFirmware(c.firmware));
    if (c.switchOff) Write("LoxarDAutoFirmware.Off", {});
    if (c.open) OpenBoard();
    std::vector<uint8_t> before = Eeprom(unit);
    EXPECT_FALSE(FirmwareNeedsUpdating_LoxarDTools()) << c.what;
    EXPECT_TRUE(UpdateFirmware_LoxarDTools(message, changed)) << c.what;
    EXPECT_FALSE(changed);
    EXPECT_EQ(before, Eeprom(unit)) << c.what;
    // Status_Tanq is positive only in the cases that opened the board.
    EXPECT_EQ(c.open, Status_Tanq() > 0) << c.what;
    // Each case shuts everything, deletes the switch-off file and unmounts its unit, so the next
    // case starts from an empty table.
    Shutdown_Tanq();
    Shutdown_LoxarDInterface();
    std::remove((tmp + "LoxarDAutoFirmware.Off").c_str());
    units.clear();
    ClearMountPoints_PMountTable();
  }
}

TEST_F(LoxarDFirmwareTest, OlderFirmwareGetsTheImageAndRunsItAfterAPowerCycle) {
  SimLoxarDUnit* unit = Mount("1", WithFirmware(5));
  OpenBoard();
  ASSERT_TRUE(FirmwareNeedsUpdating_LoxarDTools());
  // A successful update still returns false; success shows in the message and in changed.
  EXPECT_FALSE(UpdateFirmware_LoxarDTools(message, changed));
  EXPECT_STREQ("Loxar D Firmware has been updated.", message);
  EXPECT_TRUE(changed);
  EXPECT_EQ(0, Status_Tanq());  // the interface is shut down
  EXPECT_FALSE(DeviceIsOpen_LoxarDInterface());
  // 102 pages: the image, 34 zero bytes, nothing beyond.
  std::vector<uint8_t> eeprom = Eeprom(unit), image = BuiltIn();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), eeprom.begin()));
  // 6528 = 102 × 64, so the image plus its zero padding fills 102 whole pages, and the byte after
  // them stays erased.
  EXPECT_TRUE(std::all_of(eeprom.begin() + 6494, eeprom.begin() + 6528, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(0xFF, eeprom[6528]);
  DeviceInformation r = StoredRecord(unit);
  EXPECT_EQ(7, r.firmware);
  EXPECT_EQ(0, r.pipeline_length);
  char serial[81];
  UnicodeToAscii_LoxarDTools(r.unit_serial_number, serial);
  // Characters 8 and 9 of the serial carry the firmware number: "100001000500000" has "05" there,
  // and the renewed record must show "07".
  EXPECT_EQ("07", std::string(serial + 8, 2)) << serial;
  // The new program runs after power off and on.
  ASSERT_TRUE(unit->PowerCycle());
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  int32_t driver = 0, firmware = 0, logic = 0;
  ASSERT_EQ(0, GetVersions_LoxarDInterface(0, driver, firmware, logic));
  EXPECT_EQ(7, firmware);
}

// With firmware 7 already current, only the record at 0x3E00 is rewritten, and the program area
// below it stays erased at 0xFF.
TEST_F(LoxarDFirmwareTest, OldRecordVersionGetsOnlyTheRecordRenewed) {
  SimLoxarDUnit* unit = Mount("1", WithFirmware(7, "v01"));
  OpenBoard();
  ASSERT_TRUE(FirmwareNeedsUpdating_LoxarDTools());
  EXPECT_FALSE(UpdateFirmware_LoxarDTools(message, changed));
  EXPECT_STREQ("Loxar D EEPROM has been updated.", message);
  EXPECT_TRUE(changed);
  std::vector<uint8_t> eeprom = Eeprom(unit);
  EXPECT_TRUE(std::all_of(eeprom.begin(), eeprom.begin() + 0x3E00, [](uint8_t b) { return b == 0xFF; }));
  DeviceInformation r = StoredRecord(unit);
  EXPECT_EQ(0, std::memcmp("v03", r.EEPROM_version, 4));
  // 262136 is 0x3FFF8, the FIFO size the fixture's Unit gives a "v03" record.
  EXPECT_EQ(262136, r.input_fifo_size);
  EXPECT_EQ(262136, r.output_fifo_size);
  EXPECT_EQ(7, r.firmware);
}

// Both units share the master's device serial with a count of 2. The master at index 0 already
// runs 7, so only the slave at index 1 is written.
TEST_F(LoxarDFirmwareTest, JoinedPairGetsOnlyItsOlderUnitWritten) {
  SimLoxarDConfig m = Unit("100001000700001", "100001000700001", 0, 2), s = Unit("100002000500002", "100001000700001", 1, 2);
  m.firmware = m.firmware_number = 7;
  s.firmware = s.firmware_number = 5;
  m.logic = s.logic = 0;
  SimLoxarDUnit* master = Mount("M", m);
  SimLoxarDUnit* slave = Mount("S", s);
  OpenBoard();
  std::vector<uint8_t> masterBefore = Eeprom(master);
  EXPECT_FALSE(UpdateFirmware_LoxarDTools(message, changed));
  EXPECT_STREQ("Loxar D Firmware has been updated.", message);
  EXPECT_EQ(masterBefore, Eeprom(master));
  std::vector<uint8_t> image = BuiltIn(), eeprom = Eeprom(slave);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), eeprom.begin()));
  EXPECT_EQ(7, StoredRecord(slave).firmware);
}

// The unit stops taking EEPROM pages: the update fails with the driver's
// text, and no record claims the new firmware.
TEST_F(LoxarDFirmwareTest, FailingEepromWritesLeaveTheRecordAlone) {
  // Besides the failure, the test checks that the message is neither empty nor the success text
  // and that the record still shows firmware 5.
  SimLoxarDUnit* unit = Mount("1", WithFirmware(5));
  OpenBoard();
  std::vector<uint8_t> record = Record(unit);
  unit->InjectFault({true, 0x600000, SimLoxarDFaultKind::IOError, 1000});
  EXPECT_FALSE(UpdateFirmware_LoxarDTools(message, changed));
  EXPECT_NE(std::string("Loxar D Firmware has been updated."), message);
  EXPECT_NE('\0', message[0]);
  EXPECT_EQ(record, Record(unit));
  EXPECT_EQ(5, StoredRecord(unit).firmware);
}

TEST_F(LoxarDFirmwareTest, DamagedBuiltInImageWritesNothing) {
  SimLoxarDUnit* unit = Mount("1", WithFirmware(5));
  OpenBoard();
  // Flipping one bit in the built-in image makes its check fail before any page is written.
  Image_LoxarDFirmware()[100] ^= 1;
  std::vector<uint8_t> before = Eeprom(unit);
  EXPECT_FALSE(UpdateFirmware_LoxarDTools(message, changed));
  EXPECT_STREQ("Loxar D firmware version v5 < current version v7: CRC of stored firmware incorrect!", message);
  EXPECT_FALSE(changed);
  EXPECT_EQ(before, Eeprom(unit));
  // Sets the firmware module up again after the image byte was changed.
  InitModule_LoxarDFirmware();
}

// Opens the interface directly, without the board layer, and writes a 1000-byte image that starts
// with 0xC2 like the built-in one.
TEST_F(LoxarDFirmwareTest, FirmwareFileIsWrittenToTheUnit) {
  SimLoxarDUnit* unit = Mount("1", WithFirmware(5));
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  std::vector<uint8_t> image(1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
  image[0] = 0xC2;
  ASSERT_TRUE(WriteFirmware_LoxarDTools(StrIn::C(FirmwareFile(image, 9).c_str()), -1)) << ErrorMessage_LoxarDTools;
  std::vector<uint8_t> eeprom = Eeprom(unit);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), eeprom.begin()));
  // 1000 bytes are padded with zeros up to 1024, the next 64-byte page boundary.
  EXPECT_TRUE(std::all_of(eeprom.begin() + 1000, eeprom.begin() + 1024, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(0xFF, eeprom[1024]);
  EXPECT_EQ(9, StoredRecord(unit).firmware);
}

TEST_F(LoxarDFirmwareTest, BadFirmwareFilesAreRefusedAndWriteNothing) {
  SimLoxarDUnit* unit = Mount("1", WithFirmware(5));
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  std::vector<uint8_t> before = Eeprom(unit), image(1000, 0x5A);
  std::string good = FirmwareFile(image, 8);
  std::ifstream in(good, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> badSum = bytes, shortFile(bytes.begin(), bytes.end() - 10);
  // Byte 276 lies inside the 282-byte header, so flipping it breaks the header's CRC rather than
  // the image.
  badSum[276] ^= 1;
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {FirmwareFile(image, 8, "VXAN-Scale", "kind.bin"), "Not a firmware file."},
      {Write("sum.bin", badSum), "CRC error in firmware header."},
      {Write("short.bin", shortFile), "Error in firmware header."},
      {Write("tiny.bin", {1, 2, 3}), "Error in firmware header."},
      {FirmwareFile(std::vector<uint8_t>(51200 - 282 + 1), 8, "LoxarD-Firmware", "big.bin"), "Temp. Buffer too small."},
      {FirmwareFile(std::vector<uint8_t>(15873), 8, "LoxarD-Firmware", "long.bin"),
       "Firmware image too long: it would overwrite the device information."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WriteFirmware_LoxarDTools(StrIn::C(c.path.c_str()), 0)) << c.message;
    EXPECT_STREQ(c.message, ErrorMessage_LoxarDTools);
    EXPECT_EQ(before, Eeprom(unit)) << c.message;
  }
  // A file that does not exist still leaves a non-empty error message.
  EXPECT_FALSE(WriteFirmware_LoxarDTools(StrIn::C((tmp + "missing.bin").c_str()), 0));
  EXPECT_NE('\0', ErrorMessage_LoxarDTools[0]);
}

TEST_F(LoxarDFirmwareTest, FpgaUploadStepsTransferNothingHere) {
  // On this platform every FPGA upload step reports failure or idleness, and Prepare names the
  // required system.
  EXPECT_FALSE(FPGA_Upload_Prepare_LoxarDTools("logic.vxa"));
  EXPECT_STREQ("Function requires \"Windows\".", ErrorMessage_LoxarDTools);
  FPGA_Upload_Start_LoxarDTools();
  EXPECT_FALSE(FPGA_Upload_Running_LoxarDTools());
  EXPECT_FALSE(FPGA_Upload_Done_LoxarDTools());
  EXPECT_FALSE(FPGA_Upload_Shutdown_LoxarDTools());
}

}  // namespace
