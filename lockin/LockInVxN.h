// The amplifier bridge of the lock-in: where amplifier electronics would
// supply their calibration, C-slow and series-resistance values. The
// potentiostats of this program supply none, so every operation gives the
// fixed answer that leaves the computation on its own values.
#pragma once
#include <cstdint>

struct Stimulation;
struct StimChannel;
struct TraceRecord;

void SetMode_LockInVxN(uint8_t mode);
bool CheckSeries_LockInVxN(Stimulation* sequence, StimChannel* daChannel, StimChannel* input);
int32_t GetAmplIndex_LockInVxN(const void* amplifierRecord);
bool ValidAmplIndex_LockInVxN(const void* amplifierRecord, int32_t index);
bool ValidVxNParams_LockInVxN(const void* amplifierRecord, int32_t adChannel, bool valuesKnown,
                              bool silent, int32_t index);
void GetLockInParams_LockInVxN();
void GetVxNLStateParams_LockInVxN();
bool CheckExternalCalibParams_LockInVxN();
bool CalculatedCalibration_LockInVxN(const void* amplifierRecord, Stimulation* sequence,
                                     StimChannel* daChannel, StimChannel* input,
                                     TraceRecord* trace);
// Leaves every value as it is.
void GetVxNComputeParams_LockInVxN(const void* amplifierRecord, bool& valuesKnown,
                                   double& rsFraction, double& gFurther, double& cSlow,
                                   double& gSeries, bool& cSlowOn, bool& rsCompOn);
uint8_t DefaultCalibration_LockInVxN();
void Initialize_LockInVxN(bool reset);
// TRUE once Initialize_LockInVxN ran.
bool Active_LockInVxN();
