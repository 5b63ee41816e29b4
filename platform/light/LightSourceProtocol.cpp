/*
 * Computes the emission monitors' volts of the simulated light source from a control value and the
 * simulated time. Monitor_LightSourceProtocol first reads the control value from the digital word
 * or from a DA output. When that value differs from the one in force, it records the change: the
 * time, the count and the history. It then returns either the volts frozen at the change, while
 * the dead time runs, or the settled volts. Settled_LightSourceProtocol gives the settled volts:
 * dark while the shutter is closed, else the first matching level, else the background plus the
 * peaks. All state lives in the LightState_LightSourceProtocol the caller passes in.
 */
#include "platform/light/LightSourceProtocol.h"

#include <cmath>

namespace {

// A sample at the end of the dead time sees the settled light, whatever the
// rounding of the simulated time.
constexpr double kSettled = 1e-9;

bool Settling(const LightState_LightSourceProtocol& s, double t) {
  // Example: deadTime 0.001 and a change at t = 2.0. A sample whose difference rounds to just
  // under 0.001 is still not below 0.001 - 1e-9, so it counts as settled.
  return t - s.changedAt < s.config.deadTime - kSettled;
}

double ControlNow(const LightState_LightSourceProtocol& s, const double* daVolts) {
  const LightSourceConfig_LightSourceSim& c = s.config;
  // In digital control the position is the word's low four bits, so values 0 to 15 are compared
  // exactly.
  if (c.control == 2) return double(s.word & 0x000F);
  // A DA index outside 0..7, or no DA array, gives control 0.
  if (c.filterDac >= 0 && c.filterDac < 8 && daVolts != nullptr) return daVolts[c.filterDac];
  return 0;
}

bool Same(const LightSourceConfig_LightSourceSim& c, double a, double b) {
  // A DA drift within a quarter of the level tolerance (0.0005 V at the default 0.002) is not a
  // change, so it neither restarts the dead time nor adds to the history.
  return c.control == 2 ? a == b : std::fabs(a - b) <= c.tolerance / 4;
}

}  // namespace

double Settled_LightSourceProtocol(const LightState_LightSourceProtocol& s, int32_t monitor, double control) {
  const LightSourceConfig_LightSourceSim& c = s.config;
  if (monitor < 0 || monitor > 1) return 0;
  if (c.shutter && (s.word & 0x0080) == 0) return 0;
  for (const LightLevel_LightSourceSim& l : c.levels) {
    // The first level in list order wins when the tolerances of two levels overlap.
    const bool match = c.control == 2 ? l.control == control : std::fabs(l.control - control) <= c.tolerance;
    if (match) return l.intensity[monitor];
  }
  double volts = c.background[monitor];
  for (const LightPeak_LightSourceSim& p : c.peaks) {
    // A peak for the other monitor is skipped, as is one with a zero, negative or NaN width.
    if (p.monitor != monitor || !(p.width > 0)) continue;
    const double x = (control - p.centre) / p.width;
    volts += p.height * std::exp(-0.5 * x * x);
  }
  return volts;
}

double Monitor_LightSourceProtocol(LightState_LightSourceProtocol& s, int32_t monitor, const double* daVolts,
                                   double t) {
  const double now = ControlNow(s, daVolts);
  if (!s.known || !Same(s.config, now, s.control)) {
    if (s.known) {
      for (int32_t m = 0; m < 2; ++m)
        s.before[m] = Settling(s, t) ? s.before[m] : Settled_LightSourceProtocol(s, m, s.control);
      s.changedAt = t;
      ++s.changes;
    } else {
      // The first value seen counts as no change, and a changedAt far in the past makes it read as
      // settled at once.
      s.changedAt = -1e30;
    }
    s.known = true;
    s.control = now;
    // The history stops growing at 100000 entries, while the change count keeps rising.
    if (s.history.size() < 100000) s.history.push_back({t, now});
  }
  // The control value is updated even for a monitor number out of range, which then reads 0.
  if (monitor < 0 || monitor > 1) return 0;
  if (Settling(s, t)) return s.before[monitor];
  return Settled_LightSourceProtocol(s, monitor, s.control);
}
