/*
 * Tests the settings-file text module by writing key-value lines into a temporary folder and
 * reading them back through the same calls. The fixture opens "s.set" in the temporary folder, and
 * InitVariables_TextFile chooses the direction: with true every Process*_TextFile call writes its
 * line, with false it looks up its key and overwrites the variable. ProcessCRC_TextFile closes a
 * run with a checksum line, or checks it when reading. A key missing on reading leaves the value
 * alone, is counted in ID_NotFound_TextFile and reported through DefaultLines_Hooks. The first
 * format or file error sets ErrorNumber_TextFile and ErrorDescr_TextFile, and every later
 * processor in the run then does nothing.
 */
#include "core/TextFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "TempFolderFixture.h"

namespace {

using temp_folder::Put;
using temp_folder::Slurp;
// The line checksum as described: 32-bit little-endian words, then a rest
// of one byte, a 16-bit little-endian pair, or a pair plus a single byte.
uint32_t LineSum(const std::string& s) {
  // Worked example for "abc": no whole word, rest 3, so 0x61 | 0x62 << 8 = 25185 plus 0x63 = 99
  // gives 25284, the value the checksum test expects. The sum wraps modulo 2^32.
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= s.size(); i += 4) {
    sum += uint32_t(uint8_t(s[i])) | uint32_t(uint8_t(s[i + 1])) << 8 |
           uint32_t(uint8_t(s[i + 2])) << 16 | uint32_t(uint8_t(s[i + 3])) << 24;
  }
  // The rest is 0 to 3 bytes. For 3 the pair and the third byte are added separately, the third
  // one unshifted.
  size_t rest = s.size() - i;
  if (rest == 1) sum += uint8_t(s[i]);
  if (rest >= 2) sum += uint32_t(uint8_t(s[i])) | uint32_t(uint8_t(s[i + 1])) << 8;
  if (rest == 3) sum += uint8_t(s[i + 2]);
  return sum;
}

class TextFileTest : public TempFolderFixture {
 protected:
  // The temporary folder becomes the default directory, so the relative name "s.set" resolves
  // inside it. Hooks are reset so that DefaultLines_Hooks holds only this test's lines, which
  // several tests count.
  void SetUp() override {
    InitModule_TextFile();
    TempFolderFixture::SetUp();
    EnterTemp();
    ResetDefaults_Hooks();
  }
  void TearDown() override {
    // A handle left open by a test is closed before the base class removes the folder.
    if (file.isOpen) Close_IOBytes(file);
    TempFolderFixture::TearDown();
    ResetDefaults_Hooks();
  }
  void StartWrite() {
    // Create plus read-write, then InitVariables_TextFile with true, puts every following
    // processor into writing mode.
    ASSERT_TRUE(Open_IOBytes("s.set", nullptr, IORead | IOWrite | IOCreate, file));
    InitVariables_TextFile(file, true);
  }
  void StartRead(const std::string& content) {
    // The file's content is put on disk first and only then opened read-only, so the reader sees
    // exactly this text.
    Put(tmp + "s.set", content);
    StartRead();
  }
  void StartRead() {
    ASSERT_TRUE(Open_IOBytes("s.set", nullptr, IORead, file));
    InitVariables_TextFile(file, false);
  }
  void Finish() { Close_IOBytes(file); }
  std::string Content() { return Slurp(tmp + "s.set"); }

  IOHandle file;
};

// Every value form as one run: the writer gives the exact lines, and the
// same procedure reads every value back.
struct Values {
  bool store = true;
  uint32_t card = 4000000000u;
  uint16_t card16 = 65535;
  int32_t integer = INT32_MIN;
  // These values lie at the ends of their ranges, so sign and width handling shows in the written
  // lines.
  int16_t int16 = -32768;
  // Written as "Set -32767", the 16 bits read as a signed number; "Byte -56" shows the same for
  // 200.
  uint16_t set16 = 0x8001;
  uint8_t byte = 200;
  char ord = char(200);
  char ch = 'x';
  // A NUL character is written as an empty quoted text, a blank as the blank itself after the key.
  char nul = '\0';
  char blank = ' ';
  double half = 0.5;
  double minusHalf = -0.5;
  double avogadro = 6.02214076e23;
  char name[32] = "abc";
  char quoted[32] = "say \"hi\"";
  RGBColour colour{65535, 0, 1234};
  RGBColour trace{1, 2, 3};
  int32_t indexed = 5;
  // The writer splits these 40 bytes over two numbered lines, "Arr1" with 32 and "Arr2" with 8.
  uint8_t array[40] = {};
  uint8_t three[3] = {7, 8, 9};
  uint8_t block[3] = {0, 255, 65};
};

void ProcessAll(Values& v) {
  ProcessBool_TextFile("StoreOnExit", v.store);
  ProcessCard_TextFile("Card", v.card);
  ProcessCard16_TextFile("C16", v.card16);
  ProcessInt_TextFile("Int", v.integer);
  ProcessInt16_TextFile("I16", v.int16);
  ProcessSet16_TextFile("Set", v.set16);
  ProcessByte_TextFile("Byte", v.byte);
  ProcessOrdOfChar_TextFile("Ord", v.ord);
  ProcessChar_TextFile("Ch", v.ch);
  ProcessChar_TextFile("Nul", v.nul);
  ProcessChar_TextFile("Blank", v.blank);
  ProcessLongReal_TextFile("Half", v.half);
  ProcessLongReal_TextFile("MinusHalf", v.minusHalf);
  ProcessLongReal_TextFile("Avogadro", v.avogadro);
  ProcessString_TextFile("Name", v.name);
  ProcessString_TextFile("Quoted", v.quoted);
  ProcessColor_TextFile("Colour", v.colour);
  ProcessIndexedColor_TextFile("TraceRGB", v.trace, 3);
  // With the base at 1, index 0 is written under the key "Idx1".
  IndexBase_TextFile = 1;
  ProcessIndexedInt_TextFile("Idx", v.indexed, 0);
  // The last argument is the highest index: 39 gives 40 bytes, 2 gives three.
  ProcessByteArray_TextFile("Arr", v.array, 39);
  ProcessByteArray_TextFile("Tri", v.three, 2);
  ProcessBinhex_TextFile("Block", v.block, 3);
}

}  // namespace

TEST_F(TextFileTest, WritesEveryValueFormAndReadsItBack) {
  Values out;
  // i * 6 reaches at most 234, so every value fits a byte.
  for (int i = 0; i < 40; ++i) out.array[i] = uint8_t(i * 6);
  StartWrite();
  ProcessAll(out);
  uint32_t stored = 0, computed = 0;
  EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  Finish();

  // Rebuilds the two byte-array lines as the writer splits them: commas without blanks, the first
  // 32 values on "Arr1".
  std::string arr1 = "Arr1 ", arr2 = "Arr2 ";
  for (int i = 0; i < 40; ++i) {
    std::string& a = i < 32 ? arr1 : arr2;
    if (i != 0 && i != 32) a += ",";
    a += std::to_string(i * 6);
  }
  // A positive real and TRUE are preceded by one extra blank where a minus sign would stand.
  std::vector<std::string> lines = {
      "StoreOnExit  TRUE",
      "Card 4000000000",
      "C16 65535",
      "Int -2147483648",
      "I16 -32768",
      "Set -32767",
      "Byte -56",
      "Ord 200",
      "Ch x",
      "Nul \"\"",
      "Blank  ",
      "Half  5.000000000E-01",
      "MinusHalf -5.000000000E-01",
      "Avogadro  6.022140760E+23",
      "Name \"abc\"",
      "Quoted \"say \"hi\"\"",
      "Colour 65535, 0, 1234",
      "TraceRGB3 1, 2, 3",
      "Idx1 5",
      arr1,
      arr2,
      "Tri 7,8,9",
      "Block \"  //!$\"",
  };
  // The checksum covers each line without its line end; the "CRC" line itself is not part of the
  // sum.
  std::string expected;
  uint32_t sum = 0;
  for (auto& l : lines) {
    expected += l + "\n";
    sum += LineSum(l);
  }
  expected += "CRC " + std::to_string(sum) + "\n";
  EXPECT_EQ(Content(), expected);
  EXPECT_EQ(stored, sum);
  EXPECT_EQ(computed, sum);

  // Every field is set to a value different from the written one, so only a successful read can
  // make the comparisons hold.
  Values in;
  in.store = false;
  in.card = in.card16 = 0;
  in.integer = in.int16 = 0;
  in.set16 = in.byte = 0;
  in.ord = in.ch = in.nul = in.blank = 'q';
  in.half = in.minusHalf = in.avogadro = 0;
  in.name[0] = in.quoted[0] = '\0';
  in.colour = in.trace = RGBColour{};
  in.indexed = 0;
  std::memset(in.array, 0, sizeof in.array);
  std::memset(in.three, 0, sizeof in.three);
  std::memset(in.block, 0, sizeof in.block);
  StartRead();
  ProcessAll(in);
  stored = computed = 0;
  EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
  EXPECT_EQ(stored, sum);
  EXPECT_EQ(computed, sum);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(ID_NotFound_TextFile, 0);
  EXPECT_TRUE(in.store);
  EXPECT_EQ(in.card, out.card);
  EXPECT_EQ(in.card16, out.card16);
  EXPECT_EQ(in.integer, out.integer);
  EXPECT_EQ(in.int16, out.int16);
  EXPECT_EQ(in.set16, out.set16);
  EXPECT_EQ(in.byte, 200);
  EXPECT_EQ(uint8_t(in.ord), 200);
  EXPECT_EQ(in.ch, 'x');
  EXPECT_EQ(in.nul, '\0');
  EXPECT_EQ(in.blank, ' ');  // a blank character comes back as a blank
  EXPECT_EQ(in.half, 0.5);
  EXPECT_EQ(in.minusHalf, -0.5);
  EXPECT_EQ(in.avogadro, 6.02214076e23);
  EXPECT_STREQ(in.name, "abc");
  EXPECT_STREQ(in.quoted, "say \"hi\"");
  EXPECT_TRUE(in.colour == out.colour);
  EXPECT_TRUE(in.trace == out.trace);
  EXPECT_EQ(in.indexed, 5);
  EXPECT_EQ(0, std::memcmp(in.array, out.array, 40));
  EXPECT_EQ(0, std::memcmp(in.three, out.three, 3));
  EXPECT_EQ(0, std::memcmp(in.block, out.block, 3));
  // No missing key was reported during the read.
  EXPECT_TRUE(DefaultLines_Hooks.empty());
}

TEST_F(TextFileTest, ChecksumLineOfAbcAnywhereInTheFile) {
  StartWrite();
  // Line_TextFile is the line buffer that WriteLine_TextFile puts into the file as it stands.
  Assign_Strings(Line_TextFile, "abc");
  WriteLine_TextFile();
  uint32_t stored = 0, computed = 0;
  EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
  Finish();
  EXPECT_EQ(computed, 25284u);
  EXPECT_EQ(Content(), "abc\nCRC 25284\n");

  // Also when the checksum line stands first and other lines follow it
  // (empty lines and lines beginning with CRC do not count).
  for (const char* text : {"CRC 25284\nabc\n", "CRC 25284\r\n\r\nabc\r\nCRCX 1\r\n"}) {
    StartRead(text);
    stored = computed = 0;
    EXPECT_TRUE(ProcessCRC_TextFile(stored, computed)) << text;
    EXPECT_EQ(stored, 25284u);
    EXPECT_EQ(computed, 25284u);
    Finish();
  }
}

TEST_F(TextFileTest, MissingKeyKeepsValueCountsWritesNotebookLineAndGoesOn) {
  // "Missing" lies between two present keys, so the test shows that the search goes on after a
  // miss.
  StartRead("A 1\nB 2\n");
  int32_t a = 0, missing = 77, b = 0;
  ProcessInt32_TextFile("A", a);
  ProcessInt32_TextFile("Missing", missing);
  ProcessInt32_TextFile("B", b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(missing, 77);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(ID_NotFound_TextFile, 1);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "\"Missing\" not found.");
  EXPECT_STREQ(ErrorDescr_TextFile, "\"Missing\" not found.");

  // No checksum line: FALSE, and it is not counted as a missing key.
  uint32_t stored = 0, computed = 0;
  // Without a checksum line the result is false, yet computed still holds the sum of the lines
  // read.
  EXPECT_FALSE(ProcessCRC_TextFile(stored, computed));
  EXPECT_EQ(ID_NotFound_TextFile, 1);
  EXPECT_EQ(computed, LineSum("A 1") + LineSum("B 2"));
}

TEST_F(TextFileTest, KeysReadInAnotherOrderAreAllFound) {
  StartRead("One 1\nTwo 2\nThree 3\n");
  int32_t one = 0, two = 0, three = 0;
  ProcessInt_TextFile("Three", three);
  ProcessInt_TextFile("One", one);
  ProcessInt_TextFile("Two", two);
  // Each value is a distinct decimal digit, so a mix-up of lines shows in 321.
  EXPECT_EQ(one + two * 10 + three * 100, 321);
  EXPECT_EQ(ID_NotFound_TextFile, 0);
}

// A key found twice is taken from the line after the last key on, then
// from the start again; a key with a blank in it is found as well.
TEST_F(TextFileTest, RepeatedKeyIsTakenFromWhereTheLastSearchStopped) {
  // Trace: the first "A" takes "A 1"; the second searches from the line after it and takes "A 3";
  // the third passes "Two words 4" and "A2 5" (not a whole word), wraps round and takes "A 1"
  // again. "  B 2" is found despite its indent.
  StartRead("A 1\n  B 2\nA 3\nTwo words 4\nA2 5\n");
  int32_t v[5] = {};
  ProcessInt_TextFile("A", v[0]);
  ProcessInt_TextFile("A", v[1]);
  ProcessInt_TextFile("A", v[2]);
  ProcessInt_TextFile("B", v[3]);
  ProcessInt_TextFile("Two words", v[4]);
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{1, 3, 1, 2, 4}));
  EXPECT_EQ(ID_NotFound_TextFile, 0);
}

// The caller finds the handle behind the line of the last key read (a CR LF
// pair being one line end), also after a search that went round the file,
// and a file changed between two runs is read anew.
TEST_F(TextFileTest, HandleStandsBehindTheLastKeysLine) {
  // "A 1\n" is four bytes and "B 2\r\n" five, so after reading B the handle stands at 9; after A
  // it stands at 4, where the next line read is "B 2".
  StartRead("A 1\nB 2\r\nC 3\n");
  int32_t b = 0, a = 0;
  ProcessInt_TextFile("B", b);
  int32_t position = -1;
  ASSERT_TRUE(GetPosition_IOBytes(file, position));
  EXPECT_EQ(position, 9);
  ProcessInt_TextFile("A", a);
  ASSERT_TRUE(GetPosition_IOBytes(file, position));
  EXPECT_EQ(position, 4);
  char line[16];
  int32_t count = sizeof line;
  ASSERT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_STREQ(line, "B 2");
  EXPECT_EQ(a * 10 + b, 12);
  Finish();

  // Reopening on new content yields the new value, not anything remembered from the run before.
  StartRead("A 5\n");
  ProcessInt_TextFile("A", a);
  EXPECT_EQ(a, 5);
}

// A key is a whole word: "Key1" never takes the line of "Key10", while
// files the program writes (keys followed by a blank) read as before.
TEST_F(TextFileTest, KeyMatchesWholeWordsOnly) {
  // "Key10" comes first, so a prefix match would give Key1 the value 10.
  StartRead("Key10 10\nKey1 1\n");
  int32_t v1 = 0, v10 = 0;
  ProcessInt_TextFile("Key1", v1);
  ProcessInt_TextFile("Key10", v10);
  EXPECT_EQ(v1, 1);
  EXPECT_EQ(v10, 10);
  Finish();

  StartRead("Key10 10\n");
  v1 = -5;
  ProcessInt_TextFile("Key1", v1);
  EXPECT_EQ(v1, -5);
  EXPECT_EQ(ID_NotFound_TextFile, 1);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  Finish();

  // Twelve indexed keys written by the program read back right in reverse.
  StartWrite();
  for (int32_t i = 1; i <= 12; ++i) {
    int32_t v = i * 100;
    ProcessIndexedInt_TextFile("Gain", v, i);
  }
  Finish();
  StartRead();
  for (int32_t i = 12; i >= 1; --i) {
    int32_t v = 0;
    ProcessIndexedInt_TextFile("Gain", v, i);
    EXPECT_EQ(v, i * 100) << i;
  }
  EXPECT_EQ(ID_NotFound_TextFile, 0);
}

TEST_F(TextFileTest, LinesMayBeIndentedButNotPrefixed) {
  // Leading blanks and tabs are skipped, "t" and "True" read as true, and "x Other 5" does not
  // count as the key "Other", which is therefore counted as missing.
  StartRead("  \tFlag t\nx Other 5\nF2 false\nF3  True\n");
  bool flag = false, f2 = true, f3 = false;
  int32_t other = 9;
  ProcessBool_TextFile("Flag", flag);
  ProcessInt_TextFile("Other", other);
  ProcessBool_TextFile("F2", f2);
  ProcessBool_TextFile("F3", f3);
  EXPECT_TRUE(flag);
  EXPECT_EQ(other, 9);
  EXPECT_EQ(ID_NotFound_TextFile, 1);
  EXPECT_FALSE(f2);
  EXPECT_TRUE(f3);
}

TEST_F(TextFileTest, FirstErrorEndsTheRun) {
  struct Case {
    const char* content;
    const char* description;
  };
  // The fourth case is read as a string, the others as booleans; which counts the cases so the
  // loop can tell them apart.
  const Case cases[] = {
      {"K\nN 1\n", "\"K\": number not found."},
      {"K  \nN 1\n", "\"K\": number not found."},
      {"K maybe\nN 1\n", "\"K\": encoding error."},
      {"K abc\"\nN 1\n", "\"K\": starting quotes not found."},
  };
  int which = 0;
  for (const Case& c : cases) {
    StartRead(c.content);
    int32_t n = 0;
    bool k = false;
    char text[16] = "unchanged";
    if (which == 3) {
      ProcessString_TextFile("K", text);
      EXPECT_STREQ(text, "unchanged");
    } else {
      ProcessBool_TextFile("K", k);
    }
    ProcessInt_TextFile("N", n);
    EXPECT_EQ(ErrorNumber_TextFile, -1) << c.content;
    EXPECT_STREQ(ErrorDescr_TextFile, c.description);
    // "N 1" is present in each file, so n staying 0 shows the processor was skipped after the
    // error.
    EXPECT_EQ(n, 0) << "a processor after the error must do nothing";
    uint32_t stored = 0, computed = 0;
    // After an error the checksum step also reports failure.
    EXPECT_FALSE(ProcessCRC_TextFile(stored, computed));
    Finish();
    ++which;
  }
}

TEST_F(TextFileTest, StringValuesAreCutAndToleratedWithoutClosingQuote) {
  // A text without a closing quote runs to the line end, and a text longer than the array is cut
  // to four characters plus the NUL.
  StartRead("Open \"rest of line\nLong \"abcdefghij\"\n");
  char open[32] = "", shortText[5] = "";
  ProcessString_TextFile("Open", open);
  ProcessString_TextFile("Long", shortText);
  EXPECT_STREQ(open, "rest of line");
  EXPECT_STREQ(shortText, "abcd");
}

// A text that fills its string and ends in a double quote keeps the quote:
// only the line's last quote is the closing one.
TEST_F(TextFileTest, StringFillingItsArrayKeepsItsLastQuote) {
  char full[5] = "ab\"c";
  char quoted[5] = "abc\"";
  StartWrite();
  ProcessString_TextFile("Full", full);
  ProcessString_TextFile("Quoted", quoted);
  Finish();
  // Both texts are written between quotes with their inner quotes unchanged.
  EXPECT_EQ(Content(), "Full \"ab\"c\"\nQuoted \"abc\"\"\n");
  std::memset(full, 0, sizeof full);
  std::memset(quoted, 0, sizeof quoted);
  StartRead();
  ProcessString_TextFile("Full", full);
  ProcessString_TextFile("Quoted", quoted);
  EXPECT_STREQ(full, "ab\"c");
  EXPECT_STREQ(quoted, "abc\"");
  EXPECT_EQ(ErrorNumber_TextFile, 0);
}

// Every real the writer gives reads back: the largest finite values (their
// ten digits round above the largest double), subnormal numbers, both
// infinities and NaN.
TEST_F(TextFileTest, EveryWrittenRealReadsBack) {
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double value;
    const char* line;
    double expect;  // what reads back (the written digits round)
  };
  // The largest double is written with digits that, taken exactly, lie above it, yet reads back as
  // the largest double; the smallest normal value reads back as its rounded ten digits, not
  // exactly.
  const Case cases[] = {
      {max, "R 1.797693135E+308", max},
      {-max, "R -1.797693135E+308", -max},
      {tiny, "R 4.940656458E-324", tiny},
      {-1e-310, "R -1.000000000E-310", -1e-310},
      {std::numeric_limits<double>::min(), "R 2.225073859E-308", 2.225073859e-308},
      {0.5, "R  5.000000000E-01", 0.5},
      {std::numeric_limits<double>::infinity(), "R              INF",
       std::numeric_limits<double>::infinity()},
      {-std::numeric_limits<double>::infinity(), "R             -INF",
       -std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    double v = c.value;
    StartWrite();
    ProcessLongReal_TextFile("R", v);
    Finish();
    EXPECT_EQ(Content(), std::string(c.line) + "\n") << c.line;
    double back = 0;
    StartRead();
    ProcessLongReal_TextFile("R", back);
    Finish();
    EXPECT_EQ(ErrorNumber_TextFile, 0) << c.line;
    EXPECT_EQ(back, c.expect) << c.line;
  }
  double nan = std::numeric_limits<double>::quiet_NaN();
  StartWrite();
  ProcessLongReal_TextFile("R", nan);
  Finish();
  double back = 0;
  StartRead();
  ProcessLongReal_TextFile("R", back);
  EXPECT_TRUE(std::isnan(back));

  StartRead("Real 1.797693135E+308\nAfter 42\n");
  double real = 0;
  int32_t after = 0;
  ProcessLongReal_TextFile("Real", real);
  ProcessInt32_TextFile("After", after);
  EXPECT_EQ(real, max);
  EXPECT_EQ(after, 42);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  // Beyond what the written digits can round to, a value is out of range.
  StartRead("Real 1.797693136E+308\n");
  ProcessLongReal_TextFile("Real", real);
  EXPECT_EQ(ErrorNumber_TextFile, -1);
}

// A settings file written through Create_TextFile replaces the old one only
// when the run ends without error.
TEST_F(TextFileTest, CreatedFileReplacesTheOldOneOnlyWhenComplete) {
  Put(tmp + "c.set", "Old 1\n");
  int32_t v = 2;
  ASSERT_TRUE(Create_TextFile("c.set", file));
  InitVariables_TextFile(file, true);
  ProcessInt32_TextFile("New", v);
  // Until Close_TextFile succeeds, the old file on disk is unchanged.
  EXPECT_EQ(Slurp(tmp + "c.set"), "Old 1\n");
  ASSERT_TRUE(Close_TextFile(file));
  EXPECT_EQ(Slurp(tmp + "c.set"), "New 2\n");
  ASSERT_TRUE(Create_TextFile("c.set", file));
  InitVariables_TextFile(file, true);
  ProcessInt32_TextFile("Other", v);
  // Forcing an error makes Close_TextFile return false, closes the handle and leaves the earlier
  // file in place.
  NumberNotFound_TextFile("Other");  // a run that ends in an error
  EXPECT_FALSE(Close_TextFile(file));
  EXPECT_FALSE(file.isOpen);
  EXPECT_EQ(Slurp(tmp + "c.set"), "New 2\n");
}

TEST_F(TextFileTest, ByteArrayLineMissingKeepsItsBytes) {
  std::string content = "Arr2 ";
  for (int i = 0; i < 8; ++i) content += (i ? "," : "") + std::to_string(100 + i);
  StartRead(content + "\n");
  uint8_t bytes[40];
  std::memset(bytes, 1, sizeof bytes);
  // Only "Arr2" exists: its 8 bytes are read, the 32 bytes of the missing "Arr1" keep their 1s,
  // and one missing key is counted.
  ProcessByteArray_TextFile("Arr", bytes, 39);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes[i], 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[32 + i], 100 + i);
  EXPECT_EQ(ID_NotFound_TextFile, 1);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "\"Arr1\" not found.");
}

TEST_F(TextFileTest, BinhexBlockOfEveryByteValueRoundTrips) {
  uint8_t out[2048];
  // i * 7 runs through every byte value in each block of 256 because 7 is odd, and adding i / 256
  // shifts the order from block to block.
  for (int i = 0; i < 2048; ++i) out[i] = uint8_t(i * 7 + i / 256);
  StartWrite();
  ProcessBinhex_TextFile("GLPParams", out, 2048);
  Finish();
  std::string content = Content();
  // The block is spread over numbered lines beginning with "GLPParams1"; the test checks that a
  // 64th line exists.
  EXPECT_EQ(content.compare(0, 12, "GLPParams1 \""), 0);
  EXPECT_NE(content.find("\nGLPParams64 \""), std::string::npos);
  // Every encoded character lies between the blank and 'z', so the lines stay printable.
  for (char c : content) {
    if (c != '\n') {
      EXPECT_TRUE(c >= ' ' && c <= 'z') << int(c);
    }
  }
  uint8_t in[2048] = {};
  StartRead();
  ProcessBinhex_TextFile("GLPParams", in, 2048);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(0, std::memcmp(in, out, sizeof in));
  Finish();

  // A character below the blank, or a line that ends early, is refused.
  StartRead("B \"!!\n");
  uint8_t two[2] = {9, 9};
  ProcessBinhex_TextFile("B", two, 2);
  EXPECT_EQ(ErrorNumber_TextFile, -1);
  EXPECT_STREQ(ErrorDescr_TextFile, "\"B\": encoding error.");
}

TEST_F(TextFileTest, OverlongByteLineIsRefused) {
  // The key alone is far longer than a line may be, so writing fails before anything reaches the
  // file.
  std::string key(10230, 'k');
  StartWrite();
  uint8_t bytes[8] = {};
  ProcessByteArray_TextFile(StrIn(key.c_str(), int32_t(key.size())), bytes, 7);
  EXPECT_EQ(ErrorNumber_TextFile, -1);
  // The description holds the quoted key, cut to its 128 characters.
  EXPECT_EQ(std::string(ErrorDescr_TextFile), "\"" + std::string(126, 'k'));
  Finish();
  EXPECT_EQ(Content(), "");
}

TEST_F(TextFileTest, CarriageReturnLineEndsAreWrittenAndRead) {
  // Mode 1 writes CR LF line ends; TearDown sets the mode back to 2 for the following tests.
  LineEndMode_IOBase = 1;
  StartWrite();
  double x = -1.5e-7;
  ProcessLongReal_TextFile("X", x);
  Finish();
  EXPECT_EQ(Content(), "X -1.500000000E-07\r\n");
  double y = 0;
  StartRead();
  ProcessLongReal_TextFile("X", y);
  EXPECT_EQ(y, -1.5e-7);
}

TEST_F(TextFileTest, FileErrorsCarryTheirCodeAndMessage) {
  // A never-opened handle gives the file error -38 at the first processor, and the value is kept.
  IOHandle closed;  // never opened
  InitVariables_TextFile(closed, false);
  int32_t v = 3;
  ProcessInt_TextFile("A", v);
  EXPECT_EQ(ErrorNumber_TextFile, -38);
  EXPECT_STREQ(ErrorDescr_TextFile, "file not open");
  EXPECT_EQ(v, 3);

  // Writing into a file opened for reading only fails on the first line.
  Put(tmp + "s.set", "");
  StartRead();
  // Switching to writing on a read-only handle makes the first line fail with a file error code,
  // which is neither 0 nor the format error -1.
  ToDisk_TextFile = true;
  ProcessInt_TextFile("A", v);
  EXPECT_NE(ErrorNumber_TextFile, 0);
  EXPECT_NE(ErrorNumber_TextFile, -1);
  uint32_t stored = 0, computed = 0;
  EXPECT_FALSE(ProcessCRC_TextFile(stored, computed));
}
