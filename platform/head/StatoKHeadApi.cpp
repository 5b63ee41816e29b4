#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/head/StatoKHeadApi.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoKHeadProtocol.h"
#include "platform/head/StatoKHeadSim.h"
#include "platform/tanq/TanqSim.h"

using namespace statok_head;

namespace {

bool eepromAttached = false;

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

bool FromEnvironment_StatoKHeadApi(TanqSimBoard board, HeadLines_TanqSim& lines) {
  StatoKHeadConfig config;
  if (board == None_TanqSim || !FromName_StatoKHeadSim(std::getenv("GALVORA_HEAD"), config)) return false;
  PowerUp(config, -1, board == TanqA_TanqSim);
  // Its large EEPROM, selected by register 32, holds the version record
  // the factory writes: the identification and the serial number with the
  // head's letter.
  EEPROMHeadConfig e = ForBoard_EEPROMHeadSim(board);
  e.port = board == TanqA_TanqSim ? 0 : 1;
  e.selectRegister = 32;
  e.chain = Observe;
  e.inputChain = DigitalInput;
  lines = PowerUp_EEPROMHeadSim(e, 65536);
  std::vector<uint8_t> page(256, 0);
  std::memcpy(page.data(), "EEPROM_Stato", 12);
  const std::string version = std::string(FactorySerial_StatoKHeadApi) + config.letter;
  std::memcpy(page.data() + 16, version.data(), version.size());
  SetLarge_EEPROMHeadSim(0, page);
  eepromAttached = true;
  lines.analog = AnalogInput;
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
  if (eepromAttached) {
    Detach_EEPROMHeadSim();
    eepromAttached = false;
  }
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
