// The compensation networks of the simulated board's calibration plant.
#include <algorithm>
#include <cmath>

#include "platform/head/VexaNHeadProtocol.h"
#include "platform/head/VexaNHeadSim.h"

namespace vexan_sim {

namespace {

bool Bit(const uint16_t* image, int32_t word, int32_t bit) { return (image[word] & (1u << bit)) != 0; }

// The DAC units a stage's switch steps add: bit k of the code adds step k.
template <int32_t N>
double Steps(const VexaNElement_HeadSim (&steps)[N], int32_t code) {
  double sum = 0.0;
  for (int32_t k = 0; k < N; ++k)
    if ((code & (1 << k)) != 0) sum += steps[k].value;
  return sum;
}

int32_t CFast1Code(const uint16_t* image) { return image[43] & 7; }
int32_t CFast2Code(const uint16_t* image) { return image[37] & 15; }
int32_t CSlowCode(const uint16_t* image) { return (image[34] & 15) | ((image[35] & 1) << 4); }
int32_t GSeriesCode(const uint16_t* image) { return (image[35] >> 1) & 7; }

double GSeriesFactor(const VexaNNetworks_HeadSim& n, int32_t code) {
  double f = n.gseriesBase.value;
  for (int32_t k = 0; k < 3; ++k)
    if ((code & (1 << k)) != 0) f *= n.gseriesBits[k].value;
  return f;
}

// The C-slow amplifier's divisor: its DAC plus its switch steps, never
// below one DAC unit.
double CSlowDivisor(const VexaNNetworks_HeadSim& n, const uint16_t* image) {
  return std::max(1.0, image[20] + Steps(n.cslowSteps, CSlowCode(image)));
}

double CSlowLag(const VexaNNetworks_HeadSim& n, const uint16_t* image) {
  const double g = image[21] * GSeriesFactor(n, GSeriesCode(image));
  const double tau = g > 0.0 ? n.cslowGain.value * n.gseriesScale.value / (CSlowDivisor(n, image) * g) : 1e9;
  const double cut = std::max(0.02, 1.0 - image[7] / n.rsFractionFull.value);
  return tau * cut;
}

double RsFactor(const VexaNNetworks_HeadSim& n, const uint16_t* image) {
  return n.rsGain.value * image[23] / 4095.0 * (Bit(image, 38, 2) ? n.rsSwitch.value : 1.0);
}

double GLeakFactor(const VexaNNetworks_HeadSim& n, const uint16_t* image) {
  return n.gleakGain.value * image[22] / 4095.0 * (Bit(image, 38, 0) ? n.gleakSwitch.value : 1.0);
}

}  // namespace

double NetworkInput(const VexaNPlant_HeadSim& p, PlantState& st, const uint16_t* image, int32_t input, double v,
                    double monitor, double time) {
  const VexaNNetworks_HeadSim& n = p.networks;
  switch (input) {
    case 0: return Bit(image, 38, 1) ? -RsFactor(n, image) * monitor : 0.0;
    case 3: {
      // Each reading moves the lagging output toward the present target
      // over the time since the last one; a run that starts earlier or
      // after a long pause finds it settled.
      const double target = -v * n.cslowGain.value / CSlowDivisor(n, image);
      const double tau = CSlowLag(n, image);
      const double dt = time - st.cslowTime;
      if (!st.cslowStarted || dt < 0.0 || dt > 50.0 * tau) {
        st.cslowOut = target;
      } else if (dt > 0.0) {
        st.cslowOut = target + (st.cslowOut - target) * std::exp(-dt / tau);
      }
      st.cslowStarted = true;
      st.cslowTime = time;
      return st.cslowOut;
    }
    case 4:
      return v * n.cfastDacGain.value *
             (image[9] + Steps(n.cfast1Steps, CFast1Code(image)) + image[8] + Steps(n.cfast2Steps, CFast2Code(image)));
    case 14: return -v * GLeakFactor(n, image);
    default: return 0.0;
  }
}

}  // namespace vexan_sim

using namespace vexan_sim;

VexaNDelivered_HeadSim Delivered_VexaNHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  VexaNDelivered_HeadSim d;
  int32_t board = 0;
  while (board < TheRack.count && (TheRack.boards[board].image[46] & (1u << board)) == 0) ++board;
  if (board >= TheRack.count) return d;
  const uint16_t* image = TheRack.boards[board].image;
  const VexaNPlant_HeadSim& p = TheRack.plant;
  const VexaNNetworks_HeadSim& n = p.networks;
  const double f = Bit(image, 29, 3) ? p.vrefX2.value : 1.0;
  // C-fast injects through the 1 pF capacitor.
  const double inj = p.injCap[1].value;
  d.cfast1 = inj * n.cfastDacGain.value * (image[9] + Steps(n.cfast1Steps, CFast1Code(image)));
  d.cfast2 = inj * n.cfastDacGain.value * (image[8] + Steps(n.cfast2Steps, CFast2Code(image)));
  // The C-slow injection capacitor: 0.3 pF (word 43 bit 3), 1 pF (word 42
  // bit 0) or 10 pF (word 42 bit 1).
  const double cslowInj = Bit(image, 43, 3)   ? p.injCap[0].value
                          : Bit(image, 42, 0) ? p.injCap[1].value
                          : Bit(image, 42, 1) ? p.injCap[2].value
                                              : 0.0;
  d.cslow = cslowInj * f * n.cslowGain.value / CSlowDivisor(n, image);
  const double lag = CSlowLag(n, image) / std::max(0.02, 1.0 - image[7] / n.rsFractionFull.value);
  d.gseries = lag > 0.0 && lag < 1e9 ? d.cslow / lag : 0.0;
  int32_t range = 0;
  switch ((image[40] >> 2) & 3) {
    case 2: range = 1; break;
    case 3: range = 2; break;
    default: break;
  }
  const double rf = p.feedback[range].value;
  d.rs = Bit(image, 38, 1) ? rf * RsFactor(n, image) : 0.0;
  d.rsFraction = image[7] / n.rsFractionFull.value;
  d.gleak = rf > 0.0 ? GLeakFactor(n, image) / rf : 0.0;
  return d;
}
