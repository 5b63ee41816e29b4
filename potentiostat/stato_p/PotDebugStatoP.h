// The test runner and the calibration run of the Stato P service block:
// the four hooks the self-test steps ask between measured points (abort,
// pausing, measure, go on), the single tests and the full run, and the
// calibration of one or both amplifiers of a head into its EEPROM.
//
// While a run is in progress a further run (a test button, "Test All",
// "Init StatoP", "Set Defaults" or the calibrate entry, reached from the
// event turns the steps run between points) is refused: the steps share
// their buffers and working values.
//
// What lies above this layer (the window's redraws and state listing, the
// re-initialisation of the potentiostat front end, the holding potential,
// the I/O DACs, the Stato P8 amplifier calibration) is reached through the
// procedure variables of Window_PotDebugStatoP.
#pragma once
#include <cstdint>
#include <functional>

struct WindowProcs_PotDebugStatoP {
  std::function<bool()> initStatoP;          // interface, amplifier 1, registers and defaults
  std::function<void()> resetDialog;         // send the state again, redraw
  std::function<void()> writeState;          // the state listing after a test
  std::function<void(int16_t)> redrawItem;   // one item of the service block
  std::function<void()> redrawWindow;
  std::function<bool()> debugOn;             // the window's debug flag
  std::function<bool(bool)> resetAmplifier;  // re-initialise interface, head and window
  std::function<void()> setVHold;
  std::function<void()> resetDacs;
  std::function<void(int32_t)> setActiveAmplWindow;  // the window switches channel
  std::function<void()> statoP8Calibration;          // amplifier 2 of a Stato P8
  std::function<bool()> poll;                         // one event turn; TRUE when an event was taken
  std::function<bool(const char*)> yesNo;             // Yes is the default
};
extern WindowProcs_PotDebugStatoP Window_PotDebugStatoP;

// TRUE while a test or calibration runs.
extern bool Running_PotDebugStatoP;
// Times the Stato P8 amplifier calibration was asked for by the default hook.
extern int32_t P8Calibrations_PotDebugStatoP;

void InitModule_PotDebugStatoP();
// The test flags and protocol options as the service block starts them;
// the test library lists the hardware state with the register layer.
void StartFlags_PotDebugStatoP();

bool DoAbort_PotDebugStatoP();
bool Pausing_PotDebugStatoP();
bool ExecuteTest_PotDebugStatoP();
bool DoContinue_PotDebugStatoP();

void InitializeTestConditions_PotDebugStatoP();
bool NotInitialized_PotDebugStatoP();
bool PrepareForTest_PotDebugStatoP();
// A test button 166..184; FALSE when refused or not prepared.
bool TestButton_PotDebugStatoP(int16_t item);
void DoTestAll_PotDebugStatoP(bool withTimeConstants);
bool DoCalibrateStatoP_PotDebugStatoP(int32_t amplifier);
void CalibrateStatoP_PotDebugStatoP();
