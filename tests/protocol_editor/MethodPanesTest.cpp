#include <gtest/gtest.h>

#include <string>

#include "PaneFixture.h"

namespace {

class MethodPanesTest : public PaneFixture {};

std::string Entry(DialogRecord& d, int item, int j) {
  char text[80] = {};
  GetListText_ModDialogUt(d, item, j, StrOut(text, sizeof text - 1));
  return text;
}

TEST_F(MethodPanesTest, ItemBaseTranslatesEditorNumbers) {
  BuildMethodWindow();
  EXPECT_STREQ(method.items[10]->itemName, "SqCursorLeft2");
  EXPECT_STREQ(method.items[118]->itemName, "ThEis_Dir");
  EXPECT_EQ(NumberOf(method, "EIS_FreqPerDec"), 413 - 337 + 10);
  BuildEditorPanes();
  EXPECT_STREQ(editor.items[337]->itemName, "SqCursorLeft2");
  EXPECT_STREQ(editor.items[445]->itemName, "ThEis_Dir");
  EXPECT_STREQ(editor.items[378]->itemName, "OCPDuration");
  // The seventh trace flag's number is never defined.
  EXPECT_FALSE(editor.items[356]->defined);
}

TEST_F(MethodPanesTest, ReadOnlyPanesUseFramedKindsCentred) {
  BuildMethodWindow();
  BuildEditorPanes();
  struct Case {
    const char* name;
    ItemKind editorKind, methodKind;
    uint8_t methodAlignment;
  } cases[] = {
      {"SqStartPot", Drag_ItemKind, FramedNumber_ItemKind, Centre_Alignment},
      {"SqAnalysisKind", List_ItemKind, FramedList_ItemKind, Centre_Alignment},
      {"SqTotLength", FramedNumber_ItemKind, FramedNumber_ItemKind, Centre_Alignment},
      {"CVTotLength", FramedText_ItemKind, FramedText_ItemKind, Centre_Alignment},
      {"SqStartPotH", Text_ItemKind, Text_ItemKind, Left_Alignment},
      {"SqKeep", CheckBox_ItemKind, CheckBox_ItemKind, Left_Alignment},
      {"ThEis_Dir", List_ItemKind, FramedList_ItemKind, Centre_Alignment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogItem* m = Named(method, c.name);
    DialogItem* e = Named(editor, c.name);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, c.editorKind);
    EXPECT_EQ(m->kind, c.methodKind);
    EXPECT_EQ(m->alignment, c.methodAlignment);
    EXPECT_EQ(e->alignment, c.methodAlignment);
  }
}

TEST_F(MethodPanesTest, RectanglesFollowPaneOrigin) {
  BuildMethodWindow();
  const DialogItem* start = Named(method, "SqStartPot");  // 94, 20, 48 from left 4, reference 140
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->rect.left, 98);
  EXPECT_EQ(start->rect.right, 146);
  EXPECT_EQ(start->rect.bottom, 160);
  EXPECT_EQ(start->rect.top, 146);
  // The OCP label sits 2 below its field.
  EXPECT_EQ(Named(method, "OCPDurationH")->rect.bottom, 162);
  // The outside software's pane hangs from 166 whatever the reference.
  EXPECT_EQ(Named(method, "ThEis_EventMode")->rect.bottom, 186);
  BuildEditorPanes(300);
  EXPECT_EQ(Named(editor, "ThEis_EventMode")->rect.bottom, 186);
  EXPECT_EQ(Named(editor, "ThEis_EventMode")->rect.left, 315);
}

TEST_F(MethodPanesTest, ConfigurationLeavesOutDebugCalibrationAndAutoRanging) {
  BuildEditorPanes();
  const int fullBottom = Named(editor, "EIS_TotLength")->rect.bottom;
  for (const char* n : {"CVDebug", "EIS_Debug", "EIS_UseTheoStim", "EIS_Calibration", "EIS_AutoRanging",
                        "EIS_CalibTable"})
    EXPECT_NE(Named(editor, n), nullptr) << n;
  Discard(editor);

  DebugOn_ProtFill = [] { return false; };
  State_StimBase.AmplKind = 1;
  BuildEditorPanes();
  EXPECT_EQ(Named(editor, "EIS_TotLength")->rect.bottom, fullBottom - 36);
  EXPECT_EQ(Named(editor, "EIS_TotLengthH")->rect.bottom, fullBottom - 36);
  for (const char* n : {"CVDebug", "EIS_Debug", "EIS_UseTheoStim", "EIS_Calibration", "EIS_AutoRanging",
                        "EIS_CalibTable"})
    EXPECT_EQ(Named(editor, n), nullptr) << n;
  // The rest of the CV pane is unchanged and the list of the missing
  // reference item is left alone.
  EXPECT_EQ(Named(editor, "CVTotLength")->rect.bottom, 166 + 164);
  EXPECT_EQ(editor.items[417]->kind, NotKnown_ItemKind);
  EXPECT_EQ(Named(editor, "ThEis_EventMode")->rect.bottom, 186);
  Discard(editor);

  // Debug on but no current ranges: no calibration items.
  DebugOn_ProtFill = [] { return true; };
  CurrentRanges_ProtFill = [] { return int32_t(0); };
  State_StimBase.AmplKind = 0;
  BuildEditorPanes();
  EXPECT_EQ(Named(editor, "EIS_Calibration"), nullptr);
  EXPECT_EQ(Named(editor, "EIS_CalibTable"), nullptr);
  EXPECT_NE(Named(editor, "EIS_AutoRanging"), nullptr);
  EXPECT_EQ(Named(editor, "EIS_TotLength")->rect.bottom, fullBottom);
}

TEST_F(MethodPanesTest, EditionTexts) {
  struct Case {
    ProgramKind kind;
    const char *rel, *emon, *emean, *einit, *stim;
  } cases[] = {
      {2, "Rel. to E-init", "E-mon", "E-mean", "Use E-init", "Use E-mon Trace"},
      {1, "Rel. to V-membr", "V-mon", "V-mean", "Use V-membrane", "Use V-mon Trace"},
      {3, "Rel. to V-membr", "V-mon", "V-mean", "Use V-membrane", "Use V-mon Trace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    ProgramKind_StimBase = c.kind;
    BuildEditorPanes();
    EXPECT_STREQ(Named(editor, "SqRelToEinit")->text, c.rel);
    EXPECT_STREQ(Named(editor, "SqCreateEmon")->text, c.emon);
    EXPECT_STREQ(Named(editor, "SqCreateEmean")->text, c.emean);
    EXPECT_STREQ(Named(editor, "CVUseEInit")->text, c.einit);
    EXPECT_EQ(Entry(editor, 417, 1), c.stim);
    EXPECT_EQ(Entry(editor, 417, 2), "Use Theoretical Stimulus");
    Discard(editor);
  }
}

TEST_F(MethodPanesTest, ListEntries) {
  BuildMethodWindow();
  const int perDecade = 413 - 337 + 10;
  ASSERT_EQ(method.items[perDecade]->part.list.count, 7);
  const char* expected[] = {"Max. 1", "Max. 2", "Max. 5", "Max. 10", "Max. 20", "Max. 50", "Max. 100"};
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(Entry(method, perDecade, j), expected[j - 1]);
  EXPECT_EQ(method.items[343 - 327]->part.list.count, 4);
  EXPECT_EQ(Entry(method, 343 - 327, 4), "2 Peaks, Given Bounds");
  EXPECT_EQ(Entry(method, 394 - 327, 2), "Baseline: Cursor Intersections");
  EXPECT_EQ(Entry(method, 430 - 327, 2), "Run EIS Measurement");
  EXPECT_EQ(Entry(method, 445 - 327, 1), "Scan Direction: FStart -> Fmax -> Fmin");
}

TEST_F(MethodPanesTest, NumberForms) {
  BuildEditorPanes();
  struct Case {
    int item;
    const char* unit;
    uint8_t notation;
    ValueType type;
    double minimum, maximum, scale;
    uint8_t zeroText;
  } cases[] = {
      {344, " V", Fixed_NumberMode, LongReal_ValueType, -10.24, 10.24, 1, 0},
      {347, " V/s", Engineering_NumberMode, LongReal_ValueType, -3.402823466385288e38, 3.402823466385288e38, 1, 0},
      {349, " s", Engineering_NumberMode, LongReal_ValueType, 0.001, 3600, 1, 0},
      {350, " Hz", Engineering_NumberMode, LongReal_ValueType, 0.001, 3.402823466385288e38, 1, 2},
      {352, " %", Integer_NumberMode, LongReal_ValueType, 0, 0.98, 100, 0},
      {353, " %", Integer_NumberMode, LongReal_ValueType, 0.02, 1, 100, 0},
      {363, "", Integer_NumberMode, LongInt_ValueType, 1, 32000, 1, 0},
      {411, " Hz", Engineering_NumberMode, LongReal_ValueType, 0.001, 25000, 1, 0},
      {414, " V", Fixed_NumberMode, LongReal_ValueType, 0.001, 0.2, 1, 0},
      {434, "", Engineering_NumberMode, LongReal_ValueType, 0.00001, 8000000, 1, 0},
      {438, " mV", Fixed_NumberMode, LongReal_ValueType, 0, 1, 1000, 0},
      {440, "", Integer_NumberMode, LongInt_ValueType, 1, 124, 1, 0},
      {444, "", Integer_NumberMode, LongInt_ValueType, 1, 999, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const DialogItem& it = *editor.items[c.item];
    EXPECT_EQ(std::string(it.unit, strnlen(it.unit, sizeof it.unit)), c.unit);
    EXPECT_EQ(it.numberMode, c.notation);
    EXPECT_EQ(it.valueType, c.type);
    EXPECT_DOUBLE_EQ(it.minimum, c.minimum);
    EXPECT_DOUBLE_EQ(it.maximum, c.maximum);
    EXPECT_DOUBLE_EQ(it.scale, c.scale);
    EXPECT_EQ(it.zeroText, c.zeroText);
  }
}

TEST_F(MethodPanesTest, BaseBeyondTheDialogIsIgnored) {
  ASSERT_TRUE(PrepareMethod());
  // Base 60 pushes editor numbers past item 119: those are dropped.
  FillMethodTextFields_ProtFill(method, true, 60, 4, 140);
  CreateMethodLists_ProtFill(method, 60);
  FillMethodDragFields_ProtFill(method, true, 60);
  EXPECT_STREQ(method.items[60]->itemName, "SqCursorLeft2");
  // Editor number 396 (CVDebug) is item 119, the last one; 397 on are dropped.
  EXPECT_STREQ(method.items[119]->itemName, "CVDebug");
  EXPECT_EQ(method.itemCount, 119);
}

}  // namespace
