// The check for life on a Loxar D that is not the configured device: the
// alert offers "Use Last Found", which forgets the configured number, so
// that the unit connected opens and is remembered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotInit.h"
#include "daq/LoxarDFixture.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

class LoxarDCheckTest : public LoxarDFixture {
 protected:
  void SetUp() override {
    LoxarDFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Alert();
    InitModule_Amplifier();
    Reset_PotDevice();
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    saved = Settings_Setup;
    savedBase = State_StimBase;
    State_StimBase.NoHardware = State_StimBase.NoAcquisition = State_StimBase.NoADBoard = false;
    SetInitSettings_PotInit();
  }
  void TearDown() override {
    ClearAnswers_PModal();
    Settings_Setup = saved;
    State_StimBase = savedBase;
    Shutdown_PBackend();
    LoxarDFixture::TearDown();
  }
  ProgramSettings saved;
  StimBaseState savedBase;
};

TEST_F(LoxarDCheckTest, AnotherDeviceOffersUseLastFoundWhichForgetsTheNumber) {
  Mount("1", Single("100001000800000"));
  Settings_Setup.ActiveAmpl = 1;
  Settings_Setup.AmplVersion = 'A';
  Settings_Setup.ADBoard = LoxarD_BoardKind;
  ActiveAmplToAmplKind_Amplifier();
  std::strcpy(PotState_PotBase.DeviceNumber, "999999000800000");
  QueueButton_PModal("Use Last Found");
  QueueButton_PModal("Exit");
  EXPECT_FALSE(DoInitializeHardware_PotAmplInit(true, false, false));
  const std::vector<PModalRecord> alerts = Appeared_PModal();
  ASSERT_EQ(2u, alerts.size());
  EXPECT_EQ((std::vector<std::string>{"Exit", "Use Last Found", "Retry"}), alerts[0].buttons);
  std::string text;
  for (const std::string& t : alerts[0].texts) text += t;
  EXPECT_EQ(0u, text.find("Loxar D error: Device \"999999000800000\" not found")) << text;
  // The number forgotten, the unit found opens and is remembered; only
  // the head stays silent.
  EXPECT_STREQ("100001000800000", PotState_PotBase.DeviceNumber);
  EXPECT_NE("Use Last Found", alerts[1].buttons[1]);
}

}  // namespace
