// Voltammetry on the redox cell, in the whole program as `make run` starts
// it (headless, the simulated Stato P1 on the Tanq-B): a protocol of the
// ".pro" file chosen from the Protocols menu records into a new data file,
// and what the analysis wrote into the Notebook and the stored sweeps are
// compared with the closed forms of a reversible couple confined to the
// electrode behind a series resistor. Each start runs in a child process of
// its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "platform/tanq/TanqSim.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"
#include "tracewin/FileDialog.h"

namespace {

constexpr double kF = 96485.33212, kR = 8.314462618;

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
  std::snprintf(t, sizeof t, "%.6g", x);
  return t;
}

double Result(const std::vector<std::string>& seen, const std::string& name) {
  for (const std::string& l : seen)
    if (l.rfind(name + " ", 0) == 0) return std::atof(l.c_str() + name.size() + 1);
  return NAN;
}

std::string All(const std::vector<std::string>& seen) {
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  return all;
}

// The numbers of a text, in order.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  const char* c = text.c_str();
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
  return v;
}

// The stored samples of a trace in its unit.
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

class RedoxCellProgramTest : public ProgramRunFixture {
 public:
  void TearDown() override {
    unsetenv("GALVORA_CELL");
    ProgramRunFixture::TearDown();
  }
  // The program on the cell (NIL: the cell GALVORA_CELL=couple gives, as
  // `make run` sets it), the protocol named name of text run from the
  // Protocols menu into a new data file; atEnd notes what the program
  // shows, check reads the file back.
  std::vector<std::string> Record(const TanqSimCell* cell, const std::string& name, const std::string& text,
                                  std::function<void()> atEnd, std::function<void(StoredFile&)> check) {
    const std::string pro = tmp + "Methods.pro";
    return RunInChild([&] {
      if (cell) {
        TanqSimConfig c = FromName_TanqSim("tanq-b");
        c.cell = *cell;
        Configure_TanqSim(c);
      } else {
        setenv("GALVORA_CELL", "couple", 1);
        Simulate("tanq-b");
      }
      WriteConfiguration();
      temp_folder::Put(pro, "PROTOCOL-FILE 9\n\nPROTOCOL  \"" + name + "\"\n" + text);
      Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
      StoreConfiguration();
      script = {
          LeaveTheFileWindow,
          [] { return Choose(FileMenu_ModMenus, "New..."); },
          [] {
            datPath = CurrTree_TreeTools.FilePath;
            if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
            return true;
          },
          [name] { return Choose(Bar_MainMenus.ProtocolMenu, "Execute " + name); },
          [] {
            AdvanceFakeClock(0.005);
            if (idleCalls > 400000) return true;
            return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50;
          },
          [atEnd] {
            Note(std::string("couple ") + (Config_TanqSim().cell.couple ? "on" : "off"));
            atEnd();
            for (const std::string& t : AlertTexts()) Note("alert " + t);
            for (const std::string& l : NotebookLines()) Note("notebook " + l);
            Quit();
            return true;
          },
      };
      Run();
      StoredFile f(datPath);
      Note("opened " + std::to_string(f.opened()));
      if (f.opened()) check(f);
    });
  }
};

// The mean of each point and its neighbours within half a window: the DA
// staircase does not step in every sample interval alike, and a sample
// with one step more carries more charge.
std::vector<double> Smoothed(const std::vector<double>& v, size_t window) {
  std::vector<double> out(v.size(), 0.0);
  for (size_t k = 0; k < v.size(); ++k) {
    const size_t a = k >= window / 2 ? k - window / 2 : 0, b = std::min(v.size(), k + window / 2 + 1);
    double sum = 0.0;
    for (size_t j = a; j < b; ++j) sum += v[j];
    out[k] = sum / double(b - a);
  }
  return out;
}

// A cyclic voltammetry on the redox cell of `make run` (0 V, reversals
// -0.4 and 0.4 V, 0.1 V/s, peak windows 0.2 V either side of E0 with the
// baseline through the window's ends): the series stores the ramps of
// current and potential; the Notebook's peaks lie at E0 with the peak
// current of the surface couple, Q nF v / 4RT, their separation is that
// of a reversible couple (none, within two potential steps of the DA), and
// the stored anodic peak stands Q nF v / 4RT above the capacitive current
// with a half-height width of 3.53 RT/nF (90.6 mV).
TEST_F(RedoxCellProgramTest, CyclicVoltammetryOfMakeRunsCellMatchesTheCouplesClosedForm) {
  const std::vector<std::string> seen = Record(
      nullptr, "CVcouple",
      "REPEAT                           ( 0.000s): Owner=\"CV\"\n"
      "   CV                               ( 0.000s): Start= 0.000V, Rev1=-400.0mV, Rev2= 400.0mV, "
      "Rate= 100.0mV, Amin=-200.0mV, Amax= 200.0mV, Cmin= 200.0mV, Cmax=-200.0mV, BCursors\n"
      "END_REPEAT                       ( 0.000s)\n",
      [] {},
      [](StoredFile& f) {
        Note("sweeps " + std::to_string(f.SweepsIn(0, 1)));
        const std::vector<double> raw = Values(f, f.TraceOfKind(0, 1, 1, IMonBit_Pulsed));
        const std::vector<double> e = Values(f, f.TraceOfKind(0, 1, 1, VMonBit_Pulsed));
        if (raw.size() < 200 || e.size() != raw.size()) return;
        Note("from " + Num(std::round(e.front() * 100.0) / 100.0) + " to " + Num(std::round(e.back() * 100.0) / 100.0));
        const std::vector<double> i = Smoothed(raw, 21);
        // The rising ramp: its peak above the capacitive current at its
        // start, and the potentials where the current is half as high.
        const size_t half = i.size() / 2;
        const double base = i[half / 20];
        size_t top = 0;
        for (size_t k = 0; k < half; ++k)
          if (i[k] > i[top]) top = k;
        const double level = base + 0.5 * (i[top] - base);
        size_t lo = top, hi = top;
        while (lo > 0 && i[lo] > level) --lo;
        while (hi + 1 < half && i[hi] > level) ++hi;
        Note("stored peak " + Num(i[top] - base) + " at " + Num(e[top]));
        Note("width " + Num(e[hi] - e[lo]));
      });
  const std::string all = All(seen);
  ASSERT_TRUE(HasLine(seen, "couple on")) << all;
  EXPECT_TRUE(HasLine(seen, "sweeps 1")) << all;
  EXPECT_TRUE(HasLine(seen, "from -0.4 to -0.4")) << all;
  const double f = kF / (kR * 298.15), v = 0.1, Q = 1.0e-6;
  const double ip = Q * f * v / 4.0;  // 0.973 uA
  // The Notebook's row: sweep, scan rate, I-Peak_a, E-Peak_a, I-Peak_c,
  // E-Peak_c.
  std::vector<double> row;
  for (const std::string& l : seen)
    if (l.rfind("notebook ", 0) == 0 && Numbers(l.substr(9)).size() == 6 && Numbers(l.substr(9))[0] == 1.0)
      row = Numbers(l.substr(9));
  ASSERT_EQ(row.size(), 6u) << all;
  EXPECT_NEAR(row[1], v, 1e-6) << all;
  EXPECT_NEAR(row[2], ip, 0.05 * ip) << all;
  EXPECT_NEAR(row[4], -ip, 0.05 * ip) << all;
  EXPECT_NEAR(row[3], 0.0, 0.002) << all;
  EXPECT_NEAR(row[5], 0.0, 0.002) << all;
  EXPECT_LT(std::fabs(row[3] - row[5]), 0.002) << all;
  EXPECT_NEAR(Result(seen, "stored peak"), ip, 0.05 * ip) << all;
  EXPECT_NEAR(Result(seen, "width"), 3.53 / f, 0.05 * 3.53 / f) << all;
}

// A square-wave voltammetry on the redox cell of `make run` (-0.12 to
// 0.12 V in 4 mV steps of 2 s, amplitude 5 mV, currents averaged over the
// whole of each half period, the peak searched from -0.1 to 0.1 V since the
// first period also carries the step from the holding potential to the
// start). The couple's layer settles within a millisecond of each step,
// so a half period's mean
// current is the charge the step moved over the half period: the layer's,
// Q times the change of the oxidised fraction 1 / (1 + e^-nF(E-E0)/RT),
// and the capacitor's. With the forward half at E_k + A after the reverse
// half at E_(k-1) - A, the difference current of period k is
//   (Q (2 ox(E_k + A) - ox(E_(k-1) - A) - ox(E_k - A)) + Cm (4A + dE)) / (tau / 2),
// at its largest at E0: 0.26 uA, of which 4 Q tanh(nFA / 2RT) / tau is
// 0.19 uA.
TEST_F(RedoxCellProgramTest, SquareWaveOfMakeRunsCellMatchesTheCouplesClosedForm) {
  const std::vector<std::string> seen = Record(
      nullptr, "SWVcouple",
      "SqrVoltamm                       ( 0.000s): Rate= 2.0000mV/s, From=-120.00mV, To= 120.00mV, "
      "Ampl= 5.0000mV, Tau= 2.0000s, Left=0%, Right=100%, I-diff, E-mean, Peak1=-100.00mV to 100.00mV\n",
      [] {
        Note("E-peak " + Num(GetLastResult_OnlineRun(3)));
        Note("I-peak " + Num(GetLastResult_OnlineRun(4)));
      },
      [](StoredFile& f) {
        Note("traces " + std::to_string(f.TracesIn(0, 1, 1)));
      });
  const std::string all = All(seen);
  ASSERT_TRUE(HasLine(seen, "couple on")) << all;
  EXPECT_TRUE(HasLine(seen, "traces 2")) << all;
  const TanqSimCell cell = CoupleCell_TanqSim();
  const double f = cell.electrons * kF / (kR * cell.temperature);
  const double A = 0.005, dE = 0.004, tau = 2.0;
  auto ox = [&](double e) { return 1.0 / (1.0 + std::exp(-f * (e - cell.e0))); };
  double top = -1.0, at = NAN;
  for (int32_t k = 1; k <= 60; ++k) {
    const double e = -0.12 + k * dE;
    const double net =
        (cell.charge * (2.0 * ox(e + A) - ox(e - dE - A) - ox(e - A)) + cell.cm * (4.0 * A + dE)) / (tau / 2.0);
    if (net > top) {
      top = net;
      at = e;
    }
  }
  EXPECT_NEAR(Result(seen, "E-peak"), at, 0.001) << all;
  EXPECT_NEAR(Result(seen, "I-peak"), top, 0.03 * top) << all;
}

// Peak windows that reach past the scanned range are searched where they
// overlap it: on a couple at E0 = 0.15 V the windows -0.1 to 0.9 V (anodic)
// and 0.9 to -0.1 V (cathodic) of a scan between -0.4 and 0.4 V find the
// peaks at E0, whichever reversal comes first.
void WindowsBeyondTheScan(RedoxCellProgramTest& test, const char* reversals) {
  TanqSimCell cell = CoupleCell_TanqSim();
  cell.e0 = 0.15;
  const std::vector<std::string> seen = test.Record(
      &cell, "CVwide",
      std::string("REPEAT                           ( 0.000s): Owner=\"CV\"\n"
                  "   CV                               ( 0.000s): Start= 0.000V, ") +
          reversals +
          ", Rate= 100.0mV, Amin=-100.0mV, Amax= 900.0mV, Cmin= 900.0mV, Cmax=-100.0mV\n"
          "END_REPEAT                       ( 0.000s)\n",
      [] {
        const char* names[] = {"I-Peak_a", "E-Peak_a", "I-Peak_c", "E-Peak_c"};
        for (int32_t i = 4; i <= 7; ++i) Note(std::string(names[i - 4]) + " " + Num(GetLastResult_OnlineRun(i)));
      },
      [](StoredFile&) {});
  const std::string all = All(seen);
  EXPECT_NEAR(Result(seen, "E-Peak_a"), 0.15, 0.002) << all;
  EXPECT_NEAR(Result(seen, "E-Peak_c"), 0.15, 0.002) << all;
  EXPECT_GT(Result(seen, "I-Peak_a"), 0.9e-6) << all;
  EXPECT_LT(Result(seen, "I-Peak_c"), -0.9e-6) << all;
}

TEST_F(RedoxCellProgramTest, PeakWindowsBeyondARisingScanFindThePeaks) {
  WindowsBeyondTheScan(*this, "Rev1=-400.0mV, Rev2= 400.0mV");
}

TEST_F(RedoxCellProgramTest, PeakWindowsBeyondAFallingScanFindThePeaks) {
  WindowsBeyondTheScan(*this, "Rev1= 400.0mV, Rev2=-400.0mV");
}

}  // namespace
