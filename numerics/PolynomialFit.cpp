#include "numerics/PolynomialFit.h"

#include <cstring>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "numerics/LongMath.h"
#include "numerics/VectorReal.h"

namespace {

bool initialized = false;

// A real as the Notebook writes it with a width and a number of decimals:
// scientific notation in a field of digits + 7 characters, preceded by the
// blanks the wider width leaves (the widths used here always fit).
void WriteReal(double v, int32_t width, int32_t digits) {
  char text[81] = {};
  const int32_t field = digits + 7;
  for (int32_t k = 0; k < width - field; ++k) text[k] = ' ';
  Scientific_Decode(v, text, field);
  WriteString_Hooks(text);
}

void Stars() {
  char line[80];
  std::memset(line, '*', 79);
  line[79] = 0;
  WriteLine_Hooks(line);
}

void Labelled(const char* label, double v) {
  WriteString_Hooks(label);
  WriteReal(v, 15, 5);
  WriteLn_Hooks();
}

// y[i] of either element kind.
double At(const void* y, bool longReal, int32_t i) {
  return longReal ? static_cast<const double*>(y)[i]
                  : static_cast<const float*>(y)[i];
}

}  // namespace

bool DoFit_PolynomialFit(const float* y, int32_t n, int32_t order,
                         double (&coeffs)[4]) {
  if (y == nullptr || n < 3 || order < 0 || order > 3) return false;
  // Data sums: S0 skips invalid values; the weighted sums do not.
  double s[4] = {Sum_VectorReal(y, n, true), 0.0, 0.0, 0.0};
  for (int32_t i = 1; i < n; ++i) {
    const double di = i;
    double p = di;
    for (int32_t k = 1; k <= order; ++k, p *= di) s[k] += p * y[i];
  }
  // Power sums of the index in closed form, m = n - 1.
  const long double dn = n;
  const long double m = n - 1;
  long double p[7];
  p[0] = dn;
  p[1] = dn * m / 2;
  p[2] = dn * m * (2 * dn - 1) / 6;
  p[3] = dn * dn * m * m / 4;
  p[4] = dn * m * (2 * dn - 1) * (3 * m * m + 3 * m - 1) / 30;
  p[5] = dn * dn * m * m * (2 * m * m + 2 * m - 1) / 12;
  p[6] = dn * m * (2 * dn - 1) * (3 * m * m * m * m + 6 * m * m * m - 3 * m + 1) / 42;

  double c[4] = {0.0, 0.0, 0.0, 0.0};
  if (order == 0) {
    c[0] = s[0] / n;
  } else if (order == 1) {
    const double det = static_cast<double>((dn * dn - 1) * dn * dn / 12);
    c[1] = (n * s[1] - static_cast<double>(p[1]) * s[0]) / det;
    c[0] = (static_cast<double>(p[2]) * s[0] - static_cast<double>(p[1]) * s[1]) / det;
  } else {
    // Normal equations sum_j P[r+j] c_j = S_r, r = 0 .. order; eliminate the
    // lower orders one after the other so that the highest coefficient
    // comes out first, then substitute back down to c0.
    const int32_t q = order + 1;
    long double a[4][5];
    for (int32_t r = 0; r < q; ++r) {
      for (int32_t j = 0; j < q; ++j) a[r][j] = p[r + j];
      a[r][q] = s[r];
    }
    for (int32_t k = 0; k < q - 1; ++k) {
      for (int32_t r = k + 1; r < q; ++r) {
        const long double f = a[r][k] / a[k][k];
        for (int32_t j = k; j <= q; ++j) a[r][j] -= f * a[k][j];
      }
    }
    for (int32_t k = q - 1; k >= 0; --k) {
      long double v = a[k][q];
      for (int32_t j = k + 1; j < q; ++j) v -= a[k][j] * c[j];
      c[k] = static_cast<double>(v / a[k][k]);
    }
  }
  for (int32_t k = 0; k < 4; ++k) coeffs[k] = c[k];
  return true;
}

void CalcXzero_PolynomialFit(double& x, const void* y, double step, int32_t n,
                             StrIn kind, double& result, bool verbose) {
  bool longReal;
  if (Equal_Strings(kind, "REAL")) {
    longReal = false;
  } else if (Equal_Strings(kind, "LONGREAL")) {
    longReal = true;
  } else {
    result = 0.0;
    return;
  }
  // Without data there is nothing to walk; the start value is reported as 0.
  const bool haveData = y != nullptr && n > 0;
  double yp = haveData ? At(y, longReal, 0) : 0.0;
  if (verbose) {
    WriteLn_Hooks();
    Stars();
    WriteLine_Hooks("CALCULATE XZERO");
    Stars();
    Labelled("START VALUE X: ", x);
    Labelled("START VALUE Y: ", yp);
  }
  double xp = x;
  result = 0.0;
  for (int32_t i = 0; haveData && i < n; ++i) {
    const double yi = At(y, longReal, i);
    if ((yi >= 0.0 && yp < 0.0) || (yi <= 0.0 && yp > 0.0)) {
      result = (xp * yi - x * yp) / (yi - yp);
      break;
    }
    xp = x;
    yp = yi;
    x += step;
  }
  if (verbose) {
    if (longReal) WriteLn_Hooks();
    Labelled("XZero VAUE   : ", result);
    Stars();
  }
}

void InitModule_PolynomialFit() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();  // the Notebook's number text
  InitModule_VectorReal();
  InitModule_LongMath();
}
