/*
 * Builds the one-line text form of a recorded macro item. It finds the open dialog whose ID
 * matches the item's target, checks the item number and flags, and writes the dialog ID and item
 * name. For value-carrying kinds it appends the recorded value at a fixed column. The result is
 * false when the item must not be written, and true with empty text when no such dialog is open.
 */
#include "protocol_editor/ProtMacroText.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"

namespace {
// The column at which values begin in ID-form lines.
constexpr size_t kValueColumn = 19;

DialogRecord* DialogById(const char* id) {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (d->open && d->idName[0] != 0 && EqualCap_Strings(StrIn(d->idName), StrIn::C(id))) return d;
  }
  return nullptr;
}

bool CarriesValue(ItemKind kind) {
  switch (kind) {
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
      return true;
    default:
      return false;
  }
}

std::string Right(long value, int width) {
  char b[32];
  std::snprintf(b, sizeof b, "%*ld", width, value);
  return b;
}

// The value text of the recorded value; empty for the value types this
// least form does not write (reals, bit sets).
std::string ValueText(const DialogItem& it, const MacroItem& m) {
  switch (it.valueType) {
    case Boolean_ValueType:
      return m.value.boolean ? "  TRUE" : "  FALSE";
    case LongInt_ValueType:
      return Right(m.value.longInt, 11) + it.unit;
    case ShortInt_ValueType:
      return Right(m.value.words[0], 11) + it.unit;
    case Byte_ValueType:
      return Right(m.value.words[0], 3);
    case String_ValueType: {
      const std::string s(m.text, strnlen(m.text, sizeof m.text));
      const size_t dq = s.find('"');
      // A single quote is chosen only when a double quote comes before any single quote. A missing
      // single quote gives npos, which is larger than any position, so say "a" becomes 'say "a"'.
      const char q = dq != std::string::npos && dq < s.find('\'') ? '\'' : '"';
      return q + s + q;
    }
    default:
      return "";
  }
}
}  // namespace

bool ItemMacroText_ProtDialog(const MacroItem& m, StrOut text) {
  Clear_Strings(text);
  if (m.item <= 0) return false;
  // The target can fill its array with no terminator; the extra zeroed byte ends the ID.
  char id[sizeof m.target + 1] = {};
  std::memcpy(id, m.target, sizeof m.target);
  DialogRecord* d = DialogById(id);
  if (d == nullptr || d->items == nullptr) return true;
  if (m.item > d->itemCount || d->items[m.item] == nullptr) return false;
  const DialogItem& it = *d->items[m.item];
  if (!it.defined || !it.macro || it.itemName[0] == 0) return false;
  std::string line = "  " + std::string(d->idName) + "  " + std::string(it.itemName, strnlen(it.itemName, sizeof it.itemName));
  if (CarriesValue(it.kind)) {
    const std::string value = ValueText(it, m);
    if (!value.empty()) {
      // Padding to column 19 aligns short lines. A longer ID and name get the value appended
      // directly after them.
      if (line.size() < kValueColumn) line.resize(kValueColumn, ' ');
      line += value;
    }
  }
  Assign_Strings(text, StrIn(line.c_str(), int32_t(line.size())));
  return true;
}
