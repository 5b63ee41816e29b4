#include "platform/head/StatoPHeadProtocol.h"

#include <cmath>
#include <cstring>

#include "platform/tanq/TanqPath.h"
#include "platform/tanq/TanqSim.h"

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
  for (Follower& f : h.followers) f = Follower();
  for (RangeLag& l : h.lags) l = RangeLag();
  for (RangeLag& l : h.drive) l = RangeLag();
  h.outside = CellState_TanqSim();
  h.outsideDrive = std::nan("");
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

int32_t Feedback(const Board& b) {
  static const uint16_t at[1] = {24};
  static const uint8_t mask[1] = {0x0C};
  static const uint8_t rows[3][1] = {{0x8}, {0x4}, {0x0}};
  return Decoded(b, at, mask, rows);
}

int32_t CurrentGain(const Board& b, int32_t board) {
  static const uint16_t at[1] = {37};
  static const uint8_t mask[1] = {0x07};
  static const uint8_t one[4][1] = {{0x3}, {0x7}, {0x4}, {0x6}};
  static const uint8_t two[4][1] = {{0x1}, {0x5}, {0x6}, {0x4}};
  return board == 1 ? Decoded(b, at, mask, one) : Decoded(b, at, mask, two);
}

int32_t VoltageGain(const Board& b, int32_t board) {
  if (board == 1) {
    static const uint16_t at[1] = {52};
    static const uint8_t mask[1] = {0x0E};
    static const uint8_t rows[4][1] = {{0xE}, {0xC}, {0x8}, {0x0}};
    return Decoded(b, at, mask, rows);
  }
  static const uint16_t at[2] = {52, 24};
  static const uint8_t mask[2] = {0x02, 0x03};
  static const uint8_t rows[4][2] = {{0x2, 0x1}, {0x0, 0x1}, {0x0, 0x2}, {0x0, 0x0}};
  return Decoded(b, at, mask, rows);
}

int32_t TestPath(const Board& b) {
  static const uint16_t at[1] = {31};
  static const uint8_t mask[1] = {0x03};
  static const uint8_t rows[3][1] = {{0x0}, {0x2}, {0x1}};
  return Decoded(b, at, mask, rows);
}

int32_t ModelCell(const Board& b, int32_t board) {
  static const uint16_t at[1] = {25};
  static const uint8_t mask[1] = {0x07};
  static const uint8_t one[4][1] = {{0x7}, {0x6}, {0x5}, {0x3}};
  static const uint8_t two[5][1] = {{0x0}, {0x7}, {0x4}, {0x6}, {0x5}};
  return board == 1 ? Decoded(b, at, mask, one) : Decoded(b, at, mask, two);
}

int32_t ControlBandwidth(const Board& b) {
  static const uint16_t at[2] = {26, 36};
  static const uint8_t mask[2] = {0x0F, 0x0F};
  static const uint8_t rows[8][2] = {{4, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 8}, {8, 0}, {2, 0}};
  return Decoded(b, at, mask, rows);
}

int32_t CurrentFilter(const Board& b) {
  static const uint16_t at[3] = {53, 60, 39};
  static const uint8_t mask[3] = {0x03, 0x0F, 0x0F};
  static const uint8_t rows[7][3] = {{0, 0, 15}, {0, 8, 15}, {2, 0, 15}, {0, 4, 0}, {0, 2, 0}, {0, 1, 0}, {1, 0, 0}};
  return Decoded(b, at, mask, rows);
}

int32_t VoltageFilter(const Board& b) {
  static const uint16_t at[3] = {53, 61, 38};
  static const uint8_t mask[3] = {0x0C, 0x0F, 0x0F};
  static const uint8_t rows[7][3] = {{0, 0, 15}, {0, 8, 15}, {8, 0, 15}, {0, 4, 0}, {0, 2, 0}, {0, 1, 0}, {4, 0, 0}};
  return Decoded(b, at, mask, rows);
}

bool Galvanostatic(const Board& b, int32_t board) {
  return board == 1 ? (b.image[33] & 8) != 0 : (b.image[34] & 1) != 0;
}

bool Bit(const Board& b, int32_t address, int32_t bit) { return (b.image[address] >> bit & 1) != 0; }

double Dac16Volts(const Board& b, int32_t address) { return (static_cast<double>(b.image[address]) - 32768.0) / 3200.0; }

// Volts an offset DAC adds to its node: linear about mid-scale.
double Trim(const Board& b, int32_t address, double perCode) { return (double(b.image[address]) - 2047.0) * perCode; }

double Tau(double corner) { return corner > 0.0 ? 1.0 / (2.0 * M_PI * corner) : 0.0; }

// The current range a feedback and output gain make up (the 50 Ohm x1
// setting is ranges 0 to 2; range 2 stands for it).
int32_t RangeOf(int32_t feedback, int32_t gain) {
  static const int8_t kRange[3][4] = {{2, 3, 4, -1}, {5, 6, 7, -1}, {8, 9, 10, 11}};
  if (feedback < 0 || feedback > 2 || gain < 0 || gain > 3) return -1;
  return kRange[feedback][gain];
}

// The analogue state of a board as its registers set it.
struct Analog {
  int32_t board;
  bool gal, standby, ocp, refGround, stimToCE, clampOn;
  double stim, initV, subtrV, testV;
  double cell;  // model cell ohms, 0 open
  int32_t feedback, gain, vgain, path;
};

Analog Read(const Board& b, int32_t board, const StatoPHeadConfig& c, const double* da) {
  const StatoPHeadAnalog& a = c.analog;
  Analog x{};
  x.board = board;
  x.gal = Galvanostatic(b, board);
  x.standby = board == 1 && Bit(b, 33, 1);
  x.ocp = board == 1 && Bit(b, 33, 2);
  x.refGround = board == 1 && !Bit(b, 27, 3);
  x.stimToCE = board == 1 && Bit(b, 27, 0);
  x.clampOn = board == 1 && Bit(b, 52, 0);
  const int32_t range = StimRange(b);
  x.stim = range < 0 ? 0.0 : da[board == 1 ? 3 : 2] * a.stimScale[range] + a.stimOffset[range];
  x.initV = Dac16Volts(b, 43) * a.initDacGain + a.initDacOffset;
  x.subtrV = Dac16Volts(b, 42) * a.subtrDacGain + a.subtrDacOffset;
  // Both boards hang on the same test output of the interface.
  x.testV = c.interface == LoxarD_TanqSim ? da[kLoxarDTestDa_StatoPHeadSim] : 0.0;
  const int32_t m = ModelCell(b, board);
  x.cell = m < 0 ? 0.0 : a.modelCell[m];
  x.feedback = Feedback(b);
  x.gain = CurrentGain(b, board);
  x.vgain = VoltageGain(b, board);
  x.path = TestPath(b);
  return x;
}

// The potential the control amplifier holds across the model cell
// (potentiostatic; the model cell sits inside the head, so standby, which
// parts the external cell, leaves it driven).
double CellPotential(const Analog& x) { return x.gal || x.refGround ? 0.0 : x.stim; }

// The current monitor: the cell current through the feedback resistor and
// the output gain, or the test DAC through the output gain; its offset
// DAC; the current subtraction.
// The range's lag on the current: the input held since the last sample
// drives it within a run; a new run, a step back in time or another range
// starts it settled.
double Lag(RangeLag& l, int32_t range, double x, double corner, double t) {
  const double tau = Tau(corner);
  if (!l.valid || l.range != range || !(tau > 0.0) || t < l.t) {
    l = RangeLag{true, range, x, x, t, 0.0};
    return x;
  }
  const double gap = t - l.t;
  const bool inRun = l.gap > 0.0 && gap <= 1.5 * l.gap;
  const double drive = inRun ? l.x : x;
  l.y = drive + (l.y - drive) * std::exp(-gap / tau);
  if (gap > 0.0) l.gap = gap;
  l.t = t;
  l.x = x;
  return l.y;
}

double CurrentMonitor(const Board& b, const Analog& x, const StatoPHeadAnalog& a, double external, bool driven,
                      RangeLag* lag) {
  const double g = x.gain < 0 ? 0.0 : a.currentOutGain[x.gain];
  double v;
  if (x.path == 2) {
    v = x.testV * g;
  } else if (x.gal) {
    // The init DAC sets the current; with the subtraction on it is seen
    // at the subtraction point.
    v = (Bit(b, 35, 1) ? a.subtrPathGain : a.controlGain) * x.initV;
  } else {
    const double rf = x.feedback < 0 ? 0.0 : a.feedback[x.feedback];
    const int32_t r = RangeOf(x.feedback, x.gain);
    double current = x.cell > 0.0 && !driven ? CellPotential(x) / x.cell : external;
    if (lag && r >= 0) current = Lag(*lag, r, current, a.currentRangeCorner[r], AnalogTime_TanqSim());
    v = current * rf * g * (r < 0 ? 1.0 : a.currentRangeGain[r]);
  }
  v += a.currentOffset + Trim(b, 23, a.currentTrimPerCode);
  if (Bit(b, 35, 1)) v -= x.subtrV;
  return v;
}

// The outside cell's current at time t: Rs into Rm || Cm, its membrane
// driven from the potential of the last call to e along a straight line
// (solved exactly); e no number: the cell parted. A new start, or a step
// back in time, finds it at rest.
double OutsideCurrent(const TanqSimCell& m, CellState_TanqSim& c, double& last, double e, double t) {
  const bool open = !std::isfinite(e);
  const double rs = m.rs > 0.0 ? m.rs : 1.0e-3;
  const double rm = m.rm > 0.0 ? m.rm : 1.0e30;
  const double h = t - c.t;
  if (!(h > 0.0)) {
    if (t >= c.t && c.t > 0.0) return c.mean;
    c.vc = open ? 0.0 : e * rm / (rs + rm);
  } else if (!(m.cm > 0.0)) {
    c.vc = open ? 0.0 : e * rm / (rs + rm);
  } else if (open) {
    c.vc *= std::exp(-h / (m.cm * rm));
  } else {
    const double tau = m.cm * rs * rm / (rs + rm);
    const double e0 = std::isfinite(last) ? last : e;
    const double k = (e - e0) / h;
    const double decayed = -std::expm1(-h / tau);  // 1 - exp(-h / tau)
    c.vc = c.vc * (1.0 - decayed) + (e0 * tau * decayed + k * (tau * h - tau * tau * decayed)) / (rs * m.cm);
  }
  c.t = t;
  last = e;
  c.mean = open ? 0.0 : (e - c.vc) / rs;
  return c.mean;
}

// The voltage monitor: the cell potential given (galvanostatic: the init
// DAC's level) with its offset DAC, times the output gain; the voltage
// subtraction.
double VoltageMonitor(const Board& b, const Analog& x, const StatoPHeadAnalog& a, double potential) {
  const bool cell = x.cell > 0.0 || (a.externalCell && !x.standby);
  const double e = x.gal ? a.controlGain * x.initV : (cell ? potential : 0.0);
  const double g = x.vgain < 0 ? 0.0 : a.voltageOutGain[x.vgain];
  const double trim = Trim(b, 19, x.board == 1 ? a.voltageTrimPerCode : -a.voltageTrimPerCode);
  double v = (e + a.voltageOffset + trim) * g;
  if (Bit(b, 35, 0)) v -= x.subtrV;
  return v;
}

// The common-mode residual of board 2: each board's stimulus output times
// the distance of the CMR DAC that trims it from its best code, over a
// floor: board 2's own (CMR2) always, board 1's (CMR1) through the
// common-mode model cell.
double CommonMode(const Board& b, const StatoPHeadAnalog& a, const double* da) {
  const double d1 = (double(b.image[16]) - a.cmr1Best) * a.cmrPerCode;
  const double d2 = (double(b.image[22]) - a.cmr2Best) * a.cmrPerCode;
  const double one = ModelCell(b, 2) == 4 ? da[3] * std::hypot(a.cmrFloor, d1) : 0.0;
  return one + da[2] * std::hypot(a.cmrFloor, d2);
}

double MuxInput(const Board& b, int32_t board, int32_t input, const StatoPHeadConfig& c, const double* da) {
  const StatoPHeadAnalog& a = c.analog;
  const Analog x = Read(b, board, c, da);
  switch (input) {
    case 0: {
      const int32_t f = StimFilter(b);
      return f < 0 ? 0.0 : x.stim * a.stimFilterGain[f] + a.stimFilterOffset;
    }
    case 1: return board == 2 ? a.internalGround + Trim(b, 18, a.measuredVoltTrimPerCode) + a.measuredVoltOffset
                              : a.internalGround;
    case 2: {
      if (x.gal) return 0.0;
      double v = -a.controlGain * x.initV;
      if (board == 1) {
        v += a.coAmpOffset + Trim(b, 18, a.coAmpTrimPerCode);
        if (!x.standby && x.ocp) {
          const double clamp = x.clampOn ? a.clampGain0 + a.clampGainPerCode * b.image[55] : a.clampGainOff;
          v += x.stim * (x.stimToCE ? clamp : 1.0);
        }
      }
      return v;
    }
    case 3:
      if (board == 2) return a.ocpOffset + (double(b.image[28]) - 127.0) * a.ocpTrimPerCode;
      return a.irOffset + Trim(b, 22, a.irTrimPerCode) + CellPotential(x) * a.irGainPerCode * b.image[20];
    case 4: return x.gal ? 0.0 : -a.subtrPathGain * x.initV;
    case 5: return x.stim;
    case 6: {
      const double we = a.weOffset + Trim(b, 17, board == 1 ? a.weTrimPerCode : -a.weTrimPerCode);
      return (x.gal ? a.controlGain * x.initV : 0.0) + we;
    }
    case 7: return x.path == 2 ? x.testV : 0.0;
    case 8: return a.ref10V;
    case 11: return x.initV;
    case 12: return x.subtrV;
    case 13: return x.path == 1 ? x.testV : 0.0;
    case 14: return board == 1 ? a.boosterSense : 0.0;
    case 15: return (x.gal ? a.subtrPathGain * x.initV : 0.0) + (board == 2 ? CommonMode(b, a, da) : 0.0);
    default: return 0.0;
  }
}

// Time constant of the filter in front of a multiplexer node now; 0 for
// none.
double NodeTau(const Board& b, int32_t board, int32_t input, const StatoPHeadAnalog& a) {
  switch (input) {
    case 0: {
      const int32_t f = StimFilter(b);
      return f < 0 ? 0.0 : Tau(a.stimFilterCorner[f]);
    }
    case 2: {
      if (board != 1) return 0.0;
      const int32_t f = ControlBandwidth(b);
      return f < 0 ? 0.0 : Tau(a.controlCorner[f]);
    }
    case 7: {
      const int32_t f = CurrentFilter(b);
      return f < 0 ? 0.0 : Tau(a.currentFilterCorner[f]);
    }
    case 13: {
      const int32_t f = VoltageFilter(b);
      return f < 0 ? 0.0 : Tau(a.voltageFilterCorner[f]);
    }
    default: return 0.0;
  }
}

// How the interface takes a node: the shift of its conversion against the
// sample instant (negative: before the outputs of that frame change) and
// the lag of its output and input stages, as one first-order stage. On the
// simulated Tanq board the node is taken at the instant, through that
// board's input filter.
struct Taking {
  double shift = 0.0;
  double tau = 0.0;
};

Taking TakingOf(const StatoPHeadConfig& c) {
  if (c.interface != LoxarD_TanqSim) return Taking{0.0, InputFilterTau_TanqSim()};
  const TanqSimTiming t = BoardTiming_TanqPath(3);
  return Taking{t.daToAdDelay, t.outputTau + t.inputStages * t.inputTau};
}

// The node's output as the converter takes it at sample time t. Within a
// run (samples evenly spaced) the input that held since the last sample
// drives the filter, since an output changes at the sample instant; the
// converter takes the node shifted against that instant. After a pause the
// new input has had the whole pause to act.
// The interface reads the node through its own lag: a second first-order
// stage behind the node's, solved exactly for the same drive.
double Follow(Follower& f, int32_t node, double x, double tau, double t, const Taking& taking) {
  if (!f.valid || f.node != node || !(tau > 0.0) || t < f.t) {
    f.valid = true;
    f.node = node;
    f.y = f.x = f.read = x;
    f.t = t;
    f.gap = 0.0;
    return x;
  }
  const double gap = t - f.t;
  const bool inRun = f.gap > 0.0 && gap <= 1.5 * f.gap;
  const double drive = inRun ? f.x : x;
  double input = taking.tau;
  if (input > 0.0 && std::fabs(input - tau) < 1.0e-3 * tau) input = tau * 1.001;
  // Both stages h seconds on under the drive u.
  auto advance = [&](double h, double u, double& y, double& read) {
    const double e1 = std::exp(-h / tau);
    if (input > 0.0) {
      const double b = (y - u) * tau / (tau - input);
      read = u + b * e1 + (read - u - b) * std::exp(-h / input);
    }
    y = u + (y - u) * e1;
    if (!(input > 0.0)) read = y;
  };
  double y = f.y, seen = f.read;
  if (!inRun || taking.shift == 0.0) {
    advance(gap, drive, y, seen);
  } else if (taking.shift < 0.0) {
    advance(std::fmax(0.0, gap + taking.shift), drive, y, seen);
  } else {
    advance(gap, drive, y, seen);
    advance(taking.shift, x, y, seen);
  }
  advance(gap, drive, f.y, f.read);
  if (gap > 0.0) f.gap = gap;
  f.t = t;
  f.x = x;
  return seen;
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

bool Mux(Head& h, const double* da, double& volts, bool timed) {
  for (int32_t k = 0; k < 2; ++k) {
    const Board& b = h.boards[k];
    if (!b.fitted || !Enabled(b) || (b.image[35] & 8) != 0) continue;
    const StatoPHeadAnalog& a = h.config.analog;
    const int32_t input = b.image[41] & 15;
    double in = MuxInput(b, k + 1, input, h.config, da);
    if (timed)
      in = Follow(h.followers[7], 16 * k + input, in, NodeTau(b, k + 1, input, a), AnalogTime_TanqSim(),
                  TakingOf(h.config));
    if ((b.image[27] & 4) != 0) in = (in + a.muxX100Offset) * a.muxX100Gain;
    volts = in * a.muxGain + a.muxOffset;
    if (a.noise > 0.0) volts += a.noise * Gauss(h.noise);
    return true;
  }
  return false;
}

bool Monitor(Head& h, int32_t input, const double* da, double& volts, bool timed) {
  // Board 1 answers on 6 (current) and 5 (voltage), board 2 on 4 and 3.
  const int32_t k = input >= 5 ? 0 : 1;
  const Board& b = h.boards[k];
  if (!b.fitted) return false;
  const StatoPHeadAnalog& a = h.config.analog;
  const Analog x = Read(b, k + 1, h.config, da);
  const bool current = input == 6 || input == 4;
  // The outside cell, or a model cell beside it, follows the filtered cell
  // potential in simulated time.
  double potential = CellPotential(x), external = 0.0;
  const bool driven = timed && a.externalCell && !x.gal;
  if (driven) {
    const double t = AnalogTime_TanqSim();
    const int32_t f = StimFilter(b);
    potential = Lag(h.drive[k], f, potential, f < 0 ? 0.0 : a.stimFilterCorner[f], t);
    if (x.cell > 0.0)
      external = potential / x.cell;
    else if (current)
      external = OutsideCurrent(a.outsideCell, h.outside, h.outsideDrive, x.standby ? std::nan("") : potential, t);
  }
  double v = current ? CurrentMonitor(b, x, a, external, driven, timed ? &h.lags[k] : nullptr)
                     : VoltageMonitor(b, x, a, potential);
  if (timed) {
    const int32_t f = current ? CurrentFilter(b) : VoltageFilter(b);
    const double corner = f < 0 ? 0.0 : current ? a.currentFilterCorner[f] : a.voltageFilterCorner[f];
    v = Follow(h.followers[input], 1, v, Tau(corner), AnalogTime_TanqSim(), TakingOf(h.config));
  }
  if (a.noise > 0.0) v += a.noise * Gauss(h.noise);
  volts = v;
  return true;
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
  // Beside an amplifier board on the command port, the words that carry
  // the amplifier's bit 15 are not the Stato P boards' (on the digital
  // output word of a Tanq-A every word carries it).
  if (h.config.channel2 == VexaT_StatoPChannel2 && h.config.port != 0 && (value & 0x8000) != 0) return;
  for (Board& b : h.boards) Decode(b, word);
}

}  // namespace statop_head
