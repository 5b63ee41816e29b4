/*
 * Runs the Parameters window: it creates the dialog, binds its item procedures and variables,
 * fills the value items from the root, group, series, sweep and trace records of the current
 * target, and keeps the per-group write flags that mark which items are output.
 * Initialize_ShowPulsed creates the dialog and then FillProcs_84 binds everything, so FillProcs_84
 * needs a created dialog. Target_ShowPulsed stores the Last*Ptr records and fills the levels down
 * to the first missing one. The flag procedures all work through FlagsPtr_ShowPulsedBase, which
 * AssignFlagPtr_53 points at one group of WriteFlags_ShowPulsedBase, and
 * ProcessSettings_ShowPulsed reads and writes that array under the key "WriteFlags".
 */
#include "parameters/ShowPulsed.h"

#include <cstring>

#include "analysis/OnlineFit.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/TellTaleFile.h"
#include "core/TextFile.h"
#include "core/Tree.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "display/Display.h"
#include "pot_window/ShowAmplifier.h"
#include "replay/TreeProcs.h"
#include "parameters/ParamItems.h"
#include "parameters/ShowPulsedBase.h"
#include "parameters/ShowPulsedFill.h"
#include "parameters/ShowPulsedProcs.h"
#include "solutions/SolFile.h"
#include "solutions/SolutionDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

// The records of the last target given to Target_ShowPulsed; the text procedures and
// EditSolution_73 act on them, and TargetReset_ShowPulsed clears them.
RootRecord* LastRootPtr_3 = nullptr;
GroupRecord* LastGroupPtr_4 = nullptr;
SeriesRecord* LastSeriesPtr_5 = nullptr;
SweepRecord* LastSweepPtr_6 = nullptr;
TraceRecord* LastTracePtr_7 = nullptr;
// Pane that was active before switching to the marked-items view; ShowCollapsedPane_64 goes back
// to it, accepting 2 to 7 and using 1 otherwise.
int32_t LastActivePane_8 = 1;
// Set in Initialize_ShowPulsed from a tell-tale file; only with it on does EditSolution_73 offer
// the renumbering path.
bool AllowAddingSolutions_9 = false;

namespace {

// Staging buffer for flags read in the older layout; CopyBlock_16 reads each group from it at a
// 512-byte stride.
uint8_t TempFlagBlock_2[kFlagBytes_ShowPulsedBase];
// Snapshot of the whole flag array taken and restored by KeepSettings_ShowPulsed.
uint8_t keptFlags[kFlagBytes_ShowPulsedBase];
// Variable of the window-switch list item; SwitchToWindow_78 hands it to ListSwitch_WindowSwitch.
uint8_t windowSwitch = 0;

DialogRecord& D() { return Dialog_ShowPulsed; }
bool Created() { return D().open && D().items != nullptr; }
bool Shown() { return Created() && D().visible; }
// Yields nullptr when the dialog is not created, the index is outside 0 to itemCount, or the item
// is unset or of unknown kind. Every helper below goes through it, so items not built in this
// edition are skipped silently.
DialogItem* Item(int32_t i) {
  if (!Created() || i < 0 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}
// Redraws only while the window is visible; a hidden window is brought up to date by the
// Update_ModDialog calls when it is shown.
void Redraw(int32_t i) {
  if (Shown() && Item(i) != nullptr) UpdateItem_ModDialog(&D(), i);
}
// The value slot is indexed directly by item number, so value item n always uses
// Values_ShowPulsedFill[n].
ParamValue& V(int32_t item) { return Values_ShowPulsedFill[item]; }
void Text(int32_t item, StrIn text) { Assign_Strings(V(item).text, text); }
// The three long texts are user items that show their own text.
void LongText(int32_t item, StrIn text) {
  if (DialogItem* it = Item(item)) {
    char first[81] = "";
    Assign_Strings(first, text);
    Assign_Strings(it->text, StrIn(first));
  }
}
// The unit goes onto the value item itself.
void SetUnit(int32_t item, StrIn unit) {
  if (DialogItem* it = Item(item)) Assign_Strings(it->unit, unit);
}
// The label is written to item+1, the title check box of a value row, not to the value item.
void SetLabel(int32_t item, StrIn label) {
  if (DialogItem* it = Item(item + 1)) Assign_Strings(it->text, label);
}

bool Secm() { return Settings_Setup.SECM; }
int32_t Edition() { return ProgramKind_StimBase; }

// ---- binding the flags of the current group ----------------------------------------------------------

void Bind(int32_t item, uint8_t* byte) {
  if (Item(item) != nullptr) FillProcField_ModDialogUt(D(), item, byte, nullptr, nullptr);
}

// The pointer is set even when the window is not created, so the flag operations still work on the
// right group. For value item n the title box n+1 gets byte n and the line-feed box n+2 gets byte
// n+1; for n = 21, item 22 uses f[21] and item 23 uses f[22].
void AssignFlagPtr_53(int32_t group) {
  FlagsPtr_ShowPulsedBase = Group_ShowPulsedBase(group);
  uint8_t* f = FlagsPtr_ShowPulsedBase;
  if (!Created()) return;
  for (int32_t n = 21; n <= 924; n += 3) {
    if (Item(n) == nullptr) continue;
    Bind(n + 1, f + n);
    Bind(n + 2, f + n + 1);
  }
  // Section triples 927 to 945: item t gets byte t and t+1 gets byte t+1.
  for (int32_t t = 927; t <= 945; t += 3) {
    Bind(t, f + t);
    Bind(t + 1, f + t + 1);
  }
  // These two single boxes are bound one byte below their own numbers, 754 to 753 and 925 to 924.
  Bind(SecmWithSeries_ParamItems, f + 753);
  Bind(AmplWithTrace_ParamItems, f + 924);
}

void Refresh() {
  if (Created()) UpdateValues_ModDialog(&D());
}

// ---- the item procedures -----------------------------------------------------------------------------

void DoFlag() { SetFlagBlock_54(GetActiveItem_ModDialog(&D())); }
// Button k copies from group k+1 into the current group.
void DoCopyFlag0() { DoCopyFlags_68(0); }
void DoCopyFlag1() { DoCopyFlags_68(1); }
void DoCopyFlag2() { DoCopyFlags_68(2); }
void DoCopyFlag3() { DoCopyFlags_68(3); }
// The shown text changes only when the edited root is still the tree's pulsed root; the item is
// redrawn in every case.
void DoRootText_41() {
  if (LastRootPtr_3 && SetRootText_TreeProcs(LastRootPtr_3) && CurrTree_TreeTools.PulsedRoot == LastRootPtr_3)
    LongText(RootText_ParamItems, StrIn(LastRootPtr_3->RootText));
  Redraw(RootText_ParamItems);
}
void DoGroupText_42() {
  if (LastGroupPtr_4 && SetGroupText_TreeProcs(LastGroupPtr_4)) LongText(GroupText_ParamItems, StrIn(LastGroupPtr_4->GroupText));
  Redraw(GroupText_ParamItems);
}
void DoComment_44() {
  if (LastSeriesPtr_5 && SetSeriesComment_TreeProcs(LastSeriesPtr_5))
    LongText(SeriesComment_ParamItems, StrIn(LastSeriesPtr_5->SeriesComment));
  Redraw(SeriesComment_ParamItems);
}
void DoGroupLabel_43() {}
// The current index comes from V(489).integer, which SetSolutions_50 stores.
void EditTraceIntSol_74() { EditSolution_73("Internal Solution", V(489).integer, true); }
void EditTraceExtSol_75() {
  const int32_t e = Edition();
  // Editions 2 and above 3 use the title "Solution"; editions 0, 1 and 3 use "External Solution".
  EditSolution_73(e == 2 || e > 3 ? "Solution" : "External Solution", V(495).integer, false);
}
void SwitchToWindow_78() { ListSwitch_WindowSwitch(windowSwitch); }
// Pane items 948 to 954 stand for the root, group, series, sweep, trace, amplifier and SECM panes
// in that order.
void ShowRootPane_57() { SetPane_56(948); }
void ShowGroupPane_58() { SetPane_56(949); }
void ShowSeriesPane_59() { SetPane_56(950); }
void ShowSweepPane_60() { SetPane_56(951); }
void ShowTracePane_61() { SetPane_56(952); }
void ShowAmplifierPane_62() { SetPane_56(953); }
void ShowSecmPane_63() { SetPane_56(954); }

void DrawFramedList_82(int32_t i) {
  GetPopupText_ModDialogIcons(i);
  if (DialogItem* it = Item(i)) {
    (void)it;
    DrawDropShadow_ModDialogIcons(i);
  }
}

// Its result is CheckModification_76's: true blocks the item's action, false lets it go on.
bool Help(int32_t item) { return CheckModification_76(item); }
// Puts the window's copy procedure into the clipboard handling and then re-targets the tree's
// current selection.
void Activate_80() {
  SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_79, false, nullptr);
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  Target_ShowPulsed(s.Root, s.Group, s.Series, s.Sweep, s.Trace, s.Level);
}
// Only hides the window; the dialog stays created.
bool HideDialog_77(int32_t) {
  Hide_ModDialog(&D());
  return true;
}
// After the shared broadcast answer, messages 5 and 6 move the hide icon of the window-switch
// item; 5 redraws only that item, 6 updates the whole dialog.
bool BroadcastCall_81(int32_t message) {
  AnswerBroadcast_DialogUt(D(), message, CustomColors_ShowPulsedFill);
  switch (message) {
    case 5:
      if (DialogItem* it = Item(WindowSwitch_ParamItems)) MoveHideIcon_DialogUt(*it, true);
      Redraw(WindowSwitch_ParamItems);
      break;
    case 6:
      if (DialogItem* it = Item(WindowSwitch_ParamItems)) MoveHideIcon_DialogUt(*it, false);
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return true;
}

void FillProcs_84() {
  // List items get the framed draw procedure, except the info-block and window-switch lists.
  for (int32_t i = 1; i <= Items_ParamItems; ++i) {
    DialogItem* it = Item(i);
    if (it && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind) && i != InfoBlock_ParamItems &&
        i != WindowSwitch_ParamItems)
      it->drawProc = DrawFramedList_82;
  }
  // Active block is the highest of items 4 to 6 whose byte is set, or 3 if none; with bytes 4 and
  // 6 both set it is 6, and SetActiveBlock_55 then leaves only that one set.
  int32_t active = 3;
  for (int32_t b = 6; b >= 4; --b)
    if (WriteFlags_ShowPulsedBase[b] != 0) {
      active = b;
      break;
    }
  SetActiveBlock_55(active);
  // In the control block the item number equals the flag byte index: item 2 uses byte 2, items 3
  // to 6 bytes 3 to 6, item 7 byte 7.
  FillProcField_ModDialogUt(D(), WindowSwitch_ParamItems, &windowSwitch, SwitchToWindow_78, nullptr);
  FillProcField_ModDialogUt(D(), MarkedItems_ParamItems, &WriteFlags_ShowPulsedBase[2], ShowCollapsedPane_64, nullptr);
  for (int32_t b = 3; b <= 6; ++b) FillProcField_ModDialogUt(D(), b, &WriteFlags_ShowPulsedBase[b], DoFlag, nullptr);
  FillProcField_ModDialogUt(D(), InfoBlock_ParamItems, &WriteFlags_ShowPulsedBase[7], nullptr, nullptr);
  const DialogProc copy[4] = {DoCopyFlag0, DoCopyFlag1, DoCopyFlag2, DoCopyFlag3};
  // Copy buttons are items 10 to 13, mapped to DoCopyFlag0 to DoCopyFlag3.
  for (int32_t k = 0; k < 4; ++k) FillProcField_ModDialogUt(D(), CopyFlag1_ParamItems + k, nullptr, copy[k], nullptr);
  FillProcField_ModDialogUt(D(), DefaultFlags_ParamItems, nullptr, DoDefaultFlags_66, nullptr);
  FillProcField_ModDialogUt(D(), ClearAllFlags_ParamItems, nullptr, DoClearAllFlags_67, nullptr);
  FillProcField_ModDialogUt(D(), TargetToBook_ParamItems, nullptr, DoTargetToNotebook_37, nullptr);
  FillProcField_ModDialogUt(D(), MarkedToBook_ParamItems, nullptr, DoMarkedToNotebook_38, nullptr);
  FillProcField_ModDialogUt(D(), TargetToFile_ParamItems, nullptr, DoTargetToFile_39, nullptr);
  FillProcField_ModDialogUt(D(), MarkedToFile_ParamItems, nullptr, DoMarkedToFile_40, nullptr);
  const DialogProc panes[7] = {ShowRootPane_57,  ShowGroupPane_58,     ShowSeriesPane_59, ShowSweepPane_60,
                               ShowTracePane_61, ShowAmplifierPane_62, ShowSecmPane_63};
  // A pane button is bound only if this edition built it.
  for (int32_t p = 0; p < 7; ++p)
    if (Item(948 + p)) FillProcField_ModDialogUt(D(), 948 + p, nullptr, panes[p], nullptr);
  const struct {
    int32_t item;
    DialogProc proc;
  } texts[] = {{RootText_ParamItems, DoRootText_41},
               {GroupText_ParamItems, DoGroupText_42},
               {SeriesComment_ParamItems, DoComment_44},
               {GroupLabel_ParamItems, DoGroupLabel_43}};
  // The three long texts and the group label become executable items with a drop shadow, so
  // clicking them runs their procedure.
  for (const auto& [item, proc] : texts) {
    if (DialogItem* it = Item(item)) {
      FillProcField_ModDialogUt(D(), item, nullptr, proc, nullptr);
      it->drawProc = DropShadow_ModDialogIcons;
      it->executable = true;
    }
  }
  if (Item(EditIntSol_ParamItems)) FillProcField_ModDialogUt(D(), EditIntSol_ParamItems, nullptr, EditTraceIntSol_74, nullptr);
  if (Item(EditExtSol_ParamItems)) FillProcField_ModDialogUt(D(), EditExtSol_ParamItems, nullptr, EditTraceExtSol_75, nullptr);
  // Number formats and the variables of the value items.
  const int32_t e = Edition();
  const bool secm = Secm();
  for (const ParamSection& s : Sections_ParamItems)
    for (int32_t i = 0; i < s.rowCount; ++i) {
      const ParamRow& row = s.rows[i];
      // Rows not built in this edition and SECM setting, or lacking an item, are skipped.
      if (!Built_ParamItems(row, e, secm) || Item(row.item) == nullptr) continue;
      // Integer rows bind the integer slot, engineering rows the real slot with the row's unit;
      // text rows keep their text.
      if (row.format == Integer_ParamFormat) {
        FillDragLInt_ShowPulsedFill(row.item);
        FillProcField_ModDialogUt(D(), row.item, &V(row.item).integer, nullptr, nullptr);
      } else if (row.format == Eng_ParamFormat) {
        FillDragLReal_ShowPulsedFill(row.item, StrIn::C(row.unit), Engineering_NumberMode, 7, 7);
        FillProcField_ModDialogUt(D(), row.item, &V(row.item).real, nullptr, nullptr);
      } else if (row.kind == Text_ParamKind) {
        // Opening the window gave every text item its own text again.
        BindText_ShowPulsedFill(row.item);
      }
    }
  // Only the numeric amplifier rows get a variable; the other rows are left unbound.
  if (Item(AmplSection_ParamItems)) {
    FillAmplDragItems_ShowAmplifier();
    for (int32_t r = 0; r < kRows_AmplRow; ++r)
      if (Rows_ShowAmplifier[r].number && Item(Items_AmplRow[r]))
        FillProcField_ModDialogUt(D(), Items_AmplRow[r], &Rows_ShowAmplifier[r].value, nullptr, nullptr);
  }
  for (const ParamSection& s : Sections_ParamItems) {
    if (Item(s.triple) == nullptr) continue;
    // Each section's pane holds its value items first to last+2, which takes in the last row's two
    // check boxes, and also its own triple t to t+2.
    SetPaneRange_ModDialogUt(D(), int16_t(s.pane), s.first, s.last + 2);
    SetPaneRange_ModDialogUt(D(), int16_t(s.pane), s.triple, s.triple + 2);
    if (DialogItem* pane = Item(s.paneItem)) pane->paneNumber = int16_t(s.pane);
  }
  // Pane numbers run 1 to 7 for pane items 948 to 954, so pane 5 is the trace pane, which owns the
  // two solution buttons, and pane 6 is the amplifier pane, which holds the amplifier-with-trace
  // box.
  SetPaneOwner_ModDialogUt(D(), 5, EditIntSol_ParamItems);
  SetPaneOwner_ModDialogUt(D(), 5, EditExtSol_ParamItems);
  SetPaneRange_ModDialogUt(D(), 6, AmplWithTrace_ParamItems, AmplWithTrace_ParamItems);
  SetPaneRange_ModDialogUt(D(), 5, EditIntSol_ParamItems, EditIntSol_ParamItems);
  SetPaneRange_ModDialogUt(D(), 5, EditExtSol_ParamItems, EditExtSol_ParamItems);
  // ShowCollapsedPane_64 treats pane 0 as the marked-items view.
  if (DialogItem* marked = Item(MarkedItems_ParamItems)) marked->paneNumber = 0;
  // Replaces the first, activate, hide and broadcast procedures and passes the record's other
  // procedures back unchanged.
  SetProcs_ModDialog(&D(), Help, D().itemProc, Activate_80, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, D().keyAfterProc, D().updateProc, HideDialog_77, BroadcastCall_81,
                     D().executeQueryProc);
}

// ---- filling the panes ------------------------------------------------------------------------------------------

void Header(int32_t item, const char* head, const GroupRecord* g, const SeriesRecord* s, const SweepRecord* w,
            const TraceRecord* t) {
  // The header is the level name followed by the ID of the given group, series, sweep and trace.
  char text[81] = "";
  Assign_Strings(text, StrIn::C(head));
  AppendTargetID_DialogUt(text, g, s, w, t);
  Text(item, StrIn(text));
}

void Bits(int32_t item, uint16_t word) {
  char text[81] = "";
  // Writes the 16 bits of the word as text.
  Set16_Decode(word, text, 16, 16);
  Text(item, StrIn(text));
}

void Time(int32_t item, RealTimeSeconds time) {
  char text[81] = "";
  TimeText_ShowPulsedProcs(time, text, true);
  Text(item, StrIn(text));
}

void Descriptor(int32_t item, const ParamName& p, const char* label) {
  SetUnit(item, StrIn(p.Unit));
  // The name record supplies the unit, and also the label unless its name is empty, in which case
  // the given default label is used.
  SetLabel(item, Length_Strings(StrIn(p.Name)) > 0 ? StrIn(p.Name) : StrIn::C(label));
}

// Fills items 21, 24 and 27 and the root text.
void FillRoot(RootRecord* root) {
  char date[81] = "";
  TimeToDate_ShowPulsedProcs(root->StartTime, date);
  Text(21, StrIn(date));
  V(24).integer = Entries_Tree(root);
  Text(27, StrIn(root->VersionText));
  LongText(RootText_ParamItems, StrIn(root->RootText));
}

void FillGroup(GroupRecord* group) {
  Header(63, "GROUP_", group, nullptr, nullptr, nullptr);
  Text(66, StrIn(group->GroupLabel));
  V(69).integer = group->GroupCount;
  V(72).integer = Entries_Tree(group);
  V(75).integer = group->ExperimentNumber;
  LongText(GroupText_ParamItems, StrIn(group->GroupText));
  V(78).real = group->MatrixWidth;
  V(81).real = group->MatrixHeight;
}

void FillSeries(GroupRecord* group, SeriesRecord* series) {
  Header(141, "SERIES_", group, series, nullptr, nullptr);
  Text(144, StrIn(series->SeriesLabel));
  V(147).integer = series->SeriesCount;
  V(150).integer = Entries_Tree(series);
  V(153).integer = series->NumberSweeps;
  Text(156, StrIn(series->UserName));
  char date[81] = "";
  TimeToDate_ShowPulsedProcs(series->SeriesTime, date);
  Text(159, StrIn(date));
  Time(162, series->SeriesTime);
  Time(165, GetSeriesTimer_ShowPulsed(series));
  // Aux values fill 168 to 180 and 189; 183 and 186 in between are the comment and the method
  // name.
  const int32_t aux[6] = {168, 171, 174, 177, 180, 189};
  static const char* const auxLabels[6] = {"Aux1", "Aux2", "Aux3", "Aux4", "Aux5", "Aux6"};
  for (int32_t k = 0; k < 6; ++k) {
    V(aux[k]).real = series->UserParamValue[k];
    Descriptor(aux[k], series->UserParam[k], auxLabels[k]);
  }
  static const char* const userLabels[10] = {"User1", "User2", "User3", "User4", "User5",
                                              "User6", "User7", "User8", "User9", "User10"};
  // The series holds only the names and units of the ten sweep user values; FillSweep puts the
  // values into the same items 282 to 309.
  for (int32_t k = 0; k < 10; ++k) Descriptor(282 + 3 * k, series->SweepParam[k], userLabels[k]);
  Text(186, StrIn(series->MethodName));
  LongText(SeriesComment_ParamItems, StrIn(series->SeriesComment));
}

void FillSweep(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep) {
  Header(252, "SWEEP_", group, series, sweep, nullptr);
  Text(255, StrIn(sweep->SweepLabel));
  V(258).integer = sweep->SweepCount;
  V(261).integer = Entries_Tree(sweep);
  V(264).integer = sweep->StimCount;
  Time(267, sweep->SweepTime);
  Time(270, sweep->SweepTimer);
  V(273).real = sweep->Temperature;
  for (int32_t k = 0; k < 10; ++k) V(282 + 3 * k).real = sweep->SweepUserValue[k];
  V(279).real = sweep->RMSNoise;
  V(276).real = sweep->PipettePressure;
  Bits(315, sweep->DigitalIn);
  Bits(312, sweep->DigitalOut);
}

// Each solution item gets both its index, which EditTraceIntSol_74 and EditTraceExtSol_75 read,
// and its text; items 492 and 498 get the numbers from OnlineFit.
void SetSolutions_50(TraceRecord* trace) {
  char text[81] = "";
  V(489).integer = trace->InternalSolution;
  SolutionToText_ShowPulsedProcs(*trace, true, text);
  Text(489, StrIn(text));
  V(495).integer = trace->ExternalSolution;
  SolutionToText_ShowPulsedProcs(*trace, false, text);
  Text(495, StrIn(text));
  V(492).real = SolutionToValue_OnlineFit(trace, true);
  V(498).real = SolutionToValue_OnlineFit(trace, false);
}

void FillTrace(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  // The buffer is reused by each decoder before being copied into its item.
  char text[81] = "";
  Header(393, "TRACE_", group, series, sweep, trace);
  Text(396, StrIn(trace->TraceLabel));
  V(399).integer = trace->TraceCount;
  V(402).integer = trace->DataPoints;
  FileOffsetText_ShowPulsedProcs(trace->DataOffset, trace->InTempFile, text);
  Text(504, StrIn(text));
  V(405).integer = trace->AverageCount;
  V(408).integer = trace->LeakCount;
  V(411).integer = trace->LeakTraces;
  DecodeMode_ShowPulsed(trace->RecordingMode, text);
  Text(417, StrIn(text));
  DecodeAmplIndex_ShowAmplifier(*series, *trace, text);
  Text(420, StrIn(text));
  DecodeDataKind_ShowPulsedProcs(*trace, text);
  Text(414, StrIn(text));
  DecodeDataFormat_ShowPulsed(trace->DataFormat, text);
  Text(423, StrIn(text));
  V(426).real = trace->DataFactor;
  V(429).real = trace->TimeOffset;
  Text(435, StrIn(trace->YUnit));
  Text(438, StrIn(trace->XUnit));
  V(441).real = trace->XInterval;
  V(444).real = trace->XStart;
  V(450).real = trace->YOffset;
  V(447).real = trace->YRange;
  V(453).real = trace->YMin;
  V(456).real = trace->YMax;
  V(432).real = trace->ZeroData;
  V(459).real = trace->Bandwidth;
  V(501).integer = trace->LinkDAChannel;
  V(486).integer = trace->ADChannel;
  V(507).real = trace->Holding;
  V(462).real = trace->PipetteResistance;
  V(465).real = trace->CellPotential;
  V(468).real = trace->SealResistance;
  V(471).real = trace->CSlow;
  V(474).real = GSeriesToValue_ShowPulsed(*trace);
  V(477).real = trace->RsValue;
  V(480).real = trace->GLeak;
  V(483).real = trace->MConductance;
  V(510).real = trace->XPosition;
  V(513).real = trace->YPosition;
  V(516).real = trace->ZPosition;
  // Data-valued items take the trace's Y unit and time or position items its X unit; holding is
  // shown in A for recording mode 4 and in V otherwise.
  for (int32_t item : {432, 447, 450, 453, 456}) SetUnit(item, StrIn(trace->YUnit));
  for (int32_t item : {429, 441, 444}) SetUnit(item, StrIn(trace->XUnit));
  SetUnit(507, StrIn::C(trace->RecordingMode == 4 ? "A" : "V"));
  SetSolutions_50(trace);
}

void ShowTipmira_52(SeriesRecord* series) {
  const SECMScanRecord& r = series->Scan;
  char text[81] = "";
  DecodeScanMode_ShowPulsed(r.ScanMode, text);
  Text(606, StrIn(text));
  // Only the scan mode is filled every time; the rest needs SECM on and a record tagged "SCM", or
  // else those items keep their earlier values.
  if (!Secm() || std::strncmp(r.Tag, "SCM", 3) != 0) return;
  DecodeYesNo_ShowPulsedProcs(r.ScanAlternate != 0, text);
  Text(609, StrIn(text));
  DecodeScanAxis_ShowPulsed(r.ScanAxis, text);
  Text(612, StrIn(text));
  DecodeOperationMode_ShowPulsed(r.OperationMode, text);
  Text(615, StrIn(text));
  DecodeRegulationInput_ShowPulsed(r.RegulationInput, text);
  Text(618, StrIn(text));
  DecodeYesNo_ShowPulsedProcs(r.CollisionPrevention != 0, text);
  Text(627, StrIn(text));
  const struct {
    int32_t item;
    double value;
  } reals[] = {{621, r.CDDistance},     {624, r.CDSlopeDistance}, {630, r.TrackSetPoint}, {633, r.TrackSlope},
               {636, r.TrackKp},        {639, r.XOrigin},         {642, r.YOrigin},       {645, r.ZOrigin},
               {648, r.XSlope},         {651, r.YSlope},          {654, r.ScanSpeed},     {657, r.StopLevel},
               {660, r.LineWait},       {663, r.MinIncrement},    {666, r.HPGLScaling},   {669, r.CDAmplitude},
               {672, r.CDFrequency},    {675, r.BreakAfterDelta}, {678, r.YIncrement},    {681, r.XIncrement},
               {684, r.PullUpDistance}, {687, r.PiezoStepSize},   {690, r.MeasureInterval}, {693, r.XStart},
               {696, r.YStart},         {699, r.ZStart}};
  for (const auto& f : reals) V(f.item).real = f.value;
  V(702).integer = r.MatrixXIndex;
  V(705).integer = r.MatrixYIndex;
  // With scan mode 3 item 678 is labelled as a Z increment; 679 is redrawn because it is the title
  // box that carries the label.
  SetLabel(678, StrIn::C(r.ScanMode == 3 ? "Z Increment" : "Y Increment"));
  Redraw(679);
  DecodeScanMode_ShowPulsed(r.ScanMode, text);
  // The scan speed unit follows the decoded mode text: Hz/s for "SF-Spectra", m/s for the rest.
  SetUnit(654, StrIn::C(std::strcmp(text, "SF-Spectra") == 0 ? " Hz/s" : " m/s"));
}

// Disabling also zeroes both number slots of every value item, but their texts stay.
void SetValueItemsEnabled(bool on) {
  for (int32_t n = 21; n <= 924; n += 3)
    if (DialogItem* it = Item(n)) {
      it->enabled = on;
      if (!on) {
        V(n).real = 0.0;
        V(n).integer = 0;
      }
    }
}

}  // namespace

// ---- lifecycle ----------------------------------------------------------------------------------------------------

void InitModule_ShowPulsed() {
  // Resets the module state; an open dialog is shut and its record cleared, so
  // Initialize_ShowPulsed rebuilds it from scratch.
  InitModule_ShowPulsedBase();
  InitModule_ShowPulsedFill();
  LastRootPtr_3 = nullptr;
  LastGroupPtr_4 = nullptr;
  LastSeriesPtr_5 = nullptr;
  LastSweepPtr_6 = nullptr;
  LastTracePtr_7 = nullptr;
  LastActivePane_8 = 1;
  AllowAddingSolutions_9 = false;
  std::memset(TempFlagBlock_2, 0, sizeof TempFlagBlock_2);
  windowSwitch = 0;
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
}

bool Initialize_ShowPulsed() {
  // Calling it again once the window exists does nothing.
  if (Created()) return true;
  AllowAddingSolutions_9 = Exists_TellTaleFile("AllowAddingSolutions.On");
  // A zero in byte 0 is taken to mean the flags were never set, so the defaults are applied.
  if (WriteFlags_ShowPulsedBase[0] == 0) SetDefaultFlags_65();
  GetDialogSize_ShowPulsedFill();
  const ProgramSettings& s = Settings_Setup;
  const int32_t h = DialogHeight_ShowPulsedFill, w = DialogWidth_ShowPulsedFill;
  if (!InitializeRecord_ModDialogUt(D(), ItemVector_ShowPulsedBase, Items_ParamItems, true, true, "Parameters",
                                    "Parameters", s.DialogFont, s.DialogFontSize, Items_ParamItems, s.ShowParamLeft,
                                    s.ShowParamTop + h, w, h, 900) ||
      !Initialize_ModDialog(&D(), 2, FillDialog_ShowPulsedFill, CreateLists_ShowPulsedFill, false, true, false, false,
                            false, "D") ||
      !Created()) {
    OK_Alert("ShowPulsed: could not initialize");
    return false;
  }
  FillProcs_84();
  // The solution buttons start hidden; ShowHideEditSolItems_ShowPulsedFill decides on them when a
  // file is opened.
  for (int32_t b : {EditIntSol_ParamItems, EditExtSol_ParamItems})
    if (DialogItem* it = Item(b)) it->hidden = true;
  // The window opens in the marked-items view if byte 2 is set, and otherwise in the series pane
  // (item 950).
  if (WriteFlags_ShowPulsedBase[2] != 0)
    ShowPaneItems_ShowPulsedFill(MarkedItems_ParamItems, true, true);
  else
    ShowPaneItems_ShowPulsedFill(950, true, false);
  if (s.ShowParamShow) {
    Show_ModDialog(&D());
    BringToFront_ModDialog(&D());
  }
  StoreAndAlert_ModDialog(&D(), "Parameters");
  Update_ModDialog(&D());
  return true;
}

void Shutdown_ShowPulsed() {
  if (D().open) Shutdown_ModDialog(&D());
}

void ToFront_ShowPulsed() {
  // The window is created on demand; the visible state is written to the settings before it is
  // shown.
  if (!Created() && !Initialize_ShowPulsed()) return;
  Settings_Setup.ShowParamShow = true;
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  Activate_80();
}

// ---- following the selection -------------------------------------------------------------------------------------

void Target_ShowPulsed(RootRecord* root, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                       TraceRecord* trace, int32_t level) {
  // A negative level goes on even while the window is hidden; level 0 or above needs it visible.
  // TargetReset_ShowPulsed passes 0, so with a hidden window it returns here.
  if (!Created() || (level >= 0 && !Shown())) return;
  LastRootPtr_3 = root;
  LastGroupPtr_4 = group;
  LastSeriesPtr_5 = series;
  LastSweepPtr_6 = sweep;
  LastTracePtr_7 = trace;
  const int32_t sections[5] = {945, 942, 939, 936, 933};
  // Without a trace the window is blanked only once, while item 21 is still enabled; the Last
  // pointers above are stored all the same.
  if (trace == nullptr) {
    const DialogItem* first = Item(21);
    if (first == nullptr || !first->enabled) return;
    for (int32_t t : sections) Redraw(t);
    SetValueItemsEnabled(false);
    EnableItems_ShowAmplifier(false);
    Refresh();
    return;
  }
  if (level >= 0) {
    // The section at index level is highlighted, with 0 for the root up to 4 for the trace, and
    // the others get the hard colour.
    for (int32_t k = 0; k < 5; ++k)
      if (DialogItem* it = Item(sections[k])) it->backColour = k == level ? Settings_Setup.SwitchOnRGB : Settings_Setup.HardRGB;
    for (int32_t t : sections) Redraw(t);
    if (const DialogItem* first = Item(21); first != nullptr && !first->enabled) SetValueItemsEnabled(true);
  }
  // Filling stops at the first missing record: a trace is filled only with its sweep, and Tipmira
  // only needs the series. state is true only when AmplTarget_ShowAmplifier says so.
  bool state = false;
  if (root != nullptr) {
    FillRoot(root);
    if (group != nullptr) {
      FillGroup(group);
      if (series != nullptr) {
        FillSeries(group, series);
        if (sweep != nullptr) {
          FillSweep(group, series, sweep);
          FillTrace(group, series, sweep, trace);
          state = AmplTarget_ShowAmplifier(*series, *trace);
          for (int32_t r = 0; r < kRows_AmplRow; ++r) SetLabel(Items_AmplRow[r], StrIn(Rows_ShowAmplifier[r].label));
          for (int32_t r = 0; r < kRows_AmplRow; ++r)
            if (Rows_ShowAmplifier[r].number) SetUnit(Items_AmplRow[r], StrIn(Rows_ShowAmplifier[r].unit));
        }
        ShowTipmira_52(series);
      }
    }
  }
  if (Shown()) {
    EnableItems_ShowAmplifier(state);
    Refresh();
    // Redraws the root text, group text, series comment, the external solution button (9) and the
    // internal solution button (1).
    for (int32_t i : {60, 138, 183, 9, 1}) Redraw(i);
  }
}

void TargetReset_ShowPulsed() {
  Target_ShowPulsed(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  // A hidden window keeps no records of a file that was opened over or closed.
  LastRootPtr_3 = nullptr;
  LastGroupPtr_4 = nullptr;
  LastSeriesPtr_5 = nullptr;
  LastSweepPtr_6 = nullptr;
  LastTracePtr_7 = nullptr;
}

void NewFileOpened_ShowPulsed() {
  if (!Created()) return;
  ShowHideEditSolItems_ShowPulsedFill();
  Update_ModDialog(&D());
}

void Update_ShowPulsed() {
  if (!Created()) return;
  Activate_80();
  Update_ModDialog(&D());
}

void SpinMouse_ShowPulsed() {
  const CursorShape shape = GetCursorShape_Mouse();
  // The wait or watch cursor is set only when the current shape is 1 or 2.
  if (shape == 1 || shape == 2) SetWaitOrWatchCursor_Mouse();
}

// ---- flags -----------------------------------------------------------------------------------------------------------

int32_t CurrentGroup_ShowPulsed() {
  // Converts the flag pointer into a 1-based group; with FlagsPtr at WriteFlags + kGroupSize the
  // result is 2.
  return int32_t((FlagsPtr_ShowPulsedBase - WriteFlags_ShowPulsedBase) / kGroupSize_ShowPulsedBase) + 1;
}

void SetDefaultFlags_65() {
  // Sets the listed bytes of group 1 only and clears nothing; DoDefaultFlags_66 clears first.
  uint8_t* g = Group_ShowPulsedBase(1);
  g[0] = 1;
  for (int32_t i : {942, 939, 936, 933, 63, 75, 141, 144, 156, 159, 162, 252, 255, 267, 270, 393, 396, 414}) g[i] = 1;
  if (Active_ShowAmplifier()) SetDefaultFlags_ShowAmplifier();
}

void SetActiveBlock_55(int32_t item) {
  // Items 3 to 6 select groups 1 to 4; any other value falls back to 3 and group 1.
  if (item < 3 || item > 6) item = 3;
  for (int32_t b = 3; b <= 6; ++b) WriteFlags_ShowPulsedBase[b] = b == item ? 1 : 0;
  AssignFlagPtr_53(item - 2);
}

void SetFlagBlock_54(int32_t item) {
  // Items outside 3 to 6 are ignored; the other block buttons are redrawn so their state shows.
  if (item < 3 || item > 6) return;
  SetActiveBlock_55(item);
  for (int32_t b = 3; b <= 6; ++b)
    if (b != item) Redraw(b);
  Refresh();
}

void DoCopyFlags_68(int32_t k) {
  // Acts only in selection mode 3.
  if (GetSelectionMode_ModDialog() != 3 || k < 0 || k > 3) return;
  uint8_t* source = Group_ShowPulsedBase(k + 1);
  // Copies bytes 21 to 954 (934 bytes) and leaves the control bytes 0 to 20 alone; copying a group
  // onto itself is skipped.
  if (source != FlagsPtr_ShowPulsedBase)
    std::memcpy(FlagsPtr_ShowPulsedBase + 21, source + 21, size_t(955 - 21));
  Refresh();
}

void DoClearAllFlags_67() {
  std::memset(FlagsPtr_ShowPulsedBase + 21, 0, size_t(955 - 21));
  Refresh();
}

void DoDefaultFlags_66() {
  std::memset(FlagsPtr_ShowPulsedBase + 21, 0, size_t(955 - 21));
  SetDefaultFlags_65();
  Refresh();
}

// ---- panes and checks ------------------------------------------------------------------------------------------------

void SetPane_56(int32_t paneItem) {
  // The edited value is restored before anything else. Byte 2 records whether the marked-items
  // view is on, and a set byte 7 forces block 4 (group 2). The last argument tells
  // ShowPaneItems_ShowPulsedFill whether the view mode changed.
  if (!Created()) return;
  RestoreLastValue_ModDialog(&D());
  const uint8_t before = WriteFlags_ShowPulsedBase[2];
  WriteFlags_ShowPulsedBase[2] = paneItem == MarkedItems_ParamItems ? 1 : 0;
  if (WriteFlags_ShowPulsedBase[7] != 0) SetActiveBlock_55(4);
  Hide_ModDialog(&D());
  ShowPaneItems_ShowPulsedFill(paneItem, false, before != WriteFlags_ShowPulsedBase[2]);
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  Update_ModDialog(&D());
}

void ShowCollapsedPane_64() {
  if (!Created()) return;
  // Toggles between the marked-items view (pane 0) and the last pane; pane p maps to item 947 + p,
  // so pane 5 gives 952.
  if (D().activePane != 0) {
    LastActivePane_8 = D().activePane;
    SetPane_56(MarkedItems_ParamItems);
    return;
  }
  const int32_t pane = LastActivePane_8 >= 2 && LastActivePane_8 <= 7 ? LastActivePane_8 : 1;
  SetPane_56(947 + pane);
}

bool CheckModification_76(int32_t item) {
  const DialogItem* it = Item(item);
  // Returns true to block the item and false to let it run; a missing, non-executable, hidden or
  // disabled item is blocked without a message.
  if (it == nullptr || !it->executable || !IsVisible_ModDialog(&D(), item) || !it->enabled) return true;
  const FileTrees& t = CurrTree_TreeTools;
  // With no data file, a writable file or a non-value item, the item runs, except output of the
  // marked items to file while acquiring.
  if (!t.DataFile.isOpen || t.Writable || !IsValueItem_ParamItems(item)) {
    if (item == MarkedToFile_ParamItems && State_StimBase.Acquiring) {
      WriteAlertLine_Hooks("Cannot output: still acquiring... ");
      return true;
    }
    return false;
  }
  if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot modify: still executing or acquiring... ");
    return true;
  }
  // In a read-only file the three long texts may still be edited; other value items get the
  // read-only alert.
  if (item == RootText_ParamItems || item == GroupText_ParamItems || item == SeriesComment_ParamItems) return false;
  Beep_Alert();
  OK_Alert("Cannot modify: data file opened read-only.");
  return true;
}

void EditSolution_73(const char* title, int32_t index, bool internal) {
  FileTrees& t = CurrTree_TreeTools;
  // The renumbering path needs the tell-tale switch, an open writable file, a solution tree and a
  // last trace; otherwise, or when the index stays the same, the generic editor below opens.
  if (AllowAddingSolutions_9 && t.DataFile.isOpen && t.Writable && t.SolTree != nullptr && LastTracePtr_7 != nullptr) {
    std::string prompt = std::string(title) + ": new index:";
    const int32_t chosen = Number_Alert(StrIn::C(prompt.c_str()), index);
    if (chosen != index) {
      const int32_t count = LastTracePtr_7->TraceCount;
      SeriesRecord* series = LastSeriesPtr_5;
      bool from = false;
      // From the last sweep onward, each sweep of the last series gets the new index on its trace
      // with the same trace count; the walk stops at the first sweep without such a trace.
      for (int32_t w = 1; series != nullptr && w <= Entries_Tree(series); ++w) {
        auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, w));
        if (sweep == LastSweepPtr_6) from = true;
        if (!from) continue;
        TraceRecord* trace = nullptr;
        if (!TraceCountToTrace_Display(sweep, count, trace) || trace == nullptr) break;
        (internal ? trace->InternalSolution : trace->ExternalSolution) = chosen;
      }
      SolutionEntry* entry = nullptr;
      // If the new index has no entry, an alert is shown and the first entry of the solution root
      // is edited instead, when there is one.
      if (!Locate_SolFile(t.SolRoot, chosen, entry) || entry == nullptr) {
        const std::string alert = std::string(title) + " with index " + std::to_string(chosen) + " not found.";
        OK_Alert(StrIn::C(alert.c_str()));
        entry = Entries_Tree(t.SolRoot) > 0 ? static_cast<SolutionEntry*>(Get_Tree(t.SolRoot, 1)) : nullptr;
      }
      if (entry != nullptr) EditSolution_SolutionDialog(StrIn::C(title), t.SolTree, entry, false, false);
      if (LastTracePtr_7 != nullptr) SetSolutions_50(LastTracePtr_7);
      Update_ModDialog(&D());
      return;
    }
  }
  EditSolution_SolFile(StrIn::C(title), index, true);
}

// ---- settings -----------------------------------------------------------------------------------------------------------

namespace {

// The older layout stores groups 512 bytes apart and the current one 1024 bytes apart.
void CopyBlock_16(int32_t oldPosition, int32_t newPosition, int32_t bytes, int32_t group) {
  std::memcpy(WriteFlags_ShowPulsedBase + newPosition + group * 1024, TempFlagBlock_2 + oldPosition + group * 512,
              size_t(bytes));
}

void ReadOneGroup_v2x33_17(int32_t group, bool withSeriesTail) {
  // Each triple is old offset, new offset, byte count; {36, 63, 24} moves old bytes 36 to 59 to 63
  // to 86.
  static const int32_t blocks[8][3] = {{0, 0, 21},     {21, 21, 15},   {36, 63, 24},   {60, 141, 45},
                                       {105, 252, 57}, {162, 393, 111}, {273, 756, 105}, {378, 924, 27}};
  for (const auto& b : blocks) CopyBlock_16(b[0], b[1], b[2], group);
  // Only version 933 files get the extra 30 bytes from old offset 406 moved to 189.
  if (withSeriesTail) CopyBlock_16(406, 189, 30, group);
}

}  // namespace

bool ProcessSettings_ShowPulsed(bool toDisk) {
  const int32_t version = Settings_Setup.FileVersion;
  // Writing, or reading versions above 933, uses the current layout directly; older files are read
  // into the staging buffer and remapped group by group.
  if (toDisk || version > 933) {
    ProcessByteArray_TextFile("WriteFlags", WriteFlags_ShowPulsedBase, kFlagBytes_ShowPulsedBase - 1);
  } else {
    std::memset(TempFlagBlock_2, 0, sizeof TempFlagBlock_2);
    // Both paths pass kFlagBytes_ShowPulsedBase - 1 bytes, so the last byte of the array is never
    // read or written.
    ProcessByteArray_TextFile("WriteFlags", TempFlagBlock_2, kFlagBytes_ShowPulsedBase - 1);
    if (ErrorNumber_TextFile == 0)
      for (int32_t g = 0; g < 4; ++g) ReadOneGroup_v2x33_17(g, version == 933);
  }
  // Success is judged only by the text file's error number.
  return ErrorNumber_TextFile == 0;
}

void KeepSettings_ShowPulsed(bool restore) {
  if (restore)
    std::memcpy(WriteFlags_ShowPulsedBase, keptFlags, sizeof keptFlags);
  else
    std::memcpy(keptFlags, WriteFlags_ShowPulsedBase, sizeof keptFlags);
}

// ---- the line primitives of the potentiostat state ---------------------------------------------------------------------

namespace {
// Output state saved by pushOutput and brought back by popOutput, so the two calls must pair.
ParamOutputState amplifierState;
}

void InstallPrimitives_ShowPulsed() {
  // Fills the amplifier's service table with this window's primitives, so the amplifier rows are
  // filled and written through them.
  ParamServices_ShowAmplifier& p = Param_ShowAmplifier;
  p.fillTitle = FillTitle_ShowPulsedFill;
  p.fillDragAndTitle = FillDragAndTitle_ShowPulsedFill;
  p.fillCheckBox = FillCheckBox_ShowPulsedFill;
  p.fillDragLReal = FillDragLReal_ShowPulsedFill;
  p.enableItem = [](int32_t item, bool on) {
    if (DialogItem* it = Item(item)) it->enabled = on;
  };
  p.flag = Flag_ShowPulsedBase;
  p.setFirstGroupFlag = [](int32_t item) {
    // Items outside group 1's range are ignored.
    if (item >= 0 && item < kGroupSize_ShowPulsedBase) Group_ShowPulsedBase(1)[item] = 1;
  };
  p.clearWork = ClearWork_ShowPulsedProcs;
  p.fillupAndConcat = FillupAndConcat_ShowPulsedProcs;
  p.writeTitles = WriteTitles_ShowPulsedProcs;
  p.writeToOutput = WriteToOutput_ShowPulsedProcs;
  p.decodeUnformattedReal = DecodeUnformattedReal_ShowPulsedProcs;
  p.pushOutput = [](BufferHandle paste) {
    PushState_ShowPulsedProcs(amplifierState);
    // Output goes to the clipboard only when a paste buffer is given.
    WriteToClip_ShowPulsedBase = paste != nullptr;
    PasteBuffer_ShowPulsedBase = paste;
  };
  p.popOutput = [] {
    PasteBuffer_ShowPulsedBase = nullptr;
    PopState_ShowPulsedProcs(amplifierState);
  };
}
