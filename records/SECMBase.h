// What the rest of the program knows of the microscope's traces without the
// microscope itself: whether a trace of the data file is one of its scan
// traces, and the factor of the series deconvolution, kept for the run.
#pragma once
#include <cstdint>

// The deconvolution factor (0.9 at start).
extern float DeconvFactor_SECMBase;

// A computed trace (data-kind bit 2) of computed kind 81 to 90.
bool IsSecmKind_SECMBase(uint16_t dataKind, int32_t computedKind);
// For any trace record with the data file's DataKind and SourceChannel
// fields (a computed trace's kind is its source channel).
template <typename Trace>
bool IsSecmTrace_SECMBase(const Trace* trace) {
  return trace != nullptr && IsSecmKind_SECMBase(trace->DataKind, trace->SourceChannel);
}

void InitModule_SECMBase();
