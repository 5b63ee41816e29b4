#include "platform/head/VexaNHeadBench.h"

#include <algorithm>

#include "platform/head/VexaNHeadProtocol.h"

namespace vexan_sim {

namespace {

struct BenchLayer {
  bool on = false;
  VexaNBench_HeadSim bench;
};
BenchLayer layer;

// The cell in front of the probe input with the switch at position.
VexaNCell_HeadSim Cell(const VexaNBench_HeadSim& b, int32_t position, const VexaNCell_HeadSim& previous) {
  VexaNCell_HeadSim c = previous;
  c.on = true;
  c.cp = b.fastFarads;
  c.tauP = b.fastTau;
  c.cm = 0.0;
  const double r = b.resistor[std::clamp(position, 0, 3)];
  // No resistor: a path of 1e15 ohms, so the cell stays a plain resistor.
  c.rs = r > 0.0 ? 0.0 : 1e15;
  c.rm = r > 0.0 ? r : 0.0;
  c.pipetteOffset = b.pipetteOffset;
  c.noise = b.noise;
  c.noiseCurrent = b.noiseCurrent;
  c.seed = b.seed;
  return c;
}

}  // namespace

void ClearBench() { layer = BenchLayer{}; }

bool BenchOutput(Rack& r, const Board& b, int32_t input, const double* daVolts, double time, double& volts) {
  if (!layer.on || !r.plantOn) return false;
  const VexaNAnalog_HeadSim& a = r.analog;
  if (input == a.imonAdc) {
    double plant = 0.0;
    if (!FiltersImon(r, b, daVolts, time, plant)) plant = 0.0;
    volts = std::clamp(plant + CellMonitor(r, b, daVolts, time), -10.0, 10.0);
    return true;
  }
  if (input == a.muxAdc || input == a.vmonAdc) {
    volts = PlantOutput(r, b, input, daVolts, time);
    // The multiplexer's current-monitor input carries the probe's current
    // as the monitor does: the cell's share (its current less what the
    // compensation injects) adds to the plant's, through the mux gain.
    if (input == a.muxAdc && input != a.vmonAdc && (b.image[45] & 4) == 0 && b.image[41] == 14) {
      double gain = r.plant.muxGain.value;
      if ((b.image[39] & 2) != 0) gain *= r.plant.muxX64.value;
      volts = std::clamp(volts + gain * CellMonitor(r, b, daVolts, time), -10.0, 10.0);
    }
    return true;
  }
  return false;
}

}  // namespace vexan_sim

using namespace vexan_sim;

void SetBench_VexaNHeadSim(const VexaNAnalog_HeadSim& analog, const VexaNPlant_HeadSim& plant,
                           const VexaNFilters_HeadSim& filters, const VexaNClamp_HeadSim& clamp,
                           const VexaNBench_HeadSim& bench) {
  VexaNAnalog_HeadSim a = analog;
  a.realised = nullptr;
  a.wordsGain = true;
  a.cell = Cell(bench, clamp.switchPosition, a.cell);
  SetAnalog_VexaNHeadSim(a);
  SetPlant_VexaNHeadSim(plant);
  SetFilters_VexaNHeadSim(filters);
  SetClamp_VexaNHeadSim(clamp);
  std::lock_guard<std::mutex> l(Lock);
  layer.on = true;
  layer.bench = bench;
}

void MoveSwitch_VexaNHeadSim(int32_t position) {
  SetSwitch_VexaNHeadSim(position);
  std::lock_guard<std::mutex> l(Lock);
  if (!layer.on) return;
  // The cell's charges carry over: only its resistor changes.
  TheRack.analog.cell = Cell(layer.bench, position, TheRack.analog.cell);
}

bool BenchOn_VexaNHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return layer.on;
}
