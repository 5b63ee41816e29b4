// The "Spectroscopy Configuration" window: the spectroscopy settings
// (correction trace, input source, reference element, log compression,
// default Y ranges, the traces an offline computation creates, the parent
// trace) and the recomputation of the chirp spectra of the marked targets
// of the data tree, walked down from the Replay window's current target.
// Built once when the spectroscopy is activated; closing only hides it.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_ChirpDialog;

enum : int32_t {
  WindowSwitch_ChirpDialog = 1,
  Compute_ChirpDialog = 2,
  Parent_ChirpDialog = 3,
  Correction_ChirpDialog = 5,
  InputSource_ChirpDialog = 7,
  RefCorrection_ChirpDialog = 9,
  RefUseMeasured_ChirpDialog = 10,
  RefUseResistor_ChirpDialog = 11,
  RefResistor_ChirpDialog = 12,
  LogCompression_ChirpDialog = 13,
  LogCompFactor_ChirpDialog = 14,
  LogCompFactorH_ChirpDialog = 15,
  YRangeAdmitY_ChirpDialog = 17,  // 17..23: AdmitY, Phase, RealY, ImagY, RealZ, ImagZ, ImpZ
  CreateAdmitY_ChirpDialog = 32,  // 32..38: the same order
  CreateAvg_ChirpDialog = 39,
  kItems_ChirpDialog = 40
};

// Clears the dialog record and installs the window as the chirp module's.
void InitModule_ChirpDialog();
// Builds the window (and the chirp segment dialog); FALSE when it cannot.
bool Initialize_ChirpDialog();
// Shows the window for the user; refuses without "SpectroscopyOn" and
// while acquiring.
void Configure_ChirpDialog();
void Hide_ChirpDialog();
void Shutdown_ChirpDialog();
// "Compute Spectroscopy of Marked Targets".
void ComputeMarked_ChirpDialog();
