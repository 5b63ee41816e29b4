// The setters of the disk channel (the first and, on single heads, only
// channel of a Stato K): each maps one value onto switch bits and DAC
// registers, updates the register image and sends the affected registers
// (StKSet). Wiring that changed with the board version follows the letter
// of the live state (letters after "H", from "L").
//
// An index outside its range sets Error_StatoTypes to 17 and changes
// neither the image nor the head.
#pragma once
#include <cstdint>

constexpr uint8_t kMaxControlBandwidth_StKSetDisk = 9;

void InitModule_StKSetDisk();

// Selections.
void CurrentRange_StKSetDisk(uint8_t range);         // 0..7
void ExtAmplCurrentRange_StKSetDisk(uint8_t range);  // 8..11
void CurrF1Bandwidth_StKSetDisk(uint8_t index);      // 0..3
void VoltageFilter_StKSetDisk(uint8_t index);        // 0..3
void StimFilter_StKSetDisk(uint8_t index);           // 0..3
void ControlBandwidth_StKSetDisk(uint8_t index);     // 0..9
void MuxChannel_StKSetDisk(uint8_t channel);
void F2Input_StKSetDisk(uint8_t input);
void CurrOutInput_StKSetDisk(uint8_t input);
void ExternalInput_StKSetDisk(uint8_t input);
void StimInScale_StKSetDisk(uint8_t scale);
void VoltageOutScale_StKSetDisk(uint8_t scale);
void TRangeSwitches_StKSetDisk(uint16_t bits);
void HFCompSwitches_StKSetDisk(uint16_t bits);

// Single switches.
void Remote_StKSetDisk(bool on);
void Cell_StKSetDisk(bool on);
void Standby_StKSetDisk(bool on);
void OpenCellPotential_StKSetDisk(bool on);
void WorkingElectrode_StKSetDisk(bool on);
void AmplMode_StKSetDisk(uint8_t mode);
void ElectrodeMode_StKSetDisk(uint8_t mode);
void MuxPathSwitch_StKSetDisk(bool on);
void ExternalPreAmplifier_StKSetDisk(bool on);
void ProbeSpeed_StKSetDisk(bool on);
void VoltageNotchFilter_StKSetDisk(bool on);
void CurrentNotchFilter_StKSetDisk(bool on);
void EEPROMSelect_StKSetDisk(bool on);
void TestIntegrator_StKSetDisk(bool on);
void CurrF2HighQ_StKSetDisk(bool on);
void GalSlow_StKSetDisk(bool on);
void IRCompensationOn_StKSetDisk(bool on);
void TestDacToStimInput_StKSetDisk(bool on);
void CurrBooster_StKSetDisk(bool on);
void StimFilterBypass_StKSetDisk(bool on);

// DACs (value sent unchanged).
void IRCompensationOffsetDac_StKSetDisk(uint16_t value);
void DiffAmpOffsetDac_StKSetDisk(uint16_t value);
void HFCompDac_StKSetDisk(uint16_t value);
void GainTrimDac_StKSetDisk(uint16_t value);
void ProbeOffsetDac_StKSetDisk(uint16_t value);
void CurrAmpOffsetDac_StKSetDisk(uint16_t value);
void CoAmpOffsetDac_StKSetDisk(uint16_t value);
void UweUreOffsetDac_StKSetDisk(uint16_t value);
void IRCompensationGainDac_StKSetDisk(uint16_t value);
void StimFilterValue_StKSetDisk(uint16_t value);
void RefElectrodeOffsetDac_StKSetDisk(uint16_t value);
void VpOffsetDac_StKSetDisk(uint16_t value);
void CurrF2OffsetDac_StKSetDisk(uint16_t value);
void CurrAmpGainDac_StKSetDisk(uint16_t value);
void CurrF2Part1Dacs_StKSetDisk(uint16_t value);
void CurrF2Part2Dacs_StKSetDisk(uint16_t value);
void TFastDacs_StKSetDisk(uint16_t first, uint16_t second);
void TSlowDacs_StKSetDisk(uint16_t first, uint16_t second);
void ClampGainIntegrator_StKSetDisk(uint16_t value);
void ClampGainValue_StKSetDisk(uint16_t value);
