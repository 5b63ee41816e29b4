#include "text/LineEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/BufferText.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PRegion.h"
#include "window/ANSIBase.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ScrapUtil.h"

int32_t DisplayLength_LineEditor = 79;
bool Editting_LineEditor = false;
FilterProc_LineEditorType FilterProc_LineEditor = DummyFilter_LineEditor;
char InputBuffer_LineEditor[256];
bool Inserting_LineEditor = true;
uint8_t LastKeyCode_LineEditor = 1;
uint8_t LastKeyChar_LineEditor = 0;
uint8_t LastModifiers_LineEditor = 0;
char Stack_LineEditor[kRingSlots_LineEditor][256];
int32_t StackIndex_LineEditor = 0;
KeySource_LineEditor EditorKeySource_LineEditor = nullptr;

namespace {

bool initialized = false;

constexpr int32_t kTextMax = 255;  // the working text's capacity less its NUL

enum : uint8_t { kSelectAll = 0, kCursorMode = 1 };
enum : uint8_t { kNoAction = 0, kPaste = 1, kCut = 2, kCopy = 3, kSelectAllRequest = 4 };

// ---- the running edit ------------------------------------------------------------------

char* const text = InputBuffer_LineEditor;
int32_t position = 0;  // the caret: 0 before the first character .. length
int32_t length = 0;    // the working text's length
int32_t maxLength = kTextMax;
uint8_t cursorMode = kCursorMode;
bool deleteAll = true;
uint8_t action = kNoAction;
bool finished = false;
char startText[256];  // the text the edit started with

enum class Form { Terminal, Graphics };
Form form = Form::Terminal;

// Terminal form: what the field shows now (one character per column,
// 0 for a column whose content is not known) and where the terminal's
// cursor stands, both relative to the field's first column.
char shown[256];
int32_t shownCursor = 0;
int32_t fieldLength = 79;

// Graphics form.
GraphicsWindow* target = nullptr;
double xStart = 0, yStart = 0, xLength = 0;
double textHeight = 0;
bool verticalCursor = true;
char disString[256];
int32_t disLength = 0;
PPoint mousePosition{0, 0};
uint32_t mouseDoubleTime = 0;
uint32_t blinkTime = 0;
bool cursorVisible = false;
PRect clipRect{0, 0, 0, 0};
RGBColour savedBackColour{0xFFFF, 0xFFFF, 0xFFFF};
int32_t savedTextMode = 0;

void SetText(const char* s, int32_t n) {
  n = std::clamp(n, 0, kTextMax);
  std::memmove(text, s, size_t(n));
  text[n] = 0;
  length = n;
}

void InsertAt(int32_t at, const char* s, int32_t n) {
  n = std::min(n, kTextMax - at);
  if (n <= 0) return;
  int32_t tail = std::min(length - at, kTextMax - at - n);
  std::memmove(text + at + n, text + at, size_t(tail));
  std::memcpy(text + at, s, size_t(n));
  length = at + n + tail;
  text[length] = 0;
}

void DeleteRange(int32_t from, int32_t to) {
  if (from >= to) return;
  std::memmove(text + from, text + to, size_t(length - to));
  length -= to - from;
  text[length] = 0;
}

// ---- terminal form display -------------------------------------------------------------

void MoveTerminalCursor(int32_t column) {
  Terminal* t = Console_EditState;
  if (column < shownCursor) CUB_ANSITerm(t, shownCursor - column);
  if (column > shownCursor) CUF_ANSITerm(t, column - shownCursor);
  shownCursor = column;
}

// Brings the field up to date with the working text, writing only the
// columns that differ. Columns 0..L-2 show the text's first characters;
// column L-1 shows the text's last character once the text has L or more
// characters. The cursor stands in column min(caret, L-1).
void RefreshTerminal() {
  const int32_t L = fieldLength;
  char want[256];
  for (int32_t c = 0; c < L - 1; ++c) want[c] = c < length ? text[c] : ' ';
  want[L - 1] = length >= L ? text[length - 1] : ' ';
  int32_t first = 0;
  while (first < L && shown[first] == want[first]) ++first;
  if (first < L) {
    int32_t last = L - 1;
    while (shown[last] == want[last]) --last;
    char run[257];
    int32_t n = last - first + 1;
    std::memcpy(run, want + first, size_t(n));
    run[n] = 0;
    MoveTerminalCursor(first);
    Write_ANSITerm(Console_EditState, StrIn(run, n));
    shownCursor = last + 1;
    std::memcpy(shown + first, want + first, size_t(n));
  }
  MoveTerminalCursor(std::min(position, L - 1));
  CursorShow_ANSITerm(Console_EditState);
}

// ---- graphics form display -------------------------------------------------------------

double Width(const char* s, int32_t n) {
  if (n <= 0) return 0;
  char buffer[257];
  std::memcpy(buffer, s, size_t(n));
  buffer[n] = 0;
  return TextWidth_Graphics(target, StrIn(buffer, n));
}

// The drawn string: the text cut at its end until it fits xLength, never
// below 3 characters. When it was cut and the caret lies at or beyond its
// end, its last character shows the character before the caret and the
// caret is an underline.
void ComputeDisplay() {
  int32_t n = length;
  if (n > 3 && Width(text, n) > xLength) {
    int32_t lo = 3, hi = n - 1;  // the longest fitting length, at least 3
    while (lo < hi) {
      int32_t mid = (lo + hi + 1) / 2;
      if (Width(text, mid) <= xLength) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    n = lo;
  }
  std::memcpy(disString, text, size_t(n));
  disString[n] = 0;
  disLength = n;
  verticalCursor = true;
  if (n < length && position >= n) {
    disString[n - 1] = text[position - 1];
    verticalCursor = false;
  }
}

void SetHighlight(GraphicsWindow* w, bool on) {
  if (!w) return;
  if (on) {
    bool invert = ColorLessThanThreshold_Graphics(HiliteColor_Graphics) || GetBitplanes_Graphics(w) < 2;
    SetRGBBackColor_Graphics(w, invert ? White_Graphics : HiliteColor_Graphics);
    SetInvertedText_Graphics(w, invert);
  } else {
    SetRGBBackColor_Graphics(w, White_Graphics);
    SetInvertedText_Graphics(w, false);
  }
}

void DrawLine(const RGBColour& colour, bool highlight) {
  ComputeDisplay();
  if (!target) return;
  SetHighlight(target, highlight);
  GraphPortSave save;
  if (!SetPort_Graphics(target, save)) return;
  RGBColour previous = target->foreColour;
  SetRGBForeColor_Graphics(target, colour);
  PRegion savedClip;
  GetClip_PDraw(savedClip);
  ClipRect_PDraw(clipRect);
  Text_Graphics(target, xStart, yStart, StrIn(disString, disLength));
  SetClip_PDraw(savedClip);
  SetRGBForeColor_Graphics(target, previous);
  EndPort_Graphics(target, save);
}

// Shows (black) or hides (white) the caret.
void DrawCaret(bool show) {
  cursorVisible = show;
  if (!target) return;
  const RGBColour& colour = show ? Black_Graphics : White_Graphics;
  double base = yStart - 0.1 * textHeight;
  RGBColour previous = target->foreColour;
  SetRGBForeColor_Graphics(target, colour);
  if (verticalCursor) {
    double x = xStart + Width(text, position);
    if (position > 0 && position < length) {
      double dx = 0, dy = 0;
      GetResolution_Graphics(target, dx, dy);
      x -= dx;
    }
    Line_Graphics(target, x, base, x, base + textHeight);
  } else {
    double w = position < length ? Width(text + position, 1) : Width(" ", 1);
    double x = xStart + Width(text, position);
    if (x + w > xStart + xLength) x = xStart + Width(disString, disLength) - w;
    Line_Graphics(target, x, base, x + w, base);
  }
  SetRGBForeColor_Graphics(target, previous);
}

// ---- shared steps ----------------------------------------------------------------------------

// Shows a text with the caret at its end.
void Restore(const char* s) {
  SetText(s, Length_Strings(StrIn(s, kTextMax)));
  position = length;
  if (form == Form::Terminal) RefreshTerminal();
}

void Beep() { Sys_Beep(1); }

void Type(uint8_t c) {
  char ch = char(c);
  if (cursorMode == kSelectAll) {
    SetText("", 0);
    position = 0;
    cursorMode = kCursorMode;
  }
  if (Inserting_LineEditor || position >= length) {
    if (length < maxLength) {
      InsertAt(position, &ch, 1);
      ++position;
    } else {
      Beep();
    }
  } else {
    text[position++] = ch;
  }
}

// From the start of the last word before the caret (spaces between it and
// the caret included) up to the caret.
void DeleteWord() {
  int32_t p = position;
  while (p > 0 && text[p - 1] == ' ') --p;
  if (p > 0) {
    --p;
    while (p > 0 && text[p - 1] != ' ') --p;
  }
  DeleteRange(p, position);
  position = p;
}

void RingStep(int32_t step) {
  Assign_Strings(Stack_LineEditor[StackIndex_LineEditor], StrIn(text, kTextMax));
  StackIndex_LineEditor = (StackIndex_LineEditor + step) % kRingSlots_LineEditor;
  Restore(Stack_LineEditor[StackIndex_LineEditor]);
}

void EndAndPushBack() {
  finished = true;
  ReadAgain_ANSITerm(Console_EditState);
}

void PerformPaste() {
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  if (!paste || RecordCount_BufferText(paste) < 1) return;
  char line[kTextMax + 2];
  Get_BufferText(paste, 1, StrOut(line, kTextMax));
  int32_t n = Length_Strings(StrIn(line, kTextMax));
  if (cursorMode == kSelectAll) {
    SetText(line, n);
    position = length;
    cursorMode = kCursorMode;
  } else {
    InsertAt(position, line, n);
    position = std::min(position + n, length);
  }
}

void PerformCutOrCopy(bool cut) {
  if (cursorMode != kSelectAll) return;
  cursorMode = kCursorMode;
  // Created anew as an empty text-line buffer; the handle of an existing
  // one stays valid for whoever holds it.
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (paste) {
    Append_BufferText(paste, StrIn(text, kTextMax));
    PutPasteBuffer_ScrapUtil();
  }
  if (cut) {
    SetText("", 0);
    position = 0;
  }
}

// The graphics form's click: a second click close by selects all; a click
// inside the field places the caret on the nearest character boundary; a
// click elsewhere ends the edit and goes back to the caller. A click the
// terminal already counted as a double click (the one that opened the
// field's edit reaches the edit too) selects all when it lies in the field:
// the text typed next replaces the field's value instead of joining it.
void GraphicsMouse(bool doubleClick) {
  uint32_t when = theEvent_MacEnv.when;
  PPoint where{theEvent_MacEnv.whereH, theEvent_MacEnv.whereV};
  if (when < mouseDoubleTime && std::abs(where.h - mousePosition.h) <= 3 &&
      std::abs(where.v - mousePosition.v) <= 3) {
    cursorMode = kSelectAll;
    position = length;
    return;
  }
  mouseDoubleTime = when + DoubleClickTicks_PEvents();
  double dx = 0, dy = 0;
  GetResolution_Graphics(target, dx, dy);
  double x = 0, y = 0;
  GlobalToWindow_Graphics(target, where.h, where.v, x, y);
  if (dx == 0 || dy == 0 || x < xStart || x > xStart + xLength || y < yStart || y > yStart + textHeight) {
    EndAndPushBack();
    return;
  }
  if (doubleClick) {
    cursorMode = kSelectAll;
    position = length;
    mousePosition = where;
    return;
  }
  cursorMode = kCursorMode;
  position = length;
  double w = Width(text, length);
  double distance = x - xStart;
  while (position > 0) {
    double w1 = Width(text, position - 1);
    if (distance > (w + w1) / 2) break;
    w = w1;
    --position;
  }
  mousePosition = where;
}

// The whole text becomes the selection, the caret at its end: the next
// typed character replaces it, an arrow key keeps it.
void SelectAll() {
  cursorMode = kSelectAll;
  position = length;
}

// Command-A: a key event with the command key whose character is an 'a'.
// It reaches the edit as a menu event even when no menu item took it.
bool CommandA() {
  const SystemEvent& e = theEvent_MacEnv;
  if (e.what != KeyDown_PEvents && e.what != AutoKey_PEvents) return false;
  if ((e.modifiers & CmdKey_PEvents) == 0) return false;
  const uint8_t c = uint8_t(e.message & 0xFF);
  return c == 'a' || c == 'A';
}

void InterpretControl(uint8_t c) {
  switch (c) {
    case 1:
      Inserting_LineEditor = !Inserting_LineEditor;
      break;
    case 4:
      if (position > 0) --position;
      break;
    case 6:
      if (position < length) ++position;
      break;
    case 8:
      position = 0;
      break;
    case 5:
      position = length;
      break;
    case 9:
    case 13:
      finished = true;
      break;
    case 10:
      DeleteWord();
      break;
    case 21:
    case 27:
      DeleteRange(0, position);
      position = 0;
      break;
    case 23:
      position = length;
      if (form == Form::Terminal) std::memset(shown, 0, sizeof shown);
      break;
    case 26:
      Restore(startText);
      break;
    default:
      break;
  }
}

void Interpret(uint8_t kind, uint8_t character) {
  if (action != kNoAction) {
    if (action == kPaste) {
      PerformPaste();
    } else if (action == kSelectAllRequest) {
      SelectAll();
    } else {
      PerformCutOrCopy(action == kCut);
    }
    action = kNoAction;
    return;
  }
  switch (kind) {
    case Character_KeyKind:
      if (character < 32) {
        cursorMode = kCursorMode;
        InterpretControl(character);
      } else {
        Type(character);
      }
      break;
    case CursorUp_KeyKind:
      RingStep(kRingSlots_LineEditor - 1);
      break;
    case CursorDown_KeyKind:
      RingStep(1);
      break;
    case CursorLeft_KeyKind:
      if (cursorMode == kCursorMode) {
        if (position > 0) --position;
      } else {
        position = 0;
        cursorMode = kCursorMode;
      }
      break;
    case CursorRight_KeyKind:
      if (position < length) ++position;
      cursorMode = kCursorMode;
      break;
    case Backspace_KeyKind:
    case Delete_KeyKind:
      if (deleteAll && cursorMode == kSelectAll) {
        SetText("", 0);
        position = 0;
      } else if (kind == Backspace_KeyKind && position > 0) {
        DeleteRange(position - 1, position);
        --position;
      } else if (kind == Delete_KeyKind && position < length) {
        DeleteRange(position, position + 1);
      }
      cursorMode = kCursorMode;
      break;
    case Mouse_KeyKind:
    case DoubleMouse_KeyKind:
      if (form == Form::Graphics) GraphicsMouse(kind == DoubleMouse_KeyKind);
      break;
    default:
      if (kind >= Numeric0_KeyKind && kind <= NumericMultiply_KeyKind) {
        finished = true;
      } else if (kind >= F1_KeyKind && kind < F1_KeyKind + 15) {
        EndAndPushBack();
      } else if (kind == MenuBar_KeyKind && CommandA()) {
        SelectAll();
      } else if (kind >= Activate_KeyKind && kind <= OSEvent_KeyKind) {
        EndAndPushBack();
      }
      break;
  }
  if (form == Form::Terminal) RefreshTerminal();
  if (finished) {
    Assign_Strings(Stack_LineEditor[StackIndex_LineEditor], StrIn(text, kTextMax));
    StackIndex_LineEditor = (StackIndex_LineEditor + 1) % kRingSlots_LineEditor;
  }
}

// ---- the read procedures ------------------------------------------------------------------

// Common start: the caller's text becomes the working text and is shown.
void Begin(Form f, StrOut caller, int32_t limit) {
  Editting_LineEditor = true;
  form = f;
  finished = false;
  position = 0;
  length = 0;
  text[0] = 0;
  maxLength = std::clamp(std::min(limit, caller.high), 0, kTextMax);
  int32_t n = std::min(Length_Strings(caller), kTextMax);
  std::memcpy(startText, caller.s, size_t(std::max(n, 0)));
  startText[std::max(n, 0)] = 0;
  if (f == Form::Terminal) {
    fieldLength = std::clamp(DisplayLength_LineEditor, 1, kTextMax);
    std::memset(shown, ' ', sizeof shown);
    shownCursor = 0;
  }
}

void End(StrOut caller, bool copy, PPort* port) {
  if (copy && caller.high >= 0) {
    // Cut to the capacity less one, always with its NUL.
    int32_t n = std::min(length, caller.high);
    std::memcpy(caller.s, text, size_t(n));
    caller.s[n] = 0;
  }
  SetPort_PDraw(port);
  cursorMode = kCursorMode;
  // A Cut, Copy or Paste chosen while this edit ran but never performed
  // must not act on the next edit.
  action = kNoAction;
  Editting_LineEditor = false;
}

// An edit without a console to read from would wait for ever.
bool NoConsole() {
  if (Console_EditState) return false;
  LastKeyCode_LineEditor = 0;
  LastKeyChar_LineEditor = 0;
  LastModifiers_LineEditor = 0;
  cursorMode = kCursorMode;
  action = kNoAction;
  return true;
}

void WaitWithCaret() {
  DrawCaret(true);
  blinkTime = Tick_Count() + kCaretTicks_ANSITerm;
  bool came = false;
  do {
    LastKeyCode_LineEditor = 0;
    came = NextEvent_ANSITerm(Console_EditState, LastKeyCode_LineEditor, LastKeyChar_LineEditor,
                              LastModifiers_LineEditor);
    FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    if (Tick_Count() > blinkTime) {
      DrawCaret(!cursorVisible);
      blinkTime = Tick_Count() + kCaretTicks_ANSITerm;
    }
  } while (!came);
  DrawCaret(false);
}

void ConsoleInput(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  Input_ANSITerm(Console_EditState, kind, character);
  modifiers = kind != 0 ? LastModifiers_ANSIBase : 0;
}

// The dialog framework's in-place edit: the field's pixel place becomes
// world coordinates of the dialog's window; the dialog's terminal is the
// console and its filter the line editor's filter for the call, with the
// keypad typing digits.
void DialogLineEdit(LineEditRequest& r, uint8_t& endKind, uint8_t& endChar) {
  Terminal* savedConsole = Console_EditState;
  FilterProc_LineEditorType savedFilter = FilterProc_LineEditor;
  Console_EditState = r.terminal;
  FilterProc_LineEditor = r.filter ? r.filter : DummyFilter_LineEditor;
  DECKPNM_ANSITerm(r.terminal);
  if (r.window) SetFont_ModDialogUt(r.window, r.font, r.size, r.style);
  double x = 0, y = 0, dx = 0, dy = 0;
  LocalToWindow_Graphics(r.window, int32_t(std::lround(r.x)), int32_t(std::lround(r.baseline)), x, y);
  GetResolution_Graphics(r.window, dx, dy);
  PRect clip{r.rect.left, r.rect.top, r.rect.right, r.rect.bottom};
  ReadClearGraphicsString_LineEditor(r.window, x, y, r.width * dx, StrOut(r.text, r.high), r.maxChars, clip);
  DECKPAM_ANSITerm(r.terminal);
  Console_EditState = savedConsole;
  FilterProc_LineEditor = savedFilter;
  endKind = LastKeyCode_LineEditor;
  endChar = LastKeyChar_LineEditor;
}

}  // namespace

void DummyFilter_LineEditor(uint8_t&, uint8_t&, uint8_t&) {}

void InitModule_LineEditor() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_BufferText();
  InitModule_Graphics();
  InitModule_EditState();
  InitModule_ANSIBase();
  InitModule_ANSITerm();
  InitModule_ScrapUtil();
  InitModule_ModDialogTools();
  Editting_LineEditor = false;
  action = kNoAction;
  Inserting_LineEditor = true;
  cursorMode = kCursorMode;
  deleteAll = true;
  DisplayLength_LineEditor = 79;
  for (auto& slot : Stack_LineEditor) slot[0] = 0;
  StackIndex_LineEditor = 0;
  LastKeyCode_LineEditor = 1;
  LastKeyChar_LineEditor = 0;
  LastModifiers_LineEditor = 0;
  verticalCursor = true;
  FilterProc_LineEditor = DummyFilter_LineEditor;
  TextLayer_ModDialogTools.lineEdit = DialogLineEdit;
}

void ReadString_LineEditor(StrOut caller) {
  if (NoConsole()) return;
  PPort* port = GetPort_PDraw();
  Begin(Form::Terminal, caller, caller.high);
  deleteAll = true;
  Restore(startText);
  while (!finished) {
    LastKeyCode_LineEditor = 0;
    bool came = NextEvent_ANSITerm(Console_EditState, LastKeyCode_LineEditor, LastKeyChar_LineEditor,
                                   LastModifiers_LineEditor);
    FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    if (came) Interpret(LastKeyCode_LineEditor, LastKeyChar_LineEditor);
  }
  End(caller, true, port);
}

void ReadClearString_LineEditor(StrOut caller) {
  cursorMode = kSelectAll;
  ReadString_LineEditor(caller);
}

void ReadGraphicsString_LineEditor(GraphicsWindow* window, double x, double y, double width, StrOut caller,
                                   int32_t maxChars, const PRect& clip) {
  if (NoConsole()) return;
  PPort* port = GetPort_PDraw();
  Begin(Form::Graphics, caller, maxChars);
  deleteAll = true;
  target = window;
  xStart = x;
  yStart = y;
  xLength = width;
  clipRect = clip;
  mouseDoubleTime = 0;
  if (target) {
    savedBackColour = target->backColour;
    savedTextMode = target->textMode;
  }
  textHeight = TextHeight_Graphics(target);
  double x1, y1, x2, y2;
  GetScaling_Graphics(target, x1, y1, x2, y2);
  if (y1 > y2) textHeight = -textHeight;
  Restore(startText);
  DrawLine(Black_Graphics, cursorMode == kSelectAll);
  while (!finished) {
    WaitWithCaret();
    DrawLine(White_Graphics, false);
    Interpret(LastKeyCode_LineEditor, LastKeyChar_LineEditor);
    DrawLine(Black_Graphics, cursorMode == kSelectAll);
  }
  // Highlighting off: the window's own background and text mode again.
  if (target) {
    SetRGBBackColor_Graphics(target, savedBackColour);
    SetInvertedText_Graphics(target, savedTextMode == 4);
  }
  End(caller, true, port);
}

void ReadClearGraphicsString_LineEditor(GraphicsWindow* window, double x, double y, double width, StrOut caller,
                                        int32_t maxChars, const PRect& clip) {
  cursorMode = kSelectAll;
  ReadGraphicsString_LineEditor(window, x, y, width, caller, maxChars, clip);
}

void ReadEditorString_LineEditor(StrOut caller) {
  if (NoConsole()) return;
  PPort* port = GetPort_PDraw();
  Begin(Form::Terminal, caller, caller.high);
  deleteAll = false;
  Restore(startText);
  cursorMode = kSelectAll;
  CursorOn_ANSITerm(Console_EditState);
  KeySource_LineEditor source = EditorKeySource_LineEditor ? EditorKeySource_LineEditor : ConsoleInput;
  bool copy = false;
  for (;;) {
    LastKeyCode_LineEditor = 0;
    source(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    if (LastKeyCode_LineEditor >= Mouse_KeyKind) break;
    FilterProc_LineEditor(LastKeyCode_LineEditor, LastKeyChar_LineEditor, LastModifiers_LineEditor);
    Interpret(LastKeyCode_LineEditor, LastKeyChar_LineEditor);
    if (finished) {
      copy = true;
      break;
    }
  }
  End(caller, copy, port);
}

void DoPaste_LineEditor() { action = kPaste; }
void DoCut_LineEditor() { action = kCut; }
void DoCopy_LineEditor() { action = kCopy; }
void DoSelectAll_LineEditor() { action = kSelectAllRequest; }
