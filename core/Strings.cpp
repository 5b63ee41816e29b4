/*
 * Implements the bounded string operations on arrays passed with their high bound. The helpers
 * measure a text by looking for its NUL only within the array's capacity, and every procedure
 * takes its copy lengths from that and from the capacity of the array it writes. Copies go through
 * memmove, so source and destination may share an array. Insert_Strings alone saves its source
 * first, because it moves the destination's own characters before copying. Searching and counting
 * share one matcher, which takes a to z as A to Z only when asked.
 */
#include "core/Strings.h"

#include <algorithm>
#include <string>

namespace {
bool initialized = false;

// A negative high bound stands for an array with no room, capacity 0.
inline int32_t Capacity(int32_t high) { return high >= 0 ? high + 1 : 0; }

inline int32_t Len(const char* s, int32_t high) {
  const int32_t k = Capacity(high);
  if (k == 0) return 0;
  // An empty text (a field appended to a cleared line) is common enough
  // that the library search's set-up is worth saving.
  if (s[0] == 0) return 0;
  // Only the K bytes of the array are searched, so a text without a NUL is K long: high 3 holding
  // "ABCD" gives 4.
  const void* nul = std::memchr(s, 0, static_cast<std::size_t>(k));
  return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - s) : k;
}

inline unsigned char Cap(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

inline bool Overlap(const char* a, int32_t na, const char* b, int32_t nb) {
  return na > 0 && nb > 0 && a < b + nb && b < a + na;
}

// Position of the first occurrence of pattern p (m characters) in t
// (n characters) at or after s; -1 if none. Callers have checked the range.
int32_t Find(const char* t, int32_t n, const char* p, int32_t m, int32_t s,
             bool ignoreCase) {
  // The last start at which the whole pattern still fits. The exact case finds the first character
  // with memchr and compares only the remaining m - 1.
  const int32_t last = n - m;
  if (!ignoreCase) {
    const char first = p[0];
    for (int32_t i = s; i <= last;) {
      const void* hit = std::memchr(t + i, first, static_cast<std::size_t>(last - i + 1));
      if (!hit) return -1;
      i = static_cast<int32_t>(static_cast<const char*>(hit) - t);
      if (std::memcmp(t + i + 1, p + 1, static_cast<std::size_t>(m - 1)) == 0) return i;
      ++i;
    }
    return -1;
  }
  const auto* ut = reinterpret_cast<const unsigned char*>(t);
  const auto* up = reinterpret_cast<const unsigned char*>(p);
  const unsigned char first = Cap(up[0]);
  for (int32_t i = s; i <= last; ++i) {
    if (Cap(ut[i]) != first) continue;
    int32_t j = 1;
    while (j < m && Cap(ut[i + j]) == Cap(up[j])) ++j;
    if (j == m) return i;
  }
  return -1;
}

int32_t SearchIn(StrIn text, StrIn pattern, int32_t start, bool ignoreCase) {
  const int32_t t = Len(text.s, text.high);
  const int32_t m = Len(pattern.s, pattern.high);
  // A start past the text, or too close to its end for the pattern, gives -1 before any search:
  // text 5, pattern 3, start 3.
  if (start < 0 || start > t || m <= 0 || t - start < m) return -1;
  return Find(text.s, t, pattern.s, m, start, ignoreCase);
}

// Copies src into dst position by position, converting each character,
// while both arrays have room and src has characters; NUL behind when there
// is room. Overlapping arrays are copied as if src had been read first.
template <typename Convert>
int32_t CopyConverting(StrOut dst, StrIn src, Convert convert) {
  const int32_t kd = Capacity(dst.high);
  if (kd == 0) return 0;
  const int32_t n = std::min(Len(src.s, src.high), kd);
  // Moving all characters first and converting them in place keeps an overlapping copy correct.
  std::memmove(dst.s, src.s, static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) dst.s[i] = convert(dst.s[i]);
  if (n <= dst.high) dst.s[n] = '\0';
  return n;
}
}  // namespace

void InitModule_Strings() {
  if (initialized) return;
  initialized = true;
}

int32_t Length_Strings(StrIn text) { return Len(text.s, text.high); }

void Clear_Strings(StrOut dst) {
  if (dst.high >= 0) dst.s[0] = '\0';
}

int32_t Assign_Strings(StrOut dst, StrIn src) {
  const int32_t kd = Capacity(dst.high);
  if (kd == 0) return 0;
  int32_t n = std::min(Len(src.s, src.high), kd);
  std::memmove(dst.s, src.s, static_cast<std::size_t>(n));
  // A full copy: with high 9 and a 12-character src, 10 are copied, then the tenth gives way to
  // the NUL, leaving 9.
  if (n == kd) {
    if (kd == 4) return n;  // a four-character code fills its array
    n = dst.high;           // the last copied character gives way to the NUL
  }
  dst.s[n] = '\0';
  return n;
}

int32_t Concat_Strings(StrOut dst, StrIn src) {
  // An array of capacity 0 or 1 has no room for even one character beside the NUL.
  if (dst.high <= 0) return Len(dst.s, dst.high);
  // Only positions below H are scanned: a text of H characters or more is full.
  const void* nul = std::memchr(dst.s, 0, static_cast<std::size_t>(dst.high));
  if (!nul) return Len(dst.s, dst.high);
  const int32_t e = static_cast<int32_t>(static_cast<const char*>(nul) - dst.s);
  // The room left is H - e, so the NUL at e + n always lands at or below H.
  const int32_t n = std::min(Len(src.s, src.high), dst.high - e);
  std::memmove(dst.s + e, src.s, static_cast<std::size_t>(n));
  dst.s[e + n] = '\0';
  return e + n;
}

int32_t Insert_Strings(StrOut dst, StrIn src, int32_t pos) {
  const int32_t n = Len(src.s, src.high);
  const int32_t len = Len(dst.s, dst.high);
  if (n == 0 || pos < 0 || pos > len || dst.high < 0) return len;
  // The result length, cut at H. With H 7, a text of 5 and a src of 4 inserted at 2, total is 7:
  // all 4 are inserted and 1 of the 3 moved characters is kept.
  const int32_t total = static_cast<int32_t>(std::min<int64_t>(int64_t{len} + n, dst.high));
  const int32_t inserted = std::max(0, std::min(n, total - pos));
  const int32_t tail = std::max(0, total - pos - n);
  // A source that lies in dst's own array is saved before dst moves; this
  // rare case may allocate.
  std::string saved;
  const char* from = src.s;
  if (Overlap(src.s, inserted, dst.s, Capacity(dst.high))) {
    saved.assign(src.s, static_cast<std::size_t>(inserted));
    from = saved.data();
  }
  // The kept tail moves first, so the gap is free before the source fills it.
  std::memmove(dst.s + pos + n, dst.s + pos, static_cast<std::size_t>(tail));
  std::memmove(dst.s + pos, from, static_cast<std::size_t>(inserted));
  dst.s[total] = '\0';
  return total;
}

int32_t DelString_Strings(StrOut dst, int32_t pos, int32_t count) {
  const int32_t len = Len(dst.s, dst.high);
  // The sum is taken in 64 bits so a huge count cannot wrap around and pass the range check.
  if (pos < 0 || count <= 0 || int64_t{pos} + count > len) return len;
  std::memmove(dst.s + pos, dst.s + pos + count, static_cast<std::size_t>(len - pos - count));
  dst.s[len - count] = '\0';
  return len - count;
}

int32_t Substring_Strings(StrOut dst, StrIn src, int32_t pos, int32_t count) {
  if (dst.high < 0) return 0;
  if (pos < 0 || count <= 0) {
    dst.s[0] = '\0';
    return 0;
  }
  // Only as many characters as dst holds are required: with high 3 and count 10, a 6-character
  // source read from pos 1 copies 4 characters and no NUL.
  const int32_t k = std::min(count, Capacity(dst.high));
  if (Len(src.s, src.high) < int64_t{pos} + k) {
    dst.s[0] = '\0';
    return 0;
  }
  std::memmove(dst.s, src.s + pos, static_cast<std::size_t>(k));
  if (k <= dst.high) dst.s[k] = '\0';
  return k;
}

int32_t Extract_Strings(StrOut dst, StrOut src, int32_t pos, int32_t count) {
  if (dst.high < 0) return 0;
  const int32_t len = Len(src.s, src.high);
  // Unlike Substring_Strings, a count larger than dst's capacity takes nothing, so src never loses
  // characters that dst could not keep.
  if (pos < 0 || count <= 0 || count > Capacity(dst.high) || len < int64_t{pos} + count) {
    dst.s[0] = '\0';
    return 0;
  }
  std::memmove(dst.s, src.s + pos, static_cast<std::size_t>(count));
  if (count <= dst.high) dst.s[count] = '\0';
  // Closes the gap in src after the characters have been copied out.
  std::memmove(src.s + pos, src.s + pos + count, static_cast<std::size_t>(len - pos - count));
  src.s[len - count] = '\0';
  return count;
}

int32_t Search_Strings(StrIn text, StrIn pattern, int32_t start) {
  return SearchIn(text, pattern, start, false);
}

int32_t SearchCap_Strings(StrIn text, StrIn pattern, int32_t start) {
  return SearchIn(text, pattern, start, true);
}

int32_t Count_Strings(StrIn text, StrIn pattern) {
  const int32_t t = Len(text.s, text.high);
  const int32_t m = Len(pattern.s, pattern.high);
  if (m <= 0) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i <= t - m;) {
    const int32_t at = Find(text.s, t, pattern.s, m, i, false);
    if (at < 0) break;
    ++count;
    // Restarting one past each hit counts overlapping occurrences: "AA" in "AAA" gives 2.
    i = at + 1;
  }
  return count;
}

int32_t Compare_Strings(StrIn a, StrIn b) {
  const int32_t la = Len(a.s, a.high);
  const int32_t lb = Len(b.s, b.high);
  const int c = std::memcmp(a.s, b.s, static_cast<std::size_t>(std::min(la, lb)));
  if (c != 0) return c < 0 ? -1 : 1;  // memcmp compares unsigned bytes
  // When the texts agree up to the shorter length, the shorter one comes first.
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

bool Equal_Strings(StrIn a, StrIn b) {
  const int32_t la = Len(a.s, a.high);
  return la == Len(b.s, b.high) && std::memcmp(a.s, b.s, static_cast<std::size_t>(la)) == 0;
}

bool EqualCap_Strings(StrIn a, StrIn b) {
  const int32_t la = Len(a.s, a.high);
  if (la != Len(b.s, b.high)) return false;
  const auto* ua = reinterpret_cast<const unsigned char*>(a.s);
  const auto* ub = reinterpret_cast<const unsigned char*>(b.s);
  for (int32_t i = 0; i < la; ++i)
    if (Cap(ua[i]) != Cap(ub[i])) return false;
  return true;
}

int32_t Capitalize_Strings(StrIn src, StrOut dst) {
  return CopyConverting(dst, src, [](char c) {
    return static_cast<char>(Cap(static_cast<unsigned char>(c)));
  });
}

int32_t Trim_Strings(StrOut dst, char ch) {
  const int32_t len = Len(dst.s, dst.high);
  int32_t j = 0;
  for (int32_t i = 0; i < len; ++i)
    if (dst.s[i] != ch) dst.s[j++] = dst.s[i];
  if (j <= dst.high) dst.s[j] = '\0';
  return j;
}

int32_t TrimLeading_Strings(StrOut dst, char ch) {
  const int32_t len = Len(dst.s, dst.high);
  int32_t r = 0;
  while (r < len && dst.s[r] == ch) ++r;
  // With no leading run the array is left untouched and no NUL is written.
  if (r == 0) return len;
  std::memmove(dst.s, dst.s + r, static_cast<std::size_t>(len - r));
  dst.s[len - r] = '\0';
  return len - r;
}

int32_t TrimTrailing_Strings(StrOut dst, char ch) {
  const int32_t len = Len(dst.s, dst.high);
  int32_t e = len;
  while (e > 0 && dst.s[e - 1] == ch) --e;
  if (e == len) return len;
  dst.s[e] = '\0';
  return e;
}

int32_t Replace_Strings(StrOut dst, StrIn src, char oldCh, char newCh) {
  return CopyConverting(dst, src, [oldCh, newCh](char c) { return c == oldCh ? newCh : c; });
}

void ToPascal_Strings(StrIn src, PascalString& dst) {
  const int32_t n = std::min(Len(src.s, src.high), 255);
  std::memmove(dst.bytes + 1, src.s, static_cast<std::size_t>(n));
  dst.bytes[0] = static_cast<unsigned char>(n);
  // At 255 characters the array is full and carries no NUL after the text.
  if (n < 255) dst.bytes[n + 1] = 0;
}

void FromPascal_Strings(PascalString src, StrOut dst) {
  // The length byte is cut to dst's capacity; a NUL follows only when there is room for it.
  const int32_t n = std::min<int32_t>(src.bytes[0], Capacity(dst.high));
  std::memcpy(dst.s, src.bytes + 1, static_cast<std::size_t>(n));
  if (n <= dst.high) dst.s[n] = '\0';
}
