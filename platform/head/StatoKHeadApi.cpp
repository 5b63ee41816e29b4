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

template <typename T>
void Put(std::vector<uint8_t>& b, size_t at, T value, int32_t count = 1) {
  for (int32_t k = 0; k < count; ++k) std::memcpy(b.data() + at + sizeof(T) * size_t(k), &value, sizeof(T));
}

// One calibration record ("SKSCALE", version 910, little-endian as this
// machine writes it) that trims the head to its true gains: every offset
// DAC at the code where the head has no offset, the current gains at the
// code of gain 1 and the common-mode DACs at their best codes; the
// pre-amplifier and stimulus filter parts as a head without them leaves
// them.
void PutScaleRecord(std::vector<uint8_t>& area, size_t at, const StatoKHeadConfig& config) {
  const StatoKHeadAnalog& a = config.analog;
  const auto zero12 = int16_t(a.offsetZero12), zero8 = int16_t(a.offsetZero8);
  const auto gain = int16_t(a.gainCode8), cmr = int16_t(a.cmrBest);
  std::memcpy(area.data() + at, "SKSCALE", 8);
  Put<int32_t>(area, at + 8, 910);
  area[at + 12] = 1;
  area[at + 13] = uint8_t(config.letter);
  std::memcpy(area.data() + at + 14, FactorySerial_StatoKHeadApi, 6);
  Put(area, at + 20, 0.01417);  // current filters: Bessel, Butterworth (high Q)
  Put(area, at + 28, 0.01589);
  Put(area, at + 38, 0.01, 2);
  area[at + 54] = 1;
  Put(area, at + 56, zero12, 12);  // difference amplifier offsets
  Put(area, at + 80, zero12, 12);  // current amplifier offsets
  Put(area, at + 104, gain, 12);   // current amplifier gains
  const uint16_t rangeSwitches[3] = {0, 0, 2};
  const int16_t hfComp[3] = {4095, 475, 1024}, hfGainTrim[3] = {3055, 619, 1480};
  for (size_t r = 0; r < 3; ++r) {
    const size_t range = at + 128 + 16 * r;
    Put(area, range, rangeSwitches[r]);
    Put<int16_t>(area, range + 2, 2048);
    Put<int16_t>(area, range + 4, 255);
    Put<int16_t>(area, range + 6, 128);
    Put<int16_t>(area, range + 8, 255);
    Put<int16_t>(area, range + 10, 128);
    Put(area, range + 12, hfComp[r]);
    Put(area, range + 14, hfGainTrim[r]);
  }
  Put<int16_t>(area, at + 176, 2048, 4);  // probe offsets
  Put(area, at + 184, 1e-12);             // pre-amplifier constant
  const int16_t stimFilter[6] = {300, 1400, 2200, 3100, 3700, 4095};
  for (size_t k = 0; k < 6; ++k) Put(area, at + 192 + 2 * k, stimFilter[k]);
  Put(area, at + 224, zero12, 5);  // control amplifier (modes 0, 1), UWE-URE, reference, IR compensation
  Put(area, at + 234, zero8);      // current filter offset
  Put(area, at + 238, cmr, 3);     // CMR1, CMR2 and CMR3 of range 0
  std::memcpy(area.data() + at + 244, "2026/01/01", 10);
  Put(area, at + 260, zero8);       // stimulus input offset
  Put(area, at + 262, cmr, 4 + 12);  // CMR2 of ranges 8..11, CMR3 of ranges 1..12
  Put(area, at + 294, zero12, 4);   // control amplifier, voltage ranges 1 and 2
  Put(area, at + 302, zero8, 2);    // OCP pre-amplifier and working electrode offsets
}

// The scale area of pages 4..7: its header ("Stato_ScaleID", the byte sum
// of the area without its own four bytes, the date, little-endian) and the
// record of each channel (at 64 and 384).
std::vector<uint8_t> ScaleArea(const StatoKHeadConfig& config) {
  std::vector<uint8_t> area(1024, 0);
  std::memcpy(area.data(), "Stato_ScaleID", 13);
  std::memcpy(area.data() + 20, "2026/01/01 00:00:00", 19);
  area[44] = 1;
  PutScaleRecord(area, 64, config);
  PutScaleRecord(area, 384, config);
  uint32_t sum = 0;
  for (uint8_t byte : area) sum += byte;
  std::memcpy(area.data() + 16, &sum, 4);
  return area;
}

}  // namespace

bool FromEnvironment_StatoKHeadApi(TanqSimBoard board, HeadLines_TanqSim& lines) {
  StatoKHeadConfig config;
  if (board == None_TanqSim || !FromName_StatoKHeadSim(std::getenv("GALVORA_HEAD"), config)) return false;
  PowerUp(config, -1, board == TanqA_TanqSim);
  // Its large EEPROM, selected by register 32, holds what the factory
  // writes: the version record (the identification and the serial number
  // with the head's letter) and the calibration of the head.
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
  SetLarge_EEPROMHeadSim(4 * 256, ScaleArea(config));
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
