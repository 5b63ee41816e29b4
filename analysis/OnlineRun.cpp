/*
 * Evaluates the active analysis method for one sweep and hands each result to the Notebook text,
 * the batch link, a shared value and a result matrix, then has the graph layer draw. The online,
 * offline and replot entry points all run through DoAnalysis. DoAnalysis picks the method a
 * sequence names and restarts timing for a new or wiped series. It then sets the cursor windows of
 * trace functions, runs Evaluate over the functions in tree order and calls DoDraw_OnlineRun. The
 * file-scope matrix, text buffers, newSeries, sendMode, sweepNumber, cleared and plotted are
 * shared by these calls; sendMode is set only for the length of one online or offline call.
 * Allocate (through Initialize_OnlineRun or ReallocateMatrix_OnlineRun) must run before results
 * can be stored, and KeepGraphs_OnlineRun is paired with RestoreGraphs_OnlineRun.
 */
#include "analysis/OnlineRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineRunGraphs.h"
#include "core/Decode.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/SharedSamples.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "iocontrol/IOControls.h"
#include "numerics/Parser.h"
#include "numerics/VectorReal.h"
#include "protocols/ProtProcs.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/ParserProcs.h"
#include "window/TermIO.h"

namespace {

// Stands for a missing result. Valid rejects it, so operators, fits and output all treat it as "no
// value".
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kText = 2048;
// Labels and units are kept for up to 2048 Notebook results, but only the first kNoteValues values
// are kept. noteCount keeps counting past both limits.
constexpr int32_t kDescriptions = 2048;
constexpr int32_t kNoteValues = 16;

bool initialized = false;
// One double per result slot. matrixSlots is the allocated length, which can differ from
// Settings_Setup.OnlineResults, so both limits are checked on every access.
double* matrix = nullptr;
int32_t matrixSlots = 0;
// The next one-based matrix slot for PutResult. It is 1 after Evaluate starts and 0 only before
// the first evaluation since module init, which is the test DoAnalysis makes.
int32_t resultNumber = 0;
// True only for the first sweep of a series when a new series is allowed. It gates the headings,
// the descriptions, the unit updates and the batch header line.
bool newSeries = true;
// Seconds since midnight of the sweep timing was restarted at; the relative-time kind reports
// sweep time minus this.
double timeStart = 0.0;
// Sweeps analysed since timing was last restarted; the default timing kind reports it.
int32_t sweepNumber = 0;
// True only while a redraw-only pass draws, or after ClearGraphs_OnlineRun until the next
// DoAnalysis; RunCleared_OnlineRun reports it.
bool cleared = false;
char noteHeader[kText];
char noteLine[kText];
char batchHeader[kText];
char batchLine[kText];
double noteResults[kNoteValues];
NoteResultDescr noteDescr[kDescriptions];
int32_t noteCount = 0;
// 0 sends nothing, 1 sends only Notebook functions and 2 sends every function (see PutResult).
uint8_t sendMode = 0;
// One flag per graph window, set through SetPlotted_OnlineRun with window 1 or 2.
bool plotted[2] = {false, false};

// What one evaluation needs of its sweep.
struct SweepContext {
  SeriesRecord* series;
  SweepRecord* sweep;
  Stimulation* sequence;
};

int32_t Functions() { return OnlineMethod_OnlineBase ? Entries_Tree(OnlineMethod_OnlineBase) : 0; }
// Function numbers are one-based; 0 or a number past the last function gives null, so an unset
// operand reads as no function.
OnlineFunction* Function(int32_t n) {
  if (!OnlineMethod_OnlineBase || n < 1 || n > Functions()) return nullptr;
  return static_cast<OnlineFunction*>(Get_Tree(OnlineMethod_OnlineBase, n));
}

bool Valid(double x) { return std::isfinite(x); }
double Seconds(RealTimeSeconds t) { return SecSinceMidnight_RealTime(t); }
// A missing sweep, or a count below 1, still gives sweep 1 for the stimulus decoding.
int32_t SweepNo(const SweepRecord* sweep) { return sweep ? std::max(1, sweep->SweepCount) : 1; }

void Copy(StrOut dst, const char* src, size_t size) {
  Assign_Strings(dst, StrIn(src, int32_t(size) - 1));
}
// sizeof src makes COPY correct only for array sources; a pointer would give the pointer's size.
#define COPY(dst, src) Copy(dst, src, sizeof src)

// The trace in display slot YTrace, its DA and AD channels and the
// function's segment of the DA channel.
struct TraceSegment {
  TraceRecord* trace = nullptr;
  StimChannel* da = nullptr;
  StimChannel* ad = nullptr;
  StimSegment* segment = nullptr;
  int32_t number = 0;
};

// YTrace is the one-based display slot of the trace in the sweep; a slot below 1 never matches.
bool FindTrace(const OnlineFunction& f, const SweepContext& c, TraceSegment& t) {
  if (!c.sweep || f.YTrace < 1) return false;
  if (!TraceCountToTrace_Display(c.sweep, f.YTrace, t.trace) || !t.trace) return false;
  return true;
}

// The segment is the AD channel's relative Y or X segment plus the function's offset plus the
// global offset. For example, RelYSegment 2, YOffs 1 and offset 0 select segment 3 of the DA
// channel. Numbers outside 1..entries fail.
bool FindSegment(const OnlineFunction& f, const SweepContext& c, TraceSegment& t) {
  if (!FindTrace(f, c, t) || !c.sequence) return false;
  t.da = GetTraceDASource_StimDecode(t.trace, c.sequence);
  t.ad = GetTraceADSource_StimDecode(t.trace, c.sequence);
  if (!t.da || !t.ad) return false;
  t.number = UseYSegment_OnlineRun(f) ? t.ad->RelYSegment + f.YOffs + AbsoluteYSegOffset_OnlineBase
                                      : t.ad->RelXSegment + f.XOffs + AbsoluteXSegOffset_OnlineBase;
  if (t.number < 1 || t.number > Entries_Tree(t.da)) return false;
  t.segment = static_cast<StimSegment*>(Get_Tree(t.da, t.number));
  return t.segment != nullptr;
}

// The trace's samples: all of them as the trace record holds them (a sweep
// just acquired), else those held for display, loaded when needed. A record
// of an earlier sweep may still point into the acquisition's buffers, which
// hold a later sweep by now.
const float* Samples(const SweepContext& c, TraceRecord* trace) {
  // The trace's own buffer is used only when every point is loaded and the shared samples still
  // hold this trace; otherwise the display copy is loaded.
  if (trace->TraceData && trace->LoadedPoints > 0 && trace->LoadedPoints >= trace->DataPoints &&
      Holds_SharedSamples(trace))
    return trace->TraceData;
  return GetTraceData_Display(c.series, c.sweep, trace, true);
}

// The kinds for which Baseline 2 switches on automatic peak detection.
bool IsAutoPeakKind(uint8_t k) {
  return k == 7 || k == 8 || k == 9 || k == 14 || k == 53 || k == 75 || k == 76 || k == 103 || k == 104;
}

// The segment window (S, N) and the cursor window of a function, into its
// FirstPoint and PointCount.
bool CursorBounds(OnlineFunction& f, const SweepContext& c, const TraceSegment& t, int32_t& S, int32_t& N) {
  const int32_t n = std::max(t.trace->LoadedPoints, 0);
  const double dt = t.trace->XInterval;
  if (!(dt > 0.0)) return false;
  // Trace kinds whose cursors span the whole trace never fit.
  if (IsTraceKind_OnlineProcs(f.Kind) && f.CursorSource == 1) f.DoFit = false;
  double start = 0.0, length = 0.0;
  if (f.CursorSource == 1) {
    length = n * dt;
  } else {
    int32_t startPoints = 0;
    SegmentLength_StimDecode(SweepNo(c.sweep), c.sequence, t.da, dt, t.number, startPoints, length);
    start = startPoints;
  }
  const double P = length / dt;
  const double whole = std::trunc(P);
  double first, last;
  // Automatic peak detection starts from the whole segment and writes the bounds back to 0 and 1.
  if (IsAutoPeakKind(f.Kind) && f.Baseline == 2) {
    f.LBound = 0.0;
    f.RBound = 1.0;
    first = start;
    last = start + whole - 1;
  } else {
    first = start + std::round(f.LBound * P);
    last = start + std::trunc(f.RBound * P) - 1;
    if (OnlineFunction* anchor = Function(f.CursorAnker)) {
      const double shift = std::round(anchor->ResultTime / dt);
      if (Valid(shift)) first += shift, last += shift;
    }
  }
  if (!Valid(first) || !Valid(last)) return false;
  first = std::max(first, 0.0);
  last = std::min(last, double(n) - 1);
  // The values are clamped to ±2e9 before conversion, so a huge shift cannot overflow int32_t.
  f.FirstPoint = int32_t(std::clamp(first, -2e9, 2e9));
  f.PointCount = int32_t(std::clamp(last - first + 1, -2e9, 2e9));
  // A segment starting past the loaded points gives S = n and N = 0.
  S = int32_t(std::clamp(start, 0.0, double(n)));
  N = int32_t(std::clamp(whole, 0.0, double(n) - S));
  return true;
}

// ---- texts ------------------------------------------------------------------------

void Append(char (&text)[kText], StrIn part) { Concat_Strings(text, part); }

// A separator goes before every value but the first. The width is NotebookDigits clamped to 1..60.
// Integers up to ±2.1e9 are printed as integers and larger ones in scientific form. Other values
// use scientific or engineering form as ScientUnits chooses.
void AppendValue(char (&text)[kText], double x, bool integer) {
  if (text[0] != 0) Concat_Strings(text, StrIn(Settings_Setup.ASCIISeparator, 3));
  const int32_t width = std::clamp<int32_t>(Settings_Setup.NotebookDigits, 1, 60);
  char number[80] = "";
  if (integer) {
    const double r = std::round(x);
    if (Valid(r) && std::fabs(r) < 2.1e9) Integer_Decode(int32_t(r), number, width);
    else Scientific_Decode(x, number, width);
    Append(text, " ");
    Append(text, number);
    return;
  }
  if (Settings_Setup.ScientUnits) {
    Scientific_Decode(x, number, width);
    Append(text, " ");
    Append(text, number);
    return;
  }
  Engineering_Decode(x, number, width);
  const int32_t length = Length_Strings(number);
  if (length > 0 && number[length - 1] == ' ') {
    // Without a magnitude prefix the digits keep their place one further
    // right, and the value its width.
    number[length - 1] = 0;
    Append(text, "  ");
  } else {
    Append(text, " ");
  }
  Append(text, number);
}

// The first heading starts with a "Sweep #" column. Each label is right-aligned in
// NotebookDigits+1 columns. Example: digits 10, label "Peak" and unit "pA" give 10-(4+2+2)+1 = 3
// blanks, so the heading is "   Peak[pA]", 11 characters. Without a unit there are 7 blanks.
void AppendHeading(char (&text)[kText], const char* label, const char* unit) {
  if (text[0] == 0) Append(text, "Sweep #");
  Concat_Strings(text, StrIn(Settings_Setup.ASCIISeparator, 3));
  const int32_t L = Length_Strings(StrIn::C(label)), U = Length_Strings(StrIn::C(unit));
  int32_t blanks = U > 0 ? Settings_Setup.NotebookDigits - (L + U + 2) + 1 : Settings_Setup.NotebookDigits - L + 1;
  for (; blanks >= 1; --blanks) Append(text, " ");
  Append(text, StrIn::C(label));
  if (U > 0) {
    Append(text, "[");
    Append(text, StrIn::C(unit));
    Append(text, "]");
  }
}

// Puts the function's value into the Notebook and batch texts, the shared
// value it names and its slot of the matrix.
void PutResult(OnlineFunction& f, double x, bool integer, const char* label, const char* unit) {
  char l[32], u[8];
  Assign_Strings(l, StrIn::C(label));
  Assign_Strings(u, StrIn::C(unit));
  if (f.Notebook) {
    if (newSeries) {
      if (Settings_Setup.IncludeAnaHeaders) AppendHeading(noteHeader, l, u);
      if (noteCount < kDescriptions) {
        COPY(noteDescr[noteCount].Label, l);
        COPY(noteDescr[noteCount].Unit, u);
      }
    }
    AppendValue(noteLine, x, integer);
    if (noteCount < kNoteValues) noteResults[noteCount] = x;
    ++noteCount;
  }
  if (sendMode == 2 || (sendMode == 1 && f.Notebook)) {
    if (newSeries) {
      if (batchHeader[0] != 0) Concat_Strings(batchHeader, StrIn(Settings_Setup.ASCIISeparator, 3));
      Append(batchHeader, l);
      if (u[0] != 0) {
        Append(batchHeader, "[");
        Append(batchHeader, u);
        Append(batchHeader, "]");
      }
    }
    AppendValue(batchLine, x, integer);
  }
  // TargetVal is a one-based index into the shared values; 0 means no target.
  if (f.TargetVal >= 1 && f.TargetVal <= kValues_Setup) {
    Settings_Setup.Value[f.TargetVal - 1] = x;
    UpdateValue_IOControls(f.TargetVal - 1);
  }
  if (matrix && resultNumber >= 1 && resultNumber <= std::min(matrixSlots, Settings_Setup.OnlineResults)) {
    matrix[resultNumber - 1] = x;
    ++resultNumber;
  }
}

void Put(OnlineFunction& f, double x, bool integer = false) { PutResult(f, x, integer, f.Label, f.Unit); }

// The label is cut to 31 characters and the segment number is appended, so "Ampl" for segment 3
// becomes "Ampl3".
void PutWithSegment(OnlineFunction& f, double x, int32_t segment) {
  char label[48];
  std::snprintf(label, sizeof label, "%.31s%d", f.Label, segment);
  PutResult(f, x, false, label, f.Unit);
}

// ---- routes ---------------------------------------------------------------------

double Operand(int16_t n) { return GetLastResult_OnlineRun(n); }

// Operands are earlier results read from the matrix by function number. The trace is taken over
// from the right operand, or for kinds 29 to 32 from the left one, unless that operand is of kind
// 28. Kinds 29 to 32 and 65 need both operands valid; the others use only b. For kind 65, a=3 and
// b=10 (binary 1010) give bit 3, that is 1; bits outside 0..15 give 0.
double OperatorValue(OnlineFunction& f) {
  const double a = Operand(f.LeftOp), b = Operand(f.RightOp);
  OnlineFunction* right = Function(f.RightOp);
  OnlineFunction* left = Function(f.LeftOp);
  if (right && right->Kind != 28) f.YTrace = right->YTrace;
  else if (f.Kind >= 29 && f.Kind <= 32 && left && left->Kind != 28) f.YTrace = left->YTrace;
  const bool both = (f.Kind >= 29 && f.Kind <= 32) || f.Kind == 65;
  if (!Valid(b) || (both && !Valid(a))) return kNaN;
  switch (f.Kind) {
    case 29: return a + b;
    case 30: return a - b;
    case 31: return a * b;
    case 32: return a / b;
    case 33: return std::fabs(b);
    case 34: return std::log10(b);
    case 35: return std::sqrt(b);
    case 36: return 1.0 / b;
    case 37: return 1.0 / std::log10(b);
    case 38: return 1.0 / std::sqrt(b);
    case 65: {
      const double bit = std::round(a), word = std::round(b);
      if (bit < 0 || bit > 15) return 0.0;
      return (uint16_t(int64_t(word)) >> int32_t(bit)) & 1u ? 1.0 : 0.0;
    }
    case 73: return std::atan(b);
    case 74: return 1.0 / std::atan(b);
    default: return kNaN;
  }
}

// A parse error is printed with a one-based position and gives NaN. On success the trace is taken
// from the function the parser reported, unless that function is of kind 28.
double EquationValue(OnlineFunction& f, const SweepContext& c) {
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.TraceContext = c.sweep;
  double value = 0.0;
  char error[256] = "";
  int32_t position = 0;
  if (!StringToReal_Parser(StrIn(f.Equation, int32_t(sizeof f.Equation) - 1), value, error, position,
                           ParserExtension_ParserProcs, &args)) {
    char line[320];
    std::snprintf(line, sizeof line, "%s at position %d", error, position + 1);
    WriteLine_TermIO(StrIn::C(line));
    return kNaN;
  }
  if (OnlineFunction* g = Function(args.FunctionIndex))
    if (g->Kind != 28) f.YTrace = g->YTrace;
  return value;
}

// SourceVal is a one-based shared-value index; any other value falls back to the function's
// constant.
double SharedOrConstant(const OnlineFunction& f) {
  if (f.SourceVal >= 1 && f.SourceVal <= kValues_Setup) return Settings_Setup.Value[f.SourceVal - 1];
  return f.Constant;
}

double TraceValue(const OnlineFunction& f, const SweepContext& c) {
  TraceSegment t;
  if (!FindTrace(f, c, t)) return kNaN;
  const TraceRecord& r = *t.trace;
  switch (f.Kind) {
    case 17: return r.CSlow;
    case 18: return r.GSeries;
    case 55: return r.CellPotential;
    case 56: return r.SealResistance;
    case 57: return r.RsValue;
    case 58: return r.GLeak;
    case 59: return r.MConductance;
    case 62: return r.InternalSolution;
    case 63: return r.ExternalSolution;
    case 71: return SolutionToValue_OnlineFit(t.trace, true);
    case 72: return SolutionToValue_OnlineFit(t.trace, false);
    case 80: return r.XPosition;
    case 81: return r.YPosition;
    case 82: return r.ZPosition;
    case 106: return r.ZeroData;
    default: return kNaN;  // lock-in values and T-count are not stored yet
  }
}

// A user-parameter kind copies that parameter's unit from the series on every sweep. series and
// sweep are non-null here because DoAnalysis returns early without them.
double SweepValue(OnlineFunction& f, const SweepContext& c) {
  const int32_t param = UserParamIndex_OnlineFill(f.Kind);
  if (param >= 0) {
    COPY(f.Unit, c.series->SweepParam[param].Unit);
    return c.sweep->SweepUserValue[param];
  }
  switch (f.Kind) {
    case 60: return c.sweep->Temperature;
    case 61: return c.sweep->PipettePressure;
    case 64: return c.sweep->DigitalIn;
    default: return kNaN;
  }
}

// The point of a matrix scan that the series was recorded at, and the
// coordinates that lay the matrix rows out for a three-dimensional plot.
double ScanValue(const OnlineFunction& f, const SweepContext& c) {
  if (!c.series) return kNaN;
  const SECMScanRecord& scan = c.series->Scan;
  if (f.Kind == 96) return scan.MatrixXIndex;
  if (f.Kind == 97) return scan.MatrixYIndex;
  const auto* group = static_cast<const GroupRecord*>(GetParent_Tree(c.series));
  if (!group) return kNaN;
  const double r = Operand(f.LeftOp), h = group->MatrixHeight, m = scan.MatrixYIndex;
  if (f.Kind == 100) return r + h * Settings_Setup.GraphdX * m;
  TraceSegment t;
  if (!FindTrace(f, c, t)) return kNaN;
  return r + (h / group->MatrixWidth) * Settings_Setup.GraphdY * m * t.trace->YRange;
}

// A result is stored even when no segment is found (NaN, and segment 0 in its label), so every
// function still takes its matrix slot.
void StimulusRoute(OnlineFunction& f, const SweepContext& c) {
  TraceSegment t;
  double x = kNaN;
  if (FindSegment(f, c, t)) {
    const int32_t n = SweepNo(c.sweep);
    switch (f.Kind) {
      case 4:
        x = SegmentAmplitude_OnlineFit(c.sweep, t.trace, c.sequence, t.segment);
        if (newSeries) COPY(f.Unit, t.da->DacUnit);
        break;
      case 5:
        x = SegmentDuration_StimDecode(n, c.sequence, t.da, t.segment);
        break;
      case 6: {
        StimSegment* before = t.number > 1 ? static_cast<StimSegment*>(Get_Tree(t.da, t.number - 1)) : nullptr;
        const double d = SegmentDuration_StimDecode(n, c.sequence, t.da, t.segment);
        if (before && d != 0.0)
          x = (SegmentAmplitude_OnlineFit(c.sweep, t.trace, c.sequence, t.segment) -
               SegmentAmplitude_OnlineFit(c.sweep, t.trace, c.sequence, before)) / d;
        break;
      }
      case 26: {
        int32_t points = 0, in = 0;
        SegmentPoints_StimDecode(n, c.sequence, t.da, t.trace->XInterval, t.number, points, in);
        // The time at which the segment starts on the trace's X axis.
        x = t.trace->XStart + t.trace->TimeOffset + points * t.trace->XInterval;
        break;
      }
      case 54: {
        int32_t before = 0, in = 0;
        SegmentSamples_StimDecode(n, c.sequence, t.da, t.number, before, in);
        x = before * c.sequence->SampleInterval;
        break;
      }
      default: break;
    }
  }
  PutWithSegment(f, x, t.number);
}

// The unit a measurement takes from its trace at a new series.
void MeasurementUnit(OnlineFunction& f, const TraceRecord& r) {
  char unit[24];
  const char* y = r.YUnit;
  const char* xu = r.XUnit;
  auto yy = [&](const char* a, const char* b, const char* d) {
    std::snprintf(unit, sizeof unit, "%.8s%s%.8s", a, b, d);
    COPY(f.Unit, unit);
  };
  switch (f.Kind) {
    case 7: case 8: case 9: case 10: case 84: case 85: case 87: case 98: case 102:
      yy(y, "", ""); break;
    case 11: case 15: case 16: yy(y, "", xu); break;
    case 12: yy(y, "^2", ""); break;
    case 13: case 90: case 93: yy(y, "/", xu); break;
    case 14: case 75: case 76: case 86: case 88: case 89: case 91: case 92: case 94: case 95: case 105:
      yy(xu, "", ""); break;
    default: break;
  }
}

// A straight line through (i, y_i) or (x_i, y_i) by least squares.
bool LineFit(const float* y, const float* x, int32_t n, bool logarithmic, double& slope, double& intercept) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    double yi = y[i];
    if (logarithmic) yi = std::log(std::fabs(yi));
    const double xi = x ? double(x[i]) : double(i);
    if (!Valid(yi) || !Valid(xi)) continue;
    sx += xi, sy += yi, sxx += xi * xi, sxy += xi * yi, ++k;
  }
  const double d = k * sxx - sx * sx;
  if (k < 2 || d == 0.0) return false;
  slope = (k * sxy - sx * sy) / d;
  intercept = (sy - slope * sx) / k;
  return true;
}

// Against the point index, the slope per point is turned into time units with XInterval. Kind 102
// moves the intercept back to X = 0 through TimeOffset and FirstPoint. Against a second trace, the
// fit uses its samples as x and is limited to the points that trace has loaded.
double FitValue(OnlineFunction& f, const SweepContext& c, const TraceSegment& t, const float* data) {
  const TraceRecord& r = *t.trace;
  const float* y = data + f.FirstPoint;
  const bool log = f.Kind == 105;
  double slope = 0, intercept = 0;
  TraceRecord* other = nullptr;
  if (f.RightOp >= 1) {
    if (!TraceCountToTrace_Display(c.sweep, f.RightOp, other) || !other) {
      WriteLine_TermIO("Second trace not found!");
      return kNaN;
    }
  }
  if (!other || other == t.trace) {
    if (!LineFit(y, nullptr, f.PointCount, log, slope, intercept)) return kNaN;
    if (f.Kind == 13) return slope / r.XInterval;
    if (f.Kind == 102) return intercept - slope * (r.TimeOffset / r.XInterval + f.FirstPoint);
    return std::fabs(r.XInterval / slope);
  }
  const float* x = GetTraceData_Display(c.series, c.sweep, other, true);
  if (!x) {
    WriteLine_TermIO("Second trace not found!");
    return kNaN;
  }
  const int32_t n = std::min(f.PointCount, other->LoadedPoints - f.FirstPoint);
  if (n <= 0 || !LineFit(y, x + f.FirstPoint, n, log, slope, intercept)) return kNaN;
  if (f.Kind == 13) return slope;
  if (f.Kind == 102) return intercept;
  return std::fabs(1.0 / slope);
}

// The time comes from the shared value or the constant, minus TimeOffset, rounded to a point.
// Example: 0.0104 s with dt 1e-3 gives point 10. The window is narrowed to that single point.
double YAtX(OnlineFunction& f, const TraceSegment& t, const float* data) {
  const TraceRecord& r = *t.trace;
  double x = SharedOrConstant(f) - r.TimeOffset;
  const double index = std::round(x / r.XInterval);
  if (!Valid(index) || index < 0 || index >= r.LoadedPoints) return kNaN;
  f.FirstPoint = int32_t(index);
  f.PointCount = 1;
  return data[int32_t(index)];
}

// The segment, then the samples, then the cursor window must all be found, or the result stays
// NaN. An empty window gives NaN, except for kinds 84 to 95, which work on the whole loaded trace.
// LeftOp, at least 1, is the averaging count for the threshold kinds.
void MeasurementRoute(OnlineFunction& f, const SweepContext& c) {
  TraceSegment t;
  int32_t S = 0, N = 0;
  double x = kNaN;
  const float* data = nullptr;
  if (FindSegment(f, c, t) && (data = Samples(c, t.trace)) &&
      CursorBounds(f, c, t, S, N)) {
    if (newSeries) MeasurementUnit(f, *t.trace);
    const double dt = t.trace->XInterval;
    int32_t first = f.FirstPoint, n = f.PointCount;
    const float* w = data + std::max(first, 0);
    const int32_t averaging = std::max<int32_t>(f.LeftOp, 1);
    char unit[8];
    if (f.Kind == 98) {
      x = YAtX(f, t, data);
    } else if (n > 0 || (f.Kind >= 84 && f.Kind <= 95)) {
      switch (f.Kind) {
        case 7: case 8: case 9: case 14: case 53: case 75: case 76: case 103: case 104: {
          if (f.Baseline == 2) {
            int32_t F = first, L = first + n - 1;
            // A successful automatic peak replaces the window and writes it back into FirstPoint
            // and PointCount, for the drawing.
            if (ComputeAutoPeak_OnlineFit(f, c.series, c.sweep, t.trace, c.sequence, data + S, S, N, F, L)) {
              first = F;
              n = L - F + 1;
              f.FirstPoint = first;
              f.PointCount = n;
            } else {
              WriteLine_TermIO("Automatic Peak Detection failed. Please check your Cursor Bounds");
            }
          }
          x = MinMax_OnlineFit(f, c.series, c.sweep, t.trace, c.sequence, data + first, S, N, first,
                               first + n - 1);
          if ((f.Kind == 53 || f.Kind == 103 || f.Kind == 104) && newSeries) {
            TraceRecord* source = nullptr;
            if (f.RightOp < 1) COPY(f.Unit, t.da->DacUnit);
            else if (TraceCountToTrace_Display(c.sweep, f.RightOp, source) && source) COPY(f.Unit, source->YUnit);
          }
          break;
        }
        case 10: x = ComputeMean_OnlineFit(t.trace, w, n); break;
        case 11: case 15: case 16: {
          // Baseline 1 removes the trapezoid under the straight line between the window's end
          // samples. Example: end samples 2 and 4 with n 10 give 30, in sample units, before
          // scaling by dt.
          const double base = f.Baseline == 1 && n >= 2 ? 0.5 * (double(w[0]) + w[n - 1]) * n : 0.0;
          if (f.Kind == 11) x = (Sum_VectorReal(w, n, true) - base) * dt;
          else if (f.Kind == 15) x = (ComputeAnodicIntegral_OnlineFit(w, n) - base) * dt;
          else x = (ComputeCathodicIntegral_OnlineFit(w, n) + base) * dt;
          break;
        }
        case 12: {
          double mean = 0.0;
          x = n > 1 ? Variance_VectorReal(w, n, mean) : kNaN;
          break;
        }
        case 13: case 102: case 105: x = FitValue(f, c, t, data); break;
        case 66: case 79: {
          const double threshold = f.Kind == 66 ? 0.0 : SharedOrConstant(f);
          x = ComputeThresholdAmpl_OnlineFit(f, c.sequence, c.series, c.sweep, t.trace, f.RightOp, threshold,
                                             w, n, averaging, first, unit);
          if (newSeries && unit[0]) COPY(f.Unit, unit);
          break;
        }
        case 77:
          x = ComputeThresholdTime_OnlineFit(f, t.trace, SharedOrConstant(f), w, n, averaging, S, first);
          break;
        case 99:
          x = ComputeThresholdCrossings_OnlineFit(SharedOrConstant(f), w, n, averaging, f.SearchDir);
          break;
        default:
          if (f.Kind >= 84 && f.Kind <= 95)
            x = RiseTimeFit_OnlineFit(c.sequence, c.sweep, t.trace, f, data, t.trace->LoadedPoints);
          break;
      }
    }
  }
  Put(f, x, f.Kind == 99);
}

// Every usable matrix slot is reset to NaN first, so an operator that names a later function reads
// NaN. ResultTime is zeroed just before each function runs, so an anchor sees this sweep's value
// only from a function evaluated earlier. Notebook lines are written only when some function has
// Notebook set.
void Evaluate(const SweepContext& c) {
  const int32_t slots = matrix ? std::min(matrixSlots, Settings_Setup.OnlineResults) : 0;
  for (int32_t i = 0; i < slots; ++i) matrix[i] = kNaN;
  noteHeader[0] = noteLine[0] = batchHeader[0] = batchLine[0] = 0;
  resultNumber = 1;
  noteCount = 0;
  bool anyNotebook = false;
  const int32_t count = Functions();
  for (int32_t n = 1; n <= count; ++n) {
    OnlineFunction* fp = Function(n);
    if (!fp) continue;
    OnlineFunction& f = *fp;
    f.ResultTime = 0.0;
    const uint8_t kind = f.Kind;
    // The kind table decides the route, and each route shown stores exactly one result, so matrix
    // slot n holds the n-th function's value while slots last.
    switch (KindInfo_OnlineFill(kind).route) {
      case KindRoute::Timing: {
        const double now = Seconds(c.sweep->SweepTime);
        switch (kind) {
          case 0: Put(f, c.sweep->SweepCount, true); break;
          case 1: Put(f, now - timeStart); break;
          // The sweep timer is wrapped to one day (86400 s).
          case 2: Put(f, std::fmod(c.sweep->SweepTimer, 86400.0)); break;
          case 3: Put(f, now); break;
          case 24: Put(f, now - Seconds(c.series->SeriesTime)); break;
          default: Put(f, sweepNumber, true); break;
        }
        break;
      }
      case KindRoute::Stimulus: StimulusRoute(f, c); break;
      case KindRoute::TraceValue: Put(f, TraceValue(f, c)); break;
      case KindRoute::LockIn: {
        // The lock-in's frequency and sine amplitude are those the DA
        // channel of the trace stimulates with, read as the lock-in reads them.
        TraceSegment t;
        double x = kNaN;
        if (FindSegment(f, c, t)) {
          if (kind == 68) {
            const double d = SegmentDuration_StimDecode(SweepNo(c.sweep), c.sequence, t.da, t.segment);
            const double cycle = GetSineCycleDuration_StimHooks(t.da, d);
            if (std::isfinite(cycle) && cycle != 0.0) x = 1.0 / cycle;
          } else {
            x = GetSineAmplitude_StimHooks(t.da);
          }
        }
        PutWithSegment(f, x, t.number);
        break;
      }
      case KindRoute::SweepValue: Put(f, SweepValue(f, c)); break;
      case KindRoute::Scan: Put(f, ScanValue(f, c)); break;
      case KindRoute::Equation: Put(f, EquationValue(f, c)); break;
      case KindRoute::Constant: Put(f, SharedOrConstant(f)); break;
      case KindRoute::Operator:
        if (newSeries && f.Name[0] == 0) FunctionName_OnlineFill(f);
        Put(f, OperatorValue(f));
        break;
      case KindRoute::Measurement: MeasurementRoute(f, c); break;
      case KindRoute::NoValue:
        // An unknown kind is kept out of the Notebook but still takes its matrix slot under the
        // label "unknown".
        f.Notebook = false;
        PutResult(f, kNaN, false, "unknown", "");
        break;
    }
    anyNotebook = anyNotebook || f.Notebook;
  }
  if (!anyNotebook) return;
  int32_t lines = 0;
  if (newSeries && noteHeader[0] != 0) {
    WriteLine_TermIO(noteHeader);
    ++lines;
  }
  if (noteLine[0] != 0) {
    char line[kText];
    char count7[16] = "";
    // The sweep count is printed 7 characters wide at the start of the Notebook line.
    Integer_Decode(c.sweep->SweepCount, count7, 7);
    Assign_Strings(line, count7);
    Concat_Strings(line, StrIn(Settings_Setup.ASCIISeparator, 3));
    Concat_Strings(line, noteLine);
    WriteLine_TermIO(line);
    ++lines;
  }
  if (lines > 0) CountNotebookLines_ExpASCII(lines);
}

// Nothing is sent when sendMode or BatchCommKind is 0. A new series first sends a header line with
// group, series, 0 and the quoted column names. Each sweep then sends group, series, sweep count,
// sweep time and its values.
void SendAnalysisResults(const SweepContext& c, const char* prefix) {
  if (sendMode == 0 || Settings_Setup.BatchCommKind == 0) return;
  GroupRecord* group = static_cast<GroupRecord*>(GetParent_Tree(c.series));
  const int32_t g = group ? group->GroupCount : 0;
  char line[2112];
  if (newSeries) {
    std::snprintf(line, sizeof line, "%s%d, %d, 0, \"SweepTime[s],%.4s%s\"", prefix, g, c.series->SeriesCount,
                  Settings_Setup.ASCIISeparator, batchHeader);
    SendToBatch_OnlineHooks(StrIn::C(line));
  }
  char time[32];
  ToTime_RealTime(c.sweep->SweepTime, time, true);
  std::snprintf(line, sizeof line, "%s%d, %d, %d, %s, %s", prefix, g, c.series->SeriesCount, c.sweep->SweepCount,
                time, batchLine);
  SendToBatch_OnlineHooks(StrIn::C(line));
}

// It returns at once without a method, with OnlineControl 3, or without a series or sweep. With
// OnlineControl 1 or 2, a new series selects the method its sequence names. With 2, when that
// selection fails and no acquisition runs, the analysis plot of that name is copied instead.
void DoAnalysis(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool first, bool last,
                bool counted, bool redrawOnly, bool newAllowed, bool online) {
  if (!OnlineMethod_OnlineBase || Settings_Setup.OnlineControl == 3 || !series || !sweep) return;
  IsOnlineAnalysis_OnlineBase = online;
  newSeries = first && newAllowed;
  const SweepContext c{series, sweep, sequence};
  if (newSeries && (Settings_Setup.OnlineControl == 1 || Settings_Setup.OnlineControl == 2) && sequence) {
    // The analysis method that the sweep's sequence names.
    char name[32];
    COPY(name, sequence->AnalName);
    if (!SelectAnalysis_OnlineHooks(StrIn(name, 31)) && Settings_Setup.OnlineControl == 2 && !State_StimBase.Acquiring) {
      if (!CopyOnlinePlot_OnlineHooks(StrIn(name, 31))) WriteLine_TermIO("Allocation of Analysis-Plot failed");
    }
  }
  cleared = redrawOnly;
  bool window1 = false, window2 = false;
  // On a wipe, timing restarts unless an active overlay graph still holds points since the first
  // evaluation. Graphs that are inactive or not overlaid are then marked cleared.
  if (redrawOnly || (newSeries && Settings_Setup.WipeAtStart)) {
    SetActive_OnlineRun(window1, window2);
    bool keepTime = false;
    for (int32_t g = 0; g < kGraphs_OnlineTree && resultNumber > 0; ++g)
      if (GraphDescr_OnlineGraphs[g].Active && OnlineMethod_OnlineBase->Graphs[g].Overlay && !GraphDescr_OnlineGraphs[g].Cleared)
        keepTime = true;
    if (!keepTime) {
      timeStart = Seconds(sweep->SweepTime);
      sweepNumber = 0;
    }
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
      if (!GraphDescr_OnlineGraphs[g].Active || !OnlineMethod_OnlineBase->Graphs[g].Overlay) GraphDescr_OnlineGraphs[g].Cleared = true;
  } else {
    SetActive_OnlineRun(window1, window2);
  }
  ++sweepNumber;
  // The trace-producing functions get their windows before anything is
  // evaluated.
  for (int32_t n = 1; n <= Functions(); ++n) {
    OnlineFunction* f = Function(n);
    TraceSegment t;
    int32_t S, N;
    if (f && IsTraceKind_OnlineProcs(f->Kind) && FindSegment(*f, c, t)) CursorBounds(*f, c, t, S, N);
  }
  if (!redrawOnly) Evaluate(c);
  int32_t savedNewest[kGraphs_OnlineTree], savedHighest[kGraphs_OnlineTree];
  // A redraw must not move the graphs' newest and highest points, so they are put back after
  // drawing.
  if (redrawOnly)
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
      savedNewest[g] = GraphDescr_OnlineGraphs[g].Newest, savedHighest[g] = GraphDescr_OnlineGraphs[g].Highest;
  DoDraw_OnlineRun(series, nullptr, GetEntry_Tree(sweep), newSeries, false, last, redrawOnly, newAllowed,
                   window1 ? 1 : 0, window2 ? 2 : 0);
  cleared = false;
  if (redrawOnly)
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
      GraphDescr_OnlineGraphs[g].Newest = savedNewest[g], GraphDescr_OnlineGraphs[g].Highest = savedHighest[g];
  // An uncounted sweep takes back its increment, so sweepNumber stays as it was before.
  if (!counted && sweepNumber > 0) --sweepNumber;
  IsOnlineAnalysis_OnlineBase = false;
}

// Newest and Highest of -1 mark a graph as holding no points, which Point and ForEachDo_OnlineRun
// both check.
void FreeStores() {
  for (GraphDescriptor& g : GraphDescr_OnlineGraphs) {
    delete[] g.Points;
    g.Points = nullptr;
    g.Slots = 0;
    g.Newest = g.Highest = -1;
  }
}

// More slots than any method could fill are refused like a failed
// allocation (a settings file may hold any number).
constexpr int32_t kMostResults = 1 << 20;

// The new buffer is filled with NaN before the old one is freed, so a failed allocation leaves the
// old matrix and its slot count in place.
bool Allocate(int32_t results) {
  if (results < 1 || results > kMostResults) return false;
  double* fresh = new (std::nothrow) double[size_t(results)];
  if (!fresh) return false;
  for (int32_t i = 0; i < results; ++i) fresh[i] = kNaN;
  delete[] matrix;
  matrix = fresh;
  matrixSlots = results;
  // The protocol editor offers as many results as the matrix holds.
  ResultFunctions_ProtProcs = results;
  return true;
}

}  // namespace

// The stimulus kinds locate their segment by the X segment and offset; every other kind uses the Y
// segment.
bool UseYSegment_OnlineRun(const OnlineFunction& f) {
  switch (f.Kind) {
    case 4: case 5: case 6: case 26: case 54: return false;
    default: return true;
  }
}

void OnlineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool firstSweep,
                              bool lastSweep) {
  // sendMode is set only for this call and reset to 0 afterwards, so replots never send anything
  // to the batch link.
  sendMode = SendOnlineAnalysis_OnlineBase;
  DoAnalysis(series, sweep, sequence, firstSweep, lastSweep, true, false, true, true);
  if (OnlineMethod_OnlineBase && series && sweep && Settings_Setup.OnlineControl != 3)
    SendAnalysisResults({series, sweep, sequence}, "GetOnlineAnalysis ");
  sendMode = 0;
}

void OfflineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool firstSweep,
                               bool counted) {
  if (!series || !sweep) return;
  const int32_t entry = GetEntry_Tree(sweep);
  // A sweep counts as the first when it is entry 1 of its series, and as the last when it is the
  // series' last entry.
  const bool first = firstSweep || entry == 1;
  const bool last = entry == Entries_Tree(series);
  sendMode = SendOfflineAnalysis_OnlineBase;
  DoAnalysis(series, sweep, sequence, first, last, counted, false, true, false);
  if (OnlineMethod_OnlineBase && Settings_Setup.OnlineControl != 3)
    SendAnalysisResults({series, sweep, sequence}, "GetOfflineAnalysis ");
  sendMode = 0;
}

void OnlinePlot_OnlineRun(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool newPlot) {
  if (!sweep) return;
  // Redraw only: nothing is evaluated, and a new series is started only when newPlot is set and
  // the sweep count is 1. counted is false, so sweepNumber ends as it was.
  DoAnalysis(series, sweep, sequence, newPlot && sweep->SweepCount == 1, false, false, true, newPlot, true);
}

// The index is one-based; anything beyond the configured or allocated slots gives NaN.
double GetLastResult_OnlineRun(int32_t index) {
  if (!matrix || index < 1 || index > Settings_Setup.OnlineResults || index > matrixSlots) return kNaN;
  return matrix[index - 1];
}

namespace {
// Only points up to Highest that also lie inside the allocated slots are returned.
const GraphPoint* Point(int32_t point, int32_t graph) {
  if (graph < 0 || graph >= kGraphs_OnlineTree) return nullptr;
  const GraphDescriptor& g = GraphDescr_OnlineGraphs[graph];
  if (!g.Points || point < 0 || point > g.Highest || point >= g.Slots) return nullptr;
  return &g.Points[point];
}
}  // namespace

double GetResult_X_OnlineRun(int32_t point, int32_t graph, int32_t entry) {
  const GraphPoint* p = Point(point, graph);
  return p && entry >= 0 && entry < kEntries_OnlineTree ? p->X[entry] : kNaN;
}

double GetResult_Y_OnlineRun(int32_t point, int32_t graph, int32_t entry) {
  const GraphPoint* p = Point(point, graph);
  return p && entry >= 0 && entry < kEntries_OnlineTree ? p->Y[entry] : kNaN;
}

bool GetEntryTarget_OnlineRun(int32_t, int32_t, int32_t, SeriesRecord*& series, SweepRecord*& sweep) {
  // The graphs keep no targets until their own layer stores them.
  series = nullptr;
  sweep = nullptr;
  return false;
}

// Walks a graph's ring of points from oldest to newest. State 0 starts, state 1 covers
// Newest+1..Highest, state 2 covers 0..Newest, state 3 is the newest point alone and state 4 ends.
// Example: Newest 2 and Highest 5 give points 3, 4, 5, 0, 1, 2. On ending, point is advanced once
// more.
bool ForEachDo_OnlineRun(int32_t graph, bool all, int32_t& point, int32_t& state) {
  if (graph < 0 || graph >= kGraphs_OnlineTree) {
    state = 4;
    return false;
  }
  const int32_t n = GraphDescr_OnlineGraphs[graph].Newest, h = GraphDescr_OnlineGraphs[graph].Highest;
  if (state == 0) {
    if (n < 0) state = 4;
    else if (!all) state = 3, point = n;
    else if (n < h) state = 1, point = n + 1;
    else state = 2, point = 0;
  } else if (!all) {
    state = 4;
  } else if (state == 1) {
    if (point < h) ++point;
    else point = 0, state = 2;
  } else if (state == 2) {
    if (point < n) ++point;
    else state = 4;
  } else {
    state = 4;
  }
  if (state < 4) return true;
  ++point;
  return false;
}

// True when an active graph has a used entry whose X or Y function belongs to the spectra, trace
// or histogram group.
bool IsParametric_OnlineRun(int32_t graph) {
  if (!OnlineMethod_OnlineBase || graph < 0 || graph >= kGraphs_OnlineTree) return false;
  const OnlineGraph& g = OnlineMethod_OnlineBase->Graphs[graph];
  if (!g.Active) return false;
  for (const OnlineEntry& e : g.Entries) {
    if (!e.Used) continue;
    for (int16_t n : {e.XFunction, e.YFunction}) {
      const OnlineFunction* f = Function(n);
      if (!f) continue;
      const KindGroup group = KindInfo_OnlineFill(f->Kind).group;
      if (group == KindGroup::Spectra || group == KindGroup::Trace || group == KindGroup::Histogram) return true;
    }
  }
  return false;
}

bool IsParametric_OnlineRun() {
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g)
    if (IsParametric_OnlineRun(g)) return true;
  return false;
}

// The window flags are raised for every graph placed in window 1 or 2, active or not. A graph
// counts as active only when it is switched on and has at least one used entry. Without a method
// every graph is inactive and the flags are left alone.
void SetActive_OnlineRun(bool& window1, bool& window2) {
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    d.Active = false;
    if (!OnlineMethod_OnlineBase) continue;
    const uint8_t w = OnlineRoot_OnlineBase ? OnlineRoot_OnlineBase->GraphWinNr[g] : 0;
    if (w == 1) window1 = true;
    if (w == 2) window2 = true;
    const OnlineGraph& graph = OnlineMethod_OnlineBase->Graphs[g];
    bool used = false;
    for (const OnlineEntry& e : graph.Entries) used = used || e.Used;
    d.Active = graph.Active && used;
  }
}

// Takes a zero-based window, while SetPlotted_OnlineRun takes 1 or 2, so SetPlotted_OnlineRun(1)
// makes HasGraph_OnlineRun(0) true.
bool HasGraph_OnlineRun(int32_t window) { return window >= 0 && window <= 1 && plotted[window]; }

bool RunCleared_OnlineRun() { return cleared; }

void SetPlotted_OnlineRun(int32_t window) {
  if (window == 1 || window == 2) plotted[window - 1] = true;
}

// Clears each graph, the sweep count and both window flags, and sets cleared, so
// RestoreGraphs_OnlineRun can tell that nothing has happened since.
void ClearGraphs_OnlineRun() {
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) SetClearedFlags_OnlineRun(g);
  sweepNumber = 0;
  cleared = true;
  plotted[0] = plotted[1] = false;
  ClearGraphs_OnlineGraphs();
}

namespace {
// What the cleared state of the graphs takes, kept by KeepGraphs_OnlineRun.
struct KeptGraph {
  double NormMax[kEntries_OnlineTree], NormMin[kEntries_OnlineTree];
  int32_t Newest, Highest, WrapPage, DrawnMethod, FirstGroup, FirstSeries;
  bool EraseWindow, FullFrame, FoldX, Rescale, AxesChanged, PlotNow, RedrawAll;
};
struct KeptRun {
  bool kept = false;
  int32_t sweepNumber = 0;
  bool cleared = false;
  bool plotted[2] = {false, false};
  KeptGraph graphs[kGraphs_OnlineTree];
} kept;

// keep=true copies the descriptor into the snapshot, and false copies the snapshot back into the
// descriptor.
void Exchange(KeptGraph& k, GraphDescriptor& d, bool keep) {
  auto take = [keep](auto& a, auto& b) {
    if (keep) a = b;
    else b = a;
  };
  for (int32_t e = 0; e < kEntries_OnlineTree; ++e) {
    take(k.NormMax[e], d.NormMax[e]);
    take(k.NormMin[e], d.NormMin[e]);
  }
  take(k.Newest, d.Newest);
  take(k.Highest, d.Highest);
  take(k.WrapPage, d.WrapPage);
  take(k.DrawnMethod, d.DrawnMethod);
  take(k.FirstGroup, d.FirstGroup);
  take(k.FirstSeries, d.FirstSeries);
  take(k.EraseWindow, d.EraseWindow);
  take(k.FullFrame, d.FullFrame);
  take(k.FoldX, d.FoldX);
  take(k.Rescale, d.Rescale);
  take(k.AxesChanged, d.AxesChanged);
  take(k.PlotNow, d.PlotNow);
  take(k.RedrawAll, d.RedrawAll);
}
}  // namespace

// Takes a snapshot of the run state and of each graph descriptor before the pictures are kept.
void KeepGraphs_OnlineRun() {
  kept.kept = true;
  kept.sweepNumber = sweepNumber;
  kept.cleared = cleared;
  kept.plotted[0] = plotted[0];
  kept.plotted[1] = plotted[1];
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) Exchange(kept.graphs[g], GraphDescr_OnlineGraphs[g], true);
  KeepPictures_OnlineGraphs();
}

void RestoreGraphs_OnlineRun() {
  // Every analysed sweep ends the cleared state, and every drawing marks
  // its window as holding graphs.
  const bool untouched = kept.kept && cleared && !plotted[0] && !plotted[1] && sweepNumber == 0;
  if (untouched) {
    sweepNumber = kept.sweepNumber;
    cleared = kept.cleared;
    plotted[0] = kept.plotted[0];
    plotted[1] = kept.plotted[1];
    for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) Exchange(kept.graphs[g], GraphDescr_OnlineGraphs[g], false);
  }
  RestorePictures_OnlineGraphs(untouched);
  kept.kept = false;
}

// Capped at kNoteValues, the number of values actually kept; callers' arrays need that many
// elements.
int32_t GetNoteResultCount_OnlineRun() { return std::min(noteCount, kNoteValues); }

void GetNoteResults_OnlineRun(double* values) {
  if (!values) return;
  for (int32_t i = 0; i < GetNoteResultCount_OnlineRun(); ++i) values[i] = noteResults[i];
}

void GetNoteResultsDescr_OnlineRun(NoteResultDescr* descr) {
  if (!descr) return;
  for (int32_t i = 0; i < GetNoteResultCount_OnlineRun(); ++i) descr[i] = noteDescr[i];
}

// The matrix is reallocated when the result count changes or none exists; on failure the settings
// keep their old counts. A change in the sweep count frees every graph's point storage.
bool ReallocateMatrix_OnlineRun(int32_t sweeps, int32_t results) {
  if (results != Settings_Setup.OnlineResults || !matrix) {
    if (!Allocate(results)) {
      WriteLine_TermIO("Allocating Analysis storage failed");
      return false;
    }
    Settings_Setup.OnlineResults = results;
  }
  if (sweeps != Settings_Setup.OnlineSweeps) {
    FreeStores();
    Settings_Setup.OnlineSweeps = sweeps;
  }
  return true;
}

// Initialize_OnlineRun must run after InitModule_OnlineRun, which leaves no matrix.
bool Initialize_OnlineRun() {
  if (!Allocate(Settings_Setup.OnlineResults)) {
    WriteAlertLine_TermIO("Allocating Analysis storage failed");
    return false;
  }
  ClearGraphs_OnlineRun();
  return true;
}

void Shutdown_OnlineRun() {
  FreeStores();
  delete[] matrix;
  matrix = nullptr;
  matrixSlots = 0;
}

// The two submodules are initialized only once. Every later call frees the stores and the matrix
// and resets the run state, so Initialize_OnlineRun must follow before results can be stored.
void InitModule_OnlineRun() {
  if (!initialized) {
    initialized = true;
    InitModule_OnlineFill();
    InitModule_OnlineFit();
  }
  Shutdown_OnlineRun();
  resultNumber = 0;
  plotted[0] = plotted[1] = false;
  newSeries = true;
  timeStart = 0.0;
  sweepNumber = 0;
  sendMode = 0;
  noteCount = 0;
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) {
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    d.Points = nullptr;
    d.Slots = 0;
    d.Active = false;
    d.Cleared = true;
    SetClearedFlags_OnlineRun(g);
  }
  // Results reach the formulas, the protocols and the configuration
  // window through these.
  LastResult_ParserProcs = GetLastResult_OnlineRun;
}
