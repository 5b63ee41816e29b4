/*
 * Exercises the editor's buffer utilities on the fixture's headless 20-by-80 editor window:
 * selection ordering, inserting text and line breaks, character and word steps, searching, and
 * copying text between buffers. Later tests open per-buffer windows and check the record each
 * buffer keeps of its window (a signature, window parameters, cursor and selection). They also
 * cover cascading placement, the Notebook list window, records left behind when a window is
 * removed without the editor, and terminals made from a window template. Each test starts from the
 * fixture's state: buffer "EditTest" as edit buffer, cursor at 1, 1, and the fixture's window as
 * console.
 */
#include "text/EditUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EditorFixture.h"

namespace {

class EditUtilityTest : public EditorFixture {
 protected:
  // Closes any window a test opened for either buffer before the fixture deletes the buffers. A
  // buffer with no open window makes CloseBufferWindow_EditUtility return false, so calling it for
  // both is harmless.
  void TearDown() override {
    for (BufferHandle b : {buffer, Lookup_Buffer("Other")})
      if (b) CloseBufferWindow_EditUtility(b);
    EditorFixture::TearDown();
  }
};

// Each case is anchor (al, ac), cursor (cl, cc) and the expected start and end. For {4, 1, 2, 9}
// the cursor comes first in the text, so the range runs from 2, 9 to 4, 1. An anchor equal to the
// cursor gives an empty range at that point.
TEST_F(EditUtilityTest, TheSelectionRangeComesInTextOrder) {
  struct Case {
    int32_t al, ac, cl, cc, sl, sc, el, ec;
  } cases[] = {
      {1, 8, 1, 3, 1, 3, 1, 8},  // anchor after the cursor on one line: the cursor first
      {1, 3, 1, 8, 1, 3, 1, 8},
      {4, 1, 2, 9, 2, 9, 4, 1},
      {2, 5, 2, 5, 2, 5, 2, 5},
  };
  for (const Case& c : cases) {
    Select(c.al, c.ac, c.cl, c.cc);
    int32_t sl, sc, el, ec;
    GetSelectRange_EditUtility(sl, sc, el, ec);
    // Comparing the four values as vectors shows all of them in one failure message.
    EXPECT_EQ((std::vector<int32_t>{sl, sc, el, ec}), (std::vector<int32_t>{c.sl, c.sc, c.el, c.ec}));
  }
}

// "abc" leaves room for 253 of the 300 copies, filling the line to 256 characters. The returned
// column is the cursor column plus what went in: 1 + 253 = 254.
TEST_F(EditUtilityTest, InsertingStopsAtTheLineCapacity) {
  Fill(std::vector<std::string>{"abc"});
  int32_t l = 0, c = 0;
  InsertString_EditUtility(300, "x", l, c);
  EXPECT_EQ(Text()[0], std::string(253, 'x') + "abc");
  EXPECT_EQ(l, 1);
  EXPECT_EQ(c, 254);
  // A full line takes nothing more.
  InsertString_EditUtility(1, "y", l, c);
  EXPECT_EQ(Text()[0].size(), 256u);
  // Nothing went in, so the column is the cursor's column 1 plus zero.
  EXPECT_EQ(c, 1);
  // Three copies of a two-character text in the middle.
  Fill(std::vector<std::string>{"abc"});
  Cursor(1, 2);
  // Three copies of "-+" are six characters, so the returned column is 2 + 6 = 8.
  InsertString_EditUtility(3, "-+", l, c);
  EXPECT_EQ(Text()[0], "a-+-+-+bc");
  EXPECT_EQ(c, 8);
  // At column 1 past the last line the text becomes a new line.
  Cursor(2, 1);
  InsertString_EditUtility(1, "new", l, c);
  EXPECT_EQ(Text(), (std::vector<std::string>{"a-+-+-+bc", "new"}));
}

TEST_F(EditUtilityTest, LineBreaksSplitTheLine) {
  Fill(std::vector<std::string>{"abcdef"});
  Cursor(1, 4);
  int32_t l = 0, c = 0;
  InsertLine_EditUtility(2, "", l, c);
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc", "", "def"}));
  EXPECT_EQ(l, 3);
  EXPECT_EQ(c, 1);
  // At column 1: lines holding the text go in before the cursor line.
  Cursor(3, 1);
  InsertLine_EditUtility(2, "t", l, c);
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc", "", "t", "t", "def"}));
  EXPECT_EQ(l, 5);
}

// In the cases, a line end is a stop of its own: one word step forward from 1, 3 ends at 2, 1. A
// word step forward also takes the blanks after the word, so from 2, 1 it reaches the "y" at 2, 4.
// Two steps back from 2, 4 go to 2, 1 and then to the end of "ab", 1, 3. Counts far larger than
// the text stop at 3, 5, one past "last", or at 1, 1.
TEST_F(EditUtilityTest, CharacterAndWordSteps) {
  Fill(std::vector<std::string>{"ab", "x  y", "last"});
  struct Case {
    const char* what;
    bool words, forward;
    int32_t count, line, column, toLine, toColumn;
  } cases[] = {
      {"char forward from a line's end", false, true, 1, 1, 3, 2, 1},
      {"char back from column 1", false, false, 1, 2, 1, 1, 3},
      {"char forward stops at the end", false, true, 50, 3, 2, 3, 5},
      {"char back stops at the start", false, false, 50, 2, 2, 1, 1},
      {"a line break is one character", false, true, 3, 1, 2, 2, 2},
      {"word forward from a line's end", true, true, 1, 1, 3, 2, 1},
      {"word over blanks", true, true, 1, 2, 1, 2, 4},
      {"word forward ends at the last line's end", true, true, 9, 3, 1, 3, 5},
      {"word back to the word's start", true, false, 1, 2, 5, 2, 4},
      {"word back over blanks", true, false, 2, 2, 4, 1, 3},
      {"word back stops at the start", true, false, 9, 2, 2, 1, 1},
  };
  for (const Case& c : cases) {
    Cursor(c.line, c.column);
    int32_t l = 0, k = 0, step = 0;
    if (c.words && c.forward) WordsForward_EditUtility(c.count, l, k, step);
    else if (c.words) WordsBackward_EditUtility(c.count, l, k, step);
    else if (c.forward) CharsForward_EditUtility(c.count, l, k);
    else CharsBackward_EditUtility(c.count, l, k);
    EXPECT_EQ(l, c.toLine) << c.what;
    EXPECT_EQ(k, c.toColumn) << c.what;
    // The step functions only report a position; the cursor is left where it was.
    EXPECT_EQ(CursorLine_EditState, c.line) << c.what;  // the cursor stays
  }
  // The steps' ends: the last word step started at column 4.
  Cursor(2, 1);
  int32_t l = 0, k = 0, step = 0;
  // The two steps from 2, 1 are 2, 1 to 2, 4 and then from 2, 4 onward, so step reports 4, the
  // column where the last step began.
  WordsForward_EditUtility(2, l, k, step);
  EXPECT_EQ(step, 4);
  Cursor(2, 5);
  // The single step back starts at 2, 5, so step is 5.
  WordsBackward_EditUtility(1, l, k, step);
  EXPECT_EQ(step, 5);
}

TEST_F(EditUtilityTest, FindingTextForwardAndBackward) {
  Fill(std::vector<std::string>{"one two one", "no match", "two one one"});
  NewDisplay_EditDisplay();
  struct Case {
    const char* what;
    bool forward;
    int32_t line, column;
    const char* text;
    bool found;
    int32_t toLine, toColumn;
  } cases[] = {
      {"forward skips the occurrence at the cursor", true, 1, 1, "one", true, 1, 9},
      {"forward goes on to later lines", true, 1, 9, "one", true, 3, 5},
      {"the case counts", true, 1, 1, "ONE", false, 1, 1},
      {"backward from column 1 starts with the previous line", false, 3, 1, "one", true, 1, 9},
      {"backward takes the later of two", false, 3, 12, "one", true, 3, 9},
      {"backward does not find what reaches past the cursor", false, 3, 10, "one", true, 3, 5},
      {"no wrap-around", false, 1, 5, "two", false, 1, 5},
  };
  // In the cases, a forward search never takes a match at the cursor itself. A backward search
  // takes only matches that end before the cursor: from 3, 10 the "one" at 3, 9 would run past
  // column 10, so the one at 3, 5 is found. A failed search leaves the cursor where it was, and
  // neither direction wraps past the buffer's ends.
  for (const Case& c : cases) {
    Forward_EditState = c.forward;
    Cursor(c.line, c.column);
    EXPECT_EQ(FindString_EditUtility(StrIn::C(c.text)), c.found) << c.what;
    EXPECT_EQ(CursorLine_EditState, c.toLine) << c.what;
    EXPECT_EQ(CursorColumn_EditState, c.toColumn) << c.what;
  }
  Cursor(1, 5);
  // At 1, 5 of "one two one" the text "two" begins, so only that string matches; an empty string
  // never matches.
  EXPECT_TRUE(AtString_EditUtility("two"));
  EXPECT_FALSE(AtString_EditUtility("one"));
  EXPECT_FALSE(AtString_EditUtility(""));
}

TEST_F(EditUtilityTest, ReadingAndWritingBuffers) {
  BufferHandle other = Create_Buffer("Other", TextLines_Buffer);
  FillBuffer(other, {"AA", "BB", "CC"});
  Fill(std::vector<std::string>{"head|tail"});
  Cursor(1, 6);
  NewDisplay_EditDisplay();
  // The first line read joins the text before the cursor, and the last joins the text after it.
  // The cursor ends just after the read text: column 3 of "CCtail".
  BufferRead_EditUtility(other);
  EXPECT_EQ(Text(), (std::vector<std::string>{"head|AA", "BB", "CCtail"}));
  EXPECT_EQ(CursorLine_EditState, 3);
  EXPECT_EQ(CursorColumn_EditState, 3);
  ExpectSameAsFullRedraw("read in");

  // One line goes into the cursor line.
  FillBuffer(other, {"one"});
  Cursor(1, 1);
  BufferRead_EditUtility(other);
  EXPECT_EQ(Text()[0], "onehead|AA");
  // "one" takes three columns, so the cursor moves from 1 to 4.
  EXPECT_EQ(CursorColumn_EditState, 4);

  // A buffer read into itself reads what it held before.
  Fill(std::vector<std::string>{"x", "y"});
  Cursor(3, 1);
  // The cursor is one line past the last line, so the copy of "x", "y" is appended after it.
  BufferRead_EditUtility(buffer);
  EXPECT_EQ(Text(), (std::vector<std::string>{"x", "y", "x", "y"}));

  // Writing: a range ending at column 1 ends with an empty line.
  Fill(std::vector<std::string>{"abcdef", "ghijkl", "mnop"});
  FillBuffer(other, {});
  BufferWrite_EditUtility(other, 1, 3, 3, 1);
  EXPECT_EQ(Text(other), (std::vector<std::string>{"cdef", "ghijkl", ""}));
  FillBuffer(other, {});
  BufferWrite_EditUtility(other, 2, 3, 2, 3);
  EXPECT_EQ(Text(other), (std::vector<std::string>{""}));
  FillBuffer(other, {});
  // Columns 2 up to 4 of "ghijkl" give "hi", so the end column is excluded again.
  BufferWrite_EditUtility(other, 2, 2, 2, 4);
  EXPECT_EQ(Text(other), (std::vector<std::string>{"hi"}));
}

TEST_F(EditUtilityTest, EachBufferKeepsItsOwnStateInItsWindow) {
  Initialize_EditUtility();
  BufferHandle other = Create_Buffer("Other", TextLines_Buffer);
  FillBuffer(other, {"other 1", "other 2", "other 3"});
  Fill(30);
  // A record that was never shown: whatever else it holds, it starts at 1, 1.
  BufferWindowState junk{};
  junk.cursorLine = 9;
  junk.cursorColumn = 9;
  junk.selectActive = 1;
  SetTagField_Buffer(other, &junk, int32_t(sizeof junk) - 1);

  ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, true));
  EXPECT_TRUE(BufferWindowIsOpen_EditUtility(buffer));
  SetupBuffer_EditUtility(buffer, true, false, true);
  // Once its window is set up, the buffer edits through that window's own terminal, not the
  // fixture's console.
  EXPECT_NE(Console_EditState, editTerm);
  MoveCursor_EditDisplay(12, 4);
  Select(10, 2, 12, 4);

  ASSERT_TRUE(OpenBufferWindow_EditUtility(other, true));
  SetupBuffer_EditUtility(other, true, false, true);
  EXPECT_EQ(EditBuffer_EditState, other);
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 1);
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(GetTitle_PScreen(Window_EditState->systemWindow), "Other");

  // Back to the first buffer: cursor and selection as they were.
  SetupBuffer_EditUtility(buffer, true, false, true);
  EXPECT_EQ(CursorLine_EditState, 12);
  EXPECT_EQ(CursorColumn_EditState, 4);
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 10);

  // Scrolled to the end: the last line, at its length.
  SetupBuffer_EditUtility(buffer, false, true, true);
  EXPECT_EQ(CursorLine_EditState, 30);
  EXPECT_EQ(CursorColumn_EditState, 7);  // "line 30" has 7 characters

  // The windows see their own buffers; other windows none.
  EXPECT_EQ(WindowBuffer_EditUtility(Window_EditState->systemWindow), buffer);
  EXPECT_EQ(WindowBuffer_EditUtility(window->systemWindow), nullptr);
  // UpdateMacWindow_EditUtility answers true only for a window showing a buffer. Afterwards the
  // edit buffer is still "EditTest".
  EXPECT_TRUE(UpdateMacWindow_EditUtility(Window_EditState->systemWindow));
  EXPECT_FALSE(UpdateMacWindow_EditUtility(window->systemWindow));
  EXPECT_EQ(EditBuffer_EditState, buffer);
}

TEST_F(EditUtilityTest, NewWindowsCascadeAndReopenWhereTheyWere) {
  Initialize_EditUtility();
  BufferHandle other = Create_Buffer("Other", TextLines_Buffer);
  ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, false));
  ASSERT_TRUE(OpenBufferWindow_EditUtility(other, false));
  BufferWindowState first{}, second{};
  GetTagField_Buffer(buffer, &first, int32_t(sizeof first) - 1);
  GetTagField_Buffer(other, &second, int32_t(sizeof second) - 1);
  // Each opened window advances the placement by 16 in both top and left: the first gets 46 + 16,
  // 20 + 16, the second 46 + 32, 20 + 32.
  EXPECT_EQ(std::string(first.signature, 4), "EDIT");
  EXPECT_EQ(first.parameters.top, 46 + 16);
  EXPECT_EQ(first.parameters.left, 20 + 16);
  EXPECT_EQ(second.parameters.top, 46 + 32);
  EXPECT_EQ(second.parameters.left, 20 + 32);

  // Opening again: no second window.
  EXPECT_FALSE(OpenBufferWindow_EditUtility(buffer, false));

  // Moved, closed and reopened: at the recorded place.
  BufferWindowState r{};
  GetTagField_Buffer(buffer, &r, int32_t(sizeof r) - 1);
  WindowParameters moved = r.parameters;
  moved.top = int16_t(moved.top + 30);
  moved.bottom = int16_t(moved.bottom + 30);
  // The moved place is stored in the buffer's record, so reopening uses it instead of the next
  // cascade position.
  SaveWindowSize_EditUtility(buffer, moved);
  ASSERT_TRUE(CloseBufferWindow_EditUtility(buffer));
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(buffer));
  GetTagField_Buffer(buffer, &r, int32_t(sizeof r) - 1);
  // Closing clears the signature's first byte, so the record no longer counts as an open window
  // and a second close returns false.
  EXPECT_EQ(r.signature[0], 0);
  EXPECT_FALSE(CloseBufferWindow_EditUtility(buffer));
  ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, false));
  GetTagField_Buffer(buffer, &r, int32_t(sizeof r) - 1);
  EXPECT_EQ(r.parameters.top, moved.top);
  EXPECT_EQ(r.parameters.left, moved.left);
}

TEST_F(EditUtilityTest, TheNotebookWindowIsTheListConsole) {
  Initialize_EditUtility();
  BufferHandle list = Create_Buffer("Other", TextLines_Buffer);
  // With List_Shell naming this buffer, its window takes ListTitle_Shell as title and becomes
  // ListConsole_EditState.
  List_Shell = list;
  Assign_Strings(ListTitle_Shell, "Notebook of today");
  ASSERT_TRUE(OpenBufferWindow_EditUtility(list, true));
  ASSERT_NE(ListConsole_EditState, nullptr);
  SetupBuffer_EditUtility(list, true, false, true);
  EXPECT_EQ(Console_EditState, ListConsole_EditState);
  EXPECT_EQ(GetTitle_PScreen(Window_EditState->systemWindow), "Notebook of today");
  // The Notebook's window does not count for cascading.
  ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, false));
  BufferWindowState r{};
  GetTagField_Buffer(buffer, &r, int32_t(sizeof r) - 1);
  // The list window is open, yet this window still gets the first cascade offset, 46 + 16.
  EXPECT_EQ(r.parameters.top, 46 + 16);
  ASSERT_TRUE(CloseBufferWindow_EditUtility(list));
  EXPECT_EQ(ListConsole_EditState, nullptr);
  EXPECT_EQ(Console_EditState, editTerm);  // back on the shell's console
  // ListTitle_Shell is global, so the test puts back "List" for the tests after it.
  Assign_Strings(ListTitle_Shell, "List");
}

// A window is the buffer's only while the window it was registered with
// lives: a stale record never matches a new window, wherever it lies.
TEST_F(EditUtilityTest, AWindowRemovedBehindTheEditorsBackIsNotTheBuffersAnyMore) {
  ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, true));
  SetupBuffer_EditUtility(buffer, true, false, true);
  BufferWindowState r{};
  GetTagField_Buffer(buffer, &r, int32_t(sizeof r) - 1);
  GraphicsWindow* w = Window_EditState;
  PWindow* system = w->systemWindow;
  Terminal* t = Console_EditState;
  // The terminal and window are removed directly, bypassing the utility's close. The record still
  // holds them, so the fixture's console and window must be restored by hand.
  Close_ANSITerm(t);
  Remove_ModWindow(w);
  Console_EditState = editTerm;
  Window_EditState = editWindow;
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(buffer));
  EXPECT_FALSE(CloseBufferWindow_EditUtility(buffer));
  // New windows and terminals (possibly at the old addresses) for another
  // buffer do not revive the old record.
  BufferHandle other = Create_Buffer("Other", TextLines_Buffer);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(OpenBufferWindow_EditUtility(other, true));
    EXPECT_FALSE(BufferWindowIsOpen_EditUtility(buffer));
    // If a new window happens to reuse the old system window, it belongs to "Other"; otherwise the
    // dead window maps to no buffer.
    EXPECT_EQ(WindowBuffer_EditUtility(system), IsWindow_PScreen(system) ? other : nullptr);
    ASSERT_TRUE(CloseBufferWindow_EditUtility(other));
  }
  // The record still names the old window, which is dead.
  BufferWindowState now{};
  GetTagField_Buffer(buffer, &now, int32_t(sizeof now) - 1);
  EXPECT_EQ(now.window, r.window);
  EXPECT_EQ(now.terminal, r.terminal);
  EXPECT_EQ(std::string(now.signature, 4), "EDIT");
  // Reopening works and gives a new number.
  ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, true));
  GetTagField_Buffer(buffer, &now, int32_t(sizeof now) - 1);
  EXPECT_NE(now.window, r.window);
}

TEST_F(EditUtilityTest, ClosingTheConsolesWindowLeavesNoTerminalBehind) {
  ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, true));
  SetupBuffer_EditUtility(buffer, true, false, true);
  Terminal* own = Console_EditState;
  EXPECT_NE(own, editTerm);
  // CloseFrontWindow_EditUtility returns the buffer whose window it closed. The editor then leaves
  // that window's terminal for another console.
  EXPECT_EQ(CloseFrontWindow_EditUtility(), buffer);
  EXPECT_NE(Console_EditState, own);
  EXPECT_EQ(CloseFrontWindow_EditUtility(), nullptr);  // the fixture's window shows no buffer
}

TEST_F(EditUtilityTest, TheConsoleTerminalIsMadeFromItsTemplate) {
  PWindowTemplate tpl;
  tpl.content = MakeRect_PTypes(50, 60, 450, 360);
  tpl.visible = false;
  tpl.goAway = false;
  tpl.definition = 8;
  tpl.title = "List";
  // The template is registered under 143 and is invisible, so the terminal's window is created
  // hidden.
  SetWindowTemplate_PScreen(143, tpl);
  WindowParameters p{0, 0, 0, 0, 22, 12};
  GraphicsWindow* w = nullptr;
  Terminal* t = nullptr;
  ASSERT_TRUE(CreateEditTerminal_EditUtility(buffer, 143, p, 8, false, false, false, w, t));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WindowTerminal_ANSITerm(w->systemWindow), t);
  // Making the terminal this way writes nothing into the buffer's record, so the buffer has no
  // open window.
  EXPECT_FALSE(BufferWindowIsOpen_EditUtility(buffer));  // not recorded in the buffer
  EXPECT_FALSE(IsVisible_PScreen(w->systemWindow));
  Close_ANSITerm(t);
  Remove_ModWindow(w);
  // Without a buffer no terminal is made.
  EXPECT_FALSE(CreateEditTerminal_EditUtility(nullptr, 143, p, 8, false, false, false, w, t));
  // Only the names "Command" and "List" get a kind of their own, 1 and 2; every other name gives
  // 0.
  EXPECT_EQ(BufferKind_EditUtility("Command"), 1);
  EXPECT_EQ(BufferKind_EditUtility("List"), 2);
  EXPECT_EQ(BufferKind_EditUtility("Other"), 0);
}

}  // namespace
