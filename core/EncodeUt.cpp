#include "core/EncodeUt.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/OSLayer.h"

namespace {
bool initialized = false;

// Prefixes for 10^-24 .. 10^24 in steps of 10^3; index 8 is "no prefix".
constexpr char magnitudes[17] = {'y', 'z', 'a', 'f', 'p', 'n', Micro_EncodeUt, 'm', ' ',
                                 'k', 'M', 'G', 'T', 'P', 'E', 'Z', 'Y'};
// Set before any module initialiser runs, so that reading works from the start.
bool commaAllowed = true;

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Index k (-8..8) of a prefix character, or false.
bool FindMagnitude(unsigned char c, int32_t& k) {
  if (c == 'u') {
    k = -2;
    return true;
  }
  for (int32_t i = 0; i < 17; ++i) {
    if (static_cast<unsigned char>(magnitudes[i]) == c) {
      k = i - 8;
      return true;
    }
  }
  return false;
}

// The characters of a real as recognised, in the form the conversion reads.
// Ordinary numbers fit the inline array; only a number text of more than
// 127 characters moves to the heap, so that no digit is ever dropped.
struct WorkText {
  char inl[128];
  std::string big;
  int32_t n = 0;
  bool onHeap = false;
  void Push(char c) {
    if (!onHeap && n < static_cast<int32_t>(sizeof inl)) {
      inl[n++] = c;
      return;
    }
    if (!onHeap) {
      big.assign(inl, static_cast<std::size_t>(n));
      onHeap = true;
    }
    big.push_back(c);
    ++n;
  }
  // A NUL behind the characters, not counted.
  const char* Terminated() {
    Push('\0');
    --n;
    return onHeap ? big.c_str() : inl;
  }
};

// Converts the n characters at s (a NUL behind them): 0 all right,
// 1 out of range, 2 characters left behind the number.
uint8_t Convert(const char* s, int32_t n, double& x) {
  uint8_t code = kStrToRealEmpty;
  StrToReal(StrIn(s, n), x, code);
  return code;
}

template <typename Set>
bool NextSet(StrIn text, Set& set, int32_t& pos, int32_t bits) {
  auto at = [&](int32_t i) -> unsigned char {
    return (i >= 0 && i <= text.high) ? static_cast<unsigned char>(text.s[i]) : 0;
  };
  set = 0;
  while (at(pos) == ' ') ++pos;
  int32_t count = 0;
  while (at(pos) == '0' || at(pos) == '1') {
    // Digits beyond the first `bits` are passed over without counting.
    if (count < bits) set = static_cast<Set>((set << 1) | (at(pos) == '1' ? 1u : 0u));
    ++count;
    ++pos;
  }
  if (count == 0) return false;
  const unsigned char c = at(pos);
  return c == 0 || c == ' ' || c == ',';
}
}  // namespace

void InitModule_EncodeUt() {
  if (initialized) return;
  initialized = true;
  commaAllowed = true;
}

char GetMagnitudeUnit_EncodeUt(int32_t k) {
  if (k < -8 || k > 8) return '\0';
  return magnitudes[k + 8];
}

bool AllowComma_EncodeUt(bool allow) {
  const bool previous = commaAllowed;
  commaAllowed = allow;
  return previous;
}

bool NextNumber_EncodeUt(StrIn text, uint32_t& value, bool& positive, bool& overflow,
                         int32_t& pos, uint32_t limit, bool signAllowed) {
  auto at = [&](int32_t i) -> unsigned char {
    return (i >= 0 && i <= text.high) ? static_cast<unsigned char>(text.s[i]) : 0;
  };
  value = 0;
  positive = true;
  overflow = false;
  bool digits = false;
  while (at(pos) == ' ') ++pos;
  if (at(pos) == '+') {
    ++pos;
  } else if (at(pos) == '-') {
    ++pos;
    positive = false;
    if (!signAllowed) {
      overflow = true;
      return false;
    }
  }
  while (at(pos) == ' ') ++pos;
  // A negative number may reach the complement of the limit, so that the
  // most negative value (as it is written) reads back.
  const uint64_t most =
      (signAllowed && !positive && limit < 0xFFFFFFFFu) ? uint64_t{limit} + 1 : limit;
  for (;;) {
    const unsigned char c = at(pos);
    if (c == 0) break;
    if (IsDigit(c)) {
      const uint64_t next = uint64_t{value} * 10 + (c - '0');
      if (next > most) {
        overflow = true;
        value = limit;
        return false;
      }
      value = static_cast<uint32_t>(next);
      digits = true;
      ++pos;
      continue;
    }
    if (c == ',' || c == '.' || c == ';') break;
    if (digits) {
      // Only the blank and the prefixes for 10^3 .. 10^24 follow an integer.
      for (int32_t n = 0; n <= 8; ++n) {
        if (static_cast<unsigned char>(magnitudes[n + 8]) != c) continue;
        if (n > 0) ++pos;
        uint64_t v = value;
        for (int32_t i = 0; i < n; ++i) {
          v *= 1000;
          if (v > most) {
            overflow = true;
            value = limit;
            return false;
          }
        }
        value = static_cast<uint32_t>(v);
        break;
      }
    }
    break;
  }
  return digits;
}

namespace {

// Exact powers of ten: every one up to 10^22 is a double.
constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// digits * 10^exponent where that needs no more than one rounding: the
// digits a double exactly (at most 2^53) and the power of ten one too, so a
// single multiplication or division gives the nearest real, the one every
// correct conversion gives. Zero digits are a zero of the sign, whatever the
// exponent. FALSE (nothing set) for every other case.
inline bool Exactly(uint64_t digits, int64_t exponent, bool negative, double& v) {
  if (digits == 0) {
    v = negative ? -0.0 : 0.0;
    return true;
  }
  if (digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  const double d = static_cast<double>(digits);
  const double r = exponent >= 0 ? d * kPowersOfTen[exponent] : d / kPowersOfTen[-exponent];
  v = negative ? -r : r;
  return true;
}

// The common text read straight from the caller's characters: an optional
// "-", digits without a run of leading zeros, a point and digits, an
// exponent with digits, then a magnitude prefix where engineering texts
// allow one. These are exactly the texts the general scan copies unchanged
// into its work text, and each value is taken under the same conditions as
// the conversion's own quick path (a normal real or an exact zero), so the
// result is the same. Any other text returns FALSE with nothing changed and
// takes the general scan.
bool PlainReal(StrIn text, int32_t stop, int32_t& pos, bool engineering, double& x) {
  const char* s = text.s;
  auto at = [&](int32_t i) -> unsigned char { return i < stop ? static_cast<unsigned char>(s[i]) : 0; };
  int32_t p = pos;
  while (at(p) == ' ') ++p;
  const int32_t first = p;
  if (at(p) == '-') ++p;
  if (!IsDigit(at(p)) || (at(p) == '0' && IsDigit(at(p + 1)))) return false;
  // The digits are gathered as they are checked: up to 19 significant ones
  // fit a 64-bit whole number, the fraction's length shifts the exponent.
  bool nonZero = false;
  uint64_t digits = 0;
  int32_t significant = 0, fraction = 0;
  while (IsDigit(at(p))) {
    const unsigned d = at(p++) - '0';
    digits = digits * 10 + d;
    nonZero |= d != 0;
    significant += nonZero;
  }
  if (at(p) == '.') {
    ++p;
    while (IsDigit(at(p))) {
      const unsigned d = at(p++) - '0';
      digits = digits * 10 + d;
      nonZero |= d != 0;
      significant += nonZero;
      ++fraction;
    }
  } else if (at(p) == ',' && commaAllowed) {
    return false;
  }
  const int32_t mantissaEnd = p;
  int64_t exponent = 0;  // saturated as the general scan does
  if (at(p) == 'e' || at(p) == 'E') {
    ++p;
    const bool negative = at(p) == '-';
    if (at(p) == '+' || at(p) == '-') ++p;
    if (!IsDigit(at(p))) return false;
    while (IsDigit(at(p))) {
      if (exponent < 1000000) exponent = exponent * 10 + (at(p) - '0');
      ++p;
    }
    if (negative) exponent = -exponent;
  }
  const auto taken = [&](const char* from, const char* to, double& v) {
    const auto r = std::from_chars(from, to, v, std::chars_format::general);
    return r.ec == std::errc{} && r.ptr == to && std::isfinite(v) &&
           (std::fabs(v) >= 2.2250738585072014e-308 || (v == 0.0 && !nonZero));
  };
  const bool negativeSign = s[first] == '-';
  const bool exact = significant <= 19;  // else digits wrapped around
  double v = 0.0;
  if (!(exact && Exactly(digits, exponent - fraction, negativeSign, v)) && !taken(s + first, s + p, v))
    return false;
  if (engineering) {
    if (at(p) == ' ') ++p;
    const unsigned char c = at(p);
    int32_t k = 0;
    if (c != 0 && c != ',' && c != '.' && c != ';' && FindMagnitude(c, k)) {
      ++p;
      if (k != 0) {
        // The prefix folded into the decimal exponent, as the general scan
        // does; a result it would scale step by step goes to it.
        if (!(exact && Exactly(digits, exponent + 3 * k - fraction, negativeSign, v))) {
          char folded[160];
          const int32_t mant = mantissaEnd - first;
          if (mant + 16 > static_cast<int32_t>(sizeof folded)) return false;
          std::memcpy(folded, s + first, static_cast<std::size_t>(mant));
          folded[mant] = 'E';
          const auto r = std::to_chars(folded + mant + 1, folded + sizeof folded - 1, exponent + 3 * k);
          if (!taken(folded, r.ptr, v)) return false;
        }
      }
    }
  }
  while (at(p) == ' ') ++p;
  x = v;
  pos = p;
  return true;
}

}  // namespace

bool PlainRealPath_EncodeUt = true;

bool NextReal_EncodeUt(StrIn text, int32_t& pos, int32_t& end, bool engineering, double& x) {
  // From the text's start the quick path needs no length beforehand: it
  // stops at the first NUL, and where it ends on one that is the length.
  if (PlainRealPath_EncodeUt && pos == 0 && text.high >= 0 && PlainReal(text, text.high + 1, pos, engineering, x)) {
    end = pos > text.high || text.s[pos] == 0 ? pos : Length_Strings(text);
    return true;
  }
  end = Length_Strings(text);
  const int32_t stop = end;
  if (PlainRealPath_EncodeUt && pos > 0 && PlainReal(text, stop, pos, engineering, x)) return true;
  auto at = [&](int32_t i) -> unsigned char {
    return (i >= 0 && i < stop) ? static_cast<unsigned char>(text.s[i]) : 0;
  };
  WorkText w;
  bool negative = false;  // only for "-inf"
  bool digitSeen = false;
  bool mantissa = false;  // anything of the mantissa copied (digit or point)
  int32_t expIndex = -1;  // where "E" stands in the work text
  int64_t exponent = 0;   // its value, saturated

  while (at(pos) == ' ') ++pos;
  if (at(pos) == '+' || at(pos) == '-') {
    negative = at(pos) == '-';
    w.Push(static_cast<char>(at(pos)));
    ++pos;
  }
  while (at(pos) == ' ') ++pos;
  const int32_t start = pos;

  if (at(pos) == '0') {
    while (at(pos) == '0') ++pos;
    w.Push('0');
    digitSeen = mantissa = true;
  }
  while (IsDigit(at(pos))) {
    w.Push(static_cast<char>(at(pos)));
    ++pos;
    digitSeen = mantissa = true;
  }
  if (at(pos) == '.' || (at(pos) == ',' && commaAllowed)) {
    if (!digitSeen) w.Push('0');
    w.Push('.');
    ++pos;
    mantissa = true;
    while (IsDigit(at(pos))) {
      w.Push(static_cast<char>(at(pos)));
      ++pos;
      digitSeen = true;
    }
  }
  if (at(pos) == 'e' || at(pos) == 'E') {
    if (!mantissa) w.Push('1');
    expIndex = w.n;
    w.Push('E');
    ++pos;
    bool expNegative = false;
    if (at(pos) == '+' || at(pos) == '-') {
      expNegative = at(pos) == '-';
      w.Push(static_cast<char>(at(pos)));
      ++pos;
    }
    while (IsDigit(at(pos))) {
      if (exponent < 1000000) exponent = exponent * 10 + (at(pos) - '0');
      w.Push(static_cast<char>(at(pos)));
      ++pos;
      digitSeen = true;
    }
    if (expNegative) exponent = -exponent;
  }

  if (!digitSeen && pos == start) {
    const unsigned char a = at(pos) & 0xDF, b = at(pos + 1) & 0xDF, c = at(pos + 2) & 0xDF;
    if (a == 'N' && b == 'A' && c == 'N') {
      x = std::numeric_limits<double>::quiet_NaN();
      pos += 3;
      return true;
    }
    if (a == 'I' && b == 'N' && c == 'F') {
      // The sign in front counts: "-inf" is minus infinity.
      x = negative ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
      pos += 3;
      return true;
    }
  }

  int32_t k = 0;
  if (engineering) {
    if (at(pos) == ' ') ++pos;
    const unsigned char c = at(pos);
    if (c != 0 && c != ',' && c != '.' && c != ';' && FindMagnitude(c, k)) ++pos;
  }

  if (!digitSeen) {
    x = 0.0;
    return false;
  }
  while (at(pos) == ' ') ++pos;
  const char* work = w.Terminated();
  if (Convert(work, w.n, x) != 0) return false;
  if (k == 0) return true;

  // The prefix is folded into the decimal exponent, so that "2.5m" is the
  // real nearest to 0.0025. Should that leave the range of reals, the
  // value is scaled step by step instead.
  char folded[160];
  const int32_t mant = expIndex >= 0 ? expIndex : w.n;
  double y = 0.0;
  if (mant + 16 <= static_cast<int32_t>(sizeof folded)) {
    std::memcpy(folded, work, static_cast<std::size_t>(mant));
    folded[mant] = 'E';
    auto r = std::to_chars(folded + mant + 1, folded + sizeof folded - 1, exponent + 3 * k);
    const int32_t n = static_cast<int32_t>(r.ptr - folded);
    folded[n] = '\0';
    if (Convert(folded, n, y) == 0) {
      x = y;
      return true;
    }
  }
  for (int32_t i = 0; i < (k > 0 ? k : -k); ++i) x *= (k > 0 ? 1000.0 : 0.001);
  return true;
}

bool NextSet16_EncodeUt(StrIn text, uint16_t& set, int32_t& pos) {
  return NextSet(text, set, pos, 16);
}

bool NextSet32_EncodeUt(StrIn text, uint32_t& set, int32_t& pos) {
  return NextSet(text, set, pos, 32);
}
