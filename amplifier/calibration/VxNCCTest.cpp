/*
 * Calibrates and self-tests the current-clamp side of the amplifier. Each routine sets the panel,
 * multiplexer and switch registers and drives a stimulus or test DAC. It then reads the
 * multiplexer ADC, either as means or as a 32-sample switch time course in the shared Course
 * buffer. Results go into VxNResults or the scale record and are written to the protocol. Bits of
 * HardwareVersion_VxNBase choose which CC gains are tested and which offset search runs. Routines
 * that return bool give false as soon as a TestSignal_VxNTester or graphics pause reports an
 * abort, leaving the hardware as it was last set.
 */
#include "amplifier/calibration/VxNCCTest.h"

#include <cmath>
#include <cstdio>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNGenerator.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTestProbe.h"
#include "amplifier/calibration/VxNTester.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "numerics/BinSearch.h"
#include "numerics/LinSearch.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// Course holds one switch time course: SwitchTimeCourse_VxNGenerator fills all 32 samples, and the
// tests read fixed indexes such as 5 (baseline), 12, 16, 20 and 30.
constexpr int32_t kCourse = 32;
int16_t Course[kCourse];

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }
void Heading(const char* s) { PutString_Protocol(StrIn::C(s)); }

// True when the given bit of the hardware version word is set.
bool Option(uint32_t bit) { return (HardwareVersion_VxNBase & bit) != 0; }

// Gives 0 for an ADC index outside 0..21, so every caller guards its division by this value.
double UnitsPerVolt(int32_t adc) { return adc >= 0 && adc < 22 ? AdcUnitsPerVolt_TanqBase[adc] : 0.0; }

// Only the mean is kept; mux is passed through as the correction flag of MeanAndRms_VxNMeasure.
double Mean(int32_t adc, double interval, int32_t count, bool mux) {
  double mean = 0.0, rms = 0.0;
  MeanAndRms_VxNMeasure(adc, interval, count, mean, rms, mux);
  return mean;
}

// NaN and infinities give 0, and other values are clamped to the int32 range before truncating
// toward zero: 2047.9 -> 2047, -3.7 -> -3, 1e12 -> 2147483647.
int32_t Trunc(double x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<int32_t>(std::trunc(std::fmax(-2147483648.0, std::fmin(2147483647.0, x))));
}

// A search that kept its last value without converging: the Notebook hears
// it whatever the test write mode, and the run counts it.
void Unconverged(const char* field, int32_t value) {
  // When test output is being written, its open line is ended first so that the warning stands on
  // its own terminal line.
  if (TestWriteMode_ADMeasure != 0) WriteLn_TestIO();
  char line[160];
  std::snprintf(line, sizeof line, "Calibration warning: %s kept at %d: its search did not converge", field, value);
  WriteLine_TermIO(StrIn::C(line));
  ++Warnings_VxNAutoCal;
}

// Clears CC mode, the low-gain clamp and probe speed; most switch time courses are followed by
// this call.
void ResetCCMode() {
  CCMode_VxNSet(false);
  LowGainCClamp_VxNSet(false);
  ProbeSpeed_VxNSet(false);
}

// A pause point after a switch time course; TRUE when the user aborted.
bool PauseAborted(int32_t adc, const int16_t* data) {
  // The state is written on request even when not pausing; without pausing nothing is plotted and
  // the result is false.
  if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
  if (!Pausing_TestBase) return false;
  const double u = UnitsPerVolt(adc);
  // The plot spans ±5 V expressed in ADC units of this ADC.
  if (DataPlotting_TestBase) PlotData_VxNTestGraphics(5 * u, -5 * u, kCourse, data, true);
  return Abort_VxNTestGraphics(true);
}

// Indexed by CC gain 0..3, as set through SetCCGain_VxNPanel.
const char* const kCCLabels[4] = {" CC1pA", " CC10pA", " CC100pA", " CC1000pA"};

// Measures one CC gain into results.CCGains[gain]. With option 0x0080 the gain is chosen on the
// panel (mux 14, offset DAC at mid-scale 2047, HF comp off) and measured as a square-wave gain.
// Otherwise mux 9 and CC scale 0 or 1 are used with a DAC step, and gains 2 and 3 return false.
bool GetCCTransferGain(VxNResults& results, int32_t gain) {
  const VxNState& s = State_VxNTypes;
  bool dacStep;
  if (Option(0x0080)) {
    SetMux_VxNPanel(14);
    SetCCGain_VxNPanel(gain);
    CCOffsetDac_VxNSet(2047);
    HFCompSwitches_VxNSet(0);
    dacStep = false;
  } else {
    SetMux_VxNPanel(9);
    ResetCCMode();
    if (gain == 0)
      CCScale_VxNSet(0);
    else if (gain == 1)
      CCScale_VxNSet(1);
    else
      return false;
    dacStep = true;
  }
  return GetTransfer_VxNCCTest(s.StimDac, s.MuxAdc, results.CCGains[gain], 1.0, dacStep, false, true);
}

// Binary-searches the stimulus DAC offset for the x1 slot (CC scale 1) and then the x10 slot (CC
// scale 3). Each pass sets the DAC, records a switch time course and tests the response against 3.
// It stops when the search is done or after 21 passes. The result is clamped to int16 into
// CCStimOffset[slot] and printed in mV.
void OldCCStimOffsets() {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  SetTestDacPath_VxNPanel(1);
  SetDacReal_VxNAD(s.TestDac, 0.0, true);
  SimpleProbeOffset_VxNAutoCal();
  SetMux_VxNPanel(10);
  int32_t v = 0;
  for (int32_t slot = 0; slot < 2; ++slot) {
    Text(slot == 0 ? " CCx1" : " CCx10");
    WriteLn_TestIO();
    CCScale_VxNSet(slot == 0 ? 1 : 3);
    // Keeps the upper nibble of switch register 32's pending value and sets the low bits to 0x0C.
    const int16_t command = static_cast<int16_t>((SwitchValueToSend_VxNSet(32) & 0xF0) | 0x0C);
    BinSearchRecord r;
    Init_BinSearch(-3200, 3200, 128, 1, r);
    // Slot 0 starts from 0; slot 1 starts from the x1 result divided by 10, truncated toward zero:
    // 250 -> 25, -37 -> -3.
    v /= 10;  // the x1 result, toward zero
    int32_t passes = 0;
    while (passes < 21) {
      ++passes;
      SetDac_VxNAD(s.StimDac, v, false);
      SwitchTimeCourse_VxNGenerator(32, 11, command, s.MuxAdc, 0.02, kCourse, Course, kCourse);
      ResetCCMode();
      const int32_t late = Course[30];
      // When the late sample is large, the earlier sample 12 is judged instead: late 31000 gives
      // |15500| >= 15000 and uses Course[12]; late 29000 gives 14500 and is used itself.
      const int32_t response = std::abs(late / 2) >= 15000 ? Course[12] : late;
      Next_BinSearch(v, response < 3, r);
      if (r.Done) break;
    }
    WriteInt_TestIO(passes, 4);
    Text(" iterations");
    WriteLn_TestIO();
    sc.CCStimOffset[slot] = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    if (!r.Done || r.AtLimit) Unconverged(slot == 0 ? "CCStimDacOffset x1" : "CCStimDacOffset x10", sc.CCStimOffset[slot]);
    Text(" CCStimDacOffset = ");
    WriteInt_TestIO(sc.CCStimOffset[slot], 6);
    Text("   (");
    const double perVolt = s.StimDac >= 0 && s.StimDac < 14 ? DacUnitsPerVolt_TanqBase[s.StimDac] : 0.0;
    // The offset is shown in mV: an offset of 32 at 3200 DAC units per volt shows 10.0 mV; an
    // unknown DAC index shows 0.
    WriteRealFixed_TestIO(perVolt != 0.0 ? 1000.0 * sc.CCStimOffset[slot] / perVolt : 0.0, 6, 1);
    Text(" mV)");
    WriteLn_TestIO();
  }
}

}  // namespace

void InitModule_VxNCCTest() {}

// With dacStep, the DAC is set to 0 and then to the amplitude, each held 100 ms before a
// 512-sample mean at 50 µs. Gain is the difference per unit of amplitude: means 0.02 and 1.02 at
// amplitude 1 give gain 1.0, and Noise keeps the rms of the second reading. Without dacStep, the
// offset is read as is and Gain_VxNMeasure supplies the gain. The correction step runs before the
// result is written.
bool GetTransfer_VxNCCTest(int32_t dac, int32_t adc, TransferTest& result, double amplitude, bool dacStep,
                           bool dacOption, bool correct) {
  if (dacStep) {
    SetDacReal_VxNAD(dac, 0.0, dacOption);
    Wait_VelnorBoards(0.1);
    MeanAndRms_VxNMeasure(adc, 50e-6, 512, result.Offset.Value, result.Noise.Value, correct);
    SetDacReal_VxNAD(dac, amplitude, dacOption);
    Wait_VelnorBoards(0.1);
    MeanAndRms_VxNMeasure(adc, 50e-6, 512, result.Gain.Value, result.Noise.Value, correct);
    result.Gain.Value = (result.Gain.Value - result.Offset.Value) / amplitude;
  } else {
    MeanAndRms_VxNMeasure(adc, 50e-6, 512, result.Offset.Value, result.Noise.Value, correct);
    result.Gain.Value = Gain_VxNMeasure(dac, adc, amplitude, dacOption, correct);
  }
  if (correct) CorrectGainAndOffset_VxNTester(result);
  WriteTransfer_Protocol(result);
  return TestSignal_VxNTester(dac, adc, 1.0, 5e-6, 1.0);
}

// Sets mode 2 and leaves it set. It stops at the first gain that fails; gains 2 and 3 are only
// measured together under option 0x0080.
bool GetCCTransfer_VxNCCTest(VxNResults& results) {
  Heading("CCGains");
  SetMode_VxNPanel(2);
  if (Option(0x0010) && !GetCCTransferGain(results, 0)) return false;
  if (Option(0x0020) && !GetCCTransferGain(results, 1)) return false;
  if (Option(0x0080) && (!GetCCTransferGain(results, 2) || !GetCCTransferGain(results, 3))) return false;
  return true;
}

// For each CC gain it prints the mean as found, then the means with the offset DAC at 0 and at
// 4095, all in mV relative to the reference. For example, low -0.150 V and high 0.160 V print a
// range of 310.0 mV. The offset DAC is left at 4095 when mode 1 is restored.
void GetCCOffsetRange_VxNCCTest(double reference) {
  const VxNState& s = State_VxNTypes;
  SetMode_VxNPanel(2);
  SetMux_VxNPanel(14);
  for (int32_t g = 0; g < 4; ++g) {
    SetCCGain_VxNPanel(g);
    HFCompSwitches_VxNSet(0);
    WriteLn_TestIO();
    Text(kCCLabels[g]);
    WriteLn_TestIO();
    Wait_VelnorBoards(0.1);
    const double m0 = Mean(s.MuxAdc, 100e-6, 1000, true) - reference;
    CCOffsetDac_VxNSet(0);
    Wait_VelnorBoards(0.1);
    const double low = Mean(s.MuxAdc, 100e-6, 1000, true) - reference;
    CCOffsetDac_VxNSet(4095);
    Wait_VelnorBoards(0.1);
    const double high = Mean(s.MuxAdc, 100e-6, 1000, true) - reference;
    WriteRealFixed_TestIO(1000.0 * m0, 7, 1);
    Text(" mV, range =");
    WriteRealFixed_TestIO(1000.0 * (high - low), 7, 1);
    Text(" mV :");
    WriteRealFixed_TestIO(1000.0 * low, 7, 1);
    Text(" -> ");
    WriteRealFixed_TestIO(1000.0 * high, 7, 1);
  }
  SetMode_VxNPanel(1);
}

// For each CC gain, a linear search over offset DAC values 0..4095, starting at 2047, drives the
// multiplexer mean minus the reference toward zero. It runs for at most 26 passes and prints each
// tried value. The final value goes to CCOffsetDac[g] and is also left set on the board.
void NewCCStimOffsets_VxNCCTest(double reference) {
  VxNScaleRecord& sc = Scale_VxNScale;
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  SetMode_VxNPanel(2);
  SetMux_VxNPanel(14);
  for (int32_t g = 0; g < 4; ++g) {
    SetCCGain_VxNPanel(g);
    HFCompSwitches_VxNSet(0);
    WriteLn_TestIO();
    Text(kCCLabels[g]);
    WriteLn_TestIO();
    LinSearchRecord r;
    Init_LinSearch(0, 4095, 256, 16, 256, r);
    double x = 2047;
    int32_t passes = 0;
    while (passes < 26) {
      ++passes;
      const int32_t d = Trunc(x);
      CCOffsetDac_VxNSet(d);
      Wait_VelnorBoards(0.1);
      const double m = Mean(s.MuxAdc, 100e-6, 1000, true);
      Next_LinSearch(x, m - reference, r);
      Text("   ");
      WriteInt_TestIO(d, 6);
      WriteLn_TestIO();
      if (r.Done) break;
    }
    DataArrayInfo_VxNMeasure("Mean");
    // A search result outside the DAC span is clamped: x = 4100.6 gives 4095.
    const int32_t value = Trunc(x) < 0 ? 0 : Trunc(x) > 4095 ? 4095 : Trunc(x);
    CCOffsetDac_VxNSet(value);
    Text(" iterations:");
    WriteInt_TestIO(passes, 3);
    WriteLn_TestIO();
    WriteInt_TestIO(value, 6);
    Text("   ");
    // Shown relative to mid-scale at 0.15 mV per unit: 2100 prints 7.8 mV.
    WriteRealFixed_TestIO((value - 2048) * 0.15, 10, 1);
    Text(" mV");
    WriteLn_TestIO();
    sc.CCOffsetDac[g] = static_cast<uint16_t>(value);
    if (!r.Done || r.AtLimit) {
      char field[32];
      std::snprintf(field, sizeof field, "CCOffsetDac[%d]", g);
      Unconverged(field, value);
    }
  }
  SetMode_VxNPanel(1);
}

void CCStimOffsets_VxNCCTest() {
  // Option 0x0100 selects the offset DAC search against the multiplexer zero; without it the
  // stimulus DAC search runs.
  if (Option(0x0100))
    NewCCStimOffsets_VxNCCTest(Scale_VxNScale.MuxZero);
  else
    OldCCStimOffsets();
}

// Without option 0x0100 this is a pass (true); a declined resistor request gives false. For each
// tau up to min(CCTrackMax, 5), tracking first settles for 2 s and then holds. The ADC is polled
// every 10 ms until the drift reaches the threshold, the time limit passes or the program
// terminates. The rate is drift per second: 0.2 after 4 s gives 0.05.
bool CCTrack_VxNCCTest(VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  if (!Option(0x0100)) return true;
  if (!Request500MOhmResistor_VxNTestProbe()) return false;
  InitHardware_VxNSet();
  SetCCTrackTau_VxNPanel(0);
  SetCCTrackHold_VxNPanel(0.0);
  SetCCGain_VxNPanel(0);
  SetMode_VxNPanel(2);
  SetMux_VxNPanel(10);
  HFCompSwitches_VxNSet(0);
  Heading("CCTracking");
  struct Tau {
    const char* label;
    double limit, threshold;
  };
  // limit is in seconds of real time; threshold is in the units returned by ReadAdcReal_VxNAD. The
  // entries are indexed by tracking tau 0..5.
  static const Tau kTaus[6] = {{"   TauOff: ", 2, 0.5},  {"   Tau1:   ", 5, 0.5},  {"   Tau3:   ", 10, 0.2},
                               {"   Tau10:  ", 10, 0.2}, {"   Tau30:  ", 20, 0.2}, {"   Tau100: ", 40, 0.2}};
  const int32_t last = results.CCTrackMax > 5 ? 5 : results.CCTrackMax;
  for (int32_t i = 0; i <= last; ++i) {
    SetWaitCursor_Mouse();
    WriteLn_Protocol();
    WriteString_Protocol(StrIn::C(kTaus[i].label));
    SetCCTrackHold_VxNPanel(0.0);
    // Tau 0 settles with tau 0; every other tau settles with tau 1 before switching to its own.
    CCTrackTau_VxNSet(i == 0 ? 0 : 1);
    Wait_VelnorBoards(2.0);
    CCTrackTau_VxNSet(i);
    SetCCTrackHold_VxNPanel(0.1);
    Wait_VelnorBoards(0.01);
    const double start = ReadAdcReal_VxNAD(s.MuxAdc, true);
    const RealTimeSeconds t0 = GetTime_RealTime();
    double d = 0.0, dt = 0.0;
    // Each poll lets a little time go by, so that the time limit comes also
    // where a reading takes none.
    do {
      SetWaitCursor_Mouse();
      Wait_VelnorBoards(0.01);
      d = start - ReadAdcReal_VxNAD(s.MuxAdc, true);
      dt = GetTime_RealTime() - t0;
    } while (!(std::fabs(d) >= kTaus[i].threshold || dt >= kTaus[i].limit || Terminated_MacEnv));
    // A zero elapsed time yields rate 0 instead of a division by zero.
    results.CCTracking[i].Value = dt > 0.0 ? d / dt : 0.0;
    WriteRealValue_Protocol(results.CCTracking[i]);
    if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 1.0, 5e-6, 1.0)) return false;
  }
  CCTrackTau_VxNSet(0);
  SetCCTrackHold_VxNPanel(0.0);
  SetMux_VxNPanel(5);
  SetMode_VxNPanel(1);
  SetCCTrackTau_VxNPanel(0);
  return true;
}

// Feed-through is measured with switches staged in registers 24 and 32 and then sent. The step
// response follows on mux 15 through test DAC path 1, and its second value is halved. The CC gains
// come last, and their result is returned.
bool TrueCCOption_VxNCCTest(VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  Heading("CC FeedThru");
  SetMux_VxNPanel(10);
  Set1Switch_VxNSet(24, 1, false);
  Set1Switch_VxNSet(24, 3, true);
  SendSwitchValue_VxNSet(24);
  Set1Switch_VxNSet(32, 3, true);
  SendSwitchValue_VxNSet(32);
  GetAndWrite_VxNTester(s.StimDac, s.MuxAdc, results.CCFeedThru, false, true);
  if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 5.0, 5e-6, 1.0)) return false;
  ResetCCMode();
  Heading("CCStepResponse ");
  SetMux_VxNPanel(15);
  SetTestDacPath_VxNPanel(1);
  double amplitude = 0.0;
  TimeConstant_VxNMeasure(s.TestDac, s.MuxAdc, 0.1, 5e-6, 1, results.CCStepResponse[0].Value, amplitude,
                          results.CCStepResponse[1].Value, true, true);
  results.CCStepResponse[1].Value *= 0.5;
  WriteRealValue_Protocol(results.CCStepResponse[0]);
  WriteLn_Protocol();
  WriteGain_Protocol(results.CCStepResponse[1]);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 0.1, 5e-4, 20.0)) return false;
  SetTestDacPath_VxNPanel(0);
  return GetCCTransfer_VxNCCTest(results);
}

// Runs four parts, each followed by a pause check: feed-through with fast speed on, step response
// with fast speed off, Vmon and stimulus gains. The step value is stored as -0.5 times the
// measured value, and Vmon is derived from it. For example, base 0.4 and step -0.2 give Vmon 1.0.
bool FastCCOption_VxNCCTest(VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  Heading("CC FeedThru");
  SetTestDacPath_VxNPanel(1);
  SetMux_VxNPanel(9);
  CCFastSpeed_VxNSet(true);
  GetAndWrite_VxNTester(s.TestDac, s.MuxAdc, results.CCFeedThru, true, true);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 5.0, 5e-6, 1.0)) return false;

  SetDacReal_VxNAD(s.TestDac, 0.0, true);
  Heading("CCStepResponse ");
  CCFastSpeed_VxNSet(false);
  Set1Switch_VxNSet(32, 3, true);
  SendSwitchValue_VxNSet(32);
  SetMux_VxNPanel(9);
  Wait_VelnorBoards(0.1);
  double amplitude = 0.0;
  TimeConstant_VxNMeasure(s.TestDac, s.MuxAdc, 0.1, 2e-3, 1, results.CCStepResponse[0].Value, amplitude,
                          results.CCStepResponse[1].Value, true, true);
  results.CCStepResponse[1].Value *= -0.5;
  WriteRealValue_Protocol(results.CCStepResponse[0]);
  WriteLn_Protocol();
  WriteGain_Protocol(results.CCStepResponse[1]);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 0.1, 5e-4, 20.0)) return false;

  Heading("CCVmon");
  SetMux_VxNPanel(10);
  Set4Switches_VxNSet(33, 11);
  SendSwitchValue_VxNSet(33);
  double tau = 0.0, base = 0.0;
  TimeConstant_VxNMeasure(s.TestDac, s.MuxAdc, 0.1, 2e-3, 1, tau, amplitude, base, true, true);
  const double step = results.CCStepResponse[1].Value;
  results.CCVmon.Value = -(0.5 * base / step);
  WriteGain_Protocol(results.CCVmon);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 0.1, 5e-4, 20.0)) return false;

  Heading("CCStimGain");
  SetMux_VxNPanel(9);
  Set1Switch_VxNSet(32, 3, false);
  SendSwitchValue_VxNSet(32);
  Wait_VelnorBoards(0.1);
  results.CCStim[0].Value = 0.0;
  struct Pass {
    double amplitude;
    int16_t command;
  };
  // Each pass sets the stimulus DAC to amplitude volts and records a switch time course with
  // command.
  static const Pass kPasses[3] = {{1.0, 48}, {1.0, 16}, {0.4, 0}};
  const double u = UnitsPerVolt(s.MuxAdc);
  for (int32_t i = 0; i < 3; ++i) {
    Set4Switches_VxNSet(33, 3);
    SendSwitchValue_VxNSet(33);
    Wait_VelnorBoards(0.1);
    if (i > 0) {
      WriteLn_Protocol();
      WriteString_Protocol(StrIn::C("      "));
    }
    SetDacReal_VxNAD(s.StimDac, kPasses[i].amplitude, false);
    SwitchTimeCourse_VxNGenerator(32, 10, kPasses[i].command, s.MuxAdc, 0.002, kCourse, Course, kCourse);
    ResetCCMode();
    // Gain is sample 20 in volts per volt of stimulus; an unknown ADC gives 0.
    const double g = u != 0.0 ? Course[20] / (u * kPasses[i].amplitude) : 0.0;
    // Gain 0 absolute, the others relative to it.
    results.CCStim[i].Value = g - results.CCStim[0].Value;
    WriteGain_Protocol(results.CCStim[i]);
    if (PauseAborted(s.MuxAdc, Course)) return false;
  }
  return true;
}

// Reads every value as a difference from baseline sample 5 of a time course, converted to volts.
// Step samples 12 and 16 give two step values, and the sample-16 step normalizes Vmon and the
// stimulus gains. With 3200 units per volt, a difference of 1600 units is 0.5 V.
bool OldCCAmplifier_VxNCCTest(VxNResults& results) {
  const VxNState& s = State_VxNTypes;
  const double u = UnitsPerVolt(s.MuxAdc);
  auto volts = [u](int32_t units) { return u != 0.0 ? units / u : 0.0; };
  int32_t r1 = 12, r2 = 16;
  Heading("CC FeedThru");
  SetTestDacPath_VxNPanel(1);
  GetAndWrite_VxNTester(s.TestDac, s.MuxAdc, results.CCFeedThru, true, true);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 5.0, 5e-6, 0.1)) return false;

  Heading("CCStepResponse ");
  SetTestDacPath_VxNPanel(1);
  SetMux_VxNPanel(9);
  SetDacReal_VxNAD(s.TestDac, 1.0, true);
  CCScale_VxNSet(0);
  SwitchTimeCourse_VxNGenerator(32, 10, 4, s.MuxAdc, 100e-6, kCourse, Course, kCourse);
  ResetCCMode();
  TestValue* step = results.CCStepResponse;
  step[0].Value = volts(Course[r1] - Course[5]);
  step[1].Value = volts(Course[r2] - Course[5]);
  WriteLn_Protocol();
  WriteRealValue_Protocol(step[0]);
  WriteString_TestIO(StrIn::C("                 "));
  WriteLn_Protocol();
  WriteRealValue_Protocol(step[1]);
  // While pausing, the step time course is repeated and plotted until the user continues or the
  // program terminates; an abort returns false with the graphics still active.
  if (Pausing_TestBase) {
    do {
      Activate_VxNTestGraphics(true, false, true, false, false);
      CCScale_VxNSet(0);
      SwitchTimeCourse_VxNGenerator(32, 10, 4, s.MuxAdc, 100e-6, kCourse, Course, kCourse);
      ResetCCMode();
      if (DataPlotting_TestBase) PlotData_VxNTestGraphics(5 * u, -5 * u, kCourse, Course, true);
      WaitForInput_VxNTestGraphics();
      if (DoAbort_VxNTestGraphics()) return false;
    } while (!DoContinue_VxNTestGraphics() && !Terminated_MacEnv);
    Activate_VxNTestGraphics(false, false, false, false, false);
  }
  // A first step above 2 V makes sample 12 stand in for sample 16 in all later readings.
  if (std::fabs(step[0].Value) > 2.0) {
    Heading("### Short CC time constants? ###");
    r2 = r1;
    step[1] = step[0];
  }
  // Steps of 0.1 V or less normalize by 1 so that a tiny or zero step cannot blow up the ratios; a
  // step of 0.5 V doubles them.
  const double norm = std::fabs(step[1].Value) > 0.1 ? step[1].Value : 1.0;

  Heading("CCVmon");
  SetDacReal_VxNAD(s.TestDac, 1.0, true);
  SetMux_VxNPanel(10);
  Set4Switches_VxNSet(33, 10);
  SendSwitchValue_VxNSet(33);
  // Register 33 is set to 10 for this time course and back to 2 afterwards.
  SwitchTimeCourse_VxNGenerator(32, 10, 132, s.MuxAdc, 100e-6, kCourse, Course, kCourse);
  Set4Switches_VxNSet(33, 2);
  SendSwitchValue_VxNSet(33);
  results.CCVmon.Value = volts(Course[r2] - Course[5]) / norm;
  WriteGain_Protocol(results.CCVmon);
  if (PauseAborted(s.MuxAdc, Course)) return false;

  Heading("CCStim");
  SetMux_VxNPanel(9);
  SetDacReal_VxNAD(s.TestDac, 0.0, true);
  struct Pass {
    int32_t scale;
    double amplitude;
    int16_t command;
  };
  static const Pass kPasses[3] = {{0, 1.0, 4}, {1, 10.0, 12}, {3, 2.0, 28}};
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) {
      WriteLn_Protocol();
      WriteString_Protocol(StrIn::C("      "));
    }
    CCScale_VxNSet(kPasses[i].scale);
    SetDacReal_VxNAD(s.StimDac, kPasses[i].amplitude, false);
    SwitchTimeCourse_VxNGenerator(32, 10, kPasses[i].command, s.MuxAdc, 100e-6, kCourse, Course, kCourse);
    ResetCCMode();
    // Volts per volt of stimulus over the step: a 5 V difference at amplitude 10 with norm 0.5
    // gives 1.0.
    results.CCStim[i].Value = volts(Course[r2] - Course[5]) / kPasses[i].amplitude / norm;
    WriteGain_Protocol(results.CCStim[i]);
    if (PauseAborted(s.MuxAdc, Course)) return false;
  }
  return true;
}
