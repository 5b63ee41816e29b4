// The whole program as `make run` starts it, headless, given bad answers
// through its menus and real dialogs: every file chooser cancelled, a
// file that is gone when the chooser names it, a folder where nothing can
// be written, a menu chosen while a recording runs. Nothing crashes or
// hangs, the user reads what went wrong, and nothing is lost: the pool,
// the open data file and the recording stay as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotSim.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/WindowSwitch.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "core/Startup.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "platform/tanq/TanqSim.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/Program.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

std::string quitPool;

// The alerts and Notebook lines since the last call, one line each.
std::vector<std::string> SaidSinceLast() {
  std::vector<std::string> out;
  for (const PModalRecord& r : Appeared_PModal()) {
    const bool chooser = r.layout == 0 && (r.name == "Open" || r.name == "Save");
    out.push_back((chooser ? "chooser " : "alert ") + (r.texts.empty() ? std::string() : r.texts[0]));
  }
  ClearAppeared_PModal();
  for (int32_t i = 1; List_Shell && i <= RecordCount_BufferText(List_Shell); ++i) {
    char t[300];
    Get_BufferText(List_Shell, i, t);
    out.push_back(std::string("line ") + t);
  }
  if (List_Shell) Remove_BufferText(List_Shell, 1, RecordCount_BufferText(List_Shell));
  return out;
}
void NoteSaid(const std::string& what) {
  for (const std::string& s : SaidSinceLast()) Note(what + ": " + s);
}
int32_t Series() {
  const FileTrees& t = CurrTree_TreeTools;
  int32_t n = 0;
  for (int32_t g = 1; t.PulsedRoot && g <= Entries_Tree(t.PulsedRoot); ++g) n += Entries_Tree(Get_Tree(t.PulsedRoot, g));
  return n;
}
int32_t Protocols() { return ProtocolRoot_ProtBase ? Entries_Tree(ProtocolRoot_ProtBase) : 0; }

class BadInputProgramTest : public ProgramRunFixture {
 protected:
  // One start of the program, as `make run` starts it.
  void Start() {
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    Run();
  }
};

TEST_F(BadInputProgramTest, CancelledGoneUnwritableAndBusyAnswersLoseNothing) {
  const std::string folder = tmp;
  const std::vector<std::string> lines = RunInChild([&] {
    WriteConfiguration();
    const std::string gone = folder + "Gone.dat";
    quitPool = folder + "Quit.pro";
    const std::string unwritable = "/proc/Galvora.pro";
    // Each case: what the user does (menus, items, answers), then what the
    // program shows; the lines are checked by the parent.
    struct Case {
      const char* name;
      std::function<void()> act;
    };
    static std::vector<Case> cases;
    cases = {
        {"open read only cancelled",
         [] {
           QueueButton_PModal("Cancel");
           Choose(FileMenu_ModMenus, "Open Read Only...");
         }},
        {"open modify cancelled",
         [] {
           QueueButton_PModal("Cancel");
           Choose(FileMenu_ModMenus, "Open Modify...");
         }},
        {"open of a file that is gone", [gone] {
           AnswerChooser(gone);
           Choose(FileMenu_ModMenus, "Open Read Only...");
         }},
        {"protocol load cancelled",
         [] {
           QueueButton_PModal("Cancel");
           Press(Dialog_ProtDialog, 23);
         }},
        {"protocol save cancelled",
         [] {
           QueueButton_PModal("Cancel");
           Press(Dialog_ProtDialog, 26);
         }},
        {"protocol save into a folder that takes nothing", [unwritable] {
           AnswerChooser(unwritable);
           Press(Dialog_ProtDialog, 26);
         }},
    };
    static size_t k = 0;
    k = 0;
    script = {
        [] {
          if (Dialog_FileDialog.showing) Execute_ModDialog(&Dialog_FileDialog, 2);
          return !Dialog_FileDialog.showing;
        },
        [] { return Choose(SwitchMenu_WindowSwitch, "Protocol Editor"); },
        [] {
          // A protocol of one event, not saved yet.
          Press(Dialog_ProtDialog, 30);
          MacroItem r{};
          r.item = int16_t(InsertAfter_ProtFill);
          r.value.words[0] = 18;
          StoreItemValue_ModDialog(&Dialog_ProtDialog, InsertAfter_ProtFill, Dialog_ProtDialog.lastValue, false);
          PlaybackItem_ModDialog(&Dialog_ProtDialog, r, true);
          SaidSinceLast();
          return true;
        },
        [] {
          // One case per pass; what it said and what was left after it.
          if (k > 0) {
            NoteSaid(cases[k - 1].name);
            Note(std::string(cases[k - 1].name) + ": file open " +
                 std::to_string(CurrTree_TreeTools.DataFile.isOpen) + ", protocols " + std::to_string(Protocols()) +
                 ", queued " + std::to_string(QueuedAnswers_PModal()));
          }
          if (k == cases.size()) return true;
          cases[k++].act();
          return false;
        },
        // A recording runs: the File menu's Open is refused with a message,
        // the recording goes on and is stored.
        [] {
          if (Choose(FileMenu_ModMenus, "New...") && !State_StimBase.StoreData)
            ClickItem(Dialog_ControlDialog, Store_ControlDialog);
          return true;
        },
        [] {
          BringToFront_ModDialog(&Dialog_ControlDialog);
          SaidSinceLast();
          ClickItem(Dialog_ControlDialog, FirstSeqButton_ControlPool);
          return true;
        },
        [] {
          Note("recording " + std::to_string(State_StimBase.Acquiring));
          QueueButton_PModal("Cancel");
          return Choose(FileMenu_ModMenus, "Open Read Only...");
        },
        [] {
          AdvanceFakeClock(0.005);
          if (State_StimBase.Acquiring) return idleCalls > 200000;
          NoteSaid("menu while recording");
          Note("stored series " + std::to_string(Series()) + " file open " +
               std::to_string(CurrTree_TreeTools.DataFile.isOpen));
          // The quit saves the protocol pool that was never saved: the
          // chooser takes its name.
          ClearAnswers_PModal();
          QueueButton_PModal("Exit");
          QueueButton_PModal("Save");  // "The Protocol was modified:"
          AnswerChooser(quitPool);
          PostKey_PEvents('q', 0, CmdKey_PEvents);
          return true;
        },
    };
    Start();
  });
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  SCOPED_TRACE("the program saw:\n" + all);
  const struct {
    const char* line;
  } expected[] = {
      {"open read only cancelled: file open 0, protocols 1, queued 0"},
      {"open modify cancelled: file open 0, protocols 1, queued 0"},
      {"open of a file that is gone: file open 0, protocols 1, queued 0"},
      {"protocol load cancelled: file open 0, protocols 1, queued 0"},
      {"protocol save cancelled: file open 0, protocols 1, queued 0"},
      {"protocol save into a folder that takes nothing: file open 0, protocols 1, queued 0"},
      {"recording 1"},
      {"menu while recording: line Cannot access files: still acquiring or busy... "},
      {"stored series 1 file open 1"},
  };
  for (const auto& e : expected) EXPECT_TRUE(HasLine(lines, e.line)) << e.line;
  // A cancelled chooser says nothing more; the unwritable folder is named.
  for (const std::string& l : lines) {
    if (l.rfind("open read only cancelled: ", 0) == 0 || l.rfind("protocol save cancelled: ", 0) == 0) {
      EXPECT_EQ(l.find("alert "), std::string::npos) << l;
    }
  }
  bool told = false;
  for (const std::string& l : lines)
    told = told || (l.rfind("protocol save into a folder that takes nothing: alert ", 0) == 0 ||
                    l.rfind("protocol save into a folder that takes nothing: line ", 0) == 0);
  EXPECT_TRUE(told) << "the failed save is reported";
  EXPECT_TRUE(HasLine(lines, "ended 1 steps 8/8"));
}

}  // namespace

// A screen size given in the environment that no screen has: the program
// starts headless on a usable screen, comes up and quits by itself.
TEST_F(BadInputProgramTest, AnImpossibleScreenSizeNeitherCrashesNorHangs) {
  const std::string folder = tmp;
  for (const char* screen : {"1x1", "100000x100000", "0x0", "-5x-5", "junk"}) {
    SCOPED_TRACE(screen);
    const std::vector<std::string> lines = RunInChild([&] {
      WriteConfiguration();
      // Started as main() starts it, the back end chosen by the environment.
      Shutdown_PBackend();
      setenv("GALVORA_BACKEND", "headless", 1);
      setenv("GALVORA_SCREEN", screen, 1);
      setenv("GALVORA_AUTOQUIT", "1", 1);
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      Clear_Strings(SettingsFile_StimBase);
      Terminated_MacEnv = false;
      Shutdown_Buffer();
      Initialize_PBackend();
      InitModule_Program();
      InitModule_AppEnvironment();
      DefineProgramProc_MacEnv = Define_Program;
      Install_AmplifierStep();
      const std::string set = folder + "Galvora.set";
      char program[] = "galvora";
      char* argv[] = {program, const_cast<char*>(set.c_str()), nullptr};
      char* envp[] = {nullptr};
      Main_Startup(2, argv, envp);
      const PRect s = ScreenRect_PScreen();
      Note("screen " + std::to_string(s.right - s.left) + "x" + std::to_string(s.bottom - s.top));
      Note("ended " + std::to_string(Terminated_MacEnv));
      Shutdown_PBackend();
    });
    EXPECT_TRUE(HasLine(lines, "screen 1024x768"));
    EXPECT_TRUE(HasLine(lines, "ended 1"));
  }
}
