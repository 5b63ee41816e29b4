/*
 * Tests for the dialog setup utilities: preparing a dialog record with its named buffer and item
 * vector, defining items and their per-kind defaults, list menus, number checking and clamping,
 * command keys, text binding, panes, key names and small helpers. Each test works on the fixture's
 * dialog and items through Prepare, Item, Open and Discard. It reads results from the record
 * fields and from the messages collected in DefaultAlerts_Hooks and DefaultLines_Hooks. Calls must
 * come in order: Prepare before any Fill call, CreateMenuList before AddListItem, and
 * FillProcField before CheckAllValues, so the checks see the client variables.
 */
#include "dialogs/ModDialogUt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "DialogFixture.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/ModDialogTools.h"

namespace {

class ModDialogUtTest : public DialogFixture {};

// Builds a std::string from a fixed-size char array that may have no terminator. It stops at the
// first NUL or after capacity characters, which is how the 78-character list table texts are read.
std::string Text(const char* s, size_t capacity) { return std::string(s, strnlen(s, capacity)); }

TEST_F(ModDialogUtTest, PreparingBuildsTheBufferItemsAndFrame) {
  ASSERT_TRUE(Prepare(dialog, items, "Scope"));
  EXPECT_NE(Lookup_Buffer("ScopeDialBuffer"), nullptr);
  EXPECT_EQ(dialog.buffer, Lookup_Buffer("ScopeDialBuffer"));
  EXPECT_EQ(dialog.itemCount, kItems);
  EXPECT_EQ(dialog.version, 1);
  EXPECT_STREQ(dialog.name, "Scope");
  EXPECT_STREQ(items[0]->text, "Title");
  // left 10, bottom 300, width 400, height 250
  EXPECT_EQ(dialog.frame.left, 10);
  // Right is left plus width: 10 + 400 = 410.
  EXPECT_EQ(dialog.frame.right, 410);
  // Top is bottom minus height: 300 - 250 = 50.
  EXPECT_EQ(dialog.frame.top, 50);
  EXPECT_EQ(dialog.frame.bottom, 300);
  EXPECT_TRUE(dialog.keysToOthers);
  EXPECT_TRUE(dialog.done);
  // Slots 0..kItems are all filled; slot 0 is the dialog's own title item, which is why it carries
  // "Title" while items 1..kItems start with empty text.
  for (int k = 0; k <= kItems; ++k) ASSERT_NE(items[k], nullptr);
  for (int k = 1; k <= kItems; ++k) {
    // Until a client variable is bound, every item's value points at the item's own storage.
    EXPECT_EQ(items[k]->value, &items[k]->ownValue);
    EXPECT_STREQ(items[k]->text, "");
    if (k > 1) {
      // The item records are laid out in ascending address order.
      EXPECT_GT(items[k], items[k - 1]);
    }
  }
  // The item defaults.
  const DialogItem& d = *items[1];
  EXPECT_TRUE(d.executable);
  EXPECT_TRUE(d.enabled);
  EXPECT_FALSE(d.defined);
  EXPECT_EQ(d.font, 22);
  EXPECT_EQ(d.size, 12);
  EXPECT_EQ(d.numberMode, Fixed_NumberMode);
  EXPECT_EQ(d.length, 3);
  EXPECT_EQ(d.digits, 1);
  EXPECT_EQ(d.lineSpacing, 15);
  EXPECT_TRUE(d.keyFrontOnly);
  EXPECT_EQ(d.scale, 1.0);
  EXPECT_EQ(d.highlightFirst, -1);
  EXPECT_EQ(d.highlightLast, -1);
  EXPECT_EQ(d.backColour, (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(items[0]->value, &items[0]->ownValue);
}

// A second Prepare with an existing buffer name is refused, whether it gets a fresh record or the
// one already prepared; two refusals give two alerts.
TEST_F(ModDialogUtTest, PreparingTwiceIsRefusedAndLeavesTheRecord) {
  ASSERT_TRUE(Prepare(dialog, items, "Scope"));
  DialogRecord before = dialog;
  DialogRecord other{};
  DialogItem* otherItems[kItems + 1] = {};
  ClearRecord_ModDialogUt(other);
  EXPECT_FALSE(Prepare(other, otherItems, "Scope"));
  EXPECT_FALSE(Prepare(dialog, items, "Scope"));
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 2u);
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Dialog buffer \"ScopeDialBuffer\" already exists!");
  // A byte comparison shows that the refused call wrote nothing into the prepared record.
  EXPECT_EQ(std::memcmp(&before, &dialog, sizeof dialog), 0);
  // The refused fresh record gets no buffer and no item vector.
  EXPECT_EQ(other.buffer, nullptr);
  EXPECT_EQ(otherItems[0], nullptr);
}

// An open record is refused before any buffer is made, so "BusyDialBuffer" never exists.
TEST_F(ModDialogUtTest, PreparingAnOpenDialogIsRefused) {
  DialogRecord open{};
  ClearRecord_ModDialogUt(open);
  open.open = true;
  DialogItem* v[kItems + 1] = {};
  EXPECT_FALSE(Prepare(open, v, "Busy"));
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Cannot initialize \"Busy\": already open!");
  EXPECT_EQ(Lookup_Buffer("BusyDialBuffer"), nullptr);
}

TEST_F(ModDialogUtTest, BufferNameIsCutAndBlanksAndSlashesBecomeUnderscores) {
  ASSERT_TRUE(Prepare(dialog, items, "Osc Settings/2 with a long name"));
  // "Osc Settings/2 with a long nameDialBuffer" cut to 31 characters.
  EXPECT_NE(Lookup_Buffer("Osc_Settings_2_with_a_long_name"), nullptr);
  // Only the buffer name is cut and rewritten; the dialog keeps its name as given, blanks and
  // slash included.
  EXPECT_STREQ(dialog.name, "Osc Settings/2 with a long name");
}

TEST_F(ModDialogUtTest, EmptyDialogNameTakesTheTitle) {
  ASSERT_TRUE(InitializeRecord_ModDialogUt(dialog, items, kItems, false, false, "Window Title", "", 22, 12, 2, 0,
                                           100, 100, 50, 0));
  // With an empty dialog name, the window title becomes the name.
  EXPECT_STREQ(dialog.name, "Window Title");
}

// An item count the client's vector cannot hold would make the records
// run past its end.
TEST_F(ModDialogUtTest, ItemCountAboveTheVectorsHighBoundIsRefused) {
  DialogItem* small[4] = {};  // high bound 3: items 0..3
  // A count of 4 is past the vector's high bound of 3, so the call fails with one alert, creates
  // no buffer and leaves dialog.items null.
  EXPECT_FALSE(InitializeRecord_ModDialogUt(dialog, small, 3, false, false, "T", "Small", 22, 12, 4, 0, 100, 100,
                                            50, 0));
  EXPECT_EQ(Lookup_Buffer("SmallDialBuffer"), nullptr);
  EXPECT_EQ(dialog.items, nullptr);
  EXPECT_EQ(DefaultAlerts_Hooks.size(), 1u);
  // A negative count is refused as well.
  EXPECT_FALSE(InitializeRecord_ModDialogUt(dialog, small, 3, false, false, "T", "Small", 22, 12, -1, 0, 100, 100,
                                            50, 0));
  // A count equal to the high bound is accepted and fills the last slot, small[3].
  ASSERT_TRUE(InitializeRecord_ModDialogUt(dialog, small, 3, false, false, "T", "Small", 22, 12, 3, 0, 100, 100,
                                           50, 0));
  EXPECT_NE(small[3], nullptr);
  Discard(dialog);  // the vector lives only in this test
}

TEST_F(ModDialogUtTest, ItemNamesMustBeUniqueAndPresentWhereTheyAreNeeded) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  FillTextField_ModDialogUt(dialog, 1, Button_ItemKind, "Go", true, "Go!", 10, 40, 60, 20);
  // Item 2 reuses the name "Go", so it stays undefined and the logged line names both item
  // indices.
  FillTextField_ModDialogUt(dialog, 2, Button_ItemKind, "Go", true, "Again", 10, 70, 60, 20);
  EXPECT_TRUE(Item(1).defined);
  EXPECT_FALSE(Item(2).defined);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Dlg[2]: same name as item[1]: \"Go\".");

  // In a storable dialog an empty ItemName is rejected, so item 3 stays undefined.
  dialog.storable = true;
  FillTextField_ModDialogUt(dialog, 3, Text_ItemKind, "", false, "label", 10, 100, 60, 20);
  EXPECT_FALSE(Item(3).defined);
  ASSERT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ(DefaultLines_Hooks[1], "Dlg[3]: ItemName cannot be empty.");

  // Out of range: nothing happens.
  FillTextField_ModDialogUt(dialog, 0, Button_ItemKind, "Zero", true, "x", 0, 0, 0, 0);
  FillTextField_ModDialogUt(dialog, kItems + 1, Button_ItemKind, "Past", true, "x", 0, 0, 0, 0);
  EXPECT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_FALSE(items[0]->defined);
}

TEST_F(ModDialogUtTest, CombinedNamesPrefixTheDialogNameAndReportIllegalCharacters) {
  ASSERT_TRUE(Prepare(dialog, items, "Scope"));
  CombinedNames_MacEnv = true;
  WriteAllDialogs_ModDialog = true;
  // With CombinedNames_MacEnv set, each ItemName is stored with the dialog name and an underscore
  // in front, e.g. "Start" becomes "Scope_Start".
  FillTextField_ModDialogUt(dialog, 1, Button_ItemKind, "Start", true, "Start", 10, 40, 60, 20);
  FillTextField_ModDialogUt(dialog, 2, Button_ItemKind, "Stop now", true, "Stop", 10, 70, 60, 20);
  EXPECT_STREQ(Item(1).itemName, "Scope_Start");
  EXPECT_STREQ(Item(2).itemName, "Scope_Stop now");
  // The blank in "Stop now" is only reported; the item is still defined with its prefixed name.
  EXPECT_TRUE(Item(2).defined);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Scope[2] -> \"Stop now\": illegal characters in ItemName.");
  // An empty ItemName leaves item 3 undefined here too; the prefix does not turn it into a valid
  // name.
  FillTextField_ModDialogUt(dialog, 3, Button_ItemKind, "", true, "x", 10, 90, 60, 20);
  EXPECT_FALSE(Item(3).defined);
}

TEST_F(ModDialogUtTest, DefiningSetsThePlaceAndTheKindDefaults) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  dialog.needsUpdate = false;
  // The place arguments are left 10, bottom 40, width 60 and height 20, which gives right 70 and
  // top 20.
  FillTextField_ModDialogUt(dialog, 1, Button_ItemKind, "B", true, "OK", 10, 40, 60, 20);
  const DialogItem& b = Item(1);
  EXPECT_EQ(b.rect.left, 10);
  EXPECT_EQ(b.rect.right, 70);
  EXPECT_EQ(b.rect.top, 20);
  EXPECT_EQ(b.rect.bottom, 40);
  EXPECT_EQ(b.alignment, Centre_Alignment);
  EXPECT_TRUE(b.macro);
  EXPECT_TRUE(b.needsRedraw);
  // Defining an item marks the dialog as needing an update again, even after the flag was cleared.
  EXPECT_TRUE(dialog.needsUpdate);
  EXPECT_FALSE(b.inverted);

  // A framed boolean is not executable, and its highlight colour starts as black.
  FillTextField_ModDialogUt(dialog, 2, FramedBool_ItemKind, "FB", false, "", 0, 20, 10, 10);
  EXPECT_FALSE(Item(2).executable);
  EXPECT_EQ(Item(2).part.high.high, (RGBColour{0, 0, 0}));
  FillTextField_ModDialogUt(dialog, 3, FramedNumber_ItemKind, "FN", false, "Rs=", 0, 20, 10, 10);
  EXPECT_STREQ(Item(3).part.number.prefix, "Rs=");
  EXPECT_FALSE(Item(3).executable);
  FillTextField_ModDialogUt(dialog, 4, Drag_ItemKind, "D", false, "", 0, 20, 10, 10);
  // A drag item starts with 2 pixels per step, reset distance 50 and step factor 0.25.
  EXPECT_EQ(Item(4).part.drag.pixelsPerStep, 2);
  EXPECT_EQ(Item(4).part.drag.resetDistance, 50);
  EXPECT_EQ(Item(4).part.drag.stepFactor, 0.25);
  // A kind value outside the known kinds is stored as NotKnown_ItemKind.
  FillTextField_ModDialogUt(dialog, 5, 19, "X", false, "", 0, 20, 10, 10);
  EXPECT_EQ(Item(5).kind, NotKnown_ItemKind);
  FillTextField_ModDialogUt(dialog, 6, User_ItemKind, "U", false, "", 0, 20, 10, 10);
  EXPECT_TRUE(Item(6).executable);
  FillTextField_ModDialogUt(dialog, 7, GWindow_ItemKind, "G", false, "", 0, 20, 10, 10);
  EXPECT_FALSE(Item(7).executable);

  // A dark back colour makes the item inverted.
  items[0]->backColour = RGBColour{20000, 20000, 20000};
  FillTextField_ModDialogUt(dialog, 8, Switch_ItemKind, "S", true, "On", 0, 20, 10, 10);
  EXPECT_TRUE(Item(8).inverted);
  // The highlight is the complement of the title item's back colour: 65535 - 20000 = 45535 per
  // channel.
  EXPECT_EQ(Item(8).part.switchItem.high, (RGBColour{45535, 45535, 45535}));
}

TEST_F(ModDialogUtTest, CheckBoxSizeFollowsTheItemHeight) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  struct Case {
    int height, box, half;
  } cases[] = {{14, 11, 4}, {15, 14, 6}, {12, 9, 3}, {13, 11, 4}};
  int i = 1;
  for (const Case& c : cases) {
    // Each case uses a new item index and a name made from that index, so ItemNames stay unique.
    FillTextField_ModDialogUt(dialog, i, CheckBox_ItemKind, StrIn::C(std::to_string(i).c_str()), true, "Box", 20,
                              100, 80, c.height);
    const CheckPart& p = Item(i).part.check;
    // The mark is centred on the rect's midpoint; with bottom 100 and height 14, top is 86, the
    // midpoint is 93 and the mark spans 89..97.
    int m = (Item(i).rect.top + Item(i).rect.bottom) / 2;
    EXPECT_EQ(p.pitch, c.box) << c.height;
    EXPECT_EQ(p.gap, c.box + 1);
    // The mark starts 3 pixels inside the item's left edge of 20, the same 3-pixel offset the text
    // gets.
    EXPECT_EQ(p.mark.left, 23);
    EXPECT_EQ(p.mark.right, 23 + 2 * c.half);
    EXPECT_EQ(p.mark.top, m - c.half);
    EXPECT_EQ(p.mark.bottom, m + c.half);
    EXPECT_EQ(p.lastToggled, -1);
    EXPECT_EQ(Item(i).textX, 3);
    ++i;
  }
}

TEST_F(ModDialogUtTest, ItemFieldTakesAppearanceAndGivesCentredTextAnOffset) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  // The extra arguments set baseline, size, style, inversion and back colour, while the font stays
  // at the default 22; centred text gets a 3-pixel text offset.
  FillItemField_ModDialogUt(dialog, 1, Text_ItemKind, "T", false, "Label", 0, 20, 50, 20, 0, 5, 10, 1,
                            Centre_Alignment, true, 1, 2, 3);
  const DialogItem& t = Item(1);
  EXPECT_EQ(t.textX, 3);
  EXPECT_EQ(t.textBaseline, 5);
  EXPECT_EQ(t.size, 10);
  EXPECT_EQ(t.font, 22);
  EXPECT_EQ(t.style, 1);
  EXPECT_TRUE(t.inverted);
  EXPECT_EQ(t.backColour, (RGBColour{1, 2, 3}));
  FillItemField_ModDialogUt(dialog, 2, Text_ItemKind, "L", false, "Label", 0, 20, 50, 20, 0, 5, 10, 0,
                            Left_Alignment, false, 0, 0, 0);
  // Left-aligned text gets no offset.
  EXPECT_EQ(Item(2).textX, 0);
}

TEST_F(ModDialogUtTest, ListTableGrowsByDoublingAndSeparatorsAreDisabled) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  FillTextField_ModDialogUt(dialog, 1, List_ItemKind, "L", true, "", 0, 20, 80, 20);
  AddListItem_ModDialogUt(dialog, 1, "before menu");  // no menu yet: ignored
  EXPECT_EQ(Item(1).part.list.count, 0);
  // Creating the menu sets the unit " V", the menu number 32767 and a one-blank menu title.
  CreateMenuList_ModDialogUt(dialog, 1, " V");
  ListPart& l = Item(1).part.list;
  ASSERT_NE(l.menu, nullptr);
  EXPECT_EQ(l.menuNumber, 32767);
  EXPECT_EQ(l.menu->title, " ");
  EXPECT_STREQ(Item(1).unit, " V");
  for (int k = 1; k <= 10; ++k) AddListItem_ModDialogUt(dialog, 1, StrIn::C(("Entry " + std::to_string(k)).c_str()));
  // Ten entries fill the first table exactly, so capacity is still 10.
  EXPECT_EQ(l.capacity, 10);
  AddListItem_ModDialogUt(dialog, 1, "-");
  // The eleventh entry doubles the capacity to 20.
  EXPECT_EQ(l.capacity, 20);
  EXPECT_EQ(l.count, 11);
  ASSERT_EQ(l.menu->entries.size(), 11u);
  EXPECT_EQ(Text(l.table[4].text, 78), "Entry 5");
  // A "-" entry becomes a separator, disabled in both the table and the menu.
  EXPECT_FALSE(l.table[10].enabled);
  EXPECT_TRUE(l.menu->entries[10].separator);
  // Entry numbers for ItemEnabled start at 1: entry 11 is the separator, and 12 is past the count,
  // so both give false.
  EXPECT_FALSE(ItemEnabled_ModDialogUt(dialog, 1, 11));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(dialog, 1, 10));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(dialog, 1, 12));
  EXPECT_TRUE(Item(1).listChanged);

  // Texts are kept literally, cut to 78 characters.
  std::string longText(100, 'x');
  AddListItem_ModDialogUt(dialog, 1, StrIn::C(("(a;b)/c" + longText).c_str()));
  // Parentheses, semicolons and slashes are kept as they are; only the length is cut.
  EXPECT_EQ(l.menu->entries[11].text, ("(a;b)/c" + longText).substr(0, 78));
}

TEST_F(ModDialogUtTest, ListTextsAreChangedEnabledAndRead) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  FillTextField_ModDialogUt(dialog, 1, FramedList_ItemKind, "L", true, "", 0, 20, 80, 20);
  CreateMenuList_ModDialogUt(dialog, 1, "ms");
  AddListItem_ModDialogUt(dialog, 1, "   10");
  AddListItem_ModDialogUt(dialog, 1, "20");
  Item(1).length = 2;
  char text[40];
  GetListText_ModDialogUt(dialog, 1, 1, text);
  // The stored "   10" reads back as "10" followed by the unit "ms".
  EXPECT_STREQ(text, "10ms");
  GetListText_ModDialogUt(dialog, 1, 3, text);
  // An entry number past the count gives an empty string.
  EXPECT_STREQ(text, "");
  ChangeListText_ModDialogUt(dialog, 1, 2, "");
  // An empty replacement text is stored in the menu as a single blank.
  EXPECT_EQ(Item(1).part.list.menu->entries[1].text, " ");
  ChangeListText_ModDialogUt(dialog, 1, 2, "50");
  GetListText_ModDialogUt(dialog, 1, 2, text);
  EXPECT_STREQ(text, "50ms");
  EnableItemInList_ModDialogUt(dialog, 1, 2, false);
  EXPECT_FALSE(ItemEnabled_ModDialogUt(dialog, 1, 2));
  EXPECT_FALSE(Item(1).part.list.menu->entries[1].enabled);
  // Only lists take list calls.
  FillTextField_ModDialogUt(dialog, 2, Button_ItemKind, "B", true, "", 0, 20, 80, 20);
  CreateMenuList_ModDialogUt(dialog, 2, "x");
  // For a non-list item CreateMenuList does nothing, and ItemEnabled returns false.
  EXPECT_EQ(Item(2).part.list.menu, nullptr);
  EXPECT_FALSE(ItemEnabled_ModDialogUt(dialog, 2, 1));
}

// Removing an entry from the middle must not leave the table's later
// entries one place off the menu's.
TEST_F(ModDialogUtTest, RemovingAnEntryKeepsTableAndMenuInStep) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  FillTextField_ModDialogUt(dialog, 1, List_ItemKind, "L", true, "", 0, 20, 80, 20);
  CreateMenuList_ModDialogUt(dialog, 1, "");
  for (const char* t : {"one", "two", "-", "four", "five"}) AddListItem_ModDialogUt(dialog, 1, StrIn::C(t));
  // Entry 4 is disabled before the removal, to show that enabled flags move down together with the
  // texts.
  EnableItemInList_ModDialogUt(dialog, 1, 4, false);
  // Removing entry 2 ("two") shifts "-", "four" and "five" down one place in both the table and
  // the menu.
  RemoveItemFromList_ModDialogUt(dialog, 1, 2);
  const ListPart& l = Item(1).part.list;
  ASSERT_EQ(l.count, 4);
  ASSERT_EQ(l.menu->entries.size(), 4u);
  const char* expected[] = {"one", "-", "four", "five"};
  bool enabled[] = {true, false, false, true};
  for (int j = 1; j <= 4; ++j) {
    char text[80];
    GetListText_ModDialogUt(dialog, 1, j, text);
    EXPECT_STREQ(text, expected[j - 1]) << j;
    EXPECT_EQ(l.menu->entries[size_t(j - 1)].text, expected[j - 1]);
    EXPECT_EQ(ItemEnabled_ModDialogUt(dialog, 1, j), enabled[j - 1]) << j;
    EXPECT_EQ(l.menu->entries[size_t(j - 1)].enabled, enabled[j - 1]) << j;
  }
  // Removing the last entry and entries that do not exist.
  RemoveItemFromList_ModDialogUt(dialog, 1, 4);
  RemoveItemFromList_ModDialogUt(dialog, 1, 9);
  RemoveItemFromList_ModDialogUt(dialog, 1, 0);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.menu->entries.size(), 3u);
  // A new entry after the removals goes into slot 4 in both the table and the menu.
  AddListItem_ModDialogUt(dialog, 1, "six");
  char text[80];
  GetListText_ModDialogUt(dialog, 1, 4, text);
  EXPECT_STREQ(text, "six");
  EXPECT_EQ(l.menu->entries[3].text, "six");
}

TEST_F(ModDialogUtTest, CheckNumberParsesScalesAndClampsOrRefuses) {
  struct Case {
    const char* text;
    double minimum, maximum, scale;
    bool real, alert;
    bool ok;
    double stored;
  } cases[] = {
      {"12k", 0, 100, 1000, true, false, true, 12},
      {"12k", 0, 10, 1000, true, false, true, 10},
      {"-3", 0, 10, 1, true, false, true, 0},
      {"2.5m", 0, 1, 1, true, false, true, 0.0025},
      {"abc", 0, 10, 1, true, false, false, -1},
      {"12x", 0, 100, 1, false, false, true, 12},
      {"7k", 0, 1e6, 1, false, false, true, 7000},
  };
  // For example, "12k" with scale 1000 is 12000 / 1000 = 12; with maximum 10 it is clamped to 10.
  // "-3" is clamped to 0, "2.5m" gives 0.0025, and "abc" fails and leaves the result at -1. In
  // integer mode the unknown suffix of "12x" is ignored, while "7k" still gives 7000.
  for (const Case& c : cases) {
    double result = -1;
    EXPECT_EQ(CheckNumber_ModDialogUt(StrIn::C(c.text), c.minimum, c.maximum, c.scale, result, c.real, c.alert),
              c.ok)
        << c.text;
    EXPECT_DOUBLE_EQ(result, c.stored) << c.text;
  }
  // With the alert flag off, out-of-range values are clamped without any alert.
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());

  uint32_t beeps = SysBeepCount();
  double result = -1;
  // With the alert flag on, an out-of-range value is refused instead: the result is untouched, the
  // system beeps once and an alert shows the range.
  EXPECT_FALSE(CheckNumber_ModDialogUt("12k", 0, 10, 1000, result, true, true));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  // In real mode the bounds are shown with two decimals.
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Number must be >=  0.00 and <= 10.00 !");
  EXPECT_FALSE(CheckNumber_ModDialogUt("50", -5, 10, 1, result, false, true));
  // In integer mode the bounds are shown without decimals.
  EXPECT_EQ(DefaultAlerts_Hooks[1], "Number must be >= -5 and <= 10 !");

  // A value that is not finite passes unchecked.
  EXPECT_TRUE(CheckNumber_ModDialogUt("INF", 0, 10, 1, result, true, true));
  EXPECT_TRUE(std::isinf(result));
}

TEST_F(ModDialogUtTest, CheckingForcesValuesIntoTheirRange) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  FillTextField_ModDialogUt(dialog, 1, List_ItemKind, "L3", true, "", 0, 20, 80, 20);
  CreateMenuList_ModDialogUt(dialog, 1, "");
  for (const char* t : {"a", "b", "c"}) AddListItem_ModDialogUt(dialog, 1, StrIn::C(t));
  FillTextField_ModDialogUt(dialog, 2, List_ItemKind, "L0", true, "", 0, 20, 80, 20);
  CreateMenuList_ModDialogUt(dialog, 2, "");
  FillTextField_ModDialogUt(dialog, 3, MultiCheck_ItemKind, "M", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 4, MultiCheck_ItemKind, "M4", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 5, Drag_ItemKind, "D", true, "", 0, 20, 80, 20);
  FillDragField_ModDialogUt(dialog, 5, "mV", Fixed_NumberMode, ShortInt_ValueType, 8, 1, 1, -100, 100, 1, false, 0);
  FillTextField_ModDialogUt(dialog, 6, CheckBox_ItemKind, "C", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 7, FramedNumber_ItemKind, "N", false, "", 0, 20, 80, 20);
  FillDragField_ModDialogUt(dialog, 7, "", Fixed_NumberMode, Byte_ValueType, 8, 1, 0, 0, 0, 0, false, 0);
  FillTextField_ModDialogUt(dialog, 8, Drag_ItemKind, "R", true, "", 0, 20, 80, 20);
  FillDragField_ModDialogUt(dialog, 8, "", Fixed_NumberMode, LongReal_ValueType, 8, 1, 1, 0.5, 2.5, 1, false, 0);

  // Every bound variable starts outside the range of its item.
  uint8_t list3 = 7, list0 = 4, checkbox = 5, number = 200;
  uint16_t set = 0xFFFF, set4 = 0xFFFF;
  int16_t drag = 300;
  double real = -1;
  FillProcField_ModDialogUt(dialog, 1, &list3, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 2, &list0, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 3, &set, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 4, &set4, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 5, &drag, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 6, &checkbox, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 7, &number, nullptr, nullptr);
  FillProcField_ModDialogUt(dialog, 8, &real, nullptr, nullptr);
  // Item 3 asks for 20 digits, above the limit, and item 4 allows only 4.
  Item(3).digits = 20;
  Item(4).digits = 4;
  // Checking clamps each value. The three-entry list goes to 2 and the empty list to 0; item 3's
  // digits go down to 16, which keeps all 16 bits, while item 4's set is masked to its low 4 bits,
  // 0x000F. The drag goes to its maximum 100, the check box to 0, and the real to its minimum 0.5.
  CheckAllValues_ModDialogUt(dialog);
  EXPECT_EQ(list3, 2);
  EXPECT_EQ(list0, 0);
  EXPECT_EQ(Item(3).digits, 16);
  EXPECT_EQ(set, 0xFFFF);
  EXPECT_EQ(set4, 0x000F);
  EXPECT_EQ(drag, 100);
  EXPECT_EQ(checkbox, 0);
  EXPECT_EQ(number, 200);  // no range for framed numbers
  EXPECT_EQ(real, 0.5);
}

TEST_F(ModDialogUtTest, CommandKeysAndTheDefaultButton) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  FillTextField_ModDialogUt(dialog, 1, Button_ItemKind, "OK", true, "OK", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 2, Button_ItemKind, "Go", true, "Go", 0, 40, 80, 20);
  FillTextField_ModDialogUt(dialog, 3, List_ItemKind, "L", true, "", 0, 60, 80, 20);
  Open(dialog);
  // After Open, an ordinary button draws with frameButton.
  ASSERT_EQ(Item(1).drawProc, DrawProcs_ModDialogTools.frameButton);

  SetCommandKey_ModDialogUt(dialog, 2, Character_KeyKind, 'g', Command_Modifier | Shift_Modifier, true, false);
  // The key character is stored in upper case, and the given modifiers are dropped in favour of
  // the anyModifier flag.
  EXPECT_EQ(Item(2).keyChar, 'G');
  EXPECT_EQ(Item(2).keyModifiers, 0);
  EXPECT_TRUE(Item(2).anyModifier);
  EXPECT_FALSE(Item(2).keyFrontOnly);
  EXPECT_EQ(dialog.lastKeyItem, 2);
  // Return (13) with the default flag makes item 1 the default button; lastKeyItem still points at
  // item 2.
  SetCommandKey_ModDialogUt(dialog, 1, Character_KeyKind, 13, 0, false, true);
  EXPECT_EQ(dialog.lastKeyItem, 2);
  EXPECT_EQ(Item(1).drawProc, DrawProcs_ModDialogTools.frameDefaultButton);

  // Opening resets the look; binding the variable gives it back.
  InitializeItemProcs_ModDialogTools(1);
  EXPECT_EQ(Item(1).drawProc, DrawProcs_ModDialogTools.frameButton);
  // Binding a null variable keeps the item's own storage and installs NoProc_ModDialogUt as its
  // execute proc.
  FillProcField_ModDialogUt(dialog, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(Item(1).drawProc, DrawProcs_ModDialogTools.frameDefaultButton);
  EXPECT_EQ(Item(1).value, &Item(1).ownValue);
  EXPECT_EQ(Item(1).executeProc, &NoProc_ModDialogUt);

  SetListCommandKeys_ModDialogUt(dialog, 3, Character_KeyKind, 'a', Character_KeyKind, 'b', Option_Modifier, true,
                                 true);
  // Both list keys are stored in upper case, and the Option modifier is dropped.
  EXPECT_EQ(Item(3).keyChar, 'A');
  EXPECT_EQ(Item(3).part.list.key2Char, 'B');
  EXPECT_EQ(Item(3).keyModifiers, 0);
  EXPECT_EQ(dialog.lastKeyItem, 3);
}

TEST_F(ModDialogUtTest, TextBindingAndPanes) {
  ASSERT_TRUE(Prepare(dialog, items, "Dlg"));
  FillTextField_ModDialogUt(dialog, 1, EditText_ItemKind, "E", true, "", 0, 20, 80, 20);
  FillTextField_ModDialogUt(dialog, 2, Pane_ItemKind, "P", true, "Pane", 0, 20, 80, 20);
  char client[33] = "abc";
  // A client buffer becomes the item's value, with the given length of 32.
  FillEdittextField_ModDialogUt(dialog, 1, client, 32);
  EXPECT_EQ(Item(1).value, client);
  EXPECT_EQ(Item(1).length, 32);
  // A null buffer points the value back at the item's own text, with length 79.
  FillEdittextField_ModDialogUt(dialog, 1, nullptr, 0);
  EXPECT_EQ(Item(1).value, Item(1).text);
  EXPECT_EQ(Item(1).length, 79);
  FillEdittextField_ModDialogUt(dialog, 2, client, 32);  // not a text kind
  EXPECT_NE(Item(2).value, client);

  // The pane's inner rect starts 5 pixels in (right 5 + 300 = 305) and takes its top from the
  // item's rect, so its bottom is 20 + 100 = 120.
  FillPaneRect_ModDialogUt(dialog, 2, 5, 300, 100);
  EXPECT_EQ(Item(2).part.pane.inner.left, 5);
  EXPECT_EQ(Item(2).part.pane.inner.right, 305);
  EXPECT_EQ(Item(2).part.pane.inner.top, 20);
  EXPECT_EQ(Item(2).part.pane.inner.bottom, 120);
  // Moving by +10 and -5 shifts both the rect and the inner rect: left 0 becomes 10, bottom 20
  // becomes 15, inner left 5 becomes 15 and inner top 20 becomes 15.
  RepositionItem_ModDialogUt(dialog, 2, 10, -5);
  EXPECT_EQ(Item(2).rect.left, 10);
  EXPECT_EQ(Item(2).rect.bottom, 15);
  EXPECT_EQ(Item(2).part.pane.inner.left, 15);
  EXPECT_EQ(Item(2).part.pane.inner.top, 15);

  // The range 1..99 is cut to the existing items, and each item in it also gets the group owner 3.
  SetPaneRange_ModDialogUt(dialog, 3, 1, 99);
  EXPECT_EQ(Item(1).paneOwner, 3);
  EXPECT_EQ(Item(kItems).groupOwner, 3);
  // A narrower group range changes only item 2's group owner; item 1 keeps 3.
  SetGroupRange_ModDialogUt(dialog, 4, 2, 2);
  EXPECT_EQ(Item(2).groupOwner, 4);
  EXPECT_EQ(Item(1).groupOwner, 3);
  SetPaneOwner_ModDialogUt(dialog, 7, 2);  // not open: nothing
  EXPECT_EQ(Item(2).paneNumber, 0);
  dialog.open = true;
  SetPaneOwner_ModDialogUt(dialog, 7, 2);
  // Once the dialog is open, the pane owner call takes effect.
  EXPECT_EQ(Item(2).paneNumber, 7);
}

TEST_F(ModDialogUtTest, KeyNames) {
  struct Case {
    uint8_t kind, character, modifiers;
    const char* name;
  } cases[] = {
      {Character_KeyKind, 'A', Shift_Modifier, "A"},
      {Character_KeyKind, 'a', Shift_Modifier, "sh-a"},
      {Character_KeyKind, 1, 0, "ctr-A"},
      {Character_KeyKind, 1, Control_Modifier, "ctr-A"},
      {Character_KeyKind, 13, Command_Modifier, "com-return"},
      {Character_KeyKind, 27, 0, "esc"},
      {Character_KeyKind, 32, Option_Modifier, "op-space"},
      {Character_KeyKind, 'x', 31, "sh-com-cap-op-ctr-x"},
      {Character_KeyKind, 0, Command_Modifier, "com-"},
      {9, 0, 0, "nu 2"},
      {27, 0, Shift_Modifier, "sh-F3"},
      {CursorUp_KeyKind, 0, 0, "up"},
      {Enter_KeyKind, 0, 0, "enter"},
      {NumericMultiply_KeyKind, 0, 0, "nu *"},
      {39, 0, 0, "F15"},
      {PageDown_KeyKind, 0, 0, "p-down"},
      {Delete_KeyKind, 0, 0, "delete"},
  };
  // Case by case, the expected names show the rules: a lower-case letter with Shift gets "sh-",
  // control characters read as "ctr-" plus a letter, modifier prefixes appear in a fixed order,
  // and named, keypad and function keys have their own texts.
  for (const Case& c : cases) {
    // The buffer starts with "junk" so the test shows that every call overwrites it.
    char name[40] = "junk";
    EXPECT_TRUE(KeyToString_ModDialogUt(c.kind, c.character, c.modifiers, name)) << c.name;
    EXPECT_STREQ(name, c.name);
  }
  // These kinds have no name: the call returns false and writes an empty string.
  for (uint8_t kind : {0, 1, 48, 62}) {
    char name[40] = "junk";
    EXPECT_FALSE(KeyToString_ModDialogUt(kind, 'a', Shift_Modifier, name));
    EXPECT_STREQ(name, "");
  }
}

TEST_F(ModDialogUtTest, SmallHelpers) {
  EXPECT_EQ(DefaultLineSpacing_ModDialogUt(12), 15);
  EXPECT_EQ(DefaultLineSpacing_ModDialogUt(9), 11);
  char dst[8];
  // A limit of 5 copies 4 characters plus the terminator and returns 4.
  EXPECT_EQ(CopyString_ModDialogUt("abcdefghij", dst, 5, 20), 4);
  EXPECT_STREQ(dst, "abcd");
  EXPECT_EQ(CopyString_ModDialogUt("abcdefghij", dst, 50, 20), 7);  // cut to dst
  EXPECT_STREQ(dst, "abcdefg");
  // A source shorter than the limits is copied whole.
  EXPECT_EQ(CopyString_ModDialogUt("ab", dst, 50, 20), 2);
  EXPECT_STREQ(dst, "ab");
  uint32_t wide = 0x11223344;
  // With a size of 3 the pointer lands on the value's low-order byte, 0x44.
  EXPECT_EQ(*static_cast<uint8_t*>(LowByteAdr_ModDialogUt(&wide, 3)), 0x44);
}

}  // namespace
