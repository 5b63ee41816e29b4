// Stimulus sequences built in the stimulus tree of the data file's trees,
// with a pool root of parameters that the decoder resolves sources from.
#pragma once
#include <cstring>

#include "core/Tree.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "tests/datafile/DataFixture.h"

// Each test gets fresh trees from DataFixture. Every node is zeroed right after Create_Tree, so
// any field the helpers do not set is 0.
class StimDecodeFixture : public DataFixture {
 protected:
  // Static so that the plain function Pool can hand it out; cleared again in every SetUp.
  static inline StimRoot pool{};
  static StimRoot* Pool() { return &pool; }

  void SetUp() override {
    DataFixture::SetUp();
    InitModule_StimDecode();
    std::memset(&pool, 0, sizeof pool);
    // The module is initialised and the pool cleared before the hook points at it; TearDown resets
    // the hooks before DataFixture takes the trees down.
    PoolRoot_StimHooks = Pool;
  }
  void TearDown() override {
    ResetDefaults_StimHooks();
    DataFixture::TearDown();
  }

  Stimulation* Seq(int32_t sweeps, double interval = 1e-3) {
    auto* s = static_cast<Stimulation*>(Create_Tree(CurrTree_TreeTools.StimTree,
                                                    CurrTree_TreeTools.StimRoot));
    std::memset(s, 0, sizeof *s);
    s->NumberSweeps = sweeps;
    s->SampleInterval = interval;
    return s;
  }
  StimChannel* Chan(Stimulation* s, double holding = 0.0) {
    auto* c = static_cast<StimChannel*>(Create_Tree(CurrTree_TreeTools.StimTree, s));
    std::memset(c, 0, sizeof *c);
    c->Holding = holding;
    c->DacMode = 1;
    c->AdcMode = 1;
    c->CompFactor = 1;
    c->LinkChannel = 1;
    return c;
  }
  StimSegment* Seg(StimChannel* c, double voltage, double duration, uint8_t cls = 0,
                   uint8_t store = 1) {
    auto* g = static_cast<StimSegment*>(Create_Tree(CurrTree_TreeTools.StimTree, c));
    std::memset(g, 0, sizeof *g);
    g->SegmentClass = cls;
    g->StoreKind = store;
    g->Voltage = voltage;
    g->Duration = duration;
    // Both factors start at 1.0, which counts as no change per sweep; a memset 0 would count as
    // varying.
    g->DeltaVFactor = 1.0;
    g->DeltaTFactor = 1.0;
    return g;
  }
};
