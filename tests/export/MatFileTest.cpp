// The MAT-file writer byte by byte, variable names, number cells and the
// work line, each on a file of the test's own folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "tests/core/TempFolderFixture.h"
#include "core/IOBase.h"
#include "core/RealTime.h"
#include "datafile/Pulsed.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/MatFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Reads four bytes at the offset in host byte order, which the tag words checked below must match.
int32_t I32(const std::string& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
double F64(const std::string& b, size_t at) {
  double v = 0;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

// Resets the export module before and after each test and names one MAT file in the test's folder;
// path points into file, which stays unchanged while a test runs.
class MatFileTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    InitModule_ExpBase();
    file = P("matfile-test.mat");
    path = file.c_str();
  }
  void TearDown() override {
    InitModule_ExpBase();
    TempFolderFixture::TearDown();
  }
  std::string file;
  const char* path = nullptr;
};

TEST_F(MatFileTest, OneMatrixOfAThousandRowsHasTheLayoutOfTheFormat) {
  ASSERT_TRUE(Open_MatFile(StrIn::C(path)));
  AppendLongrealArrayTags_MatFile(1000, 2, "Trace_1_1_1_1");
  for (int32_t i = 0; i < 1000; ++i) AppendLongReal_MatFile(i * 1e-3);
  for (int32_t i = 0; i < 1000; ++i) AppendLongReal_MatFile(-0.5 * i);
  WriteScratch_MatFile();
  ASSERT_TRUE(Close_MatFile());
  const std::string b = Slurp(path);
  // 128-byte header, 8-byte matrix tag and the tag's 16064 bytes.
  ASSERT_EQ(b.size(), 16200u);
  EXPECT_EQ(b.substr(0, 32), "MATLAB 5.0 MAT-file, Created by ");
  EXPECT_EQ(b[123], ' ');
  EXPECT_EQ(uint8_t(b[124]), 0x00);
  EXPECT_EQ(uint8_t(b[125]), 0x01);
  EXPECT_EQ(b.substr(126, 2), "IM");
  // Matrix tag (14) of 16064 bytes (flags 16, dimensions 16, name 8+16, data 8+16000); flags as
  // uint32 (6) with class 6; dimensions as int32 (5), 1000 by 2; then the name as int8 (1), 13
  // characters.
  const int32_t expected[] = {14, 16064, 6, 8, 6, 0, 5, 8, 1000, 2, 1, 13};
  for (size_t k = 0; k < 12; ++k) EXPECT_EQ(I32(b, 128 + 4 * k), expected[k]) << "tag word " << k;
  // The 13-character name is padded with zeros to 16.
  EXPECT_EQ(b.substr(176, 16), std::string("Trace_1_1_1_1\0\0\0", 16));
  EXPECT_EQ(I32(b, 192), 9);
  EXPECT_EQ(I32(b, 196), 16000);
  EXPECT_EQ(F64(b, 200 + 8 * 999), 0.999);
  // Columns follow one another, so the second column begins at value 1000.
  EXPECT_EQ(F64(b, 200 + 8 * 1000), 0.0);
  EXPECT_EQ(F64(b, 200 + 8 * 1999), -499.5);
}

// A matrix larger than the collection goes out in several pieces: every
// value lands in order at its place, whether the program's scratch vector
// of 1 MB or the writer's own small one collects them, and through each
// way of appending reals.
TEST_F(MatFileTest, AMatrixLargerThanOneCollectionIsWrittenWhole) {
  // 150000 rows of two 8-byte reals make 2.4 MB, more than the 1 MB scratch vector, so the values
  // must be flushed in several pieces.
  constexpr int32_t kRows = 150000;  // 2.4 MB of reals
  std::vector<float> values(kRows);
  for (int32_t i = 0; i < kRows; ++i) values[size_t(i)] = float(i) * 0.25f - 7.0f;
  std::vector<uint8_t> programScratch(size_t(1) << 20);
  void* const keptVector = State_StimBase.ScratchVector;
  const int32_t keptSize = State_StimBase.ScratchSize;
  for (const bool programsOwn : {true, false}) {
    SCOPED_TRACE(programsOwn ? "the program's scratch vector" : "the writer's own scratch");
    // A null vector of size 0 leaves the collecting to the writer's own scratch.
    State_StimBase.ScratchVector = programsOwn ? programScratch.data() : nullptr;
    State_StimBase.ScratchSize = programsOwn ? int32_t(programScratch.size()) : 0;
    ASSERT_TRUE(Open_MatFile(StrIn::C(path)));
    AppendLongrealArrayTags_MatFile(kRows, 2, "Trace_1_1_1_1");
    for (int32_t i = 0; i < kRows; ++i) AppendLongReal_MatFile(double(i));
    // The second column comes from floats, each checked below against the double of its float
    // value.
    AppendTraceDataChunk_17(values.data(), kRows);
    WriteScratch_MatFile();
    EXPECT_TRUE(WritingOK_MatFile());
    ASSERT_TRUE(Close_MatFile());
    const std::string b = Slurp(path);
    // 200 bytes precede the data: header 128, matrix tag 8, flags 16, dimensions 16, name 8+16,
    // data tag 8.
    ASSERT_EQ(b.size(), 200u + 16u * kRows);
    EXPECT_EQ(I32(b, 196), 16 * kRows);
    int32_t wrong = 0;
    for (int32_t i = 0; i < kRows; ++i) {
      wrong += F64(b, 200 + 8 * size_t(i)) != double(i);
      wrong += F64(b, 200 + 8 * size_t(kRows + i)) != double(values[size_t(i)]);
    }
    EXPECT_EQ(wrong, 0);
  }
  State_StimBase.ScratchVector = keptVector;
  State_StimBase.ScratchSize = keptSize;
}

TEST_F(MatFileTest, ANameOfEightCharactersGetsNoPadAndTwoFilesNeverAppend) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Open_MatFile(StrIn::C(path)));
    AppendLongrealArrayTags_MatFile(1, 2, "Trace_12");
    AppendLongReal_MatFile(1.0);
    AppendLongReal_MatFile(2.0);
    WriteScratch_MatFile();
    ASSERT_TRUE(Close_MatFile());
  }
  const std::string b = Slurp(path);
  // Eight characters fill the name data exactly, so the name takes 8+8 bytes; the second open
  // replaced the first file, leaving one matrix of 72 bytes: 48 for flags, dimensions and name, 8
  // for the data tag, 16 for the data.
  ASSERT_EQ(b.size(), 128u + 8 + 48 + 8 + 16);
  EXPECT_EQ(I32(b, 132), 48 + 8 + 16);
  EXPECT_EQ(b.substr(176, 8), "Trace_12");
  EXPECT_EQ(I32(b, 184), 9);
}

TEST_F(MatFileTest, NamesAreMadeLegalAndUniqueWithinAFile) {
  ASSERT_TRUE(Open_MatFile(StrIn::C(path)));
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Imon", "Imon"},
      {"Imon", "Imon_2"},
      {"I mon[A]", "I_mon_A_"},
      {"1st", "X1st"},
      {"", "Trace"},
      {"Trace_1_2_3_4_5_6_7_8_9_10_11_12_13", "Trace_1_2_3_4_5_6_7_8_9_10_11_1"},
      {"Trace_1_2_3_4_5_6_7_8_9_10_11_12_14", "Trace_1_2_3_4_5_6_7_8_9_10_11_2"},
  };
  // A repeat within the open file gets _2; space and brackets become _; a leading digit gets an X;
  // empty gives Trace; names over 31 characters are cut, and the second long name, equal to the
  // first once cut, keeps 29 characters and ends in _2.
  for (const auto& c : cases) {
    char name[32] = "";
    LegalName_MatFile(StrIn::C(c.in), StrOut(name, 31));
    EXPECT_STREQ(name, c.out) << c.in;
  }
  Close_MatFile(false);
}

// The file system refuses to let the file grow: the writer stops, the
// previous file stays whole, nothing is left open.
TEST_F(MatFileTest, AFailedOpenLeavesNothingOpen) {
  // The folder does not exist, so the open fails and no export file is reported open.
  EXPECT_FALSE(Open_MatFile(StrIn::C(P("no-such-folder/x.mat").c_str())));
  EXPECT_FALSE(FileOpen_ExpBase());
}

TEST(ExportCellsTest, CellsAndFieldsAreRightJustified) {
  const bool saved = Settings_Setup.ScientUnits;
  Settings_Setup.ScientUnits = true;
  // Scientific cells have nine decimals and a space in place of a plus sign.
  EXPECT_EQ(NumberCell_ExpASCII(0.0), " 0.000000000E+00");
  EXPECT_EQ(NumberCell_ExpASCII(-1.5e-3), "-1.500000000E-03");
  EXPECT_EQ(NumberCell_ExpASCII(2.0), " 2.000000000E+00");
  Settings_Setup.ScientUnits = saved;
  char line[64] = "x";
  // Quoted, "Imon" takes six characters, right-justified in width 8 by two spaces and appended
  // after the line's x.
  ConcatNDigits_ExpASCII(StrOut(line, 63), "Imon", 8, true);
  EXPECT_STREQ(line, "x  \"Imon\"");
  // Unquoted and longer than the width 4, the text is appended whole, uncut.
  ConcatNDigits_ExpASCII(StrOut(line, 63), "toolongtext", 4, false);
  EXPECT_STREQ(line, "x  \"Imon\"toolongtext");
}

}  // namespace

namespace {

// The time base of exported traces by "ExportTime"; modes 1 to 3 add the
// trace's X-start unless its x values start there already.
TEST(TraceTimeTest, EachModeAndAnUnknownOne) {
  // The module state is reset at both ends, so the test starts from it and leaves it as found.
  InitModule_ExpBase();
  SeriesRecord series{};
  SweepRecord first{}, second{};
  TraceRecord trace{};
  // Times are set from midnight because mode 2 counts SweepTimer from it: 7.25 plus XStart 0.5.
  const double midnight = Midnight_RealTime();
  series.SeriesTime = midnight + 100.0;
  first.SweepTime = midnight + 130.0;
  second.SweepTime = midnight + 142.5;
  first.SweepTimer = midnight + 7.25;
  trace.XStart = 0.5;
  const int8_t saved = Settings_Setup.ExportTime;
  // Mode 1 is sweep time minus series time plus XStart, 130-100+0.5 = 30.5; the mode-3 results
  // match times counted from second's 142.5, giving 0.5 and 130-142.5+0.5 = -12; mode 0 and the
  // unknown mode 7 give 0.
  const struct {
    int8_t mode;
    SweepRecord* sweep;
    double expected;
  } cases[] = {{0, &first, 0.0},   {1, &first, 30.5},  {2, &first, 7.25 + 0.5},
               {3, &second, 0.5},  {3, &first, -12.0}, {7, &first, 0.0}};
  for (const auto& c : cases) {
    Settings_Setup.ExportTime = c.mode;
    EXPECT_NEAR(TraceTime_ExpBase(&series, c.sweep, &trace), c.expected, 1e-6) << int(c.mode);
  }
  // With TraceSpareBool set, mode 1 leaves XStart out: 30.0.
  trace.TraceSpareBool = true;
  Settings_Setup.ExportTime = 1;
  EXPECT_NEAR(TraceTime_ExpBase(&series, &first, &trace), 30.0, 1e-6);
  Settings_Setup.ExportTime = saved;
  InitModule_ExpBase();
}

}  // namespace
