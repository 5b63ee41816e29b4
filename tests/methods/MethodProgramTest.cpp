// The method events in the whole program as `make run` starts it (headless,
// the simulated Stato P1 on the Tanq-B, the model cell set by the test): a
// protocol of the ".pro" file chosen from the Protocols menu records into a
// new data file. Read back read-only, the series carries its method index,
// whose text reads back into the event, and its traces and the analysis of
// its last sweep are compared with the test's own computation of the model
// cell. Each start runs in a child process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModMenus.h"
#include "platform/tanq/TanqSim.h"
#include "records/StatoTypes.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMethodParams.h"
#include "records/MethodProcs.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tests/StoredFile.h"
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
  std::snprintf(t, sizeof t, "%.6g", x);
  return t;
}

// The couple of the tests: Q = 1 uC, n = 1, E0 = 0, 25 degrees C, across
// Cm = 1 uF behind Rs = 100 ohm, Rm = 1 Gohm.
TanqSimCell Couple() {
  TanqSimCell c;
  c.rs = 100.0;
  c.rm = 1.0e9;
  c.cm = 1.0e-6;
  c.couple = true;
  c.e0 = 0.0;
  c.charge = 1.0e-6;
  c.electrons = 1;
  c.temperature = 298.15;
  return c;
}

// The program with the cell, the protocol file holding protocol name, a new
// data file with storing on, the protocol chosen from the Protocols menu
// and waited for; then the results of the last sweep are noted and the
// file is read back by check.
class MethodProgramTest : public ProgramRunFixture {
 protected:
  std::vector<std::string> Record(const TanqSimCell& cell, const std::string& name, const std::string& text,
                                  std::function<void()> atEnd, std::function<void(StoredFile&)> check) {
    const std::string pro = tmp + "Methods.pro";
    return RunInChild([&] {
      TanqSimConfig c = FromName_TanqSim("tanq-b");
      c.cell = cell;
      Configure_TanqSim(c);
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
            atEnd();
            for (const std::string& t : AlertTexts()) Note("alert " + t);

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

// The stored samples of a trace in its unit (real32 or int16 as stored).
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

double Result(const std::vector<std::string>& seen, const std::string& name) {
  for (const std::string& l : seen)
    if (l.rfind(name + " ", 0) == 0) return std::atof(l.c_str() + name.size() + 1);
  return NAN;
}

// A cyclic voltammetry in its REPEAT owned by "CV" (0 V, reversals -0.4 and
// 0.4 V, 0.1 V/s, 2 cycles, peak windows 0.2 V either side of E0 with the
// baseline through the window's ends) on the couple. The series carries the
// event, two gap-free sweeps of current and potential; the peaks lie at E0,
// the anodic and cathodic peak mirror each other and the analysis' extremes
// are those of the stored current.
TEST_F(MethodProgramTest, CyclicVoltammetryOfTheCoupleFindsItsPeaks) {
  const std::vector<std::string> seen = Record(
      Couple(), "CVrun",
      "REPEAT                           ( 0.000s): Owner=\"CV\"\n"
      "   CV                               ( 0.000s): Start= 0.000V, Rev1=-400.0mV, Rev2= 400.0mV, "
      "Rate= 100.0mV, Cycles=2, RevInc1= 0.000V, RevInc2= 0.000V, RateInc= 0.000V, Amin=-200.0mV, "
      "Amax= 200.0mV, Cmin= 200.0mV, Cmax=-200.0mV, BCursors\n"
      "END_REPEAT                       ( 0.000s)\n",
      [] {
        const char* names[] = {"I-Peak_a", "E-Peak_a", "I-Peak_c", "E-Peak_c", "CV-max", "CV-min"};
        for (int32_t i = 4; i <= 9; ++i) Note(std::string(names[i - 4]) + " " + Num(GetLastResult_OnlineRun(i)));
      },
      [](StoredFile& f) {
        Note("series " + std::to_string(f.AllSeries()));
        SeriesRecord* s = f.Series(0, 1);
        if (!s) return;
        Note("method index " + std::to_string(s->MethodIndex));
        ProtocolEvent e{};
        if (MethodeTagToEvent_MethodProcs(s, &e) && e.kind == CV_EventKind) {
          const CVParams& p = Params_ProtBase<CVParams>(&e);
          Note("event " + Num(p.startPot) + " " + Num(p.revPot1) + " " + Num(p.revPot2) + " " + Num(p.scanRate) +
               " " + std::to_string(p.cycles) + " " + std::to_string(p.baseline) + " dur " + Num(p.totDuration));
        }
        Note("sweeps " + std::to_string(f.SweepsIn(0, 1)));
        const std::vector<double> i2 = Values(f, f.TraceOfKind(0, 1, 2, IMonBit_Pulsed));
        const std::vector<double> e2 = Values(f, f.TraceOfKind(0, 1, 2, VMonBit_Pulsed));
        const TraceRecord* t = f.TraceOfKind(0, 1, 2, IMonBit_Pulsed);
        if (i2.size() < 200 || e2.size() != i2.size() || !t) return;
        Note("trace max " + Num(*std::max_element(i2.begin(), i2.end())));
        Note("trace min " + Num(*std::min_element(i2.begin(), i2.end())));
        // The rising half (the first 8 s) and the falling half.
        const size_t half = i2.size() / 2;
        Note("rises " + Num(std::round(e2[0] * 100.0) / 100.0) + " to " + Num(std::round(e2[half - 1] * 100.0) / 100.0));
      });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "series 1")) << all;
  EXPECT_TRUE(HasLine(seen, "method index 1")) << all;
  EXPECT_TRUE(HasLine(seen, "event 0 -0.4 0.4 0.1 2 1 dur 40")) << all;
  EXPECT_TRUE(HasLine(seen, "sweeps 2")) << all;
  EXPECT_TRUE(HasLine(seen, "rises -0.4 to 0.4")) << all;
  EXPECT_NEAR(Result(seen, "E-Peak_a"), 0.0, 0.001) << all;
  EXPECT_NEAR(Result(seen, "E-Peak_c"), 0.0, 0.001) << all;
  const double ia = Result(seen, "I-Peak_a"), ic = Result(seen, "I-Peak_c");
  // The couple's peaks mirror each other; sampled under the DA staircase
  // (its steps move the charge in bursts) each is the mean current of a
  // step, Q nF v / 4RT = 0.973 uA.
  EXPECT_NEAR(ia, -ic, 0.01 * std::fabs(ia)) << all;
  EXPECT_NEAR(ia, 0.973e-6, 0.01 * 0.973e-6) << all;
  EXPECT_NEAR(Result(seen, "CV-max"), Result(seen, "trace max"), 1e-3 * std::fabs(Result(seen, "trace max"))) << all;
  EXPECT_NEAR(Result(seen, "CV-min"), Result(seen, "trace min"), 1e-3 * std::fabs(Result(seen, "trace min"))) << all;
}

// The mean current of Rs + (Rm || Cm) over each sample interval, the
// potential held at each sample's DA step (the staircase, as the potential
// monitor records it) through the interval before it.
std::vector<double> StaircaseResponse(const std::vector<double>& e, double dt, double rs, double rm, double cm) {
  std::vector<double> out;
  const double tau = cm * rs * rm / (rs + rm);
  double vc = 0.0;
  bool first = true;
  for (double v : e) {
    const double vinf = v * rm / (rs + rm);
    if (first) vc = vinf, first = false;
    const double decay = std::exp(-dt / tau);
    const double charge = ((v - vinf) * dt - (vc - vinf) * tau * (1.0 - decay)) / rs;
    vc = vinf + (vc - vinf) * decay;
    out.push_back(charge / dt);
  }
  return out;
}

// On a plain Rs + (Rm || Cm) the recorded current is the cell's response to
// the DA staircase, and the analysis' extremes are those of the current.
TEST_F(MethodProgramTest, CyclicVoltammetryOfACellFollowsTheStaircase) {
  TanqSimCell cell;
  cell.rs = 1.0e3;
  cell.rm = 1.0e5;
  cell.cm = 1.0e-6;
  cell.noise = 0.0;
  const std::vector<std::string> seen = Record(
      cell, "CVcell",
      "REPEAT                           ( 0.000s): Owner=\"CV\"\n"
      "   CV                               ( 0.000s): Start= 0.000V, Rev1=-400.0mV, Rev2= 400.0mV, "
      "Rate= 100.0mV, Amin=-200.0mV, Amax= 200.0mV, Cmin= 200.0mV, Cmax=-200.0mV\n"
      "END_REPEAT                       ( 0.000s)\n",
      [] {
        Note("CV-max " + Num(GetLastResult_OnlineRun(8)));
        Note("CV-min " + Num(GetLastResult_OnlineRun(9)));
      },
      [](StoredFile& f) {
        const TraceRecord* t = f.TraceOfKind(0, 1, 1, IMonBit_Pulsed);
        const std::vector<double> i1 = Values(f, t);
        const std::vector<double> e1 = Values(f, f.TraceOfKind(0, 1, 1, VMonBit_Pulsed));
        if (!t || i1.size() < 1000 || e1.size() != i1.size()) return;
        const std::vector<double> model = StaircaseResponse(e1, t->XInterval, 1.0e3, 1.0e5, 1.0e-6);
        double worst = 0.0, largest = 0.0;
        // The first points follow the start of the recording, not a ramp.
        for (size_t k = 10; k < i1.size(); ++k) {
          worst = std::max(worst, std::fabs(i1[k] - model[k]));
          largest = std::max(largest, std::fabs(model[k]));
        }
        Note("worst " + Num(worst) + " largest " + Num(largest));
        Note("trace max " + Num(*std::max_element(i1.begin(), i1.end())));
        Note("trace min " + Num(*std::min_element(i1.begin(), i1.end())));
      });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  double worst = NAN, largest = NAN;
  for (const std::string& l : seen)
    if (l.rfind("worst ", 0) == 0) std::sscanf(l.c_str(), "worst %lf largest %lf", &worst, &largest);
  ASSERT_TRUE(std::isfinite(worst)) << all;
  EXPECT_LT(worst, 0.01 * largest) << all;
  EXPECT_NEAR(Result(seen, "CV-max"), Result(seen, "trace max"), 1e-3 * std::fabs(Result(seen, "trace max"))) << all;
  EXPECT_NEAR(Result(seen, "CV-min"), Result(seen, "trace min"), 1e-3 * std::fabs(Result(seen, "trace min"))) << all;
}

// A resistor of the model cell (no capacitor).
TanqSimCell Resistor(double ohms) {
  TanqSimCell c;
  c.rs = ohms / 2.0;
  c.rm = ohms / 2.0;
  c.cm = 0.0;
  return c;
}

// The stored traces of series 1, sweep 1, by their position.
std::vector<std::vector<double>> SweepTraces(StoredFile& f) {
  std::vector<std::vector<double>> out;
  for (int32_t k = 1; k <= f.TracesIn(0, 1, 1); ++k) out.push_back(Values(f, f.Trace(0, 1, 1, k)));
  return out;
}

// A square-wave voltammetry from 0 to 0.3 V, 20 mV amplitude, 10 ms
// periods at 0.1 V/s on a resistor: every period gives the currents of its
// two half periods (E_k +- A)/R, their difference 2A/R and the staircase
// potential E_k as its mean.
TEST_F(MethodProgramTest, SquareWaveOnAResistorGivesHalfPeriodCurrents) {
  const double R = 1.0e5, A = 0.02;
  const std::vector<std::string> seen = Record(
      Resistor(R), "SWVrun",
      "SqrVoltamm                       ( 0.000s): Rate= 100.00mV/s, From= 0.000V, To= 300.00mV, Ampl= 20.000mV, "
      "Tau= 10.000ms, Left=80%, Right=100%, I-forw, I-rev, I-diff, E-mean, NoPeak\n",
      [] {},
      [](StoredFile& f) {
        SeriesRecord* s = f.Series(0, 1);
        if (!s) return;
        Note("method index " + std::to_string(s->MethodIndex));
        ProtocolEvent e{};
        if (MethodeTagToEvent_MethodProcs(s, &e) && e.kind == SqrVoltamm_EventKind) {
          const SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(&e);
          Note("event " + Num(p.startPot) + " " + Num(p.endPot) + " " + Num(p.scanRate) + " " + Num(p.tau));
        }
        const std::vector<std::vector<double>> t = SweepTraces(f);
        Note("traces " + std::to_string(t.size()));
        if (t.size() != 4) return;
        Note("points " + std::to_string(t[0].size()) + " " + std::to_string(t[1].size()) + " " +
             std::to_string(t[2].size()) + " " + std::to_string(t[3].size()));
        // Period k: E_k = k x 1 mV, the half periods at E_k + A and E_k - A.
        double forward = 0.0, reverse = 0.0, diff = 0.0, mean = 0.0;
        for (size_t k = 0; k < t[0].size() && k < t[3].size(); ++k) {
          const double e = 0.001 * double(k);
          forward = std::max(forward, std::fabs(t[0][k] - (e + 0.02) / 1.0e5));
          reverse = std::max(reverse, std::fabs(t[1][k] - (e - 0.02) / 1.0e5));
          diff = std::max(diff, std::fabs(t[2][k] - 2.0 * 0.02 / 1.0e5));
          mean = std::max(mean, std::fabs(t[3][k] - e));
        }
        Note("forward error " + Num(forward));
        Note("reverse error " + Num(reverse));
        Note("diff error " + Num(diff));
        Note("mean error " + Num(mean));
      });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "method index 1")) << all;
  EXPECT_TRUE(HasLine(seen, "event 0 0.3 0.1 0.01")) << all;
  EXPECT_TRUE(HasLine(seen, "traces 4")) << all;
  EXPECT_TRUE(HasLine(seen, "points 300 300 300 300")) << all;
  // The DA's step is 1/3200 V: the staircase is E_k to within it.
  const double step = 1.0 / 3200.0;
  EXPECT_LT(Result(seen, "forward error"), step / R) << all;
  EXPECT_LT(Result(seen, "reverse error"), step / R) << all;
  EXPECT_LT(Result(seen, "diff error"), 1e-3 * 2.0 * A / R) << all;
  EXPECT_LT(Result(seen, "mean error"), step) << all;
}

// On the couple the automatic bounds find the peak of the difference
// current at E0, within one potential increment (1 mV).
TEST_F(MethodProgramTest, SquareWaveOnTheCoupleFindsE0) {
  TanqSimCell cell = Couple();
  cell.cm = 1.0e-8;  // the capacitive spikes die within the sampling window
  const std::vector<std::string> seen = Record(
      cell, "SWVpeak",
      "SqrVoltamm                       ( 0.000s): Rate= 100.00mV/s, From=-200.00mV, To= 200.00mV, "
      "Ampl= 20.000mV, Tau= 10.000ms, Left=80%, Right=100%, I-diff, E-mean, AutoPeak\n",
      [] {
        Note("E-peak " + Num(GetLastResult_OnlineRun(3)));
        Note("I-peak " + Num(GetLastResult_OnlineRun(4)));
      },
      [](StoredFile& f) { Note("traces " + std::to_string(f.TracesIn(0, 1, 1))); });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "traces 2")) << all;
  EXPECT_NEAR(Result(seen, "E-peak"), 0.0, 0.001) << all;
  EXPECT_GT(Result(seen, "I-peak"), 0.0) << all;
}

// An open-circuit potential of 0.5 s with "Set OCP": the potentiostat is
// switched to open circuit, one sweep of the potential is stored, the
// series carries the event.
TEST_F(MethodProgramTest, OpenCircuitPotentialRecordsThePotential) {
  const std::vector<std::string> seen = Record(
      Resistor(1.0e5), "OCPrun", "OCP                              ( 0.000s): Duration= 500.00ms, SetOCP\n",
      [] {
        Note("cell mode " + std::to_string(State_StatoTypes.CellMode));
        Note("OCP-value " + Num(GetLastResult_OnlineRun(1)));
      },
      [](StoredFile& f) {
        SeriesRecord* s = f.Series(0, 1);
        if (!s) return;
        Note("method index " + std::to_string(s->MethodIndex));
        ProtocolEvent e{};
        if (MethodeTagToEvent_MethodProcs(s, &e) && e.kind == OCP_EventKind)
          Note("event " + Num(Params_ProtBase<OCPParams>(&e).duration) + " " +
               std::to_string(Params_ProtBase<OCPParams>(&e).setOCP));
        Note("sweeps " + std::to_string(f.SweepsIn(0, 1)) + " traces " + std::to_string(f.TracesIn(0, 1, 1)));
        const TraceRecord* t = f.Trace(0, 1, 1, 1);
        if (t) Note("recorded " + Num(t->DataPoints * t->XInterval));
        // The value is the mean of the recording's last 5 %.
        const std::vector<double> v = Values(f, t);
        if (v.size() < 100) return;
        double sum = 0.0;
        const size_t from = v.size() - v.size() / 20;
        for (size_t i = from; i < v.size(); ++i) sum += v[i];
        Note("tail mean " + Num(sum / double(v.size() - from)));
      });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  EXPECT_TRUE(HasLine(seen, "cell mode 2")) << all;
  EXPECT_TRUE(HasLine(seen, "method index 1")) << all;
  EXPECT_TRUE(HasLine(seen, "event 0.5 1")) << all;
  EXPECT_TRUE(HasLine(seen, "sweeps 1 traces 1")) << all;
  EXPECT_NEAR(Result(seen, "recorded"), 0.5, 0.01) << all;
  const double ocp = Result(seen, "OCP-value");
  ASSERT_TRUE(std::isfinite(ocp)) << all;
  EXPECT_NEAR(ocp, Result(seen, "tail mean"), 1e-3) << all;
}

// Auto ranging in the REPEAT owned by "CV" on a cell whose current exceeds
// the range: the first pass breaks at the range's limit, the range is made
// less sensitive and the pass repeated; the broken pass is not kept, the
// kept one fits its range.
TEST_F(MethodProgramTest, AutoRangingRepeatsABrokenPassInALessSensitiveRange) {
  const std::vector<std::string> seen = Record(
      Resistor(2.0e4), "CVrange",
      "REPEAT                           ( 0.000s): Owner=\"CV\"\n"
      "   CV                               ( 0.000s): Start= 0.000V, Rev1=-400.0mV, Rev2= 400.0mV, "
      "Rate= 400.0mV, Amin=-200.0mV, Amax= 200.0mV, Cmin= 200.0mV, Cmax=-200.0mV, Range\n"
      "END_REPEAT                       ( 0.000s)\n",
      [] {
        Note("range max " + Num(MaxImonCurrent_Amplifier()));
        FileTrees& t = CurrTree_TreeTools;
        void* group = t.PulsedRoot && Entries_Tree(t.PulsedRoot) > 0 ? Get_Tree(t.PulsedRoot, 1) : nullptr;
        Note("series in memory " + std::to_string(group ? Entries_Tree(group) : 0));
        for (int32_t i = 1; group && i <= Entries_Tree(group); ++i)
          Note(std::string("label ") + static_cast<SeriesRecord*>(Get_Tree(group, i))->SeriesLabel);
      },
      [](StoredFile& f) {
        Note("series " + std::to_string(f.AllSeries()));
        const std::vector<double> i1 = Values(f, f.TraceOfKind(0, 1, 1, IMonBit_Pulsed));
        if (!i1.empty()) Note("largest " + Num(*std::max_element(i1.begin(), i1.end())));
        const std::vector<double> e1 = Values(f, f.TraceOfKind(0, 1, 1, VMonBit_Pulsed));
        if (!e1.empty()) Note("highest " + Num(*std::max_element(e1.begin(), e1.end())));
      });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  // The broken pass was dropped when the repeated one began.
  EXPECT_TRUE(HasLine(seen, "series in memory 1")) << all;
  EXPECT_TRUE(HasLine(seen, "label CV")) << all;
  EXPECT_TRUE(HasLine(seen, "series 1")) << all;
  EXPECT_GT(Result(seen, "range max"), 2.0e-5) << all;
  EXPECT_LT(Result(seen, "largest"), 0.95 * Result(seen, "range max")) << all;
}

}  // namespace
