// The analysis pool in the whole program as `make run` starts it: the
// start loads the edition's default analysis file from the settings folder,
// a new data file gets an analysis tree of its own, and after a method was
// renamed the quit's question saves the pool into the file the user
// confirms, byte for byte as tests/analysis/onl_pool.py builds the renamed
// pool.
#include <filesystem>
#include <sstream>

#include "analysis/OnlineProcs.h"
#include "datafile/TreeTools.h"
#include "tests/ProgramRun.h"
#include "tracewin/FileDialog.h"

namespace {

std::string Script() {
  return (std::filesystem::path(GALVORA_FIXTURES).parent_path() / "analysis" / "onl_pool.py").string();
}

bool BuildPool(const std::string& out, const std::string& options) {
  const std::string cmd = std::string(GALVORA_PYTHON) + " '" + Script() + "' '" + out + "' little pool " + options;
  return std::system(cmd.c_str()) == 0;
}

std::string Value(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& l : lines)
    if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
  return "";
}

class AnalysisPoolProgramTest : public ProgramRunFixture {};

TEST_F(AnalysisPoolProgramTest, TheStartLoadsTheDefaultFileAndTheQuitSavesTheRenamedPool) {
  const std::string file = tmp + "DefAnalGal.onl";
  ASSERT_TRUE(BuildPool(file, "--version-text 'an older writer'"));
  const std::vector<std::string> seen = RunInChild([&] {
    WriteConfiguration();
    setenv("GALVORA_SIMULATE", "tanq-b", 1);
    script = {
        [] {
          if (Dialog_FileDialog.showing && idleCalls % 50 == 1) ClickItem(Dialog_FileDialog, 2);
          return !Dialog_FileDialog.showing || idleCalls > 20000;
        },
        [] {
          std::string names;
          for (int32_t i = 1; MasterRoot_OnlineBase && i <= Entries_Tree(MasterRoot_OnlineBase); ++i)
            names += std::string(static_cast<OnlineMethod*>(Get_Tree(MasterRoot_OnlineBase, i))->Name) + ",";
          Note("methods " + names);
          Note("file " + std::string(Settings_Setup.OnlineFile));
          Note("title " + std::string(Title_OnlineProcs));
          Note("active " + std::string(OnlineMethod_OnlineBase ? OnlineMethod_OnlineBase->Name : "none"));
          Note("changed " + std::to_string(State_StimBase.OnlineChanged));
          Note("slots " + std::to_string(Settings_Setup.TcKind[0]) + " " +
               std::to_string(Settings_Setup.TcEnumerator[0] + 1) + " " + std::to_string(Settings_Setup.TcKind[1]) +
               " " + std::to_string(Settings_Setup.TcEnumerator[1] + 1));
          Note("version " + std::string(TextVersion_StimBase));
          return Choose(FileMenu_ModMenus, "New...");
        },
        [] {
          const FileTrees& t = CurrTree_TreeTools;
          const auto* root = static_cast<const OnlineRoot*>(t.OnlinePlotRoot);
          Note("data file analysis " + std::to_string(root != nullptr) + " " +
               std::to_string(root ? root->Version : 0) + " " + std::to_string(root ? Entries_Tree(t.OnlinePlotRoot) : -1));
          // The "Name" item of the "Analysis" window takes the new name.
          DoNameOnline_OnlineProcs("Ramp");
          Note("changed " + std::to_string(State_StimBase.OnlineChanged));
          QueueButton_PModal("Exit");
          QueueButton_PModal("Save");  // "The Analysis was modified:"
          AnswerChooser(std::string(Settings_Setup.OnlineFile));
          Quit();
          return true;
        },
    };
    Run();
    for (const std::string& t : AlertTexts()) Note("A " + t);
  });
  std::string all;
  for (const std::string& l : seen) all += l + "\n";
  SCOPED_TRACE("the run saw:\n" + all);
  EXPECT_TRUE(HasLine(seen, "methods IV,CV,"));
  EXPECT_TRUE(HasLine(seen, "file " + file));
  EXPECT_TRUE(HasLine(seen, "title Analysis:  DefAnalGal"));
  EXPECT_TRUE(HasLine(seen, "active IV"));
  EXPECT_TRUE(HasLine(seen, "changed 0"));
  // Opened, the tree receives one default method (the "Analysis" window).
  EXPECT_TRUE(HasLine(seen, "data file analysis 1 11 1"));
  EXPECT_TRUE(HasLine(seen, "changed 1"));
  EXPECT_TRUE(HasLine(seen, "A The Analysis was modified:"));

  std::istringstream slots(Value(seen, "slots"));
  std::string k1, e1, k2, e2;
  slots >> k1 >> e1 >> k2 >> e2;
  const std::string expected = tmp + "expected.onl";
  ASSERT_TRUE(BuildPool(expected, "--rename IV Ramp --version-text '" + Value(seen, "version") + "' --slot1 " + k1 +
                                      " " + e1 + " --slot2 " + k2 + " " + e2));
  EXPECT_EQ(temp_folder::Slurp(file), temp_folder::Slurp(expected));
}

}  // namespace
