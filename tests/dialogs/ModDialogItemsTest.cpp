// Item selection and execution: hit testing by mouse, button tracking,
// toggling, editing, command keys and Tab; value dragging with its step
// rule, two-way drags, and moving items in configuration mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OpenDialogFixture.h"

namespace {

std::vector<int32_t> executed;
void Executed() { executed.push_back(ActiveItem_ModDialogTools); }
std::vector<int32_t> configured;
void Configure(DialogRecord*, int32_t item, DialogProc) { configured.push_back(item); }

class ModDialogItemsTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    executed.clear();
    configured.clear();
    ConfigureItem_ModDialog = Configure;
  }

  // Presses the mouse on a window point of the dialog and lets the dialog
  // take the press (the release is left to the test).
  void Press(TestDialog& t, int x, int y, uint16_t modifiers = 0) {
    PostMouseDown_PEvents(Global(t, x, y), modifiers);
    Run(t);
  }

  // Opens a dialog with a drag item (1) that holds value, and a button (2).
  TestDialog& DragDialog(double& value, double step, bool fine, double minimum = -1e9, double maximum = 1e9) {
    TestDialog& t = New("Drag");
    t.define = [=](DialogRecord& d) {
      Define(d, 1, Drag_ItemKind, "", 20, 20, 100, 20);
      FillDragField_ModDialogUt(d, 1, " V", Fixed_NumberMode, LongReal_ValueType, 10, 3, step, minimum, maximum, 1.0,
                                fine, 0);
      Define(d, 2, Button_ItemKind, "Go", 20, 100, 80, 30);
    };
    EXPECT_TRUE(Open(t));
    Bind(t, 1, &value, Executed);
    Run(t);  // activate and update
    return t;
  }
};

TEST_F(ModDialogItemsTest, AClickedButtonRunsOnlyWhenReleasedInside) {
  TestDialog& t = New("Buttons");
  t.define = [](DialogRecord& d) { Define(d, 1, Button_ItemKind, "OK", 20, 20, 80, 30); };
  ASSERT_TRUE(Open(t));
  Bind(t, 1, nullptr, Executed);
  Run(t);

  PostClick_PEvents(Centre(t, 1));
  Run(t);
  EXPECT_EQ(executed, (std::vector<int32_t>{1}));
  EXPECT_EQ(Count(1), 1);
  EXPECT_EQ(LastSelectedItem_ModDialog, 1);
  EXPECT_EQ(LastSelectionMode_ModDialog, 3);
  EXPECT_FALSE(t.Item(1).highlighted);

  // Pressed inside, held while the periodic tasks run, released outside.
  executed.clear();
  open_dialog::seen.onFilter = [&](int n) {
    if (n == 3) PostMouseMove_PEvents(Global(t, 200, 150));
    if (n == 5) PostMouseUp_PEvents(Global(t, 200, 150));
  };
  Press(t, 30, 30);
  EXPECT_GE(open_dialog::seen.filterCalls, 5);  // from 0.1 s on, every pass
  EXPECT_TRUE(executed.empty());
  EXPECT_FALSE(t.Item(1).highlighted);
}

std::vector<int> activeKeys;
void KeyOfExecution() {
  uint8_t kind, character, modifiers;
  GetActiveKey_ModDialog(kind, character, modifiers);
  activeKeys.push_back(kind);
}

TEST_F(ModDialogItemsTest, AClickUpToTheDoubleClickTimeIsADoubleClick) {
  TestDialog& t = New("Double");
  t.define = [](DialogRecord& d) { Define(d, 1, Button_ItemKind, "OK", 20, 20, 80, 30); };
  ASSERT_TRUE(Open(t));
  Bind(t, 1, nullptr, KeyOfExecution);
  Run(t);
  activeKeys.clear();
  auto click = [&](uint32_t when) {
    PEvent e;
    e.what = MouseDown_PEvents;
    e.where = Centre(t, 1);
    e.when = when;
    PostEvent_PEvents(e);
    PostMouseUp_PEvents(e.where);
    Run(t);
  };
  uint32_t now = Tick_Count();
  MouseDoubleTime_2 = now + 100;
  click(now + 100);  // at the double-click time: a double click
  EXPECT_EQ(MouseDoubleTime_2, now + 100 + DoubleClickTicks_PEvents());
  AdvanceFakeClock(5.0);
  click(now + 100 + DoubleClickTicks_PEvents() + 1);  // later: a single click
  EXPECT_EQ(activeKeys, (std::vector<int>{DoubleMouse_KeyKind, Mouse_KeyKind}));
  EXPECT_EQ(GetSelectionMode_ModDialog(), 0);
}

TEST_F(ModDialogItemsTest, HitTestingFollowsItemOrderVisibilityAndConfigurationGestures) {
  TestDialog& t = New("Hits");
  t.define = [](DialogRecord& d) {
    Define(d, 1, Button_ItemKind, "Off", 200, 20, 60, 30);
    Define(d, 3, Button_ItemKind, "Three", 20, 20, 80, 30);
    Define(d, 4, Button_ItemKind, "Hidden", 150, 100, 80, 30);
    Define(d, 2, Button_ItemKind, "Seven", 50, 30, 80, 30);  // overlaps item 3
  };
  ASSERT_TRUE(Open(t));
  for (int i = 1; i <= 4; ++i) Bind(t, i, nullptr, Executed);
  t.Item(1).enabled = false;
  t.Item(4).hidden = true;
  Run(t);

  PostClick_PEvents(Global(t, 60, 40));  // on both 2 and 3: the lower number wins
  Run(t);
  EXPECT_EQ(executed, (std::vector<int32_t>{2}));
  executed.clear();
  PostClick_PEvents(Global(t, 220, 30));  // disabled
  PostClick_PEvents(Global(t, 170, 110));  // hidden
  Run(t);
  EXPECT_TRUE(executed.empty());

  // Configuration mode (caps lock): command and shift search from the last
  // item down; command opens the configuration of an item that can be
  // pressed (a hidden one cannot).
  PostClick_PEvents(Global(t, 60, 40), CmdKey_PEvents | ShiftKey_PEvents | AlphaLock_PEvents);
  PostClick_PEvents(Global(t, 170, 110), CmdKey_PEvents | ShiftKey_PEvents | AlphaLock_PEvents);
  Run(t);
  EXPECT_EQ(configured, (std::vector<int32_t>{3}));
  EXPECT_TRUE(executed.empty());

  // With option a disabled item is moved: pressed, moved, released.
  SetModifiers_PEvents(OptionKey_PEvents | AlphaLock_PEvents);
  open_dialog::seen.onFilter = nullptr;
  PostMouseDown_PEvents(Global(t, 210, 30), OptionKey_PEvents | AlphaLock_PEvents);
  PostMouseMove_PEvents(Global(t, 215, 40));
  PostMouseUp_PEvents(Global(t, 215, 40), OptionKey_PEvents | AlphaLock_PEvents);
  Run(t);
  EXPECT_EQ(t.Item(1).rect.left, 205);
  EXPECT_EQ(t.Item(1).rect.top, 30);
  EXPECT_TRUE(executed.empty());

  // A dialog that may not be configured ignores the gestures.
  t->configurable = false;
  PostClick_PEvents(Global(t, 60, 40), CmdKey_PEvents | AlphaLock_PEvents);
  Run(t);
  EXPECT_EQ(configured.size(), 1u);
  SetModifiers_PEvents(0);
}

TEST_F(ModDialogItemsTest, ChoosingChangesTheVariableByKind) {
  TestDialog& t = New("Kinds");
  t.count = 6;
  t.define = [](DialogRecord& d) {
    Define(d, 1, RadioButton_ItemKind, "Radio", 20, 20, 100, 20);
    Define(d, 2, CheckBox_ItemKind, "Check", 20, 50, 100, 20);
    Define(d, 3, MultiCheck_ItemKind, "", 20, 80, 200, 20);
    Define(d, 4, FramedList_ItemKind, "", 20, 110, 100, 20);
    Define(d, 5, User_ItemKind, "User", 20, 140, 100, 20);
  };
  ASSERT_TRUE(Open(t));
  uint8_t radio = 1, check = 0, list = 0, user = 7;
  uint16_t set = 0;
  Bind(t, 1, &radio, Executed);
  Bind(t, 2, &check, Executed);
  Bind(t, 3, &set, Executed);
  Bind(t, 4, &list, Executed);
  Bind(t, 5, &user, Executed);
  t.Item(1).part.radio.offValue = 1;  // chosen, it stores FALSE
  CheckPart& boxes = t.Item(3).part.check;
  t.Item(3).digits = 4;
  boxes.mark = DialogRect{82, 22, 92, 32};
  boxes.pitch = 30;
  Run(t);

  PostClick_PEvents(Centre(t, 1));
  PostClick_PEvents(Centre(t, 2));
  PostClick_PEvents(Global(t, 22 + 2 * 30 + 5, 87));  // the third box
  Run(t);
  EXPECT_EQ(radio, 0);
  EXPECT_EQ(check, 1);
  EXPECT_EQ(set, 4);
  EXPECT_EQ(boxes.lastToggled, 2);
  EXPECT_EQ(executed, (std::vector<int32_t>{1, 2, 3}));

  // Between two boxes nothing changes and nothing runs; a framed list is
  // not chosen at all; a user item runs without a change.
  executed.clear();
  open_dialog::seen.recorded.clear();
  PostClick_PEvents(Global(t, 22 + 30 - 8, 87));
  PostClick_PEvents(Centre(t, 4));
  PostClick_PEvents(Centre(t, 5));
  Run(t);
  EXPECT_EQ(set, 4);
  EXPECT_EQ(list, 0);
  EXPECT_EQ(user, 7);
  EXPECT_EQ(executed, (std::vector<int32_t>{5}));
  EXPECT_EQ(Count(3) + Count(4), 0);
  EXPECT_EQ(Count(5), 1);
}

TEST_F(ModDialogItemsTest, CommandKeysMatchWithOrWithoutAnyModifier) {
  TestDialog& t = New("Keys");
  t.define = [](DialogRecord& d) {
    Define(d, 1, Button_ItemKind, "Any", 20, 20, 80, 30);
    Define(d, 2, Button_ItemKind, "Exact", 20, 60, 80, 30);
    SetCommandKey_ModDialogUt(d, 1, Character_KeyKind, 'a', 0, true, false);
    SetCommandKey_ModDialogUt(d, 2, Character_KeyKind, 'B', Shift_Modifier, false, false);
  };
  ASSERT_TRUE(Open(t));
  Bind(t, 1, nullptr, Executed);
  Bind(t, 2, nullptr, Executed);
  struct Case {
    uint8_t kind, character, modifiers;
    int32_t item;
  } cases[] = {
      {Character_KeyKind, 'a', 0, 1},
      {Character_KeyKind, 'A', 0, 1},
      {Character_KeyKind, 'A', Command_Modifier, 1},
      {Character_KeyKind, 'a', Shift_Modifier, 1},
      {Character_KeyKind, 'B', Shift_Modifier, 2},
      {Character_KeyKind, 'B', 0, 0},
      {Character_KeyKind, 'b', Shift_Modifier, 0},
      {Character_KeyKind, 'B', Shift_Modifier | Command_Modifier, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.character)) + " " + std::to_string(c.modifiers));
    executed.clear();
    EXPECT_EQ(CommandKeyMatches_ModDialog(&t.record, c.item == 0 ? 2 : c.item, c.kind, c.character, c.modifiers),
              c.item != 0);
    KeyEvent(t, c.kind, c.character, c.modifiers);
    EXPECT_EQ(executed, c.item ? std::vector<int32_t>{c.item} : std::vector<int32_t>{});
  }
  // A disabled item has no key.
  t.Item(1).enabled = false;
  EXPECT_FALSE(CommandKeyMatches_ModDialog(&t.record, 1, Character_KeyKind, 'a', 0));
}

TEST_F(ModDialogItemsTest, KeysGoToOtherDialogsAndUntakenKeysAreRecorded) {
  TestDialog& a = New("Owner");
  a.define = [](DialogRecord& d) {
    Define(d, 1, Button_ItemKind, "Run", 20, 20, 80, 30);
    SetCommandKey_ModDialogUt(d, 1, F1_KeyKind, 0, 0, false, false);
  };
  TestDialog& b = New("Typed");
  b.left = 500;
  ASSERT_TRUE(Open(a));
  ASSERT_TRUE(Open(b));
  Bind(a, 1, nullptr, Executed);
  EXPECT_TRUE(KeyEvent(b, F1_KeyKind, 0));
  EXPECT_EQ(executed, (std::vector<int32_t>{1}));
  EXPECT_EQ(DialogPtr_ModDialog, &b.record);

  EXPECT_FALSE(KeyEvent(b, F1_KeyKind + 1, 0));
  ASSERT_EQ(Count(-1), 1);
  EXPECT_EQ(open_dialog::seen.recorded.back().first, &b.record);

  // Tab with shift is a command key; keypad enter without an edit item
  // does nothing and is not recorded.
  EXPECT_FALSE(KeyEvent(b, Character_KeyKind, 9, Shift_Modifier));
  EXPECT_EQ(Count(-1), 2);
  EXPECT_FALSE(KeyEvent(b, Enter_KeyKind, 3));
  EXPECT_EQ(Count(-1), 2);

  // A dialog that keeps its keys offers them to nobody and records nothing.
  b->keysToOthers = false;
  executed.clear();
  EXPECT_FALSE(KeyEvent(b, F1_KeyKind, 0));
  EXPECT_FALSE(KeyEvent(b, F1_KeyKind + 1, 0));
  EXPECT_TRUE(executed.empty());
  EXPECT_EQ(Count(-1), 2);
  EXPECT_EQ(GetActiveItem_ModDialog(&a.record), 0);
}

TEST_F(ModDialogItemsTest, ListKeysStepOverDisabledEntriesAndStopAtTheEnds) {
  TestDialog& t = New("Lists");
  t.define = [](DialogRecord& d) {
    Define(d, 1, List_ItemKind, "", 20, 20, 100, 20);
    CreateMenuList_ModDialogUt(d, 1, "List");
    for (const char* e : {"a", "b", "c", "d"}) AddListItem_ModDialogUt(d, 1, StrIn::C(e));
    EnableItemInList_ModDialogUt(d, 1, 3, false);
    SetListCommandKeys_ModDialogUt(d, 1, CursorDown_KeyKind, 0, CursorUp_KeyKind, 0, 0, true, false);
  };
  ASSERT_TRUE(Open(t));
  uint8_t index = 1;
  Bind(t, 1, &index, Executed);
  struct Step {
    uint8_t kind;
    uint8_t index;
    size_t runs;
  } steps[] = {
      {CursorDown_KeyKind, 3, 1},  // entry 3 is disabled: skipped
      {CursorDown_KeyKind, 3, 1},  // at the last entry: stays, nothing runs
      {CursorUp_KeyKind, 1, 2},
      {CursorUp_KeyKind, 0, 3},
      {CursorUp_KeyKind, 0, 3},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(KeyEvent(t, s.kind, 0));
    EXPECT_EQ(index, s.index);
    EXPECT_EQ(executed.size(), s.runs);
  }
}

TEST_F(ModDialogItemsTest, TabEditsTheNextEditItemAndADoubleClickedDragItemIsEdited) {
  double value = 5;
  TestDialog& t = DragDialog(value, 0.5, false);
  EXPECT_TRUE(KeyEvent(t, Character_KeyKind, 9));
  EXPECT_EQ(open_dialog::seen.edits, (std::vector<int32_t>{1}));
  EXPECT_EQ(t->editItem, 1);
  EXPECT_TRUE(KeyEvent(t, Character_KeyKind, 9));  // the only edit item again
  EXPECT_EQ(open_dialog::seen.edits.size(), 2u);

  // An accepted edit changes the value, runs the item and is recorded.
  open_dialog::seen.editAnswer = "7.5";
  open_dialog::seen.recorded.clear();
  EXPECT_TRUE(KeyEvent(t, Character_KeyKind, 9));
  EXPECT_EQ(value, 7.5);
  EXPECT_EQ(executed.size(), 3u);
  EXPECT_EQ(Count(1), 1);

  // Pressed with shift held, the drag item is edited instead of dragged.
  PostMouseDown_PEvents(Centre(t, 1), ShiftKey_PEvents);
  Run(t);
  PostMouseUp_PEvents(Centre(t, 1));
  Run(t);
  EXPECT_EQ(open_dialog::seen.edits.size(), 4u);
  // A second press within the double-click time edits it too.
  AdvanceFakeClock(1.0);
  PostMouseDown_PEvents(Centre(t, 1));
  PostMouseUp_PEvents(Centre(t, 1));
  PostMouseDown_PEvents(Centre(t, 1));
  EXPECT_EQ(Run(t), (std::vector<int>{Mouse_KeyKind, DoubleMouse_KeyKind}));
  EXPECT_EQ(open_dialog::seen.edits.size(), 5u);
}

// The step rule, one change at a time.
TEST_F(ModDialogItemsTest, DragStepsFollowTheStepRule) {
  double value = 100;
  TestDialog& t = DragDialog(value, 0.01, true);
  DialogPtr_ModDialog = &t.record;
  DragPart& g = t.Item(1).part.drag;
  int16_t acc = 0;

  // 2 pixels a step: two single pixels make a step; 3 pixels make one and
  // leave one.
  IncrementItemValue_57(1, acc, 1);
  EXPECT_EQ(value, 100);
  IncrementItemValue_57(1, acc, 1);
  EXPECT_DOUBLE_EQ(value, 110);  // first step: 0.1 of the value
  IncrementItemValue_57(1, acc, -3);
  EXPECT_EQ(acc, -1);
  EXPECT_DOUBLE_EQ(value, 107.25);  // reversed: 0.1 x 0.25
  IncrementItemValue_57(1, acc, 3);
  EXPECT_DOUBLE_EQ(g.currentStep, 0.00625);  // reversed again
  EXPECT_NEAR(value, 107.25 + 0.67, 1e-9);    // 0.00625 x 107.25 = 0.670..., snapped to 0.01

  // After a reversal, a run of 50 steps in one direction (the reset
  // distance) brings the fine step back.
  value = 1000;
  t.Item(1).minimum = -1e9;
  g = DragPart{0, 0.1, 0, 0.25, 0, 2, 50, 0, false};
  acc = 0;
  IncrementItemValue_57(1, acc, 2);
  IncrementItemValue_57(1, acc, -2);
  for (int k = 0; k < 49; ++k) IncrementItemValue_57(1, acc, -2);
  EXPECT_DOUBLE_EQ(g.currentStep, 0.025);
  EXPECT_EQ(g.accumulated, -50);
  double before = value;
  IncrementItemValue_57(1, acc, -2);
  EXPECT_DOUBLE_EQ(value, before * 0.9);

  // Without a fine step every step is the step, both ways.
  value = 1;
  g = DragPart{0.5, 0, 0, 0.25, 0, 2, 50, 0, false};
  acc = 0;
  for (int d : {2, 2, -2, 2}) IncrementItemValue_57(1, acc, d);
  EXPECT_DOUBLE_EQ(value, 2);

  // Beyond the maximum: the maximum, unsnapped.
  t.Item(1).maximum = 2.3;
  IncrementItemValue_57(1, acc, 4);
  EXPECT_DOUBLE_EQ(value, 2.3);

  // Integers are rounded; booleans switch only on a pass of two steps.
  int32_t integer = 2;
  t.Item(1).valueType = LongInt_ValueType;
  t.Item(1).value = &integer;
  t.Item(1).maximum = 100;
  g = DragPart{0.2, 0, 0, 0.25, 0, 2, 50, 0, false};
  acc = 0;
  IncrementItemValue_57(1, acc, 6);  // three steps: 2.6
  EXPECT_EQ(integer, 3);
  uint8_t flag = 0;
  t.Item(1).valueType = Boolean_ValueType;
  t.Item(1).value = &flag;
  acc = 0;
  IncrementItemValue_57(1, acc, 2);
  EXPECT_EQ(flag, 0);
  IncrementItemValue_57(1, acc, 4);
  EXPECT_EQ(flag, 1);
}

// A drag with the mouse: each pass of the drag loop calls the global
// filter, which here moves the mouse 2 pixels up from the anchor and at
// last releases the button.
TEST_F(ModDialogItemsTest, DraggingTheMouseStepsTheValueAndRunsTheItem) {
  double value = 10;
  TestDialog& t = DragDialog(value, 1, false);
  const DialogRect& r = t.Item(1).rect;
  const RGBColour colour = t.Item(1).backColour;
  PPoint anchor = Global(t, r.left, (r.top + r.bottom) / 2);  // pressed in its left half
  std::vector<double> seenValues;
  int moves = 0;
  open_dialog::seen.onFilter = [&](int) {
    if (ActiveSelectionMode_ModDialogTools != 1) return;  // not dragging yet
    seenValues.push_back(value);
    if (++moves <= 3) {
      PostMouseMove_PEvents(PPoint{anchor.h, anchor.v - 2});
    } else {
      PostMouseUp_PEvents(anchor);
    }
  };
  Press(t, 30, 30);
  EXPECT_DOUBLE_EQ(value, 13);
  EXPECT_EQ(seenValues, (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(executed.size(), 4u);  // each step, and once at the end
  EXPECT_EQ(Count(1), 1);
  EXPECT_EQ(t.Item(1).part.drag.state, 1);
  EXPECT_EQ(t.Item(1).backColour, colour);  // the highlight given back
  EXPECT_EQ(LastSelectionMode_ModDialog, 3);
}

TEST_F(ModDialogItemsTest, ATwoWayDragChangesBothPartnersInOnePass) {
  TestDialog& t = New("TwoWay");
  double h = 0, v = 0;
  t.define = [](DialogRecord& d) {
    Define(d, 1, Drag_ItemKind, "", 20, 20, 100, 20);
    FillDragField_ModDialogUt(d, 1, "", Fixed_NumberMode, LongReal_ValueType, 10, 3, 1, -100, 100, 1, false, 0);
    Define(d, 2, Drag_ItemKind, "", 20, 50, 100, 20);
    FillDragField_ModDialogUt(d, 2, "", Fixed_NumberMode, LongReal_ValueType, 10, 3, 1, -100, 100, 1, false, 0);
    Define(d, 3, Drag2_ItemKind, "XY", 150, 20, 40, 40);
    d.items[3]->part.drag2.partner1 = 1;
    d.items[3]->part.drag2.partner2 = 2;
  };
  ASSERT_TRUE(Open(t));
  Bind(t, 1, &h);
  Bind(t, 2, &v);
  Run(t);
  PPoint anchor = Centre(t, 3);
  int passes = 0;
  open_dialog::seen.onFilter = [&](int) {
    if (ActiveSelectionMode_ModDialogTools != 1) return;
    if (++passes == 1) {
      PostMouseMove_PEvents(PPoint{anchor.h + 4, anchor.v - 4});
    } else {
      EXPECT_EQ(h, 2);
      EXPECT_EQ(v, 2);
      PostMouseUp_PEvents(anchor);
    }
  };
  PostMouseDown_PEvents(anchor);
  Run(t);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(Count(1) + Count(2), 2);
}

TEST_F(ModDialogItemsTest, MovingAGroupBoxTakesTheItemsLyingInsideIt) {
  TestDialog& t = New("Layout");
  t.define = [](DialogRecord& d) {
    Define(d, 1, User_ItemKind, "", 10, 10, 100, 100);  // the group box
    Define(d, 2, Button_ItemKind, "In", 20, 20, 40, 20);
    Define(d, 3, Button_ItemKind, "Part", 90, 20, 40, 20);  // reaches out of the box
    Define(d, 4, Button_ItemKind, "Thin", 150, 20, 20, 30);
  };
  ASSERT_TRUE(Open(t));
  Run(t);
  SetModifiers_PEvents(OptionKey_PEvents | CmdKey_PEvents);
  ConfigMode_ModDialogTools = 1;
  t.Item(1).kind = User_ItemKind;
  PostMouseDown_PEvents(Global(t, 50, 100), OptionKey_PEvents | CmdKey_PEvents);
  PostMouseMove_PEvents(Global(t, 60, 105));
  PostMouseUp_PEvents(Global(t, 60, 105));
  Run(t);
  EXPECT_EQ(t.Item(1).rect.left, 20);
  EXPECT_EQ(t.Item(1).rect.top, 15);
  EXPECT_EQ(t.Item(2).rect.left, 30);
  EXPECT_EQ(t.Item(2).rect.top, 25);
  EXPECT_EQ(t.Item(3).rect.left, 90);

  // Grabbed 5 pixels from the right edge of a 20-pixel item: moved, not
  // resized (its grip is 4 pixels wide).
  SetModifiers_PEvents(OptionKey_PEvents);
  PostMouseDown_PEvents(Global(t, 165, 48), OptionKey_PEvents);
  PostMouseMove_PEvents(Global(t, 175, 58));
  PostMouseUp_PEvents(Global(t, 175, 58));
  Run(t);
  EXPECT_EQ(t.Item(4).rect.left, 160);
  EXPECT_EQ(t.Item(4).rect.right, 180);
  EXPECT_EQ(t.Item(4).rect.top, 30);
  // Option released before the button: nothing changes.
  SetModifiers_PEvents(0);
  PostMouseDown_PEvents(Global(t, 165, 40), OptionKey_PEvents);
  PostMouseMove_PEvents(Global(t, 185, 40));
  PostMouseUp_PEvents(Global(t, 185, 40));
  Run(t);
  EXPECT_EQ(t.Item(4).rect.left, 160);
  ConfigMode_ModDialogTools = 2;
}

}  // namespace
