// The front end starts a Stato L through its device table: the simulated
// Tanq-B and the simulated Stato L "123456C" on a pseudo-terminal; the
// check passes, the interface opens, the instrument names itself and the
// poll runs. A silent instrument leaves the choice to go on without it.
#include "StatoLFixture.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotInit.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "platform/tanq/TanqSim.h"

namespace {

class StLFrontEndTest : public StatoLFixture {
 protected:
  void SetUp() override {
    StatoLFixture::SetUp();
    TanqSimConfig c;
    c.board = TanqB_TanqSim;
    Configure_TanqSim(c);
    InitModule_Tanq();
    InitModule_PotInit();
    Settings_Setup.ADBoard = TanqB_BoardKind;
    Settings_Setup.ADBoardNo = 0;
    Assign_Strings(PotState_PotBase.SerialPortName, "StatoL");  // the "Pot_" defaults cleared it
  }
  void TearDown() override {
    Shutdown_Tanq();
    Reset_TanqSim();
    StatoLFixture::TearDown();
  }
};

TEST_F(StLFrontEndTest, TheCheckPassesAndThePollRuns) {
  Instrument('C', false);
  ASSERT_TRUE(InitInterface_PotInit(true));
  EXPECT_TRUE(Alerts_().empty());
  EXPECT_GT(Status_Tanq(), 0);
  for (int k = 0; k < 6; ++k) {
    Pump_StatoLSim();
    PeriodicTask_StLAmpl();
  }
  EXPECT_TRUE(HasLine("StatoL1 Serial Number: 123456C"));
  const std::string sent = Sent();
  EXPECT_NE(std::string::npos, sent.find("8\rJ\rK\rL\rM\rT\rV\rY\rN\r"));
}

TEST_F(StLFrontEndTest, ContinueWithASilentInstrumentRunsWithoutALink) {
  Instrument('C', false);
  Switches(Silent());
  QueueButton_PModal("Continue");
  ASSERT_TRUE(InitInterface_PotInit(true));
  ASSERT_EQ(1u, Alerts_().size());
  EXPECT_EQ((std::vector<std::string>{"Exit", "Continue", "Retry"}), Alerts_()[0].buttons);
  EXPECT_EQ(0, Link_StLAmpl().port);
  SetCurrentRange_StLAmpl(2);
  EXPECT_EQ(2, State_StatoTypes.K.CurrentRange);
  EXPECT_DOUBLE_EQ(100.0, State_StatoTypes.CurrentGain);
}

}  // namespace
