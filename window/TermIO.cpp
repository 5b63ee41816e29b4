/*
 * Collects Notebook output in a fixed 256-character pending line while echoing each piece onto the
 * Notebook console, then appends that line to a capped text-line buffer when the line ends. The
 * typed writers format into a local 81-character field and pass it to the common string writer, so
 * the pending line, the console and the change flag move together. The NewLine flag ties line ends
 * to console scrolling: a line end only marks it, and the next text, or a second line end, scrolls
 * the console first. Starting the module installs its writers in the core's hooks, and shutting it
 * down gives back the ones it replaced.
 */
#include "window/TermIO.h"

#include <algorithm>
#include <cstring>

#include "core/HookDefaults.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "platform/PDraw.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"

bool Written_TermIO = false;

namespace {

// Makes a repeated start, or a shutdown without a start, do nothing.
bool initialized = false;
// The core's writers this module replaced, put back when it shuts down.
NotebookTextProc replacedString = nullptr, replacedLine = nullptr, replacedAlertLine = nullptr;
NotebookProc replacedLn = nullptr;

// Text past 256 characters in one line is still drawn on the console but never reaches the buffer.
constexpr int32_t kPendingCapacity = 256;
char BufferString[kPendingCapacity];  // the pending line; NUL-terminated unless full
int32_t PendingChars = 0;
bool NewLine = true;  // the next text starts on a fresh console line

constexpr char kSeparator[] = " (* ------------------------------------------------------------ *) ";
constexpr int32_t kNotebookMaxLines = 20000;

// The Notebook's text-line buffer: the console shell's "List"; before the
// shell has made it, "List" in the shell's directory, made (with its line
// limit) when nothing has made it yet.
BufferHandle NotebookList() {
  if (List_Shell) return List_Shell;
  BufferHandle list = Lookup_Buffer("/Shell/List");
  // A "List" of another organization yields no buffer, so output then reaches only the console.
  if (list) return GetOrganization_Buffer(list) == TextLines_Buffer ? list : nullptr;
  if (!Enter_Buffer("/Shell", Directory_Buffer)) return nullptr;
  list = Create_Buffer("/Shell/List", TextLines_Buffer);
  // The line limit is set only on a buffer made here.
  if (list) SetMaxRecords_BufferText(list, kNotebookMaxLines);
  return list;
}

void AppendPendingLine() {
  // Runs even for an empty pending line, so a bare line end adds an empty line. The pending line
  // is cleared even when no list exists.
  if (BufferHandle list = NotebookList()) AppendChars_BufferText(list, BufferString, kPendingCapacity - 1, PendingChars);
  PendingChars = 0;
  BufferString[0] = 0;
}

// The console's cursor goes to the bottom line of its region, which then
// scrolls up one line, at column 1.
void FreshBottomLine() {
  Terminal* console = ListConsole_EditState;
  if (!console) return;
  // Drawing on the console changes the current port; restoring it keeps the caller's drawing
  // target.
  PPort* saved = GetPort_PDraw();
  CUP_ANSITerm(console, 2147483647, 1);
  NEL_ANSITerm(console);
  SetPort_PDraw(saved);
}

// The common string writer.
void WriteText(const char* text, int32_t n) {
  // Scrolling when a line starts, not when the previous one ends, keeps the finished line on the
  // bottom row until more text comes.
  if (NewLine) FreshBottomLine();
  // Example: with 250 characters pending and n = 10, room is 6, PendingChars becomes 256 and no
  // NUL is written.
  int32_t room = std::min(kPendingCapacity - PendingChars, n);
  if (room > 0) {
    std::memcpy(BufferString + PendingChars, text, size_t(room));
    PendingChars += room;
    if (PendingChars < kPendingCapacity) BufferString[PendingChars] = 0;
  }
  if (Terminal* console = ListConsole_EditState) {
    PPort* saved = GetPort_PDraw();
    Write_ANSITerm(console, StrIn(text, n - 1));
    Update_ANSITerm(console);
    SetPort_PDraw(saved);
  }
  Written_TermIO = true;
  NewLine = false;
}

void WriteField(StrIn text) { WriteText(text.s, Length_Strings(text)); }

// An unsigned 64-bit value by the rules of the cardinal formatter.
void DecodeUnsigned64(uint64_t value, StrOut text, int32_t width) {
  // Values that fit in 32 bits take the same path as WriteCard_TermIO.
  if (value <= 0xFFFFFFFFull) {
    Cardinal_Decode(uint32_t(value), text, width);
    return;
  }
  // 2^64 - 1 has 20 digits, so 24 bytes hold any value plus its NUL.
  char digits[24];
  int32_t n = 0;
  char rev[24];
  do {
    rev[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  for (int32_t i = 0; i < n; ++i) digits[i] = rev[n - 1 - i];
  digits[n] = 0;
  char field[81] = {};
  if (width <= 0) {
    Assign_Strings(field, digits);
  } else if (width >= n) {
    int32_t w = std::min(width, 80);
    std::memset(field, ' ', size_t(w - n));
    std::memcpy(field + (w - n), digits, size_t(n));
  } else {
    int32_t w = std::min(width, 80);
    // Example: width 5 gives " ****"; widths 1 and 2 give only asterisks.
    for (int32_t i = 0; i < w; ++i) field[i] = (width >= 3 && i == 0) ? ' ' : '*';
  }
  Concat_Strings(text, field);
}

// The core's Notebook hooks.
void HookString(const char* text) { WriteString_TermIO(StrIn::C(text)); }
void HookLine(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void HookLn() { WriteLn_TermIO(); }
void HookAlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

}  // namespace

void InitModule_TermIO() {
  if (initialized) return;
  initialized = true;
  InitModule_Hooks();
  InitModule_Strings();
  InitModule_Decode();
  InitModule_BufferText();
  InitModule_RealTime();
  InitModule_EditState();
  InitModule_ANSITerm();
  InitModule_Graphics();
  BufferString[0] = 0;
  PendingChars = 0;
  NewLine = true;
  Written_TermIO = false;
  // Our own writers, still installed from an earlier start, are not what
  // the end gives back.
  replacedString = WriteString_Hooks == HookString ? CoreWriteString_Hooks : WriteString_Hooks;
  // The same check as the line above: a hook that is already ours records the core writer instead.
  replacedLine = WriteLine_Hooks == HookLine ? CoreWriteLine_Hooks : WriteLine_Hooks;
  replacedLn = WriteLn_Hooks == HookLn ? CoreWriteLn_Hooks : WriteLn_Hooks;
  // The alert hook falls back to the core's line writer.
  replacedAlertLine = WriteAlertLine_Hooks == HookAlertLine ? CoreWriteLine_Hooks : WriteAlertLine_Hooks;
  WriteString_Hooks = HookString;
  WriteLine_Hooks = HookLine;
  WriteLn_Hooks = HookLn;
  WriteAlertLine_Hooks = HookAlertLine;
}

void Shutdown_TermIO() {
  if (!initialized) return;
  initialized = false;
  // Writers installed after ours are someone else's: they stay.
  if (WriteString_Hooks == HookString) WriteString_Hooks = replacedString;
  if (WriteLine_Hooks == HookLine) WriteLine_Hooks = replacedLine;
  if (WriteLn_Hooks == HookLn) WriteLn_Hooks = replacedLn;
  if (WriteAlertLine_Hooks == HookAlertLine) WriteAlertLine_Hooks = replacedAlertLine;
}

void WriteString_TermIO(StrIn text) {
  // A null text counts as empty, yet it still scrolls the console at a line start and clears
  // NewLine.
  int32_t n = text.s ? Length_Strings(text) : 0;
  WriteText(text.s, n);
}

void Write_TermIO(char character) {
  char text[2] = {character, 0};
  // A NUL character gives a string of length 0.
  WriteString_TermIO(text);
}

void WriteLn_TermIO() {
  AppendPendingLine();
  // Only a line end that follows another line end scrolls here, so an empty line shows as a blank
  // console row.
  if (NewLine) FreshBottomLine();
  Written_TermIO = true;
  NewLine = true;
}

void WriteLine_TermIO(StrIn text) {
  WriteString_TermIO(text);
  WriteLn_TermIO();
}

// Both texts are five characters, so columns of booleans line up.
void WriteBoolean_TermIO(bool value) { WriteString_TermIO(value ? " TRUE" : "FALSE"); }

void WriteInt_TermIO(int32_t value, int32_t width) {
  char text[81] = {};
  Integer_Decode(value, text, width);
  WriteField(text);
}

void WriteCard_TermIO(uint32_t value, int32_t width) {
  char text[81] = {};
  Cardinal_Decode(value, text, width);
  WriteField(text);
}

void WriteAddress_TermIO(const void* address, int32_t width) {
  char text[81] = {};
  DecodeUnsigned64(uint64_t(reinterpret_cast<uintptr_t>(address)), text, width);
  WriteField(text);
}

void WriteHex_TermIO(uint32_t value, int32_t width) {
  int32_t digits = 1;
  // Counts the hex digits the value needs. Example: 0x1F3 needs 3, so a width of 1 widens to 3.
  for (uint32_t v = value >> 4; v; v >>= 4) ++digits;
  char text[81] = {};
  Hexadecimal_Decode(value, text, std::clamp(width, digits, 80));
  WriteField(text);
}

void WriteReal_TermIO(double value, int32_t width, int32_t digits) {
  char text[81] = {};
  // Example: digits 5 gives a 12-character number; width 10 gives ten asterisks, and width 15
  // gives three blanks first.
  int32_t field = std::clamp(digits, 0, 73) + 7;
  if (width < field) {
    int32_t n = std::clamp(width, 0, 80);
    std::memset(text, '*', size_t(n));
  } else {
    // Caps the blanks so blanks plus number fit the 80 characters before the array's last byte.
    int32_t blanks = std::min(width - field, 80 - field);
    std::memset(text, ' ', size_t(blanks));
    Scientific_Decode(value, text, field);
  }
  WriteField(text);
}

void WriteRealFixed_TermIO(double value, int32_t width, int32_t digits) {
  char text[81] = {};
  Fixed_Decode(value, text, width, digits);
  WriteField(text);
}

void WriteEngineering_TermIO(double value, int32_t width, int32_t numberWidth) {
  char text[81] = {};
  // The blank prefix is capped at 80; a width not larger than numberWidth adds none.
  if (width > numberWidth) std::memset(text, ' ', size_t(std::min(width - numberWidth, 80)));
  Engineering_Decode(value, text, numberWidth);
  WriteField(text);
}

void WriteSet16_TermIO(uint16_t set, int32_t width) {
  // Widths outside 1 to 16 show all 16 bits.
  int32_t bits = (width >= 1 && width <= 16) ? width : 16;
  char text[81] = {};
  Set16_Decode(set, text, bits, bits);
  WriteField(text);
}

void WriteSet32_TermIO(uint32_t set, int32_t width) {
  int32_t bits = (width >= 1 && width <= 32) ? width : 32;
  char text[81] = {};
  Set32_Decode(set, text, bits, bits);
  WriteField(text);
}

void WriteTime_TermIO(RealTimeSeconds time) {
  char text[33] = {};
  ToTime_RealTime(time, text, true);
  WriteField(text);
}

void WriteDate_TermIO(RealTimeSeconds time) {
  char text[33] = {};
  ToDate_RealTime(time, text, true, true);
  WriteField(text);
}

void WriteAlertLine_TermIO(StrIn text) {
  // Ends any partial line first, so the alert starts a line of its own.
  Flush_TermIO();
  SetHighlight_TermIO(true);
  WriteLine_TermIO(text);
  SetHighlight_TermIO(false);
  Sys_Beep(1);
}

void SetHighlight_TermIO(bool on) {
  // Uses the editor's current console, which need not be the Notebook console.
  if (Console_EditState) SGR_ANSITerm(Console_EditState, on ? 1 : 0);
}

void Flush_TermIO() {
  if (PendingChars > 0) AppendPendingLine();
  // Clears the change flag without drawing, and the next text starts a fresh console line.
  Written_TermIO = false;
  NewLine = true;
}

void ClearScreen_TermIO() {
  AppendPendingLine();
  // Marks in the buffer where the console was erased, since the buffer itself keeps its lines.
  if (BufferHandle list = NotebookList()) Append_BufferText(list, kSeparator);
  if (Terminal* console = ListConsole_EditState) {
    PPort* saved = GetPort_PDraw();
    EDc_ANSITerm(console);
    SetPort_PDraw(saved);
  }
  Written_TermIO = true;
  NewLine = true;
}

void ForceUpdate_TermIO() {
  // Draws the editor's window only when a Notebook console exists.
  if (ListConsole_EditState) ForceUpdate_Graphics(Window_EditState);
}
