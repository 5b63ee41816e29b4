#include "shell/WiringProtocols.h"

#include <cstdint>

#include "acquisition/GapFree.h"
#include "amplifier_front/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceProperty.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRunHooks.h"
#include "protocols/ProtRunProcs.h"
#include "tracewin/BufferMenu.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/ParserProcs.h"
#include "tracewin/TraceList.h"

namespace {

// The protocol editor's "Record Macros" switch.
constexpr int32_t kRecordButton = 40;

// ---- the protocol runner ------------------------------------------------------------------

// The runner's own actions, but for the kinds whose owners live above it:
// the Amplifier event goes to the potentiostat front end.
bool NonBlockingAction(ProtocolEvent* event, StrOut errorText) {
  if (event != nullptr && event->kind == Amplifier_EventKind) {
    Clear_Strings(errorText);
    ExecuteAmplEvent_Amplifier(event);
    return true;
  }
  return NonBlockingEvent_ProtRunProcs(event, errorText);
}

// The sweep selected in the data tree is the last sweep of its series.
bool LastSweepSelected() {
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  if (s.Series == nullptr || s.Sweep == nullptr || GetParent_Tree(s.Sweep) != s.Series) return false;
  return GetEntry_Tree(s.Sweep) == Entries_Tree(s.Series);
}

// The Control window's "Average" field, enabled or disabled and redrawn
// when that changes.
void EnableAverage(bool on) {
  if (!Dialog_ControlDialog.open) return;
  DialogItem* it = ItemVector_ControlDialog[Average_ControlDialog];
  if (it == nullptr || !it->defined || it->enabled == on) return;
  it->enabled = on;
  UpdateItem_ModDialog(&Dialog_ControlDialog, Average_ControlDialog);
}

void SetTriggerMark(bool on) { WaitingForTrigger_ControlDialog = on; }

// ---- values read by events and formulas --------------------------------------------------

bool AmplifierParameter(int32_t index, double& value) {
  value = 0.0;
  return index >= 0 && index <= 255 && GetParam_Amplifier(uint8_t(index), value);
}

bool FormulaParameter(int32_t index, double& value) {
  value = 0.0;
  return index >= 0 && index <= 255 && GetParamValue_Amplifier(uint8_t(index), value);
}

// A dialog or menu item's number, read as the Value event reads it (a
// text item as a time or a number); an item without a number cannot be
// used in a formula.
bool FormulaItemValue(StrIn reference, double& value) {
  bool isNumber = false;
  char text[256] = "";
  char error[128] = "";
  const bool ok = GetItemValue_ProtMacros(reference, false, true, value, isNumber, StrOut(text), StrOut(error));
  return ok && isNumber;
}

// The name the Oscilloscope's trace list shows for a trace count.
bool TraceName(int32_t traceCount, SweepRecord*, StrOut name) {
  Clear_Strings(name);
  if (traceCount < 1 || traceCount > ShownTraces_TraceProperty()) return false;
  TraceMenuIndex_to_Name_DialogUt(traceCount - 1, "", name);
  return true;
}

// The samples the Oscilloscope holds for a trace, only when they are the
// whole trace from its first sample: a formula indexes them over all of
// the trace's points.
float* HeldData(SweepRecord* sweep, TraceRecord* trace) {
  if (sweep == nullptr || trace == nullptr) return nullptr;
  if (trace->LoaderInt1 != 0 || trace->DataPoints <= 0 || trace->LoadedPoints < trace->DataPoints) return nullptr;
  return GetTraceData_Display(static_cast<SeriesRecord*>(GetParent_Tree(sweep)), sweep, trace, false);
}

// ---- the equation editor -------------------------------------------------------------------

// A trace buffer's equation: the editor with the trace operands.
void EditBufferEquation(StrIn title, StrOut text, void (*done)()) {
  Edit_ParserDialog(title, text, "", 0.0, true, 0.0, 0.0, 0.0, 0.0, 0, false, 0.0, nullptr,
                    ParserExtension_ParserProcs, done, false);
}

// An equation of a protocol event; the event's pane is shown again when
// the user leaves the editor.
void EditEventEquation(const char* title, char* text, int32_t capacity) {
  if (text == nullptr || capacity < 1) return;
  Edit_ParserDialog(StrIn::C(title), StrOut(text, capacity - 1), "", 0.0, false, 0.0, 0.0, 0.0, 0.0, 0, false,
                    0.0, nullptr, ParserExtension_ParserProcs, [] { UpdateEvents_ProtDialog(true); }, false);
}

// ---- the protocol editor's record button ---------------------------------------------------

DialogItem* RecordButton() {
  DialogRecord& d = Dialog_ProtDialog;
  if (!d.open || d.items == nullptr || kRecordButton > d.itemCount) return nullptr;
  DialogItem* it = d.items[kRecordButton];
  return it != nullptr && it->defined ? it : nullptr;
}

bool RecordButtonOn() {
  const DialogItem* it = RecordButton();
  return it != nullptr && it->value != nullptr && *static_cast<const bool*>(it->value);
}

void FlashRecordButton() {
  if (RecordButton() != nullptr) InvertItem_ModDialog(&Dialog_ProtDialog, kRecordButton);
}

}  // namespace

void Install_WiringProtocols() {
  ProtRunServices& r = Services_ProtRun;
  r.NonBlockingAction = NonBlockingAction;
  r.LastSweepSelected = LastSweepSelected;
  r.GapFreeRunning = IsAcquiring_GapFree;
  r.EnableAverage = EnableAverage;
  r.SetTriggerMark = SetTriggerMark;
  // The Value and SetDAC events, and batch control's "Online-" query, read
  // the potentiostat's parameters and the analysis results.
  GetParam_ProtMacros = AmplifierParameter;
  LastResult_ProtMacros = GetLastResult_OnlineRun;
  ParamValue_ParserProcs = FormulaParameter;
  ItemValue_ParserProcs = FormulaItemValue;
  TraceName_ParserProcs = TraceName;
  HeldData_ParserProcs = HeldData;
  ListSwitch_ProtRunProcs = ListSwitch_WindowSwitch;
  // "Edit PGF" of a Series or Sweep event makes its sequence the Control
  // window's current one before the pulse generator editor comes forward.
  SelectSequence_ProtProcs = [](Stimulation* sequence) { UpdateSeqPool_ControlDialog(sequence); };
  EditEquation_BufferMenu = EditBufferEquation;
  EditEquation_ProtProcs = EditEventEquation;
  TimerServices_ControlDialog.recordButtonOn = RecordButtonOn;
  TimerServices_ControlDialog.flashRecordButton = FlashRecordButton;
  // Every change of the sequence row refreshes the protocol editor's
  // sequence list, so that Series and Sweep events offer the pool's names.
  UpdatePgfList_ControlPool = UpdatePgfList_ProtFill;
}
