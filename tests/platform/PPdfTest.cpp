#include "platform/PPdf.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed, size_t packedSize, size_t size) {
  std::vector<uint8_t> out(size + 1);
  uLongf length = uLongf(out.size());
  if (uncompress(out.data(), &length, packed.data(), uLong(packedSize)) != Z_OK) return {0xEE};
  out.resize(length);
  return out;
}

// Packed bytes unpack to themselves whatever their counts: none, one kind,
// all kinds, counts so uneven that the fitted code must be cut to 15 bits,
// noise, and page content.
TEST(PPdfTest, PackedBytesUnpackToThemselves) {
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {'q'}});
  cases.push_back({"one kind", std::vector<uint8_t>(100000, 'x')});
  std::vector<uint8_t> all;
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 256; ++b) all.push_back(uint8_t(b));
  cases.push_back({"every byte", all});
  std::vector<uint8_t> uneven;
  uint64_t a = 1, b = 1;
  for (int s = 0; s < 26; ++s) {  // Fibonacci counts make a code 25 bits deep
    uneven.insert(uneven.end(), size_t(a), uint8_t('A' + s));
    const uint64_t c = a + b;
    a = b;
    b = c;
  }
  cases.push_back({"uneven", uneven});
  std::mt19937 random(7);
  std::vector<uint8_t> noise(1 << 20);
  for (uint8_t& x : noise) x = uint8_t(random());
  cases.push_back({"noise", noise});
  std::string page;
  for (int i = 0; i < 20000; ++i) page += std::to_string(400 + i / 2) + " " + std::to_string(1600 + (i * 37) % 300) + " l\n";
  cases.push_back({"page", std::vector<uint8_t>(page.begin(), page.end())});

  std::vector<uint8_t> packed(1 << 22, 0xAB);  // reused, as pages reuse it, and larger than needed
  for (const auto& [what, bytes] : cases) {
    const size_t size = Deflate_PPdf(bytes.data(), bytes.size(), packed);
    ASSERT_GT(size, 0u) << what;
    EXPECT_EQ(Inflate(packed, size, bytes.size()), bytes) << what;
    if (std::string(what) == "page") {
      EXPECT_LT(size, bytes.size() / 2) << what;
    }
  }
}

}  // namespace
