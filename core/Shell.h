// The console shell: the buffers of the Notebook and of the user ("Shell"
// with the Notebook's text lines "List", and "User", which becomes the
// heap's default directory), the Notebook window with its terminal, and the
// hand-over to the edition's start procedure.
//
// The Notebook window and its terminal belong to the text layer above the
// core; the shell creates them through the procedures in Console_Shell,
// which the application installs before the program starts. Without them
// the buffers are made and the console window is not.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/MacEnv.h"

struct GraphicsWindow;
struct Terminal;

constexpr int32_t kListMaxLines_Shell = 20000;

// The Notebook's text lines ("/Shell/List"), at most 20000 lines.
extern BufferHandle List_Shell;
// The Notebook's title, "List" at start.
extern char ListTitle_Shell[32];
// The console (Notebook) window and its terminal; NIL while there is none.
extern GraphicsWindow* RootWindow_Shell;
extern Terminal* RootTerminal_Shell;
// The start procedure handed to Run_Shell.
extern StartupProc StartupProc_Shell;

// The text layer's part of the console, installed by the application.
struct ConsoleProcs {
  // Clears the editor's console, Notebook console and window.
  void (*clearConsole)();
  bool (*initGraphics)();
  bool (*initTerminal)();
  // Creates the console window (window template 143, font 22 size 12,
  // zoomable) and its terminal over the text lines; FALSE when it cannot.
  bool (*createConsole)(BufferHandle list, GraphicsWindow*& window, Terminal*& terminal);
  // Makes them the editor's console and console window; returns the
  // window system's window.
  void* (*setConsole)(GraphicsWindow* window, Terminal* terminal);
  void (*initEditor)();
};
extern ConsoleProcs Console_Shell;

// The editor's shell, which calls StartupProc_Shell and returns when it
// returns. The text editor takes this over with its own shell once it
// exists; until then it only calls the start procedure.
using EditShellProc = void (*)();
extern EditShellProc EditShell_Shell;

void InitModule_Shell();
// Creates the console buffers and window (called once by Initialize_MacEnv).
void Initialize_Shell();
// Arrow cursor; stores the procedure in StartupProc_Shell and runs the
// editor's shell, which calls it. Returns when the start procedure returns.
void Run_Shell(StartupProc startup);
