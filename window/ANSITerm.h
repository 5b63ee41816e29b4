// The character terminal of a text window: fixed-pitch cells drawn into one
// window, text collected and drawn in runs, a blinking cursor at the write
// position, and lines and characters inserted, deleted, erased and
// scrolled by operations named after the ANSI and DEC VT control functions.
// Written text is drawn literally: it is never scanned for escape
// sequences (control characters are shown as replacement glyphs).
//
// Every text window of the program has one: the Notebook, the editor's
// buffer windows, the key-assignment help window and every dialog, which
// uses its terminal as console and event source (the event side is in
// the second half of this header and in window/ANSIEvents.h).
//
// All procedures take the terminal first and do nothing for NIL (functions
// then give 0 or FALSE). Rows and columns given and returned are 1-based;
// the record keeps them 0-based.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "platform/PEvents.h"
#include "platform/PTypes.h"
#include "window/GraphBase.h"

struct Terminal;
using TerminalProc = void (*)(Terminal* terminal);

// One terminal, a record in the named buffer "ANSITerm.Heap".
struct Terminal {
  char Tag[8];                 // "ANSI" and NULs while alive; first byte 0 once closed
  PWindow* Window;             // the window the terminal draws into
  GraphicsWindow* Descriptor;  // the graphics window it was created for
  TerminalProc UpdateProc;     // called for an update event of the window, or NIL
  TerminalProc ResizeProc;     // called after the window was resized or zoomed, or NIL
  void* ProcData;              // the owner's data for the two procedures
  void* VerticalBar;           // scroll bars made by the scroll-bar module, or NIL
  void* HorizontalBar;
  double ScrollScale;          // scroll-bar value per line (kept by the scroll-bar module)
  PPoint LastEventPoint;       // global mouse point of the last user event delivered here
  PRect TextRect;              // the scroll region on screen
  int16_t FontAscent;
  int16_t FontDescent;
  int16_t FontWidMax;
  int16_t FontLeading;
  char Pending[256];           // written characters not yet drawn
  uint32_t ClickDeadline;      // ticks: an earlier mouse-down may become a double or triple click
  int32_t PendingLength;       // 0..256
  int32_t LineHeight;          // ascent + descent
  int32_t ColumnWidth;         // width of "M"
  int32_t TextMode;            // 0 copy, 4 inverted copy
  int32_t Row;                 // 0-based from the region's first line
  int32_t Column;              // 0-based; -n: the first n characters of the next run lie left of the window
  int32_t Lines;               // whole lines from the region's first line to the bottom of the text area
  int32_t Columns;             // whole columns, at most 255
  int32_t MouseRow;            // 1-based cell of the last mouse event
  int32_t MouseColumn;
  int32_t TextLeft;            // edges of the text area in window coordinates
  int32_t TextRight;
  int32_t TextTop;
  int32_t TextBottom;
  int32_t RegionTop;           // scroll region, 1-based lines
  int32_t RegionBottom;
  int32_t SavedTextTop;        // -1 while no message is shown
  int32_t SavedRow;
  int32_t SavedColumn;
  bool FullRedraw;             // the next complete erase also repaints the window frame
  bool CursorDrawn;            // the cursor image is inverted on screen now
  bool CursorEnabled;          // the cursor is shown while the terminal waits for input
  bool KeypadApplication;      // keypad application (TRUE) or numeric mode
  bool WholeWindow;            // text area = whole port less margins and scroll-bar strips
  // The drawing state the terminal applies to the shared window port
  // before it draws (the port also serves the window's graphics).
  RGBColour ForeColour;
  RGBColour BackColour;
  bool BlackBackPattern;
  int16_t Font;
  int16_t FontSize;
  uint8_t Face;
};

// ---- module variables -------------------------------------------------------------
extern int32_t CursorShape_ANSITerm;           // 2 block, 1 bar
extern bool EnableApplicationMode_ANSITerm;    // a terminal's keypad application mode is honoured
// The mouse-down that produced a KeyWindow event is delivered again, to
// the window it brought forward.
extern bool ProcessingKeyWindow_ANSITerm;
// A click that selects a background window is reported twice: first as
// KeyWindow, then as a click in that window.
extern bool ReportFrontClick_ANSITerm;

constexpr int32_t kScrollBarWidth_ANSITerm = 16;  // room kept for the scroll bars
constexpr uint32_t kCaretTicks_ANSITerm = 32;     // blink period of the cursor

// ---- services of other modules, installed by them -----------------------------------
// The scroll-bar module serves a terminal's bars through these. Until it
// is there, a terminal has no bars and the procedures do nothing.
struct ScrollBarProcs {
  bool (*track)(Terminal* t);             // a mouse-down of the current event on a bar: tracked, TRUE
  void (*show)(Terminal* t, bool show);   // show (in the foreground) or hide both bars
  void (*resize)(Terminal* t);            // fit the bars to the window's size
  void (*drawControls)(Terminal* t);      // redraw the bars after the window was repainted
  void (*redrawHorizontal)(Terminal* t);  // hide and show the horizontal bar again
  int32_t (*leftPosition)(const PRect& r);  // left edge of the horizontal bar in r
};
extern ScrollBarProcs ScrollBars_ANSITerm;

// The menus: a menu-bar click is tracked and its command run; a key with
// the command modifier runs its menu command. Installed by the menu module.
using MenuClickProc_ANSITerm = void (*)(PPoint where);
using MenuKeyProc_ANSITerm = void (*)(uint8_t character);
extern MenuClickProc_ANSITerm MenuClick_ANSITerm;
extern MenuKeyProc_ANSITerm MenuKey_ANSITerm;
// High-level events (quit, open documents) go to the application's
// handlers, installed by the environment; NIL: they are dropped.
using HighLevelProc_ANSITerm = void (*)(const PEvent& e);
extern HighLevelProc_ANSITerm HighLevelEvent_ANSITerm;

// ---- set-up and terminals --------------------------------------------------------------
// Installs the terminal's procedures into the window layer (resize and zoom
// of text windows) and the dialog tools (re-read, rendition, event window,
// Notebook window).
void InitModule_ANSITerm();
// Block cursor, keypad application mode allowed, event state cleared; finds
// or creates "ANSITerm.Heap" (a heap of records). FALSE when a buffer of
// that name has another organisation or cannot be made.
bool Initialize_ANSITerm();
// NIL for a NIL descriptor or when no memory is left. Dialogs and editor
// windows pass wholeWindow TRUE.
Terminal* Create_ANSITerm(bool wholeWindow, GraphicsWindow* descriptor);
void Close_ANSITerm(Terminal* t);
// TRUE for a terminal made by Create_ANSITerm and not closed since; a
// closed terminal's released memory is not read to tell.
bool IsOpen_ANSITerm(const Terminal* t);
// Takes the window's font metrics and size; the region becomes the whole
// window. For the editor's console also the editor's window size.
void SetSize_ANSITerm(Terminal* t);
void GetSize_ANSITerm(Terminal* t, int32_t& lines, int32_t& columns);
void BringToFront_ANSITerm(Terminal* t);

// ---- writing -------------------------------------------------------------------------
void Write_ANSITerm(Terminal* t, StrIn text);
Terminal* Update_ANSITerm(Terminal* t);  // draws the pending run
// 0 normal, 1 highlighted, 2 inverse video.
void SGR_ANSITerm(Terminal* t, int32_t rendition);

// ---- cursor and region ---------------------------------------------------------------
void DECSTBM_ANSITerm(Terminal* t, int32_t top, int32_t bottom);
void CUP_ANSITerm(Terminal* t, int32_t row, int32_t column);
void GetCUP_ANSITerm(Terminal* t, int32_t& row, int32_t& column);
void CUU_ANSITerm(Terminal* t, int32_t n);
void CUD_ANSITerm(Terminal* t, int32_t n);
void CUF_ANSITerm(Terminal* t, int32_t n);
void CUB_ANSITerm(Terminal* t, int32_t n);
void IND_ANSITerm(Terminal* t);
void RI_ANSITerm(Terminal* t);
void NEL_ANSITerm(Terminal* t);

// ---- lines and characters --------------------------------------------------------------
void IL_ANSITerm(Terminal* t, int32_t n);
void DL_ANSITerm(Terminal* t, int32_t n);
void ICH_ANSITerm(Terminal* t, int32_t n);
void DCH_ANSITerm(Terminal* t, int32_t n);
void ECH_ANSITerm(Terminal* t, int32_t n);
void ELb_ANSITerm(Terminal* t);
void ELe_ANSITerm(Terminal* t);
void ELc_ANSITerm(Terminal* t);
void EDb_ANSITerm(Terminal* t);
void EDe_ANSITerm(Terminal* t);
void EDc_ANSITerm(Terminal* t);

// ---- keypad and cursor image -------------------------------------------------------------
void DECKPAM_ANSITerm(Terminal* t);
void DECKPNM_ANSITerm(Terminal* t);
void CursorOn_ANSITerm(Terminal* t);
void CursorOff_ANSITerm(Terminal* t);
void CursorShow_ANSITerm(Terminal* t);
void CursorHide_ANSITerm(Terminal* t);
void InvertCursor_ANSITerm(Terminal* t);
void DoBlinkCursor_ANSITerm(Terminal* t);
void BlinkCursor_ANSITerm(Terminal* t);
void DoCursorHide_ANSITerm(Terminal* t);

// ---- message line ---------------------------------------------------------------------------
void StartMessage_ANSITerm(Terminal* t);
void EndMessage_ANSITerm(Terminal* t);
void ClearMessage_ANSITerm(Terminal* t);

// ---- events (window/ANSIEvents.h has the event variables) ------------------------------------
// The next event for t without waiting (at most one tick); FALSE when there
// is none. Modifier byte: bit 0 command, 1 shift, 2 caps lock, 3 option,
// 4 control.
bool NextEvent_ANSITerm(Terminal* t, uint8_t& kind, uint8_t& character, uint8_t& modifiers);
// Waits for the next event (showing the cursor when it is enabled).
void Input_ANSITerm(Terminal* t, uint8_t& kind, uint8_t& character);
// TRUE when an event worth reading waits, one is to be re-read, or a
// background click is being delivered again.
bool Poll_ANSITerm(Terminal* t);
// The last event is delivered once more by the next read.
void ReadAgain_ANSITerm(Terminal* t);
// Drops the pending event state (unless the last event was an update) and
// every queued platform event.
void Flush_ANSITerm();
// The window of the last event when it was of kind 48 to 58 or 60.
PWindow* ActiveWindow_ANSITerm();
void GetMouseCUP_ANSITerm(Terminal* t, int32_t& row, int32_t& column);
uint8_t KeyDown_ANSITerm();  // the modifier keys held now
void SetEventProcs_ANSITerm(Terminal* t, TerminalProc updateProc, TerminalProc resizeProc, void* data);

// ---- used by the event module -----------------------------------------------------------------
// The live terminal whose record the window's reference value points to.
Terminal* WindowTerminal_ANSITerm(PWindow* w);
// Makes the terminal's window port current with the terminal's state.
void SetPort_ANSITerm(Terminal* t);
