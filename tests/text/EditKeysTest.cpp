#include "text/EditKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EditorFixture.h"
#include "platform/PClock.h"

namespace {

constexpr uint8_t kPad4Code = 0x56, kPad5Code = 0x57, kPadEnterCode = 0x4C;

class EditKeysTest : public EditorFixture {
 protected:
  std::string Message() const { return MessageActive_EditState ? MessageText_EditState : ""; }
  std::vector<std::string> Paste() const { return Text(Lookup_Buffer("Edit.Paste")); }
};

TEST_F(EditKeysTest, CutReplacesThePasteBufferAndAppendAddsToIt) {
  Fill(std::vector<std::string>{"alpha beta gamma"});
  NewDisplay_EditDisplay();
  Cut_EditKeys(1);
  EXPECT_EQ(Message(), "No select active");
  Select(1, 1, 1, 7);
  Cut_EditKeys(1);
  Select(1, 1, 1, 6);
  Cut_EditKeys(1);
  EXPECT_EQ(Paste(), std::vector<std::string>{"beta "});
  EXPECT_EQ(Text()[0], "gamma");
  EXPECT_FALSE(SelectActive_EditState);

  Fill(std::vector<std::string>{"alpha beta gamma"});
  Cursor(1, 1);
  Append_EditKeys(1);
  EXPECT_EQ(Message(), "No select range");
  Select(1, 1, 1, 7);
  Append_EditKeys(1);
  Select(1, 1, 1, 6);
  Append_EditKeys(1);
  EXPECT_EQ(Paste(), (std::vector<std::string>{"beta ", "alpha ", "beta "}));
  EXPECT_EQ(GetClipboardText_PBackend(), "beta \ralpha \rbeta ");
}

TEST_F(EditKeysTest, PasteInsertsTheClipboardCountTimes) {
  Fill(std::vector<std::string>{"[]"});
  SetClipboardText_PBackend("ab");
  Cursor(1, 2);
  NewDisplay_EditDisplay();
  Paste_EditKeys(3);
  EXPECT_EQ(Text()[0], "[ababab]");
  EXPECT_EQ(CursorColumn_EditState, 8);
  Paste_EditKeys(0);
  EXPECT_EQ(Text()[0], "[ababab]");
  SetClipboardText_PBackend("x\ry");
  Paste_EditKeys(2);
  EXPECT_EQ(Text(), (std::vector<std::string>{"[abababx", "yx", "y]"}));
  ExpectSameAsFullRedraw("pasted");
}

TEST_F(EditKeysTest, FindPromptSetsTheDirectionByItsEndingKey) {
  Fill(std::vector<std::string>{"cat", "dog", "cat", "dog"});
  Cursor(2, 1);
  NewDisplay_EditDisplay();
  Keys("cat");
  Key('5', kPad5Code);
  Find_EditKeys(1);
  EXPECT_FALSE(Forward_EditState);
  EXPECT_STREQ(SearchString_EditState, "cat");
  EXPECT_EQ(CursorLine_EditState, 1);
  // The direction stays for later commands.
  Cursor(4, 1);
  FindNext_EditKeys(1);
  EXPECT_EQ(CursorLine_EditState, 3);
  Keys("dog");
  Key('4', kPad4Code);
  Find_EditKeys(1);
  EXPECT_TRUE(Forward_EditState);
  EXPECT_EQ(CursorLine_EditState, 4);
  // RETURN keeps the direction.
  Cursor(1, 1);
  Keys("dog");
  Return();
  Find_EditKeys(1);
  EXPECT_TRUE(Forward_EditState);
  EXPECT_EQ(CursorLine_EditState, 2);
  // A click ends the prompt: nothing is searched.
  Cursor(1, 1);
  PostClick_PEvents(CellPoint(editTerm, 3, 1), 0);
  Find_EditKeys(1);
  EXPECT_EQ(CursorLine_EditState, 1);
  Flush_ANSITerm();
}

TEST_F(EditKeysTest, LineNumberFind) {
  Fill(30);
  NewDisplay_EditDisplay();
  DoSearchLine_EditState = true;
  struct Case {
    const char* text;
    int32_t line;
    const char* message;
  } cases[] = {{"12", 12, ""}, {"x", 12, "False line number"}, {"0", 12, "False line number"},
               {"500", 30, ""}, {"", 30, "No search string"}};
  Cursor(3, 4);
  for (const Case& c : cases) {
    MessageActive_EditState = false;
    Assign_Strings(SearchString_EditState, StrIn::C(c.text));
    FindNext_EditKeys(1);
    EXPECT_EQ(CursorLine_EditState, c.line) << c.text;
    EXPECT_EQ(Message(), c.message) << c.text;
  }
  EXPECT_EQ(CursorColumn_EditState, 1);
}

TEST_F(EditKeysTest, AFailingFindEndsTheExecutingMacro) {
  Fill(std::vector<std::string>{"a b a"});
  NewDisplay_EditDisplay();
  Assign_Strings(SearchString_EditState, "a");
  TraceState_EditState = 1;
  FindNext_EditKeys(1);
  EXPECT_EQ(TraceState_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 5);
  FindNext_EditKeys(3);
  EXPECT_EQ(TraceState_EditState, 0);
  EXPECT_EQ(Message(), "Search string not found");
  EXPECT_EQ(CursorColumn_EditState, 5);
}

TEST_F(EditKeysTest, FindSelectionSearchesForTheSelectedText) {
  Fill(std::vector<std::string>{"xx key yy", "", "key again", "and key"});
  NewDisplay_EditDisplay();
  FindSelection_EditKeys(1);
  EXPECT_EQ(Message(), "No select active ");
  Select(1, 4, 1, 7);
  FindSelection_EditKeys(2);
  EXPECT_STREQ(SearchString_EditState, "key");
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(CursorLine_EditState, 4);
  EXPECT_EQ(CursorColumn_EditState, 5);
  // Over several lines: the first line from the start column.
  Select(3, 5, 4, 2);
  FindSelection_EditKeys(1);
  EXPECT_STREQ(SearchString_EditState, "again");
  // An empty first line.
  DoSearchLine_EditState = true;
  Select(2, 1, 3, 2);
  FindSelection_EditKeys(1);
  EXPECT_EQ(Message(), "Selection is empty");
  EXPECT_STREQ(SearchString_EditState, "");
  EXPECT_TRUE(DoSearchLine_EditState);
}

TEST_F(EditKeysTest, SubstituteReplacesAndMovesToTheNextOccurrence) {
  Fill(std::vector<std::string>{"a cat, a cat, a cat, a cat"});
  SetClipboardText_PBackend("dog");
  Assign_Strings(SearchString_EditState, "cat");
  Cursor(1, 3);
  NewDisplay_EditDisplay();
  Substitute_EditKeys(2);
  EXPECT_EQ(Text()[0], "a dog, a dog, a cat, a cat");
  EXPECT_EQ(CursorColumn_EditState, 17);
  // Not at the find string: nothing.
  Cursor(1, 1);
  Substitute_EditKeys(1);
  EXPECT_EQ(Text()[0], "a dog, a dog, a cat, a cat");
  // REPLACE with a count replaces only while the string stands at the cursor.
  Cursor(1, 17);
  Replace_EditKeys(3);
  EXPECT_EQ(Text()[0], "a dog, a dog, a dog, a cat");
  // With a selection: the selection goes, the paste buffer comes count times.
  Select(1, 1, 1, 2);
  Replace_EditKeys(2);
  EXPECT_EQ(Text()[0], "dogdog dog, a dog, a dog, a cat");
}

TEST_F(EditKeysTest, NamedBuffers) {
  Fill(std::vector<std::string>{"copy me", "rest"});
  NewDisplay_EditDisplay();
  // No selection: refused before any prompt.
  Keys("Named");
  Return();
  Write_EditKeys(1);
  EXPECT_EQ(Message(), "No select range");
  EXPECT_EQ(Lookup_Buffer("Named"), nullptr);
  Flush_ANSITerm();
  ClearQueue_PEvents();

  Select(1, 1, 1, 5);
  Keys("Named");
  Key(3, kPadEnterCode);
  Write_EditKeys(2);
  EXPECT_EQ(Text(Lookup_Buffer("Named")), (std::vector<std::string>{"copy", "copy"}));
  EXPECT_FALSE(SelectActive_EditState);

  // Read: the name must end with RETURN or Enter.
  Cursor(2, 1);
  Keys("Named");
  Key(9, 0x30);
  Read_EditKeys(1);
  EXPECT_EQ(Message(), "Name must be terminated with RETURN or ENTER");
  EXPECT_EQ(Text()[1], "rest");
  Keys("Missing");
  Return();
  Read_EditKeys(1);
  EXPECT_EQ(Message(), "Could not open buffer: Missing");
  Keys("Named");
  Return();
  Read_EditKeys(1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"copy me", "copy", "copyrest"}));
  EXPECT_EQ(UndoMode_EditUndo, 1);  // reading types
}

TEST_F(EditKeysTest, TheNotebookDropsItsOldestLinesAtItsMaximum) {
  SetMaxRecords_BufferText(buffer, 10);
  Fill(8);
  SetClipboardText_PBackend("p1\rp2\rp3");
  Cursor(6, 3);
  NewDisplay_EditDisplay();
  Paste_EditKeys(1);
  // Three lines in: 3 + 8 - 1 reaches 10, so the three oldest went first.
  EXPECT_EQ(Text().front(), "line 4");
  EXPECT_EQ(Text()[2], "lip1");
  EXPECT_EQ(CursorLine_EditState, 5);
  // The cursor among the removed lines goes to line 1.
  Fill(8);
  Cursor(2, 3);
  EXPECT_TRUE(MakeRoom_EditKeys(3));
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 1);
  EXPECT_FALSE(MakeRoom_EditKeys(1));
}

TEST_F(EditKeysTest, MoveUpOrDownKeepsTheDesiredColumn) {
  Fill(std::vector<std::string>{"long line here", "ab", "another long one"});
  NewDisplay_EditDisplay();
  MoveCursor_EditDisplay(1, 10);
  MoveUpOrDown_EditKeys(2);
  EXPECT_EQ(CursorColumn_EditState, 3);
  EXPECT_EQ(DesiredColumn_EditState, 10);
  MoveUpOrDown_EditKeys(3);
  EXPECT_EQ(CursorColumn_EditState, 10);
}

// Sleeps of the help window's event loop: a key once the help was drawn.
int helpSleeps = 0;
void SleepThenKey(double seconds) {
  AdvanceFakeClock(seconds);
  if (++helpSleeps == 3) PostKey_PEvents('q', 0x0C);
}

TEST_F(EditKeysTest, HelpShowsTheKeysUntilAKeyIsStruck) {
  Fill(3);
  FixHorizontalTab_EditState = false;
  NewDisplay_EditDisplay();
  helpSleeps = 0;
  auto savedSleep = Sleep_PClock;
  Sleep_PClock = SleepThenKey;
  std::vector<std::string> drawn = DrawnTexts([] { Help_EditKeys(1); });
  Sleep_PClock = savedSleep;
  auto has = [&drawn](const std::string& s) { return std::find(drawn.begin(), drawn.end(), s) != drawn.end(); };
  std::string first = "Editor Key Assignments:";
  first.resize(42, ' ');
  EXPECT_TRUE(has(first + "+--------+--------+--------+--------+"));
  EXPECT_TRUE(has("ALIGN"));
  EXPECT_TRUE(has(" Strike any key or click the mouse to continue... "));
  EXPECT_TRUE(has("           double  click   select word"));
  // Closed again; the edit buffer shown in its own window.
  EXPECT_EQ(Console_EditState, editTerm);
  EXPECT_EQ(Window_EditState, editWindow);
  EXPECT_EQ(WindowHeight_EditState, kRows);
  EXPECT_EQ(FrontWindow_PScreen(), editWindow->systemWindow);
  EXPECT_TRUE(has("line 1"));
}

}  // namespace
