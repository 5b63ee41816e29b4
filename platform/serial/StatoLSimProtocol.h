// The Stato L's firmware model: commands in, replies out at their time.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/serial/StatoLSim.h"

namespace statol_sim {

struct Model {
  StatoLInstrument instrument;
  StatoLSwitches switches;
  std::string pending;                                // received, no CR yet
  std::string commands;                               // received commands for the test
  std::vector<std::pair<double, std::string>> outbox;  // (due time, bytes)
};

// Takes received bytes at program time now and schedules the replies.
void Receive(Model& model, const std::string& bytes, double now);
// The bytes due at now, in order.
std::string Due(Model& model, double now);

}  // namespace statol_sim
