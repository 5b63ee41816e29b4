/*
 * Defines the variables through which the rest of the program reaches the active and master
 * analysis trees, and fills new root, method and function records with their defaults.
 * FillDefaultMethod resets every graph through InitScalingRecord and InitEntryRecord.
 * FillDefaultFunction derives RightOp, DoFit and CursorSource from the kind through DefaultRightOp
 * and IsTraceKind, then runs the installed check and name procs when they are set. InitVariables
 * returns the tree pointers, indices and send modes to their start values.
 */
#include "records/OnlineProcs.h"

#include <cstdio>
#include <cstring>

#include "state/Setup.h"

FunctionNameProc FunctionName_OnlineProcs = nullptr;
FunctionCheckProc CheckFunction_OnlineProcs = nullptr;
EquationCheckProc CheckEquation_OnlineProcs = nullptr;

TreeHandle OnlinePool_OnlineBase = nullptr;
OnlineRoot* OnlineRoot_OnlineBase = nullptr;
OnlineMethod* OnlineMethod_OnlineBase = nullptr;
OnlineFunction* OnlineFunction_OnlineBase = nullptr;
TreeHandle MasterPool_OnlineBase = nullptr;
OnlineRoot* MasterRoot_OnlineBase = nullptr;
OnlineMethod* MasterMethod_OnlineBase = nullptr;
int32_t ActiveMethodIndex_OnlineBase = 1, MethodScrollOffset_OnlineBase = 0;
int32_t ActiveFunctionIndex_OnlineBase = 1, FunctionScrollOffset_OnlineBase = 0;
int32_t ActiveGraphIndex_OnlineBase = 0, GraphScrollOffset_OnlineBase = 0;
int32_t AbsoluteXSegOffset_OnlineBase = 0, AbsoluteYSegOffset_OnlineBase = 0;
bool IsOnlineAnalysis_OnlineBase = false;
uint8_t SendOnlineAnalysis_OnlineBase = 0, SendOfflineAnalysis_OnlineBase = 0;
DialogItem* ItemVector_OnlineBase[kItems_OnlineBase + 1] = {};
bool UseAssignedPool_OnlineBase = false;
int32_t LastEntrySelection_OnlineBase = 0;
uint8_t XWaveDisp_OnlineBase[4] = {}, YWaveDisp_OnlineBase[4] = {};

namespace {

// Red, blue, green, black, cyan, magenta, yellow of the graphics layer.
constexpr uint16_t kEntryColors[7][3] = {
    {0xFFFF, 0, 0}, {0, 0, 0xFFFF}, {0, 0xFFFF, 0}, {0, 0, 0},
    {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0},
};

}  // namespace

int16_t DefaultRightOp_OnlineProcs(uint8_t kind) {
  switch (kind) {
    // Only these eleven kinds get 0; any other falls to 1, so kind 11 gives 0 and kind 12 gives 1.
    case 11: case 13: case 15: case 16: case 53: case 66: case 79:
    case 102: case 103: case 104: case 105:
      return 0;
    default:
      return 1;
  }
}

bool IsTraceKind_OnlineProcs(uint8_t kind) {
  // Twelve kinds: 25, 39 to 47, 70 and 78.
  return kind == 25 || (kind >= 39 && kind <= 47) || kind == 70 || kind == 78;
}

void InitScalingRecord_OnlineProcs(OnlineScaling& s) {
  // Value-initialising first zeroes every field not set below, so a fresh axis is linear, sits at
  // min, and rescales after each sweep (ScaleMode 2).
  s = OnlineScaling{};
  s.Min = 0.0;
  s.Max = 1.0;
  s.LastMin = 0.0;
  s.LastMax = 1.0;
  s.GridFactor = 1.0;
  s.AxisWord = 1;
  s.Tics = 3;
  s.ScaleMode = 2;
  s.Grid = true;
  s.NiceValues = true;
  s.Labels = true;
  s.NiceTics = 5;
}

void InitEntryRecord_OnlineProcs(OnlineEntry& e, int32_t k) {
  e = OnlineEntry{};
  e.XFunction = 1;
  e.YFunction = 1;
  e.MarkerSize = 3;
  // The index wraps into 0..6 and stays non-negative even for a negative k: k = 9 gives green, k =
  // -1 gives (-1 + 7) % 7 = 6, yellow.
  const uint16_t* c = kEntryColors[((k % 7) + 7) % 7];
  e.Color[0] = c[0];
  e.Color[1] = c[1];
  e.Color[2] = c[2];
  e.MarkerKind = 3;
  e.Connect = true;
  e.SameColor = true;
}

void FillDefaultRoot_OnlineProcs(OnlineRoot* root) {
  if (!root) return;
  root->Version = 11;
  // No graph is assigned to a window yet.
  std::memset(root->GraphWinNr, 0, sizeof root->GraphWinNr);
  root->WindowsAssigned = false;
}

void FillDefaultMethod_OnlineProcs(OnlineRoot* root, OnlineMethod* method) {
  if (!method) return;
  method->Name[0] = '\0';
  method->SharedX1 = method->SharedX2 = method->Expanded = false;
  // All 16 graphs are reset, including the four with no place on file.
  for (OnlineGraph& g : method->Graphs) {
    std::memset(g.Title, 0, sizeof g.Title);
    g.Active = false;
    g.Overlay = true;
    g.OverlaySweeps = true;
    g.Sort = false;
    g.Wrap = 0;
    g.Normalize = 0;
    InitScalingRecord_OnlineProcs(g.XScaling);
    InitScalingRecord_OnlineProcs(g.YScaling);
    for (int32_t k = 0; k < kEntries_OnlineTree; ++k) InitEntryRecord_OnlineProcs(g.Entries[k], k);
  }
  // In assigned control every new method is "unnamed"; otherwise it is "Def-N", with N counted
  // from the root and 0 when root is null.
  if (Settings_Setup.OnlineControl == kAssignedControl_OnlineProcs) {
    Assign_Strings(method->Name, "unnamed");
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "Def-%d", root ? Entries_Tree(root) : 0);
    Assign_Strings(method->Name, name);
  }
}

void FillDefaultFunction_OnlineProcs(OnlineFunction* f, uint8_t kind) {
  if (!f) return;
  f->Kind = kind;
  f->Mark = 0;
  f->LBound = 0.0;
  f->RBound = 1.0;
  f->Constant = 0.0;
  f->YTrace = 1;
  f->XOffs = f->YOffs = 0;
  f->Notebook = true;
  f->CursorCopyFrom = 0;
  f->CursorAnker = 0;
  f->Baseline = 0;
  f->SearchDir = 0;
  f->TargetVal = f->SourceVal = 0;
  f->LeftOp = 1;
  // The kind must be stored before the checks below, which look at the whole record.
  f->RightOp = DefaultRightOp_OnlineProcs(kind);
  const bool trace = IsTraceKind_OnlineProcs(kind);
  // Trace kinds are not fitted and place their cursors on the whole trace; all other kinds fit and
  // use the segment.
  f->DoFit = !trace;
  f->CursorSource = trace ? 1 : 0;
  // Only kinds 27 and 78 lose their equation, and only if no equation check is installed or the
  // installed one rejects it; other kinds keep Equation as it was.
  if ((kind == 27 || kind == 78) && !(CheckEquation_OnlineProcs && CheckEquation_OnlineProcs(*f)))
    std::memset(f->Equation, 0, sizeof f->Equation);
  // Name and Label are emptied so the name proc builds them fresh; Unit is left as it was.
  std::memset(f->Name, 0, sizeof f->Name);
  std::memset(f->Label, 0, sizeof f->Label);
  f->ResultTime = 0.0;
  f->FirstPoint = 0;
  f->PointCount = 0;
  // The check runs before naming, so the name proc sees the checked record.
  if (CheckFunction_OnlineProcs) CheckFunction_OnlineProcs(*f);
  if (FunctionName_OnlineProcs) FunctionName_OnlineProcs(*f);
}

// ItemVector, UseAssignedPool, LastEntrySelection and the wave display arrays are left untouched.
void InitVariables_OnlineProcs() {
  MasterPool_OnlineBase = nullptr;
  MasterRoot_OnlineBase = nullptr;
  MasterMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
  OnlineMethod_OnlineBase = nullptr;
  OnlinePool_OnlineBase = nullptr;
  OnlineRoot_OnlineBase = nullptr;
  ActiveMethodIndex_OnlineBase = 1;
  MethodScrollOffset_OnlineBase = 0;
  FunctionScrollOffset_OnlineBase = 0;
  ActiveFunctionIndex_OnlineBase = 1;
  GraphScrollOffset_OnlineBase = 0;
  ActiveGraphIndex_OnlineBase = 0;
  AbsoluteXSegOffset_OnlineBase = 0;
  AbsoluteYSegOffset_OnlineBase = 0;
  IsOnlineAnalysis_OnlineBase = false;
  SendOnlineAnalysis_OnlineBase = 0;
  SendOfflineAnalysis_OnlineBase = 0;
}
