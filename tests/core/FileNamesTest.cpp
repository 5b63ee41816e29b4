// Names with characters beyond ASCII through the file layer: the program
// names files in its 8-bit text, the disk holds them in UTF-8.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TempFolderFixture.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// The entries of a folder as the file system holds them.
std::vector<std::string> OnDisk(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, bool>> listed;
void Collect(StrIn name, bool folder) { listed.emplace_back(std::string(name.s), folder); }

class FileNamesTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    InitModule_IOFiles();
    TempFolderFixture::SetUp();
    listed.clear();
  }
  // The full name; four stay valid at a time, for calls that take two.
  StrIn N(const std::string& name) {
    std::string& kept = names[next++ % 4];
    kept = tmp + name;
    return StrIn::C(kept.c_str());
  }
  bool Write(const std::string& name, const std::string& data) {
    IOHandle h;
    if (!Open_IOBytes(N(name), nullptr, IOWrite | IOCreate, h)) return false;
    int32_t n = int32_t(data.size());
    const bool ok = Write_IOBytes(h, n, data.data());
    return Close_IOBytes(h) && ok;
  }
  std::string Read(const std::string& name) {
    char buffer[64] = "";
    int32_t n = sizeof buffer;
    LoadFile_IOBytes(N(name), nullptr, n, buffer);
    return std::string(buffer, size_t(std::max(n, 0)));
  }
  std::string names[4];
  int next = 0;
};

// "é" (0x8E) and "µ" (0xB5) typed into the program land on the disk as the
// UTF-8 that every other program shows, and every file procedure finds them
// again by the program's name.
TEST_F(FileNamesTest, EightBitNamesAreWrittenAndFoundInUTF8) {
  ASSERT_TRUE(Write("\x8E" "chantillon.dat", "sample"));
  int32_t length = 0;
  int32_t count = 5;
  ASSERT_TRUE(SaveFile_IOBytes(N("5 \xB5M.txt"), nullptr, count, "micro"));
  ASSERT_TRUE(CreateDirectory_IOFiles(N("S\x8Erie")));
  ASSERT_TRUE(Write("S\x8Erie/plain.txt", "inside"));
  EXPECT_EQ(OnDisk(tmp), (std::vector<std::string>{"5 \xC2\xB5M.txt", "S\xC3\xA9rie", "\xC3\xA9" "chantillon.dat"}));
  EXPECT_EQ("sample", Slurp(tmp + "\xC3\xA9" "chantillon.dat"));

  EXPECT_EQ("sample", Read("\x8E" "chantillon.dat"));
  EXPECT_EQ("micro", Read("5 \xB5M.txt"));
  EXPECT_TRUE(Lookup_IOFiles(N("5 \xB5M.txt"), length));
  EXPECT_EQ(5, length);
  EXPECT_TRUE(IsFolder_IOBase(N("S\x8Erie")));
  ASSERT_TRUE(Rename_IOFiles(N("5 \xB5M.txt"), StrIn::C("10 \xB5M.txt")));
  EXPECT_TRUE(Exists(tmp + "10 \xC2\xB5M.txt"));
  ASSERT_TRUE(Copy_IOFiles(N("10 \xB5M.txt"), N("S\x8Erie/copy \xB5.txt")));
  EXPECT_EQ("micro", Slurp(tmp + "S\xC3\xA9rie/copy \xC2\xB5.txt"));
  EXPECT_TRUE(Delete_IOFiles(N("10 \xB5M.txt")));
  EXPECT_FALSE(Exists(tmp + "10 \xC2\xB5M.txt"));
  EXPECT_EQ(0, FlushFile_IOFiles(N("\x8E" "chantillon.dat")));
  double free = 0.0;
  EXPECT_TRUE(FreeSpace_IOFiles(free, N("S\x8Erie")));
  EXPECT_GT(free, 0.0);

  // The folder as default directory: the program keeps its 8-bit name.
  ASSERT_EQ(0, SetDirectory_IOBase(N("S\x8Erie")));
  EXPECT_EQ(tmp + "S\x8Erie/", DefaultDir_IOBase);
  ForAllDo_IOFiles(Collect);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"copy \xB5.txt", false}, {"plain.txt", false}}));
  char colon[256] = "";
  ASSERT_TRUE(GetMacOS9DirectoryName_IOBase(StrIn::C(""), colon));
  EXPECT_NE(std::string(colon).find(":S\x8Erie:"), std::string::npos) << colon;
}

// A name another program put on the disk that the 8-bit set cannot spell
// (Greek here, and a byte that is no UTF-8) is listed in a form the
// program keeps, and that form opens, renames and deletes that very file.
TEST_F(FileNamesTest, NamesBeyondTheEightBitSetAreListedAndOpened) {
  Put(tmp + "\xCE\xB1\xCE\xB2\xCE\xB3.dat", "greek");
  Put(tmp + "latin\xE9.txt", "latin-1");
  ASSERT_TRUE(ForAllIn_IOBase(StrIn::C(tmp.c_str()), Collect));
  const std::string greek = "\xF0" "03B1\xF0" "03B2\xF0" "03B3.dat";
  const std::string latin = "latin\xF0" "DCE9.txt";
  ASSERT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"latin\xF0" "DCE9.txt", false}, {greek, false}}));

  EXPECT_EQ("greek", Read(greek));
  EXPECT_EQ("latin-1", Read(latin));
  ASSERT_TRUE(Write(greek, "written again"));
  EXPECT_EQ("written again", Slurp(tmp + "\xCE\xB1\xCE\xB2\xCE\xB3.dat"));
  ASSERT_TRUE(Rename_IOFiles(N(greek), StrIn::C(("\x8E" + greek).c_str())));
  EXPECT_TRUE(Exists(tmp + "\xC3\xA9\xCE\xB1\xCE\xB2\xCE\xB3.dat"));
  EXPECT_TRUE(Delete_IOFiles(N(latin)));
  EXPECT_EQ(OnDisk(tmp), std::vector<std::string>{"\xC3\xA9\xCE\xB1\xCE\xB2\xCE\xB3.dat"});

  // A 0xF0 that is no escape is a bad name: nothing is made of it.
  IOHandle h;
  EXPECT_FALSE(Open_IOBytes(N("bad\xF0.txt"), nullptr, IOWrite | IOCreate, h));
  EXPECT_EQ(-37, GetError_IOFiles());
  EXPECT_EQ(OnDisk(tmp).size(), 1u);
}

// Pure ASCII names reach the disk exactly as the program wrote them.
TEST_F(FileNamesTest, AsciiNamesAreUnchanged) {
  const std::string name = "Run 1_[a+b]~;%=,@#$&'()!.dat";
  ASSERT_TRUE(Write(name, "ascii"));
  EXPECT_EQ(OnDisk(tmp), std::vector<std::string>{name});
  ASSERT_TRUE(ForAllIn_IOBase(StrIn::C(tmp.c_str()), Collect));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, name);
}

}  // namespace
