// The optional modules of the Hardware pane (serial port, sound,
// microscope, lock-in, spectroscopy, photometry and the outside imaging
// applications) and batch communication on the General pane. Module
// switches act at once; a module's own window opens only once the
// Configuration window has been left.
#include <string>

#include "config/SetupStart.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "core/OSLayer.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "protocol_editor/ProtFill.h"
#include "serial_io/SerialDialog.h"
#include "state/StimBase.h"

// The services table is filled positionally, so these lambdas must stay in the member order of
// SetupModuleServices, which the trailing labels name. Most entries do nothing or report success.
// updateEventLists, verifyShutdown and openSerialConfig do real work.
const SetupModuleServices DefaultModuleServices_SetupDialog = {
    [] { return true; },                                   // initLockIn
    [](bool) {},                                           // showLockIn
    [] { return true; },                                   // initChirp
    [] {},                                                 // shutdownChirp
    [] {},                                                 // showChirp
    [] {},                                                 // updatePgfModules
    [] {},                                                 // updateMainMenus
    [] { UpdateEventLists_ProtFill(); },                   // updateEventLists
    [] {},                                                 // deactivatePhotometry
    [] {},                                                 // configurePhotometry
    [] { return true; },                                   // imagingStart
    [](bool) {},                                           // activateSECM
    [](int8_t) {},                                         // activateComm
    [](bool) {},                                           // commLogging
    [](int32_t, int32_t) { return true; },                 // reallocateMatrix
    [] {},                                                 // setMatrixLimits
    [] { return false; },                                  // analysisModified
    [](bool) { return true; },                             // loadAnalysis
    [](bool) { return true; },                             // activateSolFile
    [] { return false; },                                  // changeSolFile
    [] { State_StimBase.QuitRequested = true; },           // verifyShutdown
    [] { return true; },                                   // elect3Supported
    [] {
      Configure_SerialDialog();
      return true;
    },                                                     // openSerialConfig
    [] {},                                                 // resetIOVoltages
};
// The working copy that the handlers call through M(). Its members can be replaced, while the
// defaults stay available.
SetupModuleServices ModuleServices_SetupDialog = DefaultModuleServices_SetupDialog;

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
ProgramSettings& S() { return Settings_Setup; }
SetupModuleServices& M() { return ModuleServices_SetupDialog; }

// Check set of item 18: bit 0 is synchronous mode and bit 1 is polling, laid out the same way as
// OptionBits.
uint16_t commOptions = 0;
uint8_t photoEntry = 0;
uint8_t imagingEntry = 0;
uint8_t vistrelEntry = 0;

// For example, synchronous mode without polling gives 1, and both options together give 3.
uint16_t OptionBits() { return uint16_t((S().BatchCommSync ? 1 : 0) | (S().BatchCommPolling ? 2 : 0)); }

void DeactivatePhoto_100() {
  M().deactivatePhotometry();
  S().PhotoKind = 0;
}

void DeactivatePhotoAndImaging_101() {
  // Imaging goes first because it holds batch communication. Photometry is then reset, and
  // deactivatePhotometry runs once more whatever PhotoKind was.
  DeactivateImaging_SetupDialog();
  if (S().PhotoKind != 0) DeactivatePhoto_100();
  M().deactivatePhotometry();
}

// Fewer connections than the target receiver needs get one more each.
void Reconcile() {
  ProgramSettings& s = S();
  // The target is capped at 4 first. With polling, it then pulls the address count up to target −
  // 1, capped at 3. For example, target 4 with 1 address gives 3 addresses, and target 2 with 0
  // addresses gives 1.
  if (s.BatchCommTarget > 4) s.BatchCommTarget = 4;
  if (s.BatchCommPolling && s.BatchCommAddresses + 1 < s.BatchCommTarget)
    s.BatchCommAddresses = uint8_t(s.BatchCommTarget - 1);
  if (s.BatchCommAddresses > 3) s.BatchCommAddresses = 3;
}

void Connections(int32_t item) {
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  // While batch communication runs, the item's previous value is restored: address count for item
  // 20, target for item 21. With polling off, both are zero, because those items are hidden then.
  if (s.BatchCommKind != 0) {
    OK_Alert("Batch Communication must be turned off before changing properties!");
    const uint8_t previous = uint8_t(OldIndex_SetupDialog(item));
    (item == 20 ? s.BatchCommAddresses : s.BatchCommTarget) = previous;
  } else if (!s.BatchCommPolling) {
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 0;
  }
  Reconcile();
  UpdateCommMode_94();
  RedrawAll_SetupDialog();
}
void AddressesChanged() { Connections(20); }
void TargetChanged() { Connections(21); }

void UpdatePhoto_99() { photoEntry = uint8_t(S().PhotoKind < 0 ? 0 : S().PhotoKind); }
void UpdateImaging_103() { imagingEntry = uint8_t(S().ImagingKind < 0 ? 0 : S().ImagingKind); }
void UpdateVistrel_105() { vistrelEntry = S().Vistrel ? 1 : 0; }
void SetVistrel_106() { UpdateVistrel_105(); }

void Bind(int32_t i, void* variable, std::size_t size, DialogProc proc, DialogProc update) {
  if (Item_SetupDialog(i)) FillProcFieldSized_ModDialogUt(D(), i, variable, size, proc, update);
}

}  // namespace

// Switching directly between modes 1 and 2 is refused with false, so the mode must pass through 0.
// Any other value counts as 0. The options are always stored, but activateComm runs only when the
// mode actually changes.
bool SetCommMode_95(int32_t mode, bool sync, bool polling) {
  ProgramSettings& s = S();
  if ((mode == 1 && s.BatchCommKind == 2) || (mode == 2 && s.BatchCommKind == 1)) {
    OK_Alert("Batch Communication must be turned off before switching mode!");
    return false;
  }
  if (mode != 1 && mode != 2) mode = 0;
  s.BatchCommSync = sync;
  s.BatchCommPolling = polling;
  if (mode != s.BatchCommKind) {
    s.BatchCommKind = int8_t(mode);
    M().activateComm(int8_t(mode));
  }
  return true;
}

void UpdateCommMode_94() {
  commOptions = OptionBits();
  if (DialogItem* it = Item_SetupDialog(20)) it->hidden = !S().BatchCommPolling;
  // The target item shows only with polling and at least one address.
  if (DialogItem* it = Item_SetupDialog(21)) it->hidden = !S().BatchCommPolling || S().BatchCommAddresses == 0;
}

void ToggleCommMode_96() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  ProgramSettings& s = S();
  // The dialog has already written the new mode into BatchCommKind and the new option bits into
  // commOptions. Both are read here, then the old mode and the bits from the settings are restored
  // before anything is applied.
  const int32_t mode = s.BatchCommKind;
  const uint16_t bits = commOptions;
  s.BatchCommKind = int8_t(OldIndex_SetupDialog(18));
  const uint16_t previousBits = OptionBits();
  commOptions = previousBits;
  if (s.ImagingKind != 0) {
    OK_Alert("Imaging must be turned off before changing Batch Communication!");
    Redraw_SetupDialog(18);
    return;
  }
  // Unchanged bits mean the mode entry was picked, and the mode is applied through SetCommMode_95.
  // Changed bits are a property change, stored only while communication is off. Turning polling
  // off also clears addresses and target.
  if (bits == previousBits) {
    SetCommMode_95(mode, s.BatchCommSync, s.BatchCommPolling);
  } else if (s.BatchCommKind != 0) {
    OK_Alert("Batch Communication must be turned off before changing properties!");
  } else {
    s.BatchCommSync = (bits & 1) != 0;
    s.BatchCommPolling = (bits & 2) != 0;
    if (!s.BatchCommPolling) {
      s.BatchCommAddresses = 0;
      s.BatchCommTarget = 0;
    }
  }
  UpdateCommMode_94();
  RedrawAll_SetupDialog();
}

// Logging follows the checkbox inverted: logging is on when BatchCommNoWrite is cleared.
void ToggleLogging_98() { M().commLogging(!S().BatchCommNoWrite); }

void ChangeCommConections_97() { Connections(20); }

void EnableBatchCommMode_SetupDialog(bool on) {
  if (DialogItem* it = Item_SetupDialog(18)) it->enabled = on;
  Redraw_SetupDialog(18);
}

// Only an active imaging link is torn down. Mode 0 is never refused by SetCommMode_95. The
// two-second wait comes before the mode item is enabled again and imaging is cleared.
void DeactivateImaging_SetupDialog() {
  ProgramSettings& s = S();
  if (s.ImagingKind == 0) return;
  M().deactivatePhotometry();
  SetCommMode_95(0, s.BatchCommSync, s.BatchCommPolling);
  WaitSeconds(2.0);
  EnableBatchCommMode_SetupDialog(true);
  s.ImagingKind = 0;
  UpdateImaging_103();
}

void DeactivateVistrel_SetupDialog() {
  ProgramSettings& s = S();
  if (!s.Vistrel) return;
  // Like DeactivateImaging_SetupDialog, but synchronous mode is cleared as well.
  SetCommMode_95(0, false, s.BatchCommPolling);
  WaitSeconds(2.0);
  EnableBatchCommMode_SetupDialog(true);
  s.Vistrel = false;
  UpdateVistrel_105();
}

void OpenSerialPort_37() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  const uint8_t previous = uint8_t(OldIndex_SetupDialog(31));
  // A port that opens goes straight on to its configuration.
  if (SwitchPort_SerialDialog()) {
    ConfigureSerial_36();
  } else {
    // A refused port leaves the one in use.
    S().SerialOn = previous;
  }
  UpdateSerial_59();
}

void ConfigureSerial_36() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  // Needs a port to be selected. The service opens only when DoBeforeDone_51 returns true.
  if (S().SerialOn == 0) return;
  if (DoBeforeDone_51()) M().openSerialConfig();
}

void UpdateSerial_59() {
  // Item 30, the configure button, is hidden while no port is selected.
  if (DialogItem* it = Item_SetupDialog(30)) it->hidden = S().SerialOn == 0;
  EnableSerial_SetupDialogFill();
  RedrawAll_SetupDialog();
}

void OpenSound_38() {
  if (Tracking_SetupDialog()) return;
  OpenSound_SetupProcs();
}

void SetSECM_183() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  M().activateSECM(S().SECM);
}

void ConfigLockIn_30() {
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  // A failed allocation turns the switch off again, so the module is then hidden. The module
  // lists, event lists and menus are refreshed in every case.
  if (s.LockInOn && !M().initLockIn()) {
    Beep_Alert();
    OK_Alert("LockIn could not be activated: allocation error!");
    s.LockInOn = false;
    Redraw_SetupDialog(43);
  }
  if (!s.LockInOn) M().showLockIn(false);
  else if (DoBeforeDone_51()) M().showLockIn(true);
  M().updatePgfModules();
  M().updateEventLists();
  M().updateMainMenus();
}

void ConfigChirp_31() {
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  // Same pattern as ConfigLockIn_30, without an event list refresh.
  if (s.SpectroscopyOn && !M().initChirp()) {
    Beep_Alert();
    OK_Alert("Spectroscopy could not be activated: allocation error!");
    s.SpectroscopyOn = false;
    Redraw_SetupDialog(45);
  }
  if (!s.SpectroscopyOn) M().shutdownChirp();
  else if (DoBeforeDone_51()) M().showChirp();
  M().updatePgfModules();
  M().updateMainMenus();
}

void SetPhoto_102() {
  if (Tracking_SetupDialog()) return;
  // Choosing the current kind again does nothing. Any other choice tears down photometry and
  // imaging first, then stores the new kind, even if it is 0.
  if (photoEntry == S().PhotoKind) return;
  const int8_t chosen = int8_t(photoEntry);
  DeactivatePhotoAndImaging_101();
  S().PhotoKind = chosen;
  if (chosen != 0 && DoBeforeDone_51()) M().configurePhotometry();
  M().updateEventLists();
  UpdatePhoto_99();
}

void SetImaging_104() {
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  if (imagingEntry == s.ImagingKind) return;
  const int8_t chosen = int8_t(imagingEntry);
  DeactivatePhotoAndImaging_101();
  // Imaging needs batch mode 2 with polling, and uses the common path as its batch path. If mode 2
  // is refused because mode 1 runs, ImagingKind stays 0 from the teardown above, while the path
  // and polling changes remain.
  if (chosen != 0) {
    Assign_Strings(s.BatchCommPath, StrIn::C(s.CommonPath));
    s.BatchCommPolling = true;
    if (SetCommMode_95(2, s.BatchCommSync, true)) {
      s.ImagingKind = chosen;
      s.BatchCommNoWrite = true;
      M().commLogging(false);
      if (DoBeforeDone_51() && M().imagingStart()) M().configurePhotometry();
    }
  }
  M().updateEventLists();
  UpdateImaging_103();
}

void FillModules_SetupDialog() {
  ProgramSettings& s = S();
  UpdateCommMode_94();
  UpdatePhoto_99();
  UpdateImaging_103();
  UpdateVistrel_105();
  Bind(18, &s.BatchCommKind, sizeof s.BatchCommKind, ToggleCommMode_96, UpdateCommMode_94);
  // Item 18 carries both the mode in BatchCommKind and the option bits in commOptions, which
  // ToggleCommMode_96 compares.
  if (DialogItem* it = Item_SetupDialog(18)) it->part.list.checkSet = &commOptions;
  Bind(19, &s.BatchCommNoWrite, sizeof s.BatchCommNoWrite, ToggleLogging_98, nullptr);
  Bind(20, &s.BatchCommAddresses, sizeof s.BatchCommAddresses, AddressesChanged, nullptr);
  Bind(21, &s.BatchCommTarget, sizeof s.BatchCommTarget, TargetChanged, nullptr);
  Bind(31, &s.SerialOn, sizeof s.SerialOn, OpenSerialPort_37, nullptr);
  if (DialogItem* it = Item_SetupDialog(30)) {
    // Item 30 is a plain button, with no bound variable.
    it->executeProc = ConfigureSerial_36;
    it->hidden = s.SerialOn == 0;
  }
  Bind(33, &s.SoundMode, sizeof s.SoundMode, OpenSound_38, nullptr);
  Bind(35, &s.SECM, sizeof s.SECM, SetSECM_183, nullptr);
  Bind(43, &s.LockInOn, sizeof s.LockInOn, ConfigLockIn_30, nullptr);
  Bind(45, &s.SpectroscopyOn, sizeof s.SpectroscopyOn, ConfigChirp_31, nullptr);
  Bind(41, &photoEntry, sizeof photoEntry, SetPhoto_102, UpdatePhoto_99);
  Bind(37, &imagingEntry, sizeof imagingEntry, SetImaging_104, UpdateImaging_103);
  // SetVistrel_106 only reloads the entry from the setting, so the list cannot change Vistrel
  // here. Vistrel is switched off through DeactivateVistrel_SetupDialog.
  Bind(39, &vistrelEntry, sizeof vistrelEntry, SetVistrel_106, UpdateVistrel_105);
}
