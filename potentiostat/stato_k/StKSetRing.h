// The setters of the ring channel (the second channel of dual Stato K
// heads), twins of the disk setters (StKSetDisk) on the ring's registers.
// An index outside its range sets Error_StatoTypes to 17 and changes
// nothing.
#pragma once
#include <cstdint>

void InitModule_StKSetRing();

// Selections.
void CurrentRange_StKSetRing(uint8_t range);         // 0..7
void ExtAmplCurrentRange_StKSetRing(uint8_t range);  // 8..11
void CurrF1Bandwidth_StKSetRing(uint8_t index);      // 0..3
void VoltageFilter_StKSetRing(uint8_t index);        // 0..3
void ControlBandwidth_StKSetRing(uint8_t index);     // only 9 (10 Hz) has a switch here
void RingMuxChannel_StKSetRing(uint8_t channel);
void F2Input_StKSetRing(uint8_t input);
void CurrOutInput_StKSetRing(uint8_t input);
void ExternalInput_StKSetRing(uint8_t input);
void TRangeSwitches_StKSetRing(uint16_t bits);

// Single switches.
void Remote_StKSetRing(bool on);
void OpenCellPotential_StKSetRing(bool on);
void WorkingElectrode_StKSetRing(bool on);
void MuxPathSwitch_StKSetRing(bool on);
void ExternalPreAmplifier_StKSetRing(bool on);
void VoltageNotchFilter_StKSetRing(bool on);
void CurrentNotchFilter_StKSetRing(bool on);
void TestIntegrator_StKSetRing(bool on);
void CurrF2HighQ_StKSetRing(bool on);

// DACs (value sent unchanged).
void DiffAmpOffsetDac_StKSetRing(uint16_t value);
void HFCompDac_StKSetRing(uint16_t value);
void GainTrimDac_StKSetRing(uint16_t value);
void ProbeOffsetDac_StKSetRing(uint16_t value);
void CurrAmpOffsetDac_StKSetRing(uint16_t value);
void CMR1Dac_StKSetRing(uint16_t value);
void CMR2Dac_StKSetRing(uint16_t value);
void CMR3Dac_StKSetRing(uint16_t value);
void CurrF2OffsetDac_StKSetRing(uint16_t value);
void StimInOffsetDac_StKSetRing(uint16_t value);
void CurrF2Part1Dacs_StKSetRing(uint16_t value);
void CurrF2Part2Dacs_StKSetRing(uint16_t value);
void TFastDacs_StKSetRing(uint16_t first, uint16_t second);
void TSlowDacs_StKSetRing(uint16_t first, uint16_t second);
void OCPPreampOffset_StKSetRing(uint16_t value);
void OCP_WE_Offset_StKSetRing(uint16_t value);

// The gain measurement the presence test uses: (stimulus DA channel,
// multiplexer AD channel, amplitude in volts) -> output volts per stimulus
// volt: the measurement layer's gain (square wave at 100 us).
using GainProc_StKSetRing = double (*)(int16_t dacChannel, int16_t adcChannel, double amplitude);
extern GainProc_StKSetRing Gain_StKSetRing;

// TRUE when a gain of 0.8..1.2 reaches the multiplexer output through the
// ring channel (mux channel 9, ring path on); the ring's mux channel and
// path are restored from the live state.
bool IsPresent_StKSetRing();
