#include "numerics/Random.h"

#include <cmath>

#include "core/Hooks.h"
#include "core/RealTime.h"
#include "numerics/LongMath.h"

bool FirstNumber_Random = true;
double OldValue_Random = 0.0;

namespace {
bool initialized = false;

// Kind 0: three congruential sequences.
constexpr int32_t M1 = 259200, A1 = 7141, C1 = 54773;
constexpr int32_t M2 = 134456, A2 = 8121, C2 = 28411;
constexpr int32_t M3 = 243000, A3 = 4561, C3 = 51349;
// Kind 1: one sequence.
constexpr int32_t M = 714025, A = 1366, B = 150889;

int32_t seed = -1;
int32_t GenType = 0;
double rm1 = 1.0 / M1, rm2 = 1.0 / M2, rm = 1.0 / M;
int32_t ix1 = 0, ix2 = 0, ix3 = 0;  // ix1 is also kind 1's last table entry
double r[97] = {};
int32_t ir[97] = {};

// (c - s) mod m for a negative seed s, without 32-bit overflow.
int32_t StartValue(int32_t c, int32_t s, int32_t m) {
  int64_t v = (static_cast<int64_t>(c) - s) % m;
  if (v < 0) v += m;
  return static_cast<int32_t>(v);
}

double Ran1() {
  if (seed < 0) {
    ix1 = StartValue(C1, seed, M1);
    ix1 = (A1 * ix1 + C1) % M1;
    ix2 = ix1 % M2;
    ix1 = (A1 * ix1 + C1) % M1;
    ix3 = ix1 % M3;
    for (int k = 0; k < 97; ++k) {
      ix1 = (A1 * ix1 + C1) % M1;
      ix2 = (A2 * ix2 + C2) % M2;
      r[k] = (ix1 + ix2 * rm2) * rm1;
    }
    seed = 1;
  }
  ix1 = (A1 * ix1 + C1) % M1;
  ix2 = (A2 * ix2 + C2) % M2;
  ix3 = (A3 * ix3 + C3) % M3;
  const int32_t k = (97 * ix3) / M3;
  if (k < 0 || k > 96) {
    WriteString_Hooks("Pause in RAN1");
    return 0.0;
  }
  const double result = r[k];
  r[k] = (ix1 + ix2 * rm2) * rm1;
  return result;
}

// One step of kind 1's sequence; 64-bit so that a large positive seed
// given by a caller cannot overflow.
int32_t Next2(int32_t s) {
  return static_cast<int32_t>((A * static_cast<int64_t>(s) + B) % M);
}

double Ran2() {
  if (seed < 0) {
    seed = StartValue(B, seed, M);
    for (int k = 0; k < 97; ++k) {
      seed = Next2(seed);
      ir[k] = seed;
    }
    seed = Next2(seed);
    ix1 = seed;
  }
  const int32_t k = static_cast<int32_t>((97 * static_cast<int64_t>(ix1)) / M);
  if (k < 0 || k > 96) {
    WriteString_Hooks("Pause in RAN2");
    return -1.0;
  }
  ix1 = ir[k];
  seed = Next2(seed);
  ir[k] = seed;
  return ix1 * rm;
}
}  // namespace

void InitModule_Random() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
  InitModule_RealTime();
  InitModule_Hooks();
  // The seed changes every 65536 seconds (about 18.2 hours).
  const double t = std::trunc(GetTime_RealTime() / 65536.0);
  int32_t s = -1;
  if (t >= 1.0 && t < 2147483647.0) s = -static_cast<int32_t>(t);
  Init_Random(s, 0);
}

void Init_Random(int32_t newSeed, int32_t kind) {
  seed = newSeed;
  GenType = kind;
  rm1 = 1.0 / M1;
  rm2 = 1.0 / M2;
  rm = 1.0 / M;
  FirstNumber_Random = true;
}

double Random_Random() {
  switch (GenType) {
    case 0:
      return Ran1();
    case 1:
      return Ran2();
    default:
      return -1.0;
  }
}

bool GaussPair_Random(double u1, double u2, double& first, double& second) {
  const double p = 2.0 * u1 - 1.0;
  const double q = 2.0 * u2 - 1.0;
  const double s = p * p + q * q;
  if (!(s < 1.0) || s == 0.0) return false;
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  first = q * f;
  second = p * f;
  return true;
}

double Gauss_Random() {
  if (!FirstNumber_Random) {
    FirstNumber_Random = true;
    return OldValue_Random;
  }
  double first, second;
  for (;;) {
    const double u1 = Random_Random();
    const double u2 = Random_Random();
    // A generator that fails (an unknown kind gives -1) would keep every
    // point outside the circle; give 0 instead of looping for ever.
    if (u1 < 0.0 || u2 < 0.0) return 0.0;
    if (GaussPair_Random(u1, u2, first, second)) break;
  }
  OldValue_Random = second;
  FirstNumber_Random = false;
  return first;
}

double Exponential_Random() {
  const double u = Random_Random();
  if (u > 0.0) return -std::log(u);
  WriteLine_Hooks("WARNING: The random number routine has generated a value <= zero!");
  return 0.0;
}
