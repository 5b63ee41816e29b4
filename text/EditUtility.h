// Editor buffers and buffer windows: binds text-line buffers to windows
// with a terminal, keeps each buffer's own cursor, selection and view in
// the buffer's tag field (so switching buffers restores them), and offers
// the primitives the editor's commands are built from: the ordered
// selection, character, word and find motion, inserting strings and line
// breaks, and copying text between buffers.
//
// Windows are never recognised by a stored pointer. Every window made here
// is entered in a registry under a number that is never reused; a buffer's
// record holds that number, and a window counts as the buffer's only while
// the registry finds it alive (the platform window with the same identity,
// its terminal still the one made with it).
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "platform/PScreen.h"
#include "window/GraphBase.h"
#include "window/ModWindow.h"

struct Terminal;

// The state the editor keeps for one buffer, in the buffer's tag field. A
// buffer never given a window reads as all zeros.
struct BufferWindowState {
  uint64_t systemWindow;        // registry number of the buffer's window; 0: none
  uint64_t window;              // the same number for the program window
  char signature[8];            // "EDIT" and NULs while the window exists; first byte 0 after
  uint64_t terminal;            // registry number of the window's terminal
  WindowParameters parameters;  // place, font and size; top 0: never set
  int32_t cursorLine;
  int32_t cursorColumn;
  int32_t desiredColumn;
  int32_t selectLine;
  int32_t selectColumn;
  int32_t firstLine;            // 0: the buffer was never shown
  int32_t firstColumn;
  int32_t windowHeight;
  int32_t windowWidth;
  int32_t bandSize;
  uint8_t selectActive;
};
static_assert(sizeof(BufferWindowState) <= 128, "must fit the buffer's tag field");

// Default place and font of new buffer windows: (46, 20, 472, 536), the
// Courier font, size 10.
extern WindowParameters DefaultWindowDescr_EditUtility;

void InitModule_EditUtility();
void Initialize_EditUtility();

// The selection in text order (anchor first when both are equal).
void GetSelectRange_EditUtility(int32_t& startLine, int32_t& startColumn, int32_t& endLine, int32_t& endColumn);

// ---- buffer state ------------------------------------------------------------------------
// Stores the edit state into the edit buffer's record.
void SaveEditState_EditUtility();
// Makes the buffer the edit buffer (its saved state, its window or the
// console), with a full redraw, scrolled to the end, brought to the front.
void SetupBuffer_EditUtility(BufferHandle buffer, bool redisplay, bool toEnd, bool toFront);
// Redraws the buffer's window without changing the edit buffer.
void UpdateBuffer_EditUtility(BufferHandle buffer, bool toEnd);
bool BufferWindowIsOpen_EditUtility(BufferHandle buffer);
// The first line the buffer's window shows and its height in lines (the
// live state for the edit buffer, the saved one for any other).
void GetView_EditUtility(BufferHandle buffer, int32_t& firstLine, int32_t& height);
// The window's present place into the record; FALSE without a window.
bool SaveBufferState_EditUtility(BufferHandle buffer);
void SaveWindowSize_EditUtility(BufferHandle buffer, const WindowParameters& parameters);
// 1 for "Command", 2 for "List", 0 otherwise.
int32_t BufferKind_EditUtility(StrIn name);

// ---- buffer windows ------------------------------------------------------------------------
bool CreateBufferWindow_EditUtility(BufferHandle buffer, const WindowParameters& parameters, int16_t windowKind,
                                    bool usePlacement, bool inFront, bool visible);
bool OpenBufferWindow_EditUtility(BufferHandle buffer, bool inFront);
// A window (from the numbered template when resourceId > 0) and its
// terminal for the buffer, not recorded in the buffer (the console).
bool CreateEditTerminal_EditUtility(BufferHandle buffer, int16_t resourceId, WindowParameters& parameters,
                                    int16_t windowKind, bool inFront, bool goAway, bool visible,
                                    GraphicsWindow*& window, Terminal*& terminal);
bool CloseBufferWindow_EditUtility(BufferHandle buffer);
void ActivateWindow_EditUtility(PWindow* systemWindow, bool active);
bool BringToFront_EditUtility(PWindow* systemWindow);
// Closes the front window when it shows a buffer; that buffer, else NIL.
BufferHandle CloseFrontWindow_EditUtility();
// Redraws the window when it shows a buffer; FALSE otherwise.
bool UpdateMacWindow_EditUtility(PWindow* systemWindow);
void ZoomBufferWindow_EditUtility(BufferHandle buffer, bool zoomOut);
// The buffer a window shows, NIL when it shows none.
BufferHandle WindowBuffer_EditUtility(PWindow* systemWindow);

// ---- primitives on the edit buffer -------------------------------------------------------------
void CharsForward_EditUtility(int32_t count, int32_t& line, int32_t& column);
void CharsBackward_EditUtility(int32_t count, int32_t& line, int32_t& column);
void WordsForward_EditUtility(int32_t count, int32_t& line, int32_t& column, int32_t& stepStart);
void WordsBackward_EditUtility(int32_t count, int32_t& line, int32_t& column, int32_t& stepEnd);
// Finds the text from the cursor in the current direction (exact, no
// wrap-around) and moves the cursor to the occurrence.
bool FindString_EditUtility(StrIn text);
// The text is not empty and its first occurrence at or after the cursor on
// the cursor line starts at the cursor.
bool AtString_EditUtility(StrIn text);
// Count copies of the text into the cursor line (as many as fit in 256
// characters); the position after them.
void InsertString_EditUtility(int32_t count, StrIn text, int32_t& line, int32_t& column);
// Count copies of the text, each followed by a line break; the position
// for the cursor.
void InsertLine_EditUtility(int32_t count, StrIn text, int32_t& line, int32_t& column);
// All lines of another text-line buffer at the cursor; the cursor moves
// behind them. Nothing changes when the lines cannot be inserted.
void BufferRead_EditUtility(BufferHandle source);
// Appends a range of the edit buffer to another buffer, one line per line
// of the range (a range ending at column 1 ends with an empty line).
void BufferWrite_EditUtility(BufferHandle target, int32_t fromLine, int32_t fromColumn, int32_t toLine,
                             int32_t toColumn);
