// The front end's range adaptation after a measurement, the switches of
// automatic ranging, stimulus ranging and automatic filtering, the filters
// from one frequency, and the current ranges of the impedance calibration.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAuto.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialogTools.h"
#include "iocontrol/IOControls.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Item numbers of the window controls that are redrawn here.
constexpr int32_t kIDensity = 36, kAutoRange = 119, kAutoRangeMax = 120, kAutoRangeMin = 122;

uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// A VexaT board on kind 1 goes down the same paths as the other kinds in the range code.
bool P8Active() { return Kind() == 1 && VexaT_is_Active_StPPanel(); }

// Invalid inputs give 0, which AdaptRange_Amplifier treats as no rescaling.
double CurrentInScale() {
  const int32_t in = Settings_Setup.CurrentIn;
  if (in < 0 || in >= kAdcChannels_Digitizer) return 0.0;
  return std::fabs(IO_Digitizer.Adc[in].Scale);
}

uint8_t RangeValue() { return ListValue_PotDialog(GetIRangeItem_89()); }

// Used by DefaultServices_Amplifier until real services are installed: no stored state, no
// switching, the amplifier name only, and no microscope values.
bool NoStoredState(const TraceRecord*, StatoState&) { return false; }
void NoSwitch(bool) {}
void NameOnly(StrOut text) { Assign_Strings(text, StrIn::C(State_StimBase.AmplifierName)); }
bool NoMicroscope(int32_t, double& value) {
  value = 0.0;
  return false;
}

// Starts at -1 so that the first gain shown is redrawn.
double lastShownGain = -1.0;

// A number as the Notebook's engineering field of 9 characters shows it.
std::string Engineering(double value) {
  char text[32] = "";
  Engineering_Decode(value, text, 8);
  return std::string(size_t(9 - std::min<size_t>(9, std::strlen(text))), ' ') + text;
}

std::string Integer(int32_t value, int32_t width) {
  char text[32] = "";
  Integer_Decode(value, text, width);
  return text;
}

}  // namespace

const AmplifierServices DefaultServices_Amplifier = {NoStoredState, NoSwitch, NameOnly, NoMicroscope};
AmplifierServices Services_Amplifier = DefaultServices_Amplifier;

// Unless raw, min and max are currents that are converted to input volts by dividing by amperes
// per volt. For example, with CurrentGain 1e8 a peak of 1e-9 A becomes 0.1 V, and with
// MaxInVolts_TanqBase at 10 the fraction is 0.01. That is below a minimum of 0.03, so one step is
// taken.
bool AdaptRange_Amplifier(double min, double max, bool step, bool debug, bool raw, int32_t overflowSteps) {
  if (!raw) {
    double scale;  // A per V
    if (Kind() == 1 && !P8Active()) {
      double offset = 0;
      GetCurrentReadScale_StPPanel(State_StatoTypes.ActiveChannel, scale, offset);
    } else {
      const double g = State_StatoTypes.CurrentGain;
      scale = g != 0 ? 1.0 / g : 0.0;
    }
    if (scale != 0 && std::isfinite(scale)) {
      min /= scale;
      max /= scale;
    }
  }
  const double peak = std::fmax(std::fabs(min), std::fabs(max));
  double fraction = MaxInVolts_TanqBase > 0 ? peak / MaxInVolts_TanqBase : 0.0;
  PotSettings& p = PotState_PotBase;
  // The negated test also catches NaN. A bad limit is reset and its control redrawn.
  if (!(p.AutoRangeMax > 0)) {
    p.AutoRangeMax = 0.3;
    Redraw_PotDialog(kAutoRangeMax);
  }
  if (!(p.AutoRangeMin > 0)) {
    p.AutoRangeMin = 0.03;
    Redraw_PotDialog(kAutoRangeMin);
  }
  const uint8_t old = RangeValue();
  uint8_t now = old;
  // Further passes only happen when step is set, and there are at most 9 passes.
  bool repeat = step;
  int32_t passes = 0;
  do {
    const double scaleBefore = CurrentInScale();
    bool less = false;
    int32_t count = 0;
    if (fraction > p.AutoRangeMax) {
      less = true;
      // Above 0.3 of full scale, overflowSteps steps are taken at once and the loop ends. Between
      // AutoRangeMax and 0.3, a single step is taken.
      if (fraction > 0.3) {
        repeat = false;
        count = overflowSteps;
      } else {
        count = 1;
      }
    } else if (fraction < p.AutoRangeMin) {
      count = 1;
    } else {
      // Inside the band, nothing changes and the loop ends.
      repeat = false;
    }
    // Without step, the fraction is only judged and reported; the range is not switched.
    if (step)
      for (int32_t i = 0; i < count; ++i) StepGain_PotDialog(less, true);
    now = RangeValue();
    const double scaleAfter = CurrentInScale();
    if (debug) {
      std::string line = "   limit = ";
      line += Engineering(fraction);
      line += ", ";
      line += Engineering(p.AutoRangeMin);
      line += ", ";
      line += Engineering(p.AutoRangeMax);
      line += ",";
      line += Integer(old, 3);
      line += Integer(now, 3);
      if (count > 0) {
        line += less ? " -> Decrease" : " -> Increase";
        if (count > 1) line += " x " + std::to_string(count);
      }
      WriteLine_Hooks(line.c_str());
    }
    // The fraction is rescaled by the ratio of input scales so the next pass judges the new range
    // without a new measurement. A scale falling from 1e-8 to 1e-9 makes the fraction ten times
    // larger.
    if (scaleAfter > 0 && std::isfinite(scaleBefore / scaleAfter)) fraction = fraction * scaleBefore / scaleAfter;
    ++passes;
  } while (repeat && passes < 9);
  // True when the range list value changed.
  return now != old;
}

// Returns the previous value. The redraw only happens on a change.
bool SetAutoRanging_Amplifier(bool on) {
  bool& setting = PotState_PotBase.AutoRange;
  const bool old = setting;
  if (old != on) {
    setting = on;
    Redraw_PotDialog(kAutoRange);
  }
  return old;
}

// Returns the previous value. The menus are only updated on a change.
bool SetStimRanging_Amplifier(bool on) {
  bool& setting = Settings_Setup.Pot_StimRange;
  const bool old = setting;
  if (old != on) {
    setting = on;
    Services_PotDialog.updateMenus();
  }
  return old;
}

void SetFilter_Amplifier(double frequency) {
  const uint8_t active = State_StatoTypes.ActiveChannel;
  // SetVmonBandwidth_PotAuto uses the notch flag filled in by the current filter call, so these
  // calls must stay in this order.
  SetStimFilter_PotAuto(frequency);
  bool changed = false, notch = false;
  double oldBandwidth = 0, newBandwidth = 0;
  SetCurrFilterFreq_PotAuto(active, frequency, changed, notch, oldBandwidth, newBandwidth);
  SetVmonBandwidth_PotAuto(active, frequency, notch);
}

void SetAutoFilter_Amplifier(bool on) {
  Settings_Setup.AutoFilter = on;
  UpdateAutoFilter_PotP8();
  UpdateAutoFilter_PotDialog();
  RedrawAll_PotDialog();
}

void SetVoltageRange_Amplifier(double volts) { DoSetStimRange_PotDialog(volts); }

void UpdateGain_Amplifier() {
  // Nothing is done while the window is closed or selection mode 1 is active.
  if (!WindowOpen_PotDialog() || ActiveSelectionMode_ModDialogTools == 1) return;
  // For non-zero AmplKind, the gain from the settings is written into a numeric range item. The
  // item and the current density are redrawn only when the gain differs from the last one shown.
  if (State_StimBase.AmplKind != 0) {
    const int32_t item = GetIRangeItem_89();
    const double gain = Settings_Setup.IGain.Value;
    if (!IsList_PotDialog(item)) SetNumber_PotDialog(item, gain);
    if (gain != lastShownGain) {
      lastShownGain = gain;
      Redraw_PotDialog(item);
      Redraw_PotDialog(kIDensity);
    }
  }
  UpdateGain_IOControls();
}

bool DecreaseGain_Amplifier() {
  StepGain_PotDialog(true, true);
  return true;
}

void StimRanging_Amplifier(Stimulation* sequence) { StimRanging_PotAuto(sequence); }

bool SetAutoSample_Amplifier(Stimulation* sequence, bool stimRanging, bool allowContinuous, StrOut message) {
  return SetAutoSample_PotAuto(sequence, stimRanging, allowContinuous, message);
}

double ModelCellResistance_Amplifier() {
  // Only kind 1 without a VexaT board has a model cell resistance; every other case returns 1.
  if (Kind() == 1 && !P8Active()) return ModelCellToOhm_StPPanel(State_StatoTypes.P.ModelCell);
  return 1.0;
}

// Counts the ranges from the maximum to the minimum range number inclusive; a minimum of 11 and a
// maximum of 2 give 10.
int32_t EIS_GetCurrentRanges_Amplifier() {
  if (Kind() != 1 || P8Active()) return 0;
  const char v = State_StatoTypes.BoardVersion;
  return MinCurrentRange_StPPanel(v) - MaxCurrentRange_StPPanel(v) + 1;
}

// Model codes 1 to 4 report their own range index. Stato P without a VexaT board reports its range
// relative to the board's maximum range. Everything else gives -1. live chooses between checking
// the board now and checking the given state.
int32_t EIS_RangeIndexOfState_Amplifier(const StatoState& s, bool live) {
  if (s.ModelCode >= 1 && s.ModelCode <= 4) return s.K.RangeIndex;
  if (s.ModelCode == StatoP_StatoModelCode) {
    const bool board = live ? VexaT_is_Active_StPPanel() : VexaT_is_Active_State_StPPanel(s);
    if (!board) return int32_t(s.P.RangeIndex) - MaxCurrentRange_StPPanel(s.BoardVersion);
  }
  return -1;
}

int32_t EIS_GetCurrentRangeIndex_Amplifier(const TraceRecord* trace) {
  if (trace == nullptr) return EIS_RangeIndexOfState_Amplifier(State_StatoTypes, true);
  StatoState stored{};
  // A series without a stored state has no range to report.
  if (!Services_Amplifier.storedState(trace, stored)) return -1;
  return EIS_RangeIndexOfState_Amplifier(stored, false);
}

bool EIS_SetCurrentRange_Amplifier(int32_t mode, double& parameter) {
  if (Kind() != 1 || P8Active()) return false;
  StatoState& s = State_StatoTypes;
  // Mode 1 starts over at the board's maximum current range. Any other mode steps the gain once in
  // the increasing direction.
  if (mode == 1) {
    DoReset_PotDialog();
    SetControlBandwidth_StPPanel(7);
    SetCurrentRange_StPPanel(MaxCurrentRange_StPPanel(s.BoardVersion));
    ResyncCurrentRange_PotDialog();
  } else {
    StepGain_PotDialog(false, true);
  }
  const uint8_t r = s.P.CurrentRange;
  int32_t cell;
  // Ranges 2 to 4 use model cell 1, 5 to 7 use cell 2 and 8 to 11 use cell 3. Any other range
  // returns false without switching the model cell.
  if (r >= 2 && r <= 4) {
    cell = 1;
  } else if (r >= 5 && r <= 7) {
    cell = 2;
  } else if (r >= 8 && r <= 11) {
    cell = 3;
  } else {
    return false;
  }
  parameter = 0.01;
  SetModelCell_StPPanel(cell);
  Services_Amplifier.switchOnlineControl(true);
  Services_PotDialog.updateDebug();
  Services_PotDialog.wait(2.0);
  return true;
}
