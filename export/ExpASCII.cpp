/*
 * Writes the current target of the data tree as an ASCII table, and provides the file, line, cell
 * and paging services that the other exporters call. DoExport_ExpASCII picks the file and opens it
 * through ExpBase's buffered writer. It then walks a group, series, sweep or trace according to
 * TargetLevel. Each sweep or trace is displayed first so that its samples are loaded; then a
 * header and one row per sample go out through the shared Work line. Rows come page by page: with
 * full-sweep export, SetNextPage_ExpASCII advances the page and the target is displayed again.
 * WritingOK is the shared flag that stops every loop once a write fails.
 */
#include "export/ExpASCII.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/Shell.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/StimDecode.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "export/ExpBase.h"
#include "export/ExportLinks.h"
#include "export/OnlineExport.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

ExportState& E() { return State_ExpBase; }
const ProgramSettings& P() { return Settings_Setup; }
bool Marked() { return State_StimBase.MarkedOnly; }

// The separator is at most three characters long, ending earlier at the first NUL of
// ASCIISeparator.
std::string Sep() { return std::string(P().ASCIISeparator, strnlen(P().ASCIISeparator, 3)); }

// Reads a fixed-size record field that need not end in a NUL; a full 8-byte field yields all 8
// characters.
std::string Fixed(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }

// Pads with spaces up to width; a longer string is returned unchanged, so 16 is only the minimum
// width of a cell.
std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
std::string PadLeft(const std::string& s, size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// The identifier of the target down to the deepest non-null record, limited to 79 characters.
std::string TargetID(const GroupRecord* g, const SeriesRecord* s, const SweepRecord* w, const TraceRecord* t) {
  char id[80] = "";
  AppendTargetID_DialogUt(StrOut(id, 79), g, s, w, t);
  return id;
}

// Work := line, cut to 1023 characters, and written.
void WriteWork(const std::string& line) {
  // Longer lines are cut to 1023 characters; Work must hold at least 1024 bytes for this copy and
  // its NUL.
  const size_t n = std::min(line.size(), size_t(1023));
  std::memcpy(E().Work, line.data(), n);
  E().Work[n] = '\0';
  AddWork_ExpASCII();
}

// Null when the sweep or the stimulus tree is missing; otherwise the stimulation found by the
// sweep's StimCount.
Stimulation* StimOf(SweepRecord* sweep) {
  StimRoot* root = CurrTree_TreeTools.StimRoot;
  return sweep && root ? static_cast<Stimulation*>(Get_Tree(root, sweep->StimCount)) : nullptr;
}

// ---- heads --------------------------------------------------------------------------------

std::string XHead(const TraceRecord* t, bool parametricX) {
  // The units s, m and Hz get fixed headings only for an ordinary trace. A parametric X trace
  // always gets the generic heading, so unit V gives "X-Axis[V]" padded to 16 characters.
  const std::string unit = Fixed(t->XUnit, sizeof t->XUnit);
  if (!parametricX) {
    if (unit == "s") return "\"Time[s]\"       ";
    if (unit == "m") return "\"Distance[m]\"   ";
    if (unit == "Hz") return "\"Frequency[Hz]\" ";
  }
  std::string h = "\"X-Axis";
  if (!unit.empty()) h += "[" + unit + "]";
  return PadRight(h + "\"", 16);
}

// Quoted label and unit; label Imon with unit A gives "Imon[A]" padded to 16 characters.
std::string YHead(const TraceRecord* t) {
  std::string h = "\"" + Fixed(t->TraceLabel, sizeof t->TraceLabel);
  const std::string unit = Fixed(t->YUnit, sizeof t->YUnit);
  if (!unit.empty()) h += "[" + unit + "]";
  return PadRight(h + "\"", 16);
}

// The X heading comes from the paired X trace only when the trace is a parametric Y trace and its
// partner exists; otherwise it comes from the trace itself.
std::string TraceHeads(SweepRecord* sweep, TraceRecord* t, bool withStimulus) {
  const std::string sep = Sep();
  const bool parametricX = IsParametricYTrace_Display(t) && GetParametricXTrace_Display(sweep, t) != nullptr;
  std::string h = sep + XHead(parametricX ? GetParametricXTrace_Display(sweep, t) : t, parametricX) + sep + YHead(t);
  if (withStimulus && P().ExportStimulus) h += sep + "\"Stimulus\"      ";
  return h;
}

// The visible trace buffers among indices 0 to 3. The same list drives both the headings and the
// row cells, so both show the same buffers.
std::vector<int32_t> VisibleBuffers() {
  std::vector<int32_t> v;
  for (int32_t b = 0; b < 4; ++b)
    if (Visible_TraceBuffer(Index_TraceBuffer(b))) v.push_back(b);
  return v;
}

// A buffer without a trace still gets two headings, matching the two cells each row writes for it.
std::string BufferHeads(const std::vector<int32_t>& buffers) {
  const std::string sep = Sep();
  std::string h;
  for (int32_t b : buffers) {
    TraceRecord* t = Trace_TraceBuffer(b);
    if (t) h += sep + XHead(t, false) + sep + YHead(t);
    else h += sep + "\"Time[s]\"       " + sep + "\"data\"";
  }
  return h;
}

// Nothing is written when headers are off. Otherwise it writes a Series_ line for the first sweep
// of a series, the target line with time, date and user, the series comment if any, and the column
// headings.
void WriteHeader(GroupRecord* g, SeriesRecord* s, SweepRecord* w, const std::vector<TraceRecord*>& traces,
                 bool traceTarget, bool newSeries) {
  if (!P().ASCIIHeaders) return;
  const std::string sep = Sep();
  if (newSeries) WriteWork("Series_" + TargetID(g, s, nullptr, nullptr));
  std::string id = traceTarget ? "Trace_" + TargetID(g, s, w, traces.empty() ? nullptr : traces[0])
                               : "Sweep_" + TargetID(g, s, w, nullptr);
  // The time cells need the sweep's first trace; without one the target line holds only the
  // identifier.
  auto* first = static_cast<TraceRecord*>(Get_Tree(w, 1));
  if (first) {
    // Seconds since midnight of the sweep, shifted by the first trace's XStart unless
    // TraceSpareBool is set.
    double t = SecSinceMidnight_RealTime(w->SweepTime);
    if (!first->TraceSpareBool) t += first->XStart;
    char time[40] = "", date[40] = "";
    ToTime_RealTime(w->SweepTime, StrOut(time, 39), true);
    ToDate_RealTime(s->SeriesTime, StrOut(date, 39), true, true);
    id += sep + NumberCell_ExpASCII(t) + sep + time + sep + date;
    const std::string user = Fixed(s->UserName, sizeof s->UserName);
    // In GLP mode the user cell is written even when empty, so that column is always present
    // there.
    if (!user.empty() || State_StimBase.GLP) id += sep + "\"" + user + "\"";
  }
  WriteWork(id);
  const std::string comment = Fixed(s->SeriesComment, sizeof s->SeriesComment);
  if (!comment.empty()) WriteWork("\"" + comment + "\"");
  // The order of the headings matches the order of the cells in WriteRows: the index, each trace's
  // columns, then the buffers.
  std::string columns = "\"Index\"";
  for (TraceRecord* t : traces) columns += TraceHeads(w, t, true);
  columns += BufferHeads(VisibleBuffers());
  WriteWork(columns);
}

// ---- rows ---------------------------------------------------------------------------------

// What a trace gives to the rows of one page.
struct Column {
  // SetUpPage recomputes data, first and count for every page; base is the time added to each
  // sample's X.
  TraceRecord* trace;
  float* data = nullptr;
  const float* xData = nullptr;  // the X trace of a parametric pair
  int32_t first = 0, count = 0;
  double base = 0;
};

// Loads the page's sample range; a count of 0 blanks this trace in every row of the page.
void SetUpPage(SeriesRecord* s, SweepRecord* w, Column& c) {
  c.count = 0;
  c.xData = nullptr;
  if (!GetDataOffsets_ExpASCII(s, w, c.trace, c.data, c.first, c.count)) c.count = 0;
  // For a parametric Y trace the count is cut so that X and Y stay paired. With first 10, count
  // 500 and an X trace of 300 samples, the count becomes 290; a missing X trace blanks the column.
  if (IsParametricYTrace_Display(c.trace)) {
    int32_t n = 0;
    c.xData = GetParametricXTraceData_Display(s, w, c.trace, n);
    if (!c.xData) c.count = 0;
    else c.count = std::min(c.count, n - c.first);
  }
  // With TraceSpareBool the X values start at XStart alone; otherwise they start at the time
  // chosen by ExportTime.
  c.base = c.trace->TraceSpareBool ? c.trace->XStart : TraceTime_ExpBase(s, w, c.trace);
}

// Appends one trace's cells for row j and reports whether the trace had a sample there.
bool AppendData(std::string& line, SweepRecord* w, const Column& c, int32_t j, const std::string& sep) {
  const bool stim = P().ExportStimulus;
  line += sep;
  // Past the trace's samples the cells are 16 blanks, so that later columns stay aligned.
  if (j >= c.count) {
    line += std::string(16, ' ') + sep + std::string(16, ' ');
    if (stim) line += sep + std::string(16, ' ');
    return false;
  }
  const int32_t k = c.first + j;
  const TraceRecord* t = c.trace;
  // X counts from the first loaded sample LoaderInt1. Base 0, TimeOffset 0, XInterval 0.0001,
  // LoaderInt1 100 and k 5 give 0.0105.
  const double x = c.xData ? double(c.xData[k]) : c.base + t->TimeOffset + t->XInterval * (double(t->LoaderInt1) + k);
  AppendNumberCell_ExpASCII(line, x);
  line += sep;
  AppendNumberCell_ExpASCII(line, c.data[k]);
  if (stim) {
    double amplitude = 0;
    char unit[16] = "";
    // Imaging traces export their wavelength; other traces export the stimulus amplitude at the
    // absolute sample index, or 0 when it cannot be decoded or is not finite.
    if (IsImagingTrace_DataHooks(t))
      amplitude = ImagingTraceWavelength_DataHooks(t, w->SweepCount, StimOf(w));
    else if (!IndexToAmplitude_StimDecode(t, StimOf(w), w->SweepCount, t->LoaderInt1 + k, amplitude, StrOut(unit, 15)))
      amplitude = 0;
    if (!std::isfinite(amplitude)) amplitude = 0;
    line += sep;
    AppendNumberCell_ExpASCII(line, amplitude);
  }
  return true;
}

// The rows of a block, page by page; i counts every row of the block, j
// the samples of the page, each further page starting at its first sample.
bool WriteRows(GroupRecord* g, SeriesRecord* s, SweepRecord* w, std::vector<Column>& columns, bool traceTarget) {
  // The buffer list is taken once, so the column count stays fixed across all pages of the block.
  const std::vector<int32_t> buffers = VisibleBuffers();
  const std::string sep = Sep();
  // i numbers the rows across every page of the block; j restarts at 0 on each page and also
  // indexes the buffers' values.
  int64_t i = 0;
  std::string line;
  line.reserve(256);
  for (;;) {
    // Each page's sample range is recomputed because displaying the next page changes the X range.
    for (Column& c : columns) SetUpPage(s, w, c);
    for (int32_t j = 0;; ++j) {
      // A failed write ends the block at once and reports FALSE.
      if (!E().WritingOK) return false;
      char index[32];
      std::snprintf(index, sizeof index, "%7lld", static_cast<long long>(i));
      line.assign(index);
      bool any = false;
      // AppendData is evaluated before the ||, so every column gets its cells or blanks even after
      // another column had data. The page ends only when all columns are past their samples.
      for (const Column& c : columns) any = AppendData(line, w, c, j, sep) || any;
      if (!any) break;
      for (int32_t b : buffers) {
        double x = 0;
        const double v = Value_TraceBuffer(b, j, x);
        line += sep;
        AppendNumberCell_ExpASCII(line, x);
        line += sep;
        AppendNumberCell_ExpASCII(line, v);
      }
      WriteWork(line);
      ++i;
    }
    TraceRecord* t = traceTarget ? columns[0].trace : nullptr;
    // The page advances only while writes succeed and full-sweep export has another page. A trace
    // target pages on its own trace, a sweep target on any visible trace.
    if (!E().WritingOK || !SetNextPage_ExpASCII(w, t)) break;
    // The target is displayed again so the next page's samples are loaded before SetUpPage reads
    // them; only the trace target also checks the Control window's abort.
    if (traceTarget) {
      if (!Trace_Display(g, s, w, t, true)) return false;
      if (Aborted_ControlDialog()) return false;
    } else if (!Sweep_Display(g, s, w, true, false, false)) {
      return false;
    }
  }
  return E().WritingOK;
}

// ---- the walk -----------------------------------------------------------------------------

std::vector<TraceRecord*> ShownTraces(SweepRecord* w) {
  // The sweep's children 1 to Entries that are drawn and have loaded samples, in tree order.
  std::vector<TraceRecord*> v;
  for (int32_t k = 1; k <= Entries_Tree(w); ++k) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(w, k));
    if (ShowTrace_ExpASCII(t)) v.push_back(t);
  }
  return v;
}

// Returns TRUE without writing when only marked records are exported and nothing in the sweep is
// marked. The sweep is displayed before its traces are chosen, since ShowTrace_ExpASCII tests the
// last displayed sweep.
bool WriteSweep_18(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  if (Marked() && !HasMarkedChildren_ExpBase(w)) return true;
  SetStartPage_ExpASCII();
  if (!DisplaySweep_TreeProcs(g, s, w)) return false;
  const std::vector<TraceRecord*> traces = ShownTraces(w);
  if (P().ExportSweep && !traces.empty()) {
    WriteHeader(g, s, w, traces, false, E().NewSeries);
    std::vector<Column> columns;
    for (TraceRecord* t : traces) columns.push_back(Column{t});
    if (!WriteRows(g, s, w, columns, false)) return false;
    // An empty line closes the block only when headers are on.
    if (P().ASCIIHeaders) AddEmptyLine_ExpASCII();
    // Cleared after the first written sweep, so the Series_ line appears once per series.
    E().NewSeries = false;
  }
  return E().WritingOK;
}

bool SweepVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return WriteSweep_18(g, s, w); }

// The Notebook lines the analysis wrote while the series was replayed.
bool WriteAnalysisText(GroupRecord* g, SeriesRecord* s) {
  const int32_t total = List_Shell ? RecordCount_BufferText(List_Shell) : 0;
  const int32_t first = std::max(1, total - E().NotebookLines + 1);
  if (first >= total) return true;
  // A Series_ line is written here only when sweep export did not already write one.
  if (P().ASCIIHeaders && !P().ExportSweep) WriteWork("Series_" + TargetID(g, s, nullptr, nullptr));
  for (int32_t n = first; n <= total && E().WritingOK; ++n) {
    char text[1024] = "";
    Get_BufferText(List_Shell, n, StrOut(text, 1023));
    WriteWork(text);
  }
  if (P().ASCIIHeaders) AddEmptyLine_ExpASCII();
  return E().WritingOK;
}

// Resets the series flag and the Notebook line count before the sweeps are replayed, because the
// analysis adds its lines through CountNotebookLines_ExpASCII during that walk.
bool WriteSeries_21(GroupRecord* g, SeriesRecord* s) {
  if (Marked() && !HasMarkedChildren_ExpBase(s)) return true;
  E().NewSeries = true;
  E().NotebookLines = 0;
  MoveSelection_TreeProcs(g, s, 2);
  if (!InSeries_ForAll(g, s, SweepVisitor, nullptr)) return false;
  // ExportOnline 2 writes the Notebook text; otherwise the online analysis export of the series
  // runs when it has output for mode 1.
  if (P().ExportOnline == 2) {
    if (!WriteAnalysisText(g, s)) return false;
  } else if (ExportOnline_OnlineExport(s, 1)) {
    if (P().ASCIIHeaders && !P().ExportSweep) WriteWork("Series_" + TargetID(g, s, nullptr, nullptr));
    if (!Export_OnlineExport(s, 1)) return false;
    if (P().ASCIIHeaders) AddEmptyLine_ExpASCII();
  }
  return E().WritingOK;
}

bool SeriesVisitor(GroupRecord* g, SeriesRecord* s, void*) { return WriteSeries_21(g, s); }

// Moves the Replay selection to the group before its series are written; in marked-only mode a
// group with no mark is skipped.
bool WriteGroup(GroupRecord* g, void*) {
  if (Marked() && !HasMarkedChildren_ExpBase(g)) return true;
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, g, 1);
  return InGroup_ForAll(g, SeriesVisitor, nullptr);
}

bool WriteOneSweep_19(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  // Here the mark test is on the series; WriteSweep_18 then tests the sweep itself.
  if (Marked() && !HasMarkedChildren_ExpBase(s)) return true;
  if (!WriteSweep_18(g, s, w)) return false;
  if (P().ExportOnline != 0 && ParametricPlotToExport_OnlineExport()) return Export_OnlineExport(s, 0);
  return true;
}

// For a single trace the header has no Series_ line, and the rows are paged on this trace alone.
bool WriteTrace_17(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) {
  if (Marked() && !GetMark_Tree(t)) return true;
  SetStartPage_ExpASCII();
  if (!Trace_Display(g, s, w, t, true)) return false;
  WriteHeader(g, s, w, {t}, true, false);
  std::vector<Column> columns{Column{t}};
  return WriteRows(g, s, w, columns, true);
}

}  // namespace

// ---- shared services ----------------------------------------------------------------------

void AppendNumberCell_ExpASCII(std::string& line, double value) {
  // Right-justifies the number in 16 characters, so a 9-character text gets 7 leading spaces; a
  // longer text is appended whole and widens the cell.
  char text[64] = "";
  if (P().ScientUnits) Scientific_Decode(value, StrOut(text, 63), 16);
  else Engineering_Decode(value, StrOut(text, 63), 16);
  const size_t n = strnlen(text, sizeof text);
  if (n < 16) line.append(16 - n, ' ');
  line.append(text, n);
}

std::string NumberCell_ExpASCII(double value) {
  std::string cell;
  AppendNumberCell_ExpASCII(cell, value);
  return cell;
}

// IsProtExport is consumed on every call, so a name prepared by a protocol holds for one export
// only.
bool SelectFile_ExpASCII(StrIn prompt, StrIn extension) {
  ExportState& e = E();
  const bool prepared = e.IsProtExport;
  e.IsProtExport = false;
  if (!prepared) Assign_Strings(e.FileName, StrIn::C(CurrTree_TreeTools.FilePath));
  std::string name = e.FileName;
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // Only an extension after the last slash is removed, so "/data/run.1/file" becomes
  // "/data/run.1/file.asc".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  name += std::string(extension.s, size_t(std::max(0, Length_Strings(extension))));
  Assign_Strings(e.FileName, StrIn::C(name.c_str()));
  if (State_StimBase.Interactive) {
    if (!SelectFile_FileIO(StrOut(e.FileName, 255), prompt, extension, 0, false)) return false;
  } else if (!e.AutoOverwrite) {
    int32_t length = 0;
    if (Lookup_IOFiles(StrIn::C(e.FileName), length)) {
      const std::string text = std::string("Output file exists: ") + e.FileName;
      Assign_Strings(e.Work, StrIn::C(text.c_str()));
      ErrorMessage_ExpBase(StrIn::C(e.Work), false, true);
      return false;
    }
  }
  // Each selected file starts with writing enabled.
  e.WritingOK = true;
  std::string body = e.FileName;
  const size_t s2 = body.rfind('/');
  if (s2 != std::string::npos) body = body.substr(s2 + 1);
  // The body is cut to 31 characters before everything from its last dot is dropped, so "cell.asc"
  // gives "cell".
  if (body.size() > 31) body.resize(31);
  const size_t d2 = body.rfind('.');
  if (d2 != std::string::npos) body.resize(d2);
  Assign_Strings(e.FileBody, StrIn::C(body.c_str()));
  e.FileBodyLength = int32_t(body.size());
  return true;
}

// Once a write fails, later lines are dropped and WritingOK stays FALSE until a file is selected
// again.
void AddWork_ExpASCII() {
  ExportState& e = E();
  if (!e.WritingOK) return;
  e.WritingOK = WriteLine_ExpBase(e.Work, int32_t(strnlen(e.Work, sizeof e.Work - 1)));
}

void AddEmptyLine_ExpASCII() {
  E().Work[0] = '\0';
  AddWork_ExpASCII();
}

// With text 12, width 6 and quoted set, the result is two spaces followed by "12" in quotes.
void ConcatNDigits_ExpASCII(StrOut line, StrIn text, int32_t width, bool quoted) {
  std::string t(text.s, size_t(std::max(0, Length_Strings(text))));
  if (quoted) t = "\"" + t + "\"";
  Concat_Strings(line, StrIn::C(PadLeft(t, size_t(std::max(0, width))).c_str()));
}

// The X range comes from the trace's display slot when that slot still shows this trace; otherwise
// it comes from the series' page bounds.
bool GetDataOffsets_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, float*& data,
                             int32_t& first, int32_t& count) {
  count = 0;
  first = 0;
  data = trace ? GetTraceData_Display(series, sweep, trace, true) : nullptr;
  if (!data) return false;
  double left = 0, right = 0;
  const int32_t slot = trace->TraceID;
  if (slot >= 0 && slot < kDisplaySlots_StimBase && State_StimBase.DisplaySlots[slot].trace == trace) {
    left = State_StimBase.DisplaySlots[slot].xMin;
    right = State_StimBase.DisplaySlots[slot].xMax;
  } else {
    PageBounds_Display(series, left, right);
  }
  const double dx = trace->XInterval;
  const int64_t loaded = std::max(trace->LoadedPoints, 0);
  if (!(dx > 0) || !std::isfinite(dx) || !std::isfinite(left) || !std::isfinite(right)) return false;
  // The bounds become indexes into the loaded samples. XInterval 0.001, a range of 0.1 to 0.3 and
  // LoaderInt1 50 give 50 and 250; with 1000 samples loaded, first is 50 and count is 200.
  const double f = std::round(left / dx) - trace->LoaderInt1;
  const double l = std::round(right / dx) - trace->LoaderInt1;
  // The start is clamped to 0 .. 2e9 so that it fits in int32; a start at or past the loaded
  // samples gives no data.
  int64_t lo = f < 0 ? 0 : f > 2e9 ? int64_t(2e9) : int64_t(f);
  if (lo >= loaded) return false;
  int64_t hi = l > double(loaded) ? loaded : l < 0 ? 0 : int64_t(l);
  int64_t n = hi - lo;
  // The count is also limited by the trace's samples after LoaderInt1 and by the samples loaded
  // after the start.
  n = std::min<int64_t>(n, int64_t(trace->DataPoints) - trace->LoaderInt1);
  n = std::min<int64_t>(n, loaded - lo);
  if (n <= 0) return false;
  first = int32_t(lo);
  count = int32_t(n);
  return true;
}

// Tests against the last displayed series and sweep, so the target must be displayed before this
// call.
bool ShowTrace_ExpASCII(TraceRecord* trace) {
  if (!trace || !IsVisible_Display(trace)) return false;
  return GetTraceData_Display(State_Display.lastSeries, State_Display.lastSweep, trace, false) != nullptr;
}

void SetStartPage_ExpASCII() {
  // The small tolerance keeps a page number of 1 stored with rounding error from causing a reset.
  if (State_StimBase.PageNumber >= 1.0000001) {
    State_StimBase.PageNumber = 1;
    AbsolutePageNumber_Display();
    UpdatePageNumber_Display();
  }
}

namespace {
bool TraceHasNextPage(TraceRecord* t) {
  if (!t || !(t->XInterval > 0)) return false;
  double right = 0, left = 0;
  const int32_t slot = t->TraceID;
  if (slot >= 0 && slot < kDisplaySlots_StimBase && State_StimBase.DisplaySlots[slot].trace == t)
    right = State_StimBase.DisplaySlots[slot].xMax;
  else
    PageBounds_Display(State_Display.lastSeries, left, right);
  return std::round(right / t->XInterval) < double(t->DataPoints);
}
}  // namespace

bool NextPageAvailable_ExpASCII(SweepRecord* sweep, TraceRecord* trace) {
  // Without full-sweep export there is never a next page, so WriteRows writes one page per block.
  if (!State_StimBase.ExportFullSweep) return false;
  if (trace) return TraceHasNextPage(trace);
  for (int32_t k = 1; sweep && k <= Entries_Tree(sweep); ++k) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    if (IsVisible_Display(t) && TraceHasNextPage(t)) return true;
  }
  return false;
}

bool SetNextPage_ExpASCII(SweepRecord* sweep, TraceRecord* trace) {
  if (!NextPageAvailable_ExpASCII(sweep, trace)) return false;
  // For a trace target the X range is moved to start at 0 and its width is cut to whole samples; a
  // width of 0.25 with XInterval 0.0003 keeps 833 samples, 0.2499. The fixed range is used when
  // FixedXWidth is set.
  if (trace && trace->XInterval > 0) {
    ProgramSettings& p = Settings_Setup;
    double& lo = p.FixedXWidth ? p.FixedXmin : p.StartTime;
    double& hi = p.FixedXWidth ? p.FixedXmax : p.EndTime;
    const double w = hi - lo;
    lo = 0;
    hi = std::trunc(w / trace->XInterval) * trace->XInterval;
  }
  // After the step the page number is at least 1.
  State_StimBase.PageNumber = std::max(State_StimBase.PageNumber + 1, 1.0);
  UpdatePageNumber_Display();
  return true;
}

void CountNotebookLines_ExpASCII(int32_t lines) { E().NotebookLines += lines; }

// Every StartFrame_ExpASCII needs a matching EndFrame_ExpASCII; DoExport_ExpASCII reaches it on
// every path after the frame starts.
void StartFrame_ExpASCII(const char* task) {
  StartRunning_ControlDialog(StrIn::C(task));
  MoveTreeLevel_TreeProcs();
  BlockAsyncUpdates_DialogUt(E().OldAsyncUpdates);
  UpdateAll_DialogUt();
}

void EndFrame_ExpASCII() { StopRunning_ControlDialog(); }

// When the file cannot be chosen or opened, the export ends before the frame starts, so no
// EndFrame is needed there.
void DoExport_ExpASCII() {
  ExportState& e = E();
  if (!SelectFile_ExpASCII("ASCII export file", ".asc")) return;
  if (!OpenFile_ExpBase(StrIn::C(e.FileName))) {
    ErrorMessage_ExpBase("Opening ASCII file", true, true);
    return;
  }
  StartFrame_ExpASCII("exporting");
  const TreeSelection sel = CurrTree_TreeTools.Selection;
  bool ok = false;
  switch (e.TargetLevel) {
    // Level 0 writes every group of the root; 1 a group, 2 a series, 3 a sweep and 4 a trace.
    case 0: ok = InRoot_ForAll(sel.Root, WriteGroup, nullptr); break;
    case 1: ok = WriteGroup(sel.Group, nullptr); break;
    case 2: ok = WriteSeries_21(sel.Group, sel.Series); break;
    case 3: ok = WriteOneSweep_19(sel.Group, sel.Series, sel.Sweep); break;
    case 4: ok = WriteTrace_17(sel.Group, sel.Series, sel.Sweep, sel.Trace); break;
    default: WriteAlertLine_Hooks("illegal Tree level."); break;
  }
  // The file-wide online export runs only for series-level or wider targets, and only after the
  // walk succeeded.
  if (ok && e.TargetLevel <= 2 && ExportOnline_OnlineExport(nullptr, 2)) ok = Export_OnlineExport(nullptr, 2);
  // The buffered bytes must flush before the file is kept; any failure discards the file.
  ok = ok && e.WritingOK && Flush_ExpBase();
  if (ok) {
    ok = CloseFile_ExpBase(true);
    if (!ok) ErrorMessage_ExpBase("Problems generating ASCII data.", false, true);
  } else {
    ErrorMessage_ExpBase("Problems generating ASCII data.", false, true);
    CloseFile_ExpBase(false);
  }
  if (ok) MoveLeft_TreeProcs(e.TargetLevel);
  EndFrame_ExpASCII();
}

namespace export_links {
// The line replaces Work and is then written like any other line.
void AddWork(StrIn line) {
  Assign_Strings(E().Work, line);
  AddWork_ExpASCII();
}
void CountLines(int32_t lines) { CountNotebookLines_ExpASCII(lines); }
}  // namespace export_links
