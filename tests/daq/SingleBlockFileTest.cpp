// The single-block file header: its bytes, the results of its check on
// good, damaged and foreign files, and the calibration-expiry rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/RealTime.h"
#include "daq/GLP.h"
#include "daq/SingleBlockFile.h"

namespace {

// Saves the three global GLP settings on construction and restores them in the destructor, so a
// test's changes do not reach the next test even when an assertion ends it early.
struct GlpSwitches {
  bool check = Check_GLP, enforce = Enforce_GLP;
  double expiry = CalibExpiry_GLP;
  ~GlpSwitches() {
    Check_GLP = check;
    Enforce_GLP = enforce;
    CalibExpiry_GLP = expiry;
  }
};

// Moves the current time back by days times 86400 seconds; a negative count gives a date in the
// future.
std::string DateDaysAgo(double days) {
  char text[32] = {};
  ToAltDate_RealTime(GetTime_RealTime() - days * 86400.0, text, false, false);
  return text;
}

// Builds a 292-byte image: a 282-byte header from MakeHeader followed by ten data bytes 1 to 10,
// which the header's sum covers.
std::vector<uint8_t> File(const char* name = "LoxarD-Firmware", int32_t kind = 7) {
  InitModule_SingleBlockFile();
  std::vector<uint8_t> f(282 + 10);
  for (int i = 0; i < 10; ++i) f[282 + i] = uint8_t(i + 1);
  MakeHeader_SingleBlockFile(StrIn::C(name), f.data(), 10, int32_t(f.size()), kind);
  return f;
}

// Sums every byte except the four at 276 to 279 where the sum itself is stored.
uint32_t Sum(const std::vector<uint8_t>& f) {
  uint32_t sum = 0;
  for (size_t i = 0; i < f.size(); ++i)
    if (i < 276 || i >= 280) sum += f[i];
  return sum;
}

// Writes in host byte order, the order MakeHeader uses for its fields.
void Put32(std::vector<uint8_t>& f, int at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
// Rewrites the sum after a deliberate change, so only the change under test, and not a stale sum,
// can make the check fail.
void Reseal(std::vector<uint8_t>& f) { Put32(f, 276, Sum(f)); }

struct Checked {
  uint8_t result;
  char date[16];
  int32_t offset, length, kind;
  bool swapped;
};

// A negative length checks the whole image; a smaller one makes the check see a shorter load.
Checked Check(const std::vector<uint8_t>& f, const char* name = "LoxarD-Firmware", int32_t length = -1) {
  Checked c{};
  c.result = CheckHeader_SingleBlockFile(f.data(), length < 0 ? int32_t(f.size()) : length, StrIn::C(name), c.date,
                                         c.offset, c.length, c.kind, c.swapped);
  return c;
}

TEST(SingleBlockFileTest, HeaderBytesCarryTodaysDate) {
  std::vector<uint8_t> f = File();
  std::vector<uint8_t> expect(282, 0);
  std::memcpy(expect.data(), "LoxarD-Firmware", 15);
  const uint16_t version = 203, kind = 7;
  const int32_t header = 282, data = 10;
  // Version 203 at 18, kind at 20, header size 282 at 22 and data length 10 at 26, all in host
  // order; the 11-character date follows at 30.
  std::memcpy(expect.data() + 18, &version, 2);
  std::memcpy(expect.data() + 20, &kind, 2);
  std::memcpy(expect.data() + 22, &header, 4);
  std::memcpy(expect.data() + 26, &data, 4);
  const std::string today = DateDaysAgo(0);
  ASSERT_EQ(11u, today.size());
  std::memcpy(expect.data() + 30, today.data(), 11);
  // The sum starts at 55 because the data bytes 1 to 10 add up to 55, then takes in the header
  // bytes while 276 to 279 are still zero.
  uint32_t sum = 55;  // the data bytes 1..10
  for (uint8_t b : expect) sum += b;
  std::memcpy(expect.data() + 276, &sum, 4);
  EXPECT_EQ(expect, std::vector<uint8_t>(f.begin(), f.begin() + 282));
}

TEST(SingleBlockFileTest, OtherByteOrderReadsEveryField) {
  GlpSwitches keep;
  Check_GLP = true;
  std::vector<uint8_t> f = File("VXAN-Scale", 0x0102);
  // The same header as a machine of the other byte order writes it.
  for (auto [at, width] : {std::pair{18, 2}, {20, 2}, {22, 4}, {26, 4}, {276, 4}})
    std::reverse(f.begin() + at, f.begin() + at + width);
  uint16_t raw = 0;
  std::memcpy(&raw, f.data() + 18, 2);
  EXPECT_EQ(51968, raw);  // 203 x 256
  Checked c = Check(f, "VXAN-Scale");
  // The other order is detected, and offset, length and kind come back in host order.
  EXPECT_EQ(0, c.result);
  EXPECT_TRUE(c.swapped);
  EXPECT_EQ(282, c.offset);
  EXPECT_EQ(10, c.length);
  EXPECT_EQ(0x0102, c.kind);
  EXPECT_EQ(DateDaysAgo(0), c.date);
}

TEST(SingleBlockFileTest, CheckResults) {
  GlpSwitches keep;
  struct Case {
    const char* what;
    bool check, enforce;
    void (*damage)(std::vector<uint8_t>&);
    int32_t cut;  // bytes cut from the length loaded
    const char* kind;
    uint8_t result;
  } cases[] = {
      {"valid", true, false, nullptr, 0, "LoxarD-Firmware", 0},
      {"other kind", true, false, nullptr, 0, "VXAN-Scale", 3},
      {"prefix of the name", true, false, nullptr, 0, "LoxarD", 3},
      {"data byte changed", true, false, [](auto& f) { f[285] ^= 1; }, 0, "LoxarD-Firmware", 4},
      {"checksum changed", false, true, [](auto& f) { f[277] ^= 1; }, 0, "LoxarD-Firmware", 4},
      {"unchecked", false, false, [](auto& f) { f[285] ^= 1; }, 0, "LoxarD-Firmware", 0},
      {"version 202 needs no checksum", true, false,
       [](auto& f) { f[18] = 202; f[285] ^= 1; }, 0, "LoxarD-Firmware", 0},
      {"version 203 bad checksum", true, false, [](auto& f) { f[280] = 1; }, 0, "LoxarD-Firmware", 4},
      {"one byte short", true, false, nullptr, 1, "LoxarD-Firmware", 2},
      {"header size 281", false, false, [](auto& f) { Put32(f, 22, 281); }, 0, "LoxarD-Firmware", 2},
      {"negative data length", false, false, [](auto& f) { Put32(f, 26, uint32_t(-10)); }, 0, "LoxarD-Firmware", 2},
      {"length near 2^31", false, false, [](auto& f) { Put32(f, 26, 0x7FFFFFF0u); }, 0, "LoxarD-Firmware", 2},
      {"header size near 2^31", false, false, [](auto& f) { Put32(f, 22, 0x7FFFFFFFu); }, 0, "LoxarD-Firmware", 2},
      {"name of 18 characters without terminator", true, false,
       [](auto& f) { std::memcpy(f.data(), "ABCDEFGHIJKLMNOPQR", 18); Reseal(f); }, 0, "ABCDEFGHIJKLMNOPQR", 0},
      {"expected name longer than 18", true, false,
       [](auto& f) { std::memcpy(f.data(), "ABCDEFGHIJKLMNOPQR", 18); Reseal(f); }, 0, "ABCDEFGHIJKLMNOPQRST", 0},
      {"today under enforcement", false, true, nullptr, 0, "LoxarD-Firmware", 0},
      {"old date under enforcement", false, true,
       [](auto& f) { std::memcpy(f.data() + 30, "01-Jan-2000", 11); Reseal(f); }, 0, "LoxarD-Firmware", 5},
      {"old date unenforced", true, false,
       [](auto& f) { std::memcpy(f.data() + 30, "01-Jan-2000", 11); Reseal(f); }, 0, "LoxarD-Firmware", 0},
      {"future date under enforcement", false, true,
       [](auto& f) { std::memcpy(f.data() + 30, "01-Jan-2099", 11); Reseal(f); }, 0, "LoxarD-Firmware", 0},
      {"no date under enforcement", false, true,
       [](auto& f) { std::memset(f.data() + 30, 0, 12); Reseal(f); }, 0, "LoxarD-Firmware", 5},
  };
  // In this table 0 passes, 2 marks sizes that do not fit the loaded length, 3 a name mismatch, 4
  // a checksum mismatch and 5 a missing or expired date under enforcement. Enforcement alone still
  // checks the sum, version 202 skips it, and names compare only their first 18 characters. With
  // expiry set to 366 days, the date in 2000 has expired.
  for (const Case& c : cases) {
    Check_GLP = c.check;
    Enforce_GLP = c.enforce;
    CalibExpiry_GLP = 366;
    std::vector<uint8_t> f = File();
    if (c.damage) c.damage(f);
    Checked r = Check(f, c.kind, int32_t(f.size()) - c.cut);
    EXPECT_EQ(c.result, r.result) << c.what;
  }
}

TEST(SingleBlockFileTest, ShortImagesAndBadDatesAreRefusedQuietly) {
  GlpSwitches keep;
  Check_GLP = Enforce_GLP = true;
  std::vector<uint8_t> f = File();
  // Every length below the 282-byte header gives 2, and so does a null image.
  for (int32_t length = 0; length <= 281; ++length) EXPECT_EQ(2, Check(f, "LoxarD-Firmware", length).result) << length;
  Checked none{};
  EXPECT_EQ(2, CheckHeader_SingleBlockFile(nullptr, 300, "LoxarD-Firmware", none.date, none.offset, none.length,
                                           none.kind, none.swapped));
  // A date that is not "dd-Mon-yyyy" comes back empty.
  for (const char* date : {"2020/01/01", "", "1-Jan-2020"}) {
    std::vector<uint8_t> g = File();
    std::memset(g.data() + 30, 0, 12);
    std::memcpy(g.data() + 30, date, std::strlen(date));
    Reseal(g);
    // With enforcement off, a date that does not parse still gives result 0, and the date comes
    // back empty.
    Enforce_GLP = false;
    Checked r = Check(g);
    EXPECT_EQ(0, r.result) << date;
    EXPECT_STREQ("", r.date) << date;
  }
}

TEST(GLPTest, ExpiryRule) {
  GlpSwitches keep;
  InitModule_GLP();
  struct Case {
    std::string date;
    double period;
    bool valid;
    const char* dateAfter;  // nullptr: unchanged
  } cases[] = {
      {DateDaysAgo(366), 366, false, nullptr},
      {DateDaysAgo(365), 366, true, nullptr},
      {DateDaysAgo(0), 366, true, nullptr},
      {DateDaysAgo(-30), 366, true, nullptr},  // a future date has not expired
      {DateDaysAgo(5000), 0, true, nullptr},   // no period: never expires
      {DateDaysAgo(5000), -1, true, nullptr},
      {"", 366, false, nullptr},               // counts from 1990
      {"2020/01/01", 366, false, ""},
      {"32-Foo-1999", 366, false, nullptr},
      {"2020/01/01", 0, true, ""},
  };
  // With a 366-day period, 366 days ago has expired and 365 has not; a period of 0 or below never
  // expires; an empty date counts from 1990 and so has expired; a date not in dd-Mon-yyyy form is
  // cleared to empty, and 32-Foo-1999 keeps its text but is rejected.
  for (const Case& c : cases) {
    CalibExpiry_GLP = c.period;
    char date[32] = {};
    std::strncpy(date, c.date.c_str(), sizeof date - 1);
    double age = -1;
    EXPECT_EQ(c.valid, CheckExpiration_GLP(date, age)) << c.date << " " << c.period;
    EXPECT_STREQ(c.dateAfter ? c.dateAfter : c.date.c_str(), date);
    // Age is finite in every case, including unparsed dates.
    EXPECT_TRUE(std::isfinite(age));
  }
  CalibExpiry_GLP = 0;
  char date[32] = {};
  std::strcpy(date, DateDaysAgo(100).c_str());
  double age = 0;
  // With no period the date passes, and age is given as 100 days up to just under 101.
  EXPECT_TRUE(CheckExpiration_GLP(date, age));
  EXPECT_GE(age, 100.0);
  EXPECT_LT(age, 101.0);
}

}  // namespace
