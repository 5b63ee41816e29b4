#include "text/Editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "core/Shell.h"
#include "dialogs/ModDialogUt.h"
#include "window/EditState.h"

namespace {

constexpr uint8_t kClearCode = 0x47;                   // keypad clear: GOLD
constexpr uint8_t kPad3Code = 0x55, kPad6Code = 0x58;  // keypad 3 and 6
constexpr uint8_t kPad0 = Numeric0_KeyKind;

class EditorTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    InitModule_Editor();
    savedShell = EditShell_Shell;
    savedStartup = StartupProc_Shell;
    // Reset the interpreter: no GOLD pending, count 1.
    Do(Character_KeyKind, 27);
    MessageActive_EditState = false;
  }
  void TearDown() override {
    EditShell_Shell = savedShell;
    StartupProc_Shell = savedStartup;
    EditorFixture::TearDown();
  }

  static bool Do(uint8_t kind, uint8_t character = 0, uint8_t modifiers = 0) {
    uint8_t k = kind, c = character, m = modifiers;
    return ProcessCommand_Editor(k, c, m);
  }
  static void Gold() { Do(Clear_KeyKind); }
  static void Digits(const std::string& s) {
    for (char c : s) Do(Character_KeyKind, uint8_t(c));
  }
  std::string Message() const { return MessageActive_EditState ? MessageText_EditState : ""; }

  // A small window behind the editor window: a click into it ends an edit
  // loop (the click brings a background window to the front).
  PPoint BackgroundPoint() {
    GraphicsWindow* back = MakeWindow(600, 900, 700, 1000, "Back");
    Terminal* t = MakeTerminal(back);
    SelectWindow_PScreen(editWindow->systemWindow);
    Settle();
    return CellPoint(t, 1, 1);
  }
  // The terminal's last event was of this kind in the editor window.
  void InEditWindow(uint8_t kind) {
    LastKeyCode_ANSIBase = kind;
    FoundWindow_ANSIEvents = editWindow->systemWindow;
  }

  EditShellProc savedShell = nullptr;
  StartupProc savedStartup = nullptr;
};

TEST_F(EditorTest, GoldDigitsGiveTheRepeatCount) {
  Fill(std::vector<std::string>{std::string(40, 'a')});
  NewDisplay_EditDisplay();
  // GOLD 1 2 keypad 3: the plain command, 12 characters.
  Gold();
  Digits("12");
  EXPECT_TRUE(IsGold_Editor());
  EXPECT_EQ(Message(), "Repeat count: 12");
  Do(kPad0 + 3);
  EXPECT_FALSE(IsGold_Editor());
  EXPECT_EQ(CursorColumn_EditState, 13);
  // GOLD 1 2 GOLD keypad 3: the GOLD command (special insert) with 12.
  Gold();
  Digits("12");
  Gold();
  Do(kPad0 + 3);
  EXPECT_EQ(Text()[0], std::string(12, 'a') + char(12) + std::string(28, 'a'));
  // GOLD 6 5 GOLD keypad 3 types an A; a count of 0 is refused.
  Gold();
  Digits("65");
  Gold();
  Do(kPad0 + 3);
  EXPECT_EQ(Text()[0][13], 'A');
  Gold();
  Digits("0");
  Gold();
  Do(kPad0 + 3);
  EXPECT_EQ(Message(), "Illegal character value for Special Insert.");
  // The next key without GOLD runs with count 1.
  Do(kPad0 + 3);
  EXPECT_EQ(CursorColumn_EditState, 16);
}

TEST_F(EditorTest, EscapeCancelsTheCountAndAClickDropsGold) {
  Fill(std::vector<std::string>{"abcdefghij", "second line"});
  NewDisplay_EditDisplay();
  Gold();
  Digits("5");
  Do(Character_KeyKind, 27);
  EXPECT_EQ(Message(), "Repeat count cancelled");
  EXPECT_FALSE(IsGold_Editor());
  Do(kPad0 + 3);
  EXPECT_EQ(CursorColumn_EditState, 2);

  // GOLD, then a click: GOLD is dropped and the click places the cursor.
  Gold();
  PostClick_PEvents(CellPoint(editTerm, 2, 4));
  uint8_t kind = 0, character = 0, modifiers = 0;
  for (int i = 0; i < 8 && kind != Mouse_KeyKind; ++i) {
    kind = 0;
    InputKey_EditDisplay(kind, character, modifiers);
  }
  ASSERT_EQ(kind, Mouse_KeyKind);
  EXPECT_TRUE(ProcessCommand_Editor(kind, character, modifiers));
  EXPECT_FALSE(IsGold_Editor());
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 4);
  Flush_ANSITerm();
  // The next keypad key runs its plain command.
  Do(kPad0 + 3);
  EXPECT_EQ(CursorColumn_EditState, 5);
}

TEST_F(EditorTest, InvalidKeysAreReported) {
  Fill(std::vector<std::string>{"text"});
  NewDisplay_EditDisplay();
  struct Case {
    bool gold;
    uint8_t kind, character, modifiers;
    const char* message;
  } cases[] = {
      {false, Insert_KeyKind, 5, 0, "Invalid key: 45, 5"},
      {false, F1_KeyKind + 4, 0, Shift_Modifier | Control_Modifier, "Invalid key: 29, 0, shift, control"},
      {false, Character_KeyKind, 7, Command_Modifier | CapsLock_Modifier | Option_Modifier,
       "Invalid key: 2, 7, command, cap, option"},
      {false, Iconize_KeyKind, 0, 0, "Invalid key: 57, 0"},
      {true, F1_KeyKind + 2, 0, 0, "Undefined function key with GOLD."},
      {true, kPad0 + 8, 0, 0, "Invalid key following GOLD"},
      {true, Home_KeyKind, 0, 0, "Invalid key following GOLD"},
      {true, Character_KeyKind, 'Q', 0, "Invalid key following GOLD"},
  };
  for (const Case& c : cases) {
    if (c.gold) Gold();
    Do(c.kind, c.character, c.modifiers);
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(Text()[0], "text");
    EXPECT_FALSE(IsGold_Editor());
  }
  // GOLD T toggles the TAB mode and tells the new one.
  FixHorizontalTab_EditState = true;
  Gold();
  Do(Character_KeyKind, 't');
  EXPECT_EQ(Message(), "Align TAB: ON.");
  Gold();
  Do(Character_KeyKind, 'T');
  EXPECT_EQ(Message(), "Align TAB: OFF.");
}

TEST_F(EditorTest, KeysReachTheirCommands) {
  Fill(std::vector<std::string>{"one two", "three"});
  NewDisplay_EditDisplay();
  // Typing, RETURN, and control-U deleting back to the line's start.
  Cursor(2, 6);
  Do(Character_KeyKind, '!');
  Do(Character_KeyKind, 13);
  Do(Character_KeyKind, 'x');
  Do(Character_KeyKind, 21);
  EXPECT_EQ(Text(), (std::vector<std::string>{"one two", "three!", ""}));
  // F2 cuts the line, F1 pastes it elsewhere.
  Cursor(1, 3);
  Do(F1_KeyKind + 1);
  Cursor(2, 1);
  Do(F1_KeyKind);
  EXPECT_EQ(Text(), (std::vector<std::string>{"three!", "one two", ""}));
  // Shift + right starts a selection; typing replaces it.
  Cursor(1, 1);
  Do(CursorRight_KeyKind, 0, Shift_Modifier);
  Do(CursorRight_KeyKind, 0, Shift_Modifier);
  EXPECT_TRUE(SelectActive_EditState);
  Do(Character_KeyKind, 'T');
  EXPECT_EQ(Text()[0], "Tree!");
  // Left with control runs its command backwards and keeps the direction.
  Forward_EditState = true;
  Cursor(2, 5);
  Do(CursorLeft_KeyKind, 0, Control_Modifier);
  EXPECT_EQ(CursorColumn_EditState, 1);
  EXPECT_TRUE(Forward_EditState);
  // Backspace with a selection deletes it; delete with option a word.
  Select(2, 1, 2, 5);
  Do(Backspace_KeyKind);
  EXPECT_EQ(Text()[1], "two");
  Do(Delete_KeyKind, 0, Option_Modifier);
  EXPECT_EQ(Text()[1], "");
  // Page down moves a section forward, the direction stays.
  Forward_EditState = false;
  Do(PageDown_KeyKind);
  EXPECT_FALSE(Forward_EditState);
  EXPECT_EQ(CursorLine_EditState, 3);
  // GOLD keypad 6 pastes, keypad . selects, GOLD keypad . resets.
  SetClipboardText_PBackend("p");
  Gold();
  Do(kPad0 + 6);
  EXPECT_EQ(Text()[2], "p");
  Do(NumericPoint_KeyKind);
  EXPECT_TRUE(SelectActive_EditState);
  Gold();
  Do(NumericPoint_KeyKind);
  EXPECT_FALSE(SelectActive_EditState);
  CursorHide_ANSITerm(editTerm);  // the interpreter shows the blinking cursor
  ExpectSameAsFullRedraw("keys");
}

TEST_F(EditorTest, DoubleAndTripleClicksSelectWordsAndLines) {
  Fill(std::vector<std::string>{"x = 12.5 + y_2;", "(abc) 1'000 z", "second"});
  NewDisplay_EditDisplay();
  struct Case {
    int32_t line, column;
    bool active;
    int32_t from, to;
  } cases[] = {
      {1, 6, true, 5, 9},     // the 2 of 12.5 selects 12.5
      {1, 8, true, 5, 9},     // so does its 5
      {1, 4, false, 0, 4},    // a blank selects nothing
      {1, 13, true, 12, 15},  // y_2
      {2, 3, true, 2, 5},     // after a parenthesis at column 1
      {2, 7, true, 7, 12},    // clicking the first digit of 1'000 selects it whole
  };
  for (const Case& c : cases) {
    Cursor(c.line, c.column);
    SelectActive_EditState = false;
    uint8_t kind = DoubleMouse_KeyKind, character = 0, modifiers = 0;
    InEditWindow(kind);
    ProcessCommand_Editor(kind, character, modifiers);
    EXPECT_EQ(SelectActive_EditState, c.active) << c.line << "," << c.column;
    if (c.active) {
      EXPECT_EQ(SelectColumn_EditState, c.from) << c.line << "," << c.column;
    }
    EXPECT_EQ(CursorColumn_EditState, c.to) << c.line << "," << c.column;
  }
  // A triple click selects the line with its line break.
  uint8_t kind = TripleMouse_KeyKind, character = 0, modifiers = 0;
  InEditWindow(kind);
  Cursor(2, 4);
  ProcessCommand_Editor(kind, character, modifiers);
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 2);
  EXPECT_EQ(SelectColumn_EditState, 1);
  EXPECT_EQ(CursorLine_EditState, 3);
  EXPECT_EQ(CursorColumn_EditState, 1);
}

TEST_F(EditorTest, ALearnedMacroRunsAsOftenAsTheCountSays) {
  Fill(std::vector<std::string>{""});
  NewDisplay_EditDisplay();
  const PPoint back = BackgroundPoint();
  // GOLD L, a, b, GOLD S; then GOLD 3 GOLD X; then a click elsewhere ends
  // the loop.
  Key('l', kClearCode);
  Key('l');
  Keys("ab");
  Key('s', kClearCode);
  Key('s');
  Key('x', kClearCode);
  Key('3');
  Key('x', kClearCode);
  Key('x');
  PostClick_PEvents(back);
  uint8_t kind = 0, character = 0, modifiers = 0;
  EXPECT_FALSE(Edit_Editor(kind, character, modifiers));
  EXPECT_EQ(kind, Window_KeyKind);
  EXPECT_EQ(TraceLimit_EditState, 4);
  EXPECT_EQ(TraceState_EditState, 0);
  EXPECT_EQ(Text()[0], "abababab");
  Flush_ANSITerm();
}

TEST_F(EditorTest, MacroCommandsAndTheirMessages) {
  Fill(std::vector<std::string>{"text"});
  NewDisplay_EditDisplay();
  MacroStop_Editor();
  EXPECT_EQ(Message(), "No macro definition in progress.");
  MacroExecute_Editor(1);
  EXPECT_EQ(Message(), "No macro defined.");
  MacroLearn_Editor();
  EXPECT_EQ(Message(), "Learning a macro ...");
  EXPECT_EQ(TraceState_EditState, 2);
  // GOLD X while learning is refused and leaves the macro as it was.
  TraceData_EditState[0] = EditTraceEvent{0, Character_KeyKind, 'a'};
  TraceData_EditState[1] = EditTraceEvent{0, Clear_KeyKind, 0};
  TraceData_EditState[2] = EditTraceEvent{0, Character_KeyKind, 'x'};
  TraceEntry_EditState = 3;
  // The interpreter saw the GOLD key when it was recorded.
  TraceEntry_EditState = 2;
  Gold();
  TraceEntry_EditState = 3;
  Do(Character_KeyKind, 'x');
  EXPECT_EQ(Message(), "Macro execution not allowed in macro definition.  Ignored.");
  EXPECT_EQ(TraceEntry_EditState, 1);
  MacroStop_Editor();
  EXPECT_EQ(Message(), "Stop learning a macro.");
  EXPECT_EQ(TraceLimit_EditState, 1);
}

TEST_F(EditorTest, RecordingStopsAfter512EventsAndTheMacroPlaysOnce) {
  Fill(std::vector<std::string>{""});
  NewDisplay_EditDisplay();
  MacroLearn_Editor();
  for (int i = 0; i < 520; ++i) Key('k');
  uint8_t kind = 0, character = 0, modifiers = 0;
  for (int i = 0; i < 600; ++i) {
    kind = 0;
    InputKey_EditDisplay(kind, character, modifiers);
    ProcessCommand_Editor(kind, character, modifiers);
  }
  EXPECT_EQ(Text()[0].size(), 256u);  // 520 typed, the line is full
  EXPECT_EQ(TraceEntry_EditState, 512);
  TraceState_EditState = 0;
  TraceLimit_EditState = TraceEntry_EditState;
  Fill(std::vector<std::string>{""});
  Cursor(1, 1);
  MacroExecute_Editor(0);
  int played = 0;
  for (int i = 0; i < 600 && TraceState_EditState == 1; ++i) {
    kind = 0;
    InputKey_EditDisplay(kind, character, modifiers);
    if (kind != 0) ++played;
    ProcessCommand_Editor(kind, character, modifiers);
  }
  EXPECT_EQ(played, 512);
  EXPECT_EQ(TraceState_EditState, 0);
}

// Runs the key reader and the interpreter until the macro stops (at most n
// events).
int PlayUntilIdle(int n) {
  int events = 0;
  for (; events < n && TraceState_EditState == 1; ++events) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    InputKey_EditDisplay(kind, character, modifiers);
    ProcessCommand_Editor(kind, character, modifiers);
  }
  return events;
}

TEST_F(EditorTest, AMacroRunWithCountZeroStopsWhenAFindFailsOrOnEscape) {
  // The macro: find "cat" (keypad /), type "s"; GOLD S ends each run.
  const EditTraceEvent macro[] = {{0, NumericDivide_KeyKind, 0},
                                  {0, Character_KeyKind, 's'},
                                  {0, Clear_KeyKind, 0},
                                  {0, Character_KeyKind, 'S'}};
  auto learn = [&] {
    for (int i = 0; i < 4; ++i) TraceData_EditState[i] = macro[i];
    TraceLimit_EditState = 4;
  };
  Fill(std::vector<std::string>{"cat cat", "cat"});
  NewDisplay_EditDisplay();
  Assign_Strings(SearchString_EditState, "cat");
  learn();
  MacroExecute_Editor(0);
  PlayUntilIdle(1000);
  EXPECT_EQ(TraceState_EditState, 0);
  EXPECT_EQ(Text(), (std::vector<std::string>{"cat scat", "scat"}));
  EXPECT_EQ(Message(), "Search string not found");

  // A find that never fails: Escape typed while it plays stops it between
  // two runs; the keys typed besides stay for later.
  Fill(std::vector<std::string>{"x"});
  Assign_Strings(SearchString_EditState, "x");
  const EditTraceEvent loop[] = {{0, Character_KeyKind, 'y'},
                                 {0, CursorLeft_KeyKind, 0},
                                 {0, Clear_KeyKind, 0},
                                 {0, Character_KeyKind, 'S'}};
  for (int i = 0; i < 4; ++i) TraceData_EditState[i] = loop[i];
  TraceLimit_EditState = 4;
  Cursor(1, 1);
  MacroExecute_Editor(0);
  PlayUntilIdle(40);
  EXPECT_EQ(TraceState_EditState, 1);
  Key('q');
  Key(27, 0x35);
  const int events = PlayUntilIdle(40);
  EXPECT_EQ(TraceState_EditState, 0);
  EXPECT_LE(events, 4);
  // The q is still there for the terminal.
  uint8_t kind = 0, character = 0, modifiers = 0;
  for (int i = 0; i < 8 && kind == 0; ++i) NextEvent_ANSITerm(editTerm, kind, character, modifiers);
  EXPECT_EQ(kind, Character_KeyKind);
  EXPECT_EQ(character, 'q');
  Flush_ANSITerm();
}

int startupCalls = 0;
bool CountingStartup() {
  ++startupCalls;
  return true;
}

TEST_F(EditorTest, TheShellRunsTheProgramInsideTheEditorsHook) {
  EXPECT_EQ(EditShell_Shell, &EditShell_Editor);
  Gold();
  Digits("7");
  SetClipboardText_PBackend("from the clipboard");
  startupCalls = 0;
  StartupProc_Shell = CountingStartup;
  EditShell_Editor();
  EXPECT_EQ(startupCalls, 1);
  EXPECT_FALSE(IsGold_Editor());
  EXPECT_EQ(Text(Lookup_Buffer("Edit.Paste")), std::vector<std::string>{"from the clipboard"});
}

TEST_F(EditorTest, InitializeSetsTheEditorsStartState) {
  TabInterval_EditState = 8;
  FixHorizontalTab_EditState = true;
  TraceLimit_EditState = 5;
  Assign_Strings(SearchString_EditState, "old");
  Assign_Strings(DeletedLine_EditState, "gone");
  Initialize_Editor();
  EXPECT_EQ(Console_EditState, RootTerminal_Shell);
  EXPECT_EQ(Window_EditState, RootWindow_Shell);
  EXPECT_EQ(ListConsole_EditState, nullptr);
  EXPECT_EQ(EditBuffer_EditState, nullptr);
  EXPECT_EQ(TabInterval_EditState, 3);
  EXPECT_FALSE(FixHorizontalTab_EditState);
  EXPECT_EQ(WindowBandSize_EditState, 1);
  EXPECT_EQ(TraceLimit_EditState, 0);
  EXPECT_STREQ(SearchString_EditState, "");
  EXPECT_STREQ(DeletedLine_EditState, "");
  EXPECT_EQ(UndoMode_EditUndo, 0);
}

}  // namespace
