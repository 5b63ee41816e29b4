// The text editor's screen: keeps the editor's console (a Terminal of
// WindowHeight_EditState rows and WindowWidth_EditState columns) in step
// with the edit buffer. It decides which lines and columns are visible,
// shows insertions, deletions and cursor moves with the terminal's row
// insert and delete operations instead of full redraws, keeps a band of
// lines between the cursor and the window's top and bottom rows, shows
// messages and the line/column indicator on the message line, asks for
// text there, and reads the editor's keys (learning them into, or playing
// them from, the learned macro).
//
// The module has no state of its own: it works on the variables of
// window/EditState.h. Text line n shows in screen row n - first line + 1,
// text column k in screen column k - first column. A line longer than the
// visible part shows "|" in the last visible column.
#pragma once
#include <cstdint>

#include "core/Strings.h"

void InitModule_EditDisplay();

// Redraws the text from (fromLine, fromColumn) inclusive to (toLine,
// toColumn) exclusive, clipped to the window, with the selection
// highlighted; then places the cursor.
void Redraw_EditDisplay(int32_t fromLine, int32_t fromColumn, int32_t toLine, int32_t toColumn);
// Redraws every row, places the cursor and updates the scroll bars.
void DrawDisplay_EditDisplay();
// Erases the console, draws every row, shows an active message again and
// marks the window as drawn.
void NewDisplay_EditDisplay();

// Moves the cursor, scrolling the window by the band rule.
void MoveCursor_EditDisplay(int32_t line, int32_t column);
void DoMoveCursor_EditDisplay(int32_t line, int32_t column, int32_t band);
// Brings the cursor into view and updates the scroll bars.
void InsertionPoint_EditDisplay();

// Shows text the caller has just inserted at the cursor; the cursor moves
// to (newLine, newColumn), the position after the inserted text.
void Insert_EditDisplay(int32_t newLine, int32_t newColumn);
// Deletes the text between the cursor and (line, column) from the edit
// buffer and shows the result; the cursor ends at the range's start.
void Delete_EditDisplay(int32_t line, int32_t column);

// Scrolls the window so that firstLine is shown first (limited to the
// text), without moving the cursor. The second argument is not used.
void SetPosition_EditDisplay(int32_t firstLine, int32_t ignored = 0);
// Key kinds 3 (a line up), 4 (a line down), 42 (a page up), 43 (a page
// down); a page is the window height less the band.
void Scroll_EditDisplay(uint8_t kind);
// Places the window around the cursor again.
void ResetCursorPosition_EditDisplay();

// A message on the message line (highlighted) until it is cleared.
void Message_EditDisplay(StrIn text);
void MessageClear_EditDisplay();
// Clears the message line and repairs the text row it may cover.
void RestoreLastLine_EditDisplay();

// Asks for a line of text on the message line after the prompt, starting
// from the answer's text. Hands back the event that ended the input; TRUE
// when that was a key. A mouse or window event is delivered again by the
// next read and leaves the answer unchanged (FALSE).
bool InquireText_EditDisplay(StrIn prompt, StrOut answer, uint8_t& kind, uint8_t& character,
                             uint8_t& modifiers);

// The editor's key source: the next event of the console, recorded into
// the learned macro while learning (keys only, at most 512), or the next
// event of the macro while it executes. When the executing macro is used
// up, execution ends and nothing is delivered (the arguments stay as the
// caller set them).
void InputKey_EditDisplay(uint8_t& kind, uint8_t& character, uint8_t& modifiers);

// The mouse cursor shape for the editor (text cursor over the text, arrow
// elsewhere), set before each key is read. The command interpreter
// installs its procedure; NIL: the shape is left alone.
using CursorProc_EditDisplay = void (*)();
extern CursorProc_EditDisplay SetCursor_EditDisplay;
