/*
 * Resolves the application's own names in the formula language and gives them values. The parser
 * calls ParserExtension_ParserProcs twice per name. In lookup mode a plain operand returns its
 * value at once, while F, P, V, TB or TR return TRUE with no value to mark a function whose
 * bracket follows. In evaluation mode the bracket's value arrives as the index. Trace samples come
 * through the TraceDataProc set in the ParserExtensionArgs, and the offline procedure loads stored
 * traces into temporary blocks. The hook variables start at the least defaults defined here, and
 * ResetHooks_ParserProcs restores them.
 */
#include "tracewin/ParserProcs.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "datafile/DataFile.h"
#include "datafile/DisplayHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/SharedSamples.h"
#include "datafile/TempBuffer.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TraceProperty.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The upper bounds of the P[i] and TB[i] indices; both start at 1.
constexpr int32_t kParams = 32;
constexpr int32_t kBuffers = 4;

// Default hooks: no analysis result (NaN), and every parameter and item read refused, so P[i] and
// ICON[...] fail with "Incorrect function index" until real services are installed.
double NoResult(int32_t) { return std::nan(""); }
bool NoParam(int32_t, double&) { return false; }
bool NoItem(StrIn, double&) { return false; }

// Default trace name: the label of the trace that traceCount selects in context, or an empty name
// and FALSE when there is no context or no such trace.
bool LabelOfTrace(int32_t traceCount, SweepRecord* context, StrOut name) {
  Clear_Strings(name);
  TraceRecord* trace = nullptr;
  if (!context || !TraceCountToTrace_DisplayHooks(context, traceCount, trace) || !trace)
    return false;
  Assign_Strings(name, trace->TraceLabel);
  return true;
}

// Default held samples: the trace's own vector only when loading began at the first point
// (LoaderInt1 zero), all DataPoints are loaded and the shared-samples store holds it; otherwise
// NIL, so the offline procedure loads a copy.
float* OwnSamples(SweepRecord*, TraceRecord* trace) {
  if (trace && trace->TraceData && trace->LoaderInt1 == 0 && trace->DataPoints > 0 &&
      trace->LoadedPoints >= trace->DataPoints && Holds_SharedSamples(trace))
    return trace->TraceData;
  return nullptr;
}

void SetError(StrOut errorText, const std::string& text) {
  Assign_Strings(errorText, StrIn::C(text.c_str()));
}

// Returns FALSE so callers can end with it directly.
bool IndexError(StrOut errorText) {
  Assign_Strings(errorText, "Incorrect function index");
  return false;
}

// The argument rounded to the nearest integer, halves away from zero;
// FALSE for a value no index can have.
bool ToIndex(double argument, int32_t& index) {
  // For example, 2.5 gives 3, -2.5 gives -3 and 1.4 gives 1. The negated range test also rejects
  // NaN, because every comparison with NaN is false, so the cast only sees values that fit
  // int32_t.
  const double r = std::round(argument);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  index = static_cast<int32_t>(r);
  return true;
}

bool Equal(const char* name, const char* word) { return std::strcmp(name, word) == 0; }

// TRUE only when both strings also end together, so "Imon" does not match "Imon2".
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) !=
        std::toupper(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

bool BufferValue(int32_t i, const ParserExtensionArgs& args, double& value, StrOut errorText) {
  if (i < 1 || i > kBuffers) return IndexError(errorText);
  // A negative point index means no point is being computed, as when a formula is only checked;
  // the buffer then reads as 0 without being looked up.
  if (args.TraceIndex < 0) {
    value = 0.0;
    return true;
  }
  const TraceBufferRecord& b = Buffers_TraceBuffer[i - 1];
  const float* data = b.DataHandle ? *b.DataHandle : nullptr;
  if (!Trace_TraceBuffer(i - 1) || !data) {
    SetError(errorText, "Buffer-" + std::to_string(i) + " not found");
    return false;
  }
  // The index is 0-based, so it must be below the buffer's point count; 100 points allow indices
  // 0..99.
  if (args.TraceIndex >= b.Points) {
    SetError(errorText, "Data index of buffer-" + std::to_string(i) + " overflow");
    return false;
  }
  value = static_cast<double>(data[args.TraceIndex]);
  return true;
}

bool TraceValue(int32_t count, const ParserExtensionArgs& args, double& value,
                StrOut errorText) {
  if (count < 1 || count > ShownTraces_TraceProperty()) return IndexError(errorText);
  // Without a point or a sweep the value is 0, so a formula can be checked before any data exists;
  // the count range is still enforced above.
  if (args.TraceIndex < 0 || !args.TraceContext) {
    value = 0.0;
    return true;
  }
  TraceRecord* trace = nullptr;
  float* data = nullptr;
  // The request covers the samples up to and including the current point, and the procedure
  // returns how many it has. For example, index 99 asks for 100, and a trace yielding 80 gives the
  // overflow error below.
  int32_t n = args.TraceIndex + 1;
  const TraceDataProc_ParserProcs proc =
      args.TraceDataProc ? args.TraceDataProc : Offline_TraceCountToDataAdr_ParserProcs;
  if (!proc(count, args.TraceContext, trace, data, n, errorText)) return false;
  if (!data) {
    SetError(errorText, "Data of trace-" + std::to_string(count) + " not found");
    return false;
  }
  if (args.TraceIndex >= n) {
    SetError(errorText, "Overflow of data index of trace-" + std::to_string(count));
    return false;
  }
  value = static_cast<double>(data[args.TraceIndex]);
  return true;
}

// In lookup: TR followed by a bracket whose text begins with a letter
// names a trace of the Oscilloscope's list.
bool TraceByName(StrIn text, int32_t& position, const ParserExtensionArgs& args,
                 bool& isValue, double& value, StrOut errorText, bool& handled) {
  // Looks ahead without consuming anything. Only an opening bracket after blanks and then a letter
  // after blanks make this a name reference; otherwise handled stays FALSE, and TR(2) takes the
  // indexed path.
  handled = false;
  int32_t p = position + 1;
  while (p <= text.high && text.s[p] == ' ') ++p;
  if (p > text.high || (text.s[p] != '(' && text.s[p] != '[' && text.s[p] != '{')) return true;
  int32_t q = p + 1;
  while (q <= text.high && text.s[q] == ' ') ++q;
  if (q > text.high || !std::isalpha(static_cast<unsigned char>(text.s[q]))) return true;
  handled = true;
  char name[80];
  if (!ExtractArgumentsString_Parser(text, position, name, errorText)) return false;
  Trim_ParserProcs(name);
  // Each shown trace's listed name is compared case-insensitively, and the first match wins.
  const int32_t shown = ShownTraces_TraceProperty();
  for (int32_t count = 1; count <= shown; ++count) {
    char listed[80];
    if (TraceName_ParserProcs(count, args.TraceContext, StrOut(listed, 79)) && SameNoCase(listed, name)) {
      isValue = true;
      return TraceValue(count, args, value, errorText);
    }
  }
  // No such trace: the bracket stays consumed and TR a function without
  // argument, so that the formula then fails.
  isValue = false;
  return true;
}

}  // namespace

LastResultProc_ParserProcs LastResult_ParserProcs = NoResult;
ParamValueProc_ParserProcs ParamValue_ParserProcs = NoParam;
ItemValueProc_ParserProcs ItemValue_ParserProcs = NoItem;
TraceNameProc_ParserProcs TraceName_ParserProcs = LabelOfTrace;
HeldDataProc_ParserProcs HeldData_ParserProcs = OwnSamples;

void ResetHooks_ParserProcs() {
  LastResult_ParserProcs = NoResult;
  ParamValue_ParserProcs = NoParam;
  ItemValue_ParserProcs = NoItem;
  TraceName_ParserProcs = LabelOfTrace;
  HeldData_ParserProcs = OwnSamples;
}

// Value-initialisation zeroes every field before the offline data procedure is installed; the
// pointer returned is the address of args.
ParserExtensionArgs* InitExtensionArgs_ParserProcs(ParserExtensionArgs& args) {
  args = ParserExtensionArgs{};
  args.TraceContext = nullptr;
  args.TraceDataProc = Offline_TraceCountToDataAdr_ParserProcs;
  return &args;
}

bool ParserExtension_ParserProcs(bool lookup, StrIn name, StrIn text, int32_t& position,
                                 double argument, bool& isValue, double& value,
                                 StrOut errorText, void* arguments) {
  ParserExtensionArgs initial;
  ParserExtensionArgs* args = static_cast<ParserExtensionArgs*>(arguments);
  // With no arguments a local default record is used: trace, range and amplitude modes are off, so
  // only F, P, V, ICON and the parser's own names resolve.
  if (!args) args = InitExtensionArgs_ParserProcs(initial);
  char upper[NameLength_Parser + 1];
  Assign_Strings(upper, name);
  const char* n = upper;
  const bool trace = args->TraceMode;

  // Lookup mode decides whether the name is an operand valued now, a function whose bracket
  // follows, or neither; in the last case the parser's empty extension decides.
  if (lookup) {
    isValue = false;
    if (Equal(n, "AMPL") && args->AmplitudeMode) {
      isValue = true;
      value = args->Amplitude;
      return true;
    }
    // Range mode takes precedence over trace mode: X is then RangeX, or an error when
    // RangeXAllowed is FALSE, even if TraceMode is set too.
    if (Equal(n, "X") && (args->RangeMode || trace)) {
      if (args->RangeMode) {
        if (!args->RangeXAllowed) {
          Assign_Strings(errorText, "X not allowed in range expression");
          return false;
        }
        value = args->RangeX;
      } else {
        value = args->TraceX;
      }
      isValue = true;
      return true;
    }
    if (trace && (Equal(n, "Y") || Equal(n, "Q") || Equal(n, "DT") || Equal(n, "I"))) {
      isValue = true;
      value = Equal(n, "Y")    ? args->TraceY
              : Equal(n, "Q")  ? args->TraceQ
              : Equal(n, "DT") ? args->TraceDt
                               : static_cast<double>(args->TraceIndex);
      return true;
    }
    // Any name beginning with ICON takes its bracket text as a macro item descriptor and reads
    // that item's current value.
    if (std::strncmp(n, "ICON", 4) == 0) {
      char descriptor[79];
      if (!ExtractArgumentsString_Parser(text, position, descriptor, errorText)) return false;
      if (!ItemValue_ParserProcs(StrIn::C(descriptor), value)) return IndexError(errorText);
      isValue = true;
      return true;
    }
    // A bracketed name after TR is resolved here to a value. A numeric bracket leaves TR a
    // function for the evaluation call.
    if (trace && Equal(n, "TR")) {
      bool handled = false;
      if (!TraceByName(text, position, *args, isValue, value, errorText, handled)) return false;
      if (handled) return true;
      return true;  // a function of the bracket that follows
    }
    if (Equal(n, "F") || Equal(n, "P") || Equal(n, "V") || (trace && Equal(n, "TB")))
      return true;  // a function of the bracket that follows
    return EmptyExtensionProc_Parser(lookup, name, text, position, argument, isValue, value,
                                     errorText, arguments);
  }

  int32_t i = 0;
  // TB and TR count only in trace mode, so outside it they fall through to the empty extension
  // just as in lookup.
  const bool indexed = Equal(n, "F") || Equal(n, "P") || Equal(n, "V") ||
                       (trace && (Equal(n, "TB") || Equal(n, "TR")));
  if (!indexed)
    return EmptyExtensionProc_Parser(lookup, name, text, position, argument, isValue, value,
                                     errorText, arguments);
  if (!ToIndex(argument, i)) return IndexError(errorText);
  if (Equal(n, "F")) {
    if (i < 1 || i > Settings_Setup.OnlineResults) return IndexError(errorText);
    value = LastResult_ParserProcs(i);
    // Records which analysis function the formula read, for the caller to inspect.
    args->FunctionIndex = i;
    return true;
  }
  if (Equal(n, "P")) {
    // Indices are 1-based in the formula and 0-based for the service, so P[1] asks for parameter
    // 0.
    if (i < 1 || i > kParams || !ParamValue_ParserProcs(i - 1, value))
      return IndexError(errorText);
    return true;
  }
  if (Equal(n, "V")) {
    if (i < 1 || i > kValues_Setup) return IndexError(errorText);
    value = Settings_Setup.Value[i - 1];
    return true;
  }
  if (Equal(n, "TB")) return BufferValue(i, *args, value, errorText);
  // Only TR remains at this point.
  return TraceValue(i, *args, value, errorText);
}

bool Offline_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* context,
                                             TraceRecord*& trace, float*& data,
                                             int32_t& count, StrOut errorText) {
  trace = nullptr;
  data = nullptr;
  // Any count the caller requested is discarded; the full available count is returned, and
  // TraceValue checks its index against it.
  count = 0;
  if (!TraceCountToTrace_DisplayHooks(context, traceCount, trace) || !trace) {
    trace = nullptr;
    SetError(errorText, "Trace-" + std::to_string(traceCount) + " not found");
    return false;
  }
  // Samples already held for display are used in place, with the trace's DataPoints as the count.
  data = HeldData_ParserProcs(context, trace);
  int32_t points = trace->DataPoints;
  if (!data) {
    float* block = nullptr;
    int32_t bytes = 0;
    bool held = false;
    // Each trace count has a block of its own, so that a formula reading
    // several traces loads each once.
    if (!Get_TempBuffer(trace, traceCount, block, bytes, held) || !block) {
      SetError(errorText, "Out of memory while allocating buffer for trace-" +
                              std::to_string(traceCount));
      return false;
    }
    // held TRUE means the block already holds this trace from an earlier call, so it is not
    // reloaded.
    if (!held) {
      int32_t maxPoints = trace->DataPoints;
      if (maxPoints > State_StimBase.MaxSamplePoints) maxPoints = State_StimBase.MaxSamplePoints;
      // The load writes into the trace's vector: lend it the block for the
      // load and give the trace its own vector back afterwards.
      float* const ownData = trace->TraceData;
      void* const ownData2 = trace->TraceData2;
      const int32_t ownCapacity = trace->LoaderInt2;
      const int32_t ownLoaded = trace->LoadedPoints;
      const int32_t ownFirst = trace->LoaderInt1;
      trace->TraceData = block;
      trace->TraceData2 = nullptr;
      trace->LoaderInt2 = bytes;
      const bool ok = LoadTrace_DataFile(context, trace, nullptr, maxPoints, 0, false, false);
      // Read before LoadedPoints is restored, because the restore overwrites it.
      points = trace->LoadedPoints;
      trace->TraceData = ownData;
      trace->TraceData2 = ownData2;
      trace->LoaderInt2 = ownCapacity;
      trace->LoadedPoints = ownLoaded;
      trace->LoaderInt1 = ownFirst;
      if (!ok) {
        Get_TempBuffer(nullptr, 0, block, bytes, held);  // the block forgets the trace
        SetError(errorText, "Trace-" + std::to_string(traceCount) + " failed to load");
        return false;
      }
    }
    // The count never exceeds what the block holds as 4-byte floats; for example, 4000 bytes allow
    // at most 1000 points.
    if (points > bytes / 4) points = bytes / 4;
    data = block;
  }
  count = points;
  return true;
}

bool OnlinePulsed_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* context,
                                                  TraceRecord*& trace, float*& data,
                                                  int32_t& count, StrOut errorText) {
  trace = nullptr;
  data = nullptr;
  if (!TraceCountToTrace_DisplayHooks(context, traceCount, trace) || !trace) {
    trace = nullptr;
    count = 0;
    SetError(errorText, "Trace-" + std::to_string(traceCount) + " not found");
    return false;
  }
  data = trace->TraceData;
  // A request of 0 or more than DataPoints widens to DataPoints; a smaller request stays, so 50 of
  // 200 remains 50. Nothing is loaded: data is the record's vector as it stands.
  if (count == 0 || count > trace->DataPoints) count = trace->DataPoints;
  return true;
}

void WriteHelp_ParserProcs(StrIn title, bool traceMode, bool amplitudeMode) {
  const std::string head(title.s, static_cast<size_t>(Length_Strings(title)));
  WriteLn_Hooks();
  WriteLine_Hooks((head + " - Operations:").c_str());
  WriteLine_Hooks("   +, -, *, /, ^ (power), % (remainder)");
  WriteLine_Hooks("   & (and), nor, or, xor (bit operations)");
  WriteLine_Hooks("   >, <, = (boolean operations: true=1, false=0)");
  WriteLine_Hooks("   abs, rad, deg, round, trunc, ceil, floor");
  WriteLine_Hooks("   exp, sqrt, ln, log");
  WriteLine_Hooks("   sin, cos, tan, asin, acos, atan");
  WriteLine_Hooks("   random");
  WriteLine_Hooks("   f[i] (i = analysis function index, 1..n)");
  WriteLine_Hooks("   p[i] (i = amplifier parameter index, 1..n)");
  WriteLine_Hooks("   v[i] (i = value index, 1..n)");
  // The example descriptor follows the item naming scheme that CombinedNames_MacEnv selects.
  WriteLine_Hooks(CombinedNames_MacEnv ? "   icon[icon descriptor], e.g. 'icon[E VHold]'"
                                       : "   icon[icon descriptor], e.g. 'icon[Amplifier_VHold]'");
  if (amplitudeMode) WriteLine_Hooks("   ampl = the given amplitude");
  // AMPL, the point operands, TR and TB are listed only in the modes where
  // ParserExtension_ParserProcs accepts them.
  if (traceMode) {
    WriteLine_Hooks("   x = trace x-value, i.e. 'x-axis value = x-start + index * x-increment'");
    WriteLine_Hooks("   y = trace y-value, i.e. 'amplitude'");
    WriteLine_Hooks("   Q = integral up to the respective index,");
    WriteLine_Hooks("        i.e. SUM ( y[i] + y[i-1] ) / 2 * dx");
    WriteLine_Hooks("   dt = differential between present and preceding y-value,");
    WriteLine_Hooks("        i.e. ( y[i] - y[i-1] ) / dx");
    WriteLine_Hooks("   i = the given x-axis index");
    WriteLine_Hooks("   tr[i] = the y-value of trace with trace-count i, or given trace-ID");
    WriteLine_Hooks("   tb[i] = the y-value of i'th buffer");
  }
  WriteLine_Hooks("Constants:");
  WriteLine_Hooks("   e, pi");
  WriteLine_Hooks("Standard operation priorities and bracketing");
  WriteLine_Hooks("Example:");
  WriteLine_Hooks("   pi + 1.23*sqrt(4^2)");
  WriteLine_Hooks("Special case:");
  WriteLine_Hooks("   @ as the first character will replace the given label");
  WriteLine_Hooks("   by the formula in the equation file with that label.");
}

void Trim_ParserProcs(StrOut text) {
  int32_t len = Length_Strings(text);
  int32_t start = 0;
  while (start < len && text.s[start] == ' ') ++start;
  while (start < len && text.s[start] == '\t') ++start;
  int32_t end = len;
  while (end > start && text.s[end - 1] == ' ') --end;
  // memmove is needed because source and destination overlap. A blank-only text has end equal to
  // start and ends up empty.
  if (start > 0) std::memmove(text.s, text.s + start, static_cast<size_t>(end - start));
  text.s[end - start] = '\0';
}
