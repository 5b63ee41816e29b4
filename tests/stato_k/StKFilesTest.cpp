/*
 * Exercises the Stato K record forms: 168-byte state records, where a two-record image holds the
 * second at the offset stored in bytes 160–161, and 316-byte scale records, where two fill a
 * 640-byte image with the second at 320. Each test writes records with the ToFile_StKFiles
 * functions and patches bytes of the image. It then checks what the header checks and FileTo
 * functions accept, the code left in Error_StatoTypes and the fields read back. Byte-order cases
 * reverse each multi-byte field and flip the order flag, so a header check must report swap before
 * the read that uses it.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "StatoKFixture.h"
#include "records/Layout.h"
#include "records/StatoStateFile.h"

namespace {

class StKFilesTest : public StatoKFixture {
 protected:
  // Builds a state record for one channel; EInitial is 0.5 plus the channel, so channel 1 gives
  // 1.5 and a read-back shows which record arrived. LittleEndian follows the host, so an unaltered
  // record needs no swap.
  static StatoState State(uint8_t channel, StatoModelCode model = StatoK_StatoModelCode) {
    StatoState s = {};
    std::strcpy(s.Magic, "SKSTATE");
    std::strcpy(s.SerialNumber, "123456");
    s.Version = 900;
    s.ModelCode = model;
    s.BoardVersion = 'E';
    s.EInitial = 0.5 + channel;
    s.PH = 6.5;
    s.LittleEndian = HostIsLittle();
    s.OCP = 0.3;
    s.AnodicCharge = 2e-3;
    s.ChannelIndex = channel;
    s.K.VoltageFilter = 1;
    s.K.CurrentRange = 4;
    return s;
  }
  // The Stato K form of one record with its multi-byte fields reversed:
  // what a host of the other byte order writes.
  static void Reverse(uint8_t* record) {
    // Offset and width in bytes of each multi-byte field of the 168-byte form.
    static const struct {
      int offset, width;
    } kFields[] = {{8, 4},    {12, 8},   {20, 8},   {28, 8},   {36, 8},   {44, 8},   {52, 8},   {100, 2},
                   {120, 8},  {128, 8},  {136, 8},  {144, 8},  {152, 2},  {154, 2},  {156, 2},  {158, 2},
                   {160, 2},  {166, 2}};
    for (const auto& f : kFields) std::reverse(record + f.offset, record + f.offset + f.width);
    // Byte 68 is the order flag, set opposite to the host's to match the reversed fields.
    record[68] = HostIsLittle() ? 0 : 1;
  }
};

// The second record is read only when bytes 160–161 hold 168 and the length covers both records, 2
// × 168 = 336. Any other offset still reads the first record, and a length under 168 reads
// nothing.
TEST_F(StKFilesTest, SecondRecordOnlyAtOffset168InsideTheImage) {
  StatoState states[2] = {State(0), State(1)};
  uint8_t image[400] = {};
  StateToFile_StKFiles(states, image, true);
  // The writer stores the offset with its low byte first.
  ASSERT_EQ(168, image[160] | image[161] << 8);
  const struct {
    int16_t offset;
    int32_t length;
    bool read;    // anything read
    bool second;  // the second record read
  } cases[] = {
      {168, 336, true, true},  {168, 400, true, true},  {168, 335, true, false}, {168, 168, true, false},
      {0, 336, true, false},   {200, 400, true, false}, {336, 400, true, false}, {-1, 400, true, false},
      {168, 167, false, false}, {168, 0, false, false}, {168, -5, false, false},
  };
  for (const auto& c : cases) {
    // The offset is laid down low byte first, so on a big-endian host the value is byte-swapped
    // before the copy; -1 is 0xFFFF either way.
    const int16_t offset = HostIsLittle() ? c.offset : static_cast<int16_t>(__builtin_bswap16(c.offset));
    std::memcpy(image + 160, &offset, 2);
    StatoState got[2] = {};
    // PH 42 marks a record the read left untouched; a record that was read carries 6.5.
    got[0].PH = 42;
    got[1].PH = 42;
    EXPECT_EQ(c.read, FileToState_StKFiles(image, c.length, got, false, true)) << c.offset << " " << c.length;
    EXPECT_EQ(c.read ? 6.5 : 42, got[0].PH) << c.offset << " " << c.length;
    EXPECT_EQ(c.second ? 6.5 : 42, got[1].PH) << c.offset << " " << c.length;
    if (c.second) {
      EXPECT_EQ(1.5, got[1].EInitial);
    }
  }
  StatoState got[2] = {};
  got[1].PH = 42;
  EXPECT_TRUE(FileToState_StKFiles(image, 400, got, false, false));  // one record asked for
  EXPECT_EQ(42, got[1].PH);
}

// Both records are reversed field by field. The header check must then set swap, and the read with
// swap restores the stored values while LittleEndian reports the file's order, opposite to the
// host.
TEST_F(StKFilesTest, StateReadBackWithTheOtherByteOrderAndOCPAtZero) {
  StatoState states[2] = {State(0), State(1)};
  uint8_t image[336];
  StateToFile_StKFiles(states, image, true);
  Reverse(image);
  Reverse(image + 168);
  // Starts false so the check's setting it to true can be seen.
  bool swap = false;
  ASSERT_TRUE(CheckStateHeader_StKFiles(image, 336, swap));
  EXPECT_TRUE(swap);
  StatoState got[2] = {};
  ASSERT_TRUE(FileToState_StKFiles(image, 336, got, swap, true));
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(states[c].EInitial, got[c].EInitial);
    EXPECT_EQ(2e-3, got[c].AnodicCharge);
    EXPECT_EQ(0.0, got[c].OCP);  // the form has no place for it
    EXPECT_EQ(StatoK_StatoModelCode, got[c].ModelCode);
    // ModelName was never set in State, so the read fills it from the model code.
    EXPECT_STREQ("StatoK4", got[c].ModelName);
    EXPECT_EQ(100.0, got[c].VoltageBandwidth);  // from the voltage filter index
    EXPECT_FALSE(got[c].LittleEndian == HostIsLittle());
  }
}

// Model codes map to an amplifier byte at offset 106 and back, and codes with no entry (9, 0, 255)
// write 0. In reads of version 900, an unknown byte such as 0, 8 or 255 gives model 0.
TEST_F(StKFilesTest, AmplifierCodesBothWaysAndTheOldVersion) {
  const struct {
    StatoModelCode model;
    uint8_t file;
  } writes[] = {{1, 6}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 7}, {9, 0}, {0, 0}, {255, 0}};
  for (const auto& w : writes) {
    StatoState s = State(0, w.model);
    uint8_t image[168];
    StateToFile_StKFiles(&s, image, false);
    EXPECT_EQ(w.file, image[106]) << int(w.model);
  }
  const struct {
    int32_t version;
    uint8_t file;
    StatoModelCode model;
    bool derived;
  } reads[] = {{900, 6, 1, false}, {900, 1, 2, false}, {900, 0, 0, false}, {900, 8, 0, false},
               {900, 255, 0, false}, {812, 0, 2, true}, {812, 3, 3, true}, {812, 6, 6, false}};
  for (const auto& r : reads) {
    StatoState s = State(0);
    uint8_t image[168];
    StateToFile_StKFiles(&s, image, false);
    // The version goes in host order because the read is told no swap is needed.
    std::memcpy(image + 8, &r.version, 4);
    image[106] = r.file;
    StatoState got[2] = {};
    ASSERT_TRUE(FileToState_StKFiles(image, 168, got, false, false));
    EXPECT_EQ(r.model, got[0].ModelCode) << r.version << " " << int(r.file);
    // An old record rebuilds its channels, options and gain from the letter.
    EXPECT_EQ(r.derived ? 9 : 0, got[0].CommandOut) << r.version << " " << int(r.file);
    EXPECT_EQ(r.derived ? 26 : 0, got[0].K.HardwareOptions) << r.version << " " << int(r.file);
    EXPECT_EQ(r.derived, got[0].DualChannel);
    EXPECT_EQ(r.derived ? 1e4 : 0.0, got[0].CurrentGain);
  }
}

// A magic starting "SP" is accepted as well. Another magic, or one whose eighth byte is not its
// terminator, gives 12; version 901 (0x0385) gives 9 while 812 (0x032C) passes; an image under 168
// bytes gives 11.
TEST_F(StKFilesTest, StateHeaderCheck) {
  StatoState s = State(0);
  uint8_t good[168];
  StateToFile_StKFiles(&s, good, false);
  const struct {
    const char* what;
    int offset;
    std::vector<uint8_t> bytes;
    int32_t length;
    StatoErrorCode code;  // 0: accepted
  } cases[] = {
      {"as written", 0, {}, 168, 0},
      {"Stato P magic", 0, {'S', 'P'}, 168, 0},
      {"other magic", 0, {'S', 'K', 'S', 'C', 'A', 'L', 'E'}, 168, 12},
      {"magic not ended", 7, {'X'}, 168, 12},
      {"version 901", 8, {0x85, 0x03, 0, 0}, 168, 9},
      {"version 812", 8, {0x2C, 0x03, 0, 0}, 168, 0},
      {"short image", 0, {}, 167, 11},
      {"empty image", 0, {}, 0, 11},
  };
  for (const auto& c : cases) {
    uint8_t image[168];
    std::memcpy(image, good, 168);
    // Four-byte patches are listed low byte first, so on a big-endian host they are laid down
    // reversed to keep the value in host order.
    if (!HostIsLittle() && c.bytes.size() == 4)
      for (size_t i = 0; i < 4; ++i) image[c.offset + i] = c.bytes[3 - i];
    else
      for (size_t i = 0; i < c.bytes.size(); ++i) image[c.offset + i] = c.bytes[i];
    Error_StatoTypes = 0;
    // Starts true so an accepted header must clear it; these images are in host order.
    bool swap = true;
    EXPECT_EQ(c.code == 0, CheckStateHeader_StKFiles(image, c.length, swap)) << c.what;
    EXPECT_EQ(c.code, Error_StatoTypes) << c.what;
    if (c.code == 0) {
      EXPECT_FALSE(swap) << c.what;
    }
  }
  bool swap = false;
  EXPECT_FALSE(CheckStateHeader_StKFiles(nullptr, 168, swap));
  // On file a record is 168 bytes, while in memory it is a whole StatoState.
  EXPECT_EQ(168, GetStateFileSize_StKFiles());
  EXPECT_EQ(static_cast<int32_t>(sizeof(StatoState)), GetStateRAMSize_StKFiles());
}

// ---- scale records ----

Layout DefaultScale(bool big, uint8_t boardType) {
  // Expected default scale record in the chosen byte order: magic and version 910, order flag at
  // 12, filter constants as 8-byte floats, three 12-entry tables from 56, three 16-byte range
  // blocks from 128, probe offsets from 176, the constant at 184, stimulus DAC values from 192 and
  // single offsets to 304.
  Layout l(316, big);
  l.Text(0, "SKSCALE");
  l.I32(8, 910);
  // 1 marks little-endian; the default record is written by this host, in its order.
  l.I8(12, HostIsLittle() ? 1 : 0);
  l.F64(20, 0.01417);
  l.F64(28, 0.01589);
  l.F64(38, 0.01);
  l.F64(46, 0.01);
  l.I8(54, 1);
  for (int i = 0; i < 12; ++i) {
    l.I16(56 + 2 * i, 2047);
    l.I16(80 + 2 * i, 2047);
    l.I16(104 + 2 * i, 127);
  }
  const int16_t hf[3] = {4095, 475, 1024}, trim[3] = {3055, 619, 1480};
  for (int r = 0; r < 3; ++r) {
    const int o = 128 + 16 * r;
    // Only the third range block carries a range-switch count, 2.
    l.U16(o, r == 2 ? 2 : 0);
    l.I16(o + 2, 2048);
    l.I16(o + 4, 255);
    l.I16(o + 6, 128);
    l.I16(o + 8, 255);
    l.I16(o + 10, 128);
    l.I16(o + 12, hf[r]);
    l.I16(o + 14, trim[r]);
  }
  for (int p = 0; p < 4; ++p) l.I16(176 + 2 * p, 2048);
  l.F64(184, 1e-12);
  const int16_t stim[6] = {300, 1400, 2200, 3100, 3700, 4095};
  for (int i = 0; i < 6; ++i) l.I16(192 + 2 * i, stim[i]);
  for (int o : {224, 226, 228, 230, 232, 238, 240, 242}) l.I16(o, 2047);
  l.I16(234, 127);
  // The board type is the caller's, since the writer takes it from the live board.
  l.I8(236, boardType);
  l.I16(260, 127);
  for (int i = 0; i < 4; ++i) l.I16(262 + 2 * i, 2047);
  for (int i = 0; i < 12; ++i) l.I16(270 + 2 * i, 2047);
  for (int o : {294, 296, 298, 300}) l.I16(o, 2047);
  l.I16(302, 127);
  l.I16(304, 127);
  return l;
}

// The live default scale must serialize to exactly the expected 316 bytes; the 0xEE fill past them
// shows a single-channel write stops there.
TEST_F(StKFilesTest, DefaultScaleRecordIsByteExact) {
  EXPECT_EQ(316, GetScaleFileSize_StKFiles());
  std::vector<uint8_t> image(640, 0xEE);
  ScaleToFile_StKFiles(&Scale_StKScale, image.data());
  Layout want = DefaultScale(!HostIsLittle(), GetBoardType_Tanq());
  EXPECT_EQ(want.bytes, std::vector<uint8_t>(image.begin(), image.begin() + 316));
  EXPECT_EQ(0xEE, image[316]);
  EXPECT_EQ(static_cast<int32_t>(sizeof(StatoKScale)), GetScaleRAMSize_StKFiles());
  EXPECT_NE(nullptr, GetBufferAdr_StKFiles());
}

// Gives each stored field a distinct value; seed shifts CurrFilter[0] and the differential offsets
// so the two channels' records differ.
StatoKScale Sample(int seed) {
  StatoKScale s;
  std::memset(&s, 0, sizeof s);
  std::strcpy(s.Magic, "SKSCALE");
  s.Version = 910;
  s.LittleEndian = HostIsLittle();
  s.BoardVersion = 'N';
  std::strcpy(s.SerialNumber, "654321");
  s.CurrFilter[0] = {0.5 + seed, 0.25, true};
  s.CurrFilter[1] = {1e-3, 2e-3, false};
  for (int i = 0; i < 12; ++i) {
    s.DiffAmpOffset[i] = static_cast<int16_t>(100 + i + seed);
    s.CurrAmpOffset[i] = static_cast<int16_t>(-200 - i);
    s.CurrAmpGain[i] = static_cast<int16_t>(i * 7);
  }
  for (int m = 0; m < 2; ++m)
    for (int v = 0; v < 3; ++v) s.CoAmpOffset[m][v] = static_cast<int16_t>(1000 + 10 * m + v);
  s.UweUreOffset = 11, s.RefElectrodeOffset = 12, s.IRCompOffset = 13, s.CurrFilterOffset = 14;
  s.BoardType = 3;
  std::strcpy(s.CalibrationDate, "4-Mar-2024");
  s.StimInOffset = 15, s.OCPPreampOffset = 16, s.OCP_WE_Offset = 17, s.CMR1 = 18;
  // What the form does not store follows the stored entries.
  for (int i = 0; i < 14; ++i) s.CMR2[i] = s.CMR3[i] = 300;
  for (int i = 8; i < 12; ++i) s.CMR2[i] = static_cast<int16_t>(400 + i);
  for (int i = 1; i < 13; ++i) s.CMR3[i] = static_cast<int16_t>(500 + i);
  s.CMR3[13] = s.CMR3[12];
  s.PreAmpConstant = 2e-12;
  for (int r = 0; r < 3; ++r) s.Ranges[r] = {static_cast<uint16_t>(r + 1), 1, {2, 3}, {4, 5}, 6, static_cast<int16_t>(7 + r)};
  for (int p = 0; p < 4; ++p) s.ProbeOffset[p] = static_cast<int16_t>(2000 + p);
  for (int i = 0; i < 6; ++i) s.StimFilterDac[i] = static_cast<int16_t>(i * 100);
  return s;
}

// Reverses every multi-byte field of one scale record (version above 900).
void ReverseScale(uint8_t* r) {
  // Reverses the bytes of the field of width w at offset o.
  auto rev = [r](int o, int w) { std::reverse(r + o, r + o + w); };
  rev(8, 4);
  for (int o : {20, 28, 38, 46, 184}) rev(o, 8);
  // Two-byte fields run from 56 to 203, skipping 184–191, the 8-byte float reversed above.
  for (int o = 56; o < 204; o += 2)
    if (o < 184 || o >= 192) rev(o, 2);
  for (int o = 224; o < 236; o += 2) rev(o, 2);
  for (int o : {238, 240, 242}) rev(o, 2);
  for (int o = 260; o < 306; o += 2) rev(o, 2);
  r[12] = HostIsLittle() ? 0 : 1;
}

// With DualChannel set the image is 640 bytes, each 316-byte record followed by zero padding, the
// second at 320. ActiveChannel chooses which record a read takes, in both byte orders.
TEST_F(StKFilesTest, TwoChannelScaleReadsBackInBothByteOrders) {
  State_StatoTypes.DualChannel = true;
  EXPECT_EQ(640, GetScaleFileSize_StKFiles());
  StatoKScale scales[2] = {Sample(0), Sample(1)};
  scales[0].LittleEndian = !HostIsLittle();  // the writer records the host's order
  std::vector<uint8_t> image(640, 0xEE);
  ScaleToFile_StKFiles(scales, image.data());
  // The flag byte follows the host even though the record in memory says otherwise.
  EXPECT_EQ(HostIsLittle() ? 1 : 0, image[12]);
  for (int o : {316, 317, 318, 319, 636, 637, 638, 639}) EXPECT_EQ(0, image[o]) << o;
  for (bool reversed : {false, true}) {
    if (reversed) {
      ReverseScale(image.data());
      ReverseScale(image.data() + 320);
    }
    for (uint8_t active = 0; active < 2; ++active) {
      State_StatoTypes.ActiveChannel = active;
      // Starts opposite the expected result so the check must set it.
      bool swap = !reversed;
      ASSERT_TRUE(CheckScaleHeader_StKFiles(image.data(), 640, swap));
      EXPECT_EQ(reversed, swap);
      StatoKScale got;
      // The 0x5A fill shows whether the read wrote each field.
      std::memset(&got, 0x5A, sizeof got);
      ASSERT_TRUE(FileToScale_StKFiles(image.data(), 640, got, swap));
      // Compared through their file images: the bytes between the fields
      // of a record are not its contents.
      EXPECT_EQ(reversed != HostIsLittle(), got.LittleEndian) << "reversed " << reversed;
      auto imageOf = [](const StatoKScale& s) {
        StatoKScale both[2] = {s, s};
        std::vector<uint8_t> bytes(640, 0);
        ScaleToFile_StKFiles(both, bytes.data());
        return bytes;
      };
      EXPECT_EQ(imageOf(Sample(active)), imageOf(got)) << "reversed " << reversed << " channel " << int(active);
    }
  }
  // The ring's record lies beyond a one-record image: refused, nothing changed.
  StatoKScale kept = Sample(5);
  // ActiveChannel is still 1: its record spans bytes 320 to 635, 636 in all, so a 635-byte image
  // is refused and kept is left as it was.
  EXPECT_FALSE(FileToScale_StKFiles(image.data(), 635, kept, true));
  EXPECT_EQ(0.5 + 5, kept.CurrFilter[0].Part1);
  State_StatoTypes.ActiveChannel = 0;
  // Channel 0 needs 316 bytes, so 315 is refused.
  EXPECT_FALSE(FileToScale_StKFiles(image.data(), 315, kept, true));
  EXPECT_FALSE(FileToScale_StKFiles(nullptr, 640, kept, true));
}

// Above version 802, CMR2 entries 8–11 come from offsets 262–268 and CMR3 entries 1–12 from
// 270–292, with CMR3[13] copying entry 12; every other entry is 300. Below 910 the region from 128
// holds four 12-entry tables instead of the range blocks.
TEST_F(StKFilesTest, OlderScaleVersionsRebuildCMRAndTakeThePreAmplifierTables) {
  for (int32_t version : {802, 900, 910})
    for (bool big : {false, true}) {
      Layout l(316, big);
      l.Text(0, "SKSCALE");
      l.I32(8, version);
      l.I8(12, big ? 0 : 1);
      l.I16(78, 111);  // differential amplifier offset of range 11
      l.I16(240, 300);
      l.I16(242, 300);
      for (int i = 0; i < 4; ++i) l.I16(262 + 2 * i, static_cast<int16_t>(408 + i));
      for (int i = 0; i < 12; ++i) l.I16(270 + 2 * i, static_cast<int16_t>(501 + i));
      l.I16(304, 17);
      // Four tables at 128 + 24t, valued 1000·(t+1) plus the range index, filling bytes 128 to
      // 223.
      if (version < 910)
        for (int t = 0; t < 4; ++t)
          for (int r = 0; r < 12; ++r) l.I16(128 + 24 * t + 2 * r, static_cast<int16_t>(1000 * (t + 1) + r));
      bool swap = false;
      ASSERT_TRUE(CheckScaleHeader_StKFiles(l.data(), 316, swap));
      ASSERT_EQ(big == HostIsLittle(), swap);
      StatoKScale got;
      ASSERT_TRUE(FileToScale_StKFiles(l.data(), 316, got, swap));
      const std::string what = std::to_string(version) + (big ? " big" : " little");
      EXPECT_EQ(version, got.Version) << what;
      EXPECT_EQ(111, got.DiffAmpOffset[11]) << what;
      EXPECT_EQ(17, got.OCP_WE_Offset) << what;
      for (int i = 0; i < 14; ++i) {
        // For version 900, i = 9 expects 409 from offset 264 and CMR3[9] 509. Version 802 expects
        // 300 everywhere, although the offsets are filled.
        const int16_t cmr2 = version == 802 || i < 8 || i > 11 ? 300 : 400 + i;
        const int16_t cmr3 = version == 802 || i == 0 ? 300 : 500 + (i == 13 ? 12 : i);
        EXPECT_EQ(cmr2, got.CMR2[i]) << what << " " << i;
        EXPECT_EQ(cmr3, got.CMR3[i]) << what << " " << i;
      }
      if (version == 910) continue;
      // The pre-amplifier entries of the old per-range tables move in; the
      // rest of the pre-amplifier part takes its defaults.
      const int16_t ranges[3] = {8, 9, 11};
      for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(1000 + ranges[r], got.Ranges[r].HFComp) << what;
        EXPECT_EQ(2000 + ranges[r], got.Ranges[r].HFGainTrim) << what;
        EXPECT_EQ(4000 + ranges[r], got.Ranges[r].VpOffset) << what;
        EXPECT_EQ(255, got.Ranges[r].TFast[0]);
        EXPECT_EQ(128, got.Ranges[r].TSlow[1]);
      }
      EXPECT_EQ(2, got.Ranges[2].TRangeSwitches);
      for (int p = 0; p < 4; ++p) EXPECT_EQ(3008 + p, got.ProbeOffset[p]) << what;
      EXPECT_EQ(1e-12, got.PreAmpConstant);
      EXPECT_EQ(3100, got.StimFilterDac[3]);
    }
}

// With a live serial set, another file serial gives 7, and a matching or empty file serial with
// another letter gives 8. An empty live serial accepts the file whatever its letter.
TEST_F(StKFilesTest, ScaleHeaderChecksSerialAndLetter) {
  StatoKScale s = Sample(0);
  std::vector<uint8_t> file(316);
  ScaleToFile_StKFiles(&s, file.data());
  const struct {
    const char* liveSerial;
    char liveLetter;
    const char* fileSerial;
    char fileLetter;
    StatoErrorCode code;
  } cases[] = {
      {"", 0, "654321", 'N', 0},        {"", 'A', "", 'B', 0},
      {"654321", 'N', "654321", 'N', 0}, {"654321", 'N', "654321", 'M', 8},
      {"654321", 'N', "", 'N', 0},       {"654321", 'N', "", 'E', 8},
      {"654321", 'N', "123456", 'N', 7},
  };
  for (const auto& c : cases) {
    std::memset(Scale_StKScale.SerialNumber, 0, 8);
    std::strcpy(Scale_StKScale.SerialNumber, c.liveSerial);
    Scale_StKScale.BoardVersion = c.liveLetter;
    std::vector<uint8_t> image = file;
    // The file's serial occupies bytes 14–19 and its letter byte 13.
    std::memset(&image[14], 0, 6);
    std::memcpy(&image[14], c.fileSerial, std::strlen(c.fileSerial));
    image[13] = static_cast<uint8_t>(c.fileLetter);
    Error_StatoTypes = 0;
    bool swap = true;
    EXPECT_EQ(c.code == 0, CheckScaleHeader_StKFiles(image.data(), 316, swap)) << c.liveSerial << c.fileSerial;
    EXPECT_EQ(c.code, Error_StatoTypes) << c.liveSerial << c.fileSerial << c.fileLetter;
  }
  std::memset(Scale_StKScale.SerialNumber, 0, 8);
  const struct {
    int offset;
    int32_t value;
    int32_t length;
    StatoErrorCode code;
  } bad[] = {{0, 0x4B53, 316, 12}, {8, 911, 316, 9}, {8, 802, 316, 0}, {8, 900, 316, 0}, {8, 910, 315, 11}};
  for (const auto& b : bad) {
    Layout l(316, !HostIsLittle());
    std::memcpy(l.data(), file.data(), 316);
    l.I32(b.offset, b.value);
    Error_StatoTypes = 0;
    bool swap = true;
    EXPECT_EQ(b.code == 0, CheckScaleHeader_StKFiles(l.data(), b.length, swap)) << b.value;
    EXPECT_EQ(b.code, Error_StatoTypes) << b.value;
  }
}

// The name after the last '/', ':' or '\' becomes the default name's first two letters, the serial
// and the default's extension; an empty serial gives the default name itself.
TEST_F(StKFilesTest, PerDeviceFileNames) {
  const struct {
    const char* serial;
    const char* path;
    const char* defaultName;
    const char* result;
  } cases[] = {
      {"123456", "/data/heads/old.STK", "SCALE.STK", "/data/heads/SC123456.STK"},
      {"123456", "STATE.STK", "STATE.STK", "ST123456.STK"},
      {"123456", "Disk:Heads:x", "STATE.STK", "Disk:Heads:ST123456.STK"},
      {"123456", "C:\\heads\\x", "SCALE.STK", "C:\\heads\\SC123456.STK"},
      {"", "/data/heads/old.STK", "SCALE.STK", "/data/heads/SCALE.STK"},
      {"", "", "SCALE.STK", "SCALE.STK"},
  };
  for (const auto& c : cases) {
    std::memset(Scale_StKScale.SerialNumber, 0, 8);
    std::strcpy(Scale_StKScale.SerialNumber, c.serial);
    char path[256];
    std::strcpy(path, c.path);
    SerializedName_StKFiles(path, StrIn::C(c.defaultName));
    EXPECT_STREQ(c.result, path) << c.path;
  }
  // Twelve bytes hold 11 characters and the terminator, so "/a/b/SC123456.STK" stops at
  // "/a/b/SC1234".
  char small[12] = "/a/b/c.STK";  // the result is cut at the capacity
  std::strcpy(Scale_StKScale.SerialNumber, "123456");
  SerializedName_StKFiles(small, "SCALE.STK");
  EXPECT_EQ("/a/b/SC1234", std::string(small));
}

// LoadDefaults resets values such as CMR1 to 2047 but keeps SerialNumber; InitModule clears the
// serial and leaves the live scale byte-equal to Scales_StKScale[1].
TEST_F(StKFilesTest, ScaleDefaultsKeepTheSerialNumberUntilTheModuleStarts) {
  std::strcpy(Scale_StKScale.SerialNumber, "777777");
  Scale_StKScale.CMR1 = 5;
  LoadDefaults_StKScale();
  EXPECT_STREQ("777777", Scale_StKScale.SerialNumber);
  EXPECT_EQ(2047, Scale_StKScale.CMR1);
  InitModule_StKScale();
  EXPECT_STREQ("", Scale_StKScale.SerialNumber);
  EXPECT_EQ(0, std::memcmp(&Scale_StKScale, &Scales_StKScale[1], sizeof(StatoKScale)));
}

}  // namespace
