// The "Potentiostat" window: its items for each amplifier kind, the pane
// sizes, the lists and number formats, the protocol buttons, the compact
// panel of a Stato L without AD board, and the window's procedures.
//
// The item procedures of the cell modes, ranges, overload and charge are
// bound through Items_PotWindow, whose defaults change nothing; the debug
// mode and the short name of the front end come through Front_PotWindow.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

constexpr int32_t kItems_PotDialog = 273;

// The window's record and its item vector (entry 0 holds the defaults).
extern DialogRecord Dialog_PotBase;
extern DialogItem* ItemVector_PotBase[kItems_PotDialog + 1];

// Window sizes in design units: the width of the Monitor and Tuning panes,
// the Show All width, and the three pane heights; the "2" heights apply
// while the second board channel of a Stato P8 is the active channel.
extern int32_t DialogWidth_PotBase;
extern int32_t ZoomWidth_PotDialog;
extern int32_t YposMonitor1_PotBase, YposTuning1_PotBase, ZoomHeight1_PotBase;
extern int32_t YposMonitor2_PotBase, YposTuning2_PotBase, ZoomHeight2_PotBase;
// The last item that passed the item check (0 none).
extern int32_t LastProcessedItem_PotDialog;
// The automatic current ranging switch ("Pot_AutoRange" until the front end
// binds its own).
extern bool PotAutoRange_PotWindow;

// What the window needs of the front end around it.
struct PotFrontProcs {
  bool (*debugOn)();               // the service mode (default: a flag of this module)
  void (*setDebugOn)(bool on);
  void (*setPotName)(StrIn name);  // the potentiostat's short name (default: kept here)
  // The name of a Stato L head (default "StatoL").
  void (*statoLName)(StrOut name);
  // Runs a non-blocking protocol of the pool by name: TRUE when it started,
  // else message tells why (default: the Control window's runner).
  bool (*runNonblockingProtocol)(StrIn name, StrOut message);
  // Looks a protocol name up in the pool and tells the user when it is
  // empty or missing (default: an alert for an empty name only).
  bool (*findProtocolByName)(StrIn name);
  void (*copyAmplifierState)();    // Edit/Copy while the window is in front (default nothing)
  // The questions of the Assign button (default: the dialogs' alerts).
  int32_t (*askNumber)(StrIn prompt, int32_t value);
  bool (*editString)(StrIn prompt, StrOut text);
};
extern PotFrontProcs Front_PotWindow;
extern const PotFrontProcs DefaultFront_PotWindow;

// The item procedures of the cell modes, ranges, filters, overload and
// charge; every default changes nothing.
struct PotItemProcs {
  DialogProc setCurrentRange, setAmplMode, setCellMode, setStandbyMode, setOCPMode, stopAndStandby, doReset,
      autoZero, chargeReset, setDiskAmpl, setRingAmpl, measureOCP1, measureOCP2, setStatoP1Modes, setStatoP2Modes,
      setStatoP8Modes, setInitialPotential, setInitDensity, setIDensity, setControlBandwidth, setElectrodeArea,
      setAutoFilter, checkAutoRange, setExternalInput, setStLCurrBandwidth, setStKCurrFilterResp,
      setStKVoltageBandwidth, setStKStimFilter, setStKCurrFilterFreq, setNotchFilters, setIRCompensation,
      toggleIRCompensation, setStKElectrodeMode, setStPElectrodeMode, setStimRange, setStPStimFilter,
      setStPInputBandwidth, setSubtractionActive, setSubtractionValue;
  // The update procedures that show the head's state in the items.
  DialogProc updateStatoP1Modes, updateModeList2, updateAmplMode, updateActiveAmpl, updateControlBandwidth,
      updateInitDensity, updateCurrentDensity, updateSubtractionValue, updateStKStimFilter, getStLCurrBandwidth;
};
extern PotItemProcs Items_PotWindow;
extern const PotItemProcs DefaultItems_PotWindow;

// Layout (the fill procedure of the window).
void FillDialog_PotDialog();
bool IsStatoAmpl_PotDialog();
void SetHighColor_PotDialog(int32_t item);
void SetWindow_PotDialog(bool monitor, bool tuning, bool showAll, bool redraw);

// Lists and number formats.
void CreateMenuLists_PotDialog();
void FillDragFields_PotDialog();
void SetIFilterLimits_PotDialog();

// Creation and the window procedures.
bool Initialize_PotDialog();
void Show_PotDialog();
void Shutdown_PotDialog();
void SetAmplifierName_143(StrOut title);
bool CheckItems_58(int32_t item);  // TRUE refuses the item
bool IsAmplifierItem_57(int32_t item);
void AfterFilter_122();
void ResizeProc_62(int32_t item);
void Activate_121();
bool HideDialog_120(int32_t argument);
bool BroadcastCall_119(int32_t message);
void LocalModeError_116();
void DisallowChanges_63(int32_t item, StrIn message);
void AssignProtocol_117();
void ExecuteProtocol_118();

// Binds the window's items to the front end's procedures (PotDialog) and
// hands the front end the window and the services only the window's
// neighbours give.
void ConnectFrontEnd_PotWindow();

void InitModule_PotWindow();
// Closes the window and lets the next start begin from the module's first
// state again, as a program started anew in the same process would.
void Shutdown_PotWindow();
