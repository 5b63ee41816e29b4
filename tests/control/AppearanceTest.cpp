// The shared dialog services: colours and their invert rule, font scaling,
// the broadcasts every window answers alike, blocking of asynchronous
// updates, hiding items by mirroring, hiding all windows behind the icon
// window, and Copy of the front dialog.
#include <string>
#include <utility>
#include <vector>

#include "DataDialogsForTest.h"
#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/IconWindow.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/OpenDialogFixture.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/Graphics.h"

namespace {

// The settings, the stimulus state and the test dialogs are saved, installed and named in SetUp
// and put back in TearDown. The icon window and the control dialog are shut down there because
// tests open them, and the modifiers are reset because the copy test holds Shift.
class AppearanceTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedSettings = Settings_Setup;
    savedState = State_StimBase;
    dialogs.Install(false);
    InitSettings_SetupProcs(false);
    Assign_Strings(ProgramName_StimBase, "Galvora");
    Assign_Strings(LongName_MacEnv, "Galvora");
  }
  void TearDown() override {
    Shutdown_IconWindow();
    Shutdown_ControlDialog();
    SetModifiers_PEvents(0);
    Settings_Setup = savedSettings;
    State_StimBase = savedState;
    dialogs.Remove();
    OpenDialogFixture::TearDown();
  }
  ProgramSettings savedSettings{};
  StimBaseState savedState{};
  DataDialogsForTest dialogs;
  // The fixture closes the dialogs it opened after each test.
  TestDialog t, shown, before;
};

TEST_F(AppearanceTest, DarkBackgroundsInvertAndUserItemsKeepTheirColours) {
  t.count = 3;
  t.define = [](DialogRecord& d) {
    Define(d, 1, Button_ItemKind, "b", 10, 10, 40, 14);
    Define(d, 2, FramedText_ItemKind, "f", 60, 10, 40, 14);
    Define(d, 3, User_ItemKind, "u", 110, 10, 40, 14);
  };
  ASSERT_TRUE(Open(t));
  // The user item is given its own colour, which SetColors_DialogUt must leave alone. Framed text
  // takes TextRGB and item 0 takes WBackRGB.
  t.Item(3).backColour = RGBColour{1, 2, 3};
  t.Item(3).inverted = false;
  SetColors_DialogUt(t.record, nullptr);
  EXPECT_FALSE(t.Item(1).inverted) << "the default button colour";
  EXPECT_EQ(t.Item(2).backColour, Settings_Setup.TextRGB);
  EXPECT_EQ(t.Item(3).backColour, (RGBColour{1, 2, 3}));
  EXPECT_FALSE(t.Item(3).inverted);
  EXPECT_EQ(t.Item(0).backColour, Settings_Setup.WBackRGB);
  // A dark grey button colour makes the button draw inverted, while the default colour above does
  // not.
  Settings_Setup.ButtonRGB = RGBColour{0x4000, 0x4000, 0x4000};
  SetColors_DialogUt(t.record, nullptr);
  EXPECT_TRUE(t.Item(1).inverted);
}

TEST_F(AppearanceTest, TheDialogFontScalesEveryItemByItsRatioToItemZero) {
  t.count = 2;
  t.define = [](DialogRecord& d) {
    Define(d, 1, Text_ItemKind, "a", 10, 10, 40, 14);
    Define(d, 2, Text_ItemKind, "b", 60, 10, 40, 14);
  };
  ASSERT_TRUE(Open(t));
  // Item 0's size 9 is the base. With font size 12, each item scales by 12/9: 9 becomes 12, and 14
  // becomes 18.67, which comes out as 19, so sizes are rounded.
  t.Item(0).size = 9;
  t.Item(1).size = 9;
  t.Item(2).size = 14;
  t.Item(1).textBaseline = 10;
  Settings_Setup.DialogFontSize = 12;
  int calls = 0;
  // Static so that the capture-less callback can reach the local count. It must run once for the
  // open dialog and not at all for a closed record.
  static int* counter = nullptr;
  counter = &calls;
  SetFont_DialogUt(t.record, [] { ++*counter; });
  EXPECT_EQ(t.Item(1).size, 12);
  EXPECT_EQ(t.Item(1).lineSpacing, 15);
  EXPECT_EQ(t.Item(1).textBaseline, 11);
  EXPECT_EQ(t.Item(2).size, 19);
  EXPECT_EQ(t.Item(2).lineSpacing, 24);
  EXPECT_EQ(t.Item(0).size, 12);
  EXPECT_EQ(calls, 1);
  DialogRecord closed{};
  SetFont_DialogUt(closed, [] { ++*counter; });
  EXPECT_EQ(calls, 1) << "nothing for a dialog that is not open";
}

TEST_F(AppearanceTest, BroadcastsOneToThreeRedrawWithTheColoursOrFontAlreadyApplied) {
  t.count = 1;
  t.define = [](DialogRecord& d) { Define(d, 1, Button_ItemKind, "b", 10, 10, 40, 14); };
  ASSERT_TRUE(Open(t));
  // What each redraw saw, and how often the window's colour corrections ran.
  static DialogItem* button = nullptr;
  static std::vector<std::pair<RGBColour, int16_t>> redraws;
  static int corrections = 0;
  button = &t.Item(1);
  // The redraw records the button's colour and size at the moment it runs. Matching them to the
  // final values proves the colours or font were applied before drawing.
  t->updateProc = [] { redraws.emplace_back(button->backColour, button->size); };
  const RGBColour stale{1, 2, 3}, configured{0x9000, 0x9000, 0x9000};
  // Message 1 only redraws, 2 applies colours and then redraws, 3 applies the font and then
  // redraws, and messages 0 and 4 to 6 do nothing.
  struct Case {
    int32_t message;
    bool colours, font, redraw;
  } const cases[] = {{1, false, false, true}, {2, true, false, true}, {3, false, true, true},
                     {4, false, false, false}, {5, false, false, false}, {6, false, false, false},
                     {0, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Settings_Setup.ButtonRGB = configured;
    Settings_Setup.DialogFontSize = 12;
    t.Item(1).backColour = stale;
    t.Item(0).size = 9;
    t.Item(1).size = 9;
    redraws.clear();
    corrections = 0;
    AnswerBroadcast_DialogUt(t.record, c.message, [] { ++corrections; });
    EXPECT_EQ(t.Item(1).backColour, c.colours ? configured : stale);
    EXPECT_EQ(corrections, c.colours ? 1 : 0);
    EXPECT_EQ(t.Item(1).size, c.font ? 12 : 9);
    ASSERT_EQ(redraws.size(), c.redraw ? 1u : 0u);
    if (c.redraw) {
      EXPECT_EQ(redraws[0].first, t.Item(1).backColour) << "drawn after the colours";
      EXPECT_EQ(redraws[0].second, t.Item(1).size) << "drawn after the font";
    }
  }
  // A window that is not open is left alone.
  t->open = false;
  redraws.clear();
  corrections = 0;
  for (int32_t message : {1, 2, 3}) AnswerBroadcast_DialogUt(t.record, message, [] { ++corrections; });
  t->open = true;
  EXPECT_EQ(corrections, 0);
  EXPECT_TRUE(redraws.empty());
  EXPECT_EQ(t.Item(1).backColour, stale);
}

TEST_F(AppearanceTest, NestedBlocksRestoreAndMirroringHidesOnce) {
  AllowAsyncUpdates_ModDialogLoop = true;
  bool outer = false, inner = false;
  // Each block saves the current flag in its own bool. Restoring the inner one brings back the
  // false it saw, and only the outer restore brings back true, so restores must run in reverse
  // order.
  BlockAsyncUpdates_DialogUt(outer);
  BlockAsyncUpdates_DialogUt(inner);
  RestoreAsyncUpdates_DialogUt(inner);
  EXPECT_FALSE(AllowAsyncUpdates_ModDialogLoop);
  RestoreAsyncUpdates_DialogUt(outer);
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);

  DialogItem item{};
  // Hiding mirrors the horizontal span around 0: left 20 and right 60 become -60 and -20. A second
  // hide changes nothing, and showing mirrors back.
  item.rect = DialogRect{0, 20, 14, 60};
  MoveHideIcon_DialogUt(item, false);
  EXPECT_EQ(item.rect.left, -60);
  EXPECT_EQ(item.rect.right, -20);
  MoveHideIcon_DialogUt(item, false);
  EXPECT_EQ(item.rect.left, -60) << "hidden once";
  MoveHideIcon_DialogUt(item, true);
  EXPECT_EQ(item.rect.left, 20);
  EXPECT_EQ(item.rect.right, 60);
}

TEST_F(AppearanceTest, HiddenDialogsStayHiddenAndClosingTheIconWindowRestores) {
  shown.name = "Shown";
  before.name = "Before";
  before.left = 450;
  ASSERT_TRUE(Open(shown));
  ASSERT_TRUE(Open(before));
  // Hidden before the icon window takes over, so restoring all windows must leave this one hidden.
  Hide_ModDialog(&before.record);
  ASSERT_TRUE(Initialize_IconWindow());
  EXPECT_FALSE(Dialog_IconWindow.showing);
  HideAll_IconWindow();
  HideAll_IconWindow();  // hiding again forgets nothing
  EXPECT_TRUE(WindowsHidden_IconWindow);
  EXPECT_FALSE(shown->showing);
  EXPECT_TRUE(Dialog_IconWindow.showing);
  // Batch control holds the user's actions: a click does not restore.
  State_StimBase.UserActionsDisabled = true;
  // With user actions disabled, the key handler leaves the windows hidden.
  uint8_t kind = 48, c = 0, m = 0;
  Dialog_IconWindow.keyBeforeProc(kind, c, m);
  EXPECT_TRUE(WindowsHidden_IconWindow);
  State_StimBase.UserActionsDisabled = false;
  // The close box restores instead of closing.
  ASSERT_TRUE(Close_ModDialog(&Dialog_IconWindow));
  EXPECT_FALSE(WindowsHidden_IconWindow);
  EXPECT_TRUE(shown->showing);
  EXPECT_FALSE(before->showing);
  EXPECT_FALSE(Dialog_IconWindow.showing);
  RestoreAll_IconWindow();  // not hidden: nothing happens
  EXPECT_TRUE(shown->showing);
}

TEST_F(AppearanceTest, ShiftCopyProposesTheDialogsNameAndACancelLeavesTheClipboard) {
  ASSERT_TRUE(Initialize_ControlDialog());
  BringToFront_ModDialog(&Dialog_ControlDialog);
  // With no data file name and no stored path, the chooser proposes "Dialog_N.png". Cancelling it
  // leaves the picture handle and the async-update flag as they were.
  CurrTree_TreeTools.FileName[0] = 0;
  Path_CopyToClipboard[0] = 0;
  PPicture* before = PictureHandle_Graphics;
  SetModifiers_PEvents(ShiftKey_PEvents);
  ClearAppeared_PModal();
  QueueFile_Test("");  // the chooser is cancelled
  AllowAsyncUpdates_ModDialogLoop = true;
  CopyDialog_CopyToClipboard();
  ASSERT_EQ(Choosers_Test().size(), 1u);
  ASSERT_EQ(Choosers_Test()[0].fields.size(), 1u);
  EXPECT_EQ(Choosers_Test()[0].fields[0], "Dialog_N.png");
  EXPECT_EQ(PictureHandle_Graphics, before);
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop) << "updates restored after the cancel";
  // Without Shift the picture goes to the clipboard.
  SetModifiers_PEvents(0);
  CopyDialog_CopyToClipboard();
  EXPECT_NE(PictureHandle_Graphics, nullptr);
}

}  // namespace
