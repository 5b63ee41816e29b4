// The Stato P layer (potentiostat/stato_p) in the Stato P table of
// PotDevice: its default state, state load, start image, check for life
// with the head's version and calibration record, interface start and
// shutdown.
#pragma once

// TRUE when the simulated interface carries a simulated Stato P head: one
// attached already or the one GALVORA_HEAD names.
bool SimulatedHead_PotStatoP();
// Fills the Stato P table with the layer.
void Install_PotStatoP();
