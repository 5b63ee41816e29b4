/*
 * Whole-file and folder operations on top of the byte-stream layer: texts for the codes left in
 * Result_IOBase, lookup, delete, rename and listing passed straight to core/IOBase, copy and move,
 * folder creation, the default directory and volume, free space and flushing. Failures are
 * reported through Result_IOBase, which GetError_IOFiles reads back. Copy reads the source in
 * kCopyBlock pieces into a buffer made for each call and writes them through a SafeSave temporary.
 * Move copies first and deletes the source only once the copy is in place.
 */
#include "core/IOFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "core/SafeSave.h"

namespace {

// Guards InitModule_IOFiles so the modules it depends on are initialised once.
bool initialized = false;

// Bytes per read and write step of Copy_IOFiles, and the size of the one block it allocates.
constexpr int32_t kCopyBlock = 10240;

struct CodeText {
  int16_t code;
  const char* text;
};

// Message_IOFiles scans every entry and keeps the last match, so a code listed twice gives its
// last text.
constexpr CodeText kMessages[] = {
    {0, "no error"},
    {-1, "user error"},
    {-33, "directory full"},
    {-34, "disk full"},
    {-35, "no such volume"},
    {-36, "I/O error (bummers)"},
    {-37, "bad name"},
    {-38, "file not open"},
    {-39, "end of file"},
    {-40, "tried to position before start of file"},
    {-41, "memory full (open) or file will not fit (load)"},
    {-42, "too many files open"},
    {-43, "file not found"},
    {-44, "disk is write protected."},
    {-45, "file is locked"},
    {-46, "volume is locked"},
    {-47, "file is busy (delete)"},
    {-48, "duplicate filename (rename)"},
    {-49, "file already open with write permission"},
    {-50, "error in user parameter list"},
    {-51, "reference number error"},
    {-52, "get file position error"},
    {-53, "volume not on-line"},
    {-54, "permissions error (on file open)"},
    {-55, "drive volume already on-line"},
    {-56, "no such drive"},
    {-57, "not a Mac disk (sig bytes are wrong)"},
    {-58, "volume in question is external fs"},
    {-59, "file system internal error during rename"},
    {-60, "bad master directory block"},
    {-61, "write permissions error"},
    {-64, "I/O System Errors"},
    {-65, "r/w requested for an off-line drive"},
    {-68, "read verify compare failed"},
    {-74, "write underrun occurred"},
    {-75, "step handshake failed"},
    {-76, "track 0 detect does not change"},
    {-77, "unable to initialize IWM"},
    {-78, "tried to read 2nd side on a 1-sided drive"},
    {-79, "unable to correctly adjust disk speed"},
    {-80, "track number wrong on address mark"},
    {-81, "sector number never found on a track"},
    {-82, "cannot find sector 0 after track format"},
    {-83, "cannot get enough sync"},
    {-84, "track failed to verify"},
    {-120, "directory not found"},
    {-121, "no free WDCB available"},
    {-122, "move into offspring error"},
    {-123, "wrong volume type error"},
    {-124, "server volume has been disconnected."},
    {-192, "resource not found"},
    {-193, "resource file not found"},
    {-194, "add resource failed"},
    {-195, "add reference failed"},
    {-196, "remove resource failed"},
    {-197, "remove reference failed"},
    {-198, "attribute inconsistent with operation"},
    {-199, "map inconsistent with operation"},
    {-5000, "access denied"},
    {-5031, "volume is read-only"},
};
// Holds the entry count, so adding or removing an entry must change this number too.
static_assert(sizeof kMessages / sizeof kMessages[0] == 60);

// Stores the code and returns false, so a failing step ends with `return Fail(code)`.
bool Fail(int16_t code) {
  Result_IOBase = code;
  return false;
}

// The resolved folder path ending with "/", when it names an existing
// folder; otherwise the code (-120 for something that is not a folder).
int16_t ExistingFolder(StrIn folder, char (&path)[256]) {
  // An empty result of the name extension counts as a bad name.
  ExtendFileName_IOBase(folder, path);
  if (path[0] == '\0') return -37;
  size_t n = std::strlen(path);
  // The trailing slash and the NUL must fit in 256 characters: a path of 254 gets '/' at index 254
  // and NUL at 255, while one of 255 gives -37.
  if (path[n - 1] != '/') {
    if (n + 1 > 255) return -37;
    path[n] = '/';
    path[n + 1] = '\0';
  }
  std::string os;
  if (!OSPath_IOBase(path, os)) return -37;
  struct stat st;
  // A missing path gives the code mapped from errno, not -120.
  if (stat(os.c_str(), &st) != 0) return OSErrorCode_IOBase(errno);
  return S_ISDIR(st.st_mode) ? 0 : -120;
}

}  // namespace

void InitModule_IOFiles() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Buffer();
  InitModule_IOBytes();
}

int16_t GetError_IOFiles() { return Result_IOBase; }

void Message_IOFiles(int32_t code, StrOut text) {
  // The prefix stays when no entry matches, and the code and a closing parenthesis follow it.
  char message[64] = "unknown error (";
  const char* found = nullptr;
  for (const CodeText& m : kMessages)
    if (m.code == code) found = m.text;
  if (found != nullptr) {
    Assign_Strings(message, StrIn::C(found));
  } else {
    Integer_Decode(code, message, 0);
    Concat_Strings(message, ")");
  }
  // Cut to the capacity: every character the array can hold is used.
  if (text.s == nullptr || text.high < 0) return;
  int32_t n = static_cast<int32_t>(std::strlen(message));
  // text.high is the highest index, so high + 1 characters fit; with high 9 a longer message gives
  // 10 characters and no NUL.
  if (n > text.high + 1) n = text.high + 1;
  std::memcpy(text.s, message, static_cast<size_t>(n));
  if (n <= text.high) text.s[n] = '\0';
}

// These four hand their arguments to core/IOBase unchanged and return its result.
bool Lookup_IOFiles(StrIn name, int32_t& length) { return Lookup_IOBase(name, length); }
bool Delete_IOFiles(StrIn name) { return DoDelete_IOBase(name); }
bool Rename_IOFiles(StrIn oldName, StrIn newName) { return DoRename_IOBase(oldName, newName); }
void ForAllDo_IOFiles(ForAllDoProc proc) { ForAllDo_IOBase(proc); }

bool Copy_IOFiles(StrIn source, StrIn destination) {
  int32_t length = 0;
  // An existing destination is refused with -48, so a copy never replaces a file.
  if (Lookup_IOFiles(destination, length)) return Fail(-48);
  // A bad destination name ends the copy with Lookup's -37 still in Result_IOBase.
  if (Result_IOBase == -37) return false;

  // The buffer belongs to this call and is deleted on every path once it exists.
  BufferHandle buffer = Create_Buffer("CopyBuffer", OneBlock_Buffer);
  void* block = nullptr;
  if (buffer != nullptr) AllocateBlock_Buffer(buffer, kCopyBlock, block);
  if (block == nullptr) {
    if (buffer != nullptr) Delete_Buffer(buffer);
    return Fail(-1);
  }

  // The copy is made under a temporary name beside the destination and
  // takes its name only when whole and on the disk: a kill or a full disk
  // never leaves a cut copy (which a move would take for done).
  IOHandle from, to;
  SafeSave save;
  bool ok = Open_IOBytes(source, nullptr, IORead, from);
  if (ok) ok = Begin_SafeSave(destination, nullptr, IOWrite, to, save);
  if (ok) ok = GetLength_IOBytes(from, length);
  // The code is kept now because Delete_Buffer and Close_IOBytes run later and could overwrite
  // Result_IOBase.
  int16_t code = Result_IOBase;
  if (ok) {
    int32_t remaining = length;
    // A source of 25000 bytes goes in pieces of 10240, 10240 and 4520; Read_IOBytes fails with -39
    // on a short piece, so a source that shrank fails the copy. An empty source skips the loop and
    // commits an empty destination.
    while (ok && remaining > 0) {
      int32_t n = remaining < kCopyBlock ? remaining : kCopyBlock;
      int32_t got = n;
      ok = Read_IOBytes(from, got, block);
      if (ok) {
        int32_t put = n;
        ok = Write_IOBytes(to, put, block);
      }
      code = Result_IOBase;
      remaining -= n;
    }
  }
  Delete_Buffer(buffer);
  // Only the source is closed here; the destination handle is finished by Commit_SafeSave or
  // Abort_SafeSave.
  if (from.isOpen) Close_IOBytes(from);
  // Commit runs only after every piece was written; its own failure code replaces the one kept.
  if (ok && !Commit_SafeSave(to, save, false)) {
    ok = false;
    code = Result_IOBase;
  }
  if (ok) {
    Result_IOBase = 0;
    return true;
  }
  // The code is set again after the abort in case the abort changes Result_IOBase.
  Result_IOBase = code;
  Abort_SafeSave(to, save);
  return Fail(code);
}

bool Move_IOFiles(StrIn source, StrIn destination) {
  // The source is deleted only after a successful copy; if the delete fails, both files remain and
  // the result is false.
  if (!Copy_IOFiles(source, destination)) return false;
  return Delete_IOFiles(source);
}

bool CreateDirectory_IOFiles(StrIn folder) {
  char path[256];
  ExtendFileName_IOBase(folder, path);
  size_t n = std::strlen(path);
  if (n == 0) return Fail(-37);
  while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
  // The parent must be an existing folder; it is not made here.
  char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  if (name[0] == '\0') return Fail(-37);
  char parent[256];
  // The parent keeps its slash: "a/b/c" gives "a/b/"; a name without a slash has "./" as its
  // parent.
  if (slash != nullptr) {
    size_t p = static_cast<size_t>(slash - path) + 1;
    std::memcpy(parent, path, p);
    parent[p] = '\0';
  } else {
    std::strcpy(parent, "./");
  }
  std::string parentOS, os;
  // A path that cannot be turned into an OS path returns false without a code set here.
  if (!OSPath_IOBase(parent, parentOS) || !OSPath_IOBase(path, os)) return false;
  struct stat st;
  if (stat(parentOS.c_str(), &st) != 0) return Fail(OSErrorCode_IOBase(errno));
  if (!S_ISDIR(st.st_mode)) return Fail(-120);
  // An existing folder or a refused mkdir gives the code mapped from errno.
  if (mkdir(os.c_str(), 0777) != 0) return Fail(OSErrorCode_IOBase(errno));
  Result_IOBase = 0;
  return true;
}

bool GetDirectory_IOFiles(StrOut folder) {
  int32_t n = static_cast<int32_t>(std::strlen(DefaultDir_IOBase));
  // The directory must leave room for the NUL: its length may be at most folder.high.
  if (n > folder.high) {
    Clear_Strings(folder);
    return Fail(-37);
  }
  Assign_Strings(folder, DefaultDir_IOBase);
  Result_IOBase = 0;
  return true;
}

bool SetDirectory_IOFiles(StrIn folder) { return SetDirectory_IOBase(folder) == 0; }

// The volume is the leading part of the default directory up to the first '/', ':' or NUL, cut to
// the capacity; a directory that starts with '/' gives 0 characters. The result is the count
// copied.
int32_t GetDefaultVolume_IOFiles(StrOut text) {
  int32_t n = 0;
  while (n < 256 && DefaultDir_IOBase[n] != '\0' && DefaultDir_IOBase[n] != '/' &&
         DefaultDir_IOBase[n] != ':')
    ++n;
  if (n > text.high + 1) n = text.high + 1;
  std::memcpy(text.s, DefaultDir_IOBase, static_cast<size_t>(n));
  if (n <= text.high) text.s[n] = '\0';
  return n;
}

bool FreeSpace_IOFiles(double& freeBytes, StrIn folder) {
  freeBytes = 0.0;
  // An empty folder name gives true with 0 bytes and leaves Result_IOBase as it was.
  if (Length_Strings(folder) == 0) return true;  // nothing to ask about
  // The folder must be one that could become the default directory; the
  // default directory itself is left as it is.
  char path[256];
  int16_t code = ExistingFolder(folder, path);
  if (code != 0) return Fail(code);
  // FreeDiskBytes gets the resolved path with its trailing slash.
  freeBytes = FreeDiskBytes(StrIn::C(path));
  Result_IOBase = 0;
  return true;
}

// Flushes all file systems; no result or code is set.
void Flush_IOFiles() { sync(); }

// The file is opened read-only only to fsync it; the code is both returned and left in
// Result_IOBase.
int16_t FlushFile_IOFiles(StrIn name) {
  std::string os;
  if (!OSName_IOBase(name, os) || os.empty()) {
    Result_IOBase = -37;
    return -37;
  }
  int16_t code = 0;
  int fd = open(os.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    code = OSErrorCode_IOBase(errno);
  } else {
    if (fsync(fd) != 0) code = OSErrorCode_IOBase(errno);
    close(fd);
  }
  Result_IOBase = code;
  return code;
}

int32_t ReplaceSeparator_IOFiles(StrOut name) {
  bool changed = false;
  // The changed flag is dropped; the caller gets only the count from ReplaceColonBySlash_IOBase.
  return ReplaceColonBySlash_IOBase(name, changed);
}
