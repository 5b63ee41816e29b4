// Tests of file handling: the file module as after start-up and a fresh
// temporary folder for each test; afterwards the process's current
// directory, the default directory and the line-end mode are given back and
// the folder is removed. Also the small file helpers those tests share.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/IOBase.h"
#include "core/Strings.h"

namespace temp_folder {

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void Put(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace temp_folder

class TempFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
    ASSERT_EQ(0, Initialize_IOBase());
    // Named after the test suite, so that a folder left behind tells whose it is.
    std::string pattern = "/tmp/";
    for (const char* c = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(); *c; ++c)
      pattern += char(std::tolower(static_cast<unsigned char>(*c)));
    pattern += "XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tmp = pattern + "/";
  }

  void TearDown() override {
    LineEndMode_IOBase = 2;
    SetDirectory_IOBase("");
    EXPECT_EQ(0, chdir(savedCwd));
    if (!tmp.empty()) {
      std::string cmd = "rm -rf '" + tmp + "'";
      EXPECT_EQ(0, std::system(cmd.c_str()));
    }
  }

  // Makes the temporary folder the default (and current) directory.
  void EnterTemp() { ASSERT_EQ(0, SetDirectory_IOBase(StrIn::C(tmp.c_str()))); }

  // The full name of a file in the temporary folder.
  std::string P(const char* name) const { return tmp + name; }

  char savedCwd[PATH_MAX];
  std::string tmp;
};
