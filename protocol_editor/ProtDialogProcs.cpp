// The Protocol Editor's bindings: every item to the protocol pool's
// procedure that serves it, the check-box groups sized by the shown
// traces, the draw procedures, the panes and the dialog's slots; and the
// pane items' own procedures.
#include <algorithm>

#include "core/Hooks.h"
#include "core/Strings.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "methods/CV_Method.h"
#include "methods/EIS_Method.h"
#include "methods/OCP_Method.h"
#include "methods/SqVoltammetry.h"
#include "pgf_editor/PgfProcs.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// Binds the Protocol Editor's dialog record to its procedures, storage and layout, and supplies
// the item procedures that act on the current protocol event. Editor() chooses the record: the
// fill editor's dialog when one is set, otherwise the protocol dialog. Every helper looks items up
// through Defined, so a missing or undefined item is skipped without effect. FillProcs_40 works
// through the record in order: it binds execute and update procedures, sizes the check-box rows,
// sets draw procedures and flags, refreshes the lists, registers the panes in kPanes, and then
// installs the dialog-level procedures. The pane procedures below read and write Event_ProtBase,
// and several of them return early while the selection mode is 1.
DialogRecord& Editor() { return EditorDialog_ProtFill ? *EditorDialog_ProtFill : Dialog_ProtDialog; }

// Item numbers are 1-based. The result is nullptr when there is no item array or when the index
// falls outside 1..itemCount, so index 0 is never looked up.
DialogItem* Item(int32_t i) {
  DialogRecord& d = Editor();
  if (!d.items || i < 1 || i > d.itemCount) return nullptr;
  return d.items[i];
}
// Also gives nullptr for an item that is present but not marked defined. Every binding below
// relies on this to become a no-op for items the record lacks.
DialogItem* Defined(int32_t i) {
  DialogItem* it = Item(i);
  return it && it->defined ? it : nullptr;
}

// True when the hooks report selection mode 1. The procedures that check it then leave the event
// unchanged.
bool Tracking() { return SelectionMode_ProtHooks() == 1; }

// The chosen entry of a list item that keeps its value in its own storage.
int32_t Entry(int32_t i) {
  // Reads the first byte of the item's storage as unsigned, so the result is 0..255. An undefined
  // item or one without storage also yields 0, which cannot be told apart from choosing entry 0.
  DialogItem* it = Defined(i);
  return it && it->value ? int32_t(*static_cast<uint8_t*>(it->value)) : 0;
}

// The editor's entry of the window-switch table: by its ID-name "B".
constexpr int32_t kSwitchEntry = 'B';

void DoSave_13() { Save_ProtDialog(); }
void UpdateEventText() {
  // Hands the item's own text buffer to the run module, with a bound one less than the buffer's
  // size.
  if (DialogItem* it = Defined(34)) UpdateEvent_ProtRun(StrOut(it->text, int32_t(sizeof it->text) - 1));
}
// These wrappers read a list item's chosen entry by its item number and pass it on; an undefined
// item passes 0.
void IfRSource() { DoIfRSource_ProtProcs(Entry(285)); }
void EventMode() { DoSetEventMode_ProtProcs(Entry(430)); }
void ScanDirection() { DoSetThScanDir_ProtProcs(Entry(445)); }
void FreqPerDecade() { SetFreqPerDecade_EIS_Method(Entry(413)); }
void WaveFrequency() {
  // The square-wave items are numbered from MethodBase_ProtFill, so these checks follow wherever
  // that base places them. The value is read as a real number.
  if (DialogItem* it = Defined(MethodBase_ProtFill + 13)) CheckWaveFrequence_SqVoltammetry(ItemValueAsReal_ModDialogUt(*it));
}
void PotIncrement() {
  if (DialogItem* it = Defined(MethodBase_ProtFill + 14))
    CheckPotIncrement_SqVoltammetry(ItemValueAsReal_ModDialogUt(*it));
}
void RelativeMode() { UpdateRelativeMode_31(); }
// The sequence pop-up keeps its entry as a byte; the pool reads a number.
void PgfList() {
  // The field is set before the call because DoPgfList_ProtProcs reads the field, not the item.
  PgfListField_ProtProcs = Entry(PGFList_ProtFill);
  DoPgfList_ProtProcs();
}
void SwitchToWindow() {
  // FillProcs_40 binds the same settings entry as this item's storage, so the value just chosen is
  // copied into the pool's field before the switch runs.
  WindowSwitchField_ProtProcs = Settings_Setup.WindowSwitch[kSwitchEntry];
  SwitchToWindow_ProtProcs();
}

// A row of n boxes (at most the 16 bits of its set) and its label row.
void Boxes(int32_t i, int32_t n) {
  // n is clamped to 0..16. For example, a count of traces - 16 with 10 traces gives -6 and becomes
  // 0 boxes, while 40 becomes 16.
  if (DialogItem* it = Defined(i)) it->digits = int16_t(std::clamp<int32_t>(n, 0, 16));
}
// Sized like Boxes, but drawn as a multi-check label and made non-executable, so clicking it runs
// no procedure.
void LabelRow(int32_t i, int32_t n) {
  if (DialogItem* it = Defined(i)) {
    it->digits = int16_t(std::clamp<int32_t>(n, 0, 16));
    it->drawProc = MultiCheckLabel_ModDialogIcons;
    it->executable = false;
  }
}
void Draw(int32_t i, ItemProc proc) {
  if (DialogItem* it = Defined(i)) it->drawProc = proc;
}
// An empty draw procedure, so an item given it paints nothing.
void NoDraw(int32_t) {}

// The method panes' checks, by the editor numbers of their items.
void MethodChecks() {
  // The loop binds the generic square-wave check to items 344..360 first; items 350..353 are then
  // bound again with their own checks, so those lines must stay after the loop.
  for (int32_t i = 344; i <= 360; ++i) FillProcField_38(i, CheckInput_SqVoltammetry, nullptr);
  FillProcField_38(350, WaveFrequency, nullptr);
  FillProcField_38(351, PotIncrement, nullptr);
  FillProcField_38(352, CheckSampleLeft_SqVoltammetry, nullptr);
  FillProcField_38(353, CheckSampleRight_SqVoltammetry, nullptr);
  FillProcField_38(363, SetCycles_SqVoltammetry, nullptr);
  FillProcField_38(365, nullptr, UpdateTotLength_SqVoltammetry);
  // The cursor items 337..343 lie below the loop's range and get their own left or right checks.
  for (int32_t i : {343, 340, 337}) FillProcField_38(i, CheckCursorLeft_SqVoltammetry, nullptr);
  for (int32_t i : {341, 338}) FillProcField_38(i, CheckCursorRight_SqVoltammetry, nullptr);
  FillProcField_38(378, CheckInput_OCP_Method, nullptr);
  // CV items 380..393 and 398 share one check, while 397 gets only an update procedure that
  // recomputes the total length.
  for (int32_t i = 380; i <= 393; ++i) FillProcField_38(i, CheckInput_CV_Method, nullptr);
  FillProcField_38(398, CheckInput_CV_Method, nullptr);
  FillProcField_38(397, nullptr, UpdateTotLength_CV_Method);
  // EIS items 411..419 share one check, and 413 is bound again afterwards to FreqPerDecade.
  for (int32_t i = 411; i <= 419; ++i) FillProcField_38(i, CheckInput_EIS_Method, nullptr);
  FillProcField_38(413, FreqPerDecade, nullptr);
  FillProcField_38(422, nullptr, UpdateTotLength_EIS_Method);
}

// Each pair is an inclusive first and last item number for one pane; {214, 214} is a pane of a
// single item. Item numbers between the pairs, such as 215..254, are not given to any pane.
constexpr int32_t kPanes[][2] = {
    {49, 61},    {62, 69},    {70, 77},    {78, 90},    {91, 99},    {100, 110},  {111, 119}, {120, 122},
    {123, 127},  {128, 129},  {130, 136},  {137, 138},  {139, 140},  {141, 142},  {143, 149}, {150, 156},
    {160, 169},  {171, 173},  {174, 178},  {179, 182},  {183, 188},  {189, 190},  {191, 200}, {201, 209},
    {210, 213},  {214, 214},  {255, 267},  {268, 269},  {270, 279},  {280, 299},  {300, 314}, {315, 327},
    {328, 332},  {337, 376},  {377, 379},  {380, 410},  {411, 429},
};
}  // namespace

// Binds procedures without a storage variable. Undefined items are skipped.
void FillProcField_38(int32_t item, DialogProc execute, DialogProc update) {
  if (Defined(item)) FillProcField_ModDialogUt(Editor(), item, static_cast<void*>(nullptr), execute, update);
}

namespace {
// The chosen entry of the Tipmira pane's "Scan" list stored as its kind.
void SetScanKind() {
  // The kind is written only when an event is current and that event is a Tipmira event. It stores
  // ScanKind_ProtFill of the entry after TipmiraScanEntry_ProtFill. The event and list are
  // refreshed in every case.
  if (CurrentEvent_ProtBase >= 0 && Event_ProtBase != nullptr && Event_ProtBase->kind == Tipmira_EventKind)
    Params_ProtBase<TipmiraParams>(Event_ProtBase).scanMode = ScanKind_ProtFill(TipmiraScanEntry_ProtFill + 1);
  UpdateEventAndList_24();
}
}  // namespace

// Like FillProcField_38, but also binds the item's value to the given variable, or to none when
// passed nullptr.
void FillProcAndPointerField_37(int32_t item, void* variable, DialogProc execute, DialogProc update) {
  if (Defined(item)) FillProcField_ModDialogUt(Editor(), item, variable, execute, update);
}

// The pane number is the first item number narrowed to int16. That number is set as the range key,
// the pane owner and the group owner; for example {49, 61} becomes pane 49 covering items 49..61.
void SetPane_39(int32_t first, int32_t last) {
  DialogRecord& d = Editor();
  SetPaneRange_ModDialogUt(d, int16_t(first), first, last);
  SetPaneOwner_ModDialogUt(d, int16_t(first), first);
  SetGroupOwner_ModDialogUt(d, int16_t(first), first);
}

// Returns at once when the record has no items.
void FillProcs_40() {
  DialogRecord& d = Editor();
  if (!d.items) return;
  // Every item from 46 to 445 first gets UpdateEventInList_17 as a blanket procedure; the specific
  // bindings that follow are made after this loop.
  for (int32_t i = 46; i <= 445; ++i) FillProcField_38(i, UpdateEventInList_17, nullptr);
  FillProcField_38(48, HandleSkip_25, nullptr);
  FillProcField_38(66, UpdateEventAndList_24, nullptr);
  FillProcField_38(List_ProtFill, MouseInEventList_ProtProcs, UpdateEventList_ProtDialog);
  // The event list is made executable so that clicks reach MouseInEventList_ProtProcs.
  if (DialogItem* it = Defined(List_ProtFill)) it->executable = true;
  FillProcField_38(23, DoLoad_ProtProcs, nullptr);
  FillProcField_38(24, DoMerge_ProtProcs, nullptr);
  // The name item edits the pool's NameField directly, bounded one below its size.
  if (Defined(25)) FillEdittextField_ModDialogUt(d, 25, NameField_ProtProcs, int32_t(sizeof NameField_ProtProcs) - 1);
  FillProcField_38(25, DoName_ProtProcs, nullptr);
  FillProcField_38(26, DoSave_13, nullptr);
  FillProcField_38(28, DoDelete_ProtProcs, nullptr);
  FillProcField_38(30, DoNew_ProtProcs, nullptr);
  FillProcField_38(31, DoCopy_ProtProcs, nullptr);
  FillProcField_38(27, DoMove_ProtProcs, nullptr);
  FillProcField_38(20, DoToEnd_ProtProcs, nullptr);
  FillProcField_38(21, DoStep_ProtProcs, nullptr);
  FillProcField_38(447, DoUp_ProtProcs, nullptr);
  FillProcField_38(448, DoDown_ProtProcs, nullptr);
  FillProcField_38(449, DoUpPage_ProtProcs, nullptr);
  FillProcField_38(450, DoDownPage_ProtProcs, nullptr);
  FillProcField_38(451, DoHome_ProtProcs, nullptr);
  FillProcField_38(452, DoEnd_ProtProcs, nullptr);
  FillProcField_38(37, DoDuplEvent_ProtProcs, nullptr);
  FillProcField_38(38, DoDeleteEvent_ProtProcs, nullptr);
  FillProcField_38(39, DoMoveEvent_ProtProcs, nullptr);
  FillProcField_38(34, nullptr, UpdateEventText);
  FillProcField_38(120, CheckDigNumber_ProtProcs, nullptr);
  FillProcField_38(270, DoNewGroup_ProtProcs, nullptr);
  FillProcField_38(271, DoNewExperiment_ProtProcs, nullptr);
  FillProcField_38(276, DoFileUpdate_ProtProcs, nullptr);
  FillProcField_38(277, DoCloseFile_ProtProcs, nullptr);
  FillProcField_38(278, DoFileStatus_ProtProcs, nullptr);
  FillProcField_38(125, SetDigWord_ProtProcs, nullptr);
  FillProcField_38(123, SetDigBits_ProtProcs, nullptr);
  FillProcField_38(112, SetDacOp_ProtProcs, nullptr);
  FillProcField_38(118, SetDacDoEdit_ProtProcs, nullptr);
  FillProcField_38(161, DoEdit_ProtProcs, nullptr);
  FillProcField_38(166, SetValOp1_ProtProcs, nullptr);
  FillProcField_38(168, SetValText1_ProtProcs, nullptr);
  FillProcField_38(167, SetValOp2_ProtProcs, nullptr);
  FillProcField_38(169, SetValText2_ProtProcs, nullptr);
  FillProcField_38(430, EventMode, nullptr);
  FillProcField_38(445, ScanDirection, nullptr);
  FillProcField_38(212, SetPgfOp_ProtProcs, nullptr);
  FillProcField_38(189, SetMacroText_ProtProcs, nullptr);
  FillProcAndPointerField_37(InsertAfter_ProtFill, &InsertAfterField_ProtProcs, DoAppend_ProtProcs, nullptr);
  FillProcAndPointerField_37(InsertBefore_ProtFill, &InsertBeforeField_ProtProcs, DoInsertBefore_ProtProcs, nullptr);
  FillProcField_38(40, SetMacroRecordMode_36, UpdateMacroRecordMode_32);
  FillProcField_38(42, ToggleRelative_34, RelativeMode);
  // Items 41 and 22 have storage only and no procedures.
  FillProcAndPointerField_37(41, &RelativeChange_ModDialogTools, nullptr, nullptr);
  FillProcAndPointerField_37(22, &Settings_Setup.WriteEvents, nullptr, nullptr);
  // The list item's text storage is the protocol sheet, with SheetHigh_ProtDialog as its length.
  if (Defined(List_ProtFill)) FillEdittextField_ModDialogUt(d, List_ProtFill, ProtocolSheet_2, SheetHigh_ProtDialog);
  FillProcField_38(122, DoHighLow_ProtDialog, nullptr);
  // Item 124 is drawn and disabled like a LabelRow, but its digit count is left unchanged.
  if (DialogItem* it = Defined(124)) {
    it->executable = false;
    it->drawProc = MultiCheckLabel_ModDialogIcons;
  }
  FillProcField_38(ChainList_ProtFill, DoProtList_ProtProcs, nullptr);
  FillProcField_38(176, DoEditProt_ProtProcs, UpdateEventList_ProtDialog);
  FillProcField_38(280, UpdateEventAndList_24, nullptr);
  FillProcField_38(282, DoIfLSource_ProtProcs, nullptr);
  FillProcField_38(281, DoIfLChannel_ProtProcs, nullptr);
  FillProcField_38(285, IfRSource, UpdateIfRSource_ProtProcs);
  FillProcField_38(284, DoIfRChannel_ProtProcs, nullptr);
  FillProcField_38(145, UpdateEventAndList_24, nullptr);
  FillProcField_38(65, SetAnyKey_ProtProcs, nullptr);
  FillProcField_38(177, FindProtocol_ProtProcs, nullptr);
  FillProcField_38(81, UpdateEventAndList_24, nullptr);
  FillProcField_38(79, UpdateEventAndList_24, nullptr);
  FillProcField_38(309, UpdateEventAndList_24, nullptr);
  FillProcField_38(301, DoEditEquation_ProtProcs, nullptr);
  FillProcField_38(216, SetDigFilter_22, nullptr);
  FillProcField_38(90, SetAmplMode_19, nullptr);
  FillProcField_38(302, SetTraceCount_21, UpdateTraceCount_20);
  FillProcField_38(327, SetScanKind, nullptr);
  FillProcField_38(104, UpdateEventAndList_24, nullptr);
  FillProcField_38(204, SetOnline_ProtProcs, nullptr);
  FillProcField_38(201, DoEditOnline_ProtProcs, nullptr);
  FillProcField_38(54, DoEditPgf_ProtProcs, nullptr);
  FillProcField_38(PGFList_ProtFill, PgfList, nullptr);
  FillProcField_38(56, DoPGFBreakKey_ProtProcs, nullptr);
  MethodChecks();
  FillProcAndPointerField_37(3, &ProtIndexField_ProtProcs, DoSetProtIndex_ProtProcs, UpdateProtIndex_ProtProcs);
  FillProcField_38(16, DoBeginProtScroll_ProtProcs, nullptr);
  FillProcField_38(17, DoLeftProtScroll_ProtProcs, nullptr);
  FillProcField_38(18, DoRightProtScroll_ProtProcs, nullptr);
  FillProcField_38(19, DoEndProtScroll_ProtProcs, nullptr);
  // The six protocol buttons show the pool's button texts and marks.
  for (int32_t k = 0; k < 6; ++k) {
    // The buttons are the even items 4, 6, ..., 14. Button k marks Buttons_ProtProcs[k] and takes
    // its text, but the text is set only on items of the switch kind.
    const int32_t i = 4 + 2 * k;
    FillProcAndPointerField_37(i, &Buttons_ProtProcs[k].marked, DoSetProtocolPool_ProtProcs, nullptr);
    if (DialogItem* it = Defined(i); it && it->kind == Switch_ItemKind)
      it->part.switchItem.drawText = Buttons_ProtProcs[k].text;
  }
  // The pool's texts of the blocking label and the condition result.
  if (Defined(32)) FillEdittextField_ModDialogUt(d, 32, BlockingLabel_ProtProcs, int32_t(sizeof BlockingLabel_ProtProcs) - 1);
  if (Defined(456))
    FillEdittextField_ModDialogUt(d, 456, IfResultField_ProtProcs, int32_t(sizeof IfResultField_ProtProcs) - 1);
  // The item's storage is the editor's own window-switch entry, and SwitchToWindow reads the same
  // entry.
  FillProcAndPointerField_37(WindowSwitch_ProtFill, &Settings_Setup.WindowSwitch[kSwitchEntry], SwitchToWindow,
                             nullptr);

  // The check-box groups: the shown traces over two rows of at most 16.
  const int32_t traces = std::max<int32_t>(Settings_Setup.ShownTraces, 0);
  // With 20 traces, row 259 gets 16 boxes, row 260 gets 4 and the label row gets 16. With 5 traces
  // the rows get 5, 0 (clamped from -11) and 5. A negative setting is treated as 0.
  Boxes(259, std::min(16, traces));
  Boxes(260, traces - 16);
  LabelRow(261, std::min(16, traces));
  // Groups 206 and 207 always have 16 boxes each, whatever the trace count.
  Boxes(206, 16);
  Boxes(207, 16);
  LabelRow(208, 16);

  // The event list is painted by DrawEventList_29, while its frame item paints nothing.
  Draw(List_ProtFill, DrawEventList_29);
  Draw(ListFrame_ProtFill, NoDraw);
  for (int32_t i : {448, 450, 451}) Draw(i, ArrowUp_ModDialogIcons);
  for (int32_t i : {447, 449, 452}) Draw(i, ArrowDown_ModDialogIcons);
  Draw(453, SimpleFrame_ModDialogIcons);
  for (int32_t i : {16, 17}) Draw(i, ArrowLeft_ModDialogIcons);
  for (int32_t i : {18, 19}) Draw(i, ArrowRight_ModDialogIcons);

  // Sets item flags after the bindings: the window switch acts immediately, item 44 is hidden and
  // item 42 starts disabled.
  if (DialogItem* it = Defined(WindowSwitch_ProtFill)) it->immediate = true;
  if (DialogItem* it = Defined(44)) it->hidden = true;
  if (DialogItem* it = Defined(42)) it->enabled = false;

  // The sequence and protocol lists, and the wait-key procedures, are filled only after the item
  // bindings above are in place.
  UpdatePgfList_ProtFill();
  UpdateProtocolList_ProtFill();
  FillWaitKeyProcs_ProtFill();

  // Registers every pane range in kPanes, in table order.
  for (const auto& pane : kPanes) SetPane_39(pane[0], pane[1]);

  // New check, resize, activate, hide and broadcast procedures are installed. The record's
  // existing deactivate, key, update and query procedures are passed back unchanged, so they stay
  // in effect.
  SetProcs_ModDialog(&d, CheckModification_28, ResizeProc_ProtFill, Activate_ProtProcs, d.deactivateProc,
                     d.keyBeforeProc, d.keyUnprocessedProc, d.keyAfterProc, d.updateProc, HideDialog_23,
                     BroadcastCall_27, d.executeQueryProc);
}

// ---- the pane items' procedures ----------------------------------------------------------------

void UpdateEventInList_17() {
  // For series and sweep events, the sequence name is trimmed in place, and a warning is written
  // if it is empty or no sequence of that name is found. A warning does not stop the list, item
  // and blocking refresh that follows.
  if (Tracking()) return;
  ProtocolEvent* e = Event_ProtBase;
  if (e && (e->kind == Series_EventKind || e->kind == Sweep_EventKind)) {
    SeriesParams& p = Params_ProtBase<SeriesParams>(e);
    TrimName_PgfProcs(StrOut(p.sequence, int32_t(sizeof p.sequence) - 1));
    if (Length_Strings(p.sequence) == 0)
      WriteAlertLine_Hooks(" ## Warning: empty Sequence name ! ## ");
    else if (!FindSequence_PgfProcs(p.sequence))
      WriteAlertLine_Hooks(" ## Warning: Sequence not found ! ## ");
  }
  UpdateEventList_ProtDialog();
  if (Editor().open) UpdateItem_ModDialog(&Editor(), List_ProtFill);
  UpdateBlocking_ProtProcs();
}

void UpdateEventAndList_24() {
  // Rebuilds the event panes and list unless selection mode 1 is active.
  if (!Tracking()) UpdateEvents_ProtDialog(true);
}

void HandleSkip_25() {
  // The skip is applied before the list refresh, so the refresh shows its result.
  DoSkip_ProtProcs();
  UpdateEventInList_17();
}

// The list is refreshed and redrawn before the event panes are rebuilt. The redraw happens only
// when the editor is open.
void DoHighLow_ProtDialog() {
  UpdateEventList_ProtDialog();
  if (Editor().open) UpdateItem_ModDialog(&Editor(), List_ProtFill);
  UpdateEvents_ProtDialog(true);
}

// The chosen trace or buffer is bound to the two filter fields by
// rebuilding the pane.
void SetDigFilter_22() {
  // Stores the chosen entry in the pool's filter field and then rebuilds the pane, so the filter
  // fields show the chosen trace or buffer.
  if (Tracking()) return;
  FilterSelectField_ProtProcs = Entry(216);
  UpdateEvents_ProtDialog(true);
}

// ---- amplifier mode and trace buffer source ---------------------------------------------------

namespace {
// Editor item numbers for the amplifier pane and the trace buffer source list.
constexpr int32_t kARange = 83, kCSlow = 84, kDoVHold = 85, kVHold = 86, kMode = 90, kSource = 302;

// The mode that holds a current, by edition; -1 where the rule does not apply.
int32_t ClampMode() {
  // Program kind 2 gives 1. Kinds 0 and 1 give 4 when ActiveAmpl is nonzero and 0 otherwise. Any
  // other kind gives -1.
  switch (ProgramKind_StimBase) {
    case 2: return 1;
    case 0:
    case 1: return Settings_Setup.ActiveAmpl != 0 ? 4 : 0;
    default: return -1;
  }
}
}  // namespace

// isCurrentClamp stays false when ClampMode gives -1. For kind 2, the auto-range and C-slow flags
// are cleared for any amplifier family other than 0. For other kinds they are cleared in current
// clamp or for families other than 0 and 2. For example, with kind 0, ActiveAmpl 0 and mode 0, the
// event is in current clamp, so the flags are cleared.
void UpdateAmplMode_18(AmplifierParams& p, bool& isCurrentClamp) {
  const int32_t clampMode = ClampMode();
  isCurrentClamp = false;
  if (clampMode < 0) return;
  isCurrentClamp = p.mode == clampMode;
  const uint8_t family = State_StimBase.AmplKind;
  const bool clear = ProgramKind_StimBase == 2 ? family != 0 : isCurrentClamp || (family != 0 && family != 2);
  if (clear) {
    p.autoRange = false;
    p.cSlow = false;
    p.cSlowLeak = false;
  }
  if (DialogItem* it = Defined(kVHold)) Assign_Strings(StrOut(it->unit, int32_t(sizeof it->unit) - 1), isCurrentClamp ? " A" : " V");
  // Only the first character of the label is replaced, and only when the label is not empty.
  if (DialogItem* it = Defined(kDoVHold); it && it->text[0])
    it->text[0] = isCurrentClamp ? 'I' : ProgramKind_StimBase == 2 ? 'E' : 'V';
  for (int32_t i : {kARange, kCSlow})
    if (DialogItem* it = Defined(i)) it->enabled = !isCurrentClamp;
}

// The new mode is saved before RestoreLastValue_ModDialog is called. p.mode is read after that
// call to learn whether the previous mode was the clamp mode, and then the new mode is written
// back. When the result crosses between clamp and non-clamp, the holding value is reset to 0.
void SetAmplMode_19() {
  if (Tracking()) return;
  ProtocolEvent* e = Event_ProtBase;
  if (!e || e->kind != Amplifier_EventKind) return;
  AmplifierParams& p = Params_ProtBase<AmplifierParams>(e);
  const uint8_t mode = p.mode;
  if (Editor().open && Defined(kMode)) RestoreLastValue_ModDialog(&Editor());
  const int32_t clampMode = ClampMode();
  if (clampMode < 0) return;
  const bool wasClamp = p.mode == clampMode;
  p.mode = mode;
  bool clamp = false;
  UpdateAmplMode_18(p, clamp);
  if (clamp != wasClamp) p.holding = 0.0;
  if (Editor().open)
    for (int32_t i : {kCSlow, kARange, kDoVHold, kVHold})
      if (Defined(i)) UpdateItem_ModDialog(&Editor(), i);
  UpdateEventInList_17();
}

// Has no selection-mode check. Entries below the shown trace count map to themselves, and higher
// entries map from 31 upward. For example, with 20 shown traces entry 22 is stored as 33. The
// result is clamped to 0..255.
void SetTraceCount_21() {
  ProtocolEvent* e = Event_ProtBase;
  if (e && e->kind == TraceBuffer_EventKind) {
    const int32_t p = Entry(kSource), shown = Settings_Setup.ShownTraces;
    Params_ProtBase<TraceBufferParams>(e).sourceTrace = uint8_t(std::clamp(p < shown ? p : p - shown + 31, 0, 255));
  }
  UpdateEventInList_17();
}

// Applies the inverse of SetTraceCount_21's mapping: with 20 shown traces a stored 33 shows as
// entry 22. The entry is written straight into the item's byte storage.
void UpdateTraceCount_20() {
  ProtocolEvent* e = Event_ProtBase;
  DialogItem* it = Defined(kSource);
  if (!e || e->kind != TraceBuffer_EventKind || !it || !it->value) return;
  const int32_t s = Params_ProtBase<TraceBufferParams>(e).sourceTrace, shown = Settings_Setup.ShownTraces;
  *static_cast<uint8_t*>(it->value) = uint8_t(std::clamp(s < shown ? s : s + shown - 31, 0, 255));
}
