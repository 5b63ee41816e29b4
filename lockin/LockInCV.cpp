/*
 * Recomputes the CV and GP lock-in traces of a sweep from the Real(Y) and Imag(Y) traces that
 * share their AD source. Each target point is a formula of the real and imaginary samples at the
 * same index. The trace then gets its Y range and zero recomputed, is written back to the data
 * file, and its samples are released. ComputeCVSweep_LockInCV picks the targets, ComputeTrace
 * finds the pair and fills the points, and StoreTrace writes the result. A missing partner trace
 * or DA source becomes an alert line, and that trace is left unchanged.
 */
#include "lockin/LockInCV.h"

#include <cstring>
#include <limits>

#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataTempFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "datafile/VectorUt.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "window/TermIO.h"

namespace {

// Marks points where a formula would divide by zero or a source sample is missing.
const float kNaN32 = std::numeric_limits<float>::quiet_NaN();
// 2π turns the stimulus cycle duration into the angular frequency of the CV formula.
constexpr double kTwoPi = 6.283185307179585;

TraceRecord* TraceAt(SweepRecord* sweep, int32_t i) { return static_cast<TraceRecord*>(Get_Tree(sweep, i)); }

// Writes the text followed by the target's tree label as one Notebook alert line; capacity bounds
// the length of the text part.
void MissingLine(const char* text, TraceRecord* target, int32_t capacity) {
  char line[256] = "";
  Assign_Strings(StrOut(line, capacity), StrIn::C(text));
  char label[80] = "";
  AppendLabel_TreeTools(target, label);
  Concat_Strings(StrOut(line, capacity), label);
  WriteAlertLine_TermIO(StrIn::C(line));
}

// Both outputs are reset first, so on a false return the missing one is null. If several lock-in
// traces of one kind share the source, the last one in the sweep wins. Each missing partner gets
// its own alert line.
bool FindRealAndImagTrace(SweepRecord* sweep, TraceRecord* target, Stimulation* stimulation, TraceRecord*& real,
                          TraceRecord*& imag) {
  real = imag = nullptr;
  StimChannel* source = GetTraceADSource_StimDecode(target, stimulation);
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    TraceRecord* t = TraceAt(sweep, i);
    if (!IsLockInTrace_LockIn(t) || GetTraceADSource_StimDecode(t, stimulation) != source) continue;
    if (t->SourceChannel == RealY_LockIn) real = t;
    if (t->SourceChannel == ImagY_LockIn) imag = t;
  }
  if (!real) MissingLine("LockIn Real Trace not found for: ", target, 255);
  if (!imag) MissingLine("LockIn Imaginary Trace not found for: ", target, 255);
  return real && imag;
}

bool StoreTrace(SweepRecord* sweep, TraceRecord* trace, Stimulation* stimulation) {
  bool temporary = false;
  if (!UseIt_DataTempFile(temporary)) return false;
  // Mode 0 is used when the temp file is in use and the trace was not already in it; otherwise
  // mode 1.
  const int32_t mode = temporary && !trace->InTempFile ? 0 : 1;
  trace->InTempFile = temporary;
  SetYrange_LockInCalc(trace);
  ComputeYrange_LockInCalc(trace);
  // The zero is recomputed from the new samples over the self channel's ZeroSegment; it is skipped
  // when the trace has no self channel.
  if (StimChannel* self = GetSelfChannel_LockIn(trace, stimulation))
    ComputeZeroData_VectorUt(sweep, trace, stimulation, self->ZeroSegment, 0.0, 1.0);
  const bool stored = StoreTrace_DataFile(trace, mode, true, true);
  if (!stored) {
    char line[80] = "LockIn: could not store ";
    Concat_Strings(line, "Trace ");
    Concat_Strings(line, trace->TraceLabel);
    Concat_Strings(line, ", ");
    char label[80] = "";
    AppendLabel_TreeTools(trace, label);
    Concat_Strings(line, label);
    WriteAlertLine_TermIO(line);
  }
  // Runs whether or not the store succeeded, so the caller must not read TraceData afterwards. An
  // early false from UseIt_DataTempFile returns before this and leaves the samples loaded.
  DeallocateTrace_DataFile(trace);
  return stored;
}

// Source samples beyond their length count as missing: NaN.
double At(const TraceRecord* t, int32_t i) {
  // A source without loaded samples also gives NaN. For example, a 500-point Real(Y) under a
  // 600-point target makes points 500..599 NaN.
  return t->TraceData && i < t->LoadedPoints ? static_cast<double>(t->TraceData[i]) : kNaN32;
}

void ComputeTrace(SweepRecord* sweep, TraceRecord* target, Stimulation* stimulation, bool cv) {
  TraceRecord *real = nullptr, *imag = nullptr;
  // A target without loaded samples has nowhere to write, so it is skipped silently.
  if (!FindRealAndImagTrace(sweep, target, stimulation, real, imag) || !target->TraceData) return;
  double omega = 0.0;
  if (cv) {
    StimChannel* stimulus = GetTraceDASource_StimDecode(target, stimulation);
    if (!stimulus) {
      MissingLine("LockIn Source DA-Channel not found for CV-trace: ", target, 79);
      return;
    }
    // For example, a cycle of 0.001 s gives omega ≈ 6283.19 rad/s. GP needs no frequency.
    omega = kTwoPi / GetLockInCycle_LockIn(stimulus);
  }
  // The loop runs over the target's own length, not over the lengths of the source traces.
  for (int32_t i = 0; i < target->LoadedPoints; ++i)
    target->TraceData[i] = cv ? CVPoint_LockInCV(At(real, i), At(imag, i), omega)
                              : GPPoint_LockInCV(At(real, i), At(imag, i));
  // A failed store was already reported by StoreTrace, and the caller goes on with the next trace.
  StoreTrace(sweep, target, stimulation);
}

}  // namespace

// Example: re 3, im 4 and omega 1000 give 25 / 4000 = 0.00625.
float CVPoint_LockInCV(double re, double im, double omega) {
  return im != 0.0 ? static_cast<float>((re * re + im * im) / (omega * im)) : kNaN32;
}
// Example: re 3 and im 4 give 25 / 3 ≈ 8.333.
float GPPoint_LockInCV(double re, double im) {
  return re != 0.0 ? static_cast<float>((re * re + im * im) / re) : kNaN32;
}

// The series is not used. A null sweep or stimulation does nothing. Tree indices run from 1, and a
// trace matches at most one of the two kinds.
void ComputeCVSweep_LockInCV(SeriesRecord*, SweepRecord* sweep, Stimulation* stimulation) {
  if (!sweep || !stimulation) return;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    TraceRecord* t = TraceAt(sweep, i);
    if (!IsLockInTrace_LockIn(t)) continue;
    if (t->SourceChannel == CV_LockIn) ComputeTrace(sweep, t, stimulation, true);
    if (t->SourceChannel == GP_LockIn) ComputeTrace(sweep, t, stimulation, false);
  }
}
