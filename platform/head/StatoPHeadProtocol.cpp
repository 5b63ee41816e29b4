#include "platform/head/StatoPHeadProtocol.h"

#include <cmath>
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
  h.noise = config.analog.seed == 0 ? 1 : config.analog.seed;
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

namespace {

constexpr uint16_t kStatusBits = 0x0700;

// The index a selector's bits stand for, -1 for none.
template <size_t V, size_t G>
int32_t Decoded(const Board& b, const uint16_t (&at)[G], const uint8_t (&mask)[G], const uint8_t (&rows)[V][G]) {
  for (size_t v = 0; v < V; ++v) {
    bool all = true;
    for (size_t g = 0; g < G; ++g) all = all && (b.image[at[g]] & mask[g]) == rows[v][g];
    if (all) return static_cast<int32_t>(v);
  }
  return -1;
}

int32_t StimRange(const Board& b) {
  static const uint16_t at[1] = {30};
  static const uint8_t mask[1] = {0x0E};
  static const uint8_t rows[4][1] = {{0xA}, {0x8}, {0x2}, {0xE}};
  return Decoded(b, at, mask, rows);
}

int32_t StimFilter(const Board& b) {
  static const uint16_t at[2] = {62, 63};
  static const uint8_t mask[2] = {0x0F, 0x0F};
  static const uint8_t rows[8][2] = {{0, 4}, {0, 2}, {0, 1}, {8, 0}, {4, 0}, {2, 0}, {1, 0}, {0, 8}};
  return Decoded(b, at, mask, rows);
}

bool Galvanostatic(const Board& b, int32_t board) {
  return board == 1 ? (b.image[33] & 8) != 0 : (b.image[34] & 1) != 0;
}

double Dac16Volts(const Board& b, int32_t address) { return (static_cast<double>(b.image[address]) - 32768.0) / 3200.0; }

double MuxInput(const Board& b, int32_t board, int32_t input, const StatoPHeadAnalog& a, const double* da) {
  const double initV = Dac16Volts(b, 43) * a.initDacGain + a.initDacOffset;
  const bool gal = Galvanostatic(b, board);
  const int32_t range = StimRange(b);
  const double stim = range < 0 ? 0.0 : da[board == 1 ? 3 : 2] * a.stimScale[range] + a.stimOffset[range];
  switch (input) {
    case 0: {
      const int32_t f = StimFilter(b);
      return f < 0 ? 0.0 : stim * a.stimFilterGain[f] + a.stimFilterOffset;
    }
    case 1: return a.internalGround;
    case 2: return gal ? 0.0 : -a.controlGain * initV;
    case 4: return gal ? 0.0 : -a.subtrPathGain * initV;
    case 5: return stim;
    case 6: return gal ? a.controlGain * initV : 0.0;
    case 8: return a.ref10V;
    case 11: return initV;
    case 12: return Dac16Volts(b, 42) * a.subtrDacGain + a.subtrDacOffset;
    case 14: return board == 1 ? a.boosterSense : 0.0;
    case 15: return gal ? a.subtrPathGain * initV : 0.0;
    default: return 0.0;
  }
}

// Seeded Gaussian noise (xorshift and the polar method).
double Gauss(uint64_t& state) {
  auto uniform = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
  };
  for (;;) {
    const double u = uniform(), v = uniform(), s = u * u + v * v;
    if (s > 0.0 && s < 1.0) return u * std::sqrt(-2.0 * std::log(s) / s);
  }
}

}  // namespace

bool Mux(Head& h, const double* da, double& volts) {
  for (int32_t k = 0; k < 2; ++k) {
    const Board& b = h.boards[k];
    if (!b.fitted || !Enabled(b) || (b.image[35] & 8) != 0) continue;
    const StatoPHeadAnalog& a = h.config.analog;
    double in = MuxInput(b, k + 1, b.image[41] & 15, a, da);
    if ((b.image[27] & 4) != 0) in = (in + a.muxX100Offset) * a.muxX100Gain;
    volts = in * a.muxGain + a.muxOffset;
    if (a.noise > 0.0) volts += a.noise * Gauss(h.noise);
    return true;
  }
  return false;
}

uint16_t Status(const Head& h, uint16_t loopback) {
  return static_cast<uint16_t>((loopback & ~kStatusBits) | (h.config.analog.status & kStatusBits));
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
