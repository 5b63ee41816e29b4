/*
 * Builds and maintains the potentiostat's menu in the menu bar. Which items appear depends on the
 * active amplifier code (Settings_Setup.ActiveAmpl), the board type and whether the program runs
 * amplifier-only. Install_PotMenus clears every item number, composes the model-dependent texts,
 * appends the items while recording each one's number, binds the handlers, and ends with
 * Update_PotMenus to set check marks and enabled states. Most handlers change the potentiostat or
 * setup state and then call Update_PotMenus again so the marks follow. An item number of 0 means
 * the item was not made, and most steps test for it before touching the item.
 */
#include "pot_window/PotMenus.h"

#include <cstdio>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "display/Display.h"
#include "iocontrol/IOControls.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "core/Hooks.h"
#include "dialogs/Unavailable.h"

// Set by CreateNamedMenu_ModMenus in Install_PotMenus and set back to 0 by Shutdown_PotMenus;
// every exported function except Install returns early or does nothing to the menu while it is 0.
int32_t AmplMenu_2 = 0;
// Each holds an item's position as counted after it was appended, separators included, so the
// numbers are only valid for the menu that Install_PotMenus last built.
int32_t ECorrectionItem_3 = 0, ECorrFromDataItem_4 = 0, BatchCommItem_5 = 0, UpdateDelayItem_6 = 0,
        StimRangingItem_7 = 0, InitializeItem_8 = 0, CalibrateItem_9 = 0, CalibrateEISItem_10 = 0,
        ScaleFromEEPROMItem_11 = 0, ScaleFromDiskItem_12 = 0, JoinUnitsItem_13 = 0, SplitUnitsItem_14 = 0,
        VersionInfoItem_15 = 0;

namespace {
// Default for the batch-control service, so toggling batch control only flips the setting until a
// later part installs its own procedure.
void Nothing() {}
}  // namespace

// The impedance calibration is not part of the program: its item says so.
const PotMenusServices DefaultServices_PotMenus = {Show_Unavailable, Nothing, FlushTraces_Display};
// Starts as a copy of the defaults, so every pointer can be called before any later part replaces
// it.
PotMenusServices Services_PotMenus = DefaultServices_PotMenus;

namespace {

using Text40 = char[41];

// Codes handled here: 1 through StPPanel, 3 and 4 as the K kind through StKPanel, 5 and 6 as the L
// kind named by the window front; any other code falls back to the interface's name.
uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
bool KindK() { return Kind() == 3 || Kind() == 4; }
bool KindL() { return Kind() == 5 || Kind() == 6; }
bool LoxarD() { return GetBoardType_Tanq() == LoxarD_BoardKind; }

void InterfaceName(StrOut text) { ToInterfaceName_TanqBase(GetBoardType_Tanq(), text); }

// The name is written into a local 80-byte buffer with one byte kept back for the terminator, then
// copied, so the result is cut to the capacity of text.
void StatoLName(StrOut text) {
  char name[80] = "";
  Front_PotWindow.statoLName(StrOut(name, sizeof name - 1));
  Assign_Strings(text, StrIn::C(name));
}

// Bits used in this file: 1 selects the 90 V output, 2, 4 and 8 add lines to the options alert,
// and 32 enables the two scale-source items.
uint16_t LiveOptions() { return State_StatoTypes.K.HardwareOptions; }

// The serial number of the live state: at most 8 characters, not ended
// by a zero when it fills them.
void LiveSerial(StrOut text) {
  // Zero-filled with a ninth byte, so the copy is terminated even when all 8 characters are used;
  // the copy stops at the first zero, e.g. "1234" followed by zeros gives "1234".
  char serial[9] = {};
  for (int i = 0; i < 8 && State_StatoTypes.SerialNumber[i] != 0; ++i) serial[i] = State_StatoTypes.SerialNumber[i];
  Assign_Strings(text, StrIn::C(serial));
}

// The L kind is tested first, then K, then code 1; every other code shows the data-acquisition
// interface's name instead of a model.
void ModelName(StrOut text) {
  if (KindL()) {
    StatoLName(text);
  } else if (KindK()) {
    VersionToName_StKPanel(State_StatoTypes.BoardVersion, text);
  } else if (Kind() == 1) {
    VersionToName_StPPanel(State_StatoTypes.BoardVersion, text);
  } else {
    InterfaceName(text);
  }
}

// The version text is filled only for the L, K and code-1 kinds and stays empty otherwise, which
// makes Install_PotMenus leave out the version item. With a title "X", initText becomes
// "Initialize X", or "Initialize X and <interface>" for the L kind, and calibText becomes
// "Calibrate X".
void SerialNoText_10(StrOut title, StrOut initText, StrOut calibText, StrOut versionText) {
  Clear_Strings(versionText);
  if (KindL() || KindK() || Kind() == 1) GetVersionInfo_PotMenus(versionText);
  ModelName(title);
  Assign_Strings(initText, "Initialize ");
  Concat_Strings(initText, StrIn(title.s, title.high));
  if (KindL()) {
    Text40 name;
    InterfaceName(name);
    Concat_Strings(initText, " and ");
    Concat_Strings(initText, StrIn::C(name));
  }
  Assign_Strings(calibText, "Calibrate ");
  Concat_Strings(calibText, StrIn(title.s, title.high));
}

// The number recorded is the item count right after appending, i.e. the new last item's position;
// this only holds because items are always appended at the end.
void AppendAndGetIndex_21(StrIn text, int32_t& item) {
  AppendItem_ModMenus(AmplMenu_2, text);
  item = CountItems_ModMenus(AmplMenu_2);
}

// Shared ending of both E-correction handlers: marks, oscilloscope traces and title all follow the
// new referencing.
void AfterECorrection() {
  Update_PotMenus();
  Services_PotMenus.flushTraces();
  ResetOsciTitle_PotDialog();
}

void SetECorrection_12() {
  // The three referencing items are consecutive, so the offset is the choice: with
  // ECorrectionItem_3 = 1, picking item 3 gives offset 2 ("E vs. OCP"); any offset outside 0 to 2
  // falls back to 0.
  const int32_t offset = SelectedItem_ModMenus - ECorrectionItem_3;
  PotState_PotBase.ECorrection = uint8_t(offset >= 0 && offset <= 2 ? offset : 0);
  AfterECorrection();
}

void SetECorrectionFromData_13() {
  // Only the second of the two consecutive items ("Use Value in Data File") sets the flag; the
  // first clears it.
  PotState_PotBase.ECorrectionFromData = SelectedItem_ModMenus == ECorrFromDataItem_4 + 1;
  AfterECorrection();
}

void ToggleBatchControl_11() {
  // Flips between 0 and 1; any nonzero kind turns into 0.
  Settings_Setup.BatchCommKind = Settings_Setup.BatchCommKind == 0 ? 1 : 0;
  Services_PotMenus.activateBatchComm();
  Update_PotMenus();
}

void SetUpdateDelay_8() {
  // Shows the present delay with 3 digits; cancelling leaves the delay as it was.
  const double answer = Fixed_Alert("Update Delay [s] (default: 0.25s):", PotState_PotBase.UpdateDelay, 3);
  if (Cancelled_Alert) return;
  // A delay of zero or less would run the monitor on every pass.
  PotState_PotBase.UpdateDelay = answer > 0.0 ? answer : 0.25;
  Update_PotMenus();
}

void SetStimRanging_9() {
  // The current scaling depends on stimulus ranging, so it is recomputed before the potentiostat
  // window, when open, is redrawn.
  Settings_Setup.Pot_StimRange = !Settings_Setup.Pot_StimRange;
  UpdateICellScaling_PotDialog();
  if (Window_PotDialog != nullptr) Update_ModDialog(Window_PotDialog);
  Update_PotMenus();
}

void ReInitialize_7() {
  // With status 0 the reset runs at once without a question; otherwise it is refused during
  // acquisition and needs a Yes in the confirmation.
  if (Status_Tanq() != 0) {
    if (State_StimBase.Acquiring) {
      WriteAlertLine_Hooks(" Cannot initialize potentiostat while acquiring! ");
      return;
    }
    char question[120], name[40];
    // The question names the potentiostat when AmplKind is 0 and the interface otherwise.
    if (State_StimBase.AmplKind == 0)
      Assign_Strings(name, StrIn::C(PotName_PotBase));
    else
      InterfaceName(name);
    Assign_Strings(question, "Are you sure you want to initialize the ");
    Concat_Strings(question, StrIn::C(name));
    Concat_Strings(question, " ?");
    Beep_Alert();
    if (!YesNo_Alert(question, true)) return;
  }
  // Order: the amplifier is reset first, then the holding value is sent, then the DACs are reset.
  ResetAmplifier_PotDialog(true);
  Services_PotDialog.setVHold();
  ResetDacs_IOControls();
}

void ScaleFromEEPROM_14() {
  // Both scale items only switch the StKInit flag; Update_PotMenus moves the check mark to match.
  ScaleFromDisk_StKInit = false;
  Update_PotMenus();
}

void ScaleFromDisk_15() {
  ScaleFromDisk_StKInit = true;
  Update_PotMenus();
}

void JoinUnits_16() { JoinUnits_Tanq(); }
void SplitUnits_17() { SplitUnits_Tanq(); }

void CalibrateEIS() { Services_PotMenus.calibrateEIS(); }

void ShowHardwareOptions_20() {
  // version holds BoardVersion as a single character followed by a terminator.
  char line1[129], line2[129], line3[129], serial[9], version[2] = {State_StatoTypes.BoardVersion, 0};
  Assign_Strings(line1, StrIn::C(PotName_PotBase));
  Concat_Strings(line1, ", version ");
  Concat_Strings(line1, StrIn::C(version));
  Concat_Strings(line1, StrIn::C(LF_Alert));
  Concat_Strings(line1, "Serial number: ");
  LiveSerial(serial);
  // An empty serial number is shown as "000000".
  Concat_Strings(line1, serial[0] != 0 ? StrIn::C(serial) : StrIn("000000"));

  InterfaceName(line2);
  if (LoxarD()) {
    int32_t driver = 0, firmware = 0, logic = 0;
    // The driver, firmware and logic versions are appended only when GetVersions_LoxarDInterface
    // returns 0.
    if (GetVersions_LoxarDInterface(0, driver, firmware, logic) == 0) {
      char versions[96];
      std::snprintf(versions, sizeof versions, " (Driver: %d, Firmware: %d, FPGA: %d)", int(driver), int(firmware),
                    int(logic));
      Concat_Strings(line2, StrIn::C(versions));
    }
  }
  Concat_Strings(line2, StrIn::C(LF_Alert));
  if (PotState_PotBase.DeviceNumber[0] != 0) {
    // Up to 16 characters are copied into a zero-filled 17-byte buffer, so the text is always
    // terminated.
    char device[17] = {};
    for (int i = 0; i < 16 && PotState_PotBase.DeviceNumber[i] != 0; ++i) device[i] = PotState_PotBase.DeviceNumber[i];
    Concat_Strings(line2, "device number: ");
    Concat_Strings(line2, StrIn::C(device));
  }
  Concat_Strings(line2, StrIn::C(LF_Alert));

  Clear_Strings(line3);
  // Only the K kind reads the option bits; code 1 asks the panel for the 90 V output, and every
  // other kind leaves the third line empty.
  if (KindK()) {
    const uint16_t options = LiveOptions();
    Assign_Strings(line3, "V-output range:  ");
    Concat_Strings(line3, (options & 1) != 0 ? "90V" : "10V");
    if ((options & 2) != 0) Concat_Strings(line3, "Has 10Hz Ctrl-Bandwidth  ");
    if ((options & 4) != 0) Concat_Strings(line3, "Has 300kHz Ctrl-Bandwidth  ");
    Concat_Strings(line3, StrIn::C(LF_Alert));
    if ((options & 8) != 0) Concat_Strings(line3, "Has CurrF1Max  ");
  } else if (Kind() == 1) {
    Assign_Strings(line3, "V-output range:  ");
    Concat_Strings(line3, Has90V_StPPanel() ? "90V" : "10V");
  }
  Big_Alert(line1, line2, line3, "");
}

}  // namespace

// The L kind takes its serial from PotState_PotBase (8 bytes, terminated at index 8), while K and
// code 1 take it from the live state. "n.a." stands in when the first byte is 0, and any other
// kind leaves text empty.
void GetVersionInfo_PotMenus(StrOut text) {
  Clear_Strings(text);
  char serial[17];
  if (KindL()) {
    StatoLName(text);
    Concat_Strings(text, ", Serial No ");
    for (int i = 0; i < 8; ++i) serial[i] = PotState_PotBase.SerialNumber[i];
    serial[8] = 0;
    Concat_Strings(text, serial[0] != 0 ? StrIn::C(serial) : StrIn("n.a."));
  } else if (KindK() || Kind() == 1) {
    ModelName(text);
    Concat_Strings(text, ", Serial No ");
    LiveSerial(serial);
    Concat_Strings(text, serial[0] != 0 ? StrIn::C(serial) : StrIn("n.a."));
    // The 90 V output comes from option bit 1 for the K kind and from the panel for code 1.
    const bool has90V = KindK() ? (LiveOptions() & 1) != 0 : Has90V_StPPanel();
    if (has90V) Concat_Strings(text, " (90V)");
  }
}

void Install_PotMenus() {
  // Decides below whether Initialize and both calibration items can be chosen.
  const bool acquisition = !State_StimBase.NoAcquisition;
  // Cleared first so that numbers from an earlier menu never stay on items this build leaves out.
  ECorrectionItem_3 = ECorrFromDataItem_4 = BatchCommItem_5 = UpdateDelayItem_6 = StimRangingItem_7 = 0;
  InitializeItem_8 = CalibrateItem_9 = CalibrateEISItem_10 = ScaleFromEEPROMItem_11 = ScaleFromDiskItem_12 = 0;
  JoinUnitsItem_13 = SplitUnitsItem_14 = VersionInfoItem_15 = 0;
  Text40 title, initText, calibText;
  char versionText[129];
  SerialNoText_10(title, initText, calibText, versionText);
  const uint8_t k = Kind();
  // Only the known kinds put the model name in the menu title; all others use "Potentiostat".
  const bool titled = k == 1 || KindK() || KindL();
  CreateNamedMenu_ModMenus(AmplMenu_2, "AmplMenu", titled ? StrIn::C(title) : StrIn("Potentiostat"));
  // If the menu cannot be created, every item number stays 0, so Update_PotMenus and the handlers
  // change nothing.
  if (AmplMenu_2 == 0) return;
  // Only the first item of each group is recorded; the rest are reached as first + offset, so each
  // group must be appended without gaps.
  int32_t dummy = 0;
  if (!AmplOnly_StimBase) {
    AppendAndGetIndex_21("E vs. Reference", ECorrectionItem_3);
    AppendAndGetIndex_21("E vs. HE", dummy);
    AppendAndGetIndex_21("E vs. OCP", dummy);
    AppendItem_ModMenus(AmplMenu_2, "-");
    AppendAndGetIndex_21("Use Present Value", ECorrFromDataItem_4);
    AppendAndGetIndex_21("Use Value in Data File", dummy);
    AppendItem_ModMenus(AmplMenu_2, "-");
  } else {
    AppendAndGetIndex_21("Enable Batch Control", BatchCommItem_5);
  }
  AppendAndGetIndex_21("Update Delay", UpdateDelayItem_6);
  if (k == 1) AppendAndGetIndex_21("Stimulus Ranging", StimRangingItem_7);
  AppendItem_ModMenus(AmplMenu_2, "-");
  AppendAndGetIndex_21(initText, InitializeItem_8);
  if (k == 1 || KindK()) AppendAndGetIndex_21(calibText, CalibrateItem_9);
  if (k == 1) AppendAndGetIndex_21("Calibrate EIS", CalibrateEISItem_10);
  if (KindK()) {
    AppendItem_ModMenus(AmplMenu_2, "-");
    AppendAndGetIndex_21("Scale from/to EEPROM", ScaleFromEEPROMItem_11);
    AppendAndGetIndex_21("Scale from/to Disk", ScaleFromDiskItem_12);
  }
  if (LoxarD()) {
    AppendItem_ModMenus(AmplMenu_2, "-");
    AppendAndGetIndex_21("Join Two Units", JoinUnitsItem_13);
    AppendAndGetIndex_21("Split Units", SplitUnitsItem_14);
  }
  // The version item exists only when SerialNoText_10 produced a text, i.e. for the L, K and
  // code-1 kinds.
  if (versionText[0] != 0) {
    AppendItem_ModMenus(AmplMenu_2, "-");
    AppendAndGetIndex_21(versionText, VersionInfoItem_15);
  }
  // The menu goes into the menu bar only after all items are appended.
  AppendMenu_ModMenus(AmplMenu_2);
  const int32_t m = AmplMenu_2;
  if (ECorrectionItem_3 != 0)
    for (int32_t i = 0; i < 3; ++i) SetItemProc_ModMenus(m, ECorrectionItem_3 + i, SetECorrection_12);
  if (ECorrFromDataItem_4 != 0)
    for (int32_t i = 0; i < 2; ++i) SetItemProc_ModMenus(m, ECorrFromDataItem_4 + i, SetECorrectionFromData_13);
  if (BatchCommItem_5 != 0) SetItemProc_ModMenus(m, BatchCommItem_5, ToggleBatchControl_11);
  // Update Delay and Initialize are appended in every configuration, so their handlers are bound
  // without a test.
  SetItemProc_ModMenus(m, UpdateDelayItem_6, SetUpdateDelay_8);
  if (StimRangingItem_7 != 0) SetItemProc_ModMenus(m, StimRangingItem_7, SetStimRanging_9);
  SetItemProc_ModMenus(m, InitializeItem_8, ReInitialize_7);
  if (CalibrateItem_9 != 0) SetItemProc_ModMenus(m, CalibrateItem_9, Calibrate_PotDebug);
  if (CalibrateEISItem_10 != 0) SetItemProc_ModMenus(m, CalibrateEISItem_10, CalibrateEIS);
  if (ScaleFromEEPROMItem_11 != 0) SetItemProc_ModMenus(m, ScaleFromEEPROMItem_11, ScaleFromEEPROM_14);
  if (ScaleFromDiskItem_12 != 0) SetItemProc_ModMenus(m, ScaleFromDiskItem_12, ScaleFromDisk_15);
  if (JoinUnitsItem_13 != 0) SetItemProc_ModMenus(m, JoinUnitsItem_13, JoinUnits_16);
  if (SplitUnitsItem_14 != 0) SetItemProc_ModMenus(m, SplitUnitsItem_14, SplitUnits_17);
  if (VersionInfoItem_15 != 0) SetItemProc_ModMenus(m, VersionInfoItem_15, ShowHardwareOptions_20);
  // Initialize and both calibrations are enabled only when the program runs with acquisition.
  for (int32_t item : {InitializeItem_8, CalibrateItem_9, CalibrateEISItem_10})
    if (item != 0) EnableItem_ModMenus(m, item, acquisition);
  Update_PotMenus();
}

void Update_PotMenus() {
  const int32_t m = AmplMenu_2;
  if (m == 0) return;
  // In amplifier-only mode the referencing groups are not made, so their marks are skipped.
  if (!AmplOnly_StimBase && ECorrectionItem_3 != 0) {
    for (int32_t i = 0; i < 3; ++i) CheckItem_ModMenus(m, ECorrectionItem_3 + i, PotState_PotBase.ECorrection == i);
    // The two "Use" items are marked as opposites of the same flag.
    CheckItem_ModMenus(m, ECorrFromDataItem_4, !PotState_PotBase.ECorrectionFromData);
    CheckItem_ModMenus(m, ECorrFromDataItem_4 + 1, PotState_PotBase.ECorrectionFromData);
  }
  if (BatchCommItem_5 != 0) CheckItem_ModMenus(m, BatchCommItem_5, Settings_Setup.BatchCommKind != 0);
  if (KindK()) {
    // Option bit 32 enables both scale-source items; the check mark shows which source StKInit
    // uses.
    const bool scale = (LiveOptions() & 32) != 0;
    EnableItem_ModMenus(m, ScaleFromEEPROMItem_11, scale);
    EnableItem_ModMenus(m, ScaleFromDiskItem_12, scale);
    CheckItem_ModMenus(m, ScaleFromEEPROMItem_11, !ScaleFromDisk_StKInit);
    CheckItem_ModMenus(m, ScaleFromDiskItem_12, ScaleFromDisk_StKInit);
  } else if (Kind() == 1 && StimRangingItem_7 != 0) {
    CheckItem_ModMenus(m, StimRangingItem_7, Settings_Setup.Pot_StimRange);
  }
  // The Join and Split items are re-enabled on each update while a Loxar D board is present.
  if (LoxarD() && JoinUnitsItem_13 != 0) {
    EnableItem_ModMenus(m, JoinUnitsItem_13, true);
    EnableItem_ModMenus(m, SplitUnitsItem_14, true);
  }
}

// Re-labels the Initialize, Calibrate and version items after the model may have changed. The
// calibration text becomes "-" when AmplKind is nonzero, and an empty version text becomes "-".
// The texts are composed before the check for a missing menu.
void UpdateInfo_PotMenus() {
  Text40 title, initText, calibText;
  char versionText[129];
  SerialNoText_10(title, initText, calibText, versionText);
  if (State_StimBase.AmplKind != 0) Assign_Strings(calibText, "-");
  if (versionText[0] == 0) Assign_Strings(versionText, "-");
  if (AmplMenu_2 == 0) return;
  SetItemText_ModMenus(AmplMenu_2, InitializeItem_8, initText);
  SetItemText_ModMenus(AmplMenu_2, CalibrateItem_9, calibText);
  SetItemText_ModMenus(AmplMenu_2, VersionInfoItem_15, versionText);
}

// Deletes the menu if present and leaves AmplMenu_2 at 0 in both cases.
void Shutdown_PotMenus() {
  if (AmplMenu_2 != 0) DeleteMenu_ModMenus(AmplMenu_2);
  AmplMenu_2 = 0;
}

// Resets the menu and every item number to "not made" without touching any menu.
void InitModule_PotMenus() {
  AmplMenu_2 = 0;
  ECorrectionItem_3 = ECorrFromDataItem_4 = BatchCommItem_5 = UpdateDelayItem_6 = StimRangingItem_7 = 0;
  InitializeItem_8 = CalibrateItem_9 = CalibrateEISItem_10 = ScaleFromEEPROMItem_11 = ScaleFromDiskItem_12 = 0;
  JoinUnitsItem_13 = SplitUnitsItem_14 = VersionInfoItem_15 = 0;
}
