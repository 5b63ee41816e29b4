// Bounded strings: the program's one string type and its operations.
// A text lives in a char array of fixed capacity K and is passed together
// with its high bound H = K - 1. No operation ever writes beyond the array.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// A text argument that is only read: the array with its high bound.
// Built from a char array (a literal is one too) or from a NUL-terminated
// pointer (high bound = its length, so the NUL sits at the high bound + 1).
struct StrIn {
  const char* s;
  int32_t high;
  template <std::size_t N>
  StrIn(const char (&a)[N]) : s(a), high(static_cast<int32_t>(N) - 1) {}
  template <std::size_t N>
  StrIn(char (&a)[N]) : s(a), high(static_cast<int32_t>(N) - 1) {}
  StrIn(const char* p, int32_t h) : s(p), high(h) {}
  static StrIn C(const char* p) {
    return StrIn(p ? p : "", p ? static_cast<int32_t>(std::strlen(p)) : 0);
  }
};

// A text argument that is written: the array with its high bound.
struct StrOut {
  char* s;
  int32_t high;
  template <std::size_t N>
  StrOut(char (&a)[N]) : s(a), high(static_cast<int32_t>(N) - 1) {}
  StrOut(char* p, int32_t h) : s(p), high(h) {}
  operator StrIn() const { return StrIn(s, high); }
};
