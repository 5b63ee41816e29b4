/*
 * Builds, ranges, draws and exports the parametric graphs of the online analysis, where each entry
 * plots one function vector of a stored sweep against another. FunctionVector_ParametricPlot turns
 * one function's parameters into a vector: trace samples with an optional integral, derivative,
 * transform or equation, the stimulus, a spectrum or a histogram. LoadOne_ParametricPlot pairs the
 * X and Y vectors of one stored point, cuts them to a common length and may thin them. Ranging,
 * drawing and every exporter go through LoadOne with the module's shared xs and ys, so each load
 * overwrites the previous one.
 */
#include "analysis/ParametricPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunGraphs.h"
#include "analysis/OnlineSpectrum.h"
#include "core/Decode.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/SharedSamples.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "numerics/LongMath.h"
#include "numerics/VectorReal.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/Graph.h"
#include "text/GraphPoly.h"
#include "tracewin/ParserProcs.h"
#include "tracewin/TraceEquation.h"
#include "window/Graphics.h"
#include "window/TermIO.h"

namespace {

// The largest finite double; limits start at kBig and -kBig so that the first value replaces both.
constexpr double kBig = 1.797693134862314e308;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The most histogram bins an entry may request through LeftOp; more than this, or fewer than 1,
// yields an empty vector.
constexpr int32_t kMostBins = 1024;

bool Valid(double x) { return IsValidNumber_LongMath(x); }

// The module's vectors, kept between calls so that drawing allocates only
// while a longer sweep than before comes along.
std::vector<float> samples;
std::vector<float> bins;
std::vector<double> xs, ys;

// The online function numbered n, or null when the lookup leaves f unset.
OnlineFunction* Fn(int32_t n) {
  OnlineFunction* f = nullptr;
  GetFunction_OnlineFill(n, f);
  return f;
}

// The category 2 kinds other than 25; only these are cut down to ramp samples when DoFit is set.
bool IsRampsKind(uint8_t k) { return (k >= 39 && k <= 47) || k == 70 || k == 78; }

// StimCount is a 1-based index into the stimulus tree; the result is null when that index is out
// of range or the tree or the sweep is missing.
Stimulation* SequenceOf(SweepRecord* sweep) {
  StimRoot* root = CurrTree_TreeTools.StimRoot;
  if (!root || !sweep || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(root)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(root, sweep->StimCount));
}

// The walk over the trace's DA channel's segments: for each segment its
// class, amplitude, first sample and samples inside the trace.
template <typename Visit>
bool WalkSegments(SweepRecord* sweep, TraceRecord* trace, Visit visit) {
  Stimulation* seq = SequenceOf(sweep);
  StimChannel* channel = seq ? GetTraceDASource_StimDecode(trace, seq) : nullptr;
  // Without a sequence or a DA channel, nothing is visited and FALSE is returned, so callers leave
  // their vectors as they were.
  if (!channel) return false;
  const int32_t segments = Entries_Tree(channel);
  const int32_t n = trace->DataPoints;
  for (int32_t k = 1; k <= segments; ++k) {
    auto* seg = static_cast<StimSegment*>(Get_Tree(channel, k));
    if (!seg) continue;
    int32_t before = 0, inSeg = 0;
    SegmentPoints_StimDecode(sweep->SweepCount, seq, channel, trace->XInterval, k, before, inSeg);
    const double amplitude = SegmentAmplitude_OnlineFit(sweep, trace, seq, seg);
    // A segment with an unknown start or no length is still visited with start -1, so that a
    // visitor can carry its amplitude on to the next segment.
    if (before < 0 || inSeg <= 0) {
      visit(seg->SegmentClass, amplitude, -1, 0, 0);
      continue;
    }
    // inside clips the segment to the samples the trace holds: n = 1000, before = 900 and inSeg =
    // 200 give 100.
    const int32_t inside = std::max(0, std::min(inSeg, n - before));
    visit(seg->SegmentClass, amplitude, before, inSeg, inside);
  }
  return true;
}

void StimulusVector(SweepRecord* sweep, TraceRecord* trace, const EntryParams& p, std::vector<double>& out) {
  out.clear();
  const int32_t first = std::max(0, p.FirstPoint);
  double previous = 0;
  // Class 1 segments become a linear ramp from the previous amplitude to this one, and other
  // segments become a constant level. Constant levels are left out when DoFit is set, so the
  // vector then holds ramp samples only.
  WalkSegments(sweep, trace, [&](uint8_t cls, double a, int32_t start, int32_t m, int32_t b) {
    if (start < 0) {
      previous = a;
      return;
    }
    // Only the part from the window's first point on is written.
    const int32_t from = std::max(start, first);
    // Example: start 100, b = 50 and first point 120 give from = 120 and w = 30.
    const int32_t w = std::max(0, start + b - from);
    if (cls == 1) {
      // k runs over the last w of the segment's inside samples, counted from 1: previous 0, a 10
      // and m = b = w = 5 give 2, 4, 6, 8, 10.
      for (int32_t k = b - w + 1; k <= b; ++k) out.push_back(previous + k * (a - previous) / m);
    } else if (!p.DoFit) {
      for (int32_t k = 0; k < w; ++k) out.push_back(a);
    }
    previous = a;
  });
}

// Keeps the samples of ramp segments, from the window's first point to its
// end (never past the vector).
void RampsOnly(SweepRecord* sweep, TraceRecord* trace, const EntryParams& p, std::vector<double>& v) {
  const int32_t first = std::max(0, p.FirstPoint);
  // end is one past the window's last point in trace indices, and v[0] holds trace point first.
  const int32_t end = first + int32_t(v.size());
  size_t kept = 0;
  const bool walked = WalkSegments(sweep, trace, [&](uint8_t cls, double, int32_t start, int32_t, int32_t b) {
    if (start < 0 || cls != 1) return;
    // Kept samples move to the front in place; i - first maps a trace point back to its index in
    // v.
    for (int32_t i = std::max(start, first); i < std::min(start + b, end); ++i) v[kept++] = v[size_t(i - first)];
  });
  // After a failed walk, v is left unchanged rather than emptied.
  if (walked) v.resize(kept);
}

// Magnitudes up to 1e-32 give ln(1e-32), and log10 gives -32, so zero never yields minus infinity;
// the sign of x is dropped.
double LnOf(double x) { return std::fabs(x) <= 1e-32 ? -73.682724 : std::log(std::fabs(x)); }
double LogOf(double x) { return std::fabs(x) <= 1e-32 ? -32.0 : std::log10(std::fabs(x)); }

// Group, Series and Sweep are 1-based indices down the pulsed tree; sweep stays null unless the
// whole path resolves.
SeriesRecord* SeriesOf(const ParamPoint& q, SweepRecord*& sweep) {
  sweep = nullptr;
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  if (!root || q.Group < 1 || q.Group > Entries_Tree(root)) return nullptr;
  void* group = Get_Tree(root, q.Group);
  if (!group || q.Series < 1 || q.Series > Entries_Tree(group)) return nullptr;
  auto* series = static_cast<SeriesRecord*>(Get_Tree(group, q.Series));
  if (!series || q.Sweep < 1 || q.Sweep > Entries_Tree(series)) return nullptr;
  sweep = static_cast<SweepRecord*>(Get_Tree(series, q.Sweep));
  return sweep ? series : nullptr;
}

}  // namespace

// Category 1 holds spectrum frequency (48) and density (49), 2 holds trace-sample and stimulus
// kinds, 3 holds histogram counts (50) and bin edges (51), and 0 holds every other kind.
int32_t Category_ParametricPlot(uint8_t kind) {
  if (kind == 48 || kind == 49) return 1;
  if (kind == 25 || (kind >= 39 && kind <= 47) || kind == 70 || kind == 78) return 2;
  if (kind == 50 || kind == 51) return 3;
  return 0;
}

bool IsEntryValid_ParametricPlot(OnlineEntry& entry, char* message, int32_t high) {
  auto say = [&](const char* text) {
    if (message && high > 0) std::snprintf(message, size_t(high) + 1, "%s", text);
    return false;
  };
  // message must hold high + 1 characters; it is cleared first, so a valid entry leaves it empty.
  if (message && high > 0) message[0] = 0;
  // Function numbers of 0 or less are rewritten to 1 in the entry itself before the check.
  if (entry.XFunction <= 0) entry.XFunction = 1;
  if (entry.YFunction <= 0) entry.YFunction = 1;
  const OnlineFunction* x = Fn(entry.XFunction);
  const OnlineFunction* y = Fn(entry.YFunction);
  if (!x || !y) return say("NIL function.");
  const int32_t cx = Category_ParametricPlot(x->Kind), cy = Category_ParametricPlot(y->Kind);
  // Both functions must share a category. A histogram must pair two different kinds (counts
  // against edges), and sample kinds need the same DoFit, since DoFit changes which samples a
  // vector keeps.
  if (cx == cy) {
    if (cx == 0 || cx == 1) return true;
    if (cx == 3) {
      if (x->Kind != y->Kind) return true;
    } else {
      if (x->DoFit == y->DoFit) return true;
      return say("The \"Ramps\" flag must be equal in both entries.");
    }
  }
  return say("Entry contains invalid combination of function types.");
}

bool IsGraphValid_ParametricPlot(int32_t graph) {
  // TRUE when the method exists and at least one used entry passes IsEntryValid_ParametricPlot,
  // which may rewrite that entry's function numbers.
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return false;
  for (OnlineEntry& e : OnlineMethod_OnlineBase->Graphs[graph].Entries)
    if (e.Used && IsEntryValid_ParametricPlot(e, nullptr, 0)) return true;
  return false;
}

bool IsExportable_ParametricPlot(const OnlineFunction& f) { return Category_ParametricPlot(f.Kind) != 0; }

bool IsGraphable_ParametricPlot(int32_t graph) {
  // This needs a valid graph and a used entry whose X function has a nonzero category; two
  // different entries may meet the two tests.
  if (!IsGraphValid_ParametricPlot(graph)) return false;
  for (const OnlineEntry& e : OnlineMethod_OnlineBase->Graphs[graph].Entries) {
    const OnlineFunction* x = e.Used ? Fn(e.XFunction) : nullptr;
    if (x && IsExportable_ParametricPlot(*x)) return true;
  }
  return false;
}

bool IsParametric_ParametricPlot(int32_t graph) { return IsGraphable_ParametricPlot(graph); }

bool FunctionVector_ParametricPlot(int32_t graph, int32_t entry, SeriesRecord* series, SweepRecord* sweep,
                                   const EntryParams& p, ParamVector& out) {
  // out is emptied first. FALSE means the Y trace could not be found or its samples could not be
  // had.
  out.values.clear();
  out.trace = nullptr;
  TraceRecord* trace = nullptr;
  if (p.YTrace <= 0 || !sweep || !TraceCountToTrace_Display(sweep, p.YTrace, trace) || !trace) return false;
  out.trace = trace;
  std::vector<double>& v = out.values;
  const double dt = trace->XInterval;
  const int32_t n = trace->DataPoints;
  const int32_t first = std::max(0, p.FirstPoint);
  // The window is clipped to the trace: FirstPoint 900, PointCount 200 and 1000 points give 100.
  const int32_t count = std::max(0, std::min(p.PointCount, n - first));
  // Kind 47 gives the times of the window's points, counted from the trace's time offset and not
  // clipped to count.
  if (p.Kind == 47) {
    const double start = trace->TimeOffset;
    for (int32_t i = 0; i < p.PointCount && i < n; ++i) v.push_back(start + (p.FirstPoint + i) * dt);
  } else if (p.Kind == 25) {
    // Stimulus values come from the segments, not from samples, and return before the ramp filter;
    // StimulusVector already leaves out constant levels when DoFit is set.
    StimulusVector(sweep, trace, p, v);
    return true;
  } else if (p.Kind == 51) {
    // Kind 51 gives the left edges of b bins over -r .. r, using this entry's stored histogram
    // range: b = 4 and r = 1 give -1, -0.5, 0, 0.5. A graph or entry out of range gives r = 0, so
    // every edge is 0.
    const int32_t b = p.LeftOp;
    if (b < 1 || b > kMostBins) return true;
    const double r = graph >= 0 && graph < kGraphs_OnlineTree && entry >= 0 && entry < kEntries_OnlineTree
                         ? GraphDescr_OnlineGraphs[graph].HistoRange[entry]
                         : 0;
    for (int32_t d = 0; d < b; ++d) v.push_back(d * 2 * r / b - r);
    return true;
  } else {
    // All samples held with the trace (a sweep just acquired), else those
    // held for display, loaded when needed but never while acquiring.
    const float* data = trace->TraceData && trace->LoadedPoints > 0 &&
                                trace->LoadedPoints >= trace->DataPoints && Holds_SharedSamples(trace)
                            ? trace->TraceData
                            : GetTraceData_Display(series, sweep, trace, !State_StimBase.Acquiring);
    // Missing samples give FALSE; an empty window gives TRUE with an empty vector.
    if (!data || count <= 0) return data != nullptr;
    const float* x = data + first;
    if (p.Kind == 48 || p.Kind == 49) {
      // m is always at least 4, but a window under 16 points makes the spectrum return 0, so the
      // vector is cut back to empty.
      const int32_t m = GetOutputPointsPerSpectrum_OnlineSpectrum(count);
      if (m <= 0) return true;
      v.resize(size_t(m));
      const int32_t got = p.Kind == 48 ? ComputeFrequency_OnlineSpectrum(v.data(), x, count, dt)
                                       : ComputeDensity_OnlineSpectrum(v.data(), x, count, dt);
      v.resize(size_t(std::max(0, std::min(got, m))));
      return true;
    }
    if (p.Kind == 50) {
      // Kind 50 counts samples in b bins spread symmetrically over -r .. r, where r starts from
      // the largest valid magnitude in the window.
      const int32_t b = p.LeftOp;
      if (b < 1 || b > kMostBins) return true;
      GraphDescriptor* d = graph >= 0 && graph < kGraphs_OnlineTree ? &GraphDescr_OnlineGraphs[graph] : nullptr;
      double lo = kBig, hi = -kBig;
      for (int32_t i = 0; i < count; ++i)
        if (Valid(x[i])) lo = std::min<double>(lo, x[i]), hi = std::max<double>(hi, x[i]);
      const double range = lo <= hi ? std::max(std::fabs(lo), std::fabs(hi)) : 0;
      // The entry's stored range persists between sweeps. It is replaced by this sweep's range
      // only when the axes changed, or when a rescale is pending and this sweep's range is wider.
      // A zero or NaN range becomes 1.
      double r = d ? d->HistoRange[entry] : range;
      if (d && (d->AxesChanged || (d->Rescale && range > r))) d->HistoRange[entry] = r = range;
      if (!(r > 0)) r = 1;
      bins.assign(size_t(b), 0.0f);
      int32_t below = 0, above = 0;
      Histogram_VectorReal(x, count, -r, 2 * r / b, bins.data(), b, below, above);
      for (float c : bins) v.push_back(c);
      return true;
    }
    // Integral kinds keep a running trapezoid sum with one value per interval, so count - 1
    // values. A term that is not a number is left out of the sum, but its point is still written.
    // With dt = 1 and samples 1, 3, 5 the values are 2, 6.
    bool integral = p.Kind == 40 || p.Kind == 42 || p.Kind == 44 || p.Kind == 46;
    if (integral) {
      double sum = 0;
      for (int32_t i = 0; i + 1 < count; ++i) {
        const double term = (double(x[i]) + x[i + 1]) * dt / 2;
        if (Valid(term)) sum += term;
        v.push_back(sum);
      }
    } else if (p.Kind == 70) {
      // Kind 70 gives forward differences divided by dt, count - 1 values.
      for (int32_t i = 0; i + 1 < count; ++i) v.push_back((double(x[i + 1]) - x[i]) / dt);
    } else {
      for (int32_t i = 0; i < count; ++i) v.push_back(x[i]);
    }
    // The transforms run after the integral, so kinds 42, 44 and 46 transform the running sum:
    // 1/x, ln and log10 in turn.
    switch (p.Kind) {
      case 41: case 42: for (double& a : v) a = 1.0 / a; break;
      case 43: case 44: for (double& a : v) a = LnOf(a); break;
      case 45: case 46: for (double& a : v) a = LogOf(a); break;
      case 78: {
        // Kind 78 passes the values through the float samples buffer so the equation can rewrite
        // them in place, which reduces them to float precision. The equation text is copied to at
        // most 64 characters plus a terminator.
        samples.assign(v.begin(), v.end());
        char error[256] = "";
        char formula[65];
        std::memcpy(formula, p.Equation, 64);
        formula[64] = 0;
        // A failing equation only prints its error; the samples are still returned as they stand.
        if (!ComputeTraceEquation_OnlineFit(StrIn::C(formula), sweep, samples.data(), int32_t(samples.size()), first,
                                            trace->XStart, dt, nullptr, error))
          WriteAlertLine_TermIO(StrIn::C(error));
        v.assign(samples.begin(), samples.end());
        break;
      }
      default: break;
    }
  }
  // With DoFit, a kind in the ramp family keeps only the samples inside ramp segments.
  if (p.DoFit && IsRampsKind(p.Kind)) RampsOnly(sweep, trace, p, v);
  return true;
}

int32_t ThinningFactor_ParametricPlot(double pageWidth, double dt, int32_t windowMaxSize) {
  // Without a window there is nothing to thin for.
  if (!(dt > 0) || !Valid(pageWidth) || windowMaxSize <= 0) return 1;
  // The ratio is halved, and the factor doubled, until at most 4 × windowMaxSize − 1 points per
  // page remain, up to a factor of 2^20. Page width 1, dt 1e-5 and window size 1000 give ratio
  // 100000, limit 3999 and factor 32, leaving 3125.
  const double ratio = pageWidth / dt;
  // A ratio too large for the loop, or NaN, takes the largest factor.
  if (!(ratio < 2.0e9)) return 1 << 20;
  int64_t r = int64_t(ratio);
  const int64_t limit = 4 * int64_t(std::max(0, windowMaxSize)) - 1;
  int32_t f = 1;
  while (r > limit && f < (1 << 20)) {
    f *= 2;
    r /= 2;
  }
  return f;
}

bool LoadOne_ParametricPlot(int32_t graph, int32_t entry, int32_t point, SeriesRecord*& series,
                            SweepRecord*& sweep, std::vector<double>& x, std::vector<double>& y, bool& longReal) {
  x.clear();
  y.clear();
  longReal = false;
  series = nullptr;
  sweep = nullptr;
  if (graph < 0 || graph >= kGraphs_OnlineTree || entry < 0 || entry >= kEntries_OnlineTree) return false;
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[graph];
  // point must be stored: within Highest and within the allocated slots.
  if (!d.Points || point < 0 || point > d.Highest || point >= d.Slots) return false;
  const ParamPoint& q = d.Points[point].P[entry];
  // An unset trace on either axis means the point holds nothing for this entry.
  if (q.X.YTrace <= 0 || q.Y.YTrace <= 0) return false;
  series = SeriesOf(q, sweep);
  if (!series) return false;
  ParamVector vx, vy;
  if (!FunctionVector_ParametricPlot(graph, entry, series, sweep, q.X, vx) || vx.values.size() < 2) return false;
  if (!FunctionVector_ParametricPlot(graph, entry, series, sweep, q.Y, vy) || vy.values.size() < 2) return false;
  // The category is taken from the X kind alone.
  const int32_t category = Category_ParametricPlot(q.X.Kind);
  size_t count = vx.values.size();
  if (category == 0) return false;
  if (category == 2) {
    count = std::min(vx.values.size(), vy.values.size());
    // Thinning applies only to category 2, with the setting on and neither trace parametric. It
    // averages each run of f X and Y values in place and drops the leftover count % f, so 1000
    // values with f = 32 become 31.
    if (Settings_Setup.CompressVectors && vx.trace && vy.trace && !IsParametricTrace_Display(vx.trace) &&
        !IsParametricTrace_Display(vy.trace)) {
      const int32_t f =
          ThinningFactor_ParametricPlot(series->PageWidth, vx.trace->XInterval, WindowMaxSize_OnlineGraphs(graph));
      if (f > 1) {
        const size_t m = count / size_t(f);
        for (size_t i = 0; i < m; ++i) {
          double sx = 0, sy = 0;
          for (int32_t k = 0; k < f; ++k) sx += vx.values[i * f + k], sy += vy.values[i * f + k];
          vx.values[i] = sx / f;
          vy.values[i] = sy / f;
        }
        count = m;
      }
    }
  } else {
    // Only spectra are flagged long real, which makes Draw show them as a line without markers.
    longReal = category == 1;
    count = std::min(vx.values.size(), vy.values.size());
  }
  // On TRUE both vectors have the same length, at least 2.
  if (count < 2) return false;
  x.assign(vx.values.begin(), vx.values.begin() + long(count));
  y.assign(vy.values.begin(), vy.values.begin() + long(count));
  return true;
}

namespace {

// The smallest and largest value of one axis over the stored sweeps looked
// at; histogram edges only where a bin holds counts.
void Limits(int32_t graph, bool xAxis, bool all, double& lo, double& hi, bool& found) {
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[graph];
  const OnlineGraph& g = OnlineMethod_OnlineBase->Graphs[graph];
  double mn = kBig, mx = -kBig;
  bool any = false;
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
    if (!g.Entries[e].Used) continue;
    int32_t point = 0, state = 0;
    // all is passed on as ForEachDo_OnlineRun's flag; point and state both start at 0 and are
    // advanced by that call.
    while (ForEachDo_OnlineRun(graph, all, point, state)) {
      SeriesRecord* series;
      SweepRecord* sweep;
      bool longReal = false;
      if (!LoadOne_ParametricPlot(graph, e, point, series, sweep, xs, ys, longReal)) continue;
      const ParamPoint& q = d.Points[point].P[e];
      const std::vector<double>& v = xAxis ? xs : ys;
      const std::vector<double>& other = xAxis ? ys : xs;
      const uint8_t kind = xAxis ? q.X.Kind : q.Y.Kind;
      // For bin edges the other vector holds the counts. The range takes the left edge of the
      // lowest bin with a count above 0.1, looking at all bins but the last two. It then takes the
      // left edge of the highest such bin above that one, or among the last two when none was
      // found.
      if (kind == 51) {
        const int32_t b = int32_t(v.size());
        int32_t lowBin = -1;
        for (int32_t i = 0; i < b - 2; ++i)
          if (other[size_t(i)] > 0.1) {
            lowBin = i;
            break;
          }
        if (lowBin >= 0) MinMax_Display(v[size_t(lowBin)], mn, mx), any = true;
        const int32_t from = lowBin >= 0 ? lowBin + 1 : b - 2;
        for (int32_t i = b - 1; i >= std::max(0, from); --i)
          if (other[size_t(i)] > 0.1) {
            MinMax_Display(v[size_t(i)], mn, mx);
            any = true;
            break;
          }
        continue;
      }
      for (double a : v)
        if (Valid(a)) MinMax_Display(a, mn, mx), any = true;
    }
  }
  if (any) {
    // The margin is 2% on each side: data 0 .. 10 gives -0.2 .. 10.2, and equal limits get none.
    // When nothing was found, lo, hi and found stay as the caller set them.
    const double margin = 0.02 * (mx - mn);
    lo = mn - margin;
    hi = mx + margin;
    found = true;
  }
}

}  // namespace

void AutoRange_ParametricPlot(int32_t graph, OnlineGraph& g, GraphDescriptor& d, bool newAllowed, bool newSeries) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return;
  // Printing or drawing to the clipboard keeps what is already drawn, just as overlaying sweeps
  // does.
  const bool printing = State_StimBase.Printing || State_StimBase.DrawingToClipboard;
  const bool keep = !d.EraseWindow && (g.OverlaySweeps || printing);
  const bool overlayKeep = keep && g.Overlay;
  // Scale mode 0 is fixed; modes 1 and 2 rescale automatically, after each series and after each
  // sweep.
  const uint8_t xm = g.XScaling.ScaleMode, ym = g.YScaling.ScaleMode;
  const bool afterSeries = xm == 1 || ym == 1;
  const bool eachSweep = xm == 2 || ym == 2;
  const bool allFixed = xm == 0 && ym == 0;
  // With an automatic mode 1 axis, a pending full redraw survives only when sweeps are overlaid.
  // With every axis fixed and nothing kept, a new series erases the window.
  if (!allFixed) {
    if (afterSeries && d.RedrawAll) d.RedrawAll = g.OverlaySweeps;
  } else if (keep) {
    if (d.EraseWindow) d.RedrawAll = true;
  } else if (newAllowed) {
    d.EraseWindow = true;
  }
  // The ranging below runs only when the graph asks for a rescale.
  if (!d.Rescale) return;
  // A new series erases the window when nothing is kept or, in mode 1, when kept sweeps are not
  // overlaid.
  if (newAllowed && (!keep || (afterSeries && !overlayKeep))) d.EraseWindow = true;
  // extend makes Limits look at all stored sweeps and, unless the axis is fresh, lets the axes
  // only widen.
  const bool extend = afterSeries || (eachSweep && keep);
  // With no earlier sweep kept in the store there is nothing whose range
  // the graph must still hold: an automatic axis then takes the range of
  // the data alone, not one widened from the range last loaded from the
  // scaling (whose values a rebuilt method, such as the voltammetry's,
  // sets anew before every series).
  const bool fresh = d.EraseWindow || d.Highest <= 0;
  for (int32_t a = 0; a < 2; ++a) {
    const bool xAxis = a == 0;
    OnlineScaling& s = xAxis ? g.XScaling : g.YScaling;
    double& cmin = xAxis ? d.XMin : d.YMin;
    double& cmax = xAxis ? d.XMax : d.YMax;
    double lo = kBig, hi = -kBig;
    bool found = false;
    if (s.ScaleMode != 0) {
      // Resetting to kBig and -kBig lets any found limit win the comparisons below.
      if (fresh) cmin = kBig, cmax = -kBig;
      Limits(graph, xAxis, extend, lo, hi, found);
      // IncludeZero stretches the range to reach 0 and counts as found, so with no data the range
      // becomes 0 .. 0.
      if (s.IncludeZero) {
        if (lo > 0) lo = 0, found = true;
        if (hi < 0) hi = 0, found = true;
      }
    } else if (s.Centered) {
      const double w = cmax - cmin;
      for (int32_t e = 0; e < kEntries_OnlineTree && d.Newest >= 0; ++e) {
        if (!g.Entries[e].Used) continue;
        SeriesRecord* series;
        SweepRecord* sweep;
        bool longReal;
        if (!LoadOne_ParametricPlot(graph, e, 0, series, sweep, xs, ys, longReal)) break;
        const std::vector<double>& v = xAxis ? xs : ys;
        double sum = 0;
        int32_t n = 0;
        for (size_t i = 0; i < v.size() && i < 100; ++i)
          if (Valid(v[i])) sum += v[i], ++n;
        if (n == 0) continue;
        lo = sum / n - w / 2;
        hi = sum / n + w / 2;
        found = true;
        break;
      }
    } else if (newSeries && (s.Min != cmin || s.Max != cmax)) {
      lo = s.Min;
      hi = s.Max;
      found = true;
    }
    if (!found) continue;
    if (s.NiceValues) NiceValues_Graph(lo, hi, s.Tics, s.NiceTics);
    // When only widening, each limit can only move outward: current 0 .. 10 and new -2 .. 8 give
    // -2 .. 10.
    const bool widenOnly = extend && !fresh;
    bool changed = false;
    if (!widenOnly || lo < cmin) changed = changed || lo != cmin, cmin = lo;
    if (!widenOnly || hi > cmax) changed = changed || hi != cmax, cmax = hi;
    // Any change forces a redraw from an erased window, and an automatic axis also writes its new
    // range back into its scaling.
    if (changed) {
      d.AxesChanged = d.EraseWindow = true;
      if (s.ScaleMode != 0) s.Min = cmin, s.Max = cmax;
    }
  }
  // Per-sweep ranging over kept sweeps must redraw all of them at the new scale.
  if (eachSweep && keep && d.AxesChanged) d.RedrawAll = true;
}

void Draw_ParametricPlot(int32_t graph, GraphDescriptor& d, OnlineGraph& g, bool) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree || !d.G.plot) return;
  d.DrawnMethod = GetEntry_Tree(OnlineMethod_OnlineBase);
  GraphicsWindow* w = d.G.plot;
  const uint8_t xt = g.XScaling.ScaleType, yt = g.YScaling.ScaleType;
  int32_t point = 0, state = 0;
  // RedrawAll is passed as ForEachDo_OnlineRun's all flag, which selects the stored points drawn;
  // each used entry of each point is drawn.
  while (ForEachDo_OnlineRun(graph, d.RedrawAll, point, state)) {
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      const OnlineEntry& en = g.Entries[e];
      if (!en.Used) continue;
      SeriesRecord* series;
      SweepRecord* sweep;
      bool longReal;
      if (!LoadOne_ParametricPlot(graph, e, point, series, sweep, xs, ys, longReal)) continue;
      // With MarkedOnly set, sweeps that are not marked are skipped.
      if (State_StimBase.MarkedOnly && !GetMark_Tree(sweep)) continue;
      const ParamPoint& q = d.Points[point].P[e];
      // SameColor uses the Y trace's setup colour while the trace number is a valid slot;
      // otherwise the entry's own colour is used.
      if (en.SameColor && q.Y.YTrace > 0 && q.Y.YTrace < kSlots_Setup)
        SetRGBForeColor_Graphics(w, Settings_Setup.TraceRGB[q.Y.YTrace]);
      else
        SetRGBForeColor_Graphics(w, RGBColour{en.Color[0], en.Color[1], en.Color[2]});
      // Spectra always draw as a line without markers. Other entries draw markers when a marker
      // kind is set, and a line when none is set or Connect is on.
      const bool markers = !longReal && en.MarkerKind != 0;
      const bool polyline = longReal || en.MarkerKind == 0 || en.Connect;
      // Values the axis type cannot show lift the pen.
      if (xt != 0)
        for (double& a : xs) a = TransformToAxisType_OnlineRun(a, xt);
      if (yt != 0)
        for (double& a : ys) a = TransformToAxisType_OnlineRun(a, yt);
      const int32_t n = int32_t(std::min(xs.size(), ys.size()));
      if (polyline) PolyvectorLongReal_GraphPoly(w, xs.data(), ys.data(), n, false);
      if (markers) {
        SetMarker_Graphics(w, en.MarkerKind);
        SetMarkerSize_Graphics(w, en.MarkerSize);
        SetMarkerColor_OnlineGraphs(graph, e, w);
        MarkerListLongReal_GraphPoly(w, xs.data(), ys.data(), n, false);
      }
    }
  }
}

namespace {
// text must hold 32 bytes; the number is first formatted into a 16-character field, scientific or
// engineering.
void Value16(double v, char* text, bool scientific) {
  char field[32] = "";
  if (scientific) Scientific_Decode(v, field, 16);
  else Engineering_Decode(v, field, 16);
  std::snprintf(text, 32, "%s", field);
}
// Writes one wave as a text block: the WAVES header, BEGIN, one scientific value per line, END, a
// SetScale line with a unit of at most 8 characters, and a blank line.
void WriteWave(StrIn wave, const std::vector<double>& v, const char* unit) {
  char line[160];
  std::snprintf(line, sizeof line, "WAVES %.*s", int(Length_Strings(wave)), wave.s);
  AddWork_ExpASCII(StrIn::C(line));
  AddWork_ExpASCII(StrIn::C("BEGIN"));
  for (double a : v) {
    char field[32] = "";
    Scientific_Decode(a, field, 16);
    AddWork_ExpASCII(StrIn::C(field));
  }
  AddWork_ExpASCII(StrIn::C("END"));
  std::snprintf(line, sizeof line, "X SetScale d 0,0,\"%.8s\", %.*s", unit, int(Length_Strings(wave)), wave.s);
  AddWork_ExpASCII(StrIn::C(line));
  AddWork_ExpASCII(StrIn::C(""));
}

// Rows every selected entry needs: its longest vector over the stored
// sweeps (a spectrum's from its own stored window), at most the largest
// sweep the program holds.
int32_t Rows(const bool sel[kGraphs_OnlineTree][kEntries_OnlineTree]) {
  int32_t rows = 0;
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      if (!sel[g][e]) continue;
      for (int32_t p = 0; p <= GraphDescr_OnlineGraphs[g].Highest; ++p) {
        SeriesRecord* series;
        SweepRecord* sweep;
        bool longReal;
        if (LoadOne_ParametricPlot(g, e, p, series, sweep, xs, ys, longReal))
          rows = std::max(rows, int32_t(xs.size()));
      }
    }
  // The cap keeps at least one row even when MaxSamplePoints is 0; rows is 0 only when nothing
  // could be loaded.
  return std::min(rows, std::max(1, State_StimBase.MaxSamplePoints));
}
}  // namespace

void ExportToIgor_ParametricPlot(int32_t graph, int32_t entry, int32_t point, const OnlineFunction& xf,
                                 const OnlineFunction& yf, StrIn xWave, StrIn yWave) {
  SeriesRecord* series;
  SweepRecord* sweep;
  bool longReal;
  // A point that cannot be loaded writes neither wave.
  if (!LoadOne_ParametricPlot(graph, entry, point, series, sweep, xs, ys, longReal)) return;
  char unit[9];
  // unit holds up to 8 characters plus the terminator, matching WriteWave's %.8s.
  std::snprintf(unit, sizeof unit, "%.8s", xf.Unit);
  WriteWave(xWave, xs, unit);
  std::snprintf(unit, sizeof unit, "%.8s", yf.Unit);
  WriteWave(yWave, ys, unit);
}

bool ExportToMatLab_ParametricPlot(const bool sel[kGraphs_OnlineTree][kEntries_OnlineTree]) {
  // Every graph's array uses the same row count, the longest vector over all selected entries.
  const int32_t rows = Rows(sel);
  if (rows <= 0) return true;
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    int32_t entries = 0;
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) entries += sel[g][e] ? 1 : 0;
    const int32_t stored = GraphDescr_OnlineGraphs[g].Highest + 1;
    if (entries == 0 || stored <= 0) continue;
    char name[64] = "";
    MakeGraphName_OnlineExport(g, name, 63);
    // For each selected entry in order, and for each stored point, the array holds an X column and
    // then a Y column; shorter vectors are padded with NaN up to rows.
    AppendLongrealArrayTags_MatFile(rows, 2 * stored * entries, StrIn::C(name));
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      if (!sel[g][e]) continue;
      for (int32_t p = 0; p < stored; ++p) {
        // A stored sweep that cannot be loaded keeps its two columns, NaN.
        SeriesRecord* series;
        SweepRecord* sweep;
        bool longReal;
        if (!LoadOne_ParametricPlot(g, e, p, series, sweep, xs, ys, longReal)) xs.clear(), ys.clear();
        for (const std::vector<double>* c : {&xs, &ys})
          for (int32_t i = 0; i < rows; ++i) AppendLongReal_MatFile(i < int32_t(c->size()) ? (*c)[size_t(i)] : kNaN);
      }
    }
  }
  // The scratch is written once, after every graph's array.
  WriteScratch_MatFile();
  return true;
}

bool ExportToASCII_ParametricPlot(const bool sel[kGraphs_OnlineTree][kEntries_OnlineTree]) {
  if (!OnlineMethod_OnlineBase) return true;
  const ExportOptions& o = Options_ExpASCII;
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
    for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
      if (!sel[g][e]) continue;
      const GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
      const OnlineEntry& en = OnlineMethod_OnlineBase->Graphs[g].Entries[e];
      // The header holds the graph title, quoted and cut to 32 characters, followed by the X and Y
      // function names.
      if (o.headers) {
        char title[40], line[1024];
        std::snprintf(title, sizeof title, "\"%.32s\"", OnlineMethod_OnlineBase->Graphs[g].Title);
        std::snprintf(line, sizeof line, "Parametric%s%16s", o.separator, title);
        AddFunctionName_OnlineExport(en.XFunction, line, int32_t(sizeof line) - 1);
        AddFunctionName_OnlineExport(en.YFunction, line, int32_t(sizeof line) - 1);
        AddWork_ExpASCII(StrIn::C(line));
      }
      // This entry's own table: one column pair per stored sweep; a sweep
      // that cannot be loaded keeps its pair, blank.
      std::vector<std::vector<double>> columns;
      size_t rows = 0;
      for (int32_t p = 0; p <= d.Highest; ++p) {
        SeriesRecord* series;
        SweepRecord* sweep;
        bool longReal;
        if (!LoadOne_ParametricPlot(g, e, p, series, sweep, xs, ys, longReal)) xs.clear(), ys.clear();
        columns.push_back(xs);
        columns.push_back(ys);
        rows = std::max(rows, xs.size());
      }
      // Rows are capped as in Rows() but not raised to 1, so an entry with nothing loadable writes
      // only its header.
      rows = std::min(rows, size_t(std::max(1, State_StimBase.MaxSamplePoints)));
      std::string line;
      // Each row holds a 7-wide index, then for each column a separator and a 16-character value,
      // left blank past the end of a shorter column.
      for (size_t k = 0; k < rows; ++k) {
        char index[16];
        std::snprintf(index, sizeof index, "%7d", int(k));
        line = index;
        for (const std::vector<double>& c : columns) {
          line += o.separator;
          char field[32] = "                ";
          if (k < c.size()) Value16(c[k], field, o.scientific);
          line += field;
        }
        AddWork_ExpASCII(StrIn(line.c_str(), int32_t(line.size())));
      }
    }
  return true;
}

// Initialising frees the vectors in the same way Shutdown does, so both leave empty buffers.
void InitModule_ParametricPlot() { Shutdown_ParametricPlot(); }

void Shutdown_ParametricPlot() {
  // Swapping with an empty vector also releases the capacity, which clear() would keep.
  std::vector<float>().swap(samples);
  std::vector<float>().swap(bins);
  std::vector<double>().swap(xs);
  std::vector<double>().swap(ys);
}
