// The Stato L driver: one serial line at 19200 8N1 with a short letter
// protocol. Every command is a letter and an optional digit ended by CR;
// the instrument answers each with its own letter, a query's value in the
// next character ("W": seven characters), and a CR. Settings queue their
// command and a query; a pass of the link reads the replies, decodes them
// into the live potentiostat state, sends what is waiting (at most 16
// characters in flight) and, from the monitor pass, keeps the poll cycle
// "8"/"9", "J", "K", "L", "M", "T", "V", "Y", "N" going. Kind 5 (remote)
// is set and polled, kind 6 (local, front panel) only polled. Everything
// runs on the main thread; every wait reads the program clock.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// One command as it goes on the wire: its text and a CR, at most 8
// characters.
struct StatoLCommand {
  char text[9];
};

void InitModule_StLAmpl();
// Opens and checks the link, reserves the port, opens the AD/DA interface
// and resets the instrument; TRUE when the instrument may be used (also
// after "Continue" without a link).
bool InitAndCheckForLife_StLAmpl(bool atStart);
void FinishInitialization_StLAmpl();
// Kind 5 only; mode 0 cell on, 1 standby, 2 OCP; FALSE for other modes
// or kinds.
bool SetCellMode_StLAmpl(uint8_t mode);
// Codes 0..6 (100 Hz .. 100 kHz), 8 maximum, 9 30 Hz; 7 sends only the query.
void SetControlBandwidth_StLAmpl(uint8_t code);
void SetAmplMode_StLAmpl(uint8_t mode);
void SetCurrBandwidth_StLAmpl(double frequency);
void SetExternalInput_StLAmpl(uint8_t code);
// Codes 0..7 ("2 A" .. "1 µA"), 12 and 13 the booster ranges.
void SetCurrentRange_StLAmpl(uint8_t code);
bool IsWaitingForCurrentRange_StLAmpl();
void UpdateIRange_StLAmpl();
// 1 for the models 'B' and 'D', else 0.
uint8_t GetBoosterRange_StLAmpl();
void VersionToName_StLAmpl(StrOut name);
void Reset_StLAmpl();
void PeriodicTask_StLAmpl();
void Shutdown_StLAmpl();

// The link's own steps, for the front end's start-up and for tests.
// Opens the port that "Pot_SerialPortName" names; FALSE with message
// holding the reason (empty when no port of that name exists).
bool OpenPort_StLAmpl(StrOut message);
void ClosePort_StLAmpl();
void AppendCommand_StLAmpl(StrIn command);
void ProcessCommunication_StLAmpl(bool periodic);
void Flush_StLAmpl();
void GetDefaultState_StLAmpl();
void ResetStatoL_StLAmpl(bool askSerial);

// What a test or the debug view may look at.
struct StLAmplLink {
  uint8_t port;           // 0: no link
  const char* input;      // received, not yet consumed
  const char* sent;       // in flight, oldest first
  const char* waiting;    // queued, not yet sent
  char lastGet;           // the poll query queued last; 0: cycle at its start
  double timeout;         // program time of the reply deadline; <= 0 none
};
StLAmplLink Link_StLAmpl();

// What the driver needs of the potentiostat window and the front end
// around it. The first four reach the Potentiostat window's record (and
// do nothing while it is closed); the front end's procedures do nothing
// until it installs them.
struct StLAmplWindow {
  bool (*isOpen)();
  // The value (entry number - 1) of the current-range list, item 39.
  void (*setRangeValue)(int32_t value);
  void (*setRangeText)(int32_t entry, const char* text);
  void (*redrawItem)(int32_t item);  // 16 overload, 39 range, 82, 89, 108
  void (*resetOsciTitle)();
  void (*updateCellModes)();
  void (*activateAmplMode)();
  void (*setInitialPotential)();
  void (*resyncCurrentRange)();
  void (*updateAdcAndDacValues)();
  void (*updateInfo)();  // the potentiostat menu texts
};
extern const StLAmplWindow DefaultWindow_StLAmpl;
extern StLAmplWindow Window_StLAmpl;
