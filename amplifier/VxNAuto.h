// Automatic procedures of the amplifier board: the saved copy of the
// settings they change, the mean of an input, the pipette-offset search,
// the current noise, the mode switch that takes over the present holding
// value and the monitor readings. Each blocks the main thread, saves what
// it changes and puts it back; errors in Error_VxNError (18 "timeout",
// 19 "no convergence").
#pragma once
#include <cstdint>

// The deadline tests of the automatic procedures; TRUE from the module
// start, cleared only by the fit's test levels.
extern bool CheckTimeout_VxNAuto;

void InitModule_VxNAuto();
// Restores the saved settings when a copy is held.
void ResetTempState_VxNAuto();
// Forgets any held copy, 1 mV Vp search step, saves the present settings.
void InitTempState_VxNAuto();
// The delay of the current-monitor path: 32 us with filter 1 at 1, else 59.
double CSlowFilterDelay_VxNAuto();
// Mean volts of an input over count samples at 100 us.
double Sample_VxNAuto(int32_t adc, int32_t count, bool qMuxAdc);
// min(4800 / (2 n) - 2, cycles): what fits the sample buffers.
int32_t MaxCycles_VxNAuto(int32_t n, int32_t cycles);
// One automatic C-slow compensation; keep leaves the measuring settings
// and the values found until ResetTempState_VxNAuto.
bool CSlow_VxNAuto(bool keep);
// Automatic C-fast: from the loaded table unless CFastHigh is on, else by
// a computed search.
bool CFast_VxNAuto();
bool VpOffset_VxNAuto();
void MeasureVariance_VxNAuto(int32_t adc, double interval, double& variance, double& slowVariance, int32_t muxInput);
// Rms current noise in amperes.
double MeasureNoise_VxNAuto();
bool SetModeGently_VxNAuto(int32_t mode);
double ReadImon_VxNAuto(int32_t count);
double ReadVmon_VxNAuto(int32_t count);
// A quick repeat of the pipette-offset search, at most once per
// SearchModeDelay (FALSE at once within it); a failure restores the
// offset and runs the full search.
bool Search_VxNAuto();
// Leak conductance compensated from two 10 mV levels around the holding
// potential, two passes; TRUE when what remains is below 10 nS.
bool GLeak_VxNAuto();
// Rms current of the slow part of the noise (means of 6.4 ms groups).
double Measure50HzNoise_VxNAuto();
// The largest Rs fraction without overshoot, less backOff; FALSE in
// current clamp (nothing changed), on a failed measurement (fraction
// restored) or after 26 passes.
bool RsComp_VxNAuto(double threshold, double backOff);
