// The amplifier board's version letter and option mask: from a version
// tell-tale file, the amplifier EEPROM, the interface kind or, for the
// oldest boards, by measurement; checked against the interface in use. The
// texts of the layer's error codes and the messages of refused scale and
// C-fast files.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The check for life's protocol switch: version and mux-gain steps write
// what they found to the Notebook.
extern bool DoDebug_VxNInit;
// The board has a chip-selected EEPROM (found by the check for life).
extern bool ChipSelectForEEPROM_VxNInit;

// Appends the text of Error_VxNError.
void ErrorText_VxNInit(StrOut text);
// The message for a refused scale or C-fast file; kind "SCALE" or "CFAST".
void ConflictError_VxNInit(StrIn kind, StrIn fileSerial, char fileLetter, StrOut message);
bool KnownVersion_VxNInit(char letter);
bool BoardVersionToHardwareVersion_VxNInit(char letter, uint16_t& mask);
// Reads and decodes the version string of the current board: text gets
// the serial number.
bool ReadFromEEPROM_VxNInit(StrOut text, char& letter, bool& serialRead);
void ForceState_VxNInit(uint16_t mask, char letter);
bool GetVersion_VxNInit();
char MeasuredBoardVersion_VxNInit(uint16_t& mask);
bool ReadExtEEPROM_VxNInit(StrOut text, bool secondPort, bool report);
bool IsLoxarBoard_VxNInit(StrOut text, char& letter, bool secondRack, bool report);
// The interface kind's letter when none is read.
char ADBoardToVersion_VxNInit();
// Alerts and replaces a letter that does not fit the interface kind.
void ValidVersionForAdBoard_VxNInit(char& letter);
// The first line of the interface kind's version tell-tale file; FALSE
// when there is none (or the calibration expiry is enforced).
bool ReadFileVersion_VxNInit(StrOut line);
