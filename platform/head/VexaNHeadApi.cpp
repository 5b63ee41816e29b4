#include "platform/head/VexaNHeadSim.h"

#include "platform/head/VexaNHeadProtocol.h"
#include "platform/tanq/TanqSim.h"

using namespace vexan_sim;

namespace {

void Observe(int32_t port, uint16_t value) {
  bool largeChanged = false, smallChanged = false;
  bool large = false, small = false;
  bool eeprom = false;
  {
    std::lock_guard<std::mutex> l(Lock);
    if (!TheRack.attached || port != TheRack.port) return;
    if (LineChanged(TheRack, value)) {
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

}  // namespace

void Attach_VexaNHeadSim(int32_t port, const std::vector<char>& letters, bool eeprom, EEPROMHeadConfig config,
                         int32_t largeSize) {
  {
    std::lock_guard<std::mutex> l(Lock);
    Clear(TheRack);
    TheRack.port = port;
    int32_t n = static_cast<int32_t>(letters.size());
    TheRack.count = n < 1 ? 1 : n > 4 ? 4 : n;
    for (int32_t i = 0; i < 4; ++i)
      TheRack.boards[i].letter = i < n ? letters[static_cast<size_t>(i)] : 0;
    TheRack.eeprom = eeprom;
    TheRack.attached = true;
  }
  if (eeprom) {
    config.port = port;
    config.chain = Observe;
    config.smallGated = true;
    Attach_EEPROMHeadSim(config, largeSize);
  } else {
    SetDigitalObserver_TanqSim(Observe);
  }
}

void Detach_VexaNHeadSim() {
  bool eeprom;
  {
    std::lock_guard<std::mutex> l(Lock);
    eeprom = TheRack.eeprom;
    TheRack.attached = false;
    TheRack.eeprom = false;
    Clear(TheRack);
  }
  if (eeprom)
    Detach_EEPROMHeadSim();
  else
    SetDigitalObserver_TanqSim(nullptr);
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
