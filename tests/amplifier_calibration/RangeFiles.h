// Range files of the amplifier self test as the tests write them: the
// section table of the self-test protocol with limits lines in place of
// value lines, from the limits of a results block. NominalLimits_RangeFiles
// puts limits around the simulated board's nominal values.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTester.h"
#include "measure/Protocol.h"

namespace range_files {

// Wraps a C string as the StrIn that the protocol writers take; every text below goes through it.
inline StrIn S(const char* t) { return StrIn::C(t); }
inline void Line(const char* t) { WriteLine_Protocol(S(t)); }
// Each block writer starts with WriteLn_Protocol, so its limits begin a fresh line under the
// keyword that Line wrote. Gain is written at scale 1; Offset and Noise at scale 1000.
inline void Transfer(const TransferTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Gain ", t.Gain, 1, 9, 3, "");
  WriteLimits_Protocol("  Offset ", t.Offset, 1000, 9, 2, "");
  WriteLimits_Protocol("  Noise ", t.Noise, 1000, 9, 2, "");
}
// A span block has four limits; only Noise differs from Offset in its field width (8 against 9).
inline void Span(const SpanTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Min ", t.Min, 1000, 8, 1, "");
  WriteLimits_Protocol("  Max ", t.Max, 1000, 8, 1, "");
  WriteLimits_Protocol("  Offset ", t.Offset, 1000, 9, 2, "");
  WriteLimits_Protocol("  Noise ", t.Noise, 1000, 8, 2, "");
}
// Fo and Q pairs describe a filter's response; FQ follows a Transfer block in the Filter1 loop and
// stands alone in the F2, stimulus filter and auto-zero sections.
inline void FQ(const FilterTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Fo ", t.Fo, 1, 11, -3, "");
  WriteLimits_Protocol("    Q ", t.Q, 1, 7, 2, "");
}
// Tau is written at scale 1e6; amplitude and base at scale 1.
inline void Exponential(const ExponentialTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Tau ", t.Tau, 1e6, 9, 2, "");
  WriteLimits_Protocol("  Amp ", t.Amplitude, 1, 9, 2, "");
  WriteLimits_Protocol("  Base ", t.Base, 1, 9, 2, "");
}
inline void Risetime(const RisetimeTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Amp ", t.Amp, 1, 11, -3, "");
  WriteLimits_Protocol("    y1 ", t.y1, 1, 11, -3, "");
  WriteLimits_Protocol("    y2 ", t.y2, 1, 11, -3, "");
  WriteLimits_Protocol("    y3 ", t.y3, 1, 11, -3, "");
}
// Limits after the text on the current line.
inline void Limits(const TestValue& v, double scale = 1) { WriteLimits_Protocol(" ", v, scale, 12, -3, ""); }
// Gain writes onto the current line without a preceding WriteLn_Protocol, so it sits next to its
// heading (HF, CCVmon, CCStim).
inline void Gain(const TestValue& v) { WriteLimits_Protocol(" Gain ", v, 1, 9, 3, ""); }
// Writes a blank line, the key, then n entries through write. A single result is passed by address
// with n = 1, and a run inside an array by its first element and a count (External[6] with 2
// writes External[6] and External[7]).
template <typename T, typename F>
void Section(const char* key, const T* entries, int n, F write) {
  WriteLn_Protocol();
  Line(key);
  for (int i = 0; i < n; ++i) write(entries[i]);
}

}  // namespace range_files

// The defaults give a complete file: the Modifications section, all eighteen DAC keywords and a
// TrueCC section if the board's bits have 0x100.
struct RangeFileOptions {
  bool modifications = true;  // the "Modifications:" section
  int skipDacKey = -1;        // a DAC keyword left out
  std::string trackMax = "";  // the number after "CCTrackMax" (0x100 boards)
  // The option sections written, of those the board's option bits call
  // for: 0x8 "FastCC", 0x100 "TrueCC", 0x4000 "V-ref_x2".
  uint16_t optionSections = 0x100;
};

// The range file of the block's limits (F1 settings and options of the
// present board).
inline void WriteRangeFile_RangeFiles(const char* name, const VxNMuxResults& mux, const VxNResults& r,
                                      const VxNHFResults& hf, const RangeFileOptions& o = RangeFileOptions()) {
  using namespace range_files;
  // The number of F1 filters on the present board, used both for the Filter1 Response pairs and
  // for the Output Amp Filter section.
  const int f1 = LastF1Filter_VxNTester() + 1;
  Buffering_Protocol = true;
  // ASSERT_TRUE in a void function returns at once on failure, so nothing below is written if the
  // file cannot be opened.
  ASSERT_TRUE(OpenOutFile_Protocol(S(name)));
  // The range-file version line comes first, before any table.
  Line(RangeVersion_VxNTester);
  Line("CFast Table:");
  // The limits follow the frequency directly (a colon would end them).
  Line(" med,  10 kHz"), Limits(Nominal_VxNMakeAuto[0]);
  Line(" med,  30 kHz"), Limits(Nominal_VxNMakeAuto[1]);
  Line(" high, 30 kHz"), Limits(Nominal_VxNMakeAuto[2]);
  Line("HFCal:");
  // Only the third field of TestValue carries the range's maximum peak deviation; the other two
  // are zero.
  Line(" med"), Limits(TestValue{0, 0, hf.Range[1].MaxPeakDeviation});
  Line(" high"), Limits(TestValue{0, 0, hf.Range[2].MaxPeakDeviation});
  Line("Test Results:");
  Section("MuxTransfer", mux.Mux, 4, Transfer);
  WriteLn_Protocol(), Line("Filter1 Response");
  // Each filter gets a transfer block followed directly by its Fo/Q block, all under the single
  // Filter1 Response heading.
  for (int i = 0; i < f1; ++i) Transfer(r.F1Transfer[i]), FQ(r.F1Response[i]);
  WriteLn_Protocol(), Line("Probe Offset Dac"), Span(r.ProbeOffsetDac), Span(r.AltProbeOffsetDac);
  Section("Slow Tau", r.SlowTau, 4, Exponential);
  Section("HF Comp", r.HFComp, 3, Transfer);
  WriteLn_Protocol(), Line("HF "), Gain(r.HFGain);
  Section("Probe To IMon1", &r.ProbeToIMon1, 1, Transfer);
  Section("Output Amp", r.OutputAmp, 6, Transfer);
  Section("Output Amp Filter", r.OutputAmpFilter, f1, Transfer);
  Section("Filter 2", r.Filter2, 3, Transfer);
  Section("Clipping", &r.Clipping, 1, Span);
  Section("Mux Source", &r.MuxSource, 1, Transfer);
  Section("F2 Response", r.F2Response, 6, FQ);
  Section("Offset Dac", &r.F2OffsetDac, 1, Span);
  Section("Out 1 pF", &r.Out1pF, 1, Transfer);
  Section("Out 10 pF", &r.Out10pF, 1, Transfer);
  Section("Auto Zero", &r.AutoZero, 1, FQ);
  Section("Stim Buffer", &r.StimBuffer, 1, Transfer);
  Section("Stim Scaling", r.StimScaling, 2, Transfer);
  Section("Stim Dac And Filter", r.StimDacAndFilter, 2, Transfer);
  Section("Stim Filter", r.StimFilter, 2, FQ);
  Section("CC FeedThru", &r.CCFeedThru, 1, Transfer);
  WriteLn_Protocol(), Line("CCStepResponse"), Limits(r.CCStepResponse[0]);
  Line("              "), Limits(r.CCStepResponse[1]);
  WriteLn_Protocol(), Line("CCVmon"), Gain(r.CCVmon);
  WriteLn_Protocol(), Line("CCStim"), Gain(r.CCStim[0]);
  Line("      "), Gain(r.CCStim[1]);
  Line("      "), Gain(r.CCStim[2]);
  Section("G-Leak", r.GLeak, 2, Transfer);
  WriteLn_Protocol(), Line("G-Leak FeedThru"), Limits(r.GLeakFeedThru);
  Section("V-ref", &r.Vref, 1, Transfer);
  Section("Vp Offset Dac", &r.VpOffsetDac, 1, Span);
  // Unlike the other Gain headings, the gain here is put on the line after its heading.
  WriteLn_Protocol(), Line("Stim to 10pF"), WriteLn_Protocol(), Gain(r.StimTo10pF);
  Section("R Series", r.RSeries, 4, Transfer);
  Section("Rs comp tau", r.RsCompTau, 2, Exponential);
  Section("CFastAmp1_10pF", r.CFastAmp1_10pF, 5, Transfer);
  Section("CFastAmp2_10pF", r.CFastAmp2_10pF, 6, Transfer);
  // The 100 pF CFast sections appear only for a board whose state reports HasCFastHigh.
  if (State_VxNTypes.HasCFastHigh) {
    Section("CFastAmp1_100pF", r.CFastAmp1_100pF, 5, Transfer);
    Section("CFastAmp2_100pF", r.CFastAmp2_100pF, 6, Transfer);
  }
  Section("CFastTaus", r.CFastTaus, 6, Exponential);
  Section("CSlow", r.CSlow, 6, Transfer);
  Section("GSeries", r.GSeries, 4, Exponential);
  Section("Rs factor", &r.RsFactor, 1, Exponential);
  Section("CSlow to 1 pF", r.CSlowTo1pF, 3, Transfer);
  Section("CSlow to 10 pF", r.CSlowTo10pF, 3, Transfer);
  Section("Dac-0 to Test Input", &r.External[0], 1, Transfer);
  Section("Dac-1 to Stim Input", &r.External[1], 1, Transfer);
  Section("VMon to Adc-0", &r.External[3], 1, Transfer);
  Section("IMon1 to Adc-1", &r.External[4], 1, Transfer);
  Section("IMon2 to Adc-2", &r.External[5], 1, Transfer);
  Section("VMon to VMonAdc", &r.External[6], 2, Transfer);
  Section("IMon2 to IMonAdc", &r.External[8], 1, Transfer);
  // The keywords are padded to thirteen characters so any expected value appended below starts in
  // the same column.
  static const char* const kDac[18] = {"DacTest-IC4A ", "DacTest-IC4B ", "DacTest-IC7A ", "DacTest-IC7B ",
                                       "DacTest-IC8A ", "DacTest-IC8B ", "DacTest-IC12A", "DacTest-IC12B",
                                       "DacTest-IC25A", "DacTest-IC25B", "DacTest-IC34A", "DacTest-IC34B",
                                       "DacTest-IC41A", "DacTest-IC41B", "DacTest-IC50A", "DacTest-IC50B",
                                       "DacTest-IC56A", "DacTest-IC56B"};
  WriteLn_Protocol();
  for (int i = 0; i < 18; ++i) {
    // With the default of -1 no keyword is skipped; an index from 0 to 17 leaves that keyword out,
    // giving a file with one DAC entry missing.
    if (i == o.skipDacKey) continue;
    Line(kDac[i]);
    // A nonzero Expected count is appended after a space; a zero leaves the keyword bare.
    if (r.DacTests[i].Expected != 0) WriteString_Protocol(S((" " + std::to_string(r.DacTests[i].Expected)).c_str()));
  }
  Section("VexaN: Input10M", &r.Input10M, 1, Transfer);
  Section("CMR", &r.CMR, 1, Transfer);
  WriteLn_Protocol(), Line("Offsets - low :"), Limits(r.ProbeOffsets[0]);
  Line("        - med :"), Limits(r.ProbeOffsets[1]);
  Line("        - high:"), Limits(r.ProbeOffsets[2]);
  // ProbeOut limits are scaled by 1000, unlike the probe offsets above them.
  WriteLn_Protocol(), Line("ProbeOut -   0V:"), Limits(r.ProbeOut[0], 1000);
  Line("         -   5V:"), Limits(r.ProbeOut[1], 1000);
  Line("         - diff:"), Limits(r.ProbeOut[2], 1000);
  Section("Test1pF", r.Test1pF, 3, Transfer);
  Section("Test10pF", r.Test10pF, 3, Transfer);
  static const char* const kNoise[3] = {"Noise   - low :", "        - med :", "        - high:"};
  WriteLn_Protocol();
  // Three ranges of four limits each: the first on the range's keyword line, the other three on
  // blank-padded continuation lines.
  for (int range = 0; range < 3; ++range) {
    Line(kNoise[range]), Limits(r.ProbeNoise[range][0]);
    for (int k = 1; k < 4; ++k) Line("               "), Limits(r.ProbeNoise[range][k]);
  }
  WriteLn_Protocol(), Line("NoiseTest");
  // Noise limits are written at scale 1e15.
  Line("Noise20 "), Limits(r.NoiseTest[0], 1e15);
  Line("Noise100"), Limits(r.NoiseTest[1], 1e15);
  // With modifications off, the option sections and the risetime entry are all left out and the
  // file goes straight to its end line.
  if (o.modifications) {
    WriteLn_Protocol(), Line("Modifications:");
    // A section is written only when both the board's HardwareVersion and the options have its
    // bit: for example hardware 0x4108 with the default 0x100 writes TrueCC alone.
    const uint16_t sections = HardwareVersion_VxNBase & o.optionSections;
    if (sections & 0x8) {
      Line("FastCC");
      // FastCC repeats the current-clamp blocks of the main table under its own heading.
      Section("CC FeedThru", &r.CCFeedThru, 1, Transfer);
      WriteLn_Protocol(), Line("CCStepResponse"), Limits(r.CCStepResponse[0]);
      Line("              "), Limits(r.CCStepResponse[1]);
      WriteLn_Protocol(), Line("CCVmon"), Gain(r.CCVmon);
      WriteLn_Protocol(), Line("CCStim"), Gain(r.CCStim[0]);
      Line("      "), Gain(r.CCStim[1]);
      Line("      "), Gain(r.CCStim[2]);
    }
    if (sections & 0x100) {
      Line("TrueCC");
      Line("CCTrackMax");
      // The trackMax text follows a space; with the default empty string only the space is written
      // after CCTrackMax.
      WriteString_Protocol(S((" " + o.trackMax).c_str()));
      Line("CCTracking"), Limits(r.CCTracking[0]);
      for (int i = 1; i < 6; ++i) Line("          "), Limits(r.CCTracking[i]);
    }
    if (sections & 0x4000) {
      Line("V-ref_x2"), Transfer(r.VrefX2);
      Section("VmonFilter", &r.VmonFilter, 1, Transfer);
    }
    static const char* const kRisetime[5] = {"VexaN-F1_100kHz_Risetime", "VexaTplus-F1_100kHz_Risetime",
                                             "VexaT-F1_100kHz_Risetime", "VexaTUSB-F1_100kHz_Risetime",
                                             "F1_100kHz_Risetime"};
    // AD board kinds 0 to 3 pick their own risetime keyword; every kind above 3 shares the generic
    // F1_100kHz_Risetime.
    Line(kRisetime[ADBoard_VxNBase > 3 ? 4 : ADBoard_VxNBase]), Risetime(r.F1Risetime);
  }
  WriteLn_Protocol(), Line("END of SELFTEST");
  // Buffered lines reach the file only on this flush, and buffering is switched off after the file
  // is closed.
  Flush_Protocol();
  CloseOutFile_Protocol();
  Buffering_Protocol = false;
  // A write failure anywhere in the file shows up here as FileError_Protocol.
  ASSERT_FALSE(FileError_Protocol);
}

// Every limit of the block set around a value (relative tolerance), the
// values themselves at the nominal.
inline void Around(TestValue& v, double nominal, double tolerance) {
  // The tolerance is added and subtracted as is: nominal 1.0 with tolerance 0.05 gives limits 0.95
  // and 1.05. Inside LayerFixture and its tests the static LayerFixture::Around hides this
  // function and scales the tolerance by the nominal instead.
  v.Value = nominal;
  v.Lower = nominal - tolerance;
  v.Upper = nominal + tolerance;
}
