/*
 * Public face of the simulated VexaN rack on the simulated interface's lines. Power-up resets the
 * rack under Lock and returns the lines it answers on: every strobed word passes through Observe,
 * which hands it to the callback of the head behind, decodes it into the rack, and then moves the
 * probes. AnalogIn answers from the rack's multiplexer and otherwise from the head behind. With an
 * EEPROM, its simulation owns the digital lines and chains Observe. The remaining functions read
 * or replace rack state under Lock, and Detach undoes the attachment.
 */
#include "platform/head/VexaNHeadSim.h"

#include "platform/head/VexaNHeadChecksLocal.h"
#include "platform/head/VexaNHeadProbes.h"
#include "platform/head/VexaNHeadProtocol.h"
#include "platform/tanq/TanqSim.h"

using namespace vexan_sim;

namespace {

// Callbacks of the head behind the rack: an observer that sees every word first, an analog source
// for inputs the rack leaves, and the digital input word.
Behind_VexaNHeadSim behind;  // read and written on the test's thread or under the interface's lock

// The new selections are worked out under Lock, but the EEPROM is told only after Lock is
// released, and only when a selection actually changed.
void ObserveWords(int32_t port, uint16_t value) {
  // The head behind sees every word, even while the rack is detached or the word is on another
  // port.
  if (behind.observer != nullptr) behind.observer(port, value);
  bool largeChanged = false, smallChanged = false;
  bool large = false, small = false;
  bool eeprom = false;
  {
    std::lock_guard<std::mutex> l(Lock);
    if (!TheRack.attached) return;
    ChecksOutputs();
    // Selector words are taken on the selector's own port, before the rack's port filter drops
    // other ports.
    if (TheRack.selector.present && port == TheRack.selector.port) SelectorWord(TheRack.selector, value);
    if (port != TheRack.port) return;
    // Selections are recomputed only when LineChanged reports a taken word, so other line changes
    // leave them alone.
    if (LineChanged(TheRack, value)) {
      ChecksWordTaken(TheRack);
      large = LargeSelected(TheRack);
      small = SmallSelected(TheRack);
      largeChanged = large != TheRack.largeSelected;
      smallChanged = small != TheRack.smallSelected;
      TheRack.largeSelected = large;
      TheRack.smallSelected = small;
    }
    eeprom = TheRack.eeprom;
  }
  if (eeprom && largeChanged) SelectLarge_EEPROMHeadSim(large);
  if (eeprom && smallChanged) EnableSmall_EEPROMHeadSim(small);
}

void Observe(int32_t port, uint16_t value) {
  ObserveWords(port, value);
  FollowProbes();
}

bool Clipped(int32_t input) {
  std::lock_guard<std::mutex> l(Lock);
  return TheRack.attached && (ClipInput(TheRack, input) || ChecksClipping(TheRack, input));
}

bool AnalogIn(int32_t input, const double* daVolts, double& volts) {
  {
    std::lock_guard<std::mutex> l(Lock);
    // The rack answers first, in the interface's analog time; if it is detached or does not drive
    // this input, the head behind may answer.
    if (TheRack.attached && MuxOutput(TheRack, input, daVolts, AnalogTime_TanqSim(), volts)) return true;
  }
  return behind.analog != nullptr && behind.analog(input, daVolts, volts);
}

}  // namespace

HeadLines_TanqSim PowerUp_VexaNHeadSim(int32_t port, const std::vector<char>& letters, bool eeprom,
                                       EEPROMHeadConfig config, int32_t largeSize) {
  {
    std::lock_guard<std::mutex> l(Lock);
    Clear(TheRack);
    TheRack.port = port;
    int32_t n = static_cast<int32_t>(letters.size());
    // Clamped to 1..4 boards: no letters gives one board with letter 0; six letters give four
    // boards and drop the last two.
    TheRack.count = n < 1 ? 1 : n > 4 ? 4 : n;
    for (int32_t i = 0; i < 4; ++i)
      TheRack.boards[i].letter = i < n ? letters[static_cast<size_t>(i)] : 0;
    TheRack.eeprom = eeprom;
    TheRack.attached = true;
  }
  HeadLines_TanqSim lines;
  if (eeprom) {
    config.port = port;
    config.chain = Observe;
    // With the EEPROM, its simulation installs the observer and input source and passes each word
    // on to Observe.
    config.smallGated = true;
    if (behind.digital != nullptr) config.inputChain = behind.digital;
    lines = PowerUp_EEPROMHeadSim(config, largeSize);
  } else {
    lines.observer = Observe;
    lines.input.clipped = Clipped;
    lines.input.digital = behind.digital;
  }
  // The analog source is AnalogIn in both cases.
  lines.analog = AnalogIn;
  return lines;
}

void Attach_VexaNHeadSim(int32_t port, const std::vector<char>& letters, bool eeprom, EEPROMHeadConfig config,
                         int32_t largeSize) {
  SetHeadLines_TanqSim(PowerUp_VexaNHeadSim(port, letters, eeprom, config, largeSize));
}

void SetBehind_VexaNHeadSim(const Behind_VexaNHeadSim& b) { behind = b; }

void Detach_VexaNHeadSim() {
  ClearProbes_VexaNHeadSim();
  bool eeprom;
  {
    std::lock_guard<std::mutex> l(Lock);
    eeprom = TheRack.eeprom;
    TheRack.attached = false;
    TheRack.eeprom = false;
    Clear(TheRack);
  }
  // The EEPROM detach takes down the lines it installed; without it, the observer and input source
  // are reset here.
  if (eeprom) {
    Detach_EEPROMHeadSim();
  } else {
    SetDigitalObserver_TanqSim(nullptr);
    SetInputSource_TanqSim(InputSource_TanqSim{});
  }
  SetAnalogSource_TanqSim(nullptr);
  // Cleared last, so a later attach starts with no head behind.
  behind = Behind_VexaNHeadSim{};
}

int32_t Word_VexaNHeadSim(int32_t board, int32_t index) {
  std::lock_guard<std::mutex> l(Lock);
  if (board < 0 || board >= TheRack.count || index < 0 || index >= kWords_VexaNHeadSim) return -1;
  return TheRack.boards[board].image[index];
}

std::vector<uint16_t> Image_VexaNHeadSim(int32_t board) {
  std::lock_guard<std::mutex> l(Lock);
  if (board < 0 || board >= TheRack.count) return {};
  const uint16_t* w = TheRack.boards[board].image;
  return std::vector<uint16_t>(w, w + kWords_VexaNHeadSim);
}

char Letter_VexaNHeadSim(int32_t board) {
  std::lock_guard<std::mutex> l(Lock);
  if (board < 0 || board >= TheRack.count) return 0;
  return TheRack.boards[board].letter;
}

int32_t StatoPWords_VexaNHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheRack.statoPWords;
}

std::vector<uint16_t> Words_VexaNHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  return TheRack.words;
}

void SetClipping_VexaNHeadSim(int32_t board, int32_t input, bool stuck) {
  std::lock_guard<std::mutex> l(Lock);
  // A negative input turns clipping off for that board; a board outside 0..3 is ignored.
  if (board < 0 || board >= 4) return;
  TheRack.clipInput[board] = input;
  TheRack.clipping[board] = input >= 0;
  TheRack.clipStuck[board] = stuck;
}

void AttachSelector_VexaNHeadSim(int32_t port) {
  ClearProbes_VexaNHeadSim();
  std::lock_guard<std::mutex> l(Lock);
  TheRack.selector = Selector{};
  TheRack.selector.present = true;
  TheRack.selector.port = port;
}

SelectorView_VexaNHeadSim Selector_VexaNHeadSim() {
  std::lock_guard<std::mutex> l(Lock);
  const Selector& s = TheRack.selector;
  return SelectorView_VexaNHeadSim{s.position, s.board, s.dac, s.eepromSelected, s.words};
}

void SetAnalog_VexaNHeadSim(const VexaNAnalog_HeadSim& analog) {
  std::lock_guard<std::mutex> l(Lock);
  TheRack.analog = analog;
  TheRack.analogOn = true;
  // Setting the analogue side turns the plant off and resets the cell, using a seed of 1 in place
  // of 0.
  TheRack.plantOn = false;
  TheRack.cell = CellState{};
  TheRack.cell.rng = analog.cell.seed != 0 ? analog.cell.seed : 1;
  ClearFilters(TheRack);
}

void SetPlant_VexaNHeadSim(const VexaNPlant_HeadSim& plant) {
  std::lock_guard<std::mutex> l(Lock);
  TheRack.plant = plant;
  // Unlike SetAnalog, this leaves analogOn as it was; both clear the filters.
  TheRack.plantOn = true;
  TheRack.plantState = PlantState{};
  TheRack.plantState.rng = plant.seed != 0 ? plant.seed : 1;
  ClearFilters(TheRack);
}
