// Scroll bars drawn by us into a window's port: a bar taller than wide is
// vertical, any other horizontal. A bar has a value between its minimum
// and maximum and a highlight (0 active, 255 inactive); it has arrows at
// both ends (squares as wide as the bar), page areas between them and the
// thumb, a square that shows the value. A bar whose maximum does not
// exceed its minimum is drawn, and answers, as inactive.
//
// A visible bar is drawn when it is shown and whenever its value, range or
// highlight changes, into its window's port within that port's clip region
// as it is at that moment: a caller that wants only the values changed
// keeps the clip away from the bar.
//
// Rectangles and points are in the window's local coordinates.
#pragma once
#include <cstdint>

#include "platform/PTypes.h"

struct PWindow;
struct PScrollBar;

// Parts of a bar.
enum : int16_t {
  UpButton_PScrollBar = 20,    // up or left arrow
  DownButton_PScrollBar = 21,  // down or right arrow
  PageUp_PScrollBar = 22,      // above or left of the thumb
  PageDown_PScrollBar = 23,    // below or right of the thumb
  Thumb_PScrollBar = 129,
};

// Called while an arrow or page area is held: once at the press, then
// repeatedly while the mouse stays on that part.
using ScrollAction_PScrollBar = void (*)(PScrollBar* bar, int16_t part);

PScrollBar* New_PScrollBar(PWindow* window, const PRect& rect, bool visible, int32_t value, int32_t minimum,
                           int32_t maximum);
void Dispose_PScrollBar(PScrollBar*& bar);
bool IsScrollBar_PScrollBar(const PScrollBar* bar);  // a live bar
PWindow* Window_PScrollBar(const PScrollBar* bar);
PRect Rect_PScrollBar(const PScrollBar* bar);

// Moving and sizing do not draw.
void Move_PScrollBar(PScrollBar* bar, int32_t left, int32_t top);
void Size_PScrollBar(PScrollBar* bar, int32_t width, int32_t height);
void Show_PScrollBar(PScrollBar* bar);
// Hiding erases the bar's rectangle (within the clip).
void Hide_PScrollBar(PScrollBar* bar);
bool IsVisible_PScrollBar(const PScrollBar* bar);
void Draw_PScrollBar(PScrollBar* bar);

// The value is kept within minimum .. maximum.
void SetValue_PScrollBar(PScrollBar* bar, int32_t value);
int32_t Value_PScrollBar(const PScrollBar* bar);
void SetMinimum_PScrollBar(PScrollBar* bar, int32_t minimum);
int32_t Minimum_PScrollBar(const PScrollBar* bar);
void SetMaximum_PScrollBar(PScrollBar* bar, int32_t maximum);
int32_t Maximum_PScrollBar(const PScrollBar* bar);
void SetHilite_PScrollBar(PScrollBar* bar, uint8_t hilite);
uint8_t Hilite_PScrollBar(const PScrollBar* bar);
// Active: highlight 0 and a maximum above the minimum.
bool IsActive_PScrollBar(const PScrollBar* bar);

// Geometry: the thumb's rectangle (empty when the bar shows none) and the
// part at a point (0 off the bar or on an inactive bar).
PRect ThumbRect_PScrollBar(const PScrollBar* bar);
int16_t FindPart_PScrollBar(const PScrollBar* bar, PPoint where);
// The visible, active bar of the window at a point and its part; NIL and
// part 0 when none.
PScrollBar* FindControl_PScrollBar(PWindow* window, PPoint where, int16_t& part);

// Tracks a press at start until the button is released. On the thumb the
// thumb follows the mouse and the value is set where it is released
// (Thumb_PScrollBar), or nothing changes when the mouse ended far from the
// bar (0). On an arrow or page area the part is highlighted and `action`
// (may be NIL) is called at once and then, while the mouse is held on the
// part, after 0.3 s and every 0.05 s; the result is the part when released
// on it, else 0. In headless a script queues the moves and the release;
// with nothing queued the button counts as released at once.
int16_t Track_PScrollBar(PScrollBar* bar, PPoint start, ScrollAction_PScrollBar action);
