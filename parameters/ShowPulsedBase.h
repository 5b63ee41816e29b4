// What the Parameters window, its builders and its listing share: the flag
// bytes of the four flag groups (saved whole under the settings key
// "WriteFlags"), the flag group in use, the listing's output state, the
// window's record and item vector, and the value items' creation order.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

constexpr int32_t kGroupSize_ShowPulsedBase = 1024;
constexpr int32_t kFlagBytes_ShowPulsedBase = 4 * kGroupSize_ShowPulsedBase;

// Four flag groups of 1024 bytes; byte i of a group belongs to item i.
// Bytes 0 to 20 of group 1 are the window's own: 0 defaults set, 2 Marked
// Items view, 3 to 6 the edited group, 7 the info group.
extern uint8_t WriteFlags_ShowPulsedBase[kFlagBytes_ShowPulsedBase];
// The start of the flag group in use.
extern uint8_t* FlagsPtr_ShowPulsedBase;

// The output state of the listing.
extern int32_t MinStringLength_ShowPulsedBase;
extern bool QuoteString_ShowPulsedBase;
extern bool WriteToFile_ShowPulsedBase;
extern bool WriteToClip_ShowPulsedBase;
extern BufferHandle PasteBuffer_ShowPulsedBase;

// The window (955 items) and its item vector (entries 0 to 955).
extern DialogRecord Dialog_ShowPulsed;
extern DialogItem* ItemVector_ShowPulsedBase[956];

// The value items in the order their rows were created, ended by 0.
extern int32_t TitleItemsList_ShowPulsedBase[956];

// Byte i of the flag group in use (0 outside the group).
uint8_t Flag_ShowPulsedBase(int32_t item);
// The start of flag group k (1 to 4).
uint8_t* Group_ShowPulsedBase(int32_t k);
// The label of a value item: the text of its title check box while the
// window holds it, else the row's own label; empty for an unknown item.
void Label_ShowPulsedBase(int32_t item, StrOut label);

void InitModule_ShowPulsedBase();
