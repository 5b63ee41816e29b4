#include "platform/PFileNames.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string OS(const std::string& text) {
  std::string os;
  EXPECT_TRUE(ToOS_PFileNames(text, os)) << text;
  return os;
}

// Names both ways: the program's 8-bit text and the file system's bytes.
TEST(PFileNamesTest, NamesCrossInUTF8AndComeBackTheSame) {
  const struct {
    const char* text;
    const char* os;
  } cases[] = {
      {"Data_2024-01.dat", "Data_2024-01.dat"},         // ASCII is left alone
      {"/home/lab/\x8E" "tude.dat", "/home/lab/\xC3\xA9tude.dat"},  // é
      {"5 \xB5M.pgf", "5 \xC2\xB5M.pgf"},                // µ
      {"\xA1" "C \xBD.txt", "\xC2\xB0" "C \xCE\xA9.txt"},  // ° and Ω of the 8-bit set
      {"\xDB.dat", "\xE2\x82\xAC.dat"},                  // €, three bytes
      // Greek beyond the 8-bit set: kept as escapes.
      {"\xF0" "03B1\xF0" "03B2.dat", "\xCE\xB1\xCE\xB2.dat"},
      // A character beyond the first 65,536: its two halves.
      {"\xF0" "D83D\xF0" "DE00", "\xF0\x9F\x98\x80"},
      // Bytes that are no UTF-8 (a Latin-1 "é", a cut sequence).
      {"\xF0" "DCE9t\xF0" "DCC3", "\xE9t\xC3"},
      // The replacement character itself is a name's character like any other.
      {"\xF0" "FFFD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.os, OS(c.text)) << c.text;
    EXPECT_EQ(c.text, FromOS_PFileNames(c.os)) << c.os;
  }
}

// Every character of the 8-bit set has its own name on disk.
TEST(PFileNamesTest, EveryEightBitCharacterRoundTrips) {
  for (int c = 1; c < 256; ++c) {
    if (char(c) == kEscape_PFileNames) continue;
    const std::string text(1, char(c));
    EXPECT_EQ(text, FromOS_PFileNames(OS(text))) << c;
  }
}

// Whatever bytes a name on disk holds, the name the program keeps leads
// back to exactly those bytes.
TEST(PFileNamesTest, AnyNameOnDiskStaysReachable) {
  std::mt19937 random(172);
  for (int k = 0; k < 2000; ++k) {
    std::string os(size_t(1 + random() % 12), ' ');
    for (char& b : os) b = char(1 + random() % 255);
    const std::string text = FromOS_PFileNames(os);
    std::string back;
    ASSERT_TRUE(ToOS_PFileNames(text, back));
    ASSERT_EQ(os, back);
  }
}

// A 0xF0 that is no escape of this layer is refused, never passed on: an
// escape must not hide a "/" or give a name a second spelling.
TEST(PFileNamesTest, BrokenEscapesAreRefused) {
  for (const char* text : {"a\xF0", "a\xF0" "03B", "\xF0" "03BG", "\xF0" "002F", "x\xF0" "0041",
                           "\xF0" "00E9", "\xF0" "D83D", "\xF0" "D83Dx", "\xF0" "DE00", "\xF0" "DC41"}) {
    std::string os;
    EXPECT_FALSE(ToOS_PFileNames(text, os)) << text;
  }
}

// What other programs read of a name is the name on disk; what they write
// comes back as the program's name for it, and 8-bit text that is no UTF-8
// (an older peer's) stays as it is.
TEST(PFileNamesTest, NamesForOtherProgramsAreTheNamesOnDisk) {
  const struct {
    const char* text;
    const char* outside;
  } cases[] = {
      {"/data/\xF0" "03B1\xF0" "03B2.dat", "/data/\xCE\xB1\xCE\xB2.dat"},
      {"\x8E" "t\xF0" "03B1 5 \xB5M", "\xC3\xA9t\xCE\xB1 5 \xC2\xB5M"},
      {"\xF0" "D83D\xF0" "DE00.txt", "\xF0\x9F\x98\x80.txt"},
      {"\xF0" "DCE9t", "\xE9t"},  // the byte on disk that is no UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.outside, ToUTF8Name_PFileNames(c.text)) << c.text;
    // The byte on disk that is no UTF-8 reads back as 8-bit text.
    if (std::string(c.outside) != "\xE9t") {
      EXPECT_EQ(c.text, FromUTF8Name_PFileNames(c.outside)) << c.outside;
    }
  }
  // A 0xF0 that starts no escape is no name's: the replacement character.
  EXPECT_EQ("a\xEF\xBF\xBD" "03Bz", ToUTF8Name_PFileNames("a\xF0" "03Bz"));
  // Bytes that are no UTF-8 are the program's 8-bit text as they stand.
  EXPECT_EQ("\x8E" "tude \xB5M", FromUTF8Name_PFileNames("\x8E" "tude \xB5M"));
  EXPECT_EQ("\xF0" "03B1", FromUTF8Name_PFileNames("\xF0" "03B1"));
}

}  // namespace
