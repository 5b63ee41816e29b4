// The Stato K service block of the "Potentiostat" window on the headless
// screen: which items exist, the titles and lists that follow the live
// state, the register access by address and name, the serial-number
// entry, the voltage report, and the calibration scripts' head checks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/RealTime.h"
#include "amplifier_front/PotDevice.h"
#include "daq/Tanq.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoKHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "platform/PModal.h"
#include "pot_window/PotCalib.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotDebugStatoK.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Each test starts from default stimulus, setup and Stato states. The window modules and the Stato
// K service block are installed. SendToHardware_StKSet is off, so edits stay in the program's
// images. TearDown restores the saved states and folder and turns sending on again.
class PotDebugStatoKTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedStato = State_StatoTypes;
    savedScale = Scale_StKScale;
    State_StimBase = StimBaseState{};
    InitSettings_SetupProcs(false);
    State_StatoTypes = StatoState{};
    Front_PotWindow = DefaultFront_PotWindow;
    StatoP_PotDebug = StatoK_PotDebug = None_PotDebug;
    InitModule_PotWindow();
    Install_PotDebugStatoK();
    InitModule_StKPanel();
    InitModule_PotDevice();
    Reset_PotDevice();
    InitModule_PotDebugStatoK();
    InitModule_Tanq();
    SendToHardware_StKSet = false;
    // The calibration leaves the program in the common folder, which these
    // tests point at a folder they remove: the folder is restored.
    ASSERT_TRUE(GetDirectory_IOFiles(savedFolder));
    ResetDefaults_Hooks();
    // Alerts land among the default lines with a leading "!". This lets the tests tell them apart
    // from plain lines, as with "!   -> Script error".
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
  }
  void TearDown() override {
    Shutdown_PotWindow();
    Shutdown_Tanq();
    SetDirectory_IOFiles(savedFolder);
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    State_StatoTypes = savedStato;
    Scale_StKScale = savedScale;
    SendToHardware_StKSet = true;
    ResetDefaults_Hooks();
    OpenDialogFixture::TearDown();
  }
  static void Open(uint8_t kind, bool debug = true) {
    // Each call builds a fresh dialog: the old one is shut down and the window opened again for
    // the given amplifier kind. Debug is on unless the caller turns it off.
    Shutdown_PotDialog();
    Front_PotWindow.setDebugOn(debug);
    Settings_Setup.ActiveAmpl = kind;
    Settings_Setup.AmplWindMode = 3;
    Settings_Setup.AmplShow = true;
    // Kinds 1, 3 and 4 map to amplifier kind 0, kinds 5 and 6 to 1, and any other to 4.
    State_StimBase.AmplKind = kind == 1 || kind == 3 || kind == 4 ? 0 : kind == 5 || kind == 6 ? 1 : 4;
    ASSERT_TRUE(Initialize_PotDialog());
  }
  static DialogItem* It(int32_t i) { return Dialog_PotBase.items[i]; }
  // True only for a defined item of exactly this name. Null slots between 1 and itemCount are
  // skipped.
  static bool Has(const char* name) {
    for (int32_t i = 1; i <= Dialog_PotBase.itemCount; ++i)
      if (It(i) != nullptr && It(i)->defined && std::string(It(i)->itemName) == name) return true;
    return false;
  }
  static std::string Title(int32_t i) { return It(i)->text; }
  // Reads each list entry through the dialog's own text routine into an 80-character buffer.
  // Entries are counted from 1.
  static std::vector<std::string> Entries(int32_t i) {
    std::vector<std::string> out;
    for (int32_t j = 1; j <= It(i)->part.list.count; ++j) {
      char t[80];
      GetListText_ModDialogUt(Dialog_PotBase, i, j, t);
      out.push_back(t);
    }
    return out;
  }
  // Copies of the global states, taken in SetUp and put back in TearDown.
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  StatoState savedStato{};
  char savedFolder[1024] = "";
  StatoKScale savedScale{};
};

TEST_F(PotDebugStatoKTest, TheBlockExistsOnlyInServiceModeForStatoK) {
  const struct {
    uint8_t kind;
    bool debug, items;
  } cases[] = {{3, false, false}, {1, true, false}, {5, true, false}, {3, true, true}, {4, true, true}};
  for (const auto& c : cases) {
    State_StatoTypes = StatoState{};
    Open(c.kind, c.debug);
    EXPECT_EQ(Has("AutoOffset"), c.items) << int(c.kind) << c.debug;
    if (c.items) {
      int32_t n = 0;
      for (int32_t i = kFirstItem_PotDebugStatoK; i <= kLastItem_PotDebugStatoK; ++i) n += It(i)->defined;
      EXPECT_EQ(n, 96);
    }
  }
  Open(3);
  EXPECT_EQ(ZoomHeight1_PotBase, 576);
  EXPECT_EQ(It(192)->maximum, 255);
  // The zoom height and item maxima are compared exactly, 4095.000000000001 included, so they must
  // come out bit for bit.
  EXPECT_EQ(It(198)->maximum, 4095.000000000001);
  EXPECT_EQ(It(214)->maximum, 3);
  EXPECT_EQ(It(237)->maximum, 79);
  EXPECT_EQ(It(234)->maximum, 3600);
  // The disk rows show, the ring rows and the CMR row do not.
  EXPECT_FALSE(It(192)->hidden);
  EXPECT_TRUE(It(186)->hidden);
  EXPECT_TRUE(It(173)->hidden);
  // Once Update_PotDebugStatoK runs, channel 1 hides 192 and shows 186 and 173, the reverse of
  // channel 0.
  State_StatoTypes.ActiveChannel = 1;
  Update_PotDebugStatoK();
  EXPECT_TRUE(It(192)->hidden);
  EXPECT_FALSE(It(186)->hidden);
  EXPECT_FALSE(It(173)->hidden);
}

TEST_F(PotDebugStatoKTest, TitlesAndBindingsFollowRangeModeAndFilter) {
  Open(3);
  StatoState& s = State_StatoTypes;
  // Range index 5, pre-amplifier range 1, mode 1 with voltage range 1, and filter response 2 pick
  // both the titles and the fields the items point to. The index shown in each title is the one
  // used in the bound array.
  s.K.RangeIndex = 5;
  s.K.PreAmplifierRange = 1;
  s.AmplMode = 1;
  s.K.VoltageRange = 1;
  s.K.CurrentFilterResponse = 2;
  Update_PotDebugStatoK();
  EXPECT_EQ(Title(199), "Curr.Amp.Offs[5]");
  EXPECT_EQ(It(198)->value, &Scale_StKScale.CurrAmpOffset[5]);
  EXPECT_EQ(Title(209), "TFast-Feed[med]");
  EXPECT_EQ(It(208)->value, &Scale_StKScale.Ranges[1].TFast[0]);
  EXPECT_EQ(Title(195), "CoAmp.Offs[G,5V]");
  EXPECT_EQ(It(194)->value, &Scale_StKScale.CoAmpOffset[1][1]);
  // Filter response 2 gives the bypass title. It turns 183 and 184 into disabled items that edit
  // their own slot, held at 0.
  EXPECT_EQ(Title(185), "F2-Bypass");
  for (int32_t i : {183, 184}) {
    EXPECT_FALSE(It(i)->enabled);
    EXPECT_EQ(It(i)->value, &It(i)->ownValue);
    EXPECT_EQ(It(i)->ownValue.longReal, 0);
  }
  // Response 1 binds 183 to the Butterworth filter's first part. Range 9 binds the probe field to
  // ProbeOffset[1] under the title "10nA".
  s.K.CurrentFilterResponse = 1;
  s.K.RangeIndex = 9;
  Update_PotDebugStatoK();
  EXPECT_EQ(Title(185), "F2-Butterworth");
  EXPECT_EQ(It(183)->value, &Scale_StKScale.CurrFilter[1].Part1);
  EXPECT_EQ(Title(221), "Probe-Offs[10nA]");
  EXPECT_EQ(It(220)->value, &Scale_StKScale.ProbeOffset[1]);
  // Outside the pre-amplifier ranges the probe field edits its own slot
  // and sends nothing.
  s.K.RangeIndex = 3;
  Update_PotDebugStatoK();
  EXPECT_EQ(Title(221), "Probe-Offs[???]");
  EXPECT_EQ(It(220)->value, &It(220)->ownValue);
  // The scale and the first four switch words are copied, so the edit below can be shown to change
  // neither the probe offsets nor word 0.
  const StatoKScale before = Scale_StKScale;
  const uint16_t image[4] = {SwitchState_StKSet[0], SwitchState_StKSet[1], SwitchState_StKSet[2],
                             SwitchState_StKSet[3]};
  It(220)->ownValue.shortInt = 1234;
  It(220)->executeProc();
  EXPECT_EQ(0, std::memcmp(&before.ProbeOffset, &Scale_StKScale.ProbeOffset, sizeof before.ProbeOffset));
  EXPECT_EQ(image[0], SwitchState_StKSet[0]);
  // Without option bit 7 the T rows are disabled; the stimulus filter row
  // shows -1 below index 0.
  EXPECT_FALSE(It(206)->enabled);
  // Setting option bit 7 (0x80) enables the T rows. Stimulus filter 3 then shows as title -2 and
  // as field value -1.
  s.K.HardwareOptions = 0x80;
  s.K.StimFilter = 3;
  Update_PotDebugStatoK();
  EXPECT_TRUE(It(206)->enabled);
  EXPECT_EQ(Title(217), "Stim-Filter[-2]");
  EXPECT_EQ(It(216)->ownValue.shortInt, -1);
}

TEST_F(PotDebugStatoKTest, ChannelListsDependOnTheInterface) {
  State_StatoTypes.InterfaceKind = 3;
  // Interface kind 3 gives ten ADC entries, ending in "AD-mux". The offset converter starts at
  // MuxAdc 18, which the list holds as value 9, its last entry.
  State_StatoTypes.MuxAdc = 18;
  Open(3);
  EXPECT_EQ(Entries(164).size(), 10u);
  EXPECT_EQ(Entries(164).back(), "AD-mux");
  EXPECT_EQ(Entries(170).back(), "DA-Test");
  EXPECT_EQ(AutoOffsetAdc_PotDebugStatoK, 18);
  EXPECT_EQ(It(164)->ownValue.byte, 9);
  It(170)->ownValue.byte = 5;
  // DAC list value 5 stores converter number 10, not 5. The gain converter list at 167 stores its
  // value as it stands.
  It(170)->executeProc();
  EXPECT_EQ(AutoCMRDac1_PotDebugStatoK, 10);
  It(167)->ownValue.byte = 2;
  It(167)->executeProc();
  EXPECT_EQ(AutoGainAdc_PotDebugStatoK, 2);
  // Interface kind 1 shortens the lists: eight ADC entries, four in 171, and a ninth entry of 163
  // that reads "-".
  State_StatoTypes.InterfaceKind = 1;
  Open(3);
  EXPECT_EQ(Entries(164).size(), 8u);
  EXPECT_EQ(Entries(171).size(), 4u);
  EXPECT_EQ(Entries(163)[8], "-");
}

TEST_F(PotDebugStatoKTest, RegisterWritesAreLimitedByKindAndFoundByName) {
  Open(3);
  // Selection mode 3 holds for the register tests and is put back to 0 at the end.
  ActiveSelectionMode_ModDialogTools = 3;
  const struct {
    int16_t address;
    uint16_t value, expected;
  } writes[] = {{5, 5000, 4095}, {32, 20, 15}};
  for (const auto& w : writes) {
    It(237)->ownValue.shortInt = w.address;
    // Setting the address rebinds value field 239 to that switch word.
    SetSwitchAddress_PotDebugStatoK();
    ASSERT_EQ(It(239)->value, &SwitchState_StKSet[w.address]);
    SwitchState_StKSet[w.address] = w.value;
    SendSwitch_PotDebugStatoK();
    EXPECT_EQ(SwitchState_StKSet[w.address], w.expected);
  }
  const struct {
    const char* typed;
    int16_t address;
  } names[] = {{"ic62", 0}, {"IC62B", 1}};
  for (const auto& n : names) {
    It(237)->ownValue.shortInt = 40;
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{4, n.typed}};
    QueueAnswer_PModal(a);
    SetSwitchAddressByName_PotDebugStatoK();
    EXPECT_EQ(It(237)->ownValue.shortInt, n.address) << n.typed;
  }
  ClearAppeared_PModal();
  PScriptedAnswer a;
  a.item = 1;
  a.texts = {{4, "ic999"}};
  QueueAnswer_PModal(a);
  SetSwitchAddressByName_PotDebugStatoK();
  // An unknown name brings a second dialog, whose last text is the not-found message.
  ASSERT_EQ(Appeared_PModal().size(), 2u);
  EXPECT_EQ(Appeared_PModal()[1].texts.back(), "Not found: \"ic999\"");
  ActiveSelectionMode_ModDialogTools = 0;
}

TEST_F(PotDebugStatoKTest, SerialNumberEntryChecksItsTexts) {
  Open(3);
  char serial[8] = "";
  char version = 'F';
  PScriptedAnswer a;
  a.item = 1;
  // The first answer has five digits: the letter is confirmed, the length alert dismissed, and the
  // dialog asked again. The second answer gives six digits and both confirmations.
  a.texts = {{4, "12345"}, {7, "f"}};
  QueueAnswer_PModal(a);
  QueueButton_PModal("YES");  // the letter
  QueueItem_PModal(1);        // the alert on the length
  a.texts = {{4, "000123"}, {7, "f"}};
  QueueAnswer_PModal(a);
  QueueButton_PModal("YES");  // the letter
  QueueButton_PModal("YES");  // the serial number
  ClearAppeared_PModal();
  ASSERT_TRUE(InputSerialNumber_PotDebugStatoK(serial, 7, version));
  EXPECT_STREQ(serial, "000123");
  // version holds 'F' after the letter was typed as "f".
  EXPECT_EQ(version, 'F');
  bool sawSixDigits = false;
  for (const auto& d : Appeared_PModal())
    for (const auto& t : d.texts) sawSixDigits |= t == "Serial number must have 6 digits!";
  EXPECT_TRUE(sawSixDigits);
  // Cancel writes the line and gives FALSE.
  a.item = 2;
  QueueAnswer_PModal(a);
  EXPECT_FALSE(InputSerialNumber_PotDebugStatoK(serial, 7, version));
  EXPECT_EQ(DefaultLines_Hooks.back(), "Writing to EEPROM aborted.");
}

TEST_F(PotDebugStatoKTest, VoltageReportAndNoAlertWhileCalibrating) {
  Open(3);
  ClearAppeared_PModal();
  // The line shows the volts with three decimals after two spaces and ends in " V.". Outside
  // calibration one dialog appears as well; while calibrating, none does.
  ShowVolt_PotDebugStatoK(StrIn::C("High Voltage Test:"), 5.012);
  EXPECT_EQ(DefaultLines_Hooks.back(), "High Voltage Test:  5.012 V.");
  EXPECT_EQ(Appeared_PModal().size(), 1u);
  Calibrating_PotDebugStatoK = true;
  ShowVolt_PotDebugStatoK(StrIn::C("High Voltage Test:"), 5.012);
  EXPECT_EQ(Appeared_PModal().size(), 1u);
  Calibrating_PotDebugStatoK = false;
}

// A head whose current amplifier reaches a gain of 10 at DAC value 110.
uint8_t Open_() { return 1; }
int32_t largestBelow = -1;  // the largest DAC value measured below gain 10
// Reads the DAC value through item 192's pointer and answers a gain of 10 × v / 109.6. The target
// 10 therefore falls between codes 109 and 110. Values below 110 are tracked in largestBelow.
double GainOfDac(int32_t, int32_t, double) {
  const int16_t v = *static_cast<int16_t*>(Dialog_PotBase.items[192]->value);
  if (v < 110 && v > largestBelow) largestBelow = v;
  return 10.0 * v / 109.6;
}
// Odd calls give 40 and even ones 0.01, so the response never settles.
int32_t calls = 0;
double Alternating(int32_t, int32_t, double) { return ++calls % 2 ? 40.0 : 0.01; }

TEST_F(PotDebugStatoKTest, AutoGainBracketsTheDacAndGivesUpOnAFinderThatNeverSettles) {
  Open(3);
  State_StatoTypes.K.RangeIndex = 5;
  Update_PotDebugStatoK();
  // The status hook reports an open interface, and the gain hook answers from the DAC value.
  Measure_PotDebugStatoK.status = Open_;
  Measure_PotDebugStatoK.gain = GainOfDac;
  Scale_StKScale.CurrAmpGain[5] = 0;
  It(166)->ownValue.byte = 0;
  DoAutoGain_PotDebugStatoK();
  ASSERT_GE(DefaultLines_Hooks.size(), 2u);
  // The first probe, at DAC 0, measures 0 and moves on to 32.
  EXPECT_EQ(DefaultLines_Hooks[0], "1: measured gain =  0.000 -> 32");
  // The search ends within one code of 109, the last code below the target.
  EXPECT_NEAR(Scale_StKScale.CurrAmpGain[5], 109, 1);
  EXPECT_FALSE(CalibError_PotDebugStatoK);
  // A flat response below the target: the probes climb by the first step.
  DefaultLines_Hooks.clear();
  Scale_StKScale.CurrAmpGain[5] = 0;
  // A flat 8.771 is written as 0.877. The probes climb 0, 32, 64, 96, one first step each, so the
  // third line ends in 96.
  Measure_PotDebugStatoK.gain = [](int32_t, int32_t, double) { return 8.771; };
  DoAutoGain_PotDebugStatoK();
  ASSERT_GE(DefaultLines_Hooks.size(), 3u);
  EXPECT_EQ(DefaultLines_Hooks[2], "3: measured gain =  0.877 -> 96");
  Measure_PotDebugStatoK.gain = GainOfDac;
  // The separator starts nothing.
  DefaultLines_Hooks.clear();
  // List value 1 of 166 starts no adjustment and writes nothing.
  It(166)->ownValue.byte = 1;
  DoAutoGain_PotDebugStatoK();
  EXPECT_TRUE(DefaultLines_Hooks.empty()) << ::testing::PrintToString(DefaultLines_Hooks);
  // An amplitude finder chasing an alternating response stops and fails the
  // search; while calibrating only the failure is written.
  Measure_PotDebugStatoK.gain = Alternating;
  // Starting at 100 with the alternating response, the finder times out. Only the failure line is
  // written, and CalibError is set.
  Scale_StKScale.CurrAmpGain[5] = 100;
  It(166)->ownValue.byte = 0;
  Calibrating_PotDebugStatoK = true;
  DoAutoGain_PotDebugStatoK();
  EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"AutoGain failed: timeout"});
  EXPECT_TRUE(CalibError_PotDebugStatoK);
  Calibrating_PotDebugStatoK = false;
  // The measurement hooks go back to their defaults for the tests after this one.
  Measure_PotDebugStatoK = DefaultMeasure_PotDebugStatoK;
}

TEST_F(PotDebugStatoKTest, AutoCMRRefusals) {
  Open(3);
  Measure_PotDebugStatoK.status = Open_;
  const struct {
    uint8_t channel, cellMode, param;
    int32_t dac1, dac2;
    const char* line;
  } cases[] = {{0, 0, 0, 0, 1, "Error computing AutoCRC: Ring Ampl. not active"},
               {1, 2, 1, 0, 1, "Error computing AutoCMR-2: OCP cannot be active"},
               {1, 0, 0, 0, 0, "Error computing AutoCMR: both Dacs are equal"}};
  for (const auto& c : cases) {
    State_StatoTypes.ActiveChannel = c.channel;
    State_StatoTypes.CellMode = c.cellMode;
    It(169)->ownValue.byte = c.param;
    AutoCMRDac1_PotDebugStatoK = c.dac1;
    AutoCMRDac2_PotDebugStatoK = c.dac2;
    // Cleared before each case, so each case must set it anew.
    CalibError_PotDebugStatoK = false;
    DoAutoCMR_PotDebugStatoK();
    EXPECT_EQ(DefaultLines_Hooks.back(), c.line);
    EXPECT_TRUE(CalibError_PotDebugStatoK);
  }
  Measure_PotDebugStatoK = DefaultMeasure_PotDebugStatoK;
}

// The least player of script lines: "E", an item name of the
// Potentiostat window and an optional value; "Calibrate" chooses the
// menu's calibration item.
bool PlayLine(StrIn text) {
  // Reads up to three words separated by spaces; a missing value leaves value empty.
  std::istringstream in(std::string(text.s));
  std::string window, name, value;
  in >> window >> name >> value;
  // Only lines for the "E" window are played; any other line fails.
  if (window != "E") return false;
  if (name == "Calibrate") {
    CalibrateStatoK_PotDebugStatoK();
    return true;
  }
  for (int32_t i = 1; i <= Dialog_PotBase.itemCount; ++i) {
    DialogItem* it = Dialog_PotBase.items[i];
    // Hidden items are skipped like missing ones, so a line naming a hidden row fails.
    if (it == nullptr || !it->defined || name != it->itemName || it->hidden) continue;
    // A value goes in through the dialog's own setter before the item's action runs.
    if (!value.empty()) SetItemValueFromReal_ModDialogUt(*it, std::stod(value), true);
    if (it->executeProc) it->executeProc();
    return true;
  }
  // An unknown name returns false, which the script runner takes as a failing line.
  return false;
}

TEST_F(PotDebugStatoKTest, CalibrationRunStampsTheDateOnlyWhenEveryLineRan) {
  State_StatoTypes.BoardVersion = 'L';
  Open(3);
  // Each run gets its own folder under the temp directory, named by the process id, with a Calib
  // subfolder for the scripts. CommonPath ends in a slash.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("potcalib_run_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Calib");
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", dir.c_str());
  char model[64];
  VersionToName_StKPanel('L', model);
  // The script name is built from the model name of board version 'L'.
  const std::string script = std::string("Cal") + model + ".STK";
  auto* const savedExecute = ExecuteString_PotCalib;
  // Script lines go to PlayLine instead of the usual executor; the saved one is put back at the
  // end.
  ExecuteString_PotCalib = PlayLine;
  Measure_PotDebugStatoK.status = Open_;
  Measure_PotDebugStatoK.gain = GainOfDac;
  // The seven bytes copy the six digits and their terminating null.
  std::memcpy(Scale_StKScale.SerialNumber, "123456", 7);
  Scale_StKScale.BoardVersion = 'L';
  // An empty date marks that no run has stamped it.
  Scale_StKScale.CalibrationDate[0] = 0;
  State_StatoTypes.K.RangeIndex = 5;
  Scale_StKScale.CurrAmpGain[5] = 0;
  // largestBelow stays -1 unless the gain search runs, so it tells whether the script's step ran.
  largestBelow = -1;
  // "Abort" at the cable question: nothing runs, nothing is written.
  std::ofstream(dir / "Calib" / script) << "MACRO-FILE 900\nCALIB-SKRIPT 2\nE AutoGain\n";
  QueueButton_PModal("Abort");
  CalibrateStatoK_PotDebugStatoK();
  EXPECT_TRUE(DefaultLines_Hooks.empty()) << ::testing::PrintToString(DefaultLines_Hooks);
  EXPECT_EQ(largestBelow, -1);
  EXPECT_FALSE(Calibrating_PotDebugStatoK);
  // Every queued answer is used up.
  EXPECT_EQ(0, QueuedAnswers_PModal());
  // A closed interface that the reset cannot open: the alert, no run.
  Measure_PotDebugStatoK.status = [] { return uint8_t(0); };
  ClearAppeared_PModal();
  QueueButton_PModal("Connected");
  QueueButton_PModal("Cancel");  // the head's check for life
  // Item 1 dismisses the alert.
  QueueItem_PModal(1);
  CalibrateStatoK_PotDebugStatoK();
  bool refused = false;
  for (const auto& d : Appeared_PModal())
    for (const auto& t : d.texts) refused |= t == "Amplifier cannot be initialized.";
  EXPECT_TRUE(refused);
  // The interface may say why it did not open; nothing else is written.
  for (const std::string& line : DefaultLines_Hooks) EXPECT_EQ(0u, line.find("!Tanq-A[PCI-0] error: ")) << line;
  EXPECT_EQ(largestBelow, -1);
  EXPECT_FALSE(Calibrating_PotDebugStatoK);
  EXPECT_EQ(0, QueuedAnswers_PModal());
  Measure_PotDebugStatoK.status = Open_;
  // A failing line (an unknown item) ends the script: no date.
  std::ofstream(dir / "Calib" / script) << "MACRO-FILE 900\nCALIB-SKRIPT 2\nE NoSuchItem\nE AutoGain\n";
  // Connected at the cable question, then Removed at the end of the run.
  QueueButton_PModal("Connected");
  QueueButton_PModal("Removed");
  CalibrateStatoK_PotDebugStatoK();
  // The unknown item fails the script: there is the script-error alert and the failure line, no
  // date is stamped, and the gain step after it never runs.
  EXPECT_NE(std::find(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(), "!   -> Script error"),
            DefaultLines_Hooks.end());
  EXPECT_NE(std::find(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(), "Calibration of potentiostat FAILED. "),
            DefaultLines_Hooks.end());
  EXPECT_EQ(Scale_StKScale.CalibrationDate[0], 0);
  EXPECT_EQ(largestBelow, -1);
  EXPECT_FALSE(Calibrating_PotDebugStatoK);
  // A script that chooses the gain parameter, runs "Auto Gain" and asks for
  // a second calibration inside the first: the nested run is refused and
  // fails the step.
  // The head may carry an external pre-amplifier: with none connected the
  // run asks, and No skips its script and keeps the result.
  DefaultLines_Hooks.clear();
  // HardwareOptions 16 makes the run ask about the external pre-amplifier, as the check for
  // "calibrate it as well ?" confirms.
  State_StatoTypes.K.HardwareOptions = 16;
  std::ofstream(dir / "Calib" / script, std::ios::trunc)
      << "MACRO-FILE 900\nCALIB-SKRIPT 2\n; gain\nE AutoGainParam 0\nE AutoGain\n";
  ClearAppeared_PModal();
  QueueButton_PModal("Connected");
  // The queued answers are taken in order: Connected, No for the pre-amplifier, two more No, then
  // Removed.
  QueueButton_PModal("No");  // the pre-amplifier
  QueueButton_PModal("No");
  QueueButton_PModal("No");
  QueueButton_PModal("Removed");
  CalibrateStatoK_PotDebugStatoK();
  // The start line names the model, the serial and the board version.
  const std::string first = std::string("Calibrating ") + model + "; Serial No: 123456 - L ... ";
  EXPECT_NE(std::find(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(), first), DefaultLines_Hooks.end());
  EXPECT_NE(std::find(DefaultLines_Hooks.begin(), DefaultLines_Hooks.end(),
                      "Calibration of potentiostat SUCCESSFUL. "),
            DefaultLines_Hooks.end());
  // The gain step ran on GainOfDac and ended at the code below gain 10.
  EXPECT_NEAR(largestBelow, 109, 1);
  bool asked = false;
  for (const auto& d : Appeared_PModal())
    for (const auto& t : d.texts) asked |= t.find("calibrate it as well ?") != std::string::npos;
  EXPECT_TRUE(asked);
  char today[32];
  // The stamp is compared with today's date in the same format.
  ToAltDate_RealTime(GetTime_RealTime(), today, false, false);
  EXPECT_STREQ(Scale_StKScale.CalibrationDate, today);
  // This script calls the calibration from within the running one. The nested run is refused and
  // no date is stamped.
  std::ofstream(dir / "Calib" / script, std::ios::trunc) << "MACRO-FILE 900\nCALIB-SKRIPT 2\nE Calibrate\n";
  QueueButton_PModal("Connected");
  QueueButton_PModal("Removed");
  Scale_StKScale.CalibrationDate[0] = 0;
  CalibrateStatoK_PotDebugStatoK();
  EXPECT_EQ(Scale_StKScale.CalibrationDate[0], 0);
  ExecuteString_PotCalib = savedExecute;
  Measure_PotDebugStatoK = DefaultMeasure_PotDebugStatoK;
  // The folder is removed; TearDown sets the program's folder back.
  std::filesystem::remove_all(dir);
}

TEST_F(PotDebugStatoKTest, PreAmplifierScriptNames) {
  const struct {
    const char *name, *expected;
    char channel;
  } cases[] = {{"CalStatoK1_USB.STK", "CalStatoKEXUSB.STK", 0},
               {"CalStatoK2_USB.STK", "CalStatoKEXUSD.STK", 'D'},
               {"CalStatoK2_USB.STK", "CalStatoKEXUSR.STK", 'R'}};
  // In these cases "1_" or "2_" gives way to "EX". A channel letter, when given, replaces the last
  // letter before the extension; channel 0 keeps it. The output holds up to 33 characters.
  for (const auto& c : cases) {
    char out[33];
    PreAmplifierScriptName_PotCalib(StrIn::C(c.name), c.channel, out);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST_F(PotDebugStatoKTest, ScriptHeadAndVersionLine) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("potcalib_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Calib");
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", dir.c_str());
  // Written in binary mode, so the CRLF text below reaches the file as it stands.
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / "Calib" / name, std::ios::binary) << text;
  };
  auto* const savedExecute = ExecuteString_PotCalib;
  std::vector<std::string> executed;
  // The executor is a plain function pointer, so the lambda cannot capture. It reaches the vector
  // through this static pointer instead.
  static std::vector<std::string>* sink = nullptr;
  sink = &executed;
  ExecuteString_PotCalib = [](StrIn line) {
    sink->push_back(line.s);
    // A line fails when it contains "bad".
    return std::string(line.s).find("bad") == std::string::npos;
  };
  write("v3.STK", "MACRO-FILE 900\nCALIB-SKRIPT 3\nE AutoOffset\n");
  // Any version other than 2 is refused, naming the number found. A file without the keyword
  // reports 0, and a missing file gives an opening alert.
  EXPECT_FALSE(RunScript_PotCalib(StrIn::C("v3.STK")));
  EXPECT_EQ(DefaultLines_Hooks.back(), "!Script \"v3.STK\": script version (3) not found or not = 2");
  write("none.STK", "MACRO-FILE 900\nno keyword\n");
  EXPECT_FALSE(RunScript_PotCalib(StrIn::C("none.STK")));
  EXPECT_EQ(DefaultLines_Hooks.back(), "!Script \"none.STK\": script version (0) not found or not = 2");
  EXPECT_FALSE(RunScript_PotCalib(StrIn::C("missing.STK")));
  EXPECT_EQ(DefaultLines_Hooks.back(), "!Opening \"missing.STK\"");
  // Lines ending in CRLF are read without the CR. A line starting with ";" and an empty line are
  // skipped, while " ;blank first", with its leading space, is passed on.
  write("ok.STK", "MACRO-FILE 900\r\nCALIB-SKRIPT 2\r\n; comment\r\n\r\n ;blank first\r\nE AutoOffset\r\n");
  EXPECT_TRUE(RunScript_PotCalib(StrIn::C("ok.STK")));
  EXPECT_EQ(executed, (std::vector<std::string>{" ;blank first", "E AutoOffset"}));
  // Lines are cut at 255 characters; a line of exactly 255 takes nothing of
  // the next one.
  executed.clear();
  write("long.STK", "MACRO-FILE 900\nCALIB-SKRIPT 2\n" + std::string(300, 'x') + "\n" + std::string(255, 'y') +
                        "\nE AutoGain\n");
  EXPECT_TRUE(RunScript_PotCalib(StrIn::C("long.STK")));
  // The 45 characters beyond 255 are dropped; they are not played as a line of their own.
  EXPECT_EQ(executed, (std::vector<std::string>{std::string(255, 'x'), std::string(255, 'y'), "E AutoGain"}));
  executed.clear();
  write("bad.STK", "MACRO-FILE 900\nCALIB-SKRIPT 2\nE bad\nE AutoGain\n" + std::string(300, 'x') + "\n");
  EXPECT_FALSE(RunScript_PotCalib(StrIn::C("bad.STK")));
  // The run stops at the first failing line, so the later lines are never played.
  EXPECT_EQ(executed.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks.back(), "!   -> Script error");
  ExecuteString_PotCalib = savedExecute;
  std::filesystem::remove_all(dir);
}

// The adjustments measuring on the simulated Tanq-B with a Stato K head
// whose trims sit away from their middle codes: each drives its DAC to
// where the head needs it.
class PotDebugStatoKHeadTest : public PotDebugStatoKTest {
 protected:
  // The head's trims sit at these codes: 2100 for the 12-bit offsets, 136 for the 8-bit one and
  // 1800 for the ring's CMR. An adjustment passes only by finding them.
  static constexpr int32_t kZero12 = 2100, kZero8 = 136, kCmrBest = 1800;
  void SetUp() override {
    PotDebugStatoKTest::SetUp();
    TanqSimConfig c;
    // The interface simulation acts as a Tanq-B board. Its initialisation must succeed before any
    // head is attached.
    c.board = TanqB_TanqSim;
    Configure_TanqSim(c);
    ASSERT_TRUE(InitInterface_Tanq(TanqB_BoardKind));
  }
  void TearDown() override {
    // The simulated heads are detached, then the interface is shut down and its simulation reset.
    Detach_EEPROMHeadSim();
    Detach_StatoKHeadSim();
    Shutdown_Tanq();
    Reset_TanqSim();
    PotDebugStatoKTest::TearDown();
  }
  // The head with this letter, the window open on its active channel.
  void Head(char letter, uint8_t channel = 0) {
    StatoKHeadConfig head;
    head.letter = letter;
    head.analog.offsetZero12 = kZero12;
    head.analog.offsetZero8 = kZero8;
    head.analog.cmrBest = kCmrBest;
    head.analog.cmrStep = 2.0e-3;  // a code shows on the converter
    head.analog.preAmplifier = true;
    State_StatoTypes = StatoState{};
    State_StatoTypes.ModelCode = StatoK_StatoModelCode;
    State_StatoTypes.BoardVersion = letter;
    State_StatoTypes.InterfaceKind = TanqB_BoardKind;
    // The default scale and the panel's version data for this letter are set before the window
    // opens.
    LoadDefaults_StKScale();
    AssignVersion_StKPanel(letter);
    Open(3);
    // After the window's start, which takes the simulated lines for the
    // Stato P stand-in's shutdown.
    Attach_StatoKHeadSim(head);
    // From here on, edits reach the simulated head.
    SendToHardware_StKSet = true;
    // Channel 1 switches to the ring before the block is updated.
    if (channel == 1) SetActiveAmpl_StKPanel(1);
    Update_PotDebugStatoK();
  }
  static void Choose(int32_t list, uint8_t entry) {
    It(list)->ownValue.byte = entry;
    // Sets the list value and runs the item's action, as a click would.
    if (It(list)->executeProc) It(list)->executeProc();
  }
  // The current monitor's offset of the disk in 12-bit codes, from what
  // the head holds (a register never written sits at its zero).
  static double DiskCurrentOffsetCodes(bool preAmplifierRange) {
    // A register the head reports as negative was never written and counts as its zero code.
    auto reg = [](int32_t a, int32_t zero) {
      const int32_t r = Register_StatoKHeadSim(a);
      return r < 0 ? zero : r;
    };
    // Registers 1 and 17 count one code each and register 6 counts sixteen. Register 17 at 2110
    // with register 6 at 135 gives 10 − 16 = −6. The pre-amplifier range adds registers 16 and 23.
    double codes = (reg(1, kZero12) - kZero12) + (reg(17, kZero12) - kZero12) + 16.0 * (reg(6, kZero8) - kZero8);
    if (preAmplifierRange) codes += (reg(16, kZero12) - kZero12) + (reg(23, kZero12) - kZero12);
    return codes;
  }
};

TEST_F(PotDebugStatoKHeadTest, AutoOffsetDrivesTheCurrentAmplifierOffsetToZero) {
  Head('F');
  State_StatoTypes.K.RangeIndex = 3;
  Update_PotDebugStatoK();
  Choose(163, 1);  // "CurrAmp"
  Choose(164, static_cast<uint8_t>(State_StatoTypes.ImonAdc));
  ASSERT_EQ(AutoOffsetAdc_PotDebugStatoK, State_StatoTypes.ImonAdc);
  // The offset starts 1000 codes from the head's zero. Executing 198 sends that value, so the head
  // holds it before the search.
  Scale_StKScale.CurrAmpOffset[3] = 1000;
  CalibError_PotDebugStatoK = false;
  // The head holds what the field shows, as after the state's load.
  It(198)->executeProc();
  DoAutoOffset_PotDebugStatoK();
  EXPECT_FALSE(CalibError_PotDebugStatoK) << (DefaultLines_Hooks.empty() ? "" : DefaultLines_Hooks.back());
  // The sum of the trims lands within one code of zero.
  EXPECT_LE(std::fabs(DiskCurrentOffsetCodes(false)), 1.0)
      << Register_StatoKHeadSim(1) << " " << Register_StatoKHeadSim(17) << " " << Register_StatoKHeadSim(6) << " "
      << Scale_StKScale.CurrAmpOffset[3] << " adc " << AutoOffsetAdc_PotDebugStatoK;
  // The stored offset is what register 17 holds.
  EXPECT_EQ(Scale_StKScale.CurrAmpOffset[3], Register_StatoKHeadSim(17));
}

TEST_F(PotDebugStatoKHeadTest, AutoZeroTrimsTheVpOffsetOfThePreAmplifierRange) {
  Head('F');
  // Pre-amplifier present and on, and range 9, select pre-amplifier range 1. Field 204 sends that
  // range's VpOffset to the head.
  State_StatoTypes.K.PreAmplifierPresent = State_StatoTypes.K.PreAmplifierOn = true;
  SetExternalPreAmplifier_StKPanel(true);
  SetCurrentRange_StKPanel(9);
  ASSERT_EQ(State_StatoTypes.K.PreAmplifierRange, 1);
  Scale_StKScale.Ranges[1].VpOffset = 3000;
  It(204)->executeProc();
  CalibError_PotDebugStatoK = false;
  AutoZero_PotDebugStatoK();
  EXPECT_FALSE(CalibError_PotDebugStatoK) << (DefaultLines_Hooks.empty() ? "" : DefaultLines_Hooks.back());
  // The sum, now including registers 16 and 23, lands within one code.
  EXPECT_LE(std::fabs(DiskCurrentOffsetCodes(true)), 1.0)
      << Register_StatoKHeadSim(1) << " " << Register_StatoKHeadSim(17) << " " << Register_StatoKHeadSim(16) << " "
      << Register_StatoKHeadSim(23) << " " << Register_StatoKHeadSim(6) << " " << Register_StatoKHeadSim(38);
  EXPECT_EQ(Scale_StKScale.Ranges[1].VpOffset, Register_StatoKHeadSim(23));
}

TEST_F(PotDebugStatoKHeadTest, AutoCMRFindsTheRingsBestCode) {
  Head('K', 1);
  ASSERT_EQ(State_StatoTypes.ActiveChannel, 1);
  // The sine on both stimulus outputs, the ring's current monitor read.
  AutoCMRDac1_PotDebugStatoK = 2;
  AutoCMRDac2_PotDebugStatoK = 3;
  AutoCMRAdc_PotDebugStatoK = 4;
  It(169)->ownValue.byte = 0;  // "CMR-1"
  Scale_StKScale.CMR1 = 2048;
  CalibError_PotDebugStatoK = false;
  DoAutoCMR_PotDebugStatoK();
  EXPECT_FALSE(CalibError_PotDebugStatoK) << (DefaultLines_Hooks.empty() ? "" : DefaultLines_Hooks.back());
  // The result is within two codes of the head's best, and register 14 holds the stored value.
  EXPECT_NEAR(Scale_StKScale.CMR1, kCmrBest, 2);
  EXPECT_EQ(Scale_StKScale.CMR1, Register_StatoKHeadSim(14));
  ASSERT_FALSE(DefaultLines_Hooks.empty());
  // The first line reports the first measurement.
  EXPECT_EQ(DefaultLines_Hooks[0].rfind("1: measured CMR =", 0), 0u) << DefaultLines_Hooks[0];
}

TEST_F(PotDebugStatoKHeadTest, WriteEEPROMPutsSerialAndLetterOnPageZero) {
  Head('F');
  // The EEPROM simulation takes the Tanq-B settings with select register 32, chained to the Stato
  // K head's observe and input routines.
  EEPROMHeadConfig e = ForBoard_EEPROMHeadSim(TanqB_TanqSim);
  e.selectRegister = 32;
  e.chain = Observe_StatoKHeadSim;
  e.inputChain = Input_StatoKHeadSim;
  Attach_EEPROMHeadSim(e);
  // EEPROM version 2 leads to the question about the large EEPROM, answered Yes.
  State_StatoTypes.K.EEPROMVersion = 2;
  PScriptedAnswer a;
  a.item = 1;
  a.texts = {{4, "000123"}, {7, "f"}};
  QueueAnswer_PModal(a);
  QueueButton_PModal("YES");  // the letter
  QueueButton_PModal("YES");  // the serial number
  QueueButton_PModal("Yes");  // to the large EEPROM
  QueueItem_PModal(1);        // the string read back
  WriteEEPROM_PotDebugStatoK();
  // Every queued answer is taken.
  EXPECT_EQ(0, QueuedAnswers_PModal());
  const std::vector<uint8_t> large = Large_EEPROMHeadSim();
  // The large EEPROM holds the marker text in its first 12 bytes. Bytes 16 to 22 hold the serial
  // with its letter, and byte 23 is null.
  EXPECT_EQ("EEPROM_Stato", std::string(large.begin(), large.begin() + 12));
  EXPECT_EQ("000123F", std::string(large.begin() + 16, large.begin() + 23));
  EXPECT_EQ(0, large[23]);
  EXPECT_EQ(DefaultLines_Hooks.back(), "000123F");
  EXPECT_STREQ(EEPROMStr_PotDebugStatoK, "000123F");
}

// Bad texts in the serial-number dialogue, the register-name dialogue and
// the script files end in their messages; nothing is taken.
TEST_F(PotDebugStatoKTest, BadTextsEndInTheirMessages) {
  Open(3);
  const struct {
    const char *serial, *letter;
    bool letterAccepted;
    const char* message;
  } entries[] = {{"", "F", true, "Serial number must have 6 digits!"},
                 {"12345678901234567890", "F", true, "Serial number must have 6 digits!"},
                 {"abcdef", "F", true, "Illegal Serial number (digits ONLY, please)!"},
                 {"000000", "F", true, "Serial number cannot be negative !"},
                 {"123456", "AB", false, "Board Version must be ONE character ("},
                 {"123456", "\xe4", false, "Board Version must be ONE character ("}};
  for (const auto& e : entries) {
    ClearAppeared_PModal();
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{4, e.serial}, {7, e.letter}};
    QueueAnswer_PModal(a);
    if (e.letterAccepted) QueueButton_PModal("YES");
    QueueItem_PModal(1);  // the message
    a.item = 2;           // then cancelled
    QueueAnswer_PModal(a);
    char serial[8] = "";
    char version = 'F';
    EXPECT_FALSE(InputSerialNumber_PotDebugStatoK(serial, 7, version)) << e.serial;
    EXPECT_EQ(0, QueuedAnswers_PModal()) << e.serial;
    bool shown = false;
    for (const auto& d : Appeared_PModal())
      for (const auto& t : d.texts) shown |= t.rfind(e.message, 0) == 0;
    EXPECT_TRUE(shown) << e.serial << " " << e.letter;
    // A refused entry leaves version as it was.
    EXPECT_EQ(version, 'F');
  }
  // An empty name and a 40-character one both leave the address at 40 and show the not-found
  // message.
  for (const std::string& name : {std::string(), std::string(40, 'x')}) {
    It(237)->ownValue.shortInt = 40;
    ClearAppeared_PModal();
    PScriptedAnswer a;
    a.item = 1;
    a.texts = {{4, name}};
    QueueAnswer_PModal(a);
    SetSwitchAddressByName_PotDebugStatoK();
    EXPECT_EQ(It(237)->ownValue.shortInt, 40);
    // A name beyond the field's 32 characters is cut (the edit alert says
    // so) and then not found.
    ASSERT_FALSE(Appeared_PModal().empty());
    EXPECT_EQ(Appeared_PModal().back().texts.back(),
              "Not found: \"" + name.substr(0, std::min<size_t>(name.size(), 32)) + "\"");
  }
  // Scripts: no macro head, and a long one that runs to its end.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("potcalib_bad_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Calib");
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", dir.c_str());
  // Without the MACRO-FILE line the file counts as not opened.
  std::ofstream(dir / "Calib" / "nohead.STK") << "CALIB-SKRIPT 2\nE AutoGain\n";
  EXPECT_FALSE(RunScript_PotCalib(StrIn::C("nohead.STK")));
  EXPECT_EQ(DefaultLines_Hooks.back(), "!Opening \"nohead.STK\"");
  {
    std::ofstream out(dir / "Calib" / "long.STK");
    out << "MACRO-FILE 900\nCALIB-SKRIPT 2\n";
    // 100000 lines check that the run imposes no line limit below that number.
    for (int i = 0; i < 100000; ++i) out << "E Line\n";
  }
  static int32_t played;
  played = 0;
  auto* const savedExecute = ExecuteString_PotCalib;
  // Every line succeeds and is counted. played is static so that the captureless lambda can reach
  // it.
  ExecuteString_PotCalib = [](StrIn) { return ++played > 0; };
  EXPECT_TRUE(RunScript_PotCalib(StrIn::C("long.STK")));
  EXPECT_EQ(played, 100000);
  ExecuteString_PotCalib = savedExecute;
  std::filesystem::remove_all(dir);
}

}  // namespace
