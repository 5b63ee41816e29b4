/*
 * Tests the Edit menu: its items and command keys, and how Find, Replace, Select All, Clear, Copy
 * and Paste change the editor's buffer and record keystrokes into the macro trace. They also check
 * that Cut goes to the line editor while a prompt is editing. Before each menu call, a test queues
 * scripted dialog answers with Answer. Learn switches recording on, Recorded reads the trace back,
 * and Play feeds it through the editor's key input. SetUp and TearDown both clear queued answers
 * and modifier keys, so nothing left over from one test is used by the next.
 */
#include "text/EditMenus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PModal.h"
#include "text/Editor.h"

namespace {

using Entry = std::pair<int, int>;  // kind, character

class EditMenusTest : public EditorFixture {
 protected:
  // Modules are set up after the fixture's own setup. Undo text goes to RecordUndoText rather than
  // to a menu; the first test swaps in SetUndoText_EditMenus to see it as the Undo item's label.
  void SetUp() override {
    EditorFixture::SetUp();
    InitModule_Editor();
    InitModule_EditMenus();
    SetUndoText_EditUndo = RecordUndoText;
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    SetModifiers_PEvents(0);
  }
  // Restores the line editor's flag and filter, which CutOnce replaces, and deletes the Edit menu
  // only when a test created one.
  void TearDown() override {
    ClearAnswers_PModal();
    SetModifiers_PEvents(0);
    Editting_LineEditor = false;
    FilterProc_LineEditor = DummyFilter_LineEditor;
    if (EditMenu_ModMenus != 0) DeleteMenu_ModMenus(EditMenu_ModMenus);
    EditorFixture::TearDown();
  }

  static void Learn() {
    // State 2 records, and entries are written from index 0.
    TraceState_EditState = 2;
    TraceEntry_EditState = 0;
  }
  static std::vector<Entry> Recorded() {
    std::vector<Entry> entries;
    for (int32_t i = 0; i < TraceEntry_EditState; ++i)
      entries.emplace_back(TraceData_EditState[i].kind, TraceData_EditState[i].character);
    return entries;
  }
  // Plays the recorded entries through the editor, as GOLD X would.
  static void Play() {
    TraceState_EditState = 0;
    // The play limit is the number of entries recorded so far, and state 1 plays them from index
    // 0.
    TraceLimit_EditState = TraceEntry_EditState;
    TraceState_EditState = 1;
    TraceEntry_EditState = 0;
    // Stops once playing ends the state, or after 1000 keys, so a replay that never leaves state 1
    // cannot hang the test.
    for (int i = 0; i < 1000 && TraceState_EditState == 1; ++i) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      InputKey_EditDisplay(kind, character, modifiers);
      ProcessCommand_Editor(kind, character, modifiers);
    }
  }
  // Each queued answer is taken by one hit of a later dialog, in order; texts fills the field with
  // the given item number. In the line-mode test, a single dialog takes four answers.
  static void Answer(int16_t item, std::vector<std::pair<int16_t, std::string>> texts = {}) {
    PScriptedAnswer a;
    a.item = item;
    a.texts = std::move(texts);
    QueueAnswer_PModal(a);
  }
  // Empty while no message is showing, so stale text left in MessageText_EditState is never
  // compared.
  std::string Message() const { return MessageActive_EditState ? MessageText_EditState : ""; }
};

TEST_F(EditMenusTest, TheMenuHasItsItemsKeysAndUndoText) {
  CreateAndAppend_EditMenus();
  ASSERT_NE(EditMenu_ModMenus, 0);
  const char* texts[] = {"Undo",     "-",         "Cut",       "Copy",    "Paste",
                         "Clear",    "Select All", "-",        "Find...", "Find Same",
                         "Find Selection...", "Replace...", "Replace Same"};
  ASSERT_EQ(CountItems_ModMenus(EditMenu_ModMenus), 13);
  // Items are numbered from 1, and separators count as items.
  for (int32_t i = 1; i <= 13; ++i) {
    char text[80];
    GetItemText_ModMenus(EditMenu_ModMenus, i, text);
    EXPECT_STREQ(text, texts[i - 1]);
  }
  EXPECT_EQ(GetCommandKey_ModMenus(EditMenu_ModMenus, 1), 'Z');
  EXPECT_EQ(GetCommandKey_ModMenus(EditMenu_ModMenus, 3), 'X');
  EXPECT_EQ(GetCommandKey_ModMenus(EditMenu_ModMenus, 4), 'C');
  EXPECT_EQ(GetCommandKey_ModMenus(EditMenu_ModMenus, 5), 'V');
  // The undo record names the undo item.
  SetUndoText_EditUndo = SetUndoText_EditMenus;
  Fill(std::vector<std::string>{"abc"});
  Cursor(1, 4);
  Type("d");
  char text[80];
  GetItemText_ModMenus(EditMenu_ModMenus, 1, text);
  EXPECT_STREQ(text, "Undo Typing");
  // Running item 1 undoes the typing; the item then offers to undo that undo.
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 1);
  EXPECT_EQ(Text()[0], "abc");
  GetItemText_ModMenus(EditMenu_ModMenus, 1, text);
  EXPECT_STREQ(text, "Undo last Undo");
}

TEST_F(EditMenusTest, FindRecordsTheKeysThatFindTheSameWhenPlayed) {
  Fill(std::vector<std::string>{"the cat", "a cat", "one more cat"});
  NewDisplay_EditDisplay();
  Assign_Strings(SearchString_EditState, "old");
  // After the find, the selection must be gone, and the dialog must have proposed the old search
  // string "old" rather than this selection.
  Select(1, 1, 1, 3);
  Learn();
  // Item 1 confirms, and field 7 holds the search text.
  Answer(1, {{7, "cat"}});
  DoFind_EditMenus();
  // The search text is recorded one character at a time and ends with 13.
  EXPECT_EQ(Recorded(), (std::vector<Entry>{{21, 0}, {20, 0}, {21, 0}, {23, 0}, {2, 'c'}, {2, 'a'}, {2, 't'}, {2, 13}}));
  EXPECT_STREQ(SearchString_EditState, "cat");
  EXPECT_FALSE(SelectActive_EditState);
  // In "the cat", the match starts at column 5, where the cursor lands.
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 5);
  ASSERT_FALSE(Appeared_PModal().empty());
  EXPECT_EQ(Appeared_PModal().back().fields.front(), "old");
  EXPECT_EQ(Appeared_PModal().back().texts.front(), "Find:");
  // Played back, the keys find the next one.
  Play();
  // From (1, 5), the next "cat" is the one in "a cat", at column 3.
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 3);
  // Cancel, or an empty search string, finds nothing.
  Answer(2, {{7, "one"}});
  DoFind_EditMenus();
  EXPECT_STREQ(SearchString_EditState, "cat");
  Answer(1, {{7, ""}});
  DoFind_EditMenus();
  EXPECT_EQ(CursorLine_EditState, 2);
  // Find Same without a search string.
  DoFindSame_EditMenus();
  EXPECT_EQ(Message(), "No search string");
}

TEST_F(EditMenusTest, LineModeFindRefusesWhatIsNoLineNumber) {
  Fill(10);
  NewDisplay_EditDisplay();
  Learn();
  const int32_t beeps = BeepCount_PBackend();
  Answer(5);                // line mode on: the label changes
  Answer(1, {{7, "0"}});    // refused
  Answer(1, {{7, "x"}});    // refused
  Answer(1, {{7, "7"}});
  DoFind_EditMenus();
  // Two refusals give two beeps, and the same dialog stays open through all four answers.
  EXPECT_EQ(BeepCount_PBackend() - beeps, 2);
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Appeared_PModal().back().hits, (std::vector<int16_t>{5, 1, 1, 1}));
  EXPECT_TRUE(DoSearchLine_EditState);
  EXPECT_EQ(CursorLine_EditState, 7);
  // The switch to line mode is recorded ahead of the accepted number; the refused answers leave no
  // entries.
  EXPECT_EQ(Recorded(), (std::vector<Entry>{{2, 29}, {21, 0}, {23, 0}, {2, '7'}, {2, 13}}));
}

TEST_F(EditMenusTest, FindSelectionWithShiftSearchesBackwards) {
  Fill(std::vector<std::string>{"key", "x key y", "key"});
  NewDisplay_EditDisplay();
  Forward_EditState = true;
  Select(2, 3, 2, 6);
  Learn();
  // Shift, held at the time of the call, turns the search backwards and leaves Forward_EditState
  // false.
  SetModifiers_PEvents(ShiftKey_PEvents);
  DoFindSelect_EditMenus();
  EXPECT_EQ(Recorded(), (std::vector<Entry>{{12, 0}, {21, 0}, {22, 0}}));
  EXPECT_FALSE(Forward_EditState);
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 1);
}

TEST_F(EditMenusTest, ReplaceOnceFirstFindsThenReplaceSameReplaces) {
  Fill(std::vector<std::string>{"a cat and a cat"});
  NewDisplay_EditDisplay();
  SetClipboardText_PBackend("dog\rsecond line");
  Learn();
  Answer(1, {{7, "cat"}});
  DoReplace_EditMenus();
  // The first line of the clipboard was proposed; the replacement stays
  // on the clipboard.
  EXPECT_EQ(Appeared_PModal().back().fields, (std::vector<std::string>{"", "dog"}));
  EXPECT_EQ(GetClipboardText_PBackend(), "dog");
  EXPECT_EQ(Text()[0], "a cat and a cat");
  EXPECT_EQ(CursorColumn_EditState, 3);
  // The Replace dialog records nothing; only Replace Same adds entries.
  EXPECT_TRUE(Recorded().empty());
  DoReplaceSame_EditMenus();
  EXPECT_EQ(Text()[0], "a dog and a cat");
  // Replace Same turns the "cat" at column 3 into "dog", then moves on to the next "cat", at
  // column 13 of "a dog and a cat".
  EXPECT_EQ(CursorColumn_EditState, 13);
  EXPECT_EQ(Recorded(), (std::vector<Entry>{{21, 0}, {17, 0}}));
  // Find only (item 11) moves without replacing.
  Cursor(1, 1);
  // Field 9 holds the replacement. Item 11 only finds, so the cursor stops at "and" in column 7
  // and the text is unchanged.
  Answer(11, {{7, "and"}, {9, "or"}});
  DoReplace_EditMenus();
  EXPECT_EQ(Text()[0], "a dog and a cat");
  EXPECT_EQ(CursorColumn_EditState, 7);
}

TEST_F(EditMenusTest, ReplaceAllEnds) {
  // Forwards, with a replacement that holds the search string: after the
  // last occurrence that was there before.
  Fill(std::vector<std::string>{"cat x cat", "cat"});
  NewDisplay_EditDisplay();
  Cursor(1, 1);
  // Item 10 replaces all, and three occurrences become three, with no loop over the new "cat"
  // inside each "scat".
  Answer(10, {{7, "cat"}, {9, "scat"}});
  DoReplace_EditMenus();
  EXPECT_EQ(Text(), (std::vector<std::string>{"scat x scat", "scat"}));

  // Backwards, with a replacement that begins with it: strictly in front of
  // each replaced occurrence.
  Fill(std::vector<std::string>{"ab cat", "cat cat"});
  Cursor(2, 8);
  NewDisplay_EditDisplay();
  SetModifiers_PEvents(ShiftKey_PEvents);
  Answer(10, {{7, "cat"}, {9, "catcat"}});
  DoReplace_EditMenus();
  EXPECT_FALSE(Forward_EditState);
  EXPECT_EQ(Text(), (std::vector<std::string>{"ab catcat", "catcat catcat"}));
  // Going backwards, the last replacement is the "cat" at (1, 4), and the cursor is left there.
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 4);
  ExpectSameAsFullRedraw("replaced");

  // A line at its length limit is never cut: the replacement that does not
  // fit is not made.
  const std::string full = std::string(248, 'z') + " cat cat";
  Fill(std::vector<std::string>{full, "cat"});
  Cursor(1, 257);
  Answer(10, {{7, "cat"}, {9, "catcat"}});
  DoReplace_EditMenus();
  EXPECT_EQ(Text()[0], full);
  EXPECT_EQ(Message(), "Replacement does not fit into the line");
}

TEST_F(EditMenusTest, RecordingStopsAtTheMacrosLength) {
  Fill(std::vector<std::string>{"text"});
  NewDisplay_EditDisplay();
  TraceState_EditState = 2;
  // Recording starts two entries short of the end, at index 510.
  TraceEntry_EditState = 510;
  Select(1, 1, 1, 2);
  DoCopy_EditMenus();  // two entries fit
  EXPECT_EQ(TraceEntry_EditState, 512);
  EXPECT_EQ(TraceData_EditState[511].character, '#');
  DoUndo_EditMenus();  // the 513th is dropped
  EXPECT_EQ(TraceEntry_EditState, 512);
  EXPECT_EQ(TraceData_EditState[511].character, '#');
}

TEST_F(EditMenusTest, SelectAllClearAndPaste) {
  Fill(std::vector<std::string>{"one", "two"});
  NewDisplay_EditDisplay();
  Learn();
  DoSelectAll_EditMenus();
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 1);
  EXPECT_EQ(SelectColumn_EditState, 1);
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 4);
  DoCopy_EditMenus();
  // On the clipboard, the lines are joined with a carriage return.
  EXPECT_EQ(GetClipboardText_PBackend(), "one\rtwo");
  DoClear_EditMenus();
  EXPECT_EQ(Text(), std::vector<std::string>{""});
  EXPECT_EQ(Recorded(), (std::vector<Entry>{{40, 0}, {20, 0}, {41, 0}, {21, 0}, {2, '#'}, {46, 0}}));
  // Paste reaches the editor only when the front window has a terminal.
  GraphicsWindow* plain = MakeWindow(500, 500, 600, 700, "Plain");
  ASSERT_NE(plain, nullptr);
  // With a plain window in front, Paste leaves the buffer as it is.
  DoPaste_EditMenus();
  EXPECT_EQ(Text(), std::vector<std::string>{""});
  SelectWindow_PScreen(editWindow->systemWindow);
  DoPaste_EditMenus();
  EXPECT_EQ(Text(), (std::vector<std::string>{"one", "two"}));
}

// While a prompt edits its text, the menu's Cut goes to it.
bool cutDone = false;
// Used as the line editor's filter: on the first event read while the prompt edits, it runs the
// menu's Cut instead, and cutDone limits this to one cut.
void CutOnce(uint8_t&, uint8_t&, uint8_t&) {
  if (!cutDone && Editting_LineEditor) {
    cutDone = true;
    DoCut_EditMenus();
  }
}

TEST_F(EditMenusTest, CutCopyAndPasteGoToTheLineEditorWhileItEdits) {
  Fill(std::vector<std::string>{"cat and dog"});
  NewDisplay_EditDisplay();
  Select(1, 1, 1, 4);
  Assign_Strings(SearchString_EditState, "hello");
  cutDone = false;
  FilterProc_LineEditor = CutOnce;
  // The cut is made in place of the next event the edit reads.
  Return();
  Return();
  // The queued Returns end the prompt after the cut has emptied its text, which is why the search
  // string ends up empty.
  Find_EditKeys(1);
  Flush_ANSITerm();
  // The prompt's text went to the clipboard; the buffer and its selection
  // were not touched.
  EXPECT_EQ(GetClipboardText_PBackend(), "hello");
  EXPECT_EQ(Text()[0], "cat and dog");
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_STREQ(SearchString_EditState, "");
}

}  // namespace
