// The Stato P8 channel: the potentiostat's vocabulary on the VexaT-type
// amplifier board of channel 2. Potentiostatic use is the amplifier's
// voltage clamp, galvanostatic and OCP its current clamp; the current-range
// list (18 entries) is range x 6 + output gain; the stimulus ranges
// +/-1 V and +/-5 V are the reference doubling off and on. Every change is
// copied into the channel's potentiostat state afterwards.
#pragma once
#include <cstdint>

constexpr int32_t kCurrentRanges_PotP8 = 18;

// What the channel refresh needs of the front end above this layer (the
// AD/DA scales mapped onto the channels) and of the window (redraws and
// the enabling of the high-range entries); NIL does nothing.
struct Services_PotP8 {
  void (*updateAdcAndDacValues)() = nullptr;
  void (*currentRangesEnabled)(bool highRangeOn) = nullptr;
  bool (*selectionMode1)() = nullptr;
  // The channel's auto-filter flag (the front end's setting); and the
  // enabling of the stimulus-filter, filter-1 and filter-2 items.
  bool (*autoFilter)() = nullptr;
  void (*filterItemsEnabled)(bool stimFilter, bool filter1, bool filter2) = nullptr;
  // The reference gain-trim item, enabled in 3-electrode mode.
  void (*refGainTrimEnabled)(bool on) = nullptr;
  // The window's part of the automatic zero: the holding value applied
  // again and the E-initial and V-zero items redrawn.
  void (*zeroed)() = nullptr;
  // The calibration's reference gain-trim search (NIL: none here).
  bool (*adjustRefGainTrimDac)(int32_t board, bool detail, double& value) = nullptr;
};
extern Services_PotP8 Services_PotP8_;

bool ProcessSettings_PotP8(bool direction);
double GetVCStimDacScale_PotP8();
double GetCCStimDacScale_PotP8();
void GetVoltageStimScale_PotP8(double& scale, double& offset);
void GetCurrentStimScale_PotP8(double& scale, double& offset);
void GetVoltageReadScale_PotP8(double& scale, double& offset);
void GetCurrentReadScale_PotP8(double& scale, double& offset);
bool MaxStimVolt_PotP8(int32_t dac, bool galvanostatic, double& result);
double MaxOutput_PotP8();
// The index of the entry with the smallest current above x / 0.9.
int32_t GainToEnum_PotP8(double current);
// The gain (A/V) of an entry; indexes above 16 give 5e-13.
double EnumToGain_PotP8(int32_t index);
// The entry's text ("2 µA" .. "5 pA", micro sign 0xB5); empty outside.
const char* CurrentRangeText_PotP8(int32_t index);
// Applies a chosen entry: the gain goes down before a range change and up
// after it. Indexes above 17 give range 2, gain 5.
void CharToCurrentRange_PotP8(int32_t index);
bool NextCurrentRangeGain_PotP8(double& present, double& next);
bool ChangeStimRange_PotP8(double volts);
// The stimulus-range switch (reference doubling on for +/-5 V).
void SetVrefX2_PotP8(bool on);
void SetStimRangeByVolt_PotP8(double volts, bool& changed);
void SetStimFilter_PotP8(double hertz);
void SetVmonBandwidth_PotP8(double hertz);
void SetImonBandwidth_PotP8(double hertz);
void SetHolding_PotP8(double value);
void SetAmplMode_PotP8();
void AutoZero_PotP8();
void Reset_PotP8();
void FinishInitialization_PotP8();
void UpdateAutoFilter_PotP8();
void SetInitialPotential_PotP8();
void SetInitialCurrent_PotP8();
void AdjustRefGainTrimDac_PotP8(bool detail);

// ---- Handlers of the channel's window items (the values as entered) ----
// Electrode mode: bath sense, and the reference gain trim in 3-electrode
// mode only.
void SetBathSense_PotP8();
// R-series in megohms; 0 (or less, or not a number) becomes 0.1 MOhm.
void SetRSeries_PotP8(double megohm);
double RSeries_PotP8();  // what the item shows
// Current-clamp gain: a change switches the external current stimulus off
// first.
void SetCCGain_PotP8(int32_t gain);
// The automatic C-slow; from range off it moves to range 2 when range 1
// ended above range 2's minimum. TRUE on success.
bool AutoCSlow_PotP8();
// Filter-2 frequency by the response: voltage path, current path, or
// nothing when bypassed.
void SetFilter2Frequency_PotP8(double hertz);

// Copies the record into the channel's state and the holding value into
// the acquisition state; maps the scales.
void Refresh_PotP8();
