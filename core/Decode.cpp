#include "core/Decode.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/EncodeUt.h"
#include "core/OSLayer.h"
#include "numerics/LongMath.h"

namespace {
bool initialized = false;

// Real-to-text results are at most 39 characters (a temporary of 40).
constexpr int32_t kRealText = 40;

// Position of the first NUL, or K when the array is full; most texts
// decoded into are empty.
inline int32_t EndOf(StrOut t) {
  return t.high >= 0 && t.s[0] == '\0' ? 0 : Length_Strings(t);
}

// The overflow field of width w at p: asterisks, after one blank when w is
// 3 or more, then a NUL; cut so that the NUL stays inside the array.
void WriteOverflow(StrOut t, int32_t p, int64_t w) {
  if (p < 0 || p > t.high) return;
  const int32_t last = static_cast<int32_t>(std::min<int64_t>(p + std::max<int64_t>(w, 0), t.high));
  for (int32_t i = p; i < last; ++i) t.s[i] = (w >= 3 && i == p) ? ' ' : '*';
  t.s[last] = '\0';
}

// Digits of v in the base (capitals for hexadecimal), most significant
// first; returns their count. buf holds at least 32 characters.
int32_t Digits(uint32_t v, uint32_t base, char* buf) {
  if (base == 10) return static_cast<int32_t>(std::to_chars(buf, buf + 32, v).ptr - buf);
  char rev[32];
  int32_t n = 0;
  do {
    rev[n++] = "0123456789ABCDEF"[v % base];
    v /= base;
  } while (v != 0);
  for (int32_t i = 0; i < n; ++i) buf[i] = rev[n - 1 - i];
  return n;
}

// The number of decimal digits of v (1 for 0).
inline int32_t DecimalDigits(uint32_t v) {
  static constexpr uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
  const int32_t t = ((32 - __builtin_clz(v | 1)) * 1233) >> 12;
  return t + 1 - ((v | 1) < kPowers[t] ? 1 : 0);
}

// The decimal digits of v written backwards from `end`, two at a time.
inline void PutDecimal(char* end, uint32_t v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (v >= 100) {
    const uint32_t r = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, kPairs + 2 * r, 2);
  }
  if (v >= 10) {
    std::memcpy(end - 2, kPairs + 2 * v, 2);
  } else {
    end[-1] = static_cast<char>('0' + v);
  }
}

// Blanks into p[0, n) and the n characters of src into dst, for the few
// characters of a number's field: overlapping word stores instead of a
// library call per field; nothing is written outside the range.
inline void Blanks(char* p, int32_t n) {
  static constexpr char kBlanks[] = "        ";
  if (n >= 8) {
    for (int32_t i = 0; i + 8 < n; i += 8) std::memcpy(p + i, kBlanks, 8);
    std::memcpy(p + n - 8, kBlanks, 8);
  } else if (n >= 4) {
    std::memcpy(p, kBlanks, 4);
    std::memcpy(p + n - 4, kBlanks, 4);
  } else {
    for (int32_t i = 0; i < n; ++i) p[i] = ' ';
  }
}

inline void CopyChars(char* dst, const char* src, int32_t n) {
  if (n >= 8) {
    for (int32_t i = 0; i + 8 < n; i += 8) std::memcpy(dst + i, src + i, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// An integer field of `width` (> 0) characters at the end of the text.
void IntegerField(StrOut t, uint32_t magnitude, bool negative, int32_t width, uint32_t base) {
  const int32_t p = EndOf(t);
  if (p > t.high) return;
  const int64_t e = int64_t{p} + width;
  if (e > int64_t{t.high} + 1) {  // the field does not fit the array: the mark, cut to it
    WriteOverflow(t, p, width);
    return;
  }
  if (base == 10) {
    const int32_t nd = DecimalDigits(magnitude);
    const int32_t need = nd + (negative ? 1 : 0);
    if (need > width) {
      WriteOverflow(t, p, width);
      return;
    }
    const int32_t first = static_cast<int32_t>(e) - need;
    Blanks(t.s + p, first - p);
    if (negative) t.s[first] = '-';
    PutDecimal(t.s + e, magnitude);
    if (e <= t.high) t.s[e] = '\0';
    return;
  }
  char digits[32];
  const int32_t nd = Digits(magnitude, base, digits);
  const int32_t need = nd + (negative ? 1 : 0);
  if (need > width) {
    WriteOverflow(t, p, width);
    return;
  }
  const int32_t first = static_cast<int32_t>(e) - need;
  Blanks(t.s + p, first - p);
  if (negative) t.s[first] = '-';
  CopyChars(t.s + first + (negative ? 1 : 0), digits, nd);
  if (e <= t.high) t.s[e] = '\0';
}

// Decimal in free format: just the characters needed.
void IntegerFree(StrOut t, uint32_t magnitude, bool negative) {
  int32_t p = EndOf(t);
  if (p > t.high) return;
  if (negative) {
    if (p == t.high) return;  // no room for the sign and a NUL
    // With room for the sign alone a lone "-" would pass for a number: the
    // overflow mark takes its place.
    if (p + 1 == t.high) {
      WriteOverflow(t, p, 2);
      return;
    }
    t.s[p++] = '-';
  }
  const int32_t nd = DecimalDigits(magnitude);
  if (p + nd > t.high) {
    WriteOverflow(t, p, t.high - p + 1);
    return;
  }
  PutDecimal(t.s + p + nd, magnitude);
  t.s[p + nd] = '\0';
}

void SetDecode(uint32_t set, StrOut t, int32_t width, int32_t bits, int32_t maxBits) {
  if (bits < 1 || bits > maxBits) bits = maxBits;
  const int32_t p = EndOf(t);
  if (p > t.high) return;
  if (width <= 0) {
    int32_t h = 0;
    for (int32_t b = maxBits - 1; b > 0; --b) {
      if (set & (1u << b)) {
        h = b;
        break;
      }
    }
    const int32_t e = p + h + 1;
    if (e > t.high + 1) return;
    for (int32_t b = h, i = p; b >= 0; --b, ++i) t.s[i] = (set & (1u << b)) ? '1' : '0';
    if (e <= t.high) t.s[e] = '\0';
    return;
  }
  const int64_t e = int64_t{p} + width;
  if (width < bits || e > int64_t{t.high} + 1) {
    WriteOverflow(t, p, width);
    return;
  }
  const int32_t first = static_cast<int32_t>(e) - bits;
  Blanks(t.s + p, first - p);
  for (int32_t b = bits - 1, i = first; b >= 0; --b, ++i) t.s[i] = (set & (1u << b)) ? '1' : '0';
  if (e <= t.high) t.s[e] = '\0';
}

// Right-justifies the number's text (its m characters, no NUL among them)
// in w characters at the end of the result. A text longer than the field is
// appended whole; the concatenation cuts what does not fit the array.
void PadOutput(StrOut t, const char* num, int32_t m, int32_t w) {
  const int32_t d = EndOf(t);
  if (d > t.high) return;
  const int32_t limit = static_cast<int32_t>(std::min<int64_t>(t.high, int64_t{d} + w - m));
  if (limit > d) Blanks(t.s + d, limit - d);
  const int32_t start = std::max(d, limit);
  t.s[start] = '\0';
  // What Concat_Strings does, without scanning the text once more.
  if (start < t.high) {
    const int32_t n = std::min(m, t.high - start);
    CopyChars(t.s + start, num, n);
    t.s[start + n] = '\0';
  }
}

inline void PadOutput(StrOut t, const char* num, int32_t w) {
  PadOutput(t, num, static_cast<int32_t>(std::strlen(num)), w);
}

void PadNotFinite(StrOut t, double x, int32_t w) {
  PadOutput(t, IsInf_LongMath(x) ? "INF" : "NAN", w);
}

// Scientific notation with n significant digits: one digit, a point and
// n - 1 digits (no point for n = 1), "E", the exponent's sign and two
// digits (three from 100 on). buf has kRealText characters; returns the
// length (NUL behind).
// The digits are those of "%.*E" (RealToFloat), written straight into buf.
// exponentAt, when given, receives the position of the "E".
int32_t FloatText(double x, int32_t n, char* buf, int32_t* exponentAt = nullptr) {
  auto r = std::to_chars(buf, buf + kRealText - 1, x, std::chars_format::scientific,
                         std::max(n - 1, 0));
  if (r.ec != std::errc{}) {
    std::memset(buf, '*', kRealText - 1);
    buf[kRealText - 1] = '\0';
    return kRealText - 1;
  }
  *r.ptr = '\0';
  for (char* p = r.ptr - 1; p > buf; --p)
    if (*p == 'e') {
      *p = 'E';
      if (exponentAt) *exponentAt = static_cast<int32_t>(p - buf);
      break;
    }
  return static_cast<int32_t>(r.ptr - buf);
}

// Fixed notation with d decimals; -1 when the text would not fit the
// real-to-text temporary.
int32_t FixedText(double x, int32_t d, char* buf) {
  // Below 10^32 a text of at most 39 characters is sure with 5 decimals;
  // with more it may be too long, which the formatting marks with asterisks.
  if (d > kRealText - 3) return -1;
  auto r = std::to_chars(buf, buf + kRealText - 1, x, std::chars_format::fixed, std::max(d, 0));
  if (r.ec != std::errc{}) return -1;
  *r.ptr = '\0';
  return static_cast<int32_t>(r.ptr - buf);
}

// More significant digits than this would not fit the temporary with a sign
// and a three-digit exponent.
constexpr int32_t kMaxDigits = kRealText - 8;
}  // namespace

void InitModule_Decode() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_LongMath();
  InitModule_EncodeUt();
}

void Integer_Decode(int32_t value, StrOut text, int32_t width) {
  const bool negative = value < 0;
  const uint32_t magnitude =
      negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  if (width <= 0)
    IntegerFree(text, magnitude, negative);
  else
    IntegerField(text, magnitude, negative, width, 10);
}

void Cardinal_Decode(uint32_t value, StrOut text, int32_t width) {
  if (width <= 0)
    IntegerFree(text, value, false);
  else
    IntegerField(text, value, false, width, 10);
}

void Hexadecimal_Decode(uint32_t value, StrOut text, int32_t width) {
  if (width > 0) IntegerField(text, value, false, width, 16);
}

void Octal_Decode(uint32_t value, StrOut text, int32_t width) {
  if (width > 0) IntegerField(text, value, false, width, 8);
}

void Set32_Decode(uint32_t set, StrOut text, int32_t width, int32_t bits) {
  SetDecode(set, text, width, bits, 32);
}

void Set16_Decode(uint16_t set, StrOut text, int32_t width, int32_t bits) {
  SetDecode(set, text, width, bits, 16);
}

void Scientific_Decode(double value, StrOut text, int32_t width) {
  const int32_t w = std::min(width, text.high);
  if (!IsValidNumber_LongMath(value)) {
    PadNotFinite(text, value, w);
    return;
  }
  if (w <= 6) {
    PadOutput(text, "***", w);
    return;
  }
  char buf[kRealText];
  const int32_t m = FloatText(value, std::min(w - 6, kMaxDigits), buf);
  PadOutput(text, buf, m, w);
}

void Fixed_Decode(double value, StrOut text, int32_t width, int32_t decimals) {
  const int32_t w = std::min(width, text.high);
  if (!IsValidNumber_LongMath(value)) {
    PadNotFinite(text, value, w);
    return;
  }
  if (decimals < 0 || int64_t{w} < int64_t{decimals} + 2) {
    PadOutput(text, "***", w);
    return;
  }
  if (std::fabs(value) > 9.999999999999995e31) {
    Scientific_Decode(value, text, w);
    return;
  }
  char buf[kRealText];
  const int32_t m = FixedText(value, decimals, buf);
  if (m >= 0 && m <= w)
    PadOutput(text, buf, m, w);
  else
    Scientific_Decode(value, text, std::min(w, 12));
}

void Engineering_Decode(double value, StrOut text, int32_t width) {
  const int32_t w = std::min(width, text.high);
  if (!IsValidNumber_LongMath(value)) {
    PadNotFinite(text, value, w);
    return;
  }
  if (w <= 5) {
    PadOutput(text, "***", w);
    return;
  }
  const int32_t n = std::min(w - 3, kMaxDigits);
  // The digits as "[-]d.ddd" + "e" + sign + two or three digits; the "e"
  // stands where the sign and the n digits put it, so that the text need
  // not be searched, and the exponent's digits are read at fixed places.
  char sci[kRealText + 16];
  const auto conv = std::to_chars(sci, sci + kRealText - 1, value, std::chars_format::scientific,
                                  std::max(n - 1, 0));
  const int32_t m = static_cast<int32_t>(conv.ptr - sci);
  const int32_t lead = sci[0] == '-' ? 1 : 0;
  const int32_t at = lead + (n > 1 ? n + 1 : 1);
  if (conv.ec != std::errc{} || at + 4 > m || sci[at] != 'e') {
    char buf[kRealText];
    const int32_t mm = FloatText(value, n, buf);
    PadOutput(text, buf, mm, w);
    return;
  }
  int32_t exponent = m - at == 4 ? 10 * (sci[at + 2] - '0') + (sci[at + 3] - '0')
                                 : 100 * (sci[at + 2] - '0') + 10 * (sci[at + 3] - '0') + (sci[at + 4] - '0');
  if (sci[at + 1] == '-') exponent = -exponent;
  const int32_t k = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
  const int32_t r = exponent - 3 * k;
  if (k < -8 || k > 8) {
    sci[at] = 'E';
    PadOutput(text, sci, m, w);
    return;
  }
  // "d.dddd" with the point moved r places to the right (as far as there
  // are digits), then the prefix.
  const int32_t fraction = at - lead - 2 > 0 ? at - lead - 2 : 0;  // digits behind the point
  const int32_t moved = std::min(r, fraction);
  char eng[kRealText + 16];
  int32_t j = 0;
  if (lead) eng[j++] = '-';
  eng[j++] = sci[lead];
  const char* digits = sci + lead + 2;
  if (fraction <= 14) {
    // Few digits (the usual field): word copies, their surplus overwritten
    // or left beyond the text's end.
    std::memcpy(eng + j, digits, 2);
    j += moved;
    eng[j++] = '.';
    std::memcpy(eng + j, digits + moved, 16);
    j += fraction - moved;
  } else {
    for (int32_t s = 0; s < moved; ++s) eng[j++] = digits[s];
    eng[j++] = '.';
    for (int32_t s = moved; s < fraction; ++s) eng[j++] = digits[s];
  }
  eng[j++] = GetMagnitudeUnit_EncodeUt(k);
  eng[j] = '\0';
  if (text.high >= w && text.s[0] == '\0' && j <= w) {
    // Into an empty text with room for the whole field: blanks, the number.
    Blanks(text.s, w - j);
    CopyChars(text.s + w - j, eng, j);
    text.s[w] = '\0';
    return;
  }
  PadOutput(text, eng, j, w);
}
