// The program's cursor images and the pointer's visibility.
//
// The program names its cursors by number; the images are drawn here, 16 x
// 16 pixels each:
//   3000-3007  the frames of the wait cursor (a turning disc)
//   4000-4007  the frames of the watch cursor (a watch whose hand turns)
//   4998-5001  drag cursors (up-down, left-right, up, down)
//   5002       the edit cursor (an I-beam)
//   5003-5006  cross cursors (plain, open centre, with circle, bold)
//   5010       the help arrow (an arrow with a question mark)
// Showing an image keeps the shape it stands for in the back end's cursor
// slot (PBackend.h: 0 arrow, 1 wait, 2 watch, 3 edit, 4 cross), which is
// what headless tests read; sdl shows the image itself.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/PTypes.h"

// TRUE when an image with that number exists.
bool CursorExists_PCursor(int32_t number);
// The image as ARGB pixels row by row (alpha 0 is transparent), its size
// and hot spot. FALSE (nothing written) for an unknown number.
bool CursorImage_PCursor(int32_t number, std::vector<uint32_t>& argb, int32_t& width, int32_t& height,
                         PPoint& hotSpot);

// Shows the back end's own cursor of a shape (the system arrow, I-beam,
// crosshair, ...).
void ShowShape_PCursor(int32_t shape);
// Shows image `number` in the slot of `shape`. FALSE, and nothing changes,
// for an unknown number.
bool ShowImage_PCursor(int32_t shape, int32_t number);
// The image shown last (0 after a shape's own cursor) and the number of
// images shown since the program started (every call that showed one).
int32_t ShownImage_PCursor();
int32_t ShowCount_PCursor();

// Hiding nests: each Hide needs its Show before the pointer appears again.
void Hide_PCursor();
void Show_PCursor();
int32_t HideLevel_PCursor();
// Visible again, whatever the nesting.
void ResetPointer_PCursor();
