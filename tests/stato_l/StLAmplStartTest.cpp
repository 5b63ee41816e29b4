// The Stato L's start-up: the check for life with its three choice
// alerts, the reset that sends the defaults and asks for the serial
// number, the front end's table, and the end.
#include "StatoLFixture.h"
#include "amplifier_front/PotDevice.h"

namespace {

using StLAmplStartTest = StatoLFixture;

std::vector<PModalRecord> Alerts() { return Appeared_PModal(); }
bool AlertSays(const PModalRecord& r, const std::string& text) {
  for (const std::string& t : r.texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(StLAmplStartTest, ALiveInstrumentPassesIsResetAndNamesItself) {
  Instrument('C', false);
  ASSERT_TRUE(InitAndCheckForLife_StLAmpl(true));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(1, Link_StLAmpl().port);
  EXPECT_TRUE(PortReserved_SerialDialog(1));
  // The life command, then the serial number and the defaults.
  std::string sent = Sent();
  for (int k = 0; k < 6; ++k) {
    Pump_StatoLSim();
    PeriodicTask_StLAmpl();
    sent += Sent();
  }
  EXPECT_EQ(0u, sent.find("8\rW\rR0\rM\rO7\rJ\rS0\rT\rQ3\rL\rU0\rV\r8\r")) << sent;
  EXPECT_TRUE(HasLine("StatoL1 Serial Number: 123456C"));
  EXPECT_STREQ("StatoL1", State_StimBase.AmplifierName);
  EXPECT_EQ('C', State_StatoTypes.BoardVersion);
  EXPECT_EQ(2, State_StatoTypes.K.ExternalInput);
}

TEST_F(StLAmplStartTest, ASilentInstrumentOffersExitContinueAndRetry) {
  Instrument('C', false);
  Switches(Silent());
  const double start = GetTime_RealTime();
  QueueButton_PModal("Retry");
  QueueButton_PModal("Retry");
  QueueButton_PModal("Retry");
  QueueButton_PModal("Continue");
  // Retry shows the port window again; Return keeps the device.
  const bool ok = InitAndCheckForLife_StLAmpl(true);
  ASSERT_TRUE(ok);
  ASSERT_EQ(4u, Alerts().size());
  for (const PModalRecord& r : Alerts()) {
    EXPECT_TRUE(AlertSays(r, "The amplifier did not respond:"));
    EXPECT_EQ((std::vector<std::string>{"Exit", "Continue", "Retry"}), r.buttons);
  }
  EXPECT_GE(GetTime_RealTime() - start, 4 * 2.0);
  // "Continue" goes on without a link; settings only change the state.
  EXPECT_EQ(0, Link_StLAmpl().port);
  EXPECT_FALSE(PortReserved_SerialDialog(1));
  EXPECT_TRUE(SetCellMode_StLAmpl(2));
  EXPECT_EQ(2, State_StatoTypes.CellMode);

  // The first button ends the start with FALSE.
  ClearAppeared_PModal();
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(InitAndCheckForLife_StLAmpl(false));
  ASSERT_EQ(1u, Alerts().size());
  EXPECT_EQ((std::vector<std::string>{"Cancel", "Continue", "Retry"}), Alerts()[0].buttons);
}

TEST_F(StLAmplStartTest, NoDeviceOrABusyPortGiveTheirMessages) {
  // No device chosen: the port window (Off) and the no-valid-port alert.
  Assign_Strings(PotState_PotBase.SerialPortName, "");
  Instrument('C', false);
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(InitAndCheckForLife_StLAmpl(true));
  ASSERT_EQ(1u, Alerts().size());
  EXPECT_TRUE(AlertSays(Alerts()[0], "No valid serial port has been selected."));
  EXPECT_EQ((std::vector<std::string>{"Cancel", "Continue", "Retry"}), Alerts()[0].buttons);

  // The port already open elsewhere.
  ClearAppeared_PModal();
  Assign_Strings(PotState_PotBase.SerialPortName, "StatoL");
  SerialPortSettings s;
  GetDefaults_SerialPort(s);
  ASSERT_TRUE(Open_SerialPort(1, "StatoL", s));
  QueueButton_PModal("Continue");
  EXPECT_TRUE(InitAndCheckForLife_StLAmpl(true));
  ASSERT_EQ(1u, Alerts().size());
  EXPECT_TRUE(AlertSays(Alerts()[0], "This Serial Port is already open!"));
}

TEST_F(StLAmplStartTest, TheFrontEndsTableReachesTheDriver) {
  Instrument('D', false);
  PotDeviceProcs& t = StatoL_PotDevice;
  ASSERT_TRUE(t.filled);
  t.initState();
  EXPECT_STREQ("SKSTATE", State_StatoTypes.Magic);
  EXPECT_EQ(StatoLRemote_StatoModelCode, State_StatoTypes.ModelCode);
  char message[128] = "";
  EXPECT_EQ(0, t.checkForLife(StrOut(message), 4, true, nullptr));
  t.shutdown();
  EXPECT_EQ(0, Link_StLAmpl().port);
  EXPECT_FALSE(PortReserved_SerialDialog(1));
}

TEST_F(StLAmplStartTest, TheLocalKindIsOnlyResetAndPolled) {
  Settings_Setup.ActiveAmpl = 6;
  Instrument('A', false);
  ASSERT_TRUE(InitAndCheckForLife_StLAmpl(true));
  EXPECT_EQ("9\rW\r", Sent());
  FinishInitialization_StLAmpl();
  EXPECT_EQ(2, State_StatoTypes.K.ExternalInput);
  PeriodicTask_StLAmpl();
  EXPECT_EQ("9\rJ\rK\rL\r", Sent());
}

}  // namespace
