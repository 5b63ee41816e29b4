/*
 * Connects the simulated Stato P head in statop_head to the simulated interface. It powers up the
 * shared head state under its Lock. It then installs the head's digital observer, digital input
 * and analogue source in one of three ways: directly, through a simulated head EEPROM that chains
 * on to them, or behind a Vexa N amplifier rack for the P8. It also fills that EEPROM with a
 * factory image. Two file-level flags record what was put in front of the head, so
 * Detach_StatoPHeadSim undoes that installation and resets the head. The remaining functions read
 * the logged words and register images under the same lock.
 */
#include "platform/head/StatoPHeadApi.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadProtocol.h"
#include "platform/head/VexaNHeadSim.h"

using namespace statop_head;

namespace {
// Set by each path that puts a simulated EEPROM in front of the head; Detach uses it to choose
// which EEPROM to detach.
bool eepromAttached = false;
// Set only by PowerUpP8; it selects the rack branch of Detach and the unit that EEPROMUnit
// returns.
bool behindRack = false;  // the head and the rack of a Stato P8
}  // namespace

// Input 7 is the head's multiplexer and inputs 3 to 6 the two boards' monitors, both read with
// timing on; any other input, or a detached head, gives false.
bool AnalogIn_StatoPHeadApi(int32_t input, const double* daVolts, double& volts) {
  std::lock_guard<std::mutex> l(Lock);
  if (!TheHead.attached) return false;
  if (input == 7) return Mux(TheHead, daVolts, volts, true);
  if (input >= 3 && input <= 6) return Monitor(TheHead, input, daVolts, volts, true);
  return false;
}

// Only port 0 carries the head's status bits, merged over the loopback word; other ports, or a
// detached head, return the loopback unchanged.
uint16_t DigitalIn_StatoPHeadApi(int32_t port, uint16_t loopback) {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.attached && port == 0 ? Status(TheHead, loopback) : loopback;
}

// LineChanged decodes a word only when bit 14 falls.
void DigitalOut_StatoPHeadApi(int32_t port, uint16_t value) {
  std::lock_guard<std::mutex> l(Lock);
  if (TheHead.attached && port == TheHead.config.port) LineChanged(TheHead, value);
}

namespace {

// Copies raw bytes in host order; the vector must already reach at + n.
void Put(std::vector<uint8_t>& b, size_t at, const void* bytes, size_t n) {
  std::memcpy(b.data() + at, bytes, n);
}
// Repeats one value count times at an 8-byte stride, e.g. count 4 at 88 fills bytes 88 to 119.
void PutReal(std::vector<uint8_t>& b, size_t at, double v, int32_t count = 1) {
  for (int32_t k = 0; k < count; ++k) Put(b, at + 8 * size_t(k), &v, 8);
}
void PutCard16(std::vector<uint8_t>& b, size_t at, uint16_t v, int32_t count = 1) {
  for (int32_t k = 0; k < count; ++k) Put(b, at + 2 * size_t(k), &v, 2);
}

// The first pages of the head's EEPROM as the factory leaves them: page 0
// the identification and version text (serial number and board letter),
// pages 4 to 7 the calibration record (little-endian, as this machine
// writes it; its byte sum at 32 leaves out its own bytes) with the gains
// the head has.
std::vector<uint8_t> FactoryPages(const StatoPHeadAnalog& a, char letter = FactoryLetter_StatoPHeadApi) {
  // Eight 256-byte pages; unwritten bytes stay zero.
  std::vector<uint8_t> pages(2048, 0);
  // 14 bytes copy the 13 characters and their terminator.
  Put(pages, 0, "EEPROM_StatoP", 14);
  std::string version = std::string(FactorySerial_StatoPHeadApi) + letter;
  Put(pages, 16, version.data(), version.size());
  // Built apart from the pages so that its byte sum covers the record alone.
  std::vector<uint8_t> r(1024, 0);
  Put(r, 0, "SPSCALE", 8);
  Put(r, 24, FactorySerial_StatoPHeadApi, std::strlen(FactorySerial_StatoPHeadApi));
  r[36] = 1;  // little-endian
  r[37] = 3;
  r[38] = uint8_t(letter);
  PutReal(r, 40, a.muxGain);
  PutReal(r, 56, a.muxX100Gain);
  PutReal(r, 72, 1.0);        // stimulus filter
  PutReal(r, 88, 1.0, 4);     // stimulus ranges
  PutReal(r, 152, 1.0);       // IR compensation slope
  PutReal(r, 176, 0.0625);    // clamp gain per unit
  PutReal(r, 208, 1.0, 12);   // current outputs
  PutReal(r, 400, 1.0, 4);    // voltage outputs
  // 3+3+3+12+4+3 = 28 words of 2047 fill bytes 464 to 519, ending where the record at 520 starts.
  PutCard16(r, 464, 2047, 3 + 3 + 3 + 12 + 4 + 3);  // offset and CMR DACs at mid-scale
  PutReal(r, 520, 1.0 / a.controlGain, 2);           // init DAC, potentiostatic and galvanostatic
  // Two rows of the three feedback values, row m first: m = 1, f = 2 lands at 544 + 8 * 5 = 584.
  for (int32_t m = 0; m < 2; ++m)
    for (int32_t f = 0; f < 3; ++f) PutReal(r, 544 + 8 * size_t(3 * m + f), a.feedback[f]);
  PutReal(r, 600, 1.0 / a.controlGain, 2);
  PutCard16(r, 616, 2047);
  // Summed while bytes 32 to 35 are still zero, which is how the sum leaves out its own bytes.
  uint32_t sum = 0;
  for (uint8_t byte : r) sum += byte;
  Put(r, 32, &sum, 4);
  // Offset 1024 is the start of page 4.
  std::memcpy(pages.data() + 1024, r.data(), r.size());
  return pages;
}

}  // namespace

RackAreasProc_StatoPHeadApi RackFactoryAreas_StatoPHeadApi = nullptr;

HeadLines_TanqSim PowerUpP8_StatoPHeadSim(const StatoPHeadConfig& headConfig, TanqSimBoard board, char letter) {
  // Forcing channel 2 to VexaT leaves board 2 unfitted in PowerUp, and LineChanged then skips
  // bit-15 words on a non-zero port.
  StatoPHeadConfig config = headConfig;
  config.channel2 = VexaT_StatoPChannel2;
  {
    std::lock_guard<std::mutex> l(Lock);
    PowerUp(TheHead, config);
    TheHead.attached = true;
  }
  Behind_VexaNHeadSim behind;
  behind.analog = AnalogIn_StatoPHeadApi;
  if (config.eeprom) {
    // The head's own EEPROM: selected by its register 32, deaf to the
    // rack's small-EEPROM select, on the same data-out bit.
    EEPROMHeadConfig e = ForBoard_EEPROMHeadSim(board);
    e.port = config.port;
    e.selectRegister = 32;
    e.smallGated = true;
    e.rackWordsBit15 = true;
    e.chain = DigitalOut_StatoPHeadApi;
    e.inputChain = DigitalIn_StatoPHeadApi;
    const HeadLines_TanqSim own = PowerUp_EEPROMHeadSim(e, config.eepromSize, kUnitBehindRack_StatoPHeadSim);
    // The EEPROM's observer and input sit behind the rack, and the EEPROM passes words on to the
    // head through its chain functions.
    behind.observer = own.observer;
    behind.digital = own.input.digital;
    eepromAttached = true;
  } else {
    behind.observer = DigitalOut_StatoPHeadApi;
    behind.digital = DigitalIn_StatoPHeadApi;
  }
  SetBehind_VexaNHeadSim(behind);
  behindRack = true;
  EEPROMHeadConfig rack = ForBoard_EEPROMHeadSim(board);
  // The rack's EEPROM shares the data-out bit only when the head has its own.
  rack.sharesDataOut = config.eeprom;
  const HeadLines_TanqSim lines = PowerUp_VexaNHeadSim(config.port, {0, letter}, true, rack, 65536);
  // The board's multiplexer answers; its current monitor (AD 4, its
  // stimulus on DA 2) sees the rack's model cell, a 100 MOhm resistor and
  // the probe's fast capacitance, at the gain and with the C-fast the
  // board's words set.
  VexaNAnalog_HeadSim analog;
  analog.stimDac = 2;
  analog.imonAdc = 4;
  analog.wordsGain = true;
  analog.cell.on = true;
  analog.cell.rs = 0.0;
  analog.cell.rm = kRackCellOhms_StatoPHeadApi;
  analog.cell.cp = kRackFastFarads_StatoPHeadApi;
  analog.cell.tauP = kRackFastTau_StatoPHeadApi;
  SetAnalog_VexaNHeadSim(analog);
  return lines;
}

void AttachP8_StatoPHeadSim(const StatoPHeadConfig& config, char letter) {
  SetHeadLines_TanqSim(PowerUpP8_StatoPHeadSim(config, Config_TanqSim().board, letter));
}

bool FromEnvironment_StatoPHeadApi(TanqSimBoard board, HeadLines_TanqSim& lines) {
  StatoPHeadConfig config;
  // getenv gives null when the variable is unset, and FromName then returns false.
  if (board == None_TanqSim || !FromName_StatoPHeadSim(std::getenv("GALVORA_HEAD"), config)) return false;
  // A Tanq-A carries commands on port 0, every other board on port 1.
  config.port = board == TanqA_TanqSim ? 0 : 1;
  if (board == LoxarD_TanqSim) config.interface = board;
  config.eeprom = true;
  if (config.channel2 == VexaT_StatoPChannel2) {
    // The Stato P8's amplifier board: 'Y' on the Loxar D, 'U' elsewhere.
    const char letter = board == LoxarD_TanqSim ? 'Y' : 'U';
    lines = PowerUpP8_StatoPHeadSim(config, board, letter);
    // The head's EEPROM behind the rack gets the calibration with letter 'C'; the rack's own
    // EEPROM at address 0 gets the version page with 'Y' or 'U'.
    SetLarge_EEPROMHeadSim(0, FactoryPages(config.analog, 'C'), kUnitBehindRack_StatoPHeadSim);
    // The amplifier board's version record, as the factory leaves it.
    std::vector<uint8_t> page(256, 0);
    // 11 bytes copy the 10 characters and their terminator.
    Put(page, 0, "EEPROM_Vexa", 11);
    const std::string version = std::string(FactorySerial_StatoPHeadApi) + letter;
    Put(page, 16, version.data(), version.size());
    SetLarge_EEPROMHeadSim(0, page);
    // With no procedure installed, the rack's EEPROM holds only the version page.
    if (RackFactoryAreas_StatoPHeadApi != nullptr) {
      std::vector<EEPROMArea_StatoPHeadApi> areas;
      RackFactoryAreas_StatoPHeadApi(FactorySerial_StatoPHeadApi, letter, areas);
      for (const EEPROMArea_StatoPHeadApi& a : areas) SetLarge_EEPROMHeadSim(a.address, a.bytes);
    }
    return true;
  }
  {
    std::lock_guard<std::mutex> l(Lock);
    PowerUp(TheHead, config);
    TheHead.attached = true;
  }
  // P1 and P2 path: the EEPROM sits directly on the interface lines and gets factory pages with
  // the default letter.
  EEPROMHeadConfig e = ForBoard_EEPROMHeadSim(board);
  e.port = config.port;
  e.selectRegister = 32;
  e.chain = DigitalOut_StatoPHeadApi;
  e.inputChain = DigitalIn_StatoPHeadApi;
  lines = PowerUp_EEPROMHeadSim(e, config.eepromSize);
  SetLarge_EEPROMHeadSim(0, FactoryPages(config.analog));
  eepromAttached = true;
  // The EEPROM lines supply the digital side only; the head's analogue input is added here.
  lines.analog = AnalogIn_StatoPHeadApi;
  return true;
}

bool FromName_StatoPHeadSim(const char* text, StatoPHeadConfig& config) {
  if (text == nullptr) return false;
  // In either case, as the interface's name is taken.
  std::string lower(text);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const char* name = lower.c_str();
  // The config is reset before matching, so an unknown name still leaves it at defaults.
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

// Installs on the interface directly instead of returning lines for the caller.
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
  // The lock is not held across the detach calls; the installed head functions take it themselves.
  bool attached;
  {
    std::lock_guard<std::mutex> l(Lock);
    attached = TheHead.attached;
  }
  if (attached && behindRack) {
    Detach_VexaNHeadSim();
    if (eepromAttached) Detach_EEPROMHeadSim(kUnitBehindRack_StatoPHeadSim);
    eepromAttached = false;
  } else if (attached) {
    if (eepromAttached) {
      Detach_EEPROMHeadSim();
      eepromAttached = false;
    } else {
      SetDigitalObserver_TanqSim(nullptr);
      SetInputSource_TanqSim(InputSource_TanqSim());
    }
    SetAnalogSource_TanqSim(nullptr);
  }
  // Cleared on every path, so a following attach starts without a rack.
  behindRack = false;
  std::lock_guard<std::mutex> l(Lock);
  TheHead.attached = false;
  // A default PowerUp clears the logged words, followers, lags and board images.
  PowerUp(TheHead, StatoPHeadConfig());
}

bool EEPROMAttached_StatoPHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheHead.attached && eepromAttached;
}

int32_t EEPROMUnit_StatoPHeadSim() { return behindRack ? kUnitBehindRack_StatoPHeadSim : 0; }

void SetAnalog_StatoPHeadSim(const StatoPHeadAnalog& analog) {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.config.analog = analog;
  // A zero xorshift state stays zero, so Gauss would draw -1 forever and never leave its loop.
  TheHead.noise = analog.seed == 0 ? 1 : analog.seed;
}

// AnalogIn passes timed as true; this call leaves it at its default.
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
  // LineChanged stops logging at kWordLog_StatoPHeadSim, so at most that many words are copied.
  return std::vector<uint16_t>(TheHead.words, TheHead.words + TheHead.count);
}

void ClearWords_StatoPHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  TheHead.count = 0;
}

namespace {
// Board numbers 1 and 2 index boards[0] and boards[1]; any other number, or an unfitted board,
// gives null.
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
  // An unfitted or unknown board reads as all zeros.
  if (b == nullptr) return std::vector<uint16_t>(kRegisters_StatoPHeadSim, 0);
  return std::vector<uint16_t>(b->image, b->image + kRegisters_StatoPHeadSim);
}

int32_t Register_StatoPHeadSim(int32_t board, int32_t address) {
  std::lock_guard<std::mutex> l(Lock);
  const Board* b = Fitted(board);
  // -1 cannot be a 16-bit register value, so it marks an unfitted board or an out-of-range
  // address.
  if (b == nullptr || address < 0 || address >= kRegisters_StatoPHeadSim) return -1;
  return b->image[address];
}

bool Enabled_StatoPHeadSim(int32_t board) {
  std::lock_guard<std::mutex> l(Lock);
  const Board* b = Fitted(board);
  // Bit 0 clear means enabled. For example, word 0x0E00 decodes to address 14 with data 0, stores
  // 0 there and enables board 1.
  return b != nullptr && (b->image[b->enableAddress] & 1) == 0;
}
