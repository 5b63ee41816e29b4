// The device information record: its EEPROM bytes, checks, serial digits,
// calibration file and trace files.
#include <cstring>
#include <fstream>
#include <sstream>

#include "LoxarDFixture.h"
#include "core/RealTime.h"

namespace {

class LoxarDToolsTest : public LoxarDFixture {
 protected:
  // Mounts one simulated unit under "1" with serial text 100001000800000 and opens the interface;
  // the default calibration and trace file names used later take its first six digits, 100001.
  void OpenUnit() {
    unit = Mount("1", Single("100001000800000"));
    ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  }
  // Turns the record's 32-byte serial descriptor into plain text with the library's converter; the
  // 81-byte buffer leaves room well beyond the fifteen digits.
  static std::string Serial(const DeviceInformation& r) {
    char text[81];
    UnicodeToAscii_LoxarDTools(r.unit_serial_number, text);
    return text;
  }
  static std::string Error() { return ErrorMessage_LoxarDTools; }
  static std::string Slurp(const std::string& path) { return temp_folder::Slurp(path); }
  SimLoxarDUnit* unit = nullptr;
};

// Stores v least significant byte first, so the expected record has the same byte order on any
// host.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Copies the double's bit pattern into an integer and stores it least significant byte first, the
// same order Put32 uses.
void PutDouble(std::vector<uint8_t>& b, size_t at, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Copies the text without its terminator; the terminator comes from the zero-filled vector.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) { std::memcpy(&b[at], s.data(), s.size()); }

TEST_F(LoxarDToolsTest, WrittenRecordIsByteExactWithItsSumAt400) {
  OpenUnit();
  // The serial becomes 123456 12 08 3456 0: the six given digits, then 12 and 8 as two digits
  // each, 3456 as four, and a final 0, the fields the listing's legend nnnnnnrrffddddt names.
  InitDeviceAndVelnorInformation_LoxarDTools(0, 1, 12, 8, 3456, "123456");
  ASSERT_TRUE(WriteDeviceInformation_LoxarDTools(0)) << Error();
  char date[64] = "";
  // Formats the current time in the form the writer stores at byte 404, so the expected bytes can
  // contain it.
  ToAltDate_RealTime(GetTime_RealTime(), date, true, false);

  std::vector<uint8_t> expected(512, 0);
  const std::string serial = "123456120834560";
  // The serial descriptor: byte 0 holds 32 and byte 1 holds 3, then each of the fifteen characters
  // as a low byte with a zero high byte, filling bytes 2 to 31.
  expected[0] = 32;
  expected[1] = 3;
  for (size_t i = 0; i < 15; ++i) expected[2 + 2 * i] = uint8_t(serial[i]);
  // The same fifteen digits appear again as plain text at byte 32.
  PutText(expected, 32, serial);
  PutText(expected, 64, "Velnor LoxarD");
  const uint32_t ints[] = {1, 1, 0, 0x3FFF8, 0x3FFF8, 2, 0, 0};
  for (int i = 0; i < 8; ++i) Put32(expected, 96 + 4 * i, ints[i]);
  for (int i = 0; i < 9; ++i) PutDouble(expected, 128 + 8 * i, 0.0003125);
  for (int i = 0; i < 5; ++i) PutDouble(expected, 272 + 8 * i, 0.0003125);
  Put32(expected, 384, 12);
  Put32(expected, 388, 8);
  Put32(expected, 392, 3456);
  PutText(expected, 396, "v03");
  PutText(expected, 404, date);
  // The sum is taken while bytes 400 to 403 are still zero, so it equals the sum of every other
  // byte; a record whose only nonzero bytes were 32 and 3 would carry 35.
  uint32_t sum = 0;
  for (uint8_t b : expected) sum += b;
  Put32(expected, 400, sum);
  EXPECT_EQ(expected, Record(unit));

  // Read back: the same record.
  DeviceInformation written = DeviceInformation_LoxarDTools;
  InitDeviceInformation_LoxarDTools(0, 1, "");
  ASSERT_TRUE(ReadDeviceInformation_LoxarDTools(0)) << Error();
  // The struct is compared as 512 raw bytes, the size of the EEPROM record, so any field that
  // reads back differently fails here.
  EXPECT_EQ(0, std::memcmp(&written, &DeviceInformation_LoxarDTools, 512));
}

TEST_F(LoxarDToolsTest, OlderRecordIsReadAndWrittenBackAsV03) {
  SimLoxarDConfig c = Single("100001000800000");
  c.eeprom_version = "v01";
  unit = Mount("1", c);
  std::vector<uint8_t> bytes = Record(unit);
  // Putting a wrong sum into a v01 record shows that the sum of an older record is not checked on
  // reading.
  Put32(bytes, 400, 77);  // an old sum is not checked
  SetRecord(unit, bytes);
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  ASSERT_TRUE(ReadDeviceInformation_LoxarDTools(0)) << Error();
  // After the read, the sum in memory is no longer the stored 77; the ValidateCRC checks further
  // down show an older version getting its sum recomputed.
  EXPECT_NE(77u, DeviceInformation_LoxarDTools.EEPROM_CRC);
  ASSERT_TRUE(WriteDeviceInformation_LoxarDTools(0)) << Error();
  bytes = Record(unit);
  EXPECT_EQ("v03", std::string(reinterpret_cast<const char*>(&bytes[396])));
  // Subtracting 9 makes the expected length 20, the length of the date form named in the comment.
  EXPECT_EQ(11u, std::strlen(reinterpret_cast<const char*>(&bytes[404])) - 9);  // "dd-Mon-yyyy hh:mm:ss"
  uint32_t sum = 0;
  // The written sum covers all 512 bytes except its own four at 400 to 403, which are read back
  // least significant byte first.
  for (size_t i = 0; i < 512; ++i)
    if (i < 400 || i >= 404) sum += bytes[i];
  EXPECT_EQ(sum, uint32_t(bytes[400] | bytes[401] << 8 | bytes[402] << 16 | uint32_t(bytes[403]) << 24));
}

TEST_F(LoxarDToolsTest, SerialTextIsCutOrPaddedToFifteen) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234", "123400000000000"},
      {"12345678901234567890", "123456789012345"},
      {"", "000000000000000"},
  };
  // Short text is padded with zeros, long text is cut to fifteen and empty text gives fifteen
  // zeros; in every case the descriptor's length byte stays 32.
  for (const auto& c : cases) {
    SetUnitSerialNumber_LoxarDTools(StrIn::C(c.first));
    char text[81];
    GetUnitSerialNumber_LoxarDTools(text);
    EXPECT_STREQ(c.second, text);
    EXPECT_EQ(32, DeviceInformation_LoxarDTools.unit_serial_number[0]);
  }
  // Renewed firmware digits.
  InitDeviceAndVelnorInformation_LoxarDTools(0, 1, 3, 7, 1, "111111");
  EXPECT_EQ("111111030700010", Serial(DeviceInformation_LoxarDTools));
  DeviceInformation_LoxarDTools.firmware = 12;
  // Only the ff pair of the serial changes, 07 becoming 12, while the other digits stay as they
  // were.
  UpdateVelnorFields_LoxarDTools(DeviceInformation_LoxarDTools);
  EXPECT_EQ("111111031200010", Serial(DeviceInformation_LoxarDTools));
}

TEST_F(LoxarDToolsTest, RecordChecksNameTheFieldThatFailed) {
  InitDeviceInformation_LoxarDTools(0, 1, "123456");
  const DeviceInformation good = DeviceInformation_LoxarDTools;
  struct Case {
    const char* name;
    void (*change)(DeviceInformation&);
    const char* failed;  // "" passes
  } cases[] = {
      {"valid", [](DeviceInformation&) {}, ""},
      {"empty descriptor", [](DeviceInformation& r) { AsciiToUnicode_LoxarDTools("", r.unit_serial_number); },
       "unit_serial_number_2"},
      {"all zero", [](DeviceInformation& r) { std::memset(r.unit_serial_number, 0, 32); }, "unit_serial_number_1"},
      {"type byte", [](DeviceInformation& r) { r.unit_serial_number[1] = 4; }, "unit_serial_number_1"},
      {"byte after the end", [](DeviceInformation& r) { r.unit_serial_number[0] = 30; }, "unit_serial_number_1"},
      {"high byte", [](DeviceInformation& r) { r.unit_serial_number[3] = 1; }, "unit_serial_number_1"},
      {"letter", [](DeviceInformation& r) { r.unit_serial_number[2] = 'A'; }, "unit_serial_number_2"},
      {"device serial", [](DeviceInformation& r) { r.device_serial_number[14] = 0; }, "device_serial_number"},
      {"description", [](DeviceInformation& r) { r.description[0] = 'v'; }, "description"},
      {"version", [](DeviceInformation& r) { r.EEPROM_version[2] = '4'; }, "EEPROM_version"},
  };
  for (const Case& c : cases) {
    DeviceInformation r = good;
    c.change(r);
    CompareError_LoxarDTools[0] = '\0';
    // Validation returns true only for the case that expects no failure, and CompareError names
    // the rejected field; clearing it before each case keeps the previous case's name out of the
    // result.
    EXPECT_EQ(c.failed[0] == '\0', ValidateDeviceInformation_LoxarDTools(r)) << c.name;
    EXPECT_STREQ(c.failed, CompareError_LoxarDTools) << c.name;
  }
  DeviceInformation r = good;
  r.EEPROM_CRC = 0;
  // For v03 a sum of zero is accepted without checking, while a nonzero wrong sum fails.
  EXPECT_TRUE(ValidateCRC_LoxarDTools(r));  // v03 with 0: not checked
  r.EEPROM_CRC = 5;
  EXPECT_FALSE(ValidateCRC_LoxarDTools(r));
  std::memcpy(r.EEPROM_version, "v02", 4);
  // Under v02 the same wrong sum passes and is replaced by a computed one, as the next check
  // shows.
  EXPECT_TRUE(ValidateCRC_LoxarDTools(r));
  EXPECT_NE(5u, r.EEPROM_CRC);
}

TEST_F(LoxarDToolsTest, CorruptRecordsInTheEepromLeaveTheRecordInMemory) {
  OpenUnit();
  InitDeviceInformation_LoxarDTools(0, 1, "777777");
  std::vector<uint8_t> bytes = Record(unit);
  // With a wrong sum the read fails and names EEPROM_CRC, yet the record from the earlier Init
  // stays in memory unchanged.
  Put32(bytes, 400, 12345);  // a wrong sum
  SetRecord(unit, bytes);
  EXPECT_FALSE(ReadDeviceInformation_LoxarDTools(0));
  EXPECT_EQ("Compare failed (EEPROM_CRC).", Error());
  EXPECT_EQ("777777000000000", Serial(DeviceInformation_LoxarDTools));

  // A record of all 0xFF bytes is reported by the descriptor check, not by the sum, and again the
  // record in memory is kept.
  SetRecord(unit, std::vector<uint8_t>(512, 0xFF));
  EXPECT_FALSE(ReadDeviceInformation_LoxarDTools(0));
  EXPECT_EQ("Compare failed (unit_serial_number_1).", Error());
  EXPECT_EQ("777777000000000", Serial(DeviceInformation_LoxarDTools));

  // A missing unit: the driver's text, not a compare failure.
  EXPECT_FALSE(ReadDeviceInformation_LoxarDTools(1));
  EXPECT_EQ(std::string::npos, Error().find("Compare failed"));
  EXPECT_FALSE(InitializeEEPROM_LoxarDTools(0, 0, 0, 0));
  EXPECT_EQ("Function requires \"Windows\".", Error());
}

TEST_F(LoxarDToolsTest, CalibrationFileRoundTripAndItsFailures) {
  InitDeviceAndVelnorInformation_LoxarDTools(0, 1, 1, 8, 42, "222222");
  DeviceInformation_LoxarDTools.input_calibration_scale[3] = 3.0e-4;
  DeviceInformation_LoxarDTools.output_calibration_offset[4] = -0.0125;
  const DeviceInformation saved = DeviceInformation_LoxarDTools;
  // True lets the save overwrite; the default-name test below shows that false keeps a file that
  // already exists.
  ASSERT_TRUE(SaveCalibInfoAsASCII_LoxarDTools(StrIn::C(P("calib.txt").c_str()), true)) << Error();
  const std::string text = Slurp(P("calib.txt"));
  // The file starts with the serial built from Init's arguments 1, 8 and 42: 222222 01 08 0042 0.
  EXPECT_EQ(0u, text.find("unit_serial_number \"222222010800420\"\n"));
  EXPECT_NE(std::string::npos, text.find("\nEEPROM_version \"v03\"\n"));
  EXPECT_NE(std::string::npos, text.find("\ninput_calibration_scale3 "));
  EXPECT_NE(std::string::npos, text.find("\nCRC "));

  // missing starts at -1 so that a load which never sets it stays visible; a complete load sets it
  // to 0.
  int32_t missing = -1;
  InitDeviceInformation_LoxarDTools(0, 1, "");
  ASSERT_TRUE(LoadCalibInfoAsASCII_LoxarDTools(StrIn::C(P("calib.txt").c_str()), true, missing)) << Error();
  EXPECT_EQ(0, missing);
  EXPECT_EQ(Serial(saved), Serial(DeviceInformation_LoxarDTools));
  EXPECT_DOUBLE_EQ(3.0e-4, DeviceInformation_LoxarDTools.input_calibration_scale[3]);
  EXPECT_DOUBLE_EQ(-0.0125, DeviceInformation_LoxarDTools.output_calibration_offset[4]);

  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    size_t at = t.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  // Builds damaged copies of the good file: one cut before its CRC line, one with CRC 0 and a
  // changed input_calibration_scale3, and one without the output_calibration_scale2 line but with
  // CRC 0, so that only the missing key can make it fail.
  size_t crcAt = text.find("CRC ");
  std::string noCrc = text.substr(0, crcAt);
  std::string crcZero;
  {
    std::string t = text.substr(0, crcAt) + "CRC 0\n";
    size_t s = t.find("input_calibration_scale3 ");
    size_t e = t.find('\n', s);
    crcZero = t.substr(0, s) + "input_calibration_scale3  2.500000000E-04" + t.substr(e);
  }
  std::string noKey = text.substr(0, text.find("output_calibration_scale2")) +
                      text.substr(text.find('\n', text.find("output_calibration_scale2")) + 1);
  noKey = noKey.substr(0, noKey.find("CRC ")) + "CRC 0\n";
  struct Case {
    const char* name;
    std::string file;
    bool ok;
    // An empty message matches any error text, because find of an empty string returns 0.
    const char* message;  // in the error text
    int32_t missing;
  } cases[] = {
      {"CRC 0 passes whatever the content", crcZero, true, "", 0},
      {"no CRC line", noCrc, false, "", -1},
      {"wrong CRC", replace("\"v03\"", "\"v02\""), false, "CRC error.", -1},
      {"bad number", replace("model 1", "model x"), false, "", -1},
      {"missing key", noKey, false, "", 1},
  };
  // Each load starts from the saved record, so a failed load can be shown to leave all 512 bytes
  // untouched and the passing CRC 0 load to have taken the changed value 2.5e-4.
  for (const Case& c : cases) {
    temp_folder::Put(P("case.txt"), c.file);
    DeviceInformation_LoxarDTools = saved;
    missing = -1;
    bool ok = LoadCalibInfoAsASCII_LoxarDTools(StrIn::C(P("case.txt").c_str()), true, missing);
    EXPECT_EQ(c.ok, ok) << c.name << ": " << Error();
    EXPECT_NE(std::string::npos, Error().find(c.message)) << c.name << ": " << Error();
    // missing is checked only where the case fixes it; -1 marks the cases whose count is left
    // open.
    if (c.missing >= 0) {
      EXPECT_EQ(c.missing, missing) << c.name;
    }
    if (c.ok) {
      EXPECT_DOUBLE_EQ(2.5e-4, DeviceInformation_LoxarDTools.input_calibration_scale[3]);
    } else {
      EXPECT_EQ(0, std::memcmp(&saved, &DeviceInformation_LoxarDTools, 512)) << c.name;
    }
  }
  // A file that does not exist fails and leaves a non-empty error text.
  EXPECT_FALSE(LoadCalibInfoAsASCII_LoxarDTools(StrIn::C(P("absent.txt").c_str()), true, missing));
  EXPECT_FALSE(Error().empty());
}

TEST_F(LoxarDToolsTest, DefaultCalibrationFileIsNamedAfterTheFirstUnitAndKept) {
  OpenUnit();
  const std::string name = P("LoxarDCalib_100001.txt");
  temp_folder::Put(name, "older\n");
  // With false, an existing file of the default name is kept as it is and the call still reports
  // success; with true it is rewritten as a full calibration file.
  EXPECT_TRUE(SaveCalibInfoAsASCII_LoxarDTools(StrIn::C(tmp.c_str()), false));
  EXPECT_EQ("older\n", Slurp(name));
  EXPECT_TRUE(SaveCalibInfoAsASCII_LoxarDTools(StrIn::C(tmp.c_str()), true)) << Error();
  EXPECT_EQ(0u, Slurp(name).find("unit_serial_number "));
}

TEST_F(LoxarDToolsTest, TraceFilesNumberRoundTo000) {
  OpenUnit();
  DebugWrite_LoxarDTools = true;
  // Starting at 999, the first read writes trace _999 and the second _000, and the index then
  // stands at 1, so it wraps to 0 after 999.
  DebugIndex_LoxarDTools = 999;
  ASSERT_TRUE(ReadDeviceInformation_LoxarDTools(0)) << Error();
  ASSERT_TRUE(ReadDeviceInformation_LoxarDTools(0)) << Error();
  EXPECT_EQ(1, DebugIndex_LoxarDTools);
  std::string first = Slurp(P("LoxarDCalib_100001_999.txt"));
  EXPECT_NE(std::string::npos, first.find("\nFunction \"ReadDeviceInformation\""));
  EXPECT_TRUE(temp_folder::Exists(P("LoxarDCalib_100001_000.txt")));
}

TEST_F(LoxarDToolsTest, ListingShowsTheSerialLegendAndCalibration) {
  InitDeviceInformation_LoxarDTools(0, 1, "333333");
  // Clears the captured lines so that l holds only this listing.
  ResetDefaults_Hooks();
  DeviceInformationToNotebook_LoxarDTools();
  const auto& l = DefaultLines_Hooks;
  ASSERT_GE(l.size(), 12u);
  // The legend sits under the serial line's digits from column 22: six n, two r, two f, four d and
  // one t.
  EXPECT_EQ("                      nnnnnnrrffddddt", l[1]);
  EXPECT_EQ("unit serial number:   333333000000000", l[2]);
  EXPECT_EQ("index: 0, count: 1, model: 1, counter_delay: 2, pipeline_length: 0", l[4]);
  EXPECT_EQ("write_date: n.a.", l[5]);
  EXPECT_EQ(0u, l[8].find("EEPROM_version: \"v03\", revision: 0"));
  EXPECT_EQ(0u, l[9].find("input scaling: "));
  EXPECT_EQ(0u, l[10].find("               "));
}

}  // namespace
