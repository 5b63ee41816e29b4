// The lock-in's part of the program settings (LockInSettings, inside
// Settings_Setup): its "LockIn_" keys in the configuration file, its
// defaults (full and partial reset), the check of loaded settings, and the
// start-up of the computation module's state.
#pragma once
#include <cstdint>

#include "state/LockInSettings.h"

// The lock-in settings inside the program settings.
extern LockInSettings* LockInPtr_LockInCalc;

// Calibration state of the computation (the calibration run and its checks
// come with the lock-in measurement).
extern bool CalibrationFlag_LockInCalc;   // a measured calibration runs
extern uint8_t PLPhaseComp_LockInCalc;    // 0 nothing, 1 compute the PL phase, 2 compute and go on
extern uint8_t ExecutionMode_LockInCalc;  // 0 none, 1 measured calibration, 2 PL phase measurement
extern int32_t WaveCount_LockInCalc;
extern bool MeasuredValid_LockInCalc;
extern bool CalculatedValid_LockInCalc;
extern bool PLValid_LockInCalc;
extern bool ExtendedFields_LockInCalc;    // editions 0 and 1

// The amplifier bridge's start (reset TRUE: the settings were reset);
// installed by the amplifier side (NIL: nothing).
using LockInBridgeProc = void (*)(bool reset);
extern LockInBridgeProc InitializeBridge_LockInCalc;

// Reads (write FALSE) or writes (write TRUE) the "LockIn_" keys through the
// settings-file processors of the run that is open; TRUE when the settings
// file reported no error.
bool LoadAndStoreParams_LockInCalc(bool write);
// The same under the lock-in module's name.
bool ProcessSettings_LockIn(bool write);

// Module start-up: the state above and a full reset of the settings.
void InitModule_LockInCalc();
// After the settings were loaded: accepted with ID "LockIn2" or "LOCK9.15"
// made for the configured amplifier kind, else reset completely.
void Initialize_LockInCalc(bool fromConfiguration);
// The partial reset ("Set Defaults" of the configuration window).
void InitSettings_LockInCalc();
// The reset behind both: full resets the calibration, identity and
// amplifier fields too; the partial reset is part of every full reset.
void DoInitSettings_LockInCalc(bool full);
