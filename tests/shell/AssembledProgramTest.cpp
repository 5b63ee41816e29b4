// The whole program as `make run` starts it (the simulated Stato P1 on the
// simulated Tanq-B, headless), used only through its menus, its windows'
// items and its real dialogs answered from the headless back end's script:
// the oscilloscope opened from the Windows menu draws the sweep that the
// "IV" sequence button records; the pulse generator opened likewise gets a
// larger step in segment 2, and the next recording holds the model cell's
// larger response; File > New names the data file in the file chooser,
// File > Close and File > Open Read Only show the series again; the
// protocol editor's SAVE writes the pool to a file chosen in the chooser,
// the quit's "Save and Exit" ends the program and the next start has the
// protocol; the Configuration window opens from its menu entry and closes
// through its checks, by Escape or by its close box (its menus are
// disabled while it is active); with "Auto Filename" switched off there,
// File > New asks for the name in the file chooser. Each start runs in a
// child process of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "acquisition/Continuous.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotSim.h"
#include "config_window/SetupDialog.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/BufferText.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModDialogTools.h"
#include "display/OsciBase.h"
#include "display/OsciDialog.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "platform/tanq/TanqSim.h"
#include "pot_window/PotWindow.h"
#include "records/StatoTypes.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "shell/AmplifierStep.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/MainMenus.h"
#include "shell/StartDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"
#include "window/Graphics.h"

namespace {

std::string datPath;

// The plot's pixels, one colour each.
std::vector<uint32_t> PlotPixels() {
  GraphicsWindow* w = DrawingWindow_OsciDialog();
  std::vector<uint32_t> px;
  if (w != nullptr) ReadPixels_PDraw(Port_GraphBase(w), MakeRect_PTypes(w->left, w->top, w->right, w->bottom), px);
  return px;
}

// The current trace of series k (1..) of the last group: the mean of its
// samples in segment 2 (10 to 60 ms) less the mean before the step.
double StepResponse(int32_t k) {
  FileTrees& t = CurrTree_TreeTools;
  if (t.PulsedRoot == nullptr || Entries_Tree(t.PulsedRoot) < 1) return NAN;
  void* group = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
  if (k > Entries_Tree(group)) return NAN;
  void* series = Get_Tree(group, k);
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  for (int32_t j = 1; sweep != nullptr && j <= Entries_Tree(sweep); ++j) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, j));
    if ((trace->DataKind & IMonBit_Pulsed) == 0) continue;
    float* data = nullptr;
    if (!LoadTempTrace_DataFile(sweep, trace, 1, data, trace->DataPoints, 0, false, false)) return NAN;
    double rest = 0.0, step = 0.0;
    int32_t nRest = 0, nStep = 0;
    for (int32_t i = 0; i < trace->DataPoints; ++i) {
      const double time = i * trace->XInterval;
      if (time < 0.009) rest += data[i], ++nRest;
      if (time > 0.015 && time < 0.055) step += data[i], ++nStep;
    }
    if (nRest == 0 || nStep == 0) return NAN;
    return step / nStep - rest / nRest;
  }
  return NAN;
}

// The start-up asks for a data file: the user quits that window.
bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);  // "Quit"
    return idleCalls > 20000;
  }
  return true;
}

class AssembledProgramTest : public ProgramRunFixture {
 protected:
  // One start of the program, as `make run` starts it, its script run on
  // the main loop's idle passes; what it saw goes into the report, the
  // texts of the alerts last.
  void Start() {
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    Run();
    for (const std::string& t : AlertTexts()) Note("A " + t);
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

TEST_F(AssembledProgramTest, RecordsShowsEditsStoresAndKeepsAProtocolThroughMenusAndDialogs) {
  const std::string folder = tmp;
  const std::string pro = folder + "Lab.pro";

  const std::vector<std::string> first = RunInChild([&] {
    WriteConfiguration();
    static std::vector<uint32_t> before;
    static double responses[2];
    script = {
        LeaveTheFileWindow,
        // File > New: make run's configuration names new data files itself.
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] {
          const FileTrees& t = CurrTree_TreeTools;
          Note("new file " + std::to_string(t.DataFile.isOpen && t.Writable));
          datPath = t.FilePath;
          // Windows > Oscilloscope.
          return Choose(SwitchMenu_WindowSwitch, "Oscilloscope");
        },
        [] {
          Note("oscilloscope in front " + std::to_string(InFront(Dialog_OsciDialog)));
          before = PlotPixels();
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          Note("storing " + std::to_string(Storing_FileIO()));
          Note(std::string("button ") + Dialog_ControlDialog.items[FirstSeqButton_ControlPool]->text);
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
        [] {
          const std::vector<uint32_t> after = PlotPixels();
          int32_t changed = 0;
          for (size_t i = 0; i < after.size() && i < before.size(); ++i) changed += after[i] != before[i];
          Note("plot pixels " + std::to_string(after.size()));
          Note("sweep drawn " + std::to_string(changed > 100));
          // Windows > Pulse Generator: segment 2 steps to 0.2 V.
          return Choose(SwitchMenu_WindowSwitch, "Pulse Generator");
        },
        [] {
          Note("pulse generator in front " + std::to_string(InFront(Dialog_PgfDialog)));
          TypeValue(Dialog_PgfDialog, ColumnBase_PgfFill(2) + 2, 0.2);
          StimChannel* c = GetCurrentChannel_PgfDialog();
          auto* s = c ? static_cast<StimSegment*>(Get_Tree(c, 2)) : nullptr;
          Note("segment 2 " + std::to_string(s ? s->Voltage : -1.0));
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);
          return true;
        },
        RecordingEnded,
        [] {
          responses[0] = StepResponse(1);
          responses[1] = StepResponse(2);
          char text[80];
          std::snprintf(text, sizeof text, "responses %g %g", responses[0], responses[1]);
          Note(text);
          const bool doubled = std::isfinite(responses[0]) && std::isfinite(responses[1]) &&
                               std::fabs(responses[0]) > 0.0 &&
                               std::fabs(responses[1] / responses[0] - 2.0) < 0.25;
          Note("response doubled " + std::to_string(doubled));
          return Choose(FileMenu_ModMenus, "Close");
        },
        [] {
          Note("closed " + std::to_string(!CurrTree_TreeTools.DataFile.isOpen));
          // File > Open Read Only: the chooser takes the file's path.
          AnswerChooser(datPath);
          return Choose(FileMenu_ModMenus, "Open Read Only...");
        },
        [] {
          const FileTrees& t = CurrTree_TreeTools;
          Note("read only " + std::to_string(t.DataFile.isOpen && !t.Writable));
          int32_t series = 0;
          for (int32_t g = 1; t.PulsedRoot && g <= Entries_Tree(t.PulsedRoot); ++g)
            series += Entries_Tree(Get_Tree(t.PulsedRoot, g));
          Note("series listed " + std::to_string(series));
          return Choose(SwitchMenu_WindowSwitch, "Protocol Editor");
        },
        [pro] {
          Note("editor in front " + std::to_string(InFront(Dialog_ProtDialog)));
          Press(Dialog_ProtDialog, 30);                             // NEW
          PickEntry(Dialog_ProtDialog, InsertAfter_ProtFill, 18);  // "   Acquire Series"
          Note("protocols " + std::to_string(ProtocolRoot_ProtBase ? Entries_Tree(ProtocolRoot_ProtBase) : 0));
          AnswerChooser(pro);
          Press(Dialog_ProtDialog, 26);  // SAVE
          return true;
        },
        [] {
          Note("protocol file " + std::string(Settings_Setup.ProtocolFile));
          return Choose(SwitchMenu_WindowSwitch, "Configuration");
        },
        [] {
          Note("configuration in front " + std::to_string(InFront(Dialog_SetupDialog)));
          Note("configuration front only " + std::to_string(Dialog_SetupDialog.frontOnly));
          ClearAppeared_PModal();
          PostKey_PEvents(27, 0, 0);  // Escape closes the front window through its checks
          return true;
        },
        [] {
          Note("configuration closed " + std::to_string(!Dialog_SetupDialog.showing));
          for (const PModalRecord& r : Appeared_PModal())
            for (const std::string& t : r.texts) Note("closing said " + t);
          QueueButton_PModal("Save and Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("first start saw:\n" + Joined(first));
  EXPECT_TRUE(HasLine(first, "new file 1"));
  EXPECT_TRUE(HasLine(first, "oscilloscope in front 1"));
  EXPECT_TRUE(HasLine(first, "storing 1"));
  EXPECT_TRUE(HasLine(first, "button IV"));
  EXPECT_TRUE(HasLine(first, "sweep drawn 1"));
  EXPECT_TRUE(HasLine(first, "pulse generator in front 1"));
  EXPECT_TRUE(HasLine(first, "segment 2 0.200000"));
  EXPECT_TRUE(HasLine(first, "response doubled 1"));
  EXPECT_TRUE(HasLine(first, "closed 1"));
  EXPECT_TRUE(HasLine(first, "read only 1"));
  EXPECT_TRUE(HasLine(first, "series listed 2"));
  EXPECT_TRUE(HasLine(first, "editor in front 1"));
  EXPECT_TRUE(HasLine(first, "protocol file " + pro));
  EXPECT_TRUE(HasLine(first, "configuration in front 1"));
  EXPECT_TRUE(HasLine(first, "configuration closed 1"));
  EXPECT_TRUE(HasLine(first, "protocols 1"));
  EXPECT_TRUE(HasLine(first, "ended 1 steps 18/18"));

  const std::vector<std::string> second = RunInChild([&] {
    script = {
        LeaveTheFileWindow,
        [] {
          Note("protocols " + std::to_string(ProtocolRoot_ProtBase ? Entries_Tree(ProtocolRoot_ProtBase) : 0));
          Note(std::string("protocol file ") + Settings_Setup.ProtocolFile);
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("second start saw:\n" + Joined(second));
  EXPECT_TRUE(HasLine(second, "protocols 1"));
  EXPECT_TRUE(HasLine(second, "protocol file " + pro));
  EXPECT_TRUE(HasLine(second, "ended 1 steps 2/2"));
}

// The Notebook's lines, the last first.
std::string LastNotebookLineWith(const std::string& text) {
  for (int32_t i = RecordCount_BufferText(List_Shell); i >= 1; --i) {
    char t[300] = "";
    Get_BufferText(List_Shell, i, t);
    if (std::string(t).find(text) != std::string::npos) return t;
  }
  return "";
}

// The range list of the "Potentiostat" window shows the head's live range.
void NoteRangeShown() {
  const StatoState& s = State_StatoTypes;
  Note("range shown " + std::to_string(int(ListValue_PotDialog(39))) + " head " + std::to_string(Range_PotSim() + 2));
  Note("gain " + std::to_string(s.CurrentGain) + " code " + std::to_string(s.P.CurrentRange));
}

// The last recorded sweep: every sample's current against its potential over
// the model cell's resistance once its capacitor has settled after a step
// (settle seconds), and the mean potential before the step.
void NoteCurrentAgainstPotential(double ohms, double noise, double settle) {
  FileTrees& t = CurrTree_TreeTools;
  if (t.PulsedRoot == nullptr || Entries_Tree(t.PulsedRoot) < 1) return Note("no group");
  void* group = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
  void* series = Get_Tree(group, Entries_Tree(group));
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  TraceRecord *current = nullptr, *potential = nullptr;
  for (int32_t j = 1; sweep != nullptr && j <= Entries_Tree(sweep); ++j) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, j));
    if ((trace->DataKind & IMonBit_Pulsed) != 0 && !current) current = trace;
    if ((trace->DataKind & VMonBit_Pulsed) != 0 && !potential) potential = trace;
  }
  if (!current || !potential || current->DataPoints != potential->DataPoints) return Note("no traces");
  float *i = nullptr, *e = nullptr;
  if (!LoadTempTrace_DataFile(sweep, current, 1, i, current->DataPoints, 0, false, false)) return Note("no current");
  const std::vector<double> amperes(i, i + current->DataPoints);
  if (!LoadTempTrace_DataFile(sweep, potential, 1, e, potential->DataPoints, 0, false, false)) return Note("no potential");
  const int32_t n = potential->DataPoints;
  // A stored step of each trace and five times the converter's noise.
  const double within = 2.0 * std::fabs(current->DataFactor) + 5.0 * noise / State_StatoTypes.CurrentGain +
                        (2.0 * std::fabs(potential->DataFactor) + 5.0 * noise) / ohms;
  int32_t compared = 0, off = 0;
  double rest = 0.0, largest = 0.0;
  int32_t nRest = 0;
  double edge = 0.0;  // the time of the last step (the holding may have just changed)
  for (int32_t k = 1; k + 1 < n; ++k) {
    if (std::fabs(e[k] - e[k - 1]) > 0.005) edge = k * potential->XInterval;
    if (std::fabs(e[k] - e[k - 1]) > 0.005 || std::fabs(e[k + 1] - e[k]) > 0.005) continue;  // an edge
    // The membrane's capacitor charges after a step.
    if (edge >= 0.0 && k * potential->XInterval - edge < settle) continue;
    ++compared;
    largest = std::max(largest, std::fabs(amperes[size_t(k)]));
    if (std::fabs(amperes[size_t(k)] - e[k] / ohms) > within) ++off;
    if (k * potential->XInterval < 0.009) rest += e[k], ++nRest;
  }
  char text[160];
  std::snprintf(text, sizeof text, "samples %d off %d largest %g within %g", compared, off, largest, within);
  Note(text);
  std::snprintf(text, sizeof text, "rest potential %.3f", nRest ? rest / nRest : NAN);
  Note(text);
  Note("current follows potential " + std::to_string(compared > 500 && off == 0 && largest > 10.0 * within));
}

// The first session of a lab user on make run's configuration: a range and
// E-initial entered in the "Potentiostat" window, a sweep of "IV" stored, File >
// File Status; the range list shows the head's range at both starts.
TEST_F(AssembledProgramTest, HoldingReachesTheCellRangeIsShownAndFileStatusIsWellFormed) {
  const std::string folder = tmp;
  const std::vector<std::string> first = RunInChild([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          Note("potentiostat in front " + std::to_string(InFront(Dialog_PotBase)));
          NoteRangeShown();
          // The "200 nA" range and E-initial 50 mV, each item's procedure
          // run as the window runs it after the user's entry.
          const ListMenu* m = Dialog_PotBase.items[39]->part.list.menu;
          for (size_t k = 0; m != nullptr && k < m->entries.size(); ++k)
            if (m->entries[k].text == "200 nA") SetListValue_PotDialog(39, uint8_t(k));
          Execute_ModDialog(&Dialog_PotBase, 39);
          NoteRangeShown();
          State_StimBase.HoldingValue = 0.05;
          Execute_ModDialog(&Dialog_PotBase, 32);
          char text[120];
          std::snprintf(text, sizeof text, "E-initial %.3f", State_StatoTypes.EInitial);
          Note(text);
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        RecordingEnded,
        [] {
          const TanqSimConfig c = Config_TanqSim();
          NoteCurrentAgainstPotential(c.cell.rs + c.cell.rm, c.cell.noise,
                                      7.0 * c.cell.cm * c.cell.rs * c.cell.rm / (c.cell.rs + c.cell.rm));
          return Choose(FileMenu_ModMenus, "File Status");
        },
        [] {
          const std::string line = LastNotebookLineWith("free disk space:");
          Note("status line " + line);
          static const std::regex form(".*free disk space: *[0-9]+(\\.[0-9]*)? [kMGTPEZY]B\\. ");
          Note("status well formed " + std::to_string(std::regex_match(line, form)));
          QueueButton_PModal("Save and Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("first start saw:\n" + Joined(first));
  EXPECT_TRUE(HasLine(first, "potentiostat in front 1"));
  EXPECT_TRUE(HasLine(first, "E-initial 0.050"));
  EXPECT_TRUE(HasLine(first, "current follows potential 1"));
  EXPECT_TRUE(HasLine(first, "status well formed 1"));
  EXPECT_TRUE(HasLine(first, "ended 1 steps 9/9"));
  for (const std::string& l : first) {
    if (l.rfind("range shown ", 0) == 0) {
      EXPECT_EQ(l.substr(12, l.find(' ', 12) - 12), l.substr(l.rfind(' ') + 1)) << l;
    }
  }

  const std::vector<std::string> second = RunInChild([&] {
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          NoteRangeShown();
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("second start saw:\n" + Joined(second));
  EXPECT_TRUE(HasLine(second, "ended 1 steps 3/3"));
  int32_t shown = 0;
  for (const std::string& l : first) shown += l.rfind("range shown ", 0) == 0;
  for (const std::string& l : second) {
    if (l.rfind("range shown ", 0) != 0) continue;
    ++shown;
    EXPECT_EQ(l.substr(12, l.find(' ', 12) - 12), l.substr(l.rfind(' ') + 1)) << l;
  }
  EXPECT_EQ(3, shown);
}

TEST_F(AssembledProgramTest, TheConfigurationClosesByItsCloseBoxAndNewAsksForTheNameWithoutAutoNames) {
  const std::string folder = tmp;
  static std::string chosen;
  chosen = folder + "Chosen.dat";

  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Configuration"); },
        [] {
          Note("configuration in front " + std::to_string(InFront(Dialog_SetupDialog)));
          Note("auto names " + std::to_string(Settings_Setup.AutoName));
          MacroItem off{};
          off.value.boolean = false;
          Play(Dialog_SetupDialog, 110, off);  // "Auto Filename" off
          return true;
        },
        [] {
          Note("auto names after click " + std::to_string(Settings_Setup.AutoName));
          // While the Configuration window is active every menu but Help is
          // disabled (Windows > Close Front Window too); its close box
          // closes it through its checks.
          Note("windows menu enabled " +
               std::to_string(IsItemEnabled_PMenu(Info_ModMenus[SwitchMenu_WindowSwitch].systemMenu, 0)));
          PostClick_PEvents(Centre(GoAwayBoxRect_PScreen(Dialog_SetupDialog.systemWindow)));
          return true;
        },
        [] {
          Note("configuration closed " + std::to_string(!Dialog_SetupDialog.showing));
          Note("windows menu enabled after " +
               std::to_string(IsItemEnabled_PMenu(Info_ModMenus[SwitchMenu_WindowSwitch].systemMenu, 0)));
          ClearAppeared_PModal();
          AnswerChooser(chosen);
          return Choose(FileMenu_ModMenus, "New...");
        },
        [] {
          const FileTrees& t = CurrTree_TreeTools;
          Note("chooser asked " + std::to_string(!Appeared_PModal().empty()));
          Note("new file " + std::string(t.FilePath) + " " + std::to_string(t.DataFile.isOpen && t.Writable));
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "configuration in front 1"));
  EXPECT_TRUE(HasLine(lines, "auto names 1"));
  EXPECT_TRUE(HasLine(lines, "auto names after click 0"));
  EXPECT_TRUE(HasLine(lines, "windows menu enabled 0"));
  EXPECT_TRUE(HasLine(lines, "configuration closed 1"));
  EXPECT_TRUE(HasLine(lines, "windows menu enabled after 1"));
  EXPECT_TRUE(HasLine(lines, "chooser asked 1"));
  EXPECT_TRUE(HasLine(lines, "new file " + chosen + " 1"));
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 6/6"));
}

// The number of samples of the current trace of the last series.
int32_t StoredCurrentPoints() {
  FileTrees& t = CurrTree_TreeTools;
  if (t.PulsedRoot == nullptr || Entries_Tree(t.PulsedRoot) < 1) return 0;
  void* group = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
  void* series = Get_Tree(group, Entries_Tree(group));
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  for (int32_t j = 1; sweep != nullptr && j <= Entries_Tree(sweep); ++j) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, j));
    if ((trace->DataKind & IMonBit_Pulsed) != 0) return trace->DataPoints;
  }
  return 0;
}

// A sweep of a second or more is recorded continuously: the pulse
// generator's last segment lengthened to 1 s makes "IV" such a sweep; the
// oscilloscope shows its trace while it records, with "Auto Ser" off for
// the run and on again after it, and the whole sweep is stored.
TEST_F(AssembledProgramTest, ALongSweepIsDrawnWhileItRecordsContinuously) {
  const std::string folder = tmp;
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    static std::vector<uint32_t> before;
    static bool continuous, drawnWhileRunning, autoSeriesOffWhileRunning;
    continuous = drawnWhileRunning = autoSeriesOffWhileRunning = false;
    script = {
        LeaveTheFileWindow,
        [] { return Choose(FileMenu_ModMenus, "New..."); },
        [] { return Choose(SwitchMenu_WindowSwitch, "Pulse Generator"); },
        [] {
          TypeValue(Dialog_PgfDialog, ColumnBase_PgfFill(3) + 3, 1.0);
          StimChannel* c = GetCurrentChannel_PgfDialog();
          auto* s = c ? static_cast<StimSegment*>(Get_Tree(c, 3)) : nullptr;
          Note("segment 3 " + std::to_string(s ? s->Duration : -1.0));
          return Choose(SwitchMenu_WindowSwitch, "Oscilloscope");
        },
        [] {
          Note("oscilloscope in front " + std::to_string(InFront(Dialog_OsciDialog)));
          before = PlotPixels();
          return Choose(SwitchMenu_WindowSwitch, "Control Window");
        },
        [] {
          if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);  // "IV"
          return true;
        },
        [] {
          AdvanceFakeClock(0.005);
          if (State_StimBase.Acquiring && Running_Continuous) {
            continuous = true;
            autoSeriesOffWhileRunning = !Dialog_OsciDialog.items[kAutoSeries_OsciBase]->enabled;
            if (!drawnWhileRunning && Run_Continuous.DrawCount > 0) {
              const std::vector<uint32_t> now = PlotPixels();
              int32_t changed = 0;
              for (size_t i = 0; i < now.size() && i < before.size(); ++i) changed += now[i] != before[i];
              drawnWhileRunning = changed > 100;
            }
          }
          if (State_StimBase.Acquiring) return idleCalls > 400000;
          return true;
        },
        [] {
          Note("continuous " + std::to_string(continuous));
          Note("drawn while running " + std::to_string(drawnWhileRunning));
          Note("auto series off while running " + std::to_string(autoSeriesOffWhileRunning));
          Note("auto series on after " + std::to_string(Dialog_OsciDialog.items[kAutoSeries_OsciBase]->enabled));
          Note("stored points " + std::to_string(StoredCurrentPoints()));
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "segment 3 1.000000"));
  EXPECT_TRUE(HasLine(lines, "oscilloscope in front 1"));
  EXPECT_TRUE(HasLine(lines, "continuous 1"));
  EXPECT_TRUE(HasLine(lines, "drawn while running 1"));
  EXPECT_TRUE(HasLine(lines, "auto series off while running 1"));
  EXPECT_TRUE(HasLine(lines, "auto series on after 1"));
  EXPECT_TRUE(HasLine(lines, "stored points 10600"));
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 8/8"));
}

// The user double-clicks a window's number field, types a value and
// presses Return.
void TypeIntoField(DialogRecord& d, int32_t i, const std::string& text) {
  const PRect content = GetContentRect_PScreen(d.systemWindow);
  const DialogRect& r = d.items[i]->rect;
  const PPoint at{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2};
  PostClick_PEvents(at);
  PostClick_PEvents(at);
  for (char c : text) PostKey_PEvents(uint8_t(c));
  PostKey_PEvents(13);
}

// E-initial typed into the "Potentiostat" window replaces the field's value
// and reaches the head: the double click selects the field's text, and the
// field has its unit and limits from the start.
TEST_F(AssembledProgramTest, EInitialTypedIntoThePotentiostatWindowReachesTheHead) {
  const std::string folder = tmp;
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          Note("potentiostat in front " + std::to_string(InFront(Dialog_PotBase)));
          TypeIntoField(Dialog_PotBase, 32, "0.05");
          return true;
        },
        [] {
          AdvanceFakeClock(0.01);
          if (State_StatoTypes.EInitial == 0.0 && idleCalls < 2000) return false;
          char text[160];
          std::snprintf(text, sizeof text, "E-initial %.3f shown '%s'", State_StatoTypes.EInitial,
                        Dialog_PotBase.items[32]->text);
          Note(text);
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "potentiostat in front 1"));
  EXPECT_TRUE(HasLine(lines, "E-initial 0.050 shown '50.00 mV'"));
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 4/4"));
}

// After a damaged configuration (make run's cut short, the empty file
// included) the Startup Selection offers the attached simulated Tanq-B
// whatever potentiostat it proposes; the user picks the Stato P1 and the
// Tanq-B, and the program starts on them.
TEST_F(AssembledProgramTest, AfterADamagedConfigurationTheAttachedInterfaceCanBeChosen) {
  for (const std::size_t length : {std::size_t(0), std::size_t(90), std::size_t(200)}) {
    SCOPED_TRACE(length);
    const std::string folder = tmp + "cut" + std::to_string(length) + "/";
    mkdir(folder.c_str(), 0700);
    const std::vector<std::string> lines = RunInChild([&] {
      // Each case in a folder of its own.
      WriteConfiguration();
      path = folder + "Galvora.set";
      Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
      const std::string set = temp_folder::Slurp(path);
      temp_folder::Put(path, set.substr(0, std::min(length, set.size())));
      script = {
          [] {
            AdvanceFakeClock(0.01);
            if (!Dialog_StartDialog.open || !Dialog_StartDialog.showing) return idleCalls > 20000;
            Note("selection shown");
            Note("tanq-b selectable " + std::to_string(Dialog_StartDialog.items[21]->enabled));
            ClickItem(Dialog_StartDialog, 5);   // "Stato P1"
            ClickItem(Dialog_StartDialog, 21);  // "Tanq-B"
            ClickItem(Dialog_StartDialog, 1);   // "Continue"
            return true;
          },
          [] {
            AdvanceFakeClock(0.01);
            if (Dialog_StartDialog.open && Dialog_StartDialog.showing) return idleCalls > 40000;
            return true;
          },
          LeaveTheFileWindow,
          [] {
            Note("board " + std::to_string(Settings_Setup.ADBoard) + " potentiostat " +
                 std::to_string(Settings_Setup.ActiveAmpl));
            Note("head answers " + std::to_string(State_StatoTypes.Remote));
            QueueButton_PModal("Exit");
            PostKey_PEvents('q', 0, CmdKey_PEvents);
            return true;
          },
      };
      Start();
    });
    SCOPED_TRACE("the start saw:\n" + Joined(lines));
    EXPECT_TRUE(HasLine(lines, "selection shown"));
    EXPECT_TRUE(HasLine(lines, "tanq-b selectable 1"));
    EXPECT_TRUE(HasLine(lines, "board 1 potentiostat 1"));
    EXPECT_TRUE(HasLine(lines, "ended 1 steps 4/4"));
  }
}

// The clicks on the lower arrow band of a window's pop-up list, taller than
// the screen, that bring an entry into sight (the release that opens it
// counts as the first), the band's point and where the entry then shows:
// measured on a menu of the same entries placed where the list opens its
// own. Each click moves the pop-up by one entry's height.
struct ScrollToEntry {
  int32_t clicks = 0;
  PPoint band{};
  PRect entry{};
};
PMenu* MirrorOf(const DialogItem& it, const std::string& text, int16_t& wanted) {
  PMenu* mirror = NewMenu_PMenu(30000, "");
  wanted = 0;
  for (const ListMenuEntry& e : it.part.list.menu->entries) {
    if (e.separator) AppendSeparator_PMenu(mirror);
    else AppendItem_PMenu(mirror, e.text.c_str());
    if (e.text == text) wanted = int16_t(CountItems_PMenu(mirror));
  }
  return mirror;
}
// Where an entry of a window's pop-up list that fits the screen shows.
PRect EntryRect(DialogRecord& d, int32_t item, const std::string& text) {
  const DialogItem& it = *d.items[item];
  int16_t wanted = 0;
  PMenu* mirror = MirrorOf(it, text, wanted);
  int32_t h = 0, v = 0;
  LocalToGlobal_ModDialogTools(&d, it.rect.left, it.rect.top + it.textBaseline - 12, h, v);
  const int16_t shown = int16_t(*static_cast<const uint8_t*>(it.value) + 1);
  const PRect r = wanted ? PopUpItemRect_PMenu(mirror, v, h, shown, wanted) : PRect{};
  DisposeMenu_PMenu(mirror);
  return r;
}
ScrollToEntry ScrollingTo(DialogRecord& d, int32_t item, const std::string& text) {
  const DialogItem& it = *d.items[item];
  int16_t wanted = 0;
  PMenu* mirror = MirrorOf(it, text, wanted);
  int32_t h = 0, v = 0;
  LocalToGlobal_ModDialogTools(&d, it.rect.left, it.rect.top + it.textBaseline - 12, h, v);
  const int16_t shown = int16_t(*static_cast<const uint8_t*>(it.value) + 1);
  const PRect frame = PopUpFrame_PMenu(mirror, v, h, shown);
  // The pop-up opens with its shown entry at v; the menu scrolled by s
  // pixels shows its first entry's top at frame.top + 1 - s.
  const PRect opened = PopUpItemRect_PMenu(mirror, v, h, shown, shown);
  int32_t start = 0;
  while (start < 20000 && PopUpItemRect_PMenu(mirror, frame.top + 1 - start, h, 1, shown).top != opened.top) ++start;
  ScrollToEntry r;
  r.band = PPoint{(frame.left + frame.right) / 2, frame.bottom - MenuItemHeight_PMenu / 2};
  for (int32_t k = 1; wanted != 0 && k < 200; ++k) {
    const PRect e = PopUpItemRect_PMenu(mirror, frame.top + 1 - (start + k * MenuItemHeight_PMenu), h, 1, wanted);
    if (!EmptyRect_PTypes(e)) {
      r.clicks = k;
      r.entry = e;
      break;
    }
  }
  DisposeMenu_PMenu(mirror);
  return r;
}

// At the default 1024 x 768 the protocol editor's event pop-up is taller
// than the screen: clicks on its lower arrow band scroll it down to "Square
// Wave Voltammetry", which the user chooses, and the event is inserted; its
// pane's title ends before the Skip box.
TEST_F(AssembledProgramTest, TheEventPopUpScrollsToTheMethodsAndInsertsOne) {
  const std::string folder = tmp;
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Protocol Editor"); },
        [] {
          Note("editor in front " + std::to_string(InFront(Dialog_ProtDialog)));
          Press(Dialog_ProtDialog, 30);  // NEW
          DialogRecord& d = Dialog_ProtDialog;
          const ScrollToEntry swv = ScrollingTo(d, InsertAfter_ProtFill, "   Square Wave Voltammetry");
          Note("entry found " + std::to_string(swv.clicks > 0));
          const PRect content = GetContentRect_PScreen(d.systemWindow);
          const DialogRect& r = d.items[InsertAfter_ProtFill]->rect;
          const PPoint list{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2};
          // Pressed on the list, released on the pop-up's lower arrow band,
          // clicked there until the entry shows, and the entry clicked.
          PostMouseDown_PEvents(list);
          PostMouseUp_PEvents(swv.band);
          for (int32_t k = 1; k < swv.clicks; ++k) PostClick_PEvents(swv.band);
          PostClick_PEvents(Centre(swv.entry));
          return true;
        },
        [] {
          AdvanceFakeClock(0.01);
          int32_t found = 0;
          void* protocol = ProtocolRoot_ProtBase && Entries_Tree(ProtocolRoot_ProtBase) > 0
                               ? Get_Tree(ProtocolRoot_ProtBase, Entries_Tree(ProtocolRoot_ProtBase))
                               : nullptr;
          for (int32_t i = 1; protocol && i <= Entries_Tree(protocol); ++i)
            found += static_cast<ProtocolEvent*>(Get_Tree(protocol, i))->kind == EventKind(43);
          if (found == 0 && idleCalls < 2000) return false;
          Note("square wave voltammetry inserted " + std::to_string(found));
          // The pane's title, drawn anew, ends before the Skip box.
          DialogRecord& d = Dialog_ProtDialog;
          const std::string port = GetPortName_PDraw(GetWindowPort_PScreen(d.systemWindow));
          SetLogging_PDraw(true);
          ClearLog_PDraw();
          Update_ModDialog(&d);
          for (const PDrawOp& op : Log_PDraw())
            if (op.kind == "Text" && op.port == port && op.text == "Square Wave Voltammetry")
              Note("title clear of the skip box " + std::to_string(op.to.h < d.items[48]->rect.left));
          SetLogging_PDraw(false);
          ClearLog_PDraw();
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  EXPECT_TRUE(HasLine(lines, "editor in front 1"));
  EXPECT_TRUE(HasLine(lines, "entry found 1"));
  EXPECT_TRUE(HasLine(lines, "square wave voltammetry inserted 1"));
  EXPECT_TRUE(HasLine(lines, "title clear of the skip box 1"));
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 4/4"));
}

// GALVORA_HEAD naming a Stato K head while make run's configuration drives
// the Stato P1: the program starts on the configuration and says so in the
// Notebook.
TEST_F(AssembledProgramTest, AHeadTheConfigurationOverrulesIsNamedOnceTheProgramIsUp) {
  const std::string folder = tmp;
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    setenv("GALVORA_HEAD", "statok-F", 1);
    script = {
        LeaveTheFileWindow,
        [] {
          Note("said " + LastNotebookLineWith("GALVORA_HEAD"));
          Note("potentiostat " + std::to_string(Settings_Setup.ActiveAmpl));
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("the start saw:\n" + Joined(lines));
  bool said = false;
  for (const std::string& l : lines)
    said = said || l.rfind("said GALVORA_HEAD names a Stato K head (\"statok-f\"), but the configuration drives the ", 0) == 0;
  EXPECT_TRUE(said);
  EXPECT_TRUE(HasLine(lines, "potentiostat 1"));
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 2/2"));
}

// E-initial typed into the "Potentiostat" window and a current range chosen
// from its list are there again at the next start, in the window and on
// the head.
TEST_F(AssembledProgramTest, EInitialAndTheCurrentRangeAreKeptOverARestart) {
  const std::string folder = tmp;
  auto note = [] {
    char text[160];
    const uint8_t entry = ListValue_PotDialog(39);
    std::snprintf(text, sizeof text, "E-initial %.3f range '%s' head %d shown %d", State_StatoTypes.EInitial,
                  Dialog_PotBase.items[39]->part.list.menu->entries[entry].text.c_str(), Range_PotSim() + 2,
                  int(entry));
    Note(text);
  };
  static std::function<void()> noted;
  noted = note;
  const std::vector<std::string> first = RunInChild([&] {
    WriteConfiguration();
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          TypeIntoField(Dialog_PotBase, 32, "0.05");
          const PRect content = GetContentRect_PScreen(Dialog_PotBase.systemWindow);
          const DialogRect& r = Dialog_PotBase.items[39]->rect;
          PostMouseDown_PEvents(PPoint{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2});
          PostMouseUp_PEvents(Centre(EntryRect(Dialog_PotBase, 39, "200 nA")));
          return true;
        },
        [] {
          AdvanceFakeClock(0.01);
          const std::string& range = Dialog_PotBase.items[39]->part.list.menu->entries[ListValue_PotDialog(39)].text;
          if ((State_StatoTypes.EInitial == 0.0 || range != "200 nA") && idleCalls < 2000) return false;
          noted();
          QueueButton_PModal("Save and Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("first start saw:\n" + Joined(first));
  EXPECT_TRUE(HasLine(first, "ended 1 steps 4/4"));
  const std::vector<std::string> second = RunInChild([&] {
    script = {
        LeaveTheFileWindow,
        [] { return Choose(SwitchMenu_WindowSwitch, "Potentiostat"); },
        [] {
          noted();
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  SCOPED_TRACE("second start saw:\n" + Joined(second));
  for (const auto* lines : {&first, &second}) {
    bool kept = false;
    for (const std::string& l : *lines) {
      if (l.rfind("E-initial ", 0) != 0) continue;
      kept = l.rfind("E-initial 0.050 range '200 nA' head ", 0) == 0;
      // The head is on the range the list shows.
      const size_t head = l.find(" head "), shown = l.find(" shown ");
      EXPECT_EQ(l.substr(head + 6, shown - head - 6), l.substr(shown + 7)) << l;
    }
    EXPECT_TRUE(kept);
  }
  EXPECT_TRUE(HasLine(second, "ended 1 steps 3/3"));
}

}  // namespace
