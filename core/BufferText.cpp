/*
 * Keeps the lines of a text-line buffer as a vector of char pointers in the buffer's header block,
 * each non-empty line in its own NUL-terminated block allocated from the same buffer. SetupHeader
 * creates that header on the first Insert, AppendChars or SetMaxRecords; the reading calls use
 * HeaderOf, so until then they give 0 or an empty text. Buffer memory never moves, so Regrow
 * enlarges the slot vector by allocating a new one, copying the slots and releasing the old one.
 * When a line is released, its size is found again as strlen + 1, which holds only because NewText
 * stores no NUL bytes inside a line.
 */
#include "core/BufferText.h"

#include <cstring>

namespace {

bool initialized = false;

// Bytes per slot; every vector size passed to Allocate_Buffer and Deallocate_Buffer is capacity *
// kSlot.
constexpr int32_t kSlot = static_cast<int32_t>(sizeof(char*));
constexpr int32_t kGrowth = 256;

TextLineHeader* HeaderOf(BufferHandle b) {
  if (!b || GetOrganization_Buffer(b) != TextLines_Buffer) return nullptr;
  BufferOrganization kind;
  void* header = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(b, kind, header, size);
  return static_cast<TextLineHeader*>(header);
}

bool IsTextBuffer(BufferHandle b) { return b && GetOrganization_Buffer(b) == TextLines_Buffer; }

// SetupHeader_13: the header is made by the first operation that needs it.
TextLineHeader* SetupHeader(BufferHandle b) {
  // A buffer of another organisation gets no header, so every caller then fails or does nothing.
  if (!IsTextBuffer(b)) return nullptr;
  if (TextLineHeader* h = HeaderOf(b)) return h;
  void* mem = nullptr;
  Allocate_Buffer(b, sizeof(TextLineHeader), mem);
  if (!mem) return nullptr;
  auto* h = static_cast<TextLineHeader*>(mem);
  h->lines = nullptr;
  h->capacity = 0;
  h->used = 0;
  h->maximum = MaxLines_BufferText;
  h->modified = false;
  SetHeader_Buffer(b, h, sizeof(TextLineHeader));
  return h;
}

int32_t TextLength(const char* t) { return t ? static_cast<int32_t>(std::strlen(t)) : 0; }

void ReleaseText(BufferHandle b, char*& text) {
  if (!text) return;
  void* block = text;
  // The block was allocated as kept + 1 bytes by NewText, and strlen finds exactly kept, because
  // the stored line has no NUL inside it.
  Deallocate_Buffer(b, TextLength(text) + 1, block);
  text = nullptr;
}

// A vector of the given capacity with the old slots copied around a gap of
// `gap` NIL slots at index `at`; the old vector is released.
bool Regrow(BufferHandle b, TextLineHeader* h, int64_t capacity, int32_t at, int32_t gap) {
  // Rejects vectors whose byte size does not fit the int32_t size that Allocate_Buffer takes;
  // nothing changes, and the caller returns false or does nothing.
  if (capacity * kSlot > INT32_MAX) return false;
  void* mem = nullptr;
  Allocate_Buffer(b, static_cast<int32_t>(capacity * kSlot), mem);
  if (!mem) return false;
  auto* v = static_cast<char**>(mem);
  // Slots before the gap keep their index, and slots at or after it move up by gap; AppendChars
  // passes at == used and gap 0, so it gets a plain copy.
  if (at > 0) std::memcpy(v, h->lines, static_cast<size_t>(at) * sizeof(char*));
  for (int32_t i = 0; i < gap; ++i) v[at + i] = nullptr;
  if (h->used > at)
    std::memcpy(v + at + gap, h->lines + at, static_cast<size_t>(h->used - at) * sizeof(char*));
  if (h->lines) {
    void* old = h->lines;
    // The old vector's size must be given again, because blocks carry no header.
    Deallocate_Buffer(b, h->capacity * kSlot, old);
  }
  h->lines = v;
  h->capacity = static_cast<int32_t>(capacity);
  h->modified = true;
  return true;
}

// A new block with the characters, NUL bytes left out, and a final NUL.
// `empty` is TRUE (and the result NIL) when no character remains.
char* NewText(BufferHandle b, const char* chars, int32_t n, bool& failed) {
  failed = false;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (chars[i]) ++kept;
  // An empty line is stored as a NIL slot with no block; failed stays false, so callers can tell
  // this from an allocation failure.
  if (kept == 0) return nullptr;
  void* mem = nullptr;
  Allocate_Buffer(b, kept + 1, mem);
  if (!mem) {
    failed = true;
    return nullptr;
  }
  char* t = static_cast<char*>(mem);
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i)
    if (chars[i]) t[k++] = chars[i];
  t[k] = 0;
  return t;
}

}  // namespace

void InitModule_BufferText() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_Strings();
}

int32_t RecordCount_BufferText(BufferHandle buffer) {
  TextLineHeader* h = HeaderOf(buffer);
  return h ? h->used : 0;
}

bool Insert_BufferText(BufferHandle buffer, int32_t line, int32_t count) {
  // A line before 1 is refused; a count of 0 or less succeeds without creating the header.
  if (!IsTextBuffer(buffer) || line < 1) return false;
  if (count <= 0) return true;
  TextLineHeader* h = SetupHeader(buffer);
  if (!h) return false;
  // Line used + 1 appends; anything past it is refused.
  if (line > h->used + 1) return false;
  if (static_cast<int64_t>(h->used) + count > h->maximum) {
    if (line <= count + 1) return false;
    Remove_BufferText(buffer, 1, count);
    line -= count;
  }
  const int32_t at = line - 1;
  if (static_cast<int64_t>(h->used) + count > h->capacity) {
    // Capacity grows by count rounded up to a multiple of 256. For example, capacity 256 with
    // count 300 gives 256 + 512 = 768.
    int64_t grown = h->capacity + (static_cast<int64_t>(count) + kGrowth - 1) / kGrowth * kGrowth;
    // Regrow leaves the count NIL slots at the insert point, so both paths end with the same
    // layout before used is raised.
    if (!Regrow(buffer, h, grown, at, count)) return false;
  } else {
    std::memmove(h->lines + at + count, h->lines + at,
                 static_cast<size_t>(h->used - at) * sizeof(char*));
    for (int32_t i = 0; i < count; ++i) h->lines[at + i] = nullptr;
  }
  h->used += count;
  return true;
}

void Remove_BufferText(BufferHandle buffer, int32_t line, int32_t count) {
  TextLineHeader* h = HeaderOf(buffer);
  if (!h || line < 1 || count < 1 || line > h->used + 1) return;
  if (static_cast<int64_t>(line) + count - 1 > h->used) count = h->used - line + 1;
  if (count <= 0) return;
  const int32_t at = line - 1;
  // The line blocks are released before their slots are overwritten by the move.
  for (int32_t i = 0; i < count; ++i) ReleaseText(buffer, h->lines[at + i]);
  std::memmove(h->lines + at, h->lines + at + count,
               static_cast<size_t>(h->used - at - count) * sizeof(char*));
  h->used -= count;
  h->modified = true;
}

void Get_BufferText(BufferHandle buffer, int32_t line, StrOut text) {
  if (text.high < 0) return;
  // The result is empty before any check, so a missing line or a NIL slot gives an empty text.
  text.s[0] = 0;
  TextLineHeader* h = HeaderOf(buffer);
  if (!h || line < 1 || line > h->used || !h->lines[line - 1]) return;
  const char* t = h->lines[line - 1];
  int32_t i = 0;
  while (i <= text.high && t[i]) {
    text.s[i] = t[i];
    ++i;
  }
  // The text is terminated only when room is left; a line filling all high + 1 characters is
  // returned without a NUL.
  if (i <= text.high) text.s[i] = 0;
}

int32_t RecordLength_BufferText(BufferHandle buffer, int32_t line) {
  TextLineHeader* h = HeaderOf(buffer);
  if (!h || line < 1 || line > h->used) return 0;
  return TextLength(h->lines[line - 1]);
}

bool Replace_BufferText(BufferHandle buffer, int32_t line, StrIn text) {
  TextLineHeader* h = HeaderOf(buffer);
  if (!h || line < 1 || line > h->used) return false;
  bool failed;
  // The new text is built before the old one is released, so a failed allocation leaves the line
  // as it was.
  char* t = NewText(buffer, text.s, Length_Strings(text), failed);
  if (failed) return false;
  ReleaseText(buffer, h->lines[line - 1]);
  h->lines[line - 1] = t;
  h->modified = true;
  return true;
}

void AppendChars_BufferText(BufferHandle buffer, const char* chars, int32_t high, int32_t n) {
  TextLineHeader* h = SetupHeader(buffer);
  if (!h) return;
  // When the buffer is at its maximum, the oldest line drops out to make room.
  if (h->used >= h->maximum) Remove_BufferText(buffer, 1, 1);
  if (h->used >= h->capacity && !Regrow(buffer, h, static_cast<int64_t>(h->capacity) + kGrowth, h->used, 0))
    return;
  // Never more than the high + 1 characters the array holds are read; a NIL array appends an empty
  // line.
  if (!chars || n > high + 1) n = chars ? high + 1 : 0;
  bool failed;
  char* t = NewText(buffer, chars, n, failed);
  if (failed) return;
  // A NIL from NewText (no characters left) becomes an empty line.
  h->lines[h->used++] = t;
}

void Append_BufferText(BufferHandle buffer, StrIn text) {
  AppendChars_BufferText(buffer, text.s, text.high, Length_Strings(text));
}

void SetMaxRecords_BufferText(BufferHandle buffer, int32_t maximum) {
  // Values below 2 or above MaxLines_BufferText mean the largest maximum.
  if (maximum < 2 || maximum > MaxLines_BufferText) maximum = MaxLines_BufferText;
  TextLineHeader* h = SetupHeader(buffer);
  if (!h) return;
  // Lowering the maximum below the current count drops the oldest lines at once.
  if (h->used > maximum) Remove_BufferText(buffer, 1, h->used - maximum);
  h->maximum = maximum;
}

int32_t GetMaxRecords_BufferText(BufferHandle buffer) {
  TextLineHeader* h = HeaderOf(buffer);
  return h ? h->maximum : 0;
}

void SetModified_BufferText(BufferHandle buffer, bool modified) {
  if (TextLineHeader* h = HeaderOf(buffer)) h->modified = modified;
}

bool GetModified_BufferText(BufferHandle buffer) {
  TextLineHeader* h = HeaderOf(buffer);
  return h && h->modified;
}
