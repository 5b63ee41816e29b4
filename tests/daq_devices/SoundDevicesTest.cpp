// The sound devices behind the tone output: the silent device, the absent
// system and Sonda devices, and the Loxar D sound output with its retry
// dialog.
#include <cstring>
#include <string>
#include <vector>

#include "daq/LoxarDFixture.h"
#include "daq_devices/SoundDevices.h"
#include "dialogs/ModSound.h"

namespace {

// Each OK alert's text in call order; SetUp empties it, and the first test also clears it for
// every case.
std::vector<std::string> okAlerts;
std::vector<std::string> choices;
// Answers for choice alerts, taken front first, one per alert; when it is empty ScriptedChoice
// returns 1.
std::deque<int16_t> answers;
// Runs inside each choice alert before the answer is taken, so a test can mount hardware before
// the retry that answer asks for.
std::function<void()> onChoice;

// Reads at most high + 1 characters and stops at the first NUL, so a full buffer without a
// terminator still converts.
std::string Text(StrIn t) { return std::string(t.s, strnlen(t.s, size_t(t.high) + 1)); }
void RecordOK(StrIn message) { okAlerts.push_back(Text(message)); }
int16_t ScriptedChoice(StrIn message, StrIn title1, StrIn title2, StrIn, int32_t defaultButton) {
  // Stored as message|title1|title2|default; the fourth text argument is not kept.
  choices.push_back(Text(message) + "|" + Text(title1) + "|" + Text(title2) + "|" + std::to_string(defaultButton));
  if (onChoice) onChoice();
  int16_t a = answers.empty() ? 1 : answers.front();
  if (!answers.empty()) answers.pop_front();
  return a;
}

class SoundDevicesTest : public LoxarDFixture {
 protected:
  void SetUp() override {
    LoxarDFixture::SetUp();
    InitModule_SoundDevices();
    okAlerts.clear();
    choices.clear();
    answers.clear();
    onChoice = nullptr;
    OKAlert_SoundDevices = RecordOK;
    ChoiceAlert_SoundDevices = ScriptedChoice;
  }
  void TearDown() override {
    Reset_ModSound();
    onChoice = nullptr;
    OKAlert_SoundDevices = savedOK;
    ChoiceAlert_SoundDevices = savedChoice;
    LoxarDFixture::TearDown();
  }
  // Initialised at fixture construction, before SetUp swaps in the recorders, so TearDown restores
  // the procedures that were there before.
  OKAlertProc_SoundDevices savedOK = OKAlert_SoundDevices;
  ChoiceAlertProc_SoundDevices savedChoice = ChoiceAlert_SoundDevices;
  std::pair<int32_t, int32_t> Outputs(SimLoxarDUnit* unit) {
    return unit->With([](SimLoxarDModel& m) { return std::make_pair(m.control_output[0], m.control_output[1]); });
  }
};

TEST_F(SoundDevicesTest, DevicesThatCannotBeHadFallBackToSilence) {
  struct Case {
    uint8_t kind;
    const char* message;
  } cases[] = {{1, "No system sound for CARBON !"},
               {2, "No Sonda sound supported !"},
               {4, "Unknown Sound Device specified!"},
               {5, "Unknown Sound Device specified!"}};
  // Each refused kind leaves type 0 and exactly one alert; Start_ModSound still returns true on
  // the silent device, yet IsOn_ModSound reports off.
  for (const Case& c : cases) {
    okAlerts.clear();
    EXPECT_FALSE(Install_SoundDevices(c.kind)) << int(c.kind);
    EXPECT_EQ(0, GetType_SoundDevices());
    EXPECT_EQ(std::vector<std::string>{c.message}, okAlerts);
    EXPECT_TRUE(Start_ModSound(1000, 1.0));  // the silent device
    EXPECT_FALSE(IsOn_ModSound());
  }
  EXPECT_TRUE(Install_SoundDevices(0));
  // Only kind 5's alert remains: the loop clears per case and installing kind 0 raises none.
  EXPECT_TRUE(okAlerts.size() == 1);
  EXPECT_TRUE(Available_SoundDevices(0));
  for (uint8_t k : {1, 2, 4}) EXPECT_FALSE(Available_SoundDevices(k)) << int(k);
  EXPECT_TRUE(Available_SoundDevices(3));  // the Loxar D interface is there to be opened
}

TEST_F(SoundDevicesTest, OpenLoxarDInstallsAtOnceAndPlaysOnItsControlOutputs) {
  SimLoxarDUnit* unit = Mount("1", Single("100001000800000"));
  // Zero means opened; with the interface already open, kind 3 installs without a question.
  ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
  EXPECT_TRUE(Available_SoundDevices(3));
  ASSERT_TRUE(Install_SoundDevices(3));
  EXPECT_EQ(3, GetType_SoundDevices());
  EXPECT_TRUE(choices.empty());
  ASSERT_TRUE(Start_ModSound(4200, 1.0));
  EXPECT_EQ(std::make_pair(4095, 0), Outputs(unit));  // 5 V frequency, 0 V attenuation
  EXPECT_TRUE(IsOn_ModSound());
  Off_ModSound();
  EXPECT_FALSE(IsOn_ModSound());
  // Closed device: no tone and no message.
  Close_LoxarDInterface();
  EXPECT_FALSE(Start_ModSound(1000, 1.0));
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_TRUE(okAlerts.empty());
}

TEST_F(SoundDevicesTest, MissingLoxarDAsksRetryOrAbort) {
  // Answer 2 retries while the unit is still missing, then 1 aborts, so two questions are asked.
  answers = {2, 1};  // Retry, then Abort
  EXPECT_FALSE(Install_SoundDevices(3));
  ASSERT_EQ(2u, choices.size());
  EXPECT_EQ(0u, choices[0].rfind("Initializing Sound - Loxar D error: ", 0)) << choices[0];
  EXPECT_NE(std::string::npos, choices[0].find("|Abort|Retry|2"));
  // Abort leaves type 1, not the silent 0, and Start_ModSound then fails.
  EXPECT_EQ(1, GetType_SoundDevices());
  EXPECT_FALSE(Start_ModSound(1000, 1.0));  // the built-in procedures
  // Retry after the unit was plugged in succeeds.
  choices.clear();
  answers = {2};
  // Mounting the unit during the first question lets the retry chosen by answer 2 succeed, so one
  // question suffices.
  onChoice = [&] { Mount("1", Single("100001000800000")); };
  EXPECT_TRUE(Install_SoundDevices(3));
  EXPECT_EQ(1u, choices.size());
  EXPECT_EQ(3, GetType_SoundDevices());
  Shutdown_SoundDevices();
  EXPECT_FALSE(DeviceIsOpen_LoxarDInterface());
}

}  // namespace
