// The modal line editor: edits one line of text in place, running its own
// event loop until a key or event ends the edit, and hands the text back.
// Every text field of a dialog (graphics form: drawn into a graphics window
// with a blinking caret, a highlighted selection and caret placement by
// mouse) and every prompt of the editor (terminal form: drawn on the editor
// console with relative cursor moves) is edited here.
//
// Keys come from the terminal Console_EditState; a caller that edits in
// another window sets it to that window's terminal for the call (the
// dialog framework's in-place edit, installed by InitModule_LineEditor,
// does so). Events that belong to someone else (function keys, window
// events, clicks outside the field) end the edit and are pushed back into
// the console, so that the caller's loop receives them next.
//
// Two modes: select-all (the whole text counts as selected: the first typed
// character replaces it; the graphics form highlights it) and cursor mode.
// Every read procedure returns in cursor mode.
//
// A ring of the last ten finished lines is recalled with cursor up and down.
// While an edit runs, Editting_LineEditor is TRUE and the Edit menu's Cut,
// Copy and Paste reach it through DoCut/DoCopy/DoPaste, and Select All
// through DoSelectAll: the request is performed by the next event the edit
// interprets, in place of that event; a request still pending when an edit
// ends is dropped. Command-A, which no menu item takes, selects the whole
// text too and the edit goes on, as in every other text field.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "platform/PTypes.h"
#include "window/GraphBase.h"

// The filter that sees every event (and every idle poll) before the edit
// interprets it; it may change it or consume it (kind 1).
using FilterProc_LineEditorType = void (*)(uint8_t& kind, uint8_t& character, uint8_t& modifiers);

constexpr int32_t kRingSlots_LineEditor = 10;

extern int32_t DisplayLength_LineEditor;  // columns of the terminal form's field; 79
extern bool Editting_LineEditor;          // a read procedure runs
extern FilterProc_LineEditorType FilterProc_LineEditor;  // DummyFilter_LineEditor by default
extern char InputBuffer_LineEditor[256];  // the working text (at most 255 characters)
extern bool Inserting_LineEditor;         // insert (TRUE) or overwrite; kept across edits
// The last event fetched; after an edit, the event that ended it.
extern uint8_t LastKeyCode_LineEditor;
extern uint8_t LastKeyChar_LineEditor;
extern uint8_t LastModifiers_LineEditor;
extern char Stack_LineEditor[kRingSlots_LineEditor][256];  // the history ring
extern int32_t StackIndex_LineEditor;                        // its current slot, 0..9

// Where the editor's prompts take their keys from (the editor's key reader,
// which also learns and plays the learned macro, installs itself here).
// The default waits for the next event of Console_EditState.
using KeySource_LineEditor = void (*)(uint8_t& kind, uint8_t& character, uint8_t& modifiers);
extern KeySource_LineEditor EditorKeySource_LineEditor;

// Defaults of the module (once) and the dialog framework's in-place edit.
void InitModule_LineEditor();

void DummyFilter_LineEditor(uint8_t& kind, uint8_t& character, uint8_t& modifiers);

// Terminal form on Console_EditState at its cursor, in the current mode; at
// most the caller's high bound characters are typed.
void ReadString_LineEditor(StrOut text);
// As ReadString_LineEditor, starting in select-all mode.
void ReadClearString_LineEditor(StrOut text);
// Graphics form: the text starts at (xStart, yStart) on its baseline and
// may take xLength (world coordinates of the window); drawing is clipped to
// clip (the window port's pixels). At most min(maxLength, high bound)
// characters are typed.
void ReadGraphicsString_LineEditor(GraphicsWindow* window, double xStart, double yStart, double xLength,
                                   StrOut text, int32_t maxLength, const PRect& clip);
// As ReadGraphicsString_LineEditor, starting in select-all mode (the
// dialog framework's entry).
void ReadClearGraphicsString_LineEditor(GraphicsWindow* window, double xStart, double yStart, double xLength,
                                        StrOut text, int32_t maxLength, const PRect& clip);
// Terminal form for the editor's prompts: select-all mode, Backspace and
// Delete remove one character, keys from EditorKeySource_LineEditor. A
// mouse or window event (kind 48 or above) ends it at once and leaves the
// caller's text unchanged.
void ReadEditorString_LineEditor(StrOut text);

// Clipboard requests for the running edit (callers test
// Editting_LineEditor first).
void DoPaste_LineEditor();
void DoCut_LineEditor();
void DoCopy_LineEditor();
void DoSelectAll_LineEditor();
