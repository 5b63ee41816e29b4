// The "Analysis" window kept in step with the engine: the method, function
// and graph rows, the items bound to the active function and the active
// graph, the graph-entry lists, and the Wrap/OvrlSwp place.
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "analysis/ParametricPlot.h"
#include "control/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

// Every helper below works on this one dialog record, so each item number in this file is an index
// into its item table.
DialogRecord& D() { return Dialog_OnlineDialog; }

// Returns null for an index outside 1..itemCount, for a missing item table or for an item not
// marked defined. Each helper here goes through it, so an item the dialog lacks is skipped without
// any error.
DialogItem* Item(int32_t i) {
  if (!D().items || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

// Only an open and showing dialog is redrawn; otherwise the new text or value waits in the item
// until the next full update.
void Redraw(int32_t i) {
  if (D().open && D().showing && Item(i)) UpdateItem_ModDialog(&D(), i);
}

// The whole buffer is zeroed before copying, so nothing of a longer earlier text is left behind.
// The text is cut to 79 characters.
void SetText(int32_t i, const std::string& text) {
  if (DialogItem* it = Item(i)) {
    std::memset(it->text, 0, sizeof it->text);
    Assign_Strings(it->text, StrIn::C(text.substr(0, 79).c_str()));
  }
}

// Binds the item to a variable, keeping its procedures (NIL: its own storage).
void Bind(int32_t i, void* variable, std::size_t size) {
  DialogItem* it = Item(i);
  if (!it) return;
  // A null variable is passed with size 0. The item's own execute and update procedures are handed
  // back, so only its storage changes.
  FillProcFieldSized_ModDialogUt(D(), i, variable, variable ? size : 0, it->executeProc, it->updateProc);
}
// The size comes from the pointed-to type, so an int16_t field is bound as 2 bytes.
template <typename T>
void Bind(int32_t i, T* variable) {
  Bind(i, static_cast<void*>(variable), sizeof(T));
}
// A list bound to the low byte of a 16-bit field.
void BindLow(int32_t i, int16_t* variable) {
  // Only one byte is bound, at the address LowByteAdr_ModDialogUt returns for the field.
  Bind(i, variable ? LowByteAdr_ModDialogUt(variable, 1) : nullptr, 1);
}

// Writes 0 or 1 straight through the item's value pointer. An item with no value storage keeps its
// state.
void SetSwitch(int32_t i, bool on) {
  DialogItem* it = Item(i);
  if (it && it->value) *static_cast<uint8_t*>(it->value) = on ? 1 : 0;
}

// A null record counts as having no entries, so the loops over it simply run zero times.
int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }

constexpr int32_t kListed = 16;

// The kinds whose functions may be picked in the anchor list; the line of a function of any other
// kind stays disabled.
bool AnchorKind(uint8_t k) {
  return k == 7 || k == 8 || k == 9 || k == 14 || k == 53 || k == 66 || k == 75 || k == 76 || k == 77 || k == 79 ||
         k == 103 || k == 104;
}

// One entry function list: labels of the visible functions, the rest
// disabled as "Function-" and the number; line 18 "Select by index..." or
// the chosen function's label.
void FunctionList(int32_t i, int32_t visible, int32_t chosen) {
  if (!Item(i) || !Item(i)->part.list.menu) return;
  for (int32_t n = 1; n <= kListed; ++n) {
    char label[64] = "";
    if (n <= visible) GenerateFunctionLabel_OnlineProcs(label, sizeof label - 1, n, true);
    const std::string text = n <= visible ? std::string(label[0] ? label : " ") : "Function-" + std::to_string(n);
    ChangeListText_ModDialogUt(D(), i, n, StrIn::C(text.c_str()));
    EnableItemInList_ModDialogUt(D(), i, n, n <= visible);
  }
  char last[80] = "";
  GraphEntryText_OnlineProcs(last, sizeof last - 1, chosen);
  if (last[0]) ChangeListText_ModDialogUt(D(), i, 18, StrIn::C(last));
}

// The graph index is zero-based, unlike the one-based function numbers. The result is null without
// an active method or when the index is outside 0..kGraphs_OnlineTree-1.
OnlineGraph* ActiveGraph() {
  if (!OnlineMethod_OnlineBase || ActiveGraphIndex_OnlineBase < 0 ||
      ActiveGraphIndex_OnlineBase >= kGraphs_OnlineTree)
    return nullptr;
  return &OnlineMethod_OnlineBase->Graphs[ActiveGraphIndex_OnlineBase];
}

}  // namespace

// Shows four method rows starting after MethodScrollOffset_OnlineBase. Row r puts its name in item
// 4+2r and its number in item 5+2r; for example, offset 2 and r=1 show method 3 in items 6 and 7.
// Rows past the last method get an empty name but still show their number. An empty method tree
// shows the name "OA-1" in the first row.
void UpdateOnlinePool_OnlineProcs(bool redraw) {
  OnlineRoot* root = OnlineRoot_OnlineBase;
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t n = MethodScrollOffset_OnlineBase + r;
    std::string name;
    if (root && n <= Count(root)) {
      const auto* m = static_cast<const OnlineMethod*>(Get_Tree(root, n));
      // strnlen is used because a name may fill its whole field with no terminator.
      name.assign(m->Name, strnlen(m->Name, sizeof m->Name));
    } else if (r == 1 && Count(root) == 0) {
      name = "OA-1";
    }
    SetText(4 + 2 * r, name);
    SetSwitch(4 + 2 * r, r == ActiveMethodIndex_OnlineBase);
    SetText(5 + 2 * r, std::to_string(n));
    if (redraw) {
      Redraw(4 + 2 * r);
      Redraw(5 + 2 * r);
    }
  }
  // The "Name" field shows the active method's name.
  if (DialogItem* it = Item(28)) {
    std::memset(it->text, 0, sizeof it->text);
    if (OnlineMethod_OnlineBase)
      Assign_Strings(it->text, StrIn(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name - 1));
    if (redraw) Redraw(28);
  }
}

// Row r shows function FunctionScrollOffset_OnlineBase+r, with its label in item 43+2r and its
// number in item 44+2r, so the rows take items 45 to 52. A label is generated for every row,
// whatever the number of functions, and the rows are always redrawn.
void UpdateFunctionPool_OnlineProcs() {
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t n = FunctionScrollOffset_OnlineBase + r;
    char label[64] = "";
    GenerateFunctionLabel_OnlineProcs(label, sizeof label - 1, n, true);
    SetText(43 + 2 * r, label);
    SetSwitch(43 + 2 * r, n == ActiveFunctionIndex_OnlineBase);
    SetText(44 + 2 * r, std::to_string(n));
    Redraw(43 + 2 * r);
    Redraw(44 + 2 * r);
  }
}

// Items 117 (bound to the graph's Wrap) and 115 (bound to OverlaySweeps) share one place.
// wrap=true hides 115 and shows 117; false does the reverse. A visible item is hidden in the open
// dialog before HideShow_OnlineFill marks both items.
void ShowWrap_OnlineProcs(bool wrap) {
  const int32_t hide = wrap ? 115 : 117, show = wrap ? 117 : 115;
  if (DialogItem* it = Item(hide)) {
    if (D().open && D().showing && !it->hidden) HideItem_ModDialog(&D(), hide);
  }
  HideShow_OnlineFill(hide, false);
  HideShow_OnlineFill(show, true);
  Redraw(show);
}

void UpdateWave_OnlineProcs() {
  OnlineGraph* g = ActiveGraph();
  const int32_t visible = GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase);
  for (int32_t j = 0; j < 4; ++j) {
    const int16_t x = g ? g->Entries[j].XFunction : 0, y = g ? g->Entries[j].YFunction : 0;
    XWaveDisp_OnlineBase[j] = uint8_t(x >= 1 && x <= kListed ? x - 1 : 17);
    YWaveDisp_OnlineBase[j] = uint8_t(y >= 1 && y <= kListed ? y - 1 : 17);
    Bind(118 + j, g ? &g->Entries[j].Used : nullptr);
    if (DialogItem* it = Item(118 + j)) {
      if (g) {
        const OnlineEntry& e = g->Entries[j];
        it->backColour = RGBColour{e.Color[0], e.Color[1], e.Color[2]};
      }
      SetInvertFlag_DialogUt(*it);
    }
    FunctionList(124 + j, visible, x);
    FunctionList(130 + j, visible, y);
  }
  // The anchor list: function k on line k + 1, offered for the kinds that
  // find a position.
  if (Item(84) && Item(84)->part.list.menu) {
    for (int32_t k = 1; k <= 17; ++k) {
      OnlineFunction* f = nullptr;
      const bool there = k <= visible && GetFunction_OnlineFill(k, f);
      char label[64] = "";
      if (there) GenerateFunctionLabel_OnlineProcs(label, sizeof label - 1, k, true);
      const std::string text = there ? std::string(label[0] ? label : " ") : "Function-" + std::to_string(k);
      if (k <= kListed) {
        ChangeListText_ModDialogUt(D(), 84, k + 1, StrIn::C(text.c_str()));
        EnableItemInList_ModDialogUt(D(), 84, k + 1, there && AnchorKind(f->Kind));
      }
    }
  }
}

// Binds the active function's fields, then the graph rows: two rows when MultiChannels exceeds 1,
// otherwise three. Each row shows "Graph n+1" for the zero-based graph n, its selection switch
// (items 35 onward) and its Active switch (items 38 onward). The active graph's fields are bound
// before UpdateSharedX_OnlineProcs and UpdateWave_OnlineProcs, which read the same active graph.
void UpdateFunction_OnlineProcs(bool redraw) {
  OnlineFunction* f = OnlineFunction_OnlineBase;
  if (f) {
    Bind(64, &f->LBound);
    Bind(65, &f->RBound);
    Bind(70, &f->XOffs);
    Bind(71, &f->YOffs);
    BindLow(77, &f->SourceVal);
    BindLow(78, &f->TargetVal);
    Bind(80, &f->Notebook);
    Bind(79, &f->DoFit);
    Bind(73, &f->Constant);
    // The equation is edited in place, with its field size minus one as the length limit.
    if (Item(94)) FillEdittextField_ModDialogUt(D(), 94, f->Equation, sizeof f->Equation - 1);
    Bind(88, &f->LeftOp);
    BindLow(84, &f->CursorAnker);
    Bind(86, &f->Baseline);
    Bind(87, &f->SearchDir);
    Bind(74, &f->LeftOp);
    Bind(75, &f->RightOp);
  }
  // The graph rows and the active graph.
  const int32_t columns = Settings_Setup.MultiChannels > 1 ? 2 : 3;
  for (int32_t r = 0; r < columns; ++r) {
    const int32_t graph = GraphScrollOffset_OnlineBase + r;
    SetText(35 + r, "Graph " + std::to_string(graph + 1));
    SetSwitch(35 + r, graph == ActiveGraphIndex_OnlineBase);
    Bind(38 + r, OnlineMethod_OnlineBase && graph < kGraphs_OnlineTree ? &OnlineMethod_OnlineBase->Graphs[graph].Active
                                                                        : nullptr);
  }
  // An out-of-range active graph index is only reported; the graph items then keep their earlier
  // bindings.
  if (ActiveGraphIndex_OnlineBase < 0 || ActiveGraphIndex_OnlineBase >= kGraphs_OnlineTree) {
    WriteLine_TermIO("Graph Index out of range.");
  } else if (OnlineGraph* g = ActiveGraph()) {
    Bind(117, &g->Wrap);
    Bind(108, &g->XScaling.ScaleMode);
    Bind(112, &g->YScaling.ScaleMode);
    Bind(114, &g->Overlay);
    Bind(115, &g->OverlaySweeps);
    Bind(106, &g->XScaling.Min);
    Bind(107, &g->XScaling.Max);
    Bind(110, &g->YScaling.Min);
    Bind(111, &g->YScaling.Max);
    UpdateSharedX_OnlineProcs();
    UpdateWave_OnlineProcs();
  }
  ActivateFunctionKind_OnlineFill(false);
  if (redraw) {
    for (int32_t i : {118, 119, 120, 121, 124, 125, 126, 127, 130, 131, 132, 133, 35, 36, 37, 38, 39, 40, 114, 115,
                      117, 108, 106, 107, 112, 110, 111, 116})
      Redraw(i);
    UpdateFunctionPool_OnlineProcs();
  }
}

// The window number comes from the root's GraphWinNr entry for the active graph. Window 1 binds
// SharedX1 and window 2 binds SharedX2. Any other window, or no method, leaves item 116 unbound
// and disabled.
void UpdateSharedX_OnlineProcs() {
  DialogItem* it = Item(116);
  if (!it) return;
  const uint8_t window = OnlineRoot_OnlineBase && ActiveGraph() ? OnlineRoot_OnlineBase->GraphWinNr[ActiveGraphIndex_OnlineBase] : 0;
  OnlineMethod* m = OnlineMethod_OnlineBase;
  Bind(116, m && window == 1 ? &m->SharedX1 : m && window == 2 ? &m->SharedX2 : nullptr);
  it = Item(116);
  it->enabled = m && (window == 1 || window == 2);
}

// Nothing happens unless the dialog is open. An active function whose parent is not the active
// method is dropped. It is then replaced by the function at ActiveFunctionIndex_OnlineBase, or
// else by function 1. The pools, fields and Wrap/OvrlSwp place are all refreshed before the single
// final Update_ModDialog.
void UpdateDialog_OnlineProcs() {
  if (!Dialog_OnlineDialog.open) return;
  if (OnlineFunction_OnlineBase && OnlineMethod_OnlineBase &&
      GetParent_Tree(OnlineFunction_OnlineBase) != OnlineMethod_OnlineBase)
    OnlineFunction_OnlineBase = nullptr;
  if (!OnlineFunction_OnlineBase && OnlineMethod_OnlineBase) {
    OnlineFunction* f = nullptr;
    if (GetFunction_OnlineFill(ActiveFunctionIndex_OnlineBase, f) || GetFunction_OnlineFill(1, f))
      OnlineFunction_OnlineBase = f;
  }
  UpdateOnlinePool_OnlineProcs(false);
  UpdateFunction_OnlineProcs(false);
  // Wrap and OvrlSwp share one place: the sweeps of a graph whose first
  // entry plots trace data overlay, the others may wrap.
  if (OnlineGraph* g = ActiveGraph()) {
    OnlineFunction* x = nullptr;
    // traceData holds only when the first entry's X function exists and
    // IsExportable_ParametricPlot accepts it. In that case OvrlSwp (115) is shown in place of Wrap
    // (117).
    const bool traceData = GetFunction_OnlineFill(g->Entries[0].XFunction, x) && IsExportable_ParametricPlot(*x);
    ShowWrap_OnlineProcs(!traceData);
  }
  UpdateFunctionPool_OnlineProcs();
  if (Dialog_OnlineDialog.showing) Update_ModDialog(&Dialog_OnlineDialog);
}

// LastEntrySelection_OnlineBase holds the item number of the list last chosen from. X lists 124 to
// 127 map to entries 1 to 4 by i-123, and Y lists 130 to 133 by i-129; for example, i=126 is X
// entry 3. When that entry's stored line is 17 and LastSelectionMode_ModDialog is not 1, the entry
// is set to 18 and the lists are redrawn. The selection is cleared in every case.
void GetGraphEntry_OnlineProcs() {
  const int32_t i = LastEntrySelection_OnlineBase;
  if (i == 0) return;
  const bool x = i >= 124 && i <= 127, y = i >= 130 && i <= 133;
  if ((x || y) && LastSelectionMode_ModDialog != 1) {
    const int32_t entry = x ? i - 123 : i - 129;
    const uint8_t line = x ? XWaveDisp_OnlineBase[entry - 1] : YWaveDisp_OnlineBase[entry - 1];
    if (line == 17) {
      LastEntrySelection_OnlineBase = 0;
      if (x) SetGraphXEntry_OnlineProcs(entry, 18);
      else SetGraphYEntry_OnlineProcs(entry, 18);
      UpdateWave_OnlineProcs();
      Redraw(i);
      Redraw(42);
    }
  }
  LastEntrySelection_OnlineBase = 0;
}
