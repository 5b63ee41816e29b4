// The C-fast and C-slow test of the self test: the two C-fast amplitude
// stages at 10 pF and (extended range) 100 pF, the C-fast delays with the
// tau switches, the C-slow DAC and switch bits, the G-series and Rs-fraction
// time constants and the C-slow injection capacitors.
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"

namespace {

// Writes the section name to the protocol ahead of that section's entries.
void Heading(const char* s) { PutString_Protocol(StrIn::C(s)); }

// Runs the test-signal check from the stimulus DAC to the multiplexer ADC. Every caller stops and
// returns false as soon as this returns false, so the later result entries stay unmeasured.
bool Pause(double amplitude, double interval, double expected) {
  const VxNState& s = State_VxNTypes;
  return TestSignal_VxNTester(s.StimDac, s.MuxAdc, amplitude, interval, expected);
}

// Measures one transfer entry from the stimulus DAC to the multiplexer ADC and writes it. Every
// entry in this file uses the same two flags.
void Measure(TransferTest& e) {
  const VxNState& s = State_VxNTypes;
  GetAndWrite_VxNTester(s.StimDac, s.MuxAdc, e, false, true);
}

// Fills five entries in order. First all amplitude-1 and amplitude-2 settings are at zero, then
// the amplitude-1 DAC is at 255. After that the DAC goes back to 0 while the switch value is 1, 2
// and 4 in turn; each value replaces the last, so only one bit is on at a time.
bool CFastAmp1Test(TransferTest e[5]) {
  CFastAmp1Switches_VxNSet(0);
  CFastAmp2Switches_VxNSet(0);
  CFastAmp1Dac_VxNSet(0);
  CFastAmp2Dac_VxNSet(0);
  bool ok = true;
  for (int32_t k = 0; k < 5; ++k) {
    switch (k) {
      case 1: CFastAmp1Dac_VxNSet(255); break;
      case 2:
        CFastAmp1Dac_VxNSet(0);
        CFastAmp1Switches_VxNSet(1);
        break;
      case 3: CFastAmp1Switches_VxNSet(2); break;
      case 4: CFastAmp1Switches_VxNSet(4); break;
      default: break;
    }
    Measure(e[k]);
    // The switches go back to 0 after the last reading and before its signal check. That check,
    // and the amplitude-2 test that follows, therefore start with amplitude 1 off.
    if (k == 4) CFastAmp1Switches_VxNSet(0);
    ok = Pause(5.0, 5e-6, 1.0);
    if (!ok) return false;
  }
  return ok;
}

// Fills six entries: the zero state the amplitude-1 test left, then the amplitude-2 DAC at 255,
// then the DAC at 0 with switch values 1, 2, 4 and 8. The first two table values are never sent,
// because switches are only set from the third entry on.
bool CFastAmp2Test(TransferTest e[6]) {
  static const int32_t kSwitches[6] = {0, 0, 1, 2, 4, 8};
  for (int32_t k = 0; k < 6; ++k) {
    if (k == 1) {
      CFastAmp2Dac_VxNSet(255);
    } else if (k >= 2) {
      if (k == 2) CFastAmp2Dac_VxNSet(0);
      CFastAmp2Switches_VxNSet(kSwitches[k]);
    }
    Measure(e[k]);
    if (!Pause(5.0, 5e-6, 1.0)) return false;
  }
  CFastAmp2Switches_VxNSet(0);
  return true;
}

// The delay of the path from the stimulus DAC to the multiplexer: the
// midpoint crossing of a square wave averaged over 10 periods, with the
// step and mean level relative to the amplitude really put out.
void MeasureDelay(int32_t start, double amplitude, ExponentialTest& t) {
  const VxNState& s = State_VxNTypes;
  double interval = 5e-6;
  // The amplitude in stimulus-DAC units sets the square wave's height. A half period of 40 samples
  // at 5 µs gives a 400 µs period.
  const int32_t units = VoltsToDacUnits_Tanq(s.StimDac, amplitude);
  constexpr int32_t kHalf = 40;
  MakeSquareWave_ADMeasure(units, kHalf, 14, DataArray_ADMeasure, kHigh_ADMeasure);
  StimAndSample_VxNAD(s.StimDac, s.MuxAdc, interval, DataArray_ADMeasure, kHigh_ADMeasure, DataArray_ADMeasure,
                      kHigh_ADMeasure, 1200, false, true);
  // SumArray holds the sum over the 10 averaged cycles, so its values are ten times those of a
  // single cycle.
  AverageCycles_ADMeasure(kHalf, 10, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  const int32_t* sums = SumArray_ADMeasure;
  t.Tau.Value = DelayTime_ADMeasure(sums, start, kHalf, s.StimDac, s.MuxAdc, interval);
  // A DAC index outside 0 to 13 gives a scale of 0, and the amplitude and base below then come out
  // as 0.
  const double perVolt = s.StimDac >= 0 && s.StimDac < 14 ? DacUnitsPerVolt_TanqBase[s.StimDac] : 0.0;
  const double scale = perVolt * amplitude;
  // The step between summed samples 10 and 0, relative to the requested amplitude. With a scale of
  // 1000 units and a summed step of 9000, the amplitude is 9000 / (1000 × 10) = 0.9.
  t.Amplitude.Value = scale != 0.0 ? (sums[10] - sums[0]) / (scale * 10.0) : 0.0;
  // The mean of the two levels. With summed levels of 9000 and 1000 and a scale of 1000, the base
  // is 10000 / 20000 = 0.5.
  t.Base.Value = scale != 0.0 ? (sums[10] + sums[0]) / (scale * 20.0) : 0.0;
}

// Fits an exponential to a step on the stimulus DAC. A failed fit is recorded as Tau 0, and the
// entry is written either way.
void TimeConstant(double amplitude, double interval, ExponentialTest& e) {
  const VxNState& s = State_VxNTypes;
  if (!TimeConstant_VxNMeasure(s.StimDac, s.MuxAdc, amplitude, interval, 1, e.Tau.Value, e.Amplitude.Value,
                               e.Base.Value, false, true))
    e.Tau.Value = 0.0;
  WriteExponential_Protocol(e);
}

}  // namespace

// Runs the C-fast amplitude, C-fast delay, C-slow, G-series, Rs-fraction and injection-capacitor
// sections in that order after one hardware initialisation. It returns false at the first failed
// multiplexer check or signal check.
bool CFastAndSlow_VxNTester(VxNResults& r) {
  InitHardware_VxNSet();
  if (!CheckMux_VxNTester()) return false;
  SetTestDacPath_VxNPanel(3);

  Heading("CFastAmp1_10pF");
  SetMux_VxNPanel(4);
  if (!CFastAmp1Test(r.CFastAmp1_10pF)) return false;
  Heading("CFastAmp2_10pF");
  if (!CFastAmp2Test(r.CFastAmp2_10pF)) return false;

  // Bit 0x1000 of the hardware version adds the 100 pF C-fast range; without it those entries stay
  // unmeasured.
  if ((HardwareVersion_VxNBase & 0x1000u) != 0) {
    CFastHigh_VxNSet(true);
    SetMux_VxNPanel(2);
    Heading("CFastAmp1_100pF");
    if (!CFastAmp1Test(r.CFastAmp1_100pF)) return false;
    Heading("CFastAmp2_100pF");
    if (!CFastAmp2Test(r.CFastAmp2_100pF)) return false;
    CFastHigh_VxNSet(false);
  }

  Heading("CFastTaus");
  SetStimFilter_VxNPanel(1);
  SetMux_VxNPanel(0);
  ExponentialTest* taus = r.CFastTaus;
  // The first delay is that of multiplexer input 0 at 10 V, the base against which the amplitude-2
  // path is measured.
  MeasureDelay(0, 10.0, taus[0]);
  WriteExponential_Protocol(taus[0]);
  if (!Pause(5.0, 5e-6, 0.1)) return false;
  SetMux_VxNPanel(4);
  CFastAmp2Switches_VxNSet(2);
  CFastTau2Switches_VxNSet(0);
  // The later delays are relative to the amplitude-2 path's own.
  ExponentialTest reference{};
  MeasureDelay(0, 5.0, reference);
  // Only the values: the entry keeps its limits.
  taus[1].Tau.Value = reference.Tau.Value - taus[0].Tau.Value;
  taus[1].Amplitude.Value = reference.Amplitude.Value;
  taus[1].Base.Value = reference.Base.Value;
  WriteExponential_Protocol(taus[1]);
  if (!Pause(5.0, 5e-6, 0.2)) return false;
  // Tau-2 switch values 1, 2, 4 and 8 go to entries 2 to 5, one bit at a time. Each delay is
  // stored minus the amplitude-2 path's own delay with the switches at 0.
  static const int32_t kTau2[4] = {1, 2, 4, 8};
  for (int32_t k = 2; k < 6; ++k) {
    CFastTau2Switches_VxNSet(kTau2[k - 2]);
    MeasureDelay(0, 5.0, taus[k]);
    taus[k].Tau.Value -= reference.Tau.Value;
    WriteExponential_Protocol(taus[k]);
    if (!Pause(5.0, 5e-6, 0.2)) return false;
  }
  CFastAmp2Switches_VxNSet(0);

  Heading("CSlow");
  SetStimFilter_VxNPanel(0);
  SetMux_VxNPanel(3);
  // The first entry has the G-series and C-slow DACs at 4095 and no C-slow switch. The five later
  // entries set switch bits 1, 2, 4, 8 and 16 in turn with the C-slow DAC at 0.
  GSeriesDac_VxNSet(4095);
  GSeriesSwitches_VxNSet(5);
  CSlowDac_VxNSet(4095);
  CSlowSwitches_VxNSet(0);
  for (int32_t k = 0; k < 6; ++k) {
    if (k >= 1) {
      CSlowSwitches_VxNSet(1 << (k - 1));
      CSlowDac_VxNSet(0);
    }
    Measure(r.CSlow[k]);
    if (!Pause(5.0, 10e-6, 1.0)) return false;
  }

  Heading("GSeries");
  GSeriesDac_VxNSet(410);
  CSlowSwitches_VxNSet(1);
  // Each G-series switch value is paired with a fit interval, growing from 5 µs to 500 µs. C-slow
  // switch 1 and G-series DAC 410 stay set throughout.
  static const int32_t kGSeries[4] = {0, 4, 1, 2};
  static const double kFit[4] = {5e-6, 15e-6, 50e-6, 500e-6};
  for (int32_t k = 0; k < 4; ++k) {
    GSeriesSwitches_VxNSet(kGSeries[k]);
    TimeConstant(8.0, kFit[k], r.GSeries[k]);
    if (!Pause(5.0, 20e-6, 0.5)) return false;
  }

  Heading("Rs factor");
  // The fraction DAC is at 85 only for this fit and goes back to 0 before the capacitor sections.
  CSlowFractionDac_VxNSet(85);
  TimeConstant(3.0, 100e-6, r.RsFactor);
  if (!Pause(5.0, 5e-6, 1.0)) return false;
  CSlowFractionDac_VxNSet(0);

  Heading("CSlow to 1 pF");
  SetMux_VxNPanel(4);
  GSeriesSwitches_VxNSet(0);
  static const int32_t kCaps1[3] = {1, 2, 4};
  for (int32_t k = 0; k < 3; ++k) {
    CSlowInjCaps_VxNSet(kCaps1[k]);
    Measure(r.CSlowTo1pF[k]);
    if (!Pause(5.0, 5e-6, 0.5)) return false;
  }

  Heading("CSlow to 10 pF");
  SetMux_VxNPanel(2);
  // Injection-capacitor settings 0, 5 and 2 are read on multiplexer input 2. The setting is left
  // at 1 afterwards.
  static const int32_t kCaps10[3] = {0, 5, 2};
  for (int32_t k = 0; k < 3; ++k) {
    CSlowInjCaps_VxNSet(kCaps10[k]);
    Measure(r.CSlowTo10pF[k]);
    if (!Pause(5.0, 5e-6, 0.5)) return false;
  }
  CSlowInjCaps_VxNSet(1);
  return true;
}
