// The potentiostat's automatic adjustments: current ranging within
// fractions of full scale with a noise limit, the automatic zero, the
// filters chosen from a bandwidth or from a sequence, the automatic sample
// interval and compression of a sequence, and the stimulus and current
// ranges of a Stato P that follow a sequence or a holding current.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;
struct StatoState;

// ---- Automatic ranging and zero -------------------------------------------------

// The bounded ranging loop (0.6 s at most); TRUE.
bool AutoCurrentRange_PotAuto();
// One ranging step of a monitor pass.
void CheckAutoCurrentRange_PotAuto();
// One decision and at most one range step for the current (A); up and
// started keep a loop's direction. TRUE when the range item changed.
bool SingleAutoCurrentRange_11(double current, bool& up, bool& started);
// The noise rule's prediction: a step to the more sensitive range (gain
// gainNext instead of gainNow, V/A) is cancelled when the noise would then
// exceed the limit (> 0).
bool NoiseCancelsStep_PotAuto(double rms, double gainNow, double gainNext, double limit);
void AutoZero_PotAuto();

// Mean and RMS (V) of an AD input: the measurement layer's sampling; tests
// put their own readings here.
extern void (*MeanAndRms_PotAuto)(int32_t adc, double interval, int32_t count, double& mean, double& rms);
// The Stato L waits for the answer to a range change (its layer installs
// it; default FALSE).
extern bool (*StatoLWaitsForRange_PotAuto)();
// The service part's zero of the present Stato K range (the service window
// installs it; default nothing).
extern void (*ServiceZero_PotAuto)();
// A range change of the ranging loop lets the head settle (default: the
// window's wait service).
void SettleWait_PotAuto(double seconds);

// ---- Filters -----------------------------------------------------------------------

void SetVmonBandwidth_PotAuto(uint8_t channel, double bandwidth, bool& notchDone);
void SetCurrFilterFreq_PotAuto(uint8_t channel, double bandwidth, bool& changed, bool& notchDone,
                               double& oldBandwidth, double& newBandwidth);
void SetStimFilter_PotAuto(double bandwidth);
// All filters from the sequence's sample interval and filter factor.
void SetFilterFactor_PotAuto(Stimulation* sequence);

// Filter indices of a requested bandwidth (Hz).
uint8_t StP_BandwidthToFilter_14(double bandwidth);
double StP_FilterToBandwidth_15(int32_t index);  // 0 outside 0..6
uint8_t StK_VmonFilter_PotAuto(double bandwidth);
uint8_t StK_StimFilter_PotAuto(double bandwidth, bool variable);

// ---- Sample interval and stimulus range ---------------------------------------------

bool SetAutoSample_PotAuto(Stimulation* sequence, bool stimRanging, bool allowContinuous, StrOut message);
// The sample interval rounded down to 1, 2, 5 x 10^n, then to what the
// interface and the stimulus generator allow for the sequence.
double NearestSampleInterval_26(double interval, Stimulation* sequence);
void StimRanging_PotAuto(Stimulation* sequence);
void CurrentToCurrentRange_PotAuto(double current, StatoState& state, uint8_t channel);
