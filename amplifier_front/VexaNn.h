// What the connected potentiostat contributes to every series, sweep and
// data block of the acquisition engine: the stimulus and monitor channels
// of either channel, the stimulus scaling, the amplifier-mode check of a
// sequence, the state stored with a series, the amplifier fields of each
// trace, the per-block displays, charges and break condition, and the
// holding value after a sweep.
#pragma once
#include <cstdint>

struct Stimulation;
struct StimChannel;
struct TraceRecord;
struct SweepRecord;

// Channel roles.
bool IsImonAdc_VexaNn(StimChannel* channel);
bool IsVmonAdc_VexaNn(StimChannel* channel);
bool IsStimDac_VexaNn(int16_t dac);

// Stimulus scaling: DAC units per stimulus unit and the DAC offset of a
// stimulus DAC; FALSE (scale and offset untouched) for any other DA.
bool AmplStimFactor_VexaNn(int16_t dac, double& scale, double& offset);
double GetCCMultiplier_VexaNn(int16_t dac);
double GetMultiplier_VexaNn();
double MaxDacVolt_VexaNn(int16_t dac, bool galvanostatic);

// Per series.
bool CheckMode_VexaNn(Stimulation* sequence);
int32_t AddAmplSeries_VexaNn(Stimulation* sequence, bool store);
bool AddSolutions_VexaNn();
void SetFilterFactor_VexaNn(Stimulation* sequence);

// Per sweep.
bool FillAmplState_VexaNn(Stimulation* sequence, int32_t seriesNumber, int32_t sweepIndex);
void FillTraceParams_VexaNn(Stimulation* sequence, TraceRecord* trace, StimChannel* channel, int32_t adc);

// One block of a trace's samples: displays, charges and the break
// condition (FALSE: stop). before is the sample just before the block (0
// in front of a sweep's first block); with firstBlock it is not used.
bool ProcessData_VexaNn(StimChannel* channel, TraceRecord* trace, const float* samples, int32_t count,
                        double before, bool stampTime, bool firstBlock, bool& checkTime, bool& update);
bool AutoCurrentRange_VexaNn(const int16_t* const* templates, const int16_t* dacs, int32_t templateCount,
                             int32_t points);

// After a sweep and a series.
void SetLastSegAmpl_VexaNn(StimChannel* channel, double value, int16_t dac);
void FixupClipping_VexaNn(SweepRecord* sweep);
void UpdateAfterAq_VexaNn();

// The factor and offset that turn a trace's AD samples of channel adc into
// its values: factor and offset come in as the trace's own (the engine
// starts them at 1 and 0) and leave with the AD channel's scale and offset
// applied; raw: the samples are volts already (slow acquisition), else AD
// units.
void FixupAdcFactor_VexaNn(TraceRecord* trace, int16_t adc, double& factor, double& offset, bool raw);

void SetDefaultSettings_VexaNn();

// Puts these procedures into the acquisition engine's and the stimulus
// check's procedure variables.
void Install_VexaNn();
