/*
 * Manages the solution base. It loads the ".sol" file named in the settings into a tree, or
 * creates a one-solution default, and hands the result to the editor module, whose globals
 * SolBaseTree, SolBaseRoot and SolBaseSol_SolutionDialog hold the loaded base. Each load or
 * creation first builds a separate tree through DefineBaseTree and only then swaps it in through
 * TakeBase, so a failure shuts down the new tree and leaves the old base. The question loops in
 * LoadWithQuestions and ChangeFile repeat file choice or creation until a base is present or the
 * user gives up. InitAllModules installs this file's lookups and copies as hooks for the I/O
 * control lists, the per-sweep solution copy and the data file's solution tree.
 */
#include "solutions/SolFile.h"

#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/TreeFiles.h"
#include "daq/TanqBase.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "control/WindowSwitch.h"
#include "dialogs/Alert.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "acquisition/StimRun.h"
#include "records/SolFile.h"
#include "records/SolutionFile.h"
#include "solutions/SolChanger.h"
#include "solutions/SolutionDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"

DialogRecord Dialog_SolFile;
// Each call of the default FileOpened_SolFile hook appends one line here; nothing in this file
// clears it.
std::vector<std::string> Calls_SolFile;

namespace {

void RecordFileOpened(const char* path, bool modify) {
  // A null path is recorded as empty; for example ("a.sol", true) gives "FileOpened a.sol TRUE".
  Calls_SolFile.push_back(std::string("FileOpened ") + (path ? path : "") + (modify ? " TRUE" : " FALSE"));
}

ProgramSettings& S() { return Settings_Setup; }
FileTrees& T() { return CurrTree_TreeTools; }

// SolBaseFile need not be zero-terminated: strnlen stops at the array size, so a full array yields
// a path of its whole length.
std::string Path() { return std::string(S().SolBaseFile, strnlen(S().SolBaseFile, sizeof S().SolBaseFile)); }

void Alert(const std::string& text) { OK_Alert(StrIn::C(text.c_str())); }

// A new base tree: in the base's own heap when no base is loaded, otherwise
// beside it until it replaces it.
TreeHandle DefineBaseTree() {
  InitModule_Solution();
  InitModule_SolutionFile();
  const char* name = SolBaseTree_SolutionDialog ? "SolBaseNew.VR" : "SolBaseBuf.VR";
  TreeHandle t = Define_Tree(StrIn::C(name), kLevels_Solution, RamSizes_Solution, FileSizes_SolutionFile,
                             FileToRam_SolutionFile, RamToFile_SolutionFile, RecordInit_SolutionFile);
  // Null on failure; every caller then stops without touching the loaded base.
  if (!t) Alert("Cannot create Solution Base Tree");
  return t;
}

// The new tree becomes the loaded base; a window on the old one closes.
bool TakeBase(TreeHandle& t, void* root) {
  if (SolBaseTree_SolutionDialog) {
    // The editor window may point into the old tree, so it forgets that tree (and hides) before
    // the swap.
    ForgetTree_SolutionDialog(SolBaseTree_SolutionDialog);
    void* oldRoot = SolBaseRoot_SolutionDialog;
    t->root = root;
    void* newRoot = root;
    TreeHandle old = SolBaseTree_SolutionDialog;
    // On success the base keeps the handle and root variables as the call leaves them in old and
    // oldRoot, which the next lines store back.
    if (!ReplaceDelete_Tree(t, newRoot, old, oldRoot)) {
      // The old heap is gone and the new one kept its own name.
      SolBaseTree_SolutionDialog = nullptr;
      SolBaseRoot_SolutionDialog = nullptr;
      SolBaseSol_SolutionDialog = nullptr;
      Shutdown_Tree(t);
      Alert("Cannot create Solution Base Tree");
      return false;
    }
    SolBaseTree_SolutionDialog = old;
    SolBaseRoot_SolutionDialog = static_cast<SolutionRoot*>(oldRoot);
  } else {
    // With no base loaded, the new tree itself becomes the base; clearing the caller's handle
    // marks it as taken.
    SolBaseTree_SolutionDialog = t;
    SolBaseRoot_SolutionDialog = static_cast<SolutionRoot*>(root);
    t = nullptr;
  }
  // The editor's remembered solution pointed into the old contents, so it is cleared in both
  // branches; Edit_SolutionDialog then starts at the first entry.
  SolBaseSol_SolutionDialog = nullptr;
  return true;
}

void UpdateMenus() {
  UpdateSolutionMenus_IOControls();
  UpdateSolutionMenus_SolChanger();
}

bool DataFileWritable() { return T().DataFile.isOpen && T().Writable; }

bool SelectBaseFile() {
  // The dialog starts at the current path, and the setting changes only when the user confirms a
  // file.
  char path[256];
  Assign_Strings(path, StrIn(S().SolBaseFile));
  if (!SelectFile_FileIO(StrOut(path), "Solution Base file", ".sol", 1, false)) return false;
  Assign_Strings(StrOut(S().SolBaseFile), StrIn::C(path));
  return true;
}

// The lists of the I/O Control window and the changer read the base
// through these.
bool BaseEntryForList(int32_t number, SolutionListEntry& e, int32_t& position) {
  // number is a solution index, found through Locate_SolFile; position is the entry's place in the
  // base tree.
  SolutionEntry* s = nullptr;
  if (!GetBaseEntry_SolFile(number, s)) return false;
  e.number = s->SolutionIndex;
  // The name is zeroed first so the list always gets a terminated string; the copy takes sizeof
  // s->Name bytes, so e.name must be at least that large.
  std::memset(e.name, 0, sizeof e.name);
  std::memcpy(e.name, s->Name, sizeof s->Name);
  position = GetEntry_Tree(s);
  return true;
}

bool EntryForList(int32_t n, SolutionListEntry& e) {
  SolutionEntry* s = nullptr;
  // n is a position from 1 in the base, not a solution index.
  if (!GetEntry_SolFile(n, s)) return false;
  e.number = s->SolutionIndex;
  std::memset(e.name, 0, sizeof e.name);
  std::memcpy(e.name, s->Name, sizeof s->Name);
  return true;
}

bool CreateSolTree(TreeHandle& tree, void*& root) {
  // Builds the data file's solution tree with a default root; on failure the tree is shut down, so
  // the caller gets neither tree nor root.
  if (!DefineSolTree_SolFile(tree)) return false;
  root = Create_Tree(tree, nullptr);
  if (!root) {
    Shutdown_Tree(tree);
    return false;
  }
  DefaultSolRoot_SolFile(*static_cast<SolutionRoot*>(root));
  return true;
}

// The acquisition's per-sweep hook always reports failures to the alert line.
bool AddSolutionOfSweep(int32_t internal, int32_t external) { return AddSolution_SolFile(internal, external, true); }

}  // namespace

void (*FileOpened_SolFile)(const char* path, bool modify) = RecordFileOpened;

void InitAllModules_SolFile() {
  // Starts the modules below first, then points the lower layers' hooks at this file's functions.
  InitModule_Solution();
  InitModule_SolutionFile();
  InitModule_SolutionDialog();
  InitModule_SolChanger();
  Services_IOControlHooks.getBaseEntry = BaseEntryForList;
  Services_IOControlHooks.getEntry = EntryForList;
  Services_StimRun.AddSolution = AddSolutionOfSweep;
  CreateSolTree_DataHooks = CreateSolTree;
  CloseSolutionWindow_DataHooks = HandleDone_SolutionDialog;
}

bool LoadBase_SolFile() {
  TreeHandle t = DefineBaseTree();
  if (!t) return false;
  const std::string path = Path();
  int32_t levels = kLevels_Solution, sizes[kLevels_Solution] = {};
  void* root = nullptr;
  // Load_TreeFiles returns nonzero on failure; the new tree is shut down so the loaded base stays.
  if (Load_TreeFiles(StrIn::C(path.c_str()), nullptr, t, levels, TreeSizesOut(sizes), root) != 0) {
    Alert(("Cannot load Solution Base '" + path + "'").substr(0, 512));
    Shutdown_Tree(t);
    return false;
  }
  // A file that loads but has no entries or a different number of levels is refused the same way.
  if (!root || Entries_Tree(root) == 0 || levels != kLevels_Solution) {
    Alert("LoadTree: Solution Base has no entries!");
    Shutdown_Tree(t);
    return false;
  }
  if (!TakeBase(t, root)) return false;
  // Once in place, the file's content counts as unmodified; the version is set to 1000, the stored
  // file name is cleared, and the hook hears of the path.
  TreeLoadResult_SolFile();
  State_StimBase.SolChanged = false;
  SolBaseRoot_SolutionDialog->Version = 1000;
  std::memset(SolBaseRoot_SolutionDialog->BaseFileName, 0, sizeof SolBaseRoot_SolutionDialog->BaseFileName);
  SolFileReadOnly_FileIO();
  FileOpened_SolFile(path.c_str(), true);
  return true;
}

bool CreateDefaultBase_SolFile() {
  TreeHandle t = DefineBaseTree();
  if (!t) return false;
  auto* root = static_cast<SolutionRoot*>(Create_Tree(t, nullptr));
  if (!root) {
    Alert("Cannot create Solution Base Tree");
    Shutdown_Tree(t);
    return false;
  }
  root->Version = 1000;
  std::memset(root->BaseFileName, 0, sizeof root->BaseFileName);
  auto* sol = static_cast<SolutionEntry*>(Create_Tree(t, root));
  if (!sol) {
    Alert("Cannot create Solution entry");
    Shutdown_Tree(t);
    return false;
  }
  // The default base holds one solution, index 1, with four chemicals, for example NaCl at 0.14
  // and CaCl2 at 0.0018.
  sol->SolutionIndex = 1;
  Assign_Strings(StrOut(sol->Name), "Normal Frog Ringer");
  sol->NumericValue = 0.0018;
  Assign_Strings(StrOut(sol->NumericName), "Free Ca");
  sol->PH = 7.2;
  Assign_Strings(StrOut(sol->PHCompound), "NaOH");
  sol->Osmolarity = 0.285;
  static const struct {
    const char* name;
    double concentration;
  } kChemicals[] = {{"NaCl", 0.14}, {"KCl", 0.0025}, {"CaCl2", 0.0018}, {"Hepes", 0.01}};
  for (const auto& c : kChemicals) {
    auto* chem = static_cast<ChemicalEntry*>(Create_Tree(t, sol));
    if (!chem) {
      // A chemical that cannot be created is skipped, except the fourth, whose failure drops the
      // whole new tree.
      if (&c == &kChemicals[3]) {
        Alert("Cannot create Chemical entry");
        Shutdown_Tree(t);
        return false;
      }
      continue;
    }
    chem->Concentration = c.concentration;
    Assign_Strings(StrOut(chem->ChemicalName), StrIn::C(c.name));
  }
  if (!TakeBase(t, root)) return false;
  // A created base exists only in memory, so it counts as changed and writable until it is saved.
  State_StimBase.SolChanged = true;
  State_StimBase.SolReadOnly = false;
  return true;
}

bool LoadWithQuestions_SolFile(bool updateMenus) {
  // With a base already loaded, nothing new gets loaded, so the menus are left as they are.
  if (SolBaseTree_SolutionDialog) updateMenus = false;
  for (;;) {
    if (SolBaseTree_SolutionDialog) {
      if (updateMenus) UpdateMenus();
      return true;
    }
    int32_t length = 0;
    const std::string path = Path();
    // The file must be found by Lookup_IOFiles before a load is tried; a found file that fails to
    // load also falls through to the question.
    if (!path.empty() && Lookup_IOFiles(StrIn::C(path.c_str()), length) && LoadBase_SolFile()) return true;
    State_StimBase.SolChanged = false;
    State_StimBase.SolReadOnly = false;
    // The message is cut to 127 characters, so a long path may lose its end.
    const std::string message =
        path.empty() ? std::string("No Solution Base defined yet:")
                     : ("Cannot find Solution Base:" + std::string(LF_Alert) + "   \"" + path + "\"").substr(0, 127);
    // 3 is Find File and 2 is Create New; Cancel and any other answer end with FALSE. After a file
    // choice or a creation, the loop checks again for a base.
    switch (Choice_Alert(StrIn::C(message.c_str()), "Cancel", "Create New", "Find File", 3)) {
      case 3:
        if (!SelectBaseFile()) return false;
        break;
      case 2:
        if (!CreateDefaultBase_SolFile()) return false;
        break;
      default:
        return false;
    }
  }
}

bool Initialize_SolFile() {
  if (!Initialize_SolutionDialog()) return false;
  // Without an AD board, solutions are turned off before any load is tried.
  if (S().ADBoard == NoBoard_BoardKind) S().SolBaseOn = false;
  if (S().SolBaseOn && !LoadWithQuestions_SolFile(false)) {
    // A read-only login would fail here; this program has none.
    if (Choice_Alert("Solution Base cound not be initialized:", "Abort", "", "Continue", 0) != 3) return false;
    S().SolBaseOn = false;
  }
  return true;
}

void Shutdown_SolFile() {
  Shutdown_SolutionDialog();
  if (SolBaseTree_SolutionDialog) ShutdownSolBase_SolutionDialog();
}

bool Activate_SolFile() {
  // While a writable data file is open, the setting must keep matching whether that file has a
  // solution tree.
  if (DataFileWritable()) {
    if (S().SolBaseOn && !T().SolTree) {
      Alert("Cannot turn it ON, if a data file is open for read-write!");
      return false;
    }
    if (!S().SolBaseOn && T().SolTree) {
      Alert("Cannot turn it OFF, if a data file is open for read-write!");
      return false;
    }
  }
  // Turning off, or turning on with a base already loaded, needs no load; a refused load turns the
  // setting back off.
  if (!S().SolBaseOn || SolBaseTree_SolutionDialog) return true;
  const bool ok = LoadWithQuestions_SolFile(true);
  S().SolBaseOn = ok;
  return ok;
}

bool ChangeFile_SolFile() {
  const StimBaseState& st = State_StimBase;
  // Only a changed, writable base is offered for saving; a failed save or Cancel keeps the current
  // base and returns FALSE.
  if (SolBaseTree_SolutionDialog && st.SolChanged && !st.SolReadOnly) {
    switch (Choice_Alert("The Solution Base was modified:", "Save", "Don't Save", "Cancel", 1)) {
      case 1:
        if (!Save_SolFile()) return false;
        break;
      case 2:
        break;
      default:
        return false;
    }
  }
  // Each round waits for an answer; a user who never settles (or a run
  // without anyone to answer) must not keep the program here for ever.
  constexpr int32_t kMostRounds = 100;
  for (int32_t round = 0; round < kMostRounds; ++round) {
    const bool chosen = SelectBaseFile();
    // With solutions off, an unchosen file ends the loop; with solutions on, the current path,
    // chosen or not, is loaded again.
    if (!chosen && !S().SolBaseOn) break;
    if (LoadBase_SolFile() || !S().SolBaseOn) break;
    // The Deactivate button is empty while a writable data file is open, so the setting cannot be
    // turned off then.
    const int16_t answer = Choice_Alert("A Solution Base is required:", StrIn::C(DataFileWritable() ? "" : "Deactivate"),
                                        "Create New", "Find File", 3);
    if (answer == 1) {
      S().SolBaseOn = false;
      break;
    }
    // A failed creation, like Find File (3), starts another round.
    if (answer == 2 && CreateDefaultBase_SolFile()) break;
    // A dialog that could not be shown ends the loop as a deactivation
    // would not: the setting stays, the base as it was.
    if (answer == 0) break;
  }
  // The menus are refreshed after every change attempt, including one that kept the old base.
  UpdateMenus();
  return true;
}

bool Save_SolFile() { return Save_SolutionDialog(); }

void Edit_SolFile() {
  if (!AllowToSwitch_WindowSwitch()) {
    Beep_Alert();
    return;
  }
  // The editor opens only once a base is loaded, possibly after the load questions.
  if (SolBaseTree_SolutionDialog || LoadWithQuestions_SolFile(true)) Edit_SolutionDialog();
}

void EditSolution_SolFile(StrIn title, int32_t index, bool readOnly) {
  // index is a solution index in the data file's tree; the window opens as a single solution, so
  // Done restores the record as it was shown (see HandleDone_SolutionDialog).
  if (!T().SolTree || !T().SolRoot) {
    WriteAlertLine_Hooks("No Solution file loaded.");
    return;
  }
  SolutionEntry* s = nullptr;
  if (!Locate_SolFile(T().SolRoot, index, s)) {
    WriteAlertLine_Hooks("Solution not found.");
    return;
  }
  EditSolution_SolutionDialog(title, T().SolTree, s, true, readOnly);
}

bool Locate_SolFile(void* root, int32_t index, SolutionEntry*& entry) {
  if (!root) return false;
  const int32_t n = Entries_Tree(root);
  // Positions start at 1 and the first match wins, so with duplicate indices later entries are
  // never found.
  for (int32_t i = 1; i <= n; ++i) {
    auto* s = static_cast<SolutionEntry*>(Get_Tree(root, i));
    if (s && s->SolutionIndex == index) {
      entry = s;
      return true;
    }
  }
  entry = nullptr;
  return false;
}

bool GetBaseEntry_SolFile(int32_t index, SolutionEntry*& entry) {
  entry = nullptr;
  return SolBaseTree_SolutionDialog && Locate_SolFile(SolBaseRoot_SolutionDialog, index, entry);
}

bool GetEntry_SolFile(int32_t n, SolutionEntry*& entry) {
  entry = nullptr;
  if (!SolBaseTree_SolutionDialog || !SolBaseRoot_SolutionDialog) return false;
  // n outside 1..entry count gives FALSE with entry null.
  if (n < 1 || n > Entries_Tree(SolBaseRoot_SolutionDialog)) return false;
  entry = static_cast<SolutionEntry*>(Get_Tree(SolBaseRoot_SolutionDialog, n));
  return entry != nullptr;
}

bool GetDataEntry_SolFile(int32_t index, SolutionEntry*& entry) {
  entry = nullptr;
  return T().SolTree && Locate_SolFile(T().SolRoot, index, entry);
}

bool AddSolution_SolFile(int32_t internal, int32_t external, bool report) {
  (void)internal;  // this edition uses the external solution only
  // With solutions off or no base there is nothing to copy, which counts as success, so the sweep
  // goes ahead.
  if (!S().SolBaseOn || !SolBaseTree_SolutionDialog) return true;
  return AddOneSolution_SolFile(external, report);
}

bool AddOneSolution_SolFile(int32_t index, bool report) {
  // An index of 0 or less means no solution, as in the changer's slots.
  if (index <= 0) return true;
  SolutionEntry* found = nullptr;
  // A solution already present in the data file is not copied again.
  if (GetDataEntry_SolFile(index, found)) return true;
  SolutionEntry* source = nullptr;
  if (!GetBaseEntry_SolFile(index, source)) {
    if (report) {
      const std::string line = " # Failed to locate the solution with index: " + std::to_string(index) + " # ";
      WriteAlertLine_Hooks(line.c_str());
    }
    return false;
  }
  // Without a data file solution tree there is nowhere to copy; this still counts as success.
  if (!T().SolTree || !T().SolRoot) return true;
  auto* copy = static_cast<SolutionEntry*>(Create_Tree(T().SolTree, T().SolRoot));
  if (!copy) {
    if (report) WriteAlertLine_Hooks(" # Error creating solution entry # ");
    return false;
  }
  // The record is copied byte for byte; then the chemicals are created under the copy one by one
  // and filled the same way.
  std::memcpy(copy, source, sizeof(SolutionEntry));
  const int32_t n = Entries_Tree(source);
  for (int32_t i = 1; i <= n; ++i) {
    auto* chem = static_cast<ChemicalEntry*>(Create_Tree(T().SolTree, copy));
    if (!chem) {
      if (report) WriteAlertLine_Hooks(" # Error creating solution Chemical entry # ");
      return false;
    }
    std::memcpy(chem, Get_Tree(source, i), sizeof(ChemicalEntry));
  }
  return true;
}
