#include "core/IOBase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PFileNames.h"

char DirCharacter_IOBase = '/';
char Separator_IOBase[2] = {'/', '\0'};
char DefaultDir_IOBase[256] = {};
int16_t LineEndMode_IOBase = 2;
thread_local int16_t Result_IOBase = 0;

namespace {

constexpr int32_t kPathHigh = 255;  // paths fit 255 characters and the NUL
constexpr char kAlertLineBreak = '\r';

// Resolution reads the default directory; it may run on another thread
// than SetDirectory_IOBase.
std::mutex& DirLock() {
  static std::mutex lock;
  return lock;
}

using PathText = char[kPathHigh + 1];

int32_t Len(StrIn t) { return Length_Strings(t); }

// Copies text into a path work text; FALSE when it does not fit.
bool PutPath(PathText& dst, const char* src, int32_t n) {
  if (n > kPathHigh) return false;
  std::memcpy(dst, src, static_cast<size_t>(n));
  dst[n] = '\0';
  return true;
}

// Copies a resolved path into the caller's text; FALSE (text emptied) when
// it does not fit with its NUL.
bool PutOut(StrOut dst, const char* src) {
  int32_t n = static_cast<int32_t>(std::strlen(src));
  if (dst.s == nullptr || dst.high < 0) return false;
  if (n > dst.high) {
    dst.s[0] = '\0';
    return false;
  }
  std::memcpy(dst.s, src, static_cast<size_t>(n) + 1);
  return true;
}

// dst := the n characters at src, cut to the capacity of dst. src may lie
// inside dst's own array.
void CopyCut(StrOut dst, const char* src, int32_t n) {
  if (dst.s == nullptr || dst.high < 0) return;
  if (n > dst.high) n = dst.high;
  if (n < 0) n = 0;
  std::memmove(dst.s, src, static_cast<size_t>(n));
  dst.s[n] = '\0';
}

void DefaultDir(PathText& out) {
  std::lock_guard<std::mutex> guard(DirLock());
  std::memcpy(out, DefaultDir_IOBase, sizeof out);
  out[kPathHigh] = '\0';
}

int32_t LastSlash(const char* s, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i)
    if (s[i] == '/') return i;
  return -1;
}

// The number of "." at the start when a "/" follows them, else 0.
int32_t LeadingDots(const char* s) {
  int32_t d = 0;
  while (s[d] == '.') ++d;
  return s[d] == '/' ? d : 0;
}

// Moves a folder path ("/a/b/") up one level ("/a/"). A folder directly
// below the root becomes empty, so that names never climb to "/".
void UpOneFolder(char* f) {
  int32_t n = static_cast<int32_t>(std::strlen(f));
  for (int32_t i = n - 2; i >= 1; --i) {
    if (f[i] == '/') {
      f[i + 1] = '\0';
      return;
    }
  }
  f[0] = '\0';
}

// The path a name stands for. FALSE (Result_IOBase -37) when the name or
// the path does not fit 255 characters.
bool Resolve(StrIn name, PathText& out) {
  out[0] = '\0';
  int32_t n = Len(name);
  PathText work;
  // "::" grows by one character: refuse rather than lose the last one.
  bool grows = n >= 2 && name.s[0] == ':' && name.s[1] == ':';
  if (!PutPath(work, name.s, n) || (grows && n + 1 > kPathHigh)) {
    Result_IOBase = -37;
    return false;
  }
  bool changed = false;
  ReplaceColonBySlash_IOBase(StrOut(work, kPathHigh), changed);

  PathText dir;
  DefaultDir(dir);
  if (work[0] == '\0') {
    std::memcpy(out, dir, sizeof out);
    return true;
  }
  int32_t d = LeadingDots(work);
  if (d >= 1) {
    const char* rest = work;
    while (d >= 1) {
      rest += d + 1;  // the dots and their "/"
      for (int32_t k = 1; k < d; ++k) UpOneFolder(dir);
      if (dir[0] == '\0') {
        std::memcpy(out, work, sizeof out);
        return true;
      }
      d = LeadingDots(rest);
    }
    int32_t a = static_cast<int32_t>(std::strlen(dir));
    int32_t b = static_cast<int32_t>(std::strlen(rest));
    if (a + b > kPathHigh) {
      Result_IOBase = -37;
      return false;
    }
    std::memcpy(out, dir, static_cast<size_t>(a));
    std::memcpy(out + a, rest, static_cast<size_t>(b) + 1);
    return true;
  }
  if (changed) {
    // A path: absolute, or relative to the process's current directory.
    std::memcpy(out, work, sizeof out);
    return true;
  }
  int32_t a = static_cast<int32_t>(std::strlen(dir));
  int32_t b = static_cast<int32_t>(std::strlen(work));
  if (a + b > kPathHigh) {
    Result_IOBase = -37;
    return false;
  }
  std::memcpy(out, dir, static_cast<size_t>(a));
  std::memcpy(out + a, work, static_cast<size_t>(b) + 1);
  return true;
}

// Position of the extension's ".", -1 when the last component has none.
int32_t ExtensionPos(const char* s, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) {
    if (s[i] == '/') return -1;
    if (s[i] == '.') return i;
  }
  return -1;
}

int16_t HomeFolder() {
  int16_t code = -1;
  {
    std::lock_guard<std::mutex> guard(DirLock());
    DefaultDir_IOBase[0] = '\0';
  }
  char exe[513];
  ssize_t n = readlink("/proc/self/exe", exe, 512);
  if (n <= 0 || n >= 512) return code;
  exe[n] = '\0';
  const std::string folder = FromOS_PFileNames(exe);
  int32_t slash = LastSlash(folder.c_str(), static_cast<int32_t>(folder.size()));
  if (slash < 0) return code;
  if (slash + 1 > kPathHigh) return -37;
  std::lock_guard<std::mutex> guard(DirLock());
  std::memcpy(DefaultDir_IOBase, folder.c_str(), static_cast<size_t>(slash) + 1);
  DefaultDir_IOBase[slash + 1] = '\0';
  return 0;
}

bool IsFolder(const struct stat& st) { return S_ISDIR(st.st_mode); }

// The file system's bytes of a resolved path; FALSE (Result_IOBase -37)
// when the path holds a broken escape.
bool OSPath(const char* path, std::string& os) {
  if (ToOS_PFileNames(path, os)) return true;
  Result_IOBase = -37;
  return false;
}

// Code of a stat of the path (0 when it exists).
int16_t StatPath(const std::string& os, struct stat& st, bool follow = true) {
  int r = follow ? stat(os.c_str(), &st) : lstat(os.c_str(), &st);
  return r == 0 ? 0 : OSErrorCode_IOBase(errno);
}

}  // namespace

int16_t OSErrorCode_IOBase(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return -43;        // file not found
    case EISDIR: return -43;        // a folder is no file
    case ENOTDIR: return -120;      // directory not found
    case EEXIST: return -48;        // duplicate filename
    case ENOTEMPTY: return -47;     // file is busy (delete)
    case EBUSY:
    case ETXTBSY: return -47;
    case EACCES: return -54;        // permissions error
    case EPERM: return -5000;       // access denied
    case EROFS: return -5031;       // volume is read-only
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return -34;         // disk full
    case EMFILE:
    case ENFILE: return -42;        // too many files open
    case ENOMEM: return -41;
    case ENAMETOOLONG:
    case ELOOP: return -37;         // bad name
    case EBADF: return -51;         // reference number error
    case EINVAL: return -50;        // error in user parameter list
    case ENXIO:
    case ENODEV: return -35;        // no such volume
    case EWOULDBLOCK: return -49;   // already open with write permission
    default: return -36;            // I/O error
  }
}

void InitModule_IOBase() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
}

int16_t Initialize_IOBase() {
  InitModule_IOBase();
  DirCharacter_IOBase = '/';
  Separator_IOBase[0] = '/';
  Separator_IOBase[1] = '\0';
  LineEndMode_IOBase = 2;
  int16_t code = HomeFolder();
  Result_IOBase = code;
  return code;
}

bool CheckName_IOBase(StrIn name, StrOut message) {
  Clear_Strings(message);
  int32_t n = Len(name);
  int32_t dots = 0;
  const char* text = nullptr;
  for (int32_t i = n - 1; i >= 0 && text == nullptr; --i) {
    char c = name.s[i];
    if (c == '"') {
      text = "Filename cannot contain double quotes (\")";
    } else if (c == '.') {
      if (++dots == 2) text = "Filename cannot contain two \".\" :";
    } else if (c == '/' || c == ':' || c == '\\') {
      text = "Filename cannot contain path separators:\r   \":\" MacOS, \"/\" Unix, \"\\\" Windows";
    }
  }
  if (text == nullptr) return true;
  const char tail[] = {kAlertLineBreak, ' ', ' ', ' ', '"', '\0'};
  Assign_Strings(message, StrIn::C(text));
  Concat_Strings(message, StrIn::C(tail));
  Concat_Strings(message, StrIn(name.s, n - 1));
  Concat_Strings(message, "\"");
  return false;
}

int32_t ExtractNameFromPath_IOBase(StrIn path, StrOut name) {
  int32_t n = Len(path);
  int32_t slash = LastSlash(path.s, n);
  int32_t start = slash + 1;
  CopyCut(name, path.s + start, n - start);
  return slash < 0 ? -1 : start;
}

int32_t ExtractPathAndName_IOBase(StrIn path, StrOut folder, StrOut name) {
  int32_t n = Len(path);
  int32_t slash = LastSlash(path.s, n);
  ExtractNameFromPath_IOBase(path, name);
  // (the folder text may be the path's own array)
  int32_t end = slash + 1;
  if (slash < 0 || end > folder.high) {
    Clear_Strings(folder);
    return 0;
  }
  if (folder.s != path.s) std::memmove(folder.s, path.s, static_cast<size_t>(end));
  folder.s[end] = '\0';
  return end;
}

int32_t ExtractPath_IOBase(StrIn path, StrOut folder) {
  int32_t n = Len(path);
  int32_t slash = LastSlash(path.s, n);
  if (slash < 0) {
    Clear_Strings(folder);
    return 0;
  }
  if (slash > folder.high) {
    Clear_Strings(folder);
    return -1;
  }
  if (folder.s != path.s) std::memmove(folder.s, path.s, static_cast<size_t>(slash) + 1);
  if (slash + 1 <= folder.high) folder.s[slash + 1] = '\0';
  return slash + 1;
}

int32_t StripExtension_IOBase(StrOut name) {
  int32_t pos = ExtensionPos(name.s, Len(name));
  if (pos > 0) name.s[pos] = '\0';
  return pos;
}

int32_t ExtractExtensionFromName_IOBase(StrIn name, StrOut extension) {
  int32_t n = Len(name);
  int32_t pos = ExtensionPos(name.s, n);
  Clear_Strings(extension);
  if (pos <= 0) return pos;
  CopyCut(extension, name.s + pos + 1, n - pos - 1);
  return pos + 1;
}

int32_t ExtensionType_IOBase(StrIn name, StrIn pattern, bool exact) {
  char ext[32];
  int32_t at = ExtractExtensionFromName_IOBase(name, StrOut(ext, 31));
  if (at <= 1) return -1;
  int32_t m = Len(pattern);
  int32_t e = Len(ext);
  if (m != e) return -1;
  for (int32_t i = 0; i < e; ++i) {
    char p = pattern.s[i];
    char c = ext[i];
    if (!exact) {
      if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 'a' + 'A');
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (p != '?' && p != c) return -1;
  }
  return at;
}

int32_t ReplaceColonBySlash_IOBase(StrOut name, bool& changed) {
  changed = false;
  if (name.s == nullptr || name.high < 0) return 0;
  int32_t cap = name.high + 1;
  int32_t n = Len(name);
  if (n >= 2 && name.s[0] == ':' && name.s[1] == ':' && cap >= 3) {
    // "::rest" -> "../rest"; a character pushed past the array is lost.
    int32_t grown = std::min(n + 1, cap);
    std::memmove(name.s + 3, name.s + 2, static_cast<size_t>(grown - 3));
    name.s[0] = '.';
    name.s[1] = '.';
    name.s[2] = '/';
    if (grown < cap) name.s[grown] = '\0';
    n = grown;
    changed = true;
  }
  for (int32_t i = 0; i < n; ++i) {
    char c = name.s[i];
    if (c == ':' || c == '\\' || c == '/') {
      name.s[i] = '/';
      changed = true;
    }
  }
  return n;
}

void ExtendFileName_IOBase(StrIn name, StrOut full) {
  PathText path;
  if (!Resolve(name, path)) {
    Clear_Strings(full);
    return;
  }
  if (!PutOut(full, path)) Result_IOBase = -37;
}

void ExtendToOS_FileName_IOBase(StrIn name, PascalString& full) {
  PathText path;
  full.bytes[0] = 0;
  if (!Resolve(name, path)) return;
  size_t n = std::strlen(path);
  full.bytes[0] = static_cast<unsigned char>(n);
  std::memcpy(full.bytes + 1, path, n);
}

bool GetMacOS9DirectoryName_IOBase(StrIn folder, StrOut colonPath) {
  PathText path;
  std::string os;
  if (!Resolve(folder, path) || !OSPath(path, os)) return false;
  struct stat st;
  int16_t code = StatPath(os, st);
  if (code != 0) {
    Result_IOBase = code;
    return false;
  }
  if (!IsFolder(st)) {
    Result_IOBase = -120;
    return false;
  }
  // The real ancestors, as the file system sees them.
  char* resolved = realpath(os.c_str(), nullptr);
  if (resolved == nullptr) {
    Result_IOBase = OSErrorCode_IOBase(errno);
    return false;
  }
  const std::string real = FromOS_PFileNames(resolved);
  std::free(resolved);
  std::string result;
  bool ok = true;
  const char* p = real.c_str();
  while (*p != '\0' && ok) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p != '\0' && *p != '/') ++p;
    if (p > start) {
      result.append(start, p);
      result.push_back(':');
      if (result.size() > 253) ok = false;
    }
  }
  // The root folder has no name to stand for the volume.
  if (!ok || result.empty()) {
    Result_IOBase = -1;
    return false;
  }
  if (!PutOut(colonPath, result.c_str())) {
    Result_IOBase = -1;
    return false;
  }
  Result_IOBase = 0;
  return true;
}

int16_t SetDirectory_IOBase(StrIn folder) {
  if (Len(folder) == 0) {
    int16_t code = HomeFolder();
    Result_IOBase = code;
    return code;
  }
  PathText path;
  if (!Resolve(folder, path)) return -37;
  size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] != '/') {
    if (n + 1 > static_cast<size_t>(kPathHigh)) {
      Result_IOBase = -37;
      return -37;
    }
    path[n] = '/';
    path[n + 1] = '\0';
  }
  std::string os;
  if (!OSPath(path, os)) return -37;
  struct stat st;
  int16_t code = StatPath(os, st);
  if (code == 0 && !IsFolder(st)) code = -120;
  if (code != 0) {
    Result_IOBase = code;
    return code;
  }
  // A relative path is kept as the absolute one it names, so that later
  // names do not resolve against it a second time.
  int back = -1;
  if (path[0] != '/') back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (chdir(os.c_str()) != 0) {
    code = OSErrorCode_IOBase(errno);
    if (back >= 0) close(back);
    Result_IOBase = code;
    return code;
  }
  if (path[0] != '/') {
    char here[4096];
    std::string cwd = getcwd(here, sizeof here) != nullptr ? FromOS_PFileNames(here) : std::string();
    size_t m = cwd.size();
    if (m > 0 && cwd[m - 1] != '/') {
      cwd += '/';
      ++m;
    }
    if (m == 0 || m > static_cast<size_t>(kPathHigh)) {
      if (back >= 0 && fchdir(back) != 0) { /* the old directory is gone */ }
      if (back >= 0) close(back);
      Result_IOBase = -37;
      return -37;
    }
    std::memcpy(path, cwd.c_str(), m + 1);
  }
  if (back >= 0) close(back);
  {
    std::lock_guard<std::mutex> guard(DirLock());
    std::memcpy(DefaultDir_IOBase, path, std::strlen(path) + 1);
  }
  Result_IOBase = 0;
  return 0;
}

bool Lookup_IOBase(StrIn name, int32_t& length) {
  length = 0;
  PathText path;
  std::string os;
  if (!Resolve(name, path) || !OSPath(path, os)) return false;
  struct stat st;
  int16_t code = StatPath(os, st);
  if (code == 0 && IsFolder(st)) code = -43;
  Result_IOBase = code;
  if (code != 0) return false;
  length = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
  return true;
}

bool DoDelete_IOBase(StrIn name) {
  PathText path;
  std::string os;
  if (!Resolve(name, path) || !OSPath(path, os)) return false;
  struct stat st;
  int16_t code = StatPath(os, st, false);
  if (code == 0) {
    int r = S_ISDIR(st.st_mode) ? rmdir(os.c_str()) : unlink(os.c_str());
    code = r == 0 ? 0 : OSErrorCode_IOBase(errno);
  }
  Result_IOBase = code;
  return code == 0;
}

bool DoRename_IOBase(StrIn oldName, StrIn newName) {
  PathText from;
  if (!Resolve(oldName, from)) return false;
  size_t n = std::strlen(from);
  while (n > 1 && from[n - 1] == '/') from[--n] = '\0';
  std::string fromOS;
  if (!OSPath(from, fromOS)) return false;
  struct stat st;
  int16_t code = StatPath(fromOS, st, false);
  if (code != 0) {
    Result_IOBase = code;
    return false;
  }
  // The last component of the new name, whatever its separators.
  PathText work;
  int32_t m = Len(newName);
  if (!PutPath(work, newName.s, m)) {
    Result_IOBase = -37;
    return false;
  }
  bool changed = false;
  m = ReplaceColonBySlash_IOBase(StrOut(work, kPathHigh), changed);
  const char* leaf = work + (LastSlash(work, m) + 1);
  if (leaf[0] == '\0' || std::strcmp(leaf, ".") == 0 || std::strcmp(leaf, "..") == 0) {
    Result_IOBase = -37;
    return false;
  }
  int32_t folderEnd = LastSlash(from, static_cast<int32_t>(n)) + 1;
  size_t leafLen = std::strlen(leaf);
  if (folderEnd + leafLen > static_cast<size_t>(kPathHigh)) {
    Result_IOBase = -37;
    return false;
  }
  PathText to;
  std::memcpy(to, from, static_cast<size_t>(folderEnd));
  std::memcpy(to + folderEnd, leaf, leafLen + 1);
  std::string toOS;
  if (!OSPath(to, toOS)) return false;
  // Never replace an existing item of the new name.
  int r = renameat2(AT_FDCWD, fromOS.c_str(), AT_FDCWD, toOS.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    struct stat other;
    if (lstat(toOS.c_str(), &other) == 0) {
      errno = EEXIST;
    } else {
      r = rename(fromOS.c_str(), toOS.c_str());
    }
  }
  code = r == 0 ? 0 : OSErrorCode_IOBase(errno);
  Result_IOBase = code;
  return code == 0;
}

namespace {

// The visible entries of the open folder, in the program's characters.
std::vector<std::pair<std::string, bool>> Entries(DIR* dir) {
  std::vector<std::pair<std::string, bool>> entries;
  while (struct dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;  // invisible
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      folder = fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.emplace_back(FromOS_PFileNames(e->d_name), folder);
    if (entries.size() >= 32767) break;
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

void ForAllDo_IOBase(ForAllDoProc proc) {
  if (proc == nullptr) return;
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    Result_IOBase = OSErrorCode_IOBase(errno);
    return;
  }
  const auto entries = Entries(dir);
  Result_IOBase = 0;
  for (const auto& [entry, folder] : entries) proc(StrIn::C(entry.c_str()), folder);
}

bool ForAllIn_IOBase(StrIn folder, ForAllDoProc proc) {
  PathText path;
  std::string os;
  if (!Resolve(folder, path) || !OSPath(path, os)) return false;
  DIR* dir = opendir(os.c_str());
  if (dir == nullptr) {
    Result_IOBase = OSErrorCode_IOBase(errno);
    return false;
  }
  const auto entries = Entries(dir);
  Result_IOBase = 0;
  if (proc != nullptr)
    for (const auto& [entry, isFolder] : entries) proc(StrIn::C(entry.c_str()), isFolder);
  return true;
}

bool IsFolder_IOBase(StrIn name) {
  PathText path;
  std::string os;
  if (!Resolve(name, path) || !OSPath(path, os)) return false;
  struct stat st;
  const int16_t code = StatPath(os, st);
  Result_IOBase = code == 0 && !IsFolder(st) ? -120 : code;
  return Result_IOBase == 0;
}

bool OSName_IOBase(StrIn name, std::string& os) {
  os.clear();
  PathText path;
  return Resolve(name, path) && OSPath(path, os);
}

bool OSPath_IOBase(const std::string& path, std::string& os) {
  if (ToOS_PFileNames(path, os)) return true;
  os.clear();
  Result_IOBase = -37;
  return false;
}

std::string FromOS_IOBase(const char* os) { return FromOS_PFileNames(os); }

void LineEndMode_To_LineEndChars_IOBase(StrOut chars, int32_t& count) {
  int16_t mode = __atomic_load_n(&LineEndMode_IOBase, __ATOMIC_RELAXED);
  const char* le = mode == 2 ? "\n" : mode == 1 ? "\r\n" : "\r";
  count = static_cast<int32_t>(std::strlen(le));
  Assign_Strings(chars, StrIn::C(le));
}

// ---- Open and close ----------------------------------------------------------

bool DoOpen_IOBase(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& handle) {
  handle.isOpen = false;
  handle.fileRef = -1;
  if (Len(name) == 0) {
    Result_IOBase = -37;
    return false;
  }
  if ((mode & (IORead | IOWrite)) == 0 || ((mode & IOCreate) && !(mode & IOWrite))) {
    Result_IOBase = -1;
    return false;
  }
  if (key != nullptr) {
    // No enciphered layer yet: never write plain what was meant enciphered.
    Result_IOBase = -1;
    return false;
  }
  PathText path;
  std::string os;
  if (!Resolve(name, path) || !OSPath(path, os)) return false;
  struct stat st;
  if (stat(os.c_str(), &st) == 0 && IsFolder(st)) {
    Result_IOBase = -43;
    return false;
  }
  if (mode & IOCreate) {
    mode = static_cast<IOOpenMode>((mode | IOTruncate) & ~IOAppend);
  }

  int flags = O_CLOEXEC;
  if (mode & IOShared) {
    flags |= (mode & IOWrite) ? O_RDWR : O_RDONLY;
  } else if (!(mode & IOWrite)) {
    flags |= O_RDONLY;
  } else if (mode & IORead) {
    flags |= O_RDWR;
  } else {
    flags |= O_WRONLY;
  }
  if (mode & IOCreate) flags |= O_CREAT;
  int fd;
  do {
    fd = open(os.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    // Creating in a folder that is not there: the folder is missing.
    int16_t code = (err == ENOENT && (mode & IOCreate)) ? -120 : OSErrorCode_IOBase(err);
    Result_IOBase = code;
    return false;
  }
  if (fd > INT16_MAX) {
    close(fd);
    Result_IOBase = -42;
    return false;
  }
  // The one-writer rule: an exclusive writer takes an exclusive lock,
  // shared openers a shared one. flock locks belong to the open file, so
  // they hold between handles of this process as between processes.
  int lock = (mode & IOShared) ? LOCK_SH : (mode & IOWrite) ? LOCK_EX : 0;
  if (lock != 0 && flock(fd, lock | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    Result_IOBase = -49;
    return false;
  }

  handle.fileRef = static_cast<int16_t>(fd);
  handle.key = key;
  handle.mode = mode;
  handle.isOpen = true;
  if (mode & IOWrite) {
    // Only now, under the lock: emptying before it could cut another
    // writer's file.
    if (mode & IOTruncate) {
      // An empty file (one just created) is not emptied again: that would
      // change nothing, but make the file system write the file out to the
      // disk as soon as it is closed, and closing it wait for that.
      struct stat now;
      if (fstat(fd, &now) != 0 || now.st_size != 0) {
        if (ftruncate(fd, 0) != 0) { /* not reported; a later write shows it */ }
      }
    } else if (mode & IOAppend) {
      lseek(fd, 0, SEEK_END);
    }
  }
  Result_IOBase = 0;
  return true;
}

bool DoClose_IOBase(IOHandle& handle) {
  if (!handle.isOpen) {
    Result_IOBase = -38;
    return false;
  }
  handle.isOpen = false;
  if (close(handle.fileRef) != 0 && errno != EINTR) {
    Result_IOBase = OSErrorCode_IOBase(errno);
    return false;
  }
  handle.fileRef = -1;
  return true;
}
