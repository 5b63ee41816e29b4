/*
 * Fits the high-frequency compensation of a range. It averages the response to a square wave from
 * the test DAC, read through the multiplexer, and compresses each half-cycle difference into bins
 * of growing length. Least squares then adjusts the HF comp and gain-trim DACs until the
 * compressed response is flat at 1. Initialize_VxNCalHF creates a record heap that holds the
 * stimulus and input arrays; InitAndSelectRange must then fill StimArray, the sample plan and the
 * bin table before any response is read. Params mirrors six DAC fields of the range's scale
 * record: AssignParams derives them from amplitudes and taus, and SendParams clips them and writes
 * them back.
 */
#include "amplifier/calibration/VxNCalHF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNCalHFLocal.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "numerics/LeastSquares.h"

namespace vxn_calhf {

// Holds StimArray and InArray, each kArrayBytes long.
BufferHandle Heap = nullptr;
int16_t* StimArray = nullptr;
int16_t* InArray = nullptr;
// Sample plan: interval, first bin sample, half-cycle length, cycle count, stimulus volts and
// expected response.
SamplePlan Sample;
// Clamped to 1..8 when a range is selected.
int32_t DefNumCycles = 8;
// Bin table built by SetCompression: start and length of each of CNumPoints bins within a half
// cycle.
int16_t CStart[kBins] = {}, CLength[kBins] = {};
int32_t CNumPoints = 0;
// One averaged cycle: two half cycles of 513 samples each.
int32_t SumArray[1026] = {};
int16_t AvgArray[1026] = {};
// DAC values in the order HF comp, gain trim, fast amplitude, slow amplitude, fast tau, slow tau;
// MaxParams gives each upper limit.
float Params[6] = {};
float MaxParams[6] = {4095, 4095, 255, 255, 255, 255};
// Fitted amplitudes of HF comp and gain trim, then fast and slow tau amplitudes.
float Amplitudes[4] = {};
double FastTau = 1e-4, SlowTau = 1e-3;
// Rows 0 and 1 are reference responses used as fit functions through FcnPtrs; row 4 holds the fit
// target.
float Functions[6][kBins] = {};
const float* FcnPtrs[5] = {};
float CompressArray[kBins] = {};
// When set, each compressed response is plotted.
bool ShowResponse = false;

namespace {

constexpr int32_t kArrayBytes = 20524;

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }

// Clamps the panel range to 0..2.
int32_t Range() { return std::clamp<int32_t>(State_VxNTypes.Range, 0, 2); }

RangeVars_VxNScale& Vars() { return Scale_VxNScale.Ranges[Range()]; }

// The samples of one acquisition: S x 2 x (cycles + 2) + 1.
int32_t Samples() { return Sample.half * 2 * (Sample.cycles + 2) + 1; }

}  // namespace

// Restores the default panel state and zeroes the test DAC. It polls the multiplexer every 100 ms
// until the reading is below 640 units and moves less than 7 units between polls; after more than
// 500 polls (about 50 s) it fails. It then sets the range, gain and sample plan and decodes the
// stored taus. The square wave is built with its last stimulus sample set to 0.
bool InitAndSelectRange(int32_t range) {
  const VxNState& s = State_VxNTypes;
  GetDefaultState_VxNPanel();
  LoadTheState_VxNPanel();
  SetMode_VxNPanel(0);
  SetDac_VxNAD(s.TestDac, 0, true);
  SetTestDacPath_VxNPanel(4);
  SetMux_VxNPanel(4);
  Text("   Waiting for the test integrator to settle");
  int32_t previous = ReadAdc_VxNAD(s.MuxAdc, true);
  for (int32_t polls = 1;; ++polls) {
    Wait_VelnorBoards(0.1);
    const int32_t current = ReadAdc_VxNAD(s.MuxAdc, true);
    if (polls % 10 == 0) Write_TestIO('.');
    if (std::abs(current) < 640 && std::abs(current - previous) < 7) break;
    previous = current;
    if (polls > 500) {
      std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "Test integrator did not settle.");
      WriteLn_TestIO();
      Text("Error! ");
      Text(ErrorText_TestIO);
      WriteLn_TestIO();
      return false;
    }
  }
  Text(" done.");
  WriteLn_TestIO();
  // half and cycles are set first because every case below copies them into its plan.
  Sample.half = 513;
  Sample.cycles = std::clamp<int32_t>(DefNumCycles, 1, 8);
  SetMux_VxNPanel(14);
  switch (range) {
    case 1:
      SetRange_VxNPanel(1);
      SetGain_VxNPanel(2);
      Sample = SamplePlan{20e-6, 4, Sample.half, Sample.cycles, 10.0, 2.0};
      break;
    case 2:
      SetRange_VxNPanel(2);
      SetGain_VxNPanel(0);
      Sample = SamplePlan{40e-6, 2, Sample.half, Sample.cycles, 1.0, 5.0};
      break;
    default:
      SetRange_VxNPanel(0);
      SetGain_VxNPanel(5);
      Sample = SamplePlan{20e-6, 2, Sample.half, Sample.cycles, 10.0, 0.2};
      break;
  }
  // The expected response scales with the injection capacitance in pF: 2e-12 doubles it.
  Sample.expected *= Scale_VxNScale.InjectionCap[2] / 1e-12;
  LoadParamsFromScale();
  double values[6];
  DecodeTaus(values);
  FastTau = values[3];
  SlowTau = values[5];
  const float limits[6] = {4095, 4095, 255, 255, 255, 255};
  std::memcpy(MaxParams, limits, sizeof MaxParams);
  double volts = Sample.stimulus;
  const int32_t a = VoltsToDacUnits_Tanq(s.TestDac, volts);
  std::memset(StimArray, 0, sizeof(int16_t) * kArray);
  MakeSquareWave_ADMeasure(a, Sample.half, Sample.cycles, StimArray, kArray - 1);
  // With half 513 and 8 cycles this zeroes index 10259, the last sample before the 10261 taken.
  StimArray[Sample.half * 2 * (Sample.cycles + 2) - 1] = 0;
  SetCompression();
  return true;
}

// Builds bins in pairs starting at Sample.first, doubling the length after each pair while end <
// 128, then keeping it. It stops when the next pair would reach the half cycle or the table is
// full. With first 2, the pairs start at 2, 4, 8, 16, 32 and 64 with lengths 1 to 32, and
// 32-sample pairs follow up to sample 512.
void SetCompression() {
  int32_t length = 1, end = Sample.first, n = 0;
  while (n + 2 <= kBins) {
    for (int32_t k = 0; k < 2; ++k) {
      CStart[n] = static_cast<int16_t>(end);
      CLength[n] = static_cast<int16_t>(length);
      end += length;
      ++n;
    }
    if (end < 128) length *= 2;
    if (end + 2 * length >= Sample.half) break;
  }
  CNumPoints = n;
}

// Samples the response to the stored square wave; board type 3 skips the first input sample. Each
// bin is the mean difference between second and first half cycle, divided by 2·expected in ADC
// units. A response equal to the expected step therefore gives 1.0.
void GetCompressedResponse(float* values) {
  const VxNState& s = State_VxNTypes;
  if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
  double interval = Sample.interval;
  const int32_t count = Samples();
  StimAndSample_VxNAD(s.TestDac, s.MuxAdc, interval, StimArray, kArray - 1, InArray, kArray - 1, count, true, true);
  const int16_t* in = InArray + (GetBoardType_Tanq() == 3 ? 1 : 0);
  AverageCycles_ADMeasure(Sample.half, Sample.cycles, in, SumArray, AvgArray);
  DataArrayInfo_ADMeasure("CompressedResponse");
  if (TestWriteMode_ADMeasure > 2) {
    Text("Average:  ");
    for (int32_t i = 0; i < 10; ++i) WriteInt_TestIO(AvgArray[i], 9);
    WriteLn_TestIO();
  }
  const double perVolt = s.MuxAdc >= 0 && s.MuxAdc < 22 ? AdcUnitsPerVolt_TanqBase[s.MuxAdc] : 0.0;
  const double norm = 2.0 * Sample.expected * perVolt;
  for (int32_t i = 0; i < CNumPoints; ++i) {
    double sum = 0.0;
    for (int32_t j = CStart[i]; j < CStart[i] + CLength[i]; ++j) sum += AvgArray[Sample.half + j] - AvgArray[j];
    values[i] = static_cast<float>(sum / (norm * CLength[i]));
  }
  if (TestWriteMode_ADMeasure > 2) {
    Text("Compress: ");
    for (int32_t i = 0; i < 10; ++i) WriteEngineering_TestIO(values[i], 9, 8);
    WriteLn_TestIO();
  }
  if (ShowResponse) PlotRealData_VxNTestGraphics(-0.5, 1.5, CNumPoints, values);
}

double SquaredDeviation(double& peak) {
  GetCompressedResponse(CompressArray);
  peak = 0.0;
  double sum = 0.0;
  for (int32_t i = 0; i < CNumPoints; ++i) {
    const double d = 0.5 * (CompressArray[i] - 1.0);
    // A value that is no number deviates fully.
    const double a = std::isfinite(d) ? std::fabs(d) : 1e10;
    peak = std::max(peak, a);
    sum += a * a;
  }
  return CNumPoints > 0 ? sum / CNumPoints : 0.0;
}

void LoadParamsFromScale() {
  const RangeVars_VxNScale& v = Vars();
  Params[0] = v.HFCompDac;
  Params[1] = v.GainTrimDac;
  Params[2] = v.TFastDac1;
  Params[3] = v.TSlowDac3;
  Params[4] = v.TFastDac0;
  Params[5] = v.TSlowDac2;
}

// Clamps n to 0..6 and repairs each of the first n Params: NaN becomes 0, values above the limit
// become the limit, negatives become 0, and each repair counts as clipped. Only the first n are
// written, truncated, so n = 3 writes just the first two. The range is then applied again.
void SendParams(int32_t n, int32_t& clipped) {
  clipped = 0;
  n = std::clamp<int32_t>(n, 0, 6);
  for (int32_t i = 0; i < n; ++i) {
    if (std::isnan(Params[i])) {
      Params[i] = 0.0f;
      ++clipped;
    } else if (Params[i] > MaxParams[i]) {
      Params[i] = MaxParams[i];
      ++clipped;
    } else if (Params[i] < 0.0f) {
      Params[i] = 0.0f;
      ++clipped;
    }
  }
  RangeVars_VxNScale& v = Vars();
  auto dac = [](float x) { return static_cast<uint16_t>(std::trunc(x)); };
  if (n >= 1) v.HFCompDac = dac(Params[0]);
  if (n >= 2) v.GainTrimDac = dac(Params[1]);
  if (n >= 4) {
    v.TFastDac1 = dac(Params[2]);
    v.TSlowDac3 = dac(Params[3]);
  }
  if (n >= 5) v.TFastDac0 = dac(Params[4]);
  if (n >= 6) v.TSlowDac2 = dac(Params[5]);
  SetRange_VxNPanel(Range());
}

// Gain trim is 4095/a1 and HF comp is 2048·a0/a1, so a = {1, 1} gives 4095 and 2048. A fast tau of
// 58 µs or more sets switch bit 0 and uses 5.8e-5: tau 1e-4 gives Params[4] = 147.9 and Params[2]
// = 128 - 3·a2·147.9. The slow pair works the same way with bit 1 and the 1 ms boundary.
void AssignParams(const float* a, double fastTau, double slowTau) {
  RangeVars_VxNScale& v = Vars();
  Params[1] = static_cast<float>(4095.0 / a[1]);
  Params[0] = static_cast<float>(2048.0 * a[0] / a[1]);
  double kf = 8.2e-6;
  if (fastTau < 5.8e-5) {
    v.TRangeSwitches &= static_cast<uint16_t>(~1u);
  } else {
    v.TRangeSwitches |= 1u;
    kf = 5.8e-5;
  }
  Params[4] = static_cast<float>(kf * 255.0 / fastTau);
  Params[2] = static_cast<float>(128.0 - a[2] * 3.0 * Params[4]);
  double ks = 1e-4;
  if (slowTau < 1e-3) {
    v.TRangeSwitches &= static_cast<uint16_t>(~2u);
  } else {
    v.TRangeSwitches |= 2u;
    ks = 1e-3;
  }
  Params[5] = static_cast<float>(ks * 255.0 / slowTau);
  Params[3] = static_cast<float>(128.0 - a[3] * 3.0 * Params[5]);
}

// Turns the stored DACs back into ratio and time values: [3] and [5] are the fast and slow taus,
// [2] and [4] their amplitudes. A zero DAC gives 0.
void DecodeTaus(double values[6]) {
  const RangeVars_VxNScale& v = Vars();
  const double hf = v.HFCompDac, gt = v.GainTrimDac;
  const double tf = v.TFastDac0, af = v.TFastDac1, ts = v.TSlowDac2, as = v.TSlowDac3;
  auto ratio = [](double x, double y) { return y != 0.0 ? x / y : 0.0; };
  values[0] = ratio(hf, gt);
  values[1] = ratio((Range() == 2 ? 3.3e-4 : 2.2e-5) * 4096.0, hf);
  values[3] = ratio(((v.TRangeSwitches & 1) != 0 ? 5.8e-5 : 8.2e-6) * 256.0, tf);
  values[2] = ratio((128.0 - af) * 0.3, tf);
  values[5] = ratio(((v.TRangeSwitches & 2) != 0 ? 1e-3 : 1e-4) * 256.0, ts);
  values[4] = ratio((128.0 - as) * 0.3, ts);
}

// Sends the first n params of the current amplitudes. It then either switches HF comp off or sets
// its DAC to 0 with the range's switch on, and records the response after 200 ms into
// Functions[index].
void GetReference(int32_t index, bool off, int32_t n) {
  AssignParams(Amplitudes, FastTau, SlowTau);
  int32_t clipped = 0;
  SendParams(n, clipped);
  if (off) {
    HFCompSwitches_VxNSet(0);
  } else {
    HFCompDac_VxNSet(0);
    HFCompSwitches_VxNSet(Range() == 2 ? 2 : 1);
  }
  Wait_VelnorBoards(0.2);
  GetCompressedResponse(Functions[index]);
}

void WriteTaus(const double values[6]) {
  for (int32_t i = 0; i < 3; ++i) {
    WriteRealFixed_TestIO(values[2 * i], 6, 2);
    // Each pair is printed as a value and a time in ms.
    WriteRealFixed_TestIO(values[2 * i + 1] * 1000.0, 7, 3);
    Text(" ms  ");
  }
}

void WriteResult(const HFCalResult& r) {
  WriteLn_TestIO();
  Text("  Theoretical rms error    :");
  WriteReal_TestIO(r.TheoreticalRmsError, 10, 3);
  WriteLn_TestIO();
  Text("  Peak deviation (<=");
  WriteRealFixed_TestIO(r.MaxPeakDeviation, 6, 3);
  Text("):");
  WriteReal_TestIO(r.PeakDeviation, 10, 3);
  if (r.PeakDeviation > r.MaxPeakDeviation) Text("  FAILED!");
  WriteLn_TestIO();
  Text("  Rms deviation            :");
  WriteReal_TestIO(r.RmsDeviation, 10, 3);
  WriteLn_TestIO();
  Text("  Final values: ");
  WriteLn_TestIO();
  Text("  ");
  WriteTaus(r.Fit);
}

// Only PeakDeviation is cleared; WriteResults_VxNCalHF treats a positive value as a present
// result.
void ClearResults(HFCalResult results[3]) {
  for (int32_t i = 0; i < 3; ++i) results[i].PeakDeviation = 0.0;
}

}  // namespace vxn_calhf

using namespace vxn_calhf;

// Forgets the heap and arrays without releasing them.
void InitModule_VxNCalHF() {
  Heap = nullptr;
  StimArray = InArray = nullptr;
  DefNumCycles = 8;
}

// Does nothing when all three exist. Otherwise it creates the heap once and allocates and zeroes
// each missing array. Failure sets the error text and shows an alert.
bool Initialize_VxNCalHF() {
  if (Heap != nullptr && StimArray != nullptr && InArray != nullptr) return true;
  if (Heap == nullptr) Heap = Create_Buffer(StrIn::C("VxNCalHFHeap"), RecordHeap_Buffer);
  // After a failure the buffer may be there with an array missing: the
  // missing one is allocated again.
  for (int16_t** array : {&StimArray, &InArray}) {
    if (*array != nullptr || Heap == nullptr) continue;
    void* block = nullptr;
    Allocate_Buffer(Heap, kArrayBytes, block);
    *array = static_cast<int16_t*>(block);
    if (*array != nullptr) std::memset(*array, 0, kArrayBytes);
  }
  if (Heap != nullptr && StimArray != nullptr && InArray != nullptr) return true;
  std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "Heap creation failed!");
  OK_Alert(StrIn::C("Heap creation failed!"));
  return false;
}

void Shutdown_VxNCalHF() {
  if (Heap == nullptr) return;
  Delete_Buffer(Heap);
  Heap = nullptr;
  // The pointers are cleared with the heap so that Initialize_VxNCalHF allocates again.
  StimArray = InArray = nullptr;
}

// Records reference responses with HF comp off and on and fits their mix to a flat response of 1.
// It then refines the HF comp and gain-trim DACs up to 10 times by fitting the residual 1 -
// response. Refinement stops early once the two deltas sum below 0.01. It returns true only when
// the last send clipped nothing, and false on an abort.
bool SetMainComponent_VxNCalHF(uint8_t range) {
  if (!Initialize_VxNCalHF()) return false;
  Activate_VxNTestGraphics(false, false, false, false, false);
  if (!InitAndSelectRange(range)) return false;
  ShowResponse = false;
  // AssignParams rewrites the range switch bits from fixed taus, so the saved bits are restored
  // before each send.
  const uint16_t switches = Vars().TRangeSwitches;
  LoadParamsFromScale();
  // The inverse of AssignParams: Params[0] 2048 and Params[1] 4095 give amplitudes 1 and 1.
  Amplitudes[0] = static_cast<float>(4095.0 * Params[0] / (2048.0 * Params[1]));
  Amplitudes[1] = static_cast<float>(4095.0 / Params[1]);
  Text("   Original amplitudes:");
  WriteRealFixed_TestIO(Amplitudes[0], 10, 4);
  WriteRealFixed_TestIO(Amplitudes[1], 10, 4);
  WriteLn_TestIO();
  for (int32_t i = 0; i < 5; ++i) FcnPtrs[i] = Functions[i];
  Amplitudes[0] = Amplitudes[1] = 1.0f;
  Amplitudes[2] = Amplitudes[3] = 0.0f;
  GetReference(0, true, 2);
  GetReference(1, false, 2);
  for (int32_t k = 0; k < kBins; ++k) Functions[4][k] = 1.0f;
  Fit_LeastSquares(2, FcnPtrs, Functions[4], CNumPoints, Amplitudes);
  Text("   New estimates:      ");
  WriteRealFixed_TestIO(Amplitudes[0], 10, 4);
  WriteRealFixed_TestIO(Amplitudes[1], 10, 4);
  WriteLn_TestIO();
  int32_t clipped = 0;
  AssignParams(Amplitudes, 1e-4, 1e-3);
  Vars().TRangeSwitches = switches;
  SendParams(2, clipped);
  ShowResponse = true;
  for (int32_t pass = 1; pass <= 10; ++pass) {
    Wait_VelnorBoards(0.2);
    GetCompressedResponse(Functions[4]);
    for (int32_t k = 0; k < CNumPoints; ++k) Functions[4][k] = 1.0f - Functions[4][k];
    float d[2] = {0.0f, 0.0f};
    Fit_LeastSquares(2, FcnPtrs, Functions[4], CNumPoints, d);
    Amplitudes[0] += d[0];
    Amplitudes[1] += d[1];
    if (TestWriteMode_ADMeasure > 2) {
      Text("Deltas:   ");
      WriteEngineering_TestIO(d[0], 9, 8);
      WriteEngineering_TestIO(d[1], 9, 8);
      WriteLn_TestIO();
    }
    AssignParams(Amplitudes, 1e-4, 1e-3);
    Vars().TRangeSwitches = switches;
    SendParams(2, clipped);
    Text("                       ");
    WriteRealFixed_TestIO(Amplitudes[0], 10, 4);
    WriteRealFixed_TestIO(Amplitudes[1], 10, 4);
    WriteLn_TestIO();
    Wait_VxNTestGraphics();
    if (DoAbort_VxNTestGraphics()) return false;
    // Deltas that are no number end the corrections too.
    if (!(std::fabs(d[0]) + std::fabs(d[1]) >= 0.01)) break;
  }
  return clipped == 0;
}

void WriteResults_VxNCalHF(const HFCalResult results[3]) {
  // Nothing is written unless the medium range has a positive peak deviation; NaN counts as none.
  // The high range follows only when its own peak is positive.
  if (!(results[1].PeakDeviation > 0.0)) return;
  WriteLn_TestIO();
  Text("Final results:");
  WriteLn_TestIO();
  WriteLn_TestIO();
  Text("MEDIUM range:");
  WriteResult(results[1]);
  WriteLn_TestIO();
  if (results[2].PeakDeviation > 0.0) {
    Text("HIGH range:");
    WriteResult(results[2]);
    WriteLn_TestIO();
  }
}
