/*
 * Runs the external-connection self tests of one amplifier board and stores each result in a
 * VxNResults block while writing it to the protocol. It measures DA channels into the test and
 * stimulus inputs, monitor outputs into AD channels, the external current-clamp stimulus input,
 * the test-DAC sample-and-hold on two amplifier kinds, and the digital I/O ports. ChooseLayout
 * picks the channel numbers from the board setup, and Da and Ad shift them when SecondRack holds.
 * After most measurements Pause calls TestSignal_VxNTester, and a false return there ends the test
 * early. The digital tests write an output code and read an input code back, reporting every
 * mismatched bit.
 */
#include "amplifier/calibration/VxNTestExternal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNCCTest.h"
#include "amplifier/calibration/VxNGenerator.h"
#include "amplifier/calibration/VxNTester.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"

namespace {

// The AmplKind value that the header lists as VexaN.
constexpr uint8_t kVexaN = 2;

// True when GetBoardToSet_VxNPanel maps the active global board index to a smaller number than
// that index.
bool SecondRack() {
  const int32_t global = ActiveBoard_VxNBase;
  return GetBoardToSet_VxNPanel(global) < global;
}

// When SecondRack holds, DA channels 0..3 gain 4 and AD channels 0..7 gain 8; for example Ad(1)
// becomes 9, while channels outside those ranges, including -1, pass unchanged.
int32_t Da(int32_t channel) { return SecondRack() && channel >= 0 && channel < 4 ? channel + 4 : channel; }
int32_t Ad(int32_t channel) { return SecondRack() && channel >= 0 && channel < 8 ? channel + 8 : channel; }

// A number of zero or more is printed between text and rest, so Label("Dac-", 3, " to Test Input")
// writes "Dac-3 to Test Input"; the 64-byte buffer truncates longer lines.
void Label(const char* text, int32_t number = -1, const char* rest = "") {
  char line[64];
  if (number >= 0)
    std::snprintf(line, sizeof line, "%s%d%s", text, number, rest);
  else
    std::snprintf(line, sizeof line, "%s", text);
  PutString_Protocol(StrIn::C(line));
}

// Only the measured values are stored; the limits loaded from a range file are left as they are.
void Set(TransferTest& t, double gain, double offset, double noise) {
  t.Gain.Value = gain;
  t.Offset.Value = offset;
  t.Noise.Value = noise;
}

void Set(SpanTest& t, double max, double min, double offset, double noise) {
  t.Max.Value = max;
  t.Min.Value = min;
  t.Offset.Value = offset;
  t.Noise.Value = noise;
}

// Callers treat a false return as a stop of the whole test and return false at once.
bool Pause(int32_t dac, int32_t adc, double amplitude, double expected) {
  return TestSignal_VxNTester(dac, adc, amplitude, 1e-5, expected);
}

int32_t TotalBoards() { return FirstRackBoards_VxNBase + SecondRackBoards_VxNBase; }

// DA channels for the test and stimulus inputs and AD channels for the monitors; ok false means no
// connection test for this board, and ccDa -1 means no external current-clamp measurement.
struct Layout {
  bool ok = false;
  int32_t testDa = 0, stimDa = 0;
  int32_t vmon = 0, imon1 = 0, imon2 = 0;
  int32_t ccDa = -1;
};

// A single board uses fixed channels with CC DA 0. VexaN accepts boards 0 and 1, and board 2 only
// with three active boards. Other kinds use the state's AD channels with four active boards;
// otherwise they use a per-board set, e.g. n=2, b=1 gives vmon 3, imon1 0, imon2 4, ccDa 1. Any
// other case yields the empty layout.
Layout ChooseLayout(const VxNResults& r) {
  const VxNState& s = State_VxNTypes;
  const int32_t b = GetBoardToSet_VxNPanel(ActiveBoard_VxNBase);
  const int32_t n = GetActiveVxNBoards_VxNPanel();
  auto make = [](int32_t t, int32_t st, int32_t v, int32_t i1, int32_t i2, int32_t cc) {
    Layout l;
    l.ok = true;
    l.testDa = t;
    l.stimDa = st;
    l.vmon = v;
    l.imon1 = i1;
    l.imon2 = i2;
    l.ccDa = cc;
    return l;
  };
  if (!r.MultiBoard) return make(0, 1, 0, 1, 2, 0);
  if (AmplKind_VxNBase == kVexaN) {
    if (b == 0) return make(0, 3, 0, 6, 1, -1);
    if (b == 1) return make(1, 3, 2, 6, 3, -1);
    if (b == 2 && n == 3) return make(2, 3, 4, 6, 5, -1);
    return Layout{};
  }
  if (n == 4 && b <= 3) return make(1, 0, s.VMonAdc, s.MuxAdc, s.IMonAdc, -1);
  if (n < 4 && b == 0) return make(1, 0, 5, 0, 6, 1);
  if (n < 4 && b == 1 && n >= 2) return make(1, 0, 3, 0, 4, 1);
  if (n < 4 && b == 2 && n >= 3) return make(1, 0, 1, 0, 2, -1);
  return Layout{};
}

// The test input and the stimulus input from their DA channels.
bool DaTest(VxNResults& r, int32_t testDa, int32_t stimDa) {
  const VxNState& s = State_VxNTypes;
  SetTestRange_VxNPanel(2);
  SetMode_VxNPanel(0);
  SetTestDacOut_VxNPanel(true);
  TransferTest& test = r.External[0];
  Label("Dac-", testDa, " to Test Input");
  SetMux_VxNPanel(4);
  // With more than two boards in total on a kind other than VexaN, the test-input transfer is not
  // measured and 1, 0, 0 is written instead.
  if (TotalBoards() <= 2 || AmplKind_VxNBase == kVexaN) {
    Wait_VelnorBoards(0.02);
    double mean = 0.0;
    MeanAndRms_VxNMeasure(s.MuxAdc, 50e-6, 512, mean, test.Noise.Value, true);
    // The triangle gain at amplitude 10 is scaled by 0.01 and the offset is fixed at zero; only
    // the noise comes from the mean-and-RMS pass.
    test.Gain.Value = 0.01 * TriangleGain_VxNGenerator(testDa, s.MuxAdc, 10.0);
    test.Offset.Value = 0.0;
  } else {
    Set(test, 1.0, 0.0, 0.0);
  }
  WriteTransfer_Protocol(test);
  if (!Pause(testDa, s.MuxAdc, 10.0, 0.32)) return false;

  TransferTest& stim = r.External[1];
  Label("Dac-", stimDa, " to Stim Input");
  // With four or more active boards the stimulus input is not measured and gets the default
  // transfer.
  if (GetActiveVxNBoards_VxNPanel() >= 4) {
    Set(stim, 1.0, 0.0, 0.0);
    WriteTransfer_Protocol(stim);
  } else {
    SetStimScale_VxNPanel(0.1);
    SetMux_VxNPanel(11);
    GetAndWrite_VxNTester(stimDa, s.MuxAdc, stim, false, true);
    if (!Pause(stimDa, s.MuxAdc, 5.0, 1.0)) return false;
  }
  // A failed Pause returns before this reset, so the stimulus scale of 0.1 and the multiplexer
  // setting stay as they were set for the measurement.
  SetStimScale_VxNPanel(0.0);
  SetMux_VxNPanel(5);
  return true;
}

// The inverted gain of a current monitor from the test DAC on its AD
// channel (through the multiplexer, corrected, when that is the channel).
void MonitorTransfer(int32_t adc, TransferTest& e, bool qMux) {
  const VxNState& s = State_VxNTypes;
  const bool mux = adc == s.MuxAdc;
  Wait_VelnorBoards(0.02);
  // Offset and noise come from 512 samples at 50 us before the gain run; the sign of the gain is
  // inverted, and only the multiplexer path gets the gain and offset correction.
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, e.Offset.Value, e.Noise.Value, qMux);
  e.Gain.Value = -Gain_VxNMeasure(s.TestDac, adc, 5.0, true, mux);
  if (mux) CorrectGainAndOffset_VxNTester(e);
  WriteTransfer_Protocol(e);
}

// The monitor outputs to their AD channels.
bool AdTest(VxNResults& r, int32_t vmon, int32_t imon1, int32_t imon2) {
  const VxNState& s = State_VxNTypes;
  const int32_t n = GetActiveVxNBoards_VxNPanel();
  // VMon is measured only on VexaN or with at most two active boards; otherwise External[3] gets
  // the default transfer.
  if (AmplKind_VxNBase == kVexaN || n <= 2) {
    Label("VMon to Adc-", vmon);
    GetAndWrite_VxNTester(s.StimDac, vmon, r.External[3], false, false);
    if (!Pause(s.StimDac, vmon, 5.0, 1.0)) return false;
  } else {
    Set(r.External[3], 1.0, 0.0, 0.0);
  }

  Label("IMon1 to Adc-", imon1);
  SetGain_VxNPanel(0);
  SetTestDacPath_VxNPanel(2);
  const bool mux1 = imon1 == s.MuxAdc;
  // Multiplexer setting 14 is chosen only when IMon1 is read through the multiplexer AD channel.
  if (mux1) SetMux_VxNPanel(14);
  MonitorTransfer(imon1, r.External[4], mux1);
  if (!Pause(s.TestDac, Ad(1), 5.0, 1.0)) return false;

  Label("IMon2 to Adc-", imon2);
  MonitorTransfer(imon2, r.External[5], false);
  if (!Pause(s.TestDac, Ad(1), 5.0, 1.0)) return false;

  // Hardware-version bit 0x40 decides whether External[6] and External[8] are measured, and bit
  // 0x200 decides External[7]; unmeasured entries get gain 1, offset 0, noise 0.
  const bool bit6 = (HardwareVersion_VxNBase & 0x40u) != 0;
  if (bit6) {
    Label("VMon to VMonAdc");
    GetAndWrite_VxNTester(s.StimDac, s.VMonAdc, r.External[6], false, false);
    if (!Pause(s.StimDac, s.VMonAdc, 5.0, 1.0)) return false;
  } else {
    Set(r.External[6], 1.0, 0.0, 0.0);
  }
  if ((HardwareVersion_VxNBase & 0x200u) != 0) {
    TransferTest& e = r.External[7];
    VmonX100_VxNSet(true);
    MeanAndRms_VxNMeasure(s.VMonAdc, 50e-6, 512, e.Offset.Value, e.Noise.Value, false);
    e.Gain.Value = Gain_VxNMeasure(s.StimDac, s.VMonAdc, 0.5, false, false);
    WriteTransfer_Protocol(e);
    // The Pause result is held so the x100 VMon setting is switched off again before a failure is
    // returned.
    const bool go = Pause(s.StimDac, s.VMonAdc, 0.5, 1.0);
    VmonX100_VxNSet(false);
    if (!go) return false;
  } else {
    Set(r.External[7], 1.0, 0.0, 0.0);
  }
  if (!bit6) {
    Set(r.External[8], 1.0, 0.0, 0.0);
    return true;
  }
  Label("IMon2 to IMonAdc");
  MonitorTransfer(s.IMonAdc, r.External[8], false);
  return Pause(s.TestDac, Ad(1), 5.0, 1.0);
}

// The external current-clamp stimulus input from its DA channel.
bool GetExtCCTransferGain(VxNResults& r, int32_t ccDa) {
  TransferTest& e = r.External[2];
  // VexaN, more than two active boards or no CC DA channel keep the default gain of 0.1, but the
  // hardware is still initialised so later tests start from the same state.
  if (AmplKind_VxNBase == kVexaN || GetActiveVxNBoards_VxNPanel() > 2 || ccDa < 0) {
    Set(e, 0.1, 0.0, 0.0);
    InitHardware_VxNSet();
    return true;
  }
  InitHardware_VxNSet();
  Label("ExtCCStim");
  SetMode_VxNPanel(2);
  SetMux_VxNPanel(14);
  SetCCGain_VxNPanel(0);
  CCOffsetDac_VxNSet(2047);
  HFCompSwitches_VxNSet(0);
  Set1Switch_VxNSet(24, 3, false);
  SendSwitchValue_VxNSet(24);
  ExtCCStim_VxNSet(true);
  // The hardware is initialised before and after this measurement so its current-clamp mode,
  // switch and offset settings do not carry into later tests; ok is returned only after that
  // reset.
  const bool ok = GetTransfer_VxNCCTest(ccDa, State_VxNTypes.MuxAdc, e, 1.0, false, false, true);
  InitHardware_VxNSet();
  return ok;
}

// Steps of +32000 and -32000 DA units from the test DAC, sampled every
// 5 us, then the channel's offset and noise.
void SHFeedThrough(int32_t adc, bool qMux, SpanTest& span) {
  const VxNState& s = State_VxNTypes;
  // All 50 stimulus and data points are cleared, then a +32000 step fills indices 10..19 and a
  // -32000 step fills indices 30..39. Max reads sample 11 and Min sample 31, one sample after each
  // step begins.
  for (int32_t i = 0; i < 50; ++i) DataArray_ADMeasure[i] = StimArray_ADMeasure[i] = 0;
  for (int32_t i = 10; i < 20; ++i) StimArray_ADMeasure[i] = 32000;
  for (int32_t i = 30; i < 40; ++i) StimArray_ADMeasure[i] = -32000;
  double interval = 5e-6;
  StimAndSample_VxNAD(s.TestDac, adc, interval, StimArray_ADMeasure, 49, DataArray_ADMeasure, 49, 50, true, qMux);
  span.Max.Value = AdcUnitsToVolts_Tanq(adc, DataArray_ADMeasure[11]);
  span.Min.Value = AdcUnitsToVolts_Tanq(adc, DataArray_ADMeasure[31]);
  MeanAndRms_VxNMeasure(adc, 50e-6, 512, span.Offset.Value, span.Noise.Value, qMux);
  WriteSpan_Protocol(span);
}

void Text(const char* s) { WriteString_TestIO(StrIn::C(s)); }
void Line(const char* s) { WriteLine_TestIO(StrIn::C(s)); }

void BitsLine(uint16_t bits) {
  Text("                      ");
  WriteSet16_TestIO(bits);
  WriteLn_TestIO();
}

// Callers write output codes 8 and 9 and read input codes 16 and 17; values pass through 16-bit
// casts.
void Write(int32_t code, uint16_t value) { SetDigital_Tanq(code, static_cast<int16_t>(value)); }
uint16_t Read(int32_t code) { return static_cast<uint16_t>(ReadDigital_Tanq(code)); }

// Bits 0..highestBit are set, e.g. Mask(7) is 0x00FF and Mask(13) is 0x3FFF; 15 or more gives all
// ones and a negative value gives none.
uint16_t Mask(int32_t highestBit) {
  if (highestBit >= 15) return 0xFFFF;
  if (highestBit < 0) return 0;
  return static_cast<uint16_t>((1u << (highestBit + 1)) - 1u);
}

// Writing 0, then bit 15, then all ones must leave input bits 0..h cleared. Writing the mask and
// then the mask with bit 15 must show them all set, so the input follows the bits present when bit
// 15 goes high. The output is cleared at the end whatever the result.
bool DigitalBitLatching(int32_t h) {
  const uint16_t mask = Mask(h);
  bool ok = true;
  Write(8, 0);
  Write(8, 0x8000);
  Write(8, 0xFFFF);
  uint16_t in = Read(16);
  for (int32_t i = 0; i <= h; ++i)
    if ((in & mask & (1u << i)) != 0) {
      Text("out-bit ");
      WriteInt_TestIO(i, 2);
      Text("  should stay cleared but is set - ");
      WriteSet16_TestIO(static_cast<uint16_t>(in & mask));
      WriteLn_TestIO();
      ok = false;
    }
  Write(8, mask);
  Write(8, static_cast<uint16_t>(mask | 0x8000));
  in = Read(16);
  for (int32_t i = 0; i <= h; ++i)
    if ((in & mask & (1u << i)) == 0) {
      Text("out-bit ");
      WriteInt_TestIO(i, 2);
      Text("  should stay set but is cleared - ");
      WriteSet16_TestIO(static_cast<uint16_t>(in & mask));
      WriteLn_TestIO();
      ok = false;
    }
  Write(8, 0);
  if (ok) Line("  digital I/O is OK - bit 15 is latching. ");
  return ok;
}

}  // namespace

void InitModule_VxNTestExternal() {}

bool External_VxNTestExternal(VxNResults& r) {
  InitHardware_VxNSet();
  if (!CheckMux_VxNTester()) return false;
  // Defaults are set before any measurement so skipped entries hold fixed values; External[4] and
  // External[5] get no default here.
  for (int32_t i : {0, 1, 3, 6, 7, 8}) Set(r.External[i], 1.0, 0.0, 0.0);
  Set(r.External[2], 0.1, 0.0, 0.0);
  const Layout l = ChooseLayout(r);
  bool connections = false;
  if (l.ok) {
    // AdTest runs only when DaTest succeeded. A failure ends the test early only when
    // Aborted_TestBase is set; otherwise the CC test still runs and the result is false.
    connections = DaTest(r, Da(l.testDa), Da(l.stimDa)) && AdTest(r, Ad(l.vmon), Ad(l.imon1), Ad(l.imon2));
    if (!connections && Aborted_TestBase) return false;
  }
  SetTestRange_VxNPanel(0);
  const bool cc = GetExtCCTransferGain(r, l.ok && l.ccDa >= 0 ? Da(l.ccDa) : -1);
  return connections && cc;
}

bool TestDacSH_VxNTestExternal(VxNResults& r) {
  Set(r.SHTransfer[0], 0.0, 5.0, 0.0);
  Set(r.SHTransfer[1], 1.0, 0.0, 0.0);
  Set(r.SHFeedThru[0], 10.0, -10.0, 0.0, 0.0);
  Set(r.SHFeedThru[1], 10.0, -10.0, 0.0, 0.0);
  // Only AmplKind 3 and 4, VexaT and VexaT Plus in the header list, have this test; other kinds
  // keep the defaults and pass.
  if (AmplKind_VxNBase != 3 && AmplKind_VxNBase != 4) return true;
  const VxNState& s = State_VxNTypes;
  const int32_t adc = Ad(0);
  Label("TestDac-S&H");
  SetMode_VxNPanel(1);
  SetQTestDac_VxNPanel(true);
  // The DAC is held at 5 V for 1 ms and the output is then switched off, so the first pass
  // measures the held value. The second pass sets 0 V with the output on, matching defaults of
  // gain 0, offset 5 for entry 0.
  SetDacReal_Tanq(s.TestDac, 5.0);
  TestDacOut_VxNSet(true);
  Wait_VelnorBoards(0.001);
  TestDacOut_VxNSet(false);
  Wait_VelnorBoards(0.001);
  for (int32_t k = 0; k < 2; ++k) {
    if (k == 1) {
      SetDacReal_Tanq(s.TestDac, 0.0);
      TestDacOut_VxNSet(true);
      Wait_VelnorBoards(0.001);
    }
    TransferTest& e = r.SHTransfer[k];
    MeanAndRms_VxNMeasure(adc, 50e-6, 512, e.Offset.Value, e.Noise.Value, false);
    e.Gain.Value = Gain_VxNMeasure(s.TestDac, adc, 5.0, true, false);
    WriteTransfer_Protocol(e);
    if (!Pause(s.TestDac, adc, 10.0, 0.32)) return false;
  }
  SetMux_VxNPanel(5);
  SHFeedThrough(adc, false, r.SHFeedThru[0]);
  if (!Pause(s.TestDac, adc, 10.0, 0.32)) return false;
  SetTestDacOut_VxNPanel(true);
  SetMux_VxNPanel(13);
  SHFeedThrough(s.MuxAdc, true, r.SHFeedThru[1]);
  if (!Pause(s.TestDac, s.MuxAdc, 10.0, 0.32)) return false;
  SetMux_VxNPanel(5);
  return true;
}

bool DigitalBits_VxNTestExternal(int32_t h, bool amplifierOut, bool amplifierIn) {
  // Output code 9 or 8 and input code 17 or 16 select the amplifier port or the user port for each
  // side.
  const int32_t out = amplifierOut ? 9 : 8, in = amplifierIn ? 17 : 16;
  const uint16_t mask = Mask(h);
  bool ok = true;
  Write(out, 0);
  uint16_t got = static_cast<uint16_t>(Read(in) & mask);
  if (got != 0) {
    Line("Not all bits cleared: 54321_9876543210");
    BitsLine(got);
    ok = false;
  }
  Write(out, mask);
  got = static_cast<uint16_t>(Read(in) & mask);
  if (got != mask) {
    Line("Not all bits set:     54321_9876543210");
    BitsLine(got);
    ok = false;
  }
  // A single bit is walked through 0..h; a missing own bit or any other set bit is reported with
  // the read pattern. For example, with h=7, writing 0x04 must read back exactly 0x04.
  for (int32_t i = 0; i <= h && i < 16; ++i) {
    Write(out, static_cast<uint16_t>(1u << i));
    got = static_cast<uint16_t>(Read(in) & mask);
    for (int32_t j = 0; j <= h && j < 16; ++j) {
      const bool set = (got & (1u << j)) != 0;
      if (j == i && !set) {
        Text("out-bit ");
        WriteInt_TestIO(i, 2);
        Text("  not connected to its in-bit - ");
      } else if (j != i && set) {
        Text("out-bit ");
        WriteInt_TestIO(i, 2);
        Text("  connected to in-bit ");
        WriteInt_TestIO(j, 2);
        Text(" - ");
      } else {
        continue;
      }
      WriteSet16_TestIO(got);
      WriteLn_TestIO();
      ok = false;
    }
  }
  Write(out, 0);
  Text(amplifierOut ? "Vexa digital port -> " : "User digital port -> ");
  Text(amplifierIn ? "Vexa digital port " : "User digital port ");
  Line(ok ? "is OK. " : "is NOT ok. ");
  return ok;
}

// Presence is checked first, then initialisation, then latching on bits 0..13; each failure writes
// its own line and returns false.
bool TestTrivo_VxNTestExternal() {
  if (!TrivoPresent_VelnorBoards()) {
    Line("Trivo NOT detected: OUT-bit 15 did not toggle IN-bit 14. ");
    return false;
  }
  Line("Trivo detected: OUT-bit 15 toggles IN-bit 14. ");
  Line("Trivo - testing digital I/O latching: ");
  if (!TrivoInitialize_VelnorBoards()) {
    Line("Trivo failed to initialize. ");
    return false;
  }
  return DigitalBitLatching(13);
}

bool DigitalIO_VxNTestExternal(VxNResults& r) {
  WriteLn_TestIO();
  // Performed is set and Passed cleared first, so any early return leaves a failed result.
  r.DigitalIOTest.Performed = true;
  r.DigitalIOTest.Passed = false;
  const bool trivo = TrivoPresent_VelnorBoards();
  // Trivo uses 13 bits, AD board 0 uses 7 with two or more active boards and 13 otherwise, AD
  // boards 3 and 4 use 15, and any other board uses 13.
  int32_t h = 13;
  if (trivo) {
    Line("Trivo detected: OUT-bit 15 toggles IN-bit 14. ");
  } else {
    switch (ADBoard_VxNBase) {
      case 0: h = GetActiveVxNBoards_VxNPanel() < 2 ? 13 : 7; break;
      case 3:
      case 4: h = 15; break;
      default: h = 13; break;
    }
  }
  if (!DigitalBits_VxNTestExternal(h, false, false)) return false;
  if (trivo) {
    r.DigitalIOTest.Passed = TestTrivo_VxNTestExternal();
  } else if (AmplKind_VxNBase == kVexaN && GetActiveVxNBoards_VxNPanel() >= 2) {
    Line("VexaN/N - testing digital I/O latching: ");
    r.DigitalIOTest.Passed = DigitalBitLatching(7);
  } else {
    r.DigitalIOTest.Passed = true;
  }
  return r.DigitalIOTest.Passed;
}

// x = 18 - 20*volts/v0, so for v0 = 10, 8.5 V gives 1 and 5 V gives 8. A zero v0, a non-finite x
// or a rounded value outside 0..15 returns -1, and so does volts = v0, which gives -2.
int32_t DecodeBit_VxNTestExternal(double volts, double v0) {
  if (!(v0 != 0.0)) return -1;
  const double x = 18.0 - 20.0 * volts / v0;
  if (!std::isfinite(x)) return -1;
  const long bit = std::lround(x);
  return bit >= 0 && bit <= 15 ? static_cast<int32_t>(bit) : -1;
}

void DigitalIOAnalog_VxNTestExternal(VxNResults& r) {
  WriteLn_TestIO();
  r.DigitalIOTest.Performed = true;
  r.DigitalIOTest.Passed = false;
  // The analog reading comes from AD channel 6 on a multi-board setup and 0 otherwise, shifted by
  // Ad. With all outputs cleared it must reach at least 7 V, since it serves as v0 for decoding.
  const int32_t adc = Ad(r.MultiBoard ? 6 : 0);
  bool ok = true;
  Write(8, 0);
  const double v0 = ReadAdcReal_VxNAD(adc, false);
  if (v0 < 7.0) {
    Text("VoltNoBit =");
    WriteRealFixed_TestIO(v0, 6, 3);
    Text("V; should be >=");
    WriteRealFixed_TestIO(7.0, 6, 3);
    Line("V.");
    ok = false;
  }
  // Each of bits 0..7 set alone must decode to its own number; a decode of -1 is reported as not
  // set.
  for (int32_t i = 0; i < 8; ++i) {
    Write(8, static_cast<uint16_t>(1u << i));
    const int32_t bit = DecodeBit_VxNTestExternal(ReadAdcReal_VxNAD(adc, false), v0);
    if (bit == i) continue;
    Text("out-bit ");
    WriteInt_TestIO(i, 2);
    if (bit < 0) {
      Text(" not set ");
    } else {
      Text(" -> bit ");
      WriteInt_TestIO(bit, 2);
    }
    WriteLn_TestIO();
    ok = false;
  }
  // With multiple boards on AD board 0, bit 15 is written first. Any further bit that still
  // decodes to a number is reported as not latched, so the reading must not move.
  if (r.MultiBoard && ADBoard_VxNBase == 0) {
    Write(8, 0);
    Write(8, 0x8000);
    for (int32_t i = 0; i < 8; ++i) {
      Write(8, static_cast<uint16_t>((1u << i) | 0x8000u));
      const int32_t bit = DecodeBit_VxNTestExternal(ReadAdcReal_VxNAD(adc, false), v0);
      if (bit < 0) continue;
      Text("out-bit ");
      WriteInt_TestIO(i, 2);
      Text(" -> bit ");
      WriteInt_TestIO(bit, 2);
      Text(", not latched ");
      WriteLn_TestIO();
      ok = false;
    }
  }
  Write(8, 0);
  if (!ok) return;
  r.DigitalIOTest.Passed = true;
  Text("DigitalOut[0..");
  WriteInt_TestIO(7, 1);
  Text("] to AD[");
  WriteInt_TestIO(adc, 1);
  Line("] is OK. ");
}
