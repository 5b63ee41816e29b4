// Macros: one user action in the program's windows and menus as one line
// of text. The module reads and writes these lines (a dialog item and the
// value it takes, a menu selection, a key given to an item or menu item),
// records the user's actions into them and plays them back through the
// dialog framework, checks the head line of macro files, converts lines of
// the older ID form into the combined form, loads the keys file and lists
// every item a macro line can name. Sources: MacrosTools.cpp (recording,
// playback, keys text), MacrosLanguage.cpp (reading and writing lines),
// MacrosFiles.cpp (macro files, conversions), MacrosKeys.cpp (keys file,
// item listings).
//
// Naming forms, fixed for the whole run by CombinedNames_MacEnv: the ID
// form names a dialog by its short ID ("E  Vhold  -70.000mV") and a menu
// item by "@", menu and quoted item ("@  File  \"Open\""); the combined
// form names both by their stored names ("Potentiostat_Vhold", "File_Open").
#pragma once
#include <cstdint>

#include "core/IOBase.h"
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
// A playback is running. Every line is played completely inside the call
// that plays it, so nothing here leaves it TRUE between calls.
extern bool PlaybackActive_MacrosTools;
// The version of macro files this run writes and requires (900 ID form,
// 920 combined form) and the column of a macro line's value (19 or 30).
extern int32_t MacrosVersion_MacrosTools;
extern int32_t DefMinChars_MacrosTools;
// The function keys given to menu items 1..32 by "KEY F<n>" menu lines.
extern int32_t TempFKeys_MacrosTools[32];

// Module start: the start values of every module variable, the version and
// the value column from the naming form.
void InitModule_MacrosTools();
// The version and value column of the naming form in CombinedNames_MacEnv;
// the framework's start calls it once the tell-tale file is checked.
void SetNamingForm_MacrosTools();

// ---- the macro language (MacrosLanguage.cpp) ----------------------------------------------

// Reads one line into item (cleared first); TRUE when it names something to
// do (item.item not 0). keyMode and eventMode look items up among all items
// instead of the macro items. When a dialog item with a value was found the
// line is cut to its value text. Reports nothing.
bool ExtractMacroItem_MacrosTools(StrOut line, bool keyMode, bool eventMode, MacroItem& item);
// The line of a macro step (two blanks in front); FALSE for steps that name
// nothing writable. Empty with TRUE when the step's dialog is not open.
bool MacroItemToText_MacrosTools(const MacroItem& item, StrOut text);
// The line of a macro step (at most 80 characters) into the Notebook when
// it is not empty; TRUE on success.
bool ListMacroItem_MacrosTools(const MacroItem& item);
// The same; TRUE only when a line was written.
bool ListPlayback_MacrosTools(const MacroItem& item);
// The menu item, or the dialog and item, that text names from position
// start on, without reading a value. TRUE when found (a menu item: item
// -2, its number in value.longInt, dialog NIL).
bool GetDialogItem_MacrosTools(StrIn text, int32_t start, DialogRecord*& dialog, MacroItem& item);
// The dialog a target names ("@": the first dialog of the framework's
// list); FALSE when none.
bool IDtoDialog_MacrosTools(StrIn target, DialogRecord*& dialog);
// Reads one key text at pos (moved behind what was read): a key name, a
// quoted character, "CHAR c" or "CODE n", then modifier words. valid FALSE
// when the text names no key.
void DecodeKey_MacrosTools(StrIn text, int32_t& pos, uint8_t& keyKind, uint8_t& keyChar, uint8_t& modifiers,
                           bool& anyModifiers, bool& forward, bool& valid);
// Appends two blanks, then blanks up to the column (within the capacity);
// the new length.
int32_t AlignText_MacrosTools(StrOut text, int32_t column);

// ---- playback (MacrosTools.cpp) ------------------------------------------------------------

// Plays one line among the macro items, among all items (event mode) or as
// a key file line (key mode). FALSE while a recording is on (with an alert
// line) or when the line's dialog cannot be found; comments, empty lines and
// lines naming nothing are TRUE. The line may be cut.
bool ExecuteString_MacrosTools(StrOut line);
bool ExecuteEvent_MacrosTools(StrOut line);
bool ExecuteKeyString_MacrosTools(StrOut line);
bool DoExecuteString_MacrosTools(StrOut line, bool checkRecording, bool keyMode, bool eventMode);
// TRUE when no playback is active (at once in this program).
bool WaitForMacroCompletion_MacrosTools();
// Brings the recorder's display of relative recording up to date.
void ResetRelativeItem_MacrosTools();
// Break: ends an active playback.
void AbortExecution_MacrosTools();
// Calls the before-record procedure, then puts the recorder into the
// framework's record hook while a recording is on.
void SetExecuteMode_MacrosTools();
// The procedure SetExecuteMode_MacrosTools calls first.
void SetBeforeRecordProc_MacrosTools(MacroUpdateProc proc);

// ---- macro files (MacrosFiles.cpp) ---------------------------------------------------------

// Opens a macro file and checks its head line ("MACRO-FILE" and version,
// given back in line). TRUE with file open behind the head; convert TRUE
// when the file holds ID-form lines to be read in the combined form.
// Another version asks "Load anyway" or "Cancel". Errors go to the Notebook
// (notebook) and an alert (alert); a missing file is silent with both clear.
bool LoadMacroHeader_MacrosTools(StrIn name, int32_t version, bool alert, bool notebook, StrOut line, bool& convert,
                                 IOHandle& file);
// Converts one ID-form line into the combined form; keepIndent keeps its
// leading blanks. A line whose ID names no dialog stays as it was.
void ReplaceIDAndName_MacrosTools(StrOut line, bool keepIndent);
// Writes the converted copy "<name without extension>_<version><extension>"
// of a macro file. FALSE after an alert.
bool TransformFile_MacrosTools(StrIn name, StrIn extension, bool keepIndent);

// ---- keys file and listings (MacrosKeys.cpp) ------------------------------------------------

// "List All Items" and "List All Macro Items" into the Notebook.
void ListItems_MacrosTools();
void ListMacroItems_MacrosTools();

// Loads the keys file name: every line after the head is played in key
// mode (a menu line "KEY F<n>" fills the function key table, which goes
// to functionKeys[0..high] at the end). A line refused while a recording is
// on ends the reading. FALSE when the head is not accepted (the table
// unchanged). MacrosKeys.cpp.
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
