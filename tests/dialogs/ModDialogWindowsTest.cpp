// Dialog windows: opening from the record, the list of open dialogs, name
// checks, shutdown, show, hide, packing, placement, front-only dialogs,
// closing, broadcasts and the window events of event processing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "OpenDialogFixture.h"
#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialogLoop.h"

namespace {

// A fresh folder of the test's own under the temporary folder, ending in a
// slash; nothing is written beside the program, where other tests look.
std::string ScratchFolder(const char* name) {
  std::string pattern = ::testing::TempDir() + name + "XXXXXX";
  if (!mkdtemp(pattern.data())) return ::testing::TempDir();
  return pattern + "/";
}

int PlatformWindows() {
  int n = 0;
  for (PWindow* w = FirstWindow_PScreen(); w; w = NextWindow_PScreen(w)) ++n;
  return n;
}

std::vector<std::string> calls;
void Activated() { calls.push_back("activate"); }
void Deactivated() { calls.push_back("deactivate"); }
bool refuseClose = false;
bool CloseQuery(int32_t) {
  calls.push_back("close?");
  return !refuseClose;
}
int stopAt = 0;  // the broadcast stops at the dialog with this many calls
int broadcasts = 0;
bool Broadcast(int32_t message) {
  calls.push_back("broadcast " + std::to_string(message));
  return ++broadcasts != stopAt;
}
void ItemChanged(int32_t i) { calls.push_back("item " + std::to_string(i)); }

class ModDialogWindowsTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    calls.clear();
    refuseClose = false;
    stopAt = 0;
    broadcasts = 0;
  }
  static void Procs(TestDialog& t) {
    SetProcs_ModDialog(&t.record, nullptr, ItemChanged, Activated, Deactivated, nullptr, nullptr, nullptr, nullptr,
                       CloseQuery, Broadcast, nullptr);
  }
};

TEST_F(ModDialogWindowsTest, OpeningMakesOneWindowAndListsTheDialogNewestFirst) {
  TestDialog& a = New("Alpha");
  TestDialog& b = New("Beta");
  b.top = 400;  // given with its top below its bottom
  b.height = -100;
  int before = PlatformWindows();
  ASSERT_TRUE(Open(a, 0, true, false, "AlphaId"));
  ASSERT_TRUE(Open(b, 1));
  EXPECT_EQ(PlatformWindows(), before + 2);
  EXPECT_EQ(RootDialog_ModDialogTools.next, &b.record);
  EXPECT_EQ(b->next, &a.record);
  EXPECT_EQ(a->previous, &b.record);
  EXPECT_EQ(DialogPtr_ModDialog, &b.record);
  EXPECT_EQ(std::memcmp(a->tag, "DIAL\0\0\0\0", 8), 0);
  EXPECT_STREQ(a->idName, "AlphaId");
  EXPECT_NE(a->terminal, nullptr);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(a->systemWindow), &a.record);
  // Window kind 0 has size and zoom boxes, kind 1 none.
  EXPECT_TRUE(a->growable);
  EXPECT_FALSE(b->growable);
  EXPECT_EQ(GetDefinition_PScreen(a->systemWindow), DocumentZoom_ModWindow);
  EXPECT_EQ(GetDefinition_PScreen(b->systemWindow), Document_ModWindow);
  EXPECT_TRUE(a->window->descriptor->zoomable);
  EXPECT_FALSE(b->window->descriptor->zoomable);
  // The frame became the window's content; item 0 covers it.
  PRect c = GetContentRect_PScreen(a->systemWindow);
  EXPECT_EQ(c, MakeRect_PTypes(100, 200, 400, 400));
  EXPECT_EQ(a.Item(0).rect.right, 300);
  EXPECT_EQ(a.Item(0).rect.bottom, 200);
  // Top and bottom given the wrong way round are swapped.
  EXPECT_EQ(GetContentRect_PScreen(b->systemWindow), MakeRect_PTypes(100, 300, 400, 400));

  // Opening an open record again runs its procedures, makes no window.
  ResetDefaults_Hooks();
  EXPECT_TRUE(Open(a));
  EXPECT_EQ(a.fills, 2);
  EXPECT_EQ(PlatformWindows(), before + 2);
  ASSERT_FALSE(DefaultAlerts_Hooks.empty());
  EXPECT_NE(DefaultAlerts_Hooks[0].find("already"), std::string::npos);
}

TEST_F(ModDialogWindowsTest, ItemsAreSetUpAndScaledOnlyBeyondOnePercent) {
  auto define = [](DialogRecord& d) {
    Define(d, 1, Button_ItemKind, "OK", 10, 20, 100, 40);
    Define(d, 2, CheckBox_ItemKind, "Box", 10, 80, 100, 20);
    SetCommandKey_ModDialogUt(d, 2, Character_KeyKind, 'B', 1, false, false);
    d.items[0]->backColour = RGBColour{0x8000, 0x8000, 0x8000};
  };
  struct Case {
    double factor;
    int16_t right;
  } cases[] = {{1.005, 110}, {1.02, 112}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    ScreenFactor_MacEnv = c.factor;
    TestDialog& t = New(c.factor < 1.01 ? "Scaled1" : "Scaled2");
    t.define = define;
    ASSERT_TRUE(Open(t));
    EXPECT_EQ(t.Item(1).rect.right, c.right);
    EXPECT_EQ(t.Item(1).drawProc, DrawProcs_ModDialogTools.frameButton);  // procedures of its kind
    EXPECT_EQ(t->lastKeyItem, 2);
    // A coloured background stays.
    EXPECT_EQ(t.Item(0).backColour, (RGBColour{0x8000, 0x8000, 0x8000}));
    Shutdown_ModDialog(&t.record);
  }
}

TEST_F(ModDialogWindowsTest, NameProblemsAreReportedAndNeverStopTheOpening) {
  TestDialog& a = New("First");
  TestDialog& b = New("Second");
  TestDialog& c = New("Third");
  ASSERT_TRUE(Open(a, 0, true, false, "Id1"));
  ASSERT_TRUE(Open(b, 0, true, false, "my id"));
  EXPECT_EQ(DefaultLines_Hooks,
            (std::vector<std::string>{"Second -> ID-name \"my id\" should not contain quotes or spaces!"}));
  EXPECT_EQ(DefaultAlerts_Hooks, (std::vector<std::string>{"Illegal dialog name!"}));
  ResetDefaults_Hooks();
  ASSERT_TRUE(Open(c, 0, true, false, "ID1"));
  EXPECT_EQ(DefaultLines_Hooks, (std::vector<std::string>{"ID-name \"ID1\" (Third)", " is already taken: ",
                                                           "   my id -> Second", "   Id1 -> First"}));
  EXPECT_TRUE(c->open);

  char name[80];
  EXPECT_TRUE(MakeDialogName_ModDialog(name, "A b:c;d_e", true));
  EXPECT_STREQ(name, "Abcde");
  EXPECT_TRUE(MakeDialogName_ModDialog(name, " _", true));  // not empty before compacting
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(MakeDialogName_ModDialog(name, "", true));
  EXPECT_TRUE(MakeDialogName_ModDialog(name, "", false));
  EXPECT_FALSE(MakeDialogName_ModDialog(name, "it's", false));

  // Combined names: the compacted name identifies the dialog.
  CombinedNames_MacEnv = true;
  ResetDefaults_Hooks();
  TestDialog& d = New("Th ird");
  ASSERT_TRUE(Open(d));
  EXPECT_STREQ(d->name, "Third");
  EXPECT_EQ(DefaultLines_Hooks.at(0), "Third is already taken: ");
  CombinedNames_MacEnv = false;
}

TEST_F(ModDialogWindowsTest, ShutdownReleasesTheDialogAndTheRootRemainsCurrent) {
  TestDialog& a = New("One");
  TestDialog& b = New("Two");
  b.define = [](DialogRecord& d) { Define(d, 1, GWindow_ItemKind, "", 10, 10, 50, 50); };
  ASSERT_TRUE(Open(a));
  ASSERT_TRUE(Open(b));
  calls.clear();
  Procs(b);
  b->active = true;
  GraphicsWindow* itemWindow = b.Item(1).part.window.graphics;
  ASSERT_NE(itemWindow, nullptr);
  int before = PlatformWindows();
  Shutdown_ModDialog(&b.record);
  EXPECT_EQ(calls, (std::vector<std::string>{"deactivate"}));
  EXPECT_FALSE(b->open);
  EXPECT_EQ(b->items, nullptr);
  EXPECT_EQ(b->buffer, nullptr);
  EXPECT_EQ(Lookup_Buffer("TwoDialBuffer"), nullptr);
  EXPECT_EQ(PlatformWindows(), before - 1);
  EXPECT_EQ(RootDialog_ModDialogTools.next, &a.record);
  EXPECT_EQ(a->previous, &RootDialog_ModDialogTools);
  EXPECT_EQ(DialogPtr_ModDialog, &a.record);
  Shutdown_ModDialog(&b.record);  // no effect a second time

  // The record can be opened again after its shutdown.
  ASSERT_TRUE(Open(b));
  Shutdown_ModDialog(&b.record);
  Shutdown_ModDialog(&a.record);
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);
  EXPECT_EQ(RootDialog_ModDialogTools.next, nullptr);
  // Item operations on the root do nothing.
  Execute_ModDialog(DialogPtr_ModDialog, 1);
  UpdateItem_ModDialog(DialogPtr_ModDialog, 1);
  EXPECT_FALSE(Process_ModDialog(DialogPtr_ModDialog, Character_KeyKind, 'a', 0, nullptr));
}

TEST_F(ModDialogWindowsTest, ShowHidePackAndPlace) {
  TestDialog& t = New("Placed");
  ASSERT_TRUE(Open(t));
  Hide_ModDialog(&t.record);
  EXPECT_FALSE(t->visible);
  EXPECT_FALSE(IsVisible_PScreen(t->systemWindow));
  EXPECT_TRUE(t->open);
  Show_ModDialog(&t.record);
  EXPECT_TRUE(t->visible && t->showing);
  EXPECT_TRUE(IsVisible_PScreen(t->systemWindow));

  // Packed at top 10, left -5: a title bar at top 38, left 0, 136 wide.
  t->packedFrame = WindowParameters{10, -5, 20, 0, 22, 12};
  Iconize_ModDialog(&t.record);
  EXPECT_TRUE(t->packed);
  EXPECT_FALSE(t->showing);
  EXPECT_EQ(GetContentRect_PScreen(t->systemWindow), MakeRect_PTypes(0, 38, 136, 39));
  // The packed window shows the dialog's name, the unpacked one the title.
  EXPECT_EQ(GetTitle_PScreen(t->systemWindow), "Placed");
  Unpack_ModDialog(&t.record);
  EXPECT_FALSE(t->packed);
  EXPECT_TRUE(t->showing);
  EXPECT_EQ(GetContentRect_PScreen(t->systemWindow), MakeRect_PTypes(100, 200, 400, 400));
  EXPECT_EQ(GetTitle_PScreen(t->systemWindow), "Title");

  int32_t top, left, height, width;
  SetWindowPos_ModDialog(&t.record, 0, 0, 0, 0);
  GetWindowPos_ModDialog(&t.record, top, left, height, width);
  EXPECT_EQ((std::vector<int32_t>{top, left, height, width}), (std::vector<int32_t>{200, 100, 200, 300}));
  SetWindowPos_ModDialog(&t.record, 250, 0, 0, 150);
  GetWindowPos_ModDialog(&t.record, top, left, height, width);
  EXPECT_EQ((std::vector<int32_t>{top, left, height, width}), (std::vector<int32_t>{250, 100, 200, 150}));

  SetTitle_ModDialog(&t.record, "New title");
  EXPECT_EQ(GetTitle_PScreen(t->systemWindow), "New title");

  Shutdown_ModDialog(&t.record);
  GetWindowPos_ModDialog(&t.record, top, left, height, width);
  EXPECT_EQ((std::vector<int32_t>{top, left, height, width}), (std::vector<int32_t>{0, 0, 0, 0}));
  Show_ModDialog(&t.record);
  EXPECT_FALSE(t->visible);
}

TEST_F(ModDialogWindowsTest, AFrontOnlyDialogStaysInFront) {
  TestDialog& plain = New("Plain");
  TestDialog& front = New("Front");
  front.left = 500;
  ASSERT_TRUE(Open(plain));
  ASSERT_TRUE(Open(front, 0, true, true));
  EXPECT_TRUE(IsFrontOnly_ModDialog());
  DialogRecord* d = nullptr;
  EXPECT_TRUE(FrontDialog_ModDialog(d));
  EXPECT_EQ(d, &front.record);

  // Brought forward, the plain dialog goes directly behind the front-only one.
  plain->done = true;
  EXPECT_TRUE(BringToFront_ModDialog(&plain.record));
  EXPECT_EQ(FrontWindow_PScreen(), front->systemWindow);
  EXPECT_EQ(NextWindow_PScreen(front->systemWindow), plain->systemWindow);
  EXPECT_FALSE(plain->done);
  EXPECT_FALSE(plain->inFront);

  // A click into the plain dialog's window is a background click: the
  // front-only dialog stays in front.
  Run(front);
  PostClick_PEvents(Global(plain, 150, 100));
  std::vector<int> kinds = Run(plain);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds[0], Window_KeyKind);
  EXPECT_EQ(FrontWindow_PScreen(), front->systemWindow);

  // Without the front-only dialog it comes to the front.
  Hide_ModDialog(&front.record);
  EXPECT_TRUE(BringToFront_ModDialog(&plain.record));
  EXPECT_EQ(FrontWindow_PScreen(), plain->systemWindow);
  EXPECT_TRUE(plain->inFront);
  EXPECT_FALSE(IsFrontOnly_ModDialog());
}

TEST_F(ModDialogWindowsTest, CloseAsksTheClientAndBroadcastsStopWhereAsked) {
  TestDialog& a = New("A");
  TestDialog& b = New("B");
  TestDialog& c = New("C");
  for (TestDialog* t : {&a, &b, &c}) {
    ASSERT_TRUE(Open(*t));
    Procs(*t);
  }
  refuseClose = true;
  EXPECT_FALSE(Close_ModDialog(&b.record));
  EXPECT_EQ(calls, (std::vector<std::string>{"close?"}));
  EXPECT_TRUE(open_dialog::seen.recorded.empty());
  refuseClose = false;
  calls.clear();
  b->active = true;
  EXPECT_TRUE(Close_ModDialog(&b.record));
  EXPECT_EQ(calls, (std::vector<std::string>{"close?", "deactivate"}));
  EXPECT_FALSE(b->active);
  EXPECT_TRUE(b->open);
  ASSERT_EQ(open_dialog::seen.recorded.size(), 1u);
  EXPECT_EQ(open_dialog::seen.recorded[0], std::make_pair(&b.record, 0));

  // The second dialog of the list (B) stops the message before A.
  calls.clear();
  stopAt = 2;
  EXPECT_TRUE(DoBroadcast_ModDialog(5));
  EXPECT_EQ(calls, (std::vector<std::string>{"broadcast 5", "broadcast 5"}));
  stopAt = 0;
  broadcasts = 0;
  EXPECT_FALSE(DoBroadcast_ModDialog(6));
  EXPECT_EQ(broadcasts, 3);
}

TEST_F(ModDialogWindowsTest, WindowEventsActivateRedrawResizeAndClose) {
  TestDialog& t = New("Events");
  ASSERT_TRUE(Open(t));
  Procs(t);
  // The events the screen queued for the new window: activate and update.
  std::vector<int> kinds = Run(t);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), Activate_KeyKind), kinds.end());
  EXPECT_TRUE(t->active);
  EXPECT_TRUE(t->inFront);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "activate"), 1);

  // A resize refreshes the stored place and tells the client (item 0).
  calls.clear();
  SizeWindow_PScreen(t->systemWindow, 350, 220, true);
  EXPECT_TRUE(KeyEvent(t, Resized_KeyKind, 0));  // the event's window is still this dialog's
  EXPECT_EQ(calls, (std::vector<std::string>{"item 0"}));
  EXPECT_EQ(t->frame.right - t->frame.left, 350);

  // Keys of a terminating program end the dialog's modal loops.
  Terminated_MacEnv = true;
  t->done = false;
  EXPECT_FALSE(KeyEvent(t, Character_KeyKind, 'x'));
  EXPECT_TRUE(t->done && t->shutDown);
  Terminated_MacEnv = false;

  // The close box asks the client.
  calls.clear();
  PRect box = GoAwayBoxRect_PScreen(t->systemWindow);
  PostClick_PEvents(PPoint{box.left + 3, box.top + 3});
  Run(t);
  EXPECT_EQ(calls, (std::vector<std::string>{"close?", "deactivate"}));
  EXPECT_EQ(Count(0), 1);
}

// A stored layout that would keep the dialog from opening, or open it out
// of reach, is not taken as it is: the dialog always opens.
TEST_F(ModDialogWindowsTest, AStoredLayoutNeverKeepsTheDialogFromOpening) {
  const std::string dir = ScratchFolder("dia_open");
  InitModule_IODialog();
  OKAlert_Hooks = [](const char* text) { DefaultAlerts_Hooks.push_back(text); };
  Assign_Strings(DiaFilesPath_IODialog, StrIn::C(dir.c_str()));
  auto define = [](DialogRecord& d) {
    d.storable = true;
    Define(d, 1, List_ItemKind, "", 10, 10, 100, 20);
    CreateMenuList_ModDialogUt(d, 1, "Mode");
    AddListItem_ModDialogUt(d, 1, "slow");
    Define(d, 2, Button_ItemKind, "OK", 10, 40, 100, 20);
  };
  TestDialog& first = New("Layout");
  first.define = define;
  ASSERT_TRUE(Open(first));
  char path[256];
  Assign_Strings(path, StrIn::C((dir + "Layout.dia").c_str()));
  ASSERT_TRUE(Store_IODialog(first.record, path));
  Shutdown_ModDialog(&first.record);
  std::ifstream in(dir + "Layout.dia", std::ios::binary);
  const std::vector<char> stored((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(stored.size(), 512u + 5 * 312u);  // item 0 and four items

  auto frame = [](std::vector<char>& file, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    int16_t r[4] = {left, top, right, bottom};
    std::memcpy(file.data() + 104, r, sizeof r);
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> edit;
    int fills;         // 2: the layout was ignored and the defaults built again
    PRect content;     // where the window opened
  } cases[] = {
      {"items cut off after a moved frame", [&](std::vector<char>& f) { frame(f, 5, 50, 105, 150); f.resize(512); },
       2, MakeRect_PTypes(100, 200, 400, 400)},
      {"no window title", [](std::vector<char>& f) { std::memset(f.data() + 512 + 88, 0, 80); }, 2,
       MakeRect_PTypes(100, 200, 400, 400)},
      {"beyond the lower right corner", [&](std::vector<char>& f) { frame(f, 3000, 2000, 3300, 2200); }, 1,
       MakeRect_PTypes(724, 568, 1024, 768)},
      {"above and left of the screen", [&](std::vector<char>& f) { frame(f, -900, -500, -600, -300); }, 1,
       MakeRect_PTypes(0, kMenuBarHeight_PScreen, 300, kMenuBarHeight_PScreen + 200)},
      {"larger than the screen", [&](std::vector<char>& f) { frame(f, -50, 10, 5000, 4000); }, 1,
       MakeRect_PTypes(0, kMenuBarHeight_PScreen, 1024, 768)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> file = stored;
    c.edit(file);
    std::ofstream(dir + "Layout.dia", std::ios::binary).write(file.data(), std::streamsize(file.size()));
    TestDialog& t = New("Layout");
    t.define = define;
    open_dialog::building = &t;
    opened.push_back(&t);
    ASSERT_TRUE(Initialize_ModDialog(&t.record, 0, open_dialog::Fill, nullptr, true, true, true, true, false,
                                     "Layout"));
    ASSERT_TRUE(t->open);
    EXPECT_EQ(t.fills, c.fills);
    EXPECT_STREQ(t->idName, "Layout");
    EXPECT_EQ(GetTitle_PScreen(t->systemWindow), "Title");
    EXPECT_EQ(GetContentRect_PScreen(t->systemWindow), c.content);
    EXPECT_NE(t.Item(1).part.list.menu, nullptr);
    EXPECT_EQ(t.Item(1).part.list.count, 1);
    Shutdown_ModDialog(&t.record);
  }
  DiaFilesPath_IODialog[0] = 0;
  std::filesystem::remove_all(dir);
}

TEST_F(ModDialogWindowsTest, WritingAllDialogsStoresTheLayoutFile) {
  const std::string dir = ScratchFolder("dia_write");
  InitModule_IODialog();
  OKAlert_Hooks = [](const char* text) { DefaultAlerts_Hooks.push_back(text); };
  TestDialog& t = New("Stored");
  ASSERT_TRUE(Open(t));
  Assign_Strings(DiaFilesPath_IODialog, StrIn::C(dir.c_str()));
  StoreAndAlert_ModDialog(&t.record, "Stored");  // switch off: nothing
  EXPECT_FALSE(std::ifstream(dir + "Stored.dia").good());
  WriteAllDialogs_ModDialog = true;
  StoreAndAlert_ModDialog(&t.record, "Stored");
  EXPECT_TRUE(std::ifstream(dir + "Stored.dia").good());
  EXPECT_FALSE(t->storable);  // given back
  ResetDefaults_Hooks();
  Assign_Strings(DiaFilesPath_IODialog, "/nonexistent-folder/");
  StoreAndAlert_ModDialog(&t.record, "Stored");
  EXPECT_NE(std::find(DefaultAlerts_Hooks.begin(), DefaultAlerts_Hooks.end(),
                      "Error storing: /nonexistent-folder/Stored.dia"),
            DefaultAlerts_Hooks.end());
  WriteAllDialogs_ModDialog = false;
  DiaFilesPath_IODialog[0] = 0;
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

int plainRuns = 0;
void PlainButton() { ++plainRuns; }

// Through the event loop: a click into a background dialog while a visible
// front-only dialog is in front changes nothing.
TEST_F(ModDialogWindowsTest, AFrontOnlyDialogSwallowsABackgroundClick) {
  TestDialog& plain = New("Behind");
  plain.define = [](DialogRecord& d) { Define(d, 1, Button_ItemKind, "Press", 20, 20, 100, 40); };
  TestDialog& front = New("Modalish");
  front.left = 500;
  ASSERT_TRUE(Open(plain));
  Bind(plain, 1, nullptr, PlainButton);
  ASSERT_TRUE(Open(front, 0, true, true));
  plainRuns = 0;
  ASSERT_TRUE(ForceActive_ModDialogLoop(&front.record));
  for (int n = 0; n < 10; ++n) DoPoll_ModDialogLoop(false);
  PostClick_PEvents(Centre(plain, 1));
  for (int n = 0; n < 10; ++n) DoPoll_ModDialogLoop(false);
  EXPECT_EQ(plainRuns, 0);
  EXPECT_EQ(FrontWindow_PScreen(), front->systemWindow);
  EXPECT_FALSE(plain->inFront);
  EXPECT_EQ(ActiveDialogPtr_6, &front.record);

  // Once it is gone, the same click brings the dialog forward and a
  // further one presses its button.
  Hide_ModDialog(&front.record);
  PostClick_PEvents(Centre(plain, 1));
  for (int n = 0; n < 10; ++n) DoPoll_ModDialogLoop(false);
  PostClick_PEvents(Centre(plain, 1));
  for (int n = 0; n < 10; ++n) DoPoll_ModDialogLoop(false);
  EXPECT_EQ(FrontWindow_PScreen(), plain->systemWindow);
  EXPECT_GE(plainRuns, 1);
}

}  // namespace

namespace {

// The tell-tale switches are read once, when the dialog core starts: the
// check runs in a child process whose program folder holds both files.
TEST(ModDialogSwitchesTest, TheTellTaleFilesSwitchCombinedNamesAndWritingAllDialogs) {
  if (const char* dir = std::getenv("GALVORA_SWITCHES_DIR")) {
    InitModule_IOFiles();
    Assign_Strings(DefaultDir_IOBase, StrIn::C(dir));
    CombinedNames_MacEnv = false;
    InitModule_ModDialog();
    EXPECT_TRUE(CombinedNames_MacEnv);
    EXPECT_TRUE(WriteAllDialogs_ModDialog);
    return;
  }
  const std::string dir = ScratchFolder("switches");
  for (const char* name : {"CombinedNames.On", "WriteAllDialogs.On"}) std::ofstream(dir + name) << "on\n";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string cmd = "GALVORA_SWITCHES_DIR='" + dir + "' '" + self +
                    "' --gtest_filter=ModDialogSwitchesTest.* >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
