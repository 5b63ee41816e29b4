// The whole program, headless on the simulated Tanq-B with `make run`'s
// configuration: the user opens the Protocol Editor from the Windows menu,
// makes a protocol with NEW, inserts "   Acquire Series" after its first
// event, types the sequence name "Test" into the Series pane, records a
// click into the Control window as a Command event, saves the ".pro"
// through the program's file chooser (answered with the path typed into its
// name field), runs the protocol from the Protocols
// menu into a new data file and quits, saving the configuration. Started
// again, the program loads the protocol file with the same events. Each
// start runs in a child process of its own, as a new start of the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotSim.h"
#include "control/ControlDialog.h"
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
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "platform/tanq/TanqSim.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "shell/AmplifierStep.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

// The events of the current protocol, one line each: kind and text.
std::string EventLines() {
  std::string out;
  for (int32_t k = 1; Protocol_ProtBase && k <= Entries_Tree(Protocol_ProtBase); ++k) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, k));
    char text[81] = "";
    if (e->kind == Series_EventKind) std::memcpy(text, Params_ProtBase<SeriesParams>(e).sequence, 32);
    if (e->kind == Command_EventKind) std::memcpy(text, Params_ProtBase<CommandParams>(e).commandText, 80);
    out += "event " + std::to_string(int(e->kind)) + " " + text + "\n";
  }
  return out;
}

class ProgramSessionTest : public ProgramRunFixture {
 protected:
  // One start of the program, as `make run` starts it; what it saw goes
  // into the report, the Notebook and the alerts last.
  void Start() {
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    RunToQuit();
    for (const std::string& l : NotebookLines()) Note("N " + l);
    for (const std::string& t : AlertTexts()) Note("A " + t);
  }
};

TEST_F(ProgramSessionTest, AProtocolMadeInTheEditorRecordsTheSeriesOfTestAndLoadsAtTheNextStart) {
  const std::string folder = tmp;
  const std::string pro = folder + "Session.pro";

  // ---- the first start ----
  const std::vector<std::string> first = RunInChild([&] {
    WriteConfiguration();
    std::string dat;
    script = {
        NoDataFileAtStart,
        [] {
          // No protocol file yet: the pool is empty. Windows menu: "Protocol Editor".
          Note("pool at start " + std::to_string(ProtocolRoot_ProtBase ? Entries_Tree(ProtocolRoot_ProtBase) : 0));
          const int32_t item = MenuItem(SwitchMenu_WindowSwitch, "Protocol Editor");
          Note("switch item " + std::to_string(item > 0));
          ChooseItem(SwitchMenu_WindowSwitch, item);
          return true;
        },
        [&dat] {
          Note("editor in front " + std::to_string(Dialog_ProtDialog.open && Dialog_ProtDialog.inFront));
          // Store on in the Control window: a new data file.
          DialogRecord* c = &Dialog_ControlDialog;
          StoreItemValue_ModDialog(c, Store_ControlDialog, c->lastValue, false);
          MacroItem r = c->lastValue;
          r.item = Store_ControlDialog;
          r.value.boolean = true;
          PlaybackItem_ModDialog(c, r, true);
          dat = CurrTree_TreeTools.FilePath;
          Note("data file " + dat);
          Note("storing " + std::to_string(Storing_FileIO()));
          // The lab's pool holds the sequence "Test".
          Stimulation* s = GetIndexedSequence_PgfDialog(1);
          if (s) Assign_Strings(s->EntryName, "Test");
          Press(Dialog_ProtDialog, 30);  // NEW
          const int32_t made = Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : -1;
          Note("new protocol events " + std::to_string(made));
          PickEntry(Dialog_ProtDialog, InsertAfter_ProtFill, 18);  // "   Acquire Series"
          Note("current kind " + std::to_string(Event_ProtBase ? int(Event_ProtBase->kind) : -1));
          Note("sequence field shown " + std::to_string(!Items_ProtDialog[51]->hidden));
          // The name field shows the sequence; the user picks "Test" in the
          // sequence list beside it (place 1).
          PickEntry(Dialog_ProtDialog, PGFList_ProtFill, 1);
          Note(std::string("sequence name ") + static_cast<char*>(Items_ProtDialog[51]->value));
          Press(Dialog_ProtDialog, 40);  // Record Macros
          Note("recording " + std::to_string(RecordingActive_ModDialog));
          BringToFront_ModDialog(&Dialog_ControlDialog);
          return true;
        },
        [] {
          ClickItem(Dialog_ControlDialog, TimerSet_ControlDialog);
          return true;
        },
        [pro] {
          BringToFront_ModDialog(&Dialog_ProtDialog);
          Play(Dialog_ProtDialog, 40, MacroItem{});  // "Stop Recording" switched off
          Note("recording " + std::to_string(RecordingActive_ModDialog));
          // The program's file chooser: the user types the path and saves.
          PScriptedAnswer name;
          name.item = 1;
          name.texts = {{8, pro}};
          QueueAnswer_PModal(name);
          Press(Dialog_ProtDialog, 26);  // SAVE
          Note("saved");
          seen += EventLines();
          // Protocols menu: "Execute" the protocol.
          const int32_t n = Protocol_ProtBase ? GetEntry_Tree(Protocol_ProtBase) : 1;
          ChooseItem(Bar_MainMenus.ProtocolMenu, Bar_MainMenus.FirstExecuteIndex + n - 1);
          char t[80];
          GetItemText_ModMenus(Bar_MainMenus.ProtocolMenu, Bar_MainMenus.FirstExecuteIndex + n - 1, t);
          Note(std::string("menu ") + t);
          return true;
        },
        [] {
          Note("running " + std::to_string(State_StimBase.ProtocolRunning));
          return true;
        },
        [] {
          AdvanceFakeClock(0.005);
          if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) return idleCalls > 200000;
          Note("protocol ended");
          QueueButton_PModal("Save and Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
    Shutdown_Tanq();
    Shutdown_MacEnv();
    // The data file opened again, read only: its series and their labels.
    CurrTree_TreeTools = FileTrees{};
    InitModule_DataFile();
    InitModule_FileIO();
    Assign_Strings(Settings_Setup.DataFile, StrIn::C(dat.c_str()));
    if (dat.empty() || !OpenFiles_FileIO(true, false, ReadFile_FileIO, true)) return Note("no data file");
    FileTrees& t = CurrTree_TreeTools;
    for (int32_t g = 1; t.PulsedRoot && g <= Entries_Tree(t.PulsedRoot); ++g) {
      void* group = Get_Tree(t.PulsedRoot, g);
      for (int32_t k = 1; k <= Entries_Tree(group); ++k) {
        auto* series = static_cast<SeriesRecord*>(Get_Tree(group, k));
        Note(std::string("series ") + series->SeriesLabel + " sweeps " + std::to_string(Entries_Tree(series)));
      }
    }
    CloseFiles_FileIO(false);
  });
  std::string all;
  for (const std::string& l : first) all += l + "\n";
  SCOPED_TRACE("first start saw:\n" + all);
  EXPECT_TRUE(HasLine(first, "pool at start 0")) << "no protocol file yet";
  EXPECT_TRUE(HasLine(first, "switch item 1"));
  EXPECT_TRUE(HasLine(first, "editor in front 1"));
  EXPECT_TRUE(HasLine(first, "storing 1"));
  EXPECT_TRUE(HasLine(first, "current kind 2"));
  EXPECT_TRUE(HasLine(first, "sequence field shown 1"));
  EXPECT_TRUE(HasLine(first, "recording 1"));
  EXPECT_TRUE(HasLine(first, "recording 0"));
  EXPECT_TRUE(HasLine(first, "running 1"));
  EXPECT_TRUE(HasLine(first, "protocol ended"));
  EXPECT_TRUE(HasLine(first, "ended 1 steps 7/7"));
  for (const std::string& l : first) EXPECT_EQ(l.find("Opening Protocol"), std::string::npos) << l;
  // NEW makes an empty protocol, so the Series is its first event; the
  // recorded click follows it.
  EXPECT_TRUE(HasLine(first, "new protocol events 0"));
  std::vector<std::string> events;
  for (const std::string& l : first)
    if (l.rfind("event ", 0) == 0) events.push_back(l);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "event 2 Test");
  EXPECT_EQ(events[1], "event 18 N  TimerSet") << "the ID-form line of the Control window's \"Set\" button";
  bool stored = false;
  for (const std::string& l : first) stored = stored || l.rfind("series Test sweeps ", 0) == 0;
  EXPECT_TRUE(stored) << "the data file holds the series of \"Test\"";
  const std::string file = temp_folder::Slurp(pro);
  EXPECT_NE(file.find("\"Test\""), std::string::npos) << file;
  EXPECT_NE(temp_folder::Slurp(folder + "Galvora.set").find(pro), std::string::npos) << "the configuration names the file";

  // ---- the second start: the protocol file loads with the same events ----
  const std::vector<std::string> second = RunInChild([&] {
    script = {
        NoDataFileAtStart,
        [] {
          seen += EventLines();
          Note(std::string("title ") + Items_ProtDialog[0]->text);
          QueueButton_PModal("Exit");
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
    Shutdown_Tanq();
    Shutdown_MacEnv();
  });
  all.clear();
  for (const std::string& l : second) all += l + "\n";
  SCOPED_TRACE("second start saw:\n" + all);
  EXPECT_TRUE(HasLine(second, "ended 1 steps 2/2"));
  std::vector<std::string> loaded;
  for (const std::string& l : second)
    if (l.rfind("event ", 0) == 0) loaded.push_back(l);
  EXPECT_EQ(loaded, events);
  EXPECT_TRUE(HasLine(second, "title Protocol Editor:  Session"));
}

}  // namespace
