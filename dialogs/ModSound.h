// The switch for tone output: a frequency and a volume, and three
// procedures (start a tone, switch it off, ask whether it sounds) that the
// sound devices redirect to a device. The built-in procedures are silent.
#pragma once

using SoundStartProc = bool (*)(double frequency, double volume);
using SoundOffProc = void (*)();
using SoundIsOnProc = bool (*)();

void Redirect_ModSound(SoundStartProc start, SoundOffProc off, SoundIsOnProc isOn);
// Stores frequency and volume; for a frequency above 0 the start
// procedure's result, otherwise TRUE without starting anything.
bool Start_ModSound(double frequency, double volume);
void Off_ModSound();
bool IsOn_ModSound();
// Switches the tone off and puts the built-in procedures back.
void Reset_ModSound();
// Frequency 1000, volume 1.0, the built-in procedures.
void InitModule_ModSound();
