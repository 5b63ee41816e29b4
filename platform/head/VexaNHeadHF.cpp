// The current monitor's high-frequency behaviour on the simulated board's
// calibration plant.
#include <algorithm>
#include <cmath>

#include "platform/head/VexaNHeadProtocol.h"
#include "platform/head/VexaNHeadSim.h"

namespace vexan_sim {

namespace {

// A first-order low pass moved over dt with its input held at u.
double Lag(double y, double u, double dt, double tau) {
  // Exact step of a first-order lag with its input held; a tau of zero or below passes the input
  // straight through.
  return tau > 0.0 ? u + (y - u) * std::exp(-dt / tau) : u;
}

}  // namespace

// Only gain ranges 0..2 with their record on are shaped; anything else returns x unchanged. State
// lives in st.hf and st.hfTime. DAC words 0 and 2 are floored at 1 to keep divisions finite, and a
// zero gain-trim word gives 0 V. Example: word 26 bit 2 clear with word 0 = 255 gives t1 = 8.2e-6
// s.
double MonitorHF(const VexaNPlant_HeadSim& p, PlantState& st, const uint16_t* image, int32_t range, double x,
                 double time) {
  if (range < 0 || range > 2) return x;
  const VexaNMonitorHF_HeadSim& h = p.networks.monitorHF[range];
  if (!h.on) return x;
  const bool switched = (image[27] & (range == 2 ? 2 : 1)) != 0;
  const double k = h.hfFlat.value > 0.0 ? image[18] / h.hfFlat.value : 0.0;
  const double tf = std::max<double>(1.0, image[0]), ts = std::max<double>(1.0, image[2]);
  const double t1 = ((image[26] & 4) != 0 ? 5.8e-5 : 8.2e-6) * 255.0 / tf;
  const double t2 = ((image[26] & 8) != 0 ? 1e-3 : 1e-4) * 255.0 / ts;
  const double a1 = (128.0 - image[1]) / (3.0 * tf), a2 = (128.0 - image[3]) / (3.0 * ts);
  const double gain = image[19] > 0 ? h.scale.value * h.trimFlat.value / image[19] : 0.0;
  double* s = st.hf;  // m, the probe's fast and slow lags, the corrections' lags
  const double dt = time - st.hfTime;
  // A first call, a clock that goes back or a gap over 1 s settles every lag on the present x.
  if (!st.hfStarted || dt < 0.0 || dt > 1.0) {
    // Settled on x.
    s[0] = x;
    const double main = switched ? x : 0.0;
    s[1] = s[2] = main;
    const double probe = main * (1.0 - h.fastAmp.value - h.slowAmp.value);
    s[3] = s[4] = probe;
  } else if (dt > 0.0) {
    s[0] = Lag(s[0], x, dt, h.mainTau.value);
    const double main = (switched ? s[0] : 0.0) + k * (x - s[0]);
    s[1] = Lag(s[1], main, dt, h.fastTau.value);
    s[2] = Lag(s[2], main, dt, h.slowTau.value);
    const double probe = main - h.fastAmp.value * s[1] - h.slowAmp.value * s[2];
    s[3] = Lag(s[3], probe, dt, t1);
    s[4] = Lag(s[4], probe, dt, t2);
  }
  st.hfStarted = true;
  st.hfTime = time;
  // The output is rebuilt from the updated lags and the present x, so a step in x shows at once
  // through k (x - m).
  const double main = (switched ? s[0] : 0.0) + k * (x - s[0]);
  const double probe = main - h.fastAmp.value * s[1] - h.slowAmp.value * s[2];
  return gain * (probe + a1 * s[3] + a2 * s[4]);
}

}  // namespace vexan_sim
