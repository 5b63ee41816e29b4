/*
 * Checks how VerifyPaths_33 completes, corrects and reports the settings' file and folder paths,
 * and how the default names depend on the edition. SetUp builds a laboratory with a configuration
 * folder made current and a data folder beside it, and rebuilds the settings so that CommonPath is
 * the configuration folder. It then empties the Notebook lines and the alert list so that only the
 * tested call's reports count. Relative paths begin with "./" or ".\" and are read from the common
 * path; a missing folder gives way to the common path or the data folder, and the file name is
 * kept. With the first argument true, corrections are reported as Notebook lines and one closing
 * alert.
 */
#include <gtest/gtest.h>

#include <string>

#include "StateFixture.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"

namespace {

// A laboratory folder: <tmp>Lab/Setup/ (the configuration's folder and the
// current one), <tmp>Lab/Data/ (the default data folder).
class SetupPathsTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    setup = Folder("Lab/Setup");
    data = Folder("Lab/Data");
    ASSERT_EQ(0, SetDirectory_IOBase(StrIn::C(setup.c_str())));
    // The settings are built only once the configuration folder is current, because CommonPath is
    // taken from it, as the next assertion checks.
    InitSettings_SetupProcs(false);
    ASSERT_EQ(std::string(s.CommonPath), setup);
    // Cleared so each test counts only what its own VerifyPaths_33 call reports.
    ResetDefaults_Hooks();
    alerts.clear();
  }
  // The field is taken as a 256-character array, so only fields of that size can be passed.
  void Set(char (&field)[256], const std::string& text) { Assign_Strings(field, StrIn::C(text.c_str())); }

  ProgramSettings& s = Settings_Setup;
  std::string setup, data;
};

TEST_F(SetupPathsTest, DefaultsAreWrittenOutInFull) {
  // Default files are stored as full paths into the data folder, which is the configuration
  // folder's "../Data/", here Lab/Data/.
  EXPECT_EQ(std::string(s.DataFile), data + "NoName.dat");
  EXPECT_EQ(std::string(s.ProtocolFile), data + "DefProtGal.pro");
  EXPECT_EQ(std::string(s.PgfFile), data + "DefPgfGal.pgf");
  EXPECT_EQ(std::string(s.OnlineFile), data + "DefAnalGal.onl");
  EXPECT_STREQ(s.SolBaseFile, "../Data/DefSolutionBase.sol");  // its folder is checked only in edition 0
  EXPECT_STREQ(s.EquationsFile, "");
  EXPECT_STREQ(s.BatchCommPath, "");
  EXPECT_STREQ(s.DiaFilesPath, "");
  EXPECT_EQ(Current(), setup);
}

TEST_F(SetupPathsTest, RelativeCommonPathIsTakenFromTheConfigurationFolder) {
  std::string shared = Folder("Lab/Setup/Shared");
  Set(s.CommonPath, "./Shared/");
  // "./Shared/" is read from the configuration folder and written back in full; the folder also
  // becomes current, and no line or alert follows.
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.CommonPath), shared);
  EXPECT_EQ(Current(), shared);
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(SetupPathsTest, MissingCommonPathBecomesTheCurrentFolder) {
  Set(s.CommonPath, "./Gone/");
  // A common folder that does not exist falls back to the current one, with one Notebook line
  // naming the text as given and the closing alert.
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.CommonPath), setup);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "## CommonPath \"./Gone/\" NOT found ##");
  EXPECT_EQ(alerts, std::vector<std::string>{"Some incorrect file paths have been found !"});
}

TEST_F(SetupPathsTest, RelativeFileIsTakenFromTheCommonPath) {
  Folder("Lab/Setup/Pools");
  Set(s.PgfFile, "./Pools/A.pgf");
  // A "./" prefix with "\" separators is read like one with "/", and the result is written with
  // "/".
  Set(s.ProtocolFile, ".\\Pools\\P.pro");
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.PgfFile), setup + "Pools/A.pgf");
  EXPECT_EQ(std::string(s.ProtocolFile), setup + "Pools/P.pro");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(SetupPathsTest, DataFileInAVanishedFolderMovesToTheDataFolder) {
  Set(s.DataFile, tmp + "Old/Run/x.dat");
  // The folder is replaced by the data folder, the file name x.dat is kept, and the vanished
  // folder is named in the line.
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.DataFile), data + "x.dat");
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "## Data-Path \"" + tmp + "Old/Run/\" NOT found ##");
  EXPECT_EQ(alerts.size(), 1u);

  // Quietly: the same correction, neither line nor alert.
  ResetDefaults_Hooks();
  alerts.clear();
  Set(s.DataFile, tmp + "Old/Run/x.dat");
  VerifyPaths_33(false, false);
  EXPECT_EQ(std::string(s.DataFile), data + "x.dat");
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(SetupPathsTest, EmptyProtocolFileGetsTheEditionsDefault) {
  // Not in the common folder: the data folder's, written out in full.
  Set(s.ProtocolFile, "");
  // With the first argument true the empty name is filled in silently; no line is expected here.
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.ProtocolFile), data + "DefProtGal.pro");

  // In the common folder: that one.
  temp_folder::Put(setup + "DefProtGal.pro", "PROTOCOL-FILE\n");
  Set(s.ProtocolFile, "");
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.ProtocolFile), setup + "DefProtGal.pro");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(SetupPathsTest, DefaultNamesByEdition) {
  struct Case {
    ProgramKind kind;
    const char *prot, *pgf, *anal;
  } cases[] = {{0, "DefProt", "DefPgf", "DefAnal"},
               {1, "DefProtCur", "DefPgfCur", "DefAnalCur"},
               {2, "DefProtGal", "DefPgfGal", "DefAnalGal"},
               {3, "DefProtPlo", "DefPgfPlo", "DefAnalPlo"},
               {9, "DefProtPlo", "DefPgfPlo", "DefAnalPlo"}};
  for (const Case& c : cases) {
    // Kind 9 gets the same names as kind 3. Each Def*Name call also points the matching setting at
    // the common folder plus name and extension.
    ProgramKind_StimBase = c.kind;
    char name[32];
    DefProtName_SetupProcs(name);
    EXPECT_STREQ(name, c.prot);
    EXPECT_EQ(std::string(s.ProtocolFile), setup + c.prot + ".pro");
    DefPgfName_SetupProcs(name);
    EXPECT_STREQ(name, c.pgf);
    EXPECT_EQ(std::string(s.PgfFile), setup + c.pgf + ".pgf");
    DefAnalName_SetupProcs(name);
    EXPECT_STREQ(name, c.anal);
    EXPECT_EQ(std::string(s.OnlineFile), setup + c.anal + ".onl");
  }
}

TEST_F(SetupPathsTest, FailureOfAQuietPathStillBringsTheClosingAlert) {
  Set(s.PgfFile, tmp + "Gone/A.pgf");
  // The file moves to the data folder without a Notebook line of its own, yet it still brings the
  // closing alert.
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.PgfFile), data + "A.pgf");
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(SetupPathsTest, FoldersAreCheckedAgainstTheCommonPath) {
  std::string batch = Folder("Batch");
  Set(s.BatchCommPath, batch);
  Set(s.DiaFilesPath, tmp + "NoDia/");
  Set(s.EquationsFile, tmp + "NoEq/eq.txt");
  // An existing batch folder is kept; the missing .dia folder becomes the common path; the
  // equations file keeps its name in the common path. Lines come for the equations before the .dia
  // folder, and the current folder does not change.
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.BatchCommPath), batch);
  EXPECT_EQ(std::string(s.DiaFilesPath), setup);
  EXPECT_EQ(std::string(s.EquationsFile), setup + "eq.txt");
  EXPECT_EQ(DefaultLines_Hooks, (std::vector<std::string>{"## Equations-Path \"" + tmp + "NoEq/\" NOT found ##",
                                                          "## \"*.dia\" Files Path \"" + tmp + "NoDia/\" NOT found ##"}));
  EXPECT_EQ(Current(), setup);
}

TEST_F(SetupPathsTest, ClearingTheCommonPathIsQuiet) {
  Set(s.CommonPath, tmp + "Gone/");
  Set(s.DataFile, tmp + "Old/x.dat");
  // With the second argument true nothing is reported, even though the first is true; the common
  // path and the data file are still corrected.
  VerifyPaths_33(true, true);
  EXPECT_EQ(std::string(s.CommonPath), setup);
  EXPECT_EQ(std::string(s.DataFile), data + "x.dat");
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_TRUE(alerts.empty());
}

// Paths that cannot be used: a default folder and a Notebook line, nothing
// cut, nothing crashes.
TEST_F(SetupPathsTest, BadPathsFallBackToTheirDefaults) {
  temp_folder::Put(setup + "file", "x");
  struct Case {
    std::string dataFile;
    std::string want;
  } cases[] = {
      {setup + "file/x.dat", data + "x.dat"},                              // the folder is a file
      {"/\xff\xfe/\x80.dat", data + "\x80.dat"},                          // no UTF-8
      {"Gone:Run:x.dat", data + "x.dat"},                                 // old separators
  };
  for (const Case& c : cases) {
    // Lines are cleared for each case so that each one shows exactly one line of its own.
    ResetDefaults_Hooks();
    Set(s.DataFile, c.dataFile);
    VerifyPaths_33(true, false);
    EXPECT_EQ(std::string(s.DataFile), c.want) << c.dataFile;
    EXPECT_EQ(DefaultLines_Hooks.size(), 1u) << c.dataFile;
  }
  // A full path that would not fit the setting is left as it was.
  std::string deep = setup;
  while (deep.size() < 240) deep += "dddddddddd/";
  // The deep folder is created, so the only thing against the path is its length.
  ASSERT_EQ(0, std::system(("mkdir -p '" + deep + "'").c_str()));
  // deep is at least 240 characters, and 20 n's plus ".dat" make the full name at least 264,
  // beyond the 255 characters a 256-byte field holds.
  std::string relative = "./" + deep.substr(setup.size()) + std::string(20, 'n') + ".dat";
  Set(s.DataFile, relative);
  VerifyPaths_33(true, false);
  EXPECT_EQ(std::string(s.DataFile), relative);
}

TEST_F(SetupPathsTest, ShortCurrentFolderGivesTheRelativeDataFolder) {
  // From "/" with an empty common path, that root becomes the common folder.
  ASSERT_EQ(0, SetDirectory_IOBase("/"));
  Clear_Strings(s.CommonPath);
  Set(s.DataFile, "");
  Set(s.PgfFile, "");
  VerifyPaths_33(false, false);
  EXPECT_STREQ(s.CommonPath, "/");
  EXPECT_STREQ(s.DataFile, "");
  // The empty defaults were tried in the common folder and then in "../Data/",
  // which from "/" stays as written and cannot be entered.
  EXPECT_EQ(std::string(s.PgfFile), "/DefPgfGal.pgf");
}

TEST_F(SetupPathsTest, RelativeTest) {
  struct Case {
    const char* path;
    bool relative;
  } cases[] = {{"./a", true}, {".\\a", true}, {"../a", false}, {".a", false}, {"", false}, {".", false}, {"/a", false}};
  // Only a leading "./" or ".\" with a name after it counts as relative; "../a", ".a", "." and the
  // empty text do not.
  for (const Case& c : cases) EXPECT_EQ(IsRelativePath_31(StrIn::C(c.path)), c.relative) << c.path;
}

}  // namespace
