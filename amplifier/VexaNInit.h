// The loaders of scale and C-fast files that the check for life is given:
// a file is read whole into the one file buffer of the amplifier layer.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// 0 when read (name becomes its full form); 16 for a file longer than the
// buffer, else the file system's code, after an I/O error alert.
int32_t LoadFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length);
// With locate the user is asked for the file first; 3 when cancelled.
int32_t LoadScaleFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length, bool locate);
int32_t LoadCFastFile_VexaNInit(StrOut name, uint8_t*& address, int32_t& length, bool locate);
// Makes the folder VexaScreen beside the default folder the default
// folder; a default folder of fewer than 2 characters is left alone.
void SetVexaScreenPath_VexaNInit();
