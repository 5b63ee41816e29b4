// Tests of the older (version 5 to 8) trees: tree files built byte by byte
// from their record layouts in either byte order, loaded into trees defined
// with the older record procedures.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/PulsedFileV8.h"
#include "datafile/PulsedFile.h"
#include "datafile/StimFile.h"
#include "datafile/StimFileV8.h"
#include "tests/datafile/DataFixture.h"
#include "tests/records/Layout.h"

// A tree file: header, then record blocks in pre-order, each followed by
// its count of children.
struct TreeImage {
  bool big;
  std::vector<uint8_t> bytes;
  TreeImage(bool bigEndian, const std::vector<int32_t>& sizes) : big(bigEndian) {
    Int(0x54726565);
    Int(static_cast<int32_t>(sizes.size()));
    for (int32_t s : sizes) Int(s);
  }
  void Int(int32_t v) {
    Layout l(4, big);
    l.I32(0, v);
    bytes.insert(bytes.end(), l.bytes.begin(), l.bytes.end());
  }
  TreeImage& Record(const Layout& l, int32_t children) {
    bytes.insert(bytes.end(), l.bytes.begin(), l.bytes.end());
    Int(children);
    return *this;
  }
};

class V8Fixture : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    InitModule_PulsedFileV8();
    InitModule_StimFileV8();
  }
  void TearDown() override {
    Shutdown_Tree(tree);
    DataFixture::TearDown();
  }

  TreeHandle DefinePul() {
    return Define_Tree("OldPulsedBuf.VR", kLevels_PulsedV8, RamSizes_PulsedV8,
                       FileSizes_PulsedFileV8, FileToRam_PulsedFileV8, RamToFile_PulsedFileV8,
                       RecordInit_PulsedFile);
  }
  TreeHandle DefinePgf() {
    return Define_Tree("OldStimBuf.VR", kLevels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8,
                       FileToRam_StimFileV8, RamToFile_StimFileV8, RecordInit_StimFile);
  }

  // Writes the image to the temporary folder and loads it into a fresh
  // tree; the load's result code.
  int32_t Load(const TreeImage& image, bool pgf, const char* name = "old.bin") {
    temp_folder::Put(P(name), std::string(image.bytes.begin(), image.bytes.end()));
    Shutdown_Tree(tree);
    tree = pgf ? DefinePgf() : DefinePul();
    EXPECT_NE(tree, nullptr);
    int32_t levels = 0;
    int32_t sizes[8] = {};
    root = nullptr;
    return Load_TreeFiles(StrIn::C(P(name).c_str()), nullptr, tree, levels, TreeSizesOut(sizes, 7),
                          root);
  }

  std::vector<uint8_t> FileBytes(const char* name) {
    std::string s = temp_folder::Slurp(P(name));
    return std::vector<uint8_t>(s.begin(), s.end());
  }

  TreeHandle tree = nullptr;
  void* root = nullptr;
};

// The root of an older tree file; a ".pul" root holds 438 bytes, a ".pgf"
// root 2.
inline Layout PulRoot(int16_t version, bool big) {
  Layout l(438, big);
  l.I16(0, version);
  l.Text(2, "v8.01");
  l.Text(16, "aux");
  l.Text(30, "root text");
  l.F64(430, 1234.5);
  return l;
}

inline Layout PgfRoot(int16_t version, bool big) {
  Layout l(2, big);
  l.I16(0, version);
  return l;
}
