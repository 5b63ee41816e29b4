// The analysis control modes in the whole program as `make run` starts it:
// with "EnableAssignedPool.On" and mode 2 a protocol records a series of
// sequence "IV" and one of "Ramp"; the first sweep of each series selects
// the method its sequence names, the data file's analysis tree receives
// both methods from the pool and loses its placeholder "unnamed". Opened
// again read only, a stored sweep of each series is analysed with its own
// method. In mode 1 without the tell-tale file the pool's methods are
// selected and nothing is copied into the file.
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/OnlineProcs.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "display/OsciDialog.h"
#include "pgf_editor/PgfBase.h"
#include "shell/MainMenus.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

std::string Script() {
  return (std::filesystem::path(GALVORA_FIXTURES).parent_path() / "analysis" / "onl_pool.py").string();
}

// The pool "IV", "Ramp" in the edition's default analysis file.
bool BuildPool(const std::string& out) {
  const std::string cmd = std::string(GALVORA_PYTHON) + " '" + Script() + "' '" + out + "' little pool --rename CV Ramp";
  return std::system(cmd.c_str()) == 0;
}

std::string MethodNames(void* root) {
  std::string names;
  for (int32_t i = 1; root && i <= Entries_Tree(root); ++i)
    names += std::string(static_cast<OnlineMethod*>(Get_Tree(root, i))->Name) + ",";
  return names;
}

std::string ActiveName() { return OnlineMethod_OnlineBase ? OnlineMethod_OnlineBase->Name : "none"; }

bool LeaveTheFileWindow() {
  if (Dialog_FileDialog.showing) {
    if (idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
    return idleCalls > 20000;
  }
  return true;
}

// The pulse generator's "IV" names the method "IV"; its copy "Ramp" names
// "Ramp" (as the editor's analysis field would set them).
bool NameTheSequences() {
  StimRoot* root = PgfPoolRoot_PgfBase;
  Stimulation* iv = nullptr;
  for (int32_t i = 1; root && i <= Entries_Tree(root); ++i) {
    auto* s = static_cast<Stimulation*>(Get_Tree(root, i));
    if (std::string(s->EntryName) == "IV") iv = s;
  }
  if (!iv) {
    Note("no IV sequence");
    return true;
  }
  Assign_Strings(iv->AnalName, "IV");
  const int32_t n = Entries_Tree(root);
  if (!Copy_Tree(PgfPoolTree_PgfBase, iv, root, n + 1)) Note("no copy");
  auto* ramp = static_cast<Stimulation*>(Get_Tree(root, n + 1));
  std::memset(ramp->EntryName, 0, sizeof ramp->EntryName);
  Assign_Strings(ramp->EntryName, "Ramp");
  std::memset(ramp->AnalName, 0, sizeof ramp->AnalName);
  Assign_Strings(ramp->AnalName, "Ramp");
  return true;
}

inline std::string lastActive;
inline std::string datPath;

// Waits for the protocol; every change of the active method is noted.
bool ProtocolEnded() {
  AdvanceFakeClock(0.005);
  if (ActiveName() != lastActive) {
    lastActive = ActiveName();
    Note("active " + lastActive);
  }
  if (idleCalls > 400000) return true;
  return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50;
}

class AnalysisControlProgramTest : public ProgramRunFixture {
 protected:
  std::vector<std::string> Record(bool assigned, int8_t mode) {
    const std::string pro = tmp + "Both.pro";
    const std::string pool = tmp + "DefAnalGal.onl";
    return RunInChild([&] {
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      WriteConfiguration();
      if (!BuildPool(pool)) Note("no pool");
      if (assigned) temp_folder::Put(tmp + "EnableAssignedPool.On", "");
      temp_folder::Put(pro,
                       "PROTOCOL-FILE 9\n\nPROTOCOL  \"Both\"\n"
                       "Series                           ( 0.000s): \"IV\",\"\",\"\"\n"
                       "Series                           ( 0.000s): \"Ramp\",\"\",\"\"\n");
      ProgramSettings& s = Settings_Setup;
      Assign_Strings(s.ProtocolFile, StrIn::C(pro.c_str()));
      Assign_Strings(s.OnlineFile, StrIn::C(pool.c_str()));
      s.OnlineControl = mode;
      StoreConfiguration();
      lastActive.clear();
      script = {
          LeaveTheFileWindow,
          NameTheSequences,
          [] {
            Note("mode " + std::to_string(Settings_Setup.OnlineControl));
            Note("pool " + MethodNames(MasterRoot_OnlineBase));
            return Choose(FileMenu_ModMenus, "New...");
          },
          [] {
            datPath = CurrTree_TreeTools.FilePath;
            Note("file methods " + MethodNames(CurrTree_TreeTools.OnlinePlotRoot));
            if (!State_StimBase.StoreData) ClickItem(Dialog_ControlDialog, Store_ControlDialog);
            return true;
          },
          [] { return Choose(Bar_MainMenus.ProtocolMenu, "Execute Both"); },
          ProtocolEnded,
          [] {
            Note("file methods " + MethodNames(CurrTree_TreeTools.OnlinePlotRoot));
            // The first function row of a measuring function chosen, then
            // "Cursor Bounds (%)": the oscilloscope's cursors measure for it.
            for (int32_t row = 1; row <= 4; ++row) {
              OnlineFunction* f = nullptr;
              if (GetFunction_OnlineFill(row, f) && CursorSourceVisible_OnlineFill(*f)) {
                Press(Dialog_OnlineDialog, 43 + 2 * row);
                break;
              }
            }
            Press(Dialog_OnlineDialog, 63);
            Note("cursors " + std::to_string(CursorsOn_OsciDialog) + " " + std::to_string(State_StimBase.CursorsActive));
            return Choose(FileMenu_ModMenus, "Close");
          },
          [] {
            AnswerChooser(datPath);
            return Choose(FileMenu_ModMenus, "Open Read Only...");
          },
          [] {
            // Each series' first stored sweep analysed offline, as a
            // replay does.
            Note("read only " + std::to_string(!CurrTree_TreeTools.Writable));
            Note("stored methods " + MethodNames(CurrTree_TreeTools.OnlinePlotRoot));
            RootRecord* root = CurrTree_TreeTools.PulsedRoot;
            for (int32_t g = 1; root && g <= Entries_Tree(root); ++g) {
              auto* group = static_cast<GroupRecord*>(Get_Tree(root, g));
              for (int32_t i = 1; i <= Entries_Tree(group); ++i) {
                auto* series = static_cast<SeriesRecord*>(Get_Tree(group, i));
                auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
                if (!sweep) continue;
                auto* sequence = static_cast<Stimulation*>(Get_Tree(CurrTree_TreeTools.StimRoot, sweep->StimCount));
                OfflineAnalysis_OnlineRun(series, sweep, sequence, true, true);
                Note("offline " + std::string(sequence ? sequence->EntryName : "?") + " " + ActiveName());
              }
            }
            Quit();
            return true;
          },
      };
      Run();
      for (const std::string& t : AlertTexts()) Note("A " + t);
    });
  }
};

TEST_F(AnalysisControlProgramTest, AssignedMethodsFollowTheSeriesIntoTheDataFile) {
  const std::vector<std::string> seen = Record(true, 2);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  SCOPED_TRACE("the run saw:\n" + all);
  EXPECT_TRUE(HasLine(seen, "mode 2"));
  EXPECT_TRUE(HasLine(seen, "pool IV,Ramp,"));
  EXPECT_TRUE(HasLine(seen, "file methods unnamed,"));
  EXPECT_TRUE(HasLine(seen, "active IV"));
  EXPECT_TRUE(HasLine(seen, "active Ramp"));
  EXPECT_TRUE(HasLine(seen, "file methods IV,Ramp,"));
  EXPECT_TRUE(HasLine(seen, "cursors 1 1"));
  EXPECT_TRUE(HasLine(seen, "read only 1"));
  EXPECT_TRUE(HasLine(seen, "stored methods IV,Ramp,"));
  EXPECT_TRUE(HasLine(seen, "offline IV IV"));
  EXPECT_TRUE(HasLine(seen, "offline Ramp Ramp"));
}

TEST_F(AnalysisControlProgramTest, WithoutTheTellTaleFileThePoolMethodsAreSelected) {
  const std::vector<std::string> seen = Record(false, 1);
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  SCOPED_TRACE("the run saw:\n" + all);
  EXPECT_TRUE(HasLine(seen, "mode 1"));
  EXPECT_TRUE(HasLine(seen, "active IV"));
  EXPECT_TRUE(HasLine(seen, "active Ramp"));
  EXPECT_TRUE(HasLine(seen, "file methods Def-1,"));
  EXPECT_FALSE(HasLine(seen, "file methods IV,Ramp,"));
}

}  // namespace
