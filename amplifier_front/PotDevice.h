// The seam between the potentiostat front end and the device layers: one
// procedure table per family (Stato P; Stato K; Stato L). A family's layer
// fills its table from its initialiser; until then the table holds its
// least form: the family's initial state and names, and a check for life
// that finds no head.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The caller's scale-file loader handed to a check for life (0 loaded, 3
// none chosen, 11 wrong length, else the file system's code).
using ScaleLoader_PotDevice = int16_t (*)(StrOut name, uint8_t*& buffer, int32_t& length, bool locate);

struct PotDeviceProcs {
  bool filled;                 // a device layer (or the simulated head) installed itself
  void (*initState)();         // the family's default live state
  void (*loadTheState)();      // the state last left in the layer
  void (*initHardware)();      // the register image before a start without reset
  // Opens the interface for the head and proves that the head answers: 0
  // alive, else a potentiostat error code; message holds the report.
  int32_t (*checkForLife)(StrOut message, uint8_t board, bool full, ScaleLoader_PotDevice load);
  // The end of a start-up; with assign the head takes version as its letter.
  void (*finishInitialization)(bool assign, char version);
  // Reopens the interface for the family without reloading the state.
  bool (*initInterface)(uint8_t board, bool mapMux, bool reload);
  void (*shutdown)();
};

extern PotDeviceProcs StatoP_PotDevice;
extern PotDeviceProcs StatoK_PotDevice;
extern PotDeviceProcs StatoL_PotDevice;

// The text the least forms report when no head answers.
inline constexpr char NoHead_PotDevice[] = "The potentiostat does not answer.";

// The table of the configured amplifier kind (1 Stato P, 3 and 4 Stato K,
// 5 and 6 Stato L); NIL for the kinds that no layer controls.
PotDeviceProcs* ForKind_PotDevice(uint8_t kind);
// Puts the least forms back into all three tables.
void Reset_PotDevice();

void InitModule_PotDevice();
