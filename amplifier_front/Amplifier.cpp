#include "amplifier_front/Amplifier.h"

#include <cstring>

#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotInit.h"
#include "amplifier_front/VexaNn.h"
#include "amplifier/VxNEEPROM.h"
#include "config/SetupFile.h"
#include "config/SetupHooks.h"
#include "config/SetupStore.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "datafile/AmplTree.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeTools.h"
#include "iocontrol/IOControls.h"
#include "platform/head/StatoPHeadApi.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

bool EnableTanq_Amplifier = false;
AmplifierTaskServices TaskServices_Amplifier = {nullptr, nullptr, nullptr};

namespace {

bool initialized = false;

struct KindRow {
  uint8_t model;
  int16_t board;  // -1 unchanged
  char letter;
  AmplKind family;
};
constexpr KindRow kKinds[11] = {
    {6, -1, 0, 4},  {7, 3, 'A', 0}, {6, -1, 0, 4}, {1, 3, 'I', 0}, {2, 0, 'F', 0}, {3, -1, 0, 1},
    {4, -1, 0, 1},  {5, -1, 0, 4},  {6, -1, 0, 4}, {6, -1, 0, 4},  {6, -1, 0, 4},
};
const KindRow& Row(AmplifierKind kind) { return kKinds[kind <= 10 ? kind : 10]; }

PotSettings keptSettings;
void Keep(bool restore) {
  if (restore) {
    PotState_PotBase = keptSettings;
  } else {
    keptSettings = PotState_PotBase;
  }
}

}  // namespace

AmplKind FamilyOf_Amplifier(AmplifierKind kind) { return Row(kind).family; }

void ActiveAmplToAmplKind_Amplifier() { State_StimBase.AmplKind = FamilyOf_Amplifier(Settings_Setup.ActiveAmpl); }

void InitModules_Amplifier() {
  InitModule_Amplifier();
  EnableTanq_Amplifier = true;
  // A simulated Stato P8's rack, which comes up with the simulated
  // interface (the next step asks for it), carries the calibration the
  // amplifier layer reads from a real one.
  RackFactoryAreas_StatoPHeadApi = FactoryAreas_VxNEEPROM;
  InitAllModules_PotInit();
  Sections_SetupFile[Amplifier_Section] = SettingsSection_SetupFile{ProcessSettings_Amplifier, Keep};
  Services_SetupProcs.activeAmplToAmplKind = ActiveAmplToAmplKind_Amplifier;
  Services_SetupProcs.setSettingsAmplifier = SetSettings_Amplifier;
  Services_SetupProcs.getSettingsAmplifier = GetSettings_Amplifier;
  MoveStates_DataHooks = MoveStates_Amplifier;
  // Stored Stato P states read back with the model name and voltage
  // bandwidth of their version, whichever head runs now.
  InstallStateFileDerivations_StPEEPROM();
}

void SetInterface_Amplifier() { SetBoardType_Tanq(Settings_Setup.ADBoard); }

bool InitializeHardware_Amplifier(bool restart, bool updateMenu) {
  (void)updateMenu;  // the menu's information items come with the menu
  // The serial-number question belongs to the audit mode, which this
  // edition does not have.
  return DoInitializeHardware_PotAmplInit(restart, false, updateMenu);
}

void ShutdownHardware_Amplifier() { ShutdownHardware_PotInit(); }

bool CheckADBoard_Amplifier() { return CheckADBoard_PotInit(); }

void ChangeAmplifier_Amplifier(AmplifierKind kind) {
  ProgramSettings& s = Settings_Setup;
  CopyToSettings_SetupProcs();
  const AmplifierKind old = s.ActiveAmpl;
  const bool bothStatoL = (old == 5 || old == 6) && (kind == 5 || kind == 6);
  const bool newChannels = kind != old && !bothStatoL;
  const bool restart = !State_StimBase.NoHardware && Status_Tanq() > 0;
  ShutdownHardware_Amplifier();
  Shutdown_PotInit();
  s.ActiveAmpl = kind;
  s.AmplBoards = 1;
  s.AmplVersion = 0;
  ActiveAmplToAmplKind_Amplifier();
  const KindRow& row = Row(kind);
  StatoState& live = State_StatoTypes;
  live.ModelCode = row.model;
  if (kind == 1 || kind == 3 || kind == 4) {
    live.InterfaceKind = uint8_t(row.board);
    s.ADBoard = uint8_t(row.board);
    s.AmplVersion = row.letter;
  }
  live.BoardVersion = s.AmplVersion;
  std::memset(live.SerialNumber, 0, sizeof live.SerialNumber);
  if (newChannels) {
    s.OldAmpl = 10;
    InitAdcAndDac_SetupProcs(true);
    InitParams_SetupProcs(false);
  }
  InitializeHardware_Amplifier(restart, true);
  InstallMenu_Amplifier();
  s.OldAmpl = kind;
}

void (*MenuInstaller_Amplifier)() = nullptr;

void InstallMenu_Amplifier() {
  if (MenuInstaller_Amplifier != nullptr) MenuInstaller_Amplifier();
}

void Shutdown_Amplifier() { Shutdown_PotInit(); }

void PeriodicTask_Amplifier() {
  // The monitor pass runs through the I/O controls' refresh.
  InitModule_Monitor();
  StimBaseState& b = State_StimBase;
  if (b.NoAcquisition) {
    b.TestPulseMode = 0;
    return;
  }
  const AmplifierTaskServices& s = TaskServices_Amplifier;
  if (s.checkHardwareAccess) s.checkHardwareAccess();
  if (!b.Acquiring && s.updateIOControls) s.updateIOControls();
  if (s.periodicDebug) s.periodicDebug();
}

bool ChainHardwareStep_Amplifier(bool withHardware) {
  // The acquisition engine's amplifier procedures are the potentiostat's
  // from the hardware step on (its module start put its least forms in).
  Install_VexaNn();
  // The window's holding and channel-scale requests go through the
  // potentiostat's own procedures, which keep the head's DACs and scales.
  Services_PotDialog.setVHold = SetVHold_Amplifier;
  Services_PotDialog.updateAdcAndDacValues = UpdateAdcAndDacValues_Amplifier;
  // Range, subtraction and model-cell changes settle on the boards' clock
  // (its cached command words sent first); the Stato P's subtraction takes
  // the value measured now.
  Services_PotDialog.wait = Wait_VelnorBoards;
  Services_PotDialog.computeAutoSubtraction = [] { ComputeAutoSubtraction_StPMeasure(0.0); };
  SetInterface_Amplifier();
  return InitializeHardware_Amplifier(withHardware, false);
}

void ConfiguredName_Amplifier(StrOut name) {
  ToAmplifierName_Amplifier(Settings_Setup.ActiveAmpl, Settings_Setup.AmplVersion, name);
}

void ToAmplifierName_Amplifier(AmplifierKind kind, char, StrOut name) {
  Assign_Strings(name, StrIn::C(AmplifierName_SetupFile(kind <= 10 ? kind : 10)));
}

void ToInterfaceName_Amplifier(uint8_t board, StrOut name) {
  Clear_Strings(name);
  ToInterfaceName_TanqBase(board, name);
}

uint8_t AmplifierToChar_Amplifier() {
  switch (Settings_Setup.ActiveAmpl) {
    case 1: return 0;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 9: return 7;
    default: return 1;  // the Stato K USB and the kinds without an entry
  }
}

void CharToAmplifier_Amplifier(uint8_t index, AmplifierKind& kind, char& letter) {
  constexpr AmplifierKind kByIndex[8] = {1, 3, 4, 5, 6, 7, 8, 9};
  letter = Settings_Setup.AmplVersion;
  kind = index < 8 ? kByIndex[index] : Settings_Setup.ActiveAmpl;
}

bool MoveStates_Amplifier(SeriesRecord* series, void* parent) {
  TreeHandle tree = CurrTree_TreeTools.AmplTree;
  // One node per valid state, numbered by the state's own channel.
  auto node = [&](const StatoState& state, bool valid) {
    auto* n = static_cast<AmplStateRecord*>(Create_Tree(tree, parent));
    if (n == nullptr) return false;
    n->Mark = 0;
    n->StateNumber = state.ChannelIndex + 1;
    n->Layout = 1;
    if (valid) {
      n->State = state;
      n->LockIn = series->LockIn;
    }
    return true;
  };
  if (tree == nullptr || !node(series->AmplState[0], IsValid_StatoTypes(series->AmplState[0]))) return false;
  if (IsValid_StatoTypes(series->AmplState[1]) && !node(series->AmplState[1], true)) return false;
  std::memset(static_cast<void*>(series->AmplState), 0, sizeof series->AmplState);
  std::memset(static_cast<void*>(&series->LockIn), 0, sizeof series->LockIn);
  return true;
}

uint8_t MapTrace_Amplifier(uint8_t channel) { return channel <= 1 ? uint8_t(channel + 1) : channel; }

bool UseStateTree_Amplifier() { return true; }

bool ProcessSettings_Amplifier(bool write) { return ProcessSettings_PotInit(write); }
void SetSettings_Amplifier() { VerifySettings_PotInit(); }
void SetInitSettings_Amplifier() { SetInitSettings_PotInit(); }

void GetSettings_Amplifier() {
  const uint8_t kind = Settings_Setup.ActiveAmpl;
  const bool controlled = kind == 1 || kind == 3 || kind == 4;
  Settings_Setup.Elec3Mode = !controlled || States_StatoTypes[0].ElectrodeMode == 0;
  CopySettings_PotInit();
}

bool DebugOn_Amplifier() { return DebugOn_PotBase; }
bool AllowCCMode_Amplifier() { return true; }
bool InvertCurrent_Amplifier() { return false; }
bool CheckTestTrigMode_Amplifier() { return true; }
void TestPulse_Amplifier() {}
void StopTestPulse_Amplifier() {}
void Flush_Amplifier() { FlushCache_VelnorBoards(); }

bool MakeVCModeSwitchTemplate_Amplifier(StrOut message) {
  Assign_Strings(message, "VC-Switch not supported in Galvora.");
  return false;
}
bool MakeCCModeSwitchTemplate_Amplifier(StrOut message) {
  Assign_Strings(message, "CC-Switch not supported in Galvora.");
  return false;
}

void InitModule_Amplifier() {
  if (initialized) return;
  initialized = true;
  InitModule_PotAmplInit();
  InitModule_PotInit();
}
