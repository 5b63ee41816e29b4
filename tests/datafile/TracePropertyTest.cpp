// The per-slot display settings: item edits, Extend buttons, the repaint's
// settings and the Y-scaling ties of the trace buffers.
#include <gtest/gtest.h>

#include "datafile/TraceProperty.h"
#include "tests/datafile/DataFixture.h"

namespace {

// Each test starts with the trace-property module initialised and four traces shown. kind aliases
// the DrawKind array, so the tests set and read the slot flags directly.
class TracePropertyTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    InitModule_TraceProperty();
    Settings_Setup.ShownTraces = 4;
  }
  uint16_t* kind = Settings_Setup.DrawKind;
};

TEST_F(TracePropertyTest, ExtendCopiesSlotOneToItsRange) {
  // Bits 0..10 are set on every slot, slot 0 included, so any bit found cleared afterwards was
  // cleared by an Extend.
  for (int32_t s = 0; s <= 36; ++s) kind[s] = 0x07FF;  // everything on
  SetFlag_TraceProperty(1, ShowBit_TraceProperty, false);
  SetFlag_TraceProperty(1, CenterBit_TraceProperty, false);
  Extend_TraceProperty(ExtendShow_TraceProperty);
  Extend_TraceProperty(ExtendCenter_TraceProperty);
  // Show is copied to all slots 1..36, traces and buffers alike, while Center is copied only to
  // the four shown traces; slots 5..36 keep their own Center bit.
  for (int32_t s = 1; s <= 36; ++s) {
    EXPECT_EQ(kind[s] & ShowBit_TraceProperty, 0) << s;  // traces and buffers hidden
    EXPECT_EQ((kind[s] & CenterBit_TraceProperty) != 0, s > 4) << s;
  }
  // Slot 0 lies outside the range of every Extend.
  EXPECT_EQ(kind[0], 0x07FF);
  SetTBuffer_TraceProperty(1, 3);
  Extend_TraceProperty(ExtendTBuffer_TraceProperty);
  // The tie set on slot 1 is copied up to the last shown trace, 4.
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(4), 3);
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(5), 0);  // beyond the shown traces
}

TEST_F(TracePropertyTest, MarkersAreExclusiveAndRepaintKeepsTracesVisible) {
  kind[2] = ShowBit_TraceProperty | VectorBit_TraceProperty;
  SetMarker_TraceProperty(2, 2);  // "Marker Plus"
  SetMarker_TraceProperty(2, 4);  // "Marker Diamond"
  // Setting a second marker leaves only that marker's bit: Diamond is bit 7 alone, with the Plus
  // bit cleared.
  EXPECT_EQ(kind[2] & MarkerBits_TraceProperty, 1u << 7);
  EXPECT_EQ(GetMarker_TraceProperty(2), 4);
  SetMarker_TraceProperty(2, 0);
  EXPECT_EQ(GetMarker_TraceProperty(2), 0);
  for (int32_t s = 1; s <= 36; ++s) kind[s] = 0;
  kind[3] = ShowBit_TraceProperty;                                  // nothing to draw
  kind[5] = ShowBit_TraceProperty | (1u << 5) | (2u << 11);         // a marker: stays
  kind[35] = ShowBit_TraceProperty | RefCorrBit_TraceProperty;      // bits 0..9 just Show
  // Repaint adds Vector only where Show is the sole bit among 0..9, here slots 3 and 35. Slot 5
  // keeps its marker and gets no Vector. The lowest slot with Show, 3, becomes the first selected
  // slot.
  RepaintSettings_TraceProperty();
  EXPECT_TRUE(kind[3] & VectorBit_TraceProperty);
  EXPECT_FALSE(kind[5] & VectorBit_TraceProperty);
  EXPECT_TRUE(kind[35] & VectorBit_TraceProperty);
  EXPECT_EQ(State_StimBase.FirstSelectedSlot, 3);
  for (int32_t s = 1; s <= 36; ++s) kind[s] = 0;
  // With no slot shown, the selected slot falls back to 0.
  RepaintSettings_TraceProperty();
  EXPECT_EQ(State_StimBase.FirstSelectedSlot, 0);
}

TEST_F(TracePropertyTest, BufferTiedToATraceTakesItsScalingButNotItsBandwidth) {
  ProgramSettings& s = Settings_Setup;
  s.FixedYmin[2] = -3; s.FixedYmax[2] = 3; s.DispGain[2] = 4; s.DispOffset[2] = 5;
  s.AutoGain[2] = 6; s.AutoOffset[2] = 7; s.DigBandwidth[2] = 1000;
  s.DigBandwidth[34] = 50;
  s.TBufScale[1] = 2;    // buffer 2 (slot 34) tied to trace 2
  s.TBufScale[2] = 9;    // beyond the 4 shown traces: separate scaling
  s.TBufScale[3] = -5;
  s.FixedYmin[35] = 11;
  s.FixedYmin[9] = 99;
  // Only slot 34 is tied: it gets trace 2's six scaling values but keeps its own bandwidth, 50.
  // The untied slot 35 keeps its FixedYmin of 11.
  RepaintSettings_TraceProperty();
  EXPECT_EQ(s.FixedYmin[34], -3);
  EXPECT_EQ(s.FixedYmax[34], 3);
  EXPECT_EQ(s.DispGain[34], 4);
  EXPECT_EQ(s.DispOffset[34], 5);
  EXPECT_EQ(s.AutoGain[34], 6);
  EXPECT_EQ(s.AutoOffset[34], 7);
  EXPECT_EQ(s.DigBandwidth[34], 50);
  EXPECT_EQ(s.FixedYmin[35], 11);
}

}  // namespace
