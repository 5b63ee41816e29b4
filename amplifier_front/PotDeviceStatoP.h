// The Stato P layer (potentiostat/stato_p) in the Stato P table of
// PotDevice: its default state, state load, start image, check for life
// with the head's version and calibration record, interface start and
// shutdown.
#pragma once

// TRUE when a simulated Stato P head with its EEPROM is on the simulated
// interface's lines: a head that can tell its version and calibration
// record, as the layer's check for life asks. (The head GALVORA_HEAD
// brings has no EEPROM; the simulated head of PotSim answers for it.)
bool SimulatedHead_PotDeviceStatoP();
// Fills the Stato P table with the layer.
void Install_PotDeviceStatoP();
