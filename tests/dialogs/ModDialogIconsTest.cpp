// The look of every item kind, drawn into a window of the headless screen:
// shapes checked by their pixels, texts through the drawing log.
#include "dialogs/ModDialogIcons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DrawingFixture.h"

namespace {

class ModDialogIconsTest : public DrawingFixture {
 protected:
  void ClearWindow() {
    WithPort([&] {
      RGBBackColor_PDraw(kWhite);
      EraseRect_PDraw(MakeRect_PTypes(0, 0, 300, 150));
    });
  }
  int FirstTextX() {
    std::vector<PDrawOp> t = Texts();
    return t.empty() ? -9999 : t[0].from.h;
  }
};

TEST_F(ModDialogIconsTest, TheInitialiserInstallsTheDrawingOfEveryKind) {
  const ItemDrawProcs& p = DrawProcs_ModDialogTools;
  EXPECT_EQ(p.frameButton, FrameButton_ModDialogIcons);
  EXPECT_EQ(p.frameDefaultButton, FrameDefaultButton_ModDialogIcons);
  EXPECT_EQ(p.radioButton, RadioButton_ModDialogIcons);
  EXPECT_EQ(p.checkBox, CheckBox_ModDialogIcons);
  EXPECT_EQ(p.multiCheck, MultiCheck_ModDialogIcons);
  EXPECT_EQ(p.textOnly, TextOnly_ModDialogIcons);
  EXPECT_EQ(p.frameText, FrameText_ModDialogIcons);
  EXPECT_EQ(p.frameNumber, FrameNumber_ModDialogIcons);
  EXPECT_EQ(p.dragItem, DrawDragItem_ModDialogIcons);
  EXPECT_EQ(p.dropShadow, DropShadow_ModDialogIcons);
  EXPECT_EQ(p.drawDropShadow, DrawDropShadow_ModDialogIcons);
  EXPECT_EQ(p.listItem, DrawListItem_ModDialogIcons);
  EXPECT_EQ(p.framedListItem, DrawFramedListItem_ModDialogIcons);
  EXPECT_EQ(p.windowItem, DrawWindowItem_ModDialogIcons);
  EXPECT_EQ(p.paneRider, DrawPaneRider_ModDialogIcons);
  EXPECT_EQ(ForceUpdate_ModDialogTools, ForceUpdate_ModDialog);

  // Item 1 with Return as key takes the default look; another button not.
  Define(1, Button_ItemKind, "OK", 100, 50, 80, 20);
  Define(2, Button_ItemKind, "Cancel", 10, 50, 80, 20);
  Define(3, FramedBool_ItemKind, "On", 10, 80, 80, 20);
  Open();
  EXPECT_EQ(Item(1).drawProc, FrameButton_ModDialogIcons);
  EXPECT_EQ(Item(3).drawProc, FrameText_ModDialogIcons);
  SetCommandKey_ModDialogUt(dialog, 2, Character_KeyKind, 13, 0, false, true);
  EXPECT_EQ(Item(2).drawProc, FrameButton_ModDialogIcons);
  SetCommandKey_ModDialogUt(dialog, 1, Character_KeyKind, 13, 0, false, true);
  EXPECT_EQ(Item(1).drawProc, FrameDefaultButton_ModDialogIcons);
}

TEST_F(ModDialogIconsTest, EveryKindDrawsItsTextAndItsOutline) {
  // The item lies at 100, 60, 200, 80; probes on its middle row 70.
  enum : int { kNone = 0, kEdge = 1, kFrame = 2, kShadow = 4 };
  struct Case {
    ItemKind kind;
    const char* text;
    const char* drawn;  // NIL: no text
    int marks;          // kEdge: ink on the item's left edge, kFrame: one outside, kShadow: right of the frame
  } cases[] = {
      {Button_ItemKind, "Btn", "Btn", kEdge},
      {Switch_ItemKind, "Sw", "Sw", kEdge},
      {RadioButton_ItemKind, "Radio", "Radio", kNone},
      {CheckBox_ItemKind, "Check", "Check", kNone},
      {MultiCheck_ItemKind, "Multi", "Multi", kNone},
      {Text_ItemKind, "Text", "Text", kNone},
      {FramedText_ItemKind, "Framed", "Framed", kFrame},
      {FramedNumber_ItemKind, "N=", nullptr, kFrame},
      {FramedBool_ItemKind, "Bool", "Bool", kFrame},
      {Drag_ItemKind, "", nullptr, kFrame | kShadow},
      {Drag2_ItemKind, "Two", "Two", kEdge},
      {EditText_ItemKind, "Edit", "Edit", kFrame | kShadow},
      {List_ItemKind, "", "Entry", kFrame | kShadow},
      {FramedList_ItemKind, "", "Entry", kFrame},
      {Offscreen_ItemKind, "", nullptr, kFrame},
      {GWindow_ItemKind, "", nullptr, kFrame},
      {User_ItemKind, "User", nullptr, kNone},
      {Pane_ItemKind, "Pane", "Pane", kEdge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
    for (int k = 1; k <= dialog.itemCount; ++k) {
      if (Item(k).part.window.graphics && (Item(k).kind == GWindow_ItemKind || Item(k).kind == Offscreen_ItemKind)) {
        if (Item(k).part.window.offscreen) RemoveWindow_Graphics(Item(k).part.window.offscreen);
        RemoveWindow_Graphics(Item(k).part.window.graphics);
      }
    }
    Discard(dialog);
    ASSERT_TRUE(Prepare(dialog, items, "Items"));
    dialog.window = window;
    dialog.systemWindow = window->systemWindow;
    Define(2, c.kind, c.text, 100, 60, 100, 20);
    if (c.kind == List_ItemKind || c.kind == FramedList_ItemKind) {
      CreateMenuList_ModDialogUt(dialog, 2, "");
      AddListItem_ModDialogUt(dialog, 2, "Entry");
    }
    Open();
    if (c.kind == Offscreen_ItemKind || c.kind == GWindow_ItemKind) CreateItemWindow_ModDialogUt(dialog, 2);
    ClearWindow();
    ClearLog_PDraw();
    Draw(2);
    std::vector<std::string> t = LoggedTexts_PDraw();
    if (c.drawn) {
      EXPECT_EQ(t, (std::vector<std::string>{c.drawn}));
    } else if (c.kind == FramedNumber_ItemKind || c.kind == Drag_ItemKind) {
      ASSERT_EQ(t.size(), 1u);  // the value as text
      EXPECT_NE(t[0].find('0'), std::string::npos) << t[0];
      if (c.kind == FramedNumber_ItemKind) {
        EXPECT_EQ(t[0].rfind("N=", 0), 0u) << t[0];
      }
    } else {
      EXPECT_TRUE(t.empty());
    }
    EXPECT_EQ(IsBlack(100, 70), (c.marks & kEdge) != 0);
    EXPECT_EQ(IsBlack(99, 70), (c.marks & kFrame) != 0);
    EXPECT_EQ(IsBlack(201, 70), (c.marks & kShadow) != 0);
  }
}

TEST_F(ModDialogIconsTest, TheDefaultButtonsRingLeavesAOnePixelGapOnEverySide) {
  Define(1, Button_ItemKind, "OK", 100, 50, 80, 20);  // rect 100, 50, 180, 70
  Open();
  SetCommandKey_ModDialogUt(dialog, 1, Character_KeyKind, 13, 0, false, true);
  Draw(1);
  struct Probe {
    int h, v, dh, dv;  // the frame's pixel and the way out of the button
  } probes[] = {{100, 60, -1, 0}, {179, 60, 1, 0}, {140, 50, 0, -1}, {140, 69, 0, 1}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "edge at " << p.h << "," << p.v);
    EXPECT_TRUE(IsBlack(p.h, p.v));                        // the button's frame
    EXPECT_TRUE(IsWhite(p.h + p.dh, p.v + p.dv));          // the gap
    for (int k = 2; k <= 4; ++k) EXPECT_TRUE(IsBlack(p.h + k * p.dh, p.v + k * p.dv));  // the ring
    EXPECT_TRUE(IsWhite(p.h + 5 * p.dh, p.v + 5 * p.dv));  // outside
  }
  std::vector<PDrawOp> t = Texts();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "OK");
  EXPECT_EQ(t[0].from.h, 100 + (80 - Width("OK")) / 2);  // centred
  // The pen is given back as it was found.
  WithPort([&] {
    int32_t w = 0, h = 0;
    GetPenSize_PDraw(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
  });
}

TEST_F(ModDialogIconsTest, CheckBoxesTakeTheirSizeFromTheItemHeightAndCrossWhenNotOff) {
  struct Case {
    int height, size, pitch;
  } cases[] = {{12, 6, 9}, {14, 8, 11}, {15, 12, 14}, {20, 12, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height);
    Discard(dialog);
    ASSERT_TRUE(Prepare(dialog, items, "Items"));
    dialog.window = window;
    dialog.systemWindow = window->systemWindow;
    Define(2, CheckBox_ItemKind, "Mark", 20, 30, 120, c.height);
    Open();
    ClearWindow();
    const DialogRect m = Item(2).part.check.mark;
    EXPECT_EQ(m.right - m.left, c.size);
    EXPECT_EQ(m.bottom - m.top, c.size);
    EXPECT_EQ(m.left, 23);
    EXPECT_EQ(Item(2).part.check.pitch, c.pitch);

    ClearLog_PDraw();
    Draw(2);
    EXPECT_TRUE(IsBlack(m.left, m.top));
    EXPECT_TRUE(IsBlack(m.right - 1, m.bottom - 1));
    EXPECT_TRUE(IsWhite(m.right, (m.top + m.bottom) / 2));
    EXPECT_TRUE(IsWhite(m.left + 2, m.top + 2));  // no cross while off
    // The label follows the box: text gap + textX, and textX again.
    EXPECT_EQ(FirstTextX(), 20 + 3 + (c.pitch + 1) + 3);

    Item(2).ownValue.byte = 2;  // any value but the off value shows the cross
    Draw(2);
    EXPECT_TRUE(IsBlack(m.left + 2, m.top + 2));
    EXPECT_TRUE(IsBlack(m.right - 3, m.top + 2));
  }
}

TEST_F(ModDialogIconsTest, AMultiCheckDrawsTheBoxesThatFitWithItsRangeInRed) {
  Define(2, MultiCheck_ItemKind, "Bits", 10, 60, 100, 15);  // box 14: mark 13..25, pitch 14
  Open();
  Item(2).ownValue.set = 0x5;  // boxes 0 and 2
  Item(2).highlightFirst = 2;
  Item(2).highlightLast = 4;
  Draw(2);
  const DialogRect mk = Item(2).part.check.mark;
  int mid = (mk.top + mk.bottom) / 2;
  for (int n = 0; n < 7; ++n) {  // 25 + 6 x 14 = 109 <= 110: seven boxes fit
    SCOPED_TRACE(n);
    RGBColour expected = (n >= 2 && n <= 4) ? Shown(Red_Graphics) : kBlack;
    EXPECT_EQ(Pixel(mk.left + 14 * n, mid), expected);
    bool crossed = n == 0 || n == 2;
    EXPECT_EQ(Pixel(mk.left + 14 * n + 2, mk.top + 2), crossed ? expected : kWhite);
  }
  EXPECT_TRUE(IsWhite(mk.left + 14 * 7, mid));  // box 7 would end at 123
  // The label is placed after where the sixteenth box would be.
  EXPECT_EQ(FirstTextX(), 10 + 3 + 15 + 15 * 14 + 3);
  // The foreground is given back.
  WithPort([&] { EXPECT_EQ(GetForeColor_PDraw(), window->foreColour); });
}

TEST_F(ModDialogIconsTest, DigitLabelsCountFromTheFirstLabelNumberModuloTen) {
  Define(2, MultiCheck_ItemKind, "", 10, 60, 200, 15);
  Open();
  Item(2).drawProc = MultiCheckLabel_ModDialogIcons;
  Item(2).digits = 5;
  Item(2).part.check.firstLabel = 8;
  Item(2).highlightFirst = 1;
  Item(2).highlightLast = 1;
  Draw(2);
  std::vector<PDrawOp> t = Texts();
  ASSERT_EQ(t.size(), 5u);
  const char* digits[] = {"8", "9", "0", "1", "2"};
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(t[n].text, digits[n]);
    EXPECT_EQ(t[n].from.h, Item(2).part.check.mark.left + 1 + 14 * n);
    EXPECT_EQ(t[n].mode, SrcOr_PDraw);
    EXPECT_EQ(t[n].fore, n == 1 ? Red_Graphics : kBlack);
  }
}

TEST_F(ModDialogIconsTest, ARadioButtonShowsItsDotWhileNotOff) {
  Define(2, RadioButton_ItemKind, "Radio", 20, 90, 100, 20);  // middle row 100
  Open();
  Draw(2);
  EXPECT_TRUE(IsBlack(22, 100));   // left of the circle (22..33)
  EXPECT_TRUE(IsBlack(33, 100));   // right of the circle
  EXPECT_TRUE(IsWhite(28, 100));   // no dot
  EXPECT_EQ(FirstTextX(), 20 + 3 + 16);
  Item(2).ownValue.byte = 1;
  Draw(2);
  for (int h = 25; h < 31; ++h) EXPECT_TRUE(IsBlack(h, 100)) << h;  // the 6 x 6 dot
  EXPECT_TRUE(IsWhite(24, 100));
  EXPECT_TRUE(IsWhite(31, 100));
}

TEST_F(ModDialogIconsTest, ArrowGlyphsAreOutlinesCentredInTheItemInTwoSizes) {
  struct Case {
    ItemProc proc;
    int small[2], large[2];  // the first point of each glyph
    bool centreOnOutline;
  } cases[] = {
      {ArrowLeft_ModDialogIcons, {-4, 0}, {-5, 0}, false},
      {ArrowRight_ModDialogIcons, {4, 0}, {5, 0}, false},
      {ArrowUp_ModDialogIcons, {0, -4}, {0, -5}, false},
      {ArrowDown_ModDialogIcons, {0, 4}, {0, 5}, false},
      {ArrowLeftRight_ModDialogIcons, {-8, 0}, {-10, 0}, false},
      {ArrowUpDown_ModDialogIcons, {0, -7}, {0, -9}, false},
      {ArrowHCenter_ModDialogIcons, {5, -5}, {7, -7}, true},
      {ArrowVCenter_ModDialogIcons, {-5, 5}, {-7, 7}, true},
      {ShowIcon_ModDialogIcons, {0, 2}, {0, 3}, false},
      {HideIcon_ModDialogIcons, {2, 0}, {3, 0}, false},
  };
  Define(2, User_ItemKind, "", 100, 40, 40, 40);  // centre (120, 60): large
  Define(3, User_ItemKind, "", 180, 40, 40, 16);  // centre (200, 48); half height 8: small
  Open();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    ClearWindow();
    Item(2).drawProc = c.proc;
    Item(3).drawProc = c.proc;
    Draw(2);
    Draw(3);
    EXPECT_TRUE(IsBlack(120 + c.large[0], 60 + c.large[1]));
    EXPECT_TRUE(IsBlack(200 + c.small[0], 48 + c.small[1]));
    EXPECT_EQ(IsBlack(120, 60), c.centreOnOutline);  // not filled
  }
  // The large left arrow's tip is one pixel further out than the small one's.
  ClearWindow();
  Item(2).drawProc = ArrowLeft_ModDialogIcons;
  Item(3).drawProc = ArrowLeft_ModDialogIcons;
  Draw(2);
  Draw(3);
  EXPECT_TRUE(IsWhite(114, 60));
  EXPECT_TRUE(IsWhite(195, 48));
}

TEST_F(ModDialogIconsTest, AnArrowOnATrueFramedBooleanIsWhite) {
  Define(2, FramedBool_ItemKind, "", 100, 40, 40, 40);
  Open();
  Item(2).drawProc = ArrowUp_ModDialogIcons;
  Item(2).ownValue.boolean = true;
  Draw(2);
  int lines = 0;
  for (const PDrawOp& op : Log_PDraw()) {
    if (op.kind != "Line") continue;
    ++lines;
    EXPECT_EQ(op.fore, kWhite);
  }
  EXPECT_EQ(lines, 7);
  WithPort([&] { EXPECT_EQ(GetForeColor_PDraw(), window->foreColour); });
}

TEST_F(ModDialogIconsTest, TheDropShadowLiesBelowAndRightAndTurnsRedWhileSelecting) {
  Define(2, EditText_ItemKind, "text", 50, 60, 100, 20);  // rect 50, 60, 150, 80
  Open();
  Draw(2);
  EXPECT_TRUE(IsBlack(49, 70));    // frame, widened by 1
  EXPECT_TRUE(IsBlack(150, 70));
  EXPECT_TRUE(IsBlack(151, 70));   // shadow on the right
  EXPECT_TRUE(IsBlack(151, 62));   // from 3 below the frame's top
  EXPECT_TRUE(IsWhite(151, 61));
  EXPECT_TRUE(IsBlack(51, 81));    // shadow below, from 2 right of the frame's left
  EXPECT_TRUE(IsWhite(50, 81));
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0].text, "text");

  ActiveItem_ModDialogTools = 2;
  ActiveSelectionMode_ModDialogTools = 1;
  Draw(2);
  EXPECT_EQ(Pixel(151, 70), Shown(Red_Graphics));
  EXPECT_EQ(Pixel(49, 70), Shown(Red_Graphics));
  ActiveSelectionMode_ModDialogTools = 3;  // executing, not selecting
  Draw(2);
  EXPECT_TRUE(IsBlack(151, 70));
}

TEST_F(ModDialogIconsTest, NumbersAndListsDrawTheirValuesAsText) {
  Define(2, FramedNumber_ItemKind, "Gain ", 20, 20, 120, 20);
  Define(3, Drag_ItemKind, "", 20, 60, 120, 20);
  Define(4, List_ItemKind, "", 160, 20, 100, 20);
  Define(5, FramedList_ItemKind, "", 160, 60, 100, 20);
  for (int i : {4, 5}) {
    CreateMenuList_ModDialogUt(dialog, i, " ms");  // the unit follows the entry
    AddListItem_ModDialogUt(dialog, i, "First");
    AddListItem_ModDialogUt(dialog, i, "Second");
    AddListItem_ModDialogUt(dialog, i, "Third");
  }
  double gain = 2.5;
  int32_t steps = 42;
  FillDragField_ModDialogUt(dialog, 2, "", Fixed_NumberMode, LongReal_ValueType, 6, 2, 0, 0, 10, 1, false, 0);
  FillDragField_ModDialogUt(dialog, 3, "", Integer_NumberMode, LongInt_ValueType, 4, 1, 1, 0, 100, 1, false, 0);
  Open();
  FillProcField_ModDialogUt(dialog, 2, &gain, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 3, &steps, nullptr, nullptr);
  Item(4).ownValue.byte = 1;  // 0-based: "Second"
  Item(5).ownValue.byte = 2;
  for (int i = 2; i <= 5; ++i) Draw(i);
  std::vector<std::string> t = LoggedTexts_PDraw();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].rfind("Gain ", 0), 0u) << t[0];
  EXPECT_NE(t[0].find("2.50"), std::string::npos) << t[0];
  EXPECT_NE(t[1].find("42"), std::string::npos) << t[1];
  EXPECT_EQ(t[2], "Second ms");
  EXPECT_EQ(t[3], "Third ms");
  EXPECT_TRUE(IsBlack(19, 30));    // framed number: simple frame
  EXPECT_TRUE(IsWhite(141, 30));   // and no shadow
  EXPECT_TRUE(IsBlack(141, 70));   // drag item: shadow
  EXPECT_TRUE(IsBlack(261, 30));   // list: shadow
  EXPECT_TRUE(IsBlack(260, 70));   // framed list: frame
  EXPECT_TRUE(IsWhite(261, 70));   // without shadow

  GetDragText_ModDialogIcons(2);
  EXPECT_EQ(std::string(Item(2).text).find("Gain"), std::string::npos);  // the value alone
  Item(4).ownValue.byte = 0;
  GetPopupText_ModDialogIcons(4);
  EXPECT_STREQ(Item(4).text, "First ms");
}

TEST_F(ModDialogIconsTest, PaneRidersAreTabsWhoseActiveOneIsOpenBelow) {
  Define(2, Pane_ItemKind, "Page", 100, 20, 60, 20);  // rect 100, 20, 160, 40
  Open();
  Draw(2);
  EXPECT_TRUE(IsBlack(130, 40));  // closed bottom
  EXPECT_TRUE(IsBlack(100, 30));  // left edge
  EXPECT_TRUE(IsBlack(102, 23));  // 45-degree corner from (100, 25) to (105, 20)
  EXPECT_TRUE(IsBlack(130, 20));  // top
  EXPECT_TRUE(IsBlack(160, 30));  // right edge
  EXPECT_TRUE(IsWhite(100, 21));  // cut corner
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0].text, "Page");

  ClearWindow();
  Item(2).ownValue.boolean = true;
  Draw(2);
  EXPECT_TRUE(IsWhite(130, 40));
  EXPECT_TRUE(IsBlack(100, 40));

  // Without an inner rectangle the frame is two lines along the rider's foot.
  ClearWindow();
  WithPort([&] { DrawPaneRect_ModDialogIcons(2); });
  EXPECT_TRUE(IsBlack(0, 40));
  EXPECT_TRUE(IsBlack(99, 40));
  EXPECT_TRUE(IsWhite(130, 40));
  EXPECT_TRUE(IsBlack(161, 40));
  EXPECT_TRUE(IsBlack(299, 40));

  // With one: the page's outline joins the rider's open foot.
  ClearWindow();
  FillPaneRect_ModDialogUt(dialog, 2, 10, 280, 100);  // inner 10, 40, 290, 140
  WithPort([&] {
    RGBBackColor_PDraw(kBlack);
    EraseRect_PDraw(MakeRect_PTypes(50, 80, 60, 90));  // something on the page
    DrawPaneRect_ModDialogIcons(2);
  });
  EXPECT_TRUE(IsWhite(55, 85));    // the page is erased
  EXPECT_TRUE(IsBlack(200, 40));
  EXPECT_TRUE(IsBlack(290, 90));
  EXPECT_TRUE(IsBlack(50, 140));
  EXPECT_TRUE(IsBlack(10, 90));
  EXPECT_TRUE(IsBlack(50, 40));
  EXPECT_TRUE(IsWhite(130, 40));   // under the rider
}

TEST_F(ModDialogIconsTest, TheErrorMarkIsAFramedLetterEGreyedWhenDisabled) {
  Define(2, FramedBool_ItemKind, "", 100, 60, 30, 24);  // centred: h 19, w 24, middle bar 18
  Open();
  ErrorIcon_ModDialogIcons(2);
  EXPECT_TRUE(IsBlack(99, 70));     // frame
  EXPECT_TRUE(IsBlack(110, 62));    // top bar from (126, 62) to (102, 62)
  EXPECT_TRUE(IsBlack(102, 70));    // stem
  EXPECT_TRUE(IsBlack(110, 81));    // bottom bar
  EXPECT_TRUE(IsBlack(110, 72));    // middle bar from (102, 72) to (120, 72)
  EXPECT_TRUE(IsWhite(123, 72));    // shorter than the others
  EXPECT_TRUE(IsWhite(110, 66));

  Item(2).ownValue.boolean = true;  // light on the high colour
  ErrorIcon_ModDialogIcons(2);
  EXPECT_EQ(Pixel(110, 66), Shown(Item(2).part.high.high));
  EXPECT_TRUE(IsWhite(110, 62));

  Item(2).ownValue.boolean = false;
  Item(2).enabled = false;
  ErrorIcon_ModDialogIcons(2);
  EXPECT_NE(Pixel(110, 62), Pixel(111, 62));  // every other pixel cleared
  EXPECT_TRUE(IsBlack(110, 62) || IsBlack(111, 62));
  WithPort([&] { EXPECT_EQ(GetPenMode_PDraw(), PatCopy_PDraw); });
}

TEST_F(ModDialogIconsTest, WindowItemsAreFramedOutsideTheirGraphicsWindow) {
  Define(2, GWindow_ItemKind, "", 20, 20, 100, 50);
  Open();
  CreateItemWindow_ModDialogUt(dialog, 2);
  ASSERT_NE(Item(2).part.window.graphics, nullptr);
  Draw(2);
  EXPECT_TRUE(IsBlack(19, 40));
  EXPECT_TRUE(IsBlack(120, 40));
  EXPECT_TRUE(IsBlack(60, 70));
  EXPECT_TRUE(IsWhite(20, 40));
}

TEST_F(ModDialogIconsTest, KeyLabelsAreSmallFramedTextsThatLeaveTheItemUnchanged) {
  Define(2, Button_ItemKind, "Go", 200, 100, 80, 20);      // label at left 203
  Define(3, CheckBox_ItemKind, "Mark", 20, 20, 100, 15);   // label after the text gap
  Define(4, List_ItemKind, "", 10, 120, 100, 20);
  Define(5, Button_ItemKind, "Edge", 290, 20, 10, 20);     // too near the right edge
  Define(6, Text_ItemKind, "Plain", 20, 60, 100, 20);      // no key
  Open();
  SetCommandKey_ModDialogUt(dialog, 2, F1_KeyKind + 4, 0, 0, false, true);
  SetCommandKey_ModDialogUt(dialog, 3, Character_KeyKind, 'm', 0, false, true);
  SetListCommandKeys_ModDialogUt(dialog, 4, Character_KeyKind, 'a', Character_KeyKind, 'b', 0, false, true);
  SetCommandKey_ModDialogUt(dialog, 5, Character_KeyKind, 'e', 0, false, true);
  ASSERT_LE(MeasureText_PDraw(3, 9, 0, "F5", 2), 15);

  std::vector<DialogItem> before;
  for (int i = 2; i <= 6; ++i) before.push_back(Item(i));
  WithPort([&] {
    for (int i = 2; i <= 6; ++i) ShowCommandKey_ModDialogIcons(i, true);
  });
  std::vector<std::string> t = LoggedTexts_PDraw();
  EXPECT_EQ(t, (std::vector<std::string>{"F5", "m", "a", "b", "e"}));
  for (const PDrawOp& op : Texts()) {
    EXPECT_EQ(op.size, 9);
    EXPECT_EQ(op.back, kWhite);
  }
  // A short key name gives a label 19 wide: 203..222, framed one outside.
  EXPECT_TRUE(IsBlack(202, 106));
  EXPECT_TRUE(IsBlack(222, 106));
  EXPECT_TRUE(IsWhite(223, 106));
  EXPECT_TRUE(IsBlack(210, 100));  // top at item top + 1, framed
  EXPECT_TRUE(IsBlack(210, 112));  // 11 high
  // The check box's label starts after its text gap (15).
  EXPECT_TRUE(IsBlack(20 + 15 + 3 - 1, 26));
  // A list with two keys: two labels side by side (13..32 and 32..51).
  EXPECT_TRUE(IsBlack(12, 126));
  EXPECT_TRUE(IsBlack(31, 126));
  EXPECT_TRUE(IsBlack(51, 126));
  // Near the edge the label ends at the window's width (300): 281..300.
  EXPECT_TRUE(IsBlack(280, 26));
  EXPECT_TRUE(IsBlack(290, 20));
  EXPECT_TRUE(IsWhite(279, 26));

  for (int i = 2; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const DialogItem& a = before[size_t(i - 2)];
    const DialogItem& b = Item(i);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_STREQ(b.text, a.text);
    EXPECT_EQ(b.font, a.font);
    EXPECT_EQ(b.size, a.size);
    EXPECT_EQ(b.backColour, a.backColour);
    EXPECT_EQ(b.value, a.value);
    EXPECT_EQ(b.length, a.length);
    EXPECT_EQ(b.alignment, a.alignment);
    EXPECT_EQ(b.textX, a.textX);
    EXPECT_EQ(b.textBaseline, a.textBaseline);
    EXPECT_EQ(std::memcmp(&b.rect, &a.rect, sizeof a.rect), 0);
    EXPECT_EQ(std::memcmp(&b.part, &a.part, sizeof a.part), 0);
  }

  // Removing redraws the items that have a key, and only those.
  ClearLog_PDraw();
  WithPort([&] {
    ShowCommandKey_ModDialogIcons(2, false);
    ShowCommandKey_ModDialogIcons(6, false);
  });
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"Go"}));
}

TEST_F(ModDialogIconsTest, KeyLabelsOfTheArrowCharactersShowArrows) {
  Define(2, Button_ItemKind, "Up", 100, 40, 80, 20);
  Open();
  SetCommandKey_ModDialogUt(dialog, 2, Character_KeyKind, 255, 0, false, true);
  WithPort([&] { ShowCommandKey_ModDialogIcons(2, true); });
  int lines = 0;
  for (const PDrawOp& op : Log_PDraw()) lines += op.kind == "Line";
  EXPECT_EQ(lines, 10);  // the up-down arrow's outline
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
