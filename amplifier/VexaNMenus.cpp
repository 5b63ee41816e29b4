/*
 * Builds and runs the amplifier menu. Install_VexaNMenus numbers the items from a table of rows,
 * creates the menu and its C-fast submenu, and hooks each item to a handler. UpdateMenu_VexaNMenus
 * then copies the shared amplifier state into enable and check marks. The handlers change globals
 * of the amplifier base modules or the shared state, and those whose item shows a mark call
 * UpdateMenu_VexaNMenus afterwards so the menu keeps in step. The version and hardware-option
 * texts are built from the same globals, and the amplifier kind and the interface board type
 * choose the layout.
 */
#include "amplifier/VexaNMenus.h"

#include <cstring>
#include <string>

#include "amplifier/VexaNBase.h"
#include "amplifier/VexaNFiles.h"
#include "amplifier/VexaNInit.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "core/Decode.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"

// Menu handle, 0 until CreateNamedMenu_ModMenus succeeds; UpdateMenu_VexaNMenus returns at once
// while it is 0.
int32_t VexaNMenu_VexaNMenus = 0;
// Item numbers are filled by Install_VexaNMenus and reset to all zero by InitModule_VexaNMenus and
// Shutdown_VexaNMenus.
VexaNMenuItems Items_VexaNMenus{};

namespace {

// Line break used inside the alert and hardware-option texts.
constexpr const char* kCR = "\r";
// Longest text of each hardware options line; the buffers hold one more character for the
// terminator.
constexpr int32_t kTextHigh = 127;  // the hardware options texts

void Append(StrOut text, const std::string& tail) { Concat_Strings(text, StrIn::C(tail.c_str())); }
void Cat(StrOut text, const char* tail) { Concat_Strings(text, StrIn::C(tail)); }

// Item number 0 means the row was not installed, so no mark is set for it.
void SetMark(int32_t item, bool on) {
  if (item > 0) CheckItem_ModMenus(VexaNMenu_VexaNMenus, item, on);
}

void EnableBackground() {
  BackgroundEnabled_VexaNBase = !BackgroundEnabled_VexaNBase;
  UpdateMenu_VexaNMenus();
}

void ToggleWriteCapTrack() {
  WriteCapTrack_VexaNBase = !WriteCapTrack_VexaNBase;
  UpdateMenu_VexaNMenus();
}

void SetComputedCFast() {
  // The submenu's second item is "Computed", so choosing it sets computed mode and choosing the
  // first item clears it.
  ComputedCFast_VxNBase = SelectedItem_ModMenus == 2;
  UpdateMenu_VexaNMenus();
}

void SetAutoRsComp() {}

void SetSearchDelay() {
  double delay = Fixed_Alert("Search Mode Delay [s] (default: 2s):", State_VxNTypes.SearchModeDelay, 1);
  // The test is negated so that a NaN entry is replaced as well; for example 0.1 becomes 0.3333.
  if (!(delay >= 0.3333)) delay = 0.3333;
  State_VxNTypes.SearchModeDelay = delay;
  SyncCommonParameters_VxNSelect();
}

void SetTimeouts() {
  double cfast = TimeoutCFast_VxNBase, offset = TimeoutOffset_VxNBase, gleak = TimeoutGLeak_VxNBase;
  // Cancelling the dialogue keeps all three timeouts. Otherwise each value under 1 s, and any NaN,
  // becomes 1 s, so 0.5 becomes 1.0.
  if (!Three_InputDialog("Timeout parameters (min=1s, def=8s)", "Auto C-fast [s]", &cfast, LongReal_InputDialog,
                         "Auto Offset [s]", &offset, LongReal_InputDialog, "Auto G-leak [s]", &gleak,
                         LongReal_InputDialog))
    return;
  TimeoutCFast_VxNBase = cfast >= 1.0 ? cfast : 1.0;
  TimeoutOffset_VxNBase = offset >= 1.0 ? offset : 1.0;
  TimeoutGLeak_VxNBase = gleak >= 1.0 ? gleak : 1.0;
}

// Repeats the dialogue until both the amplitude and the cycle count pass, and only then writes all
// three values into the shared state; a cancel leaves the state untouched.
void SetAutoCSlow() {
  double amplitude = State_VxNTypes.AutoCSlowAmplitude;
  int16_t cycles = State_VxNTypes.AutoCSlowCycles;
  double timeout = State_VxNTypes.AutoTimeout;
  bool ok = false;
  do {
    // The dialogue works in millivolts while the state holds volts: 0.005 is shown as 5 and read
    // back as 0.005.
    double millivolts = amplitude * 1000.0;
    if (!Three_InputDialog("Auto C-slow parameters", "Amplitude [mV] (def=5mV)", &millivolts, LongReal_InputDialog,
                           "Cycles (def=10)", &cycles, ShortInt_InputDialog, "Timeout [s] (def=8s)", &timeout,
                           LongReal_InputDialog))
      return;
    amplitude = millivolts * 0.001;
    if (!(timeout >= 1.0)) timeout = 1.0;
    char message[256] = "The C-slow Peak Amplitude ( ";
    char number[40] = "";
    Engineering_Decode(amplitude, number, 7);
    Concat_Strings(message, number);
    // Above 20 mV the value is kept only when the operator picks choice 2. For example, 25 mV
    // gives 0.025 > 0.02, which asks.
    if (amplitude > 0.02) {
      Append(message, std::string("V ) is very large.") + kCR + "Default is 5mV.");
      Beep_Alert();
      ok = Choice_Alert(message, "", "Accept", "Decline", 3) == 2;
    } else if (!(amplitude >= 0.001)) {  // NaN is refused too
      Append(message, std::string("V ) must be  >=  1mV.") + kCR + "Default is 5mV.");
      Beep_Alert();
      OK_Alert(message);
      ok = false;
    } else {
      ok = true;
    }
    // The cycle check runs after the amplitude check and forces another round even when the
    // amplitude was accepted; 3 cycles and 39 cycles both repeat the dialogue.
    if (cycles > 38 || cycles < 4) {
      std::string text = cycles > 38 ? "Too many C-slow Cycles: " : "Too few C-slow Cycles: ";
      text += std::to_string(cycles) + "." + kCR + "Min is 4, max is 38, default is 10.";
      Beep_Alert();
      Choice_Alert(StrIn::C(text.c_str()), "", "", "Ok", 3);
      ok = false;
    }
  } while (!ok);
  State_VxNTypes.AutoTimeout = timeout;
  State_VxNTypes.AutoCSlowAmplitude = amplitude;
  State_VxNTypes.AutoCSlowCycles = cycles;
  SyncCommonParameters_VxNSelect();
}

// Asks for confirmation, naming the amplifier for kinds 2 and up and the interface otherwise. It
// then repeats the start-up under the operator dialogue and rewrites the Info item with the new
// version text.
void InitializeVexaN() {
  char question[160] = "Are you sure you want to RE-INITIALIZE the ";
  if (AmplKind_VxNBase >= 2) {
    Concat_Strings(question, Title_VxNBase);
  } else {
    AppendInterfaceName_VexaNMenus(question);
  }
  Concat_Strings(question, " ?");
  Beep_Alert();
  if (!YesNo_Alert(question, true)) return;
  bool failed = false, quit = false;
  if (AmplKind_VxNBase >= 2) {
    // The reset procedure, when set, runs both before and after the check for life.
    if (ResetProc_VexaNBase != nullptr) ResetProc_VexaNBase();
    // Board settings are not kept, the second rack follows the current setting, scale files are
    // loaded and no exit button is offered.
    InitializeAndCheckForLife_VexaNInit(AmplKind_VxNBase, false, AllowSecondRack_VxNBase, true, false, failed, quit);
    if (ResetProc_VexaNBase != nullptr) ResetProc_VexaNBase();
  } else {
    // Kinds below 2 restart only the interface, with the second rack allowed and the dialogue
    // shown.
    InitializeInterface_VexaNInit(AmplKind_VxNBase, ADBoard_VxNBase, true, true, "", failed, quit);
  }
  char version[256] = "";
  GetVersionInfo_VexaNMenus(version);
  SetItemText_ModMenus(VexaNMenu_VexaNMenus, Items_VexaNMenus.info, version);
}

// Join and split both follow the change with Shutdown_VexaNInit.
void JoinUnits() {
  JoinUnits_Tanq();
  Shutdown_VexaNInit();
}

void SplitUnits() {
  SplitUnits_Tanq();
  Shutdown_VexaNInit();
}

void AppendInterfaceInfo(StrOut text) {
  AppendInterfaceName_VexaNMenus(text);
  int32_t driver = 0, firmware = 0, fpga = 0;
  // Version numbers are added only for board type 3, and only when the version query returns 0.
  if (GetBoardType_Tanq() == 3 && GetVersions_LoxarDInterface(0, driver, firmware, fpga) == 0)
    Append(text, " (Driver: " + std::to_string(driver) + ", Firmware: " + std::to_string(firmware) +
                     ", FPGA: " + std::to_string(fpga) + ")");
}

// Appends the title, "/n" for more than one board, ", Serial No " with the serial when one is set,
// and "-" with the version letter when it is not 0. With two boards and letter 'C' the text ends
// "/2" and "-C".
void GetAmplInfo(StrOut text) {
  Concat_Strings(text, Title_VxNBase);
  if (VxNBoards_VxNBase > 1) Append(text, "/" + std::to_string(VxNBoards_VxNBase));
  if (SerialNumber_VxNBase[0] != 0) {
    Concat_Strings(text, ", Serial No ");
    Concat_Strings(text, SerialNumber_VxNBase);
  }
  if (BoardVersion_VxNBase != 0) Append(text, std::string("-") + BoardVersion_VxNBase);
}

// A version letter counts only when it is above a space, so 0 and ' ' show no letter.
bool HasLetter() { return BoardVersion_VxNBase > ' '; }

}  // namespace

// Resets the globals only; it deletes no menu.
void InitModule_VexaNMenus() {
  VexaNMenu_VexaNMenus = 0;
  Items_VexaNMenus = VexaNMenuItems{};
}

void AppendInterfaceName_VexaNMenus(StrOut text) {
  char name[40] = "";
  ToInterfaceName_TanqBase(GetBoardType_Tanq(), name);
  Concat_Strings(text, name);
}

// Handles three cases. Kinds 2 and up show the amplifier only. Kind 1 with version 'C' or later
// adds the interface name unless the board type is 4. Every other case gives the interface name,
// with the amplifier in front for kind 1, and the first external EEPROM text as serial when it is
// set.
void GetVersionInfo_VexaNMenus(StrOut text) {
  Clear_Strings(text);
  if (AmplKind_VxNBase >= 2) {
    GetAmplInfo(text);
  } else if (AmplKind_VxNBase == 1 && BoardVersion_VxNBase >= 'C') {
    GetAmplInfo(text);
    if (GetBoardType_Tanq() != 4) {
      Concat_Strings(text, ", ");
      AppendInterfaceName_VexaNMenus(text);
    }
  } else {
    if (AmplKind_VxNBase == 1) {
      GetAmplInfo(text);
      Concat_Strings(text, ", ");
    }
    AppendInterfaceName_VexaNMenus(text);
    if (ExtEEPROMVersion1_VxNBase[0] != 0) {
      Concat_Strings(text, ", Serial No ");
      Concat_Strings(text, ExtEEPROMVersion1_VxNBase);
    }
  }
}

void Install_VexaNMenus(StrIn title, uint8_t amplKind, bool background, bool monitorRefresh, bool searchDelay,
                        bool pulseInterval, bool calibration, bool initialize, bool batchControl) {
  const bool vexa = amplKind >= 2;
  // vexaS is kind 1 whose version letter VexaEKind_VxNBase rates as 2; it gets the Info item and
  // an amplifier name in the Initialize caption.
  const bool vexaS = AmplKind_VxNBase == 1 && VexaEKind_VxNBase(BoardVersion_VxNBase) == 2;
  const bool info = vexa || ADBoard_VxNBase >= 2 || vexaS;
  calibration = calibration && vexa;
  const bool rsItem = vexa && !HasRefGainTrim_VxNPanel();
  bool extRange = false, extStim = false;
  if (vexa) {
    // An extended option appears when any board up to kBoards_VxNSelect has it; boards whose state
    // address is null are skipped.
    for (int32_t b = 0; b < VxNBoards_VxNBase && b < kBoards_VxNSelect; ++b) {
      const VxNState* s = GetStateAdr_VxNSelect(b);
      if (s == nullptr) continue;
      extRange = extRange || s->HasCFastHigh;
      extStim = extStim || s->HasVrefX2;
    }
  }
  const bool loxarD = ADBoard_VxNBase == 3;
  struct Row {
    int32_t* item;
    const char* caption;
    bool present;
    void (*proc)();
  };
  VexaNMenuItems& it = Items_VexaNMenus;
  it = VexaNMenuItems{};
  // The order of rows is the menu order. Rows that are not present are left out, and a null item
  // pointer marks a separator.
  const Row rows[] = {
      {&it.batchControl, "Enable Batch Control", batchControl, NoProc_ModDialogUt},
      {&it.background, "Enable Background", background, EnableBackground},
      {&it.cfastMode, "C-fast Mode", vexa, nullptr},
      {&it.cfastRange, "Extended C-fast Range", extRange, ToggleCFastRange_VexaNMenus},
      {&it.vrefX2, "Extended Stimulus Range", extStim, ToggleVrefX2_VexaNMenus},
      {&it.logTracking, "Log Tracking", vexa, ToggleWriteCapTrack},
      {&it.autoCSlow, "Auto C-slow Settings", vexa, SetAutoCSlow},
      {&it.autoRsComp, "Auto Rs-Comp Settings", rsItem, SetAutoRsComp},
      {&it.timeouts, "Timeout Settings", vexa, SetTimeouts},
      {&it.monitorRefresh, "Monitor Refresh Interval", monitorRefresh, SetRmembDelay_VexaNMenus},
      {&it.searchDelay, "Search Mode Delay", searchDelay, SetSearchDelay},
      {&it.pulseInterval, "Minimum Test Pulse Interval", pulseInterval, NoProc_ModDialogUt},
      {nullptr, "-", vexa || initialize, nullptr},
      {&it.calibrate, "Test and Calibrate", calibration, NoProc_ModDialogUt},
      {&it.initialize, "Initialize", initialize, InitializeVexaN},
      {&it.join, "Join two Units", initialize && loxarD, JoinUnits},
      {&it.split, "Split joined Units", initialize && loxarD, SplitUnits},
      {nullptr, "-", info, nullptr},
      {&it.info, "Info", info, ShowHardwareOptions_VexaNMenus},
  };
  // Numbers count every present row, separators included, because the menu numbers them too. With
  // batch control absent and background present, background is item 1 and C-fast Mode item 2.
  int32_t counter = 1;
  for (const Row& r : rows) {
    if (r.item != nullptr) *r.item = r.present ? counter : 0;
    if (r.present) ++counter;
  }
  CreateNamedMenu_ModMenus(VexaNMenu_VexaNMenus, "AmplMenu", title);
  // Without a menu, no items, submenu or texts are set.
  if (VexaNMenu_VexaNMenus == 0) return;
  for (const Row& r : rows) {
    if (!r.present) continue;
    AppendItem_ModMenus(VexaNMenu_VexaNMenus, StrIn::C(r.caption));
    // Rows without a handler, C-fast Mode and the separators, get none here; C-fast Mode gets the
    // submenu below instead.
    if (r.item != nullptr && r.proc != nullptr) SetItemProc_ModMenus(VexaNMenu_VexaNMenus, *r.item, r.proc);
  }
  if (vexa) {
    CreateMenu_ModMenus(it.cfastMenu, "CFastMode");
    if (it.cfastMenu != 0) {
      AppendItem_ModMenus(it.cfastMenu, "Use Lookup Table");
      AppendItem_ModMenus(it.cfastMenu, "Computed");
      // The submenu hangs on the C-fast Mode item, and both of its items share one handler that
      // reads the selected item.
      AttachMenu_ModMenus(it.cfastMenu, VexaNMenu_VexaNMenus, it.cfastMode);
      SetItemProc_ModMenus(it.cfastMenu, 1, SetComputedCFast);
      SetItemProc_ModMenus(it.cfastMenu, 2, SetComputedCFast);
    }
  }
  // The caption is "Initialize " plus the amplifier title for kinds 2 and up. Otherwise it is the
  // interface name, with the amplifier name and " and " in front for vexaS.
  char caption[256] = "Initialize ";
  if (vexa) {
    Concat_Strings(caption, Title_VxNBase);
  } else {
    if (vexaS) {
      char name[40] = "";
      GetName_VxNBase(AmplKind_VxNBase, name);
      Concat_Strings(caption, name);
      Concat_Strings(caption, " and ");
    }
    AppendInterfaceName_VexaNMenus(caption);
  }
  SetItemText_ModMenus(VexaNMenu_VexaNMenus, it.initialize, caption);
  if (info) {
    char version[256] = "";
    GetVersionInfo_VexaNMenus(version);
    SetItemText_ModMenus(VexaNMenu_VexaNMenus, it.info, version);
  }
  // The menu is appended only after all its items and texts are set, and UpdateMenu_VexaNMenus
  // then sets the first marks.
  AppendMenu_ModMenus(VexaNMenu_VexaNMenus);
  UpdateMenu_VexaNMenus();
}

void UpdateMenu_VexaNMenus() {
  if (VexaNMenu_VexaNMenus == 0) return;
  const VxNState& s = State_VxNTypes;
  const VexaNMenuItems& it = Items_VexaNMenus;
  // Extended-range items are enabled only when the hardware has the option, and their marks follow
  // the current setting.
  if (it.cfastRange > 0) EnableItem_ModMenus(VexaNMenu_VexaNMenus, it.cfastRange, s.HasCFastHigh);
  if (it.vrefX2 > 0) EnableItem_ModMenus(VexaNMenu_VexaNMenus, it.vrefX2, s.HasVrefX2);
  SetMark(it.cfastRange, s.CFastHigh);
  SetMark(it.vrefX2, s.VrefX2);
  SetMark(it.batchControl, BatchControlEnabled_VexaNBase);
  SetMark(it.background, BackgroundEnabled_VexaNBase);
  SetMark(it.logTracking, WriteCapTrack_VexaNBase);
  // While extended C-fast is on, both submenu items are disabled and "Computed" is checked,
  // whatever ComputedCFast_VxNBase holds.
  if (it.cfastMenu != 0) {
    const bool computed = s.CFastHigh || ComputedCFast_VxNBase;
    for (int32_t item = 1; item <= 2; ++item) EnableItem_ModMenus(it.cfastMenu, item, !s.CFastHigh);
    CheckItem_ModMenus(it.cfastMenu, 1, !computed);
    CheckItem_ModMenus(it.cfastMenu, 2, computed);
  }
}

void Shutdown_VexaNMenus() {
  // The submenu is deleted before the main menu it hangs on.
  if (Items_VexaNMenus.cfastMenu != 0) DeleteMenu_ModMenus(Items_VexaNMenus.cfastMenu);
  DeleteMenu_ModMenus(VexaNMenu_VexaNMenus);
  Items_VexaNMenus = VexaNMenuItems{};
}

void ToggleCFastRange_VexaNMenus() {
  ToggleCFastRange_VxNPanel();
  UpdateMenu_VexaNMenus();
}

void ToggleVrefX2_VexaNMenus() {
  // The scale file loader is handed to the panel. A false result raises an alert, and the menu is
  // refreshed in either case.
  if (!ToggleVrefX2_VxNPanel(LoadScaleFile_VexaNFiles)) OK_Alert("Changing Stimulus Range: scale file failed to load!");
  UpdateMenu_VexaNMenus();
}

void SetRmembDelay_VexaNMenus() {
  double delay = Fixed_Alert("Monitor refresh interval [s] (def: 0.3s):", RmembDelay_VexaNBase, 3);
  // A negative or NaN entry falls back to the default 0.3 s rather than to 0, so -1 gives 0.3.
  if (!(delay >= 0.0)) delay = 0.3;
  RmembDelay_VexaNBase = delay;
}

void HardwareOptionTexts_VexaNMenus(StrOut l1, StrOut l2, StrOut l3, StrOut l4) {
  for (StrOut* t : {&l1, &l2, &l3, &l4}) Clear_Strings(*t);
  const VxNState& s = State_VxNTypes;
  const uint8_t board = GetBoardType_Tanq();
  auto serialLine = [&](StrOut text) {
    if (SerialNumber_VxNBase[0] == 0) return;
    Cat(text, kCR);
    Cat(text, "Serial Number: ");
    Cat(text, SerialNumber_VxNBase);
  };
  // With always set, the version part is written even without a letter and shows '?'.
  auto letter = [&](StrOut text, bool always) {
    if (!HasLetter() && !always) return;
    Cat(text, ", Version ");
    Append(text, std::string(1, HasLetter() ? BoardVersion_VxNBase : '?'));
  };
  auto deviceNumber = [&](StrOut text) {
    if (DeviceNumber_VxNBase[0] == 0) return;
    Cat(text, "Device Number: ");
    Cat(text, DeviceNumber_VxNBase);
  };
  if (AmplKind_VxNBase >= 2) {
    Cat(l1, Title_VxNBase);
    if (IsVexaNN_VxNBase) Append(l1, "/" + std::to_string(VxNBoards_VxNBase));
    letter(l1, true);
    Cat(l1, ", ");
    AppendInterfaceInfo(l1);
    if (EmulateVexaNN_VxNBase) Cat(l1, " EMULATION");
    if (SerialNumber_VxNBase[0] != 0) {
      Cat(l1, kCR);
      Cat(l1, "Serial Number: ");
      // One serial is shown, followed by the second external EEPROM text, when the second serial
      // is empty or equals the first; two different serials are both listed.
      if (SerialNumber2_VxNBase[0] == 0 || std::strcmp(SerialNumber2_VxNBase, SerialNumber1_VxNBase) == 0) {
        Cat(l1, SerialNumber_VxNBase);
        if (ExtEEPROMVersion2_VxNBase[0] != 0) {
          Cat(l1, ", ");
          Cat(l1, ExtEEPROMVersion2_VxNBase);
        }
      } else {
        Cat(l1, SerialNumber1_VxNBase);
        Cat(l1, ", ");
        Cat(l1, SerialNumber2_VxNBase);
      }
    }
    deviceNumber(l2);
    Cat(l2, kCR);
    Cat(l2, kCR);
    if (s.HasTrueCC) {
      Cat(l2, "Has TRUE-CC, Slow Freq. VC");
    } else if (s.HasCCFast) {
      Cat(l2, "Has CC-fast");
    }
    std::string ranges;
    // Present CC gains are joined with ", ". With gain 0 and the high gains present, the text
    // reads "0.1pA/mV, 10pA/mV, 100pA/mV".
    for (auto [on, name] : {std::pair{s.HasCCGain0, "0.1pA/mV"}, std::pair{s.HasCCGain1, "1pA/mV"},
                            std::pair{s.HasCCHighGains, "10pA/mV, 100pA/mV"}})
      if (on) ranges += (ranges.empty() ? "" : ", ") + std::string(name);
    Append(l3, "CC-ranges:  " + ranges);
    if (s.HasInternalVmon) {
      Cat(l3, kCR);
      Cat(l3, "Has internal V-mon connection");
      if (s.HasVmonX100) Cat(l3, ", V-mon x 100");
    }
    bool written = false;
    if (s.HasCFastHigh) {
      Cat(l4, "Has extended C-fast");
      written = true;
    }
    if (s.HasVrefX2) {
      Cat(l4, written ? ", " : "Has ");
      Cat(l4, "ext.stim.range");
      written = true;
    }
    if (IsVexaNN_VxNBase) {
      if (written) Cat(l4, kCR);
      Append(l4, std::string(Title_VxNBase) + "/" + std::to_string(VxNBoards_VxNBase));
      written = true;
    }
    if (MaxSelectors_VxNBase > 0) {
      // With selectors, the probe count and selector version follow. A Vexa NN title already on
      // the line is followed by ", ", and anything else by a line break.
      if (written) Cat(l4, IsVexaNN_VxNBase ? ", " : kCR);
      Append(l4, "Probes: " + std::to_string(MaxSelectors_VxNBase) + "/" + std::string(1, SelectorVersion_VxNBase));
    } else if (IsVexaNN_VxNBase || TrivoActive_VxNBase) {
      Cat(l4, written ? kCR : ", ");
      if (TrivoActive_VxNBase) Cat(l4, "Trivo: ");
      // Digital outputs count from 0, so a MaxDigBitOut of 15 shows as "16 dig-out".
      Append(l4, std::to_string(MaxDigBitOut_VxNBase + 1) + " dig-out");
    }
  } else if (board == 4) {
    Cat(l1, Title_VxNBase);
    letter(l1, false);
    serialLine(l1);
  } else {
    Cat(l1, Title_VxNBase);
    letter(l1, false);
    Cat(l1, ", ");
    AppendInterfaceInfo(l1);
    serialLine(l1);
    deviceNumber(l2);
    Cat(l2, kCR);
    // The Unit-1 number is shown only when its first 6 characters differ from the serial number.
    if (ExtEEPROMVersion1_VxNBase[0] != 0 && std::strncmp(ExtEEPROMVersion1_VxNBase, SerialNumber_VxNBase, 6) != 0) {
      Cat(l2, "Unit-1 Number: ");
      Cat(l2, ExtEEPROMVersion1_VxNBase);
    }
    if (ExtEEPROMVersion2_VxNBase[0] != 0) {
      Cat(l3, "Unit-2 Number: ");
      Cat(l3, ExtEEPROMVersion2_VxNBase);
    }
    if (TrivoActive_VxNBase)
      Append(l4, std::string(kCR) + "Trivo: " + std::to_string(MaxDigBitOut_VxNBase + 1) + " dig-out");
  }
  if (NumberAdcChannels_TanqBase > 8) {
    if (l4.s[0] != 0) Cat(l4, kCR);
    Append(l4, std::to_string(NumberDacChannels_TanqBase) + " DAC, " + std::to_string(NumberAdcChannels_TanqBase) + " ADC");
  }
  if (l3.s[0] == 0) {
    Assign_Strings(l3, l4);
    Clear_Strings(l4);
  }
  if (l2.s[0] == 0) {
    Assign_Strings(l2, l3);
    Assign_Strings(l3, l4);
    Clear_Strings(l4);
  }
}

void ShowHardwareOptions_VexaNMenus() {
  char l1[kTextHigh + 1], l2[kTextHigh + 1], l3[kTextHigh + 1], l4[kTextHigh + 1];
  HardwareOptionTexts_VexaNMenus(l1, l2, l3, l4);
  Big_Alert(l1, l2, l3, l4);
}
