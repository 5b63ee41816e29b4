#include "core/Shell.h"

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/MacEnv.h"
#include "core/Strings.h"

BufferHandle List_Shell = nullptr;
char ListTitle_Shell[32] = "List";
GraphicsWindow* RootWindow_Shell = nullptr;
Terminal* RootTerminal_Shell = nullptr;
StartupProc StartupProc_Shell = nullptr;
ConsoleProcs Console_Shell = {};

namespace {
bool initialized = false;

// Until the text editor installs its shell: the start procedure alone.
void CallStartupProc() {
  if (StartupProc_Shell != nullptr) StartupProc_Shell();
}

// The buffers: "Shell" in the default directory with the Notebook's "List"
// in it, and "User" beside "Shell" as the new default directory. The
// directories and "List" are taken over when they exist already (a
// Notebook line written earlier in the start-up makes them), so those
// lines are kept. FALSE when one of them cannot be had.
bool InitializeVariables() {
  BufferHandle shell = Enter_Buffer("Shell", Directory_Buffer);
  if (shell == nullptr) return false;
  BufferHandle outer = GetDefaultDirectory_Buffer();
  SetDefaultDirectory_Buffer(shell);
  List_Shell = Enter_Buffer("List", TextLines_Buffer);
  if (List_Shell != nullptr) {
    Assign_Strings(ListTitle_Shell, "List");
    SetMaxRecords_BufferText(List_Shell, kListMaxLines_Shell);
  }
  SetDefaultDirectory_Buffer(outer);
  if (List_Shell == nullptr) return false;
  BufferHandle user = Enter_Buffer("User", Directory_Buffer);
  if (user == nullptr) return false;
  SetDefaultDirectory_Buffer(user);
  if (Console_Shell.clearConsole) Console_Shell.clearConsole();
  RootWindow_Shell = nullptr;
  RootTerminal_Shell = nullptr;
  theWindowPtr_MacEnv = nullptr;
  return true;
}

void InitializeConsole() {
  // Without the text layer there is no console window to make.
  if (Console_Shell.createConsole == nullptr) return;
  if (Console_Shell.initGraphics && !Console_Shell.initGraphics()) {
    AlertAndExit_MacEnv("Graphics not initialized!");
    return;
  }
  if (Console_Shell.initTerminal && !Console_Shell.initTerminal()) {
    AlertAndExit_MacEnv("ANSITerm not initialized!");
    return;
  }
  GraphicsWindow* window = nullptr;
  Terminal* terminal = nullptr;
  if (!Console_Shell.createConsole(List_Shell, window, terminal)) {
    AlertAndExit_MacEnv("Shell window could not be created!");
    return;
  }
  RootWindow_Shell = window;
  RootTerminal_Shell = terminal;
  if (Console_Shell.setConsole) theWindowPtr_MacEnv = Console_Shell.setConsole(window, terminal);
}
}  // namespace

EditShellProc EditShell_Shell = CallStartupProc;

void InitModule_Shell() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_MacEnv();
}

void Initialize_Shell() {
  InitModule_Shell();
  // Without the buffers there is no console, and no message either.
  if (InitializeVariables()) InitializeConsole();
  if (Console_Shell.initEditor) Console_Shell.initEditor();
  Append_BufferText(List_Shell, "");
}

void Run_Shell(StartupProc startup) {
  if (Environment_MacEnv.arrowCursor) Environment_MacEnv.arrowCursor();
  StartupProc_Shell = startup;
  if (EditShell_Shell != nullptr) EditShell_Shell();
}
