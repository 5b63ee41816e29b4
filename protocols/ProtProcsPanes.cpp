// The editor's activation, the Series/Sweep pane (sequence pop-up, "Edit
// PGF Template", break keys), the Analysis pane (method mode and "Edit")
// and the AD channel names of the IF channel lists.
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

// Each default hook below only appends a text of the call to Calls_ProtHooks, so a run with no
// layer installed still leaves a record of what was asked.
void Note(const std::string& call) { Calls_ProtHooks.push_back(call); }

// The two procedures are dropped and only the flags are written, as 0 or 1, so Activate_ProtProcs
// notes "SetCopyPasteProcs(1,1)".
void NoteCopyPaste(bool copyOn, ProtPlainProc, bool pasteOn, ProtPlainProc) {
  Note("SetCopyPasteProcs(" + std::to_string(copyOn) + "," + std::to_string(pasteOn) + ")");
}
bool NoOptionCopy() { return false; }
// A null sequence is noted as "UpdateSeqPool()".
void NoteSequence(Stimulation* sequence) {
  Note(std::string("UpdateSeqPool(") + (sequence ? sequence->EntryName : "") + ")");
}
void NoteShowItem(const char* key, bool show) { Note(std::string("ShowItem(") + key + "," + std::to_string(show) + ")"); }
void NoteAnalysisFront() { Note("AnalysisToFront"); }

// The current event only when it is a Series or Sweep event, else null; the procedures below check
// it before reading SeriesParams, so no other kind's parameters are read through that layout.
ProtocolEvent* SeriesOrSweep() {
  ProtocolEvent* e = Event_ProtBase;
  return e && (e->kind == Series_EventKind || e->kind == Sweep_EventKind) ? e : nullptr;
}

// The same guard for AnalysisParams: null unless the current event is an Analysis event.
ProtocolEvent* Analysis() {
  ProtocolEvent* e = Event_ProtBase;
  return e && e->kind == Analysis_EventKind ? e : nullptr;
}

}  // namespace

void (*SetCopyPasteProcs_ProtProcs)(bool copyOn, void (*copy)(), bool pasteOn, void (*paste)()) = NoteCopyPaste;
bool (*OptionCopy_ProtProcs)() = NoOptionCopy;
void (*SelectSequence_ProtProcs)(Stimulation* sequence) = NoteSequence;
void (*ShowItem_ProtProcs)(const char* key, bool show) = NoteShowItem;
void (*AnalysisToFront_ProtProcs)() = NoteAnalysisFront;
int32_t PgfListField_ProtProcs = 0;

void Activate_ProtProcs() { SetCopyPasteProcs_ProtProcs(true, ToClipboard_112, true, FromClipboard_ProtASCII); }

// ---- Series and Sweep --------------------------------------------------------------------------------------------

void DoPgfList_ProtProcs() {
  // Mode 1 leaves the pop-up untouched; every other mode resets it, but only mode 3 goes on to
  // change the event.
  const int32_t mode = SelectionMode_ProtHooks();
  if (mode == 1) return;
  // The chosen entry is taken before the field goes back to 0 below.
  int32_t a = PgfListField_ProtProcs;
  PgfListField_ProtProcs = 0;  // the pop-up shows its neutral entry again
  RedrawItem_ProtHooks("PGFList");
  ProtocolEvent* e = SeriesOrSweep();
  if (mode != 3 || !e || a <= 0) return;
  // An entry above 32 asks for the index; a typed 0 or less cancels, and a typed 40 selects pool
  // sequence 40.
  if (a > 32) {
    a = Number_Alert("Index of PGF-template to select:", 0);
    if (a <= 0) return;
  }
  Stimulation* chosen = GetIndexedSequence_PgfDialog(a);
  // An index with no sequence gives an alert line such as "Sequence-40 not found." and leaves the
  // event unchanged.
  if (!chosen) {
    char line[64] = "Sequence-";
    Integer_Decode(a, line, 0);
    Concat_Strings(line, " not found.");
    WriteAlertLine_TermIO(line);
    return;
  }
  SeriesParams& p = Params_ProtBase<SeriesParams>(e);
  // The event's sequence name is replaced, then the name field and the event list are redrawn so
  // both show it.
  Assign_Strings(p.sequence, StrIn::C(chosen->EntryName));
  RedrawItem_ProtHooks("PGFName");
  UpdateEvents_ProtHooks(true);
}

void DoEditPgf_ProtProcs() {
  ProtocolEvent* e = SeriesOrSweep();
  if (!e) return;
  SeriesParams& p = Params_ProtBase<SeriesParams>(e);
  // A sequence name may fill all 32 characters of the event without a NUL;
  // it is read through a copy, never cut in the event itself.
  char sequence[sizeof p.sequence + 1];
  Assign_Strings(sequence, p.sequence);
  if (sequence[0] == 0) {
    OK_Alert("PGF-sequence not defined!");
    return;
  }
  Stimulation* found = FindSequence_PgfProcs(sequence);
  if (!found) {
    char message[96] = "PGF-sequence not found: ";
    Concat_Strings(message, sequence);
    OK_Alert(message);
    return;
  }
  // The sequence is made current before the switch, so the pulse generator editor opens on it.
  SelectSequence_ProtProcs(found);
  SwitchToPGF_ProtProcs();
}

void DoPGFBreakKey_ProtProcs() {
  if (SelectionMode_ProtHooks() != 3) return;
  ProtocolEvent* e = SeriesOrSweep();
  if (!e) return;
  // Both the text and the eight keys are rewritten; the list is redrawn too, since an event's text
  // includes its break keys.
  BreakKeyNameToKeys_ProtProcs(Params_ProtBase<SeriesParams>(e));
  RedrawItem_ProtHooks("PGFBreakKey");
  RedrawItem_ProtHooks("List");
}

void BreakKeyNameToKeys_ProtProcs(SeriesParams& params) {
  BreakKeyNameToKeys_ProtProcs(StrOut(params.breakKeyText, sizeof params.breakKeyText - 1), params.breakKeys);
}

void BreakKeyNameToKeys_ProtProcs(StrOut text, ProtKey keys[8]) {
  // All eight keys are emptied first, so the slots after the last recognised key stay empty.
  for (int32_t k = 0; k < 8; ++k) InvalidateKey_ProtProcs(keys[k]);
  char names[80];
  // The names are read from a copy because text is cleared and rewritten below; at most 79
  // characters are read.
  Assign_Strings(StrOut(names, sizeof names - 1), StrIn(text));
  const int32_t n = Length_Strings(names);
  int32_t found = 0;
  // Splits at commas and stops after eight keys, dropping later pieces; "x,,y" yields the pieces
  // "x" and "y", the empty one between the commas passed over.
  for (int32_t start = 0; start < n && found < 8;) {
    int32_t end = start;
    while (end < n && names[end] != ',') ++end;
    if (end > start) {
      char piece[80];
      std::memcpy(piece, names + start, size_t(end - start));
      piece[end - start] = 0;
      int32_t pos = 0;
      ProtKey key = DecodeKey_ProtEncode(pos, StrIn::C(piece));
      // A lone character that names no key is that character's key.
      if (!ValidateKey_ProtProcs(key) && end - start == 1) key = ProtKey{2, uint8_t(piece[0])};
      // A piece that still gives no valid key is dropped without a message.
      if (ValidateKey_ProtProcs(key)) keys[found++] = key;
    }
    start = end + 1;
  }
  // The names are those the reader above takes back, so the text keeps its
  // keys through the protocol file.
  Clear_Strings(text);
  bool first = true;
  for (int32_t k = 0; k < found; ++k) {
    char name[40] = "";
    AppendKey_MacrosTools(keys[k].kind, keys[k].character, 0, false, true, false, name);
    // A key whose macro name comes back empty stays in keys but is left out of the text; the comma
    // is written only between names actually written.
    if (name[0] == 0) continue;
    if (!first) Concat_Strings(text, ",");
    Concat_Strings(text, StrIn::C(name));
    first = false;
  }
}

// ---- Analysis ---------------------------------------------------------------------------------------------------

void SetOnline_ProtProcs() {
  if (SelectionMode_ProtHooks() == 1) return;
  ProtocolEvent* e = Analysis();
  if (!e) return;
  // The method's name and its editor only matter for "Use Given Method".
  const bool given = Params_ProtBase<AnalysisParams>(e).methodMode == 1;
  for (const char* key : {"AnalysisEdit", "AnalysisName", "AnalysisNameH"}) {
    ShowItem_ProtProcs(key, given);
    RedrawItem_ProtHooks(key);
  }
  RedrawItem_ProtHooks("AnalysisMode");
  UpdateEvents_ProtHooks(true);
}

void DoEditOnline_ProtProcs() {
  ProtocolEvent* e = Analysis();
  if (!e) return;
  AnalysisParams& p = Params_ProtBase<AnalysisParams>(e);
  // The name is terminated in place at its last byte before being read as a C string.
  p.methodName[sizeof p.methodName - 1] = 0;
  if (p.methodName[0] == 0) {
    OK_Alert("Analysis name is undefined.");
    return;
  }
  // A known method is selected and its window brought to the front; an unknown one gives an alert
  // naming it in quotes.
  if (!SelectAnalysis_PgfHooks(StrIn::C(p.methodName))) {
    char message[128] = "Analysis \"";
    Concat_Strings(message, StrIn::C(p.methodName));
    Concat_Strings(message, "\" not found.");
    OK_Alert(message);
    return;
  }
  AnalysisToFront_ProtProcs();
}

// ---- channel lists ----------------------------------------------------------------------------------------------

void UpdateAdcMenu_ProtProcs(int32_t list) {
  // Any list other than 0 or 1 is ignored.
  if (list < 0 || list > 1) return;
  ChannelMenu_ProtProcs& menu = IfChannelLists_ProtProcs[list].menu;
  // Entries 1 to 16 become "AD-0" to "AD-15", all enabled; entries past the sixteenth are not
  // touched.
  for (int32_t i = 0; i < 16; ++i) {
    Assign_Strings(menu.texts[i], "AD-");
    Integer_Decode(i, menu.texts[i], 0);
    menu.enabled[i] = true;
  }
  // The amplifier's monitor inputs carry the monitor's name.
  const char* voltage = nullptr;
  // Program kind 2 names the voltage monitor "E-mon", kinds 0 and 1 "V-mon"; any other kind keeps
  // the plain AD names.
  if (ProgramKind_StimBase == 2) {
    voltage = "E-mon";
  } else if (ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1) {
    voltage = "V-mon";
  }
  if (!voltage) return;
  // Inputs outside 0..15 are passed over; when both name the same input, the voltage name wins
  // because it is written last.
  const int32_t current = Settings_Setup.CurrentIn, volts = Settings_Setup.VoltageIn;
  if (current >= 0 && current < 16) Assign_Strings(menu.texts[current], "I-mon");
  if (volts >= 0 && volts < 16) Assign_Strings(menu.texts[volts], StrIn::C(voltage));
}
