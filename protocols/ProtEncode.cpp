/*
 * Turns one line of protocol text into a ProtocolEvent. EncodeEvent_ProtEncode handles ';' comment
 * lines first. It can rewrite an older line format, then builds a capital copy of the line and
 * reads the kind name and the delay. It then hands the rest of the line to a per-kind encoder.
 * Every helper advances one shared int32_t position passed by reference, so the order of keyword
 * tests along a line decides what matches. The nesting level is passed in by reference and kept
 * across lines: If and Repeat raise it, and EndIf and EndRepeat lower it only after
 * BlockStartEvent_ProtEncode finds their opener.
 */
#include "protocols/ProtEncode.h"

#include <cstring>

#include "core/EncodeNext.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/MacrosTools.h"
#include "protocols/ProtASCII.h"
#include "records/MethodProcs.h"
#include "window/TermIO.h"

namespace {

// Guards InitModule_ProtEncode so the hook assignment and the dependent module inits run only on
// the first call.
bool initialized = false;

// The character at i, 0 outside the text of n characters.
inline char At(StrIn line, int32_t n, int32_t i) { return i >= 0 && i < n ? line.s[i] : 0; }

// The c != 0 test matters because std::strchr also finds a set's terminating NUL; without it, the
// 0 that At returns past the line's end would count as a member of every set.
inline bool IsOneOf(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// A key text (a key name, a quoted character, "Char c", "Code n" and the
// modifier words) at pos; kind 0 when the text names no key.
ProtKey DecodeKey(int32_t& pos, StrIn line) {
  // Only kind and character are kept from DecodeKey_MacrosTools; the modifier, any and forward
  // outputs are dropped, and an invalid key text gives the empty key {0, 0}.
  uint8_t kind = 0, character = 0, modifiers = 0;
  bool any = false, forward = true, valid = false;
  DecodeKey_MacrosTools(line, pos, kind, character, modifiers, any, forward, valid);
  if (!valid) return ProtKey{0, 0};
  return ProtKey{kind, character};
}

// Tests the 24 amplifier parameter names at pos of the capital line; a
// name that begins a longer one is tested after it ("USER_10" before
// "USER_1").
bool IsParamName(StrIn capitalLine, int32_t& index, int32_t& pos) {
  // The static order table is filled once, on the first call, and shared by all later calls.
  // Traced, it holds indices 0–7, then 17, then 8–16, then 18–23, which is still 24 entries
  // because i == 8 adds two and i == 17 adds none.
  static int32_t order[24];
  static bool ordered = false;
  if (!ordered) {
    ordered = true;
    int32_t k = 0;
    // USER_10 (index 17) before USER_1 (index 8); all others in index order.
    for (int32_t i = 0; i < 24; ++i) {
      if (i == 8) order[k++] = 17;
      if (i != 17) order[k++] = i;
    }
  }
  for (int32_t i : order) {
    // Each name is capitalized before the test because DoesMatch_ProtEncode compares bytes exactly
    // and the line is the capital copy. A failed test still moves pos past leading blanks.
    char name[16];
    Capitalize_Strings(StrIn::C(AmplParamNames_ProtBase[i]), name);
    if (DoesMatch_ProtEncode(pos, name, capitalLine)) {
      index = i;
      return true;
    }
  }
  return false;
}

bool ReadReal(StrIn line, int32_t& pos, double& value) { return Engineering_EncodeNext(line, pos, value); }

// Without one of the three scope words, the scope falls back to 0, the same as PROTOCOL.
void EncodeBreak(ProtocolEvent* event, int32_t& pos, StrIn cap) {
  BreakParams& p = Params_ProtBase<BreakParams>(event);
  if (DoesMatch_ProtEncode(pos, "PROTOCOL", cap)) {
    p.breakScope = 0;
  } else if (DoesMatch_ProtEncode(pos, "REPEAT", cap)) {
    p.breakScope = 1;
  } else if (DoesMatch_ProtEncode(pos, "IF", cap)) {
    p.breakScope = 2;
  } else {
    p.breakScope = 0;
  }
}

void EncodeGoto(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos, StrIn line, StrIn cap,
                int32_t lineNumber) {
  GotoParams& p = Params_ProtBase<GotoParams>(event);
  // With anything other than UNDEFINED, the mark name is read as a to-end text, so it may contain
  // blanks and separators.
  if (DoesMatch_ProtEncode(pos, "UNDEFINED", cap)) {
    p.markName[0] = 0;
  } else {
    GetString_ProtEncode(protocol, event, pos, p.markName, line, lineNumber, true);
  }
}

void EncodeChain(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos, StrIn line, StrIn cap,
                 int32_t lineNumber) {
  ChainParams& p = Params_ProtBase<ChainParams>(event);
  if (DoesMatch_ProtEncode(pos, "UNDEFINED", cap)) {
    p.protocolName[0] = 0;
    p.returns = false;
    return;
  }
  // The protocol name is a single field, not a to-end text, so an optional RETURN word can follow
  // it.
  GetString_ProtEncode(protocol, event, pos, p.protocolName, line, lineNumber, false);
  if (DoesMatch_ProtEncode(pos, "RETURN", cap)) p.returns = true;
}

void EncodeRepeat(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos, StrIn line, StrIn cap,
                  int32_t lineNumber) {
  RepeatParams& p = Params_ProtBase<RepeatParams>(event);
  // The OWNER= form names the owning repeat and resets the count, period, increment and counters
  // to fixed starting values. It returns without reading any period.
  if (DoesMatch_ProtEncode(pos, "OWNER=", cap)) {
    GetString_ProtEncode(protocol, event, pos, p.owner, line, lineNumber, false);
    p.repeatMode = 0;
    p.count = 1;
    p.period = 0.0;
    p.periodInc = 0.0;
    p.nextStart = 0.0;
    p.counter = 0;
    return;
  }
  p.owner[0] = 0;
  // The forms give repeatMode 1 for INF, 2 for SWEEPS, and otherwise 0 with a count and an
  // optional X, as in "3 X". If no integer is read, count keeps its earlier value.
  if (DoesMatch_ProtEncode(pos, "INF", cap)) {
    p.repeatMode = 1;
  } else if (DoesMatch_ProtEncode(pos, "SWEEPS", cap)) {
    p.repeatMode = 2;
  } else {
    p.repeatMode = 0;
    int32_t count = 0;
    if (Integer_EncodeNext(line, pos, count)) p.count = count;
    DoesMatch_ProtEncode(pos, "X", cap);
  }
  // pos is saved because a failed ReadReal may still move it; restoring it leaves that text for
  // later readers.
  int32_t before = pos;
  if (ReadReal(line, pos, p.period)) {
    Skip_7(pos, line);
    if (DoesMatch_ProtEncode(pos, "INC.", cap)) ReadReal(line, pos, p.periodInc);
  } else {
    pos = before;
  }
}

void EncodeWait(ProtocolEvent* event, int32_t& pos, StrIn line, StrIn cap, int32_t lineNumber,
                ProtocolRecord* protocol) {
  WaitParams& p = Params_ProtBase<WaitParams>(event);
  // waitMode is 2 for ICON, 3 for ANYKEY and KEY, and 4 for ALERT=; otherwise it is 1 with REL or
  // 0 without, followed by a time.
  int32_t n = Length_Strings(line);
  if (DoesMatch_ProtEncode(pos, "ICON", cap)) {
    p.waitMode = 2;
  } else if (DoesMatch_ProtEncode(pos, "ANYKEY", cap)) {
    p.waitMode = 3;
    p.anyKey = true;
    p.key = {0, 0};
  } else if (DoesMatch_ProtEncode(pos, "KEY", cap)) {
    p.waitMode = 3;
    p.anyKey = false;
    SkipDeliminators_6(pos, line);
    // SkipDeliminators_6 also steps over quotes. When the key is a quoted character, stepping back
    // one puts pos on its opening quote so DecodeKey sees the quoted form.
    if (At(line, n, pos - 1) == '"') --pos;
    p.key = DecodeKey(pos, line);
  } else if (DoesMatch_ProtEncode(pos, "ALERT=", cap)) {
    p.waitMode = 4;
    GetString_ProtEncode(protocol, event, pos, p.alertText, line, lineNumber, true);
  } else {
    p.waitMode = DoesMatch_ProtEncode(pos, "REL", cap) ? 1 : 0;
    Skip_7(pos, line);
    ReadReal(line, pos, p.time);
  }
  // For the time modes 0 and 1, the event delay is folded into the wait time: a delay of 0.5 and a
  // time of 2 give a time of 2.5. The delay is then zeroed for every mode.
  if (p.waitMode <= 1 && event->delay > 0.0) p.time += event->delay;
  event->delay = 0.0;
}

// The method text a series was recorded with, from the open data file's
// store (at most 256 bytes, read up to its NUL), parsed into event.
bool MethodTextToEvent(const SeriesRecord* series, ProtocolEvent* event) {
  // A MethodIndex of 0 or below means the series has no stored method text.
  if (!series || !event || series->MethodIndex <= 0) return false;
  auto* store = static_cast<MethodStore*>(CurrTree_TreeTools.Methods);
  // The buffers are 257 bytes so that a full 256-byte method text still has room for its
  // terminating NUL at index 256.
  char text[257] = {};
  char message[257] = {};
  int32_t length = 0;
  if (!store || !GetMethod_MethodProcs(store, series->MethodIndex, text, 256, length, StrOut(message)) ||
      length <= 0)
    return false;
  text[length < 256 ? length : 256] = 0;
  // The level is a local, so parsing a stored method text changes no protocol's running nesting
  // level. The text is parsed from start 0 with line number 0 and no conversion.
  int16_t level = 0;
  return EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, event, 0, 0, 0, false, level,
                                StrOut(text));
}

}  // namespace

void InitModule_ProtEncode() {
  if (initialized) return;
  initialized = true;
  // Installs MethodTextToEvent as the MethodProcs hook before the dependent modules are
  // initialized.
  MethodeTagToEvent_MethodProcs = MethodTextToEvent;
  InitModule_ProtBase();
  InitModule_EncodeNext();
  InitModule_MacrosTools();
  InitModule_TermIO();
  InitModule_ProtASCII();
}

bool IsParamName_ProtEncode(StrIn capitalLine, int32_t& index, int32_t& pos) {
  return IsParamName(capitalLine, index, pos);
}

char SkipSpaces_ProtEncode(int32_t& pos, StrIn line) {
  int32_t n = Length_Strings(line);
  // A negative pos is clamped to 0, and At returns 0 when the blanks reach the end of the line.
  if (pos < 0) pos = 0;
  while (pos < n && line.s[pos] == ' ') ++pos;
  return At(line, n, pos);
}

bool DoesMatch_ProtEncode(int32_t& pos, StrIn keyword, StrIn line) {
  SkipSpaces_ProtEncode(pos, line);
  int32_t n = Length_Strings(line);
  int32_t k = Length_Strings(keyword);
  // An empty keyword never matches. The test is case-sensitive and by prefix, so "<" would also
  // match the start of "<>"; callers test longer keywords first.
  if (k == 0 || pos + k > n) return false;
  if (std::memcmp(line.s + pos, keyword.s, size_t(k)) != 0) return false;
  pos += k;
  return true;
}

// Advances to just past the first separator (blank, '(', ',' or ':'), or past a ')' plus one
// following ':' or ','. It then skips blanks. For example, from "1.5), next" it stops on the 'n'.
void Skip_7(int32_t& pos, StrIn line) {
  int32_t n = Length_Strings(line);
  if (pos < 0) pos = 0;
  while (pos < n) {
    char c = line.s[pos];
    if (c == ' ' || c == '(' || c == ',' || c == ':') {
      ++pos;
      break;
    }
    if (c == ')') {
      ++pos;
      if (pos < n && (line.s[pos] == ':' || line.s[pos] == ',')) ++pos;
      break;
    }
    ++pos;
  }
  while (pos < n && line.s[pos] == ' ') ++pos;
}

void SkipDeliminators_6(int32_t& pos, StrIn line) {
  int32_t n = Length_Strings(line);
  if (pos < 0) pos = 0;
  while (pos < n && IsOneOf(line.s[pos], " =\"'")) ++pos;
}

// The protocol name, and the event kind name inside it, are written only when a protocol is given.
// Only the message line ends with a line break.
void WriteError_8(ProtocolRecord* protocol, ProtocolEvent* event, int32_t lineNumber, StrIn message) {
  WriteString_TermIO("Protocol ");
  if (protocol) {
    WriteString_TermIO("\"");
    WriteString_TermIO(protocol->name);
    if (event) {
      WriteString_TermIO("->");
      WriteString_TermIO(event->kindName);
    }
    WriteString_TermIO("\", ");
  }
  WriteString_TermIO("line[");
  WriteInt_TermIO(lineNumber, 0);
  WriteString_TermIO("]:  ");
  WriteLine_TermIO(message);
}

bool GetString_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos, StrOut text,
                          StrIn line, int32_t lineNumber, bool toEnd) {
  const int32_t n = Length_Strings(line);
  // StrOut.high is the last usable index, so capacity counts the terminator; the copy loops stop
  // at capacity - 1 to keep a place for the NUL.
  const int32_t capacity = text.high + 1;
  if (pos < 0) pos = 0;
  // One leading separator, such as the '(' or ',' in front of a field, is stepped over before the
  // blanks.
  if (IsOneOf(At(line, n, pos), "(),:")) ++pos;
  while (pos < n && line.s[pos] == ' ') ++pos;
  int32_t taken = 0;
  // Every successful path ends here: the text is terminated and pos is moved to the start of the
  // next field.
  auto finish = [&]() {
    if (taken < capacity) text.s[taken] = 0;
    Skip_7(pos, line);
    return true;
  };
  if (At(line, n, pos) == '"') {
    ++pos;
    int32_t quotes = 0;
    for (;;) {
      if (pos >= n) {
        // A to-end quoted text copies everything to the end and then drops a trailing quote, or a
        // quote plus blank. For example, "Hello" followed by a blank gives Hello.
        if (toEnd && taken >= 2 && text.s[taken - 2] == '"' && text.s[taken - 1] == ' ') {
          taken -= 2;
          return finish();
        }
        if (toEnd && taken >= 1 && text.s[taken - 1] == '"') {
          taken -= 1;
          return finish();
        }
        if (taken < capacity) text.s[taken] = 0;
        WriteError_8(protocol, event, lineNumber, "missing end quotes.");
        return false;
      }
      if (taken >= capacity - 1) {
        if (taken < capacity) text.s[taken] = 0;
        WriteError_8(protocol, event, lineNumber, "string too long.");
        return false;
      }
      char c = line.s[pos];
      if (c == '"') {
        ++quotes;
        char next = At(line, n, pos + 1);
        // Without toEnd, a quote ends the text only when it is an odd-numbered quote inside the
        // text and is followed by the end, a blank, a comma or a colon. That closing quote is not
        // copied.
        if (!toEnd && (quotes & 1) && (next == 0 || next == ' ' || next == ',' || next == ':')) {
          return finish();
        }
      }
      text.s[taken++] = c;
      ++pos;
    }
  }
  while (pos < n) {
    char c = line.s[pos];
    // An unquoted field ends at the first blank or separator, which is consumed; a to-end field
    // takes the rest of the line.
    if (!toEnd && IsOneOf(c, " (),:")) {
      ++pos;
      break;
    }
    if (taken >= capacity - 1) {
      text.s[taken] = 0;
      return false;
    }
    text.s[taken++] = c;
    ++pos;
  }
  return finish();
}

EventKind BlockStartEvent_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t level) {
  if (!protocol) return NoKind_EventKind;
  // The backward scan starts just before event when event is already an entry of protocol, and
  // otherwise at the last entry. It stops at the nearest earlier If or Repeat whose level is below
  // level, so an unclosed inner Repeat hides an outer If.
  int32_t i = event && GetParent_Tree(event) == protocol ? GetEntry_Tree(event) - 1 : Entries_Tree(protocol);
  for (; i >= 1; --i) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(protocol, i));
    if (!e) break;
    if (e->level < level && (e->kind == Repeat_EventKind || e->kind == If_EventKind)) return e->kind;
  }
  return NoKind_EventKind;
}

// Pads the text before the first colon with blanks to 18 characters and inserts a zero delay. For
// example, "Wait: 2" becomes "Wait", 14 blanks, "(0.000s):" and " 2".
void ConvertToQZNext_13(StrOut line) {
  char result[256];
  int32_t colon = Search_Strings(line, ":", 0);
  int32_t n = Length_Strings(line);
  int32_t head = colon < 0 ? n : colon;
  Substring_Strings(result, line, 0, head);
  if (head > int32_t(sizeof result) - 1) result[sizeof result - 1] = 0;
  for (int32_t i = head; i < 18; ++i) Concat_Strings(result, " ");
  Concat_Strings(result, "(0.000s):");
  if (colon >= 0) Concat_Strings(result, StrIn(line.s + colon + 1, n - colon - 1));
  Assign_Strings(line, result);
}

void SplitString_9(StrIn source, StrOut text, StrOut text2, StrOut text3) {
  int32_t n = Length_Strings(source);
  int32_t quote[4];
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (source.s[i] == '"') {
      if (count < 4) quote[count] = i;
      ++count;
    }
  }
  // Quotes are counted over the whole text, but only the first four positions are stored. With any
  // other count, text receives the whole source and text2 and text3 keep their earlier values.
  if (count != 4) {
    Assign_Strings(text, source);
    WriteAlertLine_TermIO("Protocol Event Warning: Title text must not contain double quotes.");
    return;
  }
  auto part = [&](StrOut dst, int32_t from, int32_t to) {
    int32_t len = to - from;
    Clear_Strings(dst);
    if (len > 0) Concat_Strings(dst, StrIn(source.s + from, len - 1));
  };
  part(text, 0, quote[0]);
  part(text2, quote[1] + 1, quote[2]);
  part(text3, quote[3] + 1, n);
}

void EncodeIfEvent_10(ProtocolRecord* protocol, ProtocolEvent* event, IfParams& p, bool second,
                      bool& done, int32_t& pos, StrIn line, StrIn cap, int32_t lineNumber) {
  // The second call fills operand2 and index2; the comparison, value, tolerance, key and text
  // fields are shared by both calls.
  IfOperand& operand = second ? p.operand2 : p.operand1;
  uint8_t& index = second ? p.index2 : p.index1;
  const int32_t n = Length_Strings(line);
  bool absolute = DoesMatch_ProtEncode(pos, "ABS(", cap);
  done = false;
  int32_t param = 0;
  // The operand codes are 0 for AD-, 1 for DIG-, 2 for a parameter name, 3 for ANALYSIS- or
  // ONLINE-, 4 for VALUE-, 5 for KEY, 6 for ICON, 7 for REPEATCOUNT and 8 for SWEEPCOUNT.
  if (DoesMatch_ProtEncode(pos, "AD-", cap)) {
    operand = 0;
  } else if (DoesMatch_ProtEncode(pos, "DIG-", cap)) {
    operand = 1;
  } else if (DoesMatch_ProtEncode(pos, "ANALYSIS-", cap) || DoesMatch_ProtEncode(pos, "ONLINE-", cap)) {
    operand = 3;
  } else if (DoesMatch_ProtEncode(pos, "VALUE-", cap)) {
    operand = 4;
  } else if (DoesMatch_ProtEncode(pos, "KEY", cap)) {
    operand = 5;
    SkipDeliminators_6(pos, line);
    if (At(line, n, pos - 1) == '"') --pos;
    p.key = DecodeKey(pos, line);
    done = true;
  } else if (DoesMatch_ProtEncode(pos, "ICON", cap)) {
    operand = 6;
    GetString_ProtEncode(protocol, event, pos, p.text, line, lineNumber, false);
  } else if (DoesMatch_ProtEncode(pos, "REPEATCOUNT", cap)) {
    operand = 7;
  } else if (DoesMatch_ProtEncode(pos, "SWEEPCOUNT", cap)) {
    operand = 8;
  } else {
    // A matched word becomes operand 9 plus its place in this list. For example, SERIESNAME at
    // place 6 gives 15, and BREAK at place 3 gives 12.
    static const char* const kWhole[] = {"LASTSWEEP", "ABORTED",    "SELECTIONFAILED", "BREAK",
                                         "BATCHCOMM", "SERIALCOMM", "SERIESNAME",      "OVERFLOW",
                                         "TRUE",      "FALSE"};
    int32_t found = -1;
    for (int32_t k = 0; k < 10 && found < 0; ++k) {
      if (DoesMatch_ProtEncode(pos, StrIn::C(kWhole[k]), cap)) found = k;
    }
    if (found >= 0) {
      operand = IfOperand(9 + found);
      done = true;
      if (operand == 12) {
        char all[256];
        all[0] = 0;
        GetString_ProtEncode(protocol, event, pos, all, line, lineNumber, true);
        // The button texts are preset so that they stay "Break" and "Continue" when SplitString_9
        // does not find exactly four quotes.
        Assign_Strings(p.buttonText1, "Break");
        Assign_Strings(p.buttonText2, "Continue");
        SplitString_9(all, p.text, p.buttonText1, p.buttonText2);
      } else if (operand >= 13 && operand <= 15) {
        p.comparison = 0;
        if (DoesMatch_ProtEncode(pos, "CONTAINS", cap)) {
          if (DoesMatch_ProtEncode(pos, "NOT", cap)) p.comparison = 1;
          GetString_ProtEncode(protocol, event, pos, p.text, line, lineNumber, true);
        }
      }
    } else if (IsParamName(cap, param, pos)) {
      operand = 2;
    } else {
      operand = 0;
    }
  }
  if (done) return;
  if (operand == 2) {
    index = uint8_t(param);
  } else if (operand == 6 || operand == 7 || operand == 8) {
    index = 0;
  } else {
    int32_t value = 0;
    // When no integer index is read, the condition ends there.
    if (!Integer_EncodeNext(line, pos, value)) {
      done = true;
      return;
    }
    // ANALYSIS-, ONLINE- and VALUE- numbers are 1-based in the text. VALUE-3 is stored as index 2,
    // while 0 stays 0.
    if ((operand == 3 || operand == 4) && value > 0) --value;
    index = uint8_t(value);
  }
  SkipSpaces_ProtEncode(pos, line);
  // When the operand was opened with ABS(, Skip_7 steps over the closing parenthesis and any ':'
  // or ',' after it.
  if (absolute && At(line, n, pos) == ')') Skip_7(pos, line);
  // The comparison codes are 4 for =, 5 for <>, 0 or 1 for > and <, 2 or 3 for the same under ABS,
  // 6 for MOD and 7 for INVALID. <> is tested before < so that it is not read as < followed by >.
  if (DoesMatch_ProtEncode(pos, "=", cap)) {
    p.comparison = 4;
  } else if (DoesMatch_ProtEncode(pos, "<>", cap)) {
    p.comparison = 5;
  } else if (DoesMatch_ProtEncode(pos, ">", cap)) {
    p.comparison = absolute ? 2 : 0;
  } else if (DoesMatch_ProtEncode(pos, "<", cap)) {
    p.comparison = absolute ? 3 : 1;
  } else if (DoesMatch_ProtEncode(pos, "MOD", cap)) {
    p.comparison = 6;
    if (pos < n) ++pos;
  } else if (DoesMatch_ProtEncode(pos, "INVALID", cap)) {
    p.comparison = 7;
    done = true;
  }
  // A digital operand compared with LOW or HIGH becomes "= 0" or "= 1" against operand2 code 5,
  // which finishes the condition.
  if (operand == 1) {
    bool low = DoesMatch_ProtEncode(pos, "LOW", cap);
    if (low || DoesMatch_ProtEncode(pos, "HIGH", cap)) {
      p.comparison = 4;
      p.operand2 = 5;
      p.value = low ? 0.0 : 1.0;
      done = true;
    }
  }
  if (!done) {
    SkipSpaces_ProtEncode(pos, line);
    int32_t before = pos;
    // When no number follows, pos is restored and done stays FALSE, so the caller parses the text
    // that follows as the second operand.
    if (ReadReal(line, pos, p.value)) {
      done = true;
    } else {
      pos = before;
    }
  }
  // A tolerance is read only after = or <>. For example, "= 1.5 +/- 0.1" stores a value of 1.5 and
  // a tolerance of 0.1.
  if ((p.comparison == 4 || p.comparison == 5) && DoesMatch_ProtEncode(pos, "+/-", cap)) {
    ReadReal(line, pos, p.tolerance);
  }
}

void EncodeSetTracesEvent_11(int16_t& low, int16_t& high, bool& shown, int32_t& pos, StrIn line,
                             bool flag) {
  uint32_t set = 0;
  bool read = Set32_EncodeNext(line, pos, set);
  if (read) {
    // The set is split into its low and high halves: a set of 0x00030001 gives low 1 and high 3.
    low = int16_t(set & 0xFFFFu);
    high = int16_t(set >> 16);
  } else {
    low = -1;
    high = -1;
  }
  shown = read && flag;
  Skip_7(pos, line);
}

void EncodeSetWindPosEvent_12(uint16_t& first, uint16_t& second, bool& shown, int32_t& pos,
                              StrIn line, bool flag) {
  uint16_t set = 0;
  // shown takes flag only when both sets are read; a failed read clears shown and zeroes that
  // field.
  if (Set16_EncodeNext(line, pos, set)) {
    first = set;
    shown = flag;
  } else {
    shown = false;
    first = 0;
  }
  Skip_7(pos, line);
  if (Set16_EncodeNext(line, pos, set)) {
    second = set;
  } else {
    shown = false;
    second = 0;
  }
  Skip_7(pos, line);
}

bool EncodeEvent_ProtEncode(TreeHandle tree, ProtocolRecord* protocol, ProtocolEvent* event,
                            int32_t start, int32_t lineNumber, int32_t headerLine, bool convert,
                            int16_t& level, StrOut line) {
  (void)tree;
  if (!event) return false;
  int32_t n = Length_Strings(line);
  if (start < 0) start = 0;
  // A ';' at start makes a skipped comment event at level 0 with no delay. It returns TRUE without
  // changing the running level.
  if (At(line, n, start) == ';') {
    event->kind = Comment_EventKind;
    event->delay = 0.0;
    event->skip = true;
    event->level = 0;
    CommentParams& p = Params_ProtBase<CommentParams>(event);
    if (n > 1) {
      Clear_Strings(p.text);
      if (n - start - 1 > 0) Concat_Strings(p.text, StrIn(line.s + start + 1, n - start - 2));
    }
    EventToString_ProtASCII(event);
    return true;
  }
  if (convert) {
    // The conversion runs before the capital copy is built, so both copies see the rewritten line.
    ConvertToQZNext_13(line);
    n = Length_Strings(line);
  }
  // The capital copy; keywords beyond its end (lines of more than 1023
  // characters) are simply not found.
  char cap[1024];
  const int32_t cn = n < 1023 ? n : 1023;
  for (int32_t i = 0; i < cn; ++i) {
    char c = line.s[i];
    cap[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
  }
  cap[cn] = 0;
  StrIn capital(cap, cn);
  StrIn text(line.s, line.high);

  int32_t pos = start;
  char name[32];
  name[0] = 0;
  Clear_Strings(event->kindName);
  // The name is read from the capital copy, so kindName is in capitals. An empty or unreadable
  // name gives no event.
  if (!GetString_ProtEncode(protocol, event, pos, name, capital, lineNumber, false) || name[0] == 0) {
    return false;
  }
  // A leading '#' marks the event as skipped and is removed before the kind is looked up: "#WAIT"
  // gives WAIT with skip set.
  if (name[0] == '#') {
    event->skip = true;
    DelString_Strings(name, 0, 1);
  }
  Assign_Strings(event->kindName, name);
  StringToEvent_ProtASCII(event);
  EventToString_ProtASCII(event);

  // The delay stands in the parentheses that follow the name.
  while (pos < n && line.s[pos] != '(') ++pos;
  if (pos >= n) {
    if (event->kind != EndIf_EventKind && event->kind != EndRepeat_EventKind) return false;
  } else {
    ++pos;
    double delay = 0.0;
    event->delay = Engineering_EncodeNext(text, pos, delay) ? delay : 0.0;
    Skip_7(pos, text);
  }
  // The event stores the level from before this line's own change. An If or Repeat therefore
  // carries its outer level, and its EndIf or EndRepeat carries the inner one, which is what
  // BlockStartEvent_ProtEncode compares.
  event->level = level;

  EventKind kind = event->kind;
  // An unknown kind is reported but still counts as an event.
  if (kind > LastKind_EventKind) {
    WriteError_8(protocol, event, lineNumber - headerLine, "invalid event.");
    return true;
  }
  switch (kind) {
    case Empty_EventKind:
      WriteError_8(protocol, event, lineNumber, "empty event.");
      break;
    case Photometry_EventKind:
    case Vistrel_EventKind:
    case Solutions_EventKind:
    case Tipmira_EventKind:
    case SqrVoltamm_EventKind:
    case OCP_EventKind:
    case CV_EventKind:
    case EIS_EventKind:
    case ThalesEIS_EventKind:
    case Thales_EventKind:
    case SolChanger_EventKind:
      EncodeMethodParams_ProtEncode(protocol, event, pos, text, capital, lineNumber);
      break;
    case Break_EventKind:
      EncodeBreak(event, pos, capital);
      break;
    case Goto_EventKind:
    case GotoMark_EventKind:
      EncodeGoto(protocol, event, pos, text, capital, lineNumber);
      break;
    case If_EventKind:
    case Elsif_EventKind: {
      IfParams& p = Params_ProtBase<IfParams>(event);
      // operand2 is preset to 5 before parsing; a condition that ends after one operand leaves
      // this value in place.
      p.operand2 = 5;
      bool done = false;
      EncodeIfEvent_10(protocol, event, p, false, done, pos, text, capital, lineNumber);
      if (!done) EncodeIfEvent_10(protocol, event, p, true, done, pos, text, capital, lineNumber);
      // Only If raises the level, capped at INT16_MAX; Elsif and Else stay inside the If's block.
      if (kind == If_EventKind && level < INT16_MAX) ++level;
      break;
    }
    case Else_EventKind:
      if (BlockStartEvent_ProtEncode(protocol, event, level) != If_EventKind) {
        WriteError_8(protocol, event, lineNumber, "Else without If.");
      }
      break;
    case Repeat_EventKind:
      EncodeRepeat(protocol, event, pos, text, capital, lineNumber);
      if (level < INT16_MAX) ++level;
      break;
    case Wait_EventKind:
      EncodeWait(event, pos, text, capital, lineNumber, protocol);
      break;
    case EndIf_EventKind:
      if (BlockStartEvent_ProtEncode(protocol, event, level) == If_EventKind) {
        --level;
      } else {
        WriteError_8(protocol, event, lineNumber, "EndIf without If.");
      }
      break;
    case EndRepeat_EventKind:
      if (BlockStartEvent_ProtEncode(protocol, event, level) == Repeat_EventKind) {
        --level;
      } else {
        WriteError_8(protocol, event, lineNumber, "EndRepeat without Repeat.");
      }
      break;
    case Chain_EventKind:
      EncodeChain(protocol, event, pos, text, capital, lineNumber);
      break;
    default:
      // The general, display, data, output and amplifier kinds; for kinds
      // without parameters the name and the delay are all there is.
      // A refused SetPgf line gives no event.
      if (!EncodeIOParams_ProtEncode(protocol, event, pos, text, capital, lineNumber, convert) &&
          kind == SetPgf_EventKind)
        return false;
      break;
  }
  return true;
}

// Public entry to the same key decoding that the Wait and If encoders use.
ProtKey DecodeKey_ProtEncode(int32_t& pos, StrIn line) { return DecodeKey(pos, line); }
