#include "methods/CV_Method.h"

#include <cmath>
#include <utility>

#include "core/Hooks.h"
#include "core/RealTime.h"
#include "dialogs/ModDialogTools.h"
#include "methods/MethodHooks.h"

namespace {
void Enable(DialogRecord& d, int32_t i, bool on) {
  if (!d.items || i < 1 || i > d.itemCount || !d.items[i]) return;
  if (d.items[i]->enabled != on) d.items[i]->needsRedraw = true;
  d.items[i]->enabled = on;
}
}  // namespace

void CheckParams_CV_Method(CVParams& p) {
  if (p.cycles <= 0) p.cycles = 1;
  if (On_ProtBase(p.autoRanging)) p.keep = false;
  p.scanRate = std::fabs(p.scanRate);
  if (!(p.scanRate >= 1.0e-6)) {
    OKAlert_Hooks("Cyclic Voltammetry: Scan rate must be >= 1us.");
    p.scanRate = 1.0e-6;
  }
  // The anodic window runs from the higher to the lower bound when the
  // first reversal is above the second, the cathodic one the other way.
  const bool down = p.revPot1 > p.revPot2;
  if (down ? p.cursorLeft1 < p.cursorRight1 : p.cursorLeft1 > p.cursorRight1)
    std::swap(p.cursorLeft1, p.cursorRight1);
  if (down ? p.cursorLeft2 > p.cursorRight2 : p.cursorLeft2 < p.cursorRight2)
    std::swap(p.cursorLeft2, p.cursorRight2);
}

void EnableItems_CV_Method(DialogRecord& d, int32_t base, const CVParams& p) {
  auto at = [base](int32_t n) { return n - 337 + base; };
  Enable(d, at(380), !On_ProtBase(p.useEInit));
  Enable(d, at(392), !On_ProtBase(p.autoRanging));
  Enable(d, at(393), !On_ProtBase(p.keep));
  for (int32_t n : {384, 385, 386}) Enable(d, at(n), p.cycles > 1);
}

void GetTotLength_CV_Method(const CVParams& p, StrOut text) {
  if (!(p.totDuration > 0.0)) {
    Assign_Strings(text, StrIn::C("--:--:--"));
    return;
  }
  ToTime_RealTime(p.totDuration, text, p.totDuration < 60.0);
}

void CheckInput_CV_Method() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(CV_EventKind);
  if (!e) return;
  CVParams& p = Params_ProtBase<CVParams>(e);
  CheckParams_CV_Method(p);
  BuildSequence_MethodHooks(e);
  if (DialogRecord* d = EditorDialog_MethodHooks()) EnableItems_CV_Method(*d, 337, p);
  RedrawEventPane_MethodHooks();
}

void UpdateTotLength_CV_Method() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(CV_EventKind);
  char text[80] = {};
  if (e) GetTotLength_CV_Method(Params_ProtBase<CVParams>(e), StrOut(text, sizeof text - 1));
  SetEditorText_MethodHooks(397, text);
}
