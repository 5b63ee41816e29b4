// The last layer of the simulated board's calibration plant (VexaNHeadSim.h):
// what the amplifier's self test looks at beyond the calibration, set after
// the plant and its filter layer (VexaNHeadFilters.h) and off again when the
// plant or the analog record is set anew. Off, the plant answers as before.
// Every element is a VexaNElement_HeadSim whose true value a test moves;
// where the plant's full-scale fault says nothing, the element's fault means
// the part is dead (named below). u is the stimulus DA's volts, t the test
// DA's volts reaching the board, v = F x stimDacGain x u the pipette
// command, g the output gain of words 30, 31 (index 0..5: word 30 bit 2
// picks 1, 2, 4 over 10, 20, 40; word 31 bits 0, 1 the step) as outGain[g].
//   stimulus   u passes two equal first-order lags while the stimulus filter
//              is on (word 33 bit 2) or off, their -3 dB point at
//              stimFilter[on]
//   mux 7      filter 1 (first order, corner f1Corner of the setting of word
//              28) of p + a1 LP(p, t1) + a2 LP(p, t2), p = t while word 26
//              bit 1 drives the probe output, the slow networks' t1 =
//              tauFast[word 26 bit 2] x 255 / T-fast tau DAC (word 0),
//              a1 = (128 - T-fast amplitude DAC, word 1) / (3 x word 0), t2
//              and a2 alike from tauSlow[word 26 bit 3] and words 2, 3; plus
//              (probe offset DAC, word 17, - 2048) x probeOffsetStep
//   mux 15     hfGain[HF switches, word 27 bits 0..1] x t, first order at
//              hfCorner
//   mux 14     + outGain[g] x (probeToImon x t with the probe output driven,
//              filter 1 of t while word 27 bit 3 puts the test DAC on the
//              output amplifier) + extCCGain x the external CC input's volts
//              while word 24 bit 1 switches it in
//   mux 4, 2   while the integrating source is off (word 39 bit 2): the
//              C-fast injection c = v x cfastDacGain x (C-fast 1 DAC + steps
//              + LP(C-fast 2 DAC + steps, cfast2Lag + the tau-2 steps of
//              word 36)) on mux 4, x cfastHigh on mux 2 instead with the
//              extended range (word 29 bit 2); mux 2 adds stimTo10pF x v;
//              the C-slow amplifier's output (mux 3) reaches mux 4 through
//              cslowTo1pF and mux 2 through cslowTo10pF by the injection
//              capacitor bits (word 42 bits 0, 1, word 43 bit 3)
//   mux 11     the stimulus buffer: bufferGain x (t with stimulus source 2,
//              word 32 bit 0, + S x the stimulus input's volts with source
//              1, bit 1), S the scale path of the plant's V-ref input
//   mux 10     + S x t with stimulus source 2
//   clipping   the detector sees outGain[g] x t on the output amplifier
//              (word 27 bit 3) or probeDrive x outGain[g] x t from the probe
//              output; above clipLevel it drives the interface's input
//              clipInput to full scale (-1: not wired; clipLevel's fault: a
//              dead detector)
// The cables between the interface and the board's BNC sockets: the test
// input (taken in place of the test DAC while word 45 bit 0 cuts it off,
// into the test range's integrator while a test range is set, word 42 bits
// 2..3),
// the stimulus input and the external CC input from DA outputs; the voltage
// monitor, current monitor 1 (the inverted output amplifier, multiplexer
// input 14), current monitor 2, the test DAC's sample-and-hold and the
// digital outputs' resistor network to AD inputs; -1: no cable. A cabled AD
// input reads its socket, also where the board drives it otherwise. The
// sample-and-hold follows the test DAC while word 45 bit 0 is set and holds
// what it had when the bit was cleared (shGain's fault: it follows
// always). The resistor network reads v0 x (1 - the sum of (2 + i) / 20
// over the bits i = 0..7 set in the user digital output word).
// The user digital output word carries the faults of its lines: shorted
// lines (a wired OR of the pair) and a line that never goes high.
#pragma once
#include <cstdint>

#include "platform/head/VexaNHeadSim.h"

struct VexaNCables_HeadSim {
  int32_t testInput = -1, stimInput = -1, extCCInput = -1;  // DA outputs
  int32_t vmon = -1, imon1 = -1, imon2 = -1, sampleHold = -1, bitNetwork = -1;  // AD inputs
};

struct VexaNChecks_HeadSim {
  VexaNElement_HeadSim stimFilter[2] = {VexaNElement_HeadSim{100e3}, VexaNElement_HeadSim{10e3}};
  VexaNElement_HeadSim f1Corner[4] = {VexaNElement_HeadSim{100e3}, VexaNElement_HeadSim{30e3},
                                      VexaNElement_HeadSim{10e3}, VexaNElement_HeadSim{30e3}};
  VexaNElement_HeadSim tauFast[2] = {VexaNElement_HeadSim{8.2e-6}, VexaNElement_HeadSim{5.8e-5}};
  VexaNElement_HeadSim tauSlow[2] = {VexaNElement_HeadSim{1e-4}, VexaNElement_HeadSim{1e-3}};
  VexaNElement_HeadSim probeOffsetStep{0.15e-3};
  VexaNElement_HeadSim hfGain[4] = {VexaNElement_HeadSim{1.0}, VexaNElement_HeadSim{2.0}, VexaNElement_HeadSim{20.0},
                                    VexaNElement_HeadSim{20.0}};
  VexaNElement_HeadSim hfCorner{500e3};
  VexaNElement_HeadSim probeToImon{1.0};
  VexaNElement_HeadSim outGain[6] = {VexaNElement_HeadSim{1.0},  VexaNElement_HeadSim{2.0},
                                     VexaNElement_HeadSim{4.0},  VexaNElement_HeadSim{10.0},
                                     VexaNElement_HeadSim{20.0}, VexaNElement_HeadSim{40.0}};
  VexaNElement_HeadSim extCCGain{0.1};
  VexaNElement_HeadSim clipLevel{13.0}, probeDrive{1.5};
  int32_t clipInput = -1;
  VexaNElement_HeadSim cfastHigh{1.0};
  VexaNElement_HeadSim cfast2Lag{1e-6};
  VexaNElement_HeadSim tau2Steps[4] = {VexaNElement_HeadSim{1e-6}, VexaNElement_HeadSim{2e-6},
                                       VexaNElement_HeadSim{4e-6}, VexaNElement_HeadSim{8e-6}};
  VexaNElement_HeadSim stimTo10pF{1.0};
  VexaNElement_HeadSim cslowTo1pF[3] = {VexaNElement_HeadSim{0.1}, VexaNElement_HeadSim{0.2},
                                        VexaNElement_HeadSim{0.4}};
  VexaNElement_HeadSim cslowTo10pF[3] = {VexaNElement_HeadSim{0.1}, VexaNElement_HeadSim{0.2},
                                         VexaNElement_HeadSim{0.4}};
  VexaNElement_HeadSim bufferGain{1.0};
  VexaNElement_HeadSim shGain{1.0};
  VexaNElement_HeadSim v0{10.0};
  VexaNCables_HeadSim cables;
  int32_t shortedA = -1, shortedB = -1;  // output bits wired together
  int32_t lostBit = -1;                  // output bit that never arrives
};
// Needs the plant set first.
void SetChecks_VexaNHeadSim(const VexaNChecks_HeadSim& checks);
// The cables alone (the operator plugs or pulls them during a run).
void SetCables_VexaNHeadSim(const VexaNCables_HeadSim& cables);
VexaNCables_HeadSim Cables_VexaNHeadSim();
