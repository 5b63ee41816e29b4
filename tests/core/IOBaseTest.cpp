/*
 * Tests the base file layer against a real temporary folder. It covers resolving names against
 * DefaultDir_IOBase within 255 characters, splitting names and extensions, checking names, and
 * turning colons and backslashes into slashes. It also covers line-end modes, changing the
 * directory, and looking up, renaming, deleting and listing items. Failing procedures leave a code
 * that GetError_IOFiles returns. Tests write DefaultDir_IOBase directly, so the fixture saves its
 * 256 bytes before each test and restores them afterwards.
 */
#include "core/IOBase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/IOFiles.h"
#include "TempFolderFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// Each test gets the module as after start-up, a fresh temporary folder, and
// the process's current directory and default directory back afterwards.
class IOBaseTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    // Copied after the base setup, so this is the default directory the test starts with.
    std::memcpy(savedDir, DefaultDir_IOBase, sizeof savedDir);
  }
  void TearDown() override {
    TempFolderFixture::TearDown();
    // Tests write the default directory directly; give back exactly what it was.
    std::memcpy(DefaultDir_IOBase, savedDir, sizeof savedDir);
  }
  // dir must fit the 256 bytes with its NUL; the longest one given here has 202 characters.
  static void SetDefault(const char* dir) { std::strcpy(DefaultDir_IOBase, dir); }
  // Gives "" when the name is refused, as the length tests show.
  static std::string Resolved(const char* name) {
    char full[256];
    ExtendFileName_IOBase(StrIn::C(name), full);
    return full;
  }

  char savedDir[256];
};

TEST_F(IOBaseTest, HomeFolderIsTheExecutablesFolder) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string path(exe, static_cast<size_t>(n));
  // The expected home keeps its final slash, as DefaultDir_IOBase does.
  std::string home = path.substr(0, path.rfind('/') + 1);
  EXPECT_EQ(home, DefaultDir_IOBase);
  // Mode 2 is the "\n" line end, as the line-end cases show.
  EXPECT_EQ(2, LineEndMode_IOBase);
  EXPECT_EQ('/', DirCharacter_IOBase);
  EXPECT_STREQ("/", Separator_IOBase);
  char dir[256];
  EXPECT_TRUE(GetDirectory_IOFiles(dir));
  EXPECT_EQ(home, dir);
  EXPECT_EQ(0, GetError_IOFiles());
}

TEST_F(IOBaseTest, NamesResolveAgainstTheDefaultDirectory) {
  SetDefault("/d/e/");
  // With the default "/d/e/", "./" counts from the default, while "../" and "::" count from its
  // parent. Colons and backslashes become slashes, "sub/x" stays relative, and "" is the default
  // itself. A climb that would reach the root folder leaves the name as it is, as ".../x" shows
  // here.
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"x.dat", "/d/e/x.dat"}, {"./x", "/d/e/x"},      {"../x", "/d/x"},
      {".../x", ".../x"},      {"./../x", "/d/x"},     {"sub/x", "sub/x"},
      {"::x", "/d/x"},         {"a:b", "a/b"},         {"", "/d/e/"},
      {"/abs/y", "/abs/y"},    {"a\\b", "a/b"},        {".profile", "/d/e/.profile"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, Resolved(c.name)) << c.name;

  SetDefault("/d/");
  EXPECT_EQ("../x", Resolved("../x"));  // never climbs to the root folder
  SetDefault("/a/b/c/");
  // "..." climbs two folders, from /a/b/c/ to /a/.
  EXPECT_EQ("/a/x", Resolved(".../x"));

  PascalString os;
  SetDefault("/d/e/");
  ExtendToOS_FileName_IOBase("x.dat", os);
  // The Pascal string holds its length first: 10 for "/d/e/x.dat".
  EXPECT_EQ(10, os.bytes[0]);
  EXPECT_EQ(0, std::memcmp(os.bytes + 1, "/d/e/x.dat", 10));
}

TEST_F(IOBaseTest, PathLongerThanTheLimitIsRefusedNotCut) {
  std::string folder = "/" + std::string(200, 'f') + "/";
  SetDefault(folder.c_str());
  std::string name(60, 'n');  // 202 + 60 > 255
  char full[256] = "stale";
  // Cleared so that the -37 seen below comes from this call.
  Result_IOBase = 0;
  ExtendFileName_IOBase(StrIn::C(name.c_str()), full);
  EXPECT_STREQ("", full);
  EXPECT_EQ(-37, GetError_IOFiles());

  PascalString os;
  ExtendToOS_FileName_IOBase(StrIn::C(name.c_str()), os);
  // The refused name gives an empty Pascal string.
  EXPECT_EQ(0, os.bytes[0]);

  int32_t length = 5;
  EXPECT_FALSE(Lookup_IOBase(StrIn::C(name.c_str()), length));
  EXPECT_EQ(-37, GetError_IOFiles());

  // A path that fits 255 characters but not the caller's text.
  SetDefault("/d/e/");
  char small[8];
  // "/d/e/x.dat" has 10 characters and cannot fit in 8 bytes.
  ExtendFileName_IOBase("x.dat", small);
  EXPECT_STREQ("", small);
  EXPECT_EQ(-37, GetError_IOFiles());

  // An absolute name of 300 characters, and a "::" name that would grow
  // past 255.
  std::string longName = "/" + std::string(299, 'x');
  EXPECT_EQ("", Resolved(longName.c_str()));
  // "::" resolves to "/d/", so this name would come to 3 + 253 = 256 characters.
  std::string colons = "::" + std::string(253, 'y');
  EXPECT_EQ("", Resolved(colons.c_str()));
  EXPECT_EQ(-37, GetError_IOFiles());
}

TEST_F(IOBaseTest, SplittingNames) {
  char name[64], folder[64], ext[8];
  // These procedures return the index where the name begins, 3 in "/a/b.txt". For a name without a
  // folder, ExtractNameFromPath gives -1 and ExtractPathAndName gives 0.
  EXPECT_EQ(3, ExtractNameFromPath_IOBase("/a/b.txt", name));
  EXPECT_STREQ("b.txt", name);
  EXPECT_EQ(-1, ExtractNameFromPath_IOBase("b.txt", name));
  EXPECT_STREQ("b.txt", name);

  EXPECT_EQ(3, ExtractPathAndName_IOBase("/a/b.txt", folder, name));
  EXPECT_STREQ("/a/", folder);
  EXPECT_STREQ("b.txt", name);
  EXPECT_EQ(0, ExtractPathAndName_IOBase("b.txt", folder, name));
  EXPECT_STREQ("", folder);
  char tiny[3];
  EXPECT_EQ(0, ExtractPathAndName_IOBase("/a/b", tiny, name));  // does not fit
  EXPECT_STREQ("", tiny);

  // ExtractPath returns -1 instead when the folder does not fit.
  EXPECT_EQ(3, ExtractPath_IOBase("/a/b.txt", folder));
  EXPECT_STREQ("/a/", folder);
  EXPECT_EQ(0, ExtractPath_IOBase("b.txt", folder));
  EXPECT_EQ(-1, ExtractPath_IOBase("/abc/d", tiny));
  EXPECT_STREQ("", tiny);

  // Only a dot in the last name counts, and a leading dot does not. The result is the index after
  // the dot, 6 in "x.tar.gz".
  EXPECT_EQ(-1, ExtractExtensionFromName_IOBase("/a.b/file", ext));
  EXPECT_STREQ("", ext);
  EXPECT_EQ(6, ExtractExtensionFromName_IOBase("x.tar.gz", ext));
  EXPECT_STREQ("gz", ext);
  EXPECT_EQ(0, ExtractExtensionFromName_IOBase(".profile", ext));
  EXPECT_STREQ("", ext);

  char profile[] = ".profile";
  // StripExtension returns the index of the dot it cuts at, 8 here; otherwise it returns 0 or -1
  // and leaves the text unchanged.
  EXPECT_EQ(0, StripExtension_IOBase(profile));
  EXPECT_STREQ(".profile", profile);
  char tgz[] = "/p/x.tar.gz";
  EXPECT_EQ(8, StripExtension_IOBase(tgz));
  EXPECT_STREQ("/p/x.tar", tgz);
  char plain[] = "/p.q/x";
  EXPECT_EQ(-1, StripExtension_IOBase(plain));
  EXPECT_STREQ("/p.q/x", plain);
}

TEST_F(IOBaseTest, ExtensionPattern) {
  // '?' matches any character, true makes letter case count, and the pattern must cover the whole
  // extension. The result is the extension's index, 2.
  EXPECT_EQ(2, ExtensionType_IOBase("x.dat", "D?T", false));
  EXPECT_EQ(-1, ExtensionType_IOBase("x.dat", "D?T", true));
  EXPECT_EQ(2, ExtensionType_IOBase("x.dat", "d?t", true));
  EXPECT_EQ(-1, ExtensionType_IOBase("x.dat", "DA", false));
  EXPECT_EQ(-1, ExtensionType_IOBase(".dat", "DAT", false));
  EXPECT_EQ(-1, ExtensionType_IOBase("dat", "DAT", false));
}

TEST_F(IOBaseTest, CheckNameReportsTheLastOffenderFirst) {
  char msg[256];
  EXPECT_TRUE(CheckName_IOBase("a.txt", msg));
  EXPECT_STREQ("", msg);
  EXPECT_FALSE(CheckName_IOBase("a.b.txt", msg));
  EXPECT_STREQ("Filename cannot contain two \".\" :\r   \"a.b.txt\"", msg);
  EXPECT_FALSE(CheckName_IOBase("a/b.txt", msg));
  EXPECT_STREQ(
      "Filename cannot contain path separators:\r   \":\" MacOS, \"/\" Unix, \"\\\" Windows"
      "\r   \"a/b.txt\"",
      msg);
  EXPECT_FALSE(CheckName_IOBase("a\"b", msg));
  EXPECT_STREQ("Filename cannot contain double quotes (\")\r   \"a\"b\"", msg);
  // Scanning from the end: the separator after the quote decides.
  EXPECT_FALSE(CheckName_IOBase("q\"a:b", msg));
  EXPECT_EQ(0, std::strncmp(msg, "Filename cannot contain path separators:", 40));
}

TEST_F(IOBaseTest, ColonsAndBackslashesBecomeSlashes) {
  char a[16] = "::x:y";
  bool changed = false;
  // A leading "::" becomes "../" and each other colon a slash, and the result is the new length. A
  // text already holding a slash also reports changed.
  EXPECT_EQ(6, ReplaceColonBySlash_IOBase(a, changed));
  EXPECT_STREQ("../x/y", a);
  EXPECT_TRUE(changed);
  char b[16] = "plain";
  EXPECT_EQ(5, ReplaceColonBySlash_IOBase(b, changed));
  EXPECT_FALSE(changed);
  char c[16] = "/already";
  ReplaceColonBySlash_IOBase(c, changed);
  EXPECT_TRUE(changed);
  char d[4] = {':', ':', 'a', 'b'};  // full array: the last character is lost
  // Growing "::ab" within its 4 bytes leaves "../a" and length 4.
  EXPECT_EQ(4, ReplaceColonBySlash_IOBase(d, changed));
  EXPECT_EQ(0, std::memcmp(d, "../a", 4));
  char e[] = "a\\b";
  EXPECT_EQ(3, ReplaceSeparator_IOFiles(e));
  EXPECT_STREQ("a/b", e);
}

TEST_F(IOBaseTest, LineEndCharacters) {
  const struct {
    int16_t mode;
    const char* chars;
  } cases[] = {{0, "\r"}, {1, "\r\n"}, {2, "\n"}, {7, "\r"}};
  for (const auto& c : cases) {
    LineEndMode_IOBase = c.mode;
    char chars[4];
    int32_t count = 0;
    LineEndMode_To_LineEndChars_IOBase(chars, count);
    EXPECT_STREQ(c.chars, chars) << c.mode;
    EXPECT_EQ(static_cast<int32_t>(std::strlen(c.chars)), count);
  }
}

TEST_F(IOBaseTest, SetDirectoryChangesDefaultAndCurrentDirectory) {
  ASSERT_EQ(0, mkdir((tmp + "sub").c_str(), 0777));
  Put(tmp + "file", "x");
  std::string before = DefaultDir_IOBase;

  // A file gives -120 and a missing item -43, and the default directory stays as it was in both
  // cases.
  EXPECT_EQ(-120, SetDirectory_IOBase(StrIn::C((tmp + "file").c_str())));
  EXPECT_EQ(before, DefaultDir_IOBase);
  EXPECT_EQ(-43, SetDirectory_IOBase(StrIn::C((tmp + "missing").c_str())));
  EXPECT_EQ(before, DefaultDir_IOBase);

  EXPECT_EQ(0, SetDirectory_IOBase(StrIn::C(tmp.c_str())));
  EXPECT_EQ(tmp, DefaultDir_IOBase);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The process's current directory moves too; getcwd gives it without a final slash.
  EXPECT_EQ(tmp, std::string(cwd) + "/");

  // A relative folder is kept as the absolute path it names.
  EXPECT_EQ(0, SetDirectory_IOBase("sub"));
  EXPECT_EQ(tmp + "sub/", DefaultDir_IOBase);
  EXPECT_EQ(tmp + "sub/x", Resolved("x"));

  // Empty: back to the home folder.
  EXPECT_EQ(0, SetDirectory_IOBase(""));
  // savedDir is the default directory the test started with.
  EXPECT_EQ(std::string(savedDir), DefaultDir_IOBase);
  // The _IOFiles form returns true or false and leaves the code for GetError_IOFiles.
  EXPECT_TRUE(SetDirectory_IOFiles(StrIn::C(tmp.c_str())));
  EXPECT_FALSE(SetDirectory_IOFiles(StrIn::C((tmp + "file").c_str())));
  EXPECT_EQ(-120, GetError_IOFiles());
}

TEST_F(IOBaseTest, LookupDeleteRename) {
  Put(tmp + "x", "12345");
  ASSERT_EQ(0, mkdir((tmp + "dir").c_str(), 0777));
  int32_t length = -1;
  EXPECT_TRUE(Lookup_IOBase(StrIn::C((tmp + "x").c_str()), length));
  EXPECT_EQ(5, length);
  // A folder is refused with -43 and length 0.
  EXPECT_FALSE(Lookup_IOBase(StrIn::C((tmp + "dir").c_str()), length));  // a folder is no file
  EXPECT_EQ(0, length);
  EXPECT_EQ(-43, GetError_IOFiles());
  EXPECT_FALSE(Lookup_IOFiles(StrIn::C((tmp + "nothing").c_str()), length));
  EXPECT_EQ(-43, GetError_IOFiles());

  // Rename stays in the item's folder; the new name's folder is ignored.
  ASSERT_EQ(0, mkdir((tmp + "b").c_str(), 0777));
  EXPECT_TRUE(DoRename_IOBase(StrIn::C((tmp + "x").c_str()), StrIn::C((tmp + "b/y").c_str())));
  EXPECT_EQ("12345", Slurp(tmp + "y"));
  EXPECT_FALSE(Exists(tmp + "b/y"));
  EXPECT_FALSE(Exists(tmp + "x"));

  // An existing item of the new name is never replaced.
  Put(tmp + "z", "zz");
  EXPECT_FALSE(Rename_IOFiles(StrIn::C((tmp + "y").c_str()), "z"));
  EXPECT_EQ(-48, GetError_IOFiles());
  EXPECT_EQ("12345", Slurp(tmp + "y"));
  EXPECT_EQ("zz", Slurp(tmp + "z"));
  // ".." as a new name is refused with -37.
  EXPECT_FALSE(Rename_IOFiles(StrIn::C((tmp + "y").c_str()), ".."));
  EXPECT_EQ(-37, GetError_IOFiles());

  // Delete: files and empty folders; a folder with entries stays.
  Put(tmp + "dir/inner", "");
  EXPECT_FALSE(DoDelete_IOBase(StrIn::C((tmp + "dir").c_str())));
  EXPECT_EQ(-47, GetError_IOFiles());
  EXPECT_TRUE(Delete_IOFiles(StrIn::C((tmp + "dir/inner").c_str())));
  EXPECT_TRUE(Delete_IOFiles(StrIn::C((tmp + "dir").c_str())));
  EXPECT_FALSE(Exists(tmp + "dir"));
  EXPECT_FALSE(Delete_IOFiles(StrIn::C((tmp + "dir").c_str())));
  EXPECT_EQ(-43, GetError_IOFiles());
}

std::vector<std::string> listed;
// Folders get a "/" suffix, so one list of strings compares both names and kinds.
void Collect(StrIn name, bool isFolder) {
  listed.push_back(std::string(name.s) + (isFolder ? "/" : ""));
}

TEST_F(IOBaseTest, ListingShowsVisibleEntriesOfTheCurrentDirectory) {
  Put(tmp + "b.txt", "");
  Put(tmp + "a.txt", "");
  Put(tmp + ".hidden", "");
  ASSERT_EQ(0, mkdir((tmp + "folder").c_str(), 0777));
  ASSERT_EQ(0, SetDirectory_IOBase(StrIn::C(tmp.c_str())));
  listed.clear();
  ForAllDo_IOFiles(Collect);
  // Entries starting with a dot are left out, and the expected order is alphabetical, not that of
  // creation.
  EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt", "folder/"}), listed);
}

TEST_F(IOBaseTest, ColonPathOfAFolder) {
  ASSERT_EQ(0, mkdir((tmp + "sub").c_str(), 0777));
  char real[PATH_MAX];
  ASSERT_NE(realpath((tmp + "sub").c_str(), real), nullptr);
  std::string expected;
  // The expected result is the resolved path without its leading slash, with colons for slashes
  // and a final colon: "/tmp/x/sub" gives "tmp:x:sub:".
  for (char c : std::string(real + 1)) expected += c == '/' ? ':' : c;
  expected += ':';
  char colon[256];
  EXPECT_TRUE(GetMacOS9DirectoryName_IOBase(StrIn::C((tmp + "sub/").c_str()), colon));
  EXPECT_EQ(expected, colon);
  EXPECT_EQ(0, GetError_IOFiles());
  EXPECT_FALSE(GetMacOS9DirectoryName_IOBase(StrIn::C((tmp + "none/").c_str()), colon));
  char small[4];
  // A 4-byte result cannot hold the path, so the call fails and leaves "".
  EXPECT_FALSE(GetMacOS9DirectoryName_IOBase(StrIn::C((tmp + "sub/").c_str()), small));
  EXPECT_STREQ("", small);
}

}  // namespace
