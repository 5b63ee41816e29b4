// What a dialog shows: item texts (lines, alignment, highlighted ranges,
// colours, secret fields), pressed and greyed looks, erasing, value
// refreshes, the full redraw with panes, and visibility.
#include "dialogs/ModDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawingFixture.h"

namespace {

std::vector<int> drawn;
int itemUpdates = 0;
int dialogUpdates = 0;
void RecordDraw(int32_t i) { drawn.push_back(i); }
void CountItemUpdate() { ++itemUpdates; }
void CountDialogUpdate() { ++dialogUpdates; }

class ModDialogTest : public DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    drawn.clear();
    itemUpdates = 0;
    dialogUpdates = 0;
  }
  void DrawText(int i, int xShift = 0) {
    WithPort([&] { DrawNewText_ModDialog(i, xShift); });
  }
  std::vector<PDrawOp> Ops(const char* kind) {
    std::vector<PDrawOp> out;
    for (const PDrawOp& op : Log_PDraw()) {
      if (op.kind == kind) out.push_back(op);
    }
    return out;
  }
  int DarkPixels(const PRect& r) {
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v) {
      for (int h = r.left; h < r.right; ++h) {
        RGBColour c = Pixel(h, v);
        n += int(c.red) + c.green + c.blue < 3 * 0x8000;
      }
    }
    return n;
  }
  static constexpr RGBColour kDarkBlue{0, 0, 0x8000};
};

TEST_F(ModDialogTest, TextLinesBreakAtCarriageReturnsWithTheLineFeedSkipped) {
  Define(2, Text_ItemKind, "A\r\nB", 10, 10, 200, 80);
  Open();
  Item(2).textBaseline = 15;
  DrawText(2);
  std::vector<PDrawOp> t = Texts();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "A");
  EXPECT_EQ(t[1].text, "B");
  EXPECT_EQ(t[0].from.h, 10 + 3);
  EXPECT_EQ(t[1].from.h, 10 + 3);
  EXPECT_EQ(t[0].from.v, 10 + 15);
  EXPECT_EQ(t[1].from.v, 10 + 15 + 15);  // line spacing 12 x 13 / 10
  EXPECT_EQ(t[0].size, 12);
  EXPECT_EQ(t[0].mode, SrcOr_PDraw);

  // The font factor scales the size and the line spacing.
  FontFactor_MacEnv = 1.5;
  ClearLog_PDraw();
  DrawText(2);
  t = Texts();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].size, 18);
  EXPECT_EQ(t[1].from.v - t[0].from.v, 23);

  // A line below the item's bottom ends the drawing.
  FontFactor_MacEnv = 1.0;
  Assign_Strings(Item(2).text, "1\r2\r3\r4\r5\r6\r7\r8");
  ClearLog_PDraw();
  DrawText(2);
  EXPECT_EQ(Texts().size(), 6u);  // baselines 25, 40, .. 100: 100 lies below 90
}

TEST_F(ModDialogTest, AlignmentPlacesTheTextInTheItem) {
  const int32_t w = Width("Wide");
  Define(2, Text_ItemKind, "Wide", 10, 10, w + 60, 20);   // centred
  Define(3, Text_ItemKind, "Wide", 10, 40, 100, 20);      // right
  Define(4, Text_ItemKind, "Wide", 10, 70, 10, 20);       // right, wider than the item
  Define(5, Text_ItemKind, "Wide", 10, 100, w + 60, 20);  // centred within textX
  Define(6, Text_ItemKind, "Wide", 150, 10, 100, 20);     // left, moved by xShift
  Open();
  Item(2).alignment = Centre_Alignment;
  Item(3).alignment = Right_Alignment;
  Item(3).textX = 3;
  Item(4).alignment = Right_Alignment;
  Item(5).alignment = CentreInTextX_Alignment;
  Item(5).textX = 20;
  for (int i = 2; i <= 5; ++i) DrawText(i);
  DrawText(6, 16);
  std::vector<PDrawOp> t = Texts();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].from.h, 10 + 30);
  EXPECT_EQ(Item(2).textX, 30);  // the centring offset is kept
  EXPECT_EQ(t[1].to.h, 10 + 100 - 3);
  EXPECT_EQ(t[2].from.h, 10 + 1);
  EXPECT_EQ(t[3].from.h, 10 + (60 - 20) / 2);
  EXPECT_EQ(t[4].from.h, 150 + 3 + 16);
}

TEST_F(ModDialogTest, AHighlightedRangeIsDrawnInTheHighColour) {
  Define(2, Text_ItemKind, "ABCDEFG", 10, 10, 200, 20);
  Open();
  Item(2).highlightFirst = 2;
  Item(2).highlightLast = 5;
  DrawText(2);
  std::vector<PDrawOp> t = Texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "AB");
  EXPECT_EQ(t[1].text, "CDE");
  EXPECT_EQ(t[2].text, "FG");
  EXPECT_EQ(t[0].fore, kBlack);
  EXPECT_EQ(t[1].fore, Red_Graphics);
  EXPECT_EQ(t[2].fore, kBlack);
  EXPECT_EQ(t[1].from.h, t[0].to.h);  // runs continue the line
  EXPECT_EQ(t[2].from.h, t[1].to.h);
  WithPort([&] { EXPECT_EQ(GetForeColor_PDraw(), window->foreColour); });
}

TEST_F(ModDialogTest, ASecretEditItemShowsOneAsteriskPerCharacter) {
  char password[20] = "abc";
  Define(2, EditText_ItemKind, "", 10, 10, 100, 20);
  Open();
  FillEdittextField_ModDialogUt(dialog, 2, password, 19);
  Item(2).secret = true;
  Draw(2);
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"***"}));
  EXPECT_STREQ(password, "abc");
  Item(2).secret = false;
  ClearLog_PDraw();
  Draw(2);
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"abc"}));
}

TEST_F(ModDialogTest, AClientStringIsReadNoFurtherThanItsCapacity) {
  struct {
    char s[4];
    char after[8];
  } client = {{'a', 'b', 'c', 'd'}, "XYZ"};  // four characters, no NUL
  Define(2, User_ItemKind, "", 10, 10, 100, 20);
  Define(3, Text_ItemKind, "", 10, 40, 100, 20);
  Open();
  Item(2).valueType = String_ValueType;
  Item(2).value = client.s;
  Item(2).length = 3;  // capacity 4
  FillEdittextField_ModDialogUt(dialog, 3, client.s, 3);
  DrawText(2);
  DrawText(3);
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"abcd", "abc"}));
}

TEST_F(ModDialogTest, TextColoursFollowTheItemsColourAndState) {
  Define(2, EditText_ItemKind, "edit", 10, 10, 100, 20);
  Define(3, Text_ItemKind, "light", 10, 40, 100, 20);
  Define(4, Switch_ItemKind, "on", 10, 70, 100, 20);
  Define(5, EditText_ItemKind, "other", 150, 10, 100, 20);
  Open();
  dialog.editItem = 2;
  Item(2).backColour = kDarkBlue;  // the edit item on a dark colour: black on white
  Item(5).backColour = kDarkBlue;  // not the edit item: black on blue
  Item(3).backColour = kDarkBlue;
  Item(3).inverted = true;         // light text: white on the colour
  Item(4).ownValue.boolean = true; // a true switch: the high colour, light text
  for (int i = 2; i <= 5; ++i) DrawText(i);
  std::vector<PDrawOp> t = Texts();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].fore, kBlack);
  EXPECT_EQ(t[0].back, kWhite);
  EXPECT_EQ(t[1].fore, kWhite);
  EXPECT_EQ(t[1].back, kDarkBlue);
  EXPECT_EQ(t[2].fore, kWhite);
  EXPECT_EQ(t[2].back, Item(4).part.switchItem.high);
  EXPECT_EQ(t[3].fore, kBlack);
  EXPECT_EQ(t[3].back, kDarkBlue);
  EXPECT_EQ(Pixel(12, 12), Shown(kWhite));
  EXPECT_EQ(Pixel(152, 12), Shown(kDarkBlue));
}

TEST_F(ModDialogTest, PressedGreyedAndHookedItemsLookSo) {
  Define(2, Button_ItemKind, "B", 10, 10, 80, 20);
  Define(3, Button_ItemKind, "C", 10, 40, 80, 20);
  Define(4, Switch_ItemKind, "S", 10, 70, 80, 20);
  Define(5, List_ItemKind, "", 150, 10, 80, 20);
  Open();
  // A pressed button is drawn inverted (again after each drawing).
  Item(2).highlighted = true;
  Draw(2);
  EXPECT_TRUE(IsBlack(15, 15));
  EXPECT_EQ(Item(2).invertPhase, 1);
  Draw(2);
  EXPECT_TRUE(IsBlack(15, 15));
  EXPECT_EQ(Item(2).invertPhase, 2);
  // A switch shows its variable, not the pressed state.
  Item(4).highlighted = true;
  Draw(4);
  EXPECT_TRUE(IsWhite(15, 75));
  // A disabled button is greyed: every other pixel takes the back colour,
  // so about half of the title's ink goes.
  Assign_Strings(Item(3).text, "WWW");
  Item(3).size = 20;
  Item(3).style = Bold_PDraw;
  Draw(3);
  int ink = DarkPixels(MakeRect_PTypes(12, 42, 88, 58));
  ASSERT_GT(ink, 40);
  Item(3).enabled = false;
  Draw(3);
  int greyed = DarkPixels(MakeRect_PTypes(12, 42, 88, 58));
  EXPECT_LT(greyed, ink * 6 / 10);
  EXPECT_GT(greyed, ink * 3 / 10);
  // So is an item above the current access level.
  Item(3).enabled = true;
  Item(3).accessLevel = 2;
  Draw(3);
  EXPECT_EQ(DarkPixels(MakeRect_PTypes(12, 42, 88, 58)), greyed);
  MinAccessLevel_ModDialogTools = 2;
  Draw(3);
  EXPECT_EQ(DarkPixels(MakeRect_PTypes(12, 42, 88, 58)), ink);
  // The list whose pop-up is open is inverted while its dialog is in front.
  MenuHookItem_ModDialogTools = 5;
  dialog.inFront = false;
  Draw(5);
  EXPECT_TRUE(IsWhite(155, 12));
  dialog.inFront = true;
  Draw(5);
  EXPECT_TRUE(IsBlack(155, 12));
}

TEST_F(ModDialogTest, ValueRefreshesDrawOnlyVisibleItemsAndUpdateValuesOnlyValueKinds) {
  Define(1, Button_ItemKind, "B", 10, 10, 50, 20);
  Define(2, Text_ItemKind, "T", 10, 40, 50, 20);
  Define(3, Pane_ItemKind, "P", 10, 70, 50, 20);
  Define(4, CheckBox_ItemKind, "C", 80, 10, 50, 20);
  Define(5, EditText_ItemKind, "E", 80, 40, 50, 20);
  Define(6, Drag_ItemKind, "D", 80, 70, 50, 20);
  Define(7, List_ItemKind, "", 150, 10, 50, 20);
  Open();
  for (int i = 1; i <= 7; ++i) {
    Item(i).drawProc = RecordDraw;
    Item(i).updateProc = CountItemUpdate;
  }
  Item(6).rect.left = -60;  // a negative rectangle: invisible
  Item(6).rect.right = 0;
  UpdateValues_ModDialog(&dialog);
  EXPECT_EQ(drawn, (std::vector<int>{7, 5, 4}));
  EXPECT_EQ(itemUpdates, 4);  // the invisible drag item still refreshes its variable
  drawn.clear();
  for (int i : {1, 2, 3, 6}) UpdateItem_ModDialog(&dialog, i);
  EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(IsVisible_ModDialog(&dialog, 6));

  // Out of range, not open, or without a variable: nothing.
  drawn.clear();
  UpdateItem_ModDialog(&dialog, 0);
  UpdateItem_ModDialog(&dialog, 13);
  Item(1).value = nullptr;
  UpdateItem_ModDialog(&dialog, 1);
  dialog.open = false;
  UpdateItem_ModDialog(&dialog, 2);
  UpdateValues_ModDialog(&dialog);
  dialog.open = true;
  EXPECT_TRUE(drawn.empty());
}

TEST_F(ModDialogTest, ErasingCoversWhatEachKindDraws) {
  Define(1, Button_ItemKind, "D", 100, 40, 60, 20);      // default button
  Define(2, Button_ItemKind, "B", 100, 70, 60, 20);
  Define(3, CheckBox_ItemKind, "C", 100, 100, 60, 20);
  Define(4, FramedText_ItemKind, "F", 10, 40, 60, 20);
  Define(5, EditText_ItemKind, "E", 10, 70, 60, 20);
  Define(6, Pane_ItemKind, "P", 200, 10, 60, 20);
  Define(7, Text_ItemKind, "X", -80, 10, 60, 20);        // invisible
  Open();
  SetCommandKey_ModDialogUt(dialog, 1, Character_KeyKind, 13, 0, false, true);
  FillPaneRect_ModDialogUt(dialog, 6, 180, 100, 50);
  struct Case {
    int item;
    std::vector<PRect> erased;
  } cases[] = {
      {1, {MakeRect_PTypes(96, 36, 164, 64)}},
      {2, {MakeRect_PTypes(99, 69, 161, 91)}},
      {3, {MakeRect_PTypes(100, 100, 160, 120)}},
      {4, {MakeRect_PTypes(9, 39, 71, 61)}},
      {5, {MakeRect_PTypes(9, 69, 72, 92)}},
      {6, {MakeRect_PTypes(180, 30, 280, 80), MakeRect_PTypes(200, 10, 260, 30)}},
      {7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ClearLog_PDraw();
    ClearItem_ModDialog(&dialog, c.item);
    std::vector<PRect> got;
    for (const PDrawOp& op : Ops("EraseRect")) got.push_back(op.rect);
    EXPECT_EQ(got, c.erased);
  }
  EXPECT_TRUE(Ops("InvertRect").empty());
  ClearLog_PDraw();
  InvertItem_ModDialog(&dialog, 7);
  HideItem_ModDialog(&dialog, 7);
  EXPECT_TRUE(Log_PDraw().empty());
}

TEST_F(ModDialogTest, ClearHidePaintAndInvertUseTheirColours) {
  Define(2, Text_ItemKind, "", 10, 10, 50, 20);
  Define(3, List_ItemKind, "", 80, 10, 50, 20);
  Open();
  const RGBColour yellow{0xFFFF, 0xFFFF, 0};
  const RGBColour grey{0x8000, 0x8000, 0x8000};
  const RGBColour green{0, 0xFFFF, 0};
  Item(2).backColour = yellow;
  ClearItem_ModDialog(&dialog, 2);
  EXPECT_EQ(Pixel(20, 20), Shown(yellow));
  Item(0).backColour = grey;
  HideItem_ModDialog(&dialog, 2);
  EXPECT_EQ(Pixel(20, 20), Shown(grey));
  PaintItem_ModDialog(&dialog, 2, green);
  EXPECT_EQ(Pixel(20, 20), Shown(green));
  dialog.showing = false;
  PaintItem_ModDialog(&dialog, 2, yellow);
  EXPECT_EQ(Pixel(20, 20), Shown(green));
  dialog.showing = true;
  PaintItem_ModDialog(&dialog, 12, yellow);  // defined nowhere: nothing drawn

  // Inverting twice restores; a list is never inverted but its phase turns.
  ClearItem_ModDialog(&dialog, 2);
  Item(2).backColour = kWhite;
  ClearItem_ModDialog(&dialog, 2);
  InvertItem_ModDialog(&dialog, 2);
  EXPECT_TRUE(IsBlack(20, 20));
  EXPECT_EQ(Item(2).invertPhase, 1);
  InvertItem_ModDialog(&dialog, 2);
  EXPECT_TRUE(IsWhite(20, 20));
  EXPECT_EQ(Item(2).invertPhase, 2);
  InvertItem_ModDialog(&dialog, 3);
  EXPECT_TRUE(IsWhite(90, 20));
  EXPECT_EQ(Item(3).invertPhase, 1);
  EXPECT_TRUE(dialog.needsUpdate);
  EXPECT_TRUE(Item(3).needsRedraw);
}

TEST_F(ModDialogTest, AFullRedrawClearsOnlyAColouredWindowUnlessErasingIsForced) {
  Define(2, Text_ItemKind, "Hello", 10, 10, 100, 20);
  Open();
  dialog.updateProc = CountDialogUpdate;
  dialog.growable = true;
  dialog.inFront = false;
  WithPort([&] { PaintRect_PDraw(MakeRect_PTypes(200, 100, 210, 110)); });
  Update_ModDialog(&dialog);
  EXPECT_TRUE(IsBlack(205, 105));  // a white dialog is not cleared
  EXPECT_EQ(dialogUpdates, 1);
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"Hello"}));
  EXPECT_FALSE(dialog.needsUpdate);  // flushed
  EXPECT_TRUE(dialog.showing);
  EXPECT_TRUE(dialog.inFront);  // read from the window
  EXPECT_TRUE(IsBlack(289, 149));  // the size-box mark of the front dialog
  EXPECT_FALSE(NeedsUpdate_PScreen(dialog.systemWindow));

  const RGBColour grey{0xC000, 0xC000, 0xC000};
  Item(0).backColour = grey;  // not nearly white: cleared
  Update_ModDialog(&dialog);
  EXPECT_EQ(Pixel(205, 105), Shown(grey));

  // Not visible: nothing at all.
  dialog.visible = false;
  ClearLog_PDraw();
  Update_ModDialog(&dialog);
  EXPECT_TRUE(Log_PDraw().empty());
  EXPECT_EQ(dialogUpdates, 2);
}

TEST_F(ModDialogTest, SwitchingPanesShowsTheNewPanesItemsAndKeepsUnownedOnes) {
  // The riders come last, so that their pages are drawn before the items.
  Define(1, Text_ItemKind, "one", 20, 50, 80, 20);
  Define(2, Text_ItemKind, "two", 20, 50, 80, 20);
  Define(3, Text_ItemKind, "all", 20, 100, 80, 20);
  Define(4, Pane_ItemKind, "A", 10, 10, 50, 20);
  Define(5, Pane_ItemKind, "B", 60, 10, 50, 20);
  Open();
  SetPaneOwner_ModDialogUt(dialog, 1, 4);
  SetPaneOwner_ModDialogUt(dialog, 2, 5);
  SetPaneRange_ModDialogUt(dialog, 1, 1, 1);
  SetPaneRange_ModDialogUt(dialog, 2, 2, 2);
  FillPaneRect_ModDialogUt(dialog, 4, 5, 290, 100);
  FillPaneRect_ModDialogUt(dialog, 5, 5, 290, 100);
  WithPort([&] { PaintRect_PDraw(MakeRect_PTypes(200, 135, 210, 145)); });

  SetActivePane_ModDialog(&dialog, 5);
  EXPECT_EQ(dialog.activePane, 2);
  EXPECT_FALSE(Item(4).ownValue.boolean);
  EXPECT_TRUE(Item(5).ownValue.boolean);
  EXPECT_FALSE(IsVisible_ModDialog(&dialog, 1));
  EXPECT_TRUE(IsVisible_ModDialog(&dialog, 2));
  EXPECT_TRUE(IsVisible_ModDialog(&dialog, 3));
  // Last item first; the active rider once more at the end, on top.
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"A", "all", "two", "B"}));
  EXPECT_TRUE(IsWhite(205, 140));  // redrawn with erasing
  EXPECT_TRUE(IsBlack(205, 130));  // the page's bottom edge
  EXPECT_TRUE(IsWhite(85, 30));    // the active tab is open towards its page
  EXPECT_TRUE(IsBlack(35, 30));    // the other one is closed
  EXPECT_TRUE(IsBlack(200, 30));   // the page's top edge right of the tabs

  ClearLog_PDraw();
  SetActivePane_ModDialog(&dialog, 4);
  EXPECT_TRUE(Item(4).ownValue.boolean);
  EXPECT_FALSE(Item(5).ownValue.boolean);
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"B", "all", "one", "A"}));
}

TEST_F(ModDialogTest, VisibilityOfItemsAndPointsFollowsTheScreen) {
  Define(2, Text_ItemKind, "x", 10, 10, 40, 20);
  Define(3, Text_ItemKind, "y", 200, 100, 40, 20);
  Open();
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&dialog, 0));
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&dialog, 2));
  PPoint local{-1, -1};
  EXPECT_TRUE(PointVisible_ModDialog(&dialog, PPoint{70, 110}, local));
  EXPECT_EQ(local, (PPoint{10, 10}));
  EXPECT_FALSE(PointVisible_ModDialog(&dialog, PPoint{50, 90}, local));
  EXPECT_EQ(local, (PPoint{-10, -10}));

  // A window in front over the top-left part hides item 2, not item 3.
  WindowParameters p{100, 60, 160, 160, 22, 12};
  other = Create_ModWindow(0, p, Document_ModWindow, "Cover", true, true, true);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&dialog, 2));
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&dialog, 3));
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&dialog, 0));
  EXPECT_FALSE(PointVisible_ModDialog(&dialog, PPoint{70, 110}, local));
  EXPECT_TRUE(PointVisible_ModDialog(&dialog, PPoint{300, 210}, local));

  // Hidden or pane-less rules, pictures and invisible dialogs.
  Item(3).hidden = true;
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&dialog, 3));
  Item(3).hidden = false;
  window->outputDevice = 2;  // drawing into a picture, not to the screen
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&dialog, 3));
  window->outputDevice = 0;
  dialog.visible = false;
  local = PPoint{-1, -1};
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&dialog, 3));
  EXPECT_FALSE(PointVisible_ModDialog(&dialog, PPoint{300, 210}, local));
  EXPECT_EQ(local, (PPoint{-1, -1}));
  EXPECT_FALSE(IsVisible_ModDialog(&dialog, 12));  // never defined
  EXPECT_FALSE(IsVisible_ModDialog(nullptr, 2));
}

TEST_F(ModDialogTest, ForcedUpdatesClearTheNeedForThem) {
  Define(2, Text_ItemKind, "x", 10, 10, 40, 20);
  Open();
  dialog.needsUpdate = true;
  ConditionalUpdate_ModDialogTools(&dialog);
  EXPECT_FALSE(dialog.needsUpdate);
  dialog.needsUpdate = true;
  dialog.showing = false;
  ForceUpdate_ModDialog(&dialog);
  EXPECT_FALSE(dialog.needsUpdate);
  ForceUpdate_ModDialog(nullptr);
}

}  // namespace
