/*
 * Calibrates an amplifier's signal paths and stores the results in the shared scale record
 * Scale_VxNScale. Each routine resets the hardware with InitHardware_VxNSet, routes a stimulus to
 * the mux or monitor ADC with panel setters, measures a gain, mean or time constant through
 * VxNMeasure, and lists what it found through TestIO. Failures set Error_VxNAutoCal and fill
 * ErrorText_TestIO, and searches that end at a limit or stay open warn and add to
 * Warnings_VxNAutoCal. The routines rely on an order: InitialSetup_VxNAutoCal fills MuxPathGain,
 * MuxZero and StimDacFactor, which later steps divide by or compare with; VpOffset uses
 * VCStimOffset, GSeries uses CSlowScale, and RsFraction uses the GSeries switch codes.
 */
#include "amplifier/calibration/VxNAutoCal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/RealTime.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "numerics/LinSearch.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

// Set by Fail and by InitialSetup_VxNAutoCal. It is cleared only at the start of
// InitialSetup_VxNAutoCal, so a failure in any later step stays set until the next initial setup.
bool Error_VxNAutoCal = false;
// Counts the calls to Warn. InitModule_VxNAutoCal resets it to zero.
int32_t Warnings_VxNAutoCal = 0;
// These factors multiply the measured 1 pF and 10 pF values into InjectionCap[2] and
// InjectionCap[3]. This file only ever resets them to 1.
double CGainCorrection1pF_VxNAutoCal = 1.0;
double CGainCorrection10pF_VxNAutoCal = 1.0;

namespace {

// Comparisons of measured values with their limits allow for the rounding
// of the arithmetic that led to them, so that a value on a limit passes.
constexpr double kSlack = 1e-12;

// Only the first message after Error_VxNAutoCal was cleared reaches ErrorText_TestIO. Later
// failures set the flag but keep that text. InitialSetup writes its own text directly and so
// overwrites it.
void Fail(const char* message) {
  if (!Error_VxNAutoCal) std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "%s", message);
  Error_VxNAutoCal = true;
}

// A search that ended at a limit: the Notebook hears it whatever the test
// write mode, and the run counts it.
void Warn(const char* message) {
  if (TestWriteMode_ADMeasure != 0) WriteLn_TestIO();  // the step's listing may have left a line open
  // A message longer than the buffer is cut short by snprintf rather than overrunning it.
  char line[160];
  std::snprintf(line, sizeof line, "Calibration warning: %s", message);
  WriteLine_TermIO(StrIn::C(line));
  ++Warnings_VxNAutoCal;
}

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }

// Returns the mean of `count` readings spaced `interval` apart. The rms that the measurement also
// delivers is dropped.
double Mean(int32_t adc, double interval, int32_t count, bool mux) {
  double mean = 0.0, rms = 0.0;
  MeanAndRms_VxNMeasure(adc, interval, count, mean, rms, mux);
  return mean;
}

// Non-finite input gives 0. Clamping before lround keeps the result inside int32: 3e9 gives
// 2147483647. Halves round away from zero, so -2.5 gives -3.
int32_t Round(double x) {
  if (!std::isfinite(x)) return 0;
  x = std::clamp(x, -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(std::lround(x));
}

// Rounds toward zero, so -7.9 gives -7. NaN and infinities give 0, and out-of-range values
// saturate at the int32 limits.
int32_t Trunc(double x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

// Saturates rather than wraps: 40000 gives 32767 and -40000 gives -32768.
int16_t ToInt16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The bracketing search: error(x) for each value, at most n iterations;
// the iterations it took; atLimit when a limit was reached, open when the
// iterations ran out before the search was done (it then keeps its last
// value, which is no result either).
// An offset whose zero lies on a DAC step keeps the secant point inside
// that step: the search sets the same DAC value pass after pass and runs
// out of iterations although the DAC can come no closer. With dacOf (the
// DAC value a search value sets) such a search does not count as open when
// its last passes all set the same DAC value and its final value lies
// within a step of it.
constexpr int32_t kSettledPasses = 3;

// Each pass feeds the error at the current x to Next_LinSearch, which moves x. The return value
// counts the calls to `error`. Example with dacOf Trunc: passes at x = 12.3, 12.7 and 12.1 all set
// DAC 12, so `same` reaches 3. If the iterations then run out with x at 12.4, Trunc gives 12 and
// |12-12| <= 1, so open is false.
int32_t Search(double lo, double hi, double step, double resolution, double maxStep, int32_t n, double& x,
               const std::function<double(double)>& error, bool& atLimit, bool& open,
               int32_t (*dacOf)(double) = nullptr) {
  LinSearchRecord r;
  Init_LinSearch(lo, hi, step, resolution, maxStep, r);
  int32_t i = 0, dac = 0, same = 0;
  while (i < n) {
    ++i;
    if (dacOf != nullptr) {
      // The DAC value is taken before Next_LinSearch moves x, so it is the value the coming error
      // call sets.
      const int32_t d = dacOf(x);
      // The first pass always starts a run of 1. Any change of DAC value restarts the run.
      same = i > 1 && d == dac ? same + 1 : 1;
      dac = d;
    }
    Next_LinSearch(x, error(x), r);
    if (r.Done) break;
  }
  atLimit = r.AtLimit;
  // The settled exception needs a dacOf. A search without one that runs out of iterations is
  // always reported as open.
  open = !r.Done && !(dacOf != nullptr && same >= kSettledPasses && std::abs(dacOf(x) - dac) <= 1);
  return i;
}

// Used when a search gave no clean result but its last value is still stored. It adds a warning
// naming the field and that value.
void Kept(const char* field, double value) {
  char line[96];
  std::snprintf(line, sizeof line, "%s kept at %g", field, value);
  Warn(line);
}

}  // namespace

// Does not touch Error_VxNAutoCal; only InitialSetup_VxNAutoCal clears that.
void InitModule_VxNAutoCal() {
  CGainCorrection1pF_VxNAutoCal = 1.0;
  CGainCorrection10pF_VxNAutoCal = 1.0;
  Warnings_VxNAutoCal = 0;
}

// Callers multiply stimulus amplitudes by this factor, and the checks multiply measured gains
// back. The factor is 1 unless ForceVrefX2_VxNBase is set; it is then the reciprocal of the panel
// factor, so a factor of 2 gives 0.5. A zero or non-finite factor falls back to 1.
double StimScaler() {
  if (!ForceVrefX2_VxNBase) return 1.0;
  const double f = Get_VrefX2_Factor_VxNPanel(true);
  return std::isfinite(f) && f != 0.0 ? 1.0 / f : 1.0;
}

// Picks an amplitude so that amplitude times gain lands near 5, re-measuring up to 20 times. Gains
// below 1 use the cap of 8. Example: estimate 10 gives a = 0.5; a measured 10.2 gives p = 5.1,
// inside [3, 7), so the loop stops. Estimate 0.25 gives a = 8; a measured 0.26 stops at once
// because a is at the cap. The result is divided by MuxPathGain, so InitialSetup must have run.
double AutoGain(double estimate) {
  const VxNState& s = State_VxNTypes;
  double a = 0.0, g = estimate;
  for (int32_t n = 0; n < 20; ++n) {
    if (std::fabs(g) < 1.0 && a < 8.0)
      a = 8.0;
    else
      a = std::fabs(5.0 / g);
    // A gain of zero makes 5/g infinite; this also sets the cap of 8.
    if (!std::isfinite(a) || a > 8.0) a = 8.0;
    g = Gain_VxNMeasure(s.StimDac, s.MuxAdc, a, false, true);
    const double p = std::fabs(a * g);
    if ((a == 8.0 && std::fabs(g) < 1.0) || (p >= 3.0 && p < 7.0)) break;
  }
  DataArrayInfo_VxNMeasure("Gain");
  return g / Scale_VxNScale.MuxPathGain;
}

// Writes the clamped, rounded value back into x, so the caller sees the DAC value actually set:
// 4100.7 becomes 4095 and 12.5 becomes 13. NaN becomes 0.
uint32_t Dac12Val(double& x) {
  x = std::isfinite(x) ? static_cast<double>(std::lround(std::clamp(x, 0.0, 4095.0))) : 0.0;
  return static_cast<uint32_t>(x);
}

// Same as Dac12Val, with an 8-bit range: 300 becomes 255.
uint32_t Dac8Val(double& x) {
  x = std::isfinite(x) ? static_cast<double>(std::lround(std::clamp(x, 0.0, 255.0))) : 0.0;
  return static_cast<uint32_t>(x);
}

bool MuxAmpGainOk_VxNAutoCal(double gain) { return gain >= 0.9 - kSlack && gain <= 1.1 + kSlack; }

// The scaler takes out the stimulus reduction from StimScaler. With scaler 0.5, gains from 0.16 to
// 0.24 pass.
bool StimDacGainOk_VxNAutoCal(double gain, double scaler) {
  return std::fabs(gain * scaler - 0.1) <= 0.02 + kSlack;
}

// Accepts 0.3 pF to 3 pF, widened by a relative slack at both ends.
bool InjCapOk_VxNAutoCal(double farad) { return farad >= 3e-13 * (1 - kSlack) && farad <= 3e-12 * (1 + kSlack); }

// Both gain checks run even when the first fails, and each writes its own error text, so the
// second failure's text replaces the first. Returns true only when neither check failed.
bool InitialSetup_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  Error_VxNAutoCal = false;
  InitHardware_VxNSet();
  SetMux_VxNPanel(13);
  sc.MuxPathGain = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 5.0, true, true);
  DataArrayInfo_VxNMeasure("Gain");
  SetDac_VxNAD(s.TestDac, 0, true);
  SetMux_VxNPanel(5);
  sc.MuxZero = Mean(s.MuxAdc, 50e-6, 512, true);
  DataArrayInfo_VxNMeasure("Mean");
  // An ADC index outside the table gives 0 units per volt, so MuxAdcOffset becomes 0.
  const double perVolt = s.MuxAdc >= 0 && s.MuxAdc < 22 ? AdcUnitsPerVolt_TanqBase[s.MuxAdc] : 0.0;
  // The mux zero expressed in ADC units and rounded. ToInt16 saturates values that do not fit.
  sc.MuxAdcOffset = ToInt16(Round(sc.MuxZero * perVolt));
  Text("MuxAmp gain =");
  WriteRealFixed_TestIO(sc.MuxPathGain, 6, 3);
  if (!MuxAmpGainOk_VxNAutoCal(sc.MuxPathGain)) {
    std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "Error in InitialSetup: StimDac to Mux gain is wrong");
    Text(" => Error in InitialSetup: StimDac to Mux gain should be 1.0");
    Error_VxNAutoCal = true;
  }
  WriteLn_TestIO();
  const double scaler = StimScaler();
  SetMux_VxNPanel(0);
  // The 8 V amplitude is scaled down by StimScaler; StimDacGainOk_VxNAutoCal multiplies the gain
  // back by the same factor.
  sc.StimDacFactor = Gain_VxNMeasure(s.StimDac, s.MuxAdc, 8.0 * scaler, false, true);
  DataArrayInfo_VxNMeasure("Gain");
  Text("StimDac gain =");
  WriteRealFixed_TestIO(sc.StimDacFactor, 6, 3);
  if (!StimDacGainOk_VxNAutoCal(sc.StimDacFactor, scaler)) {
    std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "Error in InitialSetup: StimDac to Vref gain is wrong");
    Text(" => Error in InitialSetup: StimDac to Vref gain should be");
    WriteRealFixed_TestIO(0.1 / scaler, 6, 3);
    Error_VxNAutoCal = true;
  }
  WriteLn_TestIO();
  return !Error_VxNAutoCal;
}

// Searches the 8-bit bStimScale for the value at which the gain from test DAC to mux crosses zero,
// starting 8 below the stored value. It then measures the gain at the other DAC setting and
// derives kStimScale = -b/(g*255). Example: b = 130 and g = -0.5 give 130/127.5, about 1.02. The
// test path and stimulus scale are reset at the end.
void StimScale_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  SetTestDacPath_VxNPanel(3);  // the test DAC becomes stimulus source 2
  SetMux_VxNPanel(0);
  double b = Trunc(sc.StimScaleZero) - 8;
  Text("bStimScale:");
  WriteLn_TestIO();
  bool atLimit = false, open = false;
  // Without a dacOf, a search that stalls on a DAC step reports open.
  Search(0, 255, 16, 8, 16, 21, b,
         [&](double x) {
           // Adding 0.1 before truncating keeps a value just under a whole number on that number:
           // 15.95 sets 16.
           StimScaleDacs_VxNSet(Trunc(x + 0.1), 32);
           const double g = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 10.0, true, true);
           WriteRealFixed_TestIO(x, 10, 2);
           WriteLn_TestIO();
           return -g;
         },
         atLimit, open);
  DataArrayInfo_VxNMeasure("Gain");
  // A search at a limit falls back to 130 and both lists and warns. An open search keeps its last
  // value and only warns.
  if (atLimit) {
    b = 130;
    WriteLn_TestIO();
    Text("Error determining bStimScale. Default used.");
    Warn("Error determining bStimScale. Default used.");
  } else if (open) {
    Kept("bStimScale", b);
  }
  sc.StimScaleZero = b;
  StimScaleDacs_VxNSet(0, 255);
  const double g = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 8.0, true, true) / sc.MuxPathGain;
  DataArrayInfo_VxNMeasure("Gain");
  // The negated test also catches NaN. A gain below 0.03 leaves StimScaleGain at its previous
  // value.
  if (!(std::fabs(g) >= 0.03) || !std::isfinite(g)) {
    WriteLn_TestIO();
    Text("StimScale gain is too low:");
    WriteRealFixed_TestIO(g, 10, 3);
    WriteLn_TestIO();
  } else {
    sc.StimScaleGain = -b / (g * 255.0);
  }
  Text("kStimScale = ");
  WriteReal_TestIO(sc.StimScaleGain, 10, 2);
  WriteLn_TestIO();
  SetTestDacPath_VxNPanel(0);
  SetStimScale_VxNPanel(0.0);
}

// Searches the stimulus DAC over ±3200 until the mux mean equals MuxZero; the error is MuxZero
// minus the mean. Trunc is passed as dacOf because the lambda sets Trunc(v). The truncated result
// is stored even after a limit or an open search, with a warning.
void VCStimOffsets_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  Text("StimOffsets:");
  WriteLn_TestIO();
  SetMux_VxNPanel(10);
  double x = 0.0;
  bool atLimit = false, open = false;
  const int32_t n = Search(-3200, 3200, 64, 4, 64, 26, x,
                           [&](double v) {
                             SetDac_VxNAD(s.StimDac, Trunc(v), false);
                             return sc.MuxZero - Mean(s.MuxAdc, 50e-6, 512, true);
                           },
                           atLimit, open, Trunc);
  DataArrayInfo_VxNMeasure("Mean");
  Text(" VC ");
  WriteInt_TestIO(n, 3);
  Text(" iterations");
  WriteLn_TestIO();
  sc.VCStimOffset = ToInt16(Trunc(x));
  if (atLimit || open) Kept("VCStimDacOffset", sc.VCStimOffset);
  Text(" VCStimDacOffset =");
  WriteInt_TestIO(sc.VCStimOffset, 6);
  Text("   (");
  // An index outside the table gives 0 units per volt. The millivolt figure then shows 0 instead
  // of dividing by zero.
  const double perVolt = s.StimDac >= 0 && s.StimDac < 14 ? DacUnitsPerVolt_TanqBase[s.StimDac] : 0.0;
  WriteRealFixed_TestIO(perVolt != 0.0 ? 1000.0 * sc.VCStimOffset / perVolt : 0.0, 6, 1);
  Text(" mV)");
  WriteLn_TestIO();
}

// Needs VCStimOffset from VCStimOffsets_VxNAutoCal, which is applied first. It estimates a probe
// offset e from the mux reading, then searches the 12-bit bVpOffset until mean + e equals MuxZero.
// A search at a limit falls back to 2048. The span between DAC 0 and 4095 then gives kVpOffset.
void VpOffset_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  Text("VpOffset: ");
  WriteLn_TestIO();
  InitHardware_VxNSet();
  SetDac_VxNAD(s.StimDac, sc.VCStimOffset, false);
  SetMux_VxNPanel(6);
  const double m0 = Mean(s.MuxAdc, 50e-6, 512, true);
  DataArrayInfo_VxNMeasure("Mean");
  const double e = (sc.MuxZero - m0) * 1.33;
  Text("Estimated probe offset [mV] = ");
  WriteRealFixed_TestIO(1000.0 * e, 8, 1);
  WriteLn_TestIO();
  SetMux_VxNPanel(0);
  double b = Trunc(sc.VpOffsetZero);
  bool atLimit = false, open = false;
  Search(0, 4095, 16, 16, 256, 26, b,
         [&](double x) {
           VpOffsetDac_VxNSet(Trunc(x));
           return Mean(s.MuxAdc, 50e-6, 512, true) + e - sc.MuxZero;
         },
         atLimit, open, Trunc);
  DataArrayInfo_VxNMeasure("Mean");
  if (atLimit) {
    WriteLn_TestIO();
    Text("No convergence of bVpOffset. Using default");
    Warn("No convergence of bVpOffset. Using default");
    b = 2048;
  } else if (open) {
    Kept("bVpOffset", b);
  }
  sc.VpOffsetZero = b;
  Text("  bVpOffset = ");
  WriteRealFixed_TestIO(b, 10, 1);
  WriteLn_TestIO();
  SetMux_VxNPanel(0);
  VpOffsetDac_VxNSet(0);
  // Each end of the span gets 0.1 s to settle before its mean is read.
  Wait_VelnorBoards(0.1);
  const double low = Mean(s.MuxAdc, 50e-6, 512, true);
  VpOffsetDac_VxNSet(4095);
  Wait_VelnorBoards(0.1);
  const double high = Mean(s.MuxAdc, 50e-6, 512, true);
  Text("  span:");
  WriteRealFixed_TestIO(low, 10, 3);
  WriteRealFixed_TestIO(high, 10, 3);
  WriteLn_TestIO();
  // Example: low -2 and high 3 give 4095/5 = 819. A span of 0.1 or less keeps the previous
  // VpOffsetScale.
  if (high - low > 0.1) {
    sc.VpOffsetScale = 4095.0 / (high - low);
  } else {
    WriteLn_TestIO();
    Text("Vp offset span is too small:");
    WriteReal_TestIO(high - low, 10, 3);
  }
  Text("  kVpOffset = ");
  WriteRealFixed_TestIO(sc.VpOffsetScale, 10, 2);
  WriteLn_TestIO();
  // Leaves the DAC on the calibrated value, not on the 4095 used for the span.
  VpOffsetDac_VxNSet(Trunc(b));
}

// Takes a reference mean on mux 5, sets the panel gain by range, then searches the 12-bit probe
// offset DAC from 2048. Each trial waits 0.1 s and averages eight means, and the error is that
// average minus the reference. It returns the DAC value it finally sets and resets the gain to 0,
// but leaves the mux on 14.
int32_t SimpleProbeOffset_VxNAutoCal() {
  const VxNState& s = State_VxNTypes;
  SetMux_VxNPanel(5);
  const double ref = Mean(s.MuxAdc, 100e-6, 1000, true);
  SetGain_VxNPanel(s.Range >= 2 ? 3 : 5);
  Text("  Probe Offset Dac: ");
  WriteLn_TestIO();
  SetMux_VxNPanel(14);
  double x = 2048;
  bool atLimit = false, open = false;
  const int32_t n = Search(0, 4095, 256, 16, 256, 26, x,
                           [&](double v) {
                             const int32_t d = Trunc(v);
                             ProbeOffsetDac_VxNSet(d);
                             Wait_VelnorBoards(0.1);
                             double sum = 0.0;
                             for (int32_t i = 0; i < 8; ++i) sum += Mean(s.MuxAdc, 100e-6, 1000, true);
                             Text("   ");
                             WriteInt_TestIO(d, 6);
                             WriteLn_TestIO();
                             return sum / 8 - ref;
                           },
                           atLimit, open, Trunc);
  // x is truncated, then clamped in place by Dac12Val: 4100.6 becomes 4100, then 4095.
  const int32_t d = static_cast<int32_t>(Dac12Val(x = Trunc(x)));
  ProbeOffsetDac_VxNSet(d);
  DataArrayInfo_VxNMeasure("Mean");
  if (atLimit || open) Kept("ProbeOffsetDac", d);
  Text(" iterations:");
  WriteInt_TestIO(n, 3);
  WriteLn_TestIO();
  WriteInt_TestIO(d, 6);
  Text("   ");
  // Lists the distance from mid-scale 2048 times 0.15.
  WriteRealFixed_TestIO((d - 2048) * 0.15, 10, 1);
  Text(" mV");
  WriteLn_TestIO();
  SetGain_VxNPanel(0);
  return d;
}

// Hardware is initialised once. Each of the three ranges then runs its own search, and the result
// is stored in that range's ProbeOffsetDac.
void ProbeOffset_VxNAutoCal() {
  InitHardware_VxNSet();
  for (int32_t range = 0; range < 3; ++range) {
    SetRange_VxNPanel(range);
    Scale_VxNScale.Ranges[range].ProbeOffsetDac = static_cast<uint16_t>(SimpleProbeOffset_VxNAutoCal());
  }
}

void VmonGainAndOffset() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  // When bit 512 of the hardware version is clear, nothing is measured and fixed values are
  // stored.
  if ((HardwareVersion_VxNBase & 512u) == 0) {
    sc.VmonGain = 0.01;
    sc.VmonOffset = 0.0;
    return;
  }
  const double m1 = Mean(s.VMonAdc, 50e-6, 512, false);
  const double g1 = Gain_VxNMeasure(s.StimDac, s.VMonAdc, 5.0, false, false);
  SetVmonX100_VxNPanel(true);
  const double m100 = Mean(s.VMonAdc, 50e-6, 512, false);
  // The x100 setting is measured with a tenth of the x1 amplitude. g1 only goes to the listing.
  const double g100 = Gain_VxNMeasure(s.StimDac, s.VMonAdc, 0.5, false, false);
  SetVmonX100_VxNPanel(false);
  // A path without gain keeps the factor it had.
  if (std::isfinite(0.1 / g100)) sc.VmonGain = 0.1 / g100;
  // The offset is the x1 mean minus the x100 mean and is always overwritten, unlike the gain.
  sc.VmonOffset = m1 - m100;
  Text(" Vmon gain =");
  WriteRealFixed_TestIO(g1, 6, 3);
  Text(" /");
  WriteRealFixed_TestIO(g100, 6, 3);
  WriteLn_TestIO();
}

// Reads the integrator on mux 4 and, if it reads more than 2 in magnitude, polls until it does not
// or 10 s have passed. It then restores the mux that was selected before.
void WaitForIntegrator() {
  const VxNState& s = State_VxNTypes;
  const int32_t mux = s.Mux;
  SetMux_VxNPanel(4);
  const RealTimeSeconds t0 = GetTime_RealTime();
  if (std::fabs(ReadAdcReal_VxNAD(s.MuxAdc, true)) > 2.0) {
    Text("waiting for the test integrator to settle..");
    // Each pass lets a little time go by, so that the deadline comes also
    // where a reading takes no time.
    bool settled = false;
    // `settled` is assigned inside the condition, so after a timeout it still holds the result of
    // the last reading.
    while (!(settled = !(std::fabs(ReadAdcReal_VxNAD(s.MuxAdc, true)) > 2.0)) && GetTime_RealTime() - t0 < 10.0) {
      SetWaitCursor_Mouse();
      Wait_VelnorBoards(0.01);
    }
    Text(settled ? "done." : "..did not settle!");
    WriteLn_TestIO();
  }
  SetMux_VxNPanel(mux);
}

// Range 2 sums five gains at factor times the scaled amplitude. Range 3 uses one gain at the full
// scaled amplitude. Dividing the sum of five by 2.5e11 equals dividing their mean by 5e10, the
// divisor used on range 3. Multiplying by k undoes the amplitude scaling. `factor` affects only
// range 2.
void MeasureCapacitors(double& small, double& large, double factor) {
  const VxNState& s = State_VxNTypes;
  const double k = StimScaler();
  const double a = 8.0 * k;
  SetTestRange_VxNPanel(2);
  double sum = 0.0;
  for (int32_t i = 0; i < 5; ++i) sum += Gain_VxNMeasure(s.TestDac, s.MuxAdc, factor * a, true, true);
  DataArrayInfo_VxNMeasure("Gain");
  small = -sum * k / 2.5e11;
  SetTestRange_VxNPanel(3);
  large = -Gain_VxNMeasure(s.TestDac, s.MuxAdc, a, true, true) * k / 5e10;
  DataArrayInfo_VxNMeasure("Gain");
}

// Runs the probe offset search first and discards its result, though the DAC stays set. It then
// writes fixed values into range 0 of the scale record before selecting range 0. Only the 1 pF
// value is range-checked. The extended CFast pair is listed but not stored.
void InjectionCapacitors_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  InitHardware_VxNSet();
  Text("Injection capacitors:");
  WriteLn_TestIO();
  SimpleProbeOffset_VxNAutoCal();
  RangeVars_VxNScale& p = sc.Ranges[0];
  p.TRangeSwitches = 0;
  p.ProbeResistor = 0;
  p.HFCompSwitches = 0;
  p.RangeGain = 5048000.0;
  p.TFastDac0 = 255;
  p.TFastDac1 = 128;
  p.TSlowDac2 = 255;
  p.TSlowDac3 = 128;
  p.HFCompDac = 4095;
  p.GainTrimDac = 3055;
  SetMode_VxNPanel(0);
  SetRange_VxNPanel(0);
  SetGain_VxNPanel(5);
  SetTestDacPath_VxNPanel(4);
  SetMux_VxNPanel(14);
  GainTrimDac_VxNSet(1240);
  WaitForIntegrator();
  if (ForceCFastHigh_VxNBase) CFastHigh_VxNSet(false);
  double c1 = 0.0, c10 = 0.0;
  MeasureCapacitors(c1, c10, 1.0);
  Text("  1 pF: ");
  WriteReal_TestIO(c1, 10, 3);
  if (!InjCapOk_VxNAutoCal(c1)) {
    Fail("Injection Capacitor: Measured value out of range.");
    Text(" -> Injection Capacitor: Measured value out of range.");
    // An out-of-range 1 pF value is replaced by 1e-12 after Fail, so the stored capacitances still
    // get a value.
    c1 = 1e-12;
  }
  WriteLn_TestIO();
  Text(" 10 pF: ");
  WriteReal_TestIO(c10, 10, 3);
  WriteLn_TestIO();
  // InjectionCap[1] is a fixed 0.319 share of the checked 1 pF value. Entries 2 and 3 use the
  // correction factors, which stay 1 unless changed elsewhere.
  sc.InjectionCap[1] = 0.319 * c1;
  sc.InjectionCap[2] = CGainCorrection1pF_VxNAutoCal * c1;
  sc.InjectionCap[3] = CGainCorrection10pF_VxNAutoCal * c10;
  if (ForceCFastHigh_VxNBase) {
    CFastHigh_VxNSet(true);
    // The state is written only when both the flag is set and a handler is present.
    if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
    double c7 = 0.0, c10x = 0.0;
    MeasureCapacitors(c7, c10x, 0.2);
    Text("7.7 pF: ");
    WriteReal_TestIO(c7, 10, 3);
    Text("    Extended CFast");
    WriteLn_TestIO();
    Text(" 10 pF: ");
    WriteReal_TestIO(c10x, 10, 3);
    Text("    Extended CFast");
    WriteLn_TestIO();
  }
}

// Returns 0 when the medium-range value lies outside [0.1, 2.5] or the low-range value is below
// 0.002; NaN fails both tests. Otherwise it compares the two: medium 1.0 with low 0.05 gives 9,
// and low 0.2 gives 7.
int32_t VexaProbeType_VxNAutoCal() {
  const VxNState& s = State_VxNTypes;
  Text("Vexa Probe");
  WriteLn_TestIO();
  InitHardware_VxNSet();
  SetMode_VxNPanel(0);
  HFCompDac_VxNSet(4000);
  GainTrimDac_VxNSet(3000);
  SetTestDacPath_VxNPanel(4);
  SetMux_VxNPanel(15);
  SetTestRange_VxNPanel(3);
  WaitForIntegrator();
  const double medium = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 5.0, true, true);
  Text("med range R = ");
  WriteRealFixed_TestIO(medium, 10, 3);
  Text(" Gohm");
  WriteLn_TestIO();
  DataArrayInfo_VxNMeasure("Gain");
  if (!(medium >= 0.1 && medium <= 2.5)) return 0;
  LowGainCClamp_VxNSet(false);
  ProbeSpeed_VxNSet(true);
  ProbeResistor_VxNSet(0);
  WaitForIntegrator();
  const double low = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 10.0, true, true);
  Text("low range R = ");
  WriteRealFixed_TestIO(1000.0 * low, 10, 2);
  Text(" Mohm");
  WriteLn_TestIO();
  DataArrayInfo_VxNMeasure("Gain");
  if (!(low >= 0.002)) return 0;
  return low < 0.1 * medium ? 9 : 7;
}

// ---- the compensation networks ----

namespace {

// These caps keep loops over entries 1..Count at index 31 or 15 at most, which matches the
// 32-entry scratch arrays and the 16-entry ratio array below.
int32_t AddCount(const AddLinType& t) { return std::min<int32_t>(t.Count, 31); }
int32_t MulCount(const MulLinType& t) { return std::min<int32_t>(t.Count, 15); }

// Makes one time-constant measurement from stimulus DAC to mux ADC and drops the baseline. It
// succeeds only when the measurement reports success and tau is finite.
bool Tau(double amplitude, double interval, double& tau, double& amplitudeOut) {
  const VxNState& s = State_VxNTypes;
  double base = 0.0;
  const bool ok =
      TimeConstant_VxNMeasure(s.StimDac, s.MuxAdc, amplitude, interval, 1, tau, amplitudeOut, base, false, true);
  DataArrayInfo_VxNMeasure("Time");
  return ok && std::isfinite(tau);
}

}  // namespace

bool GLeakGainOk_VxNAutoCal(double gain) { return std::fabs(gain) > 0.7; }

// Measures the full-scale gain b with CFastAmp2 off. A gain below 0.05, or NaN, fails and returns
// before the scale or table change. Each switch code's step is then expressed in DAC units, as
// DacMax/b times that code's gain. Example: DacMax 4095, b 0.2 and g 0.05 give 1023.75. Each
// AutoGain call starts from the previous code's gain.
void CFast1_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  AddLinType& t = sc.CFast1Lin;
  InitHardware_VxNSet();
  CFastAmp2Dac_VxNSet(0);
  CFastAmp2Switches_VxNSet(0);
  CFastAmp1Switches_VxNSet(0);
  CFastAmp1Dac_VxNSet(Trunc(t.DacMax));
  SetMux_VxNPanel(4);
  const double b = Gain_VxNMeasure(s.StimDac, s.MuxAdc, 8.0, false, true);
  DataArrayInfo_VxNMeasure("Gain");
  if (!(b >= 0.05)) {
    Fail("CFast1 gain is too low.");
    Text("CFast1 gain is too low: ");
    WriteRealFixed_TestIO(b, 10, 3);
    WriteLn_TestIO();
    return;
  }
  sc.CFastScale = t.DacMax / (b / sc.StimDacFactor);
  Text("kCFastAmp = ");
  WriteRealFixed_TestIO(sc.CFastScale, 10, 3);
  WriteLn_TestIO();
  CFastAmp1Dac_VxNSet(0);
  Text("CFast1Lin.Add[]:");
  WriteLn_TestIO();
  t.Offsets[0] = 0.0;
  double g = b;
  for (int32_t i = 1; i <= AddCount(t); ++i) {
    CFastAmp1Switches_VxNSet(t.Codes[i]);
    g = AutoGain(g);
    t.Offsets[i] = t.DacMax / b * g;
    WriteRealFixed_TestIO(t.Offsets[i], 10, 1);
    WriteLn_TestIO();
  }
  CFastAmp1Switches_VxNSet(0);
}

// Unlike CFast1, the full-scale gain comes from AutoGain with Codes[0] switched in, and no scale
// factor is stored. The offsets are DacMax/g0 times each code's gain.
void CFast2_VxNAutoCal() {
  AddLinType& t = Scale_VxNScale.CFast2Lin;
  InitHardware_VxNSet();
  CFastAmp1Switches_VxNSet(0);
  CFastAmp1Dac_VxNSet(0);
  CFastAmp2Switches_VxNSet(t.Codes[0]);
  CFastAmp2Dac_VxNSet(Trunc(t.DacMax));
  SetMux_VxNPanel(4);
  const double g0 = AutoGain(0.15);
  if (!(g0 >= 0.05)) {
    Fail("CFast2 gain is too low.");
    Text("CFast2 gain is too low:");
    WriteRealFixed_TestIO(g0, 10, 3);
    WriteLn_TestIO();
    return;
  }
  CFastAmp2Dac_VxNSet(0);
  t.Offsets[0] = 0.0;
  Text("CFast2Lin.Add[]:");
  WriteLn_TestIO();
  double g = g0;
  for (int32_t i = 1; i <= AddCount(t); ++i) {
    CFastAmp2Switches_VxNSet(t.Codes[i]);
    g = AutoGain(g);
    t.Offsets[i] = t.DacMax / g0 * g;
    WriteRealFixed_TestIO(t.Offsets[i], 10, 1);
    WriteLn_TestIO();
  }
  CFastAmp2Switches_VxNSet(0);
}

// Negates AutoGain's result because the path inverts. If the gain is too low, b stays 1, so
// CSlowScale still becomes 1/StimDacFactor. Otherwise b = DacMax*a and each code's offset is b
// divided by its gain. Example: DacMax 4095 and a = 0.25 give b = 1023.75; a code gain of 0.5 then
// gives 2047.5. Gains of 0.01 or less give offset 0.
void CSlow_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  AddLinType& t = sc.CSlowLin;
  InitHardware_VxNSet();
  GSeriesSwitches_VxNSet(1);
  GSeriesDac_VxNSet(1024);
  CSlowSwitches_VxNSet(0);
  CSlowDac_VxNSet(Trunc(t.DacMax));
  SetMux_VxNPanel(3);
  double a = -AutoGain(0.25);  // the C-slow path inverts
  double b = 1.0;
  if (!(a >= 0.1)) {
    Fail("CSlow gain is too low.");
    Text("CSlow gain is too low.  Should be 0.25; is:");
    WriteRealFixed_TestIO(a, 10, 3);
  } else {
    CSlowDac_VxNSet(0);
    b = t.DacMax * a;
    t.Offsets[0] = 0.0;
    Text("CSlowLin.Add[]:");
    WriteLn_TestIO();
    for (int32_t i = 1; i <= AddCount(t); ++i) {
      CSlowSwitches_VxNSet(t.Codes[i]);
      a = -AutoGain(a);
      t.Offsets[i] = a > 0.01 ? b / a : 0.0;
      WriteRealFixed_TestIO(t.Offsets[i], 10, 1);
      WriteLn_TestIO();
    }
  }
  sc.CSlowScale = b / sc.StimDacFactor;
  Text("kCSlow = ");
  WriteRealFixed_TestIO(sc.CSlowScale, 10, 3);
  WriteLn_TestIO();
}

// Sets the C-slow DAC to a tenth of CSlowScale. Dac12Val writes the DAC value actually set back
// into x for the kGSeries formula. For each entry it measures tau with the previous code and with
// this code and keeps their ratio, or 0.0001 on failure. The DAC value 12000/Factors[i] comes from
// the factors already in the table; a zero factor gives infinity, which Dac12Val turns into 0.
void GSeries_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  MulLinType& t = sc.GSeriesLin;
  InitHardware_VxNSet();
  GSeriesSwitches_VxNSet(3);
  double x = sc.CSlowScale / 10.0;
  CSlowDac_VxNSet(static_cast<int32_t>(Dac12Val(x)));
  CSlowSwitches_VxNSet(0);
  SetMux_VxNPanel(3);
  const double a = 6.0 * StimScaler();
  const int32_t count = MulCount(t);
  double ratio[16] = {};
  for (int32_t i = 1; i <= count; ++i) {
    double y = 12000.0 / t.Factors[i];
    GSeriesDac_VxNSet(static_cast<int32_t>(Dac12Val(y)));
    GSeriesSwitches_VxNSet(t.Codes[i - 1]);
    double tauA = 0.0, tauB = 0.0, ampA = 0.0, ampB = 0.0;
    const bool okA = Tau(a, 200e-6, tauA, ampA);
    GSeriesSwitches_VxNSet(t.Codes[i]);
    const bool okB = Tau(a, 20e-6, tauB, ampB);
    // Only the first entry sets kGSeries. A failed tau there fails the run, but the loop goes on
    // collecting ratios.
    if (i == 1) {
      if (okB) {
        sc.GSeriesScale = y * tauB * x / sc.CSlowScale;
      } else {
        Fail("Error measuring tau in LoadGSeriesLin.");
        Text("kGSeries could not be estimated:");
        WriteLn_TestIO();
        Text("Error measuring tau in LoadGSeriesLin. Tau, amp =");
        WriteReal_TestIO(tauB, 10, 2);
        Text("  ");
        WriteReal_TestIO(ampB, 10, 2);
        WriteLn_TestIO();
      }
    }
    ratio[i] = okA && okB && tauB != 0.0 ? tauA / tauB : 0.0001;
  }
  Text("kGSeries = ");
  WriteReal_TestIO(sc.GSeriesScale, 10, 3);
  WriteLn_TestIO();
  if (count < 1) return;
  // The factors are rebuilt as a running product of the ratios. Ratios 2 and 3 give factors 0.5, 1
  // and 3. A ratio below 1.01 is listed but still used.
  t.Factors[0] = 1.0 / ratio[1];
  Text("GSeriesLin.Factor[]:");
  WriteLn_TestIO();
  WriteRealFixed_TestIO(t.Factors[0], 10, 3);
  WriteLn_TestIO();
  for (int32_t i = 1; i <= count; ++i) {
    if (ratio[i] < 1.01) {
      Text("GSeriesLin not monotonic at index ");
      WriteInt_TestIO(i, 2);
      WriteLn_TestIO();
    }
    t.Factors[i] = t.Factors[i - 1] * ratio[i];
    WriteRealFixed_TestIO(t.Factors[i], 10, 3);
    WriteLn_TestIO();
  }
}

// Measures the current monitor gain gI, then the gains with the Rs DAC at full scale on switch 0
// (gR) and switch 1 (gS, at a fifth of gR's amplitude). The switch, DAC and Rs-on state are reset
// before the results are used.
void RsComp_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  const double k = StimScaler();
  Text("RsComp");
  WriteLn_TestIO();
  InitHardware_VxNSet();
  SetTestDacPath_VxNPanel(1);
  SetMux_VxNPanel(15);
  const double gI = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 5.0 * k, true, true);
  WriteRealFixed_TestIO(gI, 10, 3);
  WriteLn_TestIO();
  SetStimScale_VxNPanel(0.0);
  SetMux_VxNPanel(0);
  RsCompSwitch_VxNSet(0);
  RsCompSlow_VxNSet(false);
  RsCompDac_VxNSet(4095);
  SetRsOn_VxNPanel(true);
  const double gR = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 4.0 * k, true, true);
  WriteRealFixed_TestIO(gR, 10, 3);
  WriteLn_TestIO();
  RsCompSwitch_VxNSet(1);
  const double gS = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 0.8 * k, true, true);
  WriteRealFixed_TestIO(gS, 10, 3);
  WriteLn_TestIO();
  RsCompSwitch_VxNSet(0);
  RsCompDac_VxNSet(0);
  SetRsOn_VxNPanel(false);
  // kRs is assigned only when gI exceeds 0.2 and the quotient is finite; otherwise the previous
  // RsCompScale stays.
  if (gI > 0.2 && std::isfinite(-4095.0 * gI / gR)) {
    sc.RsCompScale = -4095.0 * gI / gR;
    Text("kRs = ");
    WriteReal_TestIO(sc.RsCompScale, 10, 3);
  } else {
    Text("kRs could not be assigned; IMonGain= ");
    WriteReal_TestIO(gI, 10, 3);
  }
  WriteLn_TestIO();
  MulLinType& t = sc.RsLin;
  Text("RsCompLin.Factor[]:");
  WriteLn_TestIO();
  t.Factors[0] = 1.0;
  WriteRealFixed_TestIO(t.Factors[0], 10, 3);
  WriteLn_TestIO();
  // Example: gR 0.5 and gS 2.5 give 5, inside the checked range. A |gR| of 0.06 or less gives
  // 0.001. An out-of-range factor is listed but still stored.
  t.Factors[1] = std::fabs(gR) > 0.06 ? gS / gR : 0.001;
  WriteRealFixed_TestIO(t.Factors[1], 10, 3);
  WriteLn_TestIO();
  if (!(t.Factors[1] >= 3.0 && t.Factors[1] <= 8.0)) {
    Text("RsLin.Factor[1] is out of range: ");
    WriteRealFixed_TestIO(t.Factors[1], 10, 3);
    WriteLn_TestIO();
    WriteRealFixed_TestIO(gR, 10, 3);
    Text("  ");
    WriteRealFixed_TestIO(gS, 10, 3);
    WriteLn_TestIO();
  }
}

// Uses GSeriesLin.Codes[1], so GSeries should come first. It measures the starting tau with the
// fraction DAC at 0 and requires 1.5 to 6 ms; outside that, RsFractionScale keeps its value. It
// then searches the 8-bit fraction DAC from 64 until tau falls to a tenth of the start. Example: a
// final x of 90 gives kRsFraction 100. The C-slow range is reset on both branches.
void RsFraction_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const double k = StimScaler();
  InitHardware_VxNSet();
  CSlowDac_VxNSet(1024);
  CSlowSwitches_VxNSet(0);
  GSeriesDac_VxNSet(1500);
  GSeriesSwitches_VxNSet(sc.GSeriesLin.Codes[1]);
  SetMux_VxNPanel(3);
  CSlowFractionDac_VxNSet(0);
  double tau0 = 0.0, amplitude = 0.0;
  Tau(0.5 * k, 200e-6, tau0, amplitude);
  Text(" Starting tau (ms)");
  WriteRealFixed_TestIO(1000.0 * tau0, 10, 3);
  WriteLn_TestIO();
  if (!(tau0 <= 0.006 + kSlack && tau0 >= 0.0015 - kSlack)) {
    WriteLn_TestIO();
    Text("C-Slow time constant out of range.  Should be 3 ms; is");
    WriteReal_TestIO(tau0, 10, 3);
    WriteLn_TestIO();
  } else {
    double x = 64.0, tau1 = 0.0;
    bool atLimit = false, open = false;
    Search(0, 255, 16, 8, 16, 26, x,
           [&](double v) {
             // Dac8Val rounds only the lambda's copy v, so the search keeps working with its own
             // unrounded x.
             CSlowFractionDac_VxNSet(static_cast<int32_t>(Dac8Val(v)));
             // A failed measurement counts as tau 0, which makes the error positive.
             if (!Tau(0.5 * k, 100e-6, tau1, amplitude)) tau1 = 0.0;
             return 0.1 * tau0 - tau1;
           },
           atLimit, open);
    Text(" tau1 = ");
    WriteRealFixed_TestIO(1000.0 * tau1, 10, 3);
    WriteLn_TestIO();
    sc.RsFractionScale = x / 0.9;
    // The miss is measured against tau0, not against the target. With tau0 3 ms, a tau1 of 0.5 ms
    // misses by 0.2/3, about 6.7 %, and is listed.
    if (std::fabs(0.1 * tau0 - tau1) / tau0 > 0.05) {
      Text(" Poor convergence; Final Dac value");
      WriteRealFixed_TestIO(x, 10, 3);
    }
    Text(" kRsFraction = ");
    WriteRealFixed_TestIO(sc.RsFractionScale, 8, 1);
    WriteLn_TestIO();
    if (atLimit || open) Kept("kRsFraction", sc.RsFractionScale);
  }
  SetCSlowRange_VxNPanel(0);
}

// Measures the gain with the leak DAC at full scale on switch 0 (a) and on switch 1 (b), then
// resets the DAC and switch. Only |a| > 0.7 stores anything. Example: a = -1 and b = -10 give
// kGLeak = 4095*StimDacFactor and Factors[1] = 10, which is in range. Otherwise Fail is called and
// the scale and table keep their values.
void GLeak_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  SetDac_VxNAD(s.TestDac, 0, true);
  SetTestDacPath_VxNPanel(1);
  SetGain_VxNPanel(0);
  SetMux_VxNPanel(14);
  GLeakDac_VxNSet(4095);
  GLeakSwitch_VxNSet(0);
  const double a = AutoGain(1.0);
  Text("GLGain0 = ");
  WriteRealFixed_TestIO(a, 10, 3);
  WriteLn_TestIO();
  GLeakSwitch_VxNSet(1);
  const double b = AutoGain(10.0);
  Text("GLGain1 = ");
  WriteRealFixed_TestIO(b, 10, 3);
  WriteLn_TestIO();
  GLeakDac_VxNSet(0);
  GLeakSwitch_VxNSet(0);
  if (GLeakGainOk_VxNAutoCal(a)) {
    sc.GLeakScale = -4095.0 * sc.StimDacFactor / a;
    Text("kGLeak = ");
    WriteReal_TestIO(sc.GLeakScale, 10, 3);
    WriteLn_TestIO();
    MulLinType& t = sc.GLeakLin;
    t.Factors[0] = 1.0;
    // A |b| of 7 or less stores 0.001. An out-of-range factor is listed but kept.
    t.Factors[1] = std::fabs(b) > 7.0 ? b / a : 0.001;
    if (!(t.Factors[1] >= 7.0 && t.Factors[1] <= 15.0)) {
      Text("GLeakLin.Factor[1] is out of range: ");
      WriteRealFixed_TestIO(t.Factors[1], 10, 3);
      WriteLn_TestIO();
    }
  } else {
    Fail("kGLeak could not be assigned.");
    Text("kGLeak could not be assigned; GLGain= ");
    WriteRealFixed_TestIO(a, 10, 3);
    WriteLn_TestIO();
  }
}

// Sorts entries 1..Count by offset, keeping entry 0 first. It then repeatedly drops the entry that
// closes the smallest gap while that gap is below DacMax/2. Example with DacMax 100 and offsets 0,
// 30, 35, 120: 35 goes (gap 5), then 30 (gap 30), and the gap of 120 stops it, leaving Count 1.
// The largest-step report is made before any entries are dropped.
void EditAddLin_VxNAutoCal(AddLinType& table) {
  const int32_t count = AddCount(table);
  // The order: entry 0, then the steps by what they add (stable).
  std::vector<int32_t> order;
  for (int32_t i = 1; i <= count; ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t l, int32_t r) { return table.Offsets[l] < table.Offsets[r]; });
  order.insert(order.begin(), 0);
  double maxStep = 0.0;
  for (size_t k = 1; k < order.size(); ++k)
    maxStep = std::max(maxStep, table.Offsets[order[k]] - table.Offsets[order[k - 1]]);
  if (maxStep > table.DacMax) {
    Text("Step is too large: ");
    WriteReal_TestIO(maxStep, 1, 3);
    Text("  while max DAC value is ");
    WriteReal_TestIO(table.DacMax, 1, 3);
    WriteLn_TestIO();
  }
  while (order.size() > 1) {
    // The search starts at position 1, so entry 0 is never removed.
    size_t at = 1;
    double least = table.Offsets[order[1]] - table.Offsets[order[0]];
    for (size_t k = 2; k < order.size(); ++k) {
      const double d = table.Offsets[order[k]] - table.Offsets[order[k - 1]];
      if (d < least) {
        least = d;
        at = k;
      }
    }
    // The negated test also stops on a NaN gap.
    if (!(least < table.DacMax / 2.0)) break;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // The kept entries go to scratch arrays first, because order[k] can point past k; writing
  // straight back could overwrite an entry not yet copied. Entry 0 stays as it was.
  double offsets[32];
  int16_t codes[32];
  for (size_t k = 1; k < order.size(); ++k) {
    offsets[k] = table.Offsets[order[k]];
    codes[k] = table.Codes[order[k]];
  }
  for (size_t k = 1; k < order.size(); ++k) {
    table.Offsets[k] = offsets[k];
    table.Codes[k] = codes[k];
  }
  table.Count = static_cast<uint16_t>(order.size() - 1);
}
