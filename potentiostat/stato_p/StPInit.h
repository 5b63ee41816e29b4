// Start-up of a Stato P: the interface opened for its kind with the
// monitor multiplexer mapped, the register start image, and the check for
// life of each board (multiplexer gain, version record, calibration record
// from the head EEPROM), reported as one message line and a result code.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Checks board 1 and then board 2 (or the Stato P8's amplifier board).
// message: the line for the user; firstError: the first code met; result
// and the return value: the code of the last step, 0 when alive. The
// calibration record comes from the head EEPROM when readScale.
int32_t InitializeAndCheckForLife_StPInit(StrOut message, int32_t& firstError, int32_t& result,
                                          uint8_t interfaceKind, bool readScale);
// Reopens the interface of the kind; with connected the multiplexer is read
// on AD input 7 (Loxar H and Loxar D, the Loxar H remapped); with
// startHardware too the start image and the state are sent. FALSE (error 1)
// when the interface did not open.
bool InitInterface_StPInit(uint8_t interfaceKind, bool connected, bool startHardware);
// TRUE when the multiplexer gain, measured now, is at least 0.1.
bool MuxGainResponding_StPInit();
// Defaults of the live channel's state and calibration, sent to the head.
void LoadDefaults_StPInit();
void FinishInitialization_StPInit(bool assignVersion, char versionLetter);

// The check for life of the Stato P8's amplifier board, with the
// conventions above. NIL until that channel is fitted: the check then
// answers "not implemented" (19).
// The Stato P8 channel installs its check here.
using CheckForLifeProcP8_StPInit = int32_t (*)(StrOut message, int32_t& firstError, int32_t& result,
                                               bool readScale);
extern CheckForLifeProcP8_StPInit CheckForLifeP8_StPInit;

void InitModule_StPInit();
