#include "platform/PFileNames.h"

#include <cstdint>
#include <cstring>

#include "platform/PDraw.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendUnit(std::string& out, uint32_t unit) {
  out.push_back(kEscape_PFileNames);
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

void AppendUTF8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out.push_back(char(u));
  } else if (u < 0x800) {
    out.push_back(char(0xC0 | (u >> 6)));
    out.push_back(char(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(char(0xE0 | (u >> 12)));
    out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(char(0x80 | (u & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (u >> 18)));
    out.push_back(char(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(char(0x80 | (u & 0x3F)));
  }
}

bool Continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

// The well-formed UTF-8 character at p: its length, 0 when the bytes there
// form none (overlong forms, encoded surrogates and values beyond U+10FFFF
// are no characters).
int Decode(const unsigned char* p, uint32_t& u) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    u = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF && Continuation(p[1])) {
    u = (uint32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned char low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
    if (!Continuation(p[1], low, high) || !Continuation(p[2])) return 0;
    u = (uint32_t(b & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned char low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
    if (!Continuation(p[1], low, high) || !Continuation(p[2]) || !Continuation(p[3])) return 0;
    u = (uint32_t(b & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
  }
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code unit of the escape at p (0xF0 and four digits); -1 when there
// is none.
int32_t Unit(const char* p) {
  if (*p != kEscape_PFileNames) return -1;
  int32_t unit = 0;
  for (int k = 1; k <= 4; ++k) {
    const int d = HexDigit(p[k]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

}  // namespace

namespace {

// The escape at p: the bytes it stands for appended to os and its length;
// 0 when p starts no escape of this layer.
int32_t Unescape(const char* p, std::string& os) {
  const int32_t unit = Unit(p);
  if (unit < 0) return 0;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A character beyond the first 65,536: its two halves.
    const int32_t low = Unit(p + 5);
    if (low < 0xDC00 || low > 0xDFFF) return 0;
    AppendUTF8(os, 0x10000u + (uint32_t(unit - 0xD800) << 10) + uint32_t(low - 0xDC00));
    return 10;
  }
  if (unit >= 0xDC80 && unit <= 0xDCFF) {
    os.push_back(char(unit & 0xFF));  // a byte that was no UTF-8
    return 5;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return 0;
  // Only a character that the 8-bit set lacks is written this way; any
  // other would give one name on disk two forms in the program (and "/"
  // hidden in an escape would cross into another folder).
  if (unit < 0x80 || FromUnicode_PDraw(uint32_t(unit)) >= 0) return 0;
  AppendUTF8(os, uint32_t(unit));
  return 5;
}

// The text as UTF-8 with its escapes undone; a 0xF0 that starts none is
// refused (FALSE), or, when lenient, written as the replacement character.
bool Convert(const char* text, std::string& os, bool lenient) {
  os.clear();
  if (text == nullptr) return true;
  const char* p = text;
  while (*p != '\0') {
    const char* run = p;
    while (*p != '\0' && *p != kEscape_PFileNames) ++p;
    if (p > run) os += ToUTF8_PDraw(run, int32_t(p - run));
    if (*p == '\0') break;
    const int32_t n = Unescape(p, os);
    if (n > 0) {
      p += n;
    } else if (lenient) {
      AppendUTF8(os, 0xFFFD);
      ++p;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ToOS_PFileNames(const char* text, std::string& os) { return Convert(text, os, false); }

bool ToOS_PFileNames(const std::string& text, std::string& os) { return ToOS_PFileNames(text.c_str(), os); }

std::string FromOS_PFileNames(const char* os) {
  std::string out;
  if (os == nullptr) return out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(os);
  while (*p != 0) {
    uint32_t u = 0;
    const int n = Decode(p, u);
    if (n == 0) {
      AppendUnit(out, 0xDC00u | *p);
      ++p;
      continue;
    }
    p += n;
    AppendCharacter_PFileNames(out, u);
  }
  return out;
}

std::string ToUTF8Name_PFileNames(const std::string& text) {
  std::string os;
  Convert(text.c_str(), os, true);
  return os;
}

int32_t DecodeUTF8_PFileNames(const char* bytes, uint32_t& u) {
  if (bytes == nullptr || *bytes == '\0') return 0;
  return Decode(reinterpret_cast<const unsigned char*>(bytes), u);
}

std::string FromUTF8Name_PFileNames(const std::string& bytes) {
  for (const char* p = bytes.c_str(); *p != '\0';) {
    uint32_t u = 0;
    const int32_t n = DecodeUTF8_PFileNames(p, u);
    if (n == 0) return bytes;
    p += n;
  }
  return FromOS_PFileNames(bytes);
}

int32_t EscapedCharacter_PFileNames(const char* text, uint32_t& u) {
  std::string os;
  const int32_t n = text ? Unescape(text, os) : 0;
  if (n == 0) return 0;
  // A byte that was no UTF-8 stands for no character.
  if (DecodeUTF8_PFileNames(os.c_str(), u) != int32_t(os.size())) return 0;
  return n;
}

void AppendCharacter_PFileNames(std::string& text, uint32_t u) {
  const int32_t c = FromUnicode_PDraw(u);
  if (c >= 0) {
    text.push_back(char(c));
  } else if (u < 0x10000) {
    AppendUnit(text, u);
  } else {
    AppendUnit(text, 0xD800u + ((u - 0x10000u) >> 10));
    AppendUnit(text, 0xDC00u + ((u - 0x10000u) & 0x3FFu));
  }
}
