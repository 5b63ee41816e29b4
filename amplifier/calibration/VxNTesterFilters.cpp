// The filter-2 and test-integrator tests of the self test.
#include <cmath>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNChirpReal.h"
#include "amplifier/calibration/VxNGenerator.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "measure/ChirpReal.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "numerics/VectorReal.h"
#include "window/Mouse.h"

namespace {

// The number of frequency points in every chirp of this file.
constexpr int32_t kPoints = 256;

void Heading(const char* s) { PutString_Protocol(StrIn::C(s)); }

// The reference chirp from the test DAC to the multiplexer into
// ChirpArray_VxNTester.
void Reference(double interval) {
  const VxNState& s = State_VxNTypes;
  int32_t da = 0;
  // A saturated acquisition is only reported in the notebook; the transform still runs on the
  // acquired data.
  if (!AcquireAverage_VxNChirpReal(s.TestDac, s.MuxAdc, 3.0, interval, kPoints, 15, 1, ChirpArray_VxNTester,
                                   IntArray_VxNTester, da, true, true)) {
    WriteLn_TestIO();
    WriteString_TestIO(StrIn::C("Saturation in Chirp.Acquire"));
  }
  TransformResponse_ChirpReal(kPoints, da, -270.0, s.TestDac, s.MuxAdc, interval, ChirpArray_VxNTester);
}

// Filter 2's output over the last reference into BigChirp_VxNTester.
void Filter2Output(double interval) {
  const VxNState& s = State_VxNTypes;
  int32_t da = 0;
  AcquireAverage_VxNChirpReal(s.TestDac, s.IMonAdc, 3.0, interval, kPoints, 15, 1, BigChirp_VxNTester,
                              IntArray_VxNTester, da, true, false);
  // The filter-2 output is negated, transformed, and then divided bin by bin by the reference in
  // ChirpArray_VxNTester. Reference must therefore have run at the same interval beforehand.
  Scale_VectorReal(BigChirp_VxNTester, BigChirp_VxNTester, kPoints, -1.0, 0.0);
  TransformResponse_ChirpReal(kPoints, da, -90.0, s.TestDac, s.MuxAdc, interval, BigChirp_VxNTester);
  TransferFunctionRatio_ChirpReal(kPoints, BigChirp_VxNTester, ChirpArray_VxNTester, -270.0);
}

// Searches for the corner starting at the given frequency. On failure an error goes to the
// notebook, and fo and q keep whatever the search left in them.
void Corner(double interval, const float* array, double start, double& fo, double& q) {
  if (!FindCornerFrequencyAndQ_ChirpReal(interval, kPoints, array, -90.0, start, fo, q)) {
    WriteLn_TestIO();
    WriteString_TestIO(StrIn::C("Error in FindCornerFrequencyAndQ"));
  }
}

// Two one-second waits that let the filter-2 offset settle after a change.
void TwoWaits() {
  Wait_VelnorBoards(1.0);
  Wait_VelnorBoards(1.0);
}

}  // namespace

// Sets filter 2 to DAC 100 with high Q and measures the reference and the filter-2 ratio at 10 µs.
// The second corner search overwrites fo and q from the first, so only the ratio's Q decides, and
// a Q below 1 returns true.
bool IsF2Orig_VxNTester(double& q) {
  InitHardware_VxNSet();
  MakeChirp_ChirpReal(kPoints, ChirpArray_VxNTester);
  MakeChirp_ChirpReal(kPoints, BigChirp_VxNTester);
  SetGain_VxNPanel(0);
  F2Part1Dacs_VxNSet(100);
  F2Part2Dacs_VxNSet(100);
  Filter2HighQ_VxNSet(true);
  SetF2Source_VxNPanel(0);
  SetTestDacPath_VxNPanel(2);
  SetFilter1_VxNPanel(0);
  SetMux_VxNPanel(8);
  Wait_VelnorBoards(1.0);
  const double interval = 10e-6;
  double fo = 0.0;
  Reference(interval);
  Corner(interval, ChirpArray_VxNTester, 6000.0, fo, q);
  Filter2Output(interval);
  Corner(interval, BigChirp_VxNTester, 6000.0, fo, q);
  return q < 1.0;
}

// Classifies filter 2, re-initialises the hardware, then runs the multiplexer-source, Vmon-filter,
// filter-2 response and offset-DAC sections. It returns false at the first failed check.
bool Filter2_VxNTester(VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  WriteLn_TestIO();
  double q = 0.0;
  if (IsF2Orig_VxNTester(q)) {
    // Filter2Version is 1 when the classifying Q is below 1 and 2 otherwise, matching the two
    // notebook messages.
    Scale_VxNScale.Filter2Version = 1;
    WriteString_TestIO(StrIn::C("Is original F2 filter: "));
  } else {
    Scale_VxNScale.Filter2Version = 2;
    WriteString_TestIO(StrIn::C("Is new F2 filter: "));
  }
  WriteRealFixed_TestIO(q, 10, 2);
  // Re-initialised because the classification left filter 2, the gain and the multiplexer in its
  // own settings.
  InitHardware_VxNSet();
  if (!CheckMux_VxNTester()) return false;
  MakeChirp_ChirpReal(kPoints, ChirpArray_VxNTester);
  MakeChirp_ChirpReal(kPoints, BigChirp_VxNTester);

  SetMux_VxNPanel(13);
  SetTestDacPath_VxNPanel(0);
  SetF2Source_VxNPanel(1);
  Heading("Mux Source");
  Wait_VelnorBoards(1.0);
  GetAndWrite_VxNTester(s.TestDac, s.IMonAdc, results.MuxSource, true, false);
  if (!TestSignal_VxNTester(s.TestDac, s.IMonAdc, 5.0, 100e-6, 1.0)) return false;

  // Bit 0x4000 of the hardware version adds the Vmon filter entry, read from the stimulus DAC.
  if ((HardwareVersion_VxNBase & 0x4000u) != 0) {
    Heading("VmonFilter");
    SetMux_VxNPanel(10);
    SetTestDacPath_VxNPanel(0);
    SetF2Source_VxNPanel(2);
    GetAndWrite_VxNTester(s.StimDac, s.MuxAdc, results.VmonFilter, false, true);
    if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 5.0, 100e-6, 1.0)) return false;
  }

  Heading("F2 Response");
  SetGain_VxNPanel(0);
  F2Part1Dacs_VxNSet(5);
  F2Part2Dacs_VxNSet(5);
  Filter2HighQ_VxNSet(false);
  SetF2Source_VxNPanel(0);
  SetTestDacPath_VxNPanel(2);
  SetFilter1_VxNPanel(0);
  SetMux_VxNPanel(8);
  Wait_VelnorBoards(1.0);
  // Entries 0 to 2 use a 200 µs interval, a search from 300 Hz and filter DACs at 5. Entries 3 to
  // 5 use 20 µs, 3000 Hz and DACs at 50. In each group the first entry is the reference, the
  // second has normal Q and the third high Q.
  for (int32_t i = 0; i < 6; ++i) {
    const bool slow = i < 3;
    const double interval = slow ? 200e-6 : 20e-6;
    const double start = slow ? 300.0 : 3000.0;
    const bool reference = i == 0 || i == 3;
    if (i == 3) {
      F2Part1Dacs_VxNSet(50);
      F2Part2Dacs_VxNSet(50);
    }
    // Q is switched only for the filter-2 entries, so entries 1 and 4 run at normal Q and entries
    // 2 and 5 at high Q.
    if (!reference) Filter2HighQ_VxNSet(i == 2 || i == 5);
    // Reference entries are judged from ChirpArray_VxNTester and the others from the ratio in
    // BigChirp_VxNTester. Each group's reference must come first because the ratio divides by it.
    const float* array = reference ? ChirpArray_VxNTester : BigChirp_VxNTester;
    if (reference)
      Reference(interval);
    else
      Filter2Output(interval);
    if (DataPlotting_TestBase) {
      PlotChirpData_VxNTestGraphics(3.0, 15000.0, kPoints, 128, array, i == 0);
      if (reference)
        AxesForGainAndPhase_VxNTestGraphics(kPoints, interval, 1.0, -3.0, -270.0, TopWindow_VxNTestGraphics,
                                            BottomWindow_VxNTestGraphics);
      PlotGainAndPhase_VxNTestGraphics(kPoints, array, interval, TopWindow_VxNTestGraphics,
                                       BottomWindow_VxNTestGraphics);
    }
    FilterTest& r = results.F2Response[i];
    Corner(interval, array, start, r.Fo.Value, r.Q.Value);
    WriteFQ_Protocol(r);
    // References are checked on the multiplexer ADC and filter-2 entries on the current-monitor
    // ADC, with a quarter of the chirp interval.
    if (!TestSignal_VxNTester(s.TestDac, reference ? s.MuxAdc : s.IMonAdc, 3.0, 0.25 * interval, 1.0)) return false;
  }
  Filter2HighQ_VxNSet(false);

  Heading("Offset Dac");
  SetMux_VxNPanel(5);
  SetF2Source_VxNPanel(1);
  // Offset is read at the DAC value left by initialisation, Min at DAC 0 and Max at DAC 255. Noise
  // ends as the largest of the three RMS readings, and the DAC is left at 128.
  SpanTest& span = results.F2OffsetDac;
  double noise = 0.0;
  TwoWaits();
  MeanAndRms_VxNMeasure(s.IMonAdc, 50e-6, 512, span.Offset.Value, span.Noise.Value, false);
  F2OffsetDac_VxNSet(0);
  TwoWaits();
  MeanAndRms_VxNMeasure(s.IMonAdc, 50e-6, 512, span.Min.Value, noise, false);
  span.Noise.Value = std::fmax(span.Noise.Value, noise);
  F2OffsetDac_VxNSet(255);
  // The jump to 255 gets 2 s, the same settling time that TwoWaits gives.
  Wait_VelnorBoards(2.0);
  MeanAndRms_VxNMeasure(s.IMonAdc, 50e-6, 512, span.Max.Value, noise, false);
  span.Noise.Value = std::fmax(span.Noise.Value, noise);
  F2OffsetDac_VxNSet(128);
  WriteSpan_Protocol(span);
  return true;
}

// Measures the test integrator's 1 pF and 10 pF outputs and its auto-zero corner. SpinCursor is
// saved here and restored on every return path.
bool Integrator_VxNTester(VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  if (!CheckMux_VxNTester()) return false;
  const bool spin = SpinCursor;
  SpinCursor = true;
  SetTestRange_VxNPanel(2);
  SetMode_VxNPanel(0);
  SetTestDacPath_VxNPanel(4);
  SetCFast1_VxNPanel(0.0);
  SetCFast2_VxNPanel(0.0);
  SetCSlowRange_VxNPanel(0);
  WriteLn_TestIO();
  WriteString_TestIO(StrIn::C("Waiting for the test integrator to settle..."));
  // Ten seconds of settling, with the wait cursor renewed each second.
  for (int32_t i = 0; i < 10; ++i) {
    SetWaitCursor_Mouse();
    Wait_VelnorBoards(1.0);
  }

  Heading("Out 1 pF");
  SetMux_VxNPanel(4);
  Wait_VelnorBoards(0.02);
  // Both offsets are read before either gain, so the 10 pF range is switched in again later for
  // its gain.
  MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, results.Out1pF.Offset.Value, results.Out1pF.Noise.Value, true);
  SetTestRange_VxNPanel(3);
  SetMux_VxNPanel(2);
  Wait_VelnorBoards(0.02);
  MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, results.Out10pF.Offset.Value, results.Out10pF.Noise.Value, true);
  SetTestRange_VxNPanel(2);
  SetMux_VxNPanel(4);
  results.Out1pF.Gain.Value = TriangleGain_VxNGenerator(s.TestDac, s.MuxAdc, 10.0);
  CorrectACGainAndOffset(results.Out1pF);
  WriteTransfer_Protocol(results.Out1pF);
  // The signal check at 10 V expects 0.32 for both output ranges.
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 10.0, 10e-6, 0.32)) {
    SpinCursor = spin;
    return false;
  }

  Heading("Out 10 pF");
  SetTestRange_VxNPanel(3);
  SetMux_VxNPanel(2);
  results.Out10pF.Gain.Value = TriangleGain_VxNGenerator(s.TestDac, s.MuxAdc, 10.0);
  CorrectACGainAndOffset(results.Out10pF);
  WriteTransfer_Protocol(results.Out10pF);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 10.0, 10e-6, 0.32)) {
    SpinCursor = spin;
    return false;
  }

  WriteLn_TestIO();
  Heading("Auto Zero:");
  WriteLine_TestIO(StrIn::C("  This will take 100 seconds..."));
  constexpr int32_t kLong = 1024;
  if (DataPlotting_TestBase)
    AxesForGainAndPhase_VxNTestGraphics(kLong, 0.05, 3.0, -1.0, -180.0, TopWindow_VxNTestGraphics,
                                        BottomWindow_VxNTestGraphics);
  MakeChirp_ChirpReal(kLong, BigChirp_VxNTester);
  // A single sweep of 1024 points at 50 ms intervals and 0.05 V amplitude, much slower than the
  // other chirps.
  double interval = 0.05;
  int32_t da = 0;
  if (!AcquireAverage_VxNChirpReal(s.TestDac, s.MuxAdc, 0.05, interval, kLong, 1, 1, BigChirp_VxNTester,
                                   IntArray_VxNTester, da, true, true)) {
    WriteLn_TestIO();
    WriteString_TestIO(StrIn::C("Saturation in Chirp.Acquire"));
  }
  if (DataPlotting_TestBase) PlotChirpData_VxNTestGraphics(3.0, 15000.0, kLong, 512, BigChirp_VxNTester, true);
  TransformResponse_ChirpReal(kLong, da, -180.0, s.TestDac, s.MuxAdc, interval, BigChirp_VxNTester);
  FilterTest& az = results.AutoZero;
  // Searches from 0.04 Hz with a target phase of 0 instead of a negative phase.
  if (!FindCornerFrequencyAndQ_ChirpReal(interval, kLong, BigChirp_VxNTester, 0.0, 0.04, az.Fo.Value, az.Q.Value)) {
    WriteLn_TestIO();
    WriteString_TestIO(StrIn::C("Error in FindCornerFrequencyAndQ"));
  }
  // The search gives the gain at the corner over that of the first bin.
  az.Q.Value *= BigChirp_VxNTester[1];
  WriteString_TestIO(StrIn::C(" done.  "));
  if (DataPlotting_TestBase)
    PlotGainAndPhase_VxNTestGraphics(kLong, BigChirp_VxNTester, 0.16, TopWindow_VxNTestGraphics,
                                     BottomWindow_VxNTestGraphics);
  WriteFQ_Protocol(az);
  Beep_Alert();
  // Leaves the amplifier in mode 1 with the test DAC on path 0.
  SetMode_VxNPanel(1);
  SetTestDacPath_VxNPanel(0);
  SpinCursor = spin;
  return true;
}
