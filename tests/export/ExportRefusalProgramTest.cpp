// The program started headless records one sweep; with the series
// selected the user exports it in ways that must be refused or must fail
// cleanly, and with an Oscilloscope page shorter than the sweep: the
// refusals' messages and no file, an existing file kept when the export
// may not replace it or the disk refuses to let it grow, the shown page
// only, and every sample exactly once with "Export Full Sweep".
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <cstring>

#include "export/Export.h"
#include "export/ExpBase.h"
#include "tests/export/ExportRunFixture.h"

namespace {

class ExportRefusalProgramTest : public ExportRunFixture {
 protected:
  std::string Path(const char* name) const { return tmp + "/" + name; }
  void Put(const std::string& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary).write(bytes.data(), long(bytes.size()));
  }
  // The sample times of an ASCII export's first trace column, its rows.
  static std::vector<double> Times(const std::string& text) {
    std::vector<double> t;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      int index = 0;
      double x = 0;
      if (line.size() > 7 && line[6] != ' ' && std::sscanf(line.c_str(), "%d, %lf", &index, &x) == 2)
        t.push_back(x);
    }
    return t;
  }
  std::string datAsc;
  double dx = 0, duration = 0;
  int32_t points = 0;
  size_t alerts = 0;
  int32_t stimCount = 0;
};

TEST_F(ExportRefusalProgramTest, RefusalsFailuresAndPagesEndWell) {
  Record(1);
  Select(2);
  Then(Once([this] {
    datAsc = dat.substr(0, dat.rfind('.')) + ".asc";
    TraceRecord* t = Trace(1, 1);
    dx = t->XInterval;
    points = t->DataPoints;
    duration = dx * points;
    // Neither traces nor analysis.
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Traces");
    EXPECT_FALSE(Settings_Setup.ExportSweep);
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "Neither Traces nor Analysis to export!");
    ChooseSub(Bar_MainMenus.ExpModeMenu, "Traces");
    // A sweep whose stimulation the file does not hold: no target, a
    // Notebook line and no alert.
    stimCount = Sweep(1)->StimCount;
    Sweep(1)->StimCount = 9999;
    alerts = AlertTexts().size();
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    Sweep(1)->StimCount = stimCount;
    EXPECT_STREQ(State_ExpBase.Error, " ## No valid Target selected for export ## ");
    EXPECT_EQ(AlertTexts().size(), alerts);
    EXPECT_TRUE(HasLine(NotebookLines(), " ## No valid Target selected for export ## ")) << Said();
    EXPECT_TRUE(HasLine(AlertTexts(), "Neither Traces nor Analysis to export!"));
    EXPECT_FALSE(Exists(datAsc));
    // Whole sweeps as pictures: refused before any setting changes.
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "PICT");
    Settings_Setup.StartTime = 0.1;
    Settings_Setup.EndTime = 0.6;
    State_StimBase.ExportFullSweep = true;
    DoExport_Export();
    State_StimBase.ExportFullSweep = false;
    EXPECT_STREQ(State_ExpBase.Error, "\"Export Full Sweeps\" not available for PICT !");
    EXPECT_EQ(Settings_Setup.StartTime, 0.1);
    EXPECT_EQ(Settings_Setup.EndTime, 0.6);
    Settings_Setup.StartTime = 0;
    Settings_Setup.EndTime = 1;
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "ASCII");
    // A second export while one runs.
    State_ExpBase.Exporting = true;
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "Cannot export while exporting... ");
    State_ExpBase.Exporting = false;
    // Not interactive (as for batch control), the file there, no
    // overwriting: nothing written, no alert.
    Put(datAsc, "old");
    State_StimBase.Interactive = false;
    alerts = AlertTexts().size();
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    State_StimBase.Interactive = true;
    EXPECT_EQ(std::string(State_ExpBase.Error), "Output file exists: " + datAsc);
    EXPECT_EQ(AlertTexts().size(), alerts);
    EXPECT_EQ(Slurp(datAsc), "old");
    // A file name under a plain file, prepared as a protocol's export
    // prepares it: the open is refused with the file system's reason.
    Put(Path("plain"), "x");
    Assign_Strings(State_ExpBase.FileName, StrIn::C((Path("plain") + "/inside.asc").c_str()));
    State_ExpBase.IsProtExport = true;
    State_StimBase.Interactive = false;
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    State_StimBase.Interactive = true;
    EXPECT_FALSE(State_ExpBase.IsProtExport);
    EXPECT_EQ(std::string(State_ExpBase.Error).rfind("Opening ASCII file: ", 0), 0u) << State_ExpBase.Error;
    EXPECT_FALSE(State_ExpBase.Exporting);
    // Printing leaves the format, the analysis and the traces settings.
    Settings_Setup.ExportOnline = 0;
    Settings_Setup.ExportSweep = true;
    Choose(Bar_MainMenus.ReplayMenu, "Print");
  }));
  Then(Once([] {
    EXPECT_EQ(Settings_Setup.ExportTarget, 0);
    EXPECT_EQ(Settings_Setup.ExportOnline, 0);
    EXPECT_TRUE(Settings_Setup.ExportSweep);
    // Whole sweeps of a series as Igor waves need the traces overlaid:
    // switched on for good, with a Notebook line.
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Igor Pro");
    Settings_Setup.OverlayTraces = false;
    Choose(Bar_MainMenus.ReplayMenu, "Export Full Sweep");
  }));
  Then(Once([] {
    EXPECT_TRUE(Settings_Setup.OverlayTraces);
    EXPECT_TRUE(HasLine(NotebookLines(), "\"Export Full Sweeps\" requires \"Overlay Traces\" on.")) << Said();
    EXPECT_FALSE(State_StimBase.ExportFullSweep);
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "ASCII");
  }));
  // The disk refuses to let the file grow past 20000 bytes: the old file
  // stays whole and no temporary is left.
  Then(Once([this] {
    Put(Path("big.asc"), "old contents");
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20000, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    AnswerChooser(Path("big.asc"));
    QueueButton_PModal("Replace");
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &unlimited);
    EXPECT_EQ(std::string(State_ExpBase.Error).rfind("Problems generating ASCII data.", 0), 0u) << State_ExpBase.Error;
    EXPECT_FALSE(State_ExpBase.Exporting);
    EXPECT_EQ(Slurp(Path("big.asc")), "old contents");
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "big.asc" || name.find("big") == std::string::npos) << name << " left behind";
    }
    // An Oscilloscope page of 0.3 of the sweep: the export writes the shown
    // page; "Export Full Sweep" every sample of the sweep once.
    Settings_Setup.FixedXWidth = true;
    Settings_Setup.FixedXmin = 0;
    Settings_Setup.FixedXmax = 0.3 * duration;
    AnswerChooser(Path("page.asc"));
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "");
    AnswerChooser(Path("full.asc"));
    Choose(Bar_MainMenus.ReplayMenu, "Export Full Sweep");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "");
    EXPECT_FALSE(State_StimBase.ExportFullSweep);
    EXPECT_EQ(Settings_Setup.StartTime, 0.0);
    EXPECT_EQ(Settings_Setup.EndTime, 1.0);
    Settings_Setup.FixedXWidth = false;
    Quit();
  }));
  RunToQuit();
  ShutDown();

  const std::vector<double> page = Times(Slurp(Path("page.asc")));
  EXPECT_NEAR(double(page.size()), 0.3 * points, 1.0);
  const std::vector<double> full = Times(Slurp(Path("full.asc")));
  ASSERT_EQ(int32_t(full.size()), points);
  for (size_t i = 1; i < full.size(); ++i) ASSERT_NEAR(full[i] - full[i - 1], dx, dx * 1e-6) << i;
}

}  // namespace
