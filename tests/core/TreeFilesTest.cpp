/*
 * Exercises storing and loading trees as files, end to end. A two-level tree of RootRec and
 * LeafRec records is built in memory, then stored, appended to, overwritten, replaced and listed,
 * and files are loaded back in both byte orders, from bundles at an offset and from damaged bytes.
 * The fixture gives each test a fresh buffer state, its own temporary directory and a tree named
 * "Test". The converters ToRam and ToFile share the global work buffer and record in
 * fileToRamCalls and lastSwap what the loader asked of them. Most expectations are byte offsets in
 * one layout: a header, then each record's file image followed by its 4-byte child count, parents
 * before their children.
 */
#include "core/TreeFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/TreeBase.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The test tree: level 0 {version, value} (8 bytes on file), level 1
// {value} (4 bytes on file), each with room for more in memory.
struct RootRec {
  int32_t version;
  int32_t value;
  // Not part of the file image. After a load it is zero, because ToRam clears the whole record
  // before filling the fields.
  int32_t memoryOnly;
};
struct LeafRec {
  int32_t value;
  // Likewise never written to the file and zero after a load.
  int32_t memoryOnly;
};

// Staging area shared by both converters. ToRam copies the file image here, and ToFile packs into
// it and hands it out as the image, so an image stays valid only until the next converter call.
uint8_t work[64];
// Set on each ToRam call so a test can see whether the loader asked for byte swapping.
bool lastSwap = false;
// Counts ToRam calls; the round-trip test resets it and expects one call per loaded record.
int fileToRamCalls = 0;

// Names the on-file int fields of a record by their offset in the image. Each ProcessInt32_Bytes
// step runs in whatever mode InitProcs_Bytes set last, so the same list serves loading (copy or
// swap from work into the record) and storing (pack from the record into work).
void Fields(void* record, int32_t level) {
  if (level == 0) {
    auto* r = static_cast<RootRec*>(record);
    ProcessInt32_Bytes(0, r->version);
    ProcessInt32_Bytes(4, r->value);
  } else {
    ProcessInt32_Bytes(0, static_cast<LeafRec*>(record)->value);
  }
}
// Loader converter. On entry the record memory holds the raw file image of fileSize bytes. The
// image is moved to work, the record is cleared to its full memory size, and Fields reads the ints
// back from work, swapped when the file has the other byte order.
bool ToRam(void* record, int32_t level, int32_t fileSize, bool swap) {
  ++fileToRamCalls;
  lastSwap = swap;
  std::memset(work, 0, sizeof work);
  // The copy is capped at 64 bytes, the size of work; the images in these tests are 8 and 4 bytes.
  std::memcpy(work, record, static_cast<size_t>(fileSize < 64 ? fileSize : 64));
  // Clearing has to follow the copy, because the record and the image it came in occupy the same
  // memory.
  std::memset(record, 0, level == 0 ? sizeof(RootRec) : sizeof(LeafRec));
  InitProcs_Bytes(work, swap ? SwapMode_Bytes : CopyMode_Bytes);
  Fields(record, level);
  return true;
}
// Store converter: packs the record's file fields into the cleared work buffer and returns work as
// the image, so bytes beyond the packed fields are zero.
bool ToFile(void* record, int32_t level, void*& image) {
  std::memset(work, 0, sizeof work);
  InitProcs_Bytes(work, PackMode_Bytes);
  Fields(record, level);
  image = work;
  return true;
}

// Host-order bytes of the file format.
void Put(Bytes& b, int32_t v) {
  // Host order, matching what the store writes; ExampleBytes and the bad-file cases are built from
  // it.
  uint8_t x[4];
  std::memcpy(x, &v, 4);
  b.insert(b.end(), x, x + 4);
}
// Big-endian bytes, the other order on this host.
void PutBE(Bytes& b, int32_t v) {
  // Most significant byte first: 1000 becomes 00 00 03 E8, so on this host the loader must take
  // the swapping path.
  auto u = static_cast<uint32_t>(v);
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(u >> s));
}

// Fixture shared by every test: SetUp resets the tree and buffer modules, and TearDown shuts the
// tree down before the buffers and removes the directory.
class TreeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_TreeBase();
    InitModule_TreeFiles();
    // Buffers are shut down before the default directory is created again, so each test starts
    // from the same buffer state whatever the previous test left.
    Shutdown_Buffer();
    SetDefaultDirectory_Buffer(Create_Buffer("/User", Directory_Buffer));
    ResetDefaults_Hooks();
    // The process id and the test name make the directory unique across concurrent runs and tests;
    // anything left from an earlier run is removed first.
    dir = fs::temp_directory_path() /
          ("galvora-treefiles-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each test starts with a two-level tree named "Test" that uses the example converters.
    tree = NewTree("Test");
  }
  void TearDown() override {
    Shutdown_Tree(tree);
    Shutdown_Buffer();
    fs::remove_all(dir);
  }
  static TreeHandle NewTree(const char* name) {
    // Memory sizes come from the structs (3 and 2 int32_t, so 12 and 8 bytes), while the file
    // images are 8 and 4 bytes, so memoryOnly never reaches the file.
    const int32_t mem[2] = {sizeof(RootRec), sizeof(LeafRec)};
    const int32_t file[2] = {8, 4};
    return Define_Tree(StrIn::C(name), 2, mem, file, ToRam, ToFile, nullptr);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  static Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Reads the whole file; a missing file gives an empty vector, because the stream fails at
    // once.
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  static void Write(const std::string& path, const Bytes& b) {
    // Truncates, because tests reuse names such as "bad.tree" and "cut.tree" for contents of
    // different lengths.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // The example tree: root {1000, 7} with children {11} and {22}.
  void BuildExample() {
    // A null parent makes this the root.
    root = Create_Tree(tree, nullptr);
    *static_cast<RootRec*>(root) = {1000, 7, 99};
    // Children are appended in order, so they become entries 1 and 2.
    for (int32_t v : {11, 22}) static_cast<LeafRec*>(Create_Tree(tree, root))->value = v;
  }
  static Bytes ExampleBytes() {
    Bytes b;
    // Trace: magic, 2 levels and sizes 8 and 4 take bytes 0–15. The root's image {1000, 7} is at
    // 16 and its count 2 at 24. Leaf 11 is at 28 with count 0 at 32, and leaf 22 is at 36 with
    // count 0 at 40, for 44 bytes in all. memoryOnly (99) does not appear.
    for (int32_t v : {0x54726565, 2, 8, 4, 1000, 7, 2, 11, 0, 22, 0}) Put(b, v);
    return b;
  }
  // Loads into t and discards the level count and sizes that the file reports.
  int32_t LoadInto(TreeHandle t, const std::string& path, void*& r) {
    int32_t levels = 0;
    int32_t sizes[2] = {0, 0};
    return Load_TreeFiles(StrIn::C(path.c_str()), nullptr, t, levels, sizes, r);
  }
  static std::vector<int32_t> LeafValues(void* r) {
    std::vector<int32_t> v;
    // Children are numbered from 1 to Entries_Tree.
    for (int32_t i = 1; i <= Entries_Tree(r); ++i) v.push_back(static_cast<LeafRec*>(Get_Tree(r, i))->value);
    return v;
  }

  fs::path dir;
  TreeHandle tree = nullptr;
  // Set by BuildExample or by a test that builds its own root.
  void* root = nullptr;
};

TEST_F(TreeFilesTest, StoresTheTwoLevelExampleByteExact) {
  BuildExample();
  std::string path = Path("example.tree");
  // False as the last argument keeps the file open afterwards; the later append, overwrite and
  // write-error tests rely on that.
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0) << Error_Tree;
  EXPECT_EQ(Read(path), ExampleBytes());
  // Each position is the offset of the record's image as traced in ExampleBytes, not of its count.
  EXPECT_EQ(Header_Tree(root)->filePosition, 16);
  EXPECT_EQ(Header_Tree(Get_Tree(root, 1))->filePosition, 28);
  EXPECT_EQ(Header_Tree(Get_Tree(root, 2))->filePosition, 36);
  // The stored length equals the file length of 44 bytes.
  EXPECT_EQ(tree->storedLength, 44);
  // Per level, the last record written: the root on level 0, the second leaf on level 1, and
  // nothing for level 2, which the tree does not have.
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), root);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 1), Get_Tree(root, 2));
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 2), nullptr);
  EXPECT_TRUE(IsStored_TreeFiles(root));
  EXPECT_TRUE(tree->file.isOpen);

  TreeHandle back = NewTree("Back");
  void* r = nullptr;
  int32_t levels = 0;
  int32_t sizes[2] = {0, 0};
  // Reset so that the count of 3 below is exactly the root plus its two leaves.
  fileToRamCalls = 0;
  ASSERT_EQ(Load_TreeFiles(StrIn::C(path.c_str()), nullptr, back, levels, sizes, r), 0) << Error_Tree;
  EXPECT_EQ(levels, 2);
  // Sizes report the file's per-level image sizes, not the memory sizes.
  EXPECT_EQ(sizes[0], 8);
  EXPECT_EQ(sizes[1], 4);
  EXPECT_EQ(fileToRamCalls, 3);
  EXPECT_FALSE(lastSwap);
  EXPECT_EQ(static_cast<RootRec*>(r)->version, 1000);
  EXPECT_EQ(static_cast<RootRec*>(r)->value, 7);
  // Zero because ToRam clears the record; the 99 stored in memory never went to the file.
  EXPECT_EQ(static_cast<RootRec*>(r)->memoryOnly, 0);
  EXPECT_EQ(LeafValues(r), (std::vector<int32_t>{11, 22}));
  EXPECT_FALSE(IsStored_TreeFiles(r));  // loading does not store
  EXPECT_EQ(back->storedLength, 0);
  Shutdown_Tree(back);
}

TEST_F(TreeFilesTest, AppendingAThirdChildPatchesTheCountInPlace) {
  BuildExample();
  std::string path = Path("append.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0);
  void* third = Create_Tree(tree, root);
  static_cast<LeafRec*>(third)->value = 33;
  bool canAppend = false;
  // The return value says whether the check could run; canAppend says whether the append is
  // allowed.
  EXPECT_TRUE(CheckAppend_TreeFiles(tree, third, canAppend));
  EXPECT_TRUE(canAppend);
  ASSERT_EQ(Append_TreeFiles(tree, third), 0) << Error_Tree;
  Bytes expected;
  // The new leaf's image and count go at the old end (44 and 48), and the root's count at 24 is
  // rewritten from 2 to 3 in place, so the file grows from 44 to 52 bytes.
  for (int32_t v : {0x54726565, 2, 8, 4, 1000, 7, 3, 11, 0, 22, 0, 33, 0}) Put(expected, v);
  // Closed before reading, so the bytes written through the tree's buffer are in the file.
  Close_TreeFiles(tree);
  EXPECT_EQ(Read(path), expected);
  EXPECT_EQ(tree->storedLength, 52);
  EXPECT_EQ(Header_Tree(third)->filePosition, 44);

  TreeHandle back = NewTree("Back");
  void* r = nullptr;
  ASSERT_EQ(LoadInto(back, path, r), 0);
  EXPECT_EQ(LeafValues(r), (std::vector<int32_t>{11, 22, 33}));
  Shutdown_Tree(back);
}

TEST_F(TreeFilesTest, AppendingARecordTakesItsLaterSiblingsAlong) {
  // Levels of 8, 4 and 4 bytes with null converters: records go to the file and come back as raw
  // bytes.
  const int32_t mem[3] = {8, 4, 4};
  const int32_t file[3] = {8, 4, 4};
  TreeHandle t = Define_Tree("Three", 3, mem, file, nullptr, nullptr, nullptr);
  void* r = Create_Tree(t, nullptr);
  // series has no children yet when the tree is stored.
  void* series = Create_Tree(t, r);
  std::string path = Path("three.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, false), 0);
  void* sweeps[3];
  for (int i = 0; i < 3; ++i) {
    sweeps[i] = Create_Tree(t, series);
    *static_cast<int32_t*>(sweeps[i]) = 100 + i;
  }
  // Appending the first of three new sweeps writes all three, because they follow it among
  // series's children; the third then becomes the last stored record of level 2.
  ASSERT_EQ(Append_TreeFiles(t, sweeps[0]), 0) << Error_Tree;
  EXPECT_EQ(GetLastStored_TreeFiles(t, 2), sweeps[2]);
  Close_TreeFiles(t);
  Bytes b = Read(path);
  int32_t count;
  // series's count lies right behind its 4-byte image.
  std::memcpy(&count, b.data() + Header_Tree(series)->filePosition + 4, 4);
  EXPECT_EQ(count, 3);
  // For three levels the header is 20 bytes (magic, level count, three sizes); then root 8 + 4,
  // series 4 + 4 and each sweep 4 + 4.
  EXPECT_EQ(b.size(), 20u + 12 + 8 + 3 * 8);  // header, root, series, sweeps
  TreeHandle back = Define_Tree("Back3", 3, mem, file, nullptr, nullptr, nullptr);
  int32_t levels;
  int32_t sizes[3];
  void* br = nullptr;
  ASSERT_EQ(Load_TreeFiles(StrIn::C(path.c_str()), nullptr, back, levels, sizes, br), 0);
  void* bs = Get_Tree(br, 1);
  ASSERT_EQ(Entries_Tree(bs), 3);
  // The third sweep's value, 100 + 2, survives the round trip.
  EXPECT_EQ(*static_cast<int32_t*>(Get_Tree(bs, 3)), 102);
  Shutdown_Tree(back);
  Shutdown_Tree(t);
}

TEST_F(TreeFilesTest, AppendRefusalsCarryTheirTexts) {
  BuildExample();
  std::string path = Path("refuse.tree");
  bool canAppend = true;
  // The checks run in this order: handle, then target, then parent, then file state. Each refusal
  // returns false and leaves its own text in Error_Tree.
  EXPECT_FALSE(CheckAppend_TreeFiles(nullptr, root, canAppend));
  EXPECT_STREQ(Error_Tree, "Tree.Append: NIL handle");
  EXPECT_FALSE(CheckAppend_TreeFiles(tree, nullptr, canAppend));
  EXPECT_STREQ(Error_Tree, "Tree.Append: NIL target");
  // The root has no parent, so it can never be appended.
  EXPECT_FALSE(CheckAppend_TreeFiles(tree, root, canAppend));
  EXPECT_STREQ(Error_Tree, "Tree.Append: parent = nil");
  void* first = Get_Tree(root, 1);
  // The check itself succeeds, but nothing has been stored yet, so canAppend is false and Append
  // returns -1.
  EXPECT_TRUE(CheckAppend_TreeFiles(tree, first, canAppend));
  EXPECT_FALSE(canAppend);  // not stored yet
  EXPECT_EQ(Append_TreeFiles(tree, first), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: not allowed");

  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0);
  // After the store, first already has a file position, so it counts as stored and the check
  // fails.
  EXPECT_FALSE(CheckAppend_TreeFiles(tree, first, canAppend));
  EXPECT_STREQ(Error_Tree, "Tree.Append: target already stored");

  // Three levels: a new record below a parent that is not the last stored
  // one of its level.
  const int32_t s3[3] = {4, 4, 4};
  // The root gets two children and the tree is stored, so p1 is not the last stored record of
  // level 1, and a child under p1 has no place at the file's end.
  TreeHandle t = Define_Tree("Three", 3, s3, s3, nullptr, nullptr, nullptr);
  void* r = Create_Tree(t, nullptr);
  void* p1 = Create_Tree(t, r);
  Create_Tree(t, r);
  ASSERT_EQ(Store_TreeFiles(StrIn::C(Path("t3.tree").c_str()), nullptr, t, false), 0);
  void* child = Create_Tree(t, p1);
  EXPECT_EQ(Append_TreeFiles(t, child), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: illegal parent");
  Shutdown_Tree(t);
}

TEST_F(TreeFilesTest, ClosedFileAllowsNoAppendOrOverwrite) {
  BuildExample();
  std::string path = Path("closed.tree");
  // True as the last argument closes the file after storing.
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  EXPECT_FALSE(tree->file.isOpen);
  void* third = Create_Tree(tree, root);
  bool canAppend = true;
  // The check runs, but with the file closed the append is not allowed.
  EXPECT_TRUE(CheckAppend_TreeFiles(tree, third, canAppend));
  EXPECT_FALSE(canAppend);
  EXPECT_EQ(Overwrite_TreeFiles(tree, Get_Tree(root, 2)), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite - file not open");
}

TEST_F(TreeFilesTest, OverwriteRewritesOnlyTheLastSubtree) {
  BuildExample();
  std::string path = Path("over.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0);
  void* first = Get_Tree(root, 1);
  void* second = Get_Tree(root, 2);
  // Only the last stored subtree can be rewritten in place; the first leaf is followed by the
  // second in the file.
  EXPECT_EQ(Overwrite_TreeFiles(tree, first), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: not last node");
  static_cast<LeafRec*>(second)->value = 222;
  ASSERT_EQ(Overwrite_TreeFiles(tree, second), 0) << Error_Tree;
  // Rewriting in place keeps the length at 44.
  EXPECT_EQ(tree->storedLength, 44);
  void* fresh = Create_Tree(tree, root);
  EXPECT_EQ(Overwrite_TreeFiles(tree, fresh), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: target never stored");
  Close_TreeFiles(tree);
  Bytes expected = ExampleBytes();
  int32_t v = 222;
  // The second leaf's image starts at 36; only those 4 bytes change.
  std::memcpy(expected.data() + 36, &v, 4);
  EXPECT_EQ(Read(path), expected);
}

TEST_F(TreeFilesTest, ReplaceRewritesOneRecordAndOpensTheFileWhenNeeded) {
  BuildExample();
  std::string path = Path("replace.tree");
  // A tree that was never stored is not replaced: the call returns 0 and creates no file.
  EXPECT_EQ(Replace_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, root), 0);  // not stored
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  static_cast<RootRec*>(root)->value = 77;
  // After a store that closed the file, Replace opens it again and leaves it open.
  ASSERT_EQ(Replace_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, root), 0) << Error_Tree;
  EXPECT_TRUE(tree->file.isOpen);
  void* fresh = Create_Tree(tree, root);
  EXPECT_EQ(Replace_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, fresh), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Replace: target never stored");
  Close_TreeFiles(tree);
  Bytes expected = ExampleBytes();
  int32_t v = 77;
  // The root's value field sits at 16 + 4 = 20.
  std::memcpy(expected.data() + 20, &v, 4);
  EXPECT_EQ(Read(path), expected);
}

TEST_F(TreeFilesTest, NoStoreChildrenAreLeftOutAndNotCounted) {
  BuildExample();
  // The second leaf is marked not to be stored.
  SetStore_Tree(Get_Tree(root, 2), false);
  std::string path = Path("nostore.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  Bytes expected;
  // The root's count becomes 1 and only the first leaf follows, 36 bytes in all.
  for (int32_t v : {0x54726565, 2, 8, 4, 1000, 7, 1, 11, 0}) Put(expected, v);
  EXPECT_EQ(Read(path), expected);
  EXPECT_FALSE(IsStored_TreeFiles(Get_Tree(root, 2)));
}

TEST_F(TreeFilesTest, NewWholeStoreStartsFromACleanFile) {
  BuildExample();
  std::string path = Path("clean.tree");
  for (int32_t v : {33, 44}) static_cast<LeafRec*>(Create_Tree(tree, root))->value = v;
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0);
  // 16 header + 12 root + 4 leaves × 8 = 60 bytes.
  EXPECT_EQ(Read(path).size(), 60u);
  void* fourth = Get_Tree(root, 4);
  void* third = Get_Tree(root, 3);
  Delete_Tree(tree, fourth);
  SetStore_Tree(third, false);
  // The second whole store on the same path replaces the earlier 60 bytes completely instead of
  // patching them.
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0);
  Close_TreeFiles(tree);
  EXPECT_EQ(Read(path), ExampleBytes());
  EXPECT_EQ(tree->storedLength, 44);
  // The record left out keeps no position from the earlier store, so it can
  // be neither replaced nor overwritten at a stale place.
  EXPECT_FALSE(IsStored_TreeFiles(third));
  EXPECT_EQ(Replace_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, third), -1);
  // With the third leaf left out, the last stored record of level 1 is the second leaf.
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 1), Get_Tree(root, 2));
}

// A failed whole store leaves the file as it was before (here: none, then
// the earlier tree) and the tree not stored.
TEST_F(TreeFilesTest, FailedStoresLeaveTheOldFile) {
  std::string path = Path("empty.tree");
  // The tree has no root yet, so the store refuses before touching the file.
  EXPECT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Store - Target is NIL");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(tree->storedLength, 0);
  EXPECT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, nullptr, true), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Store: NIL handle");

  BuildExample();
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  static_cast<LeafRec*>(Create_Tree(tree, root))->value = 33;
  // A converter that fails only for the new leaf valued 33, so the store breaks off after the root
  // and the first two leaves have been converted.
  tree->ramToFile = [](void* record, int32_t level, void*& image) {
    return level == 0 || static_cast<LeafRec*>(record)->value != 33 ? ToFile(record, level, image) : false;
  };
  EXPECT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Store - RamToFile failed");
  // The earlier file is intact despite the failure partway through.
  EXPECT_EQ(Read(path), ExampleBytes());
  EXPECT_EQ(tree->storedLength, 0);
  EXPECT_FALSE(IsStored_TreeFiles(root));
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 1), nullptr);
  // A failed whole store leaves the file closed even though it was asked to keep it open.
  EXPECT_FALSE(tree->file.isOpen);
  size_t entries = 0;
  // Counts every entry of the test directory; only the stored file may be there.
  for (const auto& e : fs::directory_iterator(dir)) entries += e.path().filename() != "" ? 1 : 0;
  EXPECT_EQ(entries, 1u);  // no temporary left behind
  // A store that cannot even begin (a folder in the file's place) leaves
  // nothing of the stored tree counted as stored either.
  tree->ramToFile = ToFile;
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  EXPECT_TRUE(IsStored_TreeFiles(Get_Tree(root, 1)));
  // A directory's path in place of the file: the store fails before writing, yet it still clears
  // the marks left by the successful store just before.
  EXPECT_NE(Store_TreeFiles(StrIn::C(dir.c_str()), nullptr, tree, true), 0);
  EXPECT_FALSE(IsStored_TreeFiles(Get_Tree(root, 1)));
  EXPECT_FALSE(IsStored_TreeFiles(root));
}

// Writes go through a buffer; a failing write still names its own step,
// and only records whose bytes reached the file count as stored.
TEST_F(TreeFilesTest, WriteErrorsNameTheirStepAndStoreNothingUnwritten) {
  BuildExample();
  std::string path = Path("full.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0);
  void* before = GetLastStored_TreeFiles(tree, 1);
  // The tree's file on a full device: the append writes nothing.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // The tree's own descriptor number is kept, and /dev/full is moved onto it with dup2, so the
  // library writes to the full device without knowing; the saved copy restores it below.
  const int saved = ::dup(tree->file.fileRef);
  ASSERT_GE(::dup2(full, tree->file.fileRef), 0);
  void* third = Create_Tree(tree, root);
  // -34 is the failing code and step 4 is the record image write.
  EXPECT_EQ(Append_TreeFiles(tree, third), -34);
  EXPECT_STREQ(Error_Tree, "Tree.Store - write error (4)");
  EXPECT_FALSE(IsStored_TreeFiles(third));
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 1), before);
  // The failed append leaves the last stored record and the stored length as they were.
  EXPECT_EQ(tree->storedLength, 44);
  ASSERT_GE(::dup2(saved, tree->file.fileRef), 0);
  ::close(saved);
  // Nothing counts the child that is not there; the append can be repeated.
  EXPECT_EQ(Read(path), ExampleBytes());
  ASSERT_EQ(Append_TreeFiles(tree, third), 0) << Error_Tree;
  // The repeated append reuses position 44, since the failed one counted nothing.
  EXPECT_EQ(Header_Tree(third)->filePosition, 44);
  ::close(full);
  Close_TreeFiles(tree);

  // A file that may grow only so far: the root and the first child's image
  // reach it, the first child's count does not.
  IOHandle bundle;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(Path("limited.bundle").c_str()), nullptr, IORead | IOWrite | IOCreate, bundle));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // A 32-byte limit lets through the header (0–15), the root's image and count (16–27) and the
  // first leaf's image (28–31), so the first write cut off is that leaf's count, which the error
  // calls step 5.
  small.rlim_cur = 32;
  // SIGXFSZ is ignored so a write past the limit fails with an error instead of ending the
  // process; the limit and handler are restored before any check.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int32_t length = -1;
  const int32_t code = StoreToBundle_TreeFiles(bundle, 0, tree, length);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, -34);
  EXPECT_STREQ(Error_Tree, "Tree.Store - write error (5)");
  // A failed bundle store reports a length of 0.
  EXPECT_EQ(length, 0);
  // The root's position in a bundle at offset 0 is 16, the same as in its own file.
  EXPECT_EQ(Header_Tree(root)->filePosition, 16);
  EXPECT_FALSE(IsStored_TreeFiles(Get_Tree(root, 1)));
  EXPECT_FALSE(IsStored_TreeFiles(third));
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), nullptr);
  Close_IOBytes(bundle);
}

// A large tree goes out in several writes; when the file stops growing in
// a later one, exactly the records whose image and count reached it count
// as written, and the error names the part of the first record cut off.
TEST_F(TreeFilesTest, WriteErrorsInALargeTreeKeepWhatReachedTheFile) {
  root = Create_Tree(tree, nullptr);
  std::vector<void*> leaves;
  for (int32_t v = 0; v < 20000; ++v) {
    leaves.push_back(Create_Tree(tree, root));
    static_cast<LeafRec*>(leaves.back())->value = v;
  }
  // Header 16 bytes, root block 12: leaf i has its image at 28 + 8i and
  // its count 4 bytes later.
  struct Case {
    // The largest file size the process may write in this case.
    int64_t limit;
    int32_t written;  // leaves that count as written
    const char* error;
  } cases[] = {
      {28 + 8 * 10000, 10000, "Tree.Store - write error (4)"},
      {28 + 8 * 10000 + 2, 10000, "Tree.Store - write error (4)"},
      {28 + 8 * 12345 + 5, 12345, "Tree.Store - write error (5)"},
      {14, 0, "Tree.Store - write error (3)"},
  };
  // Each case stores the same tree into a new bundle at offset 0. Leaf i's image is at 28 + 8i and
  // its count at 32 + 8i. A limit of 28 + 80000 ends right where leaf 10000's image starts, and +2
  // ends inside that image, so both are step 4 with 10000 leaves written. 28 + 8·12345 + 5 ends
  // inside leaf 12345's count (step 5), so its image alone does not make it written. A limit of 14
  // ends inside the 16-byte header (step 3).
  for (const Case& c : cases) {
    const std::string path = Path("limited-large.bundle");
    fs::remove(path);
    IOHandle bundle;
    ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, bundle));
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(c.limit);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t length = -1;
    const int32_t code = StoreToBundle_TreeFiles(bundle, 0, tree, length);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    Close_IOBytes(bundle);
    EXPECT_NE(code, 0) << c.limit;
    EXPECT_STREQ(Error_Tree, c.error) << c.limit;
    // The root counts as stored once its count, which ends at byte 28, reached the file; otherwise
    // its position stays 0.
    EXPECT_EQ(Header_Tree(root)->filePosition, c.limit >= 28 ? 16 : 0) << c.limit;
    int32_t written = 0;
    while (written < 20000 && IsStored_TreeFiles(leaves[written])) ++written;
    EXPECT_EQ(written, c.written) << c.limit;
    // Written leaves form a prefix: none after the first unwritten one may count as stored.
    for (int32_t i = written; i < 20000; ++i) {
      ASSERT_FALSE(IsStored_TreeFiles(leaves[i])) << c.limit << " " << i;
    }
    if (written > 0) {
      EXPECT_EQ(Header_Tree(leaves[written - 1])->filePosition, 28 + 8 * (written - 1));
    }
    // The writes fill the file up to exactly the limit.
    EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(c.limit));
  }

  // Rewriting the stored tree in its own file stops in leaf 500's image:
  // the leaves before it are the last stored ones, the root stays.
  const std::string own = Path("own.tree");
  // The tree is first stored whole with its file kept open, so Overwrite can rewrite from the
  // root.
  ASSERT_EQ(Store_TreeFiles(StrIn::C(own.c_str()), nullptr, tree, false), 0);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Leaf 500's image starts at 28 + 4000 = 4028, so a limit of 4031 cuts 3 bytes into it (step 4),
  // and leaves 0 to 499 remain stored.
  small.rlim_cur = 28 + 8 * 500 + 3;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t code = Overwrite_TreeFiles(tree, root);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(code, 0);
  EXPECT_STREQ(Error_Tree, "Tree.Store - write error (4)");
  EXPECT_EQ(Header_Tree(root)->filePosition, 16);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), root);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 1), leaves[499]);
  EXPECT_TRUE(IsStored_TreeFiles(leaves[499]));
  EXPECT_FALSE(IsStored_TreeFiles(leaves[500]));
  EXPECT_FALSE(IsStored_TreeFiles(leaves[19999]));
  Close_TreeFiles(tree);
}

TEST_F(TreeFilesTest, ConverterFailureOnLoadingLeavesTheTreeEmpty) {
  BuildExample();
  std::string path = Path("convert.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  const int32_t mem[2] = {sizeof(RootRec), sizeof(LeafRec)};
  const int32_t file[2] = {8, 4};
  TreeHandle back = Define_Tree("Refuses", 2, mem, file,
                                [](void*, int32_t level, int32_t, bool) { return level == 0; }, ToFile, nullptr);
  void* r = nullptr;
  EXPECT_EQ(LoadInto(back, path, r), -1);
  EXPECT_STREQ(Error_Tree, "Tree.LoadRecord: converting file to RAM failed");
  // A failed load hands back no root and leaves no tree behind, although the root had already been
  // converted.
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(GetRoot_Tree(back), nullptr);
  Shutdown_Tree(back);
}

// A count of children whose pointer vector alone would pass 2^31 bytes is
// refused (the file is sparse: long enough for the count to look possible).
TEST_F(TreeFilesTest, ChildVectorBeyondTheHeapIsRefused) {
  Bytes b;
  // The root claims 2^28 children, and level 1 has a file size of 0, so the children need only
  // their 4-byte counts, 2^30 bytes in all. The sparse file of 2^30 + 64 bytes holds that, so the
  // check against the file length passes. Their pointer vector, at 8 bytes a pointer on a 64-bit
  // host, would take 2^31 bytes.
  for (int32_t v : {0x54726565, 2, 8, 0, 1000, 7, 1 << 28}) Put(b, v);
  std::string path = Path("sparse.tree");
  Write(path, b);
  fs::resize_file(path, (int64_t{1} << 30) + 64);
  const int32_t mem[2] = {sizeof(RootRec), sizeof(LeafRec)};
  const int32_t file[2] = {8, 0};
  TreeHandle t = Define_Tree("Wide", 2, mem, file, nullptr, nullptr, nullptr);
  void* r = nullptr;
  EXPECT_EQ(LoadInto(t, path, r), -1);
  EXPECT_STREQ(Error_Tree, "Tree.LoadRecord - allocating child entries failed");
  Shutdown_Tree(t);
}

TEST_F(TreeFilesTest, LastStoredNeedsChildrenOfTheRoot) {
  root = Create_Tree(tree, nullptr);
  ASSERT_EQ(Store_TreeFiles(StrIn::C(Path("lonely.tree").c_str()), nullptr, tree, true), 0);
  // A stored root without children still gives no last stored record on level 0.
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), nullptr);
  EXPECT_EQ(GetLastStored_TreeFiles(nullptr, 0), nullptr);
}

TEST_F(TreeFilesTest, FileOfTheOtherByteOrderLoadsWithTheSameValues) {
  Bytes be;
  // The magic is given as characters, and every int after it is big-endian.
  be.insert(be.end(), {'T', 'r', 'e', 'e'});
  for (int32_t v : {2, 8, 4, 1000, 7, 2, 11, 0, 22, 0}) PutBE(be, v);
  std::string path = Path("bigendian.tree");
  Write(path, be);
  void* r = nullptr;
  ASSERT_EQ(LoadInto(tree, path, r), 0) << Error_Tree;
  EXPECT_TRUE(lastSwap);
  EXPECT_EQ(static_cast<RootRec*>(r)->version, 1000);
  EXPECT_EQ(static_cast<RootRec*>(r)->value, 7);
  EXPECT_EQ(LeafValues(r), (std::vector<int32_t>{11, 22}));

  int32_t levels = 0;
  int32_t sizes[2];
  bool swap = false;
  uint8_t block[4];
  // In and out: the room in block, then the number of bytes of the root's image placed there.
  int32_t blockSize = 4;
  ASSERT_EQ(LoadInfo_TreeFiles(StrIn::C(path.c_str()), nullptr, levels, sizes, swap, block,
                               blockSize), 0);
  EXPECT_TRUE(swap);
  EXPECT_EQ(levels, 2);
  EXPECT_EQ(sizes[0], 8);
  EXPECT_EQ(blockSize, 4);
  // block holds the file's bytes as they are, so they must be swapped to give 1000.
  EXPECT_EQ(SwappedInt32_Bytes(*reinterpret_cast<int32_t*>(block)), 1000);
}

TEST_F(TreeFilesTest, RecordsShorterOrLongerOnFileThanInMemory) {
  // On file level 0 has 16 bytes (the tree keeps 12 in memory) and level 1
  // only 2 (the tree keeps 8).
  Bytes b;
  // On file, level 0 records take 16 bytes and level 1 records 2, unlike the 8 and 4 that
  // Define_Tree is given below; the load goes by the file's sizes.
  for (int32_t v : {0x54726565, 2, 16, 2}) Put(b, v);
  for (int32_t v : {1000, 7, 5, 6}) Put(b, v);  // 16 bytes, memory takes 12
  Put(b, 2);
  b.insert(b.end(), {0x34, 0x12});
  Put(b, 0);
  b.insert(b.end(), {0x78, 0x56});
  Put(b, 0);
  std::string path = Path("sizes.tree");
  Write(path, b);
  const int32_t mem[2] = {12, 8};
  const int32_t file[2] = {8, 4};
  // No converters, so images are copied raw into memory sized 12 and 8.
  TreeHandle t = Define_Tree("Raw", 2, mem, file, nullptr, nullptr, nullptr);
  void* r = nullptr;
  ASSERT_EQ(LoadInto(t, path, r), 0) << Error_Tree;
  auto* rr = static_cast<int32_t*>(r);
  EXPECT_EQ(rr[0], 1000);
  // The root's first 12 of its 16 file bytes fill its memory, and the trailing 6 is skipped.
  EXPECT_EQ(rr[2], 5);  // read up to the memory size, the rest skipped
  ASSERT_EQ(Entries_Tree(r), 2);
  auto* leaf = static_cast<uint8_t*>(Get_Tree(r, 2));
  // The second leaf's 2 file bytes, in file order.
  EXPECT_EQ(leaf[0], 0x78);
  EXPECT_EQ(leaf[1], 0x56);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(leaf[i], 0);  // tail zero-filled
  Shutdown_Tree(t);
}

// What a record holds beyond its file image is zero, however much that is
// and whatever the heap's memory held before: the heap is first dirtied by
// a tree of records full of 0xA5, which is released again.
TEST_F(TreeFilesTest, MemoryBeyondTheFileImageLoadsAsZeroOnUsedHeap) {
  // For each tail size, the leaf's memory is 4 + tail bytes while its file image stays 4 bytes.
  for (int32_t tail : {6, 16, 20, 40, 64, 100}) {
    SCOPED_TRACE(tail);
    const int32_t dirtSizes[2] = {8, 120};
    TreeHandle dirt = Define_Tree("Dirt", 2, dirtSizes, dirtSizes, nullptr, nullptr, nullptr);
    void* d = Create_Tree(dirt, nullptr);
    // Fills 2000 freed-to-be records of 120 bytes with 0xA5, so reused heap memory is not zero by
    // chance.
    for (int32_t i = 0; i < 2000; ++i) std::memset(Create_Tree(dirt, d), 0xA5, 120);
    Shutdown_Tree(dirt);

    Bytes b;
    for (int32_t v : {0x54726565, 2, 8, 4, 1000, 7, 3, 11, 0, 22, 0, 33, 0}) Put(b, v);
    const std::string path = Path("tails.tree");
    Write(path, b);
    const int32_t mem[2] = {8, 4 + tail};
    const int32_t file[2] = {8, 4};
    TreeHandle t = Define_Tree("Tails", 2, mem, file, nullptr, nullptr, nullptr);
    void* r = nullptr;
    ASSERT_EQ(LoadInto(t, path, r), 0) << Error_Tree;
    ASSERT_EQ(Entries_Tree(r), 3);
    for (int32_t i = 1; i <= 3; ++i) {
      auto* leaf = static_cast<uint8_t*>(Get_Tree(r, i));
      int32_t value;
      std::memcpy(&value, leaf, 4);
      EXPECT_EQ(value, 11 * i);
      // Every byte past the 4-byte image is zero.
      EXPECT_EQ(std::count(leaf + 4, leaf + 4 + tail, 0), tail) << "leaf " << i;
    }
    Shutdown_Tree(t);
  }
}

TEST_F(TreeFilesTest, BadFilesFailWithATextAndLeaveTheTreeEmpty) {
  auto header = [](std::initializer_list<int32_t> v) {
    Bytes b;
    for (int32_t x : v) Put(b, x);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    // A code of 0 accepts any non-zero result, for errors that come from the I/O layer.
    int32_t code;  // 0: any non-zero code
    const char* error;
  };
  Bytes badMagic = ExampleBytes();
  badMagic[0] = 'X';
  // In the level texts the first number is the file's level count and the second the tree's 2; a
  // file with one level passes that check, but its root then claims a child on a level that is not
  // there. "huge size" makes the root's image run past the file's end, and "huge count" claims
  // more children than the remaining bytes could hold.
  const Case cases[] = {
      {"bad magic", badMagic, -1, "Tree.Load - not a Tree file"},
      {"no levels", header({0x54726565, 0, 8}), -2, "Tree.Load - illegal number of levels: 0,2"},
      {"nine levels", header({0x54726565, 9, 8}), -2, "Tree.Load - illegal number of levels: 9,2"},
      {"three levels", header({0x54726565, 3, 8, 4, 4}), -2,
       "Tree.Load - illegal number of levels: 3,2"},
      {"negative size", header({0x54726565, 2, -8, 4, 1, 2, 0}), -1,
       "Tree.Load - illegal record size: -8"},
      {"huge size", header({0x54726565, 2, 0x7FFFFFF0, 4, 1, 2, 0}), -1,
       "Tree.LoadRecord: record beyond the end of the file"},
      {"negative count", header({0x54726565, 2, 8, 4, 1, 2, -1}), -1,
       "Tree.LoadRecord: negative number of children"},
      {"negative count of a leaf", header({0x54726565, 2, 8, 4, 1, 2, 2, 11, 0, 12, -1}), -1,
       "Tree.LoadRecord: negative number of children"},
      {"huge count", header({0x54726565, 2, 8, 4, 1, 2, 0x7FFFFFFF, 11, 0}), -1,
       "Tree.LoadRecord: more children than the file holds"},
      {"children below the last level", header({0x54726565, 1, 8, 1, 2, 1, 5, 6, 0}), -1,
       "Tree.LoadRecord: children on a level the tree does not have"},
      {"grandchildren", header({0x54726565, 2, 8, 4, 1, 2, 1, 11, 1, 12, 0}), -1,
       "Tree.LoadRecord: children on a level the tree does not have"},
      {"empty file", Bytes{}, 0, "Tree.Load - reading magic number failed"},
  };
  for (const Case& c : cases) {
    std::string path = Path("bad.tree");
    Write(path, c.bytes);
    // Starts non-null, so the test sees that a failed load resets the root to null.
    void* r = reinterpret_cast<void*>(1);
    int32_t code = LoadInto(tree, path, r);
    if (c.code != 0)
      EXPECT_EQ(code, c.code) << c.what;
    else
      EXPECT_NE(code, 0) << c.what;
    EXPECT_STREQ(Error_Tree, c.error) << c.what;
    EXPECT_EQ(r, nullptr) << c.what;
    EXPECT_EQ(GetRoot_Tree(tree), nullptr) << c.what;
  }
}

TEST_F(TreeFilesTest, EveryTruncationOfAGoodFileFails) {
  Bytes good = ExampleBytes();
  // Every prefix from 0 to 43 bytes must fail with a text and leave no root.
  for (size_t n = 0; n < good.size(); ++n) {
    std::string path = Path("cut.tree");
    Write(path, Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    void* r = nullptr;
    // Cleared so that a non-empty text proves this load set it.
    Error_Tree[0] = 0;
    EXPECT_NE(LoadInto(tree, path, r), 0) << n;
    EXPECT_NE(Error_Tree[0], 0) << n;
    EXPECT_EQ(GetRoot_Tree(tree), nullptr) << n;
  }
  void* r = nullptr;
  int32_t code = LoadInto(tree, Path("missing.tree"), r);
  EXPECT_NE(code, 0);
  // A failed open returns the I/O module's own error code.
  EXPECT_EQ(code, GetError_IOFiles());
  EXPECT_STREQ(Error_Tree, "Tree.Load - opening file failed");
}

// A loaded tree of thousands of records is edited as one built record by
// record: deleting, inserting and growing a child list give the same file,
// and releasing it all leaves its heap with nothing but the descriptor.
TEST_F(TreeFilesTest, LoadedTreesEditAndReleaseLikeBuiltOnes) {
  root = Create_Tree(tree, nullptr);
  *static_cast<RootRec*>(root) = {1000, 7, 0};
  for (int32_t v = 0; v < 3000; ++v) static_cast<LeafRec*>(Create_Tree(tree, root))->value = v;
  const std::string path = Path("many.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  TreeHandle back = NewTree("Back");
  void* r = nullptr;
  ASSERT_EQ(LoadInto(back, path, r), 0) << Error_Tree;
  EXPECT_EQ(LeafValues(r), LeafValues(root));
  int32_t misplaced = 0;
  // Each loaded child must know its own index, as a built one does.
  for (int32_t i = 1; i <= Entries_Tree(r); ++i) misplaced += GetEntry_Tree(Get_Tree(r, i)) != i;
  EXPECT_EQ(misplaced, 0);

  // Deletes from the end, every third entry (3000, 2997, …, 3), so the indices still to be visited
  // are unchanged; 2000 remain. One is then inserted at the front and 1100 appended, giving 3101.
  auto edit = [](TreeHandle t, void* top) {
    for (int32_t i = Entries_Tree(top); i >= 1; i -= 3) {
      void* leaf = Get_Tree(top, i);
      Delete_Tree(t, leaf);
    }
    static_cast<LeafRec*>(Insert_Tree(t, top, 1))->value = -1;
    for (int32_t v = 0; v < 1100; ++v) static_cast<LeafRec*>(Create_Tree(t, top))->value = 5000 + v;
  };
  edit(tree, root);
  edit(back, r);
  ASSERT_EQ(Entries_Tree(r), 3101);
  EXPECT_EQ(LeafValues(r), LeafValues(root));
  ASSERT_EQ(Store_TreeFiles(StrIn::C(Path("built.tree").c_str()), nullptr, tree, true), 0);
  ASSERT_EQ(Store_TreeFiles(StrIn::C(Path("loaded.tree").c_str()), nullptr, back, true), 0);
  // Both trees, edited alike, must store to identical bytes.
  EXPECT_EQ(Read(Path("loaded.tree")), Read(Path("built.tree")));

  Delete_Tree(back, r);
  int32_t segmentBytes = 0, segments = 0, freeBytes = 0, freeCount = 0;
  GetSize_Buffer(back->heap, segmentBytes, segments, freeBytes, freeCount);
  // After the root is deleted, the heap holds just the descriptor's allocation, so no record of
  // the loaded tree is left in use.
  EXPECT_EQ(segmentBytes - freeBytes, AllocationSize_Buffer(sizeof(TreeDescriptor)));
  Shutdown_Tree(back);
}

TEST_F(TreeFilesTest, BundleStoresAndLoadsAtAnOffset) {
  BuildExample();
  std::string path = Path("bundle.dat");
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, file));
  Bytes lead(100, 0xAB);
  int32_t n = 100;
  // 100 bytes of 0xAB before the tree, so every position is shifted by 100.
  ASSERT_TRUE(Write_IOBytes(file, n, lead.data()));
  int32_t length = 0;
  ASSERT_EQ(StoreToBundle_TreeFiles(file, 100, tree, length), 0) << Error_Tree;
  EXPECT_EQ(length, 44);
  EXPECT_EQ(tree->storedLength, 44);
  // 100 + 16: positions are absolute in the bundle.
  EXPECT_EQ(Header_Tree(root)->filePosition, 116);
  // A bundle store does not leave the tree holding a file.
  EXPECT_FALSE(tree->file.isOpen);
  n = 8;
  ASSERT_TRUE(Write_IOBytes(file, n, "trailing"));

  TreeHandle back = NewTree("Back");
  int32_t levels = 0;
  int32_t sizes[2];
  void* r = reinterpret_cast<void*>(1);
  // Offset 0 holds 0xAB bytes, not a tree; the load reports 0 and leaves r untouched.
  EXPECT_EQ(LoadFromBundle_TreeFiles(file, 0, back, levels, sizes, r), 0);
  EXPECT_EQ(r, reinterpret_cast<void*>(1));  // no tree there: untouched
  ASSERT_EQ(LoadFromBundle_TreeFiles(file, 100, back, levels, sizes, r), 0) << Error_Tree;
  EXPECT_TRUE(file.isOpen);
  int32_t position = 0;
  ASSERT_TRUE(GetPosition_IOBytes(file, position));
  // 100 + 44: the read stops right behind the tree.
  EXPECT_EQ(position, 144);  // right behind the tree
  EXPECT_EQ(static_cast<RootRec*>(r)->value, 7);
  EXPECT_EQ(LeafValues(r), (std::vector<int32_t>{11, 22}));
  Close_IOBytes(file);
  Bytes all = Read(path);
  // 100 leading + 44 tree + 8 trailing bytes.
  ASSERT_EQ(all.size(), 152u);
  EXPECT_EQ(Bytes(all.begin() + 100, all.begin() + 144), ExampleBytes());
  Shutdown_Tree(back);
}

// A tree in a bundle is read ahead in growing steps; one larger than the
// first steps, at an odd offset and followed by other bytes, loads whole
// and leaves the file right behind it.
TEST_F(TreeFilesTest, ABundledTreeLargerThanTheFirstReadsLoadsWhole) {
  root = Create_Tree(tree, nullptr);
  *static_cast<RootRec*>(root) = {1000, 7, 0};
  // 30000 leaves give 28 + 8 × 30000 = 240028 bytes, more than 3 × 65536.
  for (int32_t v = 0; v < 30000; ++v) static_cast<LeafRec*>(Create_Tree(tree, root))->value = v * 3;
  std::string path = Path("large.dat");
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, file));
  Bytes lead(101, 0xAB);
  int32_t n = 101;
  ASSERT_TRUE(Write_IOBytes(file, n, lead.data()));
  int32_t length = 0;
  ASSERT_EQ(StoreToBundle_TreeFiles(file, 101, tree, length), 0) << Error_Tree;
  ASSERT_GT(length, 3 * 65536);
  Bytes trailing(70000, 0xCD);
  n = int32_t(trailing.size());
  ASSERT_TRUE(Write_IOBytes(file, n, trailing.data()));

  TreeHandle back = NewTree("Back");
  int32_t levels = 0;
  int32_t sizes[2];
  void* r = nullptr;
  ASSERT_EQ(LoadFromBundle_TreeFiles(file, 101, back, levels, sizes, r), 0) << Error_Tree;
  int32_t position = 0;
  ASSERT_TRUE(GetPosition_IOBytes(file, position));
  // The position ends right behind the tree, not in the 70000 trailing bytes.
  EXPECT_EQ(position, 101 + length);
  EXPECT_EQ(LeafValues(r), LeafValues(root));
  Close_IOBytes(file);
  Shutdown_Tree(back);
}

TEST_F(TreeFilesTest, ListingWritesOneLinePerRecord) {
  BuildExample();
  std::string path = Path("list.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, true), 0);
  ResetDefaults_Hooks();
  List_TreeFiles(StrIn::C(path.c_str()));
  // The header line, then one line per record indented by level with its image offset and count,
  // then the total length.
  const std::vector<std::string> expected = {
      "  -> levels: 2;  sizes: 8, 4;  swap: FALSE; version: 1000",
      "level: 0;  file offset: 16;  children: 2",
      "  level: 1;  file offset: 28;  children: 0",
      "  level: 1;  file offset: 36;  children: 0",
      "total file length: 44",
  };
  EXPECT_EQ(DefaultLines_Hooks, expected);
  // A file of the other byte order: the flag in its Boolean form.
  Bytes be;
  be.insert(be.end(), {'T', 'r', 'e', 'e'});
  // The version 0x11223344 is listed in decimal, 287454020.
  for (int32_t v : {2, 8, 4, 0x11223344, 7, 0}) PutBE(be, v);
  Write(Path("be.tree"), be);
  ResetDefaults_Hooks();
  List_TreeFiles(StrIn::C(Path("be.tree").c_str()));
  ASSERT_FALSE(DefaultLines_Hooks.empty());
  EXPECT_EQ(DefaultLines_Hooks[0], "  -> levels: 2;  sizes: 8, 4;  swap:  TRUE; version: 287454020");
  // A level size of 2^31 - 1: the room the children need is counted in 64
  // bits, so the listing stops with its message.
  Bytes wide;
  // Builds the file from a hex text, two digits per byte.
  for (const char* hex = "656572540400000004000000ffffff7f00000000656572540000040000010000"; *hex; hex += 2)
    wide.push_back(static_cast<uint8_t>(std::stoi(std::string(hex, 2), nullptr, 16)));
  Write(Path("wide.tree"), wide);
  ResetDefaults_Hooks();
  List_TreeFiles(StrIn::C(Path("wide.tree").c_str()));
  // After the root line the listing stops with error 11 instead of listing children.
  ASSERT_EQ(DefaultLines_Hooks.size(), 3u);
  EXPECT_EQ(DefaultLines_Hooks[1], "level: 0;  file offset: 24;  children: 256");
  EXPECT_EQ(DefaultLines_Hooks[2], "Error 11: number of children too large!");
  ResetDefaults_Hooks();
  // A missing file gives only error 1.
  List_TreeFiles(StrIn::C(Path("none.tree").c_str()));
  EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"Error 1: file not opened."});
  // Eight bytes with a wrong start give only error 3.
  Write(Path("bad.tree"), Bytes{'A', 'B', 'C', 'D', 0, 0, 0, 0});
  ResetDefaults_Hooks();
  List_TreeFiles(StrIn::C(Path("bad.tree").c_str()));
  EXPECT_EQ(DefaultLines_Hooks,
            std::vector<std::string>{"Error 3: File does not start with \"Tree\" !"});
}

TEST_F(TreeFilesTest, ReplacingATreeClosesTheOldTreesFile) {
  BuildExample();
  std::string path = Path("old.tree");
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, tree, false), 0);
  IOHandle probe;
  // Opening for writing fails while the tree keeps its stored file open.
  EXPECT_FALSE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite, probe));
  TreeHandle fresh = NewTree("Fresh");
  void* freshRoot = Create_Tree(fresh, nullptr);
  // The fresh tree replaces the old one, which is deleted, and its heap is then the one registered
  // under the old name.
  ASSERT_TRUE(ReplaceDelete_Tree(fresh, freshRoot, tree, root));
  EXPECT_EQ(Lookup_Buffer("/User/Test"), tree->heap);
  // The old tree's kept-open file went with it: a sole writer may open it.
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite, probe));
  Close_IOBytes(probe);
}

// The corpus of the loader's fuzzer: each file loads or fails cleanly.
TEST_F(TreeFilesTest, FuzzCorpusLoadsOrFailsCleanly) {
  // GALVORA_FIXTURES comes from the build; without a corpus the test is skipped instead of
  // failing.
  fs::path corpus = fs::path(GALVORA_FIXTURES) / "treefile-corpus";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    ++files;
    const std::string path = entry.path().string();
    // A three-level tree, so corpus files of up to three levels can load.
    const int32_t mem[3] = {16, 8, 4};
    const int32_t file[3] = {8, 4, 4};
    TreeHandle t = Define_Tree("Corpus", 3, mem, file, nullptr, nullptr, nullptr);
    int32_t levels = 0;
    int32_t sizes[3] = {0, 0, 0};
    void* r = nullptr;
    // Cleared so a failing load must set its own text.
    Error_Tree[0] = 0;
    int32_t code = Load_TreeFiles(StrIn::C(path.c_str()), nullptr, t, levels, sizes, r);
    // On success a root must exist; on failure there is no root and there is an error text.
    if (code == 0) {
      EXPECT_NE(r, nullptr) << path;
    } else {
      EXPECT_EQ(r, nullptr) << path;
      EXPECT_NE(Error_Tree[0], 0) << path;
    }
    ResetDefaults_Hooks();
    // Listing any corpus file yields at least one line, even when it is only an error.
    List_TreeFiles(StrIn::C(path.c_str()));
    EXPECT_FALSE(DefaultLines_Hooks.empty()) << path;
    Shutdown_Tree(t);
  }
  EXPECT_GE(files, 5);
}

}  // namespace
