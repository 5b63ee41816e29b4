// The program started headless records a series of two sweeps; the user
// chooses "Igor Pro" as export target and exports the series once by each
// sample route (raw data access, binary waves, text waves) from the Replay
// menu, answering the file chooser. A small reader runs every file as Igor
// would and fails on a command naming a wave or graph not made before; the
// waves it makes must hold what the Oscilloscope showed of every trace,
// with its x start, step and units.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "export/ExpBase.h"
#include "platform/PModal.h"
#include "tests/export/ExportRunFixture.h"

namespace {

struct Shown {
  double x0 = 0, dx = 0;
  std::string xUnit, yUnit;
  std::vector<float> values;
};

struct Made {
  double x0 = 0, dx = 0;
  std::string xUnit, yUnit;
  std::vector<double> values;
};

struct Reading {
  std::string error;
  std::map<std::string, Made> waves;
  std::map<std::string, std::vector<std::string>> graphs;
};

std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, c)) out.push_back(part);
  if (!s.empty() && s.back() == c) out.push_back("");
  return out;
}

Reading Read(const std::string& file) {
  Reading r;
  const std::string command =
      std::string(GALVORA_PYTHON " " GALVORA_FIXTURES "/../export/igor_text_reader.py '") + file + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r.error = "no reader", r;
  std::string out;
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  for (const std::string& line : Split(out, '\n')) {
    const std::vector<std::string> f = Split(line, '|');
    if (f.empty()) continue;
    if (f[0] == "error" || f.size() < 3) {
      if (!line.empty()) r.error += line + "\n";
    } else if (f[0] == "wave" && f.size() == 7) {
      Made m{std::atof(f[2].c_str()), std::atof(f[3].c_str()), f[4], f[5], {}};
      for (const std::string& v : Split(f[6], ',')) if (!v.empty()) m.values.push_back(std::atof(v.c_str()));
      r.waves[f[1]] = m;
    } else if (f[0] == "graph") {
      r.graphs[f[1]] = Split(f[2], ',');
    }
  }
  return r;
}

class IgorProgramTest : public ExportRunFixture {
 protected:
  // What the Oscilloscope shows of every trace of sweep w, by wave name.
  void Capture(const std::string& body) {
    for (int32_t w = 1; w <= Entries_Tree(Series()); ++w)
      for (int32_t k = 1; k <= Entries_Tree(Sweep(w)); ++k) {
        TraceRecord* t = Trace(w, k);
        if (!IsVisible_Display(t)) continue;
        const float* data = GetTraceData_Display(Series(), Sweep(w), t, true);
        ASSERT_NE(data, nullptr);
        Shown s;
        s.x0 = TraceTime_ExpBase(Series(), Sweep(w), t) + t->TimeOffset + t->XInterval * t->LoaderInt1;
        s.dx = t->XInterval;
        s.xUnit = std::string(t->XUnit, strnlen(t->XUnit, 8));
        s.yUnit = std::string(t->YUnit, strnlen(t->YUnit, 8));
        s.values.assign(data, data + t->LoadedPoints);
        shown[body + "_1_1_" + std::to_string(w) + "_" + std::to_string(t->TraceCount)] = s;
      }
  }
  // Chooses the route and exports the series into name.
  void Export(const std::string& route, const std::string& name) {
    Then(Once([this, route, name] {
      ChooseSub(Bar_MainMenus.ExpTargetMenu, route);
      AnswerChooser(tmp + "/" + name);
      Choose(Bar_MainMenus.ReplayMenu, "Export");
    }));
    Then(Once([] { EXPECT_STREQ(State_ExpBase.Error, "") << Said(); }));
  }
  void Check(const std::string& file, const std::string& body, double tolerance) {
    SCOPED_TRACE(file);
    const Reading r = Read(tmp + "/" + file);
    ASSERT_EQ(r.error, "");
    std::map<std::string, Shown> mine;
    for (const auto& [name, s] : shown) mine[body + name.substr(name.find('_'))] = s;
    ASSERT_FALSE(mine.empty());
    for (const auto& [name, s] : mine) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(r.waves.count(name));
      const Made& m = r.waves.at(name);
      EXPECT_NEAR(m.x0, s.x0, 1e-9 + std::fabs(s.x0) * 1e-8);
      EXPECT_NEAR(m.dx, s.dx, s.dx * 1e-8);
      EXPECT_EQ(m.xUnit, s.xUnit);
      EXPECT_EQ(m.yUnit, s.yUnit);
      ASSERT_EQ(m.values.size(), s.values.size());
      for (size_t j = 0; j < s.values.size(); ++j)
        ASSERT_NEAR(m.values[j], s.values[j], std::fabs(s.values[j]) * tolerance + 1e-30) << j;
      bool drawn = false;
      for (const auto& [graph, content] : r.graphs)
        for (const std::string& w : content) drawn = drawn || w == name;
      EXPECT_TRUE(drawn);
    }
  }

  std::map<std::string, Shown> shown;
};

TEST_F(IgorProgramTest, EachRouteGivesTheShownSamplesOfTheSeries) {
  Record(2);
  Select(2);
  Then(Once([this] {
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor Pro");
    EXPECT_EQ(Settings_Setup.ExportTarget, 1);
    if (!Settings_Setup.IgorGraph) ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Make Graphs");
    EXPECT_TRUE(Settings_Setup.IgorGraph);
  }));
  Export("Igor - Allow Raw Data Access", "RawData1.itx");
  Export("Igor - Create Binary Wave", "Binary12.itx");
  Export("Igor - Create Text Wave", "TextWave.itx");
  // Raw data access asked for while a display slot filters digitally: the
  // samples go as binary waves; a long file body is cut after legalising;
  // the folder command in slash form.
  Then(Once([] {
    Settings_Setup.DigBandwidth[1] = 1000;
    Settings_Setup.IgorOS = 2;
  }));
  Export("Igor - Allow Raw Data Access", "Cell12-long experiment name.itx");
  Then(Once([this] {
    Settings_Setup.DigBandwidth[1] = 0;
    Settings_Setup.IgorOS = 0;
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 2);
    Capture("S");
    Quit();
  }));
  RunToQuit();
  ShutDown();
  if (std::system(GALVORA_PYTHON " -c 1 2>/dev/null") != 0) GTEST_SKIP() << "no python3";

  const std::string raw = Slurp(tmp + "/RawData1.itx");
  EXPECT_NE(raw.find("X GBLoadWave "), std::string::npos);
  EXPECT_NE(raw.find("X Rename Velnorwave0, RawData1_1_1_1_1\n"), std::string::npos);
  Check("RawData1.itx", "RawData1", 2e-6);

  const std::string binary = Slurp(tmp + "/Binary12.itx");
  EXPECT_NE(binary.find("X LoadWave/O/H/P=Binary12_Path \"Binary12_1_1_1_1.ibw\"\nX Rename Bina_1_1_1_1, "
                        "Binary12_1_1_1_1\n"),
            std::string::npos);
  EXPECT_TRUE(Exists(tmp + "/Binary12_Waves/Binary12_1_1_2_1.ibw"));
  Check("Binary12.itx", "Binary12", 0);

  const std::string text = Slurp(tmp + "/TextWave.itx");
  EXPECT_EQ(text.rfind("IGOR\n\nWAVES TextWave_1_1_1_1\nBEGIN\n", 0), 0u) << text.substr(0, 200);
  EXPECT_FALSE(Exists(tmp + "/TextWave_Waves"));
  Check("TextWave.itx", "TextWave", 1e-8);

  const std::string filtered = Slurp(tmp + "/Cell12-long experiment name.itx");
  EXPECT_EQ(filtered.find("GBLoadWave"), std::string::npos);
  const std::string folder = tmp.back() == '/' ? tmp.substr(0, tmp.size() - 1) : tmp;
  EXPECT_NE(filtered.find("X NewPath /O/M=\"Select Data File Folder:\" Cell12_long_expe_Path \"" + folder +
                          "/Cell12-long experiment name_Waves\"\n"),
            std::string::npos)
      << filtered.substr(0, 300);
  EXPECT_NE(filtered.find("X LoadWave/O/H/P=Cell12_long_expe_Path \"Cell12_long_expe_1_1_1_1.ibw\"\n"
                          "X Rename Cell_1_1_1_1, Cell12_long_expe_1_1_1_1\n"),
            std::string::npos);
  const Reading r = Read(tmp + "/Cell12-long experiment name.itx");
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.waves.count("Cell12_long_expe_1_1_2_1"));
}

// Whole sweeps page by page ("Export Full Sweep") with an Oscilloscope page
// of 0.3 of the sweep: a wave per trace and page, or with "One Graph per
// Full Sweep" one wave per trace over all pages, by binary and text waves;
// with "Overlay Pages" the later pages still open their own graphs. The
// first export places the graphs on layout pages and asks for the graphs
// per page, refusing 40 and taking 3.
TEST_F(IgorProgramTest, FullSweepsPageByPage) {
  Record(1);
  Select(3, 1);
  double duration = 0;
  Then(Once([&] {
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor Pro");
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Create Binary Wave");
    if (!Settings_Setup.IgorLayout) ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Make Layouts");
    if (Settings_Setup.IgorOneGraph) ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - One Graph per Full Sweep");
    EXPECT_TRUE(Settings_Setup.IgorGraph);
    Settings_Setup.GraphsPerPage = 0;
    Settings_Setup.OverlayPages = false;
    TraceRecord* t = Trace(1, 1);
    duration = t->XInterval * t->DataPoints;
    Settings_Setup.FixedXWidth = true;
    Settings_Setup.FixedXmin = 0;
    Settings_Setup.FixedXmax = 0.3 * duration;
    AnswerChooser(tmp + "/Pages.itx");
    QueueAnswer_PModal(PScriptedAnswer{1, "", {{6, "40"}}});
    QueueAnswer_PModal(PScriptedAnswer{1, "", {}});
    QueueAnswer_PModal(PScriptedAnswer{1, "", {{6, "3"}}});
    Choose(Bar_MainMenus.ReplayMenu, "Export Full Sweep");
  }));
  Then(Once([&] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_EQ(Settings_Setup.GraphsPerPage, 3);
    bool asked = false;
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.fields.empty() && r.fields[0] == "10") asked = true;
    EXPECT_TRUE(asked) << "the dialog proposes 10";
    EXPECT_TRUE(HasLine(AlertTexts(), "Graphs per page must be >= 1 and <= 32 !"));
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Make Layouts");
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - One Graph per Full Sweep");
    EXPECT_TRUE(Settings_Setup.IgorOneGraph);
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Create Text Wave");
    AnswerChooser(tmp + "/OneText.itx");
    Choose(Bar_MainMenus.ReplayMenu, "Export Full Sweep");
  }));
  Then(Once([&] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - Create Binary Wave");
    AnswerChooser(tmp + "/OneBin.itx");
    Choose(Bar_MainMenus.ReplayMenu, "Export Full Sweep");
  }));
  Then(Once([&] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor - One Graph per Full Sweep");
    EXPECT_FALSE(Settings_Setup.IgorOneGraph);
    Settings_Setup.OverlayPages = true;
    AnswerChooser(tmp + "/Overlay.itx");
    Choose(Bar_MainMenus.ReplayMenu, "Export Full Sweep");
  }));
  Then(Once([&] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    Settings_Setup.OverlayPages = false;
    Settings_Setup.FixedXWidth = false;
    Capture("S");
    Quit();
  }));
  RunToQuit();
  ShutDown();
  if (std::system(GALVORA_PYTHON " -c 1 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  ASSERT_FALSE(shown.empty());

  for (const char* body : {"Pages", "Overlay"}) {
    SCOPED_TRACE(body);
    const Reading r = Read(tmp + "/" + body + ".itx");
    ASSERT_EQ(r.error, "");
    for (const auto& [id, s] : shown) {
      if (id.find("_1_1_1_") == std::string::npos) continue;
      const std::string name = body + id.substr(1);
      std::vector<double> joined;
      int32_t pages = 0;
      for (int32_t p = 1; r.waves.count(name + "p" + std::to_string(p)); ++p) {
        const Made& m = r.waves.at(name + "p" + std::to_string(p));
        EXPECT_NEAR(m.x0, s.x0 + s.dx * double(joined.size()), 1e-9) << p;
        joined.insert(joined.end(), m.values.begin(), m.values.end());
        pages = p;
      }
      EXPECT_EQ(pages, 4) << name;
      ASSERT_EQ(joined.size(), s.values.size()) << name;
      // A page is loaded on its own: its samples may differ from those of
      // the whole trace in the last place of a 4-byte real.
      for (size_t j = 0; j < joined.size(); ++j)
        ASSERT_NEAR(joined[j], s.values[j], std::fabs(s.values[j]) * 1e-6 + 1e-30) << name << " " << j;
    }
  }
  const std::string pages = Slurp(tmp + "/Pages.itx");
  EXPECT_NE(pages.find("X NewLayout as \"Page2: "), std::string::npos);
  EXPECT_NE(pages.find("height(Pages_1_1_1p1g)=222"), std::string::npos);
  for (const char* body : {"OneText", "OneBin"}) {
    SCOPED_TRACE(body);
    const Reading r = Read(tmp + "/" + body + ".itx");
    ASSERT_EQ(r.error, "");
    for (const auto& [id, s] : shown) {
      if (id.find("_1_1_1_") == std::string::npos) continue;
      const std::string name = body + id.substr(1);
      ASSERT_TRUE(r.waves.count(name)) << name;
      const Made& m = r.waves.at(name);
      EXPECT_NEAR(m.x0, s.x0, 1e-9);
      ASSERT_EQ(m.values.size(), s.values.size()) << name;
      for (size_t j = 0; j < s.values.size(); ++j)
        ASSERT_NEAR(m.values[j], s.values[j], std::fabs(s.values[j]) * 1e-6 + 1e-30) << name << " " << j;
    }
  }
}

}  // namespace
