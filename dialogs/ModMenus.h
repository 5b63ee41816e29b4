// The program's menus: one table of 41 entries, each a menu of the menu
// bar (or a submenu) with an ID-name for macros and keys, a title and up
// to 31 items, each with its text, ID-name, procedure, command key, check
// mark, enable flags and optional submenu. Choosing an item runs its
// procedure.
//
// A menu is addressed by its handle, the index of its entry (1..40); the
// window system's menu of entry m has the number m. Entry 1 is never
// allocated: menu number 1 is the application menu, whose choice shows the
// About box. All procedures ignore handles outside 1..40, free entries and
// item numbers outside 1..31.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "platform/PMenu.h"

constexpr int32_t kMenus_ModMenus = 40;  // handles 1..40
constexpr int32_t kItems_ModMenus = 31;  // items 1..31 of a menu

using MenuProc = void (*)();
// Asked before an item's procedure runs; FALSE cancels it.
using MenuBeforeProc = bool (*)(int32_t menu, int32_t item);

// One entry of the menu table.
struct MenuInfo {
  PMenu* systemMenu;      // the window system's menu; NIL marks a free entry
  int32_t itemCount;      // items appended so far (at most 31)
  // [0] the menu's ID-name; [1..31] the items' ID-names; [32] the menu's
  // title; [33..63] the items' texts (item i at 32 + i).
  char names[64][80];
  MenuProc procs[32];          // [0] never set
  bool procEnables[32];        // the item may run
  int32_t subMenus[32];        // handle of the item's submenu, 0 for none
  char commandKeys[32];        // 0 for none
  uint8_t accessLevels[32];    // enabled only while not above MinAccessLevel_ModMenus
  bool checkMarks[32];
  bool enables[32];            // [0] the whole menu; [i] the item is usable (FALSE for separators)
};

extern MenuInfo Info_ModMenus[kMenus_ModMenus + 1];
extern MenuBeforeProc BeforeProc_ModMenus;
extern int32_t FileMenu_ModMenus;
extern int32_t EditMenu_ModMenus;
extern int32_t HelpMenu_ModMenus;
// The menu item whose procedure runs or ran last; cleared at every menu
// command.
extern int32_t SelectedMenu_ModMenus;
extern int32_t SelectedItem_ModMenus;
extern uint8_t MinAccessLevel_ModMenus;

// Always TRUE: the default of BeforeProc_ModMenus.
bool DefBeforeProc_ModMenus(int32_t menu, int32_t item);

// --- menus ----------------------------------------------------------------------------
// Creates a menu in the first free entry 2..40 (menu 0 when none is free
// or the window system cannot make it). The ID-name is derived from name.
void CreateNamedMenu_ModMenus(int32_t& menu, StrIn name, StrIn title);
void CreateMenu_ModMenus(int32_t& menu, StrIn text);
// Takes over the window system's help menu, or creates a menu "Help";
// the handle, 0 when no entry is free.
int32_t CreateHelpMenu_ModMenus();
int32_t CreateHelpMenuWithAboutAsOnlyItem_ModMenus();  // creates nothing: 0
// Puts the menu at the end of the menu bar (nothing for the help menu of
// the window system, which is there already).
void AppendMenu_ModMenus(int32_t menu);
// Makes submenu the submenu of item of menu; the item gets a procedure
// that does nothing.
void AttachMenu_ModMenus(int32_t submenu, int32_t menu, int32_t item);
// Deletes the menu with all its submenus; the help menu of the window
// system is only forgotten. The handle becomes 0.
void DeleteMenu_ModMenus(int32_t& menu);

// --- items ----------------------------------------------------------------------------
// Appends an item (a 32nd is not appended). A text beginning with '-' is a
// separator; any other text is shown literally.
void AppendItem_ModMenus(int32_t menu, StrIn text);
// Appends "About " followed by the program name (ID-name from "About"),
// which shows the About box.
void AppendAbout_ModMenus(int32_t menu, StrIn programName);
// Removes the item; the later items move up with everything they hold,
// their ID-names included.
void DeleteItem_ModMenus(int32_t menu, int32_t item);
void SetItemProc_ModMenus(int32_t menu, int32_t item, MenuProc procedure);
void SetCommandKey_ModMenus(int32_t menu, int32_t item, char key);  // not for items with a submenu
char GetCommandKey_ModMenus(int32_t menu, int32_t item);
void SetItemText_ModMenus(int32_t menu, int32_t item, StrIn text);
void GetItemText_ModMenus(int32_t menu, int32_t item, StrOut text);
void GetItemName_ModMenus(int32_t menu, int32_t item, StrOut name);
void GetMenuText_ModMenus(int32_t menu, StrOut text);
void GetMenuName_ModMenus(int32_t menu, StrOut name);
int32_t CountItems_ModMenus(int32_t menu);
bool IsHiarchical_ModMenus(int32_t menu, int32_t item);
// Takes effect at the next adjustment.
void EnableMenu_ModMenus(int32_t menu, bool on);
// Sets the item's procedure enable and shows the item enabled or disabled
// at once.
void EnableItem_ModMenus(int32_t menu, int32_t item, bool on);
void CheckItem_ModMenus(int32_t menu, int32_t item, bool on);
bool GetItemChecked_ModMenus(int32_t menu, int32_t item);
// The item can run: menu and item enabled, a procedure attached, access
// level sufficient (Quit counts as in an enabled menu).
bool GetItemEnabled_ModMenus(int32_t menu, int32_t item);

// --- enable states --------------------------------------------------------------------
// Brings the window system's menus in line with the table.
void AdjustMenus_ModMenus(bool redraw);
// Disables all menus (help menu items stay with helpStays) and returns the
// state to give back to ReEnableAll_ModMenus.
void DisableAll_ModMenus(uint8_t& previous, bool helpStays, bool redraw);
void ReEnableAll_ModMenus(uint8_t previous, bool redraw);

// --- running --------------------------------------------------------------------------
// Runs a menu choice: menu number x 65536 + item.
void ProcessMenuCommand_ModMenus(int32_t command);
// Runs the item with that command key (nothing for character 0).
void ProcessMenuKey_ModMenus(char character);
void ExecuteMenuProc_ModMenus(int32_t menu, int32_t item);
bool ExecutingMenuProc_ModMenus();

// --- Quit -----------------------------------------------------------------------------
// Installs Quit: the application menu's, or a last item "Quit" (command
// key 'Q') of the File menu; quitQuery answers the window system's request
// to quit.
void AddQuitMenu_ModMenus(MenuProc quitProc, MenuProc quitQuery);
void EnableQuitMenu_ModMenus(bool on);
bool IsQuitMenu_ModMenus(int32_t menu, int32_t item);

// --- names and set-up -----------------------------------------------------------------
// The ID-name of a text: leading blanks and tabs skipped, up to a tab, '('
// or ':'; combined: without blanks and the characters " ' + . = [ ] _;
// plain: trailing blanks removed.
void MakeMenuName_ModMenus(StrOut name, StrIn text, bool combined);
// Frees every entry of the table (the window system's menus are kept).
void ClearMenuProcs_ModMenus();
void InitModule_ModMenus();
