// The procedure variables that module initialisers of the text and dialog
// layers install for the whole process: the core's Notebook and alert hooks,
// the dialog items' drawing, the dialogs' text layer and menu selection. An initialiser installs once; a fixture
// that saved a variable before the installing module was initialised would
// undo the installation for the rest of the process when it restores it.
// So fixtures call InstallLayers_Test() before they save, and tests that read
// the core's default records route the hooks to the defaults for the test.
#pragma once
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModMenus.h"
#include "text/LineEditor.h"
#include "window/ANSITerm.h"
#include "window/TermIO.h"

struct CoreHooks {
  NotebookTextProc writeString = nullptr;
  NotebookTextProc writeLine = nullptr;
  NotebookProc writeLn = nullptr;
  NotebookTextProc writeAlertLine = nullptr;
  AlertTextProc okAlert = nullptr;

  static CoreHooks Current() {
    return CoreHooks{WriteString_Hooks, WriteLine_Hooks, WriteLn_Hooks, WriteAlertLine_Hooks, OKAlert_Hooks};
  }
  void Install() const {
    WriteString_Hooks = writeString;
    WriteLine_Hooks = writeLine;
    WriteLn_Hooks = writeLn;
    WriteAlertLine_Hooks = writeAlertLine;
    OKAlert_Hooks = okAlert;
  }
};

// The core's own procedures, as they are before any initialiser ran (taken
// while the test program's statics are set up, before the first test).
inline const CoreHooks kDefaultCoreHooks_Test = CoreHooks::Current();

// The modules that install process-wide procedure variables.
inline void InstallLayers_Test() {
  InitModule_TermIO();
  InitModule_Alert();
  InitModule_ModDialogIcons();
  InitModule_ANSITerm();
  InitModule_LineEditor();
  InitModule_ModMenus();
}
