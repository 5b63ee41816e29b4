// The simulated microscope behind the real-time controller library
// (MaxApi.h): one board with the utility program (task 16), the scan
// program (task 18) and the serial-link task (784) to the motor controller,
// the 16384-byte data buffer, the piezo stage and a sample under the probe.
// It runs in the caller's thread and catches up with the program clock
// (platform/PClock.h) at every library call.
//
// Board: parameters and data are byte areas per task, written and read as
// the library passes them. Task 16's procedures: 2 start (and counter
// start), 10, 11, 12 output the Z, X, Y piezo voltage of data 12, 16, 20,
// 13 and 27 the triggers, 14 takes the buffer identifier, 16 loads the
// counter from data 0, 18 sets the shear-force output, 25 switches the
// counter to the encoder of parameter 28, 26 writes the 40-byte state block
// at data 0, 28 a controller signal. Task 18: 2 starts the loop of the mode
// in parameter 5, 3 stops it; parameter 4 is its state. While the loop runs
// it keeps the state block current.
//
// The loop runs at 1.1892e6 / (parameter 6 x parameter 8) Hz. What a mode
// does per step (triples are three float32 readings of the inputs named by
// parameters 73, 74, 75, counted from 1, 0 none):
//   0      a triple per step;
//   1-3    a triple each time the counter advances by the count increment
//          (parameter 40, 1/1000 counts; each count without one); 15 also keeps the
//          probe at the distance it started at (tracking Z);
//   4      Z moves by parameter 48 microvolts per step, a triple per step;
//   5      a triple per pass at 100 Hz, then Z moves by parameter 40
//          microvolts; state 2 (and no move) when the first input leaves
//          the range of parameters 92 and 88 (microvolts);
//   6      Z is lowered by parameter 40 microvolts per measure interval
//          until the regulation signal falls to the break value (float32,
//          parameter 100; state 2) or the piezo range ends (state 4); each
//          interval buffers (first input, Z microvolts, slope);
//   7      the relaxation: Z moves by parameter 48 microvolts (the step
//          toward the end position) for parameter 32 steps, then state 2;
//   9      Z regulates the regulation signal on the set point (parameter
//          100; a signal above it lowers the probe), state 3 at an end of
//          the piezo travel;
//   10     a triple (amplitude, phase, 0) every 25 ms, the oscillator's
//          frequency control voltage starting at parameter 36 and rising by
//          parameter 40 microvolts after each;
//   12     pulls Z up by parameter 76 microvolts on contact (signal below
//          the break value), a triple per step;
//   13, 14 lines of parameter 32 points along X (13) or Y (14) from the
//          piezo voltage of parameter 36: a triple at each point, between
//          points the piezo moves by parameter 40 and Z by minus parameter
//          48 microvolts (48 < 0 lifts the probe), state 2 after the last
//          point.
// Other modes do nothing. The buffer drops triples once full.
//
// Motor controller: the text commands of the program's motor link and of
// the autofocus unit; positions in 1/100 micrometre, speeds and limits in
// millimetres; every reply ends with CR LF. Axes travel at the set speed
// (0.5 mm/s at power-up) within the soft limits and their travel of 25 mm
// (X, Y), 50 mm (Z) and 30 mm (F) around where they started; the soft
// limits stand at the travel's ends at power-up, and one set beyond an end
// stays at that end. "status " answers "B" while one moves, "N" otherwise.
//
// Piezo stage: Z 0..10 V over 100 micrometres, the probe rising with the
// voltage (5 V in the middle); X and Y 0..10 V over 100 micrometres, 1 V at
// the middle of the stage. The counter counts 0.0025 micrometre per count.
//
// Sample: a plane tilted along X and Y, conducting where x (micrometres)
// lies in an even stripe of stripe width, insulating otherwise, or only
// within a disk when one is set. The disk
// current follows the probe's distance L (in tip radii): over a conductor
// I/I_inf = 0.68 + 0.78377/L + 0.3315 e^(-1.0672/L), over an insulator
// 1/(0.15 + 1.5385/L + 0.58 e^(-1.14/L) + 0.0908 e^((L - 6.3)/(1.017 L))).
// The shear-force resonance is damped near contact; with a resonance
// frequency set, the amplitude also follows the oscillator's frequency
// (procedure 18 with selector 0 sets its control voltage, 1 V = 100 kHz). Raw readings are the
// signals times the gains of the inputs (those the program divides by);
// voltages and the ring current stay as the potentiostat's model cell has
// them, whatever the probe does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/secm/MaxApi.h"

struct SampleModel_SECMSim {
  double height = -50.0;        // surface under the origin, micrometres
  double slopeX = 0.0;          // rise of the surface per micrometre of X
  double slopeY = 0.0;
  double stripeWidth = 100.0;   // micrometres; <= 0: all conducting
  // A conducting disk in an insulating plane instead of the stripes (radius
  // in micrometres, > 0), centred at diskX, diskY.
  double diskRadius = 0.0;
  double diskX = 0.0, diskY = 0.0;
  double tipRadius = 5.0;       // micrometres
  double iInfinity = 1e-9;      // amperes
  double noise = 0.0;           // relative noise of the readings
  // Disk current, ring current, disk voltage, ring voltage. The currents
  // reach the board as the potentiostat's monitor voltages: 5e5 V/A is the
  // gain of the Stato P1 at the range it starts in, which the program
  // divides by, so that a start without any call of the simulator reads the
  // sample's currents in amperes.
  double gains[4] = {5e5, 5e5, 1.0, 1.0};
  double diskVolts = 0.2;
  double ringVolts = 0.0;
  // The shear-force oscillator's resonance (Hz; 0 none) and its width:
  // the amplitude falls off as a Lorentzian around it.
  double resonance = 0.0;
  double resonanceWidth = 20000.0;
};

// Everything back to power-up: board areas cleared, motors at 0, piezos at
// their middle, default sample, no forced statuses, controller replying.
void Reset_SECMSim();
void SetSample_SECMSim(const SampleModel_SECMSim& sample);
SampleModel_SECMSim Sample_SECMSim();
// I/I_inf at a distance (micrometres) over a conductor or an insulator.
double TipCurrentRatio_SECMSim(double distance, bool conductor, double tipRadius);

// The status that an operation (its name, "max_get_data") answers from now
// on; 0 lets it work again.
void SetStatus_SECMSim(const std::string& operation, MaxStatus status);
// Versions of the utility and scan programs (parameters 0 and 30 of task
// 16, 0 and 14 of task 18); at power-up 15.2 and 15.0, those the program's
// start-up asks for.
void SetVersions_SECMSim(uint8_t utilMajor, uint8_t utilMinor, uint8_t scanMajor, uint8_t scanMinor);
// The controller's answer to "who".
void SetWho_SECMSim(const std::string& reply);
// A silent controller takes commands and never answers.
void SetSilent_SECMSim(bool silent);
// The next reply of the controller is this text as it stands (terminators
// included or not), whatever the command.
void QueueReply_SECMSim(const std::string& raw);
// The buffer reports this many bytes more than it holds (a faulty library).
void OverReportBuffer_SECMSim(int32_t extra);
// The buffer's status reports this many bytes more than it holds (negative:
// fewer); reading it copies and reports only what it holds.
void OverReportBufferStatus_SECMSim(int32_t extra);

// What arrived: the controller's commands (without CR), parameter bytes,
// data bytes, procedure calls ("16:26").
std::vector<std::string> Commands_SECMSim();
void ClearCommands_SECMSim();
uint32_t Parameter_SECMSim(uint16_t task, uint16_t par, int32_t bytes);
int32_t DataInt32_SECMSim(uint16_t task, int32_t offset);
std::vector<std::string> Calls_SECMSim();
// Motor positions in 1/100 micrometre (X, Y, Z, F) and the probe.
double MotorUnits_SECMSim(int axis);
bool MotorsMoving_SECMSim();
double ProbeHeight_SECMSim();   // micrometres above the surface
bool LedOn_SECMSim();
