/*
 * Adds the current-clamp and model-circuit terms to the simulated board. ClampMuxInput answers
 * multiplexer inputs 6, 9, 10, 14 and 15 from the latched board's words and the stimulus and test
 * DA volts, and ClampImon gives the switch's share of the current monitor. One layer, guarded by
 * Lock, holds the clamp constants and two pieces of time state (the tracking integral and the step
 * lag), so readings must come in rising time or that state restarts. SetClamp replaces the whole
 * layer and turns it on only if the plant is already on; SetSwitch changes only the switch
 * position.
 */
#include "platform/head/VexaNHeadCC.h"

#include <algorithm>
#include <cmath>

#include "platform/head/VexaNHeadProtocol.h"

namespace vexan_sim {

namespace {

// Tracking state: the integral x, the time and hold volts of the previous reading, and the word 25
// code it began under.
struct Tracking {
  int32_t code = -1;
  bool started = false;
  double t = 0.0, hold = 0.0, x = 0.0;
};

struct Step {
  bool started = false;
  double t = 0.0, u = 0.0, y = 0.0;
};

struct Layer {
  bool on = false;
  VexaNClamp_HeadSim c;
  Tracking tracking;
  Step step;
};

Layer layer;  // under Lock

// Channels outside 0..7 read 0 V, so a record with a negative DA channel contributes nothing.
double Da(const double* daVolts, int32_t channel) { return channel >= 0 && channel < 8 ? daVolts[channel] : 0.0; }

double Stim(const Rack& r, const double* daVolts) { return Da(daVolts, r.analog.stimDac) + r.plant.stimOffset.value; }

double Test(const Rack& r, const Board& b, const double* daVolts) {
  return (b.image[45] & 1) == 0 ? Da(daVolts, r.analog.testDac) : 0.0;
}

bool CCMode(const Board& b) { return (b.image[33] & 8) != 0; }
// Returns 1 while word 24 bit 0 is clear; it indexes ccScaleGain and is the low bit of the CC gain
// index.
int32_t Scale10(const Board& b) { return (b.image[24] & 1) == 0 ? 1 : 0; }

// Example: probe code 1 with word 24 bit 0 clear gives 2 + 1 = 3; probe code 2 with the bit set
// gives 0.
int32_t CCGain(const Board& b) {
  const int32_t probe = (b.image[40] >> 2) & 3;
  return (probe == 2 || probe == 3 ? 0 : 2) + Scale10(b);
}

int32_t TauIndex(const Board& b) {
  switch (b.image[25]) {
    case 14: return 1;
    case 12: return 2;
    case 8: return 3;
    case 13: return 4;
    case 9: return 5;
    default: return 0;
  }
}

// Rectangle rule: the hold volts of the previous reading act over the interval since it, so a new
// word 14 takes effect one reading later. Example: trackRate 50, word 14 = 1047 gives hold 0.1 V,
// and 1 ms later x has fallen by 50 x 0.1 x 0.001 = 0.005.
double Tracked(const Board& b, double time) {
  Tracking& k = layer.tracking;
  const int32_t code = b.image[25];
  const double hold = (2047.0 - b.image[14]) / 1e4;
  if (!k.started || code != k.code || time < k.t) {
    k.started = true;
    k.code = code;
    k.x = 0.0;
  } else {
    k.x -= layer.c.trackRate[TauIndex(b)].value * k.hold * (time - k.t);
  }
  k.t = time;
  k.hold = hold;
  return k.x;
}

// Exact first-order step for the input held since the last call; the first call, or a time going
// backwards, jumps straight to the input.
double Stepped(double time, double input) {
  Step& s = layer.step;
  // The 1 ns floor keeps a zero or negative ccStepTau from dividing by zero.
  const double tau = std::max(layer.c.ccStepTau.value, 1e-9);
  if (!s.started || time < s.t) {
    s.started = true;
    s.y = input;
  } else {
    s.y = s.u + (s.y - s.u) * std::exp(-(time - s.t) / tau);
  }
  s.t = time;
  s.u = input;
  return s.y;
}

// Bit 1 of word 31 wins over bit 0; word 30 bit 2 clear multiplies by ten, so bit 0 alone with bit
// 2 clear gives 20.
double OutputGain(const Board& b) {
  const bool b0 = (b.image[31] & 1) != 0, b1 = (b.image[31] & 2) != 0;
  const double g = b1 ? 4.0 : b0 ? 2.0 : 1.0;
  return (b.image[30] & 4) != 0 ? g : 10.0 * g;
}

// The probe input: the plant's own answer with the model circuit and the
// injection of the test capacitors on it.
double PlantOutput6(Rack& r, const Board& b, const double* daVolts, double time) {
  (void)time;
  const VexaNClamp_HeadSim& c = layer.c;
  const VexaNPlant_HeadSim& p = r.plant;
  const double f = (b.image[29] & 8) != 0 ? p.vrefX2.value : 1.0;
  double in = -p.probeVolts.value / 1.33;
  in -= c.probeInputGain[std::clamp(c.switchPosition, 0, 3)].value * 0.75 * f * p.stimDacGain.value * Stim(r, daVolts);
  const int32_t code = (b.image[42] >> 2) & 3;
  if ((b.image[39] & 4) != 0 && code != 0) {
    const int32_t probe = (b.image[40] >> 2) & 3;
    const int32_t range = probe == 2 ? 1 : probe == 3 ? 2 : 0;
    // Code 3 falls to injCap[0].
    const double farad = p.injCap[code == 1 ? 1 : code == 2 ? 2 : 0].value;
    in += Test(r, b, daVolts) * OutputGain(b) * c.probeCapGain[range].value * farad / 1e-12;
  }
  return in;
}

}  // namespace

void ClearClamp() { layer = Layer{}; }

bool ClampOn() { return layer.on; }

// Returns false to leave the input to the plant, true with in set.
bool ClampMuxInput(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time, double& in) {
  if (!layer.on) return false;
  const VexaNClamp_HeadSim& c = layer.c;
  switch (mux) {
    case 9:
      if (CCMode(b)) return false;
      in = c.ccScaleGain[Scale10(b)].value * c.ccStimSwitch[b.image[33] & 3].value * Stim(r, daVolts);
      return true;
    case 10:
      if (CCMode(b)) {
        in = Tracked(b, time);
        return true;
      }
      if ((b.image[32] & 8) == 0) return false;
      in = r.analog.stimGain * Stim(r, daVolts) + c.ccOldOffset.value;
      return true;
    case 14: {
      if (!CCMode(b)) return false;
      const int32_t g = CCGain(b);
      in = c.ccGain[g].value * Stim(r, daVolts) + (b.image[15] - c.ccOffsetZero[g].value) * c.ccOffsetStep.value;
      return true;
    }
    case 6: {
      in = PlantOutput6(r, b, daVolts, time);
      return true;
    }
    case 15:
      if ((b.image[26] & 2) == 0) return false;
      in = Stepped(time, c.ccStepGain.value * Test(r, b, daVolts));
      return true;
    default: return false;
  }
}

// The switch position is clamped to 0..3, so an out-of-range position from SetSwitch reads the
// nearest end. The gain-trim term applies only to boards with letter 'Y'.
double ClampImon(const Rack& r, const Board& b, const double* daVolts) {
  if (!layer.on) return 0.0;
  const VexaNClamp_HeadSim& c = layer.c;
  double volts = c.switchGain[std::clamp(c.switchPosition, 0, 3)].value * Stim(r, daVolts);
  if (b.letter == 'Y' && (b.image[38] & 2) != 0 && (b.image[29] & 1) == 0) {
    const double balance = c.trimBalance[(b.image[29] & 8) != 0 ? 1 : 0].value;
    volts += Da(daVolts, 0) * c.trimGain.value * (balance - b.image[23]);
  }
  return volts;
}

}  // namespace vexan_sim

void SetClamp_VexaNHeadSim(const VexaNClamp_HeadSim& clamp) {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(Lock);
  layer = Layer{};
  layer.c = clamp;
  // The layer stays off if the plant is not on yet, so the plant must be set first.
  layer.on = TheRack.plantOn;
}

void SetSwitch_VexaNHeadSim(int32_t position) {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(Lock);
  // Only the position changes; the layer's time state and on flag stay as they were.
  layer.c.switchPosition = position;
}

int32_t Switch_VexaNHeadSim() {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(Lock);
  return layer.c.switchPosition;
}
