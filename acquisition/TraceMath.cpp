// Build instructions: computing a trace from its formula and the keyword
// readers.
#include "acquisition/TraceMath.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/EncodeNext.h"
#include "core/Tree.h"
#include "datafile/DisplayHooks.h"
#include "state/Setup.h"
#include "tracewin/TraceEquation.h"

namespace {

// Default for BatchActive_TraceMath: with no batch control, AllowContinuous_TraceMath answers TRUE
// without looking at the channels.
bool DefBatchActive() { return false; }

// Passes the std::string's explicit length, so the text is copied in full and never searched for
// its end.
void SetError(StrOut errorText, const std::string& text) {
  Assign_Strings(errorText, StrIn(text.c_str(), static_cast<int32_t>(text.size())));
}

// Answers NUL for any position outside the text, so the scanners below can read one character past
// a number or keyword without a separate length check.
char At(StrIn text, int32_t pos) {
  return pos >= 0 && pos < Length_Strings(text) ? text.s[pos] : '\0';
}

// Position of the keyword, or -1. Keywords that carry a value after "="
// do not count at the text's first character.
int32_t Find(StrIn text, const char* keyword, bool atStart) {
  // An empty text answers -1 before any search is made.
  if (Length_Strings(text) == 0) return -1;
  const int32_t pos = SearchCap_Strings(text, StrIn::C(keyword), 0);
  // A match at position 0 is dropped unless atStart allows it. For example, "YRANGE=2" alone
  // answers -1 for "YRANGE=", while "T1;YRANGE=2" answers 3.
  if (pos < 0 || (pos == 0 && !atStart)) return -1;
  return pos;
}

// A number after keyword. FALSE when absent (error empty) or wrong (error
// set).
bool NumberKeyword(StrIn text, const char* keyword, bool real, double& value, int32_t& integer,
                   StrOut errorText) {
  // Cleared first, so a FALSE answer with an empty error means the keyword is absent, and a FALSE
  // answer with text set means its value is wrong.
  Clear_Strings(errorText);
  const int32_t found = Find(text, keyword, false);
  if (found < 0) return false;
  // Moves pos past the keyword to the first character of its value; for "TCOUNT=" that is 7
  // characters on. The reader then advances pos past the number.
  int32_t pos = found + static_cast<int32_t>(std::strlen(keyword));
  const bool read = real ? Engineering_EncodeNext(text, pos, value)
                         : Integer_EncodeNext(text, pos, integer);
  if (!read) {
    SetError(errorText, std::string("Math. Error: syntax error in value of ") + keyword + ".");
    return false;
  }
  // A comma or the end of the text (At answers NUL there) ends the value properly.
  const char next = At(text, pos);
  if (next == ',' || next == '\0') return true;
  // For reals only: if the character before pos is a space, the spaces from there on are skipped,
  // and a comma right after them is also accepted as the end of the value.
  if (real) {
    int32_t back = pos - 1;
    while (At(text, back) == ' ') ++back;
    if (At(text, back) == ',') return true;
  }
  // The message quotes the character that stopped the value.
  SetError(errorText, std::string("Math. Error: illegal terminator (\"") + next + "\") of " +
                          keyword + " (legal: comma or string end).");
  return false;
}

// Answers FALSE at or past the end of the text without calling the reader. On success pos is left
// after the number.
bool ReadInteger(StrIn text, int32_t& pos, int32_t& value) {
  return pos < Length_Strings(text) && Integer_EncodeNext(text, pos, value);
}

bool ReadReal(StrIn text, int32_t& pos, double& value) {
  return pos < Length_Strings(text) && Engineering_EncodeNext(text, pos, value);
}

// "(a,b)" after a keyword: an integer and an integer or real.
bool BracketPair(StrIn text, int32_t pos, int32_t& first, bool secondReal, int32_t& second,
                 double& secondValue, const char* firstError, const char* secondError,
                 StrOut errorText) {
  // pos is a copy, so the caller's position is not moved. Each failure reports the caller's own
  // message for the element that failed, or the fixed comma or bracket message.
  if (!ReadInteger(text, pos, first)) {
    SetError(errorText, firstError);
    return false;
  }
  if (At(text, pos) != ',') {
    SetError(errorText, "Math. Error: comma missing.");
    return false;
  }
  ++pos;
  const bool read = secondReal ? ReadReal(text, pos, secondValue) : ReadInteger(text, pos, second);
  if (!read) {
    SetError(errorText, secondError);
    return false;
  }
  if (At(text, pos) != ')') {
    SetError(errorText, "Math. Error: \")\" missing.");
    return false;
  }
  return true;
}

// Copies the characters between the leading quote and the next quote into equation. Only positions
// 1..126 are scanned, so at most 125 characters plus the NUL go into the 128-character buffer. For
// example, "\"T1*2\";NAME=..." finds the quote at 5 and yields T1*2.
bool ComputeEquation(StrIn text, int32_t target, SweepRecord* sweep, StrOut errorText) {
  char equation[kWorkText_TraceMath] = "";
  const int32_t length = Length_Strings(text);
  int32_t end = -1;
  for (int32_t i = 1; i < length && i <= 126; ++i) {
    if (text.s[i] == '"') {
      end = i;
      break;
    }
    // A semicolon before the closing quote means the quote would be looked for among the keywords,
    // so the text is rejected.
    if (text.s[i] == ';') {
      SetError(errorText,
               "Math. Error: matching double quote (\"\") not found before semicolon.");
      return false;
    }
    equation[i - 1] = text.s[i];
  }
  if (end < 0) {
    SetError(errorText, "Math. Error: matching double quote (\"\") not found.");
    return false;
  }
  equation[end - 1] = '\0';
  // Without a sweep, one point with start 0 and step 1 is enough for the evaluator to check the
  // equation.
  float* data = nullptr;
  int32_t count = 1;
  double xStart = 0.0, dx = 1.0;
  if (sweep) {
    TraceRecord* trace = nullptr;
    // A count of 0 going in asks the data-address procedure for the trace's full length rather
    // than a limit.
    count = 0;
    if (!OperandToTraceAdr(target, sweep, trace, data, count, errorText)) return false;
    xStart = trace->XStart;
    dx = trace->XInterval;
  }
  // Success is judged only by whether the evaluator left the error text empty.
  ComputeTraceEquation_OnlineFit(StrIn::C(equation), sweep, data, count, 0, xStart, dx,
                                 OnlinePulsed_TraceCountToDataAdr_ParserProcs, errorText);
  return Length_Strings(errorText) == 0;
}

}  // namespace

// Replaced by batch control when it is present.
bool (*BatchActive_TraceMath)() = DefBatchActive;

bool Compute_TraceMath(StrIn text, TraceAdrProc_TraceMath dataAdr, int32_t target,
                       SweepRecord* sweep, bool firstBlock, StrOut errorText) {
  Clear_Strings(errorText);
  // The caller's procedure is installed only for this one computation. It is restored afterwards
  // on every path, so later evaluations and keyword readers use the standard one again.
  OperandToTraceAdr = dataAdr ? dataAdr : OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  bool result;
  // Traces are counted from 1, so a target below 1 is rejected before any parsing.
  if (target < 1) {
    SetError(errorText, "Math. Error: target trace must be >= 1.");
    result = false;
  } else if (At(text, 0) == '"') {
    result = ComputeEquation(text, target, sweep, errorText);
  } else {
    // The expression is expanded into work first, so that DoCompute's strict left-to-right pass
    // respects operator priority.
    char work[kWorkText_TraceMath];
    if (!HandleOperationPriority(text, work)) {
      SetError(errorText, "Math. Error: string expansion overflow.");
      result = false;
    } else {
      result = DoCompute(StrIn(work), target, sweep, firstBlock, errorText);
    }
  }
  OperandToTraceAdr = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  return result;
}

void GetTraceKind_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText) {
  Clear_Strings(errorText);
  const int32_t found = Find(text, "TCKIND(", true);
  if (found < 0) return;
  int32_t kind = 0, enumerator = 0;
  double unused = 0.0;
  // found + 7 skips "TCKIND(". The pair is checked even when trace is NIL, which makes the NIL
  // call a syntax check.
  if (!BracketPair(text, found + 7, kind, false, enumerator, unused,
                   "Math. Error: converting trace kind failed.",
                   "Math. Error: converting trace enumeration failed.", errorText))
    return;
  if (!trace) return;
  // Only the low byte of the kind is kept; for example, 257 becomes 1.
  trace->TraceKind = static_cast<uint8_t>(kind & 0xFF);
  trace->TraceKindNumber = enumerator;
}

void GetYRange_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText) {
  double value = 0.0;
  int32_t unused = 0;
  // A 0 value leaves the Y range unchanged, so YRANGE=0 is accepted but changes nothing.
  if (!NumberKeyword(text, "YRANGE=", true, value, unused, errorText)) return;
  if (trace && !(value == 0.0)) trace->YRange = value;
}

void CopyYRange_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText) {
  Clear_Strings(errorText);
  const int32_t found = Find(text, "YRANGE(", true);
  if (found < 0) return;
  int32_t count = 0, unused = 0;
  double factor = 0.0;
  // For example, YRANGE(2,0.5), where trace 2 has a Y range of 10, sets 5.
  if (!BracketPair(text, found + 7, count, true, unused, factor,
                   "Math. Error: converting Y-range source failed.",
                   "Math. Error: converting Y-range factor failed.", errorText))
    return;
  if (trace) {
    // The trace's parent in the tree is taken as its sweep, and the source count is looked up
    // there.
    auto* sweep = static_cast<SweepRecord*>(GetParent_Tree(trace));
    TraceRecord* source = nullptr;
    if (!TraceCountToTrace_DisplayHooks(sweep, count, source) || !source) {
      SetError(errorText, "Math. Error: trace count points to no trace.");
      return;
    }
    trace->YRange = source->YRange * factor;
  } else if (count < 1 || count > 32) {
    SetError(errorText, "Math. Error: illegal trace count.");
  }
}

void GetName_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText) {
  Clear_Strings(errorText);
  // atStart is FALSE here, so a NAME at the text's very first character is not found.
  const int32_t found = Find(text, "NAME", false);
  if (found < 0) return;
  int32_t pos = found + 4;
  if (At(text, pos) != '=') {
    SetError(errorText, "Math. Error: syntax error in NAME (not followed by \"=\").");
    return;
  }
  ++pos;
  if (At(text, pos) != '"') {
    SetError(errorText, "Math. Error: syntax error in NAME (no start quote).");
    return;
  }
  ++pos;
  const int32_t length = Length_Strings(text);
  int32_t end = pos;
  while (end < length && text.s[end] != '"') ++end;
  if (end >= length) {
    SetError(errorText, "Math. Error: syntax error in NAME (no end quote).");
    return;
  }
  if (!trace || end == pos) return;
  Clear_Strings(trace->TraceLabel);
  // At most 31 characters are copied, and index 31 is set to NUL. A 40-character name keeps its
  // first 31 characters.
  Substring_Strings(trace->TraceLabel, text, pos, std::min(end - pos, 31));
  trace->TraceLabel[31] = '\0';
}

int32_t GetTraceID_TraceMath(StrIn text, StrOut errorText) {
  double unused = 0.0;
  int32_t value = 0;
  // Answers 0 both when TCOUNT= is absent and when its value is wrong; only the error text tells
  // the two apart.
  return NumberKeyword(text, "TCOUNT=", false, unused, value, errorText) ? value : 0;
}

void IsParametric_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText) {
  Clear_Strings(errorText);
  const int32_t start = Find(text, "XSTART=", true);
  // Only T or F, in either case, directly after XSTART= changes the flag; any other character
  // leaves it as it was.
  if (start >= 0 && trace) {
    const char c = At(text, start + 7);
    if (c == 'T' || c == 't') trace->TraceSpareBool = true;
    if (c == 'F' || c == 'f') trace->TraceSpareBool = false;
  }
  double unused = 0.0;
  int32_t xTrace = 0;
  // XTRACE= is read even without a trace, to check its syntax; only with a trace are the
  // parametric fields set.
  if (!NumberKeyword(text, "XTRACE=", false, unused, xTrace, errorText) || !trace) return;
  trace->TraceSpareInt1 = xTrace;  // the X-trace count
  trace->TraceSpareByte = 0;       // not time-based: parametric
}

void GetNoCont_TraceMath(TraceRecord* trace, StrIn text) {
  // NOCONT only ever sets the flag; nothing here clears it.
  if (trace && Find(text, "NOCONT", true) >= 0) Delayed_TraceMath(trace) = 1;
}

bool GetFlush_TraceMath(StrIn text) { return Find(text, "FLUSH", true) >= 0; }

bool AllowLockIn_TraceMath(StimChannel*, StrIn text) { return Find(text, "NOLOCKIN", true) < 0; }

bool AllowContinuous_TraceMath(Stimulation* sequence) {
  // Channels are examined only when a sequence is given, batch communication is configured and
  // batch control reports itself active. Otherwise continuous acquisition stays allowed.
  if (!sequence || Settings_Setup.BatchCommKind == 0 || !BatchActive_TraceMath()) return true;
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    auto* c = static_cast<StimChannel*>(Get_Tree(sequence, i));
    // Only input channels (AdcMode not 0) whose instruction holds SLAVE block continuous
    // acquisition.
    if (c->AdcMode != 0 && Find(StrIn(c->BuildInstruction), "SLAVE", true) >= 0) return false;
  }
  return true;
}

bool SwitchMode_TraceMath(Stimulation* sequence, int32_t& linkChannel, int32_t& switchSegment,
                          StrOut errorText) {
  Clear_Strings(errorText);
  // Zeroed first, so a sequence with no switch instruction answers 0 and 0 with TRUE.
  linkChannel = 0;
  switchSegment = 0;
  if (!sequence) return true;
  bool wordOutput = false;
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    auto* c = static_cast<StimChannel*>(Get_Tree(sequence, i));
    // A DacMode of 2 on any channel of the sequence satisfies the word-output check made after the
    // loop.
    if (c->DacMode == 2) wordOutput = true;
    const StrIn text(c->BuildInstruction);
    if (Length_Strings(text) == 0) continue;
    bool current = false;
    // VC-SWITCH= is tried first, and CC-SWITCH= only when it is absent. Both are 10 characters
    // long, so the segment number starts at found + 10.
    int32_t found = Find(text, "VC-SWITCH=", true);
    if (found < 0) {
      found = Find(text, "CC-SWITCH=", true);
      current = true;
    }
    if (found < 0) continue;
    // A second channel with a switch is rejected once an earlier one has set a non-zero segment.
    if (switchSegment != 0) {
      SetError(errorText, "Mode switch error: only one channel can have switch instruction.");
      return false;
    }
    int32_t pos = found + 10, segment = 0;
    if (!ReadInteger(text, pos, segment)) {
      SetError(errorText, "Mode switch error: cannot decode switch segment.");
      return false;
    }
    linkChannel = c->LinkChannel;
    // Current clamp is coded by the sign: CC-SWITCH=3 answers -3, VC-SWITCH=3 answers 3.
    switchSegment = current ? -segment : segment;
  }
  if (switchSegment != 0 && !wordOutput) {
    SetError(errorText,
             "Mode switch error: switch instruction requires \"Dig-out (word)\".");
    return false;
  }
  return true;
}
