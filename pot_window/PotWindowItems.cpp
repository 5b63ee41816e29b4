// The window's items bound to the front end's procedures, and what the
// front end needs of the window and its neighbours: the service window,
// the pane buttons, the forced-back output settings, the oscilloscope's
// title and traces, the I/O controls and the run control.
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotAuto.h"
#include "amplifier_front/PotDialog.h"
#include "control/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "iocontrol/IOControls.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotP8Items.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "state/StimBase.h"

namespace {

// Fills the front end's service table and the window's item-procedure table with procedures of the
// amplifier front, the oscilloscope, the run control and the I/O controls, so that the window and
// the front end reach each other only through these pointers. ConnectFrontEnd_PotWindow does all
// the binding in one pass. It has to run before the window is built, because FillProcs_PotDialog
// reads Items_PotWindow then, and any entry still holding its empty default is bound as a
// do-nothing procedure. The helpers in the anonymous namespace adapt procedures whose signatures
// or combined steps differ from what the tables hold.
bool Pane(int32_t i) {
  const DialogItem* it = Item_PotDialog(i);
  return it != nullptr && it->ownValue.boolean;
}
// Reapplies the pane chosen by the Monitor, Tuning and Show All buttons (items 2, 3, 4) without
// redrawing. It is skipped while service mode is on and Show All is pressed, so the wide service
// layout stays in place.
void ReapplyPane() {
  if (!(Front_PotWindow.debugOn() && Pane(4))) SetWindow_PotDialog(Pane(2), Pane(3), Pane(4), false);
}
void OsciTitle() { SetTitle_OsciDialog(nullptr, true); }
void EraseOsci() {
  Erase_Display(true, true);
  FlushTraces_Display();
}
// Sets the Control window's break flag first, then stops the running sequence.
void BreakAndStop() {
  SetBreak_ControlDialog();
  StopSeq_ProtRun();
}

// Clears the time of the last amplifier update to 0, then has the monitor read all parameters at
// once.
void MonitorNow() {
  State_StimBase.LastAmplUpdate = 0;
  AllParameters_Monitor(true);
}
void AutoZero() { AutoZero_PotAuto(); }

void SetCellMode() { SetCellMode_PotDialog(); }
void SetStandby() { SetStandbyMode_PotDialog(); }
void SetOCP() { SetOCPMode_PotDialog(); }
// Follows the same Stato P8 or Stato P2 choice that FillProcs_PotDialog makes when it binds item
// 15, so the update matches the set procedure in use.
void UpdateModeList2() {
  if (VexaT_is_Present_StPPanel()) {
    UpdateStatoP8Modes_78();
  } else {
    UpdateStatoP2Modes_77();
  }
}

}  // namespace

// Points the front end at this module's dialog record, which must happen before any service
// reaches the window.
void ConnectFrontEnd_PotWindow() {
  Window_PotDialog = &Dialog_PotBase;
  PotDialogServices& f = Services_PotDialog;
  f.updateDebug = Update_PotDebug;
  f.reapplyPane = ReapplyPane;
  f.disallowChanges = DisallowChanges_63;
  f.resetOsciTitle = OsciTitle;
  f.eraseOsci = EraseOsci;
  f.clearOldIOControls = ClearOld_IOControls;
  f.updateElectrodeAreaIOControls = UpdateElectrodeArea_IOControls;
  f.breakAndStop = BreakAndStop;
  f.updateGain = UpdateGain_Amplifier;
  f.monitorPass = MonitorNow;
  // Protocol parameter text is taken from the amplifier's value formatter.
  Services_ProtRun.GetParamValue = ParamValueText_Amplifier;
  // An amplifier protocol assigned to a button is looked up in the pool;
  // the user hears of a name that is empty or not there.
  Front_PotWindow.findProtocolByName = [](StrIn name) {
    // Only the boolean is passed on; the record found is discarded.
    ProtocolRecord* protocol = nullptr;
    return FindProtocolByName_ProtProcs(name, protocol, 2);
  };
  // The batch reply describes the potentiostat with the menu's version text.
  Services_Amplifier.versionInfo = GetVersionInfo_PotMenus;
  // The service pane's zero routine replaces the front end's own auto-zero entry.
  ServiceZero_PotAuto = AutoZero_PotDebug;
  PotItemProcs& p = Items_PotWindow;
  p.setCurrentRange = SetCurrentRange_PotDialog;
  p.setAmplMode = SetAmplMode_PotDialog;
  p.setCellMode = SetCellMode;
  p.setStandbyMode = SetStandby;
  p.setOCPMode = SetOCP;
  p.stopAndStandby = StopAndStandby_PotDialog;
  p.doReset = DoReset_PotDialog;
  p.chargeReset = ChargeReset_PotDialog;
  p.autoZero = AutoZero;
  p.setDiskAmpl = SetDiskAmpl_PotDialog;
  p.setRingAmpl = SetRingAmpl_PotDialog;
  p.measureOCP1 = MeasureOCP1_111;
  p.measureOCP2 = MeasureOCP2_112;
  p.setStatoP1Modes = SetStatoP1Modes_79;
  p.setStatoP2Modes = SetStatoP2Modes_81;
  p.setStatoP8Modes = SetStatoP8Modes_80;
  p.setInitialPotential = DoSetInitialPotential_85;
  p.setInitDensity = SetInitDensity_86;
  p.setIDensity = SetIDensity_90;
  p.setControlBandwidth = SetControlBandwidth_83;
  p.setElectrodeArea = SetElectrodeArea_PotDialog;
  p.setAutoFilter = SetAutoFilter_109;
  p.setExternalInput = SetExternalInput_91;
  p.setStLCurrBandwidth = SetStLCurrBandwidth_88;
  p.setStKCurrFilterResp = SetStKCurrFilterResp_92;
  p.setStKVoltageBandwidth = SetStKVoltageBandwidth_94;
  p.setStKStimFilter = SetStKStimFilter_97;
  p.setStKCurrFilterFreq = SetStKCurrFilterFreq_93;
  p.setNotchFilters = SetNotchFilters_103;
  p.setIRCompensation = SetIRCompensation_99;
  p.toggleIRCompensation = ToggleIRCompensation_100;
  p.setStKElectrodeMode = SetStKElectrodeMode_101;
  p.setStPElectrodeMode = SetStPElectrodeMode_102;
  p.setStimRange = SetStimRange_PotDialog;
  p.setStPStimFilter = SetStPStimFilter_98;
  p.setStPInputBandwidth = SetStPInputBandwidth_95;
  p.setSubtractionActive = SetSubtractionActive_106;
  p.setSubtractionValue = SetSubtractionValue_108;
  p.updateStatoP1Modes = UpdateStatoP1Modes_76;
  p.updateModeList2 = UpdateModeList2;
  p.updateAmplMode = UpdateAmplMode_84;
  p.updateActiveAmpl = UpdateActiveAmpl_114;
  p.updateControlBandwidth = UpdateControlBandwidth_82;
  p.updateInitDensity = UpdateInitDensity_PotDialog;
  p.updateCurrentDensity = UpdateCurrentDensity_PotDialog;
  p.updateSubtractionValue = UpdateSubtractionValue_107;
  p.updateStKStimFilter = UpdateStKStimFilter_96;
  p.getStLCurrBandwidth = GetStLCurrBandwidth_87;
  // Installs the Stato P8 items after the table is complete, so those items see the bound
  // procedures.
  Install_PotP8Items();
}
