// Measurement primitives of a Stato P board: readings of the monitor
// multiplexer on the live channel's multiplexer AD input.
#pragma once

// Mean and rms of 512 samples at 0.2 ms with the multiplexer on ground
// (input 9), then the mean with it on the 10 V reference (input 8), volts
// as read; rms is that of the last reading. The multiplexer stays on 8.
void MuxZeroAnd10V_StPMeasure(double& mean10V, double& mean0V, double& rms);
