/*
 * Checks the wave-file writer and reader against byte images built here field by field: version 2
 * files of one-dimensional waves, version 5 headers of two-dimensional waves, appends, kind
 * conversion, name legalising and path commands. SetUp gives each test a fresh temporary folder
 * and enters it, so relative file names land there. It also clears the alert and notebook hooks,
 * so a test counts only the alerts its own calls raise. Little-endian helpers write the expected
 * fields, and WordSum checks that a header's 16-bit words add to zero. The last tests fork
 * children that are killed, or held to a small file-size limit, in the middle of a write; the file
 * must then be the old or the new wave, and no temporary may remain.
 */
#include "core/IgorBinary.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "TempFolderFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void Put(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// True when stat finds the path, whatever kind of entry it is.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Little-endian field writers for the expected images.
void Put16(Bytes& b, size_t at, uint16_t v) {
  // Low byte first, so Put16(b, 0, 2) stores the bytes 02 00.
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Takes the double's bit pattern through memcpy and stores its eight bytes low byte first.
void PutDouble(Bytes& b, size_t at, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void PutFloat(Bytes& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}
// Copies the text without its terminating zero. The image is already zero-filled, so a short text
// leaves zero padding after it; callers keep the text within its field.
void PutText(Bytes& b, size_t at, const char* s) { std::memcpy(&b[at], s, std::strlen(s)); }
uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
// Adds the first n bytes as little-endian 16-bit words, drops a last odd byte and keeps the low 16
// bits. A header whose checksum word holds the negated sum of the other words gives 0 here.
uint16_t WordSum(const Bytes& b, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += Get16(b, i);
  return uint16_t(sum);
}

class IgorBinaryTest : public TempFolderFixture {
 protected:
  // The modules are initialised first and the hooks cleared last, so alerts raised during setup
  // are not counted by the tests.
  void SetUp() override {
    InitModule_IgorBinary();
    InitModule_Buffer();
    TempFolderFixture::SetUp();
    EnterTemp();
    ResetDefaults_Hooks();
  }
  void TearDown() override {
    TempFolderFixture::TearDown();
    ResetDefaults_Hooks();
  }

  // Writes 32-bit reals from 32-bit reals with step 0.001, x-units "s" and data units "A", the
  // fields the append tests expect from Version2Image.
  bool WriteFloats(const std::vector<float>& v, const char* file, bool append = false,
                   const char* name = "wave_A") {
    return WriteWave_IgorBinary(v.data(), int32_t(v.size()), 1, 1, false, false, 0.001, "s",
                                "A", StrIn::C(name), StrIn::C(file), append);
  }

  // Reads the wave file with ReadIgorData_IgorBinary.
  int32_t Read(const char* file, void* dest, int32_t kind, int32_t maxPoints, int32_t& got) {
    IOHandle h;
    // Returns 9999, a value no reader code here uses, when the file cannot be opened, so a failed
    // open is never mistaken for a read result.
    if (!Open_IOBytes(StrIn::C(file), nullptr, IORead, h)) return 9999;
    int32_t r = ReadIgorData_IgorBinary(h, dest, kind, maxPoints, got);
    Close_IOBytes(h);
    return r;
  }

};

// The version 2 image as the record layout describes it, with the checksum.
Bytes Version2Image(const std::vector<float>& v, const char* name, const char* units,
                    const char* xUnits, double step) {
  // 126 header bytes, 4 bytes per point and 16 trailing zero bytes; five points give 162 bytes.
  Bytes b(126 + 4 * v.size() + 16, 0);
  Put16(b, 0, 2);
  // The size field counts the header and the data but not the 16 trailing bytes: 126 + 20 = 146
  // for five points.
  Put32(b, 2, uint32_t(126 + 4 * v.size()));
  Put16(b, 16, 2);  // 32-bit reals
  PutText(b, 22, name);
  PutText(b, 50, units);
  PutText(b, 54, xUnits);
  Put32(b, 58, uint32_t(v.size()));
  PutDouble(b, 64, step);
  for (size_t i = 0; i < v.size(); ++i) PutFloat(b, 126 + 4 * i, v[i]);
  // The checksum word is still zero when the sum is taken. Storing its negation makes the 71 words
  // of the first 142 bytes add to 0 modulo 65536, and those bytes include the first 16 data bytes.
  Put16(b, 14, uint16_t(-WordSum(b, 142)));
  return b;
}

}  // namespace

TEST_F(IgorBinaryTest, Version2FileIsByteExactAndItsChecksumWordsSumToZero) {
  std::vector<float> v = {1.0f, -2.5f, 3.25e-9f, 4.0f, 100.0f};
  // The empty file name makes the writer name the file after the wave, "wave_A.ibw". "seconds"
  // lands in the 4-byte x-units field at offset 54 and is cut to "seco", while "A" goes to the
  // data units at 50.
  ASSERT_TRUE(WriteWave_IgorBinary(v.data(), 5, 1, 1, false, false, 0.001, "seconds", "A",
                                   "wave_A", "", false));
  Bytes file = Slurp(P("wave_A.ibw"));
  ASSERT_EQ(file.size(), 126u + 4 * 5 + 16);
  EXPECT_EQ(file, Version2Image(v, "wave_A", "A", "seco", 0.001));
  EXPECT_EQ(Get32(file, 2), 126u + 20);
  EXPECT_EQ(WordSum(file, 142), 0);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
}

TEST_F(IgorBinaryTest, PointCountAndKindLimits) {
  struct Case {
    int32_t kind;
    int32_t points;
    bool ok;
    const char* alert;
  };
  // In each accepted case the minimum count fills 16 data bytes: 4 floats of 4 bytes, 2 doubles of
  // 8, or 8 16-bit integers of 2. One point fewer is refused with an alert, and kind 3 is refused
  // outright.
  const Case cases[] = {
      {1, 4, true, nullptr},
      {1, 3, false, "Igor.WriteBinaryWave: too few points"},
      {2, 2, true, nullptr},
      {2, 1, false, "Igor.WriteBinaryWave: too few points"},
      {0, 8, true, nullptr},
      {0, 7, false, "Igor.WriteBinaryWave: too few points"},
      {3, 100, false, "Igor.WriteBinaryWave: incorrect data type"},
  };
  double data[100] = {};
  for (const Case& c : cases) {
    ResetDefaults_Hooks();
    // Removed first, so Exists below shows whether this case created the file rather than an
    // earlier one.
    std::remove(P("k.ibw").c_str());
    EXPECT_EQ(WriteWave_IgorBinary(data, c.points, c.kind, c.kind, false, false, 1.0, "", "",
                                   "k", "k.ibw", false),
              c.ok)
        << c.kind << " " << c.points;
    EXPECT_EQ(Exists(P("k.ibw")), c.ok);
    if (c.alert) {
      ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
      EXPECT_EQ(DefaultAlerts_Hooks[0], c.alert);
    } else {
      EXPECT_TRUE(DefaultAlerts_Hooks.empty());
    }
  }
  ResetDefaults_Hooks();
  // The two-dimensional header writer refuses kind 7 with the same alert text as the
  // one-dimensional writer.
  EXPECT_FALSE(Write2DimWaveHeader_IgorBinary(2, 2, 7, 1, false, "m", "", "", 1, 1, ""));
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Igor.WriteBinaryWave: incorrect data type");
}

TEST_F(IgorBinaryTest, ConvertsKindsAndReadsBack) {
  // 64-bit reals into a file of 16-bit integers: rounded, halves away from 0.
  double d[8] = {0.5, -0.5, 1.4, -1.6, 32767.0, -32768.0, 2.5, 0.0};
  // Source kind 2 (doubles) goes into file kind 0 (16-bit integers). The expected values show
  // halves rounded away from zero (2.5 to 3, -0.5 to -1) and both ends of the range kept.
  ASSERT_TRUE(WriteWave_IgorBinary(d, 8, 2, 0, false, false, 1.0, "", "", "i", "i.ibw", false));
  int16_t i16[8] = {};
  int32_t got = 0;
  EXPECT_EQ(Read("i.ibw", i16, 0, 100, got), 0);
  EXPECT_EQ(got, 8);
  const int16_t expected[8] = {1, -1, 1, -2, 32767, -32768, 3, 0};
  EXPECT_EQ(0, std::memcmp(i16, expected, sizeof expected));
  // Offset 16 holds the type code: 16 here, where a file of 32-bit reals holds 2.
  EXPECT_EQ(Get16(Slurp(P("i.ibw")), 16), 16);  // type code of 16-bit integers

  // 16-bit integers into 64-bit reals, exactly; the temporary buffer is gone.
  ASSERT_TRUE(WriteWave_IgorBinary(expected, 8, 0, 2, false, false, 1.0, "", "", "r", "r.ibw",
                                   false));
  double back[8] = {};
  EXPECT_EQ(Read("r.ibw", back, 2, 8, got), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i], expected[i]);
  // The conversion buffer is released after the write, so the buffer registry no longer finds it.
  EXPECT_EQ(Lookup_Buffer("TempIgorBuffer"), nullptr);
}

TEST_F(IgorBinaryTest, AppendAddsPointsAndKeepsNameAndUnits) {
  std::vector<float> first = {1, 2, 3, 4, 5}, more = {6, 7, 8, 9};
  ASSERT_TRUE(WriteFloats(first, "a.ibw"));
  // The name, units and step given to an append ("other", "x", "y", 9.0) are ignored; the expected
  // image keeps those of the first write.
  ASSERT_TRUE(WriteWave_IgorBinary(more.data(), 4, 1, 1, false, false, 9.0, "x", "y", "other",
                                   "a.ibw", true));
  std::vector<float> all = first;
  all.insert(all.end(), more.begin(), more.end());
  Bytes file = Slurp(P("a.ibw"));
  // Nine points now, and the 16 zero bytes still close the file instead of sitting between the old
  // and the new points.
  EXPECT_EQ(file.size(), 126u + 4 * 9 + 16);
  EXPECT_EQ(file, Version2Image(all, "wave_A", "A", "s", 0.001));
  // The point count and size fields changed, so the checksum must have been computed again for
  // this sum to stay zero.
  EXPECT_EQ(WordSum(file, 142), 0);
}

// Appending to a file that is not a version 2 wave of this byte order and
// type would corrupt it: such a file is refused and left as it was.
TEST_F(IgorBinaryTest, AppendRefusesAFileOfAnotherVersionTypeOrByteOrder) {
  std::vector<float> v = {1, 2, 3, 4};
  // A version 5 header of 2 by 2 32-bit reals, a version 2 file of 16-bit integers and, below, a
  // byte-swapped version 2 float file: each differs in one respect from what a float append needs.
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(2, 2, 1, 1, false, "m", "s", "A", 1, 1, "v5.ibw"));
  int16_t ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(WriteWave_IgorBinary(ints, 8, 0, 0, false, false, 1, "", "", "n", "int.ibw", false));
  // Header words swapped: the version field reads 512 here, as in a file
  // written on a big-endian machine.
  Bytes swapped = Version2Image(v, "w", "", "", 1.0);
  // Swaps each byte pair of the 126 header bytes only; the data and trailing bytes keep their
  // order.
  for (size_t i = 0; i + 1 < 126; i += 2) std::swap(swapped[i], swapped[i + 1]);
  Put(P("big.ibw"), swapped);

  for (const char* name : {"v5.ibw", "int.ibw", "big.ibw"}) {
    Bytes before = Slurp(P(name));
    EXPECT_FALSE(WriteFloats(v, name, true)) << name;
    EXPECT_EQ(Slurp(P(name)), before) << name;
  }
  // Appending to an absent file fails and creates nothing.
  EXPECT_FALSE(WriteFloats(v, "absent.ibw", true));
  EXPECT_FALSE(Exists(P("absent.ibw")));
}

TEST_F(IgorBinaryTest, WaveNameIsCutTo18InVersion2AndKept31InVersion5) {
  const char* name = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  std::vector<float> v = {1, 2, 3, 4};
  ASSERT_TRUE(WriteFloats(v, "n2.ibw", false, name));
  Bytes b2 = Slurp(P("n2.ibw"));
  // The version 2 name field is 20 bytes at offset 22: 18 characters are kept and the rest is
  // zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b2[22]), 20),
            std::string("abcdefghijklmnopqr\0\0", 20));
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(1, 4, 1, 1, false, StrIn::C(name), "", "", 1, 1, "n5.ibw"));
  Bytes b5 = Slurp(P("n5.ibw"));
  // The version 5 name field is 32 bytes at offset 92; all 25 characters fit, followed by 7 zero
  // bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b5[92]), 32),
            std::string(name) + std::string(7, '\0'));
}

TEST_F(IgorBinaryTest, Version5HeaderIs384BytesAndColumnsGoInAnyOrder) {
  // Three columns of two rows of 64-bit reals; the empty file name gives "map.ibw". Only the
  // 384-byte header is written here, no data.
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(3, 2, 2, 2, false, "map", "mum", "pA", 0.5, 2.0,
                                             ""));
  Bytes header = Slurp(P("map.ibw"));
  ASSERT_EQ(header.size(), 384u);
  Bytes e(384, 0);
  Put16(e, 0, 5);
  // 320 bytes plus the data, 6 points of 8 bytes, give 368.
  Put32(e, 4, 320 + 6 * 8);
  Put32(e, 76, 6);
  Put16(e, 80, 4);  // 64-bit reals
  Put16(e, 90, 1);
  PutText(e, 92, "map");
  // The row count, 2, goes into the first dimension at offset 132 and the column count, 3, into
  // the second at 136. The steps 0.5 and 2.0 follow at 148 and 156.
  Put32(e, 132, 2);
  Put32(e, 136, 3);
  PutDouble(e, 148, 0.5);
  PutDouble(e, 156, 2.0);
  PutText(e, 212, "pA");
  PutText(e, 216, "mum");
  // "mum" fills both fields at 216 and 220, while "pA" goes to 212.
  PutText(e, 220, "mum");
  // The version 5 checksum word sits at offset 2 and covers all 384 header bytes.
  Put16(e, 2, uint16_t(-WordSum(e, 384)));
  EXPECT_EQ(header, e);
  EXPECT_EQ(WordSum(header, 384), 0);

  double columns[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  // Columns are written out of order. Each lands at its own place after the header, so the read
  // below still gives 1 to 6 column by column.
  for (int c : {3, 1, 2}) {
    // The 8 matches the byte size of the header's 64-bit reals.
    ASSERT_TRUE(Append2DimWave_IgorBinary(columns[c - 1], c, 2, 8, "map.ibw"));
  }
  EXPECT_FALSE(Append2DimWave_IgorBinary(nullptr, 1, 2, 8, "map.ibw"));
  double back[6] = {};
  int32_t got = 0;
  EXPECT_EQ(Read("map.ibw", back, 2, 6, got), 0);
  ASSERT_EQ(got, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], i + 1);
  // Header plus 6 points of 8 bytes; no trailing zero bytes follow the data in this format.
  EXPECT_EQ(Slurp(P("map.ibw")).size(), 384u + 48);
}

TEST_F(IgorBinaryTest, ReaderCodes) {
  std::vector<float> v(100);
  for (int i = 0; i < 100; ++i) v[i] = float(i) * 0.5f;
  ASSERT_TRUE(WriteFloats(v, "w.ibw"));
  float out[100] = {};
  int32_t got = -1;
  // Asking for 10 of 100 points copies exactly 10, so out[10] keeps its 0.
  EXPECT_EQ(Read("w.ibw", out, 1, 10, got), 0);
  EXPECT_EQ(got, 10);
  EXPECT_EQ(out[9], 4.5f);
  EXPECT_EQ(out[10], 0.0f);
  // Reader codes as tested: -3 for a kind other than the file's, -2 for kind 5, and -4 for a null
  // destination or a zero maximum, after which got is 0.
  EXPECT_EQ(Read("w.ibw", out, 2, 10, got), -3);
  EXPECT_EQ(Read("w.ibw", out, 5, 10, got), -2);
  EXPECT_EQ(Read("w.ibw", nullptr, 1, 10, got), -4);
  EXPECT_EQ(Read("w.ibw", out, 1, 0, got), -4);
  EXPECT_EQ(got, 0);

  Bytes b = Slurp(P("w.ibw"));
  Bytes v3 = b;
  // Only the version word changes, to 3, and the file is then refused with -1.
  Put16(v3, 0, 3);
  Put(P("v3.ibw"), v3);
  EXPECT_EQ(Read("v3.ibw", out, 1, 10, got), -1);

  // A negative point count is a damaged header, not a wave.
  Bytes negative = b;
  // uint32_t(-5) stores the bit pattern of -5 in the point count.
  Put32(negative, 58, uint32_t(-5));
  Put(P("neg.ibw"), negative);
  // got is preset to 7 to show that the reader clears it on failure.
  got = 7;
  EXPECT_EQ(Read("neg.ibw", out, 1, 10, got), -1);
  EXPECT_EQ(got, 0);

  // Shorter than its header or than its stated data.
  Put(P("short.ibw"), Bytes(b.begin(), b.begin() + 100));
  EXPECT_EQ(Read("short.ibw", out, 1, 10, got), -39);
  Put(P("cut.ibw"), Bytes(b.begin(), b.begin() + 126 + 20));
  EXPECT_EQ(Read("cut.ibw", out, 1, 100, got), -39);
  EXPECT_EQ(got, 0);
}

TEST_F(IgorBinaryTest, ReadsAWaveOfTheOtherByteOrder) {
  // A big-endian version 2 wave of three 32-bit reals, built field by field.
  Bytes b(126 + 12 + 16, 0);
  // Stores the high byte first. No checksum word is written here, yet the read below returns 0.
  auto be16 = [&](size_t at, uint16_t x) { b[at] = uint8_t(x >> 8); b[at + 1] = uint8_t(x); };
  auto be32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(x >> (24 - 8 * i));
  };
  // Stored big-endian, this version word reads as 512 on a little-endian reading.
  be16(0, 2);
  be32(2, 126 + 12);
  be16(16, 2);
  be32(58, 3);
  const float values[3] = {1.5f, -2.0f, 1e-30f};
  for (int i = 0; i < 3; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    be32(126 + 4 * i, bits);
  }
  Put(P("be.ibw"), b);
  float out[3] = {};
  int32_t got = 0;
  EXPECT_EQ(Read("be.ibw", out, 1, 3, got), 0);
  EXPECT_EQ(got, 3);
  // Each value, 1e-30f included, comes back bit for bit.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], values[i]);
}

TEST_F(IgorBinaryTest, LegalWaveNames) {
  struct Case {
    std::string in;
    size_t capacity;
    std::string out;
  };
  // Each case gives the input, the text buffer's capacity and the expected name. Empty becomes
  // Undefined, and a leading digit or $ gets a W in front. Names shorter than four characters are
  // padded with x as far as the capacity allows, so "a" with capacity 3 gives "ax".
  const Case cases[] = {
      {"", 32, "Undefined"},
      {"1abc", 32, "W1abc"},
      {"$ab", 32, "W$ab"},
      {"a-b", 32, "a_bx"},
      {"#x", 32, "Wxxx"},
      {"ok \xB5V", 32, "ok__V"},
      {std::string(40, 'q'), 80, std::string(31, 'q')},
      {std::string(31, 'q'), 32, std::string(31, 'q')},
      {std::string(31, 'q'), 20, std::string(19, 'q')},
      {"a", 3, "ax"},
      // A letter the 8-bit set lacks, kept in the program's escape, is one
      // character that is no letter; its digits never become the name's.
      {"\xF0" "03B1\xF0" "03B2-Cell", 32, "W__Cell"},
      {"Cell \xF0" "D83D\xF0" "DE00", 32, "Cell__"},
      {"x\xF0" "DCE9y", 32, "x_yx"},
  };
  for (const Case& c : cases) {
    // The buffer is zero-filled and at most capacity minus one bytes are copied, so the text stays
    // terminated; the 31-character case with capacity 20 reaches the check already cut to 19.
    std::vector<char> text(c.capacity, '\0');
    std::memcpy(text.data(), c.in.data(), std::min(c.in.size(), c.capacity - 1));
    // The writable length passed is capacity minus one, leaving room for the terminator; the
    // returned count is the new name's length.
    int32_t n = CheckWaveName_IgorBinary(StrOut(text.data(), int32_t(c.capacity) - 1));
    EXPECT_EQ(std::string(text.data()), c.out) << c.in;
    EXPECT_EQ(n, int32_t(c.out.size())) << c.in;
  }
  char file[12] = "wave";
  // The extension goes in within the array's size: 12 bytes hold "wave.ibw", while 8 bytes keep
  // only "wave.ib" and the terminator.
  AppendWaveExtension_IgorBinary(file);
  EXPECT_STREQ(file, "wave.ibw");
  char tight[8] = "wave";
  AppendWaveExtension_IgorBinary(tight);
  EXPECT_STREQ(tight, "wave.ib");
}

TEST_F(IgorBinaryTest, PathCommandInEachFolderStyle) {
  const std::string head = "X NewPath /O/M=\"Select Data File Folder:\" Data \"";
  char command[256];
  // With the last flag set the folder goes in as given. The count returned is the command's
  // length: the head, five folder characters and the closing quote.
  int32_t n = AppendGivenPath_IgorBinary("Data", "/a/b/", command, false, true);
  EXPECT_EQ(std::string(command), head + "/a/b/\"");
  EXPECT_EQ(n, int32_t(head.size() + 6));

  AppendGivenPath_IgorBinary("Data", "D:\\e\\", command, true, false);
  // With the fourth flag set, each backslash inside the quotes is doubled, including the two that
  // open a network path.
  EXPECT_EQ(std::string(command), head + "D:\\\\e\\\\\"");
  AppendGivenPath_IgorBinary("Data", "\\\\srv\\x", command, true, false);
  EXPECT_EQ(std::string(command), head + "\\\\\\\\srv\\\\x\"");

  // The colon form of an existing folder: every level followed by ":".
  AppendGivenPath_IgorBinary("Data", StrIn::C(tmp.c_str()), command, false, false);
  // With both flags false, the existing temporary folder becomes its colon form: no slash remains
  // after the head, and a colon comes before the closing quote.
  std::string colon(command);
  EXPECT_EQ(colon.compare(0, head.size(), head), 0);
  EXPECT_EQ(colon.find('/', head.size()), std::string::npos);
  EXPECT_EQ(colon.substr(colon.size() - 2), ":\"");

  // A folder that does not fit is cut; the closing quote always stays.
  char small[60];
  AppendGivenPath_IgorBinary("Data", "/a/very/long/folder/name/", small, false, true);
  std::string s(small);
  // The 60-byte buffer holds 59 characters and the terminator; the folder is shortened so that the
  // quote still ends the command.
  EXPECT_EQ(s.size(), 59u);
  EXPECT_EQ(s.back(), '"');
}

// An independent reader (Debian's python3-igor) loads what we write.
TEST_F(IgorBinaryTest, IndependentReaderLoadsOurWaves) {
  // GALVORA_PYTHON names the interpreter; the test is skipped when the module cannot be imported.
  std::string probe = std::string(GALVORA_PYTHON) + " -c 'import igor.binarywave' 2>/dev/null";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "python3-igor is not installed";

  std::vector<float> v = {0.5f, 1.5f, -2.0f, 8.0f, 1e6f};
  ASSERT_TRUE(WriteFloats(v, "one.ibw"));
  // The four appended points follow the first five, so the reader must see nine points with the
  // first write's name, units and step.
  ASSERT_TRUE(WriteFloats({10, 20, 30, 40}, "one.ibw", true));
  ASSERT_TRUE(Write2DimWaveHeader_IgorBinary(3, 2, 1, 1, false, "map2d", "um", "pA", 0.25, 4.0,
                                             ""));
  const float cols[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  // Columns go in order 1 to 3 with 4 bytes per value, matching the header's 32-bit reals.
  for (int c = 1; c <= 3; ++c) ASSERT_TRUE(Append2DimWave_IgorBinary(cols[c - 1], c, 2, 4, "map2d.ibw"));

  std::string script = tmp + "check.py";
  {
    std::ofstream f(script);
    // For the one-dimensional wave, the script prints its version, name, point count, step, units
    // and values. For the map, it prints the version, name, first two dimensions and steps, then
    // the values flattened column by column.
    f << "import sys, igor.binarywave as b\n"
         "one = b.load(sys.argv[1] + 'one.ibw')\n"
         "w = one['wave']\n"
         "h = w['wave_header']\n"
         "print(one['version'], h['bname'].decode(), h['npnts'], h['hsA'],\n"
         "      bytes(h['dataUnits']).rstrip(b'\\0').decode(), bytes(h['xUnits']).rstrip(b'\\0').decode())\n"
         "print(' '.join(repr(float(x)) for x in w['wData']))\n"
         "two = b.load(sys.argv[1] + 'map2d.ibw')\n"
         "w = two['wave']\n"
         "h = w['wave_header']\n"
         "print(two['version'], h['bname'].decode(), list(h['nDim'][:2]), list(h['sfA'][:2]))\n"
         "print(' '.join(repr(float(x)) for x in w['wData'].flatten(order='F')))\n";
  }
  std::string cmd = std::string(GALVORA_PYTHON) + " " + script + " " + tmp + " 2>&1";
  std::string out;
  // stderr is redirected into the pipe, so a Python error appears in the compared output and fails
  // the comparison.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  // The map reports [2, 3]: two rows in the first dimension, three columns in the second.
  EXPECT_EQ(out,
            "2 wave_A 9 0.001 A s\n"
            "0.5 1.5 -2.0 8.0 1000000.0 10.0 20.0 30.0 40.0\n"
            "5 map2d [2, 3] [0.25, 4.0]\n"
            "1.0 2.0 3.0 4.0 5.0 6.0\n");
}

// ---- Kills and full disks ------------------------------------------------------------

namespace {

// Forks a child that writes in a loop and kills it delayMs after it began.
template <typename Write>
void KillWhileWriting(int delayMs, Write write) {
  int fds[2];
  // The pipe lets the parent wait until the child has started before the delay begins.
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    char c = 's';
    // The child signals that it has started, then writes without end. It exits with 1 on a failed
    // write and with 2 if it cannot signal, so an exit of its own fails the WIFSIGNALED check
    // below.
    if (::write(fds[1], &c, 1) != 1) _exit(2);
    for (;;)
      if (!write()) _exit(1);
  }
  close(fds[1]);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  // Adds up to 999 microseconds of jitter from rand; each test seeds rand, so runs repeat.
  usleep(useconds_t(delayMs) * 1000 + useconds_t(std::rand() % 1000));
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped before it was killed";
}

// The pages of a version 2 wave whose every page holds its index: the
// number of whole pages, or -1 when the header, its checksum or a page is
// wrong.
int32_t WholePages(const Bytes& file, size_t pagePoints) {
  // Checks version 2, at least 142 bytes and the zero checksum before trusting any other field.
  if (file.size() < 142 || Get16(file, 0) != 2 || WordSum(file, 142) != 0) return -1;
  const uint32_t points = Get32(file, 58);
  // The size field must match the point count, the count must be a whole number of pages, and the
  // file must hold at least the stated data. Bytes after the data, such as the 16 trailing zeros,
  // are allowed.
  if (Get32(file, 2) != 126 + 4 * points || points % pagePoints != 0 || file.size() < 126 + 4 * size_t(points))
    return -1;
  for (uint32_t i = 0; i < points; ++i) {
    float f;
    std::memcpy(&f, &file[126 + 4 * size_t(i)], 4);
    // Point i must hold i / pagePoints, so with pages of 100000, point 150000 must be 1.0.
    if (f != float(i / pagePoints)) return -1;
  }
  return int32_t(points / pagePoints);
}

}  // namespace

// A new wave over an old one, killed at random moments of its writing: the
// file is the old wave or the new one, byte for byte; the next write takes
// away the temporary the killed one left.
TEST_F(IgorBinaryTest, KilledNewWaveLeavesTheOldOrTheNewFile) {
  std::srand(165);
  // Two million floats take about 8 MB to write, long enough for kills to land before, during and
  // after the writing.
  const std::vector<float> old(1000, 1.0f), fresh(2000000, 2.0f);
  const Bytes oldImage = Version2Image(old, "w", "A", "s", 0.001);
  const Bytes freshImage = Version2Image(fresh, "w", "A", "s", 0.001);
  for (int delay : {0, 1, 3, 5, 8, 12, 20, 30, 45, 60}) {
    ASSERT_TRUE(WriteFloats(old, "w.ibw", false, "w"));
    KillWhileWriting(delay, [&] { return WriteFloats(fresh, "w.ibw", false, "w"); });
    const Bytes file = Slurp(P("w.ibw"));
    // A partial file, or one mixing old and new bytes, fails here.
    EXPECT_TRUE(file == oldImage || file == freshImage) << "killed after " << delay << " ms: " << file.size();
  }
  // The first write after the kills must take away the temporary the killed one left, as the
  // listing below checks.
  ASSERT_TRUE(WriteFloats(old, "w.ibw", false, "w"));
  EXPECT_EQ(Slurp(P("w.ibw")), oldImage);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"w.ibw"});
}

// Pages appended one by one, killed at random moments: every page the
// header counts is whole, and the next append goes on from there.
TEST_F(IgorBinaryTest, KilledAppendKeepsEveryEarlierPageWhole) {
  std::srand(1650);
  constexpr size_t kPage = 100000;
  for (int delay : {0, 1, 2, 4, 7, 11, 16, 25, 40, 60}) {
    // Page 0 holds zeros, so WholePages starts at 1.
    ASSERT_TRUE(WriteFloats(std::vector<float>(kPage, 0.0f), "p.ibw"));
    KillWhileWriting(delay, [&] {
      const int32_t pages = WholePages(Slurp(P("p.ibw")), kPage);
      // Each append in the child reads the current page count and writes a page holding that
      // count, so page k always holds k. A file that fails the check ends the child with status 1.
      return pages > 0 && WriteFloats(std::vector<float>(kPage, float(pages)), "p.ibw", true);
    });
    const int32_t pages = WholePages(Slurp(P("p.ibw")), kPage);
    // Wherever the kill landed, at least the first page must still count as whole.
    ASSERT_GE(pages, 1) << "killed after " << delay << " ms";
    ASSERT_TRUE(WriteFloats(std::vector<float>(kPage, float(pages)), "p.ibw", true));
    const Bytes file = Slurp(P("p.ibw"));
    EXPECT_EQ(WholePages(file, kPage), pages + 1);
    // 126 header bytes, 4 bytes per point over pages + 1 pages, and 16 bytes after the data.
    EXPECT_EQ(file.size(), 126 + 4 * kPage * size_t(pages + 1) + 16) << "the end of the wave is its 16 zeros";
    EXPECT_EQ(Bytes(file.end() - 16, file.end()), Bytes(16, 0));
  }
}

// A disk that takes no more: a new wave leaves the old file as it was, and
// so does an append, byte for byte, with the file error reported.
TEST_F(IgorBinaryTest, FullDiskLeavesTheOldWave) {
  const std::vector<float> old(1000, 1.0f), more(50000, 3.0f);
  ASSERT_TRUE(WriteFloats(old, "f.ibw"));
  const Bytes before = Slurp(P("f.ibw"));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // SIGXFSZ is ignored, so a write past the file-size limit fails with an error instead of
    // killing the child.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small;
    getrlimit(RLIMIT_FSIZE, &small);
    // The limit allows the old file plus 1000 bytes, far below the 200000 data bytes of the new
    // wave.
    small.rlim_cur = before.size() + 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool fresh = WriteFloats(more, "f.ibw");
    const int16_t freshCode = GetError_IOFiles();
    const bool appended = WriteFloats(more, "f.ibw", true);
    // The child exits with 0 only if the new write and the append both fail, each leaving file
    // error -34.
    _exit(!fresh && freshCode == -34 && !appended && GetError_IOFiles() == -34 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "both writes fail with a full disk";
  // The old file is unchanged, and the listing shows that no temporary remains beside it.
  EXPECT_EQ(Slurp(P("f.ibw")), before);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"f.ibw"});
}
