// Macro playback onto dialog items (absolute and relative values, keys,
// menu lines, lists of records) and the last value that undoes a change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OpenDialogFixture.h"
#include "dialogs/ModMenus.h"
#include "platform/PMenu.h"

namespace {

std::vector<int32_t> executed;
void Executed() { executed.push_back(ActiveItem_ModDialogTools); }
int menuRuns = 0;
void MenuRun() { ++menuRuns; }
std::vector<int> unprocessedKeys;
void Unprocessed(uint8_t& kind, uint8_t& character, uint8_t&) { unprocessedKeys.push_back(kind * 256 + character); }

class ModDialogMacroTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    executed.clear();
    menuRuns = 0;
    unprocessedKeys.clear();
    TestDialog& t = New("Macro");
    t.count = 6;
    t.define = [](DialogRecord& d) {
      Define(d, 1, Drag_ItemKind, "", 20, 20, 100, 20);
      FillDragField_ModDialogUt(d, 1, "", Fixed_NumberMode, LongReal_ValueType, 10, 3, 0, -100, 100, 1, false, 0);
      Define(d, 2, MultiCheck_ItemKind, "", 20, 50, 200, 20);
      Define(d, 3, List_ItemKind, "", 20, 80, 100, 20);
      CreateMenuList_ModDialogUt(d, 3, "Five");
      for (const char* e : {"a", "b", "c", "d", "e"}) AddListItem_ModDialogUt(d, 3, StrIn::C(e));
      SetListCommandKeys_ModDialogUt(d, 3, Character_KeyKind, 'N', Character_KeyKind, 'P', 0, true, false);
      Define(d, 4, EditText_ItemKind, "", 20, 110, 100, 20);
      Define(d, 5, Button_ItemKind, "Go", 20, 140, 60, 30);
      Define(d, 6, CheckBox_ItemKind, "Check", 100, 140, 80, 20);
    };
    ASSERT_TRUE(Open(t));
    dialog = &t;
    Bind(t, 1, &real, Executed);
    Bind(t, 2, &set, Executed);
    Bind(t, 3, &index, Executed);
    Bind(t, 4, text, Executed);
    t.Item(4).length = 5;
    Bind(t, 5, nullptr, Executed);
    Bind(t, 6, &check, Executed);
    SetProcs_ModDialog(&t.record, nullptr, nullptr, nullptr, nullptr, nullptr, Unprocessed, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
  }

  static MacroItem Record(int16_t item) {
    MacroItem r{};
    r.item = item;
    return r;
  }
  void Play(const MacroItem& r, bool relative = false, bool execute = true) {
    WasRelativeChange_ModDialogTools = relative;
    PlaybackItem_ModDialog(&dialog->record, r, execute);
  }

  TestDialog* dialog = nullptr;
  double real = 0;
  uint16_t set = 0;
  uint8_t index = 0, check = 0;
  char text[80] = "";
};

TEST_F(ModDialogMacroTest, NumbersAndStringsTakeAbsoluteOrRelativeValues) {
  MacroItem r = Record(1);
  r.value.longReal = 3.5;
  Play(r);
  EXPECT_EQ(real, 3.5);
  r.value.longReal = 1;
  Play(r, true);
  EXPECT_EQ(real, 4.5);
  r.value.longReal = 500;  // forced into the item's range
  Play(r);
  EXPECT_EQ(real, 100);
  EXPECT_EQ(executed, (std::vector<int32_t>{1, 1, 1}));

  // A string longer than the item's length is cut to it.
  MacroItem s = Record(4);
  Assign_Strings(s.text, "abcdefgh");
  Play(s);
  EXPECT_STREQ(text, "abcde");

  // Without execution the value changes and nothing runs.
  r.value.longReal = -2;
  Play(r, false, false);
  EXPECT_EQ(real, -2);
  EXPECT_EQ(executed.size(), 4u);
  // Playback is never recorded.
  EXPECT_EQ(Count(1) + Count(4), 0);
  // The relative switch is handed on and consumed.
  RelativeChange_ModDialogTools = true;
  Play(r);
  EXPECT_TRUE(WasRelativeChange_ModDialogTools);
  EXPECT_FALSE(RelativeChange_ModDialogTools);
}

TEST_F(ModDialogMacroTest, RelativeSetStepsSetOrClearOneBoxAndStepsWithoutABoxAreIgnored) {
  set = 0x0001;
  MacroItem r = Record(2);
  r.value.words[0] = 2;
  r.value.words[2] = 2;
  Play(r, true);
  EXPECT_EQ(set, 0x0005);
  EXPECT_EQ(dialog->Item(2).part.check.lastToggled, 2);
  r.value.words[0] = -2;
  Play(r, true);
  EXPECT_EQ(set, 0x0001);
  EXPECT_EQ(executed.size(), 2u);

  // A relative step recorded without a change of any box (box 16, value
  // 0) names no bit: bit 0 stays as it is and nothing runs.
  set = 0x0000;
  r.value.words[0] = 0;
  r.value.words[2] = 16;
  Play(r, true);
  EXPECT_EQ(set, 0x0000);
  r.value.words[2] = -1;
  Play(r, true);
  EXPECT_EQ(set, 0x0000);
  EXPECT_EQ(executed.size(), 2u);
  // An absolute step stores the whole set.
  r.value.words[0] = 0x0102;
  Play(r);
  EXPECT_EQ(set, 0x0102);
}

TEST_F(ModDialogMacroTest, RelativeListStepsStopAtTheEndAndAtDisabledEntries) {
  struct Case {
    uint8_t start;
    int16_t step;
    bool fifthEnabled;
    bool secondEnabled;
    uint8_t end;
  } cases[] = {
      {3, 3, true, true, 4},    // beyond the end: the last entry
      {3, 3, false, true, 3},   // the last entry disabled: unchanged
      {0, 1, true, false, 2},   // the disabled next entry is passed over
      {2, -1, true, false, 0},  // also going back
      {1, -5, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.step));
    EnableItemInList_ModDialogUt(dialog->record, 3, 5, c.fifthEnabled);
    EnableItemInList_ModDialogUt(dialog->record, 3, 2, c.secondEnabled);
    index = c.start;
    MacroItem r = Record(3);
    r.value.words[0] = c.step;
    Play(r, true);
    EXPECT_EQ(index, c.end);
  }
  // Absolute: an enabled entry is taken with the record's check set.
  EnableItemInList_ModDialogUt(dialog->record, 3, 2, false);
  MacroItem r = Record(3);
  r.value.words[0] = 1;
  Play(r);
  EXPECT_EQ(index, 0);
  r.value.words[0] = 2;
  r.value.words[1] = 0x0003;
  Play(r);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(*dialog->Item(3).part.list.checkSet, 0x0003);
}

TEST_F(ModDialogMacroTest, KeyRecordsAssignKeysOrReachTheDialog) {
  // The list's second key: the first stays.
  MacroItem r = Record(3);
  r.keySet = true;
  r.secondKey = true;
  r.keyKind = Character_KeyKind;
  r.keyChar = 'q';
  Play(r);
  EXPECT_EQ(dialog->Item(3).keyChar, 'N');
  EXPECT_EQ(dialog->Item(3).part.list.key2Char, 'Q');  // upper case: any modifier
  // A button's key.
  MacroItem b = Record(5);
  b.keySet = true;
  b.keyKind = F1_KeyKind;
  b.modifiers = Command_Modifier;
  Play(b);
  EXPECT_EQ(dialog->Item(5).keyKind, F1_KeyKind);
  EXPECT_EQ(dialog->Item(5).keyModifiers, Command_Modifier);
  EXPECT_TRUE(executed.empty());
  // A key record goes to the dialog's procedure for unprocessed keys.
  MacroItem k = Record(-1);
  k.keyKind = Character_KeyKind;
  k.keyChar = 'z';
  Play(k, false, false);
  EXPECT_TRUE(unprocessedKeys.empty());
  Play(k);
  EXPECT_EQ(unprocessedKeys, (std::vector<int>{Character_KeyKind * 256 + 'z'}));
}

TEST_F(ModDialogMacroTest, MenuLinesFindTheirMenuInAnyCaseAndListsStopAtItemZero) {
  SetAppMenuHasQuit_PMenu(false);
  NewMenuBar_PMenu(129, "Galvora");
  ClearMenuProcs_ModMenus();
  BeforeProc_ModMenus = DefBeforeProc_ModMenus;
  MinAccessLevel_ModMenus = 0;
  int32_t m = 0;
  CreateNamedMenu_ModMenus(m, "Acquire", "Acquire");
  ASSERT_GE(m, 2);
  AppendItem_ModMenus(m, "Start");
  SetItemProc_ModMenus(m, 1, MenuRun);
  AppendMenu_ModMenus(m);
  MacroItem r = Record(-2);
  Assign_Strings(r.text, "aCQUIRE");
  r.value.longInt = 1;
  Play(r);
  EXPECT_EQ(menuRuns, 1);
  Assign_Strings(r.text, "Nothing");
  Play(r);
  EXPECT_EQ(menuRuns, 1);
  ClearMenuProcs_ModMenus();

  MacroItem list[3] = {Record(1), Record(0), Record(1)};
  list[0].value.longReal = 7;
  list[2].value.longReal = 9;
  Playback_ModDialog(&dialog->record, list, 2);
  EXPECT_EQ(real, 7);
  // Items out of range and closed dialogs are ignored.
  MacroItem far = Record(7);
  Play(far);
  Shutdown_ModDialog(&dialog->record);
  Play(list[2]);
  EXPECT_EQ(real, 7);
}

TEST_F(ModDialogMacroTest, TheLastValueUndoesTheLastChange) {
  Run(*dialog);
  check = 0;
  PostClick_PEvents(Centre(*dialog, 6));
  Run(*dialog);
  EXPECT_EQ(check, 1);
  EXPECT_EQ((*dialog)->lastValue.item, 6);
  EXPECT_EQ(Count(6), 1);
  size_t runs = executed.size();
  RestoreLastValue_ModDialog(&dialog->record);
  EXPECT_EQ(check, 0);
  EXPECT_EQ(executed.size(), runs);  // nothing runs
  EXPECT_EQ(Count(6), 1);            // nor is it recorded

  MacroItem stored{};
  StoreItemValue_ModDialog(&dialog->record, 1, stored, false);
  EXPECT_STREQ(stored.target, "Macro");
  EXPECT_EQ(stored.item, 1);
}

}  // namespace
