/*
 * Double-precision vector routines that are thin, public, non-template entry points to the shared
 * templates in vector_real_impl, instantiated here with double. InitModule_VectorLongReal must run
 * the one-time setup of LongMath, whose NaN_LongMath the mean uses. Sum, Mean and Variance reach
 * the shared code through in-file functions compiled in AVX2 and default versions, while every
 * other routine calls the template directly. The logarithm, exponential and square root all go
 * through one Apply template, each with its own lambda.
 */
#include "numerics/VectorLongReal.h"

#include <cmath>

#include "numerics/LongMath.h"
#include "numerics/VectorRealImpl.h"
#include "platform/PClones.h"

namespace {
// Set by the first call to InitModule_VectorLongReal, so that later calls return at once.
bool initialized = false;
}  // namespace

// The flag is set before InitModule_LongMath runs, so a call that comes back here while that setup
// is still under way returns at once instead of recursing.
void InitModule_VectorLongReal() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}

void Set_VectorLongReal(double* dst, int32_t n, double value) {
  vector_real_impl::Set(dst, n, value);
}

void Copy_VectorLongReal(const double* src, double* dst, int32_t n) {
  vector_real_impl::Copy(src, dst, n);
}

void CopySkip_VectorLongReal(const double* src, double* dst, int32_t n, int32_t srcStep, int32_t dstStep) {
  vector_real_impl::CopySkip(src, dst, n, srcStep, dstStep);
}

void FromInt32_VectorLongReal(const int32_t* src, double* dst, int32_t n) {
  vector_real_impl::FromInt32(src, dst, n);
}

void ToInt32_VectorLongReal(const double* src, int32_t* dst, int32_t n) {
  vector_real_impl::ToInt32(src, dst, n);
}

void Offset_VectorLongReal(const double* src, double* dst, int32_t n, double offset) {
  vector_real_impl::Offset(src, dst, n, offset);
}

void Negate_VectorLongReal(const double* src, double* dst, int32_t n) {
  vector_real_impl::Negate(src, dst, n);
}

void Scale_VectorLongReal(const double* src, double* dst, int32_t n, double a, double b) {
  vector_real_impl::Scale(src, dst, n, a, b);
}

void ScaleAndAdd_VectorLongReal(const double* p, const double* q, double* r, int32_t n, double a) {
  vector_real_impl::ScaleAndAdd(p, q, r, n, a);
}

void Add_VectorLongReal(const double* p, const double* q, double* r, int32_t n) {
  vector_real_impl::Add(p, q, r, n);
}

void Subtract_VectorLongReal(const double* p, const double* q, double* r, int32_t n) {
  vector_real_impl::Subtract(p, q, r, n);
}

void Multiply_VectorLongReal(const double* p, const double* q, double* r, int32_t n) {
  vector_real_impl::Multiply(p, q, r, n);
}

void Divide_VectorLongReal(const double* p, const double* q, double* r, int32_t n) {
  vector_real_impl::Divide(p, q, r, n);
}

// The one routine here whose first source is 16-bit integers; q and r stay double, so the shared
// template is instantiated with mixed element types.
void Accumulate_VectorLongReal(const int16_t* p, const double* q, double* r, int32_t n) {
  vector_real_impl::Accumulate(p, q, r, n);
}

void Compress_VectorLongReal(const double* src, double* dst, int32_t n, int32_t g, double a, double b) {
  vector_real_impl::Compress(src, dst, n, g, a, b);
}

void CompressAndAdd_VectorLongReal(const double* src, double* dst, int32_t n, int32_t g, double a, double b) {
  vector_real_impl::CompressAndAdd(src, dst, n, g, a, b);
}

// The sums, means and variances are compiled for AVX2 and for plain x86-64
// and chosen when the program loads. The chosen copies stay inside this
// file: clang gives a multi-versioned function no symbol of its own name
// for other files to call, so they are called through plain procedures.
namespace {

// Each clones function sits in the unnamed namespace, so it is reachable only from the public
// wrapper below it; the wrapper gives other files a named symbol to link to.
CLONES_PClones("avx2", "default")
double SumClones(const double* p, int32_t n, bool skipInvalid) {
  return vector_real_impl::Sum(p, n, skipInvalid);
}

CLONES_PClones("avx2", "default")
double MeanClones(const double* p, int32_t n, bool skipInvalid) {
  // Unlike Sum, the shared Mean takes one more argument, and NaN_LongMath from LongMath is passed
  // in that place.
  return vector_real_impl::Mean(p, n, skipInvalid, NaN_LongMath);
}

CLONES_PClones("avx2", "default")
double VarianceClones(const double* p, int32_t n, double& mean) {
  // mean is a reference passed straight through, so whatever the shared Variance writes to it
  // reaches the caller's variable.
  return vector_real_impl::Variance(p, n, mean);
}

}  // namespace

// A plain function with external linkage that only calls SumClones; the loader has already picked
// the AVX2 or default copy by the time this runs.
double Sum_VectorLongReal(const double* p, int32_t n, bool skipInvalid) { return SumClones(p, n, skipInvalid); }

double Mean_VectorLongReal(const double* p, int32_t n, bool skipInvalid) { return MeanClones(p, n, skipInvalid); }

double Variance_VectorLongReal(const double* p, int32_t n, double& mean) { return VarianceClones(p, n, mean); }

double ScalarProduct_VectorLongReal(const double* p, const double* q, int32_t n) {
  return vector_real_impl::ScalarProduct(p, q, n);
}

void Limits_VectorLongReal(const double* p, int32_t n, double& min, double& max, int32_t& minIndex, int32_t& maxIndex, bool countZeros) {
  vector_real_impl::Limits(p, n, min, max, minIndex, maxIndex, countZeros);
}

void Clip_VectorLongReal(const double* src, double* dst, int32_t n, double low, double lowValue, int32_t& lowCount, double high, double highValue, int32_t& highCount) {
  vector_real_impl::Clip(src, dst, n, low, lowValue, lowCount, high, highValue, highCount);
}

// The range is given as two doubles, lo and hi, not as one value to match as in the 16-bit search.
int32_t Search_VectorLongReal(const double* p, int32_t n, double lo, double hi) {
  return vector_real_impl::Search(p, n, lo, hi);
}

void Histogram_VectorLongReal(const double* p, int32_t n, double offset, double width, double* bins, int32_t m, int32_t& below, int32_t& above) {
  vector_real_impl::Histogram(p, n, offset, width, bins, m, below, above);
}

// The lambda takes and returns double, so the double overload of std::log is the one called, and
// Apply receives a callable rather than a function pointer.
void ln_VectorLongReal(const double* src, double* dst, int32_t n) {
  vector_real_impl::Apply(src, dst, n, [](double x) { return std::log(x); });
}

void exp_VectorLongReal(const double* src, double* dst, int32_t n) {
  vector_real_impl::Apply(src, dst, n, [](double x) { return std::exp(x); });
}

void sqrt_VectorLongReal(const double* src, double* dst, int32_t n) {
  vector_real_impl::Apply(src, dst, n, [](double x) { return std::sqrt(x); });
}

void Inverse_VectorLongReal(const double* src, double* dst, int32_t n, double value) {
  vector_real_impl::Inverse(src, dst, n, value);
}

void Power_VectorLongReal(const double* src, double* dst, int32_t n, double power) {
  vector_real_impl::Power(src, dst, n, power);
}

// Kept apart from Power because the exponent here is an int32_t, so the shared PowerInt template
// is used instead of Power's double exponent.
void PowerInt_VectorLongReal(const double* src, double* dst, int32_t n, int32_t power) {
  vector_real_impl::PowerInt(src, dst, n, power);
}

void InsertSort_VectorLongReal(double* p, int32_t n) {
  vector_real_impl::InsertSort(p, n);
}

void Correlate_VectorLongReal(const double* p, const double* q, double* r, int32_t n, bool circular) {
  vector_real_impl::Correlate(p, q, r, n, circular);
}
