// The Stato P register layer: the one entry through which everything above
// reaches a Stato P board.
//
// A register write is one 16-bit command word, address (0..63) in bits
// 8..13 and data in bits 0..7, handed to the amplifier command port
// (daq/VelnorBoards), which adds the strobe. DACs and switch groups are
// written as the short word sequences the boards expect, and every value
// is remembered in the board's register image first, so a closed interface
// or SendToHardware_StPSet FALSE still leaves the images right for a later
// full resend.
//
// The controls forward by SelectedBoard_StPSet to the register map of
// board 1 (StPSet_P1) or board 2 (StPSet_P2). When channel 2 is an
// amplifier board of the VexaT kind (Stato P8), board 2's Stato P controls
// are refused; only the board selection and the state copy go on to the
// Stato P8 glue, reached through the procedure variables below.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "potentiostat/stato_p/StPTypes.h"

// The board the controls act on: 0 none, 1 board 1, 2 board 2 (or the
// VexaT board of a Stato P8).
extern uint8_t SelectedBoard_StPSet;
// Every word, DAC and switch write is traced in the Notebook, and refused
// controls write the guard line.
extern bool DebugMode_StPSet;
// FALSE: words are built, traced and kept in the images, but nothing is
// handed to the command port.
extern bool SendToHardware_StPSet;

// The Stato P8 glue. Each does nothing while NIL; the Stato P8 channel
// installs its procedures here.
using StatoP8Proc_StPSet = void (*)();
extern StatoP8Proc_StPSet ActivateVexaBoardP8_StPSet;
extern StatoP8Proc_StPSet InactivateVexaBoardP8_StPSet;
extern StatoP8Proc_StPSet CopyVxNStateToStatoStateP8_StPSet;
extern StatoP8Proc_StPSet WriteStateP8_StPSet;  // the VexaT board's register listing
extern StatoP8Proc_StPSet InitModuleP8_StPSet;

// Word and register primitives.
void SendByte_StPSet(uint16_t address, uint16_t data);
void SendDAC8_StPSet(uint16_t address, uint16_t value, StatoPRegisterImage& image);
void SendDAC12_StPSet(uint16_t address, uint16_t value, StatoPRegisterImage& image);
void SendDAC16_StPSet(uint16_t address, uint16_t value, uint16_t low, uint16_t high, StatoPRegisterImage& image);
// Sends the switch pair that holds address, both groups from the image.
void SendSwitchValue_StPSet(uint16_t address, StatoPRegisterImage& image);

// Clipping (halves rounded away from zero; NaN gives 0) and conversion.
int32_t ClipToDac8Range_StPSet(double x);
int32_t ClipToDac12Range_StPSet(double x);
int32_t ClipToDac16Range_StPSet(double x);
// 3200 units per volt, 32768 at 0 V (also for NaN).
uint16_t VoltToDac16_StPSet(double volts);
double Dac16ToVolt_StPSet(double dac);

// Listing of register words in the Notebook, IC names of the selected board.
void WriteDac_StPSet(uint16_t address, const StatoPRegisterImage& image);
void WriteSwitch_StPSet(uint16_t address, const StatoPRegisterImage& image);
void Write_Dac_Switch_StPSet(uint16_t dacAddress, uint16_t switchAddress, const StatoPRegisterImage& image);
void Write_Swi_Switch_StPSet(uint16_t address1, uint16_t address2, const StatoPRegisterImage& image);
void Write_Switch_____StPSet(uint16_t address, const StatoPRegisterImage& image);
void Write_Dac________StPSet(uint16_t address, const StatoPRegisterImage& image);
// The register listing of every board fitted.
void WriteState_StPSet();

// Board selection.
void ActiveBoard_StPSet(uint8_t board);
// Disables the board SelectedBoard_StPSet names; the argument is not used.
void DisableBoard_StPSet(uint8_t board);
void EnableMuxAdc_StPSet(bool on);
void ActivateVexaBoard_StPSet();
void InactivateVexaBoard_StPSet();
void CopyVxNStateToStatoState_StPSet();

// Register access by address on the selected board.
StatoPIcKind IC_Kind_StPSet(uint16_t address);
void IC_Name_StPSet(uint16_t address, StrOut name);
uint16_t Dac16Kind_to_StateIndex_StPSet(int32_t kind);
uint16_t GetSwitchState_StPSet(uint16_t address);
void SetSwitchState_StPSet(uint16_t address, uint16_t value);
bool SendValueToBoard_StPSet(uint16_t address, uint16_t value);

// Controls. DAC values go unchanged (callers clip) except the voltage
// offset DAC, which sends values of 4096 or more as 4095. A selector out
// of range sets Error_StatoTypes to 17 and sends nothing.
void WorkElectrOffsetDac_StPSet(uint16_t value);
void CoAmpOffsetDac_StPSet(uint16_t value);
void VoltageOffsetDac_StPSet(uint16_t value);
void IRCompGainDac_StPSet(uint16_t value);
void IRCompOffsetDac_StPSet(uint16_t value);
void CurrentOffsetDac_StPSet(uint16_t value);
void ClampGainDac_StPSet(uint16_t value);
void MeasuredVoltageOffsetDac_StPSet(uint16_t value);
void OCP_Offset_StPSet(uint16_t value);
void CMR1Dac_StPSet(uint16_t value);
void CMR2Dac_StPSet(uint16_t value);
void SubtractDacValue_StPSet(uint16_t value);
void InitDacValue_StPSet(uint16_t value);
void Feedback_StPSet(int32_t selector);
void CurrentOutputAmplifierGain_StPSet(int32_t selector);
void VoltageOutputAmplifierGain_StPSet(int32_t selector);
void MuxOutPath_StPSet(int32_t selector);
void TestDacPath_StPSet(int32_t selector);
void ModelCell_StPSet(int32_t selector);
void ControlBandwidth_StPSet(int32_t selector);
void CurrentFilter_StPSet(int32_t selector);
void VoltageFilter_StPSet(int32_t selector);
void StimulusFilter_StPSet(int32_t selector);
void StimInScale_StPSet(int32_t selector);
void AmplMode_StPSet(int32_t mode);       // 1 galvanostatic
void ElectrodeMode_StPSet(int32_t mode);  // 1 four electrodes
void MuxChannel_StPSet(int32_t channel);  // taken AND 15
void WorkingElectrode_StPSet(bool on);
// Also the chip select of the head EEPROM.
void EEPROMSelect_StPSet(bool on);
void IRCompensationOn_StPSet(bool on);
void Remote_StPSet(bool on);
void Cell_StPSet(bool on);
void Standby_StPSet(bool on);
void OpenCellPotential_StPSet(bool on);
void OCP_GalMode_StPSet(bool on);
void OCP_RingOn_StPSet(bool on);
void VoltageSubtractOn_StPSet(bool on);
void CurrentSubtractOn_StPSet(bool on);
void ClampGainOn_StPSet(bool on);
void StimToCE_StPSet(bool on);
void RefToWE_StPSet(bool on);
void RefToGround_StPSet(bool on);
void BoosterActive_StPSet(bool on);
void MuxX100_StPSet(bool on);

// Zeroes the interface's outputs, runs the start sequence of the selected
// board and flushes the command cache.
void InitHardware_StPSet();
// Module start: debug and sending off, no board selected, images zeroed.
void InitModule_StPSet();
