/*
 * Holds the live scale record, fills it with factory defaults and turns a wanted value into a
 * table step and a DAC value. Each linearisation multiplies the value by a factor and searches the
 * table starting from the step kept in Index. It leaves the chosen DAC value in LastDac, the
 * switch code in LastCode and the step in Index for the next call. It then rewrites the value to
 * what that step and DAC value give, so callers see the rounded and clamped result.
 */
#include "amplifier/VxNScale.h"

#include <cmath>
#include <cstring>

VxNScaleRecord Scale_VxNScale{};
bool ScaleFileLoaded_VxNInit = false;

namespace {

// Fills count + 1 steps, code i with offset i * step, so count must stay below 32. CSlowLin with
// count 31 and step 2048 gets offsets 0 to 63488 over a DAC range of 0 to 4095.
void SetAdd(AddLinType& t, int32_t count, double step, double dacMax) {
  t.Count = static_cast<uint16_t>(count);
  t.Index = 0;
  for (int32_t i = 0; i <= count; ++i) {
    t.Codes[i] = static_cast<int16_t>(i);
    t.Offsets[i] = i * step;
  }
  t.DacMax = dacMax;
  t.DacMin = 0.0;
}

// Two steps, codes 0 and 1 with factors 1 and 10, and a DAC range of 3000 to 4095.
void SetRsLike(MulLinType& t) {
  t.Count = 1;
  t.Index = 0;
  t.Codes[0] = 0;
  t.Codes[1] = 1;
  t.Factors[0] = 1.0;
  t.Factors[1] = 10.0;
  t.DacMax = 4095.000000000001;
  t.DacMin = 3000.0;
}

}  // namespace

void InitModule_VxNScale() {
  // Only the first call loads the defaults, so a record loaded afterwards is not reset by a
  // repeated init. LoadDefaults_VxNScale itself always resets.
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  LoadDefaults_VxNScale();
}

void LoadDefaults_VxNScale() {
  VxNScaleRecord& s = Scale_VxNScale;
  ScaleFileLoaded_VxNInit = false;
  std::memset(s.Label, 0, sizeof s.Label);
  std::memset(s.CalibrationDate, 0, sizeof s.CalibrationDate);
  std::memset(s.SerialNumber, 0, sizeof s.SerialNumber);
  struct RangeRow { uint16_t tRange, probeR, hfSw, hfDac, trim; double gain; };
  constexpr RangeRow kRanges[3] = {
      {0, 0, 0, 4095, 3055, 5e6}, {0, 2, 1, 475, 619, 5e8}, {2, 3, 2, 1024, 1480, 5e10}};
  for (int32_t r = 0; r < 3; ++r) {
    RangeVars_VxNScale& v = s.Ranges[r];
    v.TRangeSwitches = kRanges[r].tRange;
    v.ProbeResistor = kRanges[r].probeR;
    v.ProbeOffsetDac = 2048;
    v.TFastDac0 = 255;
    v.TFastDac1 = 128;
    v.TSlowDac2 = 255;
    v.TSlowDac3 = 128;
    v.HFCompSwitches = kRanges[r].hfSw;
    v.HFCompDac = kRanges[r].hfDac;
    v.GainTrimDac = kRanges[r].trim;
    v.RangeGain = kRanges[r].gain;
  }
  const double inj[4] = {0.0, 3e-13, 1e-12, 1e-11};
  const double full[4] = {0.0, 3e-12, 1e-11, 1e-10};
  for (int32_t i = 0; i < 4; ++i) {
    s.InjectionCap[i] = inj[i];
    s.CSlowFullScale[i] = full[i];
  }
  s.CCRangeStimScale[0] = 1.000000000000001e-9;
  s.CCRangeStimScale[1] = 1e-8;
  s.F2Var[0] = F2VarType{false, 0.01417, 0.01589};
  s.F2Var[1] = F2VarType{true, 0.01, 0.01};
  // The tau steps grow by about 0.5 µs: 0.5 µs for i = 0 up to 8 µs for i = 15.
  for (int32_t i = 0; i < 16; ++i) s.CFastTauSteps[i] = (i + 1) * 5.000000000000001e-7;
  s.CFastScale = 170.667;
  s.CSlowScale = 10000.0;
  s.GSeriesScale = 0.41;
  s.RsCompScale = 20500.0;
  s.RsFractionScale = 171.85;
  s.GLeakScale = 409.6;
  s.StimScaleGain = -10.0;
  s.StimScaleZero = 128.0;
  s.VpOffsetScale = 10240.0;
  s.VpOffsetZero = 2048.0;
  s.StimDacFactor = 0.1;
  s.F2OffsetDac[0] = s.F2OffsetDac[1] = 26;
  s.MuxZero = 0.0;
  s.MuxPathGain = 1.0;
  SetAdd(s.CSlowLin, 31, 2048.0, 4095.000000000001);
  // Four steps with factors 0.3 to 100 and codes 7, 3, 1, 0. Count 3 is the last index, as with
  // SetAdd.
  s.GSeriesLin.Count = 3;
  s.GSeriesLin.Index = 0;
  const int16_t gCodes[4] = {7, 3, 1, 0};
  const double gFactors[4] = {0.3, 1.0, 10.0, 100.0};
  for (int32_t i = 0; i < 4; ++i) {
    s.GSeriesLin.Codes[i] = gCodes[i];
    s.GSeriesLin.Factors[i] = gFactors[i];
  }
  s.GSeriesLin.DacMax = 4095.000000000001;
  s.GSeriesLin.DacMin = 3000.0;
  SetAdd(s.CFast1Lin, 7, 200.0, 255.0);
  SetAdd(s.CFast2Lin, 15, 200.0, 255.0);
  SetRsLike(s.RsLin);
  SetRsLike(s.GLeakLin);
  s.VCStimOffset = 0;
  for (int16_t& v : s.CCStimOffset) v = 0;
  s.MuxAdcOffset = 0;
  s.BoardVersion = 0;
  s.CalibADBoard = 0;
  for (double& g : s.GainFactor) g = 1.0;
  for (uint16_t& d : s.CCOffsetDac) d = 2048;
  for (double& v : s.RangeVpOffset) v = 0.0;
  for (double& v : s.MeasuredF1Bandwidth) v = 0.0;
  s.Filter2Version = 0;
  s.VrefX2Calibrated = false;
  s.VmonGain = 0.01;
  s.VmonOffset = 0.0;
  s.RefGainTrimDac = 2550;
}

// A stored table can hold any count and index; both are kept inside the
// arrays so a corrupt record never reads past them.
void AddLinearize_VxNScale(double& value, double factor, AddLinType& t) {
  const int32_t count = t.Count > 31 ? 31 : t.Count;
  int32_t i = t.Index > count ? count : t.Index;
  const double a = value * factor;
  // Above DacMax at the kept step, the search only climbs. Otherwise it first steps down while
  // below DacMin, then climbs while above DacMax. Example on the default CSlowLin at Index 0 with
  // a = 5000: 5000 > 4095, so i = 1 gives 2952 and code 1, and value returns as (2048 + 2952) /
  // factor.
  if (a - t.Offsets[i] > t.DacMax) {
    while (a - t.Offsets[i] > t.DacMax && i < count) ++i;
  } else {
    while (a - t.Offsets[i] < t.DacMin && i > 0) --i;
    while (a - t.Offsets[i] > t.DacMax && i < count) ++i;
  }
  double d = a - t.Offsets[i];
  if (d > t.DacMax) d = t.DacMax;
  // Negative results and NaN both become 0.
  if (!(d > 0.0)) d = 0.0;
  if (d > 65535.0) d = 65535.0;
  t.LastDac = static_cast<uint16_t>(std::lround(d));
  t.LastCode = static_cast<uint16_t>(t.Codes[i]);
  t.Index = static_cast<uint16_t>(i);
  value = (t.Offsets[i] + t.LastDac) / factor;
}

void MulLinearize_VxNScale(double& value, double factor, MulLinType& t) {
  const int32_t count = t.Count > 15 ? 15 : t.Count;
  int32_t i = t.Index > count ? count : t.Index;
  const double a = value * factor;
  // Stepping down tests the lower step. With RsLin at Index 1, a = 2000 gives 2000 / 1 < 3000,
  // which moves to step 0 with DAC 2000. With a = 3500 it stays on step 1 with DAC 350.
  if (a / t.Factors[i] > t.DacMax) {
    while (a / t.Factors[i] > t.DacMax && i < count) ++i;
  } else {
    while (i > 0 && a / t.Factors[i - 1] < t.DacMin) --i;
    while (a / t.Factors[i] > t.DacMax && i < count) ++i;
  }
  double d = a / t.Factors[i];
  if (d > t.DacMax) d = t.DacMax;
  // Below 0.5, and NaN, give DAC 0. Adding 0.5 and truncating then rounds to nearest.
  if (!(d >= 0.5)) d = 0.0;
  if (d > 65535.0) d = 65535.0;
  t.LastDac = static_cast<uint16_t>(d + 0.5);
  t.LastCode = static_cast<uint16_t>(t.Codes[i]);
  t.Index = static_cast<uint16_t>(i);
  value = t.LastDac * t.Factors[i] / factor;
}
