// The triple (key kind, character, modifier byte) of the last event that a
// terminal delivered. Re-reading, the double-click test, the active-window
// query and several readers of other modules look at it.
#pragma once
#include <cstdint>

extern uint8_t LastKeyCode_ANSIBase;
extern uint8_t LastCharacter_ANSIBase;
extern uint8_t LastModifiers_ANSIBase;

void InitModule_ANSIBase();

// ---- event kinds and modifiers ------------------------------------------------

// The kind byte of an event; the character and the modifier byte come
// with it. Filters set the kind to Consumed_KeyKind when they take it.
using KeyKind = uint8_t;
enum : KeyKind {
  Idle_KeyKind = 0,
  Consumed_KeyKind = 1,
  Character_KeyKind = 2,
  CursorUp_KeyKind = 3,
  CursorDown_KeyKind = 4,
  CursorLeft_KeyKind = 5,
  CursorRight_KeyKind = 6,
  Numeric0_KeyKind = 7,  // .. Numeric9 = 16
  Enter_KeyKind = 17,
  NumericMinus_KeyKind = 18,
  NumericPlus_KeyKind = 19,
  NumericPoint_KeyKind = 20,
  Clear_KeyKind = 21,
  NumericEquals_KeyKind = 22,
  NumericDivide_KeyKind = 23,
  NumericMultiply_KeyKind = 24,
  F1_KeyKind = 25,  // .. F15 = 39
  Home_KeyKind = 40,
  End_KeyKind = 41,
  PageUp_KeyKind = 42,
  PageDown_KeyKind = 43,
  Help_KeyKind = 44,
  Insert_KeyKind = 45,
  Backspace_KeyKind = 46,
  Delete_KeyKind = 47,
  Mouse_KeyKind = 48,
  DoubleMouse_KeyKind = 49,
  TripleMouse_KeyKind = 50,
  MouseStillDown_KeyKind = 51,
  Deactivate_KeyKind = 52,
  Activate_KeyKind = 53,
  Update_KeyKind = 54,
  Window_KeyKind = 55,
  Moved_KeyKind = 56,
  Iconize_KeyKind = 57,
  Resized_KeyKind = 58,
  ShowWindow_KeyKind = 59,
  WindowClose_KeyKind = 60,
  MenuBar_KeyKind = 61,
  OSEvent_KeyKind = 62,
};

enum : uint8_t {
  Command_Modifier = 1,
  Shift_Modifier = 2,
  CapsLock_Modifier = 4,
  Option_Modifier = 8,
  Control_Modifier = 16,
};
