// Recording modes, the current-clamp setters and the mode-switch
// templates.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNPanelLocal.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "daq/VelnorBoards.h"

using namespace vxn_panel;

namespace vxn_panel {

// Entering current clamp sets the probe speed before the mode switch; leaving it switches the mode
// back first and then sets the voltage-clamp speed.
void CCSwitch(bool on) {
  const int32_t range = State_VxNTypes.Range;
  if (on) {
    ProbeSpeed(range, 2);
    CCMode_VxNSet(true);
  } else {
    CCMode_VxNSet(false);
    ProbeSpeed(range, 1);
  }
}

}  // namespace vxn_panel

namespace {

void WriteCCOffset() {
  const VxNState& s = State_VxNTypes;
  CCOffsetDac_VxNSet(Scale_VxNScale.CCOffsetDac[s.CCGain & 3]);
}

// Refuses a template unless the board is in the one state it is built for.
bool TemplateCheck(StrOut message) {
  // The checks run in order, and the first one that fails supplies the message.
  const VxNState& s = State_VxNTypes;
  const char* reason = nullptr;
  if (s.Range != 1)
    reason = "Gain range must be medium.";
  else if (s.CCGain != 0 && s.CCGain != 1)
    reason = "CC-gain must be 0.1pA/mV or 1.0pA/mV.";
  else if (s.GLeak != 0.0)
    reason = "Leak Comp. must be off.";
  else if (s.CCTrackTau != 0)
    reason = "LFVC must be off.";
  if (reason == nullptr) return true;
  Assign_Strings(message, StrIn::C(reason));
  return false;
}

int32_t SwitchPoint() {
  int32_t n = 0;
  int16_t* samples = nullptr;
  int16_t idle = 0;
  GetCache_VelnorBoards(n, samples, idle);
  // This is the sample count cached since FlushCache_VelnorBoards, minus 3, taken as the switch
  // position p. For example, 10 cached samples give 7.
  return n - 3;
}

// The cached command samples placed so that sample p lands on switchOffset.
bool CopyTemplate(int16_t* tmpl, int32_t capacity, int32_t switchOffset, int32_t length, int32_t p,
                  StrOut message) {
  int32_t n = 0;
  int16_t* samples = nullptr;
  int16_t idle = 0;
  GetCache_VelnorBoards(n, samples, idle);
  // d is where the cached samples start in the template. For example, a switchOffset of 100 with p
  // = 7 gives 93, so 10 samples need a length of at least 103.
  const int32_t d = switchOffset - p;
  if (d < 0) {
    Assign_Strings(message, StrIn::C("Switch offset too small."));
    return false;
  }
  // A null template gives a length of 0, so any cached sample makes the copy fail.
  length = std::min(length, tmpl == nullptr ? 0 : capacity);
  if (d + n > length) {
    Assign_Strings(message, StrIn::C("Stimulus too long."));
    return false;
  }
  // The template is first filled with the idle value, so samples outside the copied block stay at
  // rest.
  for (int32_t i = 0; i < length; ++i) tmpl[i] = idle;
  if (n > 0) std::memcpy(tmpl + d, samples, static_cast<size_t>(n) * sizeof(int16_t));
  // The cache is cleared only on success; a refusal above leaves it in place.
  ClearCache_VelnorBoards();
  return true;
}

// These are the fields the template builders change in the record, kept so that Restore can undo
// the change.
struct Noted {
  bool rsOn;
  double rsFraction;
  uint8_t filter1, cSlowRange;
};

Noted Note() {
  const VxNState& s = State_VxNTypes;
  return Noted{s.RsOn, s.RsFraction, s.Filter1, s.CSlowRange};
}

void Restore(const Noted& n, uint8_t mode) {
  VxNState& s = State_VxNTypes;
  s.Mode = mode;
  s.RsOn = n.rsOn;
  s.RsFraction = n.rsFraction;
  s.Filter1 = n.filter1;
  s.CSlowRange = n.cSlowRange;
  // The derived values follow the restored Filter1, because SetFilter1_VxNPanel changed them
  // during the build.
  s.F1Bandwidth = F1Bandwidth(s.Filter1);
  s.RsTau = RsTau();
}

}  // namespace

double GetCCStimScale_VxNPanel() {
  const VxNState& s = State_VxNTypes;
  // For example, a table entry of 2 on range 0 gives 200. The mask keeps CCRange to entry 0 or 1.
  return Scale_VxNScale.CCRangeStimScale[s.CCRange & 1] * (s.Range == 0 ? 100.0 : 1.0);
}

int32_t SetMode_VxNPanel(int32_t m) {
  VxNState& s = State_VxNTypes;
  if (m < 0 || m > 2) {
    Error_VxNError = 25;
    return 0;
  }
  VxNBoardRecord& b = BoardState_VxNBase;
  // The outgoing mode's Rs fraction is saved to its own slot before the mode changes.
  if (s.Mode == 2)
    b.CCRsFraction = s.RsFraction;
  else
    b.VCRsFraction = s.RsFraction;
  const bool fromCC = s.Mode == 2;
  // Rs compensation goes off whenever the mode changes, and the CC scale is zeroed when leaving
  // current clamp.
  if (m != s.Mode) {
    SetRsOn_VxNPanel(false);
    if (fromCC) CCScale_VxNSet(0);
  }
  if (m == 0) s.TestRange = 2;
  s.Mode = static_cast<uint8_t>(m);
  s.StimDacOffset = static_cast<int16_t>(GetStimDacOffset_VxNPanel());
  SetTestRange_VxNPanel(s.TestRange);
  // The voltage-clamp branch restores the remembered Rs fraction, stimulus scale, holding level,
  // filter 1 and leak.
  if (m != 2) {
    if (!TesterMode_VxNBase) s.RsFraction = b.VCRsFraction;
    if (s.HasTrueCC) CCTrackTau_VxNSet(0);
    double scale = s.StimScale;
    StimScaleStep(scale);
    if (s.HasCCFast) {
      double hold = s.VHold;
      DoVHold(hold);
    }
    CCSwitch(false);
    SetStimFilter_VxNPanel(s.StimFilter);
    SetVHold_VxNPanel(s.VHold);
    SetFilter1_VxNPanel(TesterMode_VxNBase ? s.Filter1 : b.VCFilter1);
    double g = s.GLeak;
    GLeakWords(g);
    // The C-slow range is only restored when coming from current clamp, which had set it to 0.
    if (fromCC) SetCSlowRange_VxNPanel(s.VCCSlowRange);
    GentleSwitch_VxNSet(true);
  } else {
    // Without the high gains, every range becomes 1. With them, only range 2 becomes 1; ranges 0
    // and 1 stay.
    const int32_t range = !s.HasCCHighGains || s.Range == 2 ? 1 : s.Range;
    if (s.HasCCHighGains) s.RsOn = true;
    if (!TesterMode_VxNBase) s.RsFraction = b.CCRsFraction;
    // The voltage-clamp C-slow range is saved before it is forced to 0.
    s.VCCSlowRange = s.CSlowRange;
    RsCompOn_VxNSet(false);
    StimFilter_VxNSet(false);
    SetRange_VxNPanel(range);
    SetCSlowRange_VxNPanel(0);
    SetFilter1_VxNPanel(2);
    double g = 0.0;
    // The leak words are zeroed while s.GLeak is kept for the return to voltage clamp.
    GLeakWords(g);
    SetCCCFast_VxNPanel(s.CCCFast);
    CCSwitch(true);
    GentleSwitch_VxNSet(false);
    SetCCRange_VxNPanel(s.CCRange, true);
    SetCCStimScale_VxNPanel(s.CCStimScale);
    SetCCTrackHold_VxNPanel(s.CCTrackHold);
  }
  SetCCTrackTau_VxNPanel(s.CCTrackTau);
  CFastPair(s.CFast1, s.CFast2);
  SetRsSlow_VxNPanel(s.RsSlow);
  SetRsComp_VxNPanel(s.RsFraction);
  SetRsOn_VxNPanel(s.RsOn);
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_VxNPanel());
  // Mode 0 returns the stimulus path without flushing; the other modes flush and return 0.
  if (m == 0) return s.ExtStimPath;
  Flush_VxNPanel();
  return 0;
}

void SetCCRange_VxNPanel(int32_t r, bool applyHold) {
  VxNState& s = State_VxNTypes;
  if (r < 0 || r > 1) {
    Error_VxNError = 25;
    return;
  }
  // The fallbacks run in order. A board with neither range ends at 0.
  if (r == 0 && !s.HasCCGain0) r = 1;
  if (r == 1 && !s.HasCCGain1) r = 0;
  if (s.Mode != 2) {
    // Outside current clamp, only the scale code is written.
    CCScale_VxNSet(r == 1 ? 3 : 2);
  } else if (r == 1) {
    // The stimulus side is rescaled before switching to the larger scale
    // and after switching to the smaller one.
    s.CCRange = 1;
    SetCCStimScale_VxNPanel(s.CCStimScale);
    // The holding current is reapplied with the new scale, except when the CC template builder
    // passes false.
    if (applyHold) SetCCIHold_VxNPanel(s.CCIHold);
    CCScale_VxNSet(3);
  } else {
    CCScale_VxNSet(2);
    s.CCRange = 0;
    SetCCStimScale_VxNPanel(s.CCStimScale);
    if (applyHold) SetCCIHold_VxNPanel(s.CCIHold);
  }
  s.CCRange = static_cast<uint8_t>(r);
  s.StimDacOffset = static_cast<int16_t>(GetStimDacOffset_VxNPanel());
  if (s.Mode == 2) s.CCGain = static_cast<uint8_t>(CCGainOf(s.Range, s.CCRange));
  WriteCCOffset();
}

void SetCCGain_VxNPanel(int32_t g) {
  VxNState& s = State_VxNTypes;
  if (g < 0 || g > 3) {
    Error_VxNError = 25;
    return;
  }
  // Gains 2 and 3 fall back to 1, then 1 to 0, then 0 to 1, depending on what the board has.
  if ((g == 3 || g == 2) && !s.HasCCHighGains) g = 1;
  if (g == 1 && !s.HasCCGain1) g = 0;
  if (g == 0 && !s.HasCCGain0) g = 1;
  if (s.Mode != 2) {
    s.CCRange = static_cast<uint8_t>(g & 1);
    s.CCGain = static_cast<uint8_t>(g);
    return;
  }
  auto range = [&s](int32_t want) {
    if (s.Range != want) SetRange_VxNPanel(want);
  };
  auto ccRange = [&s](int32_t want) {
    if (s.CCRange != want) SetCCRange_VxNPanel(want, true);
  };
  // Gain 0 is ccRange 0 on range 1, 1 is ccRange 1 on range 1, 2 is ccRange 0 on range 0, and 3 is
  // ccRange 1 on range 0. The order of the two changes differs per gain.
  switch (g) {
    case 1: range(1); ccRange(1); break;
    case 2: ccRange(0); range(0); break;
    case 3: ccRange(1); range(0); break;
    default: ccRange(0); range(1); break;
  }
  // The gain is recomputed from the values actually reached, which may differ where
  // SetRange_VxNPanel adjusted the range.
  s.CCGain = static_cast<uint8_t>(CCGainOf(s.Range, s.CCRange));
  WriteCCOffset();
}

int32_t SetCCStimScale_VxNPanel(double scale) {
  VxNState& s = State_VxNTypes;
  if (!Finite(scale)) return s.ExtStimPath;
  const double k = GetCCStimScale_VxNPanel();
  const double denominator = k * s.CCStimDacScale;
  double r = denominator != 0.0 && std::isfinite(denominator) ? scale / denominator : 0.0;
  // With the high gains the ratio is 0 or 1/CCStimDacScale. For example, k = 2 and a DAC scale of
  // 0.5 store 0 or 2, which is k.
  if (s.HasCCHighGains) r = std::fabs(r) < 1e-4 || s.CCStimDacScale == 0.0 ? 0.0 : 1.0 / s.CCStimDacScale;
  if (s.Mode == 2) StimScaleStep(r);
  s.CCStimScale = r * k * s.CCStimDacScale;
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_VxNPanel());
  return s.ExtStimPath;
}

void SetCCIHold_VxNPanel(double i) {
  if (!Finite(i)) return;
  VxNState& s = State_VxNTypes;
  const double k = GetCCStimScale_VxNPanel();
  double v = k != 0.0 ? i / k : 0.0;
  if (s.Mode == 2) DoVHold(v);
  // The stored current is the realised voltage times the scale. A scale of 0 stores 0.
  s.CCIHold = v * k;
}

void SetCCTrackHold_VxNPanel(double v) {
  if (!Finite(v)) return;
  VxNState& s = State_VxNTypes;
  if (!s.HasTrueCC) {
    s.CCTrackHold = 0.0;
    return;
  }
  v = std::clamp(v, -0.2047, 0.2047);
  // For example, v = 0.1 gives n = 1000 and DAC 1047. The clamp keeps the DAC within 0..4094.
  const int32_t n = static_cast<int32_t>(std::lround(1e4 * v));
  CCTrackDac_VxNSet(2047 - n);
  s.CCTrackHold = n / 1e4;
}

void SetCCTrackTau_VxNPanel(int32_t t) {
  VxNState& s = State_VxNTypes;
  if (!s.HasTrueCC) {
    s.CCTrackTau = 0;
    return;
  }
  if (t < 0 || t > 5) {
    Error_VxNError = 25;
    return;
  }
  // The tau is written to the board only in current clamp but always stored, so SetMode_VxNPanel
  // can apply it later.
  CCTrackTau_VxNSet(s.Mode == 2 ? t : 0);
  s.CCTrackTau = static_cast<uint8_t>(t);
}

void SetCCSpeed_VxNPanel(int32_t code) {
  VxNState& s = State_VxNTypes;
  if (!s.HasCCFast) code = 0;
  // With the high gains the code is forced to 1 and nothing is written to the board.
  if (s.HasCCHighGains)
    code = 1;
  else
    CCFastSpeed_VxNSet(code != 0);
  s.CCSpeed = static_cast<uint8_t>(code != 0 ? 1 : 0);
}

void SetCCOffset_VxNPanel(int32_t value) {
  value = std::clamp(value, 0, 4095);
  CCOffsetDac_VxNSet(value);
  // The value is also written into the calibration slot of the current CC gain.
  Scale_VxNScale.CCOffsetDac[State_VxNTypes.CCGain & 3] = static_cast<uint16_t>(value);
}

void SetCCCFast_VxNPanel(bool on) {
  VxNState& s = State_VxNTypes;
  if (s.Mode == 2) {
    if (on) {
      CFastPair(s.CFast1, s.CFast2);
    } else {
      // Zeros are written to the board while s.CFast1 and s.CFast2 keep their values, so turning
      // it on again restores them.
      double zero1 = 0.0, zero2 = 0.0;  // the record keeps its values
      CFastComponent(1, zero1);
      CFastComponent(2, zero2);
    }
  }
  s.CCCFast = on;
}

bool MakeVCModeSwitchTemplate_VxNPanel(int16_t* tmpl, int32_t capacity, int32_t switchOffset, int32_t length,
                                       StrOut message) {
  VxNState& s = State_VxNTypes;
  Assign_Strings(message, StrIn::C(""));
  if (s.Mode != 2) {
    Assign_Strings(message, StrIn::C("Starting mode must be CC-mode."));
    return false;
  }
  if (!TemplateCheck(message)) return false;
  // The build carries out the real switch into voltage clamp from the cache flush on. The cached
  // samples form the template, and the record is then put back to current clamp.
  FlushCache_VelnorBoards();
  const Noted noted = Note();
  const VxNBoardRecord& b = BoardState_VxNBase;
  s.RsFraction = b.VCRsFraction;
  s.Mode = 1;
  RsCompOn_VxNSet(false);
  CCScale_VxNSet(0);
  double scale = s.StimScale;
  StimScaleStep(scale);
  // The switch point is taken after the scale and stimulus writes and before the mode switch
  // itself.
  const int32_t p = SwitchPoint();
  CCSwitch(false);
  if (s.StimFilter != 0) SetStimFilter_VxNPanel(s.StimFilter);
  if (b.VCFilter1 != s.Filter1) SetFilter1_VxNPanel(b.VCFilter1);
  if (s.VCCSlowRange != 0) SetCSlowRange_VxNPanel(s.VCCSlowRange);
  GentleSwitch_VxNSet(true);
  CFastPair(s.CFast1, s.CFast2);
  CSlowFractionDac_VxNSet(0);
  RsCompDac_VxNSet(0);
  Restore(noted, 2);
  return CopyTemplate(tmpl, capacity, switchOffset, length, p, message);
}

bool MakeCCModeSwitchTemplate_VxNPanel(int16_t* tmpl, int32_t capacity, int32_t switchOffset, int32_t length,
                                       StrOut message) {
  VxNState& s = State_VxNTypes;
  Assign_Strings(message, StrIn::C(""));
  if (s.Mode != 1) {
    Assign_Strings(message, StrIn::C("Starting mode must be VC-mode."));
    return false;
  }
  if (!TemplateCheck(message)) return false;
  FlushCache_VelnorBoards();
  const Noted noted = Note();
  s.RsFraction = BoardState_VxNBase.CCRsFraction;
  s.Mode = 2;
  if (s.HasCCHighGains) s.RsOn = true;
  RsCompOn_VxNSet(false);
  if (s.StimFilter != 0) StimFilter_VxNSet(false);
  if (s.CSlowRange != 0) SetCSlowRange_VxNPanel(0);
  if (s.Filter1 != 2) SetFilter1_VxNPanel(2);
  SetCCCFast_VxNPanel(s.CCCFast);
  CCSwitch(true);
  GentleSwitch_VxNSet(false);
  SetCCRange_VxNPanel(s.CCRange, false);
  CFastPair(s.CFast1, s.CFast2);
  SetRsComp_VxNPanel(s.RsFraction);
  // Here the switch point is taken only after all the current-clamp writes.
  const int32_t p = SwitchPoint();
  Restore(noted, 1);
  return CopyTemplate(tmpl, capacity, switchOffset, length, p, message);
}
