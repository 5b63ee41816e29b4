/*
 * Draws a sequence's stimulus preview into a graphics window. GetRange derives a channel's drawn
 * time, data-start delay and level scale. DoDrawChannel sets the scaling, paints the
 * unreachable-output bands, the delay and the grid, then draws the dimmed and main sweeps.
 * DrawSweep walks the segments with a Pen that carries position and level from each segment to the
 * next. Values from StimDecode and StimHooks that are not finite are read as 0.
 */
#include "pgf_editor/PgfPicture.h"

#include <algorithm>
#include <cmath>

#include "core/Tree.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "pgf_editor/PgfHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Graphics.h"

namespace {

bool initialized = false;
// In the all-sweeps view at most this many dimmed sweeps are drawn.
constexpr int32_t kMaxDimmedSweeps = 500;

// The time and level scale of one channel's preview. yBottom..yTop adds a 3% margin to lo..hi, and
// endHolding is the level after the last shown sweep.
struct Range {
  double length = 0.0;
  double delay = 0.0;
  double yBottom = 0.0;
  double yTop = 0.0;
  double lo = 0.0;  // the level range before the margins
  double hi = 0.0;
  double endHolding = 0.0;
};

int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }
StimSegment* SegmentAt(StimChannel* channel, int32_t k) { return static_cast<StimSegment*>(Get_Tree(channel, k)); }
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

bool HasDa(const StimChannel* channel) { return channel && channel->DacMode != 0; }

// The ±0.05 clamp marks need a program kind of at most 1, grid mode 3 and stimulus flag bit 0.
bool ClampMarks(const StimChannel* channel) {
  return ProgramKind_StimBase <= 1 && Settings_Setup.PgfGridMode == 3 && (channel->StimFlags & 1);
}

const RGBColour& TableColour(const RGBColour* table, int32_t index) {
  return table[std::clamp(index, 0, kSlots_Setup - 1)];
}

void NoDaOutput(GraphicsWindow* w) {
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  SetRGBForeColor_Graphics(w, Black_Graphics);
  Text_Graphics(w, 0.1, 0.5, "No D/A-output");
}

double GetHolding(int32_t sweep, Stimulation* sequence, StimChannel* channel) {
  // Only DacMode 1 channels have a holding level; all others start at 0. With flag 0x10 the
  // resting wavelength is used instead.
  if (channel->DacMode != 1) return 0.0;
  if (channel->StimFlags & 0x10) return RestingWavelength_PgfHooks();
  return Finite(ChannelHolding_StimDecode(sweep, sequence, channel, channel->Holding));
}

double Duration(int32_t sweep, Stimulation* sequence, StimChannel* channel, StimSegment* segment) {
  const double d = SegmentDuration_StimDecode(sweep, sequence, channel, segment);
  return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

void Sweeps(Stimulation* sequence, bool singleSweep, bool lastSweep, int32_t& first, int32_t& last) {
  // lastSweep wins over singleSweep, and a sweep count below 1 counts as one sweep.
  const int32_t n = std::max(1, sequence->NumberSweeps);
  if (lastSweep) first = last = n;
  else if (singleSweep) first = last = 1;
  else {
    first = 1;
    last = n;
  }
}

bool GetRange(Stimulation* sequence, StimChannel* channel, bool singleSweep, bool lastSweep, bool clampMarks,
              Range& r) {
  const int32_t segments = Count(channel);
  if (segments == 0) return false;
  int32_t first, last;
  Sweeps(sequence, singleSweep, lastSweep, first, last);
  // The holding after the last shown sweep, decoded as sweep last + 1.
  r.endHolding = GetHolding(last + 1, sequence, channel);
  r.length = Finite(PGF_CartoonLength_StimDecode(sequence));
  if (r.length <= 0.0) r.length = Finite(sequence->SampleInterval);
  // A final class 2 segment adds its duration, capped at 10% of the length: a 1 s length with a
  // 0.5 s segment becomes 1.1 s.
  StimSegment* lastSegment = SegmentAt(channel, segments);
  if (lastSegment->SegmentClass == 2)
    r.length += std::min(Duration(first, sequence, channel, lastSegment), 0.1 * r.length);
  if (r.length <= 0.0) r.length = 1.0;  // a sweep without time still gets a scale

  double notStored = 0.0;
  // The delay is the data delay less its not-stored part. When the data-start segment of the
  // timing channel (child 1) has StoreKind 0, DataStartTime minus that segment's duration is
  // added. The result never goes below 0.
  r.delay = Finite(DataDelay_StimDecode(first, sequence, notStored)) - Finite(notStored);
  StimChannel* timing = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  if (sequence->DataStartSegment > 0 && timing && sequence->DataStartSegment <= Count(timing)) {
    StimSegment* start = SegmentAt(timing, sequence->DataStartSegment);
    if (start->StoreKind == 0) r.delay += Finite(sequence->DataStartTime) - Duration(first, sequence, timing, start);
  }
  if (r.delay < 0.0) r.delay = 0.0;

  // DacMode 1 ranges always include the end holding, and with clamp marks also ±0.05. Mode 2 spans
  // 0 to at least 1, and mode 3 is fixed at -1..1.
  double lo = r.endHolding, hi = r.endHolding;
  GetVoltRange_StimDecode(sequence, channel, r.endHolding, lo, hi);
  lo = Finite(lo);
  hi = Finite(hi);
  switch (channel->DacMode) {
    case 1:
      lo = std::min(lo, r.endHolding);
      hi = std::max(hi, r.endHolding);
      if (clampMarks) {
        lo = std::min(lo, -0.05);
        hi = std::max(hi, 0.05);
      }
      break;
    case 2:
      lo = 0.0;
      hi = std::max(hi, 1.0);
      break;
    case 3:
      lo = -1.0;
      hi = 1.0;
      break;
    default:
      break;
  }
  // A span under 0.001 is widened upward. Example: lo -0.08 and hi 0.02 give a 0.003 margin and a
  // scale of -0.083..0.023.
  if (hi - lo < 0.001) hi = lo + 0.001;
  r.lo = lo;
  r.hi = hi;
  const double margin = 0.03 * (hi - lo);
  r.yBottom = lo - margin;
  r.yTop = hi + margin;
  return true;
}

// Draws from (x, level) by way of the pen of one sweep.
struct Pen {
  GraphicsWindow* w;
  double x;
  double level;
  void To(double x2, double level2) {
    Line_Graphics(w, x, level, x2, level2);
    x = x2;
    level = level2;
  }
  // A vertical step to level2, then a horizontal line to x2.
  void Step(double level2, double x2) {
    To(x, level2);
    To(x2, level2);
  }
};

// A wave sketched as lines of given lengths and target levels, cut at E.
// FALSE when the sketch stopped at E.
bool Lines(Pen& pen, const double* dt, const double* target, int32_t n, double end) {
  for (int32_t i = 0; i < n; ++i) {
    // A pen already at or past end draws nothing. A line that would pass end is cut at end, still
    // reaching its target level, and stops the sketch.
    if (pen.x >= end) return false;
    const double x2 = pen.x + dt[i];
    if (x2 > end) {
      pen.To(end, target[i]);
      return false;
    }
    pen.To(x2, target[i]);
  }
  return true;
}

void DrawSine(Pen& pen, StimChannel* channel, double v, double d, double si, double length, double dx) {
  const double x0 = pen.x;
  pen.To(pen.x, v);
  const double T = Finite(GetSineCycleDuration_StimHooks(channel, d));
  const double a = Finite(GetSineAmplitude_StimHooks(channel));
  // The sketch stops one sample interval before the segment's end. Whichever case ran, the pen is
  // then put at the segment's full end.
  const double end = pen.x + d - si;
  if (T > 0.0 && end > pen.x) {
    if (T < 2.0 * dx) {
      // More than half a cycle per pixel: the band the wave fills.
      FilledRectangle_Graphics(pen.w, pen.x, v - std::fabs(a), end, v + std::fabs(a));
      pen.x = end;
      pen.level = v;
    } else if (length / T > 20.0) {
      const double dt[] = {T / 4, T / 2, T / 4};
      const double lv[] = {v + a, v - a, v};
      while (Lines(pen, dt, lv, 3, end)) {
      }
    } else {
      // Otherwise each cycle runs through eighth-cycle points, 0.707 being sin 45°.
      const double e = T / 8;
      const double dt[] = {e, e, e, T / 4, e, e, e};
      const double lv[] = {v + 0.707 * a, v + a, v + 0.707 * a, v - 0.707 * a, v - a, v - 0.707 * a, v};
      while (Lines(pen, dt, lv, 7, end)) {
      }
    }
  }
  pen.x = x0 + d;
}

void DrawSquare(Pen& pen, int32_t sweep, Stimulation* sequence, StimChannel* channel, StimSegment* segment, double v,
                double d, double si, double dx) {
  const double T = Finite(GetSquareCycleDuration_StimHooks(channel, d));
  const double f = Finite(GetDurationFactor_StimHooks(channel));
  // A negative base sign of the segment mirrors both amplitudes and the step around v.
  const double s = SegmentBaseSign_StimDecode(sweep, sequence, segment) < 0 ? -1.0 : 1.0;
  double high = v + s * Finite(GetSquarePosAmplitude_StimHooks(channel));
  double low = v + s * Finite(GetSquareNegAmplitude_StimHooks(channel));
  const double step = s * Finite(channel->SquareStepIncrement);
  double base = v;
  const double x0 = pen.x;
  const double end = pen.x + d - si;
  if (T > 0.0) {
    if (T < 2.0 * dx && end > pen.x) {
      // Denser than the pixels: the band between the low and high levels.
      const double cycles = std::floor((end - pen.x) / T);
      FilledRectangle_Graphics(pen.w, pen.x, std::min(low, high), end, std::max(low, high) + cycles * step);
      base += cycles * step;
      pen.x = end;
    } else {
      // f is the high fraction of a cycle. A low phase shorter than one sample interval is skipped
      // without a line. Each cycle that completes raises high, low and base by one step.
      const double lowPhase = T * (1.0 - f);
      bool running = end > pen.x;
      while (running) {
        const double dtHigh[] = {0.0, T * f};
        const double lvHigh[] = {high, high};
        running = Lines(pen, dtHigh, lvHigh, 2, end);
        if (running && lowPhase >= si) {
          const double dtLow[] = {0.0, lowPhase};
          const double lvLow[] = {low, low};
          running = Lines(pen, dtLow, lvLow, 2, end);
        } else if (running) {
          pen.x += lowPhase;  // too short to show: the row of high pulses goes on
        }
        if (running) {
          high += step;
          low += step;
          base += step;
        }
      }
    }
    // Joins the last drawn level to base, the level the next segment starts from.
    Line_Graphics(pen.w, end, pen.level, end, base);
  }
  pen.x = x0 + d;
  pen.level = base;
}

void DrawChirp(Pen& pen, StimChannel* channel, double v, double d) {
  const double x0 = pen.x;
  pen.Step(v, x0 + d);
  const double a = Finite(GetChirpAmplitude_StimHooks(channel));
  if (a != 0.0 && d > 0.0) {
    // The five line lengths add up to 10.15625 units, so the sketch fills exactly d. Rising runs
    // from long lines to short ones and falling reverses them; equal start and end frequencies
    // count as rising.
    const double u = d / 10.15625;
    const bool up = !(channel->ChirpStartFreq > channel->ChirpEndFreq);
    const double rising[] = {2.53125 * u, 3.375 * u, 2.25 * u, 1.5 * u, 0.5 * u};
    const double falling[] = {0.5 * u, 1.5 * u, 2.25 * u, 3.375 * u, 2.53125 * u};
    const double lv[] = {v + a, v - a, v + a, v - a, v};
    // A separate pen draws over the flat line already drawn, so the main pen ends at the segment's
    // end at level v.
    Pen p{pen.w, x0, v};
    for (int32_t i = 0; i < 5; ++i) p.To(p.x + (up ? rising[i] : falling[i]), lv[i]);
  }
  pen.x = x0 + d;
  pen.level = v;
}

void DrawSweep(Stimulation* sequence, int32_t sweep, StimChannel* channel, GraphicsWindow* w, const Range& r,
               int32_t relevantSegment, int32_t colourIndex, bool mainSweep) {
  // The main sweep takes the trace colours and the others the dimmed ones. Slot 2 marks the
  // relevant segment, StoreKind 2 or 3 segments are green, and the rest use colourIndex.
  const RGBColour* table = mainSweep ? Settings_Setup.TraceRGB : Settings_Setup.DimmedTraceRGB;
  const double si = std::max(0.0, Finite(sequence->SampleInterval));
  double dx = 0.0, dy = 0.0;
  GetResolution_Graphics(w, dx, dy);
  Pen pen{w, 0.0, GetHolding(sweep, sequence, channel)};
  const int32_t segments = Count(channel);
  for (int32_t k = 1; k <= segments; ++k) {
    StimSegment* g = SegmentAt(channel, k);
    if (k == relevantSegment) SetRGBForeColor_Graphics(w, TableColour(table, 2));
    else if (g->StoreKind == 2 || g->StoreKind == 3) SetRGBForeColor_Graphics(w, Green_Graphics);
    else SetRGBForeColor_Graphics(w, TableColour(table, colourIndex));
    const double d = Duration(sweep, sequence, channel, g);
    const double v = Finite(SegmentVoltage_StimDecode(sweep, sequence, channel, g, channel->Holding));
    // StoreKind 0 segments only set the level and do not move the pen. On sweep 1 they get a red
    // vertical line when they lie inside the length.
    if (g->StoreKind == 0) {
      pen.level = v;
      if (sweep == 1 && pen.x > 0.0 && pen.x < 0.999 * r.length) {
        SetRGBForeColor_Graphics(w, Red_Graphics);
        Line_Graphics(w, pen.x, r.yBottom, pen.x, r.yTop);
      }
      continue;
    }
    // Segments shorter than half a sample interval are skipped without moving the pen. The
    // exceptions are the last segment and a segment followed by class 1 or 2.
    if (d < 0.5 * si) {
      StimSegment* next = k < segments ? SegmentAt(channel, k + 1) : nullptr;
      if (next && next->SegmentClass != 1 && next->SegmentClass != 2) continue;
    }
    if (!SegmentInTemplate_StimDecode(sweep, sequence, g)) {
      // Segments outside the template still move the pen, class 2 out to the length, so that later
      // segments keep their place. Classes above 5 do not move it.
      if (g->SegmentClass <= 5) {
        pen.x += g->SegmentClass == 2 ? std::max(0.0, r.length - pen.x) : d;
        pen.level = v;
      }
      continue;
    }
    // Class 0 steps and class 1 ramps from the previous level. Class 2 steps in magenta out to the
    // full length, and classes 3 to 5 sketch sine, square and chirp.
    switch (g->SegmentClass) {
      case 0:
        pen.Step(v, pen.x + d);
        break;
      case 1:
        pen.To(pen.x + d, v);
        break;
      case 2:
        SetRGBForeColor_Graphics(w, Magenta_Graphics);
        pen.Step(v, std::max(pen.x, r.length));
        break;
      case 3:
        DrawSine(pen, channel, v, d, si, r.length, dx);
        break;
      case 4:
        DrawSquare(pen, sweep, sequence, channel, g, v, d, si, dx);
        break;
      case 5:
        DrawChirp(pen, channel, v, d);
        break;
      default:
        break;
    }
  }
  // Only the last sweep ends with a yellow step to the end holding, drawn out to the length.
  if (sweep == std::max(1, sequence->NumberSweeps)) {
    SetRGBForeColor_Graphics(w, Yellow_Graphics);
    pen.Step(r.endHolding, std::max(pen.x, r.length));
  }
}

void DoDrawChannel(Stimulation* sequence, StimChannel* channel, int32_t relevantSegment, int32_t colourIndex,
                   bool singleSweep, bool lastSweep, bool drawSweeps, bool drawBackground, GraphicsWindow* w,
                   bool clampMarks) {
  Range r;
  if (!GetRange(sequence, channel, singleSweep, lastSweep, clampMarks, r)) return;
  const double x1 = -0.03 * r.length, x2 = 1.03 * r.length;
  SetScaling_Graphics(w, x1, r.yBottom, x2, r.yTop);

  if (!State_StimBase.ShowingReplaySeq && channel->DacMode != 2 && channel->DacMode != 3 &&
      !(channel->StimFlags & 0x30)) {
    const int32_t dac = std::clamp<int32_t>(channel->DacChannel, 0, kDacChannels_Setup - 1);
    // The reachable output is MaxOutVolts divided by the DA scale; for AmplMode 2, DacMode 1 and
    // flag bit 0 it is also divided by the amplifier multiplier. For example, 10 V at scale 0.1
    // allows ±100. Levels beyond the limit are painted red. A zero scale gives a limit that is not
    // finite, and then no band is drawn.
    double limit = State_StimBase.MaxOutVolts / std::fabs(Settings_Setup.DacTheo[dac].Scale);
    if ((channel->StimFlags & 1) && channel->AmplMode == 2 && channel->DacMode == 1) {
      const double m = CCMultiplier_PgfHooks(dac);
      if (m != 0.0) limit /= m;
    }
    if (std::isfinite(limit)) {
      SetRGBForeColor_Graphics(w, Red_Graphics);
      if (r.hi > limit) FilledRectangle_Graphics(w, x1, limit, x2, r.yTop);
      if (r.lo < -limit) FilledRectangle_Graphics(w, x1, r.yBottom, x2, -limit);
    }
  }
  if (drawBackground) {
    if (r.delay > 0.0) {
      SetRGBForeColor_Graphics(w, Yellow_Graphics);
      FilledRectangle_Graphics(w, 0.0, r.yBottom, r.delay, r.yTop);
    }
    if (Settings_Setup.PgfGridMode == 3) {
      SetRGBForeColor_Graphics(w, Settings_Setup.GridRGB);
      SetLineType_Graphics(w, 1);
      Line_Graphics(w, x1, 0.0, x2, 0.0);
      SetLineType_Graphics(w, 0);
      if (clampMarks) {
        Line_Graphics(w, -0.02 * r.length, 0.05, -0.01 * r.length, 0.05);
        Line_Graphics(w, -0.02 * r.length, -0.05, -0.01 * r.length, -0.05);
      }
    } else {
      // Here the grid is handed a scaling of 1e-9 times the levels, and the level scaling is
      // restored after it.
      const bool nano = ProgramKind_StimBase <= 1 && channel->AmplMode == 2 && (channel->StimFlags & 1);
      if (nano) SetScaling_Graphics(w, x1, r.yBottom * 1e-9, x2, r.yTop * 1e-9);
      char unit[9] = "";
      Assign_Strings(unit, StrIn(channel->DacUnit, 7));
      if (DrawGrid_PgfHooks) DrawGrid_PgfHooks(w, Settings_Setup.PgfGridMode, "s", unit, Settings_Setup.GridRGB);
      SetScaling_Graphics(w, x1, r.yBottom, x2, r.yTop);
      double dx = 0.0, dy = 0.0;
      GetResolution_Graphics(w, dx, dy);
      SetRGBForeColor_Graphics(w, White_Graphics);
      // White bands, one pixel clear of the sweep, cover grid drawing left of 0 and right of the
      // length.
      FilledRectangle_Graphics(w, x1, r.yBottom, -dx, r.yTop);
      FilledRectangle_Graphics(w, r.length + dx, r.yBottom, x2, r.yTop);
    }
  }
  if (!drawSweeps || sequence->NumberSweeps < 1) return;
  const int32_t n = sequence->NumberSweeps;
  if (!singleSweep && !channel->IsFixed) {
    // Dimmed sweeps beyond what the window can tell apart are left out.
    const int32_t step = std::max(1, (n - 1 + kMaxDimmedSweeps - 1) / kMaxDimmedSweeps);
    for (int32_t s = 2; s <= n; s += step) DrawSweep(sequence, s, channel, w, r, relevantSegment, colourIndex, false);
  }
  // Drawn last, the main sweep lies on top of the dimmed ones.
  DrawSweep(sequence, lastSweep ? n : 1, channel, w, r, relevantSegment, colourIndex, true);
  // A short tick past the length shows an end holding that differs from the channel's holding.
  if (r.endHolding != channel->Holding) {
    Line_Graphics(w, r.length, r.endHolding, 1.01 * r.length, r.endHolding);
  }
}

}  // namespace

void InitModule_PgfPicture() {
  if (initialized) return;
  initialized = true;
  InitModule_Graphics();
  InitModule_StimDecode();
  InitModule_PgfHooks();
}

void DrawChannel_PgfPicture(Stimulation* sequence, StimChannel* channel, GraphicsWindow* window, bool singleSweep,
                            bool lastSweep) {
  if (!window) return;
  ClearWindow_Graphics(window);
  if (!sequence || !channel) return;
  const bool clampMarks = ClampMarks(channel);
  if (!HasDa(channel)) {
    NoDaOutput(window);
    return;
  }
  DoDrawChannel(sequence, channel, channel->RelYSegment, 1, singleSweep, lastSweep, true, true, window, clampMarks);
}

void DrawStimulation_PgfPicture(Stimulation* sequence, StimChannel* activeChannel, GraphicsWindow* window,
                                bool singleSweep, bool lastSweep) {
  if (!window) return;
  ClearWindow_Graphics(window);
  if (!sequence || !activeChannel) return;
  const bool activeDa = HasDa(activeChannel);
  const bool clampMarks = activeDa && ClampMarks(activeChannel);
  bool drawn = false;
  if (activeDa) {
    // The active channel first paints only its background. Other DA channels follow, each in its
    // own scaling, and the active channel is drawn again last, on top.
    DoDrawChannel(sequence, activeChannel, 0, 1, true, false, false, true, window, clampMarks);
    drawn = true;
  }
  const int32_t n = Count(sequence);
  for (int32_t k = 1; k <= n; ++k) {
    auto* c = static_cast<StimChannel*>(Get_Tree(sequence, k));
    if (c == activeChannel || !HasDa(c)) continue;
    // Other channels take colour slot k + 2 for k up to 30, keeping slot 2 for the relevant
    // segment; the first channel gets slot 3.
    const int32_t index = (k + 1 >= 2 && k + 1 <= 31) ? k + 2 : k + 1;
    // Only the first channel drawn paints the background, so later channels do not cover earlier
    // traces.
    DoDrawChannel(sequence, c, 0, index, singleSweep, lastSweep, true, !drawn, window, clampMarks);
    drawn = true;
  }
  if (activeDa) {
    DoDrawChannel(sequence, activeChannel, activeChannel->RelYSegment, 1, singleSweep, lastSweep, true, false, window,
                  clampMarks);
  }
  if (!drawn) NoDaOutput(window);
}
