// The simulated interface behind the Tanq driver framework calls
// (platform/tanq/TanqApi.h): one Tanq-A board, one Tanq-B board or one or
// two Tanq-H / Loxar H racks, chosen at run time. Switched on by the
// environment variable GALVORA_SIMULATE (read at the first framework call)
// or by a test through Configure_TanqSim; switched off, the framework is
// absent.
//
// GALVORA_SIMULATE values: "tanq-a", "tanq-b", "tanq-h" (one Tanq-H rack),
// "tanq-h2" (two), "loxar-h" (one Loxar H rack), "loxar-h2" (two). Any
// other value, or none, leaves the framework absent.
//
// What the simulated board does (the rules the board layer relies on):
// - Time: the sample clock is the program's clock (Now_PClock, which the
//   core points at its replaceable clock source). Samples owed = elapsed
//   time / step time; they are produced when any framework call looks.
// - Tanq-A and Tanq-B: one sequence of steps; each step outputs the next
//   DA FIFO sample on the step's output and converts the step's input into
//   the AD FIFO. The AD converter is pipelined: after every
//   InitializeAcquisition the first samples of a run are pipeline samples
//   (Tanq-A 5, Tanq-B 3 + 2 x sequence length, 5 for a sequence of 1), and
//   the FIFO counter also counts the conversion in progress. A DA FIFO
//   that runs empty holds each output at its last value. An AD FIFO that
//   is full drops further samples and sets the overflow flag, which stays
//   set until the next InitializeAcquisition. On Tanq-B, outputs take
//   their new values at a sequence word with the update bit.
// - Tanq-H: one FIFO per channel, all channels of a run sampled once per
//   sample interval; the FIFO size is shared by the AD channels of a run.
//   Single scans run at once, inside the call.
// - A start with external trigger waits until ReleaseTrigger_TanqSim.
// - Model cell: DA output k of a rack drives a cell of a series resistor
//   Rs and a membrane Rm || Cm; AD inputs k and k + 4 of that rack read
//   offset + gain x (cell current), plus seeded Gaussian noise. Converter
//   values clip at full scale (+-10.24 V x the Tanq-B range gain) and
//   set the clipping flags.
// - Digital port: the digital input word reads back the digital output
//   word; the amplifier status input reads 0.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/tanq/TanqPath.h"

enum TanqSimBoard : int32_t {
  None_TanqSim = 0,
  TanqA_TanqSim = 1,
  TanqB_TanqSim = 2,
  TanqH_TanqSim = 3,
  // Not a Tanq board: the simulated Loxar D unit (platform/loxard/), named
  // here for the heads that sit on its lines as on a Tanq board's.
  LoxarD_TanqSim = 4,
};

struct TanqSimCell {
  double gain = 1.0e7;    // volts per ampere of cell current
  double offset = 0.0;    // volts
  double rs = 1.0e6;      // series resistance, ohms
  double rm = 9.0e6;      // membrane resistance, ohms
  double cm = 1.0e-9;     // membrane capacitance, farads (0: none)
  double noise = 0.0;     // rms volts
  uint64_t seed = 1;
  // A reversible couple confined to the electrode's surface, across Cm
  // (switched on with couple; Cm must not be 0): with theta = nF(E - E0)/RT
  // of the membrane voltage E it carries Q (nF/RT) dE/dt e^theta /
  // (1 + e^theta)^2, Q = nFA Gamma the charge of the whole layer.
  bool couple = false;
  double e0 = 0.0;              // volts
  double charge = 1.0e-6;       // coulombs
  int32_t electrons = 1;
  double temperature = 298.15;  // kelvin
};

struct TanqSimConfig {
  TanqSimBoard board = None_TanqSim;
  int32_t deviceNumber = 0;         // the number the board answers to
  int32_t racks = 1;                // Tanq-H: 1 or 2
  uint32_t serial[2] = {0x00120001u, 0x00120002u};  // Tanq-H racks
  int32_t versionMajor = 20;
  int32_t versionMinor = 3;
  int32_t refusedOpens = 0;         // opens that fail before one succeeds
  int32_t linkDownInits = 0;        // Tanq-H: initialisations with the link down
  bool frozen = false;              // the FIFO counter never counts
  double speed = 1.0;               // Tanq-A/B clock tick divided by this (benchmarks of faster boards)
  TanqSimCell cell;
  // On: a measurement path with the board's timing (platform/tanq/TanqPath.h)
  // in place of the model cell and of any head's analogue outputs.
  TanqSimPath path;
};

// The configuration a GALVORA_SIMULATE value stands for (board None for
// an unknown value).
TanqSimConfig FromName_TanqSim(const char* name);
// The cell that a GALVORA_CELL value stands for, put into cell: "couple",
// the redox cell of `make run` (CoupleCell_TanqSim; the noise stays);
// "model" or none, cell as it is. FALSE, cell untouched, for another value.
// The first framework call applies GALVORA_CELL after GALVORA_SIMULATE.
bool CellFromName_TanqSim(const char* name, TanqSimCell& cell);
// The redox cell: a reversible couple confined to the electrode, E0 0 V,
// Q = 1 uC, n = 1, 25 degrees C, across Cm 1 uF behind Rs 100 ohm, Rm
// 1 Gohm; 1e6 V/A on an input without a head. At 0.1 V/s its peaks are
// Q nF v / 4RT = 0.973 uA at E0 on either ramp.
TanqSimCell CoupleCell_TanqSim();
// Installs a simulated interface (board None: the framework is absent);
// everything of a previous one is dropped.
void Configure_TanqSim(const TanqSimConfig& config);
// Back to the state before any configuration: the next framework call
// reads GALVORA_SIMULATE again.
void Reset_TanqSim();
TanqSimConfig Config_TanqSim();
bool Present_TanqSim();

// Hears every value a digital output takes, at the moment the board puts
// it out (port numbered as for DigitalOut_TanqSim), under the
// simulation's lock: a simulated head on the digital lines installs it.
// NIL: nobody listens.
using DigitalObserver_TanqSim = void (*)(int32_t port, uint16_t value);
void SetDigitalObserver_TanqSim(DigitalObserver_TanqSim observer);

// Gives the volts of an analog input in place of the model cell (a head on
// the lines whose outputs reach the converter), called under the
// simulation's lock with the volts of the analog outputs 0..7; FALSE leaves
// the model cell's value. NIL: the model cell alone.
using AnalogSource_TanqSim = bool (*)(int32_t input, const double* daVolts, double& volts);
void SetAnalogSource_TanqSim(AnalogSource_TanqSim source);
// The observer and the analog source installed now (NIL: none), so that a
// device added to the lines can pass on what it does not answer itself.
DigitalObserver_TanqSim GetDigitalObserver_TanqSim();
AnalogSource_TanqSim GetAnalogSource_TanqSim();
// Inside an analog source: the simulated time in seconds of the sample it
// is asked for (a source with time constants follows it).
double AnalogTime_TanqSim();
// Inside an analog source: the mean current (amperes) through a model cell
// of the configuration (Rs, Rm || Cm, the couple) since the previous call,
// the cell driven by volts from the previous call's time to the sample's
// time (AnalogTime_TanqSim); volts that are no number leave the cell open.
// A head that applies its own potential across the model cell (the
// simulated potentiostat) reads its current monitor from it: a converter
// behind an averaging input sees the mean over its sample interval. Calls
// at the same time give the same mean again.
double CellCurrent_TanqSim(double volts);
// The same cell computed outside the simulation, for tests that compare
// with it: the state of the cell and one step of it.
struct CellState_TanqSim {
  double vc = 0.0;    // membrane voltage
  double t = 0.0;     // the time the state belongs to
  double mean = 0.0;  // the mean current of the last step
};
// Advances state to time t with volts across the cell and returns the mean
// current of the step (the last mean when no time passed).
double StepCell_TanqSim(const TanqSimCell& cell, CellState_TanqSim& state, double volts, double t);
// The time constant of the installed board's AD input filter (seconds; 0
// without a board): a head whose nodes have time constants of their own
// puts it behind them.
double InputFilterTau_TanqSim();
// Answers in place of the loop-back when a digital input (port numbered as
// for DigitalOut_TanqSim: 0 the digital input word, 1 the amplifier status
// input) is sampled, given what the board would read without it; and says
// whether analog input 0..15 is driven to full scale (so it clips). Called
// under the simulation's lock, after the outputs of the same step. NIL:
// the board's own loop-back.
struct InputSource_TanqSim {
  uint16_t (*digital)(int32_t port, uint16_t loopback) = nullptr;
  bool (*clipped)(int32_t input) = nullptr;
};
void SetInputSource_TanqSim(const InputSource_TanqSim& source);

// A head on the lines as a whole: what it hears, its analogue outputs and
// its digital inputs.
struct HeadLines_TanqSim {
  DigitalObserver_TanqSim observer = nullptr;
  AnalogSource_TanqSim analog = nullptr;
  InputSource_TanqSim input;
};
// Installs all three (all NIL: no head).
void SetHeadLines_TanqSim(const HeadLines_TanqSim& lines);

// For another simulated interface that carries the same head (the Loxar D
// unit): the head installed above hears a digital output, answers for an
// analog input at simulated time t (FALSE: no head drives it) and for a
// digital input, each called under the simulation's lock, as the boards
// here call them.
void HeadDigitalOut_TanqSim(int32_t port, uint16_t value);
bool HeadAnalogIn_TanqSim(int32_t input, const double* daVolts, double t, double& volts);
// FALSE when no head answers on the digital inputs.
bool HeadDigitalIn_TanqSim(int32_t port, uint16_t loopback, uint16_t& value);

// Stops (or restarts) the FIFO counter of the installed board.
void SetFrozen_TanqSim(bool frozen);
// Releases a start that waits for its external trigger.
void ReleaseTrigger_TanqSim();
// Makes the next call of the named framework function (such as
// "TanqB_ReadFIFO" or "Tanq_Start") return the status instead of working.
void InjectStatus_TanqSim(const char* call, int32_t status);

// What a test can observe.
int32_t LastOpenedNumber_TanqSim();          // -1: none opened yet
double DacVolts_TanqSim(int32_t output);     // analog output 0..7
uint16_t DigitalOut_TanqSim(int32_t port);   // 0 digital word, 1 amplifier port, 2 third (rack 2: +3)
int32_t DacFifoCount_TanqSim();              // Tanq-A/B DA samples not yet output
int64_t StepsDone_TanqSim();                 // steps (Tanq-H: scans) since the start

// The log of what the outputs did, for a test that looks at a device on
// the lines (a valve controller, a light source) from the outside: every
// value an analog output or a digital output takes from a direct write
// (Tanq-H single values) or as the first output of a run, then every value
// that differs from the one before, with the simulated time it was taken.
// Installing or resetting the interface empties it; it keeps the newest
// kMaxOutputLog_TanqSim entries.
struct OutputChange_TanqSim {
  double time = 0.0;    // seconds of the program's clock (the sample's time in a run)
  int32_t output = 0;   // 0..7 analog output; 8 + port for a digital output
                        // (port numbered as for DigitalOut_TanqSim)
  double volts = 0.0;   // analog output: its volts
  uint16_t word = 0;    // digital output: its word
};
constexpr int32_t kMaxOutputLog_TanqSim = 65536;
std::vector<OutputChange_TanqSim> OutputLog_TanqSim();
void ClearOutputLog_TanqSim();
