// Which method analyses a series: the analysis control mode, the analysis
// pool and the methods assigned in the data file, finding and activating
// methods, copying a method into the data file, "Assign", "Duplicate",
// "To Pool" and the protocols' analysis event.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "analysis_window/OnlineDialog.h"
#include "core/LogUtil.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfProcs.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The control item's index: UpdateOnlineControl_OnlineDialog derives it from the mode, and
// SetOnlineControl_OnlineDialog turns it back into a mode.
extern uint8_t ControlIndex_OnlineDialog;

namespace {

// Method names are compared on at most this many characters; names handed on as StrIn carry
// kNameChars - 1 as their high.
constexpr int32_t kNameChars = 32;

DialogRecord& D() { return Dialog_OnlineDialog; }
// NIL for an index outside 1..itemCount, for a missing item list and for an undefined item, so
// callers test before use.
DialogItem* Item(int32_t i) {
  if (!D().items || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

// A NIL record counts as 0 entries, so loops over an absent root or method run zero times.
int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }
int8_t& Mode() { return Settings_Setup.OnlineControl; }

void Log(const std::string& line) { WriteToLog_LogUtil(StrIn::C(line.c_str())); }

// The text up to its first NUL or up to size characters, whichever comes first: fixed-size name
// fields need not end in a NUL.
std::string Bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// The data file's analysis root while a data file is open (a closed
// file's trees stay in memory until the next open or the end).
OnlineRoot* FileRoot() {
  return CurrTree_TreeTools.DataFile.isOpen ? static_cast<OnlineRoot*>(CurrTree_TreeTools.OnlinePlotRoot) : nullptr;
}
TreeHandle FileTree() { return CurrTree_TreeTools.OnlinePlotTree; }

// Entries are 1-based; NIL for a NIL root or an entry outside 1..Count.
OnlineMethod* MethodOf(OnlineRoot* root, int32_t n) {
  return root && n >= 1 && n <= Count(root) ? static_cast<OnlineMethod*>(Get_Tree(root, n)) : nullptr;
}

// Another method of the set in use than self bears name.
bool OtherBears(const std::string& name, OnlineMethod* self) {
  // Letter case is ignored; with self NIL every method of the set counts, the active one too.
  for (int32_t i = 1; i <= Count(OnlineRoot_OnlineBase); ++i) {
    OnlineMethod* m = MethodOf(OnlineRoot_OnlineBase, i);
    if (m != self && strcasecmp(Bounded(m->Name, sizeof m->Name).c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

// The active method and function belong to the old tree and are cleared; the caller activates a
// method of the new set afterwards.
void UseSet(TreeHandle tree, OnlineRoot* root) {
  OnlinePool_OnlineBase = tree;
  OnlineRoot_OnlineBase = root;
  OnlineMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
}

// The method's first function becomes active (NIL for a method without functions), and the
// function row and scroll go back to the top.
void MakeActive(OnlineMethod* m) {
  OnlineMethod_OnlineBase = m;
  OnlineFunction_OnlineBase = m && Count(m) > 0 ? static_cast<OnlineFunction*>(Get_Tree(m, 1)) : nullptr;
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
}

// A method and a function exist in the set in use.
void CheckMethodExists() {
  // Without a root nothing can exist, so both active pointers are cleared.
  OnlineRoot* root = OnlineRoot_OnlineBase;
  if (!root) {
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
    return;
  }
  if (!OnlineMethod_OnlineBase) MakeActive(MethodOf(root, 1));
  if (!OnlineMethod_OnlineBase) {
    // A root without methods gets a default method at entry 1 in the tree of the set in use; a
    // failed insert leaves no active method.
    auto* m = static_cast<OnlineMethod*>(Insert_Tree(OnlinePool_OnlineBase, root, 1));
    if (!m) return;
    FillDefaultMethod_OnlineProcs(root, m);
    MakeActive(MethodOf(root, 1));
  }
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m) return;
  if (Count(m) == 0) {
    auto* f = static_cast<OnlineFunction*>(Insert_Tree(OnlinePool_OnlineBase, m, 1));
    // A method without functions gets a default function, so the function rows always have one to
    // show.
    if (f) FillDefaultFunction_OnlineProcs(f, 7);
  }
  // A function left from another method (after a switch or deletion) gives way to the active
  // method's first.
  if (!OnlineFunction_OnlineBase || GetParent_Tree(OnlineFunction_OnlineBase) != m)
    OnlineFunction_OnlineBase = Count(m) > 0 ? static_cast<OnlineFunction*>(Get_Tree(m, 1)) : nullptr;
}

void EnableOnlineControlItems() {
  // The assigned-pool layout only when that pool is enabled and the mode is 2; items 21 to 24 show
  // otherwise, items 18 to 20 only then.
  const bool assigned = UseAssignedPool_OnlineBase && Mode() == 2;
  for (int32_t i : {21, 22, 23, 24}) HideShow_OnlineFill(i, !assigned);
  for (int32_t i : {18, 19, 20}) HideShow_OnlineFill(i, assigned);
  if (DialogItem* it = Item(145)) {
    // The text is zeroed first so the field holds nothing but the new title.
    std::memset(it->text, 0, sizeof it->text);
    Assign_Strings(it->text, assigned ? "Analysis Methods:  Assigned Pool" : "Analysis Methods:  Analysis Pool");
  }
}

// The lone method of the data file's tree that no sequence names goes.
bool DeleteFirstUnassignedMethod() {
  // Only a file tree of exactly one method qualifies; with none or several nothing is deleted, and
  // the answer is FALSE.
  OnlineRoot* root = FileRoot();
  if (!root || Count(root) != 1) return false;
  OnlineMethod* m = MethodOf(root, 1);
  Stimulation* s = nullptr;
  // A method some sequence names stays.
  if (MethodInStimTree_OnlineDialog(StrIn(m->Name, kNameChars - 1), s)) return false;
  // The active pointers are cleared before the delete so they never point at the removed record.
  if (OnlineMethod_OnlineBase == m) {
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
  }
  void* record = m;
  Delete_Tree(FileTree(), record);
  return true;
}

bool CopyWinNrToAssignedPool() {
  OnlineRoot* file = FileRoot();
  OnlineRoot* pool = MasterRoot_OnlineBase;
  // Copies once only: when the file's root has no window assignment yet and the pool's has one.
  // TRUE when copied.
  if (!file || file->WindowsAssigned || !pool || !pool->WindowsAssigned) return false;
  std::memcpy(file->GraphWinNr, pool->GraphWinNr, sizeof file->GraphWinNr);
  file->WindowsAssigned = true;
  return true;
}

// Copies a pool method with its functions as the last method of the data
// file's tree; the copy, or NIL when the copy failed.
OnlineMethod* CopyToFile(OnlineMethod* source) {
  OnlineRoot* root = FileRoot();
  if (!root || !source) return nullptr;
  const int32_t n = Count(root);
  // The copy goes in after the last entry, n + 1, and the method found there is returned.
  if (!Copy_Tree(FileTree(), source, root, n + 1)) return nullptr;
  return MethodOf(root, n + 1);
}

// The 1-based entry of the named method in the set in use, 0 when none bears the name.
int32_t GetAnalysisIndex(StrIn name) {
  OnlineMethod* m = nullptr;
  int32_t index = 0;
  NameToMethod_OnlineDialog(name, OnlineRoot_OnlineBase, m, index);
  return m ? index : 0;
}

void Redraw(int32_t i) {
  // Only while the window is open and showing and the item is defined.
  if (D().open && D().showing && Item(i)) UpdateItem_ModDialog(&D(), i);
}

void RedrawAll() {
  UpdateDialog_OnlineProcs();
}

// The selected series' sequence of the data tree.
Stimulation* SelectedSequence() {
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  // NIL unless both the series and its sequence are selected.
  return s.Series && s.Stim ? s.Stim : nullptr;
}

}  // namespace

uint8_t ControlIndex_OnlineDialog = 0;

// ---- finding and activating --------------------------------------------------------------------

void NameToMethod_OnlineDialog(StrIn name, OnlineRoot* root, OnlineMethod*& method, int32_t& index) {
  // Reset first, so every miss leaves NIL and 0.
  method = nullptr;
  index = 0;
  // name.high bounds the length (a negative high gives an empty name), then the name is cut to 32
  // characters; a 40-character name matches on its first 32.
  const std::string wanted = Bounded(name.s, std::size_t(name.high < 0 ? 0 : name.high)).substr(0, kNameChars);
  Log("OnlineDialog.NameToMethod " + wanted);
  if (!root || wanted.empty()) return;
  for (int32_t i = 1; i <= Count(root); ++i) {
    OnlineMethod* m = MethodOf(root, i);
    Log("   Analysis Index " + std::to_string(i));
    // The first match wins, so of two methods whose names differ only in letter case, the lower
    // entry is found.
    if (strcasecmp(Bounded(m->Name, sizeof m->Name).c_str(), wanted.c_str()) == 0) {
      method = m;
      index = i;
      return;
    }
  }
}

bool AnalysisFound_OnlineDialog(StrIn name) { return GetAnalysisIndex(name) > 0; }

void ActivateAnalysis_OnlineDialog(int32_t p, bool force) {
  Log("OnlineDialog.ActivateAnalysis Index " + std::to_string(p));
  const int32_t oldOffset = MethodScrollOffset_OnlineBase, oldRow = ActiveMethodIndex_OnlineBase;
  int32_t offset = oldOffset;
  // Keeps entry p among the visible rows. Offset 0, p 5: 5 - 0 >= 4, offset 2, row 3. Offset 5, p
  // 2: 2 - 5 < 1, offset 0 after the clamp, row 2. Offset 0, p 4: offset 1, row 3.
  if (p - offset < 1) offset = p - 2;
  else if (p - offset >= 4) offset = p - 3;
  if (offset < 0) offset = 0;
  MethodScrollOffset_OnlineBase = offset;
  ActiveMethodIndex_OnlineBase = p - offset;
  // Nothing is redone when the rows and the method are unchanged, unless force; otherwise the
  // active method is cleared before SetOnline_OnlineProcs runs with the offset and row just
  // stored.
  if (force || offset != oldOffset || ActiveMethodIndex_OnlineBase != oldRow ||
      OnlineMethod_OnlineBase != MethodOf(OnlineRoot_OnlineBase, p)) {
    OnlineMethod_OnlineBase = nullptr;
    SetOnline_OnlineProcs();
    RedrawAll();
  }
}

bool SelectAnalysis_OnlineDialog(StrIn name) {
  const std::string wanted = Bounded(name.s, std::size_t(name.high < 0 ? 0 : name.high));
  // FALSE for an empty name and also whenever no method is active, even if the name exists.
  if (wanted.empty() || !OnlineMethod_OnlineBase) return false;
  // The active method already bearing the name: TRUE, and the rows are left as they are.
  if (strcasecmp(Bounded(OnlineMethod_OnlineBase->Name, kNameChars).c_str(), wanted.substr(0, kNameChars).c_str()) == 0)
    return true;
  const int32_t index = GetAnalysisIndex(name);
  if (index == 0) return false;
  ActivateAnalysis_OnlineDialog(index, false);
  return true;
}

bool MethodInStimTree_OnlineDialog(StrIn name, Stimulation*& sequence) {
  sequence = nullptr;
  StimRoot* stim = CurrTree_TreeTools.StimRoot;
  const std::string wanted = Bounded(name.s, std::size_t(name.high < 0 ? 0 : name.high));
  // The first sequence of the data file's stimulus tree whose AnalName matches wins; an empty name
  // matches a sequence with an empty AnalName.
  for (int32_t i = 1; stim && i <= Count(stim); ++i) {
    auto* s = static_cast<Stimulation*>(Get_Tree(stim, i));
    if (strcasecmp(Bounded(s->AnalName, sizeof s->AnalName).c_str(), wanted.substr(0, kNameChars).c_str()) == 0) {
      sequence = s;
      return true;
    }
  }
  return false;
}

// ---- the control mode -------------------------------------------------------------------------

void SwitchOnlineControl_OnlineDialog(int32_t m) {
  Log("OnlineDialog.SwitchOnlineControl");
  // Negative modes and modes of 4 or more act as 1; a request for the current mode does nothing,
  // not even a redraw.
  if (m < 0 || m >= 4) m = 1;
  const int32_t current = Mode();
  if (m == current) return;
  bool changed = false;
  // Into mode 2: the pool's active method is kept as MasterMethod, and the file's method of the
  // same name becomes active. If the file has none, the pool method is copied in, first removing
  // the file's lone unassigned method. Pool method "IV", file holding only a default method no
  // sequence names: the default goes and "IV" becomes entry 1.
  if (m == 2) {
    // With no data file open the alert comes and the mode stays as it was.
    if (!FileRoot()) {
      OK_Alert("OnlineControl: cannot switch - target is NIL");
      return;
    }
    OnlineMethod* poolMethod = OnlineMethod_OnlineBase;
    MasterMethod_OnlineBase = poolMethod;
    OnlineMethod* found = nullptr;
    int32_t index = 0;
    if (poolMethod) NameToMethod_OnlineDialog(StrIn(poolMethod->Name, kNameChars - 1), FileRoot(), found, index);
    UseSet(FileTree(), FileRoot());
    if (!found && poolMethod) {
      DeleteFirstUnassignedMethod();
      found = CopyToFile(poolMethod);
      if (!found) {
        WriteAlertLine_TermIO("Method failed to be copied to data tree.");
        // A failed copy falls back to the file's first method.
        found = MethodOf(FileRoot(), 1);
      }
    }
    MakeActive(found ? found : MethodOf(FileRoot(), 1));
    Log("    (2) tree_switched = TRUE");
    changed = true;
    if (CopyWinNrToAssignedPool()) {
      Log("    (3) tree_switched = TRUE");
      changed = true;
    }
  } else if (current == 2) {
    if (!MasterRoot_OnlineBase) {
      OK_Alert("OnlineControl: cannot switch - target is NIL");
      return;
    }
    OnlineMethod* fileMethod = OnlineMethod_OnlineBase;
    // Read before UseSet clears the active method.
    const int32_t entry = fileMethod ? GetEntry_Tree(fileMethod) : 1;
    UseSet(MasterPool_OnlineBase, MasterRoot_OnlineBase);
    OnlineMethod* found = nullptr;
    int32_t index = 0;
    if (fileMethod) NameToMethod_OnlineDialog(StrIn(fileMethod->Name, kNameChars - 1), MasterRoot_OnlineBase, found, index);
    if (!found) found = MethodOf(MasterRoot_OnlineBase, entry);
    MakeActive(found);
    Log("    (1) tree_switched = TRUE");
    changed = true;
  }
  // Stored only after the set switched; both alert returns leave the mode untouched. Switches
  // among 0, 1 and 3 change no set and only redraw item 29.
  Mode() = int8_t(m);
  CheckMethodExists();
  EnableOnlineControlItems();
  // Forced when the set switched, so the rows are rebuilt for the new tree.
  if (OnlineMethod_OnlineBase) ActivateAnalysis_OnlineDialog(GetEntry_Tree(OnlineMethod_OnlineBase), changed);
  if (changed) RedrawAll();
  else Redraw(29);
}

void InitializeOnlineControl_OnlineDialog() {
  Log("OnlineDialog.InitializeOnlineControl");
  // The set in use at this call becomes the pool that later switches return to.
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  MasterMethod_OnlineBase = OnlineMethod_OnlineBase;
  // A stored mode outside 0..3 becomes 1.
  if (Mode() < 0 || Mode() > 3) Mode() = 1;
  if (Mode() == 2) {
    // With no data file open the set in use then has no root, and CheckMethodExists clears both
    // active pointers.
    UseSet(FileTree(), FileRoot());
    MakeActive(MethodOf(FileRoot(), 1));
    CopyWinNrToAssignedPool();
  }
  CheckMethodExists();
  EnableOnlineControlItems();
}

void UpdateOnlineControl_OnlineDialog() {
  const int32_t m = Mode();
  // With the assigned pool the index is the mode itself (out of range gives 0); without it, mode 3
  // gives 2, mode 1 gives 1, every other mode 0.
  if (UseAssignedPool_OnlineBase) ControlIndex_OnlineDialog = uint8_t(m >= 0 && m <= 3 ? m : 0);
  else ControlIndex_OnlineDialog = m == 3 ? 2 : m == 1 ? 1 : 0;
}

void SetOnlineControl_OnlineDialog() {
  // Nothing happens while GetSelectionMode_ModDialog answers 1.
  if (GetSelectionMode_ModDialog() == 1) return;
  const int32_t index = ControlIndex_OnlineDialog;
  int32_t mode = 0;
  // The inverse mapping: without the assigned pool, index 2 gives mode 3 and index 1 mode 1; with
  // it, an index above 3 gives mode 0.
  if (UseAssignedPool_OnlineBase) mode = index > 3 ? 0 : index;
  else mode = index == 2 ? 3 : index == 1 ? 1 : 0;
  SwitchOnlineControl_OnlineDialog(mode);
  // The index is derived again from the mode, so a switch refused by an alert shows the mode that
  // was kept.
  UpdateOnlineControl_OnlineDialog();
  Redraw(29);
}

// The data file's analysis tree holds a method with a function: a root
// without methods gets the default one.
static void FileMethodExists(OnlineRoot* root) {
  // Inserts into the file's tree directly, so this works while the pool is the set in use; only
  // the first method is checked for functions.
  if (Count(root) == 0) {
    auto* m = static_cast<OnlineMethod*>(Insert_Tree(FileTree(), root, 1));
    if (m) FillDefaultMethod_OnlineProcs(root, m);
  }
  OnlineMethod* first = MethodOf(root, 1);
  if (first && Count(first) == 0) {
    auto* f = static_cast<OnlineFunction*>(Insert_Tree(FileTree(), first, 1));
    if (f) FillDefaultFunction_OnlineProcs(f, 7);
  }
}

void ResetOnlineControl_OnlineDialog() {
  Log("OnlineDialog.ResetOnlineControl");
  OnlineRoot* root = FileRoot();
  // A newly opened file whose tree is empty gets the default method.
  if (root) FileMethodExists(root);
  // Outside mode 2 the pool stays the set in use.
  if (Mode() != 2) return;
  if (root) {
    UseSet(FileTree(), root);
    MakeActive(MethodOf(root, 1));
    CopyWinNrToAssignedPool();
  } else {
    // No file open: back to the pool, to the method remembered on entering mode 2 if it is still
    // one of the pool's entries (compared by pointer), else to the pool's first.
    UseSet(MasterPool_OnlineBase, MasterRoot_OnlineBase);
    OnlineMethod* m = MasterMethod_OnlineBase;
    bool inPool = false;
    for (int32_t i = 1; m && i <= Count(MasterRoot_OnlineBase); ++i) inPool = inPool || MethodOf(MasterRoot_OnlineBase, i) == m;
    MakeActive(inPool ? m : MethodOf(MasterRoot_OnlineBase, 1));
  }
  CheckMethodExists();
  EnableOnlineControlItems();
  if (OnlineMethod_OnlineBase) ActivateAnalysis_OnlineDialog(GetEntry_Tree(OnlineMethod_OnlineBase), true);
  RedrawAll();
}

bool CopyOnlinePlot_OnlineDialog(char* name, int32_t high) {
  const std::string given = Bounded(name, std::size_t(high < 0 ? 0 : high));
  Log("OnlineDialog.CopyOnlinePlot: Copy Method to data file " + given);
  Log("OnlineControl " + std::to_string(Mode()));
  // TRUE without copying when the assigned pool is off, no name is given or the mode is 3.
  if (!UseAssignedPool_OnlineBase || given.empty() || Mode() == 3) return true;
  OnlineMethod* source = nullptr;
  int32_t index = 0;
  // Mode 0 copies the active method whatever the sequence names; the other modes look the name up
  // in the pool.
  if (Mode() == 0) {
    source = OnlineMethod_OnlineBase;
  } else {
    Log("   -> NameToMethod: OnlineBase.MasterRoot (Source)");
    NameToMethod_OnlineDialog(StrIn::C(given.c_str()), MasterRoot_OnlineBase, source, index);
  }
  bool removed = false;
  // An unknown method gives an alert line, yet the series is still set up.
  if (!source) {
    WriteAlertLine_TermIO(StrIn::C(("Creating Analysis-Plot failed: Analysis method \"" + given + "\" not found").c_str()));
    Log("   SourceMethod = NIL -> Creating Analysis-Plot failed");
  } else {
    if (!FileRoot()) {
      Log("   OnlinePlotTree is NIL !!!!");
    } else {
      Log("   -> NameToMethod: StimBase.State.CurrTree.OnlinePlotRoot (Target)");
      OnlineMethod* target = nullptr;
      NameToMethod_OnlineDialog(StrIn(source->Name, kNameChars - 1), FileRoot(), target, index);
      Log("      NameToMethod: AnalIndex " + std::to_string(index));
      // A method already in the file is not copied again.
      if (!target) {
        removed = DeleteFirstUnassignedMethod();
        // Only a failed copy keeps the series from being set up.
        if (!CopyToFile(source)) return false;
      }
    }
    const std::string sourceName = Bounded(source->Name, sizeof source->Name);
    // The sequence's name is rewritten to the method's. Mode 0, sequence naming "Ramp", active
    // method "IV": the name becomes "IV" and the replay view is updated.
    if (strcasecmp(sourceName.c_str(), given.c_str()) != 0) {
      // At most kNameChars bytes are zeroed: high 31 zeroes 32 bytes, high 10 zeroes 11.
      std::memset(name, 0, std::size_t(high) + 1 > kNameChars ? kNameChars : std::size_t(high) + 1);
      Assign_Strings(StrOut(name, high), StrIn::C(sourceName.c_str()));
      UpdateReplay_PgfDialog(true);
    }
  }
  CopyWinNrToAssignedPool();
  // In mode 2 the file's tree is the set in use, so after a deletion there the active method is
  // set up again.
  if (removed && Mode() == 2) {
    Log("   -> OnlineProcs.SetOnline ");
    OnlineMethod_OnlineBase = nullptr;
    SetOnline_OnlineProcs();
    RedrawAll();
  }
  return true;
}

void CleanAssignedPool_OnlineDialog() {
  Log("OnlineDialog.CleanAssignedPool");
  OnlineRoot* root = FileRoot();
  // Nothing to do without a file or with an empty tree.
  if (!root || Count(root) == 0) return;
  // TRUE in mode 2, when the file's tree is the set in use.
  const bool inUse = OnlineRoot_OnlineBase == root;
  bool deleted = false;
  // From the last entry down, so a deletion never shifts an entry still to be visited.
  for (int32_t i = Count(root); i >= 1; --i) {
    OnlineMethod* m = MethodOf(root, i);
    Log("  Method " + Bounded(m->Name, sizeof m->Name));
    Stimulation* s = nullptr;
    if (MethodInStimTree_OnlineDialog(StrIn(m->Name, kNameChars - 1), s)) continue;
    if (OnlineMethod_OnlineBase == m) {
      OnlineMethod_OnlineBase = nullptr;
      OnlineFunction_OnlineBase = nullptr;
    }
    void* record = m;
    Delete_Tree(FileTree(), record);
    deleted = true;
  }
  // The file keeps a method also when the pool is the set in use: without
  // one its analysis tree would be left out of the file at the close.
  if (!inUse) {
    FileMethodExists(root);
    return;
  }
  // Entry 1 when the active method was deleted; an entry beyond the shrunken tree also falls back
  // to 1.
  const int32_t entry = OnlineMethod_OnlineBase ? GetEntry_Tree(OnlineMethod_OnlineBase) : 1;
  CheckMethodExists();
  if (OnlineMethod_OnlineBase) ActivateAnalysis_OnlineDialog(entry > Count(root) ? 1 : entry, deleted);
}

// ---- Assign, Duplicate, To Pool -----------------------------------------------------------------

void DoAssign_OnlineDialog() {
  // The active method's name goes into the selected series' sequence, zero-filled first.
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m) return;
  Stimulation* s = SelectedSequence();
  if (!s) {
    OK_Alert("Assign failed: no Series is selected in the tree.");
    return;
  }
  std::memset(s->AnalName, 0, sizeof s->AnalName);
  std::memcpy(s->AnalName, m->Name, strnlen(m->Name, sizeof m->Name));
  UpdateReplay_PgfDialog(true);
}

void DoDuplicate_OnlineDialog() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m) return;
  Stimulation* s = SelectedSequence();
  if (!s) {
    OK_Alert("Duplicate failed: no Series is selected in the tree.");
    return;
  }
  const std::string name = Bounded(m->Name, sizeof m->Name);
  std::string base = name;
  bool numbered = false;
  // An "_" second or third from the end counts as a number suffix, whatever follows it: "IV_3" and
  // "IV_12" both give base "IV".
  if (name.size() >= 2 && name[name.size() - 2] == '_') {
    base = name.substr(0, name.size() - 2);
    numbered = true;
  } else if (name.size() >= 3 && name[name.size() - 3] == '_') {
    base = name.substr(0, name.size() - 3);
    numbered = true;
  }
  // 28 characters leave room for "_" and two digits within 31.
  if (base.size() > 28) base.resize(28);
  base += "_";
  const std::string assigned = Bounded(s->AnalName, sizeof s->AnalName);
  // A numbered name no other method bears: refused when the series already names it, simply
  // assigned, without a copy, when the series names none.
  if (numbered && !OtherBears(name, m)) {
    if (!assigned.empty() && strcasecmp(assigned.c_str(), name.c_str()) == 0) {
      OK_Alert("Duplicate: this method is already assigned to the selected series.");
      return;
    }
    if (assigned.empty()) {
      std::memcpy(s->AnalName, m->Name, strnlen(m->Name, sizeof m->Name));
      return;
    }
  }
  std::string made;
  // The first free number from 1 to 99, checked against every method, the source too: with "IV_1"
  // taken, "IV_2".
  for (int32_t n = 1; n <= 99 && made.empty(); ++n) {
    const std::string candidate = base + std::to_string(n);
    if (!OtherBears(candidate, nullptr)) made = candidate;
  }
  if (made.empty()) {
    OK_Alert("Duplicate failed: could not generate new name.");
    return;
  }
  OnlineRoot* root = OnlineRoot_OnlineBase;
  const int32_t n = Count(root);
  // The copy goes after the last method of the set in use, takes the new name, is assigned to the
  // series and becomes active.
  if (!root || !Copy_Tree(OnlinePool_OnlineBase, m, root, n + 1)) {
    OK_Alert("Duplicate failed: method could not be copied.");
    return;
  }
  OnlineMethod* copy = MethodOf(root, n + 1);
  if (!copy) return;
  std::memset(copy->Name, 0, sizeof copy->Name);
  std::memcpy(copy->Name, made.data(), made.size());
  std::memset(s->AnalName, 0, sizeof s->AnalName);
  std::memcpy(s->AnalName, made.data(), made.size());
  MakeActive(copy);
  ActivateAnalysis_OnlineDialog(n + 1, false);
  UpdateReplay_PgfDialog(true);
}

void DoCopyToPool_OnlineDialog() {
  Log("OnlineDialog.DoCopyToPool");
  OnlineMethod* m = OnlineMethod_OnlineBase;
  OnlineRoot* pool = MasterRoot_OnlineBase;
  if (!m || !pool) {
    Log("   OnlineMethod = NIL -> RETURN");
    return;
  }
  // The name's buffer of 32 characters, edited with high 31.
  char name[kNameChars] = "";
  OnlineMethod* replaced = nullptr;
  // Asks until the name is free; Cancel in the editor ends it. A taken name offers Replace (2),
  // which reuses that method's entry, and New Name (3), which asks again; any other answer ends
  // it.
  for (;;) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, m->Name, strnlen(m->Name, kNameChars - 1));
    if (!EditString_Alert("Name of new analysis method:", StrOut(name, kNameChars - 1))) return;
    TrimName_PgfProcs(StrOut(name, kNameChars - 1));
    OnlineMethod* taken = nullptr;
    int32_t index = 0;
    NameToMethod_OnlineDialog(StrIn::C(name), pool, taken, index);
    if (!taken) break;
    const std::string question = std::string("Method \"") + name + "\" already exists in pool:";
    const int16_t answer = Choice_Alert(StrIn::C(question.c_str()), "Cancel", "Replace", "New Name", 3);
    if (answer == 2) {
      replaced = taken;
      break;
    }
    if (answer != 3) return;
  }
  // The copy goes in first: the pool method it replaces is deleted only
  // once the copy stands, so a failed copy loses nothing.
  const int32_t target = replaced ? GetEntry_Tree(replaced) : Count(pool) + 1;
  if (!Copy_Tree(MasterPool_OnlineBase, m, pool, target)) {
    OK_Alert("\"CopyToPool\" failed: method could not be copied.");
    return;
  }
  OnlineMethod* copy = MethodOf(pool, target);
  if (!copy) return;
  std::memset(copy->Name, 0, sizeof copy->Name);
  std::memcpy(copy->Name, name, strnlen(name, kNameChars - 1));
  if (replaced) {
    void* record = replaced;
    Delete_Tree(MasterPool_OnlineBase, record);
  }
  // Marks the analysis changed.
  State_StimBase.OnlineChanged = true;
}

// ---- the protocols' analysis event ------------------------------------------------------------

void ExecuteEvent_OnlineDialog(StrIn name, uint8_t choice, uint8_t wipe, bool setWindows, uint16_t window1Graphs,
                               uint16_t window2Graphs) {
  // Without a set in use the whole event is ignored, wipe and windows too.
  if (!OnlineRoot_OnlineBase) return;
  switch (choice) {
    case 1:
      // Mode 0 only when the named method was found and activated.
      if (SelectAnalysis_OnlineDialog(name)) SwitchOnlineControl_OnlineDialog(0);
      break;
    case 2: SwitchOnlineControl_OnlineDialog(0); break;
    case 3: SwitchOnlineControl_OnlineDialog(1); break;
    // Choice 4 gives mode 2 with the assigned pool, otherwise 3; choice 5 gives mode 3 only with
    // it.
    case 4: SwitchOnlineControl_OnlineDialog(UseAssignedPool_OnlineBase ? 2 : 3); break;
    case 5:
      if (UseAssignedPool_OnlineBase) SwitchOnlineControl_OnlineDialog(3);
      break;
    default: break;
  }
  // Wipe 1 clears all graphs, 2 to 17 clear graph wipe - 2 (0..15); any other value clears none.
  if (wipe == 1) ClearGraphs_OnlineRun();
  else if (wipe >= 2 && wipe <= 17) ClearGraph_OnlineRun(wipe - 2);
  // Applied only with MultiChannels at most 1.
  if (setWindows && Settings_Setup.MultiChannels <= 1 && OnlineRoot_OnlineBase) {
    // Both sets applied as if the user had clicked the two rows.
    OnlineRoot* root = OnlineRoot_OnlineBase;
    // Bit i decides graph i, and window 1 wins a graph named for both. Before 2, both bits set: 1.
    // Before 1, only the window-2 bit: 2. Before 2, neither bit: 0.
    for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
      const uint8_t before = root->GraphWinNr[i];
      uint8_t now = before;
      if ((window1Graphs >> i) & 1u) now = 1;
      else if (before == 1) now = 0;
      if ((window2Graphs >> i) & 1u) {
        if (now != 1) now = 2;
      } else if (now == 2) {
        now = 0;
      }
      if (now != before) {
        // Both the window a graph leaves and the one it enters are marked changed.
        if (before != 0) MarkAsChanged_OnlineGraphs(before);
        if (now != 0) MarkAsChanged_OnlineGraphs(now);
        root->GraphWinNr[i] = now;
      }
    }
    // Set even when no graph moved.
    root->WindowsAssigned = true;
    Redraw(1);
    Redraw(2);
  }
}
