// The main menus in the least form the program runs with until the menu
// bar of the edition stands: File with Quit, the editor's Edit menu, the
// Notebook menu and Help. The Notebook window comes first (its menu is
// appended with the others).
#pragma once

// The Notebook window over the start-up console's text.
void InstallNotebookWindow_MainMenus();
// File (with Quit), Edit, the Notebook menu; TRUE.
bool InstallMenus_MainMenus();
// The help menu's entries ("Show Tooltips", usable with the help file).
void InitializeHelp_MainMenus();
// Menu states follow the program's state (nothing to recompute yet).
void Update_MainMenus();
void UpdateFileMenu_MainMenus();
// Quit: the control status 5 ends the main loop.
void Quit_MainMenus();
void InitModule_MainMenus();
