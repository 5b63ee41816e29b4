// The capacitance (CV) and conductance (GP) traces of a lock-in channel
// recomputed from its Real(Y) and Imag(Y) traces: the series resistance and
// capacitance that have the measured admittance, point by point, stored in
// the data file in place of the old samples.
#pragma once
#include <cstdint>

struct SeriesRecord;
struct SweepRecord;
struct Stimulation;
struct TraceRecord;

// Recomputes every CV and GP trace of the sweep (its samples loaded); each
// trace's failure is a Notebook line and the next trace follows.
void ComputeCVSweep_LockInCV(SeriesRecord* series, SweepRecord* sweep, Stimulation* stimulation);
// The point formulas: NaN where the imaginary (CV) or real (GP) part is 0.
float CVPoint_LockInCV(double re, double im, double omega);
float GPPoint_LockInCV(double re, double im);
