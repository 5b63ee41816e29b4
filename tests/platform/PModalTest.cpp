#include "platform/PModal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"

namespace {

// Items: 1 OK, 2 Cancel, 3 a one-line field of 10 characters, 4 a second
// field, 5 a field of several lines, 6 a list, 7 a static text.
PDialogLayout TestLayout() {
  PDialogLayout d;
  d.id = 900;
  d.name = "Test";
  d.width = 400;
  d.height = 300;
  auto item = [](int16_t type, PRect r, const char* text) {
    PDialogItemSpec s;
    s.type = type;
    s.rect = r;
    s.text = text;
    s.enabled = type != StaticText_PModal;
    return s;
  };
  d.items = {item(Button_PModal, MakeRect_PTypes(300, 260, 380, 280), "OK"),
             item(Button_PModal, MakeRect_PTypes(200, 260, 280, 280), "Cancel"),
             item(EditText_PModal, MakeRect_PTypes(20, 20, 200, 36), ""),
             item(EditText_PModal, MakeRect_PTypes(20, 50, 200, 66), ""),
             item(EditText_PModal, MakeRect_PTypes(20, 80, 200, 140), ""),
             item(List_PModal, MakeRect_PTypes(220, 20, 380, 80), ""),
             item(StaticText_PModal, MakeRect_PTypes(20, 160, 120, 250), "")};
  d.items[2].capacity = 10;
  d.items[4].multiLine = true;
  d.defaultItem = 1;
  d.cancelItem = 2;
  return d;
}

class PModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 800, 600);
    ClearQueue_PEvents();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Shown_PModal = nullptr;
    dialog = NewDialogFrom_PModal(TestLayout());
    ASSERT_NE(dialog, nullptr);
    ShowDialog_PModal(dialog);
  }
  void TearDown() override {
    DisposeDialog_PModal(dialog);
    ClearQueue_PEvents();
    ClearAnswers_PModal();
    // The drawing log is the process's: leave it off and empty.
    SetLogging_PDraw(false);
    ClearLog_PDraw();
  }
  static void Type(const std::string& text) {
    for (char c : text) PostKey_PEvents(uint8_t(c));
  }
  PPoint Global(int32_t h, int32_t v) {
    return LocalToGlobal_PScreen(GetWindowPort_PScreen(DialogWindow_PModal(dialog)), PPoint{h, v});
  }
  // Runs the dialog over the queued input; nobody answers then, so the
  // default button ends it.
  int16_t Run() { return ModalDialog_PModal(dialog, nullptr); }
  // The same, passing over hits of the fields as a caller does.
  int16_t RunToButton() {
    int16_t hit;
    do {
      hit = Run();
    } while (hit != 1 && hit != 2);
    return hit;
  }

  PDialog* dialog = nullptr;
};

TEST_F(PModalTest, KeysEditTheFocusedField) {
  struct Case {
    const char* text;
    int32_t selStart, selEnd;
    std::vector<uint8_t> keys;
    const char* result;
  };
  const Case cases[] = {
      {"hello", 0, 32767, {'x'}, "x"},
      {"abc", 3, 3, {8}, "ab"},
      {"abc", 3, 3, {28, 28, 8}, "bc"},
      {"abc", 3, 3, {1, 127}, "bc"},
      {"abc", 0, 3, {29, 'd'}, "abcd"},
      {"abc", 1, 2, {8}, "ac"},
      {"0123456789", 10, 10, {'x'}, "0123456789"},  // full: refused with a beep
  };
  for (const Case& c : cases) {
    SetItemText_PModal(dialog, 3, c.text);
    SelectItemText_PModal(dialog, 3, c.selStart, c.selEnd);
    for (uint8_t k : c.keys) PostKey_PEvents(k);
    int32_t beeps = BeepCount_PBackend();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(GetItemText_PModal(dialog, 3), c.result) << c.text;
    if (std::string(c.result) == c.text) {
      EXPECT_EQ(BeepCount_PBackend(), beeps + 1);
    }
    ShowDialog_PModal(dialog);
  }
}

TEST_F(PModalTest, TabMovesTheFocusAndLinesBreakOnlyInMultiLineFields) {
  SetItemText_PModal(dialog, 4, "second");
  SelectItemText_PModal(dialog, 3, 0, 0);
  Type("a");
  PostKey_PEvents(9);
  Type("b");
  PostKey_PEvents(9);
  Type("ab");
  PostKey_PEvents(13);  // the default button
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(GetItemText_PModal(dialog, 3), "a");
  EXPECT_EQ(GetItemText_PModal(dialog, 4), "b");
  EXPECT_EQ(GetItemText_PModal(dialog, 5), "ab");
  // Without a default item, Return goes into the field; up and down move
  // between its lines.
  SetDefaultItem_PModal(dialog, 0);
  ShowDialog_PModal(dialog);
  PostKey_PEvents(13);
  Type("cd");
  PostKey_PEvents(30);
  Type("X");
  PostKey_PEvents(31);
  Type("Y");
  Run();
  EXPECT_EQ(GetItemText_PModal(dialog, 5), "abX\rcdY");
}

TEST_F(PModalTest, ClicksPlaceTheInsertionPointAndDragsSelect) {
  SetItemText_PModal(dialog, 3, "word");
  PostClick_PEvents(Global(21, 25));
  Type("<");
  PostClick_PEvents(Global(190, 25));
  Type(">");
  EXPECT_EQ(RunToButton(), 1);
  EXPECT_EQ(GetItemText_PModal(dialog, 3), "<word>");
  ShowDialog_PModal(dialog);
  PostMouseDown_PEvents(Global(21, 25));
  PostMouseUp_PEvents(Global(190, 25));
  Type("z");
  EXPECT_EQ(RunToButton(), 1);
  EXPECT_EQ(GetItemText_PModal(dialog, 3), "z");
}

TEST_F(PModalTest, UnansweredDialogTakesDefaultThenCancel) {
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Run(), 2);
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Appeared_PModal()[0].hits, (std::vector<int16_t>{1, 2, 2}));
  EXPECT_EQ(Appeared_PModal()[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
  // A dimmed default is neither hit by Return nor taken for nobody.
  ShowDialog_PModal(dialog);
  SetControlHilite_PModal(dialog, 1, 255);
  PostKey_PEvents(13);
  PostClick_PEvents(Global(310, 270));
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Appeared_PModal().back().hits, std::vector<int16_t>{2});
}

TEST_F(PModalTest, ScriptedAnswersSetFieldsAndHitByTitle) {
  PScriptedAnswer a;
  a.button = "Cancel";
  a.texts = {{3, "typed"}, {4, "0123456789abcdef"}};
  QueueAnswer_PModal(a);
  QueueButton_PModal("No such button");
  QueueItem_PModal(7);
  EXPECT_EQ(QueuedAnswers_PModal(), 3);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(GetItemText_PModal(dialog, 3), "typed");
  EXPECT_EQ(GetItemText_PModal(dialog, 4), "0123456789abcdef");
  EXPECT_EQ(Run(), 1);  // unknown title: the automatic answer
  EXPECT_EQ(Run(), 7);  // a scripted item is reported as it is
  EXPECT_EQ(QueuedAnswers_PModal(), 0);
}

TEST_F(PModalTest, ListSelectsScrollsAndTellsDoubleClicks) {
  std::vector<std::string> entries;
  for (int k = 0; k < 20; ++k) entries.push_back("entry " + std::to_string(k));
  SetListEntries_PModal(dialog, 6, entries);
  PostClick_PEvents(Global(230, 22 + 15));  // row 1
  EXPECT_EQ(Run(), 6);
  EXPECT_EQ(GetListSelection_PModal(dialog, 6), 1);
  EXPECT_FALSE(DoubleClicked_PModal(dialog));
  PostClick_PEvents(Global(230, 22 + 15));
  EXPECT_EQ(Run(), 6);
  EXPECT_TRUE(DoubleClicked_PModal(dialog));
  // The down arrow of the scroll bar moves the rows by one.
  PostClick_PEvents(Global(372, 75));
  PostClick_PEvents(Global(230, 22));
  EXPECT_EQ(Run(), 6);
  EXPECT_EQ(GetListSelection_PModal(dialog, 6), 1);
  EXPECT_FALSE(DoubleClicked_PModal(dialog));
}

TEST_F(PModalTest, StaticTextsWrapAndShowParameters) {
  ParamText_PModal("first", "second", "", "");
  SetItemText_PModal(dialog, 7, "^0 and ^1\rthen a rather long line that needs wrapping");
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawDialog_PModal(dialog);
  std::vector<std::string> lines;
  for (const PDrawOp& op : Log_PDraw()) {
    if (op.kind == "Text" && op.rect.left == 20 && op.rect.top >= 160) {
      lines.push_back(op.text);
      EXPECT_LE(op.rect.right, 120) << op.text;
    }
  }
  SetLogging_PDraw(false);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "first and second");
  std::string joined;
  for (size_t k = 1; k < lines.size(); ++k) joined += lines[k];
  EXPECT_EQ(joined, "then a rather long line that needs wrapping");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Appeared_PModal().back().texts.back(), "first and second\rthen a rather long line that needs wrapping");
}

// An alert is set up item by item before it is shown: none of that may
// draw the hidden window (it cost most of a refused file's reading), and
// showing it draws everything set.
TEST_F(PModalTest, AHiddenDialogIsDrawnOnlyWhenShown) {
  PDialog* hidden = NewDialogFrom_PModal(TestLayout());
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  SetItemText_PModal(hidden, 7, "set while hidden");
  ShowItem_PModal(hidden, 2, false);
  SetControlValue_PModal(hidden, 1, 1);
  EXPECT_TRUE(Log_PDraw().empty());
  ShowDialog_PModal(hidden);
  bool shown = false;
  for (const PDrawOp& op : Log_PDraw()) shown = shown || (op.kind == "Text" && op.text == "set while hidden");
  EXPECT_TRUE(shown);
  ClearLog_PDraw();
  HideDialog_PModal(hidden);
  SetItemText_PModal(hidden, 7, "again");
  EXPECT_TRUE(Log_PDraw().empty());
  DisposeDialog_PModal(hidden);
}

// A modal dialog waits for the user: shown, it is the front and active
// window of the screen, and the program's display comes in front of the
// desktop with the keyboard, also after another application took it.
TEST_F(PModalTest, AShownDialogIsInFrontAndTheDisplayHasTheKeyboard) {
  Start_PBackend(Headless_PBackend, 800, 600);
  EXPECT_FALSE(DisplayHasKeyboard_PBackend());
  PWindow* other = NewWindow_PScreen(MakeRect_PTypes(50, 60, 400, 300), "Other", true, Document_PScreen, true, true,
                                     nullptr);
  PDialog* question = NewDialogFrom_PModal(TestLayout());
  ASSERT_NE(question, nullptr);
  for (const char* before : {"start", "another application in front"}) {
    SCOPED_TRACE(before);
    SelectWindow_PScreen(other);
    ShowDialog_PModal(question);
    EXPECT_EQ(FrontWindow_PScreen(), DialogWindow_PModal(question));
    EXPECT_TRUE(IsHilited_PScreen(DialogWindow_PModal(question)));
    EXPECT_FALSE(IsHilited_PScreen(other));
    EXPECT_TRUE(DisplayHasKeyboard_PBackend());
    HideDialog_PModal(question);
    PostSuspendResume_PEvents(false);
    EXPECT_FALSE(DisplayHasKeyboard_PBackend());
  }
  DisposeDialog_PModal(question);
  DisposeWindow_PScreen(other);
  ClearQueue_PEvents();
}

TEST_F(PModalTest, DialogsDieWithTheirScreen) {
  PDialog* gone = dialog;
  Start_PBackend(Headless_PBackend, 800, 600);
  EXPECT_FALSE(IsDialog_PModal(gone));
  EXPECT_EQ(ModalDialog_PModal(gone, nullptr), 2);  // answered as cancelled
  SetItemText_PModal(gone, 3, "ignored");
  DisposeDialog_PModal(dialog);
  EXPECT_EQ(dialog, nullptr);
  EXPECT_EQ(NewDialog_PModal(12345), nullptr);
}

// A window made after the screen was set up anew may be given the old
// window's address; the dialog must still count as gone, and disposing of
// it must leave the new window alone.
TEST_F(PModalTest, ADialogIsNotFooledByANewWindowAtItsOldWindowsAddress) {
  PWindow* old = DialogWindow_PModal(dialog);
  ASSERT_NE(old, nullptr);
  Start_PBackend(Headless_PBackend, 800, 600);
  std::vector<PWindow*> made;
  PWindow* same = nullptr;
  for (int k = 0; k < 200 && !same; ++k) {
    PWindow* w = NewWindow_PScreen(MakeRect_PTypes(10, 40, 200, 200), "other", true, Document_PScreen, true, false,
                                   nullptr);
    made.push_back(w);
    if (w == old) same = w;
  }
  if (!same) GTEST_SKIP() << "the allocator gave no window the old address";
  EXPECT_FALSE(IsDialog_PModal(dialog));
  EXPECT_EQ(DialogWindow_PModal(dialog), nullptr);
  SetItemText_PModal(dialog, 3, "ignored");
  DisposeDialog_PModal(dialog);
  EXPECT_TRUE(IsWindow_PScreen(same));
}

}  // namespace
