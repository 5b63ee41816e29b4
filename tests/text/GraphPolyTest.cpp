#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "text/GraphPoly.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- an independent model of the slot contents ---------------------------------------------
//
// Written from the rule, not from the code: the sample positions are the
// running sums of the pixel step (the rule tracks them so), every sample
// but the last belongs to the column its position falls into, the last
// one only when it begins a column of its own; blocks are plain runs of
// samples. Each column holds the pixel rows of the lowest and highest valid
// sample, or a gap when its first sample is invalid; neighbouring columns
// are then joined.

struct Model {
  bool pointForm = false;
  int32_t startColumn = 0;
  std::vector<std::pair<int32_t, int32_t>> entries;
};

struct TraceGeometry {
  double x0;      // pixel position of the first sample
  double dx;      // pixels per sample
  int32_t left, right;
  double oy, fy;  // y scaling
  double lower = 32766, upper = -32766;
};

int32_t RowOf(const TraceGeometry& s, double value) {
  if (!std::isfinite(value)) return -32768;
  double v = (value + s.oy) * s.fy;
  if (v > s.lower) return int32_t(std::trunc(s.lower));
  if (v < s.upper) return int32_t(std::trunc(s.upper));
  return int32_t(std::round(v));
}

std::pair<int32_t, int32_t> Extremes(const TraceGeometry& s, const std::vector<double>& column) {
  if (!std::isfinite(column.front())) return {-32768, -32768};
  double lo = column.front(), hi = column.front();
  for (double v : column) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {RowOf(s, lo), RowOf(s, hi)};
}

void Join(std::vector<std::pair<int32_t, int32_t>>& e) {
  for (size_t i = 0; i + 1 < e.size(); ++i) {
    if (e[i].first == -32768 || e[i + 1].second == -32768) continue;
    if (e[i].first < e[i + 1].second) e[i + 1].second = e[i].first + 1;
    else if (e[i].second > e[i + 1].first) e[i + 1].first = e[i].second - 1;
  }
}

// Traces whose first sample lies inside the window, ascending or
// descending.
Model ModelTrace(const TraceGeometry& s, const std::vector<double>& samples) {
  Model m;
  const int64_t n = int64_t(samples.size());
  const int64_t K = s.right - s.left + 1;
  m.startColumn = int32_t(std::trunc(s.x0));
  m.pointForm = std::fabs(s.dx) > 0.99997;
  if (m.pointForm) {
    int64_t used = n;
    if (s.x0 + n * s.dx > s.right) used = std::min<int64_t>(n, int64_t(std::round((s.right - s.x0) / s.dx)) + 2);
    m.entries.push_back({m.startColumn, RowOf(s, samples[0])});
    double position = s.x0;
    for (int64_t i = 1; i < used && int64_t(m.entries.size()) <= K; ++i) {
      position += s.dx;
      m.entries.push_back({int32_t(std::round(position)), RowOf(s, samples[i])});
    }
    return m;
  }
  const int64_t spc = int64_t(1 / std::fabs(s.dx));
  std::vector<std::vector<double>> columns;
  if (spc >= 512) {
    for (int64_t i = 0; i < n; i += spc)
      columns.emplace_back(samples.begin() + i, samples.begin() + std::min(n, i + spc));
  } else {
    // Boundaries every pixel from the first one past the start, in the
    // trace's direction.
    const double dir = s.dx >= 0 ? 1 : -1;
    std::vector<double> pos(size_t(n) + 1);
    pos[0] = s.x0 - dir;
    for (int64_t j = 1; j <= n; ++j) pos[j] = pos[j - 1] + s.dx;
    const double b0 = std::trunc(pos[0]) + dir;
    auto column = [&](double p) {
      return int64_t(std::max(0.0, dir > 0 ? std::floor(p) - b0 + 1 : b0 - std::ceil(p) + 1));
    };
    for (int64_t j = 0; j + 1 < n; ++j) {
      const size_t c = size_t(column(pos[j]));
      if (columns.size() <= c) columns.resize(c + 1);
      columns[c].push_back(samples[j]);
    }
    const int64_t crossings = column(pos[n - 1]);
    if (crossings > column(pos[n - 2])) {
      columns.push_back({samples[n - 1]});  // the last sample begins a column
    } else if (column(pos[n]) <= crossings) {
      columns.pop_back();  // the partial last column is never closed
    }
  }
  for (const auto& c : columns) {
    if (int64_t(m.entries.size()) == K) break;
    m.entries.push_back(Extremes(s, c));
  }
  Join(m.entries);
  return m;
}

std::vector<std::pair<int32_t, int32_t>> SlotEntries(const PolylineSlot& slot) {
  std::vector<std::pair<int32_t, int32_t>> r;
  const int32_t n = slot.pointForm ? slot.count + 1 : slot.count;
  for (int32_t i = 0; i < n; ++i) r.push_back({slot.buffer[2 * i], slot.buffer[2 * i + 1]});
  return r;
}

// A noisy sine between about -4.5 and 4.5 with some invalid samples.
std::vector<double> Wave(int64_t n, bool withNaN) {
  std::vector<double> s(static_cast<size_t>(n));
  uint32_t state = 12345;
  for (int64_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = double(state >> 8) / double(1u << 24) - 0.5;
    s[size_t(i)] = 4 * std::sin(6.28 * double(i) / double(n) * 3) + noise;
    if (withNaN && (i % 37 == 5 || i % 1000 == 0)) s[size_t(i)] = kNaN;
  }
  return s;
}

// Small noise with sharp single-sample spikes and dips (so that each
// column's extremes hang on one sample) and scattered invalid samples.
std::vector<double> Spiky(int64_t n, uint32_t seed) {
  std::vector<double> s(static_cast<size_t>(n));
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  for (int64_t i = 0; i < n; ++i) {
    const double r = next();
    double v = 0.2 * (next() - 0.5);
    if (r < 0.004) v = 1 + 3.5 * next();
    else if (r < 0.008) v = -1 - 3.5 * next();
    else if (r < 0.02) v = kNaN;
    s[size_t(i)] = v;
  }
  return s;
}

class GraphPolyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ModWindow();
    InitModule_GraphPoly();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{100, 100, 400, 500, 22, 12};
    top = Create_ModWindow(0, p, 8, "Traces", true, true, true);
    ASSERT_NE(top, nullptr);  // 400 x 300 pixels
    SetRGBForeColor_Graphics(top, Black_Graphics);
    SetRGBBackColor_Graphics(top, White_Graphics);
    // The window from pixel 0 to pixel 100: 101 columns.
    w = CreateWindowInt_Graphics(top, 0, 0, 100, 100);
    ASSERT_NE(w, nullptr);
    SetScaling_Graphics(w, 0, -5, 1, 5);
    SetScalingInt_Graphics(w, 0, -500, 1, 500);
  }
  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    Remove_ModWindow(top);
    Shutdown_PBackend();
  }
  TraceGeometry SetupFor(int64_t n, double xStart = 0, double xWidth = 1, bool integer = false) {
    const WorldScaling& sc = integer ? w->integer : w->real;
    return TraceGeometry{(xStart + sc.xOffset) * sc.xFactor, xWidth * sc.xFactor / double(n), w->left, w->right,
                 sc.yOffset, sc.yFactor};
  }
  std::vector<PDrawOp> Lines() {
    std::vector<PDrawOp> r;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "Line") r.push_back(op);
    return r;
  }
  bool Ink(int32_t h, int32_t v) {
    RGBColour c = GetPixel_PDraw(Port_GraphBase(top), h, v);
    return c.red < 0x8000;
  }
  GraphicsWindow* top = nullptr;
  GraphicsWindow* w = nullptr;
};

TEST_F(GraphPolyTest, SlotsHoldWhatTheRuleGivesForShortMediumAndLongTraces) {
  struct Case {
    int64_t n;
    bool pointForm;
    int32_t minCount, maxCount;
  };
  // 50 samples: points about 2 pixels apart. 1,000: columns of about 10
  // samples. 100,000: 98 blocks of 1,020 samples and one of 40.
  const Case cases[] = {{50, true, 49, 49}, {1000, false, 97, 99}, {100000, false, 99, 99}};
  for (bool withNaN : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.n << " samples" << (withNaN ? " with NaN" : ""));
      const std::vector<double> wave = Wave(c.n, withNaN);
      const std::vector<float> samples(wave.begin(), wave.end());
      SetLogging_PDraw(true);
      ClearLog_PDraw();
      PolylineReal_GraphPoly(w, 3, 0, 1, samples.data(), int32_t(c.n), true, false, false);
      const PolylineSlot& slot = w->polylines[3];
      std::vector<double> asFloat(samples.begin(), samples.end());
      const Model m = ModelTrace(SetupFor(c.n), asFloat);
      EXPECT_EQ(slot.pointForm, c.pointForm);
      EXPECT_EQ(slot.pointForm, m.pointForm);
      EXPECT_EQ(slot.startColumn, m.startColumn);
      EXPECT_TRUE(slot.ascending);
      EXPECT_GE(slot.count, c.minCount);
      EXPECT_LE(slot.count, c.maxCount);
      EXPECT_EQ(SlotEntries(slot), m.entries);
      // Every stored column with two valid values became one vertical stroke.
      if (!slot.pointForm) {
        size_t strokes = 0;
        for (const auto& e : m.entries) strokes += e.first != -32768 && e.second != -32768;
        std::vector<PDrawOp> lines = Lines();
        ASSERT_EQ(lines.size(), strokes);
        for (const PDrawOp& op : lines) EXPECT_EQ(op.from.h, op.to.h);
      }
    }
  }
}

TEST_F(GraphPolyTest, EveryTraceLengthAgreesWithTheModel) {
  std::vector<int64_t> lengths;
  for (int64_t n = 2; n < 400; ++n) lengths.push_back(n);  // points, then columns
  for (int64_t n = 400; n < 4000; n += 7) lengths.push_back(n);
  for (int64_t n = 49000; n < 53000; n += 61) lengths.push_back(n);  // columns, then blocks
  for (int64_t n : {200001, 1000003}) lengths.push_back(n);
  // From the left edge and from between two pixels, left to right and
  // right to left: the running sums pass zero and powers of two either way.
  for (auto [xStart, xWidth] : {std::pair{0.0, 1.0}, std::pair{0.0037, 0.99}, std::pair{1.0, -1.0},
                                std::pair{0.9963, -0.99}}) {
    for (int64_t n : lengths) {
      const std::vector<double> wave = Spiky(n, uint32_t(n));
      const std::vector<float> samples(wave.begin(), wave.end());
      PolylineReal_GraphPoly(w, 9, xStart, xWidth, samples.data(), int32_t(n), true, false, false);
      const std::vector<double> asFloat(samples.begin(), samples.end());
      const Model m = ModelTrace(SetupFor(n, xStart, xWidth), asFloat);
      ASSERT_EQ(w->polylines[9].pointForm, m.pointForm) << n << " from " << xStart;
      ASSERT_EQ(w->polylines[9].startColumn, m.startColumn) << n << " from " << xStart;
      ASSERT_EQ(SlotEntries(w->polylines[9]), m.entries) << n << " from " << xStart << " by " << xWidth;
    }
  }
}

TEST_F(GraphPolyTest, EverySampleLandsInTheColumnOfItsRunningSum) {
  // Steps of a whole fraction of a pixel (the traces span 98 pixels): the
  // running sums come within a rounding of each column boundary, and which
  // column such a sample falls into depends on every sum before it. A
  // sawtooth two rows a sample shows the first and last sample of every
  // column in its rows.
  for (int64_t n : {1960, 2058, 2450, 3920, 4900, 9800, 19600, 49000}) {
    std::vector<float> samples(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) samples[size_t(i)] = 0.2f * float(i % 3000) - 300;
    const std::vector<double> asFloat(samples.begin(), samples.end());
    for (auto [xStart, xWidth] : {std::pair{0.0, 1.0}, std::pair{1.0, -1.0}}) {
      PolylineReal_GraphPoly(w, 9, xStart, xWidth, samples.data(), int32_t(n), true, false, false);
      ASSERT_EQ(SlotEntries(w->polylines[9]), ModelTrace(SetupFor(n, xStart, xWidth), asFloat).entries)
          << n << " from " << xStart;
    }
  }
}

TEST_F(GraphPolyTest, AllSampleKindsAgreeWithTheModel) {
  const std::vector<double> wave = Wave(5000, true);
  const std::vector<double> doubles = wave;
  PolylineLongReal_GraphPoly(w, 0, 0, 1, doubles.data(), int32_t(doubles.size()), true, false, false);
  EXPECT_EQ(SlotEntries(w->polylines[0]), ModelTrace(SetupFor(5000), doubles).entries);

  for (int64_t n : {60, 5000, 200000}) {
    std::vector<int16_t> ints(static_cast<size_t>(n));
    std::vector<double> asDouble(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      ints[size_t(i)] = int16_t(std::lround(100 * std::sin(double(i) * 0.01) + double(i % 7)));
      asDouble[size_t(i)] = ints[size_t(i)];
    }
    PolylineInt16_GraphPoly(w, 1, 0, 1, ints.data(), int32_t(n), true, false, false);
    EXPECT_EQ(SlotEntries(w->polylines[1]), ModelTrace(SetupFor(n, 0, 1, true), asDouble).entries) << n;
  }
}

TEST_F(GraphPolyTest, InvalidSamplesLeaveGaps) {
  // Point form: a NaN is stored as a gap and breaks the line.
  std::vector<float> points(50, 1.0f);
  points[20] = std::numeric_limits<float>::quiet_NaN();
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  PolylineReal_GraphPoly(w, 0, 0, 1, points.data(), 50, true, false, false);
  const PolylineSlot& p = w->polylines[0];
  ASSERT_TRUE(p.pointForm);
  EXPECT_EQ(p.buffer[2 * 20 + 1], kGap_GraphPoly);
  std::vector<PDrawOp> lines = Lines();
  EXPECT_EQ(lines.size(), 47u);  // 49 segments less the two that touch the gap
  const int32_t before = p.buffer[2 * 19], after = p.buffer[2 * 21];
  int32_t h, v;
  WindowToLocal_Graphics(w, 0, 1, h, v);
  EXPECT_TRUE(Ink(before, v));
  EXPECT_TRUE(Ink(after, v));
  EXPECT_FALSE(Ink((before + after) / 2, v));

  // Column form: a NaN that begins a column makes a gap; elsewhere it is
  // ignored.
  std::vector<float> column(1000, 2.0f);
  const TraceGeometry s = SetupFor(1000);
  std::vector<double> pos(1001);
  pos[0] = s.x0 - 1;
  for (int i = 1; i <= 1000; ++i) pos[i] = pos[i - 1] + s.dx;
  int firstOfColumn5 = -1;
  for (int i = 1; i < 1000 && firstOfColumn5 < 0; ++i)
    if (std::floor(pos[i]) - std::trunc(pos[0]) == 5 && std::floor(pos[i - 1]) - std::trunc(pos[0]) == 4)
      firstOfColumn5 = i;
  ASSERT_GT(firstOfColumn5, 0);
  column[size_t(firstOfColumn5)] = std::numeric_limits<float>::quiet_NaN();
  column[size_t(firstOfColumn5) + 25] = std::numeric_limits<float>::quiet_NaN();  // inside column 7
  PolylineReal_GraphPoly(w, 0, 0, 1, column.data(), 1000, true, false, false);
  const PolylineSlot& c = w->polylines[0];
  ASSERT_FALSE(c.pointForm);
  for (int32_t i = 0; i < c.count; ++i) {
    const bool gap = c.buffer[2 * i] == kGap_GraphPoly;
    EXPECT_EQ(gap, i == 5) << i;
    EXPECT_EQ(c.buffer[2 * i + 1] == kGap_GraphPoly, i == 5) << i;
  }
}

TEST_F(GraphPolyTest, TracesAreCutAtTheWindowEdges) {
  std::vector<float> samples(100);
  for (int i = 0; i < 100; ++i) samples[size_t(i)] = float(i) / 25.0f - 2;
  // One sample per world unit = 98 / 100 pixels... scale x so that samples
  // lie 2 pixels apart and the trace begins 30 pixels left of the window.
  SetScaling_Graphics(w, 0, -5, 49, 5);  // 2 pixels per world unit
  PolylineReal_GraphPoly(w, 2, -15, 100, samples.data(), 100, true, false, false);
  const PolylineSlot& slot = w->polylines[2];
  ASSERT_TRUE(slot.pointForm);
  // The first sample lies at pixel -29; the one nearest the left edge
  // (pixel 0) is sample 15 (at pixel 1); 15 samples are skipped.
  EXPECT_EQ(slot.startColumn, 1);
  int32_t h, v;
  WindowToLocal_Graphics(w, 0, samples[15], h, v);
  EXPECT_EQ(slot.buffer[1], v);
  // Cut at the right edge: the last point lies just beyond it.
  const int32_t lastH = slot.buffer[2 * slot.count];
  EXPECT_GE(lastH, w->right);
  EXPECT_LE(lastH, w->right + 4);

  // A first sample beyond the right edge draws nothing and empties the slot.
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  PolylineReal_GraphPoly(w, 2, 60, 10, samples.data(), 100, true, true, false);
  EXPECT_EQ(slot.count, 0);
  EXPECT_TRUE(Log_PDraw().empty());
  Draw_GraphPoly(w, 2);
  EXPECT_TRUE(Log_PDraw().empty());

  // Descending traces start from the right edge.
  SetScaling_Graphics(w, 0, -5, 1, 5);
  std::vector<float> many(1000, 1.0f);
  PolylineReal_GraphPoly(w, 2, 1, -1, many.data(), 1000, true, false, false);
  EXPECT_FALSE(slot.ascending);
  EXPECT_FALSE(slot.pointForm);
  // The first sample lies at pixel 99 (give or take the rounding of the
  // scale); its column is the start, the others follow leftwards.
  EXPECT_EQ(slot.startColumn, int32_t(std::trunc((1 + w->real.xOffset) * w->real.xFactor)));
  EXPECT_GE(slot.startColumn, 98);
  EXPECT_GE(slot.count, 96);
  EXPECT_LE(slot.count, 98);
}

TEST_F(GraphPolyTest, ASingleSampleIsAMarkerOnly) {
  const float f = 1.0f;
  const int16_t i16 = 100;
  SetMarker_Graphics(w, 1);
  SetLogging_PDraw(true);
  struct Case {
    bool int16, lines, markers;
    bool drawn;
  };
  const Case cases[] = {{false, false, true, true},
                        {false, true, true, false},
                        {false, false, false, false},
                        {true, true, true, true},
                        {true, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.int16 << c.lines << c.markers);
    Clear_GraphPoly(w, 4);
    ClearLog_PDraw();
    if (c.int16) PolylineInt16_GraphPoly(w, 4, 0, 1, &i16, 1, c.lines, c.markers, false);
    else PolylineReal_GraphPoly(w, 4, 0, 1, &f, 1, c.lines, c.markers, false);
    EXPECT_EQ(Lines().size(), c.drawn ? 2u : 0u);  // a plus is two strokes
    if (c.drawn) {
      EXPECT_TRUE(w->polylines[4].pointForm);
      EXPECT_FALSE(w->polylines[4].lines);
      EXPECT_EQ(w->polylines[4].count, 0);
    }
  }
}

TEST_F(GraphPolyTest, YLimitsHoldValuesInsideTheirRows) {
  std::vector<float> samples = {-4, 3, 0.5f, -0.5f, 4.5f, -2};
  SetPolylineYLimits_GraphPoly(w, 5, -1, 1);
  SetScaling_Graphics(w, 0, -5, 5, 5);  // limits stay in pixels
  PolylineReal_GraphPoly(w, 5, 0, 6, samples.data(), 6, true, false, false);
  const PolylineSlot& slot = w->polylines[5];
  ASSERT_TRUE(slot.pointForm);
  int32_t h, rowLow, rowHigh, rowHalf, rowMinusHalf;
  WindowToLocal_Graphics(w, 0, -1, h, rowLow);
  WindowToLocal_Graphics(w, 0, 1, h, rowHigh);
  WindowToLocal_Graphics(w, 0, 0.5, h, rowHalf);
  WindowToLocal_Graphics(w, 0, -0.5, h, rowMinusHalf);
  const int32_t expected[] = {rowLow, rowHigh, rowHalf, rowMinusHalf, rowHigh, rowLow};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(slot.buffer[2 * i + 1], expected[i]) << i;
  // low = high = 0 removes them; a NaN takes the window's edge.
  SetPolylineYLimits_GraphPoly(w, 5, 0, 0);
  EXPECT_EQ(slot.lowerLimit, 32766);
  EXPECT_EQ(slot.upperLimit, -32766);
  SetPolylineYLimits_GraphPoly(w, 5, kNaN, 2);
  WindowToLocal_Graphics(w, 0, -5, h, rowLow);
  WindowToLocal_Graphics(w, 0, 2, h, rowHigh);
  EXPECT_EQ(slot.lowerLimit, rowLow);
  EXPECT_EQ(slot.upperLimit, rowHigh);
  SetPolylineYLimits_GraphPoly(w, 40, -1, 1);  // ignored
}

TEST_F(GraphPolyTest, PrinterStrokesSlantAndRedrawingFollowsTheDevice) {
  std::vector<float> samples(1000);
  for (int i = 0; i < 1000; ++i) samples[size_t(i)] = float(i % 50) / 10;
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  PolylineReal_GraphPoly(w, 6, 0, 1, samples.data(), 1000, true, false, false);
  for (const PDrawOp& op : Lines()) EXPECT_EQ(op.to.h, op.from.h);
  const size_t strokes = Lines().size();
  ASSERT_GT(strokes, 90u);

  SetOutputDevice_Graphics(w, 1, "");
  ClearLog_PDraw();
  PolylineReal_GraphPoly(w, 6, 0, 1, samples.data(), 1000, true, false, false);
  ASSERT_EQ(Lines().size(), strokes);
  for (const PDrawOp& op : Lines()) EXPECT_EQ(op.to.h, op.from.h + 1);
  ClearLog_PDraw();
  Draw_GraphPoly(w, 6);  // nothing on the printer
  EXPECT_TRUE(Log_PDraw().empty());
  ClearLog_PDraw();
  PolylineReal_GraphPoly(w, 6, 1, -1, samples.data(), 1000, true, false, false);
  for (const PDrawOp& op : Lines()) EXPECT_EQ(op.to.h, op.from.h - 1);
  SetOutputDevice_Graphics(w, 0, "");

  // Drawing again repeats the strokes; after clearing, nothing.
  PolylineReal_GraphPoly(w, 6, 0, 1, samples.data(), 1000, true, false, false);
  ClearLog_PDraw();
  Draw_GraphPoly(w, 6);
  EXPECT_EQ(Lines().size(), strokes);
  Clear_GraphPoly(w, 6);
  ClearLog_PDraw();
  Draw_GraphPoly(w, 6);
  Draw_GraphPoly(w, 40);
  Draw_GraphPoly(nullptr, 6);
  EXPECT_TRUE(Log_PDraw().empty());
}

TEST_F(GraphPolyTest, ColumnMarkersFollowTheSpacing) {
  std::vector<float> samples(1000, 0.0f);
  SetMarker_Graphics(w, 0);  // a dot: one zero-length line
  SetLogging_PDraw(true);
  for (const int32_t spacing : {16, 5, -1, 0}) {
    SetMarkerSpacing_GraphPoly(w, spacing);
    ClearLog_PDraw();
    PolylineReal_GraphPoly(w, 7, 0, 1, samples.data(), 1000, false, true, false);
    const int32_t count = w->polylines[7].count;
    const size_t expected = spacing > 0 ? size_t((count + spacing - 1) / spacing) : 0;
    EXPECT_EQ(Lines().size(), expected) << spacing;
  }
}

TEST_F(GraphPolyTest, SlotBuffersAreSizedByTheWindowAndReused) {
  std::vector<float> samples(100000, 1.0f);
  PolylineReal_GraphPoly(w, 8, 0, 1, samples.data(), 100000, true, false, false);
  const PolylineSlot& slot = w->polylines[8];
  ASSERT_NE(slot.buffer, nullptr);
  EXPECT_EQ(slot.bufferSize, (101 + 1) * 4);
  const int16_t* buffer = slot.buffer;
  PolylineReal_GraphPoly(w, 8, 0, 1, samples.data(), 1000, true, false, false);
  PolylineReal_GraphPoly(w, 8, 0, 1, samples.data(), 50, true, false, false);
  EXPECT_EQ(slot.buffer, buffer);
  EXPECT_EQ(slot.bufferSize, (101 + 1) * 4);
  // Slots outside 0..39 and missing samples change nothing.
  PolylineReal_GraphPoly(w, 40, 0, 1, samples.data(), 100, true, false, false);
  PolylineReal_GraphPoly(w, 8, 0, 1, nullptr, 100, true, false, false);
  PolylineReal_GraphPoly(w, 8, 0, 1, samples.data(), 0, true, false, false);
  EXPECT_EQ(slot.count, 49);
}

// A window under three pixels has no scale (factor 0), so a trace's pixel
// step is 0 and its samples per column infinite. Such a window draws
// nothing and its slot is left empty.
TEST_F(GraphPolyTest, AWindowUnderThreePixelsDrawsNothing) {
  GraphicsWindow* narrow = CreateWindowInt_Graphics(top, 200, 10, 202, 110);
  ASSERT_NE(narrow, nullptr);
  SetScaling_Graphics(narrow, 0, -5, 1, 5);
  std::vector<float> samples(1000, 1.0f);
  std::vector<double> xs = {0, 0.5, 1}, ys = {0, 1, 0};
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  for (int32_t n : {1, 50, 1000}) PolylineReal_GraphPoly(narrow, 0, 0, 1, samples.data(), n, true, true, false);
  EXPECT_EQ(narrow->polylines[0].count, 0);
  PolyvectorLongReal_GraphPoly(narrow, xs.data(), ys.data(), 3, false);
  MarkerListLongReal_GraphPoly(narrow, xs.data(), ys.data(), 3, false);
  Draw_GraphPoly(narrow, 0);
  EXPECT_TRUE(Log_PDraw().empty());
  // Positions that are not numbers draw nothing either.
  PolylineReal_GraphPoly(w, 0, kNaN, 1, samples.data(), 1000, true, false, false);
  PolylineReal_GraphPoly(w, 0, 0, std::numeric_limits<double>::infinity(), samples.data(), 1000, true, false, false);
  PolylineReal_GraphPoly(w, 0, 0, 0, samples.data(), 1000, true, false, false);
  EXPECT_EQ(w->polylines[0].count, 0);
  EXPECT_TRUE(Log_PDraw().empty());
}

TEST_F(GraphPolyTest, PolyvectorsLiftThePenAtInvalidPoints) {
  const double xs[] = {0, 0.25, 0.5, kNaN, 0.75, 1};
  const double ys[] = {0, 1, 0, 0, 1, 0};
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  PolyvectorLongReal_GraphPoly(w, xs, ys, 6, false);
  std::vector<PDrawOp> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);  // two joined, then one after the lift
  int32_t h, v;
  WindowToLocal_Graphics(w, 0.75, 1, h, v);
  EXPECT_EQ(lines[2].from.h, h);
  EXPECT_EQ(lines[2].from.v, v);

  const int16_t ix[] = {0, 1, 1}, iy[] = {0, 100, -100};
  SetScalingInt_Graphics(w, 0, -500, 1, 500);
  ClearLog_PDraw();
  PolyvectorInt16_GraphPoly(w, ix, iy, 3, false);
  EXPECT_EQ(Lines().size(), 2u);

  SetMarker_Graphics(w, 1);
  ClearLog_PDraw();
  MarkerListLongReal_GraphPoly(w, xs, ys, 6, false);
  EXPECT_EQ(Lines().size(), 10u);  // five valid points, two strokes each
  const float fx[] = {0.5f}, fy[] = {1e30f};
  ClearLog_PDraw();
  MarkerListReal_GraphPoly(w, fx, fy, 1, false);  // clamped far outside: skipped
  EXPECT_TRUE(Lines().empty());
}

TEST_F(GraphPolyTest, OffscreenTracesReachTheParentOnUpdate) {
  GraphicsWindow* off = CreateOffscreenWindow_FastGraph(w);
  ASSERT_NE(off, nullptr) << "an offscreen window could not be made";
  std::vector<float> samples(1000, 0.0f);
  PolylineReal_GraphPoly(off, 0, 0, 1, samples.data(), 1000, true, false, false);
  int32_t h, v;
  WindowToLocal_Graphics(w, 0.5, 0, h, v);
  EXPECT_FALSE(Ink(h, v));
  PolylineReal_GraphPoly(off, 0, 0, 1, samples.data(), 1000, true, false, true);
  EXPECT_TRUE(Ink(h, v));
}

}  // namespace
