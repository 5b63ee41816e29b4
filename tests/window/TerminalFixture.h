// A headless screen with one text window and its terminal, the way the
// program makes them: a program window (font 22, size 12) whose reference
// value points to its terminal. The clock is a fake one, so event waits
// cost nothing.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/ANSIBase.h"
#include "window/ANSIEvents.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

class TerminalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ANSITerm();
    savedScrollBars = ScrollBars_ANSITerm;
    savedMenuClick = MenuClick_ANSITerm;
    savedMenuKey = MenuKey_ANSITerm;
    savedHighLevel = HighLevelEvent_ANSITerm;
    // Event times and waits of the window layer follow the core's clock.
    Now_PClock = ElapsedSeconds;
    Sleep_PClock = Mach_Sleep;
    InstallFakeClock(100.0, 1.0e9);
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    gInBackground_MacEnv = false;
    Console_EditState = nullptr;
    ListConsole_EditState = nullptr;
    Window_EditState = nullptr;
    window = MakeWindow(100, 100, 400, 600, "Term");
    ASSERT_NE(window, nullptr);
    term = MakeTerminal(window);
    ASSERT_NE(term, nullptr);
    Settle();
  }

  // No pending activates, updates or queued events; nothing re-read.
  void Settle() {
    for (GraphicsWindow* w : windows) Validate_ModWindow(w);
    LastKeyCode_ANSIBase = 0;
    Flush_ANSITerm();
  }

  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    Console_EditState = nullptr;
    ListConsole_EditState = nullptr;
    Window_EditState = nullptr;
    for (size_t i = 0; i < terminals.size(); ++i) Close_ANSITerm(terminals[i]);
    for (GraphicsWindow*& w : windows) Remove_ModWindow(w);
    terminals.clear();
    windows.clear();
    ScrollBars_ANSITerm = savedScrollBars;
    MenuClick_ANSITerm = savedMenuClick;
    MenuKey_ANSITerm = savedMenuKey;
    HighLevelEvent_ANSITerm = savedHighLevel;
    ReportFrontClick_ANSITerm = true;
    EnableApplicationMode_ANSITerm = true;
    CursorShape_ANSITerm = 2;
    gInBackground_MacEnv = false;
    Flush_ANSITerm();
    SetModifiers_PEvents(0);
    ClearQueue_PEvents();
    Shutdown_PBackend();
    RemoveFakeClock();
  }

  // A visible zoomable window in front (content rectangle in global pixels).
  GraphicsWindow* MakeWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, const char* title,
                             int16_t size = 12) {
    WindowParameters p{top, left, bottom, right, 22, size};
    GraphicsWindow* w = Create_ModWindow(0, p, DocumentZoom_ModWindow, StrIn::C(title), true, true, true);
    if (w) windows.push_back(w);
    return w;
  }

  Terminal* MakeTerminal(GraphicsWindow* w, bool wholeWindow = true) {
    Terminal* t = Create_ANSITerm(wholeWindow, w);
    if (t) {
      SetRefCon_PScreen(w->systemWindow, t);
      terminals.push_back(t);
    }
    return t;
  }

  PPort* Port(Terminal* t) const { return GetWindowPort_PScreen(t->Window); }

  // Global point of a window-local point of t's window.
  PPoint Global(Terminal* t, int32_t h, int32_t v) const {
    return LocalToGlobal_PScreen(Port(t), PPoint{h, v});
  }
  // The global centre of the 1-based cell (row, column) of t.
  PPoint CellPoint(Terminal* t, int32_t row, int32_t column) const {
    return Global(t, t->TextLeft + (column - 1) * t->ColumnWidth + t->ColumnWidth / 2,
                  t->TextTop + (row - 1) * t->LineHeight + t->LineHeight / 2);
  }

  // Pixels of a rectangle of t's window; count of those that are not white.
  int32_t Ink(Terminal* t, const PRect& r) const {
    std::vector<uint32_t> px;
    ReadPixels_PDraw(Port(t), r, px);
    int32_t n = 0;
    for (uint32_t p : px)
      if ((p & 0xFFFFFF) != 0xFFFFFF) ++n;
    return n;
  }
  PRect RowRect(Terminal* t, int32_t row) const {  // 1-based row of the text area
    int32_t top = t->TextTop + (row - 1) * t->LineHeight;
    return MakeRect_PTypes(t->TextLeft, top, t->TextRight, top + t->LineHeight);
  }

  // Reads until an event is delivered or nothing is left to read.
  struct Event {
    bool got = false;
    uint8_t kind = 0, character = 0, modifiers = 0;
  };
  Event Read(Terminal* t, int tries = 8) {
    Event e;
    for (int i = 0; i < tries && !e.got; ++i) e.got = NextEvent_ANSITerm(t, e.kind, e.character, e.modifiers);
    return e;
  }

  std::vector<GraphicsWindow*> windows;
  std::vector<Terminal*> terminals;
  GraphicsWindow* window = nullptr;
  Terminal* term = nullptr;
  ScrollBarProcs savedScrollBars{};
  MenuClickProc_ANSITerm savedMenuClick = nullptr;
  MenuKeyProc_ANSITerm savedMenuKey = nullptr;
  HighLevelProc_ANSITerm savedHighLevel = nullptr;
};
