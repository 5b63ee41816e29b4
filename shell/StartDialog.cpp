#include "shell/StartDialog.h"

#include "amplifier_front/Amplifier.h"
#include "daq/TanqBase.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

bool Activate_StartDialog = true;
bool (*RunChain_StartDialog)(bool fromStartDialog) = nullptr;

namespace {

bool initialized = false;

struct VersionRow {
  char letter;
  int16_t button;  // 0: a separator
};
constexpr VersionRow kVersions[21] = {
    {0, 0},    {'A', 10}, {'C', 10}, {'F', 10}, {'I', 7}, {'L', 7}, {0, 0},   {'B', 10}, {'D', 10}, {'G', 10}, {'J', 7},
    {'M', 7},  {0, 0},    {'E', 9},  {'H', 9},  {'K', 6}, {'N', 6}, {0, 0},   {'A', 5},  {'B', 4},  {'C', 3},
};

ProgramSettings& S() { return Settings_Setup; }

}  // namespace

void DoSetAmplifier_8(int16_t button) {
  ProgramSettings& s = S();
  s.VexaTQuadro = false;
  struct Row {
    uint8_t kind, board;
    int16_t boards;
    char letter;
  };
  const bool statoLLike = button == 13 || button == 14 || button == 17;
  if (statoLLike) {
    s.ActiveAmpl = button == 13 ? 5 : (button == 14 ? 6 : 7);
    if (State_StimBase.AmplKind == 0) s.ADBoard = LoxarD_BoardKind;
    s.AmplBoards = 1;
    s.AmplVersion = 0;
  } else {
    Row r{4, 0, 1, 'F'};
    switch (button) {
      case 3: r = {1, 3, 2, 'C'}; break;
      case 4: r = {1, 3, 2, 'B'}; break;
      case 5: r = {1, 3, 1, 'A'}; break;
      case 6: r = {3, 3, 2, 'N'}; break;
      case 7: r = {3, 3, 1, 'L'}; break;
      case 9: r = {4, 0, 2, 'H'}; break;
      default: break;
    }
    s.ActiveAmpl = r.kind;
    s.ADBoard = r.board;
    s.AmplBoards = r.boards;
    s.AmplVersion = r.letter;
  }
  if (s.ADBoard == NoBoard_BoardKind && button != 13 && button != 14) s.ADBoard = LoxarD_BoardKind;
  ActiveAmplToAmplKind_Amplifier();
}

void SetADBoard_17(int16_t button) {
  switch (button) {
    case 20: S().ADBoard = 0; break;
    case 21: S().ADBoard = 1; break;
    case 19:
    case 22: S().ADBoard = 2; break;
    case 23: S().ADBoard = 3; break;
    case 24: S().ADBoard = 4; break;
    default: break;
  }
}

int16_t AmplifierButton_StartDialog() {
  const ProgramSettings& s = S();
  const bool one = s.AmplBoards <= 1;
  switch (s.ActiveAmpl) {
    case 1: return one ? 5 : (s.AmplVersion == 'C' ? 3 : 4);
    case 3: return one ? 7 : 6;
    case 4: return one ? 10 : 9;
    case 5: return 13;
    case 6: return 14;
    case 7: return 17;
    default: return 10;
  }
}

int16_t BoardButton_StartDialog() {
  const uint8_t b = S().ADBoard;
  return b >= 4 ? 24 : int16_t(20 + b);
}

bool BoardButtonsEnabled_StartDialog() {
  const uint8_t family = State_StimBase.AmplKind;
  return family != 0 && family != 3;
}

bool VersionShown_StartDialog() {
  const uint8_t family = State_StimBase.AmplKind;
  return !Activate_StartDialog && (family == 0 || family == 3);
}

bool VersionEnabled_StartDialog(int16_t position) {
  if (!VersionShown_StartDialog() || position < 1 || position > 20) return false;
  const bool one = S().AmplBoards <= 1;
  auto in = [position](std::initializer_list<int16_t> list) {
    for (int16_t p : list)
      if (p == position) return true;
    return false;
  };
  switch (S().ActiveAmpl) {
    case 1: return one ? in({18}) : in({19, 20});
    case 3: return one ? in({4, 5, 10, 11}) : in({15, 16});
    case 4: return one ? in({1, 2, 3, 7, 8, 9}) : in({13, 14});
    default: return false;
  }
}

void SetVersion_12(int16_t position) {
  const VersionRow row = position >= 1 && position <= 20 && kVersions[position].button != 0
                             ? kVersions[position]
                             : VersionRow{'A', 10};
  DoSetAmplifier_8(row.button);
  S().AmplVersion = row.letter;
}

int16_t UpdateVersion_11() {
  const uint8_t kind = S().ActiveAmpl;
  if (kind != 1 && kind != 3 && kind != 4) return 1;
  for (int16_t p = 1; p <= 20; ++p) {
    const VersionRow& r = kVersions[p];
    if (r.button == 0 || r.letter != S().AmplVersion) continue;
    const uint8_t rowKind = r.button <= 5 ? 1 : (r.button <= 7 ? 3 : 4);
    if (rowKind == kind) return p;
  }
  return 1;
}

void StartMenu_StartDialog() {
  InitModule_StartDialog();
  Activate_StartDialog = !State_StimBase.NoHardware;
  S().ActiveAmpl = 10;
  DoSetAmplifier_8(7);
  SetArrowCursor_Mouse();
}

bool HandleDone_5() {
  ProgramSettings& s = S();
  StimBaseState& b = State_StimBase;
  b.NoHardware = !Activate_StartDialog;
  if (s.ActiveAmpl == 10) {
    s.ActiveAmpl = 1;
    b.AmplKind = 0;
  }
  if (AmplOnly_StimBase) {
    s.ProtShow = s.TreeShow = s.OnlineShow = s.Graph1Show = s.Graph2Show = false;
    s.BackgroundEnabled = false;
    s.AmplShow = s.ActiveAmpl < 7;
  }
  if (s.ADBoard == NoBoard_BoardKind) {
    b.NoHardware = true;
    b.NoADBoard = true;
    s.OsciShow = false;
    s.TermWasVisible = false;
  }
  SetWaitCursor_Mouse();
  InitAdcAndDac_SetupProcs(true);
  InitParams_SetupProcs(false);
  InitIORec_SetupProcs();
  const bool ok = RunChain_StartDialog == nullptr || RunChain_StartDialog(true);
  if (!ok) b.ControlStatus = 5;
  return ok;
}

void Quit_StartDialog() { State_StimBase.ControlStatus = 5; }

void InitModule_StartDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_Amplifier();
}
