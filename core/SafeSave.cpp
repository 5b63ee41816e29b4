#include "core/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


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

namespace {

// The first part of a save: the target of name resolved (a link followed)
// and the refusals checked. exists and st tell about the target.
bool Target(StrIn name, SafeSave& save, bool& exists, struct stat& st) {
  save.temp[0] = '\0';
  save.target[0] = '\0';
  exists = false;
  if (Length_Strings(name) == 0) return Fail(-37);
  char full[256];
  ExtendFileName_IOBase(name, full);
  if (full[0] == '\0') return Fail(-37);
  // From here on the save works with the file system's bytes of the name.
  std::string os;
  if (!OSPath_IOBase(full, os)) return false;
  if (os.size() >= sizeof save.target) return Fail(-37);
  std::snprintf(save.target, sizeof save.target, "%s", os.c_str());

  // A link is followed: the save replaces the file it points to.
  exists = lstat(save.target, &st) == 0;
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
  return true;
}

int FolderLength(const SafeSave& save) {
  const char* slash = std::strrchr(save.target, '/');
  return slash ? int(slash - save.target) + 1 : 0;
}

// Creates the new, empty temporary beside the target, with the rights of
// the target it replaces (exists) or the usual ones. The open file, or -1
// and code. Touches no state but the temporaries' serial number.
int NewTemporary(SafeSave& save, bool exists, mode_t permissions, int16_t& code) {
  const long self = static_cast<long>(getpid());
  const int folderLength = FolderLength(save);
  const char* base = save.target + folderLength;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Hidden, and named after the target so that one left by a crash tells
    // whose it was; the name is cut to leave room for the suffix.
    int n = std::snprintf(save.temp, sizeof save.temp, "%.*s.%.200s.%ld-%u.tmp", folderLength, save.target, base,
                          self, serial.fetch_add(1) + 1);
    if (n < 0 || n >= int(sizeof save.temp)) {
      save.temp[0] = '\0';
      code = -37;
      return -1;
    }
    do {
      fd = open(save.temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) {
      int err = errno;
      save.temp[0] = '\0';
      code = err == ENOENT ? -120 : OSFail(err);
      return -1;
    }
  }
  if (fd < 0) {
    save.temp[0] = '\0';
    code = -48;
    return -1;
  }
  if (exists) fchmod(fd, permissions);  // the umask must not narrow an existing file's rights
  return fd;
}

}  // namespace

bool Begin_SafeSave(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& file, SafeSave& save) {
  file = IOHandle{};
  bool exists = false;
  struct stat st;
  if (!Target(name, save, exists, st)) return false;
  {
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%.*s", FolderLength(save), save.target);
    RemoveLeftTemporaries(folder, static_cast<long>(getpid()));
  }
  int16_t code = 0;
  const int fd = NewTemporary(save, exists, exists ? (st.st_mode & 07777) : 0666, code);
  if (fd < 0) return Fail(code);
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

bool Prepare_SafeSave(StrIn name, SafeSave& save) {
  bool exists = false;
  struct stat st;
  if (!Target(name, save, exists, st)) return false;
  if (!exists) {
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%.*s.", FolderLength(save), save.target);
    if (stat(folder, &st) != 0) {
      const int err = errno;
      save.target[0] = '\0';
      return Fail(err == ENOENT ? -120 : OSFail(err));
    }
  }
  Result_IOBase = 0;
  return true;
}

struct SafeSaveBatch::Work {
  struct Entry {
    SafeSave save;
    std::vector<uint8_t> contents;
    std::function<bool(std::vector<uint8_t>&)> make;  // makes contents first, when set
  };
  // At most this many files wait for the threads; the caller waits beyond.
  static constexpr size_t kMostWaiting = 32;
  // Flushes run side by side: each mostly waits for the disk, which can
  // serve several at once.
  static constexpr int kThreads = 4;
  std::mutex lock;
  std::condition_variable handed;  // to the threads: a file waits, or stop
  std::condition_variable done;    // to the caller: a file is done
  std::deque<Entry> waiting;
  std::vector<const char*> active;  // the targets the threads put in place
  bool stop = false;
  int16_t firstError = 0;
  std::vector<std::string> folders;  // of the files put in place, to flush
  std::vector<std::thread> threads;

  // A file of this target waits or is being put in place.
  bool Pending(const char* target) const {
    for (const Entry& e : waiting)
      if (std::strcmp(e.save.target, target) == 0) return true;
    for (const char* t : active)
      if (std::strcmp(t, target) == 0) return true;
    return false;
  }

  // Writes the entry into a new temporary, flushes it and renames it over
  // its target: 0, or the code of the failure after which the temporary
  // was removed. A thread's part: it touches no state of the caller's.
  static int16_t PutInPlace(Entry& e, std::vector<std::string>& scanned) {
    SafeSave& save = e.save;
    const std::string folder(save.target, size_t(FolderLength(save)));
    if (std::find(scanned.begin(), scanned.end(), folder) == scanned.end()) {
      RemoveLeftTemporaries(folder.c_str(), static_cast<long>(getpid()));
      scanned.push_back(folder);
    }
    struct stat st;
    const bool exists = stat(save.target, &st) == 0;
    int16_t code = 0;
    const int fd = NewTemporary(save, exists, exists ? (st.st_mode & 07777) : 0666, code);
    if (fd < 0) return code;
    flock(fd, LOCK_EX | LOCK_NB);
    size_t written = 0;
    while (written < e.contents.size()) {
      const ssize_t n = write(fd, e.contents.data() + written, e.contents.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        code = OSFail(n < 0 ? errno : ENOSPC);
        break;
      }
      written += size_t(n);
    }
    if (code == 0 && !Sync(fd)) code = OSFail(errno);
    // Unlocked before it takes the target's name: the target is not busy.
    flock(fd, LOCK_UN);
    if (code == 0 && rename(save.temp, save.target) != 0) code = OSFail(errno);
    if (code != 0) unlink(save.temp);
    close(fd);
    return code;
  }

  void Run() {
    std::vector<std::string> scanned;
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      handed.wait(held, [&] { return stop || !waiting.empty(); });
      if (waiting.empty()) return;
      Entry e = std::move(waiting.front());
      waiting.pop_front();
      active.push_back(e.save.target);
      held.unlock();
      int16_t code = 0;
      if (e.make) {
        if (!e.make(e.contents)) code = -1;
        e.make = nullptr;
      }
      if (code == 0) code = PutInPlace(e, scanned);
      const std::string folder(e.save.target, size_t(FolderLength(e.save)));
      held.lock();
      active.erase(std::find(active.begin(), active.end(), e.save.target));
      if (code != 0 && firstError == 0) firstError = code;
      if (code == 0 && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
      done.notify_all();
    }
  }
};

SafeSaveBatch::SafeSaveBatch() : work(new Work) {}

SafeSaveBatch::~SafeSaveBatch() { Commit_SafeSaveBatch(*this); }

namespace {
bool Hand(const SafeSave& save, std::vector<uint8_t>&& contents, std::function<bool(std::vector<uint8_t>&)>&& make,
          SafeSaveBatch::Work& w);
}  // namespace

bool Defer_SafeSave(const SafeSave& save, std::vector<uint8_t>&& contents, SafeSaveBatch& batch) {
  if (save.target[0] == '\0') return Fail(-1);
  return Hand(save, std::move(contents), nullptr, *batch.work);
}

bool DeferMade_SafeSave(const SafeSave& save, std::function<bool(std::vector<uint8_t>&)> make,
                        SafeSaveBatch& batch) {
  if (save.target[0] == '\0' || !make) return Fail(-1);
  return Hand(save, {}, std::move(make), *batch.work);
}

namespace {
bool Hand(const SafeSave& save, std::vector<uint8_t>&& contents, std::function<bool(std::vector<uint8_t>&)>&& make,
          SafeSaveBatch::Work& w) {
  {
    std::unique_lock<std::mutex> held(w.lock);
    if (w.threads.empty()) {
      w.stop = false;
      for (int i = 0; i < SafeSaveBatch::Work::kThreads; ++i) w.threads.emplace_back([&w] { w.Run(); });
    }
    // A second file of the same name waits until the first is in place,
    // so that the later one is what stays.
    w.done.wait(held, [&] {
      return w.waiting.size() < SafeSaveBatch::Work::kMostWaiting && !w.Pending(save.target);
    });
    w.waiting.push_back(SafeSaveBatch::Work::Entry{save, std::move(contents), std::move(make)});
    w.waiting.back().save.temp[0] = '\0';
  }
  w.handed.notify_one();
  Result_IOBase = 0;
  return true;
}
}  // namespace

bool Commit_SafeSaveBatch(SafeSaveBatch& batch) {
  SafeSaveBatch::Work& w = *batch.work;
  std::vector<std::string> folders;
  int16_t code = 0;
  {
    std::unique_lock<std::mutex> held(w.lock);
    w.stop = true;
    w.handed.notify_all();
    w.done.wait(held, [&] { return w.waiting.empty() && w.active.empty(); });
    folders.swap(w.folders);
    code = w.firstError;
    w.firstError = 0;
  }
  for (std::thread& t : w.threads) t.join();
  w.threads.clear();
  for (const std::string& folder : folders) SyncFolder(folder.c_str());
  Result_IOBase = code;
  return code == 0;
}
