// A simulated light source on the interface's outputs: a monochromator
// whose wavelength follows the filter DA, or a filter wheel whose position
// is the low four bits of the digital output word, with a shutter on bit 7
// of that word. It drives the emission-monitor AD inputs with the
// intensities a test gives for each control value; after a change of the
// control value the monitors keep the old intensity for the dead time, so
// a sample taken after the dead time sees the new one exactly.
//
// The plant joins whatever listens to the lines already (a head): it hears
// the digital outputs after the earlier observer and answers only for its
// own AD inputs, leaving the others to the earlier analog source.
#pragma once
#include <cstdint>
#include <vector>

struct LightLevel_LightSourceSim {
  double control = 0;           // volts on the filter DA, or a filter position
  double intensity[2] = {0, 0};  // volts at the two emission monitors
};

// A band of light over the control value (a monochromator passing a line of
// the lamp): monitor m sees height x exp(-((control - centre) / width)^2 / 2)
// added to its background wherever no level matches.
struct LightPeak_LightSourceSim {
  int32_t monitor = 0;
  double centre = 0;  // volts on the filter DA
  double width = 0.1;
  double height = 1;  // volts
};

// A control value the plant saw and the simulated time it first saw it.
struct LightChange_LightSourceSim {
  double time = 0;
  double control = 0;
};

struct LightSourceConfig_LightSourceSim {
  int32_t control = 1;      // 1: the filter DA's volts, 2: the position in the digital word
  int32_t filterDac = 1;    // DA output 0..7 (control 1)
  int32_t digitalPort = 0;  // the port of the digital output word (control 2 and the shutter)
  bool shutter = false;     // TRUE: dark while bit 7 of the word is clear
  double deadTime = 0.001;  // seconds until the monitors follow a change
  double tolerance = 0.002; // volts within which a DA value matches a level
  int32_t emission[2] = {2, -1};  // AD inputs of the monitors (-1: none)
  double background[2] = {0, 0};  // volts when no level matches
  std::vector<LightLevel_LightSourceSim> levels;
  std::vector<LightPeak_LightSourceSim> peaks;
};

// Installs the plant on the simulated interface configured now (after any
// head); a plant attached before is replaced.
void Attach_LightSourceSim(const LightSourceConfig_LightSourceSim& config);
// Takes the plant off and gives the lines back to what it found there.
void Detach_LightSourceSim();
bool Attached_LightSourceSim();
// The control value the plant sees now, the number of changes it saw and
// the values in the order it saw them.
double Control_LightSourceSim();
int32_t Changes_LightSourceSim();
std::vector<LightChange_LightSourceSim> History_LightSourceSim();
