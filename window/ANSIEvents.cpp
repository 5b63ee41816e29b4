/*
 * Turns platform events into terminal key events. NextEvent_ANSIEvents replays a pushed-back
 * event, reuses the event saved by a background-window click, or fetches one through
 * PlatformFetch, which handles menu clicks, command keys, update bracketing and high-level events
 * right away. UserEventHandler takes content clicks, keys, updates, activation and suspend/resume,
 * and SystemEventHandler takes mouse-up, menu-bar clicks, background-window clicks and the frame
 * parts. Both end in ServeWindowProcs. The delivered kind is stored in the ANSIBase triple, which
 * drives double-click counting and drag following, and TranslateCharacterCode_ANSIEvents maps key
 * codes to kinds.
 */
#include "window/ANSIEvents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/MacEnv.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "window/ANSIBase.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

// When set, the next NextEvent call returns the Again triple without fetching and clears the flag.
bool Again_ANSIEvents = false;
uint8_t AgainKey_ANSIEvents = 0;
uint8_t AgainCharacter_ANSIEvents = 0;
uint8_t AgainModifiers_ANSIEvents = 0;
// Set by a content click. Cleared by mouse-up, by clicks outside the front content, by system
// events and by releasing the button.
bool Dragging_ANSIEvents = false;
PWindow* FoundWindow_ANSIEvents = nullptr;
// The last record read by PlatformFetch, which is replayed when ProcessingKeyWindow_ANSITerm is
// set.
PEvent CurrentEvent_ANSIEvents;

namespace {

bool initialized = false;

// Two clicks closer than this (vertical plus horizontal distance, in
// pixels) count as one place.
constexpr int32_t kClickTolerance = 6;
// The smallest content a window can be grown to.
constexpr int32_t kMinGrowWidth = 84;
constexpr int32_t kMinGrowHeight = 32;

// Key-up events are never read by this module.
constexpr uint32_t kReadMask = EveryEvent_PEvents & ~Mask_PEvents(KeyUp_PEvents);

// Example: 40000 becomes 32767, and -40000 becomes -32768.
int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Keeps bits 8 to 12 of the modifiers. Example: 0x0300 gives 3, which is Command_Modifier |
// Shift_Modifier.
uint8_t ModifierByte(uint16_t modifiers) { return uint8_t((modifiers >> 8) & 0x1F); }

// The event is mirrored into theEvent_MacEnv for readers that expect 16-bit coordinates.
void StoreEvent(const PEvent& e) {
  CurrentEvent_ANSIEvents = e;
  theEvent_MacEnv.what = int16_t(e.what);
  theEvent_MacEnv.message = e.message;
  theEvent_MacEnv.when = e.when;
  theEvent_MacEnv.whereV = Clamp16(e.where.v);
  theEvent_MacEnv.whereH = Clamp16(e.where.h);
  theEvent_MacEnv.modifiers = e.modifiers;
}

// Every live window of the screen belongs to the program.
bool IsApplicationWindow(PWindow* w) { return w && IsWindow_PScreen(w); }

// The root record of a program window, whatever record its reference
// value points to (the root itself, a terminal or a dialog).
WindowDescriptor* RootOf(PWindow* w) {
  // The reference value must begin with a four-character tag. The final check rejects any record
  // that is not tagged 'W' or whose systemWindow is not w.
  if (!IsApplicationWindow(w)) return nullptr;
  auto* rec = static_cast<const char*>(GetRefCon_PScreen(w));
  if (!rec) return nullptr;
  WindowDescriptor* root = nullptr;
  if (std::memcmp(rec, "WIND", 4) == 0) {
    root = reinterpret_cast<WindowDescriptor*>(const_cast<char*>(rec));
  } else if (std::memcmp(rec, "ANSI", 4) == 0) {
    auto* t = reinterpret_cast<const Terminal*>(rec);
    if (t->Descriptor) root = t->Descriptor->descriptor;
  } else if (std::memcmp(rec, "DIAL", 4) == 0) {
    // A dialog's record lies above this layer; its window is one of ours.
    if (GraphicsWindow* g = RootWindow_ModWindow(w)) root = g->descriptor;
  }
  if (!root || root->tag[0] != 'W' || root->systemWindow != w) return nullptr;
  return root;
}

// Where windows may be dragged: the screen below the menu bar, inset a
// little so that a title bar stays within reach.
PRect DragBounds() {
  PRect s = ScreenRect_PScreen();
  // The bounds are inset 4 pixels on each side and start below the menu bar.
  return MakeRect_PTypes(s.left + 4, s.top + MenuBarHeight_PScreen() + 4, s.right - 4, s.bottom - 4);
}

// Reads the next platform event of any kind but key-up (waiting at most
// sleepTicks, 0: not at all) and does what the window system needs done at
// once: suspend and resume, menu-bar clicks and command keys, updates and
// high-level events. TRUE for an event the user-event handler takes; the
// modifier byte is then set.
bool PlatformFetch(PEvent& e, uint32_t sleepTicks, uint8_t& modifiers) {
  // sleepTicks > 0 waits, and 0 only polls. StoreEvent runs even when no event came, so
  // CurrentEvent_ANSIEvents always holds this fetch's record, and the drag-following branch of
  // NextEvent reads its where field.
  bool got = sleepTicks > 0 ? WaitNextEvent_PEvents(kReadMask, e, sleepTicks) : GetNextEvent_PEvents(kReadMask, e);
  StoreEvent(e);
  if (!got) return false;
  bool user = false;
  switch (e.what) {
    case OSEvt_PEvents:
      // The top byte of the message marks suspend/resume. A low bit of 0 means the program went to
      // the background.
      if ((e.message >> 24) == SuspendResumeMessage_PEvents) {
        gInBackground_MacEnv = (e.message & 1) == 0;
        user = true;
      }
      break;
    case MouseDown_PEvents: {
      PWindow* w = nullptr;
      // Only content and menu-bar clicks count as user events, so the modifier byte stays 0 for
      // frame clicks. Every mouse-down still reaches SystemEventHandler when UserEventHandler
      // declines it: a menu-bar click runs the hook here and is then delivered as MenuBar_KeyKind.
      int16_t part = FindWindow_PScreen(e.where, w);
      if (part == InContent_PScreen) {
        user = true;
      } else if (part == InMenuBar_PScreen) {
        if (MenuClick_ANSITerm) MenuClick_ANSITerm(e.where);
        user = true;
      }
      break;
    }
    case KeyDown_PEvents:
      // A command key goes to the menu hook and is still delivered, so
      // TranslateCharacterCode_ANSIEvents then gives it a kind.
      if ((e.modifiers & CmdKey_PEvents) && MenuKey_ANSITerm) MenuKey_ANSITerm(uint8_t(e.message & 0xFF));
      user = true;
      break;
    case AutoKey_PEvents: user = true; break;
    case UpdateEvt_PEvents:
      if (IsApplicationWindow(e.window)) {
        BeginUpdate_PScreen(e.window);
        EndUpdate_PScreen(e.window);
        // Each window draws into a picture of its own that the screen shows
        // where it is uncovered: an update taken here for a window hidden
        // behind others must still be drawn, or the window comes forward
        // blank.
        user = IsVisible_PScreen(e.window);
      }
      break;
    case ActivateEvt_PEvents: user = IsApplicationWindow(e.window); break;
    case HighLevelEvent_PEvents:
      // High-level events are handled only through the hook and are never delivered.
      if (HighLevelEvent_ANSITerm) HighLevelEvent_ANSITerm(e);
      break;
    default: break;
  }
  if (user) modifiers = ModifierByte(e.modifiers);
  return user;
}

// Serves the window procedures of the terminal behind w (t itself when w
// is NIL) for a window event.
void ServeWindowProcs(Terminal* t, PWindow* w, uint8_t& kind) {
  // The terminal is the one owning w, or t when w is null.
  Terminal* term = w ? WindowTerminal_ANSITerm(w) : t;
  if (!term) return;
  uint8_t original = kind;
  switch (kind) {
    case Deactivate_KeyKind: ScrollBars_ANSITerm.show(term, false); break;
    case Activate_KeyKind: ScrollBars_ANSITerm.show(term, true); break;
    case OSEvent_KeyKind: ScrollBars_ANSITerm.show(term, !gInBackground_MacEnv); break;
    case Update_KeyKind:
      if (term->UpdateProc) {
        term->UpdateProc(term);
        kind = Consumed_KeyKind;
      }
      break;
    case Iconize_KeyKind:
    case Resized_KeyKind:
      ScrollBars_ANSITerm.resize(term);
      if (term->ResizeProc) {
        term->ResizeProc(term);
        kind = Consumed_KeyKind;
      }
      break;
    default: break;
  }
  // Deactivate_KeyKind through Resized_KeyKind covers every window kind from 52 to 58. Together
  // with WindowClose_KeyKind, these store 1 (Consumed_KeyKind) as the last kind. On the fetch
  // paths, NextEvent overwrites it afterwards with the delivered kind.
  if ((original >= Deactivate_KeyKind && original <= Resized_KeyKind) || original == WindowClose_KeyKind) {
    LastKeyCode_ANSIBase = 1;
  }
}

// The 1-based cell under a point in t's window (local coordinates). A bar
// cursor goes after a cell clicked in its right half.
void ComputeCursorPosition(Terminal* t, PPoint local) {
  // Example: ColumnWidth 8, TextLeft 2 and local.h 7 give column (7 + 4 - 2) / 8 + 1 = 2 with a
  // bar cursor, but (7 - 2) / 8 + 1 = 1 otherwise. A zero line height or column width leaves that
  // coordinate unchanged.
  int32_t half = CursorShape_ANSITerm == 1 ? t->ColumnWidth / 2 : 0;
  if (t->LineHeight > 0) t->MouseRow = (local.v - t->TextTop) / t->LineHeight + 1;
  if (t->ColumnWidth > 0) t->MouseColumn = (local.h + half - t->TextLeft) / t->ColumnWidth + 1;
}

PPoint ToLocal(Terminal* t, PPoint global) {
  // Falls back to the global point when the terminal has no window port.
  PPort* port = t->Window ? GetWindowPort_PScreen(t->Window) : nullptr;
  return port ? GlobalToLocal_PScreen(port, global) : global;
}

// Mouse in content, keys, updates, activates, suspend and resume.
bool UserEventHandler(Terminal* t, const PEvent& e, uint8_t& kind, uint8_t& character) {
  switch (e.what) {
    case MouseDown_PEvents: {
      // A replayed background-window click is already known to target this window, so the window
      // test is skipped for it.
      if (!ProcessingKeyWindow_ANSITerm) {
        PWindow* w = nullptr;
        int16_t part = FindWindow_PScreen(e.where, w);
        FoundWindow_ANSIEvents = w;
        // Clicks outside the front window's content go to SystemEventHandler.
        if (part != InContent_PScreen || w != FrontWindow_PScreen()) {
          Dragging_ANSIEvents = false;
          return false;
        }
      }
      ProcessingKeyWindow_ANSITerm = false;
      PPoint local = ToLocal(t, e.where);
      // Scroll-bar clicks, and clicks right of the text when there is a vertical bar, are consumed
      // instead of moving the cursor.
      if (ScrollBars_ANSITerm.track(t)) {
        kind = Consumed_KeyKind;
      } else if (t->VerticalBar && local.h >= t->TextRect.right) {
        kind = Consumed_KeyKind;
      } else {
        ComputeCursorPosition(t, local);
        kind = Mouse_KeyKind;
        Dragging_ANSIEvents = true;
      }
      return true;
    }
    case KeyDown_PEvents:
    case AutoKey_PEvents:
      FoundWindow_ANSIEvents = nullptr;
      TranslateCharacterCode_ANSIEvents(e, EnableApplicationMode_ANSITerm && t->KeypadApplication, kind, character);
      return true;
    case UpdateEvt_PEvents:
      kind = Update_KeyKind;
      FoundWindow_ANSIEvents = e.window;
      // Character 1 tells the caller that the update is for t's own window.
      character = e.window == t->Window ? 1 : 0;
      t->FullRedraw = true;
      ServeWindowProcs(t, e.window, kind);
      return true;
    case ActivateEvt_PEvents:
      FoundWindow_ANSIEvents = e.window;
      if (e.modifiers & ActiveFlag_PEvents) {
        kind = Activate_KeyKind;
        CursorShow_ANSITerm(t);
      } else {
        kind = Deactivate_KeyKind;
        DoCursorHide_ANSITerm(t);
      }
      ServeWindowProcs(t, e.window, kind);
      return true;
    case OSEvt_PEvents:
      kind = OSEvent_KeyKind;
      if (gInBackground_MacEnv) {
        DoCursorHide_ANSITerm(t);
      } else {
        // On resume, the highlight colour is read again and the current cursor shape applied
        // again.
        GetHiliteColor_Graphics();
        SetCursorShape_PBackend(GetCursorShape_PBackend());
      }
      ServeWindowProcs(t, nullptr, kind);
      return true;
    default: return false;
  }
}

// Mouse-up, menu-bar clicks, and the frame parts (drag bar, grow box,
// close box, zoom box) and background clicks, tracked here.
bool SystemEventHandler(Terminal* t, PEvent& e, uint8_t& kind) {
  if (e.what == MouseUp_PEvents) {
    Dragging_ANSIEvents = false;
    // The double-click window runs from the release, not from the press.
    t->ClickDeadline = e.when + DoubleClickTicks_PEvents();
    return false;
  }
  if (e.what != MouseDown_PEvents) return false;
  PWindow* w = nullptr;
  int16_t part = FindWindow_PScreen(e.where, w);
  if (part == InMenuBar_PScreen) {
    kind = MenuBar_KeyKind;
    FoundWindow_ANSIEvents = nullptr;
    return true;
  }
  if (!w) return false;
  // A click in a background window without Command becomes Window_KeyKind, and the event is saved.
  // If ReportFrontClick_ANSITerm is set, the next NextEvent call replays it as a content click.
  if (w != FrontWindow_PScreen() && !(e.modifiers & CmdKey_PEvents)) {
    DoCursorHide_ANSITerm(t);
    kind = Window_KeyKind;
    FoundWindow_ANSIEvents = w;
    e.window = w;
    CurrentEvent_ANSIEvents.window = w;
    ProcessingKeyWindow_ANSITerm = ReportFrontClick_ANSITerm;
    ServeWindowProcs(t, FoundWindow_ANSIEvents, kind);
    return true;
  }
  DoCursorHide_ANSITerm(t);
  WindowDescriptor* root = RootOf(w);
  // The cursor shape is hidden while the frame is tracked and restored afterwards.
  int32_t shape = GetCursorShape_PBackend();
  switch (part) {
    case InDrag_PScreen:
      kind = Moved_KeyKind;
      if (root) root->zoomed = false;
      SetCursorShape_PBackend(0);
      DragWindow_PScreen(w, e.where, DragBounds());
      SetCursorShape_PBackend(shape);
      break;
    case InGrow_PScreen: {
      LastKeyCode_ANSIBase = 0;
      SetCursorShape_PBackend(0);
      // A window whose controls need more room says so in its root.
      const int32_t leastWidth = std::max<int32_t>(kMinGrowWidth, root ? root->leastWidth : 0);
      const int32_t leastHeight = std::max<int32_t>(kMinGrowHeight, root ? root->leastHeight : 0);
      int32_t size = GrowWindow_PScreen(w, e.where, MakeRect_PTypes(leastWidth, leastHeight, 32767, 32767));
      SetCursorShape_PBackend(shape);
      // A size of 0 means the grow was abandoned, and no event is delivered.
      if (size == 0) return false;
      kind = Resized_KeyKind;
      if (root) root->zoomed = false;
      PRect old;
      // The old area is erased and shown before the resize, then invalidated, so its content is
      // redrawn at the new size.
      GetPortRect_GraphBase(w, old);
      PPort* keep = GetPort_PDraw();
      SetPort_PDraw(GetWindowPort_PScreen(w));
      EraseRect_PDraw(old);
      SetPort_PDraw(keep);
      Present_PBackend();
      // Width comes from the low 16 bits and height from the high 16 bits: 0x00C80190 gives 400
      // and 200.
      SizeWindow_PScreen(w, size & 0xFFFF, (size >> 16) & 0xFFFF, true);
      InvalRect_PScreen(w, old);
      break;
    }
    case InGoAway_PScreen:
      if (!TrackGoAway_PScreen(w, e.where)) {
        // If the close box is not confirmed, the event is not delivered.
        kind = 0;
        return false;
      }
      kind = WindowClose_KeyKind;
      break;
    case InZoomIn_PScreen:
    case InZoomOut_PScreen: {
      if (!root || !root->zoomable) return false;
      LastKeyCode_ANSIBase = 0;
      SetCursorShape_PBackend(0);
      bool inside = TrackBox_PScreen(w, e.where, part);
      SetCursorShape_PBackend(shape);
      if (!inside) return false;
      kind = Resized_KeyKind;
      PRect r;
      // Each click toggles between zoomed and unzoomed, using the root's flag.
      DoZoom_ModWindow(root->graphics, r, !root->zoomed, true);
      break;
    }
    // A Command-click in the front window's content lands here and is not delivered.
    default: return false;  // content with the command key held
  }
  FoundWindow_ANSIEvents = w;
  if (kind == Moved_KeyKind || kind == Resized_KeyKind) {
    t->FullRedraw = true;
    GraphicsWindow* g = root ? root->graphics : (w == t->Window ? t->Descriptor : nullptr);
    if (g) {
      WindowParameters p{};
      GetWindowParameters_ModWindow(g, p);
    }
  }
  ServeWindowProcs(t, w, kind);
  return true;
}

}  // namespace

void InitModule_ANSIEvents() {
  if (initialized) return;
  initialized = true;
  InitModule_ANSIBase();
  InitModule_MacEnv();
}

void ResetState_ANSIEvents() {
  ProcessingKeyWindow_ANSITerm = false;
  Again_ANSIEvents = false;
  FoundWindow_ANSIEvents = nullptr;
  LastKeyCode_ANSIBase = 0;
  ReportFrontClick_ANSITerm = true;
}

bool NextEvent_ANSIEvents(Terminal* t, uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  // All outputs start at 0, and a null terminal delivers nothing.
  kind = character = modifiers = 0;
  if (!t) return false;
  PPort* saved = GetPort_PDraw();
  SetPort_PDraw(t->Window ? GetWindowPort_PScreen(t->Window) : nullptr);

  if (Again_ANSIEvents) {
    Again_ANSIEvents = false;
    kind = AgainKey_ANSIEvents;
    character = AgainCharacter_ANSIEvents;
    modifiers = AgainModifiers_ANSIEvents;
    // The pushed-back triple is served again, and it counts as delivered only when its kind is
    // nonzero.
    ServeWindowProcs(t, FoundWindow_ANSIEvents, kind);
    return kind != 0;
  }

  PEvent e;
  bool user;
  // The event saved by SystemEventHandler is reused instead of fetching a new one.
  if (ProcessingKeyWindow_ANSITerm) {
    e = CurrentEvent_ANSIEvents;
    modifiers = ModifierByte(e.modifiers);
    user = true;
  } else {
    user = PlatformFetch(e, 1, modifiers);
  }

  bool delivered = false;
  if (user && UserEventHandler(t, e, kind, character)) {
    if (kind != MenuBar_KeyKind) DoCursorHide_ANSITerm(t);
    // A click at the same place before ClickDeadline is upgraded. After a single click it becomes
    // a double click and the deadline is renewed. After a double click it becomes a triple click
    // and the deadline is set to 0, so a fourth click starts over as a single click.
    if (kind == Mouse_KeyKind && FoundWindow_ANSIEvents == FrontWindow_PScreen() &&
        int32_t(e.when - t->ClickDeadline) < 0 &&
        std::abs(t->LastEventPoint.v - e.where.v) + std::abs(t->LastEventPoint.h - e.where.h) < kClickTolerance) {
      if (LastKeyCode_ANSIBase == Mouse_KeyKind) {
        kind = DoubleMouse_KeyKind;
        t->ClickDeadline = e.when + DoubleClickTicks_PEvents();
      } else if (LastKeyCode_ANSIBase == DoubleMouse_KeyKind) {
        kind = TripleMouse_KeyKind;
        t->ClickDeadline = 0;
      }
    }
    t->LastEventPoint = e.where;
    LastKeyCode_ANSIBase = kind;
    LastCharacter_ANSIBase = character;
    LastModifiers_ANSIBase = modifiers;
    delivered = true;
  } else if (SystemEventHandler(t, e, kind)) {
    if (kind != MenuBar_KeyKind) DoCursorHide_ANSITerm(t);
    LastKeyCode_ANSIBase = kind;
    LastCharacter_ANSIBase = character;
    LastModifiers_ANSIBase = modifiers;
    Dragging_ANSIEvents = false;
    delivered = true;
  } else if (Dragging_ANSIEvents && LastKeyCode_ANSIBase == Mouse_KeyKind &&
             FoundWindow_ANSIEvents == FrontWindow_PScreen()) {
    // The button may still be held after a click: follow the mouse.
    if (!Button_PEvents()) {
      Dragging_ANSIEvents = false;
    } else {
      int32_t row = t->MouseRow, column = t->MouseColumn;
      ComputeCursorPosition(t, ToLocal(t, CurrentEvent_ANSIEvents.where));
      bool changed = row != t->MouseRow || column != t->MouseColumn;
      if (StillDown_PEvents() && (changed || t->MouseRow <= 1 || t->MouseRow >= t->Lines)) {
        DoCursorHide_ANSITerm(t);
        kind = MouseStillDown_KeyKind;
        delivered = true;
      }
    }
  }
  // On idle the cursor blinks, and all outputs stay 0.
  if (!delivered) {
    kind = character = modifiers = 0;
    DoBlinkCursor_ANSITerm(t);
  }
  SetPort_PDraw(saved);
  return delivered;
}

// Peeks without removing the event. Kinds that NextEvent would deliver give true at once. Anything
// else is removed and handled by a polling fetch; a high-level event, for example, goes to its
// hook, and the call returns false.
bool EventAvailable_ANSIEvents() {
  PEvent e;
  if (!EventAvail_PEvents(kReadMask, e)) return false;
  switch (e.what) {
    case MouseDown_PEvents: {
      PWindow* w = nullptr;
      switch (FindWindow_PScreen(e.where, w)) {
        case InMenuBar_PScreen:
        case InContent_PScreen:
        case InDrag_PScreen:
        case InGrow_PScreen:
        case InGoAway_PScreen:
        case InZoomIn_PScreen:
        case InZoomOut_PScreen: return true;
        default: break;
      }
      break;
    }
    case KeyDown_PEvents:
    case AutoKey_PEvents:
    case OSEvt_PEvents: return true;
    case UpdateEvt_PEvents:
      if (IsApplicationWindow(e.window) && IsVisible_PScreen(e.window)) return true;
      break;
    case ActivateEvt_PEvents: return IsApplicationWindow(e.window);
    default: break;
  }
  uint8_t modifiers = 0;
  return PlatformFetch(e, 0, modifiers);
}

namespace {

// The key codes of F1 to F15.
constexpr uint8_t kFunctionKeys[] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64,
                                     0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B, 0x71};

// The arrow keys, by key code and by the character they send.
bool ArrowKey(uint8_t key, uint8_t& kind) {
  switch (key) {
    case 0x7B: kind = CursorLeft_KeyKind; return true;
    case 0x7C: kind = CursorRight_KeyKind; return true;
    case 0x7D: kind = CursorDown_KeyKind; return true;
    case 0x7E: kind = CursorUp_KeyKind; return true;
    default: return false;
  }
}

bool ArrowCharacter(uint8_t c, uint8_t& kind) {
  switch (c) {
    case 28: kind = CursorLeft_KeyKind; return true;
    case 29: kind = CursorRight_KeyKind; return true;
    case 30: kind = CursorUp_KeyKind; return true;
    case 31: kind = CursorDown_KeyKind; return true;
    default: return false;
  }
}

}  // namespace

void TranslateCharacterCode_ANSIEvents(const PEvent& e, bool applicationMode, uint8_t& kind, uint8_t& character) {
  // The low byte of the message is the character and the next byte the key code.
  const uint8_t c = uint8_t(e.message & 0xFF);
  const uint8_t key = uint8_t((e.message >> 8) & 0xFF);
  character = c;
  // With Command: key 0x33 gives Delete_KeyKind, arrows give their kind, and '/' or '?' gives
  // Help_KeyKind. Anything else becomes MenuBar_KeyKind with character 0.
  if (e.modifiers & CmdKey_PEvents) {
    if (key == 0x33) {
      kind = Delete_KeyKind;
    } else if (!ArrowKey(key, kind) && !ArrowCharacter(c, kind)) {
      if (c == '/' || c == '?') {
        kind = Help_KeyKind;
      } else {
        kind = MenuBar_KeyKind;
        character = 0;
      }
    }
    return;
  }
  if (e.modifiers & ControlKey_PEvents) {
    if (c >= '1' && c <= '9') {
      // Example: Control+'3' gives F1_KeyKind - 1 + 3, which is F3. Control+'0' gives F10.
      kind = uint8_t(F1_KeyKind - 1 + (c - '0'));
      return;
    }
    if (c == '0') {
      kind = uint8_t(F1_KeyKind + 9);
      return;
    }
  }
  // Outside application mode, keypad keys deliver their own character as a plain character. Key
  // 0x41 is turned into '.' and key 0x4C into 13. In application mode they fall through to the
  // numeric kinds below.
  if (!applicationMode) {
    if (key == 0x43 || key == 0x45 || key == 0x47 || key == 0x4B || key == 0x4E || key == 0x51 ||
        (key >= 0x52 && key <= 0x59) || key == 0x5B || key == 0x5C) {
      kind = Character_KeyKind;
      return;
    }
    if (key == 0x41) {
      kind = Character_KeyKind;
      character = '.';
      return;
    }
    if (key == 0x4C) {
      kind = Character_KeyKind;
      character = 13;
      return;
    }
  }
  switch (key) {
    case 0x33: kind = Backspace_KeyKind; return;
    case 0x34: kind = Enter_KeyKind; return;
    case 0x35:
      kind = Character_KeyKind;
      character = 27;
      return;
    case 0x41: kind = NumericPoint_KeyKind; return;
    case 0x43: kind = NumericMultiply_KeyKind; return;
    case 0x45: kind = NumericPlus_KeyKind; return;
    case 0x47: kind = Clear_KeyKind; return;
    case 0x4B: kind = NumericDivide_KeyKind; return;
    case 0x4C: kind = Enter_KeyKind; return;
    case 0x4E: kind = NumericMinus_KeyKind; return;
    case 0x51: kind = NumericEquals_KeyKind; return;
    case 0x52: kind = Numeric0_KeyKind; return;
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58:
    // Example: key 0x55 gives Numeric0_KeyKind + 3, which is Numeric3.
    case 0x59: kind = uint8_t(Numeric0_KeyKind + 1 + (key - 0x53)); return;
    case 0x5B: kind = uint8_t(Numeric0_KeyKind + 8); return;
    case 0x5C: kind = uint8_t(Numeric0_KeyKind + 9); return;
    case 0x72: kind = Help_KeyKind; return;
    case 0x73: kind = Home_KeyKind; return;
    case 0x74: kind = PageUp_KeyKind; return;
    case 0x75: kind = Delete_KeyKind; return;
    case 0x77: kind = End_KeyKind; return;
    case 0x79: kind = PageDown_KeyKind; return;
    default: break;
  }
  // The index in the table gives the function number: index 0 is F1.
  for (size_t n = 0; n < sizeof kFunctionKeys; ++n) {
    if (key == kFunctionKeys[n]) {
      kind = uint8_t(F1_KeyKind + n);
      return;
    }
  }
  // Anything left is an arrow by key code or by character, otherwise a plain character.
  if (!ArrowKey(key, kind) && !ArrowCharacter(c, kind)) kind = Character_KeyKind;
}

// The modifier keys held now, as the ANSIBase modifier byte.
uint8_t KeyDown_ANSIEvents() { return ModifierByte(Modifiers_PEvents()); }
