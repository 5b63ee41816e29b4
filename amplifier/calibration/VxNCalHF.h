// The calibration of the current monitor's high-frequency compensation in
// the medium and the high gain range: six DACs per range (HF-comp and gain
// trim of the main component, time constant and amplitude of a fast and a
// slow correction) adjusted until the compressed response of a square-wave
// test current is flat. The quick calibration fits the main component
// alone; the full one chooses the two time constants on a grid by a model
// fit and then minimises the measured peak deviation with a simplex over
// all six DACs. The results go into the scale record of the range and into
// the result records of the caller.
#pragma once
#include <cstdint>

#include "amplifier/calibration/VxNProtocol.h"

void InitModule_VxNCalHF();
// Creates the work buffer "VxNCalHFHeap" with its two arrays once; TRUE
// when both exist ("Heap creation failed!" otherwise).
bool Initialize_VxNCalHF();
void Shutdown_VxNCalHF();
// Quick calibration of the main component of range 1 (medium) or 2 (high);
// TRUE when the DAC values of its last correction needed no clipping.
bool SetMainComponent_VxNCalHF(uint8_t range);
// The report of the calibrated ranges (nothing while the medium range was
// not calibrated).
void WriteResults_VxNCalHF(const HFCalResult results[3]);
// The full calibration of the medium and/or the high range into
// results[1] and results[2]; TRUE when every requested range passed.
bool CompleteCalibration_VxNCalHF(HFCalResult results[3], bool medium, bool high);
// Only the simplex stage from the range's present DAC values.
bool OptimizeResponse_VxNCalHF(HFCalResult results[3], uint8_t range);
