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
#include <cstdint>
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

// ---- Names in what other programs read -------------------------------------
// The escape is the program's own: a name written into a file for another
// program (an export's load line or header, a batch reply, a text file) is
// the name as it stands on disk, in UTF-8, and a name another program
// wrote is read back the same way.

// The name as the file system's bytes, for the contents of a file or a
// reply. A 0xF0 that starts no escape (a text that never was a name) gives
// the replacement character; the rest goes on.
std::string ToUTF8Name_PFileNames(const std::string& text);
// A name another program wrote: well-formed UTF-8 as FromOS_PFileNames
// takes it; any other bytes are the program's 8-bit text as they stand
// (an older peer's name, a controller writing 8-bit text).
std::string FromUTF8Name_PFileNames(const std::string& bytes);

// The character that the escape at text stands for (u) and the length of
// the escape (5, or 10 for the two halves of a character beyond the first
// 65,536); 0 when text holds no escape of a character there (a byte that
// was no UTF-8 is no character).
int32_t EscapedCharacter_PFileNames(const char* text, uint32_t& u);
// The program's text for one character: its 8-bit code, or its escape.
void AppendCharacter_PFileNames(std::string& text, uint32_t u);
// The length of the well-formed UTF-8 character at bytes (u its value); 0
// when the bytes there form none.
int32_t DecodeUTF8_PFileNames(const char* bytes, uint32_t& u);
