// Stimulus path, extended stimulus range, voltage monitor, test routing,
// multiplexer, bath sense and reference gain trim.
#include <algorithm>
#include <cmath>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNPanelLocal.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "daq/Tanq.h"

using namespace vxn_panel;

namespace vxn_panel {

void StimScaleStep(double& s) {
  const VxNState& st = State_VxNTypes;
  // NaN becomes 0, and values are clamped to -10..10.
  s = std::isnan(s) ? 0.0 : std::clamp(s, -10.0, 10.0);
  ExtCCStim_VxNSet(s != 0.0 && st.Mode != 0);
  // A zero scale selects source 0; otherwise test DAC path 3 selects 2, and any other path selects
  // 1.
  StimSource_VxNSet(s == 0.0 ? 0 : st.TestDacPath == 3 ? 2 : 1);
  const double g = Scale_VxNScale.StimScaleGain;
  const double o = Scale_VxNScale.StimScaleZero;
  // The first DAC carries scale and offset, the second takes over the part
  // the first cannot reach.
  double a = g * s * 255.0 + o;
  double b = 255.0;
  // The first DAC is capped or floored, and the second takes up the remainder. For example, with g
  // = 1 and o = 128: s = 0.25 gives 192 and 255; s = 1 gives 255 and 127; s = -1 gives 0 and 128.
  if (a > 255.5) {
    a = 255.0;
    b = (255.0 - o) / (g * s);
  } else if (a < 0.0) {
    a = 0.0;
    b = -o / (g * s);
  }
  const int32_t first = DacValue(8, a, 1.0);
  const int32_t second = DacValue(8, b, 1.0);
  StimScaleDacs_VxNSet(first, second);
}

void VmonFactor() {
  VxNState& s = State_VxNTypes;
  if (s.VmonX100) {
    s.VmonFactor = Scale_VxNScale.VmonGain;
    s.VmonOffset = Scale_VxNScale.VmonOffset * Scale_VxNScale.VmonGain;
  } else {
    s.VmonFactor = 0.1;
    s.VmonOffset = 0.0;
  }
  // The factor of 5 matches Get_VrefX2_Factor_VxNPanel.
  if (s.VrefX2 || ForceVrefX2_VxNBase) {
    s.VmonFactor *= 5.0;
    s.VmonOffset *= 5.0;
  }
}

}  // namespace vxn_panel

namespace {

// The test integrator for range r (r may change); FALSE with error 25 for a
// range it cannot take, nothing written.
bool TestIntegrator(int32_t& r) {
  const VxNState& s = State_VxNTypes;
  // Test DAC path 4 feeds the integrator from source 1.
  int32_t source = s.TestDacPath == 4 ? 1 : 2;
  int32_t code;
  if (r == 3) {
    // On range 2, test range 3 drops to 2, and the caller stores the changed value.
    if (s.Range == 2) {
      r = 2;
      code = 1;
    } else {
      code = 2;
    }
  } else if (r == 2) {
    code = 1;
  } else if (r == 0) {
    code = 0;
    source = 0;
  } else {
    Error_VxNError = 25;
    return false;
  }
  TestIntegratorSource_VxNSet(source);
  TestIntInjCaps_VxNSet(code);
  return true;
}

}  // namespace

int32_t GetExtStimPath_VxNPanel() {
  const VxNState& s = State_VxNTypes;
  // Path 3 reports 1; otherwise the active mode's scale decides between 2 and 0.
  if (s.TestDacPath == 3) return 1;
  return (s.Mode == 2 ? s.CCStimScale : s.StimScale) != 0.0 ? 2 : 0;
}

int32_t SetStimScale_VxNPanel(double scale) {
  VxNState& s = State_VxNTypes;
  if (!Finite(scale)) return s.ExtStimPath;
  if (s.Mode != 2) StimScaleStep(scale);
  s.StimScale = scale;
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_VxNPanel());
  return s.ExtStimPath;
}

int32_t SetExtStimPath_VxNPanel(double scale, int32_t path) {
  VxNState& s = State_VxNTypes;
  if (!Finite(scale)) return s.ExtStimPath;
  // Path 1 is accepted only on VexaNN boards, and invalid paths become 0.
  if (path < 0 || path > 2 || (path == 1 && !IsVexaNN_VxNBase)) path = 0;
  if (path != 0) {
    SetTestDacPath_VxNPanel(path == 1 ? 3 : 0);
    if (s.Mode == 2)
      SetCCStimScale_VxNPanel(scale * GetCCStimScale_VxNPanel());
    else
      SetStimScale_VxNPanel(scale);
  } else {
    SetTestDacPath_VxNPanel(0);
    SetStimScale_VxNPanel(0.0);
    SetCCStimScale_VxNPanel(0.0);
  }
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_VxNPanel());
  return s.ExtStimPath;
}

void SetExternalFilterPath_VxNPanel(bool on) {
  VxNState& s = State_VxNTypes;
  if (on) {
    const double o = Scale_VxNScale.StimScaleZero;
    // The first stimulus DAC gets the calibrated zero, clamped to 0..255, and the second gets full
    // scale.
    StimScaleDacs_VxNSet(std::isfinite(o) ? static_cast<int32_t>(std::lround(std::clamp(o, 0.0, 255.0))) : 0, 255);
    StimFilter_VxNSet(false);
    Filter2Source_VxNSet(false, true, false);
    StimSource_VxNSet(1);
    SetMux_VxNPanel(11);
  } else {
    SetStimScale_VxNPanel(s.StimScale);
    SetStimFilter_VxNPanel(s.StimFilter);
    SetF2Source_VxNPanel(s.F2Source);
    SetMux_VxNPanel(5);
  }
  // Both filters are reapplied afterwards. SetMux_VxNPanel has already recomputed ImonBandwidth,
  // so under mux 11 the current filter-2 frequency passes through unchanged.
  SetFilter1_VxNPanel(s.Filter1);
  SetF2Bandwidth_VxNPanel(s.ImonBandwidth);
}

double Get_VrefX2_Factor_VxNPanel(bool on) { return on ? 5.0 : 1.0; }

void SetVrefX2_VxNPanel(bool on) {
  VxNState& s = State_VxNTypes;
  if (!s.HasVrefX2) on = false;
  s.VrefX2 = on;
  s.StimDacScale = Get_StimDacScale(s);
  VmonFactor();
  // The Rs scale follows the reference: set before switching it up and
  // after switching it down.
  if (on || ForceVrefX2_VxNBase) {
    SetRsValue_VxNPanel(s.RsValue);
    VrefX2_VxNSet(true);
  } else {
    VrefX2_VxNSet(false);
    SetRsValue_VxNPanel(s.RsValue);
  }
  SetGLeak_VxNPanel(s.GLeak);
}

bool ToggleVrefX2_VxNPanel(bool (*reload)()) {
  VxNState& s = State_VxNTypes;
  if (!s.HasVrefX2) return true;
  const bool next = !s.VrefX2;
  // The extended C-fast range follows the extended stimulus range.
  if (next != s.CFastHigh) ToggleCFastRange_VxNPanel();
  SetVrefX2_VxNPanel(next);
  // A false result comes only from a failed reload while Status_Tanq is nonzero; otherwise the
  // whole state is loaded again.
  if (Status_Tanq() != 0 && reload != nullptr && !reload()) return false;
  LoadTheState_VxNPanel();
  return true;
}

void SetVmonX100_VxNPanel(bool on) {
  VxNState& s = State_VxNTypes;
  if (s.HasVmonX100)
    VmonX100_VxNSet(on);
  else
    on = false;
  s.VmonX100 = on;
  VmonFactor();
}

void SetTestRange_VxNPanel(int32_t r) {
  VxNState& s = State_VxNTypes;
  // Outside test mode the integrator is set to range 0, which turns the source off.
  if (s.Mode == 0) {
    // A refused range is stored all the same; it is refused again whenever
    // the record is applied.
    TestIntegrator(r);
  } else {
    int32_t off = 0;
    TestIntegrator(off);
  }
  s.TestRange = static_cast<uint8_t>(r);
}

void SetTestDacPath_VxNPanel(int32_t p) {
  VxNState& s = State_VxNTypes;
  // All routings are cleared first, so only the one selected below stays on.
  StimSource_VxNSet(s.StimScale != 0.0 ? 1 : 0);
  TestDacToProbeOut_VxNSet(false);
  TestDacToOutputAmp_VxNSet(false);
  SetTestRange_VxNPanel(s.TestRange);
  switch (p) {
    case 0: break;
    case 1: TestDacToProbeOut_VxNSet(true); break;
    case 2: TestDacToOutputAmp_VxNSet(true); break;
    case 3: StimSource_VxNSet(2); break;
    // TestDacPath is set to 4 before the test range is reapplied, so that TestIntegrator picks
    // source 1.
    case 4:
      s.TestDacPath = 4;
      SetTestRange_VxNPanel(s.TestRange);
      break;
    // An invalid path leaves the routings cleared and TestDacPath unchanged.
    default: Error_VxNError = 25; return;
  }
  s.TestDacPath = static_cast<uint8_t>(p);
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_VxNPanel());
}

void SetTestDacOut_VxNPanel(bool on) {
  TestDacOut_VxNSet(on);
  State_VxNTypes.QTestDac = !on;
}

double RealTestGain_VxNPanel() {
  const int32_t r = State_VxNTypes.TestRange;
  // Only test ranges 0 to 3 index InjectionCap; others give 0.
  return r <= 3 ? 1000.0 * Scale_VxNScale.InjectionCap[r] : 0.0;
}

void SetMux_VxNPanel(int32_t channel) {
  if (channel < 0 || channel > 15) {
    Error_VxNError = 25;
    return;
  }
  MuxChannel_VxNSet(channel);
  State_VxNTypes.Mux = static_cast<uint8_t>(channel);
  // Mux 11 changes how the current bandwidth is computed.
  RecomputeImonBandwidth();
}

void SetMuxGain_VxNPanel(bool on) {
  if ((HardwareVersion_VxNBase & 1u) != 0) MuxGainx64_VxNSet(on);
  // Stored off, so that a later load of the record switches the gain off.
  State_VxNTypes.MuxGain = 0;
}

int32_t GetMuxAdcOffset_VxNPanel() { return -Scale_VxNScale.MuxAdcOffset; }

void SetBathSense_VxNPanel(bool on) {
  VxNState& s = State_VxNTypes;
  if (s.HasBathSense)
    BathSense_VxNSet(on);
  else
    on = false;
  s.BathSense = on;
}

void SetRefGainTrim_VxNPanel(bool on, int32_t value) {
  VxNState& s = State_VxNTypes;
  if (HasRefGainTrim_VxNPanel()) {
    // The value is clamped to the 12-bit DAC range. A board without the trim stores off and 0.
    value = std::clamp(value, 0, 4095);
    RefGainTrimOn_VxNSet(on);
    RefGainTrimDac_VxNSet(value);
  } else {
    on = false;
    value = 0;
  }
  s.RefGainTrimOn = on;
  s.RefGainTrimDac = static_cast<int16_t>(value);
}
