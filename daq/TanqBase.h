// The interface's numbers that every part converting or scheduling samples
// reads: scale factors, ranges, channel counts, the board's clock tick and
// FIFO length, and the text of the last interface error. The board layer
// (daq/Tanq.h) writes them when a board kind is selected and opened.
#pragma once
#include <cstdint>

#include "core/Strings.h"

extern double AdcUnitsPerVolt_TanqBase[22];
extern double DacUnitsPerVolt_TanqBase[14];
extern double MaxInVolts_TanqBase;
extern double MinInVolts;
extern double MaxOutVolts_TanqBase;
extern double MinOutVolts;
extern int32_t NumberDacChannels_TanqBase;
extern int32_t NumberAdcChannels_TanqBase;
extern int32_t NumberDigInChannels;
extern int32_t NumberDigOutChannels;
extern double SecPerTick;
extern double MinSamplingTime;
extern double MaxSamplingTime;
extern int32_t FIFOLength_TanqBase;
extern int16_t DigitalOutState;
extern char ErrorText_TanqBase[256];
extern bool WriteToTermIO;
extern bool SpinCursor;

// Board kinds.
constexpr uint8_t TanqA_BoardKind = 0;
constexpr uint8_t TanqB_BoardKind = 1;
constexpr uint8_t LoxarH_BoardKind = 2;
constexpr uint8_t LoxarD_BoardKind = 3;
constexpr uint8_t NoBoard_BoardKind = 4;

// The display name of a board kind; for a value outside 0..4 "???" is
// appended to what the text holds.
void ToInterfaceName_TanqBase(uint8_t kind, StrOut text);
void InitModule_TanqBase();
