// Cell modes of a Stato P head on the simulated Tanq-B: the OCP circuit the
// two boards share, and the head's standby button read from the status word.
#include <cstring>

#include "StatoPFixture.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"

namespace {

uint16_t statusWord = 0;
uint16_t Status(int32_t, uint16_t) { return statusWord; }

class StPPanelCellTest : public StatoPFixture {
 protected:
  void SetUp() override {
    StatoPFixture::SetUp();
    std::memset(States_StatoTypes, 0, sizeof States_StatoTypes);
    InitModule_StPScale();
    CellActivateDelay_StatoTypes = 0;
    State_StatoTypes.ModelCode = StatoP_StatoModelCode;
    State_StatoTypes.BoardVersion = 'B';
    VersionToStateFields_StPPanel(State_StatoTypes);
    statusWord = 0;
  }
  void TearDown() override {
    SetInputSource_TanqSim({});
    StatoPFixture::TearDown();
  }
  void StartTwoBoards() {
    OpenWithHead(StatoP2_StatoPChannel2);
    InputSource_TanqSim source;
    source.digital = Status;
    SetInputSource_TanqSim(source);
    ActiveBoard_StPSet(1);
  }
};

}  // namespace

TEST_F(StPPanelCellTest, TwoBoardsShareTheOCPCircuit) {
  StartTwoBoards();
  State_StatoTypes.ActiveChannel = 1;
  States_StatoTypes[0].CellMode = 0;  // channel 1 in the cell
  State_StatoTypes.CellMode = 0;
  // Channel 2 into OCP: channel 1 leaves the cell for standby.
  EXPECT_TRUE(SetCellMode_StPPanel(2));
  EXPECT_EQ(States_StatoTypes[0].CellMode, 1);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 2);
  EXPECT_EQ(State_StatoTypes.CellMode, 2);

  // Channel 1 active and into OCP while channel 2 is in the cell: channel 2
  // to standby.
  State_StatoTypes.ActiveChannel = 0;
  State_StatoTypes.CellMode = States_StatoTypes[0].CellMode;
  States_StatoTypes[1].CellMode = 0;
  EXPECT_TRUE(SetCellMode_StPPanel(2));
  EXPECT_EQ(States_StatoTypes[0].CellMode, 2);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 1);
  // Channel 1 into the cell leaves channel 2 as it is.
  States_StatoTypes[1].CellMode = 0;
  EXPECT_TRUE(SetCellMode_StPPanel(0));
  EXPECT_EQ(States_StatoTypes[1].CellMode, 0);
}

TEST_F(StPPanelCellTest, StandbyButtonOverridesAndIsReported) {
  StartTwoBoards();
  statusWord = 1024 | 256;
  EXPECT_FALSE(SetCellMode_StPPanel(0));
  EXPECT_EQ(State_StatoTypes.CellMode, 1);
  EXPECT_EQ(States_StatoTypes[1].CellMode, 1);
  EXPECT_FALSE(State_StatoTypes.ManualStandby);
  EXPECT_TRUE(State_StatoTypes.Overload);
  EXPECT_TRUE(States_StatoTypes[0].Overload);
  EXPECT_FALSE(States_StatoTypes[1].Overload);

  statusWord = 512;
  EXPECT_TRUE(SetCellMode_StPPanel(0));
  EXPECT_EQ(State_StatoTypes.CellMode, 0);
  EXPECT_FALSE(State_StatoTypes.Overload);
  EXPECT_TRUE(States_StatoTypes[1].Overload);
}

TEST_F(StPPanelCellTest, FiltersOfTwoBoardsMoveTogether) {
  StartTwoBoards();
  State_StatoTypes.P.ActiveBoard = 1;
  const std::vector<uint16_t> board2 = Image_StatoPHeadSim(2);
  SetCurrentFilter_StPPanel(3);
  EXPECT_EQ(State_StatoTypes.P.CurrentFilter, 3);
  EXPECT_EQ(State_StatoTypes.CurrentBandwidth, 6000);
  EXPECT_EQ(States_StatoTypes[1].P.CurrentFilter, 3);
  EXPECT_EQ(States_StatoTypes[1].CurrentBandwidth, 6000);
  EXPECT_NE(Image_StatoPHeadSim(2), board2);
  EXPECT_EQ(SelectedBoard_StPSet, 1);

  // One board: only the live record.
  State_StatoTypes.DualChannel = false;
  SetVoltageFilter_StPPanel(9);
  EXPECT_EQ(State_StatoTypes.VoltageBandwidth, 500e3);
  EXPECT_EQ(States_StatoTypes[1].P.VoltageFilter, 0);
}
