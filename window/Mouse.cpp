/*
 * Keeps the current cursor shape and the frame numbers of the animated cursors, and reads the
 * mouse in a graphics window's world coordinates. The wait and watch cursors share one deadline,
 * waitCursorTime, which each moves kCursorStep ahead after showing a frame; the cross cursor has
 * its own deadline. The readers turn a global point into the port coordinates of the window (its
 * parent when it draws offscreen), then into world coordinates with the scaling window's real
 * factors and offsets. Cursor numbers fall back to system shapes when no image exists.
 */
#include "window/Mouse.h"

#include "core/MacEnv.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "platform/PBackend.h"
#include "platform/PCursor.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"

namespace {

bool initialized = false;

CursorShape activeCursor = Arrow_CursorShape;
bool showHelp = false;
// Current frame numbers of the three animated cursors.
int32_t waitCursorIndex = 3000;
int32_t watchCursorIndex = 4000;
int32_t crossCursorIndex = 5003;
// Time after which the wait or watch cursor advances one frame (shared by
// both), and the cross cursor's.
constexpr double kCursorStep = 1.0;
constexpr double kCrossStep = 0.5;
// Deadlines in GetTime_RealTime seconds; 0 makes the first step due at once.
double waitCursorTime = 0;
double crossCursorTime = 0;

constexpr int32_t kHelpArrow = 5010;
constexpr int32_t kEditCursor = 5002;
constexpr int32_t kFirstCross = 5003;

// Restores the frame numbers, deadlines and arrow state without drawing a cursor.
void StartValues() {
  showHelp = false;
  waitCursorIndex = 3000;
  watchCursorIndex = 4000;
  crossCursorIndex = kFirstCross;
  waitCursorTime = 0;
  crossCursorTime = 0;
  activeCursor = Arrow_CursorShape;
}

// Example: shift and option give 2 | 8 = 10; with no modifier key the word is 1.
uint16_t ButtonWord(uint16_t modifiers) {
  uint16_t b = 0;
  if (modifiers & CmdKey_PEvents) b |= Command_MouseButtons;
  if (modifiers & ShiftKey_PEvents) b |= Shift_MouseButtons;
  if (modifiers & AlphaLock_PEvents) b |= CapsLock_MouseButtons;
  if (modifiers & OptionKey_PEvents) b |= Option_MouseButtons;
  if (modifiers & ControlKey_PEvents) b |= Control_MouseButtons;
  return b ? b : uint16_t(NoKey_MouseButtons);
}

// A window that draws through an offscreen buffer is read in its parent.
GraphicsWindow* Readable(GraphicsWindow* w) { return (w->offscreen && w->parent) ? w->parent : w; }

PPoint ToLocal(GraphicsWindow* w, PPoint global) {
  // Without a descriptor or port the global point is used unchanged.
  PPort* port = w->descriptor ? w->descriptor->port : nullptr;
  return port ? GlobalToLocal_PScreen(port, global) : global;
}

// Steps 4 and 5 of reading: world coordinates and the inside test.
bool ToWorld(GraphicsWindow* scaling, PPoint p, double& x, double& y) {
  const WorldScaling& s = scaling->real;
  x = (s.xFactor != 0 ? p.h / s.xFactor : 0.0) - s.xOffset;
  y = (s.yFactor != 0 ? p.v / s.yFactor : 0.0) - s.yOffset;
  return scaling->left < p.h && p.h < scaling->right && scaling->top < p.v && p.v < scaling->bottom;
}

}  // namespace

void InitModule_Mouse() {
  if (initialized) return;
  initialized = true;
  InitModule_RealTime();
  StartValues();
}

void Initialize_Mouse() {
  ResetPointer_PCursor();
  StartValues();
  ShowShape_PCursor(Arrow_CursorShape);
}

CursorShape GetCursorShape_Mouse() { return activeCursor; }

// Any shape not listed, including values above 4, shows the arrow.
void SetCursorShape_Mouse(CursorShape shape) {
  if (shape == activeCursor) return;
  switch (shape) {
    case Wait_CursorShape: SetWaitCursor_Mouse(); break;
    case Watch_CursorShape: SetWatchCursor_Mouse(); break;
    case Edit_CursorShape: SetEditCursor_Mouse(); break;
    case Cross_CursorShape: SetCrossCursor_Mouse(); break;
    default: SetArrowCursor_Mouse(); break;
  }
}

void SetArrowCursor_Mouse() {
  activeCursor = Arrow_CursorShape;
  // The help arrow image is shown only in help mode and only when it exists; otherwise the system
  // arrow.
  if (!(showHelp && ShowImage_PCursor(Arrow_CursorShape, kHelpArrow))) ShowShape_PCursor(Arrow_CursorShape);
}

void SetWaitCursor_Mouse() {
  double now = GetTime_RealTime();
  // Coming from another shape restarts at frame 3000 at once; as the current shape it advances
  // only when the deadline is due, else nothing changes.
  if (activeCursor != Wait_CursorShape)
    waitCursorIndex = 3000;
  else if (Due_ClockGuard(now, waitCursorTime, kCursorStep))
    waitCursorIndex += 1;
  else
    return;
  // Frames cycle 3000..3007.
  if (waitCursorIndex > 3007) waitCursorIndex = 3000;
  ShowImage_PCursor(Wait_CursorShape, waitCursorIndex);
  activeCursor = Wait_CursorShape;
  waitCursorTime = now + kCursorStep;
}

void SetWatchCursor_Mouse() {
  double now = GetTime_RealTime();
  // The watch advances whenever the shared deadline is due, even when replacing another shape;
  // when not due it shows its current frame again, unless it is already showing.
  if (Due_ClockGuard(now, waitCursorTime, kCursorStep))
    watchCursorIndex += 1;
  else if (activeCursor == Watch_CursorShape)
    return;
  if (watchCursorIndex > 4007) watchCursorIndex = 4000;
  ShowImage_PCursor(Watch_CursorShape, watchCursorIndex);
  activeCursor = Watch_CursorShape;
  waitCursorTime = now + kCursorStep;
}

void SetWaitOrWatchCursor_Mouse() {
  if (activeCursor == Watch_CursorShape)
    SetWatchCursor_Mouse();
  else
    SetWaitCursor_Mouse();
}

void SetEditCursor_Mouse() {
  // The system's I-beam stands in for a missing image.
  if (!ShowImage_PCursor(Edit_CursorShape, kEditCursor)) ShowShape_PCursor(Edit_CursorShape);
  activeCursor = Edit_CursorShape;
}

void SetCrossCursor_Mouse() {
  if (!ShowImage_PCursor(Cross_CursorShape, crossCursorIndex)) ShowShape_PCursor(Cross_CursorShape);
  activeCursor = Cross_CursorShape;
}

void SelectCrossCursor_Mouse(uint8_t n, bool animate) {
  if (animate) {
    double now = GetTime_RealTime();
    // Animation steps at most every kCrossStep; a call before the deadline changes nothing.
    if (!Due_ClockGuard(now, crossCursorTime, kCrossStep)) return;
    crossCursorTime = now + kCrossStep;
    crossCursorIndex += 1;
  } else {
    // Example: n 2 selects cursor 5005.
    crossCursorIndex = kFirstCross + n;
  }
  // A number without an image, including one reached by animation, returns to the first cross
  // cursor.
  if (!CursorExists_PCursor(crossCursorIndex)) crossCursorIndex = kFirstCross;
  SetCrossCursor_Mouse();
}

void SetHelpCursor_Mouse(bool helpMode) {
  showHelp = helpMode;
  // The change shows at once only when the arrow is current; other shapes pick it up at the next
  // arrow.
  if (activeCursor == Arrow_CursorShape) SetArrowCursor_Mouse();
}

void Show_Mouse() { Show_PCursor(); }
void Hide_Mouse() { Hide_PCursor(); }

bool ButtonDown_Mouse() { return Button_PEvents(); }

void WaitButtonUp_Mouse() {
  for (;;) {
    // Once the button is up, WaitMouseUp_PEvents consumes the release.
    if (!StillDown_PEvents()) {
      WaitMouseUp_PEvents();  // takes the release
      return;
    }
    // Headless: a script that queued no release never blocks.
    if (Kind_PBackend() != SDL_PBackend) return;
    // Waits in 10 ms pumps so the backend can deliver the release.
    Pump_PBackend(0.01);
  }
}

bool Read_Mouse(GraphicsWindow* window, GraphicsWindow* scaling, double& x, double& y, uint16_t& buttons) {
  if (!window || !scaling) return false;
  // Only the window is replaced by its parent for offscreen drawing here; the scaling window is
  // used as given.
  PPoint p = ToLocal(Readable(window), GetMouse_PEvents());
  // Buttons are 0 while the button is up, whatever keys are held.
  buttons = Button_PEvents() ? ButtonWord(Modifiers_PEvents()) : 0;
  return ToWorld(scaling, p, x, y);
}

bool ReadEvent_Mouse(GraphicsWindow* window, GraphicsWindow* scaling, double& x, double& y, uint16_t& buttons) {
  buttons = 0;
  if (!window || !scaling) return false;
  const SystemEvent& e = theEvent_MacEnv;
  // Only mouse-down events are read; x and y are left unchanged otherwise.
  if (e.what != MouseDown_PEvents) return false;
  window = Readable(window);
  scaling = Readable(scaling);
  PPoint p = ToLocal(window, PPoint{e.whereH, e.whereV});
  buttons = ButtonWord(e.modifiers);
  return ToWorld(scaling, p, x, y);
}

void WarpTo(int32_t h, int32_t v) {
  // Points outside the screen rectangle leave the pointer where it is.
  if (!PtInRect_PTypes(PPoint{h, v}, ScreenRect_PScreen())) return;
  WarpPointer_PEvents(PPoint{h, v});
}

int32_t LoadFrameworkBundle(const char*, void** bundle) {
  if (!bundle) return -50;
  *bundle = nullptr;
  return -4960;
}

void WMInitialize() {}
