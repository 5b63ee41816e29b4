/*
 * Emulates a VT-style text terminal inside a platform window. Characters queue in a per-terminal
 * pending buffer and are drawn at the cursor only when a later operation, a size query or an input
 * read calls DrawPending, which then advances the column. The cursor is an inverted cell whose
 * on-screen state lives in CursorDrawn, and most operations remove it first because inverting
 * twice restores the pixels. Terminals are records allocated from the "ANSITerm.Heap" buffer,
 * tracked in openTerminals and tagged "ANSI" so a window's reference constant can be mapped back
 * to its terminal. Event reading is delegated to ANSIEvents, with the caller's drawing port saved
 * and restored around it.
 */
#include "window/ANSITerm.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "window/ANSIBase.h"
#include "window/ANSIEvents.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

// A value of 1 draws a one-pixel bar just left of the cursor cell; any other value inverts the
// whole cell from ascent to descent. Initialize_ANSITerm sets it back to 2.
int32_t CursorShape_ANSITerm = 2;
bool EnableApplicationMode_ANSITerm = true;
// While set, Poll_ANSITerm reports input as available; Flush_ANSITerm clears it.
bool ProcessingKeyWindow_ANSITerm = false;
bool ReportFrontClick_ANSITerm = true;

namespace {

// Makes InitModule_ANSITerm run its set-up and window-layer hook-up only once.
bool initialized = false;
BufferHandle TerminalHeap = nullptr;  // "ANSITerm.Heap"
// Shared by all terminals; Create_ANSITerm sets it to 0 so the first blink check inverts the
// cursor at once.
uint32_t BlinkTime = 0;               // tick at which the cursor next blinks

constexpr char kHeapName[] = "ANSITerm.Heap";

// ---- default services of the scroll-bar module (no bars) ----
bool NoTrack(Terminal*) { return false; }
void NoShow(Terminal*, bool) {}
void NoBars(Terminal*) {}
// The horizontal bar takes the right quarter of the bottom edge, at least
// 60 pixels; the message strip ends where it begins.
int32_t LeftPosition(const PRect& r) {
  int32_t w = kScrollBarWidth_ANSITerm;
  // d is the usable width and e the bar width. For example, with w = 16 and a 200-pixel rect, d =
  // 186 and e = 46, which is raised to 60, so the bar starts at left + 126. The min with d keeps
  // the result at or right of r.left.
  int32_t d = r.right - r.left - w + 2;
  int32_t e = d / 4;
  if (e < 4 * (w - 1)) e = std::min(4 * (w - 1), d);
  return r.left + d - e;
}

// "ANSITerm.Heap", created as a heap of records when missing; NIL when a
// buffer of that name has another organisation.
BufferHandle FindHeap() {
  BufferHandle heap = Lookup_Buffer(kHeapName);
  // A buffer of this name with another organisation is neither reused nor replaced, so
  // Initialize_ANSITerm then reports failure.
  if (heap) return GetOrganization_Buffer(heap) == RecordHeap_Buffer ? heap : nullptr;
  return Create_Buffer(kHeapName, RecordHeap_Buffer);
}

// The strip is 14 pixels tall (see DoStartMessage), so only whole-window terminals whose font size
// is at most 14 put messages there.
bool MessageInStrip(const Terminal* t) { return t->WholeWindow && t->Descriptor && t->Descriptor->size <= 14; }

// Coordinates are computed in 64 bits and clamped to the int32 range, so large row or column
// counts saturate instead of wrapping.
int32_t Sat(int64_t v) { return Saturate32_PTypes(v); }

PPort* PortOf(const Terminal* t) { return t->Window ? GetWindowPort_PScreen(t->Window) : nullptr; }

// The nested descriptor counts as the window's root only when its tag begins with 'W'.
WindowDescriptor* RootDescriptor(const Terminal* t) {
  return (t->Descriptor && t->Descriptor->descriptor && t->Descriptor->descriptor->tag[0] == 'W')
             ? t->Descriptor->descriptor
             : nullptr;
}

// Rows are 0-based from TextTop; with TextTop 3 and LineHeight 12, row 2 starts at y = 27.
int32_t RowTop(const Terminal* t, int32_t row) { return Sat(int64_t(t->TextTop) + int64_t(row) * t->LineHeight); }
int32_t Baseline(const Terminal* t, int32_t row) { return Sat(int64_t(RowTop(t, row)) + t->FontAscent); }
int32_t CellLeft(const Terminal* t, int32_t column) {
  return Sat(int64_t(t->TextLeft) + int64_t(column) * t->ColumnWidth);
}

// Inverts the cursor cell (or bar) unless the cursor stands outside the
// region or the line, or the program is in the background.
void DoInvertCursor(Terminal* t) {
  // Column == Columns is still drawn, as the cell after the last character. In the background the
  // cursor may be removed but never newly drawn.
  if (t->Column > t->Columns || t->Column < 0 || t->Row >= t->RegionBottom || t->Row < 0 ||
      (gInBackground_MacEnv && !t->CursorDrawn)) {
    t->CursorDrawn = false;
    BlinkTime = TickCount_PClock() + kCaretTicks_ANSITerm;
    return;
  }
  SetPort_ANSITerm(t);
  int32_t left = CellLeft(t, t->Column);
  if (CursorShape_ANSITerm == 1) {
    int32_t top = RowTop(t, t->Row);
    InvertRect_PDraw(MakeRect_PTypes(left - 1, top, left, Sat(int64_t(top) + t->LineHeight - 1)));
  } else {
    int32_t base = Baseline(t, t->Row);
    InvertRect_PDraw(MakeRect_PTypes(left, base - t->FontAscent, Sat(int64_t(left) + t->ColumnWidth),
                                     base + t->FontDescent));
  }
  // Inversion is its own inverse, so the flag simply toggles to track whether the image is on
  // screen.
  t->CursorDrawn = !t->CursorDrawn;
  // Restarts the blink period after every change or skipped draw.
  BlinkTime = TickCount_PClock() + kCaretTicks_ANSITerm;
}

// Draws the pending run at the cursor and advances the column.
void DrawPending(Terminal* t) {
  if (t->PendingLength <= 0) return;
  int32_t skip = 0;
  int32_t x = t->TextLeft;
  // A cursor left of column 0 (CUP with column 0 gives -1) drops the characters that fall off the
  // left edge: Column -2 with 5 pending draws the last 3 at TextLeft.
  if (t->Column > 0) {
    x = CellLeft(t, t->Column);
  } else {
    skip = int32_t(std::min<int64_t>(-int64_t(t->Column), t->PendingLength));
  }
  if (t->PendingLength > skip) {
    // Text drawn over an inverted cell would leave a mixed image, so the cursor is removed first.
    if (t->CursorDrawn) DoInvertCursor(t);
    SetPort_ANSITerm(t);
    MoveTo_PDraw(x, Baseline(t, t->Row));
    DrawText_PDraw(t->Pending + skip, t->PendingLength - skip);
  }
  // The column advances by the whole run even when nothing was drawn.
  t->Column = Sat(int64_t(t->Column) + t->PendingLength);
  t->PendingLength = 0;
}

// Draws the pending run and removes the cursor image.
void RemoveCursor(Terminal* t) {
  DrawPending(t);
  if (t->CursorDrawn) DoInvertCursor(t);
}

void Erase(Terminal* t, const PRect& r) {
  SetPort_ANSITerm(t);
  EraseRect_PDraw(r);
  // Erasing also wipes any cursor image inside r, so the flag is cleared rather than inverted
  // back.
  t->CursorDrawn = false;
}

void Scroll(Terminal* t, const PRect& r, int32_t dh, int32_t dv) {
  SetPort_ANSITerm(t);
  // dh and dv are pixel offsets; a negative dv moves the contents up.
  ScrollRect_PDraw(r, dh, dv, nullptr);
}

// The clip of the shared port was changed here: the graphics layer must
// apply its own state again before it draws.
void ClipPort(Terminal* t, const PRect& r) {
  SetPort_ANSITerm(t);
  ClipRect_PDraw(r);
}

PRect PortRect(const Terminal* t) {
  PRect r;
  GetPortRect_GraphBase(t->Window, r);
  return r;
}

// Opens the message line: on the last text line, or in the strip along the
// window's bottom edge beside the horizontal scroll bar.
void DoStartMessage(Terminal* t, bool redraw) {
  // The row, column and TextTop are saved; a non-negative SavedTextTop is what EndMessage_ANSITerm
  // takes as an open message.
  RemoveCursor(t);
  t->SavedRow = t->Row;
  t->SavedColumn = t->Column;
  t->SavedTextTop = t->TextTop;
  if (!MessageInStrip(t)) {
    CUP_ANSITerm(t, t->Lines, 1);
    ELe_ANSITerm(t);
    return;
  }
  PRect port = PortRect(t);
  int32_t w = kScrollBarWidth_ANSITerm;
  PRect strip = MakeRect_PTypes(port.left, port.bottom - 14, port.right - w + 1, port.bottom);
  bool coversBar = false;
  if (t->HorizontalBar) {
    strip.right = ScrollBars_ANSITerm.leftPosition(port);
    // When the strip beside the bar would be narrower than 120 pixels, the strip runs over the
    // horizontal bar instead, and that bar is redrawn afterwards if redraw is set.
    if (strip.right - strip.left < 120) {
      strip.right = port.right - 15;
      coversBar = true;
    }
  }
  // Moves row 0 into the strip, so CUP(1, 1) below addresses the strip.
  t->TextTop = port.bottom - w + 3;
  // For example, a 300-pixel strip with 7-pixel columns gives 300 / 7 - 1 = 41 columns for the
  // editor.
  if (t->ColumnWidth > 0) WindowWidth_EditState = (strip.right - strip.left) / t->ColumnWidth - 1;
  // The clip keeps message text inside the strip; EndMessage_ANSITerm sets it back to TextRect.
  ClipPort(t, strip);
  Erase(t, strip);
  CUP_ANSITerm(t, 1, 1);
  if (redraw && coversBar) ScrollBars_ANSITerm.redrawHorizontal(t);
}

// The window layer's procedures for text windows.
void ResizeTextWindow(void* record) {
  auto* t = static_cast<Terminal*>(record);
  if (!t) return;
  ScrollBars_ANSITerm.resize(t);
  if (t->ResizeProc) t->ResizeProc(t);
}

void ZoomTextWindow(void* record) {
  auto* t = static_cast<Terminal*>(record);
  if (!t) return;
  SetSize_ANSITerm(t);
  // SetSize_ANSITerm sets FullRedraw, so this clear repaints the whole window, bars included.
  EDc_ANSITerm(t);
  ScrollBars_ANSITerm.resize(t);
  if (t->ResizeProc) t->ResizeProc(t);
}

}  // namespace

// No-op services let terminals work without scroll bars, while LeftPosition still supplies the
// message strip's right edge. A scroll-bar module can replace the entries.
ScrollBarProcs ScrollBars_ANSITerm = {NoTrack, NoShow, NoBars, NoBars, NoBars, LeftPosition};
MenuClickProc_ANSITerm MenuClick_ANSITerm = nullptr;
MenuKeyProc_ANSITerm MenuKey_ANSITerm = nullptr;
HighLevelProc_ANSITerm HighLevelEvent_ANSITerm = nullptr;

// ---- set-up ---------------------------------------------------------------------------

void InitModule_ANSITerm() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_MacEnv();
  InitModule_Graphics();
  InitModule_ModWindow();
  InitModule_EditState();
  InitModule_ANSIBase();
  InitModule_ANSIEvents();
  // Clears the event state and the drag flag, then installs this module's resize and zoom
  // procedures in the window layer.
  ResetState_ANSIEvents();
  Dragging_ANSIEvents = false;
  ResizeTextWindow_ModWindow = ResizeTextWindow;
  ZoomTextWindow_ModWindow = ZoomTextWindow;
}

// Unlike InitModule_ANSITerm, this runs on every call, resetting the cursor shape, the
// application-mode flag and the event state. It returns false when the heap cannot be found or
// created.
bool Initialize_ANSITerm() {
  InitModule_ANSITerm();
  CursorShape_ANSITerm = 2;
  EnableApplicationMode_ANSITerm = true;
  ResetState_ANSIEvents();
  TerminalHeap = FindHeap();
  return TerminalHeap != nullptr;
}

namespace {
// The terminals made and not closed yet.
std::set<const Terminal*> openTerminals;
}  // namespace

// Checks membership in openTerminals, so a closed terminal reports false.
bool IsOpen_ANSITerm(const Terminal* t) { return t && openTerminals.count(t) != 0; }

Terminal* Create_ANSITerm(bool wholeWindow, GraphicsWindow* descriptor) {
  if (!descriptor) return nullptr;
  // Retries the heap lookup in case Initialize_ANSITerm was not called or failed.
  if (!TerminalHeap) TerminalHeap = FindHeap();
  if (!TerminalHeap) return nullptr;
  void* block = nullptr;
  Allocate_Buffer(TerminalHeap, int32_t(sizeof(Terminal)), block);
  if (!block) return nullptr;
  auto* t = static_cast<Terminal*>(block);
  *t = Terminal{};
  // The 8-byte tag is what WindowTerminal_ANSITerm compares (its first five bytes); Close_ANSITerm
  // clears the first byte.
  std::memcpy(t->Tag, "ANSI\0\0\0\0", 8);
  openTerminals.insert(t);
  t->Window = descriptor->systemWindow;
  t->Descriptor = descriptor;
  t->ScrollScale = 1.0;
  t->CursorEnabled = true;
  t->FullRedraw = true;
  t->KeypadApplication = true;
  t->WholeWindow = wholeWindow;
  t->MouseRow = 1;
  t->MouseColumn = 1;
  // -1 means that no message line is open.
  t->SavedTextTop = -1;
  BlinkTime = 0;
  // SGR 0 sets the colours, and SetSize_ANSITerm then computes the metrics and the text area from
  // the descriptor.
  SGR_ANSITerm(t, 0);
  SetSize_ANSITerm(t);
  return t;
}

void Close_ANSITerm(Terminal* t) {
  if (!t) return;
  // Pending text is drawn and the cursor image removed while the record is still valid.
  RemoveCursor(t);
  openTerminals.erase(t);
  t->Tag[0] = 0;
  if (TerminalHeap) {
    void* block = t;
    // Freed with the same size that Create_ANSITerm allocated.
    Deallocate_Buffer(TerminalHeap, int32_t(sizeof(Terminal)), block);
  }
}

// The port is shared with the graphics layer, so the terminal's font, mode, colours and pattern
// are applied again on every call. Clearing activeGraphics tells the graphics layer to reapply its
// own state before it draws.
void SetPort_ANSITerm(Terminal* t) {
  if (!t) return;
  PPort* port = PortOf(t);
  SetPort_PDraw(port);
  if (!port) return;
  TextFont_PDraw(t->Font);
  TextSize_PDraw(t->FontSize);
  TextFace_PDraw(t->Face);
  // Text mode 4, set by SGR rendition 2, draws inverted text.
  TextMode_PDraw(t->TextMode == 4 ? int16_t(NotSrcCopy_PDraw) : int16_t(SrcCopy_PDraw));
  RGBForeColor_PDraw(t->ForeColour);
  RGBBackColor_PDraw(t->BackColour);
  BackPat_PDraw(t->BlackBackPattern ? Black_PTypes : White_PTypes);
  if (WindowDescriptor* root = RootDescriptor(t)) root->activeGraphics = nullptr;
}

void SetSize_ANSITerm(Terminal* t) {
  if (!t) return;
  // Pending text is drawn with the old metrics before they change.
  DrawPending(t);
  if (t->Descriptor) {
    // The root's scale factor multiplies the point size and is taken as at least 1; the result is
    // clamped to 1..32767.
    int64_t factor = RootDescriptor(t) ? std::max(1, RootDescriptor(t)->scaleFactor) : 1;
    t->Font = int16_t(t->Descriptor->font);
    t->FontSize = int16_t(std::clamp<int64_t>(int64_t(t->Descriptor->size) * factor, 1, 32767));
    t->Face = t->Descriptor->face;
  }
  PFontInfo info;
  FontMetrics_PDraw(t->Font, t->FontSize, t->Face, info);
  t->FontAscent = info.ascent;
  t->FontDescent = info.descent;
  t->FontWidMax = info.widMax;
  t->FontLeading = info.leading;
  t->LineHeight = info.ascent + info.descent;
  // Every column is taken as the width of "M", and a line as ascent plus descent, leaving out
  // leading.
  t->ColumnWidth = MeasureText_PDraw(t->Font, t->FontSize, t->Face, "M", 1);
  // Resets the scroll region to the whole text area; a bottom of 32767 is cut down to Lines.
  DECSTBM_ANSITerm(t, 1, 32767);
  t->FullRedraw = true;
  if (t == Console_EditState) {
    WindowWidth_EditState = t->Columns;
    WindowHeight_EditState = t->Lines;
    // The editor's band size is capped at a third of the lines.
    if (WindowBandSize_EditState > t->Lines / 3) WindowBandSize_EditState = t->Lines / 3;
  }
}

void GetSize_ANSITerm(Terminal* t, int32_t& lines, int32_t& columns) {
  if (!t) {
    lines = columns = 0;
    return;
  }
  lines = t->Lines;
  columns = t->Columns;
}

void BringToFront_ANSITerm(Terminal* t) {
  if (t) BringToFront_ModWindow(t->Descriptor);
}

// ---- writing ----------------------------------------------------------------------------

void Write_ANSITerm(Terminal* t, StrIn text) {
  if (!t || !text.s) return;
  // Copying stops after text.high or at the first NUL, whichever comes first. Nothing is drawn
  // here except when the buffer fills.
  for (int32_t i = 0; i <= text.high && text.s[i]; ++i) {
    if (t->PendingLength >= int32_t(sizeof t->Pending)) DrawPending(t);
    auto c = uint8_t(text.s[i]);
    // Tab (9) becomes '_' and every other control byte becomes 8; for example, a newline is stored
    // as byte 8.
    if (c < 32) c = (c == 9) ? uint8_t('_') : uint8_t(8);
    t->Pending[t->PendingLength++] = char(c);
  }
}

// Returns t so calls can be chained.
Terminal* Update_ANSITerm(Terminal* t) {
  if (t) DrawPending(t);
  return t;
}

// Rendition 1 uses the highlight colour as background, rendition 2 inverse drawing over a black
// pattern, and any other value the root's background or white. The foreground is white on a
// background below the darkness threshold and black otherwise.
void SGR_ANSITerm(Terminal* t, int32_t rendition) {
  if (!t) return;
  RemoveCursor(t);
  WindowDescriptor* root = RootDescriptor(t);
  RGBColour back = root ? root->backColour : RGBColour{65535, 65535, 65535};
  if (rendition == 1) back = HiliteColor_Graphics;
  t->TextMode = rendition == 2 ? 4 : 0;
  t->BlackBackPattern = rendition == 2;
  t->BackColour = back;
  t->ForeColour = ColorLessThanThreshold_Graphics(back) ? RGBColour{65535, 65535, 65535} : RGBColour{0, 0, 0};
  SetPort_ANSITerm(t);
}

// ---- cursor and region -----------------------------------------------------------------------

void DECSTBM_ANSITerm(Terminal* t, int32_t top, int32_t bottom) {
  if (!t) return;
  RemoveCursor(t);
  // An invalid pair is ignored, but the cursor has already been removed.
  if (top < 1 || top >= bottom) return;
  t->RegionTop = top;
  t->RegionBottom = bottom;
  // Forgets any open message line.
  t->SavedTextTop = -1;
  int64_t leftMargin = 5, rightMargin = 2, topMargin = 3, bottomMargin = 0;
  // Rows above the region are added to the top margin, so Row 0, Lines and RegionBottom count from
  // the region's top.
  if (top > 1) topMargin = int64_t(top - 1) * t->LineHeight + 3;
  if (t->WholeWindow) {
    rightMargin += kScrollBarWidth_ANSITerm;
    bottomMargin += kScrollBarWidth_ANSITerm;
  }
  PRect base;
  if (t->WholeWindow || !t->Descriptor) {
    base = PortRect(t);
  } else {
    base = MakeRect_PTypes(t->Descriptor->left, t->Descriptor->top, t->Descriptor->right, t->Descriptor->bottom);
  }
  t->TextLeft = Sat(base.left + leftMargin);
  t->TextTop = Sat(base.top + topMargin);
  t->TextRight = Sat(base.right - rightMargin);
  t->TextBottom = Sat(base.bottom - bottomMargin);
  t->Lines = t->LineHeight > 0 ? std::max(0, (t->TextBottom - t->TextTop) / t->LineHeight) : 0;
  t->Columns = t->ColumnWidth > 0 ? std::clamp((t->TextRight - t->TextLeft - 1) / t->ColumnWidth, 0, 255) : 0;
  if (t->Lines < t->RegionBottom) t->RegionBottom = t->Lines;
  // The rect starts one pixel left of TextLeft so the bar cursor at column 0 lies inside it, and
  // it is only as tall as the region's rows.
  t->TextRect = MakeRect_PTypes(t->TextLeft - 1, t->TextTop, t->TextRight,
                                Sat(int64_t(t->TextTop) + int64_t(t->RegionBottom) * t->LineHeight));
}

void CUP_ANSITerm(Terminal* t, int32_t row, int32_t column) {
  if (!t) return;
  RemoveCursor(t);
  // Takes 1-based values with only an upper clamp: CUP(t, 99, 99) on 24 rows and 56 columns gives
  // Row 23, Column 55, while 0 gives -1.
  t->Row = std::min(row, t->RegionBottom) - 1;
  t->Column = std::min(column, t->Columns) - 1;
}

void GetCUP_ANSITerm(Terminal* t, int32_t& row, int32_t& column) {
  if (!t) {
    row = column = 0;
    return;
  }
  // Pending text is drawn first because the column advances only when it is drawn.
  DrawPending(t);
  row = t->Row + 1;
  column = t->Column + 1;
}

void CUU_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  // Stops at row 0. CUD and CUF below have no upper bound; DoInvertCursor simply skips drawing
  // outside the region.
  t->Row = n > t->Row ? 0 : t->Row - n;
}

void CUD_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  t->Row = Sat(int64_t(t->Row) + n);
}

void CUF_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  t->Column = Sat(int64_t(t->Column) + n);
}

void CUB_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  t->Column = n > t->Column ? 0 : t->Column - n;
}

void IND_ANSITerm(Terminal* t) {
  if (!t) return;
  RemoveCursor(t);
  // On the last region row the text scrolls up one line instead of the cursor moving.
  if (t->Row + 1 < t->RegionBottom) {
    ++t->Row;
  } else {
    Scroll(t, t->TextRect, 0, -t->LineHeight);
  }
}

void RI_ANSITerm(Terminal* t) {
  if (!t) return;
  RemoveCursor(t);
  // On row 0 the text scrolls down one line.
  if (t->Row < 1) {
    Scroll(t, t->TextRect, 0, t->LineHeight);
  } else {
    --t->Row;
  }
}

void NEL_ANSITerm(Terminal* t) {
  if (!t) return;
  IND_ANSITerm(t);
  t->Column = 0;
}

// ---- lines and characters -------------------------------------------------------------------

namespace {
// TextRect from the top of the cursor row down.
PRect BelowCursor(const Terminal* t) {
  PRect r = t->TextRect;
  r.top = RowTop(t, t->Row);
  return r;
}
// The cursor row from the cursor cell to the right edge of the text.
PRect RightOfCursor(const Terminal* t) {
  int32_t top = RowTop(t, t->Row);
  return MakeRect_PTypes(CellLeft(t, t->Column), top, t->TextRect.right, Sat(int64_t(top) + t->LineHeight));
}
bool RowInRegion(const Terminal* t) { return t->Row >= 0 && t->Row < t->RegionBottom; }
bool ColumnInLine(const Terminal* t) { return t->Column >= 0 && t->Column < t->Columns; }
}  // namespace

void IL_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  // Inserts n lines at the cursor row by shifting the rows from the cursor down by n line heights.
  if (n > 0 && RowInRegion(t)) Scroll(t, BelowCursor(t), 0, Sat(int64_t(n) * t->LineHeight));
}

void DL_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  if (n > 0 && RowInRegion(t)) Scroll(t, BelowCursor(t), 0, Sat(-int64_t(n) * t->LineHeight));
  // The column is reset even when nothing scrolled.
  t->Column = 0;
}

void ICH_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  // Shifts the rest of the cursor row right by n cells; DCH below shifts it left.
  if (n > 0 && ColumnInLine(t)) Scroll(t, RightOfCursor(t), Sat(int64_t(n) * t->ColumnWidth), 0);
}

void DCH_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  RemoveCursor(t);
  if (n > 0 && ColumnInLine(t)) Scroll(t, RightOfCursor(t), Sat(-int64_t(n) * t->ColumnWidth), 0);
}

void ECH_ANSITerm(Terminal* t, int32_t n) {
  if (!t) return;
  DrawPending(t);
  if (n <= 0 || !ColumnInLine(t)) return;
  PRect r = RightOfCursor(t);
  // Erases n cells from the cursor without moving it.
  r.right = Sat(int64_t(r.left) + int64_t(n) * t->ColumnWidth);
  Erase(t, r);
}

void ELb_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  int32_t top = RowTop(t, t->Row);
  // Erases from the line start through the cursor cell, inclusive, hence Column + 1.
  Erase(t, MakeRect_PTypes(t->TextLeft, top, CellLeft(t, t->Column + 1), Sat(int64_t(top) + t->LineHeight)));
}

void ELe_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  Erase(t, RightOfCursor(t));
}

void ELc_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  int32_t top = RowTop(t, t->Row);
  Erase(t, MakeRect_PTypes(t->TextLeft, top, t->TextRect.right, Sat(int64_t(top) + t->LineHeight)));
  t->Column = 0;
}

void EDb_ANSITerm(Terminal* t) {
  if (!t) return;
  ELb_ANSITerm(t);
  // The rows above the cursor are erased only when there are any.
  if (t->Row > 0) {
    PRect r = t->TextRect;
    r.bottom = RowTop(t, t->Row);
    Erase(t, r);
  }
}

void EDe_ANSITerm(Terminal* t) {
  if (!t) return;
  ELe_ANSITerm(t);
  if (t->Row + 1 < t->RegionBottom) {
    PRect r = t->TextRect;
    // Only the rows below the cursor row are erased.
    r.top = std::max(r.top, RowTop(t, t->Row + 1));
    Erase(t, r);
  }
}

void EDc_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  bool cleared = false;
  if (t->FullRedraw) {
    if (t->Window) {
      // The empty update pair discards any pending update region, since the whole window is
      // repainted here.
      BeginUpdate_PScreen(t->Window);
      EndUpdate_PScreen(t->Window);
    }
    SetSize_ANSITerm(t);
    if (t->WholeWindow) {
      PRect port = PortRect(t);
      ClipPort(t, port);
      FillRect_PDraw(port, White_PTypes);
      ScrollBars_ANSITerm.drawControls(t);
      ClipPort(t, t->TextRect);
      // Only in normal text mode is the white fill taken as the cleared text; otherwise the text
      // rect is erased below.
      cleared = t->TextMode == 0;
    }
  }
  if (!cleared) Erase(t, t->TextRect);
  t->Row = 0;
  t->Column = 0;
  t->CursorDrawn = false;
  t->FullRedraw = false;
}

// ---- keypad and cursor image -------------------------------------------------------------------

void DECKPAM_ANSITerm(Terminal* t) {
  if (t) t->KeypadApplication = true;
}

void DECKPNM_ANSITerm(Terminal* t) {
  if (t) t->KeypadApplication = false;
}

void CursorOn_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  t->CursorEnabled = true;
  // Draws the cursor at once unless it is already shown.
  if (!t->CursorDrawn) DoInvertCursor(t);
}

void CursorOff_ANSITerm(Terminal* t) {
  if (!t) return;
  RemoveCursor(t);
  t->CursorEnabled = false;
}

void CursorShow_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  if (!t->CursorEnabled) return;
  // An already visible cursor keeps its image and gets a full period before the next blink.
  if (t->CursorDrawn) {
    BlinkTime = TickCount_PClock() + kCaretTicks_ANSITerm;
  } else {
    DoInvertCursor(t);
  }
}

void CursorHide_ANSITerm(Terminal* t) {
  if (t) RemoveCursor(t);
}

void InvertCursor_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  // A disabled cursor that is still drawn is inverted too, so it can be taken off the screen.
  if (t->CursorEnabled || t->CursorDrawn) DoInvertCursor(t);
}

void DoBlinkCursor_ANSITerm(Terminal* t) {
  if (!t) return;
  // The signed difference keeps the comparison correct when the tick count wraps.
  if (int32_t(TickCount_PClock() - BlinkTime) >= 0) InvertCursor_ANSITerm(t);
}

void BlinkCursor_ANSITerm(Terminal* t) {
  if (!t) return;
  DrawPending(t);
  if (t->CursorEnabled || t->CursorDrawn) DoBlinkCursor_ANSITerm(t);
}

void DoCursorHide_ANSITerm(Terminal* t) {
  if (t) RemoveCursor(t);
}

// ---- message line -----------------------------------------------------------------------------

void StartMessage_ANSITerm(Terminal* t) {
  if (t) DoStartMessage(t, false);
}

void EndMessage_ANSITerm(Terminal* t) {
  if (!t) return;
  // The rendition is reset even when no message is open.
  SGR_ANSITerm(t, 0);
  if (t->SavedTextTop < 0) return;
  if (MessageInStrip(t)) {
    ClipPort(t, t->TextRect);
    WindowWidth_EditState = t->Columns;
  }
  t->TextTop = t->SavedTextTop;
  t->SavedTextTop = -1;
  // The saved 0-based position is converted back to CUP's 1-based form.
  CUP_ANSITerm(t, t->SavedRow + 1, t->SavedColumn + 1);
}

void ClearMessage_ANSITerm(Terminal* t) {
  if (!t) return;
  SGR_ANSITerm(t, 0);
  // Opens the line with redraw, so the strip is erased and any covered bar is redrawn, then closes
  // it at once.
  DoStartMessage(t, true);
  EndMessage_ANSITerm(t);
}

// ---- events --------------------------------------------------------------------------------------

bool NextEvent_ANSITerm(Terminal* t, uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  return NextEvent_ANSIEvents(t, kind, character, modifiers);
}

void Input_ANSITerm(Terminal* t, uint8_t& kind, uint8_t& character) {
  kind = 0;
  character = 0;
  if (!t) return;
  PPort* saved = GetPort_PDraw();
  DrawPending(t);
  // With a re-read pending the next read returns immediately, so the cursor is not shown first.
  if (t->CursorEnabled && !Again_ANSIEvents) CursorShow_ANSITerm(t);
  uint8_t modifiers = 0;
  // Loops until a read yields an event; the caller's port is restored afterwards.
  while (!NextEvent_ANSITerm(t, kind, character, modifiers)) {
  }
  SetPort_PDraw(saved);
}

bool Poll_ANSITerm(Terminal* t) {
  if (!t) return false;
  PPort* saved = GetPort_PDraw();
  // True while a key window is being processed, a re-read is pending or an event is queued.
  bool result = ProcessingKeyWindow_ANSITerm || Again_ANSIEvents || EventAvailable_ANSIEvents();
  SetPort_PDraw(saved);
  return result;
}

void ReadAgain_ANSITerm(Terminal* t) {
  if (!t) return;
  Again_ANSIEvents = true;
  // Saves the last delivered triple so the next read returns it again.
  AgainKey_ANSIEvents = LastKeyCode_ANSIBase;
  AgainCharacter_ANSIEvents = LastCharacter_ANSIBase;
  AgainModifiers_ANSIEvents = LastModifiers_ANSIBase;
}

void Flush_ANSITerm() {
  // The re-read, key-window and found-window state is kept when the last kind was an update; the
  // platform queue is flushed in every case.
  if (LastKeyCode_ANSIBase != Update_KeyKind) {
    ProcessingKeyWindow_ANSITerm = false;
    Again_ANSIEvents = false;
    FoundWindow_ANSIEvents = nullptr;
    LastKeyCode_ANSIBase = 0;
    LastCharacter_ANSIBase = 0;
  }
  FlushEvents_PEvents(EveryEvent_PEvents);
}

PWindow* ActiveWindow_ANSITerm() {
  uint8_t k = LastKeyCode_ANSIBase;
  // The found window is returned only for mouse to resize kinds and for window close.
  if ((k >= Mouse_KeyKind && k <= Resized_KeyKind) || k == WindowClose_KeyKind) return FoundWindow_ANSIEvents;
  return nullptr;
}

void GetMouseCUP_ANSITerm(Terminal* t, int32_t& row, int32_t& column) {
  if (!t) {
    row = column = 0;
    return;
  }
  row = t->MouseRow;
  column = t->MouseColumn;
}

uint8_t KeyDown_ANSITerm() { return KeyDown_ANSIEvents(); }

void SetEventProcs_ANSITerm(Terminal* t, TerminalProc updateProc, TerminalProc resizeProc, void* data) {
  if (!t) return;
  t->UpdateProc = updateProc;
  t->ResizeProc = resizeProc;
  t->ProcData = data;
}

Terminal* WindowTerminal_ANSITerm(PWindow* w) {
  if (!w || !IsWindow_PScreen(w)) return nullptr;
  auto* rec = static_cast<const char*>(GetRefCon_PScreen(w));
  // A window belongs to a terminal only when its reference constant points at a record starting
  // with the "ANSI" tag and a zero byte.
  if (rec && std::memcmp(rec, "ANSI\0", 5) == 0) return reinterpret_cast<Terminal*>(const_cast<char*>(rec));
  return nullptr;
}
