// The zero offset recomputed over part of a stimulus segment and its
// dialog's refusals; compression in place with the channel's factor and
// its refusals; the deconvolution's recursion and its factor limits; and a
// failing write during a compression or a deconvolution, which puts the
// trace's bytes and record back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "records/SECMBase.h"
#include "tests/replay/OpsFixture.h"

namespace {

class ZeroCompressTest : public OpsFixture {};

// Fields of the four-number dialog: trace, left, right, segment.
void AnswerZero(const char* trace, const char* left, const char* right, const char* segment) {
  PScriptedAnswer a;
  a.item = 1;
  a.texts = {{6, trace}, {8, left}, {10, right}, {12, segment}};
  QueueAnswer_PModal(a);
}

TEST_F(ZeroCompressTest, ZeroOffsetIsTheMeanOverThePartOfTheSegment) {
  // Segments of 200 and 1000 samples; the trace holds 0, 1, 2, ...
  SeriesRecord* s = AddSeries(group, 1, 2, [](int32_t, int32_t) { return Ramp(1200); }, "Z", {200, 1000});
  Select(s);
  AnswerZero("1", "10", "90", "2");
  ZeroOffset_TreeProcs();
  // Samples 300 .. 1099.
  EXPECT_NEAR(TraceOf(s, 1, 1)->ZeroData, (300 + 1099) / 2.0, 1e-3);
  EXPECT_EQ(TraceOf(s, 1, 2)->ZeroData, 0.0);  // another trace number
  EXPECT_EQ(ChannelOf(s)->ZeroSegment, 2);
  EXPECT_DOUBLE_EQ(Start_TreeProcs.zeroLeft, 0.1);

  // Left 0 and right 100 of a segment running past the samples: up to
  // the last one. Segment 0 takes the channel's zero segment.
  TraceOf(s, 1, 2)->ZeroData = 7;
  AnswerZero("2", "0", "100", "0");
  ChannelOf(s)->ZeroSegment = 0;
  ZeroOffset_TreeProcs();
  EXPECT_EQ(TraceOf(s, 1, 2)->ZeroData, 0.0);

  // A segment the stimulus does not have changes nothing.
  AnswerZero("1", "0", "100", "99");
  ZeroOffset_TreeProcs();
  EXPECT_NEAR(TraceOf(s, 1, 1)->ZeroData, (300 + 1099) / 2.0, 1e-3);
  EXPECT_EQ(ChannelOf(s)->ZeroSegment, 0);

  // The window reaching past the loaded samples ends at the last one, and
  // values that are not numbers are left out of the mean.
  SeriesRecord* nan = AddSeries(group, 1, 1, [](int32_t, int32_t) {
    std::vector<float> v = Ramp(300);
    v[250] = NAN;
    return v;
  }, "N", {200, 1000});
  Unmark(s);
  Select(nan);
  AnswerZero("1", "0", "100", "2");
  ZeroOffset_TreeProcs();
  EXPECT_NEAR(TraceOf(nan, 1, 1)->ZeroData, ((200 + 299) * 100 / 2.0 - 250) / 99.0, 1e-3);
}

TEST_F(ZeroCompressTest, ZeroOffsetDialogRefusesBadValuesAndAsksAgain) {
  SeriesRecord* s = AddSeries(group, 1, 1, [](int32_t, int32_t) { return Ramp(1200); }, "Z", {200, 1000});
  struct Case {
    const char *trace, *left, *right, *message;
  } cases[] = {
      {"0", "10", "90", "Index of Target Trace must be >= 1 !"},
      {"33", "10", "90", "Index of Target Trace must be <= 32 !"},
      {"1", "-1", "90", "Left bound must be >= 0 % !"},
      {"1", "100", "90", "Left bound must be <= 99 % !"},
      {"1", "10", "0", "Right bound must be >= 1 % !"},
      {"1", "10", "32767", "Right bound must be <= 100 % !"},
      {"1", "50", "50", "Left bound must be < right bound!"},
  };
  for (const Case& c : cases) {
    DataFixture::Forget();
    Select(s);
    AnswerZero(c.trace, c.left, c.right, "2");
    QueueItem_PModal(1);                 // the alert's OK
    QueueButton_PModal("Cancel");        // the dialog again: cancelled
    TraceOf(s, 1, 1)->ZeroData = 3;
    ZeroOffset_TreeProcs();
    EXPECT_TRUE(Alerted(c.message)) << c.message;
    EXPECT_EQ(TraceOf(s, 1, 1)->ZeroData, 3.0) << c.message;
  }
  EXPECT_EQ(Start_TreeProcs.zeroTrace, 1);
  EXPECT_DOUBLE_EQ(Start_TreeProcs.zeroRight, 0.9);
}

TEST_F(ZeroCompressTest, CompressionPacksMeansAndMultipliesTheChannel) {
  SeriesRecord* s = AddSeries(group, 2, 1, [](int32_t, int32_t) { return Ramp(1000); });
  Select(s);
  AnswerNumbers({{6, "3"}, {8, "0"}});
  Compress_TreeProcs();
  for (int32_t w = 1; w <= 2; ++w) {
    TraceRecord* r = TraceOf(s, w, 1);
    ASSERT_EQ(r->DataPoints, 333);
    EXPECT_DOUBLE_EQ(r->XInterval, 3e-4);
    const std::vector<float> v = Samples(r);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[332], 997.0f);
  }
  EXPECT_EQ(ChannelOf(s)->CompFactor, 3);

  // A maximum of 10 over a channel at 4 compresses by 3 and leaves it.
  SeriesRecord* m = AddSeries(group, 1, 1, [](int32_t, int32_t) { return Ramp(90); });
  ChannelOf(m)->CompFactor = 4;
  Select(m);
  AnswerNumbers({{6, "2"}, {8, "10"}});
  Compress_TreeProcs();
  EXPECT_EQ(TraceOf(m, 1, 1)->DataPoints, 30);
  EXPECT_EQ(ChannelOf(m)->CompFactor, 4);

  // A stored factor below 1 counts as 1.
  SeriesRecord* low = AddSeries(group, 1, 1, [](int32_t, int32_t) { return Ramp(10); });
  ChannelOf(low)->CompFactor = -1;
  Select(low);
  AnswerNumbers({{6, "2"}, {8, "0"}});
  Compress_TreeProcs();
  EXPECT_EQ(TraceOf(low, 1, 1)->DataPoints, 5);
  EXPECT_EQ(ChannelOf(low)->CompFactor, 2);

  // An int32 trace is refused and its channel keeps its factor.
  SeriesRecord* bad = AddSeries(group, 1, 1, [](int32_t, int32_t) { return Ramp(60); });
  TraceOf(bad, 1, 1)->DataFormat = Int32Format_DataFile;
  ChannelOf(bad)->CompFactor = 0;
  Select(bad);
  AnswerNumbers({{6, "2"}, {8, "0"}});
  Compress_TreeProcs();
  EXPECT_TRUE(Wrote("Compress - unknown data-format."));
  EXPECT_EQ(TraceOf(bad, 1, 1)->DataPoints, 60);
  EXPECT_EQ(ChannelOf(bad)->CompFactor, 0);
}

TEST_F(ZeroCompressTest, CompressionOfAReadOnlyFileNamesTheTrace) {
  SeriesRecord* s = AddSeries(group, 1, 1, [](int32_t, int32_t) { return Ramp(100); }, "RO");
  t.Writable = false;
  Select(s);
  AnswerNumbers({{6, "2"}, {8, "0"}});
  Compress_TreeProcs();
  EXPECT_TRUE(Wrote("Trace is read-only: TRACE_1_1_1_1 - Series: RO"));
  EXPECT_EQ(TraceOf(s, 1, 1)->DataPoints, 100);
}

TEST_F(ZeroCompressTest, DeconvolutionRunsForwardsAndBackwards) {
  const float x[3] = {1, 1, 3};
  float y[3] = {};
  Deconvolute_TreeProcs(x, y, 3, 0.5f, true);
  EXPECT_EQ(std::vector<float>(y, y + 3), (std::vector<float>{1, 1, 5}));
  Deconvolute_TreeProcs(x, y, 3, 0.5f, false);
  EXPECT_EQ(std::vector<float>(y, y + 3), (std::vector<float>{1, -1, 3}));
}

TEST_F(ZeroCompressTest, DeconvolutionWritesACopyWithTheFactorHeldInRange) {
  SeriesRecord* s = AddSeries(group, 2, 1, [](int32_t, int32_t) { return std::vector<float>{1, 1, 3}; }, "D");
  const std::string before = FileBytes();
  struct Case {
    const char* entered;
    float used;
  } cases[] = {{"1.5", 0.999f}, {"0", 0.001f}, {"0.5", 0.5f}};
  for (const Case& c : cases) {
    Select(s);
    AnswerNumbers({{6, c.entered}, {8, "1"}});
    DeconvoluteSeries_TreeProcs();
    EXPECT_EQ(DeconvFactor_SECMBase, c.used) << c.entered;
  }
  SeriesRecord* copy = LastSeries();
  ASSERT_NE(copy, s);
  EXPECT_EQ(Samples(TraceOf(copy, 1, 1)), (std::vector<float>{1, 1, 5}));
  EXPECT_EQ(Samples(TraceOf(copy, 2, 1)), (std::vector<float>{1, -1, 3}));
  EXPECT_EQ(FileBytes().substr(0, before.size()), before);

  DefaultLines_Hooks.clear();
  DataFixture::Forget();
  Select(SweepOf(s, 1));
  DeconvoluteSeries_TreeProcs();
  EXPECT_TRUE(Wrote("SeriesLevel must be selected in Data Tree"));
  EXPECT_TRUE(Appeared_PModal().empty());

  // A trace number the sweeps do not have copies nothing.
  for (const char* trace : {"0", "40"}) {
    const int32_t series = Entries_Tree(group);
    const std::string bytes = FileBytes();
    Select(s);
    AnswerNumbers({{6, "0.5"}, {8, trace}});
    DeconvoluteSeries_TreeProcs();
    EXPECT_TRUE(Wrote("Wrong Data Format")) << trace;
    EXPECT_EQ(Entries_Tree(group), series) << trace;
    EXPECT_EQ(FileBytes(), bytes) << trace;
  }
}

// A failing write at each store in turn: the trace keeps its bytes and
// its record.
TEST_F(ZeroCompressTest, AFailingRewriteRestoresTheTrace) {
  for (int32_t n = 1; n < 20; ++n) {
    while (Entries_Tree(group) > 0) {
      void* node = Get_Tree(group, 1);
      Delete_Tree(t.PulsedTree, node);
    }
    SetLength_IOBytes(t.DataFile, 256);
    t.StartPosition = 256;
    SeriesRecord* s = AddSeries(group, 2, 1, [](int32_t w, int32_t) { return Ramp(600, float(w)); });
    const std::string before = FileBytes();
    const TraceRecord record = *TraceOf(s, 2, 1);
    Select(s);
    AnswerNumbers({{6, "2"}, {8, "0"}});
    State_StimBase.ScratchSize = 512;
    FailSampleWrite_DataFile = n;
    Compress_TreeProcs();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    const bool failed = FailSampleWrite_DataFile == 0;
    FailSampleWrite_DataFile = 0;
    if (!failed) break;
    // The second sweep's trace was not compressed: its bytes and record are
    // as before; the first stays compressed when it was.
    EXPECT_EQ(TraceOf(s, 2, 1)->DataPoints, record.DataPoints) << n;
    EXPECT_EQ(TraceOf(s, 2, 1)->XInterval, record.XInterval) << n;
    EXPECT_EQ(Samples(TraceOf(s, 2, 1)), Ramp(600, 2)) << n;
    if (TraceOf(s, 1, 1)->DataPoints == 600) { EXPECT_EQ(FileBytes(), before) << n; }
    ExpectTreeDescribesFile();
  }
}

}  // namespace
