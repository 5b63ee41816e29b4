// The steps of an approach at one scan point, shared by the scans that
// visit their points at a constant distance and by their returns to the
// start: the real-time controller lowers the Z piezo step by step until the
// regulation signal reaches the break value of the constant-distance
// control (real-time mode 6), the probe is drawn back by a distance, held,
// and pulled up again; a lateral motor move may run under the
// collision-prevention program (real-time mode 12).
//
// Every Z target is checked against the piezo's upper end: a target above
// it, or one that is no number, is not moved to; the scan gets the warning
// line and a beep and goes on at the present height.
#pragma once
#include <cstdint>

#include "secm/scan/SECMScan.h"

// How an approach stands (the controller's approach state).
enum class ApproachOutcome_SECMApproachSteps : uint8_t {
  Running,     // 0 or 1
  OutOfRange,  // 4: the piezo reached the end of its range
  Surface,     // any other: the approach ended at the surface
};

// The break value of the constant-distance control now, into approach.
void RefreshBreakValue_SECMApproachSteps(ScanApproach_SECMScan& approach);

// The Z piezo step of the approach program in microvolts: negative towards
// the sample when the piezo rises with its voltage.
double Increment_SECMApproachSteps(double piezoStepSize);

// Starts the approach program (break value refreshed first): one step of
// PiezoStepSize per measure interval, the counter offset of the pull-up
// distance, SlopePoints samples, the inputs handed to the controller.
void StartApproach_SECMApproachSteps(ScanApproach_SECMScan& approach, uint8_t input1, uint8_t input2,
                                     uint8_t input3);
// Starts the collision-prevention program for a move at speed (µm/s).
void StartCollisionPrevention_SECMApproachSteps(ScanApproach_SECMScan& approach, double speed, uint8_t input1,
                                                uint8_t input2, uint8_t input3);

ApproachOutcome_SECMApproachSteps ApproachState_SECMApproachSteps();

// The regulation signal as the lock-in reads it: the second value under
// amplitude regulation, else the first.
double RegulationSignal_SECMApproachSteps();

// The Z piezo position (µm): read from the piezo directly, or through the
// motor controller's position query first; the piezo Z of the instrument
// layer is kept in step.
double PiezoZ_SECMApproachSteps(bool direct);

// Sends the Z piezo to target (µm) unless it lies above the upper end of
// the piezo range or is no number: then the line "WARNING: desired position
// ("what") exceeds piezo range !!", a beep, and FALSE.
bool MoveZ_SECMApproachSteps(double target, const char* what);

// A blocking pause; nothing for 0, a negative value, no number or an
// endless one.
void Pause_SECMApproachSteps(double seconds);

// After an approach ended at the surface: the Z piezo read, then raised by
// distance (µm) within the range and held for delay seconds. FALSE when
// the draw-back was refused (the probe stays at the contact height).
bool DrawBack_SECMApproachSteps(double distance, double delay, bool direct);

// The last step of a return to the start whose approach program runs:
// nothing while it runs; at the surface the scan task is stopped, the
// probe pulled up by the pull-up distance (the warning names what) and held
// for the measure delay. Out of range: the line "Scan aborted: Piezo out of
// range!", the probe stays. Either way the return then ends
// (InitialStartReached_SECMScan); a stop of the scan there would start the
// return again, and its approach would miss the surface again.
void FinishGoBack_SECMApproachSteps(const ScanApproach_SECMScan& approach, const char* what);

// The Z piezo relaxed up to one micrometre below its upper end at 25 µm/s,
// the Z motor left standing: the first step of a return to the start.
void RelaxUp_SECMApproachSteps();
