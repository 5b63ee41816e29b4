// Menus of the window system: menus with numbered items, the menu bar at
// the top of the screen (drawn into MenuBarPort_PScreen), menus that drop
// from it, submenus and pop-up menus, all drawn and tracked here.
//
// A menu has a number (its ID), a title, an enable flag and items 1..n.
// An item has a text (shown literally: no character acts as a control
// character), an enable flag, a check mark, a command key and optionally
// a submenu (the ID of a menu inserted as hierarchical). A separator is an
// item that is never enabled and draws as a line.
//
// Choices are returned as one number: menu ID x 65536 + item; 0 for none.
//
// The application menu (ID 1) stands at the left of the bar under the
// program's name; its first item is "About ...". Where the application
// menu also offers Quit (AppMenuHasQuit_PMenu), choosing it posts a
// high-level quit event instead of returning a choice. The help menu of
// the window system (HelpMenu_PMenu) stands at the right end of the bar.
//
// Tracking follows the mouse until the button is released. In headless a
// script queues the moves and the release (PEvents.h); with nothing queued
// the button counts as released at once, and a menu left open by a click
// closes when no further click is queued, so a test never blocks. While sdl
// waits for the user, TrackingIdle_PEvents is called on every pass.
#pragma once
#include <cstdint>
#include <string>

#include "platform/PTypes.h"

struct PMenu;

constexpr int16_t AppMenuID_PMenu = 1;
constexpr int16_t HelpMenuID_PMenu = 255;
// InsertMenu_PMenu's beforeID for a submenu (not shown in the bar).
constexpr int16_t Hierarchical_PMenu = -1;
constexpr int16_t MenuItemHeight_PMenu = 18;
constexpr int16_t SeparatorHeight_PMenu = 8;

// --- menus ----------------------------------------------------------------------
// A new, empty and enabled menu, not yet inserted. Title: 8-bit text.
PMenu* NewMenu_PMenu(int16_t id, const char* title);
// Removes the menu from the bar or the submenu list and frees it; NIL after.
void DisposeMenu_PMenu(PMenu*& menu);
bool IsMenu_PMenu(const PMenu* menu);  // a live menu
int16_t MenuID_PMenu(const PMenu* menu);  // 0 for NIL
void SetMenuTitle_PMenu(PMenu* menu, const char* title);
std::string MenuTitle_PMenu(const PMenu* menu);

// --- items (numbered from 1; calls with other numbers do nothing) -----------------
void AppendItem_PMenu(PMenu* menu, const char* text);
void AppendSeparator_PMenu(PMenu* menu);
void DeleteItem_PMenu(PMenu* menu, int16_t item);  // later items move up
int16_t CountItems_PMenu(const PMenu* menu);
void SetItemText_PMenu(PMenu* menu, int16_t item, const char* text);
std::string ItemText_PMenu(const PMenu* menu, int16_t item);
bool IsSeparator_PMenu(const PMenu* menu, int16_t item);
// Item 0 stands for the whole menu (its title).
void EnableItem_PMenu(PMenu* menu, int16_t item, bool on);
bool IsItemEnabled_PMenu(const PMenu* menu, int16_t item);
void CheckItem_PMenu(PMenu* menu, int16_t item, bool on);
bool IsItemChecked_PMenu(const PMenu* menu, int16_t item);
void SetItemKey_PMenu(PMenu* menu, int16_t item, uint8_t key);  // 0: none
uint8_t ItemKey_PMenu(const PMenu* menu, int16_t item);
void SetItemSubmenu_PMenu(PMenu* menu, int16_t item, int16_t submenuID);  // 0: none
int16_t ItemSubmenu_PMenu(const PMenu* menu, int16_t item);

// --- the menu bar -------------------------------------------------------------------
// Disposes of every menu and makes a new bar with the application menu for
// the program name. FALSE (and no bar) for a resource number other than
// that of the program's menu bar, 129.
bool NewMenuBar_PMenu(int16_t resource, const char* programName);
// Puts the menu into the bar before the menu beforeID (0, or an ID not in
// the bar: at the end, left of the help menu), or with Hierarchical_PMenu
// into the submenu list. A menu that was inserted already is moved.
void InsertMenu_PMenu(PMenu* menu, int16_t beforeID);
// Takes the menu with that ID out of the bar or the submenu list.
void RemoveMenu_PMenu(int16_t id);
// An inserted menu by ID; NIL when none.
PMenu* GetMenu_PMenu(int16_t id);
bool InMenuBar_PMenu(int16_t id);
// Draws the bar into the menu bar's port.
void DrawMenuBar_PMenu();
// Shows the title of the menu as chosen (0: none) and redraws the bar.
void HiliteMenu_PMenu(int16_t id);
int16_t HilitedMenu_PMenu();
// Global rectangles for scripts and tests: a title in the bar; the frame a
// menu takes when it drops from the bar, or opens as the submenu of its
// item; an item within that frame. Empty when the menu is not there.
PRect TitleRect_PMenu(int16_t id);
PRect DropFrame_PMenu(int16_t id);
PRect DropItemRect_PMenu(int16_t id, int16_t item);
// The frame and an item's rectangle of a pop-up menu placed as
// PopUpMenuSelect_PMenu places it. A menu taller than the screen is cut to
// it and scrolls (arrow bands at its ends, the wheel): it opens scrolled so
// that popUpItem lies at top, and an item out of sight has an empty
// rectangle.
PRect PopUpFrame_PMenu(PMenu* menu, int32_t top, int32_t left, int16_t popUpItem);
PRect PopUpItemRect_PMenu(PMenu* menu, int32_t top, int32_t left, int16_t popUpItem, int16_t item);

// --- the application menu and the help menu ----------------------------------------------
// Whether the application menu offers Quit (a layout of the window system;
// off unless set). Takes effect at the next NewMenuBar_PMenu.
void SetAppMenuHasQuit_PMenu(bool on);
bool AppMenuHasQuit_PMenu();
// Enables or disables the application menu's Quit.
void EnableQuitCommand_PMenu(bool on);
bool QuitCommandEnabled_PMenu();
// The help menu of the window system, made and put at the right end of the
// bar when first asked for. Its items all belong to the program.
PMenu* HelpMenu_PMenu();

// --- choosing ------------------------------------------------------------------------------
// Tracks the mouse from a press at start (global) through the bar, the
// menus and their submenus. On a choice the chosen menu's title stays
// highlighted (HiliteMenu_PMenu(0) takes it off).
int32_t MenuSelect_PMenu(PPoint start);
// The enabled item with that command key (either case) in an enabled menu
// of the bar or a submenu; its bar title is highlighted.
int32_t MenuKey_PMenu(uint8_t key);
// Shows the menu with item popUpItem at (left, top) (global; moved to stay
// on the screen below the menu bar) and tracks the mouse while the button
// is held: pressed, dragged and released, it chooses the entry released on.
// Opened by a click (the button released within the double-click time
// without the pointer leaving the entry it was pressed on), it stays open
// until the next click: a click on an entry chooses it, a click off the
// menu or Escape chooses nothing.
int32_t PopUpMenuSelect_PMenu(PMenu* menu, int32_t top, int32_t left, int16_t popUpItem);

// Menu events while menus are open: a menu opens, a menu closes, the mouse
// moves onto an item (item 0: off every item). NIL: none.
enum : int32_t { MenuOpening_PMenu = 1, MenuClosed_PMenu = 2, MenuTargetItem_PMenu = 3 };
using MenuEventProc_PMenu = void (*)(int32_t kind, PMenu* menu, int16_t item);
extern MenuEventProc_PMenu MenuEvent_PMenu;
