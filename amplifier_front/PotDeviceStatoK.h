// The Stato K layer (potentiostat/stato_k) in the Stato K table of
// PotDevice: its default state, state load, check for life with the head's
// version and scale record, the end of the start-up, interface start and
// shutdown.
#pragma once

// Starts the layer's modules and fills the Stato K table with the layer,
// unless a layer has filled it already.
void Install_PotDeviceStatoK();
