#include "core/Load.h"

#include "core/BufferText.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"

namespace {

bool initialized = false;

int32_t FileCode() {
  int32_t code = GetError_IOFiles();
  return code != 0 ? code : -1;
}

bool HasBlock(BufferHandle b) {
  BufferOrganization kind;
  void* header = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(b, kind, header, size);
  int32_t segBytes, segCount, freeBytes, freeCount;
  GetSize_Buffer(b, segBytes, segCount, freeBytes, freeCount);
  return header != nullptr || segCount > 0;
}

// Reads the whole file into the buffer's block; length receives the file's
// length.
int32_t ReadWhole(StrIn name, CipherKey key, BufferHandle buffer, int32_t& length) {
  length = 0;
  if (!buffer || GetOrganization_Buffer(buffer) != OneBlock_Buffer || HasBlock(buffer)) return -1;
  IOHandle file;
  if (!Open_IOBytes(name, key, IORead, file)) return FileCode();
  int32_t n = 0;
  if (!GetLength_IOBytes(file, n)) {
    int32_t code = FileCode();
    Close_IOBytes(file);
    return code;
  }
  if (n > 0) {
    void* block = nullptr;
    AllocateBlock_Buffer(buffer, n, block);
    if (!block) {
      Close_IOBytes(file);
      return -1;
    }
    int32_t count = n;
    if (!Read_IOBytes(file, count, block) || count != n) {
      int32_t code = FileCode();
      Close_IOBytes(file);
      return code;
    }
  }
  if (!Close_IOBytes(file)) return FileCode();
  length = n;
  return 0;
}

// True when the next byte at or after from that is not NUL ends a line: a
// line that fits the cut length exactly is then closed by its own line end
// and is not followed by an empty line.
bool LineEndFollows(const char* text, int32_t from, int32_t n) {
  while (from < n && text[from] == 0) ++from;
  return from < n && (text[from] == '\r' || text[from] == '\n');
}

}  // namespace

void InitModule_Load() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_IOFiles();
}

int32_t Block_Load(StrIn name, CipherKey key, BufferHandle buffer) {
  int32_t length;
  return ReadWhole(name, key, buffer, length);
}

int32_t Text_Load(StrIn name, CipherKey key, BufferHandle buffer, int32_t maxLineLength,
                  bool breakAtBlanks) {
  if (!buffer || GetOrganization_Buffer(buffer) != TextLines_Buffer ||
      RecordCount_BufferText(buffer) != 0)
    return -1;
  BufferHandle temp = Create_Buffer("Load.tmp", OneBlock_Buffer);
  if (!temp) return -1;
  int32_t length = 0;
  int32_t code = ReadWhole(name, key, temp, length);
  if (code == 0 && length > 0) {
    BufferOrganization kind;
    void* block = nullptr;
    int32_t size = 0;
    GetHeader_Buffer(temp, kind, block, size);
    BlockToText_Load(block, length, buffer, maxLineLength, breakAtBlanks);
    Delete_Buffer(temp);
    SetModified_BufferText(buffer, false);
    return 0;
  }
  Delete_Buffer(temp);
  return code;
}

bool BlockToText_Load(const void* block, int32_t n, BufferHandle buffer, int32_t maxLineLength,
                      bool breakAtBlanks) {
  if (!block || !buffer || GetOrganization_Buffer(buffer) != TextLines_Buffer) return false;
  const char* text = static_cast<const char*>(block);
  const int32_t cut = breakAtBlanks ? maxLineLength / 2 - 1 : maxLineLength - 1;
  int32_t start = 0;  // where the current line starts
  int32_t len = 0;    // its characters so far, NUL bytes not counted
  int32_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      AppendChars_BufferText(buffer, text + start, i - start - 1, i - start);
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      start = i + 1;
      len = 0;
    } else if (c != 0) {
      ++len;
    }
    if (len == cut && !LineEndFollows(text, i + 1, n)) {
      int32_t end = i + 1;
      if (breakAtBlanks) {
        // Back from position len - 1 to position 2 for a blank or a
        // backslash; the line is cut after the first one found.
        int32_t pos = len;
        for (int32_t k = i; k >= start; --k) {
          if (text[k] == 0) continue;
          --pos;
          if (pos < 2) break;
          if (text[k] == ' ' || text[k] == '\\') {
            end = k + 1;
            len = pos + 1;
            break;
          }
        }
      }
      AppendChars_BufferText(buffer, text + start, end - start - 1, end - start);
      start = end;
      len = 0;
      i = end;
      continue;
    }
    ++i;
  }
  if (len > 0) AppendChars_BufferText(buffer, text + start, n - start - 1, n - start);
  return true;
}
