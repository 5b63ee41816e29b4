// The current-monitor test of the self test: filter 1, the probe offset DAC,
// the slow time-constant networks, the HF compensation and gain, the probe
// to the first monitor, the output amplifier's gains and filter, the
// filter-2 paths and the clipping detector.
#include <cmath>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNChirpReal.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "measure/ChirpReal.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"

namespace {

// The number of frequency points in every chirp of this file.
constexpr int32_t kPoints = 256;

void Heading(const char* s) { PutString_Protocol(StrIn::C(s)); }

// Writes the message on a new notebook line; the test goes on afterwards.
void NotebookError(const char* s) {
  WriteLn_TestIO();
  WriteString_TestIO(StrIn::C(s));
}

// The chirp from the test DAC to the multiplexer into ChirpArray_VxNTester
// as gain and phase per bin.
void Chirp(double amplitude, double interval) {
  const VxNState& s = State_VxNTypes;
  int32_t da = 0;
  // A failed acquisition is only reported, and the transform runs regardless.
  if (!AcquireAverage_VxNChirpReal(s.TestDac, s.MuxAdc, amplitude, interval, kPoints, 15, 1, ChirpArray_VxNTester,
                                   IntArray_VxNTester, da, true, true))
    NotebookError("Error in Chirp Acquire");
  TransformResponse_ChirpReal(kPoints, da, -270.0, s.TestDac, s.MuxAdc, interval, ChirpArray_VxNTester);
}

// Reads the gain at one frequency from the last Chirp result. On failure, gain keeps whatever the
// search left in it.
void GainAt(double interval, double hertz, double& gain) {
  if (!FindGainFromFreq_ChirpReal(interval, kPoints, ChirpArray_VxNTester, hertz, gain))
    NotebookError("Error in FindGainFromFreq");
}

// Fits slow time constant k after a 10 ms wait, starting at sample 3 on AD board 3 and at 2
// otherwise. The entry is written whatever the fit returns.
void GetTau(VxNResults& r, int32_t k, double interval) {
  const VxNState& s = State_VxNTypes;
  Wait_VelnorBoards(0.01);
  ExponentialTest& e = r.SlowTau[k];
  const int32_t start = ADBoard_VxNBase == 3 ? 3 : 2;
  TimeConstant_VxNMeasure(s.TestDac, s.MuxAdc, 3.0, interval, start, e.Tau.Value, e.Amplitude.Value, e.Base.Value,
                          true, true);
  WriteExponential_Protocol(e);
}

// Two readings of the clipping detector 20 ms apart after 20 ms; the
// first only clears what an earlier state left.
bool Clipping() {
  Wait_VelnorBoards(0.02);
  IsClipping_VxNPanel();
  Wait_VelnorBoards(0.02);
  return IsClipping_VxNPanel();
}

// Two successive readings after 20 ms, both clipping.
bool BothClipping() {
  Wait_VelnorBoards(0.02);
  // The first reading is stored before the second call. The second call is the left operand of &&
  // and therefore always runs.
  const bool first = IsClipping_VxNPanel();
  return IsClipping_VxNPanel() && first;
}

}  // namespace

// Runs the filter-1, probe offset, slow tau, HF compensation and gain, probe-to-IMon1, output
// amplifier, output filter, filter-2 and clipping sections in that order. It returns false at the
// first failed check.
bool CurrentMonitor_VxNTester(VxNResults& r) {
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  if (!CheckMux_VxNTester()) return false;
  MakeChirp_ChirpReal(kPoints, ChirpArray_VxNTester);
  SetTestDacPath_VxNPanel(1);
  if (DataPlotting_TestBase)
    AxesForGainAndPhase_VxNTestGraphics(kPoints, 5e-6, 1.0, -3.0, -90.0, TopWindow_VxNTestGraphics,
                                        BottomWindow_VxNTestGraphics);
  SetMux_VxNPanel(7);
  // The highest filter-1 setting; the filter-1 and output-filter loops cover 0 up to this value.
  const int32_t last = LastF1Filter_VxNTester();

  Heading("Filter1 Response");
  SetFilter1_VxNPanel(0);
  RisetimeTest& rise = r.F1Risetime;
  RiseTime_VxNMeasure(s.TestDac, s.MuxAdc, 5.0, 5e-6, rise.Amp.Value, rise.y1.Value, rise.y2.Value, rise.y3.Value,
                      true, true);
  WriteRisetime_Protocol(rise);
  // Reference corner frequencies and Qs drawn for filter settings 1 to 3 when plotting; index 0 is
  // not read.
  static const double kReferenceFo[4] = {0.0, 42000.0, 14000.0, 30000.0};
  static const double kReferenceQ[4] = {0.0, 0.8, 0.7, 3.0};
  for (int32_t f = 0; f <= last; ++f) {
    SetFilter1_VxNPanel(f);
    GetAndWrite_VxNTester(s.TestDac, s.MuxAdc, r.F1Transfer[f], true, true);
    const double interval = 5e-6;
    Chirp(3.0, interval);
    if (DataPlotting_TestBase) PlotChirpData_VxNTestGraphics(1.5, 20000.0, kPoints, 128, ChirpArray_VxNTester, f == 1);
    FilterTest& resp = r.F1Response[f];
    // Setting 0 gets no corner search and a fixed Q of 0.5. For every setting, Fo is then replaced
    // by the −3 dB frequency searched from 5000 Hz.
    if (f >= 1) {
      if (!FindCornerFrequencyAndQ_ChirpReal(interval, kPoints, ChirpArray_VxNTester, -270.0, 2000.0, resp.Fo.Value,
                                             resp.Q.Value))
        NotebookError("Error in FindCornerFrequencyAndQ");
    } else {
      resp.Q.Value = 0.5;
    }
    if (!FindMinus3db_ChirpReal(interval, kPoints, ChirpArray_VxNTester, 5000.0, resp.Fo.Value))
      NotebookError("Error in FindMinus3db");
    WriteFQ_Protocol(resp);
    if (DataPlotting_TestBase) {
      if (f >= 1)
        PlotReferenceGainAndPhase_VxNTestGraphics(-1.0, kReferenceFo[f], kReferenceQ[f], TopWindow_VxNTestGraphics,
                                                  BottomWindow_VxNTestGraphics);
      PlotGainAndPhase_VxNTestGraphics(kPoints, ChirpArray_VxNTester, 5e-6, TopWindow_VxNTestGraphics,
                                       BottomWindow_VxNTestGraphics);
    }
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 3.0, 5e-6, 1.0)) return false;
  }

  SetFilter1_VxNPanel(2);
  Heading("Probe Offset Dac");
  SetDac_VxNAD(s.TestDac, 0, true);
  SpanTest& span = r.ProbeOffsetDac;
  // The span is read on the multiplexer ADC with a 20 ms settle while the test DAC is held at 0.
  MeasureDacSpan_VxNTester(ProbeOffsetDac_VxNSet, 0.02, s.MuxAdc, span);
  // A board with the wide probe offset range is judged by the other limits.
  if (span.Min.Value <= -0.6 && span.Max.Value > 0.6) {
    span.Max.Lower = r.AltProbeOffsetDac.Max.Lower;
    span.Max.Upper = r.AltProbeOffsetDac.Max.Upper;
    span.Min.Lower = r.AltProbeOffsetDac.Min.Lower;
    span.Min.Upper = r.AltProbeOffsetDac.Min.Upper;
  }
  WriteSpan_Protocol(span);

  Heading("Slow Tau");
  SetFilter1_VxNPanel(0);
  // Cases 0 and 1 vary the fast DACs and fit over 5 µs. Cases 2 and 3 fix the fast DACs at 128,
  // 255, vary the slow DACs, and use 40 µs and 100 µs fits with longer check intervals.
  for (int32_t k = 0; k < 4; ++k) {
    double fit = 5e-6, pause = 5e-6;
    switch (k) {
      case 0:
        TRangeSwitches_VxNSet(0);
        TFastDacs_VxNSet(160, 64);
        break;
      case 1:
        TRangeSwitches_VxNSet(1);
        TFastDacs_VxNSet(0, 255);
        break;
      case 2:
        TFastDacs_VxNSet(128, 255);
        TRangeSwitches_VxNSet(0);
        TSlowDacs_VxNSet(160, 64);
        fit = 40e-6;
        pause = 10e-6;
        break;
      default:
        TRangeSwitches_VxNSet(2);
        TSlowDacs_VxNSet(0, 255);
        fit = 100e-6;
        pause = 20e-6;
        break;
    }
    GetTau(r, k, fit);
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 3.0, pause, 1.0)) return false;
  }
  // The slow DACs end at 128, 255, the values case 2 gave the fast DACs.
  TSlowDacs_VxNSet(128, 255);

  Heading("HF Comp");
  SetMux_VxNPanel(15);
  SetFilter1_VxNPanel(2);
  HFCompDac_VxNSet(0);
  GainTrimDac_VxNSet(1024);
  // Each HF switch setting has a measurement amplitude and the level its signal check expects. The
  // check uses a fifth of the amplitude: 0.8 V for setting 1 and 0.08 V for setting 2, while
  // setting 0 is not checked.
  static const double kHFAmplitude[3] = {10.0, 4.0, 0.4};
  static const double kHFExpected[3] = {1.0, 5.0, 100.0};
  for (int32_t k = 0; k < 3; ++k) {
    HFCompSwitches_VxNSet(k);
    TransferTest& e = r.HFComp[k];
    Wait_VelnorBoards(0.2);
    MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, e.Offset.Value, e.Noise.Value, true);
    double phase = 0.0;
    GainAndPhase_VxNMeasure(s.TestDac, s.MuxAdc, kHFAmplitude[k], 5e-6, 100, 10, e.Gain.Value, phase, true, true);
    CorrectACGainAndOffset(e);
    WriteTransfer_Protocol(e);
    if (DataPlotting_TestBase) PlotData_VxNTestGraphics(-32000.0, 32000.0, 1200, DataArray_ADMeasure, k == 0);
    if (k >= 1 && !TestSignal_VxNTester(s.TestDac, s.MuxAdc, 0.2 * kHFAmplitude[k], 10e-6, kHFExpected[k]))
      return false;
  }

  Heading("HF ");
  GainTrimDac_VxNSet(4095);
  SetFilter1_VxNPanel(0);
  Chirp(0.03, 5e-6);
  GainAt(5e-6, 50000.0, r.HFGain.Value);
  // Divided by 6.25 times the gain of HF setting 2 when that gain exceeds 0.1. A gain of 0.16
  // divides by 1.0 and a gain of 0.32 by 2.0; otherwise the raw 50 kHz gain stays.
  if (r.HFComp[2].Gain.Value > 0.1) r.HFGain.Value /= 6.25 * r.HFComp[2].Gain.Value;
  WriteGain_Protocol(r.HFGain);
  // Restores filter setting 2, the trim and the HF compensation before the next sections.
  SetFilter1_VxNPanel(2);
  GainTrimDac_VxNSet(1024);
  HFCompDac_VxNSet(1024);
  HFCompSwitches_VxNSet(0);

  Heading("Probe To IMon1");
  SetGain_VxNPanel(0);
  SetMux_VxNPanel(14);
  GetAndWrite_VxNTester(s.TestDac, s.MuxAdc, r.ProbeToIMon1, true, true);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 3.0, 10e-6, 1.0)) return false;

  SetTestDacPath_VxNPanel(2);
  SetFilter1_VxNPanel(0);
  Heading("Output Amp");
  // The amplitude halves after each gain except gain 2, where it is multiplied by 0.4, giving 5,
  // 2.5, 1.25, 0.5, 0.25 and 0.125 V. The check expects 5 / amplitude, which runs from 1 to 40.
  double amplitude = 5.0;
  for (int32_t g = 0; g < 6; ++g) {
    SetGain_VxNPanel(g);
    TransferTest& e = r.OutputAmp[g];
    e.Gain.Value = Gain_VxNMeasure(s.TestDac, s.MuxAdc, amplitude, true, true);
    Wait_VelnorBoards(0.1);
    MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, e.Offset.Value, e.Noise.Value, true);
    CorrectGainAndOffset_VxNTester(e);
    WriteTransfer_Protocol(e);
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, amplitude, 10e-6, 5.0 / amplitude)) return false;
    amplitude *= g == 2 ? 0.4 : 0.5;
  }

  Heading("Output Amp Filter");
  SetGain_VxNPanel(0);
  for (int32_t f = 0; f <= last; ++f) {
    SetFilter1_VxNPanel(f);
    TransferTest& e = r.OutputAmpFilter[f];
    Wait_VelnorBoards(0.02);
    MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, e.Offset.Value, e.Noise.Value, true);
    // Filter setting 2 is sampled at 10 µs and read at 16666.7 Hz; the other settings use 5 µs and
    // 66666.6 Hz.
    const double interval = f == 2 ? 10e-6 : 5e-6;
    const double target = f == 2 ? 16666.7 : 66666.6;
    if (DataPlotting_TestBase && f == 0)
      AxesForGainAndPhase_VxNTestGraphics(kPoints, 5e-6, 1.0, -3.0, -270.0, TopWindow_VxNTestGraphics,
                                          BottomWindow_VxNTestGraphics);
    Chirp(3.0, interval);
    if (DataPlotting_TestBase) PlotChirpData_VxNTestGraphics(3.0, 15000.0, kPoints, 128, ChirpArray_VxNTester, f == 0);
    GainAt(interval, target, e.Gain.Value);
    if (DataPlotting_TestBase)
      PlotGainAndPhase_VxNTestGraphics(kPoints, ChirpArray_VxNTester, interval, TopWindow_VxNTestGraphics,
                                       BottomWindow_VxNTestGraphics);
    CorrectGainAndOffset_VxNTester(e);
    WriteTransfer_Protocol(e);
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 3.0, 5e-6, 1.0)) return false;
  }

  Heading("Filter 2");
  SetFilter1_VxNPanel(0);
  // Entry 0 reads multiplexer input 8 on the multiplexer ADC at normal Q. Entries 1 and 2 read
  // input 14 on the current-monitor ADC at normal and then high Q, and high Q is reset after the
  // loop.
  for (int32_t k = 0; k < 3; ++k) {
    if (k == 0) {
      SetMux_VxNPanel(8);
      Filter2HighQ_VxNSet(false);
    } else if (k == 1) {
      SetMux_VxNPanel(14);
    } else {
      Filter2HighQ_VxNSet(true);
    }
    const bool mux = k == 0;
    const int32_t adc = mux ? s.MuxAdc : s.IMonAdc;
    Wait_VelnorBoards(0.02);
    GetAndWrite_VxNTester(s.TestDac, adc, r.Filter2[k], true, mux);
    if (!TestSignal_VxNTester(s.TestDac, adc, 3.0, 10e-6, 1.0)) return false;
  }
  Filter2HighQ_VxNSet(false);

  Heading("Clipping");
  SetGain_VxNPanel(1);
  SpanTest& clip = r.Clipping;
  // The levels at which the output amplifier's clipping is first seen, up
  // to 7.5 V on the test DAC either way.
  double v = 5.0;
  for (;;) {
    SetDacReal_VxNAD(s.TestDac, v, true);
    // The check follows the setting, so v stops at the first clipping level or at the first step
    // past 7.5 V, about 7.6 V. Max is twice that level: clipping first seen at 6.3 V gives 12.6.
    if (Clipping() || v > 7.5) break;
    v += 0.1;
  }
  clip.Max.Value = 2.0 * v;
  // The negative search starts one step below −5 V and ends past −7.5 V at the latest; Min is
  // twice the level reached.
  v = -5.1;
  for (;;) {
    SetDacReal_VxNAD(s.TestDac, v, true);
    if (Clipping() || v < -7.5) break;
    v -= 0.1;
  }
  SetDac_VxNAD(s.TestDac, 0, true);
  clip.Min.Value = 2.0 * v;
  // The detector itself at both full-scale outputs.
  SetGain_VxNPanel(0);
  HFCompDac_VxNSet(0);
  SetTestDacPath_VxNPanel(1);
  // Offset records the detector: 10 if both readings clip at +32767, −10 if they clip at −32767,
  // and 0 if neither. The −10 result overrides +10.
  clip.Offset.Value = 0.0;
  SetDac_VxNAD(s.TestDac, 32767, true);
  if (BothClipping()) clip.Offset.Value = 10.0;
  SetDac_VxNAD(s.TestDac, -32767, true);
  if (BothClipping()) clip.Offset.Value = -10.0;
  clip.Noise.Value = 0.0;
  WriteSpan_Protocol(clip);
  SetMux_VxNPanel(5);
  SetTestDacPath_VxNPanel(0);
  return true;
}
