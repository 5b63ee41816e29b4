// The front end reaches the Stato L only through its hooks, which the
// driver's initialiser fills: choosing a range in the Potentiostat window
// sends its letter command, the window's cell mode goes to the instrument,
// and the monitor pass of the main loop keeps the poll cycle going.
#include "StatoLFixture.h"
#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotDialog.h"
#include "dialogs/ModDialog.h"
#include "pot_window/PotWindow.h"

namespace {

class StLHooksTest : public StatoLFixture {
 protected:
  void SetUp() override {
    StatoLFixture::SetUp();
    savedOnly = AmplOnly_StimBase;
    Items_PotWindow = DefaultItems_PotWindow;
    Front_PotWindow = DefaultFront_PotWindow;
    InitModule_PotWindow();
    ConnectFrontEnd_PotWindow();  // the module starts once per process: its links given back
    InitModule_Monitor();
    UpdateAllEnabled_Monitor = true;
    Settings_Setup.AmplWindMode = 3;
    Settings_Setup.AmplShow = true;
    State_StimBase.AmplKind = 1;
    State_StimBase.NoAcquisition = false;
    ASSERT_TRUE(Initialize_PotDialog());
  }
  void TearDown() override {
    Shutdown_PotDialog();
    AmplOnly_StimBase = savedOnly;
    StatoLFixture::TearDown();
  }
  static int32_t EntryOf(const char* text) {
    const ListMenu* m = Dialog_PotBase.items[39]->part.list.menu;
    for (size_t j = 0; m != nullptr && j < m->entries.size(); ++j)
      if (m->entries[j].text == text) return int32_t(j);
    return -1;
  }
  static uint8_t RangeEntry() { return *static_cast<uint8_t*>(Dialog_PotBase.items[39]->value); }
  // The item chosen as the user chooses it: its value, then its procedure.
  static void Choose(int32_t item, int32_t entry) {
    SetListValue_PotDialog(item, uint8_t(entry));
    Execute_ModDialog(&Dialog_PotBase, item);
  }
  // One monitor pass as the main loop's periodic task runs it.
  static void MonitorPass() {
    State_StimBase.LastAmplUpdate = 0;  // due at once
    AllParameters_Monitor(false);
  }
  bool savedOnly = false;
};

TEST_F(StLHooksTest, ChoosingARangeInTheWindowSendsItsCommand) {
  Instrument('C');
  const int32_t entry = EntryOf("100 mA");
  ASSERT_GE(entry, 0);
  Choose(39, entry);
  EXPECT_EQ("P5\rK\r", Sent());
  Pass();
  EXPECT_EQ(2, State_StatoTypes.K.CurrentRange);
  EXPECT_DOUBLE_EQ(100.0, State_StatoTypes.CurrentGain);
  EXPECT_EQ(entry, RangeEntry());
  EXPECT_EQ("", InFlight());
}

TEST_F(StLHooksTest, TheWindowsCellModeAndBoosterReachTheInstrument) {
  Instrument('D');
  EXPECT_TRUE(SetAmplCellMode_PotDialog(1, State_StatoTypes.AmplMode));  // standby
  EXPECT_EQ("R0\rM\r", Sent());
  EXPECT_TRUE(StatoL_PotDialog.getBoosterRange());  // model 'D' has the high-current range
  State_StatoTypes.BoardVersion = 'C';
  EXPECT_FALSE(StatoL_PotDialog.getBoosterRange());
}

TEST_F(StLHooksTest, TheMonitorPassPollsTheInstrument) {
  Instrument('C');
  MonitorPass();
  EXPECT_EQ("8\rJ\rK\rL\r", Sent());
  // The instrument's answers are taken by the next pass, which polls on.
  Pump_StatoLSim();
  MonitorPass();
  EXPECT_EQ("M\rT\rV\rY\r", Sent());
  EXPECT_EQ('Y', Link_StLAmpl().lastGet);

  // A front-panel range change shows in the window after the next cycle.
  StatoLInstrument in = Instrument_StatoLSim();
  in.range = '3';
  SetInstrument_StatoLSim(in);
  for (int k = 0; k < 4; ++k) {
    Pump_StatoLSim();
    MonitorPass();
  }
  EXPECT_EQ(4, State_StatoTypes.K.CurrentRange);
  EXPECT_EQ(6, RangeEntry());
}

}  // namespace
