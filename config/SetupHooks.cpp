#include "config/SetupHooks.h"

#include "daq/Tanq.h"

SetupServices Services_SetupProcs{};
SetupWindows Windows_SetupProcs{};

namespace {

bool initialized = false;

bool PoolLoaded(bool) { return true; }
void Nothing() {}
bool Fits() { return true; }
int32_t NoLimit() { return 0; }
void NoEcho(bool) {}
void NoNotice(StrIn) {}
void KeepPosition(int16_t&, int16_t&) {}
void NoLists(bool) {}
bool MayWrite() { return false; }
bool TanqOpen() { return TanqState.load() > 0; }
void NoWindows(bool) {}

}  // namespace

void ResetServices_SetupProcs() {
  SetupServices& s = Services_SetupProcs;
  s.loadDefPool = PoolLoaded;
  s.activeAmplToAmplKind = Nothing;
  s.setSettingsAmplifier = Nothing;
  s.getSettingsAmplifier = Nothing;
  s.handleMultiChannels = Nothing;
  s.checkMemory = Fits;
  s.maxSamplePoints = NoLimit;
  s.maxStimPoints = NoLimit;
  s.batchEcho = NoEcho;
  s.fileOpened = NoNotice;
  s.refreshCalculator = Nothing;
  s.getMethodPosition = KeepPosition;
  s.updateVxNListsSetupDialog = NoLists;
  s.updateVxNListsPgfFill = NoLists;
  s.userMayOnlyRead = MayWrite;
  s.interfaceOpen = TanqOpen;
  s.scaleDialogPosTreeProcs = NoWindows;
  s.scaleAllDialogPosCurvora = NoWindows;
  s.scaleAllDialogPosSECMProcs = NoWindows;
}

void InitModule_SetupHooks() {
  if (initialized) return;
  initialized = true;
  ResetServices_SetupProcs();
}
