/*
 * Models the filter layer of the calibration plant: filter 1 as a first-order lag, filter 2 as two
 * cascaded second-order low-passes, and the test integrator with its auto-zero loop. All state is
 * the single file-scope Layer, reset by ClearFilters and SetFilters_VexaNHeadSim and read under
 * Lock. FiltersMuxInput answers multiplexer inputs 2, 4, 7 and 8 once the clamp layer has passed.
 * FiltersImon adds section 2 to the clamp's current monitor, and FiltersVmonOffset gives the
 * voltage monitor's offset term. Each Advance function moves its state from the last sample time
 * to now with the previous input held, then stores the new input, so calls must follow simulated
 * time; a time that goes backwards restarts the filter at rest.
 */
#include "platform/head/VexaNHeadFilters.h"

#include <algorithm>
#include <cmath>

#include "platform/head/VexaNHeadChecksLocal.h"
#include "platform/head/VexaNHeadProtocol.h"

namespace vexan_sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Upper bound on integration sub-steps per interval; when an interval would need more, the filter
// is set straight to its settled state instead.
constexpr int64_t kMostSteps = 2000000;

// The two sections of filter 2 (position and velocity each) and filter 1,
// each driven by the input held since the last sample.
struct Chain {
  bool started = false;
  double t = 0.0, u = 0.0;
  double y[4] = {};
};

struct FirstOrder {
  bool started = false;
  double t = 0.0, u = 0.0, y = 0.0;
};

struct Integrator {
  bool started = false;
  double t = 0.0, u = 0.0, x = 0.0, z = 0.0;
};

struct Layer {
  bool on = false;
  VexaNFilters_HeadSim f;
  Chain f2;
  FirstOrder f1;
  Integrator integrator;
};

// The only state of the layer; replaced whole by ClearFilters and SetFilters_VexaNHeadSim, so no
// field survives a reset.
Layer layer;  // under Lock

double Da(const Rack& r, const double* daVolts, int32_t channel) {
  (void)r;
  // A channel outside 0..7, such as an unassigned -1, reads 0 V rather than indexing daVolts.
  return channel >= 0 && channel < 8 ? daVolts[channel] : 0.0;
}

double TestVolts(const Rack& r, const Board& b, const double* daVolts) {
  return (b.image[45] & 1) == 0 ? Da(r, daVolts, r.analog.testDac) : 0.0;
}

double Factor(const Rack& r, const Board& b) { return (b.image[29] & 8) != 0 ? r.plant.vrefX2.value : 1.0; }

double OutputGain(const Board& b) {
  const bool b0 = (b.image[31] & 1) != 0, b1 = (b.image[31] & 2) != 0;
  const double g = b1 ? 4.0 : b0 ? 2.0 : 1.0;
  return (b.image[30] & 4) != 0 ? g : 10.0 * g;
}

struct Section {
  double w, q;
};

// Natural frequency is DAC / kSection, floored at 1 Hz; e.g. DAC 100 with kSection 0.01 gives 10
// kHz, w = 62832 rad/s. f2Kind 1 picks q row 0 and any other kind row 1; section 1 always uses
// column 0, and q is floored at 0.01 so w / q in Derivative stays finite.
Section SectionOf(const Board& b, int32_t k) {
  const VexaNFilters_HeadSim& f = layer.f;
  const double dac = b.image[k == 0 ? 10 : 12];
  const double factor = f.kSection[k].value;
  double hz = factor > 0.0 ? dac / factor : 1.0;
  hz = std::max(hz, 1.0);
  const int32_t kind = f.f2Kind == 1 ? 0 : 1;
  const double q = f.q[kind][k == 1 && (b.image[39] & 1) != 0 ? 1 : 0];
  return Section{kTwoPi * hz, q > 0.01 ? q : 0.01};
}

// Each section obeys y'' = w^2 (input - y) - (w / q) y'; section 2's input is section 1's output
// y[0], which makes the two a cascade.
void Derivative(const Section s[2], double u, const double* y, double* d) {
  d[0] = y[1];
  d[1] = s[0].w * s[0].w * (u - y[0]) - s[0].w / s[0].q * y[1];
  d[2] = y[3];
  d[3] = s[1].w * s[1].w * (y[0] - y[2]) - s[1].w / s[1].q * y[3];
}

// Moves filter 2 to the time with the held input, then holds the new one.
void AdvanceChain(const Board& b, double time, double input) {
  Chain& c = layer.f2;
  const Section s[2] = {SectionOf(b, 0), SectionOf(b, 1)};
  const double dt = time - c.t;
  if (!c.started || dt < 0.0) {
    // The first sample, or a run that starts its clock anew: at rest.
    c.started = true;
    c.t = time;
    c.y[0] = c.y[2] = input;
    c.y[1] = c.y[3] = 0.0;
    c.u = input;
    return;
  }
  c.t = time;
  // 2q/w is taken as a section's time scale; once the gap exceeds 40 of the larger one, the state
  // is treated as settled.
  const double slowest = std::max(2.0 * s[0].q / s[0].w, 2.0 * s[1].q / s[1].w);
  // The RK4 step keeps w h at most 1/8 for the faster section; e.g. w = 62832 gives hMax of about
  // 2 us, so a 1 ms gap takes 500 steps.
  const double hMax = 1.0 / (8.0 * std::max(s[0].w, s[1].w));
  const double steps = std::ceil(dt / hMax);
  if (dt > 40.0 * slowest || steps > kMostSteps) {
    // Long enough for the input of now to have settled, whenever it came.
    c.y[0] = c.y[2] = input;
    c.y[1] = c.y[3] = 0.0;
  } else if (dt > 0.0) {
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(steps));
    const double h = dt / static_cast<double>(n);
    // Classic RK4 with the input held at c.u, the value the DA kept over the whole interval; the
    // new input only takes effect after the step.
    for (int64_t i = 0; i < n; ++i) {
      double k1[4], k2[4], k3[4], k4[4], t[4];
      Derivative(s, c.u, c.y, k1);
      for (int j = 0; j < 4; ++j) t[j] = c.y[j] + 0.5 * h * k1[j];
      Derivative(s, c.u, t, k2);
      for (int j = 0; j < 4; ++j) t[j] = c.y[j] + 0.5 * h * k2[j];
      Derivative(s, c.u, t, k3);
      for (int j = 0; j < 4; ++j) t[j] = c.y[j] + h * k3[j];
      Derivative(s, c.u, t, k4);
      for (int j = 0; j < 4; ++j) c.y[j] += h / 6.0 * (k1[j] + 2.0 * k2[j] + 2.0 * k3[j] + k4[j]);
    }
  }
  c.u = input;
}

// The input of filter 2 from its source; the multiplexer as source while
// the multiplexer shows filter 2 itself gives nothing.
double ChainInput(Rack& r, const Board& b, const double* daVolts, double time) {
  // Word 31 bit 2 selects the output amplifier as source, which carries gain x test volts only
  // while word 27 bit 3 routes the test DAC to it. Word 31 bit 3 selects the multiplexer; it gives
  // 0 while it shows filter 2 itself (mux 8) or is off its input (word 45 bit 2).
  if ((b.image[31] & 4) != 0)
    return (b.image[27] & 8) != 0 ? OutputGain(b) * TestVolts(r, b, daVolts) : 0.0;
  if ((b.image[31] & 8) != 0) {
    const int32_t mux = b.image[41];
    if (mux == 8 || (b.image[45] & 4) != 0) return 0.0;
    return PlantOutput(r, b, r.analog.muxAdc, daVolts, time);
  }
  // The voltage monitor source counts only when an AD input is assigned to it.
  if ((b.image[44] & 4) != 0 && r.analog.vmonAdc >= 0) return PlantOutput(r, b, r.analog.vmonAdc, daVolts, time);
  return 0.0;
}

// The lowest set bit of word 28 picks the corner, and setting 0 is used when no bit is set. The
// held input is applied with the exact exponential; e.g. a 30 kHz corner gives w of about 188496,
// so a 10 us gap keeps exp(-1.88), about 0.15, of the old distance. Beyond w dt = 40 the output is
// set to the input.
double AdvanceFilter1(const Board& b, double time, double input) {
  FirstOrder& c = layer.f1;
  int32_t setting = 0;
  for (int32_t i = 0; i < 4; ++i)
    if ((b.image[28] & (1u << i)) != 0) {
      setting = i;
      break;
    }
  const double w = kTwoPi * std::max(layer.f.f1Corner[setting].value, 1.0);
  const double dt = time - c.t;
  if (!c.started || dt < 0.0) {
    c.started = true;
    c.y = input;
  } else if (w * dt > 40.0) {
    c.y = input;
  } else {
    c.y = c.u + (c.y - c.u) * std::exp(-w * dt);
  }
  c.t = time;
  c.u = input;
  return c.y;
}

// Integrates x' = u - x / tau - z, z' = w^2 x with u the held input. In steady state z' = 0 forces
// x = 0 and x' = 0 forces z = u, which is what the too-many-steps branch sets. Example: tau 0.1 s
// and fo 0.3 Hz give 1/w of about 0.53 s, so hMax = 0.01 s and a 1 s gap runs 100 steps.
double AdvanceIntegrator(Rack& r, const Board& b, const double* daVolts, double time) {
  Integrator& g = layer.integrator;
  const double input =
      (b.image[39] & 4) != 0 ? r.plant.integratorRate.value * Factor(r, b) * TestVolts(r, b, daVolts) : 0.0;
  // Floors of 1e-6 keep 1 / tau and the step count finite when an element is set to zero.
  const double tau = std::max(layer.f.autoZeroTau.value, 1e-6);
  const double w = kTwoPi * std::max(layer.f.autoZeroFo.value, 1e-6);
  const double dt = time - g.t;
  if (!g.started || dt < 0.0) {
    g.started = true;
    g.x = g.z = 0.0;
  } else if (dt > 0.0) {
    const double hMax = std::min(tau, 1.0 / w) / 10.0;
    const double steps = std::ceil(dt / hMax);
    if (steps > kMostSteps) {
      g.x = 0.0;
      g.z = g.u;
    } else {
      const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(steps));
      const double h = dt / static_cast<double>(n);
      auto dx = [&](double x, double z) { return g.u - x / tau - z; };
      auto dz = [&](double x) { return w * w * x; };
      for (int64_t i = 0; i < n; ++i) {
        const double a1 = dx(g.x, g.z), b1 = dz(g.x);
        const double a2 = dx(g.x + 0.5 * h * a1, g.z + 0.5 * h * b1), b2 = dz(g.x + 0.5 * h * a1);
        const double a3 = dx(g.x + 0.5 * h * a2, g.z + 0.5 * h * b2), b3 = dz(g.x + 0.5 * h * a2);
        const double a4 = dx(g.x + h * a3, g.z + h * b3), b4 = dz(g.x + h * a3);
        g.x += h / 6.0 * (a1 + 2.0 * a2 + 2.0 * a3 + a4);
        g.z += h / 6.0 * (b1 + 2.0 * b2 + 2.0 * b3 + b4);
      }
    }
  }
  g.t = time;
  g.u = input;
  return g.x;
}

}  // namespace

// Resets this layer and then the clamp, self-test and bench layers, so a rack clear leaves none of
// them on.
void ClearFilters(Rack& r) {
  (void)r;
  layer = Layer{};
  ClearClamp();
  ClearChecks();
  ClearBench();
}

bool FiltersMuxInput(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time, double& in) {
  // The clamp layer answers first, even while this layer is off.
  if (ClampMuxInput(r, b, mux, daVolts, time, in)) return true;
  if (!layer.on) return false;
  switch (mux) {
    case 2:
      in = AdvanceIntegrator(r, b, daVolts, time);
      return true;
    // On mux 4 the C-fast network adds v x cfastDacGain x its DAC units to the integrator output,
    // with v the pipette command.
    case 4: {
      // The compensation networks inject into the integrator's input too.
      const double v = Factor(r, b) * r.plant.stimDacGain.value *
                       (Da(r, daVolts, r.analog.stimDac) + r.plant.stimOffset.value);
      in = AdvanceIntegrator(r, b, daVolts, time) + NetworkInput(r.plant, r.plantState, b.image, 4, v, 0.0, time);
      return true;
    }
    case 7: {
      // Filter 1 sees the test volts only while word 26 bit 1 routes the test DAC to it; otherwise
      // it relaxes toward 0.
      const double u = (b.image[26] & 2) != 0 ? layer.f.f1Gain.value * TestVolts(r, b, daVolts) : 0.0;
      in = AdvanceFilter1(b, time, u);
      return true;
    }
    case 8: {
      const double u = ChainInput(r, b, daVolts, time);
      AdvanceChain(b, time, u);
      in = layer.f2.y[0];
      return true;
    }
    default: return false;
  }
}

bool FiltersImon(Rack& r, const Board& b, const double* daVolts, double time, double& volts) {
  // With only the clamp on, its monitor volts are returned without filter 2.
  if (!layer.on && !ClampOn()) return false;
  volts = ClampImon(r, b, daVolts);
  if (!layer.on) return true;
  const double u = ChainInput(r, b, daVolts, time);
  AdvanceChain(b, time, u);
  // The output amplifier source enters with a negative sign, the multiplexer source with a
  // positive one.
  const double sign = (b.image[31] & 4) != 0 ? -1.0 : 1.0;
  // Offset term example: word 6 = 36 with zero 26 and step 1e-3 adds +0.01 V.
  volts += sign * layer.f2.y[2] + (b.image[6] - layer.f.f2OffsetZero[0].value) * layer.f.f2OffsetStep.value;
  return true;
}

double FiltersVmonOffset(const Rack& r, const Board& b) {
  (void)r;
  // Example: word 6 = 16 with zero 26 and step 1e-3 gives +0.01 V.
  if (!layer.on || (b.image[29] & 2) == 0 || (b.image[44] & 4) == 0) return 0.0;
  return -(b.image[6] - layer.f.f2OffsetZero[1].value) * layer.f.f2OffsetStep.value;
}

}  // namespace vexan_sim

// The layer turns on only if the plant is already on, so calling this before the plant is set
// leaves the layer off; every filter restarts at rest.
void SetFilters_VexaNHeadSim(const VexaNFilters_HeadSim& filters) {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(Lock);
  layer = Layer{};
  layer.f = filters;
  layer.on = TheRack.plantOn;
}
