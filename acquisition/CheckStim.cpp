// The stimulus check of a sequence as a whole and the module's smaller
// services.
#include "acquisition/CheckStim.h"

#include <cmath>
#include <cstdint>

#include "acquisition/CheckStimPrivate.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "core/Decode.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// Shared text of the last finding. ErrorTitle overwrites it, so each finding replaces the one
// before. Callers read it after a FALSE result even when no alert was shown.
char ErrorMessage_CheckStim[256];

namespace CheckStimPrivate {

// Channels are the tree children of a sequence, counted from 1. Every loop in this module of the
// form "for (...; StimChannel* c = Channel(...); ...)" stops at the first index for which this
// gives null.
StimChannel* Channel(Stimulation* sequence, int32_t i) {
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}
// Segments are the tree children of a channel, also counted from 1, and are walked the same way.
StimSegment* Segment(StimChannel* channel, int32_t i) {
  return static_cast<StimSegment*>(Get_Tree(channel, i));
}

// Builds the heading of a finding in ErrorMessage_CheckStim: the quoted sequence name, the
// channel's entry number when a channel is given, then ": ". A line feed follows only for an
// alert. Example: sequence IV, channel 3 gives Error in sequence "IV", channel-3: .
void ErrorTitle(Stimulation* sequence, StimChannel* channel, bool interactive) {
  Assign_Strings(ErrorMessage_CheckStim, "Error in sequence \"");
  if (sequence) Concat_Strings(ErrorMessage_CheckStim, sequence->EntryName);
  Concat_Strings(ErrorMessage_CheckStim, "\"");
  if (channel) {
    Concat_Strings(ErrorMessage_CheckStim, ", channel-");
    Integer_Decode(GetEntry_Tree(channel), ErrorMessage_CheckStim, 0);
  }
  Concat_Strings(ErrorMessage_CheckStim, ": ");
  if (interactive) Concat_Strings(ErrorMessage_CheckStim, LF_Alert);
}

// Heading plus text always end up in ErrorMessage_CheckStim. Only interactive mode beeps and shows
// a dialog with a single OK button, so a non-interactive caller learns of the finding through the
// buffer alone.
void BeepAlert(Stimulation* sequence, StimChannel* channel, StrIn text, bool interactive) {
  ErrorTitle(sequence, channel, interactive);
  Concat_Strings(ErrorMessage_CheckStim, text);
  if (!interactive) return;
  Beep_Alert();
  Choice_Alert(ErrorMessage_CheckStim, "", "", "OK", 3);
}

// Line feeds and tabs are layout for the alert dialog. Without one they are left out, so the
// buffer holds a single line.
void AppendLF(StrOut text, bool interactive) {
  if (interactive) Concat_Strings(text, LF_Alert);
}
void AppendTab(StrOut text, bool interactive) {
  if (interactive) Concat_Strings(text, TAB_Alert);
}
// Clamps to the int32 range before Integer_Decode, so a count of 3e9 prints as 2147483647 instead
// of a wrapped value.
void AppendInt(StrOut text, int64_t value) {
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  Integer_Decode(static_cast<int32_t>(value), text, 0);
}
void AppendEngineering(StrOut text, double value, int32_t width) { Engineering_Decode(value, text, width); }

// Shortest duration of the segment over the sweeps, each taken from SegmentDuration_StimDecode. No
// sweeps give 0. A negative result marks a NaN or negative duration, and callers test for it with
// "< 0".
double ShortestDuration(Stimulation* sequence, StimChannel* timeSource, StimSegment* segment) {
  const int32_t n = sequence->NumberSweeps;
  if (n < 1) return 0.0;
  // Up to 10000 sweeps, every sweep is visited. Beyond that, only the first and last 4 are.
  // Example: n = 20000 visits sweeps 1–4 and 19997–20000 and returns the minimum of those eight.
  constexpr int32_t kWhole = 10000;
  constexpr int32_t kEnds = 4;
  double shortest = HUGE_VAL;
  auto visit = [&](int32_t j) {
    const double d = SegmentDuration_StimDecode(j, sequence, timeSource, segment);
    // A NaN duration sets shortest to -1. Only a still smaller value can replace it afterwards, so
    // the result stays negative.
    if (d < shortest || std::isnan(d)) shortest = std::isnan(d) ? -1.0 : d;
  };
  // Counted from the ends, so that the largest sweep count cannot overflow
  // the loop variable.
  if (n <= kWhole) {
    for (int32_t j = 1; j <= n; ++j) visit(j);
  } else {
    for (int32_t k = 0; k < kEnds; ++k) visit(1 + k);
    for (int32_t k = kEnds - 1; k >= 0; --k) visit(n - k);
  }
  return shortest;
}

}  // namespace CheckStimPrivate

using namespace CheckStimPrivate;

namespace {

// Makes InitModule_CheckStim run its initialisations once only.
bool initialized = false;
// kMaxTraces caps the traces a sweep stores. kLongestInterval is the largest sample interval in
// seconds. kMaxStimulusBytes caps the stimulus bytes summed over all channels at 2^31−1.
constexpr int32_t kMaxTraces = 32;
constexpr double kLongestInterval = 1.0;
constexpr double kMaxStimulusBytes = 2147483647.0;

// DacMode 1 is an analog output and 0 none. Modes 2 and 3 are the digital ones; NormaliseDigital
// treats 3 as a single bit and 2 as a word.
bool Digital(const StimChannel* c) { return c->DacMode == 2 || c->DacMode == 3; }

// The shortest sample interval for the sequence's channels and the number
// of channels the board scans; applies the hardware leak rules.
bool GetMinSampleInterval(Stimulation* sequence, bool interactive, double& shortest, int32_t& number) {
  // Both outputs come from StimGen first. The leak rules below can only disable LeakCompMode,
  // refuse, or double shortest; number is never changed.
  number = GetChannelInfo_StimGen(sequence, false, shortest);
  if (sequence->LeakCompMode != 1) return true;
  // With an amplifier family other than 3, hardware leak compensation is switched off silently and
  // the interval is accepted.
  if (AmplFamily_StimCheckHooks() != 3) {
    sequence->LeakCompMode = 0;
    return true;
  }
  // Counts the DA outputs: each analog or digital-word channel once, and all digital-bit channels
  // together as one.
  int32_t count = 0;
  bool digitalBit = false, leakMark = false, specialDa = false;
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    if (c->DacMode == 1 || c->DacMode == 2) ++count;
    if (c->DacMode == 3 && !digitalBit) {
      digitalBit = true;
      ++count;
    }
    if (c->DacMode == 1 && c->LeakOn) leakMark = true;
    if (c->DacMode == 1 && (c->DacChannel == 10 || c->DacChannel == 13)) specialDa = true;
  }
  // Hardware leak compensation needs an analog DA with leak pulses; without one it is switched
  // off, not refused.
  if (!leakMark) {
    sequence->LeakCompMode = 0;
    return true;
  }
  if (sequence->LeakDelay >= 0.0) {
    BeepAlert(sequence, nullptr, "Hardware leak correction requires Leak Delay to be negative.", interactive);
    return false;
  }
  // Without DA 10 or 13 among the analog channels, an even output count doubles the minimum.
  // Example: two analog DAs and a 5 µs minimum require 10 µs.
  if (!specialDa && count % 2 == 0) shortest *= 2.0;
  return true;
}

// Asks about a sample interval out of range; TRUE when the user let it be
// set to the limit.
bool AskInterval(Stimulation* sequence, bool tooShort, double limit, int32_t number, bool interactive) {
  // Fills ErrorMessage_CheckStim with the limit and input count. Non-interactive, it always gives
  // FALSE. Interactive, only the "Set Min."/"Set Max." answer (1) writes the limit into
  // SampleInterval and gives TRUE; Cancel leaves the interval and gives FALSE.
  char text[128] = "";
  Assign_Strings(text, tooShort ? StrIn("Sample interval too short, minimum is:  ")
                                : StrIn("Sample interval too long, maximum is:  "));
  if (tooShort) {
    AppendLF(text, interactive);
    AppendTab(text, interactive);
  }
  AppendEngineering(text, limit, 6);
  Concat_Strings(text, "s for ");
  AppendInt(text, number);
  Concat_Strings(text, " input channels");
  ErrorTitle(sequence, nullptr, interactive);
  Concat_Strings(ErrorMessage_CheckStim, text);
  if (!interactive) return false;
  Beep_Alert();
  if (Choice_Alert(ErrorMessage_CheckStim, tooShort ? StrIn("Set Min.") : StrIn("Set Max."), "", "Cancel", 1) != 1)
    return false;
  sequence->SampleInterval = limit;
  return true;
}

void NormaliseDigital(Stimulation* sequence, StimChannel* c) {
  // Clears StimFlags bits 0, 1, 3 and 6, the ones CheckStimChannel calls stim scale, relative,
  // lock-in and spectroscopy.
  c->StimFlags &= static_cast<uint16_t>(~((1u << 0) | (1u << 1) | (1u << 3) | (1u << 6)));
  const int32_t high = State_StimBase.MaxDigOutBit;
  const bool bitOutOfRange = c->DigitalBit > 15 || c->DigitalBit > high;
  // wordMax is 2^(min(MaxDigOutBit,15)+1) − 1. Example: MaxDigOutBit 7 gives 255; 15 or more gives
  // 65535.
  const double wordMax = std::ldexp(1.0, (high < 15 ? high : 15) + 1) - 1.0;
  (void)sequence;
  for (int32_t i = 1; StimSegment* s = Segment(c, i); ++i) {
    // Segment classes other than 0 and 2 (continuous) become 0, and VoltageSource 1 becomes 0.
    if (s->SegmentClass != 0 && s->SegmentClass != 2) s->SegmentClass = 0;
    if (s->VoltageSource == 1) s->VoltageSource = 0;
    if (c->DacMode == 3) {
      // A bit channel keeps only the sign of its value (1, −1 or 0). It gets 0 and a Notebook line
      // when the bit lies beyond 15 or MaxDigOutBit. Increments are cleared, so the value is the
      // same in every sweep.
      if (bitOutOfRange) {
        WriteAlertLine_TermIO("Digital bit out of range.");
        s->Voltage = 0.0;
      } else if (s->Voltage > 0.0) {
        s->Voltage = 1.0;
      } else if (s->Voltage < 0.0) {
        s->Voltage = -1.0;
      }
      s->VoltageIncMode = 0;
      s->DeltaVIncrement = 0.0;
      s->DeltaVFactor = 1.0;
    } else {
      // A word channel is clamped into 0..wordMax. The upper test uses the rounded value. Example:
      // 255.4 with wordMax 255 passes, 300 becomes 255, and −2 becomes 0.
      if (std::round(s->Voltage) > wordMax) {
        WriteAlertLine_TermIO("Digital word out of range.");
        s->Voltage = wordMax;
      } else if (s->Voltage < 0.0) {
        s->Voltage = 0.0;
      }
    }
  }
}

}  // namespace

// Initialises the modules this one calls, once.
void InitModule_CheckStim() {
  if (initialized) return;
  initialized = true;
  InitModule_Stim();
  InitModule_StimDecode();
  InitModule_StimCheckHooks();
  InitModule_Decode();
  InitModule_TermIO();
  InitModule_Alert();
}

bool DacChannelNumber_CheckStim(Stimulation* sequence, bool interactive) {
  if (!sequence) return false;
  int32_t count = 0;
  bool digital = false;
  // Example: two analog channels plus three digital ones count 3. An unknown DacMode is always
  // shown as an alert, whatever interactive says.
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    if (c->DacMode == 1) {
      ++count;
    } else if (Digital(c)) {
      if (!digital) ++count;
      digital = true;
    } else if (c->DacMode != 0) {
      BeepAlert(sequence, c, "illegal DAC assignment.", true);
      return false;
    }
  }
  if (count <= State_StimBase.MaxStimTraces) return true;
  char text[128] = "Too many DAC channels:";
  AppendLF(text, interactive);
  Concat_Strings(text, "   required:  ");
  AppendInt(text, count);
  AppendLF(text, interactive);
  Concat_Strings(text, "   allocated: ");
  AppendInt(text, State_StimBase.MaxStimTraces);
  BeepAlert(sequence, nullptr, text, interactive);
  return false;
}

int32_t GetNumberOfTraces_CheckStim(Stimulation* sequence) {
  if (!sequence) return 0;
  int64_t n = 0;
  // Each channel with AdcMode 1..4 stores a trace. An analog AD with LeakStore set adds a leak
  // trace, and with StoreAdc and LeakStore 2 one more per leak pulse. Example: 4 leaks give 1+1+4
  // = 6. A negative NumberOfLeaks counts as 0, and the int64 sum is clamped.
  const int64_t leaks = sequence->NumberOfLeaks > 0 ? sequence->NumberOfLeaks : 0;
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    if (c->AdcMode < 1 || c->AdcMode > 4) continue;
    ++n;
    if (c->AdcMode == 1 && c->LeakStore != 0) {
      ++n;
      if (c->StoreAdc && c->LeakStore == 2) n += leaks;
    }
  }
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

bool SyncTimeSegments_CheckStim(TreeHandle tree, Stimulation* sequence, bool interactive) {
  // Without a first channel the result is FALSE. A null tree skips both loops and gives TRUE with
  // nothing changed.
  StimChannel* first = Channel(sequence, 1);
  if (!first) return false;
  for (int32_t k = 2; tree && Channel(sequence, k); ++k) {
    StimChannel* c = Channel(sequence, k);
    if (c->OwnTime) continue;
    // Walks the leader's segments. When the leader runs out, the follower's entries at that index
    // are deleted until none is left there, so both end with the same segment count.
    for (int32_t i = 1;; ++i) {
      StimSegment* from = Segment(first, i);
      if (!from) {
        while (void* surplus = Get_Tree(c, i)) Delete_Tree(tree, surplus);
        break;
      }
      StimSegment* to = Segment(c, i);
      if (!to) {
        // A segment missing in the follower is created, filled with defaults, and given
        // VoltageSource 1 before the timing is copied onto it.
        to = static_cast<StimSegment*>(Create_Tree(tree, c));
        if (!to) {
          BeepAlert(sequence, c, "Segments could not be synchronized.", interactive);
          return false;
        }
        FillDefaultStimSegment_StimCheckHooks(sequence, to);
        to->VoltageSource = 1;
      }
      to->StoreKind = from->StoreKind;
      to->Duration = from->Duration;
      to->DurationSource = from->DurationSource;
      to->DurationIncMode = from->DurationIncMode;
      to->DeltaTFactor = from->DeltaTFactor;
      to->DeltaTIncrement = from->DeltaTIncrement;
      to->ScanRate = from->ScanRate;
      // Class 2 (continuous) follows the leader both ways. It is set when the leader's segment has
      // it and reset to 0 when only the follower's had it. Other classes are kept.
      if (from->SegmentClass == 2)
        to->SegmentClass = 2;
      else if (to->SegmentClass == 2)
        to->SegmentClass = 0;
    }
  }
  // The first channel stays: a sequence keeps at least one channel.
  if (tree) {
    // Deletes from the end channels with neither DA nor AD, stopping at the first one that has
    // either. Channel 1 is never reached.
    for (int32_t last = Entries_Tree(sequence); last > 1; --last) {
      void* c = Channel(sequence, last);
      if (static_cast<StimChannel*>(c)->DacMode != 0 || static_cast<StimChannel*>(c)->AdcMode != 0) break;
      Delete_Tree(tree, c);
    }
  }
  return true;
}

void ComputeChannelIsFixed_CheckStim(Stimulation* sequence, StimChannel* channel) {
  if (!sequence || !channel) return;
  // Both marks are cleared first, and HoldLastSeg leaves them false. The early returns below also
  // leave UsesParameters as found up to that segment.
  channel->IsFixed = false;
  channel->UsesParameters = false;
  if (channel->HoldLastSeg) return;
  const double fixedFactor = sequence->UseScanRates ? 0.0 : 1.0;
  for (int32_t i = 1; StimSegment* s = Segment(channel, i); ++i) {
    // UsesParameters marks a duration source above 1, or a voltage source above 1 on a DA channel.
    if (s->DurationSource > 1 || (s->VoltageSource > 1 && channel->DacMode != 0)) channel->UsesParameters = true;
    // A fixed time needs increment 0 and a factor equal to fixedFactor (0 with scan rates, else
    // 1). Example: without scan rates, DeltaTFactor 1.1 returns with IsFixed false.
    if (s->DeltaTIncrement != 0.0 || s->DeltaTFactor != fixedFactor) return;
    if (s->VoltageSource != 1 && (s->DeltaVIncrement != 0.0 || s->DeltaVFactor != 1.0)) return;
  }
  channel->IsFixed = true;
}

void ComputeStimFixed_CheckStim(Stimulation* sequence) {
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) ComputeChannelIsFixed_CheckStim(sequence, c);
}

void ComputeFixed_CheckStim(StimRoot* root) {
  // Every child of the root is treated as a sequence.
  for (int32_t i = 1; void* s = Get_Tree(root, i); ++i) ComputeStimFixed_CheckStim(static_cast<Stimulation*>(s));
}

bool ContinuousSegmentInSequence_CheckStim(Stimulation* sequence) {
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    // Only the last segment of each channel is looked at, as CheckChannel allows class 2 nowhere
    // else.
    StimSegment* last = Segment(c, Entries_Tree(c));
    if (last && last->SegmentClass == 2) return true;
  }
  return false;
}

bool CheckForLeak_CheckStim(Stimulation* sequence, bool clear) {
  if (!sequence) return false;
  bool leak = false;
  // Leak pulses count only on channels with a DA. LeakOn on channels without one is cleared on the
  // way.
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    if (!c->LeakOn) continue;
    if (c->DacMode != 0)
      leak = true;
    else
      c->LeakOn = false;
  }
  if (clear && !leak) {
    sequence->NumberOfLeaks = 0;
    for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) c->LeakStore = 0;
  }
  return leak;
}

void SetDigitalLeaks_CheckStim(Stimulation* sequence, bool leakOn, bool interactive) {
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    // Each digital-bit channel that differs gets its own alert before LeakOn is overwritten.
    if (c->DacMode != 3 || c->LeakOn == leakOn) continue;
    BeepAlert(sequence, c, "Leak pulses must be the same for all Digital-Bit channels.", interactive);
    c->LeakOn = leakOn;
  }
}

bool CorrectSampleInterval_CheckStim(Stimulation* sequence) {
  if (!sequence) return false;
  const double nearest = NearestSampleInterval_StimGen(sequence);
  const double old = sequence->SampleInterval;
  // A difference below 0.5e-6 s keeps the interval and gives TRUE; a NaN difference does too.
  // Example: 10.2 µs against a realisable 10 µs stays.
  if (!(std::fabs(nearest - old) >= 0.5e-6)) return true;
  sequence->SampleInterval = nearest;
  char line[128] = "  ## Sampling Interval changed from ";
  AppendEngineering(line, old, 8);
  Concat_Strings(line, "s to ");
  AppendEngineering(line, nearest, 8);
  Concat_Strings(line, "s ##  ");
  WriteAlertLine_TermIO(line);
  return false;
}

bool Check_CheckStim(TreeHandle tree, Stimulation* sequence, bool& warnVoltage, bool interactive, bool autoFix) {
  if (!sequence) return false;
  // IsValid is cleared first, so every early FALSE below leaves the sequence marked invalid.
  sequence->IsValid = false;
  StimChannel* first = Channel(sequence, 1);
  if (!first) {
    BeepAlert(sequence, nullptr, "A Sequence must have at least 1 Channel.", interactive);
    return false;
  }
  if (!DacChannelNumber_CheckStim(sequence, interactive)) return false;

  // For program kinds up to 1, HTTemplate is cleared without probes. With probes, it refuses a
  // second channel unless ProbeParams is set, and refuses LeakStore 2 on the first channel.
  if (ProgramKind_StimBase <= 1 && sequence->HTTemplate != 0) {
    if (Settings_Setup.Probes < 1) {
      sequence->HTTemplate = 0;
    } else if (!sequence->ProbeParams && Channel(sequence, 2)) {
      BeepAlert(sequence, nullptr, "A HT-Template cannot have more than one channel.", interactive);
      return false;
    } else if (first->LeakStore == 2) {
      BeepAlert(sequence, nullptr, "A HT-Template cannot store each leak.", interactive);
      return false;
    }
  }

  // The first channel is the time source of the others, so it never keeps its own time.
  first->OwnTime = false;
  double shortest = 0.0;
  int32_t number = 0;
  if (!GetMinSampleInterval(sequence, interactive, shortest, number)) return false;

  double& si = sequence->SampleInterval;
  // The 0.99999 and 1.00001 factors let an interval equal to a limit pass despite rounding. "!(si
  // >= ...)" also treats a NaN interval as too short.
  if (!(si >= 0.99999 * shortest)) {
    if (!AskInterval(sequence, true, shortest, number, interactive)) return false;
  } else if (si > 1.00001 * kLongestInterval) {
    if (!AskInterval(sequence, false, kLongestInterval, number, interactive)) return false;
  } else if (sequence->NumberSweeps <= 0) {
    BeepAlert(sequence, nullptr, "Negative number of sweeps.", interactive);
    return false;
  } else if (sequence->DataStartSegment < 0) {
    BeepAlert(sequence, nullptr, "Negative DataStartSegment.", interactive);
    return false;
  } else if (!(sequence->DataStartTime >= 0.0)) {
    BeepAlert(sequence, nullptr, "Negative DataStartTime.", interactive);
    return false;
  }

  // A start time below one sample interval counts as 0. A DataStartSegment below 1 becomes 0.
  if (sequence->DataStartTime < si) {
    sequence->DataStartTime = 0.0;
    if (sequence->DataStartSegment < 1) sequence->DataStartSegment = 0;
  }
  if (sequence->DataStartSegment > 0) {
    StimSegment* start = Segment(first, sequence->DataStartSegment);
    if (!start) {
      BeepAlert(sequence, nullptr, "DataStartSegment does not exist.", interactive);
      return false;
    }
    // Rounds the start time to whole intervals, e.g. 1.23 ms at si 0.1 ms becomes 1.2 ms. It must
    // lie at least one interval before the end of the segment's shortest duration over the sweeps.
    sequence->DataStartTime = std::round(sequence->DataStartTime / si) * si;
    const double shortestStart = ShortestDuration(sequence, first, start);
    if (sequence->DataStartTime > shortestStart - si) {
      BeepAlert(sequence, nullptr, "DataStartTime begins after DataStartSegment.", interactive);
      return false;
    }
  }

  // Marks analog DA channels already taken, so CheckChannel refuses a second channel on the same
  // DA.
  bool dacFree[kDacSlots];
  for (bool& f : dacFree) f = true;
  // Both sequence flags are reset here and set again by any channel in CheckChannel.
  sequence->LockInEnabled = false;
  sequence->ExtraFlag1 = false;
  bool continuous = false, leak = false;
  double total = 0.0;
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i) {
    double notStored = 0.0, bytes = 0.0;
    if (!CheckChannel(sequence, c, dacFree, notStored, warnVoltage, continuous, leak, bytes, interactive, autoFix))
      return false;
    // Stimulus bytes add up over channels. "!(total <= ...)" also stops at a NaN sum.
    total += bytes;
    if (!(total <= kMaxStimulusBytes)) {
      char text[128] = "Total size of stimulus =  ";
      AppendEngineering(text, total, 6);
      Concat_Strings(text, "Bytes. ");
      AppendLF(text, interactive);
      Concat_Strings(text, "It exceeds the maximum of 2 GBytes.");
      BeepAlert(sequence, c, text, interactive);
      return false;
    }
  }

  // continuous and leak are collected over all channels. Together they are refused.
  if (continuous) {
    if (leak) {
      BeepAlert(sequence, nullptr, "No P/n leak correction during continuous acquisition.", interactive);
      return false;
    }
    sequence->NoContRedraw = false;
  }

  char gapFree[129] = "";
  if (!CheckStimulus_GapFree_StimCheckHooks(sequence, StrOut(gapFree))) {
    BeepAlert(sequence, nullptr, gapFree, interactive);
    return false;
  }

  // Digital values are normalised only after every channel check has passed.
  for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i)
    if (Digital(c)) NormaliseDigital(sequence, c);

  const int32_t traces = GetNumberOfTraces_CheckStim(sequence);
  if (traces > kMaxTraces) {
    char text[128] = "Too many Traces:";
    AppendLF(text, interactive);
    Concat_Strings(text, "   required: ");
    AppendInt(text, traces);
    AppendLF(text, interactive);
    Concat_Strings(text, "   maximum:  ");
    AppendInt(text, kMaxTraces);
    BeepAlert(sequence, nullptr, text, interactive);
    return false;
  }

  // Followers get the first channel's timing before the fixed marks are computed, so the marks see
  // the synced durations.
  if (!SyncTimeSegments_CheckStim(tree, sequence, interactive)) return false;
  ComputeStimFixed_CheckStim(sequence);

  // For this program kind with HTTemplate set, CompMode bit 0 is set on each channel the hook
  // calls an Imon ADC.
  if (ProgramKind_StimBase == Galvora_ProgramKind && sequence->HTTemplate != 0) {
    for (int32_t i = 1; StimChannel* c = Channel(sequence, i); ++i)
      if (IsImonAdc_StimCheckHooks(c)) c->CompMode |= 1;
  }
  sequence->IsValid = true;
  return true;
}
