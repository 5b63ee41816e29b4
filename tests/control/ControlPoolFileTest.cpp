// The Control window's first sequence button end to end: the window open on
// the headless screen, Store switched on (a new data file under an
// automatic name), the button clicked; the runner's passes record the
// series from the simulated Tanq-A board, and the file opened again read
// only holds it. A second run breaks after the first sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "pgf_editor/PgfDialog.h"
#include "tests/StoredFile.h"
#include "tests/protocols/RunAcqFixture.h"
#include "window/ANSIEvents.h"
#include "window/ANSITerm.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

constexpr double kInterval = 100e-6;
constexpr double kVolts[2] = {0.1, -0.05};
constexpr double kSeconds[2] = {0.02, 0.03};  // 200 and 300 samples

class ControlPoolFileTest : public RunAcqFixture {
 protected:
  void SetUp() override {
    RunAcqFixture::SetUp();
    EnterTemp();
    recording.Apply(tmp);
    State_StimBase.NoHardware = false;
    State_StimBase.HardwareAccessAllowed = true;
    Settings_Setup.CtrlLeft = 20;
    Settings_Setup.CtrlTop = 60;
    Settings_Setup.CtrlWidth = 640;
    Settings_Setup.CtrlShow = true;

    InitModule_ModDialog();
    InitModule_ModWindow();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    Services_ControlDialog = DefaultServices_ControlDialog;
    InitModule_ControlDialog();
    Install_ControlPool();
  }
  void TearDown() override {
    SetFakeClockAutoAdvance(true);
    Shutdown_ControlDialog();
    while (RootDialog_ModDialogTools.next) Shutdown_ModDialog(RootDialog_ModDialogTools.next);
    ResetState_ANSIEvents();
    if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(false);
    Shutdown_DataFile();
    RunAcqFixture::TearDown();
  }

  // A click on item i of the Control window: the value flipped as the
  // window does and the item's procedure run.
  static void Click(int32_t i) {
    DialogRecord* d = &Dialog_ControlDialog;
    StoreItemValue_ModDialog(d, i, d->lastValue, false);
    MacroItem r = d->lastValue;
    r.item = int16_t(i);
    r.value.boolean = !r.value.boolean;
    PlaybackItem_ModDialog(d, r, true);
  }
  static bool Pressed(int32_t i) { return *static_cast<bool*>(Dialog_ControlDialog.items[i]->value); }

  // The board and the window open.
  void Prepare() {
    Configure_TanqSim(DoublingCellOnTanqA());
    ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
    CurrTree_TreeTools.DataFile.isOpen = false;
    ASSERT_TRUE(Initialize_ControlDialog());
    ASSERT_TRUE(Dialog_ControlDialog.open);
  }
  // The pool gets sequence "IV" of 3 sweeps, and the rows follow it as
  // after a change of the pool.
  void PoolSequence() {
    PgfPoolTree_PgfBase = CurrTree_TreeTools.StimTree;
    PgfPoolRoot_PgfBase = CurrTree_TreeTools.StimRoot;
    Stimulation* s = Sequence(3, kInterval);
    StimChannel* current = Chan(s);
    current->AdcChannel = 0;
    current->StoreAdc = true;
    current->RelXSegment = current->RelYSegment = 1;
    Assign_Strings(current->AdcUnit, "A");
    for (int32_t k = 0; k < 2; ++k) Seg(current, kVolts[k], kSeconds[k]);
    UpdatePGFPool_ControlDialog();
    ASSERT_STREQ(Dialog_ControlDialog.items[FirstSeqButton_ControlPool]->text, "IV");
  }

  // Store on: a new data file under an automatic name; its path.
  std::string StoreOn() {
    Click(Store_ControlDialog);
    EXPECT_TRUE(Storing_FileIO());
    return CurrTree_TreeTools.FilePath;
  }

  // The file reopened read only: the sweeps of its one series, each
  // checked against the model cell's response.
  int32_t StoredSweeps(const std::string& dat) {
    CloseFiles_FileIO(true);
    PgfPoolTree_PgfBase = nullptr;
    PgfPoolRoot_PgfBase = nullptr;
    StoredFile file(dat);
    EXPECT_TRUE(file.opened());
    EXPECT_FALSE(file.trees().Writable);
    if (file.Groups() != 1) return -1;
    if (file.SeriesIn(1) != 1) return -2;
    std::vector<int16_t> command;
    for (int32_t k = 0; k < 2; ++k)
      for (int32_t i = 0; i < std::lround(kSeconds[k] / kInterval); ++i)
        command.push_back(static_cast<int16_t>(std::lround(kVolts[k] * 3200.0)));
    for (int32_t w = 1; w <= file.SweepsIn(1, 1); ++w) {
      TraceRecord* trace = file.Trace(1, 1, w, 1);
      EXPECT_EQ(trace->DataPoints, 500);
      const std::vector<int16_t> v = file.Samples(trace);
      EXPECT_EQ(v.size(), 500u);
      int32_t wrong = 0;
      for (size_t i = 0; i < v.size() && i < command.size(); ++i) wrong += v[i] != 2 * command[i];
      EXPECT_EQ(wrong, 0) << "sweep " << w;
    }
    return file.SweepsIn(1, 1);
  }
  RecordingSettings recording;
};

TEST_F(ControlPoolFileTest, SequenceButtonRecordsItsSeriesIntoTheDataFile) {
  Prepare();
  const std::string dat = StoreOn();
  PoolSequence();
  Click(FirstSeqButton_ControlPool);
  EXPECT_TRUE(State_StimBase.Acquiring);
  bool shownAcquiring = false;
  onPass = [&](int32_t) {
    DoUpdateStatus_ControlDialog(false);
    shownAcquiring |= std::string(StatusLine_ControlDialog).find("acquiring") != std::string::npos;
  };
  // A second click while the series runs is refused and the button does
  // not stay pressed.
  Notebook();
  Click(FirstSeqButton_ControlPool + 2);
  EXPECT_FALSE(Pressed(FirstSeqButton_ControlPool + 2));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot start a Series while acquiring one!"});
  const int32_t passes = RunFor(200000, 0.005);
  EXPECT_LT(passes, 200000);
  EXPECT_FALSE(State_StimBase.Acquiring);
  EXPECT_TRUE(shownAcquiring);
  EXPECT_EQ(StoredSweeps(dat), 3);
}

// The window shut down with Store on and opened again after the file was
// closed (a later start in the same process, a rebuilt window): a click on
// Store switches storing on, and the series is stored.
TEST_F(ControlPoolFileTest, StoreOnAfterTheWindowWasOpenedAgainStoresTheSeries) {
  Prepare();
  StoreOn();
  Shutdown_ControlDialog();
  CloseFiles_FileIO(true);
  State_StimBase.StoreData = false;
  ASSERT_TRUE(Initialize_ControlDialog());
  const std::string dat = StoreOn();
  EXPECT_TRUE(State_StimBase.StoreData);
  PoolSequence();
  Click(FirstSeqButton_ControlPool);
  RunFor(200000, 0.005);
  EXPECT_EQ(StoredSweeps(dat), 3);
}

TEST_F(ControlPoolFileTest, BreakAfterTheFirstSweepEndsTheSeries) {
  Prepare();
  const std::string dat = StoreOn();
  PoolSequence();
  SweepServices_StimRun.AfterSweep = [] {
    if (++Sweeps() == 1) SetBreak_ControlDialog();
  };
  Click(FirstSeqButton_ControlPool);
  RunFor(200000, 0.005);
  EXPECT_FALSE(State_StimBase.Acquiring);
  EXPECT_EQ(StoredSweeps(dat), 1);
}

}  // namespace

namespace {

// The rows and their refusals with the window open and the pool of "IV".
class ControlPoolRowTest : public ControlPoolFileTest {
 protected:
  static ProtocolRecord* AddProtocol(const char* name) {
    auto* p = static_cast<ProtocolRecord*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
    Assign_Strings(p->name, StrIn::C(name));
    p->position = 0;
    return p;
  }
  static std::string Text(int32_t i) { return Dialog_ControlDialog.items[i]->text; }
  static void SetField(int32_t i, int32_t value) {
    *static_cast<int32_t*>(Dialog_ControlDialog.items[i]->value) = value;
    Execute_ModDialog(&Dialog_ControlDialog, i);
  }
};

TEST_F(ControlPoolRowTest, AnEmptyProtocolPoolShowsProt1AndStartsNothing) {
  Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  InitEvents_ProtProcs();
  Prepare();
  UpdateProtocolPool_ControlDialog(true);
  EXPECT_EQ(Text(FirstProtButton_ControlPool), "Prot-1");
  EXPECT_EQ(Text(FirstProtButton_ControlPool + 2), "");
  EXPECT_EQ(Text(FirstProtButton_ControlPool + 1), "1");
  // The click is refused and the button shows what it showed before.
  const bool before = Pressed(FirstProtButton_ControlPool);
  Click(FirstProtButton_ControlPool);
  EXPECT_EQ(Pressed(FirstProtButton_ControlPool), before);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  char message[128];
  EXPECT_FALSE(ExecProtocol_ControlDialog(1, StrOut(message)));
  EXPECT_STREQ(message, "Protocol not found.");
}

TEST_F(ControlPoolRowTest, FixedButtonsKeepExplicitNumbersAndFillTheFreeOnes) {
  Settings_Setup.FixedProtocols = 7;
  Assign_Strings(Protocol_ProtBase->name, "P1");
  for (int32_t k = 2; k <= 10; ++k) AddProtocol(("P" + std::to_string(k)).c_str());
  Prepare();
  auto shown = [] {
    std::vector<std::string> texts;
    for (int32_t k = 0; k < 7; ++k) texts.push_back(Text(FixedFirst_ControlDialog + k));
    return texts;
  };
  UpdateProtocolPool_ControlDialog(true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5", "P6", "P7"}));
  auto at = [](int32_t n) { return static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, n)); };
  EXPECT_EQ(at(8)->position, 0);
  // Two protocols numbered 3 and one out of range: the first keeps 3, the
  // others move to free buttons in pool order.
  for (int32_t n = 1; n <= 10; ++n) at(n)->position = 0;
  at(2)->position = 3;
  at(5)->position = 3;
  at(9)->position = 40;
  UpdateProtocolPool_ControlDialog(true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"P1", "P3", "P2", "P4", "P5", "P6", "P7"}));
  EXPECT_EQ(at(2)->position, 3);
  EXPECT_EQ(at(5)->position, 5);
  EXPECT_EQ(at(9)->position, 0);
}

TEST_F(ControlPoolRowTest, AssignTakesTheButtonFromTheProtocolThatHadIt) {
  Settings_Setup.FixedProtocols = 3;
  Assign_Strings(Protocol_ProtBase->name, "P1");
  for (int32_t k = 2; k <= 4; ++k) AddProtocol(("P" + std::to_string(k)).c_str());
  Prepare();
  UpdateProtocolPool_ControlDialog(true);
  auto shown = [] {
    return std::vector<std::string>{Text(FixedFirst_ControlDialog), Text(FixedFirst_ControlDialog + 1),
                                    Text(FixedFirst_ControlDialog + 2)};
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"P1", "P2", "P3"}));
  ProtocolRoot_ProtBase->modified = false;
  auto answer = [](const std::string& text) {
    PScriptedAnswer a;
    a.button = "OK";
    a.texts = {{4, text}};
    QueueAnswer_PModal(a);
  };
  // A button number outside 1..3 and a name that no protocol has change
  // nothing.
  answer("4");
  AssignProtocol();
  answer("2");
  answer("Gone");
  AssignProtocol();
  EXPECT_EQ(shown(), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_FALSE(ProtocolRoot_ProtBase->modified);
  // P4 takes button 2; P2 finds no free button.
  answer("2");
  answer("P4");
  AssignProtocol();
  EXPECT_EQ(shown(), (std::vector<std::string>{"P1", "P4", "P3"}));
  EXPECT_EQ(static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, 2))->position, 0);
  EXPECT_TRUE(ProtocolRoot_ProtBase->modified);
  EXPECT_EQ(QueuedAnswers_PModal(), 0);
}

TEST_F(ControlPoolRowTest, ProtocolNumbersOutsideThePoolStartNothing) {
  Prepare();
  Notebook();
  for (int32_t n : {0, -1, 99}) SetField(ProtIndex_ControlPool, n);
  EXPECT_EQ(Notebook(), std::vector<std::string>(3, "Protocol not found."));
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
}

TEST_F(ControlPoolRowTest, HiddenSequencesAndBusyStartsAreRefused) {
  Prepare();
  const std::string dat = StoreOn();
  PoolSequence();
  // A sequence named with "_" leaves its button empty and cannot be
  // started by number; numbers past the pool neither.
  Stimulation* s = GetIndexedSequence_PgfDialog(1);
  ASSERT_NE(s, nullptr);
  Assign_Strings(s->EntryName, "_IV");
  UpdatePGFPool_ControlDialog();
  EXPECT_EQ(Text(FirstSeqButton_ControlPool), "");
  Notebook();
  SetField(PgfIndex_ControlPool, 1);
  SetField(PgfIndex_ControlPool, 9);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Sequence[1] not found.", "Sequence[9] not found."}));
  for (int32_t n : {0, -1, 9}) EXPECT_FALSE(ExecSequence_ControlDialog(n)) << n;
  EXPECT_FALSE(State_StimBase.Acquiring);

  // While a protocol runs: the series and protocol starts are refused with
  // their messages.
  State_StimBase.ProtocolRunning = true;
  Click(FirstSeqButton_ControlPool + 2);
  EXPECT_FALSE(Pressed(FirstSeqButton_ControlPool + 2));
  char message[128];
  EXPECT_FALSE(ExecProtocol_ControlDialog(1, StrOut(message)));
  EXPECT_STREQ(message, "Cannot execute a new protocol while executing one!");
  State_StimBase.ProtocolRunning = false;
  State_StimBase.Acquiring = true;
  EXPECT_FALSE(ExecProtocol_ControlDialog(1, StrOut(message)));
  EXPECT_STREQ(message, "Cannot execute a new protocol while acquiring!");
  State_StimBase.Acquiring = false;
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot start a Series while executing a protocol!"});
}

TEST_F(ControlPoolRowTest, NonblockingProtocolsRunAtOnceByName) {
  Add(Beep_EventKind);
  ProtocolEvent* series = AddSeries("IV");
  char message[128];
  EXPECT_FALSE(IsNonblockingProtocol_ControlDialog(Protocol_ProtBase));
  EXPECT_FALSE(RunNonblockingProtocolbyName_ControlDialog("Run", "Pot: ", false, StrOut(message)));
  EXPECT_STREQ(message, "Pot: Not a \"Non-blocking\" protocol: \"Run\".");
  EXPECT_FALSE(RunNonblockingProtocolbyName_ControlDialog("Gone", "", false, StrOut(message)));
  EXPECT_STREQ(message, "Protocol not found: \"Gone\".");
  EXPECT_TRUE(RunNonblockingProtocolbyName_ControlDialog("", "", false, StrOut(message)));
  series->skip = true;
  EXPECT_TRUE(RunNonblockingProtocolbyName_ControlDialog("Run", "", false, StrOut(message))) << message;
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
}

}  // namespace
