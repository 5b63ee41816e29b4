// The solution changer: an outside valve or perfusion device with up to 16
// positions and "Off" (slot 0). Each slot says how to reach it (a DA
// channel at a voltage, the whole digital output word, or one digital
// output bit) and which solution then flows, which becomes the current
// solution of the coming acquisitions. The "Solution Changer" window
// selects and configures the slots; protocols select them through the
// event "Solution Changer". The slots are part of the program settings.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

struct ProtocolEvent;

struct ChangerSlot {
  double voltage;         // DA kinds, -10.24..10.24 V
  int32_t solutionIndex;  // 0: none
  int16_t digitalWord;    // the word of kind 11 (0..65535 as a bit pattern)
  uint8_t outputKind;     // 0..7 DA-n, 9 off, 11 word, 13..28 Dig-(n-13), others nothing
  bool internal;          // the internal solution (outside the electrochemistry edition)
};

constexpr int32_t kSlots_SolChanger = 17;
constexpr int32_t kItems_SolChanger = 142;

extern ChangerSlot Slots_SolChanger[kSlots_SolChanger];
extern int32_t SlotsInUse_SolChanger;   // 1..17, slot 0 included
extern int32_t StoredSlots_SolChanger;  // "SolChanger_Solutions"; 0: not set
extern DialogRecord Dialog_SolChanger;

// The marker a protocol event asks for (kind 1, number 0, now). Default: a
// marker in the open data file's marker tree; the Markers window installs
// its own.
extern bool (*AddMarker_SolChanger)(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text,
                                    StrOut errorText);

void InitModule_SolChanger();
// The settings keys, in both directions; TRUE.
bool ProcessSettings_SolChanger(bool toDisk);
void KeepSettings_SolChanger(bool restore);
// Creates the window unless it is open and selects slot 0.
bool Initialize_SolChanger();
// The window switch's "Solution Changer" entry.
void ToFront_SolChanger();
void Shutdown_SolChanger();
void UpdateSolutionMenus_SolChanger();
void ExecuteEvent_SolChanger(ProtocolEvent* event, StrOut errorText);
// Selects slot s as its "Set" button does.
void Select_SolChanger(int32_t s);
// Sets the number of slots in use (the "SolutionCount" list does it).
void SetSlotCount_SolChanger(int32_t slots);
