// The running program as a user meets it: the start-up's menus, the
// Notebook window, the screen and the About box, driven through the
// headless back end by menu items, menu keys, clicks, a wheel turn and a
// resize of the program's window.
#include <gtest/gtest.h>

#include "core/TempFolderFixture.h"

#include <functional>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "shell/AppEnvironment.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "window/EditState.h"
#include "window/TermIO.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"
#include "tracewin/FileDialog.h"

namespace {

int32_t ItemNumber(int32_t menu, const char* text) {
  for (int32_t i = 1; i <= CountItems_ModMenus(menu); ++i) {
    char t[80];
    GetItemText_ModMenus(menu, i, t);
    if (std::string(t) == text) return i;
  }
  return 0;
}

PWindow* NotebookWindow() { return static_cast<PWindow*>(Window_TermWindow->systemWindow); }

// A point of the Notebook's content that no other window covers (the
// analysis window and the oscilloscope overlap it at their default
// places); its centre when none is found.
PPoint NotebookInSight() {
  const PRect r = GetContentRect_PScreen(NotebookWindow());
  for (int32_t v = r.bottom - 8; v > r.top; v -= 8)
    for (int32_t h = r.left + 8; h < r.right; h += 8) {
      PWindow* hit = nullptr;
      FindWindow_PScreen(PPoint{h, v}, hit);
      if (hit == NotebookWindow()) return PPoint{h, v};
    }
  return Centre(r);
}

// One step a pass: each step runs once the events of the one before were
// taken (on the next idle pass of the main loop).
std::vector<std::function<void()>> steps;

// The edition's own start (no potentiostat front end, no interface
// attached), its configuration in the test's folder.
class UserSessionTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    frontEnd = false;
    Reset_TanqSim();
    steps.clear();
  }
  void TearDown() override {
    steps.clear();
    ProgramRunFixture::TearDown();
  }
  // Starts the program and runs the steps; the last one quits. The test
  // shuts the program down.
  void Run() {
    // The start asks for a data file first: the user goes on without one.
    Then(Once([] {
      if (Dialog_FileDialog.showing) Execute_ModDialog(&Dialog_FileDialog, 2);  // "Quit"
    }));
    for (const std::function<void()>& step : steps) Then(Once(step));
    ThenQuit();
    RunToQuit();
  }
};

TEST_F(UserSessionTest, EditAndNotebookMenusWorkFromItemsAndKeys) {
  int32_t notebookMenu = 0;
  steps.push_back([&] {
    // The first line of the Notebook is the version: nothing above it.
    ASSERT_FALSE(NotebookLines().empty());
    EXPECT_EQ(NotebookLines().front(), Version_MacEnv);
    // The editor's Edit menu, with its keys.
    ASSERT_NE(EditMenu_ModMenus, 0);
    EXPECT_EQ(CountItems_ModMenus(EditMenu_ModMenus), 13);
    const char* texts[] = {"Undo", "-", "Cut", "Copy", "Paste", "Clear", "Select All"};
    for (int32_t i = 1; i <= 7; ++i) {
      char t[80];
      GetItemText_ModMenus(EditMenu_ModMenus, i, t);
      EXPECT_STREQ(t, texts[i - 1]);
    }
    EXPECT_EQ(GetCommandKey_ModMenus(EditMenu_ModMenus, 4), 'C');
    // The Notebook menu, with the item that shows the Notebook again.
    notebookMenu = Menu_TermWindow;
    ASSERT_NE(notebookMenu, 0);
    EXPECT_NE(iOpen_TermWindow, 0);
    // One About (the application menu's); Help has its own item.
    ASSERT_NE(HelpMenu_ModMenus, 0);
    EXPECT_EQ(ItemNumber(HelpMenu_ModMenus, "About Galvora"), 0);
    EXPECT_NE(ItemNumber(HelpMenu_ModMenus, "Show Tooltips"), 0);
    EXPECT_NE(ItemNumber(HelpMenu_ModMenus, "Galvora Help"), 0);
    // The user clicks into the Notebook and writes.
    WriteLine_TermIO("25 \xA1" "C");
    WriteLine_TermIO("3 \xB5" "A");
    WriteLine_TermIO("");
    PostClick_PEvents(NotebookInSight());
  });
  steps.push_back([&] {
    EXPECT_TRUE(IsInFront_TermWindow());
    ChooseItem(EditMenu_ModMenus, 7);  // Select All
  });
  std::vector<std::string> before;
  steps.push_back([&] {
    EXPECT_TRUE(SelectActive_EditState);
    EXPECT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 4)) << "Copy with text selected";
    EXPECT_EQ(HilitedMenu_PMenu(), 0) << "the title is not left highlighted";
    before = NotebookLines();
    PostKey_PEvents('c', 0, CmdKey_PEvents);
  });
  steps.push_back([&] {
    // The lines written follow each other (the welcome text stands between
    // the version and them).
    const std::string copied = GetClipboardText_PBackend();
    ASSERT_NE(copied.find("25 \xA1" "C"), std::string::npos);
    EXPECT_EQ(copied.find("3 \xB5" "A"), copied.find("25 \xA1" "C") + 6);
    EXPECT_EQ(copied.find(Version_MacEnv), 0u);
    // A click below the text puts the caret on the last (empty) line and
    // ends the selection; the paste goes there.
    PRect content = GetContentRect_PScreen(NotebookWindow());
    PostClick_PEvents(PPoint{content.left + 5, content.bottom - 40});
  });
  steps.push_back([&] {
    EXPECT_FALSE(SelectActive_EditState);
    EXPECT_EQ(CursorLine_EditState, int32_t(before.size()));
    PostKey_PEvents('v', 0, CmdKey_PEvents);
  });
  steps.push_back([&] {
    // The copy was pasted after the text: the text is there twice.
    std::vector<std::string> twice(before.begin(), before.end() - 1);
    twice.insert(twice.end(), before.begin(), before.end());
    EXPECT_EQ(NotebookLines(), twice);
    before = NotebookLines();
    ChooseItem(EditMenu_ModMenus, 7);  // Select All
  });
  steps.push_back([&] { ChooseItem(EditMenu_ModMenus, 6); });  // Clear
  steps.push_back([&] {
    EXPECT_LE(NotebookLines().size(), 1u);
    PostKey_PEvents('z', 0, CmdKey_PEvents);  // Undo
  });
  steps.push_back([&] {
    EXPECT_EQ(NotebookLines(), before);
    // The close box hides the Notebook; its menu brings it back.
    PostClick_PEvents(Centre(GoAwayBoxRect_PScreen(NotebookWindow())));
  });
  steps.push_back([&] {
    EXPECT_FALSE(IsVisible_PScreen(NotebookWindow()));
    EXPECT_FALSE(Visible_TermWindow);
    ChooseItem(notebookMenu, iOpen_TermWindow);
  });
  steps.push_back([&] {
    ASSERT_NE(Window_TermWindow, nullptr);
    EXPECT_TRUE(IsVisible_PScreen(NotebookWindow()));
    EXPECT_TRUE(IsInFront_TermWindow());
    EXPECT_EQ(NotebookLines(), before);
  });
  Run();
  Shutdown_MacEnv();
}

TEST_F(UserSessionTest, TheScreenFollowsTheWindowAndTheWheelScrollsTheNotebook) {
  PRect notebookBefore{};
  steps.push_back([&] {
    for (int i = 0; i < 100; ++i) WriteLine_TermIO("line");
    PostClick_PEvents(NotebookInSight());
  });
  int32_t first = 0;
  steps.push_back([&] {
    Update_TermWindow();
    first = FirstLine_EditState;
    EXPECT_GT(first, 50);
    PostWheel_PEvents(NotebookInSight(), 1);
  });
  steps.push_back([&] {
    EXPECT_EQ(FirstLine_EditState, first - 3) << "one wheel step, three lines";
    PostWheel_PEvents(NotebookInSight(), -1);
  });
  steps.push_back([&] {
    EXPECT_EQ(FirstLine_EditState, first);
    notebookBefore = GetContentRect_PScreen(NotebookWindow());
    ASSERT_TRUE(Resize_PBackend(1600, 1000));
  });
  steps.push_back([&] {
    EXPECT_EQ(ScreenRect_PScreen(), MakeRect_PTypes(0, 0, 1600, 1000));
    EXPECT_EQ(GetPortBounds_PDraw(MenuBarPort_PScreen()), MakeRect_PTypes(0, 0, 1600, kMenuBarHeight_PScreen));
    // The bar's lower edge runs across the whole width, the titles are on it.
    EXPECT_EQ(GetScreenPixel_PScreen(1590, kMenuBarHeight_PScreen - 1), (RGBColour{0, 0, 0}));
    EXPECT_GT(TitleRect_PMenu(int16_t(EditMenu_ModMenus)).right, 0);
    EXPECT_EQ(GetContentRect_PScreen(NotebookWindow()), notebookBefore) << "windows keep their places";
  });
  Run();
  Shutdown_MacEnv();
}

}  // namespace
