// The items of the "Oscilloscope" window: their kinds, names, texts and
// places in the design size 400 x 289, the pop-up lists, the command items
// and the moves of a resize.
#pragma once
#include <cstdint>

void InitModule_OsciFill();
// The fill procedure of the window: defines items 1..32 and 37..43.
void FillDialog_OsciFill();
// The trace list, the window-switch list and the command items 33..36.
void CreateMenuLists_OsciFill();
// Moves and resizes the items from a window of w0 x h0 to one of w x h.
void ResizeItems_OsciFill(int16_t newWidth, int16_t newHeight, int16_t oldWidth, int16_t oldHeight);
void CustomColors_OsciFill();
// The least window size at which no control covers another, measured on
// the items as the last fill laid them out (design units).
void LeastSize_OsciFill(int16_t& width, int16_t& height);
// Top band and the row below the trace list (b and e of the layout).
int32_t TopBand_OsciFill();
int32_t RowBase_OsciFill();
