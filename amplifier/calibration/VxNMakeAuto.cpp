/*
 * Builds the C-fast compensation table on the hardware, block by block. Each block sets range,
 * filter, gain and sample interval, and its current noise is checked against the nominal limits.
 * Then, for each C-fast time constant, MakeCFastFcns records averaged square-wave responses with
 * small steps of C-fast 1, C-fast 2 and tau and turns them into basis functions. AutoSample halves
 * the stimulus until the response peak stays within 6 V, and GetFunction normalises each averaged
 * response. MakeCFastMatrix inverts the Gram matrix of the basis, and ComputeEigenfunction turns
 * its rows into kernels. The amplifier state is restored at the end, and the global table is
 * replaced only when no basis was singular.
 */
#include "amplifier/calibration/VxNMakeAuto.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNMakeAutoLocal.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "numerics/VectorInt.h"
#include "window/Mouse.h"

namespace vxn_makeauto {

float CFastFcns[5][16] = {};
float NormData[16] = {};
double ScaleHz = 10000.0;
int16_t DataArray[4002] = {};
int16_t OutArray[4002] = {};
int32_t SumArray[32] = {};
int16_t AvgArray[32] = {};

namespace {

// There are 16 points per half period and 40 averaged cycles, so SumArray and AvgArray hold one
// 32-point period.
constexpr int32_t kHalf = 16;
constexpr int32_t kCycles = 40;

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }

// Text that is written whatever the test write mode: the warnings.
void Always(void (*write)()) {
  // A mode of 0 is lifted to 1 for this one write so that warnings appear; the caller's mode is
  // then put back.
  const int32_t mode = TestWriteMode_ADMeasure;
  if (mode == 0) TestWriteMode_ADMeasure = 1;
  write();
  TestWriteMode_ADMeasure = mode;
}

}  // namespace

double FindMax(const int16_t* data, int32_t adc, int32_t first, int32_t count) {
  int32_t peak = 0;
  // The absolute value is taken in int32 because abs of -32768 does not fit an int16.
  for (int32_t i = first; i < first + count; ++i) peak = std::max(peak, std::abs(static_cast<int32_t>(data[i])));
  return std::fabs(AdcUnitsToVolts_Tanq(adc, peak));
}

bool AutoSample(double& a, int32_t half, int32_t cycles, double dt, bool& newPlot) {
  const VxNState& s = State_VxNTypes;
  // The loop works in DAC volts, the amplitude times the stimulus DAC scale; the result is
  // converted back to stimulus units at the end.
  double v = a * s.StimDacScale;
  const bool plotting = Pausing_TestBase && DataPlotting_TestBase;
  if (plotting) WriteLn_TestIO();
  // With half 16 and cycles 40 this is 16 × 2 × 42 = 1344 samples, two periods more than the
  // averaged cycles.
  const int32_t count = half * 2 * (cycles + 2);
  bool ok = false;
  for (;;) {
    double volts = v;
    const int32_t units = VoltsToDacUnits_Tanq(s.StimDac, volts);
    // Clearing first leaves 0 after the square wave, so the holding offset added next covers every
    // sample.
    std::memset(DataArray, 0, sizeof DataArray);
    MakeSquareWave_ADMeasure(units, half, cycles, DataArray, 4001);
    double hold = s.VHold * s.StimDacScale;
    const int32_t offset = VoltsToDacUnits_Tanq(s.StimDac, hold);
    Offset_VectorInt(DataArray, DataArray, count, offset, true);
    double interval = dt;
    StimAndSample_VxNAD(s.StimDac, s.MuxAdc, interval, DataArray, 4001, OutArray, 4001, count, false, true);
    // The peak is taken over 1.5 periods starting one sample into the second period; with half 16
    // that is samples 33..80.
    const double peak = FindMax(OutArray, s.MuxAdc, 2 * half + 1, 3 * half);
    ok = peak <= 6.0;
    if (plotting) {
      PlotData_VxNTestGraphics(-32767, 32767, 5 * half, OutArray, newPlot);
      WriteRealFixed_TestIO(v, 9, 4);
      WriteRealFixed_TestIO(peak, 8, 4);
      newPlot = false;
    }
    double next = v / 2.0;
    // The amplitude is halved until the peak is at most 6 V, or until the next half would quantise
    // to 0 DAC units. In that case the last amplitude is kept and ok stays FALSE.
    if (ok || VoltsToDacUnits_Tanq(s.StimDac, next) == 0) break;
    v /= 2.0;
  }
  if (plotting) Text(ok ? " ok." : " not ok.");
  // a returns the amplitude actually used, in stimulus units, so later GetFunction calls start
  // from it. A zero DAC scale gives 0.
  a = s.StimDacScale != 0.0 ? v / s.StimDacScale : 0.0;
  SetVHold_VxNPanel(s.VHold);
  return ok;
}

bool GetFunction(double dt, double& a, float* values, bool newPlot) {
  const VxNState& s = State_VxNTypes;
  const bool ok = AutoSample(a, kHalf, kCycles, dt, newPlot);
  AverageCycles_ADMeasure(kHalf, kCycles, OutArray, SumArray, AvgArray);
  // A multiplexer ADC outside 0..21 gives perVolt 0, so norm is 0 and every value is 0.
  const double perVolt = s.MuxAdc >= 0 && s.MuxAdc < 22 ? AdcUnitsPerVolt_TanqBase[s.MuxAdc] : 0.0;
  const double norm = perVolt * a * s.CurrentGain * 2.0 * kCycles;
  // The summed second half minus the first half, divided by 2 × 40. This yields the mean response
  // per volt of amplitude, per ADC unit per volt and per current gain, since the halves differ by
  // twice the amplitude in each cycle.
  for (int32_t i = 0; i < kHalf; ++i)
    values[i] = static_cast<float>(norm != 0.0 ? (SumArray[kHalf + i] - SumArray[i]) / norm : 0.0);
  return ok;
}

void Integrate(const float* src, float* dst, double step) {
  // This is the trapezoid rule with unit spacing, scaled by step: dst[i] = step × (src[0]/2 +
  // src[1] + … + src[i-1] + src[i]/2). With every src 1, dst[i] = step × i.
  dst[0] = 0.0f;
  double sum = 0.5 * src[0];
  for (int32_t i = 1; i < 16; ++i) {
    dst[i] = static_cast<float>(step * (sum + 0.5 * src[i]));
    sum += src[i];
  }
}

double DotProduct(const float* a, const float* b, int32_t count) {
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += static_cast<double>(a[i]) * b[i];
  return sum;
}

// Full pivoting brings the largest remaining element to (k,k), and each row or column swap flips
// the sign of det. At the end the swaps are undone in reverse order, rows and columns exchanged,
// which leaves the inverse of the original matrix in m.
bool InvertMat(float* m, int32_t n, double& det) {
  det = 1.0;
  bool singular = false;
  // These arrays and column[5] limit n to at most 5.
  int32_t pivotRow[5] = {}, pivotCol[5] = {};
  auto at = [m, n](int32_t r, int32_t c) -> float& { return m[r * n + c]; };
  for (int32_t k = 0; k < n; ++k) {
    int32_t pr = k, pc = k;
    float big = std::fabs(at(k, k));
    for (int32_t r = k; r < n; ++r)
      for (int32_t c = k; c < n; ++c)
        if (std::fabs(at(r, c)) > big) {
          big = std::fabs(at(r, c));
          pr = r;
          pc = c;
        }
    pivotRow[k] = pr;
    pivotCol[k] = pc;
    const float pivot = at(pr, pc);
    if (pr != k) det = -det;
    if (pc != k) det = -det;
    det *= pivot;
    // On a zero or non-finite determinant, the message is written and this column's elimination is
    // skipped, but the later columns are still processed.
    if (det == 0.0 || !std::isfinite(det)) {
      WriteLn_TestIO();
      Text(" Inversion impossible ");
      WriteLn_TestIO();
      WriteLn_TestIO();
      singular = true;
      continue;
    }
    for (int32_t c = 0; c < n; ++c) std::swap(at(pr, c), at(k, c));
    for (int32_t r = 0; r < n; ++r) std::swap(at(r, pc), at(r, k));
    // The pivot column is saved and cleared, with 1 on the diagonal, so that the in-place
    // elimination builds the inverse's column in the same storage.
    float column[5];
    for (int32_t r = 0; r < n; ++r) {
      column[r] = at(r, k);
      at(r, k) = 0.0f;
    }
    at(k, k) = 1.0f;
    for (int32_t c = 0; c < n; ++c) at(k, c) /= pivot;
    for (int32_t r = 0; r < n; ++r) {
      if (r == k) continue;
      for (int32_t c = 0; c < n; ++c) at(r, c) -= column[r] * at(k, c);
    }
  }
  // A row swap made before elimination becomes a column swap of the inverse, and a column swap a
  // row swap, both undone from the last step back.
  for (int32_t k = n - 1; k >= 0; --k)
    if (pivotCol[k] != k)
      for (int32_t c = 0; c < n; ++c) std::swap(at(k, c), at(pivotCol[k], c));
  for (int32_t k = n - 1; k >= 0; --k)
    if (pivotRow[k] != k)
      for (int32_t r = 0; r < n; ++r) std::swap(at(r, k), at(r, pivotRow[k]));
  return !singular;
}

double MakeCFastMatrix(int32_t n, float* m, bool& singular) {
  // m[i][j] = f_i · f_j over the 16 points: the Gram matrix of the first n basis functions.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) m[i * n + j] = static_cast<float>(DotProduct(CFastFcns[i], CFastFcns[j], 16));
  double det = 0.0;
  // singular is only ever set here, never cleared, so one flag collects the result of several
  // calls.
  if (!InvertMat(m, n, det)) singular = true;
  return det;
}

void ComputeEigenfunction(const float* m, int32_t n, int32_t row, double x, float* dest) {
  // dest = x × Σ_j m[row][j] f_j. With m the inverse Gram matrix, dest · f_k is x when k equals
  // row and 0 otherwise.
  for (int32_t i = 0; i < 16; ++i) {
    double sum = 0.0;
    for (int32_t j = 0; j < n; ++j) sum += m[row * n + j] * CFastFcns[j][i];
    dest[i] = static_cast<float>(x * sum);
  }
}

bool MakeCFastFcns(double dt, double hz) {
  VxNState& s = State_VxNTypes;
  // saved supplies Gain, Mux and VHold for the end; the C-fast values return from c1, c2 and tau.
  const VxNState saved = s;
  const double c1 = s.CFast1, c2 = s.CFast2, tau = s.CFastTau;
  // Every response below is taken with the same fixed settings, so the differences between
  // responses hold only the changed C-fast parameter.
  SetRsOn_VxNPanel(false);
  SetRsFraction_VxNPanel(0.0);
  SetMux_VxNPanel(14);
  SetGain_VxNPanel(0);
  SetVHold_VxNPanel(-0.02);
  // The high range uses half the stimulus (0.05 instead of 0.1) and a fifth of the C-fast step
  // (0.2 pF instead of 1 pF).
  const bool high = s.Range == 2;
  double a = high ? 0.05 : 0.1;
  const double dC = high ? 2e-13 : 1e-12;
  float* f0 = CFastFcns[0];
  float* f1 = CFastFcns[1];
  float* f2 = CFastFcns[2];
  float* f3 = CFastFcns[3];
  // The reference response is taken with C-fast unchanged, and a saturated reference ends the run
  // at once. a, possibly halved by AutoSample, carries into every later call.
  bool ok = GetFunction(dt, a, NormData, true);
  if (!ok) return false;
  SetCFast1_VxNPanel(c1 + dC);
  ok = GetFunction(dt, a, f1, false);
  // f1 is the response change per farad of C-fast 1, divided by hz. With dC 1 pF and hz 10 kHz,
  // the divisor is 1e-8.
  for (int32_t i = 0; i < 16; ++i) f1[i] = static_cast<float>((f1[i] - NormData[i]) / (dC * hz));
  SetCFast1_VxNPanel(c1);
  // C-fast 1 is restored first, so f2 differs from the reference in C-fast 2 alone.
  SetCFast2_VxNPanel(c2 + dC);
  if (ok) ok = GetFunction(dt, a, f2, false);
  for (int32_t i = 0; i < 16; ++i) f2[i] = static_cast<float>((f2[i] - NormData[i]) / (dC * hz));
  // f3 is a central difference over tau ± 0.5 µs, with the lower response held in NormData. C-fast
  // 2 is still raised by dC at this point, and c2now picks that up for the divisor.
  SetCFastTau_VxNPanel(tau - 0.5e-6);
  if (ok) ok = GetFunction(dt, a, NormData, false);
  SetCFastTau_VxNPanel(tau + 0.5e-6);
  if (ok) ok = GetFunction(dt, a, f3, false);
  const double c2now = s.CFast2;
  for (int32_t i = 0; i < 16; ++i) f3[i] = static_cast<float>((f3[i] - NormData[i]) / (2.0 * c2now * hz));
  SetCFastTau_VxNPanel(tau);
  SetCFast2_VxNPanel(c2);
  // NormData is measured again at the restored settings, so after return it holds the reference
  // response.
  if (ok) ok = GetFunction(dt, a, NormData, false);
  // f0 is the running integral of f2 with step dt × hz, the sampling interval in units of 1/hz.
  Integrate(f2, f0, dt * hz);
  SetGain_VxNPanel(saved.Gain);
  SetMux_VxNPanel(saved.Mux);
  SetVHold_VxNPanel(saved.VHold);
  return ok;
}

}  // namespace vxn_makeauto

using namespace vxn_makeauto;

namespace {

// These are shared with the warning writers below, because Always calls them without arguments.
double Noise, Limit;

void NoiseLow() {
  WriteLn_TestIO();
  WriteString_TestIO(StrIn::C("  noise"));
  WriteReal_TestIO(Noise, 10, 2);
  WriteString_TestIO(StrIn::C(" ### suspiciously low! ### should be >"));
  WriteReal_TestIO(Limit, 10, 2);
  WriteLn_TestIO();
}

void NoiseHigh() {
  WriteLn_TestIO();
  WriteString_TestIO(StrIn::C("  noise"));
  WriteReal_TestIO(Noise, 10, 2);
  WriteString_TestIO(StrIn::C("  ### is high! ### should be <"));
  WriteReal_TestIO(Limit, 10, 2);
  WriteLn_TestIO();
}

void Saturation() { WriteString_TestIO(StrIn::C("   ### saturation ### ")); }

}  // namespace

void InitModule_VxNMakeAuto() {
  // The lower limit is a ninth of each upper limit; block 0 accepts 0.5e-12 to 4.5e-12.
  const double maxima[3] = {4.5e-12, 6.0e-12, 2.4e-12};
  for (int32_t b = 0; b < 3; ++b) Nominal_VxNMakeAuto[b] = TestValue{0.0, maxima[b] / 9.0, maxima[b]};
}

uint8_t MakeCFastTable_VxNMakeAuto(bool verbose) {
  VxNState& s = State_VxNTypes;
  const VxNState saved = s;
  const CursorShape cursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  const int32_t mode = TestWriteMode_ADMeasure;
  // The progress goes to the Notebook only when asked for.
  auto say = [verbose, mode](auto write) {
    // When verbose, a mode of 0 is lifted to 1 for the write; otherwise the mode is set to 0 so
    // nothing is written. The caller's mode is restored after each write either way.
    TestWriteMode_ADMeasure = verbose ? std::max(mode, 1) : 0;
    write();
    TestWriteMode_ADMeasure = mode;
  };
  // Starts from the default state with fixed C-fast values, stimulus filter and F2 filter, so that
  // each block differs only in the settings made below.
  GetDefaultState_VxNPanel();
  LoadTheState_VxNPanel();
  InitHardware_VxNSet();
  SetStimFilter_VxNPanel(0);
  SetMux_VxNPanel(14);
  SetCFast1_VxNPanel(0.5e-12);
  SetCFast2_VxNPanel(0.4e-12);
  SetCFastTau_VxNPanel(1.5e-6);
  SetF2Response_VxNPanel(1);
  SetF2Frequency_VxNPanel(25000.0);
  // The kernels go into a copy: a basis that cannot be inverted leaves the
  // table as it was.
  static CFastTable table;
  std::memcpy(table, CFastTable_VxNAuto, sizeof table);
  bool singular = false;
  uint8_t code = 0;
  for (int32_t b = 0; b < 3; ++b) {
    // Each block holds the sample interval in t[0], then three kernel sets at offsets 1, 257 and
    // 513. Each set is 16 time constants × 16 points.
    float* t = table + b * kBlock_CFastTable;
    SetWaitCursor_Mouse();
    say([b] {
      WriteLn_TestIO();
      WriteLn_TestIO();
      WriteString_TestIO(StrIn::C("Table index:"));
      WriteInt_TestIO(b, 2);
      WriteLn_TestIO();
    });
    SetRange_VxNPanel(1);
    const char* title;
    if (b == 0) {
      SetFilter1_VxNPanel(2);
      SetGain_VxNPanel(3);
      // t[0] is the sampling interval handed to MakeCFastFcns: 15 µs for the 10 kHz block and 5 µs
      // for the 30 kHz blocks.
      t[0] = 1.5e-5f;
      ScaleHz = 10000.0;
      title = "  med range, 10 kHz";
    } else if (b == 1) {
      SetFilter1_VxNPanel(1);
      SetGain_VxNPanel(2);
      t[0] = 5e-6f;
      ScaleHz = 30000.0;
      title = "  med range, 30 kHz";
    } else {
      SetGain_VxNPanel(0);
      SetRange_VxNPanel(2);
      SetFilter1_VxNPanel(1);
      t[0] = 5e-6f;
      ScaleHz = 30000.0;
      title = "  high range, 30 kHz";
    }
    say([title] {
      WriteString_TestIO(StrIn::C(title));
      WriteLn_TestIO();
    });
    // Waits 1 s after the range, filter and gain changes before the noise is measured.
    Wait_VelnorBoards(1.0);
    TestValue& nominal = Nominal_VxNMakeAuto[b];
    Noise = MeasureNoise_VxNAuto();
    // The measured noise stays in the nominal record; WriteProtocol_VxNProtocol writes it under
    // "CFast Table:".
    nominal.Value = Noise;
    if (Noise < nominal.Lower) {
      Limit = nominal.Lower;
      Always(NoiseLow);
      // code keeps only the last problem: a later block or time constant overwrites an earlier
      // code.
      code = 1;
    } else if (Noise > nominal.Upper) {
      Limit = nominal.Upper;
      Always(NoiseHigh);
      code = 2;
    } else {
      say([] {
        WriteString_TestIO(StrIn::C("  noise"));
        WriteReal_TestIO(Noise, 10, 2);
        WriteLn_TestIO();
      });
    }
    // Time constants j = 2..15 set tau = (j+1) × 0.5 µs, from 1.5 to 8 µs. Entries 0 and 1 are
    // copied from entry 2 afterwards.
    for (int32_t j = 2; j <= 15; ++j) {
      SetWaitCursor_Mouse();
      SetCFastTau_VxNPanel((j + 1) * 0.5e-6);
      const bool ok = MakeCFastFcns(t[0], ScaleHz);
      float m3[25], m4[25];
      bool now = false;
      // The three-function basis f0, f1, f2 gives the C-fast 1 and C-fast 2 kernels (rows 1 and
      // 2). The four-function basis adding f3 gives the tau kernel (row 3).
      const double det = MakeCFastMatrix(3, m3, now);
      say([j, det] {
        WriteLn_TestIO();
        WriteString_TestIO(StrIn::C("  Tau"));
        WriteRealFixed_TestIO((j + 1) * 0.5, 6, 1);
        WriteString_TestIO(StrIn::C("  determinant "));
        WriteReal_TestIO(det, 10, 2);
      });
      if (!ok) {
        Always(Saturation);
        code = 3;
      }
      // With x = 1/hz and f1, f2 carrying a factor 1/(dC × hz), a C-fast kernel dotted with a raw
      // response difference returns the capacitance change in farads.
      const double x = 1.0 / ScaleHz;
      ComputeEigenfunction(m3, 3, 1, x, t + 1 + 16 * j);
      ComputeEigenfunction(m3, 3, 2, x, t + 257 + 16 * j);
      MakeCFastMatrix(4, m4, now);
      ComputeEigenfunction(m4, 4, 3, x, t + 513 + 16 * j);
      // A basis that cannot be inverted hands no kernels on; from saturated
      // responses the saturation is the problem to report.
      if (now) {
        singular = true;
        if (ok) code = 4;
      }
    }
    // In each kernel set, time constants 0 and 1 take the values of entry 2 (offset 32), the
    // shortest one measured.
    for (int32_t set = 0; set < 3; ++set) {
      float* first = t + 1 + 256 * set;
      std::memcpy(first, first + 32, 16 * sizeof(float));
      std::memcpy(first + 16, first + 32, 16 * sizeof(float));
    }
  }
  // The state is restored wholesale and then loaded into the hardware; the kernels are kept only
  // when no basis was singular.
  if (!singular) std::memcpy(CFastTable_VxNAuto, table, sizeof table);
  s = saved;
  LoadTheState_VxNPanel();
  SetCursorShape_Mouse(cursor);
  return code;
}
