// Opening the program's files and exporting by path for the controller,
// without dialogs and without notices.
//
// Whoever writes the batch folder commands the program, so the commands
// that create, write or delete files (a new or modified data file, an
// export) act only inside the folders the configuration named when batch
// control started: the folders of the data, stimulus template, protocol,
// analysis and export files and the batch folder. A path is resolved
// first (its "..", its symbolic links, the link a file name may be);
// outside those folders it is refused with "error_access_denied" and
// nothing changes. Opening for reading is not confined.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineProcs.h"
#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "core/IOBase.h"
#include "core/LogUtil.h"
#include "datafile/FileIO.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfProcs.h"
#include "protocol_editor/ProtDialog.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "platform/PFileNames.h"

namespace {

std::vector<std::string> folders;  // resolved, each ending in "/"

ProgramSettings& S() { return Settings_Setup; }

// The folder part of path resolved, ending in "/"; empty when it does not
// name an existing folder.
std::string RealFolder(const char* path) {
  char full[256] = "";
  ExtendFileName_IOBase(StrIn::C(path), full);
  if (full[0] == 0) return {};
  char folder[256] = "", name[256] = "";
  ExtractPathAndName_IOBase(full, folder, name);
  std::string which;
  if (!OSPath_IOBase(folder[0] != 0 ? folder : ".", which)) return {};
  char real[PATH_MAX];
  if (realpath(which.c_str(), real) == nullptr) return {};
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::string out = FromOS_IOBase(real);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

bool Within(const std::string& folder) {
  for (const std::string& f : folders)
    if (folder.compare(0, f.size(), f) == 0) return true;
  return false;
}

// The existing file at path is no regular file (a folder, a FIFO, a
// device), which no command opens or replaces.
bool NotAFile(const char* path) {
  std::string os;
  struct stat st;
  if (!OSName_IOBase(StrIn::C(path), os) || os.empty() || stat(os.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}

// Common path handling: a bare name goes into the folder of the configured
// path of its kind, which then becomes the given file. previous keeps the
// configured path for a failed load.
void TakePath(const char* given, char (&configured)[256], char (&previous)[256]) {
  Assign_Strings(previous, configured);
  char folder[256] = "", name[256] = "";
  if (ExtractPathAndName_IOBase(StrIn::C(given), folder, name) == 0) {
    char old[256] = "";
    ExtractPathAndName_IOBase(configured, folder, old);
    Assign_Strings(configured, folder);
    Concat_Strings(configured, StrIn::C(given));
  } else {
    Assign_Strings(configured, StrIn::C(given));
  }
}

// The path argument of the open commands (at most 256 characters, not
// empty); FALSE with a syntax error.
bool ReadPath(char (&path)[257]) {
  if (!GetPathArgument_QZCommIO(path, 256) || path[0] == 0) {
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

// The file commands' own refusals ("error_open_denied", "error_open_failed",
// ...) are the whole reply line, without the command word: controllers
// compare the line as it is.
bool Refuse(const char* reply) {
  Assign_Strings(OutputString_BatchComm, StrIn::C(reply));
  return false;
}

// A path the folder rule keeps out is an error of the command like any
// other: "error_access_denied" and the command word, which tells it from
// the GLP mode's whole-line refusal of a modification.
void RefuseOutside() { ErrorReply_BatchComm("error_access_denied"); }

// A load by the configured path of its kind, quietly; a failure puts the
// configured path back and answers "error_open_failed".
template <typename Load>
void LoadQuietly(char (&configured)[256], const char (&previous)[256], Load load) {
  const bool interactive = State_StimBase.Interactive;
  const bool suppress = SuppressWrite_QZCommIO;
  State_StimBase.Interactive = false;
  SuppressWrite_QZCommIO = true;
  const bool ok = load();
  SuppressWrite_QZCommIO = suppress;
  State_StimBase.Interactive = interactive;
  if (!ok) {
    Assign_Strings(configured, previous);
    Refuse("error_open_failed");
  }
}

}  // namespace

void KeepFolders_QZCommIO() {
  folders.clear();
  const char* paths[] = {S().DataFile, S().PgfFile, S().ProtocolFile, S().OnlineFile, ExportFileName_ProtRunProcs};
  for (const char* p : paths) {
    const std::string f = RealFolder(p);
    if (!f.empty()) folders.push_back(f);
  }
  // The batch folder is a folder, not a file's path.
  char batch[258] = "";
  Assign_Strings(StrOut(batch, 256), S().BatchCommPath);
  const size_t n = std::strlen(batch);
  if (n > 0 && batch[n - 1] != '/' && batch[n - 1] != ':') batch[n] = '/', batch[n + 1] = 0;
  const std::string f = RealFolder(batch);
  if (!f.empty()) folders.push_back(f);
}

bool InsideFolders_QZCommIO(StrIn path, StrOut resolved) {
  Clear_Strings(resolved);
  // A path is never cut: a cut one names another file.
  if (Length_Strings(path) > 255) return false;
  char text[256] = "";
  Assign_Strings(text, path);
  std::string folder = RealFolder(text);
  if (folder.empty()) return false;
  char full[256] = "", dir[256] = "", name[256] = "";
  ExtendFileName_IOBase(StrIn::C(text), full);
  ExtractPathAndName_IOBase(full, dir, name);
  if (name[0] == 0 && full[0] != 0 && std::strchr(full, '/') == nullptr) Assign_Strings(name, full);
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  std::string target = folder + name;
  // A file name that is a link counts where the link leads.
  std::string os;
  if (!OSPath_IOBase(target, os)) return false;
  struct stat st;
  if (lstat(os.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (realpath(os.c_str(), real) == nullptr) return false;
    target = FromOS_IOBase(real);
    const size_t slash = target.rfind('/');
    folder = target.substr(0, slash + 1);
  }
  if (target.size() > 255 || !Within(folder)) return false;
  Assign_Strings(resolved, StrIn::C(target.c_str()));
  return true;
}

void DoOpenFile_QZCommIO() {
  if (!FileAccessAllowed_FileIO()) {
    Refuse("error_open_denied");
    return;
  }
  char word[33];
  if (!GetArgument_QZCommIO(word, 32)) {
    Error_BatchComm = 1;
    return;
  }
  char path[257];
  if (!ReadPath(path)) return;
  uint8_t mode = 0;
  if (EqualCap_Strings(word, "NEW")) mode = NewFile_FileIO;
  else if (EqualCap_Strings(word, "MODIFY")) mode = ModifyFile2_FileIO;
  else if (EqualCap_Strings(word, "READ")) mode = ReadFile_FileIO;
  else {
    Error_BatchComm = 1;
    return;
  }
  if (mode == ModifyFile2_FileIO && State_StimBase.GLP) {
    Refuse("error_access_denied");
    return;
  }
  char previous[256];
  TakePath(path, S().DataFile, previous);
  char resolved[256] = "";
  if (mode != ReadFile_FileIO && !InsideFolders_QZCommIO(S().DataFile, resolved)) {
    Assign_Strings(S().DataFile, previous);
    RefuseOutside();
    return;
  }
  // A file that is created or written is opened by the path checked.
  if (mode != ReadFile_FileIO) Assign_Strings(S().DataFile, resolved);
  if (NotAFile(S().DataFile) || !OpenStep_QZCommIO(mode)) {
    Assign_Strings(S().DataFile, previous);
    Refuse("error_open_failed");
  }
}

void DoOpenOnlineFile_QZCommIO() {
  char path[257] = "";
  // The log names what was asked for, even a path that is then refused.
  const int32_t at = InIndex_BatchComm;
  const bool given = GetArgument_QZCommIO(path, 256);
  InIndex_BatchComm = at;
  WriteToLogString_LogUtil(StrIn::C("QZCommIO.DoOpenOnlineFile: Load ONL via Batch"), StrIn::C(given ? path : ""));
  if (!FileAccessAllowed_FileIO()) {
    Refuse("error_open_denied");
    return;
  }
  if (!ReadPath(path)) return;
  char previous[256];
  TakePath(path, S().OnlineFile, previous);
  if (NotAFile(S().OnlineFile)) {
    Assign_Strings(S().OnlineFile, previous);
    Refuse("error_open_failed");
    return;
  }
  LoadQuietly(S().OnlineFile, previous, [] { return Load_OnlineProcs(false); });
}

void DoOpenPgfFile_QZCommIO() {
  if (!FileAccessAllowed_FileIO()) {
    Refuse("error_open_denied");
    return;
  }
  if (Dialog_PgfDialog.open && Dialog_PgfDialog.showing) {
    Refuse("OpenPgfFile  PgfWindow is open");
    return;
  }
  char path[257];
  if (!ReadPath(path)) return;
  char previous[256];
  TakePath(path, S().PgfFile, previous);
  if (NotAFile(S().PgfFile)) {
    Assign_Strings(S().PgfFile, previous);
    Refuse("error_open_failed");
    return;
  }
  LoadQuietly(S().PgfFile, previous, [] {
    char words[256] = "";
    return LoadNew_PgfProcs(words);
  });
}

void DoOpenProtFile_QZCommIO() {
  if (!FileAccessAllowed_FileIO()) {
    Refuse("error_open_denied");
    return;
  }
  char path[257];
  if (!ReadPath(path)) return;
  char previous[256];
  TakePath(path, S().ProtocolFile, previous);
  if (NotAFile(S().ProtocolFile)) {
    Assign_Strings(S().ProtocolFile, previous);
    Refuse("error_open_failed");
    return;
  }
  LoadQuietly(S().ProtocolFile, previous, [] { return Load_ProtDialog(false, true); });
}

void DoExport_QZCommIO() {
  char word[33];
  char path[257];
  if (!GetArgument_QZCommIO(word, 32) || !GetPathArgument_QZCommIO(path, 256) || path[0] == 0) {
    Error_BatchComm = 1;
    return;
  }
  bool overwrite = false;
  if (EqualCap_Strings(word, "OVERWRITE")) overwrite = true;
  else if (!EqualCap_Strings(word, "NOOVERWRITE")) {
    Error_BatchComm = 1;
    return;
  }
  char name[256] = "";
  char folder[256] = "", bare[256] = "";
  if (ExtractPathAndName_IOBase(StrIn::C(path), folder, bare) > 0) {
    Assign_Strings(name, StrIn::C(path));
  } else {
    char other[256] = "";
    if (ExtractPathAndName_IOBase(ExportFileName_ProtRunProcs, folder, other) == 0)
      ExtractPathAndName_IOBase(S().DataFile, folder, other);
    if (Length_Strings(folder) + Length_Strings(StrIn::C(path)) > 255) {
      RefuseOutside();
      return;
    }
    Assign_Strings(name, folder);
    Concat_Strings(name, StrIn::C(path));
  }
  char resolved[256] = "";
  if (!InsideFolders_QZCommIO(name, resolved)) {
    RefuseOutside();
    return;
  }
  StartReply_BatchComm("Export ");
  if (NotAFile(resolved)) {
    Concat_Strings(OutputString_BatchComm, "error: not a file");
    return;
  }
  Assign_Strings(ExportFileName_ProtRunProcs, resolved);
  const bool interactive = State_StimBase.Interactive;
  const bool wasOverwrite = ExportAutoOverwrite_ProtRunProcs;
  State_StimBase.Interactive = false;
  ExportAutoOverwrite_ProtRunProcs = overwrite;
  // The name is the controller's: the export takes it as a protocol's
  // export event hands it over, and does not make one of its own.
  ProtocolExport_ProtRunProcs = true;
  DoExport_ProtRunProcs();
  ProtocolExport_ProtRunProcs = false;
  ExportAutoOverwrite_ProtRunProcs = wasOverwrite;
  State_StimBase.Interactive = interactive;
  char error[1024] = "";
  Services_QZComm.exportError(StrOut(error, 1023));
  if (error[0] != 0) {
    Concat_Strings(OutputString_BatchComm, "error: ");
    // The reason may name the export file: as it stands on disk.
    Concat_Strings(OutputString_BatchComm, StrIn::C(PathText_QZCommIO(error).c_str()));
  } else {
    Concat_Strings(OutputString_BatchComm, "Done");
  }
}
