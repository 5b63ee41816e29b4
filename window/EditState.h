// The text editor's shared state: the buffer being edited, the window and
// terminal that show it, cursor, selection, view, find string, the three
// undelete stores and the learned macro. The terminal, the Notebook writer,
// the editor's modules, the line editor, printing and the Edit menu read
// and write these variables directly; the shell, the dialog tools and the
// scroll bars read the console variables.
//
// Positions are (line, column) pairs counted from 1; column length + 1 is
// the end of a line, where its line break sits; the cursor may stand one
// line past the last line at column 1. A line holds at most 256
// characters.
//
// Every variable holds zero (NIL, FALSE, empty) until the editor's own
// initialisation sets them.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "window/GraphBase.h"

struct Terminal;

constexpr int32_t kLineCapacity_EditState = 256;  // characters in one line
constexpr int32_t kTraceEntries_EditState = 512;  // key events of the learned macro

// One key event of the learned macro.
struct EditTraceEvent {
  uint8_t modifiers;
  uint8_t kind;
  uint8_t character;
};

extern BufferHandle EditBuffer_EditState;   // the text-line buffer being edited; NIL before the first
extern Terminal* Console_EditState;         // terminal showing the edit buffer
extern GraphicsWindow* Window_EditState;    // the window of that terminal
extern Terminal* ListConsole_EditState;     // the Notebook window's terminal while it exists, else NIL

extern int32_t CursorLine_EditState;
extern int32_t CursorColumn_EditState;
extern int32_t DesiredColumn_EditState;     // the column vertical motion tries to keep
extern bool SelectActive_EditState;
extern int32_t SelectLine_EditState;        // the selection's anchor
extern int32_t SelectColumn_EditState;
extern int32_t FirstLine_EditState;         // first buffer line shown
extern int32_t FirstColumn_EditState;       // columns scrolled out to the left (0 = none)
extern int32_t WindowHeight_EditState;      // text lines of the console
extern int32_t WindowWidth_EditState;       // text columns of the console
extern int32_t WindowBandSize_EditState;    // lines kept between cursor and window edge
extern bool Forward_EditState;              // direction of the directional commands

extern char SearchString_EditState[256];
extern bool DoSearchLine_EditState;         // find takes the find string as a line number
extern bool FixHorizontalTab_EditState;     // TRUE fixed tab stops, FALSE aligned with the line above
extern int32_t TabInterval_EditState;

// Undelete stores: an empty text with the flag set is a deleted line break.
extern char DeletedChar_EditState[2];
extern bool DeletedCharCR_EditState;
extern char DeletedWord_EditState[256];
extern bool DeletedWordCR_EditState;
extern char DeletedLine_EditState[256];
extern bool DeletedLineCR_EditState;        // a line break follows the text

extern bool MessageActive_EditState;        // a message shows on the window's last line
extern char MessageText_EditState[256];
extern bool ShowLineNumbers_EditState;
extern bool Scrolled_EditState;             // the view was scrolled away from the cursor

// The learned macro.
extern EditTraceEvent TraceData_EditState[kTraceEntries_EditState];
extern int32_t TraceEntry_EditState;        // next entry to record or play
extern int32_t TraceLimit_EditState;        // entries of the learned macro
extern uint8_t TraceState_EditState;        // 0 idle, 1 executing, 2 learning

void InitModule_EditState();
