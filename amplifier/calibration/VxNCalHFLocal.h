// The state and the operations that the quick and the full HF calibration
// share (VxNCalHF.cpp, VxNCalHFFull.cpp); tests reach them here too.
#pragma once
#include <cstdint>

#include "amplifier/calibration/VxNProtocol.h"
#include "core/Buffer.h"

namespace vxn_calhf {

constexpr int32_t kArray = 10262;  // samples of the stimulus and the input arrays
constexpr int32_t kBins = 128;

// The sampling plan: interval, first bin's start, samples per half period,
// cycles, the test DAC's volts and the expected response's volts.
struct SamplePlan {
  double interval = 0.0;
  int32_t first = 0;
  int32_t half = 513;
  int32_t cycles = 8;
  double stimulus = 0.0;
  double expected = 0.0;
};

extern BufferHandle Heap;
extern int16_t* StimArray;
extern int16_t* InArray;
extern SamplePlan Sample;
extern int32_t DefNumCycles;
extern int16_t CStart[kBins], CLength[kBins];
extern int32_t CNumPoints;
extern int32_t SumArray[1026];
extern int16_t AvgArray[1026];
// HF-comp, gain trim, fast and slow amplitude, fast and slow tau DACs.
extern float Params[6];
extern float MaxParams[6];
// Main amplitude, gain amplitude, relative fast and slow amplitudes.
extern float Amplitudes[4];
extern double FastTau, SlowTau;
extern float Functions[6][kBins];
extern const float* FcnPtrs[5];
extern float CompressArray[kBins];
extern bool ShowResponse;

// The measuring set-up of a range; FALSE when the test integrator did not
// settle.
bool InitAndSelectRange(int32_t range);
void SetCompression();
// One measurement compressed into values (CNumPoints bins, 1 when flat).
void GetCompressedResponse(float* values);
// Measures into CompressArray: the mean squared deviation, and the peak.
double SquaredDeviation(double& peak);
void LoadParamsFromScale();
// Clips the first n Params (a value that is no number as 0) into the
// range's DACs and applies them; clipped counts the clipped values.
void SendParams(int32_t n, int32_t& clipped);
void AssignParams(const float* amplitudes, double fastTau, double slowTau);
// Gain, main tau, amp1, tau1, amp2, tau2 of the present range's DACs.
void DecodeTaus(double values[6]);
void GetReference(int32_t index, bool off, int32_t n);
void WriteTaus(const double values[6]);
void WriteResult(const HFCalResult& result);
void ClearResults(HFCalResult results[3]);

// ---- the full calibration (VxNCalHFFull.cpp) ----
extern float DefaultAmplitudes[4];
extern bool DirectMeasurement;
// Theoretical rms error by [fast index][slow index]; 0: not evaluated.
extern float ErrorMatrix[26][26];
extern float FitFunction[3][kBins];  // the main, fast and slow basis of the fit
extern float FitArray[kBins];

// FastTau := 1e-5 s x g^i, SlowTau := 1.2e-4 s x g^j.
void SetTauValues(int32_t i, int32_t j, double g);
void ClearTheMatrix();
// Evaluates the cells of the region (bounds clamped to the grid) not yet
// evaluated with fast < slow; an abort or a stop typed ends it early.
void ScanTheRegion(int32_t fastFirst, int32_t fastLast, int32_t slowFirst, int32_t slowLast, int32_t fastMax,
                   int32_t slowMax, double g);
// The first cell with the smallest error above 0 into bf, bs (kept when
// none); TRUE when all its neighbours with fast < slow are evaluated.
bool BestIsInside(int32_t& bf, int32_t& bs, int32_t fastMax, int32_t slowMax, double g);
// The component amplitudes the correction DACs can produce.
void LimitSlowAmplitudes(double fastTau, double slowTau, float& a2, float& a3);
// Fits c0..c2 of the main, fast and slow basis to the ideal response for
// the gain factor x; c0 at least 0.001, c3 0.
void TestAFactor(float x, float c[4]);
void GetConvolution(const float* src, double tau, float* dst);
// At most maxIterations + 1 measurements, then the centroid; TRUE when
// the final peak deviation is within the result's limit.
bool SimplexOptimization(int32_t n, int32_t maxIterations, HFCalResult& result);
// FcnPtrs, the two main references and the default amplitudes fitted from them.
void SetDefaultAmplitudes();

}  // namespace vxn_calhf
