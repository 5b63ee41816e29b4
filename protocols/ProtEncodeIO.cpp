// Reading the parameter texts of the general kinds (Value, WriteValue,
// Switch, Command, Serial, SweepLabel), the display, analysis, replay,
// export and file kinds, the DA, digital-line and lock-in kinds and the
// Amplifier kind. Keywords are tested in a fixed order at the present
// position only; a field whose keyword is missing keeps its value, and a
// value out of range leaves its field as it was.
#include "core/Decode.h"
#include "core/EncodeNext.h"
#include "core/Strings.h"
#include "dialogs/MacrosTools.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// What every reader of a line needs besides its own record.
struct Reader {
  ProtocolRecord* protocol;
  ProtocolEvent* event;
  // pos refers to the caller's position, so every read and keyword match through this reader moves
  // it for the caller too.
  int32_t& pos;
  StrIn line;  // the line itself: texts and numbers
  // One pos indexes both line and cap, so the capital copy has to keep every character at the same
  // index as the line.
  StrIn cap;   // its capital copy: keywords
  int32_t lineNumber;
  // When set, ItemText passes each text it reads through ReplaceNameByID_MacrosTools; plain Text
  // never does.
  bool convert;

  // Keywords are compared with the capital copy, so they are written here in capitals; a miss is
  // what the readers below use to try the next keyword.
  bool Match(const char* keyword) { return DoesMatch_ProtEncode(pos, StrIn::C(keyword), cap); }
  void Skip() { Skip_7(pos, line); }

  bool Int(int32_t& n) {
    // The integer goes through a local so that n is written only on success; callers rely on a
    // failed read leaving their field as it was.
    int32_t v = 0;
    if (!Integer_EncodeNext(line, pos, v)) return false;
    n = v;
    return true;
  }
  // An integer from low to high; FALSE (n unchanged) for none or another.
  bool IntIn(int32_t low, int32_t high, int32_t& n) {
    int32_t v = 0;
    // Example: with low 1 and high 32, "40" is read but rejected, so the result is FALSE and n
    // keeps its value. Real below works the same way.
    if (!Int(v) || v < low || v > high) return false;
    n = v;
    return true;
  }
  bool Real(double& x) {
    double v = 0.0;
    if (!Engineering_EncodeNext(line, pos, v)) return false;
    x = v;
    return true;
  }
  // One text; when it cannot be read the text is empty and the result FALSE.
  bool Text(StrOut dst, bool toEnd) {
    char work[256];
    // The limit given to w is the smaller of dst.high and 255, so the read never goes beyond what
    // work can hold.
    StrOut w(work, dst.high < 255 ? dst.high : 255);
    work[0] = 0;
    if (!GetString_ProtEncode(protocol, event, pos, w, line, lineNumber, toEnd)) {
      Clear_Strings(dst);
      return false;
    }
    // dst is written only here, after a successful read, so a text is either copied whole from
    // work or, on failure, cleared.
    Assign_Strings(dst, work);
    return true;
  }
  // An item reference or macro text; older files name windows in full.
  bool ItemText(StrOut dst, bool toEnd) {
    if (!Text(dst, toEnd)) return false;
    if (convert) ReplaceNameByID_MacrosTools(dst, false);
    return true;
  }
  char At() {
    // Reads from line, not cap, so a caller testing for a letter sees its case; outside the line
    // the result is 0.
    const int32_t n = Length_Strings(line);
    return pos >= 0 && pos < n ? line.s[pos] : 0;
  }
};

// The operator classes shared by Value and SetDAC, in the order of the
// item, parameter, value and analysis groups; MOD only with numbers.
enum OpClass { kSet = 0, kInc = 1, kDec = 2, kMul = 3, kDiv = 4, kMod = 5, kNone = -1 };

// Value: the target, an operator and its operand, then the copy part.
void EncodeValue(Reader& r, ValueParams& p) {
  // Target; "USER-10" before "USER-1".
  if (r.Match("USER-10")) {
    // USER-n gives target n-1 and VALUE-n gives n+10: USER-10 is 9, USER-4 is 3 and VALUE-1 is 11.
    p.target = 9;
  } else {
    bool found = false;
    // For n from 2 to 9 the keyword USER-n is tested; a match sets target n-1 and ends the loop.
    for (int32_t n = 2; n <= 9 && !found; ++n) {
      char key[8] = "USER-";
      Integer_Decode(n, key, 0);
      if (r.Match(key)) {
        p.target = uint8_t(n - 1);
        found = true;
      }
    }
    if (!found) {
      int32_t n = 0;
      if (r.Match("USER-1")) {
        p.target = 0;
      } else if (r.Match("VALUE-") && r.IntIn(1, 32, n)) {
        p.target = uint8_t(n + 10);
      } else {
        // With no target keyword the line ends here, before any operator is read, so operation,
        // operand and copy part keep their values.
        return;
      }
    }
  }

  int32_t cls = kNone;
  bool numberExpected = true;
  if (r.Match("=")) {
    cls = kSet;
  } else if (r.Match("INC")) {
    cls = kInc;
  } else {
    const int32_t before = r.pos;
    // MULTIPLY is the copy-part keyword and starts with MUL. Testing it first and putting pos back
    // keeps a line without an operator, such as "USER-2 MULTIPLY TO ...", from being read as MUL.
    if (r.Match("MULTIPLY")) {  // the copy keyword of a keep
      r.pos = before;
    } else if (r.Match("MUL")) {
      cls = kMul;
    } else if (r.Match("MOD")) {
      cls = kMod;
    } else if (r.Match("KEEP")) {
      // KEEP ends the line: no operand and no copy part are read behind it.
      p.operation = 6;
      return;
    } else if (r.Match("DEC")) {
      cls = kDec;
    } else if (r.Match("DIV")) {
      cls = kDiv;
    }
  }
  // No operator at all gives the keep code and no number, but the copy part below is still read.
  if (cls == kNone) {
    p.operation = 6;
    numberExpected = false;
  } else {
    // The operation codes come in groups of five in OpClass order. Constant is cls, item text
    // 7+cls, parameter 12+cls, value 17+cls and analysis 22+cls. MOD (5) exists only as a constant
    // because 7+5 would already be the first parameter code, 12.
    p.operation = ValueOperation(cls);
  }

  if (cls != kNone) {
    // Keywords are only tested at the present position, so the spaces behind the operator have to
    // be passed first.
    SkipSpaces_ProtEncode(r.pos, r.line);
    int32_t n = 0;
    int32_t param = 0;
    if (r.Match("VALUE-")) {
      numberExpected = false;
      if (cls == kMod || !r.IntIn(1, 32, n)) {
        p.operation = 6;
        return;
      }
      p.operandIndex = uint8_t(n - 1);
      // Example: "USER-2 DIV VALUE-3" gives operandIndex 2 and operation 17+4 = 21.
      p.operation = ValueOperation(17 + cls);
      r.Skip();
    } else if (r.Match("ANALYSIS-") || r.Match("ONLINE-")) {
      numberExpected = false;
      if (cls == kMod || !r.IntIn(1, 32, n)) {
        p.operation = 6;
        return;
      }
      p.operandIndex = uint8_t(n - 1);
      p.operation = ValueOperation(22 + cls);
      r.Skip();
    } else if (IsParamName_ProtEncode(r.cap, param, r.pos)) {
      numberExpected = false;
      if (cls == kMod) {
        p.operation = 6;
        return;
      }
      p.operandIndex = uint8_t(param);
      p.operation = ValueOperation(12 + cls);
      r.Skip();
    } else if (r.Match("EQUATION:") || r.Match("FORMULA:")) {
      numberExpected = false;
      // The equation code does not depend on the operator. Codes 27 to 29 follow the analysis
      // group's 22 to 26. A text that cannot be read leaves operandText empty with the code still
      // set.
      p.operation = 27;
      r.Text(p.operandText, false);
    } else if (r.Match("INPUT")) {
      numberExpected = false;
      p.operation = 28;
      r.Skip();
      // The title is optional; without TITLE= operandText keeps its value.
      if (r.Match("TITLE=")) r.Text(p.operandText, false);
    } else if (r.Match("BATCHCOMMVALUE")) {
      numberExpected = false;
      p.operation = 29;
      r.Skip();
    } else if (r.Match("UNDEFINED")) {
      numberExpected = false;
      // The text is emptied before the MOD test, so "MOD UNDEFINED" also clears it while giving
      // the keep code.
      p.operandText[0] = 0;
      if (cls == kMod) {
        p.operation = 6;
        return;
      }
      p.operation = ValueOperation(7 + cls);
      r.Skip();
    } else if (r.At() == '"') {
      numberExpected = false;
      // A quoted operand is an item reference, and with convert set its window names are
      // rewritten. A failed read or MOD gives the keep code.
      if (!r.ItemText(p.operandText, false) || cls == kMod) {
        p.operation = 6;
        return;
      }
      p.operation = ValueOperation(7 + cls);
    }
  }

  // numberExpected is still true only when an operator was found and no operand keyword or quote
  // followed it. A missing number ends the line with the constant code already set and the operand
  // unchanged; the copy part is then not read.
  if (numberExpected) {
    double x = 0.0;
    if (!r.Real(x)) return;
    p.operand = x;
    r.Skip();
  }

  // Copy modes are COPY 1, ADD 2 and MULTIPLY 3; anything else is mode 0 and ends the line.
  if (r.Match("COPY")) {
    p.copyMode = 1;
  } else if (r.Match("ADD")) {
    p.copyMode = 2;
  } else if (r.Match("MULTIPLY")) {
    p.copyMode = 3;
  } else {
    p.copyMode = 0;
    return;
  }
  r.Skip();
  // The mode needs TO behind it; otherwise it falls back to 0.
  if (!r.Match("TO")) {
    p.copyMode = 0;
    return;
  }
  r.Skip();
  // UNDEFINED keeps the mode with an empty copy item, while an item text that cannot be read drops
  // the mode to 0.
  if (r.Match("UNDEFINED")) {
    p.copyItem[0] = 0;
  } else if (!r.ItemText(p.copyItem, true)) {
    p.copyMode = 0;
  }
}

void EncodeWriteValue(Reader& r, WriteValueParams& p) {
  // The flags are reset on each line, so only the keywords present decide them; the notebook is
  // the one flag on by default.
  p.asText = false;
  p.lineFeed = false;
  p.toBatch = false;
  p.toAudit = false;
  p.toAlert = false;
  p.toNotebook = true;
  // A matched keyword sets its field and moves on to the next item; a miss leaves pos and the
  // field alone.
  auto flag = [&](const char* keyword, auto& field, bool value) {
    if (!r.Match(keyword)) return false;
    field = value;
    r.Skip();
    return true;
  };
  flag("TEXT", p.asText, true);
  // TOBATCH sends to the batch only and TOBOTH to batch and notebook. Only without either are
  // BATCH, ALERT, NONOTE and AUDIT tested, in this order, each at most once. Example: "TEXT
  // TOBATCH LF" gives asText, toBatch and lineFeed TRUE and toNotebook FALSE.
  if (flag("TOBATCH", p.toBatch, true)) {
    p.toNotebook = false;
  } else if (flag("TOBOTH", p.toBatch, true)) {
    p.toNotebook = true;
  } else {
    flag("BATCH", p.toBatch, true);
    flag("ALERT", p.toAlert, true);
    flag("NONOTE", p.toNotebook, false);
    flag("AUDIT", p.toAudit, true);
  }
  flag("LF", p.lineFeed, true);
  // The item name is read only when the prefix text was read.
  if (r.Text(p.prefix, false)) r.ItemText(p.itemName, true);
}

void EncodeDigFilter(Reader& r, DigFilterParams& p) {
  // Pairs of filter number and value are read until one cannot be read or is out of range; the
  // pairs before it stay stored.
  for (;;) {
    bool buffer = false;
    if (r.At() == 'B') {  // a small "b" is no buffer mark
      buffer = true;
      ++r.pos;
    }
    int32_t n = 0;
    if (!r.Int(n) || n < 1) return;
    // Buffer filters follow the 32 others: "B2 1.5" stores 1.5 in entry 34, index 33. A plain
    // number up to 36 reaches the same entries.
    if (buffer) n += 32;
    if (n > 36) return;
    r.Skip();
    double value = 0.0;
    if (!r.Real(value)) return;
    // An entry is marked given only after both its number and its value were read.
    p.filterGiven[n - 1] = true;
    p.filterValue[n - 1] = float(value);
    r.Skip();
  }
}

// A byte switch: 1 after the on keyword, else 2 after the off keyword.
void OnOff(Reader& r, uint8_t& field, const char* on, const char* off) {
  // When neither keyword is present the field is left as it was, so a line cannot return it to 0.
  if (r.Match(on)) {
    field = 1;
    r.Skip();
  } else if (r.Match(off)) {
    field = 2;
    r.Skip();
  }
}

void EncodeSetOsci(Reader& r, SetOsciParams& p) {
  // WIPEANALYSIS and WIPEOSCI start with WIPE, so they are tested first; WIPE alone sets both.
  // Here these flags are only ever set, never cleared.
  if (r.Match("WIPEANALYSIS")) {
    p.wipeAnalysis = true;
    r.Skip();
  } else if (r.Match("WIPEOSCI")) {
    p.wipeOsci = true;
    r.Skip();
  } else if (r.Match("WIPE")) {
    p.wipeOsci = true;
    p.wipeAnalysis = true;
    r.Skip();
  }
  if (r.Match("TIMER")) {
    p.resetTimer = true;
    r.Skip();
  }
  OnOff(r, p.overlaySeries, "SERIESON", "SERIESOFF");
  OnOff(r, p.overlaySweeps, "SWEEPSON", "SWEEPSOFF");
  OnOff(r, p.subtractZero, "ZEROON", "ZEROOFF");
  OnOff(r, p.subtractLeak, "LEAKSUB", "LEAKNOSUB");
  OnOff(r, p.showLeak, "LEAKON", "LEAKOFF");
  OnOff(r, p.showInfo, "INFOON", "INFOOFF");
  // The byte flag is handed over as a bool and written back after the trace set is read; the Y or
  // N form is passed on as the last argument.
  bool setTraces = p.setTraces != 0;
  if (r.Match("TR(Y)=")) {
    EncodeSetTracesEvent_11(p.traceSet[0], p.traceSet[1], setTraces, r.pos, r.line, true);
  } else if (r.Match("TR(N)=")) {
    EncodeSetTracesEvent_11(p.traceSet[0], p.traceSet[1], setTraces, r.pos, r.line, false);
  }
  p.setTraces = setTraces;
}

void EncodeFile(Reader& r, FileParams& p) {
  // The older form: storing on or off and nothing else.
  if (r.Match("TRUE")) {
    p.store = 1;
    return;
  }
  if (r.Match("FALSE")) {
    p.store = 2;
    return;
  }
  auto item = [&](const char* keyword) {
    if (!r.Match(keyword)) return false;
    r.Skip();
    return true;
  };
  // store and breakStore use 1 for on and 2 for off; without either keyword they keep their
  // values.
  if (item("STORE")) {
    p.store = 1;
  } else if (item("NO_STORE")) {
    p.store = 2;
  }
  if (item("BREAKSTORE")) {
    p.breakStore = 1;
  } else if (item("NO_BREAKSTORE")) {
    p.breakStore = 2;
  }
  if (item("CLOSE")) p.close = true;
  if (item("NEWFILE")) p.newFile = true;
  if (item("STATUS")) p.status = true;
  // UPDATE ends the line, so no experiment or group keyword and no label are read behind it.
  if (item("UPDATE")) {
    p.update = true;
    return;
  }
  if (item("NEWEXPERIMENT")) {
    p.newExperiment = true;
  } else if (item("NEWGROUP")) {
    p.newGroup = true;
  }
  // The test is on the record's fields, so a flag that was already set also causes the label to be
  // read.
  if (p.newExperiment || p.newGroup) r.Text(p.groupLabel, true);
}

void EncodeAnalysis(Reader& r, AnalysisParams& p) {
  // Method name, mode and graph wiping are reset on each line; only the keywords present set them.
  p.methodName[0] = 0;
  p.methodMode = 0;
  p.wipeGraphs = 0;
  // The pool setting changes the codes. With pools OFF is 5 and ASSIGNED 4; without them OFF is 4
  // and ASSIGNED is not recognized.
  const bool pools = UseAssignedPool_ProtBase();
  int32_t mode = -1;
  if (r.Match("KEEP")) {
    mode = 0;
  } else if (r.Match("UNDEFINED")) {
    mode = 1;
  } else if (r.Match("SPECIFIED")) {
    mode = 2;
  } else if (r.Match("AUTO")) {
    mode = 3;
  } else if (pools) {
    if (r.Match("OFF")) {
      mode = 5;
    } else if (r.Match("ASSIGNED")) {
      mode = 4;
    }
  } else if (r.Match("OFF")) {
    mode = 4;
  }
  if (mode >= 0) {
    p.methodMode = uint8_t(mode);
    r.Skip();
  } else if (r.At() == '"') {
    // A quoted name sets mode 1 only when it is not empty; an unreadable or empty name leaves mode
    // 0.
    if (r.Text(p.methodName, false) && p.methodName[0] != 0) p.methodMode = 1;
  }
  if (r.Match("WIPE-")) {
    int32_t n = 0;
    // WIPE-n is stored as n+1, so WIPE-3 gives 4 and 1 stays free for WIPE ALL; a number outside 1
    // to 254 leaves 0.
    if (r.IntIn(1, 254, n)) p.wipeGraphs = uint8_t(n + 1);
    r.Skip();
  } else if (r.Match("WIPE") && r.Match("ALL")) {
    p.wipeGraphs = 1;
    r.Skip();
  }
  // As with the trace set of the display kind, the byte flag goes through a bool and is written
  // back.
  bool setGraphs = p.setGraphs != 0;
  if (r.Match("GRAPH(Y)=")) {
    EncodeSetWindPosEvent_12(p.graphsWindow1, p.graphsWindow2, setGraphs, r.pos, r.line, true);
  } else if (r.Match("GRAPH(N)=")) {
    EncodeSetWindPosEvent_12(p.graphsWindow1, p.graphsWindow2, setGraphs, r.pos, r.line, false);
  }
  p.setGraphs = setGraphs;
}

void EncodeTraceBuffer(Reader& r, TraceBufferParams& p) {
  int32_t n = 0;
  // Traces 1 to 32 are stored as 0 to 31 and source buffers 1 to 4 as 32 to 35, so SBUFFER-2 gives
  // 33. An out-of-range number leaves the source unchanged but is still stepped over.
  if (r.Match("TRACE-")) {
    if (r.IntIn(1, 32, n)) p.sourceTrace = uint8_t(n - 1);
    r.Skip();
  } else if (r.Match("SBUFFER-")) {
    if (r.IntIn(1, 4, n)) p.sourceTrace = uint8_t(n + 31);
    r.Skip();
  }
  static const struct {
    const char* op;
    const char* joint;
  } kOps[4] = {{"ADD", "TO"}, {"SUBTRACT", "FROM"}, {"ACCUMULATE", "IN"}, {"DEACCUMULATE", "FROM"}};
  // ADD, SUBTRACT, ACCUMULATE and DEACCUMULATE give 1 to 4. The joining word behind each is
  // optional, and the result of its match is not used.
  for (int32_t k = 0; k < 4; ++k) {
    if (!r.Match(kOps[k].op)) continue;
    p.bufferOperation = uint8_t(k + 1);
    r.Match(kOps[k].joint);
    r.Skip();
    break;
  }
  if (r.Match("BUFFER-")) {
    // Target buffers are stored one lower, unlike the source buffers above.
    if (r.IntIn(1, 4, n)) p.targetBuffer = uint8_t(n - 1);
    r.Skip();
  }
  if (r.Match("CLEAR")) {
    p.clearBuffer = true;
    r.Skip();
  }
  // The factor is reset to 1 on every line; the offset keeps its value unless a second number
  // follows the factor.
  p.scaleFactor = 1.0;
  bool scale = true;
  if (r.Match("SCALE(B)=")) {
    p.scaleBuffer = true;
  } else if (r.Match("SCALE(T)=") || r.Match("SCALE=")) {
    p.scaleBuffer = false;
  } else {
    scale = false;
  }
  if (scale) {
    // scaling becomes 1 as soon as a scale keyword is found, even when no factor can be read.
    p.scaling = 1;
    double x = 0.0;
    if (r.Real(x)) {
      p.scaleFactor = x;
      r.Skip();
      if (r.Real(x)) {
        p.scaleOffset = x;
        r.Skip();
      }
    }
  }
  if (r.Match("REPLACE-")) {
    // The replaced trace is stored as written, 1 to 32, not one lower like the source trace.
    if (r.IntIn(1, 32, n)) p.replaceTrace = uint8_t(n);
    r.Skip();
  }
  if (r.Match("OSCI")) {
    p.showInOsci = true;
    r.Skip();
  }
  if (r.Match("ANALYSIS") || r.Match("ONLINE")) {
    p.plotAnalysis = true;
    r.Skip();
  }
  if (r.Match("EQUATION=")) {
    // An equation sets scaling 2, replacing the 1 of a scale part on the same line; UNDEFINED
    // empties the equation.
    p.scaling = 2;
    if (r.Match("UNDEFINED")) {
      p.equation[0] = 0;
      r.Skip();
    } else {
      r.Text(p.equation, true);
    }
  }
}

void EncodeReplay(Reader& r, ReplayParams& p) {
  const bool replay = r.Match("REPLAY");
  // SELECT without REPLAY starts at 0, anything else at 3. NEXT then adds 2, LAST nothing, and
  // PRESENT or no word 1. Examples: "SELECT NEXT" is 2, "REPLAY LAST" is 3 and "REPLAY" alone is
  // 4.
  int32_t which = !replay && r.Match("SELECT") ? 0 : 3;
  if (r.Match("NEXT")) {
    which += 2;
  } else if (!r.Match("LAST")) {
    r.Match("PRESENT");
    which += 1;
  }
  p.replayWhich = uint8_t(which);
  static const char* const kLevels[5] = {"ROOT", "GROUP", "SERIES", "SWEEP", "TRACE"};
  // ROOT to TRACE give levels 1 to 5; without a level word the level keeps its value.
  for (int32_t k = 0; k < 5; ++k) {
    if (r.Match(kLevels[k])) {
      p.replayLevel = uint8_t(k + 1);
      break;
    }
  }
  r.Skip();
  // Unlike the other flag helpers, this one writes FALSE on a miss, so absent keywords clear their
  // fields.
  auto flag = [&](const char* keyword, auto& field) {
    field = r.Match(keyword);
    if (field) r.Skip();
  };
  flag("MARKED", p.marked);
  flag("WIPEOSCI", p.wipeOsci);
  flag("WIPEANALYSIS", p.wipeAnalysis);
}

// SetDAC: the channel, an operator and its operand, ", scaled".
void EncodeSetDac(Reader& r, SetDacParams& p) {
  int32_t n = 0;
  // The channel is stored as written, with no range test; without DA- it keeps its value.
  if (r.Match("DA-") && r.Int(n)) p.dacChannel = uint8_t(n);
  int32_t cls = kNone;
  const int32_t before = r.pos;
  if (r.Match("=")) {
    cls = kSet;
  } else if (r.Match("INC")) {
    cls = kInc;
  } else if (r.Match("MULTIPLY")) {
    // Putting pos back leaves MULTIPLY unread, which gives the keep code 4.
    r.pos = before;  // a word, not an operator
  } else if (r.Match("MUL")) {
    cls = kMul;
  } else if (r.Match("MOD")) {
    cls = kMod;
  } else if (r.Match("KEEP")) {
    cls = kNone;
  } else if (r.Match("DEC")) {
    cls = kDec;
  } else if (r.Match("DIV")) {
    cls = kDiv;
  }
  // Spaces are passed even after KEEP, since the keyword match itself does not step to the next
  // item.
  SkipSpaces_ProtEncode(r.pos, r.line);
  // SetDAC codes are keep 4, item text 5+cls, parameter 10+cls, value 15+cls, analysis 20+cls,
  // then 25 to 27. A group has five codes, which is why MOD is refused in each.
  if (cls == kNone) {
    p.operation = 4;
  } else {
    // The five operators of the groups; MOD has a constant only.
    const bool grouped = cls != kMod;
    int32_t param = 0;
    if (r.Match("VALUE-")) {
      if (grouped && r.IntIn(1, 32, n)) {
        p.operandIndex = uint8_t(n - 1);
        p.operation = SetDacOperation(15 + cls);
      } else {
        p.operation = 4;
      }
      // The number is stepped over even when it is refused.
      r.Skip();
    } else if (r.Match("ANALYSIS-") || r.Match("ONLINE-")) {
      if (grouped && r.IntIn(1, 32, n)) {
        p.operandIndex = uint8_t(n - 1);
        p.operation = SetDacOperation(20 + cls);
      } else {
        p.operation = 4;
      }
      r.Skip();
    } else if (IsParamName_ProtEncode(r.cap, param, r.pos)) {
      p.operandIndex = uint8_t(param);
      p.operation = grouped ? SetDacOperation(10 + cls) : 4;
      r.Skip();
    } else if (r.Match("EQUATION:") || r.Match("FORMULA:")) {
      p.operation = 25;
      r.Skip();
      r.Text(p.operandText, false);
    } else if (r.Match("INPUT")) {
      p.operation = 26;
      r.Skip();
      if (r.Match("TITLE=")) r.Text(p.operandText, false);
    } else if (r.Match("BATCHCOMMVALUE")) {
      p.operation = 27;
      r.Skip();
    } else if (r.Match("UNDEFINED")) {
      p.operandText[0] = 0;
      p.operation = grouped ? SetDacOperation(5 + cls) : 4;
      r.Skip();
    } else if (r.At() == '"') {
      const bool read = r.ItemText(p.operandText, false);
      p.operation = read && grouped ? SetDacOperation(5 + cls) : 4;
    } else {
      // A constant: set, increase, multiply or modulo. There is no constant
      // form of decrease and divide; such a line keeps the output.
      static const int32_t kConstant[6] = {0, 1, 4, 2, 4, 3};
      // Example: "MOD 3" gives code 3 and operand 3; "DIV 2" gives the keep code 4 but still reads
      // 2 into the operand.
      p.operation = SetDacOperation(kConstant[cls]);
      double x = 0.0;
      if (r.Real(x)) {
        p.operand = x;
        r.Skip();
      }
    }
  }
  // SCALED is read on every line, so its absence clears the flag.
  p.scaled = r.Match("SCALED");
}

void EncodeLockIn(Reader& r, LockInEventParams& p) {
  // given follows the read, and the range is written only when a number was read; pos moves on
  // either way.
  auto range = [&](const char* keyword, double& value, auto& given) {
    if (!r.Match(keyword)) return;
    double x = 0.0;
    given = r.Real(x);
    if (given) value = x;
    r.Skip();
  };
  // The three ranges go through local doubles and are written back after all three were read.
  double cm = p.cmRange, gm = p.gmRange, gs = p.gsRange;
  range("CM-RANGE=", cm, p.setCmRange);
  range("GM-RANGE=", gm, p.setGmRange);
  range("GS-RANGE=", gs, p.setGsRange);
  p.cmRange = cm;
  p.gmRange = gm;
  p.gsRange = gs;
  // The write mode is 0 when neither keyword is present, so it is reset on each line.
  if (r.Match("WRITEON")) {
    p.writeMode = 1;
  } else if (r.Match("WRITEOFF")) {
    p.writeMode = 2;
  } else {
    p.writeMode = 0;
  }
}

void EncodeAmplifier(Reader& r, AmplifierParams& p) {
  auto taken = [&](const char* keyword) {
    if (!r.Match(keyword)) return false;
    r.Skip();
    return true;
  };
  // setHolding follows the read; the holding value is written only when a number was read.
  auto holding = [&]() {
    double x = 0.0;
    p.setHolding = r.Real(x);
    if (p.setHolding) p.holding = x;
    r.Skip();
  };
  // The amplifier selection is stored only with a dual-channel amplifier; otherwise its keywords
  // are read and dropped.
  const bool second = State_StimBase.DualChannelAmplifier;
  if (taken("TUNE")) p.tune = true;
  if (ProgramKind_StimBase == 2) {
    // AMPL-1 or DISK selects index 0, and AMPL-2 or RING selects index 1.
    if (taken("AMPL-1") || taken("DISK")) {
      if (second) {
        p.amplSelect = 1;
        p.amplIndex = 0;
      }
    } else if (taken("AMPL-2") || taken("RING")) {
      if (second) {
        p.amplSelect = 1;
        p.amplIndex = 1;
      }
    }
    // The mode is the index of the first matching word, STANDBY 0 to GALVANOSTATIC 3; in this
    // branch setMode is only set, never cleared.
    static const char* const kModes[4] = {"STANDBY", "OCP", "POTENTIOSTATIC", "GALVANOSTATIC"};
    for (int32_t k = 0; k < 4; ++k) {
      if (taken(kModes[k])) {
        p.setMode = true;
        p.mode = uint8_t(k);
        break;
      }
    }
    if (taken("SETOCP")) p.setOCP = true;
    // Both spellings set the same holding value.
    if (r.Match("I-INIT=") || r.Match("E-INIT=")) holding();
    if (taken("AUTORANGE")) p.autoRange = true;
  } else {
    const int32_t probes = Settings_Setup.Probes;
    int32_t n = 0;
    if (r.Match("FORALL")) {
      // FORALL selects all amplifiers only when probes are set up; the keyword is stepped over
      // either way.
      if (probes > 0) p.amplSelect = 2;
      r.Skip();
    } else if (r.Match("AMPL-")) {
      // The amplifier number has to lie between 1 and the count of amplifier boards.
      if (r.Int(n) && second && n >= 1 && n <= Settings_Setup.AmplBoards) {
        p.amplSelect = 1;
        p.amplIndex = uint8_t(n - 1);
      }
      r.Skip();
    }
    if (taken("C-FAST")) p.autoRange = true;
    // C-SLOW/LEAK starts with C-SLOW, so it is tested first.
    if (taken("C-SLOW/LEAK")) {
      p.cSlow = true;
      p.cSlowLeak = true;
    } else if (taken("C-SLOW")) {
      p.cSlow = true;
      p.cSlowLeak = false;
    }
    if (r.Match("VH=") || r.Match("IH=")) holding();
    // In this branch setMode is cleared on each line and set only by a mode word. V-CLAMP and
    // C-CLAMP share codes 1 and 0 with ONCELL and INOUT.
    p.setMode = false;
    static const struct {
      const char* key;
      uint8_t mode;
    } kModes[7] = {{"WHOLECELL", 3}, {"INOUT", 0},   {"ONCELL", 1}, {"OUTOUT", 2},
                   {"CCLAMP", 4},    {"V-CLAMP", 1}, {"C-CLAMP", 0}};
    for (const auto& m : kModes) {
      if (taken(m.key)) {
        p.mode = m.mode;
        p.setMode = true;
        break;
      }
    }
    // PROBE-n gives selection 1, POSITION-n selection 2 and NEXTPOSITION 3; n has to lie between 1
    // and the probe count.
    if (r.Match("PROBE-")) {
      if (r.Int(n) && n >= 1 && n <= probes) {
        p.probeSelect = 1;
        p.probeIndex = uint8_t(n - 1);
      }
      r.Skip();
    } else if (r.Match("POSITION-")) {
      if (r.Int(n) && n >= 1 && n <= probes) {
        p.probeSelect = 2;
        p.probeIndex = uint8_t(n - 1);
      }
      r.Skip();
    } else if (taken("NEXTPOSITION")) {
      p.probeSelect = 3;
      p.probeIndex = 0;
    }
    // With one probe or none the selection is cleared after reading, so these keywords are
    // consumed without effect.
    if (probes <= 1) {
      p.probeSelect = 0;
      p.probeIndex = 0;
    }
  }
  // This is read in both branches; without either word autoFilter keeps its value.
  if (r.Match("AUTOFILTER=ON")) {
    p.autoFilter = 1;
  } else if (r.Match("AUTOFILTER=OFF")) {
    p.autoFilter = 2;
  }
}

// Acquire: the items are tested in their written order, each once.
void EncodeAcquire(Reader& r, AcquireParams& p) {
  // Both I/O update fields are reset on each line.
  p.ioUpdateGiven = false;
  p.ioUpdate = false;
  // Program kinds above 1 spell this item IOUPDATE and the others RMEMB; both fill the same two
  // fields.
  const bool potentiostat = ProgramKind_StimBase > 1;
  if (r.Match(potentiostat ? "IOUPDATE=OFF" : "RMEMB=OFF")) {
    p.ioUpdateGiven = true;
    p.ioUpdate = false;
    r.Skip();
  } else if (r.Match(potentiostat ? "IOUPDATE=ON" : "RMEMB=ON")) {
    p.ioUpdateGiven = true;
    p.ioUpdate = true;
    r.Skip();
  }
  // Unlike OnOff, a missing keyword clears both the given flag and the value.
  auto onOff = [&](const char* off, const char* on, auto& given, auto& value) {
    if (r.Match(off)) {
      given = true;
      value = false;
      r.Skip();
    } else if (r.Match(on)) {
      given = true;
      value = true;
      r.Skip();
    } else {
      given = false;
      value = false;
    }
  };
  onOff("WRITE=OFF", "WRITE=ON", p.writeGiven, p.write);
  onOff("WIPE=OFF", "WIPE=ON", p.wipeGiven, p.wipe);
  if (r.Match("MINWAIT=")) {
    // minWaitGiven follows the read; minWait itself is written only when a number was read.
    p.minWaitGiven = r.Real(p.minWait);
    r.Skip();
  }
}

void EncodeSeries(Reader& r, SeriesParams& p) {
  if (r.Match("AVG=")) {
    // avgGiven is set even when no count can be read. A comma right behind the count is passed so
    // that the next keyword starts at pos.
    p.avgGiven = true;
    r.Int(p.avgCount);
    if (r.At() == ',') ++r.pos;
  }
  if (r.Match("ADJUST")) p.adjust = true;
  // Each text gets the size of its array minus one as its limit.
  r.Text(StrOut(p.sequence, sizeof p.sequence - 1), false);
  if (r.Match("BREAKKEYS=")) {
    if (r.Text(StrOut(p.breakKeyText, sizeof p.breakKeyText - 1), false)) {
      // Keys are derived only from a break-key text that was read.
      BreakKeyNameToKeys_ProtProcs(StrOut(p.breakKeyText, sizeof p.breakKeyText - 1), p.breakKeys);
    }
  }
  // The comment is read only behind a label that was read, and it takes the rest of the line.
  if (r.Text(StrOut(p.seriesLabel, sizeof p.seriesLabel - 1), false)) {
    r.Text(StrOut(p.comment, sizeof p.comment - 1), true);
  }
}

// SetPgf; FALSE refuses the line. Lines without "PGFPARAM-" are the older
// form of parameter/value pairs.
bool EncodeSetPgf(Reader& r, SetPgfParams& p) {
  if (r.Match("PGFPARAM-")) {
    int32_t n = 0;
    // An index outside 1 to 10 refuses the line.
    if (!r.IntIn(1, 10, n)) return false;
    p.paramIndex = uint8_t(n - 1);
    SkipSpaces_ProtEncode(r.pos, r.line);
    static const char* const kOps[5] = {"=", "INC", "DEC", "MUL", "DIV"};
    int32_t op = -1;
    // The operators are coded 0 to 4 in table order, and 5 is added for a VALUE-v operand.
    // Example: "PGFPARAM-2 MUL VALUE-4" gives paramIndex 1, operation 8 and valueIndex 3.
    for (int32_t k = 0; k < 5 && op < 0; ++k) {
      if (r.Match(kOps[k])) op = k;
    }
    if (op < 0) return false;
    SkipSpaces_ProtEncode(r.pos, r.line);
    if (r.Match("VALUE-")) {
      int32_t v = 0;
      if (!r.IntIn(1, 32, v)) return false;
      p.operation = uint8_t(op + 5);
      p.valueIndex = uint8_t(v - 1);
      return true;
    }
    p.operation = uint8_t(op);
    // With a constant operand, the line is taken only when the number can be read.
    return r.Real(p.value);
  }
  // The older form: the first complete pair is the event's setting; the
  // pairs behind it are not kept (one event holds one parameter).
  int32_t n = 0;
  double value = 0.0;
  // Example: "3, 1.5" gives paramIndex 2 and value 1.5 with operation 0.
  if (!r.IntIn(1, 10, n)) return false;
  r.Skip();
  if (!r.Real(value)) return false;
  r.Skip();
  p.paramIndex = uint8_t(n - 1);
  p.value = value;
  p.operation = 0;
  p.valueIndex = 0;
  return true;
}

}  // namespace

bool EncodeIOParams_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos,
                               StrIn line, StrIn capitalLine, int32_t lineNumber, bool convert) {
  // The reader shares pos with the caller, so after the call pos stands behind what was read.
  Reader r{protocol, event, pos, line, capitalLine, lineNumber, convert};
  switch (event->kind) {
    case Value_EventKind:
      EncodeValue(r, Params_ProtBase<ValueParams>(event));
      break;
    case WriteValue_EventKind:
      EncodeWriteValue(r, Params_ProtBase<WriteValueParams>(event));
      break;
    case Command_EventKind:
    case Serial_EventKind: {
      // Both texts lie at the start of the area; only macro texts of older
      // files are rewritten.
      StrOut text(Params_ProtBase<CommandParams>(event).commandText);
      if (r.Match("UNDEFINED")) {
        Clear_Strings(text);
      } else if (event->kind == Command_EventKind) {
        r.ItemText(text, true);
      } else {
        r.Text(text, true);
      }
      break;
    }
    case SweepLabel_EventKind: {
      SweepLabelParams& p = Params_ProtBase<SweepLabelParams>(event);
      if (r.Match("UNDEFINED")) {
        p.label[0] = 0;
      } else {
        if (r.Match("SELECTED")) p.selected = true;
        r.Text(p.label, true);
      }
      break;
    }
    case Switch_EventKind: {
      // The name is read from the capital copy and compared without regard
      // to case; a name that no target has gives the first target.
      char name[64] = "";
      // The switch name bypasses the reader and is read from the capital copy into 64 characters;
      // an unreadable name is used as empty.
      if (!GetString_ProtEncode(protocol, event, pos, name, capitalLine, lineNumber, false)) name[0] = 0;
      Params_ProtBase<SwitchParams>(event).window = uint8_t(SwitchTarget_ProtBase(StrIn(name)));
      break;
    }
    case DigFilter_EventKind:
      EncodeDigFilter(r, Params_ProtBase<DigFilterParams>(event));
      break;
    case SetOsci_EventKind:
      EncodeSetOsci(r, Params_ProtBase<SetOsciParams>(event));
      break;
    case File_EventKind:
      EncodeFile(r, Params_ProtBase<FileParams>(event));
      break;
    case Analysis_EventKind:
      EncodeAnalysis(r, Params_ProtBase<AnalysisParams>(event));
      break;
    case TraceBuffer_EventKind:
      EncodeTraceBuffer(r, Params_ProtBase<TraceBufferParams>(event));
      break;
    case Replay_EventKind:
      EncodeReplay(r, Params_ProtBase<ReplayParams>(event));
      break;
    case Launch_EventKind: {
      LaunchParams& p = Params_ProtBase<LaunchParams>(event);
      // UNDEFINED clears both texts; the document is read only behind an application text that was
      // read.
      if (r.Match("UNDEFINED")) {
        p.application[0] = 0;
        p.document[0] = 0;
      } else if (r.Text(p.application, false)) {
        r.Text(p.document, false);
      }
      break;
    }
    case Export_EventKind: {
      ExportParams& p = Params_ProtBase<ExportParams>(event);
      // The target is read only behind a file text. OVERWRITE is only ever set here, never
      // cleared.
      if (r.Text(p.exportFile, false)) r.Text(p.exportTarget, false);
      if (r.Match("FULL")) {
        p.full = true;
        r.Skip();
      }
      if (r.Match("OVERWRITE")) p.overwrite = true;
      break;
    }
    case SetDAC_EventKind:
      EncodeSetDac(r, Params_ProtBase<SetDacParams>(event));
      break;
    case SetOneDig_EventKind: {
      DigitalParams& p = Params_ProtBase<DigitalParams>(event);
      int32_t n = 0;
      // The line number must lie in 0 to 255; HIGH decides the level only when the line number was
      // read.
      if (r.Match("DIG-") && r.IntIn(0, 255, n)) {
        p.digLine = uint8_t(n);
        p.high = r.Match("HIGH");
      }
      break;
    }
    case SetAllDig_EventKind: {
      uint16_t set = 0;
      // set starts empty and is stored whatever the read gives.
      Set16_EncodeNext(line, pos, set);
      Params_ProtBase<DigitalParams>(event).digPattern = set;
      break;
    }
    case LockIn_EventKind:
      EncodeLockIn(r, Params_ProtBase<LockInEventParams>(event));
      break;
    case Amplifier_EventKind:
      EncodeAmplifier(r, Params_ProtBase<AmplifierParams>(event));
      break;
    case Acquire_EventKind:
      EncodeAcquire(r, Params_ProtBase<AcquireParams>(event));
      break;
    case Series_EventKind:
    case Sweep_EventKind:
      EncodeSeries(r, Params_ProtBase<SeriesParams>(event));
      break;
    case SetPgf_EventKind:
      // SetPgf is the one kind whose line can be refused; the others return TRUE once handled.
      return EncodeSetPgf(r, Params_ProtBase<SetPgfParams>(event));
    case TestPulse_EventKind:
      // TestPulse has no parameter text; the line is accepted as it is.
      break;
    default:
      // Kinds not read here give FALSE.
      return false;
  }
  return true;
}
