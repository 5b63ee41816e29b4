/*
 * Answers each amplifier-bridge query with a fixed value: checks and validations return true, the
 * amplifier index is 1, the default calibration is 0, and the parameter getters change nothing.
 * Its only own state is the active flag, which Initialize_LockInVxN sets whatever its argument.
 */
#include "lockin/LockInVxN.h"

#include "records/LockInCalc.h"

namespace {
bool active = false;
}

void SetMode_LockInVxN(uint8_t mode) {
  // The mode is stored only while a lock-in record exists; without one the call does nothing.
  if (LockInPtr_LockInCalc) LockInPtr_LockInCalc->LockIn_LMode = mode;
}
bool CheckSeries_LockInVxN(Stimulation*, StimChannel*, StimChannel*) { return true; }
int32_t GetAmplIndex_LockInVxN(const void*) { return 1; }
bool ValidAmplIndex_LockInVxN(const void*, int32_t) { return true; }
bool ValidVxNParams_LockInVxN(const void*, int32_t, bool, bool, int32_t) { return true; }
void GetLockInParams_LockInVxN() {}
void GetVxNLStateParams_LockInVxN() {}
bool CheckExternalCalibParams_LockInVxN() { return true; }
bool CalculatedCalibration_LockInVxN(const void*, Stimulation*, StimChannel*, StimChannel*,
                                     TraceRecord*) {
  return true;
}
void GetVxNComputeParams_LockInVxN(const void*, bool&, double&, double&, double&, double&, bool&,
                                   bool&) {}
uint8_t DefaultCalibration_LockInVxN() { return 0; }
void Initialize_LockInVxN(bool) { active = true; }
bool Active_LockInVxN() { return active; }
