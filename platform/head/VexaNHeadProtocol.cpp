/*
 * Decodes the strobed protocol words into each board's image and the selector's state, and models
 * what the interface's AD inputs read. LineChanged and SelectorWord act only on a falling strobe
 * (bit 14). MuxOutput picks the first latched board and tries, in order, the cabled checks, the
 * checks' view of the board, a dead interface, the bench, the cell model, the filtered current
 * monitor, the plant, and last the fixed analog record values. PlantOutput routes every element it
 * reads through a Path that sums noise power and notes faults. All of it works on TheRack under
 * Lock.
 */
#include "platform/head/VexaNHeadProtocol.h"

#include "platform/head/VexaNHeadChecksLocal.h"

#include <algorithm>
#include <cmath>

namespace vexan_sim {

// Guards TheRack and the layers' file-scope state.
std::mutex Lock;
Rack TheRack;

namespace {

// Words 0..13 take the 8-bit data directly. Words 14..23 are 12-bit values built from nibbles: the
// even index plus bit 6 picks the word, bits 4..5 pick the nibble, and slot 3 copies the pending
// value into the image; e.g. data 0x25 at index 16 sets bits 8..11 of pending[16] to 5. Words from
// 24 on split the byte into two 4-bit words e and e + 1.
void Take(Board& b, int32_t index, uint8_t data) {
  if (index < 14) {
    b.image[index] = data;
  } else if (index < 24) {
    const int32_t e = index & 0x3E;
    const int32_t target = e + ((data & 0x40) != 0 ? 1 : 0);
    const int32_t nibble = (data >> 4) & 3;
    if (nibble == 3) {
      b.image[target] = b.pending[target];
    } else {
      const uint16_t mask = static_cast<uint16_t>(15u << (nibble * 4));
      b.pending[target] = static_cast<uint16_t>((b.pending[target] & ~mask) | ((data & 15u) << (nibble * 4)));
    }
  } else {
    const int32_t e = index & 0x3E;
    b.image[e] = data & 15;
    b.image[e + 1] = static_cast<uint16_t>(data >> 4);
  }
}

}  // namespace

void Clear(Rack& r) {
  for (Board& b : r.boards) {
    for (uint16_t& w : b.image) w = 0;
    for (uint16_t& w : b.pending) w = 0;
  }
  // The strobe starts high, so the first value with bit 14 clear counts as a falling edge.
  r.line = 0x4000;
  r.statoPWords = 0;
  r.words.clear();
  for (int32_t i = 0; i < 4; ++i) {
    r.clipInput[i] = -1;
    r.clipping[i] = false;
    r.clipStuck[i] = false;
  }
  r.selector = Selector{};
  r.analogOn = false;
  r.analog = VexaNAnalog_HeadSim{};
  r.plantOn = false;
  r.plant = VexaNPlant_HeadSim{};
  r.plantState = PlantState{};
  ClearFilters(r);
  r.largeSelected = false;
  r.smallSelected = false;
}

namespace {

// A board selects an EEPROM while it is latched and word 45 bit 3 is set; word 24 bit 2 tells the
// small one from the large.
bool EEPROMSelected(const Rack& r, bool small) {
  for (int32_t i = 0; i < r.count; ++i) {
    const Board& b = r.boards[i];
    if ((b.image[46] & (1u << i)) != 0 && (b.image[45] & 8) != 0 && ((b.image[24] & 4) != 0) == small) return true;
  }
  return false;
}

}  // namespace

bool LargeSelected(const Rack& r) { return EEPROMSelected(r, false); }
bool SmallSelected(const Rack& r) { return EEPROMSelected(r, true); }

bool LineChanged(Rack& r, uint16_t value) {
  const bool fell = (r.line & 0x4000) != 0 && (value & 0x4000) == 0;
  r.line = value;
  if (!fell) return false;
  if ((value & 0x8000) == 0) {
    for (int32_t i = 0; i < r.count; ++i)
      if ((r.boards[i].image[46] & (1u << i)) != 0) {
        ++r.statoPWords;
        break;
      }
    return false;
  }
  if (r.words.size() < 65536) r.words.push_back(static_cast<uint16_t>(value & 0x3FFF));
  const int32_t index = (value >> 8) & 0x3F;
  const uint8_t data = static_cast<uint8_t>(value & 0xFF);
  if (index >= kWords_VexaNHeadSim) return false;
  for (int32_t i = 0; i < r.count; ++i) {
    Board& b = r.boards[i];
    if (index == 46 || index == 47 || (b.image[46] & (1u << i)) != 0) Take(b, index, data);
  }
  return true;
}

// Bit 6 sets the EEPROM select from bit 11. Bit 7 loads DAC nibbles by slot (bits 12..13), and
// slot 3 assembles the 12-bit DAC value. Any other word sets the position (bits 8..11) and board
// (bits 12..13).
void SelectorWord(Selector& s, uint16_t value) {
  // A word is taken when the strobe (bit 14) falls, with bit 15 clear.
  const bool fell = (s.line & 0x4000) != 0 && (value & 0x4000) == 0;
  s.line = value;
  if (!fell || (value & 0x8000) != 0) return;
  const uint16_t word = value & 0x3FFF;
  s.words.push_back(word);
  if ((word & 0x40) != 0) {
    s.eepromSelected = (word & 0x800) != 0;
  } else if ((word & 0x80) != 0) {
    const int32_t n = (word >> 12) & 3;
    if (n == 3) {
      s.dac = s.nibbles[0] | (s.nibbles[1] << 4) | (s.nibbles[2] << 8);
    } else {
      s.nibbles[n] = static_cast<uint16_t>((word >> 8) & 15);
    }
  } else {
    s.position = (word >> 8) & 15;
    s.board = (word >> 12) & 3;
  }
}

namespace {

constexpr double kFast1Tau = 0.5e-6;

// A xorshift64 step yields 53 bits divided by 2^53; the +0.5 keeps u1 above 0 so the log is
// finite. Box-Muller turns two uniforms into one standard normal value.
double Gauss(uint64_t& state) {
  auto uniform = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  const double u1 = uniform(), u2 = uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Steady current at the pipette: through Rs to the membrane, or through Rs + Rm when there is no
// Cm, plus the pipette capacitance's charging current, minus the compensation networks' charging
// currents and the G-leak current.
double Current(const VexaNCell_HeadSim& m, const VexaNRealised_HeadSim& z, const CellState& c) {
  double i = m.cm > 0.0 ? (c.u - c.vm) / m.rs : c.u / (m.rs + m.rm);
  if (m.tauP > 0.0) i += (m.cp * c.u - c.qp) / m.tauP;
  i -= (z.cfast1 * c.u - c.q1) / kFast1Tau;
  if (z.cfastTau > 0.0) i -= (z.cfast2 * c.u - c.q2) / z.cfastTau;
  if (z.cslow > 0.0) i -= z.gseries * (c.u - c.vs);
  return i - z.gleak * c.u;
}

// Puts every charge at its steady state for the held potential c.u.
void Settle(const VexaNCell_HeadSim& m, const VexaNRealised_HeadSim& z, CellState& c) {
  c.vm = m.rm > 0.0 ? c.u * m.rm / (m.rs + m.rm) : c.u;
  c.qp = m.cp * c.u;
  c.q1 = z.cfast1 * c.u;
  c.q2 = z.cfast2 * c.u;
  c.vs = c.u;
  c.y = Current(m, z, c);
}

// Moves the cell from c.t to t with the pipette potential held at c.u:
// every charge relaxes exactly over each sub-step, the monitor's corner
// follows the current at the sub-step's end; the converter gives the
// monitor's mean over the interval since the last sample.
void Advance(const VexaNCell_HeadSim& m, const VexaNRealised_HeadSim& z, CellState& c, double t) {
  const double dt = t - c.t;
  if (dt < 0.0) c.t = t;  // a new run starts its clock earlier than the last sample
  if (!(dt > 0.0)) return;
  c.t = t;
  // A gap over 2 ms is treated as fully settled, and the mean is the settled current.
  if (dt > 2e-3) {
    Settle(m, z, c);
    c.mean = c.y;
    return;
  }
  // Sub-steps of at most 0.25 us; e.g. a 10 us gap gives 40 steps, and the decay factors are
  // computed once for that step.
  const int32_t steps = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(dt / 0.25e-6)));
  const double h = dt / steps;
  auto decay = [h](double tau) { return tau > 0.0 ? std::exp(-h / tau) : 0.0; };
  const double tauM = m.cm > 0.0 ? m.cm * (m.rm > 0.0 ? m.rs * m.rm / (m.rs + m.rm) : m.rs) : 0.0;
  const double vInf = m.rm > 0.0 ? c.u * m.rm / (m.rs + m.rm) : c.u;
  const double eM = decay(tauM), eP = decay(m.tauP), e1 = decay(kFast1Tau), e2 = decay(z.cfastTau);
  // Without G-series the C-slow node never moves (factor 1).
  const double eS = z.gseries > 0.0 ? decay(z.cslow / z.gseries) : 1.0;
  const double eF = decay(z.filterTau);
  double sum = 0.0;
  for (int32_t k = 0; k < steps; ++k) {
    // The mean current of the sub-step from the charges moved in it.
    const double vm = c.vm, qp = c.qp, q1 = c.q1, q2 = c.q2, vs = c.vs;
    c.vm = vInf + (c.vm - vInf) * eM;
    c.qp = m.cp * c.u + (c.qp - m.cp * c.u) * eP;
    c.q1 = z.cfast1 * c.u + (c.q1 - z.cfast1 * c.u) * e1;
    c.q2 = z.cfast2 * c.u + (c.q2 - z.cfast2 * c.u) * e2;
    c.vs = c.u + (c.vs - c.u) * eS;
    double i = m.cm > 0.0 ? m.cm * (c.vm - vm) / h + (m.rm > 0.0 ? 0.5 * (c.vm + vm) / m.rm : 0.0)
                          : c.u / (m.rs + m.rm);
    i += (c.qp - qp - (c.q1 - q1) - (c.q2 - q2)) / h;
    if (z.cslow > 0.0) i -= z.cslow * (c.vs - vs) / h;
    i -= z.gleak * c.u;
    c.y = i + (c.y - i) * eF;
    sum += c.y;
  }
  c.mean = sum / steps;
}

int32_t ProbeRange(const Board& b);
double OutputGain(const Board& b);

// Realises the compensation from the board's words using nominal element values. C-fast 2's lag is
// (word 36 low nibble + 1) x 0.5 us, e.g. 3 gives 2 us. Filter 1 takes word 28 bit 1 before bit 2,
// and neither gives 100 kHz.
VexaNRealised_HeadSim WordsRealise(const Rack& r, const Board& b) {
  const VexaNPlant_HeadSim& p = r.plant;
  VexaNRealised_HeadSim z;
  z.gain = p.feedback[ProbeRange(b)].nominal * OutputGain(b);
  const double f = (b.image[29] & 8) != 0 ? p.vrefX2.nominal : 1.0;
  z.stimScale = 1.0 / (f * p.stimDacGain.nominal);
  // C-fast 1 and 2 inject through the 1 pF capacitor: their DACs (words 9
  // and 8) plus the switch steps (word 43 bits 0..2, word 37); C-fast 2
  // lags by the tau-2 switch position (word 36) of 0.5 us steps.
  const VexaNNetworks_HeadSim& n = p.networks;
  const double perUnit = p.injCap[1].nominal * n.cfastDacGain.nominal;
  double units1 = b.image[9], units2 = b.image[8];
  for (int32_t k = 0; k < 3; ++k)
    if ((b.image[43] & (1 << k)) != 0) units1 += n.cfast1Steps[k].nominal;
  for (int32_t k = 0; k < 4; ++k)
    if ((b.image[37] & (1 << k)) != 0) units2 += n.cfast2Steps[k].nominal;
  z.cfast1 = perUnit * units1;
  z.cfast2 = perUnit * units2;
  z.cfastTau = ((b.image[36] & 15) + 1) * 0.5e-6;
  // Filter 1 (word 28, one bit per setting): 30 kHz, 10 kHz or 100 kHz.
  const double corner = (b.image[28] & 2) != 0 ? 30e3 : (b.image[28] & 4) != 0 ? 10e3 : 100e3;
  z.filterTau = 1.0 / (2.0 * M_PI * corner);
  return z;
}



// The elements a reading passes: their noise adds up in power, any fault
// drives the reading to full scale.
struct Path {
  double power = 0.0;
  bool fault = false;
  double Use(const VexaNElement_HeadSim& e) {
    power += e.noise * e.noise;
    fault = fault || e.fault;
    return e.value;
  }
};

constexpr double kFullScale = 11.0;  // beyond the converter's range: it reads its full scale

// Word 31 bit 1 gives 4x over bit 0's 2x; with word 30 bit 2 clear the gain is ten times that,
// e.g. only bit 0 set gives 20.
double OutputGain(const Board& b) {
  const bool b0 = (b.image[31] & 1) != 0, b1 = (b.image[31] & 2) != 0;
  const double g = b1 ? 4.0 : b0 ? 2.0 : 1.0;
  return (b.image[30] & 4) != 0 ? g : 10.0 * g;
}

// Range of the probe resistor switches: 0 low, 1 medium, 2 high.
int32_t ProbeRange(const Board& b) {
  // Codes 0 and 1 of word 40 bits 2..3 both mean the low range.
  switch ((b.image[40] >> 2) & 3) {
    case 2: return 1;
    case 3: return 2;
    default: return 0;
  }
}

}  // namespace

// The realised compensation comes from the analog record's callback, else from the words when
// wordsGain is set, else defaults. The pipette potential adds (word 16 - 2048) / 10240, e.g. 3072
// adds 0.1 V. The first call settles the cell, and after one step the new potential is held for
// the next interval. Result is clamped to +/-10 V.
double CellMonitor(Rack& r, const Board& b, const double* daVolts, double time) {
  const VexaNAnalog_HeadSim& a = r.analog;
  const VexaNCell_HeadSim& m = a.cell;
  const VexaNRealised_HeadSim z = a.realised != nullptr ? a.realised() : a.wordsGain ? WordsRealise(r, b) : VexaNRealised_HeadSim{};
  CellState& c = r.cell;
  const double stim = a.stimDac >= 0 && a.stimDac < 8 && z.stimScale != 0.0 ? daVolts[a.stimDac] / z.stimScale : 0.0;
  const double u = stim + (b.image[16] - 2048.0) / 10240.0 - m.pipetteOffset;
  if (!c.started) {
    c.started = true;
    c.t = time;
    c.u = u;
    Settle(m, z, c);
    c.mean = c.y;
  }
  // After a long pause the cell has settled at the potential the outputs
  // hold now, not at the one of the last reading.
  if (time - c.t > 2e-3) c.u = u;
  Advance(m, z, c, time);
  c.u = u;
  const double current = m.noiseCurrent != 0.0 ? c.mean + m.noiseCurrent * Gauss(c.rng) : c.mean;
  const double volts = z.gain * current + m.noise * Gauss(c.rng);
  return std::clamp(volts, -10.0, 10.0);
}

double PlantOutput(Rack& r, const Board& b, int32_t input, const double* daVolts, double time) {
  const VexaNAnalog_HeadSim& a = r.analog;
  const VexaNPlant_HeadSim& p = r.plant;
  PlantState& st = r.plantState;
  Path path;
  auto da = [daVolts](int32_t channel) { return channel >= 0 && channel < 8 ? daVolts[channel] : 0.0; };
  const bool testInside = (b.image[45] & 1) == 0;
  const double t = testInside ? da(a.testDac) : 0.0;
  const bool x2 = (b.image[29] & 8) != 0;
  auto u = [&]() { return da(a.stimDac) + path.Use(p.stimOffset); };
  auto factor = [&]() { return x2 ? path.Use(p.vrefX2) : 1.0; };
  // The test integrator's configuration; a change restarts its settling.
  const int32_t config = ((b.image[39] >> 2) & 3) | (((b.image[42] >> 2) & 3) << 2);
  if (config != st.integratorConfig) {
    st.integratorConfig = config;
    st.integratorSwitched = time;
  }
  double volts = 0.0;
  if (input == a.vmonAdc) {
    const double vp = factor() * path.Use(p.stimDacGain) * u();
    // Word 33 bit 0 selects the x100 path with its offset; otherwise the monitor is 10 x the
    // pipette command.
    volts = (b.image[33] & 1) != 0 ? path.Use(p.vmonX100Gain) * vp - path.Use(p.vmonOffset) : 10.0 * vp;
    volts += FiltersVmonOffset(r, b);
  } else {
    if ((b.image[45] & 4) != 0) return 0.0;  // the multiplexer is not on its input
    double in = 0.0;
    // The self-test and filter layers answer first, and the plant's own inputs only when neither
    // does.
    if (!ChecksMuxInput(r, b, b.image[41], daVolts, time, in) && !FiltersMuxInput(r, b, b.image[41], daVolts, time, in))
      switch (b.image[41]) {
      case 0: {
        const double f = factor();
        double scale = 0.0;
        if ((b.image[32] & 1) != 0) {
          const double zero = path.Use(p.stimScaleZero), k = path.Use(p.stimScaleGain);
          scale = k != 0.0 ? t * (b.image[4] - zero) / (k * 255.0) * b.image[5] / 255.0 : 0.0;
        }
        const double zero = path.Use(p.vpOffsetZero), span = path.Use(p.vpOffsetScale);
        in = f * (path.Use(p.stimDacGain) * u() + scale) + (span != 0.0 ? (b.image[16] - zero) / span : 0.0) -
             path.Use(p.probeVolts);
        in += NetworkInput(p, st, b.image, 0, 0.0, t * path.Use(p.feedback[ProbeRange(b)]) / 1e9, time);
        break;
      }
      case 3: in = NetworkInput(p, st, b.image, 3, factor() * path.Use(p.stimDacGain) * u(), 0.0, time); break;
      case 4: {
        const double settle = path.Use(p.integratorSettle);
        in = time - st.integratorSwitched < settle ? 5.0 : 0.0;
        in += NetworkInput(p, st, b.image, 4, factor() * path.Use(p.stimDacGain) * u(), 0.0, time);
        break;
      }
      case 1: in = a.supply; break;
      case 5: in = path.Use(p.offsetReference); break;
      case 6: in = -path.Use(p.probeVolts) / 1.33; break;
      case 10: in = a.stimGain * u(); break;
      case 13: in = path.Use(p.testPath) * t + path.Use(p.testOffset); break;
      case 14: {
        const int32_t range = ProbeRange(b);
        const double rf = path.Use(p.feedback[range]);
        const int32_t code = (b.image[42] >> 2) & 3;
        double current = 0.0;
        if ((b.image[39] & 4) != 0 && code != 0) {
          // Code 1 uses injCap[1], code 2 injCap[2] and code 3 injCap[0].
          const double c = path.Use(p.injCap[code == 1 ? 1 : code == 2 ? 2 : 0]);
          current = -c * path.Use(p.integratorRate) * factor() * t;
        }
        const double leak = NetworkInput(p, st, b.image, 14, factor() * path.Use(p.stimDacGain) * u(), 0.0, time);
        in = OutputGain(b) * (MonitorHF(p, st, b.image, range, current * rf, time) + leak + path.Use(p.probeOffset[range]) +
                              (b.image[17] - 2048.0) * path.Use(p.probeOffsetStep));
        break;
      }
      case 15: in = t * path.Use(p.feedback[ProbeRange(b)]) / 1e9; break;
      default: break;
    }
    in += ChecksMuxAdd(r, b, b.image[41], daVolts, time);
    double gain = path.Use(p.muxGain);
    if ((b.image[39] & 2) != 0) gain *= path.Use(p.muxX64);
    volts = gain * in + path.Use(p.muxOffset);
  }
  // A faulted element anywhere on the path reads full scale instead of volts.
  if (path.fault) return kFullScale;
  if (path.power > 0.0) volts += std::sqrt(path.power) * Gauss(st.rng);
  return volts;
}

// Only the first latched board answers; FALSE when no board is latched or the input is not one of
// the three assigned inputs. The checks' view replaces both the board and the DA volts for every
// later branch.
bool MuxOutput(Rack& r, int32_t input, const double* daVolts, double time, double& volts) {
  const VexaNAnalog_HeadSim& a = r.analog;
  if (ChecksCabled(r, input, daVolts, time, volts)) return true;
  if (!r.analogOn || (input != a.muxAdc && input != a.imonAdc && input != a.vmonAdc)) return false;
  for (int32_t i = 0; i < r.count; ++i) {
    if ((r.boards[i].image[46] & (1u << i)) == 0) continue;
    Board view;
    double da[8];
    const bool viewed = ChecksView(r, r.boards[i], daVolts, time, view, da);
    const Board& b = viewed ? view : r.boards[i];
    if (viewed) daVolts = da;
    volts = 0.0;
    // A dead interface reads 0 V but still counts as answered.
    if (r.analog.dead) return true;
    if (BenchOutput(r, b, input, daVolts, time, volts)) return true;
    if (a.cell.on && (input == a.imonAdc || (input == a.muxAdc && b.image[41] == 14))) {
      volts = CellMonitor(r, b, daVolts, time);
      return true;
    }
    if (r.plantOn && input == a.imonAdc && FiltersImon(r, b, daVolts, time, volts)) return true;
    if (r.plantOn && (input == a.muxAdc || input == a.vmonAdc)) {
      volts = PlantOutput(r, b, input, daVolts, time);
      return true;
    }
    if (input == a.imonAdc) {
      // Example: word 16 = 3072 with pipetteOffset 0 reads imonPerVolt x 0.1.
      volts = a.imonPerVolt * ((b.image[16] - 2048.0) / 10240.0 - a.pipetteOffset);
      return true;
    }
    if (input == a.vmonAdc) {
      volts = a.vmon;
      return true;
    }
    switch (b.image[41]) {
      case 1: volts = r.analog.supply; break;
      case 5: volts = r.analog.chipSelect; break;
      case 13: {
        const int32_t d = r.analog.testDac;
        volts = r.analog.testOffset + (d >= 0 && d < 8 ? r.analog.testGain * daVolts[d] : 0.0);
        break;
      }
      case 14: {
        const int32_t d = r.analog.stimDac;
        volts = d >= 0 && d < 8 ? r.analog.muxCurrentPerStim * daVolts[d] : 0.0;
        break;
      }
      case 10: {
        const int32_t d = r.analog.stimDac;
        volts = d >= 0 && d < 8 ? r.analog.stimGain * daVolts[d] : 0.0;
        break;
      }
      default: break;
    }
    return true;
  }
  return false;
}

// TRUE when any board's clipping detector is on this input. A detector that is not stuck clears
// after that one reading, so it drives a single sample.
bool ClipInput(Rack& r, int32_t input) {
  bool driven = false;
  for (int32_t i = 0; i < r.count; ++i) {
    if (!r.clipping[i] || r.clipInput[i] != input) continue;
    driven = true;
    if (!r.clipStuck[i]) r.clipping[i] = false;
  }
  return driven;
}

}  // namespace vexan_sim
