// The mouse cursor and reading the mouse: the current cursor shape, the
// animated busy cursors (at most one new frame per second), the help arrow
// of help mode, the mouse position in a graphics window's world
// coordinates with the button and modifier keys, waiting for the button
// to be released, and moving the pointer to a screen point.
//
// Cursors are numbered as the program's cursor images (platform/PCursor.h):
// 3000-3007 wait frames, 4000-4007 watch frames, 5002 edit, 5003 and
// following cross cursors, 5010 help arrow.
#pragma once
#include <cstdint>

#include "window/GraphBase.h"

// 0 arrow, 1 wait, 2 watch, 3 edit, 4 cross; values above 4 show the arrow.
using CursorShape = uint8_t;
enum : CursorShape {
  Arrow_CursorShape = 0,
  Wait_CursorShape = 1,
  Watch_CursorShape = 2,
  Edit_CursorShape = 3,
  Cross_CursorShape = 4,
};

// Button and modifier word of the mouse readers: 0 while the button is up;
// while it is down bit 5 command, 1 shift, 2 caps lock, 3 option, 4
// control, and bit 0 alone when none of these keys is down.
enum : uint16_t {
  NoKey_MouseButtons = 1,
  Shift_MouseButtons = 2,
  CapsLock_MouseButtons = 4,
  Option_MouseButtons = 8,
  Control_MouseButtons = 16,
  Command_MouseButtons = 32,
};

// Sets the start values without touching the cursor on screen.
void InitModule_Mouse();
// Resets the pointer (visible), the start values and shows the arrow.
void Initialize_Mouse();

CursorShape GetCursorShape_Mouse();
// Nothing when the shape is the current one (an animation does not move
// on); otherwise shows it as its own procedure below does.
void SetCursorShape_Mouse(CursorShape shape);
void SetArrowCursor_Mouse();
// Busy cursors, called repeatedly during long work; each call shows at
// most one new frame, and a frame lasts at least one second. The wait
// cursor starts from its first frame when it replaces another shape; the
// watch goes on from where it stopped.
void SetWaitCursor_Mouse();
void SetWatchCursor_Mouse();
void SetWaitOrWatchCursor_Mouse();
void SetEditCursor_Mouse();
void SetCrossCursor_Mouse();
// Animate FALSE: chooses cross cursor 5003 + n; TRUE: moves on to the next
// cross cursor, at most every 0.5 s. A number without an image falls back
// to 5003.
void SelectCrossCursor_Mouse(uint8_t n, bool animate);
// Help mode shows the arrow as the help arrow (at once when the arrow is
// shown).
void SetHelpCursor_Mouse(bool helpMode);
void Show_Mouse();  // hiding nests
void Hide_Mouse();

bool ButtonDown_Mouse();
// Returns once the button is up; it reads no events and runs no periodic
// work meanwhile.
void WaitButtonUp_Mouse();
// The mouse now in the world coordinates of scaling (pixels of window),
// the button word above, and TRUE when the point lies strictly inside the
// scaling window's pixel rectangle. FALSE, and nothing written, for a NIL
// window.
bool Read_Mouse(GraphicsWindow* window, GraphicsWindow* scaling, double& x, double& y, uint16_t& buttons);
// The same for the current event when it is a mouse-down; otherwise FALSE
// and buttons 0.
bool ReadEvent_Mouse(GraphicsWindow* window, GraphicsWindow* scaling, double& x, double& y, uint16_t& buttons);

// Moves the pointer to a global screen point; silently nothing where that
// is impossible (a point off the screen).
void WarpTo(int32_t h, int32_t v);
// Loading a framework of the system's Frameworks folder: this platform has
// none. -50 for a NIL bundle argument, otherwise the bundle becomes NIL and
// the result is -4960.
int32_t LoadFrameworkBundle(const char* name, void** bundle);
void WMInitialize();  // nothing to set up
