// The impedance scan's frequency grid and the timing of each frequency on
// the simulated Tanq-A and Tanq-B, the parameter check, the total-length
// text, and the calibration file: its lines, its name, its conversion into
// the table (with the files that must leave the table unused) and the row
// a frequency takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/CheckStim.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/Load.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "methods/EIS_Method.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtMethodParams.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/daq/TanqFixture.h"

namespace {

class EISMethodTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    savedSettings = Settings_Setup;
    savedName.assign(State_StimBase.AmplifierName, sizeof State_StimBase.AmplifierName);
    savedSerial.assign(State_StatoTypes.SerialNumber, sizeof State_StatoTypes.SerialNumber);
    savedMax = State_StimBase.MaxSamplePoints;
    savedAlert = OKAlert_Hooks;
    savedCorrection = ManualCorrection_EIS_Method;
    alerts.clear();
    OKAlert_Hooks = [](const char* text) { alerts.push_back(text); };
    ManualCorrection_EIS_Method = [](double phase, double attenuation) {
      corrections.push_back({phase, attenuation});
    };
    corrections.clear();
    State_StimBase.MaxSamplePoints = 500000;
    InitModule_Buffer();
    InitModule_EIS_Method();
  }
  void TearDown() override {
    Settings_Setup = savedSettings;
    std::memcpy(State_StimBase.AmplifierName, savedName.data(), sizeof State_StimBase.AmplifierName);
    std::memcpy(State_StatoTypes.SerialNumber, savedSerial.data(), sizeof State_StatoTypes.SerialNumber);
    State_StimBase.MaxSamplePoints = savedMax;
    OKAlert_Hooks = savedAlert;
    ManualCorrection_EIS_Method = savedCorrection;
    Shutdown_Tanq();  // before the heap that holds its caches
    Shutdown_Buffer();
    TanqFixture::TearDown();
  }
  void OnBoard(TanqSimBoard board, uint8_t kind) {
    Settings_Setup.ADBoard = kind;
    ASSERT_TRUE(Open(Board(board), kind)) << Error();
  }
  static EISParams Defaults() {
    ProtocolEvent e{};
    e.kind = EIS_EventKind;
    FillMethodDefaults_ProtMethodParams(&e, 2);
    return Params_ProtBase<EISParams>(&e);
  }
  // The distinct adjusted frequencies of the scan, in order.
  static std::vector<double> Frequencies(const EISParams& p) {
    std::vector<double> out;
    double first = 0.0, step = 0.0;
    const int32_t n = Grid_EIS_Method(p, first, step);
    for (int32_t i = 0; i < n; ++i) {
      const double f = Timing_EIS_Method(p, GridFrequency_EIS_Method(p, i)).frequency;
      if (out.empty() || out.back() != f) out.push_back(f);
    }
    return out;
  }
  static BufferHandle Lines(const std::vector<std::string>& lines) {
    BufferHandle b = Create_Buffer("EISTest", TextLines_Buffer);
    for (const std::string& l : lines) Append_BufferText(b, StrIn::C(l.c_str()));
    return b;
  }

  ProgramSettings savedSettings{};
  std::string savedName, savedSerial;
  int32_t savedMax = 0;
  decltype(OKAlert_Hooks) savedAlert{};
  void (*savedCorrection)(double, double) = nullptr;
  static inline std::vector<std::string> alerts;
  static inline std::vector<std::pair<double, double>> corrections;
};

TEST_F(EISMethodTest, DefaultScanOnTanqAIsClampedToItsHighestFrequency) {
  OnBoard(TanqA_TanqSim, TanqA_BoardKind);
  EISParams p = Defaults();
  EXPECT_EQ(CheckParams_EIS_Method(p, true, 4), 29);
  EXPECT_DOUBLE_EQ(p.startFreq, 12500.0);
  double first = 0.0, step = 0.0;
  Grid_EIS_Method(p, first, step);
  EXPECT_NEAR(first, 37.0 / 9.0, 1e-12);
  EXPECT_NEAR(step, -1.0 / 9.0, 1e-12);
  const EISTiming t = Timing_EIS_Method(p, GridFrequency_EIS_Method(p, 0));
  EXPECT_EQ(t.points, 8);
  EXPECT_NEAR(t.interval, 10e-6, 1e-12);
  EXPECT_NEAR(t.frequency, 12500.0, 1e-6);
}

TEST_F(EISMethodTest, DefaultScanOnTanqBSkipsRepeatedFrequencies) {
  OnBoard(TanqB_TanqSim, TanqB_BoardKind);
  EISParams p = Defaults();
  EXPECT_EQ(CheckParams_EIS_Method(p, true, 4), 32);
  const std::vector<double> f = Frequencies(p);
  double length = 0.0;
  ASSERT_EQ(CountFrequencies_EIS_Method(p, false, length), 31);
  ASSERT_EQ(f.size(), 31u);
  EXPECT_NEAR(Timing_EIS_Method(p, GridFrequency_EIS_Method(p, 1)).frequency, 16666.7, 0.05);
  EXPECT_NEAR(Timing_EIS_Method(p, GridFrequency_EIS_Method(p, 2)).frequency, 16666.7, 0.05);
  EXPECT_NEAR(f.back(), 10.0, 1e-9);
  char text[80];
  GetTotLength_EIS_Method(&p, 4, StrOut(text, sizeof text - 1));
  EXPECT_EQ(std::string(text).substr(0, 6), "31 -> ") << text;
  p.calibration = true;
  GetTotLength_EIS_Method(&p, 4, StrOut(text, sizeof text - 1));
  EXPECT_EQ(std::string(text).substr(0, 10), "4 x 31 -> ") << text;
}

// The scans of the tests that run the program: five per decade from
// 1000 Hz down to 10 Hz, and the menu's calibration scan on both boards.
TEST_F(EISMethodTest, FivePerDecadeAndTheCalibrationScan) {
  OnBoard(TanqB_TanqSim, TanqB_BoardKind);
  EISParams p = Defaults();
  p.startFreq = 1000.0;
  p.endFreq = 10.0;
  p.freqPerDec = 5;
  const double expected[] = {1000, 560.2, 314.0, 178.3, 100, 56.34, 31.12, 17.78, 10};
  const std::vector<double> f = Frequencies(p);
  ASSERT_EQ(f.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(f[i], expected[i], 5e-4 * expected[i]) << i;

  struct Case {
    TanqSimBoard board;
    uint8_t kind;
    int32_t grid, lines;
  };
  for (const Case& c : {Case{TanqA_TanqSim, TanqA_BoardKind, 407, 316}, Case{TanqB_TanqSim, TanqB_BoardKind, 436, 346}}) {
    Shutdown_Tanq();
    OnBoard(c.board, c.kind);
    EISParams q = Defaults();
    q.startFreq = 25000.0;
    q.endFreq = 1.0;
    q.freqPerDec = 100;
    q.cycleCount = 3;
    q.skipCycles = 1;
    q.autoRanging = false;
    q.calibration = true;
    EXPECT_EQ(CheckParams_EIS_Method(q, true, 4), c.grid) << int(c.kind);
    double length = 0.0;
    EXPECT_EQ(CountFrequencies_EIS_Method(q, false, length), c.lines) << int(c.kind);
  }
}

// Frequencies and counts outside their limits are clamped, never refused;
// the timing keeps its rules at the ends.
TEST_F(EISMethodTest, LimitsAndTimingRules) {
  OnBoard(TanqB_TanqSim, TanqB_BoardKind);
  struct Case {
    double start, end;
    int32_t perDecade;
    double start2, end2;
    int32_t perDecade2, grid;
  };
  const Case cases[] = {
      {0.0, -1.0, 10, 0.001, 0.001, 10, 1},
      {1e9, NAN, 10, 25000.0, 0.001, 10, 68},
      {30000.0, 0.0001, 7, 25000.0, 0.001, 10, 68},
      {1000.0, 10.0, 1, 1000.0, 10.0, 1, 3},  // one per decade steps whole decades
      {100.0, 100.0, 20, 100.0, 100.0, 20, 1},
      {10.0, 1000.0, 2, 10.0, 1000.0, 2, 3},
  };
  for (const Case& c : cases) {
    EISParams p = Defaults();
    p.startFreq = c.start;
    p.endFreq = c.end;
    p.freqPerDec = c.perDecade;
    const int32_t n = CheckParams_EIS_Method(p, true, 4);
    EXPECT_DOUBLE_EQ(p.startFreq, c.start2) << c.start;
    EXPECT_DOUBLE_EQ(p.endFreq, c.end2) << c.start;
    EXPECT_EQ(p.freqPerDec, c.perDecade2) << c.start;
    EXPECT_EQ(n, c.grid) << c.start;
    double length = 0.0;
    EXPECT_GE(CountFrequencies_EIS_Method(p, false, length), 1) << c.start;
  }
  EISParams p = Defaults();
  p.startFreq = 1000.0;
  p.endFreq = 10.0;
  p.freqPerDec = 1;
  EXPECT_NEAR(GridFrequency_EIS_Method(p, 1), 100.0, 1e-9);
  // Unchecked values that are no frequencies give no grid.
  p.startFreq = NAN;
  double first = 0.0, step = 0.0;
  EXPECT_EQ(Grid_EIS_Method(p, first, step), 0);
  double length = 0.0;
  EXPECT_EQ(CountFrequencies_EIS_Method(p, false, length), 0);

  // 0.05 Hz: the interval is capped at 0.01 s, 2000 points per cycle.
  EISParams q = Defaults();
  EISTiming t = Timing_EIS_Method(q, 0.05);
  EXPECT_NEAR(t.interval, 0.01, 1e-12);
  EXPECT_EQ(t.points, 2000);
  // 1000 Hz with 10 cycles and 2 skipped: 12 ms, raised to 0.5 s.
  t = Timing_EIS_Method(q, 1000.0);
  EXPECT_EQ(t.points, 200);
  EXPECT_NEAR(t.duration, 0.5, 1e-9);
  // Counts of cycles: 0 becomes 1, 10^6 at the lowest frequency is cut to
  // what fits the sample points.
  for (int32_t cycles : {0, 1000000}) {
    q.cycleCount = cycles;
    q.startFreq = 25000.0;
    q.endFreq = 0.001;
    CheckParams_EIS_Method(q, true, 4);
    const EISTiming low = Timing_EIS_Method(q, GridFrequency_EIS_Method(q, 67));
    EXPECT_GE(q.cycleCount, 1);
    EXPECT_LE(low.cycle * (q.cycleCount + q.skipCycles) / low.interval, 500000.0 + 1) << cycles;
  }
  // A grid above 1000 points counts nothing (the check never leaves one).
  q = Defaults();
  q.startFreq = 1e6;
  q.endFreq = 1e-6;
  q.freqPerDec = 100;
  EXPECT_EQ(CountFrequencies_EIS_Method(q, false, length), 0);
  EXPECT_EQ(length, 0.0);
}

// The sequence of one frequency: at 1000 Hz with 10 cycles and 2 skipped
// the measuring time of 12 ms is raised to 0.5 s and the sine segment
// lasts 1.0 s after 50 ms without sine, sampled every 10 us (the
// interface's clock for two inputs); at 10 Hz the 12 cycles take 1.2 s
// after one whole cycle without sine.
TEST_F(EISMethodTest, SineSegmentLastsAtLeastOneSecond) {
  OnBoard(TanqB_TanqSim, TanqB_BoardKind);
  InitModule_PgfPool();
  ASSERT_TRUE(GenDefPool_PgfPool());
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  struct Case {
    double frequency, interval, zero, sine;
  };
  for (const Case& c : {Case{1000.0, 10e-6, 0.05, 1.0}, Case{10.0, 0.5e-3, 0.1, 1.2}}) {
    EISParams p = Defaults();
    p.startFreq = p.endFreq = c.frequency;
    ASSERT_EQ(CheckParams_EIS_Method(p, true, 4), 1);
    Stimulation* s = BuildSequence_EIS_Method(p, 0);
    ASSERT_NE(s, nullptr) << c.frequency << " " << ErrorMessage_CheckStim;
    EXPECT_STREQ(s->EntryName, "EIS");
    EXPECT_EQ(s->NumberSweeps, 1);
    EXPECT_NEAR(s->SampleInterval, c.interval, 1e-12) << c.frequency;
    ASSERT_EQ(Entries_Tree(s), 9);
    auto* stimulus = static_cast<StimChannel*>(Get_Tree(s, 1));
    EXPECT_NEAR(stimulus->SineCycle, 1.0 / c.frequency, 1e-12);
    EXPECT_EQ(stimulus->SineSkip, 2);
    for (int32_t ch = 1; ch <= 9; ++ch) {
      ASSERT_EQ(Entries_Tree(Get_Tree(s, ch)), 2) << ch;
      EXPECT_NEAR(static_cast<StimSegment*>(Get_Tree(Get_Tree(s, ch), 1))->Duration, c.zero, 1e-9) << ch;
      EXPECT_NEAR(static_cast<StimSegment*>(Get_Tree(Get_Tree(s, ch), 2))->Duration, c.sine, 1e-9) << ch;
    }
  }
  Shutdown_PgfPool();
}

// The display slots the analysis measures: a trace kind shown in the
// configuration takes its slot; missing ones take the free slots (class 0)
// in table order, each a different one, and -1 when none is left.
TEST_F(EISMethodTest, TraceSlotsFoundOrTakenFromTheFreeOnes) {
  ProgramSettings& s = Settings_Setup;
  struct Case {
    std::vector<std::pair<int8_t, int16_t>> shown;  // slot 1 upwards: class, index
    std::vector<int32_t> slots;
  };
  const std::vector<std::pair<int8_t, int16_t>> free12(12, {0, 0});
  std::vector<std::pair<int8_t, int16_t>> some = free12;
  some[2] = {1, 0};   // the current monitor in slot 3
  some[6] = {6, 10};  // the lock-in phase in slot 7
  std::vector<std::pair<int8_t, int16_t>> few = {{1, 1}, {0, 0}, {2, 0}, {0, 0}};
  const Case cases[] = {
      {free12, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {some, {3, 1, 2, 4, 5, 7, 6, 8, 9}},
      {few, {2, 1, 4, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    s.ShownTraces = int16_t(c.shown.size());
    for (size_t i = 0; i < c.shown.size(); ++i) {
      s.TcKind[i + 1] = c.shown[i].first;
      s.TcEnumerator[i + 1] = c.shown[i].second;
    }
    FindTraceCounts_EIS_Method();
    EXPECT_EQ(std::vector<int32_t>(std::begin(TraceCounts_EIS_Method), std::end(TraceCounts_EIS_Method)), c.slots);
  }
}

TEST_F(EISMethodTest, CalibrationLineAndFileName) {
  char line[200] = "";
  CalibrationLine_EIS_Method(1, 1000.0, StrOut(line, sizeof line - 1));
  AppendCalibrationPair_EIS_Method(-2.5, 0.99, StrOut(line, sizeof line - 1));
  EXPECT_STREQ(line, "  1  1.000E+03 -2.500E+00  9.900E-01 ");
  CalibrationLine_EIS_Method(1234, 12.5, StrOut(line, sizeof line - 1));
  EXPECT_STREQ(line, "1234  1.250E+01 ");

  // The file of the live potentiostat: an empty serial is "000000"; one
  // read from a damaged memory keeps the file in the common path.
  std::memset(Settings_Setup.CommonPath, 0, sizeof Settings_Setup.CommonPath);
  std::strcpy(Settings_Setup.CommonPath, "/common/");
  std::strcpy(State_StimBase.AmplifierName, "StatoP1_USB");
  const std::pair<const char*, const char*> serials[] = {{"", "/common/StatoP1_USB_000000.EIS"},
                                                         {"123456", "/common/StatoP1_USB_123456.EIS"},
                                                         {"../\\x:\x01", "/common/StatoP1_USB_..__x__.EIS"},
                                                         {"\x7F\xFF", "/common/StatoP1_USB_\x7F\xFF.EIS"}};
  for (const auto& [serial, name] : serials) {
    std::memset(State_StatoTypes.SerialNumber, 0, sizeof State_StatoTypes.SerialNumber);
    std::memcpy(State_StatoTypes.SerialNumber, serial, std::strlen(serial));
    char path[300] = "";
    CalibrationFileName_EIS_Method(nullptr, StrOut(path, sizeof path - 1));
    EXPECT_STREQ(path, name);
  }
}

// The table from the lines of a file: rows in the file's order, the
// columns of missing ranges copied from the last one read, the rows
// beyond the file copied from its last line, the lookup taking the first
// row not above 1.001 x the frequency.
TEST_F(EISMethodTest, TableFromLinesAndLookup) {
  std::vector<std::string> lines;
  const double f[3] = {1000.0, 999.0, 998.0};
  for (int32_t i = 0; i < 3; ++i) {
    char line[300] = "";
    CalibrationLine_EIS_Method(i + 1, f[i], StrOut(line, sizeof line - 1));
    for (int32_t r = 0; r < 4; ++r)
      AppendCalibrationPair_EIS_Method(-(i + 1) - 0.1 * r, 1.0 + 0.01 * r, StrOut(line, sizeof line - 1));
    lines.push_back(line);
  }
  BufferHandle b = Lines(lines);
  ASSERT_TRUE(ConvertCalibration_EIS_Method(b, 4));
  EXPECT_DOUBLE_EQ(CalibrationTable_EIS_Method[0][0], 1000.0);
  EXPECT_DOUBLE_EQ(CalibrationTable_EIS_Method[2][4], -3.3);
  EXPECT_DOUBLE_EQ(CalibrationTable_EIS_Method[2][10], -3.3);   // range 9 repeats range 3
  EXPECT_DOUBLE_EQ(CalibrationTable_EIS_Method[511][0], 998.0);  // rows beyond repeat the last
  EXPECT_DOUBLE_EQ(CalibrationTable_EIS_Method[511][14], 1.03);

  EXPECT_EQ(LookupRow_EIS_Method(999.5), 0);  // 1000 is not above 1.001 x 999.5
  EXPECT_EQ(LookupRow_EIS_Method(998.9), 1);  // 1000 is, 999 is not
  EXPECT_EQ(LookupRow_EIS_Method(5000.0), 0);
  EXPECT_EQ(LookupRow_EIS_Method(1.0), 511);
  // Without a table in use a scan that asks for it is uncorrected; one that
  // does not, or has no range, leaves the correction as it is.
  EISParams p = Defaults();
  GetCalibrationCorrection_EIS_Method(p, 1000.0, 0);
  EXPECT_EQ(corrections, (std::vector<std::pair<double, double>>{{0.0, 1.0}}));
  corrections.clear();
  GetCalibrationCorrection_EIS_Method(p, 1000.0, -1);
  p.calibTable = false;
  GetCalibrationCorrection_EIS_Method(p, 1000.0, 0);
  EXPECT_TRUE(corrections.empty());
}

TEST_F(EISMethodTest, LoadedFileCorrectsAndBadFilesLeaveTheTableUnused) {
  std::memset(Settings_Setup.CommonPath, 0, sizeof Settings_Setup.CommonPath);
  std::strcpy(State_StimBase.AmplifierName, "StatoP1_USB");
  char path[300] = "";
  CalibrationFileName_EIS_Method(nullptr, StrOut(path, sizeof path - 1));
  // Written as the calibration writes it: through the safe save, read back
  // byte for byte.
  std::vector<std::string> lines;
  for (int32_t i = 0; i < 3; ++i) {
    char line[300] = "";
    CalibrationLine_EIS_Method(i + 1, 1000.0 - i, StrOut(line, sizeof line - 1));
    AppendCalibrationPair_EIS_Method(-(i + 1.0), 1.0 + 0.1 * i, StrOut(line, sizeof line - 1));
    lines.push_back(line);
  }
  BufferHandle b = Lines(lines);
  ASSERT_EQ(StoreCalibration_EIS_Method(b, StrIn::C(path)), 0);
  std::string expected;
  for (const std::string& l : lines) expected += l + "\r";
  const std::string written = temp_folder::Slurp(path);
  EXPECT_TRUE(written == expected || written == [&] {
    std::string lf;
    for (const std::string& l : lines) lf += l + "\n";
    return lf;
  }()) << written;

  // Without a potentiostat range the live amplifier loads nothing.
  LoadCalibration_EIS_Method(nullptr);
  EXPECT_FALSE(TableInUse_EIS_Method());

  struct Case {
    std::vector<std::string> lines;
    const char* alert;
  };
  const std::string good = "  1  1.000E+03 -2.500E+00  9.900E-01 -2.000E+00  9.800E-01 ";
  const Case bad[] = {
      {{}, "Error loading EIS Calibration table: the file holds no line."},
      {{"  x  1.000E+03 -2.5 0.99 -2 0.98 "}, "Error loading EIS Calibration table: counter encode error."},
      {{"  2  1.000E+03 -2.5 0.99 -2 0.98 "}, "Error loading EIS Calibration tabel: counter mismatch."},
      {{good, "  3  9.000E+02 -2.5 0.99 -2 0.98 "}, "Error loading EIS Calibration tabel: counter mismatch."},
      {{"  1  abc -2.5 0.99 -2 0.98 "}, "Error loading EIS Calibration table: frequency mismatch."},
      {{"  1  1.000E+03 -2.500E+00  9.900E-01 "}, "Error loading EIS Calibration table: phase encode error."},
      {{"  1  1.000E+03 -2.5 0.99 -2 x "}, "Error loading EIS Calibration table: attenuation mismatch."},
      // A sweep that measured nothing wrote no number.
      {{"  1  1.000E+03        NAN        NAN -2 0.98 "}, "Error loading EIS Calibration table: phase encode error."},
      {{"  1  1.000E+03 -2.5 0.99 -2        INF "}, "Error loading EIS Calibration table: attenuation mismatch."},
  };
  for (const Case& c : bad) {
    alerts.clear();
    BufferHandle buffer = Lines(c.lines);
    EXPECT_FALSE(ConvertCalibration_EIS_Method(buffer, 2)) << c.lines.size();
    EXPECT_FALSE(TableInUse_EIS_Method());
    if (c.alert) {
      EXPECT_EQ(alerts, std::vector<std::string>{c.alert});
    }
    Delete_Buffer(buffer);
  }
  // A number with a magnitude letter is read; 600 lines fill 512 rows.
  std::vector<std::string> many;
  for (int32_t i = 1; i <= 600; ++i) {
    char line[120];
    std::snprintf(line, sizeof line, "%3d %gk -1m 1 -2 1 ", int(i), 10.0 - i * 0.01);
    many.push_back(line);
  }
  BufferHandle buffer = Lines(many);
  ASSERT_TRUE(ConvertCalibration_EIS_Method(buffer, 2));
  EXPECT_NEAR(CalibrationTable_EIS_Method[0][0], 9990.0, 1e-9);
  EXPECT_NEAR(CalibrationTable_EIS_Method[0][1], -0.001, 1e-12);
  EXPECT_NEAR(CalibrationTable_EIS_Method[511][0], (10.0 - 5.12) * 1000.0, 1e-6);
}

// The end of the calibration loop: the lines go into the amplifier's file
// through the safe save, the table is made from them but the next scan
// reads the file again, the lock-in's phase range comes back from the
// loop's spare byte. Another loop's end does nothing.
TEST_F(EISMethodTest, EndOfTheCalibrationLoopStoresTheFile) {
  std::memset(Settings_Setup.CommonPath, 0, sizeof Settings_Setup.CommonPath);
  std::strcpy(State_StimBase.AmplifierName, "StatoP1_USB");
  std::vector<std::string> lines;
  for (int32_t i = 0; i < 2; ++i) {
    char line[300] = "";
    CalibrationLine_EIS_Method(i + 1, 1000.0 / (i + 1), StrOut(line, sizeof line - 1));
    AppendCalibrationPair_EIS_Method(-1.0, 1.0, StrOut(line, sizeof line - 1));
    lines.push_back(line);
  }
  ProtocolEvent loop{};
  loop.kind = Repeat_EventKind;
  RepeatParams& r = Params_ProtBase<RepeatParams>(&loop);
  std::strcpy(r.owner, "EIS");
  Settings_Setup.LockIn.LockIn_PhaseRange180 = true;
  BufferHandle b = Create_Buffer("EIS_Calibrate", TextLines_Buffer);
  for (const std::string& l : lines) Append_BufferText(b, StrIn::C(l.c_str()));
  EndRepeat_EIS_Method(&loop);
  EXPECT_TRUE(Lookup_Buffer("EIS_Calibrate") != nullptr);
  EXPECT_TRUE(Settings_Setup.LockIn.LockIn_PhaseRange180);

  std::strcpy(r.owner, "EIS_Calibrate");
  r.spare = 0;
  EndRepeat_EIS_Method(&loop);
  char path[300] = "";
  CalibrationFileName_EIS_Method(nullptr, StrOut(path, sizeof path - 1));
  const std::string written = temp_folder::Slurp(path);
  EXPECT_NE(written.find(lines[0]), std::string::npos) << written;
  EXPECT_NE(written.find(lines[1]), std::string::npos) << written;
  EXPECT_TRUE(Lookup_Buffer("EIS_Calibrate") == nullptr);
  EXPECT_FALSE(Settings_Setup.LockIn.LockIn_PhaseRange180);
  EXPECT_FALSE(TableInUse_EIS_Method());
}

}  // namespace
