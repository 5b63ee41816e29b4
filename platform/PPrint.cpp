#include "platform/PPrint.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/PDraw.h"
#include "platform/PModal.h"

// One piece of text of the open page, kept until the page ends.
struct PrintedText {
  std::string utf8;
  int16_t font = 0, size = 12;
  uint8_t face = 0;
  PPoint start;
  RGBColour ink;
  std::vector<PRect> clip;
};

struct PPrinter {
  int32_t unused = 0;
};

struct PPrintSession {
  int32_t error = 0;
  cairo_surface_t* pdf = nullptr;  // the open document
  std::string path;                // its file
  PPageFormat format;              // the document's format
  PPort* page = nullptr;           // the open page
  std::vector<PrintedText> texts;
  int32_t pages = 0;
};

namespace {

const PPaper kPapers[] = {
    {"A4", 595.2756, 841.8898},      {"US Letter", 612, 792}, {"US Legal", 612, 1008},
    {"A3", 841.8898, 1190.5512},     {"A5", 419.5276, 595.2756},
};
constexpr int32_t kPaperCount = int32_t(sizeof(kPapers) / sizeof(kPapers[0]));

PPrinter thePrinter;
std::vector<int32_t> resolutions = {72, 150, 300, 600, 1200};

std::string failingCall;
int32_t failingStatus = 0;

// The status of an injected failure of this call (consumed), else 0.
int32_t Injected(const char* call) {
  if (failingCall.empty() || failingCall != call) return NoError_PPrint;
  failingCall.clear();
  return failingStatus;
}

int32_t Fail(PPrintSession* session, int32_t status) {
  if (session && status != NoError_PPrint) session->error = status;
  return status;
}

double HighestResolution() { return resolutions.empty() ? 72.0 : double(resolutions.back()); }

void KeepText(void* context, const PDrawOp& op, const RGBColour& ink, const std::vector<PRect>& clip) {
  auto* s = static_cast<PPrintSession*>(context);
  PrintedText t;
  t.utf8 = ToUTF8_PDraw(op.text.data(), int32_t(op.text.size()));
  t.font = op.font;
  t.size = op.size;
  t.face = op.face;
  t.start = op.from;
  t.ink = ink;
  t.clip = clip;
  s->texts.push_back(std::move(t));
}

// The smallest rectangle of the image that holds anything but white;
// empty when the page is blank.
PRect InkBounds(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int32_t w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  int32_t stride = cairo_image_surface_get_stride(image);
  int32_t left = w, right = 0, top = h, bottom = 0;
  for (int32_t y = 0; data && y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    int32_t x0 = 0;
    while (x0 < w && (row[x0] & 0x00FFFFFFu) == 0x00FFFFFFu) ++x0;
    if (x0 == w) continue;
    int32_t x1 = w;
    while ((row[x1 - 1] & 0x00FFFFFFu) == 0x00FFFFFFu) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (left >= right || top >= bottom) return PRect{};
  return MakeRect_PTypes(left, top, right, bottom);
}

// Places the inked part of the page image, then the page's text.
void RenderPage(PPrintSession* s) {
  cairo_t* cr = cairo_create(s->pdf);
  const PResolution& res = s->format.resolution;
  cairo_scale(cr, 72.0 / res.hRes, 72.0 / res.vRes);
  auto* image = static_cast<cairo_surface_t*>(Surface_PDraw(s->page));
  PRect bounds = GetPortBounds_PDraw(s->page);
  PRect ink = image ? InkBounds(image) : PRect{};
  if (!EmptyRect_PTypes(ink)) {
    int32_t w = ink.right - ink.left, h = ink.bottom - ink.top;
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(part) == CAIRO_STATUS_SUCCESS) {
      const unsigned char* from = cairo_image_surface_get_data(image);
      int32_t fromStride = cairo_image_surface_get_stride(image);
      cairo_surface_flush(part);
      unsigned char* to = cairo_image_surface_get_data(part);
      int32_t toStride = cairo_image_surface_get_stride(part);
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(to + size_t(y) * toStride, from + size_t(y + ink.top) * fromStride + size_t(ink.left) * 4,
                    size_t(w) * 4);
      cairo_surface_mark_dirty(part);
      cairo_save(cr);
      cairo_translate(cr, ink.left - bounds.left, ink.top - bounds.top);
      cairo_set_source_surface(cr, part, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    cairo_surface_destroy(part);
  }
  cairo_translate(cr, -bounds.left, -bounds.top);
  for (const PrintedText& t : s->texts) {
    if (t.utf8.empty() || t.clip.empty()) continue;
    auto* sf = static_cast<cairo_scaled_font_t*>(ScaledFont_PDraw(t.font, t.size, t.face));
    if (!sf || cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) continue;
    // Glyph positions from the same font the page measured with, so the
    // text stands exactly where the layout put it.
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(sf, t.start.h, t.start.v, t.utf8.c_str(), int(t.utf8.size()), &glyphs,
                                         &glyphCount, &clusters, &clusterCount, &flags) != CAIRO_STATUS_SUCCESS)
      continue;
    cairo_save(cr);
    for (const PRect& c : t.clip) cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
    cairo_clip(cr);
    cairo_matrix_t m;
    cairo_scaled_font_get_font_matrix(sf, &m);
    cairo_set_font_face(cr, cairo_scaled_font_get_font_face(sf));
    cairo_set_font_matrix(cr, &m);
    cairo_set_source_rgb(cr, t.ink.red / 65535.0, t.ink.green / 65535.0, t.ink.blue / 65535.0);
    cairo_show_text_glyphs(cr, t.utf8.c_str(), int(t.utf8.size()), glyphs, glyphCount, clusters, clusterCount, flags);
    cairo_restore(cr);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
  }
  cairo_destroy(cr);
  cairo_surface_show_page(s->pdf);
}

// ---- the page setup dialog ------------------------------------------------------

constexpr int16_t kFirstPaperItem = 4;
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
  if (GetDialogLayout_PModal(PageSetupLayout_PPrint, d)) return;
  d.id = PageSetupLayout_PPrint;
  d.name = "Page Setup";
  d.width = 340;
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
  if (!dialog) return;
  ShowDialog_PModal(dialog);
  ModalDialog_PModal(dialog, nullptr);
  DisposeDialog_PModal(dialog);
}

void ShowChoice(PDialog* d, int32_t paper, bool landscape) {
  for (int32_t i = 0; i < kPaperCount; ++i)
    SetControlValue_PModal(d, int16_t(kFirstPaperItem + i), i == paper ? 1 : 0);
  SetControlValue_PModal(d, PortraitItem(), landscape ? 0 : 1);
  SetControlValue_PModal(d, LandscapeItem(), landscape ? 1 : 0);
}

}  // namespace

// ---- papers --------------------------------------------------------------------------

int32_t PaperCount_PPrint() { return kPaperCount; }

const PPaper& Paper_PPrint(int32_t index) { return kPapers[(index >= 0 && index < kPaperCount) ? index : 0]; }

// ---- objects --------------------------------------------------------------------------

int32_t CreateSession_PPrint(PPrintSession*& session) {
  session = nullptr;
  if (int32_t e = Injected("CreateSession")) return e;
  session = new PPrintSession();
  return NoError_PPrint;
}

int32_t CreatePageFormat_PPrint(PPageFormat*& format) {
  format = nullptr;
  if (int32_t e = Injected("CreatePageFormat")) return e;
  format = new PPageFormat();
  return NoError_PPrint;
}

int32_t CreatePrintSettings_PPrint(PPrintSettings*& settings) {
  settings = nullptr;
  if (int32_t e = Injected("CreatePrintSettings")) return e;
  settings = new PPrintSettings();
  return NoError_PPrint;
}

void Release_PPrint(PPrintSession*& session) {
  if (!session) return;
  if (session->pdf) SessionEndDocument_PPrint(session);
  delete session;
  session = nullptr;
}

void Release_PPrint(PPageFormat*& format) {
  delete format;
  format = nullptr;
}

void Release_PPrint(PPrintSettings*& settings) {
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
  if (format->paper < 0 || format->paper >= kPaperCount) {
    format->paper = 0;
    changed = true;
  }
  double top = HighestResolution();
  for (double* r : {&format->resolution.hRes, &format->resolution.vRes}) {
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
  settings->path.clear();
  return NoError_PPrint;
}

int32_t SetResolution_PPrint(PPageFormat* format, const PResolution& resolution) {
  if (!format || !(resolution.hRes > 0) || !(resolution.vRes > 0)) return BadArgument_PPrint;
  if (int32_t e = Injected("SetResolution")) return e;
  format->resolution = resolution;
  return NoError_PPrint;
}

void PaperSize_PPrint(const PPageFormat& format, double& width, double& height) {
  const PPaper& p = Paper_PPrint(format.paper);
  width = format.landscape ? p.height : p.width;
  height = format.landscape ? p.width : p.height;
}

PRect PageBounds_PPrint(const PPageFormat& format) {
  double w, h;
  PaperSize_PPrint(format, w, h);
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
  int32_t paper = std::clamp(format->paper, 0, kPaperCount - 1);
  bool landscape = format->landscape;
  ShowChoice(d, paper, landscape);
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, nullptr);
    if (hit == 1 || hit == 2 || hit <= 0) {
      accepted = hit == 1;
      break;
    }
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
  for (int32_t d : dotsPerInch)
    if (d > 0) resolutions.push_back(d);
  std::sort(resolutions.begin(), resolutions.end());
}

// ---- documents and pages ----------------------------------------------------------------------

int32_t SessionBeginDocument_PPrint(PPrintSession* session, PPrintSettings* settings, PPageFormat* format) {
  if (!session || !settings || !format || session->pdf || settings->path.empty()) return Fail(session, BadArgument_PPrint);
  if (int32_t e = Injected("SessionBeginDocument")) return Fail(session, e);
  double w, h;
  PaperSize_PPrint(*format, w, h);
  cairo_surface_t* pdf = cairo_pdf_surface_create(settings->path.c_str(), w, h);
  if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pdf);
    ReportWriteFailure(settings->path);
    return Fail(session, WriteFailed_PPrint);
  }
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "Galvora");
  session->pdf = pdf;
  session->path = settings->path;
  session->format = *format;
  session->pages = 0;
  session->error = NoError_PPrint;
  return NoError_PPrint;
}

int32_t SessionBeginPage_PPrint(PPrintSession* session, PPageFormat* format) {
  if (!session || !format || !session->pdf) return Fail(session, BadArgument_PPrint);
  if (int32_t e = Injected("SessionBeginPage")) return Fail(session, e);
  if (session->page) return NoError_PPrint;
  PPort* port = NewOffscreen_PDraw(PageBounds_PPrint(session->format));
  if (!port) return Fail(session, NoMemory_PPrint);
  SetPortName_PDraw(port, "printer page");
  SetTextSink_PDraw(port, KeepText, session);
  session->page = port;
  session->texts.clear();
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
  RenderPage(session);
  if (GetPort_PDraw() == session->page) SetPort_PDraw(nullptr);
  DisposePort_PDraw(session->page);
  session->texts.clear();
  ++session->pages;
  if (int32_t e = Injected("SessionEndPage")) return Fail(session, e);
  return NoError_PPrint;
}

int32_t SessionEndDocument_PPrint(PPrintSession* session) {
  if (!session || !session->pdf) return Fail(session, BadArgument_PPrint);
  if (session->page) SessionEndPage_PPrint(session);
  cairo_surface_finish(session->pdf);
  bool ok = cairo_surface_status(session->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(session->pdf);
  session->pdf = nullptr;
  if (!ok) {
    ReportWriteFailure(session->path);
    return Fail(session, WriteFailed_PPrint);
  }
  if (int32_t e = Injected("SessionEndDocument")) return Fail(session, e);
  return NoError_PPrint;
}

bool DocumentOpen_PPrint(PPrintSession* session) { return session && session->pdf; }

int32_t PagesPrinted_PPrint(PPrintSession* session) { return session ? session->pages : 0; }

void FailNextCall_PPrint(const std::string& call, int32_t status) {
  failingCall = call;
  failingStatus = call.empty() ? 0 : status;
}
