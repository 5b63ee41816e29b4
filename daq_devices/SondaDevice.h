// The Sonda USB sound device: this system has none. The module keeps the
// calls the sound devices make; it is never active, its initialisation
// fails with its message and its tone calls do nothing.
#pragma once
#include "core/Strings.h"

using DetachNoticeProc_SondaDevice = void (*)();

bool Active_SondaDevice();
// "No Sonda sound supported !" in message; FALSE.
bool Initialize_SondaDevice(DetachNoticeProc_SondaDevice detachNotice, StrOut message);
bool IsOpen_SondaDevice();
bool IsOn_SondaDevice();
// Clears message; FALSE.
bool SetTone_SondaDevice(double frequency, double volume, StrOut message);
void PeriodicTask_SondaDevice();
void InitModule_SondaDevice();
