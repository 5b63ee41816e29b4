// "Upgrade Firmware" of the calibration menu against simulated Loxar D
// units: a device of two units is refused before anything is written; a
// single unit has its calibration saved as text first, and the power cycle
// is asked for whatever the upload did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "amplifier/calibration/VxNCalibMenu.h"
#include "daq/LoxarDFixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "window/TermIO.h"

namespace {

// Each test starts from a headless backend of 1024 by 768 with an empty event queue, no scripted
// modal answers and no recorded modals, and with a file named "Firmware.VXA" in the temporary
// folder whose contents are not a firmware image.
class VxNCalibFirmwareTest : public LoxarDFixture {
 protected:
  void SetUp() override {
    LoxarDFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InitModule_Alert();
    InitModule_FileSelect();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    temp_folder::Put(P("Firmware.VXA"), "not a firmware image\n");
  }
  // Scripted answers are cleared before the backend is shut down, so answers a test did not use do
  // not carry over into the next test.
  void TearDown() override {
    ClearAnswers_PModal();
    Shutdown_PBackend();
    LoxarDFixture::TearDown();
  }
  // Queues one scripted modal answer that picks item 1 and puts the firmware file's path into text
  // field 8.
  void ChooseFirmware() {
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{8, P("Firmware.VXA")}};
    QueueAnswer_PModal(a);
  }
  // Only the first text of each recorded modal is kept, in the order the modals appeared, so
  // `back()` is the last message shown.
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.texts.empty()) v.push_back(r.texts[0]);
    return v;
  }
  // `rfind(prefix, 0) == 0` is a prefix test: it keeps the files in the current directory whose
  // names start with "LoxarDCalib_".
  static std::vector<std::string> CalibrationFiles() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind("LoxarDCalib_", 0) == 0) v.push_back(e.path().filename().string());
    return v;
  }
};

// Both units name the same second number, which makes them one device; the refusal must be the
// last alert, and no calibration file may exist.
TEST_F(VxNCalibFirmwareTest, ADeviceOfTwoUnitsIsRefusedBeforeAnythingIsWritten) {
  Mount("A", Unit("100001000800001", "100001000800001", 0, 2));
  Mount("B", Unit("100002000800002", "100001000800001", 1, 2));
  ChooseFirmware();
  LoxarD_WriteFirmware_VxNCalibMenu();
  const std::vector<std::string> alerts = AlertTexts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ("Error: this device has more than one unit. Split it first!", alerts.back())
      << ::testing::PrintToString(alerts);
  EXPECT_EQ(std::vector<std::string>{}, CalibrationFiles());
}

TEST_F(VxNCalibFirmwareTest, ASingleUnitHasItsCalibrationSavedAndThePowerCycleIsAsked) {
  Mount("A", Single("100001000800000"));
  ChooseFirmware();
  LoxarD_WriteFirmware_VxNCalibMenu();
  // The saved file is named after the first six digits of the serial: "100001000800000" gives
  // "LoxarDCalib_100001.txt".
  EXPECT_EQ(std::vector<std::string>{"LoxarDCalib_100001.txt"}, CalibrationFiles());
  const std::vector<std::string> alerts = AlertTexts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ("Power now the unit off and on again.", alerts.back());
}

// A Cancel shows only the chooser's prompt; with a file chosen but no unit mounted, exactly two
// alerts appear and the last is not the power-cycle request.
TEST_F(VxNCalibFirmwareTest, ACancelledChooserAndNoDeviceWriteNothing) {
  QueueButton_PModal("Cancel");
  LoxarD_WriteFirmware_VxNCalibMenu();
  EXPECT_EQ(std::vector<std::string>{"Select Firmware File:"}, AlertTexts());
  ClearAppeared_PModal();
  ChooseFirmware();
  LoxarD_WriteFirmware_VxNCalibMenu();
  const std::vector<std::string> alerts = AlertTexts();
  ASSERT_EQ(2u, alerts.size()) << ::testing::PrintToString(alerts);
  EXPECT_NE("Power now the unit off and on again.", alerts.back());
  EXPECT_EQ(std::vector<std::string>{}, CalibrationFiles());
}

}  // namespace
