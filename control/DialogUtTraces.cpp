// Trace kinds: the class and index of every trace, the names they give in
// trace lists, the display slot a trace takes by its kind, and the textual
// identifier of a tree position.
#include <cstdio>

#include "acquisition/Digitizer.h"
#include "control/DialogUt.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

// Defaults for Amplifier_DialogUt: no trace is an amplifier trace, the channel menus stay as they
// are and no stimulus DAC is disabled.
bool NoAmplTrace(const TraceRecord*, int32_t&) { return false; }
void NoMenu(DialogRecord*, int32_t, bool) {}
void NoStimDacs(DialogRecord*, int32_t) {}

// Names for kind 6, indexed by TraceKindNumber (source channels 1-14 give 0-13), not by AD list
// position.
const char* const kLockIn[14] = {"LockIn_CM",       "LockIn_GM",    "LockIn_GS",      "LockIn_Real(Y)", "LockIn_Imag(Y)",
                                 "LockIn_DC",       "LockIn_Avg",   "LockIn_CV",      "LockIn_GP",      "LockIn_Admit(Y)",
                                 "LockIn_Phase",    "LockIn_Real(Z)", "LockIn_Imag(Z)", "LockIn_Imp|Z|"};
const char* const kChirp[8] = {"Chirp_Avg",     "Chirp_Phase",   "Chirp_Admit(Y)", "Chirp_Real(Y)",
                               "Chirp_Imag(Y)", "Chirp_Real(Z)", "Chirp_Imag(Z)",  "Chirp_Imp|Z|"};
const char* const kPhoto[5] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};
const char* const kImage[5] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
// Default for PhotoName_DialogUt: kinds 1-5 give Photo_ names and 11-15 give Image_ names, e.g. 13
// gives 'Image_W3'; any other kind gives '-'.
void TableName(int32_t kind, StrOut name) {
  if (kind >= 1 && kind <= 5) Assign_Strings(name, StrIn::C(kPhoto[kind - 1]));
  else if (kind >= 11 && kind <= 15) Assign_Strings(name, StrIn::C(kImage[kind - 11]));
  else Assign_Strings(name, "-");
}
const char* const kSecm[4] = {"SF-ampl", "SF-phase", "z_pos", "z_slope"};

// Number of configured trace slots, clamped to 0 .. 32.
int32_t Shown() {
  const int32_t n = Settings_Setup.ShownTraces;
  return n < 0 ? 0 : (n > 32 ? 32 : n);
}

void Append(StrOut name, const char* text) { Concat_Strings(name, StrIn::C(text)); }
void AppendInt(StrOut name, int64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
  Append(name, text);
}

// With more than one board, edition two names four monitors, two per board. With a dual-channel
// amplifier, odd n are Vmon and even n are Imon, numbered n/2 + 1 and padded to width 2 with two
// or more probes: n = 3 gives 'Vmon- 2'. Out-of-range n gives '-'.
void AppendMonitorName(StrOut name, int32_t n) {
  const ProgramSettings& s = Settings_Setup;
  if (ProgramKind_StimBase == Galvora_ProgramKind) {
    static const char* const one[2] = {"I-mon", "E-mon"};
    static const char* const two[4] = {"Imon-1", "Emon-1", "Imon-2", "Emon-2"};
    if (s.AmplBoards <= 1) Append(name, n >= 0 && n < 2 ? one[n] : "-");
    else Append(name, n >= 0 && n < 4 ? two[n] : "-");
    return;
  }
  if (s.ActiveAmpl != 0 && State_StimBase.DualChannelAmplifier) {
    Append(name, n % 2 != 0 ? "Vmon-" : "Imon-");
    char text[16];
    std::snprintf(text, sizeof text, s.Probes >= 2 ? "%2d" : "%d", n / 2 + 1);
    Append(name, text);
  } else if (s.ActiveAmpl != 0) {
    static const char* const names[2] = {"I-mon", "V-mon"};
    Append(name, n >= 0 && n < 2 ? names[n] : "-");
  } else {
    static const char* const names[4] = {"I-mon", "V-mon", "I-comp", "V-cel"};
    Append(name, n >= 0 && n < 4 ? names[n] : "-");
  }
}

// Count of monitor indexes: two per board, times the probes when there are at least two; e.g. 2
// boards and 3 probes give 12. Leak indexes below this mirror a monitor; from it on they count
// single leak traces.
int32_t LeakStart() {
  const ProgramSettings& s = Settings_Setup;
  return s.Probes < 2 ? 2 * s.AmplBoards : 2 * s.AmplBoards * s.Probes;
}

TraceRecord* TraceAt(SweepRecord* sweep, int32_t i) { return static_cast<TraceRecord*>(Get_Tree(sweep, i)); }

// A slot is free when no other trace of the sweep already holds it as TraceID; without a sweep
// every slot is free.
bool SlotFree(SweepRecord* sweep, const TraceRecord* trace, int32_t slot) {
  if (sweep == nullptr) return true;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TraceRecord* t = TraceAt(sweep, i);
    if (t != trace && t->TraceID == slot) return false;
  }
  return true;
}

// Sets TraceKind and TraceKindNumber from SourceKind; unhandled sources keep kind 0 with the
// trace's number as index. countBefore counts the sweep's traces before this one that pass a test.
// Since it reads their TraceKind, the count depends on earlier traces having been classified
// already.
void DeriveKind(SweepRecord* sweep, TraceRecord* trace, Stimulation* stimulation, int32_t number) {
  TraceKindClass kind = 0;
  int32_t index = number;
  StimChannel* channel = stimulation != nullptr ? GetTraceADSource_StimDecode(trace, stimulation) : nullptr;
  auto countBefore = [&](auto test) {
    int32_t n = 0;
    for (int32_t i = 1; sweep != nullptr && i <= Entries_Tree(sweep); ++i) {
      const TraceRecord* t = TraceAt(sweep, i);
      if (t == trace) break;
      if (test(t)) ++n;
    }
    return n;
  };
  switch (trace->SourceKind) {
    case 1: {
      int32_t ampl = 0;
      // A leak trace gets LeakStart plus the number of earlier single leak traces: with LeakStart
      // 2 and one earlier such trace, index 3.
      if ((trace->DataKind & LeakBit_Pulsed) != 0) {
        const int32_t s = LeakStart();
        kind = 3;
        index = s + countBefore([s](const TraceRecord* t) {
                  return t->TraceKind == 3 && t->TraceKindNumber >= s;
                });
      } else if (Amplifier_DialogUt.traceToAmplIndex(trace, ampl)) {
        kind = 1;
        index = ampl;
      } else {
        kind = 2;
        index = trace->SourceChannel;
      }
      break;
    }
    case 2:
      kind = 4;
      index = 0;
      break;
    case 3:
      // Digital bit: the index is the stimulation channel's AdcChannel + 1, which leaves 0 for the
      // digital word. Without a channel the trace stays kind 0.
      if (channel != nullptr) {
        kind = 4;
        index = channel->AdcChannel + 1;
      }
      break;
    case 4: {
      const int32_t k = trace->SourceChannel;
      // Computed sources by channel range: 1-14 kind 6, 21-28 kind 7, 31-60 kind 9, 81-84 kind 10,
      // each indexed from 0. Any other channel is a virtual trace, numbered by the kind 5 traces
      // before it.
      if (k >= 1 && k <= 14) kind = 6, index = k - 1;
      else if (k >= 21 && k <= 28) kind = 7, index = k - 21;
      else if (k >= 31 && k <= 60) kind = 9, index = k - 31;
      else if (k >= 81 && k <= 84) kind = 10, index = k - 81;
      else kind = 5, index = countBefore([](const TraceRecord* t) { return t->TraceKind == 5; });
      break;
    }
    default: break;
  }
  trace->TraceKind = kind;
  trace->TraceKindNumber = index;
}

}  // namespace

// Replaceable naming hook; TcKind_to_String_DialogUt calls it for kinds 8 and 9.
void (*PhotoName_DialogUt)(int32_t kind, StrOut name) = TableName;

AmplifierProcs_DialogUt Amplifier_DialogUt = {NoAmplTrace, NoMenu, NoMenu, NoStimDacs};

// Indexes are zero-based: kind 0 index 4 gives 'Trace 5' and kind 5 index 0 gives 'Virtual-1'.
void TcKind_to_String_DialogUt(TraceKindClass kind, int32_t n, StrOut name) {
  Clear_Strings(name);
  switch (kind) {
    case 0:
      Append(name, "Trace ");
      AppendInt(name, int64_t(n) + 1);
      break;
    case 1: AppendMonitorName(name, n); break;
    case 2:
      // An AD channel with an empty digitizer name falls back to 'Adc-n'; indexes 18 and 21 have
      // fixed names of their own.
      if (n >= 0 && n < 16) {
        Assign_Strings(name, StrIn::C(IO_Digitizer.Adc[n].Name));
        if (IO_Digitizer.Adc[n].Name[0] == '\0') {
          Append(name, "Adc-");
          AppendInt(name, n);
        }
      } else if (n == 18) {
        Append(name, "MuxAdc");
      } else if (n == 21) {
        Append(name, "MuxAdc2");
      } else {
        Append(name, "Adc-");
        AppendInt(name, n);
      }
      break;
    case 3: {
      const int32_t s = LeakStart();
      if (n < s) {
        Append(name, "Leak_");
        AppendMonitorName(name, n);
      } else {
        Append(name, "Leak_Single-");
        AppendInt(name, int64_t(n) - s + 1);
      }
      break;
    }
    case 4:
      // Index 0 is the digital word; bit k has index k + 1, so index 3 gives 'Dig-in 2'.
      if (n == 0) {
        Append(name, "Dig-in (word)");
      } else {
        Append(name, "Dig-in ");
        AppendInt(name, int64_t(n) - 1);
      }
      break;
    case 5:
      Append(name, "Virtual-");
      AppendInt(name, int64_t(n) + 1);
      break;
    case 6: Append(name, n >= 0 && n < 14 ? kLockIn[n] : "-"); break;
    case 7: Append(name, n >= 0 && n < 8 ? kChirp[n] : "-"); break;
    case 8:
      if (n >= 0 && n < 5) PhotoName_DialogUt(n + 1, name);
      else Append(name, "-");
      break;
    case 9:
      // Kind 9 covers 30 indexes, five image kinds six times over: index 7 gives
      // PhotoName_DialogUt(13) followed by '_2'.
      if (n < 0 || n >= 30) {
        Append(name, "-");
      } else {
        PhotoName_DialogUt(11 + n % 5, name);
        Append(name, "_");
        AppendInt(name, n / 5 + 1);
      }
      break;
    case 10: Append(name, n >= 0 && n < 4 ? kSecm[n] : "-"); break;
    case 11: {
      const bool edition2 = ProgramKind_StimBase == Galvora_ProgramKind;
      const char* const names[5] = {"I-forward", "I-reverse", "I-diff", edition2 ? "E-mean" : "V-mean", "I-sub"};
      Append(name, n >= 0 && n < 5 ? names[n] : "-");
      break;
    }
    default: Append(name, "-"); break;
  }
}

void SlotName_DialogUt(int32_t slot, StrOut name) {
  // Slots 1-36 read the configured kind and enumerator; any other slot gives an empty name.
  if (slot < 1 || slot > 36) return Clear_Strings(name);
  TcKind_to_String_DialogUt(TraceKindClass(Settings_Setup.TcKind[slot]), Settings_Setup.TcEnumerator[slot],
                            name);
}

// Gives the trace a TraceID, its display slot, and derives its kind first when it has none.
void Trace_to_TcKind_DialogUt(SeriesRecord*, SweepRecord* sweep, TraceRecord* trace, Stimulation* stimulation,
                              bool force) {
  if (trace == nullptr) return;
  // The trace's number is the one its sequence gave it (a computed trace's
  // "Tcount"), else its place in the sweep.
  int32_t number = trace->TraceCount;
  if (number < 1) {
    number = 1;
    if (sweep != nullptr)
      for (int32_t i = 1; i <= Entries_Tree(sweep); ++i)
        if (TraceAt(sweep, i) == trace) number = i;
  }
  // A trace with a kind keeps it, and its slot is looked for again only when it has none or force
  // is set. A trace without a kind is derived anew and loses its old slot.
  if (trace->TraceKind != 0 || trace->TraceKindNumber != 0) {
    if (trace->TraceID > 0 && !force) return;
  } else {
    trace->TraceID = 0;
    DeriveKind(sweep, trace, stimulation, number);
  }
  const ProgramSettings& s = Settings_Setup;
  const int32_t n = Shown();
  const TraceKindClass kind = trace->TraceKind;
  const int32_t index = trace->TraceKindNumber;
  // Four passes, each taking the first shown slot no other trace of the sweep holds: 1 a slot
  // configured for this kind and index; 2 a generic slot (kind 0) whose enumerator + 1 equals the
  // trace's number; 3 any generic slot; 4 any slot. E.g. trace number 2 with an unconfigured kind
  // gets the generic slot with enumerator 1, if it is free.
  for (int32_t pass = 1; pass <= 4; ++pass) {
    for (int32_t slot = 1; slot <= n; ++slot) {
      const TraceKindClass k = TraceKindClass(s.TcKind[slot]);
      const int32_t e = s.TcEnumerator[slot];
      bool match = false;
      switch (pass) {
        case 1: match = k != 0 && k == kind && e == index; break;
        case 2: match = k == 0 && e + 1 == number; break;
        case 3: match = k == 0; break;
        default: match = true; break;
      }
      if (match && SlotFree(sweep, trace, slot)) {
        trace->TraceID = slot;
        return;
      }
    }
  }
  // No free slot among the shown ones.
  trace->TraceID = 0;
}

// Looks up the sweep, the series and the stimulation that the sweep's StimCount names in the
// current stimulation tree, then redoes the slot with force set.
void Fill_TcKind_DialogUt(TraceRecord* trace) {
  if (trace == nullptr) return;
  auto* sweep = static_cast<SweepRecord*>(GetParent_Tree(trace));
  auto* series = sweep != nullptr ? static_cast<SeriesRecord*>(GetParent_Tree(sweep)) : nullptr;
  Stimulation* stimulation = nullptr;
  void* root = CurrTree_TreeTools.StimRoot;
  // An out-of-range StimCount leaves stimulation null, so digital-bit traces stay kind 0.
  if (sweep != nullptr && root != nullptr && sweep->StimCount >= 1 && sweep->StimCount <= Entries_Tree(root))
    stimulation = static_cast<Stimulation*>(Get_Tree(root, sweep->StimCount));
  Trace_to_TcKind_DialogUt(series, sweep, trace, stimulation, true);
}

// Gives each trace without a slot the first free generic slot. A trace that gets none is reported
// in an alert line by its label, or by its position in brackets, e.g. '[3]'.
void AssignDefaultTraceCounts_DialogUt(SweepRecord* sweep) {
  if (sweep == nullptr) return;
  const int32_t n = Shown();
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    TraceRecord* trace = TraceAt(sweep, i);
    if (trace->TraceID != 0) continue;
    for (int32_t slot = 1; slot <= n && trace->TraceID == 0; ++slot)
      if (Settings_Setup.TcKind[slot] == 0 && SlotFree(sweep, trace, slot)) trace->TraceID = slot;
    if (trace->TraceID != 0) continue;
    char line[160] = "TraceCount of trace ";
    StrOut out(line, int32_t(sizeof line) - 1);
    if (trace->TraceLabel[0] != '\0') {
      Append(out, "\"");
      Concat_Strings(out, StrIn::C(trace->TraceLabel));
      Append(out, "\"");
    } else {
      Append(out, "[");
      AppendInt(out, i);
      Append(out, "]");
    }
    Append(out, " is not defined in TraceProperties, and faild to be assigned.");
    WriteAlertLine_TermIO(StrIn::C(line));
  }
}

int32_t GetTraceIndex_DialogUt(TraceKindClass kind, int32_t index, int32_t fallback) {
  // Kind 0 indexes 32-35 map straight to slots 33-36, beyond the shown range; e.g. 34 gives 35.
  if (kind == 0 && index >= 32 && index <= 35) return index + 1;
  const ProgramSettings& s = Settings_Setup;
  const int32_t n = Shown();
  // First a slot configured for this kind and index, else a generic slot whose enumerator equals
  // fallback; -1 when neither exists.
  for (int32_t slot = 1; slot <= n; ++slot)
    if (TraceKindClass(s.TcKind[slot]) == kind && s.TcEnumerator[slot] == index) return slot;
  for (int32_t slot = 1; slot <= n; ++slot)
    if (s.TcKind[slot] == 0 && s.TcEnumerator[slot] == fallback) return slot;
  return -1;
}

int32_t AmplTrace_to_TraceID_DialogUt(int32_t fallback, bool current) {
  // Monitor indexes come in pairs per amplifier, current at the even one: ActiveAmplIndex 1 with
  // current false gives 3. Without a matching slot the result is slot 1.
  const int32_t index = 2 * State_StimBase.ActiveAmplIndex + (current ? 0 : 1);
  const int32_t slot = GetTraceIndex_DialogUt(1, index, fallback);
  return slot > 0 ? slot : 1;
}

// Appends group, series, sweep and trace counts joined by '_' and stops at the first missing
// level, e.g. '2_5_1' when trace is null.
void AppendTargetID_DialogUt(StrOut text, const GroupRecord* group, const SeriesRecord* series,
                             const SweepRecord* sweep, const TraceRecord* trace) {
  if (group == nullptr) return;
  AppendInt(text, group->GroupCount);
  if (series == nullptr) return;
  Append(text, "_");
  AppendInt(text, series->SeriesCount);
  if (sweep == nullptr) return;
  Append(text, "_");
  AppendInt(text, sweep->SweepCount);
  if (trace == nullptr) return;
  Append(text, "_");
  AppendInt(text, trace->TraceCount);
}
