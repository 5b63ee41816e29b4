/*
 * Computes lock-in results for one recorded input trace (the parent) by correlating its samples,
 * one group of cycles at a time, with sine and cosine tables at the stimulus frequency.
 * Compute_LockInCalc resets one shared LockInContext, checks the series and the calibration,
 * allocates NaN-filled result vectors, and walks the stimulus segments. NewNextAverage correlates
 * the cyclic segments and FeedVectors turns each group into admittance, impedance, membrane and
 * phase values; other segments stay NaN. The sums then become means. Offline runs create and store
 * result traces; online runs overwrite the sweep's existing lock-in traces. A calibration run uses
 * the same walk to measure attenuation and phase.
 */
#include "lockin/LockInCalc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "control/DialogUt.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/DataFile.h"
#include "datafile/DataTempFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "datafile/VectorUt.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "lockin/LockInCalcPrivate.h"
#include "lockin/LockInVxN.h"
#include "records/LockIn.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The attenuation and phase that SetupParams and ValidCalibration copy into the context; a
// successful external calibration overwrites them.
CriticalParams CriticalParams_LockInCalc{};
double PLPhase_LockInCalc = 0.0;
// Created by Context() on first use and reused by every later computation, which resets it through
// InitContext.
LockInContext* DefaultContext_LockInCalc = nullptr;

namespace lockin_calc {

constexpr double kPi = 3.14159265358979323846;
// Multiplying by this turns radians into degrees; dividing by it turns degrees into radians.
constexpr double kDeg = 180.0 / kPi;
const float kNaN32 = std::numeric_limits<float>::quiet_NaN();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Binds the settings pointer lazily, so every reader in this file works on the same settings
// block.
LockInSettings& L() {
  if (!LockInPtr_LockInCalc) LockInPtr_LockInCalc = &Settings_Setup.LockIn;
  return *LockInPtr_LockInCalc;
}
// Program kinds 0 and 1 count as extended; only those scale the amplitude by 1e-9 in AmplMode 2.
bool ExtendedEdition() { return ProgramKind_StimBase <= 1; }

// Returns the channel at a 1-based index, or nullptr for a null sequence or an index out of range.
StimChannel* ChannelAt(Stimulation* sequence, int32_t i) {
  if (!sequence || i < 1 || i > Entries_Tree(sequence)) return nullptr;
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}

void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

// ---- vectors ------------------------------------------------------------------------------
// The program's scratch heap holds them; a computation outside the running
// program (no heap yet) takes them from the system.
float* AllocateVector(int32_t count) {
  // The byte count is recomputed on release, so ReleaseVector must get the same count as the
  // allocation did.
  const int32_t bytes = count * static_cast<int32_t>(sizeof(float));
  void* block = nullptr;
  if (State_StimBase.ScratchHeap)
    Allocate_Buffer(State_StimBase.ScratchHeap, bytes, block);
  else
    block = std::malloc(static_cast<size_t>(bytes));
  return static_cast<float*>(block);
}
void ReleaseVector(float*& vector, int32_t count) {
  if (!vector) return;
  void* block = vector;
  if (State_StimBase.ScratchHeap)
    Deallocate_Buffer(State_StimBase.ScratchHeap, count * static_cast<int32_t>(sizeof(float)), block);
  else
    std::free(block);
  // Nulling the pointer makes a second release of the same vector do nothing.
  vector = nullptr;
}

void DeallocateVectors(LockInContext& c) {
  // Uses the same at-least-one rule as AllocateVectors, so each release matches its allocation
  // size.
  const int32_t count = c.resultCount > 0 ? c.resultCount : 1;
  for (float*& v : c.vectors) ReleaseVector(v, count);
}

// Every vector or none: those allocated before a failure are released.
bool AllocateVectors(LockInContext& c) {
  // Needs c.nm, so this runs after SetupParams. Example: 10000 sweep points with n = 100 and m = 2
  // give 50 result points. With no points, one-element vectors are still made, so the pointers are
  // never null.
  const int32_t points = MaxSweepPoints_StimDecode(c.sequence);
  c.resultCount = points > 0 ? points / c.nm : 0;
  const int32_t count = c.resultCount > 0 ? c.resultCount : 1;
  for (float*& v : c.vectors) {
    v = AllocateVector(count);
    if (!v) {
      DeallocateVectors(c);
      return false;
    }
    // Every entry starts as NaN, so groups that are never fed read as missing.
    for (int32_t i = 0; i < count; ++i) v[i] = kNaN32;
  }
  return true;
}

// ---- preparation -----------------------------------------------------------------------------
void InitContext(LockInContext& c) {
  // Clears every field placed before the sine table and keeps the chain link. The tables and
  // waveform behind it keep their old contents.
  LockInContext* keep = c.next;
  std::memset(static_cast<void*>(&c), 0, offsetof(LockInContext, sine));
  c.next = keep;
  c.lastChunkEnd = -1;
  c.resultsPending = true;
  c.m = 1;
  // The tables are written for the n points of a cycle before they are
  // read, and the waveform is cleared for them once n is known.
  c.leak = nullptr;
  c.leakPoints = 0;
  c.resultCount = 0;
  for (int32_t i = 0; i < kVectors_LockInCalc; ++i) {
    c.vectors[i] = nullptr;
    c.traces[i] = nullptr;
  }
}

// Gives the channel's 1-based position in the sequence, or 0 when it is absent. Result traces use
// it as their channel and as their DA link.
int32_t IndexOf(Stimulation* sequence, StimChannel* channel) {
  for (int32_t i = 1; sequence && i <= Entries_Tree(sequence); ++i)
    if (ChannelAt(sequence, i) == channel) return i;
  return 0;
}

bool SetupParams(LockInContext& c) {
  TraceRecord* parent = c.parent;
  // AmplIndex 0 falls back to the first amplifier state.
  const int32_t index = parent->AmplIndex > 0 ? parent->AmplIndex : 1;
  c.amplState = GetState_AmplTree(c.series->AmplStateSeries, index);
  if (!c.amplState) return false;
  c.stored = &c.amplState->LockIn;
  c.amplIndex = GetAmplIndex_LockInVxN(c.amplState);
  c.cSlow = parent->CSlow;
  // The floor of 1e-15 keeps the later division by the series conductance finite.
  c.gSeries = parent->GSeries > 1e-15 ? parent->GSeries : 1e-15;
  c.currentClamp = parent->RecordingMode == 4;
  GetVxNComputeParams_LockInVxN(c.amplState, c.valuesKnown, c.rsFraction, c.gFurther, c.cSlow,
                                c.gSeries, c.cSlowOn, c.rsCompOn);
  c.attenuation = CriticalParams_LockInCalc.attenuation;
  c.phase = CriticalParams_LockInCalc.phase;
  const double cycle = GetLockInCycle_LockIn(c.stimulus);
  const double interval = c.sequence->SampleInterval;
  // Example: a 1 ms cycle at a 10 µs interval gives n = 100. A zero or negative interval or cycle
  // gives 0, and NaN also fails the check below.
  const double n = interval > 0.0 && cycle > 0.0 ? std::round(cycle / interval) : 0.0;
  if (!(n >= 1.0)) {
    AlertLine("LockIn: zero points per cycle!");
    return false;
  }
  // The tables hold one cycle of at most this many points.
  if (n > kMaxPointsPerCycle_LockIn) {
    AlertLine("Too many sine points per cycle for Lock In! Max = 100000 points.");
    return false;
  }
  c.n = static_cast<int32_t>(n);
  // Only the n entries that the accumulation reads are cleared.
  std::memset(c.waveform, 0, sizeof(float) * static_cast<size_t>(c.n));
  c.omega = 2.0 * kPi / cycle;
  c.omegaCSlow = c.omega * c.cSlow;
  // The slow capacitance's admittance is seen through the series conductance, reduced by any
  // series-resistance compensation. Example: with d equal to e and f = 1, g is d/2, and both parts
  // are d/2.
  if (L().LockIn_LMode == 1 && (!c.valuesKnown || c.cSlowOn)) {
    const double d = c.omegaCSlow, e = c.gSeries;
    const double f = c.rsCompOn ? 1.0 - c.rsFraction : 1.0;
    const double g = d / (1.0 + (d / e) * (d / e) * f * f);
    c.cSlowReal = g * (d / e) * f;
    c.cSlowImag = g;
  }
  // A SineAverage of zero or less becomes 1. Offline, a positive points-to-average setting
  // replaces it and is written back to the channel.
  if (c.stimulus->SineAverage <= 0) c.stimulus->SineAverage = 1;
  if (c.offline && L().LockIn_PointsToAverage > 0) c.stimulus->SineAverage = L().LockIn_PointsToAverage;
  c.m = c.stimulus->SineAverage;
  // Keeps n·m and the positions that are derived from it well inside int32 range.
  if (static_cast<int64_t>(c.n) * c.m > std::numeric_limits<int32_t>::max() / 2) {
    AlertLine("LockIn: too many points per group of cycles!");
    return false;
  }
  c.nm = c.n * c.m;
  // A Vmon trace is accepted only when it differs from the parent and has data. Otherwise an alert
  // is written and the computation goes on with the tables alone.
  if (c.stimulus->VChannel > 0) {
    TraceRecord* second = nullptr;
    if (!TraceCountToTrace_Display(c.sweep, c.stimulus->VChannel, second) || !second)
      second = TraceByCount(c.sweep, c.stimulus->VChannel);
    // A continuous sweep fills the recorded stimulus chunk by chunk.
    if (second && second != c.parent && second->TraceData && (c.continuous || second->LoadedPoints > 0))
      c.second = second;
    else
      AlertLine(" ## LockIn: Vmon trace not found ## ");
  }
  return true;
}

bool IsValidSeries(LockInContext& c) {
  // Calibration runs and online runs pass. Offline with calibration mode 0, valid measured values
  // stored with the amplifier state are used. Otherwise ValidSeries_LockInCalc decides.
  if (CalibrationFlag_LockInCalc || !c.offline) return true;
  if (L().LockIn_Calibration == 0 && c.stored && c.stored->MeasuredValid) {
    c.attenuation = c.stored->MeasuredAttenuation;
    c.phase = c.stored->MeasuredPhase;
    return true;
  }
  return ValidSeries_LockInCalc(c.sequence, c.stimulus, c.input, c.amplState, c.valuesKnown, false,
                                c.amplIndex);
}

bool ValidCalibration(LockInContext& c) {
  // Only calibration mode 1 outside a calibration run checks anything. The calculated calibration
  // is redone when it is invalid or belongs to another amplifier index.
  if (L().LockIn_Calibration != 1 || CalibrationFlag_LockInCalc) return true;
  if (!(CriticalParams_LockInCalc.calculatedValid && ValidAmplIndex_LockInVxN(c.amplState, c.amplIndex))) {
    if (!CalculatedCalibration_LockInVxN(c.amplState, c.sequence, c.stimulus, c.input, c.parent))
      return false;
  }
  c.attenuation = CriticalParams_LockInCalc.attenuation;
  c.phase = CriticalParams_LockInCalc.phase;
  return true;
}

void GetLeakTrace(LockInContext& c) {
  c.leak = nullptr;
  c.leakPoints = 0;
  // subtractLeak holds only offline with the SubtractLeak setting on. leakPoints later limits
  // which samples get the leak added.
  if (!c.subtractLeak) return;
  TraceRecord* leak = nullptr;
  if (!GetLeakTrace_Display(c.sweep, c.parent, leak) || !leak) return;
  c.leak = GetTraceData_Display(c.series, c.sweep, leak, true);
  c.leakPoints = c.leak ? leak->LoadedPoints : 0;
}

// ---- groups ----------------------------------------------------------------------------------
void CalculateCoeffs(LockInContext& c) {
  // a is the divisor and b the phase in degrees. A calibration run keeps 1 and 0. Mode 2 uses the
  // manual values alone; the other modes combine them with the measured or calculated ones, plus
  // the PL phase in LMode 2.
  LockInSettings& s = L();
  double a = 1.0, b = 0.0;
  if (!CalibrationFlag_LockInCalc) {
    if (s.LockIn_Calibration == 2) {
      b = s.LockIn_ManualPhaseShift;
      a = s.LockIn_ManualAttenuation;
    } else {
      b = c.phase + s.LockIn_ManualPhaseShift + (s.LockIn_LMode == 2 ? c.plPhase : 0.0);
      a = c.attenuation * s.LockIn_ManualAttenuation;
    }
  }
  s.LockIn_TotPhaseShift = b;
  s.LockIn_TotAttenuation = a;
  // The totals are also written into the block stored with the amplifier state.
  if (c.stored) {
    c.stored->TotalPhaseShift = b;
    c.stored->TotalAttenuation = a;
  }
  if (c.segmentClass == 4) {
    // The fundamental of an n-point square wave and its half-sample delay.
    a *= 4.0 / (c.n * std::sin(kPi / c.n));
    b += 180.0 / c.n;
  }
  a *= GetLockInTheoAmplitude_LockIn(c.stimulus);
  // Extended edition in AmplMode 2: the amplitude is scaled by 1e-9.
  if (ExtendedEdition() && c.stimulus->AmplMode == 2) a *= 1e-9;
  // A zero or non-finite divisor becomes 1, so the tables stay finite.
  if (a == 0.0 || !std::isfinite(a)) a = 1.0;
  for (int32_t i = 0; i < c.n; ++i) {
    // Entry i is the angle b + i·360/n degrees, turned into radians.
    const double angle = (b + i * 360.0 / c.n) / kDeg;
    c.sine[i] = std::sin(angle) / a;
    c.cosine[i] = std::cos(angle) / a;
  }
}

void DoFeed(LockInContext& c, int32_t first, int32_t k) {
  // Resets k entries from first to NaN. A request that would run past resultCount does nothing at
  // all, not a partial reset.
  if (k <= 0 || first < 0 || first + k > c.resultCount) return;
  for (float* v : c.vectors)
    if (v)
      for (int32_t i = first; i < first + k; ++i) v[i] = kNaN32;
}

void FeedDefault(LockInContext& c, int32_t k) {
  if (k <= 0 || c.resultCount <= 0) return;
  // Starts at groupsDone modulo resultCount; for example, 52 groups done with 50 results start at
  // 2.
  DoFeed(c, c.groupsDone % c.resultCount, k);
}

void DoSkipAverages(LockInContext& c) {
  const int32_t s = c.stimulus->SineSkip;
  if (s > 0) {
    // Rounds up to whole groups: skipping 5 cycles with m = 2 skips 3 groups (6 cycles). Those
    // groups stay NaN but count as done.
    c.groupsToSkip = (s + c.m - 1) / c.m;
    FeedDefault(c, c.groupsToSkip);
    c.groupsDone += c.groupsToSkip;
  }
}

float SecondAt(const LockInContext& c, int64_t p) {
  // Samples outside the recorded stimulus count as none.
  const int64_t end = c.continuous ? c.secondEnd : c.second->LoadedPoints;
  if (p < 0 || p >= end) return 0.0f;
  return c.second->TraceData[p];
}

// Returns the first trace of the sweep with that TraceCount, or nullptr.
TraceRecord* TraceByCount(SweepRecord* sweep, int32_t count) {
  for (int32_t i = 1; sweep && i <= Entries_Tree(sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (t && t->TraceCount == count) return t;
  }
  return nullptr;
}

// Consumes one group of m cycles starting at position and advances position by n·m. The group's
// components go to c.x, c.y and c.dc and to the running sums. The per-cycle waveform gets the raw
// samples.
void NewNextAverage(LockInContext& c, int32_t& position) {
  const LockInSettings& s = L();
  const float* data = c.parent->TraceData;
  const int32_t n = c.n, m = c.m;
  double x = 0.0, y = 0.0, dc = 0.0;
  // Continuous: samples of earlier chunks (the carried points) may have
  // lost their zero offset to the display.
  const double zc = c.continuous && Settings_Setup.SubtractZero ? c.parent->ZeroData : 0.0;
  // The plain path applies only without Vmon, leak or offline data, and without zero offset to add
  // back.
  const bool plain = !c.second && !c.leak && !c.offline && (zc == 0.0 || position >= c.chunkStart);
  if (plain) {
    double sx = 0.0, sy = 0.0, sdc = 0.0;
    for (int32_t k = 0; k < m; ++k) {
      const float* cycle = data + position + static_cast<int64_t>(k) * n;
      for (int32_t j = 0; j < n; ++j) {
        const float r = cycle[j];
        sx += r * c.sine[j];
        sy += r * c.cosine[j];
        sdc += r;
        c.waveform[j] += r;
      }
    }
    x = sx;
    y = sy;
    dc = sdc;
    // 2/(n·m) turns the sums into the fundamental's amplitude components; n = 100 and m = 2 give
    // 0.01. dcFactor turns the DC sum into a conductance.
    const double d = 2.0 / (static_cast<double>(n) * m);
    x *= d;
    y *= d;
    dc *= c.dcFactor;
  } else {
    const double z =
        Settings_Setup.SubtractZero && (c.offline || c.continuous) ? c.parent->ZeroData : 0.0;
    const double z2 = c.second ? c.second->ZeroData : 0.0;
    // The recorded stimulus correlated with the tables: its component at
    // the lock-in frequency.
    double fs = 0.0, fc = 0.0;
    int64_t p = position;
    // The reference a quarter cycle earlier; between two samples when the
    // points of a cycle are no multiple of 4.
    const int32_t quarter = n / 4;
    const double between = n / 4.0 - quarter;
    auto second = [&](int64_t at) {
      double v = SecondAt(c, at);
      if (c.offline || (c.continuous && at < c.chunkStart)) v += z2;
      return v;
    };
    for (int32_t k = 0; k < m; ++k) {
      for (int32_t j = 0; j < n; ++j, ++p) {
        double r = data[p];
        if (c.offline || (c.continuous && p < c.chunkStart)) r += z;
        if (c.leak && p < c.leakPoints) r += c.leak[p];
        if (!c.second) {
          x += r * c.sine[j];
          y += r * c.cosine[j];
        } else {
          const double s1 = second(p);
          double s2 = second(p - quarter);
          if (between > 0.0) s2 += (second(p - quarter - 1) - s2) * between;
          // x and y are correlated with the recorded stimulus and its quarter-cycle-delayed copy,
          // both with their zero offset removed.
          x += r * (s1 - z2);
          y += r * (s2 - z2);
          fs += (s1 - z2) * c.sine[j];
          fc += (s1 - z2) * c.cosine[j];
        }
        dc += r;
        c.waveform[j] += static_cast<float>(r);
      }
    }
    const double d = 2.0 / (static_cast<double>(n) * m);
    if (!c.second) {
      x *= d;
      y *= d;
      dc *= c.dcFactor;
    } else {
      // The square of the recorded stimulus' amplitude at the lock-in
      // frequency. The tables hold sine and cosine divided by one factor,
      // which their first entries give back. Over whole cycles this holds
      // at any number of points per cycle from 3 on, and noise on the
      // recorded stimulus does not add to it. An amplitude from the mean
      // absolute value would hold only for many points per cycle: at 4 it
      // depends on where the samples fall on the sine and took up to 38 %
      // off the magnitude.
      const double factor = 1.0 / (c.sine[0] * c.sine[0] + c.cosine[0] * c.cosine[0]);
      const double squared = (fs * fs + fc * fc) * d * d * factor;
      // Dividing by the squared stimulus amplitude turns current into admittance. The manual
      // attenuation and phase are then applied in polar form, with x on the sine and y on the
      // cosine.
      x = x * d / squared;
      y = y * d / squared;
      const double magnitude = std::sqrt(x * x + y * y) / s.LockIn_ManualAttenuation;
      const double phi = AlignPhase_LockInCalc(std::atan(y / x) * kDeg, x, y) + 90.0 + s.LockIn_ManualPhaseShift;
      x = magnitude * std::sin(phi / kDeg);
      y = magnitude * std::cos(phi / kDeg);
      // Here dc is a plain mean, not a conductance.
      dc /= static_cast<double>(n) * m;
    }
  }
  // The first sums take the values before the slow-capacitance correction; ComputeResultsOnce adds
  // that correction once to their means.
  c.sumX += x;
  c.sumY += y;
  c.sumDC += dc;
  if (s.LockIn_LMode == 1) {
    x += c.cSlowReal;
    y += c.cSlowImag;
  }
  c.x = x;
  c.y = y;
  c.dc = dc;
  // cyclesFed counts cycles, not groups; it normalises the averaged waveform and gives the group
  // count.
  c.cyclesFed += m;
  position += c.nm;
}

void FeedVectors(LockInContext& c, int32_t k) {
  const LockInSettings& s = L();
  double x = c.x, y = c.y, dc = c.dc;
  // h = |Y|². Example: x = 3 and y = 4 give h = 25, root 5, RealZ 0.12, ImagZ 0.16 and ImpZ 0.2.
  // In current clamp the Y and Z roles swap.
  const double h = x * x + y * y;
  const double phase = AlignPhase_LockInCalc(std::atan(y / x) * kDeg, x, y);
  double v[kVectors_LockInCalc];
  const double root = std::sqrt(h);
  if (!c.currentClamp) {
    v[RealY_Vector] = x, v[ImagY_Vector] = y, v[AdmitY_Vector] = root;
    v[RealZ_Vector] = x / h, v[ImagZ_Vector] = y / h, v[ImpZ_Vector] = 1.0 / root;
  } else {
    v[RealY_Vector] = x / h, v[ImagY_Vector] = y / h, v[AdmitY_Vector] = 1.0 / root;
    v[RealZ_Vector] = x, v[ImagZ_Vector] = y, v[ImpZ_Vector] = root;
  }
  v[Phase_Vector] = phase;
  double cm = kNaN, gm = kNaN, gs = kNaN;
  // LMode 1 runs the series-resistance step and then the three-element formulas. LMode 3 uses the
  // simple capacitance and conductance. LMode 2 scales by the piecewise-linear factors. Any other
  // mode leaves CM, GM and GS NaN.
  switch (s.LockIn_LMode) {
    case 1:
      VexaN_RS_Compensation(c, x, y, dc);
      gs = x + y * y / (x - dc);
      gm = dc * gs / (gs - dc);
      cm = (1.0 / c.omega) * gs * gs / (gs - dc) * (x - dc) / y;
      break;
    case 3:
      cm = y / c.omega;
      gm = x;
      break;
    case 2:
      cm = (y / c.omega) * c.plB;
      gm = x * c.plB;
      gs = -x * c.plB / c.plA;
      break;
    default: break;
  }
  v[CM_Vector] = cm, v[GM_Vector] = gm, v[GS_Vector] = gs;
  // CV and GP use the components before any LMode 1 step, with the same formulas as LockInCV.
  v[CV_Vector] = c.y != 0.0 ? h / (c.omega * c.y) : kNaN;
  v[GP_Vector] = c.x != 0.0 ? h / c.x : kNaN;
  v[DC_Vector] = dc;
  // The second sums take every group, including ones whose index lies outside the vectors.
  c.sumX2 += x;
  c.sumY2 += y;
  c.sumDC2 += dc;
  c.sumCM += cm;
  c.sumGM += gm;
  c.sumGS += gs;
  if (k < 0 || k >= c.resultCount) return;
  for (int32_t i = 0; i < kVectors_LockInCalc; ++i)
    if (c.vectors[i]) c.vectors[i][k] = static_cast<float>(v[i]);
}

// ---- segment walk -------------------------------------------------------------------------
bool NextSegment(LockInContext& c) {
  for (;;) {
    StimSegment* segment = nullptr;
    int32_t points = 0, start = 0;
    uint8_t segmentClass = 0;
    // Returns false when no segment is left.
    if (!GetNextSegment_LockInCalc(c.sequence, c.stimulus, c.input, segment, c.sweep->SweepCount,
                                   c.segmentIndex, points, start, segmentClass))
      return false;
    // The walk ends at the first segment that starts at or past the end of the loaded data.
    const int32_t available = c.parent->LoadedPoints - start;
    if (available <= 0) return false;
    if (points > available) points = available;
    // Rounds down to whole groups: 1050 points with n·m = 200 keep 1000 (5 groups), while 150
    // points skip the segment.
    points = (points / c.nm) * c.nm;
    // A segment shorter than one group gives no result point; the walk
    // goes on with the next one.
    if (points < c.nm) continue;
    c.segment = segment;
    c.segmentPoints = points;
    c.segmentStart = start;
    c.segmentClass = segmentClass;
    return true;
  }
}

bool SegmentIsCyclic(const LockInContext& c) {
  // A segment is cyclic when its class is 4 (square) with ChanFlag2 set, or 3 (sine) without it.
  return c.segmentClass == (c.stimulus->ChanFlag2 ? 4 : 3);
}

void Walk(LockInContext& c) {
  c.segmentIndex = 1;
  while (NextSegment(c)) {
    const double voltage =
        SegmentVoltage_StimDecode(c.sweep->SweepCount, c.sequence, c.stimulus, c.segment, c.stimulus->Holding);
    // dcFactor turns the DC mean into a conductance at this driving voltage. A zero driving
    // voltage gives NaN DC values; a calibration run aborts with an alert.
    c.drivingVoltage = voltage - c.stimulus->VRev;
    if (c.drivingVoltage != 0.0) {
      c.dcFactor = 1.0 / (c.nm * c.drivingVoltage);
    } else {
      c.dcFactor = kNaN;
      if (CalibrationFlag_LockInCalc) {
        Beep_Alert();
        OK_Alert("External Calibration not successful! V-membrane cannot be zero.");
        return;
      }
    }
    int32_t groups = c.segmentPoints / c.nm;
    if (SegmentIsCyclic(c)) {
      // The tables are rebuilt for each cyclic segment, since the segment class and phase can
      // differ.
      CalculateCoeffs(c);
      DoSkipAverages(c);
      groups -= c.groupsToSkip;
      if (groups < 0) groups = 0;
      // The first group starts after the skipped groups.
      int32_t position = c.segmentStart + c.groupsToSkip * c.nm;
      for (int32_t k = c.groupsDone; k < c.groupsDone + groups; ++k) {
        NewNextAverage(c, position);
        FeedVectors(c, k);
      }
      c.groupsDone += groups;
      // A calibration run measures from the first cyclic segment only.
      if (CalibrationFlag_LockInCalc) return;
    } else {
      // Groups of non-cyclic segments stay NaN and are only counted.
      if (!CalibrationFlag_LockInCalc) FeedDefault(c, groups);
      c.groupsDone += groups;
    }
  }
}

// ---- results --------------------------------------------------------------------------------
void TerminalReport(LockInContext& c) {
  // Writes only when WriteFlag is set. A calibration run reports the first sums; a measurement
  // reports the second. Current clamp prints ohms and shows b as 1/dc.
  const LockInSettings& s = L();
  if (!s.LockIn_WriteFlag) return;
  const char ohm[3] = {kOhm_LockIn, ' ', 0};
  const char degree[2] = {kDegree_LockIn, 0};
  const bool calibrating = CalibrationFlag_LockInCalc;
  if (calibrating) {
    WriteLn_TermIO();
    Line("             LockIn External Calibration:");
  }
  const double x = calibrating ? c.sumX : c.sumX2;
  const double y = calibrating ? c.sumY : c.sumY2;
  const double dc = calibrating ? c.sumDC : c.sumDC2;
  auto value = [](const char* name, double number, const char* unit) {
    WriteString_TermIO(StrIn::C(name));
    WriteEngineering_TermIO(number, 8, 7);
    WriteString_TermIO(StrIn::C(unit));
  };
  if (c.currentClamp) {
    value("  A: ", x, ohm);
    value("  B: ", y, ohm);
    if (s.LockIn_LMode == 1) value("  b: ", 1.0 / dc, ohm);
  } else {
    value("  A: ", x, "S ");
    value("  B: ", y, "S ");
    if (s.LockIn_LMode == 1) value("  b: ", dc, "S ");
  }
  if (!calibrating) {
    WriteString_TermIO("  Phase:");
    WriteRealFixed_TermIO(c.meanPhase, 6, 1);
    WriteString_TermIO(StrIn::C(degree));
  }
  WriteLn_TermIO();
  if (calibrating) {
    // Rcal is 1/dc and the attenuation is |x + iy| / dc, the same values ComputeResultsOnce
    // stored.
    value("  Rcal:", 1.0 / dc, ohm);
    WriteString_TermIO("  Int. Phase:");
    WriteRealFixed_TermIO(c.meanPhase, 6, 1);
    WriteString_TermIO(StrIn::C(degree));
    WriteString_TermIO("   Att.:");
    WriteRealFixed_TermIO(std::sqrt(x * x + y * y) / dc, 6, 3);
    WriteLn_TermIO();
    WriteLn_TermIO();
    Beep_Alert();
    AlertLine("External Calibration successful!");
  }
}

void ComputeResultsOnce(LockInContext& c) {
  LockInSettings& s = L();
  // Groups fed, for example 20 cycles with m = 2 give 10. When none were fed, the sums stay as
  // accumulated and are not divided.
  const int32_t g = c.m > 0 ? c.cyclesFed / c.m : 0;
  if (g > 0) {
    c.sumX /= g;
    c.sumY /= g;
    if (s.LockIn_LMode == 1) {
      c.sumX += c.cSlowReal;
      c.sumY += c.cSlowImag;
    }
    c.sumDC /= g;
    c.sumX2 /= g;
    c.sumY2 /= g;
    c.sumDC2 /= g;
    c.sumCM /= g;
    c.sumGM /= g;
    c.sumGS /= g;
  }
  c.meanPhase = AlignPhase_LockInCalc(std::atan(c.sumY / c.sumX) * kDeg, c.sumX, c.sumY);
  // The calibration run mirrors the first means into the second, so the report and the stored
  // values agree.
  if (CalibrationFlag_LockInCalc) {
    c.sumX2 = c.sumX;
    c.sumY2 = c.sumY;
    c.sumDC2 = c.sumDC;
    const double attenuation = std::sqrt(c.sumX * c.sumX + c.sumY * c.sumY) / c.sumDC;
    // A run that fed no group, or whose driving voltage was 0, measured
    // nothing: the calibration in use stays.
    if (g > 0 && std::isfinite(attenuation) && attenuation > 0.0 && std::isfinite(c.meanPhase)) {
      s.LockIn_IntAttenuation = attenuation;
      s.LockIn_IntPhase = c.meanPhase;
      CriticalParams_LockInCalc.attenuation = attenuation;
      CriticalParams_LockInCalc.phase = c.meanPhase;
    }
  }
  TerminalReport(c);
}

// Makes a result trace look like a recording of the input channel with its own time base. The
// memcpy relies on the fields from Bandwidth up to TraceSpareReal4 being contiguous.
void CopyTraceFields(LockInContext& c, TraceRecord* t, int32_t kind) {
  const TraceRecord* p = c.parent;
  // The kind is the result's source; the input channel it was computed
  // from is its channel and its DA channel.
  t->SourceKind = 4;
  t->SourceChannel = static_cast<int16_t>(kind);
  t->XStart = p->XStart;
  t->DataFormat = 2;
  t->RecordingMode = p->RecordingMode;
  t->AmplIndex = p->AmplIndex;
  t->LinkDAChannel = c.inputIndex;
  t->ADChannel = c.inputIndex;
  t->ADChannel2 = c.inputIndex;
  t->DataKind |= VirtualBit_Pulsed;
  // The amplifier and cell values, Bandwidth to the lock-in means.
  std::memcpy(&t->Bandwidth, &p->Bandwidth,
              offsetof(TraceRecord, TraceSpareReal4) - offsetof(TraceRecord, Bandwidth));
  if (kind != Avg_LockIn) {
    // One point per group: a 1 ms cycle with m = 2 gives a 2 ms interval, and the time is placed
    // at the middle of the group (+1 ms).
    t->AverageCount = c.m * p->AverageCount;
    t->XInterval = c.m * GetLockInCycle_LockIn(c.stimulus);
    t->TimeOffset = p->TimeOffset + t->XInterval / 2.0;
  } else {
    // The averaged cycle keeps the parent's time axis and display range, and counts every cycle
    // fed.
    t->AverageCount = c.cyclesFed * p->AverageCount;
    t->XInterval = p->XInterval;
    t->TimeOffset = p->TimeOffset;
    t->ZeroData = p->ZeroData;
    t->YRange = p->YRange;
    t->YMinMaxValid = p->YMinMaxValid;
    t->YOffset = p->YOffset;
    t->YMin = p->YMin;
    t->YMax = p->YMax;
    t->DataFactor = 1.0;
    t->IntegerDataOffset = 0.0;
  }
}

// Maps a result kind to its vector. Avg has no vector and gives -1.
int32_t VectorOf(int32_t kind) {
  switch (kind) {
    case CM_LockIn: return CM_Vector;
    case GM_LockIn: return GM_Vector;
    case GS_LockIn: return GS_Vector;
    case RealY_LockIn: return RealY_Vector;
    case ImagY_LockIn: return ImagY_Vector;
    case DC_LockIn: return DC_Vector;
    case CV_LockIn: return CV_Vector;
    case GP_LockIn: return GP_Vector;
    case AdmitY_LockIn: return AdmitY_Vector;
    case Phase_LockIn: return Phase_Vector;
    case RealZ_LockIn: return RealZ_Vector;
    case ImagZ_LockIn: return ImagZ_Vector;
    case ImpZ_LockIn: return ImpZ_Vector;
    default: return -1;
  }
}

// Writes count points of the kind into target.
void ResultPoints(LockInContext& c, int32_t kind, float* target, int32_t count) {
  // The averaged cycle is the waveform sum divided by the cycles fed; all zeros when none were
  // fed.
  if (kind == Avg_LockIn) {
    for (int32_t j = 0; j < count; ++j)
      target[j] = c.cyclesFed > 0 ? c.waveform[j] / static_cast<float>(c.cyclesFed) : 0.0f;
    return;
  }
  const int32_t v = VectorOf(kind);
  // Takes the first min(groupsDone, resultCount, count) vector entries and pads the rest with 0.
  // An unknown kind gives all zeros.
  int32_t have = c.groupsDone < c.resultCount ? c.groupsDone : c.resultCount;
  if (have > count) have = count;
  for (int32_t j = 0; j < count; ++j) target[j] = j < have && v >= 0 ? c.vectors[v][j] : 0.0f;
}

void ComputeZero(LockInContext& c, TraceRecord* trace) {
  StimChannel* self = GetSelfChannel_LockIn(trace, c.sequence);
  if (self) ComputeZeroData_VectorUt(c.sweep, trace, c.sequence, self->ZeroSegment, 0.0, 1.0);
}

// Online: every lock-in trace linked to this input with loaded samples is overwritten in place.
// The averaged cycle shrinks to at most n points. Always returns true.
bool CopyResultToTraces(LockInContext& c) {
  for (int32_t i = 1; i <= Entries_Tree(c.sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(c.sweep, i));
    if (!IsLockInTrace_LockIn(t) || t->LinkDAChannel != c.inputIndex || !t->TraceData) continue;
    const int32_t kind = t->SourceChannel;
    CopyTraceFields(c, t, kind);
    if (kind == Avg_LockIn) {
      const int32_t count = c.n < t->LoadedPoints ? c.n : t->LoadedPoints;
      ResultPoints(c, kind, t->TraceData, count);
      t->LoadedPoints = count;
      t->DataPoints = count;
    } else {
      ResultPoints(c, kind, t->TraceData, t->LoadedPoints);
    }
    SetYrange_LockInCalc(t);
    ComputeYrange_LockInCalc(t);
    if (kind != Avg_LockIn) ComputeZero(c, t);
  }
  return true;
}

bool CreateAndStoreTrace(LockInContext& c, TraceRecord* trace, int32_t kind) {
  // With no point to write the call succeeds without storing anything.
  const int32_t points = kind == Avg_LockIn ? c.n : c.groupsDone;
  if (points <= 0) return true;
  bool temporary = false;
  if (!UseIt_DataTempFile(temporary)) return false;
  const bool isNew = trace == nullptr;
  int32_t mode = 1;
  // Mode 0 is used for a new trace, one moving into the temp file, or one growing past its stored
  // length.
  if ((temporary && (!trace || !trace->InTempFile)) || isNew || trace->DataPoints < points) mode = 0;
  if (trace && trace->TraceData) DeallocateTrace_DataFile(trace);
  if (isNew) {
    // A new trace is appended as the sweep's last entry.
    if (!AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, c.sweep, trace, Entries_Tree(c.sweep) + 1) ||
        !trace) {
      AlertLine("LockIn: could not create Trace");
      return false;
    }
    Fill_TcKind_DialogUt(trace);
    trace->Mark = c.sweep->Mark;
  }
  // The samples exist only for the store; afterwards the trace is left without loaded data.
  float* samples = static_cast<float*>(std::malloc(static_cast<size_t>(points) * sizeof(float)));
  if (!samples) return false;
  CopyTraceFields(c, trace, kind);
  GetLabel_LockIn(trace, kind);
  ResultPoints(c, kind, samples, points);
  trace->TraceData = samples;
  trace->LoadedPoints = points;
  trace->DataPoints = points;
  trace->LoaderInt1 = 0;
  trace->InTempFile = temporary;
  SetYrange_LockInCalc(trace);
  ComputeYrange_LockInCalc(trace);
  if (kind != Avg_LockIn) ComputeZero(c, trace);
  trace->CurrentFactor = 1.0;
  trace->CurrentOffset = 0.0;
  const bool stored = StoreTrace_DataFile(trace, mode, true, true);
  if (!stored) AlertLine("LockIn: could not store Trace");
  trace->TraceData = nullptr;
  trace->LoadedPoints = 0;
  std::free(samples);
  return stored;
}

bool CreateResultTraces(LockInContext& c) {
  // Kinds are handled in this fixed order. A trace that already exists is always refreshed, even
  // when its create flag is off. The first failure stops the rest.
  const LockInSettings& s = L();
  const struct {
    int32_t kind;
    bool create;
  } order[] = {{RealY_LockIn, s.LockIn_CreateRealY}, {ImagY_LockIn, s.LockIn_CreateImagY},
               {AdmitY_LockIn, s.LockIn_CreateAdmitY}, {Phase_LockIn, s.LockIn_CreatePhase},
               {RealZ_LockIn, s.LockIn_CreateRealZ},   {ImagZ_LockIn, s.LockIn_CreateImagZ},
               {ImpZ_LockIn, s.LockIn_CreateImpZ},     {CM_LockIn, s.LockIn_CreateCM},
               {GM_LockIn, s.LockIn_CreateGM},         {GS_LockIn, s.LockIn_CreateGS},
               {DC_LockIn, s.LockIn_CreateDC},         {Avg_LockIn, s.LockIn_CreateAvg},
               {CV_LockIn, s.LockIn_CreateCV},         {GP_LockIn, s.LockIn_CreateGP}};
  for (const auto& o : order) {
    TraceRecord* found = nullptr;
    for (int32_t i = 1; i <= Entries_Tree(c.sweep) && !found; ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(c.sweep, i));
      if (IsLockInTrace_LockIn(t) && t->SourceChannel == o.kind && t->LinkDAChannel == c.inputIndex) found = t;
    }
    if ((found || o.create) && !CreateAndStoreTrace(c, found, o.kind)) return false;
  }
  return true;
}

void FixupCompressionFactor(LockInContext& c) {
  for (int32_t i = 1; i <= Entries_Tree(c.sequence); ++i) {
    StimChannel* ch = ChannelAt(c.sequence, i);
    // Every lock-in channel except Avg gets one result point per n·m input samples.
    if (IsLockInChannel_LockIn(ch) && ch->AdcChannel != Avg_LockIn) ch->CompFactor = c.nm;
  }
}

LockInContext* Context() {
  // The context is created once without throwing; a failed allocation makes Compute_LockInCalc
  // return false.
  if (!DefaultContext_LockInCalc) DefaultContext_LockInCalc = new (std::nothrow) LockInContext;
  return DefaultContext_LockInCalc;
}

}  // namespace lockin_calc

using namespace lockin_calc;

// ---- public --------------------------------------------------------------------------------
double AlignPhase_LockInCalc(double phase, double x, double y) {
  // Unless the 180° range is set, negative x adds 180 and otherwise negative y adds 360, so the
  // atan result lands in 0..360. Example: x = -1, y = 1 gives -45 + 180 = 135; x = 1, y = -1 gives
  // 315.
  if (!L().LockIn_PhaseRange180 && (x < 0.0 || y < 0.0)) phase += x < 0.0 ? 180.0 : 360.0;
  while (phase >= 360.0) phase -= 360.0;
  return phase;
}

// Raw sums over m cycles of n samples; the scaling is left to the caller.
void Correlate_LockInCalc(const float* samples, const double* sine, const double* cosine, int32_t n,
                          int32_t m, double& x, double& y, double& dc) {
  double sx = 0.0, sy = 0.0, sdc = 0.0;
  for (int32_t k = 0; k < m; ++k) {
    const float* cycle = samples + static_cast<int64_t>(k) * n;
    for (int32_t j = 0; j < n; ++j) {
      const double r = cycle[j];
      sx += r * sine[j];
      sy += r * cosine[j];
      sdc += r;
    }
  }
  x = sx;
  y = sy;
  dc = sdc;
}

bool IsParentTrace_LockInCalc(Stimulation* sequence, TraceRecord* trace) {
  // Lock-in traces are never parents. A set parent-trace ID picks by TraceID. Outside manual
  // calibration the IMon bit decides; in manual mode, an AD channel linked from any lock-in
  // channel does.
  if (!trace || IsLockInTrace_LockIn(trace)) return false;
  const LockInSettings& s = L();
  if (s.LockIn_ParentTrace != 0) return trace->TraceID == static_cast<uint8_t>(s.LockIn_ParentTrace);
  if (s.LockIn_Calibration != 2) return (trace->DataKind & IMonBit_Pulsed) != 0;
  for (int32_t i = 1; sequence && i <= Entries_Tree(sequence); ++i) {
    StimChannel* c = ChannelAt(sequence, i);
    if (IsLockInChannel_LockIn(c) && c->LinkChannel == trace->ADChannel) return true;
  }
  return false;
}

void SetYrange_LockInCalc(TraceRecord* trace) {
  const LockInSettings& s = L();
  // Avg and unknown kinds keep their current Y range.
  switch (trace->SourceChannel) {
    case CM_LockIn: trace->YRange = s.LockIn_YRange_CM; break;
    case GM_LockIn: trace->YRange = s.LockIn_YRange_GM; break;
    case GS_LockIn: trace->YRange = s.LockIn_YRange_GS; break;
    case RealY_LockIn: trace->YRange = s.LockIn_YRange_RealY; break;
    case ImagY_LockIn: trace->YRange = s.LockIn_YRange_ImagY; break;
    case DC_LockIn: trace->YRange = s.LockIn_YRange_DC; break;
    case CV_LockIn: trace->YRange = s.LockIn_YRange_CV; break;
    case GP_LockIn: trace->YRange = s.LockIn_YRange_GP; break;
    case AdmitY_LockIn: trace->YRange = s.LockIn_YRange_AdmitY; break;
    case Phase_LockIn: trace->YRange = s.LockIn_YRange_Phase; break;
    case RealZ_LockIn: trace->YRange = s.LockIn_YRange_RealZ; break;
    case ImagZ_LockIn: trace->YRange = s.LockIn_YRange_ImagZ; break;
    case ImpZ_LockIn: trace->YRange = s.LockIn_YRange_ImpZ; break;
    default: break;
  }
}

void ComputeYrange_LockInCalc(TraceRecord* trace) {
  // Min and max are invalidated, then recomputed from the loaded samples.
  trace->YMinMaxValid = false;
  trace->LoaderByte1 = 0;
  GetTraceYrange_DataFile(trace, trace->TraceData, trace->LoadedPoints);
}

bool Compute_LockInCalc(Stimulation* sequence, StimChannel* stimulus, StimChannel* input,
                        SeriesRecord* series, SweepRecord* sweep, TraceRecord* parent, bool offline) {
  // Fails without work on any missing input or on a parent without loaded samples.
  if (!sequence || !stimulus || !input || !series || !sweep || !parent || !parent->TraceData) return false;
  LockInContext* context = Context();
  if (!context) return false;
  LockInContext& c = *context;
  InitContext(c);
  c.sequence = sequence;
  c.stimulus = stimulus;
  c.input = input;
  c.series = series;
  c.sweep = sweep;
  c.parent = parent;
  c.inputIndex = IndexOf(sequence, input);
  c.offline = offline;
  c.subtractLeak = offline && Settings_Setup.SubtractLeak;
  // The order matters: SetupParams gives n, m and the amplifier state that the checks, the
  // PW-linear setup and the vector sizes need.
  if (!SetupParams(c) || !IsValidSeries(c) || !ValidCalibration(c)) return false;
  if (L().LockIn_LMode == 2 && !SetupPWLinear_LockInCalc(c)) return false;
  if (!AllocateVectors(c)) return false;
  c.sumX = c.sumY = c.sumDC = 0.0;
  GetLeakTrace(c);
  Walk(c);
  ComputeResultsOnce(c);
  // The sweep's means on the parent: CM, GM, GS and the phase.
  parent->TraceSpareReal1 = c.sumCM;
  parent->TraceSpareReal2 = c.sumGM;
  parent->TraceSpareReal3 = c.sumGS;
  parent->TraceSpareReal4 = c.meanPhase;
  bool result = true;
  // Offline runs create and store traces and fix the compression factors; online runs fill the
  // traces already in the sweep.
  if (offline) {
    result = CreateResultTraces(c);
    FixupCompressionFactor(c);
  } else {
    result = CopyResultToTraces(c);
  }
  // Vectors are released on every path that allocated them.
  DeallocateVectors(c);
  return result;
}
