// Compensations: C-fast, C-slow with G-series, G-leak and Rs.
#include <algorithm>
#include <cmath>
#include <limits>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNPanelLocal.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"

using namespace vxn_panel;

namespace {

// Tolerance factor so that a tau equal to a stored step, after rounding, still selects that step.
constexpr double kTauStepFactor = 1.000001;
constexpr double kCSlowTime = 5e-6;  // G-series never above C-slow / 5 us
// Injection switch codes for C-slow ranges 0 to 3.
constexpr uint8_t kCSlowCaps[4] = {0, 4, 1, 2};

VxNScaleRecord& K() { return Scale_VxNScale; }

// A linearisation with a usable factor; otherwise DAC 0, code 0, value 0.
void Add(double& value, double factor, AddLinType& t) {
  if (!(factor > 0.0) || !std::isfinite(factor) || std::isnan(value)) {
    value = 0.0;
    t.LastDac = 0;
    t.LastCode = 0;
    return;
  }
  AddLinearize_VxNScale(value, factor, t);
}

void Mul(double& value, double factor, MulLinType& t) {
  if (!(factor > 0.0) || !std::isfinite(factor) || std::isnan(value)) {
    value = 0.0;
    t.LastDac = 0;
    t.LastCode = 0;
    return;
  }
  MulLinearize_VxNScale(value, factor, t);
}

// Returns the first of 15 steps that t does not exceed, allowing for the tolerance, and 15 when t
// is above them all. Infinity, or a NaN that reaches this point, gives 15.
int32_t TauIndex(double t) {
  for (int32_t i = 0; i < 15; ++i)
    if (t <= kTauStepFactor * K().CFastTauSteps[i]) return i;
  return 15;
}

// Ranges outside 1 to 3 give 0. That makes the linearisation factor 0, so Add or Mul then zero the
// value and the words.
double CSlowInjection(int32_t range) { return range >= 1 && range <= 3 ? K().InjectionCap[range] : 0.0; }

// Linearises g in place to the realised value and writes switches, then DAC. C-slow range 0 with
// VrefX2 writes nothing and leaves g unchanged; range 0 without VrefX2 uses 1e12 times the scale.
void GSeriesStep(double& g) {
  const VxNState& s = State_VxNTypes;
  double factor;
  if (s.CSlowRange > 0) {
    const double inj = CSlowInjection(s.CSlowRange);
    factor = inj > 0.0 ? K().GSeriesScale / inj / Get_VrefX2_Factor_VxNPanel(s.VrefX2) : 0.0;
  } else if (s.VrefX2) {
    return;
  } else {
    factor = 1e12 * K().GSeriesScale;
  }
  Mul(g, factor, K().GSeriesLin);
  GSeriesSwitches_VxNSet(K().GSeriesLin.LastCode);
  GSeriesDac_VxNSet(K().GSeriesLin.LastDac);
}

}  // namespace

namespace vxn_panel {

void CFastComponent(int32_t component, double& c) {
  const VxNState& s = State_VxNTypes;
  // The injection is cap 2, plus two thirds of cap 3 in the high C-fast range. c is replaced by
  // the value actually realised.
  const double inj = K().InjectionCap[2] + (s.CFastHigh ? 0.66666666667 * K().InjectionCap[3] : 0.0);
  const double factor = inj > 0.0 ? K().CFastScale / inj : 0.0;
  if (component == 1) {
    Add(c, factor, K().CFast1Lin);
    CFastAmp1Dac_VxNSet(K().CFast1Lin.LastDac);
    CFastAmp1Switches_VxNSet(K().CFast1Lin.LastCode);
  } else {
    Add(c, factor, K().CFast2Lin);
    CFastAmp2Switches_VxNSet(K().CFast2Lin.LastCode);
    CFastAmp2Dac_VxNSet(K().CFast2Lin.LastDac);
  }
}

void CFastPair(double c1, double c2) {
  VxNState& s = State_VxNTypes;
  double k1 = 0.0, k2 = 0.0;
  // In mode 2 the 0.6 pF is split in proportion to the components. With 3 pF and 1 pF, k1 = 0.45
  // pF and k2 = 0.15 pF; the hardware gets 2.55 pF and 0.85 pF, and the record stores 3 pF and 1
  // pF again.
  if (s.Mode == 2 && c1 + c2 > 0.0) {
    // The current clamp's own input capacitance: 0.6 pF less in total.
    k1 = 6e-13 * c1 / (c1 + c2);
    k2 = 6e-13 - k1;
  }
  c1 -= k1;
  c2 -= k2;
  CFastComponent(1, c1);
  CFastComponent(2, c2);
  s.CFast1 = c1 + k1;
  s.CFast2 = c2 + k2;
}

void GLeakWords(double& g) {
  const VxNState& s = State_VxNTypes;
  // The factor follows the gain of the current range. A range above 2 gives factor 0, so G-leak is
  // realised as 0.
  const double gain = s.Range <= 2 ? K().Ranges[s.Range].RangeGain : 0.0;
  Mul(g, K().GLeakScale * gain, K().GLeakLin);
  GLeakDac_VxNSet(K().GLeakLin.LastDac);
  GLeakSwitch_VxNSet(K().GLeakLin.LastCode);
}

}  // namespace vxn_panel

void SetCFast1_VxNPanel(double c) {
  if (!Finite(c)) return;
  CFastComponent(1, c);
  // The record stores the realised value, not the request.
  State_VxNTypes.CFast1 = c;
}

void SetCFast2_VxNPanel(double c) {
  if (!Finite(c)) return;
  CFastComponent(2, c);
  State_VxNTypes.CFast2 = c;
}

void SetCFastTau_VxNPanel(double t) {
  if (std::isnan(t)) {
    Error_VxNError = 25;
    return;
  }
  // Infinity selects step 15. The stored tau is slightly above the step, so TauIndex finds the
  // same step again.
  const int32_t i = TauIndex(t);
  CFastTau2Switches_VxNSet(i);
  // The factor makes a stored tau find its own step again.
  State_VxNTypes.CFastTau = kTauStepFactor * K().CFastTauSteps[i];
}

double GetCFastTauReal_VxNPanel(double c1, double c2, double tau2) {
  const double sum = c1 + c2;
  if (!(sum > 0.0)) return 0.0;
  // Effective tau is tau2 · c2 / (c1 + c2). With 3 pF, 1 pF and 2 µs it is 0.5 µs; a non-positive
  // sum gives 0.
  return tau2 * c2 / sum;
}

void SetCFastTauReal_VxNPanel(double t) {
  if (!Finite(t)) return;
  VxNState& s = State_VxNTypes;
  const double sum = s.CFast1 + s.CFast2;
  double target = 0.0;
  // This inverts GetCFastTauReal for tau2. With C2 at 0 the target is infinite, which selects the
  // last step, and with no total it is 0.
  if (sum > 0.0) target = s.CFast2 > 0.0 ? t * sum / s.CFast2 : std::numeric_limits<double>::infinity();
  SetCFastTau_VxNPanel(target);
  const double tau2 = s.CFastTau;
  // C2 is recomputed from the step actually set, so the effective tau meets t while the total is
  // kept. With 0.5 µs, 4 pF and a 2.2 µs step, c2 is 0.909 pF and c1 is 3.091 pF.
  const double c2 = tau2 > 0.0 ? t * sum / tau2 : 0.0;
  CFastPair(sum - c2, c2);
}

void SetCFastTot_VxNPanel(double total) {
  if (!Finite(total)) return;
  VxNState& s = State_VxNTypes;
  const double limit = s.CFastHigh ? 200e-12 : 15.9e-12;
  total = std::clamp(total, 0.0, limit);
  const double sum = s.CFast1 + s.CFast2;
  // The C2 share of the old split is kept, or 0.5 when C1 is not positive. The effective tau is
  // then kept through SetCFastTauReal_VxNPanel.
  const double share = s.CFast1 > 0.0 && sum > 0.0 ? s.CFast2 / sum : 0.5;
  s.CFast2 = share * total;
  s.CFast1 = total - s.CFast2;
  const double t = GetCFastTauReal_VxNPanel(s.CFast1, s.CFast2, s.CFastTau);
  SetCFastTauReal_VxNPanel(t);
  const double realised = s.CFast1 + s.CFast2;
  // This acts when the realised total is more than 0.5% short and the request is below 90% of the
  // limit. Half the shortfall goes to each component.
  if (total > 1.005 * realised && total < 0.9 * limit) {
    // Move the split away from the limit that clipped it.
    const double half = (total - realised) / 2.0;
    s.CFast1 += half;
    s.CFast2 += half;
    // The effective tau is moved by 0.55 µs: down when at the last step, up otherwise.
    SetCFastTauReal_VxNPanel(TauIndex(s.CFastTau) == 15 ? t - 0.55e-6 : t + 0.55e-6);
  }
}

void SetCFastHigh_VxNPanel(bool on) {
  VxNState& s = State_VxNTypes;
  // Without the high range the flag is stored false and no word is written. ForceCFastHigh_VxNBase
  // overrides a request for off.
  if (!s.HasCFastHigh) {
    s.CFastHigh = false;
    return;
  }
  if (ForceCFastHigh_VxNBase) on = true;
  CFastHigh_VxNSet(on);
  s.CFastHigh = on;
}

void ToggleCFastRange_VxNPanel() {
  VxNState& s = State_VxNTypes;
  if (!s.HasCFastHigh) return;
  SetCFastHigh_VxNPanel(!s.CFastHigh);
  // The total is re-split under the new injection first. The C-slow range is then rechecked,
  // because ranges 1 and 2 are not used with C-fast high.
  SetCFastTot_VxNPanel(s.CFast1 + s.CFast2);
  SetCSlowRange_VxNPanel(s.CSlowRange);
}

void SetCSlowRange_VxNPanel(int32_t r) {
  VxNState& s = State_VxNTypes;
  if (r < 0 || r > 3) {
    Error_VxNError = 25;
    return;
  }
  if (!TesterMode_VxNBase) {
    // Example: range 1 with C-fast high becomes 3, and at gain range 2 it ends as 2. Tester mode
    // skips both rules.
    if ((r == 1 || r == 2) && (s.CFastHigh || s.VrefX2)) r = 3;
    if (r == 3 && s.Range == 2) r = 2;
  }
  CSlowInjCaps_VxNSet(kCSlowCaps[r]);
  s.CSlowRange = static_cast<uint8_t>(r);
  SetCSlow_VxNPanel(s.CSlow);
  SetGSeries_VxNPanel(s.GSeries);
}

void SetCSlow_VxNPanel(double c) {
  if (!Finite(c)) return;
  VxNState& s = State_VxNTypes;
  // Range 0 writes only the off value; the record's C-slow is kept.
  if (s.CSlowRange == 0) {
    CSlowDac_VxNSet(4080);  // C-slow off
    return;
  }
  const int32_t r = s.CSlowRange & 3;
  // 1/C is linearised, with C at least 1% of the range's full scale. A realised 1/C at or below
  // 1e-18 stores 1e-6.
  c = std::max(c, 0.01 * K().CSlowFullScale[r]);
  double x = c > 0.0 ? 1.0 / c : 0.0;
  Add(x, K().CSlowScale * CSlowInjection(r) * Get_VrefX2_Factor_VxNPanel(s.VrefX2), K().CSlowLin);
  CSlowSwitches_VxNSet(K().CSlowLin.LastCode);
  CSlowDac_VxNSet(K().CSlowLin.LastDac);
  if (x > 1e-18) {
    s.CSlow = 1.0 / x;
    // G-series is reprogrammed within C-slow / 5 µs, but the record's G-series is not updated
    // here.
    double g = std::min(s.CSlow / kCSlowTime, s.GSeries);
    GSeriesStep(g);
  } else {
    s.CSlow = 1e-6;
  }
}

void SetGSeries_VxNPanel(double g) {
  if (!Finite(g)) return;
  VxNState& s = State_VxNTypes;
  // For example, C-slow 10 pF caps G-series at 2 µS.
  g = std::min(g, s.CSlow / kCSlowTime);
  GSeriesStep(g);
  s.GSeries = g;
}

void MinimumCSlow_VxNPanel(int32_t r, double& cMin, double& gMax) {
  if (r >= 1 && r <= 3 && K().CSlowFullScale[r] > 0.0) {
    double x = 100.0 / K().CSlowFullScale[r];
    // 100 / full scale is probed on a copy of the table, and the result is cMin = 2 / x. Without a
    // usable range the result is 0, and gMax is the largest float.
    AddLinType table = K().CSlowLin;  // nothing written, the live table untouched
    Add(x, K().CSlowScale * K().InjectionCap[r], table);
    if (x > 0.0) {
      cMin = 2.0 / x;
      gMax = cMin / kCSlowTime;
      return;
    }
  }
  cMin = 0.0;
  gMax = 3.402823466385288e38;
}

// The mask keeps the index within 0 to 3.
double RealCSlowRange_VxNPanel() { return K().CSlowFullScale[State_VxNTypes.CSlowRange & 3]; }

void SetGLeak_VxNPanel(double g) {
  if (!Finite(g)) return;
  // The words are written for any finite request, but a non-positive request is stored as 0.
  const bool positive = g > 0.0;
  GLeakWords(g);
  State_VxNTypes.GLeak = positive ? g : 0.0;
}

void SetRsOn_VxNPanel(bool on) {
  VxNState& s = State_VxNTypes;
  // On a board with the reference gain trim the Rs words serve the trim.
  s.RsOn = on && !HasRefGainTrim_VxNPanel() && s.Range != 2;
  if (TesterMode_VxNBase) {
    if (s.RsOn)
      SetRsFraction_VxNPanel(s.RsFraction);
    else
      CSlowFractionDac_VxNSet(0);
    RsCompOn_VxNSet(s.RsOn);
    s.RsTau = RsTau();
  } else {
    SetRsFraction_VxNPanel(s.RsFraction);
    SetRsValue_VxNPanel(s.RsValue);
  }
}

void SetRsSlow_VxNPanel(bool on) {
  RsCompSlow_VxNSet(on);
  State_VxNTypes.RsSlow = on;
  // Tau is recomputed from the new slow flag.
  State_VxNTypes.RsTau = RsTau();
}

void SetRsFraction_VxNPanel(double f) {
  if (!Finite(f)) return;
  VxNState& s = State_VxNTypes;
  const bool ccHigh = s.Mode == 2 && s.HasCCHighGains;
  // Outside tester mode the fraction DAC is set only when Rs is on and the fraction exceeds 0.001.
  // In mode 2 with CC high gains it is always 0. The record keeps the requested fraction either
  // way.
  const bool allowed = TesterMode_VxNBase ? !ccHigh : s.RsOn && f > 0.001 && !ccHigh;
  if (allowed)
    CSlowFractionDac_VxNSet(DacValue(8, f, K().RsFractionScale));
  else
    CSlowFractionDac_VxNSet(0);
  s.RsFraction = f;
}

void SetRsValue_VxNPanel(double r) {
  if (!Finite(r)) return;
  VxNState& s = State_VxNTypes;
  // Compensation is switched off before new words. When Rs is off outside tester mode, only the
  // DAC is zeroed. The tester path calls SetRsOn_VxNPanel, which there does not call back here.
  RsCompOn_VxNSet(false);
  const double gain = s.Range <= 2 ? K().Ranges[s.Range].RangeGain : 0.0;
  Mul(r, gain > 0.0 ? K().RsCompScale / gain : 0.0, K().RsLin);
  if (TesterMode_VxNBase) {
    RsCompDac_VxNSet(K().RsLin.LastDac);
    RsCompSwitch_VxNSet(K().RsLin.LastCode);
    s.RsValue = r;
    SetRsOn_VxNPanel(s.RsOn);
  } else if (s.RsOn) {
    RsCompDac_VxNSet(K().RsLin.LastDac);
    RsCompSwitch_VxNSet(K().RsLin.LastCode);
    RsCompOn_VxNSet(true);
  } else {
    RsCompDac_VxNSet(0);
  }
  s.RsValue = r;
  s.RsTau = RsTau();
}

void SetRsComp_VxNPanel(double f) {
  const VxNState& s = State_VxNTypes;
  SetRsCorrection_VxNPanel(f, s.RsComp, s.RsCorrectionMode);
}

void SetRsCorrection_VxNPanel(double f, double second, int32_t mode) {
  if (!Finite(f) || !Finite(second)) return;
  VxNState& s = State_VxNTypes;
  // Without C-slow or G-series, the fraction and Rs are both zeroed.
  if (s.CSlow < 1e-15 || s.GSeries < 1e-9) {
    SetRsFraction_VxNPanel(0.0);
    SetRsValue_VxNPanel(0.0);
    return;
  }
  if (s.Mode != 2) {
    // The faster the cell's time constant compared with 2 us, the less
    // compensation is allowed.
    const double fmax = std::min(0.95, 1.0 - 0.5 * std::sqrt(std::min(1.0, 2e-6 * s.GSeries / s.CSlow)));
    f = std::min(f, fmax);
  }
  SetRsFraction_VxNPanel(f);
  if (TesterMode_VxNBase) {
    SetRsValue_VxNPanel(f / s.GSeries);
    return;
  }
  s.RsCorrectionMode = static_cast<uint8_t>(mode);
  // Mode 2 forces correction mode 0. Other modes take the second value when the fraction is
  // positive. RsComp, and in mode 0 the fraction, follow the realised Rs · G-series.
  const int32_t m = s.Mode == 2 ? 0 : mode;
  const double fraction = m == 0 || s.RsFraction <= 0.0 ? s.RsFraction : second;
  SetRsValue_VxNPanel(fraction / s.GSeries);
  s.RsComp = s.RsValue * s.GSeries;
  if (m == 0) s.RsFraction = s.RsValue * s.GSeries;
}

int32_t GetRsMode_VxNPanel(double tau) {
  // The bands are: below 1 µs → 0, below 3 µs → 3, below 6 µs → 4, below 11 µs → 2, and above that
  // → 1. For example, 4 µs gives 4.
  if (tau < 1e-6) return 0;
  if (tau < 3e-6) return 3;
  if (tau < 6e-6) return 4;
  if (tau < 11e-6) return 2;
  return 1;
}

void SetRsMode_VxNPanel(int32_t m) {
  if (m < 0 || m > 4) {
    Error_VxNError = 25;
    return;
  }
  VxNState& s = State_VxNTypes;
  const bool trim = HasRefGainTrim_VxNPanel();
  if (trim || s.Range == 2) m = 0;
  // The band comes from the tau before the change. Rs is switched off before the flags are
  // rebuilt.
  const int32_t b = GetRsMode_VxNPanel(s.RsTau);
  SetRsOn_VxNPanel(false);
  s.RsOn = m != 0;
  int32_t index = s.Filter1;
  double limit = std::numeric_limits<double>::infinity();
  if (!trim) {
    switch (m) {
      case 1:
        s.RsSlow = true;
        index = 2;
        break;
      case 2:
        s.RsSlow = false;
        index = 2;
        if (b == 0 || b == 1) limit = 0.4;
        break;
      case 3:
        s.RsSlow = false;
        index = 3;
        if (b != 3 && b != 4) limit = 0.2;
        break;
      case 4:
        s.RsSlow = false;
        index = 1;
        if (b == 0 || b == 1) limit = 0.3;
        break;
      default: break;
    }
  }
  // The cap applies only outside mode 2: 0.4, 0.2 or 0.3 according to the mode and band.
  if (s.Mode != 2 && s.RsFraction > limit) SetRsComp_VxNPanel(limit);
  if (index != s.Filter1) {
    // The total current bandwidth stays as it was.
    SetFilter1_VxNPanel(index);
    SetF2Bandwidth_VxNPanel(s.ImonBandwidth);
  }
  // The slow flag is written before Rs is switched back on.
  SetRsSlow_VxNPanel(s.RsSlow);
  SetRsOn_VxNPanel(s.RsOn);
}
