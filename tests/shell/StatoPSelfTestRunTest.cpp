// The self test and then the calibration of the simulated Stato P8's first
// channel as a user reaches them in `make run` with GALVORA_SIMULATE=loxar-d
// and GALVORA_HEAD=stato-p8: the run folder's configuration and the limits
// files the configuration writer puts beside it, the service mode switched
// on by "StKDebug.On" in that folder (as the README says), "Test All" in
// the Potentiostat window's service block, then the potentiostat menu's
// calibrate entry. Nothing but the files of the run folder is prepared: the
// simulated head works as designed, so the self test passes and the
// calibration succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "dialogs/ModMenus.h"
#include "measure/Protocol.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotWindow.h"
#include "amplifier_front/PotBase.h"
#include "potentiostat/stato_p/PotDebugStatoP.h"
#include "tests/ProgramRun.h"
#include "window/TermIO.h"

namespace {

class StatoPSelfTestRunTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    IdleHook_ExecCellora = [] {
      if (Running_PotDebugStatoP) return;
      RunScript();
      if (nextStep >= script.size()) Quit();
    };
  }
  void TearDown() override {
    Shown_PModal = nullptr;
    Shutdown_SimLoxarDEnv();
    Detach_StatoPHeadSim();
    ProgramRunFixture::TearDown();
  }
  static std::vector<std::string> Lines() {
    Flush_TermIO();
    std::vector<std::string> out;
    BufferHandle list = Lookup_Buffer("/Shell/List");
    if (!list) return out;
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      char text[300] = {};
      Get_BufferText(list, i, text);
      out.emplace_back(text);
    }
    return out;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(StatoPSelfTestRunTest, TheSelfTestAndTheCalibrationReadTheirLimitsFromTheRunFolder) {
  Simulate("loxar-d", "stato-p8");
  WriteConfiguration();
  // The limits of the self test and of the calibration lie in the run
  // folder, which is the configuration's common folder.
  for (const char* name : {"Ranges_1x0.STP", "Selftest_1x0.STP"}) {
    std::ifstream in(tmp + name);
    ASSERT_TRUE(in.good()) << name;
    std::string first;
    std::getline(in, first);
    EXPECT_EQ("Version 1.0", first);
  }
  SetUpFromEnvironment_SimLoxarDEnv();
  ASSERT_TRUE(Attached_StatoPHeadSim());
  std::ofstream(tmp + "StKDebug.On") << "\n";

  static std::vector<std::string> afterTest, afterCalibration;
  afterTest.clear();
  afterCalibration.clear();
  script = {
      [] {
        EXPECT_TRUE(DebugOn_PotBase);
        const DialogItem* all = Dialog_PotBase.items != nullptr && Dialog_PotBase.itemCount > 166
                                    ? Dialog_PotBase.items[166]
                                    : nullptr;
        EXPECT_TRUE(all != nullptr && all->defined && std::string(all->text) == "Test All");
        Press(Dialog_PotBase, 166);
        return true;
      },
      [] {
        afterTest = Lines();
        ClearAppeared_PModal();
        ProcessMenuCommand_ModMenus(AmplMenu_2 * 65536 + CalibrateItem_9);
        return true;
      },
      [] {
        afterCalibration = Lines();
        return true;
      },
  };
  // The operator: Yes to amplifier 1, No to amplifier 2 (the amplifier
  // board has a calibration of its own), the first button otherwise.
  Shown_PModal = [](PDialog*) {
    const PModalRecord& r = Appeared_PModal().back();
    const std::string t = r.texts.empty() ? "" : r.texts[0];
    if (QueuedAnswers_PModal() > 0) return;
    if (t == "Calibrate amplifier 1 ?") QueueButton_PModal("Yes");
    else if (t == "Calibrate amplifier 2 ?") QueueButton_PModal("No");
    else QueueButton_PModal(r.buttons.empty() ? "OK" : r.buttons[0]);
  };
  Run();
  std::vector<std::string> texts;
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts) texts.push_back(t);
  for (const std::string& t : texts) {
    EXPECT_EQ(std::string::npos, t.find("Cannot calibrate without")) << t;
    EXPECT_EQ(std::string::npos, t.find("Ranges_1x0.STP")) << t;
  }
  // The self test read its limits and compared every value with them: each
  // section of the range file has its values in the Notebook, and the head,
  // which works as designed, misses none of them.
  EXPECT_EQ(1, Count(afterTest, "Reading 'Ranges_1x0.STP'... successful."));
  for (const char* key : {"MuxTransfer", "StimScale", "CurrentOutFactor", "ControlAmplifierFreq"})
    EXPECT_GT(Count(afterTest, key), 0) << key;
  for (const std::string& l : afterTest) EXPECT_EQ(std::string::npos, l.find("FAILED")) << l;
  // The calibration measured the head against the self-test file and stored
  // its record: every value within the limits.
  EXPECT_EQ(1, Count(afterCalibration, "Reading 'Selftest_1x0.STP'... successful."));
  for (const std::string& l : afterCalibration) EXPECT_EQ(std::string::npos, l.find("FAILED")) << l;
  EXPECT_EQ(0, Count(afterCalibration, "failed to calibrate"));
  EXPECT_EQ(1, Count(afterCalibration, "StatoP8_USB was successfully calibrated."));
  EXPECT_EQ(1, std::count(texts.begin(), texts.end(), std::string("StatoP8_USB was successfully calibrated.")));
  EXPECT_GE(Count(afterCalibration, "StatoP8_USB has been re-initialized."), 1);
}

}  // namespace
