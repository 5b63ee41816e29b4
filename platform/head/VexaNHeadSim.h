// A simulated rack of 1 to 4 amplifier boards on the amplifier command port
// of the simulated interface (platform/tanq/TanqSim.h). Each board decodes
// the strobed command words that carry bit 15 into its 48-word image as the
// hardware does: words 0..13 take the data byte, the 12-bit DACs of words
// 14..23 collect three nibbles (bit 6 of the byte picks the odd DAC of the
// pair, bits 4..5 count the nibble) and take the value on the latch byte
// (48 or 112), words 24..47 take a pair byte (even word in the low nibble,
// odd word in the high one). Word 46 (the board latch) reaches every board;
// any other word only the boards whose latch bit is set.
//
// The rack's serial EEPROMs are those of EEPROMHeadSim.h on the command
// port's lines: while a latched board has word 45 bit 3 (data path) set,
// word 24 bit 2 clear selects the large EEPROM and set lets the small one
// hear its chip select.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/head/EEPROMHeadSim.h"
#include "platform/tanq/TanqSim.h"

constexpr int32_t kWords_VexaNHeadSim = 48;

// The rack also counts the words without bit 15 (Stato P command words)
// that arrive while one of its boards is latched, and each board has a
// clipping indicator that drives an analog input of the interface to full
// scale: cleared once a sample has seen it, or stuck. A probe selector may
// listen on a digital output: it takes 16-bit words on the strobe (bit 14,
// bit 15 clear) and decodes position (bits 8..11, board 12..13), EEPROM
// select (bit 6, high with bit 11) and the holding DAC (bit 7: nibble in
// bits 8..11, counter in 12..13, 3 latches the three nibbles).
//
// Listens on the port with boards 0..count - 1 (count held in 1..4), each
// with its version letter; clears every image. With eeprom the rack's
// EEPROMs are attached too (on the same port, answering as config says);
// a largeSize of 0 leaves the rack with the small EEPROM only.
void Attach_VexaNHeadSim(int32_t port, const std::vector<char>& letters, bool eeprom = false,
                         EEPROMHeadConfig config = EEPROMHeadConfig{}, int32_t largeSize = 65536);
// Powers the rack up as Attach does but installs nothing: hands back its
// lines (with the EEPROMs' in front when eeprom) for the caller to install,
// so that a caller may hold the simulation's lock.
HeadLines_TanqSim PowerUp_VexaNHeadSim(int32_t port, const std::vector<char>& letters, bool eeprom = false,
                                       EEPROMHeadConfig config = EEPROMHeadConfig{}, int32_t largeSize = 65536);
void Detach_VexaNHeadSim();
// A head behind the rack on the same lines, as in a Stato P8, whose Stato P
// board shares the command port with the amplifier board: every value on
// the digital outputs reaches it as well, and the analog inputs and
// the digital input word that the rack does not drive are its. Set before
// Attach_VexaNHeadSim; the detach forgets it. NIL parts: nothing behind.
struct Behind_VexaNHeadSim {
  DigitalObserver_TanqSim observer = nullptr;
  AnalogSource_TanqSim analog = nullptr;
  uint16_t (*digital)(int32_t port, uint16_t loopback) = nullptr;
};
void SetBehind_VexaNHeadSim(const Behind_VexaNHeadSim& behind);
// Word of a board's image; -1 for a board or word that does not exist.
int32_t Word_VexaNHeadSim(int32_t board, int32_t index);
std::vector<uint16_t> Image_VexaNHeadSim(int32_t board);
char Letter_VexaNHeadSim(int32_t board);

int32_t StatoPWords_VexaNHeadSim();
// The amplifier words (bit 15) taken off the port since the attach, oldest
// first: word index in bits 8..13, data in bits 0..7 (at most 65536).
std::vector<uint16_t> Words_VexaNHeadSim();
// Board's indicator on the analog input (-1: off); without a rack EEPROM.
void SetClipping_VexaNHeadSim(int32_t board, int32_t input, bool stuck);
void AttachSelector_VexaNHeadSim(int32_t port);
struct SelectorView_VexaNHeadSim {
  int32_t position;  // index, -1 none yet
  int32_t board;
  int32_t dac;  // latched value, -1 none yet
  bool eepromSelected;
  std::vector<uint16_t> words;  // every word taken, bits 0..13
};
SelectorView_VexaNHeadSim Selector_VexaNHeadSim();

// A cell on the headstage: the pipette potential u = stimulus DA volts /
// stimScale + the pipette-offset DAC's volts - the pipette offset drives
// the pipette capacitance cp (charging through its own time constant
// tauP) and the series resistance rs into the membrane, cm parallel to
// the leak resistance rm (0: no leak; cm 0: no membrane, rs + rm a plain
// resistor). The current monitor puts out gain x (cell current minus the
// compensating currents) through a first-order corner, averaged by the
// converter over the interval since its last sample, plus seeded Gaussian
// noise of the given rms volts (and of the given rms amperes ahead of the
// gain), clipped at +-10 V.
struct VexaNCell_HeadSim {
  bool on = false;
  double cp = 0.0;       // farads
  double tauP = 2e-6;    // seconds
  double rs = 5e6;       // ohms
  double cm = 0.0;       // farads
  double rm = 0.0;       // ohms
  double pipetteOffset = 0.0;  // volts
  double noise = 0.0;    // rms volts on the current monitor
  double noiseCurrent = 0.0;  // rms amperes of current noise ahead of the gain
  uint64_t seed = 1;
};
// The compensating currents a board's settings realise: C-fast 1 (a fast
// 0.5 us injection), C-fast 2 with its time constant, the C-slow
// capacitor charged through the series conductance (cslow 0: off), the
// monitor's volts per ampere, its corner's time constant and the
// stimulus DAC volts per pipette volt; the leak compensation takes
// gleak x u off the current.
struct VexaNRealised_HeadSim {
  double cfast1 = 0.0, cfast2 = 0.0, cfastTau = 1e-6;
  double cslow = 0.0, gseries = 0.0;
  double gleak = 0.0;
  double gain = 1e9;
  double filterTau = 5e-6;
  double stimScale = 10.0;
};

// The boards' monitor multiplexer: the first latched board puts out the
// input its word 41 selects on one AD input of the interface. Input 1 is
// the board's 5 V supply, input 5 the EEPROM chip-select line (low on a
// board with a chip-selected EEPROM), input 10 the stimulus DA output
// inverted; every other input reads 0 V. With no board latched the AD
// input reads the model cell. Off until set after each attach.
struct VexaNAnalog_HeadSim {
  int32_t muxAdc = 7;       // AD input the multiplexer drives
  int32_t stimDac = 2;      // DA output that reaches the stimulus input
  double supply = 5.0;      // volts on input 1
  double chipSelect = 0.2;  // volts on input 5
  double stimGain = -1.0;   // input 10 = stimGain x stimulus DA volts
  bool dead = false;        // every input reads 0 V
  // The latched board's current monitor on imonAdc (-1: none): a seal
  // between the pipette and the bath, so imonPerVolt x (pipette-offset DAC
  // volts - the pipette offset); the DAC (word 16) puts out
  // (value - 2048) / 10240 V.
  int32_t imonAdc = -1;
  double imonPerVolt = 0.0;
  double pipetteOffset = 0.0;  // volts
  // Multiplexer input 14, the current monitor: muxCurrentPerStim x the
  // stimulus DA volts (a resistor as cell).
  double muxCurrentPerStim = 0.0;
  // Multiplexer input 13, the test DAC's output: testOffset + testGain x
  // the volts of DA output testDac.
  int32_t testDac = 0;
  double testGain = 0.0;
  double testOffset = 0.0;
  // The voltage monitor on vmonAdc (-1: none) reads vmon volts.
  int32_t vmonAdc = -1;
  double vmon = 0.0;
  // The model cell behind the headstage (when cell.on, it drives imonAdc
  // and multiplexer input 14 in place of the seal and the resistor cell).
  VexaNCell_HeadSim cell;
  // What the latched board's words realise (compensations, gain and
  // filter); without it the model cell has no compensation and unit gain,
  // or, with wordsGain, the gain of the board's probe resistor (word 40,
  // the plant's nominal feedback) times its output gain (words 30, 31),
  // the stimulus scale of its V-ref (word 29 bit 3), the nominal C-fast
  // 1 and 2 its words set (words 8, 9, 36, 37, 43) and the corner of its
  // filter 1 (word 28).
  VexaNRealised_HeadSim (*realised)() = nullptr;
  bool wordsGain = false;
};
void SetAnalog_VexaNHeadSim(const VexaNAnalog_HeadSim& analog);

// The calibration plant of the latched board, layer by layer, in place of
// the plain multiplexer answers above once set (SetAnalog_VexaNHeadSim
// switches it off again). Each element has its nominal value, the true
// value a test sets (the nominal one until then), the rms volts of seeded
// Gaussian noise it adds to every reading that passes it, and a fault
// switch that drives every reading through it to full scale.
struct VexaNElement_HeadSim {
  double nominal = 0.0;
  double value = 0.0;
  double noise = 0.0;
  bool fault = false;
  VexaNElement_HeadSim() = default;
  explicit VexaNElement_HeadSim(double n) : nominal(n), value(n) {}
};
// The compensation networks' elements (VexaNHeadNetworks.h).
#include "platform/head/VexaNHeadNetworks.h"

// The multiplexer's inputs (word 41) with the plant, u the volts of the
// stimulus DA plus the stimulus offset, t the test DA's volts (reaching the
// board only while word 45 bit 0 is clear), F the V-ref factor (word 29
// bit 3 on: vrefX2, else 1):
//   0  V-ref: F x (stimDacGain x u + the scale path) + (Vp-offset DAC -
//      vpOffsetZero) / vpOffsetScale - probeVolts; the scale path (stimulus
//      source 2, word 32 bit 0) is t x (a - stimScaleZero) / (stimScaleGain
//      x 255) x b / 255 of the stimulus-scale DAC pair a, b (words 4, 5)
//   1  the supply of the analog record
//   4  the test integrator: 5 V until integratorSettle seconds after its
//      source or capacitors (words 39, 42) last changed, then 0
//   5  offsetReference            6  -probeVolts / 1.33
//   10 stimGain of the analog record x u (the stimulus output, inverted)
//   13 testPath x t + testOffset
//   14 the current monitor: output gain (words 30, 31) x (-C x integratorRate
//      x F x t x Rf + probeOffset[range] + (probe-offset DAC - 2048) x
//      probeOffsetStep), injecting only from the integrating source (word 39
//      bit 2) through C of word 42 bits 2..3 (1: 1 pF, 2: 10 pF, 3: 0.3 pF);
//      Rf and the range from the probe resistor (word 40 bits 2..3: 0 low,
//      2 medium, 3 high)
//   15 t x Rf / 1e9
// and the compensation networks add to inputs 0, 3, 4 and 14
// (VexaNHeadNetworks.h).
// The multiplexer amplifier puts out muxGain (x muxX64 with word 39 bit 1)
// x the input + muxOffset, on its AD input only while word 45 bit 2 is
// clear. The voltage monitor reads 10 x F x stimDacGain x u, with the x100
// switch (word 33 bit 0) vmonX100Gain x F x stimDacGain x u - vmonOffset.
struct VexaNPlant_HeadSim {
  uint64_t seed = 1;
  VexaNElement_HeadSim muxGain{1.0}, muxOffset{0.0}, muxX64{64.0};
  VexaNElement_HeadSim offsetReference{0.0};
  VexaNElement_HeadSim testPath{1.0}, testOffset{0.0};
  VexaNElement_HeadSim stimDacGain{0.1}, vrefX2{5.0};
  VexaNElement_HeadSim stimScaleZero{128.0}, stimScaleGain{-10.0};
  VexaNElement_HeadSim stimOffset{0.0};  // volts added to the stimulus DA
  VexaNElement_HeadSim vpOffsetZero{2048.0}, vpOffsetScale{10240.0};
  VexaNElement_HeadSim probeVolts{0.0};
  VexaNElement_HeadSim probeOffset[3] = {VexaNElement_HeadSim{0.0}, VexaNElement_HeadSim{0.0},
                                         VexaNElement_HeadSim{0.0}};
  VexaNElement_HeadSim probeOffsetStep{0.15e-3};
  VexaNElement_HeadSim vmonX100Gain{100.0}, vmonOffset{0.0};
  VexaNElement_HeadSim integratorSettle{0.5}, integratorRate{250.0};
  VexaNElement_HeadSim injCap[3] = {VexaNElement_HeadSim{0.3e-12}, VexaNElement_HeadSim{1e-12},
                                    VexaNElement_HeadSim{10e-12}};
  VexaNElement_HeadSim feedback[3] = {VexaNElement_HeadSim{5e6}, VexaNElement_HeadSim{5e8},
                                      VexaNElement_HeadSim{5e10}};
  VexaNNetworks_HeadSim networks;
};
// Needs the analog record set first (its multiplexer, DA and monitor
// channels are the plant's).
void SetPlant_VexaNHeadSim(const VexaNPlant_HeadSim& plant);
