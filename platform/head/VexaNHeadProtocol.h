// The boards' working: strobe edge, word decoding and EEPROM selection.
// Used by VexaNHeadApi.cpp.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/head/VexaNHeadSim.h"

namespace vexan_sim {

struct Board {
  char letter = 0;
  uint16_t image[kWords_VexaNHeadSim] = {};
  uint16_t pending[kWords_VexaNHeadSim] = {};  // 12-bit DAC values being assembled
};

struct Selector {
  bool present = false;
  int32_t port = 0;
  uint16_t line = 0;
  int32_t position = -1;  // index last latched, -1 none
  int32_t board = -1;
  bool eepromSelected = false;
  uint16_t nibbles[3] = {};
  int32_t dac = -1;  // holding DAC value last latched, -1 none
  std::vector<uint16_t> words;
};

// The model cell's state: the membrane potential, the charges of the
// pipette and the compensations, the monitor's filtered current.
struct CellState {
  bool started = false;
  double t = 0.0;
  double u = 0.0;
  double vm = 0.0, qp = 0.0, q1 = 0.0, q2 = 0.0, vs = 0.0, y = 0.0, mean = 0.0;
  uint64_t rng = 1;
};

// The plant's own state: its noise and the test integrator's last switch.
struct PlantState {
  uint64_t rng = 1;
  int32_t integratorConfig = -1;
  double integratorSwitched = 0.0;
  // The C-slow amplifier's lagging output and the time it was last moved.
  bool cslowStarted = false;
  double cslowOut = 0.0, cslowTime = 0.0;
  // The current monitor's high-frequency states and the time they were
  // last moved.
  bool hfStarted = false;
  double hfTime = 0.0;
  double hf[5] = {};
};

// What the compensation networks add to a multiplexer input (volts before
// the multiplexer amplifier; for input 14 before the output gain), v the
// pipette command and monitor the test current's monitor volts
// (VexaNHeadNetworks.cpp).
double NetworkInput(const VexaNPlant_HeadSim& p, PlantState& st, const uint16_t* image, int32_t input, double v,
                    double monitor, double time);
// The current monitor's volts x of a gain range through its high-frequency
// behaviour (x itself while the range's record is off; VexaNHeadHF.cpp).
double MonitorHF(const VexaNPlant_HeadSim& p, PlantState& st, const uint16_t* image, int32_t range, double x,
                 double time);

struct Rack {
  bool attached = false;
  bool plantOn = false;
  VexaNPlant_HeadSim plant;
  PlantState plantState;
  int32_t statoPWords = 0;  // command words without bit 15 while a board is latched
  std::vector<uint16_t> words;  // the amplifier words taken, oldest first (bits 0..13)
  int32_t clipInput[4] = {-1, -1, -1, -1};
  bool clipping[4] = {};
  bool clipStuck[4] = {};
  Selector selector;
  bool analogOn = false;
  VexaNAnalog_HeadSim analog;
  CellState cell;
  bool eeprom = false;
  int32_t port = 1;
  int32_t count = 0;
  uint16_t line = 0x4000;
  bool largeSelected = false;
  bool smallSelected = false;
  Board boards[4];
};

extern std::mutex Lock;
extern Rack TheRack;

void Clear(Rack& r);
// A new value on the watched port (under Lock); TRUE when a word was taken.
bool LineChanged(Rack& r, uint16_t value);
// A selector word on the selector's port (under Lock).
void SelectorWord(Selector& s, uint16_t value);
// Whether an analog input is driven to full scale by a clipping board; a
// clearable indicator is cleared by being seen (under Lock).
bool ClipInput(Rack& r, int32_t input);
// The multiplexer's volts on an AD input; FALSE when the rack does not
// drive it (under Lock).
bool MuxOutput(Rack& r, int32_t input, const double* daVolts, double time, double& volts);
// Whether the rack's large EEPROM is selected now, or the small one hears
// its chip select (under Lock).
bool LargeSelected(const Rack& r);
// The plant's volts on an AD input that the latched board drives (under
// Lock; the rack's plant on).
double PlantOutput(Rack& r, const Board& b, int32_t input, const double* daVolts, double time);

// The model cell's monitor volts for the latched board (under Lock).
double CellMonitor(Rack& r, const Board& b, const double* daVolts, double time);
// The bench layer (VexaNHeadBench.h), under Lock: off after the clear; its
// answer for an AD input in place of the plant's and the cell's.
void ClearBench();
bool BenchOutput(Rack& r, const Board& b, int32_t input, const double* daVolts, double time, double& volts);

// The filter layer (VexaNHeadFilters.h), under Lock: off and at rest after
// the clear; its answer for a multiplexer input in place of the plant's
// (before the multiplexer amplifier), for the current monitor, and what it
// adds to the voltage monitor; FALSE and 0 while it is off or has no answer.
void ClearFilters(Rack& r);
bool FiltersMuxInput(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time, double& in);
bool FiltersImon(Rack& r, const Board& b, const double* daVolts, double time, double& volts);
double FiltersVmonOffset(const Rack& r, const Board& b);
// The current-clamp layer (VexaNHeadCC.h) the same way, asked first by the
// filter layer's hooks: its answer for a multiplexer input and the model
// circuit's share of the current monitor.
void ClearClamp();
bool ClampOn();
bool ClampMuxInput(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time, double& in);
double ClampImon(const Rack& r, const Board& b, const double* daVolts);
bool SmallSelected(const Rack& r);

}  // namespace vexan_sim
