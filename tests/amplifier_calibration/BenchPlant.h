// A board whose true values lie off nominal, for the calibration runs with
// measurements: the multiplexer's gain and offset, the test path's offset,
// the stimulus-scale DACs and offset, the pipette-offset DAC, the probe's
// offsets, the voltage monitor's x100 path, the injection capacitors, and
// the current monitor's high-frequency components in the medium and high
// range (flat once the HF DACs match them).
#pragma once
#include "platform/head/VexaNHeadSim.h"

inline VexaNPlant_HeadSim OffNominal_BenchPlant() {
  VexaNPlant_HeadSim p;
  p.seed = 9;
  p.muxGain.value = 1.03;
  p.muxOffset.value = 0.008;
  p.muxOffset.noise = 0.05e-3;
  p.testOffset.value = 0.002;
  p.stimScaleZero.value = 124.0;
  p.stimScaleGain.value = -9.8;
  p.stimOffset.value = 0.0015;
  p.vpOffsetZero.value = 2080.0;
  p.vpOffsetScale.value = 10100.0;
  p.probeVolts.value = 0.003;
  p.probeOffset[0].value = 0.0152;
  p.probeOffset[1].value = -0.0251;
  p.probeOffset[2].value = 0.0091;
  p.vmonX100Gain.value = 99.0;
  p.vmonOffset.value = 0.001;
  p.injCap[2].value = 9.8e-12;
  // The medium and high range's hidden components (time constants on the
  // grid of the full HF calibration: 1.25^10 and 1.25^6, 1.25^12 and 1.25^8
  // of its first cells).
  VexaNMonitorHF_HeadSim& m = p.networks.monitorHF[1];
  m = VexaNMonitorHF_HeadSim{560.0, 700.0, 2.2e-5 * 4096.0 / 560.0};
  VexaNMonitorHF_HeadSim& h = p.networks.monitorHF[2];
  h = VexaNMonitorHF_HeadSim{1150.0, 1380.0, 3.3e-4 * 4096.0 / 1150.0};
  const double fast[3] = {0.0, 10e-6 * 9.313225746154785, 10e-6 * 14.551915228366852};
  const double slow[3] = {0.0, 120e-6 * 3.814697265625, 120e-6 * 5.9604644775390625};
  for (int r : {1, 2}) {
    VexaNMonitorHF_HeadSim& x = p.networks.monitorHF[r];
    x.fastAmp.value = 0.05;
    x.fastTau.value = fast[r];
    x.slowAmp.value = 0.04;
    x.slowTau.value = slow[r];
    x.on = true;
  }
  return p;
}
