#include "shell/ExecCellora.h"

#include <cstdlib>

#include "core/MacEnv.h"
#include "core/Shell.h"
#include "core/Strings.h"
#include "core/UserQueue.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "text/TermWindow.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;

// The first window: the program's name and version.
DialogRecord FirstDialog;
DialogItem* FirstItems[2];

// Idle passes after which a run without a user takes its snapshot and quits
// (the windows have been drawn by then).
constexpr int32_t kSettlePasses = 10;
int32_t idlePasses = 0;
bool scriptDone = false;

void Quit() { Terminate_ModDialogLoop(); }

void About() { AboutLogo_MacEnv(); }

void BuildMenus() {
  int32_t file = 0;
  CreateMenu_ModMenus(file, "File");
  FileMenu_ModMenus = file;
  AppendMenu_ModMenus(file);
  AddQuitMenu_ModMenus(Quit, Quit);

  int32_t edit = 0;
  CreateMenu_ModMenus(edit, "Edit");
  EditMenu_ModMenus = edit;
  AppendItem_ModMenus(edit, "Cut");
  SetCommandKey_ModMenus(edit, 1, 'X');
  AppendItem_ModMenus(edit, "Copy");
  SetCommandKey_ModMenus(edit, 2, 'C');
  AppendItem_ModMenus(edit, "Paste");
  SetCommandKey_ModMenus(edit, 3, 'V');
  AppendMenu_ModMenus(edit);

  int32_t help = CreateHelpMenu_ModMenus();
  if (help != 0) {
    AppendAbout_ModMenus(help, ShortName_MacEnv);
    SetItemProc_ModMenus(help, CountItems_ModMenus(help), About);
    AppendMenu_ModMenus(help);
  }
  AdjustMenus_ModMenus(true);
}

void FillFirstDialog() {
  ClearRecord_ModDialogUt(FirstDialog);
  if (!InitializeRecord_ModDialogUt(FirstDialog, FirstItems, 1, false, false, LongName_MacEnv, "Control", 21, 12, 1,
                                    660, 110, 340, 60, 1)) {
    return;
  }
  FillItemField_ModDialogUt(FirstDialog, 1, Text_ItemKind, "Version", false, Version_MacEnv, 10, 38, 320, 18, 3, 13,
                            12, 1, Centre_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

DialogRecord* OpenFirstDialog() {
  if (!Initialize_ModDialog(&FirstDialog, 2, FillFirstDialog, nullptr, false, false, true, true, false, "Control") ||
      !FirstDialog.open) {
    return nullptr;
  }
  Show_ModDialog(&FirstDialog);
  Update_ModDialog(&FirstDialog);
  return &FirstDialog;
}

// A run without a user: once the program has settled, the snapshot, then
// the Quit menu key.
void Script() {
  if (scriptDone || ++idlePasses < kSettlePasses) return;
  scriptDone = true;
  if (const char* path = std::getenv("GALVORA_SNAPSHOT")) {
    Present_PBackend();
    if (!WritePresentedPNG_PBackend(path)) WriteLine_TermIO("The snapshot could not be written.");
  }
  const char* quit = std::getenv("GALVORA_AUTOQUIT");
  if (quit && quit[0] != 0 && quit[0] != '0') PostKey_PEvents('q', 0, CmdKey_PEvents);
}

void MainEventFilter(Terminal*, DialogRecord*, uint8_t& kind, uint8_t&, uint8_t&, bool) {
  PollQuitRequest_MacEnv();
  if (kind == Idle_KeyKind) Script();
}

void ShutdownApplication() {
  SetWaitCursor_Mouse();
  ShutAllModules_ModDialogLoop();
  Shutdown_TermWindow();
  HideLogo_MacEnv();
}

}  // namespace

bool StartGalvora_ExecCellora() {
  InitModule_ExecCellora();
  InitAllModules_ModDialogLoop();
  InitModule_TermWindow();
  InstallAfterProc_UserQueue(ShutdownApplication);
  BuildMenus();
  if (List_Shell != nullptr) {
    // The Notebook window over "List" takes the place of the start-up
    // console window.
    Install_TermWindow(WindowParameters{64, 4, 480, 604, 22, 12}, true);
    WriteLine_TermIO(Version_MacEnv);
  }
  DialogRecord* first = OpenFirstDialog();
  // The set-up is over: the command line has been read.
  CommandLine_MacEnv[0] = 0;
  idlePasses = 0;
  scriptDone = false;
  bool stop = false;
  Execute_ModDialogLoop(first ? first->terminal : RootTerminal_Shell, first, MainEventFilter, stop);
  return true;
}

void InitModule_ExecCellora() {
  if (initialized) return;
  initialized = true;
  InitModule_MacEnv();
  InitModule_Shell();
  InitModule_ModMenus();
  InitModule_ModDialogLoop();
  InitModule_TermIO();
}
