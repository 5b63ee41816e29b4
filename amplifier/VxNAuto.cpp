/*
 * Runs the amplifier's automatic adjustments: C-slow and C-fast compensation, the pipette-offset
 * search, leak conductance, series-resistance compensation, and monitor and noise readings. Each
 * routine saves the panel settings it touches, switches to a measurement setup (mostly Mux 14),
 * plays a square or step wave through StimAndSample_VxNAD into the shared static buffers, reduces
 * the response with CycleSums into SumArray/AvgArray, writes corrections through the VxNPanel
 * setters and then puts the saved settings back. Failures are reported through Error_VxNError: 18
 * when a deadline from ElapsedSeconds has passed, 19 for any other failure. CSlow_VxNAuto can
 * leave its setup in place (TempStateSaved), and the other public routines undo it first through
 * ResetTempState_VxNAuto.
 */
#include "amplifier/VxNAuto.h"

#include <algorithm>
#include <cmath>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "numerics/LinSearch.h"
#include "window/Mouse.h"

namespace {

// kHigh is the top index, so each buffer holds 4802 samples; AutoSample rejects any wave longer
// than kHigh + 1 points.
constexpr int32_t kHigh = 4801;
int16_t DataArray[kHigh + 1];
int16_t StimArray[kHigh + 1];
// CycleSums writes at most 402 entries, so one full cycle of up to n = 201 points per half fits;
// MeasureRsComp uses n = 200.
int32_t SumArray[402];
int16_t AvgArray[402];

// The run of one automatic C-slow: sampling and scaling.
struct Run {
  double amplitude = 0.005;
  double interval = 100e-6;
  double delay = 59e-6;
  double scale = 0.0;  // 1 / (cycles x current gain)
  // An absolute ElapsedSeconds value; AutoSample checks it before each sweep.
  double deadline = 0.0;
  int32_t cycles = 10;
  // Counts InitCSlow calls. DoCSlow resets it after the first estimate, so only restarts caused by
  // diverging corrections count, and more than 3 end the run.
  int32_t restarts = 0;
};

// Snapshots the settings CSlow_VxNAuto changes into the board record's Saved fields, for
// DoResetTempState or CSlow_VxNAuto's own failure path.
void CopyTempState() {
  const VxNState& s = State_VxNTypes;
  VxNBoardRecord& b = BoardState_VxNBase;
  b.SavedCSlowRange = s.CSlowRange;
  b.SavedMux = s.Mux;
  b.SavedFilter1 = s.Filter1;
  b.SavedF2Frequency = s.F2Frequency;
  b.SavedGain = s.Gain;
  b.SavedRsOn = s.RsOn;
  b.SavedRsFraction = s.RsFraction;
  b.SavedStimFilter = s.StimFilter;
  b.SavedCSlow = s.CSlow;
  b.SavedGSeries = s.GSeries;
}

void DoResetTempState() {
  // Reads from a copy, so the setters cannot change the saved values midway. CSlowRange, CSlow and
  // GSeries are not restored here; CSlow_VxNAuto restores those itself when it fails.
  const VxNBoardRecord b = BoardState_VxNBase;
  SetMux_VxNPanel(b.SavedMux);
  SetFilter1_VxNPanel(b.SavedFilter1);
  SetF2Frequency_VxNPanel(b.SavedF2Frequency);
  SetGain_VxNPanel(b.SavedGain);
  SetRsOn_VxNPanel(b.SavedRsOn);
  SetRsFraction_VxNPanel(b.SavedRsFraction);
  SetStimFilter_VxNPanel(b.SavedStimFilter);
  // Rs compensation is reapplied only after RsOn and RsFraction are both back, using the fraction
  // the state now holds.
  if (State_VxNTypes.RsOn) SetRsComp_VxNPanel(State_VxNTypes.RsFraction);
  BoardState_VxNBase.TempStateSaved = false;
}

// Mean AD units of the last half of 4800 samples of the current monitor.
double ImonUnits() {
  // 4800 samples at 20 µs take 96 ms; only the second half is averaged, so the settling after any
  // preceding change is left out.
  double interval = 20e-6;
  FlushCache_VelnorBoards();
  Sample_VxNAD(State_VxNTypes.IMonAdc, interval, DataArray, kHigh, 4800, false);
  double sum = 0.0;
  for (int32_t i = 2400; i < 4800; ++i) sum += DataArray[i];
  return sum / 2400.0;
}

bool AdjustVpOffset(double deadline) {
  VxNState& s = State_VxNTypes;
  const VxNScaleRecord& k = Scale_VxNScale;
  // A zero or non-finite DAC scale falls back to 10, so the tolerance stays finite.
  const double stimScale = s.StimDacScale != 0.0 && std::isfinite(s.StimDacScale) ? s.StimDacScale : 10.0;
  // With a scale of 10 the tolerance is 31.25 µV, and the persistent step is held between 31.25 µV
  // and 625 µV (20 × tolerance).
  const double tolerance = 0.0003125 / stimScale;
  double& step = BoardState_VxNBase.VpSearchStep;
  if (!std::isfinite(step) || step < tolerance) step = tolerance;
  if (step > 20.0 * tolerance) step = 20.0 * tolerance;
  // Error 19 before the division by VpOffsetScale below.
  if (!(k.VpOffsetScale != 0.0) || !std::isfinite(k.VpOffsetScale)) {
    Error_VxNError = 19;
    return false;
  }
  // The search range is the offsets that map to codes 0 and 4095. For example, zero 2048 and scale
  // 4096 give -0.5 to about 0.49976; min/max keep the order right for a negative scale.
  const double lo = -k.VpOffsetZero / k.VpOffsetScale;
  const double hi = (4095.0 - k.VpOffsetZero) / k.VpOffsetScale;
  Error_VxNError = 0;
  LinSearchRecord search;
  Init_LinSearch(std::min(lo, hi), std::max(lo, hi), step, tolerance, 200.0 * tolerance, search);
  double x = s.VpOffset;
  // Bounds the loop by the number of steps that span the range, so a search that never reports
  // Done still ends (returning false).
  const double maxSteps = std::fabs(hi - lo) / step;
  for (int32_t steps = 0;; ++steps) {
    if (CheckTimeout_VxNAuto && ElapsedSeconds() > deadline) {
      Error_VxNError = 18;
      return false;
    }
    if (steps > maxSteps) return false;
    const double units = ImonUnits();
    Next_LinSearch(x, units, search);
    // The panel takes the new x at once, so the next ImonUnits reading measures the offset
    // Next_LinSearch proposed. True is returned only when the search finished away from a limit.
    SetVpOffset_VxNPanel(x);
    if (search.Done) return !search.AtLimit;
  }
}

// The square wave around the holding level on StimDac, the response of
// MuxAdc into response; the amplitude halves while the response reaches
// 8 V. FALSE on an error, a passed deadline (18) or a response still at
// 8 V when half the amplitude would be under 4 DAC units.
bool AutoSample(double& amplitude, int16_t* response, int32_t n, int32_t cycles, double interval, double deadline) {
  // The returned amplitude is in volts at the amplifier and carries any halving. The caller's
  // array receives the response, while DataArray is overwritten with the stimulus.
  VxNState& s = State_VxNTypes;
  // The wave is a half-length block at +units/2, cycles + 1 pairs of -units and +units, and a half
  // block at -units/2, each block n points around holdUnits: n + 2n(cycles + 1) + n = 2n(cycles +
  // 2). For example, n = 50 and cycles = 10 give 1200 points.
  const int32_t points = 2 * n * (cycles + 2);
  if (n < 1 || cycles < 1 || points > kHigh + 1) {
    Error_VxNError = 19;
    return false;
  }
  const double scale = std::isfinite(s.StimDacScale) && s.StimDacScale != 0.0 ? s.StimDacScale : 10.0;
  double hold = s.VHold * scale;
  double a = amplitude * scale;
  // The deadline is moved earlier by one sweep's duration, so a sweep is never started that would
  // end after the real deadline.
  deadline -= interval * points;
  const int32_t holdUnits = VoltsToDacUnits_Tanq(s.StimDac, hold);
  for (;;) {
    if (Error_VxNError != 0) return false;
    if (CheckTimeout_VxNAuto && ElapsedSeconds() > deadline) {
      Error_VxNError = 18;
      return false;
    }
    double da = a;
    // a takes back whatever the conversion leaves in da, so the halving and the amplitude handed
    // back start from that value.
    const int32_t units = VoltsToDacUnits_Tanq(s.StimDac, da);
    a = da;
    int32_t k = 0;
    auto put = [&](int32_t count, int32_t value) {
      for (int32_t i = 0; i < count; ++i) DataArray[k++] = static_cast<int16_t>(std::clamp(value + holdUnits, -32768, 32767));
    };
    put(n, units / 2);
    for (int32_t c = 0; c <= cycles; ++c) {
      put(n, -units);
      put(n, units);
    }
    put(n, -(units / 2));
    // The last sample returns the DAC to the holding level after the sweep.
    DataArray[points - 1] = static_cast<int16_t>(holdUnits);
    double used = interval;
    FlushCache_VelnorBoards();
    StimAndSample_VxNAD(s.StimDac, s.MuxAdc, used, DataArray, points - 1, response, points - 1, points, false, true);
    double peak = 0.0;
    // Only the first 3n samples are checked: the start-up half block and the first pair, where the
    // largest transient is expected.
    for (int32_t i = 0; i < 3 * n && i < points; ++i)
      peak = std::max(peak, std::fabs(AdcUnitsToVolts_Tanq(s.MuxAdc, response[i])));
    // The search stops either when the peak is under 8 V (true) or when the amplitude cannot be
    // halved again above 4 DAC units (false). For example, 6 units still at 8 V gives 3 < 4, so
    // the result is false.
    if (peak < 8.0 || std::fabs(units) / 2.0 < 4.0) {
      amplitude = a / scale;
      return peak < 8.0;
    }
    a /= 2.0;
  }
}

// Sums of the cycles after the first into SumArray (and their averages),
// then the differences S[k] - S[k + n] for k < n.
void CycleSums(const int16_t* response, int32_t n, int32_t cycles, bool differences) {
  // Cycle 0 is skipped because it follows the start-up half step. Cycle c starts at index 2nc,
  // which falls on a +units block, so indices k < n lie in a high half cycle and k ≥ n in the low
  // half after it. With n = 50 and cycles = 10, the highest index read is 1099 of 1200.
  const int32_t width = std::min<int32_t>(2 * n, 402);
  for (int32_t k = 0; k < width; ++k) {
    int32_t sum = 0;
    for (int32_t c = 1; c <= cycles; ++c) sum += response[c * 2 * n + k];
    SumArray[k] = sum;
    // Integer division truncates toward zero; AvgArray is not used by the C-slow formulas.
    AvgArray[k] = static_cast<int16_t>(cycles > 0 ? sum / cycles : 0);
  }
  if (differences)
    for (int32_t k = 0; k < n && k + n < width; ++k) SumArray[k] -= SumArray[k + n];
}

double Volts(double units) { return AdcRealUnitsToVolts_Tanq(State_VxNTypes.MuxAdc, units); }

double DoDelta(const Run& r, int32_t start, int32_t len) {
  double sum = 0.0;
  // Sums the first-half-minus-second-half differences over len points from start, stopping before
  // index 402. The interval / (4 × amplitude) factor turns the summed volts into a charge per volt
  // of step.
  for (int32_t k = start; k < start + len && k + len < 402; ++k) sum += SumArray[k] - SumArray[k + len];
  return Volts(sum) * r.interval / (4.0 * r.amplitude);
}

double IntFromTo(const Run& r, int32_t start, int32_t len) {
  double sum = 0.0;
  for (int32_t k = start; k < start + len && k < 402; ++k) sum += SumArray[k];
  return Volts(sum) * r.interval / (4.0 * r.amplitude);
}

double GoodSampInt(double tau, double& delay) {
  // For example, tau 160 µs gives 40 µs and Filter1 2 (from 11 µs up); the floor is 5 µs. Filter1
  // is set before the delay is read, because CSlowFilterDelay_VxNAuto depends on it.
  double interval = std::max(tau / 4.0, 5e-6);
  const int32_t filter = interval >= 11e-6 ? 2 : 1;
  if (State_VxNTypes.Filter1 != filter) SetFilter1_VxNPanel(filter);
  delay = CSlowFilterDelay_VxNAuto();
  return interval;
}

void SampParams(double interval, double tauPoints, double delay, int32_t& t, int32_t& l) {
  // t is tau in whole samples (at least 1, and 1 for a non-finite input); l is the number of
  // samples skipped for the filter delay. For example, 40 µs interval, 160 µs tau and 59 µs delay
  // give t = 4, l = 2.
  t = std::max<int32_t>(1, static_cast<int32_t>(std::lround(std::isfinite(tauPoints) ? tauPoints : 1.0)));
  l = std::max<int32_t>(1, static_cast<int32_t>(delay / interval + 1.0));
}

double AssignCSlowValues(double dC, double dG, bool reset) {
  VxNState& s = State_VxNTypes;
  // A reset starts from zero, so the corrections become absolute values.
  double c = reset ? 0.0 : s.CSlow, g = reset ? 0.0 : s.GSeries;
  g += dG;
  c += dC;
  // The negated comparisons also replace NaN with the floors.
  if (!(g >= 1e-10)) g = 1e-10;
  if (!(c >= 5e-14)) c = 5e-14;
  // The values are the state's own first: with C-slow switched off (the
  // starting estimate) the setters keep them for the range restored after.
  s.GSeries = g;
  s.CSlow = c;
  SetGSeries_VxNPanel(g);
  SetCSlow_VxNPanel(c);
  // The resulting tau is read back from the state after the setters, as C/G in seconds.
  return s.GSeries > 0.0 ? s.CSlow / s.GSeries : 160e-6;
}

bool InitCSlow(Run& r, double& tau) {
  // Gets a first tau from a square wave with C-slow range 0. It returns false only when AutoSample
  // fails; if no estimate is found, true is still returned and tau keeps its last trial value.
  VxNState& s = State_VxNTypes;
  ++r.restarts;
  tau = 160e-6;
  const int32_t range = s.CSlowRange;
  SetCSlowRange_VxNPanel(0);
  const int32_t n = 50;
  bool ok = false;
  double tauPoints = 0.0;
  for (int32_t i = 0; i < 6 && !ok; ++i) {
    // Up to 6 tries rescale tau until the fitted time constant spans 3 to 10 samples. Above 10 the
    // interval doubles; below 3 it shrinks to 0.4 × unless it is already at the 5 µs floor. The
    // interval is capped at 4 ms.
    r.interval = std::min(GoodSampInt(tau, r.delay), 4e-3);
    // Samples passed to the fit as affected by the filter, about twice the filter delay.
    const int32_t m = static_cast<int32_t>(2.0 * r.delay / r.interval) + 1;
    if (!AutoSample(r.amplitude, StimArray, n, r.cycles, r.interval, r.deadline)) return false;
    CycleSums(StimArray, n, r.cycles, false);
    double amplitudeOut = 0.0, base = 0.0;
    ok = GetTauFromSquareWave_ADMeasure(m, n, r.cycles, r.interval, true, SumArray, tauPoints, amplitudeOut, base);
    if (!ok) continue;
    if (tauPoints > 10) {
      ok = false;
      tau *= 2.0;
    } else if (tauPoints < 3 && r.interval > 5e-6) {
      ok = false;
      tau *= 0.4;
    }
  }
  if (ok) {
    int32_t t = 1, l = 1;
    SampParams(r.interval, tauPoints, r.delay, t, l);
    // DoDelta(l, 2t) reads up to index l + 4t - 1, so this keeps the window inside the 50-point
    // half cycle.
    if (l + 4 * t < 50) {
      CycleSums(StimArray, n, r.cycles, true);
      const double estimate = DoDelta(r, l, 2 * t) * r.scale / 0.75;
      // G = C / (tauPoints × interval) makes C/G equal the fitted tau in seconds. For example, 4
      // points at 40 µs gives 160 µs.
      tau = AssignCSlowValues(estimate, estimate / tauPoints / r.interval, true);
    }
  }
  // AutoSample may have halved the amplitude; the next sweeps start from the configured one again.
  r.amplitude = s.AutoCSlowAmplitude;
  SetCSlowRange_VxNPanel(range);
  return true;
}

bool DoCSlow(Run& r) {
  VxNState& s = State_VxNTypes;
  r.amplitude = s.AutoCSlowAmplitude;
  double tau = 160e-6;
  // A first estimate is made only once per session of the board record; later calls start from the
  // present C/G.
  if (BoardState_VxNBase.CSlowStarted) {
    tau = s.GSeries > 0.0 ? s.CSlow / s.GSeries : 160e-6;
  } else {
    BoardState_VxNBase.CSlowStarted = true;
    if (!InitCSlow(r, tau)) return false;
  }
  r.restarts = 0;
  bool done = false;
  for (int32_t pass = 0; pass <= 10 && !done; ++pass) {
    r.interval = GoodSampInt(tau, r.delay);
    int32_t t = 1, l = 1;
    SampParams(r.interval, tau / r.interval, r.delay, t, l);
    // n = l + 4t covers every window below. Once it would exceed 50, one capped sweep is made and
    // the passes end without a correction.
    int32_t n = l + 4 * t;
    bool last = false;
    if (n > 50) {
      n = 50;
      last = true;
    }
    const bool ok = AutoSample(r.amplitude, StimArray, n, r.cycles, r.interval, r.deadline);
    // An error ends the run with false. A false from AutoSample without an error (response still
    // too large) only ends the passes.
    if (Error_VxNError != 0) return false;
    if (!ok || last) break;
    CycleSums(StimArray, n, r.cycles, true);
    const double d = DoDelta(r, l, t) * r.scale;
    const double i1 = IntFromTo(r, l, 4 * t) * r.scale;
    const double i2 = IntFromTo(r, l + 2 * t, 2 * t) * r.scale;
    const double dC = 1.235 * i1 - 0.392 * d - 0.469 * i2;
    const double dG = (2.995 * d - 0.418 * i1 + 1.84 * i2) / (t * r.interval);
    // With no present value the relative change counts as 1, so the correction is still applied.
    const double relC = s.CSlow > 0.0 ? std::fabs(dC / s.CSlow) : 1.0;
    const double relG = s.GSeries > 0.0 ? std::fabs(dG / s.GSeries) : 1.0;
    // A correction larger than the present value, or NaN, discards the values and restarts from a
    // new estimate.
    if (!(relC <= 1.0) || !(relG <= 1.0)) {
      if (!InitCSlow(r, tau)) return false;
    } else {
      tau = AssignCSlowValues(dC, dG, false);
    }
    if (r.restarts > 3) break;
    // The first three passes need both changes under 2%, later passes under 10%.
    const double tolerance = pass <= 2 ? 0.02 : 0.1;
    if (relC < tolerance && relG < tolerance) done = true;
  }
  return done;
}

// ---- C-fast ----

// The response of n points per half cycle to a 10 mV square wave, per
// volt and per unit of current gain; FALSE on an error.
bool GetFunction(double interval, double& amplitude, int32_t n, int32_t cycles, float* f, double deadline) {
  // Returns AutoSample's result; when that is false without an error, f is still filled from the
  // last sweep.
  VxNState& s = State_VxNTypes;
  if (!(interval > 0.0) || !std::isfinite(interval)) {
    Error_VxNError = 19;
    return false;
  }
  const bool ok = AutoSample(amplitude, StimArray, n, cycles, interval, deadline);
  if (Error_VxNError != 0) return false;
  CycleSums(StimArray, n, cycles, false);
  // A MuxAdc outside 0..21 uses the entry for 0 rather than reading past the table.
  const double a = AdcUnitsPerVolt_TanqBase[s.MuxAdc >= 0 && s.MuxAdc < 22 ? s.MuxAdc : 0];
  const double d = a * amplitude * s.CurrentGain * 2.0 * cycles;
  for (int32_t k = 0; k < 16; ++k)
    f[k] = static_cast<float>(d != 0.0 ? (SumArray[k + n] - SumArray[k]) / d : 0.0);
  return ok;
}

int32_t TauRow() {
  // One row per 0.5 µs of CFastTau: 2 µs gives row 3, and anything under 0.75 µs gives row 0.
  const long r = std::lround(State_VxNTypes.CFastTau * 2e6) - 1;
  return static_cast<int32_t>(std::clamp<long>(r, 0, 15));
}

// Moves what the corrections drive below zero from one component into
// the other; neither ends below 0.
void SetCFastPair(double c1, double c2) {
  // For example, c1 = 1 pF and c2 = -0.3 pF become 0.7 pF and 0; c1 = -0.2 pF and c2 = 1 pF become
  // 0 and 0.8 pF.
  if (c1 >= 0.0 && c2 < 0.0) {
    c1 += c2;
    c2 = 0.0;
    if (c1 < 0.0) c1 = 0.0;
  }
  if (c1 < 0.0) {
    c2 += c1;
    c1 = 0.0;
    if (c2 < 0.0) c2 = 0.0;
  }
  SetCFast1_VxNPanel(c1);
  SetCFast2_VxNPanel(c2);
}

void SetAmpsAndTau(double deadline, int32_t cycles, int32_t& block, int32_t& filter, bool& ok, bool& converged,
                   bool adjustTau) {
  VxNState& s = State_VxNTypes;
  double amplitude = 0.010;
  const int32_t kept = block;
  const int32_t r = TauRow();
  float f[16] = {};
  // Each table block starts with the sampling interval, followed by three 16 × 16 matrices at
  // offsets 1, 257 and 513 that map the measured response f onto corrections of CFast1, CFast2 and
  // CFastTau.
  ok = GetFunction(CFastTable_VxNAuto[block * kBlock_CFastTable], amplitude, 16, cycles, f, deadline);
  if (Error_VxNError != 0) return;
  const double old1 = s.CFast1, old2 = s.CFast2, oldTau = s.CFastTau;
  // A failed sweep, or an amplitude halved below 9 mV, marks the step unconverged; with Filter1 at
  // 1, the sweep is redone with Filter1 2 and block 0.
  if (!ok || amplitude < 0.009) {
    converged = false;
    if (filter == 1) {
      SetFilter1_VxNPanel(2);
      block = 0;
      ok = GetFunction(CFastTable_VxNAuto[0], amplitude, 16, cycles, f, deadline);
      if (Error_VxNError != 0) return;
    }
  } else {
    converged = true;
    ok = true;
  }
  const float* t = CFastTable_VxNAuto + block * kBlock_CFastTable;
  float dC1 = 0.0f, dC2 = 0.0f, dTau = 0.0f;
  for (int32_t k = 0; k < 16; ++k) {
    dC1 += t[1 + 16 * r + k] * f[k];
    dC2 += t[257 + 16 * r + k] * f[k];
    dTau += t[513 + 16 * r + k] * f[k];
  }
  if (!std::isfinite(dC1) || !std::isfinite(dC2) || !std::isfinite(dTau)) {
    Error_VxNError = 19;
    ok = false;
    return;
  }
  if (adjustTau && ok) {
    // The tau correction is scaled by the CFast2 size, clamped to ±2.5 and multiplied by 0.3 µs,
    // so one call moves tau at most 0.75 µs, never below 1.5 µs.
    const double x = std::clamp(dTau / (std::fabs(s.CFast2) + 2e-13), -2.5, 2.5);
    SetCFastTau_VxNPanel(std::max(s.CFastTau - 3e-7 * x, 1.5e-6));
  }
  SetCFastPair(s.CFast1 - dC1, s.CFast2 - dC2);
  if (converged)
    converged = std::fabs((old1 + old2) - (s.CFast1 + s.CFast2)) < 1e-13 && std::fabs(oldTau - s.CFastTau) < 1e-6;
  // The block and the filter are restored, so each call starts from the caller's settings.
  block = kept;
  if (s.Filter1 != filter) SetFilter1_VxNPanel(filter);
}

bool CFastLookup() {
  VxNState& s = State_VxNTypes;
  // Any setup kept by CSlow_VxNAuto is undone before the state is saved.
  ResetTempState_VxNAuto();
  const double deadline = ElapsedSeconds() + TimeoutCFast_VxNBase;
  Error_VxNError = 0;
  const VxNState saved = s;
  SetRsOn_VxNPanel(false);
  SetRsFraction_VxNPanel(0.0);
  SetMux_VxNPanel(14);
  SetStimFilter_VxNPanel(0);
  SetGain_VxNPanel(0);
  if (s.Filter1 != 1 && s.Filter1 != 2) SetFilter1_VxNPanel(1);
  int32_t filter = s.Filter1;
  // Filter1 2 uses block 0; otherwise Range 2 uses block 2 and other ranges block 1.
  int32_t block = filter == 2 ? 0 : s.Range == 2 ? 2 : 1;
  // With n = 16, 4800 / 32 - 2 = 148, so cycles is 40.
  const int32_t cycles = MaxCycles_VxNAuto(16, 40);
  // On the first lookup the converged count starts at 0 with up to 20 passes; later it starts at 1
  // with 10 passes. Converged steps need not be consecutive.
  int32_t converged = 1, allowed = 10;
  if (!BoardState_VxNBase.CFastLookupStarted) {
    converged = 0;
    allowed = 20;
    BoardState_VxNBase.CFastLookupStarted = true;
  }
  bool ok = true;
  for (int32_t pass = 1;; ++pass) {
    bool step = false;
    SetAmpsAndTau(deadline, cycles, block, filter, ok, step, true);
    if (Error_VxNError != 0) break;
    if (step) ++converged;
    if (converged > 2 || pass >= allowed) break;
  }
  if (Error_VxNError == 0) {
    bool step = false;
    // A last step corrects the capacitances without moving tau.
    SetAmpsAndTau(deadline, cycles, block, filter, ok, step, false);
  }
  if (Error_VxNError != 0) {
    ok = false;
    SetCFast1_VxNPanel(saved.CFast1);
    SetCFast2_VxNPanel(saved.CFast2);
  }
  SetFilter1_VxNPanel(saved.Filter1);
  SetF2Frequency_VxNPanel(saved.F2Frequency);
  SetRsOn_VxNPanel(saved.RsOn);
  SetRsFraction_VxNPanel(saved.RsFraction);
  SetMux_VxNPanel(saved.Mux);
  SetGain_VxNPanel(saved.Gain);
  SetStimFilter_VxNPanel(saved.StimFilter);
  if (ok && converged > 2) return true;
  if (Error_VxNError == 0) Error_VxNError = 19;
  return false;
}

// The charge of the compensated transient per volt (farad) over len
// points after the step.
bool DeltaIntegral(int32_t len, double deadline, double& d) {
  // n = 1 + 2 × len points per half, 10 cycles at 5 µs. DoDelta uses the amplitude AutoSample
  // returns, so a halved amplitude is accounted for.
  VxNState& s = State_VxNTypes;
  Run r;
  r.amplitude = 0.010;
  r.interval = 5e-6;
  const int32_t n = 1 + 2 * len;
  if (!AutoSample(r.amplitude, StimArray, n, 10, r.interval, deadline)) {
    if (Error_VxNError == 0) Error_VxNError = 19;
    return false;
  }
  CycleSums(StimArray, n, 10, true);
  d = s.CurrentGain != 0.0 ? DoDelta(r, 1, len) / 10.0 / s.CurrentGain : 0.0;
  return std::isfinite(d);
}

bool DoCFastOnce(double threshold, double deadline, int32_t w2, int32_t wt) {
  VxNState& s = State_VxNTypes;
  // Up to 6 rounds add the residual to CFast2, moving any shortfall into CFast1 when CFast2 would
  // go negative, and stop once |d| is under the threshold.
  for (int32_t i = 0; i < 6; ++i) {
    double d = 0.0;
    if (!DeltaIntegral(w2, deadline, d)) return false;
    if (s.CFast2 + d >= 0.0) {
      SetCFast2_VxNPanel(s.CFast2 + d);
    } else {
      SetCFast1_VxNPanel(s.CFast1 + s.CFast2 + d);
      SetCFast2_VxNPanel(0.0);
    }
    if (std::fabs(d) < threshold) break;
  }
  double best = 1e20, bestTau = s.CFastTau;
  bool found = false;
  // Each tau step is tried and the one with the smallest residual over wt points is kept. bestTau
  // is read back from the state, so it is the value the panel accepted; with no steps, found stays
  // false.
  for (double tau : Scale_VxNScale.CFastTauSteps) {
    SetCFastTau_VxNPanel(tau);
    double d = 0.0;
    if (!DeltaIntegral(wt, deadline, d)) return false;
    d = std::fabs(d);
    if (d < best) {
      best = d;
      bestTau = s.CFastTau;
      found = true;
    }
  }
  SetCFastTau_VxNPanel(bestTau);
  return found;
}

bool CFastComputed() {
  VxNState& s = State_VxNTypes;
  ResetTempState_VxNAuto();
  const double deadline = ElapsedSeconds() + TimeoutCFast_VxNBase;
  Error_VxNError = 0;
  const VxNState saved = s;
  struct Params {
    double threshold;
    int32_t gain, w2, wt;
  };
  // Indexed by Range 0..2. Inside this function kHigh names the table here, hiding the buffer-size
  // constant.
  static constexpr Params kLow[3] = {{1e-13, 5, 7, 2}, {2e-14, 3, 7, 2}, {1e-14, 0, 7, 2}};
  static constexpr Params kHigh[3] = {{1e-12, 4, 9, 3}, {2e-13, 1, 9, 3}, {1e-13, 0, 9, 3}};
  // Returns before any setting is changed, so nothing needs restoring.
  if (s.Range > 2) return false;
  const Params p = s.CFastHigh ? kHigh[s.Range] : kLow[s.Range];
  SetGain_VxNPanel(p.gain);
  SetFilter1_VxNPanel(1);
  SetMux_VxNPanel(14);
  SetStimFilter_VxNPanel(0);
  SetRsOn_VxNPanel(false);
  bool ok = DoCFastOnce(p.threshold, deadline, p.w2, p.wt);
  // The second run starts from the first run's values.
  if (Error_VxNError == 0) ok = DoCFastOnce(p.threshold, deadline, p.w2, p.wt);
  if (Error_VxNError != 0) {
    SetCFast1_VxNPanel(saved.CFast1);
    SetCFast2_VxNPanel(saved.CFast2);
  }
  SetFilter1_VxNPanel(saved.Filter1);
  SetF2Frequency_VxNPanel(saved.F2Frequency);
  SetGain_VxNPanel(saved.Gain);
  SetMux_VxNPanel(saved.Mux);
  SetStimFilter_VxNPanel(saved.StimFilter);
  SetRsOn_VxNPanel(saved.RsOn);
  if (!ok || Error_VxNError != 0) {
    // A timeout keeps code 18; every other failure becomes 19.
    if (Error_VxNError != 18) Error_VxNError = 19;
    return false;
  }
  return true;
}

}  // namespace

bool CFast_VxNAuto() {
  SetWaitCursor_Mouse();
  // The table lookup is used only for the low C-fast range with the table file loaded; otherwise
  // the capacitance is computed from measured transients.
  const bool ok = !State_VxNTypes.CFastHigh && CFastFileLoaded_VxNInit ? CFastLookup() : CFastComputed();
  Flush_VxNPanel();
  return ok;
}


bool CSlow_VxNAuto(bool keep) {
  VxNState& s = State_VxNTypes;
  SetWaitCursor_Mouse();
  Run r;
  r.deadline = ElapsedSeconds() + s.AutoTimeout;
  Error_VxNError = 0;
  // 50 points per half allow 46 cycles; the result, at least 1, is also written back as the stored
  // cycle count.
  s.AutoCSlowCycles = static_cast<int16_t>(std::max<int32_t>(1, MaxCycles_VxNAuto(50, s.AutoCSlowCycles)));
  r.cycles = s.AutoCSlowCycles;
  CopyTempState();
  SetRsOn_VxNPanel(false);
  SetRsFraction_VxNPanel(0.0);
  SetMux_VxNPanel(14);
  SetStimFilter_VxNPanel(1);
  SetGain_VxNPanel(s.Range == 0 ? 5 : s.Range == 1 ? 2 : 0);
  if (s.CSlowRange == 0)
    SetCSlowRange_VxNPanel(s.Range == 2 || (!s.CFastHigh && s.CSlow <= 80e-12) ? 2 : 3);
  // A zero current gain leaves scale at 0, which skips DoCSlow and ends with error 19.
  r.scale = s.CurrentGain != 0.0 ? 1.0 / (r.cycles * s.CurrentGain) : 0.0;
  const bool done = r.scale != 0.0 && DoCSlow(r);
  if (Error_VxNError == 0 && keep) {
    // With keep and no error, the measurement setup stays; the next ResetTempState_VxNAuto
    // restores it from the snapshot.
    BoardState_VxNBase.TempStateSaved = true;
  } else {
    if (!done) {
      const VxNBoardRecord& b = BoardState_VxNBase;
      // The state fields are set before the setters, as in AssignCSlowValues.
      s.CSlow = b.SavedCSlow;
      s.GSeries = b.SavedGSeries;
      SetCSlowRange_VxNPanel(b.SavedCSlowRange);
      SetGSeries_VxNPanel(b.SavedGSeries);
      SetCSlow_VxNPanel(b.SavedCSlow);
    }
    DoResetTempState();
  }
  if (!done && Error_VxNError == 0) Error_VxNError = 19;
  Flush_VxNPanel();
  return done;
}

// When false, the deadline checks in AdjustVpOffset, AutoSample and GLeak_VxNAuto are skipped.
bool CheckTimeout_VxNAuto = true;

void InitModule_VxNAuto() {
  CheckTimeout_VxNAuto = true;
  InitTempState_VxNAuto();
}

void ResetTempState_VxNAuto() {
  if (BoardState_VxNBase.TempStateSaved) DoResetTempState();
}

void InitTempState_VxNAuto() {
  BoardState_VxNBase.TempStateSaved = false;
  BoardState_VxNBase.VpSearchStep = 0.001;
  CopyTempState();
}

double CSlowFilterDelay_VxNAuto() { return State_VxNTypes.Filter1 == 1 ? 32e-6 : 59e-6; }

int32_t MaxCycles_VxNAuto(int32_t n, int32_t cycles) {
  if (n < 1) return 0;
  // Fits 2n(cycles + 2) points into 4800: n = 200 allows 10 cycles, n = 50 allows 46. An n under 1
  // gives 0.
  return std::min(4800 / (2 * n) - 2, cycles);
}

double Sample_VxNAuto(int32_t adc, int32_t count, bool qMuxAdc) {
  // Drops the first 10 and last 2 samples: count 500 gives 400 samples and 388 averaged; a count
  // of 4 or less gives 16 samples and 4 averaged.
  const int32_t n = std::clamp(count + 12, 16, 400);
  double interval = 100e-6;
  FlushCache_VelnorBoards();
  Sample_VxNAD(adc, interval, DataArray, n - 1, n, qMuxAdc);
  double sum = 0.0;
  for (int32_t i = 10; i <= n - 3; ++i) sum += DataArray[i];
  double units = sum / (n - 12);
  if (qMuxAdc) units += GetMuxAdcOffset_VxNPanel();
  return AdcRealUnitsToVolts_Tanq(adc, units);
}

namespace {

// The full search: at output gain index 0, then at the user's gain.
bool DoVpOffset(double deadline) {
  // Searches at output gain 0 first, then at the user's gain only if the first search succeeded.
  // Filter1, Mux, F2 and GLeak are restored afterwards, and the offset is restored on failure.
  VxNState& s = State_VxNTypes;
  const uint8_t filter1 = s.Filter1, gain = s.Gain, mux = s.Mux;
  const double f2 = s.F2Frequency, vpOffset = s.VpOffset, gLeak = s.GLeak;
  SetGLeak_VxNPanel(0.0);
  SetGain_VxNPanel(0);
  SetFilter1_VxNPanel(2);
  SetMux_VxNPanel(14);
  SetVHold_VxNPanel(-s.VLiquidJunction);
  // The step is evaluated after each gain change, so it follows whatever CurrentGain the gain
  // setter leaves. AdjustVpOffset then clamps it to its tolerance range.
  auto step = [&]() { return s.CurrentGain != 0.0 ? 2.0e7 / s.CurrentGain : 0.001; };
  BoardState_VxNBase.VpSearchStep = step();
  bool ok = AdjustVpOffset(deadline);
  if (gain != 0) {
    SetGain_VxNPanel(gain);
    if (ok) {
      BoardState_VxNBase.VpSearchStep = step();
      ok = AdjustVpOffset(deadline);
    }
  }
  SetMux_VxNPanel(mux);
  SetFilter1_VxNPanel(filter1);
  SetF2Frequency_VxNPanel(f2);
  SetGLeak_VxNPanel(gLeak);
  if (!ok) SetVpOffset_VxNPanel(vpOffset);
  return ok;
}

}  // namespace

bool VpOffset_VxNAuto() {
  SetWaitCursor_Mouse();
  ResetTempState_VxNAuto();
  const bool ok = DoVpOffset(ElapsedSeconds() + TimeoutOffset_VxNBase);
  // Recorded for the minimum spacing Search_VxNAuto enforces.
  BoardState_VxNBase.VpSearchTime = ElapsedSeconds();
  Flush_VxNPanel();
  return ok;
}

bool Search_VxNAuto() {
  VxNState& s = State_VxNTypes;
  const double now = ElapsedSeconds();
  // Within SearchModeDelay seconds of the last search it returns false without touching anything.
  if (BoardState_VxNBase.VpSearchTime + s.SearchModeDelay > now) return false;
  ResetTempState_VxNAuto();
  const double deadline = now + TimeoutOffset_VxNBase;
  Error_VxNError = 0;
  SetWaitCursor_Mouse();
  const uint8_t filter1 = s.Filter1, mux = s.Mux;
  const double f2 = s.F2Frequency, vpOffset = s.VpOffset, gLeak = s.GLeak;
  SetGLeak_VxNPanel(0.0);
  SetFilter1_VxNPanel(2);
  SetMux_VxNPanel(14);
  SetVHold_VxNPanel(-s.VLiquidJunction);
  // Starts with eight times the last step, which AdjustVpOffset caps at 20 × tolerance.
  BoardState_VxNBase.VpSearchStep *= 8.0;
  const bool ok = AdjustVpOffset(deadline);
  SetMux_VxNPanel(mux);
  SetFilter1_VxNPanel(filter1);
  SetF2Frequency_VxNPanel(f2);
  SetGLeak_VxNPanel(gLeak);
  if (!ok) {
    SetVpOffset_VxNPanel(vpOffset);
    // The full search runs with the same deadline; the returned value still reflects only the
    // quick search.
    DoVpOffset(deadline);
  }
  BoardState_VxNBase.VpSearchTime = ElapsedSeconds();
  Flush_VxNPanel();
  return ok;
}

bool GLeak_VxNAuto() {
  VxNState& s = State_VxNTypes;
  ResetTempState_VxNAuto();
  SetWaitCursor_Mouse();
  const double deadline = ElapsedSeconds() + TimeoutGLeak_VxNBase;
  Error_VxNError = 0;
  const double gLeak = s.GLeak, f2 = s.F2Frequency;
  const uint8_t filter1 = s.Filter1, mux = s.Mux;
  SetMux_VxNPanel(14);
  SetFilter1_VxNPanel(2);
  const double scale = s.StimDacScale;
  // ±10 mV around VHold: 2400 samples low, then 2400 high, at 60 µs per sample (288 ms in total).
  double lo = (s.VHold - 0.01) * scale, hi = (s.VHold + 0.01) * scale;
  const int32_t loUnits = VoltsToDacUnits_Tanq(s.StimDac, lo);
  const int32_t hiUnits = VoltsToDacUnits_Tanq(s.StimDac, hi);
  for (int32_t i = 0; i < 4800; ++i) StimArray[i] = static_cast<int16_t>(i < 2400 ? loUnits : hiUnits);
  bool ok = false;
  for (int32_t pass = 0; pass < 2; ++pass) {
    SetWaitCursor_Mouse();
    if (CheckTimeout_VxNAuto && ElapsedSeconds() > deadline) {
      Error_VxNError = 18;
      continue;
    }
    double interval = 60e-6;
    FlushCache_VelnorBoards();
    StimAndSample_VxNAD(s.StimDac, s.IMonAdc, interval, StimArray, 4799, DataArray, 4799, 4800, false, false);
    // Puts the DAC back at the holding level after the sweep.
    SetVHold_VxNPanel(s.VHold);
    double sumHi = 0.0, sumLo = 0.0;
    // Only the last 1200 samples of each half are averaged, after settling.
    for (int32_t i = 3600; i < 4800; ++i) sumHi += DataArray[i];
    for (int32_t i = 1200; i < 2400; ++i) sumLo += DataArray[i];
    const double iHi = AdcRealUnitsToVolts_Tanq(s.IMonAdc, sumHi / 1200.0);
    const double iLo = AdcRealUnitsToVolts_Tanq(s.IMonAdc, sumLo / 1200.0);
    // dv uses lo and hi as the conversions left them, so quantisation of the steps is included.
    const double dv = scale != 0.0 ? (hi - lo) / scale : 0.0;
    const double g = dv != 0.0 && s.CurrentGain != 0.0 ? (iHi - iLo) / dv / s.CurrentGain : 0.0;
    // Each pass adds its residual to GLeak, and the second pass measures what the first left. The
    // result comes from the last pass, and a timed-out pass leaves it false.
    ok = std::isfinite(g) && g < 1e-8;
    if (std::isfinite(g)) SetGLeak_VxNPanel(s.GLeak + g);
  }
  SetMux_VxNPanel(mux);
  SetFilter1_VxNPanel(filter1);
  SetF2Frequency_VxNPanel(f2);
  if (!ok) {
    if (Error_VxNError == 0) Error_VxNError = 19;
    SetGLeak_VxNPanel(gLeak);
  }
  Flush_VxNPanel();
  return ok;
}

double Measure50HzNoise_VxNAuto() {
  const VxNState& s = State_VxNTypes;
  double variance = 0.0, slowVariance = 0.0;
  MeasureVariance_VxNAuto(s.IMonAdc, 100e-6, variance, slowVariance, 0);
  // Returns 0 for a zero gain or a negative or NaN variance.
  if (s.CurrentGain == 0.0 || !(slowVariance >= 0.0)) return 0.0;
  return AdcRealUnitsToVolts_Tanq(s.IMonAdc, std::sqrt(slowVariance)) / s.CurrentGain;
}

namespace {

// One step response with the present Rs fraction: FALSE without a peak
// after the first sample, without a return to zero in the half cycle, or
// on an error; overshoot when the undershoot beyond 4 x the noise exceeds
// threshold x the peak.
bool MeasureRsComp(double threshold, double deadline, bool& overshoot) {
  // 200 points at 5 µs, with at most 10 cycles.
  VxNState& s = State_VxNTypes;
  constexpr int32_t n = 200;
  const int32_t cycles = std::max<int32_t>(1, MaxCycles_VxNAuto(n, s.AutoCSlowCycles));
  double amplitude = s.AutoCSlowAmplitude;
  if (!AutoSample(amplitude, StimArray, n, cycles, 5e-6, deadline) || Error_VxNError != 0) return false;
  AverageCycles_ADMeasure(n, cycles, StimArray, SumArray, AvgArray);
  double base = 0.0;
  // The baseline is the mean of samples 159..198 of the averaged cycle (as AverageCycles_ADMeasure
  // fills AvgArray), truncated; the noise is the RMS of the same window after the baseline is
  // removed.
  for (int32_t j = 159; j <= 198; ++j) base += AvgArray[j];
  base = std::trunc(base / 40.0);
  int32_t a[n];
  double squares = 0.0;
  for (int32_t j = 0; j < n; ++j) a[j] = std::clamp<int32_t>(AvgArray[j] - static_cast<int32_t>(base), -32768, 32767);
  for (int32_t j = 159; j <= 198; ++j) squares += static_cast<double>(a[j]) * a[j];
  const double noise = std::sqrt(squares / 40.0);
  int32_t peak = 0;
  for (int32_t j = 1; j < n; ++j)
    if (a[j] > a[peak]) peak = j;
  if (peak == 0) return false;
  int32_t j = peak;
  while (j < n - 1 && a[j] > 0) ++j;
  if (j >= n - 1) return false;
  int32_t minimum = a[j];
  for (; j < n; ++j) minimum = std::min(minimum, a[j]);
  // For example, peak 1000, noise 5 and threshold 0.05 count as overshoot when the minimum is
  // below -70.
  overshoot = (-minimum - 4.0 * noise) > threshold * a[peak];
  return true;
}

}  // namespace

bool RsComp_VxNAuto(double threshold, double backOff) {
  VxNState& s = State_VxNTypes;
  // Mode 2 is refused without changes.
  if (s.Mode == 2) return false;
  const uint8_t cSlowRange = s.CSlowRange, stimFilter = s.StimFilter, mux = s.Mux;
  const double fraction = s.RsFraction;
  const int32_t correction = s.RsCorrectionMode;
  const int32_t mode = GetRsMode_VxNPanel(s.RsTau);
  SetCSlowRange_VxNPanel(0);
  SetStimFilter_VxNPanel(0);
  SetMux_VxNPanel(14);
  if (mode == 0) SetRsMode_VxNPanel(2);
  SetRsCorrection_VxNPanel(0.4, 0.4, 0);
  // The fraction rises by 0.04 while there is no overshoot and falls on overshoot. Each reversal
  // halves the step while it is above 0.011 (0.04, 0.02, 0.01); the next reversal at 0.01 ends the
  // search, setting the fraction to the present one minus backOff.
  double step = 0.04;
  bool first = true, done = false, failed = false, last = false;
  int32_t passes = 0;
  Error_VxNError = 0;
  const double deadline = ElapsedSeconds() + TimeoutRsComp_VxNBase;
  do {
    ++passes;
    bool overshoot = false;
    failed = !MeasureRsComp(threshold, deadline, overshoot) || Error_VxNError != 0;
    if (failed) break;
    step = overshoot ? -std::fabs(step) : std::fabs(step);
    if (first) {
      first = false;
    } else if (overshoot != last) {
      if (std::fabs(step) > 0.011) step /= 2.0;
      else done = true;
    }
    const double next = done ? s.RsFraction - backOff : s.RsFraction + step;
    last = overshoot;
    SetRsComp_VxNPanel(next);
  } while (!done && !failed && passes <= 25);
  if (failed) {
    SetRsMode_VxNPanel(mode);
    SetRsComp_VxNPanel(fraction);
  } else if (mode != 0 && GetRsMode_VxNPanel(s.RsTau) != mode) {
    SetRsMode_VxNPanel(mode);
  }
  // Re-enables correction at the new fraction only when the saved correction mode was nonzero.
  if (correction != 0) SetRsCorrection_VxNPanel(s.RsFraction, s.RsFraction, 1);
  SetMux_VxNPanel(mux);
  SetStimFilter_VxNPanel(stimFilter);
  SetCSlowRange_VxNPanel(cSlowRange);
  Flush_VxNPanel();
  return done;
}

void MeasureVariance_VxNAuto(int32_t adc, double interval, double& variance, double& slowVariance, int32_t muxInput) {
  // Undoes any kept C-slow setup before selecting the mux input.
  ResetTempState_VxNAuto();
  SetQMuxAdc_VxNPanel(muxInput);
  FlushCache_VelnorBoards();
  Variance_ADMeasure(adc, interval, variance, slowVariance);
}

double MeasureNoise_VxNAuto() {
  const VxNState& s = State_VxNTypes;
  double variance = 0.0, slowVariance = 0.0;
  MeasureVariance_VxNAuto(s.IMonAdc, 100e-6, variance, slowVariance, 0);
  // Like the 50 Hz reading, but from the total variance.
  if (s.CurrentGain == 0.0 || !(variance >= 0.0)) return 0.0;
  return AdcRealUnitsToVolts_Tanq(s.IMonAdc, std::sqrt(variance)) / s.CurrentGain;
}

double ReadImon_VxNAuto(int32_t count) {
  const VxNState& s = State_VxNTypes;
  // A zero gain returns 0 rather than dividing.
  if (s.CurrentGain == 0.0) return 0.0;
  return Sample_VxNAuto(s.IMonAdc, count, false) / s.CurrentGain;
}

double ReadVmon_VxNAuto(int32_t count) {
  VxNState& s = State_VxNTypes;
  // Without an internal Vmon, the potential is read through mux input 10 and divided by
  // -StimDacScale; the mux is switched only when needed.
  if (IsVexaNN_VxNBase || s.HasInternalVmon) return Sample_VxNAuto(s.VMonAdc, count, false) * s.VmonFactor - s.VmonOffset;
  const int32_t mux = s.Mux;
  if (mux != 10) SetMux_VxNPanel(10);
  const double v = s.StimDacScale != 0.0 ? Sample_VxNAuto(s.MuxAdc, count, true) / -s.StimDacScale : 0.0;
  if (mux != 10) SetMux_VxNPanel(mux);
  return v;
}

bool SetModeGently_VxNAuto(int32_t mode) {
  VxNState& s = State_VxNTypes;
  ResetTempState_VxNAuto();
  if (mode == 2) {
    // The gain is set to 0 before moving up a range and to 5 after moving down. The holding
    // current is read before the mode changes.
    const int32_t target = s.Range == 0 && s.HasCCHighGains ? 0 : 1;
    if (s.Range < target) {
      SetGain_VxNPanel(0);
      SetRange_VxNPanel(target);
    } else if (s.Range > target) {
      SetRange_VxNPanel(target);
      SetGain_VxNPanel(5);
    }
    s.CCIHold = ReadImon_VxNAuto(500);
  } else {
    double v = ReadVmon_VxNAuto(500);
    // A reading outside -0.2..0.1 V is discarded, and the rest is rounded to 2 mV: -0.0613 gives
    // -0.062. Every path returns true.
    if (!(v >= -0.2 && v <= 0.1)) v = 0.0;
    s.VHold = std::round(v / 0.002) * 0.002;
  }
  SetMode_VxNPanel(mode);
  return true;
}
