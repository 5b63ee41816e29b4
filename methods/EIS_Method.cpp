/*
 * Runs an impedance spectroscopy scan as a protocol event repeated by a preceding REPEAT owned by
 * "EIS". Each repetition of StartSequence_EIS_Method steps to the next distinct frequency of a
 * logarithmic grid, builds a nine-channel lock-in sequence whose interval and cycle fit that
 * frequency and, on a scan's first repetition, builds the "EIS" analysis with Nyquist and Bode
 * graphs. A series that broke at the range limit is measured again one range less sensitive, and
 * AfterSeriesAcquisition_EIS_Method grows the loop by one for it. The editor-side functions clamp
 * the parameters and show the frequency count and the expected time.
 */
#include "methods/EIS_Method.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "acquisition/Continuous.h"
#include "acquisition/StimGen.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/VexaNn.h"
#include "analysis/OnlineRun.h"
#include "control/ControlDialog.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "datafile/FileIO.h"
#include "datafile/Stim.h"
#include "methods/MethodBuild.h"
#include "methods/MethodHooks.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Display slots of nine trace kinds, filled by FindTraceCounts_EIS_Method, with -1 where no slot
// is free; used as the sine channel's VChannel and the functions' YTrace.
int32_t TraceCounts_EIS_Method[9] = {};

namespace {

// The allowed frequencies per decade; the editor's enumeration index points into this table.
constexpr int32_t kPerDecade[7] = {1, 2, 5, 10, 20, 50, 100};
constexpr const char* kPrefix = "Impedance Spectroscopy: ";

// The amplifier's ranging states as they were before a series. The *Saved flags say whether a
// restore is due, so a second Restore call does nothing.
struct Saved {
  bool autoRanging = false;
  bool autoRangingSaved = false;
  bool stimRanging = false;
  bool stimRangingSaved = false;
};
Saved saved;
// Set when a scan or its first calibration step starts, and used for the remaining-time display.
RealTimeSeconds startTime = 0.0;
// The running repetition is the first of a scan: the analysis method is
// rebuilt and a new group begins.
bool firstOfScan = false;
// The "EIS" loop of the repetition whose series runs: a series that broke
// at the current range's limit is measured again in one more repetition.
ProtocolEvent* runningLoop = nullptr;
// The REPEAT's 0-based position; the repeat counter updates use this position + 1.
int32_t runningLoopPosition = 0;

void Restore() {
  if (saved.autoRangingSaved) SetAutoRanging_Amplifier(saved.autoRanging);
  if (saved.stimRangingSaved) SetStimRanging_Amplifier(saved.stimRanging);
  saved.autoRangingSaved = false;
  saved.stimRangingSaved = false;
}

void Alert(const char* text) {
  char line[160];
  std::snprintf(line, sizeof line, "%s%s", kPrefix, text);
  OKAlert_Hooks(line);
}

// The interval on the interface's clock; the wanted one without an
// interface that answers.
double Rounded(double interval) {
  // Falls back to the wanted interval when the interface returns zero, a negative number or a
  // number that is not finite.
  const double r = CheckSampleInterval_Tanq(interval);
  return r > 0.0 && std::isfinite(r) ? r : interval;
}

// Rejects NaN, infinities, zero and negative numbers.
bool Positive(double x) { return std::isfinite(x) && x > 0.0; }

// The REPEAT before the event at position and its name.
ProtocolEvent* PreviousRepeat(ProtocolEvent* event, int32_t& position) {
  // Searches backward at the event's level for a REPEAT; position is both input and output.
  if (!event || !Protocol_ProtBase) return nullptr;
  bool sweep = false;
  return FindPreviousEvent_ProtProcs(position, event->level, Repeat_EventKind, false, false, false, sweep);
}

// The 32-byte owner is copied into a zeroed buffer so it can be compared as a C string.
bool Named(ProtocolEvent* repeat, const char* name) {
  if (!repeat || repeat->kind != Repeat_EventKind) return false;
  char owner[33] = {};
  std::memcpy(owner, Params_ProtBase<RepeatParams>(repeat).owner, 32);
  return std::strcmp(owner, name) == 0;
}

// The 0-based position of the event in the current protocol.
int32_t PositionOf(ProtocolEvent* event) {
  if (event == Event_ProtBase) return CurrentEvent_ProtBase;
  return Protocol_ProtBase ? GetEntry_Tree(event) - 1 : CurrentEvent_ProtBase;
}

// These three append at the text's current end, and snprintf cuts anything beyond size.
void AppendNumber(char* text, size_t size, int64_t n) {
  const size_t used = std::strlen(text);
  std::snprintf(text + used, size - used, "%lld", static_cast<long long>(n));
}
void AppendText(char* text, size_t size, const char* more) {
  const size_t used = std::strlen(text);
  std::snprintf(text + used, size - used, "%s", more);
}
void AppendTime(char* text, size_t size, double seconds) {
  char t[40] = "";
  ToTime_RealTime(seconds, StrOut(t, sizeof t - 1), false);
  AppendText(text, size, t);
}

// The display slot of a trace kind.
int32_t SlotOf(int32_t kindClass, int32_t index) {
  if (kindClass == 0 && index >= 32 && index <= 35) return index + 1;
  const ProgramSettings& s = Settings_Setup;
  const int32_t n = std::clamp<int32_t>(s.ShownTraces, 0, 32);
  for (int32_t slot = 1; slot <= n; ++slot)
    if (s.TcKind[slot] == kindClass && s.TcEnumerator[slot] == index) return slot;
  for (int32_t slot = 1; slot <= n; ++slot) {
    if (s.TcKind[slot] != 0) continue;
    bool taken = false;
    for (int32_t t : TraceCounts_EIS_Method) taken = taken || t == slot;
    if (!taken) return slot;
  }
  return -1;
}

// The auto ranging before the scan in single stimulate-and-sample cycles.
bool AutoRangeBeforeScan(const EISParams& p) {
  // The filter is set to twice the start frequency before the sampling.
  SetFilter_Amplifier(2.0 * p.startFreq);
  const ProgramSettings& set = Settings_Setup;
  double scale = 3200.0, offset = 0.0;
  // When the stimulus factor cannot be read, the fixed scale and zero offset are used.
  if (!AmplStimFactor_VexaNn(set.HoldOut, scale, offset)) {
    scale = 3200.0;
    offset = 0.0;
  }
  const EISTiming t = Timing_EIS_Method(p, p.startFreq);
  const int32_t n = t.points;
  if (n > MaxAutoRangePoints_EIS_Method || n < 1) return false;
  int16_t da[MaxAutoRangePoints_EIS_Method] = {};
  int16_t ad[MaxAutoRangePoints_EIS_Method] = {};
  const double holding = GetStimDacHolding_Amplifier();
  for (int32_t k = 0; k < n; ++k) {
    // k runs over the n points of exactly one period of the sine.
    const double v = std::round((holding + p.sineAmpl * std::sin(k * 2.0 * M_PI / n)) * scale + offset);
    da[k] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  // Each try makes the range one step less or more sensitive; the ranges
  // are few, so the loop ends long before this bound.
  for (int32_t tries = 0; tries < 32; ++tries) {
    double interval = t.interval;
    std::fill(ad, ad + n, int16_t(0));
    StimAndSample_Tanq(set.HoldOut, set.CurrentIn, interval, da, ad, MaxAutoRangePoints_EIS_Method, n);
    const auto [lo, hi] = std::minmax_element(ad, ad + n);
    const double vmin = AdcUnitsToVolts_Tanq(set.CurrentIn, *lo);
    const double vmax = AdcUnitsToVolts_Tanq(set.CurrentIn, *hi);
    if (!AdaptRange_Amplifier(vmin, vmax, On_ProtBase(p.autoRanging), On_ProtBase(p.debug), true, 1)) break;
  }
  return true;
}

// Both roots get window 1 for the graph when theirs is 0 or above 2. The graph shows entry 0 only,
// as an overlay of sweeps, with x fixed to 0..1 and both axes in scale mode 2.
void SetGraph(OnlineMethod* m, int32_t g, const char* title, int16_t x, int16_t y) {
  OnlineGraph& graph = m->Graphs[g];
  for (OnlineRoot* root : {OnlineRoot_OnlineBase, MasterRoot_OnlineBase})
    if (root && (root->GraphWinNr[g] == 0 || root->GraphWinNr[g] > 2)) root->GraphWinNr[g] = 1;
  std::memset(graph.Title, 0, sizeof graph.Title);
  Assign_Strings(graph.Title, StrIn::C(title));
  graph.Active = graph.Overlay = graph.OverlaySweeps = true;
  OnlineEntry& e = graph.Entries[0];
  e.XFunction = x;
  e.YFunction = y;
  e.Used = true;
  e.SameColor = true;
  e.Color[0] = e.Color[1] = e.Color[2] = 0;
  graph.XScaling.Min = 0.0;
  graph.XScaling.Max = 1.0;
  for (OnlineScaling* sc : {&graph.XScaling, &graph.YScaling}) {
    sc->ScaleMode = 2;
    sc->ZeroLine = false;
    sc->NiceValues = true;
    sc->Labels = true;
  }
}

}  // namespace

double MaxFrequency_EIS_Method() { return Settings_Setup.ADBoard == 0 ? 12500.0 : 25000.0; }

// Unknown indices give 10, and unknown counts give index 3, which maps back to 10.
int32_t FreqPerDecade_to_Integer_EIS_Method(int32_t index) {
  return index >= 0 && index < 7 ? kPerDecade[index] : 10;
}

int32_t FreqPerDecade_to_Enumeration_EIS_Method(int32_t number) {
  for (int32_t i = 0; i < 7; ++i)
    if (kPerDecade[i] == number) return i;
  return 3;
}

// Both ends are rounded in log10 to multiples of s = 1/(perDecade − 1). For example, 1 Hz to 1000
// Hz at 10 per decade gives s = 1/9, l0 = 0, l1 = 3 and 3 × 9 + 1 = 28 points. Returns 0 for
// invalid input and 1 with step 0 when both ends round to one point. The step is negative when the
// scan falls.
int32_t Grid_EIS_Method(const EISParams& p, double& first, double& step) {
  first = 0.0;
  step = 0.0;
  if (!Positive(p.startFreq) || !Positive(p.endFreq) || p.freqPerDec < 1) return 0;
  // Both ends of a decade belong to the grid; with one frequency per
  // decade there is nothing between them, so the grid steps whole decades.
  const double s = p.freqPerDec > 1 ? 1.0 / (p.freqPerDec - 1) : 1.0;
  const double l0 = std::round(std::log10(p.startFreq) / s) * s;
  const double l1 = std::round(std::log10(p.endFreq) / s) * s;
  const double points = std::round(std::fabs(l0 - l1) / s) + 1.0;
  first = l0;
  if (!(points > 1.0)) return 1;
  step = p.startFreq > p.endFreq ? -s : s;
  // Beyond the largest grid a scan counts nothing anyway.
  return int32_t(std::min(points, double(1 << 24)));
}

// Recomputes the grid at each call and returns 10^(first + i × step).
double GridFrequency_EIS_Method(const EISParams& p, int32_t i) {
  double first = 0.0, step = 0.0;
  Grid_EIS_Method(p, first, step);
  return std::pow(10.0, first + i * step);
}

// Aims at 200 points per cycle, with the interval capped at 10 ms. The points are rounded up to a
// multiple of 4 (201 gives 204, at least 4), and the frequency is recomputed from the cycle
// actually realised, so it can differ from the grid's. A duration under 0.5 s becomes the most
// whole cycles within 0.5 s: a 1 ms cycle with 10 cycles becomes 500 cycles, 0.5 s.
EISTiming Timing_EIS_Method(const EISParams& p, double frequency) {
  EISTiming t;
  if (!Positive(frequency)) return t;
  const double T = 1.0 / frequency;
  const double wanted = T / 200.0;
  // On board 0 the interval is twice the interface's rounding of half the wanted one.
  double interval = Settings_Setup.ADBoard == 0 ? 2.0 * Rounded(wanted / 2.0) : Rounded(wanted);
  if (interval > 0.01) interval = Rounded(0.01);
  if (!Positive(interval)) return t;
  const double ratio = std::min(std::round(T / interval), 1.0e9);
  int32_t points = (int32_t(ratio) + 3) / 4 * 4;
  if (points < 4) points = 4;
  t.interval = interval;
  t.points = points;
  t.cycle = points * interval;
  t.frequency = 1.0 / t.cycle;
  const double cycles = double(std::max(p.cycleCount, 0)) + double(std::max(p.skipCycles, 0));
  t.duration = t.cycle * cycles;
  if (t.duration < 0.5) t.duration = t.cycle * std::trunc(0.5 / t.cycle);
  return t;
}

// Grid points whose realised frequency equals the one before are skipped, so only distinct
// frequencies count. Each counted frequency adds its duration plus 0.25 s to length. Returns 0 for
// a grid above MaxGridPoints_EIS_Method; with write set, one line per frequency goes out.
int32_t CountFrequencies_EIS_Method(const EISParams& p, bool write, double& length) {
  length = 0.0;
  double first = 0.0, step = 0.0;
  const int32_t n = Grid_EIS_Method(p, first, step);
  if (n > MaxGridPoints_EIS_Method) return 0;
  if (write) WriteLine_Hooks("");
  int32_t count = 0;
  double previous = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const EISTiming t = Timing_EIS_Method(p, std::pow(10.0, first + i * step));
    if (!(t.frequency > 0.0)) continue;
    if (count > 0 && t.frequency == previous) continue;
    previous = t.frequency;
    ++count;
    length += t.duration + 0.25;
    if (write) {
      char f[40] = "", iv[40] = "", line[200];
      Engineering_Decode(t.frequency, StrOut(f, sizeof f - 1), 8);
      Engineering_Decode(t.interval, StrOut(iv, sizeof iv - 1), 7);
      std::snprintf(line, sizeof line, "frequency=%sHz,  interval=%ss,  ppc= %d,  count=%4d,  index=%4d", f, iv,
                    int(t.points), int(count), int(i + 1));
      WriteLine_Hooks(line);
    }
  }
  return count;
}

// Each value that is changed redraws its editor item. Auto ranging needs the command port, and the
// calibration table needs ranges. Then, when the lowest frequency's sampling exceeds
// MaxSamplePoints, cycleCount drops to the cycles that fit minus the skipped ones: 1e6 samples at
// 200 points per cycle with 1 skip give 5000 − 1 = 4999. Returns the grid's point count.
int32_t CheckParams_EIS_Method(EISParams& p, bool commandPort, int32_t ranges) {
  const double fmax = MaxFrequency_EIS_Method();
  auto limitFreq = [fmax](double& f, int32_t item) {
    // A frequency that is no number counts as the lowest.
    const double g = std::isnan(f) ? MinFrequency_EIS_Method : std::clamp(f, MinFrequency_EIS_Method, fmax);
    if (g != f) {
      f = g;
      RedrawEditorItem_MethodHooks(item);
    }
  };
  limitFreq(p.startFreq, 411);
  limitFreq(p.endFreq, 412);
  if (!commandPort && p.autoRanging) {
    p.autoRanging = false;
    RedrawEditorItem_MethodHooks(419);
  }
  if (ranges <= 0 && On_ProtBase(p.calibTable)) {
    p.calibTable = false;
    RedrawEditorItem_MethodHooks(421);
  }
  if (p.cycleCount < 1) {
    p.cycleCount = 1;
    RedrawEditorItem_MethodHooks(415);
  }
  if (p.skipCycles < 1) {
    p.skipCycles = 1;
    RedrawEditorItem_MethodHooks(416);
  }
  if (!(p.sineAmpl >= 0.001)) {
    p.sineAmpl = 0.001;
    RedrawEditorItem_MethodHooks(414);
  }
  const int32_t perDecade = FreqPerDecade_to_Integer_EIS_Method(FreqPerDecade_to_Enumeration_EIS_Method(p.freqPerDec));
  if (perDecade != p.freqPerDec) {
    p.freqPerDec = perDecade;
    RedrawEditorItem_MethodHooks(413);
  }
  double first = 0.0, step = 0.0;
  const int32_t n = Grid_EIS_Method(p, first, step);
  if (n < 1) return n;
  // The lowest frequency has the longest cycle; on a falling scan it is the last grid point.
  const int32_t lowest = p.endFreq < p.startFreq ? n - 1 : 0;
  const EISTiming t = Timing_EIS_Method(p, std::pow(10.0, first + lowest * step));
  const double most = State_StimBase.MaxSamplePoints;
  if (t.interval > 0.0 && most > 0.0 && t.duration / t.interval > most) {
    const double k = std::trunc(t.interval * most / t.cycle) - p.skipCycles;
    if (k >= 1.0 && k < 2.0e9 && int32_t(k) != p.cycleCount) {
      p.cycleCount = int32_t(k);
      RedrawEditorItem_MethodHooks(415);
    }
  }
  return n;
}

// Shows "--:--:--" when nothing counts. While a protocol runs it shows "[step of ranges -
// ]repetition of count[ - remaining] ..."; otherwise "[ranges x ]count -> total time". Calibration
// multiplies the length by the number of ranges.
void GetTotLength_EIS_Method(const EISParams* p, int32_t ranges, StrOut text) {
  Clear_Strings(text);
  double length = 0.0;
  const int32_t count = p ? CountFrequencies_EIS_Method(*p, false, length) : 0;
  if (count <= 0) {
    Assign_Strings(text, StrIn::C("--:--:--"));
    return;
  }
  const bool calibration = On_ProtBase(p->calibration);
  if (calibration) length *= std::max(ranges, 0);
  char out[200] = "";
  if (ProtocolRunning_MethodBuild()) {
    if (calibration) {
      AppendNumber(out, sizeof out, p->calibrationStep);
      AppendText(out, sizeof out, " of ");
      AppendNumber(out, sizeof out, ranges);
      AppendText(out, sizeof out, " - ");
    }
    AppendNumber(out, sizeof out, p->repeatIndex);
    AppendText(out, sizeof out, " of ");
    AppendNumber(out, sizeof out, count);
    const double remaining = length - (GetTime_RealTime() - startTime);
    if (remaining >= 1.0) {
      AppendText(out, sizeof out, " - ");
      AppendTime(out, sizeof out, remaining);
    }
    AppendText(out, sizeof out, " ...");
  } else {
    if (calibration) {
      AppendNumber(out, sizeof out, ranges);
      AppendText(out, sizeof out, " x ");
    }
    AppendNumber(out, sizeof out, count);
    AppendText(out, sizeof out, " -> ");
    if (length > 0.0) AppendTime(out, sizeof out, length);
  }
  Assign_Strings(text, StrIn::C(out));
}

// Builds the sequence for the lowest frequency so that the editor checks the longest one; with
// debug on, the frequency list is written out.
void CheckInput_EIS_Method() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  if (!e) return;
  EISParams& p = Params_ProtBase<EISParams>(e);
  const int32_t n = CheckParams_EIS_Method(p, State_StimBase.AmplKind == 0, EIS_GetCurrentRanges_Amplifier());
  if (n >= 1 && n <= MaxGridPoints_EIS_Method) BuildSequence_EIS_Method(p, p.endFreq < p.startFreq ? n - 1 : 0);
  if (On_ProtBase(p.debug)) {
    double length = 0.0;
    CountFrequencies_EIS_Method(p, true, length);
  }
  RedrawEventPane_MethodHooks();
}

void SetFreqPerDecade_EIS_Method(int32_t index) {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  if (!e) return;
  Params_ProtBase<EISParams>(e).freqPerDec = FreqPerDecade_to_Integer_EIS_Method(index);
  CheckInput_EIS_Method();
}

// Without a current EIS event, index 3 (10 per decade) is shown.
int32_t UpdateFreqPerDecade_EIS_Method() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  const int32_t index = FreqPerDecade_to_Enumeration_EIS_Method(e ? Params_ProtBase<EISParams>(e).freqPerDec : 10);
  SetEditorValue_MethodHooks(413, index);
  return index;
}

void UpdateTotLength_EIS_Method() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(EIS_EventKind);
  if (!e) return;
  char text[80] = {};
  GetTotLength_EIS_Method(&Params_ProtBase<EISParams>(e), EIS_GetCurrentRanges_Amplifier(), StrOut(text, sizeof text - 1));
  SetEditorText_MethodHooks(422, text);
}

void UpdateTimeTic_EIS_Method() {
  // Runs only while a protocol runs with an EIS event current.
  if (!ProtocolRunning_MethodBuild() || !CurrentEventOf_MethodHooks(EIS_EventKind)) return;
  UpdateTotLength_EIS_Method();
  RedrawEditorItem_MethodHooks(422);
}

// The array is cleared first so that SlotOf's free-slot test sees only the slots taken earlier in
// this pass; the order of kKinds therefore decides who gets the free slots.
void FindTraceCounts_EIS_Method() {
  static const int32_t kKinds[9][2] = {{1, 0}, {1, 1}, {6, 3}, {6, 4}, {6, 9}, {6, 10}, {6, 11}, {6, 12}, {6, 13}};
  std::fill(std::begin(TraceCounts_EIS_Method), std::end(TraceCounts_EIS_Method), 0);
  for (int32_t i = 0; i < 9; ++i) TraceCounts_EIS_Method[i] = SlotOf(kKinds[i][0], kKinds[i][1]);
}

// Channel 1 puts out the sine on HoldOut, samples the current and breaks at 95% of its range;
// channel 2 samples the voltage; channels 3 to 9 take the lock-in results in kResults. Each
// channel has a zero segment (class 0) and a lock-in segment (class 3). Returns null when any part
// cannot be made or the final check fails.
Stimulation* BuildSequence_EIS_Method(EISParams& p, int32_t index) {
  const EISTiming t = Timing_EIS_Method(p, GridFrequency_EIS_Method(p, index));
  if (!(t.interval > 0.0)) return nullptr;
  Stimulation* seq = PoolSequence_MethodBuild("EIS");
  if (!seq) {
    Alert("creating stimulus failed.");
    return nullptr;
  }
  FillDefaultStimulation_PgfPool(seq, "EIS");
  std::memset(seq->AnalName, 0, sizeof seq->AnalName);
  Assign_Strings(seq->AnalName, "EIS");
  seq->NoContRedraw = false;
  seq->SampleInterval = t.interval;
  seq->NumberSweeps = 1;
  seq->NumberOfLeaks = 0;
  seq->FilterFactor = 3.0;

  FindTraceCounts_EIS_Method();
  // The lock-in takes whole cycles of every segment before the sine: the
  // zero segment is 50 ms in whole cycles, the sine segment at least 1 s in
  // whole cycles, so that the sequence check has nothing to adjust.
  const double zeroDuration = std::ceil(0.05 / t.cycle - 1e-9) * t.cycle;
  const double lockInDuration = t.duration >= 1.0 ? t.duration : std::ceil(1.0 / t.cycle - 1e-9) * t.cycle;
  const ProgramSettings& set = Settings_Setup;
  static const int16_t kResults[7] = {4, 5, 10, 11, 12, 13, 14};
  const bool calibration = On_ProtBase(p.calibration);
  for (int32_t c = 1; c <= 9; ++c) {
    auto* ch = static_cast<StimChannel*>(PoolChild_MethodBuild(seq, c));
    if (!ch) {
      Alert("creating channel failed.");
      return nullptr;
    }
    FillDefaultChannel_PgfPool(ch);
    ch->CompFactor = 1;
    ch->CompSkip = 0;
    ch->CompOffset = 0;
    ch->CompMode = 0;
    ch->RelXSegment = ch->RelYSegment = 2;
    ch->LinkChannel = 1;
    std::memset(ch->AdcUnit, 0, sizeof ch->AdcUnit);
    if (c == 1) {
      ch->DacMode = 1;
      ch->DacChannel = set.HoldOut;
      ch->StimFlags = 9;
      ch->SineCycle = t.cycle;
      ch->SineAmplitude = p.sineAmpl;
      ch->SineCycleMode = 2;
      ch->SquareCycleMode = 0;
      ch->SineSkip = p.skipCycles;
      ch->SineAverage = 1;
      // With useTheoStim set, VChannel is 0; otherwise it is the slot found for trace kind index
      // 1.
      ch->VChannel = On_ProtBase(p.useTheoStim) ? 0 : TraceCounts_EIS_Method[1];
      ch->AdcMode = 1;
      ch->AdcChannel = set.CurrentIn;
      Assign_Strings(ch->AdcUnit, "A");
      ch->ZeroSegment = 1;
      ch->BreakMode = 3;
      ch->BreakLevel = 0.95 * GetYRange_Amplifier(set.CurrentIn);
    } else {
      ch->DacMode = 0;
      ch->DacChannel = 0;
      ch->StimFlags = 0;
      if (c == 2) {
        ch->AdcMode = 1;
        ch->AdcChannel = set.VoltageIn;
        Assign_Strings(ch->AdcUnit, "V");
        ch->ZeroSegment = 1;
      } else {
        ch->AdcMode = 4;
        ch->AdcChannel = kResults[c - 3];
        if (kResults[c - 3] == 11) ch->AdcUnit[0] = char(0xA1);
      }
    }
    // Calibration runs store no ADC data.
    if (calibration) ch->StoreAdc = false;
    for (int32_t k = 1; k <= 2; ++k) {
      auto* s = static_cast<StimSegment*>(PoolChild_MethodBuild(ch, k));
      if (!s) {
        Alert(k == 1 ? "creating ZeroSub segment failed." : "creating LockIn segment failed.");
        return nullptr;
      }
      FillDefaultStimSegment_PgfPool(seq, s);
      s->SegmentClass = k == 1 ? 0 : 3;
      s->Voltage = 0.0;
      s->VoltageSource = 1;
      s->Duration = k == 1 ? zeroDuration : lockInDuration;
    }
    CutChildren_MethodBuild(PgfPoolTree_PgfBase, ch, 2);
  }
  CutChildren_MethodBuild(PgfPoolTree_PgfBase, seq, 9);
  // The interface's clock paces every channel of the sequence in turn: the
  // interval must be no shorter than its shortest for all of them and a
  // whole number of its steps. When the timing's is not, the cycle keeps
  // its length with fewer points at a longer interval (in fours when any
  // fits), so that the measured frequency stays the one counted.
  double shortest = 0.0;
  GetChannelInfo_StimGen(seq, false, shortest);
  // Sets the sequence's interval as it tests it, and accepts the interval only when the
  // interface's nearest interval matches within one part in a million.
  auto realised = [seq, shortest](double interval) {
    if (interval < shortest * (1.0 - 1e-9)) return false;
    seq->SampleInterval = interval;
    return std::fabs(NearestSampleInterval_StimGen(seq) - interval) <= 1e-6 * interval;
  };
  double interval = t.interval;
  if (!realised(interval)) {
    bool found = false;
    // Multiples of 4 are tried first, then any count. For example, 200 points on a 1 ms cycle try
    // 196, 192 and so on, then 199 and below. If nothing fits, the timing's own interval stays.
    for (int32_t every : {4, 1})
      for (int32_t n = t.points - 1; n >= 4 && !found; --n)
        if (n % every == 0 && realised(t.cycle / n)) {
          interval = t.cycle / n;
          found = true;
        }
  }
  seq->SampleInterval = interval;
  RedrawEditor_MethodBuild(seq);
  bool warn = true;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, seq, warn, true, false)) return nullptr;
  return seq;
}

// Builds the 13 functions of the "EIS" method. A rightOp names the function that a log is taken
// of: log(f) uses 1, f itself. Functions 12 and 13, Sine-max and Sine-min, are fitted at the
// cursor; StartSequence_EIS_Method reads their last results to adapt the range.
bool CreateAnalysis_EIS_Method(ProtocolEvent* event) {
  if (!event) return false;
  const EISParams& p = Params_ProtBase<EISParams>(event);
  FindTraceCounts_EIS_Method();
  OnlineMethod* m = nullptr;
  bool created = false;
  if (!AnalysisMethod_MethodBuild("EIS", kPrefix, m, created)) return false;
  FillDefaultMethod_OnlineProcs(MasterRoot_OnlineBase, m);
  std::memset(m->Name, 0, sizeof m->Name);
  Assign_Strings(m->Name, "EIS");
  // The x and y numbers are function numbers: Nyquist impedance plots RealZ (8) against ImagZ (9),
  // and each Bode plot uses log(f) (2) on x.
  SetGraph(m, 0, "Nyquist Plot (Impedance)", 8, 9);
  SetGraph(m, 1, "Bode Plot (Impedance)", 2, 11);
  SetGraph(m, 2, "Bode Plot (Phase)", 2, 7);
  SetGraph(m, 3, "Nyquist Plot (Admittance)", 5, 6);
  SetGraph(m, 4, "Bode Plot (Admittance)", 2, 4);
  struct Fn {
    const char* name;
    uint8_t kind;
    int32_t trace;  // index into TraceCounts, -1 none
    int16_t rightOp;
  };
  static const Fn kFunctions[13] = {
      {"f", 68, 0, 0},          {"log(f)", 34, -1, 1}, {"AdmitY", 10, 4, 0},   {"log(AdmitY)", 34, -1, 3},
      {"RealY", 10, 2, 0},      {"ImagY", 10, 3, 0},   {"Phase", 10, 5, 0},    {"RealZ", 10, 6, 0},
      {"ImagZ", 10, 7, 0},      {"ImpZ", 10, 8, 0},    {"log(ImpZ)", 34, -1, 10}, {"Sine-max", 8, 0, 0},
      {"Sine-min", 9, 0, 0}};
  for (int32_t i = 1; i <= 13; ++i) {
    OnlineFunction* f = Function_MethodBuild(m, i);
    if (!f) {
      Alert("Error creating analysis functions. ");
      return false;
    }
    const Fn& d = kFunctions[i - 1];
    ResetFunction_MethodBuild(f, d.kind);
    std::memset(f->Name, 0, sizeof f->Name);
    Assign_Strings(f->Name, StrIn::C(d.name));
    if (d.trace >= 0) f->YTrace = int16_t(TraceCounts_EIS_Method[d.trace]);
    if (d.rightOp > 0) f->RightOp = d.rightOp;
    if (i >= 12) {
      f->DoFit = true;
      f->CursorSource = 1;
      f->Notebook = On_ProtBase(p.debug);
    }
  }
  FinishAnalysis_MethodBuild(m, 13, created);
  return true;
}

// Needs a REPEAT owned by "EIS" before the event. Its first repetition sets the loop count to the
// distinct frequencies, resets the frequency index and may auto range first; later ones adapt the
// range from the last Sine-min and Sine-max results. Returns null on any failure; methodIndex
// comes from StoreText_MethodBuild.
Stimulation* StartSequence_EIS_Method(ProtocolEvent* event, int32_t& methodIndex) {
  methodIndex = 0;
  if (!event || event->kind != EIS_EventKind) return nullptr;
  EISParams& p = Params_ProtBase<EISParams>(event);
  SetAutoFilter_Amplifier(true);
  CheckParams_EIS_Method(p, State_StimBase.AmplKind == 0, EIS_GetCurrentRanges_Amplifier());
  const bool calibration = On_ProtBase(p.calibration);
  if (!calibration) ActivateStore_ControlDialog();
  int32_t position = PositionOf(event);
  int32_t loopPosition = position;
  ProtocolEvent* loop = PreviousRepeat(event, loopPosition);
  if (!Named(loop, "EIS")) {
    Alert("preceding owned REPEAT event not found.");
    return nullptr;
  }
  RepeatParams& r = Params_ProtBase<RepeatParams>(loop);
  p.repeatIndex = r.counter;
  if (r.counter > 1) {
    AdaptRange_Amplifier(GetLastResult_OnlineRun(13), GetLastResult_OnlineRun(12), On_ProtBase(p.autoRanging),
                         On_ProtBase(p.debug), false, 1);
  } else {
    double length = 0.0;
    const int32_t count = CountFrequencies_EIS_Method(p, false, length);
    if (count < 1) return nullptr;
    double first = 0.0, step = 0.0;
    r.counter = 1;
    r.count = count;
    p.repeatIndex = 1;
    p.locTotCount = Grid_EIS_Method(p, first, step);
    p.locFreqIndex = -1;
    p.locFreq = 0.0;
    UpdateRepeatCounter_ProtRun(loopPosition + 1, r);
    bool firstStep = true;
    if (calibration) {
      if (!SetupCalibrationStep_EIS_Method(event, loopPosition, firstStep)) return nullptr;
      if (firstStep) firstOfScan = true;
    } else {
      firstOfScan = true;
      if (Settings_Setup.LockIn.LockIn_LMode == 4 && On_ProtBase(p.calibTable)) LoadCalibration_EIS_Method(nullptr);
    }
    if (On_ProtBase(p.autoRanging) && !AutoRangeBeforeScan(p)) return nullptr;
    if (!calibration || firstStep) startTime = GetTime_RealTime();
  }
  // The next distinct frequency of the grid.
  EISTiming t;
  // Skips grid points that realise the previous frequency, the same way
  // CountFrequencies_EIS_Method counts, so the number of repetitions matches the count.
  do {
    ++p.locFreqIndex;
    if (p.locFreqIndex >= p.locTotCount) {
      WriteLine_Hooks("Impedance Spectroscopy: LocFreqIndex >= LocTotCount...");
      return nullptr;
    }
    t = Timing_EIS_Method(p, GridFrequency_EIS_Method(p, p.locFreqIndex));
  } while (t.frequency == p.locFreq);
  double frequency = t.frequency;
  if (Aborted_Continuous() && p.locFreq > 0.0 && p.locFreqIndex > 0) {
    // The previous frequency broke at the range's limit: again, one range
    // less sensitive, in the repetition its break added to the loop. When
    // no range is less sensitive the frequency cannot be measured: the
    // Notebook says so and the scan goes on.
    const double before = GetYRange_Amplifier(Settings_Setup.CurrentIn);
    DecreaseGain_Amplifier();
    char f[40] = "";
    Engineering_Decode(p.locFreq, StrOut(f, sizeof f - 1), 8);
    const char* shown = f + std::strspn(f, " ");
    char line[160];
    if (GetYRange_Amplifier(Settings_Setup.CurrentIn) > before) {
      frequency = p.locFreq;
      --p.locFreqIndex;
      std::snprintf(line, sizeof line, "%sthe current at %sHz left the range; measured again, less sensitive.",
                    kPrefix, shown);
      WriteAlertLine_Hooks(line);
    } else {
      // The repetition the break added is not needed.
      if (r.count > r.counter) --r.count;
      UpdateRepeatCounter_ProtRun(loopPosition + 1, r);
      std::snprintf(line, sizeof line, "%sno current range holds the current at %sHz; not measured.", kPrefix,
                    shown);
      WriteAlertLine_Hooks(line);
    }
  }
  p.locFreq = frequency;
  // Calibration fixes the lock-in phase range and applies a neutral correction; a measurement
  // takes the correction for this frequency and current range.
  if (calibration) {
    Settings_Setup.LockIn.LockIn_PhaseRange180 = true;
    RefreshLockIn_EIS_Method();
    ManualCorrection_EIS_Method(0.0, 1.0);
  } else {
    GetCalibrationCorrection_EIS_Method(p, frequency, EIS_GetCurrentRangeIndex_Amplifier(nullptr));
  }
  Stimulation* seq = BuildSequence_EIS_Method(p, p.locFreqIndex);
  if (!seq) return nullptr;
  if (!StoreText_MethodBuild(event, "Impedance Spectroscopy: Error decoding event.", methodIndex)) return nullptr;
  // Only a scan's first repetition builds the analysis, and outside calibration it also starts a
  // new group.
  if (firstOfScan) {
    if (!CreateAnalysis_EIS_Method(event)) return nullptr;
    if (!calibration && !NewExperiment_FileIO()) {
      Alert("Creating group failed.");
      return nullptr;
    }
    firstOfScan = false;
  }
  UpdateTotLength_EIS_Method();
  // The values these calls return are kept as the states Restore brings back after the series.
  saved.autoRanging = SetAutoRanging_Amplifier(false);
  saved.stimRanging = SetStimRanging_Amplifier(false);
  saved.autoRangingSaved = saved.stimRangingSaved = true;
  runningLoop = loop;
  runningLoopPosition = loopPosition;
  return seq;
}

// Ranging is restored first; runningLoop is cleared so that only the series just run can add a
// repetition.
void AfterSeriesAcquisition_EIS_Method() {
  Restore();
  // The loop grows before its end is tested, so that a break in the last
  // repetition is measured again too and the scan still ends with its
  // last frequency.
  if (runningLoop && Aborted_Continuous()) {
    RepeatParams& r = Params_ProtBase<RepeatParams>(runningLoop);
    ++r.count;
    UpdateRepeatCounter_ProtRun(runningLoopPosition + 1, r);
  }
  runningLoop = nullptr;
}

void AfterBreak_EIS_Method() {
  Restore();
  runningLoop = nullptr;
}

// Clears all scan state and the trace slots, then sets up the calibration state.
void InitModule_EIS_Method() {
  saved = Saved{};
  startTime = 0.0;
  firstOfScan = false;
  runningLoop = nullptr;
  std::fill(std::begin(TraceCounts_EIS_Method), std::end(TraceCounts_EIS_Method), 0);
  InitCalibration_EIS_Method();
}
