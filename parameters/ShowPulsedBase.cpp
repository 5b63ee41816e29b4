/*
 * Holds the state shared by the Parameters window code: four flag groups of 1024 bytes, a pointer
 * to the group in use, the listing's output settings and the window's item tables. Flag reads go
 * through FlagsPtr_ShowPulsedBase, so switching groups only moves that pointer.
 * Label_ShowPulsedBase looks for a name in three places: the open window's title item, then the
 * parameter row table, then the amplifier rows. InitModule_ShowPulsedBase resets everything to its
 * start values.
 */
#include "parameters/ShowPulsedBase.h"

#include <cstring>

#include "pot_window/ShowAmplifier.h"
#include "parameters/ParamItems.h"
#include "state/Setup.h"
#include "state/StimBase.h"

uint8_t WriteFlags_ShowPulsedBase[kFlagBytes_ShowPulsedBase];
uint8_t* FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase;
int32_t MinStringLength_ShowPulsedBase = 16;
bool QuoteString_ShowPulsedBase = true;
bool WriteToFile_ShowPulsedBase = false;
bool WriteToClip_ShowPulsedBase = false;
BufferHandle PasteBuffer_ShowPulsedBase = nullptr;
DialogRecord Dialog_ShowPulsed;
DialogItem* ItemVector_ShowPulsedBase[956];
int32_t TitleItemsList_ShowPulsedBase[956];

uint8_t Flag_ShowPulsedBase(int32_t item) {
  // Any item outside 0 to 1023 reads as 0 instead of reading into the next group.
  if (item < 0 || item >= kGroupSize_ShowPulsedBase || FlagsPtr_ShowPulsedBase == nullptr) return 0;
  return FlagsPtr_ShowPulsedBase[item];
}

uint8_t* Group_ShowPulsedBase(int32_t k) {
  // A k outside 1 to 4 falls back to group 1; for example, k = 3 starts at byte 2048.
  if (k < 1 || k > 4) k = 1;
  return WriteFlags_ShowPulsedBase + (k - 1) * kGroupSize_ShowPulsedBase;
}

void Label_ShowPulsedBase(int32_t item, StrOut label) {
  Clear_Strings(label);
  const DialogRecord& d = Dialog_ShowPulsed;
  if (d.open && d.items != nullptr && item >= 1 && item + 1 <= d.itemCount) {
    // A row's title check box is its value item + 1, so the label comes from entry item + 1.
    const DialogItem* title = d.items[item + 1];
    if (title != nullptr && title->kind != NotKnown_ItemKind) {
      Assign_Strings(label, StrIn(title->text));
      return;
    }
  }
  const ParamRow* row = Find_ParamItems(item, ProgramKind_StimBase, Settings_Setup.SECM);
  if (row != nullptr) {
    Assign_Strings(label, StrIn::C(row->label));
    return;
  }
  // The label stays empty, as cleared above, if no amplifier row matches.
  for (int32_t r = 0; r < kRows_AmplRow; ++r)
    if (Items_AmplRow[r] == item) Assign_Strings(label, StrIn(Rows_ShowAmplifier[r].label));
}

void InitModule_ShowPulsedBase() {
  std::memset(WriteFlags_ShowPulsedBase, 0, sizeof WriteFlags_ShowPulsedBase);
  FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase;
  MinStringLength_ShowPulsedBase = 16;
  QuoteString_ShowPulsedBase = true;
  WriteToFile_ShowPulsedBase = false;
  WriteToClip_ShowPulsedBase = false;
  PasteBuffer_ShowPulsedBase = nullptr;
  std::memset(TitleItemsList_ShowPulsedBase, 0, sizeof TitleItemsList_ShowPulsedBase);
}
