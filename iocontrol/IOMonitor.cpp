/*
 * Refreshes the monitored parameters from fresh hardware readings, then redraws the I/O Control
 * window. AllParameters_IOMonitor can first read the AD channels and the first digital input word
 * into State_StimBase. It then passes every parameter record of Settings_Setup through
 * ComputeParameter_IOMonitor, which converts the stored reading of the record's source channel.
 */
#include "iocontrol/IOMonitor.h"

#include <algorithm>
#include <cmath>

#include "acquisition/Digitizer.h"
#include "acquisition/Lookups.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "iocontrol/IOControls.h"
#include "state/Setup.h"
#include "state/StimBase.h"

void ComputeParameter_IOMonitor(ChannelParam& r) {
  if (r.Source == 16) {
    r.Value = r.StoredValue;
    return;
  }
  // Sources above 16 leave the record untouched; sources 0 to 15 index AdcVolts.
  if (r.Source > 15) return;
  const double reading = State_StimBase.AdcVolts[r.Source];
  double value = reading;
  // A nonzero first byte of LookupTable selects the digitizer's table for that channel; when
  // Value_Lookups fails, the raw reading is kept.
  if (r.LookupTable[0] != 0) {
    double converted = 0.0;
    if (Value_Lookups(IO_Digitizer.AdcTable[r.Source], reading, converted)) value = converted;
  } else {
    value = reading * r.Scale + r.Offset;
  }
  r.Value = value;
  r.StoredValue = value;
}

void AllParameters_IOMonitor(double interval, bool readAd, bool, bool) {
  StimBaseState& st = State_StimBase;
  if (readAd && NumberAdcChannels_TanqBase > 0) {
    double volts[16] = {};
    int16_t digital[2] = {};
    // The last channel index is capped at 15 to fit volts[16]; e.g. 8 channels gives last = 7.
    const int32_t last = std::min<int32_t>(NumberAdcChannels_TanqBase, 16) - 1;
    // A non-positive interval falls back to MinSamplingTime; when the read fails, the stored
    // readings stay as they were.
    if (ReadAll_Tanq(volts, last, digital, interval > 0.0 ? interval : MinSamplingTime)) {
      for (int32_t n = 0; n <= last; ++n) st.AdcVolts[n] = volts[n];
      st.DigitalIn[0] = static_cast<uint16_t>(digital[0]);
    }
  }
  ProgramSettings& s = Settings_Setup;
  for (auto& r : s.AdcTheo) ComputeParameter_IOMonitor(r);
  for (ChannelParam* r : {&s.IGain, &s.CSlow, &s.RSeries, &s.GLeak, &s.CellPotential, &s.Temperature, &s.RsValue,
                          &s.PipettePressure, &s.RMSNoise, &s.PipetteResistance, &s.SealResistance, &s.Bandwidth,
                          &s.LockInExtPhase}) {
    ComputeParameter_IOMonitor(*r);
  }
  for (auto& r : s.UserParam) ComputeParameter_IOMonitor(r);
  Refresh_IOControls();
}
