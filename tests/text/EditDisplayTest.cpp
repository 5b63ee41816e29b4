/*
 * Tests the editor's display layer against the EditorFixture's terminal. It covers the hooks it
 * installs for the scroll bars and prompts, and how the window follows the cursor within the band.
 * It also covers scrolling by rows, pages and positions, long lines cut off with a bar, and the
 * rows redrawn after inserts and deletes. The remaining tests cover the highlighted selection,
 * messages and the line indicator, key learning and playback, and prompts. Most tests fill the
 * text, place the cursor and draw the whole window with NewDisplay_EditDisplay, then act.
 * ExpectSameAsFullRedraw then checks that the updated screen equals a full redraw.
 */
#include "text/EditDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EditorFixture.h"
#include "dialogs/ScrollBars.h"

namespace {

class EditDisplayTest : public EditorFixture {};

TEST_F(EditDisplayTest, InstallsItselfForTheScrollBarsAndThePrompts) {
  InitModule_EditDisplay();
  EXPECT_EQ(EditDisplay_ScrollBars.scroll, &Scroll_EditDisplay);
  EXPECT_EQ(EditDisplay_ScrollBars.newDisplay, &NewDisplay_EditDisplay);
  EXPECT_EQ(EditDisplay_ScrollBars.setPosition, &SetPosition_EditDisplay);
  EXPECT_EQ(EditorKeySource_LineEditor, &InputKey_EditDisplay);
  Fill(100);
  EditDisplay_ScrollBars.setPosition(50, 0);
  EXPECT_EQ(FirstLine_EditState, 50);
}

TEST_F(EditDisplayTest, TheBandKeepsTheWindowAroundTheCursor) {
  struct Case {
    const char* what;
    int32_t lines, first, band, line, expectedFirst;
  } cases[] = {
      {"down to the last row scrolls one row", 100, 1, 1, 20, 2},
      {"within the window nothing moves", 100, 1, 1, 19, 1},
      {"to the last line shows the last 20", 100, 1, 1, 100, 81},
      {"into the last band lines shows the last 20", 100, 30, 1, 100, 81},
      {"up to the top row scrolls one row back", 100, 81, 1, 81, 80},
      {"inside the first band starts at line 1", 100, 40, 3, 3, 1},
      {"a band of 3 keeps three lines below", 100, 1, 3, 18, 2},
      {"a text shorter than the window starts at line 1", 15, 1, 1, 15, 1},
      {"a short text starts at 1 even from elsewhere", 15, 5, 1, 14, 1},
  };
  for (const Case& c : cases) {
    Fill(c.lines);
    FirstLine_EditState = c.first;
    WindowBandSize_EditState = c.band;
    // Starts the cursor two lines below the top so that it begins inside the window before the
    // full draw.
    Cursor(std::max(c.first, 1) + 2, 1);
    NewDisplay_EditDisplay();
    MoveCursor_EditDisplay(c.line, 1);
    EXPECT_EQ(FirstLine_EditState, c.expectedFirst) << c.what;
    EXPECT_EQ(CursorLine_EditState, c.line) << c.what;
    // A cursor move leaves the scrolled flag off. Only scrolling the view without moving the
    // cursor sets it, as SetPosition_EditDisplay does below.
    EXPECT_FALSE(Scrolled_EditState) << c.what;
    ExpectSameAsFullRedraw(c.what);
  }
}

TEST_F(EditDisplayTest, MovingAcrossTheWindowScrollsByRowsNotByRedraw) {
  Fill(100);
  Cursor(10, 1);
  NewDisplay_EditDisplay();
  // From line 10 to 20: one row scrolled, one new line drawn.
  std::vector<std::string> drawn = DrawnTexts([] { MoveCursor_EditDisplay(20, 3); });
  EXPECT_EQ(FirstLine_EditState, 2);
  EXPECT_EQ(drawn, std::vector<std::string>{"line 21"});
  // The target column of the move is recorded as the column to keep on later vertical moves.
  EXPECT_EQ(DesiredColumn_EditState, 3);
  ExpectSameAsFullRedraw("one row");
}

TEST_F(EditDisplayTest, PagesAndPositionsScrollWithoutMovingTheCursor) {
  Fill(100);
  Cursor(5, 2);
  NewDisplay_EditDisplay();
  Scroll_EditDisplay(PageDown_KeyKind);
  EXPECT_EQ(FirstLine_EditState, 20);  // a page is 20 rows less the band
  Scroll_EditDisplay(CursorDown_KeyKind);
  EXPECT_EQ(FirstLine_EditState, 21);
  ExpectSameAsFullRedraw("one line down");
  Scroll_EditDisplay(CursorUp_KeyKind);
  EXPECT_EQ(FirstLine_EditState, 20);
  ExpectSameAsFullRedraw("one line up");
  Scroll_EditDisplay(PageUp_KeyKind);
  EXPECT_EQ(FirstLine_EditState, 1);
  SetPosition_EditDisplay(500);
  EXPECT_EQ(FirstLine_EditState, 81);
  EXPECT_TRUE(Scrolled_EditState);
  EXPECT_EQ(CursorLine_EditState, 5);
  EXPECT_EQ(CursorColumn_EditState, 2);
  SetPosition_EditDisplay(-4);
  EXPECT_EQ(FirstLine_EditState, 1);
  // The cursor brought back into view.
  SetPosition_EditDisplay(60);
  // Moves the window back so that the cursor's line, 5, lies within its rows again.
  ResetCursorPosition_EditDisplay();
  EXPECT_EQ(CursorLine_EditState, 5);
  EXPECT_LE(FirstLine_EditState, 5);
  EXPECT_GE(FirstLine_EditState + kRows - 1, 5);
}

TEST_F(EditDisplayTest, LongLinesEndInABarAndColumnsScroll) {
  // A single line of 300 characters, the first 100 of them 'a', is wider than the window.
  Fill(std::vector<std::string>{std::string(100, 'a') + std::string(200, 'b')});
  // The first row shows 79 characters and a bar in the last column, marking that the line goes on.
  std::vector<std::string> drawn = DrawnTexts([] { NewDisplay_EditDisplay(); });
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], std::string(79, 'a') + "|");

  // Right of the window: the cursor column becomes the last visible one.
  MoveCursor_EditDisplay(1, 120);
  EXPECT_EQ(FirstColumn_EditState, 40);
  // Back to column 1: everything from column 1 again.
  drawn = DrawnTexts([] { MoveCursor_EditDisplay(1, 1); });
  EXPECT_EQ(FirstColumn_EditState, 0);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], std::string(79, 'a') + "|");
  // Hidden columns: the text from the first visible column on.
  FirstColumn_EditState = 10;
  drawn = DrawnTexts([] { NewDisplay_EditDisplay(); });
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], std::string(79, 'a') + "|");  // columns 11 to 89, and the bar in 90
}

TEST_F(EditDisplayTest, InsertedLineBreaksGrowTheScreenDownwardsThenScrollTheTop) {
  Fill(100);
  // Splitting line 2 near the top: one empty row opens below the cursor.
  Cursor(2, 3);
  NewDisplay_EditDisplay();
  int32_t l = 0, c = 0;
  std::vector<std::string> drawn = DrawnTexts([&] {
    InsertLine_EditUtility(1, "", l, c);
    Insert_EditDisplay(l, c);
  });
  EXPECT_EQ(FirstLine_EditState, 1);
  EXPECT_LE(drawn.size(), 3u);  // only the two halves of the split line
  ExpectSameAsFullRedraw("split near the top");

  // Five line breaks with the cursor on row 11: the rows above move up.
  Fill(100);
  FirstLine_EditState = 1;
  Cursor(11, 1);
  NewDisplay_EditDisplay();
  InsertLine_EditUtility(5, "", l, c);
  Insert_EditDisplay(l, c);
  EXPECT_EQ(FirstLine_EditState, 6);
  EXPECT_EQ(CursorLine_EditState, 16);
  ExpectSameAsFullRedraw("five line breaks on row 11");

  // Typing within a line only redraws its end.
  drawn = DrawnTexts([&] {
    InsertString_EditUtility(1, "xy", l, c);
    Insert_EditDisplay(l, c);
  });
  EXPECT_EQ(CursorColumn_EditState, 3);
  ExpectSameAsFullRedraw("typing");
}

TEST_F(EditDisplayTest, DeletingJoinsLinesAndKeepsTheAnchorWithItsText) {
  Fill(std::vector<std::string>{"first line", "second line", "third line"});
  Cursor(1, 7);
  NewDisplay_EditDisplay();
  SelectLine_EditState = 3;
  SelectColumn_EditState = 4;
  Delete_EditDisplay(2, 8);  // "line" of line 1 to "line" of line 2
  EXPECT_EQ(Text(), (std::vector<std::string>{"first line", "third line"}));
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 7);
  EXPECT_EQ(SelectLine_EditState, 2);
  EXPECT_EQ(SelectColumn_EditState, 4);
  ExpectSameAsFullRedraw("join");

  // Backwards from the cursor: the cursor goes to the start.
  Cursor(2, 6);
  Delete_EditDisplay(1, 3);
  EXPECT_EQ(Text(), (std::vector<std::string>{"fi line"}));
  EXPECT_EQ(CursorColumn_EditState, 3);

  // Up to the position after the last line: the head stays as last line.
  Fill(std::vector<std::string>{"keep", "abcdef", "gone"});
  Cursor(2, 3);
  Delete_EditDisplay(4, 1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"keep", "ab"}));
}

TEST_F(EditDisplayTest, DeletingManyLinesShowsTheSameAsAFullRedraw) {
  struct Case {
    const char* what;
    int32_t first, cursorLine, cursorColumn, toLine, toColumn;
  } cases[] = {
      {"inside the window, text far below", 30, 40, 3, 44, 2},
      {"below the middle, pulled up from below", 30, 45, 1, 48, 1},
      {"beyond the window's end", 30, 46, 2, 70, 1},
      {"backwards from above the window", 30, 32, 1, 27, 4},
      {"near the end of the text", 81, 95, 2, 99, 1},
      {"at the top of the text", 1, 2, 2, 6, 1},
  };
  // Distinct lines let a row drawn in the wrong place show up as a difference from the full
  // redraw.
  std::vector<std::string> lines;  // every line's head differs from the others'
  for (int i = 1; i <= 100; ++i) lines.push_back(std::to_string(i * 7) + " text " + std::to_string(i));
  for (const Case& c : cases) {
    Fill(lines);
    FirstLine_EditState = c.first;
    WindowBandSize_EditState = 1;
    Cursor(c.cursorLine, c.cursorColumn);
    NewDisplay_EditDisplay();
    Delete_EditDisplay(c.toLine, c.toColumn);
    // After every deletion the cursor's line must lie within the window's rows.
    EXPECT_GE(CursorLine_EditState, FirstLine_EditState) << c.what;
    EXPECT_LT(CursorLine_EditState, FirstLine_EditState + kRows) << c.what;
    ExpectSameAsFullRedraw(c.what);
  }
}

TEST_F(EditDisplayTest, TheSelectionIsDrawnHighlighted) {
  Fill(std::vector<std::string>{"abcdef", "ghijkl"});
  NewDisplay_EditDisplay();
  Select(1, 3, 1, 3);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  MoveCursor_EditDisplay(2, 2);  // the selection grows with the cursor
  int32_t highlighted = 0;
  std::string texts;
  for (const PDrawOp& op : Log_PDraw()) {
    if (op.kind != "Text") continue;
    texts += op.text + "/";
    // A background of full white counts as unhighlighted. Every other background adds the length
    // of its text to the highlighted count.
    if (op.back.red != 65535 || op.back.green != 65535 || op.back.blue != 65535) highlighted += int32_t(op.text.size());
  }
  SetLogging_PDraw(false);
  EXPECT_EQ(texts, "cdef/g/");
  EXPECT_EQ(highlighted, 5);  // "cdef" and "g"
  ExpectSameAsFullRedraw("selection");
}

TEST_F(EditDisplayTest, MessagesAndTheLineIndicator) {
  Fill(5);
  NewDisplay_EditDisplay();
  std::string longText(120, 'm');
  // The 120-character message is drawn cut short with a bar, but the stored text keeps all of it.
  std::vector<std::string> drawn = DrawnTexts([&] { Message_EditDisplay(StrIn::C(longText.c_str())); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].back(), '|');
  EXPECT_LT(int32_t(drawn[0].size()), kColumns);
  EXPECT_TRUE(MessageActive_EditState);
  EXPECT_EQ(std::string(MessageText_EditState), longText);

  // With line numbers on, the indicator waits until the message is gone.
  ShowLineNumbers_EditState = true;
  // While the message is shown, a cursor move draws no line indicator. Clearing the message draws
  // the indicator with the cursor's line and column.
  drawn = DrawnTexts([] { MoveCursor_EditDisplay(3, 2); });
  EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), [](const std::string& s) { return s.find("line:") == 0; }));
  drawn = DrawnTexts([] { MessageClear_EditDisplay(); });
  EXPECT_FALSE(MessageActive_EditState);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "line: 3;  column: 2"), drawn.end());
}

TEST_F(EditDisplayTest, TheKeyReaderLearnsKeysAndPlaysThemBack) {
  // With the trace state at 2, keys read are recorded from entry 0 on.
  TraceState_EditState = 2;
  TraceEntry_EditState = 0;
  Key('a');
  PostClick_PEvents(CellPoint(editTerm, 2, 2), 0);
  Key('b');
  std::string learned;
  // Reads enough times to use up the queued key, click and key. Only the two keys end up in the
  // trace.
  for (int i = 0; i < 20; ++i) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    InputKey_EditDisplay(kind, character, modifiers);
  }
  ASSERT_EQ(TraceEntry_EditState, 2);  // the click was not learned
  EXPECT_EQ(TraceData_EditState[0].character, 'a');
  EXPECT_EQ(TraceData_EditState[1].character, 'b');

  // With the state at 1 and a limit of 2, reads return the two recorded keys while 'z' waits in
  // the queue. A third read returns nothing and turns the trace state to 0.
  TraceLimit_EditState = 2;
  TraceEntry_EditState = 0;
  TraceState_EditState = 1;
  Key('z');
  uint8_t kind = 0, character = 0, modifiers = 0;
  InputKey_EditDisplay(kind, character, modifiers);
  EXPECT_EQ(character, 'a');
  InputKey_EditDisplay(kind, character, modifiers);
  EXPECT_EQ(character, 'b');
  kind = 77;  // used up: nothing delivered, the caller's kind stays
  InputKey_EditDisplay(kind, character, modifiers);
  EXPECT_EQ(kind, 77);
  EXPECT_EQ(TraceState_EditState, 0);
  kind = 0;
  // With the trace done, reads go to the terminal again until they return the queued 'z'.
  for (int i = 0; i < 8 && kind == 0; ++i) InputKey_EditDisplay(kind, character, modifiers);
  EXPECT_EQ(character, 'z');  // from the terminal again
}

TEST_F(EditDisplayTest, APromptEndsOnAKeyOrGivesBackAClick) {
  Fill(3);
  NewDisplay_EditDisplay();
  char answer[256] = "old";
  uint8_t kind = 0, character = 0, modifiers = 0;
  Keys("new");
  Return();
  // RETURN ends the prompt with true. The answer becomes "new", and the ending key comes back as a
  // character with code 13.
  EXPECT_TRUE(InquireText_EditDisplay("Find: ", answer, kind, character, modifiers));
  EXPECT_STREQ(answer, "new");
  EXPECT_EQ(kind, Character_KeyKind);
  EXPECT_EQ(character, 13);

  PostClick_PEvents(CellPoint(editTerm, 2, 2), 0);
  // A click ends the prompt with false, leaves the answer as it was and reports a mouse kind. The
  // click is put back so the next read gets it again.
  EXPECT_FALSE(InquireText_EditDisplay("Find: ", answer, kind, character, modifiers));
  EXPECT_STREQ(answer, "new");
  EXPECT_EQ(kind, Mouse_KeyKind);
  Event again = Read(editTerm);  // the click comes again
  EXPECT_TRUE(again.got);
  EXPECT_EQ(again.kind, Mouse_KeyKind);
}

}  // namespace
