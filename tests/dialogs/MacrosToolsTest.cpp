/*
 * Checks the macro tools through their module-wide state: SetRecordMode_MacrosTools turns
 * recording on and off, and DoExecute_MacrosTools decides from that state whether a dialog item
 * may run. AppendKey_MacrosTools writes a key in macro notation onto the end of a text. SetUp and
 * TearDown reset the shared counters and ExecuteWhileRecord_MacrosTools, and switch recording off,
 * so no test sees a recording left on by another.
 */
#include "dialogs/MacrosTools.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/ModDialogTools.h"

namespace {

// Counted by the notification procedures passed to SetRecordMode_MacrosTools, so a test can see
// how often each one was called.
int updates = 0;
int relativeUpdates = 0;
void CountUpdate() { ++updates; }
void CountRelative() { ++relativeUpdates; }
// Adds 100 rather than 1, so any call to it would show plainly in the counts.
void OtherUpdate() { updates += 100; }

class MacrosToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_MacrosTools();
    InitModule_ModDialogTools();
    updates = relativeUpdates = 0;
    ExecuteWhileRecord_MacrosTools = true;
  }
  void TearDown() override {
    // Recording is switched off here even when a test has already stopped it, so the next test
    // always starts with recording off.
    SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, "", -1);
    ExecuteWhileRecord_MacrosTools = true;
  }
};

TEST_F(MacrosToolsTest, RecordingWithoutExecutionLetsOnlyTheStopItemAndNonItemsRun) {
  EXPECT_TRUE(DoExecute_MacrosTools("E", 3));  // no recording
  RelativeChange_ModDialogTools = true;
  // The stop item is dialog "B", item 40. The checks below show that starting calls each given
  // procedure once and clears RelativeChange_ModDialogTools.
  SetRecordMode_MacrosTools(true, NoNotify_MacrosTools, CountUpdate, CountRelative, "B", 40);
  EXPECT_TRUE(RecordingActive_ModDialog);
  EXPECT_FALSE(RelativeChange_ModDialogTools);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(relativeUpdates, 1);
  EXPECT_TRUE(DoExecute_MacrosTools("E", 3));  // execution while recording is on
  // From here on, items other than the stop item are held back while recording.
  ExecuteWhileRecord_MacrosTools = false;
  // Only the exact stop item runs; "b" does not match "B". Items numbered zero or below are not
  // items, so they run whatever their dialog.
  struct Case {
    const char* dialog;
    int32_t item;
    bool runs;
  } cases[] = {{"E", 3, false}, {"B", 40, true}, {"B", 41, false}, {"E", 40, false},
               {"b", 40, false}, {"@", -2, true}, {"E", -1, true}, {"E", 0, true}};
  for (const Case& c : cases) EXPECT_EQ(DoExecute_MacrosTools(StrIn::C(c.dialog), c.item), c.runs) << c.item;

  // Stopping tells the procedures given at the start, not the new ones.
  SetRecordMode_MacrosTools(false, NoNotify_MacrosTools, OtherUpdate, OtherUpdate, "", -1);
  // Both counts go from 1 to 2, not past 100, so stopping called the procedures given at the
  // start.
  EXPECT_FALSE(RecordingActive_ModDialog);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(relativeUpdates, 2);
  EXPECT_TRUE(DoExecute_MacrosTools("E", 3));
}

TEST_F(MacrosToolsTest, AStopDialogIdIsKeptToEightCharacters) {
  ExecuteWhileRecord_MacrosTools = false;
  // The id passed is fourteen characters long. Only the first eight are kept, so the full name no
  // longer matches but "Protocol" does.
  SetRecordMode_MacrosTools(true, nullptr, nullptr, nullptr, "ProtocolEditor", 40);
  EXPECT_FALSE(DoExecute_MacrosTools("ProtocolEditor", 40));
  EXPECT_TRUE(DoExecute_MacrosTools("Protocol", 40));
}

// The cases show that Command is not written out, and that "any" upper-cases the letter. With
// quote set, printable and control characters are quoted, while RETURN and ESC are written by
// name.
TEST_F(MacrosToolsTest, KeysInMacroNotation) {
  struct Case {
    uint8_t kind, character, modifiers;
    bool any, forward, quote;
    const char* text;
  } cases[] = {
      {CursorUp_KeyKind, 0, Shift_Modifier, false, true, false, "CursorUp shift"},
      {CursorDown_KeyKind, 0, 0, false, true, false, "CursorDown"},
      {Character_KeyKind, 'a', Command_Modifier, true, true, false, "Char A any"},
      {Character_KeyKind, 'a', Control_Modifier | Option_Modifier, false, false, false, "Char a option control back"},
      {Character_KeyKind, 'q', 0, false, true, true, "\"q\""},
      {Character_KeyKind, 1, Control_Modifier, false, true, false, "Char A control"},
      {Character_KeyKind, 1, 0, false, true, true, "\"^A\""},
      {Character_KeyKind, 13, 0, false, true, false, "RETURN"},
      {Character_KeyKind, 27, 0, false, true, true, "ESC"},
      {Character_KeyKind, 32, 31, false, true, false, "SPACE command shift caps option control"},
      {9, 0, 0, false, true, false, "Numeric2"},
      {Clear_KeyKind, 0, 0, false, true, false, "NumericClear"},
      {27, 0, 0, false, true, false, "F3"},
      {Home_KeyKind, 0, 0, false, true, false, "HOME"},
      {PageUp_KeyKind, 0, 0, false, true, false, "PageUp"},
      {Delete_KeyKind, 0, 0, false, true, false, "DeleteRight"},
  };
  for (const Case& c : cases) {
    // The text starts with a prefix so the check proves the key is appended and the old text kept.
    char text[80] = "New key: ";
    AppendKey_MacrosTools(c.kind, c.character, c.modifiers, c.any, c.forward, c.quote, text);
    EXPECT_EQ(std::string(text), std::string("New key: ") + c.text);
  }
  // These kinds append nothing, and the text stays "x".
  for (uint8_t kind : {0, 1, 48}) {
    char text[20] = "x";
    AppendKey_MacrosTools(kind, 'a', Shift_Modifier, false, false, false, text);
    EXPECT_STREQ(text, "x");
  }
  // A character key whose character is 0 also appends nothing, even with modifiers and "any".
  char text[20] = "x";
  AppendKey_MacrosTools(Character_KeyKind, 0, Shift_Modifier, true, false, false, text);
  EXPECT_STREQ(text, "x");
}

}  // namespace
