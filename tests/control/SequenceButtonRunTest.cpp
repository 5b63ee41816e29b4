// The program started headless on the simulated interface with a Stato P1:
// the user switches Store on (a new data file under an automatic name) and
// clicks the Control window's first sequence button; the series runs pass by
// pass from the main event filter while the status line says "acquiring";
// after quitting, the file opened read only holds the group, the series and
// its sweeps.
#include <gtest/gtest.h>

#include <string>

#include "config/SetupStore.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

class SequenceButtonRunTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteStatoPConfiguration();
  }
  // A Stato P1 on the Tanq-B; data files under automatic names in the
  // temporary folder.
  void WriteStatoPConfiguration() {
    InitModule_SetupStore();
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.AmplVersion = 'A';
    Settings_Setup.ADBoard = 1;
    Settings_Setup.ADBoardNo = 0;
    Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "Earlier.dat").c_str()));
    Assign_Strings(Settings_Setup.NameDescr, "Run");
    Settings_Setup.PgfFile[0] = 0;
    Settings_Setup.AutoName = true;
    Settings_Setup.UseBundle = true;
    Settings_Setup.FileFlush = 2;
    Settings_Setup.NotebookAutoStore = false;
    Settings_Setup.CtrlShow = true;
    StoreConfiguration();
  }

  static void Click(int32_t i) { Toggle(Dialog_ControlDialog, i); }
  // The script: on without a data file, Store on, the first sequence
  // button, the series' passes, Quit.
  void Script() {
    Then(NoDataFileAtStart);
    Then([this] {
      EXPECT_TRUE(Dialog_ControlDialog.open);
      Click(Store_ControlDialog);
      EXPECT_TRUE(Storing_FileIO());
      dat = CurrTree_TreeTools.FilePath;
      Stimulation* first = GetIndexedSequence_PgfDialog(1);
      EXPECT_NE(first, nullptr);
      // The user gives the sequence three sweeps and its stimulus the
      // first DA channel in the editor.
      if (first != nullptr) {
        first->NumberSweeps = 3;
        sweeps = first->NumberSweeps;
        for (int32_t k = 1; k <= Entries_Tree(first); ++k) static_cast<StimChannel*>(Get_Tree(first, k))->DacChannel = 0;
      }
      Click(FirstSeqButton_ControlPool);
      EXPECT_TRUE(State_StimBase.Acquiring);
      return true;
    });
    Then([this] {
      AdvanceFakeClock(0.005);
      if (State_StimBase.Acquiring) {
        DoUpdateStatus_ControlDialog(false);
        shownAcquiring |= std::string(StatusLine_ControlDialog).find("acquiring") != std::string::npos;
        return idleCalls > 200000;
      }
      Quit();
      return true;
    });
  }

  // The sweep records of the running data file's last series (0 while it
  // has none); the sweep being recorded has its record already.
  static int32_t SweepsSoFar() {
    auto* root = CurrTree_TreeTools.PulsedRoot;
    if (root == nullptr || Entries_Tree(root) == 0) return 0;
    void* group = Get_Tree(root, Entries_Tree(root));
    if (Entries_Tree(group) == 0) return 0;
    return Entries_Tree(Get_Tree(group, Entries_Tree(group)));
  }
  // The script's last steps for a run broken off: Break once the first
  // sweep is complete (the second one has begun), then the series' end and
  // Quit. A Break while the first sweep still runs drops that sweep, and
  // the file, left without a stored series, is removed at closing.
  void BreakAfterFirstSweep() {
    script.pop_back();
    Then([this] {
      AdvanceFakeClock(0.005);
      if (State_StimBase.Acquiring && SweepsSoFar() < 2) return idleCalls > 200000;
      EXPECT_TRUE(State_StimBase.Acquiring) << "the series ended before Break";
      Click(Break_ControlDialog);
      sweepsAtBreak = SweepsSoFar();
      return true;
    });
    Then([] {
      AdvanceFakeClock(0.005);
      if (State_StimBase.Acquiring) return idleCalls > 400000;
      Quit();
      return true;
    });
  }

  // The file opened again read only: the sweeps of its one series, each
  // with its samples.
  int32_t StoredSweeps() {
    StoredFile file = ReadBack(dat);
    EXPECT_TRUE(file.opened());
    EXPECT_FALSE(file.trees().Writable);
    if (file.Groups() != 1) return -1;
    if (file.SeriesIn(1) != 1) return -2;
    for (int32_t w = 1; w <= file.SweepsIn(1, 1); ++w) {
      const TraceRecord* trace = file.Trace(1, 1, w, 1);
      EXPECT_TRUE(trace != nullptr && trace->DataPoints > 0) << "sweep " << w;
    }
    return file.SweepsIn(1, 1);
  }

  std::string dat;
  int32_t sweeps = 0;
  int32_t sweepsAtBreak = 0;
  bool shownAcquiring = false;
};

TEST_F(SequenceButtonRunTest, TheFirstSequenceButtonRecordsASeriesIntoTheDataFile) {
  Script();
  Run();
  EXPECT_TRUE(shownAcquiring);
  ASSERT_FALSE(dat.empty());
  ASSERT_GE(sweeps, 2);
  EXPECT_EQ(StoredSweeps(), sweeps);
}

// Break after the first sweep: the sweep running then has not all its
// samples and is dropped (Break keeps no partial sweep unless the settings
// say so); the series ends with the sweeps stored before, in a file that
// opens again.
TEST_F(SequenceButtonRunTest, BreakAfterTheFirstSweepKeepsTheSweepsStoredBefore) {
  Script();
  BreakAfterFirstSweep();
  Run();
  ASSERT_FALSE(dat.empty());
  ASSERT_GE(sweeps, 3);
  EXPECT_EQ(sweepsAtBreak, 2);
  EXPECT_EQ(StoredSweeps(), 1);
}

}  // namespace
