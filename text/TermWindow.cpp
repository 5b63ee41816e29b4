/*
 * Runs the Notebook: the shell's text-line buffer shown in an editor window whose console is an
 * ANSI terminal, with its own menu and its text and data files. Install_TermWindow builds or
 * reuses the buffer's window and records the window and terminal in the shared globals. After
 * that, the dialog loop sends events through the services that InitModule_TermWindow registers,
 * ProcessEvent_TermWindow hands them to the editor, and activation and deactivation are tracked
 * there. ShownLines and ActiveLines hold line counts, so new output scrolls into view only while
 * the view was showing the end. Text files are converted between the 8-bit set and UTF-8, while
 * the data-file routines move the buffer's bytes unchanged. InitModule_TermWindow must run before
 * any other call.
 */
#include "text/TermWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/BufferText.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Load.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "core/Shell.h"
#include "core/Store.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "platform/PDraw.h"
#include "platform/PFileNames.h"
#include "platform/PScreen.h"
#include "text/EditDisplay.h"
#include "text/EditKeys.h"
#include "text/EditMenus.h"
#include "text/EditUndo.h"
#include "text/EditUtility.h"
#include "text/Editor.h"
#include "text/LineEditor.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

// Null until Install_TermWindow or DoOpen_TermWindow sets it from the editor state, and null again
// after Shutdown_TermWindow; most routines below return early while it is null.
GraphicsWindow* Window_TermWindow = nullptr;
Terminal* Terminal_TermWindow = nullptr;
// Update_TermWindow does nothing while this is false; Close_TermWindow clears it, while
// Activation, ToFront_TermWindow and DoOpen_TermWindow set it.
bool Visible_TermWindow = false;
// Set by Activation and cleared by Deactivate_TermWindow. While it is set, Update_TermWindow
// scrolls to the end only when the end was showing. The edit menus are enabled only on the change
// from false to true.
bool InPollLoop_TermWindow = false;
int32_t Menu_TermWindow = 0;
int32_t FormatMenu_TermWindow = 0;
// Empty until the first Save, which fills it with the title and ".txt", or until a successful Save
// As.
char FileName_TermWindow[256] = "";
bool ClearingEnabled_TermWindow = false;
// Item numbers set by InstallMenu_TermWindow; the File Format and Show Notebook numbers stay 0
// when those items are not added.
int32_t iSave_TermWindow = 0;
int32_t iSaveAs_TermWindow = 0;
int32_t iMerge_TermWindow = 0;
int32_t iPrint_TermWindow = 0;
int32_t iClearEnable_TermWindow = 0;
int32_t iClear_TermWindow = 0;
int32_t iLength_TermWindow = 0;
int32_t iLineNumbers_TermWindow = 0;
int32_t iFont_TermWindow = 0;
int32_t iFormat_TermWindow = 0;
int32_t iZoomIn_TermWindow = 0;
int32_t iZoomOut_TermWindow = 0;
int32_t iOpen_TermWindow = 0;

namespace {

// Makes repeated InitModule_TermWindow calls do nothing.
bool initialized = false;

int32_t ActiveLines = 0;  // line count when last activated, deactivated or moved to the end
char MergeName[256] = "";
int32_t ShownLines = 0;  // the line count when the window was last brought up to date

// Install_TermWindow starts the buffer at 20000 lines; DoSetLength keeps user entries within 100
// to 100000.
constexpr int32_t kDefaultMaxLines = 20000;
constexpr int32_t kLeastMaxLines = 100;
constexpr int32_t kMostMaxLines = 100000;

BufferHandle List() { return List_Shell; }
int32_t LineCount() { return RecordCount_BufferText(List_Shell); }

// The window showed the Notebook's last line when it was last brought up
// to date: new lines then scroll into view, as on a terminal.
bool ShowedTheEnd() {
  int32_t first = 0, height = 0;
  GetView_EditUtility(List(), first, height);
  return first <= 0 || first + height - 1 >= ShownLines;
}

// Takes the handle by reference and nulls it, so a second call on the same handle does nothing.
void DeleteIfThere(BufferHandle& buffer) {
  if (buffer) Delete_Buffer(buffer);
  buffer = nullptr;
}

// The Notebook's text was put in place of what the editor showed: the
// editor's positions in it are dropped.
void TextReplaced() {
  if (!List()) return;
  if (UndoOwner_EditUndo == List()) ClearUndo_EditUndo();
  if (EditBuffer_EditState != List()) return;
  SelectActive_EditState = false;
  const int32_t last = std::max(LineCount(), 1);
  CursorLine_EditState = last;
  CursorColumn_EditState = 1;
  DesiredColumn_EditState = 1;
  FirstLine_EditState = std::max(1, last - WindowHeight_EditState + 1);
}

// The Notebook emptied to one empty line.
void EmptyNotebook() {
  // Appending one empty line after removing all lines keeps at least one line in the buffer for
  // the editor.
  Remove_BufferText(List(), 1, LineCount());
  Append_BufferText(List(), "");
}

void DefaultTitle(StrOut title) {
  char date[32];
  // Callers hold the result in 32 characters: "Notebook_" and the date text must fit.
  ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
  Assign_Strings(title, "Notebook_");
  Concat_Strings(title, date);
}

// The name "Save" uses when none was set: the title and ".txt".
void DefaultFileName(StrOut name) {
  Assign_Strings(name, ListTitle_Shell);
  Concat_Strings(name, ".txt");
}

// ---- Notebook text files ----------------------------------------------------------------------
// On this platform text files are UTF-8: the Notebook's 8-bit text is
// converted where it meets the file, as where it meets the screen. The
// data-file item keeps the Notebook's own bytes.

// The 8-bit set's 0xF0 (the maker's logo) has no Unicode character of its
// own; files carry it as this private-use one, so it comes back.
constexpr uint32_t kLogoCharacter = 0xF8FF;

// TRUE when the bytes are well-formed UTF-8 with at least one character
// beyond ASCII (a file of ASCII alone reads the same either way).
bool IsUTF8Text(const unsigned char* s, int32_t n) {
  // Lead bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and 0xF5 and above
  // fail at once. Example: C3 A9 has follow 1 and u = 0x03; then (0x03 << 6) | 0x29 = 0xE9, so the
  // character counts as wide.
  bool wide = false;
  for (int32_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int32_t follow = 0;
    uint32_t u = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      follow = 1;
      u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      follow = 2;
      u = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      follow = 3;
      u = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + follow, so it must be below n. Example: C3 as the
    // only byte gives 0 + 1 >= 1, so the input is cut off and not UTF-8.
    if (i + follow >= n) return false;  // cut off at the end
    for (int32_t k = 1; k <= follow; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      u = (u << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode.
    if ((follow == 2 && u < 0x800) || (follow == 3 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF))
      return false;
    // Set only after a whole multi-byte character has passed every check.
    wide = true;
    i += follow + 1;
  }
  return wide;
}

// The file's bytes as the Notebook's 8-bit text: UTF-8 converted, any
// other bytes (an older 8-bit file) taken as they are. A character the
// 8-bit set lacks becomes the escape the program keeps such characters of
// names in, so that it is written back as itself.
std::string FromFileText(const char* bytes, int32_t n) {
  // A file that is not UTF-8, or is ASCII alone, comes back byte for byte.
  if (!IsUTF8Text(reinterpret_cast<const unsigned char*>(bytes), n)) return std::string(bytes, size_t(n));
  std::string text;
  text.reserve(size_t(n));
  for (const char* p = bytes; p < bytes + n;) {
    if (*p == 0) {  // NUL bytes are dropped as by the line reader
      ++p;
      continue;
    }
    // NextUTF8_PDraw must move p past one character; the loop has no other step.
    const uint32_t u = NextUTF8_PDraw(p);
    // The private-use character goes back to byte 0xF0. Any other character goes through
    // AppendCharacter_PFileNames, which gives the 8-bit byte or the escape described above.
    if (u == kLogoCharacter) text.push_back(char(0xF0));
    else AppendCharacter_PFileNames(text, u);
  }
  return text;
}

// The Notebook's 8-bit text as UTF-8. A name with characters the 8-bit
// set lacks (a Greek file name in a message) is written as it stands on
// disk: the program's escape of each such character never reaches the
// file. Any other 0xF0 (an escape of a byte that was no UTF-8 included)
// stays the logo and its digits, which read back as the same bytes.
std::string ToFileText(const char* text, int32_t n) {
  std::string out;
  // Leaves room for some multi-byte growth, for example 900 bytes for n = 800; the string still
  // grows beyond that if needed.
  out.reserve(size_t(n) + size_t(n) / 8);
  // A negative size gives an empty string and so an empty result.
  const std::string whole(text, size_t(std::max(n, 0)));
  for (size_t i = 0; i < whole.size();) {
    uint32_t u = 0;
    // EscapedCharacter_PFileNames returns the length of an escape that starts at i, and 0 when
    // there is none. That whole escape is then converted as one name character.
    const int32_t escape = whole[i] == kEscape_PFileNames ? EscapedCharacter_PFileNames(whole.c_str() + i, u) : 0;
    if (escape > 0) {
      out += ToUTF8Name_PFileNames(whole.substr(i, size_t(escape)));
      i += size_t(escape);
      continue;
    }
    // EF A3 BF is the UTF-8 form of U+F8FF.
    if (uint8_t(whole[i]) == 0xF0) out += "\xEF\xA3\xBF";  // kLogoCharacter
    else if (whole[i] != 0) out += ToUTF8_PDraw(whole.c_str() + i, 1);
    ++i;
  }
  return out;
}

// Writes the Notebook as a UTF-8 text file; the last file error tells why
// not.
bool StoreUTF8(StrIn name) {
  // TextToBlock_Store gives the buffer's text as one block, possibly held in temp, which is
  // deleted after the write.
  BufferHandle temp = nullptr;
  void* block = nullptr;
  int32_t size = 0;
  if (!TextToBlock_Store(List(), 1, temp, block, size)) return false;
  const std::string text = ToFileText(static_cast<const char*>(block), size);
  int32_t count = int32_t(text.size());
  const bool ok = SaveFile_IOBytes(name, nullptr, count, text.data());
  DeleteIfThere(temp);
  // The buffer is marked unmodified only when the file was written.
  if (ok) SetModified_BufferText(List(), false);
  return ok;
}

// Reads a text file (UTF-8 or 8-bit) into the empty text-line buffer, the
// lines cut as the Notebook's reader cuts them.
bool LoadUTF8(StrIn name, BufferHandle lines) {
  // The whole file is read into one block, and Lookup_IOFiles gives its length. That length is
  // clamped to the block's size, so no byte beyond the block is read. Example: 5000 against a
  // 4096-byte block gives 4096.
  BufferHandle block = Create_Buffer("Load.file", OneBlock_Buffer);
  if (!block) return false;
  const bool read = Block_Load(name, nullptr, block) == 0;
  BufferOrganization kind;
  void* bytes = nullptr;
  int32_t size = 0;
  if (read) GetHeader_Buffer(block, kind, bytes, size);
  int32_t length = 0;
  if (read && bytes) Lookup_IOFiles(name, length);
  length = std::clamp(length, 0, size);
  // A length of 0 leaves lines empty, but the file still counts as read.
  if (read && length > 0) {
    const std::string text = FromFileText(static_cast<const char*>(bytes), length);
    BlockToText_Load(text.data(), int32_t(text.size()), lines, 256, true);
  }
  DeleteIfThere(block);
  return read;
}

// When the line count differs from the one at the last deactivation, output arrived meanwhile, so
// the cursor moves to the end.
void Activation() {
  if (!InPollLoop_TermWindow) EnableEditMenus_TermWindow(true);
  InPollLoop_TermWindow = true;
  Visible_TermWindow = true;
  if (LineCount() != ActiveLines) MoveToEnd_TermWindow();
  CursorOn_ANSITerm(Terminal_TermWindow);
}

// ---- menu items -----------------------------------------------------------------------------

void DoMerge() {
  // MergeName is kept between merges, so the chooser starts from the last merged name.
  if (!Select_FileSelect(MergeName, "*.*", 1, "Merge to Notebook:")) return;
  if (!Revert_TermWindow(MergeName, true)) IOError_Alert("Merge failed");
}

void ToggleClearEnable() { SetClearEnable_TermWindow(!ClearingEnabled_TermWindow); }

void DoSetLength() {
  const int32_t current = GetMaxLength_TermWindow();
  // Entering the current value changes nothing. Other values are clamped: 50 becomes 100 and
  // 200000 becomes 100000.
  int32_t lines = Number_Alert("Maximal Lines in Notebook:", current);
  if (lines == current) return;
  SetMaxLength_TermWindow(std::clamp(lines, kLeastMaxLines, kMostMaxLines));
  Update_TermWindow();
}

void ToggleLineNumbers() {
  // The last line is redrawn without any message, so the changed line-number setting shows at
  // once.
  ShowLineNumbers_EditState = !ShowLineNumbers_EditState;
  MessageActive_EditState = false;
  RestoreLastLine_EditDisplay();
  UpdateMenu_TermWindow();
}

void DoFontSize() {
  if (!Window_TermWindow) return;
  WindowParameters p{};
  GetWindowParameters_ModWindow(Window_TermWindow, p);
  // Sizes from 1 to 127 are taken; 0, a negative size or 200 leaves the font as it was.
  const int32_t size = Number_Alert("Notebook Font Size:", p.size);
  if (size <= 0 || size > 127 || size == p.size) return;
  p.size = int16_t(size);
  SetWindowParameters_ModWindow(Window_TermWindow, p);
  // The size is saved with the buffer's window state, and the terminal is resized to the new font.
  SaveWindowSize_EditUtility(List(), p);
  if (Terminal_TermWindow) SetSize_ANSITerm(Terminal_TermWindow);
  Update_TermWindow();
}

// The File Format item gets this procedure, so choosing it runs nothing here.
void DoNothing() {}

// ---- services of the dialog loop ---------------------------------------------------------------

void LoopNotebookEvent(uint8_t kind, uint8_t character, uint8_t modifiers) {
  ProcessEvent_TermWindow(kind, character, modifiers);
}
void LoopNotebookDeactivate() { Deactivate_TermWindow(); }

// Text windows of the editor other than the Notebook's redraw themselves.
bool LoopTextWindowUpdate(PWindow* window) {
  // FALSE for no window and for the Notebook's own window, which Update_TermWindow redraws.
  if (!window || (Window_TermWindow && window == Window_TermWindow->systemWindow)) return false;
  return UpdateMacWindow_EditUtility(window);
}

}  // namespace

// Initializes every module it uses first, then resets the window state and registers the dialog
// loop's services. From then on, Notebook events, closing and updates reach the routines below.
void InitModule_TermWindow() {
  if (initialized) return;
  initialized = true;
  InitModule_BufferText();
  InitModule_IOBytes();
  InitModule_Load();
  InitModule_Store();
  InitModule_RealTime();
  InitModule_Shell();
  InitModule_Alert();
  InitModule_FileSelect();
  InitModule_ModMenus();
  InitModule_ModDialogLoop();
  InitModule_Mouse();
  InitModule_ANSITerm();
  InitModule_EditState();
  InitModule_EditDisplay();
  InitModule_EditUtility();
  InitModule_EditKeys();
  InitModule_Editor();
  InitModule_EditMenus();
  InitModule_LineEditor();
  InitModule_TermIO();
  Window_TermWindow = nullptr;
  Terminal_TermWindow = nullptr;
  Visible_TermWindow = false;
  InPollLoop_TermWindow = false;
  ActiveLines = 0;
  ShownLines = 0;
  Menu_TermWindow = 0;
  FormatMenu_TermWindow = 0;
  MergeName[0] = 0;
  Services_ModDialogLoop.notebookEvent = LoopNotebookEvent;
  Services_ModDialogLoop.notebookDeactivate = LoopNotebookDeactivate;
  Services_ModDialogLoop.notebookClose = Close_TermWindow;
  Services_ModDialogLoop.notebookUpdate = Update_TermWindow;
  Services_ModDialogLoop.updateTextWindow = LoopTextWindowUpdate;
}

// The window goes with the program's windows and heap: nothing may reach it
// through these afterwards.
void Shutdown_TermWindow() {
  // The menu goes with the program's other menus; a next start installs it.
  Menu_TermWindow = 0;
  FormatMenu_TermWindow = 0;
  // Clearing these makes Update_TermWindow, Close_TermWindow and the others find no window and
  // return.
  Window_TermWindow = nullptr;
  Terminal_TermWindow = nullptr;
  Visible_TermWindow = false;
}

// ---- the window ------------------------------------------------------------------------------------

void Install_TermWindow(const WindowParameters& position, bool visible) {
  // Does nothing once the menu is installed (Menu_TermWindow nonzero) or when there is no list
  // buffer.
  if (Menu_TermWindow != 0 || !List()) return;
  if (RootWindow_Shell) Hide_ModWindow(RootWindow_Shell);
  char title[32];
  DefaultTitle(title);
  Assign_Strings(ListTitle_Shell, title);
  FileName_TermWindow[0] = 0;
  // An open buffer window is reused, and it is moved only when the given position has a nonzero
  // top; otherwise a new window is created at the position.
  if (BufferWindowIsOpen_EditUtility(List())) {
    WindowParameters p = position;
    SetupBuffer_EditUtility(List(), false, false, false);
    if (p.top != 0) SetWindowParameters_ModWindow(Window_EditState, p);
  } else {
    CreateBufferWindow_EditUtility(List(), position, DocumentZoom_ModWindow, false, false, visible);
  }
  // After setup, the buffer is limited to 20000 lines. The line editor's filter routes keys
  // through the dialog module's global filter.
  SetupBuffer_EditUtility(List(), true, true, visible);
  SetMaxRecords_BufferText(List(), kDefaultMaxLines);
  CursorOff_ANSITerm(ListConsole_EditState);
  ReportFrontClick_ANSITerm = true;
  Window_TermWindow = Window_EditState;
  Visible_TermWindow = visible;
  Terminal_TermWindow = ListConsole_EditState;
  FilterProc_LineEditor = FilterGlueProc_TermWindow;
  // The baseline for the first ShowedTheEnd check.
  ShownLines = LineCount();
  if (!visible) Hide_ModWindow(Window_TermWindow);
}

void InstallMenu_TermWindow(bool showItem, bool formatItem) {
  // Separators count as items, so the numbers match positions: Save 1 up to Font Size 11, File
  // Format 12 if present, then Zoom In 14 and Zoom Out 15 (13 and 14 without File Format), and
  // Show Notebook last.
  if (Menu_TermWindow != 0) return;
  CreateMenu_ModMenus(Menu_TermWindow, "Notebook");
  if (Menu_TermWindow == 0) return;
  const int32_t m = Menu_TermWindow;
  int32_t n = 0;
  auto add = [&](const char* text, MenuProc proc) {
    AppendItem_ModMenus(m, StrIn::C(text));
    ++n;
    if (proc) SetItemProc_ModMenus(m, n, proc);
    return n;
  };
  iSave_TermWindow = add("Save", SaveNotebook_TermWindow);
  iSaveAs_TermWindow = add("Save As...", SaveNotebookAs_TermWindow);
  iMerge_TermWindow = add("Merge...", DoMerge);
  iPrint_TermWindow = add("Print...", Print_TermWindow);
  add("-", nullptr);
  iClearEnable_TermWindow = add("Clear when Saved", ToggleClearEnable);
  iClear_TermWindow = add("Clear", ClearNotebook_TermWindow);
  iLength_TermWindow = add("Set Length...", DoSetLength);
  iLineNumbers_TermWindow = add("Line Numbers", ToggleLineNumbers);
  add("-", nullptr);
  iFont_TermWindow = add("Font Size...", DoFontSize);
  iFormat_TermWindow = formatItem ? add("File Format", DoNothing) : 0;
  add("-", nullptr);
  iZoomIn_TermWindow = add("Zoom In", ZoomIn_EditMenus);
  iZoomOut_TermWindow = add("Zoom Out", ZoomOut_EditMenus);
  iOpen_TermWindow = showItem ? add("Show Notebook", DoOpen_TermWindow) : 0;
  FormatMenu_TermWindow = 0;
  AppendMenu_ModMenus(m);
  // Check marks and the length text are set before the menu is first adjusted.
  UpdateMenu_TermWindow();
  AdjustMenus_ModMenus(true);
}

void CreateMenu_TermWindow() { CreateAndAppend_EditMenus(); }

void ProcessEvent_TermWindow(uint8_t kind, uint8_t character, uint8_t modifiers) {
  // Keys F1+3 to F1+14 go to the window switch and are not handled here.
  if (kind >= F1_KeyKind + 3 && kind <= F1_KeyKind + 14) return;  // the window switch's keys
  if (kind == WindowClose_KeyKind) {
    Close_TermWindow();
    return;
  }
  // Pending terminal output is written before activation, so the activated window shows it.
  if (kind == Activate_KeyKind || kind == Window_KeyKind) Flush_TermIO();
  // For kinds from Character_KeyKind up, written output is shown before the editor acts, so the
  // editor works on the current text.
  if (kind >= Character_KeyKind && Written_TermIO) Update_TermWindow();
  // The editor handles the event first; the Notebook's activation state changes after it.
  ProcessCommand_Editor(kind, character, modifiers);
  switch (kind) {
    case Deactivate_KeyKind:
      Flush_TermIO();
      Deactivate_TermWindow();
      break;
    case Activate_KeyKind:
    case Window_KeyKind: Activation(); break;
    default: break;
  }
}

void Update_TermWindow() {
  if (!Window_TermWindow || !Visible_TermWindow) return;
  // Outside the poll loop the view always goes to the end; inside it, the view goes to the end
  // only when it showed the end.
  const bool toEnd = !InPollLoop_TermWindow || ShowedTheEnd();
  Flush_TermIO();
  UpdateBuffer_EditUtility(List(), toEnd);
  // Recorded for the next ShowedTheEnd check.
  ShownLines = LineCount();
  ForceUpdate_TermIO();
}

void DoOpen_TermWindow() {
  if (!List()) return;
  OpenBufferWindow_EditUtility(List(), true);
  SetupBuffer_EditUtility(List(), true, true, true);
  // The editor state may now hold another window and console, so both globals are read again.
  Window_TermWindow = Window_EditState;
  Terminal_TermWindow = ListConsole_EditState;
  Visible_TermWindow = true;
  Activation();
}

void ToFront_TermWindow() {
  if (!Window_TermWindow) return;
  BringToFront_ModWindow(Window_TermWindow);
  Visible_TermWindow = true;
}

bool IsInFront_TermWindow() { return Window_TermWindow && IsInFront_ModWindow(Window_TermWindow); }

void Close_TermWindow() {
  if (Window_TermWindow) Hide_ModWindow(Window_TermWindow);
  Visible_TermWindow = false;
}

int32_t Deactivate_TermWindow() {
  if (InPollLoop_TermWindow) {
    InPollLoop_TermWindow = false;
    CursorOff_ANSITerm(Terminal_TermWindow);
  }
  // Recorded even when not in the poll loop, so a later Activation compares against this count.
  ActiveLines = LineCount();
  return ActiveLines;
}

void MoveToEnd_TermWindow() {
  // Acts only while the editor's current console is the Notebook's terminal.
  if (!Terminal_TermWindow || Console_EditState != Terminal_TermWindow) return;
  Reset_EditKeys(1);
  ActiveLines = LineCount();
  ShownLines = ActiveLines;
  const int32_t last = std::max(ActiveLines, 1);
  if (CursorLine_EditState != last || CursorColumn_EditState != 1) MoveCursor_EditDisplay(last, 1);
  // Outside the poll loop the terminal cursor also goes to the bottom row, column 1.
  if (!InPollLoop_TermWindow) CUP_ANSITerm(Terminal_TermWindow, WindowHeight_EditState, 1);
}

void EnableEditMenus_TermWindow(bool enable) {
  const int32_t m = EditMenu_ModMenus;
  if (enable && m != 0) {
    EnableMenu_ModMenus(m, true);
    const int32_t items = CountItems_ModMenus(m);
    // Every item except separators is enabled, and items 4 and 5 get the copy and paste
    // procedures.
    for (int32_t item = 1; item <= items; ++item) {
      char text[80];
      GetItemText_ModMenus(m, item, text);
      if (text[0] != '-') EnableItem_ModMenus(m, item, true);
    }
    SetItemProc_ModMenus(m, 4, DoCopy_EditMenus);
    SetItemProc_ModMenus(m, 5, DoPaste_EditMenus);
  }
  AdjustMenus_ModMenus(true);
}

void UpdateMenu_TermWindow() {
  if (Menu_TermWindow == 0) return;
  CheckItem_ModMenus(Menu_TermWindow, iClearEnable_TermWindow, ClearingEnabled_TermWindow);
  CheckItem_ModMenus(Menu_TermWindow, iLineNumbers_TermWindow, ShowLineNumbers_EditState);
  // For example "Set Length... (20000)".
  const std::string text = "Set Length... (" + std::to_string(GetMaxLength_TermWindow()) + ")";
  SetItemText_ModMenus(Menu_TermWindow, iLength_TermWindow, StrIn(text.c_str(), int32_t(text.size())));
}

void SetTitle_TermWindow(StrIn title) {
  Assign_Strings(ListTitle_Shell, title);
  if (Window_TermWindow) SetTitle_ModWindow(Window_TermWindow, ListTitle_Shell);
}

void SetDefaultTitle_TermWindow() {
  if (!Window_TermWindow) return;
  char title[32];
  DefaultTitle(title);
  SetTitle_TermWindow(title);
}

int32_t GetLength_TermWindow() { return LineCount(); }

int32_t GetMaxLength_TermWindow() { return GetMaxRecords_BufferText(List()); }

void SetMaxLength_TermWindow(int32_t lines) {
  if (!List()) return;
  const int32_t before = LineCount();
  SetMaxRecords_BufferText(List(), lines);
  // Lines dropped from the top move the editor's positions.
  const int32_t dropped = before - LineCount();
  if (dropped > 0 && EditBuffer_EditState == List()) {
    if (UndoOwner_EditUndo == List()) ClearUndo_EditUndo();
    SelectActive_EditState = false;
    CursorLine_EditState = std::max(1, CursorLine_EditState - dropped);
    FirstLine_EditState = std::max(1, FirstLine_EditState - dropped);
  }
  UpdateMenu_TermWindow();
}

void SetClearEnable_TermWindow(bool on) {
  ClearingEnabled_TermWindow = on;
  UpdateMenu_TermWindow();
}

void GetWindowParameters_TermWindow(WindowParameters& position) {
  position = WindowParameters{};
  if (Window_TermWindow) GetWindowParameters_ModWindow(Window_TermWindow, position);
}

void SetWindowPos_TermWindow(int32_t top, int32_t left, int32_t height, int32_t width) {
  if (!Window_TermWindow) return;
  WindowParameters p{};
  GetWindowParameters_ModWindow(Window_TermWindow, p);
  // Arguments are scaled by the screen factor, or by 1 when it is not positive; f = 2 turns top 50
  // into 100. A zero or negative argument keeps the window's current value or extent. Results are
  // clamped to the 16-bit range.
  const double f = ScreenFactor_MacEnv > 0 ? ScreenFactor_MacEnv : 1.0;
  auto scaled = [f](int32_t v) { return int32_t(std::lround(v * f)); };
  const int32_t newTop = top > 0 ? scaled(top) : p.top;
  const int32_t newLeft = left > 0 ? scaled(left) : p.left;
  const int32_t h = height > 0 ? scaled(height) : p.bottom - p.top;
  const int32_t w = width > 0 ? scaled(width) : p.right - p.left;
  p.top = int16_t(std::clamp(newTop, -32768, 32767));
  p.left = int16_t(std::clamp(newLeft, -32768, 32767));
  p.bottom = int16_t(std::clamp(newTop + h, -32768, 32767));
  p.right = int16_t(std::clamp(newLeft + w, -32768, 32767));
  SetWindowParameters_ModWindow(Window_TermWindow, p);
  SaveBufferState_EditUtility(List());
}

void ResetFrontWindowPosition_TermWindow() {
  if (!IsInFront_TermWindow()) return;
  WindowParameters p{};
  GetWindowParameters_ModWindow(Window_TermWindow, p);
  const int32_t h = p.bottom - p.top, w = p.right - p.left;
  // Only the window in front moves to 64, 64, keeping its height and width.
  p.top = 64;
  p.left = 64;
  p.bottom = int16_t(64 + h);
  p.right = int16_t(64 + w);
  SetWindowParameters_ModWindow(Window_TermWindow, p);
  SaveBufferState_EditUtility(List());
}

void ClipWindow_TermWindow(PRect& rect, int32_t left, int32_t top, int32_t minRight, int32_t width,
                           int32_t minBottom, int32_t height) {
  // The rectangle starts as the screen below the menu bar. Left is used only when it ends before
  // the right edge minus minRight, and the width only when it ends before the right edge;
  // otherwise the screen edge stays.
  const double f = ScreenFactor_MacEnv > 0 ? ScreenFactor_MacEnv : 1.0;
  auto scaled = [f](int32_t v) { return int32_t(std::lround(v * f)); };
  left = scaled(left);
  top = scaled(top);
  minRight = scaled(minRight);
  width = scaled(width);
  minBottom = scaled(minBottom);
  height = scaled(height);
  PRect screen = ScreenRect_PScreen();
  screen.top += MenuBarHeight_PScreen();
  rect = screen;
  if (screen.left + left < screen.right - minRight) rect.left = screen.left + left;
  if (rect.left + width < screen.right) rect.right = rect.left + width;
  rect.top = std::min(screen.top + top, screen.bottom - minBottom);
  // Screens whose bottom is beyond 480 keep 16 pixels free below; smaller ones allow 6 beyond the
  // bottom. Example: bottom 900, top 100 and height 700 end at 800, below 884, so bottom is 800;
  // height 900 keeps bottom 900.
  const int32_t usableBottom = screen.bottom > 480 ? screen.bottom - 16 : screen.bottom + 6;
  if (rect.top + height < usableBottom) rect.bottom = rect.top + height;
}

void ReplaceLastLine_TermWindow(StrIn text) {
  // On the terminal the current row is rewritten from column 1 and cleared after the text. In the
  // buffer the last line is replaced, or appended when the buffer is empty.
  if (Terminal* t = ListConsole_EditState) {
    int32_t row = 0, column = 0;
    GetCUP_ANSITerm(t, row, column);
    CUP_ANSITerm(t, row, 1);
    Write_ANSITerm(t, text);
    ELe_ANSITerm(t);
    Update_ANSITerm(t);
  }
  if (!List()) return;
  const int32_t n = LineCount();
  if (n == 0) Append_BufferText(List(), text);
  else Replace_BufferText(List(), n, text);
}

// ---- files ------------------------------------------------------------------------------------------

bool StoreNotebook_TermWindow(StrOut name) {
  Flush_TermIO();
  char extension[256];
  // A name with no extension, or an empty one, gets ".txt".
  if (ExtractExtensionFromName_IOBase(name, extension) <= 0 || extension[0] == 0) Concat_Strings(name, ".txt");
  if (!StoreUTF8(name)) {
    IOError_Alert("Saving Failed");
    return false;
  }
  // Clearing happens only after the file was written.
  if (ClearingEnabled_TermWindow) ClearNotebook_TermWindow();
  return true;
}

void SaveNotebook_TermWindow() {
  if (FileName_TermWindow[0] == 0) DefaultFileName(FileName_TermWindow);
  StoreNotebook_TermWindow(FileName_TermWindow);
}

void SaveNotebookAs_TermWindow() {
  char name[256];
  if (FileName_TermWindow[0] != 0) Assign_Strings(name, FileName_TermWindow);
  else DefaultFileName(name);
  // When ".txt" is added, the chooser asked about the bare name, so the question about replacing
  // is asked for the final name. FileName_TermWindow changes only when saving succeeds.
  if (!Select_FileSelect(name, "*.txt", 2 | CompletesBareName_FileSelect, "SAVE Notebook AS:")) return;
  // A name without an extension is saved with ".txt": the question is
  // about that file.
  char extension[256];
  if (ExtractExtensionFromName_IOBase(name, extension) <= 0 || extension[0] == 0) {
    Concat_Strings(name, ".txt");
    if (!MayReplace_FileSelect(name)) return;
  }
  if (StoreNotebook_TermWindow(name)) Assign_Strings(FileName_TermWindow, name);
}

bool Revert_TermWindow(StrIn name, bool merge) {
  // The file goes into a buffer of its own first, so a failed read leaves the Notebook as it was.
  // The cursor shape is restored on both paths.
  BufferHandle temp = Create_Buffer("NotebookMerge", TextLines_Buffer);
  if (!temp) {
    OK_Alert("Unable to create temporary buffer.");
    return false;
  }
  const CursorShape shape = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  if (!LoadUTF8(name, temp) || !List()) {
    DeleteIfThere(temp);
    SetCursorShape_Mouse(shape);
    return false;
  }
  Flush_TermIO();
  // A merge appends an empty line and a header naming MergeName, whatever name was passed.
  // Otherwise the Notebook is emptied and the terminal screen cleared.
  if (merge) {
    Append_BufferText(List(), "");
    char line[300];
    Assign_Strings(line, "Merged file: ");
    Concat_Strings(line, MergeName);
    Append_BufferText(List(), line);
  } else {
    EmptyNotebook();
    if (ListConsole_EditState) EDc_ANSITerm(ListConsole_EditState);
  }
  char text[kLineCapacity_EditState + 1];
  const int32_t n = RecordCount_BufferText(temp);
  for (int32_t i = 1; i <= n; ++i) {
    Get_BufferText(temp, i, text);
    Append_BufferText(List(), text);
  }
  DeleteIfThere(temp);
  // The cursor and view go to the end of the new text.
  TextReplaced();
  Update_TermWindow();
  SetCursorShape_Mouse(shape);
  return true;
}

void ClearNotebook_TermWindow() {
  // Leaves two lines: a date and time stamp, then an empty line.
  if (!List()) return;
  SelectActive_EditState = false;
  Flush_TermIO();
  Remove_BufferText(List(), 1, LineCount());
  char now[32];
  ToAltDate_RealTime(GetTime_RealTime(), now, true, false);
  Append_BufferText(List(), now);
  Append_BufferText(List(), "");
  TextReplaced();
  Update_TermWindow();
}

bool AppendNotebook_TermWindow(IOHandle& file, int32_t position, int32_t& length) {
  BufferHandle temp = nullptr;
  void* block = nullptr;
  int32_t size = 0;
  if (!TextToBlock_Store(List(), 1, temp, block, size)) {
    DeleteIfThere(temp);
    OK_Alert("Appending notebook to file failed");
    return false;
  }
  int32_t count = size;
  // The block's bytes are written as they are, at the given position; a short write counts as
  // failure. length is set only on success.
  const bool ok = SetPosition_IOBytes(file, 0, position) && Write_IOBytes(file, count, block) && count == size;
  if (!ok) IOError_Alert("Saving notebook failed");
  DeleteIfThere(temp);
  if (ok) length = size;
  return ok;
}

bool LoadNotebook_TermWindow(IOHandle& file, int32_t position, int32_t length) {
  Flush_TermIO();
  if (!List()) return false;
  // A length of 0 or less empties the Notebook and returns FALSE.
  if (length <= 0) {
    EmptyNotebook();
    TextReplaced();
    Update_TermWindow();
    return false;
  }
  // The bytes and their lines go into buffers of their own first, so that
  // a file that cannot be read leaves the Notebook's text as it was.
  BufferHandle block = Create_Buffer("Load.tmp", OneBlock_Buffer);
  BufferHandle lines = block ? Create_Buffer("Load.lines", TextLines_Buffer) : nullptr;
  void* bytes = nullptr;
  if (block && lines) AllocateBlock_Buffer(block, length, bytes);
  if (!bytes) {
    DeleteIfThere(lines);
    DeleteIfThere(block);
    OK_Alert("Loading notebook from file failed");
    return false;
  }
  int32_t count = length;
  if (!SetPosition_IOBytes(file, 0, position) || !Read_IOBytes(file, count, bytes) || count != length) {
    DeleteIfThere(lines);
    DeleteIfThere(block);
    IOError_Alert("Loading notebook failed");
    return false;
  }
  if (!BlockToText_Load(bytes, length, lines, 256, false)) {
    DeleteIfThere(lines);
    DeleteIfThere(block);
    OK_Alert("Loading notebook from file failed");
    return false;
  }
  // Reached only after every step above succeeded, so the Notebook is emptied only when its new
  // text is ready.
  EmptyNotebook();
  char text[kLineCapacity_EditState + 1];
  const int32_t n = RecordCount_BufferText(lines);
  for (int32_t i = 1; i <= n; ++i) {
    Get_BufferText(lines, i, text);
    Append_BufferText(List(), text);
  }
  DeleteIfThere(lines);
  DeleteIfThere(block);
  TextReplaced();
  Update_TermWindow();
  return true;
}

bool StoreRange_TermWindow(IOHandle& file, int32_t first, int32_t last) {
  // The range is clamped to the buffer: 0 to 500 with 300 lines writes 1 to 300. A first line
  // beyond the last writes nothing and returns TRUE.
  first = std::max(first, 1);
  last = std::min(last, LineCount());
  char text[kLineCapacity_EditState + 1];
  for (int32_t line = first; line <= last; ++line) {
    Get_BufferText(List(), line, text);
    int32_t count = Length_Strings(text);
    if (!WriteLine_IOBytes(file, count, text)) return false;
  }
  return true;
}

void Print_TermWindow() { DoPrint_EditMenus(); }

// Installed as the line editor's filter by Install_TermWindow. It passes each event to the dialog
// module's global filter, together with the editor's current console.
void FilterGlueProc_TermWindow(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  GlobalEventFilter_ModDialog(Console_EditState, DialogPtr_ModDialog, kind, character, modifiers, true);
}
