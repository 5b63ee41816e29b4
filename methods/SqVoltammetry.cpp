#include "methods/SqVoltammetry.h"

#include <algorithm>
#include <cmath>

#include "dialogs/InputDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "methods/MethodHooks.h"

namespace {
bool AskByDialog(double& rate) {
  double value = rate;
  if (!One_InputDialog(StrIn::C("Square Wave Voltammetry"), StrIn::C("Scan Rate cannot be zero"), &value,
                       LongReal_ValueType))
    return false;
  rate = value;
  return true;
}

void Finish(ProtocolEvent* e) {
  if (ActiveSelectionMode_ModDialogTools == 3) BuildSequence_MethodHooks(e);
  RedrawEventPane_MethodHooks();
}
}  // namespace

bool (*AskScanRate_SqVoltammetry)(double& rate) = AskByDialog;

double GetTotLength_SqVoltammetry(const SqrVoltammParams& p) {
  if (p.scanRate == 0.0 || !std::isfinite(p.scanRate)) return 0.0;
  return std::fabs(p.startPot - p.endPot) / std::fabs(p.scanRate) * p.cycles;
}

double GetWaveFrequence_SqVoltammetry(const SqrVoltammParams& p) { return p.tau > 0.0 ? 1.0 / p.tau : 0.0; }

double GetPotIncrement_SqVoltammetry(const SqrVoltammParams& p) { return p.scanRate * p.tau; }

void CheckCursors_SqVoltammetry(SqrVoltammParams& p, bool leftFirst) {
  auto pair = [&](double& left, double& right) {
    if (leftFirst) {
      left = std::max(left, p.startPot);
      right = std::max(right, left + 0.001);
      right = std::min(right, p.endPot);
    } else {
      right = std::min(right, p.endPot);
      left = std::min(left, right - 0.001);
      left = std::max(left, p.startPot);
    }
  };
  pair(p.cursorLeft1, p.cursorRight1);
  pair(p.cursorLeft2, p.cursorRight2);
}

bool CheckParams_SqVoltammetry(SqrVoltammParams& p) {
  if (p.scanRate == 0.0 || !std::isfinite(p.scanRate)) {
    // Asked once: a dialog answered by its default (0 again) must not loop.
    double rate = 0.0;
    if (!AskScanRate_SqVoltammetry(rate) || rate == 0.0 || !std::isfinite(rate)) return false;
    p.scanRate = rate;
  }
  if (!(p.tau >= 0.0005)) p.tau = 0.0005;
  // An integer number of steps over the potential range.
  const double range = std::fabs(p.endPot - p.startPot);
  double increment = std::fabs(p.scanRate * p.tau);
  if (range > 0.0 && increment > 0.0) {
    const double steps = std::max(1.0, std::round(range / increment));
    increment = range / steps;
  }
  // A hundredth of tau is a whole number of sample intervals.
  const double interval = std::max(SampleInterval_MethodHooks(), 1.0e-9);
  p.tau = std::max(1.0, std::round(p.tau / 100.0 / interval)) * interval * 100.0;
  if (increment > 0.0) p.scanRate = std::copysign(increment / p.tau, p.scanRate);
  p.sampleLeft = std::clamp(std::isfinite(p.sampleLeft) ? p.sampleLeft : 0.0, 0.0, 0.98);
  p.sampleRight = std::clamp(std::isfinite(p.sampleRight) ? p.sampleRight : 1.0, 0.02, 1.0);
  if (p.sampleRight < p.sampleLeft + 0.02) p.sampleRight = p.sampleLeft + 0.02;
  if (p.cycles < 1) p.cycles = 1;
  CheckCursors_SqVoltammetry(p, true);
  return true;
}

void CheckInput_SqVoltammetry() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  if (!CheckParams_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e))) return;
  Finish(e);
}

void CheckWaveFrequence_SqVoltammetry(double frequency) {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  if (frequency > 0.0 && std::isfinite(frequency)) Params_ProtBase<SqrVoltammParams>(e).tau = 1.0 / frequency;
  CheckInput_SqVoltammetry();
}

void CheckPotIncrement_SqVoltammetry(double increment) {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(e);
  if (p.scanRate != 0.0 && std::isfinite(increment) && increment != 0.0)
    p.tau = std::fabs(increment / p.scanRate);
  CheckInput_SqVoltammetry();
}

void CheckSampleLeft_SqVoltammetry() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(e);
  if (p.sampleRight < p.sampleLeft + 0.02) p.sampleRight = p.sampleLeft + 0.02;
  CheckInput_SqVoltammetry();
}

void CheckSampleRight_SqVoltammetry() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(e);
  if (p.sampleLeft > p.sampleRight - 0.02) p.sampleLeft = p.sampleRight - 0.02;
  CheckInput_SqVoltammetry();
}

void CheckCursorLeft_SqVoltammetry() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  CheckCursors_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e), true);
  RedrawEventPane_MethodHooks();
}

void CheckCursorRight_SqVoltammetry() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  CheckCursors_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e), false);
  RedrawEventPane_MethodHooks();
}

void SetCycles_SqVoltammetry() { RedrawEventPane_MethodHooks(); }

void UpdateWaveFrequence_SqVoltammetry() {
  if (ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind))
    SetEditorValue_MethodHooks(350, GetWaveFrequence_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e)));
}

void UpdatePotIncrement_SqVoltammetry() {
  if (ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind))
    SetEditorValue_MethodHooks(351, GetPotIncrement_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e)));
}

void UpdateTotLength_SqVoltammetry() {
  if (ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind))
    SetEditorValue_MethodHooks(365, GetTotLength_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e)));
}
