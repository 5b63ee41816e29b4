// The dialog framework's side of macro recording: the record of one macro
// step (also each dialog's last-value record), the question whether an
// item's procedure may run while a recording is on, the recording switch
// with its stop item, and the text form of a key as macro lines write it.
// Reading and playing macro lines belongs to the batch-control layer.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct DialogRecord;

// The 8-byte value of a macro step, read as the item's value type demands.
union MacroValue {
  double longReal;
  float real;
  int32_t longInt;
  // [0] value of a 16-bit, set, byte or list item; [1] second value of a
  // list (its check set); [2] the box of a multi-check group (-1 none).
  int16_t words[4];
  bool boolean;
  uint8_t bytes[8];
};
static_assert(sizeof(MacroValue) == 8, "eight bytes");

// One macro step.
struct MacroItem {
  char target[80];      // dialog identifier; "@" for a menu selection
  MacroValue value;     // for a menu selection: the menu item as longInt
  char text[80];        // string value, or the menu's ID-name
  int32_t menu;         // menu of a menu selection
  int16_t item;         // 1..count an item; 0 none; -1 key event; -2 menu selection
  uint8_t modifiers;    // bit 0 command, 1 shift, 2 caps lock, 3 option, 4 control
  uint8_t keyKind;
  uint8_t keyChar;
  bool anyModifiers;    // the key matches with any modifiers and either case
  bool forward;         // FALSE for the "back" form of a key
  bool keySet;          // the step assigns a key instead of a value
  bool secondKey;       // the assigned key is a list's second key
};

// Procedures a recording client installs.
using MacroNotifyProc = bool (*)(MacroItem& item);  // takes one recorded step
using MacroUpdateProc = void (*)();

// Item procedures run while a recording is on (the shell toggles it).
extern bool ExecuteWhileRecord_MacrosTools;

void InitModule_MacrosTools();

// Reads the keys file name (a macro file: "MACRO-FILE" and the version,
// comment lines beginning with ";", empty lines skipped) in key-assignment
// mode: a line
//   @  <menu ID-name>  "<item ID-name>"  Key "<c>"   (or '', "^x", F0..F15)
// gives the menu item its command key, or, with F, entry item - 1 of the
// function keys (0..high) its function key number. The first rejected line
// ends the reading; the keys before it stay. FALSE with a Notebook line
// (and, with alert, an alert) when the file cannot be read or is no macro
// file. MacrosKeys.cpp.
bool LoadKeys_MacrosTools(StrIn name, int32_t* functionKeys, int32_t high, bool alert);

// FALSE; the notify procedure while no recorder is installed.
bool NoNotify_MacrosTools(MacroItem& item);

// Starts (on) or stops a recording. Starting keeps the stop dialog (its
// first 8 characters), the stop item and the three procedures and calls the
// update and relative-update procedures; stopping calls the procedures given
// at the start once more and drops them. Both clear the relative flags.
void SetRecordMode_MacrosTools(bool on, MacroNotifyProc notify, MacroUpdateProc update,
                               MacroUpdateProc relativeUpdate, StrIn stopDialog, int32_t stopItem);

// The recorder that a recording puts into the framework's recorder hook:
// the changed item's value (with the relative flag) or the chosen menu
// entry (item -2) goes to the notify procedure, and the item gets its
// previous value back. Closes (0) and keys (-1) are not recorded.
void RecordMacro_50(DialogRecord* dialog, int32_t item);

// May the procedure of item `item` of the dialog with this ID run now?
// TRUE unless a recording is on, execution while recording is off, the item
// number is above 0 and it is not the recording's stop item.
bool DoExecute_MacrosTools(StrIn dialogId, int32_t item);

// Rewrites an item reference of the older macro form: unless the text is
// empty or a comment (";"), the first occurrence of each of the UTF-8 ohm
// and micro signs and of the long window names (letter case ignored) is
// replaced by its short form ("Ohm", "u", "E", "A", "J", "N", "K", "B",
// "@", "R"), cut at the text's capacity. The flag has no effect.
void ReplaceNameByID_MacrosTools(StrOut text, bool flag);

// Appends the macro text of a key: its name or character form ("Char A",
// or with quoteForm the character between double quotes), then " any" or
// the modifier words, then " back" unless forward. A character key with
// character 0 and kinds outside 2..47 append nothing.
void AppendKey_MacrosTools(uint8_t keyKind, uint8_t keyChar, uint8_t modifiers, bool anyModifiers,
                           bool forward, bool quoteForm, StrOut text);
