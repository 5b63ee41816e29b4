/*
 * Tests the online analysis tree at its three levels: root (0), method (1) and function (2). It
 * covers default methods, graphs and functions, and converting method and function records between
 * memory form and file form, in both the host's byte order and the swapped one. The fixture points
 * every display slot at trace kind 1, with an enumerator equal to the slot index, names each
 * function "K" plus its kind, and restores the setup and hooks afterwards. Wide lists the
 * multi-byte fields of each file record, so Swapped can build the other byte order and compare the
 * two reads. A file read takes a buffer that starts with the file image and has room for the
 * memory record, and converts it in that buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "records/RecordHooks.h"
#include "state/Setup.h"
#include "tests/records/Layout.h"

namespace {

class OnlineTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_Tree();
    InitModule_OnlineFile();
    savedControl = Settings_Setup.OnlineControl;
    std::memcpy(savedKind, Settings_Setup.TcKind, sizeof savedKind);
    std::memcpy(savedEnum, Settings_Setup.TcEnumerator, sizeof savedEnum);
    for (int s = 0; s < kSlots_Setup; ++s) {  // slot s+1 shows trace kind 1, enumerator s
      Settings_Setup.TcKind[s] = 1;
      Settings_Setup.TcEnumerator[s] = int16_t(s);
    }
    // Labels come from the kind alone (kind 8 gives "K8"), so tests can compare Label without
    // knowing any function names.
    FunctionName_OnlineProcs = [](OnlineFunction& f) {
      std::snprintf(f.Label, sizeof f.Label, "K%d", f.Kind);
    };
    ResetDefaults_Hooks();
    Asked_RecordHooks.clear();
  }
  void TearDown() override {
    Settings_Setup.OnlineControl = savedControl;
    std::memcpy(Settings_Setup.TcKind, savedKind, sizeof savedKind);
    std::memcpy(Settings_Setup.TcEnumerator, savedEnum, sizeof savedEnum);
    FunctionName_OnlineProcs = nullptr;
    YesNo_RecordHooks = nullptr;
    Asked_RecordHooks.clear();
    ResetDefaults_Hooks();
    InitModule_OnlineFile();
  }
  int8_t savedControl = 0;
  int8_t savedKind[kSlots_Setup];
  int16_t savedEnum[kSlots_Setup];
};

TEST_F(OnlineTreeTest, MethodNamesAndGraphDefaults) {
  InitModule_OnlineTree();
  // Three levels match the level numbers passed to the file callbacks: 0 for the root, 1 for a
  // method and 2 for a function.
  TreeHandle t = Define_Tree("OnlineTest.VR", 3, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                             RamToFile_OnlineFile, RecordInit_OnlineFile);
  ASSERT_NE(nullptr, t);
  auto* root = static_cast<OnlineRoot*>(Create_Tree(t, nullptr));
  FillDefaultRoot_OnlineProcs(root);
  // FillDefaultRoot_OnlineProcs writes version 11 into the root.
  EXPECT_EQ(11, root->Version);
  Settings_Setup.OnlineControl = 0;
  OnlineMethod* m = nullptr;
  for (int i = 0; i < 3; ++i) {
    m = static_cast<OnlineMethod*>(Create_Tree(t, root));
    FillDefaultMethod_OnlineProcs(root, m);
  }
  // With OnlineControl 0, a new method is named "Def-" plus its count, so the third is "Def-3".
  // With kAssignedControl_OnlineProcs the name becomes "unnamed".
  EXPECT_STREQ("Def-3", m->Name);
  Settings_Setup.OnlineControl = kAssignedControl_OnlineProcs;
  FillDefaultMethod_OnlineProcs(root, m);
  EXPECT_STREQ("unnamed", m->Name);
  const OnlineGraph& g = m->Graphs[15];
  EXPECT_TRUE(g.Overlay && g.OverlaySweeps && !g.Active);
  EXPECT_EQ(2, g.XScaling.ScaleMode);
  EXPECT_EQ(5, g.YScaling.NiceTics);
  EXPECT_EQ(1.0, g.YScaling.LastMax);
  const uint16_t colors[4][3] = {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}, {0, 0xFFFF, 0}, {0, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(0, std::memcmp(colors[k], g.Entries[k].Color, 6)) << k;
    EXPECT_EQ(3, g.Entries[k].MarkerKind);
  }
  Shutdown_Tree(t);
}

TEST_F(OnlineTreeTest, FunctionDefaultsByKind) {
  struct { uint8_t kind; int16_t rightOp; bool doFit; uint8_t cursorSource; } cases[] = {
      {13, 0, true, 0}, {8, 1, true, 0}, {7, 1, true, 0}, {105, 0, true, 0},
      {39, 1, false, 1}, {78, 1, false, 1}, {53, 0, true, 0}, {25, 1, false, 1},
  };
  for (auto& c : cases) {
    OnlineFunction f;
    // 0x5A filler shows that every checked field is written by the default fill and not left over.
    std::memset(&f, 0x5A, sizeof f);
    FillDefaultFunction_OnlineProcs(&f, c.kind);
    // RightOp, DoFit and CursorSource vary by kind. LeftOp, RBound, Notebook and the empty name
    // are the same for every kind.
    EXPECT_EQ(c.rightOp, f.RightOp) << int(c.kind);
    EXPECT_EQ(c.doFit, f.DoFit) << int(c.kind);
    EXPECT_EQ(c.cursorSource, f.CursorSource) << int(c.kind);
    EXPECT_EQ(1, f.LeftOp);
    EXPECT_EQ(1.0, f.RBound);
    EXPECT_TRUE(f.Notebook);
    EXPECT_EQ('\0', f.Name[0]);
    EXPECT_EQ("K" + std::to_string(c.kind), std::string(f.Label));
  }
}

// The multi-byte fields of each record (offset, width): swapping them turns
// a file of one byte order into the other.
std::vector<std::pair<int, int>> Wide(int level) {
  std::vector<std::pair<int, int>> w;
  if (level == 0) return {{0, 4}, {4, 4}, {44, 4}};
  if (level == 2)
    return {{0, 4}, {44, 2}, {46, 2}, {48, 8}, {56, 8}, {64, 8}, {72, 4}, {76, 4}, {80, 2}, {86, 2}, {92, 4},
            {162, 2}, {164, 2}};
  w.push_back({0, 4});
  w.push_back({1868, 4});
  for (int i = 0; i < 12; ++i) {
    // A method holds 12 graphs of 152 bytes starting at offset 40. Graph 7, for example, starts at
    // 40 + 152 × 7 = 1104, and its entry 3 begins at 1104 + 88 + 48 = 1240.
    const int g = 40 + 152 * i;
    // Each graph has two scaling blocks, at +8 and +48, each holding three 8-byte fields followed
    // by two 2-byte fields.
    for (int s : {g + 8, g + 48}) {
      w.push_back({s, 8});
      w.push_back({s + 8, 8});
      w.push_back({s + 16, 8});
      w.push_back({s + 24, 2});
      w.push_back({s + 26, 2});
    }
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 6; ++k) w.push_back({g + 88 + 16 * j + 2 * k, 2});
    // Four arrays of 12 eight-byte values start at 2256, 2352, 2448 and 2544, 96 bytes apart, one
    // value per graph.
    for (int a : {2256, 2352, 2448, 2544}) w.push_back({a + 8 * i, 8});
  }
  return w;
}

std::vector<uint8_t> Swapped(const void* image, int size, int level) {
  std::vector<uint8_t> out(static_cast<const uint8_t*>(image), static_cast<const uint8_t*>(image) + size);
  // Reversing each listed field in place converts between the two byte orders; all other bytes are
  // left as they are.
  for (auto [o, n] : Wide(level)) std::reverse(out.begin() + o, out.begin() + o + n);
  return out;
}

OnlineMethod SampleMethod() {
  OnlineMethod m;
  std::memset(&m, 0, sizeof m);
  FillDefaultMethod_OnlineProcs(nullptr, &m);
  std::strcpy(m.Name, "CV");
  m.Mark = 3;
  m.SharedX2 = true;
  // Every value of graph i is built from i, so a misplaced graph shows up on read-back. All 16
  // graphs are set, though only the first 12 are expected back.
  for (int i = 0; i < 16; ++i) {
    OnlineGraph& g = m.Graphs[i];
    g.Active = true;
    std::snprintf(g.Title, sizeof g.Title, "graph %d", i);
    g.XScaling.Min = -1.5 * i;
    g.YScaling.LastMax = 4.0 + i;
    g.YScaling.Tics = int16_t(i);
    g.Entries[3].XFunction = int16_t(i + 2);
    g.Entries[2].Used = true;
  }
  return m;
}

// Checks a few fields at fixed file offsets, then reads the image both as written and
// byte-swapped. Both reads must give the stored values for graphs 0 to 11 and zeros for graphs 12
// to 15 and for NiceTics. LoadResult_OnlineFile must be 1 for the host order and 2 for the swapped
// one.
TEST_F(OnlineTreeTest, MethodRecordReadBackInBothOrdersWithoutItsUnstoredParts) {
  OnlineMethod m = SampleMethod();
  void* image = nullptr;
  ASSERT_TRUE(RamToFile_OnlineFile(&m, 1, image));
  const uint8_t* b = static_cast<const uint8_t*>(image);
  EXPECT_EQ(0, std::memcmp(b + 4, "CV", 3));
  EXPECT_EQ(1, b[37]);
  EXPECT_EQ(0, std::memcmp(b + 1872 + 32 * 11, "graph 11", 9));
  double lastMax;
  // Offset 2544 + 8 × 5 is graph 5's value in the last per-graph array: LastMax 4.0 + 5 = 9.
  std::memcpy(&lastMax, b + 2544 + 8 * 5, 8);
  EXPECT_EQ(9.0, lastMax);
  int16_t x;
  // This is the first field of graph 7's entry 3, XFunction 7 + 2 = 9.
  std::memcpy(&x, b + 40 + 152 * 7 + 88 + 48, 2);
  EXPECT_EQ(9, x);
  const std::vector<uint8_t> own(b, b + kMethodFileSize_OnlineFile);
  for (bool swap : {false, true}) {
    std::vector<uint8_t> file = swap ? Swapped(own.data(), kMethodFileSize_OnlineFile, 1) : own;
    // The record has room for the memory form, and its 0xEE filler exposes any memory field the
    // read leaves unset.
    std::vector<uint8_t> record(sizeof(OnlineMethod) + kMethodFileSize_OnlineFile, 0xEE);
    std::memcpy(record.data(), file.data(), file.size());
    ASSERT_TRUE(FileToRam_OnlineFile(record.data(), 1, kMethodFileSize_OnlineFile, swap));
    OnlineMethod got;
    std::memcpy(&got, record.data(), sizeof got);
    EXPECT_STREQ("CV", got.Name);
    EXPECT_EQ(3, got.Mark);
    EXPECT_TRUE(got.SharedX2);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(-1.5 * i, got.Graphs[i].XScaling.Min);
      EXPECT_EQ(4.0 + i, got.Graphs[i].YScaling.LastMax);
      EXPECT_EQ(i, got.Graphs[i].YScaling.Tics);
      EXPECT_EQ(i + 2, got.Graphs[i].Entries[3].XFunction);
      EXPECT_EQ(0, std::memcmp(m.Graphs[i].Entries[1].Color, got.Graphs[i].Entries[1].Color, 6));
      EXPECT_EQ(0, got.Graphs[i].YScaling.NiceTics);
    }
    for (int i = 12; i < 16; ++i) {
      EXPECT_FALSE(got.Graphs[i].Active);
      EXPECT_EQ('\0', got.Graphs[i].Title[0]);
      EXPECT_EQ(0.0, got.Graphs[i].YScaling.LastMax);
    }
    EXPECT_EQ(swap ? 2 : 1, LoadResult_OnlineFile);
  }
}

TEST_F(OnlineTreeTest, FunctionRecordWithTraceReferencesAndConversions) {
  OnlineFunction f;
  std::memset(&f, 0, sizeof f);
  FillDefaultFunction_OnlineProcs(&f, 8);
  std::strcpy(f.Name, "peak");
  // Slot 5 shows enumerator 4, so the file keeps 5; its trace kind goes into byte 89.
  f.YTrace = 5;
  f.Constant = 2.5;
  f.TargetVal = 7;
  void* image = nullptr;
  ASSERT_TRUE(RamToFile_OnlineFile(&f, 2, image));
  const uint8_t* b = static_cast<const uint8_t*>(image);
  int16_t e;
  std::memcpy(&e, b + 80, 2);
  EXPECT_EQ(5, e);  // enumerator 4 + 1
  // Byte 89 holds the slot's trace kind, byte 85 is 1 once a name is set, and byte 82 holds the
  // function kind.
  EXPECT_EQ(1, b[89]);
  EXPECT_EQ(1, b[85]);
  EXPECT_EQ(8, b[82]);
  const std::vector<uint8_t> own(b, b + 168);
  for (bool swap : {false, true}) {
    std::vector<uint8_t> file = swap ? Swapped(own.data(), 168, 2) : own;
    std::vector<uint8_t> record(sizeof(OnlineFunction) + 168);
    std::memcpy(record.data(), file.data(), 168);
    ASSERT_TRUE(FileToRam_OnlineFile(record.data(), 2, 168, swap));
    OnlineFunction got;
    std::memcpy(&got, record.data(), sizeof got);
    EXPECT_STREQ("peak", got.Name);
    EXPECT_EQ(5, got.YTrace);
    EXPECT_EQ(2.5, got.Constant);
    EXPECT_EQ(7, got.TargetVal);
    EXPECT_STREQ("K8", got.Label);
  }
  // Kind 69 becomes a mean over the whole trace; kinds 51 and 66 move the
  // constant into LeftOp; a cleared name-valid byte clears the name.
  struct { uint8_t kind; uint8_t newKind; double constant; int16_t leftOp; uint8_t cursorSource; } cases[] = {
      {69, 10, 0.0, 1, 1}, {51, 51, 0.0, 3, 0}, {66, 66, 0.0, 3, 0},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> file = own;
    // Each case clears byte 85 and puts 3.4 at offset 64. For kinds 51 and 66 that value becomes
    // LeftOp 3 and Constant is zeroed; kind 69 is read as kind 10 with CursorSource 1.
    file[82] = c.kind;
    file[85] = 0;
    double three = 3.4;
    std::memcpy(file.data() + 64, &three, 8);
    std::vector<uint8_t> record(sizeof(OnlineFunction) + 168);
    std::memcpy(record.data(), file.data(), 168);
    ASSERT_TRUE(FileToRam_OnlineFile(record.data(), 2, 168, false));
    OnlineFunction got;
    std::memcpy(&got, record.data(), sizeof got);
    EXPECT_EQ(c.newKind, got.Kind);
    EXPECT_EQ('\0', got.Name[0]);
    if (c.kind != 69) {
      EXPECT_EQ(c.leftOp, got.LeftOp);
      EXPECT_EQ(c.constant, got.Constant);
    } else {
      EXPECT_EQ(c.cursorSource, got.CursorSource);
    }
  }
}

// Builds a 64-byte root image with the version at offset 0 and the slots byte at offset 41, and
// checks whether the level-0 read accepts it.
void ReadRoot(int32_t version, uint8_t slots, bool expectOk) {
  Layout l(64);
  l.I32(0, version);
  l.I8(41, slots);
  std::vector<uint8_t> record(sizeof(OnlineRoot) + 64);
  std::memcpy(record.data(), l.data(), 64);
  EXPECT_EQ(expectOk, FileToRam_OnlineFile(record.data(), 0, 64, false)) << version;
}

// Records of random bytes: the read of the host's order and the read of the
// reversed image in the reversed order give the same record, and what is
// written of it reads back as the same record.
TEST_F(OnlineTreeTest, RandomRecordsReadAlikeInBothOrdersAndWriteBack) {
  // A root read sets state that later function reads use (see the version-10 case below), so a
  // version-11 root with 32 slots is read first.
  ReadRoot(11, 32, true);
  uint32_t seed = 12345;
  // A fixed linear congruential generator makes the random bytes the same on every run.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  auto read = [](std::vector<uint8_t> file, int level, bool swap) {
    const size_t ram = level == 1 ? sizeof(OnlineMethod) : sizeof(OnlineFunction);
    std::vector<uint8_t> record(ram + file.size(), 0xEE);
    std::memcpy(record.data(), file.data(), file.size());
    EXPECT_TRUE(FileToRam_OnlineFile(record.data(), level, int32_t(file.size()), swap));
    // Only the memory form is kept for comparison, not the image left after it.
    record.resize(ram);
    return record;
  };
  for (int level : {1, 2}) {
    const int size = level == 1 ? kMethodFileSize_OnlineFile : kFunctionFileSize_OnlineFile;
    const int crc = level == 1 ? 1868 : 92;
    for (int round = 0; round < 100; ++round) {
      std::vector<uint8_t> own(size_t(size), 0);
      // Half the bytes 0, so that flags are read both ways.
      for (uint8_t& b : own) {
        const uint32_t v = next() >> 16;
        b = (v & 1) ? uint8_t(v >> 8) : 0;
      }
      // The 4 bytes at offset 1868 (method) or 92 (function) are zeroed, so they never hold random
      // data.
      std::memset(own.data() + crc, 0, 4);
      const std::vector<uint8_t> got = read(own, level, false);
      // The host-order read of the image and the swapped read of its reversed copy must give
      // identical memory records.
      ASSERT_EQ(got, read(Swapped(own.data(), size, level), level, true)) << level << " " << round;
      std::vector<uint8_t> copy = got;
      void* image = nullptr;
      ASSERT_TRUE(RamToFile_OnlineFile(copy.data(), level, image));
      const std::vector<uint8_t> written(static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + size);
      // Writing the record and reading the written image again must give the same record, so no
      // stored field is lost.
      EXPECT_EQ(read(written, level, false), got) << level << " " << round;
    }
  }
}

TEST_F(OnlineTreeTest, VersionCheckAndOlderFiles) {
  // Versions 12 and 9 load without asking. Version 8 asks through YesNo_RecordHooks, and a hook
  // that answers yes lets it load.
  ReadRoot(12, 32, true);
  ReadRoot(9, 32, true);
  EXPECT_TRUE(Asked_RecordHooks.empty());
  ReadRoot(8, 32, false);  // the default answer is No
  ASSERT_EQ(1u, Asked_RecordHooks.size());
  EXPECT_EQ("This is an unknown \"online\"-file version (v8).\nLoad anyway?", Asked_RecordHooks[0].text);
  EXPECT_EQ("User cancelled loading wrong version !", DefaultLines_Hooks.back());
  YesNo_RecordHooks = [](StrIn, bool) { return true; };
  ReadRoot(8, 32, true);
  YesNo_RecordHooks = nullptr;

  // A version-10 file written with 16 display slots.
  ReadRoot(10, 0, true);
  // A slots byte of 0 in a version-10 root sets ReadFileMaxTraces_OnlineFile to 16.
  EXPECT_EQ(16, ReadFileMaxTraces_OnlineFile);
  OnlineFunction f;
  std::memset(&f, 0, sizeof f);
  FillDefaultFunction_OnlineProcs(&f, 28);
  f.TargetVal = 5;
  f.YTrace = 20;
  void* image = nullptr;
  ASSERT_TRUE(RamToFile_OnlineFile(&f, 2, image));
  std::vector<uint8_t> record(sizeof(OnlineFunction) + 168);
  std::memcpy(record.data(), image, 168);
  ASSERT_TRUE(FileToRam_OnlineFile(record.data(), 2, 168, false));
  OnlineFunction got;
  std::memcpy(&got, record.data(), sizeof got);
  // Under that root, kind 28 moves TargetVal 5 into SourceVal and clears TargetVal.
  EXPECT_EQ(5, got.SourceVal);
  EXPECT_EQ(0, got.TargetVal);
  EXPECT_EQ(1, got.YTrace);  // kind 28 measures no trace
  f.Kind = 8;
  f.YTrace = 20;
  ASSERT_TRUE(RamToFile_OnlineFile(&f, 2, image));
  std::memcpy(record.data(), image, 168);
  ASSERT_TRUE(FileToRam_OnlineFile(record.data(), 2, 168, false));
  std::memcpy(&got, record.data(), sizeof got);
  // For kind 8, a stored YTrace of 20 reads back as 36, while 10 below reads back unchanged.
  EXPECT_EQ(36, got.YTrace);
  f.YTrace = 10;
  ASSERT_TRUE(RamToFile_OnlineFile(&f, 2, image));
  std::memcpy(record.data(), image, 168);
  ASSERT_TRUE(FileToRam_OnlineFile(record.data(), 2, 168, false));
  std::memcpy(&got, record.data(), sizeof got);
  EXPECT_EQ(10, got.YTrace);
}

TEST_F(OnlineTreeTest, IllegalLevelsAndUnknownTraces) {
  // Levels outside 0 to 2 fail and write a fatal line.
  for (int32_t level : {3, -1}) {
    uint8_t record[64] = {};
    EXPECT_FALSE(FileToRam_OnlineFile(record, level, 64, false));
    EXPECT_EQ("Fatal error: Illegal OnlineTree.Tree level!", DefaultLines_Hooks.back());
  }
  OnlineFunction f;
  std::memset(&f, 0, sizeof f);
  FillDefaultFunction_OnlineProcs(&f, 8);
  f.YTrace = 4;
  void* image = nullptr;
  ASSERT_TRUE(RamToFile_OnlineFile(&f, 2, image));
  std::vector<uint8_t> record(sizeof(OnlineFunction) + 168);
  std::memcpy(record.data(), image, 168);
  // The read still succeeds and keeps YTrace 4, but it writes exactly one error line naming the
  // function by its label.
  record[89] = 9;  // a trace kind no slot shows
  ResetDefaults_Hooks();
  ASSERT_TRUE(FileToRam_OnlineFile(record.data(), 2, 168, false));
  OnlineFunction got;
  std::memcpy(&got, record.data(), sizeof got);
  EXPECT_EQ(4, got.YTrace);
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_EQ(" ## Error loading function \"K8\": Trace\" assignment failed. ## ", DefaultLines_Hooks[0]);
}

}  // namespace
