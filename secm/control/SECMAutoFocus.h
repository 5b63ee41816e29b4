// The autofocus unit on the focus axis of the motor controller and its
// window ("Tipmira: AutoFocus"): the unit's five parameters (LED intensity,
// averaging, loop gain, numerical aperture, lock range) kept in the
// configuration file, its three-step calibration (log-amplifier
// calibration, dither, gain), the polling of its state while the window is
// shown, and the lock the Motors window's Autofocus switch asks for. All
// traffic is text lines of the motor controller; without a controller
// (demo mode) fixed replies stand in.
//
// The window is built only on a stage with an autofocus unit; closing it
// only hides it.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_SECMAutoFocus;

// The unit's parameters as the configuration file keeps them.
struct AutoFocusParams_SECMAutoFocus {
  int32_t LedIntensity;   // %, 0..100
  int32_t Averaging;      // 0..10, 0 off
  int32_t LoopGain;       // 0..100
  double Aperture;        // numerical aperture, 0.1..1.4
  double LockRangeLimit;  // m, 2e-5..0.002
};
extern AutoFocusParams_SECMAutoFocus Params_SECMAutoFocus;
// Polling runs; SNR and AGC are read at the next "GL" state, the gain at
// the next "RL" state.
extern bool DoPolling_SECMAutoFocus, DoUpdateSNR_SECMAutoFocus, DoUpdateGain_SECMAutoFocus;

enum : int32_t {
  LogAmpCalBtn_SECMAutoFocus = 1,
  DitherBtn_SECMAutoFocus = 2,
  SetGainBtn_SECMAutoFocus = 3,
  GainItem_SECMAutoFocus = 8,
  LcdStateItem_SECMAutoFocus = 10,
  LcdSumItem_SECMAutoFocus = 12,
  LcdErrItem_SECMAutoFocus = 14,
  AgcItem_SECMAutoFocus = 16,
  SnrItem_SECMAutoFocus = 18,
  BackItem_SECMAutoFocus = 19,
  LedIntensityItem_SECMAutoFocus = 21,
  ApertureItem_SECMAutoFocus = 23,
  LoopGainItem_SECMAutoFocus = 25,
  AveragingItem_SECMAutoFocus = 27,
  LockRangeItem_SECMAutoFocus = 29,
  kItems_SECMAutoFocus = 29
};

// The parameters' starting values, the flags cleared, the record cleared.
void InitModule_SECMAutoFocus();
// Builds the window; FALSE with "Cannot setup AutoFocus Dialog" or "Cannot
// initialize AutoFocusDialog".
bool InitDialog_SECMAutoFocus();
void Shutdown_SECMAutoFocus();

// Locks (on) or unlocks the focus; nothing without a focus axis.
void AF_Lock_SECMAutoFocus(bool on);
// One polling step, while the window is shown and polling runs.
void UpdateStatus_SECMAutoFocus();
// Sends the five parameters to the unit.
void InitFocusSettings_SECMAutoFocus();
// The five "SECM_AF_" keys in the present pass of the configuration file.
bool ProcessSettings_SECMAutoFocus(bool write);
