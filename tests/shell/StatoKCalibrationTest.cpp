// The whole program, headless, with a one-channel Stato K head "L" on the
// simulated Loxar D (as `make run` starts it, GALVORA_SIMULATE=loxar-d and
// GALVORA_HEAD=statok-L: its EEPROM with the factory's version page and
// calibration) or on the simulated Tanq-B (its large EEPROM holding the
// version page and a scale area of defaults): its offset and gain trims
// sit away from the codes the head needs, "StKDebug.On" puts the service
// block into the Potentiostat
// window. The calibration script "CalStatoK1_USB.STK" in the "Calib" folder
// of the common path chooses the range and the cell, then the offset and
// gain adjustments with their inputs, and runs them; the calibration is
// started from the "Potentiostat" menu. A script with a failing line
// changes neither the date nor the EEPROM; the full script stamps today's
// date, and the scale area read back from the EEPROM holds the trims the
// head needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDialog.h"
#include "config/SetupStore.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "daq/Tanq.h"
#include "datafile/TraceBuffer.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoKHeadApi.h"
#include "platform/head/StatoKHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "platform/tanq/TanqSim.h"
#include "pot_window/PotCalib.h"
#include "pot_window/PotMenus.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "records/StatoTypes.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"

namespace {

// ---- Notebook lines, passed on to the program's Notebook ----------------------------------------

std::vector<std::string> lines;
NotebookTextProc programLine = nullptr, programAlertLine = nullptr;
void RecordLine(const char* text) {
  lines.emplace_back(text);
  if (programLine) programLine(text);
}
void RecordAlertLine(const char* text) {
  lines.emplace_back(text);
  if (programAlertLine) programAlertLine(text);
}
bool Wrote(const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// ---- the macro player of the scripts: "E", an item name of the Potentiostat window and a value,
// played on the item as a recorded step is played back ------------------------------------------

std::vector<int32_t> headAfterLine;
int32_t rangeAfterLine = -1;

bool PlayLine(StrIn text) {
  std::istringstream in{std::string(text.s)};
  std::string window, name, value;
  in >> window >> name >> value;
  DialogRecord* d = Window_PotDialog;
  if (window != "E" || d == nullptr) return false;
  for (int32_t i = 1; i <= d->itemCount; ++i) {
    DialogItem* it = d->items[i];
    if (it == nullptr || !it->defined || name != it->itemName) continue;
    MacroItem r{};
    StoreItemValue_ModDialog(d, i, r, false);
    r.item = static_cast<int16_t>(i);
    const double v = value.empty() ? 1.0 : std::stod(value);
    switch (it->valueType) {
      case LongReal_ValueType: r.value.longReal = v; break;
      case Real_ValueType: r.value.real = static_cast<float>(v); break;
      case LongInt_ValueType: r.value.longInt = static_cast<int32_t>(v); break;
      case Boolean_ValueType: r.value.boolean = v != 0; break;
      default: r.value.words[0] = static_cast<int16_t>(v); break;
    }
    PlaybackItem_ModDialog(d, r, true);
    // What the head holds after the line, before the run's end resets it.
    headAfterLine = Registers_StatoKHeadSim();
    rangeAfterLine = State_StatoTypes.K.RangeIndex;
    return true;
  }
  return false;
}

// ---- the head ----------------------------------------------------------------------------------------

// Where its trims sit at their nominal transfer: away from the middle
// codes the defaults hold.
constexpr int32_t kZero12 = 2100, kZero8 = 136, kGainCode = 141;

std::vector<uint8_t> Page0(const char* version) {
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), "EEPROM_Stato", 12);
  std::memcpy(page.data() + 16, version, std::strlen(version));
  return page;
}

StatoKHeadAnalog Trims(StatoKHeadAnalog a) {
  a.offsetZero12 = kZero12;
  a.offsetZero8 = kZero8;
  a.gainCode8 = kGainCode;
  return a;
}

void AttachHead() {
  StatoKHeadConfig head;
  head.letter = 'L';
  head.analog = Trims(head.analog);
  Attach_StatoKHeadSim(head);
  EEPROMHeadConfig e = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
  e.selectRegister = 32;
  e.chain = Observe_StatoKHeadSim;
  e.inputChain = Input_StatoKHeadSim;
  Attach_EEPROMHeadSim(e, 65536);
  SetLarge_EEPROMHeadSim(0, Page0("123456L"));
}

// Writes a scale area of defaults through the head's own lines, as a head
// leaves the factory before its calibration.
bool FactoryScale() {
  // The board the configuration names (the program's start sets it from
  // there; a program run earlier in this process may have left another).
  SetBoardNumber_Tanq(0);
  if (!InitInterface_Tanq(TanqB_BoardKind)) return false;
  InitAllModules_StKInit();
  SendToHardware_StKSet = true;
  State_StatoTypes.ModelCode = StatoK_StatoModelCode;
  State_StatoTypes.BoardVersion = 'L';
  State_StatoTypes.ActiveChannel = 0;
  VersionToStateFields_StKPanel(State_StatoTypes);
  State_StatoTypes.K.EEPROMVersion = 2;
  LoadDefaults_StKScale();
  std::memcpy(Scale_StKScale.SerialNumber, "123456", 7);
  Scale_StKScale.BoardVersion = 'L';
  Scale_StKScale.CalibrationDate[0] = 0;
  char text[256] = "";
  const bool ok = WriteScale_StKEEPROM(text);
  SendToHardware_StKSet = false;
  Shutdown_Tanq();
  return ok;
}

// The offset, in codes of a 12-bit DAC, that the head's current monitor
// adds with these registers (disk, no pre-amplifier range: the two 12-bit
// DACs 1 and 17 and the 8-bit DAC 6; a register never written sits at its
// zero).
double CurrentOffsetCodes(const std::vector<int32_t>& head) {
  auto reg = [&](size_t a, int32_t zero) { return head.size() > a && head[a] >= 0 ? head[a] : zero; };
  return (reg(1, kZero12) - kZero12) + (reg(17, kZero12) - kZero12) + 16.0 * (reg(6, kZero8) - kZero8);
}

std::string Script(const std::string& body) {
  return "MACRO-FILE 900\r\nCALIB-SKRIPT 2\r\n; Stato K1 USB: 10 mA range, cell connected\r\nE IRange 5\r\nE Cell 1\r\n" +
         body;
}

class StatoKCalibrationTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    lines.clear();
    // A run whose steps hang quits all the same.
    IdleHook_ExecCellora = [] {
      RunScript();
      if (idleCalls > 100000) Quit();
    };
    savedExecute = ExecuteString_PotCalib;
    ExecuteString_PotCalib = PlayLine;
  }
  void TearDown() override {
    ExecuteString_PotCalib = savedExecute;
    Shutdown_SimLoxarDEnv();
    Detach_EEPROMHeadSim();
    Detach_StatoKHeadSim();
    ProgramRunFixture::TearDown();
  }

  // The head from the environment on the simulated Loxar D, with `make
  // run`'s configuration and the common path the test's folder.
  void OnTheLoxarD() {
    Simulate("loxar-d", "statok-L");
    WriteConfiguration();
    EXPECT_EQ(3, Settings_Setup.ADBoard);
    EXPECT_EQ('L', char(Settings_Setup.AmplVersion));
    Settings_Setup.VerifyExit = false;
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C((tmp + "/").c_str()));
    StoreConfiguration();
    std::ofstream(tmp + "/StKDebug.On") << "\n";
    SetUpFromEnvironment_SimLoxarDEnv();
    ASSERT_TRUE(Attached_StatoKHeadSim());
    SetAnalog_StatoKHeadSim(Trims(Config_StatoKHeadSim().analog));
  }
  void OnTheTanqB() {
    WriteStatoKConfiguration();
    std::ofstream(tmp + "/StKDebug.On") << "\n";
    Configure_TanqSim(FromName_TanqSim("tanq-b"));
    AttachHead();
    ASSERT_TRUE(FactoryScale());
  }

  // The lab's configuration: the Stato K USB with board "L" on the Tanq-B,
  // the common path the test's folder.
  void WriteStatoKConfiguration() {
    InitModule_SetupStore();
    InitModules_Amplifier();
    InitSettings_SetupProcs(false);
    ProgramSettings& s = Settings_Setup;
    s.ActiveAmpl = 3;
    s.AmplVersion = 'L';
    s.AmplBoards = 1;
    s.ADBoard = TanqB_BoardKind;
    s.ADBoardNo = 0;
    s.VerifyExit = false;
    Assign_Strings(s.CommonPath, StrIn::C((tmp + "/").c_str()));
    StoreConfiguration();
  }

  void WriteScript(const std::string& text) {
    std::filesystem::create_directories(tmp + "/Calib");
    std::ofstream(tmp + "/Calib/CalStatoK1_USB.STK", std::ios::binary | std::ios::trunc) << text;
  }

  // The first steps: the window is open with the service block, the
  // Notebook lines are recorded from here on.
  void Started() {
    Then([] {
      if (!WindowOpen_PotDialog()) return idleCalls > 50;
      EXPECT_NE(nullptr, Item_PotDialog(165));
      programLine = WriteLine_Hooks;
      programAlertLine = WriteAlertLine_Hooks;
      WriteLine_Hooks = RecordLine;
      WriteAlertLine_Hooks = RecordAlertLine;
      return true;
    });
  }

  static void Calibrate() {
    ASSERT_NE(0, CalibrateItem_9);
    ExecuteMenuProc_ModMenus(AmplMenu_2, CalibrateItem_9);
  }

  void Run() {
    ProgramRunFixture::Run();
    WriteLine_Hooks = programLine;
    WriteAlertLine_Hooks = programAlertLine;
  }

  static bool Appeared(const std::string& text) {
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
  }

  bool (*savedExecute)(StrIn) = nullptr;
};

TEST_F(StatoKCalibrationTest, TheScriptTrimsTheHeadAndTheScaleGoesIntoItsEEPROM) {
  OnTheLoxarD();
  WriteScript(Script(
      "; current amplifier offset on the current monitor\r\n"
      "E AutoOffsetParam 1\r\nE AutoOffsetAdc 6\r\nE AutoOffset\r\n"
      "\r\n"
      "; current amplifier gain, through the cell\r\n"
      "E AutoGainParam 0\r\nE AutoGainAdc 6\r\nE AutoGain\r\n"));
  static char today[32];
  static StatoKScale readBack;
  static bool readOk = false;
  Started();
  Then([] {
    QueueButton_PModal("Connected");
    QueueButton_PModal("No");   // no external pre-amplifier to calibrate
    QueueButton_PModal("Yes");  // save the scale record
    QueueItem_PModal(1);        // "SCALE record saved."
    QueueButton_PModal("Removed");
    Calibrate();
    ToAltDate_RealTime(GetTime_RealTime(), today, false, false);
    // What the EEPROM holds now, read back into the live record.
    Scale_StKScale = StatoKScale{};
    char text[256] = "";
    readOk = ReadScale_StKEEPROM(text);
    readBack = Scale_StKScale;
    Quit();
    return true;
  });
  Run();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  SCOPED_TRACE("Notebook:\n" + all);
  EXPECT_TRUE(Wrote(std::string("Calibrating StatoK1_USB; Serial No: ") + FactorySerial_StatoKHeadApi + " - L ... "));
  EXPECT_TRUE(Wrote("Calibration of potentiostat SUCCESSFUL. "));
  EXPECT_TRUE(Appeared("calibrate it as well ?"));
  EXPECT_TRUE(Appeared("Save the modified SCALE record?"));
  EXPECT_TRUE(Appeared("SCALE record saved."));
  EXPECT_TRUE(Appeared("Calibration SUCCESSFUL. "));
  EXPECT_TRUE(Appeared("Now remove the BNC cable"));
  EXPECT_EQ(0, QueuedAnswers_PModal());
  ASSERT_TRUE(readOk);
  EXPECT_STREQ(today, readBack.CalibrationDate);
  // After the script's last line the current monitor's offset was gone to
  // within one code and the gain trim sat within one code of where the
  // path has its nominal gain; the EEPROM holds those trims.
  const int32_t range = rangeAfterLine;
  ASSERT_EQ(size_t(kRegisters_StatoKHeadSim), headAfterLine.size());
  ASSERT_EQ(3, range);  // "10mA"
  EXPECT_LE(std::fabs(CurrentOffsetCodes(headAfterLine)), 1.0);
  EXPECT_EQ(readBack.CurrAmpOffset[range], headAfterLine[17]);
  EXPECT_NEAR(headAfterLine[7], kGainCode, 1);
  EXPECT_EQ(readBack.CurrAmpGain[range], headAfterLine[7]);
}

TEST_F(StatoKCalibrationTest, AFailingLineLeavesTheDateAndTheEEPROMAsTheyWere) {
  OnTheTanqB();
  WriteScript(Script("E AutoOffsetParam 1\r\nE AutoOffsetAdc 6\r\nE AutoOffset\r\nE NoSuchItem 1\r\nE AutoGain\r\n"));
  static std::vector<uint8_t> before, after;
  static std::string date = "unset";
  Started();
  Then([] {
    before = Large_EEPROMHeadSim();
    QueueButton_PModal("Connected");
    QueueButton_PModal("Removed");
    Calibrate();
    after = Large_EEPROMHeadSim();
    date = Scale_StKScale.CalibrationDate;
    Quit();
    return true;
  });
  Run();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  SCOPED_TRACE("Notebook:\n" + all);
  EXPECT_TRUE(Wrote("Calibrating StatoK1_USB; Serial No: 123456 - L ... "));
  EXPECT_TRUE(Wrote("   -> Script error"));
  EXPECT_TRUE(Wrote("Calibration of potentiostat FAILED. "));
  EXPECT_TRUE(Appeared("Calibration FAILED. "));
  EXPECT_FALSE(Appeared("Save the modified SCALE record?"));
  EXPECT_FALSE(Appeared("calibrate it as well ?"));
  EXPECT_EQ(0, QueuedAnswers_PModal());
  EXPECT_EQ("", date);
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == after);
}

}  // namespace
