/*
 * Simulates serial devices on pseudo-terminals: each peer owns a terminal's master end and
 * publishes the slave's path as the callout device for the code under test to open. Pump collects
 * the bytes that side writes, keeps them for Received_SerialPeerSim, and answers them through the
 * model's receive callback or, without one, the peer's script of request and reply pairs. A
 * model's due callback may also send unprompted output on each pump. All peers live in one map
 * under one recursive lock, keyed by ids that only increase.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/serial/SerialPeerProtocol.h"
#include "platform/serial/SerialPeerSim.h"

namespace {

struct Peer {
  int master = -1;
  SerialPeerDevice device;
  serial_peer::Script script;
  SerialPeerModel model;
  std::string received;
};

std::recursive_mutex Lock;

std::map<int32_t, Peer> peers;
int32_t next = 0;

// Stops at the first write that returns zero or an error, without retrying.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Drains the master until read returns nothing or fails; each chunk is answered as soon as it is
// read, so a reply follows the chunk whose bytes completed a scripted request.
void Pump(Peer& p) {
  if (p.master < 0) return;
  char buffer[512];
  for (;;) {
    ssize_t n = read(p.master, buffer, sizeof buffer);
    if (n <= 0) break;
    std::string in(buffer, static_cast<size_t>(n));
    p.received += in;
    std::string out = p.model.receive ? p.model.receive(in) : serial_peer::Answer(p.script, in);
    if (!out.empty()) WriteAll(p.master, out);
  }
  if (p.model.due) {
    std::string out = p.model.due();
    if (!out.empty()) WriteAll(p.master, out);
  }
}

}  // namespace

int32_t Create_SerialPeerSim(const char* baseName) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return -1;
  }
  char path[256];
  if (ptsname_r(master, path, sizeof path) != 0) {
    close(master);
    return -1;
  }
  // Non-blocking, so Pump's read loop ends when no bytes wait instead of hanging.
  fcntl(master, F_SETFL, O_NONBLOCK);
  // The peer side passes bytes unchanged.
  termios t;
  if (tcgetattr(master, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
  }
  std::lock_guard<std::recursive_mutex> l(Lock);
  Peer p;
  p.master = master;
  p.device.baseName = baseName != nullptr ? baseName : "";
  p.device.callout = path;
  peers[next] = p;
  // Ids are never reused: removal erases the entry, but next keeps counting.
  return next++;
}

std::vector<SerialPeerDevice> Devices_SerialPeerSim() {
  std::lock_guard<std::recursive_mutex> l(Lock);
  std::vector<SerialPeerDevice> list;
  for (const auto& e : peers)
    if (e.second.master >= 0) list.push_back(e.second.device);
  return list;
}

void Script_SerialPeerSim(int32_t peer, const std::string& request, const std::string& reply) {
  std::lock_guard<std::recursive_mutex> l(Lock);
  auto it = peers.find(peer);
  if (it != peers.end()) it->second.script.replies.emplace_back(request, reply);
}

void SetModel_SerialPeerSim(int32_t peer, const SerialPeerModel& model) {
  std::lock_guard<std::recursive_mutex> l(Lock);
  auto it = peers.find(peer);
  if (it != peers.end()) it->second.model = model;
}

void Send_SerialPeerSim(int32_t peer, const std::string& bytes) {
  std::lock_guard<std::recursive_mutex> l(Lock);
  auto it = peers.find(peer);
  if (it != peers.end() && it->second.master >= 0) WriteAll(it->second.master, bytes);
}

std::string Received_SerialPeerSim(int32_t peer) {
  std::lock_guard<std::recursive_mutex> l(Lock);
  auto it = peers.find(peer);
  if (it == peers.end()) return std::string();
  // Pumps first, so bytes written since the last pump are included; the swap empties the record,
  // so each byte is returned once.
  Pump(it->second);
  std::string r;
  r.swap(it->second.received);
  return r;
}

void Pump_SerialPeerSim() {
  std::lock_guard<std::recursive_mutex> l(Lock);
  for (auto& e : peers) Pump(e.second);
}

bool Attributes_SerialPeerSim(int32_t peer, struct termios& attributes) {
  std::lock_guard<std::recursive_mutex> l(Lock);
  auto it = peers.find(peer);
  return it != peers.end() && it->second.master >= 0 && tcgetattr(it->second.master, &attributes) == 0;
}

void Remove_SerialPeerSim(int32_t peer) {
  std::lock_guard<std::recursive_mutex> l(Lock);
  auto it = peers.find(peer);
  if (it == peers.end()) return;
  if (it->second.master >= 0) close(it->second.master);
  peers.erase(it);
}

void RemoveAll_SerialPeerSim() {
  std::lock_guard<std::recursive_mutex> l(Lock);
  for (auto& e : peers)
    if (e.second.master >= 0) close(e.second.master);
  peers.clear();
}
