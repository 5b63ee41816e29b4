// "Compress Target": the marked traces below the current target packed in
// place by an integer factor, each group of points replaced by its mean;
// and the deconvolution of a series, which removes a first-order lag from
// one trace of every sweep in a copy of the series.
//
// A trace whose rewrite fails gets its previous bytes and record back, so
// that the file never holds a half-packed trace the tree does not describe.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/ForAll.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "dialogs/InputDialog.h"
#include "records/SECMBase.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "state/StimBase.h"

namespace {

// Shortcuts to the shared tree, stimulus and operations state.
FileTrees& T() { return CurrTree_TreeTools; }
StimBaseState& S() { return State_StimBase; }
TreeOpsState& Ops() { return Ops_TreeProcs; }

// The stimulation named by the sweep's 1-based StimCount, or NIL when the sweep or the stimulation
// tree is NIL or the count lies outside 1..Entries_Tree.
Stimulation* StimOf(const SweepRecord* sweep) {
  FileTrees& t = T();
  if (!sweep || !t.StimRoot || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(t.StimRoot)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(t.StimRoot, sweep->StimCount));
}

// The 1-based i-th child as R, or NIL for a NIL parent or an index out of range, so a chain of
// Child calls gives NIL at the first missing level.
template <typename R>
R* Child(void* parent, int32_t i) {
  return parent && i >= 1 && i <= Entries_Tree(parent) ? static_cast<R*>(Get_Tree(parent, i)) : nullptr;
}

// A hook that is not installed counts as no; traces it calls lock-in or chirp are packed but never
// leave their channel's factor pending.
bool IsComputedTrace(const TraceRecord* trace) {
  return (IsLockInTrace_DataHooks && IsLockInTrace_DataHooks(trace)) ||
         (IsChirpTrace_DataHooks && IsChirpTrace_DataHooks(trace));
}

// A stored factor of 0 or below counts as 1.
int32_t ChannelFactor(const StimChannel* c) { return c->CompFactor > 0 ? c->CompFactor : 1; }

// Clamps at the int32 maximum: 65536 * 65536 gives 2147483647 instead of wrapping.
int32_t Times(int32_t a, int32_t b) {
  const int64_t p = int64_t(a) * b;
  return p > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(p);
}

// The stored bytes and record of a trace, to be put back when its rewrite
// fails.
struct Backup {
  TraceRecord record{};
  std::vector<uint8_t> bytes;
  // Set only when bytes hold the trace's whole stored data; the record is restored either way.
  bool valid = false;
};

// Saves the record always and the bytes only for a non-interleaved trace of 1 to INT32_MAX bytes,
// while other traces return true with valid false; false only when positioning or reading fails or
// delivers fewer bytes than the trace holds.
bool Take(TraceRecord* trace, Backup& b) {
  b.record = *trace;
  b.valid = false;
  const int64_t size = int64_t(std::max(trace->DataPoints, 0)) * BytesPerPoint_DataFile(trace->DataFormat);
  if (IsInterleaved_DataFile(trace) || size <= 0 || size > std::numeric_limits<int32_t>::max()) return true;
  b.bytes.resize(size_t(size));
  IOHandle& file = GetCurrFileHandle_DataFile(trace);
  int32_t count = int32_t(size);
  if (!SetPosition_IOBytes(file, 0, trace->DataOffset) || !Read_IOBytes(file, count, b.bytes.data()) ||
      count != int32_t(size)) {
    WriteAlertLine_Hooks("Trace could not be read before rewriting it.");
    return false;
  }
  b.valid = true;
  return true;
}

// Writes the bytes back through the saved record's handle and offset, then puts the record back
// even when that write failed, which only raises an alert.
void Restore(TraceRecord* trace, const Backup& b) {
  if (b.valid) {
    IOHandle& file = GetCurrFileHandle_DataFile(&b.record);
    int32_t count = int32_t(b.bytes.size());
    if (!SetPosition_IOBytes(file, 0, b.record.DataOffset) || !Write_IOBytes(file, count, b.bytes.data()) ||
        count != int32_t(b.bytes.size()))
      WriteAlertLine_Hooks("Trace could not be restored after a failed rewrite.");
  }
  *trace = b.record;
}

// Fills the factor table from one sweep's traces and clears every pending channel; it runs only
// when the series changes, so later sweeps of a series use the table of the first sweep handled in
// it.
void FillTable(SeriesRecord* series, SweepRecord* sweep) {
  TreeOpsState& o = Ops();
  const TreeProcsStart& v = Start_TreeProcs;
  o.LastTargetSeries_16 = series;
  o.LastTargetStim_18 = StimOf(sweep);
  std::fill(std::begin(o.TraceCommpression_21), std::end(o.TraceCommpression_21), 0);
  std::fill(std::begin(o.PendingChannel), std::end(o.PendingChannel), nullptr);
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    auto* t = Child<TraceRecord>(sweep, k);
    const int32_t n = t->TraceCount;
    // Numbers outside 0..32 have no slot and CompressTrace_105 reads them as factor 0, so they are
    // never packed.
    if (n < 0 || n > 32) continue;
    StimChannel* c = o.LastTargetStim_18 ? GetTraceADSource_StimDecode(t, o.LastTargetStim_18) : nullptr;
    if (!c || (S().MarkedOnly && !GetMark_Tree(t))) {
      o.TraceCommpression_21[n] = 0;
    } else if (v.maxCompression > 0) {
      const int32_t m = v.maxCompression, f = ChannelFactor(c);
      // Rounded up so stored and new factor together reach the maximum: maximum 10 and stored
      // factor 3 give (10+2)/3 = 4, and 3 * 4 = 12. The stored factor stays unchanged on this
      // path.
      o.TraceCommpression_21[n] = (m + f - 1) / f;
    } else {
      o.TraceCommpression_21[n] = v.compressFactor;
      // The channel takes the factor once one of its traces is compressed.
      if (!IsComputedTrace(t)) o.PendingChannel[n] = c;
    }
  }
}

// For example TRACE_1_2_3_1 for group 1, series 2, sweep 3, trace 1; a NIL group shows as 0.
std::string Position(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) {
  return "TRACE_" + std::to_string(g ? g->GroupCount : 0) + "_" + std::to_string(s->SeriesCount) + "_" +
         std::to_string(w->SweepCount) + "_" + std::to_string(t->TraceCount);
}

bool CompressSweep_106(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void*) {
  SetWatchCursor_Mouse();
  return InSweep_ForAll(group, series, sweep, CompressTrace_105, false);
}
bool CompressSeries_107(GroupRecord* group, SeriesRecord* series, void*) {
  return InSeries_ForAll(group, series, CompressSweep_106, nullptr);
}
bool CompressGroup_108(GroupRecord* group, void*) { return InGroup_ForAll(group, CompressSeries_107, nullptr); }

}  // namespace

// Skips unmarked traces when only marked count, refuses a read-only file, rebuilds the table on a
// new series, then backs up, packs in place and restores on failure; a factor of 0 or 1 leaves the
// trace as it is and counts as success.
bool CompressTrace_105(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  TreeOpsState& o = Ops();
  if (S().MarkedOnly && !GetMark_Tree(trace)) return true;
  // Temp-file traces can be rewritten even when the data file is closed or not writable.
  if (!trace->InTempFile && !(T().DataFile.isOpen && T().Writable)) {
    std::string line = "Trace is read-only: " + Position(group, series, sweep, trace) + " - Series: ";
    line.append(series->SeriesLabel, strnlen(series->SeriesLabel, sizeof series->SeriesLabel));
    WriteAlertLine_Hooks(line.c_str());
    return false;
  }
  if (series != o.LastTargetSeries_16) FillTable(series, sweep);
  const int32_t n = trace->TraceCount;
  const int32_t factor = n >= 0 && n <= 32 ? o.TraceCommpression_21[n] : 0;
  if (factor <= 1) return true;
  // Kept between traces: a fresh trace-long copy for every trace cost more
  // than the compression (each page of it faulted in anew).
  static Backup backup;
  if (!Take(trace, backup)) return false;
  if (!CompressTrace_DataFile(trace, factor)) {
    Restore(trace, backup);
    return false;
  }
  // Only the first packed trace of a channel multiplies its factor: clearing every slot naming it
  // keeps the channel's other traces from multiplying again. A stored factor of 2 and a factor of
  // 4 give 8.
  if (StimChannel* c = n >= 0 && n <= 32 ? o.PendingChannel[n] : nullptr) {
    c->CompFactor = Times(ChannelFactor(c), Start_TreeProcs.compressFactor);
    for (StimChannel*& p : o.PendingChannel)
      if (p == c) p = nullptr;
  }
  return true;
}

// The inputs are 16-bit and become the new defaults; packing then starts at the selection's level,
// from all groups at the root down to one trace at level 4.
void Compress_TreeProcs() {
  TreeProcsStart& v = Start_TreeProcs;
  int16_t factor = static_cast<int16_t>(v.compressFactor), maximum = static_cast<int16_t>(v.maxCompression);
  if (!Two_InputDialog("Compress marked traces:", "factor:", &factor, ShortInt_InputDialog,
                       "max. compression (0: off):", &maximum, ShortInt_InputDialog))
    return;
  v.compressFactor = factor;
  v.maxCompression = maximum;
  bool updateFlag = false;
  CursorShape cursor = Arrow_CursorShape;
  if (!ProcessPrepare_87(updateFlag, cursor, true)) return;
  FillSelection_TreeDialog(T().Target);
  const TreeSelection s = T().Selection;
  switch (s.Level) {
    case 0: InRoot_ForAll(s.Root, CompressGroup_108, nullptr); break;
    case 1: CompressGroup_108(s.Group, nullptr); break;
    case 2: CompressSeries_107(s.Group, s.Series, nullptr); break;
    case 3: CompressSweep_106(s.Group, s.Series, s.Sweep, nullptr); break;
    case 4: CompressTrace_105(s.Group, s.Series, s.Sweep, s.Trace); break;
    default: break;
  }
  ProcessFinish_88(updateFlag, cursor);
}

// ---- deconvolution ------------------------------------------------------------------------------

void Deconvolute_TreeProcs(const float* x, float* y, int32_t count, float factor, bool forwards) {
  if (count <= 0) return;
  const double divisor = 1.0 - double(factor);
  // For x = 1, 1, 2 and factor 0.5 forwards: y0 = (1 - 0.5)/0.5 = 1, y1 = 1, y2 = (2 - 0.5)/0.5 =
  // 3. previous holds the input, not the output, so each y depends on two inputs only.
  float previous = forwards ? x[0] : x[count - 1];
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = forwards ? k : count - 1 - k;
    const float numerator = x[i] - factor * previous;
    y[i] = static_cast<float>(double(numerator) / divisor);
    previous = x[i];
  }
}

// Checks the selection and the trace format first, copies the series, then for each sweep loads
// the source trace, removes the lag and writes the result over the copy's trace at the same
// position; odd sweeps run forwards, even ones backwards.
void DeconvoluteSeries_TreeProcs() {
  FileTrees& t = T();
  if (t.Target) FillSelection_TreeDialog(t.Target);
  if (!t.DataFile.isOpen || !t.Target || t.Selection.Level != 2) {
    WriteLine_Hooks("SeriesLevel must be selected in Data Tree");
    return;
  }
  float factor = DeconvFactor_SECMBase;
  int32_t position = 1;
  if (!Two_InputDialog("Deconvolution Parameters:", "     Factor (0-1)", &factor, Real_InputDialog, "     Trace",
                       &position, LongInt_InputDialog))
    return;
  // Held inside 0.001 .. 0.999; what is not a number counts as the least.
  const double entered = factor;
  if (!(entered >= 0.001)) factor = 0.001f;
  else if (entered > 0.999) factor = 0.999f;
  char text[96] = "Deconvolution Factor =    ";
  Scientific_Decode(factor, text, 17);
  WriteLine_Hooks(text);
  DeconvFactor_SECMBase = factor;

  GroupRecord* group = t.Selection.Group;
  SeriesRecord* series = t.Selection.Series;
  // The trace is checked before anything is copied: a trace number the
  // first sweep does not have leaves the tree and the file as they are.
  auto* first = Child<TraceRecord>(Child<SweepRecord>(series, 1), position);
  if (!first || first->DataFormat != Real32Format_DataFile) {
    WriteLine_Hooks("Wrong Data Format");
    return;
  }
  bool updateFlag = false;
  CursorShape cursor = Arrow_CursorShape;
  if (!ProcessPrepare_87(updateFlag, cursor, false)) return;
  const auto finish = [&] { ProcessFinish_88(updateFlag, cursor); };
  if (!DuplicateSeries_97(group, series, nullptr)) {
    finish();
    return;
  }
  WriteLine_Hooks(std::string(series->SeriesLabel, strnlen(series->SeriesLabel, 32)).c_str());
  if (series->Scan.ScanAlternate) WriteLine_Hooks("Alternate Scan");
  // The copy is taken as the last series of the last group; if none is found, or it is the source
  // itself, the command ends with only the finish step.
  GroupRecord* lastGroup = Child<GroupRecord>(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
  SeriesRecord* copy = Child<SeriesRecord>(lastGroup, Entries_Tree(lastGroup));
  if (!copy || copy == series) {
    finish();
    return;
  }
  std::vector<float> x, y;
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    SweepRecord* sourceSweep = Child<SweepRecord>(series, i);
    SweepRecord* targetSweep = Child<SweepRecord>(copy, i);
    TraceRecord* source = Child<TraceRecord>(sourceSweep, position);
    TraceRecord* target = Child<TraceRecord>(targetSweep, position);
    // A sweep missing the trace in either series stops the loop; the copy's later sweeps keep the
    // duplicated data.
    if (!source || !target) break;
    // Capped at the copy's points: 1000 source points and 800 copy points give 800.
    const int32_t n = std::min(source->DataPoints, target->DataPoints);
    if (n <= 0) continue;
    if (!LoadCopy_TreeProcs(sourceSweep, source, n, x)) break;
    y.assign(x.size(), 0.0f);
    Deconvolute_TreeProcs(x.data(), y.data(), int32_t(x.size()), factor, i % 2 == 1);
    Backup backup;
    // A failed backup or write stops the loop; sweeps already written stay deconvoluted.
    if (!Take(target, backup)) break;
    if (!StoreCopy_TreeProcs(target, y.data(), int32_t(y.size()))) {
      Restore(target, backup);
      WriteAlertLine_Hooks("Storing traces failed.");
      break;
    }
  }
  finish();
}
