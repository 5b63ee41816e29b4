/*
 * Stands in for an absent Sonda device: it never reports active, open or on, its initialisation
 * fails with a message, and its tone calls do nothing.
 */
#include "daq_devices/SondaDevice.h"

bool Active_SondaDevice() { return false; }

bool Initialize_SondaDevice(DetachNoticeProc_SondaDevice, StrOut message) {
  Assign_Strings(message, "No Sonda sound supported !");
  return false;
}

bool IsOpen_SondaDevice() { return false; }
bool IsOn_SondaDevice() { return false; }

bool SetTone_SondaDevice(double, double, StrOut message) {
  Assign_Strings(message, "");
  return false;
}

void PeriodicTask_SondaDevice() {}

void InitModule_SondaDevice() { InitModule_Strings(); }
