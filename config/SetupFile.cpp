/*
 * Reads and writes the program's configuration as a keyed text file, with one pass of code serving
 * both directions. Most helpers here write their key when ToDisk_TextFile is set and otherwise
 * find and parse it, and they return at once while an error number is pending, so the first
 * failure stops the pass. Process_26 runs the header, the main keys, each registered entry of
 * Sections_SetupFile, the GLP parameters and the CRC, in that order. Read_SetupFile checks the
 * header first, saves the whole settings state, installs defaults and reads over them, and puts
 * the saved state back if the pass fails. Files from the old platform (FileOS 1) and files with
 * low version numbers are adjusted while reading, through the shared fileOS and
 * IndexBase_TextFile.
 */
#include "config/SetupFile.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "core/Decode.h"
#include "core/EncodeNext.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "core/TellTaleFile.h"
#include "core/TextFile.h"
#include "dialogs/Alert.h"
#include "serial_io/SerialDialog.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

// Registered sections, zero-initialized. Process_26 calls each non-null process in array order
// after the main keys, and Keep/Restore call each non-null keep to save or put back that section's
// own state.
SettingsSection_SetupFile Sections_SetupFile[kSectionCount_SetupFile] = {};

namespace {

// Makes InitModule_SetupFile run its body once; later calls return at once.
bool initialized = false;

// Files up to this version hold trace slots 0..16 plus four buffers and user values 0..15. Later
// files hold slots 0..32 plus four buffers and values 0..31, with index base 0.
constexpr int32_t kCheckedVersion = 931;   // index base 1 up to this version
// The test uses the record's FileVersion after WindowSwitch has been processed, so at or below
// this version the two entries end up as 3 and 0 whatever the file held.
constexpr int32_t kSwitchVersion = 937;    // WindowSwitch 78/79 fixed up to this version
// Raw bytes ReadHeader_31 reads to tell a text file from a binary one; a file shorter than this is
// treated as a read error.
constexpr int32_t kHeaderBytes = 28;

// Indexed by amplifier kind 0..10. The search runs from index 0, so an empty name read from the
// file always matches entry 0 first.
const char* const kAmplifierNames[11] = {"",       "StatoP1_USB",   "",           "StatoK_USB", "StatoK", "StatoL_Remote",
                                         "StatoL_Local", "StatoC5", "StatoC4", "",        "Undefined"};
// Indexed by interface kind 0..4, the value stored in ADBoard.
const char* const kInterfaceNames[5] = {"Tanq-A", "Tanq-B", "Loxar H", "Loxar D", "No AD-Board"};

ProgramSettings& S() { return Settings_Setup; }
// A nonzero error number means some earlier key failed; the processors below test this first so
// nothing after the first error is touched.
bool Pending() { return ErrorNumber_TextFile != 0; }
bool Reading() { return !ToDisk_TextFile; }
StrOut Line() { return StrOut(Line_TextFile); }

// The FileOS of the file being read: 1 marks a file of the old platform.
int8_t fileOS = 2;

// ---- plain values of the record's types --------------------------------------------

void Bool(const char* key, bool& v) { ProcessBool_TextFile(StrIn::C(key), v); }
void I16(const char* key, int16_t& v) { ProcessInt16_TextFile(StrIn::C(key), v); }
void I32(const char* key, int32_t& v) { ProcessInt32_TextFile(StrIn::C(key), v); }
void Real(const char* key, double& v) { ProcessLongReal_TextFile(StrIn::C(key), v); }
void Color(const char* key, RGBColour& v) { ProcessColor_TextFile(StrIn::C(key), v); }
void Set16(const char* key, uint16_t& v) { ProcessSet16_TextFile(StrIn::C(key), v); }
void Char(const char* key, char& v) { ProcessChar_TextFile(StrIn::C(key), v); }
template <std::size_t N>
void Str(const char* key, char (&v)[N]) {
  ProcessString_TextFile(StrIn::C(key), v);
}

// A signed byte: -128..127.
void SByte(StrIn key, int8_t& v) {
  // The value travels as its unsigned byte, so -1 is written as 255 and a 255 read back becomes -1
  // again.
  uint8_t b = uint8_t(v);
  ProcessByte_TextFile(key, b);
  v = int8_t(b);
}
void SByte(const char* key, int8_t& v) { SByte(StrIn::C(key), v); }

// A byte 0..255; reading keeps the low 8 bits.
void UByte(StrIn key, uint8_t& v) {
  // Read as a 32-bit number so a value above 255 is no encoding error: 300 is kept as 300 & 0xFF =
  // 44. v changes only when the read left no error.
  int32_t n = v;
  ProcessInt32_TextFile(key, n);
  if (!Pending()) v = uint8_t(n & 0xFF);
}
void UByte(const char* key, uint8_t& v) { UByte(StrIn::C(key), v); }

// key followed by the decimal number.
std::string Numbered(const char* key, int32_t number) { return std::string(key) + std::to_string(number); }
// key followed by index + the index base.
std::string Indexed(const char* key, int32_t index) { return Numbered(key, index + IndexBase_TextFile); }

// ---- window tops and descriptors -----------------------------------------------------

// Tops of the old platform lay 14 pixels higher.
int16_t FixedWindowTop_7(int16_t top) { return (fileOS == 1 && top != 0) ? int16_t(top + 14) : top; }

// Written unchanged. When read from an old-platform file the top moves down by 14 (20 becomes 34),
// while a top of 0 stays 0.
void ProcessWindowTop_8(const char* key, int16_t& top) {
  if (Pending()) return;
  I16(key, top);
  if (Reading() && !Pending()) top = FixedWindowTop_7(top);
}

// Skips one separating character (if any) before the next number.
void SkipOne(int32_t& pos) {
  // Skips whatever character is there, not only a comma; the number parsers that follow take care
  // of the rest.
  if (Line_TextFile[pos] != '\0') ++pos;
}

// Line form: key, then left, bottom, right, top, font and size separated by ", ". All six are
// parsed into a local array before d is touched, so a faulty line leaves d as it was and reports
// an encoding error. fixTop applies the old-platform top shift to the fourth value.
void ProcessWDescr_11(const char* key, WDescr& d, bool fixTop) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    Assign_Strings(Line(), StrIn::C(key));
    Concat_Strings(Line(), " ");
    const int16_t v[6] = {d.left, d.bottom, d.right, d.top, d.font, d.size};
    for (int i = 0; i < 6; ++i) {
      if (i > 0) Concat_Strings(Line(), ", ");
      Integer_Decode(v[i], Line(), 0);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(StrIn::C(key), pos)) return;
  int16_t v[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) SkipOne(pos);
    if (!Int16_EncodeNext(Line_TextFile, pos, v[i])) {
      EncodingError_TextFile(StrIn::C(key));
      return;
    }
  }
  d.left = v[0];
  d.bottom = v[1];
  d.right = v[2];
  d.top = fixTop ? FixedWindowTop_7(v[3]) : v[3];
  d.font = v[4];
  d.size = v[5];
}

// ---- amplifier and interface names ------------------------------------------------------

bool EqualNoCase(const char* a, const char* b) {
  // Folds only the ASCII letters a..z to upper case and needs both strings to end together:
  // "tanq-b" equals "Tanq-B", but "Tanq" does not.
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

// Reads the string of key; FALSE when the line is missing or faulty (a
// missing line is counted and the value kept).
template <std::size_t N>
bool ReadName(const char* key, char (&name)[N]) {
  // The missing-key counter is compared before and after, so this call alone decides whether this
  // key was absent.
  const int32_t missing = ID_NotFound_TextFile;
  // Cleared first, so an absent line leaves an empty name rather than old text.
  name[0] = '\0';
  ProcessString_TextFile(StrIn::C(key), name);
  return !Pending() && ID_NotFound_TextFile == missing;
}

void ProcessAmplifier_21(const char* key, uint8_t& kind) {
  if (Pending()) return;
  char name[40];
  if (ToDisk_TextFile) {
    Assign_Strings(name, StrIn::C(AmplifierName_SetupFile(kind)));
    ProcessString_TextFile(StrIn::C(key), name);
    return;
  }
  if (!ReadName(key, name)) return;
  // Written as the name of kind, with an empty name for a kind above 10. Reading keeps kind unless
  // the name matches an entry; an unknown name sets error -1 with a description, which makes the
  // whole pass fail.
  uint8_t found = 10;
  if (!NameToAmplifier_SetupFile(name, S().AmplVersion, found)) {
    ErrorNumber_TextFile = -1;
    Assign_Strings(ErrorDescr_TextFile, "\"");
    Concat_Strings(ErrorDescr_TextFile, StrIn::C(key));
    Concat_Strings(ErrorDescr_TextFile, "\": Amplifier incorrect.");
    return;
  }
  kind = found;
}

void ProcessADBoard_22(const char* key, uint8_t& kind) {
  if (Pending()) return;
  char name[40];
  if (ToDisk_TextFile) {
    Assign_Strings(name, StrIn::C(InterfaceName_SetupFile(kind)));
    ProcessString_TextFile(StrIn::C(key), name);
    return;
  }
  if (!ReadName(key, name)) return;
  // First case-insensitive match wins; the index found becomes the interface kind.
  for (uint8_t k = 0; k <= 4; ++k) {
    if (EqualNoCase(name, kInterfaceNames[k])) {
      kind = k;
      return;
    }
  }
  ErrorNumber_TextFile = -1;
  Assign_Strings(ErrorDescr_TextFile, "\"");
  Concat_Strings(ErrorDescr_TextFile, StrIn::C(key));
  Concat_Strings(ErrorDescr_TextFile, "\": ADBoard incorrect.");
}

// ---- the export separator ---------------------------------------------------------------

void AppendChar_18(char c) {
  // A tab is written as HT, a NUL as two quotes, and any other character inside quotes, so ';'
  // becomes ";".
  if (c == '\t') {
    Concat_Strings(Line(), "HT");
    return;
  }
  char quoted[4] = {'"', c, '"', '\0'};
  if (c == '\0') quoted[1] = '"', quoted[2] = '\0';
  Concat_Strings(Line(), quoted);
}

// One separator character at pos: a comma and blanks skipped first.
bool ExtractChar_19(int32_t& pos, char& c) {
  // Accepts HT, LF, CR, "" (a NUL) and a quoted single character. For the rest ` HT, ";"` the
  // first call gives a tab and leaves pos at the comma; the second skips the comma and blank and
  // gives ';', leaving pos after the closing quote.
  if (Line_TextFile[pos] == ',') ++pos;
  while (Line_TextFile[pos] == ' ') ++pos;
  const char* p = Line_TextFile + pos;
  if (p[0] == 'H' && p[1] == 'T') {
    c = '\t';
  } else if (p[0] == 'L' && p[1] == 'F') {
    c = '\n';
  } else if (p[0] == 'C' && p[1] == 'R') {
    c = '\r';
  } else if (p[0] == '"' && p[1] == '"') {
    c = '\0';
  } else if (p[0] == '"' && p[1] != '\0' && p[2] == '"') {
    c = p[1];
    pos += 3;
    return true;
  } else {
    return false;
  }
  pos += 2;
  return true;
}

// Handles the two separator characters. When read, entries 2 and 3 are zeroed and entries 0 and 1
// hold blanks until each character is parsed, so a failure on the second leaves the first already
// stored.
void ProcessASCIISeparator_20(const char* key, char (&sep)[4]) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    Assign_Strings(Line(), StrIn::C(key));
    Concat_Strings(Line(), " ");
    AppendChar_18(sep[0]);
    Concat_Strings(Line(), ", ");
    AppendChar_18(sep[1]);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(StrIn::C(key), pos)) return;
  std::memset(sep, 0, sizeof sep);
  sep[0] = sep[1] = ' ';
  for (int i = 0; i < 2; ++i) {
    char c = ' ';
    if (!ExtractChar_19(pos, c)) {
      QuoteNotFound_TextFile(StrIn::C(key));
      return;
    }
    sep[i] = c;
  }
}

// ---- paths ---------------------------------------------------------------------------------

void CheckPath_9(char (&path)[256]) {
  // Acts only for old-platform files and non-empty paths, turning every ':' into '/':
  // "Disk:Data:x" becomes "Disk/Data/x".
  if (fileOS != 1 || path[0] == '\0') return;
  for (char& c : path)
    if (c == ':') c = '/';
}

// The path conversion runs only after a successful read; writing stores the path as held.
void ProcessPath_10(const char* key, char (&path)[256]) {
  if (Pending()) return;
  ProcessString_TextFile(StrIn::C(key), path);
  if (Reading() && !Pending()) CheckPath_9(path);
}

// ---- DA channels and parameters ---------------------------------------------------------

void AppendQuoted(StrIn text) {
  Concat_Strings(Line(), "\"");
  Concat_Strings(Line(), text);
  Concat_Strings(Line(), "\"");
}

// The value is written in scientific form with width 16 after a ", ".
void AppendReal(double v, int32_t width) {
  Concat_Strings(Line(), ", ");
  Scientific_Decode(v, Line(), width);
}

// The next quoted text from pos into text (up to its full capacity). 0 read,
// 1 no opening quote, 2 too long.
template <std::size_t N>
int GetNextString_13(int32_t& pos, char (&text)[N]) {
  while (Line_TextFile[pos] != '\0' && Line_TextFile[pos] != '"') ++pos;
  if (Line_TextFile[pos] != '"') return 1;
  ++pos;
  std::size_t n = 0;
  while (Line_TextFile[pos] != '\0' && Line_TextFile[pos] != '"') {
    if (n + 1 >= N) return 2;
    text[n++] = Line_TextFile[pos++];
  }
  text[n] = '\0';
  if (Line_TextFile[pos] == '"') ++pos;
  return 0;
}

template <std::size_t N>
bool NextString(const char* key, int32_t& pos, char (&text)[N]) {
  // Parsed into a local buffer and copied only on success, so an error leaves text unchanged.
  char read[N] = {};
  switch (GetNextString_13(pos, read)) {
    case 1:
      QuoteNotFound_TextFile(StrIn::C(key));
      return false;
    case 2:
      InputOverflow_TextFile(StrIn::C(key));
      return false;
    default:
      std::memcpy(text, read, N);
      return true;
  }
}

// Both skip one separator character before parsing, which matches the ", " the writers put between
// fields.
bool NextReal(int32_t& pos, double& v) {
  SkipOne(pos);
  return Real_EncodeNext(Line_TextFile, pos, v);
}

bool NextInt(int32_t& pos, int32_t& v) {
  SkipOne(pos);
  return Integer_EncodeNext(Line_TextFile, pos, v);
}

// Line form: key "Name", "Unit", Scale, Offset, Mode, "LookupTable". Reading works on the copy r
// and commits it only at the end or in the missing-quote case below.
void ProcessDac_14(const char* key, DacChannel& d) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    Assign_Strings(Line(), StrIn::C(key));
    Concat_Strings(Line(), " ");
    AppendQuoted(d.Name);
    Concat_Strings(Line(), ", ");
    AppendQuoted(d.Unit);
    AppendReal(d.Scale, 16);
    AppendReal(d.Offset, 16);
    Concat_Strings(Line(), ", ");
    Cardinal_Decode(d.Mode, Line(), 0);
    Concat_Strings(Line(), ", ");
    AppendQuoted(d.LookupTable);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(StrIn::C(key), pos)) return;
  DacChannel r = d;
  if (!NextString(key, pos, r.Name) || !NextString(key, pos, r.Unit)) return;
  if (!NextReal(pos, r.Scale) || !NextReal(pos, r.Offset)) {
    EncodingError_TextFile(StrIn::C(key));
    return;
  }
  // A line that ends after Offset is taken as mode 0 with an empty lookup table.
  if (Line_TextFile[pos] == '\0') {
    r.Mode = 0;
    r.LookupTable[0] = '\0';
  } else {
    // When no number follows, mode 1 is assumed and pos stays put, so the search for the table's
    // quote starts where the number would have been.
    int32_t mode = 1;
    int32_t at = pos;
    if (NextInt(at, mode)) pos = at;
    else mode = 1;
    r.Mode = uint8_t(mode & 0xFF);
    const int found = GetNextString_13(pos, r.LookupTable);
    // A table without an opening quote is committed as mode 0 with an empty table, and the error
    // is still reported.
    if (found == 1) {
      r.LookupTable[0] = '\0';
      r.Mode = 0;
      d = r;
      QuoteNotFound_TextFile(StrIn::C(key));
      return;
    }
    // A table too long for LookupTable leaves d unchanged.
    if (found == 2) {
      InputOverflow_TextFile(StrIn::C(key));
      return;
    }
    // An empty table forces mode 0 whatever number the line gave.
    if (r.LookupTable[0] == '\0') r.Mode = 0;
  }
  d = r;
}

// The number is appended as given, not shifted by the index base: "DacTheo" with 1 gives
// "DacTheo1".
void ProcessIndexedDac_15(const char* key, DacChannel& d, int32_t number) {
  ProcessDac_14(Numbered(key, number).c_str(), d);
}

// Line form: key "LookupTable", "Name", "Unit", Scale, Offset, StoredValue, Show (0 or 1), Source.
// The record changes only when all eight fields parse.
void ProcessParam_16(const char* key, ChannelParam& p) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    Assign_Strings(Line(), StrIn::C(key));
    Concat_Strings(Line(), " ");
    AppendQuoted(p.LookupTable);
    Concat_Strings(Line(), ", ");
    AppendQuoted(p.Name);
    Concat_Strings(Line(), ", ");
    AppendQuoted(p.Unit);
    AppendReal(p.Scale, 16);
    AppendReal(p.Offset, 16);
    AppendReal(p.StoredValue, 16);
    Concat_Strings(Line(), p.Show ? ", 1, " : ", 0, ");
    Cardinal_Decode(p.Source, Line(), 0);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(StrIn::C(key), pos)) return;
  ChannelParam r = p;
  if (!NextString(key, pos, r.LookupTable) || !NextString(key, pos, r.Name) || !NextString(key, pos, r.Unit)) return;
  double value = 0.0;
  int32_t show = 0, source = 0;
  if (!NextReal(pos, r.Scale) || !NextReal(pos, r.Offset) || !NextReal(pos, value) || !NextInt(pos, show) ||
      !NextInt(pos, source)) {
    EncodingError_TextFile(StrIn::C(key));
    return;
  }
  // Both the live and the stored value take the number from the file.
  r.Value = r.StoredValue = value;
  // Only exactly 1 counts as shown (a 2 reads as false). Source keeps the low 8 bits, so 257
  // becomes 1.
  r.Show = show == 1;
  r.Source = uint8_t(source & 0xFF);
  p = r;
}

void ProcessIndexedParam_17(const char* key, ChannelParam& p, int32_t number) {
  ProcessParam_16(Numbered(key, number).c_str(), p);
}

// Line form: key, four margins in scientific form of width 9, then Rows, Columns, PrintFrame and
// PrintComment as integers. All eight are parsed before any field of pp is set.
void ProcessPrinterParams_12(const char* key, PrinterParams& pp) {
  if (Pending()) return;
  if (ToDisk_TextFile) {
    Assign_Strings(Line(), StrIn::C(key));
    Concat_Strings(Line(), " ");
    for (int i = 0; i < 4; ++i) {
      if (i > 0) Concat_Strings(Line(), ", ");
      Scientific_Decode(pp.Margin[i], Line(), 9);
    }
    const int32_t ints[4] = {pp.Rows, pp.Columns, pp.PrintFrame ? 1 : 0, pp.PrintComment ? 1 : 0};
    for (int32_t v : ints) {
      Concat_Strings(Line(), ", ");
      Integer_Decode(v, Line(), 0);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(StrIn::C(key), pos)) return;
  double margin[4];
  int32_t ints[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) SkipOne(pos);
    if (!Real_EncodeNext(Line_TextFile, pos, margin[i])) {
      EncodingError_TextFile(StrIn::C(key));
      return;
    }
  }
  for (int32_t& v : ints) {
    if (!NextInt(pos, v)) {
      EncodingError_TextFile(StrIn::C(key));
      return;
    }
  }
  for (int i = 0; i < 4; ++i) pp.Margin[i] = margin[i];
  // Rows and Columns are narrowed to 16 bits; flags count as set only for 1.
  pp.Rows = int16_t(ints[0]);
  pp.Columns = int16_t(ints[1]);
  pp.PrintFrame = ints[2] == 1;
  pp.PrintComment = ints[3] == 1;
}

// ---- header ---------------------------------------------------------------------------------

template <typename H>
bool ProcessHeader_23(H& h) {
  // Used with the settings record and with a bare SettingsHeader. Success needs no error and no
  // header key counted as absent. FileOS is processed only after that test, so its own absence
  // does not fail the header.
  const int32_t missing = ID_NotFound_TextFile;
  Str("CONFIGURATION", h.CONFIGURATION);
  // Written only; reading never looks at this key.
  if (ToDisk_TextFile) Str("ProgramVersion", TextVersion_StimBase);
  I32("FileVersion", h.FileVersion);
  I32("NextMBBufferSize", h.NextMBBufferSize);
  Bool("IsLittleEndian", h.IsLittleEndian);
  Bool("NeverStored", h.NeverStored);
  const bool ok = !Pending() && ID_NotFound_TextFile == missing;
  if (ok) SByte("FileOS", h.FileOS);
  return ok;
}

// ---- main keys ---------------------------------------------------------------------------

void Window4(const char* name, int16_t& left, int16_t& top, int16_t& width, int16_t& height, bool& shown) {
  // Keys are the name with Left, Top, Width, Height and Show appended, such as "OsciTop"; the top
  // goes through the old-platform shift.
  const std::string n(name);
  I16((n + "Left").c_str(), left);
  ProcessWindowTop_8((n + "Top").c_str(), top);
  I16((n + "Width").c_str(), width);
  I16((n + "Height").c_str(), height);
  Bool((n + "Show").c_str(), shown);
}

void Window2(const char* name, int16_t& left, int16_t& top, bool& shown) {
  const std::string n(name);
  I16((n + "Left").c_str(), left);
  ProcessWindowTop_8((n + "Top").c_str(), top);
  Bool((n + "Show").c_str(), shown);
}

// The key order here is the order written and searched. The function ends by reporting whether any
// error is pending, so one bad key fails the whole main part.
bool ProcessMain_24() {
  ProgramSettings& s = S();
  // FileVersion was set by the header just processed; when writing, old is always false.
  const bool old = Reading() && s.FileVersion <= kCheckedVersion;
  // The index base set here stays in force for the rest of the pass, sections included.
  IndexBase_TextFile = old ? 1 : 0;
  const int32_t n = old ? 16 : 32;  // last trace slot in the file
  const int32_t m = old ? 15 : 31;  // last user value in the file
  // Slot i of the file: 0..n, then the trace buffers 33..36 as n + 1 .. n + 4.
  auto slotIndex = [n](int32_t k) { return k <= n ? k : n + 1 + (k - n - 1); };
  // Maps file slot k to the record slot. In a new file n = 32, so k = 33 goes to kSlots_Setup - 4
  // and k = 36 to kSlots_Setup - 1. In an old file k = 17 goes to kSlots_Setup - 4, and record
  // slots 17 up to kSlots_Setup - 5 are not in the file.
  auto slotOf = [n](int32_t k) { return k <= n ? k : kSlots_Setup - 4 + (k - n - 1); };
  // Slots stored per key family: 38 in a new file, 22 in an old one.
  const int32_t fileSlots = n + 1 + 4;

  I16("ShownTraces", s.ShownTraces);
  UByte("MaxStimTraces", s.MaxStimTraces);
  I32("NextMaxSamplePoints", s.NextMaxSamplePoints);
  I32("NextMaxStimPoints", s.NextMaxStimPoints);
  I32("MaxFileBytes", s.MaxFileBytes);
  Bool("StoreOnExit", s.StoreOnExit);
  Bool("VerifyExit", s.VerifyExit);
  Bool("BreakStore", s.BreakStore);
  Color("HardRGB", s.HardRGB);
  Color("BackRGB", s.BackRGB);
  Color("TextRGB", s.TextRGB);
  Color("TextLowRGB", s.TextLowRGB);
  Color("ButtonRGB", s.ButtonRGB);
  Color("SwitchOnRGB", s.SwitchOnRGB);
  Color("SwitchOffRGB", s.SwitchOffRGB);
  Color("WBackRGB", s.WBackRGB);
  Color("TermWBackRGB", s.TermWBackRGB);
  Color("OsciBackRGB", s.OsciBackRGB);
  Color("TreeIconRGB", s.TreeIconRGB);
  Color("TreeSelectRGB", s.TreeSelectRGB);
  Color("TreeLineRGB", s.TreeLineRGB);
  for (int32_t k = 0; k < fileSlots; ++k) {
    ProcessIndexedColor_TextFile("TraceRGB", s.TraceRGB[slotOf(k)], slotIndex(k));
    ProcessIndexedColor_TextFile("DimmedTraceRGB", s.DimmedTraceRGB[slotOf(k)], slotIndex(k));
  }
  Color("GridRGB", s.GridRGB);
  Color("FitRGB", s.FitRGB);
  ProcessWDescr_11("FrameWDescr", s.FrameWDescr, false);
  ProcessWDescr_11("NotebookWDescr", s.NotebookWDescr, true);
  I16("DialogFont", s.DialogFont);
  I16("DialogFontSize", s.DialogFontSize);
  Window4("Osci", s.OsciLeft, s.OsciTop, s.OsciWidth, s.OsciHeight, s.OsciShow);
  Window4("Ctrl", s.CtrlLeft, s.CtrlTop, s.CtrlWidth, s.CtrlHeight, s.CtrlShow);
  I16("ProtLeft", s.ProtLeft);
  ProcessWindowTop_8("ProtTop", s.ProtTop);
  I16("ProtWidth", s.ProtWidth);
  I16("ProtHeight", s.ProtHeight);
  I16("ProtListFont", s.ProtListFont);
  I16("ProtListFontSize", s.ProtListFontSize);
  Bool("ProtShow", s.ProtShow);
  Window2("Marker", s.MarkerLeft, s.MarkerTop, s.MarkerShow);
  Window2("SolChanger", s.SolChangerLeft, s.SolChangerTop, s.SolChangerShow);
  Window2("Pgf", s.PgfLeft, s.PgfTop, s.PgfShow);
  SByte("PgfViewKind", s.PgfViewKind);
  I16("SetupLeft", s.SetupLeft);
  ProcessWindowTop_8("SetupTop", s.SetupTop);
  I16("OnlineLeft", s.OnlineLeft);
  ProcessWindowTop_8("OnlineTop", s.OnlineTop);
  I16("OnlineFont", s.OnlineFont);
  I16("OnlineFontSize", s.OnlineFontSize);
  Bool("OnlineShow", s.OnlineShow);
  Window4("Graph1", s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, s.Graph1Show);
  Window4("Graph2", s.Graph2Left, s.Graph2Top, s.Graph2Width, s.Graph2Height, s.Graph2Show);
  Window4("Icon", s.IconLeft, s.IconTop, s.IconWidth, s.IconHeight, s.IconShow);
  Window2("ShowParam", s.ShowParamLeft, s.ShowParamTop, s.ShowParamShow);
  Window2("IOParam", s.IOParamLeft, s.IOParamTop, s.IOParamShow);
  I16("CalculatorLeft", s.CalculatorLeft);
  ProcessWindowTop_8("CalculatorTop", s.CalculatorTop);
  I16("CalculatorWidth", s.CalculatorWidth);
  Bool("CalculatorShow", s.CalculatorShow);
  I16("ParserLeft", s.ParserLeft);
  ProcessWindowTop_8("ParserTop", s.ParserTop);
  I16("ParserWidth", s.ParserWidth);
  UByte("ShowLevel", s.ShowLevel);
  I16("TreeLeft", s.TreeLeft);
  ProcessWindowTop_8("TreeTop", s.TreeTop);
  I16("TreeWidth", s.TreeWidth);
  I16("TreeHeight", s.TreeHeight);
  I16("TreeFont", s.TreeFont);
  I16("TreeFontSize", s.TreeFontSize);
  Bool("TreeShow", s.TreeShow);
  UByte("HighShow", s.HighShow);
  UByte("LowShow", s.LowShow);
  UByte("Tracing", s.Tracing);
  Window2("LockIn", s.LockInLeft, s.LockInTop, s.LockInShow);
  Window2("Chirp", s.ChirpLeft, s.ChirpTop, s.ChirpShow);
  Window4("Photo", s.PhotoLeft, s.PhotoTop, s.PhotoWidth, s.PhotoHeight, s.PhotoShow);
  Window4("Ampl", s.AmplLeft, s.AmplTop, s.AmplWidth, s.AmplHeight, s.AmplShow);
  Bool("HideCompItems", s.HideCompItems);
  Bool("HideChargeItems", s.HideChargeItems);
  Bool("HideDensityItems", s.HideDensityItems);
  Char("AmplVersion", s.AmplVersion);
  ProcessAmplifier_21("ActiveAmpl", s.ActiveAmpl);
  ProcessAmplifier_21("OldAmpl", s.OldAmpl);
  ProcessADBoard_22("ADBoard", s.ADBoard);
  UByte("ADBoardNo", s.ADBoardNo);
  I16("AmplBoards", s.AmplBoards);
  I16("AmplBoard2", s.AmplBoard2);
  I16("OldBoards", s.OldBoards);
  I16("OldBoards2", s.OldBoards2);
  Bool("VexaTQuadro", s.VexaTQuadro);
  I16("Probes", s.Probes);
  I16("MultiChannels", s.MultiChannels);
  ProcessByteArray_TextFile("AdcInputRanges", s.AdcInputRanges, kAdcChannels_Setup - 1);
  Bool("Elec3Mode", s.Elec3Mode);
  Bool("AutoFilter", s.AutoFilter);
  Bool("ZapOnCellOnly", s.ZapOnCellOnly);
  Real("ZapDur", s.ZapDur);
  Real("ZapAmpl", s.ZapAmpl);
  Bool("LockInOn", s.LockInOn);
  Bool("SpectroscopyOn", s.SpectroscopyOn);
  Bool("UseBundle", s.UseBundle);
  I32("NextExpNumber", s.NextExpNumber);
  I16("HoldOut", s.HoldOut);
  I16("CurrentIn", s.CurrentIn);
  I16("VoltageIn", s.VoltageIn);
  Real("WindowScaling", s.WindowScaling);
  Real("VCStimScale", s.VCStimScale);
  Real("CCStimScale", s.CCStimScale);
  Real("VmonInScale", s.VmonInScale);
  Real("VCAmplitude", s.VCAmplitude);
  Real("CCAmplitude", s.CCAmplitude);
  Real("VCDuration", s.VCDuration);
  Real("CCDuration", s.CCDuration);
  SByte("VCTestPulse", s.VCTestPulse);
  SByte("CCTestPulse", s.CCTestPulse);
  Real("TestFilterFactor", s.TestFilterFactor);
  Real("TestAmplitude", s.TestAmplitude);
  Real("TestVScale", s.TestVScale);
  Real("TestVOffset", s.TestVOffset);
  Real("TestTrigAmplitude", s.TestTrigAmplitude);
  I16("TestTrigChannel", s.TestTrigChannel);
  I16("TestTrigBit", s.TestTrigBit);
  SByte("TestTrigMode", s.TestTrigMode);
  SByte("TestTrace", s.TestTrace);
  SByte("OldTestPulseMode", s.OldTestPulseMode);
  Bool("TestNoise", s.TestNoise);
  Bool("TestScalingEnabled", s.TestScalingEnabled);
  Bool("TestOverlay", s.TestOverlay);
  Bool("OneDigBit", s.OneDigBit);
  Char("LastVxN", s.LastVxN);
  Bool("WasVexaNN", s.WasVexaNN);
  Bool("BackgroundEnabled", s.BackgroundEnabled);
  Bool("ScientUnits", s.ScientUnits);
  Bool("TermIOClear", s.TermIOClear);
  Bool("TermWasVisible", s.TermWasVisible);
  Bool("AskForData", s.AskForData);
  SByte("FileFlush", s.FileFlush);
  Bool("NotebookAutoStore", s.NotebookAutoStore);
  Bool("GrayBackTrace", s.GrayBackTrace);
  Bool("AutoShow", s.AutoShow);
  Bool("ZeroLine", s.ZeroLine);
  Bool("FreezeZeroLine", s.FreezeZeroLine);
  Bool("OverlayTraces", s.OverlayTraces);
  Bool("OverlaySweeps", s.OverlaySweeps);
  Bool("OverlayAll", s.OverlayAll);
  Bool("OverlayPages", s.OverlayPages);
  SByte("ExportTime", s.ExportTime);
  Bool("ShowLeak", s.ShowLeak);
  Bool("SubtractLeak", s.SubtractLeak);
  Bool("SubtractZero", s.SubtractZero);
  Bool("AutoYScaling", s.AutoYScaling);
  Bool("ShowTreeInfo", s.ShowTreeInfo);
  Bool("WriteEvents", s.WriteEvents);
  Bool("FixedXWidth", s.FixedXWidth);
  Bool("FixedYScale", s.FixedYScale);
  Bool("SubRefSeries", s.SubRefSeries);
  Bool("SubTBuffers", s.SubTBuffers);
  Bool("SECM", s.SECM);
  I32("NotebookLength", s.NotebookLength);
  ProcessASCIISeparator_20("ASCIISeparator", s.ASCIISeparator);
  Bool("ASCIIHeaders", s.ASCIIHeaders);
  UByte("LineEndMode", s.LineEndMode);
  SByte("ExportTarget", s.ExportTarget);
  Bool("ExportSweep", s.ExportSweep);
  SByte("ExportOnline", s.ExportOnline);
  Bool("ExportStimulus", s.ExportStimulus);
  SByte("IgorOS", s.IgorOS);
  Bool("IgorGraph", s.IgorGraph);
  SByte("IgorMode", s.IgorMode);
  Bool("IgorLayout", s.IgorLayout);
  Bool("IgorOneGraph", s.IgorOneGraph);
  I16("ExpTrace1", s.ExpTrace1);
  I16("ExpTrace2", s.ExpTrace2);
  SByte("PgfPictMode", s.PgfPictMode);
  SByte("PgfGridMode", s.PgfGridMode);
  SByte("GridMode", s.GridMode);
  I16("GridXdigits", s.GridXdigits);
  I16("GridYdigits", s.GridYdigits);
  I16("NotebookDigits", s.NotebookDigits);
  I16("TimerDigits", s.TimerDigits);
  Set16("Graph3D", s.Graph3D);
  Real("GraphdX", s.GraphdX);
  Real("GraphdY", s.GraphdY);
  Real("StartTime", s.StartTime);
  Real("EndTime", s.EndTime);
  Real("FixedXmin", s.FixedXmin);
  Real("FixedXmax", s.FixedXmax);
  for (int32_t k = 0; k < fileSlots; ++k) {
    const int32_t i = slotOf(k), x = slotIndex(k);
    ProcessIndexedLongReal_TextFile("FixedYmin", s.FixedYmin[i], x);
    ProcessIndexedLongReal_TextFile("FixedYmax", s.FixedYmax[i], x);
    ProcessIndexedLongReal_TextFile("DispGain", s.DispGain[i], x);
    ProcessIndexedLongReal_TextFile("DispOffset", s.DispOffset[i], x);
    ProcessIndexedLongReal_TextFile("AutoGain", s.AutoGain[i], x);
    ProcessIndexedLongReal_TextFile("AutoOffset", s.AutoOffset[i], x);
    ProcessIndexedLongReal_TextFile("DigBandwidth", s.DigBandwidth[i], x);
    ProcessIndexedSet16_TextFile("DrawKind", s.DrawKind[i], x);
    ProcessIndexedInt16_TextFile("TcEnumerator", s.TcEnumerator[i], x);
    // Built with Indexed, so these keys follow the index base like the other slot keys.
    SByte(StrIn::C(Indexed("TcKind", x).c_str()), s.TcKind[i]);
  }
  // After a read, a display gain of 0 in slots 0..32 becomes 1, including slots the file did not
  // contain.
  if (Reading() && !Pending())
    for (int32_t i = 0; i <= 32; ++i)
      if (s.AutoGain[i] == 0.0) s.AutoGain[i] = 1.0;
  // Buffer scales are keyed with the index base, such as "TBufScale0" in a new file.
  for (int32_t i = 0; i < kTraceBuffers_Setup; ++i) SByte(StrIn::C(Indexed("TBufScale", i).c_str()), s.TBufScale[i]);
  I32("OnlineSweeps", s.OnlineSweeps);
  I32("OnlineResults", s.OnlineResults);
  Bool("OnlineExtend", s.OnlineExtend);
  I32("OnlineMaxSwp", s.OnlineMaxSwp);
  I16("ActiveMethodIndex", s.ActiveMethodIndex);
  I16("MethodScrollOffset", s.MethodScrollOffset);
  SByte("BatchCommKind", s.BatchCommKind);
  UByte("BatchCommAddresses", s.BatchCommAddresses);
  UByte("BatchCommTarget", s.BatchCommTarget);
  Bool("BatchCommNoWrite", s.BatchCommNoWrite);
  Bool("BatchCommSync", s.BatchCommSync);
  Bool("BatchCommPolling", s.BatchCommPolling);
  ProcessPath_10("CommonPath", s.CommonPath);
  ProcessPath_10("DataFile", s.DataFile);
  ProcessPath_10("PgfFile", s.PgfFile);
  ProcessPath_10("OnlineFile", s.OnlineFile);
  ProcessPath_10("ProtocolFile", s.ProtocolFile);
  ProcessPath_10("BatchCommPath", s.BatchCommPath);
  ProcessPath_10("EquationsFile", s.EquationsFile);
  ProcessPath_10("DiaFilesPath", s.DiaFilesPath);
  ProcessPath_10("TempPath", s.TempPath);
  Set16("ShowAdcs", s.ShowAdcs);
  Bool("ShowDigIn", s.ShowDigIn);
  Bool("ShowDigOut", s.ShowDigOut);
  Bool("HideCtrlPGF", s.HideCtrlPGF);
  Bool("HideCtrlProt", s.HideCtrlProt);
  Bool("ShowAmplState", s.ShowAmplState);
  Bool("ShowCapTrack", s.ShowCapTrack);
  Bool("ShowCSlow2", s.ShowCSlow2);
  I16("FixedProtocols", s.FixedProtocols);
  I16("AmplProtocols", s.AmplProtocols);
  I16("ShownValues", s.ShownValues);
  I16("ShownListValues", s.ShownListValues);
  Bool("ShowDacs", s.ShowDacs);
  SByte("PhotoKind", s.PhotoKind);
  SByte("ImagingKind", s.ImagingKind);
  Bool("Vistrel", s.Vistrel);
  SByte("StatoP8SwitchModeStato", s.StatoP8SwitchModeStato);
  SByte("StatoP8SwitchModeVexa", s.StatoP8SwitchModeVexa);
  UByte("SerialOn", s.SerialOn);
  Bool("SerialWrite", s.SerialWrite);
  Str("SerialString", s.SerialString);
  // The serial dialog's own keys are read or written here, in the middle of the main keys, and are
  // skipped once an error is pending.
  if (!Pending()) ProcessSettings_SerialDialog();
  // Numbered from 1: channel 0 is "DacTheo1", whatever the index base.
  for (int32_t i = 0; i < kDacChannels_Setup; ++i) ProcessIndexedDac_15("DacTheo", s.DacTheo[i], i + 1);
  for (int32_t i = 0; i < kAdcChannels_Setup; ++i) ProcessIndexedParam_17("AdcTheo", s.AdcTheo[i], i + 1);
  ProcessParam_16("IGain", s.IGain);
  ProcessParam_16("CSlow", s.CSlow);
  ProcessParam_16("RSeries", s.RSeries);
  ProcessParam_16("GLeak", s.GLeak);
  ProcessParam_16("CellPotential", s.CellPotential);
  ProcessParam_16("Temperature", s.Temperature);
  ProcessParam_16("RsValue", s.RsValue);
  ProcessParam_16("PipettePressure", s.PipettePressure);
  ProcessParam_16("RMSNoise", s.RMSNoise);
  ProcessParam_16("PipetteResistance", s.PipetteResistance);
  ProcessParam_16("SealResistance", s.SealResistance);
  ProcessParam_16("Bandwidth", s.Bandwidth);
  ProcessParam_16("LockInExtPhase", s.LockInExtPhase);
  for (int32_t i = 0; i < kUserParams_Setup; ++i) ProcessIndexedParam_17("UserParam", s.UserParam[i], i + 1);
  Str("Username", s.Username);
  ProcessPrinterParams_12("PrinterParams", s.PrinterParams);
  I16("GraphsPerPage", s.GraphsPerPage);
  for (int32_t i = 0; i < kTestSeries_Setup; ++i) ProcessIndexedString_TextFile("TestSeries", s.TestSeries[i], i);
  Str("StartProtocol", s.StartProtocol);
  Str("NameDescr", s.NameDescr);
  Bool("AutoName", s.AutoName);
  // Values 0..m only: 0..15 in old files, 0..31 in new ones.
  for (int32_t i = 0; i <= m; ++i) ProcessIndexedLongReal_TextFile("Value", s.Value[i], i);
  for (int32_t i = 0; i <= m; ++i) ProcessIndexedString_TextFile("ValueName", s.ValueName[i], i);
  // After a read, every empty name in the record gets a default name, such as "Value-1" for entry
  // 0, including entries beyond m.
  if (Reading() && !Pending())
    for (int32_t i = 0; i < kValues_Setup; ++i)
      if (s.ValueName[i][0] == '\0') Assign_Strings(s.ValueName[i], StrIn::C(Numbered("Value-", i + 1).c_str()));
  I16("SolLeft", s.SolLeft);
  ProcessWindowTop_8("SolTop", s.SolTop);
  SByte("ShowSol", s.ShowSol);
  Bool("SolBaseOn", s.SolBaseOn);
  Str("SolBaseFile", s.SolBaseFile);
  UByte("SoundMode", s.SoundMode);
  for (int32_t i = 0; i < 8; ++i) {
    ProcessIndexedInt32_TextFile("IntSols", s.IntSols[i], i);
    ProcessIndexedInt32_TextFile("ExtSols", s.ExtSols[i], i);
  }
  UByte("AmplWindMode", s.AmplWindMode);
  Bool("ClearComment", s.ClearComment);
  Bool("WipeAtStart", s.WipeAtStart);
  Bool("TBufFullTrace", s.TBufFullTrace);
  Real("MinWaitTime", s.MinWaitTime);
  Real("ScrollRate", s.ScrollRate);
  // Processed as bytes with the last index taken from the array's size.
  ProcessByteArray_TextFile("WindowSwitch", s.WindowSwitch, int32_t(sizeof s.WindowSwitch) - 1);
  SByte("OnlineControl", s.OnlineControl);
  Bool("CompressVectors", s.CompressVectors);
  Bool("IncludeAnaHeaders", s.IncludeAnaHeaders);
  if (s.FileVersion <= kSwitchVersion) {
    s.WindowSwitch[78] = 3;
    s.WindowSwitch[79] = 0;
  }
  for (int32_t i = 0; i < kAmplProtNames_Setup; ++i)
    ProcessIndexedString_TextFile("AmplProtName", s.AmplProtName[i], i);
  for (int32_t i = 0; i < kTraceBuffers_Setup; ++i)
    ProcessIndexedString_TextFile("TBufEquation", s.TBufEquation[i], i);
  for (int32_t i = 0; i < kTraceBuffers_Setup; ++i) {
    ProcessIndexedLongReal_TextFile("TBufFactor", s.TBufFactor[i], i);
    ProcessIndexedLongReal_TextFile("TBufOffset", s.TBufOffset[i], i);
  }
  // Only program kind 2 stores this key; kinds 0 and 1 force it on and kind 3 forces it off, and
  // other kinds leave it as it was.
  switch (ProgramKind_StimBase) {
    case 0:
    case 1:
      s.ShowPgfLeaks = true;
      break;
    case 2:
      Bool("ShowPgfLeaks", s.ShowPgfLeaks);
      break;
    case 3:
      s.ShowPgfLeaks = false;
      break;
    default:
      break;
  }
  // Values beyond the ranges allowed are clamped after a read: ADBoardNo 6 becomes 3,
  // FixedProtocols 50 becomes 39, AmplProtocols 30 becomes 24.
  if (Reading() && !Pending()) {
    if (s.ADBoardNo > 5) s.ADBoardNo = 3;
    if (s.FixedProtocols > 39) s.FixedProtocols = 39;
    if (s.AmplProtocols > 24) s.AmplProtocols = 24;
  }
  return !Pending();
}

// ---- the whole file -----------------------------------------------------------------------

bool GLPMode() { return State_StimBase.GLP; }

// Rewinds the file; on failure the file layer's error number and message become the pending error.
bool StartAtBeginning(IOHandle& file) {
  if (SetPosition_IOBytes(file, 0, 0)) return true;
  ErrorNumber_TextFile = GetError_IOFiles();
  Message_IOFiles(ErrorNumber_TextFile, ErrorDescr_TextFile);
  return false;
}

// Order matters: the header must come first because its FileVersion and FileOS decide how the main
// keys are read, and the CRC comes last.
bool Process_26(IOHandle& file, bool toDisk) {
  InitVariables_TextFile(file, toDisk);
  // Reset before each pass so writing never applies old-platform adjustments and a read takes the
  // value only from its own header.
  fileOS = 2;
  if (!StartAtBeginning(file)) return false;
  ProgramSettings& s = S();
  if (!ProcessHeader_23(s)) return false;
  if (!toDisk) fileOS = s.FileOS;
  if (!ProcessMain_24()) return false;
  // A section that fails without setting an error gets a generic one, and an error pending after
  // any section stops the loop.
  for (const SettingsSection_SetupFile& section : Sections_SetupFile) {
    if (section.process != nullptr && !section.process(toDisk)) {
      if (!Pending()) {
        ErrorNumber_TextFile = -1;
        Assign_Strings(ErrorDescr_TextFile, "a settings section failed.");
      }
      return false;
    }
    if (Pending()) return false;
  }
  ProcessBinhex_TextFile("GLPParams", s.GLPParams, kGLPParamsSize_Setup);
  if (Pending()) return false;
  // Outside GLP mode, with the tell-tale file StoreDef.On present, a CRC of 0 is written and the
  // record's CRC set to 0. VerifyCRC_25 accepts a stored 0 when not in GLP mode.
  if (toDisk && !GLPMode() && Exists_TellTaleFile("StoreDef.On")) {
    uint32_t zero = 0;
    ProcessCard32_TextFile("CRC", zero);
    s.CRC = 0;
    return !Pending();
  }
  // ProcessCRC_TextFile fills stored and computed values; an absent CRC line without its own error
  // is reported as not found.
  uint32_t computed = 0;
  if (!ProcessCRC_TextFile(s.CRC, computed)) {
    if (!Pending()) {
      ErrorNumber_TextFile = -1;
      Assign_Strings(ErrorDescr_TextFile, "\"CRC\" not found.");
    }
    return false;
  }
  // Writing ends here; only a read compares the two sums.
  if (toDisk) return true;
  return VerifyCRC_25(s.CRC, computed, s.IsLittleEndian);
}

// Reads only the header keys; the header is zeroed first, so any field not in the file reads as 0.
bool LoadHeader_27(IOHandle& file, SettingsHeader& header) {
  InitVariables_TextFile(file, false);
  std::memset(&header, 0, sizeof header);
  if (!StartAtBeginning(file)) return false;
  return ProcessHeader_23(header);
}

// File errors use the I/O alert, which beeps itself; other failures beep here before the plain
// alert.
void FailedAlert_29(const char* text, bool isFileError) {
  if (isFileError) {
    IOError_Alert(StrIn::C(text));  // beeps itself
  } else {
    Sys_Beep(1);
    OK_Alert(StrIn::C(text));
  }
}

void ErrorAlert_30(const char* text) {
  // The caller's text, two line feeds, then the pending error description.
  std::string message = std::string(text) + LF_Alert + LF_Alert + ErrorDescr_TextFile;
  Choice_Alert(StrIn::C(message.c_str()), "OK", "", "", 1);
}

// Cuts at the last '/', ':' or '\\', so "Disk:Data/run.set" gives "run.set".
std::string NameWithoutFolder(StrIn fileName) {
  std::string name(fileName.s, std::size_t(Length_Strings(fileName)));
  const std::size_t slash = name.find_last_of("/:\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Reads only the batch keys into Settings_Setup, which are written even when the result is false.
// It succeeds only when none of the keys is absent (the counter must be exactly 0), the CRC checks
// out and BatchCommKind is nonzero.
bool ProcessBatchPath_28(IOHandle& file, bool fileIsLittleEndian) {
  ProgramSettings& s = S();
  InitVariables_TextFile(file, false);
  SByte("BatchCommKind", s.BatchCommKind);
  Bool("BatchCommNoWrite", s.BatchCommNoWrite);
  Bool("BatchCommSync", s.BatchCommSync);
  Bool("BatchCommPolling", s.BatchCommPolling);
  ProcessPath_10("BatchCommPath", s.BatchCommPath);
  const bool keysFound = !Pending() && ID_NotFound_TextFile == 0;
  uint32_t stored = 0, computed = 0;
  if (!ProcessCRC_TextFile(stored, computed)) return false;
  return keysFound && VerifyCRC_25(stored, computed, fileIsLittleEndian) && s.BatchCommKind != 0;
}

// What a read must be able to put back: the record, the serial port's
// settings and the sections.
struct Kept {
  // The whole settings record and the serial parameters, held so a failed read can restore them.
  ProgramSettings settings;
  SerialParams serial;
};

void Keep(Kept& kept) {
  // The record is copied byte for byte; each section's keep(false) saves that section's own state
  // alongside.
  std::memcpy(static_cast<void*>(&kept.settings), &Settings_Setup, sizeof Settings_Setup);
  kept.serial = SerialParams_SerialDialog;
  for (const SettingsSection_SetupFile& section : Sections_SetupFile)
    if (section.keep != nullptr) section.keep(false);
}

void Restore(const Kept& kept) {
  std::memcpy(static_cast<void*>(&Settings_Setup), &kept.settings, sizeof Settings_Setup);
  SerialParams_SerialDialog = kept.serial;
  // keep(true) tells each section to put back what keep(false) saved.
  for (const SettingsSection_SetupFile& section : Sections_SetupFile)
    if (section.keep != nullptr) section.keep(true);
}

}  // namespace

// Brings up every module this one calls, once.
void InitModule_SetupFile() {
  if (initialized) return;
  initialized = true;
  InitModule_TextFile();
  InitModule_Decode();
  InitModule_EncodeNext();
  InitModule_IOFiles();
  InitModule_TellTaleFile();
  InitModule_Setup();
  InitModule_StimBase();
  InitModule_SetupProcs();
  InitModule_SerialDialog();
}

// Kinds out of range give an empty name rather than an out-of-bounds read.
const char* AmplifierName_SetupFile(uint8_t kind) { return kind <= 10 ? kAmplifierNames[kind] : ""; }
const char* InterfaceName_SetupFile(uint8_t kind) { return kind <= 4 ? kInterfaceNames[kind] : ""; }

// Moves kinds 1..8 up by one (3 becomes 4), maps 10 to 1, keeps 0, and turns 9 or anything above
// 10 into 10.
void FixAmplifierKind_SetupFile(uint8_t& kind) {
  if (kind == 0) return;
  if (kind >= 1 && kind <= 8) kind = uint8_t(kind + 1);
  else if (kind == 10) kind = 1;
  else kind = 10;
}

// The version argument is not used. kind is 10 unless a name matches, and the first
// case-insensitive match in index order wins.
bool NameToAmplifier_SetupFile(StrIn name, char /*version*/, uint8_t& kind) {
  kind = 10;
  char text[256];
  Assign_Strings(text, name);
  for (uint8_t k = 0; k <= 10; ++k) {
    if (EqualNoCase(text, kAmplifierNames[k])) {
      kind = k;
      return true;
    }
  }
  return false;
}

// Outside GLP mode a mismatch is still accepted when the stored sum is 0 or the file's byte order
// differs from this machine's; in GLP mode only equal sums pass.
bool VerifyCRC_25(uint32_t stored, uint32_t computed, bool fileIsLittleEndian) {
  if (stored == computed) return true;
  const bool machineLittle = std::endian::native == std::endian::little;
  if (!GLPMode() && (stored == 0 || fileIsLittleEndian != machineLittle)) return true;
  ErrorNumber_TextFile = -1;
  Assign_Strings(ErrorDescr_TextFile, "CRC error in Configuration file.");
  return false;
}

// Reads the first 28 bytes raw. A text file is one with CONFIGURATION starting at offsets 0..3;
// its name comes from the parsed header. Otherwise the first 16 raw bytes are taken as the name. A
// name equal to the program's name is accepted only for a text file; a binary one gets the
// old-format alert, and any other name the not-a-configuration alert.
bool ReadHeader_31(StrIn fileName, IOHandle& file, SettingsHeader& header, bool withAlerts) {
  char raw[kHeaderBytes + 1] = {};
  int32_t count = kHeaderBytes;
  if (!SetPosition_IOBytes(file, 0, 0) || !Read_IOBytes(file, count, raw) || count < kHeaderBytes) {
    if (withAlerts) FailedAlert_29("Error reading Configuration Header", true);
    return false;
  }
  bool isText = false;
  for (int32_t i = 0; i + 13 <= 16 && !isText; ++i) isText = std::memcmp(raw + i, "CONFIGURATION", 13) == 0;
  char name[17] = {};
  if (isText) {
    if (!LoadHeader_27(file, header)) {
      if (withAlerts) ErrorAlert_30("Error loading Configuration:");
      return false;
    }
    std::memcpy(name, header.CONFIGURATION, 16);
  } else {
    std::memcpy(name, raw, 16);
  }
  char program[17] = {};
  std::memcpy(program, ProgramName_StimBase, 16);
  if (std::memcmp(name, program, 16) == 0) {
    if (isText) return true;
    if (withAlerts) FailedAlert_29("This is an old binary Configuration file. It can be converted with version 2x40!", false);
    return false;
  }
  if (withAlerts) {
    const std::string text = "File \"" + NameWithoutFolder(fileName) + "\" is not a correct Configuration file!";
    FailedAlert_29(text.c_str(), false);
  }
  return false;
}

bool Read_SetupFile(StrIn fileName, IOHandle& file, bool& defaultsSet) {
  InitModule_SetupFile();
  defaultsSet = false;
  SettingsHeader header{};
  if (!ReadHeader_31(fileName, file, header, true)) return false;
  // ReadHeader_31 left the position after the header bytes; the full pass must start at 0.
  if (!SetPosition_IOBytes(file, 0, 0)) {
    FailedAlert_29("Error reading Configuration File", true);
    return false;
  }
  // The current state is saved before defaults overwrite it, so a failed read can leave everything
  // as it was.
  auto kept = std::make_unique<Kept>();
  Keep(*kept);
  InitSettings_SetupProcs(false);
  // Tells the caller that defaults were installed; it stays true even when the read fails and the
  // saved state is restored.
  defaultsSet = true;
  InitSettings_SetupProcs(false);
  if (!Process_26(file, false)) {
    // A damaged file is not taken over in part: everything as before.
    Restore(*kept);
    ErrorAlert_30("Error loading Configuration:");
    return false;
  }
  // Keys absent from the file keep their defaults. Under GLP any absent key rejects the whole
  // file; otherwise their count is reported as added parameters.
  const int32_t missing = ID_NotFound_TextFile;
  if (missing > 0 && GLPMode()) {
    Restore(*kept);
    ErrorAlert_30("Error loading Configuration:");
    return false;
  }
  if (missing > 0) {
    const std::string line =
        "Configuration file successfully loaded, " + std::to_string(missing) + " new parameter(s) added.";
    WriteLine_Hooks(line.c_str());
  }
  return true;
}

// Writes the whole file in the same order as reading; any failure raises the alert with the
// pending description.
bool Save_SetupFile(IOHandle& file) {
  InitModule_SetupFile();
  if (Process_26(file, true)) return true;
  ErrorAlert_30("Error saving Configuration:");
  return false;
}

// Opens the file itself, checks the header without alerts, reads only the batch keys and closes
// the file before returning on every path after a successful open.
bool ReadBatchPath_SetupFile(StrIn fileName) {
  InitModule_SetupFile();
  IOHandle file;
  if (!Open_IOBytes(fileName, nullptr, IORead, file)) return false;
  SettingsHeader header{};
  bool ok = ReadHeader_31(fileName, file, header, false);
  if (ok) ok = ProcessBatchPath_28(file, header.IsLittleEndian);
  Close_IOBytes(file);
  return ok;
}
