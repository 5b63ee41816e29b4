// The runs that put the calibration steps together into the scale record of
// one board: the full run in the standard stimulus range, its repeat in the
// extended range, the pipette offsets of the three gain ranges, the two runs
// framed by a scale file, and what they share (the step order, the label,
// the error alert, the abort poll between steps, the external gain
// correction factors).
#include <cmath>
#include <cstring>
#include <string>

#include "amplifier/VexaNFiles.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNCCTest.h"
#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "core/Decode.h"
#include "core/RealTime.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "window/Mouse.h"

namespace {

// Shown when the G-leak check fails, the sign that the probe input is not open.
constexpr char kConnected[] = "It seems that there is something connected to the head stage. Remove it and try again!";

StrIn S(const std::string& s) { return StrIn::C(s.c_str()); }

// Copies at most size - 1 characters and always ends with a zero, so size must be at least 1.
void PutText(char* target, size_t size, const std::string& text) {
  std::strncpy(target, text.c_str(), size - 1);
  target[size - 1] = 0;
}

// The first failure's text behind "Calibration failed - ", with OK only.
void ErrorAlert() {
  // Reads at most 128 characters of the first failure's text, adds the prefix, and stores the
  // result back truncated to the buffer.
  const std::string text = "Calibration failed - " + std::string(ErrorText_TestIO, strnlen(ErrorText_TestIO, 128));
  PutText(ErrorText_TestIO, sizeof ErrorText_TestIO, text);
  Beep_Alert();
  Choice_Alert(StrIn::C(ErrorText_TestIO), StrIn::C(""), StrIn::C(""), StrIn::C("OK"), 3);
}

// TRUE when the user aborted from the test window (or by a Notebook key).
bool DoAbort() {
  // The abort replaces the error text, so ErrorAlert then shows "Calibration failed - Aborted".
  if (!Abort_VxNTestGraphics(false)) return false;
  PutText(ErrorText_TestIO, sizeof ErrorText_TestIO, "Aborted");
  return true;
}

void ResetFactors() {
  for (double& f : Scale_VxNScale.GainFactor) f = 1.0;
}

// Repeats the dialog until all three factors pass WrongFactor_VxNAutoCal. The values are edited in
// place, so on cancel (FALSE) the caller resets them.
bool EditFactors() {
  double* f = Scale_VxNScale.GainFactor;
  for (;;) {
    if (!Three_InputDialog(StrIn::C("External Gain Correction Factors:"), StrIn::C("   Gain [0.005..0.2mV/pA]"), &f[0],
                           LongReal_InputDialog, StrIn::C("   Gain [0.5..20mV/pA]"), &f[1], LongReal_InputDialog,
                           StrIn::C("   Gain [50..2000mV/pA]"), &f[2], LongReal_InputDialog))
      return false;
    if (!WrongFactor_VxNAutoCal(0) && !WrongFactor_VxNAutoCal(1) && !WrongFactor_VxNAutoCal(2)) return true;
    Beep_Alert();
    OK_Alert(StrIn::C("Correction Factors must be > 0.8 and < 1.2!"));
  }
}

using Step = void (*)();

// Runs the steps in order; FALSE at the first abort.
bool RunSteps(std::initializer_list<Step> steps) {
  // Null entries are skipped, which lets a step be left out by a condition, such as RsComp on
  // boards with a reference gain trim. Abort is polled only after a step returns.
  for (Step s : steps) {
    if (s == nullptr) continue;
    s();
    if (DoAbort()) return false;
  }
  return true;
}

bool DoCalibrateNoHF(bool askIfConnected) {
  // The factors are settled first because FixGain_VxNAutoCal divides by them at the end.
  AskFactors_VxNAutoCal();
  if (!InitialSetup_VxNAutoCal()) {
    WriteLn_TestIO();
    WriteLine_TestIO(StrIn::C(ErrorText_TestIO));
    return false;
  }
  if (!RunSteps({CFast1_VxNAutoCal, CFast2_VxNAutoCal, CSlow_VxNAutoCal, GSeries_VxNAutoCal,
                 HasRefGainTrim_VxNPanel() ? nullptr : RsComp_VxNAutoCal, RsFraction_VxNAutoCal, GLeak_VxNAutoCal}))
    return false;
  // Error_VxNAutoCal can be raised by any step of the first group, including G-leak. Without
  // askIfConnected the second group still runs and the run fails at the next check.
  if (Error_VxNAutoCal && askIfConnected) {
    Choice_Alert(StrIn::C(kConnected), StrIn::C(""), StrIn::C(""), StrIn::C("OK"), 3);
    return false;
  }
  if (!RunSteps({Filter2_VxNAutoCal, StimScale_VxNAutoCal, VCStimOffsets_VxNAutoCal, CCStimOffsets_VxNAutoCal,
                 ProbeOffset_VxNAutoCal, VpOffset_VxNAutoCal, VmonGainAndOffset, InjectionCapacitors_VxNAutoCal}))
    return false;
  // The gain DACs are corrected only when every step passed.
  if (Error_VxNAutoCal) return false;
  FixGain_VxNAutoCal(0);
  FixGain_VxNAutoCal(1);
  FixGain_VxNAutoCal(2);
  return true;
}

}  // namespace

void CCStimOffsets_VxNAutoCal() { CCStimOffsets_VxNCCTest(); }

// The bounds are inclusive, so 0.8 and 1.2 themselves are accepted.
bool WrongFactor_VxNAutoCal(int32_t range) {
  const double f = Scale_VxNScale.GainFactor[range];
  return !(f >= 0.8 && f <= 1.2);  // a factor that is no number is wrong too
}

// One factor out of range resets all three. Three factors of exactly 1.0 need no question.
void AskFactors_VxNAutoCal() {
  const double* f = Scale_VxNScale.GainFactor;
  if (WrongFactor_VxNAutoCal(0) || WrongFactor_VxNAutoCal(1) || WrongFactor_VxNAutoCal(2)) {
    ResetFactors();
    return;
  }
  if (f[0] == 1.0 && f[1] == 1.0 && f[2] == 1.0) return;
  Beep_Alert();
  std::string message = std::string("Do you want to re-apply the previous") + LF_Alert +
                        "\"External Gain Correction Factors\"" + LF_Alert + "( ";
  for (int32_t i = 0; i < 3; ++i) {
    char number[32] = "";
    Fixed_Decode(f[i], StrOut(number), 5, 3);
    message += std::string(i > 0 ? ", " : "") + number;
  }
  message += ") ?";
  // The alert text is cut to 128 characters.
  if (message.size() > 128) message.resize(128);
  // Choice 2 ("Yes") keeps the factors and 1 ("Edit") opens the editor. Any other answer, "No"
  // included, resets them to 1.0.
  switch (Choice_Alert(S(message), StrIn::C("Edit"), StrIn::C("Yes"), StrIn::C("No"), 3)) {
    case 2:
      break;
    case 1:
      if (!EditFactors()) ResetFactors();
      break;
    default:
      ResetFactors();
  }
}

// Example: a DAC of 2000 with factor 0.8 gives 2500, which is stored. A DAC of 3500 gives 4375,
// which is not below 4094, so 3500 is kept. A DAC of 0 gives 0, which is below 1 and keeps 0.
void FixGain_VxNAutoCal(int32_t range) {
  uint16_t& dac = Scale_VxNScale.Ranges[range].GainTrimDac;
  const double x = dac / Scale_VxNScale.GainFactor[range];
  if (x >= 1.0 && x < 4094.0) dac = static_cast<uint16_t>(std::lround(x));
}

void SetATag_VxNAutoCal(StrIn tag) {
  const VxNState& s = State_VxNTypes;
  std::string label(Title_VxNBase, strnlen(Title_VxNBase, sizeof Title_VxNBase));
  // Builds "title/board/selector", then "/Ext" when the extended range is active or forced, and
  // "_tag" for a non-empty tag.
  label += "/" + std::to_string(s.Board) + "/" + std::to_string(s.Selector);
  if (s.VrefX2 || ForceVrefX2_VxNBase) label += "/Ext";
  // Reads the tag only up to its declared capacity, tag.high + 1.
  const std::string t(tag.s, strnlen(tag.s, size_t(tag.high) + 1));
  if (!t.empty()) label += "_" + t;
  // The label is cut to the field's size. When it fills the field exactly, no terminating zero
  // follows it.
  if (label.size() > sizeof Scale_VxNScale.Label) label.resize(sizeof Scale_VxNScale.Label);
  std::memset(Scale_VxNScale.Label, 0, sizeof Scale_VxNScale.Label);
  std::memcpy(Scale_VxNScale.Label, label.data(), label.size());
}

bool CalibAll_NoVrefX2_VxNAutoCal(HFCalResult results[3]) {
  // Cleared so the alert of this run shows only this run's first failure.
  std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
  SetCFastHigh_VxNPanel(false);
  SetVrefX2_VxNPanel(false);
  LoadDefaults_VxNScale();
  char date[32] = "";
  ToAltDate_RealTime(GetTime_RealTime(), StrOut(date), false, false);
  PutText(Scale_VxNScale.CalibrationDate, sizeof Scale_VxNScale.CalibrationDate, date);
  if (!Initialize_VxNCalHF()) {
    ErrorAlert();
    return false;
  }
  // The open-input check repeats G-leak until it passes or the user gives up. Its protocol error
  // count and flag are saved and restored, so the check does not count as a failure of the run.
  const int32_t savedErrors = TestErrors_Protocol;
  const bool savedFlag = Error_VxNAutoCal;
  Scale_VxNScale.CalibADBoard = ADBoard_VxNBase;
  Scale_VxNScale.VrefX2Calibrated = State_VxNTypes.VrefX2 || ForceVrefX2_VxNBase;
  for (;;) {
    TestErrors_Protocol = 0;
    Error_VxNAutoCal = false;
    GLeak_VxNAutoCal();
    if (!Error_VxNAutoCal) break;
    // Only answer 3 ("Retry") repeats the check. Any other answer returns with the protocol count
    // restored.
    if (Choice_Alert(StrIn::C(kConnected), StrIn::C(""), StrIn::C("Abort"), StrIn::C("Retry"), 3) != 3) {
      TestErrors_Protocol = savedErrors;
      return false;
    }
  }
  TestErrors_Protocol = savedErrors;
  Error_VxNAutoCal = savedFlag;
  // When tests are not executed, the steps and HF compensation are skipped, but the label and
  // hardware reset below still run.
  if (ExecuteTests_VxNTestUt() && !DoCalibrateNoHF(false)) {
    ErrorAlert();
    return false;
  }
  WriteLn_TestIO();
  WriteLn_TestIO();
  WriteString_TestIO(StrIn::C("HF-CALIBRATION:"));
  WriteLn_TestIO();
  WriteLn_TestIO();
  if (ExecuteTests_VxNTestUt()) {
    FullHFCompensation_VxNAutoCal(results);
    F1Bandwidth_VxNAutoCal();
  }
  SetATag_VxNAutoCal(StrIn::C(""));
  InitHardware_VxNSet();
  // Catches an error raised by the HF compensation or the filter step after DoCalibrateNoHF
  // passed.
  if (Error_VxNAutoCal) {
    ErrorAlert();
    return false;
  }
  return true;
}

bool Calib_VrefX2_VxNAutoCal() {
  if (!State_VxNTypes.HasVrefX2) return true;
  const bool saved = ForceVrefX2_VxNBase;
  // Only the non-HF steps are repeated in the extended range. The forced flag is restored on both
  // the failure and the success path.
  ForceVrefX2_VxNBase = true;
  if (ExecuteTests_VxNTestUt() && !DoCalibrateNoHF(false)) {
    ForceVrefX2_VxNBase = saved;
    ErrorAlert();
    return false;
  }
  SetATag_VxNAutoCal(StrIn::C(""));
  Scale_VxNScale.VrefX2Calibrated = true;
  ForceVrefX2_VxNBase = saved;
  InitHardware_VxNSet();
  return true;
}

bool VpOffsets_VxNAutoCal(bool freezeFirst, bool loadStored) {
  if (freezeFirst) FreezeScale_VxNSelect();
  SetWaitCursor_Mouse();
  GetDefaultState_VxNPanel();
  if (loadStored) LoadScaleAndCFast_VxNSelect();
  // Zeroed before LoadTheState_VxNPanel, so every range is measured without an earlier pipette
  // offset applied.
  for (double& v : Scale_VxNScale.RangeVpOffset) v = 0.0;
  LoadTheState_VxNPanel();
  // Pairs of gain range and gain index: ranges 0 and 1 at gain 5, range 2 at gain 0.
  constexpr int32_t kSettings[3][2] = {{0, 5}, {1, 5}, {2, 0}};
  for (const auto& setting : kSettings) {
    SetRange_VxNPanel(setting[0]);
    SetGain_VxNPanel(setting[1]);
    // A failure returns at once, leaving the freeze state as it is at that moment.
    if (!VpOffset_VxNAuto()) return false;
    Scale_VxNScale.RangeVpOffset[setting[0]] = State_VxNTypes.VpOffset;
    SetWaitCursor_Mouse();
  }
  if (loadStored)
    FreezeScale_VxNSelect();
  else if (freezeFirst)
    UnfreezeAll_VxNSelect();
  return true;
}

void QuickHFCompensation_VxNAutoCal() {
  for (uint8_t range = 1; range <= 2; ++range) {
    WriteLn_TestIO();
    WriteString_TestIO(StrIn::C(range == 1 ? "Medium range" : "High range"));
    WriteLn_TestIO();
    // A failed medium range raises the error but the high range is still tried.
    if (SetMainComponent_VxNCalHF(range)) {
      WriteString_TestIO(StrIn::C("... successful"));
    } else {
      WriteString_TestIO(StrIn::C("... unsuccessful!"));
      Error_VxNAutoCal = true;
    }
    WriteLn_TestIO();
  }
}

void FullHFCompensation_VxNAutoCal(HFCalResult results[3]) {
  // Each stage runs only while no error is set, and the results are written in every case.
  if (!Error_VxNAutoCal) Error_VxNAutoCal = !CompleteCalibration_VxNCalHF(results, true, true);
  if (!Error_VxNAutoCal) ProbeOffset_VxNAutoCal();
  WriteResults_VxNCalHF(results);
}

bool QuickCalibration_VxNAutoCal() {
  Error_VxNAutoCal = false;
  if (!Initialize_VxNCalHF()) {
    OK_Alert(StrIn::C("HF-initialization failed!"));
    return false;
  }
  // A cancelled or failed load ends the run with nothing saved.
  if (!AskAndLoadScaleFile_VexaNFiles()) return false;
  QuickHFCompensation_VxNAutoCal();
  ProbeOffset_VxNAutoCal();
  AskAndSaveScaleFile_VexaNFiles();
  return !Error_VxNAutoCal;
}

bool CalibrateNoHF_VxNAutoCal() {
  ClearScreen_TestIO();
  Error_VxNAutoCal = false;
  const bool loaded = AskAndLoadScaleFile_VexaNFiles();
  // The loaded ranges 1 and 2 are kept over DoCalibrateNoHF, so their HF values survive. This
  // includes the gain trim FixGain_VxNAutoCal changed for them, which is overwritten. Only range 0
  // and the other fields take the new values.
  RangeVars_VxNScale medium{}, high{};
  if (loaded) {
    medium = Scale_VxNScale.Ranges[1];
    high = Scale_VxNScale.Ranges[2];
  }
  const bool ok = DoCalibrateNoHF(true);
  if (loaded) {
    Scale_VxNScale.Ranges[1] = medium;
    Scale_VxNScale.Ranges[2] = high;
  }
  if (!ok) {
    OK_Alert(StrIn::C("Calibration failed!"));
    // With the forced C-fast high flag, the save is still offered after a failure.
    if (!ForceCFastHigh_VxNBase) return false;
  }
  AskAndSaveScaleFile_VexaNFiles();
  return !Error_VxNAutoCal;
}
