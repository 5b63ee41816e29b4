// The Notebook window: the editor window that shows the Notebook's text
// lines (List_Shell), into which the Notebook writer appends every message
// of the program. The module installs the window and its "Notebook" menu,
// handles the window's events (through the editor's command interpreter),
// keeps the view at the end of the text while lines arrive, saves the
// Notebook as a text file, merges text files into it, limits its length,
// clears it, and writes and reads it as an item of a data file.
//
// Notebook text file and data-file item: the lines from the first to the
// last, each followed by the line end of LineEndMode_IOBase (LF, CR or
// CR LF); no header, no trailing marker. Reading takes CR, LF and CR LF.
//
// Closing the window only hides it. Every failure is an alert; a failed
// save, merge or load leaves the Notebook as it was.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "window/GraphBase.h"
#include "window/ModWindow.h"

struct Terminal;

extern GraphicsWindow* Window_TermWindow;  // the Notebook window; NIL until installed
extern Terminal* Terminal_TermWindow;      // its terminal (ListConsole_EditState)
extern bool Visible_TermWindow;
// The Notebook window is the active window reading input (between its
// activation and deactivation).
extern bool InPollLoop_TermWindow;
extern int32_t Menu_TermWindow;            // the "Notebook" menu; 0 until installed
extern int32_t FormatMenu_TermWindow;      // 0 (kept for a format submenu)
extern char FileName_TermWindow[256];      // the file of "Save"; empty until set
extern bool ClearingEnabled_TermWindow;    // "Clear when Saved"
// Item numbers of the Notebook menu; 0 until installed.
extern int32_t iSave_TermWindow;
extern int32_t iSaveAs_TermWindow;
extern int32_t iMerge_TermWindow;
extern int32_t iPrint_TermWindow;
extern int32_t iClearEnable_TermWindow;
extern int32_t iClear_TermWindow;
extern int32_t iLength_TermWindow;
extern int32_t iLineNumbers_TermWindow;
extern int32_t iFont_TermWindow;
extern int32_t iFormat_TermWindow;
extern int32_t iZoomIn_TermWindow;
extern int32_t iZoomOut_TermWindow;
extern int32_t iOpen_TermWindow;

// The initial state (no menu, no window, not visible, not in the poll
// loop), and the Notebook's services of the dialog loop.
void InitModule_TermWindow();
void Shutdown_TermWindow();

// Creates the Notebook window once (window kind 8, at the position given,
// shown or hidden) and makes the Notebook the editor's current buffer,
// scrolled to the end; hides the shell's start-up console.
void Install_TermWindow(const WindowParameters& position, bool visible);
// The "Notebook" menu: 1 Save, 2 Save As..., 3 Merge..., 4 Print..., 5 -,
// 6 Clear when Saved, 7 Clear, 8 Set Length... (maximum), 9 Line Numbers,
// 10 -, 11 Font Size..., [File Format with formatItem], -, Zoom In,
// Zoom Out, [Show Notebook with showItem].
void InstallMenu_TermWindow(bool showItem, bool formatItem);
// The Edit menu (text/EditMenus.h).
void CreateMenu_TermWindow();

// The event procedure of the Notebook window (called by the dialog loop).
void ProcessEvent_TermWindow(uint8_t kind, uint8_t character, uint8_t modifiers);
// Redraws the window when it is shown; scrolled to the end unless it is
// the active window.
void Update_TermWindow();
// "Show Notebook": the window in front, activated, scrolled to the end.
void DoOpen_TermWindow();
void ToFront_TermWindow();
bool IsInFront_TermWindow();
void Close_TermWindow();  // hides the window
// Leaves the poll loop; the line count, which is remembered.
int32_t Deactivate_TermWindow();
// The editor's cursor to the start of the last line (when the editor shows
// the Notebook).
void MoveToEnd_TermWindow();
// TRUE enables every Edit item and gives Copy and Paste their editor
// procedures back; the menu bar is adjusted in any case.
void EnableEditMenus_TermWindow(bool enable);
void UpdateMenu_TermWindow();
void SetTitle_TermWindow(StrIn title);  // up to 31 characters
// "Notebook_" and today's date (09-Apr-2019), when the window exists.
void SetDefaultTitle_TermWindow();
int32_t GetLength_TermWindow();
int32_t GetMaxLength_TermWindow();
void SetMaxLength_TermWindow(int32_t lines);
void SetClearEnable_TermWindow(bool on);
void GetWindowParameters_TermWindow(WindowParameters& position);
// Screen points (times the screen factor); a value of 0 or less keeps the
// present one.
void SetWindowPos_TermWindow(int32_t top, int32_t left, int32_t height, int32_t width);
void ResetFrontWindowPosition_TermWindow();
// A rectangle placed on the main screen from offsets and sizes in screen
// points.
void ClipWindow_TermWindow(PRect& rect, int32_t left, int32_t top, int32_t minRight, int32_t width,
                           int32_t minBottom, int32_t height);
// Replaces the last Notebook line, on screen and in the text.
void ReplaceLastLine_TermWindow(StrIn text);

// Saves the Notebook as a text file; ".txt" is appended to a name without
// extension. TRUE on success (then cleared when "Clear when Saved" is on).
bool StoreNotebook_TermWindow(StrOut name);
void SaveNotebook_TermWindow();
void SaveNotebookAs_TermWindow();
// Reads a text file (lines wrapped at 127 characters) and appends it
// (merge) or puts it in place of the Notebook's text. FALSE when it cannot
// be read; the Notebook is then unchanged.
bool Revert_TermWindow(StrIn name, bool merge);
// The Notebook emptied to the date and time and an empty line.
void ClearNotebook_TermWindow();
// Writes the Notebook at position of an open file; length gets the bytes
// written.
bool AppendNotebook_TermWindow(IOHandle& file, int32_t position, int32_t& length);
// Reads length bytes at position of an open file as the Notebook's text
// (an empty line, then the lines read). The Notebook keeps its text when
// the bytes cannot be read or converted. A length of 0 or less leaves one
// empty line and gives FALSE.
bool LoadNotebook_TermWindow(IOHandle& file, int32_t position, int32_t length);
// Writes lines first to last (from 1), each with its line end; FALSE at
// the first write error.
bool StoreRange_TermWindow(IOHandle& file, int32_t first, int32_t last);
void Print_TermWindow();
// The line editor's filter while the Notebook exists: every event passes
// the program's global event filter as coming from the main loop.
void FilterGlueProc_TermWindow(uint8_t& kind, uint8_t& character, uint8_t& modifiers);
