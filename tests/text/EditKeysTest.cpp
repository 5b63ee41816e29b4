/*
 * Tests the editor's key commands against the EditorFixture. Among them are cut, append and paste
 * through the paste buffer and the clipboard, find prompts and line-number finds, substitute and
 * replace, and named buffers. Others cover the line maximum of the text buffer, the help window,
 * keypad deletions with their undelete stores and undo, moving and copying lines, motions,
 * sections, typing, tabs and case changes. Each test fills the text, sets the cursor or a
 * selection, draws with NewDisplay_EditDisplay and runs a command with a count. It then checks the
 * text, the cursor, the editor state and the message. Prompts read keys queued beforehand with
 * Keys, Key and Return.
 */
#include "text/EditKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EditorFixture.h"
#include "platform/PClock.h"

namespace {

// Key codes passed with Key: ending the find prompt with pad 5 makes the search go backward, pad 4
// forward, and pad Enter ends a buffer name.
constexpr uint8_t kPad4Code = 0x56, kPad5Code = 0x57, kPadEnterCode = 0x4C;

class EditKeysTest : public EditorFixture {
 protected:
  // Gives an empty string when no message is shown, so the cases can expect "" for no message.
  std::string Message() const { return MessageActive_EditState ? MessageText_EditState : ""; }
  std::vector<std::string> Paste() const { return Text(Lookup_Buffer("Edit.Paste")); }
};

TEST_F(EditKeysTest, CutReplacesThePasteBufferAndAppendAddsToIt) {
  Fill(std::vector<std::string>{"alpha beta gamma"});
  NewDisplay_EditDisplay();
  // Without a selection, cut refuses with a message.
  Cut_EditKeys(1);
  EXPECT_EQ(Message(), "No select active");
  Select(1, 1, 1, 7);
  Cut_EditKeys(1);
  Select(1, 1, 1, 6);
  // Two cuts take "alpha " and then "beta ". The paste buffer keeps only the last cut.
  Cut_EditKeys(1);
  EXPECT_EQ(Paste(), std::vector<std::string>{"beta "});
  EXPECT_EQ(Text()[0], "gamma");
  EXPECT_FALSE(SelectActive_EditState);

  Fill(std::vector<std::string>{"alpha beta gamma"});
  Cursor(1, 1);
  Append_EditKeys(1);
  // Append without a selection gives a different message from cut.
  EXPECT_EQ(Message(), "No select range");
  Select(1, 1, 1, 7);
  Append_EditKeys(1);
  Select(1, 1, 1, 6);
  // Each append adds its text as a new line after the paste buffer's earlier contents. The
  // clipboard gets all the lines joined by carriage returns.
  Append_EditKeys(1);
  EXPECT_EQ(Paste(), (std::vector<std::string>{"beta ", "alpha ", "beta "}));
  EXPECT_EQ(GetClipboardText_PBackend(), "beta \ralpha \rbeta ");
}

TEST_F(EditKeysTest, PasteInsertsTheClipboardCountTimes) {
  Fill(std::vector<std::string>{"[]"});
  SetClipboardText_PBackend("ab");
  Cursor(1, 2);
  NewDisplay_EditDisplay();
  // Count 3 inserts "ab" three times at column 2, so the cursor ends at 2 + 6 = 8. Count 0 inserts
  // nothing.
  Paste_EditKeys(3);
  EXPECT_EQ(Text()[0], "[ababab]");
  EXPECT_EQ(CursorColumn_EditState, 8);
  Paste_EditKeys(0);
  EXPECT_EQ(Text()[0], "[ababab]");
  // A carriage return in the clipboard splits the inserted text into lines. Two copies of "x\ry"
  // therefore give three lines.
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
  // The click ends the prompt, no search runs and the cursor stays where it was.
  Find_EditKeys(1);
  EXPECT_EQ(CursorLine_EditState, 1);
  Flush_ANSITerm();
}

TEST_F(EditKeysTest, LineNumberFind) {
  Fill(30);
  NewDisplay_EditDisplay();
  // With line search on, the search string is read as a line number.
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
  // Every line find puts the cursor in column 1.
  EXPECT_EQ(CursorColumn_EditState, 1);
}

TEST_F(EditKeysTest, AFailingFindEndsTheExecutingMacro) {
  Fill(std::vector<std::string>{"a b a"});
  NewDisplay_EditDisplay();
  Assign_Strings(SearchString_EditState, "a");
  // A trace state of 1 stands for a macro being played.
  TraceState_EditState = 1;
  // From column 1 the search skips the 'a' under the cursor and finds the one at column 5.
  FindNext_EditKeys(1);
  EXPECT_EQ(TraceState_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 5);
  // No third 'a' follows, so the find fails. It ends the macro, shows a message and leaves the
  // cursor at column 5.
  FindNext_EditKeys(3);
  EXPECT_EQ(TraceState_EditState, 0);
  EXPECT_EQ(Message(), "Search string not found");
  EXPECT_EQ(CursorColumn_EditState, 5);
}

TEST_F(EditKeysTest, FindSelectionSearchesForTheSelectedText) {
  Fill(std::vector<std::string>{"xx key yy", "", "key again", "and key"});
  NewDisplay_EditDisplay();
  FindSelection_EditKeys(1);
  // This message ends with a blank.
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
  // The cursor stands on the first "cat". Count 2 replaces it, moves to the next "cat", replaces
  // that one too, and stops at the third, column 17.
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
  // The selected "a" is deleted and "dog" inserted twice, giving "dogdog".
  Replace_EditKeys(2);
  EXPECT_EQ(Text()[0], "dogdog dog, a dog, a dog, a cat");
}

TEST_F(EditKeysTest, NamedBuffers) {
  Fill(std::vector<std::string>{"copy me", "rest"});
  NewDisplay_EditDisplay();
  // No selection: refused before any prompt.
  Keys("Named");
  Return();
  // The refusal comes before the prompt, so the queued name is left unread. It is cleared below so
  // that it cannot feed the next prompt.
  Write_EditKeys(1);
  EXPECT_EQ(Message(), "No select range");
  EXPECT_EQ(Lookup_Buffer("Named"), nullptr);
  Flush_ANSITerm();
  ClearQueue_PEvents();

  Select(1, 1, 1, 5);
  Keys("Named");
  Key(3, kPadEnterCode);
  // Count 2 writes the selected "copy" into the named buffer as two lines. The selection ends.
  Write_EditKeys(2);
  EXPECT_EQ(Text(Lookup_Buffer("Named")), (std::vector<std::string>{"copy", "copy"}));
  EXPECT_FALSE(SelectActive_EditState);

  // Read: the name must end with RETURN or Enter.
  Cursor(2, 1);
  Keys("Named");
  // A name ended by a key other than RETURN or Enter is refused and the text stays unchanged.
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
  // Caps the edit buffer at 10 lines.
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
// Stands in for the clock's sleep during help. It advances the fake clock and, on the third sleep,
// posts the 'q' key that ends the help loop.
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
  // Swaps in the sleep that posts a key, and puts the saved one back after help returns.
  Sleep_PClock = SleepThenKey;
  std::vector<std::string> drawn = DrawnTexts([] { Help_EditKeys(1); });
  Sleep_PClock = savedSleep;
  auto has = [&drawn](const std::string& s) { return std::find(drawn.begin(), drawn.end(), s) != drawn.end(); };
  std::string first = "Editor Key Assignments:";
  // The heading is padded to 42 columns, and the keypad diagram follows on the same row.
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

// ---- keypad commands -------------------------------------------------------------------------------

TEST_F(EditKeysTest, DeleteLineAndItsUndeleteAndUndoPutTheTextBackExactly) {
  Fill(std::vector<std::string>{"first line", "second", "third"});
  Cursor(1, 7);
  NewDisplay_EditDisplay();
  // Deletes from column 7 to the line's end together with the line break. The undelete store keeps
  // "line" and marks the break.
  DeleteLine_EditKeys(1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"first second", "third"}));
  EXPECT_STREQ(DeletedLine_EditState, "line");
  EXPECT_TRUE(DeletedLineCR_EditState);
  EXPECT_EQ(UndoText(), "Undo Delete");
  // UND L at the same place restores the line exactly.
  UndeleteLine_EditKeys(1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"first line", "second", "third"}));
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 1);
  ExpectSameAsFullRedraw("undeleted line");

  // Undo of two lines deleted at once brings them back where they were.
  Cursor(1, 3);
  // Count 2 removes "rst line", "second" and both breaks. The store keeps only the last piece,
  // "second", but undo restores all of it.
  DeleteLine_EditKeys(2);
  EXPECT_EQ(Text(), (std::vector<std::string>{"fithird"}));
  EXPECT_STREQ(DeletedLine_EditState, "second");
  Undo_EditKeys(1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"first line", "second", "third"}));
  // At the end of the text: the rest of the last line, without a line break.
  Cursor(3, 3);
  // On the last line only the rest of that line, "ird", is deleted, so no line break is stored.
  DeleteLine_EditKeys(5);
  EXPECT_EQ(Text().back(), "th");
  EXPECT_STREQ(DeletedLine_EditState, "ird");
  EXPECT_FALSE(DeletedLineCR_EditState);
  Undo_EditKeys(1);
  EXPECT_EQ(Text().back(), "third");
}

TEST_F(EditKeysTest, DeletionsKeepTheirLastPieceInTheUndeleteStores) {
  // Each case gives the command, the cursor, the count, the text expected afterwards, and what the
  // command's undelete store keeps, with its line-break flag.
  struct Case {
    const char* name;
    void (*command)(int32_t);
    int32_t line, column, count;
    std::vector<std::string> after;
    const char* kept;
    bool lineBreak;
  } cases[] = {
      {"del c at the line's end joins", DeleteChar_EditKeys, 1, 6, 1, {"alphabeta gamma", "end"}, "", true},
      {"del c count 3", DeleteChar_EditKeys, 1, 2, 3, {"aa", "beta gamma", "end"}, "h", false},
      {"rubout over the line break", Rubout_EditKeys, 2, 1, 1, {"alphabeta gamma", "end"}, "", true},
      {"rubout count 2", Rubout_EditKeys, 2, 3, 2, {"alpha", "ta gamma", "end"}, "b", false},
      {"del w", DeleteWord_EditKeys, 2, 1, 1, {"alpha", "gamma", "end"}, "beta ", false},
      {"del w into the last line", DeleteWord_EditKeys, 2, 6, 3, {"alpha", "beta "}, "end", false},
      {"del w at the line's end", DeleteWord_EditKeys, 1, 6, 1, {"alphabeta gamma", "end"}, "", true},
      {"delete previous word", DeletePrevWord_EditKeys, 2, 11, 1, {"alpha", "beta ", "end"}, "gamma", false},
      {"delete previous word over a line break", DeletePrevWord_EditKeys, 3, 1, 1, {"alpha", "beta gammaend"}, "", true},
      {"del eol at the line's end", DeleteEOL_EditKeys, 1, 6, 1, {"alphabeta gamma", "end"}, "", true},
      {"del eol count 3", DeleteEOL_EditKeys, 1, 3, 3, {"al", "end"}, "beta gamma", false},
      {"delete to the line's start", DeleteBOL_EditKeys, 2, 6, 1, {"alpha", "gamma", "end"}, "beta ", false},
      {"delete to the start from column 1", DeleteBOL_EditKeys, 3, 1, 1, {"alpha", "end"}, "beta gamma", true},
  };
  for (const Case& c : cases) {
    Fill(std::vector<std::string>{"alpha", "beta gamma", "end"});
    Cursor(c.line, c.column);
    // Clears the undo state so that each case's undo covers only its own command.
    UndoOwner_EditUndo = nullptr;
    UndoMode_EditUndo = 0;
    NewDisplay_EditDisplay();
    c.command(c.count);
    EXPECT_EQ(Text(), c.after) << c.name;
    // Character, word and line deletions each keep their own undelete store and line-break flag.
    // The others are checked against the line store.
    const bool isChar = c.command == DeleteChar_EditKeys || c.command == Rubout_EditKeys;
    const bool isWord = c.command == DeleteWord_EditKeys || c.command == DeletePrevWord_EditKeys;
    const char* kept = isChar ? DeletedChar_EditState : isWord ? DeletedWord_EditState : DeletedLine_EditState;
    const bool flag = isChar ? DeletedCharCR_EditState : isWord ? DeletedWordCR_EditState : DeletedLineCR_EditState;
    EXPECT_STREQ(kept, c.kept) << c.name;
    EXPECT_EQ(flag, c.lineBreak) << c.name;
    // Every deletion is undone exactly.
    Undo_EditKeys(1);
    EXPECT_EQ(Text(), (std::vector<std::string>{"alpha", "beta gamma", "end"})) << c.name;
  }
  // UND C after joining two lines splits them again.
  Fill(std::vector<std::string>{"ab", "cd"});
  Cursor(1, 3);
  // Deleting at the end of "ab" joins the two lines. The character store then holds only the line
  // break, which UND C inserts again.
  DeleteChar_EditKeys(1);
  UndeleteChar_EditKeys(1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(EditKeysTest, CutLineAndCopyLineMoveAndDuplicateLines) {
  Fill(std::vector<std::string>{"one", "two", "three"});
  NewDisplay_EditDisplay();
  // F2 on line 1, then F1 on the old line 3: the line moves.
  Cursor(1, 2);
  MoveToBOL_EditKeys(1);
  DeleteLine_EditKeys(1);
  Cursor(3, 1);
  UndeleteLine_EditKeys(1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"two", "three", "one"}));
  // F3 then F1 duplicates.
  Cursor(1, 2);
  CopyLine_EditKeys(1);
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 1);
  UndeleteLine_EditKeys(1);
  EXPECT_EQ(Text(), (std::vector<std::string>{"two", "two", "three", "one"}));
  // On the last line: no line break, the cursor at the line's end.
  Cursor(4, 1);
  // The last line has no break, so the copy stores none and the cursor goes to the line's end,
  // column 4.
  CopyLine_EditKeys(1);
  EXPECT_FALSE(DeletedLineCR_EditState);
  EXPECT_EQ(CursorColumn_EditState, 4);
  ExpectSameAsFullRedraw("moved lines");
}

TEST_F(EditKeysTest, Motions) {
  // 1 "alpha beta", 2 "", 3 "gamma delta epsilon", 4 "z"
  struct Case {
    const char* name;
    void (*command)(int32_t);
    bool forward;
    int32_t line, column, count;
    int32_t toLine, toColumn;
  } cases[] = {
      {"char forward over a line break", Char_EditKeys, true, 1, 10, 2, 2, 1},
      {"char backward over an empty line", Char_EditKeys, false, 3, 2, 3, 1, 11},
      {"word forward", Word_EditKeys, true, 1, 1, 1, 1, 7},
      {"word backward", Word_EditKeys, false, 3, 13, 2, 3, 1},
      {"line forward", ToNextLine_EditKeys, true, 1, 4, 2, 3, 1},
      {"line forward past the end", ToNextLine_EditKeys, true, 3, 4, 5, 4, 2},
      {"line backward from mid-line", ToNextLine_EditKeys, false, 3, 4, 1, 3, 1},
      {"line backward from column 1", ToNextLine_EditKeys, false, 3, 1, 1, 2, 1},
      {"eol on a character", EOL_EditKeys, true, 1, 2, 1, 1, 11},
      {"eol at a line's end", EOL_EditKeys, true, 1, 11, 2, 3, 20},
      {"eol not below the last line", EOL_EditKeys, true, 3, 1, 9, 4, 2},
      {"eol backward", EOL_EditKeys, false, 4, 1, 1, 3, 20},
      {"eol backward on line 1", EOL_EditKeys, false, 1, 5, 1, 1, 1},
      {"top", Top_EditKeys, true, 3, 5, 1, 1, 1},
      {"bottom", Bottom_EditKeys, true, 1, 5, 1, 4, 2},
      {"line start", MoveToBOL_EditKeys, true, 3, 5, 1, 3, 1},
      {"up not above line 1", ArrowUp_EditKeys, true, 3, 5, 9, 1, 5},
      {"down not below the last line", ArrowDown_EditKeys, true, 1, 3, 9, 4, 2},
  };
  Fill(std::vector<std::string>{"alpha beta", "", "gamma delta epsilon", "z"});
  NewDisplay_EditDisplay();
  for (const Case& c : cases) {
    Forward_EditState = c.forward;
    Cursor(c.line, c.column);
    // Opens a typing step. Each motion must end it, leaving the undo mode at 0.
    Type("");  // a typing step, which every motion clears
    c.command(c.count);
    EXPECT_EQ(CursorLine_EditState, c.toLine) << c.name;
    EXPECT_EQ(CursorColumn_EditState, c.toColumn) << c.name;
    EXPECT_EQ(UndoMode_EditUndo, 0) << c.name;
  }
  // Left and right with a selection: its start or end uses the first count.
  Select(1, 3, 3, 4);
  MoveLeft_EditKeys(2);
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(CursorColumn_EditState, 2);
  Select(1, 3, 1, 1);
  // The range runs from column 1 to column 3, so a count of 1 lands on its end, column 3.
  MoveRight_EditKeys(1);
  EXPECT_EQ(CursorColumn_EditState, 3);
  ExpectSameAsFullRedraw("selection ended");
}

TEST_F(EditKeysTest, SectionPositionAndSelect) {
  Fill(100);
  NewDisplay_EditDisplay();
  // A section is the window height less the band: 19 lines.
  Cursor(1, 5);
  Forward_EditState = true;
  Section_EditKeys(2);
  EXPECT_EQ(CursorLine_EditState, 39);
  EXPECT_EQ(CursorColumn_EditState, 5);
  Section_EditKeys(9);
  EXPECT_EQ(CursorLine_EditState, 100);
  // A click on row 0 scrolls the view up by one line.
  const int32_t first = FirstLine_EditState;
  Position_EditKeys(0, 3);
  EXPECT_EQ(FirstLine_EditState, first - 1);
  EXPECT_EQ(CursorLine_EditState, first - 1);
  EXPECT_EQ(CursorColumn_EditState, 3);
  // A column past the line's end puts the cursor just after its last character.
  Position_EditKeys(5, 70);
  EXPECT_EQ(CursorColumn_EditState, int32_t(Text()[size_t(CursorLine_EditState - 1)].size()) + 1);

  Select_EditKeys(1);
  EXPECT_TRUE(SelectActive_EditState);
  Select_EditKeys(1);
  EXPECT_EQ(Message(), "Select range already active.");
  Reset_EditKeys(1);
  EXPECT_FALSE(SelectActive_EditState);
}

TEST_F(EditKeysTest, TypingReplacesTheSelectionAndSpecialInsertTypesTheCount) {
  Fill(std::vector<std::string>{"hello world"});
  Select(1, 1, 1, 6);
  NewDisplay_EditDisplay();
  // The typed character replaces the selected "hello".
  InsertCharacter_EditKeys('J', 1);
  EXPECT_EQ(Text()[0], "J world");
  Undo_EditKeys(1);
  EXPECT_EQ(Text()[0], "hello world");
  Reset_EditKeys(1);  // undo left the old text selected

  Cursor(1, 6);
  // Inserts the character with code 65 at column 6. Codes from 256 on are refused with a message.
  SpecialInsert_EditKeys(65);
  EXPECT_EQ(Text()[0], "helloA world");
  SpecialInsert_EditKeys(256);
  EXPECT_EQ(Message(), "Illegal character value for Special Insert.");
  EXPECT_EQ(Text()[0], "helloA world");

  Cursor(1, 1);
  Return_EditKeys(2);
  EXPECT_EQ(Text(), (std::vector<std::string>{"", "", "helloA world"}));
  EXPECT_EQ(CursorLine_EditState, 3);
  OpenLine_EditKeys(1);
  EXPECT_EQ(Text().size(), 4u);
  EXPECT_EQ(CursorLine_EditState, 3);
  EXPECT_EQ(CursorColumn_EditState, 1);
  ExpectSameAsFullRedraw("lines typed");
}

TEST_F(EditKeysTest, TypedLineBreaksAtTheMaximumDropTheOldestLines) {
  SetMaxRecords_BufferText(buffer, 10);
  Fill(9);
  Cursor(7, 3);
  NewDisplay_EditDisplay();
  InsertCharacter_EditKeys('x', 1);
  Return_EditKeys(2);
  // Two lines in: 9 + 2 reaches 10, so the two oldest went first.
  EXPECT_EQ(Text().front(), "line 3");
  EXPECT_EQ(Text().size(), 9u);
  EXPECT_EQ(CursorLine_EditState, 7);
  EXPECT_EQ(Text()[4], "lix");
  EXPECT_EQ(Text()[6], "ne 7");
  // The typing step moved with the text: its undo removes what was typed.
  Undo_EditKeys(1);
  EXPECT_EQ(Text()[4], "line 7");
  EXPECT_EQ(Text().size(), 7u);
}

TEST_F(EditKeysTest, Tabs) {
  TabInterval_EditState = 4;
  Fill(std::vector<std::string>{"one   two three", "ab"});
  NewDisplay_EditDisplay();
  // Aligned with the words of the line above.
  FixHorizontalTab_EditState = false;
  Cursor(2, 3);
  HorizontalTab_EditKeys(5);
  EXPECT_EQ(Text()[1], "ab    ");
  HorizontalTab_EditKeys(1);
  EXPECT_EQ(Text()[1], "ab        ");
  // Fixed stops honour the count, as far as they fit.
  FixHorizontalTab_EditState = true;
  Fill(std::vector<std::string>{"x", std::string(250, 'y')});
  Cursor(1, 2);
  // With stops every 4 columns, count 3 from column 2 passes the stops at 5, 9 and 13. That adds
  // 11 blanks after "x".
  HorizontalTab_EditKeys(3);
  EXPECT_EQ(Text()[0], "x" + std::string(11, ' '));
  Cursor(2, 1);
  // Three stops would add 12 blanks to the 250 characters, but only one, 4 blanks, fits in a line
  // of at most 254.
  HorizontalTab_EditKeys(3);
  EXPECT_EQ(Text()[1], std::string(4, ' ') + std::string(250, 'y'));
  HorizontalTab_EditKeys(1);  // 4 + 254 would exceed a line
  EXPECT_EQ(Text()[1].size(), 254u);
}

TEST_F(EditKeysTest, ChangeCase) {
  Fill(std::vector<std::string>{"Hello there", " abc"});
  NewDisplay_EditDisplay();
  // Forward: the first character decides.
  Forward_EditState = true;
  Cursor(1, 1);
  // The 'H' at the cursor is uppercase, so all five characters become lowercase and the cursor
  // moves to column 6.
  ChangeCase_EditKeys(5);
  EXPECT_EQ(Text()[0], "hello there");
  EXPECT_EQ(CursorColumn_EditState, 6);
  Undo_EditKeys(1);
  EXPECT_EQ(Text()[0], "Hello there");
  Reset_EditKeys(1);
  // Backward with count 3: the character under the cursor and two before;
  // the cursor ends one character before them.
  Forward_EditState = false;
  Cursor(1, 10);
  // At column 10, count 3 changes columns 8 to 10, "her" to "HER", and the cursor ends at column
  // 7.
  ChangeCase_EditKeys(3);
  EXPECT_EQ(Text()[0], "Hello tHERe");
  EXPECT_EQ(CursorColumn_EditState, 7);
  Undo_EditKeys(1);
  EXPECT_EQ(Text()[0], "Hello there");
  Reset_EditKeys(1);
  // A selection that starts with a blank changes nothing but ends.
  Select(2, 1, 2, 5);
  ChangeCase_EditKeys(1);
  EXPECT_EQ(Text()[1], " abc");
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(CursorColumn_EditState, 5);
  // The find string at the cursor.
  Assign_Strings(SearchString_EditState, "abc");
  Cursor(2, 2);
  // The find string stands at the cursor, so all of "abc" changes case and the cursor stays at
  // column 2.
  ChangeCase_EditKeys(1);
  EXPECT_EQ(Text()[1], " ABC");
  EXPECT_EQ(CursorColumn_EditState, 2);
  ExpectSameAsFullRedraw("case changed");
}

}  // namespace
