// Positioned file I/O with a seam for simulated devices.
//
// Some devices are reached through a file: every command is a positioned
// write to it, every answer a positioned read from it. Their drivers do that
// I/O through these procedures instead of calling pread/pwrite/fsync
// directly. For an ordinary file the procedures are exactly those system
// calls. A simulated device attaches a handler to its file (by device and
// inode, so any path or descriptor of the file reaches it); the handler then
// performs the access itself, so that it can act on the bytes right after a
// write and prepare the bytes right before a read, in the caller's own
// thread. Nothing runs behind the caller's back: a write followed by a read
// always sees the device's answer to that write.
//
// A handler may also fail an access (return -1 with errno set) or complete
// only part of it (a short count), which is how simulated faults appear.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>

struct FileSeamHandler_PFileSeam {
  // Each performs the access on the descriptor and returns what the system
  // call would: the byte count (maybe short), or -1 with errno set.
  std::function<ssize_t(int fd, void* buffer, size_t size, off_t offset)> read;
  std::function<ssize_t(int fd, const void* buffer, size_t size, off_t offset)> write;
  std::function<int(int fd)> sync;
};

// Attaches a handler to the file with this device and inode number and
// returns a token for Detach. It replaces a handler attached before: an
// inode number is given to a new file only once its old file is gone.
uint64_t Attach_PFileSeam(dev_t device, ino_t inode, std::shared_ptr<FileSeamHandler_PFileSeam> handler);
// Removes the handler; an access already inside it completes first.
void Detach_PFileSeam(uint64_t token);

ssize_t PRead_PFileSeam(int fd, void* buffer, size_t size, off_t offset);
ssize_t PWrite_PFileSeam(int fd, const void* buffer, size_t size, off_t offset);
int FSync_PFileSeam(int fd);
