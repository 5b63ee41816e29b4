// The start-up selection's choices: the proposal, the potentiostat and
// board buttons, the version list without the board, and "Continue".
#include <gtest/gtest.h>

#include "daq/TanqBase.h"
#include "shell/StartDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

class StartDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_StartDialog();
    saved = Settings_Setup;
    savedBase = State_StimBase;
    State_StimBase.NoHardware = State_StimBase.NoADBoard = false;
    RunChain_StartDialog = [](bool fromStartDialog) {
      chainRuns += fromStartDialog ? 1 : 100;
      return chainResult;
    };
    chainRuns = 0;
    chainResult = true;
  }
  void TearDown() override {
    RunChain_StartDialog = nullptr;
    Settings_Setup = saved;
    State_StimBase = savedBase;
  }
  ProgramSettings saved;
  StimBaseState savedBase;
  static inline int chainRuns = 0;
  static inline bool chainResult = true;
};

TEST_F(StartDialogTest, ProposesTheStatoKUsbOnALoxarD) {
  StartMenu_StartDialog();
  EXPECT_EQ(3, Settings_Setup.ActiveAmpl);
  EXPECT_EQ(LoxarD_BoardKind, Settings_Setup.ADBoard);
  EXPECT_EQ(1, Settings_Setup.AmplBoards);
  EXPECT_EQ('L', Settings_Setup.AmplVersion);
  EXPECT_EQ(7, AmplifierButton_StartDialog());
  EXPECT_EQ(23, BoardButton_StartDialog());
  EXPECT_FALSE(BoardButtonsEnabled_StartDialog());
  EXPECT_TRUE(Activate_StartDialog);
  EXPECT_FALSE(VersionShown_StartDialog());
}

TEST_F(StartDialogTest, ButtonsSetKindBoardChannelsAndLetter) {
  struct Case {
    int16_t button;
    uint8_t kind, board;
    int16_t boards;
    char letter;
  } cases[] = {{3, 1, 3, 2, 'C'}, {4, 1, 3, 2, 'B'}, {5, 1, 3, 1, 'A'}, {6, 3, 3, 2, 'N'}, {9, 4, 0, 2, 'H'},
               {10, 4, 0, 1, 'F'}, {13, 5, 3, 1, 0},  {17, 7, 3, 1, 0},  {99, 4, 0, 1, 'F'}};
  for (const Case& c : cases) {
    DoSetAmplifier_8(5);  // a family on the command port: the Stato L kinds move to the Loxar D
    DoSetAmplifier_8(c.button);
    EXPECT_EQ(c.kind, Settings_Setup.ActiveAmpl) << c.button;
    EXPECT_EQ(c.board, Settings_Setup.ADBoard) << c.button;
    EXPECT_EQ(c.boards, Settings_Setup.AmplBoards) << c.button;
    EXPECT_EQ(c.letter, Settings_Setup.AmplVersion) << c.button;
  }
  // Only the Stato L kinds keep "No AD-Board".
  DoSetAmplifier_8(13);
  SetADBoard_17(24);
  DoSetAmplifier_8(14);
  EXPECT_EQ(NoBoard_BoardKind, Settings_Setup.ADBoard);
  DoSetAmplifier_8(17);
  EXPECT_EQ(LoxarD_BoardKind, Settings_Setup.ADBoard);
}

TEST_F(StartDialogTest, VersionListWithoutTheBoardNamesTheExactHardware) {
  StartMenu_StartDialog();
  Activate_StartDialog = false;
  ASSERT_TRUE(VersionShown_StartDialog());
  for (int16_t p = 1; p <= 20; ++p) EXPECT_EQ(p == 4 || p == 5 || p == 10 || p == 11, VersionEnabled_StartDialog(p)) << p;
  SetVersion_12(19);
  EXPECT_EQ(1, Settings_Setup.ActiveAmpl);
  EXPECT_EQ(2, Settings_Setup.AmplBoards);
  EXPECT_EQ('B', Settings_Setup.AmplVersion);
  EXPECT_EQ(19, UpdateVersion_11());
  SetVersion_12(6);  // a separator
  EXPECT_EQ(4, Settings_Setup.ActiveAmpl);
  EXPECT_EQ('A', Settings_Setup.AmplVersion);
  EXPECT_EQ(1, UpdateVersion_11());
}

TEST_F(StartDialogTest, ContinueWritesTheChoicesAndRunsTheChain) {
  StartMenu_StartDialog();
  DoSetAmplifier_8(13);
  SetADBoard_17(24);
  EXPECT_TRUE(HandleDone_5());
  EXPECT_EQ(1, chainRuns);
  EXPECT_TRUE(State_StimBase.NoHardware);
  EXPECT_TRUE(State_StimBase.NoADBoard);
  EXPECT_FALSE(Settings_Setup.OsciShow);
  chainResult = false;
  State_StimBase.ControlStatus = 0;
  StartMenu_StartDialog();
  EXPECT_FALSE(HandleDone_5());
  EXPECT_EQ(5, State_StimBase.ControlStatus);
}

}  // namespace
