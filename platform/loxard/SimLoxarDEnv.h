// Simulated LoxarD units for a program run: when GALVORA_SIMULATE names
// "loxar-d" (one unit) or "loxar-d2" (a master and slave pair), the first
// call makes their volumes in a fresh temporary folder, takes that folder
// as the volumes root and enters the volumes in the mount table, so the
// LoxarD driver finds them like mounted units. Their EEPROMs hold valid
// device information records; their inputs read the outputs through a
// loop-back cell with a gain error of -2 % and an offset of +40 units,
// which the records' calibration undoes. The error reads low, as a unit's
// converter leaves headroom beyond its nominal range: one that read high
// would clip short of +-10.24 V, where a head's monitors still drive the
// inputs (its 10 V reference through a multiplexer gain a little above
// one), and every calibration against those readings would go wrong by
// the clipped part. A head that GALVORA_HEAD names
// (platform/head/) sits on the first unit's lines and drives the inputs it
// reaches. The folder goes at program end.
#pragma once

// Does nothing for any other value, and once the units are there.
void SetUpFromEnvironment_SimLoxarDEnv();
// Takes the units out of the mount table and removes them with their
// folder; a next call of the set-up reads the environment again.
void Shutdown_SimLoxarDEnv();

// The loop-back cell of these units.
constexpr double CellGain_SimLoxarDEnv = 0.98;
constexpr double CellOffset_SimLoxarDEnv = 40.0;
