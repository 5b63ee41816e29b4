// The stimulus editor's lock-in segment dialog, "Sinewave Parameters" or
// "Squarewave Parameters": how the sine or square segments of the editor's
// current channel are produced (a simple wave with one common frequency, a
// simple wave whose segments set their own frequency, or the lock-in
// stimulus). For the lock-in stimulus it sets the cycle through the
// requested frequency or the points per cycle and adapts the sequence's
// sample interval to a whole number of samples a cycle, shows the total
// cycles and sets cycles to skip and to average and the stimulus trace;
// for simple square waves the negative amplitude, the positive duration
// factor and the base increment. The dialog edits the channel in place;
// Cancel restores what it had when the dialog opened.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_LockInPgf;
// TRUE from the opening until Cancel (the editor clears it when it becomes
// active again); the same flag as the editor's InLockInExtension_PgfHooks.
extern bool& InPgfExtension_LockInPgf;

enum : int32_t {
  Done_LockInPgf = 1,
  Cancel_LockInPgf = 2,
  Check_LockInPgf = 3,
  Mode_LockInPgf = 4,
  ReqFreq_LockInPgf = 5,
  ActualFreq_LockInPgf = 6,
  TotalCycles_LockInPgf = 7,
  Points_LockInPgf = 8,
  PosAmpl_LockInPgf = 9,
  PosSource_LockInPgf = 10,
  NegAmpl_LockInPgf = 11,
  NegSource_LockInPgf = 12,
  BaseIncr_LockInPgf = 13,
  DurFactor_LockInPgf = 14,
  Skip_LockInPgf = 15,
  Average_LockInPgf = 16,
  StimTrace_LockInPgf = 17,
  VRev_LockInPgf = 18,
  kItems_LockInPgf = 29
};

// The editor's "Sine Wave" and "Square Wave" buttons; FALSE when no channel
// is selected or the dialog cannot be built.
bool SineExtension_LockInPgf();
bool SquareExtension_LockInPgf();
bool InitDialog_LockInPgf();
// Cancel; also when the editor closes.
void DoCancel_LockInPgf();
void Shutdown_LockInPgf();
void InitModule_LockInPgf();
