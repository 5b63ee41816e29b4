/*
 * Chooses which device plays the program's sounds and routes the sound module to it.
 * Install_SoundDevices stops any tone, then redirects the module's start, off and is-on calls to
 * the silent, Sonda or Loxar D set and records the choice in Kind. A failed install falls back to
 * silent and shows an alert. InitModule_SoundDevices resets Kind to 0 on every call.
 */
#include "daq_devices/SoundDevices.h"

#include "core/Hooks.h"
#include "daq/LoxarDInterface.h"
#include "daq_devices/SondaDevice.h"
#include "dialogs/Alert.h"
#include "dialogs/ModSound.h"

OKAlertProc_SoundDevices OKAlert_SoundDevices = OK_Alert;
ChoiceAlertProc_SoundDevices ChoiceAlert_SoundDevices = Choice_Alert;

namespace {

bool initialized = false;
// 0 is silent, 2 is Sonda and 3 is Loxar D; 1 is set when the user gives up opening the Loxar D.
uint8_t Kind = 0;

// Kind 0: silent.
bool NoneStart(double, double) { return true; }
void NoneOff() {}
bool NoneIsOn() { return false; }

// Kind 2: the Sonda device.
void SondaDetached() { WriteAlertLine_Hooks("Sonda was removed from USB !"); }

// Opens the device on the first tone if it is not already open, and any failure shows its message.
bool SondaStart(double frequency, double volume) {
  char message[256] = "";
  bool ok = IsOpen_SondaDevice() || Initialize_SondaDevice(SondaDetached, message);
  if (ok) ok = SetTone_SondaDevice(frequency, volume, message);
  if (!ok) OKAlert_SoundDevices(StrIn::C(message));
  return ok;
}
void SondaOff() {
  char message[256] = "";
  // Only an open device is silenced, and nothing is opened just to turn it off.
  if (IsOpen_SondaDevice()) SetTone_SondaDevice(0, 0, message);
}
bool SondaIsOn() { return IsOn_SondaDevice(); }

// Kind 3: the Loxar D interface.
bool LoxarDStart(double frequency, double volume) {
  // Returns FALSE without any message when the interface is not open.
  if (!DeviceIsOpen_LoxarDInterface()) return false;
  int32_t status = SoundOn_LoxarDInterface(frequency, volume);
  if (status == 0) return true;
  char text[256] = "Loxar D error: ";
  char error[256] = "";
  GetErrorText_LoxarDInterface(status, error);
  Concat_Strings(text, error);
  WriteAlertLine_Hooks(text);
  return false;
}
void LoxarDOff() { SoundOff_LoxarDInterface(); }
bool LoxarDIsOn() { return SoundIsOn_LoxarDInterface(); }

void InstallNone() {
  Kind = 0;
  Redirect_ModSound(NoneStart, NoneOff, NoneIsOn);
}

// Opens the Loxar D interface until it is open or the user aborts.
bool InstallLoxarD() {
  while (!DeviceIsOpen_LoxarDInterface()) {
    int32_t status = Open_LoxarDInterface(0, 3);
    // An open that reports success without a device would repeat for ever:
    // it is taken as the failure it is.
    if (status == 0 && !DeviceIsOpen_LoxarDInterface()) status = DeviceNotAvailable_LoxarDInterface;
    if (status == 0) continue;
    char text[512] = "Initializing Sound - Loxar D error: ";
    char error[256] = "";
    GetErrorText_LoxarDInterface(status, error);
    Concat_Strings(text, error);
    // An answer of 2 tries the open again, and any other answer gives up.
    if (ChoiceAlert_SoundDevices(StrIn::C(text), StrIn::C("Abort"), StrIn::C("Retry"), StrIn::C(""), 2) != 2) {
      Kind = 1;
      Reset_ModSound();
      return false;
    }
  }
  Kind = 3;
  Redirect_ModSound(LoxarDStart, LoxarDOff, LoxarDIsOn);
  return true;
}

}  // namespace

bool Install_SoundDevices(uint8_t kind) {
  // A running tone stops before the routing changes.
  Off_ModSound();
  char message[256] = "";
  switch (kind) {
    case 0:
      InstallNone();
      return true;
    case 1:
      Assign_Strings(message, "No system sound for CARBON !");
      break;
    case 2:
      if (Initialize_SondaDevice(SondaDetached, message)) {
        Kind = 2;
        Redirect_ModSound(SondaStart, SondaOff, SondaIsOn);
        return true;
      }
      break;
    case 3:
      return InstallLoxarD();
    default:
      Assign_Strings(message, "Unknown Sound Device specified!");
      break;
  }
  // Kind 1, a failed Sonda and unknown kinds fall back to silent before the alert.
  InstallNone();
  OKAlert_SoundDevices(StrIn::C(message));
  return false;
}

bool Available_SoundDevices(uint8_t kind) {
  switch (kind) {
    case 0: return true;
    case 2: return Active_SondaDevice();
    case 3: return Active_LoxarDInterface();
    default: return false;
  }
}

uint8_t GetType_SoundDevices() { return Kind; }

void PeriodicTask_SoundDevices() { PeriodicTask_SondaDevice(); }

void Shutdown_SoundDevices() {
  Off_ModSound();
  // The Loxar D interface is closed if open, whichever kind is installed.
  if (DeviceIsOpen_LoxarDInterface()) {
    SoundOff_LoxarDInterface();
    Close_LoxarDInterface();
  }
}

void InitModule_SoundDevices() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Hooks();
    InitModule_ModSound();
    InitModule_SondaDevice();
  }
  Kind = 0;
}
