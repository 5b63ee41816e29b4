// The scan acquisition: the bridge between a scan and the data tree (the
// series of a scan, one sweep per line or point, one trace per signal).
#pragma once
#include <cstdint>

// TRUE while a scan acquisition runs.
extern bool Scanning_SECMAq;

void InitModule_SECMAq();
void Shutdown_SECMAq();
// Ends the scan acquisition: the program is no longer acquiring and a
// protocol that waits for the scan acquisition may go on.
void Stop_SECMAq();
// Replaces the stored data of a trace with its samples.
void WriteTraceToDisk_SECMAq(int32_t sweep, int32_t trace);
// Draws the current sweep as a just-acquired one and runs the online
// analysis on it.
bool UpdateOnlineAnalysis_SECMAq();
