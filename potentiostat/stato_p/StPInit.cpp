/*
 * Brings up the interface and checks a Stato P head for life, channel by channel.
 * InitializeAndCheckForLife_StPInit resets the codes, loads defaults and initialises the
 * interface, then checks channel 0. On a dual-channel head it makes channel 1 active and runs
 * either the P8 hook or the same board check, returns to channel 0 and puts the model name into
 * the message. result carries the latest code, firstError the first failure's code, and message
 * mostly that failure's text; Error_StatoTypes is the shared error code the steps read and set.
 */
#include "potentiostat/stato_p/StPInit.h"

#include <cstdio>
#include <cstring>

#include "core/MacEnv.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P8.h"
#include "records/StatoTypes.h"

// Defaults to the P8 register layer's check; when null, CheckP8 reports "not implemented".
CheckForLifeProcP8_StPInit CheckForLifeP8_StPInit = InitializeAndCheckForLife_StPSet_P8;

namespace {

// Lets InitModule_StPInit run its body only once.
bool initialized = false;

constexpr uint8_t kLoxarH = 2, kLoxarD = 3;
constexpr int32_t kMuxAdc = 7;
constexpr uint8_t kNoCalibration = 1, kCalibrationFromHead = 2;
constexpr StatoErrorCode kNoScale = 3, kNoMuxGain = 4, kMuxGainNotOK = 5, kVersionFaulty = 6, kNotImplemented = 19;
constexpr const char* kGenericName = "StatoP_USB";

void WaitCursor() {
  if (Environment_MacEnv.waitOrWatchCursor) Environment_MacEnv.waitOrWatchCursor();
}

void InterfaceText(StrOut text) {
  Clear_Strings(text);
  ConcatErrorText_Tanq(text);
}

double GetMuxGain() {
  double tenVolt = 0, zero = 0, rms = 0;
  MuxZeroAnd10V_StPMeasure(tenVolt, zero, rms);
  MuxChannel_StPSet(State_StatoTypes.P.MuxChannel);
  return (tenVolt - zero) / 10;
}

bool MuxGainOK() {
  const double gain = GetMuxGain();
  // This window of 0.8..1.2 is much narrower than the 0.1 floor for "responding", so a dead mux
  // and a wrong gain are reported apart.
  return gain >= 0.8 && gain <= 1.2;
}

void GetDefaults() {
  // With channel 1 active, the working state and scale are first replaced by the channel-1 copies;
  // on channel 0 the working state is used as it stands.
  if (State_StatoTypes.ActiveChannel == 1) {
    State_StatoTypes = States_StatoTypes[1];
    Scale_StPScale = Scales_StPScale[1];
  }
  LoadDefaults_StPScale();
  GetDefaultState_StPPanel();
}

// The check of the board of the live channel.
int32_t DoInitializeAndCheckForLife(StrOut message, int32_t& firstError, int32_t& result, bool readScale) {
  StatoState& s = State_StatoTypes;
  s.Remote = true;
  s.CalibrationState = kNoCalibration;
  WaitCursor();
  Wait_VelnorBoards(1);
  if (!MuxGainResponding_StPInit()) {
    // A multiplexer that does not answer is a failure of its own even when
    // nothing before left a code to pass on.
    if (Error_StatoTypes == 0) Error_StatoTypes = kNoMuxGain;
    result = Error_StatoTypes;
    if (firstError == 0) {
      firstError = result;
      Assign_Strings(message, "StatoP_USB NOT responding! Please, check power and connections.");
    }
  }
  WaitCursor();
  Wait_VelnorBoards(0.1);
  if (Status_Tanq() >= 1) {
    if (!ReadSerialString_StPPanel()) {
      // A version record that could not be read at all left no code; the
      // head must not pass for alive.
      if (Error_StatoTypes == 0) Error_StatoTypes = kVersionFaulty;
      result = Error_StatoTypes;
      char text[96];
      std::snprintf(text, sizeof text, "StatoP_USB NOT responding (error %d). Please, check power and connections.",
                    static_cast<int>(result));
      Assign_Strings(message, StrIn::C(text));
      LoadDefaults_StPInit();
      return result;
    }
    if (readScale) {
      char text[256] = {};
      if (ReadScale_StPEEPROM(Scale_StPScale, text)) {
        s.CalibrationState = kCalibrationFromHead;
        // On a dual-channel head the scale just read is also stored in the slot of the active
        // channel.
        if (s.DualChannel) Scales_StPScale[s.ActiveChannel == 1 ? 1 : 0] = Scale_StPScale;
      } else {
        result = kNoScale;
        Assign_Strings(message, text);
      }
    }
  }
  s.Remote = true;
  WaitCursor();
  LoadTheState_StPPanel();
  Wait_VelnorBoards(0.1);
  if (!MuxGainOK()) {
    Error_StatoTypes = kMuxGainNotOK;
    result = kMuxGainNotOK;
    if (firstError == 0) {
      firstError = kMuxGainNotOK;
      Assign_Strings(message, "StatoP_USB malfunction: Mux-gain is unreasonable.");
    }
  }
  WaitCursor();
  Wait_VelnorBoards(0.1);
  LoadTheState_StPPanel();
  return result;
}

// Until the Stato P8 channel is fitted its check answers "not implemented".
int32_t CheckP8(StrOut message, int32_t& firstError, int32_t& result, bool readScale) {
  // When the hook is set, its result is returned as it comes.
  if (CheckForLifeP8_StPInit != nullptr) return CheckForLifeP8_StPInit(message, firstError, result, readScale);
  result = kNotImplemented;
  if (firstError == 0) {
    firstError = kNotImplemented;
    Error_StatoTypes = kNotImplemented;
    Assign_Strings(message, "StatoP_USB initialization failed: ");
    ErrorText_StatoTypes(message);
  }
  return result;
}

// Puts the model name in place of the generic one in the message.
void NameTheModel(StrOut message, StrIn name) {
  // Only the first occurrence is replaced, and a message without the generic name is left as it
  // is.
  const int32_t at = Search_Strings(message, StrIn::C(kGenericName), 0);
  if (at < 0) return;
  DelString_Strings(message, at, static_cast<int32_t>(std::strlen(kGenericName)));
  Insert_Strings(message, name, at);
}

}  // namespace

void InitModule_StPInit() {
  if (initialized) return;
  initialized = true;
  InitModule_ADMeasure();
  // An error-text source installed earlier is kept.
  if (InterfaceErrorText_StatoTypes == nullptr) InterfaceErrorText_StatoTypes = InterfaceText;
}

int32_t InitializeAndCheckForLife_StPInit(StrOut message, int32_t& firstError, int32_t& result,
                                          uint8_t interfaceKind, bool readScale) {
  InitModule_StPInit();
  StatoState& s = State_StatoTypes;
  WaitCursor();
  Wait_VelnorBoards(1);
  WaitCursor();
  Wait_VelnorBoards(1);
  // The codes are cleared here, so the outputs reflect this run only.
  firstError = 0;
  result = 0;
  s.BoardVersion = 0;
  s.InterfaceKind = interfaceKind;
  SendToHardware_StPSet = true;
  GetDefaults();
  Assign_Strings(message, "StatoP_USB initialized.");
  // On an interface failure both codes come from Error_StatoTypes and the defaults are loaded
  // before returning.
  if (!InitInterface_StPInit(interfaceKind, true, true)) {
    firstError = result = Error_StatoTypes;
    Assign_Strings(message, "StatoP_USB initialization failed: ");
    ErrorText_StatoTypes(message);
    LoadDefaults_StPInit();
    return result;
  }
  result = DoInitializeAndCheckForLife(message, firstError, result, readScale);
  if (!s.DualChannel) return result;
  // Records whether channel 0 had already failed, so " RING" is added only when the first failure
  // came from a non-P8 second channel.
  const int32_t before = firstError;
  // Queried while channel 0 is still active.
  const bool p8 = VexaT_is_Present_StPPanel();
  SetActiveAmpl_StPPanel(1);
  if (p8)
    result = CheckP8(message, firstError, result, readScale);
  else
    result = DoInitializeAndCheckForLife(message, firstError, result, readScale);
  SetActiveAmpl_StPPanel(0);
  VersionToName_StPPanel(s.BoardVersion, s.ModelName);
  NameTheModel(message, s.ModelName);
  // The failure belongs to the second (ring) channel.
  if (firstError != 0 && before == 0 && !p8) Concat_Strings(message, " RING");
  return result;
}

bool InitInterface_StPInit(uint8_t interfaceKind, bool connected, bool startHardware) {
  // Remapping applies only to a connected Loxar H interface; the mux ADC 7 is mapped for Loxar H
  // or D, and -1 is passed otherwise.
  const bool remap = connected && interfaceKind == kLoxarH;
  const bool useMux = connected && (interfaceKind == kLoxarH || interfaceKind == kLoxarD);
  Shutdown_Tanq();
  SetRemap_Tanq(false, false);
  const bool ok = InitInterface_Tanq(interfaceKind);
  // Sets code 1 on failure, but the remap, mux mapping and AD corrections still follow.
  if (!ok) Error_StatoTypes = 1;
  SetRemap_Tanq(remap, false);
  MapMuxAdc_LoxarDInterface(useMux ? kMuxAdc : -1, -1);
  GetCorrections_ADMeasure(interfaceKind, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                           OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
  // The hardware and state are loaded only when the interface came up, is connected and
  // startHardware is set.
  if (ok && connected && startHardware) {
    InitHardware_StPSet();
    LoadTheState_StPPanel();
  }
  return ok;
}

bool MuxGainResponding_StPInit() { return GetMuxGain() >= 0.1; }

void LoadDefaults_StPInit() {
  GetDefaults();
  LoadTheState_StPPanel();
}

void FinishInitialization_StPInit(bool assignVersion, char versionLetter) {
  if (assignVersion) AssignVersion_StPPanel(versionLetter);
  // The remap is restored only when the interface status is 0.
  if (Status_Tanq() == 0) SetRemap_Tanq(State_StatoTypes.InterfaceKind == kLoxarH, false);
}
