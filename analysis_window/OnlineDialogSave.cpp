// "Save to Tree": the active analysis graph stored as a series of the open
// data file. A summary graph becomes one sweep with one pair of traces (Y
// and X) per used entry holding all stored points; a parametric graph one
// sweep per stored point, each entry's pair holding the X and Y data of
// that point's source sweep. A stimulus sequence with one channel per used
// entry describes the new series. A store that fails takes back the series
// and sequence it made; samples already appended stay in the file,
// referenced by no trace, as nothing stored before is touched.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "analysis_window/OnlineDialog.h"
#include "control/DialogUt.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/DataTempFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TempBuffer.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "pgf_editor/PgfPool.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ANSIBase.h"
#include "window/TermIO.h"

// One name per graph, up to 32 characters plus a terminator. It is kept between saves, so an
// untitled graph is offered the name chosen last time.
char SeriesName_OnlineDialog[kGraphs_OnlineTree][33];

namespace {

// Set in the X trace's DataKind when the pair was stored sorted, so the X samples are in ascending
// order.
constexpr uint16_t kSortedBit = 1u << 7;
// Given to every trace added here, Y and X alike; TraceKindNumber then tells them apart, with 1
// for Y and 0 for X.
constexpr uint8_t kParametricClass = 5;

// Every message goes to the Notebook as an alert line and, when someone is
// there to see it, into an alert.
void Report(const std::string& text) {
  WriteAlertLine_TermIO(StrIn::C(text.c_str()));
  if (State_StimBase.Interactive) OK_Alert(StrIn::C(text.c_str()));
}

// The graph number is shown 1-based: index 2 gives "Cannot store graph 3" followed by rest.
std::string TooFew(int32_t g, const char* rest) { return "Cannot store graph " + std::to_string(g + 1) + rest; }

// State carried from DoSaveGraph_OnlineDialog through every append step. It holds the graph, its
// method record and runtime descriptor, the target series, and the sequence with its 1-based
// index, which each new sweep copies into StimCount. It also holds the X span and interval, which
// set page width, sample interval and segment duration once all is stored.
struct Store {
  int32_t graph = 0;
  OnlineGraph* record = nullptr;
  GraphDescriptor* descr = nullptr;
  SeriesRecord* series = nullptr;
  int32_t stimIndex = 0;
  Stimulation* sequence = nullptr;
  double xSpan = 0.0, xInterval = 0.0;
};

// Every series, sweep and trace added here goes through this tree handle.
TreeHandle DataTree() { return CurrTree_TreeTools.PulsedTree; }

// ---- the records -------------------------------------------------------------------------

void CopySeriesFields(const SeriesRecord& from, SeriesRecord& to) {
  // Only descriptive fields are copied. The caller sets the label afterwards, and the sweep count
  // and page width follow once the sweeps are stored.
  std::memcpy(to.SeriesComment, from.SeriesComment, sizeof to.SeriesComment);
  to.InlineAmplState = from.InlineAmplState;
  to.AmplStateSeries = from.AmplStateSeries;
  to.SeriesTime = from.SeriesTime;
  std::memcpy(to.SweepParam, from.SweepParam, sizeof to.SweepParam);
  std::memcpy(to.UserParam, from.UserParam, sizeof to.UserParam);
  std::memcpy(to.UserParamValue, from.UserParamValue, sizeof to.UserParamValue);
  to.LockIn = from.LockIn;
  std::memcpy(to.AmplState, from.AmplState, sizeof to.AmplState);
  to.Scan = from.Scan;
}

// What a trace of a parametric pair keeps of the trace it was computed from.
void CopySourceTraceFields(const TraceRecord& from, TraceRecord& to) {
  // Amplifier, solution, position and spare values only; labels, units, ranges and format stay as
  // AppendTrace sets them.
  to.InternalSolution = from.InternalSolution;
  to.AverageCount = from.AverageCount;
  to.RecordingMode = from.RecordingMode;
  to.AmplIndex = from.AmplIndex;
  to.ZeroData = from.ZeroData;
  to.Bandwidth = from.Bandwidth;
  to.PipetteResistance = from.PipetteResistance;
  to.CellPotential = from.CellPotential;
  to.SealResistance = from.SealResistance;
  to.CSlow = from.CSlow;
  to.GSeries = from.GSeries;
  to.RsValue = from.RsValue;
  to.GLeak = from.GLeak;
  to.MConductance = from.MConductance;
  to.ExternalSolution = from.ExternalSolution;
  to.TraceSpareReal1 = from.TraceSpareReal1;
  to.TraceSpareReal2 = from.TraceSpareReal2;
  to.TraceSpareReal4 = from.TraceSpareReal4;
  to.TraceSpareReal3 = from.TraceSpareReal3;
  to.XPosition = from.XPosition;
  to.YPosition = from.YPosition;
  to.ZPosition = from.ZPosition;
  to.Holding = from.Holding;
  to.InternalSolValue = from.InternalSolValue;
  to.ExternalSolValue = from.ExternalSolValue;
  std::memcpy(to.InternalSolName, from.InternalSolName, sizeof to.InternalSolName);
  std::memcpy(to.ExternalSolName, from.ExternalSolName, sizeof to.ExternalSolName);
}

void SetText(char* field, size_t size, const std::string& text) {
  // The field is zeroed, then filled and cut at size. A text of size characters or more leaves no
  // terminator, e.g. "abcdefghij" in an 8-byte field keeps "abcdefgh".
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Reads at most size bytes, so a field filled to its end without a terminator still gives a
// bounded string.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Largest magnitude of the two bounds: -5 and 3 give 5.
double RangeOf(double a, double b) { return std::max(std::fabs(a), std::fabs(b)); }

// ---- one trace ---------------------------------------------------------------------------------

bool AppendTrace(Store& s, SweepRecord* sweep, const TraceRecord* source, int32_t entry, bool isY,
                 TraceRecord*& trace) {
  // Both a false result and a null trace count as failure.
  if (!AddTrace_TreeTools(DataTree(), sweep, trace, 0) || !trace) {
    Report("Adding trace failed.");
    return false;
  }
  InitializeTrace_TreeTools(trace, Entries_Tree(sweep));
  // Only parametric pairs pass a source trace; summary traces keep the initialized values.
  if (source) CopySourceTraceFields(*source, *trace);
  trace->DataFormat = 2;
  trace->TraceSpareByte = 0;
  trace->TraceSpareBool = true;
  // The virtual bit is added to DataKind, keeping its other bits.
  trace->DataKind = uint16_t(trace->DataKind | VirtualBit_Pulsed);
  trace->SourceKind = 4;
  trace->SourceChannel = 0;
  trace->LinkDAChannel = 1;
  trace->ADChannel = 1;
  trace->ADChannel2 = 1;
  // The entry's X and Y functions supply label and unit. When a function is not found, its pointer
  // stays null and the label and unit keep their initialized values.
  const OnlineEntry& e = s.record->Entries[entry];
  OnlineFunction* xf = nullptr;
  OnlineFunction* yf = nullptr;
  GetFunction_OnlineFill(e.XFunction, xf);
  GetFunction_OnlineFill(e.YFunction, yf);
  trace->TraceKind = kParametricClass;
  // The Y trace takes its label and Y unit from the Y function and its X unit from the X function.
  // The X trace stores X values as samples, so the X function's unit becomes its Y unit.
  if (isY) {
    trace->TraceKindNumber = 1;
    if (yf) {
      SetText(trace->TraceLabel, sizeof trace->TraceLabel, "Y_" + Field(yf->Label, sizeof yf->Label));
      SetText(trace->YUnit, sizeof trace->YUnit, Field(yf->Unit, sizeof yf->Unit));
    }
    SetText(trace->XUnit, sizeof trace->XUnit, xf ? Field(xf->Unit, sizeof xf->Unit) : "");
    trace->YRange = RangeOf(s.descr->YMin, s.descr->YMax);
  } else {
    trace->TraceKindNumber = 0;
    if (xf) {
      SetText(trace->TraceLabel, sizeof trace->TraceLabel, "X_" + Field(xf->Label, sizeof xf->Label));
      SetText(trace->YUnit, sizeof trace->YUnit, Field(xf->Unit, sizeof xf->Unit));
    }
    trace->YRange = RangeOf(s.descr->XMin, s.descr->XMax);
  }
  // This call gives the trace its TraceID. An ID outside 1..ShownTraces means no display slot was
  // free; the trace is not removed here, only failure is returned.
  Trace_to_TcKind_DialogUt(s.series, sweep, trace, s.sequence, false);
  if (trace->TraceID < 1 || trace->TraceID > Settings_Setup.ShownTraces) {
    OK_Alert("Not enough unassigned traces. Increase \"Max. Shown Traces\" in Configuration.");
    return false;
  }
  return true;
}

// The values become the trace's samples, appended to the data file (or to
// its temporary file for a trace kept there).
bool StoreData(TraceRecord* trace, float* values, int32_t n) {
  // The range is marked invalid so it is taken from these values; LinkPair later reads the X
  // trace's YMin and YMax.
  trace->YMinMaxValid = false;
  GetTraceYrange_DataFile(trace, values, n);
  trace->DataPoints = n;
  trace->LoadedPoints = n;
  // The caller's buffer is lent only for the store call and let go afterwards, so the trace never
  // keeps pointing at memory the caller owns, such as the vectors of AppendParametricSweep.
  trace->TraceData = values;
  const bool stored = StoreTrace_DataFile(trace, 0, false, true);
  trace->TraceData = nullptr;
  trace->LoadedPoints = 0;
  if (!stored) Report("Storing graph data failed.");
  return stored;
}

bool StoreParametricData(TraceRecord* trace, float* values, int32_t n) {
  bool inTemp = false;
  // Each parametric trace asks whether it goes to the temporary file just before it is stored.
  if (!UseIt_DataTempFile(inTemp)) return false;
  if (inTemp) trace->InTempFile = true;
  return StoreData(trace, values, n);
}

// Ascending X, each Y moving with its X; equal X values keep their order.
void SortData(float* x, float* y, int32_t n) {
  // Stable insertion sort, quadratic in n: x {3,1,2} with y {a,b,c} becomes x {1,2,3} with y
  // {b,c,a}.
  for (int32_t i = 1; i < n; ++i) {
    const float kx = x[i], ky = y[i];
    int32_t j = i - 1;
    while (j >= 0 && kx < x[j]) {
      x[j + 1] = x[j];
      y[j + 1] = y[j];
      --j;
    }
    x[j + 1] = kx;
    y[j + 1] = ky;
  }
}

// Both traces start at the smallest X and step by the mean X spacing; the
// Y trace points at its X trace.
void LinkPair(TraceRecord* yTrace, TraceRecord* xTrace, int32_t n, double& span, double& interval) {
  // Must run after both traces are stored, since it reads the range that StoreData set. X samples
  // from 2 to 10 over 5 points give span 8 and interval 2; a single point gives interval 0.
  // Unsorted X data get the same spacing.
  span = xTrace->YMax - xTrace->YMin;
  interval = n < 2 ? 0.0 : span / double(n - 1);
  for (TraceRecord* t : {yTrace, xTrace}) {
    t->XStart = xTrace->YMin;
    t->XInterval = interval;
  }
  // The Y trace's spare integer holds the X trace's TraceCount.
  yTrace->TraceSpareInt1 = xTrace->TraceCount;
  xTrace->TraceSpareInt1 = 0;
}

bool AddSweep(Store& s, SweepRecord*& sweep) {
  if (!AddSweep_TreeTools(DataTree(), s.series, sweep, 0) || !sweep) {
    Report("Adding sweep failed.");
    return false;
  }
  // StimCount ties the sweep to its sequence.
  sweep->StimCount = s.stimIndex;
  sweep->SweepTime = s.series->SeriesTime;
  // NaN marks the timer as unset; AppendParametricSweep tests this to take a source sweep's time.
  sweep->SweepTimer = std::nan("");
  return true;
}

// ---- a summary graph ---------------------------------------------------------------------------

bool AppendSummarySweep(Store& s) {
  // A single sweep holds one pair per used entry, Y trace before X trace.
  SweepRecord* sweep = nullptr;
  if (!AddSweep(s, sweep)) return false;
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
    if (!s.record->Entries[e].Used) continue;
    TraceRecord* yTrace = nullptr;
    TraceRecord* xTrace = nullptr;
    if (!AppendTrace(s, sweep, nullptr, e, true, yTrace) || !AppendTrace(s, sweep, nullptr, e, false, xTrace))
      return false;
    bool inTemp = false;
    // The temporary-file choice is made once per pair, before the buffers are fetched for those
    // traces.
    if (!UseIt_DataTempFile(inTemp)) return false;
    if (inTemp) yTrace->InTempFile = xTrace->InTempFile = true;
    float* yData = nullptr;
    float* xData = nullptr;
    int32_t yBytes = 0, xBytes = 0;
    bool held = false;
    if (!Get_TempBuffer(yTrace, 1, yData, yBytes, held) || !Get_TempBuffer(xTrace, 2, xData, xBytes, held) ||
        !yData || !xData)
      return false;
    // A graph may hold more points than a sweep may have samples: what fits
    // is stored, and the Notebook says so.
    const int32_t capacity = std::min(yBytes, xBytes) / int32_t(sizeof(float));
    int32_t n = 0, point = 0, state = 0;
    bool cut = false;
    // Walks every stored point in the order ForEachDo_OnlineRun gives. The cut is noted only when
    // one more point remains after capacity is reached, so exactly capacity points are not
    // reported as cut.
    while (ForEachDo_OnlineRun(s.graph, true, point, state)) {
      if (n >= capacity) {
        cut = true;
        break;
      }
      yData[n] = float(GetResult_Y_OnlineRun(point, s.graph, e));
      xData[n] = float(GetResult_X_OnlineRun(point, s.graph, e));
      ++n;
    }
    if (cut) {
      char line[120];
      std::snprintf(line, sizeof line, "Graph %d: only the first %d points are stored.", int(s.graph + 1), int(n));
      WriteLine_TermIO(StrIn::C(line));
    }
    // Sorting happens before storing, so both traces are stored in X order.
    if (s.record->Sort) {
      SortData(xData, yData, n);
      xTrace->DataKind = uint16_t(xTrace->DataKind | kSortedBit);
    }
    if (!StoreData(yTrace, yData, n) || !StoreData(xTrace, xData, n)) return false;
    // Each used entry overwrites the span and interval, so the last pair's values are kept.
    LinkPair(yTrace, xTrace, n, s.xSpan, s.xInterval);
  }
  return true;
}

// ---- a parametric graph ---------------------------------------------------------------------------

bool SameTarget(const ParamPoint& a, const ParamPoint& b) {
  // Same group, series and sweep, drawn from the same X and Y source traces.
  return a.Group == b.Group && a.Series == b.Series && a.Sweep == b.Sweep && a.X.YTrace == b.X.YTrace &&
         a.Y.YTrace == b.Y.YTrace;
}

// A sweep stored several times by the graph is written once per entry.
bool PrecedingTargetExists(bool all, const Store& s, int32_t entry, int32_t point) {
  // Without all, or without stored points, nothing is skipped.
  if (!all || !s.descr->Points) return false;
  const ParamPoint& here = s.descr->Points[point].P[entry];
  int32_t p = 0, state = 0;
  // Scans the points ahead of point in iteration order. If points 0 and 3 share a target in this
  // entry, point 3 skips that entry.
  while (ForEachDo_OnlineRun(s.graph, true, p, state) && p != point)
    if (SameTarget(s.descr->Points[p].P[entry], here)) return true;
  return false;
}

// The acquisition lends every sweep the same sample memory, so a trace of
// an earlier sweep may still point at the samples of the newest one. Such
// pointers are let go before the sweep's data are taken, so that they are
// read from the data file; a trace with a sample block of its own, and the
// sweep shown last, keep theirs.
void ReleaseBorrowedSamples(const ParamPoint& q) {
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  // Indices are 1-based and checked at each level; any index out of range leaves everything
  // unchanged.
  if (q.Group < 1 || q.Group > Entries_Tree(root)) return;
  void* group = Get_Tree(root, q.Group);
  if (q.Series < 1 || q.Series > Entries_Tree(group)) return;
  void* series = Get_Tree(group, q.Series);
  if (q.Sweep < 1 || q.Sweep > Entries_Tree(series)) return;
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, q.Sweep));
  // Nothing is let go while acquiring, nor for the sweep drawn last.
  if (State_StimBase.Acquiring || (State_Display.lastDrawn && State_Display.lastSweep == sweep)) return;
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    if (t->TraceData2 && t->TraceData && t->LoaderInt2 > 0) continue;
    t->TraceData = nullptr;
    t->LoadedPoints = 0;
  }
}

bool AppendParametricSweep(Store& s, bool all, int32_t point, double& span, double& interval) {
  // The sweep is made lazily, so a point whose every entry is skipped adds no sweep.
  SweepRecord* sweep = nullptr;
  span = 0.0;
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
    if (!s.record->Entries[e].Used || PrecedingTargetExists(all, s, e, point)) continue;
    if (!sweep && !AddSweep(s, sweep)) return false;
    SeriesRecord* sourceSeries = nullptr;
    SweepRecord* sourceSweep = nullptr;
    std::vector<double> x, y;
    bool longReal = false;
    // Done before loading, so the source samples are read from the data file.
    ReleaseBorrowedSamples(s.descr->Points[point].P[e]);
    if (!LoadOne_ParametricPlot(s.graph, e, point, sourceSeries, sourceSweep, x, y, longReal)) {
      Report("Target Entry could not be loaded.");
      return false;
    }
    // The traces the pair was computed from.
    const ParamPoint& q = s.descr->Points[point].P[e];
    ParamVector vx, vy;
    FunctionVector_ParametricPlot(s.graph, e, sourceSeries, sourceSweep, q.X, vx);
    FunctionVector_ParametricPlot(s.graph, e, sourceSeries, sourceSweep, q.Y, vy);
    const TraceRecord* xSource = vx.trace;
    const TraceRecord* ySource = vy.trace;
    // Only complete pairs are kept: 100 X and 98 Y values give 98 pairs.
    const int32_t n = int32_t(std::min(x.size(), y.size()));
    // Float copies narrow the doubles and own the memory that StoreData lends to the traces.
    std::vector<float> xs(x.begin(), x.begin() + n), ys(y.begin(), y.begin() + n);
    TraceRecord* yTrace = nullptr;
    TraceRecord* xTrace = nullptr;
    // A null source trace leaves the pair with initialized values.
    if (!AppendTrace(s, sweep, ySource, e, true, yTrace) || !AppendTrace(s, sweep, xSource, e, false, xTrace))
      return false;
    if (s.record->Sort) {
      SortData(xs.data(), ys.data(), n);
      xTrace->DataKind = uint16_t(xTrace->DataKind | kSortedBit);
    }
    if (!StoreParametricData(yTrace, ys.data(), n) || !StoreParametricData(xTrace, xs.data(), n)) return false;
    double pairSpan = 0.0;
    // Each pair overwrites interval, while span keeps the widest pair of this point.
    LinkPair(yTrace, xTrace, n, pairSpan, interval);
    span = std::max(span, pairSpan);
    // While the timer is still NaN, each pair with a known source sweep copies that sweep's time
    // and timer.
    if (!std::isfinite(sweep->SweepTimer) && sourceSweep) {
      sweep->SweepTime = sourceSweep->SweepTime;
      sweep->SweepTimer = sourceSweep->SweepTimer;
    }
  }
  return true;
}

bool AppendParametricSweeps(Store& s) {
  // All stored points are written when the graph overlays sweeps or Shift is held; the same flag
  // drives the duplicate check.
  const bool all = s.record->OverlaySweeps || (KeyDown_ModDialog() & Shift_Modifier) != 0;
  s.xSpan = 0.0;
  int32_t point = 0, state = 0;
  while (ForEachDo_OnlineRun(s.graph, all, point, state)) {
    double span = 0.0;
    // The interval of the last pair stored wins, while the span keeps the widest over all points.
    if (!AppendParametricSweep(s, all, point, span, s.xInterval)) return false;
    s.xSpan = std::max(s.xSpan, span);
  }
  return true;
}

// ---- the series and its sequence ------------------------------------------------------------------

// The series called name anywhere in the data file (letter case counts);
// count tells how many there are (the search stops at the second).
SeriesRecord* FindSeries(const char* name, int32_t& count) {
  // Groups and series are searched from last to first, so the series returned is the last match in
  // tree order.
  count = 0;
  SeriesRecord* found = nullptr;
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  for (int32_t g = Entries_Tree(root); g >= 1 && count < 2; --g) {
    void* group = Get_Tree(root, g);
    for (int32_t i = Entries_Tree(group); i >= 1 && count < 2; --i) {
      auto* series = static_cast<SeriesRecord*>(Get_Tree(group, i));
      // Comparison is bounded by the label's size.
      if (std::strncmp(series->SeriesLabel, name, sizeof series->SeriesLabel) == 0) {
        if (!found) found = series;
        ++count;
      }
    }
  }
  return found;
}

SeriesRecord* SourceSeries(const GraphDescriptor& d) {
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  // Follows the graph's first group and series by 1-based index; returns null when either is out
  // of range.
  if (d.FirstGroup < 1 || d.FirstGroup > Entries_Tree(root)) return nullptr;
  void* group = Get_Tree(root, d.FirstGroup);
  if (d.FirstSeries < 1 || d.FirstSeries > Entries_Tree(group)) return nullptr;
  return static_cast<SeriesRecord*>(Get_Tree(group, d.FirstSeries));
}

// The last channel's segment, whose duration is set only after the sweeps are stored. It is
// cleared at the start of MakeSequence and at the end of each save.
StimSegment* lastSegment = nullptr;

// A sequence named after the series with one channel per used entry;
// its channels link to no amplifier output or monitor.
bool MakeSequence(Store& s, const char* name) {
  TreeHandle tree = CurrTree_TreeTools.StimTree;
  void* root = CurrTree_TreeTools.StimRoot;
  auto* sequence = tree && root ? static_cast<Stimulation*>(Create_Tree(tree, root)) : nullptr;
  if (!sequence) {
    Report("Adding sequence failed.");
    return false;
  }
  FillDefaultStimulation_PgfPool(sequence, StrIn::C(name));
  s.sequence = sequence;
  // Every new sweep copies this index into StimCount.
  s.stimIndex = GetEntry_Tree(sequence);
  lastSegment = nullptr;
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
    if (!s.record->Entries[e].Used) continue;
    auto* channel = static_cast<StimChannel*>(Create_Tree(tree, sequence));
    if (!channel) {
      Report("Adding channel failed.");
      return false;
    }
    FillDefaultChannel_PgfPool(channel);
    channel->LinkChannel = 1;
    std::memset(channel->AdcUnit, 0, sizeof channel->AdcUnit);
    channel->AdcChannel = 0;
    channel->AdcMode = 4;
    channel->AmplMode = 0;
    channel->DacChannel = 0;
    channel->DacMode = 0;
    std::memset(channel->DacUnit, 0, sizeof channel->DacUnit);
    channel->StimFlags = 0;
    channel->CompMode = 1;
    auto* segment = static_cast<StimSegment*>(Create_Tree(tree, channel));
    if (!segment) {
      Report("Adding segment failed.");
      return false;
    }
    // Defaults only; the duration is set once the X span is known.
    FillDefaultStimSegment_PgfPool(nullptr, segment);
    lastSegment = segment;
  }
  return true;
}

}  // namespace

void DoSaveGraph_OnlineDialog() {
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  // Nothing is possible without an open data file.
  if (!root || !DataTree()) {
    Report("Cannot store graph: No data file is open.");
    return;
  }
  Store s;
  s.graph = ActiveGraphIndex_OnlineBase;
  // Without an analysis method, or with no valid active graph, nothing happens and no message is
  // shown.
  if (!OnlineMethod_OnlineBase || s.graph < 0 || s.graph >= kGraphs_OnlineTree) return;
  s.record = &OnlineMethod_OnlineBase->Graphs[s.graph];
  s.descr = &GraphDescr_OnlineGraphs[s.graph];
  // Highest + 1 when points exist and Newest is non-negative: Highest 4 gives 5 points. Parametric
  // graphs need 1 point, summary graphs need 2.
  const int32_t points = s.descr->Points && s.descr->Newest >= 0 ? s.descr->Highest + 1 : 0;
  const bool parametric = IsParametric_OnlineRun(s.graph);
  if (parametric && points < 1) {
    Report(TooFew(s.graph, ": at least 1 trace pair is required."));
    return;
  }
  if (!parametric && points < 2) {
    Report(TooFew(s.graph, ": at least 2 points are required."));
    return;
  }

  char* name = SeriesName_OnlineDialog[s.graph];
  // A titled graph always gets the title plus its number, replacing any earlier edit: "Pump" on
  // graph index 1 gives "Pump_2". An untitled graph keeps its earlier name, or gets Graph_N.
  if (s.record->Title[0]) {
    std::snprintf(name, sizeof SeriesName_OnlineDialog[0], "%.*s_%d", int(strnlen(s.record->Title, 32)),
                  s.record->Title, int(s.graph + 1));
    name[32] = 0;
  } else if (name[0] == 0) {
    std::snprintf(name, sizeof SeriesName_OnlineDialog[0], "Graph_%d", int(s.graph + 1));
  }
  char edited[33];
  // The edit works on a copy, so a cancelled edit leaves the stored name unchanged.
  std::memcpy(edited, name, sizeof edited);
  if (!EditString_Alert("Series name to store to:", StrOut(edited, 32))) return;
  std::memcpy(name, edited, sizeof edited);
  name[32] = 0;

  bool treeChanged = false;
  auto* group = static_cast<GroupRecord*>(SearchLast_Tree(root, 1));
  if (group) {
    bool shownRemoved = false;
    // A removal of shown data reported here asks for a tree window update at the end.
    RemoveNonStored_FileIO(group, shownRemoved, true);
    treeChanged = shownRemoved;
  }

  int32_t count = 0;
  SeriesRecord* series = FindSeries(name, count);
  bool done = false;
  // Two or more series with this name stop the save. A single match offers Replace, Append or
  // Cancel, with Cancel as the default.
  if (count > 1) {
    Report(std::string("Cannot store graph: Multiple series with name \"") + name + "\" exists.");
    done = true;
  } else if (series) {
    const int16_t answer =
        Choice_Alert(StrIn::C((std::string("Series \"") + name + "\" already exists.").c_str()), "Replace", "Append",
                     "Cancel", 3);
    // Replace removes the old series and makes a new one below; a failed removal stops the save.
    if (answer == 1) {
      if (!Remove_FileIO(series, true, false)) {
        Report("Error replacing series.");
        done = true;
      }
      series = nullptr;
      treeChanged = true;
    } else if (answer != 2) {
      done = true;
    }
  }

  bool madeSeries = false, madeSequence = false, ok = !done;
  if (ok && !series) {
    // The last group is looked up again, since the removals above may have changed the tree.
    group = static_cast<GroupRecord*>(SearchLast_Tree(root, 1));
    if (!group || !AddSeries_TreeTools(DataTree(), group, series, 0) || !series) {
      Report("Adding series failed.");
      ok = false;
      series = nullptr;
    } else {
      // Fields are copied only from a source series found by the graph that differs from the new
      // one.
      if (SeriesRecord* source = SourceSeries(*s.descr); source && source != series) CopySeriesFields(*source, *series);
      SetText(series->SeriesLabel, sizeof series->SeriesLabel, name);
      madeSeries = true;
      treeChanged = true;
    }
  }
  s.series = series;
  if (ok) {
    // When appending, the existing series' first sweep names the sequence to reuse if its index is
    // valid; otherwise, as for a new series, a sequence is made.
    SweepRecord* first = Entries_Tree(series) > 0 ? static_cast<SweepRecord*>(Get_Tree(series, 1)) : nullptr;
    void* stimRoot = CurrTree_TreeTools.StimRoot;
    if (first && stimRoot && first->StimCount >= 1 && first->StimCount <= Entries_Tree(stimRoot)) {
      s.stimIndex = first->StimCount;
      s.sequence = static_cast<Stimulation*>(Get_Tree(stimRoot, first->StimCount));
    } else {
      // The flag is set before the call, so a sequence that MakeSequence left half-built is
      // deleted below.
      madeSequence = true;
      ok = MakeSequence(s, name);
    }
  }
  if (ok) ok = parametric ? AppendParametricSweeps(s) : AppendSummarySweep(s);
  if (ok) {
    series->NumberSweeps = Entries_Tree(series);
    // Page width, sample interval and duration are set only on a series or sequence made by this
    // save.
    if (madeSeries) series->PageWidth = s.xSpan;
    if (madeSequence && s.sequence) {
      s.sequence->SampleInterval = s.xInterval;
      if (lastSegment) lastSegment->Duration = s.xSpan;
    }
  } else {
    // Only what this save made is taken back. Sweeps appended to an existing series before a
    // failure stay in it.
    if (madeSequence && s.sequence) {
      void* made = s.sequence;
      Delete_Tree(CurrTree_TreeTools.StimTree, made);
    }
    if (madeSeries && series) Remove_FileIO(series, true, false);
  }
  lastSegment = nullptr;
  // The tree window is refreshed only when the structure changed and a hook is set.
  if (treeChanged && UpdateTreeWindow_DataHooks) UpdateTreeWindow_DataHooks();
}
