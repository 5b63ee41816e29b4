// Editing of the current method set: switching to a method, the three
// lists, methods, functions, graphs and their scalings.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "core/Decode.h"
#include "datafile/Stim.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "numerics/Parser.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/ParserProcs.h"
#include "window/TermIO.h"

namespace {

// The number of method rows the list shows at once. kPage goes with it to every DoScroll_PgfProcs
// call of the method and function lists.
constexpr int32_t kMethodRows = 4;
constexpr int32_t kPage = 3;

// An absent record counts as empty, so the loops and range checks built on Count run zero times
// instead of reading through null.
int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }

}  // namespace

void SwitchMethod_OnlineProcs(OnlineMethod* method) {
  // A null method, or a method with no functions, leaves everything unchanged, because the code
  // below makes function 1 active.
  if (!method || Count(method) == 0) return;
  OnlineMethod_OnlineBase = method;
  const int32_t entry = GetEntry_Tree(method);
  // The scroll state is kept when it already shows this method. For example, index 2 with offset 3
  // shows method 5, so switching to method 5 keeps it. Switching to method 7 sets index 7 and
  // offset 0 before DoScroll_PgfProcs runs with mode 5.
  if (entry != ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase) {
    ActiveMethodIndex_OnlineBase = entry;
    MethodScrollOffset_OnlineBase = 0;
    DoScroll_PgfProcs(ActiveMethodIndex_OnlineBase, MethodScrollOffset_OnlineBase, Count(OnlineRoot_OnlineBase),
                      kMethodRows, kPage, false, 5);
  }
  // Methods and functions are numbered from 1 and graphs from 0. So a switch makes the first
  // function and graph 0 active, with both lists back at their start.
  OnlineFunction_OnlineBase = static_cast<OnlineFunction*>(Get_Tree(method, 1));
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
  ActiveGraphIndex_OnlineBase = 0;
  GraphScrollOffset_OnlineBase = 0;
}

void ReInitialize_OnlineProcs() { Expand_OnlineProcs(); }

bool NameIsUnique_OnlineProcs(StrIn name, void* parent, void* self) {
  char wanted[33] = {};
  Assign_Strings(StrOut(wanted, 32), name);
  // The method named self is skipped, so a method keeps its own name as unique. A null parent has
  // no children and always gives TRUE.
  for (int32_t i = 1; i <= Count(parent); ++i) {
    auto* m = static_cast<OnlineMethod*>(Get_Tree(parent, i));
    if (m == self) continue;
    // Both names are compared through zeroed buffers, so strcasecmp always finds a terminator,
    // even for a stored name that fills its field.
    char other[33] = {};
    std::memcpy(other, m->Name, sizeof m->Name);
    if (strcasecmp(other, wanted) == 0) return false;
  }
  return true;
}

bool UniqueName_OnlineProcs(char* name, void* parent, void* self, bool ask) {
  // With ask set, the user edits the name first, and a Cancel there gives FALSE. A taken name
  // shows an alert: "Cancel" gives FALSE, while "New Name" (button 2) repeats the loop with the
  // edit. This continues until the name is unique.
  for (;;) {
    if (ask) {
      if (!EditString_Alert("Name of new analysis method:", StrOut(name, 31))) return false;
      TrimName_PgfProcs(StrOut(name, 31));
    }
    if (NameIsUnique_OnlineProcs(StrIn::C(name), parent, self)) return true;
    char text[80] = "Method name \"";
    Concat_Strings(text, StrIn::C(name));
    Concat_Strings(text, "\" already exists:");
    if (Choice_Alert(text, "Cancel", "New Name", "", 2) != 2) return false;
    ask = true;
  }
}

// ---- the lists ---------------------------------------------------------------------------

std::vector<std::string> Noted_OnlineProcs;

namespace {

constexpr int32_t kFunctionRows = 4;
constexpr int32_t kGraphRows = 3;
constexpr int32_t kListedGraphs = 12;

OnlineMethod* MethodAt(int32_t n) {
  return OnlineRoot_OnlineBase && n >= 1 && n <= Count(OnlineRoot_OnlineBase)
             ? static_cast<OnlineMethod*>(Get_Tree(OnlineRoot_OnlineBase, n))
             : nullptr;
}

// Counts every function of the active method, channel copies included, unlike the lists, which use
// GetVisibleFunctions_OnlineProcs.
OnlineFunction* FunctionAt(int32_t n) {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  return m && n >= 1 && n <= Count(m) ? static_cast<OnlineFunction*>(Get_Tree(m, n)) : nullptr;
}

// Null when there is no active method or the graph index is outside 0..kGraphs_OnlineTree-1.
OnlineGraph* ActiveGraph() {
  if (!OnlineMethod_OnlineBase || ActiveGraphIndex_OnlineBase < 0 ||
      ActiveGraphIndex_OnlineBase >= kGraphs_OnlineTree)
    return nullptr;
  return &OnlineMethod_OnlineBase->Graphs[ActiveGraphIndex_OnlineBase];
}

int32_t ActiveWindow() {
  // The window the root assigns to the active graph, or 0 without one. The shared X-axis code acts
  // only on windows 1 and 2.
  return OnlineRoot_OnlineBase && ActiveGraph() ? OnlineRoot_OnlineBase->GraphWinNr[ActiveGraphIndex_OnlineBase] : 0;
}

// An edit of the active method: its channel copies follow.
void MethodEdited() {
  if (OnlineMethod_OnlineBase) OnlineMethod_OnlineBase->Expanded = false;
  Expand_OnlineProcs();
}

void MethodScroll(int32_t mode) {
  // Only modes 0 to 3 scroll. Any other mode, such as the 5 used below, only re-selects the method
  // at index plus offset.
  if (mode >= 0 && mode <= 3)
    DoScroll_PgfProcs(ActiveMethodIndex_OnlineBase, MethodScrollOffset_OnlineBase, Count(OnlineRoot_OnlineBase),
                      kMethodRows, kPage, false, mode);
  OnlineMethod* m = MethodAt(ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase);
  // When no method stands at that place, for example in an empty set, a default method is
  // allocated and used.
  if (!m) {
    if (!AllocateOnline_OnlineProcs()) return;
    m = OnlineMethod_OnlineBase;
  }
  SwitchMethod_OnlineProcs(m);
  ReInitialize_OnlineProcs();
}

void FunctionScroll(int32_t mode) {
  const int32_t visible = GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase);
  // The function list scrolls by row within the visible functions only. The absolute index is
  // rebuilt from the new offset. For example, index 6 with offset 4 is row 2, and offset 0
  // afterwards makes it function 2.
  int32_t row = ActiveFunctionIndex_OnlineBase - FunctionScrollOffset_OnlineBase;
  if (mode >= 0 && mode <= 3)
    DoScroll_PgfProcs(row, FunctionScrollOffset_OnlineBase, visible, kFunctionRows, kPage, false, mode);
  ActiveFunctionIndex_OnlineBase = FunctionScrollOffset_OnlineBase + row;
  // If no function stands at the new index, the previous active function pointer is kept.
  if (OnlineFunction* f = FunctionAt(ActiveFunctionIndex_OnlineBase)) OnlineFunction_OnlineBase = f;
}

void GraphScroll(int32_t mode) {
  // Graph indexes start at 0 and rows at 1, hence the +1 and -1. For example, graph 7 with offset
  // 6 is row 2. Unlike the other two lists, DoScroll_PgfProcs runs for every mode here, over a
  // fixed 12 graphs in 3 rows.
  int32_t row = ActiveGraphIndex_OnlineBase - GraphScrollOffset_OnlineBase + 1;
  DoScroll_PgfProcs(row, GraphScrollOffset_OnlineBase, kListedGraphs, kGraphRows, kPage, false, mode);
  ActiveGraphIndex_OnlineBase = GraphScrollOffset_OnlineBase + row - 1;
  CheckWrap_OnlineProcs(false);
}

// The new method: a copy of the active one or a default method.
bool CreateOnline(bool copy) {
  OnlineRoot* root = OnlineRoot_OnlineBase;
  const int32_t n = Count(root);
  char name[32] = "";
  if (copy && OnlineMethod_OnlineBase) {
    Assign_Strings(name, StrIn(OnlineMethod_OnlineBase->Name, 31));
    Concat_Strings(name, "-");
  } else {
    Assign_Strings(name, "Method-");
  }
  char number[12];
  std::snprintf(number, sizeof number, "%d", n + 1);
  Concat_Strings(name, number);
  if (!UniqueName_OnlineProcs(name, root, nullptr, true)) return false;
  OnlineMethod* made = nullptr;
  if (copy && OnlineMethod_OnlineBase) {
    // The copy goes in at position n + 1, after the last method. AllocateOnline_OnlineProcs also
    // appends its default method and makes it active.
    if (!Copy_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase, root, n + 1)) {
      OK_Alert("Copying of Analysis Method failed");
      return false;
    }
    made = MethodAt(n + 1);
  } else {
    if (!AllocateOnline_OnlineProcs()) {
      OK_Alert("New analysis method could not be allocated");
      return false;
    }
    made = OnlineMethod_OnlineBase;
  }
  Assign_Strings(made->Name, name);
  OnlineMethod_OnlineBase = made;
  return true;
}

// The stimulations of the open data file that name a method.
Stimulation* StimulationNaming(const char* name, int32_t& index) {
  StimRoot* stim = CurrTree_TreeTools.StimRoot;
  for (; stim && index <= Count(stim); ++index) {
    auto* s = static_cast<Stimulation*>(Get_Tree(stim, index));
    if (strncasecmp(s->AnalName, name, sizeof s->AnalName) == 0) return s;
  }
  return nullptr;
}

// Gives every stimulation naming old the name now; TRUE when any did.
bool RenameInStimulations(const char* old, const char* now) {
  bool any = false;
  int32_t i = 1;
  while (Stimulation* s = StimulationNaming(old, i)) {
    // The field is zeroed first, so no tail of the old name remains after a shorter one. With now
    // empty, the reference is removed.
    std::memset(s->AnalName, 0, sizeof s->AnalName);
    Assign_Strings(s->AnalName, StrIn::C(now));
    any = true;
    ++i;
  }
  return any;
}

// Stimulation references to method names are kept in step with deletes and renames only under this
// control setting.
bool Assigned() { return Settings_Setup.OnlineControl == kAssignedControl_OnlineProcs; }

// The position asked for a move from p among count entries; p when
// nothing moves.
int32_t MoveTarget(int32_t p, int32_t count) {
  int32_t q = Number_Alert("Position to which to move:", p);
  if (q <= 0) q = 1;
  // The result is the insertion place for Copy_Tree while the original still stands, so a forward
  // move goes one further. For example, p = 2 among 5: typing 4 gives 5, and the moved item ends
  // at 4. Typing 9 gives 6. Typing 0 gives 1. Typing p gives p, and nothing moves.
  if (q > p) q = q >= count + 1 ? count + 1 : q + 1;
  if (q > count + 1) q = count + 1;
  return q;
}

// Function kinds whose label gets no trace suffix in GenerateFunctionLabel_OnlineProcs.
bool TracelessKind(uint8_t k) {
  return k <= 3 || k == 24 || (k >= 27 && k <= 38) || k == 51 || k == 52 || (k >= 60 && k <= 65) || k == 73 ||
         k == 74;
}

// Follows a reference through a move from position from to position to. For a move from 2 to 5, a
// reference to 2 becomes 5, and references 3 to 5 become 2 to 4. For a move from 5 to 2, 5 becomes
// 2, and 2 to 4 become 3 to 5. Other references stay.
void Renumber(int16_t& r, int32_t from, int32_t to) {
  if (r == from) r = static_cast<int16_t>(to);
  else if (from < to && r > from && r <= to) --r;
  else if (from > to && r >= to && r < from) ++r;
}

}  // namespace

void DoBeginOnlineScroll_OnlineProcs() { MethodScroll(2); }
void DoLeftOnlineScroll_OnlineProcs() { MethodScroll(0); }
void DoRightOnlineScroll_OnlineProcs() { MethodScroll(1); }
void DoEndOnlineScroll_OnlineProcs() { MethodScroll(3); }
// Mode 5 does not scroll; it only re-selects the method the list points at.
void SetOnline_OnlineProcs() { MethodScroll(5); }
void DoSetOnlinePool_OnlineProcs(int32_t row) {
  if (row < 1 || row > kMethodRows) return;
  // The row becomes the index relative to the current scroll offset.
  ActiveMethodIndex_OnlineBase = row;
  MethodScroll(5);
}

void DoBeginFunctionScroll_OnlineProcs() { FunctionScroll(2); }
void DoLeftFunctionScroll_OnlineProcs() { FunctionScroll(0); }
void DoRightFunctionScroll_OnlineProcs() { FunctionScroll(1); }
void DoEndFunctionScroll_OnlineProcs() { FunctionScroll(3); }
void DoSetActiveFunction_OnlineProcs(int32_t row) {
  if (row < 1 || row > kFunctionRows || !OnlineMethod_OnlineBase) return;
  // A click on a row below the last visible function creates a new function instead.
  if (FunctionScrollOffset_OnlineBase + row > GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase)) {
    DoNewFunction_OnlineProcs();
    return;
  }
  ActiveFunctionIndex_OnlineBase = FunctionScrollOffset_OnlineBase + row;
  FunctionScroll(5);
}

void DoBeginGraphScroll_OnlineProcs() { GraphScroll(2); }
void DoLeftGraphScroll_OnlineProcs() { GraphScroll(0); }
void DoRightGraphScroll_OnlineProcs() { GraphScroll(1); }
void DoEndGraphScroll_OnlineProcs() { GraphScroll(3); }
void SetOnlineGraph_OnlineProcs(int32_t row) {
  if (row < 1 || row > kGraphRows) return;
  ActiveGraphIndex_OnlineBase = GraphScrollOffset_OnlineBase + row - 1;
  GraphScroll(5);
}
void DoSetOnlineGraph_OnlineProcs(int32_t graph) {
  if (graph < 0 || graph >= kListedGraphs) return;
  ActiveGraphIndex_OnlineBase = graph;
  // The offset becomes the first graph of the group of three that holds the graph. For example,
  // graph 7 gives offset 6 and row 2.
  GraphScrollOffset_OnlineBase = graph / kGraphRows * kGraphRows;
  GraphScroll(5);
}

// ---- methods -------------------------------------------------------------------------------

void DoNewOnline_OnlineProcs() {
  // The new method was appended, so the list scrolls to its end.
  if (CreateOnline(false)) MethodScroll(3);
}

void DoCopyOnline_OnlineProcs() {
  // The channel copies are removed first so the new method copies only the stored functions. When
  // creating fails, the re-expansion rebuilds the active method's copies.
  TruncateMethod_OnlineProcs(OnlineMethod_OnlineBase);
  if (CreateOnline(true)) MethodScroll(3);
  else ReInitialize_OnlineProcs();
}

void DoMoveOnline_OnlineProcs() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m || !OnlineRoot_OnlineBase) {
    OK_Alert("No analysis method selected!");
    return;
  }
  const int32_t p = GetEntry_Tree(m);
  const int32_t q = MoveTarget(p, Count(OnlineRoot_OnlineBase));
  if (q != p) {
    // The method is copied into place before the original is deleted. The original stands at p
    // when the copy went after it, and at p + 1 when the copy went before it and pushed it down.
    if (!Copy_Tree(OnlinePool_OnlineBase, m, OnlineRoot_OnlineBase, q)) {
      OK_Alert("Moving of analysis method failed !");
    } else {
      void* old = Get_Tree(OnlineRoot_OnlineBase, q > p ? p : p + 1);
      Delete_Tree(OnlinePool_OnlineBase, old);
      OnlineMethod* moved = MethodAt(q > p ? q - 1 : q);
      // Clearing the active method forces SwitchMethod_OnlineProcs to run its full update. If that
      // switch is ignored (a method without functions), the moved method is still made active.
      OnlineMethod_OnlineBase = nullptr;
      SwitchMethod_OnlineProcs(moved);
      if (OnlineMethod_OnlineBase != moved) OnlineMethod_OnlineBase = moved;
      State_StimBase.OnlineChanged = true;
    }
  }
  ReInitialize_OnlineProcs();
}

void DoDeleteOnline_OnlineProcs() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m || !OnlineRoot_OnlineBase) return;
  char name[33] = {};
  std::memcpy(name, m->Name, sizeof m->Name);
  int32_t first = 1;
  // Under assigned control, the first stimulation naming the method is shown. A confirmed delete
  // also removes the method's name from every stimulation that names it.
  if (Assigned()) {
    if (Stimulation* s = StimulationNaming(name, first)) {
      char text[200] = "This method is assigned e.g. to PGF-Template\r\t\"";
      Concat_Strings(text, StrIn(s->EntryName, static_cast<int32_t>(sizeof s->EntryName) - 1));
      Concat_Strings(text, "\"\rDelete method and all references:");
      if (Choice_Alert(text, "Cancel", "Delete", "", 1) != 2) return;
      if (RenameInStimulations(name, "")) UpdateReplay_PgfDialog(true);
    }
  } else if (!YesNo_Alert("Really delete this analysis method?", false)) {
    return;
  }
  int32_t position = GetEntry_Tree(m);
  // Deleting the only method appends a default method first, so the default method ends up at
  // position 1.
  if (Count(OnlineRoot_OnlineBase) == 1) {
    // The set never becomes empty: a default method comes first.
    if (!AllocateOnline_OnlineProcs()) return;
    Delete_Tree(OnlinePool_OnlineBase, reinterpret_cast<void*&>(m));
  } else {
    Delete_Tree(OnlinePool_OnlineBase, reinterpret_cast<void*&>(m));
    // After deleting the last method, the place steps back to the new last one, and the scroll
    // state follows. For example, index 3 with offset 5 becomes index 2. Index 1 with an offset of
    // at least 2 lowers the offset. Otherwise, the list returns to the start.
    if (position > Count(OnlineRoot_OnlineBase)) {
      position = Count(OnlineRoot_OnlineBase);
      if (ActiveMethodIndex_OnlineBase >= 2) {
        --ActiveMethodIndex_OnlineBase;
      } else if (MethodScrollOffset_OnlineBase < 2) {
        ActiveMethodIndex_OnlineBase = 1;
        MethodScrollOffset_OnlineBase = 0;
      } else {
        --MethodScrollOffset_OnlineBase;
      }
    }
  }
  OnlineMethod_OnlineBase = nullptr;
  State_StimBase.OnlineChanged = true;
  SwitchMethod_OnlineProcs(MethodAt(position));
  if (!OnlineMethod_OnlineBase) OnlineMethod_OnlineBase = MethodAt(position);
  ReInitialize_OnlineProcs();
}

void DoNameOnline_OnlineProcs(StrIn edited) {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m) return;
  char name[32] = "";
  Assign_Strings(name, edited);
  TrimName_PgfProcs(StrOut(name, 31));
  // With assigned control, stimulations naming the old name take the new one before the method is
  // renamed.
  if (NameIsUnique_OnlineProcs(StrIn::C(name), OnlineRoot_OnlineBase, m)) {
    char old[33] = {};
    std::memcpy(old, m->Name, sizeof m->Name);
    if (Assigned() && RenameInStimulations(old, name)) UpdateReplay_PgfDialog(true);
    Assign_Strings(m->Name, name);
    State_StimBase.OnlineChanged = true;
  } else {
    // A taken name: the item's previous text, the method's name, is kept.
    char previous[32] = "";
    Assign_Strings(previous, StrIn(m->Name, 31));
    // The edited text is dropped. The previous name is checked again without asking, and written
    // back when it is unique.
    if (UniqueName_OnlineProcs(previous, OnlineRoot_OnlineBase, m, false)) Assign_Strings(m->Name, previous);
  }
}

// ---- functions -----------------------------------------------------------------------------

void DoNewFunction_OnlineProcs() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m) return;
  const int32_t visible = GetVisibleFunctions_OnlineProcs(m);
  // The new function goes in at visible + 1, after the last visible function and ahead of any
  // channel copies.
  auto* f = static_cast<OnlineFunction*>(Insert_Tree(OnlinePool_OnlineBase, m, visible + 1));
  if (!f) return;
  FillDefaultFunction_OnlineProcs(f, 7);
  OnlineFunction_OnlineBase = f;
  ActiveFunctionIndex_OnlineBase = visible + 1;
  // The channel copies are rebuilt before the list scrolls to its end, where the new function
  // stands.
  MethodEdited();
  FunctionScroll(3);
  State_StimBase.OnlineChanged = true;
  // TRUE tells the function-kind dialog that the function was just created.
  SetFunctionKind_OnlineHooks(true);
}

void DoChangeActiveFunction_OnlineProcs() {
  // The active function is fetched again from its index before the function-kind dialog opens for
  // it.
  if (OnlineFunction* f = FunctionAt(ActiveFunctionIndex_OnlineBase)) OnlineFunction_OnlineBase = f;
  if (!OnlineFunction_OnlineBase) return;
  SetFunctionKind_OnlineHooks(false);
  UpdateFunction_OnlineProcs(true);
}

void ReturnFromFunctionKind_OnlineProcs(bool accepted) {
  OnlineFunction* f = OnlineFunction_OnlineBase;
  if (!f) return;
  // Kinds 39 to 51 have TargetVal reset to 0 whenever the dialog returns.
  if (f->Kind >= 39 && f->Kind <= 51) f->TargetVal = 0;
  UpdateFunction_OnlineProcs(true);
  if (accepted) CheckGraphEntries_OnlineProcs();
}

void DoCopyFunction_OnlineProcs() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  OnlineFunction* f = OnlineFunction_OnlineBase;
  if (!m || !f) {
    OK_Alert("No analysis function selected!");
    return;
  }
  const int32_t visible = GetVisibleFunctions_OnlineProcs(m);
  if (!Copy_Tree(OnlinePool_OnlineBase, f, m, visible + 1)) {
    WriteAlertLine_TermIO("ERROR Analysis: Copy failed");
    return;
  }
  // The copy is marked as stored, so it counts as a function in its own right and not as a channel
  // copy, for example in labels built with storedOnly.
  SetStore_Tree(Get_Tree(m, visible + 1), true);
  ActiveFunctionIndex_OnlineBase = visible + 1;
  OnlineFunction_OnlineBase = FunctionAt(visible + 1);
  MethodEdited();
  FunctionScroll(3);
  State_StimBase.OnlineChanged = true;
}

void FixupEntryIndex_OnlineProcs(OnlineMethod* m, int32_t from, int32_t to) {
  if (!m || from == to) return;
  // References are the X and Y functions of every entry of every graph, the operands of the kinds
  // that use them, the cursor copy source and the cursor anchor.
  for (OnlineGraph& g : m->Graphs)
    for (OnlineEntry& e : g.Entries) {
      Renumber(e.XFunction, from, to);
      Renumber(e.YFunction, from, to);
    }
  for (int32_t i = 1; i <= Count(m); ++i) {
    auto* f = static_cast<OnlineFunction*>(Get_Tree(m, i));
    const uint8_t k = f->Kind;
    if ((k >= 29 && k <= 32) || k == 65 || k == 100 || k == 101) Renumber(f->LeftOp, from, to);
    if ((k >= 29 && k <= 38) || k == 65 || k == 73 || k == 74) Renumber(f->RightOp, from, to);
    // CursorCopyFrom is 0 when unused and is stored in 8 bits. It is renumbered through a 16-bit
    // value and clamped to 0..255.
    if (f->CursorCopyFrom != 0) {
      int16_t copy = f->CursorCopyFrom;
      Renumber(copy, from, to);
      f->CursorCopyFrom = static_cast<uint8_t>(copy < 0 ? 0 : (copy > 255 ? 255 : copy));
    }
    Renumber(f->CursorAnker, from, to);
  }
}

void DoMoveFunction_OnlineProcs() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  OnlineFunction* f = OnlineFunction_OnlineBase;
  if (!m || !f) {
    OK_Alert("No analysis function selected!");
    return;
  }
  const int32_t p = GetEntry_Tree(f);
  const int32_t q = MoveTarget(p, GetVisibleFunctions_OnlineProcs(m));
  if (q == p) return;
  // The same copy-then-delete as for methods. The function ends at q - 1 after a forward move and
  // at q after a backward one, and the references follow that final place.
  if (!Copy_Tree(OnlinePool_OnlineBase, f, m, q)) {
    OK_Alert("Moving of analysis function failed !");
    return;
  }
  void* old = Get_Tree(m, q > p ? p : p + 1);
  Delete_Tree(OnlinePool_OnlineBase, old);
  const int32_t final = q > p ? q - 1 : q;
  FixupEntryIndex_OnlineProcs(m, p, final);
  FunctionScrollOffset_OnlineBase = 0;
  ActiveFunctionIndex_OnlineBase = final;
  OnlineFunction_OnlineBase = FunctionAt(final);
  MethodEdited();
  State_StimBase.OnlineChanged = true;
}

void DoDeleteFunction_OnlineProcs() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m || !OnlineFunction_OnlineBase) return;
  // At least one visible function always remains.
  if (GetVisibleFunctions_OnlineProcs(m) <= 1) {
    OK_Alert("Cannot delete all functions.");
    return;
  }
  void* doomed = OnlineFunction_OnlineBase;
  // The active index steps back one, except for the first function. For example, deleting function
  // 3 makes function 2 active, while deleting function 1 keeps index 1, which now holds the former
  // second function.
  if (ActiveFunctionIndex_OnlineBase > 1) --ActiveFunctionIndex_OnlineBase;
  Delete_Tree(OnlinePool_OnlineBase, doomed);
  OnlineFunction_OnlineBase = FunctionAt(ActiveFunctionIndex_OnlineBase);
  // When the active function scrolled out of view at the top, the offset steps back by four rows,
  // but not below 0.
  if (FunctionScrollOffset_OnlineBase >= ActiveFunctionIndex_OnlineBase)
    FunctionScrollOffset_OnlineBase = FunctionScrollOffset_OnlineBase >= 4 ? FunctionScrollOffset_OnlineBase - 4 : 0;
  // References to later functions keep their numbers; entries that no
  // longer make sense are switched off.
  const int32_t saved = ActiveGraphIndex_OnlineBase;
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
    for (OnlineEntry& e : m->Graphs[g].Entries) {
      char message[256] = "";
      if (e.Used && !IsEntryValid_ParametricPlot(e, message, sizeof message - 1)) e.Used = false;
    }
  ActiveGraphIndex_OnlineBase = saved;
  MethodEdited();
  State_StimBase.OnlineChanged = true;
}

void CheckOperands_OnlineProcs(OnlineFunction& f) {
  const uint8_t k = f.Kind;
  // A negative left operand becomes 1 for kinds 29 to 38 and for all kinds from 65 up. A negative
  // right operand becomes 1 only for kinds 29 to 32.
  if (((k >= 29 && k <= 38) || k >= 65) && f.LeftOp < 0) f.LeftOp = 1;
  if (k >= 29 && k <= 32 && f.RightOp < 0) f.RightOp = 1;
}

void CheckFunctionFields_OnlineProcs(OnlineFunction& f) {
  const uint8_t k = f.Kind;
  if (k == 50 || k == 51 || k == 66) f.Constant = 0.0;
  if (k == 53 || k == 103 || k == 104) {
    f.Constant = 0.0;
    if (f.RightOp < 0) f.RightOp = 0;
  }
  if ((k >= 7 && k <= 16) || k == 66 || (k >= 75 && k <= 77) || k == 79 || k == 99 || k == 102 || k == 105)
    f.XOffs = 0;
  // Kinds 84 to 95 get zero offsets, a Constant of 0.2 and a ResultTime of 0 every time they are
  // checked.
  if (k >= 84 && k <= 95) {
    f.XOffs = 0;
    f.YOffs = 0;
    f.Constant = 0.2;
    f.ResultTime = 0.0;
  }
  CheckOperands_OnlineProcs(f);
}

void CheckDoFit_OnlineProcs(OnlineFunction& f) {
  // An exportable function that is fitted cannot keep cursor source 1; it is set to 0.
  if (IsExportable_ParametricPlot(f) && f.DoFit && f.CursorSource == 1) f.CursorSource = 0;
}

bool CheckParserText_OnlineProcs(OnlineFunction& f, bool verbose) {
  Trim_ParserProcs(StrOut(f.Equation, static_cast<int32_t>(sizeof f.Equation) - 1));
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.TraceMode = f.Kind == 78;
  args.TraceDataProc = Offline_TraceCountToDataAdr_ParserProcs;
  double value = 0.0;
  char error[256] = "";
  int32_t position = 0;
  char formula[65] = {};
  // The equation is parsed from a zeroed copy one byte longer, so the parser sees a terminated
  // string. Kind 78 parses in trace mode.
  std::memcpy(formula, f.Equation, sizeof f.Equation);
  const bool valid =
      StringToReal_Parser(StrIn::C(formula), value, error, position, ParserExtension_ParserProcs, &args);
  // Without verbose, only the validity is returned, with no output.
  if (!verbose) return valid;
  if (valid) {
    if (FunctionName_OnlineProcs) FunctionName_OnlineProcs(f);
    char number[40] = "";
    Engineering_Decode(value, number, 12);
    char line[80] = "Equation result = ";
    Concat_Strings(line, number);
    WriteLine_TermIO(line);
  } else {
    char text[340] = "";
    Assign_Strings(text, error);
    char at[40];
    // The parser's position counts from 0 and the message counts from 1. For example, position 4
    // is reported as "at position 5".
    std::snprintf(at, sizeof at, " at position %d", position + 1);
    Concat_Strings(text, at);
    OK_Alert(text);
  }
  return valid;
}

void GenerateFunctionLabel_OnlineProcs(char* text, int32_t high, int32_t n, bool storedOnly) {
  StrOut out(text, high);
  Clear_Strings(out);
  OnlineFunction* f = FunctionAt(n);
  // A function that is not stored gives an empty label when storedOnly is set. A set Name takes
  // precedence over any built label.
  if (!f || (storedOnly && !GetStore_Tree(f))) return;
  if (f->Name[0] != 0) {
    Assign_Strings(out, StrIn(f->Name, static_cast<int32_t>(sizeof f->Name) - 1));
    return;
  }
  char label[64] = "";
  const uint8_t k = f->Kind;
  static const char* const kTwo[] = {"+b", "-b", "*b", "/b"};
  // Kinds 29 to 32 give left and right operands around the operator. For example, kind 30 with
  // LeftOp 2 and RightOp 3 gives "a2-b3", and kind 65 gives "a2_in_b3".
  if ((k >= 29 && k <= 32) || k == 65) {
    std::snprintf(label, sizeof label, "a%d%s%d", f->LeftOp, k == 65 ? "_in_b" : kTwo[k - 29], f->RightOp);
  } else if ((k >= 33 && k <= 38) || k == 73 || k == 74) {
    const char* one = k == 33 ? "abs(a" : k == 34 ? "log(a" : k == 35 ? "sqr(a" : k == 36 ? "1/a"
                      : k == 37 ? "1/log(a" : k == 38 ? "1/sqr(a" : k == 73 ? "atan(a" : "1/atan(a";
    // The one-operand kinds use RightOp. For example, kind 34 with RightOp 4 gives "log(a4)", and
    // kind 36 gives "1/a4" with no closing parenthesis.
    std::snprintf(label, sizeof label, "%s%d%s", one, f->RightOp, k == 36 ? "" : ")");
  } else {
    std::memcpy(label, f->Label, sizeof f->Label);
  }
  Assign_Strings(out, StrIn::C(label));
  // Below two channels, a kind that is not traceless gets its trace added. For example, YTrace 5
  // adds "_5", and YTrace 35 adds "_B3".
  if (Settings_Setup.MultiChannels < 2 && !TracelessKind(k)) {
    char trace[16];
    if (f->YTrace > 32) std::snprintf(trace, sizeof trace, "_B%d", f->YTrace - 32);
    else std::snprintf(trace, sizeof trace, "_%d", f->YTrace);
    Concat_Strings(out, StrIn::C(trace));
  }
}

// ---- graphs --------------------------------------------------------------------------------

void CheckGraphEntries_OnlineProcs() {
  OnlineGraph* g = ActiveGraph();
  if (!g) return;
  for (OnlineEntry& e : g->Entries) {
    char message[256] = "";
    // Each rejected entry loses Used and shows its own alert, so several rejected entries give
    // several alerts.
    if (e.Used && !IsEntryValid_ParametricPlot(e, message, sizeof message - 1)) {
      e.Used = false;
      OK_Alert(message);
    }
  }
  // A graph that is parametric has the scale type of both axes reset to 0.
  if (IsParametric_ParametricPlot(ActiveGraphIndex_OnlineBase)) {
    g->XScaling.ScaleType = 0;
    g->YScaling.ScaleType = 0;
  }
}

void CopyGraph_OnlineProcs() {
  OnlineGraph* g = ActiveGraph();
  if (!g) return;
  const int32_t from = Number_Alert("Index of Graph from which to copy:", 0);
  // Graphs are asked for from 1. The default answer 0, a number out of range, or the active graph
  // itself leaves everything unchanged. Otherwise, the whole graph, entries and scalings included,
  // is overwritten.
  if (from < 1 || from > kGraphs_OnlineTree || from - 1 == ActiveGraphIndex_OnlineBase) return;
  *g = OnlineMethod_OnlineBase->Graphs[from - 1];
  State_StimBase.OnlineChanged = true;
  MethodEdited();
}

void SyncSharedX_OnlineProcs() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  OnlineGraph* g = ActiveGraph();
  const int32_t window = ActiveWindow();
  // Acts only for window 1 or 2 with that window's shared-X flag set, and only when the active
  // graph itself is active.
  if (!g || (window == 1 ? !m->SharedX1 : window == 2 ? !m->SharedX2 : true)) return;
  if (!GraphActive_OnlineGraphs(ActiveGraphIndex_OnlineBase)) return;
  for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
    if (i == ActiveGraphIndex_OnlineBase || OnlineRoot_OnlineBase->GraphWinNr[i] != window ||
        !GraphActive_OnlineGraphs(i))
      continue;
    // Every other active graph in the same window takes the active graph's Wrap and X scaling.
    m->Graphs[i].Wrap = g->Wrap;
    m->Graphs[i].XScaling = g->XScaling;
  }
}

void SetSharedX_OnlineProcs(bool on) {
  const int32_t window = ActiveWindow();
  // The flag belongs to the method and applies to each window separately. Turning it on copies the
  // active graph's X scaling at once.
  if (!GraphActive_OnlineGraphs(ActiveGraphIndex_OnlineBase) || (window != 1 && window != 2)) return;
  (window == 1 ? OnlineMethod_OnlineBase->SharedX1 : OnlineMethod_OnlineBase->SharedX2) = on;
  SyncSharedX_OnlineProcs();
}

void CopyXfixed_OnlineProcs() {
  OnlineGraph* g = ActiveGraph();
  if (!g) return;
  // Only in scale mode 0 are the current limits remembered as LastMin and LastMax. The X limits
  // are then shared, while the Y limits are not.
  if (g->XScaling.ScaleMode == 0) {
    g->XScaling.LastMin = g->XScaling.Min;
    g->XScaling.LastMax = g->XScaling.Max;
  }
  SyncSharedX_OnlineProcs();
}

void CopyYfixed_OnlineProcs() {
  OnlineGraph* g = ActiveGraph();
  if (!g) return;
  if (g->YScaling.ScaleMode == 0) {
    g->YScaling.LastMin = g->YScaling.Min;
    g->YScaling.LastMax = g->YScaling.Max;
  }
}

void SetScaleMode_OnlineProcs(bool xAxis, uint8_t mode) {
  if (xAxis) SyncSharedX_OnlineProcs();
  OnlineGraph* g = ActiveGraph();
  if (!g) return;
  OnlineScaling& s = xAxis ? g->XScaling : g->YScaling;
  s.ScaleMode = mode;
  // Modes above 2 mean mode 0 restored with the remembered limits. For example, mode 3 sets Min to
  // LastMin and Max to LastMax.
  if (s.ScaleMode > 2) {
    s.ScaleMode = 0;
    s.Min = s.LastMin;
    s.Max = s.LastMax;
  }
  // Mode 0 always turns NiceValues off.
  if (s.ScaleMode == 0) s.NiceValues = false;
  CheckWrap_OnlineProcs(true);
  RedrawActiveGraph_OnlineProcs();
}

void SetWrap_OnlineProcs(uint8_t wrap) {
  OnlineGraph* g = ActiveGraph();
  if (!g) return;
  // Values above 2 are clamped to 2.
  g->Wrap = wrap > 2 ? 2 : wrap;
  CheckWrap_OnlineProcs(true);
}

void CheckWrap_OnlineProcs(bool verbose) {
  OnlineGraph* g = ActiveGraph();
  if (!g) return;
  // The graph's first entry X function decides whether wrapping is allowed. Without that function
  // nothing is checked, and no sync happens.
  OnlineFunction* x = FunctionAt(g->Entries[0].XFunction);
  if (!x) return;
  if (IsExportable_ParametricPlot(*x)) {
    g->Wrap = 0;
  } else if (g->Wrap != 0 &&
             (g->XScaling.ScaleMode != 0 || g->YScaling.ScaleMode != 0 || g->XScaling.ScaleType != 0)) {
    g->Wrap = 0;
    if (verbose) WriteLine_TermIO("  ## Wrap deactivated: requires fixed X- and Y-scaling, and linear X-axis ! ## ");
  }
  SyncSharedX_OnlineProcs();
}

void SetOverlay_OnlineProcs(bool on) {
  if (OnlineGraph* g = ActiveGraph()) {
    // Overlay on forces OverlaySweeps on, and OverlaySweeps off forces Overlay off, so Overlay
    // never stands without OverlaySweeps.
    g->Overlay = on;
    if (on) g->OverlaySweeps = true;
  }
}

void SetOverlaySweeps_OnlineProcs(bool on) {
  if (OnlineGraph* g = ActiveGraph()) {
    g->OverlaySweeps = on;
    if (!on) g->Overlay = false;
  }
}

void SetOnlineWindow_OnlineProcs(int32_t row, bool on) {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  const int32_t graph = GraphScrollOffset_OnlineBase + row - 1;
  if (!m || row < 1 || row > kGraphRows || graph < 0 || graph >= kGraphs_OnlineTree) return;
  // Setting the same state again does nothing, so no change is recorded.
  if (m->Graphs[graph].Active == on) return;
  m->Graphs[graph].Active = on;
  State_StimBase.OnlineChanged = true;
  if (Settings_Setup.MultiChannels > 1) MarkAsChanged_OnlineGraphs(1);
  ActiveGraphIndex_OnlineBase = graph;
  if (!on) return;
  if (GraphActive_OnlineGraphs(graph)) {
    const uint8_t window = OnlineRoot_OnlineBase->GraphWinNr[graph];
    // A newly activated graph takes Wrap and X scaling from the first earlier active graph in the
    // same window.
    for (int32_t i = 0; i < graph; ++i)
      if (OnlineRoot_OnlineBase->GraphWinNr[i] == window && m->Graphs[i].Active) {
        m->Graphs[graph].Wrap = m->Graphs[i].Wrap;
        m->Graphs[graph].XScaling = m->Graphs[i].XScaling;
        break;
      }
    MarkAsChanged_OnlineGraphs(window);
  }
  // Both windows 1 and 2 are redrawn after the set is expanded again.
  Expand_OnlineProcs();
  DrawLast_OnlineRun(1);
  DrawLast_OnlineRun(2);
}

void SetScalingProperties_OnlineProcs() {
  // When the dialog is showing, its window position is updated before the scale hook is called.
  if (Dialog_OnlineDialog.showing) UpdateWindowPosition_ModDialogUt(Dialog_OnlineDialog);
  SetScaleProperties_OnlineHooks();
}

void SetEntryProperties_OnlineProcs(int32_t entry) {
  OnlineGraph* g = ActiveGraph();
  // Entries are counted from 1 for the caller and from 0 in the array.
  if (!g || entry < 1 || entry > kEntries_OnlineTree) return;
  SetEntryProperties_OnlineHooks(g->Entries[entry - 1]);
  RedrawActiveGraph_OnlineProcs();
}

void RedrawActiveGraph_OnlineProcs() {
  SyncSharedX_OnlineProcs();
  Expand_OnlineProcs();
  const int32_t window = ActiveWindow();
  // Only windows 1 and 2 are redrawn. A graph in any other window, or no active graph, redraws
  // nothing.
  if (window == 1 || window == 2) DrawLast_OnlineRun(window);
}

// Null until a printing service is installed.
void (*PrintGraphs_OnlineProcs)() = nullptr;

void DoPrint_OnlineProcs() {
  Expand_OnlineProcs();
  if (PrintGraphs_OnlineProcs) PrintGraphs_OnlineProcs();
  else Noted_OnlineProcs.emplace_back("Print");
}

// ---- graph entries and the trace choice --------------------------------------------------

namespace {

constexpr int32_t kListedFunctions = 16;
constexpr int32_t kIndexLine = 18;

void SetGraphEntry(int32_t entry, bool xAxis, int32_t line) {
  OnlineGraph* g = ActiveGraph();
  if (!g || entry < 1 || entry > kEntries_OnlineTree) return;
  OnlineEntry& e = g->Entries[entry - 1];
  int16_t& number = xAxis ? e.XFunction : e.YFunction;
  const int32_t visible = GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase);
  int32_t chosen = 0;
  if (line == kIndexLine) {
    chosen = Number_Alert("Enter function index:", number);
    // The typed index must name a visible function. For example, with 5 visible functions, typing
    // 9 alerts "There is no function with index 9." and keeps the entry.
    if (chosen < 1 || chosen > visible) {
      char text[80];
      std::snprintf(text, sizeof text, "There is no function with index %d.", chosen);
      OK_Alert(text);
      return;
    }
  } else if (line >= 1 && line <= kListedFunctions && line <= visible) {
    chosen = line;
  } else {
    return;
  }
  number = static_cast<int16_t>(chosen);
  State_StimBase.OnlineChanged = true;
  // After the change, the entries are checked, wrapping is checked silently, and the channel
  // copies are rebuilt.
  CheckGraphEntries_OnlineProcs();
  CheckWrap_OnlineProcs(false);
  MethodEdited();
}

}  // namespace

void SetGraphXEntry_OnlineProcs(int32_t entry, int32_t line) { SetGraphEntry(entry, true, line); }
void SetGraphYEntry_OnlineProcs(int32_t entry, int32_t line) { SetGraphEntry(entry, false, line); }

void GraphEntryText_OnlineProcs(char* text, int32_t high, int32_t number) {
  StrOut out(text, high);
  if (number <= kListedFunctions) {
    Assign_Strings(out, "Select by index...");
    return;
  }
  char label[64] = "";
  GenerateFunctionLabel_OnlineProcs(label, sizeof label - 1, number, true);
  Clear_Strings(out);
  // A function that is absent or only a channel copy leaves the text empty. Otherwise, for
  // example, function 20 gives its label followed by " (#20)".
  if (label[0] == 0) return;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, " (#%d)", number);
  Assign_Strings(out, StrIn::C(label));
  Concat_Strings(out, StrIn::C(suffix));
}

int32_t UpdateTraceCount_OnlineProcs() {
  // The stored YTrace count is converted to the item's selection, or 0 without an active function.
  return OnlineFunction_OnlineBase ? TraceCountToTraceSelection_TraceBuffer(OnlineFunction_OnlineBase->YTrace) : 0;
}

void SetTraceCount_OnlineProcs(int32_t selection) {
  if (!OnlineFunction_OnlineBase) return;
  // The selection is converted back to a trace count, and the channel copies are rebuilt to follow
  // it.
  OnlineFunction_OnlineBase->YTrace = static_cast<int16_t>(TraceSelectionToTraceCount_TraceBuffer(selection));
  State_StimBase.OnlineChanged = true;
  MethodEdited();
}
