#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModMenus.h"

namespace {

constexpr int32_t kFunctionKeys = 32;

void Report(const std::string& text, bool alert) {
  if (WriteAlertLine_Hooks) WriteAlertLine_Hooks(text.c_str());
  if (alert) OK_Alert(StrIn::C(text.c_str()));
}

// Skips blanks and tabs.
const char* Skip(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// A bare word up to a blank or tab.
std::string Word(const char*& p) {
  p = Skip(p);
  std::string w;
  while (*p != 0 && *p != ' ' && *p != '\t') w += *p++;
  return w;
}

// A quoted name, or a bare word.
std::string Name(const char*& p) {
  p = Skip(p);
  if (*p != '"') return Word(p);
  ++p;
  std::string w;
  while (*p != 0 && *p != '"') w += *p++;
  if (*p == '"') ++p;
  return w;
}

int32_t FindMenu(const std::string& name) {
  for (int32_t m = 1; m <= kMenus_ModMenus; ++m) {
    if (Info_ModMenus[m].systemMenu == nullptr) continue;
    char n[80];
    GetMenuName_ModMenus(m, n);
    if (name == n) return m;
  }
  return 0;
}

int32_t FindItem(int32_t menu, const std::string& name) {
  // An item without a name is given by its number.
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
    const int32_t n = std::atoi(name.c_str());
    return n >= 1 && n <= CountItems_ModMenus(menu) ? n : 0;
  }
  for (int32_t i = 1; i <= CountItems_ModMenus(menu); ++i) {
    char n[80];
    GetItemName_ModMenus(menu, i, n);
    if (name == n) return i;
  }
  return 0;
}

// One menu key line; FALSE when it is rejected.
bool AssignLine(const char* line, int32_t* keys) {
  const char* p = Skip(line);
  if (*p != '@') return false;
  ++p;
  const int32_t menu = FindMenu(Word(p));
  if (menu == 0) return false;
  const int32_t item = FindItem(menu, Name(p));
  if (item == 0) return false;
  if (Word(p) != "Key") return false;
  p = Skip(p);
  if (*p == 'F') {
    char* end = nullptr;
    const long n = std::strtol(p + 1, &end, 10);
    if (end == p + 1 || n < 0 || n > 15 || item - 1 >= kFunctionKeys) return false;
    keys[item - 1] = int32_t(n);
    return true;
  }
  if (*p != '"' && *p != '\'') return false;
  const char quote = *p++;
  char key = 0;
  if (*p == quote) {
    key = 0;
  } else if (*p == '^' && p[1] != 0 && p[2] == quote) {
    key = char(std::toupper(static_cast<unsigned char>(p[1])) & 0x1F);
  } else if (*p != 0 && p[1] == quote) {
    key = *p;
  } else {
    return false;
  }
  SetCommandKey_ModMenus(menu, item, key);
  return true;
}

}  // namespace

bool LoadKeys_MacrosTools(StrIn name, int32_t* functionKeys, int32_t high, bool alert) {
  const std::string fileName(name.s, size_t(Length_Strings(name)));
  IOHandle file;
  if (!Open_IOBytes(name, nullptr, IORead, file)) {
    char message[81];
    Message_IOFiles(GetError_IOFiles(), message);
    Report("Error reading '" + fileName + "':  " + message, alert);
    return false;
  }
  // One byte stays free for the NUL behind the longest piece of a line.
  char line[256];
  int32_t count = sizeof line - 1;
  const bool read = ReadLine_IOBytes(file, count, line);
  if (!read || std::strncmp(line, "MACRO-FILE", 10) != 0 || std::atoi(line + 10) <= 0) {
    Close_IOBytes(file);
    Report("Not a macro file: \"" + fileName + "\"", alert);
    return false;
  }
  int32_t keys[kFunctionKeys] = {};
  for (;;) {
    count = sizeof line - 1;
    if (!ReadLine_IOBytes(file, count, line)) break;
    const char* p = Skip(line);
    if (*p == 0 || *p == ';') continue;
    if (!AssignLine(line, keys)) break;
  }
  Close_IOBytes(file);
  for (int32_t i = 0; i <= high && i < kFunctionKeys; ++i) functionKeys[i] = keys[i];
  return true;
}
