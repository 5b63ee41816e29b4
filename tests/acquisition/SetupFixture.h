// Tests of the acquisition set-up: the acquisition tests' headless
// environment, the data file's trees with one group, open and storing, a scratch heap with small configured minimum sizes,
// the services in their least form, a reset descriptor, and sequences
// built valid with a 1 ms interval in the data file's stimulus tree, where
// the set-up appends its copy behind them.
#pragma once
#include <cstring>

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "core/Tree.h"
#include "datafile/TraceBuffer.h"
#include "datafile/StimHooks.h"
#include "state/StimBase.h"
#include "tests/acquisition/AcqFixture.h"

class SetupFixture : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    ASSERT_NE(State_StimBase.ScratchHeap, nullptr);
    State_StimBase.MaxStimPoints = 1000;
    State_StimBase.MaxStimTraces = 2;
    State_StimBase.MaxSamplePoints = 1000;
    State_StimBase.StoreData = true;
    InitModule_StimRun();
    ResetServices_StimRun();
    InitAqDescr_StimRun();
    FileTrees& t = CurrTree_TreeTools;
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
  }
  void TearDown() override {
    // The blocks and the generator's template buffers go with the heap;
    // left pointing into it, the next test's set-up would write into freed
    // memory.
    Shutdown_StimGen();
    Shutdown_TraceBuffer();  // the trace buffers and the running average
    std::memset(&Buffers_ContAlloc, 0, sizeof Buffers_ContAlloc);
    ReleaseDisplaySlots_StimBase();
    Delete_Buffer(State_StimBase.ScratchHeap);
    ResetServices_StimRun();
    InitAqDescr_StimRun();
    AcqFixture::TearDown();
  }

  // A valid sequence below the data file's stimulus root; the copy made by
  // the set-up is appended behind it.
  Stimulation* Sequence(int32_t sweeps = 1, double interval = 1e-3) {
    Stimulation* s = Seq(sweeps, interval);
    s->IsValid = true;
    Assign_Strings(s->EntryName, "IV");
    return s;
  }
  // An analog input sampling adc with one 10 ms segment, linked to the
  // first channel, whose DA output 0 is the only one of the sequence.
  StimChannel* Input(Stimulation* s, int16_t adc, bool store = true, uint8_t leakStore = 0) {
    StimChannel* c = Chan(s);
    if (Entries_Tree(s) > 1) c->DacMode = 0;
    c->AdcChannel = adc;
    c->StoreAdc = store;
    c->LeakStore = leakStore;
    c->LinkChannel = 1;
    Assign_Strings(c->AdcUnit, "A");
    Seg(c, 0.0, 0.01);
    return c;
  }
  bool Setup(Stimulation* s, const char* label = "", bool first = true, int32_t sweep = 1) {
    Assign_Strings(label_, StrIn::C(label));
    return SetupSweep_StimRun(label_, sizeof label_ - 1, s, first, sweep, true, false, false);
  }
  static StimChannel* ChannelAt(Stimulation* s, int32_t i) {
    return static_cast<StimChannel*>(Get_Tree(s, i));
  }
  static StimSegment* SegmentAt(StimChannel* c, int32_t i) {
    return static_cast<StimSegment*>(Get_Tree(c, i));
  }
  SeriesRecord* LastSeries() {
    return static_cast<SeriesRecord*>(SearchLast_Tree(CurrTree_TreeTools.PulsedRoot, 2));
  }
  std::vector<TraceRecord*> Traces(SweepRecord* sweep) {
    std::vector<TraceRecord*> v;
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i)
      v.push_back(static_cast<TraceRecord*>(Get_Tree(sweep, i)));
    return v;
  }
  // Whether an alert with this text was shown since the test began.
  bool Alerted(const std::string& text) {
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.texts.empty() && r.texts[0].rfind(text, 0) == 0) return true;
    return false;
  }

  char label_[80] = "";
};
