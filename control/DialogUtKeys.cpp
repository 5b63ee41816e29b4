/*
 * Writes the listing of command keys in macro-file form, and draws or clears key labels over the
 * open dialogs. Every listing line passes through Out, which writes to the Notebook while keysFile
 * is closed and to the keys file while it is open. SaveKeys_DialogUt first copies any existing
 * keys file to a backup name. It then opens the new file through a safe-save, runs the same
 * WriteKeys used for the Notebook, and commits or aborts. The shared flag ioWrite starts from the
 * open's result and drops to false at the first failed write; after that it silences Out and
 * decides between commit and abort.
 */
#include "control/DialogUtKeys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/WindowSwitch.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/SafeSave.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ANSIBase.h"
#include "window/TermIO.h"

namespace {

// While open, the listing goes into the keys file; otherwise into the
// Notebook. ioWrite: no write to the file has failed yet.
IOHandle keysFile;
bool ioWrite = false;

// Each call writes one line: the text, then an empty WriteLine_IOBytes that ends the line, so
// empty text only ends a line. Once ioWrite is false, every later line for the file is dropped,
// and the failure is reported once at the end.
void Out(const std::string& text) {
  if (!keysFile.isOpen) {
    WriteLine_Hooks(text.c_str());
    return;
  }
  if (!ioWrite) return;
  int32_t count = int32_t(text.size());
  if (count > 0) ioWrite = Write_IOBytes(keysFile, count, text.data());
  if (!ioWrite) return;
  count = 0;
  ioWrite = WriteLine_IOBytes(keysFile, count, "");
}

// Copies at most capacity characters and stops at the first NUL, so fixed-size name buffers need
// no terminator.
std::string Str(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// Two blanks at least, then blanks up to column.
void Align(std::string& line, size_t column) {
  // E.g. a 9-character line with column 20 becomes 11 after the blanks and is then padded to 20; a
  // 25-character line just becomes 27.
  line += "  ";
  if (line.size() < column) line.append(column - line.size(), ' ');
}

// The entry of the window-switch table that menu item stands for; -1 when
// it is none.
int32_t SwitchEntry(int32_t menu, int32_t item) {
  if (menu == 0 || menu != SwitchMenu_WindowSwitch || FirstSwitchItem_WindowSwitch <= 0) return -1;
  const int32_t n = item - FirstSwitchItem_WindowSwitch;
  // Unnamed table entries count as none, so their items list no function key.
  if (n < 0 || n >= kSwitchEntries_WindowSwitch || SwitchList_WindowSwitch[n].name[0] == 0) return -1;
  return n;
}

// Z, X, C and V on items 1, 3, 4 and 5; lines with these keys are written commented out.
bool StandardEditKey(int32_t item, char key) {
  return (item == 1 && key == 'Z') || (item == 3 && key == 'X') || (item == 4 && key == 'C') ||
         (item == 5 && key == 'V');
}

void MenuKeys(int32_t menu) {
  const bool combined = CombinedNames_MacEnv;
  const size_t column = size_t(DefMinChars_MacrosTools);
  bool headed = false;
  // The Edit menu always gets its heading, even when none of its items has a key.
  if (menu == EditMenu_ModMenus) {
    Out("");
    Out(";     the standard keys should not be changed:");
    headed = true;
  }
  char menuName[80];
  GetMenuName_ModMenus(menu, menuName);
  for (int32_t item = 1; item <= CountItems_ModMenus(menu); ++item) {
    const char key = GetCommandKey_ModMenus(menu, item);
    const int32_t entry = SwitchEntry(menu, item);
    const int32_t function = entry >= 0 ? State_StimBase.FunctionKeys[entry] : 0;
    // Items with neither a command key nor a positive function key are left out; a menu whose
    // items are all left out writes nothing, not even its blank line.
    if (key == 0 && function <= 0) continue;
    if (!headed) {
      Out("");
      headed = true;
    }
    std::string line = "  ";
    // Without combined names, each line starts with '@', the menu's name and padding to
    // DefMinChars_MacrosTools, and the item name then goes in quotes.
    if (!combined) {
      line += "@  ";
      line += Str(menuName, sizeof menuName);
      Align(line, column);
    }
    std::string name;
    if (entry >= 0) {
      name = Str(SwitchList_WindowSwitch[entry].name, sizeof SwitchList_WindowSwitch[entry].name);
    } else {
      char itemName[80];
      GetItemName_ModMenus(menu, item, itemName);
      name = Str(itemName, sizeof itemName);
    }
    // An item with no name is written by number, right-aligned in three places, e.g. item 7 as '
    // 7'.
    if (name.empty()) {
      char number[16];
      std::snprintf(number, sizeof number, "%3d", int(item));
      line += number;
    } else {
      line += combined ? name : "\"" + name + "\"";
    }
    Align(line, column + 25);
    line += "Key ";
    // Items without a command key reach here only with a function key, written as e.g. 'F5'.
    if (key == 0) {
      line += "F" + std::to_string(function);
    } else {
      char text[32] = "";
      AppendKey_MacrosTools(Character_KeyKind, uint8_t(key), 0, false, true, true, text);
      line += text;
    }
    // Turns the first of the two leading blanks into ';', which comments the line out.
    if (menu == EditMenu_ModMenus && StandardEditKey(item, key)) line[0] = ';';
    // Menu lines are cut to 255 characters.
    if (line.size() > 255) line.resize(255);
    Out(line);
  }
}

void DialogKeyLine(const DialogRecord& d, const DialogItem& it, bool second) {
  std::string line = "  ";
  if (!CombinedNames_MacEnv) line += Str(d.idName, sizeof d.idName) + "  ";
  line += Str(it.itemName, sizeof it.itemName);
  // Key text starts at column 24 unless the names run longer; the whole line is then cut to 79
  // characters.
  if (line.size() < 24) line.append(24 - line.size(), ' ');
  line += second ? "Key2 " : "Key ";
  char key[64] = "";
  // Key2 lines take the list part's second key but share the item's modifiers, anyModifier and
  // front-only flag.
  const uint8_t kind = second ? it.part.list.key2Kind : uint8_t(it.keyKind);
  const uint8_t character = second ? it.part.list.key2Char : it.keyChar;
  AppendKey_MacrosTools(kind, character, it.keyModifiers, it.anyModifier, it.keyFrontOnly, false, key);
  line += key;
  if (line.size() > 79) line.resize(79);
  Out(line);
}

void DialogKeys(const DialogRecord& d) {
  // Dialogs without an idName are left out entirely; closed dialogs, or ones without items, get
  // only their heading.
  if (d.idName[0] == 0) return;
  Out("");
  std::string heading = "; ";
  if (!CombinedNames_MacEnv) heading += Str(d.idName, sizeof d.idName) + " -> ";
  heading += Str(d.name, sizeof d.name);
  Out(heading);
  if (!d.open || d.items == nullptr) return;
  // Items are listed from last to first; those of unknown kind or without a value are skipped.
  for (int32_t i = d.itemCount; i >= 1; --i) {
    const DialogItem* it = d.items[i];
    if (it == nullptr || it->kind == NotKnown_ItemKind || it->value == nullptr) continue;
    if (it->keyKind >= Character_KeyKind) DialogKeyLine(d, *it, false);
    if (it->kind == List_ItemKind && it->part.list.key2Kind >= Character_KeyKind) DialogKeyLine(d, *it, true);
  }
}

// The whole listing.
void WriteKeys() {
  Out("MACRO-FILE " + std::to_string(MacrosVersion_MacrosTools));
  Out("");
  Out("; MACRO-FILE -> Menu Keys");
  // Walks the menus from the File menu to the last one, except Help and menus with no system menu;
  // does nothing when FileMenu_ModMenus is below 1.
  if (FileMenu_ModMenus >= 1)
    for (int32_t menu = FileMenu_ModMenus; menu <= kMenus_ModMenus; ++menu) {
      if (menu == HelpMenu_ModMenus || Info_ModMenus[menu].systemMenu == nullptr) continue;
      MenuKeys(menu);
    }
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) DialogKeys(*d);
  Out("");
}

// Keeps an existing keys file under the first free backup name; FALSE when
// the new file must not be written.
bool KeepOldFile(const std::string& name) {
  int32_t length = 0;
  // With no file there yet, there is nothing to keep.
  if (!Lookup_IOFiles(StrIn::C(name.c_str()), length)) return true;
  // For 'Prog.key' the stem is 'Prog.'; n = 100 gives 'Prog.100', whose '1' becomes 'k', so the
  // names run 'Prog.k00' .. 'Prog.k99'.
  const std::string stem = name.substr(0, name.size() - 3);  // up to the "."
  for (int32_t n = 100; n <= 199; ++n) {
    std::string backup = stem + std::to_string(n);
    backup[stem.size()] = 'k';
    if (Copy_IOFiles(StrIn::C(name.c_str()), StrIn::C(backup.c_str()))) return true;
    // Error -48 moves on to the next name; any other error alerts and stops the save.
    if (GetError_IOFiles() != -48) {
      IOError_Alert("renaming Keys file");
      return false;
    }
  }
  // Reached when copies to all hundred names ended in error -48.
  OK_Alert("Keys not saved. Could not rename old key file.");
  return false;
}

}  // namespace

void ShowKeys_DialogUt() {
  DialogRecord* const current = DialogPtr_ModDialog;
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (!d->open || d->items == nullptr) continue;
    // ShowCommandKey_ModDialogIcons gets only an item number, so DialogPtr_ModDialog is pointed at
    // each dialog in turn and restored to the previous dialog afterwards.
    DialogPtr_ModDialog = d;
    for (int32_t i = 1; i <= d->itemCount; ++i) ShowCommandKey_ModDialogIcons(i, true);
  }
  DialogPtr_ModDialog = current;
}

void HideKeys_DialogUt() {
  UpdateAll_ModDialogLoop();
  Flush_TermIO();
}

void ListKeys_DialogUt() {
  Flush_TermIO();
  // A closed keysFile sends every Out line to the Notebook.
  keysFile.isOpen = false;
  WriteKeys();
}

void SaveKeys_DialogUt() {
  std::string name = Str(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath);
  name += Str(ProgramName_StimBase, sizeof ProgramName_StimBase) + ".key";
  if (name.size() > 255) name.resize(255);
  if (!KeepOldFile(name)) return;
  SafeSave save;
  // ioWrite starts from whether the safe-save could be opened; WriteKeys then turns it false at
  // the first failed write.
  ioWrite = Begin_SafeSave(StrIn::C(name.c_str()), nullptr, IORead | IOWrite, keysFile, save);
  if (ioWrite) {
    WriteKeys();
    // The safe-save is committed only when every line was written; otherwise it is aborted.
    if (ioWrite)
      ioWrite = Commit_SafeSave(keysFile, save, false);
    else
      Abort_SafeSave(keysFile, save);
  }
  // One alert covers a failed open, write or commit.
  if (!ioWrite) IOError_Alert("Error saving key file");
  if (keysFile.isOpen) Close_IOBytes(keysFile);
  // Leaves keysFile marked closed, so later Out calls go to the Notebook.
  keysFile.isOpen = false;
}
