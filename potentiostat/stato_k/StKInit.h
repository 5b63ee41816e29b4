// Start-up of the Stato K: opening the interface for it, the check for
// life of each channel (multiplexer gain, version string, scale record from
// the head EEPROM or a scale file) and the defaults when something fails.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The caller's scale-file loader: may change name (the file the user
// chose); 0 with buffer and length of the loaded image, the file system's
// code when the file cannot be opened (-43 not found), 3 when ask was TRUE
// and no file was chosen, 11 when the length is not a scale file's.
using ScaleLoadProc_StKInit = int16_t (*)(StrOut name, uint8_t*& buffer, int32_t& length, bool ask);

extern char ScaleFileName_StKInit[257];
// TRUE: the scale record is read from the scale file on disk even when the
// head has a large EEPROM.
extern bool ScaleFromDisk_StKInit;

void InitAllModules_StKInit();
// (Re)opens the interface for the Stato K; with active and reload the
// register image is rebuilt and the live state sent. FALSE (error code 1)
// when it does not open.
bool InitInterface_StKInit(uint8_t boardType, bool active, bool reload);
// The check for life of the first channel and, with a second channel, the
// ring channel; returns the last error.
int16_t InitializeAndCheckForLife_StKInit(StrOut message, int16_t& firstError, int16_t& lastError,
                                          uint8_t boardType, bool loadScale, ScaleLoadProc_StKInit load);
void FinishInitialization_StKInit(bool assign, char letter);
// Default state and scale of the active channel, then the state sent.
void LoadDefaults_StKInit();
// The multiplexer gain of the active channel is at least 0.1.
bool MuxGainResponding_StKInit();
// Checks a scale file image and loads the active channel's record into its
// copy and the live record; 0, or the code with its text in message.
int16_t CheckAndLoadScaleRecord_StKInit(const uint8_t* buffer, int32_t length, StrOut message);
// The multiplexer gain of the active channel, volts read back per volt.
double MuxGain_StKInit();
