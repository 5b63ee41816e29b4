#include "platform/PEvents.h"

#include <algorithm>
#include <deque>

#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PScreen.h"

IdleProc_PEvents TrackingIdle_PEvents = nullptr;
WheelProc_PEvents Wheel_PEvents = nullptr;

namespace {

bool inIdle = false;

// A mouse move is kept in the queue only to move the pointer in order;
// a wheel turn moves the pointer and scrolls in order. Neither is ever
// returned to a reader.
constexpr uint16_t kMouseMove = 100;
constexpr uint16_t kWheel = 101;
bool inWheel = false;

bool Internal(uint16_t what) { return what == kMouseMove || what == kWheel; }

struct State {
  std::deque<PEvent> queue;
  std::deque<PEvent> activates;
  PPoint mouse;
  bool button = false;
  uint16_t held = 0;  // modifier keys held (scripts)
  PEvent press, release;  // the last of each taken
};
State st;

uint16_t CurrentModifiers() {
  uint16_t m = 0;
  if (!HeldModifiers_PBackend(m)) m = st.held;
  m &= uint16_t(~BtnState_PEvents);
  if (!st.button) m |= BtnState_PEvents;
  return m;
}

void Take(const PEvent& e) {
  switch (e.what) {
    case kMouseMove: st.mouse = e.where; break;
    case kWheel:
      st.mouse = e.where;
      if (Wheel_PEvents && !inWheel) {
        inWheel = true;
        Wheel_PEvents(e.where, int32_t(e.message));
        inWheel = false;
      }
      break;
    case MouseDown_PEvents:
      st.mouse = e.where;
      st.button = true;
      st.press = e;
      break;
    case MouseUp_PEvents:
      st.mouse = e.where;
      st.button = false;
      st.release = e;
      break;
    default: break;
  }
}

// Applies the moves at the head of the queue.
void TakeMoves() {
  while (!st.queue.empty() && Internal(st.queue.front().what)) {
    PEvent e = st.queue.front();
    st.queue.pop_front();
    Take(e);
  }
}

bool Wanted(uint32_t mask, uint16_t what) { return what < 32 && (mask & Mask_PEvents(what)); }

PEvent Null() {
  PEvent e;
  e.what = NullEvent_PEvents;
  e.when = TickCount_PClock();
  e.where = st.mouse;
  e.modifiers = CurrentModifiers();
  return e;
}

// The next event without taking it; the queue position in index (-1 for
// activates and updates, which are not in the queue).
bool Peek(uint32_t mask, PEvent& e, int32_t& index, bool& fromActivates) {
  fromActivates = false;
  index = -1;
  if (Wanted(mask, ActivateEvt_PEvents) && !st.activates.empty()) {
    e = st.activates.front();
    fromActivates = true;
    return true;
  }
  for (size_t i = 0; i < st.queue.size(); ++i) {
    const PEvent& q = st.queue[i];
    if (Internal(q.what)) continue;
    if (Wanted(mask, q.what)) {
      e = q;
      index = int32_t(i);
      return true;
    }
  }
  if (Wanted(mask, UpdateEvt_PEvents)) {
    for (PWindow* w = FirstWindow_PScreen(); w; w = NextWindow_PScreen(w))
      if (NeedsUpdate_PScreen(w)) {
        e = Null();
        e.what = UpdateEvt_PEvents;
        e.window = w;
        return true;
      }
  }
  return false;
}

}  // namespace

uint8_t KeyCodeOf_PEvents(uint8_t c) {
  static const char* const kKeys = "asdfhgzxcv\0bqweryt123465=97-8]ou[ip\0lj'k;\\,/nm.\0\0`";
  if (c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
  if (c == 13) return KeyReturn_PEvents;
  if (c == 9) return KeyTab_PEvents;
  if (c == ' ') return KeySpace_PEvents;
  if (c == 8) return KeyDelete_PEvents;
  if (c == 27) return KeyEscape_PEvents;
  if (c == 3) return KeyEnter_PEvents;
  if (c == 28) return KeyLeft_PEvents;
  if (c == 29) return KeyRight_PEvents;
  if (c == 30) return KeyUp_Arrow_PEvents;
  if (c == 31) return KeyDown_Arrow_PEvents;
  if (c == 127) return KeyForwardDelete_PEvents;
  for (int i = 0; i < 51; ++i)
    if (kKeys[i] && uint8_t(kKeys[i]) == c) return uint8_t(i);
  return 0;
}

void PostEvent_PEvents(const PEvent& e) {
  PEvent q = e;
  if (q.when == 0) q.when = TickCount_PClock();
  st.queue.push_back(q);
}

void PostMouseDown_PEvents(PPoint where, uint16_t modifiers) {
  PEvent e;
  e.what = MouseDown_PEvents;
  e.where = where;
  e.modifiers = modifiers;
  PostEvent_PEvents(e);
}

void PostMouseUp_PEvents(PPoint where, uint16_t modifiers) {
  PEvent e;
  e.what = MouseUp_PEvents;
  e.where = where;
  e.modifiers = uint16_t(modifiers | BtnState_PEvents);
  PostEvent_PEvents(e);
}

void PostMouseMove_PEvents(PPoint where) {
  PEvent e;
  e.what = kMouseMove;
  e.where = where;
  PostEvent_PEvents(e);
}

void PostWheel_PEvents(PPoint where, int32_t steps) {
  if (steps == 0) return;
  PEvent e;
  e.what = kWheel;
  e.where = where;
  e.message = uint32_t(steps);
  PostEvent_PEvents(e);
}

void PostClick_PEvents(PPoint where, uint16_t modifiers) {
  PostMouseDown_PEvents(where, modifiers);
  PostMouseUp_PEvents(where, modifiers);
}

void PostKey_PEvents(uint8_t character, uint8_t keyCode, uint16_t modifiers) {
  if (keyCode == 0) keyCode = KeyCodeOf_PEvents(character);
  PEvent e;
  e.what = KeyDown_PEvents;
  e.message = uint32_t(character) | (uint32_t(keyCode) << 8);
  e.where = st.mouse;
  e.modifiers = uint16_t(modifiers | BtnState_PEvents);
  PostEvent_PEvents(e);
  e.what = KeyUp_PEvents;
  PostEvent_PEvents(e);
}

void PostSuspendResume_PEvents(bool resume) {
  DisplayFocus_PBackend(resume);
  PEvent e;
  e.what = OSEvt_PEvents;
  e.message = (SuspendResumeMessage_PEvents << 24) | (resume ? 1u : 0u);
  e.where = st.mouse;
  PostEvent_PEvents(e);
}

void PostHighLevel_PEvents(uint32_t message) {
  PEvent e;
  e.what = HighLevelEvent_PEvents;
  e.message = message;
  PostEvent_PEvents(e);
}

int32_t QueueLength_PEvents() {
  int32_t n = 0;
  for (const PEvent& e : st.queue)
    if (!Internal(e.what)) ++n;
  return n;
}

void ClearQueue_PEvents() {
  st.queue.clear();
  st.activates.clear();
  st.button = false;
  st.held = 0;
  st.mouse = PPoint{};
  st.press = PEvent{};
  st.release = PEvent{};
}

bool EventAvail_PEvents(uint32_t mask, PEvent& e) {
  int32_t index;
  bool fromActivates;
  if (Peek(mask, e, index, fromActivates)) return true;
  e = Null();
  return false;
}

bool GetNextEvent_PEvents(uint32_t mask, PEvent& e) {
  int32_t index;
  bool fromActivates;
  for (;;) {
    if (!Peek(mask, e, index, fromActivates)) {
      TakeMoves();
      e = Null();
      return false;
    }
    if (fromActivates) {
      st.activates.pop_front();
      e.modifiers = uint16_t((CurrentModifiers() & ~ActiveFlag_PEvents) | (e.modifiers & ActiveFlag_PEvents));
      return true;
    }
    if (index < 0) return true;  // an update
    // Everything queued before it stays, except moves, which move the
    // pointer, and key-ups the reader does not take, which are dropped.
    // The queue is rebuilt before the moves and turns are taken: a wheel
    // turn's scrolling may read the queue.
    std::deque<PEvent> before(st.queue.begin(), st.queue.begin() + index);
    PEvent taken = st.queue[size_t(index)];
    std::deque<PEvent> rest;
    for (size_t i = 0; i < st.queue.size(); ++i)
      if (int32_t(i) > index ||
          (int32_t(i) < index && !Internal(st.queue[i].what) && st.queue[i].what != KeyUp_PEvents))
        rest.push_back(st.queue[i]);
    st.queue.swap(rest);
    for (const PEvent& q : before)
      if (Internal(q.what)) Take(q);
    Take(taken);
    e = taken;
    return true;
  }
}

bool WaitNextEvent_PEvents(uint32_t mask, PEvent& e, uint32_t sleepTicks) {
  Present_PBackend();
  if (GetNextEvent_PEvents(mask, e)) return true;
  Pump_PBackend(sleepTicks / 60.0);
  Present_PBackend();
  return GetNextEvent_PEvents(mask, e);
}

void FlushEvents_PEvents(uint32_t mask, uint32_t stopMask) {
  std::deque<PEvent> rest;
  bool stopped = false;
  for (const PEvent& q : st.queue) {
    if (!stopped && q.what < 32 && (stopMask & Mask_PEvents(q.what))) stopped = true;
    if (!stopped && q.what == kMouseMove) {
      Take(q);
      continue;
    }
    if (!stopped && q.what == kWheel) continue;  // nothing to scroll for a flushed turn
    if (!stopped && Wanted(mask, q.what)) continue;
    rest.push_back(q);
  }
  st.queue.swap(rest);
  if (Wanted(mask, ActivateEvt_PEvents)) st.activates.clear();
}

PPoint GetMouse_PEvents() {
  TakeMoves();
  return st.mouse;
}

bool Button_PEvents() {
  TakeMoves();
  return st.button;
}

namespace {

// The first release queued, wherever it lies: keys pressed while the
// button is held come before it and must not hide it. -1 when none.
int32_t QueuedRelease() {
  for (size_t i = 0; i < st.queue.size(); ++i)
    if (st.queue[i].what == MouseUp_PEvents) return int32_t(i);
  return -1;
}

// Takes the release at index: the moves and turns before it move the
// pointer in order, the other events before it stay queued for their reader.
PEvent TakeRelease(int32_t index) {
  std::deque<PEvent> rest;
  std::deque<PEvent> moves;
  for (size_t i = 0; i < st.queue.size(); ++i) {
    if (int32_t(i) < index && Internal(st.queue[i].what))
      moves.push_back(st.queue[i]);
    else if (int32_t(i) != index)
      rest.push_back(st.queue[i]);
  }
  const PEvent up = st.queue[size_t(index)];
  st.queue.swap(rest);
  for (const PEvent& q : moves) Take(q);
  Take(up);
  return up;
}

}  // namespace

bool StillDown_PEvents() {
  TakeMoves();
  if (QueuedRelease() >= 0) return false;
  return st.button;
}

bool WaitMouseUp_PEvents() {
  TakeMoves();
  const int32_t up = QueuedRelease();
  if (up >= 0) {
    TakeRelease(up);
    return false;
  }
  return st.button;
}

PEvent LastPress_PEvents() { return st.press; }
PEvent LastRelease_PEvents() { return st.release; }

bool TakeKeyWhileDown_PEvents(PEvent& e) {
  for (size_t i = 0; i < st.queue.size(); ++i) {
    const uint16_t what = st.queue[i].what;
    if (what == MouseUp_PEvents) return false;
    if (what == KeyDown_PEvents || what == AutoKey_PEvents) {
      e = st.queue[i];
      st.queue.erase(st.queue.begin() + std::ptrdiff_t(i));
      return true;
    }
  }
  return false;
}

void TrackMouse_PEvents(PPoint& where, MovedProc_PEvents moved) {
  PPoint last = st.mouse;
  for (;;) {
    // Each move in its turn, so that the feedback follows the path; moves
    // behind a key pressed while holding count as well.
    const int32_t up = QueuedRelease();
    size_t end = up >= 0 ? size_t(up) : st.queue.size();
    for (size_t i = 0; i < end;) {
      if (!Internal(st.queue[i].what)) {
        ++i;
        continue;
      }
      PEvent e = st.queue[i];
      st.queue.erase(st.queue.begin() + std::ptrdiff_t(i));
      --end;
      Take(e);
      if (moved && (st.mouse.h != last.h || st.mouse.v != last.v)) {
        last = st.mouse;
        moved(last);
        PresentFeedback_PBackend();
      }
    }
    where = st.mouse;
    // The release ends the tracking even when keys or other input came
    // before it: they stay queued for the event loop.
    const int32_t release = QueuedRelease();
    if (release >= 0) {
      where = TakeRelease(release).where;
      return;
    }
    // Without a release the headless back end counts the button as
    // released (a script never blocks); on the screen the user still holds.
    if (!st.button || Kind_PBackend() != SDL_PBackend) {
      if (st.button) {
        st.release = Null();
        st.release.what = MouseUp_PEvents;
        st.release.modifiers |= BtnState_PEvents;
      }
      st.button = false;
      return;
    }
    if (TrackingIdle_PEvents && !inIdle) {
      inIdle = true;
      TrackingIdle_PEvents();
      inIdle = false;
    }
    Present_PBackend();
    Pump_PBackend(0.01);
  }
}

uint16_t Modifiers_PEvents() { return CurrentModifiers(); }
void SetModifiers_PEvents(uint16_t modifiers) { st.held = modifiers; }
uint32_t DoubleClickTicks_PEvents() { return 30; }

void WarpPointer_PEvents(PPoint where) {
  st.mouse = where;
  WarpPointer_PBackend(where);
}

void PostActivate_PEvents(PWindow* w, bool active) {
  // A later activate of the same window replaces the pending one.
  st.activates.erase(std::remove_if(st.activates.begin(), st.activates.end(),
                                    [w](const PEvent& e) { return e.window == w; }),
                     st.activates.end());
  PEvent e = Null();
  e.what = ActivateEvt_PEvents;
  e.window = w;
  e.modifiers = active ? ActiveFlag_PEvents : 0;
  if (active)
    st.activates.push_back(e);
  else
    st.activates.push_front(e);
}

void ForgetWindow_PEvents(PWindow* w) {
  st.activates.erase(std::remove_if(st.activates.begin(), st.activates.end(),
                                    [w](const PEvent& e) { return e.window == w; }),
                     st.activates.end());
  for (PEvent& e : st.queue)
    if (e.window == w) e.window = nullptr;
}
