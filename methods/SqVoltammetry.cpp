/*
 * Runs the square-wave voltammetry event. CheckParams_SqVoltammetry fits the event's parameters in
 * place: the scan rate, a period tau of exactly 100 sample intervals, the sample window and two
 * cursor pairs. BuildSequence_SqVoltammetry makes the six-channel pool sequence "SWV" (stimulus
 * with current monitor, potential monitor, forward and reverse currents, and their computed
 * difference and mean) and records their trace IDs in channelList. CreateAnalysis_SqVoltammetry
 * reads those IDs, so it must follow a build, as StartSequence_SqVoltammetry does.
 */
#include "methods/SqVoltammetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "amplifier_front/Amplifier.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "daq/Tanq.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "methods/MethodBuild.h"
#include "methods/MethodHooks.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// The dialog starts at rate; on cancel, rate stays unchanged and FALSE is returned.
bool AskByDialog(double& rate) {
  double value = rate;
  if (!One_InputDialog(StrIn::C("Square Wave Voltammetry"), StrIn::C("Scan Rate cannot be zero"), &value,
                       LongReal_ValueType))
    return false;
  rate = value;
  return true;
}

void Finish(ProtocolEvent* e) {
  if (ActiveSelectionMode_ModDialogTools == 3) BuildSequence_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e));
  RedrawEventPane_MethodHooks();
}

// The trace IDs of the sequence's channels (I-mon, E-mon, the four
// results, I-sub), 0 for none; cleared at every build.
int32_t channelList[7] = {};

bool InList(int32_t id) {
  for (int32_t v : channelList)
    if (v == id) return true;
  return false;
}

// A display slot of the trace-kind table is free while no kind is assigned.
bool FreeSlot(int32_t id) {
  // ShownTraces is held to 0..32, so no TcKind entry past 32 is read.
  const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  return id >= 1 && id <= shown && Settings_Setup.TcKind[id] == 0;
}

// The trace ID of channel k (0 I-mon, 1 E-mon, 2..5 the results 0..3).
int32_t FindTraceID(int32_t k) {
  // The candidate starts at k + 1 and moves past IDs that earlier channels of this build already
  // took.
  int32_t m = k + 1;
  while (InList(m)) ++m;
  const int32_t amplifier = State_StimBase.ActiveAmplIndex;
  const TraceKindClass kind = k <= 1 ? 1 : 11;
  // Monitors ask kind 1 for the active amplifier a's pair, 2a and 2a + 1 (amplifier 1 gives 2 and
  // 3). Results ask kind 11 for index k - 2.
  const int32_t index = k == 0 ? 2 * amplifier : k == 1 ? 2 * amplifier + 1 : k - 2;
  const int32_t found = GetTraceIndex_DialogUt(kind, index, m - 1);
  if (found > 0) return found;
  // Otherwise the first free, unused display slot from k + 1 to 32 is taken, and k + 1 when there
  // is none.
  for (int32_t id = k + 1; id <= 32; ++id)
    if (FreeSlot(id) && !InList(id)) return id;
  return k + 1;
}

// ";Name="<name>",Tcount=<id>,TcKind(11,<k>)"
void ResultTag(int32_t k, int32_t id, StrOut text) {
  char name[32] = "";
  AppendName_SqVoltammetry(k, StrOut(name));
  char tag[96];
  std::snprintf(tag, sizeof tag, ";Name=\"%s\",Tcount=%d,TcKind(11,%d)", name, int(id), int(k));
  Concat_Strings(text, StrIn::C(tag));
}

void Text(char* field, size_t size, const char* text) {
  // The whole field is zeroed, and the copy keeps one byte for the terminator.
  std::memset(field, 0, size);
  Assign_Strings(StrOut(field, int32_t(size) - 1), StrIn::C(text));
}

void PeakAlert(const char* name) {
  char text[120];
  std::snprintf(text, sizeof text, "Square Wave Voltametry: Error creating analysis function \"%s\". ", name);
  OKAlert_Hooks(text);
}
}  // namespace

bool (*AskScanRate_SqVoltammetry)(double& rate) = AskByDialog;

double GetTotLength_SqVoltammetry(const SqrVoltammParams& p) {
  if (p.scanRate == 0.0 || !std::isfinite(p.scanRate)) return 0.0;
  // E.g. 0 to 0.5 V at 0.1 V/s over 2 cycles gives 0.5 / 0.1 × 2 = 10 s.
  return std::fabs(p.startPot - p.endPot) / std::fabs(p.scanRate) * p.cycles;
}

double GetWaveFrequence_SqVoltammetry(const SqrVoltammParams& p) { return p.tau > 0.0 ? 1.0 / p.tau : 0.0; }

// E.g. 0.1 V/s × 0.01 s = 1 mV per period.
double GetPotIncrement_SqVoltammetry(const SqrVoltammParams& p) { return p.scanRate * p.tau; }

void CheckCursors_SqVoltammetry(SqrVoltammParams& p, bool leftFirst) {
  auto pair = [&](double& left, double& right) {
    // Left first: left is raised to startPot, right is kept at least 1 mV above it and then capped
    // at endPot. On 0..0.5 V, cursors -0.1 and -0.05 become 0 and 0.001.
    if (leftFirst) {
      left = std::max(left, p.startPot);
      right = std::max(right, left + 0.001);
      right = std::min(right, p.endPot);
    } else {
      // Right first: right is capped at endPot, left is kept at least 1 mV below it and then
      // raised to startPot.
      right = std::min(right, p.endPot);
      left = std::min(left, right - 0.001);
      left = std::max(left, p.startPot);
    }
  };
  pair(p.cursorLeft1, p.cursorRight1);
  pair(p.cursorLeft2, p.cursorRight2);
}

bool CheckParams_SqVoltammetry(SqrVoltammParams& p) {
  // Both flags are forced on, whatever the event held.
  p.createIdiff = true;
  p.createEmean = true;
  if (p.scanRate == 0.0 || !std::isfinite(p.scanRate)) {
    // Asked once: a dialog answered by its default (0 again) must not loop.
    double rate = 0.0;
    if (!AskScanRate_SqVoltammetry(rate) || rate == 0.0 || !std::isfinite(rate)) return false;
    p.scanRate = rate;
  }
  // Pass 1 uses the event's values, and pass 2 retries with rate 1 and tau = |span|. Passes 3 and
  // 4 also reset the potentials to 0 and 0.1. The first pass with a finite, nonzero rate and tau
  // ends the loop.
  for (int32_t pass = 1; pass <= 4; ++pass) {
    if (pass >= 3) {
      p.startPot = 0.0;
      p.endPot = 0.1;
    }
    if (pass >= 2) {
      p.scanRate = 1.0;
      p.tau = std::fabs(p.startPot - p.endPot);
    }
    const double span = p.endPot - p.startPot;
    const double T = std::fabs(span / p.scanRate);
    if (!(p.tau >= 5.0e-4)) p.tau = 5.0e-4;
    // From 0 to 0.5 V at 0.1 V/s, T = 5 s; tau 0.01 gives n = 500 and a requested interval of 0.1
    // ms. A zero span gives n = 0 and NaN; pass 3 then ends with tau 0.1, n = 1, rate 1.
    const double n = std::round(T / p.tau);
    double interval = CheckSampleInterval_Tanq(T / n / 100.0);
    // Without an interface there is no grid of intervals to fit.
    if (!(interval > 0.0)) interval = T / n / 100.0;
    // Tau is exactly 100 sample intervals, and the build samples at tau / 100; e.g. an interval of
    // 0.12 ms makes tau 12 ms.
    p.tau = 100.0 * interval;
    // The rate is refitted so that n periods cover the span, and it takes the span's sign. E.g.
    // 0.5 V over 500 × 12 ms gives 0.0833 V/s.
    p.scanRate = span / (p.tau * n);
    if (std::isfinite(p.scanRate) && p.scanRate != 0.0 && std::isfinite(p.tau) && p.tau != 0.0) break;
  }
  // Non-finite values become 0 and 1; left stays within 0..0.98 and right within 0.02..1.
  p.sampleLeft = std::clamp(std::isfinite(p.sampleLeft) ? p.sampleLeft : 0.0, 0.0, 0.9800000000000001);
  p.sampleRight = std::clamp(std::isfinite(p.sampleRight) ? p.sampleRight : 1.0, 0.02, 1.0);
  if (p.sampleRight < p.sampleLeft + 0.02) p.sampleRight = p.sampleLeft + 0.02;
  if (p.cycles < 1) p.cycles = 1;
  CheckCursors_SqVoltammetry(p, true);
  CheckCursors_SqVoltammetry(p, false);
  return true;
}

int32_t Periods_SqVoltammetry(const SqrVoltammParams& p) {
  const double n = std::round(std::fabs((p.endPot - p.startPot) / p.scanRate) / p.tau);
  // Gives 0 when n is not finite, is below 1 or is too large for int32.
  return std::isfinite(n) && n >= 1.0 && n < 2.0e9 ? int32_t(n) : 0;
}

int32_t ChannelTraceID_SqVoltammetry(int32_t k) { return k >= 0 && k < 7 ? channelList[k] : 0; }

void AppendName_SqVoltammetry(int32_t number, StrOut text) {
  const bool edition2 = ProgramKind_StimBase == Galvora_ProgramKind;
  const char* const names[5] = {"I-forward", "I-reverse", "I-diff", edition2 ? "E-mean" : "V-mean", "I-sub"};
  Concat_Strings(text, StrIn::C(number >= 0 && number < 5 ? names[number] : "-"));
}

Stimulation* BuildSequence_SqVoltammetry(SqrVoltammParams& p) {
  // Cleared first, so a build that fails early leaves no IDs of an earlier build.
  for (int32_t& v : channelList) v = 0;
  Stimulation* seq = PoolSequence_MethodBuild("SWV");
  if (!seq) {
    OKAlert_Hooks("Square Wave Voltammetry: creating stimulus failed.");
    return nullptr;
  }
  const int32_t n = Periods_SqVoltammetry(p);
  const double tau = p.tau, ts = tau / 100.0;
  if (p.cycles < 1) p.cycles = 1;
  FillDefaultStimulation_PgfPool(seq, "SWV");
  Text(seq->AnalName, sizeof seq->AnalName, "SWV");
  seq->SampleInterval = ts;
  seq->NumberSweeps = p.cycles;
  seq->NumberOfLeaks = 0;
  seq->FilterFactor = 3.0;
  seq->GapFree = true;
  // The IDs are chosen before the channels, since the build instructions of channels 5 and 6 name
  // the IDs of others.
  for (int32_t k = 0; k < 6; ++k) channelList[k] = FindTraceID(k);
  const int32_t* id = channelList;
  const double L = p.sampleLeft, R = p.sampleRight;
  // With L = 0.2 and R = 0.8, skip = round(100 × (1 - 0.3)) = 70.
  const int32_t skip = int32_t(std::lround(100.0 * (1.0 - (R - L) * 0.5)));
  const bool alternate = On_ProtBase(p.alternate);
  const ProgramSettings& set = Settings_Setup;
  for (int32_t c = 1; c <= 6; ++c) {
    auto* ch = static_cast<StimChannel*>(PoolChild_MethodBuild(seq, c));
    if (!ch) {
      OKAlert_Hooks("Square Wave Voltammetry: creating channel failed.");
      return nullptr;
    }
    FillDefaultChannel_PgfPool(ch);
    ch->CompFactor = 1;
    ch->CompMode = 0;
    ch->CompSkip = 0;
    ch->CompOffset = 0;
    ch->RelXSegment = ch->RelYSegment = 1;
    ch->LinkChannel = 1;
    ch->DacMode = 0;
    ch->DacChannel = 0;
    ch->StimFlags = 0;
    ch->HoldLastSeg = false;
    ch->AdcMode = 1;
    // Channels 1, 3 and 4 read the current input and the others the voltage input. Units are A for
    // channels 1, 3, 4 and 5, and V for 2 and 6.
    const bool current = c == 1 || c == 3 || c == 4;
    ch->AdcChannel = current ? set.CurrentIn : set.VoltageIn;
    Text(ch->AdcUnit, sizeof ch->AdcUnit, current || c == 5 ? "A" : "V");
    char build[128] = "";
    switch (c) {
      case 1:
        ch->DacMode = 1;
        ch->DacChannel = set.HoldOut;
        ch->StimFlags = uint16_t(1 | (On_ProtBase(p.relToEinit) ? 2 : 0));
        ch->HoldLastSeg = On_ProtBase(p.keep);
        ch->SquareCycle = tau;
        ch->SquarePosAmplitude = p.pulseAmpl;
        ch->SquareNegAmplitude = -p.pulseAmpl;
        ch->SquareDurFactor = 0.5;
        // The square wave steps by rate × tau per period, e.g. 1 mV at 0.1 V/s and 10 ms.
        ch->SquareStepIncrement = p.scanRate * tau;
        ch->SquareCycleMode = ch->SquarePosSource = ch->SquareNegSource = 0;
        ch->StoreAdc = On_ProtBase(p.createImon);
        std::snprintf(build, sizeof build, ";Tcount=%d,Flush", int(id[0]));
        break;
      case 2:
        ch->StoreAdc = On_ProtBase(p.createEmon);
        std::snprintf(build, sizeof build, ";Tcount=%d", int(id[1]));
        break;
      case 3:
      case 4:
        ch->StoreAdc = On_ProtBase(c == 3 ? p.createIforw : p.createIreverse);
        ch->CompFactor = 100;
        ch->CompMode = 3;
        ch->CompSkip = skip;
        // R = 0.8 gives -round(50 × 1.2) = -60 for forward and -round(50 × 0.2) = -10 for reverse.
        ch->CompOffset = -int32_t(std::lround(50.0 * ((c == 3 ? 2.0 : 1.0) - R)));
        ResultTag(c - 3, id[c - 1], StrOut(build));
        break;
      case 5:
        ch->AdcMode = 4;
        // Source channel 91 is one of the two channels IsSWVTrace_SqVoltammetry checks for.
        ch->AdcChannel = 91;
        ch->StoreAdc = true;
        ch->CompFactor = 100;
        ch->CompMode = 3;
        // With IDs 1 to 6 this builds T3-T4;Name="I-diff",Tcount=5,TcKind(11,2),Yrange(1,1), the
        // forward minus the reverse result, with its Yrange taken from I-mon's ID.
        std::snprintf(build, sizeof build, "T%d-T%d", int(id[2]), int(id[3]));
        ResultTag(2, id[4], StrOut(build));
        std::snprintf(build + std::strlen(build), sizeof build - std::strlen(build), ",Yrange(%d,1)", int(id[0]));
        break;
      default:
        ch->StoreAdc = true;
        ch->CompFactor = 100;
        ch->CompMode = 3;
        ResultTag(3, id[5], StrOut(build));
        std::snprintf(build + std::strlen(build), sizeof build - std::strlen(build), ",Yrange(%d,1)", int(id[1]));
        break;
    }
    Text(ch->BuildInstruction, sizeof ch->BuildInstruction, build);
    for (int32_t k = 1; k <= 2; ++k) {
      auto* g = static_cast<StimSegment*>(PoolChild_MethodBuild(ch, k));
      if (!g) {
        OKAlert_Hooks("Square Wave Voltammetry: creating segment failed.");
        return nullptr;
      }
      FillDefaultStimSegment_PgfPool(seq, g);
      // Segment 1 starts at startPot and lasts n periods of tau, e.g. 500 × 10 ms = 5 s; segment 2
      // sits at endPot with duration 0.
      g->SegmentClass = k == 1 ? 4 : 0;
      g->Voltage = k == 1 ? p.startPot : p.endPot;
      g->Duration = k == 1 ? tau * n : 0.0;
      g->ScanRate = k == 1 ? p.scanRate : 0.0;
      // A negative factor takes the increment off in even sweeps: they
      // scan back from the end potential.
      g->DeltaVFactor = alternate ? -1.0 : 1.0;
      // From 0 to 0.5 V, the increments are -0.5 V for segment 1 and +0.5 V for segment 2.
      g->DeltaVIncrement = !alternate ? 0.0 : k == 1 ? p.startPot - p.endPot : p.endPot - p.startPot;
    }
    CutChildren_MethodBuild(PgfPoolTree_PgfBase, ch, 2);
  }
  CutChildren_MethodBuild(PgfPoolTree_PgfBase, seq, 6);
  RedrawEditor_MethodBuild(seq);
  bool warn = true;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, seq, warn, true, false)) return nullptr;
  return seq;
}

Stimulation* StartSequence_SqVoltammetry(ProtocolEvent* event, int32_t& methodIndex) {
  methodIndex = 0;
  if (!event || event->kind != SqrVoltamm_EventKind) return nullptr;
  ActivateStore_ControlDialog();
  SetAutoFilter_Amplifier(true);
  SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(event);
  // A cancelled scan-rate dialog stops the start before any build.
  if (!CheckParams_SqVoltammetry(p)) return nullptr;
  Stimulation* seq = BuildSequence_SqVoltammetry(p);
  if (!ProtocolRunning_MethodBuild()) RedrawEventPane_MethodHooks();
  if (!seq) return nullptr;
  if (!StoreText_MethodBuild(event, "Square Wave Voltametry: Error decoding event.", methodIndex) ||
      !CreateAnalysis_SqVoltammetry(event))
    return nullptr;
  return seq;
}

bool CreateAnalysis_SqVoltammetry(ProtocolEvent* event) {
  if (!event) return false;
  const SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(event);
  OnlineMethod* m = nullptr;
  bool created = false;
  if (!AnalysisMethod_MethodBuild("SWV", "Square Wave Voltametry: ", m, created)) return false;
  for (int32_t i = 1; i <= 2; ++i)
    if (!Function_MethodBuild(m, i)) {
      OKAlert_Hooks(i == 1 ? "Square Wave Voltametry: Error creating analysis function 1. "
                           : "Square Wave Voltametry: Error creating analysis function 2. ");
      return false;
    }
  FillDefaultMethod_OnlineProcs(MasterRoot_OnlineBase, m);
  Text(m->Name, sizeof m->Name, "SWV");
  // Function 1 (I-diff) is plotted against function 2 (the mean potential).
  FirstGraph_MethodBuild(m, "Square Wave Voltammogram", 2, 1);
  for (OnlineScaling* sc : {&m->Graphs[0].XScaling, &m->Graphs[0].YScaling}) {
    sc->ScaleMode = 2;
    sc->ZeroLine = sc->NiceValues = sc->Labels = true;
  }
  const bool edition2 = ProgramKind_StimBase == Galvora_ProgramKind;
  // Trace IDs from the last build; 0 while no build has filled them.
  const int16_t diff = int16_t(channelList[4]), mean = int16_t(channelList[5]);
  // Resets function n, names it, and points it at the difference trace without a fit. fn does not
  // create the function, so each caller makes it first.
  auto fn = [&](int32_t n, uint8_t kind, const char* name) {
    auto* f = static_cast<OnlineFunction*>(Get_Tree(m, n));
    ResetFunction_MethodBuild(f, kind);
    Text(f->Name, sizeof f->Name, name);
    f->YTrace = diff;
    f->DoFit = false;
    return f;
  };
  fn(1, 39, "I-diff");
  fn(2, 39, edition2 ? "E-mean" : "V-mean")->YTrace = mean;
  const double D = p.endPot - p.startPot;
  int32_t count = 2;
  // An "E-peak" and its "I-peak" over bounds left..right (fractions).
  auto peak = [&](const char* suffix, double left, double right, uint8_t baseline) {
    char ename[32], iname[32];
    std::snprintf(ename, sizeof ename, "%s%s", edition2 ? "E-peak" : "V-peak", suffix);
    std::snprintf(iname, sizeof iname, "I-peak%s", suffix);
    OnlineFunction* e = Function_MethodBuild(m, count + 1);
    if (!e) return PeakAlert(ename), false;
    e = fn(++count, 53, ename);
    e->RightOp = mean;
    e->LBound = left;
    e->RBound = right;
    e->Baseline = baseline;
    e->CursorSource = 1;
    e->Notebook = true;
    const int32_t eNumber = count;
    if (!Function_MethodBuild(m, count + 1)) return PeakAlert(iname), false;
    OnlineFunction* i = fn(++count, 7, iname);
    e = static_cast<OnlineFunction*>(Get_Tree(m, eNumber));
    i->LBound = e->LBound;
    i->RBound = e->RBound;
    // I-peak copies its cursor from the E-peak function, by number.
    i->CursorCopyFrom = uint8_t(eNumber);
    i->CursorSource = 1;
    i->Notebook = true;
    return true;
  };
  bool ok = true;
  switch (p.analysisKind) {
    case 1: ok = peak("", 0.0, 1.0, 2); break;
    // Cursor potentials become fractions of the span D: 0.1..0.3 V on 0 to 0.5 V gives 0.2..0.6.
    case 2: ok = peak("", (p.cursorLeft1 - p.startPot) / D, (p.cursorRight1 - p.startPot) / D, 0); break;
    case 3:
      ok = peak("1", (p.cursorLeft1 - p.startPot) / D, (p.cursorRight1 - p.startPot) / D, 0) &&
           peak("2", (p.cursorLeft2 - p.startPot) / D, (p.cursorRight2 - p.startPot) / D, 0);
      break;
    // Other kinds add no peaks and count stays 2; kind 3 ends with count 6.
    default: break;
  }
  // On failure, the functions made so far stay, and the Analysis window is not brought up to date.
  if (!ok) return false;
  // Cuts functions past count, e.g. functions 3 to 6 when kind 3 gives way to kind 0.
  FinishAnalysis_MethodBuild(m, count, created);
  return true;
}

bool IsSWVTrace_SqVoltammetry(const TraceRecord* trace) {
  return trace && (trace->DataKind & VirtualBit_Pulsed) != 0 && (trace->SourceChannel == 91 || trace->SourceChannel == 92);
}

void FillTraceFields_SqVoltammetry(TraceRecord* trace, Stimulation* sequence) {
  if (!IsSWVTrace_SqVoltammetry(trace) || !sequence) return;
  StimChannel* source = GetTraceDASource_StimDecode(trace, sequence);
  // E.g. tau 10 ms gives a bandwidth of 100 Hz; a zero cycle leaves the bandwidth unchanged.
  if (source && source->SquareCycle > 0.0) trace->Bandwidth = 1.0 / source->SquareCycle;
}

void CheckInput_SqVoltammetry() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  if (!CheckParams_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e))) return;
  Finish(e);
}

void CheckWaveFrequence_SqVoltammetry(double frequency) {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  // 50 Hz sets tau to 20 ms before the check fits it to the sample grid. An invalid frequency
  // leaves tau as it is and still rechecks.
  if (frequency > 0.0 && std::isfinite(frequency)) Params_ProtBase<SqrVoltammParams>(e).tau = 1.0 / frequency;
  CheckInput_SqVoltammetry();
}

void CheckPotIncrement_SqVoltammetry(double increment) {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(e);
  if (p.scanRate != 0.0 && std::isfinite(increment) && increment != 0.0)
    p.tau = std::fabs(increment / p.scanRate);
  CheckInput_SqVoltammetry();
}

void CheckSampleLeft_SqVoltammetry() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(e);
  // Raising left pushes right: left 0.9 with right 0.85 gives right 0.92.
  if (p.sampleRight < p.sampleLeft + 0.02) p.sampleRight = p.sampleLeft + 0.02;
  CheckInput_SqVoltammetry();
}

void CheckSampleRight_SqVoltammetry() {
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(e);
  if (p.sampleLeft > p.sampleRight - 0.02) p.sampleLeft = p.sampleRight - 0.02;
  CheckInput_SqVoltammetry();
}

void CheckCursorLeft_SqVoltammetry() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  CheckCursors_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e), true);
  // Cursor edits only clamp the cursors again; the sequence is not rebuilt.
  RedrawEventPane_MethodHooks();
}

void CheckCursorRight_SqVoltammetry() {
  if (Tracking_MethodHooks()) return;
  ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind);
  if (!e) return;
  CheckCursors_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e), false);
  RedrawEventPane_MethodHooks();
}

void SetCycles_SqVoltammetry() { RedrawEventPane_MethodHooks(); }

void UpdateWaveFrequence_SqVoltammetry() {
  // Writes the derived value into its editor item; nothing happens without a current square-wave
  // event.
  if (ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind))
    SetEditorValue_MethodHooks(350, GetWaveFrequence_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e)));
}

void UpdatePotIncrement_SqVoltammetry() {
  if (ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind))
    SetEditorValue_MethodHooks(351, GetPotIncrement_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e)));
}

void UpdateTotLength_SqVoltammetry() {
  if (ProtocolEvent* e = CurrentEventOf_MethodHooks(SqrVoltamm_EventKind))
    SetEditorValue_MethodHooks(365, GetTotLength_SqVoltammetry(Params_ProtBase<SqrVoltammParams>(e)));
}
