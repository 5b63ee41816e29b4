#include "text/EditKeys.h"

#include <algorithm>
#include <string>

#include "core/BufferText.h"
#include "core/Encode.h"
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModWindow.h"
#include "dialogs/Mouse.h"
#include "dialogs/ScrollBars.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "text/ANSITerm.h"
#include "text/EditDisplay.h"
#include "text/EditState.h"
#include "text/EditUndo.h"
#include "text/EditUtility.h"
#include "text/ScrapUtil.h"

namespace {

bool initialized = false;

constexpr char kPaste[] = "Edit.Paste";
constexpr int32_t kLine = kLineCapacity_EditState;

int32_t LineCount() { return RecordCount_BufferText(EditBuffer_EditState); }

bool SelectionEmpty() {
  return SelectLine_EditState == CursorLine_EditState && SelectColumn_EditState == CursorColumn_EditState;
}

// The selected text leaves the buffer; the cursor ends at its start.
void DeleteSelectedText() { Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState); }

// The buffer read in count times, each time after the maximum-line rule;
// the display rebuilt when lines were dropped.
void ReadIn(BufferHandle source, int32_t count) {
  bool dropped = false;
  for (int32_t i = 0; i < count; ++i) {
    if (MakeRoom_EditKeys(RecordCount_BufferText(source))) dropped = true;
    BufferRead_EditUtility(source);
  }
  if (dropped) {
    NewDisplay_EditDisplay();
  } else {
    InsertionPoint_EditDisplay();
    Update_ScrollBars(Console_EditState);
  }
}

void PasteCount(int32_t count) { ReadIn(GetPasteBuffer_ScrapUtil(), count); }

// Asks for a buffer name on the message line. FALSE when the input ended
// with a mouse or window event, was not ended with RETURN or Enter
// (message), or the name is empty.
bool AskName(StrIn prompt, char (&name)[256]) {
  name[0] = 0;
  uint8_t kind = 0, character = 0, modifiers = 0;
  if (!InquireText_EditDisplay(prompt, name, kind, character, modifiers)) return false;
  bool returnKey = kind == Character_KeyKind && character == 13;
  if (!returnKey && kind != Enter_KeyKind) {
    Message_EditDisplay("Name must be terminated with RETURN or ENTER");
    return false;
  }
  return name[0] != 0;
}

void MessageWithName(const char* text, const char* name) {
  char message[256];
  Assign_Strings(message, StrIn::C(text));
  Concat_Strings(message, StrIn::C(name));
  Message_EditDisplay(message);
}

// ---- help ---------------------------------------------------------------------------------
constexpr int32_t kHelpLines = 21;
const char* const kHelpKeys[kHelpLines] = {
    "Editor Key Assignments:",
    "",
    "Control/H  Beginning of line",
    "Control/J  Delete previous word",
    "Control/U  Delete to beginning of line",
    "Control/W  Rewrite screen",
    "",
    "GOLD C     Clear paste buffer",
    "GOLD D     Delete buffer",
    "GOLD E     Set edit buffer",
    "GOLD F     Find",
    "GOLD L     Learn macro",
    "GOLD M     toggle: one / Multi windows",
    "GOLD R     Read from a buffer",
    "GOLD S     Stop learning macro",
    "GOLD T     Toggle: fix / align TAB",
    "GOLD W     Write to a buffer",
    "GOLD X     Execute macro",
    "F1         Paste line",
    "F2         Cut line",
    "F3         Copy line",
};
const char* const kHelpKeypad[kHelpLines] = {
    "+--------+--------+--------+--------+", "|        |  help  | fndnxt |  del l |",
    "|  gold  |        |        |        |", "|        | FndSel |  FIND  |  UND L |",
    "+--------+--------+--------+--------+", "|  back  | section| append |  del w |",
    "|        |        |        |        |", "| no gold|  ----  | REPLACE|  UND W |",
    "+--------+--------+--------+--------+", "| advance| backup |   cut  |  del c |",
    "|        |        |        |        |", "| BOTTOM |   TOP  |  PASTE |  UND C |",
    "+--------+--------+--------+--------+", "|  word  |   eol  |  char  |  enter |",
    "|        |        |        |        |", "|CHNGCASE| DEL EOL| SPECINS|        |",
    "+-----------------+--------+        +", "|      line       | select |        |",
    "|                 |        |        |", "|    OPEN LINE    |  RESET |  SUBS  |",
    "+-----------------+--------+--------+",
};
constexpr int32_t kMouseLines = 6;
const char* const kHelpMouse[kMouseLines] = {
    "Mouse:     single  click   position cursor and remove text selection",
    "           double  click   select word",
    "           triple  click   select line",
    "           shift + click   expand text selection",
    "           drag            expand text selection",
    "           click or drag   in first or last line will scroll screen up or down.",
};
constexpr int32_t kTabRow = 16;  // the "GOLD T" line

void WriteBold(Terminal* t, const char* text) {
  uint8_t face = t->Face;
  t->Face = Bold_PDraw;
  Write_ANSITerm(t, StrIn::C(text));
  Update_ANSITerm(t);
  t->Face = face;
}

void DrawHelp(Terminal* t) {
  int32_t rows = 0, columns = 0;
  GetSize_ANSITerm(t, rows, columns);
  SGR_ANSITerm(t, 0);
  EDc_ANSITerm(t);
  int32_t row = 1;
  for (int32_t i = 0; i < kHelpLines && row <= rows; ++i, ++row) {
    char line[96];
    std::string left(kHelpKeys[i]);
    left.resize(42, ' ');
    std::string text = left + kHelpKeypad[i];
    Assign_Strings(line, StrIn::C(text.c_str()));
    CUP_ANSITerm(t, row, 2);
    Write_ANSITerm(t, line);
  }
  if (row <= rows) {
    CUP_ANSITerm(t, row++, 2);
    Write_ANSITerm(t, "  ");
  }
  for (int32_t i = 0; i < kMouseLines && row <= rows; ++i, ++row) {
    CUP_ANSITerm(t, row, 2);
    Write_ANSITerm(t, StrIn::C(kHelpMouse[i]));
  }
  if (kTabRow <= rows) {
    if (FixHorizontalTab_EditState) {
      CUP_ANSITerm(t, kTabRow, 21);
      WriteBold(t, "FIX");
    } else {
      CUP_ANSITerm(t, kTabRow, 27);
      WriteBold(t, "ALIGN");
    }
  }
  StartMessage_ANSITerm(t);
  WriteBold(t, " Strike any key or click the mouse to continue... ");
  EndMessage_ANSITerm(t);
}

}  // namespace

void InitModule_EditKeys() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_BufferText();
  InitModule_Encode();
  InitModule_EditState();
  InitModule_ANSITerm();
  InitModule_ModWindow();
  InitModule_Mouse();
  InitModule_ScrollBars();
  InitModule_ScrapUtil();
  InitModule_EditDisplay();
  InitModule_EditUtility();
  InitModule_EditUndo();
}

// ---- shared services ----------------------------------------------------------------------------

void MoveUpOrDown_EditKeys(int32_t line) {
  const int32_t desired = DesiredColumn_EditState;
  int32_t column = std::min({desired, RecordLength_BufferText(EditBuffer_EditState, line) + 1,
                             FirstColumn_EditState + WindowWidth_EditState});
  MoveCursor_EditDisplay(line, column);
  DesiredColumn_EditState = desired;
}

bool MakeRoom_EditKeys(int32_t n) {
  BufferHandle b = EditBuffer_EditState;
  if (!b || n <= 0) return false;
  const int64_t lines = LineCount();
  if (lines + n < GetMaxRecords_BufferText(b)) return false;
  const int32_t removed = int32_t(std::min<int64_t>(n, lines));
  if (removed <= 0) return false;
  Remove_BufferText(b, 1, removed);
  auto follow = [removed](int32_t& line, int32_t& column) {
    if (line <= removed) {
      line = 1;
      column = 1;
    } else {
      line -= removed;
    }
  };
  follow(CursorLine_EditState, CursorColumn_EditState);
  follow(SelectLine_EditState, SelectColumn_EditState);
  FirstLine_EditState = std::max(1, FirstLine_EditState - removed);
  return true;
}

// ---- paste buffer and named buffers ----------------------------------------------------------------

void Cut_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return;
  }
  if (BufferHandle paste = Lookup_Buffer(kPaste)) Delete_Buffer(paste);
  Append_EditKeys(count);
}

void Append_EditKeys(int32_t) {
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select range");
    return;
  }
  ClearUndo_EditUndo();
  BufferHandle paste = Enter_Buffer(kPaste, TextLines_Buffer);
  if (!paste) return;
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  BufferWrite_EditUtility(paste, sl, sc, el, ec);
  PutPasteBuffer_ScrapUtil();
  SelectActive_EditState = false;
  DeleteSelectedText();
}

void Paste_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  PasteCount(count);
}

void Clear_EditKeys(int32_t) {
  Store_EditUndo(5);
  if (BufferHandle paste = Lookup_Buffer(kPaste)) Delete_Buffer(paste);
  PutPasteBuffer_ScrapUtil();
  ClearScrap_ScrapUtil();
  Message_EditDisplay("Paste buffer cleared.");
}

void CutToPaste_EditKeys(int32_t) {
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return;
  }
  Store_EditUndo(4);
  BufferHandle paste = Create_Buffer(kPaste, TextLines_Buffer);
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  if (paste) BufferWrite_EditUtility(paste, sl, sc, el, ec);
  DeleteSelectedText();
  PutPasteBuffer_ScrapUtil();
  SelectActive_EditState = false;
}

void CopyToPaste_EditKeys(int32_t) {
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return;
  }
  Store_EditUndo(3);
  BufferHandle paste = Create_Buffer(kPaste, TextLines_Buffer);
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  if (paste) BufferWrite_EditUtility(paste, sl, sc, el, ec);
  PutPasteBuffer_ScrapUtil();
}

void CutThenPaste_EditKeys(int32_t count) {
  Store_EditUndo(2);
  PasteCount(count);
}

void Undo_EditKeys(int32_t) { DoUndo_EditUndo(); }

void Read_EditKeys(int32_t count) {
  char name[256];
  if (!AskName("Read from buffer: ", name)) return;
  BufferHandle source = Lookup_Buffer(name);
  if (!source || GetOrganization_Buffer(source) != TextLines_Buffer) {
    MessageWithName("Could not open buffer: ", name);
    return;
  }
  Store_EditUndo(1);
  ReadIn(source, count);
}

void Write_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  if (!SelectActive_EditState || SelectionEmpty()) {
    Message_EditDisplay("No select range");
    return;
  }
  char name[256];
  if (!AskName("Write to buffer: ", name)) return;
  BufferHandle target = Enter_Buffer(name, TextLines_Buffer);
  if (!target) {
    MessageWithName("Could not create buffer: ", name);
    return;
  }
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  for (int32_t i = 0; i < count; ++i) BufferWrite_EditUtility(target, sl, sc, el, ec);
  SelectActive_EditState = false;
  NewDisplay_EditDisplay();
}

// ---- find and replace ---------------------------------------------------------------------------------

void Find_EditKeys(int32_t count) {
  char answer[256];
  Assign_Strings(answer, SearchString_EditState);
  uint8_t kind = 0, character = 0, modifiers = 0;
  if (!InquireText_EditDisplay("Find: ", answer, kind, character, modifiers)) return;
  Assign_Strings(SearchString_EditState, answer);
  if (SearchString_EditState[0] == 0) return;
  if (kind == Numeric0_KeyKind + 5) Forward_EditState = false;       // keypad 5: backward
  else if (kind == Numeric0_KeyKind + 4) Forward_EditState = true;   // keypad 4: forward
  FindNext_EditKeys(count);
}

void FindNext_EditKeys(int32_t count) {
  if (SearchString_EditState[0] == 0) {
    Message_EditDisplay("No search string");
  } else if (DoSearchLine_EditState) {
    int32_t line = 0;
    if (Integer_Encode(SearchString_EditState, line) == -1 && line > 0) {
      // Beyond the text the cursor stops at the last line.
      MoveCursor_EditDisplay(std::min(line, std::max(LineCount(), 1)), 1);
    } else {
      Message_EditDisplay("False line number");
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      if (!FindString_EditUtility(SearchString_EditState)) {
        Message_EditDisplay("Search string not found");
        if (TraceState_EditState == 1) TraceState_EditState = 0;
        break;
      }
    }
  }
  ClearUndo_EditUndo();
}

void FindSelection_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  if (!SelectActive_EditState || !EditBuffer_EditState) {
    Message_EditDisplay("No select active ");
    return;
  }
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  char line[kLine + 1];
  line[0] = 0;
  Get_BufferText(EditBuffer_EditState, sl, line);
  if (line[0] == 0) {
    SearchString_EditState[0] = 0;
    Message_EditDisplay("Selection is empty");
    return;
  }
  int32_t length = Length_Strings(line);
  int32_t from = std::clamp(sc, 1, length + 1);
  int32_t to = sl == el ? std::clamp(ec, from, length + 1) : length + 1;
  Substring_Strings(SearchString_EditState, line, from - 1, to - from);
  SearchString_EditState[std::min(to - from, kLine - 1)] = 0;
  SelectActive_EditState = false;
  Redraw_EditDisplay(sl, sc, el, ec);
  if (Forward_EditState) MoveCursor_EditDisplay(el, ec);
  else MoveCursor_EditDisplay(sl, sc);
  bool lineMode = DoSearchLine_EditState;
  DoSearchLine_EditState = false;
  FindNext_EditKeys(count);
  DoSearchLine_EditState = lineMode;
}

void Replace_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  if (SelectActive_EditState) {
    SelectActive_EditState = false;
    DeleteSelectedText();
    PasteCount(count);
    return;
  }
  const int32_t length = Length_Strings(SearchString_EditState);
  for (int32_t i = 0; i < count && AtString_EditUtility(SearchString_EditState); ++i) {
    Delete_EditDisplay(CursorLine_EditState, CursorColumn_EditState + length);
    PasteCount(1);
  }
}

void Substitute_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  if (!AtString_EditUtility(SearchString_EditState)) return;
  for (int32_t i = 0; i < count; ++i) {
    Replace_EditKeys(1);
    if (!AtString_EditUtility(SearchString_EditState) && !FindString_EditUtility(SearchString_EditState)) break;
  }
}

// ---- help -----------------------------------------------------------------------------------------------

void Help_EditKeys(int32_t) {
  CursorHide_ANSITerm(Console_EditState);
  MessageClear_EditDisplay();
  SaveEditState_EditUtility();

  WindowParameters p{-32768, -32768, 32767, 32767, 22, 10};
  ClipToActiveScreen_ModWindow(p);
  p.top = int16_t(p.top + 10);
  p.left = int16_t(p.left + 12);
  p.right = int16_t(std::min<int32_t>(p.right, p.left + 576));
  p.bottom = int16_t(std::min<int32_t>(p.bottom, p.top + 424));
  p.font = 22;
  p.size = 10;
  GraphicsWindow* window = Create_ModWindow(0, p, ModalDialog_ModWindow, "Editor Key Assignment", true, true, true);
  if (!window) return;
  Terminal* help = Create_ANSITerm(false, window);
  if (!help) {
    Remove_ModWindow(window);
    return;
  }
  SetRefCon_PScreen(window->systemWindow, help);

  Terminal* console = Console_EditState;
  GraphicsWindow* consoleWindow = Window_EditState;
  const int32_t width = WindowWidth_EditState, height = WindowHeight_EditState, band = WindowBandSize_EditState;
  Console_EditState = help;
  Window_EditState = window;
  const CursorShape shape = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();

  for (;;) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    if (!NextEvent_ANSITerm(help, kind, character, modifiers) || kind <= Consumed_KeyKind) continue;
    if (kind == Update_KeyKind) {
      DrawHelp(help);
      continue;
    }
    if (kind == Activate_KeyKind || kind == Deactivate_KeyKind) continue;
    break;
  }

  SetCursorShape_Mouse(shape);
  Console_EditState = console;
  Window_EditState = consoleWindow;
  WindowWidth_EditState = width;
  WindowHeight_EditState = height;
  WindowBandSize_EditState = band;
  Close_ANSITerm(help);
  Remove_ModWindow(window);
  SetupBuffer_EditUtility(EditBuffer_EditState, true, false, true);
}
