// The program started headless with `make run`'s configuration: the user
// records a series of two sweeps, opens the Parameters window from the
// menu, clears the flags and ticks the fields to list, moves the Replay
// selection up to the series and lists it with "Target to File". The file
// holds the listing this test makes from the stored data file, and the
// ticked flags are there again when the program starts the next time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfDialog.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "parameters/ShowPulsedBase.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

class ParametersProgramTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
    Assign_Strings(Settings_Setup.NameDescr, "Par");
    Settings_Setup.AutoName = true;
    Settings_Setup.CtrlShow = true;
    Settings_Setup.TreeWidth = 400;
    Settings_Setup.HighShow = 4;
    Settings_Setup.StoreOnExit = true;
    StoreConfiguration();
    listing = P("series.asc");
  }

  static DialogRecord& W() { return Dialog_ShowPulsed; }
  static void Click(int32_t item) {
    Then(Once([item] { ClickItem(W(), item); }));
    Then([] {
      AdvanceFakeClock(0.01);
      return true;
    });
  }

  // The first start: record, tick, list, quit.
  void ListingRun() {
    Then(NoDataFileAtStart);
    Then([this] {
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      dat = CurrTree_TreeTools.FilePath;
      Note("D " + dat);
      Stimulation* first = GetIndexedSequence_PgfDialog(1);
      if (first != nullptr) first->NumberSweeps = 2;
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
      return true;
    });
    Then(RecordingEnded);
    Then([] { return Choose(Bar_MainMenus.MainMenu, "Parameters"); });
    Then([] { return InFront(W()); });
    Click(20);  // "Clear all Flags"
    // Series pane: the section, its titles, header, label, number of sweeps.
    for (int32_t item : {939, 940, 142, 145, 154}) Click(item);
    Click(951);  // "Sweep Items": the section and the header
    for (int32_t item : {936, 253}) Click(item);
    Click(952);  // "Trace Items": the section, header and label
    for (int32_t item : {933, 394, 397}) Click(item);
    // The Replay window's selection up to the series.
    Then([] { return Choose(Bar_MainMenus.MainMenu, "Replay"); });
    Then([this] {
      if (CurrTree_TreeTools.Selection.Level > 2 && ++passes < 50) {
        ClickItem(Dialog_TreeDialog, ScrollLeft_TreeDefs);
        return false;
      }
      return true;
    });
    Then([] { return Choose(Bar_MainMenus.MainMenu, "Parameters"); });
    Then(Once([this] {
      Note("L " + std::to_string(CurrTree_TreeTools.Selection.Level));
      AnswerChooser(listing);
      ClickItem(W(), 17);  // "Target to File"
    }));
    Then([this] { return !temp_folder::Slurp(listing).empty() || ++passes > 20000; });
    Then(Once([] {
      for (const std::string& l : NotebookLines()) Note("N " + l);
      Quit();
    }));
  }

  std::string dat, listing;
  int32_t passes = 0;
};

std::string Padded(const std::string& text) { return std::string(text.size() < 16 ? 16 - text.size() : 0, ' ') + text; }
std::string Fixed(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

TEST_F(ParametersProgramTest, TargetToFileListsTheSeriesAndTheFlagsSurviveARestart) {
  std::string stored;
  std::vector<std::string> notebook;
  for (const std::string& line : RunInChild([this] {
         ListingRun();
         RunToQuit();
         ShutDown();
       })) {
    if (line.rfind("D ", 0) == 0) stored = line.substr(2);
    if (line.rfind("N ", 0) == 0) notebook.push_back(line.substr(2));
    if (line.rfind("L ", 0) == 0) { EXPECT_EQ(line, "L 2"); }
  }
  ASSERT_FALSE(stored.empty());
  for (const std::string& l : notebook) EXPECT_EQ(l.find("Problems"), std::string::npos) << l;

  // The listing as the stored data file gives it.
  StoredFile file = ReadBack(stored);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file.Groups(), 1);
  ASSERT_EQ(file.SeriesIn(1), 1);
  SeriesRecord* series = file.Series(1, 1);
  const std::string text = temp_folder::Slurp(listing);
  const std::string end = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string golden = Padded("\"Header\"") + ", " + Padded("\"Label\"") + ", " + Padded("\"Number Sweeps\"") + end;
  golden += Padded("SERIES_1_1") + ", " + Padded("\"" + Fixed(series->SeriesLabel, 32) + "\"") + ", " +
            Padded("    " + std::to_string(series->NumberSweeps)) + end;
  ASSERT_EQ(file.SweepsIn(1, 1), 2);
  for (int32_t w = 1; w <= 2; ++w) {
    golden += Padded("SWEEP_1_1_" + std::to_string(w)) + end;
    for (int32_t k = 1; k <= file.TracesIn(1, 1, w); ++k) {
      TraceRecord* t = file.Trace(1, 1, w, k);
      golden += Padded("TRACE_1_1_" + std::to_string(w) + "_" + std::to_string(t->TraceCount)) + ", " +
                Padded("\"" + Fixed(t->TraceLabel, 32) + "\"") + end;
    }
  }
  EXPECT_EQ(text, golden);

  // The second start finds the ticked flags in the settings file.
  const std::vector<std::string> flags = RunInChild([this] {
    Then(Once([] {
      const uint8_t* g = WriteFlags_ShowPulsedBase;
      for (int32_t item : {0, 141, 144, 153, 156, 252, 255, 393, 396, 414, 927, 939, 940})
        Note("F " + std::to_string(item) + "=" + std::to_string(g[item]));
      Quit();
    }));
    RunToQuit();
    ShutDown();
  });
  for (const char* want : {"F 0=1", "F 141=1", "F 144=1", "F 153=1", "F 156=0", "F 252=1", "F 255=0", "F 393=1",
                           "F 396=1", "F 414=0", "F 927=0", "F 939=1", "F 940=1"})
    EXPECT_NE(std::find(flags.begin(), flags.end(), want), flags.end()) << want;
}

}  // namespace
