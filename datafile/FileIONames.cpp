// FileIO, automatic file names: expanding a name descriptor with its date,
// time, user, name and index terms, and the search for a free name.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/RealTime.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"

namespace {

// Upper bound on the expanded name's length; the USER term is cut to at most this many characters,
// and GetAutoName_FileIO fails once the text built so far is longer than this.
constexpr int32_t kMaxName = 127;
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A local calendar date and wall-clock time. The month is 1 to 12 and the year has four digits.
struct Clock {
  int32_t year, month, day, hour, minute, second;
};

// The local date and time of now (RealTimeSeconds count from 1 January
// 1990 in local time).
Clock Now() {
  // GetTime_RealTime may have a fraction, so it is floored to whole seconds before splitting into
  // days and seconds within the day.
  const double t = GetTime_RealTime();
  const int64_t seconds = static_cast<int64_t>(std::floor(t));
  // Floor division, so a negative time still yields 0 to 86399 seconds in the day. For example, -1
  // gives days = -1 and inDay = 86399.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const int64_t inDay = seconds - days * 86400;
  // Civil date from days since 1970-01-01; 1990-01-01 is day 7305.
  days += 7305 + 719468;
  // Counts in 400-year eras of 146097 days, with years starting on 1 March. Tracing t = 0: days =
  // 726773, era = 4, doe = 142385, yoe = 389, doy = 306, mp = 10. That gives day 1, month 1 and
  // year 389 + 1600 + 1 = 1990.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Clock c{};
  c.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so their civil year is one more
  // than yoe + era * 400.
  c.year = static_cast<int32_t>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
  c.hour = static_cast<int32_t>(inDay / 3600);
  c.minute = static_cast<int32_t>(inDay / 60 % 60);
  c.second = static_cast<int32_t>(inDay % 60);
  return c;
}

// Zero-pads to the width; wider values are not cut. For example, Digits(7, 2) is "07" and
// Digits(2024, 2) is "2024".
std::string Digits(int64_t value, int32_t width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
  return text;
}

// An empty word counts as all digits.
bool AllDigits(const std::string& word) {
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// DATE= followed by a format; FALSE when the format is wrong.
bool DateFormat(const std::string& format, const Clock& c, std::string& out) {
  // Guards the kMonths lookup for MMM.
  if (c.month < 1 || c.month > 12) return false;
  const size_t n = format.size();
  // Tokens are DD, MM, MMM, YY and YYYY; any other character is copied as it is. A lone D, M or Y,
  // or YYY, makes the format wrong. For example, "DD.MMM.YY" gives something like "05.Mar.24".
  for (size_t i = 0; i < n;) {
    const char ch = format[i];
    auto at = [&](size_t k) { return k < n ? format[k] : '\0'; };
    if (ch == 'D') {
      if (at(i + 1) != 'D') return false;
      out += Digits(c.day, 2);
      i += 2;
    } else if (ch == 'M') {
      if (at(i + 1) != 'M') return false;
      if (at(i + 2) == 'M') {
        out += kMonths[c.month - 1];
        i += 3;
      } else {
        out += Digits(c.month, 2);
        i += 2;
      }
    } else if (ch == 'Y') {
      if (at(i + 1) != 'Y') return false;
      if (at(i + 2) == 'Y') {
        if (at(i + 3) != 'Y') return false;
        out += Digits(c.year, 4);
        i += 4;
      } else {
        out += Digits(c.year % 100, 2);
        i += 2;
      }
    } else {
      out += ch;
      ++i;
    }
  }
  return true;
}

// Done appends out; Failed makes out the error text; Unfinished stops the scan.
enum class Term { Done, Failed, Unfinished };

// Expands one term word into out; Failed puts the reason into out,
// Unfinished ends the descriptor as if its term were never closed.
Term Expand(const std::string& word, bool digitsOnly, StrIn user, int32_t index, bool allowName,
            bool& indexUsed, std::string& out) {
  // The clock is read again for every term, so two terms in one descriptor can straddle a second.
  const Clock c = Now();
  // Fixed names are tried before the index term. A word with letters that matches none of them
  // fails at the unknown-term check.
  if (word.compare(0, 5, "DATE=") == 0) {
    if (DateFormat(word.substr(5), c, out)) return Term::Done;
    out = "Error of DATE string in Name Descriptor.";
    return Term::Failed;
  }
  if (word == "DATE" || word == "DATE1") {
    out = Digits(c.day, 2) + "-" + kMonths[(c.month - 1) % 12] + "-" + Digits(c.year, 4);
    return Term::Done;
  }
  if (word == "DATE2") {
    out = Digits(c.year, 4) + "/" + Digits(c.month, 2) + "/" + Digits(c.day, 2);
    return Term::Done;
  }
  if (word == "DATE3") {
    out = Digits(c.year, 4) + Digits(c.month, 2) + Digits(c.day, 2);
    return Term::Done;
  }
  if (word == "DATE4") {
    out = Digits(c.year % 100, 2) + Digits(c.month, 2) + Digits(c.day, 2);
    return Term::Done;
  }
  // NAME is honoured only when allowName is set. Otherwise it falls through to the unknown-term
  // error.
  if (allowName && word == "NAME") {
    char name[256] = {};
    ExtractNameFromPath_IOBase(CurrTree_TreeTools.FilePath, name);
    out = name;
    return Term::Done;
  }
  if (word == "TIME" || word == "TIME1") {
    out = Digits(c.hour, 2) + ":" + Digits(c.minute, 2) + ":" + Digits(c.second, 2);
    return Term::Done;
  }
  if (word == "TIME2") {
    out = Digits(c.hour, 2) + Digits(c.minute, 2) + Digits(c.second, 2);
    return Term::Done;
  }
  // USER is matched as a prefix. A suffix of one to three digits up to 127 sets the length:
  // "USER8" keeps 8 characters. "USER200", "USER1234" and "USERNAME" all keep up to 127
  // characters, and "USER0" gives an empty term.
  if (word.compare(0, 4, "USER") == 0) {
    int32_t n = kMaxName;
    const std::string rest = word.substr(4);
    if (!rest.empty() && rest.size() <= 3 && AllDigits(rest)) {
      const int32_t value = std::stoi(rest);
      if (value <= kMaxName) n = value;
    }
    std::string name(user.s, static_cast<size_t>(Length_Strings(user)));
    // With no user name the placeholder is used, so the term never expands to an empty string
    // unless the length is 0.
    if (name.empty()) name = "Username";
    out = name.substr(0, static_cast<size_t>(n));
    return Term::Done;
  }
  if (!digitsOnly) {
    out = "unknown \"[term]\" in Name Descriptor.";
    return Term::Failed;
  }
  // The index term: only the first, and only a whole 32-bit number.
  if (indexUsed || word.size() > 10 || (!word.empty() && std::stoll(word) > INT32_MAX))
    return Term::Unfinished;
  indexUsed = true;
  // The digit count of the term sets both the padded width and the limit. "[000]" with index 5
  // gives "005". "[10]" with index 3 gives "13". "[99]" with index 1 gives 100, which is not below
  // 100, so it overflows. "[]" has width 0 and works only for index 0.
  const int32_t width = static_cast<int32_t>(word.size());
  const int64_t value = (word.empty() ? 0 : std::stoll(word)) + static_cast<int64_t>(index);
  int64_t limit = 1;
  for (int32_t i = 0; i < width; ++i) limit *= 10;
  if (value >= limit || value < 0) {
    out = "index overflow.";
    return Term::Failed;
  }
  out = Digits(value, width);
  return Term::Done;
}

// Puts the reason into the output name and returns false, so a caller shows the reason from the
// same buffer.
bool Fail(StrOut name, const std::string& reason) {
  Assign_Strings(name, StrIn::C(reason.c_str()));
  return false;
}

}  // namespace

bool GetAutoName_FileIO(StrOut name, StrIn user, StrIn nameDescriptor, int32_t index,
                        bool allowName, bool& indexUsed, bool& tooLong) {
  // The out flags are reset on every call; indexUsed ends true only if an index term was expanded.
  Clear_Strings(name);
  indexUsed = false;
  tooLong = false;
  std::string built;
  std::string word;
  bool inTerm = false;
  bool digitsOnly = true;
  char opening = '[';
  for (int32_t pos = 0;; ++pos) {
    // Checked at the top of each round, so overlong text is caught right after the character or
    // term that made it too long.
    if (static_cast<int32_t>(built.size()) > kMaxName) {
      tooLong = true;
      return Fail(name, "Filename is too long (max=" + std::to_string(kMaxName) + ").");
    }
    // The scan may not pass the descriptor's high bound, so a descriptor without a terminator
    // within it fails as too long.
    if (pos > nameDescriptor.high) {
      tooLong = true;
      return Fail(name, "Name descriptor is too long (max=" + std::to_string(nameDescriptor.high) + ").");
    }
    const char c = nameDescriptor.s[pos];
    if (c == '[' || c == '<') {
      if (inTerm) return Fail(name, "Nesting of \"[\" or \"<\" not allowed in Name Descriptor.");
      inTerm = true;
      opening = c;
      word.clear();
      digitsOnly = true;
    } else if (c == ']' || c == '>') {
      if (!inTerm) {
        // The message is appended to the text built so far, so the reason starts with the partial
        // name.
        built += c == ']' ? "\"]\" without preceding \"[\" in Name Descriptor."
                          : "\">\" without preceding \"<\" in Name Descriptor.";
        return Fail(name, built);
      }
      std::string out;
      const Term result = Expand(word, digitsOnly, user, index, allowName, indexUsed, out);
      if (result == Term::Failed) return Fail(name, out);
      // inTerm is still true here, so leaving the loop reaches the missing-closing-bracket error
      // below.
      if (result == Term::Unfinished) break;
      // Separators from DATE2 and the TIME terms become dashes, so "12:30:05" becomes "12-30-05".
      // This stops terms from adding path separators that literal text may not contain.
      for (char& ch : out)
        if (ch == ':' || ch == '/') ch = '-';
      built += out;
      inTerm = false;
    } else if (c == '\0') {
      break;
    } else if (inTerm) {
      word += c;
      if (c < '0' || c > '9') digitsOnly = false;
    } else {
      // Only literal text outside terms is checked for these characters.
      if (c == '/' || c == ':' || c == '\\')
        return Fail(name, "Illegal character in Name Descriptor: '/', '\\', ':'");
      built += c;
    }
  }
  if (inTerm)
    return Fail(name, opening == '[' ? "Closing \"]\" is missing in Name Descriptor."
                                     : "Closing \">\" is missing in Name Descriptor.");
  if (built.empty()) return Fail(name, "Name is empty.");
  Assign_Strings(name, StrIn::C(built.c_str()));
  return true;
}

bool MakeAutoName_FileIO(StrOut fullName, StrIn folder, StrIn extension, StrIn nameDescriptor,
                         bool overwrite, bool allowName) {
  // The user name is read once for all tries; its buffer keeps one byte for the terminator.
  // Without the hook it stays empty, and USER gives the placeholder.
  char user[128] = {};
  if (GetUsername_DataHooks) GetUsername_DataHooks(user, static_cast<int32_t>(sizeof user) - 1);
  // Tries index 0, 1, 2 and so on until a name is free or overwriting is allowed. With an index
  // term, the loop ends at the latest when the index overflows its digits; for "[0]" that happens
  // at index 10.
  for (int32_t index = 0;; ++index) {
    char name[256] = {};
    bool indexUsed = false;
    bool tooLong = false;
    if (!GetAutoName_FileIO(name, user, nameDescriptor, index, allowName, indexUsed, tooLong)) {
      char text[400] = "Auto-naming failed: \r\r";
      Concat_Strings(text, name);
      AlertOK_FileIO(text, true);
      return false;
    }
    // A path cut to fit could name another file: refused instead.
    if (Length_Strings(folder) + Length_Strings(name) + Length_Strings(extension) > fullName.high) {
      AlertOK_FileIO("Auto-naming failed: \r\rpath too long.", true);
      return false;
    }
    Assign_Strings(fullName, folder);
    Concat_Strings(fullName, name);
    Concat_Strings(fullName, extension);
    int32_t length = 0;
    if (overwrite || !Lookup_IOFiles(fullName, length)) return true;
    // Without an index term every try would give the same name, so an existing file is final.
    if (!indexUsed) {
      AlertOK_FileIO("Auto-naming failed: file already exists.", true);
      return false;
    }
  }
}

// Uses the folder of the last data file setting and the configured descriptor, never overwrites,
// and rejects the NAME term.
bool DoAutoName_FileIO(StrOut name) {
  char folder[256] = {};
  ExtractPath_IOBase(Settings_Setup.DataFile, folder);
  return MakeAutoName_FileIO(name, folder, ".dat", Settings_Setup.NameDescr, false, false);
}
