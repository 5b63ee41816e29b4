// The automatic calibration of the amplifier board: the steps that switch
// the electronics into a test configuration, stimulate, measure and write
// the scale record, and what all steps share (the error flag with the
// first failure's text, the warnings of searches that ended at a limit, the
// stimulus scaler, the adaptive gain measurement, the DAC clamps). Every
// step begins with the board's power-on state, except the probe offset of
// the present range, which other steps call inside their own setup.
#pragma once
#include <cstdint>

#include "amplifier/VxNScale.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "core/Strings.h"

// Raised by a failing step; the first failure of a run leaves its message
// in ErrorText_TestIO. InitialSetup_VxNAutoCal clears it.
extern bool Error_VxNAutoCal;
// Searches that ended at a limit and kept a default or their last value,
// or ran out of iterations before they were done: each writes a Notebook
// line "Calibration warning: ..." and counts here.
// Cleared at module start; the calibration driver reads and clears it.
extern int32_t Warnings_VxNAutoCal;
// Correction factors of the measured 1 pF and 10 pF capacitances.
extern double CGainCorrection1pF_VxNAutoCal;
extern double CGainCorrection10pF_VxNAutoCal;

void InitModule_VxNAutoCal();

// ---- the steps ----
// The multiplexer amplifier's gain and offset and the stimulus DAC to V-ref
// gain; TRUE when both checks passed.
bool InitialSetup_VxNAutoCal();
// Zero point and slope of the stimulus-scale DAC.
void StimScale_VxNAutoCal();
// The stimulus DA value that gives zero output in voltage clamp.
void VCStimOffsets_VxNAutoCal();
// Zero point and span of the pipette-offset DAC.
void VpOffset_VxNAutoCal();
// The probe-offset DAC value of the present gain range (left set in the
// DAC; the output gain is left at index 0).
int32_t SimpleProbeOffset_VxNAutoCal();
// The probe-offset DAC values of the three gain ranges.
void ProbeOffset_VxNAutoCal();
// Gain and offset of the Vmon x100 path (0.01 and 0 without it).
void VmonGainAndOffset();
// The 1 pF and 10 pF injection capacitors into InjectionCap[1..3] and the
// presets of gain range 0.
void InjectionCapacitors_VxNAutoCal();
// 9 or 7 from the feedback resistors of two ranges; 0: no probe recognised.
int32_t VexaProbeType_VxNAutoCal();

// ---- what the steps share ----
// 1, or 1 / the V-ref factor while the extended stimulus range is forced.
double StimScaler();
// The gain from the stimulus DAC to the multiplexer over the multiplexer
// gain, measured at an amplitude adapted to it (8 V for gains below 1);
// after 20 measurements the last gain.
double AutoGain(double estimate);
// x clamped to the DAC's range and rounded (a value that is no number as
// 0), stored back and returned.
uint32_t Dac12Val(double& x);
uint32_t Dac8Val(double& x);
// Waits up to 10 s (the program's clock) for the test integrator to settle.
void WaitForIntegrator();
// The capacitance of test ranges 2 (small, at factor x the amplitude) and 3.
void MeasureCapacitors(double& small, double& large, double factor);
// The checks of the steps: the multiplexer gain within 0.9..1.1, the
// stimulus DAC gain x scaler within 0.02 of 0.1, the 1 pF capacitor within
// 0.3..3 pF.
bool MuxAmpGainOk_VxNAutoCal(double gain);
bool StimDacGainOk_VxNAutoCal(double gain, double scaler);
bool InjCapOk_VxNAutoCal(double farad);

// ---- the compensation networks ----
// Each measures its network's gain at full DAC scale and what each switch
// step adds or multiplies, into the scale record's factor and table.
// C-fast 1: kCFastAmp (CFastScale) and CFast1Lin; too low a gain fails.
void CFast1_VxNAutoCal();
// C-fast 2: CFast2Lin (no factor of its own); too low a gain fails.
void CFast2_VxNAutoCal();
// C-slow: CSlowScale and CSlowLin; too low a gain fails and sets the
// factor to 1 / the stimulus DAC gain.
void CSlow_VxNAutoCal();
// G-series: GSeriesScale and the factors of GSeriesLin from the time
// constants of neighbouring switch steps.
void GSeries_VxNAutoCal();
// Rs compensation: RsCompScale and RsLin.Factors[1].
void RsComp_VxNAutoCal();
// The fraction DAC that cuts the C-slow time constant to one tenth:
// RsFractionScale.
void RsFraction_VxNAutoCal();
// G-leak: GLeakScale and GLeakLin.Factors[1]; a gain of at most 0.7 in
// magnitude fails (something is connected to the probe input).
void GLeak_VxNAutoCal();
// Orders the switch steps of an additive table by what they add and drops
// the steps closer than half the DAC's scale to their neighbour.
void EditAddLin_VxNAutoCal(AddLinType& table);
// The G-leak gain the step accepts: above 0.7 in magnitude.
bool GLeakGainOk_VxNAutoCal(double gain);

// ---- the filter steps (VxNAutoCalFilters.cpp) ----
// The kind of filter 2, the offset DAC values of its current and voltage
// paths and the DAC units per hertz of its two sections. Raises no error:
// failures show in the listing and leave the fields as they were.
void Filter2_VxNAutoCal();
// The -3 dB bandwidth of each filter-1 setting (0 where it could not be
// measured); the last setting measured.
int32_t F1Bandwidth_VxNAutoCal();

// ---- the runs (VxNAutoCalRuns.cpp) ----
// The current-clamp stimulus offsets (VxNCCTest's calibration).
void CCStimOffsets_VxNAutoCal();
// The full run of the active board in the standard stimulus range into the
// scale record, from its factory values: the open-input check, the steps,
// the HF compensation and the filter-1 bandwidths, the label; TRUE on
// success (the failure's alert shown).
bool CalibAll_NoVrefX2_VxNAutoCal(HFCalResult results[3]);
// The repeat run in the extended stimulus range; TRUE at once on boards
// without that option.
bool Calib_VrefX2_VxNAutoCal();
// The automatic pipette offset of gain ranges 0, 1 and 2; loadStored
// starts from the stored scale record and freezes the result.
bool VpOffsets_VxNAutoCal(bool freezeFirst, bool loadStored);
// Runs framed by loading and saving a scale file.
bool QuickCalibration_VxNAutoCal();
bool CalibrateNoHF_VxNAutoCal();
// The HF compensation of the medium and high range: the main component
// alone, or the full calibration into the results.
void QuickHFCompensation_VxNAutoCal();
void FullHFCompensation_VxNAutoCal(HFCalResult results[3]);
// The record's label: model name, board, selector, "/Ext" in the extended
// range and "_" with the tag; 16 characters at most.
void SetATag_VxNAutoCal(StrIn tag);
// The external gain correction factors a run starts from: out of
// 0.8..1.2 they are reset without asking, other than 1.0 the user is asked
// ("Edit", "Yes", "No"). The gain DAC of a range divided by its factor,
// kept when that leaves 1..4094 (DoCalibrateNoHF ends with it).
bool WrongFactor_VxNAutoCal(int32_t range);
void AskFactors_VxNAutoCal();
void FixGain_VxNAutoCal(int32_t range);
