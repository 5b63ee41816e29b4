// The result graphs of the per-sweep run: each sweep's values go into the
// point store of every active graph, the axis ranges follow the scale
// modes, and either the newest point or all stored points are drawn.
#include "analysis/OnlineRunGraphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "control/DialogUt.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "numerics/LongMath.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/Graph.h"
#include "window/Graphics.h"
#include "window/TermIO.h"

namespace {

// Start value for extreme searches: minima begin at kBig and maxima at -kBig, so the first valid
// value replaces both.
constexpr double kBig = 1.797693134862314e308;
// Marks an empty X or Y in a point slot; Valid rejects it, so drawing and range searches skip it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// More slots than any settings file can sensibly ask for are refused like
// a failed allocation.
constexpr int64_t kMostSlots = int64_t(1) << 22;

// D is the graph's drawing state and point store; G is the active method's settings for the same
// graph index.
GraphDescriptor& D(int32_t g) { return GraphDescr_OnlineGraphs[g]; }
OnlineGraph& G(int32_t g) { return OnlineMethod_OnlineBase->Graphs[g]; }
bool Valid(double x) { return IsValidNumber_LongMath(x); }
// While printing or drawing to the clipboard, the on-screen cells are not erased.
bool NotOnScreen() { return State_StimBase.Printing || State_StimBase.DrawingToClipboard; }
// Without a root every graph reports window 0, which DrawAllGraphs never draws.
uint8_t WindowOf(int32_t g) { return OnlineRoot_OnlineBase ? OnlineRoot_OnlineBase->GraphWinNr[g] : 0; }

// Slot n is the 1-based function position; the value is NaN when there is no matrix or n is out of
// range.
double Result(int32_t n) { return GetLastResult_OnlineRun(n); }

// Resets each entry's extremes so that the next normalized value sets both of them.
void ClearNorm(GraphDescriptor& d) {
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
    d.NormMax[e] = -kBig;
    d.NormMin[e] = kBig;
  }
}

// An empty parameter record is all zero except Kind 39, the kind that GetTraceUnit gives the
// trace's Y unit.
void ClearParams(EntryParams& p) {
  std::memset(&p, 0, sizeof p);
  p.Kind = 39;
}

// Copies what the parametric plot needs to recompute an entry later. Equation is cut to leave room
// for a terminating zero, and DoFit is stored as 0 or 1.
void CopyEntryParams(const OnlineFunction& f, EntryParams& p) {
  ClearParams(p);
  p.YTrace = f.YTrace;
  p.LeftOp = f.LeftOp;
  p.FirstPoint = f.FirstPoint;
  p.PointCount = f.PointCount;
  std::memcpy(p.Equation, f.Equation, sizeof p.Equation);
  p.Equation[sizeof p.Equation - 1] = 0;
  p.Kind = f.Kind;
  p.DoFit = f.DoFit ? 1 : 0;
}

// The scaling's range follows an automatic axis.
void SetMinMax(OnlineScaling& s, double min, double max) {
  // A fixed axis (mode 0) keeps the user's range. Only automatic modes write the found range back
  // into the settings.
  if (s.ScaleMode == 0) return;
  s.Min = min;
  s.Max = max;
}

// Makes sure the graph has storage and that Newest indexes it, and returns whether it does.
// Parametric graphs wrap to slot 0 at the smaller of OnlineMaxSwp and Slots. Other graphs wrap to
// 0 unless OnlineExtend is set; in that case they grow by 1024 slots and keep Newest. For example,
// with 100 slots and Newest 100, the store grows to 1124 and the point goes to slot 100.
bool CheckAllocValues(int32_t graph) {
  GraphDescriptor& d = D(graph);
  const ProgramSettings& s = Settings_Setup;
  if (!d.Points && !AllocateValues_OnlineRun(graph, s.OnlineSweeps, false)) {
    WriteAlertLine_TermIO("Analysis storage: out of memory");
    return false;
  }
  if (IsGraphable_ParametricPlot(graph)) {
    if (d.Newest >= std::min(s.OnlineMaxSwp, d.Slots)) d.Newest = 0;
  } else if (d.Newest >= d.Slots) {
    if (!s.OnlineExtend) d.Newest = 0;
    else if (!AllocateValues_OnlineRun(graph, 1024, true)) return false;
  }
  return d.Newest >= 0 && d.Newest < d.Slots;
}

// Keeps a new Y scaled by the entry's extremes, rescaling the earlier
// points when an extreme moves.
double NormalizeEntry(int32_t graph, int32_t e, double y) {
  GraphDescriptor& d = D(graph);
  const uint8_t mode = G(graph).Normalize;
  double& mx = d.NormMax[e];
  double& mn = d.NormMin[e];
  double newMax = mx, newMin = mn;
  if (mx < y) newMax = y;
  if (mode == 2 && mn > y) newMin = y;
  if (newMax != mx || newMin != mn) {
    d.Rescale = true;
    // Only slots before Newest are rescaled; the current slot is written with the returned value.
    for (int32_t i = 0; i < d.Newest && i < d.Slots; ++i) {
      double& v = d.Points[i].Y[e];
      if (!Valid(v)) continue;
      const double raw = mode == 1 ? v * mx : v * (mx - mn) + mn;
      v = mode == 1 ? raw / newMax : (raw - newMin) / (newMax - newMin);
    }
    mx = newMax;
    mn = newMin;
  }
  return mode == 1 ? y / mx : (y - mn) / (mx - mn);
}

// Moves the newest point of entry e back in ring order to its place by X.
void SortEntry(int32_t graph, int32_t e) {
  GraphDescriptor& d = D(graph);
  const int32_t ring = std::max(d.Highest, d.Newest) + 1;
  int32_t at = d.Newest;
  for (int32_t k = 1; k < ring; ++k) {
    const int32_t prev = (at - 1 + ring) % ring;
    GraphPoint& a = d.Points[at];
    GraphPoint& b = d.Points[prev];
    const double xa = a.X[e], xb = b.X[e];
    if (!(xa < xb || std::isnan(xa) || std::isnan(xb))) break;
    std::swap(a.X[e], b.X[e]);
    std::swap(a.Y[e], b.Y[e]);
    d.EraseWindow = d.RedrawAll = true;
    at = prev;
  }
}

// Sets the cached axis range for one axis and returns TRUE when it changed. Modes 1 and 2 take the
// extremes of every stored point of every used entry, skipping values the axis type cannot show;
// IncludeZero then stretches the range to 0. Centered keeps the current width and centres it on
// slot 0's value of the first used entry. A fixed axis takes the settings' Min and Max.
bool CheckRange(int32_t graph, bool xAxis, bool first) {
  GraphDescriptor& d = D(graph);
  OnlineGraph& g = G(graph);
  OnlineScaling& s = xAxis ? g.XScaling : g.YScaling;
  double& cmin = xAxis ? d.XMin : d.YMin;
  double& cmax = xAxis ? d.XMax : d.YMax;
  bool found = false;
  double mn = kBig, mx = -kBig;
  if (s.ScaleMode == 1 || s.ScaleMode == 2) {
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      if (!g.Entries[e].Used) continue;
      int32_t point = 0, state = 0;
      while (ForEachDo_OnlineRun(graph, true, point, state)) {
        const double v = xAxis ? d.Points[point].X[e] : d.Points[point].Y[e];
        if (!Valid(TransformToAxisType_OnlineRun(v, s.ScaleType))) continue;
        found = true;
        MinMax_Display(v, mn, mx);
      }
    }
    if (found && s.IncludeZero) {
      if (mn > 0) mn = 0;
      else if (mx < 0) mx = 0;
    }
  } else if (s.Centered) {
    for (int32_t e = 0; e < kEntries_OnlineTree && d.Newest >= 0 && d.Points; ++e) {
      if (!g.Entries[e].Used) continue;
      const double v = xAxis ? d.Points[0].X[e] : d.Points[0].Y[e];
      if (!Valid(TransformToAxisType_OnlineRun(v, s.ScaleType))) continue;
      found = true;
      const double half = 0.5 * (cmax - cmin);
      mn = v - half;
      mx = v + half;
      break;
    }
  } else if (!xAxis || g.Wrap == 0) {
    // A fixed range is applied only when first is set. An X axis with wrapping keeps the page that
    // WrapOne_OnlineRun chose.
    found = first;
    mn = s.Min;
    mx = s.Max;
  }
  bool changed = false;
  if (found) {
    if (s.NiceValues) NiceValues_Graph(mn, mx, s.Tics, s.NiceTics);
    if (mn != cmin || mx != cmax) {
      cmin = mn;
      cmax = mx;
      d.AxesChanged = d.EraseWindow = true;
      changed = true;
    }
  }
  // A range of zero width is widened so the axis can be drawn. 5..5 becomes 4.5..5.5 (10% of |5|
  // on each side), and 0..0 becomes 0..1.
  if (cmin == cmax) {
    d.AxesChanged = d.EraseWindow = true;
    changed = true;
    if (cmin != 0) {
      const double w = 0.1 * std::fabs(cmin);
      cmin -= w;
      cmax += w;
    } else {
      cmin = 0;
      cmax = 1;
    }
  }
  if (changed) SetMinMax(s, cmin, cmax);
  return changed;
}

// When only redrawing within a series, just the parametric graphs are stored again. On a new
// series or a real store, every active graph is stored.
void ScaleAndStoreAllGraphs(SeriesRecord* series, int32_t sweepEntry, bool newSeries, bool fromStore,
                            bool lastSweep, bool redrawOnly, bool newAllowed) {
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
    if (GraphActive_OnlineGraphs(g) && (newSeries || !redrawOnly || IsParametric_OnlineRun(g)))
      ScaleAndStoreOneGraph_OnlineRun(series, sweepEntry, g, newSeries, fromStore, lastSweep, newAllowed);
}

// A window number of 0 stands for a window not asked for, so graphs without a window are never
// drawn.
void DrawAllGraphs(int32_t window1, int32_t window2, bool fromStore, bool redrawOnly) {
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    const int32_t w = WindowOf(g);
    if (w != 0 && (w == window1 || w == window2)) DrawOneGraph_OnlineRun(g, fromStore, redrawOnly);
  }
}

// The unit a trace function takes from the trace it plots.
void GetTraceUnit(OnlineFunction& f, SeriesRecord* series) {
  if (f.Kind != 25 && f.Kind != 39 && f.Kind != 41 && f.Kind != 47) return;
  SweepRecord* sweep = series && Entries_Tree(series) > 0 ? static_cast<SweepRecord*>(Get_Tree(series, 1)) : nullptr;
  TraceRecord* trace = nullptr;
  if (!sweep || !TraceCountToTrace_Display(sweep, f.YTrace, trace) || !trace) return;
  char unit[sizeof f.Unit + 1] = "";
  switch (f.Kind) {
    case 25: return;  // the stimulus keeps its unit without a decoded source
    case 39: std::memcpy(unit, trace->YUnit, std::min(sizeof f.Unit, sizeof trace->YUnit)); break;
    case 41:
      unit[0] = '1';
      unit[1] = '/';
      std::memcpy(unit + 2, trace->YUnit, std::min(sizeof f.Unit - 2, sizeof trace->YUnit));
      break;
    default: std::memcpy(unit, trace->XUnit, std::min(sizeof f.Unit, sizeof trace->XUnit)); break;
  }
  std::memcpy(f.Unit, unit, sizeof f.Unit);
}

// Only the first used entry gives the units. Its X and Y functions get their trace units, which
// are then copied into the axis units unless that axis hides its unit.
void SetPlotUnit(int32_t graph, SeriesRecord* series) {
  OnlineGraph& g = G(graph);
  if (g.XScaling.HideUnit && g.YScaling.HideUnit) return;
  for (const OnlineEntry& e : g.Entries) {
    if (!e.Used) continue;
    GraphAxis* axes[2] = {&D(graph).G.xAxis, &D(graph).G.yAxis};
    const int16_t fn[2] = {e.XFunction, e.YFunction};
    const bool hide[2] = {g.XScaling.HideUnit, g.YScaling.HideUnit};
    for (int32_t a = 0; a < 2; ++a) {
      OnlineFunction* f = nullptr;
      if (!GetFunction_OnlineFill(fn[a], f)) continue;
      GetTraceUnit(*f, series);
      if (hide[a]) continue;
      std::memset(axes[a]->unit, 0, sizeof axes[a]->unit);
      std::memcpy(axes[a]->unit, f->Unit, std::min(sizeof f->Unit, sizeof axes[a]->unit - 1));
    }
    return;
  }
}

// Position 1 puts the crossing axis at zero, 2 at the maximum, and any other value at the minimum.
double AxisAt(uint8_t position, double min, double max) {
  if (position == 1) return 0.0;
  return position == 2 ? max : min;
}

// Draws the X zero line only when the X range spans 0 and the Y axis is not already placed at
// zero; the Y zero line follows the same rule. No line is drawn when 0 has no value on the axis
// type, such as log.
void ZeroLineControl(int32_t graph) {
  GraphDescriptor& d = D(graph);
  const OnlineGraph& g = G(graph);
  if (!d.Active || !d.G.axes) return;
  const uint8_t xt = g.XScaling.ScaleType, yt = g.YScaling.ScaleType;
  const double zx = TransformToAxisType_OnlineRun(0.0, xt), zy = TransformToAxisType_OnlineRun(0.0, yt);
  if (g.XScaling.ZeroLine && d.XMin < 0 && d.XMax > 0 && g.YScaling.AxisPosition != 1 && Valid(zx))
    Line_Graphics(d.G.axes, zx, TransformToAxisType_OnlineRun(d.YMin, yt), zx,
                  TransformToAxisType_OnlineRun(d.YMax, yt));
  if (g.YScaling.ZeroLine && d.YMin < 0 && d.YMax > 0 && g.XScaling.AxisPosition != 1 && Valid(zy))
    Line_Graphics(d.G.axes, TransformToAxisType_OnlineRun(d.XMin, xt), zy, TransformToAxisType_OnlineRun(d.XMax, xt),
                  zy);
}

// Draws one entry, either all stored points (RedrawAll) or only the newest. Markers are skipped
// only for a connected entry with marker kind 0. A point that cannot be shown breaks the line, and
// drawing resumes at the next valid point.
void DrawOneEntry(int32_t graph, int32_t e) {
  GraphDescriptor& d = D(graph);
  const OnlineGraph& g = G(graph);
  const OnlineEntry& en = g.Entries[e];
  GraphicsWindow* w = d.G.plot;
  const uint8_t xt = g.XScaling.ScaleType, yt = g.YScaling.ScaleType;
  const bool markers = !en.Connect || en.MarkerKind != 0;
  if (markers) {
    SetMarkerSize_Graphics(w, en.MarkerSize);
    SetMarker_Graphics(w, en.MarkerKind);
  }
  SetMarkerColor_OnlineGraphs(graph, e, w);
  bool lines = !d.RedrawAll && en.Connect && d.Highest > 0;
  double px = kNaN, py = kNaN;
  if (lines) {
    // The slot before Newest in the ring. With Highest 9 and Newest 0 it is slot 9, so the first
    // line joins the wrapped ring.
    const int32_t prev = (d.Newest + d.Highest) % (d.Highest + 1);
    px = TransformToAxisType_OnlineRun(d.Points[prev].X[e], xt);
    py = TransformToAxisType_OnlineRun(d.Points[prev].Y[e], yt);
  }
  const double width = g.XScaling.Max - g.XScaling.Min;
  const bool fold = d.RedrawAll && d.FoldX && Valid(width) && width > 0;
  int32_t point = 0, state = 0;
  while (ForEachDo_OnlineRun(graph, d.RedrawAll, point, state)) {
    if (point < 0 || point >= d.Slots) break;
    double x = TransformToAxisType_OnlineRun(d.Points[point].X[e], xt);
    const double y = TransformToAxisType_OnlineRun(d.Points[point].Y[e], yt);
    if (!Valid(x) || !Valid(y)) {
      lines = false;
      px = py = kNaN;
      continue;
    }
    // Folds X onto the current page. With width 10, XMin 0 and x 23, x becomes 23 - 20 + 0 = 3.
    // The small addition lets a value that lands a rounding error below a page edge count as the
    // next page.
    if (fold) x = x - width * std::trunc(x / width + 0.000001) + d.XMin;
    // When folding, a line is drawn only forward in X, so a point that starts a new page is not
    // joined to the previous page's end.
    if (lines && Valid(px) && Valid(py) && !(d.FoldX && !(x > px))) Line_Graphics(w, px, py, x, y);
    if (markers) Marker_Graphics(w, x, y);
    lines = en.Connect;
    px = x;
    py = y;
  }
}

}  // namespace

// Types 1 to 4 give log10, inverse, square root and square; any other type leaves x unchanged.
// Invalid input is passed through. Log or root of negative input, or the inverse of 0, gives a
// value that callers reject with Valid.
double TransformToAxisType_OnlineRun(double x, uint8_t scaleType) {
  if (!Valid(x)) return x;
  switch (scaleType) {
    case 1: return std::log10(x);
    case 2: return 1.0 / x;
    case 3: return std::sqrt(x);
    case 4: return x * x;
    default: return x;
  }
}

// Newest and Highest go to -1 (empty), so the next non-restart store advances to slot 0. The erase
// and axes flags are left set so the next draw starts with a fresh frame.
void SetClearedFlags_OnlineRun(int32_t graph) {
  if (graph < 0 || graph >= kGraphs_OnlineTree) return;
  GraphDescriptor& d = D(graph);
  d.EraseWindow = d.AxesChanged = true;
  d.FullFrame = d.FoldX = d.Rescale = d.PlotNow = d.RedrawAll = false;
  d.WrapPage = 0;
  d.Newest = d.Highest = -1;
  d.DrawnMethod = d.FirstGroup = d.FirstSeries = 0;
  ClearNorm(d);
}

// Numbers outside 0..15 do nothing, and the cell is not erased while printing or drawing to the
// clipboard.
void ClearGraph_OnlineRun(int32_t graph) {
  if (graph < 0 || graph >= kGraphs_OnlineTree) return;
  SetClearedFlags_OnlineRun(graph);
  if (!NotOnScreen() && D(graph).Cell) ClearWindow_Graphics(D(graph).Cell);
}

// Existing storage is kept as long as Newest still indexes it. A new size therefore takes effect
// only when there is no storage or the ring has run past its end. With grow set, slots are added
// to the current count; otherwise the count becomes slots. Sizes below OnlineMaxSwp are refused
// with an alert. Sizes below 1 or above kMostSlots are refused like a failed allocation.
bool AllocateValues_OnlineRun(int32_t graph, int32_t slots, bool grow) {
  if (graph < 0 || graph >= kGraphs_OnlineTree) return false;
  GraphDescriptor& d = D(graph);
  if (d.Points && d.Newest < d.Slots) return true;
  const int64_t n = grow ? int64_t(d.Slots) + slots : int64_t(slots);
  if (n < Settings_Setup.OnlineMaxSwp) {
    OK_Alert("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"");
    return false;
  }
  GraphPoint* fresh = n >= 1 && n <= kMostSlots ? new (std::nothrow) GraphPoint[size_t(n)] : nullptr;
  if (!fresh) {
    if (d.Points) WriteAlertLine_TermIO("Allocating Analysis storage expansion failed");
    else OK_Alert("Allocating Analysis storage failed");
    return false;
  }
  if (d.Points) {
    // Old points are copied up to the smaller count. On shrinking, Newest and Highest are clamped
    // to the last new slot.
    std::copy(d.Points, d.Points + std::min<int64_t>(n, d.Slots), fresh);
    if (n < d.Slots && d.Newest >= n) {
      d.Newest = int32_t(n - 1);
      if (d.Highest > d.Newest) d.Highest = d.Newest;
    }
    delete[] d.Points;
  }
  d.Points = fresh;
  d.Slots = int32_t(n);
  return true;
}

// Stores the last sweep's results as the graph's next point. It returns FALSE only when there is
// no method, the graph is out of range, or storage failed. A restart begins again at slot 0 with
// fresh extremes and a fresh first group and series. Otherwise Newest advances, and
// CheckAllocValues may wrap it or grow the store.
bool StoreFunctionResultsToGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool restart) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return false;
  GraphDescriptor& d = D(graph);
  OnlineGraph& g = G(graph);
  const int32_t before = d.Newest;
  if (restart) {
    d.Newest = d.Highest = 0;
    d.FirstGroup = d.FirstSeries = 0;
    ClearNorm(d);
  } else {
    ++d.Newest;
  }
  d.Cleared = false;
  void* group = series ? GetParent_Tree(series) : nullptr;
  if (d.FirstGroup < 1 || d.FirstSeries < 1) {
    d.FirstGroup = group ? GetEntry_Tree(group) : 0;
    d.FirstSeries = series ? GetEntry_Tree(series) : 0;
  }
  if (!CheckAllocValues(graph)) {
    // Undoes the advance, so a failed store leaves the previous newest point in place.
    --d.Newest;
    return false;
  }
  GraphPoint& p = d.Points[d.Newest];
  // Clears every entry first, so entries that are not used or not written read as empty.
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) p.X[e] = p.Y[e] = kNaN;
  bool written = false;
  if (IsGraphable_ParametricPlot(graph)) {
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      ParamPoint& q = p.P[e];
      q.Group = q.Series = q.Sweep = 0;
      ClearParams(q.X);
      ClearParams(q.Y);
      const OnlineEntry& en = g.Entries[e];
      OnlineFunction *fx = nullptr, *fy = nullptr;
      if (!en.Used || !GetFunction_OnlineFill(en.XFunction, fx) || !GetFunction_OnlineFill(en.YFunction, fy)) continue;
      // A spectrum's frequencies belong to the density's trace; a
      // histogram's edges to the amplitudes' trace and bins.
      OnlineFunction* pair[2] = {fx, fy};
      // The pairing is checked in both orders, so it holds whichever axis holds each kind. It
      // changes the method's own functions before they are copied.
      for (int32_t k = 0; k < 2; ++k) {
        OnlineFunction* a = pair[k];
        OnlineFunction* b = pair[1 - k];
        if (a->Kind == 48 && b->Kind == 49) a->YTrace = b->YTrace;
        if (a->Kind == 50 && b->Kind == 51) {
          a->LeftOp = b->LeftOp;
          b->YTrace = a->YTrace;
        }
      }
      CopyEntryParams(*fx, q.X);
      CopyEntryParams(*fy, q.Y);
      q.Group = group ? GetEntry_Tree(group) : 0;
      q.Series = series ? GetEntry_Tree(series) : 0;
      q.Sweep = sweepEntry;
      written = true;
    }
  } else {
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      const OnlineEntry& en = g.Entries[e];
      if (!en.Used) continue;
      const double x = Result(en.XFunction);
      double y = Result(en.YFunction);
      if (g.Normalize != 0 && Valid(y)) y = NormalizeEntry(graph, e, y);
      // Once one entry has a valid X and Y, later entries are stored even when invalid. The point
      // then keeps NaN gaps instead of losing its valid entries.
      if ((Valid(x) && Valid(y)) || written) {
        p.X[e] = x;
        p.Y[e] = y;
        written = true;
        if (g.Sort) SortEntry(graph, e);
      }
    }
  }
  if (!written) {
    // A ring that just wrapped goes back to its last slot, not to "empty".
    d.Newest = !restart && d.Newest == 0 && before > 0 ? before : d.Newest - 1;
  }
  // Highest is the top slot filled since the restart; it sets the ring size used by sorting and by
  // line drawing.
  if (d.Highest < d.Newest) d.Highest = d.Newest;
  return true;
}

// A guarded wrapper for the X axis; CheckYminYmax_OnlineRun below is the same for Y.
bool CheckXminXmax_OnlineRun(int32_t graph, bool first) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return false;
  return CheckRange(graph, true, first);
}

bool CheckYminYmax_OnlineRun(int32_t graph, bool first) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return false;
  return CheckRange(graph, false, first);
}

// For the newest point, the first used entry whose X lies outside XMin..XMax moves the range to
// the page holding it, with pages being multiples of the settings' width. With width 10 and x 37,
// the range becomes 30..40. It returns TRUE only when the page number changes.
bool WrapOne_OnlineRun(int32_t graph) {
  if (graph < 0 || graph >= kGraphs_OnlineTree || !GraphActive_OnlineGraphs(graph)) return false;
  GraphDescriptor& d = D(graph);
  const OnlineGraph& g = G(graph);
  if (!d.Points || d.Newest < 0 || d.Newest >= d.Slots) return false;
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
    if (!g.Entries[e].Used) continue;
    const double x = TransformToAxisType_OnlineRun(d.Points[d.Newest].X[e], g.XScaling.ScaleType);
    if (!Valid(x) || (x >= d.XMin && x <= d.XMax)) continue;
    // A page of no width cannot hold any point.
    const double width = g.XScaling.Max - g.XScaling.Min;
    if (!Valid(width) || width <= 0) continue;
    const double pageReal = std::trunc(x / width + 0.000001);
    // Keeps the page number within an int32_t.
    if (!(std::fabs(pageReal) < 2.0e9)) continue;
    const int32_t page = int32_t(pageReal);
    d.XMin = page * width;
    d.XMax = d.XMin + width;
    if (page != d.WrapPage) {
      d.WrapPage = page;
      return true;
    }
  }
  return false;
}

// The first active graph in the window sets the X range for the others. Nothing is changed when
// that graph's X axis is fixed, or when all ranges already agree.
void CombineSharedXaxis_OnlineRun(int32_t window) {
  if (!OnlineMethod_OnlineBase) return;
  int32_t first = -1;
  bool differ = false;
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    if (!GraphActive_OnlineGraphs(g) || WindowOf(g) != window) continue;
    if (first < 0) {
      first = g;
      if (G(g).XScaling.ScaleMode == 0) return;
    } else if (D(g).XMin != D(first).XMin || D(g).XMax != D(first).XMax) {
      differ = true;
    }
  }
  if (!differ) return;
  for (int32_t g = first; g < kGraphs_OnlineTree; ++g) {
    if (!GraphActive_OnlineGraphs(g) || WindowOf(g) != window) continue;
    GraphDescriptor& d = D(g);
    d.AxesChanged = d.EraseWindow = true;
    d.XMin = D(first).XMin;
    d.XMax = D(first).XMax;
    SetMinMax(G(g).XScaling, d.XMin, d.XMax);
  }
}

// Stores one sweep into a graph and decides what the next draw does. If any axis uses mode 2, the
// graph rescales and draws the newest point each sweep. If an axis uses mode 1, it rescales and
// redraws everything only on the series' last sweep. With fixed axes it draws each new point, and
// non-parametric graphs redraw fully at the last sweep. fromStore stores nothing and redraws
// everything.
void ScaleAndStoreOneGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool newSeries,
                                     bool fromStore, bool lastSweep, bool newAllowed) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return;
  GraphDescriptor& d = D(graph);
  OnlineGraph& g = G(graph);
  if (!d.Active || !IsGraphValid_ParametricPlot(graph)) {
    // A graph that cannot be drawn has its cell erased once per new series, and is then left
    // alone.
    if (newSeries && d.EraseWindow) {
      d.EraseWindow = false;
      d.FullFrame = true;
      if (!NotOnScreen() && d.Cell) ClearWindow_Graphics(d.Cell);
    }
    return;
  }
  const bool parametric = IsGraphable_ParametricPlot(graph);
  if (newSeries) SetPlotted_OnlineRun(WindowOf(graph));
  d.FoldX = false;
  const uint8_t xm = g.XScaling.ScaleMode, ym = g.YScaling.ScaleMode;
  const bool eachSweep = xm == 2 || ym == 2;
  const bool perSeries = !eachSweep && (xm == 1 || ym == 1);
  const bool bothFixed = xm == 0 && ym == 0;
  // Overlaying keeps the earlier series' points: a new series then neither erases the window nor
  // restarts the store.
  const bool keep = !RunCleared_OnlineRun() && g.Overlay && (!parametric || g.OverlaySweeps);
  if (fromStore) {
    d.EraseWindow = d.AxesChanged = true;
    if (d.PlotNow) d.RedrawAll = parametric ? g.OverlaySweeps : true;
  } else {
    if (newSeries && !keep) {
      d.EraseWindow = true;
      if (bothFixed) d.AxesChanged = true;
    }
    if (eachSweep) {
      d.Rescale = d.PlotNow = true;
      d.RedrawAll = false;
    } else if (perSeries) {
      if (lastSweep) d.Rescale = true;
      // Until the last sweep, PlotNow stays FALSE, so a graph scaled per series draws nothing
      // during the series.
      d.PlotNow = d.RedrawAll = lastSweep;
    } else {
      d.PlotNow = true;
      d.RedrawAll = parametric ? false : lastSweep;
      if (newSeries || (d.EraseWindow && (g.XScaling.Centered || g.YScaling.Centered))) d.Rescale = true;
    }
    if (!StoreFunctionResultsToGraph_OnlineRun(series, sweepEntry, graph, newSeries && !keep)) return;
  }
  if (parametric) {
    AutoRange_ParametricPlot(graph, g, d, newAllowed, newSeries);
    if (newSeries) SetPlotUnit(graph, series);
    return;
  }
  if (d.Rescale) {
    const bool cx = CheckRange(graph, true, newSeries);
    const bool cy = CheckRange(graph, false, newSeries);
    if ((cx || cy) && eachSweep) d.RedrawAll = true;
    d.Rescale = false;
  }
  // Paging applies only with both axes fixed. Wrap mode 1, or a cleared run, erases the window and
  // restarts the store with the newest point in slot 0. Other modes keep all points and fold them
  // onto the page when drawing.
  if (bothFixed && g.Wrap != 0 && WrapOne_OnlineRun(graph)) {
    d.AxesChanged = true;
    if (g.Wrap == 1 || RunCleared_OnlineRun()) {
      d.EraseWindow = true;
      if (!fromStore && d.Points && d.Newest >= 0) {
        d.Points[0] = d.Points[d.Newest];
        d.Newest = d.Highest = 0;
      }
    } else {
      d.FoldX = true;
    }
  }
  // When axes change under overlay with per-sweep scaling, the overlaid points must be drawn again
  // at the new scale.
  if (eachSweep && d.AxesChanged && keep) d.RedrawAll = true;
}

// Erasing happens even when only redrawing. Non-parametric graphs then stop, as does any graph
// whose PlotNow is FALSE. The flags are cleared at the end, so each request is acted on once.
void DrawOneGraph_OnlineRun(int32_t graph, bool, bool redrawOnly) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return;
  GraphDescriptor& d = D(graph);
  OnlineGraph& g = G(graph);
  if (!d.Cell || !d.G.axes || !d.G.plot) return;
  if (!GraphActive_OnlineGraphs(graph) || !d.Active || !IsGraphValid_ParametricPlot(graph)) return;
  const bool parametric = IsGraphable_ParametricPlot(graph);
  if (d.EraseWindow) {
    d.EraseWindow = false;
    d.FullFrame = d.AxesChanged = true;
    if (!State_StimBase.Printing) ClearWindow_Graphics(d.Cell);
  }
  if ((redrawOnly && !parametric) || !d.PlotNow) return;
  const uint8_t xt = g.XScaling.ScaleType, yt = g.YScaling.ScaleType;
  if (d.AxesChanged) {
    SetGraphScale_OnlineGraphs(graph);
    if (g.Wrap != 0) {
      const double w = d.XMax - d.XMin;
      // The range is moved by WrapPage widths. For example, 0..10 with WrapPage 3 becomes 30..40.
      d.XMin += w * d.WrapPage;
      d.XMax = d.XMin + w;
    }
    const double xAxisY = AxisAt(g.XScaling.AxisPosition, d.YMin, d.YMax);
    const double yAxisX = AxisAt(g.YScaling.AxisPosition, d.XMin, d.XMax);
    const double x1 = TransformToAxisType_OnlineRun(d.XMin, xt), x2 = TransformToAxisType_OnlineRun(d.XMax, xt);
    const double y1 = TransformToAxisType_OnlineRun(d.YMin, yt), y2 = TransformToAxisType_OnlineRun(d.YMax, yt);
    double ax = TransformToAxisType_OnlineRun(yAxisX, xt), ay = TransformToAxisType_OnlineRun(xAxisY, yt);
    // A range the axis type cannot show (log or inverse over values at
    // or below 0) is not drawn at all.
    if (!Valid(x1) || !Valid(x2) || !Valid(y1) || !Valid(y2) || x1 == x2 || y1 == y2) {
      d.EraseWindow = d.FullFrame = d.FoldX = d.Rescale = d.AxesChanged = false;
      return;
    }
    if (!Valid(ax)) ax = x1;
    if (!Valid(ay)) ay = y1;
    RescaleGraphWindow_Graph(d.G, x1, y1, x2, y2, ax, ay);
    // While folding onto an existing frame, only the X tic labels are redrawn; the frame, zero
    // lines and labels are left as drawn.
    if (d.FullFrame || !d.FoldX) {
      DrawGraph_Graph(d.G);
      ZeroLineControl(graph);
      DrawLabels_OnlineGraphs(graph);
    } else {
      DrawTicLabels_Graph(d.G.axes, d.G.xAxis);
    }
  }
  if (parametric) {
    Draw_ParametricPlot(graph, d, g, RunCleared_OnlineRun());
  } else if (d.Newest >= 0 && d.Points) {
    // Records which method drew the graph, so that a redraw from the store can select that method
    // again.
    d.DrawnMethod = GetEntry_Tree(OnlineMethod_OnlineBase);
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e)
      if (g.Entries[e].Used) DrawOneEntry(graph, e);
  }
  d.EraseWindow = d.FullFrame = d.FoldX = d.Rescale = d.AxesChanged = false;
}

// Stores and draws one sweep for window 1, window 2 or both. Nothing happens for a sweep entry of
// 0 or less. Graphs are rebuilt when printing or when asked to; otherwise only a new series
// recomputes the active marks.
void DoDraw_OnlineRun(SeriesRecord* series, GraphicsWindow* page, int32_t sweepEntry, bool newSeries,
                      bool fromStore, bool lastSweep, bool redrawOnly, bool newAllowed, int32_t window1,
                      int32_t window2) {
  if (sweepEntry <= 0) return;
  const bool w1 = window1 == 1 || window2 == 1;
  const bool w2 = window1 == 2 || window2 == 2;
  bool has1 = false, has2 = false;
  if (State_StimBase.Printing || RecreateGraphs_OnlineGraphs(fromStore, w1, w2)) {
    SetActive_OnlineRun(has1, has2);
    GraphInit_OnlineGraphs(page, w1, w2);
  } else if (newSeries) {
    SetActive_OnlineRun(has1, has2);
  }
  OnlineMethod* method = OnlineMethod_OnlineBase;
  if (method && method->SharedX1 && w1) CombineSharedXaxis_OnlineRun(1);
  if (method && method->SharedX2 && w2) CombineSharedXaxis_OnlineRun(2);
  const int32_t n1 = w1 ? 1 : 0, n2 = w2 ? 2 : 0;
  if (!fromStore) {
    if (method) {
      ScaleAndStoreAllGraphs(series, sweepEntry, newSeries, fromStore, lastSweep, redrawOnly, newAllowed);
      DrawAllGraphs(n1, n2, fromStore, redrawOnly);
    }
  } else if (OnlineRoot_OnlineBase) {
    // Every method that drew a graph draws its graphs again.
    const int32_t methods = Entries_Tree(OnlineRoot_OnlineBase);
    // Each method recorded in DrawnMethod is redrawn once. Its first graph index triggers the
    // redraw, and the global method is switched to it for the duration.
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
      const int32_t m = D(g).DrawnMethod;
      if (m < 1 || m > methods) continue;
      bool earlier = false;
      for (int32_t k = 0; k < g; ++k) earlier = earlier || D(k).DrawnMethod == m;
      if (earlier) continue;
      OnlineMethod_OnlineBase = static_cast<OnlineMethod*>(Get_Tree(OnlineRoot_OnlineBase, m));
      if (!OnlineMethod_OnlineBase) continue;
      SetActive_OnlineRun(has1, has2);
      ScaleAndStoreAllGraphs(series, sweepEntry, newSeries, fromStore, lastSweep, redrawOnly, newAllowed);
      DrawAllGraphs(n1, n2, fromStore, redrawOnly);
    }
    // Puts the caller's method and its active marks back after the per-method redraws.
    OnlineMethod_OnlineBase = method;
    SetActive_OnlineRun(has1, has2);
  }
  MarkForUpdate_OnlineGraphs(w1, w2);
}

// Window 1 or 2 maps to HasGraph_OnlineRun's window 0 or 1. The sweep comes from the
// oscilloscope's last drawn sweep and is redrawn from the store as a new series and last sweep.
// Asynchronous updates are blocked meanwhile.
void DrawLast_OnlineRun(int32_t window) {
  if (window != 1 && window != 2) return;
  if (!HasGraph_OnlineRun(window - 1)) return;
  const DisplayState& s = State_Display;
  const int32_t entry = s.lastDrawn && s.lastSweep ? GetEntry_Tree(s.lastSweep) : 0;
  if (entry <= 0) return;
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  DoDraw_OnlineRun(s.lastSeries, nullptr, entry, true, true, true, false, true, window, window);
  RestoreAsyncUpdates_DialogUt(saved);
}

void ToClipboard_OnlineRun(int32_t window) {
  if (!State_Display.lastDrawn) return;
  // Setting this flag makes the drawing skip erasing the on-screen cells. The flag is reset
  // afterwards.
  State_StimBase.DrawingToClipboard = true;
  DrawLast_OnlineRun(window);
  State_StimBase.DrawingToClipboard = false;
}

void PrintGraph_OnlineRun(SeriesRecord* series, GraphicsWindow* page, int32_t window) {
  if (!series) return;
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  // The series' entry count is the entry number of its last sweep, since tree entries are numbered
  // from 1.
  DoDraw_OnlineRun(series, page, Entries_Tree(series), true, true, true, false, true, window, window);
  RestoreAsyncUpdates_DialogUt(saved);
}
