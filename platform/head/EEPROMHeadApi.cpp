#include <algorithm>

#include "platform/PClock.h"
#include "platform/head/EEPROMHeadProtocol.h"

using namespace eeprom_head;

namespace {

void Observe(int32_t port, uint16_t value) {
  DigitalObserver_TanqSim chain = nullptr;
  {
    std::lock_guard<std::mutex> l(Lock);
    if (!TheHead.attached) return;
    chain = TheHead.config.chain;
    if (port == TheHead.config.port) LineChanged(TheHead, value, Now_PClock());
  }
  if (chain != nullptr) chain(port, value);
}

uint16_t Digital(int32_t port, uint16_t loopback) {
  uint16_t (*inputChain)(int32_t, uint16_t) = nullptr;
  {
    std::lock_guard<std::mutex> l(Lock);
    if (TheHead.attached) inputChain = TheHead.config.inputChain;
  }
  if (inputChain != nullptr) loopback = inputChain(port, loopback);
  std::lock_guard<std::mutex> l(Lock);
  const EEPROMHeadConfig& c = TheHead.config;
  if (!TheHead.attached || c.inputBit < 0 || c.inputBit > 15 || port != c.inputPort) return loopback;
  uint16_t mask = static_cast<uint16_t>(1u << c.inputBit);
  return Delayed(TheHead, Now_PClock()) ? static_cast<uint16_t>(loopback | mask)
                                        : static_cast<uint16_t>(loopback & ~mask);
}

bool Clipped(int32_t input) {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.attached && TheHead.config.inputBit < 0 && input == 0 && Delayed(TheHead, Now_PClock());
}

}  // namespace

EEPROMHeadConfig ForBoard_EEPROMHeadSim(TanqSimBoard board) {
  EEPROMHeadConfig c;
  switch (board) {
    case TanqA_TanqSim:
      c.port = 0;
      c.inputBit = -1;
      break;
    case TanqB_TanqSim:
      c.inputBit = 15;
      c.latency = 2;
      break;
    case TanqH_TanqSim:
      c.inputBit = 1;
      c.inputPort = 1;
      break;
    default:
      c.inputBit = 12;
      break;
  }
  return c;
}

HeadLines_TanqSim PowerUp_EEPROMHeadSim(const EEPROMHeadConfig& config, int32_t largeSize) {
  {
    std::lock_guard<std::mutex> l(Lock);
    PowerUp(TheHead, config, largeSize);
    TheHead.attached = true;
  }
  HeadLines_TanqSim lines;
  lines.observer = Observe;
  lines.input.digital = Digital;
  lines.input.clipped = Clipped;
  return lines;
}

void Attach_EEPROMHeadSim(const EEPROMHeadConfig& config, int32_t largeSize) {
  const HeadLines_TanqSim lines = PowerUp_EEPROMHeadSim(config, largeSize);
  SetDigitalObserver_TanqSim(lines.observer);
  SetInputSource_TanqSim(lines.input);
}

void Detach_EEPROMHeadSim() {
  SetInputSource_TanqSim(InputSource_TanqSim());
  SetDigitalObserver_TanqSim(nullptr);
  std::lock_guard<std::mutex> l(Lock);
  PowerUp(TheHead, EEPROMHeadConfig(), 0);
}

void LineOut_EEPROMHeadSim(int32_t port, uint16_t value) { Observe(port, value); }

bool DataOut_EEPROMHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return DataOut(TheHead, Now_PClock());
}

void SelectLarge_EEPROMHeadSim(bool on) {
  std::lock_guard<std::mutex> l(Lock);
  Head& h = TheHead;
  int32_t keep = h.config.selectRegister;
  h.config.selectRegister = keep < 0 ? 0 : keep;
  uint16_t word = static_cast<uint16_t>(((h.config.selectRegister & 0x3F) << 8) | (on ? 1 : 0));
  LineChanged(h, 0x4000, Now_PClock());
  LineChanged(h, word, Now_PClock());
  h.config.selectRegister = keep;
}

void EnableSmall_EEPROMHeadSim(bool on) {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.smallEnabled = on;
}

std::vector<uint8_t> Small_EEPROMHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return std::vector<uint8_t>(std::begin(TheHead.small.bytes), std::end(TheHead.small.bytes));
}

void SetSmall_EEPROMHeadSim(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> l(Lock);
  for (size_t k = 0; k < bytes.size() && k < 128; ++k) TheHead.small.bytes[k] = bytes[k];
}

std::vector<uint8_t> Large_EEPROMHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.large.bytes;
}

void SetLarge_EEPROMHeadSim(int32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> l(Lock);
  std::vector<uint8_t>& b = TheHead.large.bytes;
  for (size_t k = 0; k < bytes.size(); ++k) {
    size_t a = static_cast<size_t>(address) + k;
    if (a < b.size()) b[a] = bytes[k];
  }
}

std::vector<uint32_t> LargeLog_EEPROMHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.largeLog;
}

std::vector<uint32_t> SmallWrites_EEPROMHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.smallWrites;
}

void ClearLogs_EEPROMHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.largeLog.clear();
  TheHead.smallWrites.clear();
}
