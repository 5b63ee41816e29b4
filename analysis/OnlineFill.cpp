/*
 * Maps each analysis-function kind number to a fixed row holding its menu name, short label, unit,
 * dialog group and evaluation route, and derives a function's Label and Unit from that row. The
 * labels and units are copied at compile time into buffers sized like OnlineFunction's arrays, so
 * FunctionName_OnlineFill only copies bytes. It then overlays, in order, an equation label, an
 * operator label and a user-given name. Every row lookup treats kind numbers above 115 as the
 * empty kind 69. InitModule_OnlineFill hands the naming routine to the records module, and
 * GetFunction_OnlineFill fetches a function by its 1-based position in the active method tree.
 */
#include "analysis/OnlineFill.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/Strings.h"
#include "core/Tree.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"

namespace {

using G = KindGroup;
using R = KindRoute;

// The ohm and degree signs are single bytes of the program's character set.
#define OHM "\xBD"
#define DEG "\xA1"

// Indexed directly by kind number, so a row's position is the kind stored in each function and
// rows must never be inserted or removed. The columns are menu name, short label, unit, group and
// route. A nullptr unit leaves the function's Unit untouched, and rows with a nullptr menu name
// take that name from the user-parameter settings.
constexpr OnlineKindInfo kKinds[kLastKind_OnlineFill + 1] = {
    /*   0 */ {"Sweep Count", "SweepC", nullptr, G::Timing, R::Timing},
    /*   1 */ {"Time", "Time", "s", G::Timing, R::Timing},
    /*   2 */ {"Timer Time", "Timer", "s", G::Timing, R::Timing},
    /*   3 */ {"RealTime", "R_time", "s", G::Timing, R::Timing},
    /*   4 */ {"Amplitude", "Ampl", "V", G::StimProperties, R::Stimulus},
    /*   5 */ {"Duration", "dt", "s", G::StimProperties, R::Stimulus},
    /*   6 */ {"ScanRate", "Rate", "V/s", G::StimProperties, R::Stimulus},
    /*   7 */ {"Extremum", "Extr", nullptr, G::Measurements, R::Measurement},
    /*   8 */ {"Maximum", "Max", nullptr, G::Measurements, R::Measurement},
    /*   9 */ {"Minimum", "Min", nullptr, G::Measurements, R::Measurement},
    /*  10 */ {"Mean", "Mean", nullptr, G::Measurements, R::Measurement},
    /*  11 */ {"Integral", "Int", nullptr, G::Measurements, R::Measurement},
    /*  12 */ {"Variance", "Var", nullptr, G::Measurements, R::Measurement},
    /*  13 */ {"Slope", "Slope", nullptr, G::Measurements, R::Measurement},
    /*  14 */ {"Peak_t", "Extr_t", nullptr, G::Measurements, R::Measurement},
    /*  15 */ {"AnodicQ", "Anod_Q", "C", G::Measurements, R::Measurement},
    /*  16 */ {"CathodicQ", "Cath_Q", "C", G::Measurements, R::Measurement},
    /*  17 */ {"spare", "spare", "F", G::TraceParam, R::TraceValue},
    /*  18 */ {"spare", "spare", OHM, G::TraceParam, R::TraceValue},
    /*  19 */ {nullptr, "Param1", nullptr, G::SweepParam, R::SweepValue},
    /*  20 */ {nullptr, "Param2", nullptr, G::SweepParam, R::SweepValue},
    /*  21 */ {"LockIn_CM", "LI_CM", "F", G::LockIn, R::TraceValue},
    /*  22 */ {"LockIn_GM", "LI_GM", "S", G::LockIn, R::TraceValue},
    /*  23 */ {"LockIn_GS", "LI_GS", "S", G::LockIn, R::TraceValue},
    /*  24 */ {"Series Time", "SerTime", "s", G::Timing, R::Timing},
    /*  25 */ {"Stimulus", "Stimulus", nullptr, G::Trace, R::NoValue},
    /*  26 */ {"SegTime.Abs", "t_abs", "s", G::StimProperties, R::Stimulus},
    /*  27 */ {"Math-Equation", "Math-Eq", nullptr, G::Math, R::Equation},
    /*  28 */ {"Constant", "Constant", nullptr, G::Math, R::Constant},
    /*  29 */ {"a + b", "a+b", nullptr, G::Math, R::Operator},
    /*  30 */ {"a - b", "a-b", nullptr, G::Math, R::Operator},
    /*  31 */ {"a * b", "a*b", nullptr, G::Math, R::Operator},
    /*  32 */ {"a / b", "a/b", nullptr, G::Math, R::Operator},
    /*  33 */ {"abs", "abs(a)", nullptr, G::Math, R::Operator},
    /*  34 */ {"log", "log(a)", nullptr, G::Math, R::Operator},
    /*  35 */ {"sqr", "sqr(a)", nullptr, G::Math, R::Operator},
    /*  36 */ {"1/a", "1/a", nullptr, G::Math, R::Operator},
    /*  37 */ {"1/log", "1/log(a)", nullptr, G::Math, R::Operator},
    /*  38 */ {"1/sqr", "1/sqr(a)", nullptr, G::Math, R::Operator},
    /*  39 */ {"Trace", "Trace", nullptr, G::Trace, R::NoValue},
    /*  40 */ {"Q", "Q", nullptr, G::Trace, R::NoValue},
    /*  41 */ {"1 / trace", "1/Trace", nullptr, G::Trace, R::NoValue},
    /*  42 */ {"1 / Q", "1/Q", nullptr, G::Trace, R::NoValue},
    /*  43 */ {"ln (trace)", "ln(Trace)", nullptr, G::Trace, R::NoValue},
    /*  44 */ {"ln (Q)", "ln(Q)", nullptr, G::Trace, R::NoValue},
    /*  45 */ {"log (trace)", "log(Trace)", nullptr, G::Trace, R::NoValue},
    /*  46 */ {"log (Q)", "log(Q)", nullptr, G::Trace, R::NoValue},
    /*  47 */ {"Trace X-axis", "TraceX", "s", G::Trace, R::NoValue},
    /*  48 */ {"Freq", "Freq", nullptr, G::Spectra, R::NoValue},
    /*  49 */ {"Dens", "Dens", nullptr, G::Spectra, R::NoValue},
    /*  50 */ {"Histo Ampl", "HistoAmpl", nullptr, G::Histogram, R::NoValue},
    /*  51 */ {"Histo Bins", "HistoBins", nullptr, G::Histogram, R::NoValue},
    /*  52 */ {"Analysis Index", "Online_i", nullptr, G::Timing, R::Timing},
    /*  53 */ {"Extr. Amplitude", "Extr_x", "V", G::Measurements, R::Measurement},
    /*  54 */ {"SegTime.Rel", "t_seg", "s", G::StimProperties, R::Stimulus},
    /*  55 */ {"OCP", "OCP", "V", G::TraceParam, R::TraceValue},
    /*  56 */ {"Electrode Area", "Elect.Area", "cm2", G::TraceParam, R::TraceValue},
    /*  57 */ {"spare", "spare", OHM, G::TraceParam, R::TraceValue},
    /*  58 */ {"spare", "spare", "S", G::TraceParam, R::TraceValue},
    /*  59 */ {"spare", "spare", "S", G::TraceParam, R::TraceValue},
    /*  60 */ {"Temperature", "Temp", "C", G::SweepParam, R::SweepValue},
    /*  61 */ {"Pip.Pressure", "Pip.Pres", "cm2", G::SweepParam, R::SweepValue},
    /*  62 */ {"Int.Solution", "Int-Sol", nullptr, G::TraceParam, R::TraceValue},
    /*  63 */ {"Solution", "Solution", nullptr, G::TraceParam, R::TraceValue},
    /*  64 */ {"Digital-in", "Dig-in", nullptr, G::SweepParam, R::SweepValue},
    /*  65 */ {"a in b", "a_in_b", nullptr, G::Math, R::Operator},
    /*  66 */ {"Zero Crossing", "Zero_Crossing", nullptr, G::Measurements, R::Measurement},
    /*  67 */ {"LockIn_Ph", "LI_Ph", DEG, G::LockIn, R::TraceValue},
    /*  68 */ {"LockIn_Hz", "LI_Hz", "Hz", G::LockIn, R::LockIn},
    /*  69 */ {"", "", nullptr, G::None, R::NoValue},
    /*  70 */ {"dt", "dt", nullptr, G::Trace, R::NoValue},
    /*  71 */ {"Int.Sol.Value", "IntSolVal", "M", G::TraceParam, R::TraceValue},
    /*  72 */ {"Solution Value", "SolVal", "M", G::TraceParam, R::TraceValue},
    /*  73 */ {"atan", "atan(a)", nullptr, G::Math, R::Operator},
    /*  74 */ {"1/atan", "1/atan(a)", nullptr, G::Math, R::Operator},
    /*  75 */ {"Min_t", "Min_t", nullptr, G::Measurements, R::Measurement},
    /*  76 */ {"Max_t", "Max_t", nullptr, G::Measurements, R::Measurement},
    /*  77 */ {"Thresh_t", "Thresh_t", nullptr, G::Measurements, R::Measurement},
    /*  78 */ {"Trace-Equation", "Trace-Eq", nullptr, G::Trace, R::NoValue},
    /*  79 */ {"Thresh_y", "Thresh_y", nullptr, G::Measurements, R::Measurement},
    /*  80 */ {"X-position", "X-pos", "m", G::Tipmira, R::TraceValue},
    /*  81 */ {"Y-position", "Y-pos", "m", G::Tipmira, R::TraceValue},
    /*  82 */ {"Z-position", "Z-pos", "m", G::Tipmira, R::TraceValue},
    /*  83 */ {"T-count", "T-count", nullptr, G::TraceParam, R::TraceValue},
    /*  84 */ {"AP baseline", "baseline", nullptr, G::APAnalysis, R::Measurement},
    /*  85 */ {"AP Amplitude", "AP_ampl", nullptr, G::APAnalysis, R::Measurement},
    /*  86 */ {"AP Time to Max", "time_to_max", nullptr, G::APAnalysis, R::Measurement},
    /*  87 */ {"AP Repol Ampl", "repol_ampl", nullptr, G::APAnalysis, R::Measurement},
    /*  88 */ {"AP Time to Min", "time_to_min", nullptr, G::APAnalysis, R::Measurement},
    /*  89 */ {"AP Rise Time", "rise_time", nullptr, G::APAnalysis, R::Measurement},
    /*  90 */ {"AP Up Slope", "up_slope", nullptr, G::APAnalysis, R::Measurement},
    /*  91 */ {"AP Rise T Delay", "rt_delay", nullptr, G::APAnalysis, R::Measurement},
    /*  92 */ {"AP Decay Time", "decay_time", nullptr, G::APAnalysis, R::Measurement},
    /*  93 */ {"AP Down Slope", "down_slope", nullptr, G::APAnalysis, R::Measurement},
    /*  94 */ {"AP Decay T Delay", "dt_delay", nullptr, G::APAnalysis, R::Measurement},
    /*  95 */ {"AP Decay Tau", "decay_tau", nullptr, G::APAnalysis, R::Measurement},
    /*  96 */ {"Matrix-X", "Matrix-X", nullptr, G::Tipmira, R::Scan},
    /*  97 */ {"Matrix-Y", "Matrix-Y", nullptr, G::Tipmira, R::Scan},
    /*  98 */ {"Y(x)", "Y(x)", nullptr, G::Measurements, R::Measurement},
    /*  99 */ {"Thresh_c", "Thresh_c", nullptr, G::Measurements, R::Measurement},
    /* 100 */ {"3D_X", "3D_X", nullptr, G::Tipmira, R::Scan},
    /* 101 */ {"3D_Y", "3D_Y", nullptr, G::Tipmira, R::Scan},
    /* 102 */ {"Intercept", "Intercept", nullptr, G::Measurements, R::Measurement},
    /* 103 */ {"Min. Amplitude", "Min_x", "V", G::Measurements, R::Measurement},
    /* 104 */ {"Max. Amplitude", "Max_x", "V", G::Measurements, R::Measurement},
    /* 105 */ {"Tau", "Tau", nullptr, G::Measurements, R::Measurement},
    /* 106 */ {"Zero Offset", "ZeroOffset", nullptr, G::TraceParam, R::TraceValue},
    /* 107 */ {"LockIn_Ampl", "LI_Ampl", "V", G::LockIn, R::LockIn},
    /* 108 */ {nullptr, "Param3", nullptr, G::SweepParam, R::SweepValue},
    /* 109 */ {nullptr, "Param4", nullptr, G::SweepParam, R::SweepValue},
    /* 110 */ {nullptr, "Param5", nullptr, G::SweepParam, R::SweepValue},
    /* 111 */ {nullptr, "Param6", nullptr, G::SweepParam, R::SweepValue},
    /* 112 */ {nullptr, "Param7", nullptr, G::SweepParam, R::SweepValue},
    /* 113 */ {nullptr, "Param8", nullptr, G::SweepParam, R::SweepValue},
    /* 114 */ {nullptr, "Param9", nullptr, G::SweepParam, R::SweepValue},
    /* 115 */ {nullptr, "Param10", nullptr, G::SweepParam, R::SweepValue},
};

#undef OHM
#undef DEG

// Set by the first InitModule_OnlineFill call and read only there.
bool initialized = false;

// The operator kinds: the text that follows "a" and the left operand for
// two operands, the text that replaces the label for one operand.
const char* TwoOperandText(uint8_t kind) {
  // Handles kinds 29..32 and 65 only; for any other kind the nullptr result means there is no
  // two-operand label. With LeftOp 2 and RightOp 3, kind 29 yields "a2+b3".
  switch (kind) {
    case 29: return "+b";
    case 30: return "-b";
    case 31: return "*b";
    case 32: return "/b";
    case 65: return "_in_b";
    default: return nullptr;
  }
}

// Every text except kind 36's leaves its parenthesis open, because FunctionName_OnlineFill appends
// RightOp and then ")". Kind 34 with RightOp 5 becomes "log(a5)", while kind 36 with RightOp 4
// becomes "1/a4".
const char* OneOperandText(uint8_t kind) {
  switch (kind) {
    case 33: return "abs(a";
    case 34: return "log(a";
    case 35: return "sqr(a";
    case 36: return "1/a";
    case 37: return "1/log(a";
    case 38: return "1/sqr(a";
    case 73: return "atan(a";
    case 74: return "1/atan(a";
    default: return nullptr;
  }
}

// What a function takes from its kind, laid out once: every label and
// unit is set anew on each load of a pool. The label comes padded with
// zeros to the function's Label, which then holds nothing else; the unit,
// which is stored, gets its characters and one NUL as Assign_Strings would
// write them.
struct KindText {
  // Same size as the function's Label, so the whole array is copied at once. The last byte is
  // always zero because MakeTexts copies at most one character fewer than the array holds.
  char label[sizeof(OnlineFunction::Label)];
  char unit[sizeof(OnlineFunction::Unit)];
  // Counts the characters of the unit without its end mark; the copy takes this count plus one, so
  // the zero left by the zero-initialized array comes along as the terminator.
  uint8_t unitLength;
  // False for rows with a nullptr unit; such rows leave whatever Unit the function already holds.
  bool hasUnit;
};

// Characters of text, at most n, into to; the count copied.
constexpr size_t CopyText(char* to, const char* text, size_t n) {
  // Stops at whichever comes first: a nullptr text, the text's end mark, or n characters. A
  // nullptr text copies nothing and returns 0, leaving the zeros in to intact.
  size_t i = 0;
  for (; text && text[i] != 0 && i < n; ++i) to[i] = text[i];
  return i;
}

constexpr std::array<KindText, kLastKind_OnlineFill + 1> MakeTexts() {
  // The value-initialized array supplies all zero padding and end marks, so the loop writes only
  // characters.
  std::array<KindText, kLastKind_OnlineFill + 1> t{};
  for (size_t k = 0; k < t.size(); ++k) {
    CopyText(t[k].label, kKinds[k].label, sizeof t[k].label - 1);
    t[k].hasUnit = kKinds[k].unit != nullptr;
    t[k].unitLength = static_cast<uint8_t>(CopyText(t[k].unit, kKinds[k].unit, sizeof t[k].unit - 1));
  }
  return t;
}
// Evaluated once at compile time; FunctionName_OnlineFill only copies from it and never formats
// the fixed texts at run time.
constexpr auto kTexts = MakeTexts();

// The decimal form of value, as "%d" writes it, without the formatter:
// operator functions are labelled anew on every load of a pool.
void AppendNumber(StrOut text, int32_t value) {
  // Sixteen bytes hold the longest int32_t, the eleven characters of -2147483648, plus the end
  // mark.
  char number[16];
  // One byte is held back so the end mark can always be written at r.ptr.
  const std::to_chars_result r = std::to_chars(number, number + sizeof number - 1, value);
  *r.ptr = '\0';
  Concat_Strings(text, StrIn::C(number));
}

}  // namespace

const OnlineKindInfo& KindInfo_OnlineFill(uint8_t kind) {
  // Any kind from 116 to 255 reads the row of kind 69, so callers need no range check before
  // calling.
  return kKinds[kind > kLastKind_OnlineFill ? kNoKind_OnlineFill : kind];
}

int32_t UserParamIndex_OnlineFill(uint8_t kind) {
  // Kinds 19 and 20 map to user parameters 0 and 1, and kinds 108..115 to 2..9: for example 108 -
  // 106 = 2 and 115 - 106 = 9.
  if (kind == 19) return 0;
  if (kind == 20) return 1;
  if (kind >= 108 && kind <= 115) return kind - 106;
  return -1;
}

const char* MenuName_OnlineFill(uint8_t kind) {
  // User-parameter kinds are resolved first because their table rows carry a nullptr menu name.
  const int32_t param = UserParamIndex_OnlineFill(kind);
  if (param >= 0) {
    const char* name = Settings_Setup.UserParam[param].Name;
    // The settings' name may fill its array without an end mark.
    static char copy[sizeof Settings_Setup.UserParam[0].Name + 1];
    // The result goes into one static buffer, so each call for a user parameter overwrites the
    // text returned by the previous call.
    std::memcpy(copy, name, sizeof Settings_Setup.UserParam[0].Name);
    // The extra byte guarantees an end mark even when every byte of Name is used.
    copy[sizeof copy - 1] = 0;
    return copy;
  }
  return KindInfo_OnlineFill(kind).menuName;
}

void FunctionName_OnlineFill(OnlineFunction& f) {
  // Clamped the same way as KindInfo_OnlineFill, so an out-of-range kind gets the empty label of
  // kind 69.
  const uint8_t row = f.Kind > kLastKind_OnlineFill ? kNoKind_OnlineFill : f.Kind;
  const KindText& text = kTexts[row];
  // Copies the whole padded array, so no tail of an earlier, longer label survives.
  std::memcpy(f.Label, text.label, sizeof f.Label);
  // Rows without a unit skip this copy, so a unit already stored in such a function is kept.
  if (text.hasUnit) std::memcpy(f.Unit, text.unit, text.unitLength + 1u);
  // The equation kinds 27 and 78 replace the fixed label only when an equation is stored; an empty
  // equation keeps the row's label.
  if (f.Kind == 27 || f.Kind == 78) {
    if (f.Equation[0] != 0) {
      // A double quote, the equation and a double quote, cut at 31 characters.
      Assign_Strings(f.Label, "\"");
      Concat_Strings(f.Label, StrIn(f.Equation, static_cast<int32_t>(sizeof f.Equation) - 1));
      Concat_Strings(f.Label, "\"");
    }
  }
  // At most one of the two texts is non-null, because the two switches share no kind.
  const char* two = TwoOperandText(f.Kind);
  const char* one = OneOperandText(f.Kind);
  if (two || one) {
    if (two) {
      Assign_Strings(f.Label, "a");
      AppendNumber(f.Label, f.LeftOp);
      Concat_Strings(f.Label, StrIn::C(two));
    } else {
      Assign_Strings(f.Label, StrIn::C(one));
    }
    AppendNumber(f.Label, f.RightOp);
    // Kind 36's text "1/a" opens no parenthesis, so none is closed.
    if (one && f.Kind != 36) Concat_Strings(f.Label, ")");
  }
  // Applied last, so a name the user gave overrides the fixed, equation and operator labels alike.
  if (f.Name[0] != 0) Assign_Strings(f.Label, StrIn(f.Name, static_cast<int32_t>(sizeof f.Name) - 1));
}

void InitModule_OnlineFill() {
  // The hook is assigned on every call, before the once-only guard, so calling the init again
  // restores it.
  FunctionName_OnlineProcs = FunctionName_OnlineFill;
  if (initialized) return;
  initialized = true;
}

bool GetFunction_OnlineFill(int32_t n, OnlineFunction*& function) {
  function = nullptr;
  // Rejects a missing method tree and any n outside 1 to the entry count; function is already
  // nullptr on these early returns.
  if (!OnlineMethod_OnlineBase || n < 1 || n > Entries_Tree(OnlineMethod_OnlineBase)) return false;
  function = static_cast<OnlineFunction*>(Get_Tree(OnlineMethod_OnlineBase, n));
  // Get_Tree may still yield nullptr, which is reported as false.
  return function != nullptr;
}
