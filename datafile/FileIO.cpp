/*
 * Provides the data-file layer's shared services: a guard against file access while acquiring or
 * busy, checks for whether storing is on and whether the data tree holds anything, and an alert
 * that always writes a Notebook line. SelectFile_FileIO works on a copy of the caller's path
 * through DoSelectFile_FileIO, which builds the prompt, filter and start path, calls the installed
 * chooser hook and then checks the chosen name against the wanted extension. Full paths are found
 * by briefly switching the working directory. The read-only flags in State_StimBase depend on
 * whether each settings file opens for reading and writing.
 */
#include "datafile/FileIO.h"

#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The chooser's kind bit (dialogs/FileSelect.h, RefusesOtherNames): a name
// with another extension is refused here, so the chooser asks nothing
// about it.
constexpr uint16_t kRefusesOtherNames = 64;

// The longest file-name part CheckFilename_FileIO accepts; its alert offers the first 127
// characters as the shortened name.
constexpr int32_t kMaxNameLength = 127;

// There is no login in this system: nobody is an administrator or a user
// who may only read.
bool AdministratorLoggedIn() { return false; }
bool UserMayOnlyRead() { return false; }

// Modes 0 and 2 save a new file; ModePrompt treats 1, 3 and 4 as opening an existing file, and 5
// and above as read-only.
bool IsSaveMode(uint8_t mode) { return mode == 0 || mode == 2; }

void ModePrompt(uint8_t mode, StrOut prompt) {
  if (IsSaveMode(mode))
    Assign_Strings(prompt, "Select new ");
  else if (mode <= 4)
    Assign_Strings(prompt, "Select existing ");
  else
    Assign_Strings(prompt, "Select 'read-only' ");
}

// The file can be opened for reading and writing right now.
bool CanReadWrite(StrIn name) {
  // The file is opened shared for reading and writing only to test it, and is closed again at
  // once.
  IOHandle handle;
  if (!Open_IOBytes(name, nullptr, IORead | IOWrite | IOShared, handle)) return false;
  Close_IOBytes(handle);
  return true;
}

bool ReadOnlyUnlessWritable(StrIn name, bool otherwise) {
  if (UserMayOnlyRead()) return true;
  // A file that opens read-write takes the current SetupReadOnly value; one that does not takes
  // the caller's fallback.
  return CanReadWrite(name) ? State_StimBase.SetupReadOnly : otherwise;
}

}  // namespace

bool IsWritableMode_FileIO(uint8_t mode) {
  return mode == NewFile_FileIO || mode == ModifyFile_FileIO || mode == ModifyFile2_FileIO;
}

void InitModule_FileIO() {
  // The static flag makes later calls return at once, so dependent modules are set up and the
  // close hooks installed only once.
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_IOBytes();
  InitModule_IOFiles();
  InitModule_TreeTools();
  InitModule_DataHooks();
  InitModule_Hooks();
  InstallCloseFiles_FileIO();
}

// ---- access guard, storing, empty tree, reporting ----------------------------

bool FileAccessAllowed_FileIO() {
  const StimBaseState& s = State_StimBase;
  // A ControlStatus above 4 lets access through even while acquiring or running.
  if ((!s.Acquiring && !s.Running) || s.ControlStatus > 4) return true;
  WriteAlertLine_Hooks("Cannot access files: still acquiring or busy... ");
  return false;
}

bool Storing_FileIO() {
  const FileTrees& t = CurrTree_TreeTools;
  // All three must hold: the Store switch, an open data file, and a writable one.
  return State_StimBase.StoreData && t.DataFile.isOpen && t.Writable;
}

bool PulsedTreeIsEmpty_FileIO() {
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  if (!root) return true;
  // The tree counts as empty with no root, no groups, or one group with no series. One group whose
  // only series is not marked for storing also counts as empty; two groups never do, even if both
  // are empty.
  const int32_t groups = Entries_Tree(root);
  if (groups == 0) return true;
  if (groups > 1) return false;
  void* group = Get_Tree(root, 1);
  const int32_t series = Entries_Tree(group);
  if (series == 0) return true;
  return series == 1 && !GetStore_Tree(Get_Tree(group, 1));
}

void AlertOK_FileIO(StrIn text, bool asChoice) {
  char line[1024] = {};
  Assign_Strings(line, text);
  WriteAlertLine_Hooks(line);
  // Without interaction only the Notebook line is written.
  if (!State_StimBase.Interactive) return;
  if (asChoice)
    Choice_DataHooks(line, "", "", "OK", 3);
  else
    OKAlert_Hooks(line);
}

// ---- file selection ------------------------------------------------------------

bool CheckFilename_FileIO(StrIn path) {
  char name[256] = {};
  ExtractNameFromPath_IOBase(path, name);
  const int32_t length = Length_Strings(name);
  if (length > kMaxNameLength) {
    char text[512] = "Filename too long (max. 127 characters):\r   \"";
    Concat_Strings(text, name);
    Concat_Strings(text, "\"\r-> \"");
    char head[kMaxNameLength + 1] = {};
    // For a 130-character name, the alert shows the whole name and then its first 127 characters.
    Substring_Strings(head, name, 0, kMaxNameLength);
    Concat_Strings(text, head);
    Concat_Strings(text, "\"");
    AlertOK_FileIO(text, true);
    return false;
  }
  char message[256] = {};
  if (!CheckName_IOBase(name, message)) {
    AlertOK_FileIO(message, true);
    return false;
  }
  return true;
}

bool DoSelectFile_FileIO(StrOut path, StrIn subject, StrIn extension, uint8_t mode,
                         bool setDirectory) {
  // 1. The prompt.
  char prompt[129] = {};
  ModePrompt(mode, prompt);
  Concat_Strings(prompt, subject);
  Concat_Strings(prompt, ":");

  // 2. The filter; the start name takes the extension.
  const bool withExtension = Length_Strings(extension) > 0;
  char filter[17] = "*.*";
  if (withExtension) {
    Assign_Strings(filter, "*");
    Concat_Strings(filter, extension);
    const int32_t n = Length_Strings(path);
    // The start name's extension is replaced, so "run1.txt" with ".dat" becomes "run1.dat"; a path
    // that ends in '/' after stripping is a folder and gets no extension.
    if (n > 0) {
      StripExtension_IOBase(path);
      const int32_t m = Length_Strings(path);
      if (m > 0 && path.s[m - 1] != '/') Concat_Strings(path, extension);
    }
  }

  // 3. A full start path.
  char start[256] = {};
  if (Length_Strings(path) > 0) {
    ExtendFileName_IOBase(path, start);
    // When the path cannot be expanded, the path as given is used as the start.
    if (Length_Strings(start) == 0) Assign_Strings(start, path);
  }

  // 4. The chooser.
  const bool save = IsSaveMode(mode);
  // Kind bit 2 means save and bit 1 means open; bit 8 makes the chosen folder the default.
  uint16_t kind = save ? 2 : 1;
  if (setDirectory) kind |= 8;
  // A name typed without the extension is completed and asked about here,
  // one with another extension refused here.
  if (save && withExtension) kind |= CompletesBareName_DataHooks | kRefusesOtherNames;
  // Having no chooser hook installed counts the same as a cancel.
  if (!SelectFile_DataHooks || !SelectFile_DataHooks(start, 255, filter, kind, prompt))
    return false;
  Assign_Strings(path, start);

  // 5. The chosen name against the extension.
  if (withExtension) {
    char chosenExtension[256] = {};
    const int32_t at = ExtractExtensionFromName_IOBase(path, chosenExtension);
    // A result of 0 or less means the chosen name has no extension, so the wanted one is appended.
    // That can overflow the caller's buffer, which is checked first.
    if (at <= 0) {
      if (Length_Strings(path) + Length_Strings(extension) > path.high) {
        AlertOK_FileIO("Filename too long.", true);
        return false;
      }
      Concat_Strings(path, extension);
      if (save) {
        if (!CheckFilename_FileIO(path)) return false;
        if (MayWrite_DataHooks && !MayWrite_DataHooks(path.s)) return false;
        int32_t length = 0;
        if (Lookup_IOFiles(path, length)) {
          // Replacing an existing file needs the user's answer; without interaction the save is
          // refused.
          if (!State_StimBase.Interactive) return false;
          char question[300] = "Replace existing \"";
          Concat_Strings(question, path);
          Concat_Strings(question, "\" ?");
          if (Choice_DataHooks(question, "Cancel", "Replace", "", 1) != 2) return false;
        }
      }
    } else {
      const char* wanted = extension.s;
      int32_t wantedHigh = extension.high;
      // The leading dot is dropped before the comparison, so ".dat" is compared as "dat".
      if (wanted[0] == '.') {
        ++wanted;
        --wantedHigh;
      }
      if (!EqualCap_Strings(chosenExtension, StrIn(wanted, wantedHigh))) {
        char name[256] = {};
        ExtractNameFromPath_IOBase(path, name);
        char text[640] = "The file \"";
        Concat_Strings(text, name);
        Concat_Strings(text, "\" has the wrong extension.\rEnter no extension or \"");
        Concat_Strings(text, extension);
        Concat_Strings(text, "\" !");
        AlertOK_FileIO(text, true);
        return false;
      }
      if (save && !CheckFilename_FileIO(path)) return false;
    }
  }
  return true;
}

bool SelectFile_FileIO(StrOut path, StrIn subject, StrIn extension, uint8_t mode,
                       bool setDirectory) {
  char work[256] = {};
  Assign_Strings(work, path);
  // The caller's path is overwritten only on success; a failed or cancelled choice leaves it as it
  // was.
  if (!DoSelectFile_FileIO(work, subject, extension, mode, setDirectory)) return false;
  Assign_Strings(path, work);
  return true;
}

// ---- paths ---------------------------------------------------------------------

void GetFullPath_FileIO(StrOut path) {
  char folder[256] = {};
  char name[256] = {};
  ExtractPathAndName_IOBase(path, folder, name);
  if (Length_Strings(name) == 0) return;
  char saved[256] = {};
  // The current directory is saved, the file's folder is made current to read back its full form,
  // and then the saved directory is restored. This happens even when reading the full form failed.
  // A path with no folder part uses the current directory.
  if (!GetDirectory_IOFiles(saved)) return;
  char full[256] = {};
  bool ok = true;
  if (Length_Strings(folder) > 0) ok = SetDirectory_IOFiles(folder);
  if (ok) ok = GetDirectory_IOFiles(full);
  if (Length_Strings(folder) > 0) SetDirectory_IOFiles(saved);
  if (!ok || Length_Strings(full) + Length_Strings(name) > path.high) return;
  Concat_Strings(full, name);
  Assign_Strings(path, full);
}

bool IsHidden_FileIO(StrIn path, bool adminSees) {
  if (adminSees && AdministratorLoggedIn()) return false;
  char work[256] = {};
  Assign_Strings(work, path);
  for (;;) {
    char folder[256] = {};
    // n counts the folder up to and including its trailing separator, so folder[n - 2] is the
    // folder name's last character. For "/a/b$/x.dat", folder is "/a/b$/", n is 6 and folder[4] is
    // '$'. Cutting the separator makes the next pass look at the parent. The loop ends at the
    // root, where n is 1 or less.
    const int32_t n = ExtractPath_IOBase(work, folder);
    if (n <= 1) return false;
    if (folder[n - 2] == '$') return true;
    folder[n - 1] = '\0';  // the next folder outwards
    Assign_Strings(work, folder);
  }
}

void WriteFileName_FileIO(StrIn path) {
  if (!IsHidden_FileIO(path, true)) {
    char text[256] = {};
    Assign_Strings(text, path);
    WriteString_Hooks(text);
    return;
  }
  char name[256] = {};
  ExtractNameFromPath_IOBase(path, name);
  // A hidden path shows only its file name.
  WriteString_Hooks(Length_Strings(name) > 0 ? name : "HIDDEN");
}

// ---- read-only flags -------------------------------------------------------------

void SetupReadOnly_FileIO() { State_StimBase.SetupReadOnly = UserMayOnlyRead(); }

void OnlineReadOnly_FileIO() {
  State_StimBase.OnlineReadOnly = ReadOnlyUnlessWritable(Settings_Setup.OnlineFile, false);
}

void ProtReadOnly_FileIO() {
  State_StimBase.ProtReadOnly = ReadOnlyUnlessWritable(Settings_Setup.ProtocolFile, false);
}

void SolFileReadOnly_FileIO() {
  // With no solution base file set, the flag is cleared without testing any file.
  if (!UserMayOnlyRead() && Length_Strings(Settings_Setup.SolBaseFile) == 0) {
    State_StimBase.SolReadOnly = false;
    return;
  }
  State_StimBase.SolReadOnly = ReadOnlyUnlessWritable(Settings_Setup.SolBaseFile, false);
}

void PgfReadOnly_FileIO() {
  // Unlike the other files, a template file that cannot be opened read-write is marked read-only.
  State_StimBase.PgfReadOnly = ReadOnlyUnlessWritable(Settings_Setup.PgfFile, true);
}
