// One pass over a trace that applies the load's corrections together: the
// stored int16 samples scaled to real32, the leak trace added back, the
// zero offset and the reference trace's samples taken off, each sample
// computed with exactly the roundings of the step-by-step form:
//
//   m = real32(factor * s + offset)               (or the samples already in out)
//   m = real32(m + leak - leakZero)               (i < leakCount, in 64 bits)
//   m = real32(m - zero)                          (in 64 bits)
//   m = m - real32(refFactor * r + refOffset)     (in 32 bits)
//
// The leak samples are either stored int16 (scaled like the main trace) or
// real32 already. A stage whose source is nullptr is left out; a zero of 0
// changes no bit, so it needs no switch.
#pragma once
#include <cstdint>

struct CorrectedPass {
  float* out = nullptr;
  int32_t count = 0;
  // The main trace's stored samples; nullptr: out holds them as real32.
  const int16_t* main = nullptr;
  double factor = 0.0, offset = 0.0;
  // The leak trace over its first leakCount samples.
  const int16_t* leak = nullptr;
  const float* leakReal = nullptr;
  int32_t leakCount = 0;
  double leakFactor = 0.0, leakOffset = 0.0, leakZero = 0.0;
  double zero = 0.0;
  // The reference trace's stored samples.
  const int16_t* reference = nullptr;
  double refFactor = 0.0, refOffset = 0.0;
};

void Run_CorrectedPass(const CorrectedPass& p);
