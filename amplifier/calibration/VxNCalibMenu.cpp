// The "Calibrate" menu, the start and end of the tester modules, and the
// procedures the calibration and the self test share.
#include "amplifier/calibration/VxNCalibMenu.h"

#include <cmath>
#include <cstring>
#include <string>

#include "amplifier/VexaNBase.h"
#include "amplifier/VexaNFiles.h"
#include "amplifier/VexaNInit.h"
#include "amplifier/VexaNMenus.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "amplifier/calibration/VxNTester.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "text/TermWindow.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

// Handle of the calibrate menu; 0 means no menu exists.
int32_t Menu_VxNCalibMenu = 0;
// Item numbers of the optional items. A 0 keeps an item out of the menu and out of
// UpdateVersionMenu.
int32_t iJoinUnits_VxNCalibMenu = 0;
int32_t iSplitUnits_VxNCalibMenu = 0;
int32_t iWriteFPGA_VxNCalibMenu = 0;
int32_t iWriteFirmware_VxNCalibMenu = 0;
int32_t iIdentify_VxNCalibMenu = 0;
int32_t iWriteInfo_VxNCalibMenu = 0;
// Called after the external corrections. Install and InitModule set it to NoProc_ModDialogUt when
// given none, so it is never null.
void (*Sync_GUI_ToAmplProc)() = NoProc_ModDialogUt;
// The result records of the active board and probe, set by InitResults and
// SetResultsPointers_VxNTestUt. ReadProtocol does nothing while any of them is null.
VxNMuxResults* MuxTest_VxNCalibMenu = nullptr;
VxNResults* Results_VxNCalibMenu = nullptr;
VxNHFResults* HFResults_VxNCalibMenu = nullptr;
// Name of the range file. ProtocolPath holds its directory, including the trailing slash.
char RangesName_VxNCalibMenu[256] = "";
char ProtocolPath_VxNCalibMenu[256] = "";
char TempFileName_VxNCalibMenu[256] = "";

namespace {

// Makes sure TestBase and Protocol are started only once across repeated InitModule calls.
bool initialized = false;

// The fixed items.
constexpr int32_t kCalibrate = 1, kFullTest = 2, kExtGain = 3, kExtZero = 4, kFromEEPROM = 6, kFromDisk = 7,
                  kSaveProtocol = 9, kPrintProtocol = 10;

// The string must live through the call, which holds for every use here: a named string or a
// temporary in the same expression.
StrIn S(const std::string& s) { return StrIn::C(s.c_str()); }

// Copies at most size - 1 characters and always terminates the target; size must be above 0.
void Put(char* target, size_t size, const std::string& text) {
  std::strncpy(target, text.c_str(), size - 1);
  target[size - 1] = 0;
}

// Title_VxNBase may fill its array without a terminator, so its length is bounded by the array
// size.
std::string Title() { return std::string(Title_VxNBase, strnlen(Title_VxNBase, sizeof Title_VxNBase)); }

// Gives the variable the next free number when it has none.
void NextMenu(int32_t& item, int32_t& next) {
  if (item == 0) item = next++;
}

// Items are appended in order, so an item's number must match its position. That gives 1..4, a
// separator at 5, then 6 and 7, a separator at 8, then 9 and 10, and a separator at 11. The
// optional items start at 12.
void AppendMenuItemAndProc(int32_t item, const char* text, MenuProc proc) {
  if (item <= 0) return;
  AppendItem_ModMenus(Menu_VxNCalibMenu, StrIn::C(text));
  SetItemProc_ModMenus(Menu_VxNCalibMenu, item, proc);
}

// Clears the error count and the test state flags, and turns the protocol comparison on.
void ResetTestSwitches() {
  TestErrors_Protocol = 0;
  DataPlotting_TestBase = false;
  Pausing_TestBase = false;
  Aborted_TestBase = false;
  Stopped_TestBase = false;
  Continue_TestBase = false;
  WriteState_TestBase = false;
  DoCompare_Protocol = true;
  ShowLimits_Protocol = false;
  TestWriteMode_ADMeasure = 0;
}

void InitResults() {
  InitAllResults_VxNTestUt(0.02, 0.025, MuxTest_VxNCalibMenu, Results_VxNCalibMenu, HFResults_VxNCalibMenu);
}

// While null, the firmware item does nothing.
void (*firmwareProc)() = nullptr;

void FirmwareItem() {
  if (firmwareProc != nullptr) firmwareProc();
}

// The three values of a correction dialog until they pass the check or
// the user gives up; FALSE to change nothing.
bool AskThree(const char* title, const char* l1, const char* l2, const char* l3, double values[3],
              bool (*check)(double, bool&)) {
  for (;;) {
    if (!Three_InputDialog(StrIn::C(title), StrIn::C(l1), &values[0], LongReal_InputDialog, StrIn::C(l2),
                           &values[1], LongReal_InputDialog, StrIn::C(l3), &values[2], LongReal_InputDialog))
      return false;
    bool passed = true, giveUp = false;
    // Checking stops at the first value that fails. That check's giveUp answer decides between
    // quitting and showing the dialog again with the values typed.
    for (int32_t i = 0; i < 3 && passed; ++i) passed = check(values[i], giveUp);
    if (passed) return true;
    if (giveUp) return false;
  }
}

}  // namespace

// ---- the menu ----

void Install_VxNCalibMenu(bool asSubmenu, void (*sync)(), void (*firmware)()) {
  Shutdown_VxNTestGraphics();
  InitResults();
  MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(RangesName_VxNCalibMenu));
  ResetTestSwitches();
  Sync_GUI_ToAmplProc = sync != nullptr ? sync : NoProc_ModDialogUt;
  firmwareProc = firmware;
  // Numbers are handed out anew at each install. In a submenu the optional items stay 0, so they
  // are neither appended nor enabled.
  iJoinUnits_VxNCalibMenu = iSplitUnits_VxNCalibMenu = iWriteFPGA_VxNCalibMenu = iWriteFirmware_VxNCalibMenu =
      iIdentify_VxNCalibMenu = iWriteInfo_VxNCalibMenu = 0;
  if (!asSubmenu) {
    // The resulting numbers are join 12, split 13, FPGA 14, firmware 15 and identify 16. The
    // separator takes 17 and the version item 18.
    int32_t next = 12;
    NextMenu(iJoinUnits_VxNCalibMenu, next);
    NextMenu(iSplitUnits_VxNCalibMenu, next);
    NextMenu(iWriteFPGA_VxNCalibMenu, next);
    NextMenu(iWriteFirmware_VxNCalibMenu, next);
    NextMenu(iIdentify_VxNCalibMenu, next);
    ++next;  // the separator before the version item
    NextMenu(iWriteInfo_VxNCalibMenu, next);
  }
  // The menu is rebuilt each time. A handle that is still 0 after creation ends the install.
  if (Menu_VxNCalibMenu != 0) DeleteMenu_ModMenus(Menu_VxNCalibMenu);
  CreateMenu_ModMenus(Menu_VxNCalibMenu, StrIn::C("Calibrate"));
  if (Menu_VxNCalibMenu == 0) return;
  AppendMenuItemAndProc(kCalibrate, "Calibrate", VexaTCalibration_VxNCalibMenu);
  AppendMenuItemAndProc(kFullTest, "Full Test", TestAll_VxNCalibMenu);
  AppendMenuItemAndProc(kExtGain, "External Gain Calibration", ExternalGainCalibration_VxNCalibMenu);
  AppendMenuItemAndProc(kExtZero, "External Zero Calibration", ExternalZeroCalibration_VxNCalibMenu);
  AppendItem_ModMenus(Menu_VxNCalibMenu, StrIn::C("-"));
  AppendMenuItemAndProc(kFromEEPROM, "Scale from/to EEPROM", ScaleFromEEPROM_VxNCalibMenu);
  AppendMenuItemAndProc(kFromDisk, "Scale from/to Disk", ScaleFromDisk_VxNCalibMenu);
  AppendItem_ModMenus(Menu_VxNCalibMenu, StrIn::C("-"));
  AppendMenuItemAndProc(kSaveProtocol, "Save Protocol", WriteAllProtocolFiles_VxNCalibMenu);
  AppendMenuItemAndProc(kPrintProtocol, "Print Protocol File", PrintProtocolFile_VxNCalibMenu);
  if (!asSubmenu) {
    AppendItem_ModMenus(Menu_VxNCalibMenu, StrIn::C("-"));
    AppendMenuItemAndProc(iJoinUnits_VxNCalibMenu, "Join Units", JoinUnits_VxNCalibMenu);
    AppendMenuItemAndProc(iSplitUnits_VxNCalibMenu, "Split Units", SplitUnits_VxNCalibMenu);
    AppendMenuItemAndProc(iWriteFPGA_VxNCalibMenu, "Upgrade FPGA", WriteFPGA_VxNCalibMenu);
    AppendMenuItemAndProc(iWriteFirmware_VxNCalibMenu, "Upgrade Firmware", FirmwareItem);
    AppendMenuItemAndProc(iIdentify_VxNCalibMenu, "Identify Amplifier Unit", IdentifyBoard_VxNCalibMenu);
    AppendItem_ModMenus(Menu_VxNCalibMenu, StrIn::C("-"));
    AppendMenuItemAndProc(iWriteInfo_VxNCalibMenu, "Version Information", ShowHardwareOptions_VexaNMenus);
  }
  // As a submenu it is attached only when the host menu and its calibrate item exist; otherwise it
  // stays unattached.
  if (asSubmenu && VexaNMenu_VexaNMenus != 0 && Items_VexaNMenus.calibrate != 0)
    AttachMenu_ModMenus(Menu_VxNCalibMenu, VexaNMenu_VexaNMenus, Items_VexaNMenus.calibrate);
  else if (!asSubmenu)
    AppendMenu_ModMenus(Menu_VxNCalibMenu);
  UpdateVersionMenu_VxNCalibMenu();
}

bool EnableLoxarDFunctions_VxNCalibMenu() { return GetBoardType_VxNAD() == 3; }

void UpdateVersionMenu_VxNCalibMenu() {
  const int32_t m = Menu_VxNCalibMenu;
  if (m == 0) return;
  const bool loxar = EnableLoxarDFunctions_VxNCalibMenu();
  const bool open = Status_Tanq() != 0;
  // The calibration items need an open interface and an amplifier kind above 1.
  const bool ampl = open && State_VxNTypes.AmplKind > 1;
  // The EEPROM choice needs bit 8192 of the hardware version and selector 0. Without it, the disk
  // item is always shown checked.
  const bool eeprom = (HardwareVersion_VxNBase & 8192) != 0 && State_VxNTypes.Selector == 0;
  const bool disk = eeprom ? ScaleFromDisk_VxNBase : true;
  if (iWriteInfo_VxNCalibMenu != 0) {
    char text[256] = "Version Information";
    // While the interface is open, the item shows the version information instead of its name.
    if (open) GetVersionInfo_VexaNMenus(StrOut(text));
    SetItemText_ModMenus(m, iWriteInfo_VxNCalibMenu, StrIn::C(text));
  }
  for (int32_t item : {kCalibrate, kFullTest, kExtGain, kExtZero, kSaveProtocol, kPrintProtocol})
    EnableItem_ModMenus(m, item, ampl);
  EnableItem_ModMenus(m, kFromEEPROM, ampl && eeprom);
  EnableItem_ModMenus(m, kFromDisk, ampl && eeprom);
  if (iJoinUnits_VxNCalibMenu != 0) EnableItem_ModMenus(m, iJoinUnits_VxNCalibMenu, loxar);
  if (iSplitUnits_VxNCalibMenu != 0) EnableItem_ModMenus(m, iSplitUnits_VxNCalibMenu, loxar);
  if (iWriteFPGA_VxNCalibMenu != 0) EnableItem_ModMenus(m, iWriteFPGA_VxNCalibMenu, loxar);
  if (iIdentify_VxNCalibMenu != 0) EnableItem_ModMenus(m, iIdentify_VxNCalibMenu, ampl && GetActiveUnits_Tanq() > 1);
  if (iWriteInfo_VxNCalibMenu != 0) EnableItem_ModMenus(m, iWriteInfo_VxNCalibMenu, open);
  if (iWriteFirmware_VxNCalibMenu != 0)
    EnableItem_ModMenus(m, iWriteFirmware_VxNCalibMenu,
                        VexaEKind_VxNBase(BoardVersion_VxNBase) == 2 ? true : loxar);
  CheckItem_ModMenus(m, kFromEEPROM, !disk);
  CheckItem_ModMenus(m, kFromDisk, disk);
  AdjustMenus_ModMenus(true);
}

void ScaleFromEEPROM_VxNCalibMenu() {
  ScaleFromDisk_VxNBase = false;
  UpdateVersionMenu_VxNCalibMenu();
}

void ScaleFromDisk_VxNCalibMenu() {
  ScaleFromDisk_VxNBase = true;
  UpdateVersionMenu_VxNCalibMenu();
}

void ExternalGainCalibration_VxNCalibMenu() {
  double values[3] = {Scale_VxNScale.GainFactor[0], Scale_VxNScale.GainFactor[1], Scale_VxNScale.GainFactor[2]};
  if (!AskThree("External Gain Correction Factors:", "   Gain [0.005..0.2mV/pA]", "   Gain [0.5..20mV/pA]",
                "   Gain [50..2000mV/pA]", values, CheckFactor_VxNCalibMenu))
    return;
  // FixGain skips a factor whose trim value would leave the DAC range. The current range is then
  // set again with the changed scale.
  for (int32_t r = 0; r < 3; ++r) FixGain_VxNCalibMenu(r, values[r]);
  SetRange_VxNPanel(State_VxNTypes.Range);
  SaveScaleFile_VxNCalibMenu();
  Sync_GUI_ToAmplProc();
}

void ExternalZeroCalibration_VxNCalibMenu() {
  double values[3] = {Scale_VxNScale.RangeVpOffset[0], Scale_VxNScale.RangeVpOffset[1],
                      Scale_VxNScale.RangeVpOffset[2]};
  if (!AskThree("External Zero Offsets:", "   Offset [V] of low range", "   Offset [V] of med. range",
                "   Offset [V] of high range", values, CheckOffset_VxNCalibMenu))
    return;
  // Offsets are stored exactly as entered.
  for (int32_t r = 0; r < 3; ++r) Scale_VxNScale.RangeVpOffset[r] = values[r];
  SetRange_VxNPanel(State_VxNTypes.Range);
  SaveScaleFile_VxNCalibMenu();
  Sync_GUI_ToAmplProc();
}

void JoinUnits_VxNCalibMenu() {
  JoinUnits_Tanq();
  // The units have changed, so the amplifier set-up is shut down.
  Shutdown_VexaNInit();
}

void SplitUnits_VxNCalibMenu() {
  SplitUnits_Tanq();
  Shutdown_VexaNInit();
}

void WriteFPGA_VxNCalibMenu() { OK_Alert(StrIn::C("Function requires \"Windows\".")); }

void IdentifyBoard_VxNCalibMenu() { IdentifyActiveRack_VxNTestUt(); }

namespace {

// Exactly one device with exactly one unit; the tools' error text or the
// count's alert otherwise.
bool CheckDeviceAndUnitCount() {
  int32_t devices = 0;
  if (!OpenIfNotOpen_LoxarDTools() || !GetDeviceCount_LoxarDTools(devices)) {
    OK_Alert(StrIn::C(ErrorMessage_LoxarDTools));
    return false;
  }
  const char* message = nullptr;
  if (devices <= 0) {
    message = "Error: no Loxar D devices found!";
  } else if (devices >= 2) {
    message = "Error: multiple Loxar D device connected - only one allowed!";
  } else {
    const int32_t units = GetUnitCount_LoxarDTools();
    if (units <= 0)
      message = "Error: no unit found in this device!";
    else if (units >= 2)
      message = "Error: this device has more than one unit. Split it first!";
  }
  if (message == nullptr) return true;
  OK_Alert(StrIn::C(message));
  return false;
}

void Save_LoxarD_Calibration() {
  if (!ReadDeviceInformation_LoxarDTools(0)) {
    WriteLine_TermIO(StrIn::C("LoxarD device information could not be read."));
    return;
  }
  char serial[64] = "";
  GetUnitSerialNumber_LoxarDInterface(1, StrOut(serial));
  // The name takes at most 6 characters of the serial: serial 123456789 gives
  // LoxarDCalib_123456.txt.
  const std::string name = "LoxarDCalib_" + std::string(serial, strnlen(serial, 6)) + ".txt";
  char full[256] = "";
  ExtendFileName_IOBase(S(name), StrOut(full));
  const bool saved = SaveCalibInfoAsASCII_LoxarDTools(StrIn::C(full), false);
  // A message line is written whether or not the save worked.
  const std::string line = std::string(saved ? "LoxarD-Calibration saved to: " : "Error saving LoxarD-Calibration: ") +
                           "\"" + full + "\"";
  WriteLine_TermIO(S(line));
}

}  // namespace

void LoxarD_WriteFirmware_VxNCalibMenu() {
  char path[256] = "";
  if (!Select_FileSelect(StrOut(path), StrIn::C("*.VXA"), 1, StrIn::C("Select Firmware File:"))) return;
  // The file is chosen before the device check, and the calibration is saved before the firmware
  // is written.
  if (!CheckDeviceAndUnitCount()) return;
  Save_LoxarD_Calibration();
  if (!WriteFirmware_LoxarDTools(StrIn::C(path), -1)) OK_Alert(StrIn::C(ErrorMessage_LoxarDTools));
  // The shutdown and the power-cycle alert follow even when writing failed, after its error alert.
  Shutdown_VexaNInit();
  OK_Alert(StrIn::C("Power now the unit off and on again."));
}

// ---- module start and end ----

void InitModule_VxNCalibMenu() {
  if (!initialized) {
    initialized = true;
    InitModule_TestBase();
    InitModule_Protocol();
  }
  // Resets the handle without deleting the menu; Shutdown deletes it first. RangesName keeps its
  // value.
  Menu_VxNCalibMenu = 0;
  iJoinUnits_VxNCalibMenu = iSplitUnits_VxNCalibMenu = iWriteFPGA_VxNCalibMenu = iWriteFirmware_VxNCalibMenu =
      iIdentify_VxNCalibMenu = iWriteInfo_VxNCalibMenu = 0;
  Sync_GUI_ToAmplProc = NoProc_ModDialogUt;
  firmwareProc = nullptr;
  ProtocolPath_VxNCalibMenu[0] = 0;
  TempFileName_VxNCalibMenu[0] = 0;
  MuxTest_VxNCalibMenu = nullptr;
  Results_VxNCalibMenu = nullptr;
  HFResults_VxNCalibMenu = nullptr;
}

void Shutdown_VxNCalibMenu() {
  if (Menu_VxNCalibMenu != 0) DeleteMenu_ModMenus(Menu_VxNCalibMenu);
  InitModule_VxNCalibMenu();
}

void InitTesterModules_VxNCalibMenu() {
  InitModule_VxNCalibMenu();
  // The result store's start clears the HF limits: they are set after it.
  InitAllModules_VxNTester();
  InitResults();
  InitModule_LoxarDTools();
}

void ShutdownTesterModules_VxNCalibMenu() {
  Shutdown_VxNCalibMenu();
  Shutdown_VxNCalHF();
  Shutdown_VxNTestGraphics();
  Shutdown_VxNTestUt();
}

// ---- shared procedures ----

void AppendAmplName_VxNCalibMenu(StrOut text, bool withBoard, bool withProbe) {
  // For example, title VexaN with 4 boards, board 1 and selector 3 gives "VexaN/4, 2. amplifier,
  // 3. probe". The board is shown counting from 1, the selector as stored.
  std::string s = Title();
  if (IsVexaNN_VxNBase) {
    s += "/" + std::to_string(VxNBoards_VxNBase);
    if (withBoard) s += ", " + std::to_string(State_VxNTypes.Board + 1) + ". amplifier";
  }
  if (withProbe && MaxSelectors_VxNBase > 0) s += ", " + std::to_string(State_VxNTypes.Selector) + ". probe";
  Concat_Strings(text, S(s));
}

bool AllSelector_VxNCalibMenu(StrIn verb, StrIn duration, bool& all) {
  all = false;
  Beep_Alert();
  // Each length is bounded by high + 1 characters.
  const std::string v(verb.s, strnlen(verb.s, size_t(verb.high) + 1));
  const std::string d(duration.s, strnlen(duration.s, size_t(duration.high) + 1));
  char name[80] = "";
  AppendAmplName_VxNCalibMenu(StrOut(name), true, true);
  std::string message = v + " the " + name + "." + LF_Alert;
  // With several boards or probes, the user chooses. All (3) starts at board 0 and probe 1, Active
  // Only (2) keeps the present unit, and anything else cancels.
  if (IsVexaNN_VxNBase || MaxSelectors_VxNBase > 0) {
    const std::string unit = MaxSelectors_VxNBase > 0 ? "probe" : "amplifier";
    message += std::string(LF_Alert) + "This will take about " + d + " for each " + unit + "." + LF_Alert + LF_Alert +
               v + " all or the active " + unit + " only:";
    switch (Choice_Alert(S(message), StrIn::C("Cancel"), StrIn::C("Active Only"), StrIn::C("All"), 3)) {
      case 3:
        all = true;
        SetVexaBoard_VxNCalibMenu(0);
        if (MaxSelectors_VxNBase > 0) SetSelector_VxNPanel(1);
        return true;
      case 2:
        return true;
      default:
        return false;
    }
  }
  // With a single unit, only a yes is needed.
  message += "This will take about " + d + ". Do you want to proceed?";
  return YesNo_Alert(S(message), true);
}

bool PrepareVexaN_VxNCalibMenu(bool flag) {
  // Fast high and Vref x2 are switched off before initialisation.
  SetCFastHigh_VxNPanel(false);
  SetVrefX2_VxNPanel(false);
  bool failed = false, quit = false;
  InitializeAndCheckForLife_VexaNInit(AmplKind_VxNBase, true, AllowSecondRack_VxNBase, flag, false, failed, quit);
  if (failed) {
    WriteLine_TermIO(S("Initialization of " + Title() + " FAILED !"));
    SetArrowCursor_Mouse();
    return false;
  }
  // The bracket is only a scratch value for SetStart_VxNTester.
  RunBracket_VxNTester scratch{};
  SetStart_VxNTester(scratch);
  return true;
}

void ResetVexaN_VxNCalibMenu(bool /*all*/, bool showAlert) {
  // Remembered because initialisation may change the active board; it is set back afterwards.
  const int32_t board = State_VxNTypes.Board;
  GetDefaultState_VxNPanel();
  LoadTheState_VxNPanel();
  // The reset procedure runs both before and after initialisation, each time after the state is
  // loaded.
  if (ResetProc_VexaNBase != nullptr) ResetProc_VexaNBase();
  bool failed = false, quit = false;
  InitializeAndCheckForLife_VexaNInit(AmplKind_VxNBase, false, AllowSecondRack_VxNBase, true, false, failed, quit);
  SpinCursor = false;
  LoadTheState_VxNPanel();
  if (State_VxNTypes.Board != board) SetVxNBoard_VxNPanel(board);
  if (ResetProc_VexaNBase != nullptr) ResetProc_VexaNBase();
  UpdateVersionMenu_VxNCalibMenu();
  SetArrowCursor_Mouse();
  if (showAlert) OK_Alert(StrIn::C("Amplifier re-initialized!"));
}

void SetVexaBoard_VxNCalibMenu(int32_t board) {
  SetVxNBoard_VxNPanel(board);
  RunBracket_VxNTester scratch{};
  SetStart_VxNTester(scratch);
}

void UpdateAll_VxNCalibMenu() {
  Update_ModDialog(&Dialog_VexaNBase);
  Update_TermWindow();
}

// Probes are stepped first: after the last probe the selector wraps to 1 and the next board
// follows. With 2 probes and 3 boards the order is board 0 probe 1, board 0 probe 2, then board 1
// probe 1. It returns FALSE after the last probe of the last board, with the probe already set
// back to 1.
bool ActivateNext_VxNCalibMenu() {
  if (MaxSelectors_VxNBase > 0) {
    if (State_VxNTypes.Selector < MaxSelectors_VxNBase) {
      SetSelector_VxNPanel(State_VxNTypes.Selector + 1);
      return true;
    }
    SetSelector_VxNPanel(1);
  }
  const int32_t next = State_VxNTypes.Board + 1;
  if (next < VxNBoards_VxNBase) {
    SetVexaBoard_VxNCalibMenu(next);
    return true;
  }
  return false;
}

bool ProtocolRead_VxNCalibMenu() { return Results_VxNCalibMenu != nullptr && Results_VxNCalibMenu->LimitsLoaded; }

void ExtractProtocolPath_VxNCalibMenu(StrIn fileName) {
  const std::string name(fileName.s, strnlen(fileName.s, size_t(fileName.high) + 1));
  // "/data/x.VXA" gives "/data/", and a name without a slash gives an empty path.
  const size_t slash = name.find_last_of('/');
  Put(ProtocolPath_VxNCalibMenu, sizeof ProtocolPath_VxNCalibMenu,
      slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
}

void ReadProtocol_VxNCalibMenu() {
  // A default name is made only when none is set.
  if (RangesName_VxNCalibMenu[0] == 0)
    MakeRangesName_VxNTester(StrIn::C("Selftest_"), StrOut(RangesName_VxNCalibMenu));
  if (MuxTest_VxNCalibMenu == nullptr || Results_VxNCalibMenu == nullptr || HFResults_VxNCalibMenu == nullptr) return;
  const bool read = ReadProtocol_VxNProtocol(StrIn::C(RangesName_VxNCalibMenu), *MuxTest_VxNCalibMenu,
                                             *Results_VxNCalibMenu, *HFResults_VxNCalibMenu);
  // The file dialog appears only when reading failed and no limits are loaded. Cancelling it
  // leaves the results unread.
  if (!read && !ProtocolRead_VxNCalibMenu()) {
    const std::string n(RangesName_VxNCalibMenu);
    const size_t slash = n.find_last_of('/');
    const std::string prompt = "File to load: \"" + (slash == std::string::npos ? n : n.substr(slash + 1)) + "\"";
    char chosen[256] = "";
    if (Select_FileSelect(StrOut(chosen), StrIn::C("*.VXA"), 1, S(prompt))) {
      Put(RangesName_VxNCalibMenu, sizeof RangesName_VxNCalibMenu, chosen);
      if (!ReadProtocol_VxNProtocol(StrIn::C(RangesName_VxNCalibMenu), *MuxTest_VxNCalibMenu, *Results_VxNCalibMenu,
                                    *HFResults_VxNCalibMenu))
        OK_Alert(StrIn::C("Error while loading range file!"));
    }
    UpdateAll_VxNCalibMenu();
  }
  // The path is taken from the range file only while it is still empty.
  if (ProtocolPath_VxNCalibMenu[0] == 0) ExtractProtocolPath_VxNCalibMenu(StrIn::C(RangesName_VxNCalibMenu));
}

bool SetResultsAndReadProtocol_VxNCalibMenu() {
  // Returns FALSE when no records exist for the active board and probe, or when no protocol could
  // be read.
  if (!SetResultsPointers_VxNTestUt(State_VxNTypes.Board, State_VxNTypes.Selector, MuxTest_VxNCalibMenu,
                                    Results_VxNCalibMenu, HFResults_VxNCalibMenu))
    return false;
  FillInfo_VxNProtocol(*Results_VxNCalibMenu);
  if (!ProtocolRead_VxNCalibMenu()) {
    ReadProtocol_VxNCalibMenu();
    if (!ProtocolRead_VxNCalibMenu()) return false;
  }
  CopyProtocols_VxNTestUt(*MuxTest_VxNCalibMenu, *Results_VxNCalibMenu, *HFResults_VxNCalibMenu);
  return true;
}

bool CheckFactor_VxNCalibMenu(double value, bool& giveUp) {
  // The bounds are inclusive, and a value that is not a number fails and is asked for again.
  // giveUp is TRUE unless the user picks New Value (choice 3).
  if (value >= 0.8 && value <= 1.2) return true;
  giveUp = Choice_Alert(StrIn::C("Correction factors must be > 0.8 and < 1.2 !"), StrIn::C(""), StrIn::C("Cancel"),
                        StrIn::C("New Value"), 3) != 3;
  return false;
}

bool CheckOffset_VxNCalibMenu(double value, bool& giveUp) {
  // Offsets pass when they lie within 0.2 V of zero, inclusive; the choice works as for the gain
  // factors.
  if (std::fabs(value) <= 0.2) return true;
  giveUp = Choice_Alert(StrIn::C("Offsets must be <= 0.2V and >= -0.2V !"), StrIn::C(""), StrIn::C("Cancel"),
                        StrIn::C("New Value"), 3) != 3;
  return false;
}

void FixGain_VxNCalibMenu(int32_t range, double factor) {
  if (range < 0 || range > 2) return;
  RangeVars_VxNScale& r = Scale_VxNScale.Ranges[range];
  // The trim scales inversely with the factor: a trim of 2000 at factor 1.0, set to 1.05, gives
  // 1904.76 and is stored as 1905. A result outside about 1..4094 changes neither the trim nor the
  // factor.
  const double d = r.GainTrimDac * Scale_VxNScale.GainFactor[range] / factor;
  if (!(d >= 1.0 && d <= 4093.999999999999)) return;  // also a factor that is no number
  Scale_VxNScale.GainFactor[range] = factor;
  r.GainTrimDac = static_cast<uint16_t>(std::lround(d));
}

void IOErrorAlert_VxNCalibMenu(StrIn text) {
  // The text goes both to the terminal and to an alert.
  WriteAlertLine_TermIO(text);
  IOError_Alert(text);
}

void SaveScaleFile_VxNCalibMenu() {
  // Nothing is printed when AskAndSaveScaleFile_VexaNFiles returns FALSE.
  if (!AskAndSaveScaleFile_VexaNFiles()) return;
  WriteLn_TermIO();
  // The message depends on the target: the named scale file or the scale record.
  if (ScaleFromDisk_VxNBase)
    WriteLine_TermIO(S(std::string("Scale file '") + ScaleFileName_VxNInit + "' saved."));
  else
    WriteLine_TermIO(StrIn::C("Scale record saved."));
}
