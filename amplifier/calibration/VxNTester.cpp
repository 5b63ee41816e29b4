/*
 * Shared machinery of the amplifier self tests. SetStart_VxNTester and SetEnd_VxNTester save and
 * restore tester mode, timed range switching and interface scaling around a run.
 * TestSignal_VxNTester is the pause loop that drives the generator and the plot between
 * measurements. Mux_VxNTester measures the multiplexer in four configurations, and
 * CheckMux_VxNTester stores these into MuxTransfer_VxNTester, from which the Correct functions
 * derive path-only gains and offsets. That reference must therefore be measured before any
 * correction is meaningful; GetAndWrite_VxNTester and MeasureDacSpan_VxNTester read through it as
 * well.
 */
#include "amplifier/calibration/VxNTester.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/VexaNBase.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNCalHF.h"
#include "amplifier/calibration/VxNMakeAuto.h"
#include "amplifier/calibration/VxNGenerator.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "core/MacEnv.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "measure/SpectrumReal.h"
#include "measure/TestIO.h"
#include "window/Mouse.h"

char RangeVersion_VxNTester[40] = "";
TestValue Nominal_VxNMakeAuto[3];
TransferTest MuxTransfer_VxNTester[4];
float ChirpArray_VxNTester[1026];
float BigChirp_VxNTester[4098];
int16_t IntArray_VxNTester[4098];
int16_t DisplayData_VxNTester[1026];

namespace {

// Whether the last acquisition reached the converter's full scale: its
// gain then says nothing of the path.
bool Clipped() {
  // Scans no more than the stored samples; any sample at either 16-bit limit counts as clipping.
  const int32_t n = std::min<int32_t>(LastPoints_ADMeasure, kHigh_ADMeasure + 1);
  for (int32_t i = 0; i < n; ++i)
    if (DataArray_ADMeasure[i] >= 32767 || DataArray_ADMeasure[i] <= -32768) return true;
  return false;
}

}  // namespace

void InitModule_VxNTester() {
  // %.8s caps the version at 8 characters, so the text always fits 40 bytes.
  std::snprintf(RangeVersion_VxNTester, sizeof RangeVersion_VxNTester, "Version %.8s", SoftwareVersion_VexaNBase);
  for (TestValue& v : Nominal_VxNMakeAuto) v = {0.0, kNoLower_Protocol, kNoUpper_Protocol};
}

void InitAllModules_VxNTester() {
  InitModule_VxNTester();
  InitModule_SpectrumReal();
  InitModule_VxNGenerator();
  InitModule_VxNTestGraphics();
  InitModule_TestBase();
  InitModule_VxNTestUt();
  InitModule_VxNAutoCal();
  InitModule_VxNCalHF();
  InitModule_VxNMakeAuto();
  InitModule_Protocol();
}

// The former values are saved before being overridden; SetEnd_VxNTester puts them back.
void SetStart_VxNTester(RunBracket_VxNTester& bracket) {
  WriteStateProc_Protocol = WriteState_VxNSet;
  bracket.testerMode = TesterMode_VxNBase;
  bracket.timedRangeSwitch = TimedRangeSwitch_VxNBase;
  TesterMode_VxNBase = true;
  TimedRangeSwitch_VxNBase = false;
  bracket.scaling = ScalingIsEnabled_Tanq();
  EnableScaling_Tanq(true);
}

void SetEnd_VxNTester(const RunBracket_VxNTester& bracket) {
  EnableScaling_Tanq(bracket.scaling);
  TesterMode_VxNBase = bracket.testerMode;
  TimedRangeSwitch_VxNBase = bracket.timedRangeSwitch;
}

// Without pausing it returns at once. Otherwise the loop runs until Continue, Abort or program
// end, sampling 256 points per pass once the generator switch has been used.
bool TestSignal_VxNTester(int32_t dac, int32_t adc, double amplitude, double sampleInterval, double expectedGain) {
  SetWaitCursor_Mouse();
  if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
  if (!Pausing_TestBase) {
    Stop_VxNGenerator();
    return !Abort_VxNTestGraphics(false);
  }
  const VxNState& s = State_VxNTypes;
  int32_t trigger = 0;
  // The trigger is the first DA channel that is none of the signal, test and stimulus DACs. For
  // example, dac 0, TestDac -1 and StimDac 2 give trigger 3; if no channel is free it stays 0.
  for (int32_t c = 0; c < NumberDacChannels_TanqBase; ++c) {
    if (c != dac && c != std::abs(static_cast<int32_t>(s.TestDac)) && c != s.StimDac) {
      trigger = c;
      break;
    }
  }
  const double perVolt = adc >= 0 && adc < 22 ? AdcUnitsPerVolt_TanqBase[adc] : 0.0;
  // AD channels outside 0..21 get a scale of 0, so the plot range is 0. For example, 8 V at gain 1
  // with 1000 units per volt gives a range of 8000, plotted over ±12000.
  const double range = amplitude * expectedGain * perVolt;
  Activate_VxNTestGraphics(false, false, true, true, false);
  // Without the window nothing clears the last pause's Continue: this pause
  // would pass at once.
  if (!DialogOpen_VxNTestGraphics()) Continue_TestBase = Stopped_TestBase = Repeat_TestBase = false;
  bool generatorState = false, used = false, plotting = false, newPlot = false;
  while (!DoAbort_VxNTestGraphics() && !DoContinue_VxNTestGraphics() && !Terminated_MacEnv) {
    SetWatchCursor_Mouse();
    // Without the window, single Notebook keys continue or abort.
    if (!DialogOpen_VxNTestGraphics() && Abort_VxNTestGraphics(false)) break;
    // Each switch toggle re-reads the plotting setting and starts a fresh plot; until the first
    // toggle the loop only waits.
    if (GeneratorOn_VxNTestGraphics() != generatorState) {
      generatorState = !generatorState;
      used = true;
      plotting = DataPlotting_TestBase;
      newPlot = true;
    }
    if (used) {
      // With the switch off after use, sampling continues at 0 V, so the plot shows the baseline.
      StimAndSample_VxNGenerator(dac, trigger, adc, generatorState ? amplitude : 0.0, sampleInterval, 256,
                                 DisplayData_VxNTester, 1026);
    } else {
      Wait_VelnorBoards(0.02);  // a pass without a run still lets time pass
    }
    if (plotting) {
      PlotData_VxNTestGraphics(1.5 * range, -1.5 * range, 256, DisplayData_VxNTester, newPlot);
      newPlot = false;
    }
  }
  Stop_VxNGenerator();
  Activate_VxNTestGraphics(false, false, false, false, false);
  // Continue or program end returns TRUE; only an abort returns FALSE.
  return !DoAbort_VxNTestGraphics();
}

void CorrectMuxOffset_VxNTester(double& value) { value -= MuxTransfer_VxNTester[0].Offset.Value; }

// For example, G2 = 2, O0 = 0.1, O2 = 0.3 and a raw gain of 4 with offset 1 give gain 2 and offset
// 1 - 0.1 - 2 × 0.2 = 0.5.
void CorrectGainAndOffset_VxNTester(TransferTest& t) {
  const double g2 = MuxTransfer_VxNTester[2].Gain.Value;
  const double o2 = MuxTransfer_VxNTester[2].Offset.Value;
  const double o0 = MuxTransfer_VxNTester[0].Offset.Value;
  t.Gain.Value /= g2;
  t.Offset.Value = t.Offset.Value - o0 - t.Gain.Value * (o2 - o0);
}

void CorrectACGainAndOffset(TransferTest& t) {
  t.Gain.Value /= MuxTransfer_VxNTester[2].Gain.Value;
  t.Offset.Value -= MuxTransfer_VxNTester[0].Offset.Value;
}

// The DA is set to 0 and given 0.1 s to settle before 512 samples at 50 µs give offset and noise;
// the correction needs MuxTransfer_VxNTester measured beforehand.
void GetAndWrite_VxNTester(int32_t dac, int32_t adc, TransferTest& t, bool testDac, bool mux) {
  SetDac_VxNAD(dac, 0, testDac);
  Wait_VelnorBoards(0.1);
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, t.Offset.Value, t.Noise.Value, mux);
  t.Gain.Value = Gain_VxNMeasure(dac, adc, 5.0, testDac, mux);
  if (mux) CorrectGainAndOffset_VxNTester(t);
  WriteTransfer_Protocol(t);
}

// Mid-scale is set last, so the DAC ends at 2048.
void MeasureDacSpan_VxNTester(void (*setDac)(int32_t), double wait, int32_t adc, SpanTest& span) {
  double noise = 0.0;
  setDac(4095);
  Wait_VelnorBoards(wait);
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, span.Max.Value, span.Noise.Value, true);
  setDac(0);
  Wait_VelnorBoards(wait);
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, span.Min.Value, noise, true);
  span.Noise.Value = std::fmax(span.Noise.Value, noise);
  setDac(2048);
  Wait_VelnorBoards(wait);
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, span.Offset.Value, noise, true);
  span.Noise.Value = std::fmax(span.Noise.Value, noise);
}

bool Mux_VxNTester(TransferTest e[4], bool write) {
  if (write) {
    PutString_Protocol(StrIn::C("MuxTransfer"));
    if (GetActiveVxNBoards_VxNPanel() > 1) {
      char line[32];
      std::snprintf(line, sizeof line, "   board %d", ActiveBoard_VxNBase + 1);
      PutString_Protocol(StrIn::C(line));
    }
  }
  InitHardware_VxNSet();
  const VxNState& s = State_VxNTypes;
  // Bit 0 of the hardware version decides whether configuration 3 expects gain 64 or 1.
  const bool x64 = (HardwareVersion_VxNBase & 1u) != 0;
  struct Config {
    int32_t mux;
    bool gain64;
    double amplitude, expected;
  };
  const Config configs[4] = {{5, false, 8.0, 1.0}, {5, true, 8.0, 1.0}, {13, false, 8.0, 1.0},
                             {13, true, 0.1, x64 ? 64.0 : 1.0}};
  bool clipped = false;
  // Each configuration measures gain, then offset and noise at DA 0, then pauses. An abort returns
  // at once, leaving that configuration's multiplexer settings in place.
  for (int32_t k = 0; k < 4; ++k) {
    const Config& c = configs[k];
    SetMux_VxNPanel(c.mux);
    SetMuxGain_VxNPanel(c.gain64);
    e[k].Gain.Value = Gain_VxNMeasure(s.TestDac, s.MuxAdc, c.amplitude, true, true);
    // Checked right after configuration 2's gain measurement, the reading the gain check below
    // judges.
    if (k == 2) clipped = Clipped();
    SetDac_VxNAD(s.TestDac, 0, true);
    Wait_VelnorBoards(0.1);
    MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, e[k].Offset.Value, e[k].Noise.Value, true);
    if (write) WriteTransfer_Protocol(e[k]);
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, c.amplitude, 5e-6, c.expected)) return false;
  }
  // After the four configurations, multiplexer input 5 is selected again.
  SetMux_VxNPanel(5);
  const double g = e[2].Gain.Value;
  // At 8 V a gain above 1.28 drives the converter to full scale and would
  // read as 1.28: a clipped reading fails as a wrong gain does.
  if (!MuxGainOk_VxNTester(g) || clipped) {
    WriteLn_TestIO();
    WriteString_TestIO(StrIn::C("StimDac to Mux: Gain should be 1.0; is "));
    WriteRealFixed_TestIO(g, 10, 2);
    return false;
  }
  return true;
}

// A gain that is no number fails too.
bool MuxGainOk_VxNTester(double gain) { return gain >= 0.7 && gain <= 1.4; }

// Pausing is switched off so the reference is taken without dialogs, then restored whatever the
// result.
bool CheckMux_VxNTester() {
  const bool pausing = Pausing_TestBase;
  Pausing_TestBase = false;
  const bool ok = Mux_VxNTester(MuxTransfer_VxNTester, false);
  Pausing_TestBase = pausing;
  return ok;
}

int32_t LastF1Filter_VxNTester() { return HasRefGainTrim_VxNPanel() ? 2 : 3; }

// For example, prefix "Rng" with version "2.3.1" gives "Rng2x3x1.VXA"; dots in the prefix are
// replaced too.
void MakeRangesName_VxNTester(StrIn prefix, StrOut name) {
  std::string n(prefix.s, static_cast<size_t>(Length_Strings(prefix)));
  n.append(SoftwareVersion_VexaNBase, strnlen(SoftwareVersion_VexaNBase, 8));
  for (char& c : n)
    if (c == '.') c = 'x';
  n += ".VXA";
  Assign_Strings(name, StrIn::C(n.c_str()));
}
