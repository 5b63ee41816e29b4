// The state that the dialog framework shares between its modules (the
// current dialog and item, the event that executes it, the global filter
// and the audit and record hooks, the list of open dialogs, the edit
// buffer) and the mechanics between an item and its client variable:
// the variable as text and back, editing that text in place, storing the
// value of the last changed item, setting up each item when its dialog
// opens, saving the drawing state around calls into other dialogs,
// scaling rectangles by the screen factor, and describing keys.
//
// Procedures that take only an item number act on the current dialog
// (DialogPtr_ModDialog).
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogUt.h"
#include "window/Graphics.h"

// ---- shared state ---------------------------------------------------------------------

// Head of the list of open dialogs; its next is the most recently opened.
extern DialogRecord RootDialog_ModDialogTools;
// Puts an opened dialog first in the list; takes a dialog out of it (a
// dialog not in the list is left as it is, its links cleared).
void LinkDialog_ModDialogTools(DialogRecord* dialog);
void UnlinkDialog_ModDialogTools(DialogRecord* dialog);
extern int32_t ActiveItem_ModDialogTools;  // item being executed in the current dialog
extern uint8_t ActiveKey_ModDialogTools;   // the event that executes it
extern uint8_t ActiveChar_ModDialogTools;
extern uint8_t ActiveModifiers_ModDialogTools;
// 0 none, 1 while an entry is chosen from a pop-up list; others set by
// the drag, pop-up and edit mechanics.
extern uint8_t ActiveSelectionMode_ModDialogTools;
extern int32_t MenuHookItem_ModDialogTools;  // item drawn as hooked by a menu
extern EventFilterProc UserEventFilter_ModDialogTools;  // the application's global filter
// Told of executed and edited items, of a menu selection (-2) and of a
// close (0) while macros are recorded.
extern RecordProc RecordProc_ModDialogTools;
extern AuditBeforeProc AuditBeforeProc_ModDialogTools;  // FALSE blocks the item
extern AuditAfterProc AuditAfterProc_ModDialogTools;
extern uint8_t MinAccessLevel_ModDialogTools;
extern ItemProc DefaultLoopProc_ModDialogTools;  // loopProc of new items
extern char InputString_ModDialogTools[160];    // the text being edited
extern bool ConversionOK_ModDialogTools;         // result of the last text-to-value conversion
// The next stored value is recorded relative to the previous one; the
// second keeps the flag of the last stored value.
extern bool RelativeChange_ModDialogTools;
extern bool WasRelativeChange_ModDialogTools;
extern uint8_t ConfigMode_ModDialogTools;  // item configuration: 0 off, 1 on, 2 and 3 follow caps lock

// Variables of the dialog core that the modules below it read and write;
// the dialog core keeps them here so that those modules can reach them.
extern DialogRecord* DialogPtr_ModDialog;  // the current dialog; never NIL after module start
extern bool WriteAllDialogs_ModDialog;      // every dialog's layout file is written as it opens
extern bool RecordingActive_ModDialog;      // a macro recording is on

// ---- services of other layers ---------------------------------------------------------
// The procedures below are installed by the layers that provide them (the
// item drawing, the line editor of the text layer, the menus, the dialog
// redraw). Until then they do nothing, and an in-place edit ends at once as
// abandoned.

// The drawing procedure of each item kind.
struct ItemDrawProcs {
  ItemProc frameButton;
  ItemProc frameDefaultButton;
  ItemProc radioButton;
  ItemProc checkBox;
  ItemProc multiCheck;
  ItemProc textOnly;
  ItemProc frameText;
  ItemProc frameNumber;
  ItemProc dragItem;
  ItemProc dropShadow;
  ItemProc drawDropShadow;  // frame and shadow only (red while selecting)
  ItemProc listItem;
  ItemProc framedListItem;
  ItemProc windowItem;
  ItemProc paneRider;
};
extern ItemDrawProcs DrawProcs_ModDialogTools;

// What an in-place edit hands to the one-line editor.
struct LineEditRequest {
  DialogRecord* dialog;
  Terminal* terminal;      // the dialog's terminal: the editor reads its keys there
  GraphicsWindow* window;  // the dialog's window
  double x;                // start of the text (window pixels)
  double baseline;
  double width;
  char* text;  // edited in place; starts from an empty view of it
  int32_t high;
  int32_t maxChars;
  DialogRect rect;
  int16_t font;
  int16_t size;
  uint8_t style;
  KeyProc filter;  // sees every key event before the editor acts on it
};
// Edits the text until a key ends the edit (keypad in numeric mode during
// it) and returns that key.
using LineEditProc = void (*)(LineEditRequest& request, uint8_t& endKind, uint8_t& endChar);

// The line editor sits above the dialogs and installs lineEdit from its
// initialiser. The terminal entries start as the terminal's own procedures
// (window/ANSITerm.h); a test may put others in their place.
struct TextLayerProcs {
  LineEditProc lineEdit;
  void (*readAgain)(Terminal* terminal);  // the last event is delivered once more
  void (*setRendition)(Terminal* terminal, int32_t rendition);
  void (*setCursor)(uint8_t shape);  // 0 arrow, 3 edit
  PWindow* (*eventWindow)();         // the window the last event concerned
  PWindow* (*notebookWindow)();
};
extern TextLayerProcs TextLayer_ModDialogTools;

// The menu selection of the running menu command.
using MenuSelectionProc = void (*)(int32_t& menu, int32_t& item, StrOut menuName);
extern MenuSelectionProc MenuSelection_ModDialogTools;

// Redraws a whole dialog.
using DialogRedrawProc = void (*)(DialogRecord* dialog);
extern DialogRedrawProc ForceUpdate_ModDialogTools;

// ---- state save ----------------------------------------------------------------------------

struct DialogState {
  DialogRecord* dialog;     // the current dialog before
  DialogRecord* entered;    // the dialog made current
  GraphicsWindow* window;   // the window drawn into meanwhile
  GraphPortSave port;
  bool portSet;
  int32_t menuHookItem;
  int32_t activeItem;
  uint8_t activeChar;
  uint8_t activeKey;
  uint8_t activeModifiers;
  uint8_t activeSelectionMode;
};

// Sets the defaults of the shared state (once).
void InitModule_ModDialogTools();

// FALSE for NIL or a dialog that is not open; otherwise saves the current
// dialog, the port and the active item state, makes the dialog current and
// starts drawing into its window. Always paired with ResetState, which
// leaves the window alone when the dialog was shut down meanwhile.
bool GetState_ModDialogTools(DialogState& state, DialogRecord* dialog);
void ResetState_ModDialogTools(DialogState& state);
// Calls proc for every open dialog in its drawing state; proc may shut the
// dialog down.
void ForAllDo_ModDialogTools(void (*proc)(DialogRecord* dialog));
// The dialog behind a platform window, NIL when it is none.
DialogRecord* MacWindowToDialogPtr_ModDialogTools(PWindow* window);

// ---- items of the current dialog -------------------------------------------------------------

void InitializeItemProcs_ModDialogTools(int32_t i);
void UpdateItemFont_ModDialogTools(int32_t i);
void SetFontAndGetInfo_ModDialogTools(int32_t i, PFontInfo& info);
void ConvertToString_ModDialogTools(int32_t i);
// Write the item's text from a number by its numberMode; FALSE when the
// zero text ("Off" or "---") was used.
bool ConvertReal_ModDialogTools(int32_t i, double x, int32_t width);
bool DecodeInt32_ModDialogTools(int32_t i, int32_t value, int32_t width);
// Edits the item's text in place and converts it back; FALSE when the
// edit was abandoned (nothing changed).
bool DoEditText_ModDialogTools(int32_t i, DialogRect rect, bool isString, bool shadow);
// TRUE while the user types into a field (DoEditText_ModDialogTools runs).
bool EditingField_ModDialogTools();
void StoreItemValue_ModDialogTools(DialogRecord* dialog, int32_t i, MacroItem& record, bool relative);
void ConditionalUpdate_ModDialogTools(DialogRecord* dialog);
bool SafeHelpProc_ModDialogTools(ItemQueryProc help, int32_t i);
void SafeExecution_ModDialogTools(int32_t i, DialogProc proc);

// ---- places ------------------------------------------------------------------------------------

int32_t TopOrigin_ModDialogTools();
void ScaleRect_ModDialogTools(DialogRect& rect, double factor);
void ScaleCoords_ModDialogTools(DialogRect& rect, double factor, int32_t& origin);
void LocalToGlobal_ModDialogTools(DialogRecord* dialog, int32_t x, int32_t y, int32_t& h, int32_t& v);
void ResizeIcon_ModDialogTools(DialogRecord* dialog, int32_t i, bool active);

// ---- keys ----------------------------------------------------------------------------------------

// The log line of an event; empty for kinds 0 and 1.
void DecodeKey_ModDialogTools(uint8_t kind, uint8_t character, uint8_t modifiers, StrOut text);
void WriteKey_ModDialogTools(uint8_t kind, uint8_t character, uint8_t modifiers);
