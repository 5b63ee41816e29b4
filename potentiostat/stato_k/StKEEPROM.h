// The head EEPROM of the Stato K. Until its access is built the version
// string cannot be read from the head: the caller falls back to the
// switch file or a guessed letter.
#pragma once
#include "core/Strings.h"

void InitModule_StKEEPROM();
// Reads the head's version string into version; FALSE (and an empty text)
// when nothing could be read.
bool ReadVersion_StKEEPROM(StrOut version);
