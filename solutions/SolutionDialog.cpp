/*
 * Runs the Solution window, which edits one solution entry at a time in a solution tree. The tree
 * is either the loaded base (handle, root and last edited entry in SolBaseTree, SolBaseRoot and
 * SolBaseSol_SolutionDialog) or, for a single solution, the open data file's tree.
 * EditSolution_SolutionDialog sets the shared STree_7, SRoot_8 and SSol_9; then SetPointers_52 and
 * Update_10 bind the window's fields to the entry, which the dialog module edits in place, each
 * chemical row being three items from kFirstRow on. Whenever another entry is shown, a copy of it
 * and its chemicals is kept, and Undo rebuilds the entry from that copy. Entries stay in ascending
 * index order, which creation relies on to find a free index and the insertion place.
 */
#include "solutions/SolutionDialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/TreeFiles.h"
#include "datafile/FileIO.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "iocontrol/IOControls.h"
#include "solutions/SolChanger.h"
#include "solutions/SolFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Graphics.h"

// The loaded base: tree, root, and the solution last edited in it, which the editor reopens;
// SolFile's load and swap set the first two.
TreeHandle SolBaseTree_SolutionDialog = nullptr;
SolutionRoot* SolBaseRoot_SolutionDialog = nullptr;
SolutionEntry* SolBaseSol_SolutionDialog = nullptr;

// The tree, root and solution the window shows now; Forget sets them to null while nothing is
// being edited.
TreeHandle STree_7 = nullptr;
SolutionRoot* SRoot_8 = nullptr;
SolutionEntry* SSol_9 = nullptr;
// EditSingle_5 means one solution of a data file with no navigation; ReadOnly_6 blocks changes and
// makes Undo restore in place.
bool EditSingle_5 = false;
bool ReadOnly_6 = false;
// The entry count shown in the window: 1 for a single solution, otherwise the root's entry count,
// refreshed by Update_10.
int32_t TotEntries_12 = 0;
char ASCIIFileName_3[256] = "";
int32_t PrintFont_16 = 0;
int32_t PrintTextSize_17 = 11;

namespace {

// Items 19 to 24 are the static headings built in FillDialog_45; chemical rows start at item 25.
constexpr int32_t kDone = 1, kUndo = 2, kSave = 3, kIndex = 4, kCreate = 5, kDuplicate = 6, kDelete = 7, kNext = 8,
                  kLast = 9, kLabel = 10, kList = 11, kEntries = 12, kName = 13, kNumericName = 14, kValue = 15,
                  kPH = 16, kPHComp = 17, kOsmol = 18, kFirstRow = 25;
constexpr int32_t kRows = kChemRows_SolutionDialog;

// Indexed from 1 like the dialog's items, hence one slot more than the item count.
DialogItem* ItemVector_4[kItems_SolutionDialog + 1];
char DTitle_11[81] = "";
// The operation chosen in each row's menu, written by the dialog and consumed by RunRowOperation;
// 0 means nothing pending.
uint8_t ChemEntries_10[kRows] = {};
SolutionEntry UndoSolRecord_13{};
// The copies of all the solution's chemicals (not only the first twelve:
// an undo gives back what the solution held).
std::vector<ChemicalEntry> undoChems;
// The base's SolChanged flag from before the shown solution was touched; a non-read-only undo
// restores it.
bool PrevSolChanged_18 = false;
// The export menus' selections, reset to 0 after each export.
uint8_t labelEntry = 0, listEntry = 0;
char indexText[16] = "";
char entriesText[32] = "";

DialogRecord& D() { return Dialog_SolFile; }
bool Open() { return D().open && D().items != nullptr; }
StimBaseState& St() { return State_StimBase; }

// Row r uses item 25+3r for its menu, 26+3r for the name and 27+3r for the value; for example, row
// 2 uses 31, 32 and 33.
int32_t OpItem(int32_t row) { return kFirstRow + 3 * row; }
int32_t NameItem(int32_t row) { return kFirstRow + 3 * row + 1; }
int32_t ValItem(int32_t row) { return kFirstRow + 3 * row + 2; }

DialogItem* It(int32_t i) {
  // Null for an item number out of range, an item not yet defined, or a closed window, so the
  // helpers below then do nothing.
  return Open() && i >= 1 && i <= D().itemCount && D().items[i] && D().items[i]->defined ? D().items[i] : nullptr;
}
void Redraw(int32_t i) {
  if (It(i)) UpdateItem_ModDialog(&D(), i);
}
void ShowItem(int32_t i, bool on) {
  if (DialogItem* it = It(i)) it->hidden = !on;
}
void EnableItem(int32_t i, bool on) {
  if (DialogItem* it = It(i)) it->enabled = on;
}

// ---- the tree ------------------------------------------------------------------------

int32_t Position(SolutionEntry* s) { return s ? GetEntry_Tree(s) : 0; }

void StoreToUndoRecords_12() {
  // All the chemicals are copied, not only those with a row, so an undo restores the full list.
  if (!SSol_9) return;
  UndoSolRecord_13 = *SSol_9;
  undoChems.clear();
  const int32_t n = Chemicals_SolutionDialog(SSol_9);
  for (int32_t i = 1; i <= n; ++i) undoChems.push_back(*Chemical_SolutionDialog(SSol_9, i));
}

// Relies on ascending indices: starting from n, each match moves n up by one. For example, with 1,
// 2, 3 and 5 in use and n = 2, the matches on 2 and 3 give 4, and 5 ends the scan, so the result
// is 4.
int32_t NextFreeNumber_19(int32_t n) {
  const int32_t count = SRoot_8 ? Entries_Tree(SRoot_8) : 0;
  for (int32_t p = 1; p <= count; ++p) {
    const int32_t index = static_cast<SolutionEntry*>(Get_Tree(SRoot_8, p))->SolutionIndex;
    if (index == n) ++n;
    else if (index > n) break;
  }
  return n;
}

// Leaves p at the position where a would belong. For example, with indices 1, 3, 5 and a = 4 it
// returns FALSE with p = 3; past the last index, p is count+1.
bool Locate_18(int32_t a, int32_t& p) {
  const int32_t count = SRoot_8 ? Entries_Tree(SRoot_8) : 0;
  for (p = 1; p <= count; ++p) {
    const int32_t index = static_cast<SolutionEntry*>(Get_Tree(SRoot_8, p))->SolutionIndex;
    if (a < index) return false;
    if (a == index) return true;
  }
  return false;
}

// ---- showing -------------------------------------------------------------------------------

void SetTitle_15() {
  // The base file name is appended without directory and extension (for example "/x/Frog.sol"
  // gives "Frog"), and the title is cut to 80 characters.
  std::string title = DTitle_11;
  const std::string base(Settings_Setup.SolBaseFile, strnlen(Settings_Setup.SolBaseFile, 256));
  if (!EditSingle_5 && !base.empty()) {
    std::string name = base.substr(base.find_last_of('/') == std::string::npos ? 0 : base.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    title += name;
  }
  if (title.size() > 80) title.resize(80);
  SetTitle_ModDialog(&D(), StrIn::C(title.c_str()));
}

void UpdateEntries_49() {
  // The singular form is used for exactly one entry.
  if (TotEntries_12 == 1) Assign_Strings(StrOut(entriesText), "1 entry");
  else Assign_Strings(StrOut(entriesText), StrIn::C((std::to_string(TotEntries_12) + " entries").c_str()));
  if (DialogItem* it = It(kEntries)) Assign_Strings(StrOut(it->text), StrIn(entriesText));
}

void RunRowOperation();

void Update_10(bool reset, bool redraw, bool hide) {
  // Beeps when no solution is shown or the window is closed.
  if (!SSol_9 || !Open()) {
    Beep_Alert();
    return;
  }
  SolutionEntry& s = *SSol_9;
  FillEdittextField_ModDialogUt(D(), kName, s.Name, static_cast<int32_t>(sizeof s.Name) - 1);
  FillEdittextField_ModDialogUt(D(), kNumericName, s.NumericName, static_cast<int32_t>(sizeof s.NumericName) - 1);
  FillEdittextField_ModDialogUt(D(), kPHComp, s.PHCompound, static_cast<int32_t>(sizeof s.PHCompound) - 1);
  FillProcField_ModDialogUt(D(), kValue, &s.NumericValue, nullptr, nullptr);
  FillProcField_ModDialogUt(D(), kPH, &s.PH, nullptr, nullptr);
  FillProcField_ModDialogUt(D(), kOsmol, &s.Osmolarity, nullptr, nullptr);
  Assign_Strings(StrOut(indexText), StrIn::C(std::to_string(s.SolutionIndex).c_str()));
  if (DialogItem* it = It(kIndex)) Assign_Strings(StrOut(it->text), StrIn(indexText));
  // Showing another solution (reset) or a read-only window drops any pending row operations;
  // otherwise the first pending one runs before the rows are filled.
  if (reset || ReadOnly_6) {
    D().lastKeyItem = 0;
    std::memset(ChemEntries_10, 0, sizeof ChemEntries_10);
  } else {
    RunRowOperation();
    if (!SSol_9) return;
  }
  const int32_t chems = Chemicals_SolutionDialog(SSol_9);
  int32_t row = 0;
  // Only the first kRows chemicals get rows; further ones stay in the tree without being shown.
  for (; row < kRows && row < chems; ++row) {
    ChemicalEntry* c = Chemical_SolutionDialog(SSol_9, row + 1);
    FillEdittextField_ModDialogUt(D(), NameItem(row), c->ChemicalName,
                                  static_cast<int32_t>(sizeof c->ChemicalName) - 1);
    FillProcField_ModDialogUt(D(), ValItem(row), &c->Concentration, nullptr, nullptr);
    for (int32_t i : {OpItem(row), NameItem(row), ValItem(row)}) {
      EnableItem(i, true);
      ShowItem(i, true);
    }
  }
  // Unused rows are disabled and hidden, and also cleared when hide is set, so an entry with fewer
  // chemicals shows no leftovers.
  for (; row < kRows; ++row) {
    ChemEntries_10[row] = 0;
    for (int32_t i : {OpItem(row), NameItem(row), ValItem(row)}) {
      EnableItem(i, false);
      ShowItem(i, false);
      if (hide) ClearItem_ModDialog(&D(), i);
    }
  }
  if (EditSingle_5) {
    TotEntries_12 = 1;
  } else {
    TotEntries_12 = SRoot_8 ? Entries_Tree(SRoot_8) : 0;
    const int32_t p = Position(SSol_9);
    // Delete needs at least two entries; Next and Prev follow the tree position, so position 1 of
    // 3 disables Prev only.
    EnableItem(kDelete, TotEntries_12 > 1);
    EnableItem(kLast, p > 1);
    EnableItem(kNext, p < TotEntries_12);
  }
  UpdateEntries_49();
  if (redraw) Update_ModDialog(&D());
}

void EnableDisable_46() {
  // Navigation and export items show only for the whole base, and file changes also need a
  // writable window; each row menu's entries 2 to 4, the row operations, are disabled when
  // read-only.
  const bool whole = !EditSingle_5, editable = !ReadOnly_6;
  for (int32_t i : {kEntries, kNext, kLast, kLabel, kList}) ShowItem(i, whole);
  for (int32_t i : {kSave, kCreate, kDuplicate, kDelete}) ShowItem(i, whole && editable);
  ShowItem(kUndo, editable);
  for (int32_t row = 0; row < kRows; ++row)
    for (int32_t j = 2; j <= 4; ++j) EnableItemInList_ModDialogUt(D(), OpItem(row), j, editable);
}

// ---- chemical rows ----------------------------------------------------------------------------

void RunRowOperation() {
  // Handles only the first row with a pending operation per call, clearing its mark first. 3
  // deletes that row's chemical unless it is the only one; 2 appends an empty chemical at the end,
  // and any other value inserts one at the row's place, both only while the rows are not full.
  const int32_t chems = Chemicals_SolutionDialog(SSol_9);
  for (int32_t row = 0; row < kRows && row < chems; ++row) {
    const uint8_t op = ChemEntries_10[row];
    if (op == 0) continue;
    ChemEntries_10[row] = 0;
    if (op == 3) {
      if (chems > 1) {
        void* c = Chemical_SolutionDialog(SSol_9, row + 1);
        Delete_Tree(STree_7, c);
        // Rows from the old last one onwards are cleared, since the list moved up by one;
        // Update_10 refills the rest.
        for (int32_t r = chems - 1; r < kRows; ++r)
          for (int32_t i : {OpItem(r), NameItem(r), ValItem(r)}) ClearItem_ModDialog(&D(), i);
      } else {
        OK_Alert("The last entry cannot be deleted.");
      }
      D().lastKeyItem = 0;
    } else if (chems < kRows) {
      auto* c = static_cast<ChemicalEntry*>(op == 2 ? Create_Tree(STree_7, SSol_9)
                                                    : Insert_Tree(STree_7, SSol_9, row + 1));
      if (c) {
        c->Concentration = 0.0;
        std::memset(c->ChemicalName, 0, sizeof c->ChemicalName);
      }
    }
    return;
  }
}

void UpdateChem_11() {
  // Nothing happens while the dialog reports selection mode 1; otherwise the row's choice is run
  // and the window redrawn.
  if (GetSelectionMode_ModDialog() == 1) return;
  Update_10(false, true, false);
}

// ---- navigation --------------------------------------------------------------------------------

void MakeShown(SolutionEntry* s) {
  // Showing another solution snapshots it for Undo and remembers SolChanged; showing the same one
  // only refreshes the window.
  if (s != SSol_9) {
    PrevSolChanged_18 = St().SolChanged;
    SSol_9 = s;
    StoreToUndoRecords_12();
  }
  Update_10(true, true, true);
}

void ActivateSolution_24(int32_t delta) {
  if (!SRoot_8 || !SSol_9) return;
  const int32_t p = Position(SSol_9) + delta;
  // Steps past the first or last entry are ignored.
  if (p < 1 || p > Entries_Tree(SRoot_8)) return;
  MakeShown(static_cast<SolutionEntry*>(Get_Tree(SRoot_8, p)));
}
void DoNext_25() { ActivateSolution_24(1); }
void DoLast_26() { ActivateSolution_24(-1); }

void DoSelect_27() {
  if (!SSol_9 || !SRoot_8) return;
  int32_t index = SSol_9->SolutionIndex;
  if (!One_InputDialog("Select new Solution:", "     New solution index", &index, LongInt_InputDialog)) return;
  // A negative or unchanged index is ignored; an unknown one is reported.
  if (index < 0 || index == SSol_9->SolutionIndex) return;
  SolutionEntry* found = nullptr;
  if (!Locate_SolFile(SRoot_8, index, found)) {
    OK_Alert("This index does not exists.");
    return;
  }
  MakeShown(found);
}

// ---- new solutions ------------------------------------------------------------------------------------

bool DoCreateNew_20(SolutionEntry*& made) {
  made = nullptr;
  for (;;) {
    // The proposed index is the first free one above the shown solution's; with 1, 2, 3 and 5 in
    // use and 2 shown, it proposes 4.
    int32_t index = NextFreeNumber_19(SSol_9->SolutionIndex + 1);
    if (!One_InputDialog("Create new solution record:", "     New solution index", &index, LongInt_InputDialog))
      return false;
    if (index < 0) return false;
    int32_t p = 0;
    // An existing index asks again; a new one is inserted at p, which keeps the ascending order.
    if (Locate_18(index, p)) {
      OK_Alert("This index already exists. Try again.");
      continue;
    }
    auto* s = static_cast<SolutionEntry*>(Insert_Tree(STree_7, SRoot_8, p));
    if (!s) {
      OK_Alert("Creation of new entry failed");
      return false;
    }
    // The new record starts zeroed, with pH 7.2 and osmolarity 0.3 as defaults.
    std::memset(s, 0, sizeof *s);
    s->SolutionIndex = index;
    s->PH = 7.2;
    s->Osmolarity = 0.3;
    St().SolChanged = true;
    made = s;
    return true;
  }
}

// The new solution, as made, is what UNDO gives back until another one is
// shown: the copy of the solution shown before would bring back its index
// a second time.
void TakeNew(SolutionEntry* s) {
  SSol_9 = s;
  PrevSolChanged_18 = St().SolChanged;
  StoreToUndoRecords_12();
  Update_10(true, true, true);
}

void DoCreate_21() {
  if (ReadOnly_6 || !SSol_9) return;
  SolutionEntry* previous = SSol_9;
  SolutionEntry* s = nullptr;
  if (!DoCreateNew_20(s)) return;
  // A new solution gets one empty chemical, because the window never lets a solution's last
  // chemical go; if that fails, the new entry is removed and the previous one shown again.
  auto* c = static_cast<ChemicalEntry*>(Create_Tree(STree_7, s));
  if (!c) {
    OK_Alert("Creation of new chem. entry failed");
    void* gone = s;
    Delete_Tree(STree_7, gone);
    SSol_9 = previous;
    Update_10(true, true, true);
    return;
  }
  std::memset(c, 0, sizeof *c);
  TakeNew(s);
}

void DoDuplicate_22() {
  if (ReadOnly_6 || !SSol_9) return;
  SolutionEntry* source = SSol_9;
  SolutionEntry* s = nullptr;
  if (!DoCreateNew_20(s)) return;
  const int32_t index = s->SolutionIndex;
  *s = *source;
  s->SolutionIndex = index;
  const int32_t n = Chemicals_SolutionDialog(source);
  for (int32_t i = 1; i <= n; ++i) {
    auto* c = static_cast<ChemicalEntry*>(Create_Tree(STree_7, s));
    if (!c) {
      OK_Alert("Creation of new chem. entry failed");
      void* gone = s;
      Delete_Tree(STree_7, gone);
      SSol_9 = source;
      return;
    }
    *c = *Chemical_SolutionDialog(source, i);
  }
  TakeNew(s);
}

void DoDelete_23() {
  if (ReadOnly_6 || !SSol_9 || !SRoot_8) return;
  // The base always keeps at least one entry.
  if (Entries_Tree(SRoot_8) <= 1) {
    OK_Alert("Last entry cannot be deleted!");
    return;
  }
  if (!YesNo_Alert("Really delete this solution from data base?", true)) return;
  St().SolChanged = true;
  const int32_t p = Position(SSol_9);
  void* gone = SSol_9;
  Delete_Tree(STree_7, gone);
  int32_t q = p;
  while (q > Entries_Tree(SRoot_8)) --q;
  SSol_9 = static_cast<SolutionEntry*>(Get_Tree(SRoot_8, q));
  StoreToUndoRecords_12();
  Update_10(true, true, true);
}

// ---- undo, save, done ------------------------------------------------------------------------------------

void Undo_13(bool redraw) {
  if (!SSol_9) return;
  // Read-only: the record, and as many chemicals as both the entry and the copy have, are
  // overwritten in place.
  if (ReadOnly_6) {
    *SSol_9 = UndoSolRecord_13;
    const int32_t n = Chemicals_SolutionDialog(SSol_9);
    for (int32_t i = 1; i <= n && i <= static_cast<int32_t>(undoChems.size()); ++i)
      *Chemical_SolutionDialog(SSol_9, i) = undoChems[static_cast<size_t>(i - 1)];
  } else {
    // Otherwise a fresh entry is built at the same position from the copies, so the chemical count
    // comes back too, and the current entry, now one place further down, is deleted; if any part
    // fails, the fresh entry is removed and the current one stays.
    const int32_t p = Position(SSol_9);
    auto* s = static_cast<SolutionEntry*>(Insert_Tree(STree_7, SRoot_8, p));
    if (!s) {
      OK_Alert("Error undoing Solution entry");
      return;
    }
    *s = UndoSolRecord_13;
    for (const ChemicalEntry& copy : undoChems) {
      auto* c = static_cast<ChemicalEntry*>(Create_Tree(STree_7, s));
      if (!c) {
        OK_Alert("Error undoing Chemical entry");
        void* gone = s;
        Delete_Tree(STree_7, gone);
        return;
      }
      *c = copy;
    }
    // The base's remembered solution is moved to the new entry before the old one is deleted.
    if (SolBaseSol_SolutionDialog == SSol_9) SolBaseSol_SolutionDialog = s;
    void* old = SSol_9;
    Delete_Tree(STree_7, old);
    SSol_9 = s;
    St().SolChanged = PrevSolChanged_18;
  }
  if (redraw) Update_10(true, true, true);
}

void DoUndo_14() { Undo_13(true); }

void DoSave_16() {
  Save_SolutionDialog();
  // After a save, the current change flag is what a later undo goes back to, and the title shows
  // the file now in use.
  PrevSolChanged_18 = St().SolChanged;
  SetTitle_15();
}

void SetLabelExport_35() {
  if (GetSelectionMode_ModDialog() == 1) return;
  // The menu value is reset at once so the same export can be chosen again; nothing happens in
  // selection mode 1.
  const uint8_t choice = labelEntry;
  labelEntry = 0;
  Redraw(kLabel);
  if (choice >= 1) ExportLabel_SolutionDialog(choice);
}

void SetListExport_39() {
  if (GetSelectionMode_ModDialog() == 1) return;
  // Same scheme as the label export, for listings.
  const uint8_t choice = listEntry;
  listEntry = 0;
  Redraw(kList);
  if (choice >= 1) ExportListing_SolutionDialog(choice);
}

bool HideDialog_17(int32_t) {
  // Closing the window acts as Done.
  HandleDone_SolutionDialog();
  return true;
}

bool Broadcast(int32_t message) {
  // 1 redraws, 2 applies colours and redraws, 3 applies the font; other messages are ignored.
  switch (message) {
    case 1: Update_ModDialog(&D()); break;
    case 2:
      SetColors_DialogUt(D(), nullptr);
      Update_ModDialog(&D());
      break;
    case 3: SetFont_DialogUt(D(), nullptr); break;
    default: break;
  }
  return true;
}

// ---- building -----------------------------------------------------------------------------------------------

bool prepared = false;

void Item(int32_t i, ItemKind kind, const std::string& name, bool macro, const std::string& text, int32_t left,
          int32_t bottom, int32_t width, int32_t height = 16) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name.c_str()), macro, StrIn::C(text.c_str()), left, bottom, width,
                            height);
}

void Number(int32_t i, const char* unit, double step, double minimum, double maximum) {
  // Drag fields show engineering notation with the given step and limits, for example pH from -2
  // to 16.
  FillDragField_ModDialogUt(D(), i, StrIn::C(unit), Engineering_NumberMode, LongReal_ValueType, 8, 6, step, minimum,
                            maximum, 1, true, 0);
}

void FillDialog_45() {
  const ProgramSettings& s = Settings_Setup;
  // A stored position of zero falls back to 100, 100; the window is 451 by 292.
  const int32_t left = s.SolLeft != 0 ? s.SolLeft : 100, top = s.SolTop != 0 ? s.SolTop : 100;
  if (!InitializeRecord_ModDialogUt(D(), ItemVector_4, kItems_SolutionDialog, true, true, "Solution", "Solution",
                                    s.DialogFont, s.DialogFontSize, kItems_SolutionDialog, left, top + 292, 451, 292,
                                    900))
    return;
  // From here on a failure is reported as one of initialization rather than setup (see
  // Initialize_SolutionDialog).
  prepared = true;
  const int32_t x = 370, w = 76;
  Item(kDone, Button_ItemKind, "Done", false, "DONE", x, 24, w, 18);
  D().items[kDone]->style = 1;
  Item(kUndo, Button_ItemKind, "Undo", false, "UNDO", x, 46, w, 18);
  Item(kSave, Button_ItemKind, "Save", false, "SAVE", x, 68, w, 18);
  Item(kIndex, Button_ItemKind, "Index", true, "", x, 96, w, 18);
  D().items[kIndex]->style = 1;
  Item(kCreate, Button_ItemKind, "Create", false, "Create Entry", x, 118, w, 18);
  Item(kDuplicate, Button_ItemKind, "Duplicate", false, "Duplic. Entry", x, 140, w, 18);
  Item(kDelete, Button_ItemKind, "Delete", false, "Delete Entry", x, 162, w, 18);
  Item(kNext, Button_ItemKind, "Next", true, "Next Entry", x, 184, w, 18);
  Item(kLast, Button_ItemKind, "Last", true, "Prev. Entry", x, 206, w, 18);
  Item(kLabel, List_ItemKind, "Label", false, "", x, 234, w);
  Item(kList, List_ItemKind, "List", false, "", x, 256, w);
  Item(kEntries, FramedText_ItemKind, "Entries", false, "", x, 282, w);
  Item(kName, EditText_ItemKind, "Name", true, "", 10, 22, 350);
  D().items[kName]->style = 1;
  Item(19, Text_ItemKind, "NumericNameH", false, "Numeric Name", 10, 44, 90);
  Item(kNumericName, EditText_ItemKind, "NumericName", true, "", 100, 44, 150);
  Item(kValue, Drag_ItemKind, "Value", true, "", 260, 44, 100);
  Number(kValue, "", 1e-12, 0, 1e12);
  Item(20, Text_ItemKind, "pHH", false, "pH", 10, 66, 30);
  Item(kPH, Drag_ItemKind, "pH", true, "", 40, 66, 76);
  Number(kPH, "", 1e-6, -2, 16);
  Item(kPHComp, EditText_ItemKind, "pHComp", true, "", 120, 66, 120);
  Item(21, Text_ItemKind, "OsmolH", false, "Osmol.", 246, 66, 50);
  Item(kOsmol, Drag_ItemKind, "Osmol", true, "", 296, 66, 64);
  Number(kOsmol, "", 1e-12, 0, 1e12);
  Item(22, Text_ItemKind, "IndexH", false, "Index", 10, 88, 44);
  Item(23, Text_ItemKind, "Ingredient", false, "Ingredient", 60, 88, 190);
  Item(24, Text_ItemKind, "Conc", false, "Conc.", 260, 88, 100);
  for (int32_t k = 0; k < kRows; ++k) {
    const std::string row = "Chem" + std::to_string(k);
    // Rows are 16 pixels apart, from 106 downwards.
    const int32_t bottom = 106 + 16 * k;
    Item(OpItem(k), List_ItemKind, row + "Op", true, "", 10, bottom, 44);
    Item(NameItem(k), EditText_ItemKind, row + "Name", true, "", 60, bottom, 190);
    Item(ValItem(k), Drag_ItemKind, row + "Val", true, "", 260, bottom, 100);
    Number(ValItem(k), " M", 1e-12, 0, 1e12);
  }
  SetColors_DialogUt(D(), nullptr);
}

void CreateMenus_47() {
  CreateMenuList_ModDialogUt(D(), kLabel, "");
  for (const char* t : {"Export Label", "ASCII File", "Printer", "Igor Text", "Notebook"})
    AddListItem_ModDialogUt(D(), kLabel, StrIn::C(t));
  CreateMenuList_ModDialogUt(D(), kList, "");
  for (const char* t : {"Export Listing", "ASCII File", "Printer", "Notebook"})
    AddListItem_ModDialogUt(D(), kList, StrIn::C(t));
  for (int32_t k = 0; k < kRows; ++k) {
    CreateMenuList_ModDialogUt(D(), OpItem(k), "");
    // Each row's menu starts with the row number, followed by the three operations whose entries
    // EnableDisable_46 switches.
    AddListItem_ModDialogUt(D(), OpItem(k), StrIn::C(std::to_string(k + 1).c_str()));
    for (const char* t : {"Insert", "Append", "Delete"}) AddListItem_ModDialogUt(D(), OpItem(k), StrIn::C(t));
  }
}

void FillProcs_51() {
  FillProcField_ModDialogUt(D(), kDone, nullptr, HandleDone_SolutionDialog, nullptr);
  FillProcField_ModDialogUt(D(), kUndo, nullptr, DoUndo_14, nullptr);
  FillProcField_ModDialogUt(D(), kSave, nullptr, DoSave_16, nullptr);
  FillProcField_ModDialogUt(D(), kIndex, nullptr, DoSelect_27, nullptr);
  FillProcField_ModDialogUt(D(), kCreate, nullptr, DoCreate_21, nullptr);
  FillProcField_ModDialogUt(D(), kDuplicate, nullptr, DoDuplicate_22, nullptr);
  FillProcField_ModDialogUt(D(), kDelete, nullptr, DoDelete_23, nullptr);
  FillProcField_ModDialogUt(D(), kNext, nullptr, DoNext_25, nullptr);
  FillProcField_ModDialogUt(D(), kLast, nullptr, DoLast_26, nullptr);
  FillProcField_ModDialogUt(D(), kLabel, &labelEntry, SetLabelExport_35, nullptr);
  FillProcField_ModDialogUt(D(), kList, &listEntry, SetListExport_39, nullptr);
  FillProcField_ModDialogUt(D(), kEntries, nullptr, nullptr, UpdateEntries_49);
  // Enter (character 13) triggers Done.
  SetCommandKey_ModDialogUt(D(), kDone, Character_KeyKind, 13, 0, true, true);
  // Every item passes through CheckModification_9 before it acts.
  D().helpProc = CheckModification_9;
  D().activateProc = DisableEditMenu_CopyToClipboard;
  D().closeQueryProc = HideDialog_17;
  D().broadcastProc = Broadcast;
}

void SetPointers_52() {
  // Each row's menu writes into ChemEntries_10 and runs UpdateChem_11; the fields are then filled
  // without a redraw, since the window is shown afterwards.
  for (int32_t k = 0; k < kRows; ++k) FillProcField_ModDialogUt(D(), OpItem(k), &ChemEntries_10[k], UpdateChem_11, nullptr);
  Update_10(true, false, false);
}

// Drops the window's hold on a tree without changing the tree.
void Forget() {
  STree_7 = nullptr;
  SRoot_8 = nullptr;
  SSol_9 = nullptr;
  undoChems.clear();
}

}  // namespace

// Chemicals are the children of a solution entry, counted and fetched from 1; a null solution
// gives 0 or null.
int32_t Chemicals_SolutionDialog(SolutionEntry* solution) { return solution ? Entries_Tree(solution) : 0; }

ChemicalEntry* Chemical_SolutionDialog(SolutionEntry* solution, int32_t n) {
  return solution ? static_cast<ChemicalEntry*>(Get_Tree(solution, n)) : nullptr;
}

void InitModule_SolutionDialog() {
  InitModule_InputDialog();
  ASCIIFileName_3[0] = 0;
  PrintFont_16 = 0;
  PrintTextSize_17 = 11;
  // An open window keeps its state, so a repeated module start does not cut it off from its tree.
  if (!D().open) {
    SolBaseTree_SolutionDialog = nullptr;
    SolBaseRoot_SolutionDialog = nullptr;
    SolBaseSol_SolutionDialog = nullptr;
    TotEntries_12 = 0;
    Forget();
    ClearRecord_ModDialogUt(D());
  }
}

bool Initialize_SolutionDialog() {
  if (Open()) return true;
  PrintFont_16 = Paladino_Graphics;
  // FillDialog_45 sets prepared once the record exists, so the alert tells which stage failed.
  prepared = false;
  if (!Initialize_ModDialog(&D(), 2, FillDialog_45, CreateMenus_47, false, true, false, false, false, "Solution") ||
      !Open()) {
    OK_Alert(StrIn::C(prepared ? "Cannot initialize SolutionDialog" : "Cannot setup SolutionDialog"));
    return false;
  }
  FillProcs_51();
  CheckAllValues_ModDialogUt(D());
  StoreAndAlert_ModDialog(&D(), "Solution");
  return true;
}

void Shutdown_SolutionDialog() {
  if (D().open) Shutdown_ModDialog(&D());
  Forget();
}

void ForgetTree_SolutionDialog(TreeHandle tree) {
  // Only a window editing that very tree lets go of it and hides.
  if (!tree || STree_7 != tree) return;
  Forget();
  if (Open()) Hide_ModDialog(&D());
}

void ShutdownSolBase_SolutionDialog() {
  // The window forgets the tree before the tree is shut down, so it never points into a freed
  // tree.
  ForgetTree_SolutionDialog(SolBaseTree_SolutionDialog);
  Shutdown_Tree(SolBaseTree_SolutionDialog);
  SolBaseTree_SolutionDialog = nullptr;
  SolBaseRoot_SolutionDialog = nullptr;
  SolBaseSol_SolutionDialog = nullptr;
  TotEntries_12 = 0;
}

void Edit_SolutionDialog() {
  // With no remembered solution, the base's first entry is shown.
  if (!SolBaseSol_SolutionDialog && SolBaseRoot_SolutionDialog && Entries_Tree(SolBaseRoot_SolutionDialog) > 0)
    SolBaseSol_SolutionDialog = static_cast<SolutionEntry*>(Get_Tree(SolBaseRoot_SolutionDialog, 1));
  if (!SolBaseSol_SolutionDialog) {
    OK_Alert("Solution Base is empty!");
    return;
  }
  EditSolution_SolutionDialog("Solution Base", SolBaseTree_SolutionDialog, SolBaseSol_SolutionDialog, false,
                              St().SolReadOnly);
}

void EditSolution_SolutionDialog(StrIn title, TreeHandle tree, SolutionEntry* solution, bool single, bool readOnly) {
  if (!tree || !solution) return;
  if (!Open() && !Initialize_SolutionDialog()) return;
  // The shared state is set first, because the title, the field binding, the enabling and the undo
  // snapshot that follow all read it.
  SSol_9 = solution;
  STree_7 = tree;
  SRoot_8 = static_cast<SolutionRoot*>(GetRoot_Tree(tree));
  EditSingle_5 = single;
  ReadOnly_6 = readOnly;
  PrevSolChanged_18 = St().SolChanged;
  // The title comes out like "Solution Base (read only): ", with SetTitle_15 adding the file name.
  std::string t(title.s, static_cast<size_t>(Length_Strings(title)));
  if (readOnly) t += " (read only)";
  if (!single && Settings_Setup.SolBaseFile[0] != 0) t += ": ";
  Assign_Strings(StrOut(DTitle_11), StrIn::C(t.c_str()));
  SetTitle_15();
  SetPointers_52();
  EnableDisable_46();
  // The undo snapshot is taken from the entry as it is when shown.
  StoreToUndoRecords_12();
  Show_ModDialog(&D());
  if (!BringToFront_ModDialog(&D())) OK_Alert("BringToFront failed!");
  Update_ModDialog(&D());
}

bool Save_SolutionDialog() {
  // A read-only base is never stored; without a base there is nothing to store, which counts as
  // success.
  if (St().SolReadOnly) return false;
  if (!SolBaseTree_SolutionDialog) return true;
  char path[256];
  Assign_Strings(StrOut(path), StrIn(Settings_Setup.SolBaseFile));
  // The user confirms or changes the file; the chosen path becomes the base file setting before
  // the store, even if storing then fails.
  if (!SelectFile_FileIO(StrOut(path), "Sol file", ".sol", 0, false)) return false;
  Assign_Strings(StrOut(Settings_Setup.SolBaseFile), StrIn::C(path));
  if (Store_TreeFiles(StrIn::C(path), nullptr, SolBaseTree_SolutionDialog, true) != 0) {
    const std::string text = ("Error storing Solution Base '" + std::string(path) + "'").substr(0, 128);
    OK_Alert(StrIn::C(text.c_str()));
    return false;
  }
  St().SolChanged = false;
  return true;
}

void HandleDone_SolutionDialog() {
  if (SSol_9) {
    // A single-solution window gives back its edits on Done; a base window keeps them and
    // refreshes the solution menus of the I/O controls and the changer.
    if (EditSingle_5) {
      Undo_13(false);
    } else {
      // A window on another tree (the data file's) leaves the base's
      // current solution alone.
      if (STree_7 == SolBaseTree_SolutionDialog) SolBaseSol_SolutionDialog = SSol_9;
      UpdateSolutionMenus_IOControls();
      UpdateSolutionMenus_SolChanger();
    }
  }
  if (Open()) Hide_ModDialog(&D());
}

bool CheckModification_9(int32_t item) {
  DialogItem* it = It(item);
  // TRUE refuses the item's action; hidden, disabled or non-executable items are refused without a
  // message.
  if (!it || !it->executable || it->hidden || !it->enabled) return true;
  // During acquisition or a protocol, only Done, Save and the navigation items go ahead; the
  // export menus are refused silently, anything else with a message.
  if (St().Acquiring || St().ProtocolRunning) {
    if (item == kDone || item == kSave || item == kIndex || item == kNext || item == kLast) return false;
    if (item == kLabel || item == kList) return true;
    WriteAlertLine_Hooks("Cannot modify: still executing or acquiring... ");
    return true;
  }
  // Otherwise items that change nothing go ahead, and Save goes ahead unless the configuration is
  // locked.
  if (item == kDone || item == kUndo || item == kIndex || item == kNext || item == kLast || item == kLabel ||
      item == kList)
    return false;
  if (item == kSave) {
    if (!St().Locked) return false;
    WriteAlertLine_Hooks("Cannot save Solution Base: Configuration is locked.");
    return true;
  }
  if (ReadOnly_6) {
    WriteAlertLine_Hooks("Cannot modify a stored solution record.");
    return true;
  }
  // Any other allowed item edits the solution, so the base is marked changed before the edit.
  St().SolChanged = true;
  return false;
}
