// The register layer of the Stato K head: 80 registers (12-bit DACs, 8-bit
// DACs and banks of four switches) behind the amplifier command port. The
// layer keeps an image of every register, turns a register write into
// 16-bit command words and hands them to the command port; nothing is ever
// read back from the head. Everything above changes the head only through
// this layer.
//
// Also the procedures named after one function of a channel, which call the
// disk (StKSetDisk) or the ring (StKSetRing) setter by the active channel of
// the live potentiostat state.
//
// A register procedure given an address of 80 or more touches no image
// entry and sends nothing; a bit number above 3 changes nothing.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// One register write: bits 0..7 the data byte, bits 8..13 the address bits
// 0..5, bit 14 the strobe (set by the command port), bit 15 set for
// addresses 64..79.
using StatoCommandWord = uint16_t;

constexpr int32_t kRegisters_StKSet = 80;

// Register kinds (IC_Kind_StKSet).
constexpr int32_t Dac8_StKSet = 0;
constexpr int32_t Dac12_StKSet = 1;
constexpr int32_t Switches_StKSet = 2;
constexpr int32_t Free_StKSet = 3;
constexpr int32_t None_StKSet = 4;

// The image: DACs hold the last value written (all 16 bits of the
// argument), switch banks their four bits in bits 0..3.
extern uint16_t SwitchState_StKSet[kRegisters_StKSet];
// Every word sent is echoed to the Notebook.
extern bool DebugMode_StKSet;
// FALSE: words are built (and echoed) but not given to the command port.
extern bool SendToHardware_StKSet;

void InitModule_StKSet();

// The word for a register address and the low byte of data.
StatoCommandWord CommandWord_StKSet(uint16_t address, uint16_t data);
// Sends the word of (address, low byte of data) to the command port of the
// live state; the image is not touched.
void SendByte_StKSet(uint16_t address, uint16_t data);
// Stores value and sends one word (the low 8 bits reach the DAC).
void SendDAC8_StKSet(uint16_t address, uint16_t value);
// Stores value and sends three nibble words and the latch word to the even
// address of the dual DAC (bit 6 of the data selects its odd half).
void SendDAC12_StKSet(uint16_t address, uint16_t value);
// Sends the bank pair that contains address from the image: the odd bank
// in the high nibble, the even bank in the low nibble.
void SendSwitchValue_StKSet(uint16_t address);
// Change one bit or all four bits of a bank in the image; nothing is sent.
void Set1Switch_StKSet(uint16_t address, uint16_t bit, bool on);
void Set4Switches_StKSet(uint16_t address, uint16_t bits);

// Register kind 0..4 and the six-character name ("????  " for none).
int32_t IC_Kind_StKSet(uint32_t address);
void IC_Name_StKSet(uint32_t address, StrOut name);
// "ic58b [21] 2048": name, address in 2 places, image value in 5 places.
void DacToString_StKSet(uint16_t address, StrOut text);
// "ic40  [33] A-C-": name, address, then bits 0..3 as A..D or '-'.
void SwitchToString_StKSet(uint16_t address, StrOut text);

// The image of the active channel's registers to the Notebook, two
// registers a line.
void WriteState_StKSet();
// Free banks 40, 53 (and 77 on heads with the T-fast/T-slow option) to 0,
// sent with their partner banks.
void InitFree_StKSet();

// ---- One function of the active channel --------------------------------

// Disk or ring by the active channel.
void CurrentRange_StKSet(uint8_t range);
void ExtAmplCurrentRange_StKSet(uint8_t range);
void CurrF1Bandwidth_StKSet(uint8_t index);
void VoltageFilter_StKSet(uint8_t index);
void Remote_StKSet(bool on);
void ExternalInput_StKSet(uint8_t input);
void F2Input_StKSet(uint8_t input);
void CurrOutInput_StKSet(uint8_t input);
void ExternalPreAmplifier_StKSet(bool on);
void VoltageNotchFilter_StKSet(bool on);
void CurrentNotchFilter_StKSet(bool on);
void TestIntegrator_StKSet(bool on);
void CurrF2OffsetDac_StKSet(uint16_t value);
void CurrF2Part1Dacs_StKSet(uint16_t value);
void CurrF2Part2Dacs_StKSet(uint16_t value);
void CurrF2HighQ_StKSet(bool on);
void DiffAmpOffsetDac_StKSet(uint16_t value);
void CurrAmpOffsetDac_StKSet(uint16_t value);
void ProbeOffsetDac_StKSet(uint16_t value);
void HFCompDac_StKSet(uint16_t value);
void GainTrimDac_StKSet(uint16_t value);
void TFastDacs_StKSet(uint16_t first, uint16_t second);
void TSlowDacs_StKSet(uint16_t first, uint16_t second);
void TRangeSwitches_StKSet(uint16_t bits);

// The disk setter while the disk is active; nothing while the ring is.
void StimFilter_StKSet(uint8_t index);
void StimFilterValue_StKSet(uint16_t value);
void StimFilterBypass_StKSet(bool on);
void AmplMode_StKSet(uint8_t mode);
void ElectrodeMode_StKSet(uint8_t mode);
void ProbeSpeed_StKSet(bool on);
void CurrAmpGainDac_StKSet(uint16_t value);
void GalSlow_StKSet(bool on);
void CoAmpOffsetDac_StKSet(uint16_t value);
void UweUreOffsetDac_StKSet(uint16_t value);
void RefElectrodeOffsetDac_StKSet(uint16_t value);
void VpOffsetDac_StKSet(uint16_t value);
void StimInScale_StKSet(uint8_t scale);
void VoltageOutScale_StKSet(uint8_t scale);
void HFCompSwitches_StKSet(uint16_t bits);
void ClampGainIntegrator_StKSet(uint16_t value);
void ClampGainValue_StKSet(uint16_t value);
void TestDacToStimInput_StKSet(bool on);

// The control bandwidth is one setting of the head: while the disk is
// active both channels' setters run (the ring's only when the disk accepted
// the index); while the ring is active nothing happens.
void ControlBandwidth_StKSet(uint8_t index);
// Always the disk's switch, whichever channel is active.
void EEPROMSelect_StKSet(bool on);
// Routes the ring channel to the shared multiplexer output.
void RingMuxPathOn_StKSet(bool on);
