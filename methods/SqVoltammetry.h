// Square-wave voltammetry: the checks of the event's parameters and the
// values the pane computes from them.
#pragma once
#include "protocols/ProtMethodParams.h"

// abs(start - end) / scan rate x cycles; 0 for a scan rate of 0.
double GetTotLength_SqVoltammetry(const SqrVoltammParams& p);
// 1 / tau; 0 for tau 0.
double GetWaveFrequence_SqVoltammetry(const SqrVoltammParams& p);
double GetPotIncrement_SqVoltammetry(const SqrVoltammParams& p);

// Asks for a scan rate when it is 0: TRUE with a new rate, FALSE after a
// cancel. Defaults to the number dialog "Square Wave Voltammetry".
extern bool (*AskScanRate_SqVoltammetry)(double& rate);

// The parameter check; FALSE when the user cancelled the scan-rate question
// (nothing further is changed then).
bool CheckParams_SqVoltammetry(SqrVoltammParams& p);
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
