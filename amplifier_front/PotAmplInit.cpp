/*
 * Brings up the potentiostat and its interface at start-up or on restart.
 * DoInitializeHardware_PotAmplInit derives the model code from the configured kind and runs the
 * family's initState once per state slot, or again when the model code changed. It then hands the
 * board type, FIFO length and board number to Tanq, and either sets the state up offline through
 * SetAmplType_15 or resets the amplifier through the dialog. After that the digital bit limits,
 * the verified settings, the channel scales and FinishInitHardware_16 follow in that order. The
 * Loxar H FIFO check, run last, can still turn the result to FALSE.
 */
#include "amplifier_front/PotAmplInit.h"

#include <cstdio>
#include <cstring>

#include "acquisition/Lookups.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotInit.h"
#include "core/TellTaleFile.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

namespace {

// Guards InitModule_PotAmplInit so the module starts run at most once.
bool initialized = false;
// Slot 0 serves kind 1 and slot 1 every other kind; a slot is set once its family's initState has
// run, so later calls skip it unless the live model code differs.
bool stateInitialized[2] = {false, false};  // Stato P, other families

// A null record from ForKind_PotDevice falls back to the Stato K record, so callers always have a
// record to call into.
PotDeviceProcs& Family(uint8_t kind) {
  PotDeviceProcs* f = ForKind_PotDevice(kind);
  return f != nullptr ? *f : StatoK_PotDevice;  // the uncontrolled kinds keep the Stato K record
}

// Formats n as signed decimal into a 24-byte buffer, which is enough for any 64-bit value, and
// appends it to text.
void AppendNumber(StrOut text, int64_t n) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
  Concat_Strings(text, digits);
}

}  // namespace

// Returns TRUE at once unless the board is a Loxar H, Tanq reports a nonzero status and the
// allocated FIFO is shorter than request. Otherwise it builds the alert in a 600-byte buffer. For
// example, 50 traces of 200000 points give a request of 10000000, shown as 50 * 200 = 10000
// kSamples; the integer divisions truncate.
bool FifoCheck_PotAmplInit(int64_t request) {
  const StimBaseState& b = State_StimBase;
  if (Settings_Setup.ADBoard != LoxarH_BoardKind || Status_Tanq() == 0 || FIFOLength_TanqBase >= request) return true;
  Beep_Alert();
  char text[600] = "Error allocating FIFO of LoxarH:";
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "The allocated FIFO size is smaller than the requested FIFO:");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "   allocated:  ");
  AppendNumber(text, FIFOLength_TanqBase / 1000);
  Concat_Strings(text, " kSamples");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "   requesting:  ");
  AppendNumber(text, b.MaxStimTraces);
  Concat_Strings(text, " * ");
  AppendNumber(text, b.MaxStimPoints / 1000);
  Concat_Strings(text, " = ");
  AppendNumber(text, request / 1000);
  Concat_Strings(text, " kSamples");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "      i.e.:  Max. Stim. Traces * Max. Stim. Points");
  // Answer 1, the first button, switches to no-hardware mode and shuts Tanq down, so the start-up
  // may still go on; any other answer returns FALSE.
  const int16_t answer = Choice_Alert(text, "Continue", "", "Exit", 3);
  if (answer == 1) {
    State_StimBase.NoHardware = true;
    Shutdown_Tanq();
    return true;
  }
  return false;
}

// Kind 0, kind 2 and any kind above 6 all get the Stato C5 code.
uint8_t ModelCode_PotAmplInit(uint8_t kind) {
  switch (kind) {
    case 1: return StatoP_StatoModelCode;
    case 3: return StatoKUSB_StatoModelCode;
    case 4: return StatoK_StatoModelCode;
    case 5: return StatoLRemote_StatoModelCode;
    case 6: return StatoLLocal_StatoModelCode;
    default: return StatoC5_StatoModelCode;
  }
}

// Tanq is shut down first, so the state is filled in without a live interface. The serial number
// is zeroed, initialization is finished with its first argument TRUE, and the board type is then
// handed to Tanq again.
void SetAmplType_15(uint8_t modelCode, uint8_t board) {
  Shutdown_Tanq();
  StatoState& s = State_StatoTypes;
  s.ModelCode = modelCode;
  s.InterfaceKind = board;
  s.BoardVersion = Settings_Setup.AmplVersion;
  std::memset(s.SerialNumber, 0, sizeof s.SerialNumber);
  FinishInitialization_PotInit(true, Settings_Setup.AmplVersion);
  SetBoardType_Tanq(board);
}

// Kinds are tested before boards. Kinds 1 and 3 give 15/15 and kind 4 gives 13/7 whatever the
// board; only other kinds look at the board, so kind 5 on board 1 gets 14 input and 15 output
// bits.
void SetInitParameters_14() {
  StimBaseState& b = State_StimBase;
  const uint8_t kind = Settings_Setup.ActiveAmpl;
  const uint8_t board = Settings_Setup.ADBoard;
  if (kind == 1 || kind == 3) {
    b.MaxDigInBit = 15, b.MaxDigOutBit = 15;
  } else if (kind == 4) {
    b.MaxDigInBit = 13, b.MaxDigOutBit = 7;
  } else if (board == 2 || board == 3) {
    b.MaxDigInBit = 15, b.MaxDigOutBit = 15;
  } else if (board == 1) {
    b.MaxDigInBit = 14, b.MaxDigOutBit = 15;
  } else {
    b.MaxDigInBit = 14, b.MaxDigOutBit = 13;
  }
}

// Runs after the channel settings are applied. Dual-channel operation needs AmplKind 0 and a
// dual-channel live state, and it sets the board count to 2. The tables reload fully when the
// settings were never stored or the amplifier kind changed.
void FinishInitHardware_16() {
  StimBaseState& b = State_StimBase;
  ProgramSettings& s = Settings_Setup;
  FinishInitialization_PotInit(Status_Tanq() == 0, s.AmplVersion);
  const bool dual = b.AmplKind == 0 && State_StatoTypes.DualChannel;
  b.DualChannelAmplifier = dual;
  s.WasVexaNN = dual;
  s.AmplBoards = dual ? 2 : 1;
  b.HoldingValue = 0.0;
  LoadAllTables_Lookups(s.NeverStored || s.ActiveAmpl != s.OldAmpl);
  // The E-zero settings reach both channel copies.
  for (StatoState& c : States_StatoTypes) {
    c.PH = State_StatoTypes.PH;
    c.EZero = State_StatoTypes.EZero;
    c.RelativeMode = State_StatoTypes.RelativeMode;
    c.EzeroMode = State_StatoTypes.EzeroMode;
    c.RefElectrodeIndex = State_StatoTypes.RefElectrodeIndex;
  }
  InitIORec_SetupProcs();
  FlushCache_VelnorBoards();
  // Trivo counts as present only when detection and initialization both succeed; in that case
  // MaxDigOutBit from SetInitParameters_14 is capped at 13.
  b.TrivoPresent = TrivoPresent_VelnorBoards() && TrivoInitialize_VelnorBoards();
  if (b.TrivoPresent && b.MaxDigOutBit > 13) b.MaxDigOutBit = 13;
}

bool DoInitializeHardware_PotAmplInit(bool restart, bool confirm, bool running) {
  (void)confirm;  // never asked in this edition
  InitModule_PotAmplInit();
  StimBaseState& b = State_StimBase;
  ProgramSettings& s = Settings_Setup;
  // NoAcquisition or NoHardware forces the no-hardware flag and turns a requested restart into a
  // plain offline set-up.
  if (b.NoAcquisition || b.NoHardware) {
    b.NoHardware = true;
    restart = false;
  }
  bool result = true;
  const uint8_t kind = s.ActiveAmpl;
  const uint8_t model = ModelCode_PotAmplInit(kind);
  PotDeviceProcs& family = Family(kind);
  const int which = kind == 1 ? 0 : 1;
  // initState runs the first time for this kind's slot, or again when the live model code differs
  // from the derived one.
  if (!stateInitialized[which] || State_StatoTypes.ModelCode != model) {
    family.initState();
    stateInitialized[which] = true;
  }
  State_StatoTypes.ModelCode = model;
  State_StatoTypes.BoardVersion = s.AmplVersion;
  // The request is points times traces in 64 bits; the same value is checked against the allocated
  // FIFO at the end.
  const int64_t request = int64_t(b.MaxStimPoints) * b.MaxStimTraces;
  SetBoardType_Tanq(s.ADBoard);
  SetFIFOLength_Tanq(int32_t(request));
  SetBoardNumber_Tanq(s.ADBoardNo);
  // For kinds 5 and 6 without an AD board, checkForLife must return 0. Otherwise the alert offers
  // leaving (button 1) or demo mode (button 2), and only demo mode keeps result TRUE.
  if (kind == 5 || kind == 6) {
    if (!restart) {
      SetAmplType_15(model, s.ADBoard);
      if (b.NoADBoard) {
        char message[256] = "";
        result = StatoL_PotDevice.checkForLife(StrOut(message, int32_t(sizeof message) - 1), s.ADBoard, true, nullptr) == 0;
        if (!result) {
          int32_t unanswered = 0;
          AnswerForNobody_PotInit(unanswered, "", "Demo Mode", "");
          result = Choice_Alert(message, StrIn::C(running ? "Cancel" : "Exit"), "Demo Mode", "", 2) == 2;
        }
      }
    } else {
      result = ResetAmplifier_PotDialog(running);
    }
  } else if (kind == 1 || kind == 3 || kind == 4) {
    if (!restart) {
      SetAmplType_15(model, s.ADBoard);
      // Only kind 1 initializes the hardware before loading the state; kinds 3 and 4 just load it.
      if (kind == 1) family.initHardware();
      family.loadTheState();
    } else {
      result = ResetAmplifier_PotDialog(running);
      // After a successful reset, the board version the reset left in the live state is copied
      // back into the settings.
      if (result) s.AmplVersion = State_StatoTypes.BoardVersion;
    }
  } else if (!restart) {
    SetAmplType_15(model, s.ADBoard);
  } else {
    result = ResetAmplifier_PotDialog(running);
  }
  SetInitParameters_14();
  VerifySettings_PotInit();
  s.TestAmplitude = s.VCAmplitude;
  // The board type is read back from Tanq after set-up, so the settings follow what the interface
  // reports.
  s.ADBoard = GetBoardType_Tanq();
  b.MaxInVolts = MaxInVolts_TanqBase;
  b.MaxOutVolts = MaxOutVolts_TanqBase;
  // The test DAC is usable only on a Loxar D, and there only when the AllowTestDac.On file exists
  // or the amplifier is dual-channel.
  b.TestDacUsable = s.ADBoard == LoxarD_BoardKind &&
                    (Exists_TellTaleFile("AllowTestDac.On") || b.DualChannelAmplifier);
  UpdateAmplifierSettings_13(s.ActiveAmpl);
  FinishInitHardware_16();
  SetArrowCursor_Mouse();
  // The FIFO check runs last and can only turn result to FALSE, never back to TRUE.
  if (!FifoCheck_PotAmplInit(request)) result = false;
  return result;
}

void InitModule_PotAmplInit() {
  if (initialized) return;
  initialized = true;
  InitModule_PotInit();
  InitModule_PotDialog();
}
