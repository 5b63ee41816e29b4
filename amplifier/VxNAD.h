// Access of the amplifier layer to the AD/DA interface: the command word to
// the board, the interface kind from the amplifier kind, the interface start.
#pragma once
#include <cstdint>

void SendByte_VxNAD(int32_t word);
uint8_t GetBoardType_VxNAD();
uint8_t SetBoardType_VxNAD(uint8_t kind);
void Shutdown_VxNAD();
void SetInitParameters_VxNAD();
void SetVexaType_VxNAD(uint8_t kind, uint8_t adBoard);
bool InitInterface_VxNAD(uint8_t kind, uint8_t adBoard, bool checkTrivo);
