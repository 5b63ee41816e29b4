/*
 * Prints the lines of a text buffer, and graphics drawn into a page window, through the platform
 * print session into a PDF file. One PrintJob record, allocated once in a named record buffer,
 * holds the session, the print settings, the page port and a page window built in the graphics
 * workspace. The page format sits in a file-scope pointer, so it outlasts each job. Callers run
 * NewJob_Printer (page setup and output file), then StartPage_Printer, then NewPage_Printer for
 * each further page, then ClosePage_Printer and CloseJob_Printer; PrintRange_Printer runs the
 * steps after NewJob for text, and LayOutPage places each page's lines.
 */
#include "text/Printer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "core/IOBase.h"
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/FileSelect.h"
#include "platform/PDraw.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PPrint.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/Mouse.h"

// Margins are fractions of the page: PrintRange_Printer multiplies them by the page's height or
// width.
PrinterSettings Defaults_Printer;
// Becomes TRUE only when the margins dialog is confirmed; Initialize_Printer clears it.
bool MarginsSet_Printer = false;
// The last failing status recorded by Succeeded or ErrorAlert; a success never clears it, only
// Initialize_Printer does.
int32_t Status_Printer = 0;
// When not empty, PrintDialog writes to the next free Print<n>.pdf here without asking.
char PrintFolder_Printer[256];

namespace {

bool initialized = false;

// The print job: made on first use inside its own named buffer and kept
// for the rest of the run.
struct PrintJob {
  // Cleared when a validation changes the page format, so that NewJob_Printer shows the page setup
  // again; CloseJob_Printer leaves it set.
  bool pageSetUp;       // the page setup dialog was confirmed for this page format
  bool printConfirmed;  // the print dialog was confirmed
  // Built by BuildPageWindow at each document start and freed by FreePageWindow.
  GraphicsWindow* pageWindow;
  bool documentOpen;
  bool pageOpen;
  PPrintSession* session;
  PPrintSettings* printSettings;
  PPort* pagePort;
  BufferHandle heap;  // the graphics workspace holding the page window and its descriptor
  WindowDescriptor* descriptor;
  char name[32];
  BufferHandle buffer;
};

// Null until CreateJob succeeds; Initialize_Printer drops it again.
PrintJob* job = nullptr;
// Kept outside the heap, to recognise the job's buffer after the heap may
// have been set up anew.
char jobName[32];
BufferHandle jobBuffer = nullptr;
// The page format (the page setup), remembered from one job to the next.
// It is kept outside the heap too: held only by the job, it was lost
// whenever the heap went (at the program's end, or before a next start).
PPageFormat* pageFormat = nullptr;

// Longest line LayOutPage copies, and the cap on the end column of the last line.
constexpr int32_t kMaxColumn = 256;
// 288 is four times 72, so the scale factor stays at most 4.
constexpr double kMaxDotsPerInch = 288.0;

// ---- settings ------------------------------------------------------------------------

void RepairSettings() {
  // Sizes 1 to 3 are raised to 4. A size of 0 or less replaces the whole record: a size of 0 gives
  // margins 0.08/0.08/0.125/0.1 and size 12.
  PrinterSettings& s = Defaults_Printer;
  if (s.textSize >= 1 && s.textSize <= 3) s.textSize = 4;
  if (s.textSize <= 0) s = PrinterSettings{0.08, 0.08, 0.125, 0.1, 12, 22, true};
}

void InitialSettings() {
  // Courier_Graphics when it is set, else the font number looked up by name.
  int32_t courier = Courier_Graphics != 0 ? Courier_Graphics : GetFNum_PDraw("Courier");
  Defaults_Printer = PrinterSettings{0.05, 0.05, 0.125, 0.05, 12, courier, true};
}

// ---- messages ------------------------------------------------------------------------------

void ErrorAlert(int32_t status, const char* step) {
  Status_Printer = status;
  // With status 7 and step "creating page format." the alert reads "Error (7) creating page
  // format.".
  char message[256] = "Error (";
  Integer_Decode(status, message, 0);
  Concat_Strings(message, ") ");
  Concat_Strings(message, StrIn::C(step));
  Beep_Alert();
  OK_Alert(message);
}

// Keeps the status of a failed call; TRUE when it succeeded.
bool Succeeded(int32_t status) {
  if (status != NoError_PPrint) Status_Printer = status;
  return status == NoError_PPrint;
}

// ---- the job ----------------------------------------------------------------------------------

bool CreateJob() {
  // Tries PrintJob0 to PrintJob98 and skips names already taken. It fails when all 99 are taken or
  // when creation or allocation fails; a buffer whose allocation failed is deleted.
  for (int32_t n = 0; n <= 98; ++n) {
    char name[32] = "PrintJob";
    Integer_Decode(n, name, 0);
    if (Lookup_Buffer(name)) continue;
    BufferHandle b = Create_Buffer(name, RecordHeap_Buffer);
    if (!b) return false;
    void* block = nullptr;
    Allocate_Buffer(b, int32_t(sizeof(PrintJob)), block);
    if (!block) {
      Delete_Buffer(b);
      return false;
    }
    // Zeroing leaves every flag FALSE and every pointer null, which the later steps test.
    std::memset(block, 0, sizeof(PrintJob));
    job = static_cast<PrintJob*>(block);
    Assign_Strings(job->name, name);
    job->buffer = b;
    // The name and handle are copied outside the record, so Initialize_Printer can check that the
    // buffer still exists before using the record.
    Assign_Strings(jobName, name);
    jobBuffer = b;
    return true;
  }
  return false;
}

// ---- the page window ------------------------------------------------------------------------------

void FreePageWindow() {
  if (!job || !job->pageWindow) return;
  GraphicsWindow* w = job->pageWindow;
  BufferHandle heap = job->heap;
  GraphicsWindow* children = w;
  RemoveWindow_Graphics(children);  // a root only loses its children
  // Point buffers come from the workspace heap and are freed into it before the window itself.
  for (PolylineSlot& s : w->polylines) {
    if (s.buffer && s.bufferSize > 0) FreeRecord_GraphBase(heap, s.buffer, s.bufferSize);
    s.buffer = nullptr;
    s.bufferSize = 0;
  }
  DisposeRgn_PRegion(w->clipRegion);
  // The tags written by BuildPageWindow are cleared before the records go back to the heap.
  w->tag[0] = 0;
  if (job->descriptor) job->descriptor->tag[0] = 0;
  FreeRecord_GraphBase(heap, w, int32_t(sizeof(GraphicsWindow)));
  FreeRecord_GraphBase(heap, job->descriptor, int32_t(sizeof(WindowDescriptor)));
  job->pageWindow = nullptr;
  job->descriptor = nullptr;
}

// The open page's port becomes the current port and the page window's.
bool ActivateContext() {
  // Each page has its own port. This runs after every OpenPage, and the descriptor's cached
  // graphics state is reset.
  PPort* port = nullptr;
  if (!Succeeded(SessionGetGraphicsContext_PPrint(job->session, port)) || !port) return false;
  job->pagePort = port;
  SetPort_PDraw(port);
  if (job->descriptor) {
    job->descriptor->port = port;
    job->descriptor->activeGraphics = nullptr;  // a new port holds nobody's state
  }
  return true;
}

void InitialisePageWindow() {
  GraphicsWindow* w = job->pageWindow;
  if (!w) return;
  // The slots' point buffers would be lost when the state is set anew.
  for (PolylineSlot& s : w->polylines) {
    if (s.buffer && s.bufferSize > 0) FreeRecord_GraphBase(job->heap, s.buffer, s.bufferSize);
    s.buffer = nullptr;
    s.bufferSize = 0;
  }
  SetDefaultState_Graphics(w);
  ResetWindow_Graphics(w);
  SetOutputDevice_Graphics(w, 1, "");
}

// Allocates the window, its descriptor and a clip region. If any of the three is missing, all
// three are given back. factor becomes the descriptor's scale factor.
bool BuildPageWindow(GraphicsWindow* window, int32_t factor) {
  BufferHandle heap = WorkspaceHandle_GraphBase();
  if (!heap) return false;
  auto* w = static_cast<GraphicsWindow*>(NewRecord_GraphBase(heap, int32_t(sizeof(GraphicsWindow))));
  auto* d = static_cast<WindowDescriptor*>(NewRecord_GraphBase(heap, int32_t(sizeof(WindowDescriptor))));
  PRegion* rgn = NewRgn_PRegion();
  if (!w || !d || !rgn) {
    FreeRecord_GraphBase(heap, w, int32_t(sizeof(GraphicsWindow)));
    FreeRecord_GraphBase(heap, d, int32_t(sizeof(WindowDescriptor)));
    DisposeRgn_PRegion(rgn);
    return false;
  }
  std::memcpy(d->tag, "WIND\0\0\0\0", 8);
  d->workspace = heap;
  d->graphics = w;
  d->scaleFactor = factor;
  d->bitPlanes = GetBitplanes_Graphics(window);
  std::memcpy(w->tag, "GRAF\0\0\0\0", 8);
  w->clipRegion = rgn;
  w->descriptor = d;
  // These are stored before ActivateContext, which writes the port into job->descriptor. If it
  // fails, StartPage_Printer's FreePageWindow still finds and frees them.
  job->heap = heap;
  job->pageWindow = w;
  job->descriptor = d;
  if (!ActivateContext()) return false;
  PRect b = GetPortBounds_PDraw(job->pagePort);
  w->left = b.left;
  w->top = b.top;
  w->right = b.right;
  w->bottom = b.bottom;
  // When the caller's window reports no bit planes, the page port's pixel depth is used.
  if (d->bitPlanes <= 0) d->bitPlanes = GetPixelDepth_PDraw(job->pagePort);
  d->foreColour = GetForeColor_PDraw();
  d->backColour = GetBackColor_PDraw();
  d->userRect = b;  // a page's local coordinates are its global ones
  d->zoomRect = b;
  return true;
}

bool OpenPage() {
  // Refuses while the session holds an error. A page is begun only when none is open, so a second
  // call just reports the open page.
  if (SessionError_PPrint(job->session) != NoError_PPrint) return false;
  if (!job->pageOpen) job->pageOpen = Succeeded(SessionBeginPage_PPrint(job->session, pageFormat));
  return job->pageOpen;
}

void EndPage() {
  if (!job->pageOpen) return;
  Succeeded(SessionEndPage_PPrint(job->session));
  job->pageOpen = false;
  job->pagePort = nullptr;
}

void EndDocument() {
  // The open page is ended first, because a document ends only after its pages.
  EndPage();
  if (!job->documentOpen) return;
  Succeeded(SessionEndDocument_PPrint(job->session));
  job->documentOpen = false;
}

// Asks the printer for its highest resolution and sets it, limited to 288
// dots per inch, on the page format; factor = dots per inch / 72.
bool SetUpResolution(int32_t& factor) {
  // With a single resolution the maximum square one is asked for, else the maximum. An unknown
  // resolution succeeds with factor 1. factor is taken after validation. Example: 600 dpi is
  // clamped to 288, and 288/72 gives 4; 150 dpi gives round(2.08) = 2.
  factor = 1;
  PPrinter* printer = nullptr;
  if (!Succeeded(SessionGetCurrentPrinter_PPrint(job->session, printer))) return false;
  uint32_t count = 0;
  PrinterGetResolutionCount_PPrint(printer, count);
  PResolution r;
  int32_t status =
      PrinterGetResolution_PPrint(printer, count == 1 ? MaxSquareResolution_PPrint : MaxResolution_PPrint, r);
  if (status == ResolutionUnknown_PPrint) return true;
  if (!Succeeded(status)) return false;
  r.hRes = std::min(r.hRes, kMaxDotsPerInch);
  r.vRes = std::min(r.vRes, kMaxDotsPerInch);
  if (!Succeeded(SetResolution_PPrint(pageFormat, r))) return false;
  bool changed = false;
  if (!Succeeded(SessionValidatePageFormat_PPrint(job->session, pageFormat, changed))) return false;
  factor = std::max<int32_t>(1, int32_t(std::lround(pageFormat->resolution.hRes / 72.0)));
  return true;
}

// ---- preparing and the dialogs -------------------------------------------------------------------------

bool PrepareJob() {
  // Creates the job, the session and the page format only when they are missing; the format is
  // validated on every call.
  if (!job && !CreateJob()) return false;
  RepairSettings();
  int32_t status;
  if (!job->session && (status = CreateSession_PPrint(job->session)) != NoError_PPrint) {
    ErrorAlert(status, "creating print session.");
    return false;
  }
  if (!pageFormat) {
    if ((status = CreatePageFormat_PPrint(pageFormat)) != NoError_PPrint) {
      Release_PPrint(pageFormat);
      ErrorAlert(status, "creating page format.");
      return false;
    }
    if ((status = SessionDefaultPageFormat_PPrint(job->session, pageFormat)) != NoError_PPrint) {
      Release_PPrint(pageFormat);
      ErrorAlert(status, "setting default page format.");
      return false;
    }
  }
  bool changed = false;
  if ((status = SessionValidatePageFormat_PPrint(job->session, pageFormat, changed)) != NoError_PPrint) {
    Release_PPrint(pageFormat);
    ErrorAlert(status, "page format validation failed.");
    return false;
  }
  if (changed) {
    // A format the validation altered needs the page setup and print dialogs again.
    job->pageSetUp = false;
    job->printConfirmed = false;
  }
  return true;
}

bool RunPageSetup() {
  // The arrow cursor is shown for the dialog and the caller's cursor is restored afterwards. A
  // cancelled or failed setup closes the job.
  CursorShape saved = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  bool accepted = false;
  bool ok = Succeeded(SessionPageSetupDialog_PPrint(job->session, pageFormat, accepted));
  job->pageSetUp = accepted && ok;
  SetCursorShape_Mouse(saved);
  if (!job->pageSetUp) CloseJob_Printer();
  return job->pageSetUp;
}

// The first "Print<n>.pdf" (n from 1) that does not exist in the folder.
bool NameInPrintFolder(std::string& path) {
  // Example: folder "/out" holding Print1.pdf and Print2.pdf yields "/out/Print3.pdf"; numbers up
  // to 99999 are tried.
  std::string folder = PrintFolder_Printer;
  if (folder.back() != '/') folder += '/';
  for (int32_t n = 1; n < 100000; ++n) {
    std::string candidate = folder + "Print" + std::to_string(n) + ".pdf";
    int32_t length = 0;
    if (!Lookup_IOBase(StrIn::C(candidate.c_str()), length)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

// The print dialog: where the document goes.
bool PrintDialog(PPrintSettings* settings) {
  // No platform print dialog is shown: the path of the PDF to write is either chosen automatically
  // or picked in a file chooser.
  std::string path;
  if (PrintFolder_Printer[0] != 0) {
    if (!NameInPrintFolder(path)) return false;
  } else {
    // The chooser starts where the data files go (the run folder), as the
    // other choosers do, not in the folder the program happens to be in.
    char chosen[256] = "";
    ExtractPath_IOBase(Settings_Setup.DataFile, chosen);
    Concat_Strings(chosen, "Print.pdf");
    if (!Select_FileSelect(chosen, "*.pdf", 2, "Print to the PDF file:")) return false;
    path = chosen;
  }
  settings->path = path;
  // An empty path counts as a refusal.
  return !path.empty();
}

// ---- text layout ---------------------------------------------------------------------------------

int32_t Width(const char* text, int32_t n) { return n > 0 ? TextWidth_PDraw(text, n) : 0; }

// Characters of text (wider than width) that go onto one line: up to and
// including the last blank that still fits (the piece longer than two
// characters), else as many as fit but at least two.
int32_t BreakPoint(const char* text, int32_t n, int32_t width) {
  // Binary search for the longest prefix that fits. mid rounds up, so lo always moves and the loop
  // ends.
  int32_t lo = 0, hi = n;  // the longest prefix that fits
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (Width(text, mid) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // Blanks at index 0 or 1 are ignored, so a piece ends in a blank and is at least three
  // characters. Example: 6 characters fit in "ab cdefghij"; the blank at index 2 gives a piece of
  // 3 ("ab ").
  for (int32_t i = std::min(lo, n) - 1; i >= 2; --i)
    if (text[i] == ' ') return i + 1;
  // When no blank fits, at least two characters are taken even if they are too wide, so each
  // wrapped piece advances. With n of 1 the result is 1, and the caller prints the whole rest.
  return std::min(std::max(lo, 2), n);
}

// Draws from (line, column) into rect and advances both in place, so the next call continues where
// this one stopped. It returns FALSE when nothing is left to print or the port cannot be set;
// PrintRange_Printer stops on that.
bool LayOutPage(GraphicsWindow* w, const PRect& rect, BufferHandle buffer, int32_t& line, int32_t& column,
                int32_t lastLine, int32_t lastColumn, int32_t font, int32_t size) {
  if (!w) return false;
  // The font is set before the port so that GetFontInfo_PDraw reports its metrics.
  SetFont_Graphics(w, font, size, 0);
  GraphPortSave save;
  if (!SetPort_Graphics(w, save)) return false;
  PFontInfo fi;
  GetFontInfo_PDraw(fi);
  int32_t lineHeight = fi.ascent + fi.descent;
  int32_t count = RecordCount_BufferText(buffer);
  // One line is kept free because baselines start one line below rect.top. Example: 700 pixels at
  // 14 per line give 50 - 1 = 49 lines.
  int64_t linesPerPage = lineHeight > 0 ? (int64_t(rect.bottom) - rect.top) / lineHeight - 1 : 0;
  if (linesPerPage < 1 || count <= 0 || line > count || line > lastLine || lastLine < 1) {
    EndPort_Graphics(w, save);
    return false;
  }
  if (line < 1) line = 1;
  if (column < 1) column = 1;
  // On lastLine only the characters before lastColumn are printed: lastColumn 10 prints 9.
  // INT32_MAX is capped at 256.
  int32_t endColumn = int32_t(std::clamp<int64_t>(int64_t(lastColumn) - 1, 0, kMaxColumn));
  int64_t width = int64_t(rect.right) - rect.left;
  bool wrapping = Defaults_Printer.textWrapping;
  int64_t printed = 0;
  // printed is raised before the move, so the n-th line's baseline lies at top + n * lineHeight.
  auto Print = [&](const char* text, int32_t n) {
    ++printed;
    MoveTo_PDraw(rect.left, Saturate32_PTypes(int64_t(rect.top) + printed * lineHeight));
    if (n > 0) DrawText_PDraw(text, n);
  };
  while (printed < linesPerPage && line <= lastLine && line <= count) {
    char text[kMaxColumn + 1];
    Get_BufferText(buffer, line, text);
    int32_t n = Length_Strings(text);
    if (line == lastLine) n = std::min(n, endColumn);
    int32_t skip = column - 1;
    const char* rest = text + std::min(skip, n);
    int32_t restLength = std::max(0, n - skip);
    // A form feed at the start of the remaining text ends the page. When more text follows, the
    // column steps past the form feed; else the next line is taken. Both cases leave the page with
    // at least one step of progress.
    if (restLength > 0 && rest[0] == '\f') {
      // A form feed ends the page; the next one goes on behind it.
      if (restLength > 1) {
        ++column;
      } else {
        ++line;
        column = 1;
      }
      break;
    }
    bool whole = false;
    while (printed < linesPerPage) {
      // Without wrapping, a line is drawn in one piece however wide it is.
      if (!wrapping || restLength == 0 || Width(rest, restLength) <= width) {
        Print(rest, restLength);
        whole = true;
        break;
      }
      int32_t piece = BreakPoint(rest, restLength, int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)));
      if (piece >= restLength) {
        Print(rest, restLength);
        whole = true;
        break;
      }
      Print(rest, piece);
      rest += piece;
      restLength -= piece;
      // column follows each piece, so a page that fills inside a wrapped line resumes at the next
      // piece.
      column += piece;
    }
    if (!whole) break;  // the page filled inside a wrapped line
    ++line;
    column = 1;
  }
  EndPort_Graphics(w, save);
  return true;
}

// ---- the settings dialog -------------------------------------------------------------------------------

enum : int16_t {
  // Item numbers are the 1-based order of the items pushed in DefineLayouts. Field 20 is Rows in
  // the layouts with rows and columns, else the analysis height; there the height is 24.
  kOK = 1,
  kCancel = 2,
  kOption1 = 4,
  kOption2 = 5,
  kSize = 7,
  kFontButton = 9,
  kFontName = 10,
  kLeft = 12,
  kRight = 14,
  kTop = 16,
  kBottom = 18,
  kRowsOrHeight = 20,
  kColumns = 22,
  kHeightWithRows = 24,
};

PDialogItemSpec Spec(int16_t type, int32_t l, int32_t t, int32_t r, int32_t b, const char* text, bool enabled) {
  PDialogItemSpec s;
  s.type = type;
  s.rect = MakeRect_PTypes(l, t, r, b);
  s.text = text;
  s.enabled = enabled;
  return s;
}

PDialogItemSpec Field(int32_t l, int32_t t) {
  // A 70 by 20 edit field holding up to 20 characters.
  PDialogItemSpec s = Spec(EditText_PModal, l, t, l + 70, t + 20, "", true);
  s.capacity = 20;
  return s;
}

// A label and its field in the row at top.
void Row(PDialogLayout& d, int32_t top, const char* label, int32_t labelLeft = 20) {
  // The label sits 2 pixels lower than its field, and the field starts 150 to the right of the
  // label.
  d.items.push_back(Spec(StaticText_PModal, labelLeft, top + 2, labelLeft + 140, top + 18, label, false));
  d.items.push_back(Field(labelLeft + 150, top));
}

void DefineLayouts() {
  // Four layouts: offset bit 1 adds Rows and Columns, bit 0 adds the analysis height. Each added
  // row makes the dialog 28 taller: offset 3 gives 330 + 3*28 = 414. They are defined anew on each
  // settings dialog.
  for (int16_t id = SettingsLayout_Printer; id <= SettingsLayout_Printer + 3; ++id) {
    bool rows = id >= SettingsLayout_Printer + 2, height = (id - SettingsLayout_Printer) % 2 == 1;
    PDialogLayout d;
    d.id = id;
    d.name = "Printer Settings";
    d.width = 380;
    int32_t extra = (rows ? 2 : 0) + (height ? 1 : 0);
    d.height = 330 + extra * 28;
    // Buttons are anchored to the bottom right, so they follow the height.
    d.items.push_back(Spec(Button_PModal, d.width - 100, d.height - 36, d.width - 20, d.height - 16, "OK", true));
    d.items.push_back(
        Spec(Button_PModal, d.width - 194, d.height - 36, d.width - 114, d.height - 16, "Cancel", true));
    d.items.push_back(Spec(StaticText_PModal, 20, 14, 360, 30, "Printer settings", false));
    d.items.push_back(Spec(CheckBox_PModal, 20, 38, 180, 56, "", true));
    d.items.push_back(Spec(CheckBox_PModal, 190, 38, 360, 56, "", true));
    Row(d, 66, "Text size:");  // 6, 7
    d.items.push_back(Spec(StaticText_PModal, 20, 98, 160, 114, "Font:", false));  // 8
    d.items.push_back(Spec(UserItem_PModal, 170, 94, 340, 116, "", true));          // 9
    d.items.push_back(Spec(StaticText_PModal, 176, 97, 334, 113, "", false));       // 10
    Row(d, 126, "Left margin:");    // 11, 12
    Row(d, 154, "Right margin:");   // 13, 14
    Row(d, 182, "Top margin:");     // 15, 16
    Row(d, 210, "Bottom margin:");  // 17, 18
    int32_t top = 238;
    if (rows) {
      Row(d, top, "Rows:");  // 19, 20
      top += 28;
      Row(d, top, "Columns:");  // 21, 22
      top += 28;
    }
    if (height) Row(d, top, "Analysis height:");  // 19, 20 or 23, 24
    d.defaultItem = kOK;
    d.cancelItem = kCancel;
    SetDialogLayout_PModal(d);
  }
}

void SetInteger(PDialog* d, int16_t item, int32_t value) {
  char text[32] = "";
  Integer_Decode(value, text, 0);
  SetItemText_DialogUtils(d, item, text);
}

void SetReal(PDialog* d, int16_t item, double value) {
  char text[32] = "";
  Fixed_Decode(value, text, 6, 3);
  SetItemText_DialogUtils(d, item, text);
}

// The field's text without blanks around it.
std::string FieldText(PDialog* d, int16_t item) {
  // Trims spaces only; a field of spaces reads as empty.
  std::string t = GetItemText_PModal(d, item);
  size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

// A whole number above 0; an empty field keeps the value.
bool ReadInteger(PDialog* d, int16_t item, int32_t& value) {
  // Accepts an optional '+' and digits only; the value is written only on success. "+12" gives 12;
  // "0", "-3" and "12a" are refused; more than INT32_MAX is refused while reading.
  std::string t = FieldText(d, item);
  if (t.empty()) return true;
  size_t i = (t[0] == '+') ? 1 : 0;
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    if (v > INT32_MAX) return false;
  }
  if (v < 1) return false;
  value = int32_t(v);
  return true;
}

// A number of 0 or more; an empty field keeps the value.
bool ReadReal(PDialog* d, int16_t item, double& value) {
  std::string t = FieldText(d, item);
  if (t.empty()) return true;
  double v = 0;
  // A result other than -1 from Real_Encode, a value that is not finite, or a negative value
  // counts as a refusal.
  if (Real_Encode(StrIn::C(t.c_str()), v) != -1 || !std::isfinite(v) || v < 0) return false;
  value = v;
  return true;
}

void ShowFontName(PDialog* d, int32_t font) {
  char name[64] = "";
  GetFontName_Graphics(int16_t(font), name);
  SetItemText_DialogUtils(d, kFontName, name);
}

// The pop-up menu of the fonts at the font's name; TRUE with the font chosen.
bool ChooseFont(PDialog* d, int32_t& font) {
  // Every font number from 0 to 255 that has a name, sorted by name. The chosen menu item is
  // mapped back through the same sorted order.
  std::vector<std::pair<std::string, int16_t>> fonts;
  for (int32_t n = 0; n < 256; ++n) {
    std::string name;
    GetFontName_PDraw(int16_t(n), name);
    if (!name.empty()) fonts.emplace_back(name, int16_t(n));
  }
  std::sort(fonts.begin(), fonts.end());
  if (fonts.empty()) return false;
  PMenu* menu = NewMenu_PMenu(FontMenu_Printer, "Font");
  if (!menu) return false;
  // If the current font is not listed, the first item is checked.
  int16_t current = 1;
  for (size_t i = 0; i < fonts.size(); ++i) {
    AppendItem_PMenu(menu, fonts[i].first.c_str());
    if (fonts[i].second == font) current = int16_t(i + 1);
  }
  CheckItem_PMenu(menu, current, true);
  PRect r = ItemRect_PModal(d, kFontName);
  PPoint at = LocalToGlobal_PScreen(GetWindowPort_PScreen(DialogWindow_PModal(d)), PPoint{r.left, r.top});
  int32_t choice = PopUpMenuSelect_PMenu(menu, at.v, at.h, current);
  DisposeMenu_PMenu(menu);
  // The result holds the menu id in its high 16 bits and the item in its low 16; any other menu,
  // or no item, counts as no choice.
  int32_t item = choice & 0xFFFF;
  if ((choice >> 16) != FontMenu_Printer || item < 1 || item > int32_t(fonts.size())) return false;
  font = fonts[size_t(item - 1)].second;
  return true;
}

// Clears every field's selection, selects the bad field's text and beeps.
void Refuse(PDialog* d, int16_t item, const std::vector<int16_t>& fields) {
  // The other fields' selections are cleared so that only the refused field is highlighted.
  for (int16_t f : fields) SelectItemText_PModal(d, f, 0, 0);
  SelectItemText_PModal(d, item, 0, 32767);
  Beep_Alert();
}

}  // namespace

// ---- module ----------------------------------------------------------------------------------------------

void InitModule_Printer() {
  // Runs once. The modules it depends on are set up before the folder and the default settings.
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Encode();
  InitModule_GraphBase();
  InitModule_Graphics();
  InitModule_EditState();
  InitModule_Alert();
  InitModule_DialogUtils();
  InitModule_FileSelect();
  InitModule_Mouse();
  PrintFolder_Printer[0] = 0;
  InitialSettings();
}

void Initialize_Printer() {
  InitModule_Printer();
  // A job left from before is given up (its buffer only while it is still
  // the one the job was made in), and so is its page format.
  if (job && jobBuffer && Lookup_Buffer(jobName) == jobBuffer) {
    FreePageWindow();
    Release_PPrint(job->printSettings);
    Release_PPrint(job->session);
    BufferHandle b = jobBuffer;
    Delete_Buffer(b);
  }
  Release_PPrint(pageFormat);
  job = nullptr;
  jobBuffer = nullptr;
  jobName[0] = 0;
  MarginsSet_Printer = false;
  Status_Printer = 0;
  InitialSettings();
}

// ---- settings -------------------------------------------------------------------------------------------------

bool GetSettings_Printer(bool showRowsAndColumns, bool showAnalysisHeight, StrIn label1, StrIn label2,
                         bool& option1, bool& option2, int32_t& rows, int32_t& columns, int32_t& font,
                         int32_t& size, double& left, double& right, double& top, double& bottom,
                         double& analysisHeight) {
  InitModule_Printer();
  DefineLayouts();
  // The layout offset is 2 for rows and columns plus 1 for the analysis height, matching
  // DefineLayouts.
  int16_t layout = int16_t(SettingsLayout_Printer + (showRowsAndColumns ? 2 : 0) + (showAnalysisHeight ? 1 : 0));
  PDialog* d = NewDialog_PModal(layout);
  if (!d) return false;
  // Everything as on entry, for Cancel.
  const bool entryOption1 = option1, entryOption2 = option2;
  const int32_t entryRows = rows, entryColumns = columns, entryFont = font, entrySize = size;
  const double entryLeft = left, entryRight = right, entryTop = top, entryBottom = bottom,
               entryHeight = analysisHeight;
  // The height field is 24 below the rows and columns, else 20.
  int16_t heightItem = showRowsAndColumns ? kHeightWithRows : kRowsOrHeight;

  std::vector<int16_t> fields = {kSize, kLeft, kRight, kTop, kBottom};
  if (showAnalysisHeight) fields.push_back(heightItem);
  if (showRowsAndColumns) {
    fields.push_back(kRowsOrHeight);
    fields.push_back(kColumns);
  }

  StrIn labels[2] = {label1, label2};
  for (int k = 0; k < 2; ++k) {
    int16_t item = int16_t(kOption1 + k);
    // An empty label hides its check box.
    bool shown = Length_Strings(labels[k]) > 0;
    if (shown) SetItemText_DialogUtils(d, item, labels[k]);
    ShowItem_PModal(d, item, shown);
  }
  SetControlValue_PModal(d, kOption1, option1 ? 1 : 0);
  SetControlValue_PModal(d, kOption2, option2 ? 1 : 0);
  SetInteger(d, kSize, size);
  SetReal(d, kLeft, left);
  SetReal(d, kRight, right);
  SetReal(d, kTop, top);
  SetReal(d, kBottom, bottom);
  if (showAnalysisHeight) SetReal(d, heightItem, analysisHeight);
  if (showRowsAndColumns) {
    SetInteger(d, kRowsOrHeight, rows);
    SetInteger(d, kColumns, columns);
  }
  ShowFontName(d, font);
  SetUserItemProc_PModal(d, kFontButton, FrameItemUPP_DialogUtils);
  SelectItemText_PModal(d, kBottom, 0, 32767);
  CursorShape savedCursor = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  ShowDialog_PModal(d);

  bool confirmed = false;
  for (;;) {
    int16_t hit = ModalDialog_PModal(d, FilterUPP_DialogUtils);
    // A hit of 0 or less ends the dialog as Cancel does.
    if (hit == kCancel || hit <= 0) break;
    // The check boxes change the caller's variables at once; Cancel restores them.
    if (hit == kOption1) {
      option1 = !option1;
      SetControlValue_PModal(d, kOption1, option1 ? 1 : 0);
    } else if (hit == kOption2) {
      option2 = !option2;
      SetControlValue_PModal(d, kOption2, option2 ? 1 : 0);
    } else if (hit == kFontButton) {
      if (ChooseFont(d, font)) ShowFontName(d, font);
    } else if (hit == kOK) {
      // Fields are read in dialog order and only the first bad one is refused. Fields read before
      // it keep their new values in the caller's variables until OK succeeds or Cancel restores
      // them.
      int16_t bad = 0;
      if (!ReadInteger(d, kSize, size))
        bad = kSize;
      else if (!ReadReal(d, kLeft, left))
        bad = kLeft;
      else if (!ReadReal(d, kRight, right))
        bad = kRight;
      else if (!ReadReal(d, kTop, top))
        bad = kTop;
      else if (!ReadReal(d, kBottom, bottom))
        bad = kBottom;
      else if (showAnalysisHeight && !ReadReal(d, heightItem, analysisHeight))
        bad = heightItem;
      else if (showRowsAndColumns && !ReadInteger(d, kRowsOrHeight, rows))
        bad = kRowsOrHeight;
      else if (showRowsAndColumns && !ReadInteger(d, kColumns, columns))
        bad = kColumns;
      if (bad != 0) {
        Refuse(d, bad, fields);
        continue;
      }
      // Margins plus one percent each must leave room: left 0.5 and right 0.5 give 0.505 > 0.495
      // and are refused; 0.45 and 0.5 pass.
      if (1.01 * left > 1.0 - 1.01 * right) {
        Beep_Alert();
        OK_Alert("Horizontal page dimension is too small !");
        continue;
      }
      if (1.01 * top > 1.0 - 1.01 * bottom) {
        Beep_Alert();
        OK_Alert("Vertical page dimension is too small !");
        continue;
      }
      confirmed = true;
      break;
    }
  }
  DisposeDialog_PModal(d);
  if (!confirmed) {
    option1 = entryOption1;
    option2 = entryOption2;
    rows = entryRows;
    columns = entryColumns;
    font = entryFont;
    size = entrySize;
    left = entryLeft;
    right = entryRight;
    top = entryTop;
    bottom = entryBottom;
    analysisHeight = entryHeight;
  }
  SetCursorShape_Mouse(savedCursor);
  return confirmed;
}

bool SetMargins_Printer() {
  InitModule_Printer();
  // The first check box drives text wrapping; the empty second label hides the other one. Rows,
  // columns and height are not shown and stay local.
  RepairSettings();
  PrinterSettings& s = Defaults_Printer;
  bool unused = false;
  int32_t rows = 0, columns = 0;
  double height = 0;
  bool confirmed = GetSettings_Printer(false, false, "Text Wrapping", "", s.textWrapping, unused, rows, columns,
                                       s.textFont, s.textSize, s.leftMargin, s.rightMargin, s.topMargin,
                                       s.bottomMargin, height);
  if (confirmed) MarginsSet_Printer = true;
  // Run again so that a dialog size from 1 to 3 becomes 4.
  RepairSettings();
  return confirmed;
}

// ---- jobs and pages ------------------------------------------------------------------------------------------

void PageSetupDialog_Printer() {
  // A confirmed setup closes the job but keeps the page format and pageSetUp, so a later
  // NewJob_Printer skips the setup.
  InitModule_Printer();
  if (!PrepareJob()) return;
  if (RunPageSetup()) CloseJob_Printer();
}

// Runs the page setup only when none was confirmed, then picks the output file. Any refusal or
// failure closes the job; TRUE means a confirmed job ready for StartPage_Printer.
bool NewJob_Printer() {
  InitModule_Printer();
  if (!PrepareJob()) return false;
  CursorShape saved = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  if (!job->pageSetUp) {
    job->printConfirmed = false;
    if (!RunPageSetup()) {
      SetCursorShape_Mouse(saved);
      return false;
    }
  }
  int32_t status;
  // Print settings are made once per job; a failure releases the session.
  if (!job->printSettings && (status = CreatePrintSettings_PPrint(job->printSettings)) != NoError_PPrint) {
    ErrorAlert(status, "creating print settings.");
    Release_PPrint(job->session);
    SetCursorShape_Mouse(saved);
    return false;
  }
  bool ok = Succeeded(SessionDefaultPrintSettings_PPrint(job->session, job->printSettings));
  bool accepted = ok && PrintDialog(job->printSettings);
  job->printConfirmed = accepted;
  SetCursorShape_Mouse(saved);
  if (!job->printConfirmed) CloseJob_Printer();
  return job && job->printConfirmed;
}

// Needs a job with no open document. The resolution goes onto the page format before the document
// begins. The page must be open before the window can be built from its port. Any failure frees
// the page window and ends the document.
bool StartPage_Printer(GraphicsWindow* window) {
  InitModule_Printer();
  if (!job || job->documentOpen) return false;
  int32_t factor = 1;
  bool ok = SetUpResolution(factor);
  if (ok) {
    ok = Succeeded(SessionBeginDocument_PPrint(job->session, job->printSettings, pageFormat));
    job->documentOpen = ok;
  }
  // ActivateContext runs again after BuildPageWindow so that the current port is the page's once
  // the window exists.
  ok = ok && OpenPage() && BuildPageWindow(window, factor) && ActivateContext();
  if (ok) {
    InitialisePageWindow();
    return true;
  }
  FreePageWindow();
  EndDocument();
  return false;
}

GraphicsWindow* PageWindow_Printer() {
  // Null unless a document is open.
  if (!job || !job->documentOpen) return nullptr;
  return job->pageWindow;
}

bool NewPage_Printer() {
  if (!job) return false;
  // Each page gets a new port, so it is reactivated and the window's state is reset.
  EndPage();
  if (!OpenPage()) return false;
  bool active = ActivateContext();
  if (active) InitialisePageWindow();
  return active;
}

void ClosePage_Printer() {
  if (!job) return;
  // The page and document end before the window goes; the job stays for CloseJob_Printer.
  EndDocument();
  FreePageWindow();
}

void CloseJob_Printer() {
  if (!job) return;
  // The job record and its buffer are kept for the next job, and pageSetUp stays as it is.
  job->printConfirmed = false;
  Release_PPrint(job->printSettings);
  Release_PPrint(job->session);
  job->documentOpen = false;
  job->pageOpen = false;
  job->pagePort = nullptr;
}

// ---- text -----------------------------------------------------------------------------------------------------

void PrintRange_Printer(BufferHandle buffer, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                        int32_t lastColumn, int32_t font, int32_t size) {
  InitModule_Printer();
  if (!job || !buffer) return;
  // Needs a job confirmed by NewJob_Printer, and a buffer organised as text lines.
  if (GetOrganization_Buffer(buffer) != TextLines_Buffer) {
    OK_Alert("Only text buffers can be printed.");
    return;
  }
  int32_t count = RecordCount_BufferText(buffer);
  // lastLine is clamped to the buffer's count, so INT32_MAX prints to the end.
  lastLine = std::min(lastLine, count);
  if (count <= 0 || lastLine < firstLine || lastLine < 1) return;
  PPort* previous = GetPort_PDraw();
  if (!StartPage_Printer(Window_EditState)) {
    SetPort_PDraw(previous);
    return;
  }
  PRect page = GetPortBounds_PDraw(job->pagePort);
  int64_t h = int64_t(page.bottom) - page.top, w = int64_t(page.right) - page.left;
  const PrinterSettings& s = Defaults_Printer;
  PRect rect = page;
  // Margins are fractions of the page's height or width, truncated to pixels. Example: a page 3168
  // high with top margin 0.125 moves the top down 396.
  rect.top = Saturate32_PTypes(rect.top + int64_t(std::trunc(s.topMargin * double(h))));
  rect.bottom = Saturate32_PTypes(rect.bottom - int64_t(std::trunc(s.bottomMargin * double(h))));
  rect.left = Saturate32_PTypes(rect.left + int64_t(std::trunc(s.leftMargin * double(w))));
  rect.right = Saturate32_PTypes(rect.right - int64_t(std::trunc(s.rightMargin * double(w))));
  int32_t line = firstLine, column = firstColumn;
  bool first = true;
  // Each LayOutPage advances line and column; a FALSE result or a failed new page ends the
  // printing.
  while (line <= lastLine) {
    if (!first && !NewPage_Printer()) break;
    first = false;
    if (!LayOutPage(job->pageWindow, rect, buffer, line, column, lastLine, lastColumn, font, size)) break;
  }
  ClosePage_Printer();
  CloseJob_Printer();
  SetPort_PDraw(previous);
}

void PrintBuffer_Printer(BufferHandle buffer, int32_t font, int32_t size) {
  // The whole buffer: the last line is clamped to the count and its column to 256 characters.
  PrintRange_Printer(buffer, 1, 1, INT32_MAX, INT32_MAX, font, size);
}

// Lays out one page into any graphics window's own bounds without a print job. line and column
// advance so that the next call continues.
bool PrintPage_Printer(GraphicsWindow* window, BufferHandle buffer, int32_t& line, int32_t& column,
                       int32_t lastLine, int32_t lastColumn, int32_t font, int32_t size) {
  InitModule_Printer();
  if (!window) return false;
  PRect rect = MakeRect_PTypes(window->left, window->top, window->right, window->bottom);
  return LayOutPage(window, rect, buffer, line, column, lastLine, lastColumn, font, size);
}
