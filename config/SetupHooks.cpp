#include "config/SetupHooks.h"

#include "daq/Tanq.h"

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

SetupServices Defaults() {
  SetupServices s{};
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
  return s;
}

}  // namespace

// The services hold their defaults from the program's start, so whichever
// module installs its own before this module's start keeps it: the
// program's modules install theirs before the settings are first loaded.
SetupServices Services_SetupProcs = Defaults();

void ResetServices_SetupProcs() { Services_SetupProcs = Defaults(); }

void InitModule_SetupHooks() {
  if (initialized) return;
  initialized = true;
}
