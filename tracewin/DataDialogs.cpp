/*
 * Adapts the dialogs layer's file chooser, yes/no and three-button alerts and beep to the plain
 * C-string procedure variables of the data file layer, and Install_DataDialogs stores them there.
 * It also sets the chooser's in-use test, which compares a named path with the data file that is
 * open now.
 */
#include "tracewin/DataDialogs.h"

#include <sys/stat.h>

#include <string>

#include "core/IOBase.h"
#include "datafile/TreeTools.h"

#include "datafile/DataHooks.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"

namespace {

bool SelectFile(char* path, int32_t high, const char* pattern, uint16_t kind, const char* prompt) {
  // A null buffer or a negative high bound is refused before it is wrapped as an output string.
  if (path == nullptr || high < 0) return false;
  return Select_FileSelect(StrOut(path, high), StrIn::C(pattern), kind, StrIn::C(prompt));
}

bool YesNo(const char* text, bool yesIsDefault) { return YesNo_Alert(StrIn::C(text), yesIsDefault); }

// An alert that cannot be shown answers as nobody would: its default.
int32_t Choice(const char* text, const char* title1, const char* title2, const char* title3, int32_t defaultButton) {
  const int16_t answer =
      Choice_Alert(StrIn::C(text), StrIn::C(title1), StrIn::C(title2), StrIn::C(title3), defaultButton);
  // Any answer outside 1..3 falls back to the default button, and a default of zero or less falls
  // back to button 1. For example, answer 0 with default 2 gives 2; with default 0 it gives 1.
  if (answer >= 1 && answer <= 3) return answer;
  return defaultButton > 0 ? defaultButton : 1;
}

// The kind bits are passed to the chooser unchanged, so this bit must have the same value in both
// layers.
static_assert(CompletesBareName_DataHooks == CompletesBareName_FileSelect,
              "the data file layer's chooser bit is the chooser's");

bool MayWrite(const char* path) { return MayWrite_FileSelect(StrIn::C(path)); }

// The open data file, by the file it is (a link or another spelling of its
// path names it too).
bool IsOpenDataFile(StrIn path) {
  const IOHandle& data = CurrTree_TreeTools.DataFile;
  struct stat open {};
  struct stat named {};
  std::string os;
  // The result is false when no data file is open or fstat fails. The name is first turned into an
  // OS path, and a stat failure, such as a missing file, also gives false.
  if (!data.isOpen || fstat(data.fileRef, &open) != 0) return false;
  if (!OSPath_IOBase(std::string(path.s, size_t(Length_Strings(path))), os) || stat(os.c_str(), &named) != 0)
    return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

void Install_DataDialogs() {
  SelectFile_DataHooks = SelectFile;
  MayWrite_DataHooks = MayWrite;
  InUse_FileSelect = IsOpenDataFile;
  YesNo_DataHooks = YesNo;
  Choice_DataHooks = Choice;
  Beep_DataHooks = Beep_Alert;
}
