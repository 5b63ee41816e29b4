// The calibration of a Stato P head through the whole program, headless:
// the simulated Stato P1 head with known gain and offset errors on the
// simulated Loxar D (as `make run` starts it, GALVORA_SIMULATE=loxar-d and
// GALVORA_HEAD=stato-p1: the head's EEPROM with the factory's version and
// calibration) or on the Tanq-B's command port (its large EEPROM written
// with the factory version and the default calibration record), the
// run configuration, the
// Potentiostat window in the service mode ("StKDebug.On"), and the range
// and self-test limit files in the program's folder. The potentiostat
// menu's calibrate entry is chosen as the user chooses it; the answers to
// its questions are scripted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotBase.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "measure/ADMeasure.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadApi.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_p/PotDebugStatoP.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"
#include "stato_p/SelftestFiles.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "window/TermIO.h"

namespace {

// Known errors the calibration must take out: the multiplexer's gain, the
// init DAC's gain and offset, the control amplifier's offset (its zero 100
// codes off mid-scale), a current range 2.5 % high.
constexpr double kMuxGain = 1.02;
StatoPHeadAnalog Errors() {
  StatoPHeadAnalog a;
  a.muxGain = kMuxGain;
  a.initDacGain = 1.004;
  a.initDacOffset = 2.0e-3;
  a.coAmpOffset = 100 * a.coAmpTrimPerCode;
  a.currentRangeGain[6] = 1.025;
  a.noise = 50e-6;
  a.seed = 11;
  return a;
}

constexpr char kSerial[] = "123456";

class StatoPCalibrationRunTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    // The idle hook also runs in the event turns a calibration takes
    // between its measured points: the next step waits until the run is
    // over; after the script the program quits.
    IdleHook_ExecCellora = [] {
      if (Running_PotDebugStatoP) return;
      RunScript();
      if (nextStep >= script.size()) Quit();
    };
    std::ofstream("StKDebug.On") << "\n";
    WriteLimitFile_SelftestFiles("Ranges_1x0.STP", false);
  }
  void TearDown() override {
    Shutdown_SimLoxarDEnv();
    Detach_StatoPHeadSim();
    ProgramRunFixture::TearDown();
  }

  // The head with its errors on the simulated Loxar D, from the
  // environment as `make run` names it; its serial number.
  std::string OnTheLoxarD() {
    Simulate("loxar-d", "stato-p1");
    WriteConfiguration();
    SetUpFromEnvironment_SimLoxarDEnv();
    EXPECT_TRUE(Attached_StatoPHeadSim());
    SetAnalog_StatoPHeadSim(Errors());
    return FactorySerial_StatoPHeadApi;
  }
  // The head with its errors on the Tanq-B's command port.
  std::string OnTheTanqB() {
    WriteConfiguration();
    Configure_TanqSim(FromName_TanqSim("tanq-b"));
    StatoPHeadConfig head;
    head.port = 1;
    head.eeprom = true;
    head.analog = Errors();
    Attach_StatoPHeadSim(head);
    FactoryRecords();
    return kSerial;
  }

  // The head as it leaves the factory: version text and the default
  // calibration record in its EEPROM, written through the register layer.
  static void FactoryRecords() {
    InitModule_StatoTypes();
    InitModule_StPSet();
    InitModule_VelnorBoards();
    InitModule_VelnorEEPROM();
    State_StatoTypes.CommandOut = 9;
    State_StatoTypes.CommandIn = 17;
    SendToHardware_StPSet = true;
    ASSERT_TRUE(InitInterface_Tanq(TanqB_BoardKind));
    ActiveBoard_StPSet(1);
    char error[256] = "";
    ASSERT_TRUE(WriteVersion_StPEEPROM(StrIn::C((std::string(kSerial) + "A").c_str()), error)) << error;
    StatoPScale record{};
    Defaults_StPScale(record);
    ASSERT_TRUE(WriteScale_StPEEPROM(record, error)) << error;
    Shutdown_Tanq();
    SendToHardware_StPSet = false;
  }

  static std::vector<uint8_t> Pages4to7() {
    const std::vector<uint8_t> all = Large_EEPROMHeadSim();
    return std::vector<uint8_t>(all.begin() + 1024, all.begin() + 2048);
  }

  // Notebook lines so far.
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
  static int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return -1;
  }

  // The first script step: the service block shows, the calibrate entry
  // can be chosen; then it is chosen with these answers queued.
  static std::function<bool()> ChooseCalibrate(std::vector<std::string> answers) {
    return [answers] {
      EXPECT_TRUE(DebugOn_PotBase);
      EXPECT_TRUE(Dialog_PotBase.open);
      const DialogItem* init = Dialog_PotBase.items != nullptr && Dialog_PotBase.itemCount >= 161
                                   ? Dialog_PotBase.items[161]
                                   : nullptr;
      EXPECT_TRUE(init != nullptr && init->defined && std::string(init->text) == "Init StatoP");
      EXPECT_NE(0, CalibrateItem_9);
      EXPECT_TRUE(GetItemEnabled_ModMenus(AmplMenu_2, CalibrateItem_9));
      for (const std::string& a : answers) QueueButton_PModal(a);
      ClearAppeared_PModal();
      ProcessMenuCommand_ModMenus(AmplMenu_2 * 65536 + CalibrateItem_9);
      return true;
    };
  }

  // The counter electrode's potential the head holds now, read on its
  // multiplexer (input 2) with the multiplexer's known gain taken out; the
  // electrode is driven against the requested potential.
  static double HeldPotential() {
    MuxChannel_StPSet(2);
    FlushCache_VelnorBoards();
    Wait_VelnorBoards(0.1);
    double mean = 0.0, rms = 0.0;
    MeanAndRms_ADMeasure(State_StatoTypes.MuxAdc, 0.2e-3, 512, mean, rms);
    MuxChannel_StPSet(State_StatoTypes.P.MuxChannel);
    FlushCache_VelnorBoards();
    return -mean / kMuxGain;
  }
  static double Hold(double volts) {
    State_StimBase.HoldingValue = volts;
    SetVHold_Amplifier();
    FlushCache_VelnorBoards();
    return HeldPotential();
  }

  void CalibratesTheHead(bool onTheLoxarD);

  std::vector<std::string> texts;  // the texts of every alert shown
  void CollectAlerts() {
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) texts.push_back(t);
  }
  bool Shown(const std::string& text) const {
    for (const std::string& t : texts)
      if (t == text) return true;
    return false;
  }
};

// The menu entry calibrates the head into its EEPROM and the holding comes
// out right. The same head calibrated on either interface comes out with
// the same record: the Loxar D's converter, calibrated by its own record,
// must leave no trace in the head's factors.
void StatoPCalibrationRunTest::CalibratesTheHead(bool onTheLoxarD) {
  const std::string serial = onTheLoxarD ? OnTheLoxarD() : OnTheTanqB();
  WriteLimitFile_SelftestFiles("Selftest_1x0.STP", false);
  const std::vector<uint8_t> factory = Pages4to7();
  static double before = 0.0, after = 0.0;
  static std::vector<std::string> lines;
  static StatoPScale read{};
  static bool accepted = false;
  static char error[256] = "";
  lines.clear();
  accepted = false;
  script = {
      [] {
        before = Hold(0.5);
        return true;
      },
      ChooseCalibrate({"Yes", "OK"}),
      [] {
        EXPECT_FALSE(Running_PotDebugStatoP);
        lines = Lines();
        accepted = ReadScale_StPEEPROM(read, error);
        after = Hold(0.5);
        return true;
      },
  };
  Run();
  CollectAlerts();
  EXPECT_TRUE(Shown("Calibrate amplifier 1 ?"));
  EXPECT_TRUE(Shown("StatoP1_USB was successfully calibrated.")) << ::testing::PrintToString(texts);
  EXPECT_EQ(0, QueuedAnswers_PModal());

  const int calibrated = Find(lines, "StatoP1_USB was successfully calibrated.");
  ASSERT_GE(calibrated, 0);
  EXPECT_GT(Find(lines, "StatoP1_USB has been re-initialized.", calibrated), calibrated);
  EXPECT_EQ(-1, Find(lines, "failed to calibrate"));

  // The new record in pages 4 to 7, accepted by the reader.
  EXPECT_NE(factory, Pages4to7());
  EXPECT_TRUE(accepted) << error;
  // The multiplexer's gain error found (its 10 V reference reads 10.2 V);
  // the init DAC's gain error in both modes (the nominal factor is
  // 1 / 1.024); its offset went into the control amplifier's offset DAC.
  EXPECT_NEAR(read.MuxGainFactor, 1.0 / kMuxGain, 1e-4);
  EXPECT_NEAR(read.InitDacPotFactor, 1.0 / (1.024 * 1.004), 1e-4);
  EXPECT_NEAR(read.InitDacGalFactor, 1.0 / (1.024 * 1.004), 1e-4);
  EXPECT_NE(2047, read.CoAmpOffsetDacPot[0]);
  // The range 2.5 % high against its neighbour.
  EXPECT_NEAR(read.CurrentOutFactor[6] / read.CurrentOutFactor[5], 1.0 / 1.025, 2e-4);
  EXPECT_NEAR(read.CurrentOutFactor[6], 1.0 / 1.025, 1e-3);
  EXPECT_FALSE(std::ifstream("Protocol_" + serial + ".txt").good());

  // The default record leaves the init DAC's errors in the holding; the
  // calibrated one holds what is asked within 1 mV.
  EXPECT_GT(std::fabs(before - 0.5), 2e-3) << before;
  EXPECT_NEAR(after, 0.5, 1e-3);
}

TEST_F(StatoPCalibrationRunTest, TheMenuEntryCalibratesTheHeadOnTheLoxarD) { CalibratesTheHead(true); }
TEST_F(StatoPCalibrationRunTest, TheMenuEntryCalibratesTheHeadOnTheTanqB) { CalibratesTheHead(false); }

TEST_F(StatoPCalibrationRunTest, AFailedCalibrationWritesTheReportAndDiscardKeepsTheEEPROM) {
  const std::string report = "Protocol_" + OnTheLoxarD() + ".txt";
  WriteLimitFile_SelftestFiles("Selftest_1x0.STP", true);
  std::remove(report.c_str());
  const std::vector<uint8_t> factory = Pages4to7();
  static std::vector<std::string> lines;
  lines.clear();
  script = {
      ChooseCalibrate({"Yes", "OK", "Discard"}),
      [] {
        lines = Lines();
        return true;
      },
  };
  Run();
  CollectAlerts();
  EXPECT_TRUE(Shown("StatoP1_USB failed to calibrate.")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Shown("StatoP1_USB was successfully calibrated."));
  EXPECT_EQ(0, QueuedAnswers_PModal());
  EXPECT_EQ(factory, Pages4to7());

  std::ifstream file(report);
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("FAILED"), std::string::npos);
  EXPECT_GE(Find(lines, "StatoP1_USB has been re-initialized."), 0);
}

}  // namespace
