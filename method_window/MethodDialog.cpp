/*
 * Builds and drives the "Acquisition Method" window, which shows the protocol event that recorded
 * the series selected in the Replay window. ShowMethod resets the module's shared state: Event,
 * the four text buffers and ShownPane. It then reads the method text from the data file's method
 * store and encodes it into Event. It picks the pane that matches the event's kind, and Finish
 * applies that choice to the buttons and the pane. The text buffers are bound as edit fields in
 * FillProcs, so the window displays whatever they hold. The copy actions reuse Event and
 * MethodText, so they act on the last method that was shown. Initialize_MethodDialog must succeed
 * before any showing, and the Show functions build the window on demand.
 */
#include "method_window/MethodDialog.h"

#include <cstdio>
#include <cstring>

#include "analysis/OnlineFill.h"
#include "analysis_window/OnlineDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "methods/CV_Method.h"
#include "methods/EIS_Method.h"
#include "methods/OCP_Method.h"
#include "methods/SqVoltammetry.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtProcs.h"
#include "records/MethodProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "core/BufferText.h"
#include "window/ScrapUtil.h"
#include "window/TermIO.h"

DialogRecord Dialog_MethodDialog;

namespace {

// Sized one entry past kItems_MethodDialog and handed to InitializeRecord_ModDialogUt as the
// record's item table.
DialogItem* Items[kItems_MethodDialog + 1];
// The event currently shown; kind 0 means none. The copy actions and ShownKind_MethodDialog read
// it.
ProtocolEvent Event{};
// MethodText holds the raw text, at most 256 characters plus the terminator, and feeds the
// clipboard. Wrapped is the line-broken form that item 8 edits.
char MethodText[257] = {};
char Wrapped[257] = {};
char TargetText[80] = {};
char SeriesText[80] = {};
char MethodNameText[80] = {};
// The pane that Finish activates: the first item of a method pane, or NoMethod_MethodDialog when
// nothing is shown.
int32_t ShownPane = NoMethod_MethodDialog;

DialogRecord& D() { return Dialog_MethodDialog; }
// Guards against a missing item table, an empty slot, or an item of unknown kind. Every use of
// It() below is checked with this first.
bool Defined(int32_t i) { return D().items && D().items[i] && D().items[i]->kind != NotKnown_ItemKind; }
DialogItem& It(int32_t i) { return *D().items[i]; }
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }
bool Busy() {
  const StimBaseState& s = State_StimBase;
  return s.Running || s.Acquiring || s.ProtocolRunning;
}

// ---- building ------------------------------------------------------------------------------
void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height) {
  // The flag passed after the name is false only for plain text items.
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom,
                            width, height);
}

// Items 5, 7 and 9 are caption labels with no enum names. The Protocol Editor's method fields are
// placed from item 10 on, at left 4 and bottom 140.
void FillDialog() {
  Define(CopyToProtocol_MethodDialog, Button_ItemKind, "CopyToProtocol", "Copy To Protocol", 296, 392, 108, 16);
  Define(CopyToAnalysis_MethodDialog, Button_ItemKind, "CopyToAnalysis", "Copy To Analysis", 184, 392, 108, 16);
  Define(TargetID_MethodDialog, Text_ItemKind, "TargetID", "", 245, 19, 64, 14);
  Define(SeriesName_MethodDialog, Text_ItemKind, "SeriesName", "", 84, 19, 160, 14);
  Define(5, Text_ItemKind, "SeriesNameH", "Series Name", 4, 19, 80, 14);
  Define(MethodName_MethodDialog, Text_ItemKind, "MethodName", "", 84, 37, 160, 14);
  Define(7, Text_ItemKind, "MethodNameH", "Method Name", 4, 37, 80, 14);
  Define(MethodText_MethodDialog, Text_ItemKind, "MethodText", "", 5, 126, 410, 70);
  Define(9, Text_ItemKind, "MethodTextH", "Method Text:", 4, 55, 412, 14);
  FillMethodTextFields_ProtFill(D(), true, MethodBase_MethodDialog, 4, 140);
  Define(NoMethod_MethodDialog, Text_ItemKind, "NoMethod", "No Assigned Protocol Method", 10, 160, 240, 14);
  Define(WindowSwitch_MethodDialog, List_ItemKind, "WindowSwitch", "", 61, 391, 118, 14);
  Define(BackPane_MethodDialog, Pane_ItemKind, "BackPane", "", 4, 364, 310, 235);
  SetColors_DialogUt(D(), nullptr);
}

void CreateMenuLists() {
  CreateMethodLists_ProtFill(D(), MethodBase_MethodDialog);
  CreateMenuList_ModDialogUt(D(), WindowSwitch_MethodDialog, "");
  CreateMenuList_WindowSwitch(D(), WindowSwitch_MethodDialog);
}

// ---- showing ---------------------------------------------------------------------------------
int32_t IndexIn(void* parent, void* child) {
  // Returns the 1-based position of child under parent, or 0 when parent is null or child is not
  // found. For example, the third series of a group gives 3.
  for (int32_t i = 1; parent && i <= Entries_Tree(parent); ++i)
    if (Get_Tree(parent, i) == child) return i;
  return 0;
}

// The name of the series' stimulus sequence: the series' own name field
// when the recording wrote one, else the sequence of its first sweep.
const char* SequenceName(SeriesRecord* series) {
  if (series->MethodName[0] != 0) return series->MethodName;
  FileTrees& t = CurrTree_TreeTools;
  auto* sweep = Entries_Tree(series) > 0 ? static_cast<SweepRecord*>(Get_Tree(series, 1)) : nullptr;
  // StimCount is treated as a 1-based index into the stimulation tree. When it is out of range,
  // the empty result makes ShowMethod report that the series was not acquired by a method.
  if (!sweep || !t.StimRoot || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(t.StimRoot)) return "";
  return static_cast<Stimulation*>(Get_Tree(t.StimRoot, sweep->StimCount))->EntryName;
}

// Alerts only when asked to report, so the silent paths still leave the window cleared.
void Refuse(bool report, const char* text) {
  if (report) OK_Alert(StrIn::C(text));
}

// Returns the first item of each pane range set in FillProcs: 10..49 for square-wave voltammetry,
// 50..52 for OCP, 53..83 for CV and 84..102 for EIS. Every other kind gets the lone NoMethod pane
// at 119.
int32_t PaneOf(uint8_t kind) {
  switch (kind) {
    case SqrVoltamm_EventKind: return MethodBase_MethodDialog;
    case OCP_EventKind: return 50;
    case CV_EventKind: return 53;
    case EIS_EventKind: return 84;
    default: return NoMethod_MethodDialog;
  }
}

void Finish(bool toFront) {
  // The copy buttons are enabled, and the "No Assigned Protocol Method" label hidden, only when a
  // method pane was chosen. These item flags are set even while the window is closed; activating
  // the pane and redrawing happen only while it is open.
  const bool method = ShownPane != NoMethod_MethodDialog;
  if (Defined(CopyToProtocol_MethodDialog)) It(CopyToProtocol_MethodDialog).enabled = method;
  if (Defined(CopyToAnalysis_MethodDialog)) It(CopyToAnalysis_MethodDialog).enabled = method;
  if (Defined(NoMethod_MethodDialog)) It(NoMethod_MethodDialog).hidden = method;
  if (!D().open) return;
  SetActivePane_ModDialog(&D(), ShownPane);
  if (toFront) {
    Show_ModDialog(&D());
    BringToFront_ModDialog(&D());
  }
  if (D().showing) Update_ModDialog(&D());
}

void ShowMethod(bool toFront, bool report) {
  // Everything is reset first, so each refusal below leaves an empty window on the NoMethod pane.
  Event = ProtocolEvent{};
  Wrapped[0] = MethodText[0] = TargetText[0] = SeriesText[0] = MethodNameText[0] = 0;
  ShownPane = NoMethod_MethodDialog;
  // Passing nullptr empties the copied method fields before a new event fills them.
  if (D().open) ShowMethodEvent_ProtFill(D(), MethodBase_MethodDialog, nullptr, false);
  if (Busy()) {
    if (report) AlertLine("Cannot show method while performing another task such as acquiring! ");
    Finish(false);
    return;
  }
  FileTrees& t = CurrTree_TreeTools;
  SeriesRecord* series = t.Selection.Series;
  if (!t.DataFile.isOpen) {
    Refuse(report, "Cannot show method: No data file is open.");
  } else if (!series || t.Selection.Level < 2) {
    Refuse(report, "Cannot show method: No valid series is selected.");
  } else {
    // Builds the target ID from the group's and series' positions. For example, the second group
    // and its fourth series give "2_4"; a missing link gives 0.
    std::snprintf(TargetText, sizeof TargetText, "%d_%d", IndexIn(t.PulsedRoot, t.Selection.Group),
                  IndexIn(t.Selection.Group, series));
    // %.32s caps the label, and the sequence name below, at 32 characters.
    std::snprintf(SeriesText, sizeof SeriesText, "%.32s", series->SeriesLabel);
    std::snprintf(MethodNameText, sizeof MethodNameText, "%.32s", SequenceName(series));
    if (MethodNameText[0] == 0) {
      Refuse(report, "Show Method: Series was not acquired by a method.");
    } else if (series->MethodIndex <= 0) {
      Refuse(report, "Show Method: No method information stored with this series.");
    } else {
      char message[257] = {};
      int32_t length = 0;
      auto* store = static_cast<MethodStore*>(t.Methods);
      // A failure reports the store's own message when it gave one, otherwise a generic line.
      if (!store || !GetMethod_MethodProcs(store, series->MethodIndex, MethodText, 256, length, StrOut(message))) {
        if (report) OK_Alert(StrIn::C(message[0] ? message : "Show Method: No method information stored with this series."));
        MethodText[0] = 0;
      } else {
        // A length outside 0..256 terminates the text at 256.
        MethodText[length >= 0 && length <= 256 ? length : 256] = 0;
        char line[257];
        // The encoder gets a copy through its output parameter, so MethodText stays intact for
        // wrapping and the clipboard.
        std::memcpy(line, MethodText, sizeof line);
        int16_t level = 0;
        if (!EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, &Event, 0, 0, 0, false, level,
                                    StrOut(line))) {
          Refuse(report, "Show Method: error while converting method description.");
          Event = ProtocolEvent{};
        } else {
          WrapText_MethodDialog(StrIn::C(MethodText), StrOut(Wrapped));
          ShownPane = PaneOf(Event.kind);
          // Kinds with no pane drop the event, except ThalesEIS_EventKind. That event is kept for
          // the fields and the clipboard, while the pane stays NoMethod and the copy buttons
          // remain disabled.
          if (ShownPane == NoMethod_MethodDialog && Event.kind != ThalesEIS_EventKind) Event = ProtocolEvent{};
        }
      }
    }
  }
  // The fields are written only while the window is open and an event was kept.
  if (D().open && Event.kind != 0) ShowMethodEvent_ProtFill(D(), MethodBase_MethodDialog, &Event, false);
  Finish(toFront);
}

// ---- window procedures ---------------------------------------------------------------------------
void SwitchChosen() {
  // Does nothing while GetSelectionMode_ModDialog reports 1.
  if (GetSelectionMode_ModDialog() == 1) return;
  // The window's switch setting is indexed by the byte value of 'M', the same slot that FillProcs
  // binds.
  ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[uint8_t('M')]);
}

void Copy() { CopyToClipboard_MethodDialog(); }

void Activate() { SetCopyPasteProcs_CopyToClipboard(true, Copy, false, nullptr); }

// Closing only hides the window, so its record and items stay built for the next Show.
bool CloseQuery(int32_t) {
  if (D().open) {
    D().done = true;
    Hide_ModDialog(&D());
  }
  return true;
}

bool Broadcast(int32_t message) {
  // Messages 5 and 6 show and hide the window-switch list. Every message is accepted.
  if (!D().open) return true;
  AnswerBroadcast_DialogUt(D(), message, nullptr);
  switch (message) {
    case 5:
      if (Defined(WindowSwitch_MethodDialog)) {
        It(WindowSwitch_MethodDialog).hidden = false;
        UpdateItem_ModDialog(&D(), WindowSwitch_MethodDialog);
      }
      break;
    case 6:
      if (Defined(WindowSwitch_MethodDialog)) It(WindowSwitch_MethodDialog).hidden = true;
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return true;
}

void FillProcs() {
  // Gives the copied editor fields in 10..118 no variable or procedure, so they only display.
  // Dragging is then set up separately.
  for (int32_t i = MethodBase_MethodDialog; i <= 118; ++i)
    if (Defined(i)) FillProcField_ModDialogUt(D(), i, static_cast<void*>(nullptr), nullptr, nullptr);
  FillMethodDragFields_ProtFill(D(), true, MethodBase_MethodDialog);
  FillProcField_ModDialogUt(D(), CopyToProtocol_MethodDialog, static_cast<bool*>(nullptr),
                            DoCopyToProtocol_MethodDialog, nullptr);
  FillProcField_ModDialogUt(D(), CopyToAnalysis_MethodDialog, static_cast<bool*>(nullptr),
                            DoCopyToAnalysis_MethodDialog, nullptr);
  FillProcField_ModDialogUt(D(), WindowSwitch_MethodDialog, &Settings_Setup.WindowSwitch[uint8_t('M')],
                            SwitchChosen, nullptr);
  // Each capacity is one less than the buffer, leaving room for the terminator.
  FillEdittextField_ModDialogUt(D(), TargetID_MethodDialog, TargetText, sizeof TargetText - 1);
  FillEdittextField_ModDialogUt(D(), SeriesName_MethodDialog, SeriesText, sizeof SeriesText - 1);
  FillEdittextField_ModDialogUt(D(), MethodName_MethodDialog, MethodNameText, sizeof MethodNameText - 1);
  FillEdittextField_ModDialogUt(D(), MethodText_MethodDialog, Wrapped, sizeof Wrapped - 1);
  if (Defined(WindowSwitch_MethodDialog)) It(WindowSwitch_MethodDialog).hidden = true;
  // Each pane is numbered by its first item, which matches what PaneOf returns. Pane 119 holds
  // only the NoMethod label.
  const int32_t panes[][2] = {{10, 49}, {50, 52}, {53, 83}, {84, 102}, {119, 119}};
  for (const auto& p : panes) {
    SetPaneRange_ModDialogUt(D(), int16_t(p[0]), p[0], p[1]);
    SetPaneOwner_ModDialogUt(D(), int16_t(p[0]), p[0]);
  }
  // Keeps the record's existing procedures and replaces only activate, close and broadcast.
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, D().keyAfterProc, D().updateProc, CloseQuery, Broadcast, nullptr);
}

bool EventLine(ProtocolEvent* event, char* line, int32_t capacity) {
  // Decodes the event as a text line into at most capacity - 1 characters.
  return DecodeEvent_ProtASCII(event, 0, event->level, StrOut(line, capacity - 1), true);
}

}  // namespace

void WrapText_MethodDialog(StrIn text, StrOut wrapped) {
  const int32_t high = wrapped.high;
  int32_t out = 0, lineStart = 0, lastComma = -1;
  // strnlen is bounded by the input's capacity, so unterminated text stops there.
  const int32_t n = static_cast<int32_t>(strnlen(text.s, static_cast<size_t>(text.high + 1)));
  for (int32_t i = 0; i < n && out < high; ++i) {
    wrapped.s[out++] = text.s[i];
    if (text.s[i] == ',') lastComma = out - 1;
    // Example: with a comma at index 69, the line fills at out = 81. Then breakAt = 70, the 11
    // characters at 70..80 shift right, '\r' goes at 70, out becomes 82, and the next line starts
    // at 71.
    if (out - lineStart < 81) continue;
    // 81 characters in the line: it ends after its last comma, or here.
    int32_t breakAt = lastComma >= lineStart ? lastComma + 1 : out;
    // With no room left for the carriage return, wrapping stops and the rest is cut.
    if (out >= high) break;
    // The characters after the break move behind the carriage return.
    std::memmove(wrapped.s + breakAt + 1, wrapped.s + breakAt, static_cast<size_t>(out - breakAt));
    wrapped.s[breakAt] = '\r';
    ++out;
    lineStart = breakAt + 1;
    // Blanks that followed the comma are skipped.
    int32_t j = lineStart;
    while (j < out && wrapped.s[j] == ' ') ++j;
    if (j > lineStart) {
      std::memmove(wrapped.s + lineStart, wrapped.s + j, static_cast<size_t>(out - j));
      out -= j - lineStart;
    }
    lastComma = -1;
    // The shifted characters may already contain commas, so the last comma is found again within
    // the new line.
    for (int32_t k = lineStart; k < out; ++k)
      if (wrapped.s[k] == ',') lastComma = k;
  }
  // The terminator is clamped to the output capacity.
  wrapped.s[out <= high ? out : high] = 0;
}

uint8_t ShownKind_MethodDialog() { return Event.kind; }

void InitModule_MethodDialog() {
  Event = ProtocolEvent{};
  // A record that is open keeps its items; only a closed one is cleared.
  if (!D().open) ClearRecord_ModDialogUt(D());
}

bool Initialize_MethodDialog() {
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  ProgramSettings& p = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  // If the record, the window or its item table cannot be made, the user gets an alert and false
  // is returned before any procedures are attached.
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_MethodDialog, true, true, "Acquisition Method",
                                    "AcquisitionMethods", p.DialogFont, p.DialogFontSize, kItems_MethodDialog, 100,
                                    500, 420, 400, 900) ||
      !Initialize_ModDialog(&D(), 2, FillDialog, CreateMenuLists, false, true, false, false, false,
                            "AcquisitionMethods") ||
      !D().open || !D().items) {
    OK_Alert("Method Dialog failed to initalize.");
    return false;
  }
  FillProcs();
  StoreAndAlert_ModDialog(&D(), "AcquisitionMethods");
  // The window starts with empty method fields on the NoMethod pane.
  ShowMethodEvent_ProtFill(D(), MethodBase_MethodDialog, nullptr, false);
  ShownPane = NoMethod_MethodDialog;
  Finish(false);
  return true;
}

void Show_MethodDialog() {
  if (!D().open && !Initialize_MethodDialog()) return;
  ShowMethod(true, true);
}

void ToFront_MethodDialog() {
  if (!D().open && !Initialize_MethodDialog()) return;
  ShowMethod(true, false);
}

// Follows the selection silently, and only while the window is shown.
void Update_MethodDialog() {
  if (D().open && D().showing) ShowMethod(false, false);
}

void Shutdown_MethodDialog() {
  if (D().open) Shutdown_ModDialog(&D());
  // The record is cleared even when the window was never opened.
  ClearRecord_ModDialogUt(D());
}

void DoCopyToProtocol_MethodDialog() {
  if (Busy()) {
    AlertLine("Cannot copy method while performing another task such as acquiring! ");
    return;
  }
  if (!Protocol_ProtBase) {
    OK_Alert("Copy to Protocol: protocol is nil.");
    return;
  }
  // When no event is shown, nothing is copied.
  if (Event.kind == 0) return;
  int32_t number = 0;
  bool wasEmpty = false;
  // InsertItem_ProtProcs makes a new event of the same kind. The check below makes sure the
  // current event is that new one before it is overwritten.
  if (!InsertItem_ProtProcs(Event.kind, true, number, wasEmpty)) return;
  // The new event is the current one (CurrentEvent_ProtBase counts from 0).
  auto* inserted = CurrentEvent_ProtBase >= 0 && CurrentEvent_ProtBase < Entries_Tree(Protocol_ProtBase)
                       ? static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1))
                       : nullptr;
  if (!inserted || inserted->kind != Event.kind) return;
  Event_ProtBase = inserted;
  // Only the parameters are copied, so the inserted event keeps its other fields from the
  // insertion.
  std::memcpy(inserted->params, Event.params, sizeof Event.params);
  if (ProtocolRoot_ProtBase) ProtocolRoot_ProtBase->modified = true;
  if (Dialog_ProtDialog.open) {
    Show_ModDialog(&Dialog_ProtDialog);
    BringToFront_ModDialog(&Dialog_ProtDialog);
    UpdateEventList_ProtDialog();
    Update_ModDialog(&Dialog_ProtDialog);
  }
}

void DoCopyToAnalysis_MethodDialog() {
  if (Busy()) {
    AlertLine("Cannot copy analysis while performing another task such as acquiring! ");
    return;
  }
  bool made = false;
  const char* name = nullptr;
  switch (Event.kind) {
    // The comma operator sets the name even when creation fails; the analysis is selected only
    // when it was made.
    case SqrVoltamm_EventKind: made = CreateAnalysis_SqVoltammetry(&Event), name = "SWV"; break;
    case OCP_EventKind: made = CreateAnalysis_OCP_Method(&Event), name = "OCP"; break;
    case CV_EventKind: made = CreateAnalysis_CV_Method(&Event), name = "CV"; break;
    case EIS_EventKind: made = CreateAnalysis_EIS_Method(&Event), name = "EIS"; break;
    default: return;
  }
  if (made && name) SelectAnalysis_OnlineDialog(StrIn::C(name));
  // The analysis window is brought forward whenever it is open, whether or not an analysis was
  // made.
  if (Dialog_OnlineDialog.open) {
    Show_ModDialog(&Dialog_OnlineDialog);
    BringToFront_ModDialog(&Dialog_OnlineDialog);
  }
}

void CopyToClipboard_MethodDialog() {
  // With the option key down, the option copy dialog can take over the copy and end it here.
  if ((KeyDown_ModDialog() & Option_Modifier) && OptionCopyDialog_CopyToClipboard()) return;
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (!paste) {
    AlertLine("Could not create paste buffer.");
    return;
  }
  // CV and EIS text is enclosed between a repeat line, whose owner is "CV" or "EIS", and an
  // end-repeat line.
  const bool loop = Event.kind == CV_EventKind || Event.kind == EIS_EventKind;
  bool ok = true;
  char line[512];
  if (loop) {
    ProtocolEvent repeat{};
    ok = FillDefaultEvent_ProtProcs(&repeat, Repeat_EventKind, 0);
    std::snprintf(Params_ProtBase<RepeatParams>(&repeat).owner, sizeof(RepeatParams::owner), "%s",
                  Event.kind == CV_EventKind ? "CV" : "EIS");
    ok = ok && EventLine(&repeat, line, sizeof line);
    if (ok) Append_BufferText(paste, StrIn::C(line));
  }
  if (ok) Append_BufferText(paste, StrIn::C(MethodText));
  if (ok && loop) {
    ProtocolEvent end{};
    ok = FillDefaultEvent_ProtProcs(&end, EndRepeat_EventKind, 0) && EventLine(&end, line, sizeof line);
    if (ok) Append_BufferText(paste, StrIn::C(line));
  }
  // The buffer is either handed on as the paste buffer or deleted, so a failed line never leaves a
  // half-filled buffer behind.
  if (ok)
    PutPasteBuffer_ScrapUtil();
  else
    Delete_Buffer(paste);
}
