// The corrected load of int16 traces in one pass against the load that
// applies each correction on its own (taken when the scratch vector has no
// room for the three traces side by side): the same samples to the bit, the
// same result, messages and Y range, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/datafile/LoadFixture.h"

namespace {

class CorrectedLoadTest : public LoadFixture {
 protected:
  // An int16 trace of n samples drawn from seed (the extremes included),
  // stored with factor; display number slot.
  TraceRecord* StoredInt16(SweepRecord* w, int32_t n, uint32_t seed, double factor, int32_t slot) {
    TraceRecord* r = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, w, r, 0));
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      int32_t k = static_cast<int32_t>(seed >> 16) - 32768;
      if (i % 11 == 5) k = i % 2 ? 32767 : -32768;
      v[i] = static_cast<float>(factor * k);
    }
    r->DataFormat = Int16Format_DataFile;
    r->DataFactor = r->CurrentFactor = factor;
    r->TraceData = v.data();
    r->LoadedPoints = n;
    EXPECT_TRUE(StoreTrace_DataFile(r, 0, false, true));
    r->TraceData = nullptr;
    r->LoadedPoints = 0;
    r->DataPoints = n;
    r->TraceID = slot;
    r->XInterval = 1e-4;
    return r;
  }

  struct Outcome {
    bool ok = false;
    std::vector<float> samples;
    std::vector<std::string> said;
    double yMin = 0.0, yMax = 0.0;
    int32_t loaded = 0;
  };

  // Loads main as a user's load does, with a scratch vector of the given
  // size; the trace's vector (lent, filled with a mark that no load gives)
  // and Y range start afresh each time.
  Outcome LoadWith(TraceRecord* main, int32_t scratchBytes, int32_t first, bool knownRange) {
    DeallocateTrace_DataFile(main);
    vector.assign(4096, -1.25e37f);
    main->TraceData = vector.data();
    main->LoaderInt2 = static_cast<int32_t>(vector.size() * sizeof(float));
    main->LoadedPoints = 0;
    main->LoaderByte1 = knownRange ? 1 : 0;
    main->YMin = -7.0;
    main->YMax = 7.0;
    State_StimBase.ScratchSize = scratchBytes;
    ResetDefaults_Hooks();
    Outcome o;
    o.ok = LoadTrace_DataFile(sweep, main, heap, 100000, first, true, true);
    if (main->TraceData) o.samples = Loaded(main);
    o.said = DefaultLines_Hooks;
    o.said.insert(o.said.end(), DefaultAlerts_Hooks.begin(), DefaultAlerts_Hooks.end());
    o.yMin = main->YMin;
    o.yMax = main->YMax;
    o.loaded = main->LoadedPoints;
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    DeallocateTrace_DataFile(main);
    return o;
  }
  std::vector<float> vector;
};

enum LeakKind { kNone, kStored, kOwnVector, kShort, kReal32, kAveraged, kMissing };
enum RefKind { kNoRef, kRef, kRefWithLeak, kRefReal32, kRefShort, kNoSeries };

TEST_F(CorrectedLoadTest, OnePassGivesTheBitsOfTheCorrectionsOneByOne) {
  const double nan = std::nan("");
  struct Case {
    int32_t n, first;
    double factor, intOffset, offset;  // the main trace's working scale
    bool subtractZero;
    double zero, leakZero;
    LeakKind leak;
    bool subtractLeak;
    RefKind ref;
    bool knownRange;
    double bandwidth;
    bool ok;
  } cases[] = {
      {1001, 0, 1e-3, 0.0, 0.0, true, 0.25, 0.0, kStored, false, kRef, true, 0.0, true},
      {1001, 0, 3.0517578125e-4, 1.5, -0.125, true, -3.7e-2, 1e-3, kStored, false, kRef, false, 0.0, true},
      {17, 3, 0.1, 0.0, 2.0, true, 1e-30, 0.5, kStored, false, kNoRef, true, 0.0, true},
      {8, 0, 1e-12, 0.0, 0.0, true, nan, 0.0, kOwnVector, false, kRef, true, 0.0, true},
      {7, 2, -2.5e-3, 0.0, 0.0, false, 0.5, 0.25, kOwnVector, false, kNoRef, true, 0.0, true},
      {333, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.1, kShort, false, kRef, true, 0.0, true},
      {64, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.1, kReal32, false, kRef, true, 0.0, true},
      {64, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.1, kAveraged, false, kNoRef, false, 0.0, true},
      {64, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.1, kStored, true, kRef, true, 0.0, true},
      {1, 0, 1e-3, 0.0, 0.0, true, -0.0, 0.0, kNone, false, kRef, false, 0.0, true},
      {40, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.0, kNone, false, kRefWithLeak, true, 0.0, true},
      {40, 0, 1e-3, 0.0, 0.0, false, 0.5, 0.0, kStored, false, kRefReal32, true, 0.0, true},
      {300, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.0, kStored, false, kRef, true, 800.0, true},
      {40, 5, 1e-3, 0.0, 0.0, true, 0.5, 0.0, kStored, false, kRef, true, 0.0, true},
      // Loads that fail: what is left in the vector is the same too.
      {40, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.2, kMissing, false, kRef, true, 0.0, false},
      {40, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.2, kStored, false, kRefShort, true, 0.0, false},
      {40, 0, 1e-3, 0.0, 0.0, true, 0.5, 0.2, kStored, false, kNoSeries, false, 0.0, false},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index++));
    SweepRecord* w = nullptr;
    ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, w, 0));
    sweep = w;
    TraceRecord* main = StoredInt16(w, c.n, 7u + index, 1e-3, 1);
    main->CurrentFactor = c.factor;
    main->IntegerDataOffset = c.intOffset;
    main->CurrentOffset = c.offset;
    main->ZeroData = c.zero;
    if (c.leak != kNone) {
      TraceRecord* leak = nullptr;
      if (c.leak == kReal32) {
        leak = Stored(w, Ramp(c.n, -3.0f, 0.01f), 0);
      } else {
        leak = StoredInt16(w, c.leak == kShort ? c.n / 3 : c.n, 99u + index, 2e-3, 0);
      }
      leak->DataKind |= LeakBit_Pulsed;
      leak->ZeroData = c.leakZero;
      leak->CurrentOffset = 0.0625;
      if (c.leak == kAveraged) leak->LeakTraces = 2;
      if (c.leak == kOwnVector) {
        ASSERT_TRUE(LoadRawTrace_DataFile(w, leak, heap, c.n, 0, true, false));
      }
      main->LeakCount = c.leak == kMissing ? 30 : leak->TraceCount;
      main->LeakTraces = 1;
    }
    SeriesRecord* refSeries = nullptr;
    t.ReferenceSeries = nullptr;
    if (c.ref != kNoRef && c.ref != kNoSeries) {
      SweepRecord* refSweep = nullptr;
      ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, refSeries, 0));
      ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, refSeries, refSweep, 0));
      refSweep->SweepCount = w->SweepCount;
      TraceRecord* ref =
          c.ref == kRefReal32 ? Stored(refSweep, Ramp(c.n, 1.0f, 0.25f), 1)
                              : StoredInt16(refSweep, c.ref == kRefShort ? c.n - 1 : c.n, 5u, 5e-4, 1);
      ref->CurrentOffset = -0.5;
      if (c.ref == kRefWithLeak) {
        TraceRecord* refLeak = StoredInt16(refSweep, c.n, 6u, 1e-3, 0);
        refLeak->DataKind |= LeakBit_Pulsed;
        ref->LeakCount = refLeak->TraceCount;
        ref->LeakTraces = 1;
      }
      t.ReferenceSeries = refSeries;
    }
    Settings_Setup.SubtractZero = c.subtractZero;
    Settings_Setup.SubtractLeak = c.subtractLeak;
    Settings_Setup.SubRefSeries = c.ref != kNoRef;
    Settings_Setup.DrawKind[1] |= 0x400;
    Settings_Setup.DigBandwidth[1] = c.bandwidth;

    // Room for one trace's samples, not for three: one correction at a time.
    const Outcome byStep = LoadWith(main, 3 * 4096, c.first, c.knownRange);
    const Outcome onePass = LoadWith(main, static_cast<int32_t>(scratch.size()), c.first, c.knownRange);
    EXPECT_EQ(byStep.ok, c.ok);
    EXPECT_EQ(onePass.ok, byStep.ok);
    EXPECT_EQ(onePass.said, byStep.said);
    EXPECT_EQ(onePass.loaded, byStep.loaded);
    EXPECT_EQ(onePass.yMin, byStep.yMin);
    EXPECT_EQ(onePass.yMax, byStep.yMax);
    ASSERT_EQ(onePass.samples.size(), byStep.samples.size());
    EXPECT_EQ(std::memcmp(onePass.samples.data(), byStep.samples.data(),
                          sizeof(float) * onePass.samples.size()),
              0);
    if (c.ok) {
      EXPECT_EQ(onePass.loaded, c.n - c.first);
    }
  }
}

// The block a reference trace is loaded into holds it without its zero
// offset or filter: a formula asking for the block of that trace must load
// it again, not take the block for its load.
TEST_F(CorrectedLoadTest, TheReferenceBlockIsNotTakenForTheReferenceTrace) {
  TraceRecord* main = StoredInt16(sweep, 50, 1u, 1e-3, 1);
  SeriesRecord* ref = nullptr;
  SweepRecord* refSweep = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, ref, 0));
  ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, ref, refSweep, 0));
  refSweep->SweepCount = sweep->SweepCount;
  TraceRecord* refTrace = StoredInt16(refSweep, 50, 2u, 1e-3, 1);
  t.ReferenceSeries = ref;
  Settings_Setup.SubRefSeries = true;
  Settings_Setup.DrawKind[1] |= 0x400;
  for (int32_t room : {3 * 4096, static_cast<int32_t>(scratch.size())}) {
    State_StimBase.ScratchSize = room;
    ASSERT_TRUE(Load(main)) << room;
    float* block = nullptr;
    int32_t bytes = 0;
    bool held = true;
    ASSERT_TRUE(Get_TempBuffer(refTrace, 1, block, bytes, held));
    EXPECT_FALSE(held) << room;
    Get_TempBuffer(nullptr, 0, block, bytes, held);
  }
}

}  // namespace
