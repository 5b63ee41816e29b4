// The editor-side pool procedures: the event list's text and mouse, the run
// buttons, the blocking label, the Copy handler, and the procedures behind
// the fields of the event panes that keep dependent fields consistent.
// The editor binds its pop-ups and fields to the variables declared in
// ProtProcs.h and reaches its items through the procedure variables of
// ProtHooks.
#include <cmath>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtMethodParams.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ScrapUtil.h"
#include "window/TermIO.h"

namespace {

// Reports no click, so MouseInEventList_ProtProcs changes nothing until another handler is
// assigned to ListMouseDown_ProtProcs.
bool DefaultListMouse(double&) { return false; }

// n counts from 0 while the tree counts from 1, hence n + 1; no protocol or an index outside 0 to
// entries - 1 gives nullptr.
ProtocolEvent* EventAt(int32_t n) {
  if (!Protocol_ProtBase || n < 0 || n >= Entries_Tree(Protocol_ProtBase)) return nullptr;
  return static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, n + 1));
}

// The event being edited, but only when it has the given kind, so each field procedure ignores
// panes of other kinds.
ProtocolEvent* Current(EventKind kind) {
  ProtocolEvent* e = Event_ProtBase;
  return e && e->kind == kind ? e : nullptr;
}

ProtocolEvent* CurrentOf(EventKind a, EventKind b) {
  ProtocolEvent* e = Event_ProtBase;
  return e && (e->kind == a || e->kind == b) ? e : nullptr;
}

// Most field procedures below return early while SelectionMode_ProtHooks reports 1.
bool Tracking() { return SelectionMode_ProtHooks() == 1; }

void PaneRedraw() { UpdateEvents_ProtHooks(true); }

}  // namespace

// The list geometry GetRectCoords_ProtProcs reads: top, textOffset and fontSize.
EventListFrame_ProtProcs ListFrame_ProtProcs = {0, 0, 12};
bool (*ListMouseDown_ProtProcs)(double& y) = DefaultListMouse;
int32_t ChainListField_ProtProcs = 0;
// The number of result functions offered as If operands; kind 3 lists entries 0 to this value - 1,
// further capped by MaxIfChanM1.
int32_t ResultFunctions_ProtProcs = 32;
char ChainField_ProtProcs[32] = "";
int32_t FilterSelectField_ProtProcs = 0;
int32_t FilterBinding_ProtProcs = 0;
// Entry 0 serves the left If operand and entry 1 the right one.
IfChannelList_ProtProcs IfChannelLists_ProtProcs[2] = {};

// n counts from 0 but the event is shown with the number n + 1; an index with no event yields
// "Undefined" and false.
bool EventToString_ProtProcs(int32_t n, bool fileForm, StrOut text) {
  ProtocolEvent* e = EventAt(n);
  if (!e) {
    Assign_Strings(text, "Undefined");
    return false;
  }
  return DecodeEvent_ProtASCII(e, n + 1, e->level, text, fileForm);
}

// Row height h is the font size scaled by FontFactor_MacEnv and rounded. With fontSize 12, factor
// 1, top 0 and offset 0: row 0 spans -8 to 3 and row 1 spans 4 to 15, so rows touch without
// overlap.
void GetRectCoords_ProtProcs(int32_t row, int32_t& top, int32_t& bottom) {
  const int32_t h = int32_t(std::lround(ListFrame_ProtProcs.fontSize * FontFactor_MacEnv));
  bottom = ListFrame_ProtProcs.top + ListFrame_ProtProcs.textOffset + row * h + 3;
  top = bottom - h + 1;
}

// Rows are checked from the top: a click above a row selects the first shown event's index, a
// click inside a row selects that event and redraws the pane, and a click below every row selects
// the last event's index.
void MouseInEventList_ProtProcs() {
  // With fewer than two events in the list there is nothing to choose between.
  if (EventsInList_ProtBase < 2 || AbortAction_ModDialog) return;
  double mouseY = 0.0;
  if (!ListMouseDown_ProtProcs(mouseY) || !std::isfinite(mouseY)) return;
  // Clamping to 1e9 either way keeps the rounded value inside int32_t.
  const int32_t y = int32_t(std::lround(std::fmax(-1e9, std::fmin(1e9, mouseY))));
  // The loop ends at the last shown row or at the protocol's last event, whichever comes first.
  for (int32_t i = 0; i < EventsInList_ProtBase && FirstEvent_ProtBase + i <= LastEvent_ProtBase; ++i) {
    int32_t top = 0, bottom = 0;
    GetRectCoords_ProtProcs(i, top, bottom);
    if (y < top) {
      // Only the index moves here; Event_ProtBase and the pane stay as they were.
      CurrentEvent_ProtBase = FirstEvent_ProtBase;
      return;
    }
    if (y <= bottom) {
      ProtocolEvent* e = EventAt(FirstEvent_ProtBase + i);
      if (!e) return;
      Event_ProtBase = e;
      CurrentEvent_ProtBase = FirstEvent_ProtBase + i;
      PaneRedraw();
      return;
    }
  }
  // Below the last shown row: the protocol's last event, shown or not.
  CurrentEvent_ProtBase = LastEvent_ProtBase;
}

// Runs from the current event through the protocol's last event.
void DoToEnd_ProtProcs() { StartProtocol_RunHooks(CurrentEvent_ProtBase, LastEvent_ProtBase, false, true); }

// Runs the current event alone: start and end are the same index.
void DoStep_ProtProcs() { StartProtocol_RunHooks(CurrentEvent_ProtBase, CurrentEvent_ProtBase, true, true); }

char BlockingLabel_ProtProcs[32] = "";

// A missing protocol counts as non-blocking; skipped events are ignored, and one unskipped
// blocking event is enough to make the protocol blocking.
bool IsNonblockingProtocol_ProtProcs(ProtocolRecord* protocol) {
  if (!protocol) return true;
  const int32_t n = Entries_Tree(protocol);
  for (int32_t i = 1; i <= n; ++i) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(protocol, i));
    if (e && !On_ProtBase(e->skip) && IsBlockingEvent_ProtRun(e)) return false;
  }
  return true;
}

void UpdateBlocking_ProtProcs() {
  const bool blocking = !IsNonblockingProtocol_ProtProcs(Protocol_ProtBase);
  // Both label texts begin with a quote, so the second character, 'B' or 'N', tells which one is
  // shown.
  const char c = BlockingLabel_ProtProcs[0] ? BlockingLabel_ProtProcs[1] : 0;
  const bool shown = c == 'B' || c == 'b';
  // An unchanged label is neither rewritten nor redrawn; an empty label is always written.
  if (BlockingLabel_ProtProcs[0] && shown == blocking) return;
  Assign_Strings(StrOut(BlockingLabel_ProtProcs), StrIn::C(blocking ? "\"Blocking\" Protocol" : "\"Non-blocking\" Protocol"));
  RedrawItem_ProtHooks("BlockingProt");
}

// Copies every event in file form, one text line each, followed by one empty line, into the paste
// buffer.
void ToClipboard_112() {
  if (OptionCopy_ProtProcs()) return;  // copied as a picture
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (!paste) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  const int32_t n = Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0;
  char line[256];
  for (int32_t i = 0; i < n; ++i) {
    line[0] = 0;
    EventToString_ProtProcs(i, true, line);
    Append_BufferText(paste, line);
  }
  // The trailing empty line ends the copied text.
  Append_BufferText(paste, "");
  PutPasteBuffer_ScrapUtil();
}

// ---- field procedures ----

void SetAnyKey_ProtProcs() {
  ProtocolEvent* e = Current(Wait_EventKind);
  if (!e) return;
  // A particular key only matters while "Any Key" is off.
  ShowItem_ProtProcs("WaitKey", !Params_ProtBase<WaitParams>(e).anyKey);
  RedrawItem_ProtHooks("WaitKey");
  PaneRedraw();
}

void CheckDigNumber_ProtProcs() {
  if (Tracking()) return;
  ProtocolEvent* e = Current(SetOneDig_EventKind);
  if (!e) return;
  DigitalParams& p = Params_ProtBase<DigitalParams>(e);
  const int32_t top = State_StimBase.MaxDigOutBit;
  // A line beyond the highest output bit is pulled down to it: with MaxDigOutBit 7, a digLine of
  // 12 becomes 7. A negative MaxDigOutBit leaves digLine as it is.
  if (top >= 0 && p.digLine > top) p.digLine = uint8_t(top);
  PaneRedraw();
}

void SetDigWord_ProtProcs() {
  if (Tracking() || !Current(SetAllDig_EventKind)) return;
  // The word and bit fields show the same value, so a change to one redraws the other.
  RedrawItem_ProtHooks("SetDigBits");
  PaneRedraw();
}

void SetDigBits_ProtProcs() {
  // Unlike SetDigWord_ProtProcs, this redraws the word field even while tracking.
  if (!Current(SetAllDig_EventKind)) return;
  RedrawItem_ProtHooks("SetDigWord");
  PaneRedraw();
}

void SetDigFilter_ProtProcs(bool redraw) {
  if (!Current(DigFilter_EventKind)) return;
  const int32_t shown = Settings_Setup.ShownTraces;
  if (shown <= 16) return;  // the pane binds fixed fields itself
  // The pop-up lists the shown traces, a separator and four more entries, mapped to 32 to 35. With
  // 20 traces: entry 5 gives 5, entry 21 gives 32, entry 24 gives 35, and entry 20, the separator,
  // changes nothing.
  const int32_t a = FilterSelectField_ProtProcs;
  int32_t index = -1;
  if (a >= 0 && a < shown) {
    index = a;
  } else if (a - shown >= 1 && a - shown <= 4) {
    index = 31 + (a - shown);
  }
  if (index < 0 || index > 35) return;  // the separator
  FilterBinding_ProtProcs = index;
  if (redraw) {
    RedrawItem_ProtHooks("Filter");
    RedrawItem_ProtHooks("FilterSet");
  }
}

void SetPgfOp_ProtProcs() {
  if (Tracking() || !Current(SetPgf_EventKind)) return;
  PaneRedraw();
}

// The operation pop-ups of SetDAC and Value: the pop-up has stored the new
// choice; the one before comes back to decide on the input title.
template <typename Params>
void ChooseOperation(ProtocolEvent* e, uint8_t input) {
  // Choosing the input operation installs a placeholder title; leaving it clears the operand and
  // re-checks it. E.g. SetDAC going from 25 to 26 stores 26 and "-- title --"; choosing 26 when it
  // was already 26 changes nothing.
  Params& p = Params_ProtBase<Params>(e);
  const uint8_t chosen = p.operation;
  // Brings back the value held before the pop-up, so before is the previous operation while chosen
  // keeps the new one.
  RestoreLastValue_ProtHooks();
  const uint8_t before = p.operation;
  if (chosen == input) {
    if (before != input) {
      p.operation = input;
      Assign_Strings(p.operandText, "-- title --");
    }
  } else {
    // The input title is no valid operand for other operations, so it is cleared before the check.
    if (before == input) p.operandText[0] = 0;
    p.operation = chosen;
    char message[128] = "";
    CheckGetValue_ProtMacros(p, message);  // corrects the operand; its verdict waits for the run
  }
  PaneRedraw();
}

void SetDacOp_ProtProcs() {
  if (Tracking()) return;
  // 26 is the SetDAC operation that edits an input title, as in SetDacDoEdit_ProtProcs.
  if (ProtocolEvent* e = Current(SetDAC_EventKind)) ChooseOperation<SetDacParams>(e, 26);
}

void SetValOp1_ProtProcs() {
  if (Tracking()) return;
  // 28 is the Value operation that edits an input title, as in DoEdit_ProtProcs.
  if (ProtocolEvent* e = Current(Value_EventKind)) ChooseOperation<ValueParams>(e, 28);
}

// The File switches: New Group, New Experiment, Update File and File Status
// exclude each other; Close File stands alone.
namespace {
// Switching one group member on clears each other member that is on and redraws it; switching one
// off leaves the others, and -1 only redraws the pane.
void FileSwitch(int32_t which) {
  ProtocolEvent* e = Current(File_EventKind);
  if (!e) return;
  FileParams& p = Params_ProtBase<FileParams>(e);
  // The order of the pointers must match the item keys below, since the same index redraws the
  // cleared field.
  uint8_t* group[4] = {&p.newGroup, &p.newExperiment, &p.update, &p.status};
  static const char* const keys[4] = {"NewGroup", "NewExp", "FileUpdate", "FileStatus"};
  if (which >= 0 && *group[which]) {
    for (int32_t i = 0; i < 4; ++i) {
      if (i == which || !*group[i]) continue;
      *group[i] = false;
      RedrawItem_ProtHooks(keys[i]);
    }
  }
  PaneRedraw();
}
}  // namespace

void DoNewGroup_ProtProcs() { FileSwitch(0); }
void DoNewExperiment_ProtProcs() { FileSwitch(1); }
void DoFileUpdate_ProtProcs() { FileSwitch(2); }
void DoFileStatus_ProtProcs() { FileSwitch(3); }
void DoCloseFile_ProtProcs() { FileSwitch(-1); }

namespace {
// The highest amplifier parameter index, and the highest entry of an IF
// channel list (its length - 1): the larger of that index and the last
// value offered.
int32_t MaxParam() { return Settings_Setup.SECM ? 23 : 19; }
// The shown number of list values, held between 1 and 32.
int32_t ListValues() {
  const int32_t values = Settings_Setup.ShownListValues;
  return values < 1 ? 1 : values > 32 ? 32 : values;
}
// With SECM off and 10 list values this is 19; with 32 list values it is 31.
int32_t MaxIfChanM1() { return MaxParam() > ListValues() - 1 ? MaxParam() : ListValues() - 1; }
}  // namespace

// The highest entry offered for an operand kind, never above MaxIfChanM1 and never below 0: kind 0
// gives 15, kind 1 with MaxDigOutBit -1 gives 0, and kinds without a case get the maximum.
int32_t MaxChannelSelection_110(int32_t operandKind) {
  const int32_t top = MaxIfChanM1();
  int32_t n = top;
  switch (operandKind) {
    case 0:
      n = 15;
      break;
    case 1:
      n = State_StimBase.MaxDigOutBit;
      break;
    case 2:
      n = MaxParam();
      break;
    case 3:
      n = ResultFunctions_ProtProcs - 1;
      break;
    case 4:
      n = ListValues() - 1;
      break;
    default:
      break;
  }
  if (n > top) n = top;
  if (n < 0) n = 0;
  return n;
}

// Refills one If channel pop-up for an operand kind: entries 0 to top are enabled, 0 to n get
// texts of that kind, the rest get blank texts, and some kinds force the comparison. The index
// goes unused.
void CheckIfSource_114(int32_t operandKind, int32_t index, uint8_t& comparison, int32_t list) {
  (void)index;
  if (list < 0 || list > 1) return;
  IfChannelList_ProtProcs& l = IfChannelLists_ProtProcs[list];
  ChannelMenu_ProtProcs& menu = l.menu;
  const int32_t n = MaxChannelSelection_110(operandKind);
  const int32_t top = MaxIfChanM1();
  l.kind = operandKind;
  l.entries = n + 1;
  l.length = top + 1;
  for (int32_t i = 0; i <= top; ++i) menu.enabled[i] = true;
  switch (operandKind) {
    case 0:
      UpdateAdcMenu_ProtProcs(list);
      break;
    case 1:
      for (int32_t i = 0; i <= n; ++i) {
        Assign_Strings(menu.texts[i], "Dig-");
        Integer_Decode(i, menu.texts[i], 0);
      }
      break;
    case 2:
      for (int32_t i = 0; i <= n; ++i) Assign_Strings(menu.texts[i], StrIn::C(AmplParamNames_ProtBase[i]));
      break;
    case 3:
      for (int32_t i = 0; i <= n; ++i) {
        Assign_Strings(menu.texts[i], "Function ");
        Integer_Decode(i + 1, menu.texts[i], 0);
      }
      break;
    case 4:
      for (int32_t i = 0; i <= n; ++i) Assign_Strings(menu.texts[i], Settings_Setup.ValueName[i]);
      break;
    case 13:
    case 14:
    case 15:
      if (comparison > 1) comparison = 0;  // only "contains" and "contains not"
      break;
    case 5:
    case 10:
    case 11:
    case 12:
    case 16:
    case 17:
    case 18:
      // These kinds allow only the first comparison, so any other choice is reset to 0.
      comparison = 0;
      break;
    default:
      break;
  }
  // The entries past n stay in the pop-up but show blank text.
  for (int32_t i = n + 1; i <= top; ++i) Assign_Strings(menu.texts[i], "  ");
  RedrawItem_ProtHooks(list == 0 ? "IfLChannel" : "IfRChannel");
  RedrawItem_ProtHooks("IfOp");
  RedrawItem_ProtHooks("List");
}

void CheckIfLSource_ProtProcs() {
  ProtocolEvent* e = CurrentOf(If_EventKind, Elsif_EventKind);
  if (!e) return;
  IfParams& p = Params_ProtBase<IfParams>(e);
  CheckIfSource_114(p.operand1, p.index1, p.comparison, 0);
}

void CheckIfRSource_ProtProcs() {
  ProtocolEvent* e = CurrentOf(If_EventKind, Elsif_EventKind);
  if (!e) return;
  IfParams& p = Params_ProtBase<IfParams>(e);
  // The right operand shares the left's comparison, so a scratch copy keeps the event's comparison
  // unchanged.
  uint8_t scratch = 0;
  CheckIfSource_114(p.operand2, p.index2, scratch, 1);
}

// Maps operand2 to its pop-up entry: 0 to 5 map to themselves, 17 to 6, 18 to 7, and all other
// values to 0. DoIfRSource_ProtProcs maps back, so entry 6 stores 17.
int32_t IfRSourceEntry_ProtProcs(uint8_t operand2) {
  if (operand2 == 17) return 6;
  if (operand2 == 18) return 7;
  return operand2 <= 5 ? operand2 : 0;
}

void DoIfRSource_ProtProcs(int32_t entry) {
  if (Tracking()) return;
  ProtocolEvent* e = CurrentOf(If_EventKind, Elsif_EventKind);
  if (!e || entry < 0 || entry > 7) return;
  Params_ProtBase<IfParams>(e).operand2 = uint8_t(entry == 6 ? 17 : entry == 7 ? 18 : entry);
  CheckIfRSource_ProtProcs();
  PaneRedraw();
}

void DoIfLSource_ProtProcs() {
  if (Tracking()) return;
  CheckIfLSource_ProtProcs();
  PaneRedraw();
}

// Chain: the name typed, the name chosen, the chained protocol edited.
void FindProtocol_ProtProcs() {
  ProtocolEvent* e = Current(Chain_EventKind);
  if (!e) return;
  ChainParams& p = Params_ProtBase<ChainParams>(e);
  // The name is trimmed before the lookup, and a found name is stored trimmed.
  TrimName_125(ChainField_ProtProcs);
  ProtocolRecord* found = nullptr;
  FindProtocolByName_ProtProcs(ChainField_ProtProcs, found, 1);
  // A chain to itself is refused, and the field goes back to the name stored before.
  if (found && found == Protocol_ProtBase) {
    Beep_Alert();
    OK_Alert("A Protocol cannot chain to itself.");
    Assign_Strings(ChainField_ProtProcs, p.protocolName);
    RestoreLastValue_ProtHooks();
    RedrawItem_ProtHooks("Chain");
    return;
  }
  Assign_Strings(p.protocolName, ChainField_ProtProcs);
  PaneRedraw();
}

void DoEditProt_ProtProcs() {
  ProtocolEvent* e = Current(Chain_EventKind);
  if (!e) return;
  ProtocolRecord* found = nullptr;
  // Opening the chained protocol moves the editor to it, starting at event 0 and scrolled to the
  // top.
  if (!FindProtocolByName_ProtProcs(Params_ProtBase<ChainParams>(e).protocolName, found, 2) || !found) return;
  CurrentEvent_ProtBase = 0;
  ActivateProtocol_ProtProcs(found);
  DoScroll_ProtProcs(0);
}

// Picks a chain target by its 1-based place among all protocols; entries above 32 ask for the
// number instead.
void DoProtList_ProtProcs() {
  const int32_t mode = SelectionMode_ProtHooks();
  if (mode == 1) return;
  int32_t a = ChainListField_ProtProcs;
  // The field is reset before any check, so even a refused choice leaves the neutral entry
  // showing.
  ChainListField_ProtProcs = 0;  // the pop-up shows its neutral entry again
  ProtocolEvent* e = Current(Chain_EventKind);
  if (mode != 3 || !e || a <= 0) return;
  if (a > 32) {
    a = Number_Alert("Index of Protocole to select:", 0);
    if (a <= 0) return;
  }
  const int32_t count = ProtocolRoot_ProtBase ? Entries_Tree(ProtocolRoot_ProtBase) : 0;
  ProtocolRecord* chosen =
      a <= count ? static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, a)) : nullptr;
  if (!chosen) {
    char line[64] = "Protocol-";
    Integer_Decode(a, line, 0);
    Concat_Strings(line, " not found.");
    WriteAlertLine_TermIO(line);
    return;
  }
  // Protocols are compared by name, so a different record with the same name is also refused.
  if (Protocol_ProtBase && Equal_Strings(chosen->name, Protocol_ProtBase->name)) {
    Beep_Alert();
    OK_Alert("A Protocol cannot chain to itself.");
    return;
  }
  ChainParams& p = Params_ProtBase<ChainParams>(e);
  Assign_Strings(p.protocolName, chosen->name);
  Assign_Strings(ChainField_ProtProcs, p.protocolName);
  RedrawItem_ProtHooks("Chain");
  PaneRedraw();
}

void DoSetEventMode_ProtProcs(int32_t entry) {
  if (Tracking()) return;
  ProtocolEvent* e = Current(ThalesEIS_EventKind);
  if (!e || entry < 0 || entry > 1) return;
  // entry 0 sets the event mode that DecodeThalesEIS writes as "Set".
  Params_ProtBase<ThalesEISParams>(e).eventMode = uint8_t(entry);
  PaneRedraw();
}

void DoSetThScanDir_ProtProcs(int32_t entry) {
  if (Tracking()) return;
  ProtocolEvent* e = Current(ThalesEIS_EventKind);
  if (!e || entry < 0 || entry > 1) return;
  // entry 1 sets the direction that DecodeThalesEIS writes as "Dir=Down".
  Params_ProtBase<ThalesEISParams>(e).dir = uint8_t(entry);
  PaneRedraw();
}

// ---- item checks, editors and window switching ----

namespace {
// The default hooks only log their calls to Calls_ProtHooks until another procedure is assigned to
// them.
void NoteEquation(const char* title, char*, int32_t) { Calls_ProtHooks.push_back(std::string("EditEquation(") + title + ")"); }
void NoteSwitch(int32_t entry) { Calls_ProtHooks.push_back("SwitchWindow(" + std::to_string(entry) + ")"); }

// Operation `input` edits the input title, `equation` the equation.
void EditOperand(int32_t operation, int32_t equation, int32_t input, char* text, int32_t capacity,
                 const char* title) {
  // Any operation other than the two named leaves the text unedited.
  if (operation == equation) {
    EditEquation_ProtProcs(title, text, capacity);
  } else if (operation == input) {
    // One byte is kept back for the terminator; the pane is redrawn only when the text was edited.
    if (EditBigString_Alert("Input Text:", StrOut(text, capacity - 1), true)) PaneRedraw();
  }
}
}  // namespace

void (*EditEquation_ProtProcs)(const char* title, char* text, int32_t capacity) = NoteEquation;
void (*SwitchWindow_ProtProcs)(int32_t entry) = NoteSwitch;
int32_t WindowSwitchField_ProtProcs = 0;
int32_t IfRSourceField_ProtProcs = 0;
char DigChannelEntries_ProtProcs[16][8] = {};
int32_t DigBitBoxes_ProtProcs = 0;

void SwitchToWindow_ProtProcs() { SwitchWindow_ProtProcs(WindowSwitchField_ProtProcs); }
// -1 stands for the PGF window rather than an entry of the window pop-up.
void SwitchToPGF_ProtProcs() { SwitchWindow_ProtProcs(-1); }

void DoIfLChannel_ProtProcs() {
  if (!Tracking()) PaneRedraw();
}
void DoIfRChannel_ProtProcs() {
  if (!Tracking()) PaneRedraw();
}

void UpdateIfRSource_ProtProcs() {
  ProtocolEvent* e = CurrentOf(If_EventKind, Elsif_EventKind);
  if (!e) return;
  // Keeps the pop-up in step with the stored operand, e.g. an operand2 of 18 shows entry 7.
  IfRSourceField_ProtProcs = IfRSourceEntry_ProtProcs(Params_ProtBase<IfParams>(e).operand2);
  RedrawItem_ProtHooks("IfRSource");
}

void SetValText1_ProtProcs() {
  if (Tracking()) return;
  ProtocolEvent* e = Current(Value_EventKind);
  if (!e) return;
  char message[128] = "";
  // A failed check only shows its message; the value stays as typed.
  if (!CheckGetValue_ProtMacros(Params_ProtBase<ValueParams>(e), message)) OK_Alert(StrIn::C(message));
  PaneRedraw();
}

void SetValOp2_ProtProcs() {
  if (Tracking()) return;
  ProtocolEvent* e = Current(Value_EventKind);
  if (!e) return;
  ValueParams& p = Params_ProtBase<ValueParams>(e);
  char message[128] = "";
  // A failed copy check clears the copy item silently; SetValText2_ProtProcs shows the message
  // instead.
  if (!CheckCopyValue_ProtMacros(p, message)) p.copyItem[0] = 0;
  PaneRedraw();
}

void SetValText2_ProtProcs() {
  if (Tracking()) return;
  ProtocolEvent* e = Current(Value_EventKind);
  if (!e) return;
  char message[128] = "";
  if (!CheckCopyValue_ProtMacros(Params_ProtBase<ValueParams>(e), message)) OK_Alert(StrIn::C(message));
  PaneRedraw();
}

void SetMacroText_ProtProcs() {
  if (Tracking()) return;
  ProtocolEvent* e = Current(Command_EventKind);
  if (!e) return;
  CommandParams& p = Params_ProtBase<CommandParams>(e);
  // The last byte is forced to 0 so the check never reads past the field.
  p.commandText[sizeof p.commandText - 1] = 0;
  if (!CheckMacroText_ProtMacros(StrIn::C(p.commandText))) {
    OK_Alert(" ## Error: target item not found ## ");
    // A command whose target is not found is replaced by the value held before the edit.
    RestoreLastValue_ProtHooks();
  }
  PaneRedraw();
}

void SetDacDoEdit_ProtProcs() {
  if (ProtocolEvent* e = Current(SetDAC_EventKind)) {
    SetDacParams& p = Params_ProtBase<SetDacParams>(e);
    // For SetDAC, 25 edits the equation and 26 the input title.
    EditOperand(p.operation, 25, 26, p.operandText, int32_t(sizeof p.operandText), "\"SetDac\" Event Equation:");
  }
}

void DoEdit_ProtProcs() {
  if (ProtocolEvent* e = Current(Value_EventKind)) {
    ValueParams& p = Params_ProtBase<ValueParams>(e);
    EditOperand(p.operation, 27, 28, p.operandText, int32_t(sizeof p.operandText), "\"SetValue\" Event Equation:");
  }
}

void DoEditEquation_ProtProcs() {
  if (ProtocolEvent* e = Current(TraceBuffer_EventKind)) {
    TraceBufferParams& p = Params_ProtBase<TraceBufferParams>(e);
    // TraceBuffer has no operation choice, so its equation is always edited.
    EditEquation_ProtProcs("\"TraceBuffer\" Event Equation:", p.equation, int32_t(sizeof p.equation));
  }
}

void CheckMaxDigBits_ProtProcs() {
  // The highest bit is held between 0 and 15 to fit the 16 entries.
  int32_t top = State_StimBase.MaxDigOutBit;
  if (top < 0) top = 0;
  if (top > 15) top = 15;
  // Every entry is cleared first; only 0 to top get "Dig-" and their number. With MaxDigOutBit 7:
  // Dig-0 to Dig-7 and 8 boxes; with -1: only Dig-0 and 1 box.
  for (int32_t i = 0; i < 16; ++i) {
    DigChannelEntries_ProtProcs[i][0] = 0;
    if (i <= top) {
      Assign_Strings(StrOut(DigChannelEntries_ProtProcs[i]), "Dig-");
      Integer_Decode(i, StrOut(DigChannelEntries_ProtProcs[i]), 0);
    }
  }
  DigBitBoxes_ProtProcs = top + 1;
  RedrawItem_ProtHooks("DigChannel");
}
