// Printing: the printer settings for text (margins, font, size, wrapping)
// with their settings dialog, the one print job of the run with its page
// format, the page setup and print dialogs, documents whose pages are
// graphics windows drawn with the ordinary graphics calls, and the layout
// of text-line buffers onto pages (lines per page, form feeds, wrapping).
//
// A document is a PDF file (platform/PPrint.h): the print dialog asks for
// the file with the save chooser, unless PrintFolder_Printer names a folder
// to put it in. Page pixels have at most 288 dots per inch; the page
// window's text factor is the resolution divided by 72 (4 at 288 dpi), so
// sizes given in points come out right.
//
// Calling order for graphics pages: NewJob_Printer, StartPage_Printer,
// drawing into PageWindow_Printer (usually into a child window with world
// scaling), NewPage_Printer for each further page, ClosePage_Printer,
// CloseJob_Printer. For text: NewJob_Printer, SetMargins_Printer unless
// MarginsSet_Printer, then PrintRange_Printer or PrintBuffer_Printer with
// the settings' font and size, then CloseJob_Printer.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"
#include "window/GraphBase.h"

// The printer settings for text. Margins are fractions of the page's
// height (top, bottom) or width (left, right).
struct PrinterSettings {
  double topMargin;
  double bottomMargin;
  double leftMargin;
  double rightMargin;
  int32_t textSize;  // points
  int32_t textFont;  // font number
  bool textWrapping;
};

extern PrinterSettings Defaults_Printer;
// TRUE once the margins dialog was confirmed in this run.
extern bool MarginsSet_Printer;
// The status of the printing layer's last failed call (0: none).
extern int32_t Status_Printer;
// A folder for the printed documents: when not empty, the print dialog
// asks nothing and the document becomes the first free "Print<n>.pdf"
// (n from 1) in that folder.
extern char PrintFolder_Printer[256];

// Layouts of the settings dialog: 2003, plus 2 with rows and columns, plus
// 1 with the analysis height. Items: 1 OK, 2 Cancel, 4 and 5 the options,
// 7 text size, 9 the font button, 10 the font's name, 12 left, 14 right,
// 16 top, 18 bottom margin; with rows and columns 20 rows, 22 columns and
// 24 the analysis height; without them the analysis height is item 20.
constexpr int16_t SettingsLayout_Printer = 2003;
// The pop-up menu of fonts in the settings dialog.
constexpr int16_t FontMenu_Printer = 2003;

void InitModule_Printer();
// No job, margins not set, the settings at their initial values.
void Initialize_Printer();

// --- settings --------------------------------------------------------------
// Before each settings dialog and each job the settings are made usable: a
// text size from 1 to 3 becomes 4; a size of 0 or less brings back the
// whole second default set (0.08, 0.08, 0.125, 0.1, size 12, font 22,
// wrapping on).
//
// The margins dialog for text printing; TRUE when confirmed.
bool SetMargins_Printer();
// The settings dialog; TRUE when confirmed. Cancel gives every argument
// back as it was on entry. An option shows only when its label is not
// empty.
bool GetSettings_Printer(bool showRowsAndColumns, bool showAnalysisHeight, StrIn label1, StrIn label2,
                         bool& option1, bool& option2, int32_t& rows, int32_t& columns, int32_t& font,
                         int32_t& size, double& left, double& right, double& top, double& bottom,
                         double& analysisHeight);

// --- jobs and pages ----------------------------------------------------------
// Prepares the job and runs the page setup dialog; the session ends after.
void PageSetupDialog_Printer();
// Prepares the job and runs the print dialog (the page setup dialog first
// when the page is not set up); TRUE when confirmed.
bool NewJob_Printer();
// Opens the document and its first page; the page window takes the pixel
// depth of the given window.
bool StartPage_Printer(GraphicsWindow* window);
// The page window of the open document; NIL without a job or document.
GraphicsWindow* PageWindow_Printer();
// Ends the page and opens the next.
bool NewPage_Printer();
// Ends the page and the document and frees the page window.
void ClosePage_Printer();
// Releases the print settings and the session; the job and its page
// format stay.
void CloseJob_Printer();

// --- text ------------------------------------------------------------------------
// Prints a text-line buffer from (firstLine, firstColumn) up to, not
// including, (lastLine, lastColumn), then ends page, document and job.
void PrintRange_Printer(BufferHandle buffer, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                        int32_t lastColumn, int32_t font, int32_t size);
void PrintBuffer_Printer(BufferHandle buffer, int32_t font, int32_t size);
// Lays out one page of text into the window's pixel rectangle and
// advances line and column; FALSE when nothing was done.
bool PrintPage_Printer(GraphicsWindow* window, BufferHandle buffer, int32_t& line, int32_t& column,
                       int32_t lastLine, int32_t lastColumn, int32_t font, int32_t size);
