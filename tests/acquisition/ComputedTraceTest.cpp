// A computed trace of a sweep: the sweep runner reads the keywords of its
// build instruction when it appends the trace and fills its samples from
// the formula once the sweep is in.
#include <gtest/gtest.h>

#include <string>

#include "acquisition/TraceMath.h"
#include "tests/acquisition/SweepRunFixture.h"

namespace {

class ComputedTraceTest : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    CurrTree_TreeTools.Writable = false;
  }
};

TEST_F(ComputedTraceTest, FormulaAndKeywordsShapeTheComputedTrace) {
  Stimulation* s = Sequence(1, 100e-6);
  StimChannel* input = Chan(s);
  input->AdcChannel = 0;
  input->StoreAdc = true;
  Assign_Strings(input->AdcUnit, "A");
  Seg(input, 1.0, 0.01);
  StimChannel* computed = Chan(s);
  computed->DacMode = 0;
  computed->AdcMode = 4;
  computed->AdcChannel = 0;
  computed->StoreAdc = true;
  computed->LinkChannel = 1;
  Assign_Strings(computed->AdcUnit, "A");
  Assign_Strings(computed->BuildInstruction, "0-2*T1;Name=\"minus twice\",YRange=5");
  Seg(computed, 0.0, 0.01);
  ASSERT_TRUE(RunSweep(s, 1, true, 1e-3));

  TraceRecord* measured = nullptr;
  TraceRecord* result = nullptr;
  for (int32_t i = 1; i <= Entries_Tree(AqDescr_StimRun.Sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(AqDescr_StimRun.Sweep, i));
    (t->SourceKind == 4 ? result : measured) = t;
  }
  ASSERT_TRUE(measured && result);
  ASSERT_EQ(measured->TraceCount, 1);
  EXPECT_STREQ(result->TraceLabel, "#minus twice");  // not stored: marked
  EXPECT_DOUBLE_EQ(result->YRange, 5.0);
  ASSERT_GT(result->DataPoints, 0);
  bool nonZero = false;
  for (int32_t k = 0; k < result->DataPoints; ++k) {
    EXPECT_FLOAT_EQ(result->TraceData[k], -2 * measured->TraceData[k]) << k;
    nonZero = nonZero || measured->TraceData[k] != 0.0f;
  }
  EXPECT_TRUE(nonZero);
}

}  // namespace
