/*
 * Links text-line buffers to editor windows, switches the editor's global edit state between
 * buffers, and supplies the text primitives the editor works with. Each window made here enters a
 * registry under a number that is never reused. The buffer's tag-field record (BufferWindowState)
 * holds that number in three fields, next to the buffer's cursor, selection and view. A window and
 * a buffer count as linked only when the registry entry is alive and the record names it.
 * SetupBuffer_EditUtility and UpdateBuffer_EditUtility save the outgoing buffer's state into its
 * record before SetState loads another's. The primitives move the cursor by characters or words,
 * search, insert text and lines, and copy ranges between the edit buffer and other buffers.
 */
#include "text/EditUtility.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/BufferText.h"
#include "core/Shell.h"
#include "core/Strings.h"
#include "dialogs/ScrollBars.h"
#include "platform/PDraw.h"
#include "platform/PRegion.h"
#include "platform/PScrollBar.h"
#include "text/EditDisplay.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/Mouse.h"

// Top, left, bottom, right, font and size of a new buffer window. Initialize_EditUtility sets the
// font to Courier_Graphics.
WindowParameters DefaultWindowDescr_EditUtility = {46, 20, 472, 536, 0, 10};

namespace {

bool initialized = false;
int32_t OpenWindows = 1;  // buffer windows opened, for cascading new ones

constexpr int32_t kLine = kLineCapacity_EditState;

// ---- the console shell ------------------------------------------------------------------
BufferHandle ShellList() { return List_Shell; }
GraphicsWindow* RootWindow() { return RootWindow_Shell; }
Terminal* RootTerminal() { return RootTerminal_Shell; }
void ListTitle(StrOut title) { Assign_Strings(title, ListTitle_Shell); }

// ---- the registry of editor windows ---------------------------------------------------------
struct EditWindow {
  uint64_t number;          // never reused
  PWindow* system;
  int32_t systemId;         // the platform's identity of the window
  GraphicsWindow* window;
  Terminal* terminal;
  BufferHandle buffer;      // the buffer shown, valid while its path finds it
  std::string bufferPath;
};
std::vector<EditWindow> registry;
// Starts at 1, so that 0 can mean "no window" in a buffer's record.
uint64_t nextNumber = 1;

// The window is still the one registered: the platform window with the
// same identity, whose reference value is still the terminal made with it.
bool Alive(const EditWindow& e) {
  // An identity of 0, or one that has changed, means the platform window is no longer the one
  // registered at this address.
  if (WindowId_PScreen(e.system) != e.systemId || e.systemId == 0) return false;
  Terminal* t = WindowTerminal_ANSITerm(e.system);
  return t == e.terminal && t->Descriptor == e.window;
}

// Lookups never remove entries (callers hold pointers into the registry
// between them); dead entries are dropped when a window is registered.
EditWindow* FindNumber(uint64_t number) {
  if (number == 0) return nullptr;
  // Numbers are unique, so the first match decides: a dead entry gives NIL without searching
  // further.
  for (EditWindow& e : registry)
    if (e.number == number) return Alive(e) ? &e : nullptr;
  return nullptr;
}

EditWindow* FindSystem(PWindow* system) {
  if (!system) return nullptr;
  for (EditWindow& e : registry)
    if (e.system == system && Alive(e)) return &e;
  return nullptr;
}

EditWindow* FindTerminal(Terminal* t) {
  if (!t) return nullptr;
  for (EditWindow& e : registry)
    if (e.terminal == t && Alive(e)) return &e;
  return nullptr;
}

uint64_t Register(GraphicsWindow* w, Terminal* t, BufferHandle buffer) {
  // Windows that are gone (also one that stood at this address) drop out.
  registry.erase(std::remove_if(registry.begin(), registry.end(),
                                [w](const EditWindow& e) { return e.system == w->systemWindow || !Alive(e); }),
                 registry.end());
  // The buffer's path is kept so that EntryBuffer can find the buffer again by name.
  char path[512];
  GetSpec_Buffer(buffer, path);
  EditWindow e{nextNumber++, w->systemWindow, WindowId_PScreen(w->systemWindow), w, t, buffer, path};
  registry.push_back(e);
  return e.number;
}

void Unregister(uint64_t number) {
  registry.erase(std::remove_if(registry.begin(), registry.end(),
                                [number](const EditWindow& e) { return e.number == number; }),
                 registry.end());
}

// The buffer of a registered window while it still exists under its path.
BufferHandle EntryBuffer(const EditWindow* e) {
  if (!e || !e->buffer) return nullptr;
  BufferHandle b = Lookup_Buffer(StrIn::C(e->bufferPath.c_str()));
  // The handle must still be what the path finds, and still a text-line buffer. A buffer deleted
  // since, or replaced under that path, gives NIL.
  return b == e->buffer && GetOrganization_Buffer(b) == TextLines_Buffer ? b : nullptr;
}

// ---- the buffer's record --------------------------------------------------------------------
BufferWindowState ReadRecord(BufferHandle b) {
  BufferWindowState r{};
  if (b) GetTagField_Buffer(b, &r, int32_t(sizeof r) - 1);
  return r;
}

void WriteRecord(BufferHandle b, const BufferWindowState& r) {
  if (b) SetTagField_Buffer(b, &r, int32_t(sizeof r) - 1);
}

// The live window recorded for the buffer, NIL when it has none.
EditWindow* ValidWindow(BufferHandle b, const BufferWindowState& r) {
  // When a window is linked, the record's three window fields all hold the registry number;
  // closing sets them to 0.
  if (!b || r.terminal == 0 || r.window == 0) return nullptr;
  EditWindow* e = FindNumber(r.window);
  if (!e || e->number != r.systemWindow || e->number != r.terminal) return nullptr;
  return e;
}

// MacWindowToBufferHandle: the text-line buffer shown in a window that
// has a terminal made here, when the buffer's record still names it.
BufferHandle BufferOfWindow(PWindow* system) {
  // Both directions must agree: the entry's buffer must still exist, and that buffer's record must
  // name this same entry. A window made by CreateEditTerminal_EditUtility, whose record is never
  // written to the buffer, is therefore not found here.
  EditWindow* e = FindSystem(system);
  BufferHandle b = EntryBuffer(e);
  if (!b) return nullptr;
  BufferWindowState r = ReadRecord(b);
  return ValidWindow(b, r) == e ? b : nullptr;
}

void StoreEditParameters(BufferWindowState& r) {
  r.cursorLine = CursorLine_EditState;
  r.cursorColumn = CursorColumn_EditState;
  r.desiredColumn = DesiredColumn_EditState;
  r.selectLine = SelectLine_EditState;
  r.selectColumn = SelectColumn_EditState;
  r.firstLine = FirstLine_EditState;
  r.firstColumn = FirstColumn_EditState;
  r.windowHeight = WindowHeight_EditState;
  r.windowWidth = WindowWidth_EditState;
  r.bandSize = WindowBandSize_EditState;
  r.selectActive = SelectActive_EditState ? 1 : 0;
}

// Read, change, write: the record's window numbers, parameters and signature stay as they were.
void SaveTargetState(BufferHandle b) {
  if (!b) return;
  BufferWindowState r = ReadRecord(b);
  StoreEditParameters(r);
  WriteRecord(b, r);
}

void SetDefaultState(BufferHandle b) {
  EditBuffer_EditState = b;
  CursorLine_EditState = 1;
  CursorColumn_EditState = 1;
  DesiredColumn_EditState = 1;
  Forward_EditState = true;
  FirstLine_EditState = 1;
  FirstColumn_EditState = 0;
  SelectActive_EditState = false;
}

void SetState(BufferHandle b) {
  BufferWindowState r = ReadRecord(b);
  EditBuffer_EditState = b;
  int32_t lines = RecordCount_BufferText(b);
  // The saved cursor line is clamped to the buffer's current length, which may have shrunk since.
  // An empty buffer gives 0 here and 1 at the end.
  CursorLine_EditState = std::min(r.cursorLine, lines);
  CursorColumn_EditState = r.cursorColumn;
  DesiredColumn_EditState = r.desiredColumn;
  SelectLine_EditState = r.selectLine;
  SelectColumn_EditState = r.selectColumn;
  FirstLine_EditState = r.firstLine;
  FirstColumn_EditState = std::max(r.firstColumn, 0);
  WindowHeight_EditState = r.windowHeight;
  WindowWidth_EditState = r.windowWidth;
  // A band size of 0 or less keeps the current one.
  if (r.bandSize > 0) WindowBandSize_EditState = r.bandSize;
  SelectActive_EditState = r.selectActive != 0;
  // Without a live window, the buffer is shown in the root terminal and root window.
  if (EditWindow* e = ValidWindow(b, r)) {
    Console_EditState = e->terminal;
    Window_EditState = e->window;
  } else {
    Console_EditState = RootTerminal();
    Window_EditState = RootWindow();
  }
  if (r.firstLine <= 0 || !b) SetDefaultState(b);
  if (CursorLine_EditState < 1) CursorLine_EditState = 1;
}

void SetWindowTitle(BufferHandle b) {
  char title[256];
  // The shell's list buffer shows the list title, other buffers their name. An empty title leaves
  // the window's title as it is.
  if (b == ShellList()) ListTitle(title);
  else GetName_Buffer(b, title);
  if (title[0]) SetTitle_ModWindow(Window_EditState, title);
}

// ---- window callbacks -------------------------------------------------------------------------
BufferHandle TerminalToEditHandle(Terminal* t) { return EntryBuffer(FindTerminal(t)); }

void UpdateCallback(Terminal* t) {
  // Redraws without scrolling to the end.
  if (BufferHandle b = TerminalToEditHandle(t)) UpdateBuffer_EditUtility(b, false);
}

void ResizeCallback(Terminal* t) {
  BufferHandle b = TerminalToEditHandle(t);
  if (!b) return;
  // A resize reloads the buffer with a redraw and brings its window to the front before the cursor
  // is placed again.
  SetupBuffer_EditUtility(b, true, false, true);
  ResetCursorPosition_EditDisplay();
}

bool DoCreateEditTerminal(BufferHandle b, int16_t resourceId, int16_t windowKind, bool inFront, bool goAway,
                          bool visible, BufferWindowState& r) {
  if (!b) return false;
  char title[256];
  if (b == ShellList()) ListTitle(title);
  else GetName_Buffer(b, title);
  // An empty name becomes a single space, so the window always gets a title.
  if (!title[0]) Assign_Strings(title, " ");
  GraphicsWindow* w = Create_ModWindow(resourceId, r.parameters, windowKind, title, inFront, goAway, visible);
  if (!w) return false;
  Terminal* t = Create_ANSITerm(true, w);
  // If no terminal can be made, the window is removed again, so no window stays without a registry
  // entry.
  if (!t) {
    Remove_ModWindow(w);
    return false;
  }
  uint64_t number = Register(w, t, b);
  // The buffer record links to the window only through this number, written into all three fields,
  // plus a signature of "EDIT" followed by four zero bytes.
  std::memcpy(r.signature, "EDIT\0\0\0\0", 8);
  r.terminal = number;
  r.systemWindow = number;
  r.window = number;
  Create_ScrollBars(t);
  // Alive compares this reference value against the registered terminal.
  SetRefCon_PScreen(w->systemWindow, t);
  SetEventProcs_ANSITerm(t, UpdateCallback, ResizeCallback, b);
  Show_ScrollBars(t, inFront);
  return true;
}

// ---- text helpers ------------------------------------------------------------------------------
int32_t LineCount() { return RecordCount_BufferText(EditBuffer_EditState); }

// text is emptied first, so a line that can't be read counts as length 0.
int32_t FetchLine(BufferHandle b, int32_t n, char (&text)[kLine + 1]) {
  text[0] = 0;
  Get_BufferText(b, n, text);
  return Length_Strings(text);
}

int32_t LineLength(int32_t n) { return RecordLength_BufferText(EditBuffer_EditState, n); }

// Columns [from, to) of a text (1-based, clipped) appended to dst.
void AppendColumns(std::string& dst, const char* text, int32_t length, int32_t from, int32_t to) {
  from = std::max(from, 1);
  to = std::min(to, length + 1);
  // For "hello", from 2 to 4 appends "el"; a range past the end appends nothing.
  if (to > from) dst.append(text + from - 1, size_t(to - from));
}

bool PutLine(BufferHandle b, int32_t n, const std::string& text) {
  // Lines are cut to the line capacity before they are stored.
  std::string cut = text.substr(0, size_t(kLine));
  return Replace_BufferText(b, n, StrIn(cut.c_str(), int32_t(cut.size())));
}

}  // namespace

void InitModule_EditUtility() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_EditState();
  InitModule_ANSITerm();
  InitModule_ModWindow();
  InitModule_ScrollBars();
  InitModule_Mouse();
  InitModule_Graphics();
  InitModule_EditDisplay();
}

void Initialize_EditUtility() {
  InitModule_EditUtility();
  OpenWindows = 1;
  DefaultWindowDescr_EditUtility = WindowParameters{46, 20, 472, 536, Courier_Graphics, 10};
}

void GetSelectRange_EditUtility(int32_t& startLine, int32_t& startColumn, int32_t& endLine, int32_t& endColumn) {
  int32_t al = SelectLine_EditState, ac = SelectColumn_EditState;
  int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  // Anchor and cursor in text order; with equal positions the anchor comes first.
  if (cl < al || (cl == al && cc < ac)) {
    startLine = cl, startColumn = cc, endLine = al, endColumn = ac;
  } else {
    startLine = al, startColumn = ac, endLine = cl, endColumn = cc;
  }
}

// ---- buffer state --------------------------------------------------------------------------------

void SaveEditState_EditUtility() { SaveTargetState(EditBuffer_EditState); }

void SetupBuffer_EditUtility(BufferHandle buffer, bool redisplay, bool toEnd, bool toFront) {
  if (!buffer) return;
  // The outgoing buffer's cursor, selection and view are saved first. RestoreLastLine_EditDisplay
  // then runs with line numbers switched off for that one call, and the setting is put back after
  // it.
  if (EditBuffer_EditState) {
    SaveEditState_EditUtility();
    MessageActive_EditState = false;
    bool numbers = ShowLineNumbers_EditState;
    ShowLineNumbers_EditState = false;
    RestoreLastLine_EditDisplay();
    ShowLineNumbers_EditState = numbers;
  }
  MessageActive_EditState = false;
  SetState(buffer);
  if (toFront) BringToFront_ModWindow(Window_EditState);
  SetWindowTitle(buffer);
  SetSize_ANSITerm(Console_EditState);
  // Moving to the end draws with the terminal's port clipped to an empty rectangle, so the display
  // is rebuilt without the intermediate redraw showing. The clip and the previous port are
  // restored afterwards.
  if (toEnd) {
    PPort* port = Console_EditState ? GetWindowPort_PScreen(Console_EditState->Window) : nullptr;
    PPort* savedPort = GetPort_PDraw();
    PRegion savedClip;
    if (port) {
      SetPort_PDraw(port);
      GetClip_PDraw(savedClip);
      ClipRect_PDraw(MakeRect_PTypes(0, 0, 0, 0));
    }
    int32_t lines = LineCount();
    CursorLine_EditState = std::max(lines, 1);
    // The cursor goes to the last line, at the column equal to its length, and the view ends on
    // that line. With 30 lines and a height of 20, the first line shown is 11.
    CursorColumn_EditState = LineLength(lines);
    FirstLine_EditState = std::max(1, lines - WindowHeight_EditState + 1);
    NewDisplay_EditDisplay();
    InsertionPoint_EditDisplay();
    if (port) {
      SetPort_PDraw(port);
      SetClip_PDraw(savedClip);
      SetPort_PDraw(savedPort);
    }
  } else if (redisplay) {
    NewDisplay_EditDisplay();
  }
  Show_ScrollBars(Console_EditState, toFront);
}

void GetView_EditUtility(BufferHandle buffer, int32_t& firstLine, int32_t& height) {
  // The current buffer's view lives in the edit state and may be newer than its record. Other
  // buffers answer from their record, and NIL answers 0 and 0.
  if (buffer && buffer == EditBuffer_EditState) {
    firstLine = FirstLine_EditState;
    height = WindowHeight_EditState;
    return;
  }
  firstLine = 0;
  height = 0;
  if (!buffer) return;
  const BufferWindowState r = ReadRecord(buffer);
  firstLine = r.firstLine;
  height = r.windowHeight;
}

void UpdateBuffer_EditUtility(BufferHandle buffer, bool toEnd) {
  if (!buffer) return;
  // The edit state is saved to its buffer's record first, so SetState(edited) at the end brings it
  // back unchanged after the other buffer is drawn.
  SaveEditState_EditUtility();
  BufferHandle edited = EditBuffer_EditState;
  bool message = MessageActive_EditState;
  MessageActive_EditState = false;
  PPort* port = GetPort_PDraw();
  SetState(buffer);
  SetSize_ANSITerm(Console_EditState);
  if (toEnd) FirstLine_EditState = std::max(1, LineCount() - WindowHeight_EditState + 1);
  NewDisplay_EditDisplay();
  // The message line is redrawn only when it belongs to the buffer being drawn.
  if (message && buffer == edited) {
    char text[256];
    Assign_Strings(text, MessageText_EditState);
    Message_EditDisplay(text);
  }
  // The drawn buffer's state, including a first line moved by toEnd, is stored before the edited
  // buffer's state is loaded again.
  SaveTargetState(buffer);
  SetState(edited);
  MessageActive_EditState = message;
  SetPort_PDraw(port);
}

bool BufferWindowIsOpen_EditUtility(BufferHandle buffer) {
  if (!buffer || GetOrganization_Buffer(buffer) != TextLines_Buffer) return false;
  return ValidWindow(buffer, ReadRecord(buffer)) != nullptr;
}

bool SaveBufferState_EditUtility(BufferHandle buffer) {
  BufferWindowState r = ReadRecord(buffer);
  EditWindow* e = ValidWindow(buffer, r);
  if (!e) return false;
  // The root window's size is not taken into the record.
  if (e->window != RootWindow()) GetWindowParameters_ModWindow(e->window, r.parameters);
  WriteRecord(buffer, r);
  return true;
}

void SaveWindowSize_EditUtility(BufferHandle buffer, const WindowParameters& parameters) {
  if (!buffer) return;
  BufferWindowState r = ReadRecord(buffer);
  r.parameters = parameters;
  WriteRecord(buffer, r);
}

int32_t BufferKind_EditUtility(StrIn name) {
  // Any other name gives 0.
  if (Equal_Strings(name, "Command")) return 1;
  if (Equal_Strings(name, "List")) return 2;
  return 0;
}

// ---- buffer windows ----------------------------------------------------------------------------------

bool CreateBufferWindow_EditUtility(BufferHandle buffer, const WindowParameters& parameters, int16_t windowKind,
                                    bool usePlacement, bool inFront, bool visible) {
  if (!buffer) return false;
  MessageClear_EditDisplay();
  CursorHide_ANSITerm(Console_EditState);
  SaveEditState_EditUtility();
  BufferWindowState r = ReadRecord(buffer);
  // If the buffer already has a live window, the editor switches its console to that window and
  // makes none. False then means nothing new was created.
  if (EditWindow* e = ValidWindow(buffer, r)) {
    Console_EditState = e->terminal;
    Window_EditState = e->window;
    return false;
  }
  if (usePlacement) {
    // Cascade: each open window shifts a new default window by 16. With OpenWindows 2 the offset
    // is 32, giving top 78, left 52, bottom 504 and right 568. A stored placement (top not 0) is
    // kept and only clipped to the active screen.
    if (OpenWindows < 1) OpenWindows = 1;
    int32_t offset = 16 * OpenWindows;
    if (r.parameters.top == 0) {
      const WindowParameters& d = DefaultWindowDescr_EditUtility;
      r.parameters = WindowParameters{int16_t(d.top + offset),    int16_t(d.left + offset),
                                      int16_t(d.bottom + offset), int16_t(d.right + offset),
                                      d.font,                     10};
    }
    ClipToActiveScreen_ModWindow(r.parameters);
  } else {
    r.parameters = parameters;
  }
  // The parameters are stored before the window is made, so they stay in the record even if
  // creation fails; the second write adds the window numbers.
  WriteRecord(buffer, r);
  bool ok = DoCreateEditTerminal(buffer, 0, windowKind, inFront && visible, true, visible, r);
  if (ok) {
    WriteRecord(buffer, r);
    // The shell's list window is tracked in ListConsole_EditState and does not count toward the
    // cascade.
    if (buffer == ShellList()) {
      EditWindow* e = FindNumber(r.terminal);
      ListConsole_EditState = e ? e->terminal : nullptr;
    } else {
      ++OpenWindows;
    }
  }
  return ok;
}

bool OpenBufferWindow_EditUtility(BufferHandle buffer, bool inFront) {
  return CreateBufferWindow_EditUtility(buffer, DefaultWindowDescr_EditUtility, DocumentZoom_ModWindow, true,
                                        inFront, true);
}

bool CreateEditTerminal_EditUtility(BufferHandle buffer, int16_t resourceId, WindowParameters& parameters,
                                    int16_t windowKind, bool inFront, bool goAway, bool visible,
                                    GraphicsWindow*& window, Terminal*& terminal) {
  window = nullptr;
  terminal = nullptr;
  // A fresh record that is never written to the buffer. The window is registered with the buffer,
  // so the terminal callbacks find it, but ValidWindow and BufferOfWindow do not.
  BufferWindowState r{};
  r.parameters = parameters;
  if (!DoCreateEditTerminal(buffer, resourceId, windowKind, inFront, goAway, visible, r)) return false;
  // The window and terminal are taken from the registry entry just made.
  EditWindow* e = FindNumber(r.window);
  if (!e) return false;
  window = e->window;
  terminal = e->terminal;
  parameters = r.parameters;
  return true;
}

bool CloseBufferWindow_EditUtility(BufferHandle buffer) {
  BufferWindowState r = ReadRecord(buffer);
  EditWindow* e = ValidWindow(buffer, r);
  if (!e) return false;
  GraphicsWindow* window = e->window;
  Terminal* terminal = e->terminal;
  uint64_t number = e->number;
  // The root terminal and root window are shared and are never closed here. The registry entry is
  // dropped only when something of its own was closed.
  bool rootTerminal = terminal == RootTerminal();
  bool rootWindow = window == RootWindow();
  if (!rootTerminal) Close_ANSITerm(terminal);
  if (!rootWindow) {
    r.signature[0] = 0;
    Remove_ModWindow(window);
  }
  if (!rootTerminal || !rootWindow) Unregister(number);
  if (buffer == ShellList()) ListConsole_EditState = nullptr;
  // The editor must not keep drawing on a terminal that is gone.
  if (!rootTerminal && Console_EditState == terminal) {
    Console_EditState = RootTerminal();
    Window_EditState = RootWindow();
  }
  // The record keeps the buffer's saved state and parameters but no longer names a window, so
  // ValidWindow fails for it from now on.
  r.terminal = 0;
  r.systemWindow = 0;
  r.window = 0;
  --OpenWindows;
  WriteRecord(buffer, r);
  return true;
}

void ActivateWindow_EditUtility(PWindow* systemWindow, bool active) {
  BufferHandle buffer = BufferOfWindow(systemWindow);
  if (!buffer) return;
  // FindSystem can't fail here, since BufferOfWindow found the buffer through the same entry.
  Terminal* t = FindSystem(systemWindow)->terminal;
  CursorHide_ANSITerm(t);
  if (active) {
    // On activation, the message line is shown again when it belongs to this window's buffer. On
    // deactivation, the mouse cursor goes back to the arrow.
    if (MessageActive_EditState && buffer == EditBuffer_EditState) {
      char text[256];
      Assign_Strings(text, MessageText_EditState);
      Message_EditDisplay(text);
    }
    ScrollBars_ANSITerm.drawControls(t);
  } else {
    SetArrowCursor_Mouse();
  }
  Show_ScrollBars(t, active);
}

bool BringToFront_EditUtility(PWindow* systemWindow) {
  CursorHide_ANSITerm(Console_EditState);
  BufferHandle buffer = BufferOfWindow(systemWindow);
  if (!buffer) return false;
  // The buffer becomes the edit buffer without a redraw, and its window comes to the front.
  SetupBuffer_EditUtility(buffer, false, false, true);
  return true;
}

BufferHandle CloseFrontWindow_EditUtility() {
  // Only a front window whose buffer is linked both ways is closed. The result is the buffer
  // closed, or NIL when none was.
  BufferHandle buffer = BufferOfWindow(FrontWindow_PScreen());
  if (!buffer) return nullptr;
  MessageClear_EditDisplay();
  SaveEditState_EditUtility();
  return CloseBufferWindow_EditUtility(buffer) ? buffer : nullptr;
}

bool UpdateMacWindow_EditUtility(PWindow* systemWindow) {
  BufferHandle buffer = BufferOfWindow(systemWindow);
  if (!buffer) return false;
  UpdateBuffer_EditUtility(buffer, false);
  return true;
}

void ZoomBufferWindow_EditUtility(BufferHandle buffer, bool zoomOut) {
  if (!buffer) return;
  GraphicsWindow* window = Window_EditState;
  Terminal* terminal = Console_EditState;
  // The buffer's own window is zoomed when it has one; otherwise the current window is.
  if (EditWindow* e = ValidWindow(buffer, ReadRecord(buffer))) {
    window = e->window;
    terminal = e->terminal;
  }
  // Horizontal scrolling is reset to column 0 before the zoom, and the new window size goes into
  // the buffer's record after it.
  FirstColumn_EditState = 0;
  if (terminal && terminal->HorizontalBar) SetValue_PScrollBar(static_cast<PScrollBar*>(terminal->HorizontalBar), 0);
  if (zoomOut) ZoomOut_ModWindow(window);
  else ZoomIn_ModWindow(window);
  SaveBufferState_EditUtility(buffer);
}

BufferHandle WindowBuffer_EditUtility(PWindow* systemWindow) { return BufferOfWindow(systemWindow); }

// ---- primitives ----------------------------------------------------------------------------------------

void CharsForward_EditUtility(int32_t count, int32_t& line, int32_t& column) {
  // A line's end is a stop of its own: moving forward goes up to column length + 1, and only then
  // to column 1 of the next line. Example: on a 3-character line from column 3, two steps reach
  // the next line, column 1. The walk stops at the end of the last line.
  line = CursorLine_EditState;
  column = CursorColumn_EditState;
  const int32_t lines = LineCount();
  for (; count > 0; --count) {
    if (column <= LineLength(line)) {
      ++column;
    } else if (line < lines) {
      ++line;
      column = 1;
    } else {
      break;
    }
  }
}

void CharsBackward_EditUtility(int32_t count, int32_t& line, int32_t& column) {
  line = CursorLine_EditState;
  column = CursorColumn_EditState;
  for (; count > 0; --count) {
    if (column > 1) {
      --column;
    } else if (line > 1) {
      --line;
      column = LineLength(line) + 1;
    } else {
      break;
    }
  }
}

// Each step skips a word and then the spaces after it; stepStart is where the last step began.
// Example: on "ab cd" from column 1, one step ends at column 4 with stepStart 1.
void WordsForward_EditUtility(int32_t count, int32_t& line, int32_t& column, int32_t& stepStart) {
  line = CursorLine_EditState;
  column = CursorColumn_EditState;
  stepStart = column;
  const int32_t lines = LineCount();
  char text[kLine + 1];
  for (;;) {
    int32_t length = FetchLine(EditBuffer_EditState, line, text);
    while (count > 0 && column <= length) {
      stepStart = column;
      while (column <= length && text[column - 1] != ' ') ++column;
      while (column <= length && text[column - 1] == ' ') ++column;
      --count;
    }
    // Passing a line's end to column 1 of the next line uses up one step. On the last line, the
    // cursor stops just past its last character.
    if (count <= 0) return;
    if (line >= lines) {
      column = length + 1;
      return;
    }
    ++line;
    column = 1;
    stepStart = 1;
    --count;
    if (count <= 0) return;
  }
}

void WordsBackward_EditUtility(int32_t count, int32_t& line, int32_t& column, int32_t& stepEnd) {
  line = CursorLine_EditState;
  // k counts the characters before the cursor. Each step skips spaces and then a word backward,
  // and end is where the last step started.
  int32_t k = CursorColumn_EditState - 1;
  int32_t end = k;
  char text[kLine + 1];
  for (;;) {
    int32_t length = FetchLine(EditBuffer_EditState, line, text);
    // Example: on "ab cd" with the cursor at column 6, one step gives column 4 and stepEnd 6.
    k = std::min(k, length);
    while (count > 0 && k > 0) {
      end = k;
      while (k > 0 && text[k - 1] == ' ') --k;
      while (k > 0 && text[k - 1] != ' ') --k;
      --count;
    }
    if (count <= 0) {
      column = k + 1;
      break;
    }
    if (line <= 1) {
      column = 1;
      break;
    }
    --line;
    // Crossing to the line above lands after its last character and uses up one step.
    k = LineLength(line);
    end = k;
    --count;
    if (count <= 0) {
      column = k + 1;
      break;
    }
  }
  stepEnd = end + 1;
}

bool FindString_EditUtility(StrIn pattern) {
  const int32_t n = Length_Strings(pattern);
  // An empty pattern, or no edit buffer, finds nothing and leaves the cursor where it is.
  if (n == 0 || !EditBuffer_EditState) return false;
  char text[kLine + 1];
  const int32_t lines = LineCount();
  const int32_t cl = CursorLine_EditState;
  const int32_t cc = CursorColumn_EditState;
  if (Forward_EditState) {
    for (int32_t line = std::max(cl, 1); line <= lines; ++line) {
      FetchLine(EditBuffer_EditState, line, text);
      int32_t start = line == cl ? cc : 0;  // after the cursor on its own line
      if (start < 0) start = 0;
      // Index cc is the column just after the cursor, so a match starting at the cursor is passed
      // over and a repeated search moves on. A line shorter than that is skipped.
      int32_t at = start <= Length_Strings(text) ? Search_Strings(text, pattern, start) : -1;
      if (at >= 0) {
        MoveCursor_EditDisplay(line, at + 1);
        return true;
      }
    }
    return false;
  }
  for (int32_t line = std::min(cl, lines); line >= 1; --line) {
    int32_t length = FetchLine(EditBuffer_EditState, line, text);
    if (line == cl) {
      // Only what stands in front of the cursor.
      length = std::clamp(cc - 1, 0, length);
      text[length] = 0;
    }
    // The last match on the line is the nearest one before the cursor; on the cursor's line a
    // match must end before the cursor. Example: "abcabc" with the cursor at column 4 and the
    // pattern "abc" finds column 1.
    int32_t found = -1;
    for (int32_t at = Search_Strings(text, pattern, 0); at >= 0; at = Search_Strings(text, pattern, at + 1))
      found = at;
    if (found >= 0) {
      MoveCursor_EditDisplay(line, found + 1);
      return true;
    }
  }
  return false;
}

bool AtString_EditUtility(StrIn pattern) {
  if (Length_Strings(pattern) == 0) return false;
  char text[kLine + 1];
  int32_t length = FetchLine(EditBuffer_EditState, CursorLine_EditState, text);
  int32_t start = CursorColumn_EditState - 1;
  // True only when the pattern starts exactly at the cursor.
  if (start < 0 || start > length) return false;
  return Search_Strings(text, pattern, start) == start;
}

void InsertString_EditUtility(int32_t count, StrIn text, int32_t& line, int32_t& column) {
  const int32_t cl = CursorLine_EditState;
  const int32_t cc = CursorColumn_EditState;
  char current[kLine + 1];
  const int32_t L = FetchLine(EditBuffer_EditState, cl, current);
  const int64_t s = Length_Strings(text);
  int64_t n = std::max(count, 0);
  // The number of copies is reduced so that the line stays within its capacity. With 6 columns
  // free, a 4-character text and a count of 3 insert one copy.
  if (s * n > kLine - L) n = s > 0 ? (kLine - L) / s : 0;
  line = cl;
  // The returned column follows the text actually inserted. With nothing to insert it is the
  // cursor's column, and the line is left untouched.
  column = int32_t(cc + s * n);
  if (s * n <= 0) return;
  std::string result(current, size_t(std::clamp(cc - 1, 0, L)));
  for (int64_t i = 0; i < n; ++i) result.append(text.s, size_t(s));
  if (cc - 1 < L) result.append(current + std::max(cc - 1, 0));
  // Column 1 of the line after the last makes a new line at the buffer's end.
  if (cc == 1 && cl == LineCount() + 1) {
    std::string cut = result.substr(0, size_t(kLine));
    Append_BufferText(EditBuffer_EditState, StrIn(cut.c_str(), int32_t(cut.size())));
  } else {
    PutLine(EditBuffer_EditState, cl, result);
  }
}

void InsertLine_EditUtility(int32_t count, StrIn text, int32_t& line, int32_t& column) {
  const int32_t cl = CursorLine_EditState;
  const int32_t cc = CursorColumn_EditState;
  line = cl;
  column = cc;
  if (count <= 0 || !EditBuffer_EditState) return;
  BufferHandle b = EditBuffer_EditState;
  std::string piece(text.s, size_t(Length_Strings(text)));
  // At column 1, count new lines, each holding text, go in above the cursor's line. The cursor
  // stays on that original line, which is now count lines further down.
  if (cc <= 1) {
    if (!Insert_BufferText(b, cl, count)) return;
    for (int32_t i = 0; i < count; ++i) PutLine(b, cl + i, piece);
    line = cl + count;
    column = 1;
    return;
  }
  char current[kLine + 1];
  const int32_t L = FetchLine(b, cl, current);
  // Otherwise the line is split at the cursor into count line breaks, each preceded by text.
  // "abcd" with the cursor at column 3, text "X" and count 2 gives "abX", "X", "cd", and the
  // cursor goes to column 1 of the last of these.
  const int32_t cut = std::min(cc - 1, L);
  std::string head(current, size_t(cut));
  std::string tail(current + cut);
  if (cl > LineCount()) {  // past the last line: the line is made first
    if (!Insert_BufferText(b, cl, 1)) return;
  }
  if (!Insert_BufferText(b, cl + 1, count)) return;
  PutLine(b, cl, head + piece);
  for (int32_t i = 1; i < count; ++i) PutLine(b, cl + i, piece);
  PutLine(b, cl + count, tail);
  line = cl + count;
  column = 1;
}

void BufferRead_EditUtility(BufferHandle source) {
  BufferHandle b = EditBuffer_EditState;
  const int32_t n = RecordCount_BufferText(source);
  if (n == 0 || !b) return;
  // The source lines first: the source may be the edit buffer itself.
  std::vector<std::string> src(static_cast<size_t>(n));
  char text[kLine + 1];
  for (int32_t i = 0; i < n; ++i) src[size_t(i)] = std::string(text, size_t(FetchLine(source, i + 1, text)));

  const int32_t cl = CursorLine_EditState;
  const int32_t cc = CursorColumn_EditState;
  const int32_t lines = RecordCount_BufferText(b);
  std::string head, tail;
  // A cursor beyond the buffer's last line has no line to split, so head and tail stay empty.
  if (cl <= lines) {
    int32_t L = FetchLine(b, cl, text);
    int32_t cut = std::clamp(cc - 1, 0, L);
    head.assign(text, size_t(cut));
    tail.assign(text + cut);
  }
  // A single source line is inserted within the cursor's line, and Insert_EditDisplay is given the
  // position just after it.
  if (n == 1) {
    if (cl > lines) {
      if (!Insert_BufferText(b, cl, 1)) return;
    }
    PutLine(b, cl, head + src[0] + tail);
    Insert_EditDisplay(cl, cc + int32_t(src[0].size()));
    return;
  }
  // With several lines, the cursor's line is split around them, so one line fewer is inserted than
  // the source has, unless the cursor is past the end. Example: "abcd" at column 3 with source
  // "X", "Y" gives "abX", "Ycd" and the position next line, column 2.
  int32_t inserted = cl <= lines ? n - 1 : n;
  if (!Insert_BufferText(b, cl, inserted)) return;
  const int32_t lastLine = cl + n - 1;
  PutLine(b, cl, head + src[0]);
  for (int32_t i = 1; i < n - 1; ++i) PutLine(b, cl + i, src[size_t(i)]);
  PutLine(b, lastLine, src[size_t(n - 1)] + tail);
  Insert_EditDisplay(lastLine, int32_t(src[size_t(n - 1)].size()) + 1);
}

void BufferWrite_EditUtility(BufferHandle target, int32_t fromLine, int32_t fromColumn, int32_t toLine,
                             int32_t toColumn) {
  if (!target) return;
  char text[kLine + 1];
  for (int32_t line = fromLine; line <= toLine; ++line) {
    int32_t length = FetchLine(EditBuffer_EditState, line, text);
    int32_t from = line == fromLine ? fromColumn : 1;
    int32_t to = line == toLine ? toColumn : length + 1;
    std::string piece;
    AppendColumns(piece, text, length, from, to);
    Append_BufferText(target, StrIn(piece.c_str(), int32_t(piece.size())));
  }
}
