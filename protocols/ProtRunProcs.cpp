/*
 * Carries out the protocol events that act outside the runner itself.
 * NonBlockingEvent_ProtRunProcs and BlockingEvent_ProtRunProcs switch on event->kind, take each
 * kind's parameter area through Params_ProtBase and hand it to a per-kind procedure. That
 * procedure edits Settings_Setup, the selection in CurrTree_TreeTools, the data file, the display,
 * the pulse generator values or the digital lines. Links to parts that are not always present are
 * procedure variables; their defaults record the call in Calls_ProtHooks or answer with nothing.
 * Both dispatchers run InitModule_ProtRunProcs first, and the If…Event procedures answer the
 * runner's condition operands.
 */
#include "protocols/ProtRunProcs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "core/IOBase.h"
#include "core/OSLayer.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "iocontrol/IOControls.h"
#include "numerics/LongMath.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRunHooks.h"
#include "serial_io/SerialDialog.h"
#include "protocols/ProtDeviceParams.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

// Guards InitModule_ProtRunProcs so that its dependencies are initialised only once.
bool initialized = false;

void Note(std::string call) { Calls_ProtHooks.push_back(std::move(call)); }

void NoSwitch(int32_t window) { Note("ListSwitch(" + std::to_string(window) + ")"); }
bool NoBatch() { return false; }
int32_t FirstConnection() { return 0; }
void NoSend(int32_t connection, StrIn line) {
  Note("SendToBatch(" + std::to_string(connection) + "," + std::string(line.s) + ")");
}
// With this default no batch line ever arrives, so IfBatchEvent with empty text is FALSE before
// any inversion.
void NothingReceived(StrOut line) { Clear_Strings(line); }
// Records the name ExportEvent_ProtRunProcs has just stored, so the note shows which file the
// export would write.
void NoteExport() { Note(std::string("DoExport(") + ExportFileName_ProtRunProcs + ")"); }
void NoteShow() { Note("ShowSelection"); }
void NoteClearGraphs() { Note("ClearGraphs"); }
// The default marker always succeeds; ",solution" is noted when the marker comes with a solution
// change.
bool NoteMarker(StrIn text, bool solutionChange, StrOut errorText) {
  Clear_Strings(errorText);
  Note(std::string("AddMarker(") + text.s + (solutionChange ? ",solution)" : ")"));
  return true;
}

void NoteSolChanger(ProtocolEvent*, StrOut) { Note("ExecuteSolChangerEvent"); }

FileTrees& T() { return CurrTree_TreeTools; }

// The selection's record at a data-tree level (0 root .. 4 trace).
void* SelectedAt(int32_t level) {
  const TreeSelection& s = T().Selection;
  switch (level) {
    case 0: return s.Root ? s.Root : T().PulsedRoot;
    case 1: return s.Group;
    case 2: return s.Series;
    case 3: return s.Sweep;
    case 4: return s.Trace;
    default: return nullptr;
  }
}

// One element of the export target text from pos: "+n", "-n", n or 0
// applied to index. FALSE when the element is no number; end: nothing
// more to read.
bool GetTargetEntry_17(const char* text, int32_t& pos, int32_t& index, bool& end) {
  while (text[pos] == ' ' || text[pos] == ',') ++pos;
  // Trailing spaces or commas count as the end, so "3, " reads as one element.
  end = text[pos] == 0;
  if (end) return true;
  int32_t sign = 0;
  if (text[pos] == '+' || text[pos] == '-') sign = text[pos++] == '-' ? -1 : 1;
  // A sign must be followed by a digit; "+" alone or "-x" fails.
  if (text[pos] < '0' || text[pos] > '9') return false;
  int64_t n = 0;
  while (text[pos] >= '0' && text[pos] <= '9') {
    // Accumulation stops once n reaches 1000000, so long digit runs stay below 10000000 and fit
    // the int32 result.
    if (n < 1000000) n = n * 10 + (text[pos] - '0');
    ++pos;
  }
  // A digit run must end at a separator or the text's end; "3a" is rejected.
  if (text[pos] != 0 && text[pos] != ' ' && text[pos] != ',') return false;
  if (sign != 0) {
    // A signed element moves the index, a nonzero plain number replaces it, and a plain 0 keeps
    // it. For example, with index 4, "-1" gives 3, "7" gives 7 and "0" leaves 4.
    index += int32_t(sign * n);
  } else if (n != 0) {
    index = int32_t(n);
  }
  return true;
}

// The record the export target text names; NIL when an element is no
// number or names no record.
void* ExportTarget(const char* text) {
  void* record = T().PulsedRoot;
  if (!record) return nullptr;
  int32_t pos = 0;
  // Each level starts from the entry of the record selected there, so elements are relative to the
  // selection. With group 2 and series 3 selected, "+0,-1" walks to group 2 and then series 2, and
  // it stops there because the text ends.
  for (int32_t level = 1; level <= 4; ++level) {
    void* present = SelectedAt(level);
    // A level with nothing selected starts at 0, so only a plain number or a positive offset can
    // name a record there.
    int32_t index = present ? GetEntry_Tree(present) : 0;
    bool end = false;
    if (!GetTargetEntry_17(text, pos, index, end)) return nullptr;
    // Text made only of separators ends at level 1 and yields the PulsedRoot itself.
    if (end) break;
    record = Get_Tree(record, index);
    if (!record) return nullptr;
  }
  return record;
}

// The target identifier of the selection: group, then series, sweep and
// trace numbers as deep as the selection goes, joined by "_".
void AppendTargetID(char* name, int32_t capacity) {
  const TreeSelection& s = T().Selection;
  void* records[4] = {s.Group, s.Series, s.Sweep, s.Trace};
  // The selection level is clamped to 1..4, so a root-level selection still contributes its group
  // when one is set.
  const int32_t deepest = std::max(1, std::min(4, s.Level));
  for (int32_t level = 1; level <= deepest; ++level) {
    // Numbering stops at the first level without a record. Group 1, series 2 and sweep 3 at Level
    // 3 append "1_2_3".
    if (!records[level - 1]) break;
    if (level > 1) Concat_Strings(StrOut(name, capacity - 1), "_");
    Integer_Decode(GetEntry_Tree(records[level - 1]), StrOut(name, capacity - 1), 0);
  }
}

bool AllowFileAccess_18(bool inSeries) {
  // The acquisition check comes first, so a file is refused during acquisition even outside a
  // series.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot access files while acquiring... ");
    return false;
  }
  if (inSeries) {
    WriteAlertLine_TermIO("Cannot create a new file within a Series... ");
    return false;
  }
  return true;
}

bool DataFileOpen() { return T().DataFile.isOpen; }

bool Contains(const char* line, StrIn text) { return std::strstr(line, text.s) != nullptr; }

bool SetOsci(SetOsciParams& p) {
  bool menus = false;
  if (p.setTraces) {
    for (int32_t slot = 1; slot <= 32; ++slot) {
      // Slots 1..16 read word 0 and slots 17..32 read word 1, bit (slot-1) mod 16; slot 18 reads
      // bit 1 of word 1.
      const uint16_t word = static_cast<uint16_t>(p.traceSet[slot <= 16 ? 0 : 1]);
      const bool show = (word >> ((slot - 1) % 16)) & 1;
      uint16_t& kind = Settings_Setup.DrawKind[slot];
      // Only bit 0 of DrawKind, the shown flag, changes; all other drawing bits are kept.
      kind = show ? (kind | 1u) : (kind & ~1u);
    }
    menus = true;
    State_Display.firstShownSlot = 0;
    // The scan runs over slots 1..36, so a slot from 33 to 36 shown earlier can still be the
    // first; none shown leaves 0.
    for (int32_t slot = 1; slot <= 36; ++slot) {
      if (Settings_Setup.DrawKind[slot] & 1u) {
        State_Display.firstShownSlot = slot;
        break;
      }
    }
  }
  // Each of these settings is three-state: 0 leaves it alone, 1 sets it, and any other value
  // clears it.
  if (p.overlaySweeps != 0) {
    Settings_Setup.OverlaySweeps = p.overlaySweeps == 1;
    // Switching sweep overlay off also ends series overlay, which cannot stay on alone.
    if (!Settings_Setup.OverlaySweeps) Settings_Setup.OverlayAll = false;
    UpdateOverlays_OsciDialog();
    // An overlay change cancels a menu update requested by the trace set. A later zero, leak or
    // info change asks for the update again, so the order of these blocks decides whether
    // UpdateMenus is noted.
    menus = false;
  }
  if (p.overlaySeries != 0) {
    Settings_Setup.OverlayAll = p.overlaySeries == 1;
    UpdateOverlays_OsciDialog();
    menus = false;
  }
  if (p.subtractZero != 0) {
    Settings_Setup.SubtractZero = p.subtractZero == 1;
    FlushTraces_Display();
    menus = true;
  }
  if (p.subtractLeak != 0) {
    Settings_Setup.SubtractLeak = p.subtractLeak == 1;
    FlushTraces_Display();
    menus = true;
  }
  if (p.showLeak != 0) {
    Settings_Setup.ShowLeak = p.showLeak == 1;
    menus = true;
  }
  if (p.showInfo != 0) {
    Settings_Setup.ShowTreeInfo = p.showInfo == 1;
    menus = true;
  }
  if (p.wipeOsci) Erase_Display(true, true);
  if (p.wipeAnalysis) ClearGraphs_ProtRunProcs();
  // Only a note is recorded; no timer is touched here.
  if (p.resetTimer) Note("ResetTimer");
  if (menus) Note("UpdateMenus");
  return true;
}

// Solutions are kept per amplifier when "ShowSol" is 2, else in the first
// entries; a marker's result is the event's.
bool Solutions(SolutionsParams& p, StrOut errorText) {
  // ShowSol 2 with amplifier 3 stores into entry 3; amplifier 9, or any other ShowSol, stores into
  // entry 0.
  const int32_t entry = Settings_Setup.ShowSol == 2 && p.amplifier < 8 ? p.amplifier : 0;
  if (p.internalGiven) Settings_Setup.IntSols[entry] = p.internalSolution;
  if (p.externalGiven) Settings_Setup.ExtSols[entry] = p.externalSolution;
  bool ok = true;
  if (p.markerGiven) {
    char text[81];
    // The 80-byte marker field need not be terminated, so it is copied and terminated at 80.
    std::memcpy(text, p.markerText, 80);
    text[80] = 0;
    // The marker is flagged as a solution change when either solution was given with it.
    ok = AddMarker_ProtRunProcs(StrIn::C(text), p.internalGiven || p.externalGiven, errorText);
  }
  // The solution display is refreshed only when a solution changed, not for a marker alone.
  if (p.internalGiven || p.externalGiven) UpdateSolutions_IOControls(false, false);
  // ok is TRUE unless a marker was given and AddMarker failed.
  return ok;
}

// The label of the selected sweep, or of the next sweep to be acquired.
void SweepLabel(SweepLabelParams& p) {
  char label[81];
  std::memcpy(label, p.label, 80);
  label[80] = 0;
  if (p.selected) {
    SweepRecord* sweep = T().Selection.Sweep;
    // Labelling the selection needs a sweep selected at sweep level or deeper; otherwise the event
    // does nothing, silently.
    if (!sweep || T().Selection.Level < 3) return;
    // The whole field is cleared first, so no bytes of a longer old label remain after the new
    // one.
    std::memset(sweep->SweepLabel, 0, sizeof sweep->SweepLabel);
    Assign_Strings(sweep->SweepLabel, StrIn::C(label));
    if (UpdateTreeWindow_DataHooks) UpdateTreeWindow_DataHooks();
    Note("UpdateParameters");
  } else {
    // Without selected, the label waits in NextSweepLabel for the next sweep to be acquired.
    Assign_Strings(State_StimBase.NextSweepLabel, StrIn::C(label));
  }
}

}  // namespace

// Owning parts replace these links when they start; until then each default notes its call or
// answers with nothing.
void (*ListSwitch_ProtRunProcs)(int32_t) = NoSwitch;
bool (*BatchPollingSender_ProtRunProcs)() = NoBatch;
int32_t (*BatchConnection_ProtRunProcs)() = FirstConnection;
void (*SendToBatch_ProtRunProcs)(int32_t, StrIn) = NoSend;
void (*LastBatchLine_ProtRunProcs)(StrOut) = NothingReceived;
void (*DoExport_ProtRunProcs)() = NoteExport;
void (*ShowSelection_ProtRunProcs)() = NoteShow;
void (*ClearGraphs_ProtRunProcs)() = NoteClearGraphs;
bool (*AddMarker_ProtRunProcs)(StrIn, bool, StrOut) = NoteMarker;
void (*ExecuteSolChanger_ProtRunProcs)(ProtocolEvent*, StrOut) = NoteSolChanger;

// Holds the name of the last export file; the next export without a file name reuses its folder.
char ExportFileName_ProtRunProcs[256] = "";
bool ExportAutoOverwrite_ProtRunProcs = false;
bool ProtocolExport_ProtRunProcs = false;

// While these stay NIL, the matching event kinds are only noted and still report success.
LockInEventProc_ProtRunProcs ExecuteLockIn_ProtRunProcs = nullptr;
LockInEventProc_ProtRunProcs ExecuteDocuEvent_ProtRunProcs = nullptr;
LockInEventProc_ProtRunProcs ExecutePhotometry_ProtRunProcs = nullptr;
LockInEventProc_ProtRunProcs ExecuteOnlineEvent_ProtRunProcs = nullptr;

void InitModule_ProtRunProcs() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_ProtMacros();
  InitModule_OsciDialog();
  InitModule_IOControls();
  InitModule_FileIO();
  InitModule_TraceBuffer();
}

void NewSelection_ProtRunProcs(void* target) {
  TreeSelection& s = T().Selection;
  // A NIL target leaves the selection unchanged and calls no hook.
  if (!target) return;
  const int32_t level = GetLevel_Tree(target);
  void* chain[5] = {};
  // chain[level] receives the target and chain[0] the root. For a series at level 2, chain[1] is
  // its parent group.
  for (int32_t l = level; l >= 0; --l) chain[l] = GetAncestor_Tree(target, level - l);
  // Levels below the target take the first child each time, so selecting a series also selects its
  // sweep 1 and that sweep's trace 1.
  for (int32_t l = level + 1; l <= 4; ++l) chain[l] = Get_Tree(chain[l - 1], 1);
  s.Root = static_cast<RootRecord*>(chain[0]);
  s.Group = static_cast<GroupRecord*>(chain[1]);
  s.Series = static_cast<SeriesRecord*>(chain[2]);
  s.Sweep = static_cast<SweepRecord*>(chain[3]);
  s.Trace = static_cast<TraceRecord*>(chain[4]);
  s.Level = level;
  if (NewSelection_DataHooks) NewSelection_DataHooks(target, false);
}

bool ExportEvent_ProtRunProcs(ExportParams& params) {
  static const char* const kExtensions[3] = {".asc", ".itx", ".mat"};
  const int32_t format = Settings_Setup.ExportTarget;
  // ExportTarget values 0..2 pick a file format and its extension; any other value exports without
  // naming a file here.
  const bool withFile = format >= 0 && format <= 2;
  char target[81], file[81];
  std::memcpy(target, params.exportTarget, 80);
  std::memcpy(file, params.exportFile, 80);
  target[80] = file[80] = 0;
  // Empty target text exports the present selection; otherwise the named record becomes the
  // selection first.
  if (target[0] != 0) {
    void* record = ExportTarget(target);
    if (!record) {
      WriteAlertLine_TermIO("Export event: error defining target.");
      return false;
    }
    NewSelection_ProtRunProcs(record);
  }
  if (withFile) {
    char folder[256] = "";
    // The folder comes from the previous export file when there is one, otherwise from the data
    // file's path.
    if (ExportFileName_ProtRunProcs[0] != 0) {
      ExtractPath_IOBase(StrIn::C(ExportFileName_ProtRunProcs), StrOut(folder));
    } else {
      ExtractPath_IOBase(StrIn::C(T().FilePath), StrOut(folder));
    }
    if (file[0] != 0) {
      char name[256] = "";
      // A given file name goes through MakeAutoName_FileIO, which may refuse and so abort the
      // export.
      if (!MakeAutoName_FileIO(StrOut(name), StrIn::C(folder), StrIn::C(kExtensions[format]), StrIn::C(file),
                               params.overwrite, true)) {
        return false;
      }
      Assign_Strings(ExportFileName_ProtRunProcs, StrIn::C(name));
    } else {
      // Without a file name, the name is built from the data file name, "_", the target ID and the
      // extension. For example, data file Exp.dat with series 2 of group 1 selected gives
      // Exp_1_2.asc in the chosen folder.
      char name[256] = "", dataName[256] = "";
      ExtractNameFromPath_IOBase(StrIn::C(T().FilePath), StrOut(dataName));
      if (ExportFileName_ProtRunProcs[0] != 0) {
        Assign_Strings(name, StrIn::C(folder));
        Concat_Strings(name, StrIn::C(dataName));
      } else {
        Assign_Strings(name, StrIn::C(T().FilePath));
      }
      StripExtension_IOBase(StrOut(name));
      Concat_Strings(name, "_");
      AppendTargetID(name, sizeof name);
      Concat_Strings(name, StrIn::C(kExtensions[format]));
      Assign_Strings(ExportFileName_ProtRunProcs, StrIn::C(name));
    }
  }
  // Interactive mode and the overwrite flag are saved and restored around the export.
  // ExportFullSweep is set back to false instead of being restored.
  const bool interactive = State_StimBase.Interactive;
  const bool overwrite = ExportAutoOverwrite_ProtRunProcs;
  State_StimBase.Interactive = false;
  ProtocolExport_ProtRunProcs = true;
  ExportAutoOverwrite_ProtRunProcs = params.overwrite;
  State_StimBase.ExportFullSweep = params.full;
  DoExport_ProtRunProcs();
  State_StimBase.Interactive = interactive;
  ExportAutoOverwrite_ProtRunProcs = overwrite;
  State_StimBase.ExportFullSweep = false;
  return true;
}

bool LaunchEvent_ProtRunProcs(LaunchParams& params) {
  char application[81], document[81];
  std::memcpy(application, params.application, 80);
  std::memcpy(document, params.document, 80);
  application[80] = document[80] = 0;
  // A launch event without an application does nothing and counts as success.
  if (application[0] == 0) return true;
  char full[256] = "";
  ExtendFileName_IOBase(StrIn::C(application), StrOut(full));
  // An application path that cannot be extended, or an application that fails to start, ends in
  // the alert and FALSE.
  if (full[0] != 0 && ApplicationStart(StrIn::C(full), StrIn::C(document), false)) return true;
  std::string line = std::string("Lauch failed: \"") + application + "\"";
  WriteAlertLine_TermIO(StrIn::C(line.c_str()));
  return false;
}

void ExecuteTestPulse_ProtRunProcs() {
  // The Potentiostat window refreshes its values at its next periodic
  // task; the test pulse itself does nothing in this edition.
  State_StimBase.LastAmplUpdate = 0.0;
}

void ReplayEvent_ProtRunProcs(ReplayParams& params) {
  ReplayNewSelection_ProtBase = false;
  // Replay levels 1..5 map to selection levels 0..4 (root to trace); other levels leave
  // ReplayNewSelection FALSE and change nothing.
  if (params.replayLevel < 1 || params.replayLevel > 5) return;
  void* record = SelectedAt(params.replayLevel - 1);
  if (!record) return;
  const uint8_t which = params.replayWhich;
  // Modes 1 and 4 stay on the present record; modes 0 and 3 step to the previous sister, and the
  // rest step to the next one.
  const bool moves = which != 1 && which != 4;
  const bool back = which == 0 || which == 3;
  // With marked set, the loop keeps stepping until it finds a marked sister. For example, with
  // mode 2, an unmarked sister 3 and a marked sister 4, it lands on 4. A stationary mode on an
  // unmarked record gives up.
  for (;;) {
    if (moves) record = back ? LastSister_Tree(record) : NextSister_Tree(record);
    if (!record) return;
    if (!params.marked || GetMark_Tree(record)) break;
    if (!moves) return;
  }
  // ReplayNewSelection becomes TRUE only when a record was actually chosen.
  ReplayNewSelection_ProtBase = true;
  if (params.wipeOsci) Erase_Display(true, true);
  if (params.wipeAnalysis) ClearGraphs_ProtRunProcs();
  NewSelection_ProtRunProcs(record);
  // Modes 3 and above also show the new selection.
  if (which >= 3) ShowSelection_ProtRunProcs();
}

void TraceBufferEvent_ProtRunProcs(TraceBufferParams& params) {
  // The service takes scaleBuffer before scaling, the reverse of their
  // order in the parameter area.
  TraceBufferEvent e{};
  e.Factor = params.scaleFactor;
  e.Offset = params.scaleOffset;
  std::memcpy(e.Equation, params.equation, sizeof e.Equation);
  // The equation is cut to fit and always terminated, even when the parameter area fills it.
  e.Equation[sizeof e.Equation - 1] = 0;
  e.Source = params.sourceTrace;
  e.Target = params.targetBuffer;
  e.Operation = params.bufferOperation;
  e.ReplaceTarget = params.replaceTrace;
  e.ScaleTarget = params.scaleBuffer ? 1 : 0;
  e.Kind = params.scaling;
  e.Clear = params.clearBuffer;
  e.UpdateDisplay = params.showInOsci;
  e.UpdateAnalysis = params.plotAnalysis;
  ExecuteEvent_TraceBuffer(e);
}

bool FileOpEvent_ProtRunProcs(FileParams& params, bool inSeries) {
  // Closing comes before any other step and is refused during acquisition or inside a series,
  // which aborts the whole event.
  if (params.close) {
    if (State_StimBase.Acquiring) {
      WriteAlertLine_TermIO("Cannot close files while acquiring... ");
      return false;
    }
    if (inSeries) {
      WriteAlertLine_TermIO("Cannot close the file within a Series... ");
      return false;
    }
    DoClose_FileIO();
  }
  // BreakStore is three-state: 0 keeps it, 1 sets it, and any other value clears it.
  if (params.breakStore != 0) Settings_Setup.BreakStore = params.breakStore == 1;
  bool open = false;
  uint8_t mode = NewFile_FileIO;
  if (params.newFile) {
    if (!AllowFileAccess_18(inSeries)) return false;
    open = true;
  }
  // Starting to store without a writable open file opens one. Unless AutoName is set, the user
  // chooses between a new file and modifying one; Abort, or any other answer, ends the event with
  // FALSE.
  if (params.store == 1 && (!DataFileOpen() || !T().Writable)) {
    if (!AllowFileAccess_18(inSeries)) return false;
    if (!Settings_Setup.AutoName) {
      switch (Choice_Alert("Open Data File:", "New", "Modify", "Abort", 1)) {
        case 1: mode = NewFile_FileIO; break;
        case 2: mode = ModifyFile2_FileIO; break;
        default: return false;
      }
    }
    open = true;
  }
  if (open) {
    if (!AllowFileAccess_18(inSeries)) return false;
    // A file that fails to open stops the event before storing, the group label or the status run.
    if (!OpenFiles_FileIO(false, true, mode, false)) return false;
  }
  // The storing line is left open: the file status completes it.
  if (params.store != 0) {
    State_StimBase.StoreData = params.store == 1;
    WriteString_TermIO(StrIn::C(params.store == 1 ? "START storing - " : "END storing - "));
    Services_ProtRun.UpdateStore();
  }
  bool made = false;
  // Only one tree action runs, in this order of precedence: new experiment, then new group, then
  // update.
  if (params.newExperiment) {
    if (!NewExperiment_FileIO()) return false;
    made = true;
  } else if (params.newGroup) {
    if (!NewGroup_FileIO()) return false;
    made = true;
  } else if (params.update) {
    DoUpdate_FileIO();
  }
  char name[81];
  std::memcpy(name, params.groupLabel, 80);
  name[80] = 0;
  if (made && name[0] != 0 && DataFileOpen() && T().Writable && T().PulsedRoot) {
    // Entries_Tree gives the number of groups, so this fetches the last group, the one just made.
    auto* group = static_cast<GroupRecord*>(Get_Tree(T().PulsedRoot, Entries_Tree(T().PulsedRoot)));
    if (group) {
      char label[64] = "";
      Assign_Strings(label, StrIn::C(name));
      if (params.newExperiment) {
        Concat_Strings(label, "-");
        // A new experiment labels the group with its name, "-" and NextExpNumber as it stands
        // then; "Cell" with 7 gives "Cell-7".
        Integer_Decode(Settings_Setup.NextExpNumber, StrOut(label), 0);
      }
      std::memset(group->GroupLabel, 0, sizeof group->GroupLabel);
      Assign_Strings(group->GroupLabel, StrIn::C(label));
      if (UpdateTreeWindow_DataHooks) UpdateTreeWindow_DataHooks();
    }
  }
  // The status line is printed when asked for, and also after any storing change, which completes
  // the line written above.
  if (params.status || params.store != 0) DoInfo_FileIO();
  return true;
}

bool ExecuteFilter_ProtRunProcs(DigFilterParams& params) {
  auto apply = [&](int32_t i) {
    if (!params.filterGiven[i]) return;
    Settings_Setup.DigBandwidth[i + 1] = params.filterValue[i];
    FlushTrace_Display(i + 1);
    UpdateItem_ModDialog(&Dialog_OsciDialog, 19);
  };
  // Only the shown traces, at most 32, are filtered, and slots 32..35 are always checked.
  // ShownTraces 40 covers indices 0..31 and then 32..35; DigBandwidth is indexed from 1.
  const int32_t shown = std::min<int32_t>(Settings_Setup.ShownTraces, 32);
  for (int32_t i = 0; i < shown; ++i) apply(i);
  for (int32_t i = 32; i < 36; ++i) apply(i);
  return true;
}

void SetDig_ProtRunProcs(DigitalParams& params) { SetDig_IOControls(params.digLine, params.high); }

void WindowSwitchEvent_ProtRunProcs(SwitchParams& params) { ListSwitch_ProtRunProcs(params.window); }

void PgfParamEvent_ProtRunProcs(SetPgfParams& params) {
  // Only the pulse generator parameters 0..9 of the first parameter row can be set, and only when
  // a pool exists.
  if (params.paramIndex > 9 || !PgfPoolRoot_PgfBase) return;
  double& target = PgfPoolRoot_PgfBase->ParamValues[0][params.paramIndex];
  double operand = params.value;
  uint8_t op = params.operation;
  // Operations 5..9 repeat 0..4 with a value register as operand. For example, 7 subtracts
  // Value[valueIndex], and a register index out of range gives 0.
  if (op >= 5 && op <= 9) {
    operand = params.valueIndex < kValues_Setup ? Settings_Setup.Value[params.valueIndex] : 0.0;
    op -= 5;
  }
  switch (op) {
    case 0: target = operand; break;
    case 1: target += operand; break;
    case 2: target -= operand; break;
    case 3: target *= operand; break;
    case 4: target /= operand; break;
    default: break;
  }
  // A result that IsValidNumber_LongMath rejects is replaced by 0.
  if (!IsValidNumber_LongMath(target)) target = 0.0;
  // Each parameter has its own dialog item, two apart; parameter 3 redraws item 199.
  UpdateItem_ModDialog(&Dialog_PgfDialog, 193 + 2 * params.paramIndex);
}

void SerialEvent_ProtRunProcs(SerialEventParams& params) {
  char text[81];
  std::memcpy(text, params.serialText, 80);
  text[80] = 0;
  SendString_SerialDialog(StrIn(text));
}

bool WriteValueEvent_ProtRunProcs(WriteValueParams& params) {
  char line[256];
  std::memcpy(line, params.prefix, 64);
  line[64] = 0;
  int32_t connection = BatchConnection_ProtRunProcs();
  // A prefix starting with '&' is an addressing mark. With a polling sender, '1'..'4' choose
  // connections 0..3 and any other character chooses 0. Either way the mark's two characters and
  // the spaces after them are removed, so "&2 Vm=" sends "Vm=" to connection 1.
  if (line[0] == '&') {
    if (BatchPollingSender_ProtRunProcs()) {
      connection = line[1] >= '1' && line[1] <= '4' ? line[1] - '1' : 0;
    }
    const size_t n = std::strlen(line);
    size_t from = n < 2 ? n : 2;
    while (line[from] == ' ') ++from;
    std::memmove(line, line + from, n - from + 1);
  }
  char item[65];
  std::memcpy(item, params.itemName, 64);
  item[64] = 0;
  if (item[0] != 0) {
    double value = 0.0;
    bool hasValue = false;
    char text[256] = "", error[256] = "";
    // A failed lookup appends its error text, so the message still goes out, and the event reports
    // success.
    if (!GetItemValue_ProtMacros(StrIn(item), params.asText, false, value, hasValue, StrOut(text), StrOut(error))) {
      Concat_Strings(StrOut(line), StrIn(error));
    } else if (params.asText || !hasValue) {
      Concat_Strings(StrOut(line), StrIn(text));
    } else {
      char number[64] = "";
      if (Settings_Setup.ScientUnits) {
        Scientific_Decode(value, StrOut(number), Settings_Setup.NotebookDigits);
      } else {
        Engineering_Decode(value, StrOut(number), Settings_Setup.NotebookDigits);
      }
      Concat_Strings(StrOut(line), StrIn(number));
    }
  }
  // A batch line is sent only when a batch link kind is configured.
  if (params.toBatch && Settings_Setup.BatchCommKind != 0) SendToBatch_ProtRunProcs(connection, StrIn(line));
  if (params.toNotebook) {
    WriteString_TermIO(StrIn(line));
    if (params.lineFeed) {
      WriteLn_TermIO();
    } else {
      WriteString_TermIO(", ");
    }
  }
  if (params.toAlert) OK_Alert(StrIn(line));
  return true;
}

bool IfSeriesNameEvent_ProtRunProcs(StrIn text, uint8_t comparison) {
  char label[33] = "";
  const SeriesRecord* series = T().Selection.Series;
  if (series) std::memcpy(label, series->SeriesLabel, 32);
  // Empty text or a missing series make the test FALSE before inversion; only the first 32 label
  // bytes are searched.
  const bool r = text.s[0] != 0 && series && Contains(label, text);
  // Comparison 1 inverts the test; every other value takes it as it stands.
  return comparison == 1 ? !r : r;
}

bool IfBatchEvent_ProtRunProcs(StrIn text, uint8_t comparison) {
  char received[1025] = "";
  LastBatchLine_ProtRunProcs(StrOut(received));
  // Empty text asks whether any batch line arrived at all; otherwise it asks whether the line
  // contains the text.
  const bool r = text.s[0] == 0 ? received[0] != 0 : Contains(received, text);
  return comparison == 1 ? !r : r;
}

bool IfSerialEvent_ProtRunProcs(StrIn text, uint8_t comparison) {
  const char* received = LastInput_SerialDialog;
  const bool r = text.s[0] == 0 ? received[0] != 0 : Contains(received, text);
  // With SerialWrite set, each test is logged with the received line and its outcome before the
  // comparison inverts it.
  if (Settings_Setup.SerialWrite) {
    std::string line = "Serial-Event: ";
    if (text.s[0] != 0) {
      line += "\"" + std::string(received) + "\" contains " + (r ? "" : "not ") + "\"" + text.s + "\".";
    } else if (received[0] != 0) {
      line += "not empty \"" + std::string(received) + "\".";
    } else {
      line += "empty.";
    }
    WriteLine_TermIO(StrIn::C(line.c_str()));
  }
  return comparison == 1 ? !r : r;
}

void WriteEvent_ProtRunProcs(StrIn line) { WriteLine_TermIO(line); }

bool NonBlockingEvent_ProtRunProcs(ProtocolEvent* event, StrOut errorText) {
  // Initialisation runs first, so events work even before any caller initialised this module.
  InitModule_ProtRunProcs();
  Clear_Strings(errorText);
  // A NIL event or an unknown kind returns FALSE.
  if (!event) return false;
  switch (event->kind) {
    case Amplifier_EventKind: Note("ExecuteAmplEvent"); return true;
    case DigFilter_EventKind: return ExecuteFilter_ProtRunProcs(Params_ProtBase<DigFilterParams>(event));
    case SetOsci_EventKind: return SetOsci(Params_ProtBase<SetOsciParams>(event));
    case LockIn_EventKind:
      if (ExecuteLockIn_ProtRunProcs) return ExecuteLockIn_ProtRunProcs(event);
      Note("ExecuteLockIn");
      return true;
    case Command_EventKind: {
      char text[81];
      std::memcpy(text, Params_ProtBase<CommandParams>(event).commandText, 80);
      text[80] = 0;
      return ExecuteMacroText_ProtMacros(StrIn(text));
    }
    case Analysis_EventKind:
      if (ExecuteOnlineEvent_ProtRunProcs) return ExecuteOnlineEvent_ProtRunProcs(event);
      Note("ExecuteOnlineEvent");
      return true;
    case SetPgf_EventKind: PgfParamEvent_ProtRunProcs(Params_ProtBase<SetPgfParams>(event)); return true;
    case Photometry_EventKind:
      if (ExecutePhotometry_ProtRunProcs) return ExecutePhotometry_ProtRunProcs(event);
      Note("ExecutePhotometryEvent");
      return true;
    case Vistrel_EventKind:
      if (ExecuteDocuEvent_ProtRunProcs) return ExecuteDocuEvent_ProtRunProcs(event);
      Note("ExecuteDocuEvent");
      return true;
    case Serial_EventKind: SerialEvent_ProtRunProcs(Params_ProtBase<SerialEventParams>(event)); return true;
    case SetDAC_EventKind: return ExecuteSetDacEvent_ProtMacros(Params_ProtBase<SetDacParams>(event));
    case SetOneDig_EventKind: SetDig_ProtRunProcs(Params_ProtBase<DigitalParams>(event)); return true;
    case SetAllDig_EventKind: SetDigs_IOControls(Params_ProtBase<DigitalParams>(event).digPattern); return true;
    case Value_EventKind: return ExecuteValueEvent_ProtMacros(Params_ProtBase<ValueParams>(event));
    case Switch_EventKind: WindowSwitchEvent_ProtRunProcs(Params_ProtBase<SwitchParams>(event)); return true;
    case WriteValue_EventKind: return WriteValueEvent_ProtRunProcs(Params_ProtBase<WriteValueParams>(event));
    // The solution changer reports problems only through errorText; the event itself always
    // reports success.
    case SolChanger_EventKind: ExecuteSolChanger_ProtRunProcs(event, errorText); return true;
    case TraceBuffer_EventKind: TraceBufferEvent_ProtRunProcs(Params_ProtBase<TraceBufferParams>(event)); return true;
    case Solutions_EventKind: return Solutions(Params_ProtBase<SolutionsParams>(event), errorText);
    case SweepLabel_EventKind: SweepLabel(Params_ProtBase<SweepLabelParams>(event)); return true;
    default: return false;
  }
}

bool BlockingEvent_ProtRunProcs(ProtocolEvent* event, bool seriesOpen) {
  InitModule_ProtRunProcs();
  if (!event) return false;
  // Unknown kinds return TRUE so the runner carries on; only a NIL event reports FALSE.
  switch (event->kind) {
    case File_EventKind: return FileOpEvent_ProtRunProcs(Params_ProtBase<FileParams>(event), seriesOpen);
    case TestPulse_EventKind: ExecuteTestPulse_ProtRunProcs(); return true;
    case Replay_EventKind: ReplayEvent_ProtRunProcs(Params_ProtBase<ReplayParams>(event)); return true;
    case Launch_EventKind: return LaunchEvent_ProtRunProcs(Params_ProtBase<LaunchParams>(event));
    case Export_EventKind: return ExportEvent_ProtRunProcs(Params_ProtBase<ExportParams>(event));
    default: return true;
  }
}
