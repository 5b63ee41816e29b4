// Automatic procedures of the amplifier board: the saved copy of the
// settings they change, the mean of an input, the pipette-offset search,
// the current noise, the mode switch that takes over the present holding
// value and the monitor readings. Each blocks the main thread, saves what
// it changes and puts it back; errors in Error_VxNError (18 "timeout",
// 19 "no convergence").
#pragma once
#include <cstdint>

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
