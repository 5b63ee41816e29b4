#include "core/IOBytes.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/IOBlowFish.h"
#include "core/SafeSave.h"

namespace {

// Reads until count bytes are there, the file ends or an error comes.
// Returns the bytes read; err is 0 or the errno of the failing read.
int32_t ReadAll(int fd, uint8_t* dst, int32_t count, int& err) {
  err = 0;
  int32_t got = 0;
  while (got < count) {
    ssize_t r = read(fd, dst + got, static_cast<size_t>(count - got));
    if (r > 0) {
      got += static_cast<int32_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  return got;
}

// Writes all pieces; returns the bytes written, err as above.
int32_t WriteAll(int fd, struct iovec* v, int pieces, int& err) {
  err = 0;
  int32_t done = 0;
  while (pieces > 0) {
    ssize_t w = writev(fd, v, pieces);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (w == 0) {
      err = ENOSPC;
      break;
    }
    done += static_cast<int32_t>(w);
    size_t left = static_cast<size_t>(w);
    while (pieces > 0 && left >= v->iov_len) {
      left -= v->iov_len;
      ++v;
      --pieces;
    }
    if (pieces > 0) {
      v->iov_base = static_cast<uint8_t*>(v->iov_base) + left;
      v->iov_len -= left;
    }
  }
  return done;
}

bool Fail(int16_t code) {
  Result_IOBase = code;
  return false;
}

}  // namespace

void InitModule_IOBytes() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  InitModule_IOBase();
  InitModule_IOBlowFish();
  InitModule_SafeSave();
}

bool Open_IOBytes(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& handle) {
  if (key == nullptr) return DoOpen_IOBase(name, nullptr, mode, handle);
  // The enciphered layer reads back the blocks it rewrites. A mode without
  // read and write stays as it is, so the open refuses it.
  if (mode & (IORead | IOWrite)) mode |= IORead;
  if (!DoOpen_IOBase(name, nullptr, mode, handle)) return false;
  handle.key = key;
  return true;
}

bool Close_IOBytes(IOHandle& handle) { return DoClose_IOBase(handle); }

bool Read_IOBytes(IOHandle& handle, int32_t& count, void* dst) {
  int32_t want = count;
  count = 0;
  if (!handle.isOpen) return Fail(-38);
  if (dst == nullptr) return Fail(-1);
  if (want < 0) return Fail(-50);
  if (handle.key != nullptr) {
    count = want;
    int16_t code = Read_IOBlowFish(handle, count, dst);
    if (code == 0 && count == 0) code = -39;
    Result_IOBase = code;
    return code == 0;
  }
  int err;
  count = ReadAll(handle.fileRef, static_cast<uint8_t*>(dst), want, err);
  if (err != 0) return Fail(OSErrorCode_IOBase(err));
  if (count == 0 || count < want) return Fail(-39);
  Result_IOBase = 0;
  return true;
}

bool Write_IOBytes(IOHandle& handle, int32_t& count, const void* src) {
  int32_t n = count;
  count = 0;
  if (!handle.isOpen) return Fail(-38);
  if (src == nullptr) return Fail(-1);
  if (n < 0) return Fail(-50);
  if (handle.key != nullptr) {
    count = n;
    Result_IOBase = Write_IOBlowFish(handle, count, src);
    return Result_IOBase == 0;
  }
  struct iovec v = {const_cast<void*>(src), static_cast<size_t>(n)};
  int err;
  count = n > 0 ? WriteAll(handle.fileRef, &v, 1, err) : 0;
  if (n > 0 && err != 0) return Fail(OSErrorCode_IOBase(err));
  Result_IOBase = 0;
  return true;
}

bool ReadLine_IOBytes(IOHandle& handle, int32_t& count, char* buffer) {
  int32_t size = count;
  int32_t n = size;
  if (!Read_IOBytes(handle, n, buffer)) {
    count = n;
    if (buffer == nullptr) return false;
    if (n == 0) {
      if (size > 0) buffer[0] = '\0';
      return false;
    }
    if (Result_IOBase != -39) {
      if (n < size) buffer[n] = '\0';
      return false;
    }
    Result_IOBase = 0;  // the file's last line, without a line end
  }
  int32_t len = n;
  for (int32_t i = 0; i < n; ++i) {
    char c = buffer[i];
    if (c == '\0' || c == '\n' || c == '\r') {
      len = i;
      // Give back what follows the line end; a CR LF pair is one line end.
      int32_t back = n - i - 1;
      if (c == '\r' && i + 1 < n && buffer[i + 1] == '\n') --back;
      if (back > 0 && !SetPosition_IOBytes(handle, 2, -back)) {
        count = 0;
        buffer[0] = '\0';
        return false;
      }
      break;
    }
  }
  if (len < size) buffer[len] = '\0';
  count = len;
  return true;
}

bool WriteLine_IOBytes(IOHandle& handle, int32_t& count, const char* text) {
  int32_t n = count > 0 ? count : 0;
  count = 0;
  if (!handle.isOpen) return Fail(-38);
  if (n > 0 && text == nullptr) return Fail(-1);
  char lineEnd[3];
  int32_t endCount = 0;
  LineEndMode_To_LineEndChars_IOBase(lineEnd, endCount);
  if (handle.key != nullptr) {
    int32_t done = n;
    if (n > 0 && !Write_IOBytes(handle, done, text)) {
      count = done;
      return false;
    }
    int32_t endDone = endCount;
    bool ok = Write_IOBytes(handle, endDone, lineEnd);
    count = done + endDone;
    return ok;
  }
  // Text and line end in one write: a line is never split by the writes
  // of another handle on the same file.
  struct iovec v[2] = {{const_cast<char*>(text), static_cast<size_t>(n)},
                       {lineEnd, static_cast<size_t>(endCount)}};
  int err;
  count = n > 0 ? WriteAll(handle.fileRef, v, 2, err) : WriteAll(handle.fileRef, v + 1, 1, err);
  if (err != 0) return Fail(OSErrorCode_IOBase(err));
  Result_IOBase = 0;
  return true;
}

bool SetPosition_IOBytes(IOHandle& handle, int32_t origin, int32_t offset) {
  if (!handle.isOpen) return Fail(-38);
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_END; break;
    case 2: whence = SEEK_CUR; break;
    default: return Fail(-40);
  }
  if (lseek(handle.fileRef, offset, whence) < 0) {
    return Fail(errno == EINVAL ? -40 : OSErrorCode_IOBase(errno));
  }
  Result_IOBase = 0;
  return true;
}

bool GetPosition_IOBytes(IOHandle& handle, int32_t& position) {
  position = 0;
  if (!handle.isOpen) return Fail(-38);
  off_t p = lseek(handle.fileRef, 0, SEEK_CUR);
  if (p < 0) return Fail(OSErrorCode_IOBase(errno));
  if (p > INT32_MAX) return Fail(-50);  // beyond what a position can say
  position = static_cast<int32_t>(p);
  Result_IOBase = 0;
  return true;
}

bool GetLength_IOBytes(IOHandle& handle, int32_t& length) {
  length = 0;
  if (!handle.isOpen) return Fail(-38);
  struct stat st;
  if (fstat(handle.fileRef, &st) != 0) return Fail(OSErrorCode_IOBase(errno));
  if (st.st_size > INT32_MAX) return Fail(-50);
  length = static_cast<int32_t>(st.st_size);
  Result_IOBase = 0;
  return true;
}

namespace {

bool Truncate(IOHandle& handle, int32_t length) {
  int r;
  do {
    r = ftruncate(handle.fileRef, length);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return Fail(OSErrorCode_IOBase(errno));
  Result_IOBase = 0;
  return true;
}

// An enciphered file keeps its layout when its length changes: a block cut
// short is stored again plain as the new final partial block, and the bytes
// added to a longer file are zeros written through the layer (which also
// enciphers the old final partial block once it becomes whole).
bool SetKeyedLength(IOHandle& handle, int32_t length) {
  int32_t position = 0;
  int32_t old = 0;
  if (!GetPosition_IOBytes(handle, position) || !GetLength_IOBytes(handle, old)) return false;
  bool ok = true;
  if (length < old) {
    int32_t rest = length % 8;
    int32_t cut = length - rest;
    uint8_t block[8];
    int32_t n = rest;
    if (rest > 0 && cut + 8 <= old) {
      ok = SetPosition_IOBytes(handle, 0, cut) && Read_IOBytes(handle, n, block) && Truncate(handle, length) &&
           SetPosition_IOBytes(handle, 0, cut) && Write_IOBytes(handle, n, block);
    } else {
      ok = Truncate(handle, length);
    }
  } else if (length > old) {
    static const uint8_t zeros[4096] = {};
    ok = SetPosition_IOBytes(handle, 0, old);
    for (int32_t left = length - old; ok && left > 0;) {
      int32_t n = left < int32_t(sizeof zeros) ? left : int32_t(sizeof zeros);
      ok = Write_IOBytes(handle, n, zeros);
      left -= n;
    }
  }
  if (!ok) {
    int16_t code = Result_IOBase;
    SetPosition_IOBytes(handle, 0, position);
    return Fail(code);
  }
  return SetPosition_IOBytes(handle, 0, position);
}

}  // namespace

bool SetLength_IOBytes(IOHandle& handle, int32_t length) {
  if (!handle.isOpen) return Fail(-38);
  if (length < 0) return Fail(-50);
  if (handle.key != nullptr) return SetKeyedLength(handle, length);
  return Truncate(handle, length);
}

bool LoadFile_IOBytes(StrIn name, CipherKey key, int32_t& count, void* buffer) {
  int32_t size = count;
  count = 0;
  IOHandle h;
  if (!Open_IOBytes(name, key, IORead, h)) return false;
  int32_t length = 0;
  if (!GetLength_IOBytes(h, length)) {
    int16_t code = Result_IOBase;
    Close_IOBytes(h);
    return Fail(code);
  }
  int32_t n = size < length ? size : length;
  if (n > 0 && !Read_IOBytes(h, n, buffer)) {
    int16_t code = Result_IOBase;
    count = n;
    Close_IOBytes(h);
    return Fail(code);
  }
  count = n > 0 ? n : 0;
  if (!Close_IOBytes(h)) return false;
  // A file longer than the buffer does not fit.
  if (count != length) return Fail(-41);
  return true;
}

bool SaveFile_IOBytes(StrIn name, CipherKey key, int32_t& count, const void* data) {
  int32_t n = count;
  count = 0;
  IOHandle h;
  SafeSave save;
  if (!Begin_SafeSave(name, key, IOWrite, h, save)) return false;
  if (n > 0) {
    count = n;
    if (!Write_IOBytes(h, count, data)) {
      Abort_SafeSave(h, save);
      return false;
    }
  }
  return Commit_SafeSave(h, save, false);
}
