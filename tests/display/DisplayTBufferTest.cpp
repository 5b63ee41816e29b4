// Trace buffers in the oscilloscope: a buffer filled from a sweep's trace is
// drawn in its own slot over the sweep, erased again in the background
// colour, and not drawn while buffer drawing is blocked.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "datafile/TraceBuffer.h"
#include "tests/display/DisplayFixture.h"

namespace {

// Packed RGB that the green the slot is given in SetUp (full green channel, no red or blue) is
// expected to show up as on screen. CountColour of it tells whether any buffer pixels are visible.
constexpr uint32_t kGreen = 0x00FF00;

class DisplayTBufferTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // Copies the whole buffer table before SetupRecords_TraceBuffer rewrites it, so TearDown can
    // put every record back as it was.
    saved = std::make_unique<TraceBufferRecord[]>(kBuffers_TraceBuffer);
    std::memcpy(saved.get(), Buffers_TraceBuffer, sizeof Buffers_TraceBuffer);
    ASSERT_TRUE(SetupRecords_TraceBuffer());
    DrawingBlocked_TraceBuffer = false;
    t.Selection.Group = group;
    t.Selection.Series = series;
    t.Selection.Sweep = sweep;
    t.Selection.Level = 3;
    Settings_Setup.TBufFullTrace = true;
    // Display slot in which buffer 1 is drawn. Its DrawKind and TraceRGB decide whether it is
    // shown, and in which colour.
    slot = Index_TraceBuffer(1);
    Settings_Setup.DrawKind[slot] = ShowBit_Display | VectorBit_Display;
    Settings_Setup.TraceRGB[slot] = RGBColour{0, 0xFFFF, 0};
  }
  void TearDown() override {
    // The blocks go with the scratch heap; the records forget them.
    for (TraceBufferRecord& b : Buffers_TraceBuffer)
      if (b.DataHandle) *b.DataHandle = nullptr;
    // Runs only after the data handles are cleared, so the restored records carry no handles into
    // the deleted scratch heap.
    std::memcpy(Buffers_TraceBuffer, saved.get(), sizeof Buffers_TraceBuffer);
    DrawingBlocked_TraceBuffer = false;
    DisplayFixture::TearDown();
  }
  // Buffer 1 accumulated from the sweep's first trace.
  void Fill() {
    TraceBufferEvent e{};
    e.Factor = 1.0;
    e.Target = 1;
    e.Operation = Accumulate_TraceBuffer;
    ExecuteEvent_TraceBuffer(e);
    // The stored Ramp has 100 samples, so a full-trace accumulate into buffer 1 must yield 100
    // points. A smaller count means the later drawing checks would test a partial buffer.
    ASSERT_EQ(Buffers_TraceBuffer[1].Points, 100);
  }
  std::unique_ptr<TraceBufferRecord[]> saved;
  int32_t slot = 0;
};

TEST_F(DisplayTBufferTest, BufferIsDrawnInItsSlotAndErasedAgain) {
  Stored(sweep, Ramp(100, -0.9f, 0.018f), 1);
  Fill();
  // Only the sweep is drawn at this point, in the fixture's red. No green pixel may appear before
  // the buffer is drawn.
  ASSERT_TRUE(Sweep_Display(group, series, sweep, true, false, true));
  EXPECT_GT(CountColour(kRed), 0);
  EXPECT_EQ(CountColour(kGreen), 0);

  // Each DrawTBuffer_Display call that draws or erases copies the off-screen picture to the screen
  // exactly once. The counter is compared against this base value.
  const int64_t copies = ScreenCopies_Display;
  DrawTBuffer_Display(series, sweep, 1, false);
  EXPECT_EQ(ScreenCopies_Display, copies + 1);
  // The buffer was accumulated from the trace in slot 1, so its polyline has as many points as the
  // trace's. More than 90 rules out an empty or clipped line.
  EXPECT_EQ(offScreen->polylines[slot].count, offScreen->polylines[1].count);
  EXPECT_GT(offScreen->polylines[1].count, 90);
  EXPECT_GT(CountColour(kGreen), 0);

  // With erase set, the buffer is drawn again in the background colour, its polyline is emptied
  // and the screen is copied once more.
  DrawTBuffer_Display(series, sweep, 1, true);
  EXPECT_EQ(ScreenCopies_Display, copies + 2);
  EXPECT_EQ(offScreen->polylines[slot].count, 0);
  EXPECT_EQ(CountColour(kGreen), 0);
}

TEST_F(DisplayTBufferTest, NothingIsDrawnForAHiddenEmptyOrBlockedBuffer) {
  Stored(sweep, Ramp(100, -0.9f, 0.018f), 1);
  // Called before Fill, so buffer 1 holds no points yet.
  DrawTBuffer_Display(series, sweep, 1, false);  // empty
  Fill();
  // Both -1 and 4 are outside the valid buffer indices.
  for (int32_t index : {-1, 4}) DrawTBuffer_Display(series, sweep, index, false);
  Settings_Setup.DrawKind[slot] = 0;
  DrawTBuffer_Display(series, sweep, 1, false);
  Settings_Setup.DrawKind[slot] = ShowBit_Display | VectorBit_Display;
  DrawingBlocked_TraceBuffer = true;
  DrawTBuffer_Display(series, sweep, 1, false);
  // None of the five calls above (empty buffer, two bad indices, hidden slot, blocked drawing)
  // reaches the screen copy.
  EXPECT_EQ(ScreenCopies_Display, 0);
  EXPECT_EQ(CountColour(kGreen), 0);
}

}  // namespace
