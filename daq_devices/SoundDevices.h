// The device behind the program's tone output: the three sound procedures
// of ModSound are filled for one of the kinds
//   0 none (silent), 1 system sound (not offered here), 2 the Sonda USB
//   sound device, 3 the sound output of the Loxar D interface.
// A failed installation falls back to kind 0 with an alert, except "Abort"
// in the Loxar D retry dialog, which leaves kind 1 with ModSound's built-in
// silent procedures. Main thread only.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The alerts (the dialog framework's by default; tests script them).
using OKAlertProc_SoundDevices = void (*)(StrIn message);
// 1 for the first button, 2 for the second.
using ChoiceAlertProc_SoundDevices = int16_t (*)(StrIn message, StrIn title1, StrIn title2, StrIn title3,
                                                 int32_t defaultButton);
extern OKAlertProc_SoundDevices OKAlert_SoundDevices;
extern ChoiceAlertProc_SoundDevices ChoiceAlert_SoundDevices;

bool Install_SoundDevices(uint8_t kind);
bool Available_SoundDevices(uint8_t kind);
uint8_t GetType_SoundDevices();
void PeriodicTask_SoundDevices();
// Switches the tone off; an open Loxar D device gets its sound off and the
// interface closed.
void Shutdown_SoundDevices();
void InitModule_SoundDevices();
