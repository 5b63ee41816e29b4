// Configuring an item of any configurable dialog while the program runs.
//
// A configuration click on an item (command-click in configuration mode)
// opens the "Item Configuration" dialog for it: the item's rectangle, text
// position, text and unit, field length and digits, font, size and style,
// alignment, command key (and a list's second key), flags, number mode and
// colours; item 0 stands for the dialog's window, whose place is then
// edited. "Update" previews the changes, "Done" keeps them, "Cancel" puts
// the item back as it was when its configuration began. The Goto field
// switches to another item by number or name; "PICT" saves the configured
// dialog's window as a PNG picture file. Changes act on the item in memory;
// the dialog's layout file (dialogs/IODialog.h) keeps them when stored.
//
// The module also lets the user press the key for an item
// (SelectKey_ModDialogConfig), as the protocol editor does for its events.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// Items of the "Item Configuration" dialog.
enum : int32_t {
  Done_ModDialogConfig = 1,
  Cancel_ModDialogConfig = 2,
  Update_ModDialogConfig = 3,
  HighColour_ModDialogConfig = 4,
  BackColour_ModDialogConfig = 5,
  Goto_ModDialogConfig = 6,  // edit text: item number or name
  Left_ModDialogConfig = 8,
  Bottom_ModDialogConfig = 10,
  Width_ModDialogConfig = 12,
  Height_ModDialogConfig = 14,
  TextX_ModDialogConfig = 16,
  Baseline_ModDialogConfig = 18,
  Text_ModDialogConfig = 22,  // edit text
  Unit_ModDialogConfig = 24,  // edit text
  Length_ModDialogConfig = 25,
  Digits_ModDialogConfig = 27,
  Font_ModDialogConfig = 29,  // button "Font:  " and the font's name
  Size_ModDialogConfig = 30,
  Style_ModDialogConfig = 32,  // list: "Text Style:" and seven check entries
  SecondKey_ModDialogConfig = 33,
  Key_ModDialogConfig = 34,
  Executable_ModDialogConfig = 36,
  Visible_ModDialogConfig = 37,
  Enabled_ModDialogConfig = 38,
  Integer_ModDialogConfig = 39,  // .. 42: the four number modes
  FrontOnly_ModDialogConfig = 43,
  AnyModifier_ModDialogConfig = 44,
  Alignment_ModDialogConfig = 45,
  Inverted_ModDialogConfig = 46,
  Picture_ModDialogConfig = 47,
  Items_ModDialogConfig = 47,
};

// The configuration dialog: built on first use, then hidden and shown.
extern DialogRecord ConfigDialog_2;
extern DialogItem* ConfigItemVector_3[Items_ModDialogConfig + 1];
// The item as it was when its configuration began, and the working copy
// the dialog's fields are read into and shown from.
extern DialogItem OriginalRecord_4;
extern DialogItem WorkRecord_5;
// The last picture file name (empty: none chosen yet).
extern char PictFile_6[256];
// The dialog being configured (the configuration dialog's own record
// until a configuration starts), the item (0: the window) and the
// procedure that redraws windows other than dialogs meanwhile.
extern DialogRecord* ConfiguredDialogPtr_7;
extern DialogProc UpdateBackgroundProc_8;
extern int32_t SelectedItem_9;

// Opens the configuration of item (0: the window) of dialog;
// updateBackground serves update events of other windows meanwhile (NIL:
// none). Nothing happens when the configuration dialog cannot be opened.
void ConfigureDialog_ModDialogConfig(DialogRecord* dialog, int32_t item, DialogProc updateBackground);

// Lets the user press a key for item of dialog, showing its name in the
// item (blinking while it waits): a character key other than Tab or any
// other key chooses that key, Delete removes the key, keypad Enter or a
// click cancels, Tab beeps and waits. With anyModifier the character is
// stored upper-cased without modifiers. TRUE when a key was chosen or
// removed (kind, character and modifiers then hold it); FALSE after a
// cancel (they are unchanged).
bool SelectKey_ModDialogConfig(DialogRecord* dialog, int32_t item, uint8_t& kind, uint8_t& character,
                               uint8_t& modifiers, bool anyModifier);

// The framework's module start: installs the configuration as the dialog
// core's configuration click, forgets the picture name, the configured
// dialog and the update procedure, and clears the configuration dialog
// (shutting it down first when it is open).
void InitModule_ModDialogConfig();
// Shuts the configuration dialog down.
void Shutdown_ModDialogConfig();
