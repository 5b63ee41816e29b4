// The hardware start-up of the potentiostat: the model code from the
// configured amplifier kind, the interface's board, FIFO length and number,
// the head reset and checked (or the state set up offline), the digital
// bit limits, the settings applied, and the FIFO check of a Loxar H.
#pragma once
#include <cstdint>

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
