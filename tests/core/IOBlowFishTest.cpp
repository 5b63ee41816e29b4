#include "core/IOBlowFish.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/BlowFish.h"
#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

Bytes Pattern(int32_t n, uint8_t seed) {
  Bytes b(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) b[size_t(i)] = uint8_t(seed + i * 7);
  return b;
}

class IOBlowFishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_IOBytes();
    InitModule_Buffer();
    Shutdown_Buffer();
    ASSERT_EQ(0, Initialize_IOBase());
    char pattern[] = "/tmp/ioblowfishXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp = std::string(pattern) + "/";
    static const uint8_t secret[] = "Galvora test key";
    ASSERT_TRUE(CreateKey_IOBlowFish(secret, int32_t(sizeof secret) - 1, 16, 2, key));
    ASSERT_NE(key, nullptr);
  }
  void TearDown() override {
    if (h.isOpen) Close_IOBytes(h);
    DeleteKey_IOBlowFish(key);
    Shutdown_Buffer();
    std::string cmd = "rm -rf '" + tmp + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
  }
  std::string P(const char* name) const { return tmp + name; }
  bool Open(const char* name, IOOpenMode mode) { return Open_IOBytes(StrIn::C(P(name).c_str()), key, mode, h); }

  // What an enciphered file of the plain data must hold: whole blocks
  // enciphered on their own, the final partial block plain.
  Bytes Layout(const Bytes& plain) const {
    Bytes b = plain;
    int32_t whole = int32_t(b.size()) / 8 * 8;
    EXPECT_TRUE(Encipher_BlowFish(key, b.data(), whole));
    return b;
  }
  bool WriteAt(int32_t position, const Bytes& data) {
    int32_t n = int32_t(data.size());
    return SetPosition_IOBytes(h, 0, position) && Write_IOBytes(h, n, data.data()) && n == int32_t(data.size());
  }
  Bytes ReadAll() {
    int32_t length = 0;
    EXPECT_TRUE(GetLength_IOBytes(h, length));
    Bytes b(size_t(length) + 1);
    int32_t n = length;
    EXPECT_TRUE(SetPosition_IOBytes(h, 0, 0));
    if (length > 0) {
      EXPECT_TRUE(Read_IOBytes(h, n, b.data())) << GetError_IOFiles();
    }
    b.resize(size_t(n));
    return b;
  }
  int32_t Position() {
    int32_t p = -1;
    EXPECT_TRUE(GetPosition_IOBytes(h, p));
    return p;
  }

  std::string tmp;
  CipherKey key = nullptr;
  IOHandle h;
};

TEST_F(IOBlowFishTest, WholeBlocksAreStoredEncipheredAndTheTailPlain) {
  Bytes data = Pattern(20, 1);
  ASSERT_TRUE(Open("f", IOWrite | IOCreate));
  EXPECT_TRUE(h.mode & IORead);  // the layer reads back what it rewrites
  ASSERT_TRUE(WriteAt(0, Bytes(data.begin(), data.begin() + 10)));
  EXPECT_EQ(10, Position());

  Bytes file = Slurp(P("f"));
  Bytes first(data.begin(), data.begin() + 10);
  ASSERT_EQ(file.size(), 10u);
  EXPECT_EQ(file, Layout(first));
  EXPECT_NE(0, std::memcmp(file.data(), data.data(), 8));  // bytes 0..7 enciphered
  EXPECT_EQ(file[8], data[8]);                             // bytes 8..9 plain
  EXPECT_EQ(file[9], data[9]);

  // Ten more at the end: 8..15 becomes a whole block, 16..19 stay plain.
  ASSERT_TRUE(WriteAt(10, Bytes(data.begin() + 10, data.end())));
  EXPECT_EQ(20, Position());
  file = Slurp(P("f"));
  EXPECT_EQ(file, Layout(data));
  EXPECT_EQ(0, std::memcmp(file.data() + 16, data.data() + 16, 4));
  EXPECT_EQ(ReadAll(), data);
}

TEST_F(IOBlowFishTest, ReadingInSmallRequestsGivesThePlainDataAndEndsAsAPlainFileDoes) {
  Bytes data = Pattern(20, 40);
  ASSERT_TRUE(Open("f", IOWrite | IOCreate));
  ASSERT_TRUE(WriteAt(0, data));
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 0));
  Bytes got;
  for (int k = 0; k < 3; ++k) {
    uint8_t piece[6];
    int32_t n = 6;
    EXPECT_TRUE(Read_IOBytes(h, n, piece)) << k;
    EXPECT_EQ(6, n);
    EXPECT_EQ((k + 1) * 6, Position());
    got.insert(got.end(), piece, piece + n);
  }
  uint8_t piece[6];
  int32_t n = 6;
  EXPECT_FALSE(Read_IOBytes(h, n, piece));
  EXPECT_EQ(-39, GetError_IOFiles());
  EXPECT_EQ(2, n);
  got.insert(got.end(), piece, piece + n);
  EXPECT_EQ(got, data);
  EXPECT_EQ(20, Position());

  n = 4;  // at the end: nothing
  EXPECT_FALSE(Read_IOBytes(h, n, piece));
  EXPECT_EQ(-39, GetError_IOFiles());
  EXPECT_EQ(0, n);
  n = 0;  // a request for nothing
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 3));
  EXPECT_FALSE(Read_IOBytes(h, n, piece));
  EXPECT_EQ(-39, GetError_IOFiles());
}

// Writes anywhere in the file keep the whole file in its layout: compared
// after every step with the layout of a plain model of the same writes.
TEST_F(IOBlowFishTest, WritesAtAnyPositionKeepTheLayout) {
  Bytes model = Pattern(20, 3);
  ASSERT_TRUE(Open("f", IOWrite | IOCreate));
  ASSERT_TRUE(WriteAt(0, model));
  struct Case {
    int32_t position;
    int32_t count;
  };
  const Case cases[] = {
      {17, 2},   // inside the final partial block
      {6, 3},    // across the blocks at 0 and 8
      {8, 8},    // one whole block exactly
      {3, 1},    // one byte inside a block
      {15, 7},   // across a block into the partial tail, growing the file
      {20, 4},   // over the end of the partial tail
      {24, 9},   // at the end on a block boundary, past it
      {0, 33},   // the whole file
      {30, 3},   // the last three bytes, up to the end
  };
  uint8_t seed = 100;
  for (const Case& c : cases) {
    Bytes data = Pattern(c.count, seed += 17);
    ASSERT_TRUE(WriteAt(c.position, data)) << c.position;
    EXPECT_EQ(c.position + c.count, Position()) << c.position;
    if (model.size() < size_t(c.position + c.count)) model.resize(size_t(c.position + c.count));
    std::memcpy(model.data() + c.position, data.data(), data.size());
    EXPECT_EQ(Slurp(P("f")), Layout(model)) << "after writing at " << c.position;
    EXPECT_EQ(ReadAll(), model) << c.position;
  }
}

TEST_F(IOBlowFishTest, RequestsLargerThanTheWorkBufferGoInPieces) {
  // 50000 bytes is more than two pieces of 20464; odd offsets put partial
  // blocks at both ends of every piece.
  Bytes model = Pattern(50011, 9);
  ASSERT_TRUE(Open("f", IOWrite | IOCreate));
  ASSERT_TRUE(WriteAt(0, Bytes(model.begin(), model.begin() + 11)));
  Bytes big = Pattern(50000, 77);
  ASSERT_TRUE(WriteAt(3, big));
  model.resize(50003);
  std::memcpy(model.data() + 3, big.data(), big.size());
  EXPECT_EQ(Slurp(P("f")), Layout(model));

  Bytes back(50000);
  int32_t n = 50000;
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 5));
  EXPECT_FALSE(Read_IOBytes(h, n, back.data()));  // two bytes short of the end
  EXPECT_EQ(-39, GetError_IOFiles());
  EXPECT_EQ(49998, n);
  EXPECT_EQ(0, std::memcmp(back.data(), model.data() + 5, size_t(n)));
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 2));
  n = 50000;
  EXPECT_TRUE(Read_IOBytes(h, n, back.data()));
  EXPECT_EQ(0, std::memcmp(back.data(), model.data() + 2, 50000));
}

TEST_F(IOBlowFishTest, LinesWholeFilesAndLengthChangesGoThroughTheLayer) {
  LineEndMode_IOBase = 1;
  ASSERT_TRUE(Open("t", IOWrite | IOCreate));
  int32_t n = 5;
  EXPECT_TRUE(WriteLine_IOBytes(h, n, "alpha"));
  EXPECT_EQ(7, n);
  n = 9;
  EXPECT_TRUE(WriteLine_IOBytes(h, n, "beta-line"));
  EXPECT_EQ(11, n);
  LineEndMode_IOBase = 2;
  const std::string text = "alpha\r\nbeta-line\r\n";
  Bytes plain(text.begin(), text.end());
  EXPECT_EQ(Slurp(P("t")), Layout(plain));
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 0));
  char line[40];
  n = sizeof line;
  ASSERT_TRUE(ReadLine_IOBytes(h, n, line));
  EXPECT_STREQ(line, "alpha");
  EXPECT_EQ(7, Position());
  n = sizeof line;
  ASSERT_TRUE(ReadLine_IOBytes(h, n, line));
  EXPECT_STREQ(line, "beta-line");
  n = sizeof line;
  EXPECT_FALSE(ReadLine_IOBytes(h, n, line));

  // Cut inside a whole block: the rest of it is stored plain again; the
  // position stays.
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 2));
  ASSERT_TRUE(SetLength_IOBytes(h, 11));
  EXPECT_EQ(2, Position());
  plain.resize(11);
  EXPECT_EQ(Slurp(P("t")), Layout(plain));
  // Longer: zeros, and the old partial block enciphered once it is whole.
  ASSERT_TRUE(SetLength_IOBytes(h, 21));
  plain.resize(21, 0);
  EXPECT_EQ(Slurp(P("t")), Layout(plain));
  EXPECT_EQ(ReadAll(), plain);
  ASSERT_TRUE(Close_IOBytes(h));

  // Whole-file save and load with the key.
  Bytes data = Pattern(37, 5);
  n = 37;
  ASSERT_TRUE(SaveFile_IOBytes(StrIn::C(P("w").c_str()), key, n, data.data()));
  EXPECT_EQ(Slurp(P("w")), Layout(data));
  Bytes back(64);
  n = 64;
  ASSERT_TRUE(LoadFile_IOBytes(StrIn::C(P("w").c_str()), key, n, back.data()));
  ASSERT_EQ(37, n);
  back.resize(37);
  EXPECT_EQ(back, data);
}

TEST_F(IOBlowFishTest, FailuresKeepTheirCodes) {
  uint8_t b[8] = {};
  int32_t n = 0;
  // A mode without read and write stays refused with a key.
  EXPECT_FALSE(Open("x", 0));
  EXPECT_EQ(-1, GetError_IOFiles());
  EXPECT_FALSE(Open("x", IOCreate));
  EXPECT_EQ(-1, GetError_IOFiles());

  // A NIL key record fails the cipher step before anything is written.
  ASSERT_TRUE(Open("x", IOWrite | IOCreate));
  IOHandle bare = h;
  bare.key = nullptr;
  n = 8;
  EXPECT_EQ(-1, Write_IOBlowFish(bare, n, b));
  EXPECT_EQ(0, n);
  EXPECT_TRUE(Slurp(P("x")).empty());

  // Writing beyond the end into a block that is not in the file fails the
  // read-back and writes nothing.
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 13));
  n = 2;
  EXPECT_FALSE(Write_IOBytes(h, n, b));
  EXPECT_EQ(-39, GetError_IOFiles());
  EXPECT_EQ(0, n);
  EXPECT_TRUE(Slurp(P("x")).empty());
  ASSERT_TRUE(Close_IOBytes(h));

  n = 8;
  EXPECT_FALSE(Read_IOBytes(h, n, b));
  EXPECT_EQ(-38, GetError_IOFiles());
}

TEST_F(IOBlowFishTest, KeyRecordsLiveInTheirNamedBuffer) {
  BufferHandle buffer = Lookup_Buffer("BlowFishBuffer");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(RecordHeap_Buffer, GetOrganization_Buffer(buffer));
  int32_t segBytes, segCount, freeBytes, freeCount;
  GetSize_Buffer(buffer, segBytes, segCount, freeBytes, freeCount);
  const int32_t usedWithKey = segBytes - freeBytes;

  // A key schedule that fails leaves no record behind.
  CipherKey bad = &bad;
  const uint8_t none[1] = {0};
  EXPECT_FALSE(CreateKey_IOBlowFish(none, 0, 0, 2, bad));
  EXPECT_EQ(bad, nullptr);
  GetSize_Buffer(buffer, segBytes, segCount, freeBytes, freeCount);
  EXPECT_EQ(usedWithKey, segBytes - freeBytes);

  // A second key enciphers differently; deleting gives the block back.
  CipherKey other = nullptr;
  const uint8_t word[] = "another";
  ASSERT_TRUE(CreateKey_IOBlowFish(word, 7, 7, 2, other));
  EXPECT_NE(other, key);
  uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t c[8];
  std::memcpy(c, a, 8);
  Encipher_BlowFish(key, a, 8);
  Encipher_BlowFish(other, c, 8);
  EXPECT_NE(0, std::memcmp(a, c, 8));
  DeleteKey_IOBlowFish(other);
  EXPECT_EQ(other, nullptr);
  GetSize_Buffer(buffer, segBytes, segCount, freeBytes, freeCount);
  EXPECT_EQ(usedWithKey, segBytes - freeBytes);
  DeleteKey_IOBlowFish(other);  // NIL: nothing
}

}  // namespace
