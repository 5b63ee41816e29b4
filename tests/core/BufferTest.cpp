/*
 * Tests the buffer module: named buffers in a directory tree with paths like a file system, and a
 * heap that gives each buffer memory in segments taken from blocks the system allocator grants.
 * The fixture shuts the module down before and after each test, so every test starts with a fresh
 * heap, then builds /Shell and /User with /User as the default directory. Tests that change the
 * system allocator, the heap sizes or the alert list rely on TearDown to restore them. Allocation
 * tests read the figures back through GetSize_Buffer and GetMemoryInfo_Buffer, or walk a buffer's
 * segment list, to check rounding, merging and reuse.
 */
#include "core/Buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/MacEnv.h"

namespace {

class BufferTest : public ::testing::Test {
 protected:
  // InitModule_Buffer and then Shutdown_Buffer clear whatever an earlier test left, and
  // ResetDefaults_Hooks empties the alert list that later tests inspect.
  void SetUp() override {
    InitModule_Buffer();
    Shutdown_Buffer();
    ResetDefaults_Hooks();
    // The run-time layout made by the start-up.
    shell = Create_Buffer("/Shell", Directory_Buffer);
    user = Create_Buffer("/User", Directory_Buffer);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(user, nullptr);
    SetDefaultDirectory_Buffer(user);
  }
  // Shutdown_Buffer runs before the system hooks are restored, so any blocks a test's capped
  // allocator granted are released through that same allocator.
  void TearDown() override {
    Shutdown_Buffer();
    SystemAllocate_Buffer = savedAllocate;
    SystemRelease_Buffer = savedRelease;
    DefBufferHeap_Buffer = 16000;
    DefBufferHeapMin_Buffer = 3600;
    DefAllocHeapMin_Buffer = 400;
    ResetDefaults_Hooks();
    // A failed heap allocation is a fatal alert, which sets the flag.
    Terminated_MacEnv = savedTerminated;
  }
  // The four figures GetSize_Buffer reports: segment bytes and count, free bytes and free-block
  // count.
  struct Sizes {
    int32_t segBytes, segCount, freeBytes, freeCount;
  };
  static Sizes SizesOf(BufferHandle h) {
    Sizes s{};
    GetSize_Buffer(h, s.segBytes, s.segCount, s.freeBytes, s.freeCount);
    return s;
  }
  // 256 characters is enough for these paths; GetSpec_Buffer cuts a longer name without a NUL.
  static std::string FullName(BufferHandle h) {
    char text[256];
    GetSpec_Buffer(h, text);
    return text;
  }

  BufferHandle shell = nullptr;
  BufferHandle user = nullptr;
  // These initialisers run when the fixture is built, before SetUp and the test body, so they
  // capture the globals as they were before the test changes them.
  SystemAllocProc savedAllocate = SystemAllocate_Buffer;
  SystemReleaseProc savedRelease = SystemRelease_Buffer;
  bool savedTerminated = Terminated_MacEnv;
};

TEST_F(BufferTest, FirstSmallBlockTakesASegmentAndNextBlockFollowsDirectly) {
  BufferHandle h = Create_Buffer("Heap", RecordHeap_Buffer);
  void* a = nullptr;
  void* b = nullptr;
  Allocate_Buffer(h, 1, a);
  ASSERT_NE(a, nullptr);
  Sizes s = SizesOf(h);
  // A 1-byte request rounds to a 16-byte block, but the first segment is 2048 bytes, leaving 2032
  // free.
  EXPECT_EQ(s.segBytes, 2048);
  EXPECT_EQ(s.segCount, 1);
  EXPECT_EQ(s.freeBytes, 2048 - 16);
  Allocate_Buffer(h, 16, b);
  EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
}

// 5000 rounds to 5008 and the segment to 6144, three times 2048, so 6144 − 5008 = 1136 bytes
// remain as one free block.
TEST_F(BufferTest, AllocatingFiveThousandBytesLeavesOneFreeBlockOf1136) {
  BufferHandle h = Create_Buffer("Heap", RecordHeap_Buffer);
  void* a = nullptr;
  Allocate_Buffer(h, 5000, a);
  ASSERT_NE(a, nullptr);
  Sizes s = SizesOf(h);
  EXPECT_EQ(s.segBytes, 6144);
  EXPECT_EQ(s.segCount, 1);
  EXPECT_EQ(s.freeBytes, 1136);
  EXPECT_EQ(s.freeCount, 1);
  // The free block is the tail of the segment: the next small block lies
  // right behind the first one.
  void* b = nullptr;
  // A request of exactly 1136 bytes uses up the free block, so the free count drops to 0.
  Allocate_Buffer(h, 1136, b);
  EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 5008);
  EXPECT_EQ(SizesOf(h).freeCount, 0);
}

TEST_F(BufferTest, ReleasedNeighboursMergeIntoOneBlock) {
  BufferHandle h = Create_Buffer("Heap", RecordHeap_Buffer);
  void* b[3] = {};
  for (auto& p : b) Allocate_Buffer(h, 16, p);
  // Deallocate_Buffer clears the caller's pointer, and the freed first block stays apart from the
  // free tail of the segment.
  Deallocate_Buffer(h, 16, b[0]);
  EXPECT_EQ(b[0], nullptr);
  EXPECT_EQ(SizesOf(h).freeCount, 2);
  Deallocate_Buffer(h, 16, b[2]);
  EXPECT_EQ(SizesOf(h).freeCount, 2);  // b[2] merged with the tail
  // Freeing the middle block joins both neighbours, so the whole 2048-byte segment is one free
  // block again.
  Deallocate_Buffer(h, 16, b[1]);
  Sizes s = SizesOf(h);
  EXPECT_EQ(s.freeCount, 1);
  EXPECT_EQ(s.freeBytes, 2048);
  EXPECT_EQ(s.segCount, 1);
}

TEST_F(BufferTest, ReleasedMemoryIsReusedInsideTheBuffer) {
  BufferHandle h = Create_Buffer("Heap", RecordHeap_Buffer);
  std::vector<void*> blocks(200);
  // Sizes run from 40 to 136 bytes, rounding to 48 through 144.
  for (size_t i = 0; i < blocks.size(); ++i) Allocate_Buffer(h, 40 + static_cast<int32_t>(i % 7) * 16, blocks[i]);
  Sizes before = SizesOf(h);
  for (size_t i = 0; i < blocks.size(); i += 2) Deallocate_Buffer(h, 40 + static_cast<int32_t>(i % 7) * 16, blocks[i]);
  for (size_t i = 0; i < blocks.size(); i += 2) Allocate_Buffer(h, 40 + static_cast<int32_t>(i % 7) * 16, blocks[i]);
  // Refilling the even blocks with their own sizes must need no new segment.
  EXPECT_EQ(SizesOf(h).segBytes, before.segBytes);
  for (size_t i = 0; i < blocks.size(); ++i) Deallocate_Buffer(h, 40 + static_cast<int32_t>(i % 7) * 16, blocks[i]);
  Sizes after = SizesOf(h);
  EXPECT_EQ(after.freeBytes, after.segBytes);
  // Once all blocks are freed, each segment is one free block covering all its bytes.
  EXPECT_EQ(after.freeCount, after.segCount);
}

TEST_F(BufferTest, ZeroSizeAndNilHandleAllocateNothing) {
  BufferHandle h = Create_Buffer("Heap", RecordHeap_Buffer);
  // The pointer starts non-null so the test can see the call set it to nullptr.
  void* a = reinterpret_cast<void*>(1);
  Allocate_Buffer(h, 0, a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(SizesOf(h).segCount, 0);
  a = reinterpret_cast<void*>(1);
  Allocate_Buffer(nullptr, 16, a);
  EXPECT_EQ(a, nullptr);
  Deallocate_Buffer(nullptr, 16, a);
  // A nil handle reads as a record heap, and all its size figures read as zero.
  EXPECT_EQ(GetOrganization_Buffer(nullptr), RecordHeap_Buffer);
  Sizes s = SizesOf(nullptr);
  EXPECT_EQ(s.segBytes + s.segCount + s.freeBytes + s.freeCount, 0);
}

TEST_F(BufferTest, OneBlockBuffersGetOneRoundedBlock) {
  BufferHandle h = Create_Buffer("Block", OneBlock_Buffer);
  void* a = nullptr;
  // A one-block buffer's single block is the buffer's header; a 1-byte request rounds up to 2048
  // bytes.
  AllocateBlock_Buffer(h, 1, a);
  ASSERT_NE(a, nullptr);
  BufferOrganization kind = 9;
  void* header = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(h, kind, header, size);
  EXPECT_EQ(kind, OneBlock_Buffer);
  EXPECT_EQ(header, a);
  EXPECT_EQ(size, 2048);
  std::memset(a, 0x5A, 2048);  // the whole rounded block belongs to the client
  void* b = nullptr;
  // A second block for the same buffer is refused, and so is a block for a record heap.
  AllocateBlock_Buffer(h, 1, b);
  EXPECT_EQ(b, nullptr);

  BufferHandle heap = Create_Buffer("Heap", RecordHeap_Buffer);
  AllocateBlock_Buffer(heap, 1, b);
  EXPECT_EQ(b, nullptr);

  BufferHandle empty = Create_Buffer("Empty", OneBlock_Buffer);
  // After a zero-size request the header size reads 0, not the 77 set just before.
  SetHeader_Buffer(empty, nullptr, 77);
  AllocateBlock_Buffer(empty, 0, b);
  EXPECT_EQ(b, nullptr);
  GetHeader_Buffer(empty, kind, header, size);
  EXPECT_EQ(size, 0);
}

TEST_F(BufferTest, CreatingAnewKeepsTheHandleAndDropsTheMemory) {
  BufferHandle h = Create_Buffer("A", RecordHeap_Buffer);
  uint8_t tag[4] = {1, 2, 3, 4};
  SetTagField_Buffer(h, tag, 3);
  void* a = nullptr;
  Allocate_Buffer(h, 100, a);
  // Creating an existing non-directory name again returns the same handle with the new
  // organization, no segments and a zeroed tag field.
  EXPECT_EQ(Create_Buffer("A", TextLines_Buffer), h);
  EXPECT_EQ(GetOrganization_Buffer(h), TextLines_Buffer);
  EXPECT_EQ(SizesOf(h).segCount, 0);
  uint8_t back[4] = {9, 9, 9, 9};
  GetTagField_Buffer(h, back, 3);
  EXPECT_EQ(back[0] + back[1] + back[2] + back[3], 0);
}

TEST_F(BufferTest, CreateAndEnterRefuseDirectoriesAndOtherKinds) {
  // An existing directory cannot be created anew as another kind.
  EXPECT_EQ(Create_Buffer("/Shell", RecordHeap_Buffer), nullptr);
  BufferHandle h = Create_Buffer("Records", RecordHeap_Buffer);
  // Enter_Buffer returns an existing buffer only when its kind matches; a new name is created in
  // the default directory.
  EXPECT_EQ(Enter_Buffer("Records", TextLines_Buffer), nullptr);
  EXPECT_EQ(Enter_Buffer("Records", RecordHeap_Buffer), h);
  BufferHandle e = Enter_Buffer("Fresh", TextLines_Buffer);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Lookup_Buffer("/User/Fresh"), e);
  EXPECT_EQ(Create_Buffer("NoSuchDir/x", RecordHeap_Buffer), nullptr);
  // Create_Buffer refuses an empty last name, a missing directory and a parent that is not a
  // directory.
  EXPECT_EQ(Create_Buffer("/User/", RecordHeap_Buffer), nullptr);
  EXPECT_EQ(Create_Buffer("Records/x", RecordHeap_Buffer), nullptr);  // not a directory
}

TEST_F(BufferTest, PathsResolveLikeAFileSystem) {
  struct Case {
    const char* path;
    BufferHandle expected;
  };
  BufferHandle list = Create_Buffer("/Shell/List", TextLines_Buffer);
  BufferHandle root = Lookup_Buffer("/");
  ASSERT_NE(root, nullptr);
  // Lookup accepts one trailing slash after a directory but not an empty path, a double slash or a
  // bare name the default directory lacks.
  const Case cases[] = {
      {"/", root},           {"", nullptr},          {"//", nullptr},
      {"/Shell/", shell},    {"/Shell//List", nullptr}, {"/Shell/List", list},
      {"List", nullptr},     {"/User", user},        {"/Missing/List", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup_Buffer(StrIn::C(c.path)), c.expected) << c.path;
  EXPECT_EQ(FullName(root), "/");
  EXPECT_EQ(FullName(list), "/Shell/List");
  EXPECT_EQ(FullName(nullptr), "");
}

TEST_F(BufferTest, NamesAreCutTo32Characters) {
  std::string a(32, 'n');
  // Only the first 32 characters count, so a different tail after them finds the same buffer.
  BufferHandle h = Create_Buffer(StrIn::C((a + "12345678").c_str()), RecordHeap_Buffer);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Lookup_Buffer(StrIn::C((a + "abcdefgh").c_str())), h);
  char name[64];
  GetName_Buffer(h, name);
  EXPECT_EQ(std::string(name), a);
  EXPECT_EQ(FullName(h), "/User/" + a);
  char small[5];
  GetSpec_Buffer(h, small);
  EXPECT_EQ(std::string(small, 5), "/User");  // cut, no room for the NUL
}

TEST_F(BufferTest, PlainNamesLieInTheDefaultDirectory) {
  BufferHandle h = Create_Buffer("Edit.Paste", TextLines_Buffer);
  EXPECT_EQ(FullName(h), "/User/Edit.Paste");
  char name[40];
  GetName_Buffer(h, name);
  EXPECT_STREQ(name, "Edit.Paste");
  EXPECT_EQ(GetDefaultDirectory_Buffer(), user);
  // Only a directory can become the default; any other handle leaves it as it was.
  SetDefaultDirectory_Buffer(h);  // not a directory: ignored
  EXPECT_EQ(GetDefaultDirectory_Buffer(), user);
}

TEST_F(BufferTest, DeletingLeavesNonEmptyDirectoriesAlone) {
  BufferHandle dir = Create_Buffer("/Dir", Directory_Buffer);
  BufferHandle inner = Create_Buffer("/Dir/Inner", RecordHeap_Buffer);
  BufferHandle d = dir;
  // Delete_Buffer clears the handle only when it deletes the buffer, so a non-empty directory
  // keeps both the handle and its entry.
  Delete_Buffer(d);
  EXPECT_EQ(d, dir);
  EXPECT_EQ(Lookup_Buffer("/Dir/Inner"), inner);
  Delete_Buffer(inner);
  EXPECT_EQ(inner, nullptr);
  Delete_Buffer(d);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(Lookup_Buffer("/Dir"), nullptr);
  BufferHandle root = Lookup_Buffer("/");
  Delete_Buffer(root);  // the root stays
  EXPECT_EQ(Lookup_Buffer("/"), root);
}

TEST_F(BufferTest, DeletingReturnsSegmentsToTheHeap) {
  int64_t total, used, freeBefore, freeAfter;
  BufferHandle h = Create_Buffer("Big", RecordHeap_Buffer);
  void* a = nullptr;
  // The 100000-byte block needs a 100352-byte segment, 49 × 2048, which must return to the heap's
  // free memory on deletion.
  Allocate_Buffer(h, 100000, a);
  GetMemoryInfo_Buffer(total, used, freeBefore);
  Delete_Buffer(h);
  GetMemoryInfo_Buffer(total, used, freeAfter);
  EXPECT_GE(freeAfter - freeBefore, 100352);  // its segment, rounded to 2048
}

TEST_F(BufferTest, RenameKeepsTheMemoryUnderTheNewName) {
  BufferHandle h = Create_Buffer("A", RecordHeap_Buffer);
  BufferHandle b = Create_Buffer("B", RecordHeap_Buffer);
  void* block = nullptr;
  Allocate_Buffer(h, 64, block);
  std::memcpy(block, "contents", 9);
  // Renaming to a name another buffer holds returns the handle unchanged and leaves the other
  // buffer in place; renaming to its own name does the same.
  EXPECT_EQ(Rename_Buffer(h, "B"), h);
  EXPECT_EQ(Lookup_Buffer("B"), b);
  EXPECT_EQ(Rename_Buffer(h, "A"), h);

  // A move to another directory may return a different handle; the caller must go on with the
  // returned one.
  BufferHandle moved = Rename_Buffer(h, "/Shell/Moved");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Lookup_Buffer("A"), nullptr);
  EXPECT_EQ(Lookup_Buffer("/Shell/Moved"), moved);
  EXPECT_EQ(FullName(moved), "/Shell/Moved");
  EXPECT_STREQ(static_cast<char*>(block), "contents");
  // The blocks still belong to it: allocation goes on in the same segment,
  // and deleting it gives the whole segment back.
  void* next = nullptr;
  Allocate_Buffer(moved, 16, next);
  EXPECT_EQ(static_cast<char*>(next), static_cast<char*>(block) + 64);
  EXPECT_EQ(SizesOf(moved).segCount, 1);
  Delete_Buffer(moved);
  EXPECT_EQ(moved, nullptr);
}

// A buffer's segment list stays in address order with touching segments
// merged, whether a new segment lies above the last one it took (the usual
// case), fills holes below it that another buffer left, or comes after the
// buffer moved to another directory.
TEST_F(BufferTest, SegmentListStaysSortedAndMergedWhereverNewSegmentsLie) {
  // Touching segments should have been merged, so each segment must end strictly before the next
  // starts. Every 3000-byte block takes 3008 bytes, which bounds the total from below.
  auto check = [](BufferHandle h, int32_t blocks) {
    int64_t bytes = 0;
    for (BufferSegment* s = h->segments; s; s = s->next) {
      bytes += s->size;
      if (s->next) { EXPECT_LT(s->start + s->size, s->next->start) << "unsorted or not merged"; }
    }
    EXPECT_GE(bytes, int64_t{3008} * blocks);
  };
  BufferHandle a = Create_Buffer("A", RecordHeap_Buffer);
  BufferHandle b = Create_Buffer("B", RecordHeap_Buffer);
  void* block = nullptr;
  // Each 3008-byte block leaves too little in its 4096-byte segment for the next, so every
  // allocation takes a new segment, and the two buffers' segments interleave.
  for (int32_t i = 0; i < 50; ++i) {  // the two buffers' segments alternate
    Allocate_Buffer(a, 3000, block);
    ASSERT_NE(block, nullptr);
    Allocate_Buffer(b, 3000, block);
    ASSERT_NE(block, nullptr);
  }
  EXPECT_EQ(SizesOf(a).segCount, 50);
  check(a, 50);
  Delete_Buffer(b);
  for (int32_t i = 0; i < 50; ++i) {  // into the holes below the last segment
    Allocate_Buffer(a, 3000, block);
    ASSERT_NE(block, nullptr);
  }
  check(a, 100);
  // Filling the holes B left joins neighbouring segments, so fewer than 50 remain.
  EXPECT_LT(SizesOf(a).segCount, 50);
  BufferHandle moved = Rename_Buffer(a, "/Shell/A");
  ASSERT_NE(moved, nullptr);
  for (int32_t i = 0; i < 20; ++i) {
    Allocate_Buffer(moved, 3000, block);
    ASSERT_NE(block, nullptr);
  }
  check(moved, 120);
  Delete_Buffer(moved);
}

TEST_F(BufferTest, RenameRefusesDirectoriesAndTheRoot) {
  // Directories, the root and a nil handle cannot be renamed, and the names stay where they were.
  EXPECT_EQ(Rename_Buffer(shell, "/Other"), nullptr);
  EXPECT_EQ(Lookup_Buffer("/Shell"), shell);
  EXPECT_EQ(Rename_Buffer(Lookup_Buffer("/"), "/Other"), nullptr);
  EXPECT_EQ(Lookup_Buffer("/Other"), nullptr);
  EXPECT_EQ(Rename_Buffer(nullptr, "X"), nullptr);
}

TEST_F(BufferTest, TagFieldCopiesAtMost128Bytes) {
  BufferHandle h = Create_Buffer("T", RecordHeap_Buffer);
  uint8_t big[200];
  for (int i = 0; i < 200; ++i) big[i] = static_cast<uint8_t>(i);
  // The count argument is the last index, so 199 stands for 200 bytes, but only 128 are kept.
  SetTagField_Buffer(h, big, 199);
  uint8_t back[200];
  std::memset(back, 0xEE, sizeof back);
  GetTagField_Buffer(h, back, 199);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(back[i], i);
  EXPECT_EQ(back[128], 0xEE);
  uint8_t four[5] = {0, 0, 0, 0, 0xEE};
  // Index 3 copies four bytes and leaves four[4] alone.
  GetTagField_Buffer(h, four, 3);
  EXPECT_EQ(four[3], 3);
  EXPECT_EQ(four[4], 0xEE);
}

TEST_F(BufferTest, SizeHelpersRound) {
  // AllocationSize_Buffer rounds up to a multiple of 16, with 0 staying 0; AlignedSize_Buffer
  // gives the next power of two for these values.
  const int32_t alloc[][2] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {5000, 5008}};
  for (auto& c : alloc) EXPECT_EQ(AllocationSize_Buffer(c[0]), c[1]);
  const int32_t aligned[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {9, 16}, {16, 16}};
  for (auto& c : aligned) EXPECT_EQ(AlignedSize_Buffer(c[0]), c[1]);
}

TEST_F(BufferTest, DirectoryVectorGrowsAndStaysSorted) {
  BufferHandle dir = Create_Buffer("/Many", Directory_Buffer);
  // Names in a scrambled order.
  for (int i = 0; i < 33; ++i) {
    char name[32];
    // Since 7 and 33 share no factor, (i × 7) mod 33 names each of N00 to N32 once, in scrambled
    // order.
    std::snprintf(name, sizeof name, "/Many/N%02d", (i * 7) % 33);
    ASSERT_NE(Create_Buffer(StrIn::C(name), RecordHeap_Buffer), nullptr) << name;
  }
  BufferOrganization kind;
  void* header;
  int32_t size;
  GetHeader_Buffer(dir, kind, header, size);
  auto* v = static_cast<BufferEntryVector*>(header);
  EXPECT_EQ(v->count, 33);
  // A directory header is an entry vector; 33 entries need a capacity of 64.
  EXPECT_EQ(v->capacity, 64);
  // Static, because a lambda that captures nothing cannot reach a local.
  static std::vector<std::string> seen;
  seen.clear();
  // Names fill all 32 characters without a NUL, so strnlen bounds them.
  ScanEntries_Buffer(dir, [](BufferHandle e) { seen.push_back(std::string(e->name, strnlen(e->name, 32))); });
  ASSERT_EQ(seen.size(), 33u);
  for (int i = 0; i < 33; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%02d", i);
    EXPECT_EQ(seen[i], name);
  }
  for (int i = 0; i < 33; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/Many/N%02d", i);
    BufferHandle h = Lookup_Buffer(StrIn::C(name));
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(h->parent, dir);
  }
}

// With the defaults and a system that grants everything, the first block
// holds back 256,000 bytes of the wanted 16,384,000.
TEST_F(BufferTest, FirstSystemBlockHoldsBackPartOfTheDefault) {
  int64_t total, used, free;
  GetMemoryInfo_Buffer(total, used, free);
  // 16,000 kb is 16,384,000 bytes; holding back 256,000 leaves 16,128,000.
  EXPECT_EQ(total, 16128000);
  EXPECT_GT(used, 0);  // the directories made in SetUp
  EXPECT_EQ(used + free, total);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
}

int64_t grantedBytes = 0;
int64_t grantLimit = 0;
// Grants a request only while the running total stays within grantLimit, and records what is
// granted so the tests can check it all returns.
void* CappedAllocate(int64_t size) {
  if (grantedBytes + size > grantLimit) return nullptr;
  grantedBytes += size;
  return std::malloc(static_cast<size_t>(size));
}
void CappedRelease(void* block, int64_t size) {
  grantedBytes -= size;
  std::free(block);
}

TEST_F(BufferTest, CappedSystemGivesASmallerHeapAWarningAndNoMore) {
  Shutdown_Buffer();
  grantedBytes = 0;
  grantLimit = 3200000;
  SystemAllocate_Buffer = CappedAllocate;
  SystemRelease_Buffer = CappedRelease;
  int64_t total, used, free;
  GetMemoryInfo_Buffer(total, used, free);
  // 99 × 131072 = 12976128, and 16128000 − 12976128 = 3151872, the first size that fits under the
  // 3,200,000-byte limit.
  EXPECT_EQ(total, 3151872);  // 16,128,000 less 99 steps of 131,072
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0],
            "WARNING: only 3.0 Mb of memory could be allocated for the Buffer Heap !");
  BufferHandle h = Create_Buffer("/Big", RecordHeap_Buffer);
  ASSERT_NE(h, nullptr);
  void* a = nullptr;
  Allocate_Buffer(h, 3000000, a);
  EXPECT_NE(a, nullptr);
  void* b = nullptr;
  // After 3000000 bytes, less than 1000000 is left under the limit, so the heap cannot grow and
  // the request fails.
  Allocate_Buffer(h, 1000000, b);  // more than the system will still give
  EXPECT_EQ(b, nullptr);
  GetMemoryInfo_Buffer(total, used, free);
  EXPECT_EQ(total, 3151872);
  Shutdown_Buffer();
  EXPECT_EQ(grantedBytes, 0);
}

TEST_F(BufferTest, SmallHeapWarningInKilobytes) {
  Shutdown_Buffer();
  DefBufferHeap_Buffer = 900;  // 921,600 bytes, below the minimum of 3600 kb
  int64_t total, used, free;
  GetMemoryInfo_Buffer(total, used, free);
  EXPECT_EQ(total, 921600);
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0],
            "WARNING: only 900.0 kb of memory could be allocated for the Buffer Heap !");
}

TEST_F(BufferTest, NoSystemMemoryFailsAllocationsWithAnAlert) {
  Shutdown_Buffer();
  grantedBytes = 0;
  grantLimit = 0;
  SystemAllocate_Buffer = CappedAllocate;
  SystemRelease_Buffer = CappedRelease;
  // With no system memory even the entry for /X cannot be made, and the failure raises this alert.
  EXPECT_EQ(Create_Buffer("/X", RecordHeap_Buffer), nullptr);
  ASSERT_FALSE(DefaultAlerts_Hooks.empty());
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Heap allocation failed.");
}

// Once every byte is handed out and the system gives no more, the figures
// say there is no heap rather than show a heap without free bytes.
TEST_F(BufferTest, MemoryInfoAfterAFailedSecondSetUpIsZero) {
  Shutdown_Buffer();
  grantedBytes = 0;
  // The limit equals the 900 kb first block, so the system grants nothing more.
  grantLimit = 921600;
  DefBufferHeap_Buffer = 900;
  SystemAllocate_Buffer = CappedAllocate;
  SystemRelease_Buffer = CappedRelease;
  BufferHandle h = Create_Buffer("/All", RecordHeap_Buffer);
  ASSERT_NE(h, nullptr);
  // Halving sizes from 65536 down to 16 hand out the heap to its last byte.
  for (int32_t size = 65536; size >= 16; size /= 2) {
    for (;;) {
      void* p = nullptr;
      Allocate_Buffer(h, size, p);
      if (!p) break;
    }
  }
  int64_t total = -1, used = -1, free = -1;
  GetMemoryInfo_Buffer(total, used, free);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(free, 0);
  Shutdown_Buffer();
}

// A heap handed out to its very last byte is still a heap: when the system
// gives no further block, only the request fails (its caller reports it),
// the program goes on and every block handed out keeps its contents. Once
// the system gives memory again, the heap takes a further block.
TEST_F(BufferTest, FullHeapFailsOnlyTheRequestWhenTheSystemRefuses) {
  Shutdown_Buffer();
  grantedBytes = 0;
  // As before, the limit allows only the 900 kb first block; a minimum of 900 kb means no warning.
  grantLimit = 921600;
  DefBufferHeap_Buffer = 900;  // one block of 921,600 bytes, no warning
  DefBufferHeapMin_Buffer = 900;
  SystemAllocate_Buffer = CappedAllocate;
  SystemRelease_Buffer = CappedRelease;
  BufferHandle h = Create_Buffer("/All", RecordHeap_Buffer);
  ASSERT_NE(h, nullptr);
  struct Held {
    unsigned char* p;
    int32_t size;
  };
  std::vector<Held> held;
  for (int32_t size = 65536; size >= 16; size /= 2) {
    for (;;) {
      void* p = nullptr;
      Allocate_Buffer(h, size, p);
      if (!p) break;
      // Each block gets its own fill byte, its index × 7 + 1 cut to a byte, checked below to show
      // that nothing was overwritten.
      std::memset(p, static_cast<int>(held.size() * 7 + 1), static_cast<size_t>(size));
      held.push_back({static_cast<unsigned char*>(p), size});
    }
  }
  // Every byte obtained from the system went to the root and the buffer.
  const Sizes root = SizesOf(Lookup_Buffer("/"));
  const Sizes all = SizesOf(h);
  // The heap's one block is split between the root's segments and the buffer's.
  ASSERT_EQ(int64_t{root.segBytes} + all.segBytes, 921600);
  EXPECT_EQ(all.freeBytes, 0);

  void* more = nullptr;
  Allocate_Buffer(h, 16, more);
  EXPECT_EQ(more, nullptr);
  // The root may still hold room for an entry, never for a segment.
  if (BufferHandle one = Create_Buffer("/More", OneBlock_Buffer)) {
    void* block = nullptr;
    AllocateBlock_Buffer(one, 4096, block);
    EXPECT_EQ(block, nullptr);
  }
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  EXPECT_FALSE(Terminated_MacEnv);
  for (size_t i = 0; i < held.size(); ++i) {
    const auto want = static_cast<unsigned char>(i * 7 + 1);
    for (int32_t k = 0; k < held[i].size; ++k)
      ASSERT_EQ(held[i].p[k], want) << "block " << i << " byte " << k;
  }

  // Memory released inside the buffer serves it again.
  void* back = held.back().p;
  Deallocate_Buffer(h, held.back().size, back);
  Allocate_Buffer(h, 16, more);
  // The freed block is reused: the 16-byte request lands at its start.
  EXPECT_EQ(more, static_cast<void*>(held.back().p));

  // Raising the cap by one more default block lets the heap grow by exactly that much.
  grantLimit += 921600;
  void* big = nullptr;
  Allocate_Buffer(h, 100000, big);
  EXPECT_NE(big, nullptr);
  EXPECT_EQ(grantedBytes, 2 * 921600);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  EXPECT_FALSE(Terminated_MacEnv);
  Shutdown_Buffer();
  EXPECT_EQ(grantedBytes, 0);
}

TEST_F(BufferTest, HeapGrowsBeyondTheFirstBlock) {
  BufferHandle h = Create_Buffer("Big", RecordHeap_Buffer);
  void* a = nullptr;
  void* b = nullptr;
  Allocate_Buffer(h, 15000000, a);
  Allocate_Buffer(h, 5000000, b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  int64_t total, used, free;
  GetMemoryInfo_Buffer(total, used, free);
  // 15,000,000 fits in the first block; the second request needs a new block of 5001216 bytes,
  // 5000000 rounded up to 2048.
  EXPECT_EQ(total, 16128000 + 5001216);
}

#if GALVORA_HEAP_GUARDED && defined(__SANITIZE_ADDRESS__)
// Only in guarded builds under AddressSanitizer: a write past the 20 requested bytes and a write
// after release must each stop the process.
TEST_F(BufferTest, GuardedHeapStopsOverrunsAndUseAfterRelease) {
  BufferHandle h = Create_Buffer("Guarded", RecordHeap_Buffer);
  void* a = nullptr;
  Allocate_Buffer(h, 20, a);
  // volatile keeps the compiler from dropping or moving these writes.
  volatile char* p = static_cast<char*>(a);
  p[19] = 1;
  EXPECT_DEATH(p[20] = 1, "AddressSanitizer");
  void* b = nullptr;
  Allocate_Buffer(h, 32, b);
  volatile char* q = static_cast<char*>(b);
  Deallocate_Buffer(h, 32, b);
  EXPECT_DEATH(q[0] = 1, "AddressSanitizer");
}
#endif

}  // namespace
