// Square-wave voltammetry: the checks of the event's parameters and the
// values the pane computes from them, the sequence "SWV" (a square wave on
// a potential staircase; per period the forward and reverse currents, their
// difference and the mean potential as computed traces) and the analysis
// method "SWV" with its peaks, the start of the event, the names and fields
// of its result traces.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtMethodParams.h"

struct Stimulation;
struct TraceRecord;

// abs(start - end) / scan rate x cycles; 0 for a scan rate of 0.
double GetTotLength_SqVoltammetry(const SqrVoltammParams& p);
// 1 / tau; 0 for tau 0.
double GetWaveFrequence_SqVoltammetry(const SqrVoltammParams& p);
double GetPotIncrement_SqVoltammetry(const SqrVoltammParams& p);

// Asks for a scan rate when it is 0: TRUE with a new rate, FALSE after a
// cancel. Defaults to the number dialog "Square Wave Voltammetry".
extern bool (*AskScanRate_SqVoltammetry)(double& rate);

// The parameter check: a scan rate of 0 asked for, then period, scan rate
// and potentials made to fit a whole number of periods of 100 sample
// intervals (up to four passes, the last two on 0 to 0.1 V), the sampling
// window and the peak bounds limited. FALSE when the user cancelled the
// scan-rate question (nothing further is changed then).
bool CheckParams_SqVoltammetry(SqrVoltammParams& p);
// The number of periods of one sweep of checked parameters.
int32_t Periods_SqVoltammetry(const SqrVoltammParams& p);
// Rebuilds the pool sequence "SWV" from checked parameters; NIL after an
// alert or when the sequence is not valid.
Stimulation* BuildSequence_SqVoltammetry(SqrVoltammParams& p);
// The trace IDs of the channels I-mon, E-mon, I-forward, I-reverse,
// I-diff, E-mean of the last build (0 for none).
int32_t ChannelTraceID_SqVoltammetry(int32_t k);

// The life cycle: checks, builds the sequence, stores the event's text
// (methodIndex := its entry) and the analysis method; NIL when the event
// fails.
Stimulation* StartSequence_SqVoltammetry(ProtocolEvent* event, int32_t& methodIndex);
bool CreateAnalysis_SqVoltammetry(ProtocolEvent* event);
// A computed trace of the difference (91) or subtracted current (92).
bool IsSWVTrace_SqVoltammetry(const TraceRecord* trace);
// Such a trace's bandwidth is the square wave's frequency.
void FillTraceFields_SqVoltammetry(TraceRecord* trace, Stimulation* sequence);
// Appends the name of result kind number (class 11) to text.
void AppendName_SqVoltammetry(int32_t number, StrOut text);
// Cursor pairs: left bound first, or right bound first.
void CheckCursors_SqVoltammetry(SqrVoltammParams& p, bool leftFirst);

// Item procedures on the current event.
void CheckInput_SqVoltammetry();
void CheckWaveFrequence_SqVoltammetry(double frequency);
void CheckPotIncrement_SqVoltammetry(double increment);
void CheckSampleLeft_SqVoltammetry();
void CheckSampleRight_SqVoltammetry();
void CheckCursorLeft_SqVoltammetry();
void CheckCursorRight_SqVoltammetry();
void SetCycles_SqVoltammetry();
// Update procedures of the editor's own-value items (350, 351, 365).
void UpdateWaveFrequence_SqVoltammetry();
void UpdatePotIncrement_SqVoltammetry();
void UpdateTotLength_SqVoltammetry();
