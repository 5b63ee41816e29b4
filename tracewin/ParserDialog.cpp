/*
 * Edits and evaluates formula strings of the form "eq {limit} eq {limit} ... ; comment". Split
 * cuts the text into pieces (even indices are equations, odd indices are range limits), Evaluate
 * picks the first equation whose limit reaches RangeX, and Combine rebuilds the text. All of this
 * works on State_ParserDialog, which the window's items are bound to directly. Edit_ParserDialog
 * must run first to record the caller's target string, result and done callback;
 * DoDone_ParserDialog writes back into them. Named equations ("@name") live in a text buffer that
 * is loaded and saved through replaceable hooks. ParseString_ParserDialog runs the same steps on a
 * private state.
 */
#include "tracewin/ParserDialog.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/Load.h"
#include "core/Store.h"
#include "datafile/FileIO.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "state/Setup.h"
#include "tracewin/ItemLayout.h"
#include "window/ScrapUtil.h"

ParserDialogState State_ParserDialog{};

namespace {

constexpr int32_t kMaxText = 1023;

void ClearErrors(ParserDialogState& s) {
  // This is the state without an error: empty text, no flag, and piece and position set to -1.
  s.ParserError[0] = '\0';
  s.ErrorFlagged = false;
  s.ErrorPiece = -1;
  s.ErrorPosition = -1;
}

// Always returns false, so callers can write "return Mark(...)" or "return Fail(...)".
bool Mark(ParserDialogState& s, int32_t piece, int32_t position) {
  s.ErrorFlagged = true;
  s.ErrorPiece = piece;
  s.ErrorPosition = position;
  return false;
}

bool Fail(ParserDialogState& s, const char* text, int32_t piece, int32_t position) {
  Assign_Strings(s.ParserError, StrIn::C(text));
  return Mark(s, piece, position);
}

void SetPiece(char* piece, const char* from, size_t n) {
  // Text is cut at kMaxText characters, the pieces' capacity, and then trimmed.
  if (n > static_cast<size_t>(kMaxText)) n = kMaxText;
  std::memcpy(piece, from, n);
  piece[n] = '\0';
  Trim_ParserProcs(StrOut(piece, kMaxText));
}

// Every piece and result is cleared first so nothing from an earlier text survives. Pieces
// alternate between ending at '{' and ending at '}'. The first missing delimiter ends the text at
// ';' or at its end, and the rest from ';' on becomes the comment. Example: "a {3} b; @x" gives
// piece 0 "a", piece 1 "3", piece 2 "b" and the comment "; @x".
bool Split(ParserDialogState& s, StrIn text) {
  for (int32_t i = 0; i < kPieces_ParserDialog; ++i) {
    s.SubString[i][0] = '\0';
    s.SubResult[i] = 0.0;
  }
  s.CommentString[0] = '\0';
  const std::string t(text.s, static_cast<size_t>(Length_Strings(text)));
  size_t pos = 0;
  for (int32_t i = 0; i < kPieces_ParserDialog; ++i) {
    const size_t found = t.find(i % 2 == 0 ? '{' : '}', pos);
    if (found == std::string::npos) {
      const size_t semicolon = t.find(';', pos);
      const size_t end = semicolon == std::string::npos ? t.size() : semicolon;
      SetPiece(s.SubString[i], t.data() + pos, end - pos);
      if (semicolon != std::string::npos)
        Assign_Strings(s.CommentString, StrIn::C(t.c_str() + semicolon));
      return true;
    }
    // A delimiter found while on the last piece means the text has more ranges than there are
    // pieces.
    if (i == kPieces_ParserDialog - 1) break;  // a tenth delimiter
    SetPiece(s.SubString[i], t.data() + pos, found - pos);
    pos = found + 1;
  }
  return Fail(s, "## Error in Parser: too many ranges! ## ", -1, -1);
}

// Trims each equation and limit pair and joins them as eq " {limit} ". The total counts each limit
// with the 4 characters of " {" and "} ". When the total passes TargetStringLength, the error
// position is where the limit falls inside that piece. Example: a limit of 10, with a 12-character
// first equation, gives piece 0 and position 10.
bool Combine(ParserDialogState& s) {
  ClearErrors(s);
  std::string combined;
  int32_t total = 0;
  bool emptyLimit = false;
  for (int32_t e = 0; e < kPieces_ParserDialog; e += 2) {
    char* eq = s.SubString[e];
    char* limit = s.SubString[e + 1];
    Trim_ParserProcs(StrOut(eq, kMaxText));
    Trim_ParserProcs(StrOut(limit, kMaxText));
    const int32_t el = static_cast<int32_t>(std::strlen(eq));
    const int32_t rl = static_cast<int32_t>(std::strlen(limit));
    if (el > 0) {
      // Once a limit has been empty, a later non-empty equation is an error, because it could
      // never be selected.
      if (emptyLimit) return Fail(s, "An empty range string precedes equation string", e, 0);
      combined += eq;
      total += el;
      if (total > s.TargetStringLength)
        return Fail(s, "Input string too long", e, el - (total - s.TargetStringLength));
    }
    if (rl > 0) {
      if (el == 0) return Fail(s, "A range string must have a valid equation string", e + 1, 0);
      combined += " {";
      combined += limit;
      combined += "} ";
      total += rl + 4;
      if (total > s.TargetStringLength) {
        int32_t p = rl - (total - s.TargetStringLength);
        return Fail(s, "Input string too long", e + 1, p < 0 ? 0 : p);
      }
    } else {
      emptyLimit = true;
    }
  }
  // The comment is appended after the length checks and is not counted in the total.
  combined += s.CommentString;
  Assign_Strings(s.TotString, StrIn::C(combined.c_str()));
  return true;
}

// Parses one piece into its SubResult slot. On failure it copies the parser's message and marks
// the piece at the position the parser reports.
bool EvaluatePiece(ParserDialogState& s, int32_t piece) {
  int32_t position = 0;
  char error[1024] = "";
  const bool ok = StringToReal_Parser(StrIn::C(s.SubString[piece]), s.SubResult[piece], error,
                                      position, s.ParseExtensionProc, &s.ParseExtensionArgs);
  if (!ok) {
    Assign_Strings(s.ParserError, error);
    return Mark(s, piece, position);
  }
  return true;
}

bool Evaluate(ParserDialogState& s, bool all) {
  if (!Combine(s)) return false;
  // Five is used when no limit is reached, which is the last equation.
  int32_t selected = 5;
  bool found = false;
  // Limits may not refer to X.
  s.ParseExtensionArgs.RangeXAllowed = false;
  // Limits are pieces 1, 3, 5 and 7. The first one with RangeX <= limit, or the first empty one,
  // selects equation i. Example: limits "0" and "10" with X = 5 select i = 2, which is piece 2.
  // With no limits at all, i = 1 is selected, which is piece 0.
  for (int32_t i = 1; i <= 4; ++i) {
    const int32_t piece = 2 * i - 1;
    if (s.SubString[piece][0] != '\0') {
      if (!EvaluatePiece(s, piece)) return false;
      if (s.ParseExtensionArgs.RangeX <= s.SubResult[piece] && !found) {
        selected = i;
        found = true;
      }
    } else {
      s.SubResult[piece] = 0.0;
      if (!found) {
        selected = i;
        found = true;
      }
    }
    // In partial mode the scan stops at the first selecting limit.
    if (!all && found) break;
  }
  // Equations, pieces 0 to 8, may use X. In partial mode only the selected one is evaluated.
  s.ParseExtensionArgs.RangeXAllowed = true;
  for (int32_t i = 1; i <= 5; ++i) {
    if (!all && i != selected) continue;
    const int32_t piece = 2 * (i - 1);
    if (s.SubString[piece][0] == '\0') {
      s.SubResult[piece] = 0.0;
    } else if (!EvaluatePiece(s, piece)) {
      return false;
    }
  }
  // TotResult is the selected equation's value; in partial mode the other equations' results stay
  // 0.
  s.TotResult = s.SubResult[2 * (selected - 1)];
  return true;
}

// Split errors go to the output hook. Evaluate's errors stay in the state for the window to show.
void SplitAndEvaluate(ParserDialogState& s, StrIn text) {
  if (!Split(s, text)) {
    WriteLine_Hooks(s.ParserError);
    return;
  }
  Evaluate(s, true);
}

BufferHandle MakeStore() {
  // The store is created once and then kept.
  if (!EquationsHandle_Parser) EquationsHandle_Parser = Create_Buffer("ParserEquations", 3);
  return EquationsHandle_Parser;
}

// Reads the file of "EquationsFile" into the store; the store is kept as
// it was when the file cannot be read.
bool LoadFile() {
  const char* name = Settings_Setup.EquationsFile;
  if (name[0] == '\0') return EquationsHandle_Parser != nullptr;
  BufferHandle fresh = Create_Buffer("ParserEquations.new", 3);
  if (!fresh) return false;
  // The store is created only after the file has been read.
  const bool ok = Text_Load(StrIn::C(name), nullptr, fresh, 1024, false) == 0 && MakeStore();
  if (ok) {
    Remove_BufferText(EquationsHandle_Parser, 1, RecordCount_BufferText(EquationsHandle_Parser));
    const int32_t n = RecordCount_BufferText(fresh);
    for (int32_t i = 1; i <= n; ++i) {
      char line[1024];
      Get_BufferText(fresh, i, line);
      Append_BufferText(EquationsHandle_Parser, line);
    }
  }
  Delete_Buffer(fresh);
  return ok;
}

bool SaveFile() {
  const char* name = Settings_Setup.EquationsFile;
  // Saving fails without a file name or without a store; Text_Store returns 0 on success.
  if (name[0] == '\0' || !EquationsHandle_Parser) return false;
  return Text_Store(EquationsHandle_Parser, StrIn::C(name), nullptr) == 0;
}

// Drops the caller's target, result and done callback; the extension goes back to the empty one.
void ResetPointers(ParserDialogState& s) {
  s.DoneProc = nullptr;
  s.ParseExtensionProc = EmptyExtensionProc_Parser;
  s.ResultPtr = nullptr;
  s.TargetStringPtr = nullptr;
}

// ---- the window ----------------------------------------------------------------

enum : int32_t {
  // Piece p uses string item 10+p and result item 20+p; the label before limit i is item 29+i.
  // kResults and kItems are both 40.
  kDone = 1,
  kCancel = 2,
  kSelect = 3,
  kName = 4,
  kNameH = 5,
  kSaveEquation = 6,
  kLoad = 7,
  kSave = 8,
  kHelp = 9,
  kFirstString = 10,
  kFirstResult = 20,
  kFirstRangeH = 30,
  kError = 35,
  kX = 36,
  kXH = 37,
  kTotResult = 38,
  kTotResultH = 39,
  kResults = 40,
  kItems = 40,
};

DialogRecord Dialog;
DialogItem* Items[kItems + 1];
bool WindowRanges = false;  // the range mode the window was built with
// The list selection bound to the Select item is counted from 0, which is why DoSelect adds 1.
uint8_t SelectEntry = 0;

// These are the default services, which do nothing until the program sets real ones.
void NoCopyPaste(void (*)(), void (*)()) {}
bool NoOptionCopy(DialogRecord&) { return false; }
void NoApply(DialogRecord&) {}

bool Built() { return Dialog.open && Dialog.items != nullptr; }
// Only pieces that were laid out have items; a window without ranges lays out piece 0 alone.
bool Placed(int32_t i) { return Dialog.items && Dialog.items[i] && Dialog.items[i]->defined; }

int32_t Width() { return Settings_Setup.ParserWidth > 0 ? Settings_Setup.ParserWidth : 560; }

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width,
            int32_t height, int16_t size) {
  // The flag passed as the fifth argument is set for every kind except plain text.
  FillItemField_ModDialogUt(Dialog, i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom, width,
                            height, 3, 13, size, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void Fill() {
  ParserDialogState& s = State_ParserDialog;
  ClearRecord_ModDialogUt(Dialog);
  // The window's size is stored so Resize can measure changes against it.
  WindowRanges = s.IncludeRanges;
  const int32_t w = Width();
  const int32_t h = s.DialogHeight;
  s.WindowWidth = w;
  s.WindowHeight = h;
  const int32_t left = Settings_Setup.ParserLeft > 0 ? Settings_Setup.ParserLeft : 100;
  const int32_t top = Settings_Setup.ParserTop > 0 ? Settings_Setup.ParserTop : 80;
  const int16_t size = Settings_Setup.DialogFontSize > 0 ? Settings_Setup.DialogFontSize : 12;
  if (!InitializeRecord_ModDialogUt(Dialog, Items, kItems, true, false, "Equation Editor", "Equation",
                                    Settings_Setup.DialogFont, size, kItems, left, top + h, w, h, 1)) {
    return;
  }
  if (WindowRanges) {
    Define(kXH, Text_ItemKind, "XH", "X:  ", 5, 24, 32, 18, size);
    Define(kX, Drag_ItemKind, "X", "", 38, 24, 64, 18, size);
    Define(kTotResultH, Text_ItemKind, "TotResultH", "Total Result:  ", 109, 24, 80, 18, size);
    Define(kTotResult, FramedNumber_ItemKind, "TotResult", "", 186, 24, 64, 18, size);
  }
  Define(kResults, Text_ItemKind, "Results", "Results:", w - 74, 30, 64, 18, size);
  const int32_t equations = WindowRanges ? 5 : 1;
  // Each equation row adds 24, and a limit row adds 20 more. In range mode the equations sit at
  // 48, 92, 136, 180 and 224, their limits 20 below, and the error field at 248. That fits the
  // height of 306, with the bottom rows at 272 and 298. Without ranges the error field sits at 72
  // in a height of 128.
  int32_t y = 48;
  for (int32_t i = 1; i <= equations; ++i) {
    const int32_t piece = 2 * (i - 1);
    const std::string index = std::to_string(piece);
    Define(kFirstString + piece, EditText_ItemKind, ("String" + index).c_str(), "", 5, y, w - 81, 18, size);
    Define(kFirstResult + piece, FramedNumber_ItemKind, ("Result" + index).c_str(), "", w - 74, y, 64, 18, size);
    if (i < equations) {
      const std::string limit = std::to_string(piece + 1);
      Define(kFirstRangeH + i - 1, Text_ItemKind, ("RangeH" + std::to_string(i)).c_str(), "   <=", 5, y + 20, 40, 18,
             size);
      Define(kFirstString + piece + 1, EditText_ItemKind, ("String" + limit).c_str(), "", 45, y + 20, w - 121, 18, size);
      Define(kFirstResult + piece + 1, FramedNumber_ItemKind, ("Result" + limit).c_str(), "", w - 74, y + 20, 64, 18,
             size);
      y += 20;
    }
    y += 24;
  }
  Define(kError, FramedText_ItemKind, "Error", "", 5, y, w - 81, 18, size);
  Define(kNameH, Text_ItemKind, "EquationNameH", "Equation", 5, h - 34, 64, 18, size);
  Define(kName, EditText_ItemKind, "EquationName", "", 69, h - 34, 116, 18, size);
  Define(kSelect, List_ItemKind, "Select", "", 193, h - 34, 88, 18, size);
  Define(kSaveEquation, Button_ItemKind, "SaveEquation", "Save Equation", 291, h - 34, 80, 18, size);
  Define(kHelp, Button_ItemKind, "Help", "?", 5, h - 8, 32, 18, size);
  Define(kLoad, Button_ItemKind, "Load", "LOAD", 55, h - 8, 64, 18, size);
  Define(kSave, Button_ItemKind, "Save", "SAVE", 127, h - 8, 64, 18, size);
  Define(kCancel, Button_ItemKind, "Cancel", "Cancel", w - 164, h - 8, 64, 18, size);
  Define(kDone, Button_ItemKind, "Done", "Done", w - 88, h - 8, 64, 18, size);
  // Return presses Done and Escape presses Cancel.
  SetCommandKey_ModDialogUt(Dialog, kDone, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(Dialog, kCancel, Character_KeyKind, 27, 0, true, true);
}

// The narrowest window that still holds the bottom row of buttons.
constexpr int32_t kMinWidth = 400;

// Resizing keeps the layout: the pieces and the error field widen with the
// window, the results and their label follow the right edge, Cancel and
// Done the bottom-right corner. A rebuild takes the width from the settings.
void Resize(int32_t item) {
  // Only the call for item 0 resizes, and packed windows are skipped.
  if (item != 0 || !Built() || Dialog.packed) return;
  ParserDialogState& s = State_ParserDialog;
  int32_t left = 0, top = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(Dialog, left, top, width, height);
  if (width <= 0 || height <= 0) return;
  if (width < kMinWidth) width = kMinWidth;
  // Moving from width 560 to 700 gives dx 140: the strings widen by 140 and the results move right
  // by 140. Limits and range labels keep their left edges.
  const int32_t dx = width - s.WindowWidth, dy = height - s.WindowHeight;
  if (dx == 0 && dy == 0) return;
  for (int32_t piece = 0; piece < kPieces_ParserDialog; ++piece) {
    if (Placed(kFirstString + piece)) WidenItem_ItemLayout(Dialog, kFirstString + piece, dx);
    if (Placed(kFirstResult + piece)) MoveItem_ItemLayout(Dialog, kFirstResult + piece, dx, 0);
  }
  MoveItem_ItemLayout(Dialog, kResults, dx, 0);
  WidenItem_ItemLayout(Dialog, kError, dx);
  MoveItem_ItemLayout(Dialog, kCancel, dx, dy);
  MoveItem_ItemLayout(Dialog, kDone, dx, dy);
  s.WindowWidth = width;
  s.WindowHeight = height;
  Settings_Setup.ParserWidth = width;
  Dialog.needsUpdate = true;
}

void FillEquationList() {
  if (!Placed(kSelect)) return;
  char entries[32][81];
  EquationList_ParserDialog(entries);
  // The first fill adds all 32 entries; later fills rename them in place so the list always keeps
  // 32.
  if (Dialog.items[kSelect]->part.list.count == 0) {
    for (auto& e : entries) AddListItem_ModDialogUt(Dialog, kSelect, StrIn::C(e));
  } else {
    for (int32_t j = 0; j < 32; ++j) ChangeListText_ModDialogUt(Dialog, kSelect, j + 1, StrIn::C(entries[j]));
  }
  SelectEntry = 0;
}

void FillLists() {
  // Initialize_ModDialog calls this as the list-filling step.
  CreateMenuList_ModDialogUt(Dialog, kSelect, "");
  FillEquationList();
}

// The error field in red, Done disabled and the marked piece highlighted
// from the error to its end while an error is flagged; the enabling of the
// named-equation items.
void ShowState() {
  if (!Built()) return;
  const ParserDialogState& s = State_ParserDialog;
  DialogItem& error = *Dialog.items[kError];
  error.inverted = s.ErrorFlagged;
  error.backColour = s.ErrorFlagged ? RGBColour{0xFFFF, 0, 0} : RGBColour{0xFFFF, 0xFFFF, 0xFFFF};
  Dialog.items[kDone]->enabled = !s.ErrorFlagged;
  for (int32_t piece = 0; piece < kPieces_ParserDialog; ++piece) {
    if (!Placed(kFirstString + piece)) continue;
    DialogItem& it = *Dialog.items[kFirstString + piece];
    const bool marked = s.ErrorFlagged && s.ErrorPiece == piece && s.ErrorPosition >= 0;
    // The highlight runs from the error position to the end of the piece; a position of -1, as
    // from Split, shows none.
    it.highlightFirst = static_cast<int16_t>(marked ? s.ErrorPosition : -1);
    it.highlightLast = static_cast<int16_t>(marked ? std::strlen(s.SubString[piece]) : -1);
  }
  const bool store = EquationsHandle_Parser != nullptr;
  // The named-equation items need a store; Save Equation also needs a name.
  Dialog.items[kSelect]->enabled = store;
  Dialog.items[kName]->enabled = store;
  Dialog.items[kSaveEquation]->enabled = store && s.EquationName[0] != '\0';
}

void Redraw() {
  if (!Built()) return;
  ShowState();
  if (Dialog.showing) Update_ModDialog(&Dialog);
}

void DoPiece() {
  ParserDialogState& s = State_ParserDialog;
  const int32_t piece = GetActiveItem_ModDialog(&Dialog) - kFirstString;
  if (piece < 0 || piece >= kPieces_ParserDialog) return;
  // Only equations, which are even pieces, may use X.
  s.ParseExtensionArgs.RangeXAllowed = piece % 2 == 0;
  ClearErrors(s);
  Trim_ParserProcs(s.SubString[piece]);
  // The edited piece is parsed alone first, so an error's position refers to it. Only then are all
  // results zeroed and the whole text evaluated.
  if (EvaluatePiece(s, piece)) {
    for (double& r : s.SubResult) r = 0.0;
    Evaluate(s, true);
  }
  Redraw();
}

// RangeX is edited in place through the drag field bound to it.
void DoX() {
  Evaluate(State_ParserDialog, true);
  Redraw();
}

void DoName() {
  // EquationName is edited in place by the bound name field.
  Trim_ParserProcs(State_ParserDialog.EquationName);
  LoadEquation_ParserDialog();
  Redraw();
}

void DoSelect() {
  if (GetSelectionMode_ModDialog() == 1) return;
  const int32_t entry = SelectEntry + 1;
  char name[80] = "";
  GetListText_ModDialogUt(Dialog, kSelect, entry, name);
  SelectEntry = 0;
  // Entry 1 is the "Select Equation" heading and "n.a." fills unused slots; neither loads
  // anything.
  if (entry > 1 && !Equal_Strings(name, "n.a.")) {
    Assign_Strings(State_ParserDialog.EquationName, name);
    LoadEquation_ParserDialog();
  }
  Redraw();
}

void DoSaveEquation() {
  SaveEquation_ParserDialog();
  FillEquationList();
  Redraw();
}

void DoLoad() {
  ClearErrors(State_ParserDialog);
  LoadFile_ParserDialog();
  FillEquationList();
  Redraw();
}

void DoSave() {
  ClearErrors(State_ParserDialog);
  SaveFile_ParserDialog();
  FillEquationList();
  Redraw();
}

void DoHelp() {
  const ParserDialogState& s = State_ParserDialog;
  WriteHelp_ParserProcs(s.EditTitle, s.ParseExtensionArgs.TraceMode, s.ParseExtensionArgs.AmplitudeMode);
}

void DoDone() {
  // DoneProc may clear Done; the window then stays open and redraws.
  if (DoDone_ParserDialog() && State_ParserDialog.Done) {
    Hide_ModDialog(&Dialog);
    return;
  }
  Redraw();
}

void DoCancel() {
  DoCancel_ParserDialog();
  Hide_ModDialog(&Dialog);
}

void Copy() {
  // With Option held, the optionCopy service may handle the copy; otherwise the current text and
  // any error go to a fresh paste buffer.
  if ((KeyDown_ModDialog() & Option_Modifier) && Services_ParserDialog.optionCopy(Dialog)) return;
  ParserDialogState& s = State_ParserDialog;
  Evaluate(s, true);
  std::string line = s.TotString;
  if (s.ErrorFlagged) line += std::string(" => ") + s.ParserError;
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (!paste) {
    WriteLine_Hooks("Could not create paste buffer.");
    return;
  }
  Append_BufferText(paste, StrIn::C(line.c_str()));
  PutPasteBuffer_ScrapUtil();
  Redraw();
}

void Paste() {
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  char line[1024] = "";
  // Without a paste buffer or lines, the empty text clears every piece.
  if (paste && RecordCount_BufferText(paste) >= 1) Get_BufferText(paste, 1, line);
  SplitAndEvaluate(State_ParserDialog, line);
  Redraw();
}

void Activate() {
  // Each activation sets this window as the target of copy and paste.
  Services_ParserDialog.setCopyPaste(Copy, Paste);
  Redraw();
}

bool CloseQuery(int32_t) {
  DoCancel();
  return true;
}

// Message 1 redraws, 2 applies colours, and 3 applies the font.
bool Broadcast(int32_t message) {
  switch (message) {
    case 1:
      Update_ModDialog(&Dialog);
      break;
    case 2:
      Services_ParserDialog.applyColours(Dialog);
      // ShowState runs after the colours so that the red error field and the highlights are set
      // again.
      ShowState();
      Update_ModDialog(&Dialog);
      break;
    case 3:
      Services_ParserDialog.applyFont(Dialog);
      Update_ModDialog(&Dialog);
      break;
    default:
      break;
  }
  return true;
}

void Bind() {
  ParserDialogState& s = State_ParserDialog;
  FillProcField_ModDialogUt(Dialog, kDone, nullptr, DoDone, nullptr);
  FillProcField_ModDialogUt(Dialog, kCancel, nullptr, DoCancel, nullptr);
  FillProcField_ModDialogUt(Dialog, kSelect, &SelectEntry, DoSelect, nullptr);
  FillEdittextField_ModDialogUt(Dialog, kName, s.EquationName, 80);
  FillProcField_ModDialogUt(Dialog, kName, nullptr, DoName, nullptr);
  FillProcField_ModDialogUt(Dialog, kSaveEquation, nullptr, DoSaveEquation, nullptr);
  FillProcField_ModDialogUt(Dialog, kLoad, nullptr, DoLoad, nullptr);
  FillProcField_ModDialogUt(Dialog, kSave, nullptr, DoSave, nullptr);
  FillProcField_ModDialogUt(Dialog, kHelp, nullptr, DoHelp, nullptr);
  // The window edits the state directly: strings go to SubString and numbers to SubResult.
  for (int32_t piece = 0; piece < kPieces_ParserDialog; ++piece) {
    if (!Placed(kFirstString + piece)) continue;
    FillEdittextField_ModDialogUt(Dialog, kFirstString + piece, s.SubString[piece], 1023);
    FillProcField_ModDialogUt(Dialog, kFirstString + piece, nullptr, DoPiece, nullptr);
    FillDragField_ModDialogUt(Dialog, kFirstResult + piece, "", Engineering_NumberMode, LongReal_ValueType, 8, 8, 1.0,
                              -3.4028e38, 3.4028e38, 1.0, false, 0);
    FillProcField_ModDialogUt(Dialog, kFirstResult + piece, &s.SubResult[piece], nullptr, nullptr);
  }
  FillEdittextField_ModDialogUt(Dialog, kError, s.ParserError, 127);
  // The X and total fields exist only in a window built for ranges.
  if (WindowRanges) {
    FillDragField_ModDialogUt(Dialog, kX, "", Engineering_NumberMode, LongReal_ValueType, 8, 8, 1.0, -3.4028e38,
                              3.4028e38, 1.0, false, 0);
    FillProcField_ModDialogUt(Dialog, kX, &s.ParseExtensionArgs.RangeX, DoX, nullptr);
    FillDragField_ModDialogUt(Dialog, kTotResult, "", Engineering_NumberMode, LongReal_ValueType, 8, 8, 1.0, -3.4028e38,
                              3.4028e38, 1.0, false, 0);
    FillProcField_ModDialogUt(Dialog, kTotResult, &s.TotResult, nullptr, nullptr);
  }
  SetProcs_ModDialog(&Dialog, nullptr, Resize, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, CloseQuery,
                     Broadcast, nullptr);
}

}  // namespace

// Load and save go through these variables so they can be replaced; ResetHooks_ParserDialog
// restores them.
EquationsFileProc_ParserDialog LoadEquations_ParserDialog = LoadFile;
ParserDialogServices Services_ParserDialog = {NoCopyPaste, NoOptionCopy, NoApply, NoApply};

bool InitDialog_ParserDialog() {
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  // The modules are initialized before the Built check, so they are set up on every call.
  if (Built()) return true;
  if (!Initialize_ModDialog(&Dialog, 0, Fill, FillLists, false, true, false, false, false, "Equation") || !Built())
    return false;
  Bind();
  StoreAndAlert_ModDialog(&Dialog, "Equation");
  return true;
}

void Shutdown_ParserDialog() {
  if (Dialog.open) Shutdown_ModDialog(&Dialog);
}

DialogRecord* Dialog_ParserDialog() { return Built() ? &Dialog : nullptr; }
DialogRecord& Record_ParserDialog() { return Dialog; }
EquationsFileProc_ParserDialog SaveEquations_ParserDialog = SaveFile;

void ResetHooks_ParserDialog() {
  LoadEquations_ParserDialog = LoadFile;
  SaveEquations_ParserDialog = SaveFile;
}

void LoadFile_ParserDialog() {
  char path[256];
  Assign_Strings(path, Settings_Setup.EquationsFile);
  // The setting changes only when the chooser confirms a path.
  if (!SelectFile_FileIO(path, "Equations file", ".txt", 3, true)) return;
  Assign_Strings(Settings_Setup.EquationsFile, path);
  LoadEquations_ParserDialog();
}

void SaveFile_ParserDialog() {
  char path[256];
  Assign_Strings(path, Settings_Setup.EquationsFile);
  if (!SelectFile_FileIO(path, "Equations file", ".txt", 0, true)) return;
  Assign_Strings(Settings_Setup.EquationsFile, path);
  // The save hook needs a store, so an empty one is created before saving.
  if (!MakeStore()) {
    OK_Alert("Save Equations: buffer allocation error.");
    return;
  }
  SaveEquations_ParserDialog();
}

void InitModule_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  // TotResult starts as NaN, meaning no result yet, and an open window is shut.
  s = ParserDialogState{};
  ResetPointers(s);
  InitExtensionArgs_ParserProcs(s.ParseExtensionArgs);
  s.DialogHeight = 128;
  s.TargetStringLength = kMaxText;
  s.TotResult = std::nan("");
  ClearErrors(s);
  if (Dialog.open) Shutdown_ModDialog(&Dialog);
  ClearRecord_ModDialogUt(Dialog);
}

bool Split_ParserDialog(StrIn text) { return Split(State_ParserDialog, text); }
bool Combine_ParserDialog() { return Combine(State_ParserDialog); }
bool Evaluate_ParserDialog(bool all) { return Evaluate(State_ParserDialog, all); }

void SetRangeX_ParserDialog(double x) {
  // Setting X re-evaluates every piece.
  State_ParserDialog.ParseExtensionArgs.RangeX = x;
  Evaluate(State_ParserDialog, true);
}

void GetTargetParams_ParserDialog(StrOut params) {
  Assign_Strings(params, State_ParserDialog.EquationParams);
}

void LoadEquation_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  if (s.EquationName[0] == '\0') return;
  const std::string key = std::string("@") + s.EquationName;
  bool found = false;
  char formula[1024] = "";
  char params[1024] = "";
  // The store must already exist. The file is then reloaded through the hook, and the store is
  // checked again before it is searched. The search uses the params variant only when the caller
  // supplied parameters.
  if (EquationsHandle_Parser && LoadEquations_ParserDialog() && EquationsHandle_Parser) {
    if (s.EquationParams[0] != '\0')
      found = FindEquationAndParams_Parser(StrIn::C(key.c_str()), formula, params) > 0;
    else
      found = FindEquation_Parser(StrIn::C(key.c_str()), formula) > 0;
  }
  if (!found) {
    OKAlert_Hooks(("Equation not found: \"" + key + "\"").c_str());
    return;
  }
  s.TotResult = std::nan("");
  // The name is kept as "; @name" in the comment, so it survives the recombined text.
  const std::string text = std::string(formula) + "; " + key;
  if (s.EquationParams[0] != '\0') Assign_Strings(s.EquationParams, params);
  ClearErrors(s);
  SplitAndEvaluate(s, StrIn::C(text.c_str()));
}

void SaveEquation_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  // Combine checks and rebuilds TotString before saving; on failure its error stays shown.
  if (s.EquationName[0] == '\0' || !Combine(s)) return;
  const std::string key = std::string("@") + s.EquationName;
  const bool params = s.EquationParams[0] != '\0';
  bool stored = (params ? ReplaceEquationAndParams_Parser(StrIn::C(key.c_str()), s.TotString,
                                                          s.EquationParams)
                        : ReplaceEquation_Parser(StrIn::C(key.c_str()), s.TotString)) > 0;
  // An entry that is not found is appended only after the user agrees; the file is then saved
  // through the hook.
  if (!stored && EquationsHandle_Parser &&
      YesNo_Alert("Equation not found. Save as new entry?", true)) {
    if (params)
      AppendEquationAndParams_Parser(StrIn::C(key.c_str()), s.TotString, s.EquationParams);
    else
      AppendEquation_Parser(StrIn::C(key.c_str()), s.TotString);
    stored = true;
  }
  if (stored) SaveEquations_ParserDialog();
  ClearErrors(s);
}

// Entry 0 is a heading. Each buffer line starting with '@' adds the name up to a space, tab or
// ';', capped at 80 characters, so "@gauss a*x" gives "gauss". At most 31 names are listed, and
// the rest say "n.a.".
void EquationList_ParserDialog(char (&entries)[32][81]) {
  Assign_Strings(entries[0], "Select Equation");
  int32_t k = 1;
  const int32_t n = EquationsHandle_Parser ? RecordCount_BufferText(EquationsHandle_Parser) : 0;
  for (int32_t i = 1; i <= n && k < 32; ++i) {
    char line[1024];
    Get_BufferText(EquationsHandle_Parser, i, line);
    if (line[0] != '@') continue;
    size_t end = std::strcspn(line + 1, " \t;");
    if (end > 80) end = 80;
    std::memcpy(entries[k], line + 1, end);
    entries[k][end] = '\0';
    ++k;
  }
  for (; k < 32; ++k) Assign_Strings(entries[k], "n.a.");
}

void Edit_ParserDialog(StrIn title, StrOut text, StrIn parameters, double x, bool traceMode,
                       double traceX, double traceY, double traceQ, double traceDt,
                       int32_t traceIndex, bool amplitudeMode, double amplitude, double* result,
                       ParserExtensionProc extension, void (*done)(), bool rangeMode) {
  ParserDialogState& s = State_ParserDialog;
  Assign_Strings(s.EditTitle, title);
  // The layout depends on the range mode: a window of the other mode goes.
  if (Built() && WindowRanges != rangeMode) Shutdown_ParserDialog();
  s.IncludeRanges = rangeMode;
  ResetPointers(s);
  ParserExtensionArgs& a = s.ParseExtensionArgs;
  InitExtensionArgs_ParserProcs(a);
  a.RangeMode = rangeMode;
  a.RangeXAllowed = false;
  a.RangeX = x;
  a.TraceMode = traceMode;
  a.TraceX = traceX;
  a.TraceY = traceY;
  a.TraceQ = traceQ;
  a.TraceDt = traceDt;
  a.TraceIndex = traceIndex;
  a.AmplitudeMode = amplitudeMode;
  a.Amplitude = amplitude;
  Assign_Strings(s.EquationParams, parameters);
  // The write-back is capped at the caller's buffer and at kMaxText.
  s.TargetStringLength = text.high < kMaxText ? text.high : kMaxText;
  // These heights match Fill's layouts for range mode and plain mode.
  s.DialogHeight = rangeMode ? 306 : 128;
  if (!InitDialog_ParserDialog()) {
    OK_Alert("ParserDialog: setup failed");
    return;
  }
  SetTitle_ModDialog(&Dialog, title);
  ClearErrors(s);
  s.DoneProc = done;
  s.ParseExtensionProc = extension ? extension : EmptyExtensionProc_Parser;
  s.TargetStringPtr = text.s;
  s.ResultPtr = result;
  s.TotResult = std::nan("");
  s.Done = false;
  s.Cancelled = false;
  // Text starting with '@' loads that named equation. Otherwise the text is parsed, and a name is
  // taken from an '@' in its comment, so "x*2; @double" gives "double".
  if (text.s[0] == '@') {
    Assign_Strings(s.EquationName, StrIn::C(text.s + 1));
    Trim_ParserProcs(s.EquationName);
    LoadEquation_ParserDialog();
  } else {
    SplitAndEvaluate(s, text);
    s.EquationName[0] = '\0';
    const char* at = std::strchr(s.CommentString, '@');
    if (at) {
      const size_t n = std::strcspn(at + 1, " \t;");
      const std::string name(at + 1, n < 80 ? n : 80);
      Assign_Strings(s.EquationName, StrIn::C(name.c_str()));
    }
  }
  FillEquationList();
  Show_ModDialog(&Dialog);
  if (!BringToFront_ModDialog(&Dialog)) {
    OK_Alert("ParserDialog: BringToFront failed");
    return;
  }
  Redraw();
}

bool DoDone_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  // Nothing is written back while any piece has an error.
  if (!Evaluate(s, true) || s.ErrorFlagged) return false;
  if (s.TargetStringPtr) {
    std::memcpy(s.TargetStringPtr, s.TotString,
                std::min<size_t>(std::strlen(s.TotString), static_cast<size_t>(s.TargetStringLength)));
    s.TargetStringPtr[std::min<size_t>(std::strlen(s.TotString), static_cast<size_t>(s.TargetStringLength))] = '\0';
  }
  if (s.ResultPtr) *s.ResultPtr = s.TotResult;
  s.Done = true;
  s.Cancelled = false;
  if (s.DoneProc) s.DoneProc();
  // Pointers are cleared only if the callback left Done set, so a callback that clears Done keeps
  // the caller's target for a later Done.
  if (s.Done) ResetPointers(s);
  return true;
}

void DoCancel_ParserDialog() {
  // Cancel writes nothing back.
  State_ParserDialog.Done = true;
  State_ParserDialog.Cancelled = true;
}

bool ParseString_ParserDialog(StrOut text, StrOut errorText, double& result,
                              ParserExtensionProc extension, ParserExtensionArgs* args) {
  // A separate state on the heap leaves the window's State_ParserDialog untouched.
  auto local = std::make_unique<ParserDialogState>();
  ParserDialogState& s = *local;
  ClearErrors(s);
  s.ParseExtensionProc = extension ? extension : EmptyExtensionProc_Parser;
  if (args)
    s.ParseExtensionArgs = *args;
  else
    InitExtensionArgs_ParserProcs(s.ParseExtensionArgs);
  s.TargetStringLength = text.high < kMaxText ? text.high : kMaxText;
  result = std::nan("");
  if (!Split(s, text)) {
    WriteLine_Hooks(s.ParserError);
    Assign_Strings(errorText, s.ParserError);
    return false;
  }
  // Partial evaluation parses only the limits up to the selected one and the selected equation.
  const bool ok = Evaluate(s, false);
  // FunctionIndex is copied back even when evaluation fails.
  if (args) args->FunctionIndex = s.ParseExtensionArgs.FunctionIndex;
  if (!ok) {
    Assign_Strings(errorText, s.ParserError);
    return false;
  }
  result = s.TotResult;
  Clear_Strings(errorText);
  // On success the caller's text becomes the recombined string.
  Assign_Strings(text, s.TotString);
  return true;
}
