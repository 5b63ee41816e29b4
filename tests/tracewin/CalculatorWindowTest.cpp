// The "Calculator" window on the headless screen: its items, evaluating
// the formula with the error field and the highlight, the remembered error
// across activation, the named-equation list, Paste and Copy, the
// window-switch list and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "dialogs/OpenDialogFixture.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "tracewin/Calculator.h"
#include "tracewin/ParserDialog.h"
#include "window/ScrapUtil.h"

namespace {

// Item numbers of the Calculator window. The layout test below shows 4, 8, 9 and 10 as
// EquationNameH, Load, Save and Help.
enum : int32_t {
  kFormula = 1,
  kSelect = 2,
  kName = 3,
  kSaveEquation = 5,
  kError = 6,
  kResult = 7,
  kWindowSwitch = 11,
};

// The copy and paste procedures the calculator passes to Services_Calculator.setCopyPaste are kept
// here, so a test can call them directly.
void (*copyProc)() = nullptr;
void (*pasteProc)() = nullptr;
void Capture(void (*copy)(), void (*paste)()) {
  copyProc = copy;
  pasteProc = paste;
}
// Installed as LoadEquations_ParserDialog: it reports success without reading any file.
bool Reload() { return true; }

class CalculatorWindowTest : public OpenDialogFixture {
 protected:
  // Position and width 0 and the font settings give the layout the tests check. ScientUnits false
  // gives the result item Engineering mode, and the services are saved before Capture replaces
  // setCopyPaste.
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_Buffer();
    InitModule_Parser();
    InitModule_Calculator();
    InitModule_ScrapUtil();
    ResetHooks_ParserDialog();
    LoadEquations_ParserDialog = Reload;
    saved = Settings_Setup;
    savedServices = Services_Calculator;
    Services_Calculator.setCopyPaste = Capture;
    Settings_Setup.CalculatorShow = true;
    Settings_Setup.CalculatorLeft = 0;
    Settings_Setup.CalculatorTop = 0;
    Settings_Setup.CalculatorWidth = 0;
    Settings_Setup.ScientUnits = false;
    Settings_Setup.NotebookDigits = 12;
    Settings_Setup.DialogFont = 21;
    Settings_Setup.DialogFontSize = 12;
  }
  // Undoes SetUp in reverse order: the calculator is shut down first and the fixture's own
  // teardown runs last.
  void TearDown() override {
    Shutdown_Calculator();
    if (EquationsHandle_Parser) {
      Delete_Buffer(EquationsHandle_Parser);
      EquationsHandle_Parser = nullptr;
    }
    ResetHooks_ParserDialog();
    Services_Calculator = savedServices;
    Settings_Setup = saved;
    OpenDialogFixture::TearDown();
  }
  // Returns null when Initialize_Calculator fails, so each test asserts before using the record.
  DialogRecord* Open() {
    if (!Initialize_Calculator()) return nullptr;
    return &Dialog_Calculator;
  }
  // Sets the formula and executes the formula item, the path an edit in the window takes.
  static void Enter(DialogRecord* d, const char* formula) {
    Assign_Strings(State_Calculator.ParserString, StrIn::C(formula));
    Execute_ModDialog(d, kFormula);
  }
  // GetListText_ModDialogUt writes entry j of list item i into an 80-character buffer.
  static std::string Entry(DialogRecord* d, int32_t i, int32_t j) {
    char text[80] = "";
    GetListText_ModDialogUt(*d, i, j, text);
    return text;
  }

  ProgramSettings saved{};
  CalculatorServices savedServices{};
};

TEST_F(CalculatorWindowTest, ItemsAtTheirPlacesAndTheHiddenSwitchList) {
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->items[0]->text, "Calculator");
  EXPECT_STREQ(d->idName, "J");
  // Items are numbered 1 to 11; item 0 holds the window title.
  EXPECT_EQ(d->itemCount, 11);
  EXPECT_TRUE(d->showing);
  struct Place {
    int32_t item;
    ItemKind kind;
    const char* name;
    int left, bottom, width;
  };
  // Expected kind, name, left edge, bottom and width of each visible item. Formula and error share
  // left 5 and width 401, ending at 406. The result starts at 411, 5 pixels further right.
  const Place places[] = {
      {1, EditText_ItemKind, "ParserString", 5, 27, 401},   {7, FramedNumber_ItemKind, "Result", 411, 27, 96},
      {6, FramedText_ItemKind, "Error", 5, 51, 401},        {4, Text_ItemKind, "EquationNameH", 5, 75, 64},
      {3, EditText_ItemKind, "EquationName", 69, 75, 116}, {2, List_ItemKind, "Select", 193, 75, 88},
      {5, Button_ItemKind, "SaveEquation", 291, 75, 80},    {10, Button_ItemKind, "Help", 5, 101, 32},
      {8, Button_ItemKind, "Load", 55, 101, 64},            {9, Button_ItemKind, "Save", 127, 101, 64},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    const DialogItem& it = *d->items[p.item];
    EXPECT_EQ(it.kind, p.kind);
    EXPECT_STREQ(it.itemName, p.name);
    EXPECT_EQ(it.rect.left, p.left);
    EXPECT_EQ(it.rect.bottom, p.bottom);
    EXPECT_EQ(it.rect.right - it.rect.left, p.width);
  }
  // The number mode follows ScientUnits, and SetFormatting_Calculator applies it again after a
  // change.
  EXPECT_EQ(d->items[kResult]->numberMode, Engineering_NumberMode);
  Settings_Setup.ScientUnits = true;
  SetFormatting_Calculator();
  EXPECT_EQ(d->items[kResult]->numberMode, Scientific_NumberMode);
  // The window-switch list is hidden until a broadcast shows it.
  EXPECT_LE(d->items[kWindowSwitch]->rect.right, 0);
  // Broadcast 6 moves the switch list to left 411, the result's column. Broadcast 5 moves it back
  // past the left edge.
  DoBroadcast_ModDialog(6);
  EXPECT_EQ(d->items[kWindowSwitch]->rect.left, 411);
  DoBroadcast_ModDialog(5);
  EXPECT_LE(d->items[kWindowSwitch]->rect.right, 0);
  // Closing hides the window; it stays open for the run.
  EXPECT_TRUE(Close_ModDialog(d));
  EXPECT_FALSE(d->showing);
  EXPECT_TRUE(d->open);
}

TEST_F(CalculatorWindowTest, ErrorsAreShownAndTheirHighlightComesBackOnActivation) {
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  Enter(d, "pi + 1.23*sqrt(4^2)");
  EXPECT_DOUBLE_EQ(*static_cast<double*>(d->items[kResult]->value), 8.061592653589793);
  EXPECT_FALSE(d->items[kError]->inverted);
  // An error inverts the error field with a background of full red and no green.
  Enter(d, "2*(3");
  EXPECT_STREQ(static_cast<const char*>(d->items[kError]->value), "Error brackets");
  EXPECT_TRUE(std::isnan(State_Calculator.Result));
  const DialogItem& formula = *d->items[kFormula];
  EXPECT_TRUE(d->items[kError]->inverted);
  EXPECT_EQ(d->items[kError]->backColour.red, 0xFFFF);
  EXPECT_EQ(d->items[kError]->backColour.green, 0);
  EXPECT_EQ(formula.highlightFirst, State_Calculator.ErrorIndex);
  // The highlight runs from the error index to 4, the length of "2*(3".
  EXPECT_EQ(formula.highlightLast, 4);
  const int16_t first = formula.highlightFirst;
  // The window's own deactivate and activate procedures are called directly, as a change of front
  // window would.
  d->deactivateProc();
  EXPECT_FALSE(d->items[kError]->inverted);
  EXPECT_EQ(formula.highlightFirst, -1);
  d->activateProc();
  EXPECT_TRUE(d->items[kError]->inverted);
  EXPECT_EQ(formula.highlightFirst, first);
  // Blanks around the formula are trimmed, and a good result removes the inversion and the
  // highlight.
  Enter(d, " 2*3 ");
  EXPECT_STREQ(State_Calculator.ParserString, "2*3");
  EXPECT_EQ(State_Calculator.Result, 6.0);
  EXPECT_FALSE(d->items[kError]->inverted);
  EXPECT_EQ(formula.highlightFirst, -1);
}

TEST_F(CalculatorWindowTest, NamedEquationsFromTheListAndTheNameField) {
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  // Without a store the list, the name and Save Equation are disabled.
  EXPECT_FALSE(d->items[kSelect]->enabled);
  EXPECT_FALSE(d->items[kName]->enabled);
  EXPECT_FALSE(d->items[kSaveEquation]->enabled);
  EquationsHandle_Parser = Create_Buffer("ParserEquations", TextLines_Buffer);
  ASSERT_NE(EquationsHandle_Parser, nullptr);
  Append_BufferText(EquationsHandle_Parser, "@gain 2*5");
  Append_BufferText(EquationsHandle_Parser, "@offset 1+1; the offset");
  // Update_Calculator reads the new store and enables the list. Save Equation stays off until a
  // name is set.
  Update_Calculator();
  EXPECT_TRUE(d->items[kSelect]->enabled);
  EXPECT_FALSE(d->items[kSaveEquation]->enabled);  // no name yet
  // Entries count from 1: first the prompt, then the names, then "n.a.".
  EXPECT_EQ(Entry(d, kSelect, 1), "Select Equation");
  EXPECT_EQ(Entry(d, kSelect, 2), "gain");
  EXPECT_EQ(Entry(d, kSelect, 3), "offset");
  EXPECT_EQ(Entry(d, kSelect, 4), "n.a.");
  *static_cast<uint8_t*>(d->items[kSelect]->value) = 1;
  Execute_ModDialog(d, kSelect);
  EXPECT_STREQ(State_Calculator.ParserString, "2*5");
  EXPECT_EQ(State_Calculator.Result, 10.0);
  EXPECT_EQ(*static_cast<uint8_t*>(d->items[kSelect]->value), 0);  // back at "Select Equation"
  EXPECT_TRUE(d->items[kSaveEquation]->enabled);
  // "n.a." loads nothing; a typed name (trimmed) loads; an unknown one leaves the formula.
  *static_cast<uint8_t*>(d->items[kSelect]->value) = 5;
  Execute_ModDialog(d, kSelect);
  EXPECT_STREQ(State_Calculator.ParserString, "2*5");
  // Executing the name field trims the name and loads "offset". "1+1; the offset" evaluates to 2,
  // so the text after ";" is not part of the formula.
  Assign_Strings(State_Calculator.EquationName, "  offset ");
  Execute_ModDialog(d, kName);
  EXPECT_STREQ(State_Calculator.EquationName, "offset");
  EXPECT_EQ(State_Calculator.Result, 2.0);
  // The result stays 2 because an unknown name loads nothing.
  Assign_Strings(State_Calculator.EquationName, "none");
  Execute_ModDialog(d, kName);
  EXPECT_EQ(State_Calculator.Result, 2.0);
}

TEST_F(CalculatorWindowTest, PasteTakesTheFirstLineAndCopyPublishesTheResult) {
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  // Once the window is active, pasteProc must have been handed over through Capture.
  d->activateProc();
  ASSERT_NE(pasteProc, nullptr);
  // A two-line "Edit.Paste" buffer is published as the paste contents; paste takes only "3*4",
  // giving 12.
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  ASSERT_NE(paste, nullptr);
  Append_BufferText(paste, "3*4");
  Append_BufferText(paste, "never");
  PutPasteBuffer_ScrapUtil();
  pasteProc();
  EXPECT_STREQ(State_Calculator.ParserString, "3*4");
  EXPECT_EQ(State_Calculator.Result, 12.0);
  copyProc();
  BufferHandle back = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(back, nullptr);
  char line[256] = "";
  Get_BufferText(back, 1, line);
  EXPECT_EQ(std::string(line), ResultText_Calculator());
  // After an error, the copied line is the message.
  Enter(d, "2*(3");
  copyProc();
  back = GetPasteBuffer_ScrapUtil();
  Get_BufferText(back, 1, line);
  EXPECT_STREQ(line, "Error in equation: Error brackets");
}

}  // namespace

TEST_F(CalculatorWindowTest, ResizingWidensTheFieldsAndMovesTheResult) {
  DialogRecord* d = Open();
  ASSERT_NE(d, nullptr);
  // Width in pixels of item i.
  auto width = [&](int32_t i) { return d->items[i]->rect.right - d->items[i]->rect.left; };
  // The events of the new window are read first, so that a resize event
  // counts as this window's.
  for (int n = 0; n < 20; ++n) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    // Stops early when no event is left; at most 20 are handled.
    if (!NextEvent_ANSITerm(d->terminal, kind, character, modifiers)) break;
    Process_ModDialog(d, kind, character, modifiers, nullptr);
  }
  // The name field's left edge must not move when the window is resized.
  const int16_t nameLeft = d->items[3]->rect.left;
  // The layout implies a start width of 512: formula 401 = 512 - 111 and result left 411 = 512 -
  // 101. At 612 these become 501 and 511, and the result keeps its width of 96.
  SizeWindow_PScreen(d->systemWindow, 612, 108, true);
  EXPECT_TRUE(Process_ModDialog(d, Resized_KeyKind, 0, 0, nullptr));
  EXPECT_EQ(width(kFormula), 501);
  EXPECT_EQ(width(kError), 501);
  EXPECT_EQ(d->items[kResult]->rect.left, 511);
  EXPECT_EQ(width(kResult), 96);
  EXPECT_EQ(d->items[3]->rect.left, nameLeft);
  // Shown now, the switch list stands right of the error field.
  DoBroadcast_ModDialog(6);
  EXPECT_EQ(d->items[kWindowSwitch]->rect.left, 511);
  // Narrower than the row of named equations: held at that width.
  SizeWindow_PScreen(d->systemWindow, 200, 108, true);
  EXPECT_TRUE(Process_ModDialog(d, Resized_KeyKind, 0, 0, nullptr));
  EXPECT_EQ(width(kFormula), 380 - 111);
  EXPECT_EQ(d->items[kResult]->rect.left, 380 - 101);
  EXPECT_EQ(Settings_Setup.CalculatorWidth, 380);
}
