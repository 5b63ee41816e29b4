#include "platform/head/StatoPHeadProtocol.h"

#include <cstring>

namespace statop_head {

std::mutex Lock;
Head TheHead;

namespace {

struct Span {
  int32_t first, last;
  Kind kind;
};

// The kind tables of the two boards: every address not listed is free.
template <std::size_t N>
void Fill(Kind (&kinds)[kRegisters_StatoPHeadSim], const Span (&spans)[N]) {
  for (Kind& k : kinds) k = Free;
  for (const Span& s : spans)
    for (int32_t a = s.first; a <= s.last; ++a) kinds[a] = s.kind;
}

struct Tables {
  Kind board1[kRegisters_StatoPHeadSim];
  Kind board2[kRegisters_StatoPHeadSim];
  Tables() {
    static const Span one[] = {{14, 14, Switch}, {16, 23, Dac12},  {24, 27, Switch},   {30, 39, Switch},
                               {41, 41, Switch}, {42, 43, Dac16},  {44, 44, ByteReg},  {48, 48, ByteReg},
                               {52, 53, Switch}, {54, 55, Dac8},   {60, 63, Switch}};
    static const Span two[] = {{12, 12, Switch}, {16, 19, Dac12},  {22, 23, Dac12},    {24, 25, Switch},
                               {27, 27, Switch}, {28, 29, Dac8},   {30, 32, Switch},   {34, 35, Switch},
                               {37, 39, Switch}, {41, 41, Switch}, {42, 43, Dac16},    {44, 44, ByteReg},
                               {48, 48, ByteReg}, {52, 53, Switch}, {60, 63, Switch}};
    Fill(board1, one);
    Fill(board2, two);
  }
};

const Tables& TheTables() {
  static const Tables t;
  return t;
}

void Pair(Board& b, int32_t address, uint16_t data) {
  b.image[address] = data & 0x0F;
  b.image[address + 1] = (data >> 4) & 0x0F;
}

bool Enabled(const Board& b) { return (b.image[b.enableAddress] & 1) == 0; }

}  // namespace

void PowerUp(Head& h, const StatoPHeadConfig& config) {
  h.config = config;
  h.line = 0x4000;
  h.count = 0;
  for (Board& b : h.boards) b = Board();
  h.boards[0].fitted = true;
  h.boards[0].enableAddress = 14;
  h.boards[0].kinds = TheTables().board1;
  h.boards[1].fitted = config.channel2 == StatoP2_StatoPChannel2;
  h.boards[1].enableAddress = 12;
  h.boards[1].kinds = TheTables().board2;
}

void Decode(Board& b, uint16_t word) {
  if (!b.fitted) return;
  int32_t address = (word >> 8) & 0x3F;
  uint16_t data = word & 0xFF;
  if (address == b.enableAddress) {
    Pair(b, address, data);
    return;
  }
  if (!Enabled(b)) return;
  bool even = (address & 1) == 0;
  switch (b.kinds[address]) {
    case Switch:
    case Free:
      if (even) Pair(b, address, data);
      break;
    case Dac12: {
      if (!even) break;
      int32_t dac = address + ((data >> 6) & 1);
      int32_t step = (data >> 4) & 3;
      if (step == 3) {
        b.image[dac] = b.held[dac];
      } else {
        int32_t shift = 4 * step;
        b.held[dac] = static_cast<uint16_t>((b.held[dac] & ~(0x0F << shift)) | ((data & 0x0F) << shift));
      }
      break;
    }
    case Dac8:
    case ByteReg:
      b.image[address] = data;
      break;
    case Dac16:
      if (data == 0) b.image[address] = static_cast<uint16_t>((b.image[48] << 8) | b.image[44]);
      break;
  }
}

void LineChanged(Head& h, uint16_t value) {
  bool fell = (h.line & 0x4000) != 0 && (value & 0x4000) == 0;
  h.line = value;
  if (!fell) return;
  uint16_t word = static_cast<uint16_t>(value | 0x4000);
  if (h.count < kWordLog_StatoPHeadSim) h.words[h.count++] = word;
  for (Board& b : h.boards) Decode(b, word);
}

}  // namespace statop_head
