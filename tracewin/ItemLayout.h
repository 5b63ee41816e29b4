// Moving and widening items when a formula window is resized: the items
// keep their distance to the edges they are tied to.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// Moves item i of dialog by dx, dy (nothing for an item that is not there).
inline void MoveItem_ItemLayout(DialogRecord& dialog, int32_t i, int32_t dx, int32_t dy) {
  if (!dialog.items || i < 1 || i > dialog.itemCount || !dialog.items[i]) return;
  DialogRect& r = dialog.items[i]->rect;
  r.left = static_cast<int16_t>(r.left + dx);
  r.right = static_cast<int16_t>(r.right + dx);
  r.top = static_cast<int16_t>(r.top + dy);
  r.bottom = static_cast<int16_t>(r.bottom + dy);
  dialog.items[i]->needsRedraw = true;
}

// Widens item i by dx, keeping its left edge; never below 16 units wide.
inline void WidenItem_ItemLayout(DialogRecord& dialog, int32_t i, int32_t dx) {
  if (!dialog.items || i < 1 || i > dialog.itemCount || !dialog.items[i]) return;
  DialogRect& r = dialog.items[i]->rect;
  int32_t right = r.right + dx;
  if (right < r.left + 16) right = r.left + 16;
  r.right = static_cast<int16_t>(right);
  dialog.items[i]->needsRedraw = true;
}
