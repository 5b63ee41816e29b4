/*
 * Writes and checks the first line of macro files. LoadMacroHeader_MacroFile opens the file, reads
 * one line, checks the "MACRO-FILE" prefix and hands the rest of the line to Version; a version
 * that does not match ends in a choice alert. Report writes each failure to the alert line, and to
 * a modal alert as well when asked.
 */
#include "control/MacroFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "dialogs/Alert.h"

namespace {

constexpr const char kHead[] = "MACRO-FILE";
// The length of kHead, used both for the prefix comparison and to skip the prefix.
constexpr int32_t kHeadLength = 10;

void Report(const std::string& text, bool alert) {
  WriteAlertLine_Hooks(text.c_str());
  if (alert) OK_Alert(StrIn::C(text.c_str()));
}

// The version after "MACRO-FILE"; FALSE unless digits follow (after
// blanks) and end the text or are followed by ";" or a blank.
bool Version(const char* line, int32_t& version) {
  const char* p = line + kHeadLength;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Parsing stops before the value can leave the int32_t range, so a longer run of digits counts
    // as unreadable.
    if (v > 0x7FFFFFFF) return false;
  }
  if (*p != 0 && *p != ';' && *p != ' ' && *p != '\t') return false;
  version = int32_t(v);
  return true;
}

}  // namespace

int32_t MacrosVersion_MacroFile() { return CombinedNames_MacEnv ? 920 : 900; }

int32_t DefMinChars_MacroFile() { return CombinedNames_MacEnv ? 30 : 19; }

void AlignText_MacroFile(StrOut text, int32_t column) {
  // Padding also stops at the string's capacity (text.high). With column 19, "Abc" becomes "Abc"
  // followed by 16 blanks.
  Concat_Strings(text, "  ");
  while (Length_Strings(text) < column && Length_Strings(text) < text.high) Concat_Strings(text, " ");
}

bool LoadMacroHeader_MacroFile(StrIn path, int32_t version, bool report, StrOut line, bool& combined,
                               IOHandle& file) {
  combined = false;
  Clear_Strings(line);
  const std::string name(path.s, size_t(Length_Strings(path)));
  if (!Open_IOBytes(path, nullptr, IORead, file)) {
    char message[81];
    Message_IOFiles(GetError_IOFiles(), message);
    if (report) Report("Error reading '" + name + "':  " + message, true);
    return false;
  }
  char head[256];
  int32_t count = sizeof head;
  if (!ReadLine_IOBytes(file, count, head)) {
    char message[81];
    Message_IOFiles(GetError_IOFiles(), message);
    Close_IOBytes(file);
    if (report) Report("Error reading '" + name + "':  " + message, true);
    return false;
  }
  // The last byte is forced to 0, so the text is terminated even when the line fills the whole
  // buffer.
  head[sizeof head - 1] = 0;
  // line is given back before the prefix check, so the caller sees the first line even when the
  // file is not a macro file.
  Assign_Strings(line, StrIn::C(head));
  if (std::strncmp(head, kHead, kHeadLength) != 0) {
    Close_IOBytes(file);
    if (report) Report("Not a macro file: \"" + name + "\".", true);
    return false;
  }
  int32_t found = 0;
  const bool readable = Version(head, found);
  if (readable && found == version) return true;
  if (readable && CombinedNames_MacEnv && found == 900) {
    combined = true;
    return true;
  }
  // Any other version, or one that cannot be read, reaches this choice whether or not report is
  // set. Choice 1, "Load anyway", returns TRUE with the file open and combined FALSE.
  std::string question = "Version conflict in Macro file: ";
  question += LF_Alert;
  question += "   required: " + std::to_string(version);
  question += LF_Alert;
  question += "   in file: \"" + std::string(head + kHeadLength) + "\"";
  if (Choice_Alert(StrIn::C(question.c_str()), "Load anyway", "Cancel", "", 1) == 1) return true;
  Close_IOBytes(file);
  return false;
}
