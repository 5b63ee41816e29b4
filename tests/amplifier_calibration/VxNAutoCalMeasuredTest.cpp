// The automatic calibration with its measurements, driven as the Stato P
// service window drives it, on a board of the simulated rack whose probe
// meets the bench of the simulated plant: the plant behind the board, the
// probe's fast capacitance and the model circuit's resistor in front of
// it, the operator moving the model circuit's switch as the alerts ask.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "BenchPlant.h"
#include "RangeFiles.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNCalibMenu.h"
#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNTestProbe.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/InputDialog.h"
#include "platform/PModal.h"
#include "platform/head/VexaNHeadBench.h"

namespace {

class VxNAutoCalMeasuredTest : public LayerFixture {
 protected:
  void SetUp() override {
    LayerFixture::SetUp();
    temp_folder::Put(P("VxTVersion.On"), "123456U\n");
    Bench();
    ASSERT_TRUE(CheckForLife()) << message;
    ScaleFromDisk_VxNBase = true;  // the rack has no EEPROM: the records go to disk
    InitModule_Alert();
    InitModule_InputDialog();
    InitModule_FileSelect();
    InitTesterModules_VxNCalibMenu();
    RangesName_VxNCalibMenu[0] = 0;
    ScaleFileName_VxNInit[0] = 0;
    CFastFileName_VxNInit[0] = 0;
    ClearAppeared_PModal();
  }
  void TearDown() override {
    Shown_PModal = nullptr;
    ShutdownTesterModules_VxNCalibMenu();
    ScaleFromDisk_VxNBase = false;
    LayerFixture::TearDown();
  }
  // The bench on the board's channels, the switch shielded.
  void Bench(const VexaNPlant_HeadSim& p = VexaNPlant_HeadSim{}) {
    const VxNState& s = State_VxNTypes;
    VexaNAnalog_HeadSim a;
    a.muxAdc = s.MuxAdc;
    a.stimDac = s.StimDac;
    a.testDac = s.TestDac;
    a.vmonAdc = s.VMonAdc;
    a.imonAdc = s.IMonAdc;
    SetBench_VexaNHeadSim(a, p, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{}, bench);
  }
  bool CheckForLife() {
    int32_t first = 0, last = 0;
    if (DoInitializeAndCheckForLife_VxNInit(StrOut(message), first, last, 3, true, false, true, false, nullptr,
                                            nullptr) != 0)
      return false;
    FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
    return true;
  }
  void WriteRanges() {
    char name[256] = "";
    MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(name));
    VxNMuxResults mux{};
    VxNResults r{};
    VxNHFResults hf{};
    hf.Range[1].MaxPeakDeviation = 0.02;
    hf.Range[2].MaxPeakDeviation = 0.025;
    WriteRangeFile_RangeFiles(name, mux, r, hf);
  }
  // The operator: each alert moves the switch as it asks, then the queued
  // answer (or the default button) is given.
  void Operator() {
    Shown_PModal = [](PDialog*) {
      const std::string t = Appeared_PModal().back().texts.empty() ? "" : Appeared_PModal().back().texts[0];
      if (t.find("shield") != std::string::npos) MoveSwitch_VexaNHeadSim(kShielded_HeadSim);
      if (t.find("10 MOhm") != std::string::npos) MoveSwitch_VexaNHeadSim(k10MOhm_HeadSim);
    };
  }
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.texts.empty()) v.push_back(r.texts[0]);
    return v;
  }
  static std::vector<std::string> Files(const std::string& part) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().find(part) != std::string::npos) v.push_back(e.path().filename().string());
    return v;
  }
  VexaNBench_HeadSim bench;
  char message[256] = "";
};

// The board comes up through its check for life with the bench on; the
// switch checks tell the positions apart, and the pipette-offset search
// finds the cell's offset against the 10 MOhm resistor.
TEST_F(VxNAutoCalMeasuredTest, TheBenchAnswersTheCheckForLifeTheSwitchChecksAndTheOffsetSearch) {
  struct Case {
    int32_t position;
    bool nothing, tenMOhm;
  };
  for (const Case& c : {Case{kShielded_HeadSim, true, false}, Case{k10MOhm_HeadSim, false, true},
                        Case{kOpen_HeadSim, false, false}}) {
    SCOPED_TRACE(c.position);
    MoveSwitch_VexaNHeadSim(c.position);
    const double g = ModixN_SwitchGain_VxNTestProbe();
    EXPECT_EQ(c.nothing, NothingConnected_VxNTestProbe(g)) << g;
    EXPECT_EQ(c.tenMOhm, TenMOhmPosition_VxNTestProbe(g)) << g;
  }
  bench.pipetteOffset = 0.004;
  Bench();
  ASSERT_TRUE(CheckForLife()) << message;
  MoveSwitch_VexaNHeadSim(k10MOhm_HeadSim);
  VxNState& s = State_VxNTypes;
  ASSERT_TRUE(VpOffset_VxNAuto());
  EXPECT_NEAR(0.004, s.VpOffset + Scale_VxNScale.RangeVpOffset[s.Range], 0.0003125 / s.StimDacScale + 1.0 / 10240);
}

// The run with its measurements on a board off nominal, and its variants:
// the operator aborting at the 10 MOhm request, the temporary files
// removed while the operator is asked for the resistor, and a plant whose
// stimulus-scale search ends at its limit. Each ends with its closing
// alert; the records are stored only where the run got that far.
TEST_F(VxNAutoCalMeasuredTest, TheRunAndItsVariantsEndWithTheirAlertAndWhatTheyStored) {
  struct Case {
    const char* name;
    void (*change)(VexaNPlant_HeadSim&);
    int at10MOhm;  // 0 switch to 10 MOhm, 1 answer Abort, 2 remove the temporary files first
    const char* closing;
    size_t scales;  // scale files stored
    bool warned;
  };
  const Case cases[] = {
      {"measured", [](VexaNPlant_HeadSim&) {}, 0, "Calibration successful.", 2, false},
      {"abort at 10 MOhm", [](VexaNPlant_HeadSim&) {}, 1, "Calibration aborted.", 0, false},
      {"temporary files removed", [](VexaNPlant_HeadSim&) {}, 2, "Some errors occurred during the calibration!", 1,
       false},
      {"stimulus scale at its limit", [](VexaNPlant_HeadSim& p) { p.stimScaleZero.value = 300.0; }, 0,
       "Calibration finished with warnings: see the Notebook.", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& f : Files(".VXA")) std::filesystem::remove(f);
    VexaNPlant_HeadSim p = OffNominal_BenchPlant();
    c.change(p);
    Bench(p);
    WriteRanges();
    ScaleFileName_VxNInit[0] = 0;
    CFastFileName_VxNInit[0] = 0;
    ClearAppeared_PModal();
    TakeNotebookLines();
    static int mode = 0;
    static int shown = 0;
    mode = c.at10MOhm;
    shown = 0;
    Shown_PModal = [](PDialog*) {
      const PModalRecord& r = Appeared_PModal().back();
      const std::string t = r.texts.empty() ? "" : r.texts[0];
      if (t.find("shield the probe input") != std::string::npos) MoveSwitch_VexaNHeadSim(kShielded_HeadSim);
      if (t.find("10 MOhm position") != std::string::npos) {
        if (mode == 1) QueueButton_PModal("Abort");
        if (mode == 2)
          for (const std::string& f : Files("_temp")) std::filesystem::remove(f);
        MoveSwitch_VexaNHeadSim(k10MOhm_HeadSim);
      }
      // The re-initialisation without a scale file on disk: go on without.
      if (t.rfind("No SCALE file loaded", 0) == 0 || t.rfind("No CFast", 0) == 0) QueueButton_PModal("Cancel");
      if (++shown > 40) QueueButton_PModal(r.buttons.empty() ? "OK" : r.buttons[0]);
    };
    StatoP8Calibration_VxNCalibMenu();
    Shown_PModal = nullptr;
    const std::vector<std::string> alerts = AlertTexts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(c.closing, alerts.back()) << ::testing::PrintToString(alerts);
    EXPECT_LT(shown, 40);
    const std::vector<std::string> lines = TakeNotebookLines();
    bool warned = false;
    for (const std::string& l : lines) warned = warned || l.rfind("Calibration warning: Error determining bStimScale", 0) == 0;
    EXPECT_EQ(c.warned, warned);
    std::vector<std::string> scales;
    for (const std::string& f : Files("SCALE"))
      if (f.find("_temp") == std::string::npos) scales.push_back(f);
    EXPECT_EQ(c.scales, scales.size()) << ::testing::PrintToString(scales);
    EXPECT_EQ(c.scales > 0 ? 1u : 0u, Files("CFAST").size());
    if (c.at10MOhm != 1) { EXPECT_EQ(std::vector<std::string>{}, Files("_temp")); }
    if (c.at10MOhm == 2) {
      bool told = false;
      for (const std::string& a : alerts) told = told || a.find("Error loading temp. SCALE file") != std::string::npos;
      EXPECT_TRUE(told) << ::testing::PrintToString(alerts);
    }
  }
}

}  // namespace
