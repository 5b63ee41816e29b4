// The text editor on a headless screen: an editor window of exactly 20
// text rows and 80 columns (Courier 12, so messages go to the strip along
// the bottom edge) whose terminal is the editor's console, and the text
// buffer "EditTest" as the edit buffer with a band of one line.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BufferText.h"
#include "core/Shell.h"
#include "platform/PBackend.h"
#include "text/EditDisplay.h"
#include "text/EditKeys.h"
#include "text/EditUndo.h"
#include "text/EditUtility.h"
#include "text/LineEditor.h"
#include "window/TerminalFixture.h"

class EditorFixture : public TerminalFixture {
 protected:
  static constexpr int32_t kRows = 20;
  static constexpr int32_t kColumns = 80;

  void SetUp() override {
    TerminalFixture::SetUp();
    InitModule_EditKeys();
    Initialize_EditUtility();
    Initialize_EditUndo();
    EditorKeySource_LineEditor = InputKey_EditDisplay;
    SetUndoText_EditUndo = RecordUndoText;
    undoTexts().clear();
    SetClipboardText_PBackend("");
    // A window whose terminal has exactly kRows x kColumns cells.
    const int32_t lh = term->LineHeight, cw = term->ColumnWidth;
    const int32_t height = 3 + kRows * lh + lh / 2 + kScrollBarWidth_ANSITerm;
    const int32_t width = 5 + 2 + kScrollBarWidth_ANSITerm + 1 + kColumns * cw + cw / 2;
    editWindow = MakeWindow(40, 20, int16_t(40 + height), int16_t(20 + width), "Edit");
    ASSERT_NE(editWindow, nullptr);
    editTerm = MakeTerminal(editWindow);
    ASSERT_NE(editTerm, nullptr);
    buffer = Create_Buffer("EditTest", TextLines_Buffer);
    ASSERT_NE(buffer, nullptr);
    // The editor window stands for the shell's console window.
    RootWindow_Shell = editWindow;
    RootTerminal_Shell = editTerm;
    UseConsole(editTerm, editWindow, buffer);
    ASSERT_EQ(WindowHeight_EditState, kRows);
    ASSERT_EQ(WindowWidth_EditState, kColumns);
    Settle();
  }

  void TearDown() override {
    for (const char* name : {"EditTest", "Other", "Edit.Paste", "Edit.Undo1", "Edit.Undo2", "Named"}) {
      BufferHandle b = Lookup_Buffer(StrIn::C(name));
      if (b) Delete_Buffer(b);
    }
    EditBuffer_EditState = nullptr;
    SelectActive_EditState = false;
    MessageActive_EditState = false;
    ShowLineNumbers_EditState = false;
    TraceState_EditState = 0;
    TraceEntry_EditState = 0;
    TraceLimit_EditState = 0;
    SearchString_EditState[0] = 0;
    DoSearchLine_EditState = false;
    Forward_EditState = true;
    FirstColumn_EditState = 0;
    SetUndoText_EditUndo = nullptr;
    SetCursor_EditDisplay = nullptr;
    UndoOwner_EditUndo = nullptr;
    UndoMode_EditUndo = 0;
    SetClipboardText_PBackend("");
    RootWindow_Shell = nullptr;
    RootTerminal_Shell = nullptr;
    List_Shell = nullptr;
    TerminalFixture::TearDown();
  }

  // The terminal t of window w shows buffer b from line 1.
  void UseConsole(Terminal* t, GraphicsWindow* w, BufferHandle b) {
    Console_EditState = t;
    Window_EditState = w;
    EditBuffer_EditState = b;
    CursorLine_EditState = CursorColumn_EditState = DesiredColumn_EditState = 1;
    SelectActive_EditState = false;
    SelectLine_EditState = SelectColumn_EditState = 1;
    FirstLine_EditState = 1;
    FirstColumn_EditState = 0;
    WindowBandSize_EditState = 1;
    Forward_EditState = true;
    MessageActive_EditState = false;
    SetSize_ANSITerm(t);
    WindowBandSize_EditState = 1;
  }

  // Lines "line 1" .. "line n" (or the given texts) as the buffer's text.
  void Fill(int32_t n) {
    Remove_BufferText(buffer, 1, RecordCount_BufferText(buffer));
    for (int32_t i = 1; i <= n; ++i) Append_BufferText(buffer, StrIn::C(("line " + std::to_string(i)).c_str()));
  }
  void Fill(const std::vector<std::string>& lines) { FillBuffer(buffer, lines); }
  static void FillBuffer(BufferHandle b, const std::vector<std::string>& lines) {
    Remove_BufferText(b, 1, RecordCount_BufferText(b));
    for (const std::string& s : lines) Append_BufferText(b, StrIn::C(s.c_str()));
  }
  static std::vector<std::string> Text(BufferHandle b) {
    std::vector<std::string> lines;
    char text[300];
    for (int32_t i = 1; i <= RecordCount_BufferText(b); ++i) {
      Get_BufferText(b, i, text);
      lines.emplace_back(text);
    }
    return lines;
  }
  std::vector<std::string> Text() const { return Text(buffer); }

  void Cursor(int32_t line, int32_t column) {
    CursorLine_EditState = line;
    CursorColumn_EditState = column;
    DesiredColumn_EditState = column;
  }
  void Select(int32_t anchorLine, int32_t anchorColumn, int32_t line, int32_t column) {
    SelectLine_EditState = anchorLine;
    SelectColumn_EditState = anchorColumn;
    SelectActive_EditState = true;
    Cursor(line, column);
  }

  // Typing as the keypad commands do it: a typing step for undo, then the
  // text into the line (a "\n" is a line break).
  void Type(const std::string& text) {
    Store_EditUndo(1);
    int32_t l = 0, c = 0;
    for (char ch : text) {
      if (ch == '\n') InsertLine_EditUtility(1, "", l, c);
      else InsertString_EditUtility(1, StrIn(&ch, 0), l, c);
      Insert_EditDisplay(l, c);
    }
  }

  // Pixels of the text rows of the editor window.
  std::vector<uint32_t> Screen() const {
    std::vector<uint32_t> px;
    PRect r = MakeRect_PTypes(editTerm->TextLeft - 1, editTerm->TextTop, editTerm->TextRight,
                              editTerm->TextTop + kRows * editTerm->LineHeight);
    ReadPixels_PDraw(Port(editTerm), r, px);
    return px;
  }
  // The screen after an incremental update must equal a full redraw.
  void ExpectSameAsFullRedraw(const char* what) {
    std::vector<uint32_t> shown = Screen();
    NewDisplay_EditDisplay();
    EXPECT_TRUE(shown == Screen()) << what;
  }
  // Text operations logged while f runs.
  template <class F>
  std::vector<std::string> DrawnTexts(F f) {
    SetLogging_PDraw(true);
    ClearLog_PDraw();
    f();
    std::vector<std::string> texts = LoggedTexts_PDraw();
    SetLogging_PDraw(false);
    return texts;
  }

  static void RecordUndoText(StrIn text) { undoTexts().push_back(std::string(text.s, size_t(Length_Strings(text)))); }
  static std::vector<std::string>& undoTexts() {
    static std::vector<std::string> texts;
    return texts;
  }
  std::string UndoText() const { return undoTexts().empty() ? "Can't Undo" : undoTexts().back(); }

  // One key press for the editor's prompts and key reader.
  static void Key(uint8_t character, uint8_t code = 0x0F) { PostKey_PEvents(character, code); }
  static void Keys(const std::string& s) {
    for (char c : s) Key(uint8_t(c));
  }
  static void Return() { Key(13, 0x24); }

  GraphicsWindow* editWindow = nullptr;
  Terminal* editTerm = nullptr;
  BufferHandle buffer = nullptr;
};
