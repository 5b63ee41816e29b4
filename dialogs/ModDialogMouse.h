// The mouse as the value drags need it: its position in the current
// window, moving it to a point of that window, and the drag cursors.
#pragma once
#include <cstdint>

// Prepares the pointer-warp service.
void OpenMouseDevice_ModDialogMouse();
// The mouse position in the coordinates of the current drawing port (the
// window being worked in); global when there is none.
void GetMouseLocation_ModDialogMouse(int32_t& x, int32_t& y);
// Moves the mouse to that point of the current drawing port.
void SetMouseLocation_ModDialogMouse(int32_t x, int32_t y);
// The drag cursor: image 5000, or 5001 for a two-way drag, each 2 lower
// (4998, 4999) for a dark highlight colour; the cross cursor when the
// image is missing.
void SetDragCursor_ModDialogMouse(bool pair, bool dark);
