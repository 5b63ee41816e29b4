#include "datafile/StimDecode.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/EncodeNext.h"
#include "core/Tree.h"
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

int32_t SweepsOf(const Stimulation* sequence) {
  return sequence->NumberSweeps > 1 ? sequence->NumberSweeps : 1;
}

// Calls visit(j, holding of sweep j) for the sweeps 1..last.
template <typename Visit>
void ForSweeps(Stimulation* sequence, StimChannel* channel, double holding, int32_t last,
               Visit visit) {
  double h = holding;
  for (int32_t j = 1; j <= last; ++j) {
    visit(j, h);
    if (channel->HoldLastSeg && j < last) h = CarryStep(j, sequence, channel, h);
  }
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
  // last sweep left it (and a wild sweep number cannot stall the caller).
  const int32_t last = n - 1 < SweepsOf(sequence) ? n - 1 : SweepsOf(sequence);
  double carried = holding;
  for (int32_t i = 1; i <= last; ++i) carried = CarryStep(i, sequence, channel, carried);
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
  return std::fabs(end - start) / rate;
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
