// The peer's script: what it answers to the text it receives.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace serial_peer {

struct Script {
  std::vector<std::pair<std::string, std::string>> replies;
  std::string pending;  // received, not yet matched
};

// Takes received bytes; returns what to send back.
std::string Answer(Script& script, const std::string& received);

}  // namespace serial_peer
