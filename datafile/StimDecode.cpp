#include "datafile/StimDecode.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/EncodeNext.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/StimHooks.h"

namespace {
bool initialized = false;

constexpr double kMaxReal = 1.797693134862314e308;

StimChannel* ChannelAt(Stimulation* sequence, int32_t i) {
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}
StimSegment* SegmentAt(StimChannel* channel, int32_t k) {
  return static_cast<StimSegment*>(Get_Tree(channel, k));
}
int32_t SegmentCount(StimChannel* channel) { return Entries_Tree(channel); }

// min and max as the callers' ranges use them: the first argument wins
// ties (and NaN comparisons).
double Min(double a, double b) { return a < b ? a : b; }
double Max(double a, double b) { return a >= b ? a : b; }

// F^k; F^0 is 1 also for F = 0.
double Power(double f, double k) { return k == 0.0 ? 1.0 : std::exp(k * std::log(f)); }

bool Odd(int32_t n) { return (n & 1) != 0; }

// ---- sweep activity of a channel ("STIMSWP(" lists) ----

int32_t TextLength(const char* s, int32_t size) {
  int32_t n = 0;
  while (n < size && s[n] != '\0') ++n;
  return n;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int32_t FindNoCase(const char* s, int32_t length, const char* key) {
  const int32_t k = static_cast<int32_t>(std::strlen(key));
  for (int32_t i = 0; i + k <= length; ++i) {
    int32_t j = 0;
    while (j < k && Upper(s[i + j]) == key[j]) ++j;
    if (j == k) return i;
  }
  return -1;
}

// Reads a signed integer at pos; 0 when there is none, -1 when the
// characters there form a malformed number (an overflow), 1 when read.
int32_t ReadItem(const char* s, int32_t length, int32_t& pos, int32_t& value) {
  const int32_t start = pos;
  int32_t p = pos;
  if (Integer_EncodeNext(StrIn(s, length - 1), p, value)) {
    pos = p;
    return 1;
  }
  // Nothing numeric: one character to skip. Digits that failed: malformed.
  int32_t q = start;
  while (q < length && s[q] == ' ') ++q;
  if (q < length && (s[q] == '+' || s[q] == '-')) ++q;
  while (q < length && s[q] == ' ') ++q;
  return (q < length && s[q] >= '0' && s[q] <= '9') ? -1 : 0;
}

bool FollowedBy(const char* s, int32_t length, int32_t pos, bool dashToo) {
  if (pos >= length) return false;
  const char c = s[pos];
  return c == ' ' || c == ')' || c == ',' || (dashToo && c == '-');
}

bool ActiveSweep(const StimChannel* channel, int32_t n) {
  if (!channel) return true;
  const char* s = channel->BuildInstruction;
  const int32_t length = TextLength(s, static_cast<int32_t>(sizeof channel->BuildInstruction));
  if (length == 0) return true;
  const int32_t at = FindNoCase(s, length, "STIMSWP(");
  if (at < 0) return true;
  int32_t pos = at + 8;
  bool closed = false;
  for (int32_t i = pos; i < length; ++i) closed = closed || s[i] == ')';
  if (!closed) return false;
  while (pos < length) {
    if (s[pos] == ')') return false;
    int32_t first = 0;
    const int32_t r = ReadItem(s, length, pos, first);
    if (r < 0) return false;
    if (r == 0) {
      ++pos;
      continue;
    }
    if (!FollowedBy(s, length, pos, true)) return false;
    if (s[pos] == '-') {
      ++pos;
      int32_t last = 0;
      if (ReadItem(s, length, pos, last) != 1 || !FollowedBy(s, length, pos, false)) return false;
      if (n >= first && n <= last) return true;
    } else if (first == n) {
      return true;
    }
  }
  return false;
}

// ---- voltages ----

double GetSegmentVoltage(int32_t n, Stimulation* sequence, StimChannel* channel,
                         StimSegment* segment, double given, bool relative);

// The holding carried over sweep i: the voltage of the last segment in
// the template of sweep i, unless that one outputs the holding.
double CarryStep(int32_t i, Stimulation* sequence, StimChannel* channel, double carried) {
  for (int32_t k = SegmentCount(channel); k >= 1; --k) {
    StimSegment* s = SegmentAt(channel, k);
    if (!SegmentInTemplate_StimDecode(i, sequence, s)) continue;
    if (s->VoltageSource == 1) return carried;
    return GetSegmentVoltage(i, sequence, channel, s, carried, true);
  }
  return carried;
}

// TRUE when sweep i leaves a holding that does not depend on the one it
// was given (CarryStep's result is the same for every carried value): its
// last template segment outputs a value of its own on a channel that is
// not relative. Follows CarryStep and GetSegmentVoltage step by step.
bool CarryResets(int32_t i, Stimulation* sequence, StimChannel* channel) {
  for (int32_t k = SegmentCount(channel); k >= 1; --k) {
    StimSegment* s = SegmentAt(channel, k);
    if (!SegmentInTemplate_StimDecode(i, sequence, s)) continue;
    if (s->VoltageSource == 1) return false;
    if (!ActiveSweep(channel, i)) {
      s = SegmentAt(channel, 1);
      if (!s) return true;  // the voltage is 0
      if (s->VoltageSource == 1) return false;
    }
    return (channel->StimFlags & 2u) == 0;
  }
  return false;
}

// Relative TRUE: the given value is the holding of sweep n already.
double GetSegmentVoltage(int32_t n, Stimulation* sequence, StimChannel* channel,
                         StimSegment* segment, double given, bool relative) {
  if (!sequence || !channel || !segment) return 0.0;
  if (!ActiveSweep(channel, n)) {
    segment = SegmentAt(channel, 1);
    if (!segment) return 0.0;
  }
  double v = VoltageParameter_StimDecode(segment->Voltage, segment->VoltageSource, 0);
  if (segment->VoltageSource == 1) {
    return relative ? given : ChannelHolding_StimDecode(n, sequence, channel, given);
  }
  if (channel->StimFlags & 2u) {
    v += relative ? given : ChannelHolding_StimDecode(n, sequence, channel, given);
  }
  return IncrementedValue_StimDecode(n, sequence, v, segment->DeltaVIncrement,
                                     segment->DeltaVFactor, segment->VoltageIncMode);
}

// The voltage of a segment in sweep n with the channel's holding of that
// sweep given, so that loops over the sweeps carry the holding along
// instead of recomputing it from sweep 1 each time.
double VoltageWithHolding(int32_t n, Stimulation* sequence, StimChannel* channel,
                          StimSegment* segment, double holdingOfSweep) {
  return GetSegmentVoltage(n, sequence, channel, segment, holdingOfSweep, true);
}

bool VariesOverSweeps(const StimChannel* channel, const StimSegment* s) {
  return channel->HoldLastSeg ||
         (s->VoltageSource != 1 && (s->DeltaVFactor != 1.0 || s->DeltaVIncrement != 0.0));
}

// Series up to this long have the holding carried through every sweep.
constexpr int32_t kWholeHolding = 10000;

int32_t SweepsOf(const Stimulation* sequence) {
  return sequence->NumberSweeps > 1 ? sequence->NumberSweeps : 1;
}

// Calls visit(j, holding of sweep j) for the sweeps 1..last, of a long
// series only for the walked sweeps at each end (the holding carried over
// the sweeps left out is not followed). Values that change by a fixed step
// per sweep (within the odd and the even sweeps) take their extremes at the
// ends, which stay exact.
template <typename Visit>
void ForSweeps(Stimulation* sequence, StimChannel* channel, double holding, int32_t last,
               Visit visit) {
  double h = holding;
  ForWalkedSweeps_StimDecode(last, [&](int32_t j) {
    visit(j, h);
    if (channel->HoldLastSeg && j < last) h = CarryStep(j, sequence, channel, h);
  });
}

double StartLevel(int32_t n, Stimulation* sequence, StimChannel* channel, StimSegment* prev,
                  bool first) {
  if (first || prev->VoltageSource == 1) {
    return ChannelHolding_StimDecode(n, sequence, channel, channel->Holding);
  }
  return IncrementedValue_StimDecode(
      n, sequence, VoltageParameter_StimDecode(prev->Voltage, prev->VoltageSource, 0),
      prev->DeltaVIncrement, prev->DeltaVFactor, prev->VoltageIncMode);
}
}  // namespace

void InitModule_StimDecode() {
  if (initialized) return;
  initialized = true;
  InitModule_EncodeNext();
  InitModule_Tree();
  InitModule_Stim();
  InitModule_Pulsed();
  InitModule_StimHooks();
}

bool SegmentStored_StimDecode(const StimSegment* segment) {
  return segment && segment->StoreKind == 1;
}

bool SegmentInTemplate_StimDecode(int32_t n, const Stimulation* sequence,
                                  const StimSegment* segment) {
  if (!segment) return false;
  if (segment->StoreKind == 2) return n == 1;
  if (segment->StoreKind == 3) return sequence && n == sequence->NumberSweeps;
  return true;
}

double VoltageParameter_StimDecode(double& value, int32_t source, int32_t block) {
  // Sources beyond the ten parameters of a block (a damaged or foreign
  // file) keep the stored value rather than reading another block or
  // beyond the parameters.
  if (source >= 2 && source < 2 + kParams_Stim && block >= 0 && block < kParamBlocks_Stim) {
    if (StimRoot* root = PoolRoot_StimHooks()) value = root->ParamValues[block][source - 2];
  }
  return value;
}

double DurationParameter_StimDecode(double& value, int32_t source) {
  if (source >= 2 && source < 2 + kParams_Stim) {
    if (StimRoot* root = PoolRoot_StimHooks()) {
      const double p = root->ParamValues[0][source - 2];
      value = p < 0.0 ? 0.0 : p;
    }
  }
  return value;
}

double IncrementedValue_StimDecode(int32_t n, const Stimulation* sequence, double value,
                                   double increment, double factor, int32_t mode) {
  if (!sequence) return 0.0;
  const int32_t N = sequence->NumberSweeps;
  bool subtract = false;
  if (factor < 0.0) {
    if (increment == 0.0) return Odd(n) ? value : -value;
    subtract = true;
    factor = -factor;
    n = Odd(n) ? 1 : 2;
  }
  bool logarithmic = false;
  if (mode >= 5 && mode <= 9) {
    logarithmic = true;
    mode -= 5;
  } else if (mode == 11) {
    logarithmic = true;
    mode = 10;
  }
  int64_t d;
  switch (mode) {
    case 1:
      d = static_cast<int64_t>(N) - n;
      break;
    case 2:
    case 3: {
      int64_t e;
      if (n <= 1) {
        e = 1;
      } else if (Odd(n)) {
        e = static_cast<int64_t>(n) - 1;
      } else {
        e = n >= N ? N : static_cast<int64_t>(n) + 1;
      }
      d = mode == 2 ? e - 1 : N - e;
      break;
    }
    case 4:
      d = Odd(n) ? n / 2 : static_cast<int64_t>(N) - n / 2;
      break;
    case 10:
      d = n / 2;
      if (Odd(n)) subtract = true;
      break;
    default:
      d = static_cast<int64_t>(n) - 1;
      break;
  }
  double step = 0.0;
  if (d != 0) {
    const double dd = static_cast<double>(d);
    if (factor == 1.0) {
      step = dd * increment;
    } else if (logarithmic) {
      step = increment * Power(factor, dd - 1.0);
    } else {
      step = dd * increment + value * (Power(factor, dd) - 1.0);
    }
  }
  return subtract ? value - step : value + step;
}

double SegmentVoltage_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 StimSegment* segment, double holding) {
  return GetSegmentVoltage(n, sequence, channel, segment, holding, false);
}

double SegmentTemplateVoltage_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                         StimSegment* segment, double holding, bool keepLast) {
  if (!channel || keepLast) return SegmentVoltage_StimDecode(n, sequence, channel, segment, holding);
  const bool saved = channel->HoldLastSeg;
  channel->HoldLastSeg = false;
  const double v = SegmentVoltage_StimDecode(n, sequence, channel, segment, holding);
  channel->HoldLastSeg = saved;
  return v;
}

int32_t SegmentBaseSign_StimDecode(int32_t n, const Stimulation* sequence,
                                   const StimSegment* segment) {
  if (!segment) return 0;
  const double v = IncrementedValue_StimDecode(n, sequence, 0.0, 1.0, segment->DeltaVFactor,
                                               segment->VoltageIncMode);
  return v < 0.0 ? -1 : 1;
}

double ChannelHolding_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 double holding) {
  if (!sequence) return 0.0;
  if (!channel) channel = ChannelAt(sequence, 1);
  if (!channel || !channel->HoldLastSeg || n <= 1) return holding;
  // Sweeps past the series do not run: beyond it the holding stays as the
  // last sweep left it.
  const int32_t last = n - 1 < SweepsOf(sequence) ? n - 1 : SweepsOf(sequence);
  // Only the sweeps after the last one that set a holding of its own count:
  // looked for backwards, so that a long series whose last segment has a
  // value of its own costs a sweep or two, exactly.
  constexpr int32_t kLookBack = 2048;
  for (int32_t i = last; i >= 1 && last - i < kLookBack; --i) {
    if (!CarryResets(i, sequence, channel)) continue;
    double carried = CarryStep(i, sequence, channel, 0.0);
    for (int64_t j = int64_t{i} + 1; j <= last; ++j)
      carried = CarryStep(static_cast<int32_t>(j), sequence, channel, carried);
    return carried;
  }
  double carried = holding;
  if (last <= kWholeHolding) {
    for (int32_t i = 1; i <= last; ++i) carried = CarryStep(i, sequence, channel, carried);
    return carried;
  }
  // A longer series whose sweeps all add to the holding (a relative
  // channel): only the walked sweeps at each end are followed, as the
  // ranges do, so a damaged sweep count cannot stall the caller.
  ForWalkedSweeps_StimDecode(last, [&](int32_t i) { carried = CarryStep(i, sequence, channel, carried); });
  return carried;
}

double SegmentDuration_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                  StimSegment* segment) {
  if (!sequence || !segment) return 0.0;
  if (!sequence->UseScanRates || segment->SegmentClass != 1) {
    const double factor = sequence->UseScanRates ? 1.0 : segment->DeltaTFactor;
    return IncrementedValue_StimDecode(
        n, sequence, DurationParameter_StimDecode(segment->Duration, segment->DurationSource),
        segment->DeltaTIncrement, factor, segment->DurationIncMode);
  }
  const double rate = IncrementedValue_StimDecode(
      n, sequence, DurationParameter_StimDecode(segment->ScanRate, segment->DurationSource),
      segment->DeltaTIncrement, segment->DeltaTFactor, segment->DurationIncMode);
  if (rate == 0.0 || !channel) return 0.0;
  const int32_t k = GetEntry_Tree(segment);
  StimSegment* prev = k > 1 ? SegmentAt(channel, k - 1) : nullptr;
  if (k > 1 && !prev) return 0.0;
  const double start = StartLevel(n, sequence, channel, prev, k <= 1);
  const double end =
      segment->VoltageSource == 1
          ? ChannelHolding_StimDecode(n, sequence, channel, channel->Holding)
          : IncrementedValue_StimDecode(
                n, sequence, VoltageParameter_StimDecode(segment->Voltage, segment->VoltageSource, 0),
                segment->DeltaVIncrement, segment->DeltaVFactor, segment->VoltageIncMode);
  // The rate's sign tells the ramp's direction (the editor and the methods
  // use opposite conventions); a duration is never negative.
  return std::fabs(end - start) / std::fabs(rate);
}

void GetVoltRange_StimDecode(Stimulation* sequence, StimChannel* channel, double holding,
                             double& min, double& max) {
  if (!sequence || !channel) return;
  const int32_t N = SweepsOf(sequence);
  min = max = ChannelHolding_StimDecode(1, sequence, channel, holding);
  double up = 0.0, down = 0.0;
  bool sine = false, chirp = false;
  for (int32_t k = 1; k <= SegmentCount(channel); ++k) {
    StimSegment* s = SegmentAt(channel, k);
    if (s->SegmentClass == 3) sine = true;
    if (s->SegmentClass == 5) chirp = true;
    bool square = false;
    if (s->SegmentClass == 4) {
      // The staircase of a square wave: its cycles times the step, in the
      // direction of the segment's increment in sweep 1 (and 2 when a
      // negative factor alternates it).
      const double T = GetSquareCycleDuration_StimHooks(channel, s->Duration);
      if (T > 0.0) {
        square = true;
        const double h = std::round(s->Duration / T);
        const double pos = GetSquarePosAmplitude_StimHooks(channel);
        const double neg = GetSquareNegAmplitude_StimHooks(channel);
        const int32_t last = (s->DeltaVFactor < 0.0 && sequence->NumberSweeps > 1) ? 2 : 1;
        for (int32_t j = 1; j <= last; ++j) {
          const double l = h * channel->SquareStepIncrement * SegmentBaseSign_StimDecode(j, sequence, s);
          if (l >= 0.0) {
            up = Max(up, pos + l);
            down = Min(down, neg);
          } else {
            up = Max(up, pos);
            down = Min(down, neg + l);
          }
        }
      }
    }
    const int32_t last = VariesOverSweeps(channel, s) ? N : 1;
    ForSweeps(sequence, channel, holding, last, [&](int32_t j, double h) {
      const double f = VoltageWithHolding(j, sequence, channel, s, h);
      min = Min(min, f);
      max = Max(max, f);
      if (square) {
        min = Min(min, f - std::fabs(down));
        max = Max(max, f + std::fabs(up));
      }
    });
  }
  if (sine || chirp) {
    if (sine) {
      up = GetSineAmplitude_StimHooks(channel);
      down = -up;
    }
    if (chirp) {
      const double a = std::fabs(GetChirpAmplitude_StimHooks(channel));
      up = Max(up, a);
      down = Min(down, -a);
    }
    max = Max(max, max + up);
    min = Min(min, min + down);
  }
  const double last = ChannelHolding_StimDecode(N, sequence, channel, holding);
  min = Min(min, last);
  max = Max(max, last);
}

void GetScanrateRange_StimDecode(Stimulation* sequence, StimChannel* channel, double holding,
                                 double& min, double& max) {
  if (!sequence || !channel) return;
  const int32_t N = SweepsOf(sequence);
  min = kMaxReal;
  max = -kMaxReal;
  bool ramp = false;
  for (int32_t k = 1; k <= SegmentCount(channel); ++k) {
    StimSegment* s = SegmentAt(channel, k);
    if (s->SegmentClass != 1) continue;
    ramp = true;
    StimSegment* prev = k > 1 ? SegmentAt(channel, k - 1) : nullptr;
    const int32_t last = VariesOverSweeps(channel, s) ? N : 1;
    ForSweeps(sequence, channel, holding, last, [&](int32_t j, double h) {
      const double d = SegmentDuration_StimDecode(j, sequence, channel, s);
      if (!(d > 0.0)) return;
      const double v = VoltageWithHolding(j, sequence, channel, s, h);
      const double start = prev ? VoltageWithHolding(j, sequence, channel, prev, h) : h;
      const double slope = (v - start) / d;
      min = Min(min, slope);
      max = Max(max, slope);
    });
  }
  if (!ramp) min = max = 0.0;
}

void GetLeakRange_StimDecode(Stimulation* sequence, StimChannel* channel, double& min,
                             double& max) {
  if (!sequence || !channel) return;
  const int32_t N = SweepsOf(sequence);
  const double H = channel->Holding;
  double lo = kMaxReal, hi = -kMaxReal;
  for (int32_t k = 1; k <= SegmentCount(channel); ++k) {
    StimSegment* s = SegmentAt(channel, k);
    if (s->VoltageSource == 1) continue;
    const int32_t last = (s->DeltaVFactor != 1.0 || s->DeltaVIncrement != 0.0) ? N : 1;
    ForSweeps(sequence, channel, H, last, [&](int32_t j, double h) {
      const double v = VoltageWithHolding(j, sequence, channel, s, h);
      lo = Min(lo, v);
      hi = Max(hi, v);
    });
  }
  const double L = channel->LeakHoldMode == 1 ? H + channel->LeakHold : channel->LeakHold;
  double upper = (hi - H) * channel->LeakSize;
  double lower = (lo - H) * channel->LeakSize;
  if (channel->LeakAlternate && sequence->NumberOfLeaks > 1) {
    upper = Max(upper, -lower);
    lower = Min(lower, -upper);
  }
  max = upper + L;
  min = lower + L;
}

// ======== counting ========

namespace {

// Seconds to points: nearest, halves away from zero; NaN gives 0 and
// values beyond 32 bits saturate, so no undefined conversion is reached.
int32_t Round(double x) {
  if (!(x == x)) return 0;
  x = std::round(x);
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(x);
}
int64_t Trunc64(double x) {
  if (!(x == x)) return 0;
  if (x >= 9.0e18) return INT64_C(9000000000000000000);
  if (x <= -9.0e18) return -INT64_C(9000000000000000000);
  return static_cast<int64_t>(x);
}

int32_t ChannelCount(Stimulation* sequence) { return Entries_Tree(sequence); }

Stimulation* SequenceOf(StimChannel* channel) {
  return static_cast<Stimulation*>(GetParent_Tree(channel));
}

StimChannel* TimeSource(StimChannel* channel) { return GetChannelTimeSource_StimDecode(channel); }

bool VariableDuration(Stimulation* sequence, StimChannel* channel) {
  StimChannel* t = TimeSource(channel);
  for (int32_t k = 1; k <= SegmentCount(t); ++k) {
    const StimSegment* s = SegmentAt(t, k);
    if (s->DeltaTFactor != 1.0 || s->DeltaTIncrement != 0.0) return true;
    if (sequence->UseScanRates && s->SegmentClass == 1 &&
        (s->DeltaVFactor != 1.0 || s->DeltaVIncrement != 0.0))
      return true;
  }
  return false;
}

bool SequenceVaries(Stimulation* sequence) {
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i)
    if (VariableDuration(sequence, ChannelAt(sequence, i))) return true;
  return false;
}

int32_t SweepsFor(Stimulation* sequence, bool varies) {
  return varies ? SweepsOf(sequence) : 1;
}

template <typename Visit>
void ForWalkedSweeps(int32_t last, Visit visit) {
  ForWalkedSweeps_StimDecode(last, visit);
}

// Template time of a channel in sweep n: the segments of its time source
// in the template of that sweep, continuous ones only when asked.
double TemplateTime(int32_t n, Stimulation* sequence, StimChannel* channel, bool continuous) {
  StimChannel* t = TimeSource(channel);
  double sum = 0.0;
  for (int32_t k = 1; k <= SegmentCount(t); ++k) {
    StimSegment* s = SegmentAt(t, k);
    if (!SegmentInTemplate_StimDecode(n, sequence, s)) continue;
    if (!continuous && s->SegmentClass == 2) continue;
    sum += SegmentDuration_StimDecode(n, sequence, t, s);
  }
  return sum;
}

double ToPoints(Stimulation* sequence, double seconds) {
  return seconds / sequence->SampleInterval;
}

struct SegmentTimes {
  double start;         // of segment k: all earlier durations
  double duration;      // of segment k, 0 when it is not stored
  double condBefore;    // conditioning before k that lies before x
  double condAfter;     // ... and after x
  bool found;
};

SegmentTimes GetSegmentTimes(int32_t n, Stimulation* sequence, StimChannel* channel, int32_t k,
                             double x) {
  SegmentTimes r{0.0, 0.0, 0.0, 0.0, false};
  double t = 0.0;
  for (int32_t j = 1; j <= k; ++j) {
    StimSegment* s = SegmentAt(channel, j);
    if (!s) return r;
    const double d = SegmentDuration_StimDecode(n, sequence, channel, s);
    if (j == k) {
      r.start = t;
      r.duration = SegmentStored_StimDecode(s) ? d : 0.0;
      r.found = true;
      return r;
    }
    if (!SegmentStored_StimDecode(s)) {
      const double end = t + d;
      const double before = (end < x ? end : x) - t;
      const double after = end - (t > x ? t : x);
      if (before > 0.0) r.condBefore += before;
      if (after > 0.0) r.condAfter += after;
    }
    t += d;
  }
  return r;
}

struct StoredWalk {
  double before;          // stored points before the segment
  double inSegment;       // stored points in it
  StimSegment* segment;   // where the walk stopped, NIL when it ran through
  int32_t index;          // its position
};

// The stored-position walk over segments 1..k: stops at the stored
// segment whose end reaches maxIndex.
StoredWalk GetSegmentPoints(int32_t n, Stimulation* sequence, StimChannel* channel, int32_t k,
                            double interval, int32_t maxIndex, bool skipContinuous) {
  StoredWalk w{0.0, 0.0, nullptr, 0};
  if (!sequence || !channel || k < sequence->DataStartSegment) return w;
  double cond = 0.0;
  const double D = DataDelay_StimDecode(n, sequence, cond);
  double E = 0.0, B = 0.0, p = 0.0;
  for (int32_t j = 1; j <= k; ++j) {
    StimSegment* s = SegmentAt(channel, j);
    if (!s) {
      w.before = B / interval;
      return w;
    }
    double d = SegmentDuration_StimDecode(n, sequence, channel, s);
    if (skipContinuous && s->SegmentClass == 2) d = 0.0;
    E += d;
    p = E < D ? 0.0 : (E < D + d ? E - D : d);
    if (!SegmentStored_StimDecode(s)) p = 0.0;
    if (SegmentStored_StimDecode(s)) {
      if (Round((B + p) / interval) >= maxIndex) {
        w.before = B / interval;
        w.inSegment = p / interval;
        w.segment = s;
        w.index = j;
        return w;
      }
      if (j < k) B += p;
    }
  }
  w.before = B / interval;
  w.inSegment = p / interval;
  return w;
}

// The stored duration of a channel's segments 1..k (in seconds).
double StoredDuration(int32_t n, Stimulation* sequence, StimChannel* channel,
                      bool skipContinuous) {
  const int32_t k = SegmentCount(channel);
  if (k <= 0) return 0.0;
  const StoredWalk w = GetSegmentPoints(n, sequence, channel, k, 1.0, 2147483647, skipContinuous);
  return w.before + w.inSegment;
}

double VoltageToAmplitude(const StimChannel* channel, double v) {
  if (channel->AmplMode == 2 && channel->DacMode == 1 && (channel->StimFlags & 1u)) return 1e-9 * v;
  return v;
}

bool IsLockInOrChirpTrace(const TraceRecord* trace) {
  return (IsLockInTrace_DataHooks && IsLockInTrace_DataHooks(trace)) ||
         (IsChirpTrace_DataHooks && IsChirpTrace_DataHooks(trace));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// A segment duration whose change over the sweeps is, within the odd and
// within the even sweeps, a convex function of the sweep number that
// stays at or above 0. Every increment mode turns the sweep number into
// the count of increments by an affine rule within each of the two
// classes (apart from the first and the last sweep, which are looked at
// anyway), so the duration is convex in it when it is linear in the
// count, or grows by a positive factor from non-negative values.
bool ConvexDuration(Stimulation* sequence, StimSegment* s) {
  if (sequence->UseScanRates && s->SegmentClass == 1) {
    // The duration of a ramp is its voltage span over its rate.
    return s->DeltaTFactor == 1.0 && s->DeltaTIncrement == 0.0 && s->DeltaVFactor == 1.0 &&
           s->DeltaVIncrement == 0.0;
  }
  const double factor = sequence->UseScanRates ? 1.0 : s->DeltaTFactor;
  if (factor == 1.0 || factor < 0.0) return true;  // linear, or one value per class
  if (!(factor > 0.0)) return false;
  const int32_t mode = s->DurationIncMode;
  if (mode == 10 || mode == 11) return false;  // the odd sweeps subtract
  double value = s->Duration;
  DurationParameter_StimDecode(value, s->DurationSource);
  return value >= 0.0 && s->DeltaTIncrement >= 0.0;
}

// TRUE when every largest value over the sweeps of a sum of stored
// segment durations lies at one of the sweeps ExtremeSweeps gives: all
// durations convex and not negative there, and the data start at the
// start of every sweep.
bool DurationsConvex(Stimulation* sequence, StimChannel* timing, const int32_t* sweeps,
                     int32_t count) {
  double cond = 0.0;
  for (int32_t c = 0; c < count; ++c)
    if (DataDelay_StimDecode(sweeps[c], sequence, cond) != 0.0) return false;
  if (sequence->DataStartSegment > 1) return false;
  for (int32_t i = 0; i <= ChannelCount(sequence); ++i) {
    StimChannel* t = i == 0 ? timing : TimeSource(ChannelAt(sequence, i));
    if (!t) continue;
    for (int32_t k = 1; k <= SegmentCount(t); ++k) {
      StimSegment* s = SegmentAt(t, k);
      if (!ConvexDuration(sequence, s)) return false;
      for (int32_t c = 0; c < count; ++c) {
        const double d = SegmentDuration_StimDecode(sweeps[c], sequence, t, s);
        if (!(d >= 0.0) || !std::isfinite(d)) return false;
      }
    }
  }
  return true;
}

// Calls visit(n) for the sweeps at which a sum of the segment durations
// of the sequence takes its largest value: only sweep 1 when nothing
// varies; the first and last two sweeps of the odd and of the even
// sweeps when the durations are convex (the ends of each class hold the
// maximum of a convex sum); every sweep otherwise, but at most
// kWalkedSweeps_StimDecode from each end, so a damaged sweep count
// cannot stall.
template <typename Visit>
void ForExtremeSweeps(Stimulation* sequence, StimChannel* timing, bool varies, Visit visit) {
  const int32_t N = varies ? SweepsOf(sequence) : 1;
  int32_t sweeps[8];
  int32_t count = 0;
  for (int32_t n : {1, 2, 3, 4, N - 3, N - 2, N - 1, N}) {
    if (n < 1 || n > N) continue;
    bool seen = false;
    for (int32_t c = 0; c < count; ++c) seen = seen || sweeps[c] == n;
    if (!seen) sweeps[count++] = n;
  }
  if (N <= 8 || DurationsConvex(sequence, timing, sweeps, count)) {
    for (int32_t c = 0; c < count; ++c) visit(sweeps[c]);
    return;
  }
  ForWalkedSweeps(N, visit);
}

}  // namespace

double DataDelay_StimDecode(int32_t n, Stimulation* sequence, double& conditioning) {
  conditioning = 0.0;
  if (!sequence || sequence->DataStartSegment <= 0) return 0.0;
  StimChannel* first = ChannelAt(sequence, 1);
  if (!first) return 0.0;
  const SegmentTimes t = GetSegmentTimes(n, sequence, first, sequence->DataStartSegment, 0.0);
  conditioning = t.condAfter;
  const double delay = t.start + sequence->DataStartTime;
  return delay < sequence->SampleInterval ? 0.0 : delay;
}

int32_t DelaySamples_StimDecode(int32_t n, Stimulation* sequence) {
  if (!sequence) return 0;
  double cond = 0.0;
  return Round(ToPoints(sequence, DataDelay_StimDecode(n, sequence, cond)));
}

int32_t MaxDelaySamples_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0;
  int32_t m = 0;
  ForWalkedSweeps(SweepsOf(sequence), [&](int32_t n) {
    const int32_t d = DelaySamples_StimDecode(n, sequence);
    if (n == 1 || d > m) m = d;
  });
  return m;
}

void SegmentSamples_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel, int32_t k,
                               int32_t& before, int32_t& inSegment) {
  before = inSegment = 0;
  if (!sequence || !channel || k < 1) return;
  double sum = 0.0, inK = 0.0;
  for (int32_t j = 1; j <= k; ++j) {
    StimSegment* s = SegmentAt(channel, j);
    if (!s) return;
    if (!SegmentInTemplate_StimDecode(n, sequence, s)) continue;
    const double d = SegmentDuration_StimDecode(n, sequence, channel, s);
    if (j < k) sum += d; else inK = d;
  }
  double cond = 0.0;
  const double D = DataDelay_StimDecode(n, sequence, cond);
  before = Round(ToPoints(sequence, sum - D));
  inSegment = Round(ToPoints(sequence, inK));
  // Samples before the data start are not acquired; a segment that lies
  // wholly before it has none (not a negative count).
  if (before < 0) {
    inSegment += before;
    before = 0;
    if (inSegment < 0) inSegment = 0;
  }
}

int32_t SegmentPoints_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 double interval, int32_t k, int32_t& before,
                                 int32_t& inSegment) {
  const StoredWalk w = GetSegmentPoints(n, sequence, channel, k, interval, 2147483647, false);
  before = Round(w.before);
  inSegment = Round(w.inSegment);
  return inSegment;
}

int32_t SegmentLength_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 double interval, int32_t k, int32_t& startPoints,
                                 double& duration) {
  startPoints = 0;
  duration = 0.0;
  if (!sequence || !channel || k < sequence->DataStartSegment) return 0;
  double cond = 0.0;
  const double D = DataDelay_StimDecode(n, sequence, cond);
  const SegmentTimes t = GetSegmentTimes(n, sequence, channel, k, D);
  double start = t.start - D - t.condAfter;
  double d = t.duration;
  if (start < 0.0) {
    d += start;
    start = 0.0;
  }
  if (!(d > 0.0)) return 0;
  duration = d;
  startPoints = Round(start / interval);
  return startPoints;
}

double MaxChannelTemplateLength_StimDecode(Stimulation* sequence, StimChannel* channel) {
  if (!sequence || !channel) return 0.0;
  double m = 0.0;
  ForExtremeSweeps(sequence, channel, VariableDuration(sequence, channel),
                   [&](int32_t n) { m = Max(m, TemplateTime(n, sequence, channel, false)); });
  return m;
}

int32_t MaxChannelTemplatePoints_StimDecode(Stimulation* sequence, StimChannel* channel) {
  if (!sequence) return 0;
  return Round(ToPoints(sequence, MaxChannelTemplateLength_StimDecode(sequence, channel)));
}

double MinChannelTemplateLength_StimDecode(Stimulation* sequence, StimChannel* channel) {
  if (!sequence || !channel) return 0.0;
  double m = kMaxReal;
  ForWalkedSweeps(SweepsFor(sequence, VariableDuration(sequence, channel)),
                  [&](int32_t n) { m = Min(m, TemplateTime(n, sequence, channel, false)); });
  return m;
}

int32_t MinChannelTemplatePoints_StimDecode(Stimulation* sequence, StimChannel* channel) {
  if (!sequence) return 0;
  return Round(ToPoints(sequence, MinChannelTemplateLength_StimDecode(sequence, channel)));
}

double SweepTemplateLength_StimDecode(int32_t n, Stimulation* sequence) {
  if (!sequence) return 0.0;
  double m = 0.0;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i)
    m = Max(m, TemplateTime(n, sequence, ChannelAt(sequence, i), false));
  return m;
}

int32_t SweepTemplatePoints_StimDecode(int32_t n, Stimulation* sequence) {
  if (!sequence) return 0;
  return Round(ToPoints(sequence, SweepTemplateLength_StimDecode(n, sequence)));
}

double MaxSweepTemplateLength_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0.0;
  double m = 0.0;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i)
    m = Max(m, MaxChannelTemplateLength_StimDecode(sequence, ChannelAt(sequence, i)));
  return m;
}

int32_t MaxSweepTemplatePoints_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0;
  return Round(ToPoints(sequence, MaxSweepTemplateLength_StimDecode(sequence)));
}

double MinSweepTemplateLength_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0.0;
  double m = kMaxReal;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i)
    m = Min(m, MinChannelTemplateLength_StimDecode(sequence, ChannelAt(sequence, i)));
  return m;
}

int32_t MinSweepTemplatePoints_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0;
  return Round(ToPoints(sequence, MinSweepTemplateLength_StimDecode(sequence)));
}

int32_t TotalSweepSamples_StimDecode(int32_t n, Stimulation* sequence) {
  if (!sequence) return 0;
  double m = 0.0;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i)
    m = Max(m, TemplateTime(n, sequence, ChannelAt(sequence, i), true));
  return Round(ToPoints(sequence, m));
}

int32_t TotalSeriesSamples_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0;
  int32_t m = 0;
  ForExtremeSweeps(sequence, nullptr, true, [&](int32_t n) {
    const int32_t t = TotalSweepSamples_StimDecode(n, sequence);
    if (t > m) m = t;
  });
  return m;
}

double TotalSeriesDuration_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0.0;
  // The sweeps left out between the walked ends of a long series count
  // with the mean of the two sweeps next to them, exact for durations
  // that change by a fixed step.
  const int32_t N = SweepsOf(sequence);
  double sum = 0.0;
  int32_t previous = 0;
  double previousLength = 0.0;
  ForWalkedSweeps(N, [&](int32_t n) {
    const double length = SweepTemplateLength_StimDecode(n, sequence);
    if (n > previous + 1)
      sum += 0.5 * (previousLength + length) * static_cast<double>(n - previous - 1);
    sum += length;
    previous = n;
    previousLength = length;
  });
  return sum + sequence->SweepInterval * (N - 1);
}

double MinSweepInterval_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0.0;
  const int32_t last = SweepsOf(sequence) > 1 ? SweepsOf(sequence) - 1 : 1;
  int32_t m = 0;
  ForWalkedSweeps(last, [&](int32_t n) {
    const int32_t t = TotalSweepSamples_StimDecode(n, sequence);
    if (t > m) m = t;
  });
  return sequence->SampleInterval * m;
}

double PGF_CartoonLength_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0.0;
  double m = 0.0;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i) {
    StimChannel* c = ChannelAt(sequence, i);
    StimChannel* t = TimeSource(c);
    ForExtremeSweeps(sequence, t, VariableDuration(sequence, c), [&](int32_t n) {
      double sum = 0.0;
      for (int32_t k = 1; k <= SegmentCount(t); ++k) {
        StimSegment* s = SegmentAt(t, k);
        if (s->SegmentClass == 2 || s->StoreKind == 0) continue;
        sum += SegmentDuration_StimDecode(n, sequence, t, s);
      }
      m = Max(m, sum);
    });
  }
  return m;
}

int32_t MaxCondPoints_StimDecode(int32_t n, Stimulation* sequence) {
  if (!sequence) return 0;
  double m = 0.0;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i) {
    StimChannel* t = TimeSource(ChannelAt(sequence, i));
    double sum = 0.0;
    for (int32_t k = 1; k <= SegmentCount(t); ++k) {
      StimSegment* s = SegmentAt(t, k);
      if (s->StoreKind != 1) sum += SegmentDuration_StimDecode(n, sequence, t, s);
    }
    m = Max(m, sum);
  }
  return Round(ToPoints(sequence, m));
}

int32_t ChannelPoints_StimDecode(int32_t n, Stimulation* sequence, StimChannel* timingChannel,
                                 StimChannel* channel) {
  if (!sequence || !timingChannel || !channel) return 0;
  const int32_t comp = channel->CompFactor > 1 ? channel->CompFactor : 1;
  const double interval = sequence->SampleInterval * comp;
  const int32_t k = SegmentCount(timingChannel);
  if (k <= 0) return 0;
  const StoredWalk w = GetSegmentPoints(n, sequence, timingChannel, k, interval, 2147483647, false);
  return Round(w.before + w.inSegment);
}


int32_t MaxChannelPoints_StimDecode(Stimulation* sequence, StimChannel* timingChannel,
                                    StimChannel* channel) {
  if (!sequence || !timingChannel) return 0;
  int32_t m = 0;
  ForExtremeSweeps(sequence, timingChannel, VariableDuration(sequence, timingChannel),
                   [&](int32_t n) {
    const int32_t p = ChannelPoints_StimDecode(n, sequence, timingChannel, channel);
    if (p > m) m = p;
  });
  return m;
}

int32_t MaxSweepPoints_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0;
  int32_t m = 0;
  ForExtremeSweeps(sequence, nullptr, SequenceVaries(sequence), [&](int32_t n) {
    for (int32_t i = 1; i <= ChannelCount(sequence); ++i) {
      StimChannel* c = ChannelAt(sequence, i);
      StimChannel* link = ChannelAt(sequence, c->LinkChannel);
      if (!link) break;
      const int32_t p = ChannelPoints_StimDecode(n, sequence, link, c);
      if (p > m) m = p;
    }
  });
  return m;
}

double SweepLength_StimDecode(int32_t n, Stimulation* sequence) {
  if (!sequence) return 0.0;
  double m = 0.0;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i)
    m = Max(m, StoredDuration(n, sequence, TimeSource(ChannelAt(sequence, i)), false));
  return m;
}

double MaxSweepLength_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0.0;
  double m = 0.0;
  ForExtremeSweeps(sequence, nullptr, SequenceVaries(sequence),
                   [&](int32_t n) { m = Max(m, SweepLength_StimDecode(n, sequence)); });
  return m;
}

double ChannelWidth_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel) {
  if (!sequence || !channel) return 0.0;
  return StoredDuration(n, sequence, TimeSource(channel), true);
}

double PageWidth_StimDecode(Stimulation* sequence) {
  if (!sequence) return 0.0;
  double m = 0.0;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i) {
    StimChannel* c = ChannelAt(sequence, i);
    ForExtremeSweeps(sequence, TimeSource(c), VariableDuration(sequence, c),
                     [&](int32_t n) { m = Max(m, ChannelWidth_StimDecode(n, sequence, c)); });
  }
  return m;
}

double DefPageWidth_StimDecode(Stimulation* sequence) {
  if (!sequence) return 1.0;
  int32_t comp = 1;
  for (int32_t i = 1; i <= ChannelCount(sequence); ++i) {
    const int32_t f = ChannelAt(sequence, i)->CompFactor;
    if (f > comp) comp = f;
  }
  const double need = 1000.0 * sequence->SampleInterval * comp;
  for (double w : {1.0, 10.0, 100.0, 1000.0, 10000.0})
    if (w >= need) return w;
  return 10000.0;
}

StimChannel* GetChannelTimeSource_StimDecode(StimChannel* channel) {
  if (!channel) return nullptr;
  if (channel->OwnTime || GetEntry_Tree(channel) == 1) return channel;
  StimChannel* first = ChannelAt(SequenceOf(channel), 1);
  return first ? first : channel;
}

StimChannel* GetChannelDASource_StimDecode(StimChannel* channel, Stimulation* sequence) {
  if (!channel || !sequence) return nullptr;
  StimChannel* link = ChannelAt(sequence, channel->LinkChannel);
  if (link && (IsLockInChannel_StimHooks(channel) || IsChirpChannel_StimHooks(channel)))
    link = ChannelAt(sequence, link->LinkChannel);
  return link;
}

StimChannel* GetTraceADSource_StimDecode(const TraceRecord* trace, Stimulation* sequence) {
  if (!trace || !sequence) return nullptr;
  // An imaging ROI trace names the camera's channel; the channel that
  // made it is the virtual one of its kind code (31..60).
  if ((trace->DataKind & VirtualBit_Pulsed) != 0 && trace->SourceChannel >= 31 && trace->SourceChannel <= 60) {
    for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
      StimChannel* c = ChannelAt(sequence, i);
      if (c && c->AdcMode == 4 && c->AdcChannel == trace->SourceChannel && c->PhotoIndex >= 11 &&
          c->PhotoIndex <= 15)
        return c;
    }
  }
  return ChannelAt(sequence, trace->ADChannel);
}

StimChannel* GetTraceDASource_StimDecode(const TraceRecord* trace, Stimulation* sequence) {
  if (!trace || !sequence) return nullptr;
  StimChannel* c = ChannelAt(sequence, trace->LinkDAChannel);
  if (c && IsLockInOrChirpTrace(trace)) c = ChannelAt(sequence, c->LinkChannel);
  return c;
}

bool IndexToAmplitude_StimDecode(const TraceRecord* trace, Stimulation* sequence, int32_t n,
                                 int32_t index, double& amplitude, StrOut unit) {
  amplitude = std::nan("");
  Assign_Strings(unit, StrIn(""));
  StimChannel* c = GetTraceDASource_StimDecode(trace, sequence);
  if (!c || c->DacMode == 0) return false;
  Assign_Strings(unit, StrIn(c->DacUnit, static_cast<int32_t>(sizeof c->DacUnit) - 1));
  const double dt = trace->XInterval;
  const StoredWalk w =
      GetSegmentPoints(n, sequence, c, SegmentCount(c), dt, index, false);
  if (!w.segment) {
    Assign_Strings(unit, StrIn(""));
    return false;
  }
  StimSegment* s = w.segment;
  double v = SegmentVoltage_StimDecode(n, sequence, c, s, c->Holding);
  if (s->SegmentClass == 1 || s->SegmentClass == 3 || s->SegmentClass == 4) {
    const double duration = SegmentDuration_StimDecode(n, sequence, c, s);
    const double t = duration - dt * (w.before + w.inSegment - index);
    if (s->SegmentClass == 4) {
      const int64_t m = Round(GetSquareCycleDuration_StimHooks(c, duration) / dt);
      if (m > 0) {
        const int64_t q = FloorDiv(Trunc64(t / dt), m);
        const int64_t p = FloorMod(Round(t / dt), m);
        const int32_t sign = SegmentBaseSign_StimDecode(n, sequence, s);
        const bool high =
            c->SquareDurFactor >= 1.0 || p < Round(m * GetDurationFactor_StimHooks(c));
        v += static_cast<double>(q) * sign * c->SquareStepIncrement +
             sign * (high ? GetSquarePosAmplitude_StimHooks(c) : GetSquareNegAmplitude_StimHooks(c));
      }
    } else if (s->SegmentClass == 3) {
      const int64_t m = Round(GetSineCycleDuration_StimHooks(c, duration) / dt);
      if (m > 0) {
        const int64_t p = FloorMod(Round(t / dt), m);
        v += GetSineAmplitude_StimHooks(c) *
             std::sin(static_cast<double>(p) * 6.283185307179585 / static_cast<double>(m));
      }
    } else {
      StimSegment* prev = w.index > 1 ? SegmentAt(c, w.index - 1) : nullptr;
      const double start = prev ? SegmentVoltage_StimDecode(n, sequence, c, prev, c->Holding)
                                : ChannelHolding_StimDecode(n, sequence, c, c->Holding);
      if (duration > 0.0) v = start + t / duration * (v - start);
    }
  }
  amplitude = VoltageToAmplitude(c, v);
  return true;
}

double SegmentAmplitude_StimDecode(const SweepRecord* sweep, const TraceRecord* trace,
                                   Stimulation* sequence, StimSegment* segment) {
  if (!sweep || !segment) return 0.0;
  StimChannel* c = GetTraceDASource_StimDecode(trace, sequence);
  if (!c) return 0.0;
  const double holding = (c->DacMode == 1 && c->DacChannel >= 0 && c->DacChannel <= 15)
                             ? sweep->SweepHolding[c->DacChannel]
                             : c->Holding;
  return VoltageToAmplitude(
      c, SegmentVoltage_StimDecode(sweep->SweepCount, sequence, c, segment, holding));
}

double OldTraceHolding_StimDecode(const TraceRecord* trace, int32_t n, Stimulation* sequence) {
  StimChannel* c = GetTraceDASource_StimDecode(trace, sequence);
  if (!c) return 0.0;
  return VoltageToAmplitude(c, ChannelHolding_StimDecode(n, sequence, c, c->Holding));
}

double SampleIntervalToBandwidth_StimDecode(double interval, double factor) {
  const double p = interval * factor;
  return p != 0.0 ? 1.0 / p : 0.0;
}

double BandwidthToSampleInterval_StimDecode(double bandwidth, double factor) {
  const double p = bandwidth * factor;
  return p != 0.0 ? 1.0 / p : 0.0;
}
