// What the hardware layer needs of the layers above it: the scan engine
// (gains of the potentiostat's inputs, the running scan, the Scan window's
// measure mode), the constant-distance control (regulation) and the Motors
// window. The owners install their procedures when they start; until then
// the defaults are the least the layer can do without them: gains 1 with
// offset 0, no scan (ScanFlag 0, no traces), measure mode 1, regulation mode
// 1 with input 0 and AD index 0, and the Motors window's calls only counted.
#pragma once
#include <cstdint>

// A gain of the potentiostat's inputs; a potentiostat that adds an offset
// to its readings sets scale and offset, the others leave them.
using GainProc_SECMHooks = double (*)(double& scale, double& offset);
extern GainProc_SECMHooks GetIGainDisk_SECMHooks;
extern GainProc_SECMHooks GetIGainRing_SECMHooks;
extern GainProc_SECMHooks GetVScaleDisk_SECMHooks;
extern GainProc_SECMHooks GetVScaleRing_SECMHooks;

using ByteProc_SECMHooks = uint8_t (*)();
// State of the running scan (0 none) and its number of recorded traces.
extern ByteProc_SECMHooks ScanFlag_SECMHooks;
extern ByteProc_SECMHooks NumberOfTraces_SECMHooks;
// The measure mode 1 to 6 of the Scan window.
extern ByteProc_SECMHooks GetMeasureMode_SECMHooks;
// The constant-distance control's regulation mode, input and AD index.
extern ByteProc_SECMHooks GetRegulationMode_SECMHooks;
extern ByteProc_SECMHooks GetRegulationInput_SECMHooks;
extern ByteProc_SECMHooks GetRegADIdx_SECMHooks;

// The Motors window: its controller buttons disabled, its limits redrawn,
// its origin set, a relaxation's end position handed over; whether its
// joystick switch is on.
using MotorsProc_SECMHooks = void (*)();
extern MotorsProc_SECMHooks ControllerBtnsDisable_SECMHooks;
extern MotorsProc_SECMHooks DisplayLimits_SECMHooks;
extern MotorsProc_SECMHooks DoSetOrigin_SECMHooks;
using RelaxFinishedProc_SECMHooks = void (*)(double endPosition);
extern RelaxFinishedProc_SECMHooks RelaxPiezoFinished_SECMHooks;
using JoystickSwitchProc_SECMHooks = bool (*)();
extern JoystickSwitchProc_SECMHooks JoystickSwitchOn_SECMHooks;

// How often the defaults of the Motors window's calls ran (in the order
// above) and the last end position handed over.
struct MotorsCalls_SECMHooks {
  int32_t buttonsDisabled = 0;
  int32_t limitsShown = 0;
  int32_t originsSet = 0;
  int32_t relaxFinished = 0;
  double relaxEnd = 0.0;
};
extern MotorsCalls_SECMHooks MotorsCalls_SECMHooksRecord;

// Puts every default back and clears the record.
void InitModule_SECMHooks();
