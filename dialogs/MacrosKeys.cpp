// The keys file (a macro file whose lines give command keys to menu items
// and dialog items and function keys to the window-switch entries) and the
// Notebook listings of every item a macro line can name.
#include <cstring>
#include <string>

#include "core/IOBytes.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "core/Hooks.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"

namespace {

// At most this many function-key entries are copied to the caller.
constexpr int32_t kFunctionKeys = 32;
constexpr int32_t kLine = 256;

void Line(const std::string& s) { WriteLine_Hooks(s.c_str()); }

std::string Copy(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// Appends at least two blanks, then pads up to column; "ab" with column 6 becomes "ab" followed by
// four blanks.
std::string Aligned(std::string s, int32_t column) {
  s += "  ";
  while (int32_t(s.size()) < column) s += ' ';
  return s;
}

void ListMenuItems() {
  Line(";    MENU items:");
  // Menus are numbered from 2; only those flagged systemMenu and having a name are listed.
  for (int32_t m = 2; m <= kMenus_ModMenus; ++m) {
    if (!Info_ModMenus[m].systemMenu) continue;
    char menuName[82] = "";
    GetMenuName_ModMenus(m, StrOut(menuName, 81));
    if (menuName[0] == 0) continue;
    const int32_t count = std::min<int32_t>(CountItems_ModMenus(m), kItems_ModMenus);
    for (int32_t i = 1; i <= count; ++i) {
      char itemName[82] = "", itemText[82] = "";
      GetItemName_ModMenus(m, i, StrOut(itemName, 81));
      GetItemText_ModMenus(m, i, StrOut(itemText, 81));
      // Unnamed items, separators ("-" as text or name) and hierarchical items cannot be named by
      // a macro line.
      if (itemName[0] == 0 || std::strcmp(itemText, "-") == 0 || std::strcmp(itemName, "-") == 0 ||
          IsHiarchical_ModMenus(m, i)) {
        continue;
      }
      // The combined form lists the item name alone; the ID form lists "@  menu" padded to
      // DefMinChars_MacrosTools, then the quoted item name.
      if (CombinedNames_MacEnv) {
        Line("  " + std::string(itemName));
      } else {
        Line(Aligned("  @  " + std::string(menuName), DefMinChars_MacrosTools) + "\"" + itemName + "\"");
      }
    }
    // A blank line follows every listed menu, even one whose items were all skipped.
    Line("");
  }
}

// Whether an item of this kind is listed, and whether the macro listing
// gives its value type.
bool Listed(ItemKind kind, bool& withType) {
  // Every listed kind shows its value type except Button, which carries no value.
  withType = true;
  switch (kind) {
    case Button_ItemKind:
      withType = false;
      return true;
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case Pane_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case FramedBool_ItemKind:
    case User_ItemKind:
      return true;
    default:
      return false;
  }
}

std::string TypeWord(const DialogItem& it) {
  switch (it.valueType) {
    case LongReal_ValueType:
    case Real_ValueType:
      return "real";
    case LongInt_ValueType:
    case ShortInt_ValueType:
      return "integer";
    case Set16_ValueType:
      return "set16";
    case Boolean_ValueType:
      return "boolean";
    case Byte_ValueType:
      if (it.kind == List_ItemKind || it.kind == FramedList_ItemKind) {
        // A list whose firstChecked is positive carries a second integer beside its index.
        return it.part.list.firstChecked > 0 ? "list index + 2. integer" : "list index";
      }
      return "char";
    case String_ValueType:
      return "string";
    default:
      return "";
  }
}

void ListDialogItems(bool macroOnly) {
  Line(macroOnly ? ";    DIALOG macro items:" : ";    DIALOG items:");
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    // Only open dialogs with an ID name and an items array are listed.
    if (!d->open || d->idName[0] == 0 || !d->items) continue;
    const std::string id = Copy(d->idName, sizeof d->idName);
    std::string head = ";    DIALOG: \"";
    // The ID form shows the header as "ID" = "name"; the combined form shows only the name.
    if (!CombinedNames_MacEnv) head += id + "\" = \"";
    Line(head + Copy(d->name, sizeof d->name) + "\"");
    for (int32_t i = 1; i <= d->itemCount; ++i) {
      const DialogItem* it = d->items[i];
      // Undefined or unnamed items are skipped, and in the macro listing so are items not flagged
      // macro.
      if (!it || !it->defined || it->itemName[0] == 0 || (macroOnly && !it->macro)) continue;
      bool withType = false;
      if (!Listed(it->kind, withType)) continue;
      // Framed texts and numbers are selectable only when their builder
      // made them executable.
      if ((it->kind == FramedText_ItemKind || it->kind == FramedNumber_ItemKind) && !it->executable) continue;
      std::string line = "  ";
      if (!CombinedNames_MacEnv) line += id + "  ";
      line += Copy(it->itemName, sizeof it->itemName);
      // Only the macro listing appends the value type, aligned at DefMinChars_MacrosTools.
      if (macroOnly && withType) line = Aligned(line, DefMinChars_MacrosTools) + TypeWord(*it);
      Line(line);
    }
    Line("");
  }
}

}  // namespace

// The head must carry MacrosVersion_MacrosTools unless the user loads the file anyway. Read errors
// always reach the Notebook because that flag is passed as TRUE.
bool LoadKeys_MacrosTools(StrIn name, int32_t* functionKeys, int32_t high, bool alert) {
  IOHandle file;
  char line[kLine] = "";
  bool convert = false;
  if (!LoadMacroHeader_MacrosTools(name, MacrosVersion_MacrosTools, alert, true, StrOut(line, kLine - 1), convert,
                                   file)) {
    return false;
  }
  // The table is cleared before any line runs, so a function key the file does not set ends up 0.
  for (int32_t& k : TempFKeys_MacrosTools) k = 0;
  for (;;) {
    int32_t count = kLine - 1;
    if (!ReadLine_IOBytes(file, count, line)) break;
    line[std::min<int32_t>(std::max<int32_t>(count, 0), kLine - 1)] = 0;
    if (line[0] == 0) continue;
    // Lines of a version-900 file are turned into the combined form before they run.
    if (convert) ReplaceIDAndName_MacrosTools(StrOut(line, kLine - 1), false);
    // A line that ExecuteKeyString_MacrosTools rejects stops the reading; the file is still closed
    // and TRUE returned.
    if (!ExecuteKeyString_MacrosTools(StrOut(line, kLine - 1))) break;
  }
  Close_IOBytes(file);
  if (functionKeys) {
    // Copies entries 0 through min(high, 31); with high 11 the caller's array must hold 12 values.
    for (int32_t i = 0; i <= high && i < kFunctionKeys; ++i) functionKeys[i] = TempFKeys_MacrosTools[i];
  }
  return true;
}

void ListItems_MacrosTools() {
  ListMenuItems();
  ListDialogItems(false);
}

// Differs from ListItems_MacrosTools only in listing just macro items, with their value types.
void ListMacroItems_MacrosTools() {
  ListMenuItems();
  ListDialogItems(true);
}
