// The items of a Stato P8's second channel (the amplifier board) in the
// "Potentiostat" window: mode, current range, stimulus range, filters,
// compensations, V-zero, electrode mode and the three service values,
// with their lists and number formats.
#pragma once
#include <cstdint>

// Creates the items from the line top on (design units) in the Stato P
// items' column; the optional groups ("HideChargeItems", "HideDensityItems",
// "HideCompItems", the amplifier-only set-up) are left out and what
// follows moves up. Nothing unless the Stato P8 board is present.
void FillDialog_PotP8(int32_t top);
void CreateMenuLists_PotP8();
void FillDragFields_PotP8();
