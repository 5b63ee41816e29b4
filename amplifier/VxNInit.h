// Start of the amplifier layer: module start-up, the interface start on
// behalf of the amplifier, the check for life of every board (mux-gain
// response, clipping indicator, version, scale and C-fast data, mux-gain
// plausibility) over one or two racks and the probe-selector positions,
// the finishing step that fixes counts, serial number and option mask, and
// the shutdown. Also the names of the scale and C-fast files and the
// taking of their images.
#pragma once
#include <cstdint>

#include "amplifier/VxNInitVersion.h"
#include "amplifier/VxNTypes.h"
#include "core/Strings.h"

constexpr int32_t kFileBufferSize_VxNInit = 10240;

// A scale or C-fast loader: the name (256 characters; the loader may put
// the name of the file actually read there), the address and length of the
// bytes read; locate lets the user find the file. 0 when loaded.
using LoadFileProc_VxNInit = int32_t (*)(StrOut name, uint8_t*& address, int32_t& length, bool locate);

extern char ScaleFileName_VxNInit[256];
extern char CFastFileName_VxNInit[256];
extern uint8_t FileBuffer_VxNInit[kFileBufferSize_VxNInit];

void InitAllModules_VxNInit();
// Writes the whole state with timed range switching off.
void InitHardware_VxNInit();
bool InitInterface_VxNInit(uint8_t kind, uint8_t adBoard);
// Result: the last error; 0 when every board answered and passed.
int32_t DoInitializeAndCheckForLife_VxNInit(StrOut message, int32_t& firstError, int32_t& lastError, uint8_t kind,
                                            bool keepBoards, bool allowSecondRack, bool resetInterface,
                                            bool loadScaleFiles, LoadFileProc_VxNInit loadScale,
                                            LoadFileProc_VxNInit loadCFast);
int32_t InitializeAndCheckForLife_VxNInit(StrOut message, int32_t& firstError, int32_t& lastError, uint8_t kind,
                                          bool keepBoards, bool allowSecondRack, bool loadScaleFiles,
                                          LoadFileProc_VxNInit loadScale, LoadFileProc_VxNInit loadCFast);
void FinishInitialization_VxNInit(bool takeGiven, char letter, int32_t firstRackBoards, int32_t secondRackBoards);
int32_t LoadScaleFiles_VxNInit(StrOut message, int32_t& firstError, int32_t& lastError,
                               LoadFileProc_VxNInit loadScale, LoadFileProc_VxNInit loadCFast);
bool InitializeInterface_VxNInit(uint8_t kind, uint8_t adBoard, bool allowSecondRack);
// Puts the model name in place of the first "VexaN" of the message.
void ReplaceAmplType_VxNInit(StrOut message);
bool MuxGainResponding_VxNInit();
bool MuxGainOK_VxNInit();
bool TestClipping_VxNInit();
// The live state with holding 0, voltage clamp, Rs compensation off, no
// test DAC path and the multiplexer on input 5.
void CopySafeState_VxNInit(VxNState& state);
void Shutdown_VxNInit();

// ---- File names and images ----
// Replaces the file-name part of name by the board's default scale name.
void DefaultScaleName_VxNInit(StrOut name, bool shortForm);
// The C-fast name that goes with a scale name (or the default one).
void DefaultCFastName_VxNInit(StrOut name, StrIn scaleName, bool shortForm);
// Appends the board's extension and probe-selector suffix.
void AppendFileExtension_VxNInit(StrOut name);
// Take a file image into the scale record or C-fast table.
bool CheckScaleFile_VxNInit(uint8_t*& address, int32_t& length, StrOut fileSerial, char& fileLetter);
bool CheckCFastFile_VxNInit(uint8_t*& address, int32_t& length);
