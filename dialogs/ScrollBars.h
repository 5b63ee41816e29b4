// Scroll bars of the text windows (the Notebook, the editor's buffer
// windows, every terminal made with bars): a vertical bar along the right
// edge and a horizontal one in the right part of the bottom edge. They
// show, and let the user set, the first line and the first column of the
// text shown; the text, its lines and the position belong to the editor
// (window/EditState.h).
//
// The bars reach one pixel beyond the content at the top, right and
// bottom, so that their outer lines fall on the window frame.
//
// Vertical values, with n = lines of the text - lines shown: inactive for
// n <= 0; otherwise the line scale is 256 / n when n > 255 and 1 else, the
// value round(scale x first line) - 1 and the maximum min(n, 255).
// Horizontal: inactive for a window of 254 columns or more; otherwise the
// value is the first column and the maximum the window's columns.
#pragma once
#include <cstdint>

#include "platform/PTypes.h"

struct Terminal;

// Width of a bar in pixels; the terminal leaves this much room at the
// right and the bottom of its text.
extern int32_t ScrollBarWidth_ScrollBars;

// The editor's display, which the bars move. The editor installs its
// procedures; until then the bars move only the editor's first line and
// column, and nothing is redrawn.
struct EditDisplayProcs_ScrollBars {
  void (*scroll)(uint8_t kind);                         // as by the keys: 3 up, 4 down, 42 page up, 43 page down
  void (*setPosition)(int32_t firstLine, int32_t column);  // the given line becomes the first shown
  void (*newDisplay)();                                 // redraws the whole text
};
extern EditDisplayProcs_ScrollBars EditDisplay_ScrollBars;

// Makes the action procedures and installs the bars into the terminal.
void InitModule_ScrollBars();
// Creates both bars for the terminal's window (visible, all values 0).
void Create_ScrollBars(Terminal* terminal);
// Shows both bars (only while the program is in the foreground) or hides
// them.
void Show_ScrollBars(Terminal* terminal, bool show);
// Moves and sizes both bars to the window's current size.
void Resize_ScrollBars(Terminal* terminal);
// Sets the bars' values from the editor's state; nothing in the
// background or for a terminal without bars. In front the bars are drawn;
// behind, only their values change.
void Update_ScrollBars(Terminal* terminal);
// Handles a mouse-down of the current event on one of the terminal's bars;
// TRUE when it was on one.
bool Track_ScrollBars(Terminal* terminal);
// Left edge of the horizontal bar in a window of content r: the right
// quarter of the bottom edge, at least 60 pixels long, left of the size box.
int32_t LeftPosition_ScrollBars(const PRect& r);
