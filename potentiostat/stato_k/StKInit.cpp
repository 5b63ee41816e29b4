/*
 * Brings a Stato K up on an interface board: it opens the interface, tests through the mux gain
 * that the head answers, reads its serial, loads the scale record from the EEPROM or from a file,
 * and loads the state into the hardware. InitializeAndCheckForLife_StKInit runs this check for the
 * first channel and, when the state has a second (ring) channel, again with that channel active
 * before switching back. Scale files come through a caller-supplied loader that returns a buffer
 * and a length, and CheckAndLoadScaleRecord_StKInit validates each image and installs it. Problems
 * are reported through firstError, the first one together with its message, and lastError, the
 * latest code.
 */
#include "potentiostat/stato_k/StKInit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/IOBase.h"
#include "core/OSLayer.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "measure/ADMeasure.h"
#include "measure/StatoMeasure.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKFiles.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "potentiostat/stato_k/StKSetDisk.h"
#include "potentiostat/stato_k/StKSetRing.h"
#include "records/StatoTypes.h"

// Path of the scale file, cleared at each initialization and rewritten by each load attempt.
char ScaleFileName_StKInit[257] = "";
// When set, IsReadTarget_StKEEPROM is false, so the scale comes from the file even on a
// large-EEPROM head.
bool ScaleFromDisk_StKInit = false;

namespace {

constexpr int16_t kInterfaceFailed = 1;
constexpr int16_t kNoScale = 3;
constexpr int16_t kNoMuxGain = 4;
constexpr int16_t kMuxGainUnreasonable = 5;
constexpr int16_t kWrongLength = 11;
constexpr int16_t kUserFunction = 18;
// Loader result for a missing file; only this result leads to the second try.
constexpr int16_t kFileNotFound = -43;
constexpr char kScaleName[] = "SCALE.STK";

uint8_t Active() { return State_StatoTypes.ActiveChannel > 1 ? 1 : State_StatoTypes.ActiveChannel; }

bool MuxGainOK() {
  const double gain = MuxGain_StKInit();
  // The accepted range is 0.8 to 1.2 inclusive, so 0.79 fails.
  return gain >= 0.8 && gain <= 1.2;  // FALSE for a gain that is not a number
}

// The active channel's defaults: the ring channel takes its copies; the
// first channel rebuilds its scale record, keeping serial and letter.
void GetDefaults() {
  // The ring channel's state and scale copies are taken whole, and its record is not rebuilt.
  if (Active() == 1) {
    State_StatoTypes = States_StatoTypes[1];
    Scale_StKScale = Scales_StKScale[1];
    return;
  }
  // Serial and board letter are saved around LoadDefaults_StKScale, so the rebuilt record still
  // matches the connected head.
  char serial[sizeof Scale_StKScale.SerialNumber];
  std::memcpy(serial, Scale_StKScale.SerialNumber, sizeof serial);
  const char letter = Scale_StKScale.BoardVersion;
  LoadDefaults_StKScale();
  std::memcpy(Scale_StKScale.SerialNumber, serial, sizeof serial);
  Scale_StKScale.BoardVersion = letter;
  GetDefaultState_StKPanel();
}

void SetCode(StrOut message, int16_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", code);
  Concat_Strings(message, StrIn::C(text));
}

// Turns a header-check code into the text for the user; 7 and 8 quote the live serial or letter,
// and unknown codes show their number.
void ConflictError(int16_t code, StrOut message) {
  switch (code) {
    case 0: Assign_Strings(message, StrIn::C("Error not defined (\"no error\".")); break;
    case 7:
      Assign_Strings(message, StrIn::C("The Serial number in this SCALE file does not match the connected StatoK ("));
      Concat_Strings(message, Scale_StKScale.SerialNumber);
      Concat_Strings(message, StrIn::C(")!"));
      break;
    case 8: {
      Assign_Strings(message, StrIn::C("The board version in this SCALE file does not match the connected StatoK ("));
      const char letter[2] = {Scale_StKScale.BoardVersion, 0};
      Concat_Strings(message, StrIn::C(letter));
      Concat_Strings(message, StrIn::C(")!"));
      break;
    }
    case 9: Assign_Strings(message, StrIn::C("Incompatible scale file !")); break;
    case 11: Assign_Strings(message, StrIn::C("This is not a StatoK scale file (file length mismatch).")); break;
    case 12: Assign_Strings(message, StrIn::C("This is not a StatoK scale file!")); break;
    default:
      Assign_Strings(message, StrIn::C("Unexpected error: "));
      SetCode(message, code);
      break;
  }
}

// A buffer that came back from the loader: checked and loaded, or 18.
int16_t Loaded(const uint8_t* buffer, int32_t length, StrOut message, int16_t& firstError) {
  // A loader that reports success but gives no buffer or a negative length yields 18, which
  // overwrites firstError even when it was already set.
  if (buffer == nullptr || length < 0) {
    firstError = kUserFunction;
    Assign_Strings(message, StrIn::C("fatal error in user function"));
    return kUserFunction;
  }
  const int16_t code = CheckAndLoadScaleRecord_StKInit(buffer, length, message);
  // The calibration counts as loaded only once a record was accepted.
  if (code == 0) State_StatoTypes.CalibrationState = 2;
  return code;
}

int16_t DoLoadScaleFile(ScaleLoadProc_StKInit load, StrOut name, StrOut message, int16_t& firstError, bool ask) {
  uint8_t* buffer = nullptr;
  int32_t length = -1;
  // Marks a load in progress; Loaded raises it to 2 on success.
  State_StatoTypes.CalibrationState = 1;
  // Before the first try, the name part becomes the serial-specific default, for example
  // "SC123456.STK".
  SerializedName_StKFiles(name, StrIn::C(kScaleName));
  int16_t result = load(name, buffer, length, ask);
  if (result == 0) return Loaded(buffer, length, message, firstError);
  // Any failure other than a missing file ends here without a second try.
  if (result != kFileNotFound) return kNoScale;
  // The first name is kept so it can be restored when the fallback also fails.
  char remembered[257] = "";
  Assign_Strings(remembered, name);
  // The fallback name comes from ExtendFileName_IOBase with ":SCALE.STK" and is made
  // serial-specific again; this try never asks.
  ExtendFileName_IOBase(StrIn::C(":SCALE.STK"), name);
  SerializedName_StKFiles(name, StrIn::C(kScaleName));
  buffer = nullptr;
  length = -1;
  result = load(name, buffer, length, false);
  if (result == 0) return Loaded(buffer, length, message, firstError);
  Assign_Strings(name, remembered);
  return kNoScale;
}

int16_t LoadScaleFile(ScaleLoadProc_StKInit load, StrOut name, StrOut message, int16_t& firstError) {
  int16_t code = DoLoadScaleFile(load, name, message, firstError, false);
  // Only the first channel gets another pass, with an emptied name and ask set; the ring channel
  // never asks.
  if (code == kNoScale && Active() == 0) {
    Clear_Strings(name);
    code = DoLoadScaleFile(load, name, message, firstError, true);
  }
  // firstError and the message are set only when nothing earlier was recorded, so the first
  // message survives.
  if (code == kNoScale && firstError == 0) {
    firstError = kNoScale;
    Assign_Strings(message, StrIn::C("No SCALE file loaded."));
  }
  return code;
}

int16_t DoInitializeAndCheckForLife(StrOut message, int16_t& firstError, int16_t& lastError, bool loadScale,
                                    ScaleLoadProc_StKInit load) {
  Initialized_StKPanel = true;
  State_StatoTypes.Remote = true;
  State_StatoTypes.CalibrationState = 1;
  WaitSeconds(1.0);
  // A gain below 0.1 counts as no answer; this is recorded, but the pass goes on.
  if (!MuxGainResponding_StKInit()) {
    lastError = kNoMuxGain;
    if (firstError == 0) {
      firstError = kNoMuxGain;
      Assign_Strings(message, StrIn::C("StatoK NOT responding! Please, check power and connections."));
    }
  }
  WaitSeconds(0.1);
  // The serial read and scale load happen only when Status_Tanq reports nonzero; at 0 the pass
  // goes straight to loading the state.
  if (Status_Tanq() != 0) {
    // The ring channel's pass skips the serial read.
    if (Active() == 1 || ReadSerialString_StKPanel()) {
      if (loadScale) {
        // A large-EEPROM head reads its scale area unless scale-from-disk is on; otherwise the
        // caller's loader is used.
        if (IsReadTarget_StKEEPROM()) {
          char text[256] = "";
          if (ReadScale_StKEEPROM(text)) {
            State_StatoTypes.CalibrationState = 2;
          } else {
            Assign_Strings(message, StrIn::C(text));
            lastError = kNoScale;
          }
        } else {
          lastError = LoadScaleFile(load, ScaleFileName_StKInit, message, firstError);
        }
      }
    } else {
      // A failed serial read loads the defaults and ends the pass without the gain check.
      lastError = Error_StatoTypes;
      Assign_Strings(message, StrIn::C("StatoK NOT responding (error "));
      SetCode(message, lastError);
      Concat_Strings(message, StrIn::C("). Please, check power and connections."));
      LoadDefaults_StKInit();
      return lastError;
    }
  }
  Initialized_StKPanel = true;
  State_StatoTypes.Remote = true;
  // The state is loaded once before the gain check and again after a further 100 ms.
  LoadTheState_StKPanel();
  WaitSeconds(1.0);
  if (!MuxGainOK()) {
    Error_StatoTypes = kMuxGainUnreasonable;
    lastError = kMuxGainUnreasonable;
    if (firstError == 0) {
      firstError = kMuxGainUnreasonable;
      Assign_Strings(message, StrIn::C("StatoK malfunction: Mux-gain is unreasonable."));
    }
  }
  WaitSeconds(0.1);
  LoadTheState_StKPanel();
  return lastError;
}

}  // namespace

double MuxGain_StKInit() {
  const uint8_t channel = Active();
  // Sets disk mux 0, ring mux 9 and the ring path on only for channel 1, then allows 20 ms to
  // settle before measuring.
  MuxChannel_StKSetDisk(0);
  RingMuxChannel_StKSetRing(9);
  RingMuxPathOn_StKSet(channel == 1);
  WaitSeconds(0.02);
  const double gain = Gain_StatoMeasure(State_StatoTypes.StimDac, State_StatoTypes.MuxAdc, 1.0);
  // The three settings are restored from the state's K fields in reverse order, leaving the
  // hardware as the state describes.
  RingMuxPathOn_StKSet(State_StatoTypes.K.RingMuxPathOn);
  RingMuxChannel_StKSetRing(State_StatoTypes.K.RingMuxChannel);
  MuxChannel_StKSetDisk(State_StatoTypes.K.DiskMuxChannel);
  return gain;
}

bool MuxGainResponding_StKInit() { return MuxGain_StKInit() >= 0.1; }

int16_t CheckAndLoadScaleRecord_StKInit(const uint8_t* buffer, int32_t length, StrOut message) {
  // Starts as 11, which is also the result for a null buffer or a wrong length.
  int16_t code = kWrongLength;
  // An image of another length (an empty one included) is refused before
  // anything in it is read.
  if (buffer != nullptr && length == GetScaleFileSize_StKFiles()) {
    bool swap = false;
    // Cleared so that a failed header check reports only its own code.
    Error_StatoTypes = 0;
    if (CheckScaleHeader_StKFiles(buffer, length, swap)) {
      const uint8_t ch = Active();
      // Read into a copy; the channel copy and live record change only on success, and the message
      // is then left as it was.
      StatoKScale record = Scales_StKScale[ch];
      if (FileToScale_StKFiles(buffer, length, record, swap)) {
        Scales_StKScale[ch] = record;
        Scale_StKScale = record;
        return 0;
      }
      code = kWrongLength;
    } else {
      code = Error_StatoTypes;
    }
  }
  ConflictError(code, message);
  return code;
}

void InitAllModules_StKInit() {
  Clear_Strings(ScaleFileName_StKInit);
  ScaleFromDisk_StKInit = false;
  // Hardware writes stay off until InitializeAndCheckForLife_StKInit turns them on.
  SendToHardware_StKSet = false;
  InitModule_StatoTypes();
  InitModule_StKSet();
  InitModule_StKScale();
  InitModule_StKPanel();
}

bool InitInterface_StKInit(uint8_t boardType, bool active, bool reload) {
  constexpr uint8_t kLoxarH = 2;
  constexpr uint8_t kLoxarD = 3;
  // Remapping applies only to an active board of type 2; it is cleared before the interface opens
  // and set after.
  const bool remap = active && boardType == kLoxarH;
  Shutdown_Tanq();
  SetRemap_Tanq(false, false);
  const bool opened = InitInterface_Tanq(boardType);
  // A failed open records error 1, but the remap, mux ADC mapping and corrections are still set.
  if (!opened) Error_StatoTypes = kInterfaceFailed;
  SetRemap_Tanq(remap, false);
  const bool muxAdc = active && (boardType == kLoxarH || boardType == kLoxarD);
  // The mux ADC maps to 7 on active boards of type 2 or 3, else to -1.
  MapMuxAdc_LoxarDInterface(muxAdc ? 7 : -1, -1);
  GetCorrections_ADMeasure(boardType, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                           SampleCorrection_ADMeasure);
  // The state is sent again only when the interface opened, the board is active and a reload was
  // asked for.
  if (opened && active && reload) {
    InitFree_StKSet();
    LoadTheState_StKPanel();
  }
  return opened;
}

void LoadDefaults_StKInit() {
  GetDefaults();
  LoadTheState_StKPanel();
}

int16_t InitializeAndCheckForLife_StKInit(StrOut message, int16_t& firstError, int16_t& lastError,
                                          uint8_t boardType, bool loadScale, ScaleLoadProc_StKInit load) {
  WaitSeconds(1.0);
  WaitSeconds(1.0);
  firstError = 0;
  lastError = 0;
  Initialized_StKPanel = false;
  State_StatoTypes.BoardVersion = 0;
  State_StatoTypes.InterfaceKind = boardType;
  SendToHardware_StKSet = true;
  Clear_Strings(ScaleFileName_StKInit);
  ADBoardToVersion_StKPanel(boardType, State_StatoTypes.BoardVersion);
  // Defaults are loaded before the interface opens, so a failure still leaves a complete state.
  GetDefaults();
  Assign_Strings(message, StrIn::C("StatoK initialized."));
  if (!InitInterface_StKInit(boardType, true, true)) {
    firstError = lastError = kInterfaceFailed;
    Error_StatoTypes = kInterfaceFailed;
    Assign_Strings(message, StrIn::C("StatoK initialization failed: "));
    ErrorText_StatoTypes(message);
    LoadDefaults_StKInit();
    return lastError;
  }
  DoInitializeAndCheckForLife(message, firstError, lastError, loadScale, load);
  if (!State_StatoTypes.DualChannel) return lastError;
  // firstError before the ring pass, used to tell whether that pass caused the first error.
  const int16_t before = firstError;
  SetActiveAmpl_StKPanel(1);
  DoInitializeAndCheckForLife(message, firstError, lastError, loadScale, load);
  SetActiveAmpl_StKPanel(0);
  VersionToName_StKPanel(State_StatoTypes.BoardVersion, State_StatoTypes.ModelName);
  // The model name is cut at "_USB" within 16 characters; for example, "ABC_USB" gives "ABC".
  char word[17] = "";
  Assign_Strings(word, State_StatoTypes.ModelName);
  char* usb = std::strstr(word, "_USB");
  if (usb != nullptr) *usb = 0;
  // The first "StatoK" in the message is replaced by that word unless the word is empty or already
  // "StatoK", so "StatoK initialized." becomes "ABC initialized.".
  char* at = std::strstr(message.s, "StatoK");
  if (at != nullptr && std::strcmp(word, "StatoK") != 0 && word[0] != 0) {
    char rest[512] = "";
    Assign_Strings(rest, StrIn::C(at + 6));
    *at = 0;
    Concat_Strings(message, StrIn::C(word));
    Concat_Strings(message, StrIn::C(rest));
  }
  // " RING" marks a first error that arose in the ring channel's pass.
  if (firstError != 0 && before == 0) Concat_Strings(message, StrIn::C(" RING"));
  return lastError;
}

void FinishInitialization_StKInit(bool assign, char letter) {
  if (assign) AssignVersion_StKPanel(letter);
  // When Status_Tanq reports 0, the remap is set again from the interface kind, on for kind 2.
  if (Status_Tanq() == 0) SetRemap_Tanq(State_StatoTypes.InterfaceKind == 2, RemapAdc2);
}
