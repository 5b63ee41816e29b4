/*
 * Matches incoming bytes against a peer's scripted requests and gives the scripted replies.
 */
#include "platform/serial/SerialPeerProtocol.h"

namespace serial_peer {

std::string Answer(Script& script, const std::string& received) {
  std::string out;
  for (char c : received) {
    script.pending.push_back(c);
    for (const auto& r : script.replies) {
      const std::string& q = r.first;
      if (!q.empty() && script.pending.size() >= q.size() &&
          script.pending.compare(script.pending.size() - q.size(), q.size(), q) == 0) {
        out += r.second;
        script.pending.clear();
        break;
      }
    }
    // After 4096 bytes without a match, the oldest 2048 are dropped, which keeps pending bounded.
    if (script.pending.size() > 4096) script.pending.erase(0, 2048);
  }
  return out;
}

}  // namespace serial_peer
