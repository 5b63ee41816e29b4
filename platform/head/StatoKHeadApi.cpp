#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/head/StatoKHeadApi.h"
#include "platform/head/StatoKHeadProtocol.h"
#include "platform/head/StatoKHeadSim.h"
#include "platform/tanq/TanqSim.h"

using namespace statok_head;

namespace {

void Observe(int32_t port, uint16_t value) {
  std::lock_guard<std::mutex> l(Lock);
  if (TheHead.attached && port == TheHead.port) LineChanged(TheHead, value);
}

bool AnalogInput(int32_t input, const double* daVolts, double& volts) {
  std::lock_guard<std::mutex> l(Lock);
  return Analog(TheHead, input, daVolts, volts);
}

uint16_t DigitalInput(int32_t port, uint16_t loopback) {
  std::lock_guard<std::mutex> l(Lock);
  return Status(TheHead, port, loopback);
}

}  // namespace

bool FromName_StatoKHeadSim(const char* name, StatoKHeadConfig& config) {
  if (name == nullptr || std::strlen(name) != 8 || std::strncmp(name, "statok-", 7) != 0) return false;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[7])));
  if (letter < 'A' || letter > 'N') return false;
  config = StatoKHeadConfig();
  config.letter = letter;
  return true;
}

namespace {

// The head listening on port (-1: the command port of the board).
void PowerUp(const StatoKHeadConfig& config, int32_t port, bool tanqA) {
  std::lock_guard<std::mutex> l(Lock);
  Clear(TheHead);
  TheHead.config = config;
  TheHead.port = port >= 0 ? port : (tanqA ? 0 : 1);
  // A Tanq-A sets bit 15 of every word it puts on this port.
  TheHead.highBankBit = !tanqA;
  TheHead.noise.seed(config.analog.seed);
  TheHead.attached = true;
}

}  // namespace

bool FromEnvironment_StatoKHeadApi(TanqSimBoard board, DigitalObserver_TanqSim& observer,
                                   AnalogSource_TanqSim& analog, InputSource_TanqSim& input) {
  StatoKHeadConfig config;
  if (board == None_TanqSim || !FromName_StatoKHeadSim(std::getenv("GALVORA_HEAD"), config)) return false;
  PowerUp(config, -1, board == TanqA_TanqSim);
  observer = Observe;
  analog = AnalogInput;
  input.digital = DigitalInput;
  return true;
}

void Attach_StatoKHeadSim(const StatoKHeadConfig& config, int32_t port) {
  PowerUp(config, port, Config_TanqSim().board == TanqA_TanqSim);
  SetDigitalObserver_TanqSim(Observe);
  SetAnalogSource_TanqSim(AnalogInput);
  InputSource_TanqSim source;
  source.digital = DigitalInput;
  SetInputSource_TanqSim(source);
}

void SetAnalog_StatoKHeadSim(const StatoKHeadAnalog& analog) {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.config.analog = analog;
  TheHead.noise.seed(analog.seed);
}

uint16_t Input_StatoKHeadSim(int32_t port, uint16_t loopback) { return DigitalInput(port, loopback); }

bool AttachFromEnvironment_StatoKHeadSim() {
  StatoKHeadConfig config;
  if (!FromName_StatoKHeadSim(std::getenv("GALVORA_HEAD"), config)) return false;
  Attach_StatoKHeadSim(config);
  return true;
}

void Detach_StatoKHeadSim() {
  bool wasAttached;
  {
    std::lock_guard<std::mutex> l(Lock);
    wasAttached = TheHead.attached;
    TheHead.attached = false;
    Clear(TheHead);
  }
  if (wasAttached) {
    SetDigitalObserver_TanqSim(nullptr);
    SetAnalogSource_TanqSim(nullptr);
    SetInputSource_TanqSim(InputSource_TanqSim());
  }
}

bool Attached_StatoKHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.attached;
}

StatoKHeadConfig Config_StatoKHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.config;
}

int32_t Register_StatoKHeadSim(int32_t address) {
  std::lock_guard<std::mutex> l(Lock);
  if (address < 0 || address >= kRegisters_StatoKHeadSim) return -1;
  return TheHead.registers[address];
}

std::vector<int32_t> Registers_StatoKHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return std::vector<int32_t>(TheHead.registers, TheHead.registers + kRegisters_StatoKHeadSim);
}

std::vector<uint16_t> Words_StatoKHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return std::vector<uint16_t>(TheHead.words, TheHead.words + TheHead.count);
}

void ClearWords_StatoKHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.count = 0;
}

void Observe_StatoKHeadSim(int32_t port, uint16_t value) { Observe(port, value); }
