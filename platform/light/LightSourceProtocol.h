// The working of the simulated light source: the control value taken from
// the filter DA or the digital word, its changes in simulated time, and the
// monitors' volts with the settling after a change.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/light/LightSourceSim.h"

struct LightState_LightSourceProtocol {
  LightSourceConfig_LightSourceSim config;
  uint16_t word = 0;       // the digital output word last heard
  bool known = false;      // a control value has been seen
  double control = 0;      // the control value in force
  double changedAt = -1e30;  // simulated time of its last change
  double before[2] = {0, 0};  // the monitors' volts before that change
  int32_t changes = 0;
  std::vector<LightChange_LightSourceSim> history;  // the first 100000 control values
};

// The volts of monitor 0 or 1 at simulated time t, given the DA outputs.
double Monitor_LightSourceProtocol(LightState_LightSourceProtocol& s, int32_t monitor, const double* daVolts,
                                   double t);
// The volts of monitor 0 or 1 for a settled control value.
double Settled_LightSourceProtocol(const LightState_LightSourceProtocol& s, int32_t monitor, double control);
