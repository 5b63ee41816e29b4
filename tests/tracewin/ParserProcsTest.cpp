// The application's operands of the formula language: what each name gives
// in each mode, its index and availability errors, the traces of a stored
// sweep and the trace buffers, the help text and the trim.
#include "tracewin/ParserProcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/MacEnv.h"
#include "datafile/TraceBuffer.h"
#include "numerics/Parser.h"
#include "tests/datafile/LoadFixture.h"

namespace {

struct Outcome {
  bool ok;
  double value;
  std::string error;
};

class ParserProcsTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    InitModule_Parser();
    ResetHooks_ParserProcs();
    Shutdown_TraceBuffer();  // no buffer holds data
    Settings_Setup.ShownTraces = 4;
    Settings_Setup.OnlineResults = 4;
    for (int32_t i = 0; i < kValues_Setup; ++i) Settings_Setup.Value[i] = 100.0 + i;
    // The parser module is set up before the hooks are reset, and Shutdown_TraceBuffer runs before
    // any buffer is filled, so each test starts with default hooks and empty buffers. Value[i] is
    // 100 + i; v[n] reads Value[n-1], so v[1] gives 100 and v[32] gives 131.
    InitExtensionArgs_ParserProcs(args);
  }
  void TearDown() override {
    Shutdown_TraceBuffer();
    ResetHooks_ParserProcs();
    LoadFixture::TearDown();
  }
  // The formula is copied into a writable 1024-character buffer because StringToReal_Parser takes
  // a char pointer; snprintf cuts anything longer. ParserExtension_ParserProcs gets &args, so
  // every operand name is resolved against the fixture's args. The position output is not checked.
  Outcome Eval(const std::string& formula) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s", formula.c_str());
    char error[1024] = "";
    double result = 0.0;
    int32_t position = 0;
    const bool ok = StringToReal_Parser(text, result, error, position,
                                        ParserExtension_ParserProcs, &args);
    return {ok, result, error};
  }
  // Buffer index (0..3) holding values.
  void FillBuffer(int32_t index, std::vector<float> values) {
    // The vector is moved into the fixture so its storage outlives the buffer record. DataHandle
    // points at bufferCells[index], which holds the data pointer, so the record reaches its
    // samples through two levels of indirection. Points is the sample count the record reports.
    bufferData[index] = std::move(values);
    bufferCells[index] = bufferData[index].data();
    TraceBufferRecord& b = Buffers_TraceBuffer[index];
    b.DataHandle = &bufferCells[index];
    b.Points = static_cast<int32_t>(bufferData[index].size());
  }
  // args is zeroed here and then filled by InitExtensionArgs_ParserProcs in SetUp; tests change
  // its mode flags and point values directly between evaluations.
  ParserExtensionArgs args{};
  std::vector<float> bufferData[4];
  float* bufferCells[4] = {};
};

// Expected result of one formula: value is compared only when ok is true, and error is compared
// only when ok is false.
struct Case {
  const char* formula;
  bool ok;
  double value;
  const char* error;
};

// A failed evaluation must both carry the exact error text and leave a NaN result. When the ok
// flag differs from the expected one, the parser's error text is printed with the mismatch.
void Check(const Case& c, const Outcome& o) {
  SCOPED_TRACE(c.formula);
  EXPECT_EQ(o.ok, c.ok) << o.error;
  if (c.ok) {
    EXPECT_DOUBLE_EQ(o.value, c.value);
  } else {
    EXPECT_EQ(o.error, c.error);
    EXPECT_TRUE(std::isnan(o.value));
  }
}

// With every mode off, point, amplitude, trace and buffer names are unknown tokens. v accepts
// square or round brackets and a computed index: v(1+1)*2 is v[2]*2 = 101*2 = 202. Indices outside
// 1..32 are rejected, including 1e300. p fails while no parameter service answers, and f[5]
// exceeds the four online results.
TEST_F(ParserProcsTest, InitialisedRecordHasNoTraceRangeOrAmplitudeOperands) {
  EXPECT_EQ(args.TraceDataProc, &Offline_TraceCountToDataAdr_ParserProcs);
  EXPECT_FALSE(args.TraceMode || args.RangeMode || args.AmplitudeMode);
  EXPECT_EQ(args.TraceContext, nullptr);
  const Case cases[] = {
      {"x", false, 0, "Unknown token"},
      {"y", false, 0, "Unknown token"},
      {"q+1", false, 0, "Unknown token"},
      {"ampl", false, 0, "Unknown token"},
      {"tb[1]", false, 0, "Unknown token"},
      {"tr[1]", false, 0, "Unknown token"},
      {"ic", false, 0, "Unknown token"},
      {"v[1]", true, 100.0, ""},
      {"v[32]", true, 131.0, ""},
      {"v(1+1)*2", true, 202.0, ""},
      {"v[33]", false, 0, "Incorrect function index"},
      {"v[0]", false, 0, "Incorrect function index"},
      {"v[1e300]", false, 0, "Incorrect function index"},
      {"p[0]", false, 0, "Incorrect function index"},
      {"p[33]", false, 0, "Incorrect function index"},
      {"p[1]", false, 0, "Incorrect function index"},  // no amplifier yet
      {"f[5]", false, 0, "Incorrect function index"},
      {"f[0]", false, 0, "Incorrect function index"},
  };
  for (const Case& c : cases) Check(c, Eval(c.formula));
}

TEST_F(ParserProcsTest, AnalysisResultsRoundHalvesAwayFromZeroAndRememberTheIndex) {
  // With no LastResult hook installed, f[1] yields NaN; only the value is checked, not the ok
  // flag.
  EXPECT_TRUE(std::isnan(Eval("f[1]").value));  // no result yet
  // The hook returns ten times its argument, so each value shows which index the parser chose.
  LastResult_ParserProcs = [](int32_t i) { return 10.0 * i; };
  // f[2.5] rounds to 3 and gives 30, f{4.49} rounds to 4 and gives 40, and f[4.5] rounds to 5,
  // which is above OnlineResults (4) and so fails.
  const Case cases[] = {
      {"f[2.5]", true, 30.0, ""},
      {"-f[1]", true, -10.0, ""},
      {"f(1+2)", true, 30.0, ""},
      {"f{4.49}", true, 40.0, ""},
      {"f[4.5]", false, 0, "Incorrect function index"},
  };
  for (const Case& c : cases) Check(c, Eval(c.formula));
  // A failing case ran last, so f[2.5] is evaluated again to leave FunctionIndex at its rounded
  // value, 3.
  Eval("f[2.5]");
  EXPECT_EQ(args.FunctionIndex, 3);
}

TEST_F(ParserProcsTest, AmplifierParametersAndItemsThroughTheirServices) {
  // The hook receives n-1 for p[n]: p[1] gives 0 + 0.5 and p[32] gives 31.5. p[5] reaches index 4,
  // where the hook reports failure, and the parser turns that into an index error.
  ParamValue_ParserProcs = [](int32_t i, double& v) {
    v = i + 0.5;
    return i != 4;
  };
  // Only the descriptor Amplifier_VHold is known. Both icon and icons reach this hook, and a bare
  // icon without brackets is a bracket error.
  ItemValue_ParserProcs = [](StrIn d, double& v) {
    if (std::strcmp(d.s, "Amplifier_VHold") != 0) return false;
    v = -0.07;
    return true;
  };
  const Case cases[] = {
      {"p[1]", true, 0.5, ""},
      {"p[32]", true, 31.5, ""},
      {"p[5]", false, 0, "Incorrect function index"},
      {"icon[Amplifier_VHold]*2", true, -0.14, ""},
      {"icons[Amplifier_VHold]", true, -0.07, ""},
      {"icon[Nothing]", false, 0, "Incorrect function index"},
      {"icon", false, 0, "Error brackets"},
  };
  for (const Case& c : cases) Check(c, Eval(c.formula));
  // A descriptor longer than 78 characters is refused, not cut.
  const Outcome o = Eval("icon[" + std::string(100, 'A') + "]");
  EXPECT_FALSE(o.ok);
  EXPECT_FALSE(o.error.empty());
}

// Point operands read the args fields: 1.5 + 2*10 + 3*100 + 4*1000 + 7*10000 = 74321.5, where i is
// TraceIndex. ampl is only a name while AmplitudeMode is set: 0.25*4 = 1.
TEST_F(ParserProcsTest, PointOperandsRangeXAndAmplitude) {
  args.TraceMode = true;
  args.TraceX = 1.5;
  args.TraceY = 2.0;
  args.TraceQ = 3.0;
  args.TraceDt = 4.0;
  args.TraceIndex = 7;
  args.Amplitude = 0.25;
  Check({"x+y*10+q*100+dt*1000+i*10000", true, 74321.5, ""},
        Eval("x+y*10+q*100+dt*1000+i*10000"));
  Check({"ampl", false, 0, "Unknown token"}, Eval("ampl"));
  args.AmplitudeMode = true;
  Check({"ampl*4", true, 1.0, ""}, Eval("ampl*4"));
  // Range mode takes X over trace mode, and may forbid it.
  args.RangeMode = true;
  args.RangeX = 9.0;
  Check({"x", false, 0, "X not allowed in range expression"}, Eval("x"));
  args.RangeXAllowed = true;
  Check({"x", true, 9.0, ""}, Eval("x"));
  args.TraceMode = false;
  Check({"x", true, 9.0, ""}, Eval("x"));
  Check({"y", false, 0, "Unknown token"}, Eval("y"));
}

// With no buffer holding data, tb[1] and tr[1] give 0 instead of failing, while the index stays
// limited to 1..4. tb[n] reads buffer n-1 at args.TraceIndex.
TEST_F(ParserProcsTest, TraceBuffers) {
  args.TraceMode = true;
  args.TraceIndex = -1;
  const Case none[] = {
      {"tb[1]", true, 0.0, ""},
      {"tr[1]", true, 0.0, ""},
      {"tb[5]", false, 0, "Incorrect function index"},
      {"tb[0]", false, 0, "Incorrect function index"},
      {"tr[5]", false, 0, "Incorrect function index"},
  };
  for (const Case& c : none) Check(c, Eval(c.formula));
  FillBuffer(0, {1.5f, 2.5f, 3.5f});
  args.TraceIndex = 2;
  // Buffer 0 holds {1.5, 2.5, 3.5}, so index 2 gives 3.5.
  Check({"tb[1]", true, 3.5, ""}, Eval("tb[1]"));
  Check({"tb[2]", false, 0, "Buffer-2 not found"}, Eval("tb[2]"));
  FillBuffer(1, {7.0f, 8.0f});
  // Buffer 1 has two points, so index 2 lies past its end.
  Check({"tb[2]", false, 0, "Data index of buffer-2 overflow"}, Eval("tb[2]"));
  args.TraceIndex = 1;
  // At index 1 the result is 8.0 - 2.5 = 5.5.
  Check({"tb[2]-tb[1]", true, 5.5, ""}, Eval("tb[2]-tb[1]"));
}

// A context with two listed traces whose samples come from memory.
std::vector<float> gTraceOne{1.0f, 2.0f, 3.0f};
std::vector<float> gTraceTwo{10.0f, 20.0f};
// Trace-data procedure serving samples from memory. Count 1 reads gTraceOne and any other count
// gTraceTwo. Count 3 fails with its own text, and count 4 succeeds with 5 points but no data. Both
// outputs are cleared first, so every failing path leaves them null.
bool MemoryTraces(int32_t count, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& n,
                  StrOut errorText) {
  trace = nullptr;
  data = nullptr;
  if (count == 3) {
    Assign_Strings(errorText, "Trace-3 not found");
    return false;
  }
  if (count == 4) {
    n = 5;
    return true;  // found without samples
  }
  const std::vector<float>& v = count == 1 ? gTraceOne : gTraceTwo;
  // The procedure's signature hands out a mutable pointer, so the const vector's data is cast.
  data = const_cast<float*>(v.data());
  n = static_cast<int32_t>(v.size());
  return true;
}
// Names listed traces: count 1 is Imon, 2 is Vmon and every other count is Other; it always
// succeeds.
bool ListNames(int32_t count, SweepRecord*, StrOut name) {
  Assign_Strings(name, StrIn::C(count == 1 ? "Imon" : count == 2 ? "Vmon" : "Other"));
  return true;
}

// Reading happens at TraceIndex 1, so tr[1] is gTraceOne[1] = 2 and tr[2] is gTraceTwo[1] = 20.
// Names match regardless of case and surrounding blanks: tr( vmon ) finds Vmon, giving 40. An
// unknown name alone is an index error, but followed by more text it becomes a parse error.
TEST_F(ParserProcsTest, TracesByCountAndByListedName) {
  args.TraceMode = true;
  args.TraceIndex = 1;
  args.TraceDataProc = MemoryTraces;
  TraceName_ParserProcs = ListNames;
  // Without a context there is no trace to read.
  Check({"tr[1]", true, 0.0, ""}, Eval("tr[1]"));
  args.TraceContext = sweep;
  const Case cases[] = {
      {"tr[1]", true, 2.0, ""},
      {"tr[2]", true, 20.0, ""},
      {"tr[Imon]", true, 2.0, ""},
      {"tr( vmon )*2", true, 40.0, ""},
      {"tr[1+1]", true, 20.0, ""},
      {"tr[3]", false, 0, "Trace-3 not found"},
      {"tr[4]", false, 0, "Data of trace-4 not found"},
      {"tr[Nobody]", false, 0, "Incorrect function index"},
      {"tr[Nobody]+1", false, 0, "Error parsing"},
  };
  for (const Case& c : cases) Check(c, Eval(c.formula));
  args.TraceIndex = 2;
  // gTraceTwo has two samples, so index 2 overflows.
  Check({"tr[2]", false, 0, "Overflow of data index of trace-2"}, Eval("tr[2]"));
}

// The second trace has its own four-float block, 16 bytes, and no loaded points. The call must
// return six samples from a separate block and leave the record's pointer, size and loaded count
// as they were.
TEST_F(ParserProcsTest, OfflineTracesLoadIntoATemporaryBlockAndKeepTheirOwnVector) {
  TraceRecord* first = Stored(sweep, Ramp(10), 1);
  TraceRecord* second = Stored(sweep, Ramp(6, 100.0f), 2);
  float own[4] = {};
  second->TraceData = own;
  second->LoaderInt2 = sizeof own;
  second->LoadedPoints = 0;
  TraceRecord* trace = nullptr;
  float* data = nullptr;
  int32_t count = 0;
  char error[256] = "";
  ASSERT_TRUE(Offline_TraceCountToDataAdr_ParserProcs(2, sweep, trace, data, count, error))
      << error;
  EXPECT_EQ(trace, second);
  EXPECT_EQ(count, 6);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data, own);
  EXPECT_EQ(std::vector<float>(data, data + 6), Ramp(6, 100.0f));
  EXPECT_EQ(second->TraceData, own);
  EXPECT_EQ(second->LoaderInt2, static_cast<int32_t>(sizeof own));
  EXPECT_EQ(second->LoadedPoints, 0);
  // Held samples are used as they are.
  std::vector<float> held{5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0.0f};
  first->TraceData = held.data();
  first->LoadedPoints = 10;
  // A trace that already holds loaded samples is returned as is, with its LoadedPoints as the
  // count.
  ASSERT_TRUE(Offline_TraceCountToDataAdr_ParserProcs(1, sweep, trace, data, count, error));
  EXPECT_EQ(data, held.data());
  EXPECT_EQ(count, 10);
  // The record is cleared so it no longer points at the local vector.
  first->TraceData = nullptr;
  first->LoadedPoints = 0;
  EXPECT_FALSE(Offline_TraceCountToDataAdr_ParserProcs(3, sweep, trace, data, count, error));
  EXPECT_STREQ(error, "Trace-3 not found");
  EXPECT_EQ(data, nullptr);
  // Through the formula: tr[2] at point 4 of the stored sweep.
  args.TraceMode = true;
  args.TraceContext = sweep;
  args.TraceIndex = 4;
  // 108 is the sum of the two stored ramps' samples at point 4.
  Check({"tr[2]+tr[1]", true, 108.0, ""}, Eval("tr[2]+tr[1]"));
  args.TraceIndex = 6;
  // The second trace has six points (0..5), so index 6 overflows.
  Check({"tr[2]", false, 0, "Overflow of data index of trace-2"}, Eval("tr[2]"));
}

TEST_F(ParserProcsTest, OfflineTraceThatFailsToLoad) {
  // With the data file closed the load must fail, and the record must keep no data pointer or
  // point count.
  TraceRecord* r = Stored(sweep, Ramp(10), 1);
  Close_IOBytes(t.DataFile);
  TraceRecord* trace = nullptr;
  float* data = nullptr;
  int32_t count = 0;
  char error[256] = "";
  EXPECT_FALSE(Offline_TraceCountToDataAdr_ParserProcs(1, sweep, trace, data, count, error));
  EXPECT_STREQ(error, "Trace-1 failed to load");
  EXPECT_EQ(r->TraceData, nullptr);
  EXPECT_EQ(r->LoadedPoints, 0);
}

TEST_F(ParserProcsTest, OnlineTracesUseTheirOwnSamples) {
  TraceRecord* r = Stored(sweep, Ramp(10), 1);
  std::vector<float> live(10, 1.0f);
  r->TraceData = live.data();
  TraceRecord* trace = nullptr;
  float* data = nullptr;
  char error[256] = "";
  // Pairs of requested count and expected count: 0 asks for all 10 points, 4 is kept, and 11 is
  // cut to the 10 points the trace has.
  const int32_t asked[][2] = {{0, 10}, {4, 4}, {11, 10}};
  for (const auto& a : asked) {
    int32_t count = a[0];
    ASSERT_TRUE(OnlinePulsed_TraceCountToDataAdr_ParserProcs(1, sweep, trace, data, count, error));
    EXPECT_EQ(count, a[1]) << a[0];
    EXPECT_EQ(data, live.data());
  }
  int32_t count = 0;
  EXPECT_FALSE(OnlinePulsed_TraceCountToDataAdr_ParserProcs(2, sweep, trace, data, count, error));
  EXPECT_STREQ(error, "Trace-2 not found");
  // The record's data pointer is cleared before the local vector goes away.
  r->TraceData = nullptr;
}

TEST_F(ParserProcsTest, HelpTextByModeAndPlatform) {
  // CombinedNames_MacEnv is program-wide, so it is saved and restored around the two help texts.
  const bool combined = CombinedNames_MacEnv;
  CombinedNames_MacEnv = false;
  DefaultLines_Hooks.clear();
  WriteHelp_ParserProcs("Calculator", false, false);
  const std::vector<std::string> plain = DefaultLines_Hooks;
  ASSERT_GE(plain.size(), 20u);
  EXPECT_EQ(plain[0], "");
  EXPECT_EQ(plain[1], "Calculator - Operations:");
  EXPECT_EQ(plain[12], "   icon[icon descriptor], e.g. 'icon[Amplifier_VHold]'");
  EXPECT_EQ(plain[13], "Constants:");
  EXPECT_EQ(plain.back(), "   by the formula in the equation file with that label.");
  EXPECT_EQ(plain[plain.size() - 2], "   @ as the first character will replace the given label");
  CombinedNames_MacEnv = true;
  DefaultLines_Hooks.clear();
  WriteHelp_ParserProcs("Trace", true, true);
  const std::vector<std::string> full = DefaultLines_Hooks;
  CombinedNames_MacEnv = combined;
  ASSERT_EQ(full.size(), plain.size() + 10);
  EXPECT_EQ(full[12], "   icon[icon descriptor], e.g. 'icon[E VHold]'");
  EXPECT_EQ(full[13], "   ampl = the given amplitude");
  EXPECT_EQ(full[14], "   x = trace x-value, i.e. 'x-axis value = x-start + index * x-increment'");
  EXPECT_EQ(full[22], "   tb[i] = the y-value of i'th buffer");
  EXPECT_EQ(full[23], "Constants:");
}

TEST(ParserProcsTrim, BlanksThenTabsThenTrailingBlanks) {
  // Trim removes leading blanks, then leading tabs, then trailing blanks only. So "\t x" keeps the
  // blank that followed the tab, and "x\t " keeps its tab.
  const char* cases[][2] = {
      {"  2*3  ", "2*3"}, {" \t\tx", "x"}, {"\t x", " x"}, {"x\t ", "x\t"},
      {"", ""},           {"   ", ""},     {"a b", "a b"},
  };
  for (const auto& c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%s", c[0]);
    Trim_ParserProcs(text);
    EXPECT_STREQ(text, c[1]) << '"' << c[0] << '"';
  }
}

}  // namespace
