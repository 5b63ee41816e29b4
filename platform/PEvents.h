// Raw events of the window system: mouse, keys, window activation and
// updates, suspend and resume, high-level (quit, open documents). One
// queue holds them; the back end (SDL input) or a test script fills it.
// The program's own event reader (the terminal's event layer) takes them
// from here and turns them into the program's key kinds.
//
// Records follow the layout the program keeps in its current-event
// variable: what, message (keys: character code in bits 0..7 and virtual
// key code in bits 8..15), when (ticks of 1/60 s), where (global point),
// modifiers; window events name their window in `window`.
#pragma once
#include <cstdint>

#include "platform/PTypes.h"

struct PWindow;

enum : uint16_t {
  NullEvent_PEvents = 0,
  MouseDown_PEvents = 1,
  MouseUp_PEvents = 2,
  KeyDown_PEvents = 3,
  KeyUp_PEvents = 4,
  AutoKey_PEvents = 5,
  UpdateEvt_PEvents = 6,
  DiskEvt_PEvents = 7,
  ActivateEvt_PEvents = 8,
  OSEvt_PEvents = 15,
  HighLevelEvent_PEvents = 23,
};

// Event masks: bit `what` set for each kind wanted.
constexpr uint32_t EveryEvent_PEvents = 0xFFFFFFFFu;
constexpr uint32_t Mask_PEvents(uint16_t what) { return uint32_t(1) << what; }

// Modifier bits of an event record.
enum : uint16_t {
  ActiveFlag_PEvents = 0x0001,  // activate event: activating; OS event: resume
  BtnState_PEvents = 0x0080,    // set while the button is UP
  CmdKey_PEvents = 0x0100,
  ShiftKey_PEvents = 0x0200,
  AlphaLock_PEvents = 0x0400,
  OptionKey_PEvents = 0x0800,
  ControlKey_PEvents = 0x1000,
};

// OS events: message bits 24..31 = 1 for suspend/resume, bit 0 resume.
constexpr uint32_t SuspendResumeMessage_PEvents = 0x01;
// High-level events: the message is a four-character code.
constexpr uint32_t QuitMessage_PEvents = 0x71756974;  // 'quit'
constexpr uint32_t OpenMessage_PEvents = 0x6F646F63;  // 'odoc'

struct PEvent {
  uint16_t what = NullEvent_PEvents;
  uint32_t message = 0;
  uint32_t when = 0;
  PPoint where;
  uint16_t modifiers = 0;
  PWindow* window = nullptr;  // update and activate events
};

// Virtual key codes of the keys the program treats specially.
enum : uint8_t {
  KeyReturn_PEvents = 0x24,
  KeyTab_PEvents = 0x30,
  KeySpace_PEvents = 0x31,
  KeyDelete_PEvents = 0x33,  // backspace
  KeyEnter_PEvents = 0x34,
  KeyEscape_PEvents = 0x35,
  KeyPadPoint_PEvents = 0x41,
  KeyPadEnter_PEvents = 0x4C,
  KeyPad0_PEvents = 0x52,
  KeyF1_PEvents = 0x7A,
  KeyHelp_PEvents = 0x72,
  KeyHome_PEvents = 0x73,
  KeyPageUp_PEvents = 0x74,
  KeyForwardDelete_PEvents = 0x75,
  KeyEnd_PEvents = 0x77,
  KeyPageDown_PEvents = 0x79,
  KeyLeft_PEvents = 0x7B,
  KeyRight_PEvents = 0x7C,
  KeyDown_Arrow_PEvents = 0x7D,
  KeyUp_Arrow_PEvents = 0x7E,
};
// The virtual key code of a character typed on the main keyboard (0 when
// the character has no key of its own).
uint8_t KeyCodeOf_PEvents(uint8_t character);

// --- filling the queue (tests, back ends) ---------------------------------
void PostEvent_PEvents(const PEvent& e);  // `when` 0 takes the current tick
void PostMouseDown_PEvents(PPoint where, uint16_t modifiers = 0);
void PostMouseUp_PEvents(PPoint where, uint16_t modifiers = 0);
void PostMouseMove_PEvents(PPoint where);
void PostClick_PEvents(PPoint where, uint16_t modifiers = 0);  // down and up
// A turn of the mouse wheel at a global point: steps > 0 away from the
// user (towards the start of a text), < 0 towards the user. It moves the
// pointer and, in its place in the queue, goes to Wheel_PEvents; it is
// never returned to a reader.
void PostWheel_PEvents(PPoint where, int32_t steps);
// A key press (key down, then key up). keyCode 0 takes KeyCodeOf_PEvents.
void PostKey_PEvents(uint8_t character, uint8_t keyCode = 0, uint16_t modifiers = 0);
// Another application came to the front (suspend) or the program did
// (resume); the display loses or gains the keyboard with it.
void PostSuspendResume_PEvents(bool resume);
void PostHighLevel_PEvents(uint32_t message);
int32_t QueueLength_PEvents();
void ClearQueue_PEvents();  // also resets mouse and modifier state

// --- reading --------------------------------------------------------------------
// The next event of the kinds in mask, taken from the queue. Activate
// events come first, then the queue in order, then updates of visible
// windows (front to back). Key-up events are only returned when asked for.
// FALSE with a null event when there is none.
bool GetNextEvent_PEvents(uint32_t mask, PEvent& e);
// As GetNextEvent, but when nothing is there shows the screen and waits up
// to sleepTicks (the back end's input, or the clock's sleep) once more.
bool WaitNextEvent_PEvents(uint32_t mask, PEvent& e, uint32_t sleepTicks);
// The next event of the mask without taking it (updates and activates
// included); FALSE when there is none.
bool EventAvail_PEvents(uint32_t mask, PEvent& e);
// Removes the queued events of the mask (up to the first of stopMask).
void FlushEvents_PEvents(uint32_t mask, uint32_t stopMask = 0);

// --- the mouse and the keyboard now ---------------------------------------------
PPoint GetMouse_PEvents();  // global; takes queued moves first
bool Button_PEvents();      // held now
// TRUE while the button is held and no release is queued (anywhere in
// the queue: keys pressed while holding do not hide it).
bool StillDown_PEvents();
// Takes a queued release; TRUE when the button is still held.
bool WaitMouseUp_PEvents();
// The last press and the last release of the button taken from the queue
// (a release that headless counts without one, see TrackMouse_PEvents,
// is dated when it is counted); empty records before the first. A
// tracker tells a click from a drag by them.
PEvent LastPress_PEvents();
PEvent LastRelease_PEvents();
// Takes a key (key down or auto-key) pressed while the button is held,
// that is one queued before any release; FALSE when there is none.
bool TakeKeyWhileDown_PEvents(PEvent& e);
// Follows the mouse until the button is released; where = the last point.
// With nothing queued the headless back end counts the button as released
// (a script never blocks); the SDL back end waits for the user.
// With moved, each new pointer position is reported (and the screen shown)
// while the button is held, for feedback such as a window's outline.
using MovedProc_PEvents = void (*)(PPoint where);
void TrackMouse_PEvents(PPoint& where, MovedProc_PEvents moved = nullptr);
// Called on every pass while TrackMouse_PEvents waits for the user (sdl),
// so that periodic work goes on while a menu or a box is tracked. NIL for
// none; a call is never nested in itself.
using IdleProc_PEvents = void (*)();
extern IdleProc_PEvents TrackingIdle_PEvents;
// Scrolls what lies under the point by wheel steps (see PostWheel_PEvents);
// installed by the layer that owns the scrolling windows. NIL: turns are
// ignored. A call is never nested in itself.
using WheelProc_PEvents = void (*)(PPoint where, int32_t steps);
extern WheelProc_PEvents Wheel_PEvents;
// The modifier keys held now (event modifier bits).
uint16_t Modifiers_PEvents();
void SetModifiers_PEvents(uint16_t modifiers);  // for scripts and back ends
uint32_t DoubleClickTicks_PEvents();            // 30 ticks
// Moves the pointer to a global point (the SDL back end moves the real one).
void WarpPointer_PEvents(PPoint where);

// --- used by the screen ------------------------------------------------------------
void PostActivate_PEvents(PWindow* w, bool active);
void ForgetWindow_PEvents(PWindow* w);  // drops its pending events
