// The connection engine of batch communication: opens the two files as
// sender or receiver, reads a block whenever the other side completed a
// new one, hands each line to the commands and writes the answer block
// with the replies and the lines waiting to go out. It runs from the main
// loop's filter; its only waits are deadlines on the program's clock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/BatchComm.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The one link state of the program; the command code reaches it through its own alias, so both
// files read and change the same fields.
BatchConnection Connection_BatchComm;

namespace {

BatchConnection& C = Connection_BatchComm;

// Opened by Connect and DebugActivate, closed by DoClose_41 and then reset to default handles by
// SetToClose_40.
IOHandle inFile, outFile, debugFile;
int64_t inPos = 0;   // where the next line of the in-file is read
// WriteHeader sets it just behind the header, WriteLineOut advances it, and EndBlock ends the
// block there.
int64_t outPos = 0;  // where the next line of the out-file goes
// Numbers the lines DebugWrite logs without a prefix; it wraps at 1,000,000 so "%6d" stays six
// digits, and DebugActivate restarts it at 0.
int32_t debugWriteIndex = 0;
// One queue per connection of lines for the next answer block in polling mode: PushOnStack_49
// fills it, ProcessWriting_58 and SetToClose_40 empty it.
std::vector<std::string> pending[kMaxConnections_BatchComm];
// Holds the line the last ReadLine read; callers must use or copy it before the next ReadLine
// overwrites it.
char lineBuffer[kLineSize_BatchComm];
// Guards only the start of the helper modules; the rest of InitModule_BatchComm runs on every
// call.
bool initialized = false;

// The times of the link are the clock plus multiples of the sleep; a sum or
// product beyond the doubles' range stays at the largest one, so that a
// deadline never turns into infinity (or NaN) that no clock reaches.
double Saturated(double x) { return x < DBL_MAX ? x : DBL_MAX; }
// Saturated keeps x only when x < DBL_MAX, which is false for infinity and NaN, so both come back
// as DBL_MAX.
double Later(double time, double delay) { return Saturated(time + delay); }
// Used for the time-out back-off, with factors 5 and 4.
double Times(double factor, double seconds) { return Saturated(factor * seconds); }

// A signature outside 0..kMaxSignature_BatchComm becomes 0, so counting up by 2 starts again at 0;
// the 64-bit argument lets callers add 2 to a 32-bit value without overflow.
int32_t Wrap(int64_t sig) { return sig < 0 || sig > kMaxSignature_BatchComm ? 0 : int32_t(sig); }
// Each connection owns a fixed slice of both files: connection 2 starts at 2 ×
// kRegionSize_BatchComm.
int64_t RegionStart(int32_t c) { return int64_t(c) * kRegionSize_BatchComm; }
// One past the region's last byte; reads and writes stay below it.
int64_t RegionEnd(int32_t c) { return RegionStart(c) + kRegionSize_BatchComm; }

// Notebook output only while WriteToTermIO_BatchComm is on, so file errors and status notes are
// silent when it is off.
void Note(const std::string& text) {
  if (WriteToTermIO_BatchComm) WriteLine_TermIO(StrIn::C(text.c_str()));
}

// "<action> "<name>": <message of the last file error>"; the line's error
// becomes an I/O error.
void FileError(const char* action, const char* name) {
  char message[256] = "";
  Message_IOFiles(GetError_IOFiles(), message);
  Note(std::string(action) + " \"" + name + "\": " + message);
  // Any nonzero Error_BatchComm left after a command is turned into an error reply by
  // ProcessReading_59.
  Error_BatchComm = 4;
}

// The batch files are opened only as regular files and never through a
// symbolic link: a FIFO would block the program on its open or its reads,
// and a link would let the batch folder point the program at any file.
bool OpenBatchFile(const char* name, bool create, bool mayWrite, IOHandle& handle) {
  // Starts from a default handle, so no failure path leaves an earlier handle's fields behind.
  handle = IOHandle{};
  std::string os;
  // A name that does not convert to a non-empty OS path is refused before any open call.
  if (!OSName_IOBase(StrIn::C(name), os) || os.empty()) {
    Result_IOBase = -37;
    return false;
  }
  const char* path = os.c_str();
  // O_NONBLOCK lets the open of a FIFO return instead of waiting for a writer, O_NOFOLLOW makes it
  // fail with ELOOP on a symbolic link, and O_CLOEXEC keeps the descriptor out of child processes.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (mayWrite ? O_RDWR : O_RDONLY);
  // Mode 0666 applies only when the file is created and is reduced by the process umask.
  if (create) flags |= O_CREAT;
  int fd;
  // Retried when a signal interrupts the open.
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  // An existing file that cannot be opened for writing (no permission or a read-only file system)
  // is opened read-only when nothing is to be created; its mode then lacks IOWrite.
  if (fd < 0 && !create && mayWrite && (errno == EACCES || errno == EROFS)) {
    flags = (flags & ~O_RDWR) | O_RDONLY;
    fd = open(path, flags, 0666);
  }
  if (fd < 0) {
    // A refused link gets the same code as a file that is not regular; other errors go through
    // OSErrorCode_IOBase.
    Result_IOBase = errno == ELOOP ? int16_t(-43) : OSErrorCode_IOBase(errno);
    return false;
  }
  struct stat st;
  // Checked on the descriptor actually opened; the descriptor must also fit the 16-bit fileRef.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fd > INT16_MAX) {
    close(fd);
    Result_IOBase = -43;
    return false;
  }
  // Blocking mode comes back after the checks, so reads and writes wait as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Shared like every shared open of the program's files: side by side with
  // other shared writers, never beside an exclusive one.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    // Only EWOULDBLOCK, an exclusive lock held elsewhere, refuses the file; other flock failures
    // let the open go on.
    close(fd);
    Result_IOBase = -49;
    return false;
  }
  // Emptied only after the lock is held, so a file locked exclusively elsewhere is not truncated.
  if (create && ftruncate(fd, 0) != 0) {
    close(fd);
    Result_IOBase = OSErrorCode_IOBase(errno);
    return false;
  }
  handle.fileRef = int16_t(fd);
  // IOWrite is recorded only when O_RDWR survived the read-only fallback.
  handle.mode = IOOpenMode(IORead | IOShared | ((flags & O_RDWR) ? IOWrite : 0));
  handle.isOpen = true;
  Result_IOBase = 0;
  return true;
}

// ---- debug log --------------------------------------------------------------------------------

void DebugWrite(const char* prefix, int32_t connection, StrIn text) {
  if (!C.DebugLogToFile || !debugFile.isOpen) return;
  char head[32];
  // Without a prefix the line gets the next running number; with one, such as "   out", the prefix
  // stands in its place.
  if (prefix == nullptr) {
    debugWriteIndex = (debugWriteIndex + 1) % 1000000;
    std::snprintf(head, sizeof head, "%6d", debugWriteIndex);
  } else {
    std::snprintf(head, sizeof head, "%s", prefix);
  }
  std::string line = head;
  // The connection number is added only with several connections, e.g. "   out-2: ...".
  if (C.MultiConnections) line += "-" + std::to_string(connection);
  line += ": ";
  line.append(text.s, size_t(Length_Strings(text)));
  int32_t n = int32_t(line.size());
  // A failed position or write turns file logging off and closes the log, so a broken log is not
  // tried again for each line.
  if (!SetPosition_IOBytes(debugFile, 1, 0) || !WriteLine_IOBytes(debugFile, n, line.c_str())) {
    C.DebugLogToFile = false;
    Close_IOBytes(debugFile);
  }
}

void DebugActivate() {
  if (debugFile.isOpen) return;
  char time[32] = "";
  // The time of day becomes part of the log name: blanks turn into '_' and '.', '/' and ':' into
  // '-', so the name holds no folder separator.
  ToTime_RealTime(GetTime_RealTime(), time, false);
  std::string name = C.IsSender ? "BatchSender" : "BatchReceiver";
  // A receiver among several connections adds its 1-based number, e.g. AddressIndex 1 gives
  // "BatchReceiver2Log_", so receivers in one folder keep separate logs.
  if (C.MultiConnections && !C.IsSender) name += std::to_string(C.AddressIndex + 1);
  name += "Log_";
  for (const char* p = time; *p != 0; ++p) name += (*p == ' ') ? '_' : (*p == '.' || *p == '/' || *p == ':') ? '-' : *p;
  name += ".txt";
  // The log belongs to the program's folder, not to whatever folder is the
  // default one by now (after the configuration, the common folder).
  if (ApplHomePath_StimBase[0] != '\0') {
    // strnlen bounds the read to the array; the check above guarantees a non-empty string, so
    // back() is valid.
    std::string home(ApplHomePath_StimBase, strnlen(ApplHomePath_StimBase, sizeof ApplHomePath_StimBase));
    if (home.back() != DirCharacter_IOBase) home += DirCharacter_IOBase;
    name = home + name;
  }
  // On failure the alert shows the file error and file logging stays off.
  if (!Open_IOBytes(StrIn::C(name.c_str()), nullptr, IOOpenMode(IOWrite | IOCreate | IOShared), debugFile)) {
    char message[256] = "";
    Message_IOFiles(GetError_IOFiles(), message);
    OK_Alert(StrIn::C(("BatchLog Failed: " + std::string(message)).c_str()));
    C.DebugLogToFile = false;
    return;
  }
  C.DebugLogToFile = true;
  debugWriteIndex = 0;
}

// Turns the flag off even when no log is open.
void DebugClose() {
  if (debugFile.isOpen) Close_IOBytes(debugFile);
  C.DebugLogToFile = false;
}

// ---- Notebook trace ---------------------------------------------------------------------------

void Trace(const char* action, int32_t sig, StrIn text) {
  if (!WriteToTermIO_BatchComm) return;
  // Lines containing HEARTBEAT are left out unless heartbeats are to be written.
  if (!C.WriteHeartbeat && SearchCap_Strings(text, "HEARTBEAT", 0) >= 0) return;
  std::string line = std::string(action) + " [" + std::to_string(sig);
  // Only a polling sender in debug mode adds its counters, e.g. "received [12,3,missed] Echo x".
  if (C.DebugLogToTermIO && C.IsSender && C.Polling) {
    line += "," + std::to_string(C.TimeoutCount);
    if (C.MissmatchOccurred) line += ",missed";
    if (C.TimeoutOccurred) line += ",timeout";
  }
  line += "] ";
  line.append(text.s, size_t(Length_Strings(text)));
  WriteLine_TermIO(StrIn::C(line.c_str()));
}

// ---- reading ----------------------------------------------------------------------------------

// The next line of the connection's region into lineBuffer. A CR, LF, CR LF
// or zero byte ends a line; a line without an end within 10,239 bytes comes
// in pieces. Nothing is read beyond the region, so a block is at most
// 1,048,576 bytes however its lines are made.
bool ReadLine(int32_t connection) {
  // Emptied first, so every failing return leaves an empty line.
  lineBuffer[0] = 0;
  const int64_t end = RegionEnd(connection);
  // SetPosition_IOBytes takes a 32-bit position, so a larger one is refused.
  if (!inFile.isOpen || inPos >= end || inPos > INT32_MAX) {
    Error_BatchComm = 4;
    return false;
  }
  // Never reads past the region: with 5 bytes left, count is 5.
  int32_t count = int32_t(std::min<int64_t>(kLineSize_BatchComm, end - inPos));
  if (!SetPosition_IOBytes(inFile, 0, int32_t(inPos))) {
    Error_BatchComm = 4;
    return false;
  }
  // count becomes the number of bytes actually read; zero, as at the file's end, is a read error.
  Read_IOBytes(inFile, count, lineBuffer);
  if (count <= 0) {
    lineBuffer[0] = 0;
    Error_BatchComm = 4;
    return false;
  }
  int32_t length = 0;
  while (length < count && lineBuffer[length] != '\r' && lineBuffer[length] != '\n' && lineBuffer[length] != 0)
    ++length;
  int32_t advance;
  // A found end is skipped, with the LF of a CR LF pair: "Echo x\r\n" gives length 6 and advance
  // 8.
  if (length < count) {
    advance = length + 1;
    if (lineBuffer[length] == '\r' && length + 1 < count && lineBuffer[length + 1] == '\n') ++advance;
  } else {
    if (length > kLineSize_BatchComm - 1) length = kLineSize_BatchComm - 1;
    advance = length;
  }
  lineBuffer[length] = 0;
  inPos += advance;
  // Every line read is logged with a running number.
  DebugWrite(nullptr, connection, StrIn(lineBuffer, length));
  return true;
}

// Empty only for an empty line; everything else that is no number is Syntax.
enum class Header { Ok, Syntax, Empty };

// The header number: blanks, an optional sign, digits, then a line end, a
// blank or nothing. A number beyond 32 bits is no signature.
Header ParseHeader(const char* line, int32_t& sig) {
  // sig stays 0 on every result but Ok.
  sig = 0;
  if (line[0] == 0) return Header::Empty;
  int32_t i = 0;
  while (line[i] == ' ') ++i;
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
  int64_t value = 0;
  int32_t digits = 0;
  while (line[i] >= '0' && line[i] <= '9') {
    value = value * 10 + (line[i++] - '0');
    // Checked after each digit in 64 bits: "2147483648" fails at the tenth digit, and so does its
    // negative.
    if (value > INT32_MAX) return Header::Syntax;
    ++digits;
  }
  if (digits == 0) return Header::Syntax;
  // "12 Echo" is Ok, "12x" is Syntax.
  if (line[i] != 0 && line[i] != ' ' && line[i] != '\r' && line[i] != '\n') return Header::Syntax;
  sig = int32_t(negative ? -value : value);
  return Header::Ok;
}

// The beep always sounds; the two notes appear only with Notebook output on.
void HeaderSyntaxLines(const char* line, bool empty) {
  Beep_Alert();
  Note("  ## syntax error in command header! ##  ");
  Note(empty ? "  ## file is empty!                  ##  " : std::string("  ## -> \"") + line + "\"  ");
}

// Whether the connection's in-region holds a block to work on; newLines
// tells whether its lines are new.
bool GetSignature_31(int32_t c, bool& newLines) {
  // Only a polling sender can set it false below.
  newLines = true;
  // The header is the first line of the region.
  inPos = RegionStart(c);
  if (!ReadLine(c)) {
    Error_BatchComm = 4;
    return false;
  }
  // An empty region holds no block yet; the read signature starts again at 0.
  if (lineBuffer[0] == 0) {
    C.ReadSignature[c] = 0;
    return false;
  }
  // A leading '-' marks a block still being written, since EndBlock puts the '+' there last; a
  // lone "+" is no block either.
  if (lineBuffer[0] == '-' || (lineBuffer[0] == '+' && lineBuffer[1] == 0)) return false;
  int32_t sig = 0;
  if (ParseHeader(lineBuffer, sig) != Header::Ok) {
    Error_BatchComm = 1;
    HeaderSyntaxLines(lineBuffer, false);
    return false;
  }
  // Negative numbers that pass the check above, such as one with blanks before its '-', are
  // skipped.
  if (sig < 0) return false;
  // A receiver answers with the signature of the block it read, so a polling sender sees its own
  // last signature when answered.
  if (C.IsSender && C.Polling) {
    if (sig == C.LastOutSignature[c]) {
      // An answer again: the time-out is over.
      C.TimeoutCount = 0;
      C.TimeoutOccurred = false;
      C.ActiveSleepTime = C.MinSleepTime;
    } else {
      C.MissmatchOccurred = true;
      // A missing answer within 2 seconds of the last write is not counted: the receiver had too
      // little time.
      if (Now_BatchComm() - C.LastWriteTime < 2.0) return false;
      ++C.TimeoutCount;
      // At the third miss the sleep grows to 5 × the minimum and the next read moves on by 4 ×
      // that: 0.1 s gives 0.5 s, and the read comes 2.0 s later.
      if (C.TimeoutCount == 3) {
        C.ActiveSleepTime = Times(5.0, C.MinSleepTime);
        C.NextReadTime = Later(C.NextReadTime, Times(4.0, C.ActiveSleepTime));
      }
      // Every miss beyond the sixth sets the flag and repeats the note.
      if (C.TimeoutCount > 6) {
        C.TimeoutOccurred = true;
        Note("Slave application not answering.");
      }
    }
    // An unchanged answer still returns true, so a new block is written, but its lines are not
    // worked on again.
    newLines = sig != C.LastInSignature[c];
    // The next block counts on 2 from the answer, skipping the signature last written: answer 10
    // and last out 12 give 14.
    int64_t next = int64_t(sig) + 2;
    if (next == C.LastOutSignature[c]) next += 2;
    C.ReadSignature[c] = Wrap(next);
  } else {
    // A block with the signature already read is not worked on again.
    if (sig == C.LastInSignature[c]) return false;
    C.ReadSignature[c] = Wrap(sig);
  }
  // Kept for the comparisons of the next call.
  C.LastInSignature[c] = sig;
  return true;
}

// ---- writing ----------------------------------------------------------------------------------

// Step 1 of a block: the "-" header at the region start.
bool WriteHeader(int32_t c, int32_t sig) {
  char text[16];
  // Signature 42 gives "-00000042"; the '-' tells the reader the block is not finished.
  std::snprintf(text, sizeof text, "-%08d", Wrap(sig));
  int32_t n = int32_t(std::strlen(text));
  if (!outFile.isOpen || !SetPosition_IOBytes(outFile, 0, int32_t(RegionStart(c))) ||
      !WriteLine_IOBytes(outFile, n, text)) {
    FileError("Error writing signature", OutFile_BatchComm);
    return false;
  }
  // The lines follow right behind the header.
  outPos = RegionStart(c) + n;
  return true;
}

// Step 2: a line behind the previous one. A line that would run past the
// region (or into the end mark of several connections) is not written.
bool WriteLineOut(int32_t c, StrIn text, bool log) {
  const int32_t length = Length_Strings(text);
  // Four bytes below the region end stay free for EndBlock's zero bytes; the line plus two bytes
  // must fit below that.
  const int64_t limit = RegionEnd(c) - 4;
  int32_t n = length;
  if (outPos + length + 2 > limit || !SetPosition_IOBytes(outFile, 0, int32_t(outPos)) ||
      !WriteLine_IOBytes(outFile, n, text.s)) {
    FileError("Error writing to out-file", OutFile_BatchComm);
    return false;
  }
  outPos += n;
  // Heartbeats pass log false and stay out of the debug log.
  if (log) DebugWrite("   out", c, text);
  return true;
}

// Shows the first 79 bytes of the out-file with line ends as '_' and zero bytes as char 165.
void ShowOutFile() {
  unsigned char bytes[80];
  int32_t n = 79;
  if (!SetPosition_IOBytes(outFile, 0, 0)) return;
  Read_IOBytes(outFile, n, bytes);
  std::string shown;
  for (int32_t i = 0; i < n; ++i)
    shown += bytes[i] == '\r' || bytes[i] == '\n' ? '_' : bytes[i] == 0 ? char(165) : char(bytes[i]);
  Note("WritePositiveSign : " + std::to_string(n) + " => \"" + shown + "\"");
}

// Steps 3 to 5: the end of the block, then the header again with "+".
bool EndBlock(int32_t c, int32_t sig) {
  bool ok = true;
  // Several connections share the file, so it cannot be cut; four zero bytes end the block
  // instead, and ReadLine then reads an empty line that stops the reading loop.
  if (C.MultiConnections) {
    static const char zeros[4] = {0, 0, 0, 0};
    int32_t n = 4;
    ok = SetPosition_IOBytes(outFile, 0, int32_t(outPos)) && Write_IOBytes(outFile, n, zeros);
  } else {
    // A single connection's file is cut at outPos, so nothing of a longer older block is left.
    ok = SetLength_IOBytes(outFile, int32_t(outPos));
  }
  if (!ok) {
    FileError("Error terminating out-file", OutFile_BatchComm);
    return false;
  }
  // The header is written again, then its '-' becomes '+', so the block counts as complete only
  // once everything else is in place.
  if (!WriteHeader(c, sig)) return false;
  int32_t n = 1;
  if (!SetPosition_IOBytes(outFile, 0, int32_t(RegionStart(c))) || !Write_IOBytes(outFile, n, "+")) {
    FileError("Error writing positive signature", OutFile_BatchComm);
    return false;
  }
  if (C.DebugOutFile) ShowOutFile();
  // GetSignature_31 compares answers with this, and LastWriteTime gives the 2-second grace.
  C.LastOutSignature[c] = Wrap(sig);
  C.LastWriteTime = Now_BatchComm();
  return true;
}

// A block of one line of its own.
bool WriteBlock(int32_t c, int32_t sig, StrIn text) {
  if (!WriteHeader(c, sig)) return false;
  const bool ok = WriteLineOut(c, text, true);
  // EndBlock runs even when the line failed, so the block is still closed; the result is false if
  // either step failed.
  return EndBlock(c, sig) && ok;
}

// The caller has written the header; this writes the queued lines, a heartbeat for a polling
// sender, then ends the block.
bool ProcessWriting_58(int32_t c, int32_t sig) {
  bool ok = true;
  for (const std::string& line : pending[c]) {
    if (line.empty()) continue;
    // The write comes first in the expression, so each line is tried even after an earlier
    // failure.
    ok = WriteLineOut(c, StrIn::C(line.c_str()), true) && ok;
    Trace(C.DebugLogToTermIO ? "appended" : "message ", C.ReadSignature[c], StrIn::C(line.c_str()));
  }
  // The queue is cleared whether or not its lines were written.
  pending[c].clear();
  if (C.IsSender && C.Polling) ok = WriteLineOut(c, "Heartbeat", false) && ok;
  ok = EndBlock(c, sig) && ok;
  // Both signatures become the block's.
  C.ReadSignature[c] = C.WriteSignature[c] = Wrap(sig);
  return ok;
}

// ---- state ------------------------------------------------------------------------------------

void SetToClose_40() {
  // Resets the state without closing anything; DoClose_41 closes the files first. LastInSignature
  // -1 makes any first header differ from it.
  C.Executing = false;
  Error_BatchComm = 0;
  for (auto& p : pending) p.clear();
  inFile = IOHandle{};
  outFile = IOHandle{};
  C.NextReadTime = 0.0;
  C.LastWriteTime = 0.0;
  C.TimeoutCount = 0;
  for (int32_t c = 0; c < kMaxConnections_BatchComm; ++c) {
    C.ReadSignature[c] = C.WriteSignature[c] = C.LastOutSignature[c] = 0;
    C.LastInSignature[c] = -1;
  }
}

void DoClose_41() {
  if (inFile.isOpen) Close_IOBytes(inFile);
  if (outFile.isOpen) Close_IOBytes(outFile);
  DebugClose();
  SetToClose_40();
}

bool ExtendFile(IOHandle& file, const char* name) {
  static const char zeros[10240] = {};
  // Four connections need four regions in each file.
  const int64_t want = int64_t(C.ConnectionsM1 + 1) * kRegionSize_BatchComm;
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return false;
  // A file is only grown, never shortened.
  if (length >= want) return true;
  if (!SetPosition_IOBytes(file, 0, length)) {
    FileError("Error extending", name);
    return false;
  }
  // Zeros go in chunks of at most 10,240 bytes from the current length up to the size wanted.
  for (int64_t at = length; at < want;) {
    int32_t n = int32_t(std::min<int64_t>(sizeof zeros, want - at));
    if (!Write_IOBytes(file, n, zeros)) {
      FileError("Error extending", name);
      return false;
    }
    at += n;
  }
  return true;
}

bool Connect(bool isSender, bool polling, int32_t connections, int32_t addressIndex) {
  // Every start closes whatever was open before.
  DoClose_41();
  // Process_BatchComm keeps calling Connect again while Status is neither 0 nor 3.
  C.Status = 1;
  C.IsSender = isSender;
  C.Polling = polling;
  // Several connections only with polling.
  C.MultiConnections = polling && connections > 1;
  C.ConnectionsM1 = connections - 1;
  C.UseReply = !Exists_TellTaleFile("BatchUseReply.Off");
  // Anything out of range falls back to the one connection 0.
  if (C.MultiConnections && C.ConnectionsM1 >= 0 && C.ConnectionsM1 <= 3 && addressIndex >= 0 && addressIndex <= 3) {
    C.AddressIndex = addressIndex;
  } else {
    C.MultiConnections = false;
    C.ConnectionsM1 = 0;
    C.AddressIndex = 0;
  }
  C.TimeoutOccurred = false;
  C.MissmatchOccurred = false;
  if (C.IsSender) C.AddressIndex = 0;
  // A sender creates and so empties the in-file; a receiver needs an existing one, and writes to
  // it only when ExtendFile may have to grow it.
  if (!OpenBatchFile(InFile_BatchComm, isSender, isSender || C.MultiConnections, inFile)) {
    // The error note is left out while SelectingFromList_ModDialog is true.
    if (!SelectingFromList_ModDialog()) FileError("Error opening", InFile_BatchComm);
    return false;
  }
  if (!isSender) {
    inPos = RegionStart(C.AddressIndex);
    // When the read fails nothing is set here, and the error it left is cleared below.
    if (ReadLine(C.AddressIndex)) {
      int32_t sig = 0;
      const Header h = ParseHeader(lineBuffer, sig);
      bool failed = h != Header::Ok;
      if (failed) HeaderSyntaxLines(lineBuffer, h == Header::Empty);
      char upper[kLineSize_BatchComm];
      Assign_Strings(upper, lineBuffer);
      // A header line holding SHUTDOWN or TERMINATE refuses the start like a syntax error.
      if (SearchCap_Strings(upper, "SHUTDOWN", 0) >= 0 || SearchCap_Strings(upper, "TERMINATE", 0) >= 0)
        failed = true;
      if (failed) {
        const std::string alert = std::string("Syntax error in \"") + InFile_BatchComm + "\" header!";
        SetHighlight_TermIO(true);
        WriteLine_TermIO(StrIn::C(alert.c_str()));
        SetHighlight_TermIO(false);
        DoClose_41();
        return false;
      }
      // LastInSignature equal to the header's signature makes GetSignature_31 skip the block
      // already in the file.
      C.ReadSignature[C.AddressIndex] = sig < 0 ? 0 : Wrap(sig);
      C.LastInSignature[C.AddressIndex] = C.ReadSignature[C.AddressIndex];
    }
    Error_BatchComm = 0;
  }
  // A receiver among several connections shares the out-file, so only it does not create and empty
  // it.
  const bool createOut = isSender || !C.MultiConnections;
  if (!OpenBatchFile(OutFile_BatchComm, createOut, true, outFile)) {
    FileError("Error opening", OutFile_BatchComm);
    DoClose_41();
    return false;
  }
  if (C.MultiConnections && (!ExtendFile(inFile, InFile_BatchComm) || !ExtendFile(outFile, OutFile_BatchComm))) {
    DoClose_41();
    return false;
  }
  // Both switches come from tell-tale files in the program's folder.
  C.DebugOutFile = Exists_TellTaleFile("BatchLogOutFile.On");
  if (Exists_TellTaleFile("BatchCommDebug.On")) {
    DebugActivate();
    DebugWrite(nullptr, C.AddressIndex, StrIn::C(InFile_BatchComm));
    DebugWrite("   out", C.AddressIndex, StrIn::C(OutFile_BatchComm));
  }
  // A sender writes "Started" into every connection's region, a receiver only into its own.
  const int32_t first = C.IsSender ? 0 : C.AddressIndex;
  const int32_t last = C.IsSender ? C.ConnectionsM1 : C.AddressIndex;
  for (int32_t c = first; c <= last; ++c) {
    C.AddressIndex = c;
    WriteBlock(c, C.WriteSignature[c], "Started");
  }
  C.AddressIndex = first;
  // For a receiver first and last are the same connection, so either line leaves it on its own
  // one.
  if (!C.IsSender) C.AddressIndex = last;
  return true;
}

// Reads lines until an empty one, a failed read or a command that stops; end and shutdown gather
// over all lines.
void ProcessReading_59(int32_t c, CommandProc_BatchComm command, bool& end, bool& shutdown) {
  while (inFile.isOpen && ReadLine(c) && lineBuffer[0] != 0) {
    char line[kLineSize_BatchComm];
    // A copy, so the next ReadLine cannot change the line under the commands.
    Assign_Strings(line, lineBuffer);
    if (!SetLine_BatchComm(line)) break;
    Trace("received", C.LastInSignature[c], line);
    const CommandResult_BatchComm r = ProcessNextCommand_56(command);
    if (Error_BatchComm != 0) {
      char reply[kLineSize_BatchComm];
      // An error reply is the error word, then ": " and any output, then the command word.
      Assign_Strings(reply, StrIn::C(ErrorWord_BatchComm(Error_BatchComm)));
      if (OutputString_BatchComm[0] != 0) {
        Concat_Strings(reply, ": ");
        Concat_Strings(reply, OutputString_BatchComm);
      }
      AppendCommandWord_BatchComm(reply);
      Assign_Strings(OutputString_BatchComm, reply);
    }
    // The answer joins the block whose header ProcessOneConnection_60 has already written.
    if (OutputString_BatchComm[0] != 0 && outFile.isOpen) {
      WriteLineOut(c, OutputString_BatchComm, true);
      Trace("answer  ", C.ReadSignature[c], OutputString_BatchComm);
    }
    end = end || r.end;
    shutdown = shutdown || r.shutdown;
    if (r.stop) break;
    // "Set WAIT" holds the reading until the macro has finished.
    if (r.wait) WaitForMacroCompletion_MacrosTools();
  }
}

bool ProcessOneConnection_60(int32_t c, CommandProc_BatchComm command, PlainProc_BatchComm shutdownProc,
                             PlainProc_BatchComm endProc) {
  bool newLines = true;
  if (!GetSignature_31(c, newLines)) return false;
  // The out-region shows '-' while the block is worked on, so the other side does not read it half
  // written.
  if (!WriteHeader(c, C.ReadSignature[c])) return false;
  C.Status = 2;
  // Executing keeps Process_BatchComm from starting again, e.g. while a macro is waited for.
  C.Executing = true;
  bool end = false, shutdown = false;
  // Old lines are not read again, but a block is still written.
  if (newLines) ProcessReading_59(c, command, end, shutdown);
  bool ok = outFile.isOpen && ProcessWriting_58(c, C.ReadSignature[c]);
  C.Executing = false;
  // Status 3 after closing keeps Process_BatchComm from reconnecting.
  if (end) {
    DoClose_41();
    Note("Batch processing stopped.");
    if (endProc != nullptr) endProc();
    C.Status = 3;
  }
  if (shutdown) {
    DoClose_41();
    Note("Batch processing stopped: shutdown...");
    if (shutdownProc != nullptr) shutdownProc();
    C.Status = 3;
  }
  return ok;
}

// With replace, queued lines starting with the first word (up to 127 characters) are removed:
// "Status 5" drops "Status 4", and "StatusX 1" as well. Going backwards keeps unvisited indices
// valid.
void PushOnStack_49(int32_t c, StrIn text, bool replace) {
  std::string line(text.s, size_t(Length_Strings(text)));
  if (replace) {
    std::string word = line.substr(0, line.find(' '));
    if (word.size() > 127) word.resize(127);
    std::vector<std::string>& p = pending[c];
    for (size_t i = p.size(); i-- > 0;)
      if (p[i].compare(0, word.size(), word) == 0) p.erase(p.begin() + long(i));
  }
  // A full queue drops the new line with a note, after any replacement removal.
  if (int32_t(pending[c].size()) >= kMaxPending_BatchComm) {
    Note(" ## Batch Communication: Output buffer overflow ## ");
    return;
  }
  // A long line is cut to kLineSize_BatchComm - 1 characters.
  if (line.size() > size_t(kLineSize_BatchComm - 1)) line.resize(kLineSize_BatchComm - 1);
  pending[c].push_back(line);
  if (C.DebugLogToTermIO) Trace("push    ", C.ReadSignature[c], text);
}

}  // namespace

void InitModule_BatchComm() {
  if (!initialized) {
    initialized = true;
    InitModule_IOBytes();
    InitModule_IOFiles();
    InitModule_TellTaleFile();
    InitModule_RealTime();
  }
  // The start values on every program start, so that a second start in
  // one process begins as the first.
  DoClose_41();
  Assign_Strings(InFile_BatchComm, "VxNBatch.In");
  Assign_Strings(OutFile_BatchComm, "VxNBatch.Out");
  C = BatchConnection{};
  C.MinSleepTime = C.ActiveSleepTime = 0.1;
  C.UseReply = true;
  WriteToTermIO_BatchComm = true;
  // Called again after the reset, so signatures and times start as after a close.
  SetToClose_40();
}

// The program's clock, used for every deadline.
double Now_BatchComm() { return GetTime_RealTime(); }

bool Startup_BatchComm(bool isSender, bool polling, int32_t connections, int32_t addressIndex) {
  if (!initialized) InitModule_BatchComm();
  // Clamped to 1..kMaxConnections_BatchComm; Connect narrows further.
  if (connections < 1) connections = 1;
  if (connections > kMaxConnections_BatchComm) connections = kMaxConnections_BatchComm;
  return Connect(isSender, polling, connections, addressIndex);
}

bool Process_BatchComm(CommandProc_BatchComm command, PlainProc_BatchComm shutdown, PlainProc_BatchComm end) {
  const double now = Now_BatchComm();
  if (now < C.NextReadTime) return false;
  // An in-file deleted under the link is closed, and looked for again as at
  // the start: a new file of that name would never be seen through the old
  // handle.
  struct stat st;
  // A link count of 0 means the file was unlinked; after the close the read time is now, so a
  // reconnect is tried right below.
  if (inFile.isOpen && fstat(inFile.fileRef, &st) == 0 && st.st_nlink == 0) {
    DoClose_41();
    C.NextReadTime = now;
  }
  if (inFile.isOpen) {
    // Set before working; GetSignature_31 may move it further.
    C.NextReadTime = Later(now, C.ActiveSleepTime);
    if (C.Executing) return false;
    if (C.IsSender && C.MultiConnections) {
      bool result = false;
      // Each connection in turn, stopping once the in-file is closed; the result is the last
      // connection's.
      for (int32_t c = 0; c <= C.ConnectionsM1 && inFile.isOpen; ++c) {
        C.AddressIndex = c;
        result = ProcessOneConnection_60(c, command, shutdown, end);
      }
      return result;
    }
    return ProcessOneConnection_60(C.AddressIndex, command, shutdown, end);
  }
  // Not open: a new start is tried unless the link never started (0) or stopped (3).
  if (C.Status != 3 && C.Status != 0) {
    if (Connect(C.IsSender, C.Polling, C.ConnectionsM1 + 1, C.AddressIndex)) {
      Note(std::string("File \"") + InFile_BatchComm + "\" found, batch processing started.");
      return true;
    }
  }
  // The next try comes a second later.
  C.NextReadTime = now + 1.0;
  return false;
}

void Shutdown_BatchComm() {
  if (!initialized) InitModule_BatchComm();
  // A status of 0 returns here before any file is touched.
  if (C.Status == 0) return;  // never started: the files are not ours to touch
  const int32_t first = C.IsSender ? 0 : C.AddressIndex;
  const int32_t last = C.IsSender ? C.ConnectionsM1 : C.AddressIndex;
  // Polling queues "Terminated"; otherwise it goes out at once as a block of its own.
  for (int32_t c = first; c <= last; ++c) WriteToOutFile_BatchComm("Terminated", true, c);
  if (C.Polling) {
    for (int32_t c = first; c <= last && inFile.isOpen && outFile.isOpen; ++c) {
      // A last block 2 above the read signature carries the queued lines out.
      const int32_t sig = Wrap(int64_t(C.ReadSignature[c]) + 2);
      if (WriteHeader(c, sig)) ProcessWriting_58(c, sig);
    }
  }
  DoClose_41();
  // The files are deleted except by a polling sender.
  if (!(C.IsSender && C.Polling)) DeleteFiles_BatchComm();
  C.Status = 3;
}

bool Running_BatchComm() { return inFile.isOpen; }
bool GetTimeout_BatchComm() { return C.TimeoutOccurred; }
bool GetSender_BatchComm() { return C.IsSender; }
bool GetPolling_BatchComm() { return C.Polling; }

// Both belong to the connection AddressIndex names at the moment.
void GetSignatures_BatchComm(int32_t& read, int32_t& write) {
  read = C.ReadSignature[C.AddressIndex];
  write = C.WriteSignature[C.AddressIndex];
}

void DeleteFiles_BatchComm() {
  Delete_IOFiles(InFile_BatchComm);
  Delete_IOFiles(OutFile_BatchComm);
}

int32_t PendingCount_BatchComm(int32_t connection) {
  return connection >= 0 && connection < kMaxConnections_BatchComm ? int32_t(pending[connection].size()) : 0;
}

// Polling queues the line; otherwise it becomes its own block with the signature 2 higher, e.g.
// from 4 to 6.
void WriteToOutFile_BatchComm(StrIn text, bool replace, int32_t connection) {
  if (!outFile.isOpen || Length_Strings(text) == 0) return;
  if (connection < 0 || connection > C.ConnectionsM1) return;
  if (C.Polling) {
    PushOnStack_49(connection, text, replace);
    return;
  }
  C.WriteSignature[connection] = Wrap(int64_t(C.WriteSignature[connection]) + 2);
  WriteBlock(connection, C.WriteSignature[connection], text);
  Trace("message ", C.WriteSignature[connection], text);
}

void SetSleep_BatchComm(double seconds) {
  // NaN fails the comparison and becomes 0.
  if (!(seconds >= 0.0)) seconds = 0.0;  // NaN too
  if (seconds > kMaxSleep_BatchComm) seconds = kMaxSleep_BatchComm;
  C.MinSleepTime = C.ActiveSleepTime = seconds;
  // The next read waits the new interval; the time-out flag is cleared, the count is not.
  C.NextReadTime = Later(Now_BatchComm(), seconds);
  C.TimeoutOccurred = false;
}

void DebugLog_BatchComm(bool on) {
  if (on) DebugActivate();
  else DebugClose();
}

void Message_BatchComm(StrIn text) { Note(std::string(text.s, size_t(Length_Strings(text)))); }
