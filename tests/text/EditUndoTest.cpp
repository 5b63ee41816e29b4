/*
 * Tests the undo record. Undo and undo of the undo alternate. Single or range deletions merge into
 * one step, while a deletion after typing starts a new one. Clipboard, cut, paste and case steps
 * restore both text and selection, and cursor moves or a switch of buffer leave nothing to undo.
 * DeleteForward and DeleteBackward read the character, or a line break, from the line before
 * deleting it, then pass it to StoreString_EditUndo. Selected checks the anchor and the cursor
 * together.
 */
#include "text/EditUndo.h"

#include <gtest/gtest.h>

#include <string>

#include "EditorFixture.h"
#include "window/ScrapUtil.h"

namespace {

class EditUndoTest : public EditorFixture {
 protected:
  // A forward deletion of one character as the keypad's DeleteChar does.
  void DeleteForward() {
    // A cursor past the last character deletes the line break instead, with 0 as its character.
    // Mode 11 marks forward deletions here, and 10 backward ones.
    char ch[2] = {0, 0};
    std::string line = Text()[size_t(CursorLine_EditState - 1)];
    bool lineBreak = CursorColumn_EditState > int32_t(line.size());
    if (!lineBreak) ch[0] = line[size_t(CursorColumn_EditState - 1)];
    StoreString_EditUndo(11, ch, lineBreak, false);
    int32_t l, c;
    CharsForward_EditUtility(1, l, c);
    Delete_EditDisplay(l, c);
  }
  // Backspace as Rubout does.
  void DeleteBackward() {
    // Delete_EditDisplay removes the text between the cursor and (l, c); here (l, c) lies one
    // character back.
    int32_t l, c;
    CharsBackward_EditUtility(1, l, c);
    std::string line = Text()[size_t(l - 1)];
    bool lineBreak = c > int32_t(line.size());
    char ch[2] = {lineBreak ? char(0) : line[size_t(c - 1)], 0};
    StoreString_EditUndo(10, ch, lineBreak, false);
    Delete_EditDisplay(l, c);
  }
  bool Selected(int32_t al, int32_t ac, int32_t cl, int32_t cc) const {
    return SelectActive_EditState && SelectLine_EditState == al && SelectColumn_EditState == ac &&
           CursorLine_EditState == cl && CursorColumn_EditState == cc;
  }
};

TEST_F(EditUndoTest, UndoAndUndoOfTheUndoAlternate) {
  Fill(std::vector<std::string>{"start"});
  Cursor(1, 6);
  NewDisplay_EditDisplay();
  Type(" word");
  EXPECT_EQ(UndoText(), "Undo Typing");
  // The first undo leaves no selection, but the undo of it puts " word" back, selected from column
  // 6 to 11.
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "start");
  EXPECT_EQ(UndoText(), "Undo last Undo");
  EXPECT_FALSE(SelectActive_EditState);
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "start word");
  EXPECT_TRUE(Selected(1, 6, 1, 11));
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "start");
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "start word");
  ExpectSameAsFullRedraw("after the undos");
}

TEST_F(EditUndoTest, TypingOverASelectionUndoesToTheSelection) {
  Fill(std::vector<std::string>{"one two", "three"});
  NewDisplay_EditDisplay();
  Select(1, 5, 2, 3);  // "two\nth"
  Type("X\nY");
  EXPECT_EQ(Text(), (std::vector<std::string>{"one X", "Yree"}));
  DoUndo_EditUndo();
  EXPECT_EQ(Text(), (std::vector<std::string>{"one two", "three"}));
  // The undo restores the replaced "two\nth" and selects it again.
  EXPECT_TRUE(Selected(1, 5, 2, 3));
  DoUndo_EditUndo();
  EXPECT_EQ(Text(), (std::vector<std::string>{"one X", "Yree"}));
}

TEST_F(EditUndoTest, ThreeDeletionsComeBackInTheirOrder) {
  struct Case {
    const char* what;
    bool forward;
    int32_t line, column;
  } cases[] = {
      {"three forward deletions", true, 1, 3},
      {"three backspaces", false, 1, 6},
      {"across a line break forwards", true, 1, 6},
      {"across a line break backwards", false, 2, 2},
  };
  // Each case starts from fresh text and an empty record, so steps never merge across cases. For
  // example, deleting forwards from (1, 6) removes "f", "g" and the break, giving "abcdehij".
  for (const Case& c : cases) {
    Fill(std::vector<std::string>{"abcdefg", "hij"});
    Cursor(c.line, c.column);
    ClearUndo_EditUndo();
    NewDisplay_EditDisplay();
    std::vector<std::string> before = Text();
    for (int i = 0; i < 3; ++i) c.forward ? DeleteForward() : DeleteBackward();
    EXPECT_NE(Text(), before) << c.what;
    // Three single deletions become one step in mode 9, whichever way they went.
    EXPECT_EQ(UndoMode_EditUndo, 9) << c.what;
    EXPECT_EQ(UndoText(), "Undo Delete") << c.what;
    int32_t line = CursorLine_EditState, column = CursorColumn_EditState;
    DoUndo_EditUndo();
    EXPECT_EQ(Text(), before) << c.what;
    // The restored text is selected from where the deletions left the cursor.
    EXPECT_EQ(SelectLine_EditState, line) << c.what;
    EXPECT_EQ(SelectColumn_EditState, column) << c.what;
    ExpectSameAsFullRedraw(c.what);
  }
}

TEST_F(EditUndoTest, RangeDeletionsJoinIntoOneStep) {
  Fill(std::vector<std::string>{"ab", "cd", "ef", "gh"});
  NewDisplay_EditDisplay();
  // Forward: "b\nc" then "d\ne" from the same place.
  Cursor(1, 2);
  // Deleting from (1, 2) to (2, 2) takes "b\nc" and leaves "ad", "ef", "gh".
  StoreRange_EditUndo(11, 1, 2, 2, 2);
  Delete_EditDisplay(2, 2);
  StoreRange_EditUndo(11, 1, 2, 2, 2);
  Delete_EditDisplay(2, 2);
  EXPECT_EQ(Text(), (std::vector<std::string>{"af", "gh"}));
  // Backward: "f\ng" in front of it all.
  Cursor(2, 2);
  StoreRange_EditUndo(10, 2, 2, 1, 2);
  Delete_EditDisplay(1, 2);
  EXPECT_EQ(Text(), (std::vector<std::string>{"ah"}));
  // The undo holds one text: "f\ng" in front of "b\nc" and "d\ne", which as lines is "f", "gb",
  // "cd", "e".
  EXPECT_EQ(Text(Lookup_Buffer("Edit.Undo1")), (std::vector<std::string>{"f", "gb", "cd", "e"}));
}

TEST_F(EditUndoTest, ADeletionAfterTypingIsAStepOfItsOwn) {
  Fill(std::vector<std::string>{"abc"});
  Cursor(1, 4);
  Type("xyz");
  DeleteBackward();
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "abcxyz");
  // Only the backspaced "z", at column 6 of "abcxyz", comes back, selected.
  EXPECT_TRUE(Selected(1, 6, 1, 7));
}

TEST_F(EditUndoTest, MovesAndOtherBuffersLeaveNothingToUndo) {
  Fill(std::vector<std::string>{"abc"});
  Cursor(1, 4);
  Type("d");
  ClearUndo_EditUndo();  // what every cursor move does first
  EXPECT_EQ(UndoText(), "Can't Undo");
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "abcd");

  Type("e");
  BufferHandle other = Create_Buffer("Other", TextLines_Buffer);
  FillBuffer(other, {"x"});
  // With another buffer being edited, undo changes neither buffer and resets the mode to 0.
  EditBuffer_EditState = other;
  Cursor(1, 1);
  DoUndo_EditUndo();
  EXPECT_EQ(Text(other), std::vector<std::string>{"x"});
  EXPECT_EQ(Text()[0], "abcde");
  EXPECT_EQ(UndoMode_EditUndo, 0);
}

TEST_F(EditUndoTest, ClipboardStepsGiveThePreviousClipboardBack) {
  Fill(std::vector<std::string>{"hello world"});
  NewDisplay_EditDisplay();
  Select(1, 1, 1, 6);
  CopyToPaste_EditKeys(1);  // "hello"
  Select(1, 7, 1, 12);
  CopyToPaste_EditKeys(1);  // "world"
  EXPECT_EQ(UndoText(), "Undo Copy");
  DoUndo_EditUndo();
  EXPECT_EQ(Text(Lookup_Buffer("Edit.Paste")), std::vector<std::string>{"hello"});
  EXPECT_EQ(GetClipboardText_PBackend(), "hello");
  EXPECT_EQ(Text()[0], "hello world");
  EXPECT_EQ(UndoMode_EditUndo, 0);

  // Clear removes the paste buffer. Its undo brings the buffer back with the old text and leaves
  // no further step.
  Clear_EditKeys(1);
  EXPECT_EQ(Lookup_Buffer("Edit.Paste"), nullptr);
  DoUndo_EditUndo();
  EXPECT_EQ(Text(Lookup_Buffer("Edit.Paste")), std::vector<std::string>{"hello"});
  EXPECT_EQ(UndoText(), "Can't Undo");
}

TEST_F(EditUndoTest, UndoOfACutPutsTheTextBackSelected) {
  Fill(std::vector<std::string>{"one two three"});
  NewDisplay_EditDisplay();
  Select(1, 5, 1, 9);
  CutToPaste_EditKeys(1);
  EXPECT_EQ(Text()[0], "one three");
  EXPECT_EQ(UndoText(), "Undo Cut");
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "one two three");
  EXPECT_TRUE(Selected(1, 5, 1, 9));
  // Unlike typing, undoing a cut leaves nothing to undo afterwards.
  EXPECT_EQ(UndoText(), "Can't Undo");
}

TEST_F(EditUndoTest, UndoOfAPasteRestoresTheReplacedSelection) {
  Fill(std::vector<std::string>{"abc def"});
  SetClipboardText_PBackend("XY\rZ");
  NewDisplay_EditDisplay();
  Select(1, 5, 1, 8);
  CutThenPaste_EditKeys(1);
  // The clipboard's "\r" splits the pasted text into two lines.
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc XY", "Z"}));
  DoUndo_EditUndo();
  EXPECT_EQ(Text(), (std::vector<std::string>{"abc def"}));
  EXPECT_TRUE(Selected(1, 5, 1, 8));
}

TEST_F(EditUndoTest, ChangeOfCaseIsUndoneWhereverTheCursorWasLeft) {
  struct Case {
    uint8_t mode;
    int32_t cursorLine, cursorColumn;
  } cases[] = {{6, 1, 6}, {7, 1, 3}, {8, 1, 2}};
  // Whatever the mode and wherever the cursor was left, undo restores "cde" and selects columns 3
  // to 6.
  for (const Case& c : cases) {
    Fill(std::vector<std::string>{"abcdef"});
    Cursor(1, 3);
    StoreRange_EditUndo(c.mode, 1, 3, 1, 6);  // "cde"
    Replace_BufferText(buffer, 1, "abCDEf");
    Cursor(c.cursorLine, c.cursorColumn);
    DoUndo_EditUndo();
    EXPECT_EQ(Text()[0], "abcdef") << int(c.mode);
    EXPECT_TRUE(Selected(1, 3, 1, 6)) << int(c.mode);
  }
}

TEST_F(EditUndoTest, DeletingASelection) {
  Fill(std::vector<std::string>{"abcdef"});
  Select(1, 2, 1, 2);
  DeleteSelection_EditUndo();  // empty: the selection just ends
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(UndoMode_EditUndo, 0);
  // With the anchor after the cursor, columns 2 to 5 are still removed, and the undo selects them
  // front to back.
  Select(1, 5, 1, 2);
  DeleteSelection_EditUndo();
  EXPECT_EQ(Text()[0], "aef");
  DoUndo_EditUndo();
  EXPECT_EQ(Text()[0], "abcdef");
  EXPECT_TRUE(Selected(1, 2, 1, 5));
}

}  // namespace
