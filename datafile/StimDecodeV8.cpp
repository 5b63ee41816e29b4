/*
 * Computes per-sweep values of version-8 stimulus templates: how many increments each sweep gets,
 * segment levels and durations, segment positions in stored samples, the first trigger's data
 * delay, series and sweep holdings, and an output count. IncrementCount feeds
 * IncrementedValue_StimDecodeV8, which every level and duration passes through. GetSegmentIndex
 * sums segment durations into sample positions, and DataDelay and SegmentPoints shift those
 * positions by the delay. Segments are read as 1-based children of the sequence node.
 */
#include "datafile/StimDecodeV8.h"

#include <cmath>
#include <cstdint>

#include "core/Tree.h"
#include "datafile/StimFileV8.h"

namespace {

// Sweeps through which a holding that follows the last segment is carried
// at most; keeps a sweep number read from a damaged file from stalling.
constexpr int32_t kMaxCarriedSweeps = 1 << 20;

// Nearest integer, saturated; NaN gives 0.
int32_t Nint(double x) {
  // NaN is the only value unequal to itself. The range checks run before lround, so values outside
  // int32 saturate.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::lround(x));
}

int32_t ClampedSum(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void* Node(const void* record) { return const_cast<void*>(record); }

// k counts from 1 over the sequence's children. An index of 0, a negative index or one past the
// last child gives nullptr, which GetSegmentIndex takes as the end.
const StimSegmentV8* Segment(const StimulationV8* sequence, int32_t k) {
  if (!sequence || k < 1 || k > Entries_Tree(Node(sequence))) return nullptr;
  return static_cast<const StimSegmentV8*>(Get_Tree(Node(sequence), k));
}

// Gives the number of increments sweep n gets under IncrementMode. With N = 5, mode 1 gives
// 4,3,2,1,0. Mode 2 (j = 1,3,2,5,4) gives 0,2,1,4,3. Mode 3 gives 4,2,3,0,1. Mode 4 gives
// 0,4,1,3,2. Any other mode gives n - 1. The work is done in 64 bits and clamped.
int32_t IncrementCount(int32_t n, const StimulationV8& s) {
  const int64_t N = s.NumberSweeps;
  int64_t k;
  switch (s.IncrementMode) {
    case 1: k = N - n; break;
    case 2:
    case 3: {
      int64_t j;
      if (n <= 1)
        j = 1;
      else if (n % 2 != 0)
        j = n - 1;
      else
        j = n + 1 < N ? n + 1 : N;
      k = s.IncrementMode == 2 ? j - 1 : N - j;
      break;
    }
    case 4: k = n % 2 != 0 ? n / 2 : N - n / 2; break;
    default: k = static_cast<int64_t>(n) - 1; break;
  }
  return ClampedSum(k);
}

// Gives the segment's own Voltage with its increments and no holding; ramp durations use it for
// both ends.
double Level(int32_t n, const StimulationV8* sequence, const StimSegmentV8& g) {
  return IncrementedValue_StimDecodeV8(n, sequence, g.Voltage, g.DeltaVIncrement, g.DeltaVFactor);
}

bool ScanRates(const StimulationV8& s) { return (s.StimOptions & ScanRatesBit_StimV8) != 0; }

// The level of a segment in sweep n; x is the running value that a
// relative segment adds to when accumulating.
double GetSegmentVoltage(const OldSeriesRecord* series, int32_t n, const StimulationV8& s,
                         const StimSegmentV8& g, double x, bool accumulate) {
  // With VoltageMode 2 or scan rates, Voltage is absolute, even for AtHolding segments. Otherwise,
  // when accumulating, an AtHolding segment keeps x; when not accumulating, it returns the sweep
  // holding. In both cases no increment is applied. VoltageMode 1 is relative: it adds to x or to
  // the sweep holding.
  if (s.VoltageMode == 2 || ScanRates(s)) {
    x = g.Voltage;
  } else if (g.AtHolding) {
    return accumulate ? x : SweepHolding_StimDecodeV8(series, n, &s);
  } else if (s.VoltageMode != 1) {
    x = g.Voltage;
  } else if (accumulate) {
    x = x + g.Voltage;
  } else {
    x = g.Voltage + SweepHolding_StimDecodeV8(series, n, &s);
  }
  return IncrementedValue_StimDecodeV8(n, &s, x, g.DeltaVIncrement, g.DeltaVFactor);
}

}  // namespace

void InitModule_StimDecodeV8() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_StimFileV8();
  InitModule_PulsedV8();
}

double IncrementedValue_StimDecodeV8(int32_t n, const StimulationV8* sequence, double value,
                                     double increment, double factor) {
  if (!sequence) return value;
  const int32_t k = IncrementCount(n, *sequence);
  // Zero increments keep the value whatever the factor. A factor of 1 is linear: value 10,
  // increment 2 and k 3 give 16. A factor of zero, below zero or NaN turns increments off.
  // LogIncrement gives -80 + 10 x 2^(3-1) = -40 for value -80, increment 10, factor 2 and k 3.
  if (k == 0) return value;
  if (factor == 1.0) return value + increment * k;
  if (!(factor > 0.0)) return value;
  if (sequence->LogIncrement) return value + increment * std::pow(factor, k - 1.0);
  return increment * k + value * std::pow(factor, static_cast<double>(k));
}

double SegmentDuration_StimDecodeV8(int32_t n, const StimulationV8* sequence,
                                    const StimSegmentV8* segment) {
  if (!sequence || !segment) return 0.0;
  const StimulationV8& s = *sequence;
  if (!ScanRates(s))
    return IncrementedValue_StimDecodeV8(n, sequence, segment->Duration, segment->DeltaTIncrement,
                                         segment->DeltaTFactor);
  // With scan rates, a non-ramp segment gets only linear duration increments.
  if (segment->SegmentClass != 1)
    return IncrementedValue_StimDecodeV8(n, sequence, segment->Duration, segment->DeltaTIncrement,
                                         1.0);
  // For a ramp, DeltaTFactor holds the scan rate. The duration is the level change from the
  // previous sibling divided by that rate: -80 to 20 at rate 100 gives 1. A first segment or a
  // zero rate gives 0.
  const double rate =
      IncrementedValue_StimDecodeV8(n, sequence, segment->DeltaTFactor, segment->DeltaTIncrement, 1.0);
  const void* previous = LastSister_Tree(Node(segment));
  if (rate == 0.0 || !previous) return 0.0;
  const double from = Level(n, sequence, *static_cast<const StimSegmentV8*>(previous));
  return std::fabs((Level(n, sequence, *segment) - from) / rate);
}

double SegmentVoltage_StimDecodeV8(const OldSeriesRecord* series, int32_t n,
                                   const StimulationV8* sequence, const StimSegmentV8* segment) {
  if (!sequence || !segment) return 0.0;
  return GetSegmentVoltage(series, n, *sequence, *segment, 0.0, false);
}

void GetSegmentIndex_StimDecodeV8(int32_t n, const StimulationV8* sequence, int32_t k,
                                  int32_t& start, int32_t& points) {
  // Both outputs stay 0 for an interval that is not positive and finite, for k < 1, or for k past
  // the last segment.
  start = 0;
  points = 0;
  if (!sequence) return;
  const double si = sequence->SampleInterval;
  if (!(si > 0.0) || !std::isfinite(si)) return;
  double sum = 0.0;
  double last = 0.0;
  for (int32_t i = 1; i <= k; ++i) {
    const StimSegmentV8* g = Segment(sequence, i);
    if (!g) return;
    // Class-2 segments take no time.
    last = g->SegmentClass == 2 ? 0.0 : SegmentDuration_StimDecodeV8(n, sequence, g);
    sum += last;
  }
  if (k < 1) return;
  // start is the rounded end of segments 1..k minus the rounded length of k, so start + points is
  // the rounded end. Durations 0.01 and 0.02 at 0.001 give start 10 and points 20 for k = 2.
  points = Nint(last / si);
  start = ClampedSum(static_cast<int64_t>(Nint(sum / si)) - points);
}

int32_t DataDelay_StimDecodeV8(int32_t n, const StimulationV8* sequence) {
  if (!sequence || sequence->NumberOfTriggers <= 0) return 0;
  const TriggerV8& t = sequence->Triggers[0];
  int32_t start = 0;
  int32_t points = 0;
  GetSegmentIndex_StimDecodeV8(n, sequence, t.Segment, start, points);
  const double si = sequence->SampleInterval;
  const int32_t shift = si > 0.0 ? Nint(t.Time / si) : 0;
  return ClampedSum(static_cast<int64_t>(start) + shift);
}

void SegmentPoints_StimDecodeV8(int32_t n, const StimulationV8* sequence, int32_t k,
                                int32_t& start, int32_t& points) {
  start = 0;
  points = 0;
  if (!sequence) return;
  // Segments before the first trigger's segment are not stored and give 0 and 0.
  if (sequence->NumberOfTriggers > 0 && k < sequence->Triggers[0].Segment) return;
  GetSegmentIndex_StimDecodeV8(n, sequence, k, start, points);
  const int32_t d = DataDelay_StimDecodeV8(n, sequence);
  // When the delay falls inside the segment, its front is trimmed: start 100, 50 points and delay
  // 120 leave start 0 and 30 points. A segment that ends before the delay gets 0 points.
  if (d > start) {
    const int64_t left = static_cast<int64_t>(points) - (static_cast<int64_t>(d) - start);
    start = 0;
    points = left > 0 ? ClampedSum(left) : 0;
  } else {
    start = ClampedSum(static_cast<int64_t>(start) - d);
  }
}

double SeriesHolding_StimDecodeV8(const OldSeriesRecord* series) {
  if (!series) return 0.0;
  const double v16 = series->Value16;
  const double v24 = series->CellPotential;
  switch (series->RecordingMode) {
    case 5: return v24;
    case 1: return v24 - v16;
    case 0: return -v16;
    default: return v16;
  }
}

double SweepHolding_StimDecodeV8(const OldSeriesRecord* series, int32_t n,
                                 const StimulationV8* sequence) {
  double holding = SeriesHolding_StimDecodeV8(series);
  if (!sequence) return holding;
  // HoldingMode 0 steps the holding by HoldingIncrement per sweep. Mode 3 applies the last segment
  // to the running holding once for each sweep 1..n-1, up to kMaxCarriedSweeps, unless that
  // segment is AtHolding. Other modes keep the series holding.
  if (sequence->HoldingMode == 0) return holding + sequence->HoldingIncrement * (n - 1.0);
  if (sequence->HoldingMode == 3 && n > 1) {
    const StimSegmentV8* last = Segment(sequence, Entries_Tree(Node(sequence)));
    if (last && !last->AtHolding) {
      const int32_t sweeps = n - 1 < kMaxCarriedSweeps ? n - 1 : kMaxCarriedSweeps;
      for (int32_t i = 1; i <= sweeps; ++i)
        holding = GetSegmentVoltage(series, i, *sequence, *last, holding, true);
    }
  }
  return holding;
}

int32_t GetAdcChannels_StimDecodeV8(const StimulationV8* sequence) {
  if (!sequence) return 0;
  int32_t count = 1;  // the stimulus output
  bool analog[4] = {};
  bool digital = false;
  // The trigger count is clamped to the array. Each distinct analog output 0..3 adds one, and all
  // digital outputs 5..12 together add one. Outputs 0, 0, 2, 7, 9 give 1 + 2 + 1 = 4.
  int32_t triggers = sequence->NumberOfTriggers;
  if (triggers > kTriggers_StimV8) triggers = kTriggers_StimV8;
  for (int32_t i = 0; i < triggers; ++i) {
    const int16_t out = sequence->Triggers[i].Output;
    if (out >= 0 && out <= 3) {
      if (!analog[out]) ++count;
      analog[out] = true;
    } else if (out >= 5 && out <= 12) {
      if (!digital) ++count;
      digital = true;
    }
  }
  return count;
}
