// The solution base manager: the start's questions and the default base,
// loading (and keeping the base when a file fails), activation, saving,
// and the copies a sweep adds to the data file.
#include "SolutionsFixture.h"

namespace {

using SolFileTest = SolutionsFixture;

TEST_F(SolFileTest, EmptyPathAsksAndCreateNewGivesTheDefaultBase) {
  QueueButton_PModal("Create New");
  ASSERT_TRUE(Initialize_SolFile());
  EXPECT_TRUE(Said("No Solution Base defined yet:"));
  ASSERT_NE(SolBaseRoot_SolutionDialog, nullptr);
  ASSERT_EQ(std::vector<int32_t>{1}, Indices(SolBaseRoot_SolutionDialog));
  const auto& s = *static_cast<SolutionEntry*>(Get_Tree(SolBaseRoot_SolutionDialog, 1));
  EXPECT_STREQ("Normal Frog Ringer", s.Name);
  EXPECT_EQ(0.0018, s.NumericValue);
  EXPECT_STREQ("Free Ca", s.NumericName);
  EXPECT_EQ(7.2, s.PH);
  EXPECT_STREQ("NaOH", s.PHCompound);
  EXPECT_EQ(0.285, s.Osmolarity);
  ASSERT_EQ(4, Chemicals_SolutionDialog(const_cast<SolutionEntry*>(&s)));
  EXPECT_STREQ("Hepes", Chemical_SolutionDialog(const_cast<SolutionEntry*>(&s), 4)->ChemicalName);
  EXPECT_TRUE(State_StimBase.SolChanged);
  EXPECT_FALSE(State_StimBase.SolReadOnly);
  EXPECT_TRUE(Settings_Setup.SolBaseOn);
}

TEST_F(SolFileTest, CancelAtTheStartLetsTheUserContinueWithoutSolutionsOrAbort) {
  QueueButton_PModal("Cancel");
  QueueButton_PModal("Continue");
  EXPECT_TRUE(Initialize_SolFile());
  EXPECT_TRUE(Said("Solution Base cound not be initialized:"));
  EXPECT_FALSE(Settings_Setup.SolBaseOn);
  EXPECT_EQ(SolBaseTree_SolutionDialog, nullptr);

  Settings_Setup.SolBaseOn = true;
  QueueButton_PModal("Cancel");
  QueueButton_PModal("Abort");
  EXPECT_FALSE(Initialize_SolFile());

  // Without an AD board the start never loads a base.
  Settings_Setup.ADBoard = 4;
  EXPECT_TRUE(Initialize_SolFile());
  EXPECT_FALSE(Settings_Setup.SolBaseOn);
}

TEST_F(SolFileTest, SavedBaseLoadsBackByteForByteAndReportsTheOpenedFile) {
  MakeBase({1, 2, 3, 7}, 3);
  EXPECT_FALSE(State_StimBase.SolChanged);
  EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 7}), Indices(SolBaseRoot_SolutionDialog));
  EXPECT_EQ(1000, SolBaseRoot_SolutionDialog->Version);
  ASSERT_FALSE(Calls_SolFile.empty());
  EXPECT_EQ("FileOpened " + Path("base.sol") + " TRUE", Calls_SolFile.back());
  const std::string first = Bytes(Path("base.sol"));
  State_StimBase.SolChanged = true;
  dialogs.Remove();
  dialogs.Install(false);
  const std::string again = folder + "/again.sol";
  QueueFile_Test(again);
  ASSERT_TRUE(Save_SolFile());
  EXPECT_FALSE(State_StimBase.SolChanged);
  EXPECT_EQ(again, Settings_Setup.SolBaseFile);
  EXPECT_EQ(first, Bytes(again));
}

// A file that does not load whole never costs the base in memory.
TEST_F(SolFileTest, BadFilesAreRefusedWithTheirMessageAndTheBaseStays) {
  MakeBase({4, 5});
  const std::string good = Bytes(Path("base.sol"));
  std::string badSum = good;
  // The first solution's record starts after the 20-byte head, the root
  // (88) and its count (4); its check sum lies at 156 in it. A stored sum
  // of 0 means none.
  badSum[20 + 88 + 4 + 156] = 0x5A;
  WriteBytes(Path("short.sol"), good.substr(0, good.size() / 2));
  WriteBytes(Path("sum.sol"), badSum);
  WriteBytes(Path("garbage.sol"), std::string(300, '\x7F'));
  // A root without solutions.
  {
    TreeHandle t = nullptr;
    void* root = nullptr;
    ASSERT_TRUE(CreateSolTree_DataHooks(t, root));
    ASSERT_EQ(0, Store_TreeFiles(StrIn::C(Path("empty.sol").c_str()), nullptr, t, true));
    Shutdown_Tree(t);
  }
  const struct {
    const char* file;
    const char* message;
  } cases[] = {{"short.sol", "Cannot load Solution Base '"},
               {"sum.sol", "Cannot load Solution Base '"},
               {"garbage.sol", "Cannot load Solution Base '"},
               {"empty.sol", "LoadTree: Solution Base has no entries!"},
               {"missing.sol", "Cannot load Solution Base '"}};
  for (const auto& c : cases) {
    ClearAppeared_PModal();
    Assign_Strings(Settings_Setup.SolBaseFile, StrIn::C(Path(c.file).c_str()));
    // Check sums are kept and checked under GLP; "Load anyway?" is answered No.
    State_StimBase.GLP = std::string(c.file) == "sum.sol";
    EXPECT_FALSE(LoadBase_SolFile()) << c.file;
    EXPECT_TRUE(Said(c.message)) << c.file;
    EXPECT_EQ(std::vector<int32_t>({4, 5}), Indices(SolBaseRoot_SolutionDialog)) << c.file;
  }
}

TEST_F(SolFileTest, ActivationIsRefusedWhileAWritableDataFileDisagrees) {
  // A data file made with solutions off is open for writing.
  CurrTree_TreeTools.DataFile.isOpen = true;
  CurrTree_TreeTools.Writable = true;
  Settings_Setup.SolBaseOn = true;
  EXPECT_FALSE(Activate_SolFile());
  EXPECT_TRUE(Said("Cannot turn it ON, if a data file is open for read-write!"));
  // Open read-only, it is allowed (and asks for the base).
  CurrTree_TreeTools.Writable = false;
  QueueButton_PModal("Create New");
  EXPECT_TRUE(Activate_SolFile());
  EXPECT_NE(SolBaseTree_SolutionDialog, nullptr);
  CloseDataTree();
  OpenDataTree(true);
  Settings_Setup.SolBaseOn = false;
  EXPECT_FALSE(Activate_SolFile());
  EXPECT_TRUE(Said("Cannot turn it OFF, if a data file is open for read-write!"));
  // "Deactivate" is not offered while the data file is writable.
  Settings_Setup.SolBaseOn = true;
  State_StimBase.SolChanged = false;
  Assign_Strings(Settings_Setup.SolBaseFile, StrIn::C(Path("missing.sol").c_str()));
  QueueFile_Test("");
  QueueButton_PModal("OK");  // "Cannot load Solution Base 'missing.sol'"
  QueueButton_PModal("Create New");
  EXPECT_TRUE(ChangeFile_SolFile());
  const auto asked = Asked_Test();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ("A Solution Base is required:", asked.back().text);
  EXPECT_EQ((std::vector<std::string>{"Create New", "Find File"}), asked.back().buttons);
}

// Nobody answers: "Find File" is the default, and the file chooser gives
// nothing back each time. The question ends after a bounded number of
// rounds with the setting and the base as they were.
TEST_F(SolFileTest, AnUnansweredQuestionForABaseEnds) {
  Settings_Setup.SolBaseOn = true;
  State_StimBase.SolChanged = false;
  Assign_Strings(Settings_Setup.SolBaseFile, StrIn::C(Path("missing.sol").c_str()));
  EXPECT_TRUE(ChangeFile_SolFile());
  EXPECT_TRUE(Settings_Setup.SolBaseOn);
  EXPECT_EQ(SolBaseTree_SolutionDialog, nullptr);
}

TEST_F(SolFileTest, SweepsCopyTheExternalSolutionOnceAndStopOnAMissingOne) {
  MakeBase({3, 7, 12});
  OpenDataTree();
  EXPECT_TRUE(AddSolution_SolFile(3, 7, true));
  ASSERT_EQ(std::vector<int32_t>{7}, Indices(CurrTree_TreeTools.SolRoot));
  auto* copy = static_cast<SolutionEntry*>(Get_Tree(CurrTree_TreeTools.SolRoot, 1));
  SolutionEntry* original = nullptr;
  ASSERT_TRUE(GetBaseEntry_SolFile(7, original));
  EXPECT_EQ(0, std::memcmp(copy, original, sizeof(SolutionEntry)));
  ASSERT_EQ(2, Entries_Tree(copy));
  EXPECT_STREQ("C2", static_cast<ChemicalEntry*>(Get_Tree(copy, 2))->ChemicalName);
  // The copy is never refreshed from the base.
  original->NumericValue = 99.0;
  EXPECT_TRUE(AddSolution_SolFile(3, 7, true));
  EXPECT_TRUE(AddSolution_SolFile(3, 0, true));
  EXPECT_EQ(1, DataSolutions());
  EXPECT_NE(99.0, copy->NumericValue);
  DefaultLines_Hooks.clear();
  EXPECT_FALSE(AddSolution_SolFile(0, 9, true));
  EXPECT_EQ(std::vector<std::string>{"! # Failed to locate the solution with index: 9 # "}, DefaultLines_Hooks);
  // With solutions off nothing is copied, and nothing fails.
  Settings_Setup.SolBaseOn = false;
  EXPECT_TRUE(AddSolution_SolFile(0, 12, true));
  EXPECT_EQ(1, DataSolutions());
  // The lookups.
  SolutionEntry* e = nullptr;
  EXPECT_TRUE(GetEntry_SolFile(3, e));
  EXPECT_EQ(12, e->SolutionIndex);
  EXPECT_FALSE(GetEntry_SolFile(4, e));
  EXPECT_EQ(e, nullptr);
  EXPECT_TRUE(GetDataEntry_SolFile(7, e));
  EXPECT_FALSE(GetDataEntry_SolFile(12, e));
}

TEST_F(SolFileTest, AnUnwritableSaveSaysSoAndKeepsTheBaseAndItsFlag) {
  MakeBase({1});
  State_StimBase.SolChanged = true;
  // No file can be made in /proc.
  QueueFile_Test("/proc/base.sol");
  EXPECT_FALSE(Save_SolFile());
  EXPECT_TRUE(Said("Error storing Solution Base '"));
  EXPECT_TRUE(State_StimBase.SolChanged);
  EXPECT_EQ(std::vector<int32_t>{1}, Indices(SolBaseRoot_SolutionDialog));
  // A read-only base is never saved.
  State_StimBase.SolReadOnly = true;
  EXPECT_FALSE(Save_SolFile());
}

}  // namespace
