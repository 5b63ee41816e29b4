/*
 * Tests a store of numbered method texts: adding, reading, deleting and block reuse, growth of its
 * entry vector, and writing entries to a file in full or appending only the new ones. It also
 * covers loading them back from a file or from an item of a bundle file, and the messages and
 * state left on bad input. Each test runs in a temp folder with a fresh store created in SetUp and
 * shut down in TearDown. Store and load calls are given a name ending in .dat, while the bytes are
 * found under the same name ending in .mth, which File reads by default. Form builds the expected
 * bytes independently of the store, so files can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/TempFolderFixture.h"
#include "records/MethodProcs.h"

namespace {

std::string Text(int n, char c) { return std::string(n, c); }

class MethodStoreTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    InitModule_Buffer();
    InitModule_MethodBase();
    // ASSERT in SetUp stops the test when creation fails, so no test body runs with a null store.
    ASSERT_TRUE(Create_MethodProcs(store, "Methods.VR", message)) << message;
  }
  void TearDown() override {
    Shutdown_MethodProcs(store);
    TempFolderFixture::TearDown();
  }
  int32_t Add(const std::string& text) {
    int32_t index = -1;
    // The length passed includes the terminating NUL. The index returned is the entry's 1-based
    // number.
    EXPECT_TRUE(AddMethod_MethodProcs(store, text.c_str(), int32_t(text.size()) + 1, index, message)) << message;
    return index;
  }
  std::string Get(int32_t index) {
    char text[4096] = "";
    int32_t length = 0;
    EXPECT_TRUE(GetMethod_MethodProcs(store, index, text, sizeof text, length, message)) << message;
    // Cuts the text at the first NUL within the reported length, which drops any zero filler
    // copied from the block.
    return std::string(text, strnlen(text, length));
  }
  std::vector<uint8_t> File(const char* name = "exp.mth") {
    std::string s = temp_folder::Slurp(tmp + name);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  // The file form of entries, built independently: size, then text, NUL
  // and zero filler up to the size.
  static std::vector<uint8_t> Form(const std::vector<std::string>& texts) {
    std::vector<uint8_t> out;
    for (auto& t : texts) {
      // The size is the text plus its NUL, rounded up to a multiple of 16. For example, 100
      // characters give 101 and then 112; "CV 0.1" gives 7 and then 16.
      int32_t size = int32_t((t.size() + 1 + 15) / 16 * 16);
      uint8_t raw[4];
      // The 4-byte size is copied in host byte order.
      std::memcpy(raw, &size, 4);
      out.insert(out.end(), raw, raw + 4);
      std::vector<uint8_t> block(size, 0);
      std::memcpy(block.data(), t.data(), t.size());
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }

  MethodStore* store = nullptr;
  char message[256] = "";
};

// A zero-length add succeeds, returns index 0 and adds no entry. Real adds are numbered from 1,
// and their block sizes follow Form's rounding.
TEST_F(MethodStoreTest, AddGetAndSizes) {
  int32_t index = 99;
  EXPECT_TRUE(AddMethod_MethodProcs(store, "x", 0, index, message));
  EXPECT_EQ(0, index);
  EXPECT_EQ(0, GetEntries_MethodProcs(store));
  EXPECT_EQ(1, Add(Text(100, 'a')));
  EXPECT_EQ(112, store->vector[0].size);
  EXPECT_EQ(2, Add("CV 0.1"));
  EXPECT_EQ(16, store->vector[1].size);
  EXPECT_EQ(Text(100, 'a'), Get(1));
  // A small destination gets only its size.
  char small[10];
  int32_t length = 0;
  EXPECT_TRUE(GetMethod_MethodProcs(store, 1, small, sizeof small, length, message));
  // A destination of 10 bytes receives 10, not the 100-character text.
  EXPECT_EQ(10, length);
  EXPECT_TRUE(GetMethod_MethodProcs(store, 0, small, sizeof small, length, message));
  // Index 0 names no entry, yet the call still returns true, with length 0.
  EXPECT_EQ(0, length);
  EXPECT_TRUE(GetMethod_MethodProcs(store, 1, small, sizeof small, length, message));
  // A null store counts as empty rather than failing.
  EXPECT_EQ(0, GetEntries_MethodProcs(nullptr));
}

// Each call must return false and write exactly the expected message. In the last case, Create
// must also set the pointer to null, because the lambda returns true while the non-null starting
// value remains.
TEST_F(MethodStoreTest, Messages) {
  struct Case {
    const char* expected;
    bool (*op)(MethodStore*, StrOut);
  } cases[] = {
      {"Methods: Add - NIL handle",
       [](MethodStore*, StrOut m) { int32_t i; return AddMethod_MethodProcs(nullptr, "a", 2, i, m); }},
      {"Methods: Get - NIL handle",
       [](MethodStore*, StrOut m) { char d[4]; int32_t l; return GetMethod_MethodProcs(nullptr, 1, d, 4, l, m); }},
      {"Methods: Get - block does not exist",
       [](MethodStore* s, StrOut m) { char d[4]; int32_t l; return GetMethod_MethodProcs(s, 1, d, 4, l, m); }},
      {"Loading methods: descriptor is NIL",
       [](MethodStore*, StrOut m) { IOHandle h; return LoadFromFile_MethodProcs(nullptr, "a.dat", h, {}, false, m); }},
      {"Appending methods: descriptor is NIL",
       [](MethodStore*, StrOut m) { return AppendToFile_MethodProcs(nullptr, "a.dat", nullptr, m); }},
      {"Methods: Create - empty heap name",
       [](MethodStore*, StrOut m) { MethodStore* s = (MethodStore*)1; bool r = Create_MethodProcs(s, "", m); return r || s; }},
  };
  for (auto& c : cases) {
    char m[256] = "";
    EXPECT_FALSE(c.op(store, StrOut(m, 255))) << c.expected;
    EXPECT_STREQ(c.expected, m);
  }
}

// With 1024 entries the capacity is 1024, and the next add raises it by another 1024. Entries keep
// their 1-based numbers across the growth.
TEST_F(MethodStoreTest, VectorGrowsBy1024AndEntriesKeepTheirNumbers) {
  for (int i = 1; i <= 1024; ++i) Add("m" + std::to_string(i));
  EXPECT_EQ(1024, store->capacity);
  EXPECT_EQ(1025, Add("m1025"));
  EXPECT_EQ(2048, store->capacity);
  EXPECT_EQ("m1", Get(1));
  EXPECT_EQ("m1024", Get(1024));
  EXPECT_EQ("m1025", Get(1025));
}

// Deleting entry 2 moves "third" down to number 2, while indexes 0 and 3 (past the end) change
// nothing. The freed 48-byte block (40 characters plus NUL rounds to 48) is reused by the next
// add, since "fits" needs only 16.
TEST_F(MethodStoreTest, DeleteMovesLaterEntriesDownAndItsBlockIsReused) {
  Add("first");
  Add(Text(40, 'b'));
  Add("third");
  void* deleted = store->vector[1].block;
  Delete_MethodProcs(store, 2);
  EXPECT_EQ(2, GetEntries_MethodProcs(store));
  EXPECT_EQ("third", Get(2));
  Delete_MethodProcs(store, 0);
  Delete_MethodProcs(store, 3);
  EXPECT_EQ(2, GetEntries_MethodProcs(store));
  EXPECT_EQ(3, Add("fits"));
  EXPECT_EQ(deleted, store->vector[2].block);
  EXPECT_EQ(48, store->vector[2].size);
  EXPECT_EQ("fits", Get(3));
  // A block too small for the next text is given back and a new one taken.
  Delete_MethodProcs(store, 3);
  EXPECT_EQ(3, Add(Text(60, 'c')));
  // 61 bytes rounds to 64, which is more than the freed 48-byte block, so a new block is taken.
  EXPECT_EQ(64, store->vector[2].size);
  EXPECT_EQ(Text(60, 'c'), Get(3));
}

// StoreToFile writes every entry; AppendToFile then adds only the entries added since, leaving the
// earlier bytes untouched. A second store then loads the file, and loading it again doubles its
// entries.
TEST_F(MethodStoreTest, FileFormAndAppendingOnlyTheNewEntries) {
  std::vector<std::string> texts = {Text(100, 'a'), "second", "third"};
  for (auto& t : texts) Add(t);
  ASSERT_TRUE(StoreToFile_MethodProcs(store, "exp.dat", nullptr, false, message)) << message;
  std::vector<uint8_t> three = File();
  EXPECT_EQ(Form(texts), three);
  // Each entry is a 4-byte size plus its block: 112 bytes for the 100-character text and 16 for
  // each short one, 148 in all.
  EXPECT_EQ(4 + 112 + 4 + 16 + 4 + 16, int(three.size()));
  // The first byte of the first size field is 112, its low byte on a little-endian host.
  EXPECT_EQ(112, three[0]);
  Add("fourth");
  Add(Text(30, 'e'));
  ASSERT_TRUE(AppendToFile_MethodProcs(store, "exp.dat", nullptr, message)) << message;
  std::vector<uint8_t> five = File();
  std::vector<uint8_t> tail = Form({"fourth", Text(30, 'e')});
  ASSERT_EQ(three.size() + tail.size(), five.size());
  EXPECT_TRUE(std::equal(three.begin(), three.end(), five.begin()));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), five.begin() + three.size()));
  EXPECT_TRUE(AppendToFile_MethodProcs(store, "exp.dat", nullptr, message));  // nothing new
  EXPECT_EQ(five, File());
  // StoreToFile with false leaves the file open (the next test shows that true closes it), so it
  // is closed before another store reads it.
  CloseFile_MethodProcs(store);

  MethodStore* other = nullptr;
  ASSERT_TRUE(Create_MethodProcs(other, "Other.VR", message));
  IOHandle none;
  // An empty handle and an empty item select a plain file load rather than a bundle item.
  ASSERT_TRUE(LoadFromFile_MethodProcs(other, "exp.dat", none, {}, false, message)) << message;
  ASSERT_EQ(5, GetEntries_MethodProcs(other));
  char text[256];
  int32_t length;
  GetMethod_MethodProcs(other, 4, text, sizeof text, length, message);
  EXPECT_STREQ("fourth", text);
  // Loading again appends, as a merge does.
  ASSERT_TRUE(LoadFromFile_MethodProcs(other, "exp.dat", none, {}, false, message));
  EXPECT_EQ(10, GetEntries_MethodProcs(other));
  Shutdown_MethodProcs(other);
  // Shutdown also sets the caller's pointer to null.
  EXPECT_EQ(nullptr, other);
}

// After a delete, the append rewrites all remaining entries from the start of the file and cuts
// the file behind them, so the deleted entry's bytes are gone.
TEST_F(MethodStoreTest, DeletedEntriesRewriteTheFileFromItsStart) {
  Add("one");
  Add(Text(50, 'x'));
  Add("three");
  ASSERT_TRUE(AppendToFile_MethodProcs(store, "exp.dat", nullptr, message));  // first append writes all
  EXPECT_EQ(Form({"one", Text(50, 'x'), "three"}), File());
  Delete_MethodProcs(store, 2);
  ASSERT_TRUE(AppendToFile_MethodProcs(store, "exp.dat", nullptr, message));
  EXPECT_EQ(Form({"one", "three"}), File());  // cut behind the rewritten entries
  ASSERT_TRUE(StoreToFile_MethodProcs(store, "exp.dat", nullptr, true, message));
  EXPECT_FALSE(store->file.isOpen);
}

// A missing file loads as success, with no entries and the message untouched. Storing an empty
// store creates no file.
TEST_F(MethodStoreTest, MissingFileAndEmptyStore) {
  IOHandle none;
  Assign_Strings(message, "untouched");
  EXPECT_TRUE(LoadFromFile_MethodProcs(store, "nothing.dat", none, {}, false, message));
  EXPECT_EQ(0, GetEntries_MethodProcs(store));
  EXPECT_STREQ("untouched", message);
  EXPECT_TRUE(StoreToFile_MethodProcs(store, "nothing.dat", nullptr, true, message));
  int32_t length;
  EXPECT_FALSE(Lookup_IOBase("nothing.mth", length));
}

TEST_F(MethodStoreTest, BundleItem) {
  Add("alpha");
  Add("beta");
  IOHandle bundle;
  ASSERT_TRUE(Open_IOBytes("b.dat", nullptr, IORead | IOWrite | IOCreate, bundle));
  int32_t bytes = 0;
  ASSERT_TRUE(StoreToBundle_MethodProcs(store, bundle, 256, bytes, message));
  // Two entries of 4 + 16 bytes each give 40 bytes.
  EXPECT_EQ(40, bytes);
  MethodStore* other = nullptr;
  ASSERT_TRUE(Create_MethodProcs(other, "Other.VR", message));
  // The expected counts show that 20 bytes hold one entry and 40 hold both; the item with 8 as its
  // first value and the zero-length item add nothing.
  struct { MethodBundleItem item; int32_t entries; } cases[] = {
      {{8, 256, 40}, 0}, {{10, 256, 0}, 0}, {{10, 256, 20}, 1}, {{10, 256, 40}, 2},
  };
  for (auto& c : cases) {
    // The item's values come from the case, and the bundle handle stays the one StoreToBundle
    // wrote into.
    EXPECT_TRUE(LoadFromFile_MethodProcs(other, "", bundle, c.item, true, message)) << message;
    EXPECT_EQ(c.entries, GetEntries_MethodProcs(other));
    while (GetEntries_MethodProcs(other) > 0) Delete_MethodProcs(other, 1);
  }
  EXPECT_TRUE(bundle.isOpen);  // the bundle stays open
  Close_IOBytes(bundle);
  Shutdown_MethodProcs(other);
}

// Damaged files: the load fails with a message and the store keeps exactly
// what it held before.
TEST_F(MethodStoreTest, DamagedFilesLeaveTheStoreAsItWas) {
  Add("kept");
  // Builds a size field followed by `bytes` filler bytes, so the size can disagree with the data
  // that follows.
  auto entry = [](int32_t size, int32_t bytes) {
    std::vector<uint8_t> e(4 + bytes, 'q');
    std::memcpy(e.data(), &size, 4);
    return e;
  };
  // Each damaged tail comes after one valid entry, so a load fails only after reading something,
  // and the store must still hold only "kept".
  std::vector<uint8_t> good = Form({"ok"});
  struct { const char* what; std::vector<uint8_t> file; const char* message; } cases[] = {
      {"size past the end", entry(64, 16), "Loading methods: entry size out of range"},
      {"negative size", entry(-16, 16), "Loading methods: entry size out of range"},
      {"huge size", entry(0x7FFFFFF0, 16), "Loading methods: entry size out of range"},
      {"zero size", entry(0, 16), "Loading methods: entry size out of range"},
      {"size cut short", std::vector<uint8_t>{16, 0}, "Loading methods: entry size cut short"},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> file = good;
    file.insert(file.end(), c.file.begin(), c.file.end());
    temp_folder::Put(tmp + "bad.mth", std::string(file.begin(), file.end()));
    IOHandle none;
    Clear_Strings(message);
    EXPECT_FALSE(LoadFromFile_MethodProcs(store, "bad.dat", none, {}, false, message)) << c.what;
    EXPECT_STREQ(c.message, message) << c.what;
    EXPECT_EQ(1, GetEntries_MethodProcs(store)) << c.what;
    EXPECT_EQ("kept", Get(1));
  }
  // A bundle item longer than the file: the read fails, nothing is added.
  IOHandle bundle;
  // The bundle is 256 zero bytes followed by one 20-byte entry, 276 bytes in all, so an item
  // asking for 200 bytes runs past the end.
  temp_folder::Put(tmp + "b.dat", std::string(256, '\0') + std::string(good.begin(), good.end()));
  ASSERT_TRUE(Open_IOBytes("b.dat", nullptr, IORead, bundle));
  EXPECT_FALSE(LoadFromFile_MethodProcs(store, "", bundle, {10, 256, 200}, true, message));
  EXPECT_EQ(1, GetEntries_MethodProcs(store));
  // A negative second value in the item also makes the load fail without adding anything.
  EXPECT_FALSE(LoadFromFile_MethodProcs(store, "", bundle, {10, -5, 20}, true, message));
  EXPECT_EQ(1, GetEntries_MethodProcs(store));
  Close_IOBytes(bundle);
}

}  // namespace
