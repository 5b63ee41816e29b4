/*
 * Gives the method modules common steps on two trees. In the stimulus pool a sequence is found by
 * name or appended, and its channels and segments are filled up to a 1-based position and then cut
 * back. In the analysis pool a method and its functions are handled the same way. The created flag
 * from AnalysisMethod_MethodBuild must reach FinishAnalysis_MethodBuild, which runs last.
 */
#include "methods/MethodBuild.h"

#include <cstring>

#include "amplifier_front/Amplifier.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "analysis_window/OnlineDialog.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "core/Hooks.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtDecode.h"
#include "records/MethodProcs.h"
#include "records/OnlineProcs.h"
#include "state/StimBase.h"

namespace {

void Alert(const char* prefix, const char* text) {
  char message[160];
  Assign_Strings(message, StrIn::C(prefix));
  Concat_Strings(message, StrIn::C(text));
  OKAlert_Hooks(message);
}

}  // namespace

bool ProtocolRunning_MethodBuild() { return State_StimBase.ProtocolRunning; }

Stimulation* PoolSequence_MethodBuild(StrIn name) {
  if (!PgfPoolTree_PgfBase || !PgfPoolRoot_PgfBase) return nullptr;
  const int32_t n = Entries_Tree(PgfPoolRoot_PgfBase);
  // The first entry whose name matches wins; a later duplicate is never returned.
  for (int32_t i = 1; i <= n; ++i) {
    auto* s = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i));
    if (s && Compare_Strings(StrIn(s->EntryName), name) == 0) return s;
  }
  // Reached when no entry matches, which includes an empty pool (n = 0).
  auto* s = static_cast<Stimulation*>(Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase));
  if (s) SetStore_Tree(s, DebugOn_Amplifier());
  return s;
}

void* PoolChild_MethodBuild(void* parent, int32_t n) {
  if (!parent || !PgfPoolTree_PgfBase) return nullptr;
  // For n = 3 on a parent with one child, children 2 and 3 are made. An existing child is returned
  // as it is, for the caller to refill.
  while (Entries_Tree(parent) < n)
    if (!Create_Tree(PgfPoolTree_PgfBase, parent)) return nullptr;
  return Get_Tree(parent, n);
}

void CutChildren_MethodBuild(TreeHandle tree, void* parent, int32_t keep) {
  if (!tree || !parent) return;
  // The last child is deleted each time, so the first keep stay in order; keep 0 empties parent.
  while (Entries_Tree(parent) > keep) {
    void* last = Get_Tree(parent, Entries_Tree(parent));
    // Stops instead of looping when the last entry cannot be fetched.
    if (!last) return;
    Delete_Tree(tree, last);
  }
}

void RedrawEditor_MethodBuild(Stimulation* sequence) {
  if (!Dialog_PgfDialog.open || State_StimBase.Acquiring || ProtocolRunning_MethodBuild()) return;
  // Only the record the editor shows is redrawn.
  if (GetCurrentSequence_PgfDialog() == sequence) InitAll_PgfBase(sequence, true, false);
}

bool StoreText_MethodBuild(ProtocolEvent* event, const char* decodeError, int32_t& index) {
  // Cleared first, so index is 0 after any failure.
  index = 0;
  char line[256] = "";
  if (!DecodeEvent_ProtDecode(event, 0, 0, line, true)) {
    OKAlert_Hooks(decodeError);
    return false;
  }
  char message[257] = "";
  auto* store = static_cast<MethodStore*>(CurrTree_TreeTools.Methods);
  if (!AddMethod_MethodProcs(store, line, Length_Strings(line) + 1, index, StrOut(message))) {
    OKAlert_Hooks(message);
    return false;
  }
  return true;
}

bool AnalysisMethod_MethodBuild(StrIn name, const char* prefix, OnlineMethod*& method, bool& created) {
  method = nullptr;
  created = false;
  if (!MasterPool_OnlineBase || !MasterRoot_OnlineBase) {
    Alert(prefix, "Analysis pool has not been created.");
    return false;
  }
  int32_t index = 0;
  NameToMethod_OnlineDialog(name, MasterRoot_OnlineBase, method, index);
  if (!method) {
    method = static_cast<OnlineMethod*>(Create_Tree(MasterPool_OnlineBase, MasterRoot_OnlineBase));
    // created is TRUE only for a record appended here.
    created = method != nullptr;
  }
  if (!method) {
    Alert(prefix, "Error creating analysis method. ");
    return false;
  }
  return true;
}

OnlineFunction* Function_MethodBuild(OnlineMethod* method, int32_t n) {
  if (!method || !MasterPool_OnlineBase) return nullptr;
  while (Entries_Tree(method) < n)
    if (!Create_Tree(MasterPool_OnlineBase, method)) return nullptr;
  return static_cast<OnlineFunction*>(Get_Tree(method, n));
}

void ResetFunction_MethodBuild(OnlineFunction* function, uint8_t kind) {
  FillDefaultFunction_OnlineProcs(function, kind);
}

void FirstGraph_MethodBuild(OnlineMethod* method, StrIn title, int16_t x, int16_t y) {
  OnlineGraph& g = method->Graphs[0];
  g.Active = true;
  g.Overlay = true;
  g.OverlaySweeps = true;
  // Zeroed first, so nothing of an older, longer title is left behind the new one.
  std::memset(g.Title, 0, sizeof g.Title);
  Assign_Strings(g.Title, title);
  OnlineEntry& e = g.Entries[0];
  e.XFunction = x;
  e.YFunction = y;
  e.Used = true;
  e.Color[0] = e.Color[1] = e.Color[2] = 0;
  e.MarkerKind = 0;
  e.SameColor = true;
  for (OnlineRoot* root : {OnlineRoot_OnlineBase, MasterRoot_OnlineBase})
    if (root && (root->GraphWinNr[0] == 0 || root->GraphWinNr[0] > 2)) root->GraphWinNr[0] = 1;
}

void FinishAnalysis_MethodBuild(OnlineMethod* method, int32_t count, bool created) {
  if (!method) return;
  bool activeDeleted = false;
  while (Entries_Tree(method) > count) {
    void* last = Get_Tree(method, Entries_Tree(method));
    if (!last) break;
    // The Analysis window's active function may be among the deleted ones.
    if (last == OnlineFunction_OnlineBase) activeDeleted = true;
    Delete_Tree(MasterPool_OnlineBase, last);
  }
  bool activeRebuilt = false;
  for (int32_t i = 1; i <= Entries_Tree(method); ++i) {
    auto* f = static_cast<OnlineFunction*>(Get_Tree(method, i));
    if (!f) continue;
    FunctionName_OnlineFill(*f);
    if (f == OnlineFunction_OnlineBase) activeRebuilt = true;
  }
  if (created) UpdateOnlinePool_OnlineProcs(true);
  if (activeDeleted) {
    // Cleared before the scroll restarts, so the deleted record is not used.
    OnlineFunction_OnlineBase = nullptr;
    DoBeginFunctionScroll_OnlineProcs();
  } else if (activeRebuilt) {
    // The active function survived with new settings, so it is refreshed.
    UpdateFunction_OnlineProcs(true);
  }
  if (Dialog_OnlineDialog.open) Update_ModDialog(&Dialog_OnlineDialog);
}
