/*
 * Writes a buffer out as one whole file. Text_Store has TextToBlock_Store lay every line of a
 * text-line buffer, each followed by the line-end characters, into the block of a temporary
 * one-block buffer, saves that block in one write and deletes the temporary buffer. Block_Store
 * saves the block of an existing one-block buffer directly. Failures of the file layer come back
 * as its error code, and every other failure as -1.
 */
#include "core/Store.h"

#include <cstring>

#include "core/BufferText.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"

namespace {

bool initialized = false;

// The file layer's last error, or -1 when it reports none, so a failed save never yields 0, which
// callers take as success.
int32_t FileCode() {
  int32_t code = GetError_IOFiles();
  return code != 0 ? code : -1;
}

}  // namespace

void InitModule_Store() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_IOFiles();
  InitModule_Strings();
}

bool TextToBlock_Store(BufferHandle buffer, int32_t firstLine, BufferHandle& tempBuffer,
                       void*& block, int32_t& size) {
  tempBuffer = nullptr;
  block = nullptr;
  size = 0;
  if (!buffer || GetOrganization_Buffer(buffer) != TextLines_Buffer) return false;
  char end[4];
  int32_t e = 0;
  LineEndMode_To_LineEndChars_IOBase(end, e);
  const int32_t lines = RecordCount_BufferText(buffer);
  if (firstLine < 1) firstLine = 1;
  // Summed in 64 bits before the range check: for example, 3 lines of 10 characters with a
  // two-character line end give 36 bytes.
  int64_t total = 0;
  for (int32_t l = firstLine; l <= lines; ++l) total += RecordLength_BufferText(buffer, l) + e;
  if (total > INT32_MAX) return false;
  BufferHandle temp = Create_Buffer("Store.tmp", OneBlock_Buffer);
  if (!temp) return false;
  void* mem = nullptr;
  AllocateBlock_Buffer(temp, static_cast<int32_t>(total), mem);
  if (!mem) {
    Delete_Buffer(temp);
    return false;
  }
  char* p = static_cast<char*>(mem);
  for (int32_t l = firstLine; l <= lines; ++l) {
    const int32_t n = RecordLength_BufferText(buffer, l);
    // Room for the NUL that Get_BufferText adds when there is space; the
    // line end follows and overwrites it.
    if (n > 0) Get_BufferText(buffer, l, StrOut(p, n - 1));
    p += n;
    std::memcpy(p, end, static_cast<size_t>(e));
    p += e;
  }
  tempBuffer = temp;
  block = mem;
  size = static_cast<int32_t>(total);
  return true;
}

int32_t Text_Store(BufferHandle buffer, StrIn name, CipherKey key) {
  BufferHandle temp;
  void* block;
  int32_t size;
  if (!TextToBlock_Store(buffer, 1, temp, block, size)) return -1;
  int32_t count = size;
  const bool ok = SaveFile_IOBytes(name, key, count, block);
  const int32_t code = ok ? 0 : FileCode();
  Delete_Buffer(temp);
  if (ok) SetModified_BufferText(buffer, false);
  return code;
}

int32_t Block_Store(BufferHandle buffer, StrIn name, CipherKey key) {
  if (!buffer || GetOrganization_Buffer(buffer) != OneBlock_Buffer) return -1;
  BufferOrganization kind;
  void* header = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(buffer, kind, header, size);
  if (!header && size > 0) return -1;
  // Any file of that name is deleted before the save.
  Delete_IOFiles(name);
  int32_t count = size;
  return SaveFile_IOBytes(name, key, count, header) ? 0 : FileCode();
}
