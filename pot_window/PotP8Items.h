// The items of a Stato P8's second channel (the amplifier board) in the
// "Potentiostat" window: mode, current range, stimulus range, filters,
// compensations, V-zero, electrode mode and the three service values,
// with their lists, number formats, bindings and handlers, and which of
// the two channels' item sets is shown. Every procedure does nothing
// unless the Stato P8 board is present.
#pragma once
#include <cstdint>

// Creates the items in the Stato P items' column: the mode list at
// modeTop beside the first channel's, the current range at item 39's
// place, the stimulus range at items 110 and 111, the rest on the lines
// below; the optional groups ("HideChargeItems", "HideDensityItems",
// "HideCompItems", the amplifier-only set-up) are left out and what
// follows moves up.
void FillDialog_PotP8(int32_t modeTop);
void CreateMenuLists_PotP8();
void FillDragFields_PotP8();
void FillProcs_PotP8();
// Item 53 takes the colours of item 54, item 59 those of item 60.
void FillDialogColors_PotP8();
// Items 38, 43, 47, 97, 44, 46 take the command keys of the Stato P items
// 39, 126, 110, 116, 77, 79.
void CloneKeys_PotP8();
// Shows the amplifier channel's items and hides the Stato P items while
// channel 2 is the live one, the reverse otherwise.
void ShowHideItems_PotP8();
// Bath sense and reference gain trim, the filter items enabled by the
// automatic filtering, then the probe and galvanostatic offsets from the
// scale record.
void InitTweakItems_PotP8();
// After the window is built: the window-switch list moves below item 103
// when it would overlap it; the channel's tuning and zoomed heights.
void PlaceBelow_PotP8(bool debug);

// Installs the window's services into the channel operations and the
// channel operations into the front end.
void Install_PotP8Items();
