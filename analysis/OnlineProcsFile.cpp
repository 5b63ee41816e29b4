// The analysis pool: the fresh pool, loading, saving and merging analysis
// files, the repair of trees read from file, the window title and the
// analysis tree of a new data file.
#include <cstring>

#include "analysis/OnlineProcs.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/LogUtil.h"
#include "core/TreeFiles.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "dialogs/Alert.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtHooks.h"
#include "records/OnlineFile.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

char MergeName_OnlineProcs[256] = "";
char Title_OnlineProcs[300] = "Analysis";

namespace {

bool initialized = false;
constexpr char kPoolBuffer[] = "Online.VR";
constexpr char kLoadBuffer[] = "OnlineLoad.VR";
constexpr char kMergeBuffer[] = "OnlineMerge.VR";
constexpr char kPlotBuffer[] = "OnlinePlotBuf.VR";

int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }

TreeHandle DefineOnlineTree(const char* name) {
  return Define_Tree(StrIn::C(name), kLevels_OnlineTree, RamSizes_OnlineTree, FileSizes_OnlineFile,
                     FileToRam_OnlineFile, RamToFile_OnlineFile, RecordInit_OnlineFile);
}

void Alert(StrIn text) {
  if (State_StimBase.Interactive) OK_Alert(text);
}

// ---- the fresh pool ------------------------------------------------------------------------

// The master pool is the current set again.
void PoolIsCurrent(TreeHandle tree, OnlineRoot* root) {
  MasterPool_OnlineBase = tree;
  MasterRoot_OnlineBase = root;
  OnlinePool_OnlineBase = tree;
  OnlineRoot_OnlineBase = root;
}

// Frees the pool (and the current set) and resets the engine's state.
void ReleasePool() {
  TreeHandle pool = MasterPool_OnlineBase;
  if (OnlinePool_OnlineBase == pool) OnlinePool_OnlineBase = nullptr;
  if (pool) Shutdown_Tree(pool);
  InitVariables_OnlineProcs();
  MergeName_OnlineProcs[0] = 0;
}

// A pool of one default method in place of the old one.
bool InitAnalyses() {
  ReleasePool();
  if (!AllocateOnline_OnlineProcs()) {
    OK_Alert("OnlineDialog: Cannot allocated analysis function.");
    return false;
  }
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  return true;
}

// ---- repairs of a tree read from file -----------------------------------------------------

void FixScaling(OnlineScaling& s) {
  // Also catches a NaN, which no comparison lets through.
  if (!(s.GridFactor >= 0.01)) s.GridFactor = 0.01;
  if (s.GridFactor > 100.0) s.GridFactor = 100.0;
  if (s.ScaleMode != 0) s.Centered = false;
  else s.NiceValues = false;
  if (s.LastMin == s.LastMax) {
    s.LastMin = s.Min;
    s.LastMax = s.Max;
  }
}

// Before version 10 a graph's Active byte held its window, which reads as
// TRUE; the reader kept the windows aside.
void FixOnlineTree(OnlineRoot* root) {
  if (!root) return;
  for (int32_t g = 0; root->Version <= 9 && g < kGraphs_OnlineTree; ++g)
    if (root->GraphWinNr[g] == 0) root->GraphWinNr[g] = OldGraphWindows_OnlineFile[g];
  for (int32_t i = 1; i <= Count(root); ++i) {
    auto* m = static_cast<OnlineMethod*>(Get_Tree(root, i));
    for (OnlineGraph& graph : m->Graphs) {
      FixScaling(graph.XScaling);
      FixScaling(graph.YScaling);
    }
  }
  root->WindowsAssigned = true;
}

// The title of the "Analysis" window.
void SetTitle(bool loaded) {
  Assign_Strings(Title_OnlineProcs, "Analysis");
  if (!loaded) return;
  char name[256];
  ExtractNameFromPath_IOBase(Settings_Setup.OnlineFile, name);
  StripExtension_IOBase(name);
  Concat_Strings(Title_OnlineProcs, ":  ");
  Concat_Strings(Title_OnlineProcs, name);
}

// Reads file into a tree of its own named bufferName; FALSE with the tree
// layer's error in Error_Tree.
// defined tells whether the tree could be defined at all.
bool ReadTree(StrIn file, const char* bufferName, TreeHandle& tree, OnlineRoot*& root, bool& defined) {
  root = nullptr;
  tree = DefineOnlineTree(bufferName);
  defined = tree != nullptr;
  if (!tree) return false;
  int32_t levels = kLevels_OnlineTree;
  int32_t sizes[kLevels_OnlineTree] = {};
  void* r = nullptr;
  int32_t code = Load_TreeFiles(file, CipherKey{}, tree, levels, sizes, r);
  if (code == 0 && (levels != kLevels_OnlineTree || !r)) {
    Assign_Strings(Error_Tree, "Analysis Tree: wrong number of levels");
    code = -1;
  }
  if (code != 0) {
    Shutdown_Tree(tree);
    return false;
  }
  root = static_cast<OnlineRoot*>(r);
  return true;
}

// The read tree takes the place of the pool, which is freed, and the
// engine starts afresh on it.
bool InstallPool(TreeHandle& tree, OnlineRoot*& root) {
  TreeHandle pool = MasterPool_OnlineBase;
  void* newRoot = root;
  bool ok = true;
  if (pool) {
    if (OnlinePool_OnlineBase == pool) OnlinePool_OnlineBase = nullptr;
    void* oldRoot = MasterRoot_OnlineBase;
    ok = ReplaceDelete_Tree(tree, newRoot, pool, oldRoot);
    newRoot = oldRoot;
  } else {
    if (BufferHandle renamed = Rename_Buffer(tree->heap, StrIn::C(kPoolBuffer))) tree->heap = renamed;
    pool = tree;
    tree = nullptr;
  }
  root = nullptr;
  InitVariables_OnlineProcs();
  MergeName_OnlineProcs[0] = 0;
  if (!ok) return false;
  PoolIsCurrent(pool, static_cast<OnlineRoot*>(newRoot));
  return true;
}

void ReadError(StrIn file, bool ask) {
  char line[600] = "## ";
  Concat_Strings(line, Error_Tree);
  Concat_Strings(line, ": \"");
  Concat_Strings(line, file);
  Concat_Strings(line, "\". ## ");
  WriteAlertLine_TermIO(line);
  if (ask) {
    char text[256] = "Error reading Analysis Tree: ";
    Concat_Strings(text, Error_Tree);
    OK_Alert(text);
  }
}

// The edition-0 factory file used while the settings are fresh.
void FactoryName(StrOut name) {
  if (ExtractPath_IOBase(SettingsFile_StimBase, name) <= 0) Assign_Strings(name, Settings_Setup.CommonPath);
  Concat_Strings(name, "Setup_Protocols");
  Concat_Strings(name, Separator_IOBase);
  Concat_Strings(name, "DefAnal_");
  const char* kind = State_StimBase.AmplKind == 3 ? "Bimo"
                     : State_StimBase.DualChannelAmplifier ? "Multi" : "Single";
  Concat_Strings(name, StrIn::C(kind));
  Concat_Strings(name, ".onl");
}

// After a load (or a failed one without a pool): the first method active,
// the title, the window, batch control told.
void AfterLoad(bool loaded) {
  if (OnlineRoot_OnlineBase && Count(OnlineRoot_OnlineBase) > 0)
    SwitchMethod_OnlineProcs(static_cast<OnlineMethod*>(Get_Tree(OnlineRoot_OnlineBase, 1)));
  SetTitle(loaded);
  ReInitialize_OnlineProcs();
  if (FileOpened_BatchHooks) FileOpened_BatchHooks(Settings_Setup.OnlineFile);
}

// The analysis file's name in full. A name that is what the last call
// made of a name is full already: loading the same file again asks the
// file system nothing for it.
char lastFullName[256] = "";
void MakeFullName(StrOut name) {
  if (lastFullName[0] != 0 && Equal_Strings(name, StrIn::C(lastFullName))) return;
  GetFullPath_FileIO(name);
  Assign_Strings(lastFullName, name);
}

bool CheckEquation(const OnlineFunction& function) {
  OnlineFunction copy = function;
  return CheckParserText_OnlineProcs(copy, false);
}

}  // namespace

void InitModule_OnlineProcs() {
  CreateOnlinePlotTree_DataHooks = CreateOnlinePlotTree_OnlineProcs;
  CheckFunction_OnlineProcs = CheckFunctionFields_OnlineProcs;
  CheckEquation_OnlineProcs = CheckEquation;
  if (initialized) return;
  initialized = true;
  InitModule_Tree();
  InitModule_TreeFiles();
  InitModule_OnlineFile();
  MergeName_OnlineProcs[0] = 0;
  Assign_Strings(Title_OnlineProcs, "Analysis");
}

void Shutdown_OnlineProcs() {
  ReleasePool();
  Assign_Strings(Title_OnlineProcs, "Analysis");
}

bool CreateOnlinePlotTree_OnlineProcs(TreeHandle& tree, void*& root) {
  root = nullptr;
  tree = DefineOnlineTree(kPlotBuffer);
  if (!tree) {
    OK_Alert("Error defining Analysis-Plot Tree. ");
    return false;
  }
  root = Create_Tree(tree, nullptr);
  if (!root) {
    Shutdown_Tree(tree);
    OK_Alert("Error creating Analysis-Plot Root");
    return false;
  }
  FillDefaultRoot_OnlineProcs(static_cast<OnlineRoot*>(root));
  return true;
}

bool AllocateOnline_OnlineProcs() {
  if (!OnlinePool_OnlineBase) {
    TreeHandle tree = DefineOnlineTree(kPoolBuffer);
    auto* root = tree ? static_cast<OnlineRoot*>(Create_Tree(tree, nullptr)) : nullptr;
    if (!root) {
      if (tree) Shutdown_Tree(tree);
      WriteAlertLine_TermIO("Error defining Analysis Tree. ");
      OK_Alert("Error defining Analysis Tree. ");
      return false;
    }
    FillDefaultRoot_OnlineProcs(root);
    OnlinePool_OnlineBase = tree;
    OnlineRoot_OnlineBase = root;
    if (!MasterPool_OnlineBase) {
      MasterPool_OnlineBase = tree;
      MasterRoot_OnlineBase = root;
    }
  }
  auto* m = static_cast<OnlineMethod*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
  if (!m) {
    WriteAlertLine_TermIO("Error creating Analysis. ");
    OK_Alert("Error defining Analysis Tree. ");
    return false;
  }
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
  OnlineMethod_OnlineBase = m;
  auto* f = static_cast<OnlineFunction*>(Create_Tree(OnlinePool_OnlineBase, m));
  if (!f) return false;
  FillDefaultFunction_OnlineProcs(f, 7);
  OnlineFunction_OnlineBase = f;
  return true;
}

bool Load_OnlineProcs(bool ask) {
  WriteToLog_LogUtil("OnlineProcs.Load");
  char file[256];
  bool factory = false;
  if (ask) {
    WriteToLog_LogUtil("  Open FileSelector for loading ONL file");
    if (State_StimBase.SetupReadOnly) {
      WriteAlertLine_TermIO("Cannot load new analysis: Configuration is locked.");
      return true;
    }
    Assign_Strings(file, Settings_Setup.OnlineFile);
    if (!SelectFile_FileIO(file, "Analysis file", ".onl", 1, false)) return false;
  } else {
    WriteToLog_LogUtil("  Open ONL File without opening FileSelector.");
    factory = ProgramKind_StimBase == 0 && DefaultSettings_PgfPool && !State_StimBase.OnlineChanged;
    if (factory) FactoryName(file);
    else Assign_Strings(file, Settings_Setup.OnlineFile);
  }
  {
    char line[300] = "  File to load ";
    Concat_Strings(line, file);
    WriteToLog_LogUtil(line);
  }
  // The file is read into a tree of its own: a file that cannot be read
  // leaves the pool as it is.
  TreeHandle tree = nullptr;
  OnlineRoot* root = nullptr;
  bool defined = false;
  const bool read = ReadTree(file, MasterPool_OnlineBase ? kLoadBuffer : kPoolBuffer, tree, root, defined);
  if (!read) {
    if (defined) {
      ReadError(file, ask);
    } else {
      WriteAlertLine_TermIO("Error defining Analysis Tree. ");
      Alert("Error defining Analysis Tree. ");
    }
    if (!MasterPool_OnlineBase) {
      if (InitAnalyses()) AfterLoad(false);
    }
    return false;
  }
  const uint8_t result = LoadResult_OnlineFile;
  if (!InstallPool(tree, root)) {
    if (tree) Shutdown_Tree(tree);
    WriteAlertLine_TermIO("Error defining Analysis Tree. ");
    Alert("Error defining Analysis Tree. ");
    if (InitAnalyses()) AfterLoad(false);
    return false;
  }
  if (result == 4) WriteLine_TermIO(" \".onl\"-file converted. ");
  if (result == 2) WriteLine_TermIO(" \".onl\"-file swapped. ");
  if (ask) Assign_Strings(Settings_Setup.OnlineFile, file);
  bool changed = factory;
  if (factory && !State_StimBase.SetupReadOnly && !State_StimBase.OnlineReadOnly && !AmplOnly_StimBase &&
      Count(MasterRoot_OnlineBase) > 0) {
    DefAnalName_SetupProcs(Settings_Setup.OnlineFile);
    int32_t length = 0;
    // The edition's default file is written only where none exists yet.
    if (!Lookup_IOFiles(Settings_Setup.OnlineFile, length) &&
        Store_TreeFiles(Settings_Setup.OnlineFile, CipherKey{}, MasterPool_OnlineBase, true) == 0)
      changed = false;
  }
  State_StimBase.OnlineChanged = changed;
  if (!ask) MakeFullName(Settings_Setup.OnlineFile);
  OnlineReadOnly_FileIO();
  FixOnlineTree(MasterRoot_OnlineBase);
  AfterLoad(true);
  return true;
}

bool DoLoad_OnlineProcs() { return Load_OnlineProcs(true); }

bool LoadDefault_OnlineProcs() {
  int32_t length = 0;
  // A first start without an analysis file starts quietly with the fresh
  // pool: a file that is not there is not tried (and reported) at all.
  if (Settings_Setup.OnlineFile[0] != 0 && Lookup_IOFiles(Settings_Setup.OnlineFile, length))
    return Load_OnlineProcs(false);
  if (!InitAnalyses()) return false;
  AfterLoad(false);
  return true;
}

bool Save_OnlineProcs() {
  if (State_StimBase.SetupReadOnly) {
    WriteAlertLine_TermIO("Cannot save analysis: Configuration is locked.");
    return false;
  }
  if (State_StimBase.OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot save analysis: Analysis is read-only.");
    return false;
  }
  if (!OnlineMethod_OnlineBase || !MasterPool_OnlineBase) {
    OK_Alert("Empty analysis methods cannot be saved.");
    return false;
  }
  if (!SelectFile_FileIO(Settings_Setup.OnlineFile, "Analysis file", ".onl", 0, false)) return false;
  Collapse_OnlineProcs();
  const int32_t code = Store_TreeFiles(Settings_Setup.OnlineFile, CipherKey{}, MasterPool_OnlineBase, true);
  if (code != 0) {
    char text[300] = "Error: ";
    char message[256] = "";
    Message_IOFiles(code, message);
    Concat_Strings(text, message);
    OK_Alert(text);
  } else {
    State_StimBase.OnlineChanged = false;
  }
  Expand_OnlineProcs();
  SetTitle(true);
  return code == 0;
}

bool DoSave_OnlineProcs() { return Save_OnlineProcs(); }

void DoMerge_OnlineProcs() {
  if (MergeName_OnlineProcs[0] == 0) Assign_Strings(MergeName_OnlineProcs, Settings_Setup.OnlineFile);
  if (State_StimBase.SetupReadOnly) {
    WriteAlertLine_TermIO("Cannot merge to analysis: Configuration is locked.");
    return;
  }
  if (State_StimBase.OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot merge to analysis: Analysis is read-only.");
    return;
  }
  if (!SelectFile_FileIO(MergeName_OnlineProcs, "Analysis file", ".onl", 1, false)) return;
  if (!OnlineRoot_OnlineBase && !AllocateOnline_OnlineProcs()) return;
  Collapse_OnlineProcs();
  TreeHandle merge = nullptr;
  OnlineRoot* mergeRoot = nullptr;
  bool failed = false;
  bool defined = false;
  if (ReadTree(MergeName_OnlineProcs, kMergeBuffer, merge, mergeRoot, defined)) {
    FixOnlineTree(mergeRoot);
    for (int32_t i = 1; !failed && i <= Count(mergeRoot); ++i) {
      auto* m = static_cast<OnlineMethod*>(Get_Tree(mergeRoot, i));
      char name[32];
      Assign_Strings(name, StrIn(m->Name, static_cast<int32_t>(sizeof m->Name) - 1));
      if (!UniqueName_OnlineProcs(name, OnlineRoot_OnlineBase, nullptr, false)) continue;
      Assign_Strings(m->Name, name);
      if (!Copy_Tree(OnlinePool_OnlineBase, m, OnlineRoot_OnlineBase, Count(OnlineRoot_OnlineBase) + 1))
        failed = true;
    }
    Expand_OnlineProcs();
  } else if (!defined) {
    OK_Alert("Error defining Analysis Merge Tree. ");
  } else {
    failed = true;
  }
  if (failed) {
    char text[600] = "Error Merging File \"";
    Concat_Strings(text, MergeName_OnlineProcs);
    Concat_Strings(text, "\": ");
    Concat_Strings(text, Error_Tree);
    OK_Alert(text);
  }
  if (merge) Shutdown_Tree(merge);
  State_StimBase.OnlineChanged = true;
  ReInitialize_OnlineProcs();
}
