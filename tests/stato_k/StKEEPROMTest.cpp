/*
 * Drives the Stato K EEPROM layer against a simulated pair of EEPROMs on the head's lines. It
 * covers the version text, read from page 0 of the large EEPROM or else from the small one, and
 * version writes to either chip. It also covers the 1024-byte scale area at offset 1024 of the
 * large EEPROM, with its ID, date, byte-order flag, checksum and packed record. Most tests attach
 * the EEPROM simulation in front of the Stato K head simulation, either write through the layer or
 * plant bytes with SetLarge_EEPROMHeadSim and SetSmall_EEPROMHeadSim, then read back through the
 * layer. They check the returned text or message, the EEPROMVersion kind of every state copy, and
 * which scale records changed. The layer's printed messages are caught in Notebook through the
 * hooks.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "StatoKFixture.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "daq/VelnorEEPROM.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoKHeadApi.h"
#include "platform/head/StatoKHeadSim.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKInit.h"

namespace {

// Collects everything the layer writes through the WriteString and WriteLine hooks. SetUp clears
// it for every test.
std::string Notebook;
void Text(const char* s) { Notebook += s; }
void Line(const char* s) {
  Notebook += s;
  Notebook += '\n';
}

// A page 0 with any ID text at offset 0 and the version text from offset 16, zero elsewhere.
std::vector<uint8_t> Page0(const char* id, const char* version) {
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), id, std::strlen(id));
  std::memcpy(page.data() + 16, version, std::strlen(version));
  return page;
}

// A small-EEPROM image: 128 bytes of 0xFF, then the text and one zero after it. The text must be
// shorter than 128 characters.
std::vector<uint8_t> SmallString(const char* text) {
  std::vector<uint8_t> bytes(128, 0xFF);
  const size_t n = std::strlen(text);
  std::memcpy(bytes.data(), text, n);
  bytes[n] = 0;
  return bytes;
}

// A scale record unlike the defaults.
StatoKScale Trimmed(int16_t base) {
  // Starts from the live record and changes only the parts ExpectSameTrims compares. For example,
  // base 40 gives DiffAmpOffset 40..51, CurrAmpGain -40..-51 and PreAmpConstant 41.25.
  StatoKScale s = Scale_StKScale;
  std::strcpy(s.SerialNumber, "123456");
  s.BoardVersion = 'L';
  for (int i = 0; i < 12; ++i) {
    s.DiffAmpOffset[i] = static_cast<int16_t>(base + i);
    s.CurrAmpGain[i] = static_cast<int16_t>(-base - i);
  }
  s.PreAmpConstant = 1.25 + base;
  return s;
}

// These four parts are enough to tell which Trimmed record ended up in which slot.
void ExpectSameTrims(const StatoKScale& a, const StatoKScale& b) {
  EXPECT_EQ(0, std::memcmp(a.DiffAmpOffset, b.DiffAmpOffset, sizeof a.DiffAmpOffset));
  EXPECT_EQ(0, std::memcmp(a.CurrAmpGain, b.CurrAmpGain, sizeof a.CurrAmpGain));
  EXPECT_EQ(a.PreAmpConstant, b.PreAmpConstant);
  EXPECT_STREQ(a.SerialNumber, b.SerialNumber);
}

class StKEEPROMTest : public StatoKFixture {
 protected:
  void SetUp() override {
    StatoKFixture::SetUp();
    InitModule_VelnorEEPROM();
    InitModule_StKEEPROM();
    ScaleFromDisk_StKInit = false;
    Notebook.clear();
    // Routes the layer's messages into Notebook. TearDown restores the default hooks.
    WriteString_Hooks = Text;
    WriteLine_Hooks = Line;
    Letter('L');
  }
  void TearDown() override {
    Detach_EEPROMHeadSim();
    ResetDefaults_Hooks();
    StatoKFixture::TearDown();
  }
  // The EEPROM pair on the head's lines, chip-selected by register 32; the
  // Stato K head keeps decoding the words behind it.
  static void AttachEEPROM(bool neverReady = false) {
    // Register 32 selects the chips. The chain lets the head simulation keep decoding the words.
    // neverReady makes the chips never answer.
    EEPROMHeadConfig c = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
    c.selectRegister = 32;
    c.neverReady = neverReady;
    c.chain = Observe_StatoKHeadSim;
    Attach_EEPROMHeadSim(c);
  }
  // The scale area: bytes 1024 to 2047 of the large EEPROM.
  static std::vector<uint8_t> Area() {
    std::vector<uint8_t> large = Large_EEPROMHeadSim();
    return std::vector<uint8_t>(large.begin() + 1024, large.begin() + 2048);
  }
  static uint8_t Kinds(int which) {
    // ReadVersion_StKEEPROM sets the kind in the live state and in both channel copies. These read
    // the copies.
    return which == 0 ? States_StatoTypes[0].K.EEPROMVersion : States_StatoTypes[1].K.EEPROMVersion;
  }
};

TEST_F(StKEEPROMTest, VersionComesFromTheLargeEEPROMThenTheSmallOne) {
  struct Case {
    const char* name;
    std::vector<uint8_t> page0;
    std::vector<uint8_t> small;
    bool ok;
    const char* version;
    uint8_t kind;
  };
  const std::vector<uint8_t> zeros(256, 0), ones(256, 0xFF);
  // Kind 2 whenever page 0 carries the "EEPROM_Stato" ID, even with an empty version. A page of
  // zeros, an erased page or another ID falls back to the small EEPROM, giving kind 1.
  const Case cases[] = {
      {"large", Page0("EEPROM_Stato", "123456L"), SmallString("999999F"), true, "123456L", 2},
      {"ID, no version", Page0("EEPROM_Stato", ""), SmallString("999999F"), true, "", 2},
      {"page of zeros", zeros, SmallString("654321N"), true, "654321N", 1},
      {"erased page", ones, SmallString("654321N"), true, "654321N", 1},
      {"foreign page", Page0("EEPROM_Other", "123456L"), SmallString("654321N"), true, "654321N", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttachEEPROM();
    SetLarge_EEPROMHeadSim(0, c.page0);
    SetSmall_EEPROMHeadSim(c.small);
    // Starts as "junk", so every case shows the text is overwritten.
    char version[17] = "junk";
    EXPECT_EQ(c.ok, ReadVersion_StKEEPROM(version));
    EXPECT_STREQ(c.version, version);
    EXPECT_EQ(c.kind, State_StatoTypes.K.EEPROMVersion);
    EXPECT_EQ(c.kind, Kinds(0));
    EXPECT_EQ(c.kind, Kinds(1));
    // Detaches and reattaches a plain head, so the next case starts from a fresh EEPROM.
    Detach_EEPROMHeadSim();
    Attach_StatoKHeadSim(StatoKHeadConfig());
  }
}

TEST_F(StKEEPROMTest, VersionTextEndsInsideTheCallersCapacity) {
  AttachEEPROM();
  SetLarge_EEPROMHeadSim(0, Page0("EEPROM_Stato", "123456789"));
  char version[6];
  // No terminator is in the buffer beforehand. The 9-digit version is cut to the 5 characters that
  // fit, plus its terminator.
  std::memset(version, 'x', sizeof version);
  EXPECT_TRUE(ReadVersion_StKEEPROM(version));
  EXPECT_STREQ("12345", version);
}

TEST_F(StKEEPROMTest, AbsentEEPROMGivesNoVersion) {
  // Nothing answers on the input bit: both reads fail.
  AttachEEPROM(true);
  Detach_EEPROMHeadSim();
  Attach_StatoKHeadSim(StatoKHeadConfig());
  // The idle line reads as a text that is no version: page 0 lacks the ID,
  // so the small EEPROM is the one read, and the text stays in bounds.
  char version[17] = "junk";
  ReadVersion_StKEEPROM(version);
  // The text read from the idle line is neither a 7-character version nor longer than 9
  // characters.
  EXPECT_NE(7, Length_Strings(version));
  EXPECT_LE(Length_Strings(version), 9);
  EXPECT_EQ(State_StatoTypes.K.EEPROMVersion, Kinds(1));
  EXPECT_NE(2, State_StatoTypes.K.EEPROMVersion);
}

TEST_F(StKEEPROMTest, ClosedInterfaceGivesErrorFifteen) {
  AttachEEPROM();
  // With the interface closed the read fails and sets error 15.
  Shutdown_Tanq();
  Error_StatoTypes = 0;
  char version[17] = "";
  EXPECT_FALSE(ReadVersion_StKEEPROM(version));
  EXPECT_EQ(15, Error_StatoTypes);
}

TEST_F(StKEEPROMTest, VersionWrittenToPageZeroOrTheSmallEEPROM) {
  AttachEEPROM();
  // With true, the version goes to page 0 of the large EEPROM and the kind becomes 2. Nine
  // characters fit.
  EXPECT_TRUE(WriteVersion_StKEEPROM(StrIn::C("123456789"), true));
  const std::vector<uint8_t> large = Large_EEPROMHeadSim();
  EXPECT_EQ(Page0("EEPROM_Stato", "123456789"), std::vector<uint8_t>(large.begin(), large.begin() + 256));
  EXPECT_EQ(2, State_StatoTypes.K.EEPROMVersion);

  const std::vector<uint8_t> before = Large_EEPROMHeadSim();
  // Ten characters are refused. Nothing changes, and the reason is printed.
  EXPECT_FALSE(WriteVersion_StKEEPROM(StrIn::C("1234567890"), true));
  EXPECT_EQ(before, Large_EEPROMHeadSim());
  EXPECT_EQ("Writing version to large EEPROM failed: StatoK: Version string too long\n", Notebook);

  // With false, the version goes to the small EEPROM and the kind becomes 1.
  EXPECT_TRUE(WriteVersion_StKEEPROM(StrIn::C("654321N"), false));
  EXPECT_EQ(1, State_StatoTypes.K.EEPROMVersion);
  const std::vector<uint8_t> small = Small_EEPROMHeadSim();
  EXPECT_EQ("654321N", std::string(small.begin(), small.begin() + 7));
  char version[17] = "";
  // A page 0 of zeros makes the read fall back to the small EEPROM written just before.
  SetLarge_EEPROMHeadSim(0, std::vector<uint8_t>(256, 0));
  EXPECT_TRUE(ReadVersion_StKEEPROM(version));
  EXPECT_STREQ("654321N", version);
}

TEST_F(StKEEPROMTest, ScaleAreaLayoutAndRoundTrip) {
  AttachEEPROM();
  const StatoKScale written = Trimmed(40);
  Scale_StKScale = written;
  // Starts non-empty, to show that a successful write clears the message.
  char message[256] = "x";
  ASSERT_TRUE(WriteScale_StKEEPROM(message)) << message;
  EXPECT_STREQ("", message);

  const std::vector<uint8_t> area = Area();
  // The 16-byte ID: 13 characters padded with zeros.
  EXPECT_EQ(0, std::memcmp(area.data(), "Stato_ScaleID\0\0\0", 16));
  // The byte-order flag at offset 44 is 1 when the writing host is little-endian.
  EXPECT_EQ(IsLittleEndian() ? 1 : 0, area[44]);
  // The date text starts at offset 20 and is 19 characters long. The '/' after its 4-digit year
  // falls at offset 24, and a zero follows it.
  EXPECT_EQ('/', area[24]);  // yyyy/mm/dd hh:mm:ss
  EXPECT_EQ(0, area[20 + 19]);
  for (int i = 45; i < 64; ++i) EXPECT_EQ(0, area[i]) << i;
  uint32_t sum = 0, stored = 0;
  // The checksum is the sum of all 1024 bytes except its own four bytes at offsets 16 to 19.
  for (int i = 0; i < 1024; ++i) sum += (i >= 16 && i < 20) ? 0 : area[i];
  std::memcpy(&stored, area.data() + 16, 4);
  if (!IsLittleEndian()) stored = __builtin_bswap32(stored);
  EXPECT_EQ(sum, stored);
  std::vector<uint8_t> image(kBufferSize_StKFiles, 0);
  StatoKScale copy = written;
  ScaleToFile_StKFiles(&copy, image.data());
  // The record at offset 64 is byte for byte the scale file image. The rest of the area up to 1024
  // is zero.
  EXPECT_EQ(0, std::memcmp(area.data() + 64, image.data(), kScaleRecordSize_StKFiles));
  for (int i = 64 + kScaleRecordSize_StKFiles; i < 1024; ++i) ASSERT_EQ(0, area[i]) << i;

  // Both slots hold other records, so the read is seen to fill the live record and copy 0.
  Scale_StKScale = Trimmed(0);
  Scales_StKScale[0] = Trimmed(0);
  ASSERT_TRUE(ReadScale_StKEEPROM(message)) << message;
  ExpectSameTrims(written, Scale_StKScale);
  ExpectSameTrims(written, Scales_StKScale[0]);
}

TEST_F(StKEEPROMTest, BadScaleAreasKeepTheLiveRecord) {
  AttachEEPROM();
  Scale_StKScale = Trimmed(40);
  char message[256] = "";
  ASSERT_TRUE(WriteScale_StKEEPROM(message)) << message;
  const std::vector<uint8_t> good = Area();
  struct Case {
    const char* name;
    int32_t offset;
    uint8_t value;
    const char* message;
  };
  // The flag byte set to 173 reads as empty, and a changed ID reads as a foreign record. Changes
  // in the record, the date or the last byte of the zero tail all fail the checksum.
  const Case cases[] = {
      {"erased", 44, 173, "StatoK: Reading Scale from EEPROM failed, is empty"},
      {"other ID", 0, 'X', "StatoK: Reading Scale from EEPROM failed, not a scale record."},
      {"record byte", 64 + 60, 0x5A, "StatoK: Reading Scale from EEPROM failed, CRC error"},
      {"date byte", 21, '#', "StatoK: Reading Scale from EEPROM failed, CRC error"},
      {"last byte", 1023, 1, "StatoK: Reading Scale from EEPROM failed, CRC error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    bad[static_cast<size_t>(c.offset)] = c.value;
    SetLarge_EEPROMHeadSim(1024, bad);
    // The live record and copy 0 differ, so a failed read that touched either one would show.
    Scale_StKScale = Trimmed(7);
    Scales_StKScale[0] = Trimmed(8);
    EXPECT_FALSE(ReadScale_StKEEPROM(message));
    EXPECT_STREQ(c.message, message);
    ExpectSameTrims(Trimmed(7), Scale_StKScale);
    ExpectSameTrims(Trimmed(8), Scales_StKScale[0]);
  }
  // Erased throughout: empty, no checksum test.
  SetLarge_EEPROMHeadSim(1024, std::vector<uint8_t>(1024, 173));
  EXPECT_FALSE(ReadScale_StKEEPROM(message));
  EXPECT_STREQ("StatoK: Reading Scale from EEPROM failed, is empty", message);
}

// A record image in the other byte order: every multi-byte field of the
// scale record reversed in place, by the record's layout.
std::vector<uint8_t> OtherByteOrder(const uint8_t* record) {
  // The offsets follow the record's layout. A multi-byte field added to the record needs its own
  // entry here, or the swapped area will no longer read back as the written record.
  std::vector<uint8_t> r(record, record + kScaleRecordSize_StKFiles);
  auto reverse = [&r](int32_t offset, int32_t size) {
    std::reverse(r.begin() + offset, r.begin() + offset + size);
  };
  // The 4-byte version field at offset 8.
  reverse(8, 4);
  for (int32_t o : {20, 28, 38, 46, 184}) reverse(o, 8);
  // Runs of 2-byte fields, each given as [start, end).
  const int32_t runs[][2] = {{56, 128}, {128, 176}, {176, 184}, {192, 204}, {224, 236},
                             {238, 244}, {260, 262}, {262, 270}, {270, 294}, {294, 306}};
  for (const auto& run : runs)
    for (int32_t o = run[0]; o < run[1]; o += 2) reverse(o, 2);
  r[12] = r[12] != 0 ? 0 : 1;
  return r;
}

TEST_F(StKEEPROMTest, AreaOfTheOtherByteOrderIsSwapped) {
  AttachEEPROM();
  StatoKScale written = Trimmed(300);
  // Values inside the swapped 2-byte and 8-byte runs, which the read must swap back.
  written.Ranges[1].HFComp = 1234;
  written.CurrFilter[1].Part2 = 0.0271;
  Scale_StKScale = written;
  char message[256] = "";
  ASSERT_TRUE(WriteScale_StKEEPROM(message)) << message;
  std::vector<uint8_t> area = Area();
  const std::vector<uint8_t> host(area.begin() + 64, area.begin() + 64 + kScaleRecordSize_StKFiles);
  // The same area as the other byte order writes it: the header's card32
  // and every record field reversed, both flags flipped.
  const std::vector<uint8_t> record = OtherByteOrder(host.data());
  std::copy(record.begin(), record.end(), area.begin() + 64);
  // Flips the area's flag to the other byte order.
  area[44] = IsLittleEndian() ? 0 : 1;
  // The checksum is summed with its own bytes zeroed, then stored reversed, as the other byte
  // order writes it.
  std::memset(area.data() + 16, 0, 4);
  uint32_t sum = 0;
  for (uint8_t b : area) sum += b;
  const uint32_t other = __builtin_bswap32(sum);
  std::memcpy(area.data() + 16, &other, 4);
  SetLarge_EEPROMHeadSim(1024, area);
  // Confirms the simulation holds the planted area before reading it.
  ASSERT_EQ(area, Area());

  Scale_StKScale = Trimmed(0);
  ASSERT_TRUE(ReadScale_StKEEPROM(message)) << message;
  ExpectSameTrims(written, Scale_StKScale);
  EXPECT_EQ(1234, Scale_StKScale.Ranges[1].HFComp);
  EXPECT_EQ(0.0271, Scale_StKScale.CurrFilter[1].Part2);
  // Packed again in the host's order it is the record that was written.
  std::vector<uint8_t> again(kBufferSize_StKFiles, 0);
  StatoKScale read = Scale_StKScale;
  ScaleToFile_StKFiles(&read, again.data());
  // After swapping back on read, repacking in host order gives the original record exactly.
  EXPECT_EQ(0, std::memcmp(host.data(), again.data(), kScaleRecordSize_StKFiles));
}

TEST_F(StKEEPROMTest, TwoChannelAreaLoadsTheActiveChannelsRecord) {
  // 'N' is a two-channel board, so the area holds one record for each channel.
  Letter('N');
  ASSERT_TRUE(State_StatoTypes.DualChannel);
  AttachEEPROM();
  Scales_StKScale[0] = Trimmed(10);
  Scales_StKScale[1] = Trimmed(20);
  Scale_StKScale = Trimmed(11);  // the live disk record replaces copy 0
  char message[256] = "";
  ASSERT_TRUE(WriteScale_StKEEPROM(message)) << message;

  // With channel 1 active, the read fills the live record and copy 1 and leaves copy 0 untouched.
  State_StatoTypes.ActiveChannel = 1;
  Scale_StKScale = Trimmed(0);
  Scales_StKScale[0] = Trimmed(1);
  Scales_StKScale[1] = Trimmed(2);
  ASSERT_TRUE(ReadScale_StKEEPROM(message)) << message;
  ExpectSameTrims(Trimmed(20), Scale_StKScale);
  ExpectSameTrims(Trimmed(20), Scales_StKScale[1]);
  ExpectSameTrims(Trimmed(1), Scales_StKScale[0]);

  // Channel 0 gets Trimmed(11), the live record that was written in place of copy 0.
  State_StatoTypes.ActiveChannel = 0;
  ASSERT_TRUE(ReadScale_StKEEPROM(message)) << message;
  ExpectSameTrims(Trimmed(11), Scale_StKScale);
}

// The head GALVORA_HEAD brings carries its version and its calibration
// in the large EEPROM: the scale area reads, and its record trims the head
// to its true gains (the codes at which the simulated head is exact).
TEST_F(StKEEPROMTest, HeadOfTheEnvironmentCarriesItsCalibration) {
  // Removes the plain head, so the head made from the environment variable takes the lines.
  Detach_StatoKHeadSim();
  // The variable is set only around the factory call and removed before any assertion can stop the
  // test.
  setenv("GALVORA_HEAD", "statok-H", 1);
  HeadLines_TanqSim lines;
  const bool made = FromEnvironment_StatoKHeadApi(TanqB_TanqSim, lines);
  unsetenv("GALVORA_HEAD");
  ASSERT_TRUE(made);
  SetHeadLines_TanqSim(lines);
  char version[17] = "";
  EXPECT_TRUE(ReadVersion_StKEEPROM(version));
  // The version is the factory serial number followed by the head's letter.
  EXPECT_STREQ((std::string(FactorySerial_StatoKHeadApi) + "H").c_str(), version);

  // A different live record, so every checked value must come from the EEPROM.
  Scale_StKScale = Trimmed(40);
  char message[256] = "x";
  EXPECT_TRUE(ReadScale_StKEEPROM(message)) << message;
  // A default analogue side gives the codes at which the simulated head is exact.
  const StatoKHeadAnalog head;
  const StatoKScale& s = Scale_StKScale;
  EXPECT_EQ(std::string(s.Magic), "SKSCALE");
  EXPECT_EQ(s.Version, 910);
  EXPECT_STREQ(s.SerialNumber, FactorySerial_StatoKHeadApi);
  EXPECT_EQ(s.BoardVersion, 'H');
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(s.DiffAmpOffset[i], head.offsetZero12) << i;
    EXPECT_EQ(s.CurrAmpOffset[i], head.offsetZero12) << i;
    EXPECT_EQ(s.CurrAmpGain[i], head.gainCode8) << i;
  }
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(s.CMR2[i], head.cmrBest) << i;
    EXPECT_EQ(s.CMR3[i], head.cmrBest) << i;
  }
  for (const auto& mode : s.CoAmpOffset)
    for (int16_t v : mode) EXPECT_EQ(v, head.offsetZero12);
  EXPECT_EQ(s.CurrFilterOffset, head.offsetZero8);
  EXPECT_EQ(s.StimInOffset, head.offsetZero8);
  // The parts a head without a pre-amplifier leaves as they come.
  StatoKScale defaults = s;
  // Defaults applied to a copy. Equal ranges, stim filter codes and pre-amplifier constant show
  // those parts are the defaults.
  HeadstageDefaults_StKScale(defaults);
  StimFilterDefaults_StKScale(defaults);
  EXPECT_EQ(0, std::memcmp(&defaults.Ranges, &s.Ranges, sizeof s.Ranges));
  EXPECT_EQ(0, std::memcmp(defaults.StimFilterDac, s.StimFilterDac, sizeof s.StimFilterDac));
  EXPECT_EQ(defaults.PreAmpConstant, s.PreAmpConstant);
  // Clears the head lines, so later tests do not see this head.
  SetHeadLines_TanqSim(HeadLines_TanqSim());
}

TEST_F(StKEEPROMTest, TargetsFollowKindAndSetting) {
  struct Case {
    uint8_t kind;
    bool fromDisk;
    bool read;
    bool write;
  };
  // Kind 2 is always a write target, but a read target only when the scale does not come from
  // disk. Kinds 1 and 0 are neither.
  const Case cases[] = {{2, false, true, true}, {2, true, false, true}, {1, false, false, false}, {0, false, false, false}};
  for (const Case& c : cases) {
    State_StatoTypes.K.EEPROMVersion = c.kind;
    ScaleFromDisk_StKInit = c.fromDisk;
    EXPECT_EQ(c.read, IsReadTarget_StKEEPROM()) << int(c.kind) << c.fromDisk;
    EXPECT_EQ(c.write, IsWriteTarget_StKEEPROM()) << int(c.kind) << c.fromDisk;
  }
  // Restores the setting for later tests.
  ScaleFromDisk_StKInit = false;
}

}  // namespace
