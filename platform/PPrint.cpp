/*
 * Emulates a print system on top of PPdf: a print session writes a PDF to the path in its print
 * settings, one sheet per page, while a page setup dialog, a single printer and a module-wide list
 * of resolutions stand in for the system's. Calls follow the system's order: CreateSession,
 * SessionBeginDocument with settings holding a path, then for each page SessionBeginPage,
 * SessionGetGraphicsContext to draw into a vector port over the PDF page and SessionEndPage, then
 * SessionEndDocument and the Release calls. Failures are recorded as the session's error through
 * Fail, FailNextCall_PPrint makes one named call fail once, and live counts the objects not yet
 * released.
 */
#include "platform/PPrint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/PDraw.h"
#include "platform/PDrawVector.h"
#include "platform/PModal.h"
#include "platform/PPdf.h"

// Holds nothing; the one printer is thePrinter and its resolutions are the module-wide list.
struct PPrinter {
  int32_t unused = 0;
};

struct PPrintSession {
  int32_t error = 0;
  PPdfDoc* pdf = nullptr;  // the open document
  std::string path;        // its file
  // Copied at SessionBeginDocument_PPrint; every page of the document takes its size from this
  // copy.
  PPageFormat format;      // the document's format
  PPort* page = nullptr;   // the open page: a vector port over the PDF page
  // Pages ended since the document began.
  int32_t pages = 0;
};

namespace {

// Sheet sizes in points, 72 to the inch; the first is the default and the fallback for an
// out-of-range index.
const PPaper kPapers[] = {
    {"A4", 595.2756, 841.8898},      {"US Letter", 612, 792}, {"US Legal", 612, 1008},
    {"A3", 841.8898, 1190.5512},     {"A5", 419.5276, 595.2756},
};
constexpr int32_t kPaperCount = int32_t(sizeof(kPapers) / sizeof(kPapers[0]));

PPrinter thePrinter;
// Kept ascending, as SetPrinterResolutions_PPrint sorts it, so the last is the highest.
std::vector<int32_t> resolutions = {72, 150, 300, 600, 1200};

std::string failingCall;
int32_t failingStatus = 0;
int32_t live = 0;  // sessions, page formats and print settings not yet released

// The status of an injected failure of this call (consumed), else 0.
int32_t Injected(const char* call) {
  // A pending failure fires once, on the first call with the matching name, and is then cleared;
  // other calls see no failure.
  if (failingCall.empty() || failingCall != call) return NoError_PPrint;
  failingCall.clear();
  return failingStatus;
}

int32_t Fail(PPrintSession* session, int32_t status) {
  // Records the status as the session's error; NoError and a null session leave the error as it
  // was.
  if (session && status != NoError_PPrint) session->error = status;
  return status;
}

double HighestResolution() { return resolutions.empty() ? 72.0 : double(resolutions.back()); }

// ---- the page setup dialog ------------------------------------------------------

constexpr int16_t kFirstPaperItem = 4;
// Item numbers follow the order items are added: 1 OK, 2 Cancel, 3 the paper label, papers from 4,
// the orientation label, then Portrait and Landscape; with five papers these last two are 10 and
// 11.
int16_t PortraitItem() { return int16_t(kFirstPaperItem + kPaperCount + 1); }
int16_t LandscapeItem() { return int16_t(PortraitItem() + 1); }

PDialogItemSpec Item(int16_t type, int32_t l, int32_t t, int32_t r, int32_t b, const std::string& text,
                     bool enabled) {
  PDialogItemSpec s;
  s.type = type;
  s.rect = MakeRect_PTypes(l, t, r, b);
  s.text = text;
  s.enabled = enabled;
  return s;
}

void DefinePageSetupLayout() {
  PDialogLayout d;
  // The layout is defined once and kept by PModal.
  if (GetDialogLayout_PModal(PageSetupLayout_PPrint, d)) return;
  d.id = PageSetupLayout_PPrint;
  d.name = "Page Setup";
  d.width = 340;
  // The height fits the longer column, papers or the two orientations: with five papers 60 + 110 +
  // 56 = 226.
  int32_t rows = std::max(kPaperCount, 2);
  d.height = 60 + rows * 22 + 56;
  d.items.push_back(Item(Button_PModal, d.width - 100, d.height - 36, d.width - 20, d.height - 16, "OK", true));
  d.items.push_back(Item(Button_PModal, d.width - 194, d.height - 36, d.width - 114, d.height - 16, "Cancel", true));
  d.items.push_back(Item(StaticText_PModal, 20, 16, 160, 32, "Paper:", false));
  for (int32_t i = 0; i < kPaperCount; ++i)
    d.items.push_back(Item(RadioButton_PModal, 30, 40 + i * 22, 170, 58 + i * 22, kPapers[i].name, true));
  d.items.push_back(Item(StaticText_PModal, 180, 16, 320, 32, "Orientation:", false));
  d.items.push_back(Item(RadioButton_PModal, 190, 40, 320, 58, "Portrait", true));
  d.items.push_back(Item(RadioButton_PModal, 190, 62, 320, 80, "Landscape", true));
  d.defaultItem = 1;
  d.cancelItem = 2;
  SetDialogLayout_PModal(d);
}

// The print system tells the user itself when a document could not be
// written (the program only learns that the document failed).
void ReportWriteFailure(const std::string& path) {
  // The layout goes straight to NewDialogFrom_PModal rather than being stored with
  // SetDialogLayout_PModal.
  PDialogLayout d;
  d.id = WriteFailedLayout_PPrint;
  d.name = "Print";
  d.width = 420;
  d.height = 130;
  d.items.push_back(Item(Button_PModal, d.width - 100, d.height - 36, d.width - 20, d.height - 16, "OK", true));
  d.items.push_back(Item(StaticText_PModal, 20, 16, d.width - 20, d.height - 48,
                         "The printed document could not be written: " + path, false));
  d.defaultItem = 1;
  d.cancelItem = 1;
  PDialog* dialog = NewDialogFrom_PModal(d);
  // With no dialog the failure goes unreported; the caller still gets WriteFailed.
  if (!dialog) return;
  ShowDialog_PModal(dialog);
  ModalDialog_PModal(dialog, nullptr);
  DisposeDialog_PModal(dialog);
}

// The radio buttons are kept exclusive here: only the chosen paper and orientation show as on.
void ShowChoice(PDialog* d, int32_t paper, bool landscape) {
  for (int32_t i = 0; i < kPaperCount; ++i)
    SetControlValue_PModal(d, int16_t(kFirstPaperItem + i), i == paper ? 1 : 0);
  SetControlValue_PModal(d, PortraitItem(), landscape ? 0 : 1);
  SetControlValue_PModal(d, LandscapeItem(), landscape ? 1 : 0);
}

}  // namespace

// ---- papers --------------------------------------------------------------------------

int32_t PaperCount_PPrint() { return kPaperCount; }

// An out-of-range index gives the first paper.
const PPaper& Paper_PPrint(int32_t index) { return kPapers[(index >= 0 && index < kPaperCount) ? index : 0]; }

// ---- objects --------------------------------------------------------------------------

int32_t CreateSession_PPrint(PPrintSession*& session) {
  // The output is null first so that it stays null when an injected failure is returned.
  session = nullptr;
  if (int32_t e = Injected("CreateSession")) return e;
  session = new PPrintSession();
  // Every object created counts in live until its Release.
  ++live;
  return NoError_PPrint;
}

int32_t CreatePageFormat_PPrint(PPageFormat*& format) {
  format = nullptr;
  if (int32_t e = Injected("CreatePageFormat")) return e;
  format = new PPageFormat();
  ++live;
  return NoError_PPrint;
}

int32_t CreatePrintSettings_PPrint(PPrintSettings*& settings) {
  settings = nullptr;
  if (int32_t e = Injected("CreatePrintSettings")) return e;
  settings = new PPrintSettings();
  ++live;
  return NoError_PPrint;
}

void Release_PPrint(PPrintSession*& session) {
  if (!session) return;
  // A document still open is ended, and so written, before the session goes.
  if (session->pdf) SessionEndDocument_PPrint(session);
  --live;
  delete session;
  session = nullptr;
}

void Release_PPrint(PPageFormat*& format) {
  // Only a non-null format counts down, matching the count kept at creation.
  if (format) --live;
  delete format;
  format = nullptr;
}

void Release_PPrint(PPrintSettings*& settings) {
  if (settings) --live;
  delete settings;
  settings = nullptr;
}

int32_t SessionError_PPrint(PPrintSession* session) { return session ? session->error : BadArgument_PPrint; }

// ---- formats and settings ---------------------------------------------------------------

int32_t SessionDefaultPageFormat_PPrint(PPrintSession* session, PPageFormat* format) {
  if (!session || !format) return BadArgument_PPrint;
  if (int32_t e = Injected("SessionDefaultPageFormat")) return Fail(session, e);
  *format = PPageFormat{};
  return NoError_PPrint;
}

int32_t SessionValidatePageFormat_PPrint(PPrintSession* session, PPageFormat* format, bool& changed) {
  changed = false;
  if (!session || !format) return BadArgument_PPrint;
  if (int32_t e = Injected("SessionValidatePageFormat")) return Fail(session, e);
  // An out-of-range paper becomes the first paper and reports changed.
  if (format->paper < 0 || format->paper >= kPaperCount) {
    format->paper = 0;
    changed = true;
  }
  double top = HighestResolution();
  for (double* r : {&format->resolution.hRes, &format->resolution.vRes}) {
    // A resolution outside 72 to the printer's highest is pulled to the nearer bound, and NaN or
    // infinity becomes 72; e.g. 2400 with the default list becomes 1200.
    double v = std::isfinite(*r) ? std::clamp(*r, 72.0, top) : 72.0;
    if (v != *r) {
      *r = v;
      changed = true;
    }
  }
  return NoError_PPrint;
}

int32_t SessionDefaultPrintSettings_PPrint(PPrintSession* session, PPrintSettings* settings) {
  if (!session || !settings) return BadArgument_PPrint;
  if (int32_t e = Injected("SessionDefaultPrintSettings")) return Fail(session, e);
  // Default settings have no path, so SessionBeginDocument_PPrint refuses them until a path is
  // set.
  settings->path.clear();
  return NoError_PPrint;
}

int32_t SetResolution_PPrint(PPageFormat* format, const PResolution& resolution) {
  // Written as !(x > 0) so NaN is refused along with zero and negatives.
  if (!format || !(resolution.hRes > 0) || !(resolution.vRes > 0)) return BadArgument_PPrint;
  if (int32_t e = Injected("SetResolution")) return e;
  format->resolution = resolution;
  return NoError_PPrint;
}

void PaperSize_PPrint(const PPageFormat& format, double& width, double& height) {
  const PPaper& p = Paper_PPrint(format.paper);
  // Landscape swaps the sheet's sides.
  width = format.landscape ? p.height : p.width;
  height = format.landscape ? p.width : p.height;
}

PRect PageBounds_PPrint(const PPageFormat& format) {
  double w, h;
  PaperSize_PPrint(format, w, h);
  // Pixels are points times dpi over 72; e.g. A4 at 300 dpi is 2480.3 by 3507.9, rounded to 2480
  // by 3508.
  double hr = format.resolution.hRes > 0 ? format.resolution.hRes : 72.0;
  double vr = format.resolution.vRes > 0 ? format.resolution.vRes : 72.0;
  return MakeRect_PTypes(0, 0, RoundSaturate32_PTypes(w * hr / 72.0), RoundSaturate32_PTypes(h * vr / 72.0));
}

int32_t SessionPageSetupDialog_PPrint(PPrintSession* session, PPageFormat* format, bool& accepted) {
  accepted = false;
  if (!session || !format) return BadArgument_PPrint;
  if (int32_t e = Injected("SessionPageSetupDialog")) return Fail(session, e);
  DefinePageSetupLayout();
  PDialog* d = NewDialog_PModal(PageSetupLayout_PPrint);
  if (!d) return Fail(session, NoMemory_PPrint);
  // The dialog edits copies; format changes only when OK ends it.
  int32_t paper = std::clamp(format->paper, 0, kPaperCount - 1);
  bool landscape = format->landscape;
  ShowChoice(d, paper, landscape);
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, nullptr);
    // OK, Cancel and any nonpositive hit end the loop; only OK accepts.
    if (hit == 1 || hit == 2 || hit <= 0) {
      accepted = hit == 1;
      break;
    }
    // Any other hit updates the choice and redraws the radio buttons.
    if (hit >= kFirstPaperItem && hit < kFirstPaperItem + kPaperCount) paper = hit - kFirstPaperItem;
    if (hit == PortraitItem()) landscape = false;
    if (hit == LandscapeItem()) landscape = true;
    ShowChoice(d, paper, landscape);
  }
  DisposeDialog_PModal(d);
  if (accepted) {
    format->paper = paper;
    format->landscape = landscape;
  }
  return NoError_PPrint;
}

// ---- the printer -------------------------------------------------------------------------

int32_t SessionGetCurrentPrinter_PPrint(PPrintSession* session, PPrinter*& printer) {
  printer = nullptr;
  if (!session) return BadArgument_PPrint;
  if (int32_t e = Injected("SessionGetCurrentPrinter")) return Fail(session, e);
  // Every session shares the one static printer.
  printer = &thePrinter;
  return NoError_PPrint;
}

int32_t PrinterGetResolutionCount_PPrint(PPrinter* printer, uint32_t& count) {
  count = 0;
  if (!printer) return BadArgument_PPrint;
  if (int32_t e = Injected("PrinterGetResolutionCount")) return e;
  count = uint32_t(resolutions.size());
  return NoError_PPrint;
}

int32_t PrinterGetResolution_PPrint(PPrinter* printer, int16_t tag, PResolution& resolution) {
  if (!printer) return BadArgument_PPrint;
  if (int32_t e = Injected("PrinterGetResolution")) return e;
  if (resolutions.empty()) return ResolutionUnknown_PPrint;
  double dpi;
  switch (tag) {
    // The minimum is the list's first entry, the maximum its last; the square maximum is the same,
    // since every resolution here is square.
    case MinResolution_PPrint: dpi = resolutions.front(); break;
    case MaxResolution_PPrint:
    case MaxSquareResolution_PPrint: dpi = resolutions.back(); break;
    default: return BadArgument_PPrint;
  }
  resolution.hRes = resolution.vRes = dpi;
  return NoError_PPrint;
}

void SetPrinterResolutions_PPrint(const std::vector<int32_t>& dotsPerInch) {
  resolutions.clear();
  // Nonpositive values are dropped; an empty list makes resolution queries fail with
  // ResolutionUnknown and leaves 72 as the highest.
  for (int32_t d : dotsPerInch)
    if (d > 0) resolutions.push_back(d);
  std::sort(resolutions.begin(), resolutions.end());
}

// ---- documents and pages ----------------------------------------------------------------------

int32_t SessionBeginDocument_PPrint(PPrintSession* session, PPrintSettings* settings, PPageFormat* format) {
  // A second document on an open session is refused, as are settings without a path; with a null
  // session the status is returned unrecorded.
  if (!session || !settings || !format || session->pdf || settings->path.empty()) return Fail(session, BadArgument_PPrint);
  if (int32_t e = Injected("SessionBeginDocument")) return Fail(session, e);
  double w, h;
  PaperSize_PPrint(*format, w, h);
  // The sheet in points and the format's resolution fix the pixel-to-point mapping for every page
  // of the document.
  PPdfDoc* pdf = Open_PPdf(settings->path, w, h, format->resolution.hRes, format->resolution.vRes, "Galvora");
  if (!pdf) {
    ReportWriteFailure(settings->path);
    return Fail(session, WriteFailed_PPrint);
  }
  session->pdf = pdf;
  session->path = settings->path;
  session->format = *format;
  session->pages = 0;
  // A successful start clears any error left by earlier calls.
  session->error = NoError_PPrint;
  return NoError_PPrint;
}

int32_t SessionBeginPage_PPrint(PPrintSession* session, PPageFormat* format) {
  if (!session || !format || !session->pdf) return Fail(session, BadArgument_PPrint);
  if (int32_t e = Injected("SessionBeginPage")) return Fail(session, e);
  // A page already open is kept and reported as success.
  if (session->page) return NoError_PPrint;
  // The page's pixels at the format's resolution are the port's
  // coordinates; they map onto the sheet's points.
  const PRect bounds = PageBounds_PPrint(session->format);
  PPort* port = NewVectorPort_PDraw(bounds, BeginPage_PPdf(session->pdf));
  if (!port) {
    // The PDF page just begun is ended so that no page stays open without a port; it is not
    // counted in pages.
    EndPage_PPdf(session->pdf);
    return Fail(session, NoMemory_PPrint);
  }
  SetPortName_PDraw(port, "printer page");
  session->page = port;
  return NoError_PPrint;
}

int32_t SessionGetGraphicsContext_PPrint(PPrintSession* session, PPort*& port) {
  port = nullptr;
  if (!session || !session->page) return Fail(session, BadArgument_PPrint);
  if (int32_t e = Injected("SessionGetGraphicsContext")) return Fail(session, e);
  port = session->page;
  return NoError_PPrint;
}

int32_t SessionEndPage_PPrint(PPrintSession* session) {
  if (!session || !session->page) return Fail(session, BadArgument_PPrint);
  // The current port must not be left pointing at the port about to be disposed.
  if (GetPort_PDraw() == session->page) SetPort_PDraw(nullptr);
  DisposePort_PDraw(session->page);
  EndPage_PPdf(session->pdf);
  // The page is written and counted even when an injected failure is returned next.
  ++session->pages;
  if (int32_t e = Injected("SessionEndPage")) return Fail(session, e);
  return NoError_PPrint;
}

int32_t SessionEndDocument_PPrint(PPrintSession* session) {
  if (!session || !session->pdf) return Fail(session, BadArgument_PPrint);
  // An open page is ended first so that its content reaches the document.
  if (session->page) SessionEndPage_PPrint(session);
  // Close_PPdf frees the document and nulls session->pdf whether or not it succeeds, so the
  // document is closed either way.
  const bool ok = Close_PPdf(session->pdf);
  if (!ok) {
    ReportWriteFailure(session->path);
    return Fail(session, WriteFailed_PPrint);
  }
  // An injected failure here is returned only after the file is written.
  if (int32_t e = Injected("SessionEndDocument")) return Fail(session, e);
  return NoError_PPrint;
}

bool DocumentOpen_PPrint(PPrintSession* session) { return session && session->pdf; }

int32_t PagesPrinted_PPrint(PPrintSession* session) { return session ? session->pages : 0; }

void FailNextCall_PPrint(const std::string& call, int32_t status) {
  failingCall = call;
  // An empty name clears any pending failure; only the latest call can be pending.
  failingStatus = call.empty() ? 0 : status;
}

// Nonzero after all releases means some session, page format or print settings was not released.
int32_t LiveObjects_PPrint() { return live; }
