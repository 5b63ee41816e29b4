// The filter steps of the automatic calibration: filter 2 (its kind, the
// offsets of its current and voltage paths, the DAC units per hertz of its
// sections) and the bandwidths of the filter-1 settings, both from chirp
// responses.
#include <cmath>
#include <functional>

#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNChirpReal.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/VelnorBoards.h"
#include "measure/ChirpReal.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "numerics/LinSearch.h"
#include "numerics/VectorReal.h"

namespace {

// Length of every chirp used here: the generated chirp, the acquisition and the corner and -3 dB
// searches all get this count, and each buffer has room for four times as many values plus two.
constexpr int32_t kPoints = 256;

// Holds the response through the multiplexer path. Filter2_VxNAutoCal later divides the second
// response by it, so it must still hold the section-1 result at that point.
float Reference[4 * kPoints + 2];
float Filter[4 * kPoints + 2];
int16_t Work[kIntPoints_ChirpReal];

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }
void Line(const char* s) {
  Text(s);
  WriteLn_TestIO();
}

double Mean(int32_t adc) {
  double mean = 0.0, rms = 0.0;
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, mean, rms, false);
  return mean;
}

// Values that are not finite give 0, and others are clamped to the int32 range before truncation,
// so the cast is always defined. For example, 300.7 gives 300, which OffsetSearch then clamps to
// 255.
int32_t Trunc(double x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<int32_t>(std::trunc(std::fmax(-2147483648.0, std::fmin(2147483647.0, x))));
}

// The offset search of filter 2: from 90 within 0..255, at least 6 and at
// most 21 iterations; TRUE when it ended at a limit. The DAC keeps the
// value of the last iteration.
bool OffsetSearch(uint16_t& field, const std::function<double()>& error) {
  LinSearchRecord r;
  Init_LinSearch(0, 255, 32, 4, 32, r);
  double x = 90;
  int32_t count = 0;
  // Each pass writes x, sets the DAC and waits 2 s. The error measured there goes to the search,
  // which puts the next x into x. The loop runs at least 6 and at most 21 times.
  do {
    WriteRealFixed_TestIO(x, 10, 1);
    // Clamps the truncated value into the 8-bit DAC range: x = -3.2 gives 0, and x = 260.4 gives
    // 255.
    field = static_cast<uint16_t>(Trunc(x) < 0 ? 0 : Trunc(x) > 255 ? 255 : Trunc(x));
    F2OffsetDac_VxNSet(field);
    Wait_VelnorBoards(2.0);
    Next_LinSearch(x, error(), r);
    ++count;
  } while (!((count > 5 && r.Done) || count > 20));
  return r.AtLimit;
}

// The chirp from the test DAC to adc into array, transformed; FALSE on
// overload (the array then holds no response).
bool Acquire(int32_t adc, float* array, bool qMux, bool negate, double& interval) {
  const VxNState& s = State_VxNTypes;
  int32_t da = 0;
  // interval is passed in and can come back changed, which is why callers reset it before each
  // acquisition.
  if (!AcquireAverage_VxNChirpReal(s.TestDac, adc, 3.0, interval, kPoints, 4, 1, array, Work, da, true, qMux))
    return false;
  // Flips the sign of the acquired response before the transform, for a path that is measured
  // inverted.
  if (negate) Scale_VectorReal(array, array, kPoints, -1.0, 0.0);
  TransformResponse_ChirpReal(kPoints, da, -270.0, s.TestDac, s.MuxAdc, interval, array);
  return true;
}

}  // namespace

void Filter2_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  double q = 0.0;
  // Version 1 is set when IsF2Orig_VxNTester reports the original filter. f is both the DAC value
  // of the two sections and the numerator of their factors: with f = 50 and a corner at 2500 Hz,
  // the factor is 0.02 DAC units per hertz. q only receives output here and below.
  sc.Filter2Version = IsF2Orig_VxNTester(q) ? 1 : 2;
  const int32_t f = sc.Filter2Version >= 2 ? 50 : 5;

  InitHardware_VxNSet();
  F2Part1Dacs_VxNSet(f);
  F2Part2Dacs_VxNSet(f);
  Filter2HighQ_VxNSet(true);
  SetTestDacPath_VxNPanel(0);
  SetMux_VxNPanel(5);
  Filter2Source_VxNSet(false, true, false);
  F2ImonBypass_VxNSet(false);
  Wait_VelnorBoards(2.0);
  Line("Filter2 Offset Dac Imon:");
  // Nulls the Imon path's offset against the multiplexer zero. The error is in volts and is
  // printed in mV.
  const bool imonLimit = OffsetSearch(sc.F2OffsetDac[0], [&]() {
    const double m = Mean(s.IMonAdc);
    WriteRealFixed_TestIO(1000.0 * (m - sc.MuxZero), 10, 2);
    Line(" mV");
    return m - sc.MuxZero;
  });
  DataArrayInfo_VxNMeasure("Mean");
  if (imonLimit) {
    Text(" no convergence of F2Offset_Imon. Final value:");
    WriteInt_TestIO(sc.F2OffsetDac[0], 4);
    WriteLn_TestIO();
    WriteLn_TestIO();
  }

  // On boards with the extended range, the Vmon mean is read as a reference before the source is
  // switched, and the search then nulls the difference from it. On other boards the Vmon offset
  // simply takes the Imon value.
  if (s.HasVrefX2) {
    const double ref = Mean(s.VMonAdc);
    DataArrayInfo_VxNMeasure("Mean");
    Filter2Source_VxNSet(false, false, true);
    F2ImonBypass_VxNSet(true);
    Wait_VelnorBoards(2.0);
    Line("Filter2 Offset Dac Vmon:");
    const bool vmonLimit = OffsetSearch(sc.F2OffsetDac[1], [&]() {
      const double d = ref - Mean(s.VMonAdc);
      WriteRealFixed_TestIO(1000.0 * d, 10, 2);
      Line(" mV");
      return d;
    });
    DataArrayInfo_VxNMeasure("Mean");
    if (vmonLimit) {
      WriteLn_TestIO();
      Text(" no convergence of F2Offset_Vmon. Final value:");
      WriteInt_TestIO(sc.F2OffsetDac[1], 4);
      WriteLn_TestIO();
    }
    // Puts the filter source and Imon bypass back before the chirp measurements.
    Filter2Source_VxNSet(true, false, false);
    F2ImonBypass_VxNSet(false);
    Wait_VelnorBoards(2.0);
  } else {
    sc.F2OffsetDac[1] = sc.F2OffsetDac[0];
  }

  SetGain_VxNPanel(0);
  SetF2Source_VxNPanel(0);
  SetTestDacPath_VxNPanel(2);
  SetFilter1_VxNPanel(0);
  SetMux_VxNPanel(8);
  double interval = 20e-6;
  // Both arrays hold a fresh chirp before each is passed to Acquire.
  MakeChirp_ChirpReal(kPoints, Reference);
  MakeChirp_ChirpReal(kPoints, Filter);
  // An acquisition failure returns with both stage factors as they were.
  if (!Acquire(s.MuxAdc, Reference, true, false, interval)) {
    Line("Error acquiring signal OutAmp to Filter 2 Pol 1");
    return;
  }
  double fc = 0.0;
  if (FindCornerFrequencyAndQ_ChirpReal(interval, kPoints, Reference, -90.0, 3000.0, fc, q)) {
    sc.F2Var[1].Stage1Factor = f / fc;
    Text("Filter 2: kSection1 = ");
    WriteReal_TestIO(sc.F2Var[1].Stage1Factor, 10, 3);
    WriteLn_TestIO();
    // The factor of F2Var[0] is derived from F2Var[1] by a fixed ratio, not measured.
    sc.F2Var[0].Stage1Factor = 1.417 * sc.F2Var[1].Stage1Factor;
  } else {
    Line("Error in FindCornerFrequency for Filter 2 section 1");
  }
  if (!Acquire(s.IMonAdc, Filter, false, true, interval)) {
    Line("Error acquiring signal OutAmp to Filter 2");
    return;
  }
  // Divides Filter by the Reference response, so the corner search sees what the IMon path adds
  // beyond the section-1 measurement. This is why the two acquisitions must run in this order.
  TransferFunctionRatio_ChirpReal(kPoints, Filter, Reference, -270.0);
  if (FindCornerFrequencyAndQ_ChirpReal(interval, kPoints, Filter, -90.0, 3000.0, fc, q)) {
    sc.F2Var[1].Stage2Factor = f / fc;
    sc.F2Var[0].Stage2Factor = 1.589 * sc.F2Var[1].Stage2Factor;
    Text("          kSection2 = ");
    WriteReal_TestIO(sc.F2Var[1].Stage2Factor, 10, 3);
    WriteLn_TestIO();
  } else {
    Line("Error in FindCornerFrequency for Filter 2 section 2");
  }
}

int32_t F1Bandwidth_VxNAutoCal() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  Line("Filter 1 Bandwidth:");
  InitHardware_VxNSet();
  SetTestDacPath_VxNPanel(1);
  SetMux_VxNPanel(7);
  MakeChirp_ChirpReal(kPoints, Reference);
  const int32_t last = LastF1Filter_VxNTester();
  for (int32_t i = 0; i <= last; ++i) {
    // Starts at 0, so a setting whose acquisition fails keeps 0 and writes no error line. Only a
    // failed -3 dB search prints one.
    sc.MeasuredF1Bandwidth[i] = 0.0;
    // Reset for each setting because Acquire can change the interval.
    double interval = 5e-6;
    SetFilter1_VxNPanel(i);
    // Records the panel state through the protocol hook when state writing is on and a hook is
    // installed.
    if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
    if (Acquire(s.MuxAdc, Reference, true, false, interval) &&
        !FindMinus3db_ChirpReal(5e-6, kPoints, Reference, 5000.0, sc.MeasuredF1Bandwidth[i])) {
      sc.MeasuredF1Bandwidth[i] = 0.0;
      Line("Error in FindMinus3db for Filter1");
    }
    WriteRealFixed_TestIO(sc.MeasuredF1Bandwidth[i], 10, 2);
    Line(" Hz");
  }
  return last;
}
