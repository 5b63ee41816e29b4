// The program started headless with an analysis method of two summary
// graphs in window 1 records a series of three sweeps; the user chooses
// "Analysis - Graphs" and exports the series as ASCII, Igor and MATLAB.
// Graph 1 (entries 1 and 3, the maxima of both traces against the sweep
// count) is written after the series, graph 2 (overlaid across series)
// once after the whole target; each file holds the points the graphs hold.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <map>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "control/WindowSwitch.h"
#include "export/ExpBase.h"
#include "export/OnlineExport.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "tests/export/AnalysisMethod.h"
#include "tests/export/ExportRunFixture.h"

namespace {

// A quoted text right-justified in 16 characters.
std::string Q16(const std::string& text) {
  const std::string q = "\"" + text + "\"";
  return q.size() < 16 ? std::string(16 - q.size(), ' ') + q : q;
}

std::string Cell(double v) {
  char t[64];
  std::snprintf(t, sizeof t, "%16.9E", v);
  return t;
}

// The points a graph holds, oldest first: X and Y of each entry.
struct Points {
  std::vector<std::array<double, 8>> rows;
};
Points Held(int32_t graph) {
  Points p;
  int32_t point = 0, state = 0;
  while (ForEachDo_OnlineRun(graph, true, point, state)) {
    std::array<double, 8> r{};
    for (int32_t e = 0; e < 4; ++e) {
      r[size_t(2 * e)] = GetResult_X_OnlineRun(point, graph, e);
      r[size_t(2 * e + 1)] = GetResult_Y_OnlineRun(point, graph, e);
    }
    p.rows.push_back(r);
  }
  return p;
}

class AnalysisGraphsProgramTest : public ExportRunFixture {
 protected:
  void Export(const std::string& target, const std::string& name) {
    Then(Once([this, target, name] {
      ChooseSub(Bar_MainMenus.ExpTargetMenu, target);
      AnswerChooser(tmp + "/" + name);
      Choose(Bar_MainMenus.ReplayMenu, "Export");
    }));
    Then(Once([this, name] {
      EXPECT_STREQ(State_ExpBase.Error, "") << Said();
      held[name] = {Held(0), Held(1)};
    }));
  }
  std::map<std::string, std::array<Points, 2>> held;
};

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n = 0;
  while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  if (p) pclose(p);
  return out;
}

TEST_F(AnalysisGraphsProgramTest, SummaryGraphsGoIntoEachFormat) {
  AnalysisMethod m;
  Then(NoDataFileAtStart);
  Then(Once([&] {
    m.Build();
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
  }));
  Record(3);
  Select(2);
  Then(Once([] {
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Traces");
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Analysis - Graphs");
    EXPECT_FALSE(Settings_Setup.ExportSweep);
    EXPECT_EQ(Settings_Setup.ExportOnline, 1);
    Settings_Setup.ASCIISeparator[0] = ',', Settings_Setup.ASCIISeparator[1] = ' ';
    Settings_Setup.ASCIISeparator[2] = '\0';
  }));
  Export("ASCII", "Graphs.asc");
  Export("Igor Pro", "Graphs.itx");
  Export("MatLab", "Graphs.mat");
  // Without an overlaid graph the export across series finds nothing; the
  // series' graphs were found, so the Notebook gets no "nothing" line, and
  // the file holds the series' graphs only.
  size_t before = 0;
  Then(Once([&] {
    m.method->Graphs[1].Overlay = false;
    before = NotebookLines().size();
  }));
  Export("ASCII", "Plain.asc");
  Then(Once([&] {
    const std::vector<std::string> all = NotebookLines();
    EXPECT_EQ(std::count(all.begin() + long(std::min(before, all.size())), all.end(),
                         " ## No analysis data to export ## "),
              0)
        << Said();
    // Asked across series at the start of an export, with functions but no
    // overlaid graph: the line once, however often it is asked.
    ResetSomethingToExport_OnlineExport();
    const size_t first = NotebookLines().size();
    EXPECT_FALSE(SomethingToExport_OnlineExport(2));
    EXPECT_FALSE(SomethingToExport_OnlineExport(2));
    EXPECT_TRUE(SomethingToExport_OnlineExport(1));
    const std::vector<std::string> after = NotebookLines();
    EXPECT_EQ(std::count(after.begin() + long(std::min(first, after.size())), after.end(),
                         " ## No analysis data to export ## "),
              1);
    Quit();
  }));
  RunToQuit();
  ShutDown();

  // ASCII: the series' columns, then the overlaid graph once.
  {
    const Points& g0 = held["Graphs.asc"][0];
    const Points& g1 = held["Graphs.asc"][1];
    ASSERT_EQ(g0.rows.size(), 3u);
    ASSERT_GE(g1.rows.size(), 3u);
    std::string expected = "Series_1_1\nOnlineAnalysis: Run_1_1\n";
    expected += "Summary, " + Q16("Maxima") + ", " + Q16("Maxima") + ", " + Q16("Maxima") + ", " + Q16("Maxima") + "\n";
    expected += "\"Index\", " + Q16("Time") + ", " + Q16("MaxI[A]") + ", " + Q16("Time") + ", " + Q16("MaxV[V]") + "\n";
    for (size_t r = 0; r < g0.rows.size(); ++r) {
      char index[24];
      std::snprintf(index, sizeof index, "%7zu", r);
      expected += index;
      for (int32_t c : {0, 1, 4, 5}) expected += ", " + Cell(g0.rows[r][size_t(c)]);
      expected += "\n";
    }
    expected += "\nOnlineAnalysis: Run - overlayed graph(s)\nSummary, " + Q16("Across") + ", " + Q16("Across") + "\n";
    expected += "\"Index\", " + Q16("Time") + ", " + Q16("MaxI[A]") + "\n";
    for (size_t r = 0; r < g1.rows.size(); ++r) {
      char index[24];
      std::snprintf(index, sizeof index, "%7zu", r);
      expected += index + (", " + Cell(g1.rows[r][0])) + ", " + Cell(g1.rows[r][1]) + "\n";
    }
    EXPECT_EQ(Slurp(tmp + "/Graphs.asc"), expected);
    EXPECT_EQ(g0.rows[0][0], 1.0);
    EXPECT_EQ(g0.rows[2][0], 3.0);
  }
  const std::string plain = Slurp(tmp + "/Plain.asc");
  EXPECT_EQ(plain.find("overlayed"), std::string::npos);
  EXPECT_NE(plain.find("Summary, " + Q16("Maxima") + ", " + Q16("Maxima") + ", " + Q16("Maxima") + ", " +
                       Q16("Maxima") + ", " + Q16("Across") + ", " + Q16("Across") + "\n"),
            std::string::npos)
      << plain;
  if (std::system(GALVORA_PYTHON " -c 'import scipy.io' 2>/dev/null") != 0) GTEST_SKIP() << "no scipy";

  // Igor: a pair of summary waves per entry, one graph per analysis graph.
  {
    const std::string out =
        Shell(GALVORA_PYTHON " " GALVORA_FIXTURES "/../export/igor_text_reader.py '" + tmp + "/Graphs.itx' 2>&1");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    const Points& g0 = held["Graphs.itx"][0];
    ASSERT_EQ(g0.rows.size(), 3u);
    EXPECT_NE(out.find("graph|Graphs_1_1_Online1|Graphs_1_1_1_1_MaxI_Y,Graphs_1_1_1_1_Time_X,"
                       "Graphs_1_1_1_3_MaxV_Y,Graphs_1_1_1_3_Time_X\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("graph|Graphs_Online2|Graphs_2_1_MaxI_Y,Graphs_2_1_Time_X\n"), std::string::npos) << out;
    EXPECT_NE(out.find("wave|Graphs_1_1_1_1_Time_X|0.0|1.0|||1.0,2.0,3.0\n"), std::string::npos) << out;
    const std::string itx = Slurp(tmp + "/Graphs.itx");
    EXPECT_NE(itx.find("X SetAxis bottom  0.000000000E+00, 4.000000000E+00\nX ModifyGraph grid(bottom)=2\n\n"),
              std::string::npos)
        << itx;
  }

  // MATLAB: one matrix per graph, two columns per entry.
  {
    const Points& g0 = held["Graphs.mat"][0];
    char want[200];
    std::snprintf(want, sizeof want, "(3, 4) %.9g %.9g\n", g0.rows[2][0], g0.rows[1][5]);
    EXPECT_EQ(Shell(GALVORA_PYTHON " -c \"import scipy.io as s; m = s.loadmat('" + tmp +
                  "/Graphs.mat'); a = m['Graphs_1_1_Online1']; print(a.shape, '%.9g %.9g' % (a[2, 0], a[1, 3]))\""),
              want);
  }
}

}  // namespace
