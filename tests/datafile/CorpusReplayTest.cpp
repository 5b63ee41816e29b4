// Replays the checked-in fuzz corpus of the data-tree and stimulus-tree
// loaders: each file is loaded as both trees, in and out of GLP mode, with
// every question answered Yes. Each load must either succeed with a root or
// fail without one, and the open file's trees must stay intact.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TreeFiles.h"
#include "datafile/PulsedFile.h"
#include "datafile/StimFile.h"
#include "tests/datafile/DataFixture.h"

namespace {

bool Yes(const char*, bool) { return true; }
int32_t LastButton(const char*, const char*, const char*, const char*, int32_t) { return 2; }

class CorpusReplayTest : public DataFixture {};

TEST_F(CorpusReplayTest, EveryCorpusFileLoadsOrFailsCleanly) {
  const std::string dir = std::string(GALVORA_FIXTURES) + "/datatree-corpus";
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  ASSERT_GE(files.size(), 4u);
  const YesNoProc savedYesNo = YesNo_DataHooks;
  const ChoiceProc savedChoice = Choice_DataHooks;
  YesNo_DataHooks = Yes;
  Choice_DataHooks = LastButton;
  int loaded = 0;
  for (const std::string& file : files) {
    for (bool glp : {false, true}) {
      State_StimBase.GLP = glp;
      CurrTree_TreeTools.Writable = !glp;
      int32_t levels = 0;
      int32_t sizes[8] = {};
      void* root = nullptr;
      TreeHandle data = Define_Tree("ReplayPulsed.VR", 5, RamSizes_Pulsed, FileSizes_PulsedFile,
                                    FileToRam_PulsedFile, RamToFile_PulsedFile,
                                    RecordInit_PulsedFile);
      int32_t code = Load_TreeFiles(StrIn::C(file.c_str()), nullptr, data, levels,
                                    TreeSizesOut(sizes, 4), root);
      EXPECT_EQ(code == 0, root != nullptr) << file;
      loaded += code == 0;
      Shutdown_Tree(data);
      root = nullptr;
      TreeHandle stim = Define_Tree("ReplayStim.VR", 4, RamSizes_Stim, FileSizes_StimFile,
                                    FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
      code = Load_TreeFiles(StrIn::C(file.c_str()), nullptr, stim, levels, TreeSizesOut(sizes, 3),
                            root);
      EXPECT_EQ(code == 0, root != nullptr) << file;
      loaded += code == 0;
      Shutdown_Tree(stim);
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(Entries_Tree(CurrTree_TreeTools.PulsedRoot), 1);
  YesNo_DataHooks = savedYesNo;
  Choice_DataHooks = savedChoice;
}

}  // namespace
