/*
 * Opens a unit's data file read-write under an exclusive non-blocking lock with caching dropped,
 * then serves positioned reads and writes, each mapped to a status code. A write only counts as
 * done once it has been flushed.
 */
#include "loxard/LoxarDFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "loxard/LoxarDTypes.h"
#include "platform/PFileSeam.h"

LoxarDFile::LoxarDFile() : fd(-1) { name[0] = 0; }

LoxarDFile::~LoxarDFile() { Close(); }

int32_t LoxarDFile::Open(const char* path) {
  LOXARD_REQUIRE(path != nullptr);
  LOXARD_REQUIRE(path[0] != 0);
  // Reopening first closes, and so unlocks, any file this channel already held.
  Close();
  std::strncpy(name, path, sizeof name);
  name[sizeof name - 1] = 0;
  int f = ::open(name, O_RDWR | O_CLOEXEC);
  if (f < 0) return LoxarDStatus_DeviceCannotOpen;
  // The lock is non-blocking, so a file locked by another channel fails at once with 6 instead of
  // waiting.
  if (flock(f, LOCK_EX | LOCK_NB) != 0) {
    ::close(f);
    return LoxarDStatus_DeviceInUse;
  }
  // Every block must come from the unit, never from the page cache, and a
  // read must fetch exactly its own range: drop the cache and switch
  // read-ahead off.
  if (posix_fadvise(f, 0, 0, POSIX_FADV_DONTNEED) != 0 || posix_fadvise(f, 0, 0, POSIX_FADV_RANDOM) != 0) {
    ::close(f);
    return LoxarDStatus_DeviceCannotOpen;
  }
  fd = f;
  return LoxarDStatus_NoError;
}

void LoxarDFile::Close() {
  if (fd >= 0) ::close(fd);  // closing releases the lock
  fd = -1;
}

bool LoxarDFile::IsFileName(const char* path) const {
  LOXARD_REQUIRE(path != nullptr);
  LOXARD_REQUIRE(path[0] != 0);
  return std::strcmp(name, path) == 0;
}

int32_t LoxarDFile::Read(int32_t address, int32_t size, void* data) {
  LOXARD_REQUIRE(address >= 0);
  LOXARD_REQUIRE(size > 0);
  LOXARD_REQUIRE(data != nullptr);
  if (fd < 0) return LoxarDStatus_FileIO;
  ssize_t n = PRead_PFileSeam(fd, data, static_cast<size_t>(size), static_cast<off_t>(address));
  if (n < 0) return LoxarDStatus_FileIO;
  // A short read has a status of its own: asking for 512 bytes and getting 300 gives 19, not 18.
  if (n < size) return LoxarDStatus_ReadIncomplete;
  return LoxarDStatus_NoError;
}

int32_t LoxarDFile::Write(int32_t address, int32_t size, const void* data) {
  LOXARD_REQUIRE(address >= 0);
  LOXARD_REQUIRE(size > 0);
  LOXARD_REQUIRE(data != nullptr);
  if (fd < 0) return LoxarDStatus_FileIO;
  ssize_t n = PWrite_PFileSeam(fd, data, static_cast<size_t>(size), static_cast<off_t>(address));
  if (n < 0) return LoxarDStatus_FileIO;
  if (n < size) return LoxarDStatus_WriteIncomplete;
  // A write counts only once flushed to the unit. A failed flush gives 18 even though every byte
  // was written.
  if (FSync_PFileSeam(fd) != 0) return LoxarDStatus_FileIO;
  return LoxarDStatus_NoError;
}
