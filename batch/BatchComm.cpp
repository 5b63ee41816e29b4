// The current line of batch communication: its command word, the readers
// through which every command handler takes its arguments, the reply line,
// and the binhex text form of byte blocks.
#include "batch/BatchComm.h"

#include <algorithm>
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

bool SetLine_BatchComm(StrIn text) {
  // Nearly every line is short: it is copied and measured in one pass, and
  // only a longer one goes to the library's search and copy.
  constexpr int32_t kShort = 64;
  char* const line = InputString_BatchComm;
  const int32_t limit = std::min(text.high + 1, kLineSize_BatchComm - 1);
  const int32_t quick = std::min(limit, kShort);
  int32_t length = 0;
  // "error_" is looked for at its rare "_" on the way.
  bool holdsError = false;
  while (length < quick && text.s[length] != 0) {
    const char c = text.s[length];
    line[length] = c;
    if (c == '_' && length >= 5 && line[length - 5] == 'e' && line[length - 4] == 'r' &&
        line[length - 3] == 'r' && line[length - 2] == 'o' && line[length - 1] == 'r')
      holdsError = true;
    ++length;
  }
  if (length == kShort && length < limit && text.s[length] != 0) {
    length = Assign_Strings(InputString_BatchComm, text);
    holdsError = HoldsErrorWord_BatchComm(line, length);
  } else {
    line[std::max(length, 0)] = 0;
  }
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
  while (i < length && line[i] != ' ' && line[i] != ',' && line[i] != '=') ++i;
  int32_t end = i;
  if (i < length) {
    if (line[i] != ',') ++end;
    ++i;
  }
  const int32_t count = end - commandStart;
  std::memcpy(Command_BatchComm, line + commandStart, size_t(count));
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

bool GetNextReal_BatchComm(double& value) {
  value = 0.0;
  if (Error_BatchComm != 0) return false;
  char word[128];
  int32_t count = 0;
  double x = 0.0;
  // A number the link may act on is finite: "nan" or "inf" would turn every
  // deadline computed from it into one that never or always comes.
  if (!GetNextString_BatchComm(word, count) || Engineering_Encode(word, x) != -1 || !std::isfinite(x)) {
    Error_BatchComm = 1;
    return false;
  }
  value = x;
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
