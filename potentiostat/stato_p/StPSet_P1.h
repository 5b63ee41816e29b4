// Register map of board 1 (Stato P1), the only board of a single-channel
// Stato P and channel 1 of every Stato P: which address holds which DAC or
// switch group, the bits each control sets, the chip names for listings,
// and the start sequence. Writes through the primitives of StPSet on its
// own image; its enable register is address 14 (bit 0 set = disabled).
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "potentiostat/stato_p/StPTypes.h"

extern StatoPRegisterImage SwitchState_StPSet_P1;

// image[14] := 14 when board is 1, else 15 (disabled); sends the pair.
void ActiveBoard_StPSet_P1(uint8_t board);
void EnableMuxAdc_StPSet_P1(bool on);
StatoPIcKind IC_Kind_StPSet_P1(uint16_t address);
// Six characters; "????  " for 64 or more.
void IC_Name_StPSet_P1(uint16_t address, StrOut name);
uint16_t Dac16Kind_to_StateIndex_StPSet_P1(int32_t kind);
// image[address]; 0 for 64 or more.
uint16_t GetSwitchState_StPSet_P1(uint16_t address);
// image[address] := value, nothing sent; 64 or more changes nothing.
void SetSwitchState_StPSet_P1(uint16_t address, uint16_t value);
// Writes by the kind of the address; FALSE for 64 or more.
bool SendValueToBoard_StPSet_P1(uint16_t address, uint16_t value);
void WriteState_StPSet_P1();
void InitHardware_StPSet_P1();
void InitModule_StPSet_P1();

void WorkElectrOffsetDac_StPSet_P1(uint16_t value);
void CoAmpOffsetDac_StPSet_P1(uint16_t value);
void VoltageOffsetDac_StPSet_P1(uint16_t value);
void IRCompGainDac_StPSet_P1(uint16_t value);
void IRCompOffsetDac_StPSet_P1(uint16_t value);
void CurrentOffsetDac_StPSet_P1(uint16_t value);
void ClampGainDac_StPSet_P1(uint16_t value);
void SubtractDacValue_StPSet_P1(uint16_t value);
void InitDacValue_StPSet_P1(uint16_t value);
void Feedback_StPSet_P1(int32_t selector);
void CurrentOutputAmplifierGain_StPSet_P1(int32_t selector);
void VoltageOutputAmplifierGain_StPSet_P1(int32_t selector);
void MuxOutPath_StPSet_P1(int32_t selector);
void TestDacPath_StPSet_P1(int32_t selector);
void ModelCell_StPSet_P1(int32_t selector);
void ControlBandwidth_StPSet_P1(int32_t selector);
void CurrentFilter_StPSet_P1(int32_t selector);
void VoltageFilter_StPSet_P1(int32_t selector);
void StimulusFilter_StPSet_P1(int32_t selector);
void StimInScale_StPSet_P1(int32_t selector);
void AmplMode_StPSet_P1(int32_t mode);
void ElectrodeMode_StPSet_P1(int32_t mode);
void MuxChannel_StPSet_P1(int32_t channel);
void WorkingElectrode_StPSet_P1(bool on);
void EEPROMSelect_StPSet_P1(bool on);
void IRCompensationOn_StPSet_P1(bool on);
void Remote_StPSet_P1(bool on);
void Cell_StPSet_P1(bool on);
void Standby_StPSet_P1(bool on);
void OpenCellPotential_StPSet_P1(bool on);
void OCP_RingOn_StPSet_P1(bool on);
void VoltageSubtractOn_StPSet_P1(bool on);
void CurrentSubtractOn_StPSet_P1(bool on);
void ClampGainOn_StPSet_P1(bool on);
void StimToCE_StPSet_P1(bool on);
void RefToWE_StPSet_P1(bool on);
void RefToGround_StPSet_P1(bool on);
void BoosterActive_StPSet_P1(bool on);
void MuxX100_StPSet_P1(bool on);
