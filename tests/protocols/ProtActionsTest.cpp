// The event actions whose work lies in the data file and the program
// around it: export targets and file names, replaying by level and mark,
// file operations with their guards, launching, solutions, sweep labels,
// and the runner's text for a refused command.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "DataDialogsForTest.h"
#include "ProtFixture.h"
#include "core/TreeFiles.h"
#include "datafile/TreeTools.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// What the export saw of the flags while it ran.
struct ExportSeen {
  // State_StimBase.Interactive as it was during the export; the event turns it off for the export
  // and restores it afterwards.
  bool interactive;
  // ExportAutoOverwrite_ProtRunProcs during the export; the event sets it from its overwrite
  // parameter.
  bool overwrite;
  // ProtocolExport_ProtRunProcs during the export; it is true while an Export event runs the
  // export.
  bool protocolExport;
  // State_StimBase.ExportFullSweep during the export; it is taken from the event's full flag and
  // reset afterwards.
  bool full;
  // The composed export file name, for example "/data/run/Exp_1_2.itx" for group 1, series 2 of
  // "/data/run/Exp.dat".
  std::string name;
};
// RecordExport appends once for each export that actually runs, so the size counts accepted Export
// events; SetUp clears it.
std::vector<ExportSeen> exports;
// SetUp installs this as DoExport_ProtRunProcs, so an Export event records the flags and the name
// it prepared and writes no file.
void RecordExport() {
  exports.push_back({State_StimBase.Interactive, ExportAutoOverwrite_ProtRunProcs, ProtocolExport_ProtRunProcs,
                     State_StimBase.ExportFullSweep, ExportFileName_ProtRunProcs});
}

// Gives each test an open, writable data file on CurrTree_TreeTools with two groups, and snapshots
// the global settings and state so tests may change them freely.
class ProtActionsTest : public ProtFixture {
 protected:
  void SetUp() override {
    ProtFixture::SetUp();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_ProtRunProcs();
    // Copies of the globals that TearDown writes back, so one test's settings and state do not
    // reach the next.
    settings = std::make_unique<ProgramSettings>(Settings_Setup);
    state = std::make_unique<StimBaseState>(State_StimBase);
    dialogs.Install(false);
    // The created trees leave the selection on a first group, which the fixture keeps as g1.
    ASSERT_TRUE(CreateTrees_TreeTools(t));
    // Marked open and writable so File and Export events find a usable data file;
    // FileGuardsAndTheirTexts turns Writable off to reach the Open Data File alert.
    t.DataFile.isOpen = true;
    t.Writable = true;
    // Export names are derived from this path: its folder /data/run and its base name Exp.
    Assign_Strings(t.FilePath, "/data/run/Exp.dat");
    // Group 1 with series 1 to 3 (series 3 marked), group 2 with series 1.
    g1 = t.Selection.Group;
    for (auto*& s : s1) ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, g1, s, 0));
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, g2, 0, 0));
    // Series 1 to 3 of g1 are created first and g2 with its single series after them, so g1 is
    // group 1 and g2 is group 2 in every index the tests check.
    ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, g2, s2, 0));
    // s1[2] is the only marked series, which the Replay cases depend on.
    SetMark_Tree(s1[2], true);
    // Every test starts on group 1, series 1.
    NewSelection_ProtRunProcs(s1[0]);
    // An empty last export name, so the export folder falls back to the data file's folder.
    ExportFileName_ProtRunProcs[0] = 0;
    DoExport_ProtRunProcs = RecordExport;
    exports.clear();
    Calls_ProtHooks.clear();
  }
  // The file is marked closed before the trees are deleted; the globals and the export hook saved
  // earlier are then put back.
  void TearDown() override {
    t.DataFile.isOpen = false;
    DeleteTrees_TreeTools(t);
    Settings_Setup = *settings;
    State_StimBase = *state;
    dialogs.Remove();
    DoExport_ProtRunProcs = savedExport;
    ProtFixture::TearDown();
  }
  // Appends an event of the given kind to the current protocol and returns it; its parameters are
  // then filled through Params_ProtBase.
  ProtocolEvent* Event(EventKind kind) { return AddEvent(Protocol_ProtBase, kind); }
  // Runs the event as a blocking event; inSeries tells it that it runs within a series, where File
  // events refuse close and new file.
  bool Blocking(ProtocolEvent* e, bool inSeries = false) { return BlockingEvent_ProtRunProcs(e, inSeries); }

  FileTrees& t = CurrTree_TreeTools;
  DataDialogsForTest dialogs;
  GroupRecord* g1 = nullptr;
  GroupRecord* g2 = nullptr;
  SeriesRecord* s1[3] = {};
  SeriesRecord* s2 = nullptr;
  std::unique_ptr<ProgramSettings> settings;
  std::unique_ptr<StimBaseState> state;
  // Initialised when the fixture is constructed, before SetUp replaces the hook, so it holds the
  // hook that was installed before.
  void (*savedExport)() = DoExport_ProtRunProcs;
};

TEST_F(ProtActionsTest, ExportTargets) {
  // With ExportTarget 0 the event's exportTarget text moves the selection before the export.
  Settings_Setup.ExportTarget = 0;
  const struct {
    const char* target;
    bool ok;
    int32_t level;      // of the new selection
    int32_t group;      // its group's index
    int32_t series;     // its series' index (level 2)
  } cases[] = {
      {"+1", true, 1, 2, 0},   {"0,2", true, 2, 1, 2},  {"0, +2", true, 2, 1, 3}, {"2 1", true, 2, 2, 1},
      {"x", false, 2, 1, 1},   {"+999", false, 2, 1, 1}, {"0 -1", false, 2, 1, 1}, {"1 4", false, 2, 1, 1},
  };
  // From group 1, series 1: "+1" steps one group on, to group 2 at level 1. "0,2" keeps the
  // present group (0) and takes series 2. "0, +2" steps two series on, to series 3. "2 1" names
  // group 2, series 1. Text that does not parse, or that points outside the trees ("+999", "0 -1",
  // series 4 of group 1), fails the event with the notebook line and leaves the selection
  // unchanged.
  for (const auto& c : cases) {
    NewSelection_ProtRunProcs(s1[0]);
    ProtocolEvent* e = Event(Export_EventKind);
    auto& p = Params_ProtBase<ExportParams>(e);
    // Zeroed so no flag or text from the previous case carries over; exportTarget then holds a C
    // string.
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.exportTarget, c.target);
    // Called only to collect the lines gathered so far, so the later comparison sees this case's
    // lines alone.
    Notebook();
    EXPECT_EQ(Blocking(e), c.ok) << c.target;
    if (!c.ok) {
      EXPECT_EQ(Notebook(), std::vector<std::string>{"Export event: error defining target."}) << c.target;
    }
    EXPECT_EQ(t.Selection.Level, c.level) << c.target;
    EXPECT_EQ(GetEntry_Tree(t.Selection.Group), c.group) << c.target;
    if (c.level == 2) { EXPECT_EQ(GetEntry_Tree(t.Selection.Series), c.series) << c.target; }
  }
  // Only the four accepted targets reach the export.
  EXPECT_EQ(exports.size(), 4u);
}

TEST_F(ProtActionsTest, ExportFileNameFromTheDataFileAndFlagsRestored) {
  // With ExportTarget 1 and an empty exportTarget, the name comes from the data file and the
  // selection: Exp.dat with group 1, series 2 gives Exp_1_2.itx.
  Settings_Setup.ExportTarget = 1;
  State_StimBase.Interactive = true;
  // Both start opposite to what the event sets, so the test can see the change during the export
  // and the restore after it.
  ExportAutoOverwrite_ProtRunProcs = false;
  NewSelection_ProtRunProcs(s1[1]);
  ProtocolEvent* e = Event(Export_EventKind);
  auto& p = Params_ProtBase<ExportParams>(e);
  std::memset(&p, 0, sizeof p);
  p.full = true;
  p.overwrite = true;
  EXPECT_TRUE(Blocking(e));
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(exports[0].name, "/data/run/Exp_1_2.itx");
  // Interactive is off only while the export runs; the check after the export shows it back on.
  EXPECT_FALSE(exports[0].interactive);
  EXPECT_TRUE(exports[0].overwrite);
  EXPECT_TRUE(exports[0].protocolExport);
  EXPECT_TRUE(exports[0].full);
  EXPECT_TRUE(State_StimBase.Interactive);
  EXPECT_FALSE(ExportAutoOverwrite_ProtRunProcs);
  EXPECT_FALSE(State_StimBase.ExportFullSweep);
  // The folder of the last export file name wins over the data file's.
  Assign_Strings(ExportFileName_ProtRunProcs, "/out/last.itx");
  // The target "2" names group 2 alone, so the name carries the group index only: Exp_2.
  std::strcpy(p.exportTarget, "2");
  EXPECT_TRUE(Blocking(e));
  EXPECT_EQ(exports[1].name, "/out/Exp_2.itx");
}

// With ExportTarget 0 and an exportFile name, the file goes into the data file's folder, with a
// name that contains Result and ends in ".asc".
TEST_F(ProtActionsTest, ExportFileNameFromTheEventsName) {
  Settings_Setup.ExportTarget = 0;
  // mkdtemp fills in the XXXXXX and creates the folder; rmdir removes it at the end, and that only
  // works while it stays empty, which holds because the recording hook writes nothing.
  char folder[] = "/tmp/protexportXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Assign_Strings(t.FilePath, StrIn::C((std::string(folder) + "/Exp.dat").c_str()));
  ProtocolEvent* e = Event(Export_EventKind);
  auto& p = Params_ProtBase<ExportParams>(e);
  std::memset(&p, 0, sizeof p);
  std::strcpy(p.exportFile, "Result");
  p.overwrite = true;
  EXPECT_TRUE(Blocking(e));
  ASSERT_EQ(exports.size(), 1u);
  const std::string name = exports[0].name;
  // rfind starting at 0 tests for a prefix: the name must begin with the folder and a slash.
  EXPECT_EQ(name.rfind(std::string(folder) + "/", 0), 0u) << name;
  EXPECT_NE(name.find("Result"), std::string::npos) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".asc") << name;
  rmdir(folder);
}

TEST_F(ProtActionsTest, SeriesNameOperandReadsTheSelectedSeries) {
  Assign_Strings(s1[1]->SeriesLabel, "IV curve");
  NewSelection_ProtRunProcs(s1[1]);
  // Comparison mode 0 is case-sensitive and mode 1 ignores case; an empty text matches nothing.
  EXPECT_TRUE(IfSeriesNameEvent_ProtRunProcs("IV", 0));
  EXPECT_FALSE(IfSeriesNameEvent_ProtRunProcs("iv", 0));  // case-sensitive
  EXPECT_TRUE(IfSeriesNameEvent_ProtRunProcs("iv", 1));
  EXPECT_FALSE(IfSeriesNameEvent_ProtRunProcs("", 0));
  // Selecting a group also sets the selected series.
  NewSelection_ProtRunProcs(g1);
  EXPECT_EQ(t.Selection.Series, s1[0]);  // the first series below the group
}

TEST_F(ProtActionsTest, ReplayByModeAndMark) {
  const struct {
    SeriesRecord** from;
    uint8_t which;
    bool marked;
    // NIL here means the replay selects nothing and the selection stays on the start series.
    SeriesRecord** to;  // NIL: nothing selected
  } cases[] = {
      {&s1[0], 2, true, &s1[2]},  // next marked skips series 2
      {&s1[2], 2, true, nullptr}, // no marked one follows
      {&s1[0], 1, true, nullptr}, // the present one is not marked
      {&s2, 3, false, &s1[2]},    // last across groups, replayed
      {&s1[1], 5, false, &s1[2]},
      {&s1[1], 4, false, &s1[1]},
  };
  // Traced outcomes: with marked set, which 2 from series 1 skips the unmarked series 2 and lands
  // on the marked series 3, and finds nothing from series 3. Which 1 finds nothing because series
  // 1 is unmarked. Which 3 from group 2 lands on series 3 of group 1. Which 5 from series 2 gives
  // series 3, and which 4 keeps series 2.
  for (const auto& c : cases) {
    NewSelection_ProtRunProcs(*c.from);
    Calls_ProtHooks.clear();
    ProtocolEvent* e = Event(Replay_EventKind);
    auto& p = Params_ProtBase<ReplayParams>(e);
    p.replayLevel = 3;
    p.replayWhich = c.which;
    p.marked = c.marked;
    // Set to true first, so a replay that finds nothing can be seen clearing it.
    ReplayNewSelection_ProtBase = true;
    // The event succeeds even when nothing is found; only the flag shows whether a series was
    // selected.
    EXPECT_TRUE(Blocking(e));
    EXPECT_EQ(ReplayNewSelection_ProtBase, c.to != nullptr) << int(c.which);
    EXPECT_EQ(t.Selection.Series, c.to ? *c.to : *c.from) << int(c.which);
    const bool shown = !Calls_ProtHooks.empty() && Calls_ProtHooks.back() == "ShowSelection";
    // ShowSelection is the last hook call only when a series was found and which is 3 or more.
    EXPECT_EQ(shown, c.to != nullptr && c.which >= 3) << int(c.which);
  }
}

TEST_F(ProtActionsTest, FileGuardsAndTheirTexts) {
  ProtocolEvent* e = Event(File_EventKind);
  auto& p = Params_ProtBase<FileParams>(e);
  std::memset(&p, 0, sizeof p);
  p.close = true;
  // While acquiring, close is refused with the acquiring text, even though inSeries is false.
  State_StimBase.Acquiring = true;
  EXPECT_FALSE(Blocking(e));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot close files while acquiring... "});
  EXPECT_TRUE(t.DataFile.isOpen);
  State_StimBase.Acquiring = false;
  // Without acquisition, the in-series refusal applies; in both cases the file stays open.
  EXPECT_FALSE(Blocking(e, true));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot close the file within a Series... "});
  EXPECT_TRUE(t.DataFile.isOpen);

  // A new file is refused inside a series; the break-store setting, an
  // earlier step, stays done.
  p.close = false;
  p.newFile = true;
  p.breakStore = 1;
  Settings_Setup.BreakStore = false;
  EXPECT_FALSE(Blocking(e, true));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot create a new file within a Series... "});
  EXPECT_TRUE(Settings_Setup.BreakStore);
  State_StimBase.Acquiring = true;
  // While acquiring, a new file gets the general file-access refusal rather than the text for
  // creating a file.
  EXPECT_FALSE(Blocking(e));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot access files while acquiring... "});
  State_StimBase.Acquiring = false;

  // Storing without a writable file asks; Abort fails the event.
  p.newFile = false;
  p.breakStore = 0;
  p.store = 1;
  t.Writable = false;
  // A file that is not writable and AutoName off make store 1 raise the Open Data File alert.
  Settings_Setup.AutoName = false;
  ClearAppeared_PModal();
  // The queued answer to that alert; Abort makes the event fail.
  QueueButton_PModal("Abort");
  EXPECT_FALSE(Blocking(e));
  ASSERT_FALSE(Appeared_PModal().empty());
  const PModalRecord& alert = Appeared_PModal().back();
  EXPECT_NE(std::find(alert.texts.begin(), alert.texts.end(), "Open Data File:"), alert.texts.end());
  // The alert offers three buttons, in this order.
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"New", "Modify", "Abort"}));
}

TEST_F(ProtActionsTest, FileStoreSwitchAndNewGroupLabel) {
  ProtocolEvent* e = Event(File_EventKind);
  auto& p = Params_ProtBase<FileParams>(e);
  std::memset(&p, 0, sizeof p);
  // store 2 while StoreData is on switches storing off, notes a line beginning "END storing - "
  // and calls the UpdateStore hook.
  p.store = 2;
  State_StimBase.StoreData = true;
  // Switching storing off stores the trees beside the data file: a folder
  // of the test's own, so nothing lands where other tests look.
  char folder[] = "/tmp/protstoreXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Assign_Strings(t.FilePath, StrIn::C((std::string(folder) + "/Exp.dat").c_str()));
  EXPECT_TRUE(Blocking(e));
  EXPECT_FALSE(State_StimBase.StoreData);
  const std::vector<std::string> lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("END storing - ", 0), 0u) << lines[0];
  EXPECT_NE(std::find(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "UpdateStore"), Calls_ProtHooks.end());

  p.store = 0;
  // With store 0 and newGroup, one group labelled from groupLabel is appended after the existing
  // groups.
  p.newGroup = true;
  std::strcpy(p.groupLabel, "Cell A");
  const int32_t groups = Entries_Tree(t.PulsedRoot);
  EXPECT_TRUE(Blocking(e));
  ASSERT_EQ(Entries_Tree(t.PulsedRoot), groups + 1);
  // Tree entries are counted from 1, so groups + 1 is the new last group.
  auto* last = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, groups + 1));
  EXPECT_STREQ(last->GroupLabel, "Cell A");
  // rm -rf is needed here because storing wrote files into the folder, so rmdir alone would fail.
  EXPECT_EQ(0, std::system(("rm -rf '" + std::string(folder) + "'").c_str()));
}

// An empty application and an executable both succeed without a notebook line; a path that does
// not exist, or a file without execute permission, fails with one line that quotes the path.
TEST_F(ProtActionsTest, LaunchOfMissingAndNonExecutableFiles) {
  // The process id in the name keeps concurrent test runs from sharing the file.
  const std::string plain = "/tmp/galvora_launch_plain_" + std::to_string(getpid()) + ".txt";
  { std::ofstream(plain) << "text"; }
  // Mode 0644 sets no execute bit, so the plain file must be refused.
  chmod(plain.c_str(), 0644);
  const struct {
    const char* application;
    bool ok;
  } cases[] = {{"", true}, {"/bin/true", true}, {"/nonexistent/tool", false}, {plain.c_str(), false}};
  for (const auto& c : cases) {
    ProtocolEvent* e = Event(Launch_EventKind);
    auto& p = Params_ProtBase<LaunchParams>(e);
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.application, c.application);
    Notebook();
    EXPECT_EQ(Blocking(e), c.ok) << c.application;
    const std::vector<std::string> expected =
        c.ok ? std::vector<std::string>{} : std::vector<std::string>{std::string("Lauch failed: \"") + c.application + "\""};
    EXPECT_EQ(Notebook(), expected) << c.application;
  }
  std::remove(plain.c_str());
}

TEST_F(ProtActionsTest, SolutionsSweepLabelAndTestPulse) {
  char error[256] = "";
  ProtocolEvent* e = Event(Solutions_EventKind);
  auto& p = Params_ProtBase<SolutionsParams>(e);
  std::memset(&p, 0, sizeof p);
  // Solution numbers 5 and 7 take effect only because their given flags are set.
  p.internalSolution = 5;
  p.externalSolution = 7;
  p.internalGiven = p.externalGiven = true;
  p.amplifier = 2;
  p.markerGiven = true;
  std::strcpy(p.markerText, "wash");
  // ShowSol chooses the slot written in IntSols and ExtSols: 1 writes slot 0 here, and 2 writes
  // slot 2 below; the arrays are zeroed so other slots can be checked.
  Settings_Setup.ShowSol = 1;
  std::memset(Settings_Setup.IntSols, 0, sizeof Settings_Setup.IntSols);
  std::memset(Settings_Setup.ExtSols, 0, sizeof Settings_Setup.ExtSols);
  // Runs the event as non-blocking with an empty prefix; error receives any failure text.
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, e, "", false, error));
  EXPECT_EQ(Settings_Setup.IntSols[0], 5);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 7);
  EXPECT_EQ(Settings_Setup.IntSols[2], 0);
  // markerGiven makes the event add a marker with the text "wash" of the solution kind.
  EXPECT_NE(std::find(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "AddMarker(wash,solution)"),
            Calls_ProtHooks.end());
  Settings_Setup.ShowSol = 2;
  p.markerGiven = false;
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, e, "", false, error));
  EXPECT_EQ(Settings_Setup.IntSols[2], 5);

  ProtocolEvent* l = Event(SweepLabel_EventKind);
  auto& lp = Params_ProtBase<SweepLabelParams>(l);
  std::memset(&lp, 0, sizeof lp);
  std::strcpy(lp.label, "after wash");
  lp.selected = true;  // a series, no sweep, is selected: nothing happens
  State_StimBase.NextSweepLabel[0] = 0;
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, l, "", false, error));
  EXPECT_STREQ(State_StimBase.NextSweepLabel, "");
  lp.selected = false;
  // With selected off, the label is copied into NextSweepLabel.
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, l, "", false, error));
  EXPECT_STREQ(State_StimBase.NextSweepLabel, "after wash");

  // A TestPulse event resets LastAmplUpdate to 0.
  State_StimBase.LastAmplUpdate = 12.0;
  EXPECT_TRUE(Blocking(Event(TestPulse_EventKind)));
  EXPECT_EQ(State_StimBase.LastAmplUpdate, 0.0);
}

TEST_F(ProtActionsTest, RefusedCommandTextCarriesPrefixAndProtocol) {
  char error[256] = "";
  ProtocolEvent* e = Event(Command_EventKind);
  std::strcpy(Params_ProtBase<CommandParams>(e).commandText, "Osci Wipe");
  // The event fails on command text the runner refuses; the caller's prefix begins the error text.
  EXPECT_FALSE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, e, "Chain: ", false, error));
  // The error names the protocol ("Test") and the macro text; the notebook gets the command error
  // line.
  EXPECT_STREQ(error, "Chain: Error in protocol \"Test\" - macro: \"Osci Wipe\".");
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Error in Command text: Osci Wipe ## "});
}

TEST_F(ProtActionsTest, DigitalFiltersOfShownTracesAndBuffers) {
  char error[256] = "";
  ProtocolEvent* e = Event(DigFilter_EventKind);
  auto& p = Params_ProtBase<DigFilterParams>(e);
  std::memset(&p, 0, sizeof p);
  // With ShownTraces 2, filter entry i sets DigBandwidth[i + 1]: entry 1 sets slot 2 to 1000 and
  // entry 33 sets slot 34 to 33000, but entry 5 is past the shown traces, so slot 6 keeps 7.
  Settings_Setup.ShownTraces = 2;
  for (int32_t i : {1, 5, 33}) {
    p.filterGiven[i] = true;
    p.filterValue[i] = 1000.0f * float(i);
  }
  // 7 marks every slot the event does not write.
  for (auto& b : Settings_Setup.DigBandwidth) b = 7;
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, e, "", false, error));
  EXPECT_EQ(Settings_Setup.DigBandwidth[2], 1000.0);
  EXPECT_EQ(Settings_Setup.DigBandwidth[6], 7.0);  // trace 6 is not shown
  EXPECT_EQ(Settings_Setup.DigBandwidth[34], 33000.0);

  // A trace-buffer event without any buffer filled does nothing harmful.
  ProtocolEvent* b = Event(TraceBuffer_EventKind);
  std::memset(&Params_ProtBase<TraceBufferParams>(b), 0, sizeof(TraceBufferParams));
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, b, "", false, error));
}

TEST_F(ProtActionsTest, AcquireWithOnlyWipeGiven) {
  char error[256] = "";
  ProtocolEvent* e = Event(Acquire_EventKind);
  auto& p = Params_ProtBase<AcquireParams>(e);
  std::memset(&p, 0, sizeof p);
  // Only wipe carries a given flag, so WipeAtStart follows it, while minWait 9, without a given
  // flag, leaves MinWaitTime at 0.5.
  p.wipeGiven = true;
  p.wipe = true;
  p.minWait = 9;
  Settings_Setup.MinWaitTime = 0.5;
  Settings_Setup.WipeAtStart = false;
  EXPECT_TRUE(Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, e, "", false, error));
  EXPECT_TRUE(Settings_Setup.WipeAtStart);
  EXPECT_EQ(Settings_Setup.MinWaitTime, 0.5);
}

}  // namespace
