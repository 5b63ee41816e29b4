// Tests of the tree files of a data file and of its opening: a real data
// file in the test's folder, the trees of a new file with series built from
// stimulus sequences, the hooks of the layers above given back afterwards,
// and a reader that counts the records of a stored tree by level.
#pragma once
#include <string>
#include <vector>

#include "core/IOBytes.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/DisplayHooks.h"
#include "datafile/FileIO.h"
#include "tests/datafile/StimDecodeFixture.h"

class TreeFileFixture : public StimDecodeFixture {
 protected:
  void SetUp() override {
    StimDecodeFixture::SetUp();
    InitModule_FileIO();
    t.DataFile = IOHandle{};
    s.Interactive = true;
    s.StoreData = true;
    Settings_Setup.FileFlush = 1;
    Settings_Setup.UseBundle = false;
    Settings_Setup.NotebookAutoStore = false;
    Settings_Setup.SolBaseOn = false;
    path = tmp + "Exp.dat";
  }
  void TearDown() override {
    DataFileUpdated_DataHooks = nullptr;
    StoreNotebookItem_DataHooks = nullptr;
    LoadNotebookItem_DataHooks = nullptr;
    TraceToTcKind_DataHooks = nullptr;
    GetUsername_DataHooks = nullptr;
    ResetDefaults_DisplayHooks();
    if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);
    StimDecodeFixture::TearDown();
  }


 public:
  std::string At(const char* extension) const {
    return path.substr(0, path.size() - 4) + extension;
  }

  // A new data file opened for writing, its samples ending at 256 + bytes.
  void OpenNew(int32_t sampleBytes = 0) {
    char p[256] = {};
    Assign_Strings(p, StrIn::C(path.c_str()));
    BundleHeader h{};
    ASSERT_TRUE(OpenDataFile_FileIO(p, h, true, true));
    std::string zeros(static_cast<size_t>(sampleBytes), '\x5a');
    int32_t n = sampleBytes;
    ASSERT_TRUE(SetPosition_IOBytes(t.DataFile, 0, kHeaderSize_DataFile));
    if (n > 0) {
      ASSERT_TRUE(Write_IOBytes(t.DataFile, n, zeros.data()));
    }
    t.StartPosition = kHeaderSize_DataFile + sampleBytes;
  }


 protected:
  GroupRecord* FirstGroup() { return static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1)); }

  // A series of sweeps x traces from a new stimulus sequence, with its
  // amplifier record.
  SeriesRecord* AddSeries(GroupRecord* group, int32_t sweeps, int32_t traces) {
    Stimulation* sequence = Seq(sweeps);
    StimChannel* channel = Chan(sequence, -0.07);
    Seg(channel, 0.0, 0.01);
    SeriesRecord* series = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
    series->AmplStateSeries = series->SeriesCount;
    auto* ampl = static_cast<AmplSeriesRecord*>(Create_Tree(t.AmplTree, t.AmplRoot));
    ampl->SeriesNumber = series->SeriesCount;
    for (int32_t w = 0; w < sweeps; ++w) {
      SweepRecord* sweep = nullptr;
      EXPECT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
      sweep->StimCount = GetEntry_Tree(sequence);
      for (int32_t r = 0; r < traces; ++r) {
        TraceRecord* trace = nullptr;
        EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
        trace->LinkDAChannel = 1;
        trace->SourceChannel = 1;
        trace->ADChannel = trace->ADChannel2 = 1;
      }
    }
    return series;
  }
  SweepRecord* LastSweep(SeriesRecord* series) {
    return static_cast<SweepRecord*>(Get_Tree(series, Entries_Tree(series)));
  }

  static void CountNodes(void* record, std::vector<int32_t>& counts) {
    ++counts[static_cast<size_t>(GetLevel_Tree(record))];
    for (int32_t i = 1; i <= Entries_Tree(record); ++i) CountNodes(Get_Tree(record, i), counts);
  }

  // The number of records on each level of the tree stored at offset of
  // file (offset 0: the file is a tree file); empty when it cannot be read.
  static std::vector<int32_t> Levels(const std::string& file, int32_t offset = 0) {
    int32_t levels = 0;
    int32_t sizes[MaxLevels_Tree] = {};
    bool swap = false;
    int32_t none = 0;
    if (offset == 0 &&
        LoadInfo_TreeFiles(StrIn::C(file.c_str()), nullptr, levels, sizes, swap, nullptr, none) != 0)
      return {};
    IOHandle handle;
    if (offset > 0) {
      if (!Open_IOBytes(StrIn::C(file.c_str()), nullptr, IORead, handle)) return {};
      if (!SetPosition_IOBytes(handle, 0, offset + 4)) return {};
      int32_t n = 4;
      Read_IOBytes(handle, n, &levels);
      n = 4 * levels;
      if (levels < 1 || levels > MaxLevels_Tree) return {};
      Read_IOBytes(handle, n, sizes);
    }
    int32_t memory[MaxLevels_Tree];
    for (int32_t i = 0; i < levels; ++i) memory[i] = sizes[i] > 0 ? sizes[i] : 4;
    TreeHandle tree = Define_Tree("Check.VR", levels, TreeSizesIn(memory, levels - 1),
                                  TreeSizesIn(sizes, levels - 1), nullptr, nullptr, nullptr);
    void* root = nullptr;
    int32_t got = 0;
    const int32_t code = offset > 0 ? LoadFromBundle_TreeFiles(handle, offset, tree, got, sizes, root)
                                    : Load_TreeFiles(StrIn::C(file.c_str()), nullptr, tree, got,
                                                     sizes, root);
    if (handle.isOpen) Close_IOBytes(handle);
    std::vector<int32_t> counts;
    if (code == 0 && root) {
      counts.assign(static_cast<size_t>(levels), 0);
      CountNodes(root, counts);
    }
    Shutdown_Tree(tree);
    return counts;
  }

  FileTrees& t = CurrTree_TreeTools;
  StimBaseState& s = State_StimBase;
  std::string path;
};
