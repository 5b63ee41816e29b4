/*
 * Builds the one-line text of a protocol event. DecodeEvent_ProtDecode empties the line and
 * writes, in order, the list prefix (list form only), the indentation, the skip mark, the kind
 * name and, in the file form, the padded delay, then hands the parameters to DecodeParams.
 * DecodeParams writes the flow-control kinds (break, goto, if/elsif, repeat, wait, chain) itself.
 * It passes any other kind to DecodeIOParams_ProtDecode first and, only when that returns false,
 * to DecodeMethodParams_ProtDecode. The number, value-name, comma and IF-operand helpers are
 * exported so that the other decoders write the same formats.
 */
#include "protocols/ProtDecode.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/Decode.h"
#include "dialogs/MacrosTools.h"
#include "protocols/ProtASCII.h"
#include "state/Setup.h"

namespace {

// Guards InitModule_ProtDecode so that repeated calls return at once.
bool initialized = false;

// Appends the text with every double quote replaced by a single quote,
// between double quotes.
void AppendQuotedNoQuotes(StrOut line, StrIn text) {
  // Replacing every inner double quote leaves the two delimiters as the only double quotes in what
  // is appended.
  char copy[256];
  Replace_Strings(copy, text, '"', '\'');
  Concat_Strings(line, "\"");
  Concat_Strings(line, copy);
  Concat_Strings(line, "\"");
}

void AppendQuoted(StrOut line, StrIn text) {
  Concat_Strings(line, "\"");
  Concat_Strings(line, text);
  Concat_Strings(line, "\"");
}

void AppendInt(StrOut line, int32_t n) { Integer_Decode(n, line, 0); }

void AppendKeyName(StrOut line, ProtKey key) {
  // Key kinds outside ValidKey_ProtDecode's range are written as "none" instead of being passed on
  // to the macro key writer.
  if (ValidKey_ProtDecode(key.kind)) {
    AppendKey_MacrosTools(key.kind, key.character, 0, false, true, true, line);
  } else {
    Concat_Strings(line, "none");
  }
}

void AppendTime(StrOut line, double t) { DecodeToEngineering_4(t, line, 7, "s"); }

void DecodeRepeat(RepeatParams& p, StrOut line) {
  // An owned REPEAT writes only its owner; count, period and increment are not written, and they
  // are not zeroed either.
  if (p.owner[0] != 0) {
    Concat_Strings(line, ": Owner=");
    Concat_Strings(line, p.owner);
    return;
  }
  // A period below 1 ms, or an increment below 1 ms in magnitude, is set to 0 in the event itself,
  // so it also reads back as 0.
  if (p.period < 0.001) p.period = 0.0;
  if (std::fabs(p.periodInc) < 0.001) p.periodInc = 0.0;
  if (p.repeatMode == 2) {
    Concat_Strings(line, ": sweeps");
  } else if (p.repeatMode == 1) {
    Concat_Strings(line, ": inf");
  } else {
    Concat_Strings(line, ": ");
    AppendInt(line, p.count);
    Concat_Strings(line, " x");
  }
  AppendTime(line, p.period);
  // The increment is written only when it is nonzero after the zeroing above.
  if (p.periodInc != 0.0) {
    Concat_Strings(line, ", inc.");
    AppendTime(line, p.periodInc);
  }
}

void DecodeWait(WaitParams& p, StrOut line) {
  if (p.time < 0.001) p.time = 0.0;
  switch (p.waitMode) {
    case 1:
      Concat_Strings(line, ": rel ");
      AppendTime(line, p.time);
      break;
    case 2:
      Concat_Strings(line, ": Icon");
      break;
    case 3:
      // With the any-key flag set, the stored key is not written at all.
      if (On_ProtBase(p.anyKey)) {
        Concat_Strings(line, ": AnyKey");
      } else {
        Concat_Strings(line, ": Key = ");
        AppendKeyName(line, p.key);
      }
      break;
    case 4:
      Concat_Strings(line, ": Alert= ");
      AppendQuoted(line, p.alertText);
      break;
    default:
      Concat_Strings(line, ": abs ");
      AppendTime(line, p.time);
      break;
  }
}

void DecodeCondition(IfParams& p, StrOut line, bool fileForm) {
  // Comparisons 2 and 3 wrap the first operand in "ABS( "; their table entries " ) > " and " ) < "
  // close it. For example, comparison 2 with AD channel 0 gives ": ABS( AD-0 ) > ...".
  bool absolute = p.comparison == 2 || p.comparison == 3;
  Concat_Strings(line, StrIn::C(absolute ? ": ABS( " : ": "));
  bool goesOn = true;
  DecodeIfSource_7(p.operand1, p.comparison, p.index1, p.key, p.text, p.buttonText1, p.buttonText2,
                   line, goesOn, fileForm);
  // Whole-condition operands such as a key or TRUE clear goesOn, so no comparison or second
  // operand follows them.
  if (!goesOn) return;
  static const char* const kComparisons[8] = {" > ", " < ", " ) > ", " ) < ",
                                              " = ", " <> ", " MOD ", " invalid"};
  // A comparison above 7 writes no operator, but the second operand is still appended.
  if (p.comparison <= 7) Concat_Strings(line, StrIn::C(kComparisons[p.comparison]));
  if (p.comparison == 7) return;
  // Operand kind 5 in the second slot stands for a constant and writes p.value, not a key.
  if (p.operand2 == 5) {
    DecodeToEngineering_4(p.value, line, 8, "");
  } else {
    // Comparison 0 is passed here, so a "contains" operand in the second slot never gets " not".
    // goesOn from this call is not checked.
    DecodeIfSource_7(p.operand2, 0, p.index2, p.key, p.text, p.buttonText1, p.buttonText2, line,
                     goesOn, fileForm);
  }
  // A tolerance follows only "=" and "<>", never when the second operand is digital, and only when
  // it is nonzero.
  if ((p.comparison == 4 || p.comparison == 5) && p.operand2 != 1 && p.tolerance != 0.0) {
    Concat_Strings(line, " +/-");
    DecodeToEngineering_4(p.tolerance, line, 8, "");
  }
}

void DecodeNamed(StrIn name, StrOut line) {
  if (Length_Strings(name) == 0) {
    Concat_Strings(line, ": UNDEFINED");
  } else {
    Concat_Strings(line, ": ");
    AppendQuoted(line, name);
  }
}

// The parameter text of the kinds built so far; the others write nothing.
void DecodeParams(ProtocolEvent* event, StrOut line, bool fileForm) {
  switch (event->kind) {
    case Break_EventKind: {
      static const char* const kScopes[3] = {": protocol", ": repeat", ": if"};
      BreakScope s = Params_ProtBase<BreakParams>(event).breakScope;
      // Scopes above 2 are written as ": illegal" rather than indexing past the table.
      Concat_Strings(line, StrIn::C(s <= 2 ? kScopes[s] : ": illegal"));
      break;
    }
    case Goto_EventKind:
    case GotoMark_EventKind: {
      DecodeNamed(Params_ProtBase<GotoParams>(event).markName, line);
      break;
    }
    case If_EventKind:
    case Elsif_EventKind:
      DecodeCondition(Params_ProtBase<IfParams>(event), line, fileForm);
      break;
    case Repeat_EventKind:
      DecodeRepeat(Params_ProtBase<RepeatParams>(event), line);
      break;
    case Wait_EventKind:
      DecodeWait(Params_ProtBase<WaitParams>(event), line);
      break;
    case Chain_EventKind: {
      ChainParams& p = Params_ProtBase<ChainParams>(event);
      DecodeNamed(p.protocolName, line);
      // ", return" is written only after a defined protocol name, never after ": UNDEFINED".
      if (p.protocolName[0] != 0 && On_ProtBase(p.returns)) Concat_Strings(line, ", return");
      break;
    }
    default:
      // Kinds that neither the IO decoder nor the method decoder handles get no parameter text.
      if (!DecodeIOParams_ProtDecode(event, line, fileForm)) DecodeMethodParams_ProtDecode(event, line, fileForm);
      break;
  }
}

}  // namespace

void InitModule_ProtDecode() {
  if (initialized) return;
  initialized = true;
  // The modules whose routines are called here are initialized before this module is used.
  InitModule_ProtBase();
  InitModule_Decode();
  InitModule_MacrosTools();
  InitModule_ProtASCII();
}

void DecodeToEngineering_4(double value, StrOut line, int32_t width, StrIn unit) {
  // A value whose shortest decimal form lies exactly halfway between two
  // texts of the field's digits goes to the even last digit, whichever side
  // of the half its binary value lies: 0.12345 s is written 123.4ms.
  double shown = value;
  // The tie check runs only for finite nonzero values and fields wider than 5. Zero, infinities
  // and NaN go straight to Engineering_Decode.
  if (std::isfinite(value) && value != 0.0 && width > 5) {
    char digits[64];
    // The shortest scientific form yields the digits that the double really denotes. The loop
    // below drops the point and stops at the exponent, so 0.12355 gives the mantissa "12355".
    auto r = std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::scientific);
    std::string mantissa;
    for (char* c = digits; c < r.ptr && *c != 'e'; ++c) {
      if (*c != '.') mantissa.push_back(*c);
    }
    const size_t n = size_t(width - 3);
    // A tie exists only when the mantissa has exactly one digit more than the width-3 digits kept
    // and that digit is 5. For 0.12355 with width 7 the kept digit '5' is odd, so the value is
    // nudged outward and is written 123.6ms.
    if (r.ec == std::errc() && mantissa.size() == n + 1 && mantissa.back() == '5') {
      const bool even = (mantissa[n - 1] - '0') % 2 == 0;
      const double outward = value < 0 ? -HUGE_VAL : HUGE_VAL;
      // Moving one ulp toward zero or away from it decides the rounding without changing any digit
      // that stays visible.
      shown = std::nextafter(value, even ? 0.0 : outward);
    }
  }
  char field[64] = "";
  // The width is capped at 60 so the text fits the 64-byte field.
  Engineering_Decode(shown, field, width < 60 ? width : 60);
  Concat_Strings(line, field);
  int32_t n = Length_Strings(line);
  // Only a blank that ends the line right after the field is removed, and only one, before the
  // unit is appended.
  if (n > 0 && line.s[n - 1] == ' ') line.s[n - 1] = 0;
  Concat_Strings(line, unit);
}

void AppendValueName_3(int32_t index, StrOut line, bool fileForm) {
  // Indices outside 0..kValues_Setup-1 fall back to the numbered form even in the list form, so
  // ValueName is never read out of range. Index 0 gives "Value-1".
  if (fileForm || index < 0 || index >= kValues_Setup) {
    Concat_Strings(line, "Value-");
    Integer_Decode(index + 1, line, 0);
  } else {
    Concat_Strings(line, Settings_Setup.ValueName[index]);
  }
}

void StripComma_5(StrOut line) {
  int32_t n = Length_Strings(line);
  // Only one exact trailing ", " is cut. A trailing ": " or a lone comma stays.
  if (n >= 2 && line.s[n - 2] == ',' && line.s[n - 1] == ' ') line.s[n - 2] = 0;
}

void AddCommaAndConcat_6(StrOut line, StrIn text, int32_t& count, bool quoted) {
  // For example, with count 0, adding "Store" and then "Close" gives ": Store, Close".
  Concat_Strings(line, count < 1 ? ": " : ", ");
  if (quoted) Concat_Strings(line, "\"");
  Concat_Strings(line, text);
  if (quoted) Concat_Strings(line, "\" ");
  ++count;
}

bool ValidKey_ProtDecode(uint8_t keyKind) { return keyKind >= 2 && keyKind <= 47; }

void DecodeIfSource_7(IfOperand operand, IfComparison comparison, uint8_t index, ProtKey key,
                      StrIn text, StrIn text2, StrIn text3, StrOut line, bool& goesOn,
                      bool fileForm) {
  switch (operand) {
    case 0:
      Concat_Strings(line, "AD-");
      AppendInt(line, index);
      break;
    case 1:
      Concat_Strings(line, "Dig-");
      AppendInt(line, index);
      break;
    case 2:
      if (index < 24) Concat_Strings(line, StrIn::C(AmplParamNames_ProtBase[index]));
      break;
    case 3:
      Concat_Strings(line, "Analysis-");
      AppendInt(line, index + 1);
      break;
    case 4:
      AppendValueName_3(index, line, fileForm);
      break;
    case 5:
      Concat_Strings(line, "Key = ");
      AppendKeyName(line, key);
      goesOn = false;
      break;
    case 6:
      Concat_Strings(line, "Icon ");
      AppendQuoted(line, text);
      break;
    case 7:
      Concat_Strings(line, "RepeatCount");
      break;
    case 8:
      Concat_Strings(line, "SweepCount");
      break;
    case 9:
      Concat_Strings(line, "LastSweep");
      goesOn = false;
      break;
    case 10:
      Concat_Strings(line, "Aborted");
      goesOn = false;
      break;
    case 11:
      Concat_Strings(line, "SelectionFailed");
      goesOn = false;
      break;
    case 12:
      Concat_Strings(line, "Break ");
      AppendQuotedNoQuotes(line, text);
      Concat_Strings(line, " ");
      AppendQuotedNoQuotes(line, text2);
      Concat_Strings(line, " ");
      AppendQuotedNoQuotes(line, text3);
      goesOn = false;
      break;
    case 13:
    case 14:
    case 15: {
      static const char* const kNames[3] = {"BatchComm", "SerialComm", "SeriesName"};
      Concat_Strings(line, StrIn::C(kNames[operand - 13]));
      Concat_Strings(line, " contains");
      if (comparison == 1) Concat_Strings(line, " not");
      Concat_Strings(line, " ");
      AppendQuoted(line, text);
      goesOn = false;
      break;
    }
    case 16:
      Concat_Strings(line, "Overflow");
      goesOn = false;
      break;
    case 17:
      Concat_Strings(line, "TRUE");
      goesOn = false;
      break;
    case 18:
      Concat_Strings(line, "FALSE");
      goesOn = false;
      break;
    default:
      break;
  }
}

bool DecodeEvent_ProtDecode(ProtocolEvent* event, int32_t number, int32_t level, StrOut line,
                            bool fileForm) {
  Clear_Strings(line);
  // A null event leaves the line empty, as cleared above.
  if (!event) return false;
  EventKind kind = event->kind;
  int32_t indent = level;
  // These closing and continuing kinds are written one level left of the level given.
  if (kind == Elsif_EventKind || kind == Else_EventKind || kind == EndIf_EventKind ||
      kind == EndRepeat_EventKind) {
    indent = level - 1;
  }
  // Comments and goto marks always start at indentation 0, whatever the level.
  if (kind == Comment_EventKind || kind == GotoMark_EventKind) indent = 0;
  if (!fileForm) {
    if (kind == Comment_EventKind) {
      Concat_Strings(line, "    ");
    } else {
      if (On_ProtBase(event->skip)) {
        Concat_Strings(line, "  #");
      } else {
        // A field width of 3 is used for numbers that fit in three characters; 1000 or -100 and
        // beyond are written at their natural width.
        Integer_Decode(number, line, number > 999 || number < -99 ? 0 : 3);
      }
      Concat_Strings(line, ":  ");
    }
  }
  // Blanks beyond the line's capacity would only be cut.
  for (int32_t i = 0; i < indent && Length_Strings(line) < line.high; ++i) Concat_Strings(line, "   ");
  if (fileForm && On_ProtBase(event->skip) && kind != Comment_EventKind) Concat_Strings(line, "#");
  Concat_Strings(line, event->kindName);
  if (fileForm && kind != Comment_EventKind && kind != EndIf_EventKind &&
      kind != EndRepeat_EventKind) {
    // The negated test also turns a NaN delay into 0, besides any delay below 1 ms.
    if (!(event->delay >= 0.001)) event->delay = 0.0;
    // The padding counts only the kind name's length, so the delay column lines up only when the
    // prefix and indentation are empty, as they are for level 0 in the file form.
    for (int32_t n = Length_Strings(event->kindName); n < 32; ++n) Concat_Strings(line, " ");
    Concat_Strings(line, " (");
    DecodeToEngineering_4(event->delay, line, 7, "s");
    Concat_Strings(line, ")");
  }
  if (kind == Comment_EventKind) {
    Concat_Strings(line, Params_ProtBase<CommentParams>(event).text);
  } else if (kind <= LastKind_EventKind) {
    DecodeParams(event, line, fileForm);
  }
  return true;
}
