#include "core/TextFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Decode.h"
#include "core/EncodeNext.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/SafeSave.h"
#include "numerics/VectorInt.h"

IOHandle* FileHandlePtr_TextFile = nullptr;
bool ToDisk_TextFile = false;
int32_t ErrorNumber_TextFile = 0;
char ErrorDescr_TextFile[128] = "";
int32_t ID_NotFound_TextFile = 0;
int32_t IndexBase_TextFile = 0;
char Line_TextFile[10240] = "";

namespace {

bool initialized = false;
SafeSave save;  // the writing run's temporary (one run at a time)

constexpr int32_t kLineRead = 10239;      // characters of one line read
constexpr int32_t kOverflowLimit = 10238;  // limit of the byte-line check
constexpr int32_t kBytesPerLine = 32;

StrOut Line() { return StrOut(Line_TextFile); }

bool Pending() { return ErrorNumber_TextFile != 0; }

void SetFileError(int32_t code) {
  ErrorNumber_TextFile = code;
  Message_IOFiles(code, ErrorDescr_TextFile);
}

// The run's file; a run without a file fails as a file that is not open.
IOHandle* File() {
  if (FileHandlePtr_TextFile == nullptr) {
    if (!Pending()) SetFileError(-38);
    return nullptr;
  }
  return FileHandlePtr_TextFile;
}

void KeyError(StrIn key, const char* what) {
  ErrorNumber_TextFile = -1;
  Assign_Strings(ErrorDescr_TextFile, "\"");
  Concat_Strings(ErrorDescr_TextFile, key);
  Concat_Strings(ErrorDescr_TextFile, "\": ");
  Concat_Strings(ErrorDescr_TextFile, StrIn::C(what));
}

// Line_TextFile := key + blank (the start of every written value line).
void StartLine(StrIn key) {
  Assign_Strings(Line(), key);
  Concat_Strings(Line(), " ");
}

// key followed by the decimal number, cut to 128 characters.
void NumberedKey(StrIn key, int32_t number, char (&out)[128]) {
  Assign_Strings(out, key);
  Integer_Decode(number, out, 0);
}

// A reading run takes its lines from an image of the whole file, read once
// at its first line: every key is looked for from the line after the last
// one and a missing key goes once through the whole file, which line by
// line from the disk cost two system calls a line. The handle is moved to
// the image's place after every search, so the caller finds it where the
// lines read so far end. Keyed handles, writing runs and files larger than
// the limit read straight from the file.
constexpr int32_t kImageLimit = 16 << 20;

struct ReadImage {
  bool tried = false;   // the first line of this run was asked for
  bool usable = false;  // lines come from bytes
  std::string bytes;
  int32_t position = 0;
} image;

// The image's lines as ReadLine gives them from its start (an overlong line
// in pieces): where each starts, and the lines of each first word
// (the text after the blanks and tabs that indent it, up to the next blank
// or tab). A key without blanks matches exactly the lines of its word, so a
// search jumps to its line instead of reading every line on the way.
struct LineIndex {
  bool built = false;
  std::vector<int32_t> starts;
  std::unordered_map<std::string, std::vector<int32_t>> linesOf;
} lines;

void ForgetImage() {
  image.tried = false;
  image.usable = false;
  image.bytes.clear();
  image.position = 0;
  lines.built = false;
  lines.starts.clear();
  lines.linesOf.clear();
}

// The length and the bytes taken (with the line end) of the line at from.
void LineAt(int32_t from, int32_t& length, int32_t& used) {
  const int32_t left = int32_t(image.bytes.size()) - from;
  const int32_t n = kLineRead < left ? kLineRead : left;
  const char* p = image.bytes.data() + from;
  length = n;
  used = n;
  for (int32_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\0' || c == '\n' || c == '\r') {
      length = i;
      used = c == '\r' && i + 1 < n && p[i + 1] == '\n' ? i + 2 : i + 1;
      return;
    }
  }
}

void BuildIndex() {
  lines.built = true;
  const int32_t size = int32_t(image.bytes.size());
  for (int32_t at = 0; at < size;) {
    int32_t length = 0, used = 0;
    LineAt(at, length, used);
    const int32_t line = int32_t(lines.starts.size());
    lines.starts.push_back(at);
    const char* p = image.bytes.data() + at;
    int32_t b = 0;
    while (b < length && (p[b] == ' ' || p[b] == '\t')) ++b;
    int32_t e = b;
    while (e < length && p[e] != ' ' && p[e] != '\t') ++e;
    if (e > b) lines.linesOf[std::string(p + b, size_t(e - b))].push_back(line);
    at += used;
  }
}

// Moves the image to the line a search for key from here stops at: the
// first line of key's word from here on, else the first in the file, else
// the end (nothing found, as after a search through the whole file).
// FALSE when the index cannot say: a key with blanks, or a place that is
// not the start of a line of the index.
bool JumpTo(StrIn key, int32_t keyLength) {
  if (keyLength <= 0) return false;
  for (int32_t i = 0; i < keyLength; ++i)
    if (key.s[i] == ' ' || key.s[i] == '\t') return false;
  if (!lines.built) BuildIndex();
  int32_t from = int32_t(lines.starts.size());
  if (image.position < int32_t(image.bytes.size())) {
    const auto here = std::lower_bound(lines.starts.begin(), lines.starts.end(), image.position);
    if (here == lines.starts.end() || *here != image.position) return false;
    from = int32_t(here - lines.starts.begin());
  }
  const auto word = lines.linesOf.find(std::string(key.s, size_t(keyLength)));
  if (word == lines.linesOf.end()) {
    image.position = int32_t(image.bytes.size());
    return true;
  }
  const std::vector<int32_t>& list = word->second;
  const auto next = std::lower_bound(list.begin(), list.end(), from);
  image.position = lines.starts[size_t(next != list.end() ? *next : list.front())];
  return true;
}

// TRUE when file's lines of this run come from the image (loaded first).
bool FromImage(IOHandle& file) {
  if (&file != FileHandlePtr_TextFile || ToDisk_TextFile || file.key != nullptr) return false;
  if (image.tried) return image.usable;
  image.tried = true;
  const int16_t result = Result_IOBase;
  int32_t at = 0;
  int32_t length = 0;
  if (!GetPosition_IOBytes(file, at) || !GetLength_IOBytes(file, length) || length > kImageLimit || at > length ||
      !SetPosition_IOBytes(file, 0, 0)) {
    Result_IOBase = result;
    return false;
  }
  image.bytes.resize(size_t(length));
  int32_t count = length;
  const bool read = length == 0 || (Read_IOBytes(file, count, image.bytes.data()) && count == length);
  const bool back = SetPosition_IOBytes(file, 0, at);
  Result_IOBase = result;
  if (!read || !back) {
    image.bytes.clear();
    return false;
  }
  image.position = at;
  image.usable = true;
  return true;
}

// ReadLine_IOBytes of the run's file, from the image where there is one:
// the same lines, pieces of overlong lines, last line without a line end
// and -39 at the end.
bool ReadLine(IOHandle& file, int32_t& count, char* buffer) {
  if (!FromImage(file)) return ReadLine_IOBytes(file, count, buffer);
  const int32_t size = count;
  const int32_t left = int32_t(image.bytes.size()) - image.position;
  const int32_t n = size < left ? size : left;
  if (n <= 0) {
    count = 0;
    if (size > 0) buffer[0] = '\0';
    Result_IOBase = -39;
    return false;
  }
  const char* p = image.bytes.data() + image.position;
  int32_t length = n;
  int32_t used = n;
  for (int32_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\0' || c == '\n' || c == '\r') {
      length = i;
      used = c == '\r' && i + 1 < n && p[i + 1] == '\n' ? i + 2 : i + 1;
      break;
    }
  }
  std::memcpy(buffer, p, size_t(length));
  if (length < size) buffer[length] = '\0';
  image.position += used;
  count = length;
  Result_IOBase = 0;
  return true;
}

bool SetPosition(IOHandle& file, int32_t position) {
  if (!FromImage(file)) return SetPosition_IOBytes(file, 0, position);
  if (position < 0 || position > int32_t(image.bytes.size())) {
    Result_IOBase = -40;
    return false;
  }
  image.position = position;
  Result_IOBase = 0;
  return true;
}

bool GetPosition(IOHandle& file, int32_t& position) {
  if (!FromImage(file)) return GetPosition_IOBytes(file, position);
  position = image.position;
  Result_IOBase = 0;
  return true;
}

// Puts the handle where the image's lines read so far end.
void Follow(IOHandle& file) {
  if (&file != FileHandlePtr_TextFile || !image.usable) return;
  const int16_t result = Result_IOBase;
  SetPosition_IOBytes(file, 0, image.position);
  Result_IOBase = result;
}

enum class Found { Value, BlankValue, None };

// Finds searchKey's line from the current position; errors name errorKey.
// With blankValue, a line whose key is followed by two or more blanks and
// nothing else gives Found::BlankValue (the written form of a blank
// character) instead of "number not found.".
Found Search(IOHandle* file, StrIn searchKey, StrIn errorKey, int32_t& position, bool blankValue) {
  const int32_t keyLength = Length_Strings(searchKey);
  // A jump leaves only the line the search stops at (or the end) to read.
  bool wrapped = FromImage(*file) && JumpTo(searchKey, keyLength);
  for (;;) {
    int32_t count = kLineRead;
    if (ReadLine(*file, count, Line_TextFile)) {
      if (count < 0) count = 0;
      if (count > kLineRead) count = kLineRead;
      Line_TextFile[count] = '\0';
      int32_t at = Search_Strings(Line_TextFile, searchKey, 0);
      if (at < 0) continue;
      bool indented = true;
      for (int32_t i = 0; i < at && indented; ++i) {
        indented = Line_TextFile[i] == ' ' || Line_TextFile[i] == '\t';
      }
      if (!indented) continue;
      // A whole word only: the key must not be the start of a longer key.
      int32_t p = at + keyLength;
      char next = Line_TextFile[p];
      if (next != ' ' && next != '\t' && next != '\0') continue;
      while (Line_TextFile[p] != '\0' && Line_TextFile[p] != ' ') ++p;
      int32_t blanks = 0;
      while (Line_TextFile[p] == ' ') {
        ++p;
        ++blanks;
      }
      if (Line_TextFile[p] != '\0') {
        position = p;
        return Found::Value;
      }
      if (blankValue && blanks >= 2) {
        position = p - 1;
        return Found::BlankValue;
      }
      NumberNotFound_TextFile(errorKey);
      return Found::None;
    }
    int32_t code = GetError_IOFiles();
    if (code != -39) {
      SetFileError(code);
      return Found::None;
    }
    if (!wrapped) {
      wrapped = true;
      if (!SetPosition(*file, 0)) {
        SetFileError(GetError_IOFiles());
        return Found::None;
      }
      continue;
    }
    ++ID_NotFound_TextFile;
    Assign_Strings(ErrorDescr_TextFile, "\"");
    Concat_Strings(ErrorDescr_TextFile, searchKey);
    Concat_Strings(ErrorDescr_TextFile, "\" not found.");
    WriteLine_Hooks(ErrorDescr_TextFile);
    return Found::None;
  }
}

Found FindIn(StrIn searchKey, StrIn errorKey, int32_t& position, bool blankValue) {
  IOHandle* file = File();
  if (file == nullptr) return Found::None;
  const Found found = Search(file, searchKey, errorKey, position, blankValue);
  Follow(*file);
  return found;
}

bool Find(StrIn key, int32_t& position) {
  return FindIn(key, key, position, false) == Found::Value;
}

// The key of line k of a byte array or block: the key followed by k when
// the bytes take more than one line.
char lineKey[10240];

StrIn LineKey(StrIn key, int32_t n, int32_t k) {
  Assign_Strings(lineKey, key);
  if (n > kBytesPerLine) Integer_Decode(k, lineKey, 0);
  return lineKey;
}

}  // namespace

void InitModule_TextFile() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_EncodeNext();
  InitModule_IOFiles();
  InitModule_SafeSave();
  InitModule_Hooks();
}

bool Create_TextFile(StrIn name, IOHandle& file) {
  InitModule_TextFile();
  if (save.temp[0] != '\0') {  // an earlier run that was never closed
    IOHandle none;
    Abort_SafeSave(none, save);
  }
  if (Begin_SafeSave(name, nullptr, IORead | IOWrite, file, save)) return true;
  SetFileError(GetError_IOFiles());
  return false;
}

bool Close_TextFile(IOHandle& file) {
  if (save.temp[0] == '\0') {
    if (file.isOpen) Close_IOBytes(file);
    return false;
  }
  if (ErrorNumber_TextFile != 0) {
    Abort_SafeSave(file, save);
    return false;
  }
  if (Commit_SafeSave(file, save, false)) return true;
  SetFileError(GetError_IOFiles());
  return false;
}

void InitVariables_TextFile(IOHandle& file, bool toDisk) {
  FileHandlePtr_TextFile = &file;
  ToDisk_TextFile = toDisk;
  ForgetImage();
  ErrorNumber_TextFile = 0;
  ID_NotFound_TextFile = 0;
  IndexBase_TextFile = 0;
}

void WriteLine_TextFile() {
  IOHandle* file = File();
  if (file == nullptr) return;
  int32_t count = Length_Strings(Line_TextFile);
  if (!WriteLine_IOBytes(*file, count, Line_TextFile)) SetFileError(GetError_IOFiles());
}

bool FindLine_TextFile(StrIn key, int32_t& position) { return Find(key, position); }

void NumberNotFound_TextFile(StrIn key) { KeyError(key, "number not found."); }
void QuoteNotFound_TextFile(StrIn key) { KeyError(key, "starting quotes not found."); }
void OutputOverflow_TextFile(StrIn key) { KeyError(key, "output buffer overflow."); }
void InputOverflow_TextFile(StrIn key) { KeyError(key, "input buffer overflow."); }
void EncodingError_TextFile(StrIn key) { KeyError(key, "encoding error."); }

// ---- Plain values ----------------------------------------------------------------

void ProcessBool_TextFile(StrIn key, bool& value) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    Assign_Strings(Line(), key);
    Concat_Strings(Line(), StrIn::C(value ? "  TRUE" : "  FALSE"));
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!Find(key, pos)) return;
  char c = Line_TextFile[pos];
  if (c == 'T' || c == 't') {
    value = true;
  } else if (c == 'F' || c == 'f') {
    value = false;
  } else {
    EncodingError_TextFile(key);
  }
}

namespace {

// Writes an unsigned or signed decimal, or reads it with the scanner.
template <typename T, typename Scan>
void ProcessNumber(StrIn key, T& value, bool isSigned, Scan scan) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    if (isSigned) {
      Integer_Decode(int32_t(value), Line(), 0);
    } else {
      Cardinal_Decode(uint32_t(value), Line(), 0);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!Find(key, pos)) return;
  T read = value;
  if (scan(StrIn(Line_TextFile), pos, read)) {
    value = read;
  } else {
    EncodingError_TextFile(key);
  }
}

}  // namespace

void ProcessCard_TextFile(StrIn key, uint32_t& value) {
  ProcessNumber(key, value, false, Cardinal_EncodeNext);
}
void ProcessCard32_TextFile(StrIn key, uint32_t& value) {
  ProcessNumber(key, value, false, Card32_EncodeNext);
}
void ProcessCard16_TextFile(StrIn key, uint16_t& value) {
  ProcessNumber(key, value, false, Card16_EncodeNext);
}
void ProcessInt_TextFile(StrIn key, int32_t& value) {
  ProcessNumber(key, value, true, Integer_EncodeNext);
}
void ProcessInt32_TextFile(StrIn key, int32_t& value) {
  ProcessNumber(key, value, true, Int32_EncodeNext);
}
void ProcessInt16_TextFile(StrIn key, int16_t& value) {
  ProcessNumber(key, value, true, Int16_EncodeNext);
}

void ProcessSet16_TextFile(StrIn key, uint16_t& value) {
  int16_t v = int16_t(value);
  ProcessInt16_TextFile(key, v);
  if (!Pending()) value = uint16_t(v);
}

void ProcessByte_TextFile(StrIn key, uint8_t& value) {
  int32_t v = int8_t(value);
  ProcessInt32_TextFile(key, v);
  if (!Pending()) value = uint8_t(v & 0xFF);
}

void ProcessOrdOfChar_TextFile(StrIn key, char& value) {
  int32_t v = uint8_t(value);
  ProcessInt32_TextFile(key, v);
  if (!Pending()) value = char(v & 0xFF);
}

void ProcessChar_TextFile(StrIn key, char& value) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    if (value == '\0') {
      Concat_Strings(Line(), "\"\"");
    } else {
      char one[2] = {value, '\0'};
      Concat_Strings(Line(), one);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  switch (FindIn(key, key, pos, true)) {
    case Found::None:
      return;
    case Found::BlankValue:
      value = ' ';
      return;
    case Found::Value:
      if (Line_TextFile[pos] == '"' && Line_TextFile[pos + 1] == '"') {
        value = '\0';
      } else {
        value = Line_TextFile[pos];
      }
      return;
  }
}

namespace {

// The values the writer gives that the number scanner refuses: the largest
// reals, whose ten written digits round above the largest double (they
// read back as it), and subnormal numbers. The number must be the whole
// rest of the line.
bool ReadWrittenReal(const char* text, double& value) {
  while (*text == ' ') ++text;
  const char* end = text + std::strlen(text);
  while (end > text && end[-1] == ' ') --end;
  long double v = 0;
  auto [ptr, ec] = std::from_chars(text, end, v, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
  const long double largest = std::numeric_limits<double>::max();
  if (std::fabs(v) > largest) {
    // Only what rounds to the largest double at ten digits (1.797693135E+308)
    // stands for it; anything larger is out of range.
    if (std::fabs(v) >= 1.7976931355e308L) return false;
    v = v < 0 ? -largest : largest;
  }
  value = static_cast<double>(v);
  return true;
}

}  // namespace

void ProcessLongReal_TextFile(StrIn key, double& value) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    // The number text writes either infinity as "INF"; the settings keep
    // the sign so that minus infinity reads back as itself.
    if (std::isinf(value) && value < 0)
      Concat_Strings(Line(), "            -INF");
    else
      Scientific_Decode(value, Line(), 16);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!Find(key, pos)) return;
  double read = value;
  int32_t at = pos;
  if (Real_EncodeNext(Line_TextFile, at, read) || ReadWrittenReal(Line_TextFile + pos, read)) {
    value = read;
  } else {
    EncodingError_TextFile(key);
  }
}

void ProcessString_TextFile(StrIn key, StrOut value) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    Concat_Strings(Line(), "\"");
    Concat_Strings(Line(), value);
    Concat_Strings(Line(), "\"");
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!Find(key, pos)) return;
  if (Line_TextFile[pos] != '"') {
    QuoteNotFound_TextFile(key);
    return;
  }
  ++pos;
  int32_t n = 0;
  while (n < value.high && Line_TextFile[pos + n] != '\0') {
    value.s[n] = Line_TextFile[pos + n];
    ++n;
  }
  // Only the line's last character is the closing quote: a text that fills
  // the string and ends in a quote keeps it.
  if (n > 0 && value.s[n - 1] == '"' && Line_TextFile[pos + n] == '\0') --n;
  if (n >= 0 && n <= value.high) value.s[n] = '\0';
}

void ProcessColor_TextFile(StrIn key, RGBColour& value) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    Cardinal_Decode(value.red, Line(), 0);
    Concat_Strings(Line(), ", ");
    Cardinal_Decode(value.green, Line(), 0);
    Concat_Strings(Line(), ", ");
    Cardinal_Decode(value.blue, Line(), 0);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!Find(key, pos)) return;
  uint16_t* parts[3] = {&value.red, &value.green, &value.blue};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && Line_TextFile[pos] != '\0') ++pos;  // the comma
    uint32_t c = 0;
    if (!Cardinal_EncodeNext(Line_TextFile, pos, c)) {
      EncodingError_TextFile(key);
      return;
    }
    *parts[i] = uint16_t(c);
  }
}

// ---- Byte arrays and blocks --------------------------------------------------------

void ProcessByteArray_TextFile(StrIn key, uint8_t* bytes, int32_t high) {
  if (bytes == nullptr) return;
  const int32_t n = high + 1;
  for (int32_t k = 1, first = 0; first < n && !Pending(); ++k, first += kBytesPerLine) {
    int32_t m = n - first < kBytesPerLine ? n - first : kBytesPerLine;
    StrIn lineKey = LineKey(key, n, k);
    if (ToDisk_TextFile) {
      StartLine(lineKey);
      int32_t lineStart = Length_Strings(Line_TextFile);
      if (lineStart + 2 * (m - 1) + 1 > kOverflowLimit) {
        OutputOverflow_TextFile(key);
        return;
      }
      for (int32_t i = 0; i < m; ++i) {
        if (i > 0) Concat_Strings(Line(), ",");
        Cardinal_Decode(bytes[first + i], Line(), 0);
      }
      WriteLine_TextFile();
      continue;
    }
    int32_t pos = 0;
    if (FindIn(lineKey, key, pos, false) != Found::Value) continue;
    for (int32_t i = 0; i < m; ++i) {
      int32_t v = 0;
      if (!Integer_EncodeNext(Line_TextFile, pos, v)) {
        EncodingError_TextFile(key);
        return;
      }
      bytes[first + i] = uint8_t(v & 0xFF);
      if (Line_TextFile[pos] != '\0') ++pos;  // the comma
    }
  }
}

void ProcessBinhex_TextFile(StrIn key, void* block, int32_t n) {
  if (block == nullptr) return;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  for (int32_t k = 1, first = 0; first < n && !Pending(); ++k, first += kBytesPerLine) {
    int32_t m = n - first < kBytesPerLine ? n - first : kBytesPerLine;
    StrIn lineKey = LineKey(key, n, k);
    if (ToDisk_TextFile) {
      StartLine(lineKey);
      Concat_Strings(Line(), "\"");
      int32_t lineStart = Length_Strings(Line_TextFile);
      if (lineStart + 2 * (m - 1) + 1 > kOverflowLimit) {
        OutputOverflow_TextFile(key);
        return;
      }
      char pair[3] = {0, 0, 0};
      for (int32_t i = 0; i < m; ++i) {
        uint8_t b = bytes[first + i];
        pair[0] = char((b % 16) + 32);
        pair[1] = char((b / 16) + 32);
        Concat_Strings(Line(), pair);
      }
      Concat_Strings(Line(), "\"");
      WriteLine_TextFile();
      continue;
    }
    int32_t pos = 0;
    if (FindIn(lineKey, key, pos, false) != Found::Value) continue;
    if (Line_TextFile[pos] != '"') {
      QuoteNotFound_TextFile(key);
      return;
    }
    ++pos;
    const int32_t length = Length_Strings(Line_TextFile);
    for (int32_t i = 0; i < m; ++i, pos += 2) {
      // A line that ends early ends in a NUL, which is below 32.
      uint8_t c1 = pos < length ? uint8_t(Line_TextFile[pos]) : 0;
      uint8_t c2 = pos + 1 < length ? uint8_t(Line_TextFile[pos + 1]) : 0;
      if (c1 < 32) {
        EncodingError_TextFile(key);
        return;
      }
      bytes[first + i] = uint8_t(((c1 - 32) + 16 * (c2 - 32)) & 0xFF);
    }
  }
}

// ---- Indexed keys --------------------------------------------------------------

namespace {
template <typename T, typename Proc>
void Indexed(StrIn key, T& value, int32_t index, Proc proc) {
  if (Pending()) return;
  char k[128];
  NumberedKey(key, index + IndexBase_TextFile, k);
  proc(StrIn(k), value);
}
}  // namespace

void ProcessIndexedBool_TextFile(StrIn key, bool& value, int32_t index) {
  Indexed(key, value, index, ProcessBool_TextFile);
}
void ProcessIndexedInt_TextFile(StrIn key, int32_t& value, int32_t index) {
  Indexed(key, value, index, ProcessInt_TextFile);
}
void ProcessIndexedInt32_TextFile(StrIn key, int32_t& value, int32_t index) {
  Indexed(key, value, index, ProcessInt32_TextFile);
}
void ProcessIndexedInt16_TextFile(StrIn key, int16_t& value, int32_t index) {
  Indexed(key, value, index, ProcessInt16_TextFile);
}
void ProcessIndexedSet16_TextFile(StrIn key, uint16_t& value, int32_t index) {
  Indexed(key, value, index, ProcessSet16_TextFile);
}
void ProcessIndexedByte_TextFile(StrIn key, uint8_t& value, int32_t index) {
  Indexed(key, value, index, ProcessByte_TextFile);
}
void ProcessIndexedLongReal_TextFile(StrIn key, double& value, int32_t index) {
  Indexed(key, value, index, ProcessLongReal_TextFile);
}
void ProcessIndexedString_TextFile(StrIn key, StrOut value, int32_t index) {
  if (Pending()) return;
  char k[128];
  NumberedKey(key, index + IndexBase_TextFile, k);
  ProcessString_TextFile(k, value);
}
void ProcessIndexedColor_TextFile(StrIn key, RGBColour& value, int32_t index) {
  Indexed(key, value, index, ProcessColor_TextFile);
}

// ---- Checksum --------------------------------------------------------------------

namespace {

uint32_t Checksum(IOHandle& file) {
  int32_t saved = 0;
  if (!GetPosition(file, saved) || !SetPosition(file, 0)) {
    SetFileError(GetError_IOFiles());
    return 0;
  }
  uint32_t sum = 0;
  for (;;) {
    int32_t count = kLineRead;
    if (!ReadLine(file, count, Line_TextFile)) {
      int32_t code = GetError_IOFiles();
      if (code != -39) SetFileError(code);
      break;
    }
    if (count <= 0) continue;
    if (count >= 3 && Line_TextFile[0] == 'C' && Line_TextFile[1] == 'R' &&
        Line_TextFile[2] == 'C') {
      continue;
    }
    sum += uint32_t(Checksum32_VectorInt(Line_TextFile, count));
  }
  if (!SetPosition(file, saved) && !Pending()) SetFileError(GetError_IOFiles());
  Follow(file);
  return sum;
}

}  // namespace

uint32_t ComputeCRC_TextFile(IOHandle& file) {
  // Outside a run the handle may be another one at the address of the
  // run's: its image is read afresh.
  ForgetImage();
  return Checksum(file);
}

bool ProcessCRC_TextFile(uint32_t& stored, uint32_t& computed) {
  if (Pending()) return false;
  IOHandle* file = File();
  if (file == nullptr) return false;
  computed = Checksum(*file);
  if (Pending()) return false;
  if (ToDisk_TextFile) stored = computed;
  const int32_t missing = ID_NotFound_TextFile;
  ProcessCard32_TextFile("CRC", stored);
  const bool found = ID_NotFound_TextFile == missing;
  ID_NotFound_TextFile = missing;
  return !Pending() && found;
}
