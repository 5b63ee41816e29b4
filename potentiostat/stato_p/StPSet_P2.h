// Register map of board 2 (Stato P2), channel 2 of a two-channel Stato P.
// It shares the command port and the address space with board 1; the two
// tell their words apart only by their enable registers (board 2: address
// 12). Fewer controls than board 1, plus the measured-voltage offset, OCP
// offset and two common-mode rejection DACs.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "potentiostat/stato_p/StPTypes.h"

extern StatoPRegisterImage SwitchState_StPSet_P2;

// image[12] := 14 when board is 2, else 15 (disabled); sends the pair.
void ActiveBoard_StPSet_P2(uint8_t board);
void EnableMuxAdc_StPSet_P2(bool on);
StatoPIcKind IC_Kind_StPSet_P2(uint16_t address);
void IC_Name_StPSet_P2(uint16_t address, StrOut name);
uint16_t Dac16Kind_to_StateIndex_StPSet_P2(int32_t kind);
uint16_t GetSwitchState_StPSet_P2(uint16_t address);
void SetSwitchState_StPSet_P2(uint16_t address, uint16_t value);
bool SendValueToBoard_StPSet_P2(uint16_t address, uint16_t value);
void WriteState_StPSet_P2();
void InitHardware_StPSet_P2();
void InitModule_StPSet_P2();

void CMR1Dac_StPSet_P2(uint16_t value);
void WorkElectrOffsetDac_StPSet_P2(uint16_t value);
void MeasuredVoltageOffsetDac_StPSet_P2(uint16_t value);
void VoltageOffsetDac_StPSet_P2(uint16_t value);
void CMR2Dac_StPSet_P2(uint16_t value);
void CurrentOffsetDac_StPSet_P2(uint16_t value);
void OCP_Offset_StPSet_P2(uint16_t value);
void SubtractDacValue_StPSet_P2(uint16_t value);
void InitDacValue_StPSet_P2(uint16_t value);
void Feedback_StPSet_P2(int32_t selector);
void CurrentOutputAmplifierGain_StPSet_P2(int32_t selector);
void VoltageOutputAmplifierGain_StPSet_P2(int32_t selector);
void MuxOutPath_StPSet_P2(int32_t selector);
void TestDacPath_StPSet_P2(int32_t selector);
void ModelCell_StPSet_P2(int32_t selector);
void CurrentFilter_StPSet_P2(int32_t selector);
void VoltageFilter_StPSet_P2(int32_t selector);
void StimulusFilter_StPSet_P2(int32_t selector);
void StimInScale_StPSet_P2(int32_t selector);
void AmplMode_StPSet_P2(int32_t mode);
void MuxChannel_StPSet_P2(int32_t channel);
void WorkingElectrode_StPSet_P2(bool on);
void EEPROMSelect_StPSet_P2(bool on);
void Remote_StPSet_P2(bool on);
void OpenCellPotential_StPSet_P2(bool on);
// The same switch as the open cell potential; the later call wins.
void OCP_GalMode_StPSet_P2(bool on);
void VoltageSubtractOn_StPSet_P2(bool on);
void CurrentSubtractOn_StPSet_P2(bool on);
void MuxX100_StPSet_P2(bool on);
