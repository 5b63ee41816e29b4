// The program started headless with `make run`'s configuration: the user
// records two series of four sweeps, marks the group in the Replay window
// and chooses "  Average Series" from the Replay menu; then opens the
// Markers window from the Windows menu and adds a marker. After
// Quit the file opened again holds a third series whose traces are the
// mean of the two (numpy's, where python3 with numpy is at hand), the two
// sources with the samples they had, and the marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/MarkerProcs.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfDialog.h"
#include "replay/MarkerDialog.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

class OpsProgramTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
    Assign_Strings(Settings_Setup.NameDescr, "Ops");
    Settings_Setup.AutoName = true;
    Settings_Setup.CtrlShow = true;
    Settings_Setup.TreeWidth = 400;
    Settings_Setup.HighShow = 4;
    StoreConfiguration();
  }

  static DialogRecord& R() { return Dialog_TreeDialog; }
  static DialogRecord& M() { return Dialog_MarkerDialog; }
  static void* LastGroup() {
    RootRecord* root = CurrTree_TreeTools.PulsedRoot;
    return root && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  }

  void RecordSeries() {
    Then([] {
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
      return true;
    });
    Then(RecordingEnded);
  }

  void Script() {
    Then(NoDataFileAtStart);
    Then([this] {
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      EXPECT_TRUE(Storing_FileIO());
      dat = CurrTree_TreeTools.FilePath;
      Stimulation* first = GetIndexedSequence_PgfDialog(1);
      EXPECT_NE(first, nullptr);
      if (first != nullptr) first->NumberSweeps = 4;
      return true;
    });
    RecordSeries();
    RecordSeries();
    Then([] { return Choose(Bar_MainMenus.MainMenu, "Replay"); });
    // The selection moved left to the group, which is marked with its
    // children.
    Then([this] {
      if (CurrTree_TreeTools.Selection.Level > 1 && ++passes < 50) {
        ClickItem(R(), ScrollLeft_TreeDefs);
        return false;
      }
      EXPECT_EQ(CurrTree_TreeTools.Target, LastGroup());
      ClickItem(R(), MarkIt_TreeDefs);
      return true;
    });
    Then([] { return Choose(Bar_MainMenus.ReplayMenu, "  Average Series"); });
    // The average goes into a group of its own.
    Then([this] {
      if (Entries_Tree(CurrTree_TreeTools.PulsedRoot) < 2 && ++passes < 5000) return false;
      EXPECT_EQ(Entries_Tree(CurrTree_TreeTools.PulsedRoot), 2);
      EXPECT_EQ(Entries_Tree(LastGroup()), 1);
      return true;
    });
    // The Markers window from the Windows menu, "Add Marker" clicked.
    Then([] { return Choose(Bar_MainMenus.MainMenu, "Markers"); });
    // The marker's text typed into its field first.
    Then(Once([] {
      EXPECT_TRUE(InFront(M()));
      ClickItem(M(), NewText_MarkerDialog);
    }));
    Then(Once([] {
      for (char c : std::string("wash")) PostKey_PEvents(uint8_t(c));
      PostKey_PEvents(13);
    }));
    Then(Once([] { ClickItem(M(), NewMarker_MarkerDialog); }));
    Then([this] { return GetEntries_MarkerProcs() > 0 || ++passes > 20000; });
    Then(Once([] {
      EXPECT_EQ(GetEntries_MarkerProcs(), 1) << Said();
      EXPECT_EQ(OldMarkerIndex_5, 0);
      EXPECT_EQ(std::string(M().items[OldMarkerIndex_MarkerDialog]->text), "1 of 1");
      // The typed text is the marker's, and the edit field shows it.
      RealTimeSeconds time = 0;
      int32_t number = -1;
      uint8_t kind = 9;
      char text[256] = "";
      EXPECT_TRUE(GetMarkerInfo_MarkerProcs(0, time, number, kind, StrOut(text)));
      EXPECT_STREQ(text, "wash");
      EXPECT_STREQ(OldMarkerText_4, "wash");
      Quit();
    }));
  }

  // numpy's mean of the sources' values (rows: sources), or empty.
  std::vector<double> NumpyMean(const std::vector<std::vector<double>>& rows) {
    if (std::system(GALVORA_PYTHON " -c 'import numpy' >/dev/null 2>&1") != 0) return {};
    const std::string in = P("rows.f8"), out = P("mean.f8"), py = P("mean.py");
    std::ofstream f(in, std::ios::binary);
    for (const auto& r : rows) f.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size() * 8));
    f.close();
    std::ofstream(py) << "import numpy as np\n"
                      << "v = np.fromfile('" << in << "', dtype=np.float64).reshape(" << rows.size() << ", -1)\n"
                      << "v.mean(axis=0).astype(np.float64).tofile('" << out << "')\n";
    if (std::system((std::string(GALVORA_PYTHON) + " " + py).c_str()) != 0) return {};
    std::ifstream r(out, std::ios::binary);
    std::vector<double> mean(rows.empty() ? 0 : rows[0].size());
    r.read(reinterpret_cast<char*>(mean.data()), std::streamsize(mean.size() * 8));
    return mean;
  }

  std::string dat;
  int32_t passes = 0;
};

TEST_F(OpsProgramTest, AverageSeriesAndAMarkerAreInTheFileAfterQuit) {
  Script();
  RunToQuit();
  ShutDown();
  ASSERT_FALSE(dat.empty());
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  const int32_t g = 1;
  ASSERT_EQ(file.Groups(), 2);
  ASSERT_EQ(file.SeriesIn(g), 2);
  ASSERT_EQ(file.SeriesIn(2), 1);
  EXPECT_EQ(GetEntries_MarkerProcs(), 1);
  ASSERT_EQ(file.SweepsIn(2, 1), 4);
  EXPECT_EQ(file.Series(2, 1)->SeriesLabel[0], '*');
  for (int32_t w = 1; w <= 4; ++w) {
    ASSERT_EQ(file.TracesIn(2, 1, w), file.TracesIn(g, 1, w));
    for (int32_t k = 1; k <= file.TracesIn(2, 1, w); ++k) {
      SCOPED_TRACE("sweep " + std::to_string(w) + " trace " + std::to_string(k));
      const std::vector<double> a = file.Values(file.Trace(g, 1, w, k));
      const std::vector<double> b = file.Values(file.Trace(g, 2, w, k));
      ASSERT_FALSE(a.empty());
      ASSERT_EQ(a.size(), b.size());
      TraceRecord* avg = file.Trace(2, 1, w, k);
      EXPECT_EQ(avg->AverageCount, 2);
      ASSERT_EQ(avg->DataFormat, Real32Format_DataFile);
      ASSERT_EQ(size_t(avg->DataPoints), a.size());
      std::vector<float> got(a.size());
      ASSERT_TRUE(ReadTraceData_DataFile(avg, file.trees().DataFile, avg->DataOffset, avg->DataPoints, 4, got.data(),
                                         SwapTrace_DataFile(avg), false));
      std::vector<double> mean = NumpyMean({a, b});
      if (mean.empty())
        for (size_t i = 0; i < a.size(); ++i) mean.push_back((a[i] + b[i]) / 2);
      double scale = 0;
      for (double v : mean) scale = std::max(scale, std::abs(v));
      for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], mean[i], 1e-6 * scale + 1e-30) << i;
    }
  }
}

}  // namespace
