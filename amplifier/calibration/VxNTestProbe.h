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

// ---- the reference gain trim (boards with the extended stimulus range) ----
// The current monitor's mean before (left) and during (right) a step of the
// amplitude on the DA channel; both not-a-number until measured.
void RefGainTrimResponse_VxNTestProbe(int32_t dac, int32_t adc, double amplitude, double& left, double& right);
// The DAC value that balances the response (left = right); FALSE and
// not-a-number without the option or when 100 passes did not find it.
// Bath sense and gain trim are restored from the state afterwards.
bool AdjustRefGainTrimDac_VxNTestProbe(bool trace, double& value);
// The response differences at gain-trim DAC 3995 and 100; nothing
// without the option.
void RefGainTrimDacMinMax_VxNTestProbe(double& at3995, double& at100);
// The gain-trim adjustment for VrefX2 on and then off into the scale
// record (saved) and the state, the spans after it, all written to the
// protocol into the entries (span 1, span 2, DAC 1, DAC 2); TRUE when both
// adjustments found their value.
bool CalibrateRefGainTrimDac_VxNTestProbe(TestValue refGainTrim[4]);

// ---- the probe test ----
// The probe output at 0 V and 5 V of the stimulus and their difference.
void ProbeOut_VxNTestProbe(VxNResults& results);
// The noise spectrum of a range (0 low, 1 medium, 2 high) over the
// transfer function of its test path, averaged into four bands; scale is
// amperes per volt at unit gain. Interactive: the gain search ends on
// Continue. An abort leaves the range's values as they were.
void MeasureNoise_VxNTestProbe(int32_t range, double scale, bool interactive, VxNResults& results);
// The whole probe test of one board and probe position; TRUE when it ran
// to its end unaborted and the input check passed.
bool All_VxNTestProbe(VxNResults& results, bool expectVexaR, bool testInput, bool ask10MOhm, bool allowOverride);
