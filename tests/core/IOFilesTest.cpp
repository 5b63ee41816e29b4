/*
 * Checks file-level operations: error texts, copy and move with their refusal to overwrite,
 * directory creation, free space, the current directory, the default volume and flushing. SetUp
 * shuts down the buffer heap after module setup so each test starts without leftover buffers,
 * which lets the copy test check that its named buffer is gone.
 */
#include "core/IOFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "TempFolderFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

class IOFilesTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    InitModule_IOFiles();
    Shutdown_Buffer();  // a fresh heap for the copy buffer
    TempFolderFixture::SetUp();
  }
  void TearDown() override {
    Shutdown_Buffer();
    TempFolderFixture::TearDown();
  }
  // Full paths are kept in a four-slot ring, so each StrIn stays valid while later N calls fill
  // other slots; a call taking two names uses two slots.
  StrIn N(const char* name) {
    names[next % 4] = P(name);
    return StrIn::C(names[next++ % 4].c_str());
  }

  std::string names[4];
  int next = 0;
};

std::string Message(int32_t code) {
  char text[80];
  Message_IOFiles(code, text);
  return text;
}

// Codes without a text become "unknown error" followed by the number in brackets, positive numbers
// included.
TEST_F(IOFilesTest, MessageTexts) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "no error"},
      {-1, "user error"},
      {-34, "disk full"},
      {-37, "bad name"},
      {-38, "file not open"},
      {-39, "end of file"},
      {-43, "file not found"},
      {-48, "duplicate filename (rename)"},
      {-49, "file already open with write permission"},
      {-54, "permissions error (on file open)"},
      {-120, "directory not found"},
      {-5031, "volume is read-only"},
      {-2, "unknown error (-2)"},
      {-62, "unknown error (-62)"},
      {17, "unknown error (17)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Message(c.code)) << c.code;

  char five[5];
  // Given only five bytes, the -43 text is cut to its first five characters; memcmp is used
  // because no terminator fits.
  Message_IOFiles(-43, five);
  EXPECT_EQ(0, std::memcmp(five, "file ", 5));
}

TEST_F(IOFilesTest, CopyOntoAnExistingFileChangesNothing) {
  Put(P("src"), "source data");
  Put(P("dst"), "old");
  // Both copy and move refuse an existing destination with -48 and leave both files as they were.
  EXPECT_FALSE(Copy_IOFiles(N("src"), N("dst")));
  EXPECT_EQ(-48, GetError_IOFiles());
  EXPECT_EQ("source data", Slurp(P("src")));
  EXPECT_EQ("old", Slurp(P("dst")));
  EXPECT_FALSE(Move_IOFiles(N("src"), N("dst")));
  EXPECT_EQ(-48, GetError_IOFiles());
  EXPECT_TRUE(Exists(P("src")));
}

TEST_F(IOFilesTest, CopyMovesEveryByteInBlocks) {
  std::string data;
  for (int i = 0; i < 25000; ++i) data += static_cast<char>(i * 31 + 7);  // 3 blocks
  Put(P("big"), data);
  EXPECT_TRUE(Copy_IOFiles(N("big"), N("copy")));
  EXPECT_EQ(0, GetError_IOFiles());
  EXPECT_EQ(data, Slurp(P("copy")));
  EXPECT_EQ(data, Slurp(P("big")));
  // The named buffer used for copying is removed once the copy ends.
  EXPECT_EQ(nullptr, Lookup_Buffer("CopyBuffer"));  // gone after the copy

  Put(P("empty"), "");
  // An empty source still produces an empty destination file.
  EXPECT_TRUE(Copy_IOFiles(N("empty"), N("empty2")));
  EXPECT_TRUE(Exists(P("empty2")));
  EXPECT_EQ("", Slurp(P("empty2")));

  EXPECT_TRUE(Move_IOFiles(N("big"), N("moved")));
  EXPECT_FALSE(Exists(P("big")));
  EXPECT_EQ(data, Slurp(P("moved")));
}

TEST_F(IOFilesTest, FailedCopyLeavesNoDestination) {
  // A missing source gives -43, and a destination folder that does not exist gives -120; in both
  // cases no destination file is made.
  EXPECT_FALSE(Copy_IOFiles(N("absent"), N("dst")));
  EXPECT_EQ(-43, GetError_IOFiles());
  EXPECT_FALSE(Exists(P("dst")));

  // A destination in a missing folder: nothing made anywhere.
  Put(P("src"), "abc");
  EXPECT_FALSE(Copy_IOFiles(N("src"), N("nofolder/dst")));
  EXPECT_EQ(-120, GetError_IOFiles());
  EXPECT_FALSE(Exists(P("dst")));
  EXPECT_EQ("abc", Slurp(P("src")));
}

TEST_F(IOFilesTest, CreateDirectoryNeedsItsParent) {
  // Without its parents the new directory fails with -43. Once x and x/y exist it succeeds; a
  // second time, trailing slash included, gives -48, and a path under a plain file gives -120.
  EXPECT_FALSE(CreateDirectory_IOFiles(N("x/y/z/")));
  EXPECT_EQ(-43, GetError_IOFiles());
  EXPECT_FALSE(Exists(P("x")));
  ASSERT_EQ(0, mkdir(P("x").c_str(), 0777));
  ASSERT_EQ(0, mkdir(P("x/y").c_str(), 0777));
  EXPECT_TRUE(CreateDirectory_IOFiles(N("x/y/z")));
  struct stat st;
  ASSERT_EQ(0, stat(P("x/y/z").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(CreateDirectory_IOFiles(N("x/y/z/")));
  EXPECT_EQ(-48, GetError_IOFiles());
  Put(P("file"), "");
  EXPECT_FALSE(CreateDirectory_IOFiles(N("file/sub")));
  EXPECT_EQ(-120, GetError_IOFiles());
}

TEST_F(IOFilesTest, FreeSpace) {
  std::string before = DefaultDir_IOBase;
  double bytes = -1;
  // A failed query must leave DefaultDir_IOBase as it was. An empty name succeeds with 0 bytes,
  // and a plain file is refused with -120.
  EXPECT_FALSE(FreeSpace_IOFiles(bytes, N("missing/")));
  EXPECT_EQ(before, DefaultDir_IOBase);
  EXPECT_TRUE(FreeSpace_IOFiles(bytes, ""));
  EXPECT_EQ(0.0, bytes);
  EXPECT_TRUE(FreeSpace_IOFiles(bytes, StrIn::C(tmp.c_str())));
  EXPECT_GT(bytes, 0.0);
  EXPECT_EQ(before, DefaultDir_IOBase);
  Put(P("file"), "");
  EXPECT_FALSE(FreeSpace_IOFiles(bytes, N("file")));
  EXPECT_EQ(-120, GetError_IOFiles());
}

TEST_F(IOFilesTest, DirectoryVolumeAndFlush) {
  char dir[256];
  EXPECT_TRUE(GetDirectory_IOFiles(dir));
  EXPECT_EQ('/', dir[std::strlen(dir) - 1]);
  char tiny[4];
  // A four-byte buffer cannot hold the directory, so the call fails with -37.
  EXPECT_FALSE(GetDirectory_IOFiles(tiny));
  EXPECT_EQ(-37, GetError_IOFiles());

  char volume[32] = "x";
  // The default volume is reported as an empty string with result 0, overwriting the "x".
  EXPECT_EQ(0, GetDefaultVolume_IOFiles(volume));
  EXPECT_STREQ("", volume);

  Put(P("log"), "line\n");
  EXPECT_EQ(0, FlushFile_IOFiles(N("log")));
  // FlushFile returns its code directly and also sets it as the current error.
  EXPECT_EQ(-43, FlushFile_IOFiles(N("absent")));
  EXPECT_EQ(-43, GetError_IOFiles());
  Flush_IOFiles();
}

}  // namespace
