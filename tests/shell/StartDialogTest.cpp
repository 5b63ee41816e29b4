// The start-up selection: the proposal, the potentiostat and
// board buttons, the version list without the board, "Continue", and the
// window that shows them.
#include <gtest/gtest.h>

#include <vector>

#include "core/MacEnv.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "platform/tanq/TanqSim.h"
#include "shell/StartDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ANSITerm.h"

namespace {

class StartDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_StartDialog();
    // The window's terminal comes from the terminal layer's heap, which an
    // earlier start and shutdown of the program may have released: the layer
    // is started as the program starts it.
    ASSERT_TRUE(Initialize_ANSITerm());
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
    Shutdown_StartDialog();
    Terminated_MacEnv = false;  // a failing chain ends the loop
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
  ASSERT_TRUE(StartMenu_StartDialog());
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
  EXPECT_TRUE(Terminated_MacEnv);
}

// The window: the marks follow the choice, the version list is shown only
// without the board and offers the versions of the chosen model, and the
// "Loxar H" label turns the Tanq-H button on.
TEST_F(StartDialogTest, TheWindowShowsTheChoiceAndTheVersionsWithoutTheBoard) {
  ASSERT_TRUE(StartMenu_StartDialog());
  DialogRecord& d = Dialog_StartDialog;
  auto on = [&d](int i) { return *static_cast<bool*>(d.items[i]->value); };
  auto shown = [&d](int i) { return d.items[i]->rect.left >= 0; };
  EXPECT_EQ(&d, FirstDialogPtr_StimBase);
  EXPECT_TRUE(on(7));
  EXPECT_FALSE(on(5));
  EXPECT_TRUE(on(23));
  EXPECT_FALSE(d.items[21]->enabled);  // the Stato K USB fixes its board
  EXPECT_FALSE(shown(27));
  Activate_StartDialog = false;
  Execute_ModDialog(&d, 25);
  EXPECT_TRUE(shown(27));
  std::vector<int> enabled;
  for (int p = 1; p <= 20; ++p)
    if (ItemEnabled_ModDialogUt(d, 27, p)) enabled.push_back(p);
  EXPECT_EQ((std::vector<int>{4, 5, 10, 11}), enabled);
  Execute_ModDialog(&d, 13);  // "Stato L, remote mode": the board is free
  EXPECT_TRUE(on(13));
  EXPECT_FALSE(on(7));
  EXPECT_TRUE(d.items[21]->enabled);
  EXPECT_FALSE(shown(27));
  Execute_ModDialog(&d, 19);
  EXPECT_EQ(2, Settings_Setup.ADBoard);
  EXPECT_TRUE(on(22));
}

// The simulated interface that is present stays selectable while the
// proposed potentiostat fixes its board: the other board buttons are grey,
// and choosing it takes its board.
TEST_F(StartDialogTest, ThePresentSimulatedInterfaceIsSelectableWhateverThePotentiostat) {
  struct Case {
    const char* simulate;
    int button;
    uint8_t board;
  } cases[] = {{"tanq-a", 20, TanqA_BoardKind}, {"tanq-b", 21, TanqB_BoardKind}, {"tanq-h", 22, LoxarH_BoardKind}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simulate);
    Configure_TanqSim(FromName_TanqSim(c.simulate));
    ASSERT_TRUE(StartMenu_StartDialog());
    DialogRecord& d = Dialog_StartDialog;
    EXPECT_FALSE(BoardButtonsEnabled_StartDialog());
    for (int b = 20; b <= 23; ++b) EXPECT_EQ(b == c.button, d.items[b]->enabled) << b;
    Execute_ModDialog(&d, 5);  // "Stato P1": a potentiostat on the command port
    EXPECT_TRUE(d.items[c.button]->enabled);
    Execute_ModDialog(&d, c.button);
    EXPECT_EQ(c.board, Settings_Setup.ADBoard);
    EXPECT_EQ(1, Settings_Setup.ActiveAmpl);
    Shutdown_StartDialog();
  }
  Reset_TanqSim();
}

}  // namespace
