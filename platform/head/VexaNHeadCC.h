// The current-clamp side of the calibration plant (VexaNHeadSim.h) and the
// model circuit on the probe input: a layer set after the plant, off again
// when the plant or the analog record is set anew. u is the stimulus DA's
// volts with the plant's stimulus offset, t the test DA's volts reaching the
// board.
//   CC mode (word 33 bit 3), mux 14: ccGain[g] x u + (the CC offset DAC,
//        word 15, - ccOffsetZero[g]) x ccOffsetStep, for the CC gain g =
//        2 with the low probe range (word 40 bits 2..3 neither 2 nor 3) +
//        1 while the CC scale bit (word 24 bit 0) is clear
//   CC mode, mux 10: tracking: 0 - the integral of trackRate[tau] x the
//        hold volts ((2047 - CC track DAC, word 14) / 1e4); tau 1..5 by the
//        code of word 25 (14, 12, 8, 13, 9), 0 otherwise; it restarts at 0
//        whenever the code changes
//   voltage clamp, mux 9: ccScaleGain[word 24 bit 0 clear] x
//        ccStimSwitch[word 33 bits 0..1] x u (the old CC amplifier)
//   mux 10 while word 32 bit 3 is set (the old CC amplifier's switch word
//        during its offset time course): the plant's answer + ccOldOffset
//   mux 15 while the test DAC drives the probe output (word 26 bit 1):
//        ccStepGain x t through a first-order corner of ccStepTau
//   the current monitor: + switchGain[switch position] x u of the model
//        circuit on the probe input; on boards with the reference gain trim
//        while it is on (word 38 bit 1) with bath sense (word 29 bit 0
//        clear): + DA 0's volts x trimGain x (trimBalance[VrefX2, word 29
//        bit 3] - the gain-trim DAC, word 23)
//   mux 6 (the probe input): -probeVolts / 1.33 - probeInputGain[switch
//        position] x 0.75 x F x stimDacGain x u + t x the output gain x
//        probeCapGain[probe range] x the test capacitor in pF while the
//        integrating source (word 39 bit 2) drives it (word 42 bits 2..3:
//        1 the 1 pF, 2 the 10 pF, 3 the 0.3 pF capacitor of the plant)
#pragma once
#include <cstdint>

#include "platform/head/VexaNHeadSim.h"

enum VexaNSwitch_HeadSim : int32_t { kOpen_HeadSim = 0, kShielded_HeadSim, k10MOhm_HeadSim, k500MOhm_HeadSim };

struct VexaNClamp_HeadSim {
  VexaNElement_HeadSim ccGain[4] = {VexaNElement_HeadSim{1.0}, VexaNElement_HeadSim{0.1}, VexaNElement_HeadSim{10.0},
                                    VexaNElement_HeadSim{1.0}};
  VexaNElement_HeadSim ccOffsetZero[4] = {VexaNElement_HeadSim{2048.0}, VexaNElement_HeadSim{2048.0},
                                          VexaNElement_HeadSim{2048.0}, VexaNElement_HeadSim{2048.0}};
  VexaNElement_HeadSim ccOffsetStep{0.15e-3};
  VexaNElement_HeadSim trackRate[6] = {VexaNElement_HeadSim{0.0}, VexaNElement_HeadSim{50.0},
                                       VexaNElement_HeadSim{20.0}, VexaNElement_HeadSim{5.0},
                                       VexaNElement_HeadSim{2.0},  VexaNElement_HeadSim{0.5}};
  VexaNElement_HeadSim ccScaleGain[2] = {VexaNElement_HeadSim{1.0}, VexaNElement_HeadSim{10.0}};
  VexaNElement_HeadSim ccStimSwitch[4] = {VexaNElement_HeadSim{1.0}, VexaNElement_HeadSim{1.0},
                                          VexaNElement_HeadSim{1.0}, VexaNElement_HeadSim{1.0}};
  VexaNElement_HeadSim ccOldOffset{0.0};
  VexaNElement_HeadSim ccStepGain{1.0}, ccStepTau{50e-6};
  VexaNElement_HeadSim trimGain{1e-3}, trimBalance[2] = {VexaNElement_HeadSim{2048.0}, VexaNElement_HeadSim{2048.0}};
  VexaNElement_HeadSim probeInputGain[4] = {VexaNElement_HeadSim{0.0}, VexaNElement_HeadSim{0.0},
                                            VexaNElement_HeadSim{0.5}, VexaNElement_HeadSim{0.02}};
  VexaNElement_HeadSim probeCapGain[3] = {VexaNElement_HeadSim{3.7875e-5}, VexaNElement_HeadSim{7.5e-6},
                                          VexaNElement_HeadSim{0.075}};
  int32_t switchPosition = kShielded_HeadSim;
  VexaNElement_HeadSim switchGain[4] = {VexaNElement_HeadSim{0.3}, VexaNElement_HeadSim{0.0},
                                        VexaNElement_HeadSim{5.0}, VexaNElement_HeadSim{0.2}};
};
// Needs the plant set first.
void SetClamp_VexaNHeadSim(const VexaNClamp_HeadSim& clamp);
// The operator moves the model circuit's switch (kOpen_HeadSim ...).
void SetSwitch_VexaNHeadSim(int32_t position);
int32_t Switch_VexaNHeadSim();
