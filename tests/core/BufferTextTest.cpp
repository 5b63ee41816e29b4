/*
 * Tests text-line buffers, which keep 1-based lines in a slot vector with an optional maximum line
 * count, and moving them to and from files through the Load and Store modules. The fixture starts
 * from a shut-down buffer module with /User as the default directory and an empty Text buffer, and
 * saves the global line-end mode, which TearDown restores. Split hands raw bytes to
 * BlockToText_Load with a cut width and a blank-breaking flag, then reads the lines back. File
 * tests work in a temporary directory made for each test and removed afterwards.
 */
#include "core/BufferText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "core/Load.h"
#include "core/Store.h"

namespace fs = std::filesystem;

namespace {

class BufferTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_BufferText();
    InitModule_Load();
    InitModule_Store();
    Shutdown_Buffer();
    SetDefaultDirectory_Buffer(Create_Buffer("/User", Directory_Buffer));
    text = Create_Buffer("Text", TextLines_Buffer);
    ASSERT_NE(text, nullptr);
    savedLineEnd = LineEndMode_IOBase;
  }
  void TearDown() override {
    LineEndMode_IOBase = savedLineEnd;
    Shutdown_Buffer();
    if (!dir.empty()) fs::remove_all(dir);
  }
  std::vector<std::string> Lines(BufferHandle b) const {
    std::vector<std::string> v;
    char line[2048];
    // Lines are numbered from 1 up to RecordCount_BufferText; each read goes into a 2048-character
    // array.
    for (int32_t i = 1; i <= RecordCount_BufferText(b); ++i) {
      Get_BufferText(b, i, line);
      v.emplace_back(line);
    }
    return v;
  }
  void Fill(std::initializer_list<const char*> lines) {
    for (const char* l : lines) Append_BufferText(text, StrIn::C(l));
  }
  std::string Path(const char* name) {
    // The directory is made on first use, named with the process id and test name, and cleared
    // first in case an earlier run left it.
    if (dir.empty()) {
      dir = fs::temp_directory_path() /
            ("galvora-text-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    return (dir / name).string();
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Splits bytes as a text file load does.
  std::vector<std::string> Split(const std::string& bytes, int32_t w, bool b) {
    // Creating "Split" again returns the same handle with its lines dropped, so each call starts
    // empty.
    BufferHandle t = Create_Buffer("Split", TextLines_Buffer);
    EXPECT_TRUE(BlockToText_Load(bytes.data(), static_cast<int32_t>(bytes.size()), t, w, b));
    return Lines(t);
  }

  BufferHandle text = nullptr;
  int16_t savedLineEnd = 2;
  fs::path dir;
};

using V = std::vector<std::string>;

TEST_F(BufferTextTest, InsertGivesEmptyLinesOnlyWithinRange) {
  EXPECT_EQ(RecordCount_BufferText(text), 0);
  // A buffer with no lines yet has no header, so its maximum reads 0.
  EXPECT_EQ(GetMaxRecords_BufferText(text), 0);  // no header yet
  EXPECT_TRUE(Insert_BufferText(text, 1, 3));
  EXPECT_EQ(Lines(text), (V{"", "", ""}));
  EXPECT_EQ(RecordLength_BufferText(text, 2), 0);
  // Insertion is allowed at positions 1 through count + 1; 5 is past the end and 0 is never valid.
  EXPECT_FALSE(Insert_BufferText(text, 5, 1));
  EXPECT_FALSE(Insert_BufferText(text, 0, 1));
  EXPECT_TRUE(Insert_BufferText(text, 4, 1));
  EXPECT_EQ(RecordCount_BufferText(text), 4);
  // Zero lines is accepted at any position, even out of range.
  EXPECT_TRUE(Insert_BufferText(text, 9, 0));  // nothing to insert
  ASSERT_TRUE(Replace_BufferText(text, 2, "middle"));
  EXPECT_TRUE(Insert_BufferText(text, 2, 2));
  EXPECT_EQ(Lines(text), (V{"", "", "", "middle", "", ""}));
  // Once a header exists, the maximum reads as MaxLines_BufferText.
  EXPECT_EQ(GetMaxRecords_BufferText(text), MaxLines_BufferText);
}

TEST_F(BufferTextTest, RemoveReplaceAndGet) {
  Fill({"one", "two", "three", "four", "five"});
  // Removal past the last line changes nothing, and Remove_BufferText(text, 2, 100) later stops at
  // the last line.
  Remove_BufferText(text, 6, 1);
  EXPECT_EQ(RecordCount_BufferText(text), 5);
  EXPECT_FALSE(Replace_BufferText(text, 6, "x"));
  EXPECT_TRUE(Replace_BufferText(text, 3, ""));
  EXPECT_EQ(RecordLength_BufferText(text, 3), 0);
  EXPECT_TRUE(Replace_BufferText(text, 1, "a much longer first line"));
  EXPECT_EQ(RecordLength_BufferText(text, 1), 24);
  char four[4];
  Get_BufferText(text, 1, four);
  // Get_BufferText cuts to the four characters that fit and writes no NUL.
  EXPECT_EQ(std::string(four, 4), "a mu");  // cut, no NUL
  char big[8];
  Get_BufferText(text, 9, big);
  EXPECT_STREQ(big, "");
  Remove_BufferText(text, 2, 100);
  EXPECT_EQ(Lines(text), (V{"a much longer first line"}));
  // Everything removed has gone back to the buffer's free memory.
  Remove_BufferText(text, 1, 1);
  int32_t segBytes, segCount, freeBytes, freeCount;
  GetSize_Buffer(text, segBytes, segCount, freeBytes, freeCount);
  BufferOrganization kind;
  void* header;
  int32_t headerSize;
  GetHeader_Buffer(text, kind, header, headerSize);
  auto* h = static_cast<TextLineHeader*>(header);
  // With no lines left, the used bytes are the rounded header plus 8 bytes for each slot.
  EXPECT_EQ(segBytes - freeBytes,
            AllocationSize_Buffer(sizeof(TextLineHeader)) + h->capacity * 8);
}

TEST_F(BufferTextTest, MaximumDropsTheOldestLines) {
  SetMaxRecords_BufferText(text, 3);
  Fill({"one", "two", "three", "four"});
  // Appending at the maximum drops the oldest line first.
  EXPECT_EQ(Lines(text), (V{"two", "three", "four"}));

  BufferHandle t = Create_Buffer("Text", TextLines_Buffer);
  ASSERT_EQ(t, text);
  SetMaxRecords_BufferText(text, 3);
  Fill({"one", "two", "three"});
  // With the buffer full, insertion before the second line is refused; insertion before the third
  // drops "one" first.
  EXPECT_FALSE(Insert_BufferText(text, 2, 1));
  EXPECT_TRUE(Insert_BufferText(text, 3, 1));
  EXPECT_EQ(Lines(text), (V{"two", "", "three"}));

  SetMaxRecords_BufferText(text, 1);
  // A maximum of 1 reads back as MaxLines_BufferText.
  EXPECT_EQ(GetMaxRecords_BufferText(text), MaxLines_BufferText);
  Create_Buffer("Text", TextLines_Buffer);
  Fill({"1", "2", "3", "4", "5"});
  // Lowering the maximum below the current count drops the oldest lines at once.
  SetMaxRecords_BufferText(text, 3);
  EXPECT_EQ(Lines(text), (V{"3", "4", "5"}));
  EXPECT_EQ(GetMaxRecords_BufferText(text), 3);
}

TEST_F(BufferTextTest, VectorGrowsBy256SlotsAndMarksTheBufferModified) {
  for (int i = 0; i < 256; ++i) Append_BufferText(text, "line");
  BufferOrganization kind;
  void* header;
  int32_t size;
  GetHeader_Buffer(text, kind, header, size);
  auto* h = static_cast<TextLineHeader*>(header);
  EXPECT_EQ(h->capacity, 256);
  SetModified_BufferText(text, false);
  Append_BufferText(text, "line 257");
  // The 257th line grows the vector from 256 to 512 slots.
  EXPECT_EQ(h->capacity, 512);
  EXPECT_TRUE(GetModified_BufferText(text));
  char line[16];
  Get_BufferText(text, 257, line);
  EXPECT_STREQ(line, "line 257");
}

TEST_F(BufferTextTest, OtherOrganisationsAndNilAreIgnored) {
  BufferHandle heap = Create_Buffer("Heap", RecordHeap_Buffer);
  for (BufferHandle b : {heap, static_cast<BufferHandle>(nullptr)}) {
    EXPECT_FALSE(Insert_BufferText(b, 1, 1));
    Append_BufferText(b, "x");
    EXPECT_EQ(RecordCount_BufferText(b), 0);
    EXPECT_FALSE(Replace_BufferText(b, 1, "x"));
    EXPECT_FALSE(GetModified_BufferText(b));
    // Text loading refuses anything that is not a text-line buffer, and nil.
    EXPECT_FALSE(BlockToText_Load("x\n", 2, b, 256, false));
  }
  int32_t segBytes, segCount, freeBytes, freeCount;
  GetSize_Buffer(heap, segBytes, segCount, freeBytes, freeCount);
  // The record heap must not have taken any segment from these calls.
  EXPECT_EQ(segCount, 0);
}

TEST_F(BufferTextTest, SplittingAtLineEnds) {
  // CR LF is one line end, but LF followed by CR is two, giving an empty line.
  EXPECT_EQ(Split("xy\r\nuv", 256, false), (V{"xy", "uv"}));
  EXPECT_EQ(Split("xy\n\rz", 256, false), (V{"xy", "", "z"}));
  EXPECT_EQ(Split("a\rb\r\rc\n", 256, false), (V{"a", "b", "", "c"}));
  // Without blank breaking, width 256 cuts lines at 255 characters.
  EXPECT_EQ(Split(std::string(300, 'b'), 256, false), (V{std::string(255, 'b'), std::string(45, 'b')}));
  // With blank breaking, the cut falls after the last blank that fits, or after a backslash; with
  // no break point, at 9 for width 20.
  EXPECT_EQ(Split("aaa bbb ccc ddd", 20, true), (V{"aaa bbb ", "ccc ddd"}));
  EXPECT_EQ(Split("aaaaaaaaaaaa", 20, true), (V{"aaaaaaaaa", "aaa"}));  // no blank: cut at 9
  EXPECT_EQ(Split("ab\\cdefghijk", 20, true), (V{"ab\\", "cdefghijk"}));
}

// A line that fits the cut length exactly is one line whatever its line
// end; one character more is cut into the full length and a rest of one.
TEST_F(BufferTextTest, LineOfExactlyTheCutLengthStaysOneLine) {
  struct Case {
    int32_t w;
    bool blanks;
    int32_t cut;
  };
  for (const Case& c : {Case{256, false, 255}, Case{20, true, 9}}) {
    // Each line end is followed by "next" so the test can see where the break fell; with no end
    // the line closes the input.
    for (const std::string end : {"\r", "\n", "\r\n", ""}) {
      for (int32_t len : {c.cut - 1, c.cut, c.cut + 1}) {
        SCOPED_TRACE(::testing::Message() << "w " << c.w << " length " << len << " end "
                                          << ::testing::PrintToString(end));
        const std::string line(len, 'q');
        V expected = len <= c.cut ? V{line} : V{line.substr(0, c.cut), "q"};
        std::string bytes = line + end;
        if (!end.empty()) {
          bytes += "next";
          expected.push_back("next");
        }
        EXPECT_EQ(Split(bytes, c.w, c.blanks), expected);
        BufferHandle used = Lookup_Buffer("Split");
        // Deleting "Split" makes the next Split create it fresh.
        Delete_Buffer(used);
      }
    }
  }
  // NUL bytes between the last character and the line end do not count.
  EXPECT_EQ(Split(std::string(255, 'z') + std::string("\0\0\n", 3), 256, false),
            (V{std::string(255, 'z')}));
}

TEST_F(BufferTextTest, NulBytesInsideALineAreDropped) {
  // 13 bytes with embedded NULs; the std::string length constructor keeps them.
  const std::string bytes("ab\0cd\n\0\0\nxy\0", 13);
  EXPECT_EQ(Split(bytes, 256, false), (V{"abcd", "", "xy"}));
  BufferHandle t = Lookup_Buffer("Split");
  EXPECT_EQ(RecordLength_BufferText(t, 1), 4);
  // The lines release exactly what they took: after removing them the
  // buffer's memory is free again but for its header and vector.
  Remove_BufferText(t, 1, 3);
  int32_t segBytes, segCount, freeBytes, freeCount;
  GetSize_Buffer(t, segBytes, segCount, freeBytes, freeCount);
  // One free block remains, so each freed line merged back with its neighbours.
  EXPECT_EQ(freeCount, 1);
  // NUL bytes do not count towards the cut length either.
  EXPECT_EQ(Split(std::string("abc\0\0def", 8), 6, false), (V{"abcde", "f"}));
  AppendChars_BufferText(text, "p\0q", 2, 3);
  EXPECT_EQ(Lines(text), (V{"pq"}));
}

TEST_F(BufferTextTest, TextLoadReadsIntoAnEmptyBufferOnly) {
  std::string path = Path("in.txt");
  WriteFile(path, "first\r\nsecond\nthird");
  // Loading into an empty buffer returns 0, leaves it unmodified and leaves no Load.tmp behind.
  ASSERT_EQ(Text_Load(StrIn::C(path.c_str()), nullptr, text, 256, false), 0);
  EXPECT_EQ(Lines(text), (V{"first", "second", "third"}));
  EXPECT_FALSE(GetModified_BufferText(text));
  EXPECT_EQ(Lookup_Buffer("Load.tmp"), nullptr);
  // A buffer that already has lines is refused with -1 and keeps them.
  EXPECT_EQ(Text_Load(StrIn::C(path.c_str()), nullptr, text, 256, false), -1);
  EXPECT_EQ(RecordCount_BufferText(text), 3);

  BufferHandle other = Create_Buffer("Other", TextLines_Buffer);
  std::string empty = Path("empty.txt");
  WriteFile(empty, "");
  EXPECT_EQ(Text_Load(StrIn::C(empty.c_str()), nullptr, other, 256, false), 0);
  EXPECT_EQ(RecordCount_BufferText(other), 0);
  // A missing file gives an error code that is neither 0 nor the -1 for a refused buffer.
  int32_t code = Text_Load(StrIn::C(Path("missing.txt").c_str()), nullptr, other, 256, false);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_EQ(Lookup_Buffer("Load.tmp"), nullptr);
}

TEST_F(BufferTextTest, TextStoreWritesTheLinesWithTheLineEnd) {
  std::string path = Path("out.txt");
  WriteFile(path, "old contents");
  // An empty buffer is refused with -1 and the file is not touched.
  EXPECT_EQ(Text_Store(text, StrIn::C(path.c_str()), nullptr), -1);  // empty buffer
  EXPECT_EQ(ReadFile(path), "old contents");
  Fill({"ab", ""});
  // The tests expect mode 2 to end lines with LF, mode 1 with CR LF and mode 0 with CR.
  LineEndMode_IOBase = 2;
  ASSERT_EQ(Text_Store(text, StrIn::C(path.c_str()), nullptr), 0);
  EXPECT_EQ(ReadFile(path), "ab\n\n");
  EXPECT_FALSE(GetModified_BufferText(text));
  EXPECT_EQ(Lookup_Buffer("Store.tmp"), nullptr);
  LineEndMode_IOBase = 1;
  ASSERT_EQ(Text_Store(text, StrIn::C(path.c_str()), nullptr), 0);
  EXPECT_EQ(ReadFile(path), "ab\r\n\r\n");
  LineEndMode_IOBase = 0;
  BufferHandle temp;
  void* block;
  int32_t size;
  // The second argument is the first line to convert; the temporary buffer that holds the bytes
  // must be deleted by the caller.
  ASSERT_TRUE(TextToBlock_Store(text, 1, temp, block, size));
  EXPECT_EQ(std::string(static_cast<char*>(block), static_cast<size_t>(size)), "ab\r\r");
  Delete_Buffer(temp);
  ASSERT_TRUE(TextToBlock_Store(text, 2, temp, block, size));
  EXPECT_EQ(size, 1);
  Delete_Buffer(temp);

  // Stored and loaded again, the text is the same.
  LineEndMode_IOBase = 2;
  Create_Buffer("Text", TextLines_Buffer);
  Fill({"alpha", "", "  gamma \\ delta", "omega"});
  ASSERT_EQ(Text_Store(text, StrIn::C(path.c_str()), nullptr), 0);
  BufferHandle back = Create_Buffer("Back", TextLines_Buffer);
  ASSERT_EQ(Text_Load(StrIn::C(path.c_str()), nullptr, back, 256, false), 0);
  EXPECT_EQ(Lines(back), Lines(text));
}

TEST_F(BufferTextTest, BlockLoadAndStoreMoveWholeFiles) {
  std::string in = Path("block.bin");
  std::string bytes(3000, 'z');
  // A leading NUL must load unchanged: block loading does not split text.
  bytes[0] = 0;
  WriteFile(in, bytes);
  BufferHandle b = Create_Buffer("Block", OneBlock_Buffer);
  ASSERT_EQ(Block_Load(StrIn::C(in.c_str()), nullptr, b), 0);
  BufferOrganization kind;
  void* header;
  int32_t size;
  GetHeader_Buffer(b, kind, header, size);
  // 3000 bytes round up to a 4096-byte block, which Block_Store writes whole.
  EXPECT_EQ(size, 4096);
  EXPECT_EQ(std::string(static_cast<char*>(header), 3000), bytes);
  EXPECT_EQ(Block_Load(StrIn::C(in.c_str()), nullptr, b), -1);     // has its block
  EXPECT_EQ(Block_Load(StrIn::C(in.c_str()), nullptr, text), -1);  // wrong kind
  std::string out = Path("copy.bin");
  ASSERT_EQ(Block_Store(b, StrIn::C(out.c_str()), nullptr), 0);
  EXPECT_EQ(ReadFile(out).size(), 4096u);  // the rounded block
  EXPECT_EQ(ReadFile(out).substr(0, 3000), bytes);
  EXPECT_EQ(Block_Store(text, StrIn::C(out.c_str()), nullptr), -1);
}

}  // namespace
