// FileIO, repairs: the once-only repairs of data trees written by older
// program versions (solution indices, holdings, trace kinds with the report
// of conflicting slot assignments) and the source channels and Y ranges
// computed after opening.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "datafile/AmplTree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/DisplayHooks.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Brings data trees from older file formats up to date after opening and prepares display values.
// Every pass walks group, series, sweep and trace in order. The solution and holding passes run
// once per file, guarded by bits in RootFlags that they set, while the trace-kind pass runs on
// every call and writes a table of conflicting slots to the Notebook. ComputeYrange_FileIO fills
// in missing source channels and loads each trace whose Y range is not valid to measure it.
constexpr uint16_t kSolutionsDone = 1u << 0;
constexpr uint16_t kTraceHoldingsDone = 1u << 1;
constexpr uint16_t kSweepHoldingsDone = 1u << 2;
// Number of trace slots, and the size of the used[] table below.
constexpr int32_t kSlots = kSlots_Setup;  // 0..36

FileTrees& T() { return CurrTree_TreeTools; }

template <typename Child>
Child* At(void* parent, int32_t n) {
  return static_cast<Child*>(Get_Tree(parent, n));
}

Stimulation* StimulationOf(const SweepRecord* sweep) {
  return At<Stimulation>(T().StimRoot, sweep->StimCount);
}

// The hook writes at most 63 characters, leaving room for the terminator; without the hook the
// text reads like "kind 2/5".
void KindText(int8_t kind, int16_t enumerator, char (&text)[64]) {
  text[0] = '\0';
  if (TcKindToString_DataHooks)
    TcKindToString_DataHooks(kind, enumerator, text, static_cast<int32_t>(sizeof text) - 1);
  else
    std::snprintf(text, sizeof text, "kind %d/%d", kind, enumerator);
}

}  // namespace

void FixTraceSolutions_FileIO() {
  RootRecord* root = T().PulsedRoot;
  if (!root || (root->RootFlags & kSolutionsDone)) return;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      auto* series = At<SeriesRecord>(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = At<SweepRecord>(series, w);
        for (int32_t r = 1; r <= Entries_Tree(sweep); ++r) {
          auto* trace = At<TraceRecord>(sweep, r);
          // The sweep's solution indices move to each of its traces and are then zeroed on the
          // sweep.
          trace->InternalSolution = sweep->OldInternalSolution;
          trace->ExternalSolution = sweep->OldExternalSolution;
        }
        sweep->OldInternalSolution = 0;
        sweep->OldExternalSolution = 0;
      }
      AmplSeriesRecord* ampl = GetSeries_AmplTree(series->AmplStateSeries);
      if (!ampl) continue;
      for (int32_t k = 1; k <= Entries_Tree(ampl); ++k) {
        auto* state = At<AmplStateRecord>(ampl, k);
        // Only states with Layout 2 hold solutions. These go to the traces whose AmplIndex equals
        // the state's 1-based position k, overriding the sweep values written above, and the state
        // becomes Layout 1 with no solutions.
        if (state->Layout != 2) continue;
        for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
          void* sweep = Get_Tree(series, w);
          for (int32_t r = 1; r <= Entries_Tree(sweep); ++r) {
            auto* trace = At<TraceRecord>(sweep, r);
            if (trace->AmplIndex != k) continue;
            trace->InternalSolution = state->InternalSolution;
            trace->ExternalSolution = state->ExternalSolution;
          }
        }
        state->Layout = 1;
        state->InternalSolution = 0;
        state->ExternalSolution = 0;
      }
    }
  }
  // Set after the walk, so a second call returns at once.
  root->RootFlags |= kSolutionsDone;
}

void FixPulsedHolding_FileIO() {
  RootRecord* root = T().PulsedRoot;
  if (!root || (root->RootFlags & kSweepHoldingsDone)) return;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    auto* group = At<GroupRecord>(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      auto* series = At<SeriesRecord>(group, s);
      auto* first = At<SweepRecord>(series, 1);
      // A series without sweeps has nothing to repair; the next one may.
      if (!first) continue;
      Stimulation* sequence = StimulationOf(first);
      // A sweep without its stimulation ends the walk over this group's series; the next group is
      // still visited.
      if (!sequence) break;
      FixTraceHolding_FileIO(group, series, sequence);
      for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
        auto* channel = At<StimChannel>(sequence, c);
        // Only DACs in mode 1 with a channel of 0 to 15 give a holding, stored at that channel's
        // index in the first sweep.
        if (channel->DacMode == 1 && channel->DacChannel >= 0 && channel->DacChannel <= 15)
          first->SweepHolding[channel->DacChannel] = channel->Holding;
      }
      // Every later sweep of the series gets a copy of the first sweep's array.
      for (int32_t w = 2; w <= Entries_Tree(series); ++w)
        std::memcpy(At<SweepRecord>(series, w)->SweepHolding, first->SweepHolding,
                    sizeof first->SweepHolding);
    }
  }
  // Both the trace and the sweep holding bits are set, so neither pass runs again for this file.
  root->RootFlags |= kTraceHoldingsDone | kSweepHoldingsDone;
}

void FixTraceKind_FileIO() {
  RootRecord* root = T().PulsedRoot;
  if (!root) return;
  // Marks which slots 0 to kSlots-1 any trace uses; IDs outside that range are ignored.
  bool used[kSlots] = {};
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      auto* series = At<SeriesRecord>(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = At<SweepRecord>(series, w);
        Stimulation* sequence = StimulationOf(sweep);
        // A sweep without stimulation ends this series; its later sweeps are not visited.
        if (!sequence) break;
        for (int32_t r = 1; r <= Entries_Tree(sweep); ++r) {
          auto* trace = At<TraceRecord>(sweep, r);
          if (TraceToTcKind_DataHooks) TraceToTcKind_DataHooks(series, sweep, trace, sequence);
          if (trace->TraceID >= 0 && trace->TraceID < kSlots) used[trace->TraceID] = true;
        }
        if (AssignDefaultTraceCounts_DataHooks) AssignDefaultTraceCounts_DataHooks(sweep);
        sweep->OldInternalSolution = 0;
        sweep->OldExternalSolution = 0;
      }
    }
  }
  // Only the slots the root keeps can conflict.
  int32_t shown = Settings_Setup.ShownTraces;
  // Example: with ShownTraces 8 and kTcSlots_Pulsed 6, slots 0 to 5 are compared.
  if (shown > kTcSlots_Pulsed) shown = kTcSlots_Pulsed;
  bool conflicts = false;
  for (int32_t slot = 0; slot < shown; ++slot) {
    if (!used[slot]) continue;
    const int8_t kind = root->TcKind[slot];
    const int16_t enumerator = root->TcEnumerator[slot];
    // A used slot is reported only when both its kind and its enumerator differ from the
    // application's.
    if (kind == Settings_Setup.TcKind[slot] || enumerator == Settings_Setup.TcEnumerator[slot]) continue;
    // The heading is written once, before the first conflict.
    if (!conflicts) {
      WriteLine_Hooks("Conflicting Trace Assignments:");
      WriteLine_Hooks("          in data file         -> in application");
      conflicts = true;
    }
    char file[64], program[64];
    KindText(kind, enumerator, file);
    KindText(Settings_Setup.TcKind[slot], Settings_Setup.TcEnumerator[slot], program);
    char line[160];
    std::snprintf(line, sizeof line, "trace %2d: %-20s -> %-20s", slot, file, program);
    WriteLine_Hooks(line);
  }
  // The dialog appears only in interactive mode; otherwise the Notebook table is all that is
  // written.
  if (!conflicts || !State_StimBase.Interactive) return;
  char text[256] = "Trace Assignments in data file differ\rfrom the ones in ";
  Concat_Strings(text, ShortName_MacEnv);
  Concat_Strings(text, ".\rAnalysis Assignments may conflict as well.");
  Choice_DataHooks(text, "", "", "OK", 3);
}

void ComputeYrange_FileIO() {
  int32_t bytes = 0;
  // A failed allocation writes an alert line before any trace is touched.
  if (!AllocateTempBuffer_DisplayHooks(0, bytes)) {
    WriteAlertLine_Hooks("ComputeYrange - temp. storage failed.");
    return;
  }
  RootRecord* root = T().PulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = At<SweepRecord>(series, w);
        for (int32_t r = 1; r <= Entries_Tree(sweep); ++r) {
          auto* trace = At<TraceRecord>(sweep, r);
          // Files of older programs did not name the channel that recorded
          // a trace.
          if (trace->ADChannel == 0) {
            Stimulation* sequence = StimulationOf(sweep);
            if (sequence) trace->ADChannel = trace->ADChannel2 = GetSourceChannel_TreeTools(sequence, trace);
          }
          // Traces whose range is already valid are not loaded again.
          if (trace->YMinMaxValid) continue;
          float* data = nullptr;
          if (!LoadTempTrace_DataFile(sweep, trace, 0, data, State_StimBase.MaxSamplePoints, 0,
                                      false, false))
            return;
          // The load into the display block leaves the record as it was:
          // the range is taken from the block.
          trace->LoaderByte1 = 0;
          GetTraceYrange_DataFile(trace, data, trace->LoadedPoints);
          // The range counts as valid only if GetTraceYrange_DataFile set LoaderByte1 again, which
          // is why it was cleared first.
          if (trace->LoaderByte1) trace->YMinMaxValid = true;
          // The loaded samples are released before the next trace.
          DeallocateTrace_DataFile(trace);
        }
      }
    }
  }
}
