// The dialog core: turns a client's DialogRecord into a window and runs it.
//
// - Dialog windows: opening a record as a window, the list of open
//   dialogs and the current one, showing, hiding, packing to a title bar,
//   front-only dialogs, the user's close and the final shutdown, broadcast
//   messages, and the processing of each event the event loop hands to a
//   dialog (window events here, clicks and command keys passed on to the
//   items).
// - Items: which item a click or a command key means, tracking a pressed
//   button, toggling, editing a value as text, dragging a value with the
//   mouse, and the execution rules of every item kind; moving and resizing
//   items with the mouse in configuration mode.
// - Macros: the hooks that tell the recorder what the user did, the value
//   an item had before its last change, and the playback of recorded steps
//   onto items.
// - What a dialog shows: the text of an item with its font, colours,
//   alignment, line breaks and highlighted range; the inverted look of
//   pressed buttons; erasing, clearing and hiding of single items; the
//   refresh of one item's value or of all values; the full redraw of a
//   dialog with its panes; and whether an item or a point can be seen.
//
// A client opens its dialog in one order: Initialize_ModDialog with its
// item-building procedure; then FillProcField_ModDialogUt for the items and
// SetProcs_ModDialog; StoreAndAlert_ModDialog; CheckAllValues_ModDialogUt;
// then, to see it at once, Show_ModDialog and Update_ModDialog.
//
// The item drawing procedures (ModDialogIcons) draw their texts through
// DrawNewText_ModDialog; clients call UpdateItem_ModDialog after changing a
// variable and Update_ModDialog after changing a dialog.
//
// The shared variables of the dialog core (DialogPtr_ModDialog,
// WriteAllDialogs_ModDialog, RecordingActive_ModDialog) are defined in
// ModDialogTools so that the modules below the core can reach them.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PTypes.h"

// A procedure called for one item of the current dialog with a flag.
using ItemFlagProc = void (*)(int32_t item, bool flag);

// The item configuration dialog for item of dialog (0: the dialog as a
// whole), opened by a configuration click; otherUpdate serves update events
// of other windows meanwhile. Installed by the item configuration module;
// until then a configuration click does nothing.
using ConfigureItemProc = void (*)(DialogRecord* dialog, int32_t item, DialogProc otherUpdate);
extern ConfigureItemProc ConfigureItem_ModDialog;

// ---- module variables ------------------------------------------------------------------

// TRUE ends mouse selections and drags at once.
extern bool AbortAction_ModDialog;
// Tick count up to which a further mouse-down counts as a double click.
extern uint32_t MouseDoubleTime_2;
// The item last executed or edited (clients read it and reset it to 0).
extern int32_t LastSelectedItem_ModDialog;
// The selection mode at the end of the last execution (2: a popup was
// closed without a choice).
extern uint8_t LastSelectionMode_ModDialog;

// Once: runs the initialisers of the modules used here, installs
// ForceUpdate_ModDialog as the framework's flush procedure, sets the start
// values of the dialog core and of the shared framework state, clears the
// root record, initialises the popup menus and reads the tell-tale switches
// "CombinedNames.On" and "WriteAllDialogs.On".
void InitModule_ModDialog();

// ---- opening and closing ---------------------------------------------------------------

// Stores the eleven procedure slots of the record, in this order.
void SetProcs_ModDialog(DialogRecord* dialog, ItemQueryProc help, ItemProc item, DialogProc activate,
                        DialogProc deactivate, KeyProc keyBefore, KeyProc keyUnprocessed, KeyProc keyAfter,
                        DialogProc update, ItemQueryProc closeQuery, ItemQueryProc broadcast,
                        ItemQueryProc executeQuery);
// Opens the dialog: fillProc builds the record, its ".dia" file is loaded
// when loadDia (fillProc runs again when that fails), secondProc follows;
// then the window (windowKind 1, 2: no size box; 3: modal frame; others:
// size and zoom boxes), its terminal and the items are set up and the
// dialog joins the list. A record that is already open gets no second
// window (TRUE). FALSE, with everything released, when the window cannot
// be made.
bool Initialize_ModDialog(DialogRecord* dialog, uint8_t windowKind, DialogProc fillProc, DialogProc secondProc,
                          bool loadDia, bool closeBox, bool inFront, bool visible, bool frontOnly, StrIn idName);
// Closes the dialog for good and clears its record (nothing when it is not
// open); the current dialog becomes the newest open one, or the root.
void Shutdown_ModDialog(DialogRecord* dialog);
// The user's close: TRUE when the dialog's close query agreed (the client
// hides the window there); the dialog stays open.
bool Close_ModDialog(DialogRecord* dialog);
// compact: dst = src without blanks, ":", ";" and "_" (at most 79
// characters); TRUE when src was not empty. Otherwise: TRUE when src holds
// no blank and no quote (dst is not written).
bool MakeDialogName_ModDialog(StrOut dst, StrIn src, bool compact);
// Writes DiaFilesPath_IODialog + name + ".dia" while every dialog is to be
// written (WriteAllDialogs_ModDialog); "Error storing: " alert on failure.
void StoreAndAlert_ModDialog(DialogRecord* dialog, StrIn name);

// ---- window state ------------------------------------------------------------------------

void Show_ModDialog(DialogRecord* dialog);
void Hide_ModDialog(DialogRecord* dialog);
// Unpacks and brings the dialog forward; behind the front window while that
// is a visible front-only dialog (unless this one is front-only too).
// Always TRUE.
bool BringToFront_ModDialog(DialogRecord* dialog);
void Clear_ModDialog(DialogRecord* dialog);
// Packs the window to a title bar 136 pixels wide, and back.
void Iconize_ModDialog(DialogRecord* dialog);
void Unpack_ModDialog(DialogRecord* dialog);
// Gives the window the frame its packed flag asks for.
void SetPackState_ModDialog(DialogRecord* dialog);
void SetTitle_ModDialog(DialogRecord* dialog, StrIn text);
// The window's place in pixels; all 0 for a dialog that is not open.
void GetWindowPos_ModDialog(DialogRecord* dialog, int32_t& top, int32_t& left, int32_t& height, int32_t& width);
// Values in design units; each applies only when above 0.
void SetWindowPos_ModDialog(DialogRecord* dialog, int32_t top, int32_t left, int32_t height, int32_t width);
// The record of the front window; TRUE when it is an open dialog.
bool FrontDialog_ModDialog(DialogRecord*& dialog);
// TRUE when the front window is an open front-only dialog.
bool IsFrontOnly_ModDialog();

// ---- events and messages -------------------------------------------------------------------

// Processes one event (key kind, character, modifier byte) for the dialog;
// otherUpdate (NIL: none) serves update events of other windows. TRUE when
// processed.
bool Process_ModDialog(DialogRecord* dialog, uint8_t kind, uint8_t character, uint8_t modifiers,
                       DialogProc otherUpdate);
// Offers the message to every open dialog, newest first; TRUE when one of
// them stopped it.
bool DoBroadcast_ModDialog(int32_t message);
// Calls the installed global filter with dialog current and its window the
// drawing port (saved and restored where possible). A null event (kind 0)
// keeps the periodic tasks running during long mouse actions.
void GlobalEventFilter_ModDialog(Terminal* terminal, DialogRecord* dialog, uint8_t& kind, uint8_t& character,
                                 uint8_t& modifiers, bool fromMainLoop);

// ---- items: selection and execution --------------------------------------------------------

// Runs the item's execute procedure as if chosen: no value change, no macro
// check, no recording.
void Execute_ModDialog(DialogRecord* dialog, int32_t item);
// Edits item of the current dialog as text in place; an accepted edit runs
// the item and is recorded.
void EditText_ModDialog(int32_t item);
// The item being executed when dialog is the current dialog, otherwise 0.
int32_t GetActiveItem_ModDialog(DialogRecord* dialog);
// The event that started the running execution (48 click, 49 double click,
// 0 a programmatic one).
void GetActiveKey_ModDialog(uint8_t& kind, uint8_t& character, uint8_t& modifiers);
// 0 idle, 1 dragging or popup open, 2 popup closed without a choice,
// 3 executing.
uint8_t GetSelectionMode_ModDialog();
// TRUE while the popup menu of a list of the current dialog is open.
bool SelectingFromList_ModDialog();
// The modifier keys held now (bits of the modifier byte).
uint8_t KeyDown_ModDialog();
// TRUE when the event is the item's command key and the item executable.
bool CommandKeyMatches_ModDialog(DialogRecord* dialog, int32_t item, uint8_t kind, uint8_t character,
                                 uint8_t modifiers);

// ---- items: dragging values and moving items (current dialog) -------------------------------

// One value drag from mouse-down to release: the vertical item (and the
// horizontal one, when not 0) follows the mouse; item is the item pressed.
void DragMenu_62(int32_t item, int32_t horizontalItem, int32_t verticalItem);
// Changes the value of a drag item by delta pixels of mouse movement;
// accumulated keeps the pixels that did not yet make a whole step.
void IncrementItemValue_57(int32_t item, int16_t& accumulated, int32_t delta);
// Moves (or, pressed at its bottom-right grip, resizes) the item with the
// mouse; withContents moves the items lying inside it along.
void DragItem_70(int32_t item, PPoint& point, bool withContents);
// Completes a move of item by dx, dy (mark, inner rectangle, drawing
// windows) and tells the client through the dialog's itemProc.
void SetNewItemSize_69(int32_t item, int32_t dx, int32_t dy);

// ---- macros ------------------------------------------------------------------------------------

// Fills record with the item's value, key and the dialog's name.
void StoreItemValue_ModDialog(DialogRecord* dialog, int32_t item, MacroItem& record, bool relative);
// Applies one recorded step to the dialog as if the user had acted;
// execute FALSE changes values without running anything.
void PlaybackItem_ModDialog(DialogRecord* dialog, const MacroItem& record, bool execute);
// Applies records 0..high with execution, up to the first with item 0.
void Playback_ModDialog(DialogRecord* dialog, const MacroItem* records, int32_t high);
// Puts back the value an item had before its last change.
void RestoreLastValue_ModDialog(DialogRecord* dialog);

// ---- display ----------------------------------------------------------------------------------

// Draws the text of item of the current dialog, moved right by xShift
// pixels, into the current port (the dialog's window): the item's area is
// erased in its colour first, a disabled item is greyed.
void DrawNewText_ModDialog(int32_t item, int32_t xShift);

// Refreshes one item's value on the screen, whatever its kind.
void UpdateItem_ModDialog(DialogRecord* dialog, int32_t item);
// Refreshes the values of every item of a value-bearing kind (switches,
// marks, framed fields, drags, edit texts and lists).
void UpdateValues_ModDialog(DialogRecord* dialog);
// Redraws the whole dialog; the window is cleared first only when its
// colour is not (nearly) white.
void Update_ModDialog(DialogRecord* dialog);
// Flushes the dialog's window to the screen when the dialog is open and
// showing, and clears its needsUpdate.
void ForceUpdate_ModDialog(DialogRecord* dialog);

// Toggles the inverted look of an item.
void InvertItem_ModDialog(DialogRecord* dialog, int32_t item);
// Erases an item with its own back colour.
void ClearItem_ModDialog(DialogRecord* dialog, int32_t item);
// Erases an item with the dialog's back colour; the item stays defined.
void HideItem_ModDialog(DialogRecord* dialog, int32_t item);
// Erases an item with colour so that a client can draw into it; only for a
// showing dialog and an item in 1..itemCount.
void PaintItem_ModDialog(DialogRecord* dialog, int32_t item, const RGBColour& colour);

// An item is visible when it is defined, not hidden, its right edge lies
// right of 0, and, while the dialog has an active pane, it belongs to no
// pane or to the active one.
bool IsVisible_ModDialog(DialogRecord* dialog, int32_t item);
// TRUE when the item (0: the whole window content) of a visible dialog
// drawing to the screen meets the visible part of its window.
bool ItemFullyVisible_ModDialog(DialogRecord* dialog, int32_t item);
// Converts a screen point to window coordinates and tells whether it lies
// in the window's visible part; FALSE without conversion when the dialog
// is not visible.
bool PointVisible_ModDialog(DialogRecord* dialog, PPoint globalPoint, PPoint& localPoint);

// Makes the pane of item the active one and redraws the dialog erased.
void SetActivePane_ModDialog(DialogRecord* dialog, int32_t item);

// Call proc(item, flag) for one item, or for every item from the last down
// to 1, with the dialog current and its window the drawing port; nothing
// for a dialog that is not open or an item outside 1..itemCount.
void ForOneDo_ModDialog(DialogRecord* dialog, int32_t item, ItemFlagProc proc, bool flag);
void ForAllDo_ModDialog(DialogRecord* dialog, ItemFlagProc proc, bool flag);
