// File names between the program and the file system. The program's texts
// are 8-bit (ASCII and the Roman set above 0x80, as PFonts.cpp maps it); the file system's names are
// UTF-8, as every other program on this system writes and shows them. Every
// path the program hands to the system goes through ToOS_PFileNames, and
// every name the system hands back (a folder's listing, the current or the
// program's folder, a resolved link) through FromOS_PFileNames, in the file
// layer (core/IOBase.h) and nowhere else.
//
// A name on disk may hold characters the 8-bit set lacks (a Greek name, a
// name made by another program) or bytes that are no UTF-8 at all. Such a
// name stays reachable: each of those characters is kept in the program's
// text as the byte 0xF0 followed by the four upper-case hexadecimal digits
// of its UTF-16 code unit (two such escapes for a character beyond the
// first 65,536), and a byte that is no UTF-8 as 0xF0 "DC" and its two hex
// digits. 0xF0 stands for no character of the 8-bit set, so no typed or
// converted text holds one; the escape turns back into the same bytes on
// the way to the system, so the name opens, and a path stored with it (in
// a data file, the settings) opens again in the next run. On the screen
// 0xF0 shows as the replacement character, the digits as they are:
// "αβ.dat" shows as "�03B1�03B2.dat".
#pragma once
#include <string>

// The 8-bit text as the file system's bytes. FALSE (os as far as it got)
// when the text holds a 0xF0 that does not start one of the escapes above.
bool ToOS_PFileNames(const char* text, std::string& os);
bool ToOS_PFileNames(const std::string& text, std::string& os);
// The file system's bytes as the program's 8-bit text; every name has one.
std::string FromOS_PFileNames(const char* os);
inline std::string FromOS_PFileNames(const std::string& os) { return FromOS_PFileNames(os.c_str()); }

// The byte that starts an escape.
constexpr char kEscape_PFileNames = char(0xF0);
