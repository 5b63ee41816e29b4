// The pop-up menu of a list item: marks, previews, choices, check entries,
// cancelling, command keys; and the timer that keeps the global filter
// running while any menu is open.
#include "dialogs/ModDialogPopup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "core/OSLayer.h"
#include "dialogs/ModMenus.h"
#include "platform/PClock.h"
#include "platform/PMenu.h"

namespace {

int filterCalls = 0;
std::vector<bool> filterWaits;
std::vector<uint8_t> executeModes;  // selection mode at each execution
std::vector<int32_t> loops;
std::vector<int32_t> recorded;
std::function<void(PMenu*)> onOpen;  // runs while the menu is open
std::function<void()> inFilter;
MenuEventProc_PMenu popupHandler = nullptr;

void CountingFilter(Terminal*, DialogRecord*, uint8_t& kind, uint8_t&, uint8_t&, bool wait) {
  EXPECT_EQ(kind, Idle_KeyKind);
  ++filterCalls;
  filterWaits.push_back(wait);
  if (inFilter) inFilter();
}

// Stands for the window system: hands every menu event to the pop-up
// module, then runs the test's script while the menu is open.
void ScriptedMenuEvent(int32_t kind, PMenu* menu, int16_t item) {
  popupHandler(kind, menu, item);
  if (kind == MenuOpening_PMenu && onOpen) {
    auto script = onOpen;
    onOpen = nullptr;  // submenus and nested openings run no script
    script(menu);
  }
}

// The user holds the menu open for the seconds: the window system's
// tracking wait passes every 10 ms.
void Hold(double seconds) {
  for (int k = 0; k < int(seconds * 100 + 0.5); ++k) {
    AdvanceFakeClock(0.01);
    TrackingIdle_PEvents();
  }
}

class ModDialogPopupTest : public DrawingFixture {
 protected:
  void SetUp() override {
    Now_PClock = ElapsedSeconds;
    Sleep_PClock = Mach_Sleep;
    InstallFakeClock(100.0, 1.0e9);
    DrawingFixture::SetUp();
    InitModule_ModDialogPopup();
    InitModule_ModMenus();
    popupHandler = MenuEvent_PMenu;
    ASSERT_NE(popupHandler, nullptr);
    MenuEvent_PMenu = ScriptedMenuEvent;
    savedFilter = UserEventFilter_ModDialogTools;
    UserEventFilter_ModDialogTools = CountingFilter;
    savedRecorder = RecordProc_ModDialogTools;
    RecordProc_ModDialogTools = [](DialogRecord*, int32_t i) { recorded.push_back(i); };
    filterCalls = 0;
    filterWaits.clear();
    executeModes.clear();
    loops.clear();
    recorded.clear();
    onOpen = nullptr;
    inFilter = nullptr;
    gInBackground_MacEnv = false;
    WarpPointer_PEvents(PPoint{5, 740});  // off every menu
  }

  void TearDown() override {
    MenuEvent_PMenu = popupHandler;
    MenuEvent_PMenu(MenuClosed_PMenu, nullptr, 0);  // no timer left behind
    UserEventFilter_ModDialogTools = savedFilter;
    RecordProc_ModDialogTools = savedRecorder;
    onOpen = nullptr;
    inFilter = nullptr;
    DrawingFixture::TearDown();
    RemoveFakeClock();
  }

  // List item 2 with the entries; the variable holds index.
  void MakeList(std::vector<std::string> entries, uint8_t index) {
    Define(2, List_ItemKind, "", 20, 20, 120, 20);
    CreateMenuList_ModDialogUt(dialog, 2, " ms");
    for (const std::string& e : entries) AddListItem_ModDialogUt(dialog, 2, StrIn::C(e.c_str()));
    Open();
    FillProcField_ModDialogUt(dialog, 2, &variable, [] { executeModes.push_back(ActiveSelectionMode_ModDialogTools); },
                              nullptr);
    Item(2).loopProc = [](int32_t i) { loops.push_back(i); };
    variable = index;
  }

  // A click on the list: the pop-up runs as item execution starts it.
  void Click() {
    ActiveKey_ModDialogTools = Mouse_KeyKind;
    PopupMenu_ModDialogPopup(2);
    ActiveKey_ModDialogTools = 0;
  }

  // The global centre of entry `entry` of the open pop-up menu.
  PPoint EntryPoint(PMenu* menu, int16_t entry) {
    int32_t h = 0, v = 0;
    const DialogItem& it = Item(2);
    LocalToGlobal_ModDialogTools(&dialog, it.rect.left, it.rect.top + it.textBaseline - 12, h, v);
    PRect r = PopUpItemRect_PMenu(menu, v, h, int16_t(variable + 1), entry);
    return PPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The user releases the button over the entry.
  void ChooseOnOpen(int16_t entry) {
    onOpen = [this, entry](PMenu* m) { WarpPointer_PEvents(EntryPoint(m, entry)); };
  }

  uint8_t variable = 0;
  EventFilterProc savedFilter = nullptr;
  RecordProc savedRecorder = nullptr;
};

TEST_F(ModDialogPopupTest, AMenuHeldOpenForOneSecondCallsTheFilterNineteenTimes) {
  MakeList({"First", "Second", "Third"}, 1);
  onOpen = [](PMenu*) { Hold(1.0); };
  Click();
  // First after 0.1 s, then every 0.05 s: 0.10, 0.15, ... 1.00.
  EXPECT_EQ(filterCalls, 19);
  for (bool wait : filterWaits) EXPECT_FALSE(wait);
  EXPECT_EQ(gTimerUPP_4, nullptr);
  EXPECT_EQ(gEventLoopTimer_3, nullptr);
  EXPECT_EQ(MenuHookItem_ModDialogTools, 0);
}

TEST_F(ModDialogPopupTest, TheMenuBarTimerIsInstalledOnceAndRemovedByAnyClose) {
  MakeList({"First"}, 0);
  popupHandler(MenuOpening_PMenu, nullptr, 0);
  MenuTimer* timer = gEventLoopTimer_3;
  ASSERT_NE(timer, nullptr);
  Hold(0.07);
  popupHandler(MenuOpening_PMenu, nullptr, 0);  // a submenu opens
  EXPECT_EQ(gEventLoopTimer_3, timer);
  Hold(0.03);  // 0.1 s after the first opening
  EXPECT_EQ(filterCalls, 1);
  popupHandler(MenuClosed_PMenu, nullptr, 0);  // the submenu closes
  EXPECT_EQ(gTimerUPP_4, nullptr);
  Hold(0.5);
  EXPECT_EQ(filterCalls, 1);

  // A menu of the menu bar runs the same timer while it is held.
  ASSERT_TRUE(NewMenuBar_PMenu(129, "Galvora"));
  PMenu* tools = NewMenu_PMenu(7, "Tools");
  AppendItem_PMenu(tools, "Go");
  InsertMenu_PMenu(tools, 0);
  onOpen = [](PMenu*) { Hold(0.2); };
  PRect title = TitleRect_PMenu(7);
  PostMouseDown_PEvents(PPoint{(title.left + title.right) / 2, (title.top + title.bottom) / 2});
  PostMouseUp_PEvents(PPoint{5, 740});
  PEvent e;
  ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e));
  MenuSelect_PMenu(e.where);
  EXPECT_EQ(filterCalls, 1 + 3);  // 0.10, 0.15, 0.20
  EXPECT_EQ(gTimerUPP_4, nullptr);
  DisposeMenu_PMenu(tools);
}

TEST_F(ModDialogPopupTest, TheTimerNeverNestsAndWaitsWhileAMenuCommandRuns) {
  MakeList({"First"}, 0);
  popupHandler(MenuOpening_PMenu, nullptr, 0);
  // A filter that waits in a tracking loop of its own.
  inFilter = [] {
    EXPECT_TRUE(InTimerProc_5);
    AdvanceFakeClock(0.2);
    TrackingIdle_PEvents();
  };
  Hold(0.1);
  EXPECT_EQ(filterCalls, 1);
  EXPECT_FALSE(InTimerProc_5);
  inFilter = nullptr;

  static int32_t menu;
  CreateMenu_ModMenus(menu, "Tools");
  AppendItem_ModMenus(menu, "Go");
  SetItemProc_ModMenus(menu, 1, [] { Hold(0.5); });
  AppendMenu_ModMenus(menu);
  filterCalls = 0;
  ExecuteMenuProc_ModMenus(menu, 1);
  EXPECT_EQ(filterCalls, 0);
  DeleteMenu_ModMenus(menu);
  ClearMenuProcs_ModMenus();
}

TEST_F(ModDialogPopupTest, MarksShowTheSelectionAndTheCheckSet) {
  struct Case {
    int16_t firstChecked;
    uint8_t firstMarkable;
    uint8_t index;
    uint16_t set;
    std::vector<bool> marked;  // entries 1..7
  };
  const Case cases[] = {
      {0, 0, 2, 0, {false, false, true, false, false, false, false}},
      {5, 0, 1, 0x5, {false, true, false, false, true, false, true}},
      {5, 2, 1, 0x2, {false, false, false, false, false, true, false}},  // before the first markable index
      {3, 0, 3, 0x0, {false, false, false, false, false, false, false}},  // a check entry is no choice
  };
  MakeList({"A", "B", "C", "D", "E", "F", "G"}, 0);
  for (const Case& c : cases) {
    ListPart& l = Item(2).part.list;
    l.firstChecked = c.firstChecked;
    l.spare = c.firstMarkable;
    *l.checkSet = c.set;
    variable = c.index;
    std::vector<bool> seen;
    onOpen = [&seen](PMenu* m) {
      for (int16_t k = 1; k <= 7; ++k) seen.push_back(IsItemChecked_PMenu(m, k));
    };
    Click();
    EXPECT_EQ(seen, c.marked) << c.firstChecked << " " << int(c.index);
    EXPECT_EQ(variable, c.index);  // nothing chosen
    EXPECT_EQ(*l.checkSet, c.set);
  }
}

TEST_F(ModDialogPopupTest, ChoosingAnEntrySelectsItAndExecutesOnlyAChange) {
  MakeList({"First", "Second", "Third"}, 0);
  ChooseOnOpen(3);
  Click();
  EXPECT_EQ(variable, 2);
  EXPECT_STREQ(Item(2).text, "Third ms");
  // The preview when the mouse reached the entry, then the choice.
  EXPECT_EQ(executeModes, (std::vector<uint8_t>{1, 3}));
  EXPECT_EQ(recorded, (std::vector<int32_t>{2}));

  // The entry already selected: only the preview executes...
  executeModes.clear();
  ChooseOnOpen(3);
  Click();
  EXPECT_EQ(variable, 2);
  EXPECT_EQ(executeModes, (std::vector<uint8_t>{1}));
  // ...unless the item is immediate.
  executeModes.clear();
  Item(2).immediate = true;
  ChooseOnOpen(3);
  Click();
  EXPECT_EQ(executeModes, (std::vector<uint8_t>{1, 3}));
  // Each preview step also ran the item's loop procedure and the filter.
  EXPECT_EQ(loops, (std::vector<int32_t>{2, 2, 2}));
  EXPECT_EQ(filterCalls, 3);
}

TEST_F(ModDialogPopupTest, CancellingRestoresTheIndexAndSetAndExecutesOnceMore) {
  MakeList({"First", "Second", "Third", "Fourth", "Check A", "Check B"}, 1);
  ListPart& l = Item(2).part.list;
  l.firstChecked = 5;
  *l.checkSet = 0x1;
  // Previews of entries 3 and 4; the client's preview also touches the set.
  FillProcField_ModDialogUt(dialog, 2, &variable, [] {
    executeModes.push_back(ActiveSelectionMode_ModDialogTools);
    DialogItem* it = DialogPtr_ModDialog->items[2];
    *it->part.list.checkSet ^= 0x2;
  }, nullptr);
  Item(2).loopProc = [](int32_t i) { loops.push_back(i); };
  onOpen = [this](PMenu* m) {
    popupHandler(MenuTargetItem_PMenu, m, 3);
    EXPECT_EQ(variable, 2);
    EXPECT_STREQ(Item(2).text, "Third ms");
    popupHandler(MenuTargetItem_PMenu, m, 4);
    EXPECT_EQ(variable, 3);
  };
  Click();
  EXPECT_EQ(variable, 1);
  EXPECT_EQ(*l.checkSet, 0x1 ^ 0x2);  // the cancel's own execution toggled it once more
  EXPECT_STREQ(Item(2).text, "Second ms");
  EXPECT_EQ(executeModes, (std::vector<uint8_t>{1, 1, 2}));
  EXPECT_EQ(recorded, (std::vector<int32_t>{2}));
}

TEST_F(ModDialogPopupTest, ACheckEntryTogglesItsBitAndKeepsTheSelection) {
  MakeList({"A", "B", "C", "D", "E", "F", "G", "H"}, 1);
  ListPart& l = Item(2).part.list;
  l.firstChecked = 5;
  *l.checkSet = 0x1;
  ChooseOnOpen(7);
  Click();
  EXPECT_EQ(*l.checkSet, 0x5);  // bit 2
  EXPECT_EQ(variable, 1);
  ASSERT_FALSE(executeModes.empty());
  EXPECT_EQ(executeModes.back(), 3);
}

TEST_F(ModDialogPopupTest, DisabledEntriesAndSeparatorsAreNotPreviewedButLoop) {
  MakeList({"First", "-", "Third"}, 0);
  EnableItemInList_ModDialogUt(dialog, 2, 3, false);
  GetPopupText_ModDialogIcons(2);
  onOpen = [this](PMenu* m) {
    popupHandler(MenuTargetItem_PMenu, m, 2);
    popupHandler(MenuTargetItem_PMenu, m, 3);
  };
  Click();
  EXPECT_EQ(variable, 0);
  EXPECT_STREQ(Item(2).text, "First ms");
  EXPECT_EQ(loops, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(filterCalls, 2);
  EXPECT_EQ(executeModes, (std::vector<uint8_t>{2}));  // the cancel only
}

TEST_F(ModDialogPopupTest, WithoutAClickInFrontNoMenuIsShownAndTheItemExecutes) {
  MakeList({"First", "Second"}, 1);
  bool opened = false;
  onOpen = [&opened](PMenu*) { opened = true; };
  // A command key stepped the list; the variable was set by the caller.
  ActiveKey_ModDialogTools = Character_KeyKind;
  PopupMenu_ModDialogPopup(2);
  // A click while the program is in the background.
  gInBackground_MacEnv = true;
  ActiveKey_ModDialogTools = Mouse_KeyKind;
  PopupMenu_ModDialogPopup(2);
  gInBackground_MacEnv = false;
  EXPECT_FALSE(opened);
  EXPECT_FALSE(dialog.inFront);
  EXPECT_EQ(executeModes, (std::vector<uint8_t>{3, 3}));
  EXPECT_EQ(recorded, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(variable, 1);

  // A list without a menu ignores the click altogether.
  executeModes.clear();
  recorded.clear();
  DisposeListMenu_ModDialogUt(Item(2).part.list.menu);
  Click();
  EXPECT_TRUE(executeModes.empty());
  EXPECT_TRUE(recorded.empty());
}

}  // namespace
