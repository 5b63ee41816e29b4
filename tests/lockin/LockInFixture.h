// Lock-in sequences in the data file's stimulus tree: a stimulus channel
// (channel 1, "use for LockIn", sine segments in lock-in mode), its
// recording input (channel 2) and result channels; a sweep with the
// recorded response and result traces; an amplifier state for the series.
// The lock-in's procedures are installed and the settings reset to this
// edition's defaults.
#pragma once
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "records/LockInCalc.h"
#include "state/Setup.h"
#include "tests/acquisition/StimCheckFixture.h"

class LockInFixture : public StimCheckFixture {
 protected:
  void SetUp() override {
    StimCheckFixture::SetUp();
    savedSettings = Settings_Setup.LockIn;
    InitModules_LockIn();
    DoInitSettings_LockInCalc(true);
  }
  void TearDown() override {
    for (TraceRecord* t : owned) t->TraceData = nullptr;
    for (float* d : buffers) std::free(d);
    Shutdown_LockIn();
    Settings_Setup.LockIn = savedSettings;
    StimCheckFixture::TearDown();
  }

  LockInSettings& S() { return Settings_Setup.LockIn; }

  // Stimulus (1 ms sine cycle at 10 us unless told otherwise), input on
  // AD 0 linked to it; segments: the durations given, sine class.
  Stimulation* LockInSeq(std::vector<double> durations, double cycle = 1e-3, double interval = 1e-5) {
    Stimulation* s = Seq(1, interval);
    Assign_Strings(s->EntryName, "L");
    s->LockInEnabled = true;
    StimChannel* stim = Chan(s);
    stim->StimFlags = 1u << 3;
    stim->SineCycleMode = 2;
    stim->SineCycle = cycle;
    stim->SineAmplitude = 0.01;
    stim->SineAverage = 1;
    stim->ChanFlag1 = true;
    stim->AdcMode = 0;
    for (double d : durations) Seg(stim, 0.0, d, d < 0 ? 0 : 3);
    StimChannel* in = Chan(s);
    in->DacMode = 0;
    in->LinkChannel = 1;
    in->AdcChannel = 0;
    for (double d : durations) Seg(in, 0.0, std::fabs(d));
    // Negative durations above stand for constant segments.
    for (int32_t k = 1; k <= Entries_Tree(stim); ++k) SegmentOf(stim, k)->Duration = std::fabs(SegmentOf(stim, k)->Duration);
    return s;
  }
  StimChannel* Result(Stimulation* s, int16_t kind, int32_t link = 2) {
    StimChannel* c = Chan(s);
    c->DacMode = 0;
    c->AdcMode = 4;
    c->AdcChannel = kind;
    c->LinkChannel = link;
    return c;
  }

  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  std::vector<TraceRecord*> owned;
  std::vector<float*> buffers;

  void MakeSweep() {
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(CurrTree_TreeTools.PulsedTree,
                                   static_cast<RootRecord*>(CurrTree_TreeTools.PulsedRoot), group, 0, 0));
    ASSERT_TRUE(AddSeries_TreeTools(CurrTree_TreeTools.PulsedTree, group, series, 0));
    ASSERT_TRUE(AddSweep_TreeTools(CurrTree_TreeTools.PulsedTree, series, sweep, 0));
    sweep->SweepCount = 1;
    auto* as = static_cast<AmplSeriesRecord*>(Create_Tree(CurrTree_TreeTools.AmplTree, CurrTree_TreeTools.AmplRoot));
    as->SeriesNumber = 7;
    auto* state = static_cast<AmplStateRecord*>(Create_Tree(CurrTree_TreeTools.AmplTree, as));
    state->StateNumber = 1;
    series->AmplStateSeries = 7;
  }
  TraceRecord* AddTrace(int32_t points, int32_t slot) {
    TraceRecord* t = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, sweep, t, slot));
    float* data = static_cast<float*>(std::calloc(static_cast<size_t>(points > 0 ? points : 1), sizeof(float)));
    buffers.push_back(data);
    owned.push_back(t);
    t->TraceData = data;
    t->LoadedPoints = points;
    t->DataPoints = points;
    t->TraceID = slot;
    return t;
  }
  // The recorded response: the parent of channel 2.
  TraceRecord* Response(int32_t points, int32_t slot = 1) {
    TraceRecord* t = AddTrace(points, slot);
    t->SourceChannel = 2;
    t->SourceKind = 1;
    t->LinkDAChannel = 1;
    t->ADChannel = 2;
    t->ADChannel2 = 2;
    return t;
  }
  TraceRecord* ResultTrace(int32_t position, int16_t kind, int32_t points, int32_t slot) {
    TraceRecord* t = AddTrace(points, slot);
    t->SourceChannel = kind;
    t->SourceKind = 4;
    t->ADChannel = position;
    t->ADChannel2 = position;
    t->LinkDAChannel = 2;
    t->DataKind |= VirtualBit_Pulsed;
    return t;
  }

  LockInSettings savedSettings{};
};
