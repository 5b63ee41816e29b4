/*
 * Records, under one lock, what the link asks of the transport, into a log that a test reads back.
 * Every send is answered with -1 and every receive with the count the test sets. Reset empties the
 * log and puts the receive count back to -1.
 */
#include "platform/link/ThalesLinkSim.h"

#include <mutex>

namespace {
std::mutex lock;
std::vector<std::string> log;
int32_t receiveCount = -1;
}  // namespace

void Connect_ThalesLink(const char* address, const char* service) {
  std::lock_guard<std::mutex> l(lock);
  log.push_back(std::string("connect ") + (address ? address : "") + " " + (service ? service : ""));
}

void Disconnect_ThalesLink(int32_t device) {
  std::lock_guard<std::mutex> l(lock);
  log.push_back("disconnect " + std::to_string(device));
}

int32_t Send_ThalesLink(const char* text) {
  std::lock_guard<std::mutex> l(lock);
  log.push_back(std::string("send ") + (text ? text : ""));
  return -1;
}

int32_t Receive_ThalesLink(char* text, int32_t capacity) {
  // The buffer is cleared before the lock is taken, since clearing it touches no shared state.
  if (text && capacity > 0) text[0] = 0;
  std::lock_guard<std::mutex> l(lock);
  return receiveCount;
}

std::vector<std::string> Log_ThalesLinkSim() {
  std::lock_guard<std::mutex> l(lock);
  return log;
}

void SetReceiveCount_ThalesLinkSim(int32_t count) {
  std::lock_guard<std::mutex> l(lock);
  receiveCount = count;
}

void Reset_ThalesLinkSim() {
  std::lock_guard<std::mutex> l(lock);
  log.clear();
  receiveCount = -1;
}
