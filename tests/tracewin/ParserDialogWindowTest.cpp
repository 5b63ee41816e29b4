// The "Equation Editor" window on the headless screen: one equation row or
// the range layout, editing a piece, changing X, errors keeping Done
// disabled, Done and Cancel with the caller's text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "dialogs/OpenDialogFixture.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/ParserProcs.h"

namespace {

// Item numbers of the editor: equation and limit fields from 10, results from 20, limit labels
// from 30, then error 35, X 36 and total 38. Item 40 is "Results".
enum : int32_t {
  kDone = 1,
  kCancel = 2,
  kString0 = 10,
  kResult0 = 20,
  kRangeH1 = 30,
  kError = 35,
  kX = 36,
  kTotResult = 38,
};

class ParserDialogWindowTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_Buffer();
    InitModule_Parser();
    InitModule_ParserDialog();
    ResetHooks_ParserDialog();
    saved = Settings_Setup;
    Settings_Setup.ParserLeft = 0;
    Settings_Setup.ParserTop = 0;
    Settings_Setup.ParserWidth = 0;
    Settings_Setup.DialogFont = 21;
    Settings_Setup.DialogFontSize = 12;
  }
  void TearDown() override {
    Shutdown_ParserDialog();
    Settings_Setup = saved;
    OpenDialogFixture::TearDown();
  }
  // Edit_ParserDialog returns with the window still showing, and the record is fetched afterwards.
  DialogRecord* Open(char* text, int32_t capacity, double x, bool ranges) {
    Edit_ParserDialog("Gain", StrOut(text, capacity - 1), "", x, false, 0, 0, 0, 0, -1, false, 0.0, &result,
                      ParserExtension_ParserProcs, nullptr, ranges);
    return Dialog_ParserDialog();
  }
  // Runs up to 40 rounds. A round with no terminal event but events still in the platform queue
  // passes on, so posted events can arrive; an empty queue ends the loop.
  static void Pump(DialogRecord* d) {
    for (int n = 0; n < 40; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(d->terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      Process_ModDialog(d, kind, character, modifiers, nullptr);
    }
  }
  // Posts a click at the item's centre, offset by the window's content origin, then lets the
  // window handle it.
  static void Click(DialogRecord* d, int32_t i) {
    const DialogRect& r = d->items[i]->rect;
    PRect c = GetContentRect_PScreen(d->systemWindow);
    PostClick_PEvents(PPoint{c.left + (r.left + r.right) / 2, c.top + (r.top + r.bottom) / 2});
    Pump(d);
  }
  static double Value(DialogRecord* d, int32_t i) { return *static_cast<double*>(d->items[i]->value); }

  ParserDialogState& s = State_ParserDialog;
  ProgramSettings saved{};
  double result = -1.0;
};

TEST_F(ParserDialogWindowTest, OneEquationRowOrTheRangeLayout) {
  char text[64] = "2*3";
  DialogRecord* d = Open(text, sizeof text, 0.0, false);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->showing);
  EXPECT_STREQ(d->idName, "Equation");
  EXPECT_STREQ(d->items[0]->text, "Gain");
  // Both layouts have 40 items; rows a layout does not use are left undefined.
  EXPECT_EQ(d->itemCount, 40);
  struct Place {
    int32_t item;
    const char* name;
    int left, bottom, width;
  };
  // Single layout: one equation with its result beside it, the error field below, then name, list
  // and the Cancel and Done buttons.
  const Place single[] = {
      {kString0, "String0", 5, 48, 479}, {kResult0, "Result0", 486, 48, 64}, {kError, "Error", 5, 72, 479},
      {40, "Results", 486, 30, 64},      {4, "EquationName", 69, 94, 116},   {3, "Select", 193, 94, 88},
      {kCancel, "Cancel", 396, 120, 64}, {kDone, "Done", 472, 120, 64},
  };
  for (const Place& p : single) {
    SCOPED_TRACE(p.name);
    const DialogItem& it = *d->items[p.item];
    EXPECT_TRUE(it.defined);
    EXPECT_STREQ(it.itemName, p.name);
    EXPECT_EQ(it.rect.left, p.left);
    EXPECT_EQ(it.rect.bottom, p.bottom);
    EXPECT_EQ(it.rect.right - it.rect.left, p.width);
  }
  EXPECT_FALSE(d->items[kString0 + 1]->defined);  // no limits, no X
  EXPECT_FALSE(d->items[kX]->defined);
  EXPECT_DOUBLE_EQ(Value(d, kResult0), 6.0);

  // Range mode builds the window anew with five equations and four limits.
  char ranges[64] = "x*2 {1} x*3 {2} x*4";
  d = Open(ranges, sizeof ranges, 1.5, true);
  ASSERT_NE(d, nullptr);
  // Equations sit at even fields 0 to 8 (five) and limits at odd fields 1 to 7 (four). A limit
  // field is indented to 45 beside its 40-wide "   <=" label, and field 9 is undefined.
  const Place range[] = {
      {kString0 + 1, "String1", 45, 68, 439}, {kResult0 + 1, "Result1", 486, 68, 64}, {kRangeH1, "RangeH1", 5, 68, 40},
      {kString0 + 2, "String2", 5, 92, 479},  {kString0 + 8, "String8", 5, 224, 479}, {kError, "Error", 5, 248, 479},
      {kX, "X", 38, 24, 64},                  {kTotResult, "TotResult", 186, 24, 64}, {kDone, "Done", 472, 298, 64},
  };
  for (const Place& p : range) {
    SCOPED_TRACE(p.name);
    const DialogItem& it = *d->items[p.item];
    EXPECT_TRUE(it.defined);
    EXPECT_STREQ(it.itemName, p.name);
    EXPECT_EQ(it.rect.left, p.left);
    EXPECT_EQ(it.rect.bottom, p.bottom);
    EXPECT_EQ(it.rect.right - it.rect.left, p.width);
  }
  EXPECT_STREQ(d->items[kRangeH1]->text, "   <=");
  EXPECT_FALSE(d->items[kString0 + 9]->defined);
  // X = 1.5 falls in the middle piece: 1.5*3 = 4.5. At X = 5 the last piece gives 5*4 = 20.
  EXPECT_DOUBLE_EQ(Value(d, kTotResult), 4.5);
  // Changing X evaluates again.
  *static_cast<double*>(d->items[kX]->value) = 5.0;
  Execute_ModDialog(d, kX);
  EXPECT_DOUBLE_EQ(s.TotResult, 20.0);
}

TEST_F(ParserDialogWindowTest, AnErrorKeepsDoneDisabledAndTheCallersTextUnchanged) {
  char text[64] = "1+1";
  DialogRecord* d = Open(text, sizeof text, 0.0, false);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->items[kDone]->enabled);
  // Writes piece 0 and executes its field, as an edit would.
  Assign_Strings(s.SubString[0], "2*(3");
  Execute_ModDialog(d, kString0);
  EXPECT_STREQ(s.ParserError, "Error brackets");
  EXPECT_TRUE(d->items[kError]->inverted);
  EXPECT_EQ(d->items[kError]->backColour.green, 0);
  EXPECT_FALSE(d->items[kDone]->enabled);
  EXPECT_EQ(d->items[kString0]->highlightFirst, s.ErrorPosition);
  // The highlight runs from the error position to 4, the length of "2*(3".
  EXPECT_EQ(d->items[kString0]->highlightLast, 4);
  // Return is Done: refused while the error stands.
  PostKey_PEvents(13);
  Pump(d);
  EXPECT_TRUE(d->showing);
  EXPECT_STREQ(text, "1+1");
  // A good piece clears the error; Done writes the text and hides the window.
  Assign_Strings(s.SubString[0], " 3*4 ");
  Execute_ModDialog(d, kString0);
  EXPECT_FALSE(d->items[kError]->inverted);
  EXPECT_TRUE(d->items[kDone]->enabled);
  EXPECT_EQ(d->items[kString0]->highlightFirst, -1);
  Click(d, kDone);
  EXPECT_FALSE(d->showing);
  EXPECT_STREQ(text, "3*4");
  EXPECT_DOUBLE_EQ(result, 12.0);
}

TEST_F(ParserDialogWindowTest, CancelAndTheCloseBoxLeaveTheCallersText) {
  char text[64] = "1+1";
  DialogRecord* d = Open(text, sizeof text, 0.0, false);
  ASSERT_NE(d, nullptr);
  Assign_Strings(s.SubString[0], "7");
  Execute_ModDialog(d, kString0);
  // Cancel after editing "7" sets Cancelled and leaves "1+1".
  Click(d, kCancel);
  EXPECT_FALSE(d->showing);
  EXPECT_TRUE(s.Cancelled);
  EXPECT_STREQ(text, "1+1");
  d = Open(text, sizeof text, 0.0, false);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->showing);
  // The close box, through Close_ModDialog, also hides the window without writing.
  EXPECT_TRUE(Close_ModDialog(d));
  EXPECT_FALSE(d->showing);
  EXPECT_STREQ(text, "1+1");
}

}  // namespace

TEST_F(ParserDialogWindowTest, ResizingKeepsTheLayout) {
  char text[64] = "1{2}3";
  // "1{2}3" in range mode gives the range layout, with limit field String1 defined.
  DialogRecord* d = Open(text, sizeof text, 0.0, true);
  ASSERT_NE(d, nullptr);
  struct Rect {
    int16_t left, bottom, width;
  };
  auto at = [&](int32_t i) {
    const DialogRect& r = d->items[i]->rect;
    return Rect{r.left, r.bottom, static_cast<int16_t>(r.right - r.left)};
  };
  const Rect string0 = at(kString0), limit1 = at(kString0 + 1), result0 = at(kResult0), error = at(kError),
             done = at(kDone), cancel = at(kCancel), rangeH = at(kRangeH1);
  Pump(d);  // the new window's events: a resize event then counts as its own
  const int32_t w = d->frame.right - d->frame.left, h = d->frame.bottom - d->frame.top;
  // Growing by 100 and 40 widens the text fields by 100 and moves the right-hand column by 100.
  // Done moves down by 40 while Result0 keeps its bottom, the labels keep their left edge, and
  // ParserWidth stores the new width.
  SizeWindow_PScreen(d->systemWindow, w + 100, h + 40, true);
  EXPECT_TRUE(Process_ModDialog(d, Resized_KeyKind, 0, 0, nullptr));
  EXPECT_EQ(at(kString0).width, string0.width + 100);
  EXPECT_EQ(at(kString0 + 1).width, limit1.width + 100);
  EXPECT_EQ(at(kString0).left, string0.left);
  EXPECT_EQ(at(kError).width, error.width + 100);
  EXPECT_EQ(at(kResult0).left, result0.left + 100);
  EXPECT_EQ(at(kResult0).bottom, result0.bottom);
  EXPECT_EQ(at(kDone).left, done.left + 100);
  EXPECT_EQ(at(kDone).bottom, done.bottom + 40);
  EXPECT_EQ(at(kCancel).left, cancel.left + 100);
  EXPECT_EQ(at(kRangeH1).left, rangeH.left);
  EXPECT_EQ(Settings_Setup.ParserWidth, w + 100);
}
