// The current line of batch communication: its command word, the readers
// through which every command handler takes its arguments, the reply line,
// and the binhex text form of byte blocks.
#include "batch/BatchComm.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/Encode.h"

char InputString_BatchComm[kLineSize_BatchComm];
char Command_BatchComm[kLineSize_BatchComm];
int32_t CommandLength_BatchComm = 0;
int32_t InIndex_BatchComm = 0;
char OutputString_BatchComm[kLineSize_BatchComm];
uint8_t Error_BatchComm = 0;
char InFile_BatchComm[256] = "VxNBatch.In";
char OutFile_BatchComm[256] = "VxNBatch.Out";
bool WriteToTermIO_BatchComm = true;

namespace {

// Where the command word starts in the line (after leading blanks), and
// the line's length, both kept by SetLine_BatchComm.
int32_t commandStart = 0;
int32_t lineLength = 0;
bool lineHoldsErrorWord = false;

int32_t LineLength() { return lineLength; }

// The word rules. A quoted string runs to its closing quote (a comma right
// behind it is skipped) and must fit high - 1 characters; a plain word ends
// at the line's end, before a blank (the command word takes the blank
// along), at a comma (skipped), behind an "=" (taken along) or after high
// characters, the rest of a longer word staying for the next read.
bool ReadWord(char* buffer, int32_t high, int32_t& count, bool commandWord) {
  const char* line = InputString_BatchComm;
  const int32_t length = LineLength();
  int32_t i = InIndex_BatchComm;
  count = 0;
  if (high < 0) return false;
  while (i < length && line[i] == ' ') ++i;
  bool ok = false;
  if (i < length && line[i] == '"') {
    ++i;
    for (;;) {
      if (i >= length) break;
      if (line[i] == '"') {
        ++i;
        if (i < length && line[i] == ',') ++i;
        ok = true;
        break;
      }
      if (count >= high - 1) break;
      buffer[count++] = line[i++];
    }
  } else {
    while (i < length) {
      const char c = line[i];
      if (count >= high) break;
      if (c == ' ') {
        if (commandWord) {
          buffer[count++] = c;
          ++i;
        }
        break;
      }
      if (c == ',') {
        ++i;
        break;
      }
      buffer[count++] = c;
      ++i;
      if (c == '=') break;
    }
    ok = count > 0;
  }
  buffer[count] = 0;
  InIndex_BatchComm = i;
  return ok;
}

}  // namespace

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The high bit of every byte of w that is zero. A byte above a marked one
// may be marked falsely, but the lowest mark is always a true one.
inline uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }
inline uint64_t Bytes(uint64_t w, uint8_t c) { return ZeroBytes(w ^ (kOnes * c)); }
inline int32_t FirstMarked(uint64_t marks) { return __builtin_ctzll(marks) >> 3; }

// The characters of p from at up to limit (fewer than eight), in the low
// bytes of the result, zeros above; nothing outside them is read. Whole
// loads: one that ends at limit where the text is long enough, else two
// that overlap.
inline uint64_t LoadTail(const char* p, int32_t at, int32_t limit) {
  const int32_t n = limit - at;
  if (n <= 0) return 0;
  if (limit >= 8) {
    uint64_t w;
    std::memcpy(&w, p + limit - 8, 8);
    return w >> (8 * (8 - n));
  }
  p += at;
  if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return uint64_t(lo) | (uint64_t(hi) << (8 * (n - 4)));
  }
  return uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2))) |
         (uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1)));
}

// Copies the line into the line's buffer eight characters at a time (the
// first character in the lowest byte), finding on the way its length, the
// end of a command word that starts at its first character (a blank, a
// comma, an "=" or the line's end) and whether it holds a "_". A short
// line takes one or two steps, without a branch per character, and each
// step is one store, which the readers of the word right after can take
// whole. FALSE for a line the buffer cannot take in whole steps.
bool CopyLineInSteps(StrIn text, int32_t limit, int32_t& length, int32_t& wordEnd, bool& underscore) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (limit + 8 > kLineSize_BatchComm) return false;
  char* const line = InputString_BatchComm;
  int32_t at = 0;
  wordEnd = -1;
  underscore = false;
  for (;;) {
    uint64_t w = 0;
    // The text may end at its limit without a zero: what lies behind is
    // not read, and reads as the zero that ends the line.
    if (at + 8 <= limit) std::memcpy(&w, text.s + at, 8);
    else w = LoadTail(text.s, at, limit);
    std::memcpy(line + at, &w, 8);
    const uint64_t zeros = ZeroBytes(w);
    underscore |= Bytes(w, '_') != 0;
    if (wordEnd < 0) {
      const uint64_t marks = zeros | Bytes(w, ' ') | Bytes(w, ',') | Bytes(w, '=');
      if (marks != 0) wordEnd = at + FirstMarked(marks);
    }
    if (zeros != 0) {
      length = at + FirstMarked(zeros);
      return true;
    }
    at += 8;
  }
}

}  // namespace

bool SetLine_BatchComm(StrIn text) {
  char* const line = InputString_BatchComm;
  const int32_t limit = std::max(std::min(text.high + 1, kLineSize_BatchComm - 1), 0);
  int32_t length = 0, wordEnd = -1;
  bool underscore = true;
  if (!CopyLineInSteps(text, limit, length, wordEnd, underscore)) {
    length = Assign_Strings(InputString_BatchComm, text);
    wordEnd = -1;
  }
  // "error_" can only be there where a "_" is, which is rare.
  const bool holdsError = underscore && HoldsErrorWord_BatchComm(line, length);
  lineLength = length;
  lineHoldsErrorWord = holdsError;
  InIndex_BatchComm = 0;
  OutputString_BatchComm[0] = 0;
  Error_BatchComm = 0;
  commandStart = 0;
  while (commandStart < length && line[commandStart] == ' ') ++commandStart;
  if (commandStart < length && line[commandStart] == '"') {
    ReadWord(Command_BatchComm, kLineSize_BatchComm - 1, CommandLength_BatchComm, true);
    return CommandLength_BatchComm > 0;
  }
  // A plain command word: up to a blank (taken along), a comma (skipped) or
  // behind an "=", as ReadWord reads it.
  int32_t i = commandStart;
  if (commandStart == 0 && wordEnd >= 0) i = wordEnd;
  else
    while (i < length && line[i] != ' ' && line[i] != ',' && line[i] != '=') ++i;
  int32_t end = i;
  if (i < length) {
    if (line[i] != ',') ++end;
    ++i;
  }
  const int32_t count = end - commandStart;
  // Whole steps of eight while both buffers take them: the library's call
  // costs more than a short word.
  int32_t k = 0;
  for (; k < count && commandStart + k + 8 <= kLineSize_BatchComm; k += 8)
    std::memcpy(Command_BatchComm + k, line + commandStart + k, 8);
  if (k < count) std::memcpy(Command_BatchComm + k, line + commandStart + k, size_t(count - k));
  Command_BatchComm[count] = 0;
  CommandLength_BatchComm = count;
  InIndex_BatchComm = i;
  return count > 0;
}

const char* ErrorWord_BatchComm(uint8_t code) {
  switch (code) {
    case 0: return "";
    case 1: return "error_syntax";
    case 2: return "error_range";
    case 3: return "error_not_found";
    case 4: return "error_ioerror";
    default: return "error_unknown";
  }
}

void AppendCommandWord_BatchComm(StrOut reply) {
  Concat_Strings(reply, ": \"");
  Concat_Strings(reply, Command_BatchComm);
  Concat_Strings(reply, "\"");
}

void ErrorReply_BatchComm(const char* word) {
  Assign_Strings(OutputString_BatchComm, StrIn::C(word));
  AppendCommandWord_BatchComm(OutputString_BatchComm);
}

int32_t LineLength_BatchComm() { return lineLength; }

bool LineHoldsErrorWord_BatchComm() { return lineHoldsErrorWord; }

bool HoldsErrorWord_BatchComm(const char* text, int32_t length) {
  // Lines are mostly short: a plain scan beats the library search's set-up.
  if (length > 64) return std::string_view(text, size_t(length)).find("error_") != std::string_view::npos;
  for (int32_t i = 0; i + 6 <= length; ++i)
    if (text[i] == 'e' && text[i + 1] == 'r' && text[i + 2] == 'r' && text[i + 3] == 'o' && text[i + 4] == 'r' &&
        text[i + 5] == '_')
      return true;
  return false;
}

bool IsIndexedCommand_BatchComm(StrIn prefix) {
  const int32_t n = Length_Strings(prefix);
  if (CommandLength_BatchComm < n || std::memcmp(Command_BatchComm, prefix.s, size_t(n)) != 0) return false;
  InIndex_BatchComm = commandStart + n;
  return true;
}

bool IsNext_BatchComm(StrIn text) {
  const int32_t n = Length_Strings(text);
  if (InIndex_BatchComm + n > LineLength()) return false;
  if (std::memcmp(InputString_BatchComm + InIndex_BatchComm, text.s, size_t(n)) != 0) return false;
  InIndex_BatchComm += n;
  return true;
}

bool GetNextString_BatchComm(StrOut buffer, int32_t& count) {
  return ReadWord(buffer.s, buffer.high, count, false);
}

bool GetNextAnyReal_BatchComm(double& value) {
  value = 0.0;
  if (Error_BatchComm != 0) return false;
  char word[128];
  int32_t count = 0;
  double x = 0.0;
  if (!GetNextString_BatchComm(word, count)) {
    Error_BatchComm = 1;
    return false;
  }
  if (Engineering_Encode(word, x) != -1) {
    // A number beyond the doubles' range ("1e309") reads as its limit: it is
    // a number, just not a finite one. Anything else is no number.
    if (!(std::fabs(x) >= DBL_MAX)) {
      Error_BatchComm = 1;
      return false;
    }
    x = x > 0.0 ? HUGE_VAL : -HUGE_VAL;
  }
  value = x;
  return true;
}

bool GetNextReal_BatchComm(double& value) {
  if (!GetNextAnyReal_BatchComm(value)) return false;
  // A number the link may act on is finite: "nan" or "inf" would turn every
  // deadline computed from it into one that never or always comes.
  if (!std::isfinite(value)) {
    value = 0.0;
    Error_BatchComm = 1;
    return false;
  }
  return true;
}

namespace {

// Scales x, the integer read from the start of word, by the exponent that
// follows its digits ("e" or "E", an optional sign and digits). FALSE when
// the result is no whole number or does not fit.
bool ApplyExponent(const char* word, int32_t& x) {
  const char* p = word;
  while (*p == ' ') ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return true;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != 'e' && *p != 'E') return true;
  const char* q = p + 1;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return true;  // a magnitude letter, or a letter ignored
  int32_t exponent = 0;
  for (; *q >= '0' && *q <= '9'; ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1000);
  int64_t v = x;
  for (int32_t i = 0; i < exponent && v != 0; ++i) {
    if (negative) {
      if (v % 10 != 0) return false;
      v /= 10;
    } else {
      v *= 10;
      if (v > INT32_MAX || v < INT32_MIN) return false;
    }
  }
  x = int32_t(v);
  return true;
}

}  // namespace

bool GetNextNumber_BatchComm(int32_t min, int32_t max, int32_t& value) {
  value = 0;
  if (Error_BatchComm != 0) return false;
  char word[128];
  int32_t count = 0;
  int32_t x = 0;
  if (!GetNextString_BatchComm(word, count) || Integer_Encode(word, x) != -1) {
    Error_BatchComm = 1;
    return false;
  }
  // A controller that prints its numbers as reals writes an exponent right
  // behind the digits ("1e3", "1e308"): it belongs to the number, so that
  // such a number is read with its value and never as its first digit.
  // Other characters behind the number are ignored as before.
  if (!ApplyExponent(word, x)) {
    Error_BatchComm = 1;
    return false;
  }
  value = x;
  if (x < min || x > max) {
    Error_BatchComm = 2;
    return false;
  }
  return true;
}

bool GetNextBlock_BatchComm(StrOut buffer, int32_t& count) {
  const int32_t rest = LineLength() - InIndex_BatchComm;
  count = 0;
  if (buffer.high >= 0) buffer.s[0] = 0;
  if (rest <= 0 || rest > buffer.high) return false;
  std::memcpy(buffer.s, InputString_BatchComm + InIndex_BatchComm, size_t(rest));
  buffer.s[rest] = 0;
  count = rest;
  InIndex_BatchComm += rest;
  return true;
}

bool GetRestOfLine_BatchComm(StrOut buffer) {
  const int32_t keep = InIndex_BatchComm;
  const int32_t length = LineLength();
  int32_t i = InIndex_BatchComm;
  while (i < length && InputString_BatchComm[i] == ' ') ++i;
  if (buffer.high < 0) return false;
  if (i < length && InputString_BatchComm[i] == '"') {
    InIndex_BatchComm = i;
    int32_t count = 0;
    ReadWord(buffer.s, buffer.high, count, false);
  } else {
    int32_t n = length - i;
    if (n > buffer.high) n = buffer.high;
    std::memcpy(buffer.s, InputString_BatchComm + i, size_t(n));
    buffer.s[n] = 0;
  }
  InIndex_BatchComm = keep;
  return buffer.s[0] != 0;
}

void AddPrefix_BatchComm(StrIn text, StrOut out) {
  const bool prefix = Connection_BatchComm.Polling && Connection_BatchComm.UseReply;
  const bool overlaps = text.s <= out.s + out.high && out.s <= text.s + text.high;
  if (!overlaps) {
    if (prefix && out.high > 6) {
      std::memcpy(out.s, "Reply_", 6);
      const int32_t n = std::min(Length_Strings(text), out.high - 6);
      std::memmove(out.s + 6, text.s, size_t(n));
      out.s[6 + n] = 0;
    } else if (prefix) {
      Assign_Strings(out, "Reply_");
      Concat_Strings(out, text);
    } else {
      Assign_Strings(out, text);
    }
    return;
  }
  // Copied first: text may be a part of out.
  char copy[kLineSize_BatchComm];
  Assign_Strings(copy, text);
  Clear_Strings(out);
  if (prefix) Assign_Strings(out, "Reply_");
  Concat_Strings(out, copy);
}

void StartReply_BatchComm(StrIn text) { AddPrefix_BatchComm(text, OutputString_BatchComm); }

bool CharToBinhex_BatchComm(const uint8_t* bytes, int32_t count, StrOut text) {
  const int32_t length = Length_Strings(text);
  if (count < 0 || bytes == nullptr || int64_t(length) + 2 * int64_t(count) >= text.high) return false;
  char* p = text.s + length;
  for (int32_t i = 0; i < count; ++i) {
    *p++ = char((bytes[i] & 0x0F) + 32);
    *p++ = char((bytes[i] >> 4) + 32);
  }
  *p = 0;
  return true;
}

void BinhexToChar_BatchComm(char* text, int32_t count) {
  if (text == nullptr || count <= 0) return;
  const int32_t n = count / 2;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t lo = uint8_t(text[2 * i]), hi = uint8_t(text[2 * i + 1]);
    text[i] = char(uint8_t(lo + 16 * hi - 32));
  }
  for (int32_t i = n; i < 2 * n; ++i) text[i] = 0;
}
