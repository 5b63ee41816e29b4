/*
 * Wraps the instrument layer's real-time and motor calls for the approach steps at a scan point.
 * It turns step and pull-up distances into the microvolt values the controller takes, starts the
 * approach or collision-prevention program, reads back its state and the regulation signal, and
 * moves the Z piezo after a range check. PiezoZ_SECMApproachSteps stores each reading in
 * motor_zpos_SECMGlobal, and RelaxUp_SECMApproachSteps later takes that value as the present
 * height.
 */
#include "secm/scan/SECMApproachSteps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "window/TermIO.h"

namespace {

double HalfZRange() { return 0.5 * HW_SECMGlobal.ZPiezoRange; }

// Volts of the Z piezo per micrometre.
double VoltsPerMicron() {
  const SECMHardware& h = HW_SECMGlobal;
  // Example: a 100 µm range driven from 0 to 10 V gives 0.1 V/µm. A zero range gives 0, which
  // makes every step and offset derived from it 0.
  return h.ZPiezoRange != 0.0 ? (h.ZPiezoVoltMax - h.ZPiezoVoltMin) / h.ZPiezoRange : 0.0;
}

// A whole number of microvolts the controller can take (no number: 0).
int32_t Microvolts(double value) {
  if (std::isnan(value)) return 0;
  // Values beyond the int32 range are clamped to its ends, so the conversion cannot overflow.
  return int32_t(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

}  // namespace

void RefreshBreakValue_SECMApproachSteps(ScanApproach_SECMScan& approach) {
  ScanApproach_SECMScan now{};
  ConstDist_SECMScan.approach(now);
  approach.breakValue = now.breakValue;
}

double Increment_SECMApproachSteps(double piezoStepSize) {
  const double dir = HW_SECMGlobal.PiezoDirZ < 0 ? -1.0 : 1.0;
  // Step size in metres: 1e-8 m at 0.1 V/µm gives 1e5 × -0.01 = -1000 µV. A negative PiezoDirZ
  // makes it +1000.
  return VoltsPerMicron() * 1e6 * (-1e6 * piezoStepSize * dir);
}

void StartApproach_SECMApproachSteps(ScanApproach_SECMScan& approach, uint8_t input1, uint8_t input2,
                                     uint8_t input3) {
  RefreshBreakValue_SECMApproachSteps(approach);
  // The pull-up distance in metres converts the same way: 5e-6 m at 0.1 V/µm gives 500000 µV.
  const int32_t offset = Microvolts(VoltsPerMicron() * 1e6 * 1e6 * approach.pullUpDistance);
  // A flag of 0 or below sends 0 samples.
  const uint32_t samples = approach.flag > 0 ? uint32_t(approach.flag) : 0u;
  Do_Init_RT_Parameters_SECMGlobal(offset, Increment_SECMApproachSteps(approach.piezoStepSize), 0.0, 0.0,
                                   approach.measureInterval, approach.breakValue, 0.0, samples, input1, input2,
                                   input3, 6);
}

void StartCollisionPrevention_SECMApproachSteps(ScanApproach_SECMScan& approach, double speed, uint8_t input1,
                                                uint8_t input2, uint8_t input3) {
  RefreshBreakValue_SECMApproachSteps(approach);
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, 0.0, 0.0, speed, approach.breakValue, 0.0, 0, input1, input2, input3, 12);
}

ApproachOutcome_SECMApproachSteps ApproachState_SECMApproachSteps() {
  switch (SF_get_approach_state_SECMGlobal()) {
    case 0:
    case 1: return ApproachOutcome_SECMApproachSteps::Running;
    case 4: return ApproachOutcome_SECMApproachSteps::OutOfRange;
    default: return ApproachOutcome_SECMApproachSteps::Surface;
  }
}

double RegulationSignal_SECMApproachSteps() {
  double first = 0.0, second = 0.0;
  SF_get_LockIn_SECMGlobal(first, second);
  return GetRegulationMode_SECMHooks() == 1 ? second : first;
}

double PiezoZ_SECMApproachSteps(bool direct) {
  const double z = direct ? motor_get_piezopos_SECMGlobal(3) : motor_get_pos_SECMGlobal(3);
  motor_zpos_SECMGlobal = z;
  return z;
}

bool MoveZ_SECMApproachSteps(double target, const char* what) {
  // The negated test also rejects NaN. Only the upper end is checked.
  if (!(target <= HalfZRange())) {
    const std::string line = std::string("WARNING: desired position (\"") + what + "\") exceeds piezo range !!";
    WriteLine_TermIO(StrIn::C(line.c_str()));
    Beep_Alert();
    return false;
  }
  motor_lauf_SECMGlobal(3, target);
  return true;
}

void Pause_SECMApproachSteps(double seconds) {
  if (seconds > 0.0 && std::isfinite(seconds)) Wait_SECMGlobal(seconds);
}

bool DrawBack_SECMApproachSteps(double distance, double delay, bool direct) {
  const double z = PiezoZ_SECMApproachSteps(direct);
  if (!MoveZ_SECMApproachSteps(z + distance, "distance")) return false;
  Pause_SECMApproachSteps(delay);
  return true;
}

void FinishGoBack_SECMApproachSteps(const ScanApproach_SECMScan& approach, const char* what) {
  switch (ApproachState_SECMApproachSteps()) {
    case ApproachOutcome_SECMApproachSteps::Running: return;
    case ApproachOutcome_SECMApproachSteps::OutOfRange:
      // A stop here would start the return once more, and its approach
      // would miss the surface again: the return ends where the probe is.
      DoStopScanTask_SECMGlobal();
      WriteLine_TermIO(StrIn::C("Scan aborted: Piezo out of range!"));
      InitialStartReached_SECMScan();
      return;
    case ApproachOutcome_SECMApproachSteps::Surface: break;
  }
  DoStopScanTask_SECMGlobal();
  const double z = PiezoZ_SECMApproachSteps(true);
  // The pull-up distance is in metres, and 1e6 turns it into the µm of the piezo target.
  if (MoveZ_SECMApproachSteps(z + 1e6 * approach.pullUpDistance, what))
    Pause_SECMApproachSteps(approach.measureDelay);
  InitialStartReached_SECMScan();
}

void RelaxUp_SECMApproachSteps() {
  const double end = HalfZRange() - 1.0;
  // Example: a 100 µm range gives end 49, so from a stored Z of 10 the piezo relaxes up by 39 µm.
  piezo_z_relax_SECMGlobal(end - motor_zpos_SECMGlobal, end, 25.0, false);
}
