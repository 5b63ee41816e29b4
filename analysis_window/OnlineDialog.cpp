// The "Analysis" window: its start and shutdown, the item procedures, the
// graph-window assignment, the cursors of the active function, the found
// axis limits and the modification check.
#include "analysis_window/OnlineDialog.h"

#include <cmath>
#include <cstring>
#include <string>

#include "analysis/OnlineFill.h"
#include "analysis_window/OnlineEntries.h"
#include "analysis_window/OnlineFillList.h"
#include "analysis_window/OnlineFunction.h"
#include "analysis_window/OnlineScale.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/LogUtil.h"
#include "core/TellTaleFile.h"
#include "datafile/TraceBuffer.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/ParserProcs.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The control-mode part of the module (OnlineDialogControl.cpp).
void InitializeOnlineControl_OnlineDialog();
void SetOnlineControl_OnlineDialog();
void UpdateOnlineControl_OnlineDialog();
void DoAssign_OnlineDialog();
void DoDuplicate_OnlineDialog();
void DoCopyToPool_OnlineDialog();
extern uint8_t ControlIndex_OnlineDialog;

namespace {

// Every item lookup, redraw and window call in this file goes through this one dialog record.
DialogRecord& D() { return Dialog_OnlineDialog; }

// graphWin1 and graphWin2 are bit masks bound to the multi-check items 1 and 2: bit i is set when
// graph i is assigned to that window. UpdateGraphWin fills them from the tree and SetGraphWin
// writes them back; graphsLabel is the variable of item 3.
uint16_t graphWin1 = 0, graphWin2 = 0, graphsLabel = 0;
// Menu values bound to items 68, 90, 91 and 83; each is rebuilt from the active function by its
// update procedure and translated back by its execute procedure.
uint8_t yTrace = 0, xTraceAmpl = 0, xTraceScale = 0, cursorSource = 0;
// Edit buffers of items 96 and 81, sized for the 31 and 8 characters given to
// FillEdittextField_ModDialogUt plus a terminator.
char functionName[32] = "", resultUnit[9] = "";
// Set by Fill, which Initialize_ModDialog calls back. Initialize_OnlineDialog reads it only after
// that call returns, so a failed record setup can be told apart from a window that did not open.
bool setupFailed = false;

DialogItem* Item(int32_t i) {
  // Item numbers are 1-based; index 0, indices beyond itemCount, a missing item table and
  // undefined items all give null, and callers skip their work on null.
  if (!D().items || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

void Redraw(int32_t i) {
  // Nothing is redrawn while the window is closed or hidden, so callers may ask for redraws at any
  // time.
  if (D().open && D().showing && Item(i)) UpdateItem_ModDialog(&D(), i);
}

// Procedures that test this skip their work while the current selection mode reads 1; Editing
// tests the last selection mode instead.
bool MouseHeld() { return GetSelectionMode_ModDialog() == 1; }

bool Editing() { return LastSelectionMode_ModDialog == 1; }

void Refresh() {
  // The engine's dialog update first, then the graph highlights that depend on the active graph
  // index.
  UpdateDialog_OnlineProcs();
  UpdateActiveGraph_OnlineDialog();
}

// The window's title follows the analysis file.
void Retitle() {
  if (D().open) SetTitle_ModDialog(&D(), StrIn::C(Title_OnlineProcs));
  Refresh();
}

// An item procedure of the engine, then the window brought up to date.
template <void (*Proc)()>
void Then() {
  // Lets an engine procedure with no arguments serve as an item procedure that also refreshes the
  // window.
  Proc();
  Refresh();
}

// May be null when no function is active; every function-field procedure below checks it before
// touching fields.
OnlineFunction* F() { return OnlineFunction_OnlineBase; }

// ---- graph windows ------------------------------------------------------------------------

void SetGraphWin(int32_t window) {
  if (!OnlineRoot_OnlineBase) return;
  // With more than one multi-channel, window 2 cannot be assigned, and its check items are
  // ignored.
  if (window == 2 && Settings_Setup.MultiChannels > 1) return;
  const uint16_t set = window == 1 ? graphWin1 : graphWin2;
  OnlineRoot* root = OnlineRoot_OnlineBase;
  // A graph moved from one window to another marks both windows as changed so each redraws. For
  // example, bit 3 set in graphWin1 while GraphWinNr[3] is 2 marks windows 2 and 1 and stores 1. A
  // cleared bit only removes a graph from this window; graphs of the other window are left alone.
  for (int32_t i = 0; i < kGraphs_OnlineTree; ++i) {
    const bool bit = (set >> i) & 1u;
    if (bit && root->GraphWinNr[i] != window) {
      if (root->GraphWinNr[i] != 0) MarkAsChanged_OnlineGraphs(root->GraphWinNr[i]);
      MarkAsChanged_OnlineGraphs(window);
      root->GraphWinNr[i] = uint8_t(window);
    } else if (!bit && root->GraphWinNr[i] == window) {
      MarkAsChanged_OnlineGraphs(window);
      root->GraphWinNr[i] = 0;
    }
  }
  root->WindowsAssigned = true;
  const DialogItem* it = Item(window);
  // The box last toggled becomes the engine's active graph, but only if it now has a window; -1 or
  // an out-of-range index is ignored.
  const int32_t box = it ? it->part.check.lastToggled : -1;
  if (box >= 0 && box < kGraphs_OnlineTree && root->GraphWinNr[box] != 0) DoSetOnlineGraph_OnlineProcs(box);
  Refresh();
  UpdateActiveGraph_OnlineDialog();
}

void UpdateGraphWin(int32_t window) {
  // Rebuilds the mask from the tree. For example, GraphWinNr = {1, 0, 1, ...} gives 0b101 = 5 for
  // window 1.
  uint16_t set = 0;
  if (OnlineRoot_OnlineBase)
    for (int32_t i = 0; i < kGraphs_OnlineTree; ++i)
      if (OnlineRoot_OnlineBase->GraphWinNr[i] == window) set = uint16_t(set | (1u << i));
  (window == 1 ? graphWin1 : graphWin2) = set;
}

void GraphsLabelClicked() {
  const DialogItem* it = Item(3);
  // A click on the label row selects that graph as active without changing any window assignment.
  if (it && it->part.check.lastToggled >= 0) DoSetOnlineGraph_OnlineProcs(it->part.check.lastToggled);
  Refresh();
  UpdateActiveGraph_OnlineDialog();
}

// ---- function fields ----------------------------------------------------------------------

void SetFName() {
  // Does nothing while Editing() reports true. The name is cleared in full before at most 31
  // characters are copied, so no tail of a longer old name is left behind.
  if (!F() || Editing()) return;
  std::memset(F()->Name, 0, sizeof F()->Name);
  Assign_Strings(F()->Name, StrIn(functionName, 31));
  // The name change reaches the function pool and the wave names in this order.
  FunctionName_OnlineFill(*F());
  UpdateFunctionPool_OnlineProcs();
  UpdateWave_OnlineProcs();
}
void UpdateFName() {
  std::memset(functionName, 0, sizeof functionName);
  if (!F()) return;
  // With no name set, the field shows the function's label.
  Assign_Strings(functionName, F()->Name[0] ? StrIn(F()->Name, 31) : StrIn(F()->Label, 31));
}

void SetResultUnit() {
  if (!F() || Editing()) return;
  std::memset(F()->Unit, 0, sizeof F()->Unit);
  // Unit ends padded with zeros, and at most sizeof Unit characters of the buffer are taken.
  std::memcpy(F()->Unit, resultUnit, strnlen(resultUnit, sizeof F()->Unit));
}
void UpdateResultUnit() {
  std::memset(resultUnit, 0, sizeof resultUnit);
  if (F()) std::memcpy(resultUnit, F()->Unit, strnlen(F()->Unit, sizeof F()->Unit));
}

void UpdateCursorSource() {
  if (!F()) return;
  // Menu encoding: 0 and 1 are CursorSource values, 2 is a fixed entry, and k + 2 means copy from
  // function k. For example, CursorCopyFrom 3 shows as menu value 5.
  cursorSource = uint8_t(F()->CursorCopyFrom != 0 ? F()->CursorCopyFrom + 2 : F()->CursorSource);
}
void SetCursorSource() {
  OnlineFunction* f = F();
  if (!f || MouseHeld()) return;
  const int32_t index = cursorSource;
  // Value 2 changes nothing. Choosing the function's own entry (its index + 2) is refused: the
  // menu is reset from the function and item 83 is redrawn.
  if (index == 0 || index == 1) {
    f->CursorSource = uint8_t(index);
    f->CursorCopyFrom = 0;
  } else if (index == 2) {
  } else if (index == GetEntry_Tree(f) + 2) {
    UpdateCursorSource();
    Redraw(83);
    return;
  } else {
    f->CursorSource = 0;
    f->CursorCopyFrom = uint8_t(index - 2);
    CopyCursors_OnlineDialog();
  }
  // An exportable function with cursors relative to the trace has its DoFit switched off, and item
  // 63 is redrawn.
  if (IsExportable_ParametricPlot(*f) && f->DoFit && f->CursorSource == 1) {
    f->DoFit = false;
    Redraw(63);
  }
  UpdateFunctionKind_OnlineFill();
}

void SetBaseline() {
  if (!MouseHeld()) UpdateFunctionKind_OnlineFill();
}

void UpdateXTrace(uint8_t& value) {
  if (!F()) return;
  // RightOp of 0 or less shows as menu value 0; a trace count shows as its trace selection + 2.
  // SetXTrace leaves RightOp unchanged for value 1.
  value = F()->RightOp <= 0 ? 0 : uint8_t(TraceCountToTraceSelection_TraceBuffer(F()->RightOp) + 2);
}
void SetXTrace(uint8_t value) {
  if (!F()) return;
  if (value == 0) F()->RightOp = 0;
  else if (value >= 2) F()->RightOp = int16_t(TraceSelectionToTraceCount_TraceBuffer(value - 2));
}

void SyncCursors() {
  OnlineFunction* f = F();
  if (f && !MouseHeld()) {
    // Functions of kinds 84 to 95 get CursorSource 0 before cursors are copied among functions.
    if (f->Kind >= 84 && f->Kind <= 95) f->CursorSource = 0;
    CopyCursors_OnlineDialog();
  }
  // Runs even while MouseHeld() is true, unlike the copying above.
  SetCursor_OnlineDialog();
}

void CheckParserText() {
  // The name field and the pool are redrawn only when the check reports true.
  if (F() && CheckParserText_OnlineProcs(*F(), true)) {
    Redraw(96);
    UpdateFunctionPool_OnlineProcs();
  }
}

// Callback passed to Edit_ParserDialog: once the equation changes, the generated name and the name
// and check items (96, 94) follow.
void EquationEdited() {
  if (F()) FunctionName_OnlineFill(*F());
  Redraw(96);
  Redraw(94);
}

void EditParseText() {
  OnlineFunction* f = F();
  if (!f) return;
  // Kind 78 edits a trace equation and every other kind an operation equation. The output limit of
  // sizeof Equation - 1 keeps room for the terminator.
  const bool trace = f->Kind == 78;
  Edit_ParserDialog(StrIn::C(trace ? "Analysis Trace Equation:" : "Analysis Operation Equation:"),
                    StrOut(f->Equation, int32_t(sizeof f->Equation) - 1), "Online", 0.0, trace, 0.0, 0.0, 0.0, 0.0,
                    0, false, 0.0, nullptr, ParserExtension_ParserProcs, EquationEdited, false);
}

void SetOperand() {
  if (F()) CheckOperands_OnlineProcs(*F());
}

// ---- the item procedures --------------------------------------------------------------------

template <int32_t Row>
void MethodRow() {
  // Each template instance binds a row number, so every row item gets its own procedure with no
  // arguments.
  DoSetOnlinePool_OnlineProcs(Row);
  Refresh();
}
template <int32_t Row>
void FunctionRow() {
  DoSetActiveFunction_OnlineProcs(Row);
  Refresh();
}
template <int32_t Row>
void GraphRow() {
  SetOnlineGraph_OnlineProcs(Row);
  Refresh();
  UpdateActiveGraph_OnlineDialog();
}
template <int32_t Row>
void GraphActive() {
  if (MouseHeld() || !OnlineMethod_OnlineBase) return;
  // The row is turned into a graph index through the scroll offset: row 1 with offset 5 is graph
  // 5. Rows beyond the last graph are ignored.
  const int32_t graph = GraphScrollOffset_OnlineBase + Row - 1;
  if (graph >= kGraphs_OnlineTree) return;
  // The framework switched the box already; the engine switches it again.
  const bool on = OnlineMethod_OnlineBase->Graphs[graph].Active;
  OnlineMethod_OnlineBase->Graphs[graph].Active = !on;
  // The engine receives the state from before the click.
  SetOnlineWindow_OnlineProcs(Row, on);
  Refresh();
}
template <int32_t Entry>
void XEntry() {
  // While the mouse is held, the item number of this X-entry menu (124 to 127) is kept as the last
  // entry selection; on release it is cleared and the choice applied.
  LastEntrySelection_OnlineBase = 123 + Entry;
  if (MouseHeld()) return;
  LastEntrySelection_OnlineBase = 0;
  // The engine takes the entry's wave as the menu index + 1.
  SetGraphXEntry_OnlineProcs(Entry, XWaveDisp_OnlineBase[Entry - 1] + 1);
  Refresh();
}
template <int32_t Entry>
void YEntry() {
  // Same as XEntry for the Y-entry menus, items 130 to 133.
  LastEntrySelection_OnlineBase = 129 + Entry;
  if (MouseHeld()) return;
  LastEntrySelection_OnlineBase = 0;
  SetGraphYEntry_OnlineProcs(Entry, YWaveDisp_OnlineBase[Entry - 1] + 1);
  Refresh();
}
template <int32_t Entry>
void EntryMore() {
  SetEntryProperties_OnlineProcs(Entry);
}
template <int32_t Entry>
void EntryUsed() {
  CheckGraphEntries_OnlineProcs();
  Refresh();
}

void MethodName() {
  if (Editing()) return;
  DialogItem* it = Item(28);
  // At most 79 characters of item 28's text become the method name.
  if (it) DoNameOnline_OnlineProcs(StrIn(it->text, 79));
  Refresh();
}

// Setting slot 71 is the variable of item 30, so its current value picks the target window.
void SwitchToWindow() { ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[71]); }

void XScaleMode() {
  // The engine receives the active graph's stored X mode; with no method or an out-of-range active
  // graph, only the refresh happens.
  if (OnlineMethod_OnlineBase && ActiveGraphIndex_OnlineBase >= 0 && ActiveGraphIndex_OnlineBase < kGraphs_OnlineTree)
    SetScaleMode_OnlineProcs(true, OnlineMethod_OnlineBase->Graphs[ActiveGraphIndex_OnlineBase].XScaling.ScaleMode);
  Refresh();
}
void YScaleMode() {
  if (OnlineMethod_OnlineBase && ActiveGraphIndex_OnlineBase >= 0 && ActiveGraphIndex_OnlineBase < kGraphs_OnlineTree)
    SetScaleMode_OnlineProcs(false, OnlineMethod_OnlineBase->Graphs[ActiveGraphIndex_OnlineBase].YScaling.ScaleMode);
  Refresh();
}
OnlineGraph* G() {
  // Null when there is no method or the active index is outside 0 to kGraphs_OnlineTree - 1.
  if (!OnlineMethod_OnlineBase || ActiveGraphIndex_OnlineBase < 0 || ActiveGraphIndex_OnlineBase >= kGraphs_OnlineTree)
    return nullptr;
  return &OnlineMethod_OnlineBase->Graphs[ActiveGraphIndex_OnlineBase];
}
void WrapChosen() {
  if (OnlineGraph* g = G()) SetWrap_OnlineProcs(g->Wrap);
  Redraw(117);
}
void OverlayChosen() {
  if (OnlineGraph* g = G()) SetOverlay_OnlineProcs(g->Overlay);
  Redraw(114);
  Redraw(115);
}
void OverlaySweepsChosen() {
  if (OnlineGraph* g = G()) SetOverlaySweeps_OnlineProcs(g->OverlaySweeps);
  Redraw(114);
  Redraw(115);
}
void SharedXChosen() {
  if (OnlineMethod_OnlineBase && OnlineRoot_OnlineBase && G()) {
    const uint8_t w = OnlineRoot_OnlineBase->GraphWinNr[ActiveGraphIndex_OnlineBase];
    // The shared-X flag follows the window of the active graph: window 1 uses SharedX1, and any
    // other value, 0 included, uses SharedX2.
    SetSharedX_OnlineProcs(w == 1 ? OnlineMethod_OnlineBase->SharedX1 : OnlineMethod_OnlineBase->SharedX2);
  }
  Redraw(116);
}
void YTraceChosen() {
  SetTraceCount_OnlineProcs(yTrace);
  Refresh();
}
// Keeps item 68's menu value in step with the engine's trace count.
void YTraceShown() { yTrace = uint8_t(UpdateTraceCount_OnlineProcs()); }
void XTraceAmplChosen() { SetXTrace(xTraceAmpl); }
void XTraceAmplShown() { UpdateXTrace(xTraceAmpl); }
void XTraceScaleChosen() { SetXTrace(xTraceScale); }
void XTraceScaleShown() { UpdateXTrace(xTraceScale); }
void DoFitChosen() {
  // The engine checks the fit choice; item 79 is redrawn to show the outcome.
  if (F()) CheckDoFit_OnlineProcs(*F());
  Redraw(79);
}
void GraphsShown1() { UpdateGraphWin(1); }
void GraphsShown2() { UpdateGraphWin(2); }

void Proc(int32_t i, DialogProc execute, DialogProc update = nullptr) {
  // Undefined items are skipped, so any item missing from the table simply gets no procedure.
  if (Item(i)) FillProcField_ModDialogUt(D(), i, nullptr, execute, update);
}
template <typename T>
void Proc(int32_t i, T* variable, DialogProc execute, DialogProc update = nullptr) {
  if (Item(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

void FillProcs() {
  // Items 1 and 2 carry the window masks, with update procedures that rebuild them before drawing.
  Proc(1, &graphWin1, [] { SetGraphWin(1); }, GraphsShown1);
  Proc(2, &graphWin2, [] { SetGraphWin(2); }, GraphsShown2);
  Proc(3, &graphsLabel, GraphsLabelClicked);
  // Item 3 draws as a label row of the multi-check boxes.
  if (DialogItem* it = Item(3)) it->drawProc = MultiCheckLabel_ModDialogIcons;
  Proc(6, MethodRow<1>);
  Proc(8, MethodRow<2>);
  Proc(10, MethodRow<3>);
  Proc(12, MethodRow<4>);
  Proc(14, Then<DoBeginOnlineScroll_OnlineProcs>);
  Proc(15, Then<DoLeftOnlineScroll_OnlineProcs>);
  Proc(16, Then<DoRightOnlineScroll_OnlineProcs>);
  Proc(17, Then<DoEndOnlineScroll_OnlineProcs>);
  // The scroll buttons of the methods (14 to 17), the graphs (31 to 34) and the functions (53 to
  // 56) draw as arrows.
  for (int32_t i : {14, 15, 31, 32, 53, 54})
    if (DialogItem* it = Item(i)) it->drawProc = LeftArrow_DialogUt;
  for (int32_t i : {16, 17, 33, 34, 55, 56})
    if (DialogItem* it = Item(i)) it->drawProc = RightArrow_DialogUt;
  Proc(18, Then<DoAssign_OnlineDialog>);
  Proc(19, Then<DoDuplicate_OnlineDialog>);
  Proc(20, Then<DoCopyToPool_OnlineDialog>);
  Proc(21, [] {
    DoLoad_OnlineProcs();
    Retitle();
  });
  Proc(22, [] {
    DoSave_OnlineProcs();
    Retitle();
  });
  Proc(23, [] {
    DoMerge_OnlineProcs();
    Retitle();
  });
  Proc(24, Then<DoDeleteOnline_OnlineProcs>);
  Proc(25, Then<DoNewOnline_OnlineProcs>);
  Proc(26, Then<DoCopyOnline_OnlineProcs>);
  Proc(27, Then<DoMoveOnline_OnlineProcs>);
  Proc(28, MethodName);
  Proc(29, &ControlIndex_OnlineDialog, SetOnlineControl_OnlineDialog, UpdateOnlineControl_OnlineDialog);
  Proc(30, &Settings_Setup.WindowSwitch[71], SwitchToWindow);
  // Item 30 starts hidden and acts immediately. Broadcast message 5 shows it and message 6 hides
  // it again.
  if (DialogItem* it = Item(30)) {
    it->hidden = true;
    it->immediate = true;
  }
  Proc(31, Then<DoBeginGraphScroll_OnlineProcs>);
  Proc(32, Then<DoLeftGraphScroll_OnlineProcs>);
  Proc(33, Then<DoRightGraphScroll_OnlineProcs>);
  Proc(34, Then<DoEndGraphScroll_OnlineProcs>);
  Proc(35, GraphRow<1>);
  Proc(36, GraphRow<2>);
  Proc(37, GraphRow<3>);
  Proc(38, GraphActive<1>);
  Proc(39, GraphActive<2>);
  Proc(40, GraphActive<3>);
  Proc(41, Then<CopyGraph_OnlineProcs>);
  Proc(42, DoSaveGraph_OnlineDialog);
  Proc(44, DoPrint_OnlineProcs);
  Proc(45, FunctionRow<1>);
  Proc(47, FunctionRow<2>);
  Proc(49, FunctionRow<3>);
  Proc(51, FunctionRow<4>);
  Proc(53, Then<DoBeginFunctionScroll_OnlineProcs>);
  Proc(54, Then<DoLeftFunctionScroll_OnlineProcs>);
  Proc(55, Then<DoRightFunctionScroll_OnlineProcs>);
  Proc(56, Then<DoEndFunctionScroll_OnlineProcs>);
  Proc(57, Then<DoNewFunction_OnlineProcs>);
  Proc(58, Then<DoCopyFunction_OnlineProcs>);
  Proc(59, Then<DoDeleteFunction_OnlineProcs>);
  Proc(60, Then<DoMoveFunction_OnlineProcs>);
  Proc(61, ListFunction_OnlineFill);
  Proc(62, Then<DoChangeActiveFunction_OnlineProcs>);
  Proc(63, SetCursor_OnlineDialog);
  Proc(64, SyncCursors);
  Proc(65, SyncCursors);
  Proc(68, &yTrace, YTraceChosen, YTraceShown);
  Proc(74, SetOperand);
  Proc(75, SetOperand);
  Proc(77, UpdateFunctionKind_OnlineFill);
  Proc(78, UpdateFunctionKind_OnlineFill);
  Proc(79, DoFitChosen);
  Proc(81, SetResultUnit, UpdateResultUnit);
  // The unit field edits the resultUnit buffer, at most 8 characters.
  if (Item(81)) FillEdittextField_ModDialogUt(D(), 81, resultUnit, 8);
  Proc(83, &cursorSource, SetCursorSource, UpdateCursorSource);
  Proc(86, SetBaseline);
  Proc(88, MakeAvgPointsOdd_OnlineFill);
  Proc(90, &xTraceAmpl, XTraceAmplChosen, XTraceAmplShown);
  Proc(91, &xTraceScale, XTraceScaleChosen, XTraceScaleShown);
  Proc(93, EditParseText);
  Proc(94, CheckParserText);
  Proc(96, SetFName, UpdateFName);
  // The name field edits functionName, at most 31 characters.
  if (Item(96)) FillEdittextField_ModDialogUt(D(), 96, functionName, 31);
  Proc(106, CopyXfixed_OnlineProcs);
  Proc(107, CopyXfixed_OnlineProcs);
  Proc(110, CopyYfixed_OnlineProcs);
  Proc(111, CopyYfixed_OnlineProcs);
  Proc(108, XScaleMode);
  Proc(112, YScaleMode);
  for (int32_t i : {108, 112})
    if (DialogItem* it = Item(i)) it->drawProc = DropShadow_ModDialogIcons;
  Proc(113, SetScalingProperties_OnlineProcs);
  Proc(114, OverlayChosen);
  Proc(115, OverlaySweepsChosen);
  Proc(116, SharedXChosen);
  Proc(117, WrapChosen);
  Proc(118, EntryUsed<1>);
  Proc(119, EntryUsed<2>);
  Proc(120, EntryUsed<3>);
  Proc(121, EntryUsed<4>);
  // Each entry menu is bound to the engine's displayed-wave slot of its row (0 to 3).
  Proc(124, &XWaveDisp_OnlineBase[0], XEntry<1>);
  Proc(125, &XWaveDisp_OnlineBase[1], XEntry<2>);
  Proc(126, &XWaveDisp_OnlineBase[2], XEntry<3>);
  Proc(127, &XWaveDisp_OnlineBase[3], XEntry<4>);
  Proc(130, &YWaveDisp_OnlineBase[0], YEntry<1>);
  Proc(131, &YWaveDisp_OnlineBase[1], YEntry<2>);
  Proc(132, &YWaveDisp_OnlineBase[2], YEntry<3>);
  Proc(133, &YWaveDisp_OnlineBase[3], YEntry<4>);
  Proc(135, EntryMore<1>);
  Proc(136, EntryMore<2>);
  Proc(137, EntryMore<3>);
  Proc(138, EntryMore<4>);
}

// ---- window procedures ----------------------------------------------------------------------

bool InList(int32_t item, std::initializer_list<int32_t> items) {
  // Used by CheckModification_OnlineDialog to match the items that running or acquiring forbids.
  for (int32_t i : items)
    if (i == item) return true;
  return false;
}

bool Modifies(int32_t i) {
  // Items whose action changes the analysis. For these, CheckModification_OnlineDialog applies the
  // read-only refusal and clears the method's Expanded flag.
  return i == 1 || i == 2 || i == 20 || (i >= 24 && i <= 28) || (i >= 38 && i <= 41) || (i >= 57 && i <= 60) ||
         (i >= 63 && i <= 65) || i == 68 || i == 70 || i == 71 || (i >= 73 && i <= 75) || (i >= 77 && i <= 80) ||
         i == 83 || (i >= 86 && i <= 88) || i == 90 || i == 91 || i == 93 || i == 94 || i == 96 ||
         (i >= 106 && i <= 108) || (i >= 110 && i <= 117) || (i >= 124 && i <= 128) || (i >= 130 && i <= 135);
}

// Called after the window was moved or resized.
void Moved(int32_t) {
  // The stored window position is updated only while the window is shown.
  if (D().showing) UpdateWindowPosition_ModDialogUt(D());
}

// While the window is active, copy goes to ToClipboard_OnlineFill.
void Activate() { SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_OnlineFill, false, nullptr); }
void Deactivate() { Expand_OnlineProcs(); }
void KeyAfter(uint8_t&, uint8_t&, uint8_t&) { GetGraphEntry_OnlineProcs(); }
bool CloseQuery(int32_t) {
  // Closing only hides the window; the record stays set up until Shutdown_OnlineDialog.
  Hide_ModDialog(&D());
  return true;
}
bool Broadcast(int32_t message) {
  // The framework answers every message first; only messages 5 and 6 get extra handling here.
  AnswerBroadcast_DialogUt(D(), message, CustomColors_OnlineFill);
  switch (message) {
    case 5:
      if (DialogItem* it = Item(30)) it->hidden = false;
      Redraw(30);
      break;
    case 6:
      if (DialogItem* it = Item(30)) it->hidden = true;
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return true;
}

void Fill() {
  setupFailed = false;
  const ProgramSettings& s = Settings_Setup;
  // The window top is placed one dialog height below OnlineTop; the width is fixed at 429.
  const int32_t height = DialogHeight_OnlineFill();
  if (!InitializeRecord_ModDialogUt(D(), ItemVector_OnlineBase, kItems_OnlineBase, true, true, "Analysis", "Analysis",
                                    s.DialogFont, s.DialogFontSize, kItems_OnlineBase, s.OnlineLeft,
                                    s.OnlineTop + height, 429, height, 900)) {
    // Initialize_OnlineDialog reports this as a setup failure and stops.
    setupFailed = true;
    return;
  }
  FillDialog_OnlineFill();
}

void InitVariables() {
  InitVariables_OnlineProcs();
  std::memset(SeriesName_OnlineDialog, 0, sizeof SeriesName_OnlineDialog);
  LastEntrySelection_OnlineBase = 0;
  IsOnlineAnalysis_OnlineBase = false;
  SendOnlineAnalysis_OnlineBase = 0;
  SendOfflineAnalysis_OnlineBase = 0;
  // The analysis starts read-only exactly when the state is locked.
  State_StimBase.OnlineReadOnly = State_StimBase.Locked;
  // The assigned pool is enabled by the presence of a tell-tale file.
  UseAssignedPool_OnlineBase = Exists_TellTaleFile("EnableAssignedPool.On");
}

}  // namespace

// ---- start and shutdown --------------------------------------------------------------------

void InitModules_OnlineDialog() {
  // Variables are reset and the record cleared before the submodules start; the parametric-plot
  // module starts last.
  InitVariables();
  ClearRecord_ModDialogUt(D());
  InitModule_OnlineFill();
  InitModule_OnlineRun();
  InitModule_OnlineGraphs();
  InitModule_OnlineEntries();
  InitModule_OnlineScale();
  InitModule_OnlineFunction();
  InitModule_OnlineProcs();
  InitModule_ParametricPlot();
}

bool Initialize_OnlineDialog() {
  // A failed graph start only lowers the result, while a dialog that cannot be set up or opened
  // returns false at once.
  bool result = Initialize_OnlineGraphs();
  const bool opened = Initialize_ModDialog(&D(), 2, Fill, CreateMenuLists_OnlineFill, true, true, false,
                                           Settings_Setup.OnlineShow, false, "Analysis");
  if (setupFailed) {
    OK_Alert("Cannot setup Analysis Dialog");
    return false;
  }
  if (!opened || !D().open) {
    OK_Alert("Cannot initialize Analysis Dialog");
    return false;
  }
  FillProcs();
  SetProcs_ModDialog(&D(), CheckModification_OnlineDialog, Moved, Activate, Deactivate, nullptr, nullptr, KeyAfter,
                     nullptr, CloseQuery, Broadcast, nullptr);
  FillDragFields_OnlineFill();
  CheckAllValues_ModDialogUt(D());
  // The saved method row and scroll offset are applied only when they fit: row 1 to 4 and row +
  // offset at most the number of methods. For example, row 3 with offset 2 and four methods gives
  // 5 > 4, so row 1 and offset 0 are used.
  if (!AmplOnly_StimBase && Load_OnlineDialog(false)) {
    int32_t row = Settings_Setup.ActiveMethodIndex, offset = Settings_Setup.MethodScrollOffset;
    const int32_t methods = OnlineRoot_OnlineBase ? Entries_Tree(OnlineRoot_OnlineBase) : 0;
    if (row < 1 || row > 4 || offset < 0 || row + offset > methods) {
      row = 1;
      offset = 0;
    }
    ActiveMethodIndex_OnlineBase = row;
    MethodScrollOffset_OnlineBase = offset;
    SetOnline_OnlineProcs();
  }
  InitializeOnlineControl_OnlineDialog();
  Refresh();
  // Failures of the run module and the entry, function and scale dialogs lower the result without
  // stopping the start.
  if (!Initialize_OnlineRun()) result = false;
  StoreAndAlert_ModDialog(&D(), "Analysis");
  if (!InitDialog_OnlineEntries() || !InitDialog_OnlineFunction() || !InitDialog_OnlineScale()) result = false;
  return result;
}

void Shutdown_OnlineDialog() {
  // The engine shuts down first, then the submodules and the window record; the parametric-plot
  // module is shut down last.
  Shutdown_OnlineProcs();
  // With a data file still open the set in use is the file's: the pool is
  // freed all the same.
  InitVariables();
  Shutdown_OnlineEntries();
  Shutdown_OnlineScale();
  Shutdown_OnlineFunction();
  Shutdown_OnlineGraphs();
  Shutdown_OnlineRun();
  Shutdown_ModDialog(&D());
  Shutdown_ParametricPlot();
}

bool Load_OnlineDialog(bool ask) {
  // At the start a missing analysis file gives the fresh pool quietly.
  const bool loaded = ask || D().showing ? Load_OnlineProcs(ask) : LoadDefault_OnlineProcs();
  Retitle();
  return loaded;
}

int32_t SetMatrixLimits_OnlineDialog() { return SetMatrixLimits_OnlineFill(); }

// ---- graphs, cursors and limits ---------------------------------------------------------------

void UpdateActiveGraph_OnlineDialog() {
  const int16_t active = int16_t(ActiveGraphIndex_OnlineBase);
  for (int32_t i : {1, 2}) {
    // Highlights of both window items are cleared first; the active graph is then marked in the
    // label row and, if active, in its window's item. GraphWinNr 0 gives Item(0), which is null,
    // so no window item is marked.
    if (DialogItem* it = Item(i)) it->highlightFirst = it->highlightLast = -1;
  }
  if (DialogItem* it = Item(3)) it->highlightFirst = it->highlightLast = active;
  if (GraphActive_OnlineGraphs(active) && OnlineRoot_OnlineBase) {
    const int32_t w = OnlineRoot_OnlineBase->GraphWinNr[active];
    if (DialogItem* it = Item(w)) it->highlightFirst = it->highlightLast = active;
  }
  for (int32_t i : {42, 3, 2, 1}) Redraw(i);
}

void UpdateBounds_OnlineDialog() {
  Redraw(64);
  Redraw(65);
}

void SetCursor_OnlineDialog() {
  OnlineFunction* f = F();
  if (!f) return;
  // The trace the function measures must be one the oscilloscope shows.
  if (!State_Display.lastDrawn) return;
  {
    // With MultiChannels below 1 the function's own YTrace is used, and otherwise the trace
    // selected in the oscilloscope.
    const int32_t count = Settings_Setup.MultiChannels < 1 ? f->YTrace : SelectedTrace_OsciDialog;
    TraceRecord* trace = nullptr;
    if (!TraceCountToTrace_Display(State_Display.lastSweep, count, trace) || !trace) return;
    if (IsParametricTrace_Display(trace)) {
      // A parametric Y trace needs its X trace in the last sweep, and any parametric trace needs
      // CursorSource 1; otherwise an alert line is written and nothing changes.
      if (IsParametricYTrace_Display(trace) && !GetParametricXTrace_Display(State_Display.lastSweep, trace)) {
        WriteAlertLine_TermIO("Cannot find associated parametric x-trace. ");
        return;
      }
      if (f->CursorSource != 1) {
        WriteAlertLine_TermIO("Parametric traces require \"Cursors Relative to Trace\". ");
        return;
      }
    }
  }
  // A missing or disabled item 63 stops here, after the trace checks.
  if (DialogItem* it = Item(63); !it || !it->enabled) return;
  if (Dialog_OsciDialog.open) BringToFront_ModDialog(&Dialog_OsciDialog);
  // The oscilloscope's cursors edit this function; its bounds are fixed
  // while their items are disabled.
  State_StimBase.CursorsActive = true;
  const DialogItem* bound = Item(64);
  // Bounds count as fixed while item 64 is disabled. A function that copies no cursors then gets
  // bounds reset to 0 and 1.
  BoundsFixed_OsciDialog = bound && !bound->enabled;
  if (BoundsFixed_OsciDialog && f->CursorCopyFrom == 0) {
    f->LBound = 0.0;
    f->RBound = 1.0;
  }
  // The oscilloscope's cursors are switched on only if that window is open; CursorsActive is set
  // either way.
  if (Dialog_OsciDialog.open) {
    CursorsOn_OsciDialog = true;
    SetCursors_OsciDialog();
  }
}

void CopyCursors_OnlineDialog() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  if (!m) return;
  bool copied = false;
  const int32_t n = Entries_Tree(m);
  // One pass in tree order, so chains depend on order. If function 3 copies from 2 and 2 copies
  // from 1, function 3 gets 1's values; if function 2 copies from 3 and 3 from 4, function 2 gets
  // 3's values from before this pass.
  for (int32_t i = 1; i <= n; ++i) {
    auto* f = static_cast<OnlineFunction*>(Get_Tree(m, i));
    // Functions without a visible cursor source, or with a copy index of 0 or above the count, are
    // skipped, as are sources without a visible cursor source.
    if (!CursorSourceVisible_OnlineFill(*f) || f->CursorCopyFrom == 0 || f->CursorCopyFrom > n) continue;
    const auto* from = static_cast<const OnlineFunction*>(Get_Tree(m, f->CursorCopyFrom));
    if (!CursorSourceVisible_OnlineFill(*from)) continue;
    f->CursorSource = from->CursorSource;
    f->LBound = from->LBound;
    f->RBound = from->RBound;
    f->CursorAnker = from->CursorAnker;
    copied = true;
  }
  if (copied) {
    // The bounds items and item 84 are redrawn only when something was copied.
    Redraw(64);
    Redraw(65);
    Redraw(84);
  }
}

namespace {

void SetLimit(int32_t graph, double value, bool isX, bool max) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return;
  OnlineScaling& s = isX ? OnlineMethod_OnlineBase->Graphs[graph].XScaling : OnlineMethod_OnlineBase->Graphs[graph].YScaling;
  // Limits of an axis in scale mode 0 are never stored.
  if (s.ScaleMode == 0) return;
  double& stored = max ? s.Max : s.Min;
  // An equal value ends here; NaN compares unequal to everything, so it is always stored.
  if (!std::isnan(value) && value == stored) return;
  stored = value;
  // While printing or drawing to the clipboard the value is stored without redrawing.
  if (State_StimBase.Printing || State_StimBase.DrawingToClipboard) return;
  // Only the active graph's limit item is redrawn: 106 or 107 for X, 110 or 111 for Y.
  if (graph == ActiveGraphIndex_OnlineBase) Redraw(isX ? (max ? 107 : 106) : (max ? 111 : 110));
}

}  // namespace

void SetMinValue_OnlineDialog(int32_t graph, double value, bool isX) { SetLimit(graph, value, isX, false); }
void SetMaxValue_OnlineDialog(int32_t graph, double value, bool isX) { SetLimit(graph, value, isX, true); }

// ---- the modification check -----------------------------------------------------------------

bool RefuseReadOnly_OnlineDialog() {
  // True refuses the change with an alert. False lets it go ahead and marks the analysis as
  // changed, so callers must call this only right before modifying.
  if (State_StimBase.OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only analysis.");
    return true;
  }
  State_StimBase.OnlineChanged = true;
  return false;
}

bool CheckModification_OnlineDialog(int32_t i) {
  DialogItem* it = Item(i);
  // True refuses the item's action; missing, hidden or disabled items are refused without an
  // alert.
  if (!it || it->hidden || !it->enabled) return true;
  const StimBaseState& s = State_StimBase;
  // Loading, saving, merging and editing methods, graphs and functions are refused while a
  // protocol runs or acquisition goes on.
  if (InList(i, {18, 21, 22, 23, 24, 25, 26, 27, 28, 41, 57, 58, 59, 60, 66}) && (s.ProtocolRunning || s.Acquiring)) {
    WriteAlertLine_TermIO("This analysis operation is not allowed while executing or acquiring. ");
    return true;
  }
  // Saving, printing, cursors, scaling properties and entry properties (135 to 138) are refused
  // only while acquiring.
  if (InList(i, {42, 43, 44, 63, 113, 135, 136, 137, 138}) && s.Acquiring) {
    WriteAlertLine_TermIO("This analysis function is not allowed while acquiring. ");
    return true;
  }
  if (Modifies(i)) {
    // With OnlineControl set to 2, read-only does not stop a change.
    if (Settings_Setup.OnlineControl != 2 && RefuseReadOnly_OnlineDialog()) return true;
    if (OnlineMethod_OnlineBase) OnlineMethod_OnlineBase->Expanded = false;
  }
  return false;
}
