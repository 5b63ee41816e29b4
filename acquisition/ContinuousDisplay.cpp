// Continuous acquisition: what is drawn when. The newest data of every
// trace are drawn page by page; a full page either wraps (the buffer keeps
// one page) or advances to the next page; drawing is paced to about
// DisplayRate updates per second and skipped when the main loop falls
// behind. The drawing itself, the slots and the scaling belong to the
// oscilloscope, reached through datafile/DisplayHooks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceMath.h"
#include "datafile/DisplayHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// Both hooks stay NIL until the oscilloscope installs them; while NIL, centring and sweep
// auto-scaling compute their values but nothing is changed.
CentreProc_ContinuousChunks CentreTrace_ContinuousChunks = nullptr;
RangeProc_ContinuousChunks SetYRange_ContinuousChunks = nullptr;

namespace {

ContinuousRun& R() { return Run_Continuous; }

// NaN and magnitudes of 2e9 or more do not reach lround: they give 2000000000 when positive and 0
// otherwise, so Round(3e9) = 2000000000 and Round(NaN) = 0.
int32_t Round(double x) {
  if (!(std::fabs(x) < 2.0e9)) return x > 0 ? 2000000000 : 0;
  return static_cast<int32_t>(std::lround(x));
}

// Without a stimulation the interval is 1, so sample counts and seconds are then the same numbers.
double Interval() { return R().Stim ? R().Stim->SampleInterval : 1.0; }

int32_t Factor(const StimChannel* c) { return c && c->CompFactor > 1 ? c->CompFactor : 1; }

int32_t RefIndex() { return R().RefTrace ? TraceIndex_Continuous(R().RefTrace) : 0; }

// Searches the position table up to the first NIL and gives the AD source of that position, or NIL
// for a trace not in the table.
StimChannel* InputOf(const TraceRecord* t) {
  for (int32_t k = 0; k < kEntries_Continuous - 1 && R().Traces[k]; ++k)
    if (R().Traces[k] == t) return R().AdSources[k];
  return nullptr;
}

// With no reference trace the sweep counts as finished, so Wrap and AdvancePage do nothing.
bool RefFinished() {
  const TraceRecord* t = R().RefTrace;
  return !t || R().PointsDone[RefIndex()] >= t->DataPoints;
}

// Points in the buffer: from the buffer start while Linear, else the page.
int32_t InBuffer(const TraceRecord* t) { return R().Linear ? t->LoaderInt1 + t->LoadedPoints : t->LoadedPoints; }

template <typename F>
void ForTraces(F f) {
  for (int32_t k = 0; k < kEntries_Continuous - 1 && R().Traces[k]; ++k) f(k, R().Traces[k]);
}

// Long sweeps take the sequence's page width. A fixed X width takes the span of the fixed axis and
// moves its start to 0. Otherwise the start/end fraction scales the sequence width: 10 s with
// Start 0.2 and End 0.7 gives 5 s, and StartTime becomes 0. A span of 0 or less is first set to 1.
void PageWidthFromSettings() {
  ContinuousRun& r = R();
  ProgramSettings& s = Settings_Setup;
  const double sequenceWidth = AqDescr_StimRun.Sequence ? GetPageWidth_StimRun(AqDescr_StimRun.Sequence) : r.PageWidth;
  if (r.LongSweeps) {
    r.PageWidth = sequenceWidth;
  } else if (s.FixedXWidth) {
    r.PageWidth = std::fabs(s.FixedXmax - s.FixedXmin);
    s.FixedXmin = 0.0;
  } else {
    double d = s.EndTime - s.StartTime;
    if (d <= 0.0) {
      s.EndTime = 1.0;
      d = 1.0;
    }
    r.PageWidth = sequenceWidth * d;
    s.StartTime = 0.0;
  }
}

// Copies one point into the element just before the data, TraceData[-1]. While a wrap is due the
// index counts from the window start LoaderInt1; a negative index (an empty page) copies nothing.
void SaveLastPoint(TraceRecord* t, int32_t index) {
  ContinuousRun& r = R();
  if (!t->TraceData || (r.Linear && !r.WrapDue)) return;
  if (r.WrapDue) index += t->LoaderInt1;
  if (index < 0) return;
  t->TraceData[-1] = t->TraceData[index];
}

// The display wraps: each buffer keeps only the points of the new page.
void Wrap() {
  ContinuousRun& r = R();
  if (RefFinished()) return;
  ForTraces([&](int32_t, TraceRecord* t) {
    const int32_t i = TraceIndex_Continuous(t);
    const int32_t page = r.DisplayPoints[i];
    if (page <= 0 || !t->TraceData) return;
    SaveLastPoint(t, t->LoadedPoints - 1);
    int32_t count = InBuffer(t);
    // a is the number of points past the last full page. With 2500 points and pages of 1000, a =
    // 500 and count = 2000. With a = 0 the buffer ends exactly on a page, and only the filter
    // position wraps.
    const int32_t a = count % page;
    if (a == 0) {
      WrapFilter_Continuous(t);
      return;
    }
    count -= a;
    const int32_t oldLoaded = t->LoadedPoints;
    // A due wrap and ring mode move the last a points to the buffer front; Linear mode moves only
    // the window start to count. A due wrap also keeps LoaderInt1 = count.
    if (r.WrapDue) {
      std::memmove(t->TraceData, t->TraceData + count, sizeof(float) * a);
      t->LoaderInt1 = count;
      t->LoadedPoints = a;
      ShiftFilter_Continuous(t, oldLoaded - a);
    } else if (r.Linear) {
      t->LoaderInt1 = count;
      t->LoadedPoints = a;
      ShiftFilter_Continuous(t, oldLoaded - a);
    } else {
      std::memmove(t->TraceData, t->TraceData + count, sizeof(float) * a);
      t->LoaderInt1 = 0;
      t->LoadedPoints = a;
      WrapFilter_Continuous(t);
    }
  });
  // The page is due, so the next draw advances the page number and step counting starts again.
  r.PageDue = true;
  r.DrawnSteps = 0;
}

void ShowPage() {
  State_StimBase.PageNumber = R().PageNumber;
  if (Services_Continuous.ShowPage) Services_Continuous.ShowPage(R().PageNumber);
}

void AdvancePage() {
  ContinuousRun& r = R();
  if (RefFinished()) return;
  ++r.PageNumber;
  ShowPage();
  const ProgramSettings& s = Settings_Setup;
  // The window is erased unless one of the overlay settings keeps the old pages.
  if (!(s.OverlayPages || s.OverlayAll || s.OverlaySweeps) && Services_Continuous.Erase) Services_Continuous.Erase();
  if (r.LockIn) Services_Continuous.ClearLockInChunks();
}

// The page width changed in the settings while the run goes on.
bool NewPageSize() {
  ContinuousRun& r = R();
  // Both widths are in samples. In ring mode the new width is rounded down to a multiple of
  // CommonFactor so every trace divides it.
  const int32_t old = Round(r.PageWidth / Interval());
  PageWidthFromSettings();
  int32_t next = Round(r.PageWidth / Interval());
  if (r.RingMode && r.CommonFactor > 1) next -= next % r.CommonFactor;
  // The PageLimit cap does not apply in ring mode or with a fixed X width. If the capped value
  // equals the old width, the width is restored and nothing changes.
  if (next > r.PageLimit && !r.RingMode && !Settings_Setup.FixedXWidth) {
    next = r.PageLimit;
    if (next == old) {
      r.PageWidth = old * Interval();
      return false;
    }
  }
  if (next < r.MinPage) {
    next = r.MinPage;
    if (r.MinPage == old) {
      r.PageWidth = old * Interval();
      return false;
    }
    if (!r.RingMode) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "# Minimal possible display width is %8.3f seconds (internal limit for continuous display) !",
                    r.MinPage * Interval());
      WriteLine_TermIO(StrIn::C(line));
    }
  }
  r.PageWidth = next * Interval();
  if (next == old || !r.RefTrace || !InputOf(r.RefTrace)) return false;
  DisplayLimits_Continuous(next);
  const int32_t ref = RefIndex();
  // Loaded points times the compression factor gives samples. If they exceed the new page, Wrap
  // cuts the buffers down and the drawn steps are counted again.
  if (next < r.RefTrace->LoadedPoints * Factor(InputOf(r.RefTrace))) {
    Wrap();
    r.DrawnSteps = r.DisplayStep > 0 ? r.RefTrace->LoadedPoints / r.DisplayStep : 0;
  }
  // PointsDone 2500 on pages of 1000 gives page 3.
  if (r.DisplayPoints[ref] > 0) r.PageNumber = r.PointsDone[ref] / r.DisplayPoints[ref] + 1;
  ShowPage();
  if (Services_Continuous.Erase) Services_Continuous.Erase();
  return true;
}

// TRUE: the chunk is not drawn yet.
bool ChunkNotFull() {
  ContinuousRun& r = R();
  const TraceRecord* ref = r.RefTrace;
  if (!ref) return true;
  const int32_t a = ref->LoadedPoints, b = r.DisplayPoints[RefIndex()];
  r.PageDue = a == b;
  if (r.PageDue) {
    r.DrawnSteps = 0;
    return false;
  }
  const int32_t steps = a / std::max(1, r.DisplayStep);
  const bool finished = RefFinished();
  if (r.DrawnSteps >= steps && !finished) return true;
  bool draw;
  if (r.DrawnSteps + 1 < steps)
    draw = r.DisplayStep < 5;
  else
    draw = steps > 0 || finished;
  if (draw) r.DrawnSteps = steps;
  return !draw;
}

// With zero offsets computed chunk by chunk, a trace is drawn only when its samples pass the zero
// segment. 100 points at factor 4 plus 0 skipped gives 400, which is not past a ZeroSamples of
// 500.
bool ZeroAvailable(int32_t k, const TraceRecord* t) {
  const ContinuousRun& r = R();
  if (!r.ZeroValid) return true;
  const int32_t i = TraceIndex_Continuous(t);
  return static_cast<int64_t>(r.PointsDone[i]) * Factor(r.AdSources[k]) + r.Skipped[i] > r.ZeroSamples;
}

// The points a centring or scaling may look at.
bool Available(const TraceRecord* t, const float*& data, int32_t& points) {
  const ContinuousRun& r = R();
  const int32_t i = TraceIndex_Continuous(t);
  data = nullptr;
  points = 0;
  if (!t->TraceData) return false;
  if (r.Linear) {
    if (t->LoaderInt1 == 0) {
      data = t->TraceData;
      points = r.PointsDone[i];
    } else if (r.PointsDone[i] > r.DisplayPoints[i]) {
      data = t->TraceData + r.PointsDone[i] - r.DisplayPoints[i];
      points = r.DisplayPoints[i];
    }
  } else {
    data = t->TraceData;
    points = t->LoadedPoints;
  }
  return points >= 10;
}

// Centres on the mean of the first count points; fewer available points than count give FALSE.
bool Centre(TraceRecord* t, int32_t count) {
  const float* data = nullptr;
  int32_t points = 0;
  if (!Available(t, data, points) || points < count) return false;
  double sum = 0.0;
  for (int32_t k = 0; k < count; ++k) sum += data[k];
  if (CentreTrace_ContinuousChunks) CentreTrace_ContinuousChunks(t, sum / count);
  return true;
}

// A position's pending count is cleared once its centring succeeds, so each request is served
// once. A failed one waits for more data.
void SelfCentring() {
  ContinuousRun& r = R();
  bool any = false;
  ForTraces([&](int32_t k, TraceRecord* t) {
    if (r.CentrePoints[k] > 0 && Centre(t, r.CentrePoints[k])) {
      r.CentrePoints[k] = 0;
      any = true;
    }
  });
  if (any && Services_Continuous.Erase) Services_Continuous.Erase();
}

}  // namespace

namespace continuous_display {

// Only widens a slot's range, using trace extremes that are finite and not zero; slots with yMin
// == yMax are left alone. The window is erased only once something has been drawn.
void CheckYScaling() {
  if (!Settings_Setup.AutoYScaling) return;
  ContinuousRun& r = R();
  bool changed = false;
  ForTraces([&](int32_t, TraceRecord* t) {
    const int32_t slot = GetScaleIndex_DisplayHooks(t);
    if (slot < 0 || slot >= kDisplaySlots_StimBase) return;
    DisplaySlot& s = State_StimBase.DisplaySlots[slot];
    if (s.yMin == s.yMax) return;
    if (std::isfinite(t->YMin) && t->YMin != 0.0 && t->YMin < s.yMin) {
      s.yMin = t->YMin;
      changed = true;
    }
    if (std::isfinite(t->YMax) && t->YMax != 0.0 && t->YMax > s.yMax) {
      s.yMax = t->YMax;
      changed = true;
    }
  });
  if (changed && r.DrawCount > 0 && Services_Continuous.Erase) Services_Continuous.Erase();
}

// Drawing happens when a wrap is due, the page width changed, or ChunkNotFull reports enough new
// data.
void DrawChunk() {
  ContinuousRun& r = R();
  if (!r.WrapDue && !NewPageSize() && ChunkNotFull()) return;
  SelfCentring();
  for (int32_t k = kEntries_Continuous - 2; k >= 0; --k) {
    TraceRecord* t = r.Traces[k];
    // Skips delayed computed traces, hidden ones, and traces whose zero offset is not known yet.
    if (!t || Delayed_TraceMath(t) != 0 || !IsVisible_DisplayHooks(t) || !ZeroAvailable(k, t)) continue;
    float* saved = t->TraceData;
    // In Linear or wrap mode, TraceData points at the window start while the trace is drawn and
    // filtered, and is set back afterwards.
    if ((r.Linear || r.WrapDue) && t->TraceData) t->TraceData += t->LoaderInt1;
    FilterTraceChunk_Continuous(t);
    Trace_DisplayHooks(r.Group, r.Series, r.Sweep, t, false);
    RestoreFilter_Continuous(t);
    t->TraceData = saved;
  }
  ++r.DrawCount;
  // A due wrap happens after this draw and ends Linear mode, so the buffers then work as a ring.
  if (r.WrapDue) {
    Wrap();
    r.Linear = false;
    r.PageDue = false;
  }
  if (r.PageDue) AdvancePage();
}

// When the reference page is full, each trace that is not delayed and not finished starts an empty
// page behind its loaded points. WrapDue is cleared on every path except the early return.
void AdjustLoadedPoints() {
  ContinuousRun& r = R();
  if (!r.RefTrace || RefFinished()) return;
  if (r.RefTrace->LoadedPoints >= r.DisplayPoints[RefIndex()]) {
    ForTraces([&](int32_t, TraceRecord* t) {
      const int32_t i = TraceIndex_Continuous(t);
      if (Delayed_TraceMath(t) != 0 || r.PointsDone[i] >= t->DataPoints) return;
      SaveLastPoint(t, t->LoadedPoints - 1);
      t->LoaderInt1 += t->LoadedPoints;
      t->LoadedPoints = 0;
    });
  }
  r.WrapDue = false;
}

}  // namespace continuous_display

// The first chunk returns TRUE without copying. Each trace's loaded points, limited by the slot
// buffer's bytes / 4, are copied from its window start. A delayed trace makes the result FALSE,
// but the remaining traces are still copied.
bool Displayed_Continuous() {
  ContinuousRun& r = R();
  if (!Running_Continuous) return false;
  if (r.FirstChunk) return true;
  bool result = true;
  ForTraces([&](int32_t, TraceRecord* t) {
    if (Delayed_TraceMath(t) != 0) {
      result = false;
      return;
    }
    const int32_t slot = GetScaleIndex_DisplayHooks(t);
    int32_t bytes = 0;
    if (slot < 0 || slot >= kDisplaySlots_StimBase || !AllocateTempBuffer_DisplayHooks(slot, bytes)) return;
    DisplaySlot& s = State_StimBase.DisplaySlots[slot];
    const int32_t count = std::min(t->LoadedPoints, bytes / 4);
    const float* from = t->TraceData ? t->TraceData + (r.Linear ? t->LoaderInt1 : 0) : nullptr;
    if (s.data && from && count > 0) std::memcpy(s.data, from, sizeof(float) * count);
    s.trace = t;
    s.loadedStart = t->LoaderInt1;
  });
  return result;
}

bool AutoCenter_Continuous(bool all) {
  ContinuousRun& r = R();
  if (!Running_Continuous) return false;
  ForTraces([&](int32_t k, TraceRecord* t) {
    // Without all, only the trace at position 0 is centred, using every available point.
    if (!all && k != 0) return;
    const float* data = nullptr;
    int32_t points = 0;
    if (Available(t, data, points)) Centre(t, points);
  });
  if (Services_Continuous.Erase) Services_Continuous.Erase();
  (void)r;
  return true;
}

// Only the first trace is scaled, using its finite values; a range is set only when lo < hi, so a
// constant or empty trace keeps its range.
bool AutoYScaleSweep_Continuous() {
  if (!Running_Continuous || !R().Traces[0]) return false;
  TraceRecord* t = R().Traces[0];
  const float* data = nullptr;
  int32_t points = 0;
  if (Available(t, data, points)) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (int32_t k = 0; k < points; ++k) {
      if (!std::isfinite(data[k])) continue;
      lo = std::min(lo, data[k]);
      hi = std::max(hi, data[k]);
    }
    if (lo < hi && SetYRange_ContinuousChunks) SetYRange_ContinuousChunks(t, lo, hi);
  }
  if (Services_Continuous.Erase) Services_Continuous.Erase();
  return true;
}
