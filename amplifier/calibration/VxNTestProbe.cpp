/*
 * Runs the probe (head-stage) part of the amplifier self test and the gain-trim adjustment that
 * goes with it, all through the shared State_VxNTypes and the module's sample arrays. Operator
 * prompts go through Ask, which can confirm the model-circuit switch by measuring a gain with
 * MeasureGain_VxNTestProbe and asks again until the gain fits. The reference gain-trim DAC is
 * found by a line search that nulls the difference between the current monitor's level before and
 * during a voltage step; calibration does this for VrefX2 on and then off, and then measures the
 * spans. All_VxNTestProbe runs its steps in a fixed order: input check, common-mode rejection,
 * offsets, probe output, 1 pF and 10 pF test paths, noise spectra from range 2 down, then the
 * optional gain trim. Results go into VxNResults and are written to the protocol as each step
 * finishes.
 */
#include "amplifier/calibration/VxNTestProbe.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "amplifier/VexaNFiles.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNChirpReal.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "measure/ChirpReal.h"
#include "measure/Protocol.h"
#include "measure/SpectrumReal.h"
#include "measure/TestIO.h"
#include "numerics/LinSearch.h"
#include "numerics/LongMath.h"
#include "window/TermIO.h"

namespace {

// Prompts are built in strings of 256 characters.
std::string Cut(std::string s) {
  // Longer texts lose their tail: a 300-character prompt shows only its first 255 characters.
  if (s.size() > 255) s.resize(255);
  return s;
}

// This name goes into every model-circuit prompt: AmplKind_VxNBase above 2 gives ModixT, anything
// else ModixN.
std::string ModelName() { return AmplKind_VxNBase > 2 ? "ModixT" : "ModixN"; }

// " (2. amplifier, 3. probe)" and its shorter forms.
std::string UnitId() {
  std::string id;
  // The board index is shown one-based and the selector as it stands. With board 1 and selector 3
  // this gives " (2. amplifier, 3. probe)", with selectors alone " (3. probe)", and with neither
  // an empty string.
  if (IsVexaNN_VxNBase) id += " (" + std::to_string(ActiveBoard_VxNBase + 1) + ". amplifier";
  if (MaxSelectors_VxNBase > 0) {
    id += id.empty() ? " (" : ", ";
    id += std::to_string(State_VxNTypes.Selector) + ". probe";
  }
  if (!id.empty()) id += ")";
  return id;
}

std::string Break() { return LF_Alert; }

// Shows the alert until check accepts the answer; the retry text after
// each failed check. middle: the title of the middle button once a check
// failed ("" none); choosing it accepts without a check.
bool Ask(const std::string& first, const std::string& retry, bool (*check)(double), bool beep,
         const std::string& middleAfterFailure = "") {
  // middle starts empty and only takes the override title after a check has failed.
  std::string text = first, middle;
  for (;;) {
    if (beep) Beep_Alert();
    const int16_t answer =
        Choice_Alert(StrIn::C(Cut(text).c_str()), StrIn::C("Abort"), StrIn::C(middle.c_str()), StrIn::C("Continue"), 3);
    // Answer 0 is handled like Abort.
    if (answer == 1 || answer == 0) return false;
    // Only Continue (3) is checked, and each check measures the gain again, which also resets the
    // hardware. An answer of 2 skips this test and is accepted, and with no check Continue is
    // accepted at once.
    if (answer == 3 && check != nullptr && !check(ModixN_SwitchGain_VxNTestProbe())) {
      text = retry;
      middle = middleAfterFailure;
      continue;
    }
    // After an accepted answer the busy cursor is set and the code waits 50 ms before returning.
    SpinCursor = true;
    Wait_VelnorBoards(0.05);
    return true;
  }
}

}  // namespace

void InitModule_VxNTestProbe() {}

// The gain of a path from a square wave of 50-point half periods at the
// caller's interval, its peak over 25-point windows.
double MeasureGain_VxNTestProbe(int32_t dac, int32_t adc, double interval, double amplitude, bool qTestDac,
                                bool qMux) {
  const int32_t a = VoltsToDacUnits_Tanq(dac, amplitude);
  // Zero or non-finite amplitudes return 0 before anything is stimulated, which also keeps the
  // final division finite.
  if (amplitude == 0.0 || !std::isfinite(amplitude)) return 0.0;
  MakeSquareWave_ADMeasure(a, 50, 10, StimArray_ADMeasure, kHigh_ADMeasure);
  // 1200 points are stimulated and sampled, and the cycles are then averaged into
  // AvgArray_ADMeasure.
  StimAndSample_VxNAD(dac, adc, interval, StimArray_ADMeasure, kHigh_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure,
                      1200, qTestDac, qMux);
  AverageCycles_ADMeasure(50, 10, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  const double peak = PeakAmplitude_ADMeasure(AvgArray_ADMeasure, 50, 25);
  // The peak goes to volts and is divided by the requested amplitude, so a 2 V peak for a 1 V
  // square wave gives a gain of 2.
  return AdcRealUnitsToVolts_Tanq(adc, peak) / amplitude;
}

// The hardware is reset before each reading, so the gain does not depend on earlier panel
// settings: 1 V at 0.5 ms from the stimulus DAC to the current monitor.
double ModixN_SwitchGain_VxNTestProbe() {
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  Wait_VelnorBoards(0.01);
  const double gain = MeasureGain_VxNTestProbe(s.StimDac, s.IMonAdc, 0.5e-3, 1.0, false, false);
  if (TestWriteMode_ADMeasure > 2) {
    WriteLn_TestIO();
    WriteString_TestIO(StrIn::C("ModixN_SwitchGain: "));
    WriteRealFixed_TestIO(gain, 8, 3);
  }
  return gain;
}

// The ranges overlap: a gain of 0.1 counts both as the 0.5 GOhm position and as nothing connected,
// and 3.0 counts only as 10 MOhm.
bool TenMOhmPosition_VxNTestProbe(double gain) { return gain >= 3.0; }
bool HalfGOhmPosition_VxNTestProbe(double gain) { return gain >= 0.05 && gain < 3.0; }
bool NothingConnected_VxNTestProbe(double gain) { return gain < 0.24; }

// No override is passed, so only Abort or a measured 0.5 GOhm position ends the prompt.
bool Request500MOhmResistor_VxNTestProbe() {
  return Ask("Please connect the " + ModelName() + " Model Circuit and set the switch to the 0.5 GOhm position" +
                 UnitId() + ".",
             "The switch does not seem to be in the 0.5 GOhm position." + Break() + Break() +
                 "Please set the switch to the 0.5 GOhm position:",
             HalfGOhmPosition_VxNTestProbe, true);
}

// With allowOverride a failed check adds a "Cancel" button, and choosing it returns TRUE without
// measuring.
bool DoRequest10MOhmResistor_VxNTestProbe(bool allowOverride) {
  return Ask("Please connect the " + ModelName() + " Model Circuit and set the switch to the 10 MOhm position" +
                 UnitId() + ".",
             "The switch does not seem to be in the 10 MOhm position." + Break() + Break() +
                 "Please set the switch to the 10 MOhm position:",
             TenMOhmPosition_VxNTestProbe, true, allowOverride ? "Cancel" : "");
}

bool Request10MOhmResistor_VxNTestProbe() { return DoRequest10MOhmResistor_VxNTestProbe(false); }

// The model-circuit hint appears only in the first prompt, and the retry text repeats just the
// removal request.
bool RequestRemoveAndShield_VxNTestProbe(bool modelCircuitSoon, bool allProbes) {
  const std::string removal = allProbes ? "Please remove anything from ALL probes and shield ALL probe inputs"
                                        : "Please remove anything from the probe and shield the probe input";
  std::string first = removal + UnitId() + ":";
  if (modelCircuitSoon)
    first += Break() + Break() + "You will need the " + ModelName() + " Model Circuit shortly.";
  return Ask(first,
             "Something seems to be connected to the probe input" + UnitId() + ". " + Break() + Break() + removal,
             NothingConnected_VxNTestProbe, true);
}

// No check and no beep: Continue returns TRUE without measuring anything.
bool RequestRefGainTrimDac_VxNTestProbe() {
  const std::string b = Break();
  return Ask("Please connect: " + b + "- The ModixT model circuit to the external probe." + b +
                 "- The special BNC cable from DA-0 to the red probe input." + b +
                 "- The cable of the model cell to the red probe input." + b + b +
                 "Set the probe switch to the 10 MOhm position.",
             "", nullptr, false);
}

// ---- the reference gain trim ----

namespace {

// MeasureNoise_VxNTestProbe uses this as four blocks of 1024: the test path's response (gains in
// the first block), then the power accumulator and the real and imaginary work arrays.
float ChirpArray2[4 * 1024 + 2];
float Window[1024];
// Raw samples, shared by DoAutoVpOffset and MeasureNoise_VxNTestProbe.
int16_t IntArray3[kIntPoints_ChirpReal];

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }

int32_t Rounded(double x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<int32_t>(std::lround(std::fmax(-1e9, std::fmin(1e9, x))));
}

// v is 1 for VrefX2 on and 0 for off; the result goes into refGainTrim[3] or [2]. On failure the
// entry holds -1 and failed is set, and the entry is written to the protocol in either case.
void AdjustOne(int32_t v, bool calibrate, bool& failed, TestValue refGainTrim[4]) {
  VxNState& s = State_VxNTypes;
  double value = 0.0;
  TestValue& dac = refGainTrim[2 + v];
  if (AdjustRefGainTrimDac_VxNTestProbe(TestWriteMode_ADMeasure > 1, value)) {
    // The search value is rounded and held to the DAC range, so 4095.3 becomes 4095.
    const int32_t d = std::clamp(Rounded(value), 0, 4095);
    if (calibrate) {
      Scale_VxNScale.RefGainTrimDac = static_cast<int16_t>(d);
      // The default scale file name is set before saving, so the save goes under that name.
      DefaultScaleName_VxNInit(StrOut(ScaleFileName_VxNInit), false);
      const std::string label = v == 1 ? "Ext.Stim.Range" : "Stim.Range";
      if (!SaveScaleFile_VexaNFiles())
        WriteLine_TermIO(StrIn::C((label + " scale file failed to store.").c_str()));
      else if (ScaleFromDisk_VxNBase)
        WriteLine_TermIO(StrIn::C((std::string("Scale file '") + ScaleFileName_VxNInit + "' saved.").c_str()));
      else
        WriteLine_TermIO(StrIn::C((label + " scale record saved.").c_str()));
    }
    // The state gets the rounded value in both modes, but the protocol entry keeps the unrounded
    // search result.
    s.RefGainTrimDac = static_cast<int16_t>(d);
    dac.Value = value;
  } else {
    dac.Value = -1.0;
    failed = true;
  }
  WriteRealValue_Protocol(dac);
}

// When the state already matches, only the panel is set. A real change goes through the toggle,
// which loads the scale file of the new range.
void SetVrefX2(bool on) {
  if (State_VxNTypes.VrefX2 == on)
    SetVrefX2_VxNPanel(on);
  else if (!ToggleVrefX2_VxNPanel(LoadScaleFile_VexaNFiles))
    OK_Alert(StrIn::C("Changing Stimulus Range: scale file failed to load!"));
}

bool DoAdjustRefGainTrimDac(bool calibrate, TestValue refGainTrim[4]) {
  PutString_Protocol(StrIn::C("RefGainTrimDac"));
  bool failed = false;
  if (calibrate) {
    Reset_VxNPanel();
    // VrefX2 on is adjusted first and off last, so calibration ends with VrefX2 off.
    for (int32_t v = 1; v >= 0; --v) {
      SetVrefX2(v == 1);
      AdjustOne(v, true, failed, refGainTrim);
    }
  } else {
    AdjustOne(State_VxNTypes.VrefX2 ? 1 : 0, false, failed, refGainTrim);
  }
  PutString_Protocol(StrIn::C("RefGainTrimSpan"));
  // Without the option the spans keep their values.
  RefGainTrimDacMinMax_VxNTestProbe(refGainTrim[0].Value, refGainTrim[1].Value);
  WriteRealValue_Protocol(refGainTrim[0]);
  WriteRealValue_Protocol(refGainTrim[1]);
  return !failed;
}

}  // namespace

// The stimulus is 0 for points 0..599 and a step for 600..1198, and point 1199 brings it back to
// 0. At 100 µs, left averages samples 300..599 (30 ms just before the step) and right averages
// 900..1199, 300 points each.
void RefGainTrimResponse_VxNTestProbe(int32_t dac, int32_t adc, double amplitude, double& left, double& right) {
  left = right = NaN_LongMath;
  double a = amplitude;
  const int32_t units = VoltsToDacUnits_Tanq(dac, a);
  for (int32_t i = 0; i < 1200; ++i) StimArray_ADMeasure[i] = static_cast<int16_t>(i < 600 ? 0 : units);
  StimArray_ADMeasure[1199] = 0;
  double interval = 100e-6;
  StimAndSample_Tanq(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1, 1200);
  double l = 0.0, r = 0.0;
  for (int32_t i = 300; i < 600; ++i) l += DataArray_ADMeasure[i];
  for (int32_t i = 900; i < 1200; ++i) r += DataArray_ADMeasure[i];
  left = AdcRealUnitsToVolts_Tanq(adc, l / 300.0);
  right = AdcRealUnitsToVolts_Tanq(adc, r / 300.0);
}

bool AdjustRefGainTrimDac_VxNTestProbe(bool trace, double& value) {
  const VxNState& s = State_VxNTypes;
  value = NaN_LongMath;
  // Without VrefX2 the value stays NaN and FALSE is returned.
  if (!s.HasVrefX2) return false;
  LinSearchRecord r;
  Init_LinSearch(0.0, 4095.000000000001, 128.0, 1.0, 128.0, r);
  // A state value of 0 starts the search at 1 instead.
  double x = s.RefGainTrimDac > 0 ? s.RefGainTrimDac : 1.0;
  // Bath sense and gain trim stay on for the whole search and are put back from the state at the
  // end.
  BathSense_VxNSet(true);
  RefGainTrimOn_VxNSet(true);
  RefGainTrimDac_VxNSet(Rounded(x));
  bool found = false;
  for (int32_t pass = 1; pass <= 100; ++pass) {
    Wait_VelnorBoards(0.01);
    double left = 0.0, right = 0.0;
    RefGainTrimResponse_VxNTestProbe(0, s.IMonAdc, 0.1, left, right);
    // The error left - right at the current x gives the next x, and the DAC is set to it before
    // Done is tested, so value is the last x proposed.
    Next_LinSearch(x, left - right, r);
    RefGainTrimDac_VxNSet(Rounded(x));
    if (trace) {
      WriteInt_TestIO(pass, 3);
      Text(": dac-units =");
      WriteInt_TestIO(Rounded(x), 5);
      Text(" => left =");
      WriteEngineering_TestIO(left, 8, 3);
      Text(", right =");
      WriteEngineering_TestIO(right, 8, 3);
      WriteLn_TestIO();
    }
    if (r.Done) {
      value = x;
      found = true;
      break;
    }
  }
  SetBathSense_VxNPanel(s.BathSense);
  SetRefGainTrim_VxNPanel(s.RefGainTrimOn, s.RefGainTrimDac);
  Wait_VelnorBoards(0.01);
  return found;
}

// VrefX2 is switched off for both readings. The sign here is right - left, the opposite of the
// search's error, and the four settings are restored from the state in reverse order.
void RefGainTrimDacMinMax_VxNTestProbe(double& at3995, double& at100) {
  const VxNState& s = State_VxNTypes;
  if (!s.HasVrefX2) return;
  double left = 0.0, right = 0.0;
  VrefX2_VxNSet(false);
  BathSense_VxNSet(true);
  RefGainTrimOn_VxNSet(true);
  RefGainTrimDac_VxNSet(100);
  Wait_VelnorBoards(0.01);
  RefGainTrimResponse_VxNTestProbe(0, s.IMonAdc, 0.1, left, right);
  at100 = right - left;
  RefGainTrimDac_VxNSet(3995);
  Wait_VelnorBoards(0.01);
  RefGainTrimResponse_VxNTestProbe(0, s.IMonAdc, 0.1, left, right);
  at3995 = right - left;
  RefGainTrimDac_VxNSet(s.RefGainTrimDac);
  RefGainTrimOn_VxNSet(s.RefGainTrimOn);
  BathSense_VxNSet(s.BathSense);
  VrefX2_VxNSet(s.VrefX2);
  Wait_VelnorBoards(0.01);
}

bool CalibrateRefGainTrimDac_VxNTestProbe(TestValue refGainTrim[4]) { return DoAdjustRefGainTrimDac(true, refGainTrim); }

// ---- the probe test ----

namespace {

// 512 samples at 50 µs; noise receives the RMS that MeanAndRms_VxNMeasure returns.
double MeanOf(int32_t adc, double& noise) {
  double mean = 0.0;
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, mean, noise, true);
  return mean;
}

double MeanOf(int32_t adc) {
  double noise = 0.0;
  return MeanOf(adc, noise);
}

// This fixed compensation is set before each range's offset or gain reading, so every range starts
// from the same values.
void SetDefaultHFComp() {
  HFCompDac_VxNSet(1024);
  GainTrimDac_VxNSet(1024);
  ProbeOffsetDac_VxNSet(2048);
  TFastDacs_VxNSet(128, 255);
  TSlowDacs_VxNSet(128, 255);
  HFCompSwitches_VxNSet(0);
  TRangeSwitches_VxNSet(0);
}

// TRUE when every sample lies within margin of their truncated mean (the
// window's edges held within -8192..8192).
bool InBounds(const int16_t* samples, int32_t count, int32_t margin) {
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += samples[i];
  const int32_t m = count > 0 ? static_cast<int32_t>(std::trunc(sum / count)) : 0;
  const int32_t high = std::min(m + margin, 8192), low = std::max(m - margin, -8192);
  for (int32_t i = 0; i < count; ++i)
    if (samples[i] < low || samples[i] > high) return false;
  return true;
}

// The sum stops at kMaxBands_SpectrumReal but is still divided by count, so bands past the end
// count as zero. first 39 with count 4 averages bands 39..42.
double AvgSpectrum(const CompressedSpectrum& s, int32_t first, int32_t count) {
  double sum = 0.0;
  for (int32_t i = first; i < first + count && i < kMaxBands_SpectrumReal; ++i) sum += s.values[i];
  return sum / count;
}

// The VpOffset DAC is searched from 2048; the error is the negated sum of the second half
// (512..1023) of 1024 samples taken at 20 µs.
void DoAutoVpOffset() {
  const VxNState& s = State_VxNTypes;
  LinSearchRecord r;
  Init_LinSearch(0.0, 4095.000000000001, 2621440.0, 1.0, 256.0, r);
  double x = 2048;
  int32_t passes = 0;
  while (passes < 16) {
    ++passes;
    double interval = 20e-6;
    Sample_VxNAD(s.MuxAdc, interval, IntArray3, 4095, 1024, true);
    double sum = 0.0;
    for (int32_t i = 512; i < 1024; ++i) sum += IntArray3[i];
    Next_LinSearch(x, -sum, r);
    // x is held to 0..4095 and truncated before it goes to the DAC.
    VpOffsetDac_VxNSet(static_cast<int32_t>(std::trunc(std::clamp(x, 0.0, 4095.0))));
    if (r.Done) break;
  }
  // The message is printed whenever all 16 passes ran, including when the search ended on the last
  // one.
  if (passes == 16) {
    Text("Error in VpOffset adjustment");
    WriteLn_TestIO();
  }
}

}  // namespace

// The stimulus is set to 0 V and then 5 V on range 0 and mux 6. Each mean is corrected for the mux
// offset and written scaled by 1000, and the stimulus returns to 0 V at the end.
void ProbeOut_VxNTestProbe(VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  PutString_Protocol(StrIn::C("ProbeOut"));
  InitHardware_VxNSet();
  SetRange_VxNPanel(0);
  SetMux_VxNPanel(6);
  TestValue* out = results.ProbeOut;
  const char* const labels[2] = {"-   0V:", "-   5V:"};
  for (int32_t k = 0; k < 2; ++k) {
    SetDacReal_Tanq(s.StimDac, k == 0 ? 0.0 : 5.0);
    Wait_VelnorBoards(0.1);
    out[k].Value = MeanOf(s.MuxAdc);
    CorrectMuxOffset_VxNTester(out[k].Value);
    WriteLn_Protocol();
    WriteRealScaled_Protocol(StrIn::C(labels[k]), out[k], 1000.0, 9, 2);
  }
  out[2].Value = out[1].Value - out[0].Value;
  WriteLn_Protocol();
  WriteRealScaled_Protocol(StrIn::C("- diff:"), out[2], 1000.0, 9, 2);
  SetDacReal_Tanq(s.StimDac, 0.0);
}

void MeasureNoise_VxNTestProbe(int32_t range, double scale, bool interactive, VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  constexpr int32_t kN = 1024;
  constexpr double kInterval = 10e-6;
  HFCompDac_VxNSet(4095);
  GainTrimDac_VxNSet(4095);
  struct Setting {
    int32_t hfSwitches, resistor, gainIndex;
    bool speed;
    const char* text;
    double factor, top;
  };
  static const Setting kSettings[3] = {{0, 0, 4, true, "Low range.  ", 20.0, -2.0},
                                       {1, 2, 2, false, "Medium range.  ", 4.0, 1.0},
                                       {2, 3, 0, false, "High range.  ", 1.0, 1.0}};
  // Rows by range: hf switches, probe resistor, gain index, speed, then the factor on the
  // acquisition result and the top of the gain plot. An out-of-range value uses the nearest row.
  const Setting& k = kSettings[std::clamp(range, 0, 2)];
  HFCompSwitches_VxNSet(k.hfSwitches);
  ProbeResistor_VxNSet(k.resistor);
  LowGainCClamp_VxNSet(false);
  ProbeSpeed_VxNSet(k.speed);
  SetGain_VxNPanel(k.gainIndex);
  Text(k.text);
  SetTestRange_VxNPanel(2);
  SetMux_VxNPanel(14);
  SetFilter1_VxNPanel(2);

  // The transfer function of the test path, at the largest amplitude that
  // does not overload.
  MakeChirp_ChirpReal(kN, ChirpArray2);
  // The amplitudes tried are 8, 4, 2, 1 and 0.5 V. If all of them overload, the last attempt is
  // still transformed and the message is printed.
  double a = 8.0, interval = kInterval;
  int32_t da = 0;
  bool acquired = false;
  while (!acquired && a >= 0.5) {
    // interval starts again from kInterval for each attempt because it is passed along to the
    // acquisition.
    interval = kInterval;
    acquired = AcquireAverage_VxNChirpReal(s.TestDac, s.MuxAdc, a, interval, kN, 3, 10, ChirpArray2, IntArray3, da,
                                           true, true);
    if (!acquired) a /= 2.0;
  }
  TransformResponse_ChirpReal(kN, da * k.factor, -270.0, s.TestDac, s.MuxAdc, interval, ChirpArray2);
  if (!acquired) {
    Text("Signal too large in Chirp.Acquire");
    WriteLn_TestIO();
  }
  if (DataPlotting_TestBase) {
    // The gain axis spans four decades below k.top, and the phase axis runs from -90°.
    AxesForGainAndPhase_VxNTestGraphics(kN, interval, k.top, k.top - 4.0, -90.0, TopWindow_VxNTestGraphics,
                                        BottomWindow_VxNTestGraphics);
    PlotGainAndPhase_VxNTestGraphics(kN, ChirpArray2, interval, TopWindow_VxNTestGraphics,
                                     BottomWindow_VxNTestGraphics);
  }

  SetTestRange_VxNPanel(0);
  SetGain_VxNPanel(5);
  Wait_VelnorBoards(0.5);
  double g = 40.0;
  // A global setting, still in effect after this function returns.
  BinConstant_SpectrumReal = 10;
  double windowSquare = 0.0;
  MakeWindow_SpectrumReal(kN, 128, Window, windowSquare);
  // The accumulator overwrites the phase block after it has been plotted. The gains in the first
  // block stay in place for the correction below.
  float* accumulator = ChirpArray2 + kN;
  float* re = ChirpArray2 + 2 * kN;
  float* im = ChirpArray2 + 3 * kN;
  Zero_SpectrumReal(accumulator, kN / 2 - 1);
  Text("gain =");
  WriteRealFixed_TestIO(g, 8, 0);
  // Each block that stays within ±2000 of its mean halves trim and doubles g: 4096, 2048, 1024,
  // 512, 256. That is at most four steps, up to g = 640.
  int32_t trim = 4096, count = 0;
  for (;;) {
    interval = kInterval;
    Sample_VxNAD(s.MuxAdc, interval, IntArray3, 4095, kN, true);
    if (InBounds(IntArray3, kN, 2000) && trim > 256) {
      trim /= 2;
      g *= 2.0;
      GainTrimDac_VxNSet(trim);
      Wait_VelnorBoards(0.1);
      Text("gain =");
      WriteRealFixed_TestIO(g, 8, 0);
    }
    if (DataPlotting_TestBase) PlotData_VxNTestGraphics(-32000.0, 32000.0, kN, IntArray3, true);
    ++count;
    if (Abort_VxNTestGraphics(false)) {
      WriteLn_TestIO();
      return;
    }
    // Interactively the search ends on Continue, otherwise after 5 blocks.
    if (interactive ? DoContinue_VxNTestGraphics() : count >= 5) break;
  }
  WriteLn_TestIO();
  Text("Go");
  double meanSum = 0.0;
  // 50 blocks, each scaled by scale/(3200·g), so a higher path gain lowers each block's
  // contribution.
  for (int32_t i = 0; i < 50; ++i) {
    interval = kInterval;
    Sample_VxNAD(s.MuxAdc, interval, IntArray3, 4095, kN, true);
    AccumWithMeanAndWindow_SpectrumReal(IntArray3, re, im, scale / (3200.0 * g), kInterval, kN, Window, windowSquare,
                                        meanSum, accumulator);
    Write_TestIO('.');
    if (Abort_VxNTestGraphics(false)) return;
  }
  Text("done.");
  // The accumulator is a power: divided by the squared gain of the path.
  for (int32_t i = 0; i < kN / 2; ++i) {
    const float gain = ChirpArray2[i];
    // Bins with zero gain are left undivided.
    if (gain != 0.0f) accumulator[i] = accumulator[i] / gain / gain;
  }
  CompressedSpectrum spectrum;
  Compress_SpectrumReal(accumulator, meanSum / 50.0, kInterval, kN, 50, spectrum);
  MakePlotCoords_SpectrumReal(DataWindow_VxNTestGraphics, spectrum);
  PlotSpectrum_SpectrumReal(DataWindow_VxNTestGraphics, spectrum);
  // Four bands are averaged: 9..10, 17..19, 28..31 and 39..42.
  static const int32_t kFirst[4] = {9, 17, 28, 39}, kCount[4] = {2, 3, 4, 4};
  for (int32_t i = 0; i < 4; ++i) {
    TestValue& v = results.ProbeNoise[std::clamp(range, 0, 2)][i];
    v.Value = AvgSpectrum(spectrum, kFirst[i], kCount[i]);
    WriteLn_Protocol();
    WriteRealValue_Protocol(v);
  }
  WriteLn_TestIO();
}

bool All_VxNTestProbe(VxNResults& results, bool expectVexaR, bool testInput, bool ask10MOhm, bool allowOverride) {
  const VxNState& s = State_VxNTypes;
  bool passed = true;
  if (testInput) {
    if (ask10MOhm && !DoRequest10MOhmResistor_VxNTestProbe(allowOverride)) {
      Aborted_TestBase = true;
      return false;
    }
    InitHardware_VxNSet();
    SetRange_VxNPanel(0);
    PutString_Protocol(StrIn::C("Input10M"));
    for (;;) {
      TransferTest& in = results.Input10M;
      bool vexaR = false;
      SetMux_VxNPanel(0);
      // The reference gain g0 is taken at mux 0, and the input gain is the negated 2 V gain at mux
      // 6 divided by 0.75·g0.
      const double g0 = Gain_VxNMeasure(s.StimDac, s.MuxAdc, 2.0, false, true);
      SetMux_VxNPanel(6);
      Wait_VelnorBoards(0.2);
      const double m = MeanOf(s.MuxAdc, in.Noise.Value);
      SetDacReal_VxNAD(s.StimDac, 0.0, false);
      const double ref = 0.75 * g0;
      in.Gain.Value = -Gain_VxNMeasure(s.StimDac, s.MuxAdc, 2.0, false, true) / ref;
      // An offset above 2 or a gain above 10 marks a VexaR probe; only the offset case also runs
      // the VpOffset search.
      if (std::fabs(m) > 2.0) {
        vexaR = true;
        DoAutoVpOffset();
      } else if (std::fabs(in.Gain.Value) > 10.0) {
        vexaR = true;
      }
      if (vexaR) {
        in.Offset.Value = -m;
        in.Gain.Value = -Gain_VxNMeasure(s.StimDac, s.MuxAdc, 0.3, false, true) / ref;
        // VexaR passes only when expected and the gain is within 40..60. Otherwise the probe
        // passes only when VexaR is not expected and the gain is within 0.3..0.7.
        passed = expectVexaR && std::fabs(in.Gain.Value - 50.0) < 10.0;
      } else {
        in.Offset.Value = -m / (0.75 * (in.Gain.Value + 1.0));
        passed = !expectVexaR && std::fabs(in.Gain.Value - 0.5) < 0.2;
      }
      results.VexaRProbe = vexaR;
      WriteTransfer_Protocol(in);
      if (passed) break;
      // The default button is "Try again" (2), which measures again. Continue (3) leaves the loop
      // with passed still FALSE.
      const int16_t answer = Choice_Alert(StrIn::C(expectVexaR ? "VexaR-Probe gain wrong:" : "Vexa-Probe gain wrong:"),
                                          StrIn::C("Abort"), StrIn::C("Try again"), StrIn::C("Continue"), 2);
      if (answer == 1 || answer == 0) {
        Aborted_TestBase = true;
        return false;
      }
      if (answer == 3) break;
    }
    if (!RequestRemoveAndShield_VxNTestProbe(false, false)) {
      Aborted_TestBase = true;
      return false;
    }
  }

  InitHardware_VxNSet();
  SetRange_VxNPanel(0);
  // For VexaR, range 0 is skipped in the offsets and in Test1pF. Without testInput, VexaRProbe
  // keeps whatever results already held.
  const int32_t first = results.VexaRProbe ? 1 : 0;

  SetMux_VxNPanel(14);
  ProbeResistor_VxNSet(2);
  LowGainCClamp_VxNSet(false);
  ProbeSpeed_VxNSet(false);
  SetGain_VxNPanel(3);
  PutString_Protocol(StrIn::C("CMR"));
  Wait_VelnorBoards(0.1);
  TransferTest& cmr = results.CMR;
  cmr.Offset.Value = MeanOf(s.MuxAdc, cmr.Noise.Value);
  SetDacReal_VxNAD(s.StimDac, 2.0, false);
  Wait_VelnorBoards(0.1);
  // 133.3 times half the change in the mean when the stimulus steps from 0 to 2 V.
  cmr.Gain.Value = 133.3 * (MeanOf(s.MuxAdc) - cmr.Offset.Value) / 2.0;
  SetDacReal_VxNAD(s.StimDac, 0.0, false);
  WriteTransfer_Protocol(cmr);

  PutString_Protocol(StrIn::C("Offsets [mV]"));
  SetMux_VxNPanel(6);
  for (int32_t r = first; r <= 2; ++r) {
    SetRange_VxNPanel(r);
    SetDefaultHFComp();
    Wait_VelnorBoards(0.1);
    // Offsets are in mV of the input, taken through 0.75. Ranges above 0 are given relative to
    // whatever ProbeOffsets[0] holds.
    results.ProbeOffsets[r].Value = -(MeanOf(s.MuxAdc) * 1000.0 / 0.75);
    if (r > 0) results.ProbeOffsets[r].Value -= results.ProbeOffsets[0].Value;
    WriteLn_Protocol();
    WriteRealValue_Protocol(results.ProbeOffsets[r]);
  }

  ProbeOut_VxNTestProbe(results);

  struct Row {
    double amplitude;
    int32_t gainIndex;
    double factor;
  };
  // By range: amplitude, gain index, and the factor applied to offset and noise.
  static const Row kRows[3] = {{10.0, 3, 0.1}, {10.0, 3, 0.1}, {0.5, 0, 1.0}};
  auto measure = [&](int32_t r, TransferTest& t, double nominal, int32_t averaged, bool tenPicofarad) {
    const Row& row = kRows[r];
    SetGain_VxNPanel(row.gainIndex);
    SetRange_VxNPanel(r);
    if (tenPicofarad) SetTestRange_VxNPanel(3);
    SetDefaultHFComp();
    Wait_VelnorBoards(0.1);
    t.Offset.Value = MeanOf(s.MuxAdc, t.Noise.Value) * row.factor;
    t.Noise.Value *= row.factor;
    double gain = 0.0;
    // Range 2 uses the square-wave gain at 1 ms; the other ranges average Gain_VxNMeasure averaged
    // times. The result is divided by the nominal gain.
    if (r == 2) {
      gain = MeasureGain_VxNTestProbe(s.TestDac, s.MuxAdc, 1e-3, row.amplitude, true, true);
    } else {
      for (int32_t i = 0; i < averaged; ++i) gain += Gain_VxNMeasure(s.TestDac, s.MuxAdc, row.amplitude, true, true);
      gain /= averaged;
    }
    t.Gain.Value = gain / nominal;
  };

  PutString_Protocol(StrIn::C("Test1pF"));
  SetMux_VxNPanel(6);
  SetTestRange_VxNPanel(2);
  SetTestDacPath_VxNPanel(4);
  SetMode_VxNPanel(0);
  // Nominal gains are 7.5e-5 for ranges 0 and 1 and 0.075 for range 2. Only range 0 averages 16
  // readings.
  for (int32_t r = first; r <= 2; ++r) measure(r, results.Test1pF[r], r == 2 ? 0.075 : 7.5e-5, r == 0 ? 16 : 1, false);
  for (int32_t r = first; r <= 2; ++r) {
    SetRange_VxNPanel(r);
    SetDefaultHFComp();
    WriteTransfer_Protocol(results.Test1pF[r]);
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 0.5, 100e-6, r == 2 ? 5.0 : 0.05)) {
      Aborted_TestBase = true;
      return false;
    }
  }

  PutString_Protocol(StrIn::C("Test10pF"));
  // This always starts at range 0, also for VexaR, with nominals ten times those of Test1pF.
  for (int32_t r = 0; r <= 2; ++r) {
    measure(r, results.Test10pF[r], r == 2 ? 0.75 : 7.5e-4, 1, true);
    WriteTransfer_Protocol(results.Test10pF[r]);
  }

  PutString_Protocol(StrIn::C("Noise"));
  WriteLn_TestIO();
  CFastAmp1Dac_VxNSet(0);
  CFastAmp2Dac_VxNSet(0);
  CFastAmp1Switches_VxNSet(1);
  CFastAmp2Switches_VxNSet(0);
  // A NaN k also fails the negated range test and is replaced by 1.0, the same as anything outside
  // 0.6..1.5.
  double k = results.VexaRProbe ? results.Test1pF[1].Gain.Value / (10.0 * results.Input10M.Gain.Value)
                                : results.Test1pF[0].Gain.Value / 5.05;
  if (!(k <= 1.5 && k >= 0.6)) {
    Text(" Reference gain is off by a factor of ");
    WriteRealFixed_TestIO(k, 12, 2);
    WriteLn_TestIO();
    Text(" Assuming a factor of 1.0 for computing spectra.");
    WriteLn_TestIO();
    k = 1.0;
  }
  bool reachedFirst = false;
  // Ranges run from 2 down to first. While pausing, anything other than Continue (such as Repeat)
  // measures the same range again. Abort leaves reachedFirst FALSE.
  for (int32_t r = 2;;) {
    if (DoAbort_VxNTestGraphics()) break;
    MeasureNoise_VxNTestProbe(r, 1e-10 * k, Pausing_TestBase && r == 2, results);
    bool again = false;
    if (Pausing_TestBase) {
      Activate_VxNTestGraphics(true, false, true, false, false);
      WaitForInput_VxNTestGraphics();
      if (DoAbort_VxNTestGraphics()) break;
      again = !DoContinue_VxNTestGraphics();
    }
    if (again) continue;
    if (r == first) {
      reachedFirst = true;
      break;
    }
    --r;
  }

  // Runs only on panels with gain trim and when the operator confirms the cabling. It adjusts only
  // the current VrefX2 setting, and its result does not change the return value.
  if (HasRefGainTrim_VxNPanel() && RequestRefGainTrimDac_VxNTestProbe()) {
    DoAdjustRefGainTrimDac(false, results.RefGainTrim);
    OK_Alert(StrIn::C("Please remove anything from the probe and shield the probe input."));
  }
  // All test controls are hidden and the Repeat, Stop and Continue flags are cleared.
  Activate_VxNTestGraphics(false, false, false, false, false);
  return reachedFirst && !Aborted_TestBase && passed;
}
