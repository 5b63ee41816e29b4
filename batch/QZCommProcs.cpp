// Protocols, sequences, the data tree's entries and the user's lock-out,
// as a controller commands them.
#include "batch/QZCommProcs.h"

#include <cstring>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "config_window/SetupDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/MacEnv.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/MarkerProcs.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "acquisition/StimGen.h"
#include "analysis/OnlineRun.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The text the about box shows under the version.
constexpr const char* kRightsNotice = "Electrochemistry workstation";

// The menu state saved by the first DisableUserActions; valid until EnableUserActions restores it.
bool menuStateIsValid = false;
uint8_t oldMenuState = 0;

// The default ignores the analysing flag, calls ShowSelection_ProtRunProcs when it is installed,
// and always reports success.
bool LeastShowSelection(bool) {
  if (ShowSelection_ProtRunProcs != nullptr) ShowSelection_ProtRunProcs();
  return true;
}
void LeastUpdateParameters() {}
// The marker's index is discarded.
bool LeastAddMarker(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text, StrOut message) {
  int32_t index = 0;
  return AddMarker_MarkerProcs(kind, number, time, text, index, message);
}

// Appends to the reply, so it follows whatever StartReply_BatchComm put there.
void Reply(const char* word) { Concat_Strings(OutputString_BatchComm, StrIn::C(word)); }

// The busy check: TRUE (after its word) while an acquisition or a protocol runs.
bool Busy() {
  if (State_StimBase.Acquiring) {
    Reply("status_acquiring");
    return true;
  }
  if (State_StimBase.ProtocolRunning) {
    Reply("status_executing");
    return true;
  }
  return false;
}

// The pool sequence of that name, letter case ignored.
Stimulation* FindSequence(const char* name) {
  for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i) {
    auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, i));
    if (sequence != nullptr && EqualCap_Strings(sequence->EntryName, StrIn::C(name))) return sequence;
  }
  return nullptr;
}

bool FileOpen() { return CurrTree_TreeTools.DataFile.isOpen && CurrTree_TreeTools.PulsedRoot != nullptr; }

// The target path: group, series, sweep and trace positions, then the
// level; the record at the level. FALSE after an error or the no-file word.
bool ReadTarget(void*& record, int32_t& level) {
  record = nullptr;
  int32_t pos[4] = {0, 0, 0, 0};
  for (int32_t& p : pos)
    if (!GetNextNumber_BatchComm(1, INT32_MAX, p)) return false;
  if (!GetNextNumber_BatchComm(0, 4, level)) return false;
  if (!FileOpen()) {
    Reply("invalid (no file)");
    return false;
  }
  void* r = CurrTree_TreeTools.PulsedRoot;
  for (int32_t l = 1; l <= level && r != nullptr; ++l) r = Get_Tree(r, pos[l - 1]);
  if (r == nullptr) {
    Error_BatchComm = 2;
    return false;
  }
  record = r;
  return true;
}

// The label or text field a level keeps (level 0 the root text).
StrOut LabelField(void* record, int32_t level) {
  switch (level) {
    case 0: return static_cast<RootRecord*>(record)->RootText;
    case 1: return static_cast<GroupRecord*>(record)->GroupLabel;
    case 2: return static_cast<SeriesRecord*>(record)->SeriesLabel;
    case 3: return static_cast<SweepRecord*>(record)->SweepLabel;
    default: return static_cast<TraceRecord*>(record)->TraceLabel;
  }
}

// The comment field of a level; high -1 for the levels without one.
StrOut CommentField(void* record, int32_t level) {
  switch (level) {
    case 0: return static_cast<RootRecord*>(record)->RootText;
    case 1: return static_cast<GroupRecord*>(record)->GroupText;
    case 2: return static_cast<SeriesRecord*>(record)->SeriesComment;
    default: return StrOut(nullptr, -1);
  }
}

void QuotedField(StrOut field) {
  const std::string text(field.s, size_t(Length_Strings(field)));
  Reply(("\"" + text + "\"").c_str());
}

// Reads the text (up to 400 characters) of SetLabel and SetComment.
bool ReadText(char (&text)[401]) {
  if (Error_BatchComm != 0) return false;
  if (!GetArgument_QZCommIO(text, 400)) {
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

// Gives each name (at most 32 characters) quoted and comma-separated, such as "A","B". An empty
// tree leaves the reply with only its prefix.
void QuotedNames(void* root, bool protocols) {
  std::string list;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    void* r = Get_Tree(root, i);
    if (r == nullptr) continue;
    const char* name = protocols ? static_cast<ProtocolRecord*>(r)->name : static_cast<Stimulation*>(r)->EntryName;
    const size_t n = strnlen(name, 32);
    if (!list.empty()) list += ",";
    list += "\"" + std::string(name, n) + "\"";
  }
  Reply(list.c_str());
}

// SelectSequence and ExecuteSequence: the named sequence made current;
// NIL after its reply.
Stimulation* Select(const char* command, bool execute) {
  StartReply_BatchComm(StrIn::C(command));
  char name[33];
  if (!ReadName_QZCommIO(name, 32)) return nullptr;
  if (!(execute && RunAcq_ProtRun.imagingState != 0) && Busy()) return nullptr;
  Stimulation* sequence = FindSequence(name);
  if (sequence == nullptr) {
    Reply("not_found");
    return nullptr;
  }
  UpdateSeqPool_ControlDialog(sequence);
  if (GetCurrentSequence_PgfDialog() != sequence) {
    Reply("failed");
    return nullptr;
  }
  return sequence;
}

}  // namespace

// The defaults run when the program top installs nothing else.
const QZCommProcsServices DefaultServices_QZCommProcs = {LeastShowSelection, LeastUpdateParameters, LeastAddMarker};
QZCommProcsServices Services_QZCommProcs = DefaultServices_QZCommProcs;

void InitModule_QZCommProcs() {
  menuStateIsValid = false;
  oldMenuState = 0;
}

// Names of up to 40 characters. The protocol runs by its entry number, and ExecProtocol's message
// is not sent on.
void ExecuteProtocol_QZCommProcs() {
  StartReply_BatchComm("ExecuteProtocol  ");
  char name[41];
  if (!ReadName_QZCommIO(name, 40) || Busy()) return;
  ProtocolRecord* protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(name, protocol, 0) || protocol == nullptr) {
    Reply("not_found");
    return;
  }
  char message[256] = "";
  Reply(ExecProtocol_ControlDialog(GetEntry_Tree(protocol), message) ? "Done" : "failed");
}

void SelectSequence_QZCommProcs() {
  if (Select("SelectSequence  ", false) != nullptr) Reply("Done");
}

void ExecuteSequence_QZCommProcs() {
  Stimulation* sequence = Select("ExecuteSequence  ", true);
  if (sequence == nullptr) return;
  Reply(StartSeq_ProtRun(sequence, true, true) ? "Done" : "failed");
}

// The order of checks is name, busy, not_found, then last_entry, so the pool is never emptied.
// After the delete, the stimulus generator is invalidated, the pool is marked changed, and its
// scroll and cartoon are refreshed.
void DeleteSequence_QZCommProcs() {
  StartReply_BatchComm("DeleteSequence  ");
  char name[33];
  if (!ReadName_QZCommIO(name, 32) || Busy()) return;
  Stimulation* sequence = FindSequence(name);
  if (sequence == nullptr) {
    Reply("not_found");
    return;
  }
  if (Entries_Tree(PgfPoolRoot_PgfBase) <= 1) {
    Reply("last_entry");
    return;
  }
  void* record = sequence;
  Delete_Tree(PgfPoolTree_PgfBase, record);
  InvalidateSeq_StimGen();
  State_StimBase.PgfChanged = true;
  DoBeginSeqScroll_ControlDialog();
  UpdateCartoon_PgfBase();
  Reply("Done");
}

// Matched regardless of case. An unknown word is answered "not_found", not as a syntax error.
void HardwareAccess_QZCommProcs() {
  StartReply_BatchComm("HardwareAccess  ");
  char word[33];
  if (!ReadName_QZCommIO(word, 32) || Busy()) return;
  if (EqualCap_Strings(word, "OPEN")) State_StimBase.HardwareAccessAllowed = true;
  else if (EqualCap_Strings(word, "CLOSE")) State_StimBase.HardwareAccessAllowed = false;
  else {
    Reply("not_found");
    return;
  }
  Reply("Done");
}

void ListProtocols_QZCommProcs() {
  StartReply_BatchComm("ListProtocols  ");
  QuotedNames(ProtocolRoot_ProtBase, true);
}

void ListSequences_QZCommProcs() {
  StartReply_BatchComm("ListSequences  ");
  QuotedNames(PgfPoolRoot_PgfBase, false);
}

// Entry numbers of the selected group, series, sweep and trace, 0 where none is selected, then the
// level. For example, group 2 and series 1 selected at level 2 give "2,1,0,0,2".
void TargetText_QZCommProcs(StrOut text) {
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  void* records[4] = {s.Group, s.Series, s.Sweep, s.Trace};
  std::string t;
  for (void* r : records) t += std::to_string(r != nullptr ? GetEntry_Tree(r) : 0) + ",";
  t += std::to_string(s.Level);
  Assign_Strings(text, StrIn::C(t.c_str()));
}

void GetTarget_QZCommProcs() {
  StartReply_BatchComm("GetTarget  ");
  if (!FileOpen()) {
    Reply("invalid (no file)");
    return;
  }
  char text[80];
  TargetText_QZCommProcs(text);
  Reply(text);
}

// The selection changes through NewSelection_DataHooks before show is looked at. analyse only
// counts when show is TRUE, and offline analysis runs only for a trace target (level 4) with a
// series and sweep selected.
void SetTarget_QZCommProcs() {
  StartReply_BatchComm("SetTarget  ");
  void* record = nullptr;
  int32_t level = 0;
  if (!ReadTarget(record, level)) return;
  char show[33], analyse[33];
  if (!ReadName_QZCommIO(show, 32) || !ReadName_QZCommIO(analyse, 32)) return;
  if (NewSelection_DataHooks != nullptr) NewSelection_DataHooks(record, true);
  if (EqualCap_Strings(show, "TRUE")) {
    const bool analysing = EqualCap_Strings(analyse, "TRUE");
    if (!Services_QZCommProcs.showSelection(analysing)) {
      Reply("failed");
      return;
    }
    const TreeSelection& s = CurrTree_TreeTools.Selection;
    if (analysing && level == 4 && s.Series != nullptr && s.Sweep != nullptr)
      OfflineAnalysis_OnlineRun(s.Series, s.Sweep, s.Stim, true, true);
  }
  Reply("Done");
}

// The number of children of the target; 0 for a trace.
void GetChildren_QZCommProcs() {
  StartReply_BatchComm("GetChildren  ");
  void* record = nullptr;
  int32_t level = 0;
  if (!ReadTarget(record, level)) return;
  Reply(std::to_string(Entries_Tree(record)).c_str());
}

void GetLabel_QZCommProcs() {
  StartReply_BatchComm("GetLabel  ");
  void* record = nullptr;
  int32_t level = 0;
  if (!ReadTarget(record, level)) return;
  QuotedField(LabelField(record, level));
}

// The tree window and parameters are refreshed even when reading the target or text failed.
void SetLabel_QZCommProcs() {
  StartReply_BatchComm("SetLabel  ");
  void* record = nullptr;
  int32_t level = 0;
  char text[401];
  if (ReadTarget(record, level) && ReadText(text)) {
    Assign_Strings(LabelField(record, level), text);
    Reply("Done");
  }
  if (UpdateTreeWindow_DataHooks != nullptr) UpdateTreeWindow_DataHooks();
  Services_QZCommProcs.updateParameters();
}

void GetComment_QZCommProcs() {
  StartReply_BatchComm("GetComment  ");
  void* record = nullptr;
  int32_t level = 0;
  if (!ReadTarget(record, level)) return;
  const StrOut field = CommentField(record, level);
  if (field.high < 0) {
    Error_BatchComm = 2;
    return;
  }
  QuotedField(field);
}

void SetComment_QZCommProcs() {
  StartReply_BatchComm("SetComment  ");
  void* record = nullptr;
  int32_t level = 0;
  char text[401];
  if (ReadTarget(record, level) && ReadText(text)) {
    const StrOut field = CommentField(record, level);
    if (field.high < 0) {
      Error_BatchComm = 2;
    } else {
      Assign_Strings(field, text);
      Reply("Done");
    }
  }
  Services_QZCommProcs.updateParameters();
}

void SetPulseMode_QZCommProcs() {
  StartReply_BatchComm("SetPulseMode  ");
  char word[33];
  if (!ReadName_QZCommIO(word, 32)) return;
  // The potentiostats of this system have no pulse setting of their own:
  // the word is only checked.
  static const char* const kModes[] = {"NOPULSE", "SINGLE", "DOUBLE", "RAMP", "SERIES", "NOISE"};
  for (const char* mode : kModes) {
    if (EqualCap_Strings(word, StrIn::C(mode))) {
      Reply("Done");
      return;
    }
  }
  Error_BatchComm = 1;
}

// The folder check comes before StartReply_BatchComm, so a denied save gets the error reply alone.
// The save then runs without questions or notices, and both settings are put back as found.
void SavePgfPool_QZCommProcs() {
  char resolved[256];
  if (!InsideFolders_QZCommIO(Settings_Setup.PgfFile, resolved)) {
    ErrorReply_BatchComm("error_access_denied");
    return;
  }
  StartReply_BatchComm("SavePgfPool  ");
  const bool interactive = State_StimBase.Interactive;
  const bool suppress = SuppressWrite_QZCommIO;
  State_StimBase.Interactive = false;
  SuppressWrite_QZCommIO = true;
  const bool ok = Save_PgfPool();
  SuppressWrite_QZCommIO = suppress;
  State_StimBase.Interactive = interactive;
  Reply(ok ? "Done" : "ioerror");
}

// Assign replaces the whole reply. The version text is taken up to 40 characters.
void GetVersion_QZCommProcs() {
  std::string reply = "Version " + std::string(TextVersion_StimBase, strnlen(TextVersion_StimBase, 40)) + ", " +
                      kRightsNotice;
  Assign_Strings(OutputString_BatchComm, StrIn::C(reply.c_str()));
}

// Leaves the setup dialog and switches to the oscilloscope window. The two flags are set on every
// call; only the menu state is saved once.
void DisableUserActions_QZCommProcs() {
  if (Dialog_SetupDialog.open) ExitDialog_SetupDialog();
  ToOsci_WindowSwitch();
  State_StimBase.UserActionsDisabled = true;
  State_StimBase.SetupReadOnly = true;
  // A second lock-out keeps the state the first saved: saved again, the
  // menus would stay disabled after "EnableUserActions".
  if (menuStateIsValid) return;
  DisableAll_ModMenus(oldMenuState, false, true);
  menuStateIsValid = true;
}

// Menus are re-enabled only when a saved state exists. SetupReadOnly is handed to
// SetupReadOnly_FileIO rather than cleared here.
void EnableUserActions_QZCommProcs() {
  if (menuStateIsValid) {
    menuStateIsValid = false;
    ReEnableAll_ModMenus(oldMenuState, true);
  }
  State_StimBase.UserActionsDisabled = false;
  SetupReadOnly_FileIO();
}

// Sent only with BatchCommSync on and a data file open. With replace TRUE, a waiting
// "TargetSelected" line in polling mode gives way to this one. The 96-byte text holds the
// 16-character prefix and a target of up to 79 characters.
void NotifyExternal_QZCommProcs() {
  if (!Settings_Setup.BatchCommSync || !FileOpen()) return;
  char text[96] = "TargetSelected  ";
  char target[80];
  TargetText_QZCommProcs(target);
  Concat_Strings(text, target);
  WriteToOutFile_QZCommIO(text, true, -1);
}
