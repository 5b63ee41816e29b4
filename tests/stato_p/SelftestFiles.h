// The range files of the Stato P self test as a test writes them into its
// folder: the version line, "Test Results:", every section of the protocol
// with limits lines in place of its value lines, and the end marker. From
// the limits of Results_StPProtocol, or open limits everywhere, or those
// with one limit a head 2.5 % high in current range 6 misses (at most 0.99).
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "measure/Protocol.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPProtocol.h"
#include "records/StatoTypes.h"

namespace selftest_files {

// Writes one transfer entry: a line end, then its gain, offset and noise limits. The numeric
// arguments go to WriteLimits_Protocol as they stand. Offset and noise take 1000 where gain takes
// 1.
inline void Transfer(const TransferTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Gain ", t.Gain, 1, 9, 3, "");
  WriteLimits_Protocol("  Offset ", t.Offset, 1000, 9, 2, "");
  WriteLimits_Protocol("  Noise ", t.Noise, 1000, 9, 2, "");
}
// Takes the same form as Transfer, for an offset DAC entry. Dac comes first, and Noise takes a
// width of 7 instead of 9.
inline void OffsetDac(const OffsetDacTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Dac ", t.Dac, 1, 9, 3, "");
  WriteLimits_Protocol("  Offset ", t.Offset, 1000, 9, 2, "");
  WriteLimits_Protocol("  Noise ", t.Noise, 1000, 7, 2, "");
}
// Writes an exponential entry and its filter entry, each after its own line end. Tau takes the
// factor 1e6, and Fo takes -3 as its last numeric argument.
inline void Pair(const ExponentialTest& e, const FilterTest& f) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Tau ", e.Tau, 1e6, 9, 2, "");
  WriteLimits_Protocol("  Amp ", e.Amplitude, 1, 9, 2, "");
  WriteLimits_Protocol("  Base ", e.Base, 1, 9, 2, "");
  WriteLn_Protocol();
  WriteLimits_Protocol(" Fo ", f.Fo, 1, 11, -3, "");
  WriteLimits_Protocol("    Q ", f.Q, 1, 7, 2, "");
}
// Writes a single TestValue under its own key line. With blank false, no line end comes first. The
// 10VRef section and the six SubtrDacFactor feedback lines use this.
inline void Value(const char* key, const TestValue& v, bool blank = true) {
  if (blank) WriteLn_Protocol();
  WriteLine_Protocol(StrIn::C(key));
  WriteLimits_Protocol(" ", v, 1, 12, -3, "");
}
// Writes the key once, then the entries from from to to with both ends included. A call with 0, 3
// writes four entries. If from is above to, only the key line appears.
template <typename T, typename F>
void Items(const char* key, const T* entries, int from, int to, F write) {
  WriteLn_Protocol();
  WriteLine_Protocol(StrIn::C(key));
  for (int i = from; i <= to; ++i) write(entries[i]);
}

}  // namespace selftest_files

// The range file of the limits in Results_StPProtocol.
inline void WriteRangeFile_SelftestFiles(const char* name) {
  using namespace selftest_files;
  // Only reads the record, so the file carries whatever limits Results_StPProtocol holds at the
  // time of the call.
  const StatoPTestResults& r = Results_StPProtocol;
  const char letter = State_StatoTypes.BoardVersion;
  // The CurrentOutFactor and CurrentOffsetDac sections cover only the board's own current ranges.
  // They run from the MaxCurrentRange index up to the MinCurrentRange index, both taken for the
  // board letter in State_StatoTypes.
  const int first = MaxCurrentRange_StPPanel(letter), last = MinCurrentRange_StPPanel(letter);
  // Buffering is switched on before the file opens and off only after it closes. A failed ASSERT
  // in this function returns at once and writes no further sections.
  Buffering_Protocol = true;
  ASSERT_TRUE(OpenOutFile_Protocol(StrIn::C(name)));
  WriteLine_Protocol(StrIn::C(kVersionText_StPProtocol));
  WriteLine_Protocol("Test Results:");
  Items("MuxTransfer", r.MuxTransfer, 0, 3, Transfer);
  Value("10VRef", r.Ref10V, false);
  Items("InitDacFactor", r.InitDacFactor, 0, 1, Transfer);
  Items("InitSubtrDacFactor", r.InitSubtrDacFactor, 0, 1, Transfer);
  Items("StimScale", r.StimScale, 0, 3, Transfer);
  Items("StimFilter", r.StimFilter, 0, 7, Transfer);
  // Writes the key once, then n exponential/filter pairs from index 0, pairing e[i] with f[i].
  auto pairs = [](const char* key, const ExponentialTest* e, const FilterTest* f, int n) {
    WriteLn_Protocol();
    WriteLine_Protocol(StrIn::C(key));
    for (int i = 0; i < n; ++i) Pair(e[i], f[i]);
  };
  pairs("StimFilterFreq", r.StimFilterFreq, r.StimFilterFo, 8);
  Value("InternalGround", r.InternalGround);
  Items("WorkingElectrodeOffsetDac", r.WorkingElectrodeOffsetDac, 0, 2, OffsetDac);
  Items("CurrentOutputAmplifier", r.CurrentOutputAmplifier, 0, 3, Transfer);
  Items("CurrentOutFactor", r.CurrentOutFactor, first, last, Transfer);
  Items("CurrentOffsetDac", r.CurrentOffsetDac, first, last, OffsetDac);
  Items("VoltageOutputAmplifier", r.VoltageOutputAmplifier, 0, 3, Transfer);
  Items("OffsetVoltageAmplifierDac", r.OffsetVoltageAmplifierDac, 0, 3, OffsetDac);
  Items("CurrentFilter", r.CurrentFilter, 0, 6, Transfer);
  pairs("CurrentFilterFreq", r.CurrentFilterFreq, r.CurrentFilterFo, 7);
  Items("VoltageFilter", r.VoltageFilter, 0, 6, Transfer);
  pairs("VoltageFilterFreq", r.VoltageFilterFreq, r.VoltageFilterFo, 7);
  Value("InitDacOffset", r.InitDacOffset);
  Value("SubtrDacOffset", r.SubtrDacOffset);
  Value("CoAmpOffsetPerUnit", r.CoAmpOffsetPerUnit);
  Items("ControlAmpOffsetDac_Pot", r.ControlAmpOffsetDac_Pot, 0, 2, OffsetDac);
  Items("ControlAmpOffsetDac_Gal", r.ControlAmpOffsetDac_Gal, 0, 2, OffsetDac);
  pairs("ControlAmplifierFreq", r.ControlAmplifierFreq, r.ControlAmplifierFo, 8);
  Items("ClampGain", r.ClampGain, 0, 8, Transfer);
  Items("IRCompGain", r.IRCompGain, 0, 7, Transfer);
  Value("IRCompFixOffset", r.IRCompFixOffset);
  WriteLn_Protocol();
  WriteLine_Protocol("SubtrDacFactor");
  // Six lines go under the single SubtrDacFactor key. i / 3 picks the row and i % 3 picks the
  // label and column. For example, i = 5 writes SubtrDacFactor[1][2] with the 500kOhm label.
  static const char* const kFeedback[3] = {"   Feedback = 50Ohm ", "   Feedback = 5kOhm ", "   Feedback = 500kOhm "};
  for (int i = 0; i < 6; ++i) Value(kFeedback[i % 3], r.SubtrDacFactor[i / 3][i % 3], false);
  Value("CMR1", r.CMR1);
  Value("CMR2", r.CMR2);
  Value("MeasuredVoltOffDac", r.MeasuredVoltOffDac);
  Value("OCPOffsetDac", r.OCPOffsetDac);
  WriteLn_Protocol();
  // The end marker follows the last section, after its own line end.
  WriteLine_Protocol("END of SELFTEST");
  // The output is flushed before the file is closed, and FileError_Protocol is checked only after
  // both.
  Flush_Protocol();
  CloseOutFile_Protocol();
  Buffering_Protocol = false;
  ASSERT_FALSE(FileError_Protocol);
}

// narrow, when given, sets limits of its own into the open ones before the
// file is written.
inline void WriteLimitFile_SelftestFiles(const char* name, bool missed,
                                         void (*narrow)(StatoPTestResults&) = nullptr) {
  // Resets the record before its limits are opened. The second reset after writing leaves the
  // module's results as a fresh start for the code that follows.
  InitModule_StPProtocol();
  // Open limits everywhere: every entry of the record is a TestValue but
  // the found flags of the offset DAC entries, which a range file does not
  // carry.
  StatoPTestResults& r = Results_StPProtocol;
  // The comma operator sets both limits in one statement.
  auto open = [](TestValue& v) { v.Lower = kNoLower_Protocol, v.Upper = kNoUpper_Protocol; };
  auto all = [&open](auto& entries) {
    for (auto& e : entries) {
      // Each entry is walked as an array of TestValue. The count is sizeof the entry divided by
      // sizeof(TestValue), so integer division drops any remainder smaller than one TestValue.
      TestValue* v = reinterpret_cast<TestValue*>(&e);
      for (size_t k = 0; k < sizeof e / sizeof(TestValue); ++k) open(v[k]);
    }
  };
  all(r.MuxTransfer), all(r.InitDacFactor), all(r.InitSubtrDacFactor), all(r.StimScale), all(r.StimFilter);
  all(r.StimFilterFreq), all(r.StimFilterFo), all(r.WorkingElectrodeOffsetDac), all(r.CurrentOutputAmplifier);
  all(r.CurrentOutFactor), all(r.CurrentOffsetDac), all(r.CurrentFilter), all(r.CurrentFilterFreq);
  all(r.CurrentFilterFo), all(r.VoltageFilter), all(r.VoltageFilterFreq), all(r.VoltageFilterFo);
  all(r.VoltageOutputAmplifier), all(r.OffsetVoltageAmplifierDac), all(r.ControlAmpOffsetDac_Pot);
  all(r.ControlAmpOffsetDac_Gal), all(r.ControlAmplifierFreq), all(r.ControlAmplifierFo), all(r.ClampGain);
  // SubtrDacFactor is two-dimensional, so each row is passed on its own and all walks that row's
  // entries.
  all(r.IRCompGain), all(r.SubtrDacFactor[0]), all(r.SubtrDacFactor[1]);
  // These single values are not arrays, so each is opened on its own.
  for (TestValue* v : {&r.Ref10V, &r.InitDacOffset, &r.InternalGround, &r.CoAmpOffsetPerUnit, &r.IRCompFixOffset,
                       &r.SubtrDacOffset, &r.CMR1, &r.CMR2, &r.MeasuredVoltOffDac, &r.OCPOffsetDac})
    open(*v);
  // The one upper limit of 0.99 on current range 6's gain is the limit that a head set 2.5 % high,
  // with a gain of about 1.025, lies above.
  if (missed) r.CurrentOutFactor[6].Gain.Upper = 0.99;
  // narrow runs after the open limits and after missed, so it can override either of them.
  if (narrow) narrow(r);
  WriteRangeFile_SelftestFiles(name);
  InitModule_StPProtocol();
}
