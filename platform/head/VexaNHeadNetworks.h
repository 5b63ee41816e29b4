// The compensation networks of the simulated board's calibration plant:
// C-fast 1 and 2 (an 8-bit DAC each plus binary switch steps, the same
// volts per DAC unit), C-slow (a 12-bit DAC in the feedback of its
// amplifier plus five switch steps, charged through G-series), G-series
// (a 12-bit DAC times the factor of its three switches), Rs compensation
// and its C-slow fraction, G-leak. Every element is a VexaNElement_HeadSim
// of VexaNHeadSim.h whose true value a test may move off nominal; the
// nominal values are those the factory tables of the amplifier layer
// assume.
//
// What they put on the multiplexer, with v the pipette command (V-ref
// factor x stimulus DAC gain x stimulus volts):
//   0   + the Rs compensation while on (word 38 bit 1): -rsGain x
//       (Rs DAC / 4095) x (rsSwitch with word 38 bit 2) x the test current's
//       monitor volts (test DA volts x feedback / 1 GOhm)
//   3   the C-slow amplifier, -v x cslowGain / (C-slow DAC + its switch
//       steps), through a first-order lag of cslowGain x gseriesScale /
//       ((C-slow DAC + steps) x G-series DAC x G-series factor), shortened by
//       (1 - fraction DAC / rsFractionFull)
//   4   + v x cfastDacGain x (C-fast 1 DAC + its steps + C-fast 2 DAC + its
//       steps)
//   14  + (before the output gain) -v x gleakGain x (G-leak DAC / 4095) x
//       (gleakSwitch with word 38 bit 0)
//
// The current monitor of a gain range at high frequencies, while its record
// is on: the monitor volts x of the plain plant (multiplexer input 14,
// before the output gain) pass the feedback's main pole, the HF
// compensation, the probe's own fast and slow components and the two
// correction networks:
//   main = S m + (HF DAC / hfFlat) (x - m), m = x low-passed by mainTau, S the
//          range's HF switch (word 27 bit 1 in the high range, else bit 0)
//   p    = main - fastAmp LP(main, fastTau) - slowAmp LP(main, slowTau)
//   out  = scale (trimFlat / gain-trim DAC) (p + a1 LP(p, t1) + a2 LP(p, t2))
// with t1 = Kf 255 / TF, a1 = (128 - AF) / (3 TF) from the fast tau and
// amplitude DACs (words 0 and 1; Kf 5.8e-5 s with word 26 bit 2, else
// 8.2e-6 s) and t2, a2 alike from the slow ones (words 2 and 3; 1e-3 s with
// word 26 bit 3, else 1e-4 s). The response is flat when the DACs match
// the hidden values (to the square of the components' amplitudes).
// Included by VexaNHeadSim.h after VexaNElement_HeadSim.
#pragma once
#include <cstdint>

struct VexaNMonitorHF_HeadSim {
  bool on = false;
  VexaNElement_HeadSim hfFlat{1024.0}, trimFlat{1024.0}, mainTau{1e-4};
  VexaNElement_HeadSim fastAmp{0.0}, fastTau{5e-5}, slowAmp{0.0}, slowTau{5e-4};
  VexaNElement_HeadSim scale{0.4};
  VexaNMonitorHF_HeadSim() = default;
  VexaNMonitorHF_HeadSim(double hf, double trim, double tau) : hfFlat(hf), trimFlat(trim), mainTau(tau) {}
};

struct VexaNNetworks_HeadSim {
  VexaNElement_HeadSim cfastDacGain{1.0 / 170.667};
  VexaNElement_HeadSim cfast1Steps[3] = {VexaNElement_HeadSim{200.0}, VexaNElement_HeadSim{400.0},
                                         VexaNElement_HeadSim{800.0}};
  VexaNElement_HeadSim cfast2Steps[4] = {VexaNElement_HeadSim{200.0}, VexaNElement_HeadSim{400.0},
                                         VexaNElement_HeadSim{800.0}, VexaNElement_HeadSim{1600.0}};
  VexaNElement_HeadSim cslowGain{10000.0};
  VexaNElement_HeadSim cslowSteps[5] = {VexaNElement_HeadSim{2048.0}, VexaNElement_HeadSim{4096.0},
                                        VexaNElement_HeadSim{8192.0}, VexaNElement_HeadSim{16384.0},
                                        VexaNElement_HeadSim{32768.0}};
  // The G-series factor: gseriesBase x the factor of each switch bit on
  // (codes 0, 1, 3, 7 give 100, 10, 1, 0.3).
  VexaNElement_HeadSim gseriesScale{0.41};
  VexaNElement_HeadSim gseriesBase{100.0};
  VexaNElement_HeadSim gseriesBits[3] = {VexaNElement_HeadSim{0.1}, VexaNElement_HeadSim{0.1},
                                         VexaNElement_HeadSim{0.3}};
  VexaNElement_HeadSim rsGain{4095.0 / 20500.0}, rsSwitch{5.0};
  VexaNElement_HeadSim rsFractionFull{171.85};
  VexaNElement_HeadSim gleakGain{10.0}, gleakSwitch{10.0};
  // By gain range, flat with the factory DACs of the scale record.
  VexaNMonitorHF_HeadSim monitorHF[3] = {VexaNMonitorHF_HeadSim{4095.0, 3055.0, 2.2e-5},
                                         VexaNMonitorHF_HeadSim{475.0, 619.0, 2.2e-5 * 4096.0 / 475.0},
                                         VexaNMonitorHF_HeadSim{1024.0, 1480.0, 3.3e-4 * 4096.0 / 1024.0}};
};

// What the first latched board's compensation words deliver on the plant:
// capacitances in farads, conductances in siemens, the Rs in ohms (0 while
// the Rs compensation is off) and the fraction 0..1; cslow and gseries for
// the C-slow injection capacitor switched on (0 with none).
struct VexaNDelivered_HeadSim {
  double cfast1 = 0.0, cfast2 = 0.0;
  double cslow = 0.0, gseries = 0.0;
  double rs = 0.0, rsFraction = 0.0;
  double gleak = 0.0;
};
VexaNDelivered_HeadSim Delivered_VexaNHeadSim();
