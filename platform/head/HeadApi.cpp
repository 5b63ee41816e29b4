#include "platform/head/HeadApi.h"

#include "platform/head/HeadProtocol.h"
#include "platform/head/StatoKHeadApi.h"
#include "platform/head/StatoPHeadApi.h"
#include "platform/tanq/TanqSim.h"

using namespace head_sim;

void DigitalOut_HeadApi(int32_t port, uint16_t value) {
  std::lock_guard<std::mutex> l(Lock);
  if (TheHead.attached && port == TheHead.port) LineChanged(TheHead, value);
}

void Attach_HeadSim(int32_t port) {
  {
    std::lock_guard<std::mutex> l(Lock);
    Clear(TheHead);
    TheHead.port = port;
    TheHead.attached = true;
  }
  // The observer is installed only after Lock is released.
  SetDigitalObserver_TanqSim(DigitalOut_HeadApi);
}

void Detach_HeadSim() {
  // The observer is removed first, outside Lock, and the head is cleared afterwards under Lock.
  SetDigitalObserver_TanqSim(nullptr);
  std::lock_guard<std::mutex> l(Lock);
  TheHead.attached = false;
  Clear(TheHead);
}

std::vector<uint16_t> Words_HeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  // count never exceeds kWordLog_HeadSim, because LineChanged stops logging at that length.
  return std::vector<uint16_t>(TheHead.words, TheHead.words + TheHead.count);
}

int32_t Register_HeadSim(int32_t index) {
  std::lock_guard<std::mutex> l(Lock);
  if (index < 0 || index >= kRegisters_HeadSim) return -1;
  return TheHead.registers[index];
}

void ClearWords_HeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.count = 0;
}

bool FromEnvironment_HeadApi(TanqSimBoard board, HeadLines_TanqSim& lines) {
  // The Stato P head is tried first; the Stato K head is asked only when that call returns false.
  return FromEnvironment_StatoPHeadApi(board, lines) || FromEnvironment_StatoKHeadApi(board, lines);
}
