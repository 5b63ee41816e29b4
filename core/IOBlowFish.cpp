#include "core/IOBlowFish.h"

#include <cstring>

#include "core/BlowFish.h"
#include "core/Buffer.h"
#include "core/IOBytes.h"

namespace {

constexpr char kKeyBufferName[] = "BlowFishBuffer";

// The one work buffer: each piece of a request is read, deciphered,
// merged, enciphered and written here.
alignas(8) uint8_t EncryptionBuffer_2[BufferSize_IOBlowFish];

// The layer reaches the file through a plain twin of the handle, so the
// byte-stream procedures do not come back here.
IOHandle PlainTwin(const IOHandle& handle) {
  IOHandle plain = handle;
  plain.key = nullptr;
  return plain;
}

// The code the last byte-stream procedure left, never 0 for a failure.
int16_t LastCode() { return Result_IOBase != 0 ? Result_IOBase : int16_t(-1); }

bool PositionAndLength(IOHandle& plain, int32_t& position, int32_t& length) {
  return GetPosition_IOBytes(plain, position) && GetLength_IOBytes(plain, length);
}

// One piece of a read: n bytes at the current position into dst.
int16_t ReadPiece(IOHandle& plain, const void* key, int32_t n, uint8_t* dst, int32_t& delivered) {
  delivered = 0;
  int32_t p = 0;
  int32_t length = 0;
  if (!PositionAndLength(plain, p, length)) return LastCode();
  int32_t off = p % 8;
  int32_t start = p - off;
  if (off > 0 && !SetPosition_IOBytes(plain, 0, start)) return LastCode();
  int32_t want = off + n;
  if (p + n < length) {
    want = (want + 7) & ~7;
    if (want > length - start) want = length - start;
  }
  int32_t got = want;
  int16_t code = Read_IOBytes(plain, got, EncryptionBuffer_2) ? 0 : LastCode();
  if (!Decipher_BlowFish(key, EncryptionBuffer_2, got)) {
    SetPosition_IOBytes(plain, 0, p);
    return -1;
  }
  int32_t d = got - off;
  if (d > n) d = n;
  if (d < 0) d = 0;
  std::memcpy(dst, EncryptionBuffer_2 + off, static_cast<size_t>(d));
  delivered = d;
  if (!SetPosition_IOBytes(plain, 0, p + d) && code == 0) code = LastCode();
  return code;
}

// The block at `at` as plain bytes: deciphered when it lies wholly inside
// the file, else the `stored` bytes from `at` as they are. got is the
// number of bytes put into block.
int16_t ReadBack(IOHandle& plain, const void* key, int32_t at, int32_t length, int32_t stored, uint8_t* block,
                 int32_t& got) {
  got = 0;
  if (!SetPosition_IOBytes(plain, 0, at)) return LastCode();
  bool whole = at + 8 <= length;
  int32_t n = whole ? 8 : stored;
  if (!Read_IOBytes(plain, n, block)) return LastCode();
  if (whole && !Decipher_BlowFish(key, block, 8)) return -1;
  got = n;
  return 0;
}

// One piece of a write: n bytes from src at the current position.
int16_t WritePiece(IOHandle& plain, const void* key, int32_t n, const uint8_t* src, int32_t& written) {
  written = 0;
  int32_t p = 0;
  int32_t length = 0;
  if (!PositionAndLength(plain, p, length)) return LastCode();
  int32_t off = p % 8;
  int32_t start = p - off;
  uint8_t* buffer = EncryptionBuffer_2;
  int32_t got = 0;
  int16_t code;
  // The bytes of the first block in front of the new data.
  if (off > 0 && (code = ReadBack(plain, key, start, length, off, buffer, got)) != 0) return code;
  std::memcpy(buffer + off, src, static_cast<size_t>(n));
  int32_t total = off + n;
  int32_t tail = total % 8;
  int32_t size = total;
  // The bytes of the last block behind the new data.
  bool behind = p + n < length && tail > 0;
  if (behind) {
    int32_t at = p + n - tail;
    uint8_t block[8];
    if ((code = ReadBack(plain, key, at, length, length - at, block, got)) != 0) return code;
    if (got > tail) {
      std::memcpy(buffer + total, block + tail, static_cast<size_t>(got - tail));
      size = total - tail + got;
    }
  }
  if (!Encipher_BlowFish(key, buffer, size)) return -1;
  if (!SetPosition_IOBytes(plain, 0, start)) return LastCode();
  int32_t w = size;
  if (!Write_IOBytes(plain, w, buffer)) {
    code = LastCode();
    w -= off;
    written = w < 0 ? 0 : w > n ? n : w;
    return code;
  }
  written = n;
  if (behind && !SetPosition_IOBytes(plain, 0, p + n)) return LastCode();
  return 0;
}

}  // namespace

void InitModule_IOBlowFish() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  InitModule_BlowFish();
  InitModule_Buffer();
  InitModule_IOBase();
}

int16_t Read_IOBlowFish(IOHandle& handle, int32_t& count, void* dst) {
  int32_t want = count;
  count = 0;
  if (!handle.isOpen) return -38;
  if (dst == nullptr) return -1;
  if (want < 0) return -50;
  IOHandle plain = PlainTwin(handle);
  uint8_t* out = static_cast<uint8_t*>(dst);
  while (want > 0) {
    int32_t n = want < ChunkSize_IOBlowFish ? want : ChunkSize_IOBlowFish;
    int32_t delivered = 0;
    int16_t code = ReadPiece(plain, handle.key, n, out, delivered);
    count += delivered;
    if (code != 0) return code;
    if (delivered == 0) return -39;
    out += delivered;
    want -= delivered;
  }
  return 0;
}

int16_t Write_IOBlowFish(IOHandle& handle, int32_t& count, const void* src) {
  int32_t left = count;
  count = 0;
  if (!handle.isOpen) return -38;
  if (src == nullptr) return -1;
  if (left < 0) return -50;
  IOHandle plain = PlainTwin(handle);
  const uint8_t* in = static_cast<const uint8_t*>(src);
  while (left > 0) {
    int32_t n = left < ChunkSize_IOBlowFish ? left : ChunkSize_IOBlowFish;
    int32_t written = 0;
    int16_t code = WritePiece(plain, handle.key, n, in, written);
    count += written;
    if (code != 0) return code;
    in += n;
    left -= n;
  }
  return 0;
}

bool CreateKey_IOBlowFish(const uint8_t* keyBytes, int32_t keyHigh, int32_t length, int32_t mode,
                          CipherKey& key) {
  InitModule_IOBlowFish();
  key = nullptr;
  BufferHandle buffer = Lookup_Buffer(kKeyBufferName);
  if (buffer == nullptr) buffer = Create_Buffer(kKeyBufferName, RecordHeap_Buffer);
  if (buffer == nullptr) return false;
  void* block = nullptr;
  Allocate_Buffer(buffer, GetKeySize_BlowFish(), block);
  if (block == nullptr) return false;
  if (!CreateKey_BlowFish(block, keyBytes, keyHigh, length, mode)) {
    // Nothing refers to a record that was never filled.
    Deallocate_Buffer(buffer, GetKeySize_BlowFish(), block);
    return false;
  }
  key = block;
  return true;
}

void DeleteKey_IOBlowFish(CipherKey& key) {
  if (key == nullptr) return;
  BufferHandle buffer = Lookup_Buffer(kKeyBufferName);
  if (buffer != nullptr) Deallocate_Buffer(buffer, GetKeySize_BlowFish(), key);
  key = nullptr;
}
