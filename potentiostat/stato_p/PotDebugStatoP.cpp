// Test runner and calibration run of the Stato P service block.
#include "potentiostat/stato_p/PotDebugStatoP.h"

#include <cstring>
#include <string>

#include "core/MacEnv.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogLoop.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "potentiostat/stato_p/StPInit.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPProtocol.h"
#include "potentiostat/stato_p/StPService.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"

namespace {
// Declared ahead so that Window_PotDebugStatoP below can be built at namespace scope before the
// definition.
WindowProcs_PotDebugStatoP DefaultWindow();
}  // namespace

// Usable before the module start.
WindowProcs_PotDebugStatoP Window_PotDebugStatoP = DefaultWindow();
// Set and cleared by RunGuard; true while a test or calibration run is under way.
bool Running_PotDebugStatoP = false;
// Incremented by the default statoP8Calibration hook, which does nothing else.
int32_t P8Calibrations_PotDebugStatoP = 0;

namespace {

// Dialog item numbers handed to Window_PotDebugStatoP.redrawItem after the test flags change.
constexpr int16_t kStep = 158, kRepeat = 159, kAbort = 160;

// strnlen caps the scan at the array size, so a name that fills the whole field without a
// terminator is copied whole without reading past it.
std::string ModelName() { return std::string(State_StatoTypes.ModelName, strnlen(State_StatoTypes.ModelName, sizeof State_StatoTypes.ModelName)); }

void Line(const std::string& s) { WriteLine_TermIO(StrIn::C(s.c_str())); }

// Writes the message to the terminal, beeps, and then passes the same text to Ask_StPService.ok.
void Tell(const std::string& message) {
  Line(message);
  Ask_StPService.beep();
  Ask_StPService.ok(message);
}

// Marks a run for its length, so that a run started from the event turns
// inside it is refused.
class RunGuard {
 public:
  // Only a guard made while no run is active owns the flag. A nested guard leaves the flag set
  // when it is destroyed, so the outer run keeps it until that run ends.
  RunGuard() : owner_(!Running_PotDebugStatoP) { Running_PotDebugStatoP = true; }
  ~RunGuard() {
    if (owner_) Running_PotDebugStatoP = false;
  }
  bool Owner() const { return owner_; }

 private:
  bool owner_;
};

// Refuses when Status_Tanq() reports 0, the same test NotInitialized_PotDebugStatoP uses.
// Otherwise it enables hardware output before amplifier 0 is selected and the hardware and
// defaults are loaded.
bool DefaultInit() {
  if (Status_Tanq() == 0) return false;
  SendToHardware_StPSet = true;
  SetActiveAmpl_StPPanel(0);
  InitHardware_StPSet();
  LoadDefaults_StPInit();
  return true;
}

// Hooks for running without a window. Most do nothing, debugOn always answers false,
// resetAmplifier ignores its argument and reruns DefaultInit, and poll forwards to the dialog
// loop.
WindowProcs_PotDebugStatoP DefaultWindow() {
  WindowProcs_PotDebugStatoP w;
  w.initStatoP = DefaultInit;
  w.resetDialog = [] { LoadTheState_StPPanel(); };
  w.writeState = [] {};
  w.redrawItem = [](int16_t) {};
  w.redrawWindow = [] {};
  w.debugOn = [] { return false; };
  w.resetAmplifier = [](bool) { return DefaultInit(); };
  w.setVHold = [] {};
  w.resetDacs = [] {};
  w.setActiveAmplWindow = [](int32_t channel) { SetActiveAmpl_StPPanel(channel); };
  w.statoP8Calibration = [] { ++P8Calibrations_PotDebugStatoP; };
  w.poll = [] { return DoPoll_ModDialogLoop(false); };
  w.yesNo = [](const char* m) { return YesNo_Alert(StrIn::C(m), true); };
  return w;
}

using Step = void (*)();

// The steps behind the single-test buttons 168..184.
struct ButtonSteps {
  int16_t item;
  // Unused slots are value-initialized to null, and TestButton_PotDebugStatoP skips them.
  Step steps[3];
};
const ButtonSteps kButtons[] = {
    {168, {MuxTransfer_StPMeasure}},
    {169, {InitDacAndSubtrDacOffsets_StPMeasure, StimScale_StPMeasure, InitDac_StPMeasure}},
    {170, {StimFilter_StPMeasure, StimFilterTau_StPMeasure}},
    {171, {WorkingElectrode_StPMeasure}},
    {172, {CurrentRange_StPMeasure}},
    {173, {CurrentOutputAmplifier_StPMeasure}},
    {174, {VoltageOutputAmplifier_StPMeasure}},
    {175, {CurrentFilter_StPMeasure, CurrentFilterTau_StPMeasure}},
    {176, {VoltageFilter_StPMeasure, VoltageFilterTau_StPMeasure}},
    {177, {ControlAmpOffsetDac_StPMeasure, ControlAmplifierTau_StPMeasure}},
    {178, {ClampGain_StPMeasure}},
    {179, {IRCompGain_StPMeasure}},
    {180, {CMR1_StPMeasure}},
    {181, {CMR2_StPMeasure}},
    {182, {MeasuredVoltOffDac_StPMeasure}},
    {183, {OCP_OffsetDac_StPMeasure}},
    {184, {SubtrDac_StPMeasure}},
};

}  // namespace

// Restores the default hooks and clears the run flag and counter, replacing any window hooks set
// earlier.
void InitModule_PotDebugStatoP() {
  Window_PotDebugStatoP = DefaultWindow();
  Running_PotDebugStatoP = false;
  P8Calibrations_PotDebugStatoP = 0;
}

// Routes protocol state writes to StPSet and clears every pause, abort, stop, continue and repeat
// flag, while turning comparison and limits on.
void StartFlags_PotDebugStatoP() {
  WriteStateProc_Protocol = WriteState_StPSet;
  TestWriteMode_ADMeasure = 1;
  WriteState_TestBase = Pausing_TestBase = Aborted_TestBase = false;
  Stopped_TestBase = Continue_TestBase = Repeat_TestBase = false;
  DoCompare_Protocol = ShowLimits_Protocol = true;
  ErrorsOnly_Protocol = false;
  SpinCursor = true;
}

// --- the hooks ---------------------------------------------------------------------

bool DoAbort_PotDebugStatoP() {
  // Records termination in Aborted_TestBase, so later calls also answer true through that flag.
  if (Terminated_MacEnv) {
    Aborted_TestBase = true;
    return true;
  }
  return Aborted_TestBase;
}

bool Pausing_PotDebugStatoP() { return Pausing_TestBase; }

// An abort gives false and not pausing gives true. While pausing, it gives true until DoContinue
// marks the run stopped; after that Repeat_TestBase decides.
bool ExecuteTest_PotDebugStatoP() {
  if (DoAbort_PotDebugStatoP()) return false;
  if (!Pausing_TestBase) return true;
  return Stopped_TestBase ? Repeat_TestBase : true;
}

// An abort returns true at once. Otherwise the dialog is polled up to 100 times while poll returns
// true. Without Continue_TestBase, the call then returns true when not pausing, or marks the run
// stopped and returns false when pausing. With it, the three flags are cleared and the step and
// repeat items are redrawn.
bool DoContinue_PotDebugStatoP() {
  if (DoAbort_PotDebugStatoP()) return true;
  for (int32_t i = 0; i < 100 && Window_PotDebugStatoP.poll(); ++i) {
  }
  if (!Continue_TestBase) {
    if (!Pausing_TestBase) return true;
    Stopped_TestBase = true;
    return false;
  }
  Continue_TestBase = Stopped_TestBase = Repeat_TestBase = false;
  Window_PotDebugStatoP.redrawItem(kStep);
  Window_PotDebugStatoP.redrawItem(kRepeat);
  return true;
}

// --- running tests -------------------------------------------------------------------

void InitializeTestConditions_PotDebugStatoP() {
  // Installs this file's hooks into StPMeasure; each run path here calls this before its steps.
  DoAbortProc_StPMeasure = DoAbort_PotDebugStatoP;
  PausingProc_StPMeasure = Pausing_PotDebugStatoP;
  ExecuteTestProc_StPMeasure = ExecuteTest_PotDebugStatoP;
  DoContinueProc_StPMeasure = DoContinue_PotDebugStatoP;
  Aborted_TestBase = Stopped_TestBase = Continue_TestBase = Repeat_TestBase = false;
  Window_PotDebugStatoP.redrawItem(kStep);
  Window_PotDebugStatoP.redrawItem(kAbort);
  Window_PotDebugStatoP.redrawItem(kRepeat);
}

// A Status_Tanq() of 0 counts as uninitialized; the interface name for the message is filled into
// a 64-byte buffer.
bool NotInitialized_PotDebugStatoP() {
  if (Status_Tanq() != 0) return false;
  char name[64] = "";
  ToInterfaceName_TanqBase(GetBoardType_Tanq(), name);
  Ask_StPService.ok(std::string(name) + " is not initialized.");
  return true;
}

bool PrepareForTest_PotDebugStatoP() {
  if (NotInitialized_PotDebugStatoP()) return false;
  InitializeTestConditions_PotDebugStatoP();
  SetRemote_StPPanel(true);
  // A loaded protocol skips reading the ranges; otherwise the result of DoReadRange_StPService
  // decides.
  return ProtocolLoaded_StPService || DoReadRange_StPService();
}

// Defaults are set once before the fixed step order, and the four time-constant steps follow only
// on request. The dialog is reset at the end, but writeState is not called here.
// InitDacAndSubtrDacOffsets_StPMeasure runs only from button 169.
void DoTestAll_PotDebugStatoP(bool withTimeConstants) {
  SetDefaults_StPMeasure();
  static const Step kAll[] = {
      MuxTransfer_StPMeasure,       InternalGround_StPMeasure,     StimScale_StPMeasure,
      StimFilter_StPMeasure,        CMR2_StPMeasure,               CMR1_StPMeasure,
      ControlAmpOffsetDac_StPMeasure, WorkingElectrode_StPMeasure, CurrentRange_StPMeasure,
      VoltageOutputAmplifier_StPMeasure, InitDac_StPMeasure,       SubtrDac_StPMeasure,
      InitSubtrDac_StPMeasure,      CurrentOutputAmplifier_StPMeasure, CurrentFilter_StPMeasure,
      VoltageFilter_StPMeasure,     ClampGain_StPMeasure,          IRCompGain_StPMeasure,
      MeasuredVoltOffDac_StPMeasure, OCP_OffsetDac_StPMeasure};
  for (Step s : kAll) s();
  if (withTimeConstants) {
    StimFilterTau_StPMeasure();
    CurrentFilterTau_StPMeasure();
    VoltageFilterTau_StPMeasure();
    ControlAmplifierTau_StPMeasure();
  }
  Window_PotDebugStatoP.resetDialog();
}

// Item 166 runs all steps with time constants and 167 runs them without; items 168 to 184 run
// their table steps. A run started while one is active returns false before any preparation. An
// unknown item returns false after the preparation has already run.
bool TestButton_PotDebugStatoP(int16_t item) {
  RunGuard guard;
  if (!guard.Owner()) return false;
  if (!PrepareForTest_PotDebugStatoP()) return false;
  if (item == 166 || item == 167) {
    DoTestAll_PotDebugStatoP(item == 166);
    return true;
  }
  for (const ButtonSteps& b : kButtons) {
    if (b.item != item) continue;
    for (Step s : b.steps) {
      if (s) s();
    }
    Window_PotDebugStatoP.writeState();
    Window_PotDebugStatoP.resetDialog();
    return true;
  }
  return false;
}

// --- calibration ---------------------------------------------------------------------

bool DoCalibrateStatoP_PotDebugStatoP(int32_t amplifier) {
  // For the second amplifier of a dual head, only the active amplifier is switched; every other
  // case must pass initStatoP first.
  if (State_StatoTypes.DualChannel && amplifier == 1) {
    SetActiveAmpl_StPPanel(1);
  } else if (!Window_PotDebugStatoP.initStatoP()) {
    return false;
  }
  // The ranges file named from "Selftest_" must be readable as a protocol before anything is
  // measured.
  const std::string name = MakeRangesName_StPService("Selftest_");
  if (!Read_StPProtocol(StrIn::C(name.c_str()))) {
    Ask_StPService.ok("Cannot calibrate without \"" + name + "\" file.");
    return false;
  }
  // The output mode and the three protocol switches are saved here and restored at the end of
  // every path that reaches the tests.
  const int32_t writeMode = TestWriteMode_ADMeasure;
  const bool compare = DoCompare_Protocol, limits = ShowLimits_Protocol, errorsOnly = ErrorsOnly_Protocol;
  TestErrors_Protocol = 0;
  std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
  // Test output is silenced unless the window reports debug mode.
  if (!Window_PotDebugStatoP.debugOn()) TestWriteMode_ADMeasure = 0;

  // The failures are counted only while comparing; a calibration started
  // from the menu without the service block would otherwise never fail.
  DoCompare_Protocol = true;

  InitializeTestConditions_PotDebugStatoP();
  DoTestAll_PotDebugStatoP(true);

  bool success = true, store = true;
  // On failure, the protocol is written with comparison on and with limits and errors-only off,
  // and the data are kept only when choice returns 3.
  if (TestErrors_Protocol != 0) {
    success = store = false;
    Tell(ModelName() + " failed to calibrate.");
    DoCompare_Protocol = true;
    ShowLimits_Protocol = ErrorsOnly_Protocol = false;
    DoWriteProtocol_StPService(DefaultProtocolName_StPService(), 0);
    const std::string question =
        std::string("Calibration failed! Test Report is written to disk.") + LF_Alert + "Discard calibration data?";
    store = Ask_StPService.choice(question, "Discard", "", "Keep", 1) == 3;
  }
  // Keeping failed data still stores the scale, but success stays false and the message reports
  // only the EEPROM write; a failed write replaces either message and clears success.
  if (store) {
    ExtractCalibrationParameters_StPMeasure();
    std::string error, message;
    if (!DoWriteScale_StPService(error)) {
      message = "Writing scale to EEPROM failed: " + error;
      success = false;
    } else {
      message = success ? ModelName() + " was successfully calibrated." : "Scale successfully written to EEPROM.";
    }
    Tell(message);
  }
  TestWriteMode_ADMeasure = writeMode;
  DoCompare_Protocol = compare;
  ShowLimits_Protocol = limits;
  ErrorsOnly_Protocol = errorsOnly;
  Ask_StPService.updateInfo();
  return success;
}

// Amplifier 2 of a dual head with P.AmplifierBoard set goes to the window's statoP8Calibration
// hook instead. Without that board, amplifier 2 is offered only when amplifier 1 passed or was not
// calibrated. The amplifier is re-initialized only after some calibration ran, and ok then holds
// only the reset result.
void CalibrateStatoP_PotDebugStatoP() {
  RunGuard guard;
  if (!guard.Owner()) return;
  WindowProcs_PotDebugStatoP& w = Window_PotDebugStatoP;
  bool ok = true, calibrated = false;
  if (w.yesNo("Calibrate amplifier 1 ?")) {
    ok = DoCalibrateStatoP_PotDebugStatoP(0);
    calibrated = true;
  }
  if (State_StatoTypes.DualChannel) {
    if (State_StatoTypes.P.AmplifierBoard) {
      if (w.yesNo("Calibrate amplifier 2 ?")) {
        w.setActiveAmplWindow(1);
        w.statoP8Calibration();
        calibrated = true;
      }
    } else if (ok && w.yesNo("Calibrate amplifier 2 ?")) {
      ok = DoCalibrateStatoP_PotDebugStatoP(1);
      calibrated = true;
    }
  }
  if (calibrated) {
    ok = w.resetAmplifier(true);
    w.setVHold();
    w.resetDacs();
    if (ok) {
      Line(ModelName() + " has been re-initialized.");
    } else {
      Tell(ModelName() + " failed be initialize.");
    }
  }
  w.redrawWindow();
}
