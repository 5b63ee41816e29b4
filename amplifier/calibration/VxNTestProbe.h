// The probe of the amplifier board (its head stage) in the self test: the
// operator requests around the model circuit, each checked by measurement
// and shown again until the circuit is as asked; the reference gain-trim
// DAC (its response, the search for its balance point, its span and its
// calibration); and the whole probe test with its input, common-mode
// rejection, offsets, output stage, test capacitors and noise spectra.
#pragma once
#include <cstdint>

#include "amplifier/calibration/VxNProtocol.h"

void InitModule_VxNTestProbe();

// The gain from the stimulus DAC to the current monitor through the model
// circuit: 3 or more in the 10 MOhm position, 0.05 up to 3 in the 0.5 GOhm
// one, below 0.24 when nothing is connected.
double ModixN_SwitchGain_VxNTestProbe();
bool TenMOhmPosition_VxNTestProbe(double gain);
bool HalfGOhmPosition_VxNTestProbe(double gain);
bool NothingConnected_VxNTestProbe(double gain);

// The gain of a path from a square wave of 50-point half periods at the
// interval (the 25-point window of its peak).
double MeasureGain_VxNTestProbe(int32_t dac, int32_t adc, double interval, double amplitude, bool qTestDac,
                                bool qMux);
// The requests: each beeps and asks, and asks again until the measurement
// confirms the answer; FALSE on "Abort".
bool Request500MOhmResistor_VxNTestProbe();
bool Request10MOhmResistor_VxNTestProbe();
// With override, the first failed check offers "Cancel", which accepts
// without a check.
bool DoRequest10MOhmResistor_VxNTestProbe(bool allowOverride);
bool RequestRemoveAndShield_VxNTestProbe(bool modelCircuitSoon, bool allProbes);
// The cabling of the gain-trim calibration; TRUE for "Continue".
bool RequestRefGainTrimDac_VxNTestProbe();
