// The "Solution" window: index proposals and insertion order, the title,
// navigation, delete, UNDO (also of what lies beyond the twelfth chemical),
// duplicate, chemical rows, read-only refusals, closing on a released tree,
// and the labels and listings of what it shows.
#include <cstdlib>

#include "SolutionsFixture.h"
#include "text/Printer.h"
#include "window/Graphics.h"

namespace {

class SolutionDialogTest : public SolutionsFixture {
 protected:
  void Press(int32_t item) {
    if (Dialog_SolFile.helpProc(item)) return;
    Execute_ModDialog(&Dialog_SolFile, item);
  }
  void Show(int32_t index) {
    SolutionEntry* s = nullptr;
    ASSERT_TRUE(GetBaseEntry_SolFile(index, s));
    SolBaseSol_SolutionDialog = s;
    Edit_SolutionDialog();
  }
  static void AnswerIndex(int32_t index) {
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{6, std::to_string(index)}};
    QueueAnswer_PModal(a);
  }
  // The proposal the last index question showed.
  static std::string Proposal() {
    std::string shown;
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.fields.empty()) shown = r.fields[0];
    return shown;
  }
  static std::string Title() { return GetTitle_PScreen(Dialog_SolFile.systemWindow); }
};

TEST_F(SolutionDialogTest, CreateProposesTheNextFreeIndexAndKeepsTheOrder) {
  MakeBase({1, 2, 3, 7});
  ASSERT_TRUE(Initialize_SolutionDialog());
  Show(2);
  QueueButton_PModal("Cancel");
  Press(5);
  EXPECT_EQ("4", Proposal());
  Show(7);
  QueueButton_PModal("Cancel");
  Press(5);
  EXPECT_EQ("8", Proposal());
  Show(2);
  AnswerIndex(3);
  QueueButton_PModal("OK");  // "This index already exists. Try again."
  AnswerIndex(5);
  State_StimBase.SolChanged = false;
  Press(5);
  EXPECT_TRUE(Said("This index already exists. Try again."));
  EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 5, 7}), Indices(SolBaseRoot_SolutionDialog));
  ASSERT_NE(SSol_9, nullptr);
  EXPECT_EQ(5, SSol_9->SolutionIndex);
  EXPECT_EQ(7.2, SSol_9->PH);
  EXPECT_EQ(0.3, SSol_9->Osmolarity);
  EXPECT_EQ(1, Chemicals_SolutionDialog(SSol_9));
  EXPECT_TRUE(State_StimBase.SolChanged);
  // UNDO right after: the new solution as made, its index once.
  SSol_9->PH = 3.0;
  Press(2);
  EXPECT_EQ(7.2, SSol_9->PH);
  EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 5, 7}), Indices(SolBaseRoot_SolutionDialog));
}

TEST_F(SolutionDialogTest, UndoAndDuplicateKeepEveryChemical) {
  MakeBase({1, 2}, 14);
  ASSERT_TRUE(Initialize_SolutionDialog());
  Show(2);
  State_StimBase.SolChanged = false;
  Press(13);  // the name field: the check marks the base modified at once
  EXPECT_TRUE(State_StimBase.SolChanged);
  std::snprintf(SSol_9->Name, sizeof SSol_9->Name, "changed");
  Chemical_SolutionDialog(SSol_9, 14)->Concentration = 9.0;
  Press(2);
  EXPECT_STREQ("Solution 2", SSol_9->Name);
  EXPECT_FALSE(State_StimBase.SolChanged);
  ASSERT_EQ(14, Chemicals_SolutionDialog(SSol_9));
  EXPECT_FLOAT_EQ(0.014, Chemical_SolutionDialog(SSol_9, 14)->Concentration);
  AnswerIndex(9);
  Press(6);
  EXPECT_EQ(9, SSol_9->SolutionIndex);
  EXPECT_STREQ("Solution 2", SSol_9->Name);
  EXPECT_EQ(14, Chemicals_SolutionDialog(SSol_9));
}

TEST_F(SolutionDialogTest, NavigationDeleteAndChemicalRows) {
  MakeBase({1, 2, 3}, 1);
  ASSERT_TRUE(Initialize_SolutionDialog());
  Show(1);
  EXPECT_FALSE(Dialog_SolFile.items[9]->enabled);  // Prev. Entry on the first
  Press(8);
  EXPECT_EQ(2, SSol_9->SolutionIndex);
  Show(3);
  QueueButton_PModal("Yes");
  Press(7);
  EXPECT_EQ(2, SSol_9->SolutionIndex);  // the one before the last
  Show(1);
  QueueButton_PModal("Yes");
  Press(7);
  EXPECT_EQ(2, SSol_9->SolutionIndex);  // the one that took its place
  EXPECT_FALSE(Dialog_SolFile.items[7]->enabled);  // one solution left
  // The only chemical cannot be deleted; Append adds an empty one.
  *static_cast<uint8_t*>(Dialog_SolFile.items[25]->value) = 3;
  Press(25);
  EXPECT_TRUE(Said("The last entry cannot be deleted."));
  *static_cast<uint8_t*>(Dialog_SolFile.items[25]->value) = 2;
  Press(25);
  ASSERT_EQ(2, Chemicals_SolutionDialog(SSol_9));
  EXPECT_STREQ("", Chemical_SolutionDialog(SSol_9, 2)->ChemicalName);
  // Index: an unknown one is said, the shown one changes nothing.
  AnswerIndex(40);
  Press(4);
  EXPECT_TRUE(Said("This index does not exists."));
}

TEST_F(SolutionDialogTest, AReadOnlyBaseIsTitledSoAndRefusesChanges) {
  MakeBase({1, 2}, 1, "Rat.sol");
  State_StimBase.SolReadOnly = true;
  ASSERT_TRUE(Initialize_SolutionDialog());
  Show(1);
  EXPECT_EQ("Solution Base (read only): Rat", Title());
  for (int32_t i : {2, 3, 5, 6, 7}) EXPECT_TRUE(Dialog_SolFile.items[i]->hidden) << i;
  DefaultLines_Hooks.clear();
  EXPECT_TRUE(CheckModification_9(13));
  EXPECT_EQ(std::vector<std::string>{"!Cannot modify a stored solution record."}, DefaultLines_Hooks);
  // A window on a base that goes away closes, without undo.
  ShutdownSolBase_SolutionDialog();
  EXPECT_EQ(SSol_9, nullptr);
  EXPECT_FALSE(Dialog_SolFile.visible);
}

TEST_F(SolutionDialogTest, DoneOnTheDataFilesTreeLeavesTheBaseSolution) {
  MakeBase({3, 7});
  OpenDataTree();
  ASSERT_TRUE(AddSolution_SolFile(0, 7, true));
  Show(3);
  SolutionEntry* baseSolution = SolBaseSol_SolutionDialog;
  EditSolution_SolutionDialog("Data", CurrTree_TreeTools.SolTree,
                              static_cast<SolutionEntry*>(Get_Tree(CurrTree_TreeTools.SolRoot, 1)), false, false);
  HandleDone_SolutionDialog();
  EXPECT_EQ(baseSolution, SolBaseSol_SolutionDialog);
  // One solution of the data file, read-only: DONE gives it back as it came.
  EditSolution_SolFile("Series", 7, true);
  ASSERT_NE(SSol_9, nullptr);
  SSol_9->PH = 1.0;
  HandleDone_SolutionDialog();
  EXPECT_EQ(7.0, static_cast<SolutionEntry*>(Get_Tree(CurrTree_TreeTools.SolRoot, 1))->PH);
  DefaultLines_Hooks.clear();
  EditSolution_SolFile("Series", 8, true);
  EXPECT_EQ(std::vector<std::string>{"!Solution not found."}, DefaultLines_Hooks);
}

TEST_F(SolutionDialogTest, LabelsAndListingsOfTheDefaultBase) {
  QueueButton_PModal("Create New");
  ASSERT_TRUE(LoadWithQuestions_SolFile(false));
  ASSERT_TRUE(Initialize_SolutionDialog());
  Edit_SolutionDialog();
  const std::vector<std::string> label = ASCIILabel_SolutionDialog(*SSol_9);
  EXPECT_EQ((std::vector<std::string>{"   1: Normal Frog Ringer", "Free Ca: 1.800m", "pH  7.20   NaOH     285.0m Osmol",
                                      " 140.0mM  NaCl", " 2.500mM  KCl", " 1.800mM  CaCl2", " 10.00mM  Hepes"}),
            label);
  const std::vector<std::string> listing = Listing_SolutionDialog();
  ASSERT_EQ(3u, listing.size());
  EXPECT_EQ("        1  Normal Frog Ringer", listing[2]);
  // An ASCII label twice into one file: Yes appends, No starts it afresh.
  const std::string file = Path("label.asc");
  for (const char* answer : {"", "Yes", "No"}) {
    QueueFile_Test(file);
    if (answer[0] != 0) QueueButton_PModal(answer);
    ExportLabel_SolutionDialog(1);
  }
  std::string once;
  for (const std::string& l : label) once += l + "\n";
  EXPECT_EQ(once, Bytes(file));
  // The listing file, beside it.
  QueueFile_Test(Path("all.list"));
  ExportListing_SolutionDialog(1);
  EXPECT_NE(std::string::npos, Bytes(Path("all.list")).find("        1  Normal Frog Ringer"));
}

}  // namespace

namespace {

// The printed label: two copies on one page, headings on the first only.
TEST_F(SolutionDialogTest, ThePrintedLabelHoldsTwoCopies) {
  QueueButton_PModal("Create New");
  ASSERT_TRUE(LoadWithQuestions_SolFile(false));
  ASSERT_TRUE(Initialize_SolutionDialog());
  Edit_SolutionDialog();
  ASSERT_TRUE(Initialize_Graphics());
  Initialize_Printer();
  Assign_Strings(PrintFolder_Printer, StrIn::C(folder.c_str()));
  QueueButton_PModal("OK");  // page setup
  ExportLabel_SolutionDialog(2);
  std::string pdf;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".pdf") pdf = e.path().string();
  PrintFolder_Printer[0] = 0;
  ASSERT_FALSE(pdf.empty());
  if (!std::filesystem::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils absent";
  const std::string out = folder + "/label.txt";
  ASSERT_EQ(0, std::system(("pdftotext '" + pdf + "' '" + out + "'").c_str()));
  const std::string text = Bytes(out);
  size_t copies = 0;
  for (size_t at = text.find("Normal Frog Ringer"); at != std::string::npos;
       at = text.find("Normal Frog Ringer", at + 1))
    ++copies;
  EXPECT_EQ(2u, copies) << text;
  EXPECT_NE(std::string::npos, text.find("Ingredient")) << text;
}

}  // namespace
