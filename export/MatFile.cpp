/*
 * Writes level-5 MAT-files and walks the data tree to export traces as matrices of doubles. Every
 * append passes through Room, which collects bytes in a scratch buffer (ScratchOffset bytes used)
 * and calls WriteScratch_MatFile when the next item would not fit. A failed write sets writeError,
 * and after that every append is dropped until Open_MatFile resets it. DoExport_ExpMatLab opens
 * the file and walks from the selected tree level through WriteGroup, WriteSeries_6,
 * DoWriteSweep_4 and WriteTrace_2 down to WriteTrace_MatFile. It then adds analysis graphs and
 * trace buffers, writes the rest and closes the file; usedNames keeps variable names unique within
 * one file.
 */
#include "export/MatFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/StimDecode.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/OnlineExport.h"
#include "export/ExportLinks.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The collection: the program's scratch vector (a small one of our own
// when the program has none), ScratchOffset bytes collected.
std::vector<uint8_t> ownScratch;
// Bytes collected at the start of the scratch buffer; zero after each successful write, after
// Open_MatFile and after Close_MatFile.
int32_t ScratchOffset = 0;
// Set by a failed WriteDirect_ExpBase and kept until Open_MatFile; while it is set, Room returns
// null, so every append is dropped.
bool writeError = false;
// Names handed out by LegalName_MatFile since the last Open_MatFile.
std::set<std::string> usedNames;

// Uses the program's scratch vector when it has at least 64 bytes, otherwise a 65536-byte vector
// allocated on first use; size receives the capacity.
uint8_t* Scratch(int32_t& size) {
  StimBaseState& s = State_StimBase;
  if (s.ScratchVector && s.ScratchSize >= 64) {
    size = s.ScratchSize;
    return static_cast<uint8_t*>(s.ScratchVector);
  }
  if (ownScratch.empty()) ownScratch.resize(size_t(1) << 16);
  size = int32_t(ownScratch.size());
  return ownScratch.data();
}

// Room for bytes more, the collection written out first when needed.
uint8_t* Room(int32_t bytes) {
  if (writeError) return nullptr;
  int32_t size = 0;
  uint8_t* base = Scratch(size);
  // An item that would pass the end makes the collection go out first, which sets ScratchOffset
  // back to zero on success. A failed write, or an item larger than the whole buffer, gives null,
  // and callers then must not advance ScratchOffset.
  if (ScratchOffset + bytes > size) {
    WriteScratch_MatFile();
    base = Scratch(size);
  }
  if (writeError || bytes > size) return nullptr;
  return base + ScratchOffset;
}

// Appends the raw bytes of value in the computer's byte order; nothing happens when Room gives no
// space.
template <typename T>
inline void Append(T value) {
  uint8_t* p = Room(int32_t(sizeof value));
  if (!p) return;
  std::memcpy(p, &value, sizeof value);
  ScratchOffset += int32_t(sizeof value);
}

// The zero bytes needed to reach the next multiple of 8, since MAT elements are 8-byte aligned: 9
// gives 7, 16 gives 0.
int32_t PadLength(int32_t length) { return length % 8 == 0 ? 0 : 8 - length % 8; }

// count samples from data as 8-byte reals, piece by piece.
void AppendChunk(const float* data, int32_t count) {
  int32_t size = 0;
  Scratch(size);
  // Pieces hold at most size/8 samples, so each piece of 8-byte reals fits an empty buffer; a
  // 65536-byte buffer takes 8192 samples per piece.
  const int32_t piece = std::max(1, size / 8);
  for (int32_t done = 0; done < count && !writeError;) {
    const int32_t n = std::min(piece, count - done);
    uint8_t* p = Room(n * 8);
    if (!p) return;
    for (int32_t i = 0; i < n; ++i) {
      const double v = data[done + i];
      std::memcpy(p + size_t(i) * 8, &v, 8);
    }
    ScratchOffset += n * 8;
    done += n;
  }
}

// rows times t0 + dx x (start + i), piece by piece.
void AppendTimes(double t0, double dx, int64_t start, int64_t rows) {
  int32_t size = 0;
  Scratch(size);
  const int64_t piece = std::max(1, size / 8);
  for (int64_t done = 0; done < rows && !writeError;) {
    // Each time is computed from its sample index rather than summed, so rounding does not
    // accumulate; t0 0.1, dx 0.001 and start 50 give 0.15 for the first row.
    const int32_t n = int32_t(std::min(piece, rows - done));
    uint8_t* p = Room(n * 8);
    if (!p) return;
    for (int32_t i = 0; i < n; ++i) {
      const double t = t0 + dx * double(start + done + i);
      std::memcpy(p + size_t(i) * 8, &t, 8);
    }
    ScratchOffset += n * 8;
    done += n;
  }
}

// Filler for the rows a column could not read, appended one real at a time.
void AppendNaN(int64_t count) {
  for (int64_t i = 0; i < count && !writeError; ++i) AppendLongReal_MatFile(std::nan(""));
}

// The sweep's stimulation record, looked up by its StimCount under the current tree's stimulation
// root; null when there is no sweep or no root.
Stimulation* StimOf(SweepRecord* sweep) {
  StimRoot* root = CurrTree_TreeTools.StimRoot;
  return sweep && root ? static_cast<Stimulation*>(Get_Tree(root, sweep->StimCount)) : nullptr;
}

// Where a trace's column starts: the first page drawn and its range; in
// full-sweep mode the whole trace from its first sample.
struct Range {
  float* data = nullptr;
  const float* x = nullptr;
  int32_t first = 0, count = 0;
  int64_t rows = 0;
  int64_t start = 0;  // the sample index of the first row
};

// Draws the first page of the trace and fills r; for a parametric X column, the X values and their
// count replace the data and DataPoints. rows is the page's count, or all points in full-sweep
// mode, where count starts at sample 0 and never passes LoadedPoints. Returns false when drawing
// or any lookup fails.
bool StartColumn(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t, bool xColumn, Range& r) {
  SetStartPage_ExpASCII();
  if (!Trace_Display(g, s, w, t, true)) return false;
  if (!GetDataOffsets_ExpASCII(s, w, t, r.data, r.first, r.count)) return false;
  int32_t points = t->DataPoints;
  r.x = nullptr;
  if (xColumn) {
    int32_t n = 0;
    r.x = GetParametricXTraceData_Display(s, w, t, n);
    if (!r.x) return false;
    points = n;
  }
  r.rows = r.count;
  if (State_StimBase.ExportFullSweep) {
    r.rows = points;
    // With fewer points loaded than the trace holds, count grows by the page's first offset so the
    // column starts at sample 0; first 100 and count 400 give 500 before the LoadedPoints clamp.
    if (t->LoadedPoints < points) r.count += r.first;
    else r.count = points;
    r.first = 0;
    r.count = int32_t(std::min<int64_t>(r.count, std::max(t->LoadedPoints, 0)));
  }
  // start is the first row's sample index, offset by the trace's LoaderInt1; the times and
  // stimulus values of the rows are derived from it.
  r.start = int64_t(r.first) + t->LoaderInt1;
  return true;
}

// One column page by page; rows missing at the end are NaN, so that the
// matrix always holds what its tags promise.
bool PagedColumn(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t, bool xColumn, int64_t rows) {
  // Begins again from the first page through StartColumn, so each call reads the trace afresh; it
  // appends at most rows samples in all, page after page, while SetNextPage_ExpASCII reports
  // another page.
  Range r;
  if (!StartColumn(g, s, w, t, xColumn, r)) return false;
  int64_t left = rows;
  int32_t count = int32_t(std::min<int64_t>(r.count, left));
  const float* source = xColumn ? r.x : r.data;
  int32_t first = r.first;
  for (;;) {
    AppendChunk(source + first, count);
    if (writeError) return false;
    left -= count;
    if (left <= 0 || !SetNextPage_ExpASCII(w, t)) break;
    // The collection is written out before the next page is drawn and read.
    WriteScratch_MatFile();
    if (!Trace_Display(g, s, w, t, true)) break;
    float* data = nullptr;
    int32_t c = 0;
    if (!GetDataOffsets_ExpASCII(s, w, t, data, first, c)) return false;
    source = data;
    if (xColumn) {
      int32_t n = 0;
      source = GetParametricXTraceData_Display(s, w, t, n);
      if (!source) return false;
    }
    count = int32_t(std::min<int64_t>(c, left));
  }
  // Rows left after the last page are filled with NaN up to rows, which keeps the byte count
  // stated in the tags.
  if (left > 0) AppendNaN(left);
  return !writeError;
}

// ---- the walk -----------------------------------------------------------------------------

bool Marked() { return State_StimBase.MarkedOnly; }

// Skipped traces count as success: the ExportSweep setting is off, or marked-only mode is on and
// the trace is unmarked. The variable name is "Trace_" plus the target ID, made legal and unique.
bool WriteTrace_2(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) {
  if (!Settings_Setup.ExportSweep || (Marked() && !GetMark_Tree(t))) return true;
  char id[80] = "Trace_";
  AppendTargetID_DialogUt(StrOut(id, 79), g, s, w, t);
  char name[32] = "";
  LegalName_MatFile(StrIn::C(id), StrOut(name, 31));
  return WriteTrace_MatFile(StrIn::C(name), g, s, w, t);
}

bool DoWriteSweep_4(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  // In marked-only mode, a sweep needs a marked trace below it and, unless MarkedWithChildren is
  // set, a mark of its own.
  if (Marked() && !State_StimBase.MarkedWithChildren && !GetMark_Tree(w)) return true;
  if (Marked() && !HasMarkedChildren_ExpBase(w)) return true;
  SetStartPage_ExpASCII();
  if (!DisplaySweep_TreeProcs(g, s, w)) return false;
  // Trace records are 1-based children. Traces that ShowTrace_ExpASCII hides are skipped, and the
  // first failing trace ends the sweep with false.
  for (int32_t k = 1; k <= Entries_Tree(w); ++k) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(w, k));
    if (ShowTrace_ExpASCII(t) && !WriteTrace_2(g, s, w, t)) return false;
  }
  return true;
}

bool SweepVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return DoWriteSweep_4(g, s, w); }

bool WriteSeries_6(GroupRecord* g, SeriesRecord* s) {
  if (Marked() && !HasMarkedChildren_ExpBase(s)) return true;
  // The selection is moved to the visited series (level 2), as WriteGroup moves it to the group
  // (level 1), before the children are walked.
  MoveSelection_TreeProcs(g, s, 2);
  if (!InSeries_ForAll(g, s, SweepVisitor, nullptr)) return false;
  // After its sweeps, the series' analysis graphs are exported in mode 1 when
  // ExportOnline_OnlineExport finds something for this series.
  return !ExportOnline_OnlineExport(s, 1) || Export_OnlineExport(s, 1);
}

bool SeriesVisitor(GroupRecord* g, SeriesRecord* s, void*) { return WriteSeries_6(g, s); }

bool WriteGroup(GroupRecord* g, void*) {
  if (Marked() && !HasMarkedChildren_ExpBase(g)) return true;
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, g, 1);
  return InGroup_ForAll(g, SeriesVisitor, nullptr);
}

bool WriteSweep_5(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  if (Marked() && !HasMarkedChildren_ExpBase(s)) return true;
  if (!DoWriteSweep_4(g, s, w)) return false;
  // At sweep level, analysis graphs go out in mode 0 only when analysis export is set to 1 and a
  // parametric-plot function can be exported.
  return !(Settings_Setup.ExportOnline == 1 && ParametricPlotToExport_OnlineExport()) || Export_OnlineExport(s, 0);
}

// The visible trace buffers, each under its trace record's label.
bool WriteTraceBuffers_3() {
  // Looks at up to four trace buffers and writes each one that has a trace record and is visible
  // and loaded, with the current selection as its parents; stops after the first failure.
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  bool ok = true;
  for (int32_t b = 0; b < 4 && ok; ++b) {
    const int32_t number = Index_TraceBuffer(b);
    TraceRecord* t = Trace_TraceBuffer(b);
    if (!t || !Visible_TraceBuffer(number) || !Loaded_TraceBuffer(number)) continue;
    char name[32] = "";
    LegalName_MatFile(StrIn(t->TraceLabel, int32_t(strnlen(t->TraceLabel, sizeof t->TraceLabel))),
                      StrOut(name, 31));
    ok = WriteTrace_MatFile(StrIn::C(name), sel.Group, sel.Series, sel.Sweep, t);
  }
  return ok;
}

}  // namespace

// ---- the writer ---------------------------------------------------------------------------

bool Open_MatFile(StrIn name) {
  // A new file starts with an empty collection, a cleared error flag and no used names; the
  // 128-byte header is written out at once.
  if (!OpenFile_ExpBase(name)) return false;
  ScratchOffset = 0;
  writeError = false;
  usedNames.clear();
  AppendHeader_13();
  WriteScratch_MatFile();
  return true;
}

void AppendHeader_13() {
  char date[40] = "";
  // The header holds the description text with the program name and date, padded or cut to 124
  // bytes. The version 0x0100 follows, then the MAT-file endian indicator written as an int16,
  // from which a reader detects the byte order.
  ToAltDate_RealTime(GetTime_RealTime(), StrOut(date, 39), true, true);
  std::string text = std::string("MATLAB 5.0 MAT-file, Created by ") +
                     std::string(ProgramName_StimBase, strnlen(ProgramName_StimBase, sizeof ProgramName_StimBase)) +
                     " on: " + date;
  text.resize(124, ' ');
  AppendString_9(text.data(), 124);
  AppendInt16_11(0x0100);
  AppendInt16_11(0x4D49);
}

void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, StrIn name) {
  // Follows the MAT-file tag layout: miMATRIX (14) with its byte count, the array flags (miUINT32,
  // class 6 for double) and the dimensions (miINT32). The name (miINT8, cut to 31) is padded to 8
  // bytes and the miDOUBLE (9) data tag comes last. The 48 counts the four 8-byte tags plus the
  // 8-byte flags and the dimensions; 100 rows, 3 columns and a 9-character name give 2400 + 9 + 7
  // + 48 = 2464.
  const int32_t length = std::min(std::max(0, Length_Strings(name)), 31);
  const int32_t pad = PadLength(length);
  const int64_t data = int64_t(std::max(rows, 0)) * std::max(columns, 0) * 8;
  AppendInt32_12(14);
  AppendInt32_12(int32_t(data + length + pad + 48));
  AppendInt32_12(6);
  AppendInt32_12(8);
  AppendInt32_12(6);
  AppendInt32_12(0);
  AppendInt32_12(5);
  AppendInt32_12(8);
  AppendInt32_12(rows);
  AppendInt32_12(columns);
  AppendInt32_12(1);
  AppendInt32_12(length);
  AppendString_9(name.s, length);
  static const char zeros[8] = {};
  AppendString_9(zeros, pad);
  AppendInt32_12(9);
  AppendInt32_12(int32_t(data));
}

void AppendLongReal_MatFile(double x) {
  // The common case without a call: room in the program's scratch vector.
  const StimBaseState& st = State_StimBase;
  // ScratchOffset <= ScratchSize - 8 ensures the 8 bytes fit; otherwise Append goes through Room,
  // which may write the collection out first.
  if (!writeError && st.ScratchVector && st.ScratchSize >= 64 && ScratchOffset <= st.ScratchSize - 8) {
    std::memcpy(static_cast<uint8_t*>(st.ScratchVector) + ScratchOffset, &x, 8);
    ScratchOffset += 8;
    return;
  }
  Append(x);
}
void AppendInt32_12(int32_t x) { Append(x); }
void AppendInt16_11(int16_t x) { Append(x); }

void AppendString_9(const char* s, int32_t length) {
  // Nothing is appended for a null pointer or a non-positive length, so a pad of zero appends
  // nothing.
  if (length <= 0 || !s) return;
  uint8_t* p = Room(length);
  if (!p) return;
  std::memcpy(p, s, size_t(length));
  ScratchOffset += length;
}

void AppendTraceDataChunk_17(const float* data, int32_t count) { AppendChunk(data, count); }

void WriteScratch_MatFile() {
  // Nothing is written after a failure or when the collection is empty; on success the collection
  // starts over at offset zero.
  if (writeError || ScratchOffset <= 0) return;
  int32_t size = 0;
  const uint8_t* base = Scratch(size);
  if (WriteDirect_ExpBase(base, ScratchOffset)) {
    ScratchOffset = 0;
    writeError = false;
  } else {
    writeError = true;
  }
}

bool WritingOK_MatFile() { return !writeError; }

bool Close_MatFile(bool keep) {
  // The file is kept only when keeping is asked and no write failed; the message appears only when
  // keeping was asked and closing failed.
  const bool ok = CloseFile_ExpBase(keep && !writeError);
  ScratchOffset = 0;
  if (keep && !ok) ErrorMessage_ExpBase("Closing MATH file", true, true);
  return ok;
}

void LegalName_MatFile(StrIn proposed, StrOut name) {
  // Characters other than ASCII letters, digits and '_' become '_'. An empty name becomes "Trace",
  // a name not starting with a letter gets an "X" prefix, and the result is cut to 31. Duplicates
  // get "_2", "_3" and so on, with the base shortened to stay within 31; "1a.b" gives "X1a_b", and
  // a second "X1a_b" gives "X1a_b_2".
  std::string n(proposed.s, size_t(std::max(0, Length_Strings(proposed))));
  for (char& c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
  if (n.empty()) n = "Trace";
  if (!((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'))) n = "X" + n;
  if (n.size() > 31) n.resize(31);
  std::string unique = n;
  for (int32_t k = 2; usedNames.count(unique) != 0; ++k) {
    const std::string suffix = "_" + std::to_string(k);
    unique = n.substr(0, std::min(n.size(), 31 - suffix.size())) + suffix;
  }
  usedNames.insert(unique);
  Assign_Strings(name, StrIn::C(unique.c_str()));
}

bool WriteTrace_MatFile(StrIn name, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                        TraceRecord* trace) {
  // Refuses a null trace, and any trace once the file has failed.
  if (!trace || writeError) return false;
  const bool parametric = IsParametricYTrace_Display(trace);
  Range r;
  if (!StartColumn(group, series, sweep, trace, parametric, r)) return false;
  const int64_t rows = r.rows;
  const bool stimulus = Settings_Setup.ExportStimulus;
  // The element's byte count is a 32-bit number: larger matrices are refused.
  if (rows <= 0 || rows > (int64_t(0x7FFFFFFF) - 128) / (8 * (stimulus ? 3 : 2))) return false;
  // Columns follow MAT-file column order: time or X, then data, then stimulus, each holding rows
  // reals. With the limit above that allows at most 89478479 rows for three columns and 134217719
  // for two.
  AppendLongrealArrayTags_MatFile(int32_t(rows), stimulus ? 3 : 2, name);
  if (parametric) {
    if (!PagedColumn(group, series, sweep, trace, true, rows)) return false;
  } else {
    // The time base is XStart when TraceSpareBool is set, otherwise TraceTime_ExpBase, plus the
    // trace's TimeOffset; row i gets base + XInterval x (start + i).
    const double base = trace->TraceSpareBool ? trace->XStart : TraceTime_ExpBase(series, sweep, trace);
    AppendTimes(base + trace->TimeOffset, trace->XInterval, r.start, rows);
  }
  if (!PagedColumn(group, series, sweep, trace, false, rows)) return false;
  if (stimulus) {
    Stimulation* stim = StimOf(sweep);
    // One stimulus amplitude per row, at sample index start + i and this sweep's count (1 without
    // a sweep). Imaging traces give their wavelength instead, and failed or non-finite values are
    // written as 0.
    for (int64_t i = 0; i < rows && !writeError; ++i) {
      double amplitude = 0;
      char unit[16] = "";
      const int32_t n = sweep ? sweep->SweepCount : 1;
      if (IsImagingTrace_DataHooks(trace))
        amplitude = ImagingTraceWavelength_DataHooks(trace, n, stim);
      else if (!IndexToAmplitude_StimDecode(trace, stim, n, int32_t(r.start + i), amplitude, StrOut(unit, 15)))
        amplitude = 0;
      if (!std::isfinite(amplitude)) amplitude = 0;
      AppendLongReal_MatFile(amplitude);
    }
  }
  // Each matrix ends with its bytes written out, so the next matrix begins with an empty
  // collection.
  WriteScratch_MatFile();
  return !writeError;
}

void DoExport_ExpMatLab() {
  ExportState& e = State_ExpBase;
  // Returns without a message when no file is chosen; a failure to open is reported.
  if (!SelectFile_ExpASCII("MAT file", ".mat")) return;
  if (!Open_MatFile(StrIn::C(e.FileName))) {
    ErrorMessage_ExpBase("Opening MAT-file", true, true);
    return;
  }
  StartFrame_ExpASCII("exporting");
  const TreeSelection sel = CurrTree_TreeTools.Selection;
  bool ok = false;
  // TargetLevel picks where the walk starts: 0 all groups of the root, 1 the group, 2 the series,
  // 3 the sweep, 4 the trace; the selection is copied before the walk.
  switch (e.TargetLevel) {
    case 0: ok = InRoot_ForAll(sel.Root, WriteGroup, nullptr); break;
    case 1: ok = WriteGroup(sel.Group, nullptr); break;
    case 2: ok = WriteSeries_6(sel.Group, sel.Series); break;
    case 3: ok = WriteSweep_5(sel.Group, sel.Series, sel.Sweep); break;
    case 4: ok = WriteTrace_2(sel.Group, sel.Series, sel.Sweep, sel.Trace); break;
    default: WriteAlertLine_Hooks("illegal Tree level."); break;
  }
  // From series level upward, the overlayed analysis graphs (mode 2) are added once after the
  // walk.
  if (ok && e.TargetLevel <= 2 && ExportOnline_OnlineExport(nullptr, 2)) ok = Export_OnlineExport(nullptr, 2);
  // Trace buffers are written even after a failed walk; ok is then false, so Close_MatFile drops
  // the file.
  const bool buffers = WriteTraceBuffers_3();
  ok = ok && buffers && !writeError;
  WriteScratch_MatFile();
  ok = ok && !writeError;
  const bool closed = Close_MatFile(ok);
  // On success the selection is moved by MoveLeft_TreeProcs for the target level; any failure gets
  // the general message.
  if (ok && closed) MoveLeft_TreeProcs(e.TargetLevel);
  else ErrorMessage_ExpBase("Problems generating MAT-file.", false, true);
  EndFrame_ExpASCII();
}

namespace export_links {
// Forwarders that InstallLinks_Export places in the analysis engine's procedure variables.
void ArrayTags(int32_t rows, int32_t columns, StrIn name) { AppendLongrealArrayTags_MatFile(rows, columns, name); }
void LongReal(double x) { AppendLongReal_MatFile(x); }
void WriteScratch() { WriteScratch_MatFile(); }
}  // namespace export_links
