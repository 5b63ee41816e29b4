// The item configuration: opening it for an item or the window, what its
// fields show, applying, previewing, going to other items, Cancel, colours
// through the colour picker, key selection and the picture file.
#include "dialogs/ModDialogConfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "OpenDialogFixture.h"
#include "dialogs/FontPicker.h"
#include "dialogs/ModColorPicker.h"
#include "platform/PModal.h"
#include "window/Graphics.h"

namespace {

class ModDialogConfigTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    // First, so that the configuration procedure it installs is the one the
    // fixture saves and gives back.
    InitModule_ModDialogConfig();
    OpenDialogFixture::SetUp();
    // Alert lines are collected, so tests can compare the exact error text.
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(text); };
    // Scripted replies, the list of dialogs shown and the Shown hook are cleared, so nothing
    // carries over from an earlier test.
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Shown_PModal = nullptr;
    std::strcpy(client, "Hello");
  }

  void TearDown() override {
    // Tests install Shown hooks that point at their own statics, so the hook is removed before
    // those are gone.
    Shown_PModal = nullptr;
    ClearAnswers_PModal();
    OpenDialogFixture::TearDown();
  }

  // "Panel": 1 button, 2 check box, 3 framed text over client (5
  // characters), 4 switch over sw, 5 list, 6 drag item over number.
  TestDialog& Panel() {
    TestDialog& t = New("Panel");
    t.count = 6;
    t.define = [](DialogRecord& d) {
      Define(d, 1, Button_ItemKind, "OK", 20, 20, 80, 20);
      Define(d, 2, CheckBox_ItemKind, "Flag", 20, 60, 100, 16);
      Define(d, 3, FramedText_ItemKind, "", 20, 90, 120, 16);
      Define(d, 4, Switch_ItemKind, "Sw", 150, 20, 60, 20);
      Define(d, 5, List_ItemKind, "", 150, 60, 80, 16);
      Define(d, 6, Drag_ItemKind, "", 150, 90, 60, 16);
      // The length 8, the 2 digits and the fixed mode set here are what the configuration fields
      // later show for item 6.
      FillDragField_ModDialogUt(d, 6, "", Fixed_NumberMode, LongReal_ValueType, 8, 2, 1.0, -100, 100, 1.0, false, 0);
    };
    EXPECT_TRUE(Open(t));
    Bind(t, 3, client);
    // The length 5 matches the five characters that client holds, not counting its terminator.
    FillEdittextField_ModDialogUt(t.record, 3, client, 5);
    Bind(t, 4, &sw);
    CreateMenuList_ModDialogUt(t.record, 5, "");
    AddListItem_ModDialogUt(t.record, 5, "one");
    AddListItem_ModDialogUt(t.record, 5, "two");
    Bind(t, 6, &number);
    // The items are updated and the event queue is run before returning, so the window is drawn
    // and ready when a test acts.
    Update_ModDialog(&t.record);
    OpenDialogFixture::Run(t);
    return t;
  }

  // Field, Text and Flag cast the item's value pointer without any check. The caller must pick the
  // accessor that matches the item's kind.
  static DialogItem& Config(int32_t i) { return *ConfigItemVector_3[i]; }
  static int32_t& Field(int32_t i) { return *static_cast<int32_t*>(Config(i).value); }
  static char* Text(int32_t i) { return static_cast<char*>(Config(i).value); }
  static bool& Flag(int32_t i) { return *static_cast<bool*>(Config(i).value); }
  static void Press(int32_t i) { Execute_ModDialog(&ConfigDialog_2, i); }
  // The name or number goes into the Goto field first, and pressing Goto then reads it from there.
  static void Goto(const char* text) {
    std::strcpy(Text(Goto_ModDialogConfig), text);
    Press(Goto_ModDialogConfig);
  }
  static std::string Title() { return Config(0).text; }
  // Lets the dialogs take the window events waiting (activation, updates),
  // as the event loop would before the user acts.
  static void Drain() {
    // The loop is capped at 50 rounds so a steady flow of events cannot hang the test. It stops
    // early once the terminal and the event queue are both empty.
    for (int n = 0; n < 50; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(ConfigDialog_2.terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      // The event goes to the dialog whose window is active, or to the configuration dialog when
      // no dialog owns that window.
      DialogRecord* d = MacWindowToDialogPtr_ModDialogTools(ActiveWindow_ANSITerm());
      Process_ModDialog(d ? d : &ConfigDialog_2, kind, character, modifiers, nullptr);
    }
  }

  // Six bytes: the five characters of "Hello" and the terminator.
  char client[6] = "Hello";
  bool sw = false;
  double number = 1.5;
};

TEST_F(ModDialogConfigTest, AConfigurationClickOpensTheDialogForTheItem) {
  TestDialog& t = Panel();
  // A click with Command and Caps Lock held opens the configuration for the item under the click.
  PostClick_PEvents(Centre(t, 3), CmdKey_PEvents | AlphaLock_PEvents);
  OpenDialogFixture::Run(t);
  ASSERT_TRUE(ConfigDialog_2.open);
  EXPECT_TRUE(ConfigDialog_2.visible);
  EXPECT_EQ(ConfiguredDialogPtr_7, &t.record);
  EXPECT_EQ(SelectedItem_9, 3);
  // The title gives the dialog name, "it" with the item number, then the item's kind.
  EXPECT_EQ(Title(), "Configure: \"Panel it3\" (framedtext,macro)");
  EXPECT_STREQ(Text(Text_ModDialogConfig), "Hello");
  EXPECT_STREQ(Text(Goto_ModDialogConfig), "3");
  EXPECT_EQ(Field(Left_ModDialogConfig), 20);
  // Bottom is top 90 plus height 16.
  EXPECT_EQ(Field(Bottom_ModDialogConfig), 106);
  EXPECT_EQ(Field(Width_ModDialogConfig), 120);
  EXPECT_EQ(Field(Height_ModDialogConfig), 16);
  // OriginalRecord_4 keeps the item as it was when opened, and Cancel puts it back from there.
  EXPECT_EQ(OriginalRecord_4.rect.left, 20);
}

TEST_F(ModDialogConfigTest, FieldsAreOfferedByTheKindOfTheItem) {
  TestDialog& t = Panel();
  struct Case {
    int32_t item;
    bool numbers, high, secondKey;
    const char* text;
  };
  // Number fields are offered only for the drag item, the high colour only for the switch, and a
  // second key only for the list. Items without text show "-----".
  for (const Case& c : {Case{3, false, false, false, "Hello"}, Case{4, false, true, false, "Sw"},
                        Case{5, false, false, true, "-----"}, Case{6, true, false, false, "-----"}}) {
    ConfigureDialog_ModDialogConfig(&t.record, c.item, nullptr);
    SCOPED_TRACE(c.item);
    EXPECT_EQ(Config(Integer_ModDialogConfig).enabled, c.numbers);
    EXPECT_EQ(Config(Length_ModDialogConfig).enabled, c.numbers);
    EXPECT_EQ(Config(Digits_ModDialogConfig).enabled, c.numbers);
    EXPECT_EQ(Config(HighColour_ModDialogConfig).enabled, c.high);
    EXPECT_TRUE(Config(BackColour_ModDialogConfig).enabled);
    EXPECT_EQ(Config(SecondKey_ModDialogConfig).enabled, c.secondKey);
    EXPECT_STREQ(Text(Text_ModDialogConfig), c.text);
    EXPECT_EQ(Field(Length_ModDialogConfig), c.numbers ? 8 : 0);
    EXPECT_EQ(Field(Digits_ModDialogConfig), c.numbers ? 2 : 0);
  }
  // These flags are read after item 6 was configured. They show its fixed number mode, with the
  // integer flag off.
  EXPECT_TRUE(Flag(Integer_ModDialogConfig + 1));  // fixed
  EXPECT_FALSE(Flag(Integer_ModDialogConfig));
}

TEST_F(ModDialogConfigTest, MovingACheckBoxMovesItsBoxWithIt) {
  TestDialog& t = Panel();
  DialogRect mark = t.Item(2).part.check.mark;
  ConfigureDialog_ModDialogConfig(&t.record, 2, nullptr);
  // The field moves the item right by 10. The width of 100 is kept, so the rect goes from 20..120
  // to 30..130.
  Field(Left_ModDialogConfig) += 10;
  Press(Done_ModDialogConfig);
  EXPECT_EQ(t.Item(2).rect.left, 30);
  EXPECT_EQ(t.Item(2).rect.right, 130);
  // The check mark moves sideways with its item but keeps its top.
  EXPECT_EQ(t.Item(2).part.check.mark.left, mark.left + 10);
  EXPECT_EQ(t.Item(2).part.check.mark.right, mark.right + 10);
  EXPECT_EQ(t.Item(2).part.check.mark.top, mark.top);
  // Done sets done but not shutDown, so the dialog is only hidden.
  EXPECT_TRUE(ConfigDialog_2.done);
  EXPECT_FALSE(ConfigDialog_2.shutDown);
  EXPECT_FALSE(ConfigDialog_2.visible);
  EXPECT_TRUE(ConfigDialog_2.open);  // hidden, kept for the next time
}

TEST_F(ModDialogConfigTest, UncheckingVisibleHidesAndDisablesTheItem) {
  TestDialog& t = Panel();
  ConfigureDialog_ModDialogConfig(&t.record, 1, nullptr);
  Flag(Visible_ModDialogConfig) = false;
  Press(Done_ModDialogConfig);
  // Turning off Visible clears both defined and enabled.
  EXPECT_FALSE(t.Item(1).defined);
  EXPECT_FALSE(t.Item(1).enabled);
  EXPECT_FALSE(IsVisible_ModDialog(&t.record, 1));
}

TEST_F(ModDialogConfigTest, GotoFindsItemsByNameInAnyCaseOrByNumber) {
  TestDialog& t = Panel();
  ConfigureDialog_ModDialogConfig(&t.record, 1, nullptr);
  // The name is matched without its blanks and in any case. The field is then rewritten with the
  // item's number.
  Goto("  IT3 ");
  EXPECT_EQ(SelectedItem_9, 3);
  EXPECT_EQ(Title(), "Configure: \"Panel it3\" (framedtext,macro)");
  EXPECT_STREQ(Text(Goto_ModDialogConfig), "3");

  DefaultLines_Hooks.clear();
  // A name that is not found and a number with no item each write one error line, and the
  // selection stays where it was.
  Goto("nosuch");
  Goto("99");
  EXPECT_EQ(SelectedItem_9, 3);
  EXPECT_EQ(DefaultLines_Hooks, (std::vector<std::string>{
                                    "#  Error: Item with name \"nosuch\" not found. ## ",
                                    "## Error converting \"99\" to index of target item. ## ",
                                }));

  // Item 0 means the window itself, so the fields show the window's frame.
  Goto("0");
  EXPECT_EQ(SelectedItem_9, 0);
  EXPECT_EQ(Title(), "Dialog: \"Panel\", Panel");
  EXPECT_EQ(Field(Left_ModDialogConfig), t->frame.left);
  EXPECT_EQ(Field(Bottom_ModDialogConfig), t->frame.bottom);
}

TEST_F(ModDialogConfigTest, GoingToAnotherItemUndoesThePreview) {
  TestDialog& t = Panel();
  const DialogRect before = t.Item(6).rect;
  ConfigureDialog_ModDialogConfig(&t.record, 6, nullptr);
  Field(Width_ModDialogConfig) = 100;
  Field(Left_ModDialogConfig) = 170;
  // Update shows the change at once: left 170 with width 100 puts right at 270.
  Press(Update_ModDialogConfig);
  EXPECT_EQ(t.Item(6).rect.left, 170);
  EXPECT_EQ(t.Item(6).rect.right, 270);
  EXPECT_EQ(SelectedItem_9, 6);

  // The Goto field typed but not yet taken: Update goes there.
  std::strcpy(Text(Goto_ModDialogConfig), "1");
  // Update first goes to the item typed in Goto. Leaving item 6 puts its rect back the way it was.
  Press(Update_ModDialogConfig);
  EXPECT_EQ(SelectedItem_9, 1);
  EXPECT_EQ(t.Item(6).rect.left, before.left);
  EXPECT_EQ(t.Item(6).rect.right, before.right);
}

TEST_F(ModDialogConfigTest, CancelPutsTheItemBackAndKeepsTheClientText) {
  TestDialog& t = Panel();
  const DialogRect before = t.Item(3).rect;
  ConfigureDialog_ModDialogConfig(&t.record, 3, nullptr);
  Field(Left_ModDialogConfig) += 40;
  Field(Height_ModDialogConfig) = 30;
  std::strcpy(Text(Text_ModDialogConfig), "Other");
  Flag(Inverted_ModDialogConfig) = true;
  Press(Update_ModDialogConfig);
  EXPECT_EQ(t.Item(3).rect.left, before.left + 40);
  EXPECT_TRUE(t.Item(3).inverted);

  // Cancel puts back the rect, the inverted flag and the client text. Unlike Done, it also sets
  // shutDown.
  Press(Cancel_ModDialogConfig);
  EXPECT_EQ(t.Item(3).rect.left, before.left);
  EXPECT_EQ(t.Item(3).rect.top, before.top);
  EXPECT_FALSE(t.Item(3).inverted);
  EXPECT_STREQ(client, "Hello");
  EXPECT_TRUE(ConfigDialog_2.done);
  EXPECT_TRUE(ConfigDialog_2.shutDown);
  EXPECT_FALSE(ConfigDialog_2.visible);
}

TEST_F(ModDialogConfigTest, DoneWritesTheWholeTextBackToTheClient) {
  TestDialog& t = Panel();
  ConfigureDialog_ModDialogConfig(&t.record, 3, nullptr);
  std::strcpy(Text(Text_ModDialogConfig), "World");
  // Done copies the text into both the client variable and the item.
  Press(Done_ModDialogConfig);
  EXPECT_STREQ(client, "World");
  EXPECT_STREQ(t.Item(3).text, "World");
  // Unchanged text stays whole through another Done.
  ConfigureDialog_ModDialogConfig(&t.record, 3, nullptr);
  // A second Done with unchanged text must not cut the client text short.
  Press(Done_ModDialogConfig);
  EXPECT_STREQ(client, "World");
}

TEST_F(ModDialogConfigTest, TheWindowIsMovedAndCancelPutsItBack) {
  TestDialog& t = Panel();
  int32_t top0, left0, height0, width0;
  GetWindowPos_ModDialog(&t.record, top0, left0, height0, width0);
  // Configuring item 0 edits the window, so the position fields move the window.
  ConfigureDialog_ModDialogConfig(&t.record, 0, nullptr);
  Field(Left_ModDialogConfig) += 30;
  Press(Update_ModDialogConfig);
  int32_t top, left, height, width;
  GetWindowPos_ModDialog(&t.record, top, left, height, width);
  EXPECT_EQ(left, left0 + 30);
  EXPECT_EQ(top, top0);
  EXPECT_EQ(width, width0);
  Press(Cancel_ModDialogConfig);
  GetWindowPos_ModDialog(&t.record, top, left, height, width);
  EXPECT_EQ(left, left0);
  EXPECT_EQ(top, top0);
}

TEST_F(ModDialogConfigTest, TheHighColourOfASwitchIsChosenWhileTheSwitchShowsIt) {
  TestDialog& t = Panel();
  ConfigureDialog_ModDialogConfig(&t.record, 4, nullptr);
  // The Shown hook's lambda has no captures, so statics hold the switch's variable and the states
  // it sees.
  static bool* variable;
  static std::vector<bool> seenOn;
  variable = &sw;
  seenOn.clear();
  Shown_PModal = [](PDialog*) { seenOn.push_back(*variable); };
  PScriptedAnswer a;
  a.texts = {{RedField_ModColorPicker, "1"}, {GreenField_ModColorPicker, "2"}, {BlueField_ModColorPicker, "3"}};
  a.button = "OK";
  QueueAnswer_PModal(a);
  Press(HighColour_ModDialogConfig);
  // While the high colour was being picked the switch variable was true, so the switch showed that
  // colour; afterwards it went back to false.
  EXPECT_EQ(seenOn, (std::vector<bool>{true}));
  EXPECT_FALSE(sw);
  EXPECT_EQ(t.Item(4).part.switchItem.high, (RGBColour{1, 2, 3}));
  // The working copy takes the colour as well as the live item.
  EXPECT_EQ(WorkRecord_5.part.switchItem.high, (RGBColour{1, 2, 3}));

  sw = true;
  a.texts[0].second = "9";
  QueueAnswer_PModal(a);
  Press(BackColour_ModDialogConfig);
  // For the back colour, the switch shows its off state, and the variable is then set back to
  // true.
  EXPECT_EQ(seenOn, (std::vector<bool>{true, false}));
  EXPECT_TRUE(sw);
  EXPECT_EQ(t.Item(4).backColour, (RGBColour{9, 2, 3}));

  // Cancel of the configuration takes the colours back too.
  Press(Cancel_ModDialogConfig);
  // Cancel also takes back the colour changes made through the picker.
  EXPECT_EQ(t.Item(4).backColour, OriginalRecord_4.backColour);
  EXPECT_NE(t.Item(4).backColour, (RGBColour{9, 2, 3}));
}

TEST_F(ModDialogConfigTest, KeySelectionFollowsTheKeyPressed) {
  TestDialog& t = Panel();
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // character, key code
    uint16_t modifiers;
    bool anyModifier;
    bool result;
    uint8_t kind, character, mods;
    uint32_t beeps;
  };
  // Tab beeps and waits for the next key. Keypad Enter beeps and cancels, leaving the key as it
  // was. Delete clears the key to kind 0. With anyModifier, Shift gives an upper-case letter and
  // no modifiers.
  const std::vector<Case> cases = {
      {{{9, 0x30}, {'b', 0}}, 0, false, true, Character_KeyKind, 'b', 0, 1},  // Tab beeps and waits
      {{{3, 0x34}}, 0, false, false, Character_KeyKind, 'q', 0, 1},          // keypad Enter cancels
      {{{0x7F, 0x75}}, 0, false, true, 0, 0, 0, 0},                           // Delete removes the key
      {{{'a', 0}}, ShiftKey_PEvents, true, true, Character_KeyKind, 'A', 0, 0},
      {{{'a', 0}}, ShiftKey_PEvents, false, true, Character_KeyKind, 'a', Shift_Modifier, 0},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(n);
    for (auto [character, code] : c.keys) PostKey_PEvents(character, code, c.modifiers);
    // The key starts as 'q', so the cases that cancel can show it unchanged.
    uint8_t kind = Character_KeyKind, character = 'q', modifiers = 0;
    uint32_t beeps = SysBeepCount();
    bool result = SelectKey_ModDialogConfig(&t.record, 1, kind, character, modifiers, c.anyModifier);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(character, c.character);
    EXPECT_EQ(modifiers, c.mods);
    EXPECT_EQ(SysBeepCount() - beeps, c.beeps);
    char name[80];
    KeyToString_ModDialogUt(kind, character, modifiers, name);
    // Afterwards the item's text names the key it now holds.
    EXPECT_STREQ(t.Item(1).text, name);
    // Leftover events are dropped, so they cannot feed the next case.
    ClearQueue_PEvents();
  }
  // A click cancels.
  PostClick_PEvents(Centre(t, 2));
  uint8_t kind = 0, character = 0, modifiers = 0;
  EXPECT_FALSE(SelectKey_ModDialogConfig(&t.record, 1, kind, character, modifiers, false));
  // After the click cancels, the button draws itself again with its normal frame procedure.
  EXPECT_EQ(t.Item(1).drawProc, DrawProcs_ModDialogTools.frameButton);  // its own drawing again
}

TEST_F(ModDialogConfigTest, AChosenKeyIsAnnouncedAndKeptByDone) {
  TestDialog& t = Panel();
  ConfigureDialog_ModDialogConfig(&t.record, 6, nullptr);
  // Waiting window events are handled first, so the key press is not taken by them.
  Drain();
  DefaultLines_Hooks.clear();
  PostKey_PEvents('x');
  Press(Key_ModDialogConfig);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0].rfind("New key: ", 0), 0u) << DefaultLines_Hooks[0];
  EXPECT_EQ(WorkRecord_5.keyChar, 'x');
  EXPECT_STREQ(Config(Key_ModDialogConfig).text, "x");
  Press(Done_ModDialogConfig);
  EXPECT_EQ(t.Item(6).keyKind, Character_KeyKind);
  EXPECT_EQ(t.Item(6).keyChar, 'x');
  // Deactivating the configuration dialog records item 6 as the dialog's last key item.
  ConfigDialog_2.deactivateProc();
  EXPECT_EQ(t->lastKeyItem, 6);
}

TEST_F(ModDialogConfigTest, ADrawingItemKeepsLiveWindowsThroughPreviewDoneAndCancel) {
  TestDialog& t = New("Plot");
  t.count = 1;
  t.define = [](DialogRecord& d) { Define(d, 1, Offscreen_ItemKind, "", 20, 20, 100, 80); };
  ASSERT_TRUE(Open(t));
  // Checks that the item's drawing window matches the item's rect in size, and that it is the only
  // child of the dialog's window.
  auto placed = [&] {
    GraphicsWindow* g = t.Item(1).part.window.graphics;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->right - g->left, t.Item(1).rect.right - t.Item(1).rect.left);
    EXPECT_EQ(g->bottom - g->top, t.Item(1).rect.bottom - t.Item(1).rect.top);
    // The dialog's window holds that one drawing window and no stale one.
    int children = 0;
    for (GraphicsWindow* c = t->window->firstChild; c; c = c->nextSibling) {
      ++children;
      EXPECT_EQ(c, g);
    }
    EXPECT_EQ(children, 1);
  };
  ConfigureDialog_ModDialogConfig(&t.record, 1, nullptr);
  Field(Width_ModDialogConfig) = 150;
  Press(Update_ModDialogConfig);  // the item's windows are made anew
  placed();
  Press(Done_ModDialogConfig);
  placed();
  EXPECT_EQ(t.Item(1).rect.right - t.Item(1).rect.left, 150);

  ConfigureDialog_ModDialogConfig(&t.record, 1, nullptr);
  Field(Height_ModDialogConfig) = 40;
  Press(Update_ModDialogConfig);
  Press(Cancel_ModDialogConfig);
  placed();
  // Cancel puts back the height of 80 and makes the drawing window again at that size.
  EXPECT_EQ(t.Item(1).rect.bottom - t.Item(1).rect.top, 80);
  Shutdown_ModDialog(&t.record);  // releases the windows it holds
}

TEST_F(ModDialogConfigTest, StyleListAndNumberModeReachTheItem) {
  TestDialog& t = Panel();
  t.Item(6).style = 1 | 4;
  ConfigureDialog_ModDialogConfig(&t.record, 6, nullptr);
  // Style bit 1 is shown as bold and bit 4 as underline. Bits 2 and 64 later read "italic,
  // extend", and 0 reads "normal".
  EXPECT_STREQ(Config(Style_ModDialogConfig).text, "bold, underline");
  *Config(Style_ModDialogConfig).part.list.checkSet = 2 | 64;
  Press(Integer_ModDialogConfig + 2);  // scientific
  // Only the third of these four flags is set, so pressing a number mode clears the others.
  EXPECT_EQ(std::vector<bool>({Flag(39), Flag(40), Flag(41), Flag(42)}),
            std::vector<bool>({false, false, true, false}));
  // The style list's text is only rebuilt on an update.
  Update_ModDialog(&ConfigDialog_2);
  EXPECT_STREQ(Config(Style_ModDialogConfig).text, "italic, extend");
  Press(Done_ModDialogConfig);
  EXPECT_EQ(t.Item(6).style, 2 | 64);
  EXPECT_EQ(t.Item(6).numberMode, Scientific_NumberMode);

  t.Item(1).style = 0;
  ConfigureDialog_ModDialogConfig(&t.record, 1, nullptr);
  EXPECT_STREQ(Config(Style_ModDialogConfig).text, "normal");
}

TEST_F(ModDialogConfigTest, TheFontButtonAsksTheFontPickerInUnscaledSizes) {
  TestDialog& t = Panel();
  ConfigureDialog_ModDialogConfig(&t.record, 1, nullptr);
  // Sizes are divided by this factor for the font picker and multiplied by it on the way back: 24
  // is shown as 12, and the 20 chosen comes back as 40.
  FontFactor_MacEnv = 2.0;
  Field(Size_ModDialogConfig) = 24;
  static int16_t shownSize;
  shownSize = 0;
  // This runs inside the font picker's own event loop. The shownSize guard makes it act only on
  // the first call after the picker opens.
  open_dialog::seen.onFilter = [](int) {
    if (!Dialog_2.open || shownSize != 0) return;
    shownSize = Dialog_2.items[Sample_FontPicker]->size;
    *static_cast<uint8_t*>(Dialog_2.items[Font_FontPicker]->value) = 8;  // "Courier"
    Execute_ModDialog(&Dialog_2, Font_FontPicker);
    *static_cast<int16_t*>(Dialog_2.items[Size_FontPicker]->value) = 20;
    Execute_ModDialog(&Dialog_2, Done_FontPicker);
  };
  Press(Font_ModDialogConfig);
  open_dialog::seen.onFilter = nullptr;
  EXPECT_EQ(shownSize, 12);
  EXPECT_EQ(WorkRecord_5.font, GetFont_Graphics("Courier"));
  EXPECT_EQ(WorkRecord_5.size, 40);
  EXPECT_EQ(Field(Size_ModDialogConfig), 40);
  EXPECT_STREQ(Config(Font_ModDialogConfig).text, "Font:  Courier");
  EXPECT_TRUE(ConfigDialog_2.open);
}

TEST_F(ModDialogConfigTest, APictureOfTheWindowIsWrittenAsPNG) {
  TestDialog& t = Panel();
  // The folder name includes the process id, so runs at the same time do not share files.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("galvora_pickers_pict_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ConfigureDialog_ModDialogConfig(&t.record, 1, nullptr);
  PScriptedAnswer a;
  // The path typed into field 8 ends in .txt. The picture is written beside it as .png, and no
  // .txt file is made.
  a.texts = {{8, (folder / "Panel.txt").string()}};
  a.item = 1;
  QueueAnswer_PModal(a);
  Press(Picture_ModDialogConfig);
  std::filesystem::path written = folder / "Panel.png";
  EXPECT_STREQ(PictFile_6, written.string().c_str());
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(folder / "Panel.txt"));
  std::ifstream in(written, std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  // The first eight bytes must be the PNG file signature.
  EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::filesystem::remove_all(folder);
}

}  // namespace
