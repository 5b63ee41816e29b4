// The AD and trace blocks of an acquisition: counting and sizing per
// sequence, the limits, growing only, the layout the accessors give, the
// equal sizes of a continuous run and failed allocations.
#include <gtest/gtest.h>

#include "tests/acquisition/SetupFixture.h"

namespace {

class ContAllocTest : public SetupFixture {
 protected:
  bool Allocate(Stimulation* s) {
    AqDescr_StimRun.Sequence = s;
    return AllocateAdcAndTraceBuffers_ContAlloc();
  }
  const AcquisitionBuffers& B() const { return Buffers_ContAlloc; }
};

TEST_F(ContAllocTest, DigitalInputsShareOneAdBuffer) {
  Stimulation* s = Sequence();
  Input(s, 0)->AdcMode = 2;
  Input(s, 3)->AdcMode = 3;
  Input(s, 5, false)->AdcMode = 3;
  ASSERT_TRUE(Allocate(s));
  EXPECT_EQ(B().AdcBuffers, 1);
  EXPECT_EQ(B().TrcBuffers, 3);
}

TEST_F(ContAllocTest, TwentyTwoAnalogInputsEachGetTheirPlace) {
  Stimulation* s = Sequence();
  for (int16_t i = 0; i < 22; ++i) Input(s, i, i % 2 == 0);
  ASSERT_TRUE(Allocate(s));
  ASSERT_EQ(B().AdcBuffers, 22);
  // Each buffer takes the whole sub-sweep: 10 template points and the
  // points appended after the stimulus, 2 bytes each.
  const int32_t points = 10 + kAfterPoints_ContAlloc;
  auto* base = static_cast<uint8_t*>(AdcBufferAdr_ContAlloc(0));
  for (int32_t i = 0; i < 22; ++i) {
    EXPECT_EQ(B().AdcSizes[i], points);
    EXPECT_EQ(static_cast<uint8_t*>(AdcBufferAdr_ContAlloc(i)), base + i * points * 2) << i;
  }
  EXPECT_GE(B().AdcTotalBytes, 22 * points * 2);
  EXPECT_EQ(AdcBufArray_ContAlloc()[21], AdcBufferAdr_ContAlloc(21));

  // A 23rd input is refused and leaves the blocks and the tables alone.
  const int32_t total = B().AdcTotalBytes;
  Input(s, 22);
  EXPECT_FALSE(Allocate(s));
  EXPECT_TRUE(Alerted("Too many AD-Channels!"));
  EXPECT_EQ(B().AdcBuffers, 22);
  EXPECT_EQ(B().AdcTotalBytes, total);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(0), base);
}

TEST_F(ContAllocTest, SlowAcquisitionTakesFourBytesAnAdPoint) {
  Stimulation* s = Sequence();
  Input(s, 0);
  Input(s, 1);
  AqDescr_StimRun.SlowAcquisition = true;
  ASSERT_TRUE(Allocate(s));
  const int32_t points = 10 + kAfterPoints_ContAlloc;
  EXPECT_EQ(static_cast<uint8_t*>(AdcBufferAdr_ContAlloc(1)) -
                static_cast<uint8_t*>(AdcBufferAdr_ContAlloc(0)),
            points * 4);
}

TEST_F(ContAllocTest, LeakTracesAndTheLimitOfThirtyTwo) {
  Stimulation* s = Sequence();
  s->NumberOfLeaks = 4;
  Input(s, 0, true, 2);
  ASSERT_TRUE(Allocate(s));
  EXPECT_EQ(B().TrcBuffers, 1 + 1 + 4);
  // Not stored, or leaks not stored: one leak buffer of its own.
  Input(s, 1, false, 1);
  Input(s, 2, true, 3);
  ASSERT_TRUE(Allocate(s));
  EXPECT_EQ(B().TrcBuffers, 6 + 2 + 2);

  // 32 buffers pass and the last one has its full size; the 33rd fails.
  for (int16_t i = 3; i < 25; ++i) Input(s, i)->AdcMode = 4;  // computed traces
  ASSERT_TRUE(Allocate(s));
  ASSERT_EQ(B().TrcBuffers, 32);
  EXPECT_EQ(AllocatedBytes_ContAlloc(32), 10 * 4);
  EXPECT_NE(TrcBufferAdr_ContAlloc(32), nullptr);
  const int32_t total = B().TrcTotalBytes;
  Input(s, 25)->AdcMode = 4;
  EXPECT_FALSE(Allocate(s));
  EXPECT_TRUE(Alerted("Too many Traces!"));
  EXPECT_EQ(B().TrcBuffers, 32);
  EXPECT_EQ(B().TrcTotalBytes, total);
}

TEST_F(ContAllocTest, TraceBuffersLieBehindTheirReservedBytes) {
  Stimulation* s = Sequence();
  Input(s, 0);
  Input(s, 1)->CompFactor = 2;  // 5 points
  ASSERT_TRUE(Allocate(s));
  EXPECT_EQ(ReservedBytes_ContAlloc(), 16);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(TrcBufferAdr_ContAlloc(1)), B().TrcBuffer[0] + 16);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(TrcBufferAdr_ContAlloc(2)),
            B().TrcBuffer[0] + (10 + 16) * 4 + 16);
  EXPECT_EQ(AllocatedBytes_ContAlloc(1), 40);
  EXPECT_EQ(AllocatedBytes_ContAlloc(2), 20);
  EXPECT_EQ(TrcBufCount_ContAlloc(), 2);
  EXPECT_EQ(AdcBufCount_ContAlloc(), 2);
}

TEST_F(ContAllocTest, AccessorsOutsideTheirRange) {
  Stimulation* s = Sequence();
  Input(s, 0);
  ASSERT_TRUE(Allocate(s));
  EXPECT_EQ(TrcBufferAdr_ContAlloc(0), nullptr);
  EXPECT_EQ(TrcBufferAdr_ContAlloc(33), nullptr);
  EXPECT_EQ(TrcBufferAdr_ContAlloc(2), nullptr);  // not in use
  EXPECT_EQ(AllocatedBytes_ContAlloc(0), 0);
  EXPECT_EQ(AllocatedBytes_ContAlloc(33), 0);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(-1), nullptr);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(22), nullptr);
}

TEST_F(ContAllocTest, BlocksKeepTheMinimumAndOnlyGrow) {
  Stimulation* big = Sequence();
  for (int16_t i = 0; i < 4; ++i) Input(big, i);
  big->SampleInterval = 1e-5;  // 1000 points a channel
  State_StimBase.MaxSamplePoints = 10;
  State_StimBase.MaxStimPoints = 10;
  ASSERT_TRUE(Allocate(big));
  const int32_t adcTotal = B().AdcTotalBytes;
  const int32_t trcTotal = B().TrcTotalBytes;
  EXPECT_EQ(adcTotal, 4 * (1000 + kAfterPoints_ContAlloc) * 2);
  EXPECT_EQ(trcTotal, 4 * (1000 + 16) * 4);
  TrcBufferAdr_ContAlloc(4)[999] = 7.0f;
  void* adc = AdcBufferAdr_ContAlloc(0);

  // A smaller second series keeps both blocks with their contents.
  Stimulation* small = Sequence();
  Input(small, 0);
  ASSERT_TRUE(Allocate(small));
  EXPECT_EQ(B().AdcTotalBytes, adcTotal);
  EXPECT_EQ(B().TrcTotalBytes, trcTotal);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(0), adc);
  EXPECT_EQ(reinterpret_cast<float*>(B().TrcBuffer[0] + 3 * 1016 * 4 + 16)[999], 7.0f);

  // Tiny needs still get the configured minimum sizes.
  DeallocateTraceAndAdcBuffers_ContAlloc();
  EXPECT_EQ(B().AdcTotalBytes, 0);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(0), nullptr);
  State_StimBase.MaxSamplePoints = 1000;
  State_StimBase.MaxStimPoints = 1000;
  ASSERT_TRUE(Allocate(small));
  EXPECT_EQ(B().AdcTotalBytes, 1000 * 2 * 2);
  EXPECT_EQ(B().TrcTotalBytes, 1000 * 32 * 4);
}

TEST_F(ContAllocTest, FailedAllocationLeavesTheBlockReleased) {
  Stimulation* s = Sequence();
  Input(s, 0);
  // A configured minimum beyond what the heap can give in one block.
  State_StimBase.MaxSamplePoints = 20000000;
  EXPECT_FALSE(Allocate(s));
  EXPECT_TRUE(Alerted("Trace Buffers could not be allocated."));
  EXPECT_EQ(B().TrcTotalBytes, 0);
  EXPECT_EQ(B().TrcBuffer[0], nullptr);
  EXPECT_GT(B().AdcTotalBytes, 0);  // the AD block was had before
  State_StimBase.MaxSamplePoints = 1000;
  EXPECT_TRUE(Allocate(s));
  EXPECT_GT(B().TrcTotalBytes, 0);
}

TEST_F(ContAllocTest, EqualSizesForAContinuousRun) {
  State_StimBase.MaxSamplePoints = 10;
  State_StimBase.MaxStimPoints = 10;
  EXPECT_FALSE(AllocateBuffers_ContAlloc(0, 2, 100, 100));
  EXPECT_EQ(B().TrcTotalBytes, 0);
  ASSERT_TRUE(AllocateBuffers_ContAlloc(3, 2, 2000, 4000));
  EXPECT_EQ(B().TrcBuffers, 3);
  EXPECT_EQ(B().AdcBuffers, 2);
  EXPECT_EQ(B().AdcTotalBytes, 2 * 4000 * 2);
  EXPECT_EQ(B().TrcTotalBytes, 3 * 2016 * 4);
  EXPECT_EQ(static_cast<uint8_t*>(AdcBufferAdr_ContAlloc(1)),
            static_cast<uint8_t*>(AdcBufferAdr_ContAlloc(0)) + 8000);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(TrcBufferAdr_ContAlloc(3)),
            B().TrcBuffer[0] + 2 * 2016 * 4 + 16);
  EXPECT_EQ(AllocatedBytes_ContAlloc(3), 8000);
  // More buffers than the tables hold cannot be laid out.
  EXPECT_FALSE(AllocateBuffers_ContAlloc(33, 2, 10, 10));
  EXPECT_FALSE(AllocateBuffers_ContAlloc(2, 23, 10, 10));
}

}  // namespace
