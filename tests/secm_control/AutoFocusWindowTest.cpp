// The autofocus unit and its window: the calibration steps and the polling
// of the unit's state (replies of the simulated controller and of demo
// mode, broken replies), the parameters' commands, the lock, and the
// Motors window's Autofocus switch that follows the unit.
#include <fstream>
#include <sstream>

#include "core/IOBytes.h"
#include "core/TextFile.h"
#include "secm/control/SECMAutoFocus.h"
#include "secm/control/SECMMotors.h"
#include "secm_control/SECMControlFixture.h"

// Fixture for the autofocus window. Its readers cast each item's untyped value pointer to the type
// that item stores: a C string for the state, int16 for the sum and error, double for SNR, AGC and
// gain. A wrong cast reads garbage rather than failing.
class AutoFocusWindowTest : public SECMControlFixture {
 protected:
  static DialogRecord& A() { return Dialog_SECMAutoFocus; }
  static DialogItem& It(int32_t i) { return *A().items[i]; }
  static std::string State() { return static_cast<const char*>(It(LcdStateItem_SECMAutoFocus).value); }
  static int16_t Short(int32_t i) { return *static_cast<int16_t*>(It(i).value); }
  static double Real(int32_t i) { return *static_cast<double*>(It(i).value); }

  // A stage with focus axis and autofocus unit, both windows shown.
  void Build(bool simulated) {
    // Install builds the windows once; Shutdown_SECMMotors lets InitDialog_SECMMotors build them
    // again after the hardware flags below are set, so the Motors window gets its Autofocus item.
    Install();
    Shutdown_SECMMotors();
    HW_SECMGlobal.HasFocusAxis = HW_SECMGlobal.HasAutoFocus = true;
    SECMSettings_SECMGlobal.SECMAutoFocusShow = SECMSettings_SECMGlobal.SECMMotorsShow = true;
    ASSERT_TRUE(InitDialog_SECMMotors());
    ASSERT_TRUE(InitDialog_SECMAutoFocus());
    ASSERT_TRUE(A().visible);
    // Without simulation the fixture stays in demo mode, which DemoModeShowsItsFixedState relies
    // on; the simulated path switches the library to the simulator, resets it and leaves demo mode
    // before initialising.
    if (simulated) {
      Simulate_MaxApi(true);
      Reset_SECMSim();
      SECM_Demo_SECMGlobal = false;
      HW_SECMGlobal.ModuleSlots[4] = 0;
      Do_Initialize();
    }
    // Commands and alerts from the build are dropped, so each test counts only what its own steps
    // sent.
    ClearCommands_SECMSim();
    TakeAlertTexts();
  }
  // Counts exact matches only, so a repeated command counts once per send.
  static int32_t Count(const std::string& command) {
    int32_t n = 0;
    for (const std::string& c : Commands_SECMSim()) n += c == command;
    return n;
  }
  // The reply is queued with its CR LF ending, and exactly one status update consumes it.
  static void Poll(const std::string& reply) {
    QueueReply_SECMSim(reply + "\r\n");
    UpdateStatus_SECMAutoFocus();
  }
};

TEST_F(AutoFocusWindowTest, DemoModeShowsItsFixedState) {
  Build(false);
  // In demo mode the state shown is "LR" with sum 55 and error 3, whatever the unit would reply.
  Execute_ModDialog(&A(), LogAmpCalBtn_SECMAutoFocus);
  UpdateStatus_SECMAutoFocus();
  EXPECT_EQ(State(), "LR");
  EXPECT_EQ(Short(LcdSumItem_SECMAutoFocus), 55);
  EXPECT_EQ(Short(LcdErrItem_SECMAutoFocus), 3);
  EXPECT_TRUE(DoUpdateSNR_SECMAutoFocus);  // no "GL": SNR and AGC not read
  EXPECT_EQ(Real(SnrItem_SECMAutoFocus), 0.0);
  EXPECT_TRUE(DoPolling_SECMAutoFocus);
}

TEST_F(AutoFocusWindowTest, RepliesOfTheUnit) {
  Build(true);
  Execute_ModDialog(&A(), LogAmpCalBtn_SECMAutoFocus);
  // Starting the calibration sends the lock command with F=72 once.
  EXPECT_EQ(Count("LK F=72"), 1);
  ClearCommands_SECMSim();
  Poll("GL 120 -4");
  EXPECT_EQ(State(), "GL");
  EXPECT_EQ(Short(LcdSumItem_SECMAutoFocus), 120);
  EXPECT_EQ(Short(LcdErrItem_SECMAutoFocus), -4);
  EXPECT_EQ(Real(SnrItem_SECMAutoFocus), 6.8);
  EXPECT_EQ(Real(AgcItem_SECMAutoFocus), 23.0);
  // Across the two GL polls since the clear, each of the two queries "EXTRA y?" and "AL x?" was
  // sent once.
  Poll("GL 121 -3");
  EXPECT_EQ(Count("EXTRA y?"), 1);
  EXPECT_EQ(Count("AL x?"), 1);
  // Step 3: the gain at the next "RL" state, and the lock may be used.
  AF_Enable_SECMMotors(false);
  Execute_ModDialog(&A(), SetGainBtn_SECMAutoFocus);
  Poll("RL 7 1");
  EXPECT_EQ(Real(GainItem_SECMAutoFocus), 12.0);
  EXPECT_TRUE(MotorsDescr_SECMMotors.items[AutoFocus_SECMMotors]->enabled);

  struct Case {
    const char* reply;
    const char* state;
    int16_t sum, error;
    bool polling;
  };
  // The cases are: an overlong state cut to eight characters, with a sum beyond int16 held at
  // 32767; unreadable numbers giving 0; a bare "GL" giving an empty state and stopping the
  // polling; and "IX" stopping it too.
  const Case cases[] = {{"ABCDEFGHIJKLMNOPQRST 12345678901234567890 x", "ABCDEFGH", 32767, 0, true},
                        {"GL no numbers", "GL", 0, 0, true},
                        {"GL", "", 0, 0, false},
                        {"IX 1 2", "IX", 1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Re-armed each time because an earlier case may have stopped the polling.
    DoPolling_SECMAutoFocus = true;
    Poll(c.reply);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(Short(LcdSumItem_SECMAutoFocus), c.sum);
    EXPECT_EQ(Short(LcdErrItem_SECMAutoFocus), c.error);
    EXPECT_EQ(DoPolling_SECMAutoFocus, c.polling);
    // When polling stops, the calibration button is released and the Motors window's Autofocus
    // item is disabled.
    if (!c.polling) {
      EXPECT_FALSE(*static_cast<bool*>(It(LogAmpCalBtn_SECMAutoFocus).value));
      EXPECT_FALSE(MotorsDescr_SECMMotors.items[AutoFocus_SECMMotors]->enabled);
    }
  }
  // An empty reply changes nothing; a hidden window is not polled.
  DoPolling_SECMAutoFocus = true;
  Poll("");
  EXPECT_EQ(State(), "IX");
  Hide_ModDialog(&A());
  ClearCommands_SECMSim();
  UpdateStatus_SECMAutoFocus();
  EXPECT_TRUE(Commands_SECMSim().empty());
}

TEST_F(AutoFocusWindowTest, ParametersAreSentInTheirFormats) {
  Build(true);
  struct Case {
    int32_t item;
    double value;
    const char* command;
  };
  // Each parameter has its own width and precision. The lock range 0.002 goes out as 2.000, scaled
  // by 1000.
  const Case cases[] = {{AveragingItem_SECMAutoFocus, 0, "RT F=     0.0"},
                        {LockRangeItem_SECMAutoFocus, 0.002, "LR Z=       2.000"},
                        {LedIntensityItem_SECMAutoFocus, 40, "UL X=    40.0"},
                        {LoopGainItem_SECMAutoFocus, 100, "LR T=     100.0"},
                        {ApertureItem_SECMAutoFocus, 1.4, "LR Y=     1.4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ClearCommands_SECMSim();
    // StoreItemValue_ModDialog fills lastValue as a template record; its value is then replaced
    // and played back as a user entry.
    StoreItemValue_ModDialog(&A(), c.item, A().lastValue, false);
    MacroItem r = A().lastValue;
    r.item = int16_t(c.item);
    // Short-int items carry the value in words[0]; all others carry it in longReal.
    if (It(c.item).valueType == ShortInt_ValueType) r.value.words[0] = int16_t(c.value);
    else r.value.longReal = c.value;
    PlaybackItem_ModDialog(&A(), r, true);
    EXPECT_EQ(Commands_SECMSim(), std::vector<std::string>{c.command});
  }
  EXPECT_EQ(Params_SECMAutoFocus.Averaging, 0);
  EXPECT_EQ(It(AveragingItem_SECMAutoFocus).zeroText, 1);  // 0 shows "Off"
  EXPECT_EQ(Params_SECMAutoFocus.LedIntensity, 40);
  // The start-up sends all five in their order.
  ClearCommands_SECMSim();
  InitFocusSettings_SECMAutoFocus();
  const std::vector<std::string> sent = Commands_SECMSim();
  // Five commands are sent, starting with the LED intensity and ending with the lock range.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], "UL X=    40.0");
  EXPECT_EQ(sent[4], "LR Z=       2.000");
}

TEST_F(AutoFocusWindowTest, TheMotorsSwitchLocksTheFocus) {
  Build(true);
  DialogRecord& m = MotorsDescr_SECMMotors;
  StoreItemValue_ModDialog(&m, AutoFocus_SECMMotors, m.lastValue, false);
  MacroItem r = m.lastValue;
  r.item = AutoFocus_SECMMotors;
  r.value.boolean = true;
  PlaybackItem_ModDialog(&m, r, true);
  // Switching Autofocus on sends F=83 and then "j f+", and the focus move field becomes disabled.
  EXPECT_EQ(Commands_SECMSim(), (std::vector<std::string>{"LK F=83", "j f+"}));
  EXPECT_FALSE(m.items[FMove_SECMMotors]->enabled);
  ClearCommands_SECMSim();
  AF_TurnOff_SECMMotors();
  // Turning off sends F=85 and "j f+" and clears the switch.
  EXPECT_EQ(Commands_SECMSim(), (std::vector<std::string>{"LK F=85", "j f+"}));
  EXPECT_FALSE(*static_cast<bool*>(m.items[AutoFocus_SECMMotors]->value));
  // Without a focus axis the lock does nothing.
  HW_SECMGlobal.HasFocusAxis = false;
  ClearCommands_SECMSim();
  AF_Lock_SECMAutoFocus(true);
  EXPECT_TRUE(Commands_SECMSim().empty());
}

TEST_F(AutoFocusWindowTest, NoUnitNoWindow) {
  // Without Build no autofocus unit is configured, so its dialog is never opened.
  Install();
  EXPECT_FALSE(Dialog_SECMAutoFocus.open);
  DoPolling_SECMAutoFocus = true;
  UpdateStatus_SECMAutoFocus();  // the periodic task does not call it; harmless all the same
  EXPECT_TRUE(DoPolling_SECMAutoFocus);
}

TEST_F(AutoFocusWindowTest, ParametersAreKeptInTheConfigurationFile) {
  const std::string path = folder + "af.set";
  // The aggregate order gives LedIntensity 70, Averaging 0, LoopGain 33, Aperture 0.75 and
  // LockRangeLimit 5e-4, as the checks at the end confirm.
  Params_SECMAutoFocus = AutoFocusParams_SECMAutoFocus{70, 0, 33, 0.75, 5e-4};
  {
    IOHandle file;
    ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, file));
    InitVariables_TextFile(file, true);
    EXPECT_TRUE(ProcessSettings_SECMProcs(true));
    Close_IOBytes(file);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // After the window keys, in their order.
  size_t last = text.str().find("SECM_SECMPosOverlay");
  for (const char* key : {"SECM_AF_Aperture", "SECM_AF_LockRangeLimit", "SECM_AF_Averaging", "SECM_AF_LedIntensity",
                          "SECM_AF_LoopGain"}) {
    const size_t at = text.str().find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // The module is initialised again before the read, so the checks below test the values the read
  // stores.
  InitModule_SECMAutoFocus();
  IOHandle file;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, file));
  InitVariables_TextFile(file, false);
  EXPECT_TRUE(ProcessSettings_SECMProcs(false));
  Close_IOBytes(file);
  const AutoFocusParams_SECMAutoFocus& p = Params_SECMAutoFocus;
  EXPECT_EQ(p.LedIntensity, 70);
  EXPECT_EQ(p.Averaging, 0);
  EXPECT_EQ(p.LoopGain, 33);
  EXPECT_EQ(p.Aperture, 0.75);
  EXPECT_EQ(p.LockRangeLimit, 5e-4);
}
