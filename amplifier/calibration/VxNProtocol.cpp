/*
 * Writes an amplifier board's self-test protocol to a file, the printer or the Notebook, and reads
 * a range file of test limits back into the same result records. FillInfo_VxNProtocol fills the
 * identity fields of the record. WriteProtocol_VxNProtocol writes the header, the C-fast noise
 * values and each test section in a fixed order; some sections depend on hardware-version bits,
 * the amplifier kind, the board count or the probe. ReadProtocol_VxNProtocol checks the range
 * file's version, finds its sections in order and searches for the same keywords to fill the
 * limits. Both sides share the Protocol module's state: the error count, failure flags, file error
 * flag and input position.
 */
#include "amplifier/calibration/VxNProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNTester.h"
#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "window/TermIO.h"

void FillInfo_VxNProtocol(VxNResults& r) {
  std::memcpy(r.Title, Title_VxNBase, sizeof r.Title);
  // The last byte is forced to 0, so Title and Serial end in 0 even when the source fills the
  // whole field.
  r.Title[sizeof r.Title - 1] = 0;
  std::memcpy(r.Serial, SerialNumber_VxNBase, sizeof r.Serial);
  r.Serial[sizeof r.Serial - 1] = 0;
  // The record numbers boards from 1.
  r.Board = ActiveBoard_VxNBase + 1;
  r.AmplKind = AmplKind_VxNBase;
  r.BoardVersion = BoardVersion_VxNBase;
  r.Selector = State_VxNTypes.Selector;
  r.MultiBoard = GetActiveVxNBoards_VxNPanel() > 1;
  r.Quadro = IsQuadro_VxNPanel();
  r.Tested = false;
}

namespace {

// These are the keys written and searched for the 18 DAC tests, in the order of r.DacTests.
const char* const kDacKeys[18] = {"DacTest-IC4A ", "DacTest-IC4B ", "DacTest-IC7A ", "DacTest-IC7B ", "DacTest-IC8A ",
                                  "DacTest-IC8B ", "DacTest-IC12A", "DacTest-IC12B", "DacTest-IC25A", "DacTest-IC25B",
                                  "DacTest-IC34A", "DacTest-IC34B", "DacTest-IC41A", "DacTest-IC41B", "DacTest-IC50A",
                                  "DacTest-IC50B", "DacTest-IC56A", "DacTest-IC56B"};

StrIn S(const char* t) { return StrIn::C(t); }
void Heading(const char* t) { PutString_Protocol(S(t)); }
template <typename T, typename F>
void Lines(const T* entries, int32_t n, F write) {
  for (int32_t i = 0; i < n; ++i) write(entries[i]);
}
void Transfers(const char* heading, const TransferTest* t, int32_t n) {
  Heading(heading);
  Lines(t, n, WriteTransfer_Protocol);
}
void Exponentials(const char* heading, const ExponentialTest* t, int32_t n) {
  Heading(heading);
  Lines(t, n, WriteExponential_Protocol);
}
void Value(const TestValue& v) { WriteRealValue_Protocol(v); }
void ValueLine(const char* prefix, const TestValue& v) {
  WriteLine_Protocol(S(prefix));
  WriteRealValue_Protocol(v);
}
// A test that was not performed counts as an error and marks failure slot 1.
void NotPerformed(const char* heading) {
  PutString_Protocol(S(heading));
  ++TestErrors_Protocol;
  Failed_Protocol[1] = true;
}
// A performed test writes its result through WriteBool. An unperformed one writes "<text> FAILED:
// NOT PERFORMED" and counts as an error.
void OptionalBool(const char* text, const BoolTest& t) {
  if (t.Performed) {
    WriteBool_Protocol(S(text), t, true);
  } else {
    NotPerformed((std::string(text) + " FAILED: NOT PERFORMED").c_str());
  }
  WriteLn_Protocol();
}

// Quadro boards write no external section. r.External is ordered 0 test input, 1 stim input, 2
// ExtCCStim, 3..5 monitors to ADC, 6..7 VMon to VMonAdc, 8 IMon2 to IMonAdc. The ADC named in a
// heading depends on the board count and on whether the amplifier kind is below 3.
void External(const VxNResults& r) {
  if (r.Quadro) return;
  const bool low = r.AmplKind < 3;
  const char* h0 = r.MultiBoard ? "Dac1/2 to Test Input" : "Dac-0 to Test Input";
  const char* h1 = r.MultiBoard ? "Dac-3 to Stim Input" : "Dac-1 to Stim Input";
  const char* h3 = !r.MultiBoard ? "VMon to Adc-0" : low ? "VMon to ADC-0/2/4" : "VMon to ADC-1/3/5";
  const char* h4 = !r.MultiBoard ? "IMon1 to Adc-1" : low ? "IMon1 to Adc-6" : "IMon1 to Adc-0";
  const char* h5 = !r.MultiBoard ? "IMon2 to Adc-2" : low ? "IMon2 to Adc-1/3/5" : "IMon2 to Adc-2/4/6";
  const char* headings[5] = {h0, h1, h3, h4, h5};
  const int32_t entries[5] = {0, 1, 3, 4, 5};
  for (int32_t i = 0; i < 5; ++i) Transfers(headings[i], &r.External[entries[i]], 1);
  if (HardwareVersion_VxNBase & 0x40) {
    // Bit 0x200 adds the second VMon entry, External[7].
    Transfers("VMon to VMonAdc", &r.External[6], (HardwareVersion_VxNBase & 0x200) ? 2 : 1);
    Transfers("IMon2 to IMonAdc", &r.External[8], 1);
  }
  if (AmplKind_VxNBase == 3 || AmplKind_VxNBase == 4) {
    Transfers("TestDac-S&H", r.SHTransfer, 2);
    Lines(r.SHFeedThru, 2, WriteSpan_Protocol);
    Transfers("ExtCCStim", &r.External[2], 1);
  }
  WriteLn_Protocol();
}

void DacTests(const VxNResults& r) {
  for (int32_t i = 0; i < 18; ++i) {
    const DacTest& d = r.DacTests[i];
    // Only performed DAC tests appear. A failure counts an error and flags the current output
    // slot.
    if (!d.Performed) continue;
    Flush_Protocol();
    WriteLine_Protocol(S(kDacKeys[i]));
    if (d.Passed) {
      WriteString_Protocol(" is OK");
    } else {
      ++TestErrors_Protocol;
      WriteFailed_Protocol();
      Failed_Protocol[OutputIndex_Protocol] = true;
    }
  }
}

// With a VexaR probe the low range is left out of offsets, test capacitors and noise, so index 0
// is skipped.
void Probe(const VxNResults& r) {
  const bool vexaR = r.VexaRProbe;
  Transfers(vexaR ? "VexaR: Input10M" : "VexaN: Input10M", &r.Input10M, 1);
  Transfers("CMR", &r.CMR, 1);
  if (vexaR) {
    Heading("Offsets - med :");
    Value(r.ProbeOffsets[1]);
  } else {
    Heading("Offsets - low :");
    Value(r.ProbeOffsets[0]);
    ValueLine("        - med :", r.ProbeOffsets[1]);
  }
  ValueLine("        - high:", r.ProbeOffsets[2]);
  const char* out[3] = {"ProbeOut -   0V:", "         -   5V:", "         - diff:"};
  Heading(out[0]);
  // Probe outputs are written ×1000; the reader scales them back by 0.001.
  WriteRealScaled_Protocol("", r.ProbeOut[0], 1000.0, 9, 2);
  for (int32_t i = 1; i < 3; ++i) {
    WriteLine_Protocol(S(out[i]));
    WriteRealScaled_Protocol("", r.ProbeOut[i], 1000.0, 9, 2);
  }
  const int32_t first = vexaR ? 1 : 0;
  Transfers("Test1pF", &r.Test1pF[first], 3 - first);
  Transfers("Test10pF", &r.Test10pF[first], 3 - first);
  // Four noise values per range: the first on the heading line, the rest on lines with a blank
  // prefix.
  auto noise = [&r](int32_t range) {
    Value(r.ProbeNoise[range][0]);
    for (int32_t k = 1; k < 4; ++k) ValueLine("               ", r.ProbeNoise[range][k]);
  };
  if (vexaR) {
    Heading("Noise   - med :");
    noise(1);
  } else {
    Heading("Noise   - low :");
    noise(0);
    WriteLine_Protocol("        - med :");
    noise(1);
  }
  WriteLine_Protocol("        - high:");
  noise(2);
}

}  // namespace

void WriteHeader_VxNProtocol(bool report, int32_t testNumber, const VxNResults& r) {
  char line1[40] = "";
  // line1 holds a test number only when it is positive and the board is the first (Board ≤ 1);
  // otherwise it stays empty.
  if (testNumber > 0 && r.Board <= 1) std::snprintf(line1, sizeof line1, "Test # %d", static_cast<int>(testNumber));
  // strnlen bounds the copy to the field, whether or not it ends in 0.
  std::string line2(r.Title, strnlen(r.Title, sizeof r.Title));
  const size_t serial = strnlen(r.Serial, sizeof r.Serial);
  // An empty serial prints as a row of dots.
  line2 += " Serial # " + (serial == 0 ? std::string("............") : std::string(r.Serial, serial)) + " - ";
  if (r.BoardVersion != 0) line2 += r.BoardVersion;
  char more[40];
  if (r.MultiBoard) {
    std::snprintf(more, sizeof more, ", %6d. board", static_cast<int>(r.Board));
    line2 += more;
  }
  if (r.Selector != 0) {
    std::snprintf(more, sizeof more, ", Selector = %d", static_cast<int>(r.Selector));
    line2 += more;
  }
  // RangeVersion_VxNTester goes into the header, where ReadProtocol_VxNProtocol looks for it
  // first.
  WriteHeader_Protocol(report, StrIn::C(line1), StrIn::C(line2.c_str()), RangeVersion_VxNTester);
}

void WriteTriggerTest_VxNProtocol(const BoolTest& test) { OptionalBool("Trigger test", test); }

bool WriteProtocol_VxNProtocol(StrIn fileName, const VxNMuxResults& mux, const VxNResults& r, bool toPrinter,
                               bool report, bool withTrigger, bool withDigitalIO, bool withNoise, int32_t testNumber) {
  // The error count starts at 0, and output is buffered until the Flush at the end.
  TestErrors_Protocol = 0;
  Buffering_Protocol = true;
  WriteToPrinter_Protocol = toPrinter;
  // A negative high or an empty first character means no file; FileError is then cleared by hand,
  // since no open sets it.
  const bool toFile = fileName.high >= 0 && fileName.s[0] != 0;
  // A file that cannot be opened leaves the protocol to the Notebook.
  if (toFile)
    OpenOutFile_Protocol(fileName);
  else
    FileError_Protocol = false;
  WriteHeader_VxNProtocol(report, testNumber, r);
  Heading("CFast Table:");
  const char* cfast[3] = {" med,  10 kHz:", " med,  30 kHz:", " high, 30 kHz:"};
  // These are the noise values measured by MakeCFastTable_VxNMakeAuto, one per table block.
  for (int32_t i = 0; i < 3; ++i) ValueLine(cfast[i], Nominal_VxNMakeAuto[i]);
  WriteLn_Protocol();
  if (!report) Heading("Test Results:");
  // The filter count is the last F1 filter index + 1; TestResults reads with the same count, so
  // the entries line up.
  const int32_t f1 = LastF1Filter_VxNTester() + 1;
  const uint16_t options = HardwareVersion_VxNBase;
  Transfers("MuxTransfer", mux.Mux, 4);
  Heading("Filter1 Response");
  WriteRisetime_Protocol(r.F1Risetime);
  for (int32_t i = 0; i < f1; ++i) {
    WriteTransfer_Protocol(r.F1Transfer[i]);
    WriteFQ_Protocol(r.F1Response[i]);
  }
  Heading("Probe Offset Dac");
  WriteSpan_Protocol(r.ProbeOffsetDac);
  Exponentials("Slow Tau", r.SlowTau, 4);
  Transfers("HF Comp", r.HFComp, 3);
  Heading("HF");
  WriteGain_Protocol(r.HFGain);
  Transfers("Probe To IMon1", &r.ProbeToIMon1, 1);
  Transfers("Output Amp", r.OutputAmp, 6);
  Transfers("Output Amp Filter", r.OutputAmpFilter, f1);
  Transfers("Filter 2", r.Filter2, 3);
  Heading("Clipping");
  WriteSpan_Protocol(r.Clipping);
  Transfers("Mux Source", &r.MuxSource, 1);
  Heading("F2 Response");
  Lines(r.F2Response, 6, WriteFQ_Protocol);
  Heading("Offset Dac");
  WriteSpan_Protocol(r.F2OffsetDac);
  // Bit 0x4000 guards VmonFilter and V-ref_x2 here, and ModificationsOf reads them back under the
  // same bit.
  if (options & 0x4000) Transfers("VmonFilter", &r.VmonFilter, 1);
  Transfers("Out 1 pF", &r.Out1pF, 1);
  Transfers("Out 10 pF", &r.Out10pF, 1);
  Heading("Auto Zero");
  WriteFQ_Protocol(r.AutoZero);
  Transfers("Stim Buffer", &r.StimBuffer, 1);
  Transfers("Stim Scaling", r.StimScaling, 2);
  Transfers("Stim Dac And Filter", r.StimDacAndFilter, 2);
  Heading("Stim Filter");
  Lines(r.StimFilter, 2, WriteFQ_Protocol);
  Transfers("CC FeedThru", &r.CCFeedThru, 1);
  Heading("CCStepResponse");
  Value(r.CCStepResponse[0]);
  ValueLine("              ", r.CCStepResponse[1]);
  // With bit 0x100, four CC gains and six tracking values are written; without it, CCVmon and
  // three CCStim gains.
  if (options & 0x100) {
    Transfers("CCGains", r.CCGains, 4);
    Heading("CCTracking");
    Value(r.CCTracking[0]);
    for (int32_t i = 1; i < 6; ++i) ValueLine("              ", r.CCTracking[i]);
  } else {
    Heading("CCVmon");
    WriteGain_Protocol(r.CCVmon);
    Heading("CCStim");
    WriteGain_Protocol(r.CCStim[0]);
    for (int32_t i = 1; i < 3; ++i) {
      WriteLine_Protocol("      ");
      WriteGain_Protocol(r.CCStim[i]);
    }
  }
  WriteBool_Protocol("CC-ClippingTest", r.CCClippingTest, true);
  Transfers("G-Leak", r.GLeak, 2);
  Heading("G-Leak FeedThru");
  Value(r.GLeakFeedThru);
  Transfers("V-ref", &r.Vref, 1);
  if (options & 0x4000) Transfers("V-ref_x2", &r.VrefX2, 1);
  Heading("Vp Offset Dac");
  WriteSpan_Protocol(r.VpOffsetDac);
  Heading("Stim to 10pF");
  WriteGain_Protocol(r.StimTo10pF);
  // Boards with a reference gain trim skip R Series and Rs comp tau and write the trim values near
  // the end instead.
  if (!HasRefGainTrim_VxNPanel()) {
    Transfers("R Series", r.RSeries, 4);
    Exponentials("Rs comp tau", r.RsCompTau, 2);
  }
  Transfers("CFastAmp1_10pF", r.CFastAmp1_10pF, 5);
  Transfers("CFastAmp2_10pF", r.CFastAmp2_10pF, 6);
  if (State_VxNTypes.HasCFastHigh) {
    Transfers("CFastAmp1_100pF", r.CFastAmp1_100pF, 5);
    Transfers("CFastAmp2_100pF", r.CFastAmp2_100pF, 6);
  }
  Exponentials("CFastTaus", r.CFastTaus, 6);
  Transfers("CSlow", r.CSlow, 6);
  Exponentials("GSeries", r.GSeries, 4);
  Exponentials("Rs factor", &r.RsFactor, 1);
  Transfers("CSlow to 1 pF", r.CSlowTo1pF, 3);
  Transfers("CSlow to 10 pF", r.CSlowTo10pF, 3);
  External(r);
  DacTests(r);
  Probe(r);
  if (withTrigger) OptionalBool("Trigger test", r.TriggerTest);
  if (withDigitalIO) OptionalBool("Digital-IO test", r.DigitalIOTest);
  if (withNoise) {
    Heading("NoiseTest");
    WriteLn_Protocol();
    WriteLine_Protocol("Noise20 ");
    // Noise is written ×1e15, and the reader scales it by 1e-15.
    WriteRealScaled_Protocol("", r.NoiseTest[0], 1e15, 12, -3);
    WriteLn_Protocol();
    WriteLine_Protocol("Noise100");
    WriteRealScaled_Protocol("", r.NoiseTest[1], 1e15, 12, -3);
    WriteLn_Protocol();
  }
  // The trim DAC is written from entries 2 and 3 and the span from entries 0 and 1, the order in
  // which ModificationsOf stores them.
  if (HasRefGainTrim_VxNPanel()) {
    Heading("RefGainTrimDac ");
    Value(r.RefGainTrim[2]);
    Value(r.RefGainTrim[3]);
    Heading("RefGainTrimSpan ");
    Value(r.RefGainTrim[0]);
    Value(r.RefGainTrim[1]);
  }
  WriteLn_Protocol();
  // A report ends with the error count. A self test ends with "END of SELFTEST", the marker
  // ReadProtocol_VxNProtocol requires.
  if (report)
    WriteErrorNumber_Protocol();
  else
    Heading("END of SELFTEST");
  WriteLn_Protocol();
  Flush_Protocol();
  if (toFile) CloseOutFile_Protocol();
  Buffering_Protocol = WriteToPrinter_Protocol = false;
  // The result reflects only the file error flag; failed tests do not change it.
  return !FileError_Protocol;
}

namespace {

// While the options section is read, a key the file lacks leaves the
// reader where it stood: one missing option section (or key) must not
// leave every later one unread.
bool inOptions = false;

// Outside the options section, a miss leaves the input wherever FindString_Protocol left it.
bool Find(const char* key) {
  if (!inOptions) return FindString_Protocol(S(key));
  const int64_t at = GetInPosition_Protocol();
  const bool fileError = FileError_Protocol;
  if (FindString_Protocol(S(key))) return true;
  SetInPosition_Protocol(at);
  FileError_Protocol = fileError;
  return false;
}

// The key in the current line from the current position on.
bool InLine(const char* key) {
  // A negative position means there is no current line to search.
  if (InPosition_Protocol < 0) return false;
  const char* line = InputLine_Protocol();
  // The start is clamped to the line length, so a position past the end searches an empty tail.
  const size_t from = std::min(static_cast<size_t>(InPosition_Protocol), std::strlen(line));
  const char* at = std::strstr(line + from, key);
  if (at == nullptr) return false;
  // The position moves past the key. In the line " med,  10 kHz: …" the key "med," found at 1 sets
  // the position to 5, where the frequency key is searched next.
  InPosition_Protocol = static_cast<int32_t>(at - line + static_cast<std::ptrdiff_t>(std::strlen(key)));
  return true;
}

template <typename T>
void Read(const char* key, T* entries, int32_t n, bool (*reader)(T&)) {
  // A missing key leaves every entry as it was.
  if (!Find(key)) return;
  for (int32_t i = 0; i < n; ++i) reader(entries[i]);
}

// Limits at the current position of the line: TRUE when the line was there.
void Here(TestValue& v, double scale) { ReadRealValue_Protocol(v, scale); }
// With no further line, v is left untouched and the result is FALSE.
bool NextLine(TestValue& v, double scale) {
  if (!ReadLine_Protocol()) return false;
  ReadRealValue_Protocol(v, scale);
  return true;
}

// The step response: the first limits on the keyword line, the second on
// the next; FALSE when that line is missing.
bool StepResponse(VxNResults& r) {
  // A missing keyword counts as complete; only a missing second line returns FALSE.
  if (!Find("CCStepResponse")) return true;
  Here(r.CCStepResponse[0], 1.0);
  return NextLine(r.CCStepResponse[1], 1.0);
}

void CCStim(VxNResults& r) {
  if (!Find("CCStim")) return;
  ReadGain_Protocol(r.CCStim[0], false);
  for (int32_t i = 1; i < 3; ++i) ReadGain_Protocol(r.CCStim[i], true);
}

void Failed() { WriteLine_TermIO(" failed."); }

// The limits that depend on the board's options; FALSE when a line the
// section needs is missing (it then ends at once).
bool ModificationsOf(VxNResults& r);

// inOptions wraps the whole call, so it is cleared on every return path of ModificationsOf.
bool Modifications(VxNResults& r) {
  inOptions = true;
  const bool complete = ModificationsOf(r);
  inOptions = false;
  return complete;
}

bool ModificationsOf(VxNResults& r) {
  const uint16_t options = HardwareVersion_VxNBase;
  // Each option block is read only when its hardware bit is set and its heading is found; a
  // missing heading skips just that block.
  if ((options & 0x8) && Find("FastCC")) {
    Read("CC FeedThru", &r.CCFeedThru, 1, ReadTransfer_Protocol);
    if (!StepResponse(r)) return false;
    if (Find("CCVmon")) ReadGain_Protocol(r.CCVmon, false);
    CCStim(r);
  }
  if ((options & 0x100) && Find("TrueCC")) {
    if (Find("HF ")) ReadGain_Protocol(r.HFGain, false);
    Read("CC FeedThru", &r.CCFeedThru, 1, ReadTransfer_Protocol);
    if (!StepResponse(r)) return false;
    Read("CCGains", r.CCGains, 4, ReadTransfer_Protocol);
    // CCTrackMax is 5 when the key or its number is missing.
    r.CCTrackMax = 5;
    if (Find("CCTrackMax")) {
      // With the clamp, 7.2 gives 5, -1 gives 0 and 3.4 gives 3.
      double x = 5.0;
      // The record holds six tracking values: the index stays in 0..5.
      if (ExtractValue_Protocol(x, 1.0)) r.CCTrackMax = static_cast<uint8_t>(x < 0.0 ? 0 : x > 5.0 ? 5 : std::lround(x));
    }
    if (Find("CCTracking")) {
      // All six values are cleared first, so entries beyond CCTrackMax are 0.
      for (TestValue& v : r.CCTracking) v = {0.0, 0.0, 0.0};
      Here(r.CCTracking[0], 1.0);
      for (int32_t i = 1; i <= r.CCTrackMax; ++i)
        if (!NextLine(r.CCTracking[i], 1.0)) return false;
    }
    if (Find("TestDac-S&H")) {
      ReadTransfer_Protocol(r.SHTransfer[0]);
      ReadTransfer_Protocol(r.SHTransfer[1]);
      ReadSpan_Protocol(r.SHFeedThru[0]);
      ReadSpan_Protocol(r.SHFeedThru[1]);
      ReadTransfer_Protocol(r.SHTransfer[1]);
    }
    Read("ExtCCStim", &r.External[2], 1, ReadTransfer_Protocol);
  }
  if (options & 0x4000) {
    Read("V-ref_x2", &r.VrefX2, 1, ReadTransfer_Protocol);
    Read("VmonFilter", &r.VmonFilter, 1, ReadTransfer_Protocol);
  }
  r.CCClippingTest = {false, false};
  static const char* const kRisetime[5] = {"VexaN-F1_100kHz_Risetime", "VexaTplus-F1_100kHz_Risetime",
                                           "VexaT-F1_100kHz_Risetime", "VexaTUSB-F1_100kHz_Risetime",
                                           "F1_100kHz_Risetime"};
  // An ADBoard value of 0..3 selects its own rise-time key, and larger values select the generic
  // key.
  if (Find(kRisetime[ADBoard_VxNBase > 3 ? 4 : ADBoard_VxNBase])) ReadRisetime_Protocol(r.F1Risetime);
  if (HasRefGainTrim_VxNPanel()) {
    if (Find("RefGainTrimDac")) {
      Here(r.RefGainTrim[2], 1.0);
      NextLine(r.RefGainTrim[3], 1.0);
    }
    if (Find("RefGainTrimSpan")) {
      Here(r.RefGainTrim[0], 1.0);
      NextLine(r.RefGainTrim[1], 1.0);
    }
  }
  return true;
}

// Reads the sections in the order WriteProtocol_VxNProtocol writes them, each keyed by its
// heading. A missing heading leaves that section's limits unchanged.
void TestResults(VxNMuxResults& mux, VxNResults& r) {
  const int32_t f1 = LastF1Filter_VxNTester() + 1;
  Read("MuxTransfer", mux.Mux, 4, ReadTransfer_Protocol);
  if (Find("Filter1 Response"))
    for (int32_t i = 0; i < f1; ++i) {
      ReadTransfer_Protocol(r.F1Transfer[i]);
      ReadFQ_Protocol(r.F1Response[i]);
    }
  if (Find("Probe Offset Dac")) {
    ReadSpan_Protocol(r.ProbeOffsetDac);
    ReadSpan_Protocol(r.AltProbeOffsetDac);
  }
  Read("Slow Tau", r.SlowTau, 4, ReadExponential_Protocol);
  Read("HF Comp", r.HFComp, 3, ReadTransfer_Protocol);
  if (Find("HF ")) ReadGain_Protocol(r.HFGain, false);
  Read("Probe To IMon1", &r.ProbeToIMon1, 1, ReadTransfer_Protocol);
  Read("Output Amp", r.OutputAmp, 6, ReadTransfer_Protocol);
  Read("Output Amp Filter", r.OutputAmpFilter, f1, ReadTransfer_Protocol);
  Read("Filter 2", r.Filter2, 3, ReadTransfer_Protocol);
  Read("Clipping", &r.Clipping, 1, ReadSpan_Protocol);
  Read("Mux Source", &r.MuxSource, 1, ReadTransfer_Protocol);
  Read("F2 Response", r.F2Response, 6, ReadFQ_Protocol);
  Read("Offset Dac", &r.F2OffsetDac, 1, ReadSpan_Protocol);
  Read("Out 1 pF", &r.Out1pF, 1, ReadTransfer_Protocol);
  Read("Out 10 pF", &r.Out10pF, 1, ReadTransfer_Protocol);
  Read("Auto Zero", &r.AutoZero, 1, ReadFQ_Protocol);
  Read("Stim Buffer", &r.StimBuffer, 1, ReadTransfer_Protocol);
  Read("Stim Scaling", r.StimScaling, 2, ReadTransfer_Protocol);
  Read("Stim Dac And Filter", r.StimDacAndFilter, 2, ReadTransfer_Protocol);
  Read("Stim Filter", r.StimFilter, 2, ReadFQ_Protocol);
  Read("CC FeedThru", &r.CCFeedThru, 1, ReadTransfer_Protocol);
  // Without the line after the step response the rest of the stimulus
  // path is passed over.
  if (StepResponse(r)) {
    if (Find("CCVmon")) ReadGain_Protocol(r.CCVmon, false);
    CCStim(r);
  }
  Read("G-Leak", r.GLeak, 2, ReadTransfer_Protocol);
  if (Find("G-Leak FeedThru")) Here(r.GLeakFeedThru, 1.0);
  Read("V-ref", &r.Vref, 1, ReadTransfer_Protocol);
  Read("Vp Offset Dac", &r.VpOffsetDac, 1, ReadSpan_Protocol);
  if (Find("Stim to 10pF")) ReadGain_Protocol(r.StimTo10pF, true);
  Read("R Series", r.RSeries, 4, ReadTransfer_Protocol);
  Read("Rs comp tau", r.RsCompTau, 2, ReadExponential_Protocol);
  Read("CFastAmp1_10pF", r.CFastAmp1_10pF, 5, ReadTransfer_Protocol);
  Read("CFastAmp2_10pF", r.CFastAmp2_10pF, 6, ReadTransfer_Protocol);
  if (State_VxNTypes.HasCFastHigh) {
    Read("CFastAmp1_100pF", r.CFastAmp1_100pF, 5, ReadTransfer_Protocol);
    Read("CFastAmp2_100pF", r.CFastAmp2_100pF, 6, ReadTransfer_Protocol);
  }
  Read("CFastTaus", r.CFastTaus, 6, ReadExponential_Protocol);
  Read("CSlow", r.CSlow, 6, ReadTransfer_Protocol);
  Read("GSeries", r.GSeries, 4, ReadExponential_Protocol);
  Read("Rs factor", &r.RsFactor, 1, ReadExponential_Protocol);
  Read("CSlow to 1 pF", r.CSlowTo1pF, 3, ReadTransfer_Protocol);
  Read("CSlow to 10 pF", r.CSlowTo10pF, 3, ReadTransfer_Protocol);
  // The keys are the tails common to the heading variants of External. " to Test Input" matches
  // both "Dac1/2 to Test Input" and "Dac-0 to Test Input".
  Read(" to Test Input", &r.External[0], 1, ReadTransfer_Protocol);
  Read(" to Stim Input", &r.External[1], 1, ReadTransfer_Protocol);
  Read("VMon to Adc", &r.External[3], 1, ReadTransfer_Protocol);
  Read("IMon1 to Adc", &r.External[4], 1, ReadTransfer_Protocol);
  Read("IMon2 to Adc", &r.External[5], 1, ReadTransfer_Protocol);
  Read("VMon to VMonAdc", &r.External[6], 2, ReadTransfer_Protocol);
  Read("IMon2 to IMonAdc", &r.External[8], 1, ReadTransfer_Protocol);
  for (int32_t i = 0; i < 18; ++i) {
    if (!Find(kDacKeys[i])) continue;
    DacTest& d = r.DacTests[i];
    // A key that is present resets the record to {0, false, true}. A readable number below 2e9 in
    // magnitude becomes Expected, a bound that keeps lround within int32.
    d = {0, false, true};
    double x = 0.0;
    if (ExtractValue_Protocol(x, 1.0) && std::fabs(x) < 2.0e9) {
      d.Expected = static_cast<int32_t>(std::lround(x));
      d.Passed = false;
    }
  }
  Read("Input10M", &r.Input10M, 1, ReadTransfer_Protocol);
  Read("CMR", &r.CMR, 1, ReadTransfer_Protocol);
  static const char* const kRanges[3] = {"low :", "med :", "high:"};
  // After the heading, each range key is searched in turn, and a missing one leaves that offset
  // unchanged.
  if (Find("Offsets"))
    for (int32_t i = 0; i < 3; ++i)
      if (Find(kRanges[i])) Here(r.ProbeOffsets[i], 1.0);
  // The scale 0.001 reverses the ×1000 applied when writing.
  static const char* const kOut[3] = {"0V:", "5V:", "diff:"};
  if (Find("ProbeOut"))
    for (int32_t i = 0; i < 3; ++i)
      if (Find(kOut[i])) Here(r.ProbeOut[i], 0.001);
  Read("Test1pF", r.Test1pF, 3, ReadTransfer_Protocol);
  Read("Test10pF", r.Test10pF, 3, ReadTransfer_Protocol);
  // Ranges are read in order, four values each. A missing range key or a missing continuation line
  // ends the whole noise section.
  if (Find("Noise"))
    for (int32_t range = 0; range < 3; ++range) {
      if (!Find(kRanges[range])) break;
      Here(r.ProbeNoise[range][0], 1.0);
      bool more = true;
      for (int32_t k = 1; k < 4 && more; ++k) more = NextLine(r.ProbeNoise[range][k], 1.0);
      if (!more) break;
    }
  if (Find("NoiseTest")) {
    if (Find("Noise20")) Here(r.NoiseTest[0], 1e-15);
    if (Find("Noise100")) Here(r.NoiseTest[1], 1e-15);
  }
  // The trigger and digital-IO results are reset on every read.
  r.TriggerTest = {false, false};
  r.DigitalIOTest = {false, false};
}

}  // namespace

bool ReadProtocol_VxNProtocol(StrIn fileName, VxNMuxResults& mux, VxNResults& r, VxNHFResults& hf) {
  const bool notebook = TestWriteMode_ADMeasure != 0;
  // The name is at most high + 1 characters, stopping earlier at a 0.
  const std::string name(fileName.s, strnlen(fileName.s, static_cast<size_t>(fileName.high + 1)));
  if (notebook) WriteLine_TermIO(StrIn::C(("Reading '" + name + "'...").c_str()));
  // The limits count as unloaded until the whole file has been read without a file error.
  r.LimitsLoaded = false;
  if (!OpenInFile_Protocol(fileName)) {
    if (notebook) WriteString_TermIO(" failed.");
    return false;
  }
  // A version mismatch is reported, and the file may still be loaded if the user agrees. It is
  // then rewound so the section searches start from the top.
  if (!FindString_Protocol(RangeVersion_VxNTester)) {
    Failed();
    WriteLine_TermIO("ERROR (5): invalid range file version!");
    WriteLine_TermIO(StrIn::C(("   file: \"" + name + "\"").c_str()));
    WriteLine_TermIO(StrIn::C((std::string("   Tester ") + RangeVersion_VxNTester).c_str()));
    Beep_Alert();
    const std::string question = "ERROR (5): Invalid Version in \"" + name + "\"." + LF_Alert + "Load anyway?";
    if (!YesNo_Alert(StrIn::C(question.c_str()), false)) {
      CloseInFile_Protocol();
      return false;
    }
    Rewind_Protocol();
  }
  if (!FindBeginning_Protocol("CFast Table:", "ERROR (1) reading range file.")) {
    Failed();
    return false;
  }
  static const char* const kCFast[3][2] = {{"med,", "10 kHz"}, {"med,", "30 kHz"}, {"high,", "30 kHz"}};
  // Reads up to three lines after the heading. A line that holds its range key ("med," or "high,")
  // gives the limits after its frequency key into Nominal_VxNMakeAuto[i]; running out of lines
  // ends the loop.
  for (int32_t i = 0; i < 3; ++i) {
    if (!ReadLine_Protocol()) break;
    if (InLine(kCFast[i][0])) GetMinMax_Protocol(S(kCFast[i][1]), Nominal_VxNMakeAuto[i], 1.0);
  }
  if (!FindBeginning_Protocol("HFCal:", "ERROR (2) reading range file.")) {
    Failed();
    return false;
  }
  // HFCal holds limits for med (1) and high (2). Only the upper limit is kept, and it is
  // kNoUpper_Protocol when the key or value is missing.
  for (int32_t range = 1; range <= 2; ++range) {
    TestValue v{0.0, kNoLower_Protocol, kNoUpper_Protocol};
    if (Find(range == 1 ? "med" : "high")) ReadRealValue_Protocol(v, 1.0);
    hf.Range[range].MaxPeakDeviation = v.Upper;
  }
  if (!FindBeginning_Protocol("Test Results:", "ERROR (3) reading range file.")) {
    Failed();
    return false;
  }
  TestResults(mux, r);
  // After a complete options section, the position and file error flag go back to the
  // Modifications heading, so ReadCalibFactors_Protocol reads from there. An incomplete section
  // leaves them where it stopped, and a missing heading is reported without ending the read.
  if (FindBeginning_Protocol("Modifications:", "ERROR (6) reading range file: Modifications not found.")) {
    const int64_t position = GetInPosition_Protocol();
    const bool fileError = FileError_Protocol;
    if (Modifications(r)) {
      SetInPosition_Protocol(position);
      FileError_Protocol = fileError;
    }
  } else {
    Failed();
  }
  ReadCalibFactors_Protocol();
  if (!FindBeginning_Protocol("END of SELFTEST", "ERROR (4) reading range file: end string not found!")) {
    Failed();
    return false;
  }
  CloseInFile_Protocol();
  // Any file error since opening leaves the limits unloaded and the result FALSE.
  r.LimitsLoaded = !FileError_Protocol;
  if (!r.LimitsLoaded)
    Failed();
  else if (notebook)
    WriteString_TermIO(" successful.");
  return r.LimitsLoaded;
}
