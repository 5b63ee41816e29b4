/*
 * Adds the self-test terms on top of the plant. ChecksView reshapes the board image and DA volts a
 * sample sees, ChecksMuxInput replaces and ChecksMuxAdd adds to multiplexer inputs, ChecksCabled
 * answers AD inputs wired to the board's sockets, and ChecksClipping and ChecksWordTaken act
 * between samples from the interface's live DA outputs. ChecksOutputs imposes the shorted and lost
 * lines on the user digital output word. All share one Layer under Lock: its Lag members carry
 * filter state across calls, so times must rise, and ChecksView records the sample's DA outputs
 * that the other calls read later.
 */
#include "platform/head/VexaNHeadChecks.h"

#include <algorithm>
#include <cmath>

#include "platform/head/VexaNHeadChecksLocal.h"
#include "platform/tanq/TanqProtocol.h"

namespace vexan_sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A first-order low pass driven by the input held since the last sample.
struct Lag {
  bool started = false;
  double t = 0.0, u = 0.0, y = 0.0;
  // The previous input u is held over dt and decays exactly. It restarts at the input when first
  // used, when time runs backwards, or after 40 time constants, where exp(-40) is negligible. With
  // dt 0 the output is unchanged; with tau 0 or less it is the previous input, one reading late.
  double Step(double time, double input, double tau) {
    const double dt = time - t;
    if (!started || dt < 0.0 || (tau > 0.0 && dt > 40.0 * tau)) {
      // At rest, or long enough for the input of now to have settled.
      started = true;
      y = input;
    } else if (dt > 0.0) {
      y = tau > 0.0 ? u + (y - u) * std::exp(-dt / tau) : u;
    }
    t = time;
    u = input;
    return y;
  }
};

struct Layer {
  bool on = false;
  VexaNChecks_HeadSim c;
  // stim holds two cascaded lags, slow one per tail network, f1 the mux 7 filter 1, outF1 filter 1
  // of t for mux 14, hf the mux 15 lag, cfast2 the C-fast 2 lag.
  Lag stim[2], slow[2], f1, outF1, hf, cfast2;
  // Sample-and-hold state, updated by ChecksWordTaken and read by ChecksCabled.
  bool holdFollowing = false;
  double held = 0.0;
  bool cabledRead = false;  // a socket's reading in progress: no cables inside it
  // The interface's DA outputs of the reading in progress, as the cables
  // carry them (the board's own view may put the test input in place of
  // the test DAC's channel).
  double outputs[8] = {};
};

Layer layer;  // under Lock

bool Bit(const Board& b, int32_t word, int32_t bit) { return (b.image[word] & (1u << bit)) != 0; }

double Da(const double* daVolts, int32_t channel) { return channel >= 0 && channel < 8 ? daVolts[channel] : 0.0; }

// The interface's DA output now, for the parts that act between samples
// (under the interface's lock).
double DaNow(int32_t channel) {
  if (channel < 0 || channel > 7) return 0.0;
  return tanq_sim::Current().cells[channel].vout;
}

// The first board i whose word 46 has bit i set, or null when no board is latched.
const Board* Latched(Rack& r) {
  for (int32_t i = 0; i < r.count; ++i)
    if ((r.boards[i].image[46] & (1u << i)) != 0) return &r.boards[i];
  return nullptr;
}

double TestVolts(const Rack& r, const Board& b, const double* daVolts) {
  return Bit(b, 45, 0) ? 0.0 : Da(daVolts, r.analog.testDac);
}

// Example: word 30 bit 2 clear and word 31 bit 0 set give 3 + 1 = 4, so outGain[4].
int32_t GainIndex(const Board& b) {
  return (Bit(b, 30, 2) ? 0 : 3) + (Bit(b, 31, 1) ? 2 : Bit(b, 31, 0) ? 1 : 0);
}

double Factor(const Rack& r, const Board& b) { return Bit(b, 29, 3) ? r.plant.vrefX2.value : 1.0; }

double Command(const Rack& r, const Board& b, const double* daVolts) {
  return Factor(r, b) * r.plant.stimDacGain.value * (Da(daVolts, r.analog.stimDac) + r.plant.stimOffset.value);
}

// The lowest set bit of word 28 bits 0..3 picks the setting, 0 when none is set; the corner is
// floored at 1 Hz. 10 kHz gives tau of about 15.9 us.
double Filter1Tau(const Board& b) {
  int32_t setting = 0;
  for (int32_t i = 0; i < 4; ++i)
    if (Bit(b, 28, i)) {
      setting = i;
      break;
    }
  return 1.0 / (kTwoPi * std::max(layer.c.f1Corner[setting].value, 1.0));
}

// The scale path of the stimulus-scale DAC pair (words 4, 5).
double ScalePath(const Rack& r, const Board& b) {
  const double k = r.plant.stimScaleGain.value;
  // Example: gain 2, word 4 at 255 above stimScaleZero and word 5 = 255 give 255 / 510 x 1 = 0.5.
  // A zero gain yields 0.
  return k != 0.0 ? (b.image[4] - r.plant.stimScaleZero.value) / (k * 255.0) * b.image[5] / 255.0 : 0.0;
}

// Sums steps[k] for each set bit k of code below N; code 5 gives steps[0] + steps[2].
template <int32_t N>
double Steps(const VexaNElement_HeadSim (&steps)[N], int32_t code) {
  double sum = 0.0;
  for (int32_t k = 0; k < N; ++k)
    if ((code & (1 << k)) != 0) sum += steps[k].value;
  return sum;
}

// The C-slow amplifier's output into the injection capacitors selected.
double CSlowInjection(Rack& r, const Board& b, const double* daVolts, double time, const VexaNElement_HeadSim (&k)[3]) {
  // Bit 0 from word 42 bit 0, bit 1 from word 42 bit 1, bit 2 from word 43 bit 3.
  const int32_t code = (Bit(b, 42, 0) ? 1 : 0) | (Bit(b, 42, 1) ? 2 : 0) | (Bit(b, 43, 3) ? 4 : 0);
  if (code == 0) return 0.0;
  const double out = NetworkInput(r.plant, r.plantState, b.image, 3, Command(r, b, daVolts), 0.0, time);
  return out * Steps(k, code);
}

}  // namespace

void ClearChecks() { layer = Layer{}; }

// Returns false while off so the caller keeps the unaltered board and volts. The raw DA volts are
// recorded before the stimulus lags alter the copy.
bool ChecksView(Rack& r, const Board& b, const double* daVolts, double time, Board& view, double* da) {
  if (!layer.on) return false;
  view = b;
  for (int32_t i = 0; i < 8; ++i) da[i] = layer.outputs[i] = daVolts[i];
  const int32_t stim = r.analog.stimDac;
  if (stim >= 0 && stim < 8) {
    // Two equal lags put their -3 dB point at 0.6436 of their own corner.
    const double corner = std::max(layer.c.stimFilter[Bit(b, 33, 2) ? 1 : 0].value, 1.0) / 0.6436;
    const double tau = 1.0 / (kTwoPi * corner);
    da[stim] = layer.stim[1].Step(time, layer.stim[0].Step(time, da[stim], tau), tau);
  }
  const int32_t test = r.analog.testDac;
  if (Bit(b, 45, 0) && layer.c.cables.testInput >= 0 && test >= 0 && test < 8) {
    // The test input drives the test range's integrator in place of the
    // test DAC.
    view.image[45] = static_cast<uint16_t>(view.image[45] & ~1u);
    if ((b.image[42] & 12) != 0) view.image[39] = static_cast<uint16_t>(view.image[39] | 4u);
    da[test] = Da(daVolts, layer.c.cables.testInput);
  }
  return true;
}

bool ChecksMuxInput(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time, double& in) {
  if (!layer.on) return false;
  const VexaNChecks_HeadSim& c = layer.c;
  const double t = TestVolts(r, b, daVolts);
  switch (mux) {
    case 2:
    case 4: {
      if (Bit(b, 39, 2)) return false;  // the test integrator's
      const VexaNNetworks_HeadSim& n = r.plant.networks;
      const double v = Command(r, b, daVolts);
      // C-fast 1 DAC (word 9) plus the steps of word 43 bits 0..2; C-fast 2 DAC (word 8) plus word
      // 37 bits 0..3.
      const double one = b.image[9] + Steps(n.cfast1Steps, b.image[43] & 7);
      const double two = b.image[8] + Steps(n.cfast2Steps, b.image[37] & 15);
      const double tau = c.cfast2Lag.value + Steps(c.tau2Steps, b.image[36] & 15);
      // Only the C-fast 2 part lags.
      const double cfast = n.cfastDacGain.value * (one * v + layer.cfast2.Step(time, two * v, tau));
      const bool high = Bit(b, 29, 2);
      if (mux == 4) {
        in = (high ? 0.0 : cfast) + CSlowInjection(r, b, daVolts, time, c.cslowTo1pF);
      } else {
        in = c.stimTo10pF.value * v + (high ? c.cfastHigh.value * cfast : 0.0) +
             CSlowInjection(r, b, daVolts, time, c.cslowTo10pF);
      }
      return true;
    }
    case 7: {
      const double p = Bit(b, 26, 1) ? t : 0.0;
      // Flooring the tau DACs at 1 keeps the divisions finite; an amplitude DAC at 128 gives no
      // tail.
      const double tf = std::max<double>(1.0, b.image[0]), ts = std::max<double>(1.0, b.image[2]);
      const double t1 = c.tauFast[Bit(b, 26, 2) ? 1 : 0].value * 255.0 / tf;
      const double t2 = c.tauSlow[Bit(b, 26, 3) ? 1 : 0].value * 255.0 / ts;
      const double a1 = (128.0 - b.image[1]) / (3.0 * tf), a2 = (128.0 - b.image[3]) / (3.0 * ts);
      const double q = p + a1 * layer.slow[0].Step(time, p, t1) + a2 * layer.slow[1].Step(time, p, t2);
      in = layer.f1.Step(time, q, Filter1Tau(b)) + (b.image[17] - 2048.0) * c.probeOffsetStep.value;
      return true;
    }
    case 11: {
      double x = Bit(b, 32, 0) ? t : 0.0;
      // The cable carries the unfiltered DA recorded by ChecksView; stimInput -1 gives 0 V.
      if (Bit(b, 32, 1)) x += ScalePath(r, b) * Da(layer.outputs, c.cables.stimInput);
      in = c.bufferGain.value * x;
      return true;
    }
    case 15: {
      const double tau = 1.0 / (kTwoPi * std::max(c.hfCorner.value, 1.0));
      in = c.hfGain[b.image[27] & 3].value * layer.hf.Step(time, t, tau);
      return true;
    }
    default: return false;
  }
}

double ChecksMuxAdd(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time) {
  if (!layer.on) return 0.0;
  const VexaNChecks_HeadSim& c = layer.c;
  const double t = TestVolts(r, b, daVolts);
  switch (mux) {
    case 10: return Bit(b, 32, 0) ? ScalePath(r, b) * t : 0.0;
    case 14: {
      const double g = c.outGain[GainIndex(b)].value;
      double x = Bit(b, 26, 1) ? c.probeToImon.value * t : 0.0;
      // Stepped every call even with word 27 bit 3 clear, so its state stays current when the bit
      // is set.
      const double out = layer.outF1.Step(time, t, Filter1Tau(b));
      if (Bit(b, 27, 3)) x += out;
      double add = g * x;
      if (Bit(b, 24, 1)) add += c.extCCGain.value * Da(layer.outputs, c.cables.extCCInput);
      return add;
    }
    default: return 0.0;
  }
}

// Works from the interface's live test DA, not a sample's volts. The output amplifier (word 27 bit
// 3) wins over the probe output; with the test DAC cut off (word 45 bit 0) there is no clip.
bool ChecksClipping(Rack& r, int32_t input) {
  if (!layer.on || layer.c.clipLevel.fault || input != layer.c.clipInput) return false;
  const Board* b = Latched(r);
  if (b == nullptr || Bit(*b, 45, 0)) return false;
  const double t = DaNow(r.analog.testDac);
  double drive = 0.0;
  if (Bit(*b, 27, 3))
    drive = 1.0;
  else if (Bit(*b, 26, 1))
    drive = layer.c.probeDrive.value;
  return std::fabs(layer.c.outGain[GainIndex(*b)].value * drive * t) > layer.c.clipLevel.value;
}

// On the change from following to holding it captures shGain x the live test DA; called as each
// word is taken, so it sees every clearing of word 45 bit 0.
void ChecksWordTaken(Rack& r) {
  if (!layer.on) return;
  const Board* b = Latched(r);
  if (b == nullptr) return;
  const bool following = Bit(*b, 45, 0) || layer.c.shGain.fault;
  if (layer.holdFollowing && !following) layer.held = layer.c.shGain.value * DaNow(r.analog.testDac);
  layer.holdFollowing = following;
}

bool ChecksCabled(Rack& r, int32_t input, const double* daVolts, double time, double& volts) {
  // cabledRead stops recursion: read calls MuxOutput, which may come back here for the same input.
  if (!layer.on || !r.analogOn || input < 0 || layer.cabledRead) return false;
  const VexaNCables_HeadSim& k = layer.c.cables;
  const VexaNAnalog_HeadSim& a = r.analog;
  if (input == k.sampleHold) {
    const Board* b = Latched(r);
    const bool following = b != nullptr && (Bit(*b, 45, 0) || layer.c.shGain.fault);
    volts = following ? layer.c.shGain.value * Da(daVolts, a.testDac) : layer.held;
    return true;
  }
  if (input == k.bitNetwork) {
    // The user digital output word: the third port of the Tanq-H's first
    // rack, the one digital word elsewhere.
    const tanq_sim::Board& board = tanq_sim::Current();
    const uint16_t word = board.digOut[tanq_sim::Kind(board) == TanqH_TanqSim ? 2 : 0];
    double share = 0.0;
    for (int32_t i = 0; i < 8; ++i)
      if ((word & (1u << i)) != 0) share += (2.0 + i) / 20.0;
    volts = layer.c.v0.value * (1.0 - share);
    return true;
  }
  auto read = [&](int32_t native) {
    volts = 0.0;
    // An unset native AD input reads 0 V.
    if (native < 0) return;
    layer.cabledRead = true;
    MuxOutput(r, native, daVolts, time, volts);
    layer.cabledRead = false;
  };
  if (input == k.vmon) {
    read(a.vmonAdc);
    return true;
  }
  if (input == k.imon2) {
    read(a.imonAdc);
    return true;
  }
  if (input == k.imon1) {
    // The output amplifier, inverted, as multiplexer input 14 shows it.
    Board* b = const_cast<Board*>(Latched(r));
    if (b == nullptr) {
      volts = 0.0;
      return true;
    }
    // Mux word 41 is set to 14 and word 45 bit 2 cleared only for the read, then restored before
    // the inverted result is returned.
    const uint16_t mux = b->image[41], q = b->image[45];
    b->image[41] = 14;
    b->image[45] = static_cast<uint16_t>(q & ~4u);
    read(a.muxAdc);
    b->image[41] = mux;
    b->image[45] = q;
    volts = -volts;
    return true;
  }
  return false;
}

// Applies after the word is written: either bit of a shorted pair sets both, then the lost bit is
// cleared, so it stays low even when shorted to a high line.
void ChecksOutputs() {
  if (!layer.on) return;
  const VexaNChecks_HeadSim& c = layer.c;
  tanq_sim::Board& board = tanq_sim::Current();
  uint16_t& value = board.digOut[tanq_sim::Kind(board) == TanqH_TanqSim ? 2 : 0];
  if (c.shortedA >= 0 && c.shortedA < 16 && c.shortedB >= 0 && c.shortedB < 16) {
    const uint16_t pair = static_cast<uint16_t>((1u << c.shortedA) | (1u << c.shortedB));
    if ((value & pair) != 0) value = static_cast<uint16_t>(value | pair);
  }
  if (c.lostBit >= 0 && c.lostBit < 16) value = static_cast<uint16_t>(value & ~(1u << c.lostBit));
}

}  // namespace vexan_sim

void SetChecks_VexaNHeadSim(const VexaNChecks_HeadSim& checks) {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(Lock);
  layer = Layer{};
  layer.c = checks;
  // The layer stays off if the plant is not on yet.
  layer.on = TheRack.plantOn;
}

void SetCables_VexaNHeadSim(const VexaNCables_HeadSim& cables) {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(Lock);
  // Only the cables change; filter and hold state are kept.
  layer.c.cables = cables;
}

VexaNCables_HeadSim Cables_VexaNHeadSim() {
  using namespace vexan_sim;
  std::lock_guard<std::mutex> l(Lock);
  return layer.c.cables;
}
