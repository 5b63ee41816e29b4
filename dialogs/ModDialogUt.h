// Dialog and item records and the builders that fill them in code.
//
// Every window of the program that is not a plain text window is a dialog:
// one DialogRecord for the window, one DialogItem per item. The client keeps
// the record as a module variable together with a vector of item
// references, prepares it (InitializeRecord_ModDialogUt), defines the items
// in its fill procedure (FillTextField_ModDialogUt and friends), lets the
// dialog core open it, then binds its variables and procedures
// (FillProcField_ModDialogUt) and forces the values into range
// (CheckAllValues_ModDialogUt).
//
// Coordinates are window pixels, y downwards; a rectangle is top, left,
// bottom, right. Builders take a place as left, bottom, width, height.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "dialogs/MacrosTools.h"
#include "window/ANSIBase.h"
#include "window/GraphBase.h"
#include "window/ModWindow.h"

struct Terminal;  // the console and event source of a window (window/ANSITerm.h)
struct DialogRecord;

// ---- item kinds and value types --------------------------------------------------

using ItemKind = uint8_t;
enum : ItemKind {
  NotKnown_ItemKind = 0,
  Button_ItemKind = 1,
  Switch_ItemKind = 2,
  RadioButton_ItemKind = 3,
  CheckBox_ItemKind = 4,
  MultiCheck_ItemKind = 5,
  Text_ItemKind = 6,
  FramedText_ItemKind = 7,
  FramedNumber_ItemKind = 8,
  FramedBool_ItemKind = 9,
  Drag_ItemKind = 10,
  Drag2_ItemKind = 11,
  EditText_ItemKind = 12,
  List_ItemKind = 13,
  FramedList_ItemKind = 14,
  Offscreen_ItemKind = 15,
  GWindow_ItemKind = 16,
  User_ItemKind = 17,
  Pane_ItemKind = 18,
};

// The type of the client variable behind an item.
using ValueType = uint8_t;
enum : ValueType {
  LongReal_ValueType = 0,  // 64-bit real
  Real_ValueType = 1,      // 32-bit real
  LongInt_ValueType = 2,   // signed 32-bit
  ShortInt_ValueType = 3,  // signed 16-bit
  Set16_ValueType = 4,     // set of 16 bits
  Boolean_ValueType = 5,
  Byte_ValueType = 6,      // unsigned byte (list index, small number)
  String_ValueType = 7,    // string of length + 1 characters
};

// Alignment of an item's text.
enum : uint8_t {
  Left_Alignment = 0,
  Centre_Alignment = 1,
  Right_Alignment = 2,
  CentreInTextX_Alignment = 3,
};

// Number modes.
enum : uint8_t {
  Integer_NumberMode = 0,
  Fixed_NumberMode = 1,
  Scientific_NumberMode = 2,
  Engineering_NumberMode = 3,
};

struct DialogRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// ---- procedure types ---------------------------------------------------------------

using DialogProc = void (*)();                      // no arguments
using ItemProc = void (*)(int32_t item);            // an item number of the current dialog
using ItemQueryProc = bool (*)(int32_t argument);   // help, close query, broadcast, execute query
using KeyProc = void (*)(uint8_t& kind, uint8_t& character, uint8_t& modifiers);
// The application's global event filter.
using EventFilterProc = void (*)(Terminal* terminal, DialogRecord* dialog, uint8_t& kind, uint8_t& character,
                                 uint8_t& modifiers, bool wait);
using RecordProc = void (*)(DialogRecord* dialog, int32_t item);
using AuditBeforeProc = bool (*)(DialogRecord* dialog, int32_t item);
using AuditAfterProc = void (*)(DialogRecord* dialog, int32_t item);

// ---- list menus ------------------------------------------------------------------------

// The pop-up menu of a list item. Its entries are shown literally (no
// character of a text acts as a menu control character); an entry "-" is a
// separator.
struct ListMenuEntry {
  std::string text;
  bool enabled = true;
  bool separator = false;
};
struct ListMenu {
  int16_t number = 0;
  std::string title;
  std::vector<ListMenuEntry> entries;  // entry j (1-based) is entries[j - 1]
};
ListMenu* NewListMenu_ModDialogUt(int16_t number, StrIn title);
void DisposeListMenu_ModDialogUt(ListMenu*& menu);

// One slot of a list's entry table: the entry text (78 characters, no NUL
// when it fills them) and its enabled flag.
struct ListEntry {
  char text[78];
  bool enabled;
  uint8_t spare;
};
static_assert(sizeof(ListEntry) == 80, "an entry slot is 80 bytes");

// ---- item records --------------------------------------------------------------------------

// The part of an item that each kind uses in its own way.
struct ButtonPart {  // 1 button
  char* drawText;
};
struct SwitchPart {  // 2 switch
  char* drawText;
  RGBColour high;
};
struct RadioPart {  // 3 radiobutton: the mark shows while the variable's byte differs from offValue
  uint8_t offValue;
};
struct CheckPart {  // 4 checkbox, 5 multicheck
  DialogRect mark;      // the first box
  int16_t pitch;        // box pitch
  int16_t gap;          // text gap: box size + 1
  int16_t lastToggled;  // multi-check: last toggled box, 0-based, -1 none
  int16_t firstLabel;
  uint8_t offValue;
};
struct NumberPart {  // 8 framednumber: the text given to the builder
  char prefix[80];
};
struct HighPart {  // 9 framedbool, 17 user
  RGBColour high;
};
struct DragPart {  // 10 drag
  double step;
  double fineStep;
  double currentStep;
  double stepFactor;
  int16_t accumulated;
  int16_t pixelsPerStep;
  int16_t resetDistance;
  uint8_t state;  // 0 fresh, 1 started, 2 last step up, 3 last step down
  bool reversed;
};
struct Drag2Part {  // 11 drag2
  char* drawText;
  int16_t partner1;
  int16_t partner2;
};
struct ListPart {  // 13 list, 14 framedlist
  ListMenu* menu;
  ListEntry* table;    // in the dialog buffer; NIL when the list has none
  uint16_t* checkSet;  // at open: &ownSet
  uint16_t ownSet;
  int16_t firstChecked;  // first check-marked entry, 0 none
  int16_t menuNumber;    // 32767
  int16_t count;         // entries
  int16_t capacity;      // slots of the table
  uint8_t spare;
  uint8_t key2Char;
  uint8_t key2Kind;
};
struct WindowPart {  // 15 offscreen, 16 gwindow
  GraphicsWindow* offscreen;  // 15 only
  GraphicsWindow* graphics;
  RGBColour high;
};
struct PanePart {  // 18 pane
  char* drawText;
  DialogRect inner;  // the pane's area below its rider; top = bottom: none
};
union KindPart {
  ButtonPart button;
  SwitchPart switchItem;
  RadioPart radio;
  CheckPart check;
  NumberPart number;
  HighPart high;
  DragPart drag;
  Drag2Part drag2;
  ListPart list;
  WindowPart window;
  PanePart pane;
  uint8_t bytes[80];
};
static_assert(sizeof(KindPart) == 80, "the kind-specific part is 80 bytes");

union ItemValue {
  double longReal;
  float real;
  int32_t longInt;
  int16_t shortInt;
  uint16_t set;
  bool boolean;
  uint8_t byte;
  uint8_t bytes[8];
};

struct DialogItem {
  ItemKind kind;
  ValueType valueType;
  uint8_t keyChar;
  KeyKind keyKind;  // 0: no key
  bool executable;
  bool defined;
  bool enabled;
  bool noDragMenu;
  char itemName[80];
  char text[80];
  char unit[8];
  int16_t textX;
  int16_t textBaseline;
  int16_t font;
  int16_t size;
  uint8_t style;  // bold 1, italic 2, underline 4, outline 8, shadow 16, condense 32, extend 64
  uint8_t alignment;
  bool inverted;
  uint8_t numberMode;
  uint8_t zeroText;  // 0 number, 1 "Off", 2 or more "---"
  bool highlighted;
  bool anyModifier;
  int16_t length;
  int16_t digits;
  int16_t lineSpacing;
  bool secret;
  uint8_t keyModifiers;
  bool keyFrontOnly;
  bool macro;
  RGBColour backColour;
  bool immediate;
  bool noTracking;
  void* value;  // the client variable; &ownValue when the client gives none
  double scale;  // shown = variable x scale
  ItemValue ownValue;
  double minimum;
  double maximum;
  KindPart part;
  DialogProc executeProc;
  ItemProc loopProc;
  DialogProc updateProc;
  ItemProc drawProc;
  DialogRect rect;
  int32_t helpIndex;
  int16_t paneOwner;
  int16_t groupOwner;
  int16_t highlightFirst;
  int16_t highlightLast;
  int16_t paneNumber;
  int16_t groupNumber;
  uint8_t accessLevel;
  bool hidden;
  bool needsRedraw;
  uint8_t invertPhase;
  bool listChanged;
};

struct DialogRecord {
  char tag[8];  // "DIAL" while open
  int16_t version;
  int16_t itemCount;
  int16_t editItem;
  int16_t lastKeyItem;
  bool open;
  bool showing;
  bool keysToOthers;
  bool configurable;
  bool storable;
  bool packed;
  bool visible;
  bool growable;
  bool done;
  bool shutDown;
  bool frontOnly;
  bool inFront;
  bool active;
  bool needsUpdate;
  uint8_t windowKind;
  GraphicsWindow* window;
  PWindow* systemWindow;
  PRegion* clipRegion;
  Terminal* terminal;
  DialogRecord* previous;
  DialogRecord* next;
  BufferHandle buffer;  // "<name>DialBuffer": item records and list tables
  DialogItem** items;   // the client's vector: entry i is item i, entry 0 the defaults
  ItemQueryProc helpProc;
  ItemProc itemProc;
  DialogProc activateProc;
  DialogProc deactivateProc;
  KeyProc keyBeforeProc;
  KeyProc keyUnprocessedProc;
  KeyProc keyAfterProc;
  DialogProc updateProc;
  ItemQueryProc closeQueryProc;
  ItemQueryProc broadcastProc;
  ItemQueryProc executeQueryProc;
  MacroItem lastValue;
  WindowParameters frame;
  WindowParameters packedFrame;
  char name[80];
  char idName[80];
  int16_t activePane;
};

// ---- slot defaults --------------------------------------------------------------------------

bool ReturnTRUE_ModDialogUt(int32_t argument);
bool ReturnFALSE_ModDialogUt(int32_t argument);
void NoProc_ModDialogUt();
void NoItem_ModDialogUt(int32_t item);
void NoKey_ModDialogUt(uint8_t& kind, uint8_t& character, uint8_t& modifiers);
void NoFilterProc_ModDialogUt(Terminal* terminal, DialogRecord* dialog, uint8_t& kind, uint8_t& character,
                              uint8_t& modifiers, bool wait);
void NoRecordProc_ModDialogUt(DialogRecord* dialog, int32_t item);
bool NoAuditBefore_ModDialogUt(DialogRecord* dialog, int32_t item);  // TRUE
void NoAuditAfter_ModDialogUt(DialogRecord* dialog, int32_t item);

void InitModule_ModDialogUt();

// ---- records ------------------------------------------------------------------------------------

// Clears every field and sets the record defaults (keysToOthers and done
// TRUE, the do-nothing procedures).
void ClearRecord_ModDialogUt(DialogRecord& dialog);
// Prepares the record for building: the dialog buffer with itemCount + 1
// item records, entries 0..itemCount of the item vector pointing at them,
// item 0 holding the defaults. FALSE (record unchanged) when the buffer
// already exists, the dialog is open, the vector is too short for
// itemCount, or no memory is left.
bool InitializeRecord_ModDialogUt(DialogRecord& dialog, DialogItem** items, int32_t itemsHigh, bool configurable,
                                  bool storable, StrIn title, StrIn name, int16_t font, int16_t size,
                                  int32_t itemCount, int32_t left, int32_t bottom, int32_t width, int32_t height,
                                  int16_t version);
// Zeroes item i (0..itemCount) and gives it the item defaults.
void InitializeItemField_ModDialogUt(DialogRecord& dialog, int32_t i, int16_t font, int16_t size);

// ---- items ------------------------------------------------------------------------------------------

void FillTextField_ModDialogUt(DialogRecord& dialog, int32_t i, ItemKind kind, StrIn itemName, bool macro,
                               StrIn text, int32_t left, int32_t bottom, int32_t width, int32_t height);
void FillItemField_ModDialogUt(DialogRecord& dialog, int32_t i, ItemKind kind, StrIn itemName, bool macro,
                               StrIn text, int32_t left, int32_t bottom, int32_t width, int32_t height,
                               int16_t textX, int16_t textBaseline, int16_t size, uint8_t style, uint8_t alignment,
                               bool inverted, uint16_t red, uint16_t green, uint16_t blue);
void FillPaneRect_ModDialogUt(DialogRecord& dialog, int32_t i, int32_t left, int32_t width, int32_t height);
// Kinds 6, 7 and 12: the client string (NIL: the item's own text).
void FillEdittextField_ModDialogUt(DialogRecord& dialog, int32_t i, char* string, int32_t high);
void FillDragField_ModDialogUt(DialogRecord& dialog, int32_t i, StrIn unit, uint8_t numberMode, ValueType valueType,
                               int16_t length, int16_t digits, double step, double minimum, double maximum,
                               double scale, bool fine, uint8_t zeroText);
void SetCommandKey_ModDialogUt(DialogRecord& dialog, int32_t i, KeyKind kind, uint8_t character, uint8_t modifiers,
                               bool anyModifier, bool frontOnly);
void SetListCommandKeys_ModDialogUt(DialogRecord& dialog, int32_t i, KeyKind kind, uint8_t character,
                                    KeyKind kind2, uint8_t character2, uint8_t modifiers, bool anyModifier,
                                    bool frontOnly);
// Binds the item to the client's variable (NIL: the item's own storage)
// and procedures (NIL: do nothing).
void FillProcField_ModDialogUt(DialogRecord& dialog, int32_t i, void* variable, DialogProc executeProc,
                               DialogProc updateProc);
// Bytes that a variable of the value type occupies at least (a string: its
// terminating character; its capacity is the item's length).
int32_t ValueSize_ModDialogUt(ValueType type);
// The same binding for a variable of the given size: a variable smaller than
// the item's value type is refused, FALSE, and the item keeps its own
// storage (its procedures are bound all the same). The value type must be
// set first: by the item's kind when the dialog opens, by the client
// (FillDragField_ModDialogUt) for kinds whose type the client chooses.
bool FillProcFieldSized_ModDialogUt(DialogRecord& dialog, int32_t i, void* variable, std::size_t size,
                                    DialogProc executeProc, DialogProc updateProc);
// A typed variable is bound by its size.
template <typename T>
  requires(!std::is_void_v<T>)
bool FillProcField_ModDialogUt(DialogRecord& dialog, int32_t i, T* variable, DialogProc executeProc,
                               DialogProc updateProc) {
  return FillProcFieldSized_ModDialogUt(dialog, i, static_cast<void*>(variable), sizeof(T), executeProc,
                                        updateProc);
}

// ---- lists (entries numbered from 1) -------------------------------------------------------------------

void CreateMenuList_ModDialogUt(DialogRecord& dialog, int32_t i, StrIn title);
void AddListItem_ModDialogUt(DialogRecord& dialog, int32_t i, StrIn text);
void ChangeListText_ModDialogUt(DialogRecord& dialog, int32_t i, int32_t j, StrIn text);
void EnableItemInList_ModDialogUt(DialogRecord& dialog, int32_t i, int32_t j, bool on);
bool ItemEnabled_ModDialogUt(DialogRecord& dialog, int32_t i, int32_t j);
// Removes entry j from the menu and the entry table; the later entries
// move up, so table and menu keep the same numbering.
void RemoveItemFromList_ModDialogUt(DialogRecord& dialog, int32_t i, int32_t j);
void GetListText_ModDialogUt(DialogRecord& dialog, int32_t i, int32_t j, StrOut text);

// ---- drawing windows, fonts, panes and groups ------------------------------------------------------------

void CreateItemWindow_ModDialogUt(DialogRecord& dialog, int32_t i);
void SetFont_ModDialogUt(GraphicsWindow* window, int16_t font, int16_t size, uint8_t style);
void SetPaneOwner_ModDialogUt(DialogRecord& dialog, int16_t pane, int32_t i);
void SetGroupOwner_ModDialogUt(DialogRecord& dialog, int16_t group, int32_t i);
void SetPaneRange_ModDialogUt(DialogRecord& dialog, int16_t pane, int32_t first, int32_t last);
void SetGroupRange_ModDialogUt(DialogRecord& dialog, int16_t group, int32_t first, int32_t last);

// ---- values ---------------------------------------------------------------------------------------------------

// An item's client variable read as a real by its value type: booleans
// as 1 when the byte is 1, else 0; sets and strings as 0. The variable
// must be there.
double ItemValueAsReal_ModDialogUt(const DialogItem& item);
// Writes a real into an item's client variable by its value type: 32- and
// 64-bit reals as they are, integers rounded and limited to their range
// (RoundLimited_ModDialogUt), booleans TRUE above 0 only when
// writeBooleans is set (otherwise left alone, as are sets and strings).
void SetItemValueFromReal_ModDialogUt(DialogItem& item, double x, bool writeBooleans);
// x rounded half away from zero and limited to [lo, hi]; NaN gives 0.
int64_t RoundLimited_ModDialogUt(double x, int64_t lo, int64_t hi);

void CheckOneValue_ModDialogUt(DialogRecord& dialog, int32_t i);
void CheckAllValues_ModDialogUt(DialogRecord& dialog);
// Parses a typed number (with magnitude prefixes when real), divides it by
// scale and checks it against the range: out of range, it is clamped
// (TRUE) or, with alert, refused after an alert (FALSE). FALSE when the
// text is not a number.
bool CheckNumber_ModDialogUt(StrIn text, double minimum, double maximum, double scale, double& result, bool real,
                             bool alert);

// ---- place -------------------------------------------------------------------------------------------------------

void RepositionItem_ModDialogUt(DialogRecord& dialog, int32_t i, int32_t dx, int32_t dy);
void UpdateWindowPosition_ModDialogUt(DialogRecord& dialog);
void GetDialogPosition_ModDialogUt(DialogRecord& dialog, int32_t& left, int32_t& top, int32_t& width,
                                   int32_t& height);
void SetMaxZoom_ModDialogUt(DialogRecord& dialog, int32_t left, int32_t top, int32_t width, int32_t height,
                            bool scale, bool zoomedFirst);

// ---- small helpers --------------------------------------------------------------------------------------------

int16_t DefaultLineSpacing_ModDialogUt(int16_t size);
// Copies at most min(a, b) - 1 characters (and what fits dst) up to the
// source's end, terminates dst and returns the number copied.
int32_t CopyString_ModDialogUt(StrIn src, StrOut dst, int32_t a, int32_t b);
// The address of the least significant byte of a variable of sizeMinus1 + 1 bytes.
void* LowByteAdr_ModDialogUt(void* address, int32_t sizeMinus1);

// The readable name of a key ("sh-", "com-", "cap-", "op-", "ctr-" and the
// key). FALSE and an empty text for kinds 0, 1 and from 48 on.
bool KeyToString_ModDialogUt(KeyKind kind, uint8_t character, uint8_t modifiers, StrOut text);
