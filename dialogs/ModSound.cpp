/*
 * Keeps the last requested tone frequency and volume and passes start, off and query calls on to
 * three replaceable procedures. A null procedure given to Redirect_ModSound falls back to its
 * silent built-in, so every call has a target.
 */
#include "dialogs/ModSound.h"

namespace {

bool initialized = false;
double frequency = 1000.0;
double volume = 1.0;

bool SilentStart(double, double) { return false; }
void SilentOff() {}
bool SilentIsOn() { return false; }

SoundStartProc startProc = SilentStart;
SoundOffProc offProc = SilentOff;
SoundIsOnProc isOnProc = SilentIsOn;

}  // namespace

void Redirect_ModSound(SoundStartProc start, SoundOffProc off, SoundIsOnProc isOn) {
  startProc = start ? start : SilentStart;
  offProc = off ? off : SilentOff;
  isOnProc = isOn ? isOn : SilentIsOn;
}

bool Start_ModSound(double f, double v) {
  frequency = f;
  volume = v;
  // A frequency of 0 or below only records the values and reports success without calling the
  // device.
  if (f > 0) return startProc(f, v);
  return true;
}

void Off_ModSound() { offProc(); }
bool IsOn_ModSound() { return isOnProc(); }

void Reset_ModSound() {
  offProc();
  Redirect_ModSound(SilentStart, SilentOff, SilentIsOn);
}

void InitModule_ModSound() {
  if (initialized) return;
  initialized = true;
  frequency = 1000.0;
  volume = 1.0;
  Redirect_ModSound(SilentStart, SilentOff, SilentIsOn);
}
