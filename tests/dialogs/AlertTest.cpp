/*
 * Drives every alert and entry box through the fixture's scripted answers and posted keys, then
 * checks what it returned and what the fixture recorded of each box (layout, texts, fields,
 * buttons, default item, hits) through Last() and Appeared_PModal(). Queued button or item answers
 * are used one per box. Posted keys are read by the box that is up, and a box with neither takes
 * its default answer. Shown_PModal runs while a box is showing, so a test can click, snapshot or
 * end the program from inside it. The last tests check beeps, the core hook routing, the idle and
 * cursor handling, and that an SDL frame matches the headless image.
 */
#include "dialogs/Alert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ModalFixture.h"
#include "core/HookDefaults.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/FileSelect.h"
#include "platform/PDraw.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// Adds nothing, so each test gets exactly the set-up of ModalFixture.
class AlertTest : public ModalFixture {};

// The process id in the name keeps separate test processes that share TempDir from writing the
// same file.
std::string TempPath(const char* name) {
  return (::testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name);
}

// Reads the file as raw bytes; a file that failed to open yields an empty string, which the size
// assertions below then catch.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST_F(AlertTest, YesNoReturnTakesTheDefaultAndButtonsAnswerByTitle) {
  // Return (13) takes the default: with true the box uses layout 133, with false layout 132.
  PostKey_PEvents(13);
  EXPECT_TRUE(YesNo_Alert("Save?", true));
  EXPECT_EQ(Last().layout, 133);
  PostKey_PEvents(13);
  EXPECT_FALSE(YesNo_Alert("Save?", false));
  EXPECT_EQ(Last().layout, 132);
  // A button queued by title wins over the default in both directions.
  QueueButton_PModal("Yes");
  EXPECT_TRUE(YesNo_Alert("Save?", false));
  QueueButton_PModal("No");
  EXPECT_FALSE(YesNo_Alert("Save?", true));
  // Nobody answers: the default button.
  EXPECT_TRUE(YesNo_Alert("Save?", true));
  EXPECT_FALSE(YesNo_Alert("Save?", false));
  // The question is the box's only static text.
  EXPECT_EQ(Last().texts, std::vector<std::string>{"Save?"});
}

TEST_F(AlertTest, YesNoCancelMapsItemsByItsLayout) {
  struct Case {
    int32_t defaultAnswer;
    int16_t layout;
    int16_t answers[3];  // of items 1, 2, 3
  };
  // Each case is the default answer, the layout it must pick and what items 1, 2 and 3 answer. For
  // example, default 3 uses layout 135, where item 1 answers 3 and item 3 answers 1. Default 0
  // behaves exactly like default 2.
  const Case cases[] = {{1, 134, {1, 2, 3}}, {3, 135, {3, 2, 1}}, {2, 136, {2, 3, 1}}, {0, 136, {2, 3, 1}}};
  for (const Case& c : cases) {
    for (int16_t item = 1; item <= 3; ++item) {
      QueueItem_PModal(item);
      EXPECT_EQ(YesNoCancel_Alert("File exists - Append?", c.defaultAnswer), c.answers[item - 1])
          << "default " << c.defaultAnswer << " item " << item;
      EXPECT_EQ(Last().layout, c.layout);
    }
    // The button titles say what each item answers; Escape is Cancel.
    QueueButton_PModal("Yes");
    // Titles map to fixed answers whatever the layout: Yes is 1 and No is 3. The Escape below
    // gives 2.
    EXPECT_EQ(YesNoCancel_Alert("x", c.defaultAnswer), 1);
    QueueButton_PModal("No");
    EXPECT_EQ(YesNoCancel_Alert("x", c.defaultAnswer), 3);
    PostKey_PEvents(27);
    EXPECT_EQ(YesNoCancel_Alert("x", c.defaultAnswer), 2);
    // Return and the unanswered box take the default answer.
    int16_t expected = c.defaultAnswer == 1 || c.defaultAnswer == 3 ? int16_t(c.defaultAnswer) : 2;
    PostKey_PEvents(13);
    EXPECT_EQ(YesNoCancel_Alert("x", c.defaultAnswer), expected);
    // Nothing is queued this time, so the box is left unanswered and must give the same default
    // answer as Return.
    EXPECT_EQ(YesNoCancel_Alert("x", c.defaultAnswer), expected);
  }
}

TEST_F(AlertTest, ChoiceWithOneButtonIsAnOutlinedMessageBox) {
  PostKey_PEvents(13);
  // Only the fourth argument names a button, and Return answers with its number, 3.
  EXPECT_EQ(Choice_Alert("Done.", "", "", "OK", 3), 3);
  EXPECT_EQ(Last().layout, 137);
  EXPECT_EQ(Last().buttons, std::vector<std::string>{"OK"});
  // Button n of Choice_Alert is dialog item n + 1, so the default button 3 is item 4.
  EXPECT_EQ(Last().defaultItem, 4);
  EXPECT_EQ(Last().texts.back(), "Done.");
}

TEST_F(AlertTest, ChoiceWithoutValidDefaultIgnoresReturnButTakesClicks) {
  // 0 and 4 are out of range and 1 has no title, so no default item is set. Return and Escape are
  // both ignored, and only the click on "Later" (item 4) is recorded.
  for (int32_t defaultButton : {0, 1, 4}) {  // 1 names an empty title
    ClearAppeared_PModal();
    PostKey_PEvents(13);
    PostKey_PEvents(27);
    QueueButton_PModal("Later");
    EXPECT_EQ(Choice_Alert("Which?", "", "Now", "Later", defaultButton), 3);
    EXPECT_EQ(Last().defaultItem, 0);
    // The posted Return and Escape left no hit at all.
    EXPECT_EQ(Last().hits, std::vector<int16_t>{4});
  }
  // A hit of the hidden button is passed over.
  QueueItem_PModal(2);
  QueueButton_PModal("Now");
  EXPECT_EQ(Choice_Alert("Which?", "", "Now", "Later", 2), 2);
  EXPECT_EQ(Last().hits, (std::vector<int16_t>{2, 3}));
  // Escape and command-period choose the first button when a default is set.
  PostKey_PEvents('.', 0, CmdKey_PEvents);
  // Command-period gives button 1, the one titled "First", even though button 3 is the default.
  EXPECT_EQ(Choice_Alert("Which?", "First", "Now", "Later", 3), 1);
}

TEST_F(AlertTest, ChoiceWithoutAnyButtonShowsNothing) {
  // With no titled button the call returns 0 and no box is recorded.
  EXPECT_EQ(Choice_Alert("Nobody can close this", "", "", "", 1), 0);
  EXPECT_TRUE(Appeared_PModal().empty());
}

// A program that is ending (a termination signal came) answers nothing:
// the box that is up stops waiting and takes no key or click, the boxes
// and choosers that come up afterwards return at once, each as a box that
// could not be shown, and no scripted answer is used up.
TEST_F(AlertTest, AnEndingProgramLeavesEveryBoxAndChooserUnanswered) {
  // Clears Ending_PModal when the test's scope ends, so the ending state cannot reach later tests.
  struct Restore {
    ~Restore() { Ending_PModal = 0; }
  } restore;
  // Marks the program as ending while the first box is up, then posts a Return that this box must
  // not take.
  Shown_PModal = [](PDialog*) {
    Ending_PModal = 1;
    PostKey_PEvents(13);  // the user's Return, too late
  };
  // The box stops with 0 and no hits, even though a Return is waiting.
  EXPECT_EQ(Choice_Alert("The PGF-pool was modified:", "Save", "Don't Save", "", 1), 0);
  EXPECT_TRUE(Last().hits.empty());
  Shown_PModal = nullptr;
  // Counts the boxes so far; none of the calls below may add one.
  const size_t shown = Appeared_PModal().size();
  // This queued answer must stay unused; the count is checked at the end.
  QueueButton_PModal("Yes");
  // Each call returns its "could not be shown" result: YesNo false, YesNoCancel 2, Choice 0, the
  // string boxes false with their text left alone, Number its default, and the file chooser false
  // with the path unchanged.
  EXPECT_FALSE(YesNo_Alert("Replace?", true));
  EXPECT_EQ(YesNoCancel_Alert("Save?", 1), 2);
  EXPECT_EQ(Choice_Alert("Which?", "", "Now", "Later", 0), 0);  // a box without Cancel
  char text[100] = "kept";
  EXPECT_FALSE(EditString_Alert("Name", text));
  EXPECT_TRUE(Cancelled_Alert);
  EXPECT_FALSE(EditBigString_Alert("Notes", text, true));
  EXPECT_STREQ(text, "kept");
  EXPECT_EQ(Number_Alert("Count", 7), 7);
  char path[256] = "kept.dat";
  EXPECT_FALSE(Select_FileSelect(path, ".dat", 2, "Save as"));
  EXPECT_STREQ(path, "kept.dat");
  EXPECT_EQ(QueuedAnswers_PModal(), 1);
  EXPECT_EQ(Appeared_PModal().size(), shown);
}

TEST_F(AlertTest, ClicksOnButtonsAnswerAndClicksOutsideBeep) {
  // The first click lands outside the box and must beep. The second lands on item 2, which the
  // test takes for "Yes" of the default-No layout 132.
  Shown_PModal = [](PDialog* d) {
    PostClick_PEvents(PPoint{2, 300});  // the desk beside the box
    PostClick_PEvents(PointIn(d, 2));   // "Yes" of layout 132
  };
  // Exactly one beep is expected, the one for the click beside the box.
  uint32_t beeps = SysBeepCount();
  EXPECT_TRUE(YesNo_Alert("Quit?", false));
  EXPECT_EQ(SysBeepCount(), beeps + 1);
}

// A 32-byte target holds 31 characters. The 40 typed ones are too many, so the box comes up again
// with "Truncated: Name" and the first 31 characters. That second box is left unanswered and so
// takes OK. Setting 'y' at index 30 and 'z' at index 31 marks the cut: the kept text ends in 'y'.
TEST_F(AlertTest, EditStringTooLongRepeatsWithTruncatedPrompt) {
  char target[32] = "old";
  std::string entry(40, 'x');
  entry[30] = 'y';
  entry[31] = 'z';
  Type(entry);  // replaces the selected "old"
  ASSERT_TRUE(EditString_Alert("Name", target));
  ASSERT_EQ(Appeared_PModal().size(), 2u);
  EXPECT_EQ(Appeared_PModal()[0].texts[0], "Name");
  EXPECT_EQ(Appeared_PModal()[0].fields[0], "old");
  EXPECT_EQ(Appeared_PModal()[1].texts[0], "Truncated: Name");
  EXPECT_EQ(Appeared_PModal()[1].fields[0], entry.substr(0, 31));
  EXPECT_EQ(std::string(target), entry.substr(0, 31));
  EXPECT_FALSE(Cancelled_Alert);
}

// Here the field, not the target, is the limit. The field keeps 255 of the 300 keys and beeps for
// each of the other 45. Since 255 characters fit in the 300-byte target, no second box appears.
TEST_F(AlertTest, EditStringOfALargeTargetKeepsWhatTheFieldHolds) {
  char target[300] = "";
  uint32_t beeps = SysBeepCount();
  Type(std::string(300, 'a'));
  ASSERT_TRUE(EditString_Alert("Long", target));
  EXPECT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(std::string(target), std::string(255, 'a'));
  EXPECT_EQ(SysBeepCount(), beeps + 45);  // every key beyond the field's 255 characters
}

TEST_F(AlertTest, CancelLeavesTheTargetAndTellsCancelled) {
  struct Case {
    uint8_t key;
    uint16_t modifiers;
  };
  // Escape and command-period each cancel after the typing: the target keeps "keep" and
  // Cancelled_Alert is set.
  for (Case c : {Case{27, 0}, Case{'.', CmdKey_PEvents}}) {
    char target[16] = "keep";
    Type("new text");
    PostKey_PEvents(c.key, 0, c.modifiers);
    EXPECT_FALSE(EditString_Alert("Name", target));
    EXPECT_STREQ(target, "keep");
    EXPECT_TRUE(Cancelled_Alert);
  }
  char target[16] = "keep";
  // OK clears Cancelled_Alert again after the cancelled runs.
  QueueButton_PModal("OK");
  EXPECT_TRUE(EditString_Alert("Name", target));
  EXPECT_FALSE(Cancelled_Alert);
}

TEST_F(AlertTest, EditTwoStringsMarksOnlyTheTextThatWasTooLong) {
  // Capacities are 7 and 63 characters. Each scripted answer presses item 1 and sets fields 4 and
  // 7, which hold the first and second string.
  char first[8] = "a";
  char second[64] = "b";
  PScriptedAnswer a;
  a.item = 1;
  // The first answer overfills only the second field, so the repeat marks only "Two" and cuts the
  // field to 63 'w's. The second answer overfills only the first field and is cut to "0123456".
  // The third box is unanswered and takes OK, giving three boxes in all.
  a.texts = {{4, "short"}, {7, std::string(70, 'w')}};
  QueueAnswer_PModal(a);
  a.texts = {{4, "0123456789"}, {7, "fine"}};
  QueueAnswer_PModal(a);
  ASSERT_TRUE(Edit2Strings_Alert("One", first, "Two", second));
  ASSERT_EQ(Appeared_PModal().size(), 3u);
  EXPECT_EQ(Appeared_PModal()[1].texts, (std::vector<std::string>{"One", "Truncated: Two"}));
  EXPECT_EQ(Appeared_PModal()[1].fields, (std::vector<std::string>{"short", std::string(63, 'w')}));
  EXPECT_EQ(Appeared_PModal()[2].texts, (std::vector<std::string>{"Truncated: One", "Two"}));
  EXPECT_EQ(Appeared_PModal()[2].fields, (std::vector<std::string>{"0123456", "fine"}));
  EXPECT_STREQ(first, "0123456");
  EXPECT_STREQ(second, "fine");
}

// The typed text never reaches the caller's buffer; the field shows the caller's text.
TEST_F(AlertTest, ShowStringReadsNothingBack) {
  char text[8] = "shown";
  Type("typed");
  EXPECT_TRUE(ShowString_Alert("Look", text));
  EXPECT_STREQ(text, "shown");
  EXPECT_EQ(Last().fields, std::vector<std::string>{"shown"});
  QueueButton_PModal("Cancel");
  // Cancel makes the two-string box return false, and the record shows both given texts.
  EXPECT_FALSE(Show2Strings_Alert("A", "x", "B", "y"));
  EXPECT_EQ(Last().fields, (std::vector<std::string>{"x", "y"}));
}

TEST_F(AlertTest, NumberDialogsReadTheirEntries) {
  // Text that is not a number keeps the default 7. The first recorded box shows that default as
  // "7".
  Type("abc");
  EXPECT_EQ(Number_Alert("Count", 7), 7);
  Type("-42");
  EXPECT_EQ(Number_Alert("Count", 7), -42);
  EXPECT_EQ(Appeared_PModal()[0].fields[0], "7");
  // The "m" suffix scales by one thousandth, so 5m gives 0.005; "nonsense" keeps the default 2.0.
  Type("5m");
  EXPECT_DOUBLE_EQ(Real_Alert("Gain", 2.0), 0.005);
  Type("nonsense");
  EXPECT_DOUBLE_EQ(Real_Alert("Gain", 2.0), 2.0);
  QueueButton_PModal("Cancel");
  // Fixed_Alert shows 1.5 with 2 decimals, right-aligned in a 16-character field. Cancel keeps
  // 1.5.
  EXPECT_DOUBLE_EQ(Fixed_Alert("Offset", 1.5, 2), 1.5);
  std::string shown = Last().fields[0];
  EXPECT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), "1.50");
  // Unanswered, the box takes OK and reads its own shown text back as 1.5.
  EXPECT_DOUBLE_EQ(Fixed_Alert("Offset", 1.5, 2), 1.5);  // OK on the shown text
}

TEST_F(AlertTest, EditBigStringTakesReturnAsLineBreakAndEnterAsOK) {
  char text[100] = "";
  Type("ab");
  // With false, Return (13) is stored as a "\r" line break. Enter (3) ends the box, so the keys
  // typed after it are never read.
  PostKey_PEvents(13);
  Type("cd");
  PostKey_PEvents(3);
  Type("never read");
  ASSERT_TRUE(EditBigString_Alert("Notes", text, false));
  EXPECT_STREQ(text, "ab\rcd");
  // Drops the unread keys so they cannot reach the next box.
  ClearQueue_PEvents();
  Type("one");
  PostKey_PEvents(13);
  Type("never read");
  // With true, Return acts as OK and item 1 is the default.
  ASSERT_TRUE(EditBigString_Alert("Notes", text, true));
  EXPECT_STREQ(text, "one");
  EXPECT_EQ(Last().defaultItem, 1);
}

TEST_F(AlertTest, RevertBringsBackTheCallersTextAfterARepeat) {
  char text[8] = "orig";
  // A target of 8 bytes keeps 7 characters, so the 10 typed ones force a "Truncated: Notes" repeat
  // showing "0123456". Revert then puts the caller's "orig" back, and OK stores it.
  Type("0123456789");
  PostKey_PEvents(3);
  QueueButton_PModal("Revert");
  QueueButton_PModal("OK");
  ASSERT_TRUE(EditBigString_Alert("Notes", text, false));
  ASSERT_EQ(Appeared_PModal().size(), 2u);
  EXPECT_EQ(Appeared_PModal()[1].texts[0], "Truncated: Notes");
  EXPECT_EQ(Appeared_PModal()[1].fields[0], "0123456");
  EXPECT_STREQ(text, "orig");
}

TEST_F(AlertTest, MessageTextsKeep255Characters) {
  std::string message(300, 'm');
  // A 300-character message is cut to its first 255 characters, in the single-text box (layout
  // 131) and in the fourth text of the four-text box (layout 160).
  OK_Alert(StrIn::C(message.c_str()));
  EXPECT_EQ(Last().layout, 131);
  EXPECT_EQ(Last().texts[0], std::string(255, 'm'));
  Big_Alert("one", "two", "three", StrIn::C(message.c_str()));
  EXPECT_EQ(Last().layout, 160);
  EXPECT_EQ(Last().texts, (std::vector<std::string>{"one", "two", "three", std::string(255, 'm')}));
}

TEST_F(AlertTest, CoreOKAlertsAndFatalAlertsReachTheBox) {
  // ResetDefaults_Hooks comes first, so the core's OK alert goes to the box. DefaultAlerts_Hooks
  // staying empty shows that the box, not the default route, took the text.
  ResetDefaults_Hooks();
  OKAlert_Hooks("From the core");
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Last().layout, 131);
  EXPECT_EQ(Last().texts[0], "From the core");
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  Terminated_MacEnv = false;
  // The fatal alert shows its text and then sets Terminated_MacEnv, which the test clears again
  // afterwards.
  AlertAndExit_MacEnv("Fatal: no memory");
  EXPECT_EQ(Last().texts[0], "Fatal: no memory");
  EXPECT_TRUE(Terminated_MacEnv);
  Terminated_MacEnv = false;
}

TEST_F(AlertTest, IOErrorShowsTheFileErrorAndBeeps) {
  int32_t length = 0;
  // Looking up a missing path leaves a file error. The expected text is built from that same
  // error, so the check does not depend on the exact wording.
  Lookup_IOFiles("/nonexistent-folder/missing.file", length);
  char expected[81];
  Message_IOFiles(GetError_IOFiles(), expected);
  uint32_t beeps = SysBeepCount();
  IOError_Alert("Open");
  // The box prefixes the caller's word and ": ", and beeps once.
  EXPECT_EQ(Last().texts[0], std::string("Open: ") + expected);
  EXPECT_EQ(SysBeepCount(), beeps + 1);
}

TEST_F(AlertTest, BellBeepsAtLeastOnce) {
  uint32_t beeps = SysBeepCount();
  // A count of 0 still beeps once, a count of 3 beeps three times, and Beep_Alert beeps once.
  Bell_Alert(0.5, 0);
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  Bell_Alert(0.5, 3);
  EXPECT_EQ(SysBeepCount(), beeps + 4);
  Beep_Alert();
  EXPECT_EQ(SysBeepCount(), beeps + 5);
}

TEST_F(AlertTest, PeriodicWorkAndCursorWaitWhileTheBoxIsUp) {
  // These are static because the hooks are lambdas without captures.
  static int idleCalls = 0;
  static bool heldOff = false;
  static int32_t cursorInside = -1;
  IdleProc_PEvents savedIdle = TrackingIdle_PEvents;
  TrackingIdle_PEvents = [] { ++idleCalls; };
  SetCursorShape_Mouse(Watch_CursorShape);
  // Records the state seen while the box is up: the idle hook is cleared and the cursor shape
  // reads 0.
  Shown_PModal = [](PDialog*) {
    heldOff = TrackingIdle_PEvents == nullptr;
    cursorInside = GetCursorShape_Mouse();
  };
  OK_Alert("Busy");
  EXPECT_TRUE(heldOff);
  EXPECT_EQ(cursorInside, 0);
  // After the box, the watch cursor and the idle hook are back, and the idle hook was never called
  // during the box.
  EXPECT_EQ(GetCursorShape_Mouse(), Watch_CursorShape);
  EXPECT_NE(TrackingIdle_PEvents, nullptr);
  EXPECT_EQ(idleCalls, 0);
  TrackingIdle_PEvents = savedIdle;
  SetArrowCursor_Mouse();
}

TEST_F(AlertTest, HeadlessSnapshotShowsTextAndButtons) {
  // Static so the lambda without captures can reach the path.
  static std::string png;
  png = TempPath("alert.png");
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  Shown_PModal = [](PDialog* d) { WriteWindowPNG_PScreen(DialogWindow_PModal(d), png.c_str()); };
  // The snapshot is taken inside the box, and the drawing log must hold the question and all three
  // button titles.
  EXPECT_EQ(YesNoCancel_Alert("Overwrite the file?", 1), 1);
  std::vector<std::string> texts = LoggedTexts_PDraw();
  SetLogging_PDraw(false);
  for (const char* t : {"Overwrite the file?", "Yes", "Cancel", "No"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
  std::string bytes = ReadFile(png);
  ASSERT_GT(bytes.size(), 8u);
  // Bytes 1 to 3 of a PNG file's signature spell "PNG".
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  std::remove(png.c_str());
}

// The sdl back end under Xvfb, in a child: the frame that sdl presents
// while an alert is up is the same image the headless screen composes.
class AlertSdlTest : public ModalFixture {};

TEST_F(AlertSdlTest, SdlScreenshotShowsTheAlert) {
  // In the child, which the variable marks, the same alert is drawn twice with "No" answering 3.
  // The first pass uses SDL and saves the presented frame. The second uses the headless screen and
  // saves its composed screen. The two files get separate suffixes.
  if (const char* out = std::getenv("GALVORA_ALERT_CHILD")) {
    static std::string path;
    ASSERT_EQ(Start_PBackend(SDL_PBackend, 640, 480), SDL_PBackend);
    path = std::string(out) + ".sdl.png";
    Shown_PModal = [](PDialog*) {
      Present_PBackend();
      WritePresentedPNG_PBackend(path.c_str());
    };
    QueueButton_PModal("No");
    EXPECT_EQ(YesNoCancel_Alert("Replace the old scale file?", 1), 3);
    Shutdown_PBackend();
    Start_PBackend(Headless_PBackend, 640, 480);
    path = std::string(out) + ".ref.png";
    Shown_PModal = [](PDialog*) { WriteScreenPNG_PScreen(path.c_str()); };
    QueueButton_PModal("No");
    EXPECT_EQ(YesNoCancel_Alert("Replace the old scale file?", 1), 3);
    Shown_PModal = nullptr;
    Shutdown_PBackend();
    return;
  }
  // The parent needs xvfb-run to give the child a display; without it the test is skipped.
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096];
  // readlink does not add a terminating zero, so one byte is kept free for the zero written below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string base = TempPath("sdlalert");
  // The child runs only this test, with its output discarded. The paths are quoted so spaces in
  // them survive the shell.
  std::string cmd = "GALVORA_ALERT_CHILD='" + base + "' xvfb-run -a -s '-screen 0 800x600x24' '" + std::string(self) +
                    "' --gtest_filter=AlertSdlTest.SdlScreenshotShowsTheAlert >/dev/null 2>&1";
  // A zero exit status needs every expectation in the child to pass.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string sdl = ReadFile(base + ".sdl.png");
  std::string ref = ReadFile(base + ".ref.png");
  ASSERT_GT(sdl.size(), 8u);
  // The two image files must match byte for byte.
  EXPECT_EQ(sdl, ref);
  // The reference is the box with its texts: the same alert drawn headless
  // logs the message and the three titles.
  Start_PBackend(Headless_PBackend, 640, 480);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  QueueButton_PModal("No");
  YesNoCancel_Alert("Replace the old scale file?", 1);
  std::vector<std::string> texts = LoggedTexts_PDraw();
  SetLogging_PDraw(false);
  for (const char* t : {"Replace the old scale file?", "Yes", "Cancel", "No"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
  std::remove((base + ".sdl.png").c_str());
  std::remove((base + ".ref.png").c_str());
}

// A start that finds the alert and the Notebook writers of an earlier start
// still installed (a caller put them back after that start's end) gives the
// core's own back at its end, not its own, which would outlive the windows
// and buffers they write into.
TEST(AlertHooksTest, AStartFindingItsOwnHooksInstalledGivesBackTheCoresAtItsEnd) {
  // Saves the hooks as the test found them; they are restored at the end.
  const AlertTextProc savedAlert = OKAlert_Hooks;
  const NotebookTextProc savedLine = WriteLine_Hooks;
  Shutdown_Alert();
  Shutdown_TermIO();
  InitModule_Alert();
  InitModule_TermIO();
  const AlertTextProc ownAlert = OKAlert_Hooks;
  const NotebookTextProc ownLine = WriteLine_Hooks;
  // A start of each layer installs its own writers in place of the core's.
  ASSERT_NE(ownAlert, CoreOKAlert_Hooks);
  ASSERT_NE(ownLine, CoreWriteLine_Hooks);
  Shutdown_Alert();
  Shutdown_TermIO();
  // Put back by a caller that had saved them while they were installed.
  OKAlert_Hooks = ownAlert;
  WriteLine_Hooks = ownLine;
  // This start finds its own writers already installed. Its end must still give back the core's,
  // which the two checks below confirm.
  InitModule_Alert();
  InitModule_TermIO();
  Shutdown_Alert();
  Shutdown_TermIO();
  EXPECT_EQ(OKAlert_Hooks, CoreOKAlert_Hooks);
  EXPECT_EQ(WriteLine_Hooks, CoreWriteLine_Hooks);
  // As the test found them: the layers started again when they were.
  if (savedAlert == ownAlert) InitModule_Alert();
  else OKAlert_Hooks = savedAlert;
  if (savedLine == ownLine) InitModule_TermIO();
  else WriteLine_Hooks = savedLine;
}

}  // namespace
