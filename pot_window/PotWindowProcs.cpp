// Creating the "Potentiostat" window, its title, the wiring of its items,
// the refusals during acquisition and in local mode, and the protocol
// buttons.
#include <cstdio>
#include <cstring>

#include "acquisition/GapFree.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotDebugStatoPItems.h"
#include "pot_window/PotP8Items.h"
#include "pot_window/PotWindow.h"
#include "pot_window/PotDebugStatoK.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Builds the "Potentiostat" window. Initialize_PotDialog sizes it from the amplifier kind and the
// hidden sections, sets its title, opens the record, binds item procedures by kind, sets the item
// groups and installs the window procedures. Until the front end replaces them, the default front
// procedures keep the debug flag and the short name in this module. CheckItems_58 refuses
// amplifier items during acquisition and records each item it lets through; AfterFilter_122 then
// refreshes the service pane and clears that record. The Assign button names the protocol buttons
// from item 128 on, and pressing one runs its protocol. InitModule_PotWindow runs once until
// Shutdown_PotWindow clears its guard.
void ReapplyColors_PotDialog();

// Set by CheckItems_58 for each item it lets through; cleared by AfterFilter_122 and
// InitModule_PotWindow.
int32_t LastProcessedItem_PotDialog = 0;

namespace {

// Backs the default debugOn and setDebugOn procedures.
bool debugFlag = false;
char potName[16] = "";
// Guards InitModule_PotWindow against a second run.
bool initialized = false;

bool OwnDebugOn() { return debugFlag; }
void OwnSetDebugOn(bool on) { debugFlag = on; }
void OwnSetPotName(StrIn name) { Assign_Strings(potName, name); }
void OwnStatoLName(StrOut name) { Assign_Strings(name, StrIn::C("StatoL")); }
// The message is cleared first. If no runner is bound, the call returns FALSE with an empty
// message, and ExecuteProtocol_118 then shows no alert.
bool OwnRunProtocol(StrIn name, StrOut message) {
  Clear_Strings(message);
  if (Services_ControlDialog.runProtocol == nullptr) return false;
  if (!Services_ControlDialog.runProtocol(name)) {
    Assign_Strings(message, StrIn::C("Protocol could not run: "));
    Concat_Strings(message, name);
    return false;
  }
  return true;
}
// Rejects only an empty name; any other name counts as found without a look into the pool.
bool OwnFindProtocol(StrIn name) {
  if (Length_Strings(name) > 0) return true;
  OK_Alert("No protocol name given!");
  return false;
}
// Bound in place of every null item procedure, so each bound item has a callable procedure.
void Nothing() {}

DialogRecord& D() { return Dialog_PotBase; }
// The kinds tested below are 1 (Stato P), 3 and 4 (Stato K), 5 and 6 (Stato L remote and local),
// and 7 and 8 (StatoC5, StatoC4).
uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// Every item access goes through this check (index inside 1..itemCount, pointer not null, item
// defined), so an item missing from the layout is skipped rather than dereferenced.
bool Defined(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= D().itemCount && D().items[i] != nullptr && D().items[i]->defined;
}
// While selection mode is 1, the refusals and local-mode alerts below do nothing.
bool Tracking() { return ActiveSelectionMode_ModDialogTools == 1; }

// Items the layout does not define are ignored, so binding an item absent for this kind is
// harmless.
void Bind(int32_t i, void* variable, DialogProc proc, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, proc ? proc : Nothing, update);
}
template <typename T>
void BindVar(int32_t i, T* variable, DialogProc proc, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, proc ? proc : Nothing, update);
}

void ShowMonitorItems_59() { SetWindow_PotDialog(true, false, false, true); }
void ShowTuneItems_60() { SetWindow_PotDialog(false, true, false, true); }
void ShowAllItems_61() { SetWindow_PotDialog(false, false, true, true); }
// The byte value of item 153 selects which window to switch to.
void SwitchToWindow_66() {
  if (Defined(153)) ListSwitch_WindowSwitch(D().items[153]->ownValue.byte);
}

// A later bind to the same item replaces an earlier one. Item 89 gets the Stato P input bandwidth
// for kind 1, the Stato L bandwidth for kinds 5 to 8, and the Stato K filter frequency for kinds 3
// and 4. The kind 6 loop near the end must stay after the normal binds so that local mode replaces
// them.
void FillProcs_PotDialog() {
  const uint8_t kind = Kind();
  const PotItemProcs& p = Items_PotWindow;
  StatoState& st = State_StatoTypes;
  Bind(2, nullptr, ShowMonitorItems_59);
  Bind(3, nullptr, ShowTuneItems_60);
  Bind(4, nullptr, ShowAllItems_61);
  BindVar(32, &State_StimBase.HoldingValue, p.setInitialPotential, p.updateInitDensity);
  if (kind != 1) Bind(41, nullptr, p.setAmplMode, p.updateAmplMode);
  Bind(5, nullptr, p.setDiskAmpl, p.updateActiveAmpl);
  Bind(6, nullptr, p.setRingAmpl, p.updateActiveAmpl);
  Bind(34, nullptr, p.setInitDensity);
  Bind(9, nullptr, p.measureOCP1);
  Bind(39, nullptr, p.setCurrentRange);
  Bind(82, nullptr, p.setControlBandwidth, p.updateControlBandwidth);
  BindVar(80, &st.ElectrodeArea, p.setElectrodeArea);
  BindVar(26, &st.AnodicCharge, nullptr);
  BindVar(29, &st.CathodicCharge, nullptr);
  const bool stato = IsStatoAmpl_PotDialog();
  if (kind == 1) {
    Bind(10, nullptr, p.measureOCP2);
    Bind(14, nullptr, p.setStatoP1Modes, p.updateStatoP1Modes);
    // The P8 or P2 choice is read once, when the window is built.
    Bind(15, nullptr, VexaT_is_Present_StPPanel() ? p.setStatoP8Modes : p.setStatoP2Modes, p.updateModeList2);
    Bind(87, nullptr, p.setStPStimFilter);
    Bind(89, nullptr, p.setStPInputBandwidth);
    Bind(75, nullptr, p.setSubtractionActive);
    Bind(74, nullptr, p.setSubtractionValue, p.updateSubtractionValue);
    Bind(117, nullptr, p.setStPElectrodeMode);
    Bind(110, nullptr, p.setStimRange);
    FillProcs_PotP8();
  }
  if (kind >= 3 && kind <= 6) {
    Bind(7, nullptr, p.setCellMode);
    Bind(8, nullptr, p.setStandbyMode);
    Bind(11, nullptr, p.setOCPMode);
    Bind(108, nullptr, p.setExternalInput);
  }
  if (stato) {
    Bind(77, nullptr, p.stopAndStandby);
    Bind(126, nullptr, p.autoZero);
    Bind(116, nullptr, p.doReset);
    Bind(36, nullptr, p.setIDensity, p.updateCurrentDensity);
    // The automatic ranging and its limits are the "Pot_" settings the
    // monitor's ranging reads.
    BindVar(119, &PotState_PotBase.AutoRange, p.checkAutoRange);
    BindVar(120, &PotState_PotBase.AutoRangeMax, nullptr);
    BindVar(122, &PotState_PotBase.AutoRangeMin, nullptr);
    BindVar(124, &PotState_PotBase.AutoRangeRMS, nullptr);
    Bind(78, nullptr, p.setAutoFilter);
  }
  if (kind == 5 || kind == 6 || kind == 7 || kind == 8) Bind(89, nullptr, p.setStLCurrBandwidth, p.getStLCurrBandwidth);
  if (kind == 3 || kind == 4) {
    // Item 118 gets the do-nothing procedure.
    Bind(118, nullptr, nullptr);
    Bind(90, nullptr, p.setStKCurrFilterResp);
    Bind(85, nullptr, p.setStKVoltageBandwidth);
    Bind(87, nullptr, p.setStKStimFilter, p.updateStKStimFilter);
    BindVar(89, &st.CurrentBandwidth, p.setStKCurrFilterFreq, SetIFilterLimits_PotDialog);
    Bind(92, nullptr, p.setNotchFilters);
    Bind(117, nullptr, p.setStKElectrodeMode);
    Bind(110, nullptr, p.setStimRange);
  }
  if (kind == 1 || kind == 3 || kind == 4) {
    BindVar(105, &st.IRCompensation, p.setIRCompensation);
    Bind(106, nullptr, p.toggleIRCompensation);
  }
  if (!stato) {
    // The uncontrolled kinds only show these.
    if (Defined(36)) D().items[36]->executable = false;
    if (Defined(105)) BindVar(105, &st.IRCompensation, nullptr);
  }
  Bind(79, nullptr, p.chargeReset);
  // For AmplProtocols 3, items 128, 129 and 130 run protocols; n is capped at
  // kAmplProtNames_Setup.
  if (Settings_Setup.AmplProtocols > 0) {
    Bind(127, nullptr, AssignProtocol_117);
    const int32_t n = Settings_Setup.AmplProtocols > kAmplProtNames_Setup ? kAmplProtNames_Setup
                                                                          : Settings_Setup.AmplProtocols;
    for (int32_t i = 128; i < 128 + n; ++i) Bind(i, nullptr, ExecuteProtocol_118);
  }
  Bind(153, nullptr, SwitchToWindow_66);
  if (kind == 6)
    for (int32_t i : {7, 8, 11, 39, 36, 82, 41, 89, 108}) Bind(i, nullptr, LocalModeError_116);
  FillProcs_PotDebug();
}

// Group 1 covers items 5-40, group 2 items 41-93, group 3 items 94-153 and group 4 items 154-273.
// The pane buttons 2, 3 and 4 own groups 1 to 3 when they are defined.
void DefineItemGroups_75() {
  SetGroupRange_ModDialogUt(D(), 1, 5, 40);
  SetGroupRange_ModDialogUt(D(), 2, 41, 93);
  SetGroupRange_ModDialogUt(D(), 3, 94, 153);
  SetGroupRange_ModDialogUt(D(), 4, 154, kItems_PotDialog);
  if (Defined(2)) SetGroupOwner_ModDialogUt(D(), 1, 2);
  if (Defined(3)) SetGroupOwner_ModDialogUt(D(), 2, 3);
  if (Defined(4)) SetGroupOwner_ModDialogUt(D(), 3, 4);
}

// Inverts CheckItems_58: TRUE lets the item run.
bool ExecuteQuery(int32_t item) { return !CheckItems_58(item); }
// The three key bytes are ignored; only the service-pane refresh runs.
void AfterKey(uint8_t&, uint8_t&, uint8_t&) { AfterFilter_122(); }

}  // namespace

bool PotAutoRange_PotWindow = false;

// The order must match the fields of PotFrontProcs: debugOn, setDebugOn, setPotName, statoLName,
// runNonblockingProtocol, findProtocolByName, copyAmplifierState, askNumber, editString.
const PotFrontProcs DefaultFront_PotWindow = {OwnDebugOn,  OwnSetDebugOn,   OwnSetPotName, OwnStatoLName,
                                              OwnRunProtocol, OwnFindProtocol, Nothing,
                                              Number_Alert,   EditString_Alert};
PotFrontProcs Front_PotWindow = DefaultFront_PotWindow;
// All item procedures start as null, and Bind turns each into Nothing.
const PotItemProcs DefaultItems_PotWindow = {};
PotItemProcs Items_PotWindow = DefaultItems_PotWindow;

// Kinds 0, 2 and 9 and up keep the name "Pot" and get the title "Potentiostat". Kind 5 with the
// default Stato L name gets the title "StatoL Remote". The full name goes to AmplifierName, and at
// most 15 characters go to the short name.
void SetAmplifierName_143(StrOut title) {
  const uint8_t kind = Kind();
  char name[32] = "Pot";
  const char letter = State_StatoTypes.BoardVersion;
  if (kind == 1)
    VersionToName_StPPanel(letter, name);
  else if (kind == 3 || kind == 4)
    VersionToName_StKPanel(letter, name);
  else if (kind == 5 || kind == 6)
    Front_PotWindow.statoLName(StrOut(name, sizeof name - 1));
  else if (kind == 7)
    std::snprintf(name, sizeof name, "StatoC5");
  else if (kind == 8)
    std::snprintf(name, sizeof name, "StatoC4");
  std::snprintf(State_StimBase.AmplifierName, sizeof State_StimBase.AmplifierName, "%s", name);
  char shortName[16];
  std::snprintf(shortName, sizeof shortName, "%.15s", name);
  if (Front_PotWindow.setPotName) Front_PotWindow.setPotName(StrIn::C(shortName));
  if (kind == 0 || kind == 2 || kind >= 9) {
    Assign_Strings(title, StrIn::C("Potentiostat"));
    return;
  }
  Assign_Strings(title, StrIn::C(name));
  if (kind == 5) Concat_Strings(title, StrIn::C(" Remote"));
  if (kind == 6) Concat_Strings(title, StrIn::C(" Local"));
}

// Z is the window height and W its width. Example: kind 3 with two channels and option bit 0x20
// gives 521+20=541; with charge items hidden, 541-43=498. For a Stato P8 with compensation hidden
// and charge shown, 425-17=408 is raised to 492.
bool Initialize_PotDialog() {
  ProgramSettings& s = Settings_Setup;
  const uint8_t kind = Kind();
  const StatoState& st = State_StatoTypes;
  // Writing all dialogs shows every optional section.
  if (WriteAllDialogs_ModDialog) s.HideCompItems = s.HideChargeItems = s.HideDensityItems = false;
  DialogWidth_PotBase = 234;
  int32_t W = 234;
  ZoomWidth_PotDialog = 234;
  ZoomHeight2_PotBase = 0;
  char title[80];
  SetAmplifierName_143(title);
  int32_t& Z = ZoomHeight1_PotBase;
  if (kind == 1 && st.DualChannel) {
    Z = 492;
    if (VexaT_is_Present_StPPanel()) {
      Z = 425;
      if (!s.HideCompItems) Z = 547;
      if (!s.HideChargeItems) Z -= 17;
      if (Z < 492) Z = 492;
    }
  } else if (kind == 1) {
    Z = 442;
  } else if (kind == 3 || kind == 4) {
    Z = st.DualChannel ? 521 : 485;
    if (st.K.HardwareOptions & 0x20) Z += 20;
  } else if (kind == 5 || kind == 6) {
    Z = 357;
  } else if (kind == 7 || kind == 8) {
    Z = 344;
  } else {
    Z = 256;
  }
  if (s.HideChargeItems) Z -= 43;
  if (s.HideDensityItems) Z -= 59;
  if (AmplOnly_StimBase) Z -= 82;
  // The protocol button column widens the zoom width from 234 to 396.
  if (s.AmplProtocols > 0) ZoomWidth_PotDialog += 162;
  // Stato L local (+54) and remote (+32) enlarge only the zoom height H, not Z.
  int32_t H = Z + (kind == 6 ? 54 : kind == 5 ? 32 : 0);
  const bool debug = Front_PotWindow.debugOn();
  // Service mode needs at least 699 units of width and a height of 602 (kind 1) or 620. H follows
  // Z, so the Stato L extra height is dropped.
  if (debug) {
    if (ZoomWidth_PotDialog < 699) ZoomWidth_PotDialog = 699;
    const int32_t least = kind == 1 ? 602 : 620;
    if (Z < least) Z = least;
    W = 699;
    H = Z;
  }
  // Opens at width W and height Z, at AmplLeft and AmplTop + Z. On failure the record is marked
  // shut down and FALSE is returned.
  if (!InitializeRecord_ModDialogUt(D(), ItemVector_PotBase, kItems_PotDialog, true, true, StrIn::C(title),
                                    "Potentiostat", s.DialogFont, s.DialogFontSize, kItems_PotDialog, s.AmplLeft,
                                    s.AmplTop + Z, W, Z, 900)) {
    Beep_Alert();
    OK_Alert("Amplifier Dialog could not be initialized!");
    D().shutDown = true;
    return false;
  }
  if (!Initialize_ModDialog(&D(), 4, FillDialog_PotDialog, CreateMenuLists_PotDialog, false, true, false, false,
                            false, "E") ||
      !D().open) {
    Beep_Alert();
    OK_Alert("Amplifier Dialog could not be opened!");
    D().shutDown = true;
    return false;
  }
  // Mode 1 shows Monitor, 2 Tuning and 3 Show All; any other value keeps the layout as built.
  // There is no redraw, since the window is not shown yet.
  switch (s.AmplWindMode) {
    case 3:
      SetWindow_PotDialog(false, false, true, false);
      break;
    case 2:
      SetWindow_PotDialog(false, true, false, false);
      break;
    case 1:
      SetWindow_PotDialog(true, false, false, false);
      break;
    default:
      break;
  }
  SetMaxZoom_ModDialogUt(D(), s.AmplLeft, s.AmplTop, ZoomWidth_PotDialog, H, debug, true);
  // The cell displays are those of the channel the head has active; a window
  // built after the other channel was active must not format its items.
  ICellItem_PotDialog = st.ActiveChannel == 1 ? 24 : 22;
  UCellItem_PotDialog = st.ActiveChannel == 1 ? 20 : 18;
  FillDragFields_PotDialog();
  FillProcs_PotDialog();
  // The range list starts on the head's live range, not on its first entry.
  if (IsStatoAmpl_PotDialog()) ShowCurrentRange_PotDialog();
  // Groups are set after binding and before the values are checked and the procedures installed.
  DefineItemGroups_75();
  CheckAllValues_ModDialogUt(D());
  SetProcs_ModDialog(&D(), nullptr, ResizeProc_62, Activate_121, nullptr, nullptr, nullptr, AfterKey, nullptr,
                     HideDialog_120, BroadcastCall_119, ExecuteQuery);
  if (ConfigMode_ModDialogTools == 1 && Defined(153)) MoveHideIcon_DialogUt(*D().items[153], true);
  if (kind == 1) {
    // The amplifier channel of a Stato P8: its keys, which channel's items
    // show, and its electrode mode and service values.
    CloneKeys_PotP8();
    ShowHideItems_PotP8();
    InitTweakItems_PotP8();
  }
  // The holding value's field gets its unit and limits from the amplifier
  // mode: without them every value typed into it would be held to 0.
  SetEinitLimits_PotDialog();
  if (s.AmplShow) {
    Show_ModDialog(&D());
    Update_ModDialog(&D());
  }
  Update_PotDebug();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(&D(), "Potentiostat");
  return true;
}

void Show_PotDialog() { BringToFront_ModDialog(&D()); }
void Shutdown_PotDialog() { Shutdown_ModDialog(&D()); }

// Pane buttons, window switching, items 44-46 and 77-79, and the auto-range items are not
// amplifier functions, so they pass even during acquisition. Items that are undefined or not
// executable also count as not amplifier items.
bool IsAmplifierItem_57(int32_t item) {
  if (!Defined(item) || !D().items[item]->executable) return false;
  switch (item) {
    case 2: case 3: case 4: case 44: case 45: case 46: case 77: case 78: case 79:
    case 118: case 119: case 120: case 122: case 124: case 153:
      return false;
    default:
      return true;
  }
}

// Gap-free acquisition is checked first. A running Series refuses the item unless a macro is
// executing. A refused item is not recorded, so AfterFilter_122 does not refresh the service pane
// for it.
bool CheckItems_58(int32_t item) {
  if (IsAmplifierItem_57(item)) {
    if (IsAcquiring_GapFree()) {
      WriteAlertLine_Hooks("Amplifier functions are NOT allowed during gap-free acquisition!");
      return true;
    }
    if (State_StimBase.Acquiring && !State_StimBase.MacroExecuting) {
      WriteAlertLine_Hooks("Function cannot run while acquiring a Series!");
      return true;
    }
  }
  LastProcessedItem_PotDialog = item;
  return false;
}

// Only items 1 to 153 refresh the service pane. Clearing the record means a key filter that no
// check preceded does nothing.
void AfterFilter_122() {
  if (LastProcessedItem_PotDialog >= 1 && LastProcessedItem_PotDialog <= 153) Update_PotDebug();
  LastProcessedItem_PotDialog = 0;
}

// Only item 0 triggers a relayout, with all panes off and no redraw.
void ResizeProc_62(int32_t item) {
  if (item == 0) SetWindow_PotDialog(false, false, false, false);
}

void Activate_121() { Front_PotWindow.copyAmplifierState(); }

bool HideDialog_120(int32_t) {
  Hide_ModDialog(&D());
  return true;
}

// Message 1 redraws the window, 2 reapplies colours and 3 resets the font. Messages 5 and 6 move
// the hide icon: 5 redraws only item 153, 6 the whole window. TRUE is returned for every message.
bool BroadcastCall_119(int32_t message) {
  switch (message) {
    case 1:
      if (D().open) Update_ModDialog(&D());
      break;
    case 2:
      ReapplyColors_PotDialog();
      break;
    case 3:
      SetFont_DialogUt(D(), nullptr);
      if (D().open) Update_ModDialog(&D());
      break;
    case 5:
      if (Defined(153)) {
        MoveHideIcon_DialogUt(*D().items[153], true);
        if (D().open) UpdateItem_ModDialog(&D(), 153);
      }
      break;
    case 6:
      if (Defined(153)) {
        MoveHideIcon_DialogUt(*D().items[153], false);
        if (D().open) Update_ModDialog(&D());
      }
      break;
    default:
      break;
  }
  return true;
}

// Writes the local-mode alert, then calls RestoreLastValue_ModDialog on the window.
void LocalModeError_116() {
  if (Tracking()) return;
  WriteAlertLine_Hooks("  ## Cannot set: StatoL is in local mode ! ##  ");
  RestoreLastValue_ModDialog(&D());
}

// Treats the item's value as a byte. A nonzero value is set to 0, redrawn and followed by a beep
// and the message; a zero value gives no alert. Stato L kinds 5 and 6 are left alone.
void DisallowChanges_63(int32_t item, StrIn message) {
  if (Tracking() || Kind() == 5 || Kind() == 6 || !Defined(item)) return;
  DialogItem* it = D().items[item];
  uint8_t* value = static_cast<uint8_t*>(it->value);
  if (value != nullptr && *value != 0) {
    *value = 0;
    if (D().open) UpdateItem_ModDialog(&D(), item);
    Beep_Alert();
    OK_Alert(message);
  }
}

// The prompt's default is 0, so cancelling or entering a number outside 1..n returns before
// anything changes. The name is edited in place in AmplProtName[number-1]. The lookup only informs
// the user; the name is kept whatever it returns. Example: number 2 edits AmplProtName[1] and
// relabels item 129 with at most 79 characters.
void AssignProtocol_117() {
  const int32_t n = Settings_Setup.AmplProtocols > kAmplProtNames_Setup ? kAmplProtNames_Setup
                                                                        : Settings_Setup.AmplProtocols;
  char prompt[80];
  std::snprintf(prompt, sizeof prompt, "Index of Amplifier Protocol [1..%d]:", int(n));
  const int32_t number = Front_PotWindow.askNumber(StrIn::C(prompt), 0);
  if (number < 1 || number > n) return;
  std::snprintf(prompt, sizeof prompt, "Name of Amplifier Protocol [%d]:", int(number));
  char* name = Settings_Setup.AmplProtName[number - 1];
  if (!Front_PotWindow.editString(StrIn::C(prompt), StrOut(name, sizeof Settings_Setup.AmplProtName[0] - 1))) return;
  Front_PotWindow.findProtocolByName(StrIn::C(name));
  const int32_t item = 127 + number;
  if (Defined(item)) {
    std::snprintf(D().items[item]->text, sizeof D().items[item]->text, "%.79s", name);
    if (D().open) UpdateItem_ModDialog(&D(), item);
  }
}

// Only protocol buttons 128 to 151 run. The button's text is the protocol name, and an alert
// appears only when the run fails with a non-empty message.
void ExecuteProtocol_118() {
  const int32_t item = ActiveItem_ModDialogTools;
  if (!Defined(item) || item < 128 || item > 151) return;
  char name[80];
  std::snprintf(name, sizeof name, "%s", D().items[item]->text);
  char message[256] = "";
  if (!Front_PotWindow.runNonblockingProtocol(StrIn::C(name), StrOut(message, sizeof message - 1)) && message[0] != 0) OK_Alert(message);
}

// Resets the record and module state, then binds the front end before installing the Stato K and
// Stato P service items.
void InitModule_PotWindow() {
  if (initialized) return;
  initialized = true;
  ClearRecord_ModDialogUt(D());
  LastProcessedItem_PotDialog = 0;
  debugFlag = false;
  potName[0] = 0;
  ConnectFrontEnd_PotWindow();
  Install_PotDebugStatoK();
  Install_PotDebugStatoP();
}

// Clearing the guard lets the next InitModule_PotWindow start again from the first state.
void Shutdown_PotWindow() {
  Shutdown_PotDialog();
  initialized = false;
}
