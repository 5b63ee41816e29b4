// Macro files: the head line "MACRO-FILE" and the version of the naming
// form, its check when a file is opened, and the conversion of ID-form
// lines and files into the combined form.
#include <cstring>
#include <string>

#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/SafeSave.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "core/Hooks.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"

namespace {

// The head line of a macro file must begin with exactly these characters, and kHeadLength must
// stay equal to their count because the strncmp check and Version both use it.
constexpr char kHead[] = "MACRO-FILE";
constexpr int32_t kHeadLength = 10;
// An error with this code is reported only as the alert and notebook flags ask; every other open
// or read error is always written to the Notebook and shown in an alert.
constexpr int32_t kFileNotFound = -43;
// Longest line TransformFile reads in one pass; its buffer holds one byte more for the terminator.
constexpr int32_t kTransformLine = 1024;

// Copies exactly Length_Strings(t) characters, so the std::string ends at the string's length and
// not at a terminator inside t.
std::string Str(StrIn t) { return std::string(t.s, size_t(Length_Strings(t))); }

// A failed open or read: the file closed, the text to the Notebook and into
// an alert as the flags ask; a missing file is reported only so.
void ReadErrorAlert(const std::string& name, IOHandle& file, bool isOpen, bool alert, bool notebook) {
  // The error is read before the file is closed, so the message describes the open or read that
  // failed.
  const int32_t error = GetError_IOFiles();
  if (isOpen) Close_IOBytes(file);
  char message[81] = "";
  Message_IOFiles(error, message);
  const std::string text = "Error reading '" + name + "':  " + message;
  // Example: a missing file with both flags FALSE shows nothing, while any other error with both
  // flags FALSE still goes to the Notebook and into an alert.
  const bool always = error != kFileNotFound;
  if (notebook || always) WriteAlertLine_Hooks(text.c_str());
  if (alert || always) OK_Alert(StrIn(text.c_str(), int32_t(text.size())));
}

// The version after "MACRO-FILE": digits after blanks, followed by the
// end, ";" or a blank. FALSE when none can be read or it overflows.
bool Version(const char* head, int32_t& version) {
  // The caller has already matched the ten head characters, so p starts right behind them, inside
  // the string.
  const char* p = head + kHeadLength;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return false;
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // The check after each digit keeps v within int32 range, and the int64 accumulator cannot
    // overflow before it; "MACRO-FILE 12;x" gives 12.
    if (v > 0x7FFFFFFF) return false;
  }
  // A version must end the line or be followed by ";" or a blank, so "MACRO-FILE 12a" is
  // unreadable.
  if (*p != 0 && *p != ';' && *p != ' ') return false;
  version = int32_t(v);
  return true;
}

// Walks the dialogs after the root and returns the first one whose non-empty idName equals id
// under EqualCap_Strings; NULL when none does.
DialogRecord* DialogById(const std::string& id) {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (d->idName[0] != 0 && EqualCap_Strings(StrIn(d->idName), StrIn(id.c_str(), int32_t(id.size())))) return d;
  }
  return nullptr;
}

// The framework's dialog-name rule: blanks, ":", ";" and "_" dropped.
std::string SqueezeDialogName(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != ':' && c != ';' && c != '_') out += c;
  return out;
}

// The menu-name form comes from MakeMenuName_ModMenus and is limited to 255 characters.
std::string SqueezeMenuName(const std::string& s) {
  char out[256] = "";
  MakeMenuName_ModMenus(StrOut(out, 255), StrIn(s.c_str(), int32_t(s.size())), true);
  return out;
}

}  // namespace

bool LoadMacroHeader_MacrosTools(StrIn nameIn, int32_t version, bool alert, bool notebook, StrOut line,
                                 bool& convert, IOHandle& file) {
  // Both outputs are reset first, so every FALSE return leaves convert FALSE and line empty.
  convert = false;
  Clear_Strings(line);
  const std::string name = Str(nameIn);
  if (!Open_IOBytes(nameIn, nullptr, IORead, file)) {
    ReadErrorAlert(name, file, false, alert, notebook);
    return false;
  }
  char head[256] = "";
  // Bounded by the caller's line and by head; for example, line.high 79 gives a capacity of 80.
  const int32_t capacity = std::min<int32_t>(line.high + 1, int32_t(sizeof head));
  int32_t count = capacity;
  // A capacity of ten or less cannot hold the head word, so it is treated like a failed read.
  if (capacity <= kHeadLength || !ReadLine_IOBytes(file, count, head)) {
    ReadErrorAlert(name, file, true, alert, notebook);
    return false;
  }
  // The count is clamped so the terminator lands inside head; a line that fills the buffer keeps
  // capacity - 1 characters.
  head[std::min<int32_t>(std::max<int32_t>(count, 0), capacity - 1)] = 0;
  // The rest of an over-long head line is no macro line.
  for (int32_t pieces = 0; count >= capacity && pieces < 1 << 20; ++pieces) {
    char rest[256];
    count = sizeof rest;
    if (!ReadLine_IOBytes(file, count, rest)) break;
  }
  // line receives the head line even when the file turns out not to be a macro file.
  Assign_Strings(line, StrIn::C(head));
  if (std::strncmp(head, kHead, kHeadLength) != 0) {
    Close_IOBytes(file);
    if (alert) {
      const std::string text = "Not a macro file: \"" + name + "\".";
      OK_Alert(StrIn(text.c_str(), int32_t(text.size())));
    }
    return false;
  }
  int32_t found = 0;
  const bool readable = Version(head, found);
  // On TRUE the file stays open just behind the head line; the caller reads the remaining lines
  // and closes it.
  if (readable && found == version) return true;
  // A version-900 file is accepted in the combined form with convert set, so the caller passes
  // each line through ReplaceIDAndName_MacrosTools.
  if (readable && CombinedNames_MacEnv && found == 900) {
    convert = true;
    return true;
  }
  // An unreadable or other version is put to the user; "Load anyway" (choice 1) returns TRUE with
  // the file open and convert FALSE.
  std::string question = "Version conflict in Macro file: ";
  question += LF_Alert;
  question += "   required: " + std::to_string(version);
  question += LF_Alert;
  question += "   in file: \"" + std::string(head + kHeadLength) + "\"";
  if (Choice_Alert(StrIn(question.c_str(), int32_t(question.size())), "Load anyway", "Cancel", "", 1) == 1) {
    return true;
  }
  Close_IOBytes(file);
  return false;
}

// Rewrites one ID-form line in place into the combined form; an empty line or a ";" comment line
// is left as it is.
void ReplaceIDAndName_MacrosTools(StrOut lineOut, bool keepIndent) {
  const std::string line = Str(lineOut);
  if (line.empty() || line[0] == ';') return;
  size_t p = 0;
  while (p < line.size() && line[p] == ' ') ++p;
  const size_t indent = p;
  bool menuLine = false;
  // A leading "@" (after blanks) marks a menu line; otherwise the first word is a dialog ID.
  if (p < line.size() && line[p] == '@') {
    menuLine = true;
    ++p;
    while (p < line.size() && line[p] == ' ') ++p;
  }
  std::string first;
  while (p < line.size() && line[p] != ' ') first += line[p++];
  while (p < line.size() && line[p] == ' ') ++p;
  std::string item;
  // The item word ends at a blank or ";". A quoted word ends at its closing quote and loses its
  // blanks and semicolons, so @ File "Save As" gives first "File" and item "SaveAs".
  while (p < line.size() && line[p] != ' ' && line[p] != ';') {
    if (line[p] == '"') {
      ++p;
      while (p < line.size() && line[p] != '"') {
        if (line[p] != ' ' && line[p] != ';') item += line[p];
        ++p;
      }
      if (p < line.size()) ++p;
      break;
    }
    item += line[p++];
  }
  // Everything behind the item word, such as the value, is kept unchanged.
  std::string result = line.substr(p);
  if (menuLine) {
    if (!item.empty()) result = "_" + SqueezeMenuName(item) + result;
    // A first word beginning with "Vexa" becomes "AmplMenu"; any other is squeezed by the
    // menu-name rule and put in front of "_item".
    result = (first.compare(0, 4, "Vexa") == 0 ? std::string("AmplMenu") : SqueezeMenuName(first)) + result;
  } else {
    DialogRecord* d = DialogById(first);
    // A line that names no dialog keeps its old form.
    if (d == nullptr) return;
    if (!item.empty()) result = "_" + SqueezeDialogName(item) + result;
    // strnlen bounds the copy because the dialog name may fill its array with no terminator.
    result = std::string(d->name, strnlen(d->name, sizeof d->name)) + result;
  }
  // Without keepIndent the converted line starts at column 0.
  if (keepIndent) result = std::string(indent, ' ') + result;
  Assign_Strings(lineOut, StrIn(result.c_str(), int32_t(result.size())));
}

bool TransformFile_MacrosTools(StrIn nameIn, StrIn extension, bool keepIndent) {
  const std::string name = Str(nameIn);
  // The extension is cut only when the last dot lies after the last slash, so "a.b/keys" keeps its
  // whole name as the stem.
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot)
                                                                                                    : name;
  // Example: "keys.mac" with extension ".txt" is written to "keys_" followed by
  // MacrosVersion_MacrosTools and ".txt".
  const std::string outName = stem + "_" + std::to_string(MacrosVersion_MacrosTools) + Str(extension);
  IOHandle in;
  if (!Open_IOBytes(nameIn, nullptr, IORead, in)) {
    IOError_Alert("Opening input file:");
    return false;
  }
  IOHandle out;
  // The output goes through SafeSave: it is committed after all lines are written, or aborted when
  // a write fails.
  SafeSave save;
  if (!Begin_SafeSave(StrIn(outName.c_str(), int32_t(outName.size())), nullptr, IOWrite, out, save)) {
    Close_IOBytes(in);
    IOError_Alert("Opening output file:");
    return false;
  }
  bool ok = true;
  for (;;) {
    // Reset on each pass, so a failed or short read leaves no text from the previous line.
    char text[kTransformLine + 1] = "";
    int32_t count = kTransformLine;
    if (!ReadLine_IOBytes(in, count, text)) break;
    text[std::min<int32_t>(std::max<int32_t>(count, 0), kTransformLine)] = 0;
    // Empty lines are written through unchanged.
    if (text[0] != 0) ReplaceIDAndName_MacrosTools(StrOut(text, kTransformLine), keepIndent);
    int32_t length = int32_t(strnlen(text, kTransformLine));
    if (!WriteLine_IOBytes(out, length, text)) {
      ok = false;
      break;
    }
  }
  // The input is closed on both the success and the failure path before the output is committed or
  // aborted.
  Close_IOBytes(in);
  if (!ok) {
    IOError_Alert("Writing output file:");
    Abort_SafeSave(out, save);
    return false;
  }
  if (!Commit_SafeSave(out, save, false)) {
    IOError_Alert("Writing output file:");
    return false;
  }
  return true;
}
