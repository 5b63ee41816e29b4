#include "methods/OCP_Method.h"

#include <cmath>

#include "dialogs/ModDialogTools.h"
#include "methods/MethodHooks.h"

bool CheckParams_OCP_Method(OCPParams& p) {
  if (p.duration >= 0.001) return false;
  p.duration = 0.001;  // NaN included
  return true;
}

void CheckInput_OCP_Method() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(OCP_EventKind);
  if (!e) return;
  CheckParams_OCP_Method(Params_ProtBase<OCPParams>(e));
  if (ActiveSelectionMode_ModDialogTools == 3) BuildSequence_MethodHooks(e);
  RedrawEventPane_MethodHooks();
}
