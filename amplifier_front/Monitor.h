// The monitor pass: while no series is acquired, the inputs of the
// potentiostat and of the interface are read every few tenths of a second,
// the monitored parameters converted, the manual standby switch obeyed, the
// automatic ranging given its chance, and the window's overload indicators
// and charge integration kept going.
#pragma once
#include <cstdint>

struct ChannelParam;
struct LookupTable;

// Smallest interval between two passes (s): 0.3, lowered to
// "Pot_UpdateDelay" when that is smaller.
extern double UpdateParamsDelay_Monitor;
// Passes run; FALSE when "Monitor.Off" was found at start.
extern bool UpdateAllEnabled_Monitor;

// The Stato L's poll of a pass (its layer installs it; default nothing).
extern void (*PollStatoL_Monitor)();

void InitModule_Monitor();
// One monitor pass; readAdc reads the AD inputs first.
void AllParameters_Monitor(bool readAdc);
// All AD inputs and the digital input word, or the demo values without an
// interface.
void AllAdc_Monitor();
// One parameter from the present readings: source 16 its manual value,
// above 16 zero, an AD channel through table when the record names one
// (the raw voltage while the table is not loaded), else volts x factor +
// offset; an AD source also becomes the manual value.
void VoltToValue_8(ChannelParam& param, const LookupTable& table);
// The pass's timing: TRUE when the inputs are due; update TRUE when the
// window may redraw its values too.
bool TimeToUpdate_5(bool& update);
// The lock-in's external phase input converted with its channel's table.
void DoExtPhase_Monitor();
// The present reading of an AD input in its channel's unit (scale and
// offset of the digitizer table); 0 for channels outside 0..15.
double ScaledAdcInput_Monitor(int32_t adc);
