// The probe's feedback resistor switched at a known instant: the switch
// words go out sample by sample on the amplifier command port inside a
// 20.2 ms stimulation while the test DAC drives the test integrator; the
// test DAC, multiplexer and test routes of every board come back after.
#pragma once
#include <cstdint>

constexpr int32_t kSamples_VxNSwitchRange = 2020;

// The digital template (command-port words) and the DA template (test DAC)
// of the last switch.
extern int16_t SetBuffer_VxNSwitchRange[kSamples_VxNSwitchRange];
extern int16_t IntBuffer_VxNSwitchRange[kSamples_VxNSwitchRange];

// Switches the live board's probe to the resistor of range (0..2).
void NewRange_VxNSwitchRange(int32_t range);
