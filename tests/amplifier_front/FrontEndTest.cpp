// The potentiostat front end headless against the simulated interface and
// the simulated Stato P1: kinds and names, the "Pot_" section, the scale
// file loader, the offline start-up, the FIFO check of a Loxar H, and the
// start-up's checks with their alerts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotInit.h"
#include "amplifier_front/PotSim.h"
#include "potentiostat/stato_p/StPScale.h"
#include "config/SetupStore.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "daq/Tanq.h"
#include "daq/TanqFixture.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "potentiostat/stato_k/StKFiles.h"
#include "potentiostat/stato_k/StKInit.h"
#include "platform/tanq/TanqSim.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The fixture starts a headless backend and resets the simulated head to alive, out of standby,
// cell mode 0 and range 8. It clears recorded and queued modal answers and saves the settings and
// stimulus base for restoring. The hardware flags are cleared so each start-up takes the hardware
// path unless a test sets them.
class FrontEndTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Alert();
    InitModule_Amplifier();
    InitModule_SetupStore();  // its first start writes the default settings
    Reset_PotDevice();
    SetDead_PotSim(false);
    SetManualStandby_PotSim(false);
    SetCellMode_PotSim(0);
    SetRange_PotSim(8);
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    saved = Settings_Setup;
    savedBase = State_StimBase;
    State_StimBase.NoHardware = State_StimBase.NoAcquisition = State_StimBase.NoADBoard = false;
    State_StimBase.MaxStimPoints = 100000;
    State_StimBase.MaxStimTraces = 2;
    // The init settings are applied last, after the state they read has been reset.
    SetInitSettings_PotInit();
  }
  void TearDown() override {
    // The Stato P device is shut down before the saved settings return and the backend stops.
    StatoP_PotDevice.shutdown();
    ClearAnswers_PModal();
    Settings_Setup = saved;
    State_StimBase = savedBase;
    Shutdown_PBackend();
    TanqFixture::TearDown();
  }
  // Configure writes the kind, the letter and the board, then maps ActiveAmpl to the amplifier
  // kind, so AmplKind follows the kind just set.
  static void Configure(uint8_t kind, char letter, uint8_t board) {
    Settings_Setup.ActiveAmpl = kind;
    Settings_Setup.AmplVersion = letter;
    Settings_Setup.ADBoard = board;
    Settings_Setup.ADBoardNo = 0;
    ActiveAmplToAmplKind_Amplifier();
  }
  // The simulated Tanq-B with the simulated Stato P1 in the Stato P table.
  void SimulatedStatoP() {
    // The simulated interface is configured first, then the head is installed on it, and then kind
    // 1 with letter 'A' is selected.
    Configure_TanqSim(Board(TanqB_TanqSim));
    Install_PotSim();
    Configure(1, 'A', TanqB_BoardKind);
  }
  // Returns the record of every modal shown since the last ClearAppeared_PModal.
  static std::vector<PModalRecord> Alerts() { return Appeared_PModal(); }
  // Joins all texts of one alert, each ended by a newline, so one search covers them all.
  static std::string AllTexts(const PModalRecord& r) {
    std::string all;
    for (const std::string& t : r.texts) all += t + "\n";
    return all;
  }
  ProgramSettings saved;
  StimBaseState savedBase;
};

// With letter 'Z', kinds 0 to 10 give the listed names: kinds 0, 2 and 9 are empty and kind 10 is
// "Undefined".
TEST_F(FrontEndTest, KindsNamesListIndicesAndModelCodes) {
  const char* names[11] = {"", "StatoP1_USB", "", "StatoK_USB", "StatoK", "StatoL_Remote",
                           "StatoL_Local", "StatoC5", "StatoC4", "", "Undefined"};
  for (uint8_t k = 0; k <= 10; ++k) {
    char name[40] = "x";
    ToAmplifierName_Amplifier(k, 'Z', name);
    EXPECT_STREQ(names[k], name) << int(k);
  }
  // Parallel tables give the family and the model code of each kind from 0 to 10.
  const uint8_t families[11] = {4, 0, 4, 0, 0, 1, 1, 4, 4, 4, 4};
  const uint8_t models[11] = {5, 7, 5, 1, 2, 3, 4, 5, 5, 5, 5};
  for (uint8_t k = 0; k <= 10; ++k) {
    EXPECT_EQ(families[k], FamilyOf_Amplifier(k)) << int(k);
    EXPECT_EQ(models[k], ModelCode_PotAmplInit(k)) << int(k);
  }
  // Kinds 3, 0, 2 and 10 all map to character 1, and kind 9 maps to 7. Going back, 8 gives kind 9
  // with the letter from AmplVersion, and 1 gives kind 3.
  for (uint8_t k : {3, 0, 2, 10}) {
    Settings_Setup.ActiveAmpl = k;
    EXPECT_EQ(1, AmplifierToChar_Amplifier()) << int(k);
  }
  Settings_Setup.ActiveAmpl = 9;
  EXPECT_EQ(7, AmplifierToChar_Amplifier());
  Settings_Setup.AmplVersion = 'L';
  AmplifierKind kind = 0;
  char letter = 0;
  CharToAmplifier_Amplifier(8, kind, letter);
  EXPECT_EQ(9, kind);
  EXPECT_EQ('L', letter);
  CharToAmplifier_Amplifier(1, kind, letter);
  EXPECT_EQ(3, kind);
  // MapTrace shifts traces 0 and 1 to 1 and 2 and leaves trace 5 unchanged.
  EXPECT_EQ(1, MapTrace_Amplifier(0));
  EXPECT_EQ(2, MapTrace_Amplifier(1));
  EXPECT_EQ(5, MapTrace_Amplifier(5));
  char text[40] = "";
  // The VC-switch template is refused with a fixed text.
  EXPECT_FALSE(MakeVCModeSwitchTemplate_Amplifier(text));
  EXPECT_STREQ("VC-Switch not supported in Galvora.", text);
}

// The "Pot_" section has 29 keys. A stored version other than "v2x74" resets PH to 7, UpdateDelay
// to 0.25 and the device number to empty. The serial number, Pot_StimRange and
// ScaleFromDisk_StKInit keep their values.
TEST_F(FrontEndTest, AnotherSectionVersionResetsAllButTheSerialNumberAndTheOuterKeys) {
  ASSERT_EQ(29, kKeyCount_PotInit);
  EXPECT_STREQ("Pot_ElectrodeMode", Keys_PotInit[7]);
  EXPECT_STREQ("Pot_SerialPortName", Keys_PotInit[26]);
  EXPECT_STREQ("Pot_EInitial", Keys_PotInit[27]);
  EXPECT_STREQ("Pot_CurrentRange", Keys_PotInit[28]);
  PotSettings& p = PotState_PotBase;
  std::strcpy(p.Version, "v2x70");
  p.PH = 3.0;
  p.UpdateDelay = 9.0;
  std::strcpy(p.DeviceNumber, "123");
  std::strcpy(p.SerialNumber, "4711");
  Settings_Setup.Pot_StimRange = true;
  // ScaleFromDisk_StKInit is a global outside the section; it is set back to false at the end so
  // later tests start without it.
  ScaleFromDisk_StKInit = true;
  VerifySettings_PotInit();
  EXPECT_STREQ("v2x74", p.Version);
  EXPECT_EQ(7.0, p.PH);
  EXPECT_EQ(0.25, p.UpdateDelay);
  EXPECT_STREQ("", p.DeviceNumber);
  EXPECT_STREQ("4711", p.SerialNumber);
  EXPECT_TRUE(Settings_Setup.Pot_StimRange);
  EXPECT_TRUE(ScaleFromDisk_StKInit);
  // The reset PH is also copied into the live state.
  EXPECT_EQ(7.0, State_StatoTypes.PH);
  ScaleFromDisk_StKInit = false;
}

// A scale file of exactly the expected size loads with code 0, and an empty file returns 0 without
// an alert. One byte too many returns 11 with an alert naming the file.
TEST_F(FrontEndTest, ScaleFileOfTheWrongLengthIsRefusedWithItsName) {
  const int32_t size = GetScaleFileSize_StKFiles();
  struct Case {
    const char* name;
    int32_t length;
    int16_t code;
  } cases[] = {{"Right.scl", size, 0}, {"Empty.scl", 0, 0}, {"Long.scl", size + 1, 11}};
  for (const Case& c : cases) {
    // Every byte is the same filler; only the length matters to the loader's answer here.
    std::vector<uint8_t> bytes(size_t(c.length), 0x5A);
    FILE* f = std::fopen(c.name, "wb");
    ASSERT_NE(nullptr, f);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ClearAppeared_PModal();
    // An "OK" answer is queued so the mismatch alert can close in a headless run.
    QueueButton_PModal("OK");
    uint8_t* buffer = nullptr;
    int32_t length = -1;
    EXPECT_EQ(c.code, LoadFile_12(StrIn::C(c.name), buffer, length)) << c.name;
    // The reported length equals the file's length in every case, including the refused one.
    EXPECT_EQ(c.length, length);
    if (c.code == 11) {
      ASSERT_EQ(1u, Alerts().size());
      EXPECT_NE(std::string::npos, AllTexts(Alerts()[0]).find("This is not a SCALE file (length mismatch): Long.scl"));
    } else {
      EXPECT_TRUE(Alerts().empty());
    }
    ClearAnswers_PModal();
  }
  ClearAppeared_PModal();
  uint8_t* buffer = nullptr;
  int32_t length = 0;
  // A missing file returns nonzero without any alert.
  EXPECT_NE(0, LoadFile_12("Missing.scl", buffer, length));
  EXPECT_TRUE(Alerts().empty());
}

// With NoHardware set, kind 4 with letter 'F' on a Tanq-A is set up without opening an interface.
// It gets the Stato K model code, an empty serial number, the configured letter, 13 and 7 as the
// highest digital in and out bits, and one amplifier board.
TEST_F(FrontEndTest, WithoutHardwareAStatoKIsSetUpOfflineFromTheConfiguration) {
  Configure(4, 'F', TanqA_BoardKind);
  State_StimBase.NoHardware = true;
  // A serial number planted beforehand shows that the offline start clears it.
  std::strcpy(State_StatoTypes.SerialNumber, "999");
  EXPECT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(StatoK_StatoModelCode, State_StatoTypes.ModelCode);
  EXPECT_STREQ("", State_StatoTypes.SerialNumber);
  EXPECT_EQ('F', State_StatoTypes.BoardVersion);
  EXPECT_EQ(0, Status_Tanq());
  EXPECT_EQ(13, State_StimBase.MaxDigInBit);
  EXPECT_EQ(7, State_StimBase.MaxDigOutBit);
  EXPECT_EQ(1, Settings_Setup.AmplBoards);
}

// The FIFO check passes silently when the allocation equals the request of 8,000,000 samples. One
// sample less raises an alert giving the request as 8 traces times 1000 k points, and the
// allocation as 7999 kSamples, with the fraction dropped.
TEST_F(FrontEndTest, LoxarHFifoAlertOnlyWhenLessThanRequested) {
  ASSERT_TRUE(Open(FromName_TanqSim("loxar-h"), LoxarH_BoardKind)) << Error();
  Settings_Setup.ADBoard = LoxarH_BoardKind;
  State_StimBase.MaxStimTraces = 8;
  State_StimBase.MaxStimPoints = 1000000;
  const int64_t request = 8000000;
  FIFOLength_TanqBase = int32_t(request);
  EXPECT_TRUE(FifoCheck_PotAmplInit(request));
  EXPECT_TRUE(Alerts().empty());
  FIFOLength_TanqBase = int32_t(request - 1);
  // "Exit" makes the check fail. "Continue" makes it pass, but it sets NoHardware and leaves the
  // Tanq status at 0.
  QueueButton_PModal("Exit");
  EXPECT_FALSE(FifoCheck_PotAmplInit(request));
  ASSERT_EQ(1u, Alerts().size());
  const std::string text = AllTexts(Alerts()[0]);
  EXPECT_NE(std::string::npos, text.find("   requesting:  8 * 1000 = 8000 kSamples")) << text;
  EXPECT_NE(std::string::npos, text.find("   allocated:  7999 kSamples")) << text;
  ClearAppeared_PModal();
  QueueButton_PModal("Continue");
  EXPECT_TRUE(FifoCheck_PotAmplInit(request));
  EXPECT_TRUE(State_StimBase.NoHardware);
  EXPECT_EQ(0, Status_Tanq());
}

// Starting on the simulated Stato P1 fills in the serial number, name, letter, model code 7 and
// multiplexer input from the head and opens the interface. The model cell is then driven through
// the DAC and read back on the monitors.
TEST_F(FrontEndTest, SimulatedStatoPStartsAndDrivesTheModelCell) {
  SimulatedStatoP();
  ASSERT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_STREQ(Serial_PotSim, PotState_PotBase.SerialNumber);
  EXPECT_STREQ("StatoP1_USB", State_StatoTypes.ModelName);
  EXPECT_EQ('A', State_StatoTypes.BoardVersion);
  EXPECT_EQ(7, State_StatoTypes.ModelCode);
  // Its multiplexer input is AD 7, clear of both monitors.
  EXPECT_EQ(MuxAdc_PotSim, State_StatoTypes.MuxAdc);
  EXPECT_GT(Status_Tanq(), 0);
  // 0.1 V on a 2 MOhm cell: 50 nA; range 8 ("10uA", 5 V at full scale).
  char text[16] = "";
  RangeText_PotSim(8, text);
  EXPECT_STREQ("10uA", text);
  // Range 8 maps 10 uA to 5 V, a gain of 500,000 V/A, so 50 nA should read 0.025 V on the current
  // monitor.
  const double gain = 5.0 / 10e-6;
  ASSERT_EQ(0, SetDacReal_Tanq(StimDac_PotSim, 0.1));
  double volts[2] = {0, 0};
  int16_t digital[2] = {0, 0};
  ASSERT_TRUE(ReadAll_Tanq(volts, 1, digital, 1e-5));
  EXPECT_NEAR(0.1, volts[VmonAdc_PotSim], 2e-3);
  EXPECT_NEAR(50e-9 * gain, volts[ImonAdc_PotSim], 2e-3);
  EXPECT_EQ(0, StatusWord_PotSim() & CurrentOverload_PotSim);
  // The most sensitive range overloads: clipped, overload bit set.
  SetRange_PotSim(11);
  ASSERT_TRUE(ReadAll_Tanq(volts, 1, digital, 1e-5));
  EXPECT_GT(volts[ImonAdc_PotSim], 10.0);
  // On range 11 the reading goes above 10 V together with the overload bit.
  EXPECT_NE(0, StatusWord_PotSim() & CurrentOverload_PotSim);
  // Manual standby: no current, standby bit in the status word.
  SetManualStandby_PotSim(true);
  ASSERT_TRUE(ReadAll_Tanq(volts, 1, digital, 1e-5));
  EXPECT_NEAR(0.0, volts[ImonAdc_PotSim], 2e-3);
  EXPECT_NE(0, StatusWord_PotSim() & ManualStandby_PotSim);
  // Standby also clears the overload bit that range 11 had set just before.
  EXPECT_EQ(0, StatusWord_PotSim() & CurrentOverload_PotSim);
}

// A head checked before (its calibration read into the Stato P layer's
// scales) leaves nothing behind: the simulated Stato P1, which carries no
// calibration record, works with the default scales.
TEST_F(FrontEndTest, TheSimulatedStatoPStartsFromTheDefaultScales) {
  // The scale module is reset and its defaults are kept, then two entries are altered. The start
  // must bring both back to the defaults.
  InitModule_StPScale();
  const StatoPScale defaults = Scale_StPScale;
  Scale_StPScale.CurrentOutFactor[8] *= 1.01;
  Scale_StPScale.VoltageOffsetDac[0] += 7;
  SimulatedStatoP();
  ASSERT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  EXPECT_EQ(defaults.CurrentOutFactor[8], Scale_StPScale.CurrentOutFactor[8]);
  EXPECT_EQ(defaults.VoltageOffsetDac[0], Scale_StPScale.VoltageOffsetDac[0]);
}

// A Stato P8's rack on the Loxar H remaps the AD inputs; after a restart
// onto the simulated Stato P (the Configuration window's, or a second
// start in one process) the monitors are read from their own inputs again.
TEST_F(FrontEndTest, TheSimulatedStatoPReadsItsMonitorsUnmappedAfterARack) {
  // Remapping is turned on for both inputs before the start; the start must turn both off.
  SetRemap_Tanq(true, true);
  SimulatedStatoP();
  ASSERT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  EXPECT_FALSE(RemapAdc1);
  EXPECT_FALSE(RemapAdc2);
}

// A dead head gets 50 "Retry" answers and then "Exit": 51 alerts appear, each offering Exit,
// Continue and Retry with the no-head text, and the start fails. With the third argument true, the
// single alert's first button is "Cancel", and "Continue" lets the start succeed.
TEST_F(FrontEndTest, DeadHeadOffersContinueAndRetriesUntilExit) {
  SimulatedStatoP();
  SetDead_PotSim(true);
  for (int i = 0; i < 50; ++i) QueueButton_PModal("Retry");
  QueueButton_PModal("Exit");
  EXPECT_FALSE(DoInitializeHardware_PotAmplInit(true, false, false));
  ASSERT_EQ(51u, Alerts().size());
  const std::vector<std::string> buttons = {"Exit", "Continue", "Retry"};
  EXPECT_EQ(buttons, Alerts()[0].buttons);
  EXPECT_NE(std::string::npos, AllTexts(Alerts()[0]).find(NoHead_PotDevice));
  ClearAppeared_PModal();
  QueueButton_PModal("Continue");
  EXPECT_TRUE(DoInitializeHardware_PotAmplInit(true, false, true));
  ASSERT_EQ(1u, Alerts().size());
  EXPECT_EQ("Cancel", Alerts()[0].buttons[0]);
}

// Without a simulated interface the alert offers Exit, Demo Mode and Retry. "Demo Mode" makes the
// start return true with no interface open.
TEST_F(FrontEndTest, WithoutAnyInterfaceDemoModeStartsOffline) {
  Configure(1, 'B', TanqB_BoardKind);  // no simulated interface: the least form finds no head
  QueueButton_PModal("Demo Mode");
  EXPECT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  ASSERT_EQ(1u, Alerts().size());
  const std::vector<std::string> buttons = {"Exit", "Demo Mode", "Retry"};
  EXPECT_EQ(buttons, Alerts()[0].buttons);
  EXPECT_EQ(0, Status_Tanq());
  EXPECT_EQ('B', State_StatoTypes.BoardVersion);  // the configured letter stands in
}

// For kind 7 the start checks only the interface: "Repeat" and then "Demo Mode" give two alerts.
// Once a simulated Tanq-B exists, the start shows no alert and opens it.
TEST_F(FrontEndTest, AnUncontrolledKindGoesThroughTheInterfaceCheck) {
  Configure(7, 0, TanqB_BoardKind);
  QueueButton_PModal("Repeat");
  QueueButton_PModal("Demo Mode");
  EXPECT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  ASSERT_EQ(2u, Alerts().size());
  const std::vector<std::string> buttons = {"Exit", "Demo Mode", "Repeat"};
  EXPECT_EQ(buttons, Alerts()[0].buttons);
  Configure_TanqSim(Board(TanqB_TanqSim));
  ClearAppeared_PModal();
  EXPECT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  EXPECT_TRUE(Alerts().empty());
  EXPECT_GT(Status_Tanq(), 0);
}

// Each case changes kind with NoHardware set. HoldOut 3 survives between kinds 5 and 6, and those
// changes leave letter 0. Changing from 4 to 3 takes the head's stimulus DAC, the Loxar D board
// and letter 'I'. In every case the old and active kinds become the new one, AmplKind becomes its
// family, and the serial number is cleared.
TEST_F(FrontEndTest, ChangingBetweenTheStatoLKindsKeepsTheChannelAssignment) {
  State_StimBase.NoHardware = true;
  struct Case {
    uint8_t from, to;
    int16_t holdOut;  // after the change; -1: the command-port head's own stimulus DAC
    uint8_t board;
    char letter;
  } cases[] = {{5, 6, 3, TanqB_BoardKind, 0}, {6, 5, 3, TanqB_BoardKind, 0}, {4, 3, -1, LoxarD_BoardKind, 'I'}};
  for (const Case& c : cases) {
    Configure(c.from, 'F', TanqB_BoardKind);
    Settings_Setup.HoldOut = 3;
    std::strcpy(State_StatoTypes.SerialNumber, "77");
    ChangeAmplifier_Amplifier(c.to);
    const int16_t holdOut = c.holdOut < 0 ? State_StatoTypes.StimDac : c.holdOut;
    EXPECT_EQ(holdOut, Settings_Setup.HoldOut) << int(c.from) << " to " << int(c.to);
    EXPECT_EQ(c.to, Settings_Setup.ActiveAmpl);
    EXPECT_EQ(c.to, Settings_Setup.OldAmpl);
    EXPECT_EQ(c.board, Settings_Setup.ADBoard);
    EXPECT_EQ(c.letter, State_StatoTypes.BoardVersion);
    EXPECT_EQ(FamilyOf_Amplifier(c.to), State_StimBase.AmplKind);
    EXPECT_STREQ("", State_StatoTypes.SerialNumber);
  }
}

// A headless run with nobody to answer: the check is repeated once, then
// the start-up goes on without the head; no alert is left to a default
// that would leave the program.
TEST_F(FrontEndTest, NobodyToAnswerRepeatsTheCheckOnceThenGoesOn) {
  // Each case rebuilds the interface and head from scratch, and the start must succeed with
  // nothing queued. Each alert records exactly one pressed button, and that hit minus 2 indexes
  // its button list.
  struct Case {
    const char* what;
    bool interface;
    bool dead;
    uint8_t kind;
    std::vector<std::string> answers;
  } cases[] = {
      {"no interface", false, false, 1, {"Retry", "Demo Mode"}},
      {"dead head", true, true, 1, {"Retry", "Continue"}},
      {"no controllable kind", false, false, 7, {"Repeat", "Demo Mode"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset_PotDevice();
    Shutdown_Tanq();
    Reset_TanqSim();
    // The name "none" configures the simulator without any interface.
    Configure_TanqSim(FromName_TanqSim(c.interface ? "tanq-b" : "none"));
    if (c.interface) Install_PotSim();
    SetDead_PotSim(c.dead);
    Configure(c.kind, 'A', TanqB_BoardKind);
    ClearAppeared_PModal();
    EXPECT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
    const std::vector<PModalRecord> alerts = Alerts();
    ASSERT_EQ(c.answers.size(), alerts.size());
    for (size_t i = 0; i < c.answers.size(); ++i) {
      const PModalRecord& r = alerts[i];
      ASSERT_EQ(1u, r.hits.size());
      ASSERT_GE(r.hits[0], 2);
      EXPECT_EQ(c.answers[i], r.buttons[size_t(r.hits[0] - 2)]);
    }
    // No answer was ever queued, so every pressed button was chosen by the headless run itself.
    EXPECT_EQ(0, QueuedAnswers_PModal());
  }
}

// The three task hooks append their names to calls. With NoAcquisition no hook runs and
// TestPulseMode becomes 0. Otherwise it stays 3, and "io" is skipped while acquiring.
TEST_F(FrontEndTest, PeriodicTaskAsksTheWindowsOnlyWithAcquisition) {
  // The string is static so the lambdas can reach it without a capture.
  static std::string calls;
  const AmplifierTaskServices saved = TaskServices_Amplifier;
  TaskServices_Amplifier = {[] { calls += "access "; }, [] { calls += "io "; }, [] { calls += "service "; }};
  struct Case {
    bool noAcquisition, acquiring;
    const char* calls;
  } cases[] = {{true, false, ""}, {false, false, "access io service "}, {false, true, "access service "}};
  for (const Case& c : cases) {
    calls.clear();
    State_StimBase.NoAcquisition = c.noAcquisition;
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.TestPulseMode = 3;
    PeriodicTask_Amplifier();
    EXPECT_EQ(c.calls, calls);
    EXPECT_EQ(c.noAcquisition ? 0 : 3, State_StimBase.TestPulseMode);
  }
  // The saved task hooks are restored so later tests run with the real ones.
  TaskServices_Amplifier = saved;
}

// The Stato L sits on a serial line: without an AD board an offline start
// still checks it, with its alert offering "Demo Mode"; with a board the
// offline start leaves it alone.
TEST_F(FrontEndTest, WithoutAnADBoardAnOfflineStatoLIsStillChecked) {
  // Kind 5 or 6 without a board, with NoHardware set, still raises the no-head alert offering a
  // first button and "Demo Mode". A running start changes that first button from "Exit" to
  // "Cancel". With a Tanq-B board no alert appears.
  struct Case {
    uint8_t kind;
    bool noADBoard;
    bool running;
    size_t alerts;
    const char* first;
  } cases[] = {{5, true, false, 1, "Exit"}, {6, true, true, 1, "Cancel"}, {5, false, false, 0, ""}};
  for (const Case& c : cases) {
    // The trace label is the kind times ten plus the no-board flag; for example, 51 is kind 5
    // without a board.
    SCOPED_TRACE(int(c.kind) * 10 + c.noADBoard);
    Configure(c.kind, 0, c.noADBoard ? NoBoard_BoardKind : TanqB_BoardKind);
    State_StimBase.NoHardware = true;
    State_StimBase.NoADBoard = c.noADBoard;
    ClearAppeared_PModal();
    QueueButton_PModal("Demo Mode");
    EXPECT_TRUE(DoInitializeHardware_PotAmplInit(false, false, c.running));
    const std::vector<PModalRecord> alerts = Alerts();
    ASSERT_EQ(c.alerts, alerts.size());
    if (c.alerts > 0) {
      EXPECT_EQ((std::vector<std::string>{c.first, "Demo Mode"}), alerts[0].buttons);
      EXPECT_NE(std::string::npos, AllTexts(alerts[0]).find(NoHead_PotDevice));
    }
    ClearAnswers_PModal();
  }
}


// Across kinds 0 to 10 and both electrode settings, only kinds 1, 3 and 4 return true and set
// ElectrodeMode to 0 for three electrodes and 1 for four. The other kinds return false and leave
// Elec3Mode true even when false was asked.
TEST_F(FrontEndTest, SetElect3AppliesTheElectrodeModeOnTheControlledKindsOnly) {
  for (uint8_t kind = 0; kind <= 10; ++kind) {
    for (bool three : {true, false}) {
      SCOPED_TRACE(std::to_string(kind) + (three ? " three" : " four"));
      Configure(kind, kind == 1 ? 'A' : kind == 3 ? 'I' : kind == 4 ? 'F' : 0, TanqB_BoardKind);
      Settings_Setup.Elec3Mode = three;
      const bool controlled = kind == 1 || kind == 3 || kind == 4;
      EXPECT_EQ(SetElect3_Amplifier(), controlled);
      if (controlled) {
        EXPECT_EQ(State_StatoTypes.ElectrodeMode, three ? 0 : 1);
        EXPECT_EQ(Settings_Setup.Elec3Mode, State_StatoTypes.ElectrodeMode == 0);
      } else {
        EXPECT_TRUE(Settings_Setup.Elec3Mode);
      }
    }
  }
}

// The test builds a pulsed tree of one group, series and sweep with two traces whose AmplIndex
// values are 1 and 2. It adds an amplifier tree holding stored series 7 with two states for
// channels 0 and 1. Each trace must be named from its own state.
TEST_F(FrontEndTest, NameAndSerialNumberNamesTheStateStoredForTheTracesChannel) {
  FileTrees& t = CurrTree_TreeTools;
  const FileTrees kept = t;
  ClearTreeHandle_TreeTools(t);
  ASSERT_TRUE(CreateTrees_TreeTools(t));
  GroupRecord* group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
  SeriesRecord* series = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
  SweepRecord* sweep = nullptr;
  ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
  TraceRecord* traces[2] = {};
  for (TraceRecord*& trace : traces) ASSERT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
  traces[0]->AmplIndex = 1;
  traces[1]->AmplIndex = 2;
  // The series points to stored series 7, the number given to the stored record below.
  series->AmplStateSeries = 7;
  auto* stored = static_cast<AmplSeriesRecord*>(Create_Tree(t.AmplTree, t.AmplRoot));
  ASSERT_NE(stored, nullptr);
  stored->SeriesNumber = 7;
  const char* models[2] = {"StatoP1", "StatoP8"};
  const char* serials[2] = {"", "22222222"};  // the second fills its 8 places
  for (int32_t c = 0; c < 2; ++c) {
    auto* node = static_cast<AmplStateRecord*>(Create_Tree(t.AmplTree, stored));
    ASSERT_NE(node, nullptr);
    node->StateNumber = c + 1;
    std::strcpy(node->State.ModelName, models[c]);
    std::memcpy(node->State.SerialNumber, serials[c], std::strlen(serials[c]));
    node->State.ChannelIndex = uint8_t(c);
  }
  char text[64];
  NameAndSerialNumber_Amplifier(traces[1], text);
  EXPECT_STREQ(text, "StatoP8_22222222");
  NameAndSerialNumber_Amplifier(traces[0], text);
  // An empty stored serial number is written as "000000".
  EXPECT_STREQ(text, "StatoP1_000000");
  // No trace: the connected potentiostat.
  std::strcpy(State_StimBase.AmplifierName, "StatoK");
  // The eight serial bytes end in two zero bytes, so only "123456" appears in the name.
  std::memcpy(State_StatoTypes.SerialNumber, "123456\0\0", 8);
  NameAndSerialNumber_Amplifier(nullptr, text);
  EXPECT_STREQ(text, "StatoK_123456");
  // The test trees are deleted and the tree handle kept at the start is put back.
  DeleteTrees_TreeTools(t);
  t = kept;
}

// These calls return their inputs unchanged: pulse type 3, mode 2 and a membrane resistance of
// 1.5e9. GetVexaParams_Amplifier reports code 3 through SetBatchError_Amplifier only while a
// handler is set.
TEST_F(FrontEndTest, FixedAnswersOfThisEdition) {
  int batchError = 0;
  // The pointer is static so the handler, which has no capture, can write into the local
  // batchError.
  static int* seen = nullptr;
  seen = &batchError;
  EXPECT_EQ(SetPulseType_Amplifier(nullptr, 3), 3);
  EXPECT_EQ(SetMode_Amplifier(2), 2);
  EXPECT_EQ(RmembFromTestSeq_Amplifier(1.5e9), 1.5e9);
  GetVexaParams_Amplifier();  // without batch control: nothing
  SetBatchError_Amplifier = [](int32_t code) { *seen = code; };
  GetVexaParams_Amplifier();
  SetBatchError_Amplifier = nullptr;
  EXPECT_EQ(batchError, 3);
}

// The dialog-writing mode builds the window once for each kind it knows,
// each on its interface with its letter, and names what it cannot build.
TEST_F(FrontEndTest, TheDialogWritingModeBuildsTheWindowOfEveryKind) {
  static std::vector<std::string> built;
  static std::vector<std::string> alerts;
  built.clear();
  alerts.clear();
  // The window record is static so its address stays valid while DialogPtr_Amplifier points to it.
  static DialogRecord window;
  std::strcpy(window.name, "Potentiostat");
  DialogRecord* const keptWindow = DialogPtr_Amplifier;
  const AlertTextProc keptAlert = OKAlert_Hooks;
  DialogPtr_Amplifier = &window;
  OKAlert_Hooks = [](const char* text) { alerts.emplace_back(text); };
  // The build hook names each kind as "K", then ActiveAmpl, then AmplVersion or '-'. It records
  // that name with the board and AmplKind, and returns false so that every build fails and raises
  // an alert.
  Window_Amplifier = {[] {
                        const ProgramSettings& s = Settings_Setup;
                        std::snprintf(State_StimBase.AmplifierName, sizeof State_StimBase.AmplifierName, "K%d%c",
                                      int(s.ActiveAmpl), s.AmplVersion != 0 ? s.AmplVersion : '-');
                        built.push_back(std::string(State_StimBase.AmplifierName) + "/" + std::to_string(s.ADBoard) +
                                        "/" + std::to_string(State_StimBase.AmplKind));
                        return false;
                      },
                      [] { return true; }, nullptr, nullptr};
  // In dialog-writing mode the call returns true even though every build fails. The kinds are
  // tried in the order 7, 5, 6, 3 with L and N, then 1 with A, B and C. Kinds 5 and 6 get
  // "_remote" and "_local" in their alert names.
  WriteAllDialogs_ModDialog = true;
  EXPECT_TRUE(InitializeDialog_Amplifier());
  WriteAllDialogs_ModDialog = false;
  Window_Amplifier = {nullptr, nullptr, nullptr, nullptr};
  DialogPtr_Amplifier = keptWindow;
  OKAlert_Hooks = keptAlert;
  // The mode also leaves DebugOn_PotBase on, which is cleared before the last call.
  EXPECT_TRUE(DebugOn_PotBase);
  EXPECT_EQ(built, (std::vector<std::string>{"K7-/1/4", "K5-/1/1", "K6-/1/1", "K3L/3/0", "K3N/3/0", "K1A/3/0",
                                             "K1B/3/0", "K1C/3/0"}));
  EXPECT_EQ(alerts, (std::vector<std::string>{
                        "Error initializing: Potentiostat_K7-", "Error initializing: Potentiostat_K5-_remote",
                        "Error initializing: Potentiostat_K6-_local", "Error initializing: Potentiostat_K3L",
                        "Error initializing: Potentiostat_K3N", "Error initializing: Potentiostat_K1A",
                        "Error initializing: Potentiostat_K1B", "Error initializing: Potentiostat_K1C"}));
  // Without the mode and without a window to build: FALSE.
  DebugOn_PotBase = false;
  EXPECT_FALSE(InitializeDialog_Amplifier());
}

// Recreate_Amplifier calls close, build and keys in that order. InitializeDialog_Amplifier calls
// build and then ezero, returns true, and calls neither close nor keys.
TEST_F(FrontEndTest, RecreateClosesBuildsAndReloadsTheKeysInThatOrder) {
  static std::vector<std::string> calls;
  calls.clear();
  Window_Amplifier = {[] {
                        calls.emplace_back("build");
                        return true;
                      },
                      [] {
                        calls.emplace_back("ezero");
                        return true;
                      },
                      [] { calls.emplace_back("close"); }, [] { calls.emplace_back("keys"); }};
  Recreate_Amplifier();
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "build", "keys"}));
  calls.clear();
  EXPECT_TRUE(InitializeDialog_Amplifier());
  EXPECT_EQ(calls, (std::vector<std::string>{"build", "ezero"}));
  // The window hooks are cleared so no later test calls into these lambdas.
  Window_Amplifier = {nullptr, nullptr, nullptr, nullptr};
}
}  // namespace
