#include "shell/MainMenus.h"

#include "control/ControlDialog.h"
#include "core/BufferText.h"
#include "core/MacEnv.h"
#include "core/Shell.h"
#include "dialogs/HelpDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModMenus.h"
#include "text/TermWindow.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;
int32_t helpItem = 0;  // "Show Tooltips" in the Help menu

// "Show Tooltips": help mode on or off; usable only with the help file.
void ToggleHelp() {
  Toggle_HelpDialog();
  if (HelpMenu_ModMenus != 0) CheckItem_ModMenus(HelpMenu_ModMenus, helpItem, DoShow_HelpDialog());
}

}  // namespace

void Quit_MainMenus() {
  SetStatus_ControlDialog(5);
  Terminate_ModDialogLoop();
}

void InstallNotebookWindow_MainMenus() {
  if (List_Shell == nullptr) return;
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

bool InstallMenus_MainMenus() {
  int32_t file = 0;
  CreateMenu_ModMenus(file, "File");
  FileMenu_ModMenus = file;
  AppendMenu_ModMenus(file);
  AddQuitMenu_ModMenus(Quit_MainMenus, Quit_MainMenus);
  // The editor's Edit menu: its commands act on the Notebook or the text
  // window in front, and on a dialog's text field while one is edited.
  CreateMenu_TermWindow();
  if (Window_TermWindow != nullptr) InstallMenu_TermWindow(true, false);
  AdjustMenus_ModMenus(true);
  return true;
}

void InitializeHelp_MainMenus() {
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

void Update_MainMenus() {}
void UpdateFileMenu_MainMenus() {}

void InitModule_MainMenus() {
  if (initialized) return;
  initialized = true;
  InitModule_ModMenus();
}
