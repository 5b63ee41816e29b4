// The program's only reader of platform events. Each reader asks a
// terminal for its next event and receives a triple: key kind (KeyKind of
// window/ANSIBase.h), character and modifier byte. Keys become
// editor-oriented kinds, clicks become single, double and triple clicks in
// a character cell, a held button becomes a stream of still-down events,
// and window events (activate, update, background click, move, resize,
// zoom, close) become kinds 52 to 62; moving, growing, zooming and closing
// are tracked here before they are reported.
#pragma once
#include <cstdint>

#include "platform/PEvents.h"

struct Terminal;

extern bool Again_ANSIEvents;  // the next read returns the saved triple
extern uint8_t AgainKey_ANSIEvents;
extern uint8_t AgainCharacter_ANSIEvents;
extern uint8_t AgainModifiers_ANSIEvents;
extern bool Dragging_ANSIEvents;         // a mouse-down was delivered and the button may still be held
extern PWindow* FoundWindow_ANSIEvents;  // the window of the last mouse or window event (NIL for keys)
// The platform event last read (theEvent_MacEnv holds the same in the
// environment's form).
extern PEvent CurrentEvent_ANSIEvents;

void InitModule_ANSIEvents();
// Clears the re-read, front-click, found-window and last-kind state.
void ResetState_ANSIEvents();

// Reads one event for t (the body of NextEvent_ANSITerm).
bool NextEvent_ANSIEvents(Terminal* t, uint8_t& kind, uint8_t& character, uint8_t& modifiers);
// Looks at the next queued event without taking it (see Poll_ANSITerm);
// events not worth reading are taken out and dispatched.
bool EventAvailable_ANSIEvents();
// The key translation of a key-down or auto-key event.
void TranslateCharacterCode_ANSIEvents(const PEvent& e, bool applicationMode, uint8_t& kind, uint8_t& character);
uint8_t KeyDown_ANSIEvents();
