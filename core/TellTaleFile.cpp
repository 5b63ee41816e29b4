/*
 * Looks up and reads tell-tale files through the file layer and reports each file it finds with a
 * highlighted Notebook line built by Announce. Number_TellTaleFile reads through
 * FirstLine_TellTaleFile, so it announces the file as well.
 */
#include "core/TellTaleFile.h"

#include "core/Encode.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"

namespace {

bool initialized = false;

void Announce(StrIn name, const char* line) {
  // Concat_Strings cuts the line at 255 characters, so a long name or line is shortened rather
  // than overflowing the array.
  char text[256];
  Assign_Strings(text, "TellTaleFile: \"");
  Concat_Strings(text, name);
  Concat_Strings(text, "\"");
  if (line != nullptr) {
    Concat_Strings(text, ", \"");
    Concat_Strings(text, StrIn::C(line));
    Concat_Strings(text, "\"");
  }
  WriteAlertLine_Hooks(text);
}

}  // namespace

void InitModule_TellTaleFile() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Encode();
  InitModule_IOFiles();
  InitModule_Hooks();
}

bool Exists_TellTaleFile(StrIn name) {
  int32_t length = 0;
  if (!Lookup_IOFiles(name, length)) return false;
  Announce(name, nullptr);
  return true;
}

bool FirstLine_TellTaleFile(StrIn name, StrOut text) {
  if (text.high >= 0) text.s[0] = '\0';
  IOHandle file;
  if (!Open_IOBytes(name, nullptr, IORead, file)) return false;
  // At most high characters are read, keeping index high free for the NUL; an array of capacity 1
  // asks for 0 characters.
  int32_t count = text.high > 0 ? text.high : 0;
  if (ReadLine_IOBytes(file, count, text.s)) {
    if (count < 0) count = 0;
    if (count <= text.high) text.s[count] = '\0';
  } else if (text.high >= 0) {
    text.s[0] = '\0';  // an empty file, or a read that failed: an empty line
  }
  Close_IOBytes(file);
  Announce(name, text.s);
  return true;
}

double Number_TellTaleFile(StrIn name) {
  char line[128];
  if (!FirstLine_TellTaleFile(name, line)) return 0.0;
  double value = 0.0;
  Real_Encode(line, value);
  return value;
}
