// The "LockIn Configuration" window: the lock-in mode, the phase range, the
// manual phase and attenuation corrections, the parent trace, the Notebook
// switch, the points to average and the cycles to skip, which result traces
// an offline computation creates and the default Y range of each result
// kind; and the offline computation of the marked targets of the data tree,
// walked down from the Replay window's current target. This edition shows
// the plain layout (one column); the patch-clamp editions' extended items
// are not built. Built once; closing only hides it.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The window (held by the lock-in; not open until built).
extern DialogRecord Dialog_LockIn;

// Item numbers.
enum : int32_t {
  WindowSwitch_LockInDialog = 1,
  SetDefaults_LockInDialog = 2,
  Mode_LockInDialog = 3,
  ModeH_LockInDialog = 4,
  PhaseRange180_LockInDialog = 5,
  PhaseRange360_LockInDialog = 6,
  ModeBack_LockInDialog = 7,
  PhaseShift_LockInDialog = 10,
  PhaseShiftH_LockInDialog = 11,
  Attenuation_LockInDialog = 12,
  AttenuationH_LockInDialog = 13,
  ParentTrace_LockInDialog = 14,
  ParentTraceH_LockInDialog = 15,
  Write_LockInDialog = 22,
  YRangeRealY_LockInDialog = 32,  // 32..38: Real(Y), Imag(Y), Admit(Y), Real(Z), Imag(Z), Imp|Z|, Phase
  Skip_LockInDialog = 47,
  SetSkip_LockInDialog = 48,
  Average_LockInDialog = 49,
  AverageH_LockInDialog = 50,
  YRangeRealYH_LockInDialog = 51,  // 51..57: their labels
  YRangeBack_LockInDialog = 64,
  CreateRealY_LockInDialog = 65,  // 65..71: Real(Y), Imag(Y), Admit(Y), Real(Z), Imag(Z), Imp|Z|, Phase
  CreateAvg_LockInDialog = 76,
  Compute_LockInDialog = 79,
  OfflineH_LockInDialog = 81,
  kItems_LockInDialog = 81
};

// Builds the window (and the stimulus editor's lock-in segment dialog);
// shows it when the option and its show flag are on. FALSE (after its
// alert) when it cannot be built.
bool Initialize_LockInDialog();
// Opens the window for the user; refuses with the option off or while
// acquiring.
void Configure_LockInDialog();
// Hides the window; TRUE.
bool HideDialog_LockInDialog();
// The manual corrections set from outside (the impedance method's
// calibration rows); the window shows them.
void UpdateManualCorrection_LockInDialog(double phase, double attenuation);
// The window shows the settings anew (when it is built).
void RefreshValues_LockInDialog();
// "Compute LockIn of Marked Targets" (cv: the CV and GP traces only).
void DoComputeMarked_LockInDialog(bool cv);
void Shutdown_LockInDialog();
void InitModule_LockInDialog();
