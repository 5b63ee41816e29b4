/*
 * Tests the BlowFish key-schedule and block functions, checked against an independent Python model
 * of the cipher run as a child process. Each test first builds a 4168-byte key record with
 * CreateKey_BlowFish and then runs Encipher_BlowFish or Decipher_BlowFish in place over a byte
 * array. The model's hex output is compared line by line with the same ciphertexts produced here,
 * and that test is skipped when no interpreter runs. The other tests check what the code
 * guarantees on its own: the round trip, no chaining between blocks, plain tail bytes, the key
 * modes and refused arguments.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/BlowFish.h"

namespace {

// Holds one key record; its size is the value GetKeySize_BlowFish must report, 1042 words of four
// bytes, the 18 plus 4 × 256 table entries the model builds.
struct alignas(16) Key {
  uint8_t bytes[4168];
};

// Copies a C string's characters without the terminating NUL, so "ab" gives two bytes.
std::vector<uint8_t> Bytes(const char* s) {
  return std::vector<uint8_t>(s, s + std::strlen(s));
}

// Passes the vector's size less one as the third argument, with the requested length and mode as
// given, and returns whether the key was accepted.
bool MakeKey(Key& k, const std::vector<uint8_t>& bytes, int32_t length, int32_t mode) {
  return CreateKey_BlowFish(k.bytes, bytes.data(), int32_t(bytes.size()) - 1, length, mode);
}

// Renders n bytes as lowercase hex, two digits each; b has room for the two digits and snprintf's
// NUL.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Writes the script to a temporary file named with the process id, runs it with the interpreter
// GALVORA_PYTHON names, and returns its standard output, or an empty string when popen fails or
// the script exits non-zero.
std::string RunPython(const std::string& script) {
  auto path = std::filesystem::temp_directory_path() / ("galvora_blowfish_model_" + std::to_string(getpid()) + ".py");
  {
    std::ofstream f(path);
    f << script;
  }
  // stderr is discarded, so a failing interpreter shows only as empty output, which the caller
  // treats as a skip.
  std::string cmd = std::string(GALVORA_PYTHON) + " " + path.string() + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) out.clear();
  }
  std::filesystem::remove(path);
  return out;
}

// A model of the cipher written from its description alone: the initial
// table is recomputed from pi (Machin's formula in integers), the key bytes
// are packed first byte lowest, block halves are little-endian words.
const char* kModel = R"PY(
def arctan_inv(x, one):
    total = term = one // x
    x2 = x * x; n = 1; sign = -1
    while term:
        term //= x2
        total += sign * (term // (2 * n + 1))
        sign = -sign; n += 1
    return total

def initial_table():
    digits = 1042 * 8
    one = 1 << (4 * digits + 64)
    pi = 4 * (4 * arctan_inv(5, one) - arctan_inv(239, one))
    frac = (pi - 3 * one) >> 64
    return [(frac >> (4 * digits - 32 * (i + 1))) & 0xFFFFFFFF for i in range(1042)]

M = 0xFFFFFFFF
def F(S, x):
    return ((((S[0][x >> 24] + S[1][(x >> 16) & 255]) & M) ^ S[2][(x >> 8) & 255]) + S[3][x & 255]) & M

def enc(P, S, l, r):
    for i in range(16):
        l ^= P[i]; r ^= F(S, l); l, r = r, l
    l, r = r, l
    return l ^ P[17], r ^ P[16]

def schedule(key):
    t = initial_table()
    P = t[:18]; S = [t[18 + 256 * b: 18 + 256 * (b + 1)] for b in range(4)]
    j = 0
    for i in range(18):
        w = 0
        for b in range(4):
            w |= key[j] << (8 * b); j = (j + 1) % len(key)
        P[i] ^= w
    l = r = 0
    for i in range(0, 18, 2):
        l, r = enc(P, S, l, r); P[i], P[i + 1] = l, r
    for b in range(4):
        for i in range(0, 256, 2):
            l, r = enc(P, S, l, r); S[b][i], S[b][i + 1] = l, r
    return P, S

def encipher(key, data):
    P, S = schedule(key)
    out = bytearray(data)
    for o in range(0, len(data) - len(data) % 8, 8):
        l = int.from_bytes(data[o:o + 4], 'little'); r = int.from_bytes(data[o + 4:o + 8], 'little')
        l, r = enc(P, S, l, r)
        out[o:o + 4] = l.to_bytes(4, 'little'); out[o + 4:o + 8] = r.to_bytes(4, 'little')
    return bytes(out)

plain = bytes(range(24))
for key in [b"Galvora", b"k", bytes(range(1, 73)), b"\x00\xff\x10\x80"]:
    print(encipher(key, plain).hex())
)PY";

}  // namespace

TEST(BlowFishTest, KeyRecordIs1042Words) { EXPECT_EQ(GetKeySize_BlowFish(), 4168); }

// Known answers from an independent model of the cipher as described: table
// from the digits of pi, little-endian key packing and block halves.
TEST(BlowFishTest, CiphertextMatchesModelBuiltFromTheDescription) {
  // The model prints one hex line per key, in the order of its key list; the keys below must stay
  // in that same order.
  std::string out = RunPython(kModel);
  if (out.empty()) GTEST_SKIP() << "python3 not available";
  std::vector<std::vector<uint8_t>> keys = {
      Bytes("Galvora"), Bytes("k"), {}, {0x00, 0xFF, 0x10, 0x80}};
  // The third key is the bytes 1 through 72, matching the model's bytes(range(1, 73)).
  for (int i = 1; i <= 72; ++i) keys[2].push_back(uint8_t(i));
  std::string mine;
  for (auto& kb : keys) {
    Key k;
    // Mode 2 with the full byte count as length: the model uses every key byte.
    ASSERT_TRUE(MakeKey(k, kb, int32_t(kb.size()), 2));
    uint8_t data[24];
    for (int i = 0; i < 24; ++i) data[i] = uint8_t(i);
    ASSERT_TRUE(Encipher_BlowFish(k.bytes, data, 24));
    // Each line ends with a newline, as Python's print does, so the two strings compare whole.
    mine += Hex(data, 24) + "\n";
  }
  EXPECT_EQ(mine, out);
}

TEST(BlowFishTest, DecipherRestoresAndBlocksAreIndependent) {
  Key k;
  ASSERT_TRUE(MakeKey(k, Bytes("secret key"), 10, 2));
  std::array<uint8_t, 35> data{};
  // Fills the 35 bytes with i × 37 + 5, taken modulo 256: four whole blocks and a 3-byte tail.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 5);
  // Blocks 0 and 2 equal: no chaining, so their ciphertexts are equal too.
  std::memcpy(&data[16], &data[0], 8);
  auto orig = data;
  ASSERT_TRUE(Encipher_BlowFish(k.bytes, data.data(), int32_t(data.size())));
  // Only the first 32 bytes, the four whole blocks, must differ from the plain bytes.
  EXPECT_NE(0, std::memcmp(data.data(), orig.data(), 32));
  EXPECT_EQ(0, std::memcmp(&data[0], &data[16], 8));
  EXPECT_EQ(0, std::memcmp(&data[32], &orig[32], 3));  // 35 mod 8 left plain
  ASSERT_TRUE(Decipher_BlowFish(k.bytes, data.data(), int32_t(data.size())));
  EXPECT_EQ(data, orig);
}

TEST(BlowFishTest, PartialBlocksStayPlain) {
  Key k;
  ASSERT_TRUE(MakeKey(k, Bytes("abc"), 3, 2));
  uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  uint8_t copy7[7];
  std::memcpy(copy7, seven, 7);
  // Seven bytes make no whole block, so the call succeeds and changes nothing.
  EXPECT_TRUE(Encipher_BlowFish(k.bytes, seven, 7));
  EXPECT_EQ(0, std::memcmp(seven, copy7, 7));

  uint8_t twenty[20];
  for (int i = 0; i < 20; ++i) twenty[i] = uint8_t(i);
  EXPECT_TRUE(Encipher_BlowFish(k.bytes, twenty, 20));
  uint8_t first16[16];
  for (int i = 0; i < 16; ++i) first16[i] = uint8_t(i);
  EXPECT_NE(0, std::memcmp(twenty, first16, 8));
  EXPECT_NE(0, std::memcmp(twenty + 8, first16 + 8, 8));
  // Bytes 16 to 19 are the 4-byte tail of a 20-byte input and stay plain.
  for (int i = 16; i < 20; ++i) EXPECT_EQ(twenty[i], i);
}

TEST(BlowFishTest, KeyModesAndRefusals) {
  Key a, b, c;
  // In these three keys, each step down in mode comes with one more byte of length, and all three
  // records must match byte for byte.
  ASSERT_TRUE(MakeKey(a, {'k', '0', '2'}, 3, 2));
  ASSERT_TRUE(MakeKey(b, {'k', '0', '2', 'x'}, 4, 1));
  ASSERT_TRUE(MakeKey(c, {'k', '0', '2', 'x', 'y'}, 5, 0));
  EXPECT_EQ(0, std::memcmp(a.bytes, b.bytes, 4168));
  EXPECT_EQ(0, std::memcmp(a.bytes, c.bytes, 4168));

  // Mode 1 with length 1 and mode 0 with length 2 use the first byte alone.
  Key one, m1, m0;
  ASSERT_TRUE(MakeKey(one, {'q'}, 1, 2));
  ASSERT_TRUE(MakeKey(m1, {'q'}, 1, 1));
  ASSERT_TRUE(MakeKey(m0, {'q', 'z'}, 2, 0));
  EXPECT_EQ(0, std::memcmp(one.bytes, m1.bytes, 4168));
  EXPECT_EQ(0, std::memcmp(one.bytes, m0.bytes, 4168));

  // The key bytes cycle: "ab" is "abab...", and bytes past 72 are unused.
  Key ab, abab;
  ASSERT_TRUE(MakeKey(ab, Bytes("ab"), 2, 2));
  ASSERT_TRUE(MakeKey(abab, Bytes("abababab"), 8, 2));
  EXPECT_EQ(0, std::memcmp(ab.bytes, abab.bytes, 4168));
  std::vector<uint8_t> long73(73);
  for (int i = 0; i < 73; ++i) long73[i] = uint8_t(200 - i);
  Key k72, k73;
  ASSERT_TRUE(MakeKey(k72, long73, 72, 2));
  ASSERT_TRUE(MakeKey(k73, long73, 73, 2));
  EXPECT_EQ(0, std::memcmp(k72.bytes, k73.bytes, 4168));

  Key r;
  // Mode 3 is refused, and so are lengths that leave no key byte for the mode: 0 for mode 2 or 1,
  // and 1 for mode 0.
  EXPECT_FALSE(MakeKey(r, Bytes("abc"), 3, 3));
  EXPECT_FALSE(MakeKey(r, Bytes("abc"), 0, 2));
  EXPECT_FALSE(MakeKey(r, Bytes("abc"), 1, 0));
  EXPECT_FALSE(MakeKey(r, Bytes("abc"), 0, 1));
  uint8_t kb[2] = {1, 2};
  // Each entry point refuses a null key record instead of touching memory.
  EXPECT_FALSE(CreateKey_BlowFish(nullptr, kb, 1, 2, 2));
  uint8_t d[8] = {};
  EXPECT_FALSE(Encipher_BlowFish(nullptr, d, 8));
  EXPECT_FALSE(Decipher_BlowFish(nullptr, d, 8));
}
