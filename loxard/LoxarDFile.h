// The byte channel to a LoxarD unit's data file: opened exclusively and
// without caching, one positioned read or write per access, each either
// complete or reported by a status code. It knows nothing of what the
// addresses mean.
#pragma once
#include <cstdint>

class LoxarDFile {
 public:
  LoxarDFile();
  ~LoxarDFile();
  LoxarDFile(const LoxarDFile&) = delete;
  LoxarDFile& operator=(const LoxarDFile&) = delete;

  // 0; 5 the file cannot be opened; 6 another channel holds its lock.
  int32_t Open(const char* path);
  void Close();
  // True when the path equals the stored (possibly cut) path byte for byte.
  bool IsFileName(const char* path) const;
  bool IsOpen() const { return fd >= 0; }
  // 0; 18 the access failed; 19 (read) or 20 (write) it was not completed.
  int32_t Read(int32_t address, int32_t size, void* data);
  int32_t Write(int32_t address, int32_t size, const void* data);

  // The path, cut to 255 characters and always terminated.
  char name[256];
  // The descriptor, -1 while closed (0 is a valid descriptor).
  int fd;
};
