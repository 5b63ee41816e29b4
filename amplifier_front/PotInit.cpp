/*
 * Keeps the potentiostat's section of the configuration and moves it between the settings record
 * PotState_PotBase, the settings text file and the live StatoTypes state, and runs the start-up
 * checks of the interface and head. SetInitSettings gives the defaults, ProcessSettings reads or
 * writes the keys, VerifySettings resets an outdated record and pushes the values into the live
 * state, and CopySettings pulls the editable ones back. InitInterface and
 * InitializeAndCheckForLife loop over the device-number check and the device family's check for
 * life, offering retry, going on or leaving through alerts that a headless run answers for itself.
 * The module start installs the device layers, and the shutdown stops the service, microscope and
 * device layers.
 */
#include "amplifier_front/PotInit.h"

#include <cmath>
#include <cstring>
#include <string>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDeviceStatoK.h"
#include "amplifier_front/PotDeviceStatoP.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "amplifier_front/PotSim.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/TextFile.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_k/PotFiles.h"
#include "potentiostat/stato_k/StKFiles.h"
#include "potentiostat/stato_k/StKInit.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// ProcessSettings_PotInit addresses these keys by index 0 to 28, so inserting or reordering a key
// moves every later field onto another key.
const char* const Keys_PotInit[kKeyCount_PotInit] = {
    "Pot_Version",          "Pot_UpdateDelay",         "Pot_AutoRangeMin",
    "Pot_AutoRangeMax",     "Pot_AutoRangeRMS",        "Pot_CellActivateDelay",
    "Pot_OffsetTimeout",    "Pot_ElectrodeMode",       "Pot_ElectrodeArea",
    "Pot_ElectrodeArea2",   "Pot_pH",                  "Pot_Ezero",
    "Pot_RelativeMode",     "Pot_EzeroMode",           "Pot_RefElectrode",
    "Pot_UserRefElectrodePot", "Pot_UserRefElectrodeName", "Pot_ECorrection",
    "Pot_ECorrectionFromData", "Pot_AddEzeroToComment", "Pot_AutoRange",
    "Pot_AutoFilterStatoP8", "Pot_StimRange",          "Pot_ScaleFromDisk",
    "Pot_DeviceNumber",     "Pot_SerialNumber",        "Pot_SerialPortName",
    "Pot_EInitial",         "Pot_CurrentRange",
};

namespace {

// Guards InitModule_PotInit so that its module starts run once per process.
bool initialized = false;
// Stored in Version; VerifySettings_PotInit resets the whole record to defaults when the loaded
// text differs, so changing this string discards the stored potentiostat settings on the next
// start.
constexpr char kVersion[] = "v2x74";

// The active amplifier kind picks the device family; InitInterface_PotInit gives kinds 1 and 3 to
// 6 their own checks and sends every other value down the Stato K path.
uint8_t Kind() { return Settings_Setup.ActiveAmpl; }

// Zero-fills the whole array before copying at most N-1 characters, so the field always ends in a
// 0 and a shorter text leaves none of the old bytes behind.
template <size_t N>
void Set(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

}  // namespace

void SetInitSettings_PotInit() {
  PotSettings& p = PotState_PotBase;
  // The 8 serial-number bytes survive the memset, so a head found earlier keeps its number when a
  // version mismatch wipes the record; fields not set below stay 0 or false (AutoRangeMin,
  // AutoRangeMax, Ezero, AutoRange).
  char serial[8];
  std::memcpy(serial, p.SerialNumber, sizeof serial);
  std::memset(&p, 0, sizeof p);
  std::memcpy(p.SerialNumber, serial, sizeof serial);
  Set(p.Version, kVersion);
  p.UpdateDelay = 0.25;
  p.AutoRangeRMS = 0.01;
  p.CellActivateDelay = 2.0;
  p.OffsetTimeout = 5.0;
  p.ElectrodeArea = 1.0;
  p.ElectrodeArea2 = 1.0;
  p.PH = 7.0;
  p.RelativeMode = true;
  p.ECorrectionFromData = true;
  p.AutoFilterStatoP8 = true;
}

// One call sequence serves both directions: each Process*_TextFile call moves its field the way
// the open text file runs.
bool ProcessSettings_PotInit(bool write) {
  (void)write;  // the text file's run knows its direction
  PotSettings& p = PotState_PotBase;
  auto k = [](int32_t i) { return StrIn::C(Keys_PotInit[i]); };
  ProcessString_TextFile(k(0), p.Version);
  ProcessLongReal_TextFile(k(1), p.UpdateDelay);
  ProcessLongReal_TextFile(k(2), p.AutoRangeMin);
  ProcessLongReal_TextFile(k(3), p.AutoRangeMax);
  ProcessLongReal_TextFile(k(4), p.AutoRangeRMS);
  ProcessLongReal_TextFile(k(5), p.CellActivateDelay);
  ProcessLongReal_TextFile(k(6), p.OffsetTimeout);
  ProcessByte_TextFile(k(7), p.ElectrodeMode);
  ProcessLongReal_TextFile(k(8), p.ElectrodeArea);
  ProcessLongReal_TextFile(k(9), p.ElectrodeArea2);
  ProcessLongReal_TextFile(k(10), p.PH);
  ProcessLongReal_TextFile(k(11), p.Ezero);
  ProcessBool_TextFile(k(12), p.RelativeMode);
  ProcessByte_TextFile(k(13), p.EzeroMode);
  ProcessOrdOfChar_TextFile(k(14), p.RefElectrode);
  ProcessLongReal_TextFile(k(15), p.UserRefElectrodePot);
  ProcessString_TextFile(k(16), p.UserRefElectrodeName);
  ProcessByte_TextFile(k(17), p.ECorrection);
  ProcessBool_TextFile(k(18), p.ECorrectionFromData);
  ProcessBool_TextFile(k(19), p.AddEzeroToComment);
  ProcessBool_TextFile(k(20), p.AutoRange);
  ProcessBool_TextFile(k(21), p.AutoFilterStatoP8);
  // Keys 22 and 23 store values held outside PotState, in the setup and in the Stato K init
  // module.
  ProcessBool_TextFile(k(22), Settings_Setup.Pot_StimRange);
  ProcessBool_TextFile(k(23), ScaleFromDisk_StKInit);
  ProcessString_TextFile(k(24), p.DeviceNumber);
  ProcessString_TextFile(k(25), p.SerialNumber);
  ProcessString_TextFile(k(26), p.SerialPortName);
  ProcessLongReal_TextFile(k(27), p.EInitial);
  ProcessByte_TextFile(k(28), p.CurrentRangeEntry);
  // The Stato P8 channel keeps no keys of its own.
  return ErrorNumber_TextFile == 0;
}

void VerifySettings_PotInit() {
  PotSettings& p = PotState_PotBase;
  // SetInitSettings keeps the serial number, so a reset record still carries it into the rest of
  // this function.
  if (std::strncmp(p.Version, kVersion, sizeof p.Version) != 0) SetInitSettings_PotInit();
  StatoState& s = State_StatoTypes;
  // Only when AmplKind is 0 do the setup's current and voltage inputs follow the head's monitor AD
  // channels.
  if (State_StimBase.AmplKind == 0) {
    Settings_Setup.CurrentIn = s.ImonAdc;
    Settings_Setup.VoltageIn = s.VmonAdc;
  }
  CellActivateDelay_StatoTypes = p.CellActivateDelay;
  OffsetTimeout_StatoTypes = p.OffsetTimeout;
  s.PH = p.PH;
  s.EZero = p.Ezero;
  s.RelativeMode = p.RelativeMode;
  s.EzeroMode = p.EzeroMode;
  s.RefElectrodeIndex = uint8_t(p.RefElectrode);
  s.ElectrodeArea = p.ElectrodeArea;
  s.ElectrodeMode = p.ElectrodeMode;
  // Each channel copy gets its own area: channel 0 the first, channel 1 ElectrodeArea2.
  States_StatoTypes[0].ElectrodeArea = p.ElectrodeArea;
  States_StatoTypes[1].ElectrodeArea = p.ElectrodeArea2;
  // The setup's seal-resistance value and its stored value also carry the first electrode area.
  Settings_Setup.SealResistance.Value = p.ElectrodeArea;
  Settings_Setup.SealResistance.StoredValue = p.ElectrodeArea;
}

// The reverse of VerifySettings for the values that can change at run time, so that a following
// write stores them.
void CopySettings_PotInit() {
  PotSettings& p = PotState_PotBase;
  const StatoState& s = State_StatoTypes;
  p.CellActivateDelay = CellActivateDelay_StatoTypes;
  p.OffsetTimeout = OffsetTimeout_StatoTypes;
  p.PH = s.PH;
  p.Ezero = s.EZero;
  p.RelativeMode = s.RelativeMode;
  p.EzeroMode = s.EzeroMode;
  p.RefElectrode = char(s.RefElectrodeIndex);
  p.ElectrodeMode = s.ElectrodeMode;
  // A channel copy that no device layer has filled holds no area (0): the
  // settings keep theirs, as the window refuses an area of 0.
  auto area = [](double copy, double& setting) {
    // For example, a copy of 0 or NaN leaves a setting of 1.0 as it is, while a copy of 0.5
    // replaces it.
    if (copy > 0.0 && std::isfinite(copy)) setting = copy;
  };
  area(States_StatoTypes[0].ElectrodeArea, p.ElectrodeArea);
  area(States_StatoTypes[1].ElectrodeArea, p.ElectrodeArea2);
  KeepForNextStart_PotDialog(p.EInitial, p.CurrentRangeEntry);
}

// Only a Loxar D board is checked; any other board, or an open Tanq interface of another type,
// passes at once. The hardware is shut down before the unit is selected. A code of -9 sets
// notFound, which makes the callers offer "Use Last Found".
bool CheckDeviceNumber_14(uint8_t board, StrOut message, bool& notFound) {
  notFound = false;
  if (board != LoxarD_BoardKind) return true;
  if (Status_Tanq() > 0 && GetBoardType_Tanq() != LoxarD_BoardKind) return true;
  // A read-only user (none in this edition) would be refused an empty number here.
  ShutdownHardware_PotInit();
  char text[256] = "";
  const int32_t code = CheckDeviceNumber_LoxarDInterface(PotState_PotBase.DeviceNumber, text);
  if (code == 0) return true;
  notFound = code == -9;
  Assign_Strings(message, "Loxar D error: ");
  Concat_Strings(message, text);
  return false;
}

// buffer always points at the Stato K files buffer, even on failure. A file that does not open
// returns the file system's code with no alert. A length of 0 reads nothing and returns 0.
int16_t LoadFile_12(StrIn name, uint8_t*& buffer, int32_t& length) {
  buffer = GetBufferAdr_StKFiles();
  IOHandle file;
  if (!Open_IOBytes(name, nullptr, IORead, file)) return GetError_IOFiles();
  char message[300] = "";
  int16_t code = 0;
  if (!GetLength_IOBytes(file, length)) {
    Assign_Strings(message, "Loading ");
    code = GetError_IOFiles();
  } else if (length > 0 && length != GetScaleFileSize_StKFiles()) {
    Assign_Strings(message, "This is not a SCALE file");
    Concat_Strings(message, " (length mismatch): ");
    code = 11;
  } else if (length > 0) {
    int32_t count = length;
    if (!Read_IOBytes(file, count, buffer) || count != length) {
      Assign_Strings(message, "Reading ");
      code = GetError_IOFiles();
      // A short read with no file-system error still fails, as -39.
      if (code == 0) code = -39;  // the end of the file came early
    }
  }
  // Every failure after the open sets message, so a single alert shows with the file name
  // appended; 11 is no file-system fault and gets a plain OK alert.
  if (message[0] != 0) {
    Beep_Alert();
    Concat_Strings(message, name);
    if (code == 11) {
      OK_Alert(message);
    } else {
      IOError_Alert(message);
    }
  }
  Close_IOBytes(file);
  return code;
}

int16_t LoadScaleFile_13(StrOut name, uint8_t*& buffer, int32_t& length, bool locate) {
  // With locate, a failed search returns 3 before anything is loaded; otherwise name holds the
  // file to load.
  if (locate && !LocateScaleFile_PotFiles(name)) return 3;
  return LoadFile_12(StrIn::C(name.s), buffer, length);
}

// Returns true either way: outdated firmware only raises an alert and never stops the start-up.
bool CheckFirmware_15() {
  if (!FirmwareNeedsUpdating_LoxarDTools()) return true;
  OK_Alert("The firmware of the Loxar D needs to be updated.");
  return true;
}

void FinishInitialization_PotInit(bool assign, char version) {
  PotDeviceProcs* family = ForKind_PotDevice(Kind());
  // With no family for the active kind, nothing is done.
  if (family != nullptr) family->finishInitialization(assign, version);
}

void AnswerForNobody_PotInit(int32_t& unanswered, StrIn repeat, StrIn goOn, StrIn leave) {
  // Returns at once unless the backend is headless and no answer is queued yet, so scripted
  // answers take precedence.
  if (Kind_PBackend() != Headless_PBackend || QueuedAnswers_PModal() > 0) return;
  ++unanswered;
  // Trace with repeat "Retry": pass 1 queues Retry, pass 2 goOn, pass 3 and later leave. With an
  // empty repeat, passes 1 and 2 both queue goOn.
  if (unanswered == 1 && Length_Strings(repeat) > 0) {
    QueueButton_PModal(std::string(repeat.s, size_t(Length_Strings(repeat))));
  } else if (unanswered <= 2) {
    QueueButton_PModal(std::string(goOn.s, size_t(Length_Strings(goOn))));
  } else {
    QueueButton_PModal(std::string(leave.s, size_t(Length_Strings(leave))));
  }
}

// Loops until the head answers or an answer leaves the loop. With no family for the kind, the code
// is 5 and the alert follows.
bool InitializeAndCheckForLife_PotInit(uint8_t board, bool full, bool atStart) {
  const char* first = atStart ? "Exit" : "Cancel";
  bool result = false;
  int32_t unanswered = 0;
  for (;;) {
    char message[256] = "";
    bool notFound = false;
    if (CheckDeviceNumber_14(board, message, notFound)) {
      PotDeviceProcs* family = ForKind_PotDevice(Kind());
      const int32_t code = family != nullptr ? family->checkForLife(StrOut(message, int32_t(sizeof message) - 1), board, full, LoadScaleFile_13) : 5;
      if (code == 0) {
        // On success, the first 7 bytes of the live state's serial number go into the settings,
        // zero-filled behind them.
        std::memset(PotState_PotBase.SerialNumber, 0, sizeof PotState_PotBase.SerialNumber);
        std::memcpy(PotState_PotBase.SerialNumber, State_StatoTypes.SerialNumber, 7);
        result = true;
        break;
      }
    }
    // "Use Last Found" when the configured Loxar D is absent, "Continue" when the interface is
    // open, otherwise "Demo Mode".
    const char* second = notFound ? "Use Last Found" : (Status_Tanq() > 0 ? "Continue" : "Demo Mode");
    AnswerForNobody_PotInit(unanswered, "Retry", StrIn::C(second), StrIn::C(first));
    const int16_t answer = Choice_Alert(message, StrIn::C(first), StrIn::C(second), "Retry", 3);
    if (answer == 3) continue;
    if (answer == 2 && notFound) {
      // Clears the stored device number and checks again.
      PotState_PotBase.DeviceNumber[0] = 0;
      continue;
    }
    // Only button 2 gives true, so the caller goes on without an answering head.
    result = answer == 2;  // no alert at all (0) leaves like button 1
    break;
  }
  // Runs after every exit of the loop, success or not, and assigns no board version.
  FinishInitialization_PotInit(false, 0);
  return result;
}

bool InitInterface_PotInit(bool atStart) {
  const uint8_t kind = Kind();
  // Kinds 1, 3 and 4 go through InitializeAndCheckForLife; 5 and 6 go through the Stato L family,
  // with Demo Mode as the only alternative; all others loop over the Tanq board's device number
  // and the Stato K interface. The firmware check runs only at start.
  if (kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 6) {
    bool ok;
    if (kind <= 4) {
      ok = InitializeAndCheckForLife_PotInit(Settings_Setup.ADBoard, true, atStart);
    } else {
      char message[256] = "";
      ok = StatoL_PotDevice.checkForLife(StrOut(message, int32_t(sizeof message) - 1), Settings_Setup.ADBoard, true, nullptr) == 0;
      if (!ok) {
        int32_t unanswered = 0;
        // unanswered starts at 0 and the call runs once with an empty repeat, so a headless run
        // always answers Demo Mode.
        AnswerForNobody_PotInit(unanswered, "", "Demo Mode", "");
        const int16_t answer = Choice_Alert(message, StrIn::C(atStart ? "Exit" : "Cancel"), "Demo Mode", "", 2);
        ok = answer == 2;
      }
    }
    return ok && (!atStart || CheckFirmware_15());
  }
  int32_t unanswered = 0;
  for (;;) {
    char message[256] = "";
    bool notFound = false;
    // Read on every pass, so a board that comes up between passes is seen.
    const uint8_t board = GetBoardType_Tanq();
    if (CheckDeviceNumber_14(board, message, notFound) && InitInterface_StKInit(board, false, false))
      return !atStart || CheckFirmware_15();
    AnswerForNobody_PotInit(unanswered, "Repeat", StrIn::C(notFound ? "Use Last Found" : "Demo Mode"),
                            StrIn::C(atStart ? "Exit" : "Cancel"));
    const int16_t answer = Choice_Alert(ErrorText_TanqBase, StrIn::C(atStart ? "Exit" : "Cancel"),
                                        StrIn::C(notFound ? "Use Last Found" : "Demo Mode"), "Repeat", 3);
    if (answer == 3) {
      // Repeat, and Use Last Found after clearing the device number, wait 2 s before the next
      // pass.
      Wait_VelnorBoards(2.0);
      continue;
    }
    if (answer == 2 && notFound) {
      PotState_PotBase.DeviceNumber[0] = 0;
      Wait_VelnorBoards(2.0);
      continue;
    }
    return answer == 2;
  }
}

// Selects the board number, then opens the interface through the Stato P family for kind 1 and
// through Stato K for every other kind; the second argument is true when AmplKind is 0.
bool CheckADBoard_PotInit() {
  SetBoardNumber_Tanq(Settings_Setup.ADBoardNo);
  if (Kind() == 1) return StatoP_PotDevice.initInterface(Settings_Setup.ADBoard, State_StimBase.AmplKind == 0, false);
  return InitInterface_StKInit(Settings_Setup.ADBoard, State_StimBase.AmplKind == 0, false);
}

// No-op defaults let callers invoke these hooks without a null check.
void (*InitServiceModules_PotInit)() = [] {};
void (*ShutdownService_PotInit)() = [] {};

void InitAllModules_PotInit() {
  InitModule_PotBase();
  // The Stato K layer drives every Stato K head, real or simulated.
  Install_PotDeviceStatoK();
  InitModule_PotDevice();
  // On the simulated interface a simulated Stato P head with its EEPROM
  // is driven by the Stato P layer; otherwise the simulated head of PotSim
  // stands in, unless a Stato P layer has taken the table.
  // A simulated Loxar D unit comes up here with the head on its lines.
  SetUpFromEnvironment_SimLoxarDEnv();
  // A simulated Stato P head installs the Stato P layer; failing that, PotSim is installed only
  // when the Tanq simulator is present, so real hardware installs neither.
  if (Present_TanqSim() || SimulatedHead_PotDeviceStatoP()) {
    if (SimulatedHead_PotDeviceStatoP()) {
      Install_PotDeviceStatoP();
    } else {
      Install_PotSim();
    }
  }
  // The service window starts the calibration and self-test modules; a
  // second start of the program in one process finds none of the last
  // one's buffers.
  InitServiceModules_PotInit();
  // The settings are reset to defaults after every module has started.
  SetInitSettings_PotInit();
}

void (*StopSECM_PotInit)() = [] {};

// Stops the service first, then a microscope scan, then the Stato K and P layers; Stato L is
// stopped only by Shutdown_PotInit, so the shutdown in CheckDeviceNumber_14 leaves it running.
void ShutdownHardware_PotInit() {
  // The service window puts the boards back to their initial registers and
  // ends the calibration and self-test modules, whose buffers go with them.
  ShutdownService_PotInit();
  StopSECM_PotInit();
  StatoK_PotDevice.shutdown();
  StatoP_PotDevice.shutdown();
}

void Shutdown_PotInit() {
  ShutdownHardware_PotInit();
  StatoL_PotDevice.shutdown();
}

// Starts the dependent modules once; installing the device layers is left to
// InitAllModules_PotInit.
void InitModule_PotInit() {
  if (initialized) return;
  initialized = true;
  InitModule_PotBase();
  InitModule_PotDevice();
  InitModule_PotSim();
  InitModule_Alert();
  InitModule_StatoTypes();
}
