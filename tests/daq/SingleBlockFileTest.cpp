// The single-block file header: its bytes and the results of its check.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "daq/GLP.h"
#include "daq/SingleBlockFile.h"

namespace {

struct GlpSwitches {
  bool check = Check_GLP, enforce = Enforce_GLP;
  double expiry = CalibExpiry_GLP;
  ~GlpSwitches() {
    Check_GLP = check;
    Enforce_GLP = enforce;
    CalibExpiry_GLP = expiry;
  }
};

std::vector<uint8_t> File(const char* name = "LoxarD-Firmware", const char* date = "01-Jan-2000") {
  std::vector<uint8_t> f(282 + 10);
  for (int i = 0; i < 10; ++i) f[282 + i] = uint8_t(i + 1);
  MakeHeader_SingleBlockFile(StrIn::C(name), f.data(), 10, int32_t(f.size()), 7, StrIn::C(date));
  return f;
}

TEST(SingleBlockFileTest, HeaderBytes) {
  std::vector<uint8_t> f = File();
  std::vector<uint8_t> expect(282, 0);
  std::memcpy(expect.data(), "LoxarD-Firmware", 15);
  expect[18] = 203;
  expect[20] = 7;
  expect[22] = 282 & 0xFF;
  expect[23] = 282 >> 8;
  expect[26] = 10;
  std::memcpy(expect.data() + 30, "01-Jan-2000", 11);
  uint32_t sum = 0;
  for (uint8_t b : expect) sum += b;
  sum += 55;  // the data bytes 1..10
  expect[276] = uint8_t(sum);
  expect[277] = uint8_t(sum >> 8);
  EXPECT_EQ(expect, std::vector<uint8_t>(f.begin(), f.begin() + 282));
}

TEST(SingleBlockFileTest, CheckResults) {
  GlpSwitches keep;
  struct Case {
    const char* what;
    bool check, enforce;
    int byte;      // flipped byte, -1 none
    int32_t cut;   // bytes cut from the end
    const char* kind;
    uint8_t result;
  } cases[] = {
      {"valid", true, false, -1, 0, "LoxarD-Firmware", 0},
      {"other kind", true, false, -1, 0, "VXAN-Scale", 3},
      {"data byte changed", true, false, 285, 0, "LoxarD-Firmware", 4},
      {"unchecked", false, false, 285, 0, "LoxarD-Firmware", 0},
      {"short", true, false, -1, 1, "LoxarD-Firmware", 2},
      {"expired", false, true, -1, 0, "LoxarD-Firmware", 5},
  };
  for (const Case& c : cases) {
    Check_GLP = c.check;
    Enforce_GLP = c.enforce;
    CalibExpiry_GLP = 366;
    std::vector<uint8_t> f = File();
    if (c.byte >= 0) f[c.byte] ^= 1;
    char date[16];
    int32_t offset = 0, length = 0, version = 0;
    bool swapped = true;
    EXPECT_EQ(c.result, CheckHeader_SingleBlockFile(f.data(), int32_t(f.size()) - c.cut, StrIn::C(c.kind), date, offset,
                                                    length, version, swapped))
        << c.what;
    if (c.result == 0) {
      EXPECT_EQ(282, offset);
      EXPECT_EQ(10, length);
      EXPECT_EQ(7, version);
      EXPECT_FALSE(swapped);
      EXPECT_STREQ("01-Jan-2000", date);
    }
  }
  char date[16];
  int32_t offset, length, version;
  bool swapped;
  EXPECT_EQ(2, CheckHeader_SingleBlockFile(File().data(), 100, "LoxarD-Firmware", date, offset, length, version, swapped));
}

}  // namespace
