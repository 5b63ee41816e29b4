// The Stato P head's side of the digital lines: what the simulated
// interface delivers to it (installed as the interface's digital observer).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/tanq/TanqSim.h"

void DigitalOut_StatoPHeadApi(int32_t port, uint16_t value);
// The head's analogue and digital inputs of the interface (installed as
// the interface's analog and input sources).
bool AnalogIn_StatoPHeadApi(int32_t input, const double* daVolts, double& volts);
uint16_t DigitalIn_StatoPHeadApi(int32_t port, uint16_t loopback);
// Called by a simulated interface as it comes up from the environment,
// possibly under its lock, so it calls nothing of the interface: powers up
// the head that GALVORA_HEAD names (on the port the board carries commands
// on) with its large EEPROM as the factory leaves it (the version record
// and the calibration of the head's nominal gains), and fills the lines
// for the caller to install; FALSE when the variable names no Stato P head.
bool FromEnvironment_StatoPHeadApi(TanqSimBoard board, HeadLines_TanqSim& lines);
// The serial number and board letter in the version record of such a head.
constexpr char FactorySerial_StatoPHeadApi[] = "100731";
constexpr char FactoryLetter_StatoPHeadApi = 'A';
// The model cell behind a Stato P8's amplifier board (its channel 2): a
// resistor, and the probe's fast capacitance with its time constant,
// which the board's C-fast compensates.
constexpr double kRackCellOhms_StatoPHeadApi = 1.0e8;
constexpr double kRackFastFarads_StatoPHeadApi = 2.0e-12;
constexpr double kRackFastTau_StatoPHeadApi = 2.0e-6;

// The Stato P8's amplifier rack carries its factory calibration in its
// EEPROM (the scale record and the C-fast table) in the amplifier layer's
// format; the amplifier layer, which owns that format, installs the
// procedure that packs them at its module start. Without it the rack's
// EEPROM holds only its version record, as a rack never calibrated.
struct EEPROMArea_StatoPHeadApi {
  int32_t address = 0;
  std::vector<uint8_t> bytes;
};
using RackAreasProc_StatoPHeadApi = void (*)(const char* serial, char letter,
                                             std::vector<EEPROMArea_StatoPHeadApi>& areas);
extern RackAreasProc_StatoPHeadApi RackFactoryAreas_StatoPHeadApi;
