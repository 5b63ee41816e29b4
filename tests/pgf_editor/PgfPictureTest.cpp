/*
 * Checks how DrawChannel_PgfPicture and DrawStimulation_PgfPicture draw a sequence's stimulus into
 * a 400 by 200 graphics window inside a preview window. Results are read from two places: the
 * coordinate range the drawing leaves on the window (Scaling) and the PDraw operation log, where
 * the tests count lines, texts and filled shapes by kind and colour. SetUp sets up the window
 * modules, the graphics and the default pool. TearDown turns logging off and removes the window
 * before the pool fixture is torn down. Logging is turned on only in tests that count operations.
 */
#include <cmath>
#include <limits>

#include "pgf_editor/PgfPicture.h"
#include "platform/PDraw.h"
#include "tests/pgf_editor/PoolFixture.h"
#include "window/GraphBase.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "tests/Slowdown.h"

namespace {

class PgfPictureTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    InitModule_ModWindow();
    InitModule_PgfPicture();
    ASSERT_TRUE(Initialize_Graphics());
    // Graphics must be initialised before the window and its graphics child are created.
    WindowParameters p{100, 100, 300, 500, 22, 12};
    top = Create_ModWindow(0, p, 8, "Preview", true, true, true);
    ASSERT_NE(top, nullptr);
    w = CreateWindowInt_Graphics(top, 0, 0, 400, 200);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(GenDefPool_PgfPool());
    seq = Seq(1);
    chan = Chan(1);
    // OutputLimitBandsOutsideTheTemplateView lowers this output limit to make the red limit bands
    // appear.
    State_StimBase.MaxOutVolts = 10.0;
    Settings_Setup.PgfGridMode = 0;
  }
  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    Remove_ModWindow(top);
    PoolFixture::TearDown();
  }
  StimChannel* Chan(int32_t n) { return static_cast<StimChannel*>(Get_Tree(seq, n)); }
  StimSegment* Seg(StimChannel* c, int32_t n) { return static_cast<StimSegment*>(Get_Tree(c, n)); }
  void Scaling(double& x1, double& y1, double& x2, double& y2) { GetScaling_Graphics(w, x1, y1, x2, y2); }
  // Only "Line" operations are counted here; texts and filled shapes are ignored.
  int32_t Lines() {
    int32_t n = 0;
    for (const PDrawOp& op : Log_PDraw()) n += op.kind == "Line";
    return n;
  }
  GraphicsWindow* top = nullptr;
  GraphicsWindow* w = nullptr;
  Stimulation* seq = nullptr;
  StimChannel* chan = nullptr;
};

TEST_F(PgfPictureTest, WithoutDaOutputOnlyTheNoticeIsDrawn) {
  // The new sequence "Two" lies beside seq in the root. The second channel is added to seq, so seq
  // has two channels and neither has a DA output.
  GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Two");
  StimChannel* second = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, seq));
  FillDefaultChannel_PgfPool(second);
  chan->DacMode = 0;
  second->DacMode = 0;
  SetLogging_PDraw(true);
  for (int32_t all = 0; all < 2; ++all) {
    ClearLog_PDraw();
    // With all at 0 one channel is drawn, and with all at 1 the whole sequence is drawn. Both ways
    // give only the notice text, draw no line, and leave x1 at 0 and y2 at 1.
    if (all) DrawStimulation_PgfPicture(seq, chan, w, false, false);
    else DrawChannel_PgfPicture(seq, chan, w, true, false);
    EXPECT_EQ(LoggedTexts_PDraw(), std::vector<std::string>{"No D/A-output"});
    EXPECT_EQ(Lines(), 0);
    double x1, y1, x2, y2;
    Scaling(x1, y1, x2, y2);
    EXPECT_EQ(x1, 0.0);
    EXPECT_EQ(y2, 1.0);
  }
}

TEST_F(PgfPictureTest, LevelRangeByOutputKindWithMargins) {
  Seg(chan, 2)->Voltage = 0.2;
  struct Case {
    uint8_t kind;
    double low, high;
  } cases[] = {{3, -1.0, 1.0}, {2, 0.0, 1.0}, {1, 0.0, 0.2}};
  for (const Case& c : cases) {
    chan->DacMode = c.kind;
    DrawChannel_PgfPicture(seq, chan, w, true, false);
    double x1, y1, x2, y2;
    Scaling(x1, y1, x2, y2);
    // The default channel's three 10 ms segments make a 30 ms sequence. Time also gets 3 %
    // margins: x from -0.0009 to 0.0309.
    const double range = c.high - c.low, length = 0.03;
    EXPECT_NEAR(y1, c.low - 0.03 * range, 1e-12) << int(c.kind);
    EXPECT_NEAR(y2, c.high + 0.03 * range, 1e-12) << int(c.kind);
    EXPECT_NEAR(x1, -0.03 * length, 1e-12);
    EXPECT_NEAR(x2, 1.03 * length, 1e-12);
  }
  // A flat stimulus still gets a range of 0.001.
  chan->DacMode = 1;
  Seg(chan, 2)->Voltage = 0.0002;
  DrawChannel_PgfPicture(seq, chan, w, true, false);
  double x1, y1, x2, y2;
  Scaling(x1, y1, x2, y2);
  // The largest level, 0.0002, gives a range below 0.001, so the range is raised to 0.001. Margins
  // of 3 % on each side make it 0.00106.
  EXPECT_NEAR(y2 - y1, 0.001 * 1.06, 1e-12);
}

TEST_F(PgfPictureTest, SineSketchFollowsTheCyclesThatFit) {
  // One 1 s segment: 100 cycles of 10 ms are triangles, 10 of 100 ms have
  // seven lines each.
  for (int32_t k = 3; k >= 2; --k) {
    void* g = Seg(chan, k);
    Delete_Tree(PgfPoolTree_PgfBase, g);
  }
  StimSegment* g = Seg(chan, 1);
  g->SegmentClass = 3;
  g->Duration = 1.0;
  seq->SampleInterval = 1e-3;
  struct Case {
    double cycle;
    int32_t perCycle, cycles;
  } cases[] = {{0.010, 3, 100}, {0.100, 7, 10}};
  SetLogging_PDraw(true);
  for (const Case& c : cases) {
    chan->SineCycle = c.cycle;
    ClearLog_PDraw();
    DrawChannel_PgfPicture(seq, chan, w, true, false);
    // Besides the sketch: the vertical step to the level, and the yellow
    // end step (two lines).
    const int32_t sketch = Lines() - 3;
    // The lower bound allows one cycle fewer than the count that fits, in case the last cycle is
    // cut short.
    EXPECT_GE(sketch, c.perCycle * (c.cycles - 1)) << c.cycle;
    EXPECT_LE(sketch, c.perCycle * c.cycles) << c.cycle;
  }
}

TEST_F(PgfPictureTest, HostileSequencesDrawInBoundedTime) {
  // Many channels and segments, a cycle far below a pixel, NaN and zero
  // cycles, many sweeps, a sweep without time.
  for (int32_t j = 0; j < 31; ++j) {
    auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, seq));
    FillDefaultChannel_PgfPool(c);
  }
  const double cycles[] = {1e-12, std::numeric_limits<double>::quiet_NaN(), 0.0, -1.0};
  for (int32_t j = 1; j <= Entries_Tree(seq); ++j) {
    StimChannel* c = Chan(j);
    // j % 4 cycles through the four cycle lengths. Sine and square get different values on each
    // channel, and every channel meets each odd case.
    c->SineCycle = cycles[j % 4];
    c->SquareCycle = cycles[(j + 1) % 4];
    // IsFixed false makes every sweep differ, so the 20000 sweeps cannot be drawn as one.
    c->IsFixed = false;
    for (int32_t k = 0; k < 300; ++k) {
      auto* g = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c));
      FillDefaultStimSegment_PgfPool(seq, g);
      g->SegmentClass = uint8_t(k % 6);
      g->Duration = 10.0;
      g->Voltage = k % 2 ? 1.0 : -1.0;
      g->DeltaVIncrement = 0.01;
    }
  }
  seq->NumberSweeps = 20000;
  const double start = ThreadProcessorSeconds_Tests();
  DrawChannel_PgfPicture(seq, Chan(2), w, true, true);
  DrawStimulation_PgfPicture(seq, Chan(1), w, true, false);
  DrawStimulation_PgfPicture(seq, Chan(1), w, false, false);
  // The bound is on processor time of this thread, scaled by ProcessorBound_Tests, so that a slow
  // machine does not fail the test.
  EXPECT_LT(ThreadProcessorSeconds_Tests() - start, ProcessorBound_Tests(30.0));

  // With no sweeps and no duration the time axis has zero length. The scaling must still be finite
  // and increasing.
  seq->NumberSweeps = 0;
  for (int32_t j = 1; j <= Entries_Tree(seq); ++j)
    for (int32_t k = 1; k <= Entries_Tree(Chan(j)); ++k) Seg(Chan(j), k)->Duration = 0.0;
  DrawStimulation_PgfPicture(seq, Chan(1), w, false, false);
  double x1, y1, x2, y2;
  Scaling(x1, y1, x2, y2);
  EXPECT_TRUE(std::isfinite(x1) && std::isfinite(x2) && x2 > x1);
}

TEST_F(PgfPictureTest, OutputLimitBandsOutsideTheTemplateView) {
  // Scale 1 for DA 2, the default channel's output, makes the 0.2 level exceed the 0.1 limit.
  Settings_Setup.DacTheo[2].Scale = 1.0;
  State_StimBase.MaxOutVolts = 0.1;
  Seg(chan, 2)->Voltage = 0.2;
  const RGBColour red = Red_Graphics;
  auto redRects = [&] {
    int32_t n = 0;
    for (const PDrawOp& op : Log_PDraw())
      n += op.kind != "Line" && op.kind != "Text" && op.fore.red == red.red && op.fore.green == red.green &&
           op.fore.blue == red.blue;
    return n;
  };
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawChannel_PgfPicture(seq, chan, w, true, false);
  EXPECT_GE(redRects(), 1);
  // While a replay sequence is shown, no limit band is drawn.
  State_StimBase.ShowingReplaySeq = true;
  ClearLog_PDraw();
  DrawChannel_PgfPicture(seq, chan, w, true, false);
  EXPECT_EQ(redRects(), 0);
}

TEST_F(PgfPictureTest, SweepsCutsAndSquarePulses) {
  auto count = [](const RGBColour& c) {
    int32_t n = 0;
    for (const PDrawOp& op : Log_PDraw())
      n += op.kind == "Line" && op.fore.red == c.red && op.fore.green == c.green && op.fore.blue == c.blue;
    return n;
  };
  // A trace colour unlike any other lets count() pick out the trace's own lines.
  Settings_Setup.TraceRGB[1] = RGBColour{0x1111, 0x2222, 0x3333};
  chan->RelYSegment = 0;  // no segment in the analysis colour
  SetLogging_PDraw(true);
  // Three sweeps whose second segment grows: all of them are drawn unless
  // the stimulus is the same in every sweep.
  seq->NumberSweeps = 3;
  Seg(chan, 2)->Voltage = 0.1;
  Seg(chan, 2)->DeltaVIncrement = 0.05;
  for (bool fixed : {false, true}) {
    chan->IsFixed = fixed;
    ClearLog_PDraw();
    DrawChannel_PgfPicture(seq, chan, w, false, false);
    const int32_t all = Lines();
    ClearLog_PDraw();
    DrawChannel_PgfPicture(seq, chan, w, true, false);
    // The call with false draws every sweep, and the call with true draws fewer lines. The counts
    // match only when the channel is fixed and every sweep is the same.
    if (fixed) EXPECT_EQ(all, Lines());
    else EXPECT_GT(all, Lines());
  }
  // A segment that is not stored leaves a red cut, except at the start.
  seq->NumberSweeps = 1;
  Seg(chan, 2)->StoreKind = 0;
  ClearLog_PDraw();
  DrawChannel_PgfPicture(seq, chan, w, true, false);
  // Exactly one red line marks segment 2 not being stored. Clearing StoreKind on segment 1 instead
  // gives none.
  EXPECT_EQ(count(Red_Graphics), 1);
  Seg(chan, 2)->StoreKind = 1;
  Seg(chan, 1)->StoreKind = 0;
  ClearLog_PDraw();
  DrawChannel_PgfPicture(seq, chan, w, true, false);
  EXPECT_EQ(count(Red_Graphics), 0);
  Seg(chan, 1)->StoreKind = 1;

  // A square whose low phase is shorter than the sample interval: high
  // phases only (two lines each), ten cycles of 1 ms in 10 ms.
  StimSegment* g = Seg(chan, 2);
  g->SegmentClass = 4;
  g->Duration = 0.0101;
  seq->SampleInterval = 1e-4;
  chan->SquareCycle = 1e-3;
  // Each 1 ms cycle has a low phase of 1 ms × 0.05 = 0.05 ms, which is shorter than the 0.1 ms
  // sample interval. The 10.1 ms segment holds ten full cycles.
  chan->SquareDurFactor = 0.95;
  ClearLog_PDraw();
  DrawChannel_PgfPicture(seq, chan, w, true, false);
  const RGBColour trace = Settings_Setup.TraceRGB[1];
  // Segments 1 and 3 take two lines each, the square two per cycle and
  // its return to the base.
  EXPECT_EQ(count(trace), 2 + 2 + 2 * 10 + 1);
}

}  // namespace
