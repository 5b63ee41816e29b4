// The shared line state, the program's one way out to its controller, the
// file notices, and the receiver that follows its controller's data file.
#include "batch/QZCommIO.h"

#include <cstring>
#include <string>

#include "amplifier_front/Amplifier.h"
#include "analysis/OnlineHooks.h"
#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "config/SetupHooks.h"
#include "control/ControlDialog.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfHooks.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtRunProcs.h"
#include "records/OnlineProcs.h"
#include "solutions/SolFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "platform/PFileNames.h"

// Cleared in full, not only its first character, both at start-up and by every line sent through
// WriteToOutFile_QZCommIO. So after any send, a reader finds an empty line and a value of 0.
char LastInput_QZCommIO[1024];
double LastValue_QZCommIO = 0.0;
// Only InitModule_QZCommIO empties this here; the exchanges that wait on it set and clear it
// themselves.
char CommandWaiting_QZCommIO[80];
bool CommandReceived_QZCommIO = false;
// The three pending flags are set by the receiver's file commands when files may not be touched.
// ProcessPending_QZCommIO or the next "FileUpdated" works them off. Each step clears its own flag
// before it works.
bool OpenFilePending_QZCommIO = false;
bool UpdateFilePending_QZCommIO = false;
bool CloseFilePending_QZCommIO = false;
bool SuppressWrite_QZCommIO = false;
// All four entries are cleared together by ForgetSlaveFiles, at start-up and on each incoming file
// notice.
bool SlaveFileOpen_QZCommIO[4] = {};

namespace {

ProgramSettings& S() { return Settings_Setup; }

// Files are touched for the controller only with questions and alerts off
// and without notices of their own; both are put back afterwards.
class Quietly {
 public:
  // Saves the values found, not fixed defaults, so nested use restores correctly.
  // UpdateDataFile_QZCommIO's guard wraps CloseDataFile_QZCommIO's guard. The inner destructor
  // puts back the quiet state, and only the outer one restores the caller's.
  Quietly() : interactive(State_StimBase.Interactive), suppress(SuppressWrite_QZCommIO) {
    State_StimBase.Interactive = false;
    SuppressWrite_QZCommIO = true;
  }
  ~Quietly() {
    SuppressWrite_QZCommIO = suppress;
    State_StimBase.Interactive = interactive;
  }
  // Not copyable, so each saved pair is restored exactly once.
  Quietly(const Quietly&) = delete;
  Quietly& operator=(const Quietly&) = delete;

 private:
  bool interactive;
  bool suppress;
};

// BatchCommKind 1 (receiver) or 2 (sender) both count as on.
bool NoticesOn() { return S().BatchCommKind != 0 && S().BatchCommSync && !SuppressWrite_QZCommIO; }

void Notice(const std::string& line) {
  if (NoticesOn()) WriteToOutFile_QZCommIO(StrIn::C(line.c_str()), true, -1);
}

// A hidden file is announced by its bare name, or "HIDDEN" when no name can be taken from the
// path. Any other path is sent whole, converted to UTF-8 by PathText_QZCommIO.
void OpenedNotice(const char* path, const char* mode) {
  if (!NoticesOn()) return;
  std::string shown = path;
  if (IsHidden_FileIO(StrIn::C(path), false)) {
    char name[256] = "";
    ExtractNameFromPath_IOBase(StrIn::C(path), name);
    shown = name[0] != 0 ? name : "HIDDEN";
  }
  Notice(std::string("FileOpened ") + mode + ", \"" + PathText_QZCommIO(shown.c_str()) + "\"");
}

// Only a receiver with BatchCommSync on follows the controller's file notices.
bool Receiver() { return S().BatchCommSync && S().BatchCommKind == 1; }

void ForgetSlaveFiles() {
  for (bool& open : SlaveFileOpen_QZCommIO) open = false;
}

// Files may be touched now; unlike the data file's own check this one
// writes nothing, as it runs on every pass of the main loop.
bool AccessAllowedQuietly() {
  const StimBaseState& s = State_StimBase;
  return (!s.Acquiring && !s.Running) || s.ControlStatus > 4;
}

// A missing word, one over 32 characters, or an unknown word sets syntax error 1 and leaves mode
// unchanged. Words are matched regardless of case: OFF 0, NOTEBOOK 1, ALL 2.
void SetMode(uint8_t& mode) {
  char word[33];
  if (!GetArgument_QZCommIO(word, 32)) {
    Error_BatchComm = 1;
    return;
  }
  if (EqualCap_Strings(word, "OFF")) mode = 0;
  else if (EqualCap_Strings(word, "NOTEBOOK")) mode = 1;
  else if (EqualCap_Strings(word, "ALL")) mode = 2;
  else Error_BatchComm = 1;
}

}  // namespace

void InitModule_QZCommIO() {
  std::memset(LastInput_QZCommIO, 0, sizeof LastInput_QZCommIO);
  LastValue_QZCommIO = 0.0;
  CommandWaiting_QZCommIO[0] = 0;
  CommandReceived_QZCommIO = false;
  OpenFilePending_QZCommIO = false;
  UpdateFilePending_QZCommIO = false;
  CloseFilePending_QZCommIO = false;
  SuppressWrite_QZCommIO = false;
  ForgetSlaveFiles();
}

// Batch, stimulus-template and setup files are announced as "read", while solution files pass
// their own modify flag. The protocol runner names its connection; the analysis sends with -1.
void InstallNotices_QZCommIO() {
  DataFileUpdated_DataHooks = DataFileUpdated_QZCommIO;
  DataFileClosed_DataFile = DataFileClosed_QZCommIO;
  FileOpened_BatchHooks = [](const char* path) { FileOpened_QZCommIO(StrIn::C(path), false); };
  FileOpened_PgfHooks = [](const char* path) { FileOpened_QZCommIO(StrIn::C(path), false); };
  FileOpened_SolFile = [](const char* path, bool modify) { FileOpened_QZCommIO(StrIn::C(path), modify); };
  Services_SetupProcs.fileOpened = [](StrIn path) { FileOpened_QZCommIO(path, false); };
  SendToBatch_ProtRunProcs = [](int32_t connection, StrIn line) { WriteToOutFile_QZCommIO(line, false, connection); };
  SendToBatch_OnlineHooks = [](StrIn line) { WriteToOutFile_QZCommIO(line, false, -1); };
}

// For -1 from a polling sender with BatchCommAddresses n ≥ 1, the line goes to connections
// 0..min(n,3). For example, n = 2 gives three writes to 0, 1 and 2, and n = 7 gives 0..3.
// Otherwise -1 becomes targetConnection_QZComm.
void WriteToOutFile_QZCommIO(StrIn text, bool replace, int32_t connection) {
  std::memset(LastInput_QZCommIO, 0, sizeof LastInput_QZCommIO);
  LastValue_QZCommIO = 0.0;
  if (connection == -1) {
    if (S().BatchCommAddresses >= 1 && GetSender_BatchComm() && GetPolling_BatchComm()) {
      const int32_t last = S().BatchCommAddresses > 3 ? 3 : S().BatchCommAddresses;
      for (int32_t c = 0; c <= last; ++c) WriteToOutFile_BatchComm(text, replace, c);
      return;
    }
    connection = targetConnection_QZComm;
  }
  WriteToOutFile_BatchComm(text, replace, connection);
}

void FileOpened_QZCommIO(StrIn path, bool modify) {
  char text[256] = "";
  Assign_Strings(text, path);
  OpenedNotice(text, modify ? "modify" : "read");
}

// "new" wins over "modify", so the modify flag only matters for a file that is not new.
void DataFileOpened_QZCommIO(bool isNew, bool modify) {
  const FileTrees& t = CurrTree_TreeTools;
  if (!t.DataFile.isOpen) return;
  OpenedNotice(t.FilePath, isNew ? "new" : modify ? "modify" : "read");
}

void DataFileOpenedNotice_QZCommIO() {
  const FileTrees& t = CurrTree_TreeTools;
  DataFileOpened_QZCommIO(t.Writable && PulsedTreeIsEmpty_FileIO(), t.Writable);
}

void DataFileClosed_QZCommIO() { Notice("FileClosed"); }

void DataFileUpdated_QZCommIO() { Notice("FileUpdated"); }

// ---- the receiver's data file -------------------------------------------------------------------

bool OpenStep_QZCommIO(uint8_t mode) {
  OpenFilePending_QZCommIO = false;
  UpdateFilePending_QZCommIO = false;
  CloseFilePending_QZCommIO = false;
  Quietly quietly;
  if (State_StimBase.TestPulseMode > 0) SetPulseType_Amplifier(nullptr, 0);
  if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(true);
  // The open file is closed before the new open, and a test pulse mode above 0 is reset first.
  return OpenFiles_FileIO(false, false, mode, mode != ReadFile_FileIO);
}

bool OpenDataFile_QZCommIO() { return OpenStep_QZCommIO(ReadFile_FileIO); }

void CloseDataFile_QZCommIO() {
  CloseFilePending_QZCommIO = false;
  Quietly quietly;
  if (CurrTree_TreeTools.DataFile.isOpen) DoClose_FileIO();
}

// A writable file is updated in place. A read-only one is closed and opened again, so it shows
// what the controller has written since. If a pending open fails, nothing is open and the step
// ends.
void UpdateDataFile_QZCommIO() {
  UpdateFilePending_QZCommIO = false;
  Quietly quietly;
  if (OpenFilePending_QZCommIO) OpenStep_QZCommIO(ReadFile_FileIO);
  const FileTrees& t = CurrTree_TreeTools;
  if (!t.DataFile.isOpen) return;
  if (t.Writable) {
    DoUpdate_FileIO();
  } else {
    CloseDataFile_QZCommIO();
    OpenDataFile_QZCommIO();
  }
}

// When both are pending, the update runs before the close. A pending open alone does not act here;
// it waits for a "FileUpdated" or a pending update.
void ProcessPending_QZCommIO() {
  if (!UpdateFilePending_QZCommIO && !CloseFilePending_QZCommIO) return;
  if (!AccessAllowedQuietly()) return;
  if (UpdateFilePending_QZCommIO) UpdateDataFile_QZCommIO();
  if (CloseFilePending_QZCommIO) CloseDataFile_QZCommIO();
}

// ---- the file commands of a receiver --------------------------------------------------------------

void DoFileOpened_QZCommIO() {
  if (!Receiver()) return;
  StartReply_BatchComm("FileOpened  ");
  char mode[33];
  char path[257];
  if (!GetArgument_QZCommIO(mode, 32) || !GetPathArgument_QZCommIO(path, 256) || path[0] == 0) {
    Error_BatchComm = 1;
    return;
  }
  const bool isNew = EqualCap_Strings(mode, "NEW");
  if (!isNew && !EqualCap_Strings(mode, "READ") && !EqualCap_Strings(mode, "MODIFY")) {
    Error_BatchComm = 1;
    return;
  }
  // The extension, at most 8 characters, decides: only data files are
  // followed.
  char name[256] = "";
  ExtractNameFromPath_IOBase(path, name);
  const char* dot = std::strrchr(name, '.');
  char extension[10] = ".";
  // At most 8 characters after the last dot, so extension (10 bytes) cannot overflow.
  if (dot != nullptr) std::strncat(extension, dot + 1, 8);
  if (!EqualCap_Strings(extension, ".dat")) {
    Concat_Strings(OutputString_BatchComm, "Ok");
    return;
  }
  ForgetSlaveFiles();
  Assign_Strings(S().DataFile, StrIn::C(path));
  if (FileAccessAllowed_FileIO()) {
    if (isNew) {
      // The new file is still empty: it is opened at the next "FileUpdated".
      OpenFilePending_QZCommIO = true;
    } else if (!OpenDataFile_QZCommIO()) {
      // Said as it is; the next "FileUpdated" tries again.
      OpenFilePending_QZCommIO = true;
      // Assign, not Concat: the reply prefix is replaced by the error word.
      Assign_Strings(OutputString_BatchComm, "error_open_failed");
      return;
    }
    Concat_Strings(OutputString_BatchComm, "Done");
    return;
  }
  // When access is not allowed, the reply stays empty and the open is left pending. Any pending
  // update is dropped, since the open comes first.
  OutputString_BatchComm[0] = 0;
  OpenFilePending_QZCommIO = true;
  UpdateFilePending_QZCommIO = false;
  SetBreak_ControlDialog();
}

// Sets no reply word, even when the close runs at once.
void DoFileClosed_QZCommIO() {
  if (!Receiver()) return;
  ForgetSlaveFiles();
  if (FileAccessAllowed_FileIO()) {
    CloseDataFile_QZCommIO();
    return;
  }
  CloseFilePending_QZCommIO = true;
  UpdateFilePending_QZCommIO = false;
  SetBreak_ControlDialog();
}

void DoFileUpdated_QZCommIO() {
  if (!Receiver()) return;
  ForgetSlaveFiles();
  if (!FileAccessAllowed_FileIO()) {
    UpdateFilePending_QZCommIO = true;
    SetBreak_ControlDialog();
    return;
  }
  // A pending open takes the place of the update. OpenStep_QZCommIO clears the flag, so it is set
  // again when the open fails.
  if (OpenFilePending_QZCommIO) {
    if (!OpenStep_QZCommIO(ReadFile_FileIO)) {
      OpenFilePending_QZCommIO = true;
      Assign_Strings(OutputString_BatchComm, "error_file_not_open");  // the whole reply
    }
    return;
  }
  UpdateDataFile_QZCommIO();
}

void SendOnlineAnalysis_QZCommIO() { SetMode(SendOnlineAnalysis_OnlineBase); }

void SendOfflineAnalysis_QZCommIO() { SetMode(SendOfflineAnalysis_OnlineBase); }

// Checks the error first, so a chain of reads stops at the line's first fault.
bool ReadName_QZCommIO(char* name, int32_t limit) {
  if (Error_BatchComm != 0) return false;
  if (!GetArgument_QZCommIO(name, limit) || name[0] == 0) {
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

// Too long is refused as a whole. With limit 32, a 33-character word returns FALSE and leaves
// buffer empty. The static word is reused by every call.
bool GetArgument_QZCommIO(char* buffer, int32_t limit) {
  buffer[0] = 0;
  static char word[kLineSize_BatchComm];
  int32_t count = 0;
  if (!GetNextString_BatchComm(StrOut(word, kLineSize_BatchComm - 1), count)) return false;
  if (count > limit) return false;
  std::memcpy(buffer, word, size_t(count));
  buffer[count] = 0;
  return true;
}

// limit applies to the converted text, and the terminator is copied too, so buffer needs limit +
// 1.
bool GetPathArgument_QZCommIO(char* buffer, int32_t limit) {
  buffer[0] = 0;
  static char word[kLineSize_BatchComm];
  if (!GetArgument_QZCommIO(word, kLineSize_BatchComm - 1)) return false;
  const std::string path = FromUTF8Name_PFileNames(word);
  if (path.size() > size_t(limit)) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

std::string PathText_QZCommIO(const char* path) { return ToUTF8Name_PFileNames(path); }
