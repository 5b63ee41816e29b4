/*
 * Keeps the monitored amplifier values current. AllParameters_Monitor is the entry point: it
 * initializes the module on first use and forces standby when the manual switch is on. At most
 * once per polling interval it reads the ADCs and digital inputs, then converts the gain,
 * potential, bandwidth, channel scales and user parameters and checks the automatic current range.
 * The overload check and charge integration run on every call. Timing and voltages are shared
 * through State_StimBase, and the conversion settings through Settings_Setup.
 */
#include "amplifier_front/Monitor.h"

#include <algorithm>

#include "acquisition/Digitizer.h"
#include "acquisition/GapFree.h"
#include "acquisition/Lookups.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAuto.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/Hooks.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "core/TellTaleFile.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// Polling interval in seconds. A timing restart resets it to 0.3, and it is capped at
// PotState_PotBase.UpdateDelay.
double UpdateParamsDelay_Monitor = 0.3;
// Off when the Monitor.Off tell-tale file exists; GLP turns it back on.
bool UpdateAllEnabled_Monitor = true;

namespace {

bool initialized = false;

void NoPoll() {}

uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// For these kinds, the gain and bandwidth come from the amplifier state rather than being read
// from inputs.
bool IsStato() {
  const uint8_t k = Kind();
  return k == 1 || (k >= 3 && k <= 6);
}

bool ValidAdc(int32_t adc) { return adc >= 0 && adc < kAdcChannels_Digitizer; }

// A parameter converted with the table of its own source channel.
void ConvertOwn(ChannelParam& p) {
  // A source of 16 or more uses table 0, but VoltToValue_8 never reads the table for those
  // sources.
  const int32_t src = p.Source < kAdcChannels_Digitizer ? p.Source : 0;
  VoltToValue_8(p, IO_Digitizer.AdcTable[src]);
}

void DoIGain_9() {
  if (IsStato()) return;
  ProgramSettings& s = Settings_Setup;
  VoltToValue_8(s.IGain, IO_Digitizer.IGainTable);
  // A telegraph input sets the current gain of the current input.
  if (s.IGain.Source < 16 && ValidAdc(s.CurrentIn)) {
    s.AdcTheo[s.CurrentIn].StoredValue = s.IGain.Value;
    IO_Digitizer.Adc[s.CurrentIn].Scale = s.IGain.Value;
  }
}

void DoBandwidth_10() {
  ChannelParam& b = Settings_Setup.Bandwidth;
  if (IsStato()) {
    b.Value = State_StatoTypes.CurrentBandwidth;
    b.StoredValue = b.Value;
  } else {
    ConvertOwn(b);
  }
}

bool ManualStandbyOn() {
  if (Kind() == 1) return State_StatoTypes.ManualStandby;
  return GetManualStandby_StKPanel();
}

// The monitor pass as the I/O controls start it.
void PassFromIOControls(double, bool readAd, bool, bool) { AllParameters_Monitor(readAd); }
void RestartTiming() { State_StimBase.LastAmplUpdate = 0; }

}  // namespace

void (*PollStatoL_Monitor)() = NoPoll;

// Runs only once. It lets the I/O controls start a pass and restart its timing.
void InitModule_Monitor() {
  if (initialized) return;
  initialized = true;
  UpdateParamsDelay_Monitor = 0.3;
  UpdateAllEnabled_Monitor = !Exists_TellTaleFile("Monitor.Off");
  Services_IOControlHooks.allParameters = PassFromIOControls;
  Services_IOControlHooks.monitorNow = RestartTiming;
}

double ScaledAdcInput_Monitor(int32_t adc) {
  if (!ValidAdc(adc)) return 0.0;
  const DigitizerChannel& c = IO_Digitizer.Adc[adc];
  // Voltage times scale plus offset; an invalid channel gives 0.
  return State_StimBase.AdcVolts[adc] * c.Scale + c.Offset;
}

void VoltToValue_8(ChannelParam& p, const LookupTable& table) {
  // Source 16 keeps the stored value and sources above 16 give 0. Otherwise a named lookup table
  // converts the voltage, or the linear form is used: 2 V with scale 10 and offset 1 gives 21.
  if (p.Source == 16) {
    p.Value = p.StoredValue;
    return;
  }
  if (p.Source > 16) {
    p.Value = 0.0;
    return;
  }
  const double volts = State_StimBase.AdcVolts[p.Source];
  double value = volts;
  if (p.LookupTable[0] != 0) {
    Value_Lookups(table, volts, value);  // not loaded: the raw voltage stays
  } else {
    value = volts * p.Scale + p.Offset;
  }
  p.Value = value;
  p.StoredValue = value;
}

// The short polling interval gates the whole pass. The longer UpdateDelay also sets update, which
// Integrate_PotDialog receives. After a restart, both last times are 0, so both are due.
bool TimeToUpdate_5(bool& update) {
  StimBaseState& st = State_StimBase;
  if (st.NoAcquisition) return false;
  if (st.LastAmplUpdate <= 0) {
    st.LastDataUpdate = 0;
    UpdateParamsDelay_Monitor = 0.3;
  }
  const double delay = PotState_PotBase.UpdateDelay;
  if (UpdateParamsDelay_Monitor > delay) {
    UpdateParamsDelay_Monitor = delay;
    st.LastDataUpdate = 0;
  }
  const double now = GetTime_RealTime();
  if (!Passed_ClockGuard(now, st.LastAmplUpdate, UpdateParamsDelay_Monitor)) return false;
  st.LastAmplUpdate = now;
  if (Passed_ClockGuard(now, st.LastDataUpdate, delay)) {
    st.LastDataUpdate = now;
    update = true;
  }
  return true;
}

// Skipped during gap-free acquisition or when the interface is disabled.
void AllAdc_Monitor() {
  if (IsAcquiring_GapFree() || !EnableTanq_Amplifier) return;
  StimBaseState& st = State_StimBase;
  const ProgramSettings& s = Settings_Setup;
  switch (Status_Tanq()) {
    case 1: {
      Flush_Amplifier();
      double volts[16] = {};
      int16_t digital[2] = {};
      // Between 1 and 16 channels are read; 8 channels give last = 7.
      const int32_t last = std::min<int32_t>(std::max<int32_t>(NumberAdcChannels_TanqBase, 1), 16) - 1;
      if (ReadAll_Tanq(volts, last, digital, 1e-5)) {
        for (int32_t n = 0; n <= last; ++n) st.AdcVolts[n] = volts[n];
        st.DigitalIn[0] = static_cast<uint16_t>(digital[0]);
        return;
      }
      // After a failed read the interface is shut down and the user is told which amplifier or
      // interface failed.
      Shutdown_Tanq();
      Beep_Alert();
      char name[256] = "";
      if (st.AmplKind == 0) {
        Assign_Strings(name, StrIn::C(st.AmplifierName));
      } else {
        ToInterfaceName_Amplifier(s.ADBoard, name);
      }
      char text[512] = "The ";
      Concat_Strings(text, name);
      Concat_Strings(text, " failed to acquire and was shutdown!");
      OK_Alert(text);
      return;
    }
    case 0:
      // Kind 1 without a VexaT board reads zero. Other kinds take the holding value, with the
      // voltage input divided by its scale so that its scaled reading returns the holding value.
      if (Kind() == 1 && !VexaT_is_Active_StPPanel()) {
        if (ValidAdc(s.CurrentIn)) st.AdcVolts[s.CurrentIn] = 0;
        if (ValidAdc(s.VoltageIn)) st.AdcVolts[s.VoltageIn] = 0;
      } else {
        if (ValidAdc(s.CurrentIn)) st.AdcVolts[s.CurrentIn] = st.HoldingValue;
        if (ValidAdc(s.VoltageIn)) {
          const double scale = IO_Digitizer.Adc[s.VoltageIn].Scale;
          st.AdcVolts[s.VoltageIn] = scale != 0 ? st.HoldingValue / scale : st.HoldingValue;
        }
      }
      return;
    default:
      return;  // the interface stimulates or samples
  }
}

void AllParameters_Monitor(bool readAdc) {
  InitModule_Monitor();
  StimBaseState& st = State_StimBase;
  // A disabled monitor does nothing unless GLP is set, which re-enables it for good.
  if (!UpdateAllEnabled_Monitor) {
    if (!st.GLP) return;
    UpdateAllEnabled_Monitor = true;
  }
  // The manual standby switch overrides the cell mode when AmplKind is 0.
  if (st.AmplKind == 0 && State_StatoTypes.CellMode != 1 && ManualStandbyOn()) {
    SetStandbyMode_PotDialog();
    WriteAlertLine_Hooks("  ## Manual Standby Switch is ON ! ##  ");
  }
  bool update = false;
  if (TimeToUpdate_5(update)) {
    if (readAdc) AllAdc_Monitor();
    ProgramSettings& s = Settings_Setup;
    if (Status_Tanq() != 0) {
      st.DigitalIn[0] = ReadDigitalIO_Tanq();
      UpdateDigIn_IOControls(st.DigitalIn[0]);
    }
    PollStatoL_Monitor();
    DoIGain_9();
    ConvertOwn(s.CellPotential);
    DoBandwidth_10();
    for (int32_t i = 0; i < kAdcChannels_Digitizer; ++i) {
      ChannelParam& theo = s.AdcTheo[i];
      // A channel whose gain would be read from its own input (the
      // configuration refuses that source) would take its signal for its
      // scale: its gain stays as set.
      if (theo.Source >= kAdcChannels_Digitizer || theo.Source == i) continue;
      VoltToValue_8(theo, IO_Digitizer.AdcTable[theo.Source]);
      IO_Digitizer.Adc[i].Scale = theo.Value;
    }
    ConvertOwn(s.SealResistance);
    ConvertOwn(s.Temperature);
    for (ChannelParam& u : s.UserParam) ConvertOwn(u);
    UpdateElectrodeArea_PotDialog();
    CheckAutoCurrentRange_PotAuto();
    Refresh_IOControls();
  }
  // The overload check and integration run on every call, even between passes; integration is
  // skipped while acquiring.
  CheckOverload_PotDialog(true);
  if (!st.Acquiring) Integrate_PotDialog(update);
}

void DoExtPhase_Monitor() {
  ConvertOwn(Settings_Setup.LockInExtPhase);
}
