// The scan acquisition: the bridge between a scan and the data tree. A scan
// does not acquire through the sweep loop of the acquisition engine; it lets
// the engine create the entries (the series of a scan, one sweep per line or
// point, one trace per recorded signal), each trace with a buffer of the
// scan's sample count that is reserved in the data file at once and filled
// with NaN. The scan modes then write every sample into its place as it
// arrives from the real-time controller, redraw the sweep, and replace the
// trace's data in the file when the line is complete. An interrupted line
// therefore shows (and keeps) only what was measured.
#pragma once
#include <cstdint>

struct Stimulation;
struct TraceRecord;

// TRUE while a scan acquisition runs.
extern bool Scanning_SECMAq;

void InitModule_SECMAq();
void Shutdown_SECMAq();

// Starts a scan acquisition with sequence: the series (with its stored scan
// record) and its sweep 1 with its traces. Refused with an alert line while
// anything acquires. xUnit: "m" for a scan over distance, "s" over time.
bool Execute_SECMAq(Stimulation* sequence, const char* xUnit);
// Execute_SECMAq on a temporary pool sequence, which is then deleted from
// the pool (sequence becomes NIL); FALSE for NIL. Every scan mode starts
// through this.
bool ExecAndDelete_SECMAq(Stimulation*& sequence, const char* xUnit);
// Creates sweep number sweep of the running scan; FALSE without a scan, or
// when the sequence has fewer sweeps.
bool CreateNextSweep_SECMAq(int32_t sweep, const char* xUnit);
// Trace number trace of sweep number sweep of the scan's series (sweep 1
// when the series is not stored); that sweep becomes the current one. NIL
// when either is missing or the sweep lies beyond the sequence.
TraceRecord* GetTrace_SECMAq(int32_t sweep, int32_t trace);
// Stores value as point index (0-based) of the trace. FALSE when the trace
// is missing or the index lies outside it; the modes then stop the scan.
bool WriteToTrace_SECMAq(double value, int32_t sweep, int32_t trace, int32_t index);
// The same for a whole block: the caller holds the trace already.
bool WriteToTrace_SECMAq(double value, TraceRecord* trace, int32_t index);
// Replaces the stored data of a trace with its samples ("Storing traces
// failed." as an alert line when that fails).
void WriteTraceToDisk_SECMAq(int32_t sweep, int32_t trace);
// Draws the current sweep with Y ranges taken afresh from its samples.
void DisplaySweep_SECMAq();
// Draws the current sweep as a just-acquired one and runs the online
// analysis on it.
bool UpdateOnlineAnalysis_SECMAq();
void ClearStatistics_SECMAq();
void UpdateStatistics_SECMAq();
// Ends the scan acquisition: the program is no longer acquiring and a
// protocol that waits for the scan acquisition may go on.
void Stop_SECMAq();
