#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PScreen.h"

namespace {

PPoint Centre(const PRect& r) { return PPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

struct MenuEvent {
  int32_t kind;
  int16_t menu;
  int16_t item;
};
std::vector<MenuEvent> events;
void RecordEvent(int32_t kind, PMenu* menu, int16_t item) { events.push_back({kind, MenuID_PMenu(menu), item}); }

class PMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    SetAppMenuHasQuit_PMenu(false);
    ASSERT_TRUE(NewMenuBar_PMenu(129, "Galvora"));
    file = NewMenu_PMenu(2, "File");
    AppendItem_PMenu(file, "New");
    AppendItem_PMenu(file, "Open...");
    AppendSeparator_PMenu(file);
    AppendItem_PMenu(file, "Recent");
    AppendItem_PMenu(file, "Close");
    InsertMenu_PMenu(file, 0);
    edit = NewMenu_PMenu(3, "Edit");
    AppendItem_PMenu(edit, "Copy");
    SetItemKey_PMenu(edit, 1, 'c');
    AppendItem_PMenu(edit, "Paste");
    SetItemKey_PMenu(edit, 2, 'V');
    InsertMenu_PMenu(edit, 0);
    recent = NewMenu_PMenu(4, "Recent");
    AppendItem_PMenu(recent, "one.dat");
    AppendItem_PMenu(recent, "two.dat");
    InsertMenu_PMenu(recent, Hierarchical_PMenu);
    SetItemSubmenu_PMenu(file, 4, 4);
    DrawMenuBar_PMenu();
    events.clear();
    MenuEvent_PMenu = RecordEvent;
  }
  void TearDown() override {
    MenuEvent_PMenu = nullptr;
    SetAppMenuHasQuit_PMenu(false);
    NewMenuBar_PMenu(129, "Galvora");
    ClearQueue_PEvents();
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    Shutdown_PBackend();
  }

  // Takes the queued mouse-down as the event reader would and tracks it.
  int32_t Select() {
    PEvent e;
    EXPECT_TRUE(GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e));
    return MenuSelect_PMenu(e.where);
  }

  PMenu* file = nullptr;
  PMenu* edit = nullptr;
  PMenu* recent = nullptr;
};

TEST_F(PMenuTest, BarShowsTitlesLeftToRightWithTheHelpMenuLast) {
  PMenu* help = HelpMenu_PMenu();
  PMenu* late = NewMenu_PMenu(5, "Window");
  InsertMenu_PMenu(late, 0);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawMenuBar_PMenu();
  std::vector<std::string> texts = LoggedTexts_PDraw();
  EXPECT_EQ(texts, (std::vector<std::string>{"Galvora", "File", "Edit", "Window", "Help"}));
  EXPECT_EQ(Log_PDraw().back().port, "menubar");
  int32_t left = 0;
  for (int16_t id : {AppMenuID_PMenu, int16_t(2), int16_t(3), int16_t(5), HelpMenuID_PMenu}) {
    PRect r = TitleRect_PMenu(id);
    EXPECT_GT(r.right, r.left) << id;
    EXPECT_GE(r.left, left) << id;
    left = r.right;
  }
  EXPECT_EQ(MenuID_PMenu(help), HelpMenuID_PMenu);
  EXPECT_TRUE(EmptyRect_PTypes(TitleRect_PMenu(4)));  // a submenu has no title in the bar
  EXPECT_FALSE(NewMenuBar_PMenu(130, "Galvora"));
  EXPECT_FALSE(InMenuBar_PMenu(AppMenuID_PMenu));
}

TEST_F(PMenuTest, DraggingDownTheMenuChoosesTheItemUnderTheRelease) {
  PPoint title = Centre(TitleRect_PMenu(2));
  PostMouseDown_PEvents(title);
  PostMouseMove_PEvents(Centre(DropItemRect_PMenu(2, 1)));
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(2, 2)));
  EXPECT_EQ(Select(), (2 << 16) | 2);
  EXPECT_EQ(HilitedMenu_PMenu(), 2);  // the caller takes the highlight off
  EXPECT_EQ(QueueLength_PEvents(), 0);
  EXPECT_FALSE(Button_PEvents());

  struct Case {
    PPoint release;
    const char* what;
  } cases[] = {
      {Centre(DropItemRect_PMenu(2, 3)), "separator"},
      {Centre(DropItemRect_PMenu(2, 4)), "item with a submenu"},
      {PPoint{900, 600}, "off every menu"},
  };
  for (const Case& c : cases) {
    HiliteMenu_PMenu(0);
    PostMouseDown_PEvents(title);
    PostMouseUp_PEvents(c.release);
    EXPECT_EQ(Select(), 0) << c.what;
    EXPECT_EQ(HilitedMenu_PMenu(), 0) << c.what;
  }
  EnableItem_PMenu(file, 2, false);
  PostMouseDown_PEvents(title);
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(2, 2)));
  EXPECT_EQ(Select(), 0) << "disabled item";
  EnableItem_PMenu(file, 2, true);
  EnableItem_PMenu(file, 0, false);
  PostMouseDown_PEvents(title);
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(2, 2)));
  EXPECT_EQ(Select(), 0) << "disabled menu";
}

TEST_F(PMenuTest, SubmenuOpensBesideItsItemAndReportsItsChoice) {
  PRect parent = DropItemRect_PMenu(2, 4);
  PRect sub = DropFrame_PMenu(4);
  EXPECT_GT(sub.left, DropFrame_PMenu(2).left);
  EXPECT_EQ(sub.top, parent.top - 1);
  PostMouseDown_PEvents(Centre(TitleRect_PMenu(2)));
  PostMouseMove_PEvents(Centre(parent));
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(4, 2)));
  EXPECT_EQ(Select(), (4 << 16) | 2);
  EXPECT_EQ(HilitedMenu_PMenu(), 2);  // the bar title of the menu that holds it
  // Every menu that opened also closed; the items passed were reported.
  auto count = [](int32_t kind, int16_t menu) {
    return std::count_if(events.begin(), events.end(),
                         [&](const MenuEvent& e) { return e.kind == kind && e.menu == menu; });
  };
  EXPECT_EQ(count(MenuOpening_PMenu, 2), 1);
  EXPECT_EQ(count(MenuOpening_PMenu, 4), 1);
  EXPECT_EQ(count(MenuClosed_PMenu, 2), 1);
  EXPECT_EQ(count(MenuClosed_PMenu, 4), 1);
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const MenuEvent& e) {
    return e.kind == MenuTargetItem_PMenu && e.menu == 4 && e.item == 2;
  }));
}

TEST_F(PMenuTest, OpenMenuIsDrawnAboveTheWindowsAndGoneAfterwards) {
  PRect frame = DropFrame_PMenu(2);
  PWindow* w = NewWindow_PScreen(InsetRect_PTypes(frame, -20, -20), "Under", true, PlainBox_PScreen, true, false,
                                 nullptr);
  SetPort_PDraw(GetWindowPort_PScreen(w));
  RGBForeColor_PDraw(RGBColour{0, 0, 0xFFFF});
  PaintRect_PDraw(GetPortBounds_PDraw(GetWindowPort_PScreen(w)));
  PRect item = DropItemRect_PMenu(2, 1);
  PPoint inside{item.right - 3, item.top + 1};  // the menu's white ground, no text
  static RGBColour seen;
  static PPoint probe;
  probe = inside;
  MenuEvent_PMenu = [](int32_t kind, PMenu*, int16_t) {
    if (kind == MenuTargetItem_PMenu) seen = GetScreenPixel_PScreen(probe.h, probe.v);
  };
  PostMouseDown_PEvents(Centre(TitleRect_PMenu(2)));
  PostMouseMove_PEvents(Centre(DropItemRect_PMenu(2, 2)));
  PostMouseUp_PEvents(PPoint{1000, 700});
  Select();
  EXPECT_EQ(seen, (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(GetScreenPixel_PScreen(inside.h, inside.v), (RGBColour{0, 0, 0xFFFF}));
  DisposeWindow_PScreen(w);
}

TEST_F(PMenuTest, ReleaseOnTheTitleKeepsTheMenuOpenForTheNextClick) {
  PPoint title = Centre(TitleRect_PMenu(3));
  PostClick_PEvents(title);
  PostClick_PEvents(Centre(DropItemRect_PMenu(3, 2)));
  EXPECT_EQ(Select(), (3 << 16) | 2);
  // Without a further click (headless) the menu closes with no choice.
  PostClick_PEvents(title);
  EXPECT_EQ(Select(), 0);
  EXPECT_EQ(HilitedMenu_PMenu(), 0);
  // A key closes it.
  PostClick_PEvents(title);
  PostKey_PEvents('x');
  PostClick_PEvents(Centre(DropItemRect_PMenu(3, 2)));
  EXPECT_EQ(Select(), 0);
}

TEST_F(PMenuTest, CommandKeysFindEnabledItemsInEitherCase) {
  EXPECT_EQ(MenuKey_PMenu('C'), (3 << 16) | 1);
  EXPECT_EQ(HilitedMenu_PMenu(), 3);
  HiliteMenu_PMenu(0);
  EXPECT_EQ(MenuKey_PMenu('v'), (3 << 16) | 2);
  EXPECT_EQ(MenuKey_PMenu('z'), 0);
  EXPECT_EQ(MenuKey_PMenu(0), 0);
  SetItemKey_PMenu(recent, 1, 'R');
  HiliteMenu_PMenu(0);
  EXPECT_EQ(MenuKey_PMenu('r'), (4 << 16) | 1);
  EXPECT_EQ(HilitedMenu_PMenu(), 2);  // the submenu's bar menu
  EnableItem_PMenu(edit, 1, false);
  EXPECT_EQ(MenuKey_PMenu('c'), 0);
  EnableItem_PMenu(edit, 0, false);
  EXPECT_EQ(MenuKey_PMenu('v'), 0);
}

TEST_F(PMenuTest, PopUpPlacesTheCurrentItemAtThePointAndStaysOnScreen) {
  PMenu* list = NewMenu_PMenu(200, "");
  for (const char* t : {"1 ms", "2 ms", "5 ms", "10 ms", "20 ms"}) AppendItem_PMenu(list, t);
  PRect third = PopUpItemRect_PMenu(list, 300, 200, 3, 3);
  EXPECT_EQ(third.top, 300);
  EXPECT_EQ(third.left, 200);
  // Near the top and bottom it is moved onto the screen, below the bar.
  EXPECT_GE(PopUpFrame_PMenu(list, 30, 200, 5).top, kMenuBarHeight_PScreen);
  EXPECT_LE(PopUpFrame_PMenu(list, 760, 200, 1).bottom, 768);
  EXPECT_LE(PopUpFrame_PMenu(list, 300, 1020, 1).right, 1024);

  PostMouseDown_PEvents(Centre(third));
  PostMouseUp_PEvents(Centre(PopUpItemRect_PMenu(list, 300, 200, 3, 4)));
  PEvent e;
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  EXPECT_EQ(PopUpMenuSelect_PMenu(list, 300, 200, 3), (200 << 16) | 4);
  PostMouseDown_PEvents(Centre(third));
  PostMouseUp_PEvents(PPoint{10, 700});
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  EXPECT_EQ(PopUpMenuSelect_PMenu(list, 300, 200, 3), 0);
  EXPECT_EQ(HilitedMenu_PMenu(), 0);
  DisposeMenu_PMenu(list);
  EXPECT_EQ(list, nullptr);
}

// A click on a pop-up (released soon where it was pressed) leaves it open
// until the next click, which chooses the entry it lands on; a click off
// the menu or Escape chooses nothing, Return the entry under the pointer.
// Pressed, dragged and released, or held past the double-click time, the
// release chooses. What the menu took is gone from the queue.
TEST_F(PMenuTest, AClickLeavesAPopUpOpenUntilTheNextClick) {
  PMenu* list = NewMenu_PMenu(200, "");
  for (const char* t : {"1 ms", "2 ms", "5 ms", "10 ms", "20 ms"}) AppendItem_PMenu(list, t);
  const PPoint third = Centre(PopUpItemRect_PMenu(list, 300, 200, 3, 3));
  const PPoint fifth = Centre(PopUpItemRect_PMenu(list, 300, 200, 3, 5));
  const PPoint offMenu{10, 700};
  auto releaseAt = [](PPoint where, uint32_t ticksLater) {
    PEvent up;
    up.what = MouseUp_PEvents;
    up.where = where;
    up.modifiers = BtnState_PEvents;
    up.when = TickCount_PClock() + ticksLater;
    PostEvent_PEvents(up);
  };
  const struct {
    const char* gesture;
    std::function<void()> post;
    int32_t choice;
  } cases[] = {
      {"click", [&] { PostClick_PEvents(third); }, 0},
      {"click, click on an entry", [&] { PostClick_PEvents(third); PostClick_PEvents(fifth); }, (200 << 16) | 5},
      {"click, Escape", [&] { PostClick_PEvents(third); PostKey_PEvents(27); }, 0},
      {"click, click off the menu", [&] { PostClick_PEvents(third); PostClick_PEvents(offMenu); }, 0},
      {"click, Return", [&] { PostClick_PEvents(third); PostKey_PEvents(13); }, (200 << 16) | 3},
      {"click moving within the entry",
       [&] {
         PostMouseDown_PEvents(third);
         PostMouseMove_PEvents(PPoint{third.h + 2, third.v + 1});
         PostMouseUp_PEvents(PPoint{third.h + 2, third.v + 1});
       },
       0},
      {"press, drag, release",
       [&] {
         PostMouseDown_PEvents(third);
         PostMouseMove_PEvents(fifth);
         PostMouseUp_PEvents(fifth);
       },
       (200 << 16) | 5},
      {"held past the double-click time",
       [&] {
         PostMouseDown_PEvents(third);
         releaseAt(third, DoubleClickTicks_PEvents() + 1);
       },
       (200 << 16) | 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gesture);
    c.post();
    PEvent e;
    ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e));
    EXPECT_EQ(PopUpMenuSelect_PMenu(list, 300, 200, 3), c.choice);
    EXPECT_FALSE(GetNextEvent_PEvents(EveryEvent_PEvents & ~Mask_PEvents(KeyUp_PEvents), e)) << e.what;
    EXPECT_FALSE(Button_PEvents());
    ClearQueue_PEvents();
  }
  DisposeMenu_PMenu(list);
}

// Keys pressed while a pop-up is held belong to it: Escape (or the command
// key with '.') closes it without a choice, any other key is dropped and
// the release chooses. Either way the next menu choice is taken.
TEST_F(PMenuTest, KeysWhileAPopUpIsHeldNeitherFreezeItNorReachTheWindows) {
  PMenu* list = NewMenu_PMenu(200, "");
  for (const char* t : {"1 nA", "10 nA", "100 nA", "1 uA"}) AppendItem_PMenu(list, t);
  const struct {
    uint8_t ch;
    uint16_t modifiers;
    int32_t choice;
  } cases[] = {{27, 0, 0}, {'.', CmdKey_PEvents, 0}, {'x', 0, (200 << 16) | 4}, {13, 0, (200 << 16) | 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.ch));
    PostMouseDown_PEvents(Centre(PopUpItemRect_PMenu(list, 300, 200, 2, 2)));
    PostKey_PEvents(c.ch, 0, c.modifiers);
    PostWheel_PEvents(Centre(PopUpItemRect_PMenu(list, 300, 200, 2, 3)), 1);
    PostMouseUp_PEvents(Centre(PopUpItemRect_PMenu(list, 300, 200, 2, 4)));
    PEvent e;
    ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e));
    EXPECT_EQ(PopUpMenuSelect_PMenu(list, 300, 200, 2), c.choice);
    // What is left (the release after a cancel) is the event loop's; no key.
    while (GetNextEvent_PEvents(EveryEvent_PEvents & ~Mask_PEvents(KeyUp_PEvents), e))
      EXPECT_NE(e.what, KeyDown_PEvents);
    EXPECT_FALSE(StillDown_PEvents());
    PostMouseDown_PEvents(Centre(TitleRect_PMenu(3)));
    PostMouseUp_PEvents(Centre(DropItemRect_PMenu(3, 2)));
    EXPECT_EQ(Select(), (3 << 16) | 2);
  }
  DisposeMenu_PMenu(list);
}

TEST_F(PMenuTest, ApplicationMenuQuitPostsAQuitEventUnlessDisabled) {
  SetAppMenuHasQuit_PMenu(true);
  NewMenuBar_PMenu(129, "Galvora");
  ASSERT_TRUE(AppMenuHasQuit_PMenu());
  PMenu* app = GetMenu_PMenu(AppMenuID_PMenu);
  ASSERT_EQ(CountItems_PMenu(app), 3);
  EXPECT_EQ(ItemText_PMenu(app, 1), "About Galvora");
  PostMouseDown_PEvents(Centre(TitleRect_PMenu(AppMenuID_PMenu)));
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(AppMenuID_PMenu, 3)));
  EXPECT_EQ(Select(), 0);
  PEvent e;
  ASSERT_TRUE(GetNextEvent_PEvents(EveryEvent_PEvents, e));
  EXPECT_EQ(e.what, HighLevelEvent_PEvents);
  EXPECT_EQ(e.message, QuitMessage_PEvents);
  EXPECT_EQ(MenuKey_PMenu('q'), 0);
  EXPECT_EQ(QueueLength_PEvents(), 1);
  ClearQueue_PEvents();
  EnableQuitCommand_PMenu(false);
  EXPECT_FALSE(QuitCommandEnabled_PMenu());
  EXPECT_EQ(MenuKey_PMenu('q'), 0);
  EXPECT_EQ(QueueLength_PEvents(), 0);
  // About is an ordinary choice of menu 1.
  PostMouseDown_PEvents(Centre(TitleRect_PMenu(AppMenuID_PMenu)));
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(AppMenuID_PMenu, 1)));
  EXPECT_EQ(Select(), (1 << 16) | 1);
}

TEST_F(PMenuTest, ItemsKeepTheirStateWhenEarlierOnesAreDeleted) {
  CheckItem_PMenu(file, 5, true);
  SetItemKey_PMenu(file, 5, 'W');
  DeleteItem_PMenu(file, 1);
  EXPECT_EQ(CountItems_PMenu(file), 4);
  EXPECT_EQ(ItemText_PMenu(file, 4), "Close");
  EXPECT_TRUE(IsItemChecked_PMenu(file, 4));
  EXPECT_EQ(ItemKey_PMenu(file, 4), 'W');
  EXPECT_EQ(ItemSubmenu_PMenu(file, 3), 4);
  EXPECT_TRUE(IsSeparator_PMenu(file, 2));
  EnableItem_PMenu(file, 2, true);
  EXPECT_FALSE(IsItemEnabled_PMenu(file, 2));  // a separator is never enabled
  DeleteItem_PMenu(file, 9);                   // no such item
  EXPECT_EQ(CountItems_PMenu(file), 4);
  EXPECT_EQ(ItemText_PMenu(file, 9), "");
}

// A pop-up of 500 entries is cut to the screen and scrolls: the entries out
// of sight cannot be chosen, the wheel turned over it brings them up, the
// pointer on the arrow band at its end moves it by an entry, and a turn
// past its end stops at the last entry.
TEST_F(PMenuTest, APopUpTallerThanTheScreenScrollsByWheelAndArrowBand) {
  PMenu* list = NewMenu_PMenu(201, "");
  for (int i = 1; i <= 500; ++i) AppendItem_PMenu(list, ("entry " + std::to_string(i)).c_str());
  const PRect frame = PopUpFrame_PMenu(list, 300, 200, 1);
  EXPECT_GE(frame.top, kMenuBarHeight_PScreen);
  EXPECT_LE(frame.bottom, 768);
  EXPECT_FALSE(EmptyRect_PTypes(PopUpItemRect_PMenu(list, 300, 200, 1, 1)));
  EXPECT_TRUE(EmptyRect_PTypes(PopUpItemRect_PMenu(list, 300, 200, 1, 100)));
  const PPoint inside{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
  const PPoint onDownBand{inside.h, frame.bottom - 5};
  PEvent e;
  auto choose = [&](const std::vector<int32_t>& wheel, PPoint release) {
    PostMouseDown_PEvents(Centre(PopUpItemRect_PMenu(list, 300, 200, 1, 1)));
    for (int32_t steps : wheel) PostWheel_PEvents(inside, steps);
    PostMouseUp_PEvents(release);
    GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
    return PopUpMenuSelect_PMenu(list, 300, 200, 1);
  };
  // Released in the middle, before and after 60 steps towards the user,
  // and after turning back by as much.
  const int32_t middle = choose({}, inside);
  ASSERT_NE(middle, 0);
  EXPECT_EQ(choose({-30, -30}, inside), middle + 60);
  EXPECT_EQ(choose({-60, 60}, inside), middle);
  // Released on the arrow band: the menu moves by an entry and stays open;
  // each click on the band moves it again, and a click on an entry chooses.
  EXPECT_EQ(choose({}, onDownBand), 0);
  PostMouseDown_PEvents(Centre(PopUpItemRect_PMenu(list, 300, 200, 1, 1)));
  PostMouseUp_PEvents(onDownBand);
  for (int i = 0; i < 5; ++i) PostClick_PEvents(onDownBand);
  PostClick_PEvents(inside);
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  EXPECT_EQ(PopUpMenuSelect_PMenu(list, 300, 200, 1), middle + 6);
  // A click off the menu closes it.
  PostMouseDown_PEvents(Centre(PopUpItemRect_PMenu(list, 300, 200, 1, 1)));
  PostMouseUp_PEvents(onDownBand);
  PostClick_PEvents(PPoint{5, 700});
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  EXPECT_EQ(PopUpMenuSelect_PMenu(list, 300, 200, 1), 0);
  ClearQueue_PEvents();
  // A wild turn stops at the end: the last entry sits above the bottom.
  const PPoint low{inside.h, frame.bottom - 10};
  EXPECT_EQ(choose({-100000}, low), (201 << 16) | 500);
  EXPECT_EQ(Wheel_PEvents, nullptr);
  DisposeMenu_PMenu(list);
}

}  // namespace
