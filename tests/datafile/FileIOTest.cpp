// The data file handling's guard, storing test, empty-tree test and message
// procedure; choosing files (prompts, filters, extensions, name tests and
// the replace question), hidden folders, full paths and read-only flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/IOFiles.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "tests/datafile/DataFixture.h"

namespace {

using temp_folder::Exists;
using temp_folder::Put;

// Fixture for the file-choosing and file-access procedures; every test starts from the state
// DataFixture sets up, with the file module initialized on top of it.
class FileIOTest : public DataFixture {
 protected:
  // The base setup runs first, so InitModule_FileIO is called over the fixture's freshly built
  // trees and state.
  void SetUp() override {
    DataFixture::SetUp();
    InitModule_FileIO();
  }
  // Both are references to the globals, so a test that sets a field through t or s changes the
  // state the procedures under test read.
  FileTrees& t = CurrTree_TreeTools;
  StimBaseState& s = State_StimBase;

  // Runs the chooser, which the user answers with answer (empty: Cancel);
  // returns its result and the path afterwards.
  bool Select(std::string& path, const char* extension, uint8_t mode, const std::string& answer) {
    // The answer is queued before the chooser is called, so the chooser takes it as the user's
    // reply.
    QueueFile_Test(answer);
    // The chooser edits this zeroed 256-byte buffer in place, so the starting name goes in here
    // and the result is read back from it.
    char text[256] = {};
    Assign_Strings(text, StrIn::C(path.c_str()));
    // "stimulus file" is the kind text that shows up in the chooser's prompts, as in "Select new
    // stimulus file:".
    const bool ok = SelectFile_FileIO(text, "stimulus file", StrIn::C(extension), mode, false);
    // The buffer is copied back even when the call fails, which is how the tests see that a
    // cancelled choice leaves the name unchanged.
    path = text;
    return ok;
  }
};

// Access is allowed with neither flag set, or with both flags set and status 5; status 3 or 4 with
// a flag set is refused.
TEST_F(FileIOTest, AccessGuardRefusesWhileAcquiringOrBusyUnlessQuitting) {
  struct Case {
    bool acquiring, busy;
    uint8_t status;
    bool allowed;
  } cases[] = {{false, false, 0, true}, {true, false, 0, false}, {false, true, 3, false},
               {true, true, 4, false},  {true, true, 5, true}};
  for (const Case& c : cases) {
    // Hooks are reset for each case, so DefaultLines_Hooks holds only the lines written by this
    // case.
    ResetDefaults_Hooks();
    s.Acquiring = c.acquiring;
    s.Running = c.busy;
    s.ControlStatus = c.status;
    // The streamed values name the failing case in the test output.
    EXPECT_EQ(FileAccessAllowed_FileIO(), c.allowed) << c.acquiring << c.busy << int(c.status);
    // A refusal writes exactly this one notebook line, and an allowed access writes none.
    const std::vector<std::string> expected =
        c.allowed ? std::vector<std::string>{}
                  : std::vector<std::string>{"Cannot access files: still acquiring or busy... "};
    EXPECT_EQ(DefaultLines_Hooks, expected);
  }
}

// The fixture starts with an open, writable file. Each of the three conditions is switched off in
// turn while the other two are restored.
TEST_F(FileIOTest, StoringNeedsTheSwitchAndAWritableOpenFile) {
  s.StoreData = true;
  EXPECT_TRUE(Storing_FileIO());
  t.Writable = false;  // read only
  EXPECT_FALSE(Storing_FileIO());
  t.Writable = true;
  s.StoreData = false;
  EXPECT_FALSE(Storing_FileIO());
  s.StoreData = true;
  t.DataFile.isOpen = false;
  EXPECT_FALSE(Storing_FileIO());
}

// The fixture's tree starts with one group and no series.
TEST_F(FileIOTest, EmptyTreeMeansNothingWorthStoring) {
  // One group without series.
  EXPECT_TRUE(PulsedTreeIsEmpty_FileIO());
  GroupRecord* group = t.Selection.Group;
  SeriesRecord* series = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
  SetStore_Tree(series, false);
  EXPECT_TRUE(PulsedTreeIsEmpty_FileIO());  // its only series is not to be stored
  SetStore_Tree(series, true);
  EXPECT_FALSE(PulsedTreeIsEmpty_FileIO());
  SetStore_Tree(series, false);
  SeriesRecord* second = nullptr;
  // The second series keeps its store flag as created and makes the tree non-empty, although the
  // first is still marked not to be stored.
  ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, second, 0));
  EXPECT_FALSE(PulsedTreeIsEmpty_FileIO());

  // Two empty groups hold something (a new group was asked for).
  void* g = group;
  // Once its only group is deleted, the tree holds no group at all.
  Delete_Tree(t.PulsedTree, g);
  EXPECT_TRUE(PulsedTreeIsEmpty_FileIO());  // no group at all
  ASSERT_NE(Create_Tree(t.PulsedTree, t.PulsedRoot), nullptr);
  ASSERT_NE(Create_Tree(t.PulsedTree, t.PulsedRoot), nullptr);
  EXPECT_FALSE(PulsedTreeIsEmpty_FileIO());
}

// With the second argument false the text goes to the notebook and to an alert; with true it goes
// to the notebook and is asked as a question.
TEST_F(FileIOTest, AlertGoesToTheNotebookAndOnlyWhileInteractiveToAnAlert) {
  AlertOK_FileIO("Disk full", false);
  AlertOK_FileIO("Bad name", true);
  EXPECT_EQ(DefaultLines_Hooks, (std::vector<std::string>{"Disk full", "Bad name"}));
  EXPECT_EQ(DefaultAlerts_Hooks, std::vector<std::string>{"Disk full"});
  EXPECT_EQ(Questions(), std::vector<std::string>{"Bad name"});

  // Both the hooks and the recorded questions are cleared, so the second half counts only its own
  // output.
  ResetDefaults_Hooks();
  Forget();
  // When not interactive, both texts still reach the notebook (2 lines), but no alert or question
  // is raised.
  s.Interactive = false;
  AlertOK_FileIO("Disk full", false);
  AlertOK_FileIO("Bad name", true);
  EXPECT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  EXPECT_TRUE(Questions().empty());
}

// In the table, kind 1 is an Open chooser and kind 2 a Save chooser. Modes 0 and 2 ask for a new
// file, 1 and 4 for an existing one, and 5 and 9 for a read-only one.
TEST_F(FileIOTest, PromptFilterAndStartNameOfTheChooser) {
  struct Case {
    uint8_t mode;
    const char* prompt;
    uint16_t kind;
  } cases[] = {{0, "Select new stimulus file:", 2},       {1, "Select existing stimulus file:", 1},
               {2, "Select new stimulus file:", 2},       {4, "Select existing stimulus file:", 1},
               {5, "Select 'read-only' stimulus file:", 1}, {9, "Select 'read-only' stimulus file:", 1}};
  // The chooser lists the files of the pattern: one of the extension, one
  // of another.
  Put(P("listed.pgf"), "x");
  // The .txt file is there to check that the extension filter leaves out other files.
  Put(P("other.txt"), "x");
  for (const Case& c : cases) {
    Forget();
    // The start name has another extension, so a Save chooser proposes "old.pgf": the extension is
    // replaced and the folder becomes the chooser's start folder.
    std::string path = tmp + "old.txt";
    EXPECT_FALSE(Select(path, ".pgf", c.mode, ""));  // cancelled
    EXPECT_EQ(path, tmp + "old.txt");                // unchanged
    const std::vector<PModalRecord> shown = Choosers_Test();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_FALSE(shown[0].texts.empty());
    EXPECT_EQ(shown[0].texts[0], c.prompt);
    EXPECT_EQ(shown[0].name, c.kind == 1 ? "Open" : "Save");
    ASSERT_GE(shown[0].texts.size(), 2u);
    EXPECT_EQ(shown[0].texts[1], tmp) << "it starts in the folder of the name";
    if (c.kind == 2) {
      ASSERT_EQ(shown[0].fields.size(), 1u);
      EXPECT_EQ(shown[0].fields[0], "old.pgf") << "a new file is proposed with the extension";
    }
    std::vector<std::string> listed = shown[0].list;
    EXPECT_NE(std::find(listed.begin(), listed.end(), "listed.pgf"), listed.end());
    // Only the existing-file choosers are checked to leave out the other extension.
    if (c.kind == 1) {
      EXPECT_EQ(std::find(listed.begin(), listed.end(), "other.txt"), listed.end());
    }
  }
  // Without an extension every file is listed.
  Forget();
  // Starting from the bare folder with an empty extension, the Open chooser lists the .txt file as
  // well.
  std::string path = tmp;
  EXPECT_FALSE(Select(path, "", 1, ""));
  const std::vector<PModalRecord> shown = Choosers_Test();
  ASSERT_EQ(shown.size(), 1u);
  std::vector<std::string> listed = shown[0].list;
  EXPECT_NE(std::find(listed.begin(), listed.end(), "other.txt"), listed.end());
}

TEST_F(FileIOTest, ChosenNamesAgainstTheExtension) {
  Put(P("run1.pgf"), "x");
  // A name without extension gets it; an existing file asks before it is
  // replaced, Cancel being the default.
  std::string path;
  // No button is queued, so the replace question falls to its default and the choice fails.
  EXPECT_FALSE(Select(path, ".pgf", 2, P("run1")));
  std::vector<AskedQuestion_Test> asked = Asked_Test();
  ASSERT_EQ(asked.size(), 1u);
  // The question names the full path with the extension added.
  EXPECT_EQ(asked[0].text, "Replace existing \"" + P("run1.pgf") + "\" ?");
  ASSERT_GE(asked[0].buttons.size(), 2u);
  EXPECT_EQ(asked[0].defaultButton, 1) << "Cancel, the first button, is the default";
  Forget();
  // This time the second button, Replace, is queued for the question, so the same name is accepted
  // with ".pgf" appended.
  QueueFile_Test(P("run1"));
  QueueButton_PModal(asked[0].buttons[1]);  // Replace
  EXPECT_TRUE(Select(path, ".pgf", 2, ""));
  EXPECT_EQ(path, P("run1.pgf"));
  // A new name passes without a question.
  Forget();
  EXPECT_TRUE(Select(path, ".pgf", 2, P("run2")));
  EXPECT_EQ(path, P("run2.pgf"));
  EXPECT_TRUE(Questions().empty());
  // The extension in any case, without a question.
  EXPECT_TRUE(Select(path, ".pgf", 2, P("run1.PGF")));
  EXPECT_EQ(path, P("run1.PGF"));
  EXPECT_TRUE(Questions().empty());
  // Another extension.
  Put(P("run1.txt"), "x");
  // The path is preset, so the check below can show that a refused name leaves it as it was.
  path = P("keep.pgf");
  EXPECT_FALSE(Select(path, ".pgf", 2, P("run1.txt")));
  EXPECT_EQ(path, P("keep.pgf"));
  // Unlike the replace question, this message shows only the file name, not its folder.
  EXPECT_EQ(Questions(), std::vector<std::string>{
                             "The file \"run1.txt\" has the wrong extension.\rEnter no extension or \".pgf\" !"});
  // Two points.
  ResetDefaults_Hooks();
  // A name with a second point is refused with a single notebook line.
  EXPECT_FALSE(Select(path, ".pgf", 2, P("a.b.pgf")));
  EXPECT_EQ(DefaultLines_Hooks.size(), 1u);
  // Without alerts an existing file is refused, nothing asked.
  Forget();
  s.Interactive = false;
  EXPECT_FALSE(Select(path, ".pgf", 2, P("run1")));
  EXPECT_TRUE(Questions().empty());
}

// The folder is prefixed in both calls, and the 127-character name passes, so the limit counts the
// name after the folder.
TEST_F(FileIOTest, LongNamesAreRefusedWithTheirFirst127Characters) {
  const std::string name(130, 'n');
  EXPECT_FALSE(CheckFilename_FileIO(StrIn::C((tmp + name).c_str())));
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Filename too long (max. 127 characters):\r   \"" + name +
                                       "\"\r-> \"" + name.substr(0, 127) + "\"");
  EXPECT_TRUE(CheckFilename_FileIO(StrIn::C((tmp + name.substr(0, 127)).c_str())));
}

// A folder ending in "$" hides the path: it is written as the file name only, or "HIDDEN" when
// there is no file name. A "$" in the file name itself hides nothing.
TEST_F(FileIOTest, HiddenFoldersAndHowPathsAreWritten) {
  struct Case {
    const char* path;
    bool hidden;
    const char* written;
  } cases[] = {{"/Data$/Private/x.dat", true, "x.dat"},
               {"/Data/Private$/x.dat", true, "x.dat"},
               {"/Data/Private/x.dat", false, "/Data/Private/x.dat"},
               {"/Data$/", true, "HIDDEN"},
               {"x$.dat", false, "x$.dat"}};
  for (const Case& c : cases) {
    ResetDefaults_Hooks();
    EXPECT_EQ(IsHidden_FileIO(StrIn::C(c.path), true), c.hidden) << c.path;
    WriteFileName_FileIO(StrIn::C(c.path));
    // WriteLn_Hooks ends the line, so the written name shows up as one entry in
    // DefaultLines_Hooks.
    WriteLn_Hooks();
    EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{c.written}) << c.path;
  }
}

TEST_F(FileIOTest, FullPathOfARelativeName) {
  EnterTemp();
  ASSERT_TRUE(CreateDirectory_IOFiles(StrIn::C((tmp + "sub").c_str())));
  char path[256] = "sub/x.dat";
  GetFullPath_FileIO(path);
  EXPECT_EQ(std::string(path), tmp + "sub/x.dat");
  // A relative name whose folder does not exist comes back unchanged.
  char missing[256] = "nowhere/x.dat";
  GetFullPath_FileIO(missing);
  EXPECT_EQ(std::string(missing), "nowhere/x.dat");
  char here[256] = {};
  GetDirectory_IOFiles(here);
  EXPECT_EQ(std::string(here), tmp);  // the default folder is given back
}

TEST_F(FileIOTest, ReadOnlyFlagsOfTheConfigurationFiles) {
  ProgramSettings& set = Settings_Setup;
  Put(P("pool.pgf"), "x");
  Put(P("prot.pro"), "x");
  Assign_Strings(set.PgfFile, StrIn::C(P("pool.pgf").c_str()));
  Assign_Strings(set.ProtocolFile, StrIn::C(P("prot.pro").c_str()));
  SetupReadOnly_FileIO();
  PgfReadOnly_FileIO();
  ProtReadOnly_FileIO();
  EXPECT_FALSE(s.SetupReadOnly);
  EXPECT_FALSE(s.PgfReadOnly);
  EXPECT_FALSE(s.ProtReadOnly);
  // A template file that cannot be opened for writing is read only; a
  // missing protocol, analysis or solution file is not.
  Assign_Strings(set.PgfFile, StrIn::C(P("missing.pgf").c_str()));
  Assign_Strings(set.ProtocolFile, StrIn::C(P("missing.pro").c_str()));
  Assign_Strings(set.OnlineFile, StrIn::C(P("missing.onl").c_str()));
  // An empty solution base name also counts as not read-only.
  Clear_Strings(set.SolBaseFile);
  PgfReadOnly_FileIO();
  ProtReadOnly_FileIO();
  OnlineReadOnly_FileIO();
  SolFileReadOnly_FileIO();
  EXPECT_TRUE(s.PgfReadOnly);
  EXPECT_FALSE(s.ProtReadOnly);
  EXPECT_FALSE(s.OnlineReadOnly);
  EXPECT_FALSE(s.SolReadOnly);
  // The read-only check on a missing template only probes the file and does not create it.
  EXPECT_FALSE(Exists(P("missing.pgf")));  // the test creates nothing
}

}  // namespace
