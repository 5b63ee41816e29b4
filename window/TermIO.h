// The Notebook writer: the one way the program writes messages, results,
// listings and error reports for the user. Text goes at once into one
// pending line and onto the Notebook console's bottom line; ending the line
// appends the pending line to the Notebook's text-line buffer ("List" in
// the shell's directory). Writing never fails and never blocks, whether or
// not the Notebook window exists; without it only the buffer changes.
//
// Text arguments are read up to their first NUL or the end of the array.
// Widths are character counts.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"

// The Notebook text changed since the Notebook window last showed it.
extern bool Written_TermIO;

// The initial state (nothing pending, next text on a fresh line); also
// routes the core's Notebook hooks (core/Hooks.h) here.
void InitModule_TermIO();
// Gives the core's Notebook hooks back to the writers the start replaced
// (those it still holds); the next start routes them here again.
void Shutdown_TermIO();

void WriteString_TermIO(StrIn text);
void Write_TermIO(char character);
void WriteLn_TermIO();
void WriteLine_TermIO(StrIn text);
void WriteBoolean_TermIO(bool value);  // " TRUE" or "FALSE"
void WriteInt_TermIO(int32_t value, int32_t width);
void WriteCard_TermIO(uint32_t value, int32_t width);
void WriteAddress_TermIO(const void* address, int32_t width);
// Upper-case digits, the field widened to the digits the value needs.
void WriteHex_TermIO(uint32_t value, int32_t width);
// Scientific notation in a field of digits + 7 characters; width asterisks
// when width is smaller, leading blanks when it is larger.
void WriteReal_TermIO(double value, int32_t width, int32_t digits);
void WriteRealFixed_TermIO(double value, int32_t width, int32_t digits);
void WriteEngineering_TermIO(double value, int32_t width, int32_t numberWidth);
void WriteSet16_TermIO(uint16_t set, int32_t width);
void WriteSet32_TermIO(uint32_t set, int32_t width);
void WriteTime_TermIO(RealTimeSeconds time);  // hh:mm:ss.mmm
void WriteDate_TermIO(RealTimeSeconds time);  // YYYY/MM/DD hh:mm:ss.mmm
// Ends a partly written line, writes the text as a highlighted line of its
// own and beeps.
void WriteAlertLine_TermIO(StrIn text);
// Rendition 1 (on) or 0 on the editor's current console.
void SetHighlight_TermIO(bool on);
// Moves a non-empty pending line into the buffer without touching the
// console.
void Flush_TermIO();
// Closes the pending line, appends a separator line and erases the console.
void ClearScreen_TermIO();
// Draws the Notebook window at once when it exists.
void ForceUpdate_TermIO();
