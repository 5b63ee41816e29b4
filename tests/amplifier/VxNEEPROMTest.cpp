// The amplifier EEPROM through the simulated rack: its boards decode the
// command words, and the rack's large EEPROM answers while a latched board
// has the data path on and the large EEPROM selected.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "platform/head/VexaNHeadSim.h"
#include "ScaleLayout.h"

#include <algorithm>

namespace {

// Tests reach the EEPROM only after Rack attaches a simulated head to the opened Tanq-B board.
// SetUp resets the amplifier state and the scale record to defaults, so no test inherits another's
// values.
class VxNEEPROMTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_VelnorBoards();
    InitModule_VelnorEEPROM();
    InitModule_VxNBase();
    InitModule_VxNSet();
    State_VxNTypes = VxNState{};
    LoadDefaults_VxNScale();
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    // The board properties are set only after Open has succeeded, because they act on the opened
    // board.
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
  }
  void TearDown() override {
    // The head is detached before the base fixture tears down the board it was attached to, which
    // reverses the order SetUp and Rack used.
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // Attaches rack 1 with one board per letter. When eeprom is false, no large EEPROM answers,
  // which ASilentEEPROMGivesNoKind relies on.
  static void Rack(const std::vector<char>& letters, bool eeprom = true) {
    Attach_VexaNHeadSim(1, letters, eeprom, ForBoard_EEPROMHeadSim(TanqB_TanqSim));
  }
  // Pages are 256 bytes, so Area(60, 4096) copies bytes 15360 to 19455 of the simulated large
  // EEPROM. Page and length must stay inside that image.
  static std::vector<uint8_t> Area(int32_t page, int32_t length) {
    const std::vector<uint8_t> all = Large_EEPROMHeadSim();
    return std::vector<uint8_t>(all.begin() + page * 256, all.begin() + page * 256 + length);
  }
};

// Only board 1 is latched, so the commands land in board 1's image. Board 0 shows only the latch
// word.
TEST_F(VxNEEPROMTest, BoardsDecodeTheWordsOfTheImageWhileLatched) {
  Rack({'R', 'Y'}, false);
  VxNBoardLatch_VxNSet(1);
  SendDAC12_VxNSet(17, 2048);
  SendDAC12_VxNSet(20, 4080);
  SendDAC8_VxNSet(9, 300);
  OutputAmpGain_VxNSet(40);
  CCTrackTau_VxNSet(4);
  MuxChannel_VxNSet(9);
  // The image is compared only after the flush, so any words still held back by the board layer
  // reach the simulated rack first.
  FlushCache_VelnorBoards();
  // The expected image is the driver's own copy of the 48 switch words. Only word 9 differs,
  // because 300 & 0xFF keeps just 44.
  std::vector<uint16_t> expected(SwitchState_VxNSet, SwitchState_VxNSet + 48);
  expected[9] = 300 & 0xFF;  // the board keeps only the byte sent
  EXPECT_EQ(expected, Image_VexaNHeadSim(1));
  EXPECT_EQ(0, Word_VexaNHeadSim(0, 17));  // not latched
  EXPECT_EQ(2, Word_VexaNHeadSim(0, 46));  // the latch reaches every board
  EXPECT_EQ('Y', Letter_VexaNHeadSim(1));
  // Board 2 does not exist in a two-board rack, and word 48 lies past the 48-word image (indices 0
  // to 47), so both reads give -1.
  EXPECT_EQ(-1, Word_VexaNHeadSim(2, 0));
  EXPECT_EQ(-1, Word_VexaNHeadSim(1, 48));
}

// Page 0 holds the identification text at byte 0 and the version at byte 16. EEPROMKind 2 marks
// the large EEPROM as the one that answered.
TEST_F(VxNEEPROMTest, VersionOnTheLargeEEPROMAndItsTerminator) {
  Rack({'R'});
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), "EEPROM_Vexa", 11);
  std::memcpy(page.data() + 16, "123456Y", 8);
  SetLarge_EEPROMHeadSim(0, page);
  char text[16];
  ASSERT_TRUE(ReadVersion_VxNEEPROM(text, 15, false));
  EXPECT_STREQ("123456Y", text);
  EXPECT_EQ(2, State_VxNTypes.EEPROMKind);
  EXPECT_TRUE(IsReadTarget_VxNEEPROM());

  // The 15 letters are cut to 9 on writing. Bytes 16 to 24 hold "ABCDEFGHI" and byte 25 is the
  // terminator.
  char longText[16] = "ABCDEFGHIJKLMNO";
  ASSERT_TRUE(WriteVersion_VxNEEPROM(longText, 15, true));
  const std::vector<uint8_t> stored = Area(0, 32);
  EXPECT_EQ(0, std::memcmp(stored.data() + 16, "ABCDEFGHI", 9));
  EXPECT_EQ(0, stored[25]);
  char shortText[5];
  ASSERT_TRUE(ReadVersion_VxNEEPROM(shortText, 4, false));
  EXPECT_STREQ("ABCD", shortText);  // ends inside the array
  ASSERT_TRUE(ReadVersion_VxNEEPROM(text, 15, false));
  EXPECT_STREQ("ABCDEFGHI", text);
}

// Board 1 puts its scale area on page 60 and its C-fast area on page 76. With VrefX2 set, the
// scale area moves to page 244. The area layout is: identification at bytes 0 to 11, checksum at
// 16 to 19, byte-order flag at byte 20 (1 here), and the record from byte 32 on, with the
// calibration date at record offset 1398.
TEST_F(VxNEEPROMTest, ScaleAndCFastAreasRoundTripOnTheirPages) {
  Rack({'R', 'R'});
  State_VxNTypes.Board = 1;
  MapActiveBoard_VxNBase = 0;
  std::memcpy(Scale_VxNScale.CalibrationDate, "03-Mar-2026", 12);
  Scale_VxNScale.VmonOffset = 0.25;
  char err[256];
  ASSERT_TRUE(WriteScale_VxNEEPROM(err, 255)) << err;
  std::vector<uint8_t> area = Area(60, 4096);
  EXPECT_EQ(0, std::memcmp(area.data(), "VexaScaleID", 12));
  EXPECT_EQ(1, area[20]);
  // The checksum is the plain byte sum of all 4096 bytes except the four bytes that store it. It
  // is stored least significant byte first.
  uint32_t sum = 0;
  for (size_t i = 0; i < area.size(); ++i)
    if (i < 16 || i >= 20) sum += area[i];
  EXPECT_EQ(sum, uint32_t(area[16] | area[17] << 8 | area[18] << 16 | uint32_t(area[19]) << 24));
  EXPECT_EQ(0, std::memcmp(area.data() + 32 + 1398, "03-Mar-2026", 11));

  Scale_VxNScale = VxNScaleRecord{};
  ASSERT_TRUE(ReadScale_VxNEEPROM(err, 255)) << err;
  EXPECT_EQ(0.25, Scale_VxNScale.VmonOffset);
  EXPECT_STREQ("03-Mar-2026", Scale_VxNScale.CalibrationDate);
  EXPECT_TRUE(ScaleFileLoaded_VxNInit);

  State_VxNTypes.VrefX2 = true;
  ASSERT_TRUE(WriteScale_VxNEEPROM(err, 255));
  EXPECT_EQ(0, std::memcmp(Area(244, 12).data(), "VexaScaleID", 12));

  // Each entry of the 2307-float table is set to its own index, so the last value, 2306, shows the
  // whole table came back.
  for (int i = 0; i < 2307; ++i) CFastTable_VxNAuto[i] = float(i);
  ASSERT_TRUE(WriteCFast_VxNEEPROM(err, 255)) << err;
  EXPECT_EQ(0, std::memcmp(Area(76, 12).data(), "VexaCFastID", 12));
  std::memset(CFastTable_VxNAuto, 0, sizeof CFastTable_VxNAuto);
  ASSERT_TRUE(ReadCFast_VxNEEPROM(err, 255)) << err;
  EXPECT_EQ(2306.0f, CFastTable_VxNAuto[2306]);
}

// The test turns a written area into the form a big-endian writer would produce. It sets flag byte
// 20 to 0, reverses every wide field at its record offset (from byte 32 on), and stores the
// recomputed sum most significant byte first. The reader must then give back the same record.
TEST_F(VxNEEPROMTest, AnAreaOfABigEndianWriterReadsBackEqual) {
  Rack({'R'});
  std::memcpy(Scale_VxNScale.CalibrationDate, "03-Mar-2026", 12);
  Scale_VxNScale.RefGainTrimDac = -5;
  Scale_VxNScale.VmonOffset = 0.125;
  char err[256];
  ASSERT_TRUE(WriteScale_VxNEEPROM(err, 255));
  ASSERT_TRUE(ReadScale_VxNEEPROM(err, 255)) << err;
  const VxNScaleRecord written = Scale_VxNScale;  // as read in the writer's order
  std::vector<uint8_t> area = Area(4, 4096);
  area[20] = 0;
  for (auto [o, size] : WideFields()) std::reverse(area.begin() + 32 + o, area.begin() + 32 + o + size);
  // The writer's byte sum, stored most significant byte first.
  std::fill(area.begin() + 16, area.begin() + 20, 0);
  // The sum covers all bytes. It matches the writer's rule only because bytes 16 to 19 were zeroed
  // just before.
  uint32_t sum = 0;
  for (uint8_t b : area) sum += b;
  for (int i = 0; i < 4; ++i) area[16 + i] = uint8_t(sum >> (24 - 8 * i));
  // SetLarge_EEPROMHeadSim takes a byte address, so page 4 is given as 4 * 256.
  SetLarge_EEPROMHeadSim(4 * 256, area);
  Scale_VxNScale = VxNScaleRecord{};
  ASSERT_TRUE(ReadScale_VxNEEPROM(err, 255)) << err;
  EXPECT_EQ(-5, Scale_VxNScale.RefGainTrimDac);
  EXPECT_EQ(0.125, Scale_VxNScale.VmonOffset);
  EXPECT_STREQ("03-Mar-2026", Scale_VxNScale.CalibrationDate);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(written.Ranges[r].HFCompDac, Scale_VxNScale.Ranges[r].HFCompDac);
    EXPECT_EQ(written.Ranges[r].GainTrimDac, Scale_VxNScale.Ranges[r].GainTrimDac);
    EXPECT_EQ(written.Ranges[r].RangeGain, Scale_VxNScale.Ranges[r].RangeGain);
  }
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(written.CSlowLin.Codes[i], Scale_VxNScale.CSlowLin.Codes[i]);
    EXPECT_EQ(written.CSlowLin.Offsets[i], Scale_VxNScale.CSlowLin.Offsets[i]);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(written.GSeriesLin.Factors[i], Scale_VxNScale.GSeriesLin.Factors[i]);
    EXPECT_EQ(written.CCOffsetDac[i], Scale_VxNScale.CCOffsetDac[i]);
    EXPECT_EQ(written.CCStimOffset[i], Scale_VxNScale.CCStimOffset[i]);
  }
  EXPECT_EQ(written.GSeriesLin.DacMin, Scale_VxNScale.GSeriesLin.DacMin);
  EXPECT_EQ(written.F2Var[0].Stage2Factor, Scale_VxNScale.F2Var[0].Stage2Factor);
  EXPECT_EQ(written.F2OffsetDac[1], Scale_VxNScale.F2OffsetDac[1]);
}

// The default record carries no date. Reading supplies one and writes it back, so the area itself
// gains the '-' at date index 2.
TEST_F(VxNEEPROMTest, AnUndatedAreaIsDatedAndWrittenBack) {
  Rack({'R'});
  char err[256];
  ASSERT_TRUE(WriteScale_VxNEEPROM(err, 255));
  ASSERT_TRUE(ReadScale_VxNEEPROM(err, 255)) << err;
  EXPECT_EQ('-', Scale_VxNScale.CalibrationDate[2]);
  EXPECT_EQ('-', Area(4, 4096)[32 + 1398 + 2]);
}

// Each failing read must return FALSE with its own message and leave Scale_VxNScale as it was.
TEST_F(VxNEEPROMTest, BadAreasKeepTheLiveRecord) {
  Rack({'R'});
  char err[256];
  Scale_VxNScale.VmonOffset = 0.5;
  // Erased (the EEPROM powers up all 255).
  EXPECT_FALSE(ReadScale_VxNEEPROM(err, 255));
  EXPECT_STREQ("Reading Scale from EEPROM failed: is empty", err);
  EXPECT_FALSE(ReadCFast_VxNEEPROM(err, 255));
  EXPECT_STREQ("Reading CFast table from EEPROM failed: not a CFast record.", err);
  // Zeros: byte order 0 reads swapped and the identification fails.
  SetLarge_EEPROMHeadSim(4 * 256, std::vector<uint8_t>(4096, 0));
  EXPECT_FALSE(ReadScale_VxNEEPROM(err, 255));
  EXPECT_STREQ("Reading Scale from EEPROM failed: not a scale record.", err);
  // A checksum off by one.
  ASSERT_TRUE(WriteScale_VxNEEPROM(err, 255));
  std::vector<uint8_t> area = Area(4, 4096);
  area[16] = uint8_t(area[16] + 1);
  SetLarge_EEPROMHeadSim(4 * 256, area);
  // The live value is changed after the write, so keeping 0.75 shows the failed read copied
  // nothing in.
  Scale_VxNScale.VmonOffset = 0.75;
  EXPECT_FALSE(ReadScale_VxNEEPROM(err, 255));
  EXPECT_STREQ("Reading Scale from EEPROM failed: CRC error", err);
  EXPECT_EQ(0.75, Scale_VxNScale.VmonOffset);
}

TEST_F(VxNEEPROMTest, ARackWithTheSmallEEPROMOnlyKeepsItsVersionThere) {
  // The trailing 0 attaches a rack with only the 128-byte small EEPROM. That gives EEPROMKind 1,
  // and the small EEPROM is not a write target.
  Attach_VexaNHeadSim(1, {'R'}, true, ForBoard_EEPROMHeadSim(TanqB_TanqSim), 0);
  std::vector<uint8_t> bytes(128, 0);
  std::memcpy(bytes.data(), "123456Y", 8);
  SetSmall_EEPROMHeadSim(bytes);
  char text[16] = "";
  ASSERT_TRUE(ReadVersion_VxNEEPROM(text, 15, false));
  EXPECT_STREQ("123456Y", text);
  EXPECT_EQ(1, State_VxNTypes.EEPROMKind);
  EXPECT_FALSE(IsWriteTarget_VxNEEPROM());
  EXPECT_EQ(0, Word_VexaNHeadSim(0, 45) & 8);  // data path off again

  char written[16] = "654321Y";
  // With the last argument false, the version goes to the small EEPROM, and the following read
  // finds it there.
  ASSERT_TRUE(WriteVersion_VxNEEPROM(written, 15, false));
  EXPECT_EQ(0, std::memcmp(Small_EEPROMHeadSim().data(), "654321Y", 8));
  ASSERT_TRUE(ReadVersion_VxNEEPROM(text, 15, false));
  EXPECT_STREQ("654321Y", text);
  EXPECT_EQ(1, State_VxNTypes.EEPROMKind);
}

// Both EEPROMs hold a version, and the large one wins. While it is selected, the small EEPROM
// neither answers nor takes writes, so its bytes and its write log stay untouched.
TEST_F(VxNEEPROMTest, TheSmallEEPROMStaysDeafWhileTheLargeIsSelected) {
  Rack({'R'});
  std::vector<uint8_t> bytes(128, 0);
  std::memcpy(bytes.data(), "123456Y", 8);
  SetSmall_EEPROMHeadSim(bytes);
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), "EEPROM_Vexa", 11);
  std::memcpy(page.data() + 16, "777777Y", 8);
  SetLarge_EEPROMHeadSim(0, page);
  char text[16] = "";
  ASSERT_TRUE(ReadVersion_VxNEEPROM(text, 15, false));
  EXPECT_STREQ("777777Y", text);
  EXPECT_EQ(2, State_VxNTypes.EEPROMKind);
  // Writing the large version leaves the small EEPROM as it was.
  char written[16] = "888888Y";
  ASSERT_TRUE(WriteVersion_VxNEEPROM(written, 15, true));
  EXPECT_EQ(bytes, Small_EEPROMHeadSim());
  EXPECT_TRUE(SmallWrites_EEPROMHeadSim().empty());
}

// The version read's result is ignored. The test checks only that the text stays terminated within
// its 16 bytes and that no large kind is recorded.
TEST_F(VxNEEPROMTest, ASilentEEPROMGivesNoKind) {
  Rack({'R'}, false);
  char text[16] = "x";
  // No large EEPROM answers; what the small-EEPROM reading makes of the
  // silent line is the EEPROM layer's matter.
  ReadVersion_VxNEEPROM(text, 15, false);
  EXPECT_NE(2, State_VxNTypes.EEPROMKind);
  EXPECT_LT(std::strlen(text), 16u);
  EXPECT_FALSE(IsWriteTarget_VxNEEPROM());
  // Forcing kind 2 with no large EEPROM present makes the scale read fail. Only its message prefix
  // is fixed.
  State_VxNTypes.EEPROMKind = 2;
  char err[256];
  EXPECT_FALSE(ReadScale_VxNEEPROM(err, 255));
  EXPECT_NE(nullptr, std::strstr(err, "Reading Scale from EEPROM failed: "));
}

}  // namespace
