/*
 * Runs a scan as an acquisition series whose sweeps the scan fills point by point. Execute_SECMAq
 * prepares the acquisition descriptor and creates sweep 1 from a pool sequence; from then on the
 * descriptor's data-file copy takes that sequence's place. CreateNextSweep_SECMAq adds each
 * further line, the WriteToTrace_SECMAq overloads put samples into the trace buffers, and
 * WriteTraceToDisk_SECMAq, DisplaySweep_SECMAq and the statistics calls pass a filled line on.
 * Scanning_SECMAq and the StimBase acquiring flags together mark a running scan, and Stop_SECMAq
 * clears them and resets the descriptor.
 */
#include "secm/scan/SECMAq.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/SharedSamples.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "platform/PCursor.h"
#include "replay/TreeProcs.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// Set by a successful Execute_SECMAq and cleared by Stop_SECMAq; CreateNextSweep_SECMAq refuses to
// run while it is false.
bool Scanning_SECMAq = false;

namespace {

AqDescr& D() { return AqDescr_StimRun; }

// The sequence the scan runs: the data file's copy, which lives as long as
// the series (the pool sequence it came from is deleted right after the
// start).
Stimulation* InUse() {
  AqDescr& d = D();
  return d.StimCopy != nullptr ? d.StimCopy : d.Sequence;
}

bool FileTakesTraces() {
  const FileTrees& f = CurrTree_TreeTools;
  // Traces reach disk only while the data file is open and writable; otherwise they are kept in
  // memory only.
  return f.DataFile.isOpen && f.Writable;
}

// The traces of the new sweep get their buffers (the acquisition's trace
// buffers), the scan's sample count, NaN in every point and, when stored,
// their place in the data file.
bool StoreTraces(const char* xUnit) {
  AqDescr& d = D();
  Stimulation* seq = InUse();
  if (seq == nullptr || d.Sweep == nullptr) return false;
  auto* first = static_cast<StimChannel*>(Get_Tree(seq, 1));
  auto* segment = first != nullptr ? static_cast<StimSegment*>(Get_Tree(first, 1)) : nullptr;
  if (segment == nullptr || !(seq->SampleInterval > 0.0)) return false;
  // Example: a segment of 0.5 at an interval of 0.001 gives 500 points. A count below 1, above 1e9
  // or NaN stops the sweep.
  const double points = std::round(segment->Duration / seq->SampleInterval);
  if (!(points >= 1.0) || points > 1e9) return false;
  const int32_t n = int32_t(points);
  bool written = false;
  // Channels and traces are paired by index until either tree runs out.
  for (int32_t i = 1;; ++i) {
    auto* channel = static_cast<StimChannel*>(Get_Tree(seq, i));
    auto* trace = static_cast<TraceRecord*>(Get_Tree(d.Sweep, i));
    if (channel == nullptr || trace == nullptr) break;
    float* data = TrcBufferAdr_ContAlloc(i);
    const int32_t bytes = AllocatedBytes_ContAlloc(i);
    // A buffer smaller than the line would be written past its end.
    if (data == nullptr || bytes / 4 < n) {
      WriteAlertLine_TermIO("Storing traces failed.");
      return false;
    }
    Services_StimRun.FillTraceParams(trace, channel);
    trace->DataPoints = n;
    trace->LoadedPoints = n;
    trace->TraceData = data;
    trace->LoaderInt2 = bytes;
    Hold_SharedSamples(data, bytes, trace);
    trace->TraceData2 = nullptr;
    trace->LoaderInt1 = 0;
    trace->LoaderByte1 = 0;
    std::memset(trace->XUnit, 0, sizeof trace->XUnit);
    std::strncpy(trace->XUnit, xUnit != nullptr ? xUnit : "", sizeof trace->XUnit - 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every point stays NaN until the scan writes it.
    for (int32_t k = 0; k < n; ++k) data[k] = nan;
    // The trace goes to the file as soon as it is created, before any sample;
    // WriteTraceToDisk_SECMAq stores it again once the line is filled.
    if (GetStore_Tree(trace) && FileTakesTraces()) {
      if (!StoreTrace_DataFile(trace, 0, false, true)) {
        WriteAlertLine_TermIO("Storing traces failed.");
        return false;
      }
      written = true;
    }
  }
  // The sweep is flushed once, after all its traces, and only when at least one was written.
  if (written) FlushSweep_StimRun();
  UpdateParameters_TreeProcs();
  return true;
}

bool CreateSweep(Stimulation* sequence, int32_t sweep, const char* xUnit) {
  AqDescr& d = D();
  // Sweep numbers 0 and 1 both count as the series' first sweep.
  const bool first = sweep < 2;
  char label[2] = "";
  bool traces = false;
  // The scan's sample step is its own (a distance per sample, or the time
  // of a slow line), not an interval the interface has to keep: the copy
  // stored with the series keeps it as the scan set it.
  const double interval = sequence->SampleInterval;
  if (SetupSweep_StimRun(label, 0, sequence, first, sweep, true, false, false)) {
    if (PrepareStimulus_StimRun(first, 2) && FillAmplFields_StimRun(d.SweepNumber) &&
        FillSweepFields_StimRun(first)) {
      if (d.StimCopy != nullptr) d.StimCopy->SampleInterval = interval;
      Services_StimRun.NewSelection(d.Sweep);
      traces = StoreTraces(xUnit);
      // The sweep is time-stamped only when its traces got buffers; the timer is relative to the
      // stimulus timer start.
      if (traces) {
        const double now = GetTime_RealTime();
        d.Sweep->SweepTime = now;
        d.Sweep->SweepTimer = now - State_StimBase.TimerStart;
      }
    }
  }
  return traces;
}

}  // namespace

void InitModule_SECMAq() { Scanning_SECMAq = false; }
void Shutdown_SECMAq() { Stop_SECMAq(); }

bool Execute_SECMAq(Stimulation* sequence, const char* xUnit) {
  // One acquisition at a time; the message tells a running scan apart from any other acquisition.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO(StrIn::C(Scanning_SECMAq ? "Cannot start a Scan while processing another one!"
                                                   : "Cannot start a Scan while acquiring!"));
    return false;
  }
  if (sequence == nullptr) return false;
  if (!Settings_Setup.OverlaySweeps) Erase_Display(true, false);
  ClearStatistics_SECMAq();
  SetElectrodeArea_SECMAmpl();
  GetStoreParams_SECMScan();
  InitAqDescr_StimRun();
  if (!CreateSweep(sequence, 1, xUnit)) {
    // Nothing runs: the descriptor no longer names a sequence.
    D().Sequence = nullptr;
    return false;
  }
  // The pool sequence may be deleted now; later sweeps come from the copy.
  D().Sequence = D().StimCopy;
  Scanning_SECMAq = true;
  State_StimBase.Acquiring = true;
  State_StimBase.SECMAqRunning = true;
  UpdateStatus_ControlDialog();
  return true;
}

bool ExecAndDelete_SECMAq(Stimulation*& sequence, const char* xUnit) {
  if (sequence == nullptr) return false;
  Stimulation* shown = GetCurrentSequence_PgfDialog();
  const bool result = Execute_SECMAq(sequence, xUnit);
  void* record = sequence;
  // The pool sequence is deleted whether the start succeeded or not; a running scan works from the
  // copy.
  if (PgfPoolTree_PgfBase != nullptr) Delete_Tree(PgfPoolTree_PgfBase, record);
  sequence = nullptr;
  // If the descriptor still names the deleted record, that pointer is cleared.
  if (D().Sequence == record) D().Sequence = nullptr;
  // The sequence the editor shows is refreshed, unless it was the one just deleted.
  if (shown != nullptr && shown != record) UpdateSeqPool_ControlDialog(shown);
  return result;
}

bool CreateNextSweep_SECMAq(int32_t sweep, const char* xUnit) {
  Stimulation* seq = InUse();
  // Sweep numbers beyond the sequence's sweep count are refused.
  if (!Scanning_SECMAq || seq == nullptr || seq->NumberSweeps < sweep) return false;
  return CreateSweep(seq, sweep, xUnit);
}

TraceRecord* GetTrace_SECMAq(int32_t sweep, int32_t trace) {
  AqDescr& d = D();
  Stimulation* seq = InUse();
  if (d.Series == nullptr || seq == nullptr) return nullptr;
  // In a series that is not stored, every sweep number maps to the first sweep.
  auto* s = static_cast<SweepRecord*>(Get_Tree(d.Series, GetStore_Tree(d.Series) ? sweep : 1));
  if (s == nullptr || s->SweepCount > seq->NumberSweeps) return nullptr;
  // The found sweep becomes the descriptor's current sweep, which DisplaySweep_SECMAq and the
  // statistics then use.
  d.Sweep = s;
  return static_cast<TraceRecord*>(Get_Tree(s, trace));
}

bool WriteToTrace_SECMAq(double value, TraceRecord* trace, int32_t index) {
  // An index outside the trace's buffer would write into another trace's.
  if (trace == nullptr || trace->TraceData == nullptr || index < 0 || index >= trace->LoadedPoints) return false;
  // Samples are narrowed to float.
  trace->TraceData[index] = float(value);
  return true;
}

bool WriteToTrace_SECMAq(double value, int32_t sweep, int32_t trace, int32_t index) {
  return WriteToTrace_SECMAq(value, GetTrace_SECMAq(sweep, trace), index);
}

void WriteTraceToDisk_SECMAq(int32_t sweep, int32_t trace) {
  TraceRecord* t = GetTrace_SECMAq(sweep, trace);
  if (t == nullptr || !GetStore_Tree(t) || !FileTakesTraces()) return;
  t->LoaderByte1 = 0;
  // The Y range is recomputed from the filled data before the trace is stored again.
  GetTraceYrange_DataFile(t, t->TraceData, t->LoadedPoints);
  if (!StoreTrace_DataFile(t, 1, false, true)) {
    WriteAlertLine_TermIO("Storing traces failed.");
    return;
  }
  FlushSweep_StimRun();
  UpdateParameters_TreeProcs();
}

void DisplaySweep_SECMAq() {
  AqDescr& d = D();
  if (d.Sweep == nullptr) return;
  ShowShape_PCursor(2);
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(d.Sweep, i));
    if (t == nullptr) continue;
    t->LoaderByte1 = 0;
    GetTraceYrange_DataFile(t, t->TraceData, t->LoadedPoints);
  }
  if (!Settings_Setup.OverlaySweeps) Erase_Display(true, false);
  Sweep_Display(d.Group, d.Series, d.Sweep, false, false, false);
}

bool UpdateOnlineAnalysis_SECMAq() {
  AqDescr& d = D();
  if (d.Sweep == nullptr || d.Series == nullptr) return false;
  return DisplayOnlineSweep_TreeProcs(d.Group, d.Series, d.Sweep, true);
}

void ClearStatistics_SECMAq() { UpdateStatistics_OsciDialog(nullptr, nullptr, nullptr, nullptr, 0); }

void UpdateStatistics_SECMAq() {
  AqDescr& d = D();
  Stimulation* seq = InUse();
  if (seq == nullptr) return;
  UpdateStatistics_OsciDialog(d.Group, d.Series, d.Sweep, nullptr, seq->NumberSweeps);
}

void Stop_SECMAq() {
  // Only an acquisition started by this module is ended here; Scanning_SECMAq is cleared in every
  // case.
  if (State_StimBase.Acquiring && Scanning_SECMAq) {
    State_StimBase.Acquiring = false;
    State_StimBase.SECMAqRunning = false;
    UpdateStatus_ControlDialog();
    InitAqDescr_StimRun();
  }
  Scanning_SECMAq = false;
}
