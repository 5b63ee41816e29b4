// The front end's window operations (building the Potentiostat window, the
// layouts of every kind, rebuilding it after a change of amplifier), the
// settings operations that reach the window, the names of a trace's
// potentiostat and the answers that only other editions give otherwise.
#include <cstring>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotInit.h"
#include "config/SetupStore.h"
#include "core/Hooks.h"
#include "core/TellTaleFile.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

DialogRecord*& DialogPtr_Amplifier = Window_PotDialog;
AmplifierWindowServices Window_Amplifier = {nullptr, nullptr, nullptr, nullptr};
void (*SetBatchError_Amplifier)(int32_t code) = nullptr;

namespace {

bool BuildWindow() { return Window_Amplifier.build != nullptr && Window_Amplifier.build(); }

void CloseWindow() {
  if (Window_Amplifier.close != nullptr) Window_Amplifier.close();
}

// The layouts of every kind the window knows, each stored under the
// window's name, the amplifier's name and the Stato L's side.
void WriteAllLayouts() {
  struct Combination {
    AmplifierKind kind;
    char letter;
    uint8_t board;
  };
  constexpr Combination kCombinations[] = {{7, 0, 1},   {5, 0, 1},   {6, 0, 1},   {3, 'L', 3},
                                           {3, 'N', 3}, {1, 'A', 3}, {1, 'B', 3}, {1, 'C', 3}};
  ProgramSettings& s = Settings_Setup;
  for (const Combination& c : kCombinations) {
    s.ActiveAmpl = c.kind;
    s.AmplVersion = c.letter;
    s.ADBoard = c.board;
    CloseWindow();
    Shutdown_Tanq();
    SetBoardType_Tanq(c.board);
    StatoState& live = State_StatoTypes;
    if (c.kind == 1) {
      AssignVersion_StPPanel(c.letter);
      VersionToStateFields_StPPanel(live);
    } else {
      AssignVersion_StKPanel(c.letter);
      VersionToStateFields_StKPanel(live);
    }
    ActiveAmplToAmplKind_Amplifier();
    const bool built = BuildWindow();
    char name[128] = "";
    if (DialogPtr_Amplifier != nullptr) Assign_Strings(name, DialogPtr_Amplifier->name);
    Concat_Strings(name, "_");
    Concat_Strings(name, State_StimBase.AmplifierName);
    if (c.kind == 5) Concat_Strings(name, "_remote");
    if (c.kind == 6) Concat_Strings(name, "_local");
    if (built && DialogPtr_Amplifier != nullptr) {
      StoreAndAlert_ModDialog(DialogPtr_Amplifier, name);
    } else {
      char message[160] = "Error initializing: ";
      Concat_Strings(message, name);
      OKAlert_Hooks(message);
    }
  }
}

}  // namespace

bool InitializeDialog_Amplifier() {
  DebugOn_PotBase = WriteAllDialogs_ModDialog || Exists_TellTaleFile("StKDebug.On");
  if (WriteAllDialogs_ModDialog) {
    WriteAllLayouts();
  } else if (!BuildWindow()) {
    return false;
  }
  return Window_Amplifier.buildEzero == nullptr || Window_Amplifier.buildEzero();
}

void Recreate_Amplifier() {
  CopyToSettings_SetupProcs();
  CloseWindow();
  BuildWindow();
  if (Window_Amplifier.reloadKeys != nullptr) Window_Amplifier.reloadKeys();
  if (WindowOpen_PotDialog()) Unpack_ModDialog(DialogPtr_Amplifier);
  RedrawAll_PotDialog();
}

void ResetSettings_Amplifier() {
  VerifySettings_PotInit();
  UpdateAutoFilter_PotDialog();
  UpdateAdcAndDacValues_Amplifier();
  RedrawAll_PotDialog();
}

bool SetElect3_Amplifier() {
  ProgramSettings& s = Settings_Setup;
  const uint8_t mode = s.Elec3Mode ? 0 : 1;
  switch (s.ActiveAmpl) {
    case 1:
      SetElectrodeMode_StPPanel(mode);
      break;
    case 3:
    case 4:
      SetElectrodeMode_StKPanel(mode);
      break;
    default:
      s.Elec3Mode = true;
      return false;
  }
  s.Elec3Mode = State_StatoTypes.ElectrodeMode == 0;
  return true;
}

void UpdateElectrodeArea_Amplifier() { UpdateElectrodeArea_PotDialog(); }

void NameAndSerialNumber_Amplifier(const TraceRecord* trace, StrOut text) {
  // A trace names the potentiostat its series stored for its channel; one
  // whose series stored none, like no trace, names the one connected now.
  const StatoState* stored = nullptr;
  if (trace != nullptr) {
    void* sweep = GetParent_Tree(const_cast<TraceRecord*>(trace));
    auto* series = sweep != nullptr ? static_cast<SeriesRecord*>(GetParent_Tree(sweep)) : nullptr;
    if (series != nullptr) stored = StatoState_PotAmplInit(series->AmplStateSeries, GetAmplIndex_PotAmplInit(trace));
  }
  const char* serial = stored != nullptr ? stored->SerialNumber : State_StatoTypes.SerialNumber;
  if (stored != nullptr) {
    Assign_Strings(text, stored->ModelName);
  } else {
    Assign_Strings(text, State_StimBase.AmplifierName);
  }
  Concat_Strings(text, "_");
  // The serial number may fill its 8 characters without a NUL.
  char number[sizeof State_StatoTypes.SerialNumber + 1] = "";
  std::memcpy(number, serial, sizeof State_StatoTypes.SerialNumber);
  Concat_Strings(text, number[0] != 0 ? StrIn(number) : StrIn("000000"));
}

uint8_t SetPulseType_Amplifier(void*, uint8_t type) { return type; }
uint8_t SetMode_Amplifier(uint8_t mode) { return mode; }
double RmembFromTestSeq_Amplifier(double x) { return x; }

void GetVexaParams_Amplifier() {
  // Batch control asks for patch-clamp amplifier values, which this
  // edition does not have.
  if (SetBatchError_Amplifier != nullptr) SetBatchError_Amplifier(3);
}
