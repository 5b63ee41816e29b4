// The calibration side of LockInCalc: the checks that decide whether a
// calibration fits a series, the segment search of the computation, the
// measured calibration and PL phase runs, the PL factors, the
// series-resistance compensation and the filter models.
#include <cmath>
#include <cstdio>

#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInVxN.h"
#include "measure/ChirpReal.h"
#include "protocols/ProtRun.h"
#include "records/LockIn.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Multiplies a result in radians into degrees; the PL phase and every filter model below return
// degrees through it.
constexpr double kDeg = 180.0 / kPi;

// Binds LockInPtr_LockInCalc to the LockIn record of Settings_Setup the first time it is found
// NIL, so every function here can use the settings without checking the pointer itself.
LockInSettings& L() {
  if (!LockInPtr_LockInCalc) LockInPtr_LockInCalc = &Settings_Setup.LockIn;
  return *LockInPtr_LockInCalc;
}

StimSegment* SegmentAt(StimChannel* channel, int32_t k) {
  if (!channel || k < 1 || k > Entries_Tree(channel)) return nullptr;
  return static_cast<StimSegment*>(Get_Tree(channel, k));
}

// Asks for a recalculation of the PL phase (2) only when nothing is pending, so a PL-phase run
// already under way (1) keeps its value; SetupPWLinear_LockInCalc reads 2 as recalculate and go
// on.
void RequestPLPhase() {
  if (PLPhaseComp_LockInCalc == 0) PLPhaseComp_LockInCalc = 2;
}

// Points per cycle: the stimulus cycle over the sample interval, rounded; 0 for a non-positive
// interval or a result outside the int32 range. Example: cycle 1 ms at 10 µs gives 100.
int32_t PointsPerCycle(Stimulation* sequence, StimChannel* stimulus) {
  const double interval = sequence->SampleInterval;
  const double n = interval > 0.0 ? std::round(GetLockInCycle_LockIn(stimulus) / interval) : 0.0;
  return std::fabs(n) < 2.0e9 ? static_cast<int32_t>(n) : 0;
}

// The frequency in whole Hz, 0 for a cycle that is not positive; a 1 ms cycle gives 1000.
long RoundedHz(double cycle) { return cycle > 0.0 ? std::lround(1.0 / cycle) : 0; }

}  // namespace

bool ValidSeries_LockInCalc(Stimulation* sequence, StimChannel* stimulus, StimChannel* input,
                            void* amplifierRecord, bool valuesKnown, bool silent, int32_t amplIndex) {
  LockInSettings& s = L();
  CriticalParams& cp = CriticalParams_LockInCalc;
  // With mode 0, a stimulus with neither flag set, or a calibration run in progress, the series
  // passes with no check at all.
  if (s.LockIn_LMode == 0 || (!stimulus->ChanFlag1 && !stimulus->ChanFlag2) || CalibrationFlag_LockInCalc)
    return true;
  // Assumed valid and cleared below when the measured calibration's cycle differs from the
  // stimulus's.
  cp.measuredValid = true;
  const int32_t n = PointsPerCycle(sequence, stimulus);
  const double cycle = GetLockInCycle_LockIn(stimulus);
  // A recorded stimulus trace is accepted only under calibration 2; otherwise VChannel is reset to
  // 0 and the series is refused.
  if (stimulus->VChannel > 0) {
    if (s.LockIn_Calibration != 2) {
      stimulus->VChannel = 0;
      Beep_Alert();
      OK_Alert("\"Stimulus trace\" allowed only with manual calibration.");
      return false;
    }
    // n of 0 passes this test, since 0 % 4 is 0.
    if (n % 4 != 0) {
      Beep_Alert();
      OK_Alert("\"Stimulus trace\" requires that points-per-cycle is a multiple of 4.");
      return false;
    }
  }
  // The calculated calibration is void when its interval gives another n or its cycle is off by
  // 1e-6 s or more. Example: calculatedCycle 1 ms over 10 µs gives 100, so a series with n = 200
  // invalidates it. A changed cycle also voids the PL factors and requests a new PL phase.
  if (s.LockIn_Calibration == 1) {
    const double interval = cp.calculatedInterval;
    if (!(interval > 0.0) || std::lround(cp.calculatedCycle / interval) != n) cp.calculatedValid = false;
    if (std::fabs(cp.calculatedCycle - cycle) >= 1e-6) {
      cp.calculatedValid = false;
      cp.plValid = false;
      RequestPLPhase();
    }
  }
  // Under measured calibration (0) a cycle mismatch also drops the PL values. When not silent it
  // switches to calculated calibration, so the check at 280 passes. When silent the mode stays 0,
  // the alert still shows, and the series is refused.
  if (std::fabs(s.LockIn_Cycle - cycle) >= 1e-6) {
    cp.measuredValid = false;
    if (s.LockIn_Calibration == 0) {
      cp.plValid = false;
      RequestPLPhase();
      char selected[80], calibrated[80];
      std::snprintf(selected, sizeof selected, "Selected Sine Frequency:    %ld Hz", RoundedHz(cycle));
      std::snprintf(calibrated, sizeof calibrated, "Calibrated Sine Frequency: %ld Hz", RoundedHz(s.LockIn_Cycle));
      Beep_Alert();
      if (!silent) {
        s.LockIn_Calibration = 1;
        cp.calculatedValid = false;
      }
      Big_Alert(StrIn::C("LockIn ERROR in Sine Frequency. "), StrIn::C(selected), StrIn::C(calibrated),
                StrIn::C(silent ? "" : "Calculated Calibration is used!"));
    }
  }
  if (s.LockIn_Calibration == 0 && !cp.measuredValid) return false;
  // With known amplifier values the amplifier record must also pass the VxN check for the input's
  // AD channel, 0 without an input.
  if (valuesKnown)
    return ValidVxNParams_LockInVxN(amplifierRecord, input ? input->AdcChannel : 0, valuesKnown, silent,
                                    amplIndex) &&
           (s.LockIn_Calibration != 0 || cp.measuredValid);
  return true;
}

bool GetNextSegment_LockInCalc(Stimulation* sequence, StimChannel* channel, StimChannel* input,
                               StimSegment*& segment, int32_t sweep, int32_t& index, int32_t& points,
                               int32_t& start, uint8_t& segmentClass) {
  // Cleared first so a failed search leaves no stale segment; segmentClass keeps its old value on
  // FALSE.
  segment = nullptr;
  points = 0;
  start = 0;
  if (!sequence || !channel) return false;
  // The search never starts before DataStartSegment when that is set, and never below 1.
  if (sequence->DataStartSegment > 0 && sequence->DataStartSegment >= index) index = sequence->DataStartSegment;
  if (index < 1) index = 1;
  // Points and start are counted at the input's compression. Example: 10 µs sampling with
  // CompFactor 4 gives a 40 µs interval. No input, or a factor of 0 or less, counts every sample.
  const int32_t compression = input && input->CompFactor > 0 ? input->CompFactor : 1;
  const double interval = sequence->SampleInterval * compression;
  for (; index <= Entries_Tree(channel); ++index) {
    StimSegment* s = SegmentAt(channel, index);
    if (!SegmentStored_StimDecode(s)) continue;
    int32_t before = 0, inSegment = 0;
    SegmentPoints_StimDecode(sweep, sequence, channel, interval, index, before, inSegment);
    if (inSegment > 0) {
      segment = s;
      points = inSegment;
      start = before;
      segmentClass = s->SegmentClass;
      // Steps past the hit so the next call continues with the following segment; after FALSE,
      // index is Entries + 1.
      ++index;
      return true;
    }
  }
  return false;
}

void UpdateVrevAndSkip_LockInCalc(StimChannel* stimulus) {
  if (!stimulus) return;
  const LockInSettings& s = L();
  // Only the values whose Set flag is on overwrite the channel's own.
  if (s.LockIn_SetVrev) stimulus->VRev = s.LockIn_Vrev;
  if (s.LockIn_SetSkip) stimulus->SineSkip = s.LockIn_Skip;
}

void InternalCalibration_LockInCalc() {
  // Calculated calibration is only marked invalid, measured calibration re-reads the lock-in
  // parameters, and calibration 2 is left untouched.
  if (L().LockIn_Calibration == 1)
    CriticalParams_LockInCalc.calculatedValid = false;
  else if (L().LockIn_Calibration == 0)
    GetLockInParams_LockInVxN();
}

bool ValidCalibrationSequence_LockInCalc(Stimulation* sequence, bool report) {
  bool valid = false;
  if (sequence && sequence->LockInEnabled) {
    auto* channel = Entries_Tree(sequence) >= 1 ? static_cast<StimChannel*>(Get_Tree(sequence, 1)) : nullptr;
    if (channel && IsLockInStimulus_LockIn(channel)) {
      for (int32_t k = 1; k <= Entries_Tree(channel); ++k) {
        StimSegment* s = SegmentAt(channel, k);
        if (!SegmentStored_StimDecode(s)) continue;
        int32_t before = 0, inSegment = 0;
        SegmentPoints_StimDecode(1, sequence, channel, sequence->SampleInterval, k, before, inSegment);
        if (inSegment <= 0) continue;
        // Only the first stored segment with points in sweep 1 decides: class 3 with SineCycleMode
        // 2, or class 4 with SquareCycleMode 2.
        valid = (s->SegmentClass == 3 && channel->SineCycleMode == 2) ||
                (s->SegmentClass == 4 && channel->SquareCycleMode == 2);
        break;
      }
    }
  }
  if (!valid && report) {
    Beep_Alert();
    Choice_Alert("There has to be at least one stored Sine Segment in the 1. Channel for a calibration!", "OK", "",
                 "", 1);
  }
  return valid;
}

void ExternalCalibration_LockInCalc(Stimulation* sequence) {
  LockInSettings& s = L();
  auto* channel = sequence && Entries_Tree(sequence) >= 1 ? static_cast<StimChannel*>(Get_Tree(sequence, 1)) : nullptr;
  if (!channel) return;
  if (s.LockIn_LMode != 1) {
    Beep_Alert();
    OK_Alert("Please select the LockIn Mode \"Sine + dc\"!");
    return;
  }
  StimSegment* first = SegmentAt(channel, 1);
  if (!first || !SegmentStored_StimDecode(first)) {
    Beep_Alert();
    OK_Alert("\"Non-stored\" segments cannot be used.");
    return;
  }
  // Shorter than 0.099 s is allowed only after the user confirms.
  if (SegmentDuration_StimDecode(1, sequence, channel, first) < 0.099) {
    Beep_Alert();
    if (!YesNo_Alert("Segment Duration should be > 100 ms for a calibration. Continue anyway?", true)) return;
  }
  if (!CheckExternalCalibParams_LockInVxN()) return;
  Beep_Alert();
  char line1[120], line2[120], line3[160];
  std::snprintf(line1, sizeof line1, "%s%s", "Before calibrating, you should adjust Voffset ",
                "to zero and turn off capacitance compensation.");
  std::snprintf(line2, sizeof line2, "%s%s%s", "         Recommended settings:", LF_Alert, "resistor: 10 MOhm,");
  std::snprintf(line3, sizeof line3, "%s%s%s", "V-membrane: -40mV  (1mV if gain=50mV/pA)", LF_Alert,
                "Sinew. Amplitude: 20mV  (1mV if gain=50mV/pA)");
  Big_Alert(StrIn::C(line1), StrIn::C(line2), StrIn::C(line3), "Sinewave Duration:  >= 100ms");
  if (!YesNo_Alert("A new external calibration will be performed. Do you want to continue?", true)) return;
  // The settings take the interval and cycle of this sequence before the run, so after it
  // ValidSeries_LockInCalc compares later series against them.
  s.LockIn_Interval = sequence->SampleInterval;
  s.LockIn_Cycle = GetLockInCycle_LockIn(channel);
  GetVxNLStateParams_LockInVxN();
  GetLockInParams_LockInVxN();
  if (channel->AdcMode != 1) {
    OK_Alert("The 1. trace must use an analog ADC");
    return;
  }
  // Set before the start so ValidSeries_LockInCalc skips its checks during the run; both are
  // undone when the sequence fails to start, otherwise CheckCalibration_LockInCalc clears them.
  ExecutionMode_LockInCalc = 1;
  CalibrationFlag_LockInCalc = true;
  s.LockIn_ReadChannel = channel->AdcChannel;
  if (!StartSeq_ProtRun(sequence, false, true)) {
    ExecutionMode_LockInCalc = 0;
    CalibrationFlag_LockInCalc = false;
  }
}

void SetPLPhase_LockInCalc(Stimulation* sequence) {
  ExecutionMode_LockInCalc = 2;
  // PLPhaseComp 1 makes SetupPWLinear_LockInCalc compute and store the phase and then return
  // FALSE.
  PLPhaseComp_LockInCalc = 1;
  if (!StartSeq_ProtRun(sequence, false, true)) {
    ExecutionMode_LockInCalc = 0;
    PLPhaseComp_LockInCalc = 0;
  }
}

void CheckCalibration_LockInCalc() {
  // Only a mode 1 run with ControlStatus below 4 makes the measured calibration valid; every path
  // clears all three run flags.
  if (State_StimBase.ControlStatus < 4 && ExecutionMode_LockInCalc == 1) {
    CriticalParams_LockInCalc.measuredValid = true;
    GetLockInParams_LockInVxN();
  }
  ExecutionMode_LockInCalc = 0;
  PLPhaseComp_LockInCalc = 0;
  CalibrationFlag_LockInCalc = false;
}

bool SetupPWLinear_LockInCalc(LockInContext& c) {
  CriticalParams& cp = CriticalParams_LockInCalc;
  // Offline, a series with stored valid PL values replays with them unchanged.
  if (c.offline && c.stored && c.stored->PLValid) {
    c.plPhase = c.stored->PLPhase;
    c.plA = c.stored->PLFactorA;
    c.plB = c.stored->PLFactorB;
    return true;
  }
  if (c.offline && c.valuesKnown && !c.cSlowOn) {
    Beep_Alert();
    OK_Alert("This Series is recorded with CSlow off. It cannot replayed in PL-Mode!");
    c.groupsDone = 0;
    return false;
  }
  // Offline without stored values always recomputes.
  if (c.offline) PLPhaseComp_LockInCalc = 2;
  c.plPhase = PLPhase_LockInCalc;
  c.plA = cp.plFactorA;
  c.plB = cp.plFactorB;
  // Nothing pending: the current PL phase and factors are used as they are.
  if (PLPhaseComp_LockInCalc == 0) return true;
  if (c.valuesKnown && !c.cSlowOn) {
    c.groupsDone = 0;
    return false;
  }
  const double w = c.omegaCSlow, gs = c.gSeries, g = c.gFurther;
  // Example: g = 0 with w = gs gives -2·45° = -90°, folded to 270°.
  double phi = g == 0.0 ? -2.0 * std::atan(w / gs) * kDeg
                        : 2.0 * (std::atan(w / g) - std::atan(w / (g + gs))) * kDeg - 180.0;
  // The fold runs only on a finite phase, since the loops would never end on an infinite one.
  if (std::isfinite(phi)) {
    while (phi > 360.0) phi -= 360.0;
    while (phi < 0.0) phi += 360.0;
  }
  // Example: g = 0 with w = gs gives A = 1 and B = 1 + 1 + 0 = 2.
  cp.plFactorA = (g * g + w * w) / (gs * gs);
  cp.plFactorB = 1.0 + cp.plFactorA + 2.0 * g / gs;
  c.plA = cp.plFactorA;
  c.plB = cp.plFactorB;
  PLPhase_LockInCalc = phi;
  c.plPhase = phi;
  cp.plValid = true;
  if (c.stored) {
    c.stored->PLValid = true;
    c.stored->PLPhase = phi;
    c.stored->PLFactorA = cp.plFactorA;
    c.stored->PLFactorB = cp.plFactorB;
  }
  if (L().LockIn_WriteFlag) {
    const char degree[2] = {kDegree_LockIn, 0};
    WriteString_TermIO("  PL-Phase: ");
    WriteRealFixed_TermIO(phi, 7, 1);
    WriteString_TermIO(StrIn::C(degree));
    if (PLPhaseComp_LockInCalc == 2) WriteString_TermIO(" recalculated");
    WriteLn_TermIO();
  }
  // Results follow only a recalculation (2); a PL-phase run (1) ends with FALSE, and the request
  // is cleared either way.
  const bool goOn = PLPhaseComp_LockInCalc == 2;
  PLPhaseComp_LockInCalc = 0;
  return goOn;
}

void VexaN_RS_Compensation(LockInContext& c, double& x, double& y, double& dc) {
  if (!c.valuesKnown || !c.cSlowOn || !c.rsCompOn) return;
  // Applies v / (1 + k v) to dc and to the complex value x + iy, the latter through the conjugate
  // of 1 + k(x + iy). Example: k = 0.1 with dc = 10 gives 10 / 2 = 5.
  const double k = c.rsFraction / c.gSeries;
  dc = dc / (1.0 + k * dc);
  const double p = 1.0 + k * x, q = k * y;
  const double d = p * p + q * q;
  const double x2 = (x * p + q * y) / d;
  const double y2 = (y * p - q * x) / d;
  x = x2;
  y = y2;
}

void RestoreCalibration_LockInCalc() {
  const LockInSettings& s = L();
  CriticalParams& cp = CriticalParams_LockInCalc;
  // A stored attenuation of 0 or less leaves the current calibration as it is.
  if (s.LockIn_IntAttenuation > 0.0) {
    cp.attenuation = s.LockIn_IntAttenuation;
    cp.phase = s.LockIn_IntPhase;
  }
}

void ResetCalibration_LockInCalc() {
  // Clears every value and all three valid flags; the PL phase goes back to 0.
  CriticalParams_LockInCalc = CriticalParams{};
  PLPhase_LockInCalc = 0.0;
}

// ---- filter models ----------------------------------------------------------------------
double BesselPhase4P_LockInCalc(double x) {
  const double a = x / 1.432, b = x / 1.606;
  // Sums the phases of two second-order sections; at a = 1 the ratio divides by zero and atan
  // gives 90° for that section.
  return (std::atan(1.916 * a / (1.0 - a * a)) + std::atan(1.241 * b / (1.0 - b * b))) * kDeg;
}
double BesselAtt4P_LockInCalc(double x) {
  const double a = x / 1.432, b = x / 1.606;
  // p and q are the squared magnitudes of the two sections, so x = 0 gives 1.
  const double p = (1 - a * a) * (1 - a * a) + (1.916 * a) * (1.916 * a);
  const double q = (1 - b * b) * (1 - b * b) + (1.241 * b) * (1.241 * b);
  return 1.0 / std::sqrt(p * q);
}
double ButterworthPhase_LockInCalc(double x) {
  const double y = x / (1.0 - x * x);  // infinite at the corner: 90 + 90
  return (std::atan(1.848 * y) + std::atan(0.765 * y)) * kDeg;
}
double ButterworthAtt_LockInCalc(double x) {
  // Example: at x = 1, u is 0 and the result is 1/(1.848·0.765) ≈ 0.707.
  const double u = (1 - x * x) * (1 - x * x);
  return 1.0 / std::sqrt((u + (1.848 * x) * (1.848 * x)) * (u + (0.765 * x) * (0.765 * x)));
}
double GeneralPhase_LockInCalc(double r, double c1, double c2, double t, double f) {
  // f is in Hz; the second-order term uses r, c1 and c2, the first-order one the time constant t.
  const double w = 2.0 * kPi * f;
  return (std::atan(2.0 * r * c1 * w / (1.0 - r * r * c1 * c2 * w * w)) + std::atan(w * t)) * kDeg;
}
double GeneralAtt_LockInCalc(double r, double c1, double c2, double t, double f) {
  const double w = 2.0 * kPi * f;
  const double u = 1.0 - r * r * c1 * c2 * w * w;
  // At f = 0 both factors are 1, so the attenuation is 1.
  return 1.0 / std::sqrt((u * u + 4.0 * r * r * c1 * c1 * w * w) * (1.0 + (w * t) * (w * t)));
}
void BesselPhaseAndAtt5P_LockInCalc(double f, int32_t filterType, double& phase, double& attenuation) {
  struct Parts {
    double tau, r1, r2, r3, r4, c1, c2, c3, c4, c5;
  };
  static const Parts kParts[4] = {
      {1.5e-6, 4990, 1500, 4320, 33200, 1.32e-10, 2.7e-10, 5e-11, 4.7e-10, 2.2e-10},
      {1.5e-6, 2430, 2430, 15000, 15000, 6e-11, 2.2e-9, 6e-11, 2.2e-9, 3.3e-10},
      {0, 2430, 18200, 4320, 33200, 5e-11, 1e-10, 5e-11, 2.7e-10, 1e-10},
      {1e-5, 2000, 18200, 2210, 10000, 3.2e-10, 2.7e-9, 8.7e-10, 1e-9, 2.7e-10},
  };
  // filterType 1 to 3 picks rows 0 to 2; any other value picks the last row.
  const Parts& p = kParts[filterType >= 1 && filterType <= 3 ? filterType - 1 : 3];
  const double twoPi = 2.0 * kPi, fourPi2 = 4.0 * kPi * kPi;
  // t is f², so the section terms below carry their 2π factors folded into r, u, s, v and Q.
  const double w = twoPi * f, t = f * f;
  const double r = twoPi * p.c1 * (p.r3 + p.r4), u = fourPi2 * p.r3 * p.r4 * p.c2 * p.c1;
  const double s = twoPi * p.c3 * (p.r1 + p.r2), v = fourPi2 * p.r1 * p.r2 * p.c4 * p.c3;
  const double q = twoPi * 3920.0 * p.c5, Q = fourPi2 * p.c5 * p.c5 * 3920.0 * 3920.0;
  phase = (std::atan(f * r / (1 - t * u)) + std::atan(f * s / (1 - t * v)) + std::atan(f * q) +
           std::atan(w * p.tau)) *
          kDeg;
  // The first-order term of tau enters the attenuation through TimeConstant_ChirpReal; row 3 has
  // tau 0, so its tau phase term is 0.
  attenuation = 1.0 / std::sqrt(1 + t * Q) * 1.0 / std::sqrt((1 - t * u) * (1 - t * u) + t * r * r) * 1.0 /
                std::sqrt((1 - t * v) * (1 - t * v) + t * s * s) * TimeConstant_ChirpReal(p.tau, w);
}
