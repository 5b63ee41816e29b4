// A simulated Stato P head on the interface's digital lines: board 1
// (Stato P1) and, when fitted, board 2 (Stato P2) decode the command words
// strobed onto the amplifier command port of the simulated Tanq interface
// (platform/tanq/TanqSim.h) into their 64-word register images, the way
// the boards' latches and DACs take them.
//
// A word is taken when its strobe (bit 14) falls; bit 15 (added on a
// Tanq-A) is ignored; bits 8..13 address a register, bits 0..7 are data.
// Each board always takes the words of its own enable register (board 1
// address 14, board 2 address 12; a switch pair) and every other word only
// while enabled (bit 0 of the enable group clear; at power-on both are).
// By the kind of the addressed register:
// - switch groups and unused addresses: a word at an even address sets
//   that group (low nibble) and the odd one above it (high nibble);
// - dual 12-bit DACs (a word at the even address): data bit 6 picks the
//   channel, bits 4..5 the step: 0, 1, 2 hold value bits 0..3, 4..7, 8..11
//   from the low nibble, 3 loads the held value into the DAC;
// - 8-bit DACs and the byte registers 44 and 48: the data byte;
// - 16-bit DACs (42, 43): a word with data 0 loads byte register 48 as
//   high and 44 as low byte.
// Words at the odd address of a pair or a dual DAC reach no chip.
//
// Channel 2 may be absent, a Stato P2, or a VexaT-type amplifier board,
// which takes no Stato P words; beside it the boards leave the words with
// bit 15 (the amplifier's) to it on the command port. The amplifier board
// itself is the rack of platform/head/VexaNHeadSim.h with this head behind
// it (SetBehind_VexaNHeadSim).
//
// Its status word (overload of channel 1 bit 8, of channel 2 bit 9, the
// standby button bit 10) answers on the interface's digital input (the
// status channel 17 of a Tanq-A/B); the other bits read as the interface
// would read them without the head.
//
// Its monitor multiplexer answers on AD input 7: the first enabled board
// whose multiplexer AD output is on (bit 3 of register 35 clear) puts out
// the input its group 41 selects, times 100 with the x100 switch (bit 2 of
// register 27), times the multiplexer gain plus its offset. Inputs: 5 the
// stimulus DA (board 1 output 3, board 2 output 2) through the stimulus
// input scale (register 30 bits 1..3: x1, /5, /50, /500), 8 the 10 V
// reference, 9 ground, 11 the init DAC (register 43, 3200 units per volt
// about 32768), 14 on board 1 the booster sense level; every other input
// reads 0 V. With no board driving it, AD 7 reads the model cell.
// Further inputs (StatoPHeadAnalog gives each its transfer): 0 the
// stimulus after its range and the stimulus filter (registers 62, 63), 1
// the reference output, 2 the counter electrode and 4 the voltage filter
// input in potentiostatic mode, 6 the working electrode and 15 the current
// filter input in galvanostatic mode (all four driven by the init DAC), 12
// the subtraction DAC (register 42).
//
// The monitors: the current monitor (board 1 AD 6, board 2 AD 4) carries
// the model cell's (or the outside cell's) current through the feedback
// resistor, the output gain and the range's gain and lag, or with test DAC
// path 2 the test input (the interface's test output, both boards alike;
// see StatoPHeadConfig::interface) through the output gain; plus its offset
// DAC, minus the subtraction DAC when current subtraction is on. The voltage monitor
// (AD 5, board 2 AD 3) carries the cell potential plus its offset DAC
// times the output gain, minus the subtraction DAC when voltage
// subtraction is on. Further multiplexer nodes: 2 also the control
// amplifier's offset DAC and, out of standby with the open-cell switch, the
// stimulus (through the clamp gain with the stimulus on the counter
// electrode); 3 the IR compensation (board 2: the OCP offset); 6 the
// working-electrode offset DAC; 7 and 13 the test DAC through the current
// and voltage filters (paths 2 and 1); 15 on board 2 the common-mode cell.
//
// A node behind a filter follows its input as a first-order low pass of
// the corner the filter setting selects, in the interface's simulated time
// (so square waves and chirps see a time constant and a -3 dB point);
// the interface takes it with its own timing: on the Loxar D shifted
// before the sample instant and behind the unit's converter lag).
//
// With eeprom set, the head's large EEPROM (platform/head/EEPROMHeadSim.h)
// is attached with it: chip-selected by bit 0 of register 32, its data-out
// on bit 15 of the status channel. The simulation is switched on by a test
// (Attach_StatoPHeadSim) or, with the simulated interface, by the
// environment variable GALVORA_HEAD: "stato-p1" (one board), "stato-p2"
// (two), "stato-p8" (board 1 and a VexaT board).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/tanq/TanqSim.h"

enum StatoPChannel2_HeadSim : int32_t {
  None_StatoPChannel2 = 0,
  StatoP2_StatoPChannel2 = 1,
  VexaT_StatoPChannel2 = 2,
};

// The analogue side of a board as the multiplexer sees it. Every node has
// its nominal transfer here; a test changes one to give the board a known
// error that a self-test step must find.
struct StatoPHeadAnalog {
  double muxGain = 1.0;       // 0: a dead head
  double muxOffset = 0.0;     // volts added after the gain
  double boosterSense = 0.0;  // volts on board 1's multiplexer input 14
  uint16_t status = 0;        // status word bits 8..10
  double ref10V = 10.0;       // the 10 V reference (input 8)
  double muxX100Gain = 100.0;            // the x100 stage
  double muxX100Offset = 0.0;            // volts at the x100 stage's input
  double stimScale[4] = {1.0, 0.2, 0.02, 0.002};  // stimulus input ranges
  double stimOffset[4] = {0, 0, 0, 0};            // volts after the range
  double stimFilterGain[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Corners in Hz of the first-order stimulus filters; 0 passes at once.
  double stimFilterCorner[8] = {20, 600, 2000, 6000, 20000, 60000, 200000, 0};
  double stimFilterOffset = 0.0;
  double internalGround = 0.0;  // the reference output (input 1)
  double initDacGain = 1.0;     // init DAC volts per nominal volt (3200 units)
  double initDacOffset = 0.0;   // volts
  double subtrDacGain = 1.0;
  double subtrDacOffset = 0.0;
  double controlGain = 1.024;   // init DAC to the counter (potentiostatic) or working electrode (galvanostatic)
  double subtrPathGain = 1.0 / 1.024;  // init DAC to the voltage (potentiostatic) or current (galvanostatic) filter input
  // The measuring side: feedback resistors (ohms), current output gains
  // and a gain error per current range, voltage output gains, model cells
  // (ohms: off, 100 Ohm, 10 kOhm, 1 MOhm, the common-mode cell).
  double feedback[3] = {50.0, 5.0e3, 5.0e5};
  double currentOutGain[4] = {1.0, 5.0, 50.0, 500.0};
  double currentRangeGain[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // A phase error per current range: the range's own first-order corner
  // (Hz; 0 none), which lags the current and lowers its gain as the
  // frequency rises.
  double currentRangeCorner[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // With no model cell selected the current monitor carries an outside
  // cell (Rs, Rm || Cm of outsideCell; its couple, gain, offset and noise
  // are not used) driven in simulated time by the head's cell potential,
  // which is the stimulus through the stimulus filter, taken as a straight
  // line between two samples; its current at the sample, as a model cell's;
  // parted in standby. The voltage monitor then carries that potential.
  // A model cell selected meanwhile takes the same potential in the same
  // time, as the control amplifier holds it on whichever cell is in, so
  // that a model cell and an outside resistor of its ohms read alike.
  // Off: an open cell (the model cells read the stimulus at once).
  bool externalCell = false;
  TanqSimCell outsideCell;
  double voltageOutGain[4] = {1.0, 5.0, 50.0, 500.0};
  double modelCell[5] = {0.0, 100.0, 1.0e4, 1.0e6, 1.0e6};
  // Offsets (volts at the node with its trim DAC at mid-scale) and the
  // volts per code of each trim DAC about mid-scale (2047; the 8-bit OCP
  // DAC about 127).
  double weOffset = 0.0, weTrimPerCode = 5.0e-6;
  double coAmpOffset = 0.0, coAmpTrimPerCode = 5.0e-6;
  double currentOffset = 0.0, currentTrimPerCode = -1.0e-5;
  double voltageOffset = 0.0, voltageTrimPerCode = 5.0e-6;
  double irOffset = 0.0, irTrimPerCode = 5.0e-6;
  double irGainPerCode = 0.5 / 4096.0;  // IR node per volt of cell and gain code
  double measuredVoltOffset = 0.0, measuredVoltTrimPerCode = -5.0e-6;
  double ocpOffset = 0.0, ocpTrimPerCode = -1.0e-4;
  // Clamp gain on the counter electrode: off, and on as gain0 + per code.
  double clampGainOff = 1.0, clampGain0 = 0.5, clampGainPerCode = 0.1 / 32.0;
  // Common-mode residual of board 2 per volt of stimulus: the floor and the
  // distance of the CMR DACs from their best codes.
  double cmrFloor = 2.0e-3, cmrPerCode = 2.0e-3;
  double cmr1Best = 2047.0, cmr2Best = 2047.0;
  // First-order corners (Hz) of the current and voltage filters and of the
  // control amplifier per bandwidth setting.
  double currentFilterCorner[7] = {20, 600, 2000, 6000, 20000, 60000, 200000};
  double voltageFilterCorner[7] = {20, 600, 2000, 6000, 20000, 60000, 200000};
  double controlCorner[8] = {30, 100, 1000, 3000, 10000, 30000, 100000, 300000};
  double noise = 0.0;           // rms volts on every output of the head
  uint64_t seed = 1;
};

constexpr int32_t kLoxarDTestDa_StatoPHeadSim = 4;

struct StatoPHeadConfig {
  // Digital output watched: 1 the amplifier command port, 0 the digital
  // output word (Tanq-A).
  int32_t port = 1;
  StatoPChannel2_HeadSim channel2 = None_StatoPChannel2;
  StatoPHeadAnalog analog;
  // The interface the head is wired to; None_TanqSim: the simulated Tanq
  // board itself. On the Loxar D (LoxarD_TanqSim) both boards' test input
  // hangs on the unit's test output, which the program drives as its DA 10
  // and which the unit hands over after its four DA outputs
  // (kLoxarDTestDa_StatoPHeadSim), and the unit takes the monitors with its
  // own timing. A Tanq board has no analog output behind DA 10: there the
  // test input reads 0 V.
  TanqSimBoard interface = None_TanqSim;
  bool eeprom = false;
  int32_t eepromSize = 65536;
};

constexpr int32_t kRegisters_StatoPHeadSim = 64;
constexpr int32_t kWordLog_StatoPHeadSim = 65536;

// The configuration a GALVORA_HEAD value stands for; FALSE when it names
// no Stato P head.
bool FromName_StatoPHeadSim(const char* name, StatoPHeadConfig& config);
// Powers the head up (images zero, both boards enabled, log empty) and
// listens on its port; replaces any other head on the digital lines.
void Attach_StatoPHeadSim(const StatoPHeadConfig& config);
// The Stato P8: the head (board 1, channel 2 the amplifier board) behind a
// rack whose board 1 is the amplifier board of version letter, each with
// EEPROMs of its own on the same lines (platform/head/EEPROMHeadSim.h): the
// rack's are unit 0, the head's large EEPROM (with config.eeprom) unit
// kUnitBehindRack_StatoPHeadSim. PowerUpP8 installs nothing and hands back
// the lines of the whole (so that a caller may hold the simulation's lock);
// AttachP8 installs them on the simulated interface.
constexpr int32_t kUnitBehindRack_StatoPHeadSim = 1;
HeadLines_TanqSim PowerUpP8_StatoPHeadSim(const StatoPHeadConfig& config, TanqSimBoard board, char letter);
void AttachP8_StatoPHeadSim(const StatoPHeadConfig& config, char letter);
// Stops listening and clears everything (the EEPROM attached with it too,
// and the rack of a Stato P8).
void Detach_StatoPHeadSim();
// Whether the attached head carries its EEPROM, and the EEPROM unit it is.
bool EEPROMAttached_StatoPHeadSim();
int32_t EEPROMUnit_StatoPHeadSim();
// Changes the analogue side and the status word of the attached head.
void SetAnalog_StatoPHeadSim(const StatoPHeadAnalog& analog);
// The volts the head puts on AD input 7 now (FALSE: no board drives it),
// from the volts of the interface's analog outputs 0..7.
bool MuxOutput_StatoPHeadSim(const double* daVolts, double& volts);
bool Attached_StatoPHeadSim();
// Every word taken off the port, as strobed (bit 14 set), oldest first.
std::vector<uint16_t> Words_StatoPHeadSim();
void ClearWords_StatoPHeadSim();
// Whether board 1 or 2 is a Stato P board here.
bool Fitted_StatoPHeadSim(int32_t board);
// Its decoded register image (all zero for a board not fitted).
std::vector<uint16_t> Image_StatoPHeadSim(int32_t board);
// One word of it; -1 for a board not fitted or an address outside 0..63.
int32_t Register_StatoPHeadSim(int32_t board, int32_t address);
// Whether the board takes words beyond its enable register.
bool Enabled_StatoPHeadSim(int32_t board);
