/*
 * Runs the calculator window: a modeless dialog whose items are bound to the fields of
 * State_Calculator, with a formula that is evaluated on entry, a result field, an error field and
 * a row of named equations from the parser's store. InitModule_Calculator resets the state;
 * Initialize_Calculator then builds the dialog once, with Fill laying out the items and FillLists
 * filling the two menu lists, then binds the items and sets the result formatting. Each action
 * updates the state and then calls Redraw, which recolours the error, highlights the formula and
 * sets the enabling. Services_Calculator starts as no-ops until the layers above install their
 * own.
 */
#include "tracewin/Calculator.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "window/ScrapUtil.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/ItemLayout.h"
#include "tracewin/ParserProcs.h"

CalculatorState State_Calculator{};
DialogRecord Dialog_Calculator;

namespace {

// Item numbers run from 1 to kItems, and these same numbers index D().items.
enum : int32_t {
  kFormula = 1,
  kSelect = 2,
  kName = 3,
  kNameH = 4,
  kSaveEquation = 5,
  kError = 6,
  kResult = 7,
  kLoad = 8,
  kSave = 9,
  kHelp = 10,
  kWindowSwitch = 11,
  kItems = 11,
};

// The window's height is fixed; only its width comes from the settings and from Resize.
constexpr int32_t kHeight = 108;
constexpr double kLargest = std::numeric_limits<double>::max();

DialogItem* Items[kItems + 1];
// The list items write zero-based entries here; DoSelect adds one to get the list's one-based
// index, and resets the entry after reading it.
uint8_t SelectEntry = 0;
uint8_t SwitchEntry = 0;

// The defaults of Services_Calculator: each does nothing, and NoOptionCopy returns FALSE so Copy
// always goes on to the text copy.
void NoCopyPaste(void (*)(), void (*)()) {}
bool NoOptionCopy(DialogRecord&) { return false; }
void NoList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
void NoApply(DialogRecord&) {}

DialogRecord& D() { return Dialog_Calculator; }
// Every window routine checks this first, because the record exists before Initialize_Calculator
// has built it.
bool Built() { return D().open && D().items != nullptr; }

// A width setting below 1 means it is unset, so the default of 512 is used; the position and font
// size below use the same kind of fallback.
int32_t Width() { return Settings_Setup.CalculatorWidth >= 1 ? Settings_Setup.CalculatorWidth : 512; }

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width,
            int32_t height, int16_t size) {
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom, width,
                            height, 3, 13, size, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// Hides an item by mirroring its columns to the left of the window, and
// shows it again.
void MoveHideItem(int32_t i, bool show) {
  if (D().items == nullptr || D().items[i] == nullptr) return;
  DialogRect& r = D().items[i]->rect;
  // A right edge at or below 0 marks the item as hidden, so a call that asks for the state the
  // item is already in changes nothing. Example: left 411 and right 571 become left -571 and right
  // -411; calling again restores them.
  if ((r.right <= 0) == !show) return;
  const int16_t left = r.left;
  r.left = static_cast<int16_t>(-r.right);
  r.right = static_cast<int16_t>(-left);
}

void Fill() {
  ClearRecord_ModDialogUt(D());
  const int32_t w = Width();
  const int32_t left = Settings_Setup.CalculatorLeft >= 1 ? Settings_Setup.CalculatorLeft : 100;
  const int32_t top = Settings_Setup.CalculatorTop >= 1 ? Settings_Setup.CalculatorTop : 80;
  const int16_t size = Settings_Setup.DialogFontSize > 0 ? Settings_Setup.DialogFontSize : 12;
  State_Calculator.WindowWidth = w;
  State_Calculator.WindowHeight = kHeight;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, false, "Calculator", "Calculator",
                                    Settings_Setup.DialogFont, size, kItems, left, top + kHeight, w, kHeight, 1)) {
    return;
  }
  // With w = 512 the formula spans 5..406, and the result starts at 411 and is 96 wide, ending 5
  // short of the right edge.
  Define(kFormula, EditText_ItemKind, "ParserString", "", 5, 27, w - 111, 18, size);
  Define(kResult, FramedNumber_ItemKind, "Result", "", w - 101, 27, 96, 18, size);
  Define(kError, FramedText_ItemKind, "Error", "", 5, 51, w - 111, 18, size);
  Define(kWindowSwitch, List_ItemKind, "WindowSwitch", "", w - 101, 51, 160, 14, 10);
  Define(kNameH, Text_ItemKind, "EquationNameH", "Equation", 5, 75, 64, 18, size);
  Define(kName, EditText_ItemKind, "EquationName", "", 69, 75, 116, 18, size);
  Define(kSelect, List_ItemKind, "Select", "", 193, 75, 88, 18, size);
  Define(kSaveEquation, Button_ItemKind, "SaveEquation", "Save Equation", 291, 75, 80, 18, size);
  Define(kHelp, Button_ItemKind, "Help", "?", 5, 101, 32, 18, size);
  Define(kLoad, Button_ItemKind, "Load", "LOAD", 55, 101, 64, 18, size);
  Define(kSave, Button_ItemKind, "Save", "SAVE", 127, 101, 64, 18, size);
  // The window-switch list starts hidden; broadcasts 5 and 6 hide it and show it.
  MoveHideItem(kWindowSwitch, false);
}

void FillEquationList() {
  char entries[32][81];
  EquationList_ParserDialog(entries);
  DialogItem* it = D().items[kSelect];
  // On the first fill the 32 entries are appended; on later fills the existing entries (1..32) get
  // new text in place.
  if (it->part.list.count == 0) {
    for (auto& e : entries) AddListItem_ModDialogUt(D(), kSelect, StrIn::C(e));
  } else {
    for (int32_t j = 0; j < 32; ++j) ChangeListText_ModDialogUt(D(), kSelect, j + 1, StrIn::C(entries[j]));
  }
  SelectEntry = 0;
}

void FillLists() {
  CreateMenuList_ModDialogUt(D(), kSelect, "");
  FillEquationList();
  CreateMenuList_ModDialogUt(D(), kWindowSwitch, "");
  Services_Calculator.createSwitchList(D(), kWindowSwitch);
}

// The error field in red and the formula highlighted from the error to its
// end while an error is flagged.
void ShowError() {
  if (!Built()) return;
  const CalculatorState& c = State_Calculator;
  DialogItem& error = *D().items[kError];
  DialogItem& formula = *D().items[kFormula];
  const bool flagged = c.ErrorFlagged;
  error.inverted = flagged;
  error.backColour = flagged ? RGBColour{0xFFFF, 0, 0} : RGBColour{0xFFFF, 0xFFFF, 0xFFFF};
  // The highlight runs from the error position to the end of the formula. Example: "1+*2" with an
  // error at 2 highlights 2..4.
  if (flagged && c.HighlightFrom >= 0) {
    formula.highlightFirst = static_cast<int16_t>(c.HighlightFrom);
    formula.highlightLast = static_cast<int16_t>(std::strlen(c.ParserString));
  } else {
    formula.highlightFirst = -1;
    formula.highlightLast = -1;
  }
}

void SetEnabling() {
  // The name and the list need an equation store, and saving also needs a name.
  const bool store = EquationsHandle_Parser != nullptr;
  D().items[kSelect]->enabled = store;
  D().items[kName]->enabled = store;
  D().items[kSaveEquation]->enabled = store && State_Calculator.EquationName[0] != '\0';
}

void Redraw() {
  if (!Built()) return;
  ShowError();
  SetEnabling();
  if (D().showing) Update_ModDialog(&D());
}

void DoFormula() {
  Evaluate_Calculator();
  Redraw();
}

void DoName() {
  Trim_ParserProcs(State_Calculator.EquationName);
  LoadEquation_Calculator();
  Redraw();
}

void DoSelect() {
  // Selection mode 1 is ignored. Entry 1 and entries reading "n.a." load nothing, but the list is
  // still reset and the window redrawn.
  if (GetSelectionMode_ModDialog() == 1) return;
  const int32_t entry = SelectEntry + 1;
  char name[80] = "";
  GetListText_ModDialogUt(D(), kSelect, entry, name);
  SelectEntry = 0;
  if (entry > 1 && !Equal_Strings(name, "n.a.")) {
    Assign_Strings(State_Calculator.EquationName, name);
    LoadEquation_Calculator();
  }
  Redraw();
}

void DoSaveEquation() {
  SaveEquation_Calculator();
  FillEquationList();
  Redraw();
}

void DoLoad() {
  State_Calculator.ErrorFlagged = false;
  LoadFile_ParserDialog();
  FillEquationList();
  Redraw();
}

void DoSave() {
  State_Calculator.ErrorFlagged = false;
  SaveFile_ParserDialog();
  FillEquationList();
  Redraw();
}

void DoHelp() { WriteHelp_ParserProcs("Calculator", false, false); }

void DoWindowSwitch() {
  // Only selection mode 3 switches windows.
  if (GetSelectionMode_ModDialog() != 3) return;
  Services_Calculator.listSwitch(SwitchEntry);
}

void Copy() {
  // With Option held, optionCopy may take the copy over; only when it returns FALSE is a text line
  // copied.
  if ((KeyDown_ModDialog() & Option_Modifier) && Services_Calculator.optionCopy(D())) return;
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (!paste) {
    WriteLine_Hooks("Could not create paste buffer.");
    return;
  }
  const std::string line = CopyText_Calculator((KeyDown_ModDialog() & Shift_Modifier) != 0);
  Append_BufferText(paste, StrIn::C(line.c_str()));
  PutPasteBuffer_ScrapUtil();
}

void Paste() {
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  char line[1024] = "";
  // Only the first record of the paste buffer is used; with no buffer, or an empty one, an empty
  // formula is evaluated.
  if (paste && RecordCount_BufferText(paste) >= 1) Get_BufferText(paste, 1, line);
  Paste_Calculator(line);
  Redraw();
}

void Activate() {
  Services_Calculator.setCopyPaste(Copy, Paste);
  Activate_Calculator(true);
  Redraw();
}

// The narrowest window that still holds the row of the named equations.
constexpr int32_t kMinWidth = 380;

// Resizing widens the formula and the error field with the window; the
// result field and the window-switch list follow the right edge. A rebuild
// takes the width from the settings.
void Resize(int32_t item) {
  // Only item 0, the window itself, is handled, and nothing is done while the window is packed.
  // Widths below 380 are raised to 380, and the difference is taken from the last layout. Example:
  // 512 to 600 gives dx = 88, so the formula and the error field widen by 88 and the result moves
  // right by 88.
  if (item != 0 || !Built() || D().packed) return;
  int32_t left = 0, top = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(D(), left, top, width, height);
  if (width <= 0) return;
  if (width < kMinWidth) width = kMinWidth;
  const int32_t dx = width - State_Calculator.WindowWidth;
  State_Calculator.WindowHeight = height;
  if (dx == 0) return;
  WidenItem_ItemLayout(D(), kFormula, dx);
  WidenItem_ItemLayout(D(), kError, dx);
  MoveItem_ItemLayout(D(), kResult, dx, 0);
  // While the switch list is hidden its columns are mirrored, so it moves by -dx to stay the
  // mirror of where it would be.
  MoveItem_ItemLayout(D(), kWindowSwitch, D().items[kWindowSwitch]->rect.right <= 0 ? -dx : dx, 0);
  State_Calculator.WindowWidth = width;
  // Stored so that the next rebuild opens at this width.
  Settings_Setup.CalculatorWidth = width;
  D().needsUpdate = true;
}

void Deactivate() {
  Activate_Calculator(false);
  Redraw();
}

// Closing only hides the window; the record stays built, so Initialize_Calculator can show it
// again without rebuilding it.
bool CloseQuery(int32_t) {
  D().done = true;
  Hide_ModDialog(&D());
  return true;
}

bool Broadcast(int32_t message) {
  switch (message) {
    case 1:
      Update_ModDialog(&D());
      break;
    case 2:
      Services_Calculator.applyColours(D());
      // ShowError runs after applyColours, so the error field's red background is set again
      // afterwards.
      ShowError();
      Update_ModDialog(&D());
      break;
    case 3:
      Services_Calculator.applyFont(D());
      Update_ModDialog(&D());
      break;
    case 5:
    case 6:
      MoveHideItem(kWindowSwitch, message == 6);
      Update_ModDialog(&D());
      break;
    default:
      break;
  }
  return true;
}

void Bind() {
  // The capacities are one less than the sizes of the state's arrays, which are 1024 and 81.
  FillEdittextField_ModDialogUt(D(), kFormula, State_Calculator.ParserString, 1023);
  FillEdittextField_ModDialogUt(D(), kError, State_Calculator.ParserError, 1023);
  FillEdittextField_ModDialogUt(D(), kName, State_Calculator.EquationName, 80);
  FillProcField_ModDialogUt(D(), kFormula, nullptr, DoFormula, nullptr);
  FillProcField_ModDialogUt(D(), kName, nullptr, DoName, nullptr);
  FillProcField_ModDialogUt(D(), kResult, &State_Calculator.Result, nullptr, nullptr);
  FillProcField_ModDialogUt(D(), kSelect, &SelectEntry, DoSelect, nullptr);
  FillProcField_ModDialogUt(D(), kSaveEquation, nullptr, DoSaveEquation, nullptr);
  FillProcField_ModDialogUt(D(), kLoad, nullptr, DoLoad, nullptr);
  FillProcField_ModDialogUt(D(), kSave, nullptr, DoSave, nullptr);
  FillProcField_ModDialogUt(D(), kHelp, nullptr, DoHelp, nullptr);
  FillProcField_ModDialogUt(D(), kWindowSwitch, &SwitchEntry, DoWindowSwitch, nullptr);
  SetProcs_ModDialog(&D(), nullptr, Resize, Activate, Deactivate, nullptr, nullptr, nullptr, nullptr, CloseQuery,
                     Broadcast, nullptr);
}

}  // namespace

CalculatorServices Services_Calculator = {NoCopyPaste, NoOptionCopy, NoList, NoSwitch, NoApply, NoApply};

void InitModule_Calculator() {
  State_Calculator = CalculatorState{};
  State_Calculator.ErrorIndex = -1;
  State_Calculator.HighlightFrom = -1;
  // The result is NaN until the first evaluation, and -1 marks that there is no error and no
  // highlight.
  State_Calculator.Result = std::nan("");
}

void Evaluate_Calculator() {
  CalculatorState& c = State_Calculator;
  Trim_ParserProcs(c.ParserString);
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  int32_t position = 0;
  c.ParserError[0] = '\0';
  if (StringToReal_Parser(c.ParserString, c.Result, c.ParserError, position,
                          ParserExtension_ParserProcs, &args)) {
    c.ErrorIndex = -1;
    c.HighlightFrom = -1;
    c.ErrorFlagged = false;
  } else {
    // The failing position is kept in ErrorIndex so that Activate_Calculator can flag it again
    // after a deactivation.
    c.ErrorIndex = position;
    c.ErrorFlagged = true;
    c.HighlightFrom = position;
  }
}

std::string ResultText_Calculator() {
  int32_t width = Settings_Setup.NotebookDigits;
  // The width is clamped to 7..40; for example, NotebookDigits 3 gives 7.
  if (width < 7) width = 7;
  if (width > 40) width = 40;
  char text[64] = "";
  if (Settings_Setup.ScientUnits)
    Scientific_Decode(State_Calculator.Result, StrOut(text, 63), width);
  else
    Engineering_Decode(State_Calculator.Result, StrOut(text, 63), width);
  return text;
}

void LoadEquation_Calculator() {
  CalculatorState& c = State_Calculator;
  // Returns silently when there is no name, no store, or the store fails to load. Keys are stored
  // with a leading "@", so the name "gain" is looked up as "@gain".
  if (c.EquationName[0] == '\0' || !EquationsHandle_Parser || !LoadEquations_ParserDialog() ||
      !EquationsHandle_Parser)
    return;
  char formula[1024] = "";
  const std::string key = std::string("@") + c.EquationName;
  // A result of zero or less means the equation was not found, and the formula is left as it is.
  if (FindEquation_Parser(StrIn::C(key.c_str()), formula) <= 0) return;
  Assign_Strings(c.ParserString, formula);
  Evaluate_Calculator();
}

void SaveEquation_Calculator() {
  CalculatorState& c = State_Calculator;
  if (c.EquationName[0] == '\0') return;
  char formula[1024];
  Assign_Strings(formula, c.ParserString);
  // Leading blanks and tabs go; the formula is stored as typed otherwise.
  size_t start = 0;
  while (formula[start] == ' ') ++start;
  while (formula[start] == '\t') ++start;
  const std::string key = std::string("@") + c.EquationName;
  bool stored = ReplaceEquation_Parser(StrIn::C(key.c_str()), StrIn::C(formula + start)) > 0;
  // An existing entry is replaced; otherwise, and only with a store, the user is asked whether to
  // append it. The store is written to file only if an entry was stored.
  if (!stored && EquationsHandle_Parser &&
      YesNo_Alert("Equation not found. Save as new entry?", true)) {
    AppendEquation_Parser(StrIn::C(key.c_str()), StrIn::C(formula + start));
    stored = true;
  }
  if (stored) SaveEquations_ParserDialog();
  c.ErrorFlagged = false;
}

void Activate_Calculator(bool active) {
  CalculatorState& c = State_Calculator;
  if (active) {
    if (c.ErrorIndex >= 0) {
      c.ErrorFlagged = true;
      c.HighlightFrom = c.ErrorIndex;
    }
  } else {
    // Deactivation clears only the flag and the highlight; ErrorIndex keeps the position for the
    // next activation.
    c.ErrorFlagged = false;
    c.HighlightFrom = -1;
  }
}

std::string CopyText_Calculator(bool shift) {
  const CalculatorState& c = State_Calculator;
  // An error takes precedence over Shift; with Shift the line reads as the formula, " = " and the
  // result text.
  if (c.ErrorFlagged) return std::string("Error in equation: ") + c.ParserError;
  if (shift) return std::string(c.ParserString) + " = " + ResultText_Calculator();
  return ResultText_Calculator();
}

void Paste_Calculator(StrIn text) {
  CalculatorState& c = State_Calculator;
  const int32_t n = Length_Strings(text);
  int32_t end = 0;
  while (end < n && text.s[end] != '\r' && text.s[end] != '\n') ++end;
  const std::string line(text.s, static_cast<size_t>(end));
  Assign_Strings(c.ParserString, StrIn::C(line.c_str()));
  Evaluate_Calculator();
}

bool Initialize_Calculator() {
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  if (!Built()) {
    // The window is built only when it is not built yet; Fill and FillLists run inside
    // Initialize_ModDialog, and the binding and formatting come after them.
    if (!Initialize_ModDialog(&D(), 0, Fill, FillLists, false, true, false, false, false, "J") || !Built()) {
      OK_Alert("Calculator Dialog failed to initalize.");
      return false;
    }
    Bind();
    SetFormatting_Calculator();
    State_Calculator.ErrorFlagged = false;
    State_Calculator.HighlightFrom = -1;
    StoreAndAlert_ModDialog(&D(), "Calculator");
  }
  // The window is shown on every call while CalculatorShow is set, including calls where it was
  // already built.
  if (Settings_Setup.CalculatorShow) {
    Show_ModDialog(&D());
    Redraw();
  }
  return true;
}

void SetFormatting_Calculator() {
  if (!Built()) return;
  int16_t digits = Settings_Setup.NotebookDigits;
  FillDragField_ModDialogUt(D(), kResult, "", Settings_Setup.ScientUnits ? Scientific_NumberMode : Engineering_NumberMode,
                            LongReal_ValueType, digits, digits, 1.0, -kLargest, kLargest, 1.0, false, 0);
  // The range is set again directly on the item after the drag field is filled, so the full double
  // range applies.
  D().items[kResult]->minimum = -kLargest;
  D().items[kResult]->maximum = kLargest;
  if (D().showing) UpdateItem_ModDialog(&D(), kResult);
}

void Update_Calculator() {
  // Does nothing while the window is hidden; the equation list is refilled in case the store has
  // changed.
  if (!Built() || !D().showing) return;
  FillEquationList();
  Redraw();
}

void Shutdown_Calculator() {
  if (D().open) Shutdown_ModDialog(&D());
}
