/*
 * Runs the calibration steps of a Stato P board and turns their results into the calibration
 * record. Each step sets the board up through InitHardware_StPMeasure, drives a stimulus or test
 * DAC, reads the multiplexer or a monitor ADC, stores gain, offset and noise in
 * Results_StPProtocol, writes protocol lines, and updates the module's Loc correction values.
 * Later steps read what earlier ones leave: multiplexer readings are corrected with the
 * MuxTransfer factors, stimulus gains with the StimScale and StimFilter factors, and many steps
 * start from offset DAC codes found before. ExtractCalibrationParameters_StPMeasure copies these
 * values into Scale_StPScale, and four hooks steer abort, repetition and pausing.
 */
#include "potentiostat/stato_p/StPMeasure.h"

#include <cmath>
#include <cstring>
#include <string>

#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "measure/ChirpReal.h"
#include "measure/StatoMeasure.h"
#include "measure/TestIO.h"
#include "numerics/LinReg.h"
#include "numerics/LinSearch.h"
#include "numerics/MinSearch.h"
#include "core/RealTime.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPProtocol.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P1.h"
#include "records/StatoTypes.h"

namespace {
// Default hooks; InitModule_StPMeasure puts these back, so a front end that replaced a hook must
// install it again after that call.
bool ReturnTrue() { return true; }
bool ReturnFalse() { return false; }
}  // namespace

// With these defaults no step aborts, Index measures each index once (execute true, then continue
// true ends its loop), and WritePausingIndex writes nothing.
TestHook_StPMeasure DoAbortProc_StPMeasure = ReturnFalse;
TestHook_StPMeasure ExecuteTestProc_StPMeasure = ReturnTrue;
TestHook_StPMeasure DoContinueProc_StPMeasure = ReturnTrue;
TestHook_StPMeasure PausingProc_StPMeasure = ReturnFalse;
// When true, FindDacValue_StPMeasure follows a successful coarse search on the multiplexer ADC for
// a target under 1 mV with a fine search on the x100 range.
bool UseMuxX100forOffsets_StPMeasure = true;

// Correction of multiplexer readings: corrected = (raw + offset) * gain. MuxTransfer sets the gain
// to 1 / measured gain and the offset to minus the measured zero; the defaults leave readings
// unchanged.
double LocMuxGain = 1.0, LocMuxOffset = 0.0;
double LocMuxX100Gain = 100.0, LocMuxX100Offset = 0.0;
// Selects which pair CorrectOffsetForMux and CorrectGainForMux apply; it is true only during the
// fine pass of FindDacValue, and InitHardware_StPMeasure clears it.
bool LocMuxX100Active = false;
// Per stimulus input range 0..3: factor is 1 / measured gain and offset is minus the measured
// mean, applied by SetStimDacOffset and CorrectGainForStimDac.
double LocStimScaleFactor[4], LocStimScaleOffset[4];
double LocStimFilterFactor = 1.0, LocStimFilterOffset = 0.0;
// Index 0 is read back as the potentiostatic factor and index 1 as the galvanostatic one when the
// record is built; the same holds for LocInitSubtrDacFactor.
double LocInitDacFactor[2];
double LocInitDacOffset = 0.0;
double LocInitSubtrDacFactor[2];
double LocSubtrDacOffset = 0.0;
// Offset DAC codes found by the steps, indexed by feedback (0..2), by mode and feedback, by
// current range (0..11) and by voltage gain (0..3); each starts at mid-scale and changes only when
// its search succeeds.
int16_t LocWorkElectrOffsetDac[3];
int16_t LocCoAmpOffsetDac[2][3];
int16_t LocCurrentOffsetDac[12];
int16_t LocVoltageOffsetDac[4];
double LocCurrentOutFactor[12], LocCurrentOutOffset[12];
double LocVoltageOutFactor[4];
// Common-mode DAC codes, sent by every InitHardware_StPMeasure and set by the CMR steps on the
// second board only.
int32_t LocCMR1 = 2047, LocCMR2 = 2047;
// Chirp buffers shared by the frequency steps: each of them builds a 256-point chirp into
// ChirpRealArray before its first GetMinus3db call, which then acquires into both arrays.
float ChirpRealArray[1026];
int16_t ChirpIntArray[4098];

namespace {

// Init and subtraction DAC factor used until InitDac and InitSubtrDac measure their own.
constexpr double kInitDacFactor = 0.9765625;  // 1 / 1.024
// Mid-scale of a 12-bit DAC (codes 0..4095), the start and reset code of the offset DACs.
constexpr int16_t kMidDac12 = 2047;
// Each mean reads 512 points 0.2e-3 apart, a record of 512 * 0.2e-3 = 0.1024 of the interval's
// unit; searches stop after kMaxIterations passes.
constexpr int32_t kPoints = 512;
constexpr double kInterval = 0.2e-3;
constexpr int32_t kMaxIterations = 100;

// Multiplexer inputs.
enum Mux : uint8_t {
  StimFilterOut = 0,
  ReferenceOut = 1,
  CounterElectrode = 2,
  VoltageFilterIn = 4,
  StimScalingOut = 5,
  WorkingElectrodeOut = 6,
  TenVoltRef = 8,
  AGND = 9,
  InitDacNode = 11,
  SubtractionDacNode = 12,
  CurrentFilterIn = 15,
};

// These read State_StatoTypes on each call, so they follow a change of the active channel made
// between steps.
int16_t MuxAdc() { return State_StatoTypes.MuxAdc; }
int16_t StimDac() { return State_StatoTypes.StimDac; }
int16_t CurrentAdc() { return State_StatoTypes.ImonAdc; }
// ActiveChannel 1 is the second board; several steps run only there (the CMR and OCP steps) or
// only on the first (control amplifier, clamp and IR compensation).
bool IsChannel2() { return State_StatoTypes.ActiveChannel == 1; }

bool Aborted() { return DoAbortProc_StPMeasure(); }

// One index of a step: measured in every pass the execute hook allows,
// passed over again until the continue hook lets the step go on.
template <class F>
void Index(F measure) {
  // A front end that repeats an index returns false from the continue hook; if the execute hook
  // returns false the pass measures nothing and the entry keeps its earlier values.
  do {
    if (ExecuteTestProc_StPMeasure()) measure();
  } while (!DoContinueProc_StPMeasure());
}

// The mux ADC is passed, so the mean is corrected with the current multiplexer factors.
void MeanRms(double& mean, double& rms) { CorrectedMeanAndRms_StPMeasure(MuxAdc(), kInterval, kPoints, mean, rms); }

// The entry is value-initialized, so its limits are zero, unlike Store, which writes into an entry
// that keeps its limits.
TransferTest Transfer(double gain, double offset, double noise) {
  TransferTest t{};
  t.Gain.Value = gain;
  t.Offset.Value = offset;
  t.Noise.Value = noise;
  return t;
}

// Keeps the limits a range file gave the entry.
void Store(TransferTest& entry, double gain, double offset, double noise) {
  entry.Gain.Value = gain;
  entry.Offset.Value = offset;
  entry.Noise.Value = noise;
}

// A value entry on a line of its own, begun with its label.
void ValueLine(StrIn label, const TestValue& e) {
  WriteLine_Protocol(label);
  WriteRealValue_Protocol(e);
}

// Starts a new line before the text, and writes nothing unless the write mode is above 1.
void Detail(const std::string& text) {
  if (!WriteResults_StPMeasure()) return;
  WriteLn_TestIO();
  WriteString_TestIO(StrIn::C(text.c_str()));
}

}  // namespace

// ---- module ----

void SetDefaults_StPMeasure() {
  // Restores unit factors, zero offsets and mid-scale codes; the measured results in
  // Results_StPProtocol are not touched.
  LocMuxGain = 1.0;
  LocMuxOffset = 0.0;
  LocMuxX100Gain = 100.0;
  LocMuxX100Offset = 0.0;
  for (int i = 0; i < 4; ++i) {
    LocStimScaleFactor[i] = 1.0;
    LocStimScaleOffset[i] = 0.0;
    LocVoltageOffsetDac[i] = kMidDac12;
    LocVoltageOutFactor[i] = 1.0;
  }
  LocStimFilterFactor = 1.0;
  LocStimFilterOffset = 0.0;
  LocInitDacFactor[0] = LocInitDacFactor[1] = kInitDacFactor;
  LocInitDacOffset = 0.0;
  LocInitSubtrDacFactor[0] = LocInitSubtrDacFactor[1] = kInitDacFactor;
  LocSubtrDacOffset = 0.0;
  for (int f = 0; f < 3; ++f) {
    LocWorkElectrOffsetDac[f] = kMidDac12;
    LocCoAmpOffsetDac[0][f] = LocCoAmpOffsetDac[1][f] = kMidDac12;
  }
  for (int r = 0; r < 12; ++r) {
    LocCurrentOffsetDac[r] = kMidDac12;
    LocCurrentOutFactor[r] = 1.0;
    LocCurrentOutOffset[r] = 0.0;
  }
  LocCMR1 = LocCMR2 = kMidDac12;
}

// Resets the switches and hooks and then the correction values, so no correction from an earlier
// calibration remains.
void InitModule_StPMeasure() {
  UseMuxX100forOffsets_StPMeasure = true;
  LocMuxX100Active = false;
  DoAbortProc_StPMeasure = ReturnFalse;
  ExecuteTestProc_StPMeasure = ReturnTrue;
  DoContinueProc_StPMeasure = ReturnTrue;
  PausingProc_StPMeasure = ReturnFalse;
  SetDefaults_StPMeasure();
}

// ---- primitives ----

void MuxZeroV_StPMeasure(double& mean, double& rms) {
  // Reads raw, with no multiplexer correction: MuxTransfer derives that correction from these
  // readings.
  MuxChannel_StPSet(AGND);
  MeanAndRms_ADMeasure(MuxAdc(), kInterval, kPoints, mean, rms);
}

// rms is the 10 V reading's, since the second read overwrites the zero's.
void MuxZeroAnd10V_StPMeasure(double& mean10V, double& mean0V, double& rms) {
  MuxZeroV_StPMeasure(mean0V, rms);
  MuxChannel_StPSet(TenVoltRef);
  MeanAndRms_ADMeasure(MuxAdc(), kInterval, kPoints, mean10V, rms);
}

// The codes are raw DAC values. The order sets the multiplexer and switches first, then the offset
// DACs, the stimulus range and offset (skipped for kNoStimIndex), the init and subtraction DACs at
// their offset voltages and the CMR codes, and then waits 1 s before any reading.
void InitHardware_StPMeasure(uint8_t mux, uint8_t stim, uint16_t we, uint16_t co, uint16_t cur, uint16_t volt) {
  LocMuxX100Active = false;
  InitHardware_StPSet();
  MuxChannel_StPSet(mux);
  VoltageSubtractOn_StPSet(State_StatoTypes.P.VoltageSubtractOn);
  CurrentSubtractOn_StPSet(State_StatoTypes.P.CurrentSubtractOn);
  WorkElectrOffsetDac_StPSet(we);
  CoAmpOffsetDac_StPSet(co);
  CurrentOffsetDac_StPSet(cur);
  VoltageOffsetDac_StPSet(volt);
  SetStimDacScaleAndOffset_StPMeasure(stim);
  InitDacValue_StPSet(VoltToDac16_StPSet(LocInitDacOffset));
  SubtractDacValue_StPSet(VoltToDac16_StPSet(LocSubtrDacOffset));
  CMR2Dac_StPSet(static_cast<uint16_t>(LocCMR2));
  CMR1Dac_StPSet(static_cast<uint16_t>(LocCMR1));
  Wait_VelnorBoards(1.0);
}

// Writes the stimulus DAC's rest level: (range offset + filter offset) * range factor * panel
// factor. Example: offsets -0.002 and 0.001, factor 1.01 and panel factor 1 give -0.00101. No
// index, or one above 3, leaves the DAC as it is.
void SetStimDacOffset_StPMeasure(uint8_t i) {
  if (i == kNoStimIndex_StPMeasure || i > 3) return;
  SetDacReal_Tanq(StimDac(), (LocStimScaleOffset[i] + LocStimFilterOffset) * LocStimScaleFactor[i] *
                                 StimInScaleToFactor_StPPanel(i));
}

// An index above 3 still selects the scale range but skips the offset, because SetStimDacOffset
// ignores it.
void SetStimDacScaleAndOffset_StPMeasure(uint8_t i) {
  if (i == kNoStimIndex_StPMeasure) return;
  StimInScale_StPSet(i);
  SetStimDacOffset_StPMeasure(i);
}

// Callers pass i + 2 for filters 0..6, so filters 5 and 6 both run with index 7.
void SetStimAndControlBandwidth_StPMeasure(int32_t n) {
  if (n > 7) n = 7;
  StimulusFilter_StPSet(n);
  ControlBandwidth_StPSet(n);
}

// Example: raw -0.003 with offset 0.001 and gain 1.002 gives (-0.002) * 1.002 = -0.002004.
void CorrectOffsetForMux_StPMeasure(double& v) {
  if (LocMuxX100Active)
    v = (v + LocMuxX100Offset) * LocMuxX100Gain;
  else
    v = (v + LocMuxOffset) * LocMuxGain;
}

void CorrectGainForMux_StPMeasure(double& g) { g *= LocMuxX100Active ? LocMuxX100Gain : LocMuxGain; }

// The factors are reciprocals of measured gains, so multiplying by them divides out the stimulus
// path's own gain; an index above 3 leaves g unchanged.
void CorrectGainForStimDac_StPMeasure(double& g, uint8_t i) {
  if (i > 3) return;
  g *= LocStimFilterFactor * LocStimScaleFactor[i];
}

// Only the mux ADC is corrected; current and voltage monitor readings stay raw.
void CorrectedMeanAndRms_StPMeasure(int16_t adc, double interval, int32_t n, double& mean, double& rms) {
  MeanAndRms_ADMeasure(adc, interval, n, mean, rms);
  if (adc == MuxAdc()) CorrectOffsetForMux_StPMeasure(mean);
}

// After the gain measurement the stimulus DAC is put back to its offset level for range i; then
// the multiplexer correction applies when the mux ADC was read and the stimulus correction when
// the stimulus DAC drove the signal with a range given.
double CorrectedGain_StPMeasure(int16_t dac, int16_t adc, double amplitude, double interval, uint8_t i) {
  double g = Gain_ADMeasure(dac, adc, amplitude, interval);
  SetStimDacOffset_StPMeasure(i);
  if (adc == MuxAdc()) CorrectGainForMux_StPMeasure(g);
  if (dac == StimDac() && i != kNoStimIndex_StPMeasure) CorrectGainForStimDac_StPMeasure(g, i);
  return g;
}

// Detail lines, search traces and the record listing are written only above mode 1.
bool WriteResults_StPMeasure() { return TestWriteMode_ADMeasure > 1; }

// Writes "  --3-- " for index 3; negative indexes and a pausing hook returning false write
// nothing.
void WritePausingIndex_StPMeasure(int32_t index) {
  if (index < 0 || !PausingProc_StPMeasure()) return;
  WriteString_TestIO("  --");
  WriteInt_TestIO(index, 0);
  WriteString_TestIO("-- ");
}

// Waits 0.1 s for the path to settle, fits the step response and records tau, amplitude (negated
// when invert) and base, then restores the stimulus offset of range i.
void GetTau_StPMeasure(ExponentialTest& entry, int16_t dac, int16_t adc, double amplitude, double interval, uint8_t i,
                       int32_t index, bool invert) {
  Wait_VelnorBoards(0.1);
  double tau = 0.0, a = 0.0, base = 0.0;
  TimeConstant_ADMeasure(dac, adc, amplitude, interval, 1, false, tau, a, base);
  entry.Tau.Value = tau;
  entry.Amplitude.Value = invert ? -a : a;
  entry.Base.Value = base;
  SetStimDacOffset_StPMeasure(i);
  WriteExponential_Protocol(entry);
  WritePausingIndex_StPMeasure(index);
}

// Q is always stored as 1; only the corner is measured. A failed acquisition or search writes an
// error line but the step goes on, and Fo keeps what the search left in corner, 0 when it wrote
// nothing.
void GetMinus3db_StPMeasure(FilterTest& entry, int16_t dac, int16_t adc, double amplitude, double interval,
                            double searchFrequency, uint8_t i, int32_t index) {
  constexpr int32_t kChirp = 256;
  double dacScale = 0.0;
  if (!AcquireAverage_ChirpReal(dac, adc, amplitude, interval, kChirp, 15, 1, ChirpRealArray, ChirpIntArray,
                                dacScale)) {
    WriteLn_TestIO();
    WriteString_TestIO("Error in Chirp Acquire");
  }
  SetStimDacOffset_StPMeasure(i);
  TransformResponse_ChirpReal(kChirp, dacScale, -270.0, dac, adc, interval, ChirpRealArray);
  entry.Q.Value = 1.0;
  double corner = 0.0;
  const bool found = FindMinus3db_ChirpReal(interval, kChirp, ChirpRealArray, searchFrequency, corner);
  entry.Fo.Value = corner;
  if (!found) {
    WriteLn_TestIO();
    WriteString_TestIO("Error in FindMinus3db");
  }
  WriteFQ_Protocol(entry);
  WritePausingIndex_StPMeasure(index);
}

namespace {

// Any kind other than the 16- and 12-bit ones is treated as 8-bit.
double FullScale(uint8_t kind) { return kind == Dac16_StPMeasure ? 65535.0 : kind == Dac12_StPMeasure ? 4095.0 : 255.0; }

// Clamps to 0..full and rounds half away from zero. Example: 4100.6 with full 4095 gives 4095,
// 12.5 gives 13, a negative value 0.
uint16_t Code(double x, double full) {
  if (!(x > 0.0)) return 0;  // NaN too
  if (x > full) x = full;
  return static_cast<uint16_t>(std::lround(x));
}

}  // namespace

// A linear search over the DAC code: each pass writes the code, waits settle, reads the corrected
// mean and feeds the signed difference to the search. rising false flips the sign, for paths where
// a higher code lowers the reading. The step is full / 32 coarse or full / 256 fine; for 12 bits,
// 127.97 or 15.99 codes. An unknown kind or no setter returns false with found false and nothing
// written.
bool DoFindDacValue_StPMeasure(int16_t adc, double target, DacSetter_StPMeasure setter, uint8_t kind, double& dacValue,
                               bool& found, bool rising, double settle, int32_t& iterations, bool fine) {
  iterations = 0;
  found = false;
  if (kind > Dac16_StPMeasure || setter == nullptr) return false;
  const double d = rising ? 1.0 : -1.0;
  const double full = FullScale(kind);
  const double step = fine ? full / 256.0 : full / 32.0;
  LinSearchRecord search;
  Init_LinSearch(0.0, full, step, 1.0, full / 32.0, search);
  // The start code is held inside the DAC's range, NaN becoming 0.
  if (!(dacValue >= 0.0)) dacValue = 0.0;
  if (dacValue > full) dacValue = full;
  bool done = false;
  // Up to kMaxIterations + 1 passes run; found stays false when the search was not done by then.
  while (!done && iterations <= kMaxIterations) {
    setter(Code(dacValue, full));
    Wait_VelnorBoards(settle);
    double mean = 0.0, rms = 0.0;
    CorrectedMeanAndRms_StPMeasure(adc, kInterval, kPoints, mean, rms);
    double difference = mean - target;
    // A reading that is no number counts as below the target: the search
    // then runs to a limit of the DAC and ends there.
    if (!std::isfinite(difference)) difference = -1.0;
    Next_LinSearch(dacValue, d * difference, search);
    if (!std::isfinite(dacValue)) dacValue = 0.0;
    if (dacValue < 0.0) dacValue = 0.0;
    if (dacValue > full) dacValue = full;
    ++iterations;
    done = search.Done;
    if (WriteResults_StPMeasure()) {
      WriteLn_TestIO();
      WriteInt_TestIO(iterations, 3);
      WriteString_TestIO(",   target = ");
      WriteRealFixed_TestIO(target * 1000.0, 9, 3);
      WriteString_TestIO("mV, difference = ");
      // While x100 is active the difference is written scaled by 10 rather than 1000.
      WriteRealFixed_TestIO(difference * (LocMuxX100Active ? 10.0 : 1000.0), 9, 3);
      WriteString_TestIO("mV =>  dac-units = ");
      WriteInt_TestIO(static_cast<int32_t>(std::lround(dacValue)), 0);
    }
  }
  found = done && iterations <= kMaxIterations;
  if (WriteResults_StPMeasure()) {
    WriteLn_TestIO();
    WriteString_TestIO("   iterations =");
    WriteInt_TestIO(iterations, 3);
    WriteString_TestIO(", DacUnits = ");
    WriteInt_TestIO(static_cast<int32_t>(std::lround(dacValue)), 0);
    if (!found) WriteString_TestIO(" FAILED");
  }
  return found;
}

// Start codes: the 16-bit DAC starts at the code of the target voltage (negated when rising), the
// 12-bit at 2047, the 8-bit at 127; any other kind returns with dacValue and found as they were.
void FindDacValue_StPMeasure(int16_t adc, double target, DacSetter_StPMeasure setter, uint8_t kind, double& dacValue,
                             bool& found, bool rising, double settle) {
  switch (kind) {
    case Dac16_StPMeasure:
      dacValue = VoltToDac16_StPSet(rising ? -target : target);
      break;
    case Dac12_StPMeasure:
      dacValue = 2047.0;
      break;
    case Dac8_StPMeasure:
      dacValue = 127.0;
      break;
    default:
      return;
  }
  if (WriteResults_StPMeasure()) WriteLn_TestIO();
  int32_t iterations = 0;
  if (!DoFindDacValue_StPMeasure(adc, target, setter, kind, dacValue, found, rising, settle, iterations, false)) return;
  // The fine pass runs only after a coarse success, on the mux ADC, with the switch on and
  // |target| below 1 mV; a NaN target fails the test.
  if (!UseMuxX100forOffsets_StPMeasure || adc != MuxAdc() || !(std::fabs(target) < 0.001)) return;
  const double coarse = dacValue;
  LocMuxX100Active = true;
  MuxX100_StPSet(true);
  // The fine pass starts from the coarse code and aims at MuxTransfer[1]'s offset; when it fails,
  // the coarse code is kept and still reported as found.
  if (!DoFindDacValue_StPMeasure(adc, Results_StPProtocol.MuxTransfer[1].Offset.Value, setter, kind, dacValue, found,
                                 rising, settle, iterations, true)) {
    dacValue = coarse;
    found = true;
  }
  // The x100 range and flag are cleared on both outcomes, so later readings use the normal
  // multiplexer correction.
  MuxX100_StPSet(false);
  LocMuxX100Active = false;
}

bool GetFilterParameters_StPMeasure(uint8_t i, double& tauInterval, double& gainInterval, double& searchFrequency,
                                    double& settle, bool controlBandwidth) {
  struct Row {
    double tau, gain, filter, bandwidth, settle;
  };
  // One row per filter index 0..7: tau interval, gain interval, search frequency of the filter,
  // search frequency of the control bandwidth, and settling wait. Example: index 2 gives 40e-6,
  // 50e-6, 1000 or 500, and 2e-3. Rows 6 and 7 are equal.
  static const Row kRows[8] = {
      {4e-3, 10e-3, 10, 15, 0.1},        {100e-6, 250e-6, 300, 50, 10e-3},  {40e-6, 50e-6, 1000, 500, 2e-3},
      {10e-6, 50e-6, 3000, 1500, 2e-3},  {5e-6, 50e-6, 10000, 5000, 2e-3},  {5e-6, 50e-6, 30000, 15000, 2e-3},
      {5e-6, 50e-6, 75000, 50000, 2e-3}, {5e-6, 50e-6, 75000, 50000, 2e-3},
  };
  // An index above 7 alerts and returns false; every caller then ends its step.
  if (i > 7) {
    OK_Alert("Range Error");
    return false;
  }
  tauInterval = kRows[i].tau;
  gainInterval = kRows[i].gain;
  searchFrequency = controlBandwidth ? kRows[i].bandwidth : kRows[i].filter;
  settle = kRows[i].settle;
  return true;
}

// ---- steps: multiplexer, references and stimulus path ----

void MuxTransfer_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("MuxTransfer");
  // The corrections are reset first so that the readings below come in raw; the measured factors
  // are set only after each part is done.
  LocMuxGain = 1.0;
  LocMuxOffset = 0.0;
  LocMuxX100Gain = 100.0;
  LocMuxX100Offset = 0.0;
  LocStimScaleFactor[0] = 1.0;
  LocStimScaleOffset[0] = 0.0;
  InitHardware_StPMeasure(StimScalingOut, kNoStimIndex_StPMeasure, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  Index([&] {
    double mean10V = 0.0, mean0V = 0.0, rms = 0.0;
    MuxZeroAnd10V_StPMeasure(mean10V, mean0V, rms);
    // Example: 10.02 at 10 V and 0.003 at 0 V give Ref10V 10.017, gain 1.0017 and offset 0.003, so
    // LocMuxGain becomes 0.998303 and LocMuxOffset -0.003.
    r.Ref10V.Value = mean10V - mean0V;
    Store(r.MuxTransfer[0], (mean10V - mean0V) / 10.0, mean0V, rms);
    WriteTransfer_Protocol(r.MuxTransfer[0]);
    WritePausingIndex_StPMeasure(0);
  });
  if (Aborted()) return;
  LocMuxGain = 1.0 / r.MuxTransfer[0].Gain.Value;
  LocMuxOffset = -r.MuxTransfer[0].Offset.Value;
  // The stimulus correction of range 0, measured once.
  MuxChannel_StPSet(StimScalingOut);
  StimInScale_StPSet(0);
  Wait_VelnorBoards(0.1);
  double mean = 0.0, rms = 0.0;
  MeanRms(mean, rms);
  const double stimGain = CorrectedGain_StPMeasure(StimDac(), MuxAdc(), 5.0, kInterval, kNoStimIndex_StPMeasure);
  LocStimScaleFactor[0] = 1.0 / stimGain;
  LocStimScaleOffset[0] = -mean;
  Store(r.StimScale[0], stimGain * StimInScaleToFactor_StPPanel(0), mean, rms);
  for (int32_t i = 1; i <= 3; ++i) {
    Index([&] {
      // Entry 1 is read with x100 off and entries 2 and 3 with it on; the stimulus is 8 then, and
      // 0.08 for the x100 entries.
      MuxX100_StPSet(i != 1);
      const double factor = i == 1 ? 1.0 : 100.0;
      Wait_VelnorBoards(0.1);
      double m = 0.0, s = 0.0;
      // For entry 2 the zero comes from AGND, and the multiplexer must go back to the stimulus
      // output before the gain is measured; entries 1 and 3 take the mean at the stimulus output.
      if (i == 2) {
        MuxZeroV_StPMeasure(m, s);
        MuxChannel_StPSet(StimScalingOut);
      } else {
        MeanAndRms_ADMeasure(MuxAdc(), kInterval, kPoints, m, s);
      }
      // This gain is raw, with no multiplexer or stimulus correction.
      const double g = Gain_ADMeasure(StimDac(), MuxAdc(), 8.0 / factor, kInterval);
      Store(r.MuxTransfer[i], g, m, s);
      WriteTransfer_Protocol(r.MuxTransfer[i]);
      WritePausingIndex_StPMeasure(i);
    });
    if (Aborted()) return;
  }
  Flush_Protocol();
  WriteRealScaled_Protocol("10VRef ", r.Ref10V, 1.0, 9, 4);
  // The x100 correction comes from entry 2 alone: gain 1 / measured gain, offset minus its zero.
  LocMuxX100Gain = 1.0 / r.MuxTransfer[2].Gain.Value;
  LocMuxX100Offset = -r.MuxTransfer[2].Offset.Value;
  PutString_Protocol("StimScaleCorrection");
  WriteTransfer_Protocol(r.StimScale[0]);
}

void InternalGround_StPMeasure() {
  // The reference is grounded and its output read through the multiplexer; on the second board
  // AGND is read instead.
  InitHardware_StPMeasure(ReferenceOut, kNoStimIndex_StPMeasure, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  PutString_Protocol("InternalGround");
  RefToGround_StPSet(true);
  if (IsChannel2()) MuxChannel_StPSet(AGND);
  Wait_VelnorBoards(0.1);
  Index([] {
    double mean = 0.0, rms = 0.0;
    MeanRms(mean, rms);
    Results_StPProtocol.InternalGround.Value = mean;
    ValueLine("InternalGround", Results_StPProtocol.InternalGround);
  });
}

void StimScale_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("StimScale");
  // All four ranges are reset to unit factors so that each gain below carries only the multiplexer
  // correction.
  for (int32_t i = 0; i < 4; ++i) {
    LocStimScaleFactor[i] = 1.0;
    LocStimScaleOffset[i] = 0.0;
  }
  InitHardware_StPMeasure(StimScalingOut, kNoStimIndex_StPMeasure, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  for (uint8_t i = 0; i < 4; ++i) {
    Index([&] {
      StimInScale_StPSet(i);
      Wait_VelnorBoards(0.1);
      double mean = 0.0, rms = 0.0;
      MeanRms(mean, rms);
      const double g = CorrectedGain_StPMeasure(StimDac(), MuxAdc(), 5.0, kInterval, kNoStimIndex_StPMeasure);
      // Example: gain 0.995 and mean 0.0021 give factor 1.005025 and offset -0.0021; the protocol
      // entry is the gain times the panel's factor of the range.
      LocStimScaleFactor[i] = 1.0 / g;
      LocStimScaleOffset[i] = -mean;
      Store(r.StimScale[i], g * StimInScaleToFactor_StPPanel(i), mean, rms);
      WriteTransfer_Protocol(r.StimScale[i]);
      WritePausingIndex_StPMeasure(i);
    });
    if (Aborted()) return;
  }
}

void StimFilter_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("StimFilter");
  // The filter correction is reset, so CorrectedGain here divides out only range 0's scale factor.
  LocStimFilterFactor = 1.0;
  LocStimFilterOffset = 0.0;
  InitHardware_StPMeasure(StimFilterOut, 0, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  double gains = 0.0, offsets = 0.0;
  for (uint8_t i = 0; i < 8; ++i) {
    double tauInterval, gainInterval, frequency, settle;
    if (!GetFilterParameters_StPMeasure(i, tauInterval, gainInterval, frequency, settle, false)) return;
    Index([&] {
      StimulusFilter_StPSet(i);
      Wait_VelnorBoards(settle);
      double mean = 0.0, rms = 0.0;
      CorrectedMeanAndRms_StPMeasure(MuxAdc(), gainInterval, kPoints, mean, rms);
      const double g = CorrectedGain_StPMeasure(StimDac(), MuxAdc(), 5.0, gainInterval, 0);
      Store(r.StimFilter[i], g, mean, rms);
      WriteTransfer_Protocol(r.StimFilter[i]);
      WritePausingIndex_StPMeasure(i);
    });
    // Summed outside Index, so a repeated index adds only its last values.
    gains += r.StimFilter[i].Gain.Value;
    offsets += r.StimFilter[i].Offset.Value;
    if (Aborted()) return;
  }
  // The correction is the mean over all 8 filters. Example: gains summing to 7.96 give factor
  // 1.005025. A step that ends early leaves the unit factor and zero offset set above.
  LocStimFilterFactor = 8.0 / gains;
  LocStimFilterOffset = -offsets / 8.0;
}

void StimFilterTau_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("StimFilterFreq");
  // Starts from the offset codes of feedback 0, mode 0 feedback 0, current range 2 and voltage
  // gain 0, found by earlier steps.
  InitHardware_StPMeasure(StimFilterOut, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], LocCurrentOffsetDac[2],
                          LocVoltageOffsetDac[0]);
  MakeChirp_ChirpReal(256, ChirpRealArray);
  for (uint8_t i = 0; i < 8; ++i) {
    double tauInterval, gainInterval, frequency, settle;
    if (!GetFilterParameters_StPMeasure(i, tauInterval, gainInterval, frequency, settle, false)) return;
    Index([&] {
      StimulusFilter_StPSet(i);
      Wait_VelnorBoards(settle);
      // The time constant and the -3 dB point are both taken with tauInterval; the search
      // frequency comes from the filter column.
      GetTau_StPMeasure(r.StimFilterFreq[i], StimDac(), MuxAdc(), 5.0, tauInterval, 0, 0, false);
      GetMinus3db_StPMeasure(r.StimFilterFo[i], StimDac(), MuxAdc(), 5.0, tauInterval, frequency, 0, 0);
    });
    if (Aborted()) return;
  }
}

namespace {

// The init DAC at 5 V and at 0 V read through the mode's path: the gain
// (mean5 - mean0) / 5 with the zero's mean and rms.
TransferTest InitDacGain(int16_t adc) {
  InitDacValue_StPSet(VoltToDac16_StPSet(5.0));
  Wait_VelnorBoards(0.1);
  double mean5 = 0.0, mean0 = 0.0, rms = 0.0;
  CorrectedMeanAndRms_StPMeasure(adc, kInterval, kPoints, mean5, rms);
  InitDacValue_StPSet(VoltToDac16_StPSet(0.0));
  Wait_VelnorBoards(0.1);
  CorrectedMeanAndRms_StPMeasure(adc, kInterval, kPoints, mean0, rms);
  Detail("   mean_0V =" + Fixed_Protocol(mean0 * 1000.0, 8, 1) + "mV, mean_5V =" + Fixed_Protocol(mean5 * 1000.0, 8, 1) +
         "mV, diff =" + Fixed_Protocol((mean5 - mean0) * 1000.0, 8, 1) + "mV");
  // Example: 4.9 at 5 V and 0.01 at 0 V give gain 0.978; the noise is the zero reading's, as the
  // second read overwrites rms.
  return Transfer((mean5 - mean0) / 5.0, mean0, rms);
}

void InitDacHardware() {
  // Counter electrode on the multiplexer, stimulus range 0, and the offset codes of feedback 0,
  // mode 0 feedback 0, current range 2 and voltage gain 0.
  InitHardware_StPMeasure(CounterElectrode, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0],
                          LocCurrentOffsetDac[2], LocVoltageOffsetDac[0]);
}

}  // namespace

void InitDac_StPMeasure() {
  if (Aborted()) return;
  PutString_Protocol("InitDacFactor");
  // The factors are reset first; each mode's factor is replaced only when its Index measures.
  LocInitDacFactor[0] = LocInitDacFactor[1] = kInitDacFactor;
  InitDacHardware();
  for (int32_t m = 0; m < 2; ++m) {
    // Mode 0 reads the counter electrode through the multiplexer. In mode 1 the second board reads
    // the current filter input on the current ADC with current subtraction off, which skips the
    // multiplexer correction, and the first board reads the working electrode output.
    const double sign = m == 0 ? -1.0 : 1.0;
    int16_t adc = MuxAdc();
    uint8_t mux = CounterElectrode;
    int32_t cell = IsChannel2() ? 0 : 1;
    if (m == 1) {
      cell = 1;
      if (IsChannel2()) {
        CurrentSubtractOn_StPSet(false);
        adc = CurrentAdc();
        mux = CurrentFilterIn;
      } else {
        mux = WorkingElectrodeOut;
      }
    }
    AmplMode_StPSet(m);
    CoAmpOffsetDac_StPSet(LocCoAmpOffsetDac[m][0]);
    ModelCell_StPSet(cell);
    MuxChannel_StPSet(mux);
    Index([&] {
      TransferTest& e = Results_StPProtocol.InitDacFactor[m];
      const TransferTest t = InitDacGain(adc);
      Store(e, t.Gain.Value, t.Offset.Value, t.Noise.Value);
      WriteTransfer_Protocol(e);
      WritePausingIndex_StPMeasure(m);
      // The factor is the sign over the gain. Example: gain -1.02 in mode 0 gives 0.980392.
      LocInitDacFactor[m] = sign / e.Gain.Value;
    });
    if (Aborted()) return;
  }
}

void InitSubtrDac_StPMeasure() {
  if (Aborted()) return;
  PutString_Protocol("InitSubtrDacFactor");
  // Same routing scheme as InitDac but through the voltage and current filter inputs, and the
  // factor is the sign times the gain, not its reciprocal.
  LocInitSubtrDacFactor[0] = LocInitSubtrDacFactor[1] = kInitDacFactor;
  InitDacHardware();
  for (int32_t m = 0; m < 2; ++m) {
    const double sign = m == 0 ? -1.0 : 1.0;
    int16_t adc = MuxAdc();
    uint8_t mux = VoltageFilterIn;
    int32_t cell = IsChannel2() ? 0 : 1;
    if (m == 0) {
      // In mode 0 the grounding of the reference is released through the P1 setter.
      RefToGround_StPSet_P1(false);
    } else {
      cell = 1;
      mux = CurrentFilterIn;
      if (IsChannel2()) adc = CurrentAdc();
    }
    AmplMode_StPSet(m);
    CoAmpOffsetDac_StPSet(LocCoAmpOffsetDac[m][0]);
    ModelCell_StPSet(cell);
    MuxChannel_StPSet(mux);
    Index([&] {
      TransferTest& e = Results_StPProtocol.InitSubtrDacFactor[m];
      const TransferTest t = InitDacGain(adc);
      Store(e, t.Gain.Value, t.Offset.Value, t.Noise.Value);
      WriteTransfer_Protocol(e);
      WritePausingIndex_StPMeasure(m);
      // Example: gain 0.51 in mode 0 gives -0.51.
      LocInitSubtrDacFactor[m] = sign * e.Gain.Value;
    });
    if (Aborted()) return;
  }
}

void InitDacAndSubtrDacOffsets_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("InitDacOffset");
  // Both offsets are reset, so InitHardware_StPMeasure starts the two DACs at the code of 0 V.
  LocInitDacOffset = 0.0;
  LocSubtrDacOffset = 0.0;
  uint8_t input = InitDacNode;
  bool rising = true;
  // The second board grounds the reference, reads the counter electrode and searches with the sign
  // flipped.
  if (IsChannel2()) {
    RefToGround_StPSet_P1(true);
    input = CounterElectrode;
    rising = false;
  }
  InitHardware_StPMeasure(input, 0, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  // Both searches aim at MuxTransfer[0]'s offset and may take the x100 fine pass when it is under
  // 1 mV.
  const double target = r.MuxTransfer[0].Offset.Value;
  Index([&] {
    double code = 0.0;
    bool found = false;
    FindDacValue_StPMeasure(MuxAdc(), target, InitDacValue_StPSet, Dac16_StPMeasure, code, found, rising, 0.05);
    // The code found is stored as volts; a failed search stores 0.
    r.InitDacOffset.Value = found ? Dac16ToVolt_StPSet(code) : 0.0;
    ValueLine("InitDacOffset", r.InitDacOffset);
    WritePausingIndex_StPMeasure(0);
  });
  if (Aborted()) return;
  // The init DAC stays at the last code its search wrote while the subtraction DAC is searched;
  // this offset is used from the next InitHardware_StPMeasure on.
  LocInitDacOffset = r.InitDacOffset.Value;
  PutString_Protocol("SubtrDacOffset");
  MuxChannel_StPSet(SubtractionDacNode);
  Index([&] {
    double code = 0.0;
    bool found = false;
    // The subtraction DAC is always searched rising, on both boards.
    FindDacValue_StPMeasure(MuxAdc(), target, SubtractDacValue_StPSet, Dac16_StPMeasure, code, found, true, 0.05);
    r.SubtrDacOffset.Value = found ? Dac16ToVolt_StPSet(code) : 0.0;
    ValueLine("SubtrDacOffset", r.SubtrDacOffset);
    WritePausingIndex_StPMeasure(1);
  });
  if (!Aborted()) LocSubtrDacOffset = r.SubtrDacOffset.Value;
}

// ---- the calibration record as text ----

void WriteCalibrationParameters_StPMeasure() {
  // Lists the record in Scale_StPScale, not the Loc values;
  // ExtractCalibrationParameters_StPMeasure fills it first.
  const StatoPScale& s = Scale_StPScale;
  auto F = Fixed_Protocol;
  auto I = Int_Protocol;
  auto S = Sci_Protocol;
  auto Line = [](const std::string& t) { PutText_Protocol(StrIn::C(t.c_str())); };
  Line("MuxGain:       factor= " + F(s.MuxGainFactor, 9, 5) + ", offset= " + F(s.MuxGainOffset, 9, 5));
  Line("MuxX100Gain:   factor= " + F(s.MuxX100GainFactor, 9, 5) + ", offset= " + F(s.MuxX100GainOffset, 9, 5));
  Line("InitDac_Pot:   factor= " + F(s.InitDacPotFactor, 9, 3) + ", offset= " + F(s.InitDacOffset, 9, 5));
  // Both init DAC lines show the one shared offset.
  Line("InitDac_Gal:   factor= " + F(s.InitDacGalFactor, 9, 3) + ", offset= " + F(s.InitDacOffset, 9, 5));
  Line("StimFilter:    factor= " + F(s.StimFilterFactor, 9, 3) + ", offset= " + F(s.StimFilterOffset, 9, 5));
  Line("StimScale:");
  for (int i = 0; i < 4; ++i) Line(I(i, 4) + "=" + F(s.StimScaleFactor[i], 9, 3) + "," + F(s.StimScaleOffset[i], 9, 5));
  auto Dacs = [&](const char* label, const uint16_t* v, int n) {
    std::string t = label;
    for (int f = 0; f < n; ++f) t += I(f, 4) + "=" + I(v[f], 6);
    Line(t);
  };
  Dacs("CoAmpOffsetDac_Pot:  ", s.CoAmpOffsetDacPot, 3);
  Dacs("CoAmpOffsetDac_Gal:  ", s.CoAmpOffsetDacGal, 3);
  Dacs("WorkElectrOffsetDac: ", s.WorkElectrOffsetDac, 3);
  const char letter = State_StatoTypes.BoardVersion;
  // Only the board version's ranges are listed, from MaxCurrentRange to MinCurrentRange inclusive.
  const int32_t first = MaxCurrentRange_StPPanel(letter), last = MinCurrentRange_StPPanel(letter);
  Line("CurrentOutFactor:");
  for (int r = first; r <= last; ++r)
    Line(I(r, 4) + "=" + F(s.CurrentOutFactor[r], 9, 3) + ", " + F(s.CurrentOutOffset[r], 9, 5));
  Line("CurrentOffsetDac:");
  for (int r = first; r <= last; ++r) Line(I(r, 4) + "=" + I(s.CurrentOffsetDac[r], 6));
  Line("VoltageOutFactor:");
  for (int g = 0; g < 4; ++g) Line(I(g, 4) + "=" + S(s.VoltageOutFactor[g]) + ", " + F(s.VoltageOutOffset[g], 9, 5));
  Dacs("VoltageOffsetDac: ", s.VoltageOffsetDac, 4);
  Line("ClampGain: gain/unit=" + S(s.ClampGainPerUnit) + ", offset/unit= " + S(s.ClampOffsetPerUnit) +
       ", intercept= " + S(s.ClampIntercept));
  Line("IRComp:    GainSlope=" + S(s.IRCompGainSlope) + ", GainOffset= " + F(s.IRCompGainOffset, 9, 5) +
       ", FixOffset= " + F(s.IRCompFixOffset, 9, 5));
  Line("SubtrDacFactor:");
  static const char* const kFeedback[3] = {"   Feedback = 50Ohm:   ", "   Feedback = 5kOhm:   ",
                                           "   Feedback = 500kOhm: "};
  // The three feedback labels are written for mode 0 and again for mode 1, six lines in all.
  for (int m = 0; m < 2; ++m)
    for (int f = 0; f < 3; ++f) Line(kFeedback[f] + S(s.SubtrDacFactor[m][f]));
  Line("SubtrDacOffset: " + F(s.SubtrDacOffset, 9, 5));
  // The CMR and OCP fields are written only on a dual-channel head.
  if (State_StatoTypes.DualChannel) {
    Line("CMR1Dac:            " + I(s.CMR1Dac, 4));
    Line("CMR2Dac:            " + I(s.CMR2Dac, 4));
    Line("MeasuredVoltOffDac: " + I(s.MeasuredVoltOffDac, 4));
    Line("OCPOffsetDac:       " + I(s.OCPOffsetDac, 4));
  }
  Flush_Protocol();
}

// ---- the calibration record from the results ----

namespace {

// Slope and intercept of the least-squares line through the points.
void Line(const float* x, const float* y, int32_t n, double& slope, double& intercept) {
  int32_t count = n;
  double slopeError = 0.0, interceptError = 0.0, r2 = 0.0;
  slope = intercept = 0.0;
  // Non-finite fit results become 0, so a degenerate set of points writes zeros into the record.
  RealXY_LinReg(x, y, 0, count, n - 1, slope, intercept, slopeError, interceptError, r2);
  if (!std::isfinite(slope)) slope = 0.0;
  if (!std::isfinite(intercept)) intercept = 0.0;
}

uint16_t Rounded(double x, double high) {
  // Non-positive and NaN values give 0, larger ones are clamped to high. Example: 70000 with 65535
  // gives 65535.
  if (!(x > 0.0)) return 0;
  return static_cast<uint16_t>(std::lround(x > high ? high : x));
}

}  // namespace

void ExtractCalibrationParameters_StPMeasure() {
  StatoPScale& s = Scale_StPScale;
  const StatoPTestResults& r = Results_StPProtocol;
  const StatoState& st = State_StatoTypes;
  // The signature buffer and the date buffer are cleared first, so the shorter text leaves zero
  // bytes after it.
  std::memset(s.Signature, 0, sizeof s.Signature);
  std::memcpy(s.Signature, "SPSCALE", 7);
  std::memset(s.CalibrationDate, 0, sizeof s.CalibrationDate);
  ToAltDate_RealTime(GetTime_RealTime(), s.CalibrationDate, false, false);
  std::memcpy(s.SerialNumber, st.SerialNumber, sizeof s.SerialNumber);
  // Version and checksum are written as 0 here.
  s.Version = 0;
  s.Checksum = 0;
  s.InterfaceType = st.InterfaceKind;
  s.BoardVersion = st.BoardVersion;
  s.MuxGainFactor = LocMuxGain;
  s.MuxGainOffset = LocMuxOffset;
  s.MuxX100GainFactor = LocMuxX100Gain;
  s.MuxX100GainOffset = LocMuxX100Offset;
  s.InitDacPotFactor = LocInitDacFactor[0];
  s.InitDacGalFactor = LocInitDacFactor[1];
  s.InitDacOffset = LocInitDacOffset;
  s.InitSubtrDacFactor[0] = LocInitSubtrDacFactor[0];
  s.InitSubtrDacFactor[1] = LocInitSubtrDacFactor[1];
  s.StimFilterFactor = LocStimFilterFactor;
  s.StimFilterOffset = LocStimFilterOffset;
  for (int i = 0; i < 4; ++i) {
    // Taken from the results, whose gain includes the panel factor of the range, so this can
    // differ from LocStimScaleFactor when that factor is not 1.
    s.StimScaleFactor[i] = 1.0 / r.StimScale[i].Gain.Value;
    s.StimScaleOffset[i] = -r.StimScale[i].Offset.Value;
  }
  float x[8], y[8];
  for (int j = 0; j < 8; ++j) {
    // The x values are the gain DAC codes of IRCompGain_StPMeasure, 0 to 3584 in steps of 512.
    x[j] = static_cast<float>(512 * j);
    y[j] = static_cast<float>(r.IRCompGain[j].Gain.Value);
  }
  Line(x, y, 8, s.IRCompGainSlope, s.IRCompGainOffset);
  s.IRCompFixOffset = r.IRCompFixOffset.Value;
  double intercept = 0.0;
  for (int j = 0; j < 8; ++j) {
    // x runs 16, 48 to 240, the codes of ClampGain entries 1..8; entry 0, taken with the clamp
    // off, is left out, and the line's intercept is dropped.
    x[j] = static_cast<float>(32 * j + 16);
    y[j] = static_cast<float>(r.ClampGain[j + 1].Gain.Value);
  }
  Line(x, y, 8, s.ClampGainPerUnit, intercept);
  // The clamp offsets are recorded by the step but not (yet) part of the
  // record: both fields stay 0.
  s.ClampOffsetPerUnit = 0.0;
  s.ClampIntercept = 0.0;
  s.CoAmpOffsetPerUnit = r.CoAmpOffsetPerUnit.Value;
  for (int f = 0; f < 3; ++f) {
    s.CoAmpOffsetDacPot[f] = static_cast<uint16_t>(LocCoAmpOffsetDac[0][f]);
    s.CoAmpOffsetDacGal[f] = static_cast<uint16_t>(LocCoAmpOffsetDac[1][f]);
    s.WorkElectrOffsetDac[f] = static_cast<uint16_t>(LocWorkElectrOffsetDac[f]);
  }
  const int32_t first = MaxCurrentRange_StPPanel(st.BoardVersion), last = MinCurrentRange_StPPanel(st.BoardVersion);
  // Only the board version's ranges are copied, and no index past 11.
  for (int32_t k = first; k <= last && k < 12; ++k) {
    s.CurrentOutFactor[k] = LocCurrentOutFactor[k];
    s.CurrentOutOffset[k] = LocCurrentOutOffset[k];
    s.CurrentOffsetDac[k] = static_cast<uint16_t>(LocCurrentOffsetDac[k]);
  }
  for (int g = 0; g < 4; ++g) {
    s.VoltageOutFactor[g] = LocVoltageOutFactor[g];
    // The voltage offset is minus the measured mean of the output amplifier, not a Loc value.
    s.VoltageOutOffset[g] = -r.VoltageOutputAmplifier[g].Offset.Value;
    s.VoltageOffsetDac[g] = static_cast<uint16_t>(LocVoltageOffsetDac[g]);
  }
  for (int m = 0; m < 2; ++m)
    for (int f = 0; f < 3; ++f) s.SubtrDacFactor[m][f] = r.SubtrDacFactor[m][f].Value;
  s.SubtrDacOffset = LocSubtrDacOffset;
  if (st.DualChannel) {
    s.CMR1Dac = static_cast<uint16_t>(LocCMR1);
    s.CMR2Dac = static_cast<uint16_t>(LocCMR2);
    // These results are DAC codes, rounded and held inside 16 bits.
    s.MeasuredVoltOffDac = Rounded(r.MeasuredVoltOffDac.Value, 65535.0);
    s.OCPOffsetDac = Rounded(r.OCPOffsetDac.Value, 65535.0);
  }
  // The listing is written only above write mode 1.
  if (WriteResults_StPMeasure()) WriteCalibrationParameters_StPMeasure();
}

void ComputeAutoSubtraction_StPMeasure(double offset) {
  StatoState& st = State_StatoTypes;
  // An active nonzero subtraction is cleared and given 10 ms, so the reading below is of the
  // unsubtracted signal.
  if (st.P.SubtractionActive && st.P.SubtractionInEffect != 0.0) {
    SetSubtractionValue_StPPanel(0.0);
    Wait_VelnorBoards(0.01);
  }
  double factor = 1.0, scaleOffset = 0.0;
  int16_t adc;
  if (st.AmplMode == 1) {
    adc = st.VmonAdc;
    GetVoltageReadScale_StPPanel(st.ActiveChannel, factor, scaleOffset);
  } else {
    adc = st.ImonAdc;
    GetCurrentReadScale_StPPanel(st.ActiveChannel, factor, scaleOffset);
  }
  double mean = 0.0, rms = 0.0;
  MeanAndRms_ADMeasure(adc, kInterval, kPoints, mean, rms);
  // The new value is the scaled mean plus the extra offset. Example: mean 0.5, factor 2, scale
  // offset 0.1 and offset 0.05 give 1.15.
  SetSubtractionValue_StPPanel(mean * factor + scaleOffset + offset);
}

// ---- steps: working electrode, current and voltage paths ----

namespace {

int16_t VoltageAdc() { return State_StatoTypes.VmonAdc; }
int16_t TestDacChannel() { return State_StatoTypes.TestDac; }

// Per voltage gain 0..3: the stimulus amplitude is 5 * k and the stored gain is the measured gain
// times k. Example: gain 2 drives 0.1.
constexpr double kVoltageGainFactor[4] = {1.0, 0.2, 0.02, 0.002};

// Model cells of the steps.
enum Cell : int32_t { CellOff = 0, Cell100 = 1, Cell10k = 2, Cell1M = 3, CellCMR = 4 };

// An offset search into the entry: the mean and rms read before it as
// offset and noise, the code reached (found or not) and the flag.
void OffsetSearch(OffsetDacTest& e, int16_t adc, double interval, double target, DacSetter_StPMeasure setter,
                  uint8_t kind, bool rising, double settle) {
  // Offset and noise are read before the search, at the code the DAC held then.
  double mean = 0.0, rms = 0.0;
  CorrectedMeanAndRms_StPMeasure(adc, interval, kPoints, mean, rms);
  e.Offset.Value = mean;
  e.Noise.Value = rms;
  double code = 0.0;
  bool found = false;
  // The code is stored whether found or not; callers take it only when Found.
  FindDacValue_StPMeasure(adc, target, setter, kind, code, found, rising, settle);
  e.Dac.Value = code;
  e.Found = found;
}

// Held inside 0..4095, NaN giving 0.
int16_t Code12(double x) { return static_cast<int16_t>(Code(x, 4095.0)); }

// The search target of offsets read through the multiplexer.
double MuxZeroTarget() { return Results_StPProtocol.MuxTransfer[0].Offset.Value; }

// Splits a current range into the feedback and amplifier gain indexes the panel assigns it.
void Range(int32_t range, int32_t& feedback, int32_t& gain) {
  int32_t r = range;
  CurrentRangeToFactors_StPPanel(r, feedback, gain);
}

}  // namespace

void WorkingElectrode_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  // The codes are reset to mid-scale; a feedback whose search fails keeps that value.
  for (int16_t& c : LocWorkElectrOffsetDac) c = kMidDac12;
  InitHardware_StPMeasure(WorkingElectrodeOut, 0, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  PutString_Protocol("WorkingElectrodeOffsetDac");
  bool rising = true;
  // The second board searches falling with the reference grounded and current subtraction off; the
  // first releases the reference from ground and from the working electrode.
  if (IsChannel2()) {
    rising = false;
    RefToGround_StPSet_P1(true);
    MuxChannel_StPSet(WorkingElectrodeOut);
    CurrentSubtractOn_StPSet(false);
  } else {
    RefToGround_StPSet(false);
    RefToWE_StPSet(false);
  }
  for (int32_t f = 0; f < 3; ++f) {
    Index([&] {
      OffsetDacTest& e = r.WorkingElectrodeOffsetDac[f];
      Feedback_StPSet(f);
      ModelCell_StPSet(Cell1M);
      Wait_VelnorBoards(0.1);
      // Each feedback is searched on the same model cell toward the multiplexer's zero offset,
      // from mid-scale, with 0.1 s of settling per pass.
      OffsetSearch(e, MuxAdc(), kInterval, MuxZeroTarget(), WorkElectrOffsetDac_StPSet, Dac12_StPMeasure, rising, 0.1);
      WriteOffsetDac_Protocol(e);
      WritePausingIndex_StPMeasure(f);
      if (e.Found) LocWorkElectrOffsetDac[f] = Code12(e.Dac.Value);
    });
    if (Aborted()) return;
  }
  // The second board's reference is released again at the end, unless the step ended early.
  if (IsChannel2()) RefToGround_StPSet_P1(false);
}

void CurrentOutputAmplifier_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("CurrentOutputAmplifier");
  InitHardware_StPMeasure(AGND, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][1], LocCurrentOffsetDac[2],
                          LocVoltageOffsetDac[0]);
  // Feedback 1 and test DAC path 2 stay fixed; only the output amplifier gain changes.
  Feedback_StPSet(1);
  TestDacPath_StPSet(2);
  for (int32_t g = 0; g < 4; ++g) {
    const double k = CurrOutAmplGainToFactor_StPPanel(g);
    Index([&] {
      CurrentOutputAmplifierGain_StPSet(g);
      Wait_VelnorBoards(0.1);
      double mean = 0.0, rms = 0.0;
      CorrectedMeanAndRms_StPMeasure(CurrentAdc(), kInterval, kPoints, mean, rms);
      // Amplitude, gain, offset and noise are all scaled by k. Example: k = 10 drives 0.5, and a
      // measured gain of 9.98 is stored as 0.998. The current ADC is read, so no multiplexer
      // correction applies, and the test DAC gets no stimulus correction.
      const double gain = CorrectedGain_StPMeasure(TestDacChannel(), CurrentAdc(), 5.0 / k, kInterval, 0);
      Store(r.CurrentOutputAmplifier[g], gain / k, mean / k, rms / k);
      WriteTransfer_Protocol(r.CurrentOutputAmplifier[g]);
      WritePausingIndex_StPMeasure(g);
    });
    if (Aborted()) return;
  }
}

void CurrentRange_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& res = Results_StPProtocol;
  // The correction of every range is reset, including those the board does not have.
  for (int32_t k = 0; k < 12; ++k) {
    LocCurrentOffsetDac[k] = kMidDac12;
    LocCurrentOutFactor[k] = 1.0;
    LocCurrentOutOffset[k] = 0.0;
  }
  InitHardware_StPMeasure(AGND, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], kMidDac12, kMidDac12);
  CurrentFilter_StPSet(1);
  const char letter = State_StatoTypes.BoardVersion;
  const int32_t first = MaxCurrentRange_StPPanel(letter), last = MinCurrentRange_StPPanel(letter);
  // Pass 0 finds the offset code of every range the board has; pass 1 then measures each range's
  // gain with that code applied.
  for (int32_t pass = 0; pass < 2; ++pass) {
    PutString_Protocol(StrIn::C(pass == 0 ? "CurrentOffsetDac" : "CurrentOutFactor"));
    for (int32_t range = 0; range < 12; ++range) {
      if (range < first || range > last) continue;
      Index([&] {
        int32_t f = 0, g = 0;
        Range(range, f, g);
        // Ranges 0..4 use Cell100, 5..7 Cell10k and the rest Cell1M.
        const int32_t cell = range <= 4 ? Cell100 : range <= 7 ? Cell10k : Cell1M;
        WorkElectrOffsetDac_StPSet(LocWorkElectrOffsetDac[f]);
        CoAmpOffsetDac_StPSet(LocCoAmpOffsetDac[0][f]);
        CurrentOffsetDac_StPSet(pass == 0 ? kMidDac12 : LocCurrentOffsetDac[range]);
        ControlBandwidth_StPSet(4);
        StimulusFilter_StPSet(3);
        ModelCell_StPSet(cell);
        Feedback_StPSet(f);
        Wait_VelnorBoards(0.1);
        CurrentOutputAmplifierGain_StPSet(g);
        Wait_VelnorBoards(0.1);
        if (pass == 0) {
          OffsetDacTest& e = res.CurrentOffsetDac[range];
          // Aims at 0 on the current ADC with the 0.5e-3 interval, searching falling from
          // mid-scale.
          OffsetSearch(e, CurrentAdc(), 0.5e-3, 0.0, CurrentOffsetDac_StPSet, Dac12_StPMeasure, false, 0.1);
          WriteOffsetDac_Protocol(e);
          WritePausingIndex_StPMeasure(range);
          if (e.Found) LocCurrentOffsetDac[range] = Code12(e.Dac.Value);
        } else {
          double mean = 0.0, rms = 0.0;
          CorrectedMeanAndRms_StPMeasure(CurrentAdc(), 0.5e-3, kPoints, mean, rms);
          // Stimulus range 2 is taken when the output amplifier's factor is above 90, range 0
          // otherwise; range 0 is restored after the measurement.
          const uint8_t s = CurrOutAmplGainToFactor_StPPanel(g) > 90.0 ? 2 : 0;
          SetStimDacScaleAndOffset_StPMeasure(s);
          // p is the expected transfer of the range and cell. Example: p = 2 drives 1.25; a
          // measured gain of 2.02 is stored as 1.01 and gives factor 0.990099.
          const double p = RealCurrentGain_StPPanel(range) / ModelCellToOhm_StPPanel(cell);
          const double gain = CorrectedGain_StPMeasure(StimDac(), CurrentAdc(), 2.5 / p, 0.5e-3, s);
          Store(res.CurrentOutFactor[range], gain / p, mean, rms);
          WriteTransfer_Protocol(res.CurrentOutFactor[range]);
          WritePausingIndex_StPMeasure(range);
          LocCurrentOutFactor[range] = p / gain;
          LocCurrentOutOffset[range] = -mean;
          SetStimDacScaleAndOffset_StPMeasure(0);
        }
      });
      if (Aborted()) return;
    }
  }
}

namespace {

// The gains of the current or voltage filters, 0..6.
void FilterGains(TransferTest* entries, void (*filter)(int32_t)) {
  // Covers filters 0..6; each reading comes through the multiplexer while the test DAC drives 5.
  for (uint8_t i = 0; i < 7; ++i) {
    double tauInterval, gainInterval, frequency, settle;
    if (!GetFilterParameters_StPMeasure(i, tauInterval, gainInterval, frequency, settle, false)) return;
    Index([&] {
      SetStimAndControlBandwidth_StPMeasure(i + 2);
      filter(i);
      Wait_VelnorBoards(settle);
      double mean = 0.0, rms = 0.0;
      CorrectedMeanAndRms_StPMeasure(MuxAdc(), gainInterval, kPoints, mean, rms);
      const double g = CorrectedGain_StPMeasure(TestDacChannel(), MuxAdc(), 5.0, gainInterval, 0);
      Store(entries[i], g, mean, rms);
      WriteTransfer_Protocol(entries[i]);
      WritePausingIndex_StPMeasure(i);
    });
    if (Aborted()) return;
  }
}

// Time constants and -3 dB points of the current or voltage filters.
void FilterTaus(ExponentialTest* taus, FilterTest* corners, void (*filter)(int32_t), bool both) {
  // The chirp is built once for all seven filters.
  MakeChirp_ChirpReal(256, ChirpRealArray);
  for (uint8_t i = 0; i < 7; ++i) {
    double tauInterval, gainInterval, frequency, settle;
    if (!GetFilterParameters_StPMeasure(i, tauInterval, gainInterval, frequency, settle, false)) return;
    Index([&] {
      SetStimAndControlBandwidth_StPMeasure(i + 2);
      // When both is set the current filter follows the same index as the filter measured.
      if (both) CurrentFilter_StPSet(i);
      filter(i);
      Wait_VelnorBoards(settle);
      GetTau_StPMeasure(taus[i], TestDacChannel(), MuxAdc(), 5.0, tauInterval, 0, 0, false);
      GetMinus3db_StPMeasure(corners[i], TestDacChannel(), MuxAdc(), 5.0, tauInterval, frequency, 0, 0);
    });
    if (Aborted()) return;
  }
}

// The multiplexer inputs are passed as raw numbers; the current path uses test DAC path 2 in mode
// 0, the voltage path uses path 1 in mode 1.
void CurrentFilterHardware() {
  InitHardware_StPMeasure(7, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], LocCurrentOffsetDac[2],
                          LocVoltageOffsetDac[0]);
  TestDacPath_StPSet(2);
  AmplMode_StPSet(0);
}

void VoltageFilterHardware() {
  InitHardware_StPMeasure(13, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], LocCurrentOffsetDac[2],
                          LocVoltageOffsetDac[0]);
  TestDacPath_StPSet(1);
  AmplMode_StPSet(1);
}

}  // namespace

void CurrentFilter_StPMeasure() {
  if (Aborted()) return;
  PutString_Protocol("CurrentFilter");
  CurrentFilterHardware();
  FilterGains(Results_StPProtocol.CurrentFilter, CurrentFilter_StPSet);
}

void CurrentFilterTau_StPMeasure() {
  if (Aborted()) return;
  PutString_Protocol("CurrentFilterFreq");
  CurrentFilterHardware();
  FilterTaus(Results_StPProtocol.CurrentFilterFreq, Results_StPProtocol.CurrentFilterFo, CurrentFilter_StPSet, false);
}

void VoltageFilter_StPMeasure() {
  if (Aborted()) return;
  PutString_Protocol("VoltageFilter");
  VoltageFilterHardware();
  FilterGains(Results_StPProtocol.VoltageFilter, VoltageFilter_StPSet);
}

void VoltageFilterTau_StPMeasure() {
  if (Aborted()) return;
  PutString_Protocol("VoltageFilterFreq");
  VoltageFilterHardware();
  FilterTaus(Results_StPProtocol.VoltageFilterFreq, Results_StPProtocol.VoltageFilterFo, VoltageFilter_StPSet, true);
}

void VoltageOutputAmplifier_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  // The codes are reset; a gain whose search fails keeps mid-scale in pass 1.
  for (int16_t& c : LocVoltageOffsetDac) c = kMidDac12;
  InitHardware_StPMeasure(AGND, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], kMidDac12, kMidDac12);
  // The first board searches rising, the second falling.
  const bool rising = !IsChannel2();
  for (int32_t pass = 0; pass < 2; ++pass) {
    PutString_Protocol(StrIn::C(pass == 0 ? "OffsetVoltageAmplifierDac" : "VoltageOutputAmplifier"));
    // Pass 0 grounds the reference with no model cell and searches the voltage offset DAC toward
    // 0; pass 1 releases it, uses Cell100 and measures each gain with its code applied.
    RefToGround_StPSet(pass == 0);
    ModelCell_StPSet(pass == 0 ? CellOff : Cell100);
    for (int32_t g = 0; g < 4; ++g) {
      const double k = kVoltageGainFactor[g];
      Index([&] {
        VoltageOutputAmplifierGain_StPSet(g);
        VoltageOffsetDac_StPSet(LocVoltageOffsetDac[g]);
        Wait_VelnorBoards(0.1);
        if (pass == 0) {
          OffsetDacTest& e = r.OffsetVoltageAmplifierDac[g];
          OffsetSearch(e, VoltageAdc(), kInterval, 0.0, VoltageOffsetDac_StPSet, Dac12_StPMeasure, rising, 0.1);
          WriteOffsetDac_Protocol(e);
          WritePausingIndex_StPMeasure(g);
          if (e.Found) LocVoltageOffsetDac[g] = Code12(e.Dac.Value);
        } else {
          double mean = 0.0, rms = 0.0;
          CorrectedMeanAndRms_StPMeasure(VoltageAdc(), kInterval, kPoints, mean, rms);
          // Example: gain 1 with k = 0.2 drives 1.0; a measured gain of 4.98 is stored as 0.996
          // and gives factor 1.004016.
          const double gain = CorrectedGain_StPMeasure(StimDac(), VoltageAdc(), 5.0 * k, kInterval, 0);
          Store(r.VoltageOutputAmplifier[g], gain * k, mean, rms);
          WriteTransfer_Protocol(r.VoltageOutputAmplifier[g]);
          WritePausingIndex_StPMeasure(g);
          LocVoltageOutFactor[g] = 1.0 / (gain * k);
        }
      });
      if (Aborted()) return;
    }
  }
}

// ---- steps: control amplifier, compensations and offset DACs ----

void ControlAmpOffsetDac_StPMeasure() {
  // Runs on the first board only.
  if (IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("CoAmpOffsetPerUnit");
  for (int32_t m = 0; m < 2; ++m)
    for (int32_t f = 0; f < 3; ++f) LocCoAmpOffsetDac[m][f] = kMidDac12;
  InitHardware_StPMeasure(CounterElectrode, 0, LocWorkElectrOffsetDac[0], kMidDac12, kMidDac12, kMidDac12);
  Standby_StPSet(true);
  // The codes 1023 and 3070 are 2047 apart. Example: means -0.5 and 0.5 give 1 / 2047 = 0.000489
  // per code. The first mean is read once; only the second is repeated by Index.
  CoAmpOffsetDac_StPSet(1023);
  Wait_VelnorBoards(0.1);
  double mean1 = 0.0, rms = 0.0;
  MeanRms(mean1, rms);
  CoAmpOffsetDac_StPSet(3070);
  Wait_VelnorBoards(0.1);
  Index([&] {
    double mean2 = 0.0, noise = 0.0;
    MeanRms(mean2, noise);
    r.CoAmpOffsetPerUnit.Value = (mean2 - mean1) / 2047.0;
    ValueLine("CoAmpOffsetPerUnit", r.CoAmpOffsetPerUnit);
  });
  if (Aborted()) return;
  // Mode, feedback and model cell stay as they are for all six searches:
  // the board remains in standby on the counter electrode.
  for (int32_t m = 0; m < 2; ++m) {
    PutString_Protocol(StrIn::C(m == 0 ? "ControlAmpOffsetDac_Pot" : "ControlAmpOffsetDac_Gal"));
    OffsetDacTest* list = m == 0 ? r.ControlAmpOffsetDac_Pot : r.ControlAmpOffsetDac_Gal;
    for (int32_t f = 0; f < 3; ++f) {
      Index([&] {
        // Each search starts from mid-scale, aims at the multiplexer's zero offset and keeps its
        // code only when found.
        CoAmpOffsetDac_StPSet(kMidDac12);
        Wait_VelnorBoards(0.1);
        OffsetSearch(list[f], MuxAdc(), kInterval, MuxZeroTarget(), CoAmpOffsetDac_StPSet, Dac12_StPMeasure, true, 0.1);
        WriteOffsetDac_Protocol(list[f]);
        WritePausingIndex_StPMeasure(f);
        if (list[f].Found) LocCoAmpOffsetDac[m][f] = Code12(list[f].Dac.Value);
      });
      if (Aborted()) return;
    }
  }
}

void ControlAmplifierTau_StPMeasure() {
  if (IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("ControlAmplifierFreq");
  InitHardware_StPMeasure(CounterElectrode, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0],
                          LocCurrentOffsetDac[2], LocVoltageOffsetDac[0]);
  // The reference is grounded, the open cell potential switch set and standby released before the
  // bandwidths are stepped.
  RefToGround_StPSet(true);
  OpenCellPotential_StPSet(true);
  Standby_StPSet(false);
  MakeChirp_ChirpReal(256, ChirpRealArray);
  for (uint8_t i = 0; i < 8; ++i) {
    double tauInterval, gainInterval, frequency, settle;
    if (!GetFilterParameters_StPMeasure(i, tauInterval, gainInterval, frequency, settle, true)) return;
    Index([&] {
      SetStimAndControlBandwidth_StPMeasure(i + 2);
      // The control bandwidth is then set to i itself, while the stimulus filter stays at min(i +
      // 2, 7); the search frequency comes from the bandwidth column.
      ControlBandwidth_StPSet(i);
      Wait_VelnorBoards(settle);
      GetTau_StPMeasure(r.ControlAmplifierFreq[i], StimDac(), MuxAdc(), 5.0, tauInterval, 0, 0, false);
      GetMinus3db_StPMeasure(r.ControlAmplifierFo[i], StimDac(), MuxAdc(), 5.0, tauInterval, frequency, 0, 0);
    });
    if (Aborted()) return;
  }
}

void ClampGain_StPMeasure() {
  if (IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("ClampGain");
  InitHardware_StPMeasure(CounterElectrode, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0],
                          LocCurrentOffsetDac[2], LocVoltageOffsetDac[0]);
  RefToGround_StPSet(true);
  OpenCellPotential_StPSet(true);
  StimToCE_StPSet(true);
  Standby_StPSet(false);
  for (int32_t i = 0; i < 9; ++i) {
    // Index 0 runs with the clamp off at code 0; indexes 1..8 turn it on at codes 16, 48 to 240.
    const int32_t k = i == 0 ? 0 : 32 * i - 16;
    Index([&] {
      ClampGainDac_StPSet(static_cast<uint16_t>(k));
      ClampGainOn_StPSet(i > 0);
      Wait_VelnorBoards(0.1);
      double mean = 0.0, rms = 0.0;
      MeanRms(mean, rms);
      const double g = CorrectedGain_StPMeasure(StimDac(), MuxAdc(), 0.1, kInterval, 0);
      Store(r.ClampGain[i], g, mean, rms);
      WriteTransfer_Protocol(r.ClampGain[i]);
      WritePausingIndex_StPMeasure(i);
      if (WriteResults_StPMeasure()) {
        WriteString_TestIO(",   GainDac = ");
        WriteInt_TestIO(k, 0);
      }
    });
    if (Aborted()) return;
  }
}

void IRCompGain_StPMeasure() {
  if (IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("IRCompFixOffset");
  int32_t f = 0, g = 0;
  // The setup uses the feedback and amplifier gain of current range 2 with model cell Cell100.
  Range(2, f, g);
  InitHardware_StPMeasure(3, 0, LocWorkElectrOffsetDac[f], LocCoAmpOffsetDac[0][f], LocCurrentOffsetDac[2],
                          LocVoltageOffsetDac[0]);
  Feedback_StPSet(f);
  CurrentOutputAmplifierGain_StPSet(g);
  ModelCell_StPSet(Cell100);
  Wait_VelnorBoards(0.1);
  Index([&] {
    double code = 0.0;
    bool found = false;
    FindDacValue_StPMeasure(MuxAdc(), 0.0, IRCompOffsetDac_StPSet, Dac12_StPMeasure, code, found, true, 0.1);
    // The result is the DAC code itself, not a voltage; a failed search stores 0.
    r.IRCompFixOffset.Value = found ? code : 0.0;
    ValueLine("IRCompFixOffset", r.IRCompFixOffset);
  });
  if (Aborted()) return;
  PutString_Protocol("IRCompGain");
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t k = 512 * i;
    Index([&] {
      IRCompGainDac_StPSet(static_cast<uint16_t>(k));
      Wait_VelnorBoards(0.1);
      double mean = 0.0, rms = 0.0;
      MeanRms(mean, rms);
      const double gain = CorrectedGain_StPMeasure(StimDac(), MuxAdc(), 1.0, kInterval, 0);
      // The stored gain is twice the corrected one. Example: 0.6 is stored as 1.2.
      Store(r.IRCompGain[i], gain / 0.5, mean, rms);
      WriteTransfer_Protocol(r.IRCompGain[i]);
      if (WriteResults_StPMeasure()) {
        WriteString_TestIO(",   GainDac = ");
        WriteInt_TestIO(k, 0);
      }
      WritePausingIndex_StPMeasure(i);
    });
    if (Aborted()) return;
  }
}

void SubtrDac_StPMeasure() {
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("SubtrDacFactor");
  InitHardware_StPMeasure(AGND, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], LocCurrentOffsetDac[2],
                          LocVoltageOffsetDac[0]);
  static const char* const kFeedback[3] = {"   Feedback = 50Ohm   ", "   Feedback = 5kOhm   ",
                                           "   Feedback = 500kOhm "};
  for (int32_t m = 0; m < 2; ++m) {
    AmplMode_StPSet(m);
    CoAmpOffsetDac_StPSet(LocCoAmpOffsetDac[m][0]);
    if (m == 1 && IsChannel2()) {
      // The second board measures nothing galvanostatic: its row takes the
      // potentiostatic factors, then the common copy below.
      r.SubtrDacFactor[1][1] = r.SubtrDacFactor[0][1];
      r.SubtrDacFactor[1][2] = r.SubtrDacFactor[0][2];
      break;
    }
    // Mode 0 reads the current ADC over three feedbacks, through ranges 2, 5 and 8; mode 1 reads
    // the voltage ADC with one.
    const int16_t adc = m == 0 ? CurrentAdc() : VoltageAdc();
    const int32_t feedbacks = m == 0 ? 3 : 1;
    for (int32_t q = 0; q < feedbacks; ++q) {
      Index([&] {
        // The feedback's line carries the factor when both searches succeed.
        const StrIn line = StrIn::C(kFeedback[q]);
        const int32_t range = q == 0 ? 2 : q == 1 ? 5 : 8;
        int32_t f = 0, g = 0;
        Range(range, f, g);
        Feedback_StPSet(f);
        CurrentOutputAmplifierGain_StPSet(g);
        WorkElectrOffsetDac_StPSet(LocWorkElectrOffsetDac[f]);
        CoAmpOffsetDac_StPSet(LocCoAmpOffsetDac[0][f]);
        CurrentOffsetDac_StPSet(LocCurrentOffsetDac[range]);
        Wait_VelnorBoards(0.05);
        double cp = 0.0, cm = 0.0;
        bool foundP = false, foundM = false;
        // Both searches start from the 16-bit code of the target and run falling; the second runs
        // only after the first succeeds, and a failure leaves the entry as it was.
        FindDacValue_StPMeasure(adc, 5.0, SubtractDacValue_StPSet, Dac16_StPMeasure, cp, foundP, false, 0.05);
        if (foundP) FindDacValue_StPMeasure(adc, -5.0, SubtractDacValue_StPSet, Dac16_StPMeasure, cm, foundM, false, 0.05);
        if (foundP && foundM) {
          // u is codes per volt between the +5 and -5 points and gain is 3200 / u. Example: 20000
          // and 52000 give u = 3200 and gain 1.
          const double u = (cm - cp) / 10.0;
          const double gain = 3200.0 / u;
          TestValue& e = r.SubtrDacFactor[m][q];
          if (m == 0)
            e.Value = RealCurrentGain_StPPanel(range) / gain / LocCurrentOutFactor[range];
          else
            e.Value = 1.0 / gain / LocVoltageOutFactor[0];
          Detail("   units(+5V)=" + Fixed_Protocol(cp, 8, 1) + ", units(-5V)=" + Fixed_Protocol(cm, 8, 1) +
                 ", units_per_volt=" + Fixed_Protocol(u, 8, 1) + ", gain=" + Fixed_Protocol(gain, 7, 3));
          if (WriteResults_StPMeasure()) WriteLn_TestIO();
          ValueLine(line, e);
          WritePausingIndex_StPMeasure(q);
        } else if (foundP) {
          PutString_Protocol(line);
          Detail("   units(+5V)=" + Fixed_Protocol(cp, 8, 1) + ", units(-5V)=" + Fixed_Protocol(cm, 8, 1) + " FAILED");
          if (WriteResults_StPMeasure()) WriteLn_TestIO();
        } else {
          PutString_Protocol(line);
          Detail("   units(+5V)=" + Fixed_Protocol(cp, 8, 1) + " FAILED");
        }
      });
      if (Aborted()) return;
    }
  }
  // Runs after every completed loop: feedbacks 1 and 2 of the galvanostatic row take its feedback
  // 0 value, also on the second board after the copies made above.
  r.SubtrDacFactor[1][1] = r.SubtrDacFactor[1][0];
  r.SubtrDacFactor[1][2] = r.SubtrDacFactor[1][0];
}

namespace {

// The code of least common-mode signal: a minimum search from mid-scale,
// held inside the DAC's 12 bits.
bool AutoCMR(int16_t dac, int16_t adc, DacSetter_StPMeasure setter, double& value) {
  // A minimum search over 0..4095 from mid-scale with first step 32: each pass measures the
  // common-mode signal at the present code, feeds it to the search and writes the next code.
  value = 2047.0;
  MinSearchRecord search;
  Init_MinSearch(0.0, 4095.0, 32.0, 1.0, search);
  auto Held = [](double x) { return static_cast<uint16_t>(std::lround(x < 0.0 ? 0.0 : x > 4095.0 ? 4095.0 : x)); };
  setter(Held(value));
  for (int32_t count = 1; count <= kMaxIterations; ++count) {
    double cmr = CMR_StatoMeasure(1, dac, 0, adc, 1.0);
    // A reading that is no number is no minimum.
    if (!std::isfinite(cmr)) cmr = kFailed_StatoMeasure;
    Next_MinSearch(value, cmr, search);
    if (!std::isfinite(value)) value = 2047.0;
    if (value < 0.0) value = 0.0;
    if (value > 4095.0) value = 4095.0;
    setter(Held(value));
    if (WriteResults_StPMeasure()) {
      WriteLn_TestIO();
      WriteInt_TestIO(count, 3);
      WriteString_TestIO(": measured CMR =");
      WriteRealFixed_TestIO(cmr * 1000.0, 9, 3);
      WriteString_TestIO("mV =>  dac-units =");
      WriteInt_TestIO(Held(value), 5);
    }
    // value then holds the code the search ended on, already written to the DAC.
    if (search.Done) return true;
  }
  // This line is written whatever the write mode.
  WriteLn_TestIO();
  WriteString_TestIO("AutoCMR failed: too many iterations.");
  return false;
}

}  // namespace

void CMR1_StPMeasure() {
  // Runs on the second board only.
  if (!IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("CMR1");
  LocCMR1 = kMidDac12;
  int32_t f = 0, g = 0;
  // Uses the feedback, amplifier gain and offset code of current range 11, and needs standby (cell
  // mode 1); if it cannot be set the step alerts and ends.
  Range(11, f, g);
  InitHardware_StPMeasure(CurrentFilterIn, 0, LocWorkElectrOffsetDac[f], LocCoAmpOffsetDac[0][f],
                          LocCurrentOffsetDac[11], LocVoltageOffsetDac[0]);
  Feedback_StPSet(f);
  CurrentOutputAmplifierGain_StPSet(g);
  if (!SetCellMode_StPPanel(1)) {
    OK_Alert("Standby could not be set.");
    return;
  }
  ModelCell_StPSet(CellCMR);
  Index([&] {
    double value = 0.0;
    // The stimulus comes from the first board's state, while the multiplexer of this board is
    // read; LocCMR1 stays mid-scale when the search fails.
    if (AutoCMR(States_StatoTypes[0].StimDac, MuxAdc(), CMR1Dac_StPSet, value)) {
      r.CMR1.Value = value;
      LocCMR1 = static_cast<int32_t>(std::lround(value));
      ValueLine("CMR1", r.CMR1);
    }
  });
}

void CMR2_StPMeasure() {
  if (!IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("CMR2");
  LocCMR2 = kMidDac12;
  InitHardware_StPMeasure(CurrentFilterIn, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0],
                          LocCurrentOffsetDac[2], LocVoltageOffsetDac[0]);
  Index([&] {
    double value = 0.0;
    // Here the board's own stimulus DAC drives the signal, with the offset codes of feedback 0 and
    // current range 2.
    if (AutoCMR(StimDac(), MuxAdc(), CMR2Dac_StPSet, value)) {
      r.CMR2.Value = value;
      LocCMR2 = static_cast<int32_t>(std::lround(value));
      ValueLine("CMR2", r.CMR2);
    }
  });
}

void MeasuredVoltOffDac_StPMeasure() {
  if (!IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("MeasuredVoltOffDac");
  InitHardware_StPMeasure(ReferenceOut, 0, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  // Needs the open cell potential mode (cell mode 2); if it cannot be set the step alerts and
  // ends.
  if (!SetCellMode_StPPanel(2)) {
    OK_Alert("OCP could not be set.");
    return;
  }
  OCP_GalMode_StPSet(true);
  ActiveBoard_StPSet(static_cast<uint8_t>(AmplifierToBoard_StPPanel(0)));
  RefToGround_StPSet(true);
  OCP_RingOn_StPSet(false);
  // Selecting a board leaves the other enabled: the first board is left
  // disabled, so that only the second takes the search's words and drives
  // the multiplexer.
  DisableBoard_StPSet(static_cast<uint8_t>(AmplifierToBoard_StPPanel(0)));
  ActiveBoard_StPSet(static_cast<uint8_t>(AmplifierToBoard_StPPanel(1)));
  Index([&] {
    double code = 0.0;
    bool found = false;
    // Searches falling from mid-scale toward 0 on the multiplexer; the stored result is the code,
    // 0 on failure.
    FindDacValue_StPMeasure(MuxAdc(), 0.0, MeasuredVoltageOffsetDac_StPSet, Dac12_StPMeasure, code, found, false, 0.05);
    r.MeasuredVoltOffDac.Value = found ? code : 0.0;
    ValueLine("MeasuredVoltOffDac", r.MeasuredVoltOffDac);
  });
}

void OCP_OffsetDac_StPMeasure() {
  if (!IsChannel2()) return;
  if (Aborted()) return;
  StatoPTestResults& r = Results_StPProtocol;
  PutString_Protocol("OCPOffsetDac");
  // Multiplexer input 3 is passed as a raw number; the 8-bit OCP offset DAC is searched falling
  // from 127 toward 0 and the code stored, 0 on failure.
  InitHardware_StPMeasure(3, 0, kMidDac12, kMidDac12, kMidDac12, kMidDac12);
  if (!SetCellMode_StPPanel(2)) {
    OK_Alert("OCP could not be set.");
    return;
  }
  OCP_GalMode_StPSet(true);
  Index([&] {
    double code = 0.0;
    bool found = false;
    FindDacValue_StPMeasure(MuxAdc(), 0.0, OCP_Offset_StPSet, Dac8_StPMeasure, code, found, false, 0.05);
    r.OCPOffsetDac.Value = found ? code : 0.0;
    ValueLine("OCPOffsetDac", r.OCPOffsetDac);
  });
}
