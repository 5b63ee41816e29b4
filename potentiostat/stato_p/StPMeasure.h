// The self-test and calibration measurements of a Stato P board: the test
// hooks through which the service window drives a run, the working
// calibration set that the steps build up and correct their own readings
// with, the primitives every step shares (hardware reset, corrected means
// and gains, the compensated stimulus DAC, the DAC search, filter
// parameters, time constants and corner frequencies), the steps, and the
// conversion of their results into the calibration record.
//
// Every step works on the board the register layer has selected and on
// the live potentiostat state, and runs to completion on the caller's
// thread; abort, continue and repeat are seen between measured points.
#pragma once
#include <cstdint>

#include "measure/Protocol.h"

using TestHook_StPMeasure = bool (*)();

extern TestHook_StPMeasure DoAbortProc_StPMeasure;      // TRUE: the run was aborted
extern TestHook_StPMeasure ExecuteTestProc_StPMeasure;  // TRUE: measure this index in this pass
extern TestHook_StPMeasure DoContinueProc_StPMeasure;   // FALSE: pass over the same index again
extern TestHook_StPMeasure PausingProc_StPMeasure;      // TRUE: mark every finished index
// Allows the fine (x100) stage of DAC searches on the multiplexer.
extern bool UseMuxX100forOffsets_StPMeasure;

// The working calibration set.
extern double LocMuxGain, LocMuxOffset;
extern double LocMuxX100Gain, LocMuxX100Offset;
extern bool LocMuxX100Active;
extern double LocStimScaleFactor[4], LocStimScaleOffset[4];
extern double LocStimFilterFactor, LocStimFilterOffset;
extern double LocInitDacFactor[2];
extern double LocInitDacOffset;
extern double LocInitSubtrDacFactor[2];
extern double LocSubtrDacOffset;
extern int16_t LocWorkElectrOffsetDac[3];
extern int16_t LocCoAmpOffsetDac[2][3];
extern int16_t LocCurrentOffsetDac[12];
extern int16_t LocVoltageOffsetDac[4];
extern double LocCurrentOutFactor[12], LocCurrentOutOffset[12];
extern double LocVoltageOutFactor[4];
extern int32_t LocCMR1, LocCMR2;
// Work arrays of the chirp measurements.
extern float ChirpRealArray[1026];
extern int16_t ChirpIntArray[4098];

// The stimulus input index that means: leave the stimulus DAC alone.
constexpr uint8_t kNoStimIndex_StPMeasure = 173;

// DAC kinds of the search.
enum DacKind_StPMeasure : uint8_t { Dac8_StPMeasure = 0, Dac12_StPMeasure = 1, Dac16_StPMeasure = 2 };

using DacSetter_StPMeasure = void (*)(uint16_t value);

// Hooks to their defaults, the x100 stage allowed, then the defaults.
void InitModule_StPMeasure();
void SetDefaults_StPMeasure();

// Mean and rms of 512 samples at 0.2 ms with the multiplexer on ground
// (input 9), then the mean with it on the 10 V reference (input 8), volts
// as read; rms is that of the last reading. The multiplexer stays on 8.
void MuxZeroAnd10V_StPMeasure(double& mean10V, double& mean0V, double& rms);
void MuxZeroV_StPMeasure(double& mean, double& rms);

// The reset at the start of a step: the selected board's registers to
// their initial values, then the multiplexer input, the subtractions as
// the live state has them, the four offset DACs, the stimulus range with
// its compensating level, the init and subtraction DACs at their offsets,
// the CMR DACs; one second to settle.
void InitHardware_StPMeasure(uint8_t muxChannel, uint8_t stimInputIndex, uint16_t weOffsetDac,
                             uint16_t coAmpOffsetDac, uint16_t currentOffsetDac, uint16_t voltageOffsetDac);
// Mean and rms; a mean read on the multiplexer's AD input is corrected.
void CorrectedMeanAndRms_StPMeasure(int16_t adc, double interval, int32_t points, double& mean, double& rms);
double CorrectedGain_StPMeasure(int16_t dac, int16_t adc, double amplitude, double interval, uint8_t stimInputIndex);
void SetStimDacOffset_StPMeasure(uint8_t stimInputIndex);
void SetStimDacScaleAndOffset_StPMeasure(uint8_t stimInputIndex);
void SetStimAndControlBandwidth_StPMeasure(int32_t index);
void CorrectOffsetForMux_StPMeasure(double& value);
void CorrectGainForMux_StPMeasure(double& gain);
void CorrectGainForStimDac_StPMeasure(double& gain, uint8_t stimInputIndex);
// Searches the code of the DAC that brings the reading to the target
// (rising: the reading grows with the code); dacValue gets the code found.
void FindDacValue_StPMeasure(int16_t adc, double target, DacSetter_StPMeasure setter, uint8_t dacKind,
                             double& dacValue, bool& found, bool rising, double settle);
bool DoFindDacValue_StPMeasure(int16_t adc, double target, DacSetter_StPMeasure setter, uint8_t dacKind,
                               double& dacValue, bool& found, bool rising, double settle, int32_t& iterations,
                               bool fine);
// Sample intervals, search frequency and settle time of a filter index
// 0..7; "Range Error" and FALSE above.
bool GetFilterParameters_StPMeasure(uint8_t index, double& tauInterval, double& gainInterval,
                                    double& searchFrequency, double& settle, bool controlBandwidth);
// Time constant of the path into the exponential entry (amplitude negated
// with invert), the stimulus DAC back at its compensating level, written.
void GetTau_StPMeasure(ExponentialTest& entry, int16_t dac, int16_t adc, double amplitude, double interval,
                       uint8_t stimInputIndex, int32_t index, bool invert);
// The -3 dB point of the path from the chirp in ChirpRealArray into the
// filter entry (Q 1), written; chirp and search failures are reported in
// the test output and the entry is written with what it has.
void GetMinus3db_StPMeasure(FilterTest& entry, int16_t dac, int16_t adc, double amplitude, double interval,
                            double searchFrequency, uint8_t stimInputIndex, int32_t index);
void WritePausingIndex_StPMeasure(int32_t index);
// TRUE when the detail lines of the steps are wanted.
bool WriteResults_StPMeasure();

// Steps: multiplexer, references and stimulus path.
void MuxTransfer_StPMeasure();
void InternalGround_StPMeasure();
void StimScale_StPMeasure();
void StimFilter_StPMeasure();
void StimFilterTau_StPMeasure();
void InitDac_StPMeasure();
void InitSubtrDac_StPMeasure();
void InitDacAndSubtrDacOffsets_StPMeasure();

// Steps: working electrode, current and voltage paths.
void WorkingElectrode_StPMeasure();
void CurrentOutputAmplifier_StPMeasure();
void CurrentRange_StPMeasure();
void CurrentFilter_StPMeasure();
void CurrentFilterTau_StPMeasure();
void VoltageOutputAmplifier_StPMeasure();
void VoltageFilter_StPMeasure();
void VoltageFilterTau_StPMeasure();

// Steps: control amplifier, compensations and offset DACs. The first four
// belong to the first board, the last four to the second; each returns at
// once, writing nothing, on the other board.
void ControlAmpOffsetDac_StPMeasure();
void ControlAmplifierTau_StPMeasure();
void ClampGain_StPMeasure();
void IRCompGain_StPMeasure();
void SubtrDac_StPMeasure();
void CMR1_StPMeasure();
void CMR2_StPMeasure();
void MeasuredVoltOffDac_StPMeasure();
void OCP_OffsetDac_StPMeasure();

// The live calibration record as text lines of the test protocol.
void WriteCalibrationParameters_StPMeasure();

// The results and the working set into the live calibration record.
void ExtractCalibrationParameters_StPMeasure();
// Sets the subtraction value to the input measured now plus offset.
void ComputeAutoSubtraction_StPMeasure(double offset);
