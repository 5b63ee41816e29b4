// The program started headless records two sweeps; the user marks the
// second in the Replay window, selects the series and chooses "  Export
// Target" once as ASCII and once as MATLAB, answering the file chooser:
// each file holds exactly the marked sweep, byte for byte.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "datafile/StimDecode.h"
#include "export/ExpBase.h"
#include "tests/export/ExportRunFixture.h"

namespace {

std::string Cell(double v) {
  char t[64];
  std::snprintf(t, sizeof t, "%16.9E", v);
  return t;
}
std::string Pad(std::string s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}
int32_t I32(const std::string& b, size_t at) {
  int32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}
double F64(const std::string& b, size_t at) {
  double v = 0;
  if (at + 8 <= b.size()) std::memcpy(&v, b.data() + at, 8);
  return v;
}

// What a trace of the marked sweep must give.
struct Expected {
  std::string label, xUnit, yUnit;
  double dx = 0, offset = 0;
  std::vector<float> values;
};

class ExportProgramTest : public ExportRunFixture {
 protected:
  // The shown traces of sweep w and their values (stored samples times
  // the data factor, as 4-byte reals).
  void Capture(int32_t w) {
    traces.clear();
    for (int32_t k = 1; k <= Entries_Tree(Sweep(w)); ++k) {
      TraceRecord* t = Trace(w, k);
      if (!IsVisible_Display(t)) continue;
      Expected e;
      e.label = std::string(t->TraceLabel, strnlen(t->TraceLabel, 32));
      e.xUnit = std::string(t->XUnit, strnlen(t->XUnit, 8));
      e.yUnit = std::string(t->YUnit, strnlen(t->YUnit, 8));
      e.dx = t->XInterval;
      e.offset = t->TimeOffset;
      // What the Oscilloscope loads for the trace: the stored samples in
      // physical units (the data file's conversion, the zero offset taken
      // off), within a unit in the last place of stored x factor.
      const std::vector<int16_t> stored = Stored(t);
      const float* shown = GetTraceData_Display(Series(), Sweep(w), t, true);
      EXPECT_NE(shown, nullptr);
      EXPECT_EQ(t->LoadedPoints, int32_t(stored.size()));
      for (size_t j = 0; shown != nullptr && j < stored.size(); ++j) {
        const double exact = stored[j] * t->DataFactor + t->IntegerDataOffset -
                             (Settings_Setup.SubtractZero ? t->ZeroData : 0.0);
        EXPECT_NEAR(shown[j], exact, std::fabs(exact) * 1.2e-7 + 1e-30) << j;
        e.values.push_back(shown[j]);
      }
      traces.push_back(e);
    }
    lineEnd = std::string(1, '\n');
    char end[4] = "";
    int32_t n = 0;
    LineEndMode_To_LineEndChars_IOBase(StrOut(end, 3), n);
    lineEnd = std::string(end, size_t(n));
  }
  std::string ExpectedASCII(const std::string& idLine) const {
    const std::string sep = ", ";
    std::string f = "Series_1_1" + lineEnd + idLine + lineEnd + "\"Index\"";
    for (const Expected& e : traces)
      f += sep + (e.xUnit == "s" ? std::string("\"Time[s]\"       ") : Pad("\"X-Axis[" + e.xUnit + "]\"", 16)) + sep +
           Pad("\"" + e.label + (e.yUnit.empty() ? "" : "[" + e.yUnit + "]") + "\"", 16);
    f += lineEnd;
    size_t rows = 0;
    for (const Expected& e : traces) rows = std::max(rows, e.values.size());
    for (size_t j = 0; j < rows; ++j) {
      char index[32];
      std::snprintf(index, sizeof index, "%7zu", j);
      f += index;
      for (const Expected& e : traces) {
        if (j < e.values.size()) f += sep + Cell(e.offset + e.dx * double(j)) + sep + Cell(e.values[j]);
        else f += sep + std::string(16, ' ') + sep + std::string(16, ' ');
      }
      f += lineEnd;
    }
    return f + lineEnd;
  }

  std::vector<Expected> traces;
  std::string lineEnd;
  std::string asc = "marked.asc", mat = "marked.mat";
};

TEST_F(ExportProgramTest, TheMarkedSweepIsExportedAsASCIIAndAsMATLAB) {
  Record(2);
  Select(3, 2);
  Then(Once([] { ClickItem(R(), MarkIt_TreeDefs); }));
  Select(2);
  Then(Once([this] {
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 2);
    EXPECT_TRUE(GetMark_Tree(Sweep(2)));
    EXPECT_FALSE(GetMark_Tree(Sweep(1)));
    ChooseSub(Bar_MainMenus.ASCIIFormMenu, "Comma separator");
  }));
  Then(Once([this] {
    AnswerChooser(tmp + "/" + asc);
    Choose(Bar_MainMenus.ReplayMenu, "  Export Target");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_FALSE(State_ExpBase.Exporting);
    EXPECT_FALSE(State_StimBase.MarkedOnly);
    // Back on the series when done.
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 2);
    Capture(2);
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "MatLab");
  }));

  Then(Once([this] {
    EXPECT_EQ(Settings_Setup.ExportTarget, 2);
    AnswerChooser(tmp + "/" + mat);
    Choose(Bar_MainMenus.ReplayMenu, "  Export Target");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    Quit();
  }));
  RunToQuit();
  ShutDown();

  ASSERT_FALSE(traces.empty());
  const std::string file = Slurp(tmp + "/" + asc);
  // The ID line carries the recording's clock times: its head is checked,
  // the rest of the file byte for byte.
  const size_t first = file.find(lineEnd) + lineEnd.size();
  const size_t second = file.find(lineEnd, first);
  ASSERT_NE(second, std::string::npos);
  const std::string idLine = file.substr(first, second - first);
  EXPECT_EQ(idLine.rfind("Sweep_1_1_2, ", 0), 0u) << idLine;
  EXPECT_EQ(file, ExpectedASCII(idLine));

  const std::string m = Slurp(tmp + "/" + mat);
  ASSERT_GT(m.size(), 128u);
  EXPECT_EQ(m.substr(0, 41), "MATLAB 5.0 MAT-file, Created by Galvora o");
  EXPECT_EQ(m.substr(126, 2), "IM");
  size_t at = 128;
  for (size_t k = 0; k < traces.size(); ++k) {
    const Expected& e = traces[k];
    const int32_t rows = int32_t(e.values.size());
    ASSERT_EQ(I32(m, at), 14);
    const int32_t bytes = I32(m, at + 4);
    EXPECT_EQ(I32(m, at + 32), rows);
    EXPECT_EQ(I32(m, at + 36), 2);
    const int32_t nameLength = I32(m, at + 44);
    const std::string name = m.substr(at + 48, size_t(nameLength));
    EXPECT_EQ(name.rfind("Trace_1_1_2_", 0), 0u) << name;
    const size_t data = at + 48 + size_t((nameLength + 7) / 8 * 8) + 8;
    EXPECT_EQ(bytes, 48 + (nameLength + 7) / 8 * 8 + rows * 16);
    for (int32_t j = 0; j < rows; ++j) {
      EXPECT_DOUBLE_EQ(F64(m, data + 8 * size_t(j)), e.offset + e.dx * j);
      ASSERT_EQ(F64(m, data + 8 * size_t(rows + j)), double(e.values[size_t(j)])) << name << " row " << j;
    }
    at += 8 + size_t(bytes);
  }
  EXPECT_EQ(at, m.size()) << "only the marked sweep's traces";

  // Read back by the tools of the receiving programs where they are here.
  const Expected& e = traces[0];
  char want[200];
  std::snprintf(want, sizeof want, "%zu %zu %.9g %.9g\n", traces.size(), e.values.size(), double(e.values[5]),
                e.offset + e.dx * 5);
  const auto run = [](const std::string& command) {
    char line[200] = "";
    FILE* p = popen(command.c_str(), "r");
    if (p && !std::fgets(line, sizeof line, p)) line[0] = 0;
    if (p) pclose(p);
    return std::string(line);
  };
  if (std::system("/usr/bin/python3 -c 'import scipy.io, numpy' 2>/dev/null") == 0) {
    EXPECT_EQ(run("/usr/bin/python3 -c \"import scipy.io as s; m = s.loadmat('" + tmp + "/" + mat +
                  "'); k = sorted(n for n in m if n.startswith('Trace_')); a = m[k[0]]; "
                  "print(len(k), a.shape[0], '%.9g %.9g' % (a[5, 1], a[5, 0]))\""),
              want);
    // The ASCII file's columns after its three head lines.
    EXPECT_EQ(run("/usr/bin/python3 -c \"import numpy as n; a = n.loadtxt('" + tmp + "/" + asc +
                  "', delimiter=',', skiprows=3); print(" + std::to_string(traces.size()) +
                  ", a.shape[0], '%.9g %.9g' % (a[5, 2], a[5, 1]))\""),
              want);
  }
  if (std::system("command -v octave-cli > /dev/null 2>&1") == 0) {
    EXPECT_EQ(run("octave-cli --quiet --eval \"s = load('" + tmp + "/" + mat + "'); k = fieldnames(s); a = s.(k{1}); "
                  "printf('%d %d %.9g %.9g\\n', numel(k), rows(a), a(6, 2), a(6, 1));\" 2>/dev/null"),
              want);
  }
}

}  // namespace

namespace {

// The matrices of a MAT-file by name: rows, columns, offset of the reals.
struct Matrix {
  int32_t rows = 0, columns = 0;
  size_t data = 0;
};
std::map<std::string, Matrix> Matrices(const std::string& m) {
  std::map<std::string, Matrix> out;
  for (size_t at = 128; at + 56 <= m.size();) {
    const int32_t bytes = I32(m, at + 4);
    const int32_t length = I32(m, at + 44);
    if (I32(m, at) != 14 || bytes < 56 || length < 0) break;
    Matrix x{I32(m, at + 32), I32(m, at + 36), at + 48 + size_t((length + 7) / 8 * 8) + 8};
    out[m.substr(at + 48, size_t(length))] = x;
    at += 8 + size_t(bytes);
  }
  return out;
}

class SeriesExportTest : public ExportRunFixture {};

// The whole series with "Relative Trace Time" and the stimulus: the first
// sweep's times start at its traces' time offset, the second's at its
// distance in seconds from the first; a third column holds the stimulus.
TEST_F(SeriesExportTest, RelativeTimesAndTheStimulusColumn) {
  std::vector<double> stimulus, sweepStarts, offsets;
  Record(2);
  Select(2);
  Then(Once([&] {
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "MatLab");
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Relative Trace Time");
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Stimulus");
    EXPECT_EQ(Settings_Setup.ExportTime, 3);
    EXPECT_TRUE(Settings_Setup.ExportStimulus);
    for (int32_t w = 1; w <= 2; ++w) {
      sweepStarts.push_back(SecSinceMidnight_RealTime(Sweep(w)->SweepTime));
      offsets.push_back(Trace(w, 1)->TimeOffset + (Trace(w, 1)->TraceSpareBool ? 0 : Trace(w, 1)->XStart));
    }
    TraceRecord* t = Trace(1, 1);
    Stimulation* stim = static_cast<Stimulation*>(Get_Tree(CurrTree_TreeTools.StimRoot, Sweep(1)->StimCount));
    for (int32_t j = 0; j < t->DataPoints; ++j) {
      double a = 0;
      char unit[16] = "";
      if (!IndexToAmplitude_StimDecode(t, stim, Sweep(1)->SweepCount, j, a, StrOut(unit, 15))) a = 0;
      stimulus.push_back(a);
    }
    AnswerChooser(tmp + "/series.mat");
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    Quit();
  }));
  RunToQuit();
  ShutDown();

  const std::string m = Slurp(tmp + "/series.mat");
  const std::map<std::string, Matrix> all = Matrices(m);
  ASSERT_TRUE(all.count("Trace_1_1_1_1") && all.count("Trace_1_1_2_1")) << all.size();
  const Matrix first = all.at("Trace_1_1_1_1"), second = all.at("Trace_1_1_2_1");
  EXPECT_EQ(first.columns, 3);
  EXPECT_DOUBLE_EQ(F64(m, first.data), offsets[0]);
  EXPECT_NEAR(F64(m, second.data), sweepStarts[1] - sweepStarts[0] + offsets[1], 1e-9);
  ASSERT_EQ(size_t(first.rows), stimulus.size());
  for (size_t j = 0; j < stimulus.size(); ++j)
    ASSERT_EQ(F64(m, first.data + 8 * (2 * size_t(first.rows) + j)), stimulus[j]) << j;
}

}  // namespace

namespace {

class AnalysisTextTest : public ExportRunFixture {};

// "Analysis - Notebook" without the traces: the series' header line, then
// the lines the analysis wrote into the Notebook while its sweeps were
// replayed for the export, then an empty line.
TEST_F(AnalysisTextTest, TheSeriesAnalysisLinesFollowItsHeader) {
  std::vector<std::string> notebook;
  size_t before = 0;
  Record(2);
  Select(2);
  Then(Once([&] {
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Traces");
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Analysis - Notebook");
    EXPECT_FALSE(Settings_Setup.ExportSweep);
    EXPECT_EQ(Settings_Setup.ExportOnline, 2);
    before = NotebookLines().size();
    AnswerChooser(tmp + "/analysis.asc");
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([&] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    const std::vector<std::string> all = NotebookLines();
    notebook.assign(all.begin() + long(std::min(before, all.size())), all.end());
    Quit();
  }));
  RunToQuit();
  ShutDown();
  const std::string file = Slurp(tmp + "/analysis.asc");
  ASSERT_GE(notebook.size(), 2u) << "the analysis wrote its head and a line per sweep";
  std::string expected = "Series_1_1\n";
  for (const std::string& l : notebook) expected += l + "\n";
  EXPECT_EQ(file, expected + "\n");
}

}  // namespace
