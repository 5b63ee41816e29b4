/*
 * Writes the open data file's selected target in the version-8 format. A walk over groups, series
 * and sweeps converts each record into the version-8 trees and appends each sweep's raw samples to
 * the export's data file. The ".pul" and ".pgf" tree files are written beside it only after the
 * whole walk has succeeded. DoExport_ExpOndraV8 fixes the order: release old trees, select and
 * open the file, BeginTrees, walk, close the data file, store both trees, EndTrees. StoreSweepData
 * fills the version-8 sweep that ConvertPulsedSweep has just made current, so each sweep must be
 * converted before its samples are stored.
 */
#include "export/ExpOndraV8.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/PulsedV8.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Shorthands for the export's shared state and the marked-only switch, read afresh on each call.
ExportState& E() { return State_ExpBase; }
bool Marked() { return State_StimBase.MarkedOnly; }

// Reports without the file error and without an alert, through the prefixed export error report.
void Report(const char* text) { ErrorMessage_ExpOndraV8(StrIn::C(text), false, false); }

// Tells the host byte order from the first byte in memory of the 16-bit value 1, which is 1 only
// on a little-endian host.
bool LittleEndianHost() {
  const uint16_t one = 1;
  uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Returns null when count is 0 (no trace chosen) or when the display cannot resolve the number in
// this sweep.
TraceRecord* TraceNumbered(SweepRecord* sweep, int32_t count) {
  TraceRecord* t = nullptr;
  if (count == 0 || !TraceCountToTrace_Display(sweep, count, t)) return nullptr;
  return t;
}

bool IsLeak(const TraceRecord* t) { return (t->DataKind & LeakBit_Pulsed) != 0; }

// One trace's samples at position of the export's data file, as 2-byte
// integers in this computer's byte order, de-interleaved. The copy works
// on a copy of the record, since it makes the record it is given describe
// the copy; the open data file's record keeps its byte order and layout.
bool StoreTraceData_4(TraceRecord* trace, int32_t position) {
  if (trace->DataFormat != Int16Format_DataFile) {
    Report("only int16 format can be converted");
    return false;
  }
  TraceRecord copy = *trace;
  // The second argument is true only on a big-endian host. The samples are read through the handle
  // of the file the trace belongs to and written to the export file at position.
  if (!CopyTrace_DataFile(&copy, !LittleEndianHost(), position, GetCurrFileHandle_DataFile(trace), E().File)) {
    Report("error copying data");
    return false;
  }
  return true;
}

// The export file must not be the open data file: the export would take
// its place and the recorded data would be lost.
bool IsOpenDataFile(const char* name) {
  const char* open = CurrTree_TreeTools.FilePath;
  // With no open data file, or with an empty name, there is nothing to collide with.
  if (!open[0] || !name[0]) return false;
  char a[PATH_MAX], b[PATH_MAX];
  std::string nameOS, openOS;
  // Both names are resolved to canonical OS paths, so different spellings of one file compare
  // equal; if any step fails, the raw names are compared instead.
  if (OSPath_IOBase(name, nameOS) && OSPath_IOBase(open, openOS) && realpath(nameOS.c_str(), a) &&
      realpath(openOS.c_str(), b))
    return std::strcmp(a, b) == 0;
  return std::strcmp(name, open) == 0;
}

// Replaces the extension of the last path element or appends one: "a/b.dat" with ".pul" gives
// "a/b.pul", and "a.b/c" gives "a.b/c.pul" because a dot before the last slash is not an
// extension.
std::string WithExtension(const char* name, const char* extension) {
  std::string s = name;
  const size_t slash = s.rfind('/');
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.resize(dot);
  return s + extension;
}

// ---- the walk ------------------------------------------------------------------------

bool DoSweep(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  // In marked-only mode an unmarked sweep is skipped as a success. Conversion must come before
  // storing, because StoreSweepData fills the version-8 sweep that the conversion has just
  // created.
  if (Marked() && !HasMarkedChildren_ExpBase(w)) return true;
  if (!DisplaySweep_TreeProcs(g, s, w)) return false;
  if (!ConvertPulsedSweep_Convert9to8(w)) return false;
  return StoreSweepData_DataFileV8(w, CurrentSweep_ExpOndraV8());
}

bool SweepVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return DoSweep(g, s, w); }

// The series and either every sweep or only the one given.
bool DoSeries(GroupRecord* g, SeriesRecord* s, SweepRecord* only) {
  // The selection moves to the series before the marked check, so the display follows the walk
  // even for skipped series.
  MoveSelection_TreeProcs(g, s, 2);
  if (Marked() && !HasMarkedChildren_ExpBase(s)) return true;
  // The series, and with it its stimulation, is converted once before any of its sweeps, so every
  // sweep becomes its child and takes its stimulation number.
  if (!ConvertPulsedSeries_Convert9to8(s)) return false;
  if (only) return DoSweep(g, s, only);
  return InSeries_ForAll(g, s, SweepVisitor, nullptr);
}

bool DoGroup(GroupRecord* g, SeriesRecord* only, SweepRecord* onlySweep) {
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, g, 1);
  if (Marked() && !HasMarkedChildren_ExpBase(g)) return true;
  if (!ConvertPulsedGroup_Convert9to8(g)) return false;
  if (only) return DoSeries(g, only, onlySweep);
  // Series entries are numbered from 1; the first failing series stops the group.
  for (int32_t i = 1; i <= Entries_Tree(g); ++i)
    if (!DoSeries(g, static_cast<SeriesRecord*>(Get_Tree(g, i)), nullptr)) return false;
  return true;
}

bool GroupVisitor(GroupRecord* g, void*) { return DoGroup(g, nullptr, nullptr); }

bool Walk() {
  // The selection is copied once, so selection moves made during the walk do not change the
  // target.
  const TreeSelection sel = CurrTree_TreeTools.Selection;
  const int32_t level = E().TargetLevel;
  // Levels are 0 root, 1 group, 2 series and 3 sweep; 4 (trace) is exported like 3, since version
  // 8 has no trace level.
  if (level < 0 || level > 4) {
    Report("illegal tree level.");
    return false;
  }
  // The version-8 root is created first; every group converter needs it as parent.
  if (!ConvertPulsedRoot_Convert9to8()) return false;
  switch (level) {
    case 0: return InRoot_ForAll(sel.Root, GroupVisitor, nullptr);
    case 1: return DoGroup(sel.Group, nullptr, nullptr);
    case 2: return DoGroup(sel.Group, sel.Series, nullptr);
    default: return DoGroup(sel.Group, sel.Series, sel.Sweep);
  }
}

}  // namespace

void ErrorMessage_ExpOndraV8(StrIn text, bool withFileError, bool withAlert) {
  // The prefix depends on the program kind. The text's length is clamped at 0, and the whole
  // message is cut to 79 characters, so a long text loses its tail.
  std::string t = ProgramKind_StimBase == Galvora_ProgramKind ? "Ferrondo v8.6 Export: " : "ONDRA v8.6 Export: ";
  t.append(text.s, size_t(std::max(0, Length_Strings(text))));
  if (t.size() > 79) t.resize(79);
  ErrorMessage_ExpBase(StrIn::C(t.c_str()), withFileError, withAlert);
}

bool Open_DataFileV8(StrIn name) {
  if (!OpenFile_ExpBase(name)) {
    ErrorMessage_ExpOndraV8(StrIn::C("error opening file"), true, true);
    return false;
  }
  return true;
}

bool Close_DataFileV8() { return CloseFile_ExpBase(true); }

bool StoreSweepData_DataFileV8(SweepRecord* w, OldSweepRecord* v8) {
  // Trace 1 must exist and must not be a leak trace. Trace 2 is dropped silently when it is a
  // leak, but when kept it must have trace 1's point count.
  TraceRecord* t1 = TraceNumbered(w, Settings_Setup.ExpTrace1);
  if (!t1) {
    Report("could not get selected first trace");
    return false;
  }
  if (IsLeak(t1)) {
    Report("selected first trace is leak, aborting");
    return false;
  }
  TraceRecord* t2 = TraceNumbered(w, Settings_Setup.ExpTrace2);
  if (t2 && IsLeak(t2)) t2 = nullptr;
  const int32_t n = t1->DataPoints;
  if (t2 && t2->DataPoints != n) {
    Report("both traces must have the same nuber of data points");
    return false;
  }
  int32_t p = 0;
  // The current write position becomes the sweep's data offset, and the blocks of 2*n bytes follow
  // without gaps. Example: n = 1000 and p = 0 put trace 1 at 0, the leak at 2000 and trace 2 at
  // 4000; without a leak, trace 2 goes at 2000.
  if (!v8 || !GetPosition_IOBytes(E().File, p)) {
    Report("file error");
    return false;
  }
  v8->DataOffset = p;
  v8->OldDataPoints = n;
  if (!StoreTraceData_4(t1, p)) return false;
  TraceRecord* leak = nullptr;
  // HasLeak needs both a successful lookup and a leak trace actually found.
  v8->HasLeak = GetLeakTrace_Display(w, t1, leak) && leak != nullptr;
  if (v8->HasLeak) {
    p += 2 * n;
    if (!StoreTraceData_4(leak, p)) return false;
  }
  v8->HasSecond = t2 != nullptr;
  if (t2) {
    v8->DataFactor2 = t2->DataFactor;
    p += 2 * n;
    if (!StoreTraceData_4(t2, p)) return false;
  }
  return true;
}

void DoExport_ExpOndraV8() {
  ExportState& e = E();
  ProgramSettings& set = Settings_Setup;
  // Any trees left from an earlier export are released first; EndTrees runs again at the end, so
  // the trees do not outlive the export.
  EndTrees_ExpOndraV8();
  // Leak subtraction is forced on and zero subtraction off for the whole export; the user's values
  // are saved here and restored after the lambda, whichever way it returns.
  const bool subtractLeak = set.SubtractLeak;
  const bool subtractZero = set.SubtractZero;
  set.SubtractLeak = true;
  set.SubtractZero = false;
  // The lambda lets each failing step return early while the settings and trees are still restored
  // below.
  [&] {
    if (!SelectFile_ExpASCII(StrIn::C("OndraV8 file"), StrIn::C(".dat"))) return;
    // Checked before opening, since opening the export file would replace the open data file.
    if (IsOpenDataFile(e.FileName)) {
      ErrorMessage_ExpOndraV8(StrIn::C("cannot replace the open data file."), false, true);
      return;
    }
    if (!Open_DataFileV8(StrIn::C(e.FileName))) {
      ErrorMessage_ExpOndraV8(StrIn::C("Opening dat-file"), true, true);
      return;
    }
    StartFrame_ExpASCII("exporting");
    bool ok = false;
    if (!BeginTrees_ExpOndraV8()) {
      Report("could not create v8 trees.");
    } else {
      ok = Walk();
      if (!ok) Report("problems during export.");
    }
    // The data file is closed whether or not the walk succeeded.
    Close_DataFileV8();
    if (ok) {
      // Example: "x.dat" gives "x.pul" and "x.pgf".
      const std::string pul = WithExtension(e.FileName, ".pul");
      const std::string pgf = WithExtension(e.FileName, ".pgf");
      bool stored = true;
      // Store_TreeFiles returns 0 on success; both files are attempted even when the first one
      // fails.
      if (Store_TreeFiles(StrIn::C(pul.c_str()), nullptr, PulsedTree_ExpOndraV8(), true) != 0) {
        Report("problems saving pul file.");
        stored = false;
      }
      if (Store_TreeFiles(StrIn::C(pgf.c_str()), nullptr, StimTree_ExpOndraV8(), true) != 0) {
        Report("problems saving pgf file.");
        stored = false;
      }
      // The selection moves by the target level only when both tree files were stored; otherwise
      // an alert reports the failure.
      if (stored) MoveLeft_TreeProcs(e.TargetLevel);
      else ErrorMessage_ExpOndraV8(StrIn::C("problems generating dat-file."), false, true);
    }
    EndFrame_ExpASCII();
  }();
  set.SubtractLeak = subtractLeak;
  set.SubtractZero = subtractZero;
  EndTrees_ExpOndraV8();
}
