// The impedance scan in the whole program, headless: the simulated Tanq-B
// and the simulated potentiostat of `make run`, a cell of Rs 100 ohm and
// Rp 10 kohm || C 100 nF
// as the interface's model cell, the lock-in on. A protocol of the ".pro"
// file, a REPEAT "EIS" around an EIS event, is chosen from the Protocols
// menu and records into a new data file; read back read-only, the new
// group holds a one-sweep series per frequency, each carrying the event,
// and the analysis "EIS" wrote the cell's impedance for every sweep.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/PClock.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/MethodProcs.h"
#include "records/StatoTypes.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "methods/EIS_Method.h"
#include "analysis_window/OnlineDialog.h"
#include "records/OnlineProcs.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"
#include "window/TermIO.h"
#include "core/BufferText.h"
#include "tracewin/FileDialog.h"

namespace {

std::string datPath;

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

std::string Num(double x) {
  char t[40];
  std::snprintf(t, sizeof t, "%.8g", x);
  return t;
}

constexpr double kRs = 100.0, kRp = 1.0e4, kC = 1.0e-7;

std::complex<double> CellImpedance(double f) {
  const std::complex<double> jw(0.0, 2.0 * M_PI * f);
  return kRs + kRp / (1.0 + jw * kRp * kC);
}

// The stored samples of a trace as real numbers.
std::vector<double> Values(StoredFile& f, const TraceRecord* t) {
  std::vector<double> out;
  if (!t || t->DataPoints <= 0) return out;
  if (t->DataFormat == 0) return f.Values(t);
  if (t->DataFormat != 2) return out;
  std::vector<float> v(size_t(t->DataPoints));
  if (!ReadTraceData_DataFile(t, f.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                              SwapTrace_DataFile(t), false))
    return out;
  for (float x : v) out.push_back(double(x) * t->DataFactor + t->IntegerDataOffset);
  return out;
}

double Mean(const std::vector<double>& v) {
  double sum = 0.0;
  int32_t n = 0;
  for (double x : v)
    if (std::isfinite(x)) {
      sum += x;
      ++n;
    }
  return n > 0 ? sum / n : NAN;
}

const char kCalibration[] =
    "REPEAT                           ( 0.000s): Owner=\"EIS_Calibrate\"\n"
    "   REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
    "      EIS                              ( 0.000s): StartFreq= 100.00Hz, EndFreq= 10.000Hz, Sine= 10.000mV, "
    "FreqPerDec=5, Cycles=3, Skip=1, Table, Calib\n"
    "   END_REPEAT                       ( 0.000s)\n"
    "END_REPEAT                       ( 0.000s)\n";
const char kStoredCalibration[] = "  1  1.000E+03  1.000E+01  2.000E+00 \n";
std::string calibrationPath;
// What the last step notes before the program quits.
std::function<void()> beforeQuit;

void NoteSeries(StoredFile& f);

class EISProgramTest : public ProgramRunFixture {
 protected:
  // The program on the cell with the head's analogue side, the protocol
  // named name of text run from the Protocols menu into a new data file;
  // check reads the file back.
  // The calibration protocol with the head named (NIL: `make run`'s), the
  // head's calibration file put there before when stored; the lock-in's
  // phase range set to 180 degrees before and noted after.
  std::vector<std::string> Calibrate(const char* head, bool stored) {
    return Record(
        "EIScal", kCalibration, NoteSeries,
        [stored] {
          Settings_Setup.LockIn.LockIn_PhaseRange180 = true;
          char path[600] = "";
          CalibrationFileName_EIS_Method(nullptr, StrOut(path, sizeof path - 1));
          calibrationPath = path;
          if (stored) temp_folder::Put(calibrationPath, kStoredCalibration);
        },
        head);
  }

  std::vector<std::string> Record(const std::string& name, const std::string& text,
                                  std::function<void(StoredFile&)> check, std::function<void()> before = nullptr,
                                  const char* head = nullptr, std::function<void()> again = nullptr) {
    const std::string pro = tmp + "EIS.pro";
    return RunInChild([&] {
      if (head) Simulate("tanq-b", head);
      WriteConfiguration();
      TanqSimConfig c = FromName_TanqSim("tanq-b");
      if (!modelCell) {
        c.cell.rs = kRs;
        c.cell.rm = kRp;
        c.cell.cm = kC;
        c.cell.noise = 0.0;
      }
      Configure_TanqSim(c);
      temp_folder::Put(pro, "PROTOCOL-FILE 9\n\nPROTOCOL  \"" + name + "\"\n" + text);
      Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
      Settings_Setup.LockInOn = true;
      Settings_Setup.LockIn.LockIn_LMode = 4;
      Settings_Setup.LockIn.LockIn_Calibration = calibration;
      Settings_Setup.LockIn.LockIn_ManualPhaseShift = 0.0;
      Settings_Setup.LockIn.LockIn_ManualAttenuation = 1.0;
      StoreConfiguration();
      script = {
          LeaveTheFileWindow,
          [] { return Choose(FileMenu_ModMenus, "New..."); },
          [] {
            datPath = CurrTree_TreeTools.FilePath;
            if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
            return true;
          },
          [name, before] {
            if (before) before();
            return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + name);
          },
          [] {
            AdvanceFakeClock(0.005);
            if (idleCalls > 2000000) return true;
            return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50;
          },
      };
      // The protocol once more, after again.
      if (again) {
        static int32_t from = 0;
        Then([name, again] {
          again();
          from = idleCalls;
          return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + name);
        });
        Then([] {
          AdvanceFakeClock(0.005);
          if (idleCalls > 2000000) return true;
          return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > from + 50;
        });
      }
      Then([] {
            if (beforeQuit) beforeQuit();
            for (const std::string& t : AlertTexts()) Note("alert " + t);
            Flush_TermIO();
            if (BufferHandle list = Lookup_Buffer("/Shell/List"))
              for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
                char text[300] = {};
                Get_BufferText(list, i, text);
                if (std::strstr(text, "Sweep #") || std::strstr(text, "Impedance Spectroscopy:") == text ||
                    (text[0] == ' ' && std::strstr(text, "1,") == text + 6))
                  Note(std::string("notebook ") + text);
              }
            Quit();
            return true;
      });
      Run();
      int32_t files = 0;
      if (DIR* d = opendir(tmp.c_str())) {
        while (dirent* e = readdir(d)) files += std::strstr(e->d_name, ".EIS") ? 1 : 0;
        closedir(d);
      }
      Note("calibration files " + std::to_string(files));
      if (!calibrationPath.empty() && temp_folder::Exists(calibrationPath))
        Note(std::string("calibration file ") +
             (temp_folder::Slurp(calibrationPath) == kStoredCalibration ? "kept" : "changed"));
      Note(std::string("phase range ") + (Settings_Setup.LockIn.LockIn_PhaseRange180 ? "180" : "360"));
      StoredFile f(datPath);
      Note("opened " + std::to_string(f.opened()));
      if (f.opened()) check(f);
    });
  }

  // What Record runs on: the interface's own model cell as the program
  // comes with it (noise included) in place of the cell above; the
  // lock-in's calibration mode (manual, neutral, unless set).
  bool modelCell = false;
  uint8_t calibration = 2;
};

// Per series of the last group: its sweeps, the sample interval and the
// start frequency of the event its method text reads back into.
void NoteSeries(StoredFile& f) {
  Note("groups " + std::to_string(f.Groups()) + " series " + std::to_string(f.SeriesIn(0)));
  for (int32_t s = 1; s <= f.SeriesIn(0); ++s) {
    SeriesRecord* series = f.Series(0, s);
    ProtocolEvent e{};
    const bool event = series && MethodeTagToEvent_MethodProcs(series, &e) && e.kind == EIS_EventKind;
    Note("series " + std::to_string(s) + " sweeps " + std::to_string(f.SweepsIn(0, s)) + " traces " +
         std::to_string(f.TracesIn(0, s, 1)) + " event " +
         (event ? Num(Params_ProtBase<EISParams>(&e).startFreq) : std::string("none")));
    if (const TraceRecord* t = f.Trace(0, s, 1, 1)) Note("interval " + std::to_string(s) + " " + Num(t->XInterval));
    // The lock-in's impedance trace as stored: its finite points and their mean.
    for (int32_t k = 1; k <= f.TracesIn(0, s, 1); ++k) {
      const TraceRecord* t = f.Trace(0, s, 1, k);
      if (std::string(t->TraceLabel, strnlen(t->TraceLabel, sizeof t->TraceLabel)).rfind("Imp|Z|", 0) != 0) continue;
      const std::vector<double> v = Values(f, t);
      int32_t finite = 0;
      for (double x : v) finite += std::isfinite(x) ? 1 : 0;
      Note("stored " + std::to_string(s) + " points " + std::to_string(v.size()) + " finite " +
           std::to_string(finite) + " mean " + Num(Mean(v)));
    }
  }
}

// The analysis' Notebook rows, one per sweep: RealZ, ImagZ, ImpZ, Phase.
struct Row {
  double realZ, imagZ, impZ, phase, f;
};
std::vector<Row> Rows(const std::vector<std::string>& seen) {
  std::vector<Row> out;
  for (const std::string& l : seen) {
    if (l.rfind("notebook ", 0) != 0 || l.find("Sweep #") != std::string::npos) continue;
    std::vector<double> v;
    const char* c = l.c_str() + 9;
    while (*c) {
      char* end = nullptr;
      const double x = std::strtod(c, &end);
      if (end == c) {
        ++c;
        continue;
      }
      v.push_back(x);
      c = end;
    }
    // Sweep #, f, log(f), AdmitY, log(AdmitY), RealY, ImagY, Phase, RealZ,
    // ImagZ, ImpZ, log(ImpZ).
    if (v.size() == 12) out.push_back({v[8], v[9], v[10], v[7], v[1]});
  }
  return out;
}

// Five per decade from 100 Hz down to 10 Hz: five frequencies, each one
// series of one sweep in the new group; the analysis "EIS" reduces each
// sweep to the cell's impedance. The lock-in's reference is the recorded
// potential, whose samples lead the mean currents of the same samples by
// up to one sample interval (1.8 degrees at 200 points per cycle, 3.6 at
// the 100 that the interface's clock leaves at 56 Hz for two inputs),
// which the phase's tolerance allows.
TEST_F(EISProgramTest, ScanOfACellGivesItsImpedanceAtEachFrequency) {
  const std::string scan =
      "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
      "   EIS                              ( 0.000s): StartFreq= 100.00Hz, EndFreq= 10.000Hz, Sine= 10.000mV, "
      "FreqPerDec=5, Cycles=10, Skip=2\n"
      "END_REPEAT                       ( 0.000s)\n";
  const std::vector<std::string> seen = Record("EISscan", scan, NoteSeries);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  // A new file's empty first group takes the scan.
  EXPECT_TRUE(HasLine(seen, "groups 1 series 5")) << all;
  for (int32_t s = 1; s <= 5; ++s)
    EXPECT_TRUE(HasLine(seen, "series " + std::to_string(s) + " sweeps 1 traces 9 event 100")) << all;
  const std::vector<Row> rows = Rows(seen);
  ASSERT_EQ(rows.size(), 5u) << all;
  const double f[5] = {100.0, 56.338, 31.124, 17.778, 10.0};
  for (size_t i = 0; i < 5; ++i) {
    const std::complex<double> z = CellImpedance(f[i]);
    const double phase = -std::arg(z) * 180.0 / M_PI;
    EXPECT_NEAR(rows[i].impZ, std::abs(z), 0.01 * std::abs(z)) << i << "\n" << all;
    EXPECT_NEAR(std::hypot(rows[i].realZ, rows[i].imagZ), std::abs(z), 0.01 * std::abs(z)) << i;
    // Up to one sample interval of the series' own, and 0.7 degrees.
    double interval = 0.0;
    for (const std::string& l : seen)
      if (l.rfind("interval " + std::to_string(i + 1) + " ", 0) == 0) interval = std::atof(l.c_str() + 11);
    ASSERT_GT(interval, 0.0) << i;
    const double lag = 360.0 * f[i] * interval + 0.7;
    EXPECT_NEAR(rows[i].phase, phase, lag) << i;
    EXPECT_NEAR(std::atan2(rows[i].imagZ, rows[i].realZ) * 180.0 / M_PI, phase, lag) << i;
    // The stored lock-in trace holds the impedance at its computed points
    // (the points without a whole cycle of the sine stay NaN).
    const std::string prefix = "stored " + std::to_string(i + 1) + " points ";
    int32_t stored = 0;
    for (const std::string& l : seen) {
      if (l.rfind(prefix, 0) != 0) continue;
      ++stored;
      int points = 0, finite = 0;
      double mean = NAN;
      std::sscanf(l.c_str() + prefix.size(), "%d finite %d mean %lf", &points, &finite, &mean);
      EXPECT_GT(finite, points / 2) << l;
      EXPECT_NEAR(mean, std::abs(z), 0.01 * std::abs(z)) << l;
    }
    EXPECT_EQ(stored, 1) << i << "\n" << all;
  }
}

// Ten per decade from 100 Hz down to 10 Hz: the impedance at every
// frequency, as the Notebook gives it, holds the cell's magnitude within
// 1 % and its phase within half a degree. The current and the potential of
// one sample must belong to one moment: a current read one sample interval
// after its potential shows a phase 1.8 degrees too shallow at the 200
// points per cycle of these frequencies. The frequency measured is the
// one a whole number of the series' sample intervals (in fours) gives.
TEST_F(EISProgramTest, ImpedanceAtTenPerDecadeHoldsTheCellsPhase) {
  const std::string scan =
      "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
      "   EIS                              ( 0.000s): StartFreq= 100.00Hz, EndFreq= 10.000Hz, Sine= 10.000mV, "
      "FreqPerDec=10, Cycles=10, Skip=2\n"
      "END_REPEAT                       ( 0.000s)\n";
  const std::vector<std::string> seen = Record("EISdecade", scan, NoteSeries);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  const std::vector<Row> rows = Rows(seen);
  // Two neighbours of the grid meet at one measured frequency.
  ASSERT_EQ(rows.size(), 10u) << all;
  for (size_t i = 0; i < rows.size(); ++i) {
    double interval = 0.0;
    for (const std::string& l : seen)
      if (l.rfind("interval " + std::to_string(i + 1) + " ", 0) == 0)
        interval = std::atof(l.c_str() + 10 + std::to_string(i + 1).size());
    ASSERT_GT(interval, 0.0) << i << "\n" << all;
    const double points = 4.0 * std::round(1.0 / (rows[i].f * interval) / 4.0);
    const double f = 1.0 / (points * interval);
    ASSERT_NEAR(f, rows[i].f, 0.01 * f) << i;
    const std::complex<double> z = CellImpedance(f);
    const double phase = -std::arg(z) * 180.0 / M_PI;
    EXPECT_NEAR(rows[i].impZ, std::abs(z), 0.01 * std::abs(z)) << f << " Hz\n" << all;
    EXPECT_NEAR(rows[i].phase, phase, 0.5) << f << " Hz";
    EXPECT_NEAR(std::atan2(rows[i].imagZ, rows[i].realZ) * 180.0 / M_PI, phase, 0.5) << f << " Hz";
  }
}

// The sample interval of series s (1-based) as noted; 0 when missing.
double IntervalOf(const std::vector<std::string>& seen, size_t s) {
  const std::string prefix = "interval " + std::to_string(s) + " ";
  for (const std::string& l : seen)
    if (l.rfind(prefix, 0) == 0) return std::atof(l.c_str() + prefix.size());
  return 0.0;
}

// The frequency measured in a series: the whole number of its sample
// intervals (in fours) per cycle nearest to the Notebook's rounded one.
double MeasuredFrequency(double shown, double interval) {
  const double points = 4.0 * std::round(1.0 / (shown * interval) / 4.0);
  return 1.0 / (points * interval);
}

bool AllFinite(const Row& r) {
  return std::isfinite(r.realZ) && std::isfinite(r.imagZ) && std::isfinite(r.impZ) && std::isfinite(r.phase) &&
         std::isfinite(r.f);
}

// The scan a user starts with the event's defaults, 25 kHz down to 10 Hz,
// ten per decade, auto ranging and the calibration table on: every one of
// its 31 distinct frequencies is measured in its own series, each with
// finite results. How close they come to the cell depends on the points
// per cycle the interface's clock leaves: the simulated current input
// gives the mean over each sample interval (a lag of up to half an
// interval behind the potential, with its AD input filter on top), so the
// phase is held to half a degree plus that half interval, the magnitude to
// 1 % up to 1.7 kHz (50 points per cycle or more) and to 2 % above, down to
// the 4 points per cycle at 25 kHz.
TEST_F(EISProgramTest, AUsersScanFrom25kHzTo10HzMeasuresEveryFrequency) {
  const std::string scan =
      "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
      "   EIS                              ( 0.000s): StartFreq= 25.000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, "
      "FreqPerDec=10, Cycles=10, Skip=2, Range, Table\n"
      "END_REPEAT                       ( 0.000s)\n";
  const std::vector<std::string> seen = Record("EISuser", scan, NoteSeries);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "groups 1 series 31")) << all;
  const std::vector<Row> rows = Rows(seen);
  ASSERT_EQ(rows.size(), 31u) << all;
  EXPECT_NEAR(rows.front().f, 25000.0, 1.0);
  EXPECT_NEAR(rows.back().f, 10.0, 0.01);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(AllFinite(rows[i])) << i << "\n" << all;
    if (i > 0) {
      EXPECT_LT(rows[i].f, rows[i - 1].f) << i;
    }
    const double interval = IntervalOf(seen, i + 1);
    ASSERT_GT(interval, 0.0) << i << "\n" << all;
    const double f = MeasuredFrequency(rows[i].f, interval);
    const double perCycle = 1.0 / (f * interval);
    const std::complex<double> z = CellImpedance(f);
    const double phase = -std::arg(z) * 180.0 / M_PI;
    EXPECT_GT(rows[i].impZ, 0.0) << f << " Hz";
    EXPECT_GT(rows[i].phase, 0.0) << f << " Hz";
    EXPECT_LT(rows[i].phase, 90.0) << f << " Hz";
    const double share = perCycle >= 50.0 ? 0.01 : 0.02;
    EXPECT_NEAR(rows[i].impZ, std::abs(z), share * std::abs(z)) << f << " Hz, " << perCycle << " points per cycle";
    EXPECT_NEAR(rows[i].phase, phase, 0.5 + 180.0 * f * interval) << f << " Hz, " << perCycle << " points per cycle";
    // The stored lock-in trace of the series holds the impedance as well.
    const std::string prefix = "stored " + std::to_string(i + 1) + " points ";
    for (const std::string& l : seen) {
      if (l.rfind(prefix, 0) != 0) continue;
      int points = 0, finite = 0;
      double mean = NAN;
      std::sscanf(l.c_str() + prefix.size(), "%d finite %d mean %lf", &points, &finite, &mean);
      EXPECT_GT(finite, points / 2) << l;
      EXPECT_NEAR(mean, std::abs(z), share * std::abs(z)) << l;
    }
  }
}

// The plain model cell the simulated interface comes with (1 Mohm in series
// with 9 Mohm || 1 nF, the converter's noise on), scanned from 25 kHz down
// to 10 Hz ten per decade without the calibration table, with the lock-in's
// calibration mode and reference given; the Notebook's rows against the
// cell's impedance at each measured frequency: |Z| within 2 %, and with
// phase the phase within half a degree.
void ExpectTheModelCell(const std::vector<std::string>& seen, bool phase) {
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  const std::vector<Row> rows = Rows(seen);
  ASSERT_EQ(rows.size(), 31u) << all;
  EXPECT_NEAR(rows.front().f, 25000.0, 1.0);
  EXPECT_NEAR(rows.back().f, 10.0, 0.01);
  const TanqSimCell cell;
  for (size_t i = 0; i < rows.size(); ++i) {
    const double interval = IntervalOf(seen, i + 1);
    ASSERT_GT(interval, 0.0) << i << "\n" << all;
    const double f = MeasuredFrequency(rows[i].f, interval);
    const std::complex<double> z =
        cell.rs + cell.rm / (1.0 + std::complex<double>(0.0, 2.0 * M_PI * f * cell.rm * cell.cm));
    const double points = 1.0 / (f * interval);
    EXPECT_NEAR(rows[i].impZ, std::abs(z), 0.02 * std::abs(z)) << f << " Hz, " << points << " points per cycle";
    if (phase) {
      EXPECT_NEAR(rows[i].phase, -std::arg(z) * 180.0 / M_PI, 0.5) << f << " Hz, " << points << " points per cycle";
    }
  }
}

std::string ModelCellScan(const char* reference) {
  return std::string("REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
                     "   EIS                              ( 0.000s): StartFreq= 25.000kHz, EndFreq= 10.000Hz, "
                     "Sine= 10.000mV, FreqPerDec=10, Cycles=10, Skip=2") +
         reference + ", Range\nEND_REPEAT                       ( 0.000s)\n";
}

// As the scan comes (the recorded potential as the lock-in's reference, the
// correction manual and neutral, as the lock-in window sets it for
// spectroscopy): magnitude and phase at every frequency, down to the 4
// points per cycle that the interface's clock leaves at the top.
TEST_F(EISProgramTest, TheModelCellsImpedanceHoldsUpTo25kHz) {
  modelCell = true;
  ExpectTheModelCell(Record("EISmodel", ModelCellScan(""), NoteSeries), true);
}

// The calculated calibration refuses the recorded potential as reference;
// with the theoretical stimulus it holds the magnitude as well, while the
// phase keeps the one sample interval by which the recorded current follows
// the output, which no calibration here corrects.
TEST_F(EISProgramTest, WithTheCalculatedCalibrationTheModelCellsMagnitudeHolds) {
  modelCell = true;
  calibration = 1;
  ExpectTheModelCell(Record("EISmodel", ModelCellScan(", TheoStim"), NoteSeries), false);
}

// A scan without auto ranging that starts in a range too sensitive for its
// first frequency: the current's break ends that sweep alone, the Notebook
// says that the frequency is measured again one range less sensitive, and
// the loop grows by that repetition, so every frequency down to the last
// is measured with finite results. Only the broken sweep's row is empty.
TEST_F(EISProgramTest, AFrequencyBeyondTheRangeIsMeasuredAgainAndTheScanGoesOn) {
  const std::string scan =
      "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
      "   EIS                              ( 0.000s): StartFreq= 1.0000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, "
      "FreqPerDec=5, Cycles=10, Skip=2\n"
      "END_REPEAT                       ( 0.000s)\n";
  const std::vector<std::string> seen = Record("EISover", scan, NoteSeries);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  int32_t again = 0;
  for (const std::string& l : seen)
    again += l.rfind("notebook Impedance Spectroscopy: the current at 1.0000kHz left the range", 0) == 0 ? 1 : 0;
  EXPECT_EQ(again, 1) << all;
  const std::vector<Row> rows = Rows(seen);
  // Nine frequencies, the first twice.
  ASSERT_EQ(rows.size(), 10u) << all;
  EXPECT_FALSE(AllFinite(rows[0])) << all;
  EXPECT_NEAR(rows[0].f, 1000.0, 1.0);
  EXPECT_NEAR(rows[1].f, 1000.0, 1.0);
  EXPECT_NEAR(rows.back().f, 10.0, 0.01);
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_TRUE(AllFinite(rows[i])) << i << "\n" << all;
    const double f = MeasuredFrequency(rows[i].f, IntervalOf(seen, i + 1));
    const std::complex<double> z = CellImpedance(f);
    EXPECT_NEAR(rows[i].impZ, std::abs(z), 0.01 * std::abs(z)) << f << " Hz\n" << all;
  }
}

// Without its loop the event fails with the message; nothing is recorded.
TEST_F(EISProgramTest, WithoutItsLoopTheEventFails) {
  const std::vector<std::string> seen = Record(
      "EISalone",
      "EIS                              ( 0.000s): StartFreq= 100.00Hz, EndFreq= 10.000Hz, Sine= 10.000mV, "
      "FreqPerDec=5, Cycles=10, Skip=2\n",
      NoteSeries);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "alert Impedance Spectroscopy: preceding owned REPEAT event not found.")) << all;
  EXPECT_TRUE(Rows(seen).empty()) << all;
}

// On a Stato K, which has no model cells, the calibration says so at once.
TEST_F(EISProgramTest, CalibrationOnAStatoKSaysSo) {
  const std::vector<std::string> seen = Calibrate("statok-F", false);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "alert Impedance Spectroscopy: this amplifier does not support EIS_Calibration.")) << all;
  EXPECT_TRUE(HasLine(seen, "calibration files 0")) << all;
  EXPECT_TRUE(HasLine(seen, "phase range 180")) << all;
  EXPECT_TRUE(Rows(seen).empty()) << all;
}

// On this simulated Stato P1 the model cells give the lock-in nothing to
// measure: the calibration runs but keeps the head's calibration file
// instead of replacing it with lines without numbers.
TEST_F(EISProgramTest, CalibrationThatMeasuresNothingKeepsTheStoredFile) {
  const std::vector<std::string> seen = Calibrate(nullptr, true);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "alert Error storing EIS Calibration file: line 1 holds no complete measurement.")) << all;
  EXPECT_TRUE(HasLine(seen, "calibration file kept")) << all;
  EXPECT_TRUE(HasLine(seen, "phase range 180")) << all;
}

// The analysis method "EIS" after a user's changes: the scan's first
// repetition rebuilds it in its own form, all thirteen functions and the
// five graphs, whatever was renamed, added or deleted.
TEST_F(EISProgramTest, ASecondScanRebuildsTheAnalysisAsItWas) {
  auto method = [] {
    OnlineMethod* m = nullptr;
    int32_t index = 0;
    NameToMethod_OnlineDialog("EIS", MasterRoot_OnlineBase, m, index);
    return m;
  };
  beforeQuit = [method] {
    OnlineMethod* m = method();
    if (!m) return;
    std::string names;
    for (int32_t i = 1; i <= Entries_Tree(m); ++i)
      names += std::string(static_cast<OnlineFunction*>(Get_Tree(m, i))->Name) + ";";
    Note("functions " + names);
    Note(std::string("graph ") + m->Graphs[0].Title + " " + std::to_string(m->Graphs[0].Entries[0].XFunction) +
         " " + std::to_string(m->Graphs[0].Entries[0].YFunction));
  };
  const std::vector<std::string> seen = Record(
      "EISscan",
      "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
      "   EIS                              ( 0.000s): StartFreq= 100.00Hz, EndFreq= 56.000Hz, Sine= 10.000mV, "
      "FreqPerDec=5, Cycles=10, Skip=2\n"
      "END_REPEAT                       ( 0.000s)\n",
      NoteSeries, nullptr, nullptr,
      [method] {
        OnlineMethod* m = method();
        if (!m) return;
        Assign_Strings(m->Graphs[0].Title, "Mine");
        m->Graphs[0].Entries[0].XFunction = 3;
        auto* f = static_cast<OnlineFunction*>(Get_Tree(m, 8));
        std::memset(f->Name, 0, sizeof f->Name);
        Assign_Strings(f->Name, "Mine");
        void* last = Get_Tree(m, 13);
        Delete_Tree(MasterPool_OnlineBase, last);
        Note("edited to " + std::to_string(Entries_Tree(m)) + " functions");
      });
  beforeQuit = nullptr;
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "functions f;log(f);AdmitY;log(AdmitY);RealY;ImagY;Phase;RealZ;ImagZ;ImpZ;log(ImpZ);"
                            "Sine-max;Sine-min;"))
      << all;
  EXPECT_TRUE(HasLine(seen, "edited to 12 functions")) << all;
  EXPECT_TRUE(HasLine(seen, "graph Nyquist Plot (Impedance) 8 9")) << all;
  EXPECT_TRUE(Rows(seen).size() == 4u) << all;
}

}  // namespace
