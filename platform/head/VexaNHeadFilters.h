// The filters of the calibration plant (VexaNHeadSim.h) and the time
// course of its test integrator: a layer set after the plant, off again when
// the plant or the analog record is set anew. Off, the plant answers as
// before. Its outputs follow the simulated time of each sample with the
// input held between samples, as the DA outputs hold their values.
//
// With t the test DA's volts reaching the board (word 45 bit 0 clear) and F
// the V-ref factor of the plant:
//   mux 7   f1Gain x t through the first-order corner of the filter-1
//           setting (word 28, bit i for setting i; none set: setting 0),
//           while the test DAC drives the probe output (word 26 bit 1)
//   mux 8   section 1 of filter 2 on its source
//   current monitor (the analog record's imonAdc): with the output
//           amplifier as source (word 31 bit 2), -section 2 of section 1 of
//           the output amplifier (output gain of words 30, 31 x t while word
//           27 bit 3 puts the test DAC on it); with the multiplexer as
//           source (word 31 bit 3), +section 2 of section 1 of the
//           multiplexer amplifier's output; then + (F2 offset DAC, word 6,
//           - f2OffsetZero[0]) x f2OffsetStep
//   voltage monitor with the bypass (word 29 bit 1) and the voltage
//           monitor as source (word 44 bit 2): - (word 6 - f2OffsetZero[1])
//           x f2OffsetStep added
//   mux 4 and mux 2: the integrator with its auto-zero loop, x' = rate F
//           t - x / autoZeroTau - z, z' = (2 pi autoZeroFo)^2 x (rate: the
//           plant's integratorRate; t only while word 39 bit 2 is set),
//           from 0 at the first reading (the plant's settling time does
//           not apply: the board's clock moves only while it samples, so a
//           wait before the first reading would not count); on mux 4 with
//           what the compensation networks add there (VexaNHeadNetworks.h)
// Section k of filter 2 is a second-order low-pass of natural frequency
// (its DAC: word 10 for section 1, word 12 for section 2) / kSection[k] and
// quality q[kind - 1][0] (section 1) or q[kind - 1][high Q: word 39 bit 0]
// (section 2). After a gap much longer than its time constants a filter
// stands at its input of now.
#pragma once
#include <cstdint>

#include "platform/head/VexaNHeadSim.h"

struct VexaNFilters_HeadSim {
  VexaNElement_HeadSim f1Gain{1.0};
  VexaNElement_HeadSim f1Corner[4] = {VexaNElement_HeadSim{100e3}, VexaNElement_HeadSim{30e3},
                                      VexaNElement_HeadSim{10e3}, VexaNElement_HeadSim{30e3}};
  int32_t f2Kind = 2;  // 1 the original filter 2, 2 the new one
  VexaNElement_HeadSim kSection[2] = {VexaNElement_HeadSim{0.01}, VexaNElement_HeadSim{0.01}};
  double q[2][2] = {{0.5, 0.8}, {0.55, 1.3}};
  VexaNElement_HeadSim f2OffsetZero[2] = {VexaNElement_HeadSim{26.0}, VexaNElement_HeadSim{26.0}};
  VexaNElement_HeadSim f2OffsetStep{1e-3};  // volts per DAC unit
  VexaNElement_HeadSim autoZeroFo{0.3}, autoZeroTau{0.1};
};
// Needs the plant set first.
void SetFilters_VexaNHeadSim(const VexaNFilters_HeadSim& filters);
