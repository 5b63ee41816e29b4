// Raw channel templates: the three naming schemes below the folder of the
// stimulus template file and the scheme that sticks for the series, short,
// long and odd-length files, refused names and the reporting of errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/acquisition/AcqFixture.h"

namespace {

// Templates are looked up relative to the folder of Settings_Setup.PgfFile, here the temporary
// folder, which also gets an IV subfolder for the schemes that keep files below that folder.
class StimGenFileTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    const std::string pgf = tmp + "stim.pgf";
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C(pgf.c_str()));
    mkdir((tmp + "IV").c_str(), 0755);
  }
  // Encodes count floats first, first+1, … as raw bytes in the machine's order, so a value read
  // back tells which file and which element it came from.
  static std::string Floats(int32_t count, float first) {
    std::string bytes(size_t(count) * 4, '\0');
    for (int32_t i = 0; i < count; ++i) {
      const float v = first + static_cast<float>(i);
      std::memcpy(&bytes[size_t(i) * 4], &v, 4);
    }
    return bytes;
  }
  bool Load(const char* name, int32_t n, int32_t j, int32_t requested, int32_t size = 4,
            double fill = 0.0) {
    // Elements are counted as 4 bytes even for 2-byte loads, so the guard is larger there.
    buffer.assign(size_t(requested + 2) * 4, 0xEE);  // two guard elements
    // Reset before each call so a check sees only what this call reported.
    perChannel = false;
    return LoadFile_StimGen(StrIn::C(name), n, j, requested, size, buffer.data(), fill, loaded,
                            perChannel);
  }
  // memcpy keeps the read free of alignment demands on the byte buffer.
  float At(int32_t i) const {
    float v;
    std::memcpy(&v, &buffer[size_t(i) * 4], 4);
    return v;
  }

  std::vector<uint8_t> buffer;
  int32_t loaded = 0;
  bool perChannel = false;
};

TEST_F(StimGenFileTest, PerSweepSchemeSticksForTheSeries) {
  temp_folder::Put(tmp + "IV/IV_1_2.tpl", Floats(3, 1.0f));
  temp_folder::Put(tmp + "IV/IV_4_2.tpl", Floats(3, 4.0f));
  ASSERT_TRUE(Load("IV", 1, 2, 3));
  // Once IV/IV_1_2.tpl is found the scheme is 3, and IV/IV_4_2.tpl, holding 4, 5, 6, is then
  // loaded for sweep 4.
  EXPECT_EQ(AllowGlobal_StimGen, 3);
  EXPECT_FALSE(perChannel);
  EXPECT_EQ(At(0), 1.0f);
  // A scheme-1 file appearing later is not looked at any more.
  temp_folder::Put(tmp + "IV_2.tpl", Floats(3, 9.0f));
  ASSERT_TRUE(Load("IV", 4, 2, 3));
  EXPECT_EQ(At(2), 6.0f);
  EXPECT_TRUE(Notebook().empty());
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(StimGenFileTest, PerChannelSchemesServeEverySweep) {
  temp_folder::Put(tmp + "IV/IV_1.tpl", Floats(2, 7.0f));
  ASSERT_TRUE(Load("IV", 3, 1, 2));
  // A file under IV named by channel only gives scheme 2 and marks the data as per channel; after
  // a reset to 0, IV_1.tpl beside the .pgf file wins as scheme 1.
  EXPECT_EQ(AllowGlobal_StimGen, 2);
  EXPECT_TRUE(perChannel);
  temp_folder::Put(tmp + "IV_1.tpl", Floats(2, 5.0f));
  AllowGlobal_StimGen = 0;
  ASSERT_TRUE(Load("IV", 3, 1, 2));
  EXPECT_EQ(AllowGlobal_StimGen, 1);
  EXPECT_EQ(At(0), 5.0f);
}

TEST_F(StimGenFileTest, ShortFileLoadsWhatItHasAndFillsTheRest) {
  temp_folder::Put(tmp + "IV/IV_1_2.tpl", Floats(500, 0.0f) + "xy");  // 2002 bytes
  // The 2002 bytes hold 500 whole floats; the two stray bytes are dropped and elements 500 to 999
  // take the fill, -0.07 as a float.
  ASSERT_TRUE(Load("IV", 1, 2, 1000, 4, -0.07));
  EXPECT_EQ(loaded, 500);
  EXPECT_EQ(At(499), 499.0f);
  EXPECT_EQ(At(500), -0.07f);
  EXPECT_EQ(At(999), -0.07f);
  EXPECT_EQ(Notebook(), std::vector<std::string>{"IV_1_2.tpl - requested: 1000 -> missing: 500"});
}

TEST_F(StimGenFileTest, LongAndOddFiles) {
  temp_folder::Put(tmp + "IV/IV_1_2.tpl", Floats(10, 0.0f));
  ASSERT_TRUE(Load("IV", 1, 2, 4));
  EXPECT_EQ(loaded, 4);
  // Byte 16 is the first guard byte after the four requested floats.
  EXPECT_EQ(buffer[16], 0xEE);  // nothing beyond the request
  EXPECT_EQ(Notebook(), std::vector<std::string>{"IV_1_2.tpl - loaded: 4 -> excess: 10"});
  // Words: 5 bytes hold two whole words; the rest takes the present word.
  temp_folder::Put(tmp + "IV/IV_1_3.tpl", std::string("\x01\x00\x02\x00\x03", 5));
  // With 2-byte elements and fill 0x8004, the two whole words 1 and 2 load and the third element
  // takes the fill.
  ASSERT_TRUE(Load("IV", 1, 3, 3, 2, 0x8004));
  EXPECT_EQ(loaded, 2);
  uint16_t words[3];
  std::memcpy(words, buffer.data(), sizeof words);
  EXPECT_EQ(words[1], 2);
  EXPECT_EQ(words[2], 0x8004);
}

TEST_F(StimGenFileTest, MissingFilesAlertOnceThenWriteLines) {
  // The first missing file raises an alert naming the full path and leaves the scheme at 3; the
  // next missing file goes to the Notebook instead.
  EXPECT_FALSE(Load("IV", 1, 1, 4));
  EXPECT_EQ(AllowGlobal_StimGen, 3);
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("'" + tmp + "IV/IV_1_1.tpl'"), std::string::npos) << alerts[0];
  EXPECT_FALSE(Load("IV", 1, 2, 4));
  EXPECT_TRUE(Alerts().empty());
  const auto lines = Notebook();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(": \"" + tmp + "IV/IV_1_2.tpl\". "), std::string::npos) << lines[0];
}

TEST_F(StimGenFileTest, NamesThatLeaveTheFolderAreRefused) {
  temp_folder::Put(tmp + "secret_1.tpl", Floats(2, 1.0f));
  // Parent steps, subfolders and the empty name are refused without writing the buffer, so its
  // first byte keeps 0xEE; the three refusals give one alert and two Notebook lines, as missing
  // files do.
  for (const char* name : {"../secret", "a/b", ""}) {
    EXPECT_FALSE(Load(name, 1, 1, 2)) << name;
    EXPECT_EQ(buffer[0], 0xEE) << name;
  }
  EXPECT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Notebook().size(), 2u);
}

}  // namespace
