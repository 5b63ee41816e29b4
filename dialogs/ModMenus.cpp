/*
 * Keeps the program's menu table and mirrors it into the window system's menus.
 * CreateNamedMenu_ModMenus or CreateHelpMenu_ModMenus claims an entry, AppendItem_ModMenus and the
 * setters fill it, and AdjustMenus_ModMenus pushes the table's enable flags, access levels and
 * enableState to the window system. A click or command key goes through
 * ProcessMenuCommand_ModMenus to ExecuteMenuProc_ModMenus, which re-adjusts, checks that the item
 * can run, asks BeforeProc_ModMenus, records the selection and calls the procedure. Quit is either
 * the application menu's command (quitItem -1) or an item of the File menu that quitItem follows.
 * InitModule_ModMenus clears the table and connects the terminal's click and key hooks and the
 * dialog tools' selection query to this module.
 */
#include "dialogs/ModMenus.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PDraw.h"
#include "window/ANSITerm.h"
#include "window/Mouse.h"

// Index 0 is never a valid handle, and the create functions start at 2, so entry 1 is never filled
// here either.
MenuInfo Info_ModMenus[kMenus_ModMenus + 1];
MenuBeforeProc BeforeProc_ModMenus = DefBeforeProc_ModMenus;
int32_t FileMenu_ModMenus = 0;
int32_t EditMenu_ModMenus = 0;
int32_t HelpMenu_ModMenus = 0;
int32_t SelectedMenu_ModMenus = 0;
int32_t SelectedItem_ModMenus = 0;
uint8_t MinAccessLevel_ModMenus = 0;

namespace {

// Makes InitModule_ModMenus run its set-up only once.
bool initialized = false;
// 0 normal; 1 all menus disabled except the help menu; 2 all disabled.
uint8_t enableState = 0;
bool inMenuProc = false;
// Item number of Quit in the File menu; -1 when the application menu
// offers Quit; 0 before AddQuitMenu_ModMenus.
int32_t quitItem = 0;
// Kept so that AdjustMenus_ModMenus can reapply it to the application menu's Quit after a disable
// state ends.
bool quitItemEnabled = true;
// Number of the window system's help menu taken over (0: none) and the
// first of its items that belongs to the program.
int32_t helpMenuID = 0;
int32_t firstHelpItem = 0;

// Highest character index of an 80-byte name, the capacity bound given to the string wrappers.
constexpr int32_t kNameHigh = 79;
constexpr int32_t kTitle = 32;  // names[32] is the title, names[32 + i] item i's text

// A free entry has no systemMenu, so a freed handle fails here just like one out of range.
bool ValidMenu(int32_t m) { return m >= 1 && m <= kMenus_ModMenus && Info_ModMenus[m].systemMenu != nullptr; }
// Checks only the 31 slots, not itemCount: slots past the last item pass and read as zeroed
// fields.
bool ValidItem(int32_t m, int32_t i) { return ValidMenu(m) && i >= 1 && i <= kItems_ModMenus; }

StrOut Name(int32_t m, int32_t k) { return StrOut(Info_ModMenus[m].names[k], kNameHigh); }
StrIn NameIn(int32_t m, int32_t k) { return StrIn(Info_ModMenus[m].names[k], kNameHigh); }

// Frees the entry by nulling systemMenu; the window system's menu itself is neither removed nor
// disposed.
void ClearEntry(int32_t m) { std::memset(static_cast<void*>(&Info_ModMenus[m]), 0, sizeof(MenuInfo)); }

// Given to items with a submenu so they count as having a procedure and show enabled.
void DoNothing() {}

// The About box is the logo window.
void ShowAboutBox() { AboutLogo_MacEnv(); }

// The menu selection that the macro recorder stores for a menu command.
void CurrentSelection(int32_t& menu, int32_t& item, StrOut name) {
  // Both are 0 outside a menu command's procedure, because ProcessMenuCommand_ModMenus clears them
  // first.
  menu = SelectedMenu_ModMenus;
  item = SelectedItem_ModMenus;
  GetMenuName_ModMenus(menu, name);
}

// Shows an item of the window system's menu enabled only when it is
// usable and its access level allows it.
void ShowItemEnabled(int32_t m, int32_t i, bool on) {
  const MenuInfo& e = Info_ModMenus[m];
  // Example: accessLevels[i] = 2 with MinAccessLevel_ModMenus = 1 shows the item disabled whatever
  // on says.
  on = on && e.enables[i] && e.accessLevels[i] <= MinAccessLevel_ModMenus;
  EnableItem_PMenu(e.systemMenu, int16_t(i), on);
}

bool ShouldEnable(int32_t m, int32_t i) {
  const MenuInfo& e = Info_ModMenus[m];
  // A separator fails on enables, an item without a procedure on procs, so neither can run.
  return e.procEnables[i] && e.enables[i] && e.procs[i] != nullptr;
}

// False for a "Help" menu made by CreateMenu_ModMenus, since helpMenuID stays 0 then.
bool IsSystemHelpMenu(int32_t m) { return helpMenuID != 0 && m == HelpMenu_ModMenus; }

// Drops every reference to a handle that is being freed.
void Forget(int32_t m) {
  // Detaches m from every item that has it as submenu, both in the table and in the window system.
  for (int32_t k = 1; k <= kMenus_ModMenus; ++k) {
    if (!ValidMenu(k)) continue;
    MenuInfo& e = Info_ModMenus[k];
    for (int32_t i = 1; i <= kItems_ModMenus; ++i)
      if (e.subMenus[i] == m) {
        e.subMenus[i] = 0;
        SetItemSubmenu_PMenu(e.systemMenu, int16_t(i), 0);
      }
  }
  if (FileMenu_ModMenus == m) {
    FileMenu_ModMenus = 0;
    // An application menu Quit (-1) does not depend on the File menu and stays.
    if (quitItem > 0) quitItem = 0;
  }
  if (EditMenu_ModMenus == m) EditMenu_ModMenus = 0;
  if (HelpMenu_ModMenus == m) {
    HelpMenu_ModMenus = 0;
    helpMenuID = 0;
    firstHelpItem = 0;
  }
}

// The terminal's event reading hands over menu-bar clicks (a cancelled
// click clears the selection too) and command keys.
void MenuClick(PPoint where) { ProcessMenuCommand_ModMenus(MenuSelect_PMenu(where)); }
// In a field being typed into, command-A is the line editor's (the whole
// text selected), never a menu's: a key typed into a field must not start
// a menu command such as a file chooser.
void MenuKey(uint8_t character) {
  if (EditingField_ModDialogTools() && (character == 'a' || character == 'A')) return;
  ProcessMenuKey_ModMenus(char(character));
}

}  // namespace

bool DefBeforeProc_ModMenus(int32_t, int32_t) { return true; }

// ---- menus ----------------------------------------------------------------------------------

void CreateNamedMenu_ModMenus(int32_t& menu, StrIn name, StrIn title) {
  // 0 is the result on every failure path.
  menu = 0;
  // Starts at 2 because menu number 1 is the application menu.
  for (int32_t k = 2; k <= kMenus_ModMenus; ++k)
    if (!Info_ModMenus[k].systemMenu) {
      menu = k;
      break;
    }
  if (menu == 0) return;
  ClearEntry(menu);
  MenuInfo& e = Info_ModMenus[menu];
  MakeMenuName_ModMenus(Name(menu, 0), name, CombinedNames_MacEnv);
  Assign_Strings(Name(menu, kTitle), title);
  for (int32_t k = 1; k <= kMenus_ModMenus; ++k) {
    // A title matching, ignoring case, another menu's ID-name only prints a warning; creation goes
    // on.
    if (k == menu || !ValidMenu(k) || !EqualCap_Strings(NameIn(menu, kTitle), NameIn(k, 0))) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%s is already used as menu[%d].", e.names[kTitle], int(k));
    WriteLine_Hooks(line);
    break;
  }
  // The entry index becomes the window system's menu number, so handle m is menu m there.
  e.systemMenu = NewMenu_PMenu(int16_t(menu), e.names[kTitle]);
  if (!e.systemMenu) {
    ClearEntry(menu);  // title cleared, menu disabled, entry free
    menu = 0;
    return;
  }
  // The menu starts enabled and empty.
  e.enables[0] = true;
  e.itemCount = 0;
}

void CreateMenu_ModMenus(int32_t& menu, StrIn text) { CreateNamedMenu_ModMenus(menu, text, text); }

int32_t CreateHelpMenu_ModMenus() {
  int32_t free = 0;
  for (int32_t k = 2; k <= kMenus_ModMenus && free == 0; ++k)
    if (!Info_ModMenus[k].systemMenu) free = k;
  // The window system is asked for its help menu only when a table entry is free for it.
  PMenu* help = free != 0 ? HelpMenu_PMenu() : nullptr;
  if (help) {
    ClearEntry(free);
    MenuInfo& e = Info_ModMenus[free];
    e.systemMenu = help;
    Assign_Strings(Name(free, 0), "Help");
    Assign_Strings(Name(free, kTitle), "Help");
    // Its own items are counted so ours follow them. Example: 2 system items give itemCount 2 and
    // firstHelpItem 3, and the first AppendItem_ModMenus makes item 3.
    e.itemCount = CountItems_PMenu(help);
    e.enables[0] = true;
    HelpMenu_ModMenus = free;
    helpMenuID = MenuID_PMenu(help);
    firstHelpItem = e.itemCount + 1;
    return free;
  }
  // Fallback: an ordinary menu, which helpMenuID 0 keeps from being treated as the system's.
  int32_t menu = 0;
  CreateMenu_ModMenus(menu, "Help");
  if (menu != 0) HelpMenu_ModMenus = menu;
  return menu;
}

int32_t CreateHelpMenuWithAboutAsOnlyItem_ModMenus() { return 0; }

void AppendMenu_ModMenus(int32_t menu) {
  if (!ValidMenu(menu) || IsSystemHelpMenu(menu)) return;
  InsertMenu_PMenu(Info_ModMenus[menu].systemMenu, 0);
}

void AttachMenu_ModMenus(int32_t submenu, int32_t menu, int32_t item) {
  // The system help menu cannot be inserted as a submenu.
  if (!ValidMenu(submenu) || !ValidItem(menu, item) || IsSystemHelpMenu(submenu)) return;
  MenuInfo& e = Info_ModMenus[menu];
  e.subMenus[item] = submenu;
  InsertMenu_PMenu(Info_ModMenus[submenu].systemMenu, Hierarchical_PMenu);
  SetItemSubmenu_PMenu(e.systemMenu, int16_t(item), int16_t(submenu));
  // Called after subMenus is set; the item then has a procedure, so it counts as runnable.
  SetItemProc_ModMenus(menu, item, DoNothing);
}

void DeleteMenu_ModMenus(int32_t& menu) {
  if (!ValidMenu(menu)) {
    menu = 0;
    return;
  }
  // The caller's handle is 0 on every path from here.
  int32_t m = menu;
  menu = 0;
  // The submenus first. Their references are taken out beforehand, so a
  // menu attached (directly or not) to itself ends the recursion.
  int32_t subs[32];
  std::memcpy(subs, Info_ModMenus[m].subMenus, sizeof subs);
  std::memset(Info_ModMenus[m].subMenus, 0, sizeof subs);
  for (int32_t i = 1; i <= kItems_ModMenus; ++i) {
    int32_t s = subs[i];
    // s is a copy, so the recursive call zeroing its argument leaves subs intact.
    if (s != m && ValidMenu(s)) DeleteMenu_ModMenus(s);
  }
  if (!ValidMenu(m)) return;  // deleted meanwhile through a cycle
  // Taken before Forget, which clears helpMenuID.
  bool systemHelp = IsSystemHelpMenu(m);
  PMenu* sys = Info_ModMenus[m].systemMenu;
  Forget(m);
  ClearEntry(m);
  // The system help menu stays in the bar and is not disposed; only its entry is freed.
  if (!systemHelp) {
    RemoveMenu_PMenu(int16_t(m));
    DisposeMenu_PMenu(sys);
  }
}

// ---- items ----------------------------------------------------------------------------------

void AppendItem_ModMenus(int32_t menu, StrIn text) {
  if (!ValidMenu(menu)) return;
  MenuInfo& e = Info_ModMenus[menu];
  int32_t i = e.itemCount + 1;
  // A full menu ignores the append silently.
  if (i > kItems_ModMenus) return;
  bool usable;
  // A separator gets no ID-name, procedure, key or submenu, so macros and keys cannot reach it.
  if (text.s && Length_Strings(text) > 0 && text.s[0] == '-') {
    e.names[i][0] = 0;
    e.procs[i] = nullptr;
    e.procEnables[i] = false;
    e.subMenus[i] = 0;
    e.commandKeys[i] = 0;
    e.accessLevels[i] = 0;
    e.checkMarks[i] = false;
    Assign_Strings(Name(menu, kTitle + i), "-");
    AppendSeparator_PMenu(e.systemMenu);
    usable = false;
  } else {
    // An ID-name already in the slot is kept; only an empty one is derived from the text.
    if (e.names[i][0] == 0) {
      // Example: menu ID-name "File" and text "Save As..." give squeezed "SaveAs" (blank and dots
      // dropped) and ID-name "File_SaveAs".
      if (CombinedNames_MacEnv) {
        char squeezed[80];
        MakeMenuName_ModMenus(squeezed, text, true);
        Assign_Strings(Name(menu, i), NameIn(menu, 0));
        Concat_Strings(Name(menu, i), "_");
        Concat_Strings(Name(menu, i), squeezed);
      } else {
        MakeMenuName_ModMenus(Name(menu, i), text, false);
      }
    }
    Assign_Strings(Name(menu, kTitle + i), text);
    // A blank placeholder is appended and the text set afterwards, so the text reaches the window
    // system only through SetItemText_PMenu.
    AppendItem_PMenu(e.systemMenu, " ");
    SetItemText_PMenu(e.systemMenu, int16_t(i), e.names[kTitle + i]);
    usable = true;
  }
  e.enables[i] = usable;
  e.itemCount = i;
  // New items start flagged runnable; ShouldEnable still needs a procedure before they show
  // enabled.
  EnableItem_ModMenus(menu, i, usable);
}

void AppendAbout_ModMenus(int32_t menu, StrIn programName) {
  if (!ValidMenu(menu)) return;
  int32_t before = Info_ModMenus[menu].itemCount;
  AppendItem_ModMenus(menu, "About");
  int32_t i = Info_ModMenus[menu].itemCount;
  // An unchanged count means the menu was full and nothing was appended.
  if (i == before) return;
  char text[80];
  Assign_Strings(text, "About ");
  Concat_Strings(text, programName);
  SetItemText_ModMenus(menu, i, text);
  SetItemProc_ModMenus(menu, i, ShowAboutBox);
}

void DeleteItem_ModMenus(int32_t menu, int32_t item) {
  if (!ValidItem(menu, item)) return;
  MenuInfo& e = Info_ModMenus[menu];
  if (item > e.itemCount) return;
  DeleteItem_PMenu(e.systemMenu, int16_t(item));
  // Everything of an item moves with it, its ID-name and procedure enable
  // too: macros and command keys that name an item then still reach it.
  for (int32_t i = item; i < kItems_ModMenus; ++i) {
    std::memcpy(e.names[i], e.names[i + 1], sizeof e.names[i]);
    std::memcpy(e.names[kTitle + i], e.names[kTitle + i + 1], sizeof e.names[i]);
    e.procs[i] = e.procs[i + 1];
    e.procEnables[i] = e.procEnables[i + 1];
    e.subMenus[i] = e.subMenus[i + 1];
    e.enables[i] = e.enables[i + 1];
    e.commandKeys[i] = e.commandKeys[i + 1];
    e.accessLevels[i] = e.accessLevels[i + 1];
    e.checkMarks[i] = e.checkMarks[i + 1];
  }
  const int32_t last = kItems_ModMenus;
  e.names[last][0] = 0;
  e.names[kTitle + last][0] = 0;
  e.procs[last] = nullptr;
  e.procEnables[last] = false;
  e.subMenus[last] = 0;
  e.enables[last] = false;
  e.commandKeys[last] = 0;
  e.accessLevels[last] = 0;
  e.checkMarks[last] = false;
  e.itemCount -= 1;
  // Keeps quitItem on the Quit item after the shift, or drops it when Quit itself was deleted.
  if (menu == FileMenu_ModMenus && quitItem > 0) {
    if (quitItem == item)
      quitItem = 0;
    else if (quitItem > item)
      quitItem -= 1;
  }
}

void SetItemProc_ModMenus(int32_t menu, int32_t item, MenuProc procedure) {
  if (!ValidItem(menu, item)) return;
  Info_ModMenus[menu].procs[item] = procedure;
  // Removing the procedure also clears the procedure enable.
  Info_ModMenus[menu].procEnables[item] = procedure != nullptr;
}

void SetCommandKey_ModMenus(int32_t menu, int32_t item, char key) {
  // An item with a submenu cannot take a command key.
  if (!ValidItem(menu, item) || Info_ModMenus[menu].subMenus[item] != 0) return;
  Info_ModMenus[menu].commandKeys[item] = key;
  SetItemKey_PMenu(Info_ModMenus[menu].systemMenu, int16_t(item), uint8_t(key));
}

char GetCommandKey_ModMenus(int32_t menu, int32_t item) {
  return ValidItem(menu, item) ? Info_ModMenus[menu].commandKeys[item] : char(0);
}

void SetItemText_ModMenus(int32_t menu, int32_t item, StrIn text) {
  if (!ValidItem(menu, item)) return;
  Assign_Strings(Name(menu, kTitle + item), text);
  // The window system gets the table's copy, which is cut at 79 characters.
  SetItemText_PMenu(Info_ModMenus[menu].systemMenu, int16_t(item), Info_ModMenus[menu].names[kTitle + item]);
}

void GetItemText_ModMenus(int32_t menu, int32_t item, StrOut text) {
  if (ValidItem(menu, item))
    Assign_Strings(text, NameIn(menu, kTitle + item));
  else
    Clear_Strings(text);
}

void GetItemName_ModMenus(int32_t menu, int32_t item, StrOut name) {
  if (ValidItem(menu, item))
    Assign_Strings(name, NameIn(menu, item));
  else
    Clear_Strings(name);
}

void GetMenuText_ModMenus(int32_t menu, StrOut text) {
  if (ValidMenu(menu))
    Assign_Strings(text, NameIn(menu, kTitle));
  else
    Clear_Strings(text);
}

void GetMenuName_ModMenus(int32_t menu, StrOut name) {
  if (ValidMenu(menu))
    Assign_Strings(name, NameIn(menu, 0));
  else
    Clear_Strings(name);
}

int32_t CountItems_ModMenus(int32_t menu) { return ValidMenu(menu) ? Info_ModMenus[menu].itemCount : 0; }

bool IsHiarchical_ModMenus(int32_t menu, int32_t item) {
  return ValidItem(menu, item) && Info_ModMenus[menu].subMenus[item] != 0;
}

void EnableMenu_ModMenus(int32_t menu, bool on) {
  // Changes only the table; the window system's menu follows at the next AdjustMenus_ModMenus.
  if (ValidMenu(menu)) Info_ModMenus[menu].enables[0] = on;
}

void EnableItem_ModMenus(int32_t menu, int32_t item, bool on) {
  if (!ValidItem(menu, item)) return;
  // Setting true does not make an item without a procedure runnable; ShouldEnable still fails.
  Info_ModMenus[menu].procEnables[item] = on;
  ShowItemEnabled(menu, item, on);
}

void CheckItem_ModMenus(int32_t menu, int32_t item, bool on) {
  if (!ValidItem(menu, item)) return;
  Info_ModMenus[menu].checkMarks[item] = on;
  CheckItem_PMenu(Info_ModMenus[menu].systemMenu, int16_t(item), on);
}

bool GetItemChecked_ModMenus(int32_t menu, int32_t item) {
  return ValidItem(menu, item) && Info_ModMenus[menu].checkMarks[item];
}

bool GetItemEnabled_ModMenus(int32_t menu, int32_t item) {
  if (!ValidItem(menu, item)) return false;
  const MenuInfo& e = Info_ModMenus[menu];
  // Quit stays runnable while the File menu is disabled.
  bool menuOn = e.enables[0] || IsQuitMenu_ModMenus(menu, item);
  return menuOn && ShouldEnable(menu, item) && e.accessLevels[item] <= MinAccessLevel_ModMenus;
}

// ---- enable states ------------------------------------------------------------------------------

void AdjustMenus_ModMenus(bool redraw) {
  // enableState changes only what is shown; GetItemEnabled_ModMenus does not consult it.
  const uint8_t E = enableState;
  for (int32_t m = 2; m <= kMenus_ModMenus; ++m) {
    if (!ValidMenu(m)) continue;
    MenuInfo& e = Info_ModMenus[m];
    if (m == HelpMenu_ModMenus) {
      // Items before firstHelpItem belong to the window system and are never touched.
      int32_t first = firstHelpItem > 0 ? firstHelpItem : 1;
      for (int32_t i = first; i <= e.itemCount && i <= kItems_ModMenus; ++i) {
        // In state 1 the help items keep whatever they last showed; in state 2 they are shown
        // disabled.
        if (E != 2 && e.enables[0]) {
          if (E == 0) ShowItemEnabled(m, i, ShouldEnable(m, i));
        } else {
          ShowItemEnabled(m, i, false);
        }
      }
      // Item 0 is the menu title; the help menu's title stays enabled in every state.
      EnableItem_PMenu(e.systemMenu, 0, true);
      continue;
    }
    if (E == 0 && e.enables[0]) {
      for (int32_t i = 1; i <= e.itemCount && i <= kItems_ModMenus; ++i) ShowItemEnabled(m, i, ShouldEnable(m, i));
      EnableItem_PMenu(e.systemMenu, 0, true);
    } else {
      EnableItem_PMenu(e.systemMenu, 0, false);
    }
  }
  // The application menu's Quit is disabled only in state 2 or by EnableQuitMenu_ModMenus.
  if (quitItem == -1) EnableQuitCommand_PMenu(E != 2 && quitItemEnabled);
  if (redraw) DrawMenuBar_PMenu();
}

void DisableAll_ModMenus(uint8_t& previous, bool helpStays, bool redraw) {
  // Returning the old state lets nested disable and re-enable pairs restore correctly.
  previous = enableState;
  enableState = helpStays ? 1 : 2;
  AdjustMenus_ModMenus(redraw);
}

void ReEnableAll_ModMenus(uint8_t previous, bool redraw) {
  // Any other value returns to the normal state 0.
  enableState = (previous == 1 || previous == 2) ? previous : 0;
  AdjustMenus_ModMenus(redraw);
}

// ---- running -------------------------------------------------------------------------------------

void ProcessMenuCommand_ModMenus(int32_t command) {
  // Saved so a procedure that changes the drawing port does not leave it changed.
  PPort* port = GetPort_PDraw();
  SelectedMenu_ModMenus = 0;
  SelectedItem_ModMenus = 0;
  // Example: command 196613 (3 x 65536 + 5) gives menu 3, item 5.
  int32_t menu = int32_t(uint32_t(command) >> 16);
  int32_t item = command & 0xFFFF;
  // Any item of the application menu shows the About box.
  if (menu == AppMenuID_PMenu) {
    AdjustMenus_ModMenus(false);
    HiliteMenu_PMenu(0);
    ShowAboutBox();
  } else if (helpMenuID != 0 && menu == helpMenuID) {
    if (HelpMenu_ModMenus != 0) ExecuteMenuProc_ModMenus(HelpMenu_ModMenus, item);
  } else {
    ExecuteMenuProc_ModMenus(menu, item);
  }
  HiliteMenu_PMenu(0);
  SetPort_PDraw(port);
}

void ProcessMenuKey_ModMenus(char character) {
  if (character == 0) return;
  // 0 means no item has that command key.
  int32_t command = MenuKey_PMenu(uint8_t(character));
  if (command != 0) ProcessMenuCommand_ModMenus(command);
}

void ExecuteMenuProc_ModMenus(int32_t menu, int32_t item) {
  // Adjusted first so the enable flags checked and shown are current.
  AdjustMenus_ModMenus(false);
  // Also guarantees procs[item] is non-null before it is called.
  if (!GetItemEnabled_ModMenus(menu, item)) return;
  // With no BeforeProc_ModMenus set, nothing is asked.
  if (BeforeProc_ModMenus && !BeforeProc_ModMenus(menu, item)) return;
  // Recorded only once the procedure will run.
  SelectedMenu_ModMenus = menu;
  SelectedItem_ModMenus = item;
  CursorShape saved = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  // A menu procedure may run a nested loop in which another menu command
  // runs; the flag then stays set until the outer procedure returns.
  bool outer = inMenuProc;
  inMenuProc = true;
  // The command runs with the menu title shown as normal again: a dialog
  // it opens must not stand under a highlighted title.
  HiliteMenu_PMenu(0);
  Info_ModMenus[menu].procs[item]();
  SetCursorShape_Mouse(saved);
  inMenuProc = outer;
}

bool ExecutingMenuProc_ModMenus() { return inMenuProc; }

// ---- Quit ----------------------------------------------------------------------------------------

void AddQuitMenu_ModMenus(MenuProc quitProc, MenuProc quitQuery) {
  // The application menu's Quit takes priority and leaves the File menu unchanged.
  if (AppMenuHasQuit_PMenu()) {
    quitItem = -1;
  } else if (ValidMenu(FileMenu_ModMenus)) {
    int32_t f = FileMenu_ModMenus;
    int32_t count = Info_ModMenus[f].itemCount;
    // Assumes the last item is Quit and keeps it if its ID-name starts with "QUIT" in any case, as
    // "Quit Program" does.
    quitItem = count;
    char last[80];
    GetItemName_ModMenus(f, count, last);
    char head[5];
    Substring_Strings(head, last, 0, 4);
    if (count == 0 || !EqualCap_Strings(head, "QUIT")) {
      // A separator precedes a new Quit only when other items exist.
      if (count > 0) AppendItem_ModMenus(f, "-");
      AppendItem_ModMenus(f, "Quit");
      quitItem = Info_ModMenus[f].itemCount;
    }
    SetItemProc_ModMenus(f, quitItem, quitProc);
    SetCommandKey_ModMenus(f, quitItem, 'Q');
  }
  // Installed even when neither Quit was set up.
  QuitProc_MacEnv = quitQuery;
}

void EnableQuitMenu_ModMenus(bool on) {
  quitItemEnabled = on;
  // With quitItem 0 only the flag is remembered.
  if (quitItem > 0 && ValidMenu(FileMenu_ModMenus))
    EnableItem_ModMenus(FileMenu_ModMenus, quitItem, on);
  else if (quitItem == -1)
    EnableQuitCommand_PMenu(on);
}

bool IsQuitMenu_ModMenus(int32_t menu, int32_t item) {
  // False for the application menu's Quit (-1), which has no table entry.
  return quitItem > 0 && menu == FileMenu_ModMenus && item == quitItem && ValidMenu(menu);
}

// ---- names and set-up ----------------------------------------------------------------------------

void MakeMenuName_ModMenus(StrOut name, StrIn text, bool combined) {
  Clear_Strings(name);
  // Nothing can be written to a missing buffer.
  if (!name.s || name.high < 0) return;
  int32_t n = text.s ? Length_Strings(text) : 0;
  int32_t k = 0;
  while (k < n && (text.s[k] == ' ' || text.s[k] == '\t')) ++k;
  int32_t out = 0;
  for (; k < n; ++k) {
    char c = text.s[k];
    // Example: "Print (all)\tP" stops at '(': plain gives "Print" after trimming, combined
    // "Print".
    if (c == '\t' || c == '(' || c == ':') break;
    if (combined && std::strchr(" \"'+.=[]_", c)) continue;
    // At most name.high characters, leaving room for the terminator.
    if (out >= name.high) break;
    name.s[out++] = c;
  }
  if (!combined)
    while (out > 0 && name.s[out - 1] == ' ') --out;
  name.s[out] = 0;
}

void ClearMenuProcs_ModMenus() {
  // Clears entry 0 as well; enableState and quitItemEnabled are left as they are.
  for (int32_t m = 0; m <= kMenus_ModMenus; ++m) ClearEntry(m);
  FileMenu_ModMenus = 0;
  EditMenu_ModMenus = 0;
  HelpMenu_ModMenus = 0;
  quitItem = 0;
  helpMenuID = 0;
  firstHelpItem = 0;
}

void InitModule_ModMenus() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Hooks();
  InitModule_ModDialogTools();
  InitModule_Mouse();
  BeforeProc_ModMenus = DefBeforeProc_ModMenus;
  SelectedMenu_ModMenus = 0;
  SelectedItem_ModMenus = 0;
  MinAccessLevel_ModMenus = 0;
  enableState = 0;
  inMenuProc = false;
  quitItemEnabled = true;
  // Any menus created before this call lose their entries here.
  ClearMenuProcs_ModMenus();
  // The dialog tools and the terminal reach this module only through these hooks.
  MenuSelection_ModDialogTools = CurrentSelection;
  MenuClick_ANSITerm = MenuClick;
  MenuKey_ANSITerm = MenuKey;
}
