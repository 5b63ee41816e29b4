/*
 * Holds the procedures the hardware layer calls upward, each starting at a local default. UnitGain
 * returns 1 and leaves scale and offset as the caller had them. Zero and One return fixed bytes.
 * The Motors defaults only count their calls in MotorsCalls_SECMHooksRecord, and the joystick
 * default reports off. InitModule_SECMHooks sets every pointer back to the same defaults as the
 * static initialisers, undoing whatever an owner installed.
 */
#include "secm/instrument/SECMHooks.h"

namespace {
double UnitGain(double&, double&) { return 1.0; }
uint8_t Zero() { return 0; }
uint8_t One() { return 1; }
void ButtonsDisabled() { ++MotorsCalls_SECMHooksRecord.buttonsDisabled; }
void LimitsShown() { ++MotorsCalls_SECMHooksRecord.limitsShown; }
void OriginSet() { ++MotorsCalls_SECMHooksRecord.originsSet; }
// Counts the call and keeps only the latest end position; earlier ones are overwritten.
void RelaxFinished(double end) {
  ++MotorsCalls_SECMHooksRecord.relaxFinished;
  MotorsCalls_SECMHooksRecord.relaxEnd = end;
}
bool Off() { return false; }
}  // namespace

GainProc_SECMHooks GetIGainDisk_SECMHooks = UnitGain;
GainProc_SECMHooks GetIGainRing_SECMHooks = UnitGain;
GainProc_SECMHooks GetVScaleDisk_SECMHooks = UnitGain;
GainProc_SECMHooks GetVScaleRing_SECMHooks = UnitGain;
ByteProc_SECMHooks ScanFlag_SECMHooks = Zero;
ByteProc_SECMHooks NumberOfTraces_SECMHooks = Zero;
ByteProc_SECMHooks GetMeasureMode_SECMHooks = One;
ByteProc_SECMHooks GetRegulationMode_SECMHooks = One;
ByteProc_SECMHooks GetRegulationInput_SECMHooks = Zero;
ByteProc_SECMHooks GetRegADIdx_SECMHooks = Zero;
MotorsProc_SECMHooks ControllerBtnsDisable_SECMHooks = ButtonsDisabled;
MotorsProc_SECMHooks DisplayLimits_SECMHooks = LimitsShown;
MotorsProc_SECMHooks DoSetOrigin_SECMHooks = OriginSet;
RelaxFinishedProc_SECMHooks RelaxPiezoFinished_SECMHooks = RelaxFinished;
JoystickSwitchProc_SECMHooks JoystickSwitchOn_SECMHooks = Off;
MotorsCalls_SECMHooks MotorsCalls_SECMHooksRecord;

void InitModule_SECMHooks() {
  GetIGainDisk_SECMHooks = GetIGainRing_SECMHooks = UnitGain;
  GetVScaleDisk_SECMHooks = GetVScaleRing_SECMHooks = UnitGain;
  ScanFlag_SECMHooks = NumberOfTraces_SECMHooks = Zero;
  GetMeasureMode_SECMHooks = One;
  GetRegulationMode_SECMHooks = One;
  GetRegulationInput_SECMHooks = GetRegADIdx_SECMHooks = Zero;
  ControllerBtnsDisable_SECMHooks = ButtonsDisabled;
  DisplayLimits_SECMHooks = LimitsShown;
  DoSetOrigin_SECMHooks = OriginSet;
  RelaxPiezoFinished_SECMHooks = RelaxFinished;
  JoystickSwitchOn_SECMHooks = Off;
  // A value-initialised record puts all four counters and relaxEnd back to zero.
  MotorsCalls_SECMHooksRecord = MotorsCalls_SECMHooks();
}
