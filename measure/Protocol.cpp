/*
 * Writes a test protocol to the Notebook and, while a file is open, to a file, and reads limit
 * ranges back from a range file. Output goes either straight through, with the current line built
 * in out.pending, or into OutputBuffer, whose lines go out by a block rule when flushed: in
 * errors-only mode a block goes out only if a line in it failed, together with its blank line and
 * heading. Reading loads the whole file as lines; ReadLine_Protocol makes one line current, and
 * searches and number parsing move InPosition_Protocol along it, with -1 marking a failed search.
 * Each line that goes out also lands in out.lines.
 */
#include "measure/Protocol.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Decode.h"
#include "core/Encode.h"
#include "core/IOBytes.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "core/SafeSave.h"
#include "daq/Tanq.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "measure/TestIO.h"
#include "window/TermIO.h"

// When true, lines collect in OutputBuffer and go out only on a flush or an overflow; when false
// each piece of text goes to the Notebook at once.
bool Buffering_Protocol = false;
bool DoCompare_Protocol = true;
bool ShowLimits_Protocol = true;
bool ErrorsOnly_Protocol = false;
// Counts failed comparisons and failed boolean tests; WriteErrorNumber_Protocol reports it.
int32_t TestErrors_Protocol = 0;
// Set by a failed open or write, by reading past the last input line and by a failed
// FindBeginning_Protocol; while it is set, ReadLine_Protocol reads nothing.
bool FileError_Protocol = false;
bool WriteToFile_Protocol = false;
bool WriteToPrinter_Protocol = false;
char TesterName_Protocol[80] = "";
// One flag per buffer line, set when something on that line failed; the block rule reads them.
bool Failed_Protocol[kBufferLines_Protocol] = {};
int32_t OutputIndex_Protocol = 0;
// Column in the current input line just after the last key or number read; -1 after a search
// missed.
int32_t InPosition_Protocol = 0;

namespace {

void DummyWriteState() {}

}  // namespace

void (*WriteStateProc_Protocol)() = DummyWriteState;

namespace {

// Last usable buffer line; a line end while on it triggers Overflow instead of moving past the
// array.
constexpr int32_t kLast = kBufferLines_Protocol - 1;
constexpr int32_t kMaxText = kLineLength_Protocol - 1;  // characters of a line
constexpr int32_t kMaxNumber = 39;                      // characters of a number text
// A range file larger than this is read only up to here: no range file
// comes near it, and a runaway file must not exhaust the memory.
constexpr size_t kMaxInBytes = 8u << 20;

// Each row is a zero-terminated line of at most kMaxText characters.
char OutputBuffer[kBufferLines_Protocol][kLineLength_Protocol];
// The heading of the present block already went out with an earlier part
// of it (a block longer than the buffer).
bool headWritten = false;

// file and save form a safe-save pair: the file is written aside and put in place only by
// Commit_SafeSave, so Abort_SafeSave leaves the old file untouched.
struct Output {
  bool open = false;
  IOHandle file;
  SafeSave save;
  std::string pending;  // the unbuffered line being written
  std::vector<std::string> lines;
} out;

// lines is the whole file split once; buffer holds a copy of the current line, and every search
// and parse works on that copy.
struct Input {
  bool open = false;
  std::vector<std::string> lines;
  size_t next = 0;  // the line ReadLine_Protocol reads next
  char buffer[kLineLength_Protocol] = "";
  size_t length = 0;
} in;

// Copies up to index high inclusive, stopping early at a zero character.
std::string Text(StrIn t) {
  std::string s;
  for (int32_t i = 0; i <= t.high && t.s[i] != 0; ++i) s += t.s[i];
  return s;
}

bool Empty(StrIn t) { return t.high < 0 || t.s[0] == 0; }

// Also clears headWritten, so the heading of the next block counts as not yet written.
void EmptyBuffer() {
  OutputIndex_Protocol = 0;
  OutputBuffer[0][0] = 0;
  Failed_Protocol[0] = false;
  headWritten = false;
}

// One line out: Notebook and, while writable, the file.
void PutOut(int32_t line) {
  // A failed write turns file output off for good and sets FileError_Protocol;
  // CloseOutFile_Protocol then aborts the save.
  const char* text = OutputBuffer[line];
  WriteLine_TestIO(StrIn::C(text));
  out.lines.emplace_back(text);
  if (!WriteToFile_Protocol) return;
  int32_t n = static_cast<int32_t>(std::strlen(text));
  if (!WriteLine_IOBytes(out.file, n, text)) {
    FileError_Protocol = true;
    WriteToFile_Protocol = false;
  }
}

bool AnyFailed(int32_t from, int32_t to) {
  for (int32_t i = from; i <= to; ++i)
    if (Failed_Protocol[i]) return true;
  return false;
}

// Writes lines 1 to `to` of the buffer by the block rule.
void WriteBlock(int32_t to, bool errorsOnly) {
  if (errorsOnly && !AnyFailed(1, to)) return;
  for (int32_t i = 1; i <= to; ++i)
    if (!errorsOnly || Failed_Protocol[i] || (i <= 2 && !headWritten)) PutOut(i);
}

void FlushOut(bool errorsOnly) {
  // Unbuffered text already went out, so there is nothing to write or empty.
  if (!Buffering_Protocol) return;
  WriteBlock(OutputIndex_Protocol, errorsOnly);
  EmptyBuffer();
}

// A line end on the last buffer line: the block goes on in an emptied
// buffer, so no line is lost. In errors-only mode a block without a failure
// so far keeps only its blank line and heading, which wait for a failure.
void Overflow() {
  if (ErrorsOnly_Protocol && !AnyFailed(1, kLast)) {
    const int32_t keep = headWritten ? 0 : 2;
    OutputIndex_Protocol = keep + 1;
  } else {
    WriteBlock(kLast, ErrorsOnly_Protocol);
    headWritten = true;
    OutputIndex_Protocol = 1;
  }
  // The line that writing continues on starts empty and unmarked.
  OutputBuffer[OutputIndex_Protocol][0] = 0;
  Failed_Protocol[OutputIndex_Protocol] = false;
}

void MarkFailed() { Failed_Protocol[OutputIndex_Protocol] = true; }
bool LineFailed() { return Failed_Protocol[OutputIndex_Protocol]; }

// One value of a record line; scale is applied before printing, and a negative decimals selects
// the scientific form of WriteReal_Protocol.
struct Entry {
  const char* prefix;
  const char* label;
  const TestValue* value;
  double scale;
  int32_t width, decimals;
};
struct LimitEntry {
  const char* prefix;
  double scale;
  int32_t width, decimals;
};

// A record line: the value entries, "FAILED" when one failed, and then the
// limits line of every entry.
template <size_t N>
void RecordLine(const Entry (&values)[N], const LimitEntry (&limits)[N]) {
  // The record starts on a line of its own, so its failure flag marks only this record's line.
  WriteLn_Protocol();
  for (const Entry& e : values)
    PutAndCompare_Protocol(StrIn::C(e.prefix), StrIn::C(e.label), *e.value, e.scale, e.width, e.decimals);
  // PutAndCompare_Protocol marked the current line if any entry was out of its limits.
  if (!LineFailed()) return;
  WriteFailed_Protocol();
  if (!ShowLimits_Protocol) return;
  WriteLn_Protocol();
  for (size_t i = 0; i < N; ++i)
    WriteLimits_Protocol(StrIn::C(limits[i].prefix), *values[i].value, limits[i].scale, limits[i].width,
                         limits[i].decimals, "");
  // Marks the limits line too, so in errors-only mode it goes out together with the failed value
  // line.
  MarkFailed();
}

// ---- reading ----

char At(int32_t pos) {
  // Returns 0 past the end of the line, so the scanning loops stop there without checking the
  // length.
  if (pos < 0 || static_cast<size_t>(pos) >= in.length) return 0;
  return in.buffer[pos];
}

void SetLine(const std::string& s) {
  // Truncates to kMaxText so the copy and its terminator fit in the buffer.
  in.length = s.size() < static_cast<size_t>(kMaxText) ? s.size() : static_cast<size_t>(kMaxText);
  std::memcpy(in.buffer, s.data(), in.length);
  in.buffer[in.length] = 0;
}

// CR, LF, CR LF and NUL each end a line; "a\r\nb\n\nc" becomes "a", "b", "" and "c", and a final
// line end adds no empty line.
void SplitLines(const std::string& data) {
  in.lines.clear();
  std::string line;
  auto push = [&line] {
    // A line longer than the input buffer goes on as the next line.
    size_t at = 0;
    do {
      // The do-while pushes an empty line once; a line of 2.5 x kMaxText characters becomes three
      // lines.
      in.lines.push_back(line.substr(at, static_cast<size_t>(kMaxText)));
      at += static_cast<size_t>(kMaxText);
    } while (at < line.size());
    line.clear();
  };
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n' || c == 0) {
      push();
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) push();
}

// Reading starts from open limits, so any bound the line does not set stays open.
void Limits(TestValue& v) {
  v.Lower = kNoLower_Protocol;
  v.Upper = kNoUpper_Protocol;
}

struct Label {
  const char* label;
  TestValue* value;
  double scale;
};

// GetMinMax_Protocol searches on from the last match, so labels must appear on the line in array
// order; at the first missing label or bad range the record fails, and entries parsed before keep
// their new limits.
template <size_t N>
bool ReadRecord(const Label (&labels)[N]) {
  for (const Label& l : labels) Limits(*l.value);
  if (!ReadLine_Protocol()) return false;
  for (const Label& l : labels)
    if (!GetMinMax_Protocol(StrIn::C(l.label), *l.value, l.scale)) return false;
  return true;
}

}  // namespace

void InitModule_Protocol() {
  Buffering_Protocol = false;
  DoCompare_Protocol = ShowLimits_Protocol = true;
  ErrorsOnly_Protocol = false;
  TestErrors_Protocol = 0;
  FileError_Protocol = WriteToPrinter_Protocol = false;
  // An open output file is aborted so the old file stays.
  if (out.open) Abort_SafeSave(out.file, out.save);
  out.open = false;
  WriteToFile_Protocol = false;
  TesterName_Protocol[0] = 0;
  WriteStateProc_Protocol = DummyWriteState;
  EmptyBuffer();
  out.pending.clear();
  out.lines.clear();
  CloseInFile_Protocol();
}

// ---- writing ----

bool OpenOutFile_Protocol(StrIn name) {
  // The previous file is closed first; a failed open leaves FileError_Protocol set and file output
  // off.
  CloseOutFile_Protocol();
  EmptyBuffer();
  out.lines.clear();
  out.open = Begin_SafeSave(name, nullptr, IOWrite, out.file, out.save);
  WriteToFile_Protocol = out.open;
  FileError_Protocol = !out.open;
  return out.open;
}

void CloseOutFile_Protocol() {
  if (out.open) {
    // Ends the last line so its text joins the buffer or out.lines; FlushOut(false) then writes
    // the whole remaining block, even in errors-only mode.
    WriteLn_Protocol();
    FlushOut(false);
    out.open = false;
    // A file that missed a line is not put in place: the old one stays.
    if (FileError_Protocol || !WriteToFile_Protocol) {
      Abort_SafeSave(out.file, out.save);
      FileError_Protocol = true;
    } else if (!Commit_SafeSave(out.file, out.save, false)) {
      FileError_Protocol = true;
    }
  }
  WriteToFile_Protocol = false;
  EmptyBuffer();
}

void WriteLn_Protocol() {
  if (Buffering_Protocol) {
    if (OutputIndex_Protocol >= kLast) {
      Overflow();
    } else {
      ++OutputIndex_Protocol;
      OutputBuffer[OutputIndex_Protocol][0] = 0;
    }
  } else {
    WriteLn_TestIO();
    out.lines.push_back(out.pending);
    out.pending.clear();
  }
  // A new line starts unmarked; after Overflow this repeats the clear it already made.
  Failed_Protocol[OutputIndex_Protocol] = false;
}

void WriteString_Protocol(StrIn text) {
  if (Buffering_Protocol) {
    char* line = OutputBuffer[OutputIndex_Protocol];
    size_t n = std::strlen(line);
    // Text beyond kMaxText characters on one line is dropped.
    for (int32_t i = 0; i <= text.high && text.s[i] != 0 && n < static_cast<size_t>(kMaxText); ++i)
      line[n++] = text.s[i];
    line[n] = 0;
  } else {
    WriteString_TestIO(text);
    out.pending += Text(text);
  }
}

void WriteLine_Protocol(StrIn text) {
  WriteLn_Protocol();
  WriteString_Protocol(text);
}

// Text, then count line ends; Save_Protocol(2, "") ends the current line and adds one blank line.
void Save_Protocol(int32_t count, StrIn text) {
  WriteString_Protocol(text);
  for (int32_t i = 0; i < count; ++i) WriteLn_Protocol();
}

void Flush_Protocol() { FlushOut(ErrorsOnly_Protocol); }

void PutText_Protocol(StrIn text) {
  Flush_Protocol();
  WriteLine_Protocol(text);
}

void PutString_Protocol(StrIn text) {
  Flush_Protocol();
  WriteLn_Protocol();
  WriteLine_Protocol(text);
}

// Negative decimals give scientific form in a field of 7 - decimals; decimals -3 gives a field of
// 10, padded to width 12 with two spaces. A width smaller than the field fills the width with '*';
// trim drops the leading spaces.
void WriteReal_Protocol(double value, int32_t width, int32_t decimals, bool trim) {
  if (width > kMaxNumber) width = kMaxNumber;
  char text[kMaxNumber + 1] = "";
  if (decimals >= 0) {
    Fixed_Decode(value, text, width, decimals);
  } else {
    const int32_t field = 7 - decimals;
    if (field > kMaxNumber || width < field) {
      for (int32_t i = 0; i < width && i < kMaxNumber; ++i) text[i] = '*';
      text[width < 0 ? 0 : width] = 0;
    } else {
      char number[kMaxNumber + 1] = "";
      Scientific_Decode(value, number, field);
      const size_t n = std::strlen(number);
      const size_t pad = static_cast<size_t>(width) > n ? static_cast<size_t>(width) - n : 0;
      std::memset(text, ' ', pad);
      std::memcpy(text + pad, number, n + 1);
    }
  }
  const char* p = text;
  if (trim)
    while (*p == ' ') ++p;
  WriteString_Protocol(StrIn::C(p));
}

void WriteHeader_Protocol(bool created, StrIn line1, StrIn line2, StrIn title) {
  // Nothing is written when the output reaches neither a file nor a printer.
  if (!WriteToFile_Protocol && !WriteToPrinter_Protocol) return;
  Save_Protocol(2, "");
  if (!Empty(line1)) Save_Protocol(1, line1);
  if (!Empty(line2)) Save_Protocol(1, line2);
  Save_Protocol(1, StrIn::C(("Test Protocol - " + Text(title)).c_str()));
  char date[32] = "";
  ToDate_RealTime(GetTime_RealTime(), date, true, true);
  Save_Protocol(1, StrIn::C(("Date - " + Text(date)).c_str()));
  if (TesterName_Protocol[0] != 0) Save_Protocol(1, StrIn::C(("Tested by: " + Text(TesterName_Protocol)).c_str()));
  if (created) {
    Save_Protocol(1, StrIn::C(("Created by " + Text(Version_MacEnv)).c_str()));
  } else {
    static const char* const kLegend[] = {
        "Units:    Gain    : dimensionless ratio",
        "          Offset  : mV",
        "          Noise   : mV rms",
        "          Max     : maximum range in mV",
        "          Min     : minimum range in mV",
        "          Offset  : offset from zero in mV at mid-range",
        "          Noise   : mV rms",
        "          Fo      : Hz",
        "          Q       : dimensionless",
        "          Tau     : micro-seconds",
        "          Amp     : ",
        "          Base    : ",
    };
    Save_Protocol(1, "");
    for (const char* l : kLegend) Save_Protocol(1, StrIn::C(l));
  }
  // The header goes out in full regardless of errors-only mode.
  FlushOut(false);
}

// In errors-only mode nothing is written, but the highlight that PutAndCompare_Protocol set is
// still turned off.
void WriteFailed_Protocol() {
  if (!ErrorsOnly_Protocol) {
    SetHighlight_TermIO(true);
    WriteString_Protocol("  FAILED");
  }
  SetHighlight_TermIO(false);
}

// A value below Lower or above Upper fails: the label is written through Capitalize_Strings and
// highlighted, the line marked and TestErrors_Protocol counted. The value prints scaled, so an
// offset of 0.0123 at scale 1000, width 9 and 2 decimals prints as 12.30.
void PutAndCompare_Protocol(StrIn prefix, StrIn label, const TestValue& v, double scale, int32_t width,
                            int32_t decimals) {
  // A quantity that was not measured stays 0: not worth a line of its own.
  if (ErrorsOnly_Protocol && v.Value == 0.0) return;
  WriteString_Protocol(prefix);
  // Open limits from Limits never fail a value between kNoLower_Protocol and kNoUpper_Protocol;
  // with DoCompare_Protocol off nothing fails.
  if (DoCompare_Protocol && (v.Value < v.Lower || v.Value > v.Upper)) {
    MarkFailed();
    SetHighlight_TermIO(true);
    char capitals[kLineLength_Protocol] = "";
    Capitalize_Strings(label, capitals);
    WriteString_Protocol(capitals);
    ++TestErrors_Protocol;
  } else {
    WriteString_Protocol(label);
  }
  WriteReal_Protocol(scale * v.Value, width, decimals, false);
  SetHighlight_TermIO(false);
}

void WriteLimits_Protocol(StrIn prefix, const TestValue& v, double scale, int32_t width, int32_t decimals,
                          StrIn suffix) {
  WriteString_Protocol(prefix);
  WriteReal_Protocol(scale * v.Lower, width, decimals, true);
  WriteString_Protocol("/");
  WriteReal_Protocol(scale * v.Upper, width, decimals, true);
  WriteString_Protocol(suffix);
}

void WriteRealScaled_Protocol(StrIn prefix, const TestValue& v, double scale, int32_t width, int32_t decimals) {
  // With an empty label only the prefix and the number are written; limits follow only on a
  // failure.
  PutAndCompare_Protocol(prefix, "", v, scale, width, decimals);
  if (!LineFailed()) return;
  if (ShowLimits_Protocol) WriteLimits_Protocol(" (", v, scale, width, decimals, ") ");
  WriteFailed_Protocol();
}

void WriteRealValue_Protocol(const TestValue& v) { WriteRealScaled_Protocol("", v, 1.0, 12, -3); }

void WriteGain_Protocol(const TestValue& v) {
  PutAndCompare_Protocol(" ", "Gain", v, 1.0, 9, 3);
  if (!LineFailed()) return;
  if (ShowLimits_Protocol) WriteLimits_Protocol(" (", v, 1.0, 9, 3, ") ");
  WriteFailed_Protocol();
}

void WriteTransfer_Protocol(const TransferTest& e) {
  // The write scales are the inverses of the read scales in ReadTransfer_Protocol, so the printed
  // values and the file's ranges share one unit.
  const Entry v[] = {{" ", "Gain", &e.Gain, 1.0, 9, 3},
                     {"    ", "Offset", &e.Offset, 1000.0, 9, 2},
                     {"    ", "Noise", &e.Noise, 1000.0, 7, 2}};
  const LimitEntry l[] = {{" Gain ", 1.0, 9, 3}, {"  Offset ", 1000.0, 9, 2}, {"  Noise ", 1000.0, 9, 2}};
  RecordLine(v, l);
}

void WriteOffsetDac_Protocol(const OffsetDacTest& e) {
  const Entry v[] = {{" ", "Dac", &e.Dac, 1.0, 9, 2},
                     {"    ", "Offset", &e.Offset, 1000.0, 9, 2},
                     {"    ", "Noise", &e.Noise, 1000.0, 7, 2}};
  const LimitEntry l[] = {{" Dac ", 1.0, 9, 3}, {"  Offset ", 1000.0, 9, 2}, {"  Noise ", 1000.0, 7, 2}};
  RecordLine(v, l);
}

void WriteSpan_Protocol(const SpanTest& e) {
  const Entry v[] = {{" ", "Min ", &e.Min, 1000.0, 8, 1},
                     {"   ", "Max ", &e.Max, 1000.0, 8, 1},
                     {"   ", "Offset ", &e.Offset, 1000.0, 9, 2},
                     {"   ", "Noise", &e.Noise, 1000.0, 7, 2}};
  const LimitEntry l[] = {
      {" Min ", 1000.0, 8, 1}, {"  Max ", 1000.0, 8, 1}, {"  Offset ", 1000.0, 9, 2}, {"  Noise ", 1000.0, 8, 2}};
  RecordLine(v, l);
}

void WriteFQ_Protocol(const FilterTest& e) {
  const Entry v[] = {{" ", "Fo", &e.Fo, 1.0, 11, -3}, {"    ", " Q", &e.Q, 1.0, 7, 2}};
  const LimitEntry l[] = {{" Fo ", 1.0, 11, -3}, {"    Q ", 1.0, 7, 2}};
  RecordLine(v, l);
}

void WriteRisetime_Protocol(const RisetimeTest& e) {
  const Entry v[] = {{" ", "Amp", &e.Amp, 1.0, 7, 3},
                     {"    ", " y1", &e.y1, 1.0, 7, 3},
                     {"    ", " y2", &e.y2, 1.0, 7, 3},
                     {"    ", " y3", &e.y3, 1.0, 7, 3}};
  const LimitEntry l[] = {
      {" Amp ", 1.0, 11, -3}, {"    y1 ", 1.0, 11, -3}, {"    y2 ", 1.0, 11, -3}, {"    y3 ", 1.0, 11, -3}};
  RecordLine(v, l);
}

void WriteExponential_Protocol(const ExponentialTest& e) {
  const Entry v[] = {{" ", "Tau", &e.Tau, 1.0e6, 9, 2},
                     {"   ", "Amp", &e.Amplitude, 1.0, 9, 2},
                     {"   ", "Base", &e.Base, 1.0, 9, 2}};
  const LimitEntry l[] = {{" Tau ", 1.0e6, 9, 2}, {"  Amp ", 1.0, 9, 2}, {"  Base ", 1.0, 9, 2}};
  RecordLine(v, l);
}

void WriteBool_Protocol(StrIn text, const BoolTest& e, bool blankLine) {
  // A test that was not performed writes nothing and counts nothing.
  if (!e.Performed) return;
  Flush_Protocol();
  if (blankLine) WriteLn_Protocol();
  // The line WriteLine_Protocol puts the text on when no overflow comes in between; clamped so the
  // flag index stays inside the array.
  const int32_t first = OutputIndex_Protocol + 1;
  WriteLine_Protocol(text);
  if (e.Passed) {
    WriteString_Protocol(" is OK");
    return;
  }
  ++TestErrors_Protocol;
  WriteFailed_Protocol();
  Failed_Protocol[Buffering_Protocol ? (first <= kLast ? first : kLast) : OutputIndex_Protocol] = true;
}

void WriteErrorNumber_Protocol() {
  // Without comparison there is no error count to report.
  if (!DoCompare_Protocol) return;
  if (TestErrors_Protocol < 1) {
    PutString_Protocol("No error conditions found.");
  } else {
    char text[40];
    std::snprintf(text, sizeof text, "Failed parameters: %d", static_cast<int>(TestErrors_Protocol));
    PutString_Protocol(StrIn::C(text));
  }
}

const std::vector<std::string>& Lines_Protocol() { return out.lines; }

std::string Fixed_Protocol(double x, int32_t w, int32_t d) {
  // %f prints every integer digit, so 1e300 needs over 300 characters; the buffer allows for that.
  char b[400];
  std::snprintf(b, sizeof b, "%*.*f", w, d, x);
  return b;
}

std::string Int_Protocol(int64_t n, int32_t w) {
  char b[40];
  std::snprintf(b, sizeof b, "%*lld", w, static_cast<long long>(n));
  return b;
}

std::string Sci_Protocol(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%10.3E", x);
  return b;
}

// ---- reading ----

bool OpenInFile_Protocol(StrIn name) {
  // Reads in chunks until the read reports failure or the cap is reached; anything past
  // kMaxInBytes is cut before splitting.
  CloseInFile_Protocol();
  IOHandle h;
  if (!Open_IOBytes(name, nullptr, IORead, h)) {
    FileError_Protocol = true;
    return false;
  }
  std::string data;
  char chunk[4096];
  for (;;) {
    int32_t n = sizeof chunk;
    const bool ok = Read_IOBytes(h, n, chunk);
    if (n > 0) data.append(chunk, static_cast<size_t>(n));
    if (!ok || data.size() >= kMaxInBytes) break;
  }
  Close_IOBytes(h);
  if (data.size() > kMaxInBytes) data.resize(kMaxInBytes);
  SplitLines(data);
  in.open = true;
  // A successful open clears an error left by earlier reading or writing.
  FileError_Protocol = false;
  return true;
}

// Returns whether a file was open; reading state and position reset either way.
bool CloseInFile_Protocol() {
  const bool was = in.open;
  in.open = false;
  in.lines.clear();
  in.next = 0;
  in.buffer[0] = 0;
  in.length = 0;
  InPosition_Protocol = 0;
  return was;
}

void Rewind_Protocol() {
  in.next = 0;
  in.buffer[0] = 0;
  in.length = 0;
  InPosition_Protocol = 0;
  // Clearing the error lets reading resume after it ran past the last line.
  FileError_Protocol = false;
}

bool ReadLine_Protocol() {
  InPosition_Protocol = 0;
  if (!in.open || FileError_Protocol) return false;
  // Past the last line the error flag is set, so every later read fails until Rewind_Protocol or a
  // new open.
  if (in.next >= in.lines.size()) {
    in.buffer[0] = 0;
    in.length = 0;
    FileError_Protocol = true;
    return false;
  }
  SetLine(in.lines[in.next++]);
  return true;
}

const char* InputLine_Protocol() { return in.buffer; }

// Searches the current line from its start, not from InPosition_Protocol, then reads on line by
// line; "Gain 1.0#1%" with key "Gain" leaves the position at 4. An empty key never matches and
// reads to the end.
bool FindString_Protocol(StrIn key) {
  const std::string k = Text(key);
  for (;;) {
    if (in.open && !k.empty()) {
      const char* at = std::strstr(in.buffer, k.c_str());
      if (at != nullptr) {
        InPosition_Protocol = static_cast<int32_t>(at - in.buffer + static_cast<std::ptrdiff_t>(k.size()));
        return true;
      }
    }
    if (!ReadLine_Protocol()) {
      InPosition_Protocol = -1;
      return false;
    }
  }
}

// On a miss the user is told and the input file closed, so later reads fail.
bool FindBeginning_Protocol(StrIn key, StrIn message) {
  if (FindString_Protocol(key)) return true;
  FileError_Protocol = true;
  Beep_Alert();
  OK_Alert(message);
  WriteString_TermIO(message);
  CloseInFile_Protocol();
  return false;
}

// Skips spaces, then collects digits, '+', '.', E and an exponent minus; any other minus makes the
// number negative. " -1.5E-3/2" gives -0.0015 times scale and stops at '/'. A run of '?' is an
// open limit: true with the target unchanged.
bool ExtractValue_Protocol(double& target, double scale) {
  int32_t pos = InPosition_Protocol;
  if (pos < 0) return false;
  while (At(pos) == ' ') ++pos;
  if (At(pos) == 0) {
    InPosition_Protocol = pos;
    return false;
  }
  char number[kMaxNumber + 1];
  int32_t n = 0;
  bool negative = false, tooLong = false;
  for (;;) {
    const char c = At(pos);
    if (c == '?') {
      while (At(pos) == '?') ++pos;
      InPosition_Protocol = pos;
      return true;  // an open limit: the target stays
    }
    char keep = 0;
    if (c == '+' || c == '.' || (c >= '0' && c <= '9')) {
      keep = c;
    } else if (c == 'E' || c == 'e') {
      keep = 'E';
    } else if (c == '-') {
      if (n > 0 && number[n - 1] == 'E') {
        keep = '-';
      } else {
        negative = true;
        ++pos;
        continue;
      }
    } else {
      break;
    }
    if (n < kMaxNumber)
      number[n++] = keep;
    else
      tooLong = true;
    ++pos;
  }
  InPosition_Protocol = pos;
  number[n] = 0;
  // An empty number, one longer than kMaxNumber characters or one that is not finite fails; the
  // position still moves past it.
  if (n == 0 || tooLong) return false;
  double x = 0.0;
  if (Real_Encode(StrIn(number, n), x) != -1 || !std::isfinite(x)) return false;
  const double value = scale * (negative ? -x : x);
  if (!std::isfinite(value)) return false;
  target = value;
  return true;
}

// Forms: "<x" gives -|x| to |x|; ">x" sets only the lower limit; "a/b" sets both; "a#t" is a +-t
// tolerance, scaled like the nominal, and "a#t%" a percentage of the nominal. "Offset 5#2" at
// scale 0.001 gives 0.003 to 0.007.
bool NextMinMax_Protocol(TestValue& v, double scale) {
  int32_t& pos = InPosition_Protocol;
  if (pos < 0) return false;
  while (At(pos) == ' ') ++pos;
  const char c = At(pos);
  if (c == 0) return false;
  if (c == '\t') {
    WriteString_TermIO("WARNING: TABs are not allowed here! Please uses SPACEs instead.");
    WriteLn_TermIO();
    return false;
  }
  if (c == '<') {
    ++pos;
    double bound = v.Upper;
    if (!ExtractValue_Protocol(bound, scale)) return false;
    v.Upper = std::fabs(bound);
    v.Lower = -std::fabs(bound);
    return true;
  }
  if (c == '>') {
    ++pos;
    return ExtractValue_Protocol(v.Lower, scale);
  }
  // Only text that can start a number or an open limit is parsed; anything else fails.
  const bool number = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '?' || c == 'E' || c == 'e';
  if (!number) return false;
  if (!ExtractValue_Protocol(v.Lower, scale)) return false;
  // With '?' first, the lower limit stays as it was and serves as nominal.
  const double nominal = v.Lower;
  while (At(pos) == ' ') ++pos;
  if (pos >= kMaxText) return false;
  const unsigned char sign = static_cast<unsigned char>(At(pos));
  if (sign == '/') {
    ++pos;
    if (!ExtractValue_Protocol(v.Upper, scale)) return false;
  } else if (sign == '#' || sign == 177 || sign == 241) {
    ++pos;
    while (At(pos) == ' ') ++pos;
    if (At(pos) == '?') {
      // An open tolerance: the nominal is the minimum, the maximum stays.
      while (At(pos) == '?') ++pos;
      if (At(pos) == '%') ++pos;
    } else {
      double t = 0.0;
      if (!ExtractValue_Protocol(t, 1.0)) return false;
      if (At(pos) == '%') {
        ++pos;
        v.Upper = nominal * (1.0 + t / 100.0);
        v.Lower = nominal * (1.0 - t / 100.0);
      } else {
        v.Upper = nominal + scale * t;
        v.Lower = nominal - scale * t;
      }
    }
  } else {
    return false;
  }
  // A negative nominal with a percentage gives reversed limits: -2#10% yields -2.2 to -1.8 after
  // this swap.
  if (v.Lower > v.Upper) {
    const double t = v.Lower;
    v.Lower = v.Upper;
    v.Upper = t;
  }
  return true;
}

// Searches only the current line, from the position of the last match on; a miss sets -1, which
// fails every later search and parse on this line.
bool GetMinMax_Protocol(StrIn label, TestValue& v, double scale) {
  if (InPosition_Protocol < 0) return false;
  const std::string k = Text(label);
  const size_t from = static_cast<size_t>(InPosition_Protocol) < in.length ? static_cast<size_t>(InPosition_Protocol)
                                                                            : in.length;
  const char* at = k.empty() ? nullptr : std::strstr(in.buffer + from, k.c_str());
  if (at == nullptr) {
    InPosition_Protocol = -1;
    return false;
  }
  InPosition_Protocol = static_cast<int32_t>(at - in.buffer + static_cast<std::ptrdiff_t>(k.size()));
  return NextMinMax_Protocol(v, scale);
}

// Parses at the current position, with no label to look for.
bool ReadRealValue_Protocol(TestValue& v, double scale) {
  Limits(v);
  return NextMinMax_Protocol(v, scale);
}

bool ReadTransfer_Protocol(TransferTest& e) {
  // Scales are the inverses of the write scales, so an offset range of 12.5 in the file becomes
  // 0.0125 in the value.
  const Label l[] = {{"Gain", &e.Gain, 1.0}, {"Offset", &e.Offset, 0.001}, {"Noise", &e.Noise, 0.001}};
  return ReadRecord(l);
}

bool ReadOffsetDac_Protocol(OffsetDacTest& e) {
  e.Found = false;
  const Label l[] = {{"Dac", &e.Dac, 1.0}, {"Offset", &e.Offset, 0.001}, {"Noise", &e.Noise, 0.001}};
  return ReadRecord(l);
}

bool ReadSpan_Protocol(SpanTest& e) {
  const Label l[] = {
      {"Min", &e.Min, 0.001}, {"Max", &e.Max, 0.001}, {"Offset", &e.Offset, 0.001}, {"Noise", &e.Noise, 0.001}};
  return ReadRecord(l);
}

bool ReadFQ_Protocol(FilterTest& e) {
  // The labels include a trailing space, so "Q" or "y1" directly followed by another character is
  // not matched.
  const Label l[] = {{"Fo", &e.Fo, 1.0}, {"Q ", &e.Q, 1.0}};
  return ReadRecord(l);
}

bool ReadRisetime_Protocol(RisetimeTest& e) {
  const Label l[] = {{"Amp", &e.Amp, 1.0}, {"y1 ", &e.y1, 1.0}, {"y2 ", &e.y2, 1.0}, {"y3 ", &e.y3, 1.0}};
  return ReadRecord(l);
}

bool ReadExponential_Protocol(ExponentialTest& e) {
  const Label l[] = {{"Tau", &e.Tau, 1e-6}, {"Amp", &e.Amplitude, 1.0}, {"Base", &e.Base, 1.0}};
  return ReadRecord(l);
}

bool ReadGain_Protocol(TestValue& v, bool readLine) {
  Limits(v);
  // With readLine false the search continues on the current line from the last match.
  if (readLine && !ReadLine_Protocol()) return false;
  return GetMinMax_Protocol("Gain", v, 1.0);
}

// Packs the input state as in.next x kLineLength_Protocol + column; the column stays below
// kLineLength_Protocol, so SetInPosition_Protocol can split it again. A failed position is saved
// as column 0.
int64_t GetInPosition_Protocol() {
  return static_cast<int64_t>(in.next) * kLineLength_Protocol + (InPosition_Protocol < 0 ? 0 : InPosition_Protocol);
}

void SetInPosition_Protocol(int64_t position) {
  if (!in.open || position < 0) return;
  // in.next points past the current line, so the current line is restored as line next - 1; a
  // position past the file is clamped to its line count.
  size_t next = static_cast<size_t>(position / kLineLength_Protocol);
  if (next > in.lines.size()) next = in.lines.size();
  in.next = next;
  if (next > 0)
    SetLine(in.lines[next - 1]);
  else
    SetLine("");
  InPosition_Protocol = static_cast<int32_t>(position % kLineLength_Protocol);
}

// Saves the reading state, finds the section of the board type reported by GetBoardType_Tanq,
// reads the four keys in order and restores the state, so range reading resumes where it was.
void ReadCalibFactors_Protocol() {
  if (!in.open) return;
  const size_t next = in.next;
  const std::string line(in.buffer, in.length);
  const int32_t position = InPosition_Protocol;
  const bool fileError = FileError_Protocol;
  static const char* const kSections[] = {"TanqA-Calib", "TanqB-Calib", "LoxarH-Calib", "LoxarD-Calib"};
  const uint8_t kind = GetBoardType_Tanq();
  if (kind < 4 && FindString_Protocol(StrIn::C(kSections[kind]))) {
    const struct {
      const char* key;
      double* value;
    } keys[] = {{"DA-AD_Delay", &DacToAdcDelay_ADMeasure},
                {"InFilterTau", &InputFilterTau_ADMeasure},
                {"OutFilterTau", &OutputFilterTau_ADMeasure},
                {"SampleCorr", &SampleCorrection_ADMeasure}};
    for (const auto& k : keys) {
      double x = *k.value;
      // Stops at the first missing key or bad value; the factors read before it keep their new
      // values. A key can be found in lines after the section.
      if (!FindString_Protocol(StrIn::C(k.key)) || !ExtractValue_Protocol(x, 1.0)) break;
      *k.value = x;
    }
  }
  in.next = next;
  SetLine(line);
  InPosition_Protocol = position;
  // The search may have run to the end of the file and set the error; restoring it keeps that from
  // stopping later reading.
  FileError_Protocol = fileError;
}
