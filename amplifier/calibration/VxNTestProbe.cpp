#include "amplifier/calibration/VxNTestProbe.h"

#include <cmath>
#include <string>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "measure/TestIO.h"

namespace {

// Prompts are built in strings of 256 characters.
std::string Cut(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

std::string ModelName() { return AmplKind_VxNBase > 2 ? "ModixT" : "ModixN"; }

// " (2. amplifier, 3. probe)" and its shorter forms.
std::string UnitId() {
  std::string id;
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
  std::string text = first, middle;
  for (;;) {
    if (beep) Beep_Alert();
    const int16_t answer =
        Choice_Alert(StrIn::C(Cut(text).c_str()), StrIn::C("Abort"), StrIn::C(middle.c_str()), StrIn::C("Continue"), 3);
    if (answer == 1 || answer == 0) return false;
    if (answer == 3 && check != nullptr && !check(ModixN_SwitchGain_VxNTestProbe())) {
      text = retry;
      middle = middleAfterFailure;
      continue;
    }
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
  if (amplitude == 0.0 || !std::isfinite(amplitude)) return 0.0;
  MakeSquareWave_ADMeasure(a, 50, 10, StimArray_ADMeasure, kHigh_ADMeasure);
  StimAndSample_VxNAD(dac, adc, interval, StimArray_ADMeasure, kHigh_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure,
                      1200, qTestDac, qMux);
  AverageCycles_ADMeasure(50, 10, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  const double peak = PeakAmplitude_ADMeasure(AvgArray_ADMeasure, 50, 25);
  return AdcRealUnitsToVolts_Tanq(adc, peak) / amplitude;
}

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

bool TenMOhmPosition_VxNTestProbe(double gain) { return gain >= 3.0; }
bool HalfGOhmPosition_VxNTestProbe(double gain) { return gain >= 0.05 && gain < 3.0; }
bool NothingConnected_VxNTestProbe(double gain) { return gain < 0.24; }

bool Request500MOhmResistor_VxNTestProbe() {
  return Ask("Please connect the " + ModelName() + " Model Circuit and set the switch to the 0.5 GOhm position" +
                 UnitId() + ".",
             "The switch does not seem to be in the 0.5 GOhm position." + Break() + Break() +
                 "Please set the switch to the 0.5 GOhm position:",
             HalfGOhmPosition_VxNTestProbe, true);
}

bool DoRequest10MOhmResistor_VxNTestProbe(bool allowOverride) {
  return Ask("Please connect the " + ModelName() + " Model Circuit and set the switch to the 10 MOhm position" +
                 UnitId() + ".",
             "The switch does not seem to be in the 10 MOhm position." + Break() + Break() +
                 "Please set the switch to the 10 MOhm position:",
             TenMOhmPosition_VxNTestProbe, true, allowOverride ? "Cancel" : "");
}

bool Request10MOhmResistor_VxNTestProbe() { return DoRequest10MOhmResistor_VxNTestProbe(false); }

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

bool RequestRefGainTrimDac_VxNTestProbe() {
  const std::string b = Break();
  return Ask("Please connect: " + b + "- The ModixT model circuit to the external probe." + b +
                 "- The special BNC cable from DA-0 to the red probe input." + b +
                 "- The cable of the model cell to the red probe input." + b + b +
                 "Set the probe switch to the 10 MOhm position.",
             "", nullptr, false);
}
