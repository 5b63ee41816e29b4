/*
 * Defines the amplifier tree of the open data file and finds or removes its records. InitModule
 * fills the RAM size of each of the three levels and pulls in the file module. It guards itself
 * with a static flag, and DefineTree calls it again, so callers need not order the two. DefineTree
 * registers the tree with the file-form converters. The lookups go through CurrTree_TreeTools, so
 * they return null when no amplifier tree is open. Series are matched by number among the root's
 * entries, and states by channel number among a series' entries.
 */
#include "datafile/AmplTree.h"

#include "core/Hooks.h"
#include "core/Strings.h"
#include "datafile/AmplTreeFile.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

int32_t RamSizes_AmplTree[3];

void InitModule_AmplTree() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_AmplTree[0] = sizeof(AmplRootRecord);
  RamSizes_AmplTree[1] = sizeof(AmplSeriesRecord);
  RamSizes_AmplTree[2] = sizeof(AmplStateRecord);
  InitModule_AmplTreeFile();
}

bool DefineTree_AmplTree(TreeHandle& tree) {
  InitModule_AmplTree();
  tree = Define_Tree("AmplBuf.VR", 3, RamSizes_AmplTree, FileSizes_AmplTreeFile,
                     FileToRam_AmplTreeFile, RamToFile_AmplTreeFile, RecordInit_AmplTreeFile);
  return tree != nullptr;
}

void FillDefaultRoot_AmplTree(void* root) {
  if (!root) return;
  AmplRootRecord* r = static_cast<AmplRootRecord*>(root);
  r->Version = 1000;
  Assign_Strings(r->VersionText, TextVersion_StimBase);
  Assign_Strings(r->AmplifierName, State_StimBase.AmplifierName);
  r->AmplKind = Settings_Setup.ActiveAmpl;
  r->ADBoardKind = Settings_Setup.ADBoard;
  // Edition holds the program kind plus one, so kind 0 is stored as 1.
  r->Edition = static_cast<uint8_t>(ProgramKind_StimBase + 1);
}

AmplSeriesRecord* GetSeries_AmplTree(int32_t seriesNumber) {
  void* root = CurrTree_TreeTools.AmplTree ? CurrTree_TreeTools.AmplRoot : nullptr;
  if (!root) return nullptr;
  // The series asked for is nearly always the newest, the last entry: it is
  // taken at once, so that appending to a file of many series does not walk
  // all of them.
  const int32_t n = Entries_Tree(root);
  if (n > 0) {
    auto* last = static_cast<AmplSeriesRecord*>(Get_Tree(root, n));
    if (last->SeriesNumber == seriesNumber) return last;
  }
  // Entries are 1-based, and the last one was already checked above, so the loop stops before n.
  // For example, with n = 5 it checks entry 5 first and then entries 1 to 4.
  for (int32_t i = 1; i < n; ++i) {
    AmplSeriesRecord* s = static_cast<AmplSeriesRecord*>(Get_Tree(root, i));
    if (s->SeriesNumber == seriesNumber) return s;
  }
  return nullptr;
}

AmplStateRecord* GetState_AmplTree(int32_t seriesNumber, int32_t stateNumber) {
  // Channel numbers are 1-based, so state 0 is never searched for.
  if (stateNumber == 0) return nullptr;
  AmplSeriesRecord* s = GetSeries_AmplTree(seriesNumber);
  if (!s) return nullptr;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    AmplStateRecord* st = static_cast<AmplStateRecord*>(Get_Tree(s, i));
    if (st->StateNumber == stateNumber) return st;
  }
  return nullptr;
}

void DeleteSeries_AmplTree(const SeriesRecord* series) {
  void* root = CurrTree_TreeTools.AmplTree ? CurrTree_TreeTools.AmplRoot : nullptr;
  if (!root || !series) return;
  // Searches from the newest entry backward and deletes only the first match. The key is the
  // series' AmplStateSeries, not its own series number.
  for (int32_t i = Entries_Tree(root); i >= 1; --i) {
    void* s = Get_Tree(root, i);
    if (static_cast<AmplSeriesRecord*>(s)->SeriesNumber == series->AmplStateSeries) {
      Delete_Tree(CurrTree_TreeTools.AmplTree, s);
      return;
    }
  }
}

void TreeLoadResult_AmplTree() {
  // Only codes 4 and 2 write a Notebook line; a plain host-order load (1) or a failure (3) writes
  // nothing.
  if (LoadResult_AmplTreeFile == 4) {
    WriteLine_Hooks(" \".amp\"-file converted. ");
  } else if (LoadResult_AmplTreeFile == 2) {
    WriteLine_Hooks(" \".amp\"-file swapped. ");
  }
}
