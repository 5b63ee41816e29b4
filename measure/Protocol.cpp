#include "measure/Protocol.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/IOBytes.h"
#include "core/RealTime.h"
#include "core/SafeSave.h"
#include "dialogs/Alert.h"
#include "window/TermIO.h"

bool DoCompare_Protocol = false;
bool ShowLimits_Protocol = false;
bool ErrorsOnly_Protocol = false;
int32_t TestErrors_Protocol = 0;
bool Buffering_Protocol = false;
bool WriteToPrinter_Protocol = false;
bool FileError_Protocol = false;
char TesterName_Protocol[64] = "";
void (*WriteStateProc_Protocol)() = nullptr;

namespace {

// A range file larger than this is read only up to here: no range file
// comes near it, and a runaway file must not exhaust the memory.
constexpr int64_t kMaxInBytes = 8 << 20;

struct Writer {
  bool open = false;
  IOHandle file;
  SafeSave save;
  std::string current;
  std::vector<std::string> lines;
} out;

struct Reader {
  bool open = false;
  std::vector<std::string> lines;
  size_t line = 0;
  int32_t column = 0;  // -1: past the end
} in;

std::string Text(StrIn t) {
  std::string s;
  for (int32_t i = 0; i <= t.high && t.s[i] != 0; ++i) s += t.s[i];
  return s;
}

void EndLine() {
  out.lines.push_back(out.current);
  out.current.clear();
}

void NewLine() {
  if (!out.current.empty()) EndLine();
}

bool Limited(const TestValue& v) { return v.Lower > kNoLower_Protocol || v.Upper < kNoUpper_Protocol; }

// A value outside its limits (NaN never inside).
bool Outside(const TestValue& v) { return !(v.Value >= v.Lower && v.Value <= v.Upper); }

std::string Num(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", x);
  return b;
}

// One labelled value: label, " = ", the scaled value, the unit, the limits.
std::string Item(const char* label, const TestValue& v, double scale, int32_t w, int32_t d, const char* unit) {
  std::string s = std::string(label) + " = " + Fixed_Protocol(v.Value * scale, w, d) + unit;
  if (ShowLimits_Protocol && Limited(v)) {
    const bool low = v.Lower > kNoLower_Protocol, high = v.Upper < kNoUpper_Protocol;
    s += " [";
    s += low && high ? Num(v.Lower * scale) + " .. " + Num(v.Upper * scale)
                     : low ? "> " + Num(v.Lower * scale) : "< " + Num(v.Upper * scale);
    s += "]";
  }
  return s;
}

// Writes a finished item line, compared with its limits.
void ItemLine(const std::string& text, bool failed) {
  NewLine();
  if (DoCompare_Protocol && failed) ++TestErrors_Protocol;
  if (ErrorsOnly_Protocol && !failed) return;
  out.current = text;
  if (DoCompare_Protocol && failed) out.current += "  FAILED";
  EndLine();
}

// ---- reading ----

// A number at p (after blanks); FALSE for none or one that is not finite.
bool Number(const char*& p, double& x) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  x = std::strtod(p, &end);
  if (end == p) return false;
  p = end;
  return std::isfinite(x);
}

bool Skip(const char*& p, const char* token) {
  while (*p == ' ' || *p == '\t') ++p;
  size_t n = std::strlen(token);
  if (std::strncmp(p, token, n) != 0) return false;
  p += n;
  return true;
}

// The limits of one segment, in the units of the line (divided by scale).
void Limits(std::string seg, double scale, TestValue& v) {
  v.Lower = kNoLower_Protocol;
  v.Upper = kNoUpper_Protocol;
  size_t open = seg.find('[');
  if (open != std::string::npos) {
    size_t close = seg.find(']', open);
    seg = seg.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }
  const char* p = seg.c_str();
  Skip(p, "=");
  double a = 0.0, b = 0.0;
  if (Skip(p, "<")) {
    if (Number(p, a)) v.Upper = a / scale;
    return;
  }
  if (Skip(p, ">")) {
    if (Number(p, a)) v.Lower = a / scale;
    return;
  }
  if (!Number(p, a)) return;
  if (Skip(p, "..")) {
    if (Number(p, b)) {
      v.Lower = a / scale;
      v.Upper = b / scale;
    }
  } else if (Skip(p, "+-")) {
    if (Number(p, b)) {
      v.Lower = (a - std::fabs(b)) / scale;
      v.Upper = (a + std::fabs(b)) / scale;
    }
  }
}

// Moves to the next line; FALSE (file error) past the end.
bool NextLine() {
  if (!in.open || in.column < 0 || in.line + 1 >= in.lines.size()) {
    in.line = in.lines.size();
    in.column = -1;
    FileError_Protocol = true;
    return false;
  }
  ++in.line;
  in.column = 0;
  return true;
}

struct Label {
  const char* name;
  double scale;
  TestValue* value;
};

// The limits after each label of the next line.
template <size_t N>
void ReadItem(const Label (&labels)[N]) {
  for (const Label& l : labels) l.value->Lower = kNoLower_Protocol, l.value->Upper = kNoUpper_Protocol;
  if (!NextLine()) return;
  const std::string& line = in.lines[in.line];
  size_t at[N];
  for (size_t k = 0; k < N; ++k) {
    size_t from = k == 0 ? 0 : (at[k - 1] == std::string::npos ? 0 : at[k - 1]);
    at[k] = line.find(labels[k].name, from);
  }
  for (size_t k = 0; k < N; ++k) {
    if (at[k] == std::string::npos) continue;
    size_t start = at[k] + std::strlen(labels[k].name);
    size_t end = std::string::npos;
    for (size_t j = k + 1; j < N; ++j)
      if (at[j] != std::string::npos && at[j] > start) {
        end = at[j];
        break;
      }
    Limits(line.substr(start, end == std::string::npos ? std::string::npos : end - start), labels[k].scale,
           *labels[k].value);
  }
  in.column = static_cast<int32_t>(line.size());
}

}  // namespace

void InitModule_Protocol() {
  DoCompare_Protocol = ShowLimits_Protocol = ErrorsOnly_Protocol = false;
  TestErrors_Protocol = 0;
  Buffering_Protocol = WriteToPrinter_Protocol = FileError_Protocol = false;
  TesterName_Protocol[0] = 0;
  out.current.clear();
  out.lines.clear();
}

std::string Fixed_Protocol(double x, int32_t w, int32_t d) {
  char b[400];
  // A value wider than its field widens the field: a protocol or range
  // file line keeps every value readable.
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

// ---- writing ----

bool OpenOutFile_Protocol(StrIn name) {
  if (out.open) CloseOutFile_Protocol();
  out.current.clear();
  out.lines.clear();
  FileError_Protocol = false;
  out.open = Begin_SafeSave(name, nullptr, IOWrite, out.file, out.save);
  if (!out.open) FileError_Protocol = true;
  return out.open;
}

void CloseOutFile_Protocol() {
  Flush_Protocol();
  if (!out.open) return;
  out.open = false;
  bool ok = true;
  for (const std::string& l : out.lines) {
    int32_t n = static_cast<int32_t>(l.size());
    if (!WriteLine_IOBytes(out.file, n, l.c_str())) {
      ok = false;
      break;
    }
  }
  if (!ok) {
    Abort_SafeSave(out.file, out.save);
    FileError_Protocol = true;
    return;
  }
  if (!Commit_SafeSave(out.file, out.save, false)) FileError_Protocol = true;
}

void WriteHeader_Protocol(bool createdBy, StrIn title1, StrIn title2, StrIn versionText) {
  NewLine();
  EndLine();
  EndLine();
  if (!Text(title1).empty()) PutText_Protocol(title1);
  if (!Text(title2).empty()) PutText_Protocol(title2);
  out.current = "Test Protocol - " + Text(versionText);
  EndLine();
  char date[40] = "";
  ToDate_RealTime(GetTime_RealTime(), date, true, false);
  out.current = "Date - " + Text(date);
  EndLine();
  if (TesterName_Protocol[0] != 0) {
    out.current = std::string("Tested by: ") + TesterName_Protocol;
    EndLine();
  }
  if (createdBy) {
    out.current = "Created by Galvora";
    EndLine();
  } else {
    EndLine();
    out.current = "Units: Offset and Noise in mV, Tau in us, Fo in Hz";
    EndLine();
  }
}

void PutString_Protocol(StrIn text) {
  NewLine();
  out.current = Text(text);
}

void PutText_Protocol(StrIn text) {
  NewLine();
  out.current = Text(text);
  EndLine();
}

void WriteString_Protocol(StrIn text) { out.current += Text(text); }

void WriteLn_Protocol() { EndLine(); }

void Save_Protocol(int32_t count, StrIn text) {
  out.current += Text(text);
  for (int32_t i = 0; i < count; ++i) EndLine();
}

void Flush_Protocol() { NewLine(); }

void WriteRealValue_Protocol(StrIn label, const TestValue& e) {
  ItemLine(Item(Text(label).c_str(), e, 1.0, 12, 6, ""), Outside(e));
}

void WriteRealScaled_Protocol(StrIn label, const TestValue& e, double scale, int32_t width, int32_t decimals) {
  ItemLine(Item(Text(label).c_str(), e, scale, width, decimals, ""), Outside(e));
}

void WriteTransfer_Protocol(const TransferTest& e) {
  ItemLine("   " + Item("Gain", e.Gain, 1.0, 9, 5, "") + ",  " + Item("Offset", e.Offset, 1000.0, 9, 3, " mV") + ",  " +
               Item("Noise", e.Noise, 1000.0, 9, 3, " mV"),
           Outside(e.Gain) || Outside(e.Offset) || Outside(e.Noise));
}

void WriteOffsetDac_Protocol(const OffsetDacTest& e) {
  std::string s = "   " + Item("Dac", e.Dac, 1.0, 6, 0, "") + ",  " + Item("Offset", e.Offset, 1000.0, 9, 3, " mV") +
                  ",  " + Item("Noise", e.Noise, 1000.0, 9, 3, " mV");
  if (!e.Found) s += "  not found";
  ItemLine(s, Outside(e.Dac) || Outside(e.Offset) || Outside(e.Noise));
}

void WriteExponential_Protocol(const ExponentialTest& e) {
  ItemLine("   " + Item("Tau", e.Tau, 1.0e6, 10, 3, " us") + ",  " + Item("Amp", e.Amplitude, 1.0, 9, 4, "") + ",  " +
               Item("Base", e.Base, 1.0, 9, 4, ""),
           Outside(e.Tau) || Outside(e.Amplitude) || Outside(e.Base));
}

void WriteFQ_Protocol(const FilterTest& e) {
  ItemLine("   " + Item("Fo", e.Fo, 1.0, 10, 1, " Hz") + ",  " + Item("Q", e.Q, 1.0, 7, 3, ""),
           Outside(e.Fo) || Outside(e.Q));
}

void WriteErrorNumber_Protocol() {
  if (!DoCompare_Protocol) return;
  NewLine();
  out.current = TestErrors_Protocol == 0 ? std::string("No error conditions found.")
                                         : "Failed parameters: " + std::to_string(TestErrors_Protocol);
  EndLine();
}

const std::vector<std::string>& Lines_Protocol() { return out.lines; }

// ---- reading ----

bool OpenInFile_Protocol(StrIn name) {
  CloseInFile_Protocol();
  FileError_Protocol = false;
  IOHandle h;
  if (!Open_IOBytes(name, nullptr, IORead, h)) {
    FileError_Protocol = true;
    return false;
  }
  int64_t total = 0;
  std::string pending;
  for (;;) {
    char buffer[512];
    int32_t count = sizeof buffer - 1;
    if (!ReadLine_IOBytes(h, count, buffer)) break;
    count = count < 0 ? 0 : (count > 511 ? 511 : count);
    in.lines.emplace_back(buffer, static_cast<size_t>(count));
    total += count + 1;
    if (total > kMaxInBytes) break;
  }
  Close_IOBytes(h);
  in.open = true;
  in.line = 0;
  in.column = 0;
  return true;
}

void CloseInFile_Protocol() {
  in.open = false;
  in.lines.clear();
  in.line = 0;
  in.column = 0;
}

void Rewind_Protocol() {
  in.line = 0;
  in.column = 0;
  FileError_Protocol = false;
}

bool FindString_Protocol(StrIn key) {
  const std::string k = Text(key);
  if (in.open && in.column >= 0) {
    for (size_t l = in.line; l < in.lines.size(); ++l) {
      size_t from = l == in.line ? static_cast<size_t>(in.column) : 0;
      if (from > in.lines[l].size()) from = in.lines[l].size();
      size_t at = in.lines[l].find(k, from);
      if (at != std::string::npos) {
        in.line = l;
        in.column = static_cast<int32_t>(at + k.size());
        return true;
      }
    }
  }
  in.line = in.lines.size();
  in.column = -1;
  FileError_Protocol = true;
  return false;
}

bool FindBeginning_Protocol(StrIn key, StrIn errorText) {
  if (FindString_Protocol(key)) return true;
  FileError_Protocol = true;
  Beep_Alert();
  OK_Alert(errorText);
  WriteLine_TermIO(errorText);
  CloseInFile_Protocol();
  return false;
}

void ReadRealValue_Protocol(TestValue& e) {
  e.Lower = kNoLower_Protocol;
  e.Upper = kNoUpper_Protocol;
  if (!in.open || in.column < 0 || in.line >= in.lines.size()) return;
  const std::string& line = in.lines[in.line];
  size_t from = static_cast<size_t>(in.column) < line.size() ? static_cast<size_t>(in.column) : line.size();
  Limits(line.substr(from), 1.0, e);
  in.column = static_cast<int32_t>(line.size());
}

void ReadTransfer_Protocol(TransferTest& e) {
  const Label l[] = {{"Gain", 1.0, &e.Gain}, {"Offset", 1000.0, &e.Offset}, {"Noise", 1000.0, &e.Noise}};
  ReadItem(l);
}

void ReadOffsetDac_Protocol(OffsetDacTest& e) {
  const Label l[] = {{"Dac", 1.0, &e.Dac}, {"Offset", 1000.0, &e.Offset}, {"Noise", 1000.0, &e.Noise}};
  ReadItem(l);
}

void ReadExponential_Protocol(ExponentialTest& e) {
  const Label l[] = {{"Tau", 1.0e6, &e.Tau}, {"Amp", 1.0, &e.Amplitude}, {"Base", 1.0, &e.Base}};
  ReadItem(l);
}

void ReadFQ_Protocol(FilterTest& e) {
  const Label l[] = {{"Fo", 1.0, &e.Fo}, {"Q", 1.0, &e.Q}};
  ReadItem(l);
}
