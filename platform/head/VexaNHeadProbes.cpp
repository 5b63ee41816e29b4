#include "platform/head/VexaNHeadProbes.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/head/VexaNHeadChecksLocal.h"

namespace vexan_sim {

namespace {

constexpr int32_t kPositions = 16;

struct Probes {
  std::map<std::pair<int32_t, int32_t>, VexaNProbe_HeadSim> table;  // by board and position index
  int32_t positions[4] = {};  // each board's position index
  int32_t board = -1, position = -1;  // the probe in front, -1 none
};

// Taken before the rack's Lock, never under it: loading a probe goes
// through the layers' setters, which take the rack's Lock themselves.
std::mutex ProbesLock;
Probes probes;

// The latched board (the first whose own latch bit is set) and its
// position index, under the rack's Lock; FALSE without a latched board.
bool Front(int32_t& board, int32_t& position) {
  std::lock_guard<std::mutex> l(Lock);
  if (!TheRack.attached) return false;
  const Selector& s = TheRack.selector;
  if (s.present && s.position >= 0 && s.board >= 0 && s.board < 4) probes.positions[s.board] = s.position;
  for (int32_t i = 0; i < TheRack.count; ++i)
    if ((TheRack.boards[i].image[46] & (1u << i)) != 0) {
      board = i;
      position = probes.positions[i];
      return true;
    }
  return false;
}

void Load(const VexaNProbe_HeadSim& probe) {
  VexaNClamp_HeadSim clamp = probe.clamp;
  clamp.switchPosition = Switch_VexaNHeadSim();
  VexaNChecks_HeadSim checks = probe.checks;
  checks.cables = Cables_VexaNHeadSim();
  SetAnalog_VexaNHeadSim(probe.analog);
  SetPlant_VexaNHeadSim(probe.plant);
  SetFilters_VexaNHeadSim(probe.filters);
  SetClamp_VexaNHeadSim(clamp);
  SetChecks_VexaNHeadSim(checks);
}

// Under ProbesLock.
void Follow() {
  if (probes.table.empty()) return;
  int32_t board = -1, position = -1;
  if (!Front(board, position) || (board == probes.board && position == probes.position)) return;
  probes.board = board;
  probes.position = position;
  const auto it = probes.table.find({board, position});
  if (it != probes.table.end()) Load(it->second);
}

}  // namespace

void FollowProbes() {
  std::lock_guard<std::mutex> l(ProbesLock);
  Follow();
}

}  // namespace vexan_sim

void SetProbe_VexaNHeadSim(int32_t board, int32_t position, const VexaNProbe_HeadSim& probe) {
  using namespace vexan_sim;
  if (board < 0 || board >= 4 || position < 1 || position > kPositions) return;
  std::lock_guard<std::mutex> l(ProbesLock);
  probes.table[{board, position - 1}] = probe;
  probes.board = probes.position = -1;
  Follow();
}

bool ProbeInFront_VexaNHeadSim(int32_t& board, int32_t& position) {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(ProbesLock);
  if (probes.board < 0) return false;
  board = probes.board;
  position = probes.position + 1;
  return true;
}

void ClearProbes_VexaNHeadSim() {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(ProbesLock);
  probes = Probes{};
}
