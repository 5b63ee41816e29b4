// The stimulus-path test of the self test (buffer, scale DACs, stimulus DAC
// and filter, G-leak, reference voltage, Vp offset DAC, the 10 pF injection,
// Rs compensation) and the choice of the current-clamp test.
#include <cmath>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNCCTest.h"
#include "amplifier/calibration/VxNChirpReal.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/VelnorBoards.h"
#include "measure/ChirpReal.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "numerics/VectorReal.h"

namespace {

// The number of frequency points in every chirp of this file.
constexpr int32_t kPoints = 256;

void Heading(const char* s) { PutString_Protocol(StrIn::C(s)); }

// Writes the message on a new notebook line; the test goes on afterwards.
void NotebookError(const char* s) {
  WriteLn_TestIO();
  WriteString_TestIO(StrIn::C(s));
}

// The exponential of a step from dac to the multiplexer; Tau 0 when none
// is found.
void Tau(int32_t dac, double amplitude, double interval, ExponentialTest& e, bool testDac) {
  if (!TimeConstant_VxNMeasure(dac, State_VxNTypes.MuxAdc, amplitude, interval, 1, e.Tau.Value, e.Amplitude.Value,
                               e.Base.Value, testDac, true))
    e.Tau.Value = 0.0;
  WriteExponential_Protocol(e);
}

}  // namespace

// Runs the stimulus buffer, scaling, DAC and filter, G-leak, V-ref, Vp offset, 10 pF and Rs
// sections. It returns false at the first failed check, and returns true early on boards with the
// reference gain trim.
bool StimulusPath_VxNTester(VxNResults& r) {
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  if (!CheckMux_VxNTester()) return false;
  MakeChirp_ChirpReal(kPoints, ChirpArray_VxNTester);
  SetTestDacPath_VxNPanel(3);

  Heading("Stim Buffer");
  SetMux_VxNPanel(11);
  GetAndWrite_VxNTester(s.TestDac, s.MuxAdc, r.StimBuffer, true, true);
  if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 3.0, 5e-6, 1.0)) return false;

  SetTestDacPath_VxNPanel(3);
  SetMux_VxNPanel(10);
  SetStimFilter_VxNPanel(0);
  Heading("Stim Scaling");
  for (int32_t i = 0; i < 2; ++i) {
    // The scale DAC pairs are (0, 128) and then (255, 128).
    StimScaleDacs_VxNSet(i * 255, 128);
    GetAndWrite_VxNTester(s.TestDac, s.MuxAdc, r.StimScaling[i], true, true);
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 3.0, 5e-6, 1.0)) return false;
  }

  Heading("Stim Dac And Filter");
  SetStimScale_VxNPanel(0.0);
  for (int32_t i = 0; i < 2; ++i) {
    SetStimFilter_VxNPanel(i);
    // The flag is false with the stimulus DAC and true with the test DAC throughout these calls.
    GetAndWrite_VxNTester(s.StimDac, s.MuxAdc, r.StimDacAndFilter[i], false, true);
    if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 3.0, 5e-6, 1.0)) return false;
  }

  Heading("Stim Filter");
  if (DataPlotting_TestBase)
    AxesForGainAndPhase_VxNTestGraphics(kPoints, 5e-6, 1.0, -3.0, -270.0, TopWindow_VxNTestGraphics,
                                        BottomWindow_VxNTestGraphics);
  for (int32_t i = 0; i < 2; ++i) {
    StimFilter_VxNSet(i != 0);
    double interval = 5e-6;
    int32_t da = 0;
    if (!AcquireAverage_VxNChirpReal(s.StimDac, s.MuxAdc, 5.0, interval, kPoints, 15, 1, ChirpArray_VxNTester,
                                     IntArray_VxNTester, da, false, true))
      NotebookError("Saturation in Chirp.Acquire");
    // The multiplexer shows the stimulus inverted.
    Scale_VectorReal(ChirpArray_VxNTester, ChirpArray_VxNTester, kPoints, -1.0, 0.0);
    TransformResponse_ChirpReal(kPoints, da, -270.0, s.StimDac, s.MuxAdc, interval, ChirpArray_VxNTester);
    if (DataPlotting_TestBase)
      PlotGainAndPhase_VxNTestGraphics(kPoints, ChirpArray_VxNTester, 5e-6, TopWindow_VxNTestGraphics,
                                       BottomWindow_VxNTestGraphics);
    FilterTest& f = r.StimFilter[i];
    if (!FindCornerFrequencyAndQ_ChirpReal(interval, kPoints, ChirpArray_VxNTester, -90.0, 1000.0, f.Fo.Value,
                                           f.Q.Value))
      NotebookError("Error in FindCornerFrequencyAndQ");
    // Fo from the corner search is replaced by the −3 dB frequency searched from 1000 Hz; Q stays
    // from the corner search.
    if (!FindMinus3db_ChirpReal(interval, kPoints, ChirpArray_VxNTester, 1000.0, f.Fo.Value))
      NotebookError("Error in FindMinus3db");
    WriteFQ_Protocol(f);
    if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 5.0, 5e-6, 1.0)) return false;
  }

  // Re-initialised before the G-leak section, which then sets the output-amplifier shunt and the
  // modes below.
  InitHardware_VxNSet();
  SetTestDacPath_VxNPanel(2);
  TestDacOutAmpShunt_VxNSet(true);
  CCMode_VxNSet(false);
  CCFastSpeed_VxNSet(false);
  StimFilter_VxNSet(true);
  Heading("G-Leak");
  SetMux_VxNPanel(14);
  for (int32_t i = 0; i < 2; ++i) {
    // G-leak switch 0 uses 5 V and switch 1 uses 0.5 V; the checks expect 5 / a, that is 1 and 10.
    const double a = i == 0 ? 5.0 : 0.5;
    TransferTest& e = r.GLeak[i];
    SetGain_VxNPanel(0);
    GLeakDac_VxNSet(4095);
    GLeakSwitch_VxNSet(i);
    Wait_VelnorBoards(0.1);
    e.Gain.Value = Gain_VxNMeasure(s.StimDac, s.MuxAdc, a, false, true);
    MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, e.Offset.Value, e.Noise.Value, true);
    CorrectGainAndOffset_VxNTester(e);
    WriteTransfer_Protocol(e);
    if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, a, 5e-6, 5.0 / a)) return false;
  }

  SetTestDacPath_VxNPanel(1);
  TestDacOutAmpShunt_VxNSet(false);
  Heading("G-Leak FeedThru");
  // The test DAC off the output amplifier altogether: neither connected
  // (bit 3) nor shunted (bit 2).
  Set1Switch_VxNSet(27, 3, false);
  Set1Switch_VxNSet(27, 2, false);
  // The two bit changes take effect only when switch register 27 is sent.
  SendSwitchValue_VxNSet(27);
  SetMux_VxNPanel(14);
  GLeakDac_VxNSet(0);
  GLeakSwitch_VxNSet(1);
  r.GLeakFeedThru.Value = Gain_VxNMeasure(s.StimDac, s.MuxAdc, 8.0, false, true);
  WriteRealValue_Protocol(r.GLeakFeedThru);
  if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 5.0, 5e-6, 0.1)) return false;

  Heading("V-ref");
  SetMux_VxNPanel(0);
  GetAndWrite_VxNTester(s.StimDac, s.MuxAdc, r.Vref, false, true);
  if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 5.0, 5e-6, 0.1)) return false;

  // Bit 0x4000 of the hardware version adds the doubled-reference entry; doubling is switched off
  // again afterwards.
  if ((HardwareVersion_VxNBase & 0x4000u) != 0) {
    Heading("V-ref_x2");
    SetMux_VxNPanel(0);
    VrefX2_VxNSet(true);
    GetAndWrite_VxNTester(s.StimDac, s.MuxAdc, r.VrefX2, false, true);
    if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 5.0, 5e-6, 0.1)) return false;
    VrefX2_VxNSet(false);
  }

  Heading("Vp Offset Dac");
  SpanTest& span = r.VpOffsetDac;
  MeasureDacSpan_VxNTester(VpOffsetDac_VxNSet, 0.1, s.MuxAdc, span);
  WriteSpan_Protocol(span);

  Heading("Stim to 10pF");
  SetMux_VxNPanel(2);
  r.StimTo10pF.Value = Gain_VxNMeasure(s.StimDac, s.MuxAdc, 8.0, false, true);
  WriteGain_Protocol(r.StimTo10pF);
  if (!TestSignal_VxNTester(s.StimDac, s.MuxAdc, 5.0, 5e-6, 0.1)) return false;

  // Boards with the reference gain trim carry no Rs compensation.
  if (HasRefGainTrim_VxNPanel()) return true;

  Heading("R Series");
  GainTrimDac_VxNSet(2048);
  SetMux_VxNPanel(0);
  SetTestDacPath_VxNPanel(1);
  RsCompOn_VxNSet(true);
  RsCompSlow_VxNSet(false);
  RsCompSwitch_VxNSet(0);
  RsCompDac_VxNSet(0);
  // Entry 0 has Rs compensation on at DAC 0, entry 1 has DAC 4095 with compensation off, entry 2
  // turns it on again, and entry 3 adds switch 1. Each step keeps the settings before it.
  for (int32_t k = 0; k < 4; ++k) {
    double pause = 5.0, expected = 0.1;
    if (k == 1) {
      RsCompDac_VxNSet(4095);
      RsCompOn_VxNSet(false);
    } else if (k == 2) {
      RsCompOn_VxNSet(true);
      pause = 3.0;
    } else if (k == 3) {
      RsCompSwitch_VxNSet(1);
      pause = 0.3;
      expected = 0.5;
    }
    TransferTest& e = r.RSeries[k];
    // Entry 3 reads its offset first and its gain at 0.5 V, instead of going through
    // GetAndWrite_VxNTester.
    if (k < 3) {
      GetAndWrite_VxNTester(s.TestDac, s.MuxAdc, e, true, true);
    } else {
      Wait_VelnorBoards(0.02);
      MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, e.Offset.Value, e.Noise.Value, true);
      e.Gain.Value = Gain_VxNMeasure(s.TestDac, s.MuxAdc, 0.5, true, true);
      CorrectGainAndOffset_VxNTester(e);
      WriteTransfer_Protocol(e);
    }
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, pause, 5e-6, expected)) return false;
  }

  Heading("Rs comp tau");
  // Fast compensation is fitted over 5 µs and slow compensation over 10 µs.
  for (int32_t k = 0; k < 2; ++k) {
    RsCompSlow_VxNSet(k == 1);
    Tau(s.TestDac, 0.5, k == 0 ? 5e-6 : 10e-6, r.RsCompTau[k], true);
    if (!TestSignal_VxNTester(s.TestDac, s.MuxAdc, 0.3, 5e-6, 20.0)) return false;
  }
  return true;
}

// Bit 0x0100 selects the true current-clamp test and is checked before bit 0x0008, the fast
// option. Without either bit, the stimulus path is set up below and the older amplifier's test
// runs.
bool CCTest_VxNTester(VxNResults& r) {
  if ((HardwareVersion_VxNBase & 0x0100u) != 0) return TrueCCOption_VxNCCTest(r);
  if ((HardwareVersion_VxNBase & 0x0008u) != 0) return FastCCOption_VxNCCTest(r);
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  SetTestDacPath_VxNPanel(3);
  SetMux_VxNPanel(10);
  StimScaleDacs_VxNSet(255, 128);
  SetStimScale_VxNPanel(0.0);
  SetStimFilter_VxNPanel(1);
  SetDac_VxNAD(s.StimDac, 0, false);
  return OldCCAmplifier_VxNCCTest(r);
}
