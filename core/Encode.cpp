/*
 * Reads one number from the start of a whole text for each kind, returning -1 on success or the
 * position where reading stopped. Decimal integers and reals go to the core/EncodeUt.h scanners,
 * whose sign and overflow flags are turned into clamped results here; hexadecimal and octal digits
 * are scanned in this file. InitModule_Encode initialises the modules it uses once, guarded by a
 * flag.
 */
#include "core/Encode.h"

#include "core/EncodeUt.h"

namespace {
bool initialized = false;

// Positions outside 0..high read as NUL, so a scan stops at the array's end just as at a NUL
// inside it.
inline unsigned char At(StrIn text, int32_t i) {
  return (i >= 0 && i <= text.high) ? static_cast<unsigned char>(text.s[i]) : 0;
}

inline int32_t HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void InitModule_Encode() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_EncodeUt();
}

int32_t Integer_Encode(StrIn text, int32_t& value) {
  uint32_t v = 0;
  bool positive = true, overflow = false;
  int32_t pos = 0;
  const bool ok = NextNumber_EncodeUt(text, v, positive, overflow, pos, 2147483647u, true);
  // An overflow clamps to the limit of its sign. Otherwise the magnitude is negated in 64 bits, so
  // "-2147483648" becomes the most negative int32_t without wrapping, since the scanner allows
  // 2147483648 after a minus.
  if (overflow)
    value = positive ? 2147483647 : -2147483647 - 1;
  else
    value = static_cast<int32_t>(positive ? int64_t{v} : -int64_t{v});
  return ok ? -1 : pos;
}

int32_t Cardinal_Encode(StrIn text, uint32_t& value) {
  uint32_t v = 0;
  bool positive = true, overflow = false;
  int32_t pos = 0;
  const bool ok = NextNumber_EncodeUt(text, v, positive, overflow, pos, 4294967295u, false);
  // A minus sign makes the scanner report an overflow with positive false, so the sign is tested
  // first to give 0 there rather than the limit.
  value = !positive ? 0 : (overflow ? 4294967295u : v);
  return ok ? -1 : pos;
}

int32_t Hexadecimal_Encode(StrIn text, uint32_t& value) {
  value = 0;
  int32_t pos = 0;
  while (At(text, pos) == ' ') ++pos;
  for (;; ++pos) {
    const unsigned char c = At(text, pos);
    if (c == 0) return -1;
    // Another digit would not fit: reported before the character is looked at.
    if (value > 0x0FFFFFFFu) {
      // After eight digits such as "12345678" the value exceeds 0x0FFFFFFF, so any ninth character
      // other than NUL stops here at position 8 with FFFFFFFF.
      value = 0xFFFFFFFFu;
      return pos;
    }
    const int32_t d = HexDigit(c);
    if (d < 0) return pos;
    value = value * 16 + static_cast<uint32_t>(d);
  }
}

int32_t Octal_Encode(StrIn text, uint32_t& value) {
  value = 0;
  int32_t pos = 0;
  while (At(text, pos) == ' ') ++pos;
  for (;; ++pos) {
    const unsigned char c = At(text, pos);
    if (c == 0) return -1;
    if (c < '0' || c > '7') return pos;
    const uint64_t next = uint64_t{value} * 8 + (c - '0');
    if (next > 0xFFFFFFFFu) {
      value = 0xFFFFFFFFu;
      return pos;
    }
    value = static_cast<uint32_t>(next);
  }
}

int32_t Real_Encode(StrIn text, double& value) {
  int32_t pos = 0, end = 0;
  const bool ok = NextReal_EncodeUt(text, pos, end, false, value);
  // NextReal_EncodeUt leaves pos behind trailing blanks and sets end to the text's length, so only
  // a real filling the text gives -1: "1.5x" stops with pos 3 < end 4 and returns 3.
  return ok && pos >= end ? -1 : pos;
}

int32_t Engineering_Encode(StrIn text, double& value) {
  int32_t pos = 0, end = 0;
  const bool ok = NextReal_EncodeUt(text, pos, end, true, value);
  return ok && pos >= end ? -1 : pos;
}

int32_t Set16_Encode(StrIn text, uint16_t& set) {
  int32_t pos = 0;
  return NextSet16_EncodeUt(text, set, pos) ? -1 : pos;
}

int32_t Set32_Encode(StrIn text, uint32_t& set) {
  int32_t pos = 0;
  return NextSet32_EncodeUt(text, set, pos) ? -1 : pos;
}
