/*
 * Checks the protocol editor's field setup and resizing on an editor that PrepareEditor builds.
 * The field definitions must set alignment, the macro flag, size, style and offset by item kind.
 * ResizeProc_ProtFill must move the list, its frame, the buttons, BackPane and the hidden
 * WindowSwitch when the window's content size differs from the size stored in Settings_Setup, and
 * it must store the new size back. Further tests cover the key fields, the number formats chosen
 * by trace count and axis focus, and the colours taken from settings.
 */
#include <gtest/gtest.h>

#include "PaneFixture.h"
#include "protocols/ProtBase.h"

namespace {

// Adds one fixed layout to PaneFixture; the resize tests compare their expected rectangles with
// it.
class EditorFieldsTest : public PaneFixture {
 protected:
  // The items that resizing moves: the event list and its frame, the
  // three buttons below it, BackPane and the hidden WindowSwitch.
  void DefineLayout() {
    // ASSERT_TRUE in a void helper only returns from DefineLayout, so a failed PrepareEditor does
    // not stop the calling test by itself.
    ASSERT_TRUE(PrepareEditor());
    FillTextField_32(1, User_ItemKind, "List", "", 10, 400, 280, 380);
    FillTextField_32(2, User_ItemKind, "ListFrame", "", 8, 402, 284, 384);
    FillTextField_32(20, Button_ItemKind, "ToEnd", "", 10, 430, 60, 20);
    FillTextField_32(21, Button_ItemKind, "Step", "", 80, 430, 60, 20);
    FillTextField_32(22, Button_ItemKind, "WriteEvents", "", 150, 430, 60, 20);
    FillItemField_31(446, Pane_ItemKind, "BackPane", "", 300, 440, 310, 420, 0, 0, 0);
    FillMacroTextField_33(458, List_ItemKind, "WindowSwitch", "", -100, 20, 80, 14);  // hidden: left -100
    // The hidden rectangle is set explicitly so the growing test can check that the width change
    // shifts it from -100..-20 to -200..-120.
    editorItems[458]->rect.left = -100;
    editorItems[458]->rect.right = -20;
  }
};

// The four centred kinds and the two left-aligned ones are each defined through all three field
// helpers, so every helper applies the same alignment rule.
TEST_F(EditorFieldsTest, DefinitionsCentreValueKindsAndSetMacroFlag) {
  ASSERT_TRUE(PrepareEditor());
  Settings_Setup.DialogFontSize = 11;
  struct Case {
    ItemKind kind;
    uint8_t alignment;
  } cases[] = {{FramedText_ItemKind, Centre_Alignment}, {Drag_ItemKind, Centre_Alignment},
               {EditText_ItemKind, Centre_Alignment},   {List_ItemKind, Centre_Alignment},
               {Text_ItemKind, Left_Alignment},         {CheckBox_ItemKind, Left_Alignment}};
  // Each case uses three consecutive item numbers (100, 101, 102, then 103 to 105, and so on), so
  // no case overwrites another's items.
  int i = 100;
  for (const Case& c : cases) {
    // Failures are tagged with the kind's number, so the failing case can be identified.
    SCOPED_TRACE(int(c.kind));
    FillTextField_32(i, c.kind, StrIn::C(("A" + std::to_string(i)).c_str()), "", 10, 50, 40, 14);
    FillMacroTextField_33(i + 1, c.kind, StrIn::C(("B" + std::to_string(i)).c_str()), "", 10, 70, 40, 14);
    // The last three arguments come back below as size 11, style 1 and a zero offset that only
    // centred kinds change.
    FillItemField_31(i + 2, c.kind, StrIn::C(("C" + std::to_string(i)).c_str()), "", 10, 90, 40, 14, 0, 11, 1);
    EXPECT_EQ(editorItems[i]->alignment, c.alignment);
    EXPECT_EQ(editorItems[i + 1]->alignment, c.alignment);
    EXPECT_EQ(editorItems[i + 2]->alignment, c.alignment);
    EXPECT_FALSE(editorItems[i]->macro);
    EXPECT_TRUE(editorItems[i + 1]->macro);
    EXPECT_EQ(editorItems[i + 2]->size, 11);
    EXPECT_EQ(editorItems[i + 2]->style, 1);
    // A centred item with a baseline and no x offset gets the offset 3.
    EXPECT_EQ(editorItems[i + 2]->textX, c.alignment == Centre_Alignment ? 3 : 0);
    i += 3;
  }
}

TEST_F(EditorFieldsTest, GrowingMovesListButtonsAndPanes) {
  DefineLayout();
  // The stored size is the base the move is measured from: against the 720 x 496 frame, the items
  // move by 100 across and 50 down.
  Settings_Setup.ProtWidth = 620;
  Settings_Setup.ProtHeight = 446;
  // The open window's content is now 720 x 496.
  editor.open = true;
  editor.frame.left = 10;
  editor.frame.right = 730;
  editor.frame.top = 4;
  editor.frame.bottom = 500;
  // With message 0 the size comes from editor.frame; the list grows to right 390 and bottom 450,
  // and its top stays at 20.
  ResizeProc_ProtFill(0);
  EXPECT_EQ(editorItems[1]->rect.right, 390);
  EXPECT_EQ(editorItems[1]->rect.bottom, 450);
  EXPECT_EQ(editorItems[1]->rect.top, 20);
  EXPECT_EQ(editorItems[2]->rect.right, 392);
  EXPECT_EQ(editorItems[2]->rect.bottom, 402);
  // BackPane shifts by the full width gain, from left 300 to 400, and keeps its bottom.
  EXPECT_EQ(editorItems[446]->rect.left, 400);
  EXPECT_EQ(editorItems[446]->rect.bottom, 440);
  for (int i = 20; i <= 22; ++i) {
    EXPECT_EQ(editorItems[i]->rect.bottom, 480);
  }
  // The first button keeps its left edge; only the buttons' bottoms follow the height.
  EXPECT_EQ(editorItems[20]->rect.left, 10);
  // WindowSwitch moved with the others and is hidden again.
  EXPECT_EQ(editorItems[458]->rect.left, -200);
  EXPECT_EQ(editorItems[458]->rect.right, -120);
  EXPECT_EQ(Settings_Setup.ProtWidth, 720);
  EXPECT_EQ(Settings_Setup.ProtHeight, 496);

  // The same size again changes nothing.
  const DialogRect before = editorItems[446]->rect;
  ResizeProc_ProtFill(0);
  EXPECT_EQ(editorItems[446]->rect.left, before.left);
  EXPECT_EQ(editorItems[1]->rect.bottom, 450);
}

TEST_F(EditorFieldsTest, ExtremeSizesAndPackedWindowsDoNotBreak) {
  DefineLayout();
  // Sizes of zero and 30000 on either side; the only check is that BackPane's left edge stays
  // within 32767 and that nothing fails.
  ResizeItems_30(0, 0, 620, 446);
  ResizeItems_30(30000, 30000, 0, 0);
  EXPECT_LE(editorItems[446]->rect.left, 32767);
  ResizeItems_30(620, 446, 30000, 30000);
  // A packed window is left alone.
  editor.open = true;
  // The frame is 2000 wide, but a packed window is not resized, so ProtWidth stays at 620.
  editor.packed = true;
  editor.frame.right = 2000;
  Settings_Setup.ProtWidth = 620;
  ResizeProc_ProtFill(0);
  EXPECT_EQ(Settings_Setup.ProtWidth, 620);
  // Other numbers do nothing; without the dialog nothing happens at all.
  editor.packed = false;
  // Message 7 is ignored even for an unpacked open window.
  ResizeProc_ProtFill(7);
  EXPECT_EQ(Settings_Setup.ProtWidth, 620);
  // With no dialog, both handled messages must return without touching anything; the test passes
  // by not crashing.
  EditorDialog_ProtFill = nullptr;
  ResizeProc_ProtFill(0);
  ResizeProc_ProtFill(1);
}

TEST_F(EditorFieldsTest, LargerListFontKeepsBottomInShortWindow) {
  DefineLayout();
  editor.open = true;
  editor.frame.left = 0;
  editor.frame.right = 620;
  editor.frame.top = 0;
  editor.frame.bottom = 60;  // 60 high, list top 20: room 37
  Settings_Setup.ProtListFontSize = 24;  // two lines need 60
  // Two 24-point lines need 60, more than the 37 available, so the list keeps its defined bottom
  // of 400.
  ResizeProc_ProtFill(1);
  EXPECT_EQ(editorItems[1]->rect.bottom, 400);
  Settings_Setup.ProtListFontSize = 9;  // two lines need 30
  ResizeProc_ProtFill(1);
  // Two 9-point lines need 30, which fits in 37, so the bottom becomes 20 + 37 - 17 = 40.
  EXPECT_EQ(editorItems[1]->rect.bottom, 20 + 37 - 17);
}

TEST_F(EditorFieldsTest, KeyFieldShowsBoundKeyName) {
  ASSERT_TRUE(PrepareEditor());
  FillTextField_32(64, User_ItemKind, "WaitKey", "", 10, 50, 80, 14);
  FillTextField_32(298, User_ItemKind, "IfKey", "", 10, 70, 80, 14);
  // This installs the execute and update procs on items 64 and 298 and makes the WaitKey field a
  // centred byte field of length 79.
  FillWaitKeyProcs_ProtFill();
  EXPECT_EQ(editorItems[64]->executeProc, &GetWaitKey_37);
  EXPECT_EQ(editorItems[298]->updateProc, &UpdateIfKey_38);
  EXPECT_EQ(editorItems[64]->length, 79);
  EXPECT_EQ(editorItems[64]->alignment, Centre_Alignment);
  EXPECT_EQ(editorItems[64]->valueType, Byte_ValueType);

  ProtKey key{Character_KeyKind, 'a'};
  // The field is given the key's address, so the reassignment below is seen by the next
  // UpdateWaitKey_36.
  ASSERT_TRUE(FillProcField_ModDialogUt(editor, 64, &key, GetWaitKey_37, UpdateWaitKey_36));
  UpdateWaitKey_36();
  char expected[80] = {};
  // The expected text comes from the same converter; the size minus one leaves room for the
  // terminator.
  ASSERT_TRUE(KeyToString_ModDialogUt(Character_KeyKind, 'a', 0, StrOut(expected, sizeof expected - 1)));
  EXPECT_STREQ(editorItems[64]->text, expected);
  // No key: no text.
  key = ProtKey{0, 0};
  UpdateWaitKey_36();
  EXPECT_STREQ(editorItems[64]->text, "");
  // Unbound: cleared.
  Assign_Strings(StrOut(editorItems[298]->text, 79), "x");
  UpdateIfKey_38();
  EXPECT_STREQ(editorItems[298]->text, "");
}

TEST_F(EditorFieldsTest, NumberFormatsOfTheEditorFields) {
  struct Case {
    int shownTraces;
    bool focus;
    bool filter216IsNumber, fposIsNumber;
  } cases[] = {{8, false, true, false}, {24, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownTraces);
    ASSERT_TRUE(PrepareEditor());
    // All seven items are made drag fields first, so FillDragFields_ProtFill has an item to set at
    // each number it checks.
    for (int i : {3, 46, 214, 216, 316, 319, 438}) FillTextField_32(i, Drag_ItemKind, StrIn::C(("D" + std::to_string(i)).c_str()), "", 10, 50, 40, 14);
    Settings_Setup.ShownTraces = int16_t(c.shownTraces);
    // The unary plus turns each captureless lambda into a function pointer, so both branches of
    // the conditional have the same type.
    FocusAxis_ProtFill = c.focus ? +[] { return true; } : +[] { return false; };
    FillDragFields_ProtFill();
    EXPECT_EQ(editorItems[3]->valueType, LongInt_ValueType);
    // A long-int field's maximum is the largest 32-bit signed value.
    EXPECT_DOUBLE_EQ(editorItems[3]->maximum, 2147483647.0);
    EXPECT_STREQ(std::string(editorItems[46]->unit, 2).c_str(), " s");
    EXPECT_EQ(editorItems[214]->valueType, Real_ValueType);
    // With 8 traces and no focus, item 216 is a real field and 319 is not scaled; with 24 traces
    // and focus, the reverse holds.
    EXPECT_EQ(editorItems[216]->valueType == Real_ValueType, c.filter216IsNumber);
    EXPECT_STREQ(editorItems[316]->unit, " \xB5m");
    EXPECT_DOUBLE_EQ(editorItems[316]->scale, 1000000.0);
    EXPECT_EQ(editorItems[319]->scale == 1000000.0, c.fposIsNumber);
    EXPECT_DOUBLE_EQ(editorItems[438]->scale, 1000.0);  // the method fields last
    // The focus hook is reset and the editor discarded, so the next case's PrepareEditor starts
    // fresh.
    FocusAxis_ProtFill = [] { return false; };
    Discard(editor);
  }
}

TEST_F(EditorFieldsTest, Colours) {
  ASSERT_TRUE(PrepareEditor());
  Settings_Setup.BackRGB = RGBColour{1, 2, 3};
  Settings_Setup.ButtonRGB = RGBColour{4, 5, 6};
  Settings_Setup.HardRGB = RGBColour{7, 8, 9};
  Settings_Setup.TextRGB = RGBColour{10, 11, 12};
  Settings_Setup.WBackRGB = RGBColour{13, 14, 15};
  ResetColors_ProtFill();
  // Item 1 ignores the configured colours and gets a fixed near-white.
  EXPECT_EQ(editorItems[1]->backColour, (RGBColour{65535, 65535, 59391}));
  // Items 447 and 448 take ButtonRGB; the ten items below take BackRGB.
  EXPECT_EQ(editorItems[447]->backColour, (RGBColour{4, 5, 6}));
  EXPECT_EQ(editorItems[448]->backColour, (RGBColour{4, 5, 6}));
  for (int i : {43, 44, 446, 47, 52, 59, 61, 144, 147, 149}) EXPECT_EQ(editorItems[i]->backColour, (RGBColour{1, 2, 3}));
  // The rest take the colours configured now: by their kind, the key
  // fields those of text fields, the window its background.
  EXPECT_EQ(editorItems[45]->backColour, (RGBColour{7, 8, 9}));
  EXPECT_EQ(editorItems[WaitKey_ProtFill]->backColour, (RGBColour{10, 11, 12}));
  EXPECT_EQ(editorItems[0]->backColour, (RGBColour{13, 14, 15}));
}

}  // namespace
