// A finished sweep: leak averaging and subtraction, computed traces,
// storing and flushing; the outputs after the sweep; the end of a series.
#include <cstring>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/Digitizer.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRunSweep.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DisplayHooks.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/StimDecode.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "datafile/VectorUt.h"
#include "daq/Tanq.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

AqDescr& D() { return AqDescr_StimRun; }
StimRunSweepServices& S() { return SweepServices_StimRun; }

StimChannel* ChannelAt(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }
TraceRecord* TraceAt(SweepRecord* w, int32_t i) { return static_cast<TraceRecord*>(Get_Tree(w, i)); }
bool IsLeak(const TraceRecord* t) { return (t->DataKind & LeakBit_Pulsed) != 0; }

// The average leak trace: the sum of the leak responses less their zero
// offsets, divided by the leak size and the number of leaks.
void AverageLeaks() {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  const int32_t n = copy->NumberOfLeaks > 0 ? copy->NumberOfLeaks : 1;
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep); ++i) {
    TraceRecord* t = TraceAt(d.Sweep, i);
    if (!IsLeak(t) || t->LeakTraces != 0 || !t->TraceData) continue;
    StimChannel* source = GetTraceDASource_StimDecode(t, copy);
    if (!source) continue;
    const double size = source->LeakSize != 0.0 ? source->LeakSize : 1.0;
    const double divisor = size * n;
    const double zero = t->ZeroData;
    for (int32_t k = 0; k < t->LoadedPoints; ++k)
      t->TraceData[k] = static_cast<float>((t->TraceData[k] - zero) / divisor);
    t->ZeroData = 0.0;
  }
}

// Subtracts (sign -1) or adds back (+1) each main trace's leak trace.
bool ApplyLeaks(double sign) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  if (copy->LeakCompMode == 1) return true;
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep); ++i) {
    TraceRecord* t = TraceAt(d.Sweep, i);
    if (IsLeak(t) || t->LeakCount <= 0) continue;
    StimChannel* channel = GetTraceADSource_StimDecode(t, copy);
    if (!channel || channel->LeakStore == 3) {
      t->LeakCount = 0;
      continue;
    }
    TraceRecord* leak = nullptr;
    if (!GetLeakTrace_DisplayHooks(d.Sweep, t, leak) || !leak || !leak->TraceData ||
        !t->TraceData) {
      WriteLine_TermIO("leak trace missing!");
      return false;
    }
    const int32_t n = t->LoadedPoints < leak->LoadedPoints ? t->LoadedPoints : leak->LoadedPoints;
    for (int32_t k = 0; k < n; ++k)
      t->TraceData[k] = static_cast<float>(t->TraceData[k] + sign * leak->TraceData[k]);
  }
  return true;
}

void ComputeTraces() {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep); ++i) {
    TraceRecord* t = TraceAt(d.Sweep, i);
    StimChannel* channel = GetTraceADSource_StimDecode(t, copy);
    if (channel && (t->DataKind & VirtualBit_Pulsed) != 0 && channel->BuildInstruction[0] != 0) {
      char message[256] = "";
      if (!S().ComputeTrace(channel, t, d.Sweep, StrOut(message)) && message[0] != 0)
        WriteLine_TermIO(StrIn::C(message));
    }
    if (channel && t->TraceData)
      SweepServices_StimRun.PhotometryTrace(copy, channel, d.Series, d.Sweep, t, t->LoadedPoints);
    if (t->TraceData) {
      // The range found here is kept with the trace, so that opening the
      // file does not load every trace again to find it.
      GetTraceYrange_DataFile(t, t->TraceData, t->LoadedPoints);
      if (t->LoaderByte1) t->YMinMaxValid = true;
    }
  }
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep); ++i) {
    TraceRecord* t = TraceAt(d.Sweep, i);
    StimChannel* channel = GetTraceADSource_StimDecode(t, copy);
    if (channel && channel->AdcMode == 4)
      ComputeZeroData_VectorUt(d.Sweep, t, copy, channel->ZeroSegment, 0.5, 1.0);
  }
  // The ROI values of the imaging application go into the imaging traces
  // before they are stored.
  bool imaging = false;
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep) && !imaging; ++i) {
    const TraceRecord* t = TraceAt(d.Sweep, i);
    imaging = (t->DataKind & VirtualBit_Pulsed) != 0 && t->SourceChannel >= 31 && t->SourceChannel <= 60;
  }
  if (imaging) SweepServices_StimRun.ImagingProcessData(true);
}

bool StoreTraces() {
  AqDescr& d = D();
  FileTrees& f = CurrTree_TreeTools;
  if (!f.DataFile.isOpen || !f.Writable) return true;
  int32_t remembered = d.StoreSeries ? -1 : f.StartPosition;
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep); ++i) {
    TraceRecord* t = TraceAt(d.Sweep, i);
    if (remembered < 0 && !GetStore_Tree(t)) remembered = f.StartPosition;
    const bool averaged = StoreAveraged_TraceBuffer(t);
    if (t->DataFormat == Int16Format_DataFile || t->DataFormat == Int32Format_DataFile) {
      t->CurrentFactor = t->DataFactor != 0.0 ? t->DataFactor : 1.0;
      t->CurrentOffset = 0.0;
    } else {
      t->CurrentFactor = 1.0;
      t->CurrentOffset = 0.0;
    }
    if (!StoreTrace_DataFile(t, averaged ? 1 : 0, false, true)) {
      WriteLine_TermIO("Storing traces failed.");
      void* entry = t;
      Unselect_FileIO(entry);
      Delete_Tree(f.PulsedTree, entry);
      if (remembered >= 0) f.StartPosition = remembered;
      // The sweep lacks this trace and the samples of those after it: it
      // is not complete, and the end of the series removes it.
      d.SweepStopped = false;
      return false;
    }
  }
  if (remembered >= 0) f.StartPosition = remembered;
  FlushSweep_StimRun();
  return true;
}

void ResetDac(int32_t channel) {
  if (channel >= 0 && channel <= 7) S().OutputVoltage(channel, IO_Digitizer.Dac[channel].Holding);
}

// Outputs whose last segment is continuous go back to their I/O value.
void SetEndPotential() {
  Stimulation* copy = D().StimCopy;
  for (int32_t i = 1; i <= Entries_Tree(copy); ++i) {
    StimChannel* c = ChannelAt(copy, i);
    if (c->DacMode != 1) continue;
    if (c->HoldLastSeg) {
      if (c->DacChannel >= 0 && c->DacChannel < kDaSlots_StimGen)
        S().SetLastSegAmpl(c, LastAmplitudes_StimGen[c->DacChannel], c->DacChannel);
      continue;
    }
    auto* last = static_cast<StimSegment*>(Get_Tree(c, Entries_Tree(c)));
    if (last && last->SegmentClass == 2) ResetDac(c->DacChannel);
  }
}

// After a sub-sweep. A running gap-free stream goes on to the next pulse:
// only the end potential is set.
void UpdateAmplifierSettings() {
  if (IsAcquiring_GapFree()) {
    SetEndPotential();
    return;
  }
  if (TanqIsBusy_StimRun() && !D().Simulated) Halt_Tanq();
  SetEndPotential();
  S().UpdateAmplifierSettings();
}

void ResetDacs() {
  AqDescr& d = D();
  const bool busy = TanqIsBusy_StimRun();
  ResetState_StimRun();
  if (d.Sequence) {
    const bool quiet = !busy && d.SweepKind != 1 && d.SweepKind != 3 &&
                       State_StimBase.ControlStatus != 4;
    if (!quiet) {
      if (busy && !d.Simulated) Halt_Tanq();
      for (int32_t i = 1; i <= Entries_Tree(d.Sequence); ++i) {
        StimChannel* c = ChannelAt(d.Sequence, i);
        if (c->DacMode == 1) ResetDac(c->DacChannel);
      }
    }
  }
  S().UpdateAfterAq();
}

// The lock-in values that produced the sweep's results go with every
// amplifier state of the series, sweep by sweep.
void StoreLockInValues() {
  AqDescr& d = D();
  if (Settings_Setup.LockInOn && d.Series && d.StimCopy && d.StimCopy->LockInEnabled)
    Services_StimRun.StoreLockInValues(d.Series->AmplStateSeries);
}

void FlushSeries() {
  AqDescr& d = D();
  if (!d.StoreSeries || Settings_Setup.FileFlush == 0 || !d.Series || !d.Sweep) return;
  if (d.HTSweeps <= 1 && d.HTSeriesCount <= 1) AppendSweep_FileIO(d.Group, d.Series, d.Sweep, false);
}

}  // namespace

bool StopSweep_StimRun(bool lastPart, double now) {
  AqDescr& d = D();
  if (!d.Sequence || !d.Sweep || !d.StimCopy) return false;
  d.SweepStopped = lastPart;
  const bool simulated = d.Simulated;
  // The board's run is read below (and halted there); only the guard goes.
  SetGuard_Tanq(nullptr, false);
  // A continuous run has read and stored its chunks while it ran.
  if (Running_Continuous) {
    if (!simulated && !IsAcquiring_GapFree()) Halt_Tanq();
    ResetState_StimRun();
    UpdateAmplifierSettings();
    Stored_Continuous();
    if (lastPart && !S().ReadExternalTraces(d.Series, d.Sweep, d.StimCopy, true)) {
      d.SweepStopped = false;
      return false;
    }
    Displayed_Continuous();
    FinishedAverage_TraceBuffer();
    if (lastPart) StoreLockInValues();
    return true;
  }
  int32_t count = d.ActualPoints - AfterStimPoints_StimGen;
  if (count < 0) count = 0;
  // A sweep broken off, one whose samples stopped coming, or one stopped
  // while its trigger was still awaited, has only what arrived; the board
  // is never asked for more.
  if (State_StimBase.ControlStatus == 4 || d.ReadTimeout || d.WaitForTrigger) {
    int32_t arrived = 0;
    bool running = false, timeout = false;
    if (!AvailableSamples_StimRun(arrived, now, running, timeout)) arrived = 0;
    if (arrived < count) {
      if (!Settings_Setup.BreakStore) {
        d.SweepStopped = false;
        if (!simulated) Halt_Tanq();
        ResetState_StimRun();
        return false;
      }
      if (arrived < 0) arrived = 0;
      d.ActualPoints = arrived;
      count = arrived;
    }
  }
  const bool read = ReadPulsedData_StimRun(count, now);
  ResetState_StimRun();
  if (!read) return false;
  UpdateAmplifierSettings();
  if (!AdcToTraceBuffer_StimRun(count)) return false;
  if (!lastPart) {
    FinishedAverage_TraceBuffer();
    return true;
  }
  // The lock-in analyses the responses as recorded, before leak
  // subtraction changes them; its result traces are stored with the rest.
  S().ComputeLockIn(d.Series, d.Sweep, d.StimCopy);
  if (d.HasChirp) S().ComputeChirp(d.Series, d.Sweep, d.StimCopy);
  AverageLeaks();
  if (!ApplyLeaks(-1.0)) return false;
  // A sweep without its slave traces is not stored.
  if (!S().ReadExternalTraces(d.Series, d.Sweep, d.StimCopy, false)) {
    d.SweepStopped = false;
    return false;
  }
  ComputeTraces();
  if (!StoreTraces()) return false;
  if (!Settings_Setup.SubtractLeak) ApplyLeaks(1.0);
  for (int32_t i = 1; i <= Entries_Tree(d.Sweep); ++i)
    if (!ApplySettingsToTrace_DataFile(d.Sweep, TraceAt(d.Sweep, i))) return false;
  FinishedAverage_TraceBuffer();
  StoreLockInValues();
  return true;
}

void FlushSweep_StimRun() {
  AqDescr& d = D();
  if (!d.StoreSeries || Settings_Setup.FileFlush != 2 || !d.Sweep || !d.StimCopy) return;
  if (d.Sweep->SweepCount >= d.StimCopy->NumberSweeps) return;
  if (d.HTSweeps > 1 || d.HTSeriesCount > 1) return;
  AppendSweep_FileIO(d.Group, d.Series, d.Sweep, false);
}

void DisplaySweep_StimRun(bool lastSweep) {
  AqDescr& d = D();
  if (!d.Sweep || !d.Series) return;
  Services_StimRun.NewSelection(d.Sweep);
  d.Series->NumberSweeps = d.Sweep->SweepCount;
  S().DisplayOnlineSweep(d.Group, d.Series, d.Sweep, lastSweep);
  S().AfterSweep();
}

bool EndOfSeries_StimRun(bool& reselect, bool stop) {
  (void)stop;
  AqDescr& d = D();
  bool result = true;
  reselect = false;
  const bool hadSeries = d.Series != nullptr;
  if (d.Series && d.Sweep) {
    if (!S().EndOfSeriesProbe()) result = false;
    if (!d.SweepStopped) {
      Stimulation* stim = nullptr;
      RemoveSweep_FileIO(CurrTree_TreeTools.PulsedRoot, d.Group, d.Series, d.Sweep, stim, true);
      ResetCurrWritePos_DataFile();
      reselect = true;
      if (d.Series && !d.Sweep)
        d.Sweep = static_cast<SweepRecord*>(Get_Tree(d.Series, Entries_Tree(d.Series)));
    }
    if (d.Series) {
      if (d.Series->NumberSweeps != Entries_Tree(d.Series))
        d.Series->NumberSweeps = Entries_Tree(d.Series);
      FlushSeries();
    } else {
      State_StimBase.AqSeries = nullptr;
    }
  }
  FinishedSequence_Continuous();
  if (hadSeries) SweepServices_StimRun.ImagingSeriesEnd();
  S().CloseExternalTraces();
  const bool gapFree = IsAcquiring_GapFree();
  EndOfSeries_GapFree();
  // The stream ran on after its last pulse: now the board is halted.
  if (gapFree && d.StimCopy) UpdateAmplifierSettings();
  ResetDacs();
  // A calibration run ends with its series, whether it was broken off or not.
  S().CheckLockInCalibration();
  if (hadSeries) S().AfterSeries();
  State_StimBase.Acquiring = false;
  d.Series = nullptr;
  d.Sweep = nullptr;
  d.Sequence = nullptr;
  d.StimCopy = nullptr;
  return result;
}
