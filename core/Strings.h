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

// The operating system's string form: a length byte (0 to 255) followed by
// up to 255 characters. Used only where texts meet the operating system.
struct PascalString {
  unsigned char bytes[256];
};

// In every procedure below, K is the capacity of an array (high bound + 1).
// A text is the characters before its first NUL, or all K characters when
// the array holds none. Written results never reach beyond the array; what
// does not fit is cut. Procedures that report a length return the new one.

void InitModule_Strings();

// Index of the first NUL, or K when there is none.
int32_t Length_Strings(StrIn text);
// Makes the text empty.
void Clear_Strings(StrOut dst);
// dst := src, cut to H characters and NUL-terminated; an array of capacity 4
// may receive all four characters without a NUL (four-character codes).
int32_t Assign_Strings(StrOut dst, StrIn src);
// Appends src; the result holds at most H characters. A dst that already
// holds H characters or more is left as it is.
int32_t Concat_Strings(StrOut dst, StrIn src);
// Inserts src at pos (0 <= pos <= length of dst); the result is cut to H
// characters. Nothing changes for an empty src or a position outside.
int32_t Insert_Strings(StrOut dst, StrIn src, int32_t pos);
// Deletes count characters from pos; a range reaching beyond the end
// deletes nothing.
int32_t DelString_Strings(StrOut dst, int32_t pos, int32_t count);
// dst := count characters of src from pos; empty when they are not all
// there. May fill dst without a NUL.
int32_t Substring_Strings(StrOut dst, StrIn src, int32_t pos, int32_t count);
// As Substring_Strings, and removes those characters from src.
int32_t Extract_Strings(StrOut dst, StrOut src, int32_t pos, int32_t count);
// Position of the first occurrence of pattern at or after start, -1 if none.
int32_t Search_Strings(StrIn text, StrIn pattern, int32_t start);
// The same, with a to z taken as A to Z.
int32_t SearchCap_Strings(StrIn text, StrIn pattern, int32_t start);
// Occurrences of pattern in text, overlapping ones included; 0 for an empty
// pattern.
int32_t Count_Strings(StrIn text, StrIn pattern);
// -1, 0, 1 by unsigned character codes; a text that ends first is smaller.
int32_t Compare_Strings(StrIn a, StrIn b);
bool Equal_Strings(StrIn a, StrIn b);
// Equal when a to z are taken as A to Z (no other character changes).
bool EqualCap_Strings(StrIn a, StrIn b);
// dst := src with a to z turned into A to Z. May fill dst without a NUL.
int32_t Capitalize_Strings(StrIn src, StrOut dst);
// Removes every occurrence of ch.
int32_t Trim_Strings(StrOut dst, char ch);
// Removes the leading run of ch.
int32_t TrimLeading_Strings(StrOut dst, char ch);
// Removes the trailing run of ch.
int32_t TrimTrailing_Strings(StrOut dst, char ch);
// dst := src with every oldCh replaced by newCh. May fill dst without a NUL.
int32_t Replace_Strings(StrOut dst, StrIn src, char oldCh, char newCh);
// The first 255 characters at most, length-prefixed.
void ToPascal_Strings(StrIn src, PascalString& dst);
// The characters of a length-prefixed string, cut to the capacity of dst.
void FromPascal_Strings(PascalString src, StrOut dst);
