#include "numerics/LongMath.h"

#include <cmath>
#include <cstring>

namespace {
bool initialized = false;

constexpr uint64_t kNaNBits = 0x7FFF000000000000ull;
constexpr uint64_t kInfBits = 0x7FF0000000000000ull;
constexpr uint32_t kShortNaNBits = 0x7FF80000u;
constexpr double kRadPerDeg = 0.01745329251994329;

double FromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

float FromBits32(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The 16-bit word that holds the sign, the exponent and the first four
// mantissa bits. Reading the whole value as an integer finds it at the
// right address on either byte order.
uint64_t Bits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

bool ExponentAllOnes(uint64_t bits) {
  return ((bits >> 48) & 0x7FF0u) == 0x7FF0u;
}

bool MantissaZero(uint64_t bits) {
  return (bits & 0x000FFFFFFFFFFFFFull) == 0;
}
}  // namespace

// The constants hold their values from the start, so that a module used
// before its initialiser has run still sees a real NaN and infinity.
double NaN_LongMath = FromBits(kNaNBits);
float NaN_Short_LongMath = FromBits32(kShortNaNBits);
double Inf_LongMath = FromBits(kInfBits);

void InitModule_LongMath() {
  if (initialized) return;
  initialized = true;
  NaN_LongMath = FromBits(kNaNBits);
  NaN_Short_LongMath = FromBits32(kShortNaNBits);
  Inf_LongMath = FromBits(kInfBits);
}

bool IsValidNumber_LongMath(double x) { return !ExponentAllOnes(Bits(x)); }

bool IsNaN_LongMath(double x) {
  const uint64_t bits = Bits(x);
  return ExponentAllOnes(bits) && !MantissaZero(bits);
}

bool IsInf_LongMath(double x) {
  const uint64_t bits = Bits(x);
  return ExponentAllOnes(bits) && MantissaZero(bits);
}

double power_LongMath(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  return std::pow(base, exponent);
}

double powerI_LongMath(double base, int32_t n) {
  if (n == 0) return 1.0;
  if (base > 0.0) return std::pow(base, static_cast<double>(n));
  if (base == 0.0 || std::isnan(base)) return 0.0;
  const double p = std::pow(-base, static_cast<double>(n));
  return (n % 2 != 0) ? -p : p;
}

double DegToRad_LongMath(double x) { return x * kRadPerDeg; }

double RadToDeg_LongMath(double x) { return x / kRadPerDeg; }

bool IsEven_LongMath(int32_t n) {
  return std::remainder(static_cast<double>(n), 2.0) == 0.0;
}
