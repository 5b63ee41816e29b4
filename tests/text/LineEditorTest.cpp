#include "text/LineEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BufferText.h"
#include "platform/PBackend.h"
#include "window/ScrapUtil.h"
#include "window/TerminalFixture.h"

namespace {

// One key press: the character and the virtual key code.
struct K {
  uint8_t character;
  uint8_t code;
  uint16_t modifiers = 0;
};
constexpr uint8_t kPlainKey = 0x0F;  // a letter key: the character passes as it is
constexpr K kReturn{13, 0x24};
constexpr K kTab{9, 0x30};
constexpr K kEscape{27, 0x35};
constexpr K kLeft{28, 0x7B};
constexpr K kRight{29, 0x7C};
constexpr K kUp{30, 0x7E};
constexpr K kDown{31, 0x7D};
constexpr K kBackspace{8, 0x33};
constexpr K kForwardDelete{0x7F, 0x75};
constexpr K kF1{0x10, 0x7A};
constexpr K kPadEnter{3, 0x4C};
constexpr K kPad5{'5', 0x57};
K Ctrl(char letter) { return K{uint8_t(letter - '@'), kPlainKey}; }
constexpr K kCommandA{'a', 0x00, CmdKey_PEvents};

std::vector<K> Typed(const std::string& s) {
  std::vector<K> keys;
  for (char c : s) keys.push_back(K{uint8_t(c), kPlainKey});
  return keys;
}
std::vector<K> operator+(std::vector<K> a, const std::vector<K>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<K> operator+(std::vector<K> a, K b) {
  a.push_back(b);
  return a;
}

void Post(const std::vector<K>& keys) {
  for (K k : keys) PostKey_PEvents(k.character, k.code, k.modifiers);
}

// A filter that turns '^', '%' and '&' into the Edit menu's Paste, Cut and
// Copy (as the menu would while the edit runs) and consumes the key.
void MenuFilter(uint8_t& kind, uint8_t& character, uint8_t&) {
  if (kind != Character_KeyKind) return;
  if (character == '^') DoPaste_LineEditor();
  else if (character == '%') DoCut_LineEditor();
  else if (character == '&') DoCopy_LineEditor();
  else if (character == '@') DoSelectAll_LineEditor();
  else return;
  kind = Consumed_KeyKind;
}

// Scripted keys for the editor's prompts.
std::vector<std::vector<uint8_t>> promptKeys;  // kind, character; a third entry 1 asks for Paste first
size_t promptNext = 0;
void PromptSource(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  modifiers = 0;
  if (promptNext >= promptKeys.size()) {
    kind = Character_KeyKind;
    character = 13;
    return;
  }
  const std::vector<uint8_t>& k = promptKeys[promptNext++];
  if (k.size() > 2 && k[2] == 1) DoPaste_LineEditor();
  kind = k[0];
  character = k[1];
}

class LineEditorTest : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    InitModule_LineEditor();
    wide = MakeWindow(60, 10, 360, 1010, "Wide");
    ASSERT_NE(wide, nullptr);
    console = MakeTerminal(wide);
    ASSERT_NE(console, nullptr);
    field = CreateWindowInt_Graphics(wide, 20, 20, 420, 70);
    ASSERT_NE(field, nullptr);
    SetScaling_Graphics(field, 0, 0, 400, 50);
    Settle();
    Console_EditState = console;
    Inserting_LineEditor = true;
    DisplayLength_LineEditor = 79;
    FilterProc_LineEditor = DummyFilter_LineEditor;
    EditorKeySource_LineEditor = nullptr;
    promptKeys.clear();
    promptNext = 0;
    SetClipboardText_PBackend("old");
  }
  void TearDown() override {
    Inserting_LineEditor = true;
    FilterProc_LineEditor = DummyFilter_LineEditor;
    EditorKeySource_LineEditor = nullptr;
    SetClipboardText_PBackend("");
    TerminalFixture::TearDown();
  }

  PRect FieldClip() const { return MakeRect_PTypes(field->left, field->top, field->right, field->bottom); }

  // A dialog-style edit of start with the keys; returns the text.
  std::string EditField(const std::string& start, const std::vector<K>& keys, int32_t maxChars = 40,
                        double width = 300) {
    Post(keys);
    char buffer[160];
    Assign_Strings(buffer, StrIn::C(start.c_str()));
    ReadClearGraphicsString_LineEditor(field, 10, 20, width, buffer, maxChars, FieldClip());
    return buffer;
  }

  // Characters of row 1 of the console as drawn (from the drawing log),
  // from column 1 on.
  std::string ConsoleRow(int32_t columns) const {
    std::string row(size_t(columns), '?');
    for (const PDrawOp& op : Log_PDraw()) {
      if (op.kind != "Text") continue;
      int32_t col = (op.from.h - console->TextLeft) / console->ColumnWidth;
      for (size_t i = 0; i < op.text.size(); ++i) {
        if (col + int32_t(i) >= 0 && col + int32_t(i) < columns) row[size_t(col) + i] = op.text[i];
      }
    }
    return row;
  }

  GraphicsWindow* wide = nullptr;
  Terminal* console = nullptr;
  GraphicsWindow* field = nullptr;
};

TEST_F(LineEditorTest, SelectAllAndCursorKeys) {
  struct Case {
    const char* what;
    std::vector<K> keys;
    std::string result;
  } cases[] = {
      {"a letter replaces the selected text", Typed("a") + kReturn, "a"},
      {"backspace empties the selected text", std::vector<K>{kBackspace, kReturn}, ""},
      {"forward delete empties it too", std::vector<K>{kForwardDelete, kReturn}, ""},
      {"cursor left goes to the start", std::vector<K>{kLeft} + Typed("x") + kReturn, "x12345"},
      {"cursor right appends", std::vector<K>{kRight} + Typed("x") + kReturn, "12345x"},
      {"a control character leaves select-all", std::vector<K>{Ctrl('D')} + Typed("x") + kReturn, "1234x5"},
      {"escape deletes before the caret and goes on", std::vector<K>{kRight, kLeft, kLeft, kEscape} + Typed("y") + kReturn,
       "y45"},
      {"control-U as escape", std::vector<K>{kRight, kLeft, Ctrl('U'), kReturn}, "5"},
      {"control-Z brings the start back", Typed("abc") + Ctrl('Z') + kReturn, "12345"},
      {"control-H and control-E go to start and end",
       std::vector<K>{Ctrl('H')} + Typed("<") + Ctrl('E') + Typed(">") + kReturn, "<12345>"},
      {"control-F steps right", std::vector<K>{Ctrl('H'), Ctrl('F'), Ctrl('F')} + Typed("-") + kReturn, "12-345"},
      {"backspace and delete in cursor mode",
       std::vector<K>{kRight, kLeft, kLeft, kBackspace, kForwardDelete, kReturn}, "125"},
      {"tab ends like return", Typed("t") + kTab, "t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditField("12345", c.keys), c.result) << c.what;
    EXPECT_FALSE(Editting_LineEditor);
  }
}

// Command-A (Ctrl+A on a PC keyboard) and the Edit menu's Select All select
// the whole text and the edit goes on: what is typed next replaces it, an
// arrow key keeps it.
TEST_F(LineEditorTest, SelectAllKeepsTheEditGoing) {
  FilterProc_LineEditor = MenuFilter;
  struct Case {
    const char* what;
    std::vector<K> keys;
    std::string result;
  } cases[] = {
      {"command-A, then typing replaces the text", Typed("abc") + kCommandA + Typed("xy") + kReturn, "xy"},
      {"command-A, then right arrow keeps it", Typed("abc") + kCommandA + kRight + Typed("d") + kReturn, "abcd"},
      {"command-A, then left arrow keeps it", Typed("abc") + kCommandA + kLeft + Typed("d") + kReturn, "dabc"},
      {"command-A twice", Typed("abc") + kCommandA + kCommandA + Typed("z") + kReturn, "z"},
      {"the menu's Select All", std::vector<K>{kRight} + Typed("9@") + Typed("q") + kReturn, "q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditField("12345", c.keys), c.result) << c.what;
    EXPECT_EQ(LastKeyChar_LineEditor, 13) << c.what << ": the edit ended by Return";
    EXPECT_FALSE(Editting_LineEditor);
  }
  // Another command key still ends the edit and is pushed back.
  EXPECT_EQ(EditField("12345", Typed("ab") + K{'k', 0x28, CmdKey_PEvents}), "ab");
  EXPECT_EQ(LastKeyCode_LineEditor, MenuBar_KeyKind);
  Event e = Read(console);
  EXPECT_TRUE(e.got);
  EXPECT_EQ(e.kind, MenuBar_KeyKind);
}

// A very long clipboard line is cut to what the field holds; nothing hangs.
TEST_F(LineEditorTest, AHugePasteIsCutToTheFieldsCapacity) {
  FilterProc_LineEditor = MenuFilter;
  SetClipboardText_PBackend(std::string(10000, '7'));
  EXPECT_EQ(EditField("", Typed("^") + kReturn), std::string(159, '7'));
  EXPECT_EQ(EditField("12", std::vector<K>{kRight} + Typed("^") + kReturn), "12" + std::string(157, '7'));
  char small[8] = "";
  PostKey_PEvents('^', kPlainKey);
  PostKey_PEvents(13, 0x24);
  ReadClearGraphicsString_LineEditor(field, 10, 20, 300, small, 40, FieldClip());
  EXPECT_EQ(std::string(small), std::string(7, '7'));
}

TEST_F(LineEditorTest, WordDeletionTakesTheWordBeforeTheCaret) {
  EXPECT_EQ(EditField("one two  ", std::vector<K>{kRight, Ctrl('J'), kReturn}), "one ");
  EXPECT_EQ(EditField("   ", std::vector<K>{kRight, Ctrl('J'), kReturn}), "");
  EXPECT_EQ(EditField("ab cd", std::vector<K>{kRight, kLeft, Ctrl('J'), kReturn}), "ab d");
}

TEST_F(LineEditorTest, MaximumLengthBeepsInInsertModeAndOverwriteReplaces) {
  uint32_t beeps = SysBeepCount();
  EXPECT_EQ(EditField("12345", std::vector<K>{kRight} + Typed("6") + kReturn, 5), "12345");
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  // Overwrite: the caret on the third character, the typed one replaces it.
  EXPECT_EQ(EditField("12345", std::vector<K>{Ctrl('A'), kLeft, kLeft, kLeft} + Typed("xy") + kReturn, 5), "12xy5");
  EXPECT_FALSE(Inserting_LineEditor);  // kept across edits
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  // Overwrite at the end appends while there is room.
  EXPECT_EQ(EditField("12", std::vector<K>{kRight} + Typed("3") + kReturn, 5), "123");
}

TEST_F(LineEditorTest, TheCallersCapacityLimitsTheText) {
  Post(Typed("abcdefgh") + kReturn);
  char small[5] = "";
  ReadClearGraphicsString_LineEditor(field, 10, 20, 300, small, 100, FieldClip());
  EXPECT_STREQ(small, "abcd");
  // A paste may exceed the maximum; the result still ends in a NUL.
  SetClipboardText_PBackend("wxyz");
  FilterProc_LineEditor = MenuFilter;
  Post(Typed("^") + kReturn);
  char four[4] = "abc";
  ReadClearGraphicsString_LineEditor(field, 10, 20, 300, four, 100, FieldClip());
  EXPECT_EQ(std::string(four, 3), "wxy");
  EXPECT_EQ(four[3], 0);
}

TEST_F(LineEditorTest, EndingKeysAndWhatTheCallerReceivesNext) {
  struct Case {
    K key;
    uint8_t kind;
    bool pushedBack;
  } cases[] = {
      {kReturn, Character_KeyKind, false},
      {kTab, Character_KeyKind, false},
      {kPadEnter, Enter_KeyKind, false},
      {kF1, F1_KeyKind, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditField("abc", Typed("d") + c.key), "d");
    EXPECT_EQ(LastKeyCode_LineEditor, c.kind);
    Event e = Read(console);
    EXPECT_EQ(e.got, c.pushedBack) << int(c.kind);
    if (c.pushedBack) {
      EXPECT_EQ(e.kind, c.kind);
    }
  }
}

TEST_F(LineEditorTest, TheFilterSeesEveryEventAndMayConsumeIt) {
  FilterProc_LineEditor = [](uint8_t& kind, uint8_t& character, uint8_t&) {
    if (kind == Character_KeyKind && character == 'z') kind = Consumed_KeyKind;
  };
  EXPECT_EQ(EditField("", Typed("azb") + kReturn), "ab");
}

TEST_F(LineEditorTest, HistoryRingRecallsFinishedLines) {
  EditField("", Typed("first") + kReturn);
  EditField("", Typed("second") + kReturn);
  EXPECT_EQ(EditField("now", std::vector<K>{kUp, kReturn}), "second");
  EXPECT_EQ(EditField("now", std::vector<K>{kUp, kUp, kReturn}), "first");
  // Ten steps in one direction come back to the starting text.
  std::vector<K> ten(10, kUp);
  EXPECT_EQ(EditField("start", ten + kReturn), "start");
  std::vector<K> tenDown(10, kDown);
  EXPECT_EQ(EditField("again", tenDown + kReturn), "again");
}

TEST_F(LineEditorTest, ClipboardRequestsReplaceTheNextEvent) {
  FilterProc_LineEditor = MenuFilter;
  // Copy in cursor mode does nothing.
  EXPECT_EQ(EditField("12345", std::vector<K>{kRight} + Typed("&") + kReturn), "12345");
  EXPECT_EQ(GetClipboardText_PBackend(), "old");
  // Copy in select-all mode publishes the text and starts cursor mode.
  EXPECT_EQ(EditField("12345", Typed("&a") + kReturn), "12345a");
  EXPECT_EQ(GetClipboardText_PBackend(), "12345");
  // Cut empties the field.
  EXPECT_EQ(EditField("cut me", Typed("%") + kReturn), "");
  EXPECT_EQ(GetClipboardText_PBackend(), "cut me");
  // Paste takes the first clipboard line: in select-all mode it replaces,
  // in cursor mode it is inserted at the caret.
  SetClipboardText_PBackend("ins\rsecond");
  EXPECT_EQ(EditField("12345", Typed("^") + kReturn), "ins");
  EXPECT_EQ(EditField("12345", std::vector<K>{kRight, kLeft, kLeft} + Typed("^!") + kReturn), "123ins!45");
  // A paste is not held to the maximum length.
  EXPECT_EQ(EditField("12", std::vector<K>{kRight} + Typed("^") + kReturn, 3), "12ins");
  // Without clipboard text a paste does nothing.
  SetClipboardText_PBackend("");
  EXPECT_EQ(EditField("keep", std::vector<K>{kRight} + Typed("^") + kReturn), "keep");
}

TEST_F(LineEditorTest, APendingRequestIsDroppedWhenTheEditEnds) {
  SetClipboardText_PBackend("pasted");
  EditorKeySource_LineEditor = PromptSource;
  promptKeys = {{Mouse_KeyKind, 0, 1}};  // Paste chosen, then a click ends the prompt
  char prompt[40] = "abc";
  ReadEditorString_LineEditor(prompt);
  EXPECT_STREQ(prompt, "abc");
  // The next edit types normally; no paste takes its first key.
  EXPECT_EQ(EditField("old", Typed("k") + kReturn), "k");
}

TEST_F(LineEditorTest, EditorPromptBackspaceDeletesOneCharacterAndClicksLeaveTheText) {
  EditorKeySource_LineEditor = PromptSource;
  promptKeys = {{Backspace_KeyKind, 0}, {Character_KeyKind, 13}};
  char prompt[40] = "abc";
  ReadEditorString_LineEditor(prompt);
  EXPECT_STREQ(prompt, "ab");
  promptNext = 0;
  promptKeys = {{Character_KeyKind, 'x'}, {WindowClose_KeyKind, 0}};
  Assign_Strings(prompt, "abc");
  ReadEditorString_LineEditor(prompt);
  EXPECT_STREQ(prompt, "abc");
  EXPECT_EQ(LastKeyCode_LineEditor, WindowClose_KeyKind);
}

TEST_F(LineEditorTest, TerminalFieldShowsTheLastCharacterInItsLastColumn) {
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(char('A' + i % 26));
  CUP_ANSITerm(console, 1, 1);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  Post(std::vector<K>{kLeft, kLeft, kReturn});  // moves inside the overflow change nothing
  char buffer[160];
  Assign_Strings(buffer, StrIn::C(text.c_str()));
  ReadString_LineEditor(buffer);
  EXPECT_EQ(std::string(buffer), text);
  std::string row = ConsoleRow(80);
  EXPECT_EQ(row.substr(0, 78), text.substr(0, 78));
  EXPECT_EQ(row[78], text[99]);
  EXPECT_EQ(row[79], '?');  // nothing written beyond the field
  EXPECT_EQ(console->Column, 78);
  size_t drawn = 0;
  for (const std::string& t : LoggedTexts_PDraw()) drawn += t.size();
  EXPECT_EQ(drawn, 79u);
}

TEST_F(LineEditorTest, TerminalFieldRewritesWhatChangesAndBlanksVacatedColumns) {
  DisplayLength_LineEditor = 10;
  CUP_ANSITerm(console, 1, 1);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  // Insert in the middle, grow past the field, delete back below it.
  Post(std::vector<K>{kLeft, kLeft} + Typed("XY") + std::vector<K>{kRight, kRight} + Typed("12345") +
       std::vector<K>{Ctrl('H'), Ctrl('F'), Ctrl('F'), Ctrl('F'), Ctrl('U')} + kReturn);
  char buffer[40] = "hello";
  ReadString_LineEditor(buffer);
  EXPECT_STREQ(buffer, "XYlo12345");
  EXPECT_EQ(ConsoleRow(11).substr(0, 10), "XYlo12345 ");
  EXPECT_EQ(console->Column, 0);
}

TEST_F(LineEditorTest, ReadClearStringStartsInSelectAllMode) {
  Post(Typed("new") + kReturn);
  char buffer[40] = "old text";
  ReadClearString_LineEditor(buffer);
  EXPECT_STREQ(buffer, "new");
  Post(Typed("+") + kReturn);
  ReadString_LineEditor(buffer);  // cursor mode: appended
  EXPECT_STREQ(buffer, "new+");
}

TEST_F(LineEditorTest, MouseClicksPlaceTheCaretSelectAllOrEndTheEdit) {
  double wab = TextWidth_Graphics(field, "ab");
  double wc = TextWidth_Graphics(field, "c");
  int32_t h, v;
  // Right of the midpoint of "c": the caret goes after it.
  WindowToGlobal_Graphics(field, 10 + wab + 0.8 * wc, 22, h, v);
  PostClick_PEvents(PPoint{h, v});
  EXPECT_EQ(EditField("abcd", Typed("X") + kReturn), "abcXd");
  // Left of the midpoint: before it.
  WindowToGlobal_Graphics(field, 10 + wab + 0.2 * wc, 22, h, v);
  PostClick_PEvents(PPoint{h, v});
  EXPECT_EQ(EditField("abcd", Typed("X") + kReturn), "abXcd");
  // A second click within 3 pixels selects all again.
  PostClick_PEvents(PPoint{h, v});
  PostClick_PEvents(PPoint{h + 2, v - 3});
  EXPECT_EQ(EditField("abcd", Typed("X") + kReturn), "X");
  // A click outside the field ends the edit and reaches the caller.
  WindowToGlobal_Graphics(field, 380, 45, h, v);
  PostClick_PEvents(PPoint{h, v});
  EXPECT_EQ(EditField("abcd", Typed("Z")), "abcd");
  EXPECT_EQ(LastKeyCode_LineEditor, Mouse_KeyKind);
  Event e = Read(console);
  EXPECT_TRUE(e.got);
  EXPECT_EQ(e.kind, Mouse_KeyKind);
  EXPECT_EQ(Read(console).kind, Character_KeyKind);  // the typed key is still queued
}

TEST_F(LineEditorTest, AWideTextIsDrawnCutButNeverBelowThreeCharacters) {
  SetLogging_PDraw(true);
  double w4 = TextWidth_Graphics(field, "abcd");
  ClearLog_PDraw();
  EditField("abcdefgh", std::vector<K>{kLeft} + kReturn, 40, w4);
  std::vector<std::string> texts = LoggedTexts_PDraw();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "abch");  // cut, the caret's character shown last
  EXPECT_EQ(texts.back(), "abcd");   // caret at the start: plainly cut
  ClearLog_PDraw();
  EditField("abcdefgh", std::vector<K>{kReturn}, 40, 1.0);
  texts = LoggedTexts_PDraw();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "abh");
}

TEST_F(LineEditorTest, SelectedTextIsDrawnHighlighted) {
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  RGBColour back = field->backColour;
  EditField("sel", std::vector<K>{kRight, kReturn});
  std::vector<const PDrawOp*> drawn;
  for (const PDrawOp& op : Log_PDraw())
    if (op.text == "sel") drawn.push_back(&op);
  ASSERT_GE(drawn.size(), 2u);
  bool invert = ColorLessThanThreshold_Graphics(HiliteColor_Graphics) || GetBitplanes_Graphics(field) < 2;
  const PDrawOp& first = *drawn.front();
  if (invert) {
    EXPECT_NE(first.mode, drawn.back()->mode);
  } else {
    EXPECT_EQ(first.back.red, HiliteColor_Graphics.red);
    EXPECT_EQ(first.back.blue, HiliteColor_Graphics.blue);
  }
  EXPECT_EQ(drawn.back()->back.red, 0xFFFF);  // cursor mode: plain
  EXPECT_EQ(field->backColour.red, back.red);  // the window's colours afterwards
  EXPECT_EQ(field->textMode, 0);
}

TEST_F(LineEditorTest, DialogEditUsesTheDialogsTerminalAndNumericKeypad) {
  Terminal* dialogTerm = MakeTerminal(field);
  ASSERT_NE(dialogTerm, nullptr);
  Settle();
  char text[160] = "1.5";
  static int filterCalls;
  filterCalls = 0;
  LineEditRequest r{};
  r.terminal = dialogTerm;
  r.window = field;
  r.x = field->left + 4;
  r.baseline = field->top + 30;
  r.width = 200;
  r.text = text;
  r.high = 159;
  r.maxChars = 10;
  r.rect = DialogRect{int16_t(field->top), int16_t(field->left), int16_t(field->bottom), int16_t(field->right)};
  r.font = 22;
  r.size = 12;
  r.filter = [](uint8_t&, uint8_t&, uint8_t&) { ++filterCalls; };
  ASSERT_NE(TextLayer_ModDialogTools.lineEdit, nullptr);
  Post(std::vector<K>{kPad5, kPadEnter});
  uint8_t endKind = 0, endChar = 0;
  TextLayer_ModDialogTools.lineEdit(r, endKind, endChar);
  EXPECT_STREQ(text, "5");
  EXPECT_EQ(endKind, Character_KeyKind);  // keypad enter types a Return in numeric mode
  EXPECT_EQ(endChar, 13);
  EXPECT_GE(filterCalls, 2);
  EXPECT_EQ(Console_EditState, console);
  EXPECT_TRUE(dialogTerm->KeypadApplication);
  EXPECT_EQ(FilterProc_LineEditor, &DummyFilter_LineEditor);
}

TEST_F(LineEditorTest, WithoutAConsoleTheEditEndsAtOnce) {
  Console_EditState = nullptr;
  char buffer[20] = "same";
  ReadClearGraphicsString_LineEditor(field, 10, 20, 300, buffer, 10, FieldClip());
  ReadString_LineEditor(buffer);
  EXPECT_STREQ(buffer, "same");
  EXPECT_EQ(LastKeyCode_LineEditor, 0);
  EXPECT_FALSE(Editting_LineEditor);
}

}  // namespace
