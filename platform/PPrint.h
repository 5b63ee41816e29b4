// Printing: print sessions, page formats and print settings, the printer's
// resolutions, the page setup dialog, and documents whose pages are drawn
// through an ordinary drawing port (PDraw.h).
//
// The printer is a PDF writer: a document is one PDF file (the path in the
// print settings) at the paper size of the page format, one PDF page per
// page. A page's port is a vector port (PDraw.h) over the whole sheet in
// pixels of the page format's resolution: every drawing call acts on it as
// on a window, but goes into the PDF page as it is drawn, lines and shapes
// as paths and text as real text (glyphs of the same fonts at the same
// positions), so the document stays small, can be searched and its text
// extracted.
//
// Calls return a status: 0 for success, else an error code (see below).
// The order of calls follows a print job: session, page format and print
// settings; page setup dialog; begin document, then per page begin page,
// take the graphics context (the port), draw, end page; end document.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PTypes.h"

struct PPort;
struct PPrintSession;
struct PPrinter;

// Status codes.
enum : int32_t {
  NoError_PPrint = 0,
  BadArgument_PPrint = -50,          // NIL objects, calls out of order, no output file
  WriteFailed_PPrint = -36,          // the document file could not be written
  NoMemory_PPrint = -108,            // the page's port could not be had
  ResolutionUnknown_PPrint = -30873, // the printer cannot tell this resolution
};

// Tags of the resolution query.
enum : int16_t {
  MinResolution_PPrint = 1,        // the bottom of the printer's resolution range
  MaxResolution_PPrint = 2,        // the top of its range
  MaxSquareResolution_PPrint = 3,  // its highest resolution with equal axes
};

struct PResolution {
  double hRes = 72;  // dots per inch
  double vRes = 72;
};

// The sheets the page setup offers: sizes in points (1/72 inch), portrait.
struct PPaper {
  const char* name;
  double width;
  double height;
};
int32_t PaperCount_PPrint();
// The paper of that index; the first one (A4) for an index out of range.
const PPaper& Paper_PPrint(int32_t index);

// The page format: sheet, orientation and the resolution of the page's
// pixels.
struct PPageFormat {
  int32_t paper = 0;
  bool landscape = false;
  PResolution resolution;
};
// What the print dialog settled: the file the document goes to.
struct PPrintSettings {
  std::string path;
};

// --- objects ------------------------------------------------------------------
int32_t CreateSession_PPrint(PPrintSession*& session);
int32_t CreatePageFormat_PPrint(PPageFormat*& format);
int32_t CreatePrintSettings_PPrint(PPrintSettings*& settings);
// Release and forget (NIL after). A session with an open document ends it
// first (the file is finished).
void Release_PPrint(PPrintSession*& session);
void Release_PPrint(PPageFormat*& format);
void Release_PPrint(PPrintSettings*& settings);
// The status of the session's last failed call (0 when none failed).
int32_t SessionError_PPrint(PPrintSession* session);

// --- formats and settings ---------------------------------------------------
// Fills the format with the session's defaults: A4, portrait, 72 dpi.
int32_t SessionDefaultPageFormat_PPrint(PPrintSession* session, PPageFormat* format);
// Brings the format within what the printer offers (a known paper, a
// resolution from 72 dpi to the printer's highest); changed tells whether
// anything had to be altered.
int32_t SessionValidatePageFormat_PPrint(PPrintSession* session, PPageFormat* format, bool& changed);
// Fills the settings with the defaults: no output file yet.
int32_t SessionDefaultPrintSettings_PPrint(PPrintSession* session, PPrintSettings* settings);
int32_t SetResolution_PPrint(PPageFormat* format, const PResolution& resolution);
// The sheet in points, turned for landscape.
void PaperSize_PPrint(const PPageFormat& format, double& width, double& height);
// The page's pixels in the port's local coordinates: (0, 0) at the top
// left of the sheet, the sheet's size times resolution / 72.
PRect PageBounds_PPrint(const PPageFormat& format);

// The page setup dialog: paper and orientation, OK and Cancel (a modal
// dialog of PModal.h, layout 2090: 1 OK, 2 Cancel, 4.. one radio button per
// paper, then Portrait and Landscape). accepted is TRUE for OK, which
// stores the choice in the format.
int32_t SessionPageSetupDialog_PPrint(PPrintSession* session, PPageFormat* format, bool& accepted);
constexpr int16_t PageSetupLayout_PPrint = 2090;

// --- the printer --------------------------------------------------------------------
int32_t SessionGetCurrentPrinter_PPrint(PPrintSession* session, PPrinter*& printer);
int32_t PrinterGetResolutionCount_PPrint(PPrinter* printer, uint32_t& count);
// ResolutionUnknown_PPrint when the printer tells no resolutions.
int32_t PrinterGetResolution_PPrint(PPrinter* printer, int16_t tag, PResolution& resolution);
// The square resolutions (dots per inch) the printer offers, ascending:
// {72, 150, 300, 600, 1200} unless set; an empty list stands for a printer
// that cannot tell its resolutions.
void SetPrinterResolutions_PPrint(const std::vector<int32_t>& dotsPerInch);

// --- documents and pages ------------------------------------------------------------
// Creates the PDF file of settings->path at the format's paper size. When
// the file cannot be made here, or not be written completely when the
// document ends, the print system says so in a dialog of its own (layout
// 2091: "The printed document could not be written: " and the path, OK).
constexpr int16_t WriteFailedLayout_PPrint = 2091;
int32_t SessionBeginDocument_PPrint(PPrintSession* session, PPrintSettings* settings, PPageFormat* format);
// Opens a page (the format must be the document's); a page that is open
// stays open.
int32_t SessionBeginPage_PPrint(PPrintSession* session, PPageFormat* format);
// The open page's drawing port (named "printer page"): a vector port over
// PageBounds_PPrint with the default drawing state; the page starts white.
int32_t SessionGetGraphicsContext_PPrint(PPrintSession* session, PPort*& port);
// Puts the page into the document and disposes of its port.
int32_t SessionEndPage_PPrint(PPrintSession* session);
// Ends an open page, finishes and closes the file; WriteFailed_PPrint when
// the file could not be written completely.
int32_t SessionEndDocument_PPrint(PPrintSession* session);
bool DocumentOpen_PPrint(PPrintSession* session);
int32_t PagesPrinted_PPrint(PPrintSession* session);  // pages ended in the open document

// --- tests --------------------------------------------------------------------------
// The next call of that name (e.g. "CreateSession", "SessionBeginPage")
// fails with the status instead of acting. "" clears it.
void FailNextCall_PPrint(const std::string& call, int32_t status);
// Sessions, page formats and print settings created and not yet released.
int32_t LiveObjects_PPrint();
