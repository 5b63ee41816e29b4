// The solution modules on the headless screen, over the I/O Control
// window's fixture (the simulated Tanq-B, fresh settings, alert lines
// marked "!"), with the program's alerts and file chooser answered from the
// scripted queue, a temporary folder as the current one, and a data file's
// solution tree when a test asks for one.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DataDialogsForTest.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeTools.h"
#include "iocontrol/IOControlsFixture.h"
#include "records/SolFile.h"
#include "solutions/SolChanger.h"
#include "solutions/SolFile.h"
#include "solutions/SolutionDialog.h"

class SolutionsFixture : public IOControlsFixture {
 protected:
  void SetUp() override {
    IOControlsFixture::SetUp();
    dialogs.Install(false);
    InitAllModules_SolFile();
    Settings_Setup.SolBaseOn = true;
    Settings_Setup.SolBaseFile[0] = 0;
    Settings_Setup.IntSols[0] = Settings_Setup.ExtSols[0] = 0;
    State_StimBase.SolChanged = State_StimBase.SolReadOnly = false;
    State_StimBase.Locked = false;
    Calls_SolFile.clear();
    ClearAppeared_PModal();
  }
  void TearDown() override {
    Shutdown_SolChanger();
    Shutdown_SolFile();
    CloseDataTree();
    CreateSolTree_DataHooks = nullptr;
    CloseSolutionWindow_DataHooks = nullptr;
    dialogs.Remove();
    IOControlsFixture::TearDown();
  }

  // A data file's solution tree, as a new data file made with solutions on
  // gets it; writable: the file counts as open for writing.
  void OpenDataTree(bool writable = true) {
    FileTrees& t = CurrTree_TreeTools;
    ASSERT_TRUE(CreateSolTree_DataHooks(t.SolTree, t.SolRoot));
    t.DataFile.isOpen = true;
    t.Writable = writable;
  }
  static void CloseDataTree() {
    FileTrees& t = CurrTree_TreeTools;
    Shutdown_Tree(t.SolTree);
    t.SolTree = nullptr;
    t.SolRoot = nullptr;
    t.DataFile.isOpen = false;
    t.Writable = false;
  }
  static int32_t DataSolutions() {
    return CurrTree_TreeTools.SolRoot ? Entries_Tree(CurrTree_TreeTools.SolRoot) : 0;
  }

  // A base of solutions with the indices given (names "Solution <index>",
  // numeric value index / 1000, `chemicals` chemicals each), saved to name
  // and loaded; the base is then the one in memory.
  void MakeBase(const std::vector<int32_t>& indices, int32_t chemicals = 2, const std::string& file = "base.sol") {
    const std::string name = Path(file);
    ASSERT_TRUE(CreateDefaultBase_SolFile());
    SolutionRoot* root = SolBaseRoot_SolutionDialog;
    void* first = Get_Tree(root, 1);
    Delete_Tree(SolBaseTree_SolutionDialog, first);
    for (int32_t index : indices) {
      auto* s = static_cast<SolutionEntry*>(Create_Tree(SolBaseTree_SolutionDialog, root));
      ASSERT_NE(s, nullptr);
      s->SolutionIndex = index;
      std::snprintf(s->Name, sizeof s->Name, "Solution %d", static_cast<int>(index));
      s->NumericValue = index / 1000.0;
      s->PH = 7.0;
      for (int32_t k = 0; k < chemicals; ++k) {
        auto* c = static_cast<ChemicalEntry*>(Create_Tree(SolBaseTree_SolutionDialog, s));
        ASSERT_NE(c, nullptr);
        c->Concentration = 0.001 * (k + 1);
        std::snprintf(c->ChemicalName, sizeof c->ChemicalName, "C%d", static_cast<int>(k + 1));
      }
    }
    Assign_Strings(Settings_Setup.SolBaseFile, StrIn::C(name.c_str()));
    ASSERT_EQ(0, Store_TreeFiles(StrIn::C(name.c_str()), nullptr, SolBaseTree_SolutionDialog, true));
    ASSERT_TRUE(LoadBase_SolFile());
  }
  // Files of a test lie in its folder.
  std::string Path(const std::string& file) const { return file[0] == '/' ? file : folder + "/" + file; }
  static std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::vector<int32_t> Indices(void* root) {
    std::vector<int32_t> out;
    for (int32_t i = 1; root && i <= Entries_Tree(root); ++i)
      out.push_back(static_cast<SolutionEntry*>(Get_Tree(root, i))->SolutionIndex);
    return out;
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) out.push_back(t);
    return out;
  }
  static bool Said(const std::string& text) {
    for (const std::string& t : Texts())
      if (t.find(text) != std::string::npos) return true;
    for (const std::string& l : DefaultLines_Hooks)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  DataDialogsForTest dialogs;
};
