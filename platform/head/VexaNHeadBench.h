// The probe of a Stato P8's rack as a calibration meets it: the plant of the
// latched board with its filter and current-clamp layers on the multiplexer
// and the monitors, and in front of the probe input a model cell that the
// current monitor sees as well. The cell is the probe's own fast capacitance
// (always there: the C-fast table and the C-fast compensation measure it)
// and the resistor the model circuit's switch puts on the input in its
// position (none while it is open or shielded). So the switch checks, the
// calibration's measurements, the pipette-offset search against the 10 MOhm
// resistor and the C-fast compensation all work on one board.
//
// The current monitor (the analog record's imonAdc) reads the plant's answer
// (its filter-2 chain and the model circuit's share) plus the cell's current
// at the gain, C-fast and filter-1 corner the board's words set; the
// multiplexer's current-monitor input (14) carries the cell's current too.
// Setting the analog record or the plant again switches the layer off.
#pragma once
#include <cstdint>

#include "platform/head/VexaNHeadCC.h"
#include "platform/head/VexaNHeadFilters.h"
#include "platform/head/VexaNHeadSim.h"

struct VexaNBench_HeadSim {
  double fastFarads = 2.0e-12;  // the probe's fast capacitance
  double fastTau = 2.0e-6;      // and its time constant
  // The resistor to ground per switch position (kOpen_HeadSim ...), ohms; 0 none.
  double resistor[4] = {0.0, 0.0, 10.0e6, 500.0e6};
  double pipetteOffset = 0.0;  // volts
  double noise = 0.0;          // rms volts on the current monitor
  double noiseCurrent = 1e-12; // rms amperes of the probe's current noise
  uint64_t seed = 1;
};
// Sets the analog record (its cell taken from the bench), the plant and its
// filter and clamp layers, then the bench on, with the switch where the
// clamp layer has it.
void SetBench_VexaNHeadSim(const VexaNAnalog_HeadSim& analog, const VexaNPlant_HeadSim& plant,
                           const VexaNFilters_HeadSim& filters, const VexaNClamp_HeadSim& clamp,
                           const VexaNBench_HeadSim& bench);
// The operator moves the model circuit's switch: the clamp layer's share and
// the cell's resistor follow.
void MoveSwitch_VexaNHeadSim(int32_t position);
bool BenchOn_VexaNHeadSim();
