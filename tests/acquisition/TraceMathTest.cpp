// Build instructions: the expression evaluator over a small fake sweep of
// ten-point traces, the equation form and the keyword readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/TraceMath.h"
#include "core/Tree.h"
#include "datafile/DisplayHooks.h"
#include "datafile/StimHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/datafile/StimDecodeFixture.h"

namespace {

// Every trace that SetUp makes has this many points, and the expected values below loop over it.
constexpr int32_t kPoints = 10;

// Traces 1..6 of ten points and trace buffer 1 (count 33); trace 9 is
// empty. Trace n holds n + i * (i - 3) at point i.
struct FakeSweep {
  // The arrays have 37 slots so that trace counts 1 to 36 index them directly and slot 0 stays
  // unused. FakeAdr and FakeTrace reject any count outside 1 to 36.
  TraceRecord records[37]{};
  std::vector<float> data[37];
  bool present[37]{};
  SweepRecord sweep{};
};
// The hooks are plain function pointers with no context, so they reach the fixture's data through
// this pointer. SetUp sets it and TearDown clears it.
FakeSweep* fake = nullptr;

// This is the address procedure handed to Compute_TraceMath. It returns the record and sample
// pointer of a present trace. When a trace is absent it puts its own "Trace-<n> not found" text
// into the error, and the evaluator passes that text on unchanged (checked with T9).
bool FakeAdr(int32_t count, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& n,
             StrOut errorText) {
  if (count < 1 || count > 36 || !fake->present[count]) {
    const std::string text = "Trace-" + std::to_string(count) + " not found";
    Assign_Strings(errorText, StrIn::C(text.c_str()));
    return false;
  }
  trace = &fake->records[count];
  data = fake->data[count].data();
  const auto size = static_cast<int32_t>(fake->data[count].size());
  // A request of 0, or of more points than the vector holds, is cut to the vector's size. For a
  // 10-point trace, n = 0 or n = 25 gives 10, and n = 4 stays 4. The chunk test relies on this to
  // hand out short pieces.
  if (n == 0 || n > size) n = size;
  return true;
}

// Installed as the display hook that turns a trace count into a record. It ignores the sweep and
// leaves trace null when the count is absent.
bool FakeTrace(SweepRecord*, int32_t count, TraceRecord*& trace) {
  trace = nullptr;
  if (count < 1 || count > 36 || !fake->present[count]) return false;
  trace = &fake->records[count];
  return true;
}

class TraceMathTest : public ::testing::Test {
 protected:
  // The previous hook and MaxSamplePoints are saved so that TearDown can put them back. 1000
  // points leaves room for the 400-point trace of the mean test. Trace 8, the default target, is
  // not made here: Run makes it on first use. Trace 9 is left absent on purpose.
  void SetUp() override {
    fake = &f;
    savedHook = TraceCountToTrace_DisplayHooks;
    TraceCountToTrace_DisplayHooks = FakeTrace;
    InitModule_TraceMath();
    savedPoints = State_StimBase.MaxSamplePoints;
    State_StimBase.MaxSamplePoints = 1000;
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 33}) Make(n, kPoints);
  }
  // TraceMath is initialised again so that state from this test does not carry into the next one.
  void TearDown() override {
    TraceCountToTrace_DisplayHooks = savedHook;
    State_StimBase.MaxSamplePoints = savedPoints;
    InitModule_TraceMath();
    fake = nullptr;
  }
  // With the default dx, trace 1 holds 1, -1, -1, 1, 5, 11 … (1 + i·(i−3)), and trace 2 holds 2,
  // 0, 0, 2, 6 …. The integration tests use these values.
  void Make(int32_t n, int32_t points, double dx = 1e-3) {
    f.present[n] = true;
    f.records[n].XInterval = dx;
    f.records[n].DataPoints = points;
    f.data[n].resize(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i)
      f.data[n][static_cast<size_t>(i)] = static_cast<float>(n + i * (i - 3));
  }
  public:
  // This is public because the expectation lambdas take a TraceMathTest& from outside the class,
  // and protected members cannot be reached through that reference.
  float T(int32_t n, int32_t i) { return f.data[n][static_cast<size_t>(i)]; }

 protected:
  // Computes text into trace target (8 unless given); the message.
  std::string Run(const char* text, bool withSweep = true, int32_t target = 8,
                  bool first = true) {
    // The target is pre-filled with -99 so that any point the evaluation fails to write shows up
    // as a mismatch.
    if (!f.present[target]) Make(target, kPoints);
    std::fill(f.data[target].begin(), f.data[target].end(), -99.0f);
    // The error starts as "x", so a call that reports success without clearing the text fails the
    // check below.
    char error[256] = "x";
    const bool ok = Compute_TraceMath(StrIn::C(text), FakeAdr, target, withSweep ? &f.sweep : nullptr,
                                      first, error);
    // Success and an empty message must go together. The returned text is then "" exactly for a
    // success.
    EXPECT_EQ(ok, error[0] == 0) << text << ": " << error;
    return error;
  }
  std::vector<float>& Out(int32_t target = 8) { return f.data[target]; }

  FakeSweep f;
  TraceCountProc savedHook = nullptr;
  int32_t savedPoints = 0;
};

// The cases show the rules: a product that follows + or − gets its own brackets, a leading product
// does not, lower-case t becomes T, and anything from ';' on is dropped.
TEST_F(TraceMathTest, ExpansionBracketsProductsBehindSums) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"T1*T2+T3*T4", "T1*T2+(T3*T4)"},
      {"t1+t2*t3-t4/t5*t6", "T1+ (T2*T3)- (T4/T5*T6)"},
      {"(T1+T2*T3)*2;tcount=5", "(T1+ (T2*T3))*2"},
      {"2(t1)", "2(T1)"},
  };
  for (const auto& c : cases) {
    char work[kWorkText_TraceMath];
    // The work buffer has the size the evaluator itself expands into.
    ASSERT_TRUE(HandleOperationPriority(StrIn::C(c.in), work));
    std::string got(work);
    std::string want(c.out);
    // The placeholder blank behind an operator is not part of the meaning.
    auto strip = [](std::string s) {
      // Blanks are removed from both sides before comparing.
      s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
      return s;
    };
    EXPECT_EQ(strip(got), strip(want)) << c.in;
  }
  // Too long for the work text once blanks and brackets are added.
  std::string longText = "T1";
  // This makes 2 + 30·6 = 182 characters before expansion. Each of the 30 products still gains
  // brackets, so the expansion overflows the work text.
  for (int i = 0; i < 30; ++i) longText += "+T1*T2";
  char work[kWorkText_TraceMath];
  EXPECT_FALSE(HandleOperationPriority(StrIn::C(longText.c_str()), work));
  char error[128];
  // Compute_TraceMath reports the same overflow, here without a sweep.
  EXPECT_FALSE(Compute_TraceMath(StrIn::C(longText.c_str()), FakeAdr, 8, nullptr, true, error));
  EXPECT_STREQ(error, "Math. Error: string expansion overflow.");
}

// Each case is checked point by point against the same formula computed in double, so constants
// must fill every point.
TEST_F(TraceMathTest, ArithmeticFollowsOperatorPriority) {
  const struct {
    const char* text;
    double (*expected)(TraceMathTest&, int32_t);
  } cases[] = {
      {"T1*T2+T3*T4", [](TraceMathTest& t, int32_t i) -> double { return t.T(1, i) * t.T(2, i) + t.T(3, i) * t.T(4, i); }},
      {"T1+T2*T3+T4*T5", [](TraceMathTest& t, int32_t i) -> double { return t.T(1, i) + t.T(2, i) * t.T(3, i) + t.T(4, i) * t.T(5, i); }},
      {"2(T1+T2)", [](TraceMathTest& t, int32_t i) -> double { return 2 * (t.T(1, i) + t.T(2, i)); }},
      {"(T1)(T2)", [](TraceMathTest& t, int32_t i) -> double { return t.T(1, i) * t.T(2, i); }},
      {"0-T1", [](TraceMathTest& t, int32_t i) -> double { return -t.T(1, i); }},
      {"10/T2-1", [](TraceMathTest& t, int32_t i) -> double { return 10 / t.T(2, i) - 1; }},
      {"T3-(T1-T2)/2", [](TraceMathTest& t, int32_t i) -> double { return t.T(3, i) - (t.T(1, i) - t.T(2, i)) / 2; }},
      {"5", [](TraceMathTest&, int32_t) -> double { return 5; }},
      {"2*3+1", [](TraceMathTest&, int32_t) -> double { return 7; }},
      {"T3", [](TraceMathTest& t, int32_t i) -> double { return t.T(3, i); }},
      {"b1*V2", [](TraceMathTest& t, int32_t i) -> double { return t.T(33, i) * 4.5; }},
  };
  // V2 reads Value[1], so V indices count from 1. B1 reads trace count 33, the buffer made in
  // SetUp.
  Settings_Setup.Value[1] = 4.5;
  for (const auto& c : cases) {
    ASSERT_EQ(Run(c.text), "") << c.text;
    for (int32_t i = 0; i < kPoints; ++i)
      EXPECT_FLOAT_EQ(Out()[static_cast<size_t>(i)], static_cast<float>(c.expected(*this, i)))
          << c.text << " point " << i;
  }
}

// S(n,k) gives out[i] = T(n, i+k). With S(3,2), points 0 to 7 come from 2 to 9, and points 8 and 9
// have no source and stay NaN. The NaN survives +T2 and *2. A negative shift blanks the start
// instead, and a shift of 40 blanks all ten points.
TEST_F(TraceMathTest, ShiftsLeaveNaNWhereNoSampleIs) {
  ASSERT_EQ(Run("S(3,2)"), "");
  for (int32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(Out()[static_cast<size_t>(i)], T(3, i + 2));
  EXPECT_TRUE(std::isnan(Out()[8]) && std::isnan(Out()[9]));

  ASSERT_EQ(Run("S(1,2)+T2"), "");
  for (int32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(Out()[static_cast<size_t>(i)], T(1, i + 2) + T(2, i));
  EXPECT_TRUE(std::isnan(Out()[8]) && std::isnan(Out()[9]));

  ASSERT_EQ(Run("S(1,-3)*2"), "");
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(Out()[static_cast<size_t>(i)]));
  for (int32_t i = 3; i < kPoints; ++i) EXPECT_FLOAT_EQ(Out()[static_cast<size_t>(i)], 2 * T(1, i - 3));

  ASSERT_EQ(Run("S(1,40)"), "");
  for (float v : Out()) EXPECT_TRUE(std::isnan(v));
}

TEST_F(TraceMathTest, TraceActionsIntegrateAndDifferentiate) {
  const double dx = 1e-3;
  ASSERT_EQ(Run("I2"), "");
  double acc = 0.0;
  EXPECT_FLOAT_EQ(Out()[0], 0.0f);
  for (int32_t k = 1; k < kPoints; ++k) {
    acc += (T(2, k - 1) + T(2, k)) * dx / 2;
    EXPECT_NEAR(Out()[static_cast<size_t>(k)], acc, 1e-6);
  }
  ASSERT_EQ(Run("D2"), "");
  EXPECT_FLOAT_EQ(Out()[0], 0.0f);
  for (int32_t k = 1; k < kPoints; ++k)
    EXPECT_NEAR(Out()[static_cast<size_t>(k)], (T(2, k) - T(2, k - 1)) / dx, 1e-2);
  // Trace 1 runs 1, -1, -1, 1, 5, ...: A keeps the area above zero, C the
  // area below it as a positive amount.
  ASSERT_EQ(Run("A1"), "");
  // Trace 1's expected 3e-3 at point 4 equals just the interval from point 3 to 4, (1 + 5)/2·1e-3.
  EXPECT_NEAR(Out()[3], 0.0, 1e-9);
  EXPECT_NEAR(Out()[4], 3e-3, 1e-9);
  ASSERT_EQ(Run("C1"), "");
  // C's 1e-3 at point 2 equals the interval from point 1 to 2, where both samples are −1. The
  // value is still 1e-3 at point 4.
  EXPECT_NEAR(Out()[2], 1e-3, 1e-9);
  EXPECT_NEAR(Out()[4], 1e-3, 1e-9);

  // Integration and differentiation are rejected when they come after an operator. Inside brackets
  // they are accepted and summed with T1 point by point.
  EXPECT_EQ(Run("T1+I2"), "Math. Error: integration only as first operation.");
  EXPECT_EQ(Run("T1*D2"), "Math. Error: differantial only as first operation.");
  ASSERT_EQ(Run("T1+(I2)"), "");
  acc = 0.0;
  for (int32_t k = 1; k < kPoints; ++k) {
    acc += (T(2, k - 1) + T(2, k)) * dx / 2;
    EXPECT_NEAR(Out()[static_cast<size_t>(k)], T(1, k) + acc, 1e-5);
  }
}

// A long trace computed chunk by chunk gives what one pass over the whole
// trace gives: the accumulator and the last sample go on to the next chunk.
TEST_F(TraceMathTest, ChunkwiseActionsContinueFromThePreviousChunk) {
  // The same text is evaluated once over all ten points and once in chunks of 4, 4 and 2. Only the
  // first chunk passes first = true, so the later chunks must continue the sum or difference.
  for (const char* text : {"I2", "D2", "A1", "C1", "(I2)*2"}) {
    ASSERT_EQ(Run(text), "");
    const std::vector<float> whole = Out();
    // The same through a procedure that hands out chunks of 4, 4 and 2.
    std::vector<float> chunked;
    const std::vector<float> source1 = f.data[1], source2 = f.data[2];
    for (int32_t start = 0; start < kPoints; start += 4) {
      const int32_t n = std::min(4, kPoints - start);
      // FakeAdr takes each chunk's length from the vector's size, so slicing the sources sets how
      // many points a call sees.
      f.data[1].assign(source1.begin() + start, source1.begin() + start + n);
      f.data[2].assign(source2.begin() + start, source2.begin() + start + n);
      // The target is also cut to n so that the evaluator writes exactly that chunk.
      f.data[8].assign(static_cast<size_t>(n), 0.0f);
      char error[128];
      ASSERT_TRUE(Compute_TraceMath(StrIn::C(text), FakeAdr, 8, &f.sweep, start == 0, error)) << error;
      chunked.insert(chunked.end(), f.data[8].begin(), f.data[8].end());
    }
    f.data[1] = source1;
    f.data[2] = source2;
    // The last chunk left the target at 2 points. Later tests expect all traces at full length
    // again.
    f.data[8].resize(kPoints);
    ASSERT_EQ(chunked.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_NEAR(chunked[i], whole[i], 1e-4) << text << " " << i;
  }
}

TEST_F(TraceMathTest, MeanOverATimeWindow) {
  // At 100 µs per point, M(2,0.01,0.005) starts at point 100 and spans 50 points, so it is the
  // mean of points 100 to 149. That single mean fills the whole 400-point target.
  Make(2, 400, 100e-6);
  double sum = 0.0;
  for (int32_t i = 100; i < 150; ++i) sum += T(2, i);
  // The target is made at the same 400 points, and Run keeps it because it is already present.
  Make(8, 400);
  ASSERT_EQ(Run("M(2,0.01,0.005)", true, 8), "");
  EXPECT_FLOAT_EQ(Out()[0], static_cast<float>(sum / 50));
  EXPECT_FLOAT_EQ(Out()[399], static_cast<float>(sum / 50));
  // 0.039 + 0.005 s reaches past the 0.04 s that 400 points cover, so the window is rejected.
  EXPECT_EQ(Run("M(2,0.039,0.005)"), "Math. Error: illegal mean parameters.");
  EXPECT_EQ(Run("M(9,0,1m)"), "Math. Error: trace index points to no trace.");
  EXPECT_EQ(Run("M(2;"), "Math. Error: 1. comma missing.");
  EXPECT_EQ(Run("M2"), "Math. Error: opening \"(\" missing.");
  EXPECT_EQ(Run("M(2,0.01;"), "Math. Error: 2. comma missing.");
  EXPECT_EQ(Run("M(2,0.01,0.005"), "Math. Error: closing \")\" missing.");
  // The mean does not need a sweep.
  EXPECT_EQ(Run("M(2,0.01,0.005)", false), "");
}

// Each case is run both with and without a sweep, and the message must be the same either way.
TEST_F(TraceMathTest, MalformedExpressionsGiveTheirMessage) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"-T1", "Math. Error: operation symbol misplaced."},
      {"T1**T2", "Math. Error: operation symbol misplaced."},
      {"T1+", "Math. Error: synthax error."},
      {"(T1+T2", "Math. Error: closing bracket is missing."},
      {"T1)", "Math. Error: too many closing brackets."},
      {"()", "Math. Error: there is no text inbetween brackets."},
      {"(T1+)", "Math. Error: closing bracket not allowed after operation symbol."},
      {"T1 T2", "Math. Error: missing operation symbol."},
      {"T37", "Math. Error: illegal trace index."},
      {"T", "Math. Error: illegal trace index."},
      {"T99999999999", "Math. Error: illegal trace index."},
      {"TCOUNT=5", "Math. Error: illegal trace index."},
      {"B5", "Math. Error: illegal buffer index."},
      {"V33", "Math. Error: illegal value index."},
      {"Z0", "Math. Error: illegal zero index."},
      {"T8", "Math. Error: target trace cannot be used as operand."},
      {"S(8,1)", "Math. Error: target trace cannot be used as operand."},
      {"S3", "Math. Error: opening \"(\" missing."},
      {"S(x", "Math. Error: syntax error in trace index."},
      {"S(3)", "Math. Error: 1. comma missing."},
      {"S(3,x)", "Math. Error: syntax error in shift points."},
      {"S(3,2", "Math. Error: closing \")\" missing."},
      {"S(40,2)", "Math. Error: illegal trace index."},
      {"T1+Q", "Math. Error: illegal character."},
      {"5x", "Math. Error: illegal character."},
      {"I8", "Math. Error: target trace cannot be used as operand."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.text, false), c.message) << c.text << " without a sweep";
    EXPECT_EQ(Run(c.text, true), c.message) << c.text;
  }
  // Unbalanced, so that it fits the instruction's 128 characters.
  std::string deep(100, '(');
  deep.append("T1");
  EXPECT_EQ(Run(deep.c_str()), "Math. Error: too many nested operations.");
  std::string fine(60, '(');
  fine.append("T1");
  fine.append(60, ')');
  EXPECT_EQ(Run(fine.c_str()), "");
  EXPECT_FLOAT_EQ(Out()[5], T(1, 5));

  // FakeAdr's own message comes back unchanged.
  EXPECT_EQ(Run("T1+T9"), "Trace-9 not found");
  EXPECT_EQ(Run("Z9"), "Math. Error: trace index points to no trace.");
  // A trace action on a trace the sweep does not hold fails silently.
  char error[64];
  // Here the call fails and leaves the error empty, so callers cannot rely on the text alone.
  EXPECT_FALSE(Compute_TraceMath(StrIn::C("I9"), FakeAdr, 8, &f.sweep, true, error));
  EXPECT_STREQ(error, "");
  // Target counts start at 1.
  EXPECT_FALSE(Compute_TraceMath(StrIn::C("T1"), FakeAdr, 0, &f.sweep, true, error));
  EXPECT_STREQ(error, "Math. Error: target trace must be >= 1.");
}

TEST_F(TraceMathTest, ZeroDivisionGivesIEEEValues) {
  // T1 is 1 at point 0, so 1/0 gives infinity there rather than an error.
  ASSERT_EQ(Run("T1/0"), "");
  EXPECT_TRUE(std::isinf(Out()[0]));
  // Zeroing both operands at point 4 gives 0/0, which is NaN.
  f.data[2][4] = 0.0f;
  f.data[1][4] = 0.0f;
  ASSERT_EQ(Run("T1/T2"), "");
  EXPECT_TRUE(std::isnan(Out()[4]));
  ASSERT_EQ(Run("1/0"), "");
  EXPECT_TRUE(std::isinf(Out()[9]));
}

// A quote left unmatched before the text ends, or before a semicolon, is rejected.
TEST_F(TraceMathTest, EquationsInQuotes) {
  char error[128];
  EXPECT_FALSE(Compute_TraceMath(StrIn::C("\"x*2"), FakeAdr, 8, nullptr, true, error));
  EXPECT_STREQ(error, "Math. Error: matching double quote (\"\") not found.");
  EXPECT_FALSE(Compute_TraceMath(StrIn::C("\"x;2\""), FakeAdr, 8, nullptr, true, error));
  EXPECT_STREQ(error, "Math. Error: matching double quote (\"\") not found before semicolon.");
  Make(8, kPoints);
  // x is XStart plus i times XInterval. At point 3 that is 1 + 3e-3, doubled to 2.006.
  f.records[8].XStart = 1.0;
  ASSERT_TRUE(Compute_TraceMath(StrIn::C("\"x*2\";Name=\"doubled\""), FakeAdr, 8, &f.sweep, true,
                                error))
      << error;
  EXPECT_NEAR(f.data[8][3], 2 * (1.0 + 3e-3), 1e-6);
}

// ---- keyword readers ------------------------------------------------------------------

TEST_F(TraceMathTest, NumberKeywords) {
  // TCOUNT is read only after a ';'. A text that starts with the keyword gives 0 and no error, as
  // does an empty text.
  char error[256];
  const struct {
    const char* text;
    int32_t count;
    const char* message;
  } counts[] = {
      {"T1;tcount=5", 5, ""},
      {"T1;TCOUNT=5,NAME=\"a\"", 5, ""},
      {"TCOUNT=5", 0, ""},
      {"", 0, ""},
      {"T1;TCOUNT=5x",
       0, "Math. Error: illegal terminator (\"x\") of TCOUNT= (legal: comma or string end)."},
      {"T1;TCOUNT=x", 0, "Math. Error: syntax error in value of TCOUNT=."},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(GetTraceID_TraceMath(StrIn::C(c.text), error), c.count) << c.text;
    EXPECT_STREQ(error, c.message) << c.text;
  }
  TraceRecord t{};
  t.YRange = 3.0;
  // A zero range leaves the old 3.0 in place. "10m" reads as 0.01, and text after a comma is
  // allowed.
  GetYRange_TraceMath(&t, StrIn::C(";YRANGE=0"), error);
  EXPECT_EQ(t.YRange, 3.0);
  GetYRange_TraceMath(&t, StrIn::C(";Yrange=10m,NoCont"), error);
  EXPECT_STREQ(error, "");
  EXPECT_DOUBLE_EQ(t.YRange, 0.01);
  // With a null trace the terminator is still checked and its message set.
  GetYRange_TraceMath(nullptr, StrIn::C(";YRANGE=2;"), error);
  EXPECT_STREQ(error, "Math. Error: illegal terminator (\";\") of YRANGE= (legal: comma or string end).");

  t.TraceSpareByte = 1;
  // XSTART=false clears the flag, XTRACE=2 lands in TraceSpareInt1, and the call also resets
  // TraceSpareByte from 1 to 0.
  IsParametric_TraceMath(&t, StrIn::C(";XSTART=false,XTRACE=2"), error);
  EXPECT_STREQ(error, "");
  EXPECT_FALSE(t.TraceSpareBool);
  EXPECT_EQ(t.TraceSpareInt1, 2);
  EXPECT_EQ(t.TraceSpareByte, 0);
  t.TraceSpareBool = true;
  IsParametric_TraceMath(&t, StrIn::C(";XSTART=1"), error);
  EXPECT_TRUE(t.TraceSpareBool);
}

TEST_F(TraceMathTest, NameKindAndYRangeCopies) {
  char error[256];
  TraceRecord t{};
  Assign_Strings(t.TraceLabel, "old");
  // An empty name keeps the old label. A longer name is cut to its first 31 characters.
  GetName_TraceMath(&t, StrIn::C(";NAME=\"\""), error);
  EXPECT_STREQ(t.TraceLabel, "old");
  const std::string forty(40, 'n');
  GetName_TraceMath(&t, StrIn::C((";name=\"" + forty + "\"").c_str()), error);
  EXPECT_EQ(std::string(t.TraceLabel), forty.substr(0, 31));
  const struct {
    const char* text;
    const char* message;
  } names[] = {
      {";NAME \"a\"", "Math. Error: syntax error in NAME (not followed by \"=\")."},
      {";NAME=a", "Math. Error: syntax error in NAME (no start quote)."},
      {";NAME=\"abc", "Math. Error: syntax error in NAME (no end quote)."},
  };
  for (const auto& c : names) {
    GetName_TraceMath(&t, StrIn::C(c.text), error);
    EXPECT_STREQ(error, c.message);
  }

  // The kind 267 is stored as 11 (267 − 256), with the number 3 beside it. A call without the
  // closing bracket leaves the kind unchanged.
  GetTraceKind_TraceMath(&t, StrIn::C(";TcKind(267,3)"), error);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(t.TraceKind, 11);
  EXPECT_EQ(t.TraceKindNumber, 3);
  t.TraceKind = 0;
  GetTraceKind_TraceMath(&t, StrIn::C(";TCKIND(11,3"), error);
  EXPECT_STREQ(error, "Math. Error: \")\" missing.");
  EXPECT_EQ(t.TraceKind, 0);

  // YRANGE( needs the trace in a sweep (a record of a tree, whose parent
  // it reads): the hook finds count 3 there. The tree module starts first:
  // started later by another test, it would drop the heap this tree holds.
  InitModule_Tree();
  // The tree has two levels, sweep records and trace records under them, so the new trace has a
  // sweep as its parent.
  const int32_t sizes[2] = {int32_t(sizeof(SweepRecord)), int32_t(sizeof(TraceRecord))};
  TreeHandle tree = Define_Tree("YRange", 2, sizes, sizes, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  void* sweep = Create_Tree(tree, nullptr);
  auto* inSweep = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
  ASSERT_NE(inSweep, nullptr);
  f.records[3].YRange = 2.5;
  // Trace 3's range 2.5 times the factor 2 gives 5.0. Count 9 is absent, so the hook fails.
  CopyYRange_TraceMath(inSweep, StrIn::C(";YRANGE(3,2)"), error);
  EXPECT_STREQ(error, "");
  EXPECT_DOUBLE_EQ(inSweep->YRange, 5.0);
  CopyYRange_TraceMath(inSweep, StrIn::C(";YRANGE(9,2)"), error);
  EXPECT_STREQ(error, "Math. Error: trace count points to no trace.");
  Shutdown_Tree(tree);
  // These two calls fail on their count or comma before any tree is needed, which is why a null
  // trace and a tree already shut down do no harm.
  CopyYRange_TraceMath(nullptr, StrIn::C(";YRANGE(40,1)"), error);
  EXPECT_STREQ(error, "Math. Error: illegal trace count.");
  CopyYRange_TraceMath(nullptr, StrIn::C(";YRANGE(4 1)"), error);
  EXPECT_STREQ(error, "Math. Error: comma missing.");

  // Flag keywords are matched without regard to case. Leaving out NoLockIn allows lock-in, and
  // nocont sets the delayed flag to 1.
  EXPECT_TRUE(GetFlush_TraceMath(StrIn::C("T1;flush")));
  EXPECT_FALSE(GetFlush_TraceMath(StrIn::C("T1")));
  EXPECT_FALSE(AllowLockIn_TraceMath(nullptr, StrIn::C(";NoLockIn")));
  EXPECT_TRUE(AllowLockIn_TraceMath(nullptr, StrIn::C("")));
  Delayed_TraceMath(&t) = 0;
  GetNoCont_TraceMath(&t, StrIn::C(";nocont"));
  EXPECT_EQ(Delayed_TraceMath(&t), 1);
}

// This class uses StimDecodeFixture for building sequences and channels.
class TraceMathSequenceTest : public StimDecodeFixture {};

TEST_F(TraceMathSequenceTest, ModeSwitchAndSlaveChannels) {
  Stimulation* s = Seq(1, 1e-3);
  StimChannel* a = Chan(s);
  StimChannel* b = Chan(s);
  a->LinkChannel = 2;
  int32_t link = -1, segment = -1;
  char error[256];
  Assign_Strings(a->BuildInstruction, ";CC-SWITCH=3");
  // The switch on channel a goes through its link to channel 2, and it is refused until that
  // channel is in DAC mode 2.
  EXPECT_FALSE(SwitchMode_TraceMath(s, link, segment, error));
  EXPECT_STREQ(error, "Mode switch error: switch instruction requires \"Dig-out (word)\".");
  b->DacMode = 2;
  EXPECT_TRUE(SwitchMode_TraceMath(s, link, segment, error));
  EXPECT_EQ(link, 2);
  // A CC switch gives its segment as a negative number and a VC switch as a positive one.
  EXPECT_EQ(segment, -3);
  Assign_Strings(b->BuildInstruction, ";vc-switch=2");
  EXPECT_FALSE(SwitchMode_TraceMath(s, link, segment, error));
  EXPECT_STREQ(error, "Mode switch error: only one channel can have switch instruction.");
  Assign_Strings(a->BuildInstruction, ";VC-SWITCH=0");
  EXPECT_TRUE(SwitchMode_TraceMath(s, link, segment, error));
  // Channel b still holds vc-switch=2, and the expected segment 2 matches that setting now that
  // a's value is 0.
  EXPECT_EQ(segment, 2);
  Assign_Strings(a->BuildInstruction, ";VC-SWITCH=x");
  EXPECT_FALSE(SwitchMode_TraceMath(s, link, segment, error));
  EXPECT_STREQ(error, "Mode switch error: cannot decode switch segment.");

  // Only the mix of a SLAVE channel, AD mode 1, batch kind 1 and an active batch hook blocks
  // continuous runs. Setting AD mode back to 0 allows them again.
  Assign_Strings(a->BuildInstruction, ";SLAVE");
  a->AdcMode = 1;
  const int8_t kind = Settings_Setup.BatchCommKind;
  Settings_Setup.BatchCommKind = 1;
  EXPECT_TRUE(AllowContinuous_TraceMath(s));  // batch communication not active
  BatchActive_TraceMath = [] { return true; };
  EXPECT_FALSE(AllowContinuous_TraceMath(s));
  a->AdcMode = 0;
  EXPECT_TRUE(AllowContinuous_TraceMath(s));
  // The batch hook and the kind are put back so that later tests see the earlier setting.
  BatchActive_TraceMath = [] { return false; };
  Settings_Setup.BatchCommKind = kind;
}

}  // namespace
