/*
 * Keeps one Stato L model and its peer number in file-scope state under Lock and ties them
 * together. Create_StatoLSim gives the peer Receive and Due as its model, so bytes the program
 * sends reach statol_sim::Receive, and replies go back once Due finds them due on the program
 * clock. Pumping the peer drives both of these: a test pumps after stepping the clock, or the
 * worker that Start_StatoLSim runs pumps on its own. Remove_StatoLSim joins that worker before it
 * clears the model and closes the peer.
 */
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/PClock.h"
#include "platform/serial/SerialPeerSim.h"
#include "platform/serial/StatoLSim.h"
#include "platform/serial/StatoLSimProtocol.h"

namespace {

std::mutex Lock;  // the model; never held while calling the peer layer
statol_sim::Model TheModel;
int32_t ThePeer = -1;
std::thread Worker;
std::atomic<bool> StopWorker{false};

std::string Receive(const std::string& bytes) {
  std::lock_guard<std::mutex> l(Lock);
  // Replies are scheduled against the clock reading that Due uses just after, so with zero latency
  // a reply goes back within this same call.
  statol_sim::Receive(TheModel, bytes, Now_PClock());
  return statol_sim::Due(TheModel, Now_PClock());
}

std::string Due() {
  std::lock_guard<std::mutex> l(Lock);
  return statol_sim::Due(TheModel, Now_PClock());
}

}  // namespace

bool FromName_StatoLSim(const char* name, StatoLInstrument& instrument) {
  // Exactly eight characters must pass: "statol-c" does, while "statol-" and "statol-CC" do not.
  if (name == nullptr || std::strncmp(name, "statol-", 7) != 0 || std::strlen(name) != 8) return false;
  // The letter in either case, as the other heads take it.
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[7])));
  if (letter < 'A' || letter > 'D') return false;
  instrument = StatoLInstrument{};
  instrument.serial[6] = letter;
  return true;
}

int32_t Create_StatoLSim(const StatoLInstrument& instrument, const char* baseName) {
  // Stops any worker and closes the earlier peer first, because there is only one model and one
  // ThePeer.
  Remove_StatoLSim();
  const int32_t peer = Create_SerialPeerSim(baseName);
  if (peer < 0) return -1;
  {
    std::lock_guard<std::mutex> l(Lock);
    TheModel = statol_sim::Model{};
    TheModel.instrument = instrument;
    ThePeer = peer;
  }
  SetModel_SerialPeerSim(peer, SerialPeerModel{Receive, Due});
  return peer;
}

bool AttachFromEnvironment_StatoLSim() {
  StatoLInstrument instrument;
  if (!FromName_StatoLSim(std::getenv("GALVORA_HEAD"), instrument)) return false;
  if (Create_StatoLSim(instrument) < 0) return false;
  Start_StatoLSim();
  return true;
}

void Pump_StatoLSim() {
  const int32_t peer = Peer_StatoLSim();
  if (peer >= 0) {
    std::string received = Received_SerialPeerSim(peer);  // pumps the peer; the model keeps the commands
    (void)received;
  }
}

void Start_StatoLSim() {
  // Calling Start a second time keeps the one worker that is already running.
  if (Worker.joinable()) return;
  StopWorker = false;
  Worker = std::thread([] {
    while (!StopWorker) {
      Pump_StatoLSim();
      Sleep_PClock(0.005);
    }
  });
}

void Stop_StatoLSim() {
  StopWorker = true;
  if (Worker.joinable()) Worker.join();
}

void SetInstrument_StatoLSim(const StatoLInstrument& instrument) {
  std::lock_guard<std::mutex> l(Lock);
  TheModel.instrument = instrument;
}

StatoLInstrument Instrument_StatoLSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheModel.instrument;
}

void SetSwitches_StatoLSim(const StatoLSwitches& switches) {
  std::lock_guard<std::mutex> l(Lock);
  TheModel.switches = switches;
}

std::string Commands_StatoLSim() {
  // Pumping first brings in commands the program wrote that the peer had not read yet.
  Pump_StatoLSim();
  std::lock_guard<std::mutex> l(Lock);
  std::string c;
  c.swap(TheModel.commands);
  return c;
}

int32_t Peer_StatoLSim() {
  std::lock_guard<std::mutex> l(Lock);
  return ThePeer;
}

void Remove_StatoLSim() {
  Stop_StatoLSim();
  int32_t peer;
  {
    std::lock_guard<std::mutex> l(Lock);
    peer = ThePeer;
    ThePeer = -1;
    TheModel = statol_sim::Model{};
  }
  if (peer >= 0) Remove_SerialPeerSim(peer);
}
