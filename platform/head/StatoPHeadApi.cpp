#include "platform/head/StatoPHeadApi.h"

#include <cstdlib>
#include <cstring>

#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadProtocol.h"

using namespace statop_head;

namespace {
bool eepromAttached = false;
}  // namespace

bool AnalogIn_StatoPHeadApi(int32_t input, const double* daVolts, double& volts) {
  std::lock_guard<std::mutex> l(Lock);
  if (!TheHead.attached) return false;
  if (input == 7) return Mux(TheHead, daVolts, volts, true);
  if (input >= 3 && input <= 6) return Monitor(TheHead, input, daVolts, volts, true);
  return false;
}

uint16_t DigitalIn_StatoPHeadApi(int32_t port, uint16_t loopback) {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.attached && port == 0 ? Status(TheHead, loopback) : loopback;
}

void DigitalOut_StatoPHeadApi(int32_t port, uint16_t value) {
  std::lock_guard<std::mutex> l(Lock);
  if (TheHead.attached && port == TheHead.config.port) LineChanged(TheHead, value);
}

DigitalObserver_TanqSim FromEnvironment_StatoPHeadApi(TanqSimBoard board) {
  StatoPHeadConfig config;
  if (board == None_TanqSim || !FromName_StatoPHeadSim(std::getenv("GALVORA_HEAD"), config)) return nullptr;
  config.port = board == TanqA_TanqSim ? 0 : 1;
  std::lock_guard<std::mutex> l(Lock);
  PowerUp(TheHead, config);
  TheHead.attached = true;
  return DigitalOut_StatoPHeadApi;
}

bool FromName_StatoPHeadSim(const char* name, StatoPHeadConfig& config) {
  if (name == nullptr) return false;
  config = StatoPHeadConfig();
  if (std::strcmp(name, "stato-p1") == 0) return true;
  if (std::strcmp(name, "stato-p2") == 0) {
    config.channel2 = StatoP2_StatoPChannel2;
    return true;
  }
  if (std::strcmp(name, "stato-p8") == 0) {
    config.channel2 = VexaT_StatoPChannel2;
    return true;
  }
  return false;
}

void Attach_StatoPHeadSim(const StatoPHeadConfig& config) {
  {
    std::lock_guard<std::mutex> l(Lock);
    PowerUp(TheHead, config);
    TheHead.attached = true;
  }
  if (config.eeprom) {
    EEPROMHeadConfig e = ForBoard_EEPROMHeadSim(Config_TanqSim().board);
    e.port = config.port;
    e.selectRegister = 32;
    e.chain = DigitalOut_StatoPHeadApi;
    e.inputChain = DigitalIn_StatoPHeadApi;
    Attach_EEPROMHeadSim(e, config.eepromSize);
    eepromAttached = true;
  } else {
    SetDigitalObserver_TanqSim(DigitalOut_StatoPHeadApi);
    InputSource_TanqSim source;
    source.digital = DigitalIn_StatoPHeadApi;
    SetInputSource_TanqSim(source);
  }
  SetAnalogSource_TanqSim(AnalogIn_StatoPHeadApi);
}

void Detach_StatoPHeadSim() {
  bool attached;
  {
    std::lock_guard<std::mutex> l(Lock);
    attached = TheHead.attached;
  }
  if (attached) {
    if (eepromAttached) {
      Detach_EEPROMHeadSim();
      eepromAttached = false;
    } else {
      SetDigitalObserver_TanqSim(nullptr);
      SetInputSource_TanqSim(InputSource_TanqSim());
    }
    SetAnalogSource_TanqSim(nullptr);
  }
  std::lock_guard<std::mutex> l(Lock);
  TheHead.attached = false;
  PowerUp(TheHead, StatoPHeadConfig());
}

void SetAnalog_StatoPHeadSim(const StatoPHeadAnalog& analog) {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.config.analog = analog;
  TheHead.noise = analog.seed == 0 ? 1 : analog.seed;
}

bool MuxOutput_StatoPHeadSim(const double* daVolts, double& volts) {
  std::lock_guard<std::mutex> l(Lock);
  return Mux(TheHead, daVolts, volts);
}

bool Attached_StatoPHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.attached;
}

std::vector<uint16_t> Words_StatoPHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return std::vector<uint16_t>(TheHead.words, TheHead.words + TheHead.count);
}

void ClearWords_StatoPHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.count = 0;
}

namespace {
const Board* Fitted(int32_t board) {
  if (board < 1 || board > 2) return nullptr;
  const Board& b = TheHead.boards[board - 1];
  return b.fitted ? &b : nullptr;
}
}  // namespace

bool Fitted_StatoPHeadSim(int32_t board) {
  std::lock_guard<std::mutex> l(Lock);
  return Fitted(board) != nullptr;
}

std::vector<uint16_t> Image_StatoPHeadSim(int32_t board) {
  std::lock_guard<std::mutex> l(Lock);
  const Board* b = Fitted(board);
  if (b == nullptr) return std::vector<uint16_t>(kRegisters_StatoPHeadSim, 0);
  return std::vector<uint16_t>(b->image, b->image + kRegisters_StatoPHeadSim);
}

int32_t Register_StatoPHeadSim(int32_t board, int32_t address) {
  std::lock_guard<std::mutex> l(Lock);
  const Board* b = Fitted(board);
  if (b == nullptr || address < 0 || address >= kRegisters_StatoPHeadSim) return -1;
  return b->image[address];
}

bool Enabled_StatoPHeadSim(int32_t board) {
  std::lock_guard<std::mutex> l(Lock);
  const Board* b = Fitted(board);
  return b != nullptr && (b->image[b->enableAddress] & 1) == 0;
}
