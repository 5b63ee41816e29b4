/*
 * Routes positioned reads, writes and syncs either to a handler attached to the descriptor's file
 * or to the plain system calls. Handlers live in a registry keyed by device and inode, guarded by
 * one mutex. Each access runs fstat on the descriptor, takes a shared pointer to the handler under
 * the lock, and calls it after the lock is released. Attach hands out increasing tokens, and
 * Detach removes by token.
 */
#include "platform/PFileSeam.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

// The token lets Detach find its entry; a later Attach to the same file overwrites the entry, so
// the older token then matches nothing.
struct Entry {
  uint64_t token;
  std::shared_ptr<FileSeamHandler_PFileSeam> handler;
};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::pair<dev_t, ino_t>, Entry>& Registry() {
  static std::map<std::pair<dev_t, ino_t>, Entry> r;
  return r;
}
// Changed only under the registry mutex; it starts at 1, so no token is 0.
uint64_t nextToken = 1;

// The handler of the descriptor's file, if any. The shared pointer keeps the
// handler alive for the access even when it is detached meanwhile.
std::shared_ptr<FileSeamHandler_PFileSeam> Find(int fd) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // With nothing attached, an access costs only the lock, not an fstat.
  if (Registry().empty()) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) return nullptr;
  auto it = Registry().find({st.st_dev, st.st_ino});
  return it == Registry().end() ? nullptr : it->second.handler;
}

}  // namespace

uint64_t Attach_PFileSeam(dev_t device, ino_t inode, std::shared_ptr<FileSeamHandler_PFileSeam> handler) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto key = std::make_pair(device, inode);
  uint64_t token = nextToken++;
  Registry()[key] = Entry{token, std::move(handler)};
  return token;
}

void Detach_PFileSeam(uint64_t token) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  for (auto it = Registry().begin(); it != Registry().end(); ++it) {
    // A linear search; a token whose entry was replaced or already removed finds nothing, and the
    // call does nothing.
    if (it->second.token == token) {
      Registry().erase(it);
      return;
    }
  }
}

ssize_t PRead_PFileSeam(int fd, void* buffer, size_t size, off_t offset) {
  auto h = Find(fd);
  // A handler without a read function leaves reads to the system call, so a handler may take over
  // only some of the accesses.
  if (h && h->read) return h->read(fd, buffer, size, offset);
  return pread(fd, buffer, size, offset);
}

ssize_t PWrite_PFileSeam(int fd, const void* buffer, size_t size, off_t offset) {
  auto h = Find(fd);
  if (h && h->write) return h->write(fd, buffer, size, offset);
  return pwrite(fd, buffer, size, offset);
}

int FSync_PFileSeam(int fd) {
  auto h = Find(fd);
  if (h && h->sync) return h->sync(fd);
  return fsync(fd);
}
