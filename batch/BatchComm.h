// Batch communication: two programs talk through a pair of plain files.
// The controlled program (the receiver) reads command lines from its
// in-file "VxNBatch.In" and writes its answers to its out-file
// "VxNBatch.Out"; the controlling program (the sender) does the opposite.
// Up to four connections share the two files, each in a region of
// 1,048,576 bytes. A region holds one block: a header line "-" or "+",
// eight digits of signature, then text lines; "+" marks a block that is
// complete, "-" one that is being written.
//
// Sources: BatchComm.cpp (the current line, its argument readers, reply
// building, binhex, reading and writing blocks), BatchEngine.cpp (start-up,
// one pass, signatures, answering, the pending lines, ending, traces and
// the debug log), BatchCommands.cpp (the link's own commands).
//
// The files are outside input: whoever may write the batch folder commands
// the program. Nothing read from them may block or exhaust the program: the
// files are opened only as regular files and never through a symbolic link,
// a block is read up to the end of its region, lines are cut at 10,239
// characters, and the lines waiting to go out stop at 1,024 per connection.
#pragma once
#include <cstdint>

#include "core/Strings.h"

constexpr int32_t kLineSize_BatchComm = 10240;        // a line and its terminator
constexpr int32_t kRegionSize_BatchComm = 1048576;    // one connection's bytes in each file
constexpr int32_t kMaxSignature_BatchComm = 99999996;
constexpr int32_t kMaxConnections_BatchComm = 4;
constexpr int32_t kMaxPending_BatchComm = 1024;       // lines waiting per connection

// ---- the current line ---------------------------------------------------------------------

extern char InputString_BatchComm[kLineSize_BatchComm];   // the line being executed
extern char Command_BatchComm[kLineSize_BatchComm];       // its command word (with its blank or "=")
extern int32_t CommandLength_BatchComm;
extern int32_t InIndex_BatchComm;                         // read position in the line
extern char OutputString_BatchComm[kLineSize_BatchComm];  // the reply; empty: none
// 0 none, 1 syntax, 2 range, 3 not found, 4 I/O error, above: unknown.
extern uint8_t Error_BatchComm;
extern char InFile_BatchComm[256];
extern char OutFile_BatchComm[256];
// Engine messages and traces reach the Notebook only while this is on.
extern bool WriteToTermIO_BatchComm;

// Makes text the current line and reads its command word: the read
// position, the reply and the error start afresh. FALSE when the command
// word is empty (which ends a block).
bool SetLine_BatchComm(StrIn text);
// The reply word of an error code ("error_syntax", ...).
const char* ErrorWord_BatchComm(uint8_t code);
// Makes the reply line an error reply: word (an error word of a command's
// own, "error_access_denied"), a colon, a blank and the command word in
// double quotes, as the engine answers an error code. The replies that
// stand alone ("error_open_denied", "error_NoLogin", ...) do not use it.
void ErrorReply_BatchComm(const char* word);
// Appends the colon, the blank and the command word in double quotes.
void AppendCommandWord_BatchComm(StrOut reply);

// ---- reading the current line (all comparisons case-sensitive) ----------------------------

// Whether the first n characters of a and b agree. Words are short: they
// are compared in place, a library call costs more than they do.
inline bool SameChars_BatchComm(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The command word equals text exactly: the first CommandLength
// characters agree (the command word holds no NUL, so neither do they) and
// text ends right there. Inline: a line is tried against many words.
inline bool IsCommand_BatchComm(StrIn text) {
  const int32_t n = CommandLength_BatchComm;
  if (text.high != n && (text.high < n || text.s[n] != 0)) return false;
  return SameChars_BatchComm(Command_BatchComm, text.s, n);
}
// The command word starts with prefix; the rest of the word is then read as
// the first argument.
bool IsIndexedCommand_BatchComm(StrIn prefix);
// The length of the current line.
int32_t LineLength_BatchComm();
// Whether the first length characters of text hold "error_": the mark of
// a line that reports an error.
bool HoldsErrorWord_BatchComm(const char* text, int32_t length);
// The same for the current line, found as it was read.
bool LineHoldsErrorWord_BatchComm();
// The line continues with exactly text (nothing skipped); moves behind it.
bool IsNext_BatchComm(StrIn text);
// The next word or quoted string into buffer (at most buffer.high
// characters); TRUE for a word of at least one character or a complete
// quoted string.
bool GetNextString_BatchComm(StrOut buffer, int32_t& count);
// A real in engineering notation; once an error is set, FALSE at once.
// Only a finite number is taken: "nan", "inf" or one beyond the doubles'
// range is a syntax error.
bool GetNextReal_BatchComm(double& value);
// The same, but a number that is not finite is taken too, for a command
// that answers it as out of range.
bool GetNextAnyReal_BatchComm(double& value);
// A signed integer (magnitude letters allowed) within min..max; a bad word
// sets error 1, a value outside error 2; once an error is set, FALSE.
bool GetNextNumber_BatchComm(int32_t min, int32_t max, int32_t& value);
// The rest of the line unchanged; empty and FALSE when it is longer than
// buffer.high characters.
bool GetNextBlock_BatchComm(StrOut buffer, int32_t& count);
// The rest of the line after blanks (a quoted text without its quotes),
// cut to the buffer; the read position stays. TRUE when not empty.
bool GetRestOfLine_BatchComm(StrOut buffer);

// ---- building the reply -------------------------------------------------------------------

// text, with "Reply_" in front in polling mode unless "BatchUseReply.Off"
// existed at start-up.
void AddPrefix_BatchComm(StrIn text, StrOut out);
void StartReply_BatchComm(StrIn text);
// Appends count bytes as binhex (low nibble + 32, high nibble + 32); FALSE
// and nothing appended when the text would reach text.high.
bool CharToBinhex_BatchComm(const uint8_t* bytes, int32_t count, StrOut text);
// Decodes count binhex characters in place into count / 2 bytes; the
// following count / 2 bytes become zero.
void BinhexToChar_BatchComm(char* text, int32_t count);

// ---- sending a line outside a reply -------------------------------------------------------

// Polling: queued for the connection's next block (replace: pending lines
// with the same first word go first). Bidirectional: a block of its own.
void WriteToOutFile_BatchComm(StrIn text, bool replace, int32_t connection);

// ---- the connection engine (BatchEngine.cpp) -------------------------------------------------

// The command procedure executes the current line as a program command
// and tells whether it knew the word.
using CommandProc_BatchComm = bool (*)();
using PlainProc_BatchComm = void (*)();

void InitModule_BatchComm();
bool Startup_BatchComm(bool isSender, bool polling, int32_t connections, int32_t addressIndex);
// One pass of the main loop's filter; TRUE when a block was answered.
bool Process_BatchComm(CommandProc_BatchComm command, PlainProc_BatchComm shutdown, PlainProc_BatchComm end);
void Shutdown_BatchComm();
bool Running_BatchComm();
bool GetTimeout_BatchComm();
bool GetSender_BatchComm();
bool GetPolling_BatchComm();
void GetSignatures_BatchComm(int32_t& read, int32_t& write);
void DeleteFiles_BatchComm();

// The engine's state, for the commands and for tests.
struct BatchConnection {
  bool IsSender;
  bool Polling;
  bool MultiConnections;
  int32_t ConnectionsM1;
  int32_t AddressIndex;
  bool UseReply;
  uint8_t Status;  // 0 never started, 1 starting, 2 processing, 3 stopped
  bool Executing;
  int32_t ReadSignature[kMaxConnections_BatchComm];
  int32_t WriteSignature[kMaxConnections_BatchComm];
  int32_t LastInSignature[kMaxConnections_BatchComm];
  int32_t LastOutSignature[kMaxConnections_BatchComm];
  double MinSleepTime;
  double ActiveSleepTime;
  double NextReadTime;
  double LastWriteTime;
  int32_t TimeoutCount;
  bool TimeoutOccurred;
  bool MissmatchOccurred;
  bool WriteHeartbeat;
  bool DebugLogToTermIO;
  bool DebugLogToFile;
  bool DebugOutFile;
};
extern BatchConnection Connection_BatchComm;
// The lines waiting on a connection, oldest first.
int32_t PendingCount_BatchComm(int32_t connection);

// ---- the link's own commands (BatchCommands.cpp) ---------------------------------------------

struct CommandResult_BatchComm {
  bool stop;      // reading of the block stops after this line
  bool end;       // the communication ends
  bool shutdown;  // the program ends
  bool wait;      // wait for the macro before the next line
};
CommandResult_BatchComm ProcessNextCommand_56(CommandProc_BatchComm command);

// Engine services the commands use (BatchEngine.cpp).
double Now_BatchComm();
// The longest sleep between two passes: ten years. The deadlines computed
// from the sleep (up to 20 times it, after the clock) stay exact far beyond
// it, and a longer one could only leave the link unread for good.
constexpr double kMaxSleep_BatchComm = 315360000.0;
// The sleep as "SetSleep " takes it; a value outside 0..kMaxSleep_BatchComm
// is taken as the nearest end of that range.
void SetSleep_BatchComm(double seconds);
void DebugLog_BatchComm(bool on);
void Message_BatchComm(StrIn text);  // a Notebook line while Notebook output is on
