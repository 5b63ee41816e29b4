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

// ---- Start-up with operator dialogue ----
// The check for life with the file loaders above, repeated, continued or
// given up as the operator chooses. failed: no usable amplifier; quit: the
// program is to end (after "Exit" or a firmware update that needs the
// Loxar D switched off and on).
void InitializeAndCheckForLife_VexaNInit(uint8_t kind, bool keepBoards, bool allowSecondRack, bool loadScaleFiles,
                                         bool offerExit, bool& failed, bool& quit);
// The interface start for the amplifier under the same dialogue; without
// dialogue the reason of a failure stays in the interface's error text.
void InitializeInterface_VexaNInit(uint8_t kind, uint8_t interfaceKind, bool allowSecondRack, bool withDialogue,
                                   StrIn firstButton, bool& failed, bool& quit);
// Updates the Loxar D firmware when it is older than the program's.
void Check_LoxarD_Firmware_VexaNInit(bool& failed, bool& quit);
void Shutdown_VexaNInit();
void InitAllModules_VexaNInit();
void SetVexaType_VexaNInit(uint8_t kind, uint8_t interfaceKind);
void FinishInitialization_VexaNInit(bool takeGiven, char letter, int32_t firstRackBoards, int32_t secondRackBoards);
