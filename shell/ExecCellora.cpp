#include "shell/ExecCellora.h"

#include <cstdio>
#include <cstdlib>

#include "config/SetupStart.h"
#include "config/SetupStore.h"
#include "core/MacEnv.h"
#include "core/Shell.h"
#include "core/Strings.h"
#include "core/BufferText.h"
#include "core/IOFiles.h"
#include "core/UserQueue.h"
#include "dialogs/HelpDialog.h"
#include "display/Display.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

void (*IdleHook_ExecCellora)() = nullptr;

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
int32_t helpItem = 0;  // "Show Tooltips" in the Help menu

void Quit() { Terminate_ModDialogLoop(); }

// The help file beside the program: the tool tips of the dialog items.
constexpr char kHelpFile[] = "Galvora.hlp";

void LoadHelpFile() {
  int32_t length = 0;
  if (!FileLoaded_HelpDialog() && Lookup_IOFiles(kHelpFile, length)) LoadFile_HelpDialog(kHelpFile);
}

// "Show Tooltips": help mode on or off; usable only with the help file.
void ToggleHelp() {
  Toggle_HelpDialog();
  if (HelpMenu_ModMenus != 0) CheckItem_ModMenus(HelpMenu_ModMenus, helpItem, DoShow_HelpDialog());
}

void BuildMenus() {
  int32_t file = 0;
  CreateMenu_ModMenus(file, "File");
  FileMenu_ModMenus = file;
  AppendMenu_ModMenus(file);
  AddQuitMenu_ModMenus(Quit, Quit);

  // The editor's Edit menu: its commands act on the Notebook or the text
  // window in front, and on a dialog's text field while one is edited.
  CreateMenu_TermWindow();
  AdjustMenus_ModMenus(true);
}

// The Notebook menu once the Notebook window stands; its last item shows
// the Notebook again after its close box hid it.
void BuildNotebookMenu() {
  InstallMenu_TermWindow(true, false);
  // The Help menu at the right end; the About box is the application
  // menu's first item.
  int32_t help = CreateHelpMenu_ModMenus();
  if (help != 0) {
    AppendItem_ModMenus(help, "Show Tooltips");
    helpItem = CountItems_ModMenus(help);
    SetItemProc_ModMenus(help, helpItem, ToggleHelp);
    EnableItem_ModMenus(help, helpItem, FileLoaded_HelpDialog());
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

// GALVORA_AUTOQUIT set and not "0".
bool AutoQuit() {
  const char* quit = std::getenv("GALVORA_AUTOQUIT");
  return quit && quit[0] != 0 && quit[0] != '0';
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
  if (AutoQuit()) PostKey_PEvents('q', 0, CmdKey_PEvents);
}

void MainEventFilter(Terminal*, DialogRecord*, uint8_t& kind, uint8_t& character, uint8_t& modifiers, bool) {
  PollQuitRequest_MacEnv();
  HandleHelp_HelpDialog(kind, character, modifiers);
  if (kind == Idle_KeyKind) {
    if (IdleHook_ExecCellora) IdleHook_ExecCellora();
    Script();
  }
}

// The settings before any window of the application: the defaults, the
// configuration file (of the command line or beside the program), then the
// first step of the chain that applies them. FALSE: the program must end.
bool LoadSettings() {
  InitModule_StimBase();
  InitVersion_StimBase();
  InitModule_SetupProcs();
  InitModule_SetupStart();
  InitModule_SetupStore();
  // The oscilloscope's drawing core takes its place in the data file's and
  // the acquisition's display hooks.
  InitModule_Display();
  ShowLogo_MacEnv("Loading Configuration ...");
  bool startDialog = false;
  if (!LoadSettings_SetupProcs(startDialog)) return false;
  return Initialize_SetupProcs() && LoadDefPool_SetupProcs();
}

void ShutdownApplication() {
  SetWaitCursor_Mouse();
  Shutdown_SetupProcs();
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
  if (!LoadSettings()) {
    Terminated_MacEnv = true;
    return true;
  }
  BuildMenus();
  if (List_Shell != nullptr) {
    // The Notebook window over "List" takes the place of the start-up
    // console window.
    Install_TermWindow(WindowParameters{64, 4, 480, 604, 22, 12}, true);
    // The start-up leaves an empty first line: the Notebook's text starts
    // at line 1.
    if (RecordCount_BufferText(List_Shell) >= 1) {
      char first[4] = "";
      Get_BufferText(List_Shell, 1, first);
      if (first[0] == 0) Remove_BufferText(List_Shell, 1, 1);
    }
    WriteLine_TermIO(Version_MacEnv);
  }
  LoadHelpFile();
  BuildNotebookMenu();
  ActivateSettings_SetupProcs();
  Welcome_SetupProcs();
  if (Kind_PBackend() == Headless_PBackend && !AutoQuit())
    std::fprintf(stderr, "Galvora runs without a display (headless) until it gets SIGTERM or Ctrl+C; "
                         "GALVORA_AUTOQUIT=1 makes it quit by itself once it is up.\n");
  DialogRecord* first = OpenFirstDialog();
  // The set-up is over: the command line has been read.
  CommandLine_MacEnv[0] = 0;
  idlePasses = 0;
  scriptDone = false;
  bool stop = false;
  Execute_ModDialogLoop(first ? first->terminal : RootTerminal_Shell, first, MainEventFilter, stop);
  if (Settings_Setup.StoreOnExit) StoreSettings_SetupProcs(false, false);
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
