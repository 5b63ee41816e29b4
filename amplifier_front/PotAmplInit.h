// The hardware start-up of the potentiostat: the model code from the
// configured amplifier kind, the interface's board, FIFO length and number,
// the head reset and checked (or the state set up offline), the digital
// bit limits, the settings applied, and the FIFO check of a Loxar H.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// restart: reset and check the hardware; running: after program start
// (alerts offer "Cancel" instead of "Exit"). TRUE when the program may go on.
bool DoInitializeHardware_PotAmplInit(bool restart, bool confirm, bool running);
// The model code the start-up derives from an amplifier kind.
uint8_t ModelCode_PotAmplInit(uint8_t kind);
// The state set up without touching the hardware.
void SetAmplType_15(uint8_t modelCode, uint8_t board);
void SetInitParameters_14();
// A Loxar H that allocated less FIFO than requested: the alert; "Continue"
// goes on without hardware (TRUE), "Exit" stops the start-up (FALSE).
bool FifoCheck_PotAmplInit(int64_t request);
void FinishInitHardware_16();
void InitModule_PotAmplInit();

// ---- The AD/DA channel settings from the potentiostat state (PotAmplInitChannels.cpp) ----

struct ChannelParam;
struct DacChannel;
struct StatoState;
struct TraceRecord;

void UpdateAmplifierSettings_13(uint8_t kind);
void UpdateStatoKSettings_12();
void UpdateAdcAndDacValues_PotAmplInit(uint8_t channel);
void StatoP_RefreshAdcAndDacValues_PotAmplInit(uint8_t channel);
void FillDac_11(DacChannel& record, double scale, double offset, StrIn name, StrIn unit);
void FillParameter_10(ChannelParam& record, double value, StrIn name, StrIn unit, uint8_t source);
int32_t GetLocMuxAdc_PotAmplInit(int32_t adc);
// The state that belongs to a trace: the live record (or the other
// channel's copy) with live, else the state stored with its series.
bool GetStatoState_PotAmplInit(const TraceRecord* trace, bool live, const StatoState*& state);
// The stored state of amplifier channel amplIndex (1 or 2) of a series, NIL
// when the open file has none.
const StatoState* StatoState_PotAmplInit(int32_t seriesKey, int32_t amplIndex);
uint8_t GetAmplIndex_PotAmplInit(const TraceRecord* trace);
