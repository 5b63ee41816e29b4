// Reading and writing macro lines: the first word and its dialog or menu,
// the item word, the value text by the item's value type, the key text.
// Every read is bounded by the caller's capacity and by the fixed widths of
// a MacroItem; an over-long word names nothing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/Decode.h"
#include "core/Encode.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "core/Hooks.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"

namespace {

constexpr size_t kTargetMax = 79;   // the first word; a menu's name and item word
constexpr size_t kItemWordMax = 127;  // the item word of a dialog line
constexpr size_t kKeyCopyMax = 127;

// Copies exactly Length_Strings(t) characters of t.
std::string Str(StrIn t) { return std::string(t.s, size_t(Length_Strings(t))); }

// Only ASCII a-z change; all other bytes pass through as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
std::string UpperAll(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}
bool EqualNoCase(const std::string& a, const std::string& b) { return UpperAll(a) == UpperAll(b); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}
// The number of a word of digits; -1 when it exceeds the range of an item.
int32_t DigitsValue(const std::string& s) {
  // The int64 accumulator and the check after each digit stop overflow: "2147483648" gives -1, and
  // so does any longer digit string.
  int64_t v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
    if (v > 0x7FFFFFFF) return -1;
  }
  return int32_t(v);
}
void SkipBlanks(const std::string& s, size_t& p) {
  while (p < s.size() && s[p] == ' ') ++p;
}

std::string CopyName(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// The name under which a dialog is addressed in the present naming form.
std::string DialogKey(const DialogRecord& d) {
  return CombinedNames_MacEnv ? CopyName(d.name, sizeof d.name) : CopyName(d.idName, sizeof d.idName);
}

// Items are numbered 1..itemCount; an index outside that range, a NULL slot or an undefined item
// gives NULL.
DialogItem* ItemOf(DialogRecord* d, int32_t i) {
  if (!d || !d->items || i < 1 || i > d->itemCount) return nullptr;
  DialogItem* it = d->items[i];
  return it && it->defined ? it : nullptr;
}

// Step 1: the first word from pos on, upper-cased; pos behind it (and, in
// the combined form, behind its "_"). FALSE when it is too long.
bool FirstWord(const std::string& line, size_t& pos, size_t& start, std::string& word) {
  // Example in the combined form: "MAIN_Gain 3" gives word "MAIN", start at 'M' and pos at 'G';
  // the ID form ends the word only at a blank.
  SkipBlanks(line, pos);
  start = pos;
  word.clear();
  while (pos < line.size() && line[pos] != ' ' && !(CombinedNames_MacEnv && line[pos] == '_')) word += Upper(line[pos++]);
  if (CombinedNames_MacEnv && pos < line.size() && line[pos] == '_') ++pos;
  return word.size() <= kTargetMax;
}

// The menu 2..40 whose name is name, 0 when none.
int32_t MenuExists(const std::string& name) {
  if (name.empty()) return 0;
  for (int32_t m = 2; m <= kMenus_ModMenus; ++m) {
    if (!Info_ModMenus[m].systemMenu) continue;
    char n[82] = "";
    GetMenuName_ModMenus(m, StrOut(n, 81));
    if (n[0] != 0 && EqualNoCase(name, n)) return m;
  }
  return 0;
}

// The menu's item 1..31 named word, 0 when none.
int32_t IsMenuItem(int32_t menu, const std::string& word) {
  // The count is capped at kItems_ModMenus.
  const int32_t count = std::min<int32_t>(CountItems_ModMenus(menu), kItems_ModMenus);
  for (int32_t i = 1; i <= count; ++i) {
    char n[82] = "";
    GetItemName_ModMenus(menu, i, StrOut(n, 81));
    if (n[0] != 0 && EqualNoCase(word, n)) return i;
  }
  return 0;
}

// A keyword at p of the upper-cased text (its own length).
bool Matches(const std::string& upper, size_t p, const char* keyword) {
  return upper.compare(p, std::strlen(keyword), keyword) == 0;
}

// A quoted key character of a menu line: "c", "", "^X" (the quote at p).
bool QuotedMenuKey(const std::string& s, size_t p, uint8_t& key) {
  const char q = s[p];
  if (p + 1 >= s.size()) return false;
  if (s[p + 1] == q) {
    key = 0;
    return true;
  }
  if (s[p + 1] == '^' && p + 3 < s.size() && s[p + 3] == q) {
    const char letter = Upper(s[p + 2]);
    // A character below '@' after "^" gives no control key, so the quote is not read as a key.
    if (letter < 64) return false;
    key = uint8_t(letter - 64);
    return true;
  }
  if (p + 2 < s.size() && s[p + 2] == q) {
    key = uint8_t(s[p + 1]);
    return true;
  }
  return false;
}

// Step 4: the line as a menu selection. FALSE when it is not a menu line;
// TRUE with item filled (item 0: nothing to do). applyKeys lets "KEY F<n>"
// fill the function key table.
bool ReadMenuLine(const std::string& line, size_t pos, size_t firstStart, const std::string& target, bool applyKeys,
                  MacroItem& m) {
  std::string menuName;
  // The ID form needs "@" as the first word, then a menu name ended by ":", ";" or a blank; the
  // separator is skipped.
  if (!CombinedNames_MacEnv) {
    if (target != "@") return false;
    SkipBlanks(line, pos);
    while (pos < line.size() && line[pos] != ':' && line[pos] != ';' && line[pos] != ' ') menuName += line[pos++];
    if (pos < line.size()) ++pos;  // the separator
    // A name that is too long claims the line as a menu line but leaves item 0, so nothing is
    // done.
    if (menuName.size() > kTargetMax) return true;
    SkipBlanks(line, pos);
  } else {
    // In the combined form the first word must itself name a menu, and the item word is read again
    // from the first word's start, so the whole first word is matched against the item names.
    if (!MenuExists(target)) return false;
    menuName = target;
    pos = firstStart;
  }
  const int32_t menu = MenuExists(menuName);
  // An unknown menu name in the ID form still claims the line, with item 0.
  if (menu == 0) return true;
  Assign_Strings(m.text, StrIn(menuName.c_str(), int32_t(menuName.size())));
  std::string word;
  // A quoted item word may contain blanks, colons and semicolons.
  if (pos < line.size() && line[pos] == '"') {
    ++pos;
    while (pos < line.size() && line[pos] != '"') word += line[pos++];
    if (pos < line.size()) ++pos;
  } else {
    while (pos < line.size() && line[pos] != ' ' && line[pos] != ':' && line[pos] != ';') word += line[pos++];
  }
  if (word.size() > kTargetMax) {
    m.text[0] = 0;
    return true;
  }
  int32_t item = 0;
  // In the ID form a word of digits is taken as the item number without a name lookup; a number
  // too large for DigitsValue becomes 0.
  if (!CombinedNames_MacEnv && AllDigits(word)) {
    item = DigitsValue(word);
    if (item < 0) item = 0;
  } else {
    item = IsMenuItem(menu, word);
  }
  if (item == 0) {
    m.text[0] = 0;
    return true;
  }
  SkipBlanks(line, pos);
  // Upper-cased only for keyword matching; offsets in rest equal those in line counted from pos.
  const std::string rest = UpperAll(line.substr(pos));
  // m.item is still 0 here; it becomes -2 only for a key-character or selection line.
  Assign_Strings(m.target, "@");
  m.menu = menu;
  m.value.longInt = item;
  if (Matches(rest, 0, "KEY")) {
    size_t p = pos + 3;
    SkipBlanks(line, p);
    // Only an upper-case "F" directly behind the blanks after KEY starts a function-key entry.
    if (p < line.size() && line[p] == 'F') {
      // A function key for the window-switch entry of the item's number.
      size_t q = p + 1;
      std::string digits;
      while (q < line.size() && IsDigit(line[q]) && digits.size() < 12) digits += line[q++];
      const int32_t n = AllDigits(digits) ? DigitsValue(digits) : -1;
      // Example: "KEY F3" on item 5 sets TempFKeys_MacrosTools[4] = 3 when applyKeys is set. The
      // item is then cleared, so the line asks for no action.
      if (applyKeys && n >= 0 && n <= 15 && item >= 1 && item <= 32) TempFKeys_MacrosTools[item - 1] = n;
      m.item = 0;
      m.value.longInt = 0;
      m.text[0] = 0;
      Clear_Strings(m.target);
      return true;
    }
    uint8_t key = 0;
    // A quoted key character turns the line into a key assignment (item -2, keySet). Anything else
    // after KEY clears the line to item 0.
    if (p < line.size() && (line[p] == '"' || line[p] == '\'') && QuotedMenuKey(line, p, key)) {
      m.item = -2;
      m.keyChar = key;
      m.keyKind = Character_KeyKind;
      m.modifiers = 0;
      m.anyModifiers = false;
      m.forward = false;
      m.keySet = true;
    } else {
      m.value.longInt = 0;
      m.text[0] = 0;
      Clear_Strings(m.target);
    }
    return true;
  }
  // A plain line selects the menu item, whose number is kept in value.longInt.
  m.item = -2;
  const bool checked = GetItemChecked_ModMenus(menu, item);
  // CHECK on an item that is already checked, or UNCHECK on one that is not, sets the item number
  // to 0 so nothing is selected. "UNCHECK" does not match "CHECK" because the match starts at
  // offset 0.
  if ((Matches(rest, 0, "CHECK") && checked) || (Matches(rest, 0, "UNCHECK") && !checked)) {
    m.value.longInt = 0;
    m.text[0] = 0;
  }
  return true;
}

// The item 1..count named word: among the macro items, or among all.
int32_t StringToItem(DialogRecord* d, const std::string& word, bool all) {
  // With all FALSE, items not flagged macro cannot be named; the first name match wins.
  for (int32_t i = 1; i <= d->itemCount; ++i) {
    DialogItem* it = ItemOf(d, i);
    if (!it || (!all && !it->macro)) continue;
    if (EqualNoCase(word, CopyName(it->itemName, sizeof it->itemName))) return i;
  }
  return 0;
}

// A leading decimal integer (after blanks), saturated; p behind it.
int64_t LeadingInteger(const std::string& s, size_t& p, bool& read) {
  SkipBlanks(s, p);
  bool negative = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) negative = s[p++] == '-';
  int64_t v = 0;
  read = false;
  while (p < s.size() && IsDigit(s[p])) {
    read = true;
    if (v < (int64_t(1) << 40)) v = v * 10 + (s[p] - '0');
    ++p;
  }
  return negative ? -v : v;
}

int32_t Saturate32(int64_t v) {
  return int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}
int16_t Saturate16(int64_t v) { return int16_t(std::max<int64_t>(INT16_MIN, std::min<int64_t>(INT16_MAX, v))); }

std::string UnitText(const DialogItem& it) {
  std::string unit = CopyName(it.unit, sizeof it.unit);
  // One leading blank of the stored unit is dropped, so " mV" reads and writes as "mV".
  if (!unit.empty() && unit[0] == ' ') unit.erase(0, 1);
  return unit;
}

// Step 6, reading: the number before the unit, with magnitude prefixes,
// divided by the scale for the integer and fixed formats.
double ReadReal(const DialogItem& it, std::string v) {
  // The text is cut at the first place, from index 1 on, where the unit's first two characters
  // occur: with unit "mV", "3.5mV" becomes "3.5".
  const std::string unit = UnitText(it);
  if (!unit.empty() && v.size() > 1) {
    std::string two = unit.substr(0, 2);
    size_t at = v.find(two, 1);
    if (at == std::string::npos && two.size() == 2 && uint8_t(two[1]) == 0xBD) {
      two[1] = 'O';
      at = v.find(two, 1);
    }
    if (at != std::string::npos) v.resize(at);
  }
  size_t b = 0;
  SkipBlanks(v, b);
  v.erase(0, b);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  double x = 0;
  // Text that Engineering_Encode cannot turn into a finite number ends as 0.
  Engineering_Encode(StrIn(v.c_str(), int32_t(v.size())), x);
  if (!std::isfinite(x)) x = 0;
  // The integer and fixed formats show the value times scale, so reading divides by it: "2500"
  // with scale 1000 gives 2.5.
  if (it.numberMode <= Fixed_NumberMode && it.scale != 0 && std::isfinite(it.scale)) x /= it.scale;
  return std::isfinite(x) ? x : 0;
}

bool IsList(const DialogItem& it) { return it.kind == List_ItemKind || it.kind == FramedList_ItemKind; }
bool SecondValueInUse(const DialogItem& it) { return IsList(it) && it.part.list.firstChecked > 0; }

// Step 5: the value text read by the item's value type.
void ReadValue(const DialogItem& it, const std::string& v, MacroItem& m) {
  size_t p = 0;
  bool read = false;
  switch (it.valueType) {
    case LongReal_ValueType:
      m.value.longReal = ReadReal(it, v);
      break;
    case Real_ValueType: {
      const double x = ReadReal(it, v);
      // A value outside float range is stored as 0 rather than as infinity.
      m.value.real = std::fabs(x) <= std::numeric_limits<float>::max() ? float(x) : 0.0f;
      break;
    }
    case LongInt_ValueType:
      m.value.longInt = Saturate32(LeadingInteger(v, p, read));
      break;
    case ShortInt_ValueType:
      m.value.words[0] = Saturate16(LeadingInteger(v, p, read));
      break;
    case Set16_ValueType: {
      uint16_t set = 0;
      SkipBlanks(v, p);
      // Binary digits are read most significant first: "101" gives 5. Beyond 16 digits the high
      // bits are shifted out.
      while (p < v.size() && (v[p] == '0' || v[p] == '1')) {
        set = uint16_t((set << 1) | (v[p] - '0'));
        ++p;
        read = true;
      }
      m.value.words[0] = int16_t(set);
      if (!read) {
        // words[2] = -1 marks that no set was read.
        m.value.words[2] = -1;
      } else if (it.kind == MultiCheck_ItemKind && it.digits > 1) {
        // For a multi-check with more than one digit, the one character after the bits is skipped
        // and the group number follows: "101, 3" gives set 5 and words[2] 3, matching what
        // ValueText writes.
        if (p < v.size()) ++p;  // the separator
        bool boxRead = false;
        const int64_t box = LeadingInteger(v, p, boxRead);
        m.value.words[2] = boxRead ? Saturate16(box) : int16_t(-1);
      } else {
        m.value.words[2] = 0;
      }
      break;
    }
    case Boolean_ValueType: {
      const char c = v.empty() ? 0 : v[0];
      // Only a first character of 1-9, T or t gives TRUE; "FALSE", "0" and an empty value give
      // FALSE.
      m.value.boolean = (c >= '1' && c <= '9') || c == 'T' || c == 't';
      break;
    }
    case Byte_ValueType:
      // The index comes first; a list with a second value reads it from "(n)", caps it at 0xFFFF
      // and ignores a negative one. "  4(   12); text" gives 4 and 12, and the entry text after
      // ";" is not read.
      m.value.words[0] = Saturate16(LeadingInteger(v, p, read));
      if (SecondValueInUse(it)) {
        SkipBlanks(v, p);
        if (p < v.size() && v[p] == '(') {
          ++p;
          bool second = false;
          const int64_t s = LeadingInteger(v, p, second);
          if (second && s >= 0) m.value.words[1] = int16_t(uint16_t(std::min<int64_t>(s, 0xFFFF)));
        }
      }
      break;
    case String_ValueType: {
      std::string s = v;
      // A pair of either quote around the value is the writer's delimiter.
      if (s.size() > 1 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) s = s.substr(1, s.size() - 2);
      Assign_Strings(m.text, StrIn(s.c_str(), int32_t(s.size())));
      break;
    }
    default:
      break;
  }
}

// Step 5: the item word from pos on and its value.
void ReadDialogItem(DialogRecord* d, std::string& line, size_t pos, bool all, MacroItem& m, bool& cut) {
  cut = false;
  std::string word;
  bool ended = false;  // by a blank, ":", ";" or the closing quote
  if (pos < line.size() && (line[pos] == '"' || line[pos] == '\'')) {
    const char q = line[pos++];
    // A quoted word also stops at a blank, ":" or ";"; ended is then set as if the quote had
    // closed.
    while (pos < line.size() && line[pos] != q && line[pos] != ' ' && line[pos] != ':' && line[pos] != ';') {
      word += line[pos++];
    }
    if (pos < line.size()) {
      ended = true;
      ++pos;
    }
  } else {
    while (pos < line.size() && line[pos] != ' ' && line[pos] != ':' && line[pos] != ';') word += line[pos++];
    if (pos < line.size()) {
      ended = true;
      ++pos;
    }
  }
  // An empty or over-long word leaves item 0.
  if (word.size() > kItemWordMax || word.empty()) return;
  int32_t item = 0;
  // A word of digits is an item number only when that item exists; otherwise it is matched as a
  // name.
  if (AllDigits(word)) {
    const int32_t n = DigitsValue(word);
    if (n >= 1 && n <= d->itemCount && ItemOf(d, n)) item = n;
  }
  if (item == 0) item = StringToItem(d, word, all);
  if (item == 0) return;
  m.item = int16_t(item);
  // A line ending with the item word names the item but gives no value, and the line is not cut.
  if (!ended) return;
  SkipBlanks(line, pos);
  const std::string value = line.substr(pos);
  // line is replaced by the value text and cut is set, so the caller writes that text back into
  // its buffer.
  line = value;
  cut = true;
  const DialogItem& it = *ItemOf(d, item);
  // "KEY" opens a key assignment and "KEY2" sets secondKey; decoding starts at index 4 in both
  // cases, as in "KEY 'a' COMMAND".
  if (value.size() >= 3 && UpperAll(value.substr(0, 3)) == "KEY") {
    m.secondKey = value.size() > 3 && value[3] == '2';
    int32_t kp = 4;
    bool valid = false;
    if (int32_t(value.size()) >= kp) {
      DecodeKey_MacrosTools(StrIn(value.c_str(), int32_t(value.size())), kp, m.keyKind, m.keyChar, m.modifiers,
                            m.anyModifiers, m.forward, valid);
    }
    m.keySet = valid;
    return;
  }
  ReadValue(it, value, m);
}

void Clear(MacroItem& m) {
  // Every byte of the item becomes zero: numbers 0, texts empty, flags FALSE.
  std::memset(static_cast<void*>(&m), 0, sizeof m);
}

// ---- writing ---------------------------------------------------------------------------------

std::string RightAligned(const std::string& s, size_t width) {
  // A text wider than width is returned whole, never cut.
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string Align(std::string s, int32_t column) {
  s += "  ";
  while (int32_t(s.size()) < column) s += ' ';
  return s;
}

std::string Decoded(void (*proc)(double, StrOut, int32_t), double x, int32_t width) {
  char b[128] = "";
  // The width handed to the decoder is clamped to 0..60.
  proc(x, StrOut(b, 127), std::min<int32_t>(std::max<int32_t>(width, 0), 60));
  return b;
}

// Step 6, writing.
std::string RealText(const DialogItem& it, double x) {
  char b[128] = "";
  const int32_t digits = std::min<int32_t>(std::max<int32_t>(it.digits, 0), 40);
  switch (it.numberMode) {
    case Integer_NumberMode: {
      // Integer mode shows x times scale, rounded and saturated to int32: x 2.5 with scale 1000
      // gives "2500" followed by the unit.
      const double shown = std::round(x * it.scale);
      const int32_t n = std::isfinite(shown) ? Saturate32(int64_t(std::max(-9.0e18, std::min(9.0e18, shown)))) : 0;
      Integer_Decode(n, StrOut(b, 127), digits);
      break;
    }
    case Fixed_NumberMode:
      Fixed_Decode(x * it.scale, StrOut(b, 127), 12, digits);
      break;
    case Scientific_NumberMode:
      return Decoded(Scientific_Decode, x, digits) + UnitText(it);
    case Engineering_NumberMode:
      return Decoded(Engineering_Decode, x, digits) + UnitText(it);
    default:
      return "";
  }
  return b + UnitText(it);
}

std::string Binary(uint16_t set) {
  // Leading zeros are dropped, but 0 still gives "0"; 5 gives "101".
  std::string s;
  int n = 15;
  while (n > 0 && !(set & (1u << n))) --n;
  for (; n >= 0; --n) s += (set & (1u << n)) ? '1' : '0';
  return s;
}

// Only these kinds are written with a value; all others are written as their name alone.
bool CarriesValue(ItemKind kind) {
  switch (kind) {
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case FramedList_ItemKind:
    case Pane_ItemKind:
      return true;
    default:
      return false;
  }
}

std::string ValueText(DialogRecord* d, int32_t i, const DialogItem& it, const MacroItem& m) {
  const MacroValue& v = m.value;
  switch (it.valueType) {
    case LongReal_ValueType:
      return RealText(it, v.longReal);
    case Real_ValueType:
      return RealText(it, v.real);
    case LongInt_ValueType:
      return RightAligned(std::to_string(v.longInt), 11) + CopyName(it.unit, sizeof it.unit);
    case ShortInt_ValueType:
      return RightAligned(std::to_string(v.words[0]), 11) + CopyName(it.unit, sizeof it.unit);
    case Set16_ValueType: {
      const bool group = it.kind == MultiCheck_ItemKind && it.digits > 1;
      // A multi-check with more than ten digits is widened to digits + 1 so its bits stay
      // right-aligned.
      const size_t width = it.kind == MultiCheck_ItemKind && it.digits > 10 ? size_t(it.digits) + 1 : 11;
      std::string s = RightAligned(Binary(uint16_t(v.words[0])), width);
      // The ", group" suffix is the form that ReadValue reads back.
      if (group) s += ", " + std::to_string(v.words[2]);
      return s;
    }
    case Boolean_ValueType:
      return v.boolean ? "  TRUE" : "  FALSE";
    case Byte_ValueType: {
      std::string s = RightAligned(std::to_string(v.words[0]), 3);
      if (IsList(it)) {
        // The second value is written in parentheses, then "; " and the text of entry words[0] +
        // 1; the reader stops at the parenthesis and at the ";".
        if (SecondValueInUse(it)) s += "(" + RightAligned(std::to_string(uint16_t(v.words[1])), 5) + ")";
        s += "; ";
        if (v.words[0] >= 0) {
          char entry[82] = "";
          GetListText_ModDialogUt(*d, i, v.words[0] + 1, StrOut(entry, 81));
          s += entry;
        }
      }
      return s;
    }
    case String_ValueType: {
      const std::string t = CopyName(m.text, sizeof m.text);
      const size_t dq = t.find('"');
      // Single quotes are used when a double quote occurs before any single quote, as with say
      // "a"; otherwise double quotes. find returns npos when there is no single quote, so a double
      // quote alone also picks single quotes.
      const char q = dq != std::string::npos && dq < t.find('\'') ? '\'' : '"';
      return q + t + q;
    }
    default:
      return "";
  }
}

void Put(const std::string& s, StrOut text) { Assign_Strings(text, StrIn(s.c_str(), int32_t(s.size()))); }

}  // namespace

// "@" gives the first dialog in the list; otherwise the target is matched case-insensitively with
// DialogKey, the name of the present naming form.
bool IDtoDialog_MacrosTools(StrIn target, DialogRecord*& dialog) {
  dialog = nullptr;
  const std::string t = Str(target);
  if (t == "@") {
    dialog = RootDialog_ModDialogTools.next;
    return dialog != nullptr;
  }
  if (t.empty()) return false;
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    const std::string key = DialogKey(*d);
    if (!key.empty() && EqualNoCase(key, t)) {
      dialog = d;
      return true;
    }
  }
  return false;
}

// Menu lines are tried first. keyMode or eventMode also allow items not flagged macro. When a
// dialog value was read, lineOut is left holding just the value text.
bool ExtractMacroItem_MacrosTools(StrOut lineOut, bool keyMode, bool eventMode, MacroItem& m) {
  Clear(m);
  std::string line = Str(lineOut);
  size_t pos = 0, start = 0;
  std::string target;
  if (!FirstWord(line, pos, start, target)) return false;
  // A TRUE from ReadMenuLine claims the line; TRUE is returned only when a menu action remains.
  if (ReadMenuLine(line, pos, start, target, true, m)) return m.item != 0;
  DialogRecord* d = nullptr;
  // The dialog must be open and have an items array.
  if (!IDtoDialog_MacrosTools(StrIn(target.c_str(), int32_t(target.size())), d) || !d->open || !d->items) return false;
  Assign_Strings(m.target, StrIn(target.c_str(), int32_t(target.size())));
  if (CombinedNames_MacEnv) {
    // In the combined form the item word is read from the first word's start, so it is matched by
    // the whole first word, dialog part included.
    pos = start;
  } else {
    SkipBlanks(line, pos);
  }
  bool cut = false;
  ReadDialogItem(d, line, pos, keyMode || eventMode, m, cut);
  if (cut) Put(line, lineOut);
  return m.item != 0;
}

bool GetDialogItem_MacrosTools(StrIn text, int32_t start, DialogRecord*& dialog, MacroItem& m) {
  Clear(m);
  // -1 stays in m.item on every FALSE return; TRUE gives either a dialog item or a menu item.
  m.item = -1;
  dialog = nullptr;
  const std::string line = Str(text);
  size_t pos = start < 0 ? 0 : std::min<size_t>(size_t(start), line.size()), first = 0;
  std::string target;
  if (!FirstWord(line, pos, first, target)) return false;
  MacroItem menu{};
  if (ReadMenuLine(line, pos, first, target, false, menu)) {
    // Only a plain menu selection with a positive item number counts; key lines, function-key
    // lines and CHECK/UNCHECK no-ops are rejected.
    if (menu.item != -2 || menu.keySet || menu.value.longInt <= 0) return false;
    m = menu;
    return true;
  }
  DialogRecord* d = nullptr;
  if (!IDtoDialog_MacrosTools(StrIn(target.c_str(), int32_t(target.size())), d) || !d->open || !d->items) return false;
  if (CombinedNames_MacEnv) {
    pos = first;
  } else {
    SkipBlanks(line, pos);
  }
  std::string word;
  while (pos < line.size() && line[pos] != ' ' && line[pos] != ';' && word.size() <= kItemWordMax) word += line[pos++];
  if (word.empty() || word.size() > kItemWordMax) return false;
  int32_t item = 0;
  if (AllDigits(word)) {
    const int32_t n = DigitsValue(word);
    if (n >= 1 && n <= d->itemCount && ItemOf(d, n)) item = n;
  }
  // Here every defined item can be named, not only macro items.
  if (item == 0) item = StringToItem(d, word, true);
  if (item == 0) return false;
  Assign_Strings(m.target, StrIn(target.c_str(), int32_t(target.size())));
  m.item = int16_t(item);
  dialog = d;
  return true;
}

void DecodeKey_MacrosTools(StrIn text, int32_t& pos, uint8_t& keyKind, uint8_t& keyChar, uint8_t& modifiers,
                           bool& anyModifiers, bool& forward, bool& valid) {
  // All outputs are reset first; forward starts TRUE and valid FALSE.
  keyKind = 0;
  keyChar = 0;
  modifiers = 0;
  anyModifiers = false;
  forward = true;
  valid = false;
  const int32_t n = Length_Strings(text);
  if (pos < 0) pos = 0;
  if (pos > n) pos = n;
  // At most 127 characters from pos are examined; p counts from pos, and pos moves by p at the
  // end.
  const std::string orig(text.s + pos, size_t(std::min<int32_t>(n - pos, int32_t(kKeyCopyMax))));
  const std::string u = UpperAll(orig);
  size_t p = 0;
  SkipBlanks(u, p);
  if (p >= u.size()) return;
  const char c = u[p];
  // A quoted character needs no closing quote. "^x" adds Control; an upper-case letter adds Shift,
  // so 'A' gives 'A' with Shift.
  if (c == '"' || c == '\'') {
    if (p + 1 >= u.size()) return;
    keyKind = Character_KeyKind;
    if (orig[p + 1] == '^' && p + 2 < u.size()) {
      keyChar = uint8_t(orig[p + 2]);
      modifiers |= Control_Modifier;
      p += 3;
    } else {
      keyChar = uint8_t(orig[p + 1]);
      if (keyChar >= 'A' && keyChar <= 'Z') modifiers |= Shift_Modifier;
      p += 2;
    }
  } else {
    struct Keyword {
      const char* word;
      uint8_t kind;
      uint8_t character;
    };
    static const Keyword kC[] = {{"CHAR", 0, 0},      {"CODE", 0, 1},        {"CURSORUP", 3, 0},
                                 {"CURSORDOWN", 4, 0}, {"CURSORLEFT", 5, 0}, {"CURSORRIGHT", 6, 0}};
    static const Keyword kD[] = {{"DELETELEFT", 46, 0}, {"DELETERIGHT", 47, 0}};
    static const Keyword kE[] = {{"ESC", 2, 27}, {"END", 41, 0}, {"ENTER", 17, 0}};
    // Keywords are matched as prefixes, so F15 to F10 come before F1, which would otherwise match
    // "F15".
    static const Keyword kF[] = {{"F15", 39, 0}, {"F14", 38, 0}, {"F13", 37, 0}, {"F12", 36, 0}, {"F11", 35, 0},
                                 {"F10", 34, 0}, {"F9", 33, 0},  {"F8", 32, 0},  {"F7", 31, 0},  {"F6", 30, 0},
                                 {"F5", 29, 0},  {"F4", 28, 0},  {"F3", 27, 0},  {"F2", 26, 0},  {"F1", 25, 0}};
    static const Keyword kH[] = {{"HELP", 44, 0}, {"HOME", 40, 0}};
    static const Keyword kI[] = {{"INSERT", 45, 0}};
    static const Keyword kN[] = {{"NUMERIC0", 7, 0},     {"NUMERIC1", 8, 0},  {"NUMERIC2", 9, 0},  {"NUMERIC3", 10, 0},
                                 {"NUMERIC4", 11, 0},    {"NUMERIC5", 12, 0}, {"NUMERIC6", 13, 0}, {"NUMERIC7", 14, 0},
                                 {"NUMERIC8", 15, 0},    {"NUMERIC9", 16, 0}, {"NUMERIC-", 18, 0}, {"NUMERIC+", 19, 0},
                                 {"NUMERIC.", 20, 0},    {"NUMERICCLEAR", 21, 0}, {"NUMERIC=", 22, 0},
                                 {"NUMERIC/", 23, 0},    {"NUMERIC*", 24, 0}};
    static const Keyword kP[] = {{"PAGEUP", 42, 0}, {"PAGEDOWN", 43, 0}};
    static const Keyword kR[] = {{"RETURN", 2, 13}};
    static const Keyword kS[] = {{"SPACE", 2, 32}};
    const Keyword* list = nullptr;
    size_t count = 0;
    // The first character selects the keyword table; any other character leaves valid FALSE.
    switch (c) {
      case 'C': list = kC, count = std::size(kC); break;
      case 'D': list = kD, count = std::size(kD); break;
      case 'E': list = kE, count = std::size(kE); break;
      case 'F': list = kF, count = std::size(kF); break;
      case 'H': list = kH, count = std::size(kH); break;
      case 'I': list = kI, count = std::size(kI); break;
      case 'N': list = kN, count = std::size(kN); break;
      case 'P': list = kP, count = std::size(kP); break;
      case 'R': list = kR, count = std::size(kR); break;
      case 'S': list = kS, count = std::size(kS); break;
      default: return;
    }
    const Keyword* found = nullptr;
    for (size_t k = 0; k < count && !found; ++k)
      if (Matches(u, p, list[k].word)) found = &list[k];
    if (!found) return;
    p += std::strlen(found->word);
    // Kind 0 marks CHAR and CODE. "CHAR x" keeps the case of 'x'; "CODE 65" gives 65. A code above
    // 255 leaves keyKind 0 while valid is still set.
    if (found->kind == 0) {
      // CHAR takes the next word's first character, CODE its number.
      while (p < u.size() && u[p] != ' ') ++p;
      SkipBlanks(u, p);
      if (p < u.size()) {
        if (found->character == 0) {
          keyKind = Character_KeyKind;
          keyChar = uint8_t(orig[p]);
        } else {
          std::string digits;
          while (p + digits.size() < u.size() && IsDigit(u[p + digits.size()]) && digits.size() < 12) {
            digits += u[p + digits.size()];
          }
          const int32_t code = AllDigits(digits) ? DigitsValue(digits) : -1;
          if (code >= 0 && code <= 255) {
            keyKind = Character_KeyKind;
            keyChar = uint8_t(code);
          }
        }
      }
    } else {
      keyKind = found->kind;
      keyChar = found->character;
    }
  }
  valid = true;
  // What follows the key's word up to the next blank is not examined.
  while (p < u.size() && u[p] != ' ') ++p;
  // Modifier words may come in any order and repeat; the first other word stops the loop with p at
  // its start. "'s' COMMAND BACK" gives Command and forward FALSE.
  for (;;) {
    size_t w = p;
    SkipBlanks(u, w);
    size_t e = w;
    while (e < u.size() && u[e] != ' ') ++e;
    const std::string word = u.substr(w, e - w);
    if (word == "ANY") {
      anyModifiers = true;
    } else if (word == "COMMAND") {
      modifiers |= Command_Modifier;
    } else if (word == "SHIFT") {
      modifiers |= Shift_Modifier;
    } else if (word == "CAPS") {
      modifiers |= CapsLock_Modifier;
    } else if (word == "OPTION") {
      modifiers |= Option_Modifier;
    } else if (word == "CONTROL") {
      modifiers |= Control_Modifier;
    } else if (word == "BACK") {
      forward = false;
    } else {
      p = w;
      break;
    }
    p = e;
  }
  pos += int32_t(p);
  // With Control, a letter becomes its control code: 'c' or 'C' gives 3.
  if ((modifiers & Control_Modifier) && keyKind == Character_KeyKind) {
    const char letter = Upper(char(keyChar));
    if (letter >= 'A' && letter <= 'Z') keyChar = uint8_t(letter - 64);
  }
}

// Appends two blanks, then pads with blanks up to column but never beyond text.high; the new
// length is returned.
int32_t AlignText_MacrosTools(StrOut text, int32_t column) {
  Concat_Strings(text, "  ");
  int32_t length = Length_Strings(text);
  while (length < column && length < text.high) {
    text.s[length++] = ' ';
    text.s[length] = 0;
  }
  return length;
}

bool MacroItemToText_MacrosTools(const MacroItem& m, StrOut text) {
  Clear_Strings(text);
  std::string line = "  ";
  const std::string target = CopyName(m.target, sizeof m.target);
  // Item -1 is a dialog key line: two blanks, the dialog key, two blanks, then the key text.
  if (m.item == -1) {
    DialogRecord* d = nullptr;
    if (!IDtoDialog_MacrosTools(StrIn(target.c_str(), int32_t(target.size())), d)) return false;
    char key[160] = "";
    AppendKey_MacrosTools(m.keyKind, m.keyChar, m.modifiers, m.anyModifiers, m.forward, false, StrOut(key, 159));
    Put(line + DialogKey(*d) + "  " + key, text);
    return true;
  }
  if (m.item == -2) {
    const std::string menuName = CopyName(m.text, sizeof m.text);
    const int32_t menu = MenuExists(menuName);
    char itemName[82] = "";
    if (menu != 0 && m.value.longInt >= 1 && m.value.longInt <= kItems_ModMenus) {
      GetItemName_ModMenus(menu, m.value.longInt, StrOut(itemName, 81));
    }
    // In the ID form the line is "@  menu" padded, then the quoted item name; in the combined form
    // the item name alone. Without a name, the menu name and the item number right-aligned in 11
    // are written.
    if (!CombinedNames_MacEnv) line = Align(line + "@  " + menuName, DefMinChars_MacrosTools);
    if (itemName[0] != 0) {
      line += CombinedNames_MacEnv ? std::string(itemName) : "\"" + std::string(itemName) + "\"";
    } else {
      if (CombinedNames_MacEnv) line = Align(line + menuName, DefMinChars_MacrosTools);
      line += RightAligned(std::to_string(m.value.longInt), 11);
    }
    Put(line, text);
    return true;
  }
  // Item 0 and negatives other than -1 and -2 give no text.
  if (m.item <= 0) return false;
  DialogRecord* d = nullptr;
  // A dialog that is missing or closed gives TRUE with empty text: ListMacroItem then writes
  // nothing, while ListPlayback returns FALSE.
  if (!IDtoDialog_MacrosTools(StrIn(target.c_str(), int32_t(target.size())), d) || !d->open || !d->items) return true;
  DialogItem* it = ItemOf(d, m.item);
  // Items not flagged macro, and unnamed items, cannot be written.
  if (!it || !it->macro || it->itemName[0] == 0) return false;
  if (!CombinedNames_MacEnv) line += DialogKey(*d) + "  ";
  line += CopyName(it->itemName, sizeof it->itemName);
  if (CarriesValue(it->kind)) line = Align(line, DefMinChars_MacrosTools) + ValueText(d, m.item, *it, m);
  Put(line, text);
  return true;
}

bool ListMacroItem_MacrosTools(const MacroItem& m) {
  char line[81] = "";
  // The text is built into an 80-character line.
  if (!MacroItemToText_MacrosTools(m, StrOut(line, 80))) return false;
  if (line[0] != 0) WriteLine_Hooks(line);
  return true;
}

bool ListPlayback_MacrosTools(const MacroItem& m) {
  char line[81] = "";
  if (!MacroItemToText_MacrosTools(m, StrOut(line, 80)) || line[0] == 0) return false;
  WriteLine_Hooks(line);
  return true;
}
