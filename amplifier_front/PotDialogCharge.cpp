// The potentiostat window between series: the overload status of both
// channels with the blinking indicators, the anodic and cathodic charge
// integrated from the cell current of both channels, and the corrections
// that turn a current into a density and a potential into one relative to
// the OCP or the reference.
#include <cmath>

#include "acquisition/Digitizer.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The head's status word (overload and standby bits) as it is now. The
// monitor pass reads only the first digital input word, and not while a
// sweep runs: the word kept in the shared state is from before the sweep,
// or never read at all when the status is another word (the Stato P's
// status channel). While the interface is ready the word is read afresh
// and kept; otherwise the kept word stands.
uint16_t StatusWordNow(const StatoState& live) {
  const int16_t index = live.StatusWord;
  if (index < 0 || index >= 3) return 0;
  uint16_t& word = State_StimBase.DigitalIn[index];
  if (Status_Tanq() == 1) word = index == 0 ? ReadDigitalIO_Tanq() : uint16_t(ReadDigital_Tanq(live.CommandIn));
  return word;
}

constexpr double kReadInterval = 0.1;   // between two reads of the overload status
constexpr double kBlinkInterval = 0.5;  // between two steps of the indicator's blinking
double readOverTime = 0.0;
double overloadTime = 0.0;
bool overloadShown[2] = {false, false};
bool wasOverload[2] = {false, false};

uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
bool IsStato() {
  const uint8_t k = Kind();
  return k == 1 || (k >= 3 && k <= 6);
}
bool P8Active() { return Kind() == 1 && VexaT_is_Active_StPPanel(); }

// The volts of an AD input through its digitizer scale and offset.
double ScaledAdcInput(int32_t adc) {
  if (adc < 0 || adc >= kAdcChannels_Digitizer) return 0.0;
  const DigitizerChannel& c = IO_Digitizer.Adc[adc];
  return State_StimBase.AdcVolts[adc] * c.Scale + c.Offset;
}

void ShowIndicator(int32_t item) {
  DialogItem* it = Item_PotDialog(item);
  if (it == nullptr) return;
  // Drawn once and hidden again, so that the framework does not draw it
  // later and the next erase wipes it.
  it->hidden = false;
  Redraw_PotDialog(item);
  it->hidden = true;
}

bool CheckOne(int32_t channel, bool overload, bool fromMonitor, double now) {
  const int32_t c = channel;
  if (!overload) {
    if (overloadShown[c]) {
      overloadShown[c] = false;
      c == 0 ? EraseOverload1_123() : EraseOverload2_124();
    }
    wasOverload[c] = false;
    return false;
  }
  if (!wasOverload[c]) {
    wasOverload[c] = true;
    overloadShown[c] = false;
  } else if (fromMonitor && !Due_ClockGuard(now, overloadTime, kBlinkInterval)) {
    return false;
  }
  if (overloadShown[c]) {
    overloadShown[c] = false;
    c == 0 ? EraseOverload1_123() : EraseOverload2_124();
  } else {
    overloadShown[c] = true;
    ShowIndicator(c == 0 ? 16 : 17);
  }
  return true;
}

void MarkAndShow(int32_t item, double value, bool redraw) {
  if (Item_PotDialog(item) == nullptr) return;
  if (Number_PotDialog(item) == value) return;
  SetNumber_PotDialog(item, value);
  if (redraw) Redraw_PotDialog(item);
}

}  // namespace

bool OverloadShown_PotDialog(int32_t channel) { return overloadShown[channel == 1 ? 1 : 0]; }

void CheckOverload_PotDialog(bool fromMonitor) {
  if (!WindowOpen_PotDialog() || !IsStato()) return;
  const double now = GetTime_RealTime();
  if (fromMonitor && !Due_ClockGuard(now, readOverTime, kReadInterval)) return;
  readOverTime = now + kReadInterval;
  IsOverload_125();
  if (CheckOverloadDisk_126(fromMonitor, now) || CheckOverloadRing_127(fromMonitor, now)) overloadTime = now + kBlinkInterval;
}

bool IsOverload_125() {
  StatoState& live = State_StatoTypes;
  StatoState* copies = States_StatoTypes;
  if (Status_Tanq() == 0 && Services_PotDialog.shiftHeld()) {
    const bool old = copies[0].Overload;
    copies[0].Overload = !old;
    copies[1].Overload = old;
    return true;
  }
  const uint8_t kind = Kind();
  const uint16_t word = StatusWordNow(live);
  if (kind == 5 || kind == 6) {
    copies[0].Overload = live.Overload;
    return live.Overload;
  }
  if (kind == 3 || kind == 4) return Overload_StKPanel(word);
  if (kind == 1) {
    GetStatus_StPPanel(word);
    return copies[0].Overload || copies[1].Overload;
  }
  return false;
}

bool CheckOverloadDisk_126(bool fromMonitor, double now) {
  return CheckOne(0, States_StatoTypes[0].Overload, fromMonitor, now);
}

bool CheckOverloadRing_127(bool fromMonitor, double now) {
  if (!State_StatoTypes.DualChannel) return false;
  return CheckOne(1, States_StatoTypes[1].Overload, fromMonitor, now);
}

void EraseOverload1_123() { Redraw_PotDialog(State_StatoTypes.DualChannel ? 5 : 39); }

void EraseOverload2_124() {
  if (State_StatoTypes.DualChannel) Redraw_PotDialog(6);
}

// ---- Charges ------------------------------------------------------------------------

void Integrate_PotDialog(bool update) {
  if (!WindowOpen_PotDialog()) return;
  const double now = GetTime_RealTime();
  const bool redraw = update && !Window_PotDialog->packed;
  StatoState& live = State_StatoTypes;
  const uint8_t active = live.ActiveChannel == 1 ? 1 : 0;
  IntegrateOne_128(live, active, now, int16_t(Settings_Setup.CurrentIn), int16_t(Settings_Setup.VoltageIn), true,
                   redraw);
  uint8_t other = 0;
  if (SecondAmplifier_PotDialog(other)) {
    StatoState& copy = States_StatoTypes[other];
    IntegrateOne_128(copy, other, now, copy.ImonAdc, copy.VmonAdc, false, redraw);
  }
}

void IntegrateOne_128(StatoState& state, uint8_t channel, double now, int16_t currentAdc, int16_t voltageAdc,
                      bool isActive, bool redraw) {
  channel = channel == 1 ? 1 : 0;
  double& last = QTime_PotBase[channel];
  double dt = now - last;
  double I = ScaledAdcInput(currentAdc);
  double U = ScaledAdcInput(voltageAdc);
  const uint8_t kind = Kind();
  const bool p = kind == 1 && !P8Active();
  double D = 0.0;
  if (p) {
    const int32_t c = State_StatoTypes.ActiveChannel;
    D = state.AmplMode == 1 ? U - GetEdcCorrection_StPPanel(c) : I - GetIdcCorrection_StPPanel(c);
  }
  const bool watched = IsStato() && !DebugOn_PotBase;
  if (watched && state.CellMode != 0) {
    dt = 0.0;
    last = 0.0;
  } else {
    if (last <= 0 || !(dt >= 0) || !std::isfinite(dt)) dt = 0.0;
    last = now;
  }
  CorrectCurrent_PotDialog(I);
  CorrectVoltage_PotDialog(U);
  const bool p8Board = kind == 1 && state.ChannelIndex != 0 && state.P.AmplifierBoard;
  if (watched && state.CellMode == 1 && !p8Board) {
    U = 0.0;
    I = 0.0;
  }
  if (!std::isfinite(I)) I = 0.0;
  double qPlus = 0.0, qMinus = 0.0;
  if (I >= 0) {
    qPlus = dt * I;
    state.AnodicCharge += qPlus;
  } else {
    qMinus = dt * I;
    state.CathodicCharge -= qMinus;
  }
  if (isActive && !Settings_Setup.HideChargeItems && redraw) {
    if (qPlus != 0) Redraw_PotDialog(26);
    if (qMinus != 0) Redraw_PotDialog(29);
  }
  const int32_t iItem = isActive ? ICellItem_PotDialog : channel == 1 ? 24 : 22;
  const int32_t uItem = isActive ? UCellItem_PotDialog : channel == 1 ? 20 : 18;
  if (isActive && p && !p8Board) MarkAndShow(73, D, redraw);
  MarkAndShow(iItem, I, redraw);
  MarkAndShow(uItem, U, redraw);
}

void ChargeReset_PotDialog() {
  QTime_PotBase[0] = QTime_PotBase[1] = 0.0;
  StatoState& live = State_StatoTypes;
  live.AnodicCharge = live.CathodicCharge = 0.0;
  uint8_t other = 0;
  if (SecondAmplifier_PotDialog(other)) {
    States_StatoTypes[other].AnodicCharge = 0.0;
    States_StatoTypes[other].CathodicCharge = 0.0;
  }
  Redraw_PotDialog(26);
  Redraw_PotDialog(29);
}

// ---- Corrections ----------------------------------------------------------------------

void CorrectCurrent_PotDialog(double& value) {
  const double area = State_StatoTypes.ElectrodeArea;
  // An area of 0 or no number leaves the current as it is rather than
  // making it infinite.
  if (!Settings_Setup.HideDensityItems && area > 0 && std::isfinite(area)) value /= area;
}

void UndoCorrectCurrent_PotDialog(double& value) {
  const double area = State_StatoTypes.ElectrodeArea;
  if (!Settings_Setup.HideDensityItems && area > 0 && std::isfinite(area)) value *= area;
}

void CorrectVoltage_PotDialog(double& value) {
  const StatoState& s = State_StatoTypes;
  switch (PotState_PotBase.ECorrection) {
    case 2: value -= s.OCP; break;
    case 1: value += s.EZero; break;
    default: break;
  }
}

void UndoCorrectVoltage_PotDialog(double& value) {
  const StatoState& s = State_StatoTypes;
  switch (PotState_PotBase.ECorrection) {
    case 2: value += s.OCP; break;
    case 1: value -= s.EZero; break;
    default: break;
  }
}

void UpdateAutoZero_115() {
  const uint8_t kind = Kind();
  if (kind != 3 && kind != 4) return;
  const StatoState& s = State_StatoTypes;
  EnableItem_PotDialog(126, s.K.PreAmplifierOn && s.CellMode == 0);
}
