// Automatic file names: descriptor terms on 9 April 2019, 14:05:09, their
// failures, and the search for a free name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "tests/datafile/TreeFileFixture.h"

namespace {

using temp_folder::Put;

class AutoNameTest : public TreeFileFixture {
 protected:
  void SetUp() override {
    TreeFileFixture::SetUp();
    InstallFakeClock(100.0, 1.0e9);
    // 9 April 2019 is day 10690 after 1 January 1990.
    Resync_RealTime(10690.0 * 86400.0 + 14 * 3600 + 5 * 60 + 9 - GetTime_RealTime());
    // A static member, so the captureless lambda below can read it without capturing anything.
    user = "Labuser";
    GetUsername_DataHooks = [](char* name, int32_t high) {
      Assign_Strings(StrOut(name, high), StrIn::C(user.c_str()));
    };
  }
  void TearDown() override {
    RemoveFakeClock();
    Resync_RealTime(GetTimeDiff_RealTime());
    TreeFileFixture::TearDown();
  }
  static inline std::string user;

  // The expansion, or "!" and the reason.
  static std::string Expand(const char* descriptor, int32_t index = 0, bool allowName = false,
                            const char* userName = "Labuser") {
    // On failure GetAutoName_FileIO leaves the reason in name, which is why Expand keeps it behind
    // a "!" rather than dropping it.
    char name[256] = {};
    bool indexUsed = false, tooLong = false;
    const bool ok = GetAutoName_FileIO(name, StrIn::C(userName), StrIn::C(descriptor), index,
                                       allowName, indexUsed, tooLong);
    return ok ? std::string(name) : "!" + std::string(name);
  }
};

TEST_F(AutoNameTest, TermsExpand) {
  // Digits in brackets give the first index and the field width, and the index is added: "[001]"
  // with 998 gives 1 + 998 = 999, with 999 it would be 1000, four digits, so it overflows; "[9]"
  // with 1 overflows the same way. A number after USER caps the user name's length, and an empty
  // user name yields "Username".
  struct Case {
    const char* descriptor;
    int32_t index;
    const char* user;
    const char* expected;
  } cases[] = {
      {"Exp_<DATE3>_[000]", 0, "Labuser", "Exp_20190409_000"},
      {"Exp_<DATE3>_[000]", 1, "Labuser", "Exp_20190409_001"},
      {"[9]", 0, "Labuser", "9"},
      {"[9]", 1, "Labuser", "!index overflow."},
      {"[001]", 998, "Labuser", "999"},
      {"[001]", 999, "Labuser", "!index overflow."},
      {"<USER3>", 0, "Labuser", "Lab"},
      {"<USER>", 0, "", "Username"},
      {"<USER200>", 0, "Labuser", "Labuser"},
      {"<DATE>", 0, "", "09-Apr-2019"},
      {"<DATE1>", 0, "", "09-Apr-2019"},
      {"<DATE2>", 0, "", "2019-04-09"},
      {"<DATE4>", 0, "", "190409"},
      {"<DATE=DD.MM.YY>", 0, "", "09.04.19"},
      {"<DATE=YYYY MMM DD>", 0, "", "2019 Apr 09"},
      {"<DATE=D>", 0, "", "!Error of DATE string in Name Descriptor."},
      {"<DATE=YYY>", 0, "", "!Error of DATE string in Name Descriptor."},
      {"<TIME>", 0, "", "14-05-09"},
      {"<TIME2>", 0, "", "140509"},
      {"[DATE", 0, "", "!Closing \"]\" is missing in Name Descriptor."},
      {"<DATE", 0, "", "!Closing \">\" is missing in Name Descriptor."},
      {"a/b", 0, "", "!Illegal character in Name Descriptor: '/', '\\', ':'"},
      {"a:b", 0, "", "!Illegal character in Name Descriptor: '/', '\\', ':'"},
      {"[a[b]", 0, "", "!Nesting of \"[\" or \"<\" not allowed in Name Descriptor."},
      {"ab]c", 0, "", "!ab\"]\" without preceding \"[\" in Name Descriptor."},
      {"ab>", 0, "", "!ab\">\" without preceding \"<\" in Name Descriptor."},
      {"<NAME>", 0, "", "!unknown \"[term]\" in Name Descriptor."},
      {"<XUSER>", 0, "", "!unknown \"[term]\" in Name Descriptor."},
      {"", 0, "", "!Name is empty."},
      {"[0]_[0]", 0, "", "!Closing \"]\" is missing in Name Descriptor."},
      {"<12345678901>", 0, "", "!Closing \">\" is missing in Name Descriptor."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Expand(c.descriptor, c.index, false, c.user), c.expected) << c.descriptor << " " << c.index;
}

TEST_F(AutoNameTest, NameTermAndLengthLimits) {
  Assign_Strings(t.FilePath, "/data/Cell7.dat");
  // With allowName true, <NAME> takes the whole file name of t.FilePath, extension included.
  EXPECT_EQ(Expand("<NAME>_x", 0, true), "Cell7.dat_x");
  const std::string long128(128, 'a');
  // 128 characters, one more than the 127 allowed.
  EXPECT_EQ(Expand(long128.c_str()), "!Filename is too long (max=127).");
  char descriptor[80];
  std::memset(descriptor, 'b', sizeof descriptor);  // no NUL within its 80 characters
  char name[256] = {};
  bool indexUsed = false, tooLong = false;
  // The raw buffer is passed so the length check sees all 80 characters, one over the 79 allowed,
  // and tooLong is set.
  EXPECT_FALSE(GetAutoName_FileIO(name, "", descriptor, 0, false, indexUsed, tooLong));
  EXPECT_STREQ(name, "Name descriptor is too long (max=79).");
  EXPECT_TRUE(tooLong);
}

TEST_F(AutoNameTest, FreeNameSearch) {
  char full[256] = {};
  const std::string folder = tmp;
  // In the empty folder the first index is free at once; the call only builds the name, so the
  // file exists only after Put below.
  ASSERT_TRUE(MakeAutoName_FileIO(full, StrIn::C(folder.c_str()), ".dat", "Exp_<DATE3>_[000]", false, false));
  EXPECT_EQ(std::string(full), tmp + "Exp_20190409_000.dat");
  Put(tmp + "Exp_20190409_000.dat", "x");
  Put(tmp + "Exp_20190409_001.dat", "x");
  ASSERT_TRUE(MakeAutoName_FileIO(full, StrIn::C(folder.c_str()), ".dat", "Exp_<DATE3>_[000]", false, false));
  // Indexes 000 and 001 are taken, so the search stops at 002.
  EXPECT_EQ(std::string(full), tmp + "Exp_20190409_002.dat");
  // With the fifth argument true the first expansion comes back although that file exists.
  ASSERT_TRUE(MakeAutoName_FileIO(full, StrIn::C(folder.c_str()), ".dat", "Exp_<DATE3>_[000]", true, false));
  EXPECT_EQ(std::string(full), tmp + "Exp_20190409_000.dat");

  // A descriptor without an index term cannot step past an existing file; descriptor errors come
  // after the failure prefix and two carriage returns.
  struct Case {
    const char* descriptor;
    const char* alert;
  } cases[] = {
      {"Exp_<DATE3>_000", "Auto-naming failed: file already exists."},
      {"<NAME>", "Auto-naming failed: \r\runknown \"[term]\" in Name Descriptor."},
      {"[0]", nullptr},  // 0 is free
  };
  for (const Case& c : cases) {
    // Clears recorded lines and questions so each case checks only its own alert.
    ResetDefaults_Hooks();
    Forget();
    const bool ok = MakeAutoName_FileIO(full, StrIn::C(folder.c_str()), ".dat",
                                        StrIn::C(c.descriptor), false, false);
    EXPECT_EQ(ok, c.alert == nullptr) << c.descriptor;
    if (c.alert) {
      // One failure shows both as a default line and as a dialog question with the same text.
      EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{c.alert});
      ASSERT_EQ(Asked_Test().size(), 1u);
      EXPECT_EQ(Asked_Test()[0].text, c.alert);
    }
  }
  Put(tmp + "0.dat", "x");
  Put(tmp + "1.dat", "x");
  for (int i = 2; i <= 9; ++i) Put(tmp + std::to_string(i) + ".dat", "x");
  // With 0.dat to 9.dat present, the one-digit field has no free value left, so the search fails.
  EXPECT_FALSE(MakeAutoName_FileIO(full, StrIn::C(folder.c_str()), ".dat", "[0]", false, false));

  // A new data file lands in the folder of the last one.
  Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "Earlier.dat").c_str()));
  Assign_Strings(Settings_Setup.NameDescr, "New_[00]");
  ASSERT_TRUE(DoAutoName_FileIO(full));
  EXPECT_EQ(std::string(full), tmp + "New_00.dat");
}

}  // namespace
