/*
 * Tests for the menu table, run against a headless screen: building menus and naming their items
 * for macros, enabling items through adjustment, running item procedures from menu command
 * numbers, the Quit and Help menus, deleting submenus, the terminal's menu hand-off, and a tone
 * switch. Menus, procedures, the selection, the quit procedure and the hooks are all globals, so
 * SetUp rebuilds a fresh bar and empties the table before each test, and TearDown puts back what a
 * test may have changed. Tests read results through small string wrappers around the module's
 * out-parameter getters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "dialogs/ModSound.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "window/ANSITerm.h"
#include "window/Mouse.h"

namespace {

// Procedures append their letter here in the order they run; tests compare the whole sequence, and
// SetUp empties it.
std::vector<std::string> ran;
void RunA() { ran.push_back("A"); }
void RunB() { ran.push_back("B"); }
void RunC() { ran.push_back("C"); }
void RunD() { ran.push_back("D"); }
void RunQuit() { ran.push_back("quit"); }
void QueryQuit() { ran.push_back("query"); }

// Turns the getter's out-parameter into a string so tests can compare it with EXPECT_EQ.
std::string ItemName(int32_t m, int32_t i) {
  char s[80];
  GetItemName_ModMenus(m, i, s);
  return s;
}
std::string ItemText(int32_t m, int32_t i) {
  char s[80];
  GetItemText_ModMenus(m, i, s);
  return s;
}
std::string MenuName(int32_t m) {
  char s[80];
  GetMenuName_ModMenus(m, s);
  return s;
}

// Integer midpoint used to aim clicks; a rect from left 10 to right 31 gives x 20.
PPoint Centre(const PRect& r) { return PPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class ModMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 1024 by 768 headless screen gives menu titles and drop-down items fixed rectangles for
    // the posted clicks.
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    // Switched off before the bar is built, so Quit lives in the File menu unless a test turns the
    // application menu's Quit on and rebuilds the bar.
    SetAppMenuHasQuit_PMenu(false);
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    ClearMenuProcs_ModMenus();
    uint8_t dummy = 0;
    // DisableAll followed by ReEnableAll with state 0 leaves no disabling outstanding from an
    // earlier test.
    DisableAll_ModMenus(dummy, false, false);
    ReEnableAll_ModMenus(0, false);
    EnableQuitMenu_ModMenus(true);
    // One test installs a refusing before-procedure; putting back the default keeps it from
    // affecting later tests.
    BeforeProc_ModMenus = DefBeforeProc_ModMenus;
    MinAccessLevel_ModMenus = 0;
    CombinedNames_MacEnv = false;
    InitModule_Mouse();
    Initialize_Mouse();
    ResetDefaults_Hooks();
    ran.clear();
    // AddQuitMenu_ModMenus replaces QuitProc_MacEnv, so the value is saved here and restored in
    // TearDown.
    savedQuit = QuitProc_MacEnv;
  }
  void TearDown() override {
    QuitProc_MacEnv = savedQuit;
    // The selection stays set after a command runs, so it is cleared rather than left for the next
    // test.
    SelectedMenu_ModMenus = 0;
    SelectedItem_ModMenus = 0;
    ClearMenuProcs_ModMenus();
    SetAppMenuHasQuit_PMenu(false);
    NewMenuBar_PMenu(129, "Galvora");
    ClearQueue_PEvents();
    ResetDefaults_Hooks();
    Shutdown_PBackend();
  }

  // A menu "File" with the items New, Open, Save As... and their
  // procedures, in the bar.
  int32_t MakeFile() {
    // The menu number comes back through m; on the emptied table the first menu gets 2.
    int32_t m = 0;
    CreateMenu_ModMenus(m, "File");
    AppendItem_ModMenus(m, "New");
    AppendItem_ModMenus(m, "Open...");
    AppendItem_ModMenus(m, "Save As...");
    SetItemProc_ModMenus(m, 1, RunA);
    SetItemProc_ModMenus(m, 2, RunB);
    SetItemProc_ModMenus(m, 3, RunC);
    // Items and procedures are set before the menu goes into the bar.
    AppendMenu_ModMenus(m);
    return m;
  }

  // Quit procedure in force before the test, restored in TearDown.
  QuitProc savedQuit = nullptr;
};

TEST_F(ModMenusTest, MenuNamesLeaveOutWhatMacrosCannotSpell) {
  struct Case {
    const char* text;
    bool combined;
    const char* name;
  } cases[] = {
      {"Save As...", true, "SaveAs"},
      {"Save As...", false, "Save As..."},
      {"  Print (all pages)", false, "Print"},
      {"\tOpen:  file", false, "Open"},
      {"Trailing   ", false, "Trailing"},
      {"Set [x] = \"a\"+'b'_c", true, "Setxabc"},
      {"A.B:C", true, "AB"},
      {"Tab\there", true, "Tab"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // Preset to junk so the empty case shows the output is overwritten, not left as it was.
    char name[80] = "junk";
    MakeMenuName_ModMenus(name, StrIn::C(c.text), c.combined);
    EXPECT_STREQ(name, c.name) << c.text << " combined " << c.combined;
  }
  // The result is cut to fit a four-char array: three letters and the terminator.
  char small[4];
  MakeMenuName_ModMenus(small, "Preferences", false);
  EXPECT_STREQ(small, "Pre");
}

TEST_F(ModMenusTest, MenusTakeTheFreeEntriesFromTwoAndNameTheirItems) {
  int32_t file = MakeFile();
  EXPECT_EQ(file, 2);
  EXPECT_EQ(MenuName(file), "File");
  EXPECT_EQ(ItemName(file, 3), "Save As...");
  // With combined names the menu name loses its space, and an item's name is the menu name, an
  // underscore and the item text up to the first character macros cannot spell, so Copy
  // (selection) becomes EditMenu_Copy while its shown text stays whole.
  CombinedNames_MacEnv = true;
  int32_t edit = 0;
  CreateNamedMenu_ModMenus(edit, "Edit Menu", "Edit");
  AppendItem_ModMenus(edit, "Copy (selection)");
  EXPECT_EQ(edit, 3);
  EXPECT_EQ(MenuName(edit), "EditMenu");
  EXPECT_EQ(ItemName(edit, 1), "EditMenu_Copy");
  EXPECT_EQ(ItemText(edit, 1), "Copy (selection)");
  EXPECT_EQ(ItemText_PMenu(Info_ModMenus[edit].systemMenu, 1), "Copy (selection)");
  // A title that another menu uses as its name is reported, and made.
  static std::vector<std::string> lines;
  lines.clear();
  // The hook is restored right after the call so later output is not captured.
  NotebookTextProc keep = WriteLine_Hooks;
  WriteLine_Hooks = [](const char* text) { lines.push_back(text); };
  int32_t other = 0;
  // editmenu matches EditMenu although the case differs; the clash is written out but the menu is
  // still made, as number 4.
  CreateNamedMenu_ModMenus(other, "Other", "editmenu");
  WriteLine_Hooks = keep;
  EXPECT_EQ(other, 4);
  EXPECT_EQ(lines, (std::vector<std::string>{"editmenu is already used as menu[3]."}));
  // The table is full after entry 40.
  int32_t m = 0;
  // Fills entries 5 to 40, leaving m at 40; the next creation finds no entry and gives 0.
  for (int32_t k = 5; k <= 40; ++k) CreateMenu_ModMenus(m, "Many");
  EXPECT_EQ(m, 40);
  CreateMenu_ModMenus(m, "TooMany");
  EXPECT_EQ(m, 0);
  // Entry 41 is outside the table and 0 is no menu: both read as empty.
  EXPECT_EQ(CountItems_ModMenus(41), 0);
  EXPECT_EQ(MenuName(0), "");
}

TEST_F(ModMenusTest, TheThirtySecondItemIsIgnoredAndSeparatorsAreUnusable) {
  int32_t m = 0;
  CreateMenu_ModMenus(m, "Long");
  // Thirty-two items are appended, but only 31 are kept; the fifth, all dashes, becomes a
  // separator.
  for (int k = 1; k <= 32; ++k) {
    std::string text = k == 5 ? "-----" : "Item " + std::to_string(k);
    AppendItem_ModMenus(m, StrIn::C(text.c_str()));
  }
  EXPECT_EQ(CountItems_ModMenus(m), 31);
  EXPECT_EQ(CountItems_PMenu(Info_ModMenus[m].systemMenu), 31);
  EXPECT_EQ(ItemText(m, 31), "Item 31");
  EXPECT_EQ(ItemText(m, 5), "-");
  EXPECT_EQ(ItemName(m, 5), "");
  EXPECT_TRUE(IsSeparator_PMenu(Info_ModMenus[m].systemMenu, 5));
  // Even with a procedure, the separator is disabled by adjustment.
  SetItemProc_ModMenus(m, 5, RunA);
  AdjustMenus_ModMenus(false);
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 5));
  // Out-of-range numbers are ignored.
  SetItemText_ModMenus(m, 32, "x");
  CheckItem_ModMenus(m, 0, true);
  EXPECT_EQ(ItemText(m, 32), "");
  EXPECT_FALSE(GetItemChecked_ModMenus(m, 0));
}

TEST_F(ModMenusTest, ItemsWithoutAProcedureStayDisabled) {
  int32_t m = 0;
  CreateMenu_ModMenus(m, "Tools");
  AppendItem_ModMenus(m, "Run");
  AppendItem_ModMenus(m, "Stop");
  PMenu* sys = Info_ModMenus[m].systemMenu;
  // Enabling is decided only by AdjustMenus_ModMenus, so a new item first shows as enabled.
  EXPECT_TRUE(IsItemEnabled_PMenu(sys, 1));  // shown enabled until adjusted
  SetItemProc_ModMenus(m, 2, RunB);
  // Two passes show a repeated adjustment gives the same result.
  for (int pass = 0; pass < 2; ++pass) {
    AdjustMenus_ModMenus(true);
    EXPECT_FALSE(IsItemEnabled_PMenu(sys, 1));
    EXPECT_FALSE(GetItemEnabled_ModMenus(m, 1));
    EXPECT_TRUE(IsItemEnabled_PMenu(sys, 2));
  }
  SetItemProc_ModMenus(m, 2, nullptr);
  EXPECT_TRUE(IsItemEnabled_PMenu(sys, 2));  // until the next adjustment
  AdjustMenus_ModMenus(false);
  EXPECT_FALSE(IsItemEnabled_PMenu(sys, 2));
  // Access levels and a disabled menu.
  SetItemProc_ModMenus(m, 2, RunB);
  // Item 2 needs level 3; it stays disabled while the minimum is 0 and becomes enabled once the
  // minimum is raised to 3.
  Info_ModMenus[m].accessLevels[2] = 3;
  AdjustMenus_ModMenus(false);
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 2));
  EXPECT_FALSE(IsItemEnabled_PMenu(sys, 2));
  MinAccessLevel_ModMenus = 3;
  AdjustMenus_ModMenus(false);
  EXPECT_TRUE(IsItemEnabled_PMenu(sys, 2));
  // Disabling the menu greys its title, item 0, only at the next adjustment, and then its items
  // read as disabled too.
  EnableMenu_ModMenus(m, false);
  EXPECT_TRUE(IsItemEnabled_PMenu(sys, 0));  // until the next adjustment
  AdjustMenus_ModMenus(false);
  EXPECT_FALSE(IsItemEnabled_PMenu(sys, 0));
  EXPECT_FALSE(GetItemEnabled_ModMenus(m, 2));
}

TEST_F(ModMenusTest, ChoosingAnItemRunsItsProcedureWithTheArrowShown) {
  int32_t file = MakeFile();
  static int32_t seenMenu, seenItem;
  static bool seenRunning;
  static CursorShape seenCursor;
  // The procedure records the selection, the running flag and the cursor while it runs; the
  // statics make them reachable from the captureless lambda.
  SetItemProc_ModMenus(file, 2, [] {
    seenMenu = SelectedMenu_ModMenus;
    seenItem = SelectedItem_ModMenus;
    seenRunning = ExecutingMenuProc_ModMenus();
    seenCursor = GetCursorShape_Mouse();
  });
  SetWatchCursor_Mouse();
  HiliteMenu_PMenu(int16_t(file));
  // A command number holds the menu in its high 16 bits and the item in its low 16: menu 2, item 2
  // gives 131074.
  ProcessMenuCommand_ModMenus((file << 16) | 2);
  EXPECT_EQ(seenMenu, file);
  EXPECT_EQ(seenItem, 2);
  EXPECT_TRUE(seenRunning);
  EXPECT_EQ(seenCursor, Arrow_CursorShape);
  EXPECT_EQ(GetCursorShape_Mouse(), Watch_CursorShape);
  EXPECT_FALSE(ExecutingMenuProc_ModMenus());
  EXPECT_EQ(HilitedMenu_PMenu(), 0);
  EXPECT_EQ(SelectedMenu_ModMenus, file);  // ran last
  // A refusing before-procedure, a disabled item and a foreign number
  // clear the selection and run nothing.
  BeforeProc_ModMenus = [](int32_t, int32_t item) { return item != 1; };
  ProcessMenuCommand_ModMenus((file << 16) | 1);
  EnableItem_ModMenus(file, 3, false);
  ProcessMenuCommand_ModMenus((file << 16) | 3);
  ProcessMenuCommand_ModMenus((41 << 16) | 1);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(SelectedMenu_ModMenus, 0);
  EXPECT_EQ(SelectedItem_ModMenus, 0);
}

TEST_F(ModMenusTest, NestedMenuCommandLeavesTheOuterOneMarkedAsRunning) {
  int32_t file = MakeFile();
  static bool outerStillRunning;
  static int32_t fileMenu;
  fileMenu = file;
  SetItemProc_ModMenus(file, 1, [] {
    // The inner command finishes before the outer one, yet the outer one must still read as
    // running afterwards.
    ProcessMenuCommand_ModMenus((fileMenu << 16) | 2);  // as from a nested event loop
    outerStillRunning = ExecutingMenuProc_ModMenus();
  });
  ProcessMenuCommand_ModMenus((file << 16) | 1);
  EXPECT_TRUE(outerStillRunning);
  EXPECT_EQ(ran, (std::vector<std::string>{"B"}));
  EXPECT_FALSE(ExecutingMenuProc_ModMenus());
}

TEST_F(ModMenusTest, DeletedItemTakesItsNameAlongWithEverythingElse) {
  int32_t file = MakeFile();
  AppendItem_ModMenus(file, "Close");
  SetItemProc_ModMenus(file, 4, RunD);
  SetCommandKey_ModMenus(file, 3, 'S');
  CheckItem_ModMenus(file, 3, true);
  EnableItem_ModMenus(file, 4, false);
  // Deleting item 2 moves items 3 and 4 up one place with their names, keys, check marks and
  // enabled state.
  DeleteItem_ModMenus(file, 2);
  ASSERT_EQ(CountItems_ModMenus(file), 3);
  EXPECT_EQ(ItemName(file, 2), "Save As...");
  EXPECT_EQ(ItemText(file, 2), "Save As...");
  EXPECT_EQ(GetCommandKey_ModMenus(file, 2), 'S');
  EXPECT_TRUE(GetItemChecked_ModMenus(file, 2));
  EXPECT_EQ(ItemName(file, 3), "Close");
  EXPECT_FALSE(GetItemEnabled_ModMenus(file, 3));  // its disabled state moved too
  EXPECT_EQ(ItemName(file, 4), "");
  EXPECT_EQ(ItemText_PMenu(Info_ModMenus[file].systemMenu, 2), "Save As...");
  // A macro that names the menu and the item's number runs the item that
  // now holds it, and a new item gets a name of its own.
  ExecuteMenuProc_ModMenus(file, 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"C"}));
  AppendItem_ModMenus(file, "Revert");
  EXPECT_EQ(ItemName(file, 4), "Revert");
  DeleteItem_ModMenus(file, 9);  // beyond the items: nothing
  EXPECT_EQ(CountItems_ModMenus(file), 4);
}

TEST_F(ModMenusTest, QuitJoinsTheFileMenuOnceWithKeyQ) {
  int32_t file = MakeFile();
  FileMenu_ModMenus = file;
  // With the File menu set, a separator and Quit with key Q are appended as items 4 and 5, and the
  // quit procedure becomes the query procedure.
  AddQuitMenu_ModMenus(RunQuit, QueryQuit);
  ASSERT_EQ(CountItems_ModMenus(file), 5);
  EXPECT_EQ(ItemText(file, 4), "-");
  EXPECT_EQ(ItemName(file, 5), "Quit");
  EXPECT_EQ(GetCommandKey_ModMenus(file, 5), 'Q');
  EXPECT_TRUE(IsQuitMenu_ModMenus(file, 5));
  EXPECT_EQ(QuitProc_MacEnv, QueryQuit);
  // Quit counts as in an enabled menu while the File menu is disabled.
  EnableMenu_ModMenus(file, false);
  EXPECT_TRUE(GetItemEnabled_ModMenus(file, 5));
  EXPECT_FALSE(GetItemEnabled_ModMenus(file, 1));
  EnableQuitMenu_ModMenus(false);
  EXPECT_FALSE(GetItemEnabled_ModMenus(file, 5));

  // A File menu that already ends with Quit gets no second one.
  ClearMenuProcs_ModMenus();
  NewMenuBar_PMenu(129, "Galvora");
  int32_t f2 = 0;
  CreateMenu_ModMenus(f2, "File");
  AppendItem_ModMenus(f2, "Open");
  AppendItem_ModMenus(f2, "Quit");
  FileMenu_ModMenus = f2;
  // A File menu already ending in Quit gets only the Q key on that item, and executing it runs the
  // quit procedure.
  AddQuitMenu_ModMenus(RunQuit, QueryQuit);
  EXPECT_EQ(CountItems_ModMenus(f2), 2);
  EXPECT_EQ(GetCommandKey_ModMenus(f2, 2), 'Q');
  ExecuteMenuProc_ModMenus(f2, 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"quit"}));
  // Deleting an item before Quit keeps Quit known.
  SetItemProc_ModMenus(f2, 1, RunA);
  // Deleting item 1 moves Quit from 2 to 1, and it is still recognised there.
  DeleteItem_ModMenus(f2, 1);
  EXPECT_TRUE(IsQuitMenu_ModMenus(f2, 1));
}

TEST_F(ModMenusTest, ApplicationMenuQuitFollowsTheEnableState) {
  // With Quit in the application menu, no item is added; the outermost DisableAll writes 0 over
  // the 9 and also disables that Quit command, and ReEnableAll brings it back.
  SetAppMenuHasQuit_PMenu(true);
  NewMenuBar_PMenu(129, "Galvora");
  int32_t file = MakeFile();
  FileMenu_ModMenus = file;
  AddQuitMenu_ModMenus(RunQuit, QueryQuit);
  EXPECT_EQ(CountItems_ModMenus(file), 3);  // no item added
  EXPECT_FALSE(IsQuitMenu_ModMenus(file, 3));
  uint8_t saved = 9;
  DisableAll_ModMenus(saved, false, true);
  EXPECT_EQ(saved, 0);
  EXPECT_FALSE(QuitCommandEnabled_PMenu());
  EXPECT_FALSE(IsItemEnabled_PMenu(Info_ModMenus[file].systemMenu, 0));
  ReEnableAll_ModMenus(saved, true);
  EXPECT_TRUE(QuitCommandEnabled_PMenu());
  EXPECT_TRUE(IsItemEnabled_PMenu(Info_ModMenus[file].systemMenu, 0));
  EnableQuitMenu_ModMenus(false);
  EXPECT_FALSE(QuitCommandEnabled_PMenu());
}

TEST_F(ModMenusTest, DisablingAllCanKeepTheHelpItems) {
  int32_t file = MakeFile();
  int32_t help = CreateHelpMenu_ModMenus();
  ASSERT_NE(help, 0);
  EXPECT_EQ(HelpMenu_ModMenus, help);
  EXPECT_EQ(MenuName(help), "Help");
  AppendItem_ModMenus(help, "Contents");
  SetItemProc_ModMenus(help, 1, RunD);
  AppendMenu_ModMenus(help);  // it stands in the bar already, at its end
  EXPECT_TRUE(InMenuBar_PMenu(HelpMenuID_PMenu));
  PMenu* helpSys = Info_ModMenus[help].systemMenu;
  PMenu* fileSys = Info_ModMenus[file].systemMenu;
  AdjustMenus_ModMenus(false);
  uint8_t saved = 0, inner = 0;
  // The first call keeps the help menu usable; the nested one writes 1 as its state and disables
  // the help items, though the help menu title stays enabled.
  DisableAll_ModMenus(saved, true, false);
  EXPECT_FALSE(IsItemEnabled_PMenu(fileSys, 0));
  EXPECT_TRUE(IsItemEnabled_PMenu(helpSys, 0));
  EXPECT_TRUE(IsItemEnabled_PMenu(helpSys, 1));
  DisableAll_ModMenus(inner, false, false);
  EXPECT_EQ(inner, 1);
  EXPECT_TRUE(IsItemEnabled_PMenu(helpSys, 0));  // the help menu itself stays
  EXPECT_FALSE(IsItemEnabled_PMenu(helpSys, 1));
  // States are given back innermost first, undoing the nested call before the outer one.
  ReEnableAll_ModMenus(inner, false);
  ReEnableAll_ModMenus(saved, false);
  EXPECT_TRUE(IsItemEnabled_PMenu(fileSys, 0));
  EXPECT_TRUE(IsItemEnabled_PMenu(helpSys, 1));
  ReEnableAll_ModMenus(7, false);  // not a saved state: normal
  EXPECT_TRUE(IsItemEnabled_PMenu(fileSys, 1));
  // The window system's help menu number reaches the program's help menu.
  ProcessMenuCommand_ModMenus((HelpMenuID_PMenu << 16) | 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"D"}));
  // Deleting it only forgets it.
  DeleteMenu_ModMenus(help);
  EXPECT_EQ(help, 0);
  EXPECT_EQ(HelpMenu_ModMenus, 0);
  EXPECT_TRUE(InMenuBar_PMenu(HelpMenuID_PMenu));
}

TEST_F(ModMenusTest, DeletingAMenuTakesItsSubmenusAlong) {
  int32_t file = MakeFile();
  int32_t recent = 0, deeper = 0;
  CreateMenu_ModMenus(recent, "Recent");
  AppendItem_ModMenus(recent, "one.dat");
  CreateMenu_ModMenus(deeper, "Deeper");
  // Recent hangs off File item 2, Deeper off Recent item 1, and File off Deeper, closing a loop.
  AttachMenu_ModMenus(recent, file, 2);
  AttachMenu_ModMenus(deeper, recent, 1);
  AttachMenu_ModMenus(file, deeper, 1);  // a cycle must not hang the deletion
  EXPECT_TRUE(IsHiarchical_ModMenus(file, 2));
  EXPECT_EQ(ItemSubmenu_PMenu(Info_ModMenus[file].systemMenu, 2), recent);
  // An item that opens a submenu takes no command key, so 0 is read back.
  SetCommandKey_ModMenus(file, 2, 'R');  // not for an item with a submenu
  EXPECT_EQ(GetCommandKey_ModMenus(file, 2), 0);
  AdjustMenus_ModMenus(false);
  EXPECT_TRUE(GetItemEnabled_ModMenus(file, 2));  // it has the empty procedure
  int32_t sub = recent;
  // Deleting Recent empties it and Deeper below it, unhooks File item 2 and removes Recent's
  // system menu, while File itself survives despite the loop.
  DeleteMenu_ModMenus(recent);
  EXPECT_EQ(recent, 0);
  EXPECT_EQ(CountItems_ModMenus(sub), 0);
  EXPECT_EQ(CountItems_ModMenus(deeper), 0);
  EXPECT_FALSE(IsHiarchical_ModMenus(file, 2));
  EXPECT_EQ(ItemSubmenu_PMenu(Info_ModMenus[file].systemMenu, 2), 0);
  EXPECT_EQ(GetMenu_PMenu(int16_t(sub)), nullptr);
  // Deleting File frees entry 2, so the next menu created takes 2 again.
  DeleteMenu_ModMenus(file);
  EXPECT_FALSE(InMenuBar_PMenu(2));
  int32_t again = 0;
  CreateMenu_ModMenus(again, "Again");
  EXPECT_EQ(again, 2);
}

TEST_F(ModMenusTest, TerminalHandsMenuClicksAndKeysToTheMenus) {
  ASSERT_NE(MenuClick_ANSITerm, nullptr);
  ASSERT_NE(MenuKey_ANSITerm, nullptr);
  int32_t file = MakeFile();
  SetCommandKey_ModMenus(file, 1, 'N');
  AdjustMenus_ModMenus(true);
  // The lowercase key matches the item whose command key is N.
  MenuKey_ANSITerm('n');
  EXPECT_EQ(ran, (std::vector<std::string>{"A"}));
  EXPECT_EQ(HilitedMenu_PMenu(), 0);
  // A press on the title and a release over item 3 are queued; MenuClick_ANSITerm follows them to
  // choose Save As..., which runs RunC.
  PostMouseDown_PEvents(Centre(TitleRect_PMenu(int16_t(file))));
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(int16_t(file), 3)));
  PEvent e;
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  MenuClick_ANSITerm(e.where);
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(SelectedItem_ModMenus, 3);
  // The macro recorder stores the selection as "@", the menu's name and
  // the item.
  DialogRecord d{};
  d.open = true;
  MacroItem record{};
  // Item -2 of an open dialog stores the last menu selection as a macro step.
  StoreItemValue_ModDialogTools(&d, -2, record, false);
  EXPECT_STREQ(record.target, "@");
  EXPECT_STREQ(record.text, "File");
  EXPECT_EQ(record.menu, file);
  EXPECT_EQ(record.value.longInt, 3);
  // A click that chooses nothing clears the selection.
  PostClick_PEvents(PPoint{900, 10});
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  MenuClick_ANSITerm(e.where);
  EXPECT_EQ(SelectedMenu_ModMenus, 0);
}

TEST_F(ModMenusTest, AboutItemShowsTheProgramName) {
  int32_t help = 0;
  CreateMenu_ModMenus(help, "Info");
  AppendAbout_ModMenus(help, "Galvora");
  EXPECT_EQ(ItemText(help, 1), "About Galvora");
  EXPECT_EQ(ItemName(help, 1), "About");
  AdjustMenus_ModMenus(false);
  EXPECT_TRUE(GetItemEnabled_ModMenus(help, 1));
  EXPECT_EQ(CreateHelpMenuWithAboutAsOnlyItem_ModMenus(), 0);
}

// ---- the tone switch ------------------------------------------------------------------

int starts = 0, offs = 0;
// Counts device starts once Redirect_ModSound installs it, so the test can tell whether a start
// reached the device.
bool DeviceStart(double, double) {
  ++starts;
  return true;
}
// Counts device stops, to show Reset_ModSound stops a sounding tone and a later Off does not stop
// it again.
void DeviceOff() { ++offs; }
bool DeviceOn() { return true; }

// A zero frequency reports success without starting the device; 440 starts it once; Reset stops
// it; Off after that calls nothing.
TEST(ModSoundTest, ToneStartsOnlyForAPositiveFrequencyAndResetSilences) {
  InitModule_ModSound();
  Reset_ModSound();
  EXPECT_FALSE(Start_ModSound(440, 1.0));  // the built-in start does nothing
  EXPECT_FALSE(IsOn_ModSound());
  Redirect_ModSound(DeviceStart, DeviceOff, DeviceOn);
  starts = offs = 0;
  EXPECT_TRUE(Start_ModSound(0, 1.0));
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(Start_ModSound(440, 0.5));
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(IsOn_ModSound());
  Reset_ModSound();
  EXPECT_EQ(offs, 1);
  EXPECT_FALSE(IsOn_ModSound());
  Off_ModSound();
  EXPECT_EQ(offs, 1);
}

}  // namespace
