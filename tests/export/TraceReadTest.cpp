// The readers of the single-trace import: ASCII lines, raw 4-byte reals
// and Igor waves, each file of the test's own folder read into a trace of
// a given number of points; every bad file gives its message and never
// more values than the trace has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "core/IgorBinary.h"
#include "replay/TreeProcsTrace.h"
#include "tests/core/TempFolderFixture.h"

namespace {

class TraceReadTest : public TempFolderFixture {
 protected:
  // Writes the bytes as they are to a file of that name in the test's folder and returns its path,
  // so a case can overwrite the same file before each read.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = P(name.c_str());
    std::ofstream(path, std::ios::binary).write(bytes.data(), long(bytes.size()));
    return path;
  }
  // The buffer gets 8 more slots than the trace, each set to -7, so a reader that writes past the
  // trace's points shows up as a changed slot at index `points`. Kind 1 is used here for ASCII, 2
  // for raw reals and 3 for Igor waves.
  TraceReadResult Read(int32_t kind, const std::string& path, int32_t points) {
    values.assign(size_t(points) + 8, -7.0f);
    return ReadTraceFile_TreeProcs(kind, StrIn::C(path.c_str()), points, values.data());
  }
  // Builds n lines of the same value; for example, Lines(2) gives "1.5\n1.5\n".
  static std::string Lines(int32_t n, const std::string& value = "1.5") {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += value + "\n";
    return s;
  }
  std::vector<float> values;
};

TEST_F(TraceReadTest, ASCIILinesGiveTheirMessageOrTheirNumbers) {
  const struct {
    std::string text;
    int32_t points;
    const char* message;  // empty: read
  } cases[] = {
      {Lines(999), 1000, "File has fewer points than Trace"},
      {Lines(1200), 1000, ""},
      {Lines(6) + "abc\n" + Lines(3), 10, "Conversion error in line 7"},
      {std::string(300, '1') + "\n", 1, "Conversion error in line 1"},
      {" 2.5m \r\n-1.2300000E-04\r" + std::string("NAN\n"), 3, ""},
      {std::string("1\0" "2\n", 4), 2, ""},
      {"1 2\n", 1, "Conversion error in line 1"},
      {"", 1, "File has fewer points than Trace"},
      {"NAN\nNAN\n", 2, ""},
  };
  // Each case rewrites t.asc. A read counts as ok exactly when its message is empty, and on every
  // outcome the first slot beyond the trace must keep its sentinel.
  for (const auto& c : cases) {
    const TraceReadResult r = Read(1, Put("t.asc", c.text), c.points);
    EXPECT_STREQ(r.message, c.message) << c.text.substr(0, 40);
    EXPECT_EQ(r.ok, c.message[0] == '\0');
    EXPECT_EQ(values[size_t(c.points)], -7.0f) << "nothing beyond the trace's points";
  }
  // The mixed case is read again to check its values: the "m" suffix scales 2.5 down to 0.0025,
  // padding spaces, CRLF and bare CR line ends are accepted, and NAN reads as NaN.
  ASSERT_TRUE(Read(1, Put("t.asc", " 2.5m \r\n-1.2300000E-04\r" + std::string("NAN\n")), 3).ok);
  EXPECT_FLOAT_EQ(values[0], 0.0025f);
  EXPECT_FLOAT_EQ(values[1], -1.23e-4f);
  EXPECT_TRUE(std::isnan(values[2]));
}

TEST_F(TraceReadTest, BinaryFilesHoldExactlyTheTracesPoints) {
  const float v[4] = {1.5f, -2.0f, 3.25f, 1e-30f};
  const std::string bytes(reinterpret_cast<const char*>(v), sizeof v);
  EXPECT_TRUE(Read(2, Put("t.bin", bytes), 4).ok);
  EXPECT_EQ(std::memcmp(values.data(), v, sizeof v), 0);
  // 15 bytes are one byte short of four 4-byte reals, so the whole read is refused.
  EXPECT_STREQ(Read(2, Put("t.bin", bytes.substr(0, 15)), 4).message, "File has fewer points than Trace");
  EXPECT_TRUE(Read(2, Put("t.bin", bytes + "xyz"), 4).ok) << "bytes beyond the points are not read";
  const TraceReadResult missing = Read(2, P("none.bin"), 4);
  EXPECT_EQ(std::string(missing.message).rfind("Error opening file: ", 0), 0u) << missing.message;
}

TEST_F(TraceReadTest, IgorWavesOfFourByteRealsInEitherOrder) {
  const float v[4] = {1.5f, -2.0f, 3.25f, 8.0f};
  ASSERT_TRUE(WriteWave_IgorBinary(v, 4, 1, 1, false, false, 1e-4, "s", "A", "w", StrIn::C(P("f.ibw").c_str()), false));
  EXPECT_TRUE(Read(3, P("f.ibw"), 4).ok);
  EXPECT_EQ(std::memcmp(values.data(), v, sizeof v), 0);
  // The wave holds 4 points, so asking for 5 fails.
  EXPECT_STREQ(Read(3, P("f.ibw"), 5).message, "Wave has fewer points than Trace");

  const double d[2] = {1.0, 2.0};
  ASSERT_TRUE(WriteWave_IgorBinary(d, 2, 2, 2, false, false, 1e-4, "s", "A", "w", StrIn::C(P("d.ibw").c_str()), false));
  TraceReadResult r = Read(3, P("d.ibw"), 2);
  EXPECT_STREQ(r.message, "This IGOR-wave is not of type 4-byte real (float)");
  EXPECT_FALSE(r.alwaysAlert);

  std::ifstream in(P("f.ibw"), std::ios::binary);
  std::string v3((std::istreambuf_iterator<char>(in)), {});
  // Only the first byte is changed, which gives the wave a different version number while leaving
  // the rest of the file intact.
  v3[0] = 3;
  r = Read(3, Put("v3.ibw", v3), 4);
  EXPECT_STREQ(r.message, "This IGOR-wave has an unknown format");
  EXPECT_TRUE(r.alwaysAlert);

  // A version-5 wave written on a big-endian machine, field by field.
  std::string b(384 + 16, '\0');
  // The helpers write 16- and 32-bit fields most significant byte first, so the reader must detect
  // the byte order itself.
  auto be16 = [&](size_t at, uint16_t x) { b[at] = char(x >> 8), b[at + 1] = char(x); };
  auto be32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(x >> (24 - 8 * i));
  };
  be16(0, 5);
  // The 32-bit field at offset 76 gives the point count; setting it to 0 further down makes the
  // same file too short for the trace.
  be32(76, 4);
  be16(80, 2);
  // The samples follow the 384-byte header, each float's bits written in big-endian order.
  for (int i = 0; i < 4; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], 4);
    be32(384 + 4 * size_t(i), bits);
  }
  EXPECT_TRUE(Read(3, Put("be5.ibw", b), 4).ok);
  EXPECT_EQ(std::memcmp(values.data(), v, sizeof v), 0);
  be32(76, 0);
  EXPECT_STREQ(Read(3, Put("empty.ibw", b), 4).message, "Wave has fewer points than Trace");
}

}  // namespace
