/*
 * Exercises the byte-file layer with no cipher key: open modes and their refusals, reads and
 * writes with position and length, line reading and writing under each line-end mode, whole-file
 * load and save, and write locks between handles, processes and threads. Each test works in the
 * fixture's temporary folder through P and checks both the returned flag and the error code from
 * GetError_IOFiles. The IOFiles tests list the texts for these codes, for example -39 end of file,
 * -43 file not found and -49 file already open with write permission. After a failed open or a
 * close, a handle shows isOpen false and fileRef -1.
 */
#include "core/IOBytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "core/IOFiles.h"
#include "TempFolderFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;
using temp_folder::Slurp;

// Adds an opener that always passes a null key, and a position reader that fails the test when the
// position cannot be read.
class IOBytesTest : public TempFolderFixture {
 protected:
  bool Open(const char* name, IOOpenMode mode, IOHandle& h) const {
    return Open_IOBytes(StrIn::C(P(name).c_str()), nullptr, mode, h);
  }
  static int32_t Position(IOHandle& h) {
    // Starting at -1 makes a failed read show up as a mismatch rather than as a leftover value.
    int32_t p = -1;
    EXPECT_TRUE(GetPosition_IOBytes(h, p));
    return p;
  }
};

// A mode of 0, and IOCreate without IOWrite, both give -1. An empty name gives -37 (bad name), and
// a missing file gives -43.
TEST_F(IOBytesTest, RefusedOpens) {
  IOHandle h;
  EXPECT_FALSE(Open("f", 0, h));
  EXPECT_EQ(-1, GetError_IOFiles());
  EXPECT_FALSE(Open("f", IOCreate, h));  // create without write
  EXPECT_EQ(-1, GetError_IOFiles());
  EXPECT_FALSE(Open_IOBytes("", nullptr, IORead, h));
  EXPECT_EQ(-37, GetError_IOFiles());
  EXPECT_FALSE(Open("missing", IORead, h));
  EXPECT_EQ(-43, GetError_IOFiles());
  EXPECT_FALSE(h.isOpen);
  EXPECT_EQ(-1, h.fileRef);
}

TEST_F(IOBytesTest, OpeningAFolderFailsWithACode) {
  ASSERT_EQ(0, mkdir(P("dir").c_str(), 0777));
  IOHandle h;
  for (IOOpenMode mode : {IORead, IOOpenMode(IORead | IOWrite | IOCreate)}) {
    // Clearing Result_IOBase before each try makes the checked code come from this open alone; a
    // folder is refused as not found in both modes.
    Result_IOBase = 0;
    EXPECT_FALSE(Open("dir", mode, h));
    EXPECT_EQ(-43, GetError_IOFiles());
  }
}

TEST_F(IOBytesTest, CreatingInAMissingFolderFailsAndWritesNothingElsewhere) {
  // With the temporary folder as the current directory, the test can check that the failed create
  // made neither the file nor the folder there.
  ASSERT_EQ(0, SetDirectory_IOBase(StrIn::C(tmp.c_str())));  // current directory
  IOHandle h;
  EXPECT_FALSE(Open("nofolder/new.dat", IOWrite | IOCreate, h));
  EXPECT_EQ(-120, GetError_IOFiles());
  EXPECT_FALSE(Exists(P("new.dat")));
  EXPECT_FALSE(Exists(P("nofolder")));

  // Nor does a missing path open a file of the same bare name here.
  Put(P("there.dat"), "wrong file");
  // Reading through a missing folder gives -43 rather than -120, and does not fall back to the
  // same bare name in the current directory.
  EXPECT_FALSE(Open("nofolder/there.dat", IORead, h));
  EXPECT_EQ(-43, GetError_IOFiles());
}

TEST_F(IOBytesTest, OpenModesEmptyKeepOrAppend) {
  Put(P("f"), "0123456789");
  IOHandle h;
  ASSERT_TRUE(Open("f", IORead | IOWrite, h));  // 3 keeps the contents
  EXPECT_EQ(0, Position(h));
  int32_t length = 0;
  EXPECT_TRUE(GetLength_IOBytes(h, length));
  EXPECT_EQ(10, length);
  EXPECT_TRUE(Close_IOBytes(h));
  EXPECT_FALSE(h.isOpen);
  EXPECT_EQ(-1, h.fileRef);

  // Append starts at the current length, so the position is 10 and the two bytes extend the file
  // to 12.
  ASSERT_TRUE(Open("f", IOWrite | IOAppend, h));
  EXPECT_EQ(10, Position(h));
  int32_t n = 2;
  EXPECT_TRUE(Write_IOBytes(h, n, "ab"));
  EXPECT_TRUE(Close_IOBytes(h));
  EXPECT_EQ("0123456789ab", Slurp(P("f")));

  ASSERT_TRUE(Open("f", IOWrite | IOCreate | IOAppend, h));  // 10 + append: create wins
  // The stored mode shows append dropped and truncate added, which is why the file is empty after
  // the close.
  EXPECT_EQ(IOWrite | IOCreate | IOTruncate, h.mode);
  EXPECT_EQ(0, Position(h));
  EXPECT_TRUE(Close_IOBytes(h));
  EXPECT_EQ("", Slurp(P("f")));

  ASSERT_TRUE(Open("new", IORead | IOWrite | IOCreate, h));  // created
  EXPECT_TRUE(Close_IOBytes(h));
  EXPECT_TRUE(Exists(P("new")));
  // Closing an already closed handle fails with -38 (file not open).
  EXPECT_FALSE(Close_IOBytes(h));
  EXPECT_EQ(-38, GetError_IOFiles());
}

// From position 90 of 150 bytes, only 60 remain: the 100-byte read returns false with n = 60 and
// -39. A zero-byte request also reports end of file, a successful read resets the code to 0, and a
// null destination gives -1.
TEST_F(IOBytesTest, ReadsAtTheEndDeliverWhatIsThere) {
  Put(P("f"), std::string(150, 'r'));
  IOHandle h;
  ASSERT_TRUE(Open("f", IORead, h));
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 90));
  char buf[100];
  int32_t n = 100;
  EXPECT_FALSE(Read_IOBytes(h, n, buf));
  EXPECT_EQ(60, n);
  EXPECT_EQ(-39, GetError_IOFiles());
  n = 0;
  ASSERT_TRUE(SetPosition_IOBytes(h, 0, 0));
  EXPECT_FALSE(Read_IOBytes(h, n, buf));
  EXPECT_EQ(-39, GetError_IOFiles());
  n = 10;
  EXPECT_TRUE(Read_IOBytes(h, n, buf));
  EXPECT_EQ(0, GetError_IOFiles());
  n = 4;
  EXPECT_FALSE(Read_IOBytes(h, n, nullptr));
  EXPECT_EQ(-1, GetError_IOFiles());
  EXPECT_TRUE(Close_IOBytes(h));
}

TEST_F(IOBytesTest, PositioningAndLength) {
  Put(P("f"), "0123456789");
  IOHandle h;
  ASSERT_TRUE(Open("f", IORead | IOWrite, h));
  // Mode 3 and a negative position from the start are both refused with -40.
  EXPECT_FALSE(SetPosition_IOBytes(h, 3, 0));
  EXPECT_EQ(-40, GetError_IOFiles());
  EXPECT_FALSE(SetPosition_IOBytes(h, 0, -1));
  EXPECT_EQ(-40, GetError_IOFiles());
  // Mode 1 counts from the end (10 - 3 = 7) and mode 2 from the current position (7 - 2 = 5).
  EXPECT_TRUE(SetPosition_IOBytes(h, 1, -3));
  EXPECT_EQ(7, Position(h));
  EXPECT_TRUE(SetPosition_IOBytes(h, 2, -2));
  EXPECT_EQ(5, Position(h));
  EXPECT_TRUE(SetLength_IOBytes(h, 4));
  int32_t length = 0;
  EXPECT_TRUE(GetLength_IOBytes(h, length));
  EXPECT_EQ(4, length);
  // Lengthening after the cut to 4 fills the two new bytes with zeros, giving "0123\0\0".
  EXPECT_TRUE(SetLength_IOBytes(h, 6));
  EXPECT_TRUE(Close_IOBytes(h));
  EXPECT_EQ(std::string("0123\0\0", 6), Slurp(P("f")));

  // Every operation refuses a closed handle.
  int32_t n = 1;
  char c = 0;
  EXPECT_FALSE(Read_IOBytes(h, n, &c));
  EXPECT_EQ(-38, GetError_IOFiles());
  EXPECT_FALSE(Write_IOBytes(h, n, &c));
  EXPECT_FALSE(SetPosition_IOBytes(h, 0, 0));
  EXPECT_FALSE(GetPosition_IOBytes(h, n));
  EXPECT_FALSE(GetLength_IOBytes(h, n));
  EXPECT_FALSE(SetLength_IOBytes(h, 0));
  EXPECT_FALSE(WriteLine_IOBytes(h, n, "x"));
  EXPECT_EQ(-38, GetError_IOFiles());
}

// Reads all lines with a buffer of the given size; each line is shown in
// brackets.
std::string Lines(IOHandle& h, int32_t size) {
  std::string out;
  char buf[64];
  // The guard stops after 100 calls, so a reader that never reports the end cannot hang the test.
  for (int guard = 0; guard < 100; ++guard) {
    int32_t n = size;
    // At the end, ReadLine must fail with -39, set n to 0 and leave an empty string in the buffer.
    if (!ReadLine_IOBytes(h, n, buf)) {
      EXPECT_EQ(-39, GetError_IOFiles());
      EXPECT_EQ(0, n);
      EXPECT_EQ('\0', buf[0]);
      break;
    }
    // A line that fills the whole buffer (n == size) is not checked for a terminator, which is why
    // the bracketed text is built from n.
    if (n < size) {
      EXPECT_EQ('\0', buf[n]);
    }
    out += "[" + std::string(buf, static_cast<size_t>(n)) + "]";
  }
  return out;
}

// CR LF, LF, CR and NUL each end a line; CR LF counts as one end but LF CR as two. A final line
// without an end is still returned, an empty file returns nothing, and a line longer than the
// buffer comes in buffer-sized pieces.
TEST_F(IOBytesTest, ReadLineOverEveryLineEnd) {
  const struct {
    std::string bytes;
    int32_t size;
    const char* lines;
  } cases[] = {
      {"xy\r\nuv", 10, "[xy][uv]"},
      {"xy\n\ruv", 10, "[xy][][uv]"},  // LF CR: an extra empty line
      {"xy\ruv\r", 10, "[xy][uv]"},
      {"xy\nuv\n", 10, "[xy][uv]"},
      {std::string("xy\0uv", 5), 10, "[xy][uv]"},
      {"\n\n", 10, "[][]"},
      {"abcdefgh\n", 3, "[abc][def][gh]"},  // longer than the buffer: pieces
      {"ab\r\ncd", 3, "[ab][][cd]"},       // the CR comes last: its LF follows alone
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    Put(P("t"), c.bytes);
    IOHandle h;
    ASSERT_TRUE(Open("t", IORead, h));
    EXPECT_EQ(c.lines, Lines(h, c.size)) << c.bytes;
    Close_IOBytes(h);
  }
}

TEST_F(IOBytesTest, ReadLineLeavesThePositionAfterTheLineEnd) {
  Put(P("t"), "xy\r\nuv");
  IOHandle h;
  ASSERT_TRUE(Open("t", IORead, h));
  char buf[10];
  int32_t n = 10;
  ASSERT_TRUE(ReadLine_IOBytes(h, n, buf));
  EXPECT_EQ(2, n);
  EXPECT_STREQ("xy", buf);
  // The position moves past both bytes of CR LF (4), while n counts only the two text bytes.
  EXPECT_EQ(4, Position(h));
  Close_IOBytes(h);
}

TEST_F(IOBytesTest, WriteLineUsesTheLineEndMode) {
  IOHandle h;
  ASSERT_TRUE(Open("w", IOWrite | IOCreate, h));
  const struct {
    int16_t mode;
    const char* text;
    int32_t count;
    int32_t written;
  } cases[] = {{1, "", 0, 2}, {2, "ab", 2, 3}, {0, "cde", 3, 4}, {1, "f", 1, 3}, {2, "x", -5, 1}};
  for (const auto& c : cases) {
    LineEndMode_IOBase = c.mode;
    int32_t count = c.count;
    EXPECT_TRUE(WriteLine_IOBytes(h, count, c.text));
    EXPECT_EQ(c.written, count);
  }
  Close_IOBytes(h);
  EXPECT_EQ("\r\nab\ncde\rf\r\n\n", Slurp(P("w")));
}

TEST_F(IOBytesTest, WholeFileLoadAndSave) {
  const char data[] = "abcdefghijklmnopqrst";
  int32_t count = 20;
  ASSERT_TRUE(SaveFile_IOBytes(StrIn::C(P("s").c_str()), nullptr, count, data));
  EXPECT_EQ(20, count);
  EXPECT_EQ("abcdefghijklmnopqrst", Slurp(P("s")));

  char buf[32] = {};
  count = 10;
  // A 10-byte buffer for a 20-byte file is filled, but the load fails with -41 and count stays 10;
  // a large enough buffer gets the file's length back in count.
  EXPECT_FALSE(LoadFile_IOBytes(StrIn::C(P("s").c_str()), nullptr, count, buf));
  EXPECT_EQ(10, count);
  EXPECT_EQ("abcdefghij", std::string(buf, 10));
  EXPECT_EQ(-41, GetError_IOFiles());

  count = 32;
  EXPECT_TRUE(LoadFile_IOBytes(StrIn::C(P("s").c_str()), nullptr, count, buf));
  EXPECT_EQ(20, count);

  // Saving again replaces the contents; an empty save leaves an empty file.
  count = 3;
  ASSERT_TRUE(SaveFile_IOBytes(StrIn::C(P("s").c_str()), nullptr, count, "xyz"));
  EXPECT_EQ("xyz", Slurp(P("s")));
  count = 0;
  // A save of count 0 with no data still leaves a file, which then loads as 0 bytes.
  ASSERT_TRUE(SaveFile_IOBytes(StrIn::C(P("s").c_str()), nullptr, count, nullptr));
  count = 32;
  EXPECT_TRUE(LoadFile_IOBytes(StrIn::C(P("s").c_str()), nullptr, count, buf));
  EXPECT_EQ(0, count);

  count = 32;
  EXPECT_FALSE(LoadFile_IOBytes(StrIn::C(P("none").c_str()), nullptr, count, buf));
  EXPECT_EQ(-43, GetError_IOFiles());
}

// Inside one process, an exclusive writer keeps out other writers, a truncating create and shared
// opens, each with -49; plain readers may still open.
TEST_F(IOBytesTest, SecondExclusiveWriterInThisProcessIsRefused) {
  Put(P("f"), "keep");
  IOHandle w1, w2, r, s1, s2;
  ASSERT_TRUE(Open("f", IORead | IOWrite, w1));
  EXPECT_FALSE(Open("f", IOWrite, w2));
  EXPECT_EQ(-49, GetError_IOFiles());
  // A refused create does not empty the writer's file.
  EXPECT_FALSE(Open("f", IOWrite | IOCreate | IOTruncate, w2));
  EXPECT_EQ(-49, GetError_IOFiles());
  EXPECT_EQ("keep", Slurp(P("f")));
  EXPECT_TRUE(Open("f", IORead, r));  // readers are welcome
  EXPECT_FALSE(Open("f", IORead | IOShared, s1));  // shared beside an exclusive writer
  EXPECT_EQ(-49, GetError_IOFiles());
  EXPECT_TRUE(Close_IOBytes(w1));
  EXPECT_TRUE(Close_IOBytes(r));

  // Shared handles write side by side, and keep exclusive writers out.
  ASSERT_TRUE(Open("f", IORead | IOWrite | IOShared, s1));
  ASSERT_TRUE(Open("f", IORead | IOWrite | IOShared, s2));
  EXPECT_FALSE(Open("f", IOWrite, w2));
  EXPECT_EQ(-49, GetError_IOFiles());
  Close_IOBytes(s1);
  Close_IOBytes(s2);
  EXPECT_TRUE(Open("f", IOWrite, w2));
  Close_IOBytes(w2);
}

// The two pipes order the steps. The child takes the file and reports, the parent is refused with
// -49 and signals, and the child closes and reports again. The parent then opens and signals, and
// the child tries once more.
TEST_F(IOBytesTest, ExclusiveWriterHoldsAgainstOtherProcesses) {
  Put(P("f"), "data");
  int toChild[2], toParent[2];
  ASSERT_EQ(0, pipe(toChild));
  ASSERT_EQ(0, pipe(toParent));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Child: take the file for writing, report, wait, then try again after
    // the parent's turn.
    IOHandle h;
    char c = Open("f", IOWrite, h) ? 'y' : 'n';
    // Exit status 3 marks a failed pipe transfer, apart from 1 for not being refused; _exit leaves
    // the child without running exit handlers.
    if (write(toParent[1], &c, 1) != 1) _exit(3);
    if (read(toChild[0], &c, 1) != 1) _exit(3);
    Close_IOBytes(h);
    c = 'c';
    if (write(toParent[1], &c, 1) != 1) _exit(3);
    if (read(toChild[0], &c, 1) != 1) _exit(3);
    IOHandle again;
    bool refused = !Open("f", IOWrite, again) && GetError_IOFiles() == -49;
    _exit(refused ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(1, read(toParent[0], &c, 1));
  ASSERT_EQ('y', c);
  IOHandle h;
  EXPECT_FALSE(Open("f", IORead | IOWrite, h));
  EXPECT_EQ(-49, GetError_IOFiles());
  // Only the first byte of "go" is sent; the child waits for exactly one byte.
  ASSERT_EQ(1, write(toChild[1], "go", 1));
  ASSERT_EQ(1, read(toParent[0], &c, 1));  // the child has closed
  ASSERT_TRUE(Open("f", IORead | IOWrite, h));
  ASSERT_EQ(1, write(toChild[1], "go", 1));
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));  // the child was refused while we wrote
  Close_IOBytes(h);
  // Neither process writes, so the contents must be unchanged after all the opens.
  EXPECT_EQ("data", Slurp(P("f")));
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// The error code is kept per thread. This thread sets -43 and keeps failing lookups while the
// writer sees 0 after each line, and -43 is still read here after the join.
TEST_F(IOBytesTest, LineWritesOnAnotherThreadKeepThisThreadsErrorCode) {
  IOHandle log;
  ASSERT_TRUE(Open("log", IOWrite | IOCreate, log));
  int32_t length = 0;
  EXPECT_FALSE(Lookup_IOFiles(StrIn::C(P("absent").c_str()), length));
  ASSERT_EQ(-43, GetError_IOFiles());
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      char line[32];
      int32_t n = std::snprintf(line, sizeof line, "line %d", i);
      ASSERT_TRUE(WriteLine_IOBytes(log, n, line));
      ASSERT_EQ(0, GetError_IOFiles());
    }
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(Lookup_IOFiles(StrIn::C(P("absent").c_str()), length));
  }
  writer.join();
  EXPECT_EQ(-43, GetError_IOFiles());
  Close_IOBytes(log);
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(expected, Slurp(P("log")));
}

}  // namespace
