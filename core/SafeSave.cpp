#include "core/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {

bool initialized = false;
std::atomic<uint32_t> serial{0};

bool Fail(int16_t code) {
  Result_IOBase = code;
  return false;
}

int16_t OSFail(int err) { return OSErrorCode_IOBase(err); }

bool Sync(int fd) {
  int r;
  do {
    r = fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Makes the rename itself durable. Some file systems cannot flush a
// folder; the new file is in place all the same, so this is not an error.
void SyncFolder(const char* target) {
  char folder[PATH_MAX];
  std::snprintf(folder, sizeof folder, "%s", target);
  char* slash = std::strrchr(folder, '/');
  if (slash == nullptr) return;
  if (slash == folder) slash[1] = '\0'; else *slash = '\0';
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Sync(fd);
  close(fd);
}

// The process number in a temporary's name of the form made below,
// ".<target>.<process>-<serial>.tmp"; 0 when the name has another form.
long TemporaryOwner(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 10 || name[0] != '.' || std::strcmp(name + n - 4, ".tmp") != 0) return 0;
  size_t i = n - 4;
  const size_t serialEnd = i;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == serialEnd || i == 0 || name[i - 1] != '-') return 0;
  --i;
  const size_t processEnd = i;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == processEnd || processEnd - i > 9 || i < 3 || name[i - 1] != '.') return 0;
  return std::strtol(name + i, nullptr, 10);
}

// Removes the temporaries that saves of processes which no longer run
// left in the folder (a save killed between writing and renaming). One
// is kept while its process lives, or while a handle holds its lock. The
// folder's entries are read in large blocks, without a stream.
void RemoveLeftTemporaries(const char* folder, long self) {
  const int d = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  alignas(8) char entries[16384];
  for (;;) {
    const ssize_t n = getdents64(d, entries, sizeof entries);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      at += e->d_reclen;
      const long owner = TemporaryOwner(e->d_name);
      if (owner <= 0 || owner == self) continue;
      if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
      char path[PATH_MAX];
      const int length = std::snprintf(path, sizeof path, "%s%s", folder, e->d_name);
      if (length < 0 || length >= int(sizeof path)) continue;
      const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st;
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path);
      close(fd);
    }
  }
  close(d);
}

}  // namespace

void InitModule_SafeSave() {
  if (initialized) return;
  initialized = true;
  InitModule_IOBase();
}

bool Begin_SafeSave(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& file, SafeSave& save) {
  file = IOHandle{};
  save.temp[0] = '\0';
  save.target[0] = '\0';
  if (Length_Strings(name) == 0) return Fail(-37);
  char full[256];
  ExtendFileName_IOBase(name, full);
  if (full[0] == '\0') return Fail(-37);
  std::snprintf(save.target, sizeof save.target, "%s", full);

  // A link is followed: the save replaces the file it points to.
  struct stat st;
  bool exists = lstat(save.target, &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (realpath(save.target, real) != nullptr) std::snprintf(save.target, sizeof save.target, "%s", real);
    exists = stat(save.target, &st) == 0;
  }
  if (exists && S_ISDIR(st.st_mode)) return Fail(-43);
  // The one-writer rule holds for saves too: a file that another handle
  // writes exclusively is not replaced under it.
  if (exists) {
    int fd = open(save.target, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(fd);
      if (busy) return Fail(-49);
    }
  }

  const long self = static_cast<long>(getpid());
  const char* slash = std::strrchr(save.target, '/');
  const int folderLength = slash ? int(slash - save.target) + 1 : 0;
  {
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%.*s", folderLength, save.target);
    RemoveLeftTemporaries(folder, self);
  }
  const char* base = save.target + folderLength;
  const mode_t permissions = exists ? (st.st_mode & 07777) : 0666;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Hidden, and named after the target so that one left by a crash tells
    // whose it was; the name is cut to leave room for the suffix.
    int n = std::snprintf(save.temp, sizeof save.temp, "%.*s.%.200s.%ld-%u.tmp", folderLength, save.target, base,
                          self, serial.fetch_add(1) + 1);
    if (n < 0 || n >= int(sizeof save.temp)) {
      save.temp[0] = '\0';
      return Fail(-37);
    }
    do {
      fd = open(save.temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) {
      int err = errno;
      save.temp[0] = '\0';
      return Fail(err == ENOENT ? -120 : OSFail(err));
    }
  }
  if (fd < 0) {
    save.temp[0] = '\0';
    return Fail(-48);
  }
  if (exists) fchmod(fd, permissions);  // the umask must not narrow an existing file's rights
  if (fd > INT16_MAX) {
    close(fd);
    unlink(save.temp);
    save.temp[0] = '\0';
    return Fail(-42);
  }
  flock(fd, ((mode & IOShared) ? LOCK_SH : LOCK_EX) | LOCK_NB);
  file.fileRef = static_cast<int16_t>(fd);
  file.key = key;
  file.mode = static_cast<IOOpenMode>((mode & IOShared) | IORead | IOWrite | IOCreate | IOTruncate);
  file.isOpen = true;
  Result_IOBase = 0;
  return true;
}

bool Commit_SafeSave(IOHandle& file, SafeSave& save, bool keepOpen) {
  if (save.temp[0] == '\0') return Fail(-1);
  if (!file.isOpen) {
    Abort_SafeSave(file, save);
    return Fail(-38);
  }
  if (!Sync(file.fileRef)) {
    int16_t code = OSFail(errno);
    Abort_SafeSave(file, save);
    return Fail(code);
  }
  if (rename(save.temp, save.target) != 0) {
    int16_t code = OSFail(errno);
    Abort_SafeSave(file, save);
    return Fail(code);
  }
  save.temp[0] = '\0';
  SyncFolder(save.target);
  if (!keepOpen && !DoClose_IOBase(file)) return false;
  Result_IOBase = 0;
  return true;
}

void Abort_SafeSave(IOHandle& file, SafeSave& save) {
  const int16_t code = Result_IOBase;
  if (file.isOpen) DoClose_IOBase(file);
  if (save.temp[0] != '\0') unlink(save.temp);
  save.temp[0] = '\0';
  Result_IOBase = code;
}
