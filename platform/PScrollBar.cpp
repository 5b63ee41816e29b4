/*
 * Draws scroll bars into a window's content port and tracks the mouse in them. Each bar is a heap
 * record kept in one module-wide list, and every public call first looks its pointer up there, so
 * a disposed or NIL bar is ignored. The bar runs along the longer side of its rectangle: a square
 * arrow box Across() long sits at each end, and the thumb, also Across() long, moves between them
 * in proportion to (value − minimum) / (maximum − minimum). Setters clamp, then repaint at once
 * through the window's port and restore the caller's port state. Track_PScrollBar follows the held
 * button: a thumb drag sets the value only at release, while arrows and page areas call the action
 * at the press and then repeat it.
 */
#include "platform/PScrollBar.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"

// The rectangle is in the window's local coordinates, because tracking converts the pointer to
// local before calling FindPart_PScrollBar.
struct PScrollBar {
  PWindow* window = nullptr;
  PRect rect;
  bool visible = false;
  // New and every setter keep minimum <= maximum and the value within [minimum, maximum].
  int32_t value = 0, minimum = 0, maximum = 0;
  uint8_t hilite = 0;
  int16_t pressed = 0;   // the arrow drawn pressed while it is held
  int32_t dragTop = -1;  // while the thumb is dragged: its leading edge, else -1
};

namespace {

// Every bar made and not disposed of; what is left when the program ends is
// released with the list.
struct Bars : std::vector<PScrollBar*> {
  // Runs when the program ends and deletes the bars that were never disposed of.
  ~Bars() {
    for (PScrollBar* b : *this) delete b;
  }
};
Bars bars;
bool tracking = false;  // while tracking, the bar draws whatever the clip

const RGBColour kBlack{0, 0, 0};
const RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColour kTrack{0xDDDD, 0xDDDD, 0xDDDD};
const RGBColour kGrey{0x9999, 0x9999, 0x9999};

// A linear search of the list, so a stale pointer is never dereferenced.
bool Live(const PScrollBar* b) { return b && std::find(bars.begin(), bars.end(), b) != bars.end(); }

// Bars of windows that are gone are dropped when new ones are made.
void DropOrphans() {
  // Builds a fresh list so that the loop never erases from the vector it walks.
  std::vector<PScrollBar*> keep;
  for (PScrollBar* b : bars) {
    if (IsWindow_PScreen(b->window))
      keep.push_back(b);
    else
      delete b;
  }
  bars.swap(keep);
}

// A square rectangle counts as horizontal.
bool Vertical(const PScrollBar* b) { return b->rect.bottom - b->rect.top > b->rect.right - b->rect.left; }
// Extent along the bar and across it.
int32_t Along(const PScrollBar* b) {
  return Vertical(b) ? b->rect.bottom - b->rect.top : b->rect.right - b->rect.left;
}
int32_t Across(const PScrollBar* b) {
  return Vertical(b) ? b->rect.right - b->rect.left : b->rect.bottom - b->rect.top;
}
int32_t Start(const PScrollBar* b) { return Vertical(b) ? b->rect.top : b->rect.left; }

bool Active(const PScrollBar* b) { return b->hilite == 0 && b->maximum > b->minimum; }

// A rectangle of the bar from `from` to `to` along it, full width across.
PRect Span(const PScrollBar* b, int32_t from, int32_t to) {
  return Vertical(b) ? MakeRect_PTypes(b->rect.left, from, b->rect.right, to)
                     : MakeRect_PTypes(from, b->rect.top, to, b->rect.bottom);
}

// The track between the arrows: [first, last); the thumb is Across() long.
int32_t TrackFirst(const PScrollBar* b) { return Start(b) + Across(b) - 1; }
int32_t TrackLast(const PScrollBar* b) { return Start(b) + Along(b) - Across(b) + 1; }
// Example: a vertical bar from 0 to 100 and 16 wide gives TrackFirst 15 and TrackLast 85, so the
// thumb's top runs from 15 to 69 (span 54). The −1 and +1 make the thumb overlap the arrow frames
// by one pixel.
int32_t ThumbSpan(const PScrollBar* b) { return TrackLast(b) - TrackFirst(b) - Across(b); }

// Reached only after HasThumb, so the range is positive. With value 50 of 0..100 and span 54, the
// top is 15 + 27 = 42. 64-bit arithmetic keeps (value − minimum) × span from overflowing.
int32_t ThumbTop(const PScrollBar* b) {
  if (b->dragTop >= 0) return b->dragTop;
  int64_t span = ThumbSpan(b), range = int64_t(b->maximum) - b->minimum;
  return TrackFirst(b) + int32_t((int64_t(b->value) - b->minimum) * span / range);
}

bool HasThumb(const PScrollBar* b) { return Active(b) && ThumbSpan(b) > 0; }

void Arrow(const PScrollBar* b, const PRect& box, bool towardsStart, bool on) {
  int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // The triangle's half-width is a quarter of the bar's breadth and at least 2 pixels.
  int32_t s = std::max(2, Across(b) / 4);
  std::vector<PPoint> tri;
  if (Vertical(b))
    tri = towardsStart ? std::vector<PPoint>{{cx - s, cy + s / 2}, {cx + s, cy + s / 2}, {cx, cy - s / 2 - 1}}
                       : std::vector<PPoint>{{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s / 2 + 1}};
  else
    tri = towardsStart ? std::vector<PPoint>{{cx + s / 2, cy - s}, {cx + s / 2, cy + s}, {cx - s / 2 - 1, cy}}
                       : std::vector<PPoint>{{cx - s / 2, cy - s}, {cx - s / 2, cy + s}, {cx + s / 2 + 1, cy}};
  // A pressed arrow shows as a white triangle on black. An inactive bar shows its triangle in
  // grey.
  RGBForeColor_PDraw(on ? kBlack : kWhite);
  PaintRect_PDraw(InsetRect_PTypes(box, 1, 1));
  RGBForeColor_PDraw(on ? kWhite : (Active(b) ? kBlack : kGrey));
  PaintPoly_PDraw(tri);
  RGBForeColor_PDraw(kBlack);
  FrameRect_PDraw(box);
}

// The current port and its drawing state, saved by Begin and restored by End.
struct PortState {
  PPort* port;
  RGBColour fore, back;
  int32_t penW, penH;
  int16_t mode;
  PPoint pen;
  PRegion clip;
};

// FALSE when the window has no port, and then nothing is drawn. The clip is widened to the whole
// port only while tracking, so a repaint during an update still keeps to the update's clip.
bool Begin(PScrollBar* b, PortState& s) {
  PPort* port = GetWindowPort_PScreen(b->window);
  if (!port) return false;
  s.port = GetPort_PDraw();
  SetPort_PDraw(port);
  s.fore = GetForeColor_PDraw();
  s.back = GetBackColor_PDraw();
  GetPenSize_PDraw(s.penW, s.penH);
  s.mode = GetPenMode_PDraw();
  s.pen = GetPen_PDraw();
  GetClip_PDraw(s.clip);
  if (tracking) ClipRect_PDraw(GetPortBounds_PDraw(port));
  PenNormal_PDraw();
  return true;
}

void End(const PortState& s) {
  RGBForeColor_PDraw(s.fore);
  RGBBackColor_PDraw(s.back);
  PenSize_PDraw(s.penW, s.penH);
  PenMode_PDraw(s.mode);
  MoveTo_PDraw(s.pen.h, s.pen.v);
  if (tracking) SetClip_PDraw(s.clip);
  SetPort_PDraw(s.port);
}

// Draws back to front: track, frame, both arrows, then the thumb, which only an active bar with
// room for it gets. An inactive bar is drawn white.
void Paint(PScrollBar* b) {
  if (!b->visible || EmptyRect_PTypes(b->rect)) return;
  PortState s;
  if (!Begin(b, s)) return;
  const PRect& r = b->rect;
  int32_t a = Across(b);
  RGBForeColor_PDraw(Active(b) ? kTrack : kWhite);
  PaintRect_PDraw(r);
  RGBForeColor_PDraw(kBlack);
  FrameRect_PDraw(r);
  Arrow(b, Span(b, Start(b), Start(b) + a), true, b->pressed == UpButton_PScrollBar);
  Arrow(b, Span(b, Start(b) + Along(b) - a, Start(b) + Along(b)), false, b->pressed == DownButton_PScrollBar);
  if (HasThumb(b)) {
    PRect t = ThumbRect_PScrollBar(b);
    RGBForeColor_PDraw(kWhite);
    PaintRect_PDraw(t);
    RGBForeColor_PDraw(kBlack);
    FrameRect_PDraw(t);
  }
  End(s);
}

// Paints white even though the bar is already marked hidden, because Hide_PScrollBar clears the
// flag before calling this.
void Erase(PScrollBar* b) {
  PortState s;
  if (!Begin(b, s)) return;
  RGBForeColor_PDraw(kWhite);
  PaintRect_PDraw(b->rect);
  End(s);
}

// The inverse of ThumbTop, rounded to the nearest value. With span 54 and range 100, a top of 42
// gives off 27 and (2700 + 27) / 54 = 50.
int32_t ValueAt(const PScrollBar* b, int32_t thumbTop) {
  int64_t span = ThumbSpan(b), range = int64_t(b->maximum) - b->minimum;
  if (span <= 0) return b->value;
  int64_t off = std::clamp<int64_t>(thumbTop - TrackFirst(b), 0, span);
  return b->minimum + int32_t((off * range + span / 2) / span);
}

// Follows the held button until it is released, calling step with each
// pointer position (local to the bar's window); where = the release point.
template <class Step>
void FollowHeld(const PScrollBar* b, PPoint& where, Step step) {
  // Without a port, points are passed on in global coordinates.
  PPort* port = GetWindowPort_PScreen(b->window);
  auto local = [port](PPoint p) { return port ? GlobalToLocal_PScreen(port, p) : p; };
  for (;;) {
    where = local(GetMouse_PEvents());
    step(where);
    if (!StillDown_PEvents()) break;
    if (Kind_PBackend() != SDL_PBackend) break;  // a script that queued no release
    // Shows the frame and waits about 10 ms for events, so the pressed or dragged state is visible
    // between steps.
    Present_PBackend();
    Pump_PBackend(0.01);
  }
  // After the release, step runs once more with the release point, so the final state matches
  // where the button went up.
  PPoint global;
  TrackMouse_PEvents(global);
  where = local(global);
  step(where);
}

}  // namespace

PScrollBar* New_PScrollBar(PWindow* window, const PRect& rect, bool visible, int32_t value, int32_t minimum,
                           int32_t maximum) {
  // A window that is not live gives NIL before any bar is made.
  if (!IsWindow_PScreen(window)) return nullptr;
  DropOrphans();
  PScrollBar* b = new PScrollBar;
  b->window = window;
  b->rect = rect;
  b->minimum = minimum;
  b->maximum = std::max(minimum, maximum);
  b->value = std::clamp(value, b->minimum, b->maximum);
  b->visible = visible;
  bars.push_back(b);
  // Draws at once; Paint does nothing for a hidden bar.
  Paint(b);
  return b;
}

// Clears the caller's pointer. A pointer not in the list is left as it is.
void Dispose_PScrollBar(PScrollBar*& bar) {
  if (!Live(bar)) return;
  bars.erase(std::find(bars.begin(), bars.end(), bar));
  delete bar;
  bar = nullptr;
}

bool IsScrollBar_PScrollBar(const PScrollBar* bar) { return Live(bar); }
PWindow* Window_PScrollBar(const PScrollBar* bar) { return Live(bar) ? bar->window : nullptr; }
PRect Rect_PScrollBar(const PScrollBar* bar) { return Live(bar) ? bar->rect : PRect{}; }

void Move_PScrollBar(PScrollBar* bar, int32_t left, int32_t top) {
  if (!Live(bar)) return;
  bar->rect = OffsetRect_PTypes(bar->rect, left - bar->rect.left, top - bar->rect.top);
}

// A negative size becomes 0, which leaves the rectangle empty and makes Paint skip it.
void Size_PScrollBar(PScrollBar* bar, int32_t width, int32_t height) {
  if (!Live(bar)) return;
  bar->rect.right = bar->rect.left + std::max(0, width);
  bar->rect.bottom = bar->rect.top + std::max(0, height);
}

void Show_PScrollBar(PScrollBar* bar) {
  if (!Live(bar)) return;
  bar->visible = true;
  Paint(bar);
}

void Hide_PScrollBar(PScrollBar* bar) {
  // Erases only a bar that was visible, so hiding twice does not paint over the window twice.
  if (!Live(bar) || !bar->visible) return;
  bar->visible = false;
  Erase(bar);
}

bool IsVisible_PScrollBar(const PScrollBar* bar) { return Live(bar) && bar->visible; }

void Draw_PScrollBar(PScrollBar* bar) {
  if (Live(bar)) Paint(bar);
}

void SetValue_PScrollBar(PScrollBar* bar, int32_t value) {
  if (!Live(bar)) return;
  value = std::clamp(value, bar->minimum, bar->maximum);
  // The comparison comes after clamping, so an out-of-range value equal to the limit causes no
  // repaint.
  if (value == bar->value) return;
  bar->value = value;
  Paint(bar);
}

int32_t Value_PScrollBar(const PScrollBar* bar) { return Live(bar) ? bar->value : 0; }

// Raising the minimum past the maximum pulls the maximum up. Minimum 0, maximum 10, value 3 with a
// new minimum of 20 gives maximum 20 and value 20.
void SetMinimum_PScrollBar(PScrollBar* bar, int32_t minimum) {
  if (!Live(bar) || minimum == bar->minimum) return;
  bar->minimum = minimum;
  bar->maximum = std::max(bar->maximum, minimum);
  bar->value = std::clamp(bar->value, bar->minimum, bar->maximum);
  Paint(bar);
}

int32_t Minimum_PScrollBar(const PScrollBar* bar) { return Live(bar) ? bar->minimum : 0; }

void SetMaximum_PScrollBar(PScrollBar* bar, int32_t maximum) {
  if (!Live(bar) || maximum == bar->maximum) return;
  // A maximum below the minimum is held at the minimum, which leaves the bar inactive.
  bar->maximum = std::max(maximum, bar->minimum);
  bar->value = std::clamp(bar->value, bar->minimum, bar->maximum);
  Paint(bar);
}

int32_t Maximum_PScrollBar(const PScrollBar* bar) { return Live(bar) ? bar->maximum : 0; }

// Any non-zero hilite makes the bar inactive (see Active).
void SetHilite_PScrollBar(PScrollBar* bar, uint8_t hilite) {
  if (!Live(bar) || hilite == bar->hilite) return;
  bar->hilite = hilite;
  Paint(bar);
}

uint8_t Hilite_PScrollBar(const PScrollBar* bar) { return Live(bar) ? bar->hilite : uint8_t(0); }
bool IsActive_PScrollBar(const PScrollBar* bar) { return Live(bar) && Active(bar); }

PRect ThumbRect_PScrollBar(const PScrollBar* bar) {
  if (!Live(bar) || !HasThumb(bar)) return PRect{};
  int32_t t = ThumbTop(bar);
  return Span(bar, t, t + Across(bar));
}

// Gives 0 for an inactive bar or a point outside it. Arrows are tested before the thumb. For the
// bar at 0..100 with value 50 (thumb 42..58): 10 is the up arrow, 90 the down arrow, 30 page up,
// 60 page down and 50 the thumb.
int16_t FindPart_PScrollBar(const PScrollBar* bar, PPoint where) {
  if (!Live(bar) || !Active(bar) || !PtInRect_PTypes(where, bar->rect)) return 0;
  int32_t p = Vertical(bar) ? where.v : where.h;
  int32_t a = Across(bar);
  if (p < Start(bar) + a) return UpButton_PScrollBar;
  if (p >= Start(bar) + Along(bar) - a) return DownButton_PScrollBar;
  if (!HasThumb(bar)) return 0;
  int32_t t = ThumbTop(bar);
  if (p < t) return PageUp_PScrollBar;
  if (p >= t + a) return PageDown_PScrollBar;
  return Thumb_PScrollBar;
}

// The first visible bar in list order that contains the point decides. If it yields no part, the
// result is NIL even when another bar lies under it.
PScrollBar* FindControl_PScrollBar(PWindow* window, PPoint where, int16_t& part) {
  part = 0;
  for (PScrollBar* b : bars) {
    if (b->window != window || !b->visible || !PtInRect_PTypes(where, b->rect)) continue;
    part = FindPart_PScrollBar(b, where);
    return part ? b : nullptr;
  }
  return nullptr;
}

int16_t Track_PScrollBar(PScrollBar* bar, PPoint start, ScrollAction_PScrollBar action) {
  int16_t part = FindPart_PScrollBar(bar, start);
  if (part == 0) return 0;
  // Restores the previous tracking flag on every return, including the early ones.
  struct Guard {
    bool was = tracking;
    Guard() { tracking = true; }
    ~Guard() { tracking = was; }
  } guard;
  PPoint where = start;
  if (part == Thumb_PScrollBar) {
    // The pointer's offset within the thumb, so the thumb does not jump to put its edge under the
    // pointer.
    int32_t grab = (Vertical(bar) ? start.v : start.h) - ThumbTop(bar);
    // Released farther than this from the bar, the thumb goes back.
    PRect slop = InsetRect_PTypes(bar->rect, Vertical(bar) ? -64 : -24, Vertical(bar) ? -24 : -64);
    auto thumbAt = [&](PPoint p) {
      // −1 clears dragTop, so ThumbTop falls back to the value and the thumb shows at its old
      // place while the pointer is away.
      if (!PtInRect_PTypes(p, slop)) return -1;
      return std::clamp((Vertical(bar) ? p.v : p.h) - grab, TrackFirst(bar), TrackFirst(bar) + ThumbSpan(bar));
    };
    FollowHeld(bar, where, [&](PPoint p) {
      int32_t next = thumbAt(p);
      if (next != bar->dragTop) {
        bar->dragTop = next;
        Paint(bar);
      }
    });
    int32_t top = thumbAt(where);
    bar->dragTop = -1;
    if (top < 0) {
      Paint(bar);
      return 0;
    }
    int32_t v = ValueAt(bar, top);
    // SetValue repaints only on a change; otherwise Paint removes the drag image.
    if (v != bar->value)
      SetValue_PScrollBar(bar, v);
    else
      Paint(bar);
    return Thumb_PScrollBar;
  }
  // An arrow or a page area: the action runs at the press and repeats while
  // the mouse is held on that part.
  double next = Now_PClock() + 0.3;
  // Whether the pointer is over the pressed part; the result depends on it at release. The repeat
  // waits 0.3 s after the press, then runs every 0.05 s.
  bool on = true;
  auto press = [&](bool state) {
    if (part != UpButton_PScrollBar && part != DownButton_PScrollBar) return;
    int16_t want = state ? part : int16_t(0);
    if (bar->pressed != want) {
      bar->pressed = want;
      Paint(bar);
    }
  };
  press(true);
  // The first action runs at the press, before any repeat delay.
  if (action) action(bar, part);
  FollowHeld(bar, where, [&](PPoint p) {
    // The action may dispose of the bar; from then on it is left alone.
    if (!Live(bar)) return;
    on = FindPart_PScrollBar(bar, p) == part;
    press(on);
    // Checking StillDown skips an extra action on the final step after the release.
    if (on && Now_PClock() >= next && StillDown_PEvents()) {
      next = Now_PClock() + 0.05;
      if (action) action(bar, part);
    }
  });
  if (!Live(bar)) return 0;
  press(false);
  // The part is returned only when the button was released over it.
  return on ? part : 0;
}
