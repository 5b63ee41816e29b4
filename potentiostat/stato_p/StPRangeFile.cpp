// Range files of the Stato P self test.
#include "potentiostat/stato_p/StPRangeFile.h"

#include <cmath>
#include <cstddef>

#include "measure/Protocol.h"
#include "potentiostat/stato_p/StPPanel.h"

namespace {

// ---- the nominal limits ----

void Around(TestValue& v, double value, double tolerance) {
  // Sets symmetric limits: Around(v, 10.0, 0.05) gives 9.95 to 10.05.
  v.Lower = value - tolerance;
  v.Upper = value + tolerance;
}
void Open(TestValue& v) {
  // kNoLower_Protocol and kNoUpper_Protocol mark sides without a limit.
  v.Lower = kNoLower_Protocol;
  v.Upper = kNoUpper_Protocol;
}
// Every test value of the entries (the found flag of an offset DAC entry,
// which a range file does not carry, follows its test values).
template <class T, size_t N>
void OpenAll(T (&entries)[N]) {
  for (T& e : entries) {
    // sizeof(T) / sizeof(TestValue) counts the whole TestValues in an entry, walked from its first
    // byte.
    TestValue* v = reinterpret_cast<TestValue*>(&e);
    for (size_t k = 0; k < sizeof(T) / sizeof(TestValue); ++k) Open(v[k]);
  }
}
void Gains(TransferTest* t, int from, int to, double gain, double relative) {
  // The tolerance is relative to the size of the gain: gain 100 with 0.01 gives 99 to 101.
  for (int i = from; i <= to; ++i) Around(t[i].Gain, gain, relative * std::fabs(gain));
}
void Dacs(OffsetDacTest* t, int from, int to, double code, double tolerance) {
  // The tolerance is an absolute code: Dacs(t, 0, 2, 2047, 20) allows 2027 to 2067 for entries 0,
  // 1 and 2.
  for (int i = from; i <= to; ++i) Around(t[i].Dac, code, tolerance);
}
// Filters of these corners: time constant and corner within 15 %.
void Corners(ExponentialTest* e, FilterTest* f, const double* corners, int n) {
  // Only the first n entries get limits; the rest keep the limits they had.
  for (int i = 0; i < n; ++i) {
    // Example: a 20 Hz corner gives tau = 1/(2π·20) ≈ 7.96 ms, allowed about ±1.19 ms, and Fo from
    // 17 to 23 Hz.
    const double tau = 1.0 / (2.0 * M_PI * corners[i]);
    Around(e[i].Tau, tau, 0.15 * tau);
    Around(f[i].Fo, corners[i], 0.15 * corners[i]);
  }
}

// ---- the file ----

void Transfer(const TransferTest& t) {
  // Each entry starts a new line with its gain, offset and noise limits.
  WriteLn_Protocol();
  WriteLimits_Protocol(" Gain ", t.Gain, 1, 9, 3, "");
  WriteLimits_Protocol("  Offset ", t.Offset, 1000, 9, 2, "");
  WriteLimits_Protocol("  Noise ", t.Noise, 1000, 9, 2, "");
}
void OffsetDac(const OffsetDacTest& t) {
  WriteLn_Protocol();
  WriteLimits_Protocol(" Dac ", t.Dac, 1, 9, 3, "");
  WriteLimits_Protocol("  Offset ", t.Offset, 1000, 9, 2, "");
  WriteLimits_Protocol("  Noise ", t.Noise, 1000, 7, 2, "");
}
void Pair(const ExponentialTest& e, const FilterTest& f) {
  // A pair spans two lines: the exponential fit, then the filter corner and Q.
  WriteLn_Protocol();
  WriteLimits_Protocol(" Tau ", e.Tau, 1e6, 9, 2, "");
  WriteLimits_Protocol("  Amp ", e.Amplitude, 1, 9, 2, "");
  WriteLimits_Protocol("  Base ", e.Base, 1, 9, 2, "");
  WriteLn_Protocol();
  WriteLimits_Protocol(" Fo ", f.Fo, 1, 11, -3, "");
  WriteLimits_Protocol("    Q ", f.Q, 1, 7, 2, "");
}
void Value(const char* key, const TestValue& v, bool blank = true) {
  // The blank line is left out after the multiplexer lines and between the subtraction factor
  // lines.
  if (blank) WriteLn_Protocol();
  WriteLine_Protocol(StrIn::C(key));
  WriteLimits_Protocol(" ", v, 1, 12, -3, "");
}
template <typename T, typename F>
void Items(const char* key, const T* entries, int from, int to, F write) {
  // from and to are inclusive entry indices.
  WriteLn_Protocol();
  WriteLine_Protocol(StrIn::C(key));
  for (int i = from; i <= to; ++i) write(entries[i]);
}
void Pairs(const char* key, const ExponentialTest* e, const FilterTest* f, int n) {
  WriteLn_Protocol();
  WriteLine_Protocol(StrIn::C(key));
  for (int i = 0; i < n; ++i) Pair(e[i], f[i]);
}

}  // namespace

void NominalLimits_StPRangeFile(StatoPTestResults& r, bool secondChannel) {
  // Every field is opened first, so any entry without a nominal value below carries no limits.
  OpenAll(r.MuxTransfer), OpenAll(r.InitDacFactor), OpenAll(r.InitSubtrDacFactor), OpenAll(r.StimScale);
  OpenAll(r.StimFilter), OpenAll(r.StimFilterFreq), OpenAll(r.StimFilterFo), OpenAll(r.WorkingElectrodeOffsetDac);
  OpenAll(r.CurrentOutputAmplifier), OpenAll(r.CurrentOutFactor), OpenAll(r.CurrentOffsetDac);
  OpenAll(r.CurrentFilter), OpenAll(r.CurrentFilterFreq), OpenAll(r.CurrentFilterFo), OpenAll(r.VoltageFilter);
  OpenAll(r.VoltageFilterFreq), OpenAll(r.VoltageFilterFo), OpenAll(r.VoltageOutputAmplifier);
  OpenAll(r.OffsetVoltageAmplifierDac), OpenAll(r.ControlAmpOffsetDac_Pot), OpenAll(r.ControlAmpOffsetDac_Gal);
  OpenAll(r.ControlAmplifierFreq), OpenAll(r.ControlAmplifierFo), OpenAll(r.ClampGain), OpenAll(r.IRCompGain);
  OpenAll(r.SubtrDacFactor[0]), OpenAll(r.SubtrDacFactor[1]);
  for (TestValue* v : {&r.Ref10V, &r.InitDacOffset, &r.InternalGround, &r.CoAmpOffsetPerUnit, &r.IRCompFixOffset,
                       &r.SubtrDacOffset, &r.CMR1, &r.CMR2, &r.MeasuredVoltOffDac, &r.OCPOffsetDac})
    Open(*v);

  // The measuring side, on every board: multiplexer, reference, DACs,
  // stimulus path, current and voltage outputs with their filters.
  Around(r.MuxTransfer[0].Gain, 1.0, 0.005);
  Around(r.MuxTransfer[0].Offset, 0.0, 0.005);
  Around(r.MuxTransfer[0].Noise, 0.0, 0.001);
  Around(r.MuxTransfer[1].Gain, 1.0, 0.005);
  // Entries 2 and 3 of the multiplexer expect a gain of 100, within 99 to 101.
  Gains(r.MuxTransfer, 2, 3, 100.0, 0.01);
  Around(r.Ref10V, 10.0, 0.05);
  Around(r.InitDacFactor[0].Gain, -1.024, 0.01);
  Around(r.InitDacFactor[1].Gain, 1.024, 0.01);
  // The subtraction DAC factors are the inverses of the init DAC factors with the same signs,
  // about -0.977 and 0.977, each within an absolute 0.01.
  Around(r.InitSubtrDacFactor[0].Gain, -1.0 / 1.024, 0.01);
  Around(r.InitSubtrDacFactor[1].Gain, 1.0 / 1.024, 0.01);
  // The /500 input puts the 5 V test amplitude on the multiplexer as 10 mV,
  // some 32 converter steps, and the cycle average keeps whole steps: that
  // range's gain is good to a step in 32.
  Gains(r.StimScale, 0, 2, 1.0, 0.01);
  Gains(r.StimScale, 3, 3, 1.0, 0.03);
  Gains(r.StimFilter, 0, 7, 1.0, 0.01);
  const double filters[5] = {20, 600, 2000, 6000, 20000};
  // Only the first five of eight stimulus filters get corners, so entries 5..7 stay open.
  Corners(r.StimFilterFreq, r.StimFilterFo, filters, 5);
  Around(r.InternalGround, 0.0, 0.005);
  Dacs(r.WorkingElectrodeOffsetDac, 0, 2, 2047, 20);
  Gains(r.CurrentOutputAmplifier, 0, 3, 1.0, 0.01);
  // Ranges 2..11 are the ones the protocol table and Write_StPRangeFile carry.
  Gains(r.CurrentOutFactor, 2, 11, 1.0, 0.01);
  Dacs(r.CurrentOffsetDac, 2, 11, 2047, 40);
  Gains(r.CurrentFilter, 0, 6, 1.0, 0.01);
  Gains(r.VoltageFilter, 0, 6, 1.0, 0.01);
  Corners(r.CurrentFilterFreq, r.CurrentFilterFo, filters, 5);
  Corners(r.VoltageFilterFreq, r.VoltageFilterFo, filters, 5);
  Gains(r.VoltageOutputAmplifier, 0, 3, 1.0, 0.01);
  Dacs(r.OffsetVoltageAmplifierDac, 0, 3, 2047, 70);
  // Subtraction: 3200 codes per volt, the feedback resistance in ohms.
  Around(r.SubtrDacFactor[0][0], 50.0, 0.5);
  Around(r.SubtrDacFactor[0][1], 5000.0, 50.0);
  Around(r.SubtrDacFactor[0][2], 500000.0, 5000.0);
  // The first channel checks its control side. The second checks fixed CMR and offset codes and
  // leaves the control-side fields and subtraction row 1 open.
  if (!secondChannel) {
    // The control side of the first board.
    for (TestValue* v : {&r.CMR1, &r.CMR2, &r.MeasuredVoltOffDac, &r.OCPOffsetDac}) Around(*v, 0.0, 0.5);
    for (TestValue& v : r.SubtrDacFactor[1]) Around(v, 1.0, 0.01);
    Around(r.CoAmpOffsetPerUnit, 5e-6, 1e-6);
    Dacs(r.ControlAmpOffsetDac_Pot, 0, 2, 2047, 20);
    Dacs(r.ControlAmpOffsetDac_Gal, 0, 2, 2047, 20);
    const double bandwidths[6] = {30, 100, 1000, 3000, 10000, 30000};
    // There are six control bandwidths for eight entries, so entries 6 and 7 stay open.
    Corners(r.ControlAmplifierFreq, r.ControlAmplifierFo, bandwidths, 6);
    Around(r.ClampGain[0].Gain, 1.0, 0.01);
    // Clamp gain i expects 0.5 + (32i - 16)/320, so i = 1 gives 0.55 and i = 8 gives 1.25, within
    // an absolute 0.01.
    for (int i = 1; i < 9; ++i) Around(r.ClampGain[i].Gain, 0.5 + (32 * i - 16) * 0.1 / 32.0, 0.01);
    Around(r.IRCompFixOffset, 2047, 20);
    // IR compensation gain i expects i/8, so i = 0 gives 0 and i = 4 gives 0.5.
    for (int i = 0; i < 8; ++i) Around(r.IRCompGain[i].Gain, 512.0 * i / 4096.0, 0.01);
  } else {
    Around(r.CMR1, 1500, 3);
    Around(r.CMR2, 2600, 3);
    Around(r.MeasuredVoltOffDac, 2047, 20);
    Around(r.OCPOffsetDac, 127, 2);
  }
}

// Writes the limits in the layout Read_StPProtocol reads: version text, start marker, the sections
// in the order of its table, then the end marker.
bool Write_StPRangeFile(StrIn name, const StatoPTestResults& r, char boardVersion) {
  const int first = MaxCurrentRange_StPPanel(boardVersion), last = MinCurrentRange_StPPanel(boardVersion);
  // The caller's buffering setting is restored on both the failure return and the normal return.
  const bool buffering = Buffering_Protocol;
  Buffering_Protocol = true;
  if (!OpenOutFile_Protocol(name)) {
    Buffering_Protocol = buffering;
    return false;
  }
  WriteLine_Protocol(StrIn::C(kVersionText_StPProtocol));
  WriteLine_Protocol("Test Results:");
  Items("MuxTransfer", r.MuxTransfer, 0, 3, Transfer);
  Value("10VRef", r.Ref10V, false);
  Items("InitDacFactor", r.InitDacFactor, 0, 1, Transfer);
  Items("InitSubtrDacFactor", r.InitSubtrDacFactor, 0, 1, Transfer);
  Items("StimScale", r.StimScale, 0, 3, Transfer);
  Items("StimFilter", r.StimFilter, 0, 7, Transfer);
  Pairs("StimFilterFreq", r.StimFilterFreq, r.StimFilterFo, 8);
  Value("InternalGround", r.InternalGround);
  Items("WorkingElectrodeOffsetDac", r.WorkingElectrodeOffsetDac, 0, 2, OffsetDac);
  Items("CurrentOutputAmplifier", r.CurrentOutputAmplifier, 0, 3, Transfer);
  // Current ranges first..last are inclusive; this model's letters give 2..11.
  Items("CurrentOutFactor", r.CurrentOutFactor, first, last, Transfer);
  Items("CurrentOffsetDac", r.CurrentOffsetDac, first, last, OffsetDac);
  Items("VoltageOutputAmplifier", r.VoltageOutputAmplifier, 0, 3, Transfer);
  Items("OffsetVoltageAmplifierDac", r.OffsetVoltageAmplifierDac, 0, 3, OffsetDac);
  Items("CurrentFilter", r.CurrentFilter, 0, 6, Transfer);
  Pairs("CurrentFilterFreq", r.CurrentFilterFreq, r.CurrentFilterFo, 7);
  Items("VoltageFilter", r.VoltageFilter, 0, 6, Transfer);
  Pairs("VoltageFilterFreq", r.VoltageFilterFreq, r.VoltageFilterFo, 7);
  Value("InitDacOffset", r.InitDacOffset);
  Value("SubtrDacOffset", r.SubtrDacOffset);
  Value("CoAmpOffsetPerUnit", r.CoAmpOffsetPerUnit);
  Items("ControlAmpOffsetDac_Pot", r.ControlAmpOffsetDac_Pot, 0, 2, OffsetDac);
  Items("ControlAmpOffsetDac_Gal", r.ControlAmpOffsetDac_Gal, 0, 2, OffsetDac);
  Pairs("ControlAmplifierFreq", r.ControlAmplifierFreq, r.ControlAmplifierFo, 8);
  Items("ClampGain", r.ClampGain, 0, 8, Transfer);
  Items("IRCompGain", r.IRCompGain, 0, 7, Transfer);
  Value("IRCompFixOffset", r.IRCompFixOffset);
  WriteLn_Protocol();
  WriteLine_Protocol("SubtrDacFactor");
  static const char* const kFeedback[3] = {"   Feedback = 50Ohm ", "   Feedback = 5kOhm ", "   Feedback = 500kOhm "};
  // i / 3 picks the row and i % 3 the feedback label, so i = 4 is row 1 with 5kOhm.
  for (int i = 0; i < 6; ++i) Value(kFeedback[i % 3], r.SubtrDacFactor[i / 3][i % 3], false);
  Value("CMR1", r.CMR1);
  Value("CMR2", r.CMR2);
  Value("MeasuredVoltOffDac", r.MeasuredVoltOffDac);
  Value("OCPOffsetDac", r.OCPOffsetDac);
  WriteLn_Protocol();
  WriteLine_Protocol("END of SELFTEST");
  Flush_Protocol();
  CloseOutFile_Protocol();
  Buffering_Protocol = buffering;
  // True when no file error occurred while writing or closing.
  return !FileError_Protocol;
}
