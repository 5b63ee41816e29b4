// The full HF calibration: the model fit on the tau grid (a coarse scan
// with convolved component responses, finer scans with measured ones),
// the predicted DAC values, and the simplex over the six DACs on the
// hardware.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNCalHFLocal.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "core/Decode.h"
#include "daq/VelnorBoards.h"
#include "measure/TestIO.h"
#include "numerics/LeastSquares.h"
#include "numerics/Simplex.h"

namespace vxn_calhf {

// The gain and main coefficients that SetDefaultAmplitudes fits. TestAFactor builds the main basis
// from the first two of them, and Scan3Params scales its final amplitudes back by them.
float DefaultAmplitudes[4] = {};
// Selects where TestAFactor gets the fast and slow bases. When false, it convolves the main basis
// with each time constant. When true, it uses references measured with a correction amplitude of
// 0.15.
bool DirectMeasurement = false;
float ErrorMatrix[26][26] = {};
float FitFunction[3][kBins] = {};
// Every bin holds 1, because a flat compressed response is the target that the three bases are
// fitted to.
float IdealResponse[kBins] = {};
float FitArray[kBins] = {};
// The FitArray of the best grid factor in Scan3Params. It is copied back at the end so that the
// plotted fit matches the amplitudes that are assigned.
float BestFit[kBins] = {};

namespace {

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }

void Controls() { Activate_VxNTestGraphics(false, true, false, false, false); }

}  // namespace

// A negative max counts as 0 so that the bounds given to std::clamp stay ordered; k = 5 with max =
// -1 gives 0.
int32_t LimitIndex(int32_t k, int32_t max) { return std::clamp(k, 0, std::max(max, 0)); }

// The grid is geometric. With g = 1.5625, i = 2 gives a fast tau of 1e-5 x 2.44 = 24.4 us, and j =
// 9 gives a slow tau of 1.2e-4 x 55.5, about 6.7 ms.
void SetTauValues(int32_t i, int32_t j, double g) {
  FastTau = 1e-5 * std::pow(g, i);
  SlowTau = 1.2e-4 * std::pow(g, j);
}

void ClearTheMatrix() { std::memset(ErrorMatrix, 0, sizeof ErrorMatrix); }

// With the main and gain amplitudes at 1 and both corrections off, it takes the two main
// references. It then fits two coefficients so that their sum matches the ones in Functions[4].
// FcnPtrs must point at Functions before the fit reads them.
void SetDefaultAmplitudes() {
  for (int32_t i = 0; i < 5; ++i) FcnPtrs[i] = Functions[i];
  Amplitudes[0] = Amplitudes[1] = 1.0f;
  Amplitudes[2] = Amplitudes[3] = 0.0f;
  GetReference(0, true, 6);
  GetReference(1, false, 6);
  for (int32_t k = 0; k < kBins; ++k) Functions[4][k] = 1.0f;
  Fit_LeastSquares(2, FcnPtrs, Functions[4], CNumPoints, DefaultAmplitudes);
}

// Runs src through a first-order low-pass whose decay per bin depends on that bin's length. A bin
// of 10 samples at 1 us with tau 10 us gives a = e^-1, so y moves 63 % of the way to src. A tau of
// 0 or less gives a = 0 and copies src.
void GetConvolution(const float* src, double tau, float* dst) {
  const int32_t n = CNumPoints;
  if (n <= 0) return;
  auto alpha = [tau](int32_t i) { return tau > 0.0 ? std::exp(-Sample.interval * CLength[i] / tau) : 0.0; };
  double a = alpha(0);
  // The half period before ended at the negative of the last value.
  double y = (1.0 - a) * src[0] - a * src[n - 1];
  dst[0] = static_cast<float>(y);
  for (int32_t i = 1; i < n; ++i) {
    a = alpha(i);
    y += (1.0 - a) * (src[i] - y);
    dst[i] = static_cast<float>(y);
  }
}

// Converts the relative amplitudes into the signed byte codes of the tau and amplitude DACs and
// back, so the fit keeps only what the DACs can set. For example, a fast tau of 20 us takes kf
// 8.2e-6 and gives tf = 104.6. An a2 of 0.5 gives vf = -156.8, which is clamped to -128 and then
// to -104.6, so a2 becomes 1/3. Bounding vf by tf caps each amplitude at 1/3, and a value that is
// not a number becomes 0.
void LimitSlowAmplitudes(double fastTau, double slowTau, float& a2, float& a3) {
  const float kf = fastTau < 5.8e-5 ? 8.2e-6f : 5.8e-5f;
  const float ks = slowTau < 1e-3 ? 1e-4f : 1e-3f;
  float tf = kf * 255.0f / static_cast<float>(fastTau);
  float ts = ks * 255.0f / static_cast<float>(slowTau);
  float vf = -(a2 * 3.0f * tf), vs = -(a3 * 3.0f * ts);
  auto clamp = [](float x, float lo, float hi) { return std::isnan(x) ? 0.0f : std::min(std::max(x, lo), hi); };
  vf = clamp(vf, -128.0f, 127.0f);
  vs = clamp(vs, -128.0f, 127.0f);
  tf = clamp(tf, -128.0f, 127.0f);
  ts = clamp(ts, -128.0f, 127.0f);
  vf = clamp(vf, -tf, tf);
  vs = clamp(vs, -ts, ts);
  a2 = tf != 0.0f ? vf / -(3.0f * tf) : 0.0f;
  a3 = ts != 0.0f ? vs / -(3.0f * ts) : 0.0f;
}

void TestAFactor(float x, float c[4]) {
  const int32_t n = CNumPoints;
  Amplitudes[0] = DefaultAmplitudes[0];
  Amplitudes[1] = DefaultAmplitudes[1] * x;
  const float a0 = Amplitudes[0], a1 = Amplitudes[1];
  float* b0 = FitFunction[0];
  float* b1 = FitFunction[1];
  float* b2 = FitFunction[2];
  const float* f = Functions[0];
  // The main basis is the main and the gain reference weighted by the default amplitudes, with the
  // gain part scaled by x.
  for (int32_t k = 0; k < n; ++k) b0[k] = a0 * Functions[0][k] + a1 * Functions[1][k];
  if (DirectMeasurement) {
    for (int32_t k = 0; k < n; ++k) {
      // The measured bases are the change of the response per unit correction amplitude: the
      // reference taken at 0.15 minus the one taken at 0, divided by 0.15.
      b1[k] = (a0 * (Functions[2][k] - f[k]) + a1 * (Functions[3][k] - Functions[1][k])) / 0.15f;
      b2[k] = (a0 * (Functions[4][k] - f[k]) + a1 * (Functions[5][k] - Functions[1][k])) / 0.15f;
    }
  } else {
    GetConvolution(b0, FastTau, b1);
    GetConvolution(b0, SlowTau, b2);
  }
  for (int32_t k = 0; k < kBins; ++k) IdealResponse[k] = 1.0f;
  // The fourth slot repeats the main basis only to fill the array. Three functions are fitted, and
  // c[3] = 0 keeps the fourth out of RMSResiduals.
  const float* basis[4] = {b0, b1, b2, b0};
  c[0] = c[1] = c[2] = c[3] = 0.0f;
  Fit_LeastSquares(3, basis, IdealResponse, n, c);
  // The negated test also replaces a coefficient that is not a number, and the floor keeps the two
  // divisions below finite.
  if (!(c[0] >= 0.001f)) c[0] = 0.001f;
  Amplitudes[2] = c[1] / c[0];
  Amplitudes[3] = c[2] / c[0];
  LimitSlowAmplitudes(FastTau, SlowTau, Amplitudes[2], Amplitudes[3]);
  // The coefficients are rebuilt from the limited amplitudes, so the residual measures only the
  // correction the DACs can produce.
  c[1] = Amplitudes[2] * c[0];
  c[2] = Amplitudes[3] * c[0];
  c[3] = 0.0f;
}

// Uses half the deviation from 1: a fit of 0.98 in every bin gives d = 0.01 and a result of 0.01.
// With no bins the result is 0.
float RMSResiduals(const float c[4]) {
  const int32_t n = CNumPoints;
  const float* basis[4] = {FitFunction[0], FitFunction[1], FitFunction[2], FitFunction[0]};
  ComputeFittedFunction_LeastSquares(4, basis, n, c, FitArray);
  double sum = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const double d = 0.5 * (1.0 - FitArray[k]);
    sum += d * d;
  }
  return n > 0 ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
}

// On abort it returns 1.0 at once, and ScanTheRegion stores that value as a poor cell.
double Scan3Params() {
  if (DoAbort_VxNTestGraphics()) return 1.0;
  Controls();
  Amplitudes[0] = Amplitudes[1] = 1.0f;
  Amplitudes[2] = Amplitudes[3] = 0.0f;
  if (DirectMeasurement) {
    // The six references are taken with main and gain at no correction, then with the fast
    // amplitude at 0.15, then with the slow one at 0.15. Each amplitude is reset afterwards so
    // that the next reference starts from zero.
    GetReference(0, true, 6);
    GetReference(1, false, 6);
    Amplitudes[2] = 0.15f;
    GetReference(2, true, 6);
    GetReference(3, false, 6);
    Amplitudes[2] = 0.0f;
    Amplitudes[3] = 0.15f;
    GetReference(4, true, 6);
    GetReference(5, false, 6);
    Amplitudes[3] = 0.0f;
  }
  float best = 1e6f, bestX = 0.6f, bestC[4] = {};
  float c[4];
  float x = 0.6f;
  // A coarse scan of the gain factor over 0.6 x 1.04^k for k = 0..25, which is 26 values up to
  // 1.5995.
  do {
    TestAFactor(x, c);
    const float rms = RMSResiduals(c);
    if (rms < best) {
      best = rms;
      bestX = x;
      std::memcpy(bestC, c, sizeof bestC);
      std::memcpy(BestFit, FitArray, sizeof BestFit);
    }
    x *= 1.04f;
  } while (x < 1.6f);
  Stepsize_Simplex = 0.1f;
  Init_Simplex(1);
  float point[1] = {bestX};
  // Sixteen simplex steps refine the best grid factor, and the returned error is that of their
  // centroid.
  for (int32_t i = 0; i < 16; ++i) {
    TestAFactor(point[0], c);
    Next_Simplex(point, 1, RMSResiduals(c));
  }
  Centroid_Simplex(point, 1);
  TestAFactor(point[0], c);
  const double result = RMSResiduals(c);
  // The amplitudes come from the best grid factor and its coefficients, not from the centroid:
  // main = c0 x default0 and gain = c0 x x x default1.
  Amplitudes[0] = bestC[0] * DefaultAmplitudes[0];
  Amplitudes[1] = bestC[0] * bestX * DefaultAmplitudes[1];
  Amplitudes[2] = bestC[1] / bestC[0];
  Amplitudes[3] = bestC[2] / bestC[0];
  std::memcpy(FitArray, BestFit, sizeof FitArray);
  return result;
}

void ScanTheRegion(int32_t fastFirst, int32_t fastLast, int32_t slowFirst, int32_t slowLast, int32_t fastMax,
                   int32_t slowMax, double g) {
  fastFirst = LimitIndex(fastFirst, fastMax);
  fastLast = LimitIndex(fastLast, fastMax);
  slowFirst = LimitIndex(slowFirst, slowMax);
  slowLast = LimitIndex(slowLast, slowMax);
  // Prints a header of fast taus in microseconds. Each row starts with its slow tau and shows each
  // cell as error x 10000 in three digits, so 0.0123 prints as 123. Errors from 0.1 upward print
  // as ###. Cells with fast >= slow are never evaluated and print 0.
  Text(" fast, us:");
  for (int32_t i = fastFirst; i <= fastLast; ++i) {
    SetTauValues(i, slowFirst, g);
    WriteInt_TestIO(static_cast<int32_t>(std::lround(FastTau * 1e6)), 4);
  }
  WriteLn_TestIO();
  Text(" slow:");
  WriteLn_TestIO();
  for (int32_t j = slowFirst; j <= slowLast; ++j) {
    SetTauValues(fastFirst, j, g);
    WriteInt_TestIO(static_cast<int32_t>(std::lround(SlowTau * 1e6)), 6);
    Text(":    ");
    for (int32_t i = fastFirst; i <= fastLast; ++i) {
      SetTauValues(i, j, g);
      // ErrorMatrix is 26 x 26, so fastMax and slowMax must stay below 26.
      float& cell = ErrorMatrix[i][j];
      if (cell == 0.0f && FastTau < SlowTau) {
        // An error of exactly 0 would read as not evaluated.
        cell = std::max(static_cast<float>(Scan3Params()), FLT_MIN);
        PlotRealData_VxNTestGraphics(-0.5, 1.5, CNumPoints, FitArray);
      }
      if (cell < 0.1f)
        WriteInt_TestIO(static_cast<int32_t>(cell * 10000.0f), 3);
      else
        Text("###");
      Text(" ");
      Controls();
      if (Abort_VxNTestGraphics(false)) {
        Text("    <aborted>");
        WriteLn_TestIO();
        WriteLn_TestIO();
        // Only an abort leaves an error text. A stop returns quietly, and the caller continues
        // with the cells evaluated so far.
        std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "aborted");
        return;
      }
      if (DoStop_VxNTestGraphics()) {
        Text("    <stop scan...>");
        WriteLn_TestIO();
        WriteLn_TestIO();
        return;
      }
    }
    WriteLn_TestIO();
  }
  WriteLn_TestIO();
}

bool BestIsInside(int32_t& bf, int32_t& bs, int32_t fastMax, int32_t slowMax, double g) {
  float best = 1e10f;
  // The strict < keeps the first of equal errors, with the fast index as the outer loop.
  for (int32_t i = 0; i <= fastMax; ++i)
    for (int32_t j = 0; j <= slowMax; ++j)
      if (ErrorMatrix[i][j] > 0.0f && ErrorMatrix[i][j] < best) {
        best = ErrorMatrix[i][j];
        bf = i;
        bs = j;
      }
  bool inside = true;
  // Neighbours are clamped to the grid, so a best cell on the border counts as inside once its
  // clamped neighbours are evaluated. The search therefore never leaves the grid.
  for (int32_t i = bf - 1; i <= bf + 1; ++i)
    for (int32_t j = bs - 1; j <= bs + 1; ++j) {
      const int32_t ci = LimitIndex(i, fastMax), cj = LimitIndex(j, slowMax);
      SetTauValues(ci, cj, g);
      if (FastTau < SlowTau && ErrorMatrix[ci][cj] == 0.0f) inside = false;
    }
  // Leaves FastTau and SlowTau at the best cell for the caller.
  SetTauValues(bf, bs, g);
  return inside;
}

void LeastSquaresScan() {
  if (DoAbort_VxNTestGraphics()) return;
  Controls();
  DirectMeasurement = false;
  FastTau = 1e-5;
  SlowTau = 1.2e-4;
  SetDefaultAmplitudes();
  Text("Convolution scan");
  WriteLn_TestIO();
  ClearTheMatrix();
  // A coarse 10 x 10 grid with g = 1.5625 = 1.25^2, so coarse index k equals fine index 2k. Both
  // grids reach a fast tau of 555 us.
  ScanTheRegion(0, 9, 0, 9, 9, 9, 1.5625);
  if (DoAbort_VxNTestGraphics()) return;
  int32_t bf = 0, bs = 0;
  BestIsInside(bf, bs, 9, 9, 1.5625);
  // Convolution errors cannot be compared with measured ones, so the direct scans start from an
  // empty matrix.
  ClearTheMatrix();
  DirectMeasurement = true;
  Text("First direct scan");
  WriteLn_TestIO();
  // Scans four fine cells around 2k in each direction, so a coarse best at 3 gives fine indices
  // 4..7. The fine grid has 19 fast and 20 slow steps of 1.25.
  ScanTheRegion(2 * bf - 2, 2 * bf + 1, 2 * bs - 2, 2 * bs + 1, 18, 19, 1.25);
  if (DoAbort_VxNTestGraphics()) return;
  // Each repeat evaluates every missing neighbour of the best cell, so the
  // grid's cells bound the repeats.
  for (int32_t repeats = 0; repeats < 19 * 20; ++repeats) {
    if (DoAbort_VxNTestGraphics() || DoStop_VxNTestGraphics() || BestIsInside(bf, bs, 18, 19, 1.25)) break;
    Text("repeat direct scan");
    WriteLn_TestIO();
    // Scans three by three cells around the best one; cells already evaluated are skipped.
    ScanTheRegion(bf - 1, bf + 1, bs - 1, bs + 1, 18, 19, 1.25);
  }
}

void AssignPredictedAmplitudes(HFCalResult& result) {
  // Scan3Params runs at the tau that BestIsInside left, without showing each response.
  ShowResponse = false;
  result.TheoreticalRmsError = Scan3Params();
  Text("Scan3Params: amplitudes");
  WriteLn_TestIO();
  for (int32_t i = 0; i < 4; ++i) {
    WriteInt_TestIO(i, 2);
    WriteReal_TestIO(Amplitudes[i], 10, 2);
    WriteLn_TestIO();
  }
  Text("theoretical rms error : ");
  WriteReal_TestIO(result.TheoreticalRmsError, 12, 2);
  WriteLn_TestIO();
  // AssignParams turns the amplitudes and taus into Params. All six are sent without checking
  // clipping, and after 0.2 s the response is measured into FitArray.
  AssignParams(Amplitudes, FastTau, SlowTau);
  int32_t clipped = 0;
  SendParams(6, clipped);
  ShowResponse = true;
  Wait_VelnorBoards(0.2);
  GetCompressedResponse(FitArray);
}

bool SimplexOptimization(int32_t n, int32_t maxIterations, HFCalResult& result) {
  if (DoAbort_VxNTestGraphics()) return false;
  ShowResponse = true;
  Stepsize_Simplex = 0.2f;
  Init_Simplex(n);
  Controls();
  int32_t counter = 0;
  WriteLn_TestIO();
  Text(" n   max dev   gain  main tau    amp1    tau1      amp2    tau2");
  int32_t clipped = 0;
  do {
    // Reloads Params from the scale record before each measurement. Next_Simplex then takes the
    // peak deviation of that point and writes the next point into Params, which SendParams
    // applies.
    LoadParamsFromScale();
    double peak = 0.0;
    SquaredDeviation(peak);
    WriteLn_TestIO();
    WriteInt_TestIO(counter, 3);
    WriteRealFixed_TestIO(100.0 * peak, 6, 1);
    Text("%   ");
    double values[6];
    DecodeTaus(values);
    WriteTaus(values);
    Next_Simplex(Params, 6, static_cast<float>(peak));
    ++counter;
    SendParams(n, clipped);
    Controls();
    if (Abort_VxNTestGraphics(false)) {
      Text("    <aborted>");
      WriteLn_TestIO();
      WriteLn_TestIO();
      std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "aborted");
      return false;
    }
    // A stop only prints a message here. The loop condition ends the run, and the centroid is
    // still applied and measured.
    if (DoStop_VxNTestGraphics()) {
      Text("    <stop scan...>");
      WriteLn_TestIO();
      WriteLn_TestIO();
    }
  } while (!DoStop_VxNTestGraphics() && counter <= maxIterations);
  // The result is the centroid of the simplex: it is sent, read back as taus into result.Fit and
  // measured once more.
  Centroid_Simplex(Params, 6);
  SendParams(n, clipped);
  LoadParamsFromScale();
  DecodeTaus(result.Fit);
  Wait_VelnorBoards(0.2);
  double peak = 0.0;
  const double msd = SquaredDeviation(peak);
  result.PeakDeviation = peak;
  result.RmsDeviation = std::sqrt(msd);
  WriteResult(result);
  WriteLn_TestIO();
  if (result.PeakDeviation <= result.MaxPeakDeviation) return true;
  char p[32] = "", m[32] = "";
  Engineering_Decode(result.PeakDeviation, p, 7);
  Engineering_Decode(result.MaxPeakDeviation, m, 7);
  std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "PeakDev (%s) > MaxDev (%s)", p, m);
  return false;
}

bool CalibrateRange(HFCalResult results[3], int32_t range) {
  Text("Range : ");
  WriteInt_TestIO(range, 2);
  WriteLn_TestIO();
  if (!InitAndSelectRange(range)) return false;
  // The scans run without drawing each response; AssignPredictedAmplitudes and SimplexOptimization
  // switch drawing on again.
  ShowResponse = false;
  FastTau = 1e-4;
  SlowTau = 1e-3;
  SetDefaultAmplitudes();
  // LeastSquaresScan sets its own start taus and default amplitudes, and leaves FastTau and
  // SlowTau at the best fine cell.
  LeastSquaresScan();
  if (DoAbort_VxNTestGraphics()) return false;
  AssignPredictedAmplitudes(results[range]);
  return SimplexOptimization(6, 140, results[range]) && !DoAbort_VxNTestGraphics();
}

}  // namespace vxn_calhf

using namespace vxn_calhf;

bool CompleteCalibration_VxNCalHF(HFCalResult results[3], bool medium, bool high) {
  // Clears all three records so that a range not requested stays cleared. The medium range runs
  // first, and its failure skips the high range.
  ClearResults(results);
  if (!Initialize_VxNCalHF()) return false;
  Controls();
  if (medium && !CalibrateRange(results, 1)) return false;
  if (high && !CalibrateRange(results, 2)) return false;
  return true;
}

bool OptimizeResponse_VxNCalHF(HFCalResult results[3], uint8_t range) {
  if (!Initialize_VxNCalHF()) return false;
  WriteLn_TestIO();
  Controls();
  // Only the index into results is clamped; InitAndSelectRange gets the range as given.
  return InitAndSelectRange(range) && SimplexOptimization(6, 140, results[std::clamp<int32_t>(range, 0, 2)]) &&
         !DoAbort_VxNTestGraphics();
}
