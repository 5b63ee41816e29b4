/*
 * Connects the text windows' scroll bars to the editor's view state. InitModule_ScrollBars
 * installs the tracking, showing, resizing and drawing procedures into the terminal's
 * ScrollBars_ANSITerm table and the wheel handler into the event layer. Create_ScrollBars makes
 * both bars, Resize and Show place or reveal them, and UpdateBars writes the editor's first line
 * and column into them. Track_ScrollBars turns a click into editor movement through
 * EditDisplay_ScrollBars. The shared scrolling flag freezes maxima and highlighting while a click
 * is tracked, and scrollTerminal gives the horizontal action its window.
 */
#include "dialogs/ScrollBars.h"

#include <algorithm>
#include <cmath>

#include "core/BufferText.h"
#include "core/MacEnv.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PModalWheel.h"
#include "platform/PRegion.h"
#include "platform/PScreen.h"
#include "platform/PScrollBar.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"

int32_t ScrollBarWidth_ScrollBars = 16;

namespace {

bool initialized = false;
// TRUE while the user holds an arrow or page area: maxima and highlighting
// are then left alone.
bool scrolling = false;
Terminal* scrollTerminal = nullptr;  // whose bar is being tracked
// Action procedures handed to the platform tracker for the arrow and page parts;
// InitModule_ScrollBars sets them, and they are null before it runs.
ScrollAction_PScrollBar scrollVertically = nullptr;
ScrollAction_PScrollBar scrollHorizontally = nullptr;

// The highest first line the view may show: line count minus window height plus one, never below
// 1. For example, 100 lines in a 30-line window give 71, and an absent or empty buffer gives 1.
int32_t LastLine() {
  int32_t lines = EditBuffer_EditState ? RecordCount_BufferText(EditBuffer_EditState) : 0;
  return std::max(1, lines - WindowHeight_EditState + 1);
}

// Until the editor's display is there: the view moves, nothing is drawn.
void MoveView(uint8_t kind) {
  // A page keeps WindowBandSize_EditState lines of overlap but moves at least one line; height 30
  // and band 2 give 28.
  int32_t page = std::max(1, WindowHeight_EditState - WindowBandSize_EditState);
  int32_t line = FirstLine_EditState;
  switch (kind) {
    case CursorUp_KeyKind: line -= 1; break;
    case CursorDown_KeyKind: line += 1; break;
    case PageUp_KeyKind: line -= page; break;
    case PageDown_KeyKind: line += page; break;
    // Any other kind leaves the view unchanged.
    default: return;
  }
  FirstLine_EditState = std::clamp(line, 1, LastLine());
}
// The column argument is ignored; only the first line is set, clamped into 1..LastLine().
void SetView(int32_t firstLine, int32_t) { FirstLine_EditState = std::clamp(firstLine, 1, LastLine()); }
void NoDisplay() {}

PScrollBar* Vertical(Terminal* t) { return t ? static_cast<PScrollBar*>(t->VerticalBar) : nullptr; }
PScrollBar* Horizontal(Terminal* t) { return t ? static_cast<PScrollBar*>(t->HorizontalBar) : nullptr; }

// A terminal counts as having bars only when its tag starts with 'A' and its vertical bar is a
// scroll bar; some callers check the horizontal one separately.
bool HasBars(Terminal* t) { return t && t->Tag[0] == 'A' && IsScrollBar_PScrollBar(Vertical(t)); }

// The window's port, current with a clip of our choice until it is closed.
struct PortScope {
  PPort* saved = nullptr;
  PPort* port = nullptr;
  PRegion clip;
  // The previous port is saved even when the window has none, so the destructor always puts it
  // back; the clip is read only after switching to the window's port.
  explicit PortScope(Terminal* t) {
    port = GetWindowPort_PScreen(t->Window);
    saved = GetPort_PDraw();
    if (!port) return;
    SetPort_PDraw(port);
    GetClip_PDraw(clip);
  }
  PRect Content() const { return GetPortBounds_PDraw(port); }
  // The clip is restored while the window's port is still current, then the saved port returns.
  ~PortScope() {
    if (port) SetClip_PDraw(clip);
    SetPort_PDraw(saved);
  }
};

// With width 16 and content 0..400 by 0..300: left 385, top -1, height 287. The bar overhangs the
// right and top edges by one pixel and ends at 286, one pixel into the horizontal bar's row at
// 285.
void VerticalRect(const PRect& r, int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  const int32_t w = ScrollBarWidth_ScrollBars;
  left = r.right - w + 1;
  top = r.top - 1;
  width = w;
  height = r.bottom - r.top - w + 3;
}

// Starts at LeftPosition_ScrollBars and ends at right - w + 2. With content right 400 and width 16
// it ends at 386, one pixel over the vertical bar's left edge at 385, which leaves the size-box
// square free.
void HorizontalRect(const PRect& r, int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  const int32_t w = ScrollBarWidth_ScrollBars;
  left = LeftPosition_ScrollBars(r);
  top = r.bottom - w + 1;
  width = r.right - left - w + 2;
  height = w;
}

// The bar is hidden while it is moved and sized, then shown at its new place.
void Place(PScrollBar* bar, int32_t left, int32_t top, int32_t width, int32_t height) {
  Hide_PScrollBar(bar);
  Move_PScrollBar(bar, left, top);
  Size_PScrollBar(bar, width, height);
  Show_PScrollBar(bar);
}

// The scale is a rounded quotient: a relative nudge keeps whole line
// numbers whole before they are cut.
int32_t LineOfValue(int32_t value, double scale) {
  // A scale of 0 or below, or NaN, is taken as 1.
  if (!(scale > 0)) scale = 1.0;
  return int32_t(std::trunc((value + 1) / scale * (1.0 + 1e-12)));
}

void UpdateBars(Terminal* t, bool active) {
  // Nothing is touched while the program is in the background.
  if (!HasBars(t) || gInBackground_MacEnv) return;
  PortScope scope(t);
  if (!scope.port) return;
  // The front window's bars are drawn inside its content; for a window behind, the port's existing
  // clip is left as it is.
  if (active) ClipRect_PDraw(scope.Content());
  PScrollBar* v = Vertical(t);
  int32_t lines = EditBuffer_EditState ? RecordCount_BufferText(EditBuffer_EditState) : 0;
  int32_t n = lines - WindowHeight_EditState;
  if (n > 0) {
    double scale = n > 255 ? 256.0 / n : 1.0;
    // Stored on the terminal so that Track_ScrollBars can turn a thumb value back into a line.
    t->ScrollScale = scale;
    // The maximum first, so that a value beyond the old one is kept.
    if (!scrolling) SetMaximum_PScrollBar(v, std::min(n, 255));
    SetValue_PScrollBar(v, int32_t(std::lround(scale * FirstLine_EditState)) - 1);
    if (!scrolling) SetHilite_PScrollBar(v, 0);
  } else if (!scrolling) {
    // With no lines to scroll, the vertical bar is set to highlight 255.
    SetHilite_PScrollBar(v, 255);
  }
  PScrollBar* h = Horizontal(t);
  if (IsScrollBar_PScrollBar(h)) {
    // A window of 254 columns or more gets highlight 255; otherwise the maximum is the window's
    // column count.
    if (t->Columns < 254) {
      if (!scrolling) SetMaximum_PScrollBar(h, t->Columns);
      SetValue_PScrollBar(h, FirstColumn_EditState);
      if (!scrolling) SetHilite_PScrollBar(h, 0);
    } else if (!scrolling) {
      SetHilite_PScrollBar(h, 255);
    }
  }
}

// The platform tracker calls this repeatedly while an arrow or page part of the vertical bar is
// held. The part becomes the matching key kind and goes to the editor's scroll procedure; the
// thumb and any other part do nothing.
void ActionVertical(PScrollBar*, int16_t part) {
  uint8_t kind = 0;
  switch (part) {
    case UpButton_PScrollBar: kind = CursorUp_KeyKind; break;
    case DownButton_PScrollBar: kind = CursorDown_KeyKind; break;
    case PageUp_PScrollBar: kind = PageUp_KeyKind; break;
    case PageDown_PScrollBar: kind = PageDown_KeyKind; break;
    default: return;
  }
  if (EditDisplay_ScrollBars.scroll) EditDisplay_ScrollBars.scroll(kind);
}

// Arrows move one column and page parts move half the tracked window's columns. The column is kept
// at 0 or more, and the display is redrawn only when it changed. With no tracked terminal, a page
// moves 0 columns and so does nothing.
void ActionHorizontal(PScrollBar*, int16_t part) {
  Terminal* t = scrollTerminal;
  int32_t half = t ? t->Columns / 2 : 0;
  int32_t column = FirstColumn_EditState;
  switch (part) {
    case UpButton_PScrollBar: column -= 1; break;
    case DownButton_PScrollBar: column += 1; break;
    case PageUp_PScrollBar: column -= half; break;
    case PageDown_PScrollBar: column += half; break;
    default: return;
  }
  column = std::max(0, column);
  if (column == FirstColumn_EditState) return;
  FirstColumn_EditState = column;
  if (EditDisplay_ScrollBars.newDisplay) EditDisplay_ScrollBars.newDisplay();
}

// A wheel turn scrolls the list of a dialog under the pointer (a file
// chooser's), or the text window under it by three lines a step, when it is
// the one the editor shows.
constexpr int32_t kWheelLines = 3;

void Wheel(PPoint where, int32_t steps) {
  if (WheelList_PModal(where, steps)) return;
  PWindow* window = nullptr;
  if (FindWindow_PScreen(where, window) != InContent_PScreen || !window) return;
  Terminal* t = WindowTerminal_ANSITerm(window);
  if (!HasBars(t) || t != Console_EditState || !EditDisplay_ScrollBars.setPosition) return;
  const int64_t first = int64_t(FirstLine_EditState) - int64_t(steps) * kWheelLines;
  EditDisplay_ScrollBars.setPosition(int32_t(std::clamp<int64_t>(first, 1, LastLine())), 0);
}

// The terminal's other services of the bars.
void DrawControls(Terminal* t) {
  // Draws both bars inside the window's content clip.
  if (!HasBars(t)) return;
  PortScope scope(t);
  if (!scope.port) return;
  ClipRect_PDraw(scope.Content());
  Draw_PScrollBar(Vertical(t));
  Draw_PScrollBar(Horizontal(t));
}

// Redraws the horizontal bar by hiding and showing it inside the content clip.
void RedrawHorizontal(Terminal* t) {
  if (!HasBars(t) || !IsScrollBar_PScrollBar(Horizontal(t))) return;
  PortScope scope(t);
  if (!scope.port) return;
  ClipRect_PDraw(scope.Content());
  Hide_PScrollBar(Horizontal(t));
  Show_PScrollBar(Horizontal(t));
}

}  // namespace

// Defaults until the editor installs its own: scrolling and positioning move only
// FirstLine_EditState, and a column change redraws nothing.
EditDisplayProcs_ScrollBars EditDisplay_ScrollBars = {MoveView, SetView, NoDisplay};

// Runs once. The editor state is initialized first, since the bars read its first line, column and
// window height; then the bar procedures go into the terminal and the wheel handler into the event
// layer.
void InitModule_ScrollBars() {
  if (initialized) return;
  initialized = true;
  InitModule_EditState();
  ScrollBarWidth_ScrollBars = 16;
  scrolling = false;
  scrollTerminal = nullptr;
  scrollVertically = ActionVertical;
  scrollHorizontally = ActionHorizontal;
  ScrollBars_ANSITerm.track = Track_ScrollBars;
  ScrollBars_ANSITerm.show = Show_ScrollBars;
  ScrollBars_ANSITerm.resize = Resize_ScrollBars;
  ScrollBars_ANSITerm.drawControls = DrawControls;
  ScrollBars_ANSITerm.redrawHorizontal = RedrawHorizontal;
  ScrollBars_ANSITerm.leftPosition = LeftPosition_ScrollBars;
  Wheel_PEvents = Wheel;
}

// The bar takes a quarter of the room left of the size box, but at least 4 × (w - 1) pixels and
// never more than that room. With width 16, content 0..400 gives d 386, e 96 and left 290; content
// 0..200 gives d 186 and e 46, raised to 60, so left is 126.
int32_t LeftPosition_ScrollBars(const PRect& r) {
  const int32_t w = ScrollBarWidth_ScrollBars;
  int32_t d = r.right - r.left - w + 2;  // the room left of the size box
  int32_t e = d / 4;
  if (e < 4 * (w - 1)) e = std::min(4 * (w - 1), d);
  return r.left + d - e;
}

// Both bars are created visible with value, minimum and maximum 0; their values come later from
// Update_ScrollBars.
void Create_ScrollBars(Terminal* t) {
  if (!t || !IsWindow_PScreen(t->Window)) return;
  PortScope scope(t);
  if (!scope.port) return;
  PRect r = scope.Content();
  ClipRect_PDraw(r);
  int32_t left, top, width, height;
  VerticalRect(r, left, top, width, height);
  t->VerticalBar = New_PScrollBar(t->Window, MakeRect_PTypes(left, top, left + width, top + height), true, 0, 0, 0);
  HorizontalRect(r, left, top, width, height);
  t->HorizontalBar = New_PScrollBar(t->Window, MakeRect_PTypes(left, top, left + width, top + height), true, 0, 0, 0);
}

void Show_ScrollBars(Terminal* t, bool show) {
  if (!HasBars(t)) return;
  PortScope scope(t);
  if (!scope.port) return;
  ClipRect_PDraw(scope.Content());
  // In the background, a request to show does nothing and the bars stay as they were.
  if (show && !gInBackground_MacEnv) {
    Show_PScrollBar(Vertical(t));
    Show_PScrollBar(Horizontal(t));
  } else if (!show) {
    Hide_PScrollBar(Vertical(t));
    Hide_PScrollBar(Horizontal(t));
  }
}

// Both rectangles are recomputed from the current content; the horizontal bar is moved only if it
// is a scroll bar.
void Resize_ScrollBars(Terminal* t) {
  if (!HasBars(t)) return;
  PortScope scope(t);
  if (!scope.port) return;
  PRect r = scope.Content();
  ClipRect_PDraw(r);
  int32_t left, top, width, height;
  VerticalRect(r, left, top, width, height);
  Place(Vertical(t), left, top, width, height);
  if (IsScrollBar_PScrollBar(Horizontal(t))) {
    HorizontalRect(r, left, top, width, height);
    Place(Horizontal(t), left, top, width, height);
  }
}

void Update_ScrollBars(Terminal* t) {
  if (!HasBars(t)) return;
  UpdateBars(t, FrontWindow_PScreen() == t->Window);
}

// scrollTerminal is set before any check, so ActionHorizontal pages by this terminal's columns.
// The click point is taken from the current event in global coordinates and converted to the
// window's local ones.
bool Track_ScrollBars(Terminal* t) {
  scrollTerminal = t;
  if (!HasBars(t)) return false;
  PPort* port = GetWindowPort_PScreen(t->Window);
  if (!port) return false;
  PPoint where = GlobalToLocal_PScreen(port, PPoint{theEvent_MacEnv.whereH, theEvent_MacEnv.whereV});
  int16_t part = 0;
  PScrollBar* bar = FindControl_PScrollBar(t->Window, where, part);
  PScrollBar* v = Vertical(t);
  PScrollBar* h = Horizontal(t);
  // A click on any other control of the window is left to the caller.
  if (!bar || (bar != v && bar != h)) return false;
  // Every part but the thumb counts as paging and is tracked with the repeating action procedures.
  bool pages = part != Thumb_PScrollBar;
  scrolling = true;
  if (bar == v) {
    if (!pages) {
      // A thumb drag moves the view only when released on the thumb; the new first line comes from
      // LineOfValue, using the scale UpdateBars last stored.
      if (Track_PScrollBar(v, where, nullptr) == Thumb_PScrollBar && EditDisplay_ScrollBars.setPosition)
        EditDisplay_ScrollBars.setPosition(LineOfValue(Value_PScrollBar(v), t->ScrollScale), 0);
    } else {
      Track_PScrollBar(v, where, scrollVertically);
    }
  } else {
    if (!pages) {
      if (Track_PScrollBar(h, where, nullptr) == Thumb_PScrollBar) {
        // The horizontal value is the first column itself, without a scale.
        FirstColumn_EditState = Value_PScrollBar(h);
        if (EditDisplay_ScrollBars.newDisplay) EditDisplay_ScrollBars.newDisplay();
      }
    } else {
      Track_PScrollBar(h, where, scrollHorizontally);
    }
  }
  // Cleared before UpdateBars runs, so that it may set maxima and highlighting again.
  scrolling = false;
  if (pages) {
    // A value other than the one about to be shown, so that the thumb is
    // drawn again in any case.
    bool atStart = bar == v ? FirstLine_EditState == 1 : FirstColumn_EditState == 0;
    PortScope scope(t);
    if (scope.port) {
      ClipRect_PDraw(scope.Content());
      SetValue_PScrollBar(bar, atStart ? 254 : 0);
    }
  }
  UpdateBars(t, true);
  // The editor is told the bars scrolled; a click on a bar counts as handled even if nothing
  // moved.
  Scrolled_EditState = true;
  return true;
}
