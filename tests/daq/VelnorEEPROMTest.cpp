/*
 * Exercises the EEPROM procedures against a head simulator attached to an open board. It covers
 * page writes and reads of the large memory, chip erase, address and length checks, verify
 * failures, the closed interface, string writes and reads of the small memory, the full test,
 * ready timeouts and version reads. Each procedure takes a select callback plus the board's read
 * and write channels; here the callback sends the select register's command word through the
 * StatoK port. The fixture initialises both modules before each test, and Start opens a board and
 * attaches the simulator with the matching select register. The helpers pass the chosen board's
 * channels, and the simulator's logs and memories are then compared with what was written.
 */
#include <cstring>
#include <string>
#include <vector>

#include "TanqFixture.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "platform/head/EEPROMHeadSim.h"

namespace {

// This register number goes both into the simulator config and into SelectByWord's command word,
// so the two agree.
constexpr int32_t kSelectRegister = 48;

// The device layer's select: a command word of the head's select register.
void SelectByWord(bool on) { SendToStatoKPort_VelnorBoards(9, (kSelectRegister << 8) | (on ? 1 : 0)); }

// Per-board details: the simulator, the board kind, and the channels passed as write and read
// channel to the EEPROM procedures.
struct BoardCase {
  const char* name;
  TanqSimBoard sim;
  uint8_t kind;
  int32_t writeChannel;
  int32_t readChannel;
};

// Both boards write on channel 9 but read on different channels.
const BoardCase kTanqB = {"Tanq-B", TanqB_TanqSim, TanqB_BoardKind, 9, 16};
const BoardCase kLoxarH = {"Loxar H", TanqH_TanqSim, LoxarH_BoardKind, 9, 17};

class VelnorEEPROMTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_VelnorBoards();
    InitModule_VelnorEEPROM();
  }
  void TearDown() override {
    Detach_EEPROMHeadSim();
    TanqFixture::TearDown();
  }
  void Start(const BoardCase& b, EEPROMHeadConfig config) {
    ASSERT_TRUE(Open(Board(b.sim), b.kind)) << Error();
    config.selectRegister = kSelectRegister;
    Attach_EEPROMHeadSim(config);
    board_ = b;
  }
  void Start(const BoardCase& b) { Start(b, ForBoard_EEPROMHeadSim(b.sim)); }
  // The message buffer starts as "x", so a procedure that leaves it untouched shows up in text;
  // the error code itself is in Error_VelnorEEPROM.
  bool WritePages(int32_t first, const std::vector<uint8_t>& data, std::string& text) {
    char t[128] = "x";
    bool ok = WritePagesToEEPROM_VelnorEEPROM(first, data.data(), static_cast<int32_t>(data.size()), SelectByWord, 0,
                                              board_.readChannel, board_.writeChannel, t);
    text = t;
    return ok;
  }
  bool ReadPages(int32_t first, std::vector<uint8_t>& data, std::string& text) {
    char t[128] = "x";
    bool ok = ReadPagesFromEEPROM_VelnorEEPROM(first, data.data(), static_cast<int32_t>(data.size()), SelectByWord, 0,
                                               board_.readChannel, board_.writeChannel, t);
    text = t;
    return ok;
  }
  bool WriteString(const char* text, int32_t high, bool single) {
    return WriteStringToEEPROM_VelnorEEPROM(text, high, SelectByWord, true, single, 0, board_.readChannel,
                                            board_.writeChannel);
  }
  BoardCase board_ = kTanqB;
};

// A repeatable byte sequence that differs between seeds and, through the (i >> 8) term, from page
// to page.
std::vector<uint8_t> Pattern(int32_t length, int32_t seed) {
  std::vector<uint8_t> v(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed * 31 + (i >> 8));
  return v;
}

TEST_F(VelnorEEPROMTest, WritingOnePageEnablesWritesDisablesReadsAnotherPageThenVerifies) {
  Start(kTanqB);
  std::vector<uint8_t> data = Pattern(256, 5);
  std::string text;
  ASSERT_TRUE(WritePages(5, data, text)) << text << " error " << int(Error_VelnorEEPROM);
  EXPECT_EQ("", text);
  // Log entries carry the page number above bit 16, e.g. 0x050002. Writing page 5 ends with a
  // discarded read of page 0 and a verify read of page 5.
  EXPECT_EQ((std::vector<uint32_t>{0x06, 0x050002, 0x04, 0x0003, 0x050003}), LargeLog_EEPROMHeadSim());
  std::vector<uint8_t> stored = Large_EEPROMHeadSim();
  // Page 5 covers bytes 0x500 to 0x5FF; the bytes just outside keep the erased value 0xFF.
  EXPECT_EQ(data, std::vector<uint8_t>(stored.begin() + 0x500, stored.begin() + 0x600));
  EXPECT_EQ(0xFF, stored[0x4FF]);
  EXPECT_EQ(0xFF, stored[0x600]);
  // Page 0 written: the discarded read is of page 1.
  ClearLogs_EEPROMHeadSim();
  ASSERT_TRUE(WritePages(0, data, text)) << text;
  EXPECT_EQ((std::vector<uint32_t>{0x06, 0x0002, 0x04, 0x010003, 0x0003}), LargeLog_EEPROMHeadSim());
}

TEST_F(VelnorEEPROMTest, PagesRoundTripOnEveryBoardWithItsInputBitAndLatency) {
  for (const BoardCase& b : {kTanqB, kLoxarH}) {
    SCOPED_TRACE(b.name);
    Start(b);
    std::vector<uint8_t> data = Pattern(3 * 256, 2);
    std::string text;
    ASSERT_TRUE(WritePages(2, data, text)) << text;
    // Several pages: no discarded read.
    EXPECT_EQ(9u + 3u, LargeLog_EEPROMHeadSim().size());
    std::vector<uint8_t> back(3 * 256, 0x55);
    ASSERT_TRUE(ReadPages(2, back, text)) << text;
    EXPECT_EQ(data, back);
    EXPECT_EQ(b.kind == TanqB_BoardKind ? 2 : 1, ReadOffset);
    // A buffer ending inside a page is filled up to its end only.
    std::vector<uint8_t> part(300, 0x55);
    // 300 bytes span all of page 2 and the first 44 bytes of page 3.
    ASSERT_TRUE(ReadPages(2, part, text));
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 300), part);
    // Chip erase.
    ASSERT_TRUE(ChipErase_VelnorEEPROM(SelectByWord, 0, b.readChannel, b.writeChannel));
    for (uint8_t v : Large_EEPROMHeadSim()) ASSERT_EQ(0xFF, v);
    Detach_EEPROMHeadSim();
    Shutdown_Tanq();
    // Each board starts from a reset simulator.
    Reset_TanqSim();
  }
}

TEST_F(VelnorEEPROMTest, PageAddressesAndLengthsOffThePageAreRefused) {
  Start(kTanqB);
  uint8_t page[257] = {1, 2, 3};
  struct Case {
    int32_t address, count;
    uint8_t error;
  } cases[] = {{0x0100, 256, 0}, {0x0180, 256, 7}, {0x0100, 257, 8}, {-256, 1, 7}};
  for (const Case& c : cases) {
    ClearLogs_EEPROMHeadSim();
    EXPECT_EQ(c.error == 0, WritePageToEEPROM_VelnorEEPROM(c.address, page, c.count, SelectByWord, 0, 16, 9));
    EXPECT_EQ(c.error, Error_VelnorEEPROM) << c.address << " " << c.count;
    EXPECT_EQ(c.error == 0 ? 3u : 0u, LargeLog_EEPROMHeadSim().size());
    EXPECT_EQ(c.error == 0, ReadPageFromEEPROM_VelnorEEPROM(c.address, page, c.count, SelectByWord, 0, 16, 9));
    EXPECT_EQ(c.error, Error_VelnorEEPROM);
  }
  std::string text;
  // 300 bytes is not a whole number of pages, so the multi-page write is refused with code 8
  // before any log entry.
  EXPECT_FALSE(WritePages(0, Pattern(300, 1), text));
  EXPECT_EQ("Writing to EEPROM.failed, error: 8", text);
  EXPECT_TRUE(LargeLog_EEPROMHeadSim().empty());
}

TEST_F(VelnorEEPROMTest, ReadBackThatDiffersIsReported) {
  EEPROMHeadConfig config = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
  config.inputBit = 14;  // the head answers on another bit than the board reads
  Start(kTanqB, config);
  std::string text;
  EXPECT_FALSE(WritePages(1, Pattern(256, 1), text));
  // Code 5 marks the verify mismatch, also reported in the message text.
  EXPECT_EQ(5, Error_VelnorEEPROM);
  EXPECT_EQ("Content read back is NOT equal to the written one.", text);
}

TEST_F(VelnorEEPROMTest, WithTheInterfaceClosedEveryProcedureFailsWithError3) {
  Start(kTanqB);
  Shutdown_Tanq();
  std::vector<uint8_t> data = Pattern(256, 1);
  std::string text;
  EXPECT_FALSE(WritePages(0, data, text));
  EXPECT_EQ("Writing to EEPROM.failed, error: 3", text);
  EXPECT_FALSE(ReadPages(0, data, text));
  EXPECT_EQ("Reading from EEPROM failed, error: 3", text);
  uint8_t page[256];
  char s[32] = {};
  // Seven procedures, each expected to fail with the board shut down.
  const std::vector<bool> results = {
      WritePageToEEPROM_VelnorEEPROM(0, page, 256, SelectByWord, 0, 16, 9),
      ReadPageFromEEPROM_VelnorEEPROM(0, page, 256, SelectByWord, 0, 16, 9),
      ChipErase_VelnorEEPROM(SelectByWord, 0, 16, 9),
      WriteStringToEEPROM_VelnorEEPROM("AB", 2, SelectByWord, true, true, 0, 16, 9),
      ReadStringFromEEPROM_VelnorEEPROM(s, 31, SelectByWord, true, true, 0, 16, 9),
      ReadVersionString_VelnorEEPROM(s, 31, SelectByWord, true, 0, 16, 9),
      TestEEPROM_VelnorEEPROM(SelectByWord, true, 0, 16, 9),
  };
  for (size_t i = 0; i < results.size(); ++i) EXPECT_FALSE(results[i]) << i;
  EXPECT_EQ(3, Error_VelnorEEPROM);
}

TEST_F(VelnorEEPROMTest, StringsAreWrittenUpToTheirTerminatorAndReadBack) {
  Start(kTanqB);
  struct Case {
    const char* text;
    int32_t high;
    bool single;
    size_t written;
  } cases[] = {{"AB", 2, true, 3}, {"A\0B\0\0", 5, false, 5}, {"A\0B\0\0", 5, true, 2}};
  for (const Case& c : cases) {
    ClearLogs_EEPROMHeadSim();
    ASSERT_TRUE(WriteString(c.text, c.high, c.single)) << int(Error_VelnorEEPROM);
    std::vector<uint32_t> writes = SmallWrites_EEPROMHeadSim();
    ASSERT_EQ(c.written, writes.size());
    for (size_t k = 0; k < writes.size(); ++k)
      EXPECT_EQ(static_cast<uint32_t>(k << 8 | static_cast<uint8_t>(c.text[k])), writes[k]);
  }
  char back[16];
  std::memset(back, 'x', sizeof back);
  // A high value of 3 fills bytes 0 to 3 and leaves back[4] untouched.
  ASSERT_TRUE(ReadStringFromEEPROM_VelnorEEPROM(back, 3, SelectByWord, true, false, 0, 16, 9));
  EXPECT_EQ(0, std::memcmp(back, "A\0B\0", 4));  // no room left for a terminator
  EXPECT_EQ('x', back[4]);
  ASSERT_TRUE(WriteString("V1.23", 5, true));
  char version[32];
  ASSERT_TRUE(ReadVersionString_VelnorEEPROM(version, 31, SelectByWord, true, 0, 16, 9));
  EXPECT_STREQ("V1.23", version);
}

TEST_F(VelnorEEPROMTest, ALongStringIsCutAfterPosition127) {
  Start(kTanqB);
  std::string text(200, 'q');
  // Only addresses 0 to 127 are written: 128 bytes, the last at 127.
  ASSERT_TRUE(WriteString(text.c_str(), 200, true)) << int(Error_VelnorEEPROM);
  std::vector<uint32_t> writes = SmallWrites_EEPROMHeadSim();
  ASSERT_EQ(128u, writes.size());
  EXPECT_EQ(127u << 8 | 'q', writes.back());
}

TEST_F(VelnorEEPROMTest, TheFullTestPassesAndLeavesTheAddressesInEachByte) {
  Start(kTanqB);
  ASSERT_TRUE(TestEEPROM_VelnorEEPROM(SelectByWord, true, 0, 16, 9)) << int(Error_VelnorEEPROM);
  std::vector<uint8_t> small = Small_EEPROMHeadSim();
  // Byte a of the small memory ends up holding a, and 256 writes are logged.
  for (int32_t a = 0; a < 128; ++a) EXPECT_EQ(a, small[static_cast<size_t>(a)]);
  EXPECT_EQ(256u, SmallWrites_EEPROMHeadSim().size());
}

TEST_F(VelnorEEPROMTest, AnEEPROMThatNeverGetsReadyEndsWithError1AfterATenthOfASecond) {
  EEPROMHeadConfig config = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
  config.neverReady = true;
  Start(kTanqB, config);
  // Never ready: the first byte write is logged, then waiting for readiness gives up with code 1
  // in well under 0.2 s.
  double before = ElapsedSeconds();
  EXPECT_FALSE(WriteString("AB", 2, true));
  EXPECT_EQ(1, Error_VelnorEEPROM);
  EXPECT_LT(ElapsedSeconds() - before, 0.2);
  EXPECT_EQ(1u, SmallWrites_EEPROMHeadSim().size());  // the first byte only
  EXPECT_FALSE(TestEEPROM_VelnorEEPROM(SelectByWord, true, 0, 16, 9));
  EXPECT_EQ(1, Error_VelnorEEPROM);
}

TEST_F(VelnorEEPROMTest, ThroughTheClippingFlagStringsAreReadBitByBit) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  Attach_EEPROMHeadSim(ForBoard_EEPROMHeadSim(TanqA_TanqSim));
  // The calls below don't use the helpers; they pass a null select callback and channels 0 and 8
  // directly.
  board_ = {"Tanq-A", TanqA_TanqSim, TanqA_BoardKind, 8, 0};
  ASSERT_TRUE(WriteStringToEEPROM_VelnorEEPROM("Hi", 2, nullptr, false, true, 0, 0, 8)) << int(Error_VelnorEEPROM);
  // Writing this way leaves UseDigitalIn false; "Hi" and its terminator make three writes.
  EXPECT_FALSE(UseDigitalIn);
  EXPECT_EQ(3u, SmallWrites_EEPROMHeadSim().size());
  char version[16];
  ASSERT_TRUE(ReadVersionString_VelnorEEPROM(version, 15, nullptr, false, 0, 0, 8)) << int(Error_VelnorEEPROM);
  EXPECT_STREQ("Hi", version);
}

TEST_F(VelnorEEPROMTest, VersionReadsThatNeverAgreeFailAfterTenReads) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  EEPROMHeadConfig config = ForBoard_EEPROMHeadSim(TanqA_TanqSim);
  // With data that differ on each read, the version read gives up and leaves an empty string in
  // place of "old".
  config.flakyData = true;
  Attach_EEPROMHeadSim(config);
  SetSmall_EEPROMHeadSim({'V', '2', 0});
  char version[16] = "old";
  EXPECT_FALSE(ReadVersionString_VelnorEEPROM(version, 15, nullptr, false, 0, 0, 8));
  EXPECT_STREQ("", version);
}

}  // namespace
