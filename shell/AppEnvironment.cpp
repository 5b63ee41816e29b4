#include "shell/AppEnvironment.h"

#include <vector>

#include "core/MacEnv.h"
#include "core/Shell.h"
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/FileSelect.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModMenus.h"
#include "dialogs/ModSound.h"
#include "dialogs/ScrollBars.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "text/EditUtility.h"
#include "text/Editor.h"
#include "text/Printer.h"
#include "text/TermWindow.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;

void InitLayers() {
  // The alerts first: a fatal condition of the start-up must be shown.
  InitModule_Alert();
  InitModule_Graphics();
  InitModule_ModMenus();
  InitModule_TermIO();
}

void InitDialogs() {
  InitModule_ModSound();
  InitModule_DialogUtils();
  InitModule_ScrollBars();
  Initialize_Printer();
}

int32_t GetCursorShape() { return GetCursorShape_Mouse(); }
void SetCursorShape(int32_t shape) { SetCursorShape_Mouse(static_cast<CursorShape>(shape)); }

// The about box reads the console terminal's events.
bool ConsoleInput(uint8_t& kind, void*& window) {
  if (RootTerminal_Shell == nullptr) return false;
  uint8_t character = 0;
  Input_ANSITerm(RootTerminal_Shell, kind, character);
  window = ActiveWindow_ANSITerm();
  return true;
}

// At the program's end, before the heap that holds their terminals is
// released: the terminal windows still on the screen (the console, the
// Notebook) close. Left there, a next start in the same process would serve
// their events through terminals that are gone.
void ClearConsole() {
  std::vector<Terminal*> open;
  for (PWindow* w = FirstWindow_PScreen(); w != nullptr; w = NextWindow_PScreen(w))
    if (Terminal* t = WindowTerminal_ANSITerm(w)) open.push_back(t);
  for (Terminal* t : open) {
    GraphicsWindow* window = t->Descriptor;
    Close_ANSITerm(t);
    if (window != nullptr) Remove_ModWindow(window);
  }
  Console_EditState = nullptr;
  ListConsole_EditState = nullptr;
  Window_EditState = nullptr;
}

// The Notebook window from window template 143 (hidden until the
// application shows it), in the Courier font at size 12, zoomable.
bool CreateConsole(BufferHandle list, GraphicsWindow*& window, Terminal*& terminal) {
  WindowParameters parameters{0, 0, 0, 0, 22, 12};
  return CreateEditTerminal_EditUtility(list, 143, parameters, DocumentZoom_ModWindow, true, true, false, window,
                                        terminal);
}

// The console becomes the editor's console and the Notebook's terminal.
void* SetConsole(GraphicsWindow* window, Terminal* terminal) {
  Console_EditState = terminal;
  Window_EditState = window;
  ListConsole_EditState = terminal;
  return window ? window->systemWindow : nullptr;
}

void HighLevelEvent(const PEvent& e) { HighLevelEvent_MacEnv(e.message); }

}  // namespace

void InitModule_AppEnvironment() {
  if (initialized) return;
  initialized = true;
  InitModule_MacEnv();
  InitModule_Shell();
  InitModule_ANSITerm();
  InitModule_ModDialogLoop();

  EnvironmentProcs& env = Environment_MacEnv;
  env.initLayers = InitLayers;
  env.initDialogs = InitDialogs;
  env.initFileSelect = Initialize_FileSelect;
  env.shutdownFileSelect = Shutdown_FileSelect;
  env.soundOff = Off_ModSound;
  env.waitOrWatchCursor = SetWaitOrWatchCursor_Mouse;
  env.arrowCursor = SetArrowCursor_Mouse;
  env.getCursorShape = GetCursorShape;
  env.setCursorShape = SetCursorShape;
  env.waitButtonUp = WaitButtonUp_Mouse;
  env.input = ConsoleInput;
  env.flushEvents = Flush_ANSITerm;

  ConsoleProcs& console = Console_Shell;
  console.clearConsole = ClearConsole;
  console.initGraphics = Initialize_Graphics;
  console.initTerminal = Initialize_ANSITerm;
  console.createConsole = CreateConsole;
  console.setConsole = SetConsole;
  console.initEditor = Initialize_Editor;

  HighLevelEvent_ANSITerm = HighLevelEvent;
  Services_ModDialogLoop.hideLogo = HideLogo_MacEnv;
  Services_ModDialogLoop.updateLogo = UpdateLogo_MacEnv;

  // The Notebook window and the text editor last: they take over the
  // console's start procedure and the Notebook services of the loop.
  InitModule_TermWindow();
}
