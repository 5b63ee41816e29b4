// A sequence made in the "PGF-Editor" window records a series: the window
// open headless beside the simulated Tanq-A interface, a new sequence named
// from the script, a segment's voltage and duration and an AD input set in
// its items, the pool saved to a new ".pgf", "Execute" pressed; the data
// file then holds the series and the edited stimulus, and the pool loads
// again from the saved file at the next start.
//
// The Control window, which starts a pool entry for "Execute", is not part
// of the program yet: the test puts the sweep runner in its place, driving
// the series as the Control window will (set-up, start, polls, end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataDialogsForTest.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "tests/acquisition/SweepRunFixture.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"

namespace {

class PgfRecordTest : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    EnterTemp();
    InitModule_DataFile();
    InitModule_FileIO();
    scratch.assign(1 << 20, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    State_StimBase.MaxStimPoints = 100000;
    State_StimBase.MaxSamplePoints = 100000;
    State_StimBase.Interactive = true;
    State_StimBase.ShowingReplaySeq = false;
    CurrTree_TreeTools.DataFile.isOpen = false;
    Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "Earlier.dat").c_str()));
    Assign_Strings(Settings_Setup.NameDescr, "Run");
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C((tmp + "Start.pgf").c_str()));
    Settings_Setup.AutoName = true;
    Settings_Setup.UseBundle = true;
    Settings_Setup.FileFlush = 2;
    Settings_Setup.NotebookAutoStore = false;
    Settings_Setup.SolBaseOn = false;
    Settings_Setup.PgfViewKind = 0;
    // The default channel records the current input and stimulates the
    // holding output of the amplifier: inputs and outputs of the board.
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.HoldOut = 0;
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    InitModules_PgfDialog();
    InitModule_PgfPool();
    ResetDefaults_PgfHooks();
    dialogs.Install(false);
    fixture = this;
  }
  void TearDown() override {
    dialogs.Remove();
    Shutdown_PgfDialog();
    Shutdown_PgfPool();
    ResetDefaults_PgfHooks();
    SetFakeClockAutoAdvance(true);
    if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(false);
    Shutdown_DataFile();
    SweepRunFixture::TearDown();
    fixture = nullptr;
  }

  // The editor as the program opens it at start-up: the configured pool
  // (or the default one), the window built and in front.
  static void StartEditor() {
    // The editor as a fresh program shows it: no list scrolled by an
    // earlier test.
    SeqScrollOffset_PgfBase = ChnScrollOffset_PgfBase = SegScrollOffset_PgfBase = 0;
    ASSERT_TRUE(LoadDefPool_PgfPool(false));
    ASSERT_TRUE(Initialize_PgfDialog());
    Show_ModDialog(&Dialog_PgfDialog);
    Dialog_PgfDialog.active = true;
  }
  static void Play(int32_t item, const MacroItem& value) {
    DialogRecord& d = Dialog_PgfDialog;
    MacroItem r = value;
    r.item = int16_t(item);
    if (!d.helpProc(item)) {
      LastSelectedItem_ModDialog = item;
      StoreItemValue_ModDialog(&d, item, d.lastValue, false);
      PlaybackItem_ModDialog(&d, r, true);
    }
    uint8_t kind = Mouse_KeyKind, character = 0, modifiers = 0;
    d.keyAfterProc(kind, character, modifiers);
  }
  static void Press(int32_t item) {
    MacroItem r{};
    r.value.boolean = true;
    Play(item, r);
  }
  static void Set(int32_t item, double x) {
    MacroItem r{};
    r.value.longReal = x;
    Play(item, r);
  }
  static void Choose(int32_t item, int16_t entry) {
    MacroItem r{};
    r.value.words[0] = int16_t(entry - 1);
    Play(item, r);
  }

  // The Control window's start of pool entry n, in its least form.
  static void RunPoolEntry(int32_t n) {
    Stimulation* s = GetIndexedSequence_PgfDialog(n);
    fixture->executed = s && fixture->RunSeries(s, false, 0.01);
  }

  static inline PgfRecordTest* fixture = nullptr;
  std::vector<uint8_t> scratch;
  bool executed = false;
  DataDialogsForTest dialogs;
};

TEST_F(PgfRecordTest, ASequenceMadeInTheEditorRecordsASeriesAndIsKeptInThePoolFile) {
  TanqSimConfig config;
  config.board = TanqA_TanqSim;
  Configure_TanqSim(config);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  FileTrees& t = CurrTree_TreeTools;
  if (Entries_Tree(t.PulsedRoot) == 0) {
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
  }
  // The pool file of the earlier run.
  ASSERT_TRUE(GenDefPool_PgfPool());
  ASSERT_TRUE(Save_PgfPool());
  Shutdown_PgfPool();
  StartEditor();
  ASSERT_FALSE(State_StimBase.PgfReadOnly);

  // "New", named "Step".
  PScriptedAnswer name;
  name.item = 1;
  name.texts = {{4, "Step"}};
  QueueAnswer_PModal(name);
  Press(30);
  Stimulation* s = GetCurrentSequence_PgfDialog();
  ASSERT_NE(s, nullptr);
  ASSERT_STREQ(s->EntryName, "Step");
  // The new sequence has one segment: a second one is appended from its
  // empty column, then given its voltage and duration; the input is AD-1.
  const int32_t column2 = ColumnBase_PgfFill(2);
  Choose(column2 + 1, 1);  // "Constant" in the empty column
  ASSERT_EQ(Entries_Tree(GetCurrentChannel_PgfDialog()), 2);
  Set(column2 + 2, 0.05);
  Set(column2 + 3, 0.02);
  Choose(RowBase_PgfFill(1) + 2, 2);  // "AD-1"
  StimChannel* c = GetCurrentChannel_PgfDialog();
  auto* g = static_cast<StimSegment*>(Get_Tree(c, 2));
  EXPECT_EQ(g->Voltage, 0.05);
  EXPECT_EQ(g->Duration, 0.02);
  EXPECT_EQ(c->AdcChannel, 1);
  ASSERT_TRUE(s->IsValid) << ::testing::PrintToString(Alerts());

  const std::string saved = tmp + "Edited.pgf";
  QueueFile_Test(saved);
  Press(23);
  EXPECT_STREQ(Settings_Setup.PgfFile, saved.c_str());

  ExecSequence_PgfHooks = RunPoolEntry;
  Press(135);
  ASSERT_TRUE(executed) << ErrorText_TanqBase << ::testing::PrintToString(Notebook());

  // The series and its stimulus in the data file.
  ASSERT_EQ(Entries_Tree(t.PulsedRoot), 1);
  void* group = Get_Tree(t.PulsedRoot, 1);
  ASSERT_EQ(Entries_Tree(group), 1);
  ASSERT_GE(Entries_Tree(t.StimRoot), 1);
  auto* stored = static_cast<Stimulation*>(Get_Tree(t.StimRoot, Entries_Tree(t.StimRoot)));
  EXPECT_STREQ(stored->EntryName, "Step");
  auto* storedChannel = static_cast<StimChannel*>(Get_Tree(stored, 1));
  EXPECT_EQ(storedChannel->AdcChannel, 1);
  auto* storedSegment = static_cast<StimSegment*>(Get_Tree(storedChannel, 2));
  EXPECT_EQ(storedSegment->Voltage, 0.05);
  EXPECT_EQ(storedSegment->Duration, 0.02);

  // Quit and start again: the pool comes from the saved file.
  Shutdown_PgfDialog();
  Shutdown_PgfPool();
  StartEditor();
  Stimulation* again = FindSequence_PgfDialog("Step");
  ASSERT_NE(again, nullptr);
  auto* segment = static_cast<StimSegment*>(Get_Tree(Get_Tree(again, 1), 2));
  EXPECT_EQ(segment->Voltage, 0.05);
  EXPECT_EQ(segment->Duration, 0.02);
}

}  // namespace
