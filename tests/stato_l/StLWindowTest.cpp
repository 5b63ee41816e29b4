// The Potentiostat window of a Stato L follows the instrument: its
// current-range list takes the range of each "K" reply (booster entry 0,
// ranges from entry 2), and a booster names its entry.
#include "StatoLFixture.h"
#include "pot_window/PotWindow.h"
#include "state/SetupProcs.h"

namespace {

class StLWindowTest : public StatoLFixture {
 protected:
  void SetUp() override {
    StatoLFixture::SetUp();
    savedOnly = AmplOnly_StimBase;
    Items_PotWindow = DefaultItems_PotWindow;
    Front_PotWindow = DefaultFront_PotWindow;
    InitModule_PotWindow();
    ConnectFrontEnd_PotWindow();  // the module starts once per process: its links given back
    Settings_Setup.AmplWindMode = 3;
    Settings_Setup.AmplShow = true;
    State_StimBase.AmplKind = 1;
    ASSERT_TRUE(Initialize_PotDialog());
  }
  void TearDown() override {
    Shutdown_PotDialog();
    AmplOnly_StimBase = savedOnly;
    StatoLFixture::TearDown();
  }
  static uint8_t RangeEntry() { return *static_cast<uint8_t*>(Dialog_PotBase.items[39]->value); }
  static std::string EntryText(int32_t j) {
    char text[80] = "";
    GetListText_ModDialogUt(Dialog_PotBase, 39, j, text);
    return text;
  }
  bool savedOnly = false;
};

TEST_F(StLWindowTest, TheRangeListFollowsTheReplies) {
  Instrument('A');
  ASSERT_TRUE(Dialog_PotBase.items[39] != nullptr && Dialog_PotBase.items[39]->defined);
  SetCurrentRange_StLAmpl(2);  // "100 mA"
  Pass();
  EXPECT_EQ(2, State_StatoTypes.K.CurrentRange);
  EXPECT_EQ(4, RangeEntry());

  // A front-panel change shows after the next poll cycle.
  StatoLInstrument in = Instrument_StatoLSim();
  in.range = '7';  // "2 A"
  in.booster = '1';
  SetInstrument_StatoLSim(in);
  for (int k = 0; k < 4; ++k) {
    Pump_StatoLSim();
    PeriodicTask_StLAmpl();
  }
  EXPECT_EQ(12, State_StatoTypes.K.CurrentRange);  // the booster takes the place of "2 A"
  EXPECT_EQ(0, RangeEntry());
  EXPECT_EQ("20 A", EntryText(1));
}

}  // namespace
