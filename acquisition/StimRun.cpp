/*
 * Prepares each acquisition sweep from a stimulus template and records it in the data file's
 * trees. On the first sweep it checks the template, adds a series under the last group, and
 * appends a copy of the template to the stimulus tree with its parameter-linked values fixed. On
 * every sweep it numbers the input traces, reuses or adds the sweep and trace records, builds the
 * stimulus templates and starts the running average. AqDescr_StimRun is the state shared by all
 * these steps, the averaging hooks and the Fill functions. Services_StimRun is a table of
 * replaceable functions with defaults for absent subsystems. On failure, SetupSweep_StimRun
 * removes what the attempt added, as recorded in a Made.
 */
#include "acquisition/StimRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/Digitizer.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "acquisition/TraceMath.h"
#include "core/LogUtil.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/DataHooks.h"
#include "datafile/DisplayHooks.h"
#include "datafile/FileIO.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// Holds the current sequence, its copy, the group, series and sweep being acquired, and
// per-channel tables; InitAqDescr_StimRun resets it field by field.
AqDescr AqDescr_StimRun;
// Set to false on every InitModule_StimRun call; nothing else in this file writes it.
bool BoardRunning_StimRun = false;
// Filled with the defaults below by a static constructor and again by ResetServices_StimRun;
// callers may replace single entries afterwards.
StimRunServices Services_StimRun;

namespace {

// Guards the one-time part of InitModule_StimRun, so the dependencies and hooks are initialised
// only once.
bool initialized = false;

// Trace counts and leak trace counts by channel position (1..32) of the
// stimulus copy; 0 = none.
int32_t gTraceIDs[kMaxTraces_StimRun + 1];
// Each entry holds the first leak count of an AD channel; a single stored leak adds its leak
// number to it in AppendOneLeak.
int32_t gLeakIDs[kMaxTraces_StimRun + 1];

// ---- least answers of the absent subsystems -------------------------------------------
int32_t DefRunningAverage() { return 1; }
void DefNothing() {}
bool DefTrue() { return true; }
bool DefFalse() { return false; }
bool DefSeqTrue(Stimulation*) { return true; }
void DefSeqNothing(Stimulation*) {}
// Default for both probe mappings: the count passes through unchanged, so the build instruction's
// count is used as it stands.
int32_t DefSameCount(int32_t count) { return count; }
// Reads the channel's trace count from its build instruction; the message goes back to the caller,
// which writes it to the Notebook.
int32_t MathTraceID(StimChannel* c, StrOut message) {
  return GetTraceID_TraceMath(StrIn(c->BuildInstruction), message);
}
// The keywords read when a trace is appended; every message but the last
// goes to the Notebook here, the last one to the caller.
void MathTraceKeywords(StimChannel* c, TraceRecord* trace, StrOut message) {
  const StrIn text(c->BuildInstruction);
  char one[256] = "";
  Clear_Strings(message);
  // Before a new non-empty message replaces the held one, keep writes the held one to the
  // Notebook. If both the Y range and the name report something, the Y-range text is written out
  // and the name text is returned.
  auto keep = [&] {
    if (one[0] == 0) return;
    if (message.s[0] != 0) WriteLine_TermIO(StrIn(message));
    Assign_Strings(message, StrIn(one));
  };
  GetYRange_TraceMath(trace, text, one);
  keep();
  // This call reports no message, so keep is not called after it.
  GetNoCont_TraceMath(trace, text);
  GetName_TraceMath(trace, text, one);
  keep();
  IsParametric_TraceMath(trace, text, one);
  keep();
}
void MathTraceKind(StimChannel* c, TraceRecord* trace, StrOut message) {
  GetTraceKind_TraceMath(trace, StrIn(c->BuildInstruction), message);
}
void MathCopyYRange(StimChannel* c, TraceRecord* trace, StrOut message) {
  CopyYRange_TraceMath(trace, StrIn(c->BuildInstruction), message);
}
// Default SetupGapFree: an empty message makes SetupSeries fail silently if it ever returned
// false; here it always succeeds.
bool DefMessageTrue(StrOut message) {
  Clear_Strings(message);
  return true;
}
void DefGapFreeStimulus(Stimulation*, int32_t) {}
bool DefAdjustStimulus(Stimulation*, StrOut message) {
  Clear_Strings(message);
  return true;
}
void DefTraceChannel(TraceRecord*, StimChannel*) {}
void DefPhotometryFields(SeriesRecord*, SweepRecord*, TraceRecord*, Stimulation*, StimChannel*) {}

// Without an amplifier layer the series keeps an amplifier-tree entry of
// its own (one state record, layout 1), so that the stored file has the
// entry its series names.
int32_t DefAddAmplSeries(Stimulation*, bool) {
  FileTrees& t = CurrTree_TreeTools;
  if (!t.AmplTree || !t.AmplRoot) return 0;
  // The new number is one above the highest existing series number, so it stays unique even with
  // gaps. For example, numbers 1, 2 and 5 give 6. Without the tree, or when creation fails, the
  // result is 0, which the series stores as AmplStateSeries.
  int32_t number = 1;
  for (int32_t i = 1; i <= Entries_Tree(t.AmplRoot); ++i) {
    auto* s = static_cast<AmplSeriesRecord*>(Get_Tree(t.AmplRoot, i));
    if (s && s->SeriesNumber >= number) number = s->SeriesNumber + 1;
  }
  auto* series = static_cast<AmplSeriesRecord*>(Create_Tree(t.AmplTree, t.AmplRoot));
  if (!series) return 0;
  series->SeriesNumber = number;
  // If the state record cannot be created, the series number is still returned.
  if (auto* state = static_cast<AmplStateRecord*>(Create_Tree(t.AmplTree, series))) {
    state->StateNumber = 1;
    state->Layout = 1;
  }
  return number;
}
bool DefFillAmplState(Stimulation*, int32_t, int32_t) { return true; }
// Uses the configured maximum input voltage, or 10 V when that is not positive.
double DefAdcYRange(int32_t) {
  return State_StimBase.MaxInVolts > 0.0 ? State_StimBase.MaxInVolts : 10.0;
}
void DefLeakCompDataScaler(TraceRecord*, double&) {}
void DefTraceOnly(TraceRecord*) {}
bool DefVerifyLockIn(Stimulation*, StimChannel*, StimChannel*) { return true; }
void DefStoreLockIn(int32_t) {}
bool DefCopyOnlinePlot(StrIn) { return true; }
void DefInterpretComment(StrIn text, StrOut comment) { Assign_Strings(comment, text); }
void DefNewSelection(void*) {}
void DefSECMSeries(SeriesRecord*) {}
double DefSECMPosition(int32_t) { return 0.0; }
bool DefAddSolution(int32_t, int32_t) { return true; }

// ---- helpers ------------------------------------------------------------------------
AqDescr& D() { return AqDescr_StimRun; }
StimRunServices& S() { return Services_StimRun; }

StimChannel* ChannelAt(Stimulation* sequence, int32_t i) {
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}
StimSegment* SegmentAt(StimChannel* channel, int32_t i) {
  return static_cast<StimSegment*>(Get_Tree(channel, i));
}

// A refusal: a Notebook line and an alert of the same text.
void StopAlert(StrIn message) {
  WriteAlertLine_TermIO(message);
  OK_Alert(message);
}

void NotebookMessage(const char* message) {
  if (message[0] != 0) WriteLine_TermIO(StrIn::C(message));
}

// Bit 3 of StimFlags marks a DA channel that is used for LockIn; a null channel never counts.
bool IsLockInStimulus(const StimChannel* channel) {
  return channel && (channel->StimFlags & (1u << 3)) != 0;
}

// Inserts "#" at the front, the mark used here for labels of entries that are not stored; the high
// index passed is capacity - 1.
void PrefixHash(char* text, int32_t capacity) { Insert_Strings(StrOut(text, capacity - 1), "#", 0); }

// The replay window selects the last sweep of the data tree, or the last
// group when there is none.
void ResetTreeSelection() {
  // Search levels 3 and 1 are the sweep and group levels.
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  if (!root) return;
  void* entry = SearchLast_Tree(root, 3);
  if (!entry) entry = SearchLast_Tree(root, 1);
  if (entry) S().NewSelection(entry);
}

// ---- the copy of the sequence in the data file ------------------------------------------
void ResolveSources(Stimulation* copy) {
  // Fixes values that depend on pool parameters. Afterwards every segment's duration has a source
  // of 0 or 1, and voltages from sources 2 and above are fixed. A voltage source of 1 stays unless
  // scan rates or flag bit 4 apply.
  const bool probeParams = D().Sequence && D().Sequence->ProbeParams;
  for (int32_t i = 1; i <= Entries_Tree(copy); ++i) {
    StimChannel* c = ChannelAt(copy, i);
    // Sine, square and chirp amplitude sources above 1 fall back to 0, leaving the stored
    // amplitude in effect.
    if (c->SineAmplSource > 1) c->SineAmplSource = 0;
    if (c->SquarePosSource > 1) c->SquarePosSource = 0;
    if (c->SquareNegSource > 1) c->SquareNegSource = 0;
    if (c->ChirpAmplSource > 1) c->ChirpAmplSource = 0;
    for (int32_t k = 1; k <= Entries_Tree(c); ++k) {
      StimSegment* g = SegmentAt(c, k);
      if (g->VoltageSource >= 2) {
        // A source beyond the pool parameters keeps the stored value, as
        // the decoder reads it.
        int32_t block = 0;
        bool zero = false;
        if (probeParams) {
          const int32_t count = S().ProbeTraceID(D().ActiveProbe);
          // With probe parameters, the parameter block is the active probe's trace count minus
          // one; count 3 reads block 2. A count outside 1..32 sets the voltage to 0 instead.
          if (count < 1 || count > kMaxTraces_StimRun) zero = true;
          block = count - 1;
        }
        double value = g->Voltage;
        if (zero)
          value = 0.0;
        else
          VoltageParameter_StimDecode(value, g->VoltageSource, block);
        g->Voltage = value;
        g->VoltageSource = 0;
      } else if (g->VoltageSource == 1) {
        // With scan rates, the holding becomes the segment's fixed voltage, and the duration is
        // recomputed by SegmentDuration_StimDecode.
        if (copy->UseScanRates) {
          g->Voltage = c->Holding;
          g->VoltageSource = 0;
          g->Duration = SegmentDuration_StimDecode(1, copy, c, g);
        }
        // Flag bit 4 takes the resting potential; this runs after the scan-rate branch, so it
        // replaces that voltage.
        if (c->StimFlags & (1u << 4)) {
          g->Voltage = GetResting_StimCheckHooks();
          g->VoltageSource = 0;
        }
      }
      if (g->DurationSource >= 2) {
        double value = g->Duration;
        DurationParameter_StimDecode(value, g->DurationSource);
        // A parameter that decodes to a negative duration is clamped to 0.
        g->Duration = value < 0.0 ? 0.0 : value;
        g->DurationSource = 0;
      }
    }
  }
}

bool CopyStim(Stimulation* sequence, bool& madeCopy) {
  FileTrees& t = CurrTree_TreeTools;
  // The copy is appended as the last stimulus entry; RemoveMadeEntries deletes it only while it is
  // still last.
  const int32_t position = Entries_Tree(t.StimRoot) + 1;
  if (!Copy_Tree(t.StimTree, sequence, t.StimRoot, position)) {
    StopAlert("Allocation of sequence in StimTree failed");
    return false;
  }
  D().StimCopy = static_cast<Stimulation*>(Get_Tree(t.StimRoot, position));
  if (!D().StimCopy) {
    StopAlert("No Stimulation added");
    return false;
  }
  // Set only after the copy is found, so a failed copy leaves RemoveMadeEntries nothing of its own
  // to delete.
  madeCopy = true;
  ResolveSources(D().StimCopy);
  return true;
}

// ---- the series --------------------------------------------------------------------
struct Made {
  bool series = false;
  bool copy = false;
  bool sweep = false;
};

// Runs the first-sweep checks in order: template validity, mode switch, stimulus adjustment and
// expansion, channel sources, group, series, copy, online plot, buffers, labels, LockIn, append
// check and gap-free set-up. Any refusal shows an alert (some are silent) and returns false; made
// records what was added up to that point.
bool SetupSeries(char* label, int32_t labelHigh, bool correctInterval, Made& made) {
  AqDescr& d = D();
  Stimulation* seq = d.Sequence;
  if (!seq->IsValid) {
    StopAlert("This stimulus template is not valid !");
    return false;
  }
  // The per-channel tables are rebuilt for each series.
  std::memset(d.ChannelTraces, 0, sizeof d.ChannelTraces);
  std::memset(d.DacTemplates, 0, sizeof d.DacTemplates);
  std::memset(d.AdcBufferAdrs, 0, sizeof d.AdcBufferAdrs);
  if (correctInterval) CorrectSampleInterval_CheckStim(seq);

  // Entries of an earlier series are no longer this set-up's: a failure
  // below must not remove them.
  d.Group = nullptr;
  d.Series = nullptr;
  d.Sweep = nullptr;
  d.StimCopy = nullptr;
  d.AqState = 0;
  d.SweepPending = false;
  d.AutoNextSweep = false;
  d.HasLockIn = false;
  d.HasChirp = false;
  d.MathMode = 0;
  d.AmplModeSwitch = 0;
  // At least one repeat is averaged, even if the service reports 0 or less.
  d.Averages = S().RunningAverage();
  if (d.Averages < 1) d.Averages = 1;

  if (!S().SetFirstActiveProbe()) return false;
  // An HT template with more than one sweep or series turns storing on and refuses to run if
  // storing is still off.
  if (d.HTSweeps > 1 || d.HTSeriesCount > 1) {
    S().ActivateStore();
    if (!Storing_FileIO()) {
      StopAlert("HT-Template: Storing must be active to acquire!");
      return false;
    }
  }

  char message[256] = "";
  // SwitchMode fills MathMode and AmplModeSwitch, which SetupSweep later passes to
  // Stimulus_StimGen.
  if (!S().SwitchMode(seq, d.MathMode, d.AmplModeSwitch, StrOut(message))) {
    StopAlert(message);
    return false;
  }
  if (!S().AdjustStimulus(seq, StrOut(message))) {
    StopAlert(message);
    return false;
  }
  S().StimRanging(seq);
  if (!S().ExpandLeakComp(seq)) {
    StopAlert("SetupSeries - error expanding leak compensation stimulus.");
    return false;
  }
  if (!S().ExpandStim(seq)) {
    StopAlert("SetupSeries - error expanding ProbeSelector stimuli.");
    return false;
  }

  bool storedTrace = false;
  bool lockInStimulus = false;
  // Every channel must resolve to a DA source. The source's holding is set for the current sweep
  // number, and any LockIn stimulus or LockIn/chirp input is noted.
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    StimChannel* c = ChannelAt(seq, i);
    StimChannel* source = GetChannelDASource_StimDecode(c, seq);
    if (!source) {
      StopAlert("SetupSeries - linked channel not found.");
      return false;
    }
    source->Holding = PresentHolding_StimGen(seq, source, d.SweepNumber);
    if (IsLockInStimulus(source)) lockInStimulus = true;
    if (c->AdcMode != 0) {
      if (c->StoreAdc) storedTrace = true;
      if (IsLockInChannel_StimHooks(c))
        d.HasLockIn = true;
      else if (IsChirpChannel_StimHooks(c))
        d.HasChirp = true;
    }
  }
  // The series is stored only when at least one input channel stores its data and file storing is
  // on.
  d.StoreSeries = storedTrace && Storing_FileIO();

  FileTrees& t = CurrTree_TreeTools;
  d.Group = static_cast<GroupRecord*>(SearchLast_Tree(t.PulsedRoot, 1));
  if (!d.Group) {
    StopAlert("There is no Group in the Tree !");
    return false;
  }

  d.SlowAcquisition = false;
  // Slow acquisition needs an interval above 0.999999, a real board, the setting allowing it, and
  // an HT template.
  if (seq->SampleInterval > 0.999999 && !d.Simulated)
    d.SlowAcquisition = State_StimBase.AllowSlowAq && seq->HTTemplate != 0;

  if (!CheckMode_StimCheckHooks(seq)) return false;

  bool changed = false;
  // Entries of the group that are not stored are removed before the new series is added.
  RemoveNonStored_FileIO(d.Group, changed, true);
  if (!AddSeries_TreeTools(t.PulsedTree, d.Group, d.Series, 0) || !d.Series) {
    d.Series = nullptr;
    StopAlert("No Series added!");
    return false;
  }
  made.series = true;
  // A negative method index is stored as 0.
  d.Series->MethodIndex = d.MethodIndex > 0 ? d.MethodIndex : 0;
  // The series text and tag live in the memory-only part of the record.
  static_assert(sizeof d.Series->MemoryOnly1 >= sizeof d.SeriesLabel);
  static_assert(sizeof d.Series->MemoryOnly2 >= sizeof d.SeriesTag);
  // Copies raw bytes, checked at compile time to fit.
  std::memcpy(d.Series->MemoryOnly1, d.SeriesLabel, sizeof d.SeriesLabel);
  std::memcpy(d.Series->MemoryOnly2, &d.SeriesTag, sizeof d.SeriesTag);

  if (!CopyStim(seq, made.copy)) return false;
  Stimulation* copy = d.StimCopy;

  WriteToLog_LogUtil("StimRun.SetupSeries -> OnlineDialog.CopyOnlinePlot");
  if (!S().CopyOnlinePlot(StrIn(copy->AnalName))) {
    StopAlert("Allocation of Analysis-Plot failed");
    return false;
  }

  // A continuous run takes over when it is allowed and its set-up succeeds, and then it must be
  // running. Otherwise the ADC and trace buffers are allocated. A change in start or end time is
  // copied into the settings and sends the display back to page 1.
  if (S().AllowContinuous(copy) && S().SetupContinuous(copy)) {
    if (!S().ContinuousRunning()) return false;
  } else {
    if (!AllocateAdcAndTraceBuffers_ContAlloc()) return false;
    bool reset = false;
    if (State_StimBase.StartTime != Settings_Setup.StartTime ||
        State_StimBase.EndTime != Settings_Setup.EndTime) {
      Settings_Setup.StartTime = State_StimBase.StartTime;
      Settings_Setup.EndTime = State_StimBase.EndTime;
      State_StimBase.PageNumber = 1.0;
      reset = true;
    }
    // The small tolerance keeps a floating page number of 1 from forcing a reset.
    if (reset || State_StimBase.PageNumber > 1.0000001) {
      S().AbsolutePage();
      State_StimBase.PageNumber = 1.0;
      S().UpdatePage();
    }
  }

  S().InterpretComment(StrIn(State_StimBase.NextSeriesComment), StrOut(d.Series->SeriesComment));
  // The pending comment has already been copied to the series; with ClearComment it is used once
  // and then cleared.
  if (Settings_Setup.ClearComment && State_StimBase.NextSeriesComment[0] != 0) {
    Clear_Strings(State_StimBase.NextSeriesComment);
    S().UpdateComment();
  }

  // The label starts with "#" for a series that is not stored. It continues with the caller's
  // label, which is consumed and cleared, or else the copy's entry name. For example, an unstored
  // series with an empty label and entry name IV gets "#IV".
  Assign_Strings(d.Series->SeriesLabel, StrIn::C(d.StoreSeries ? "" : "#"));
  if (label && labelHigh >= 0 && Length_Strings(StrIn(label, labelHigh)) > 0) {
    Concat_Strings(d.Series->SeriesLabel, StrIn(label, labelHigh));
    Clear_Strings(StrOut(label, labelHigh));
  } else {
    Concat_Strings(d.Series->SeriesLabel, copy->EntryName);
  }

  SetStore_Tree(d.Series, d.StoreSeries);
  SetStore_Tree(copy, d.StoreSeries);
  // The page width is the copy's, with the fallback of GetPageWidth_StimRun.
  d.Series->PageWidth = GetPageWidth_StimRun(copy);
  d.Series->SeriesTime = GetTime_RealTime();
  State_StimBase.AqSeries = d.Series;
  d.Series->AmplStateSeries = S().AddAmplSeries(copy, d.StoreSeries);
  S().SetFilterFactor(copy);

  // LockIn parameters are checked only on channels that have an AD source; AdcMode 0 and computed
  // traces (4) are skipped.
  if (lockInStimulus) {
    for (int32_t i = 1; i <= Entries_Tree(copy); ++i) {
      StimChannel* c = ChannelAt(copy, i);
      if (c->AdcMode == 0 || c->AdcMode == 4) continue;
      StimChannel* source = GetChannelDASource_StimDecode(c, copy);
      if (IsLockInStimulus(source) && !S().VerifyLockIn(copy, source, c)) {
        StopAlert("SetupSeries - illegal LockIn parameters.");
        return false;
      }
    }
    S().StoreLockInValues(d.Series->AmplStateSeries);
  }

  // With FileFlush 2, a stored series must be appendable to the file, except for later series of a
  // multi-series HT run. An empty text fails without an alert.
  if (d.StoreSeries && Settings_Setup.FileFlush == 2 &&
      !(d.HTSeriesCount > 1 && d.HTSeries > 1)) {
    char text[256] = "";
    if (!CheckAppend_FileIO(d.Group, d.Series, text)) {
      if (text[0] != 0) {
        char shown[300] = "SetupSeries - ";
        Concat_Strings(shown, text);
        StopAlert(shown);
      }
      return false;
    }
  }

  // The gap-free set-up comes last, after all entries exist, so its failure is undone like any
  // other.
  if (!S().SetupGapFree(StrOut(message))) {
    if (message[0] != 0) StopAlert(message);
    return false;
  }
  return true;
}

// ---- trace counts ------------------------------------------------------------------
bool IsInput(const StimChannel* c) { return c->AdcMode >= 1 && c->AdcMode <= 4; }

// Linear search of positions 1..32 for a count already given to an earlier channel.
bool CountUsed(int32_t count) {
  for (int32_t i = 1; i <= kMaxTraces_StimRun; ++i)
    if (gTraceIDs[i] == count) return true;
  return false;
}

// Assigns counts in two passes. Counts named in a build instruction are taken first; then every
// other input gets the lowest free count. For example, with inputs at positions 1 to 3 where
// position 2 asks for count 1, position 1 gets 2 and position 3 gets 3. Fails on a count above 32
// or a duplicate.
bool ComputeTraceID(Stimulation* copy) {
  std::memset(gTraceIDs, 0, sizeof gTraceIDs);
  std::memset(gLeakIDs, 0, sizeof gLeakIDs);
  const int32_t channels = Entries_Tree(copy);
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannel* c = ChannelAt(copy, i);
    if (!IsInput(c)) continue;
    // The tables reach 32 channel positions; an input further on has no
    // place for its count.
    if (i > kMaxTraces_StimRun) return false;
    char message[256] = "";
    int32_t count = S().GetTraceID(c, StrOut(message));
    NotebookMessage(message);
    count = S().ProbeTraceID(count);
    // A count below 1 means none was asked for; the second pass fills it in.
    if (count < 1) continue;
    if (count > kMaxTraces_StimRun) {
      StopAlert("TraceCount value in build instruction too large!");
      return false;
    }
    if (CountUsed(count)) {
      StopAlert("Duplicated TraceCount definition in build instruction!");
      return false;
    }
    gTraceIDs[i] = count;
  }
  for (int32_t i = 1; i <= channels && i <= kMaxTraces_StimRun; ++i) {
    StimChannel* c = ChannelAt(copy, i);
    if (!IsInput(c) || gTraceIDs[i] != 0) continue;
    int32_t lowest = 1;
    while (lowest <= kMaxTraces_StimRun && CountUsed(lowest)) ++lowest;
    if (lowest > kMaxTraces_StimRun) return false;
    gTraceIDs[i] = lowest;
  }
  // Leak counts are numbered apart from the main traces. A channel that
  // stores all leaks owns the counts of its single leaks behind its own,
  // so the next leak channel, of whichever kind, starts behind them.
  const int64_t leaks = copy->NumberOfLeaks > 0 ? copy->NumberOfLeaks : 0;
  // For example, with NumberOfLeaks 4, a first channel with LeakStore 2 gets leak count 1 and its
  // single leaks take 2 to 5. The next leak channel gets 1 + 1 + 4 = 6. With LeakStore 1 the next
  // one would get 2.
  int64_t previous = 0;
  bool previousAll = false;
  for (int32_t i = 1; i <= channels && i <= kMaxTraces_StimRun; ++i) {
    StimChannel* c = ChannelAt(copy, i);
    if (c->AdcMode != 1 || (c->LeakStore != 1 && c->LeakStore != 2)) continue;
    int64_t count = previous + 1 + (previousAll ? leaks : 0);
    // The probe mapping is asked only for counts in range, and its answer becomes the base for the
    // next channel.
    if (count <= kMaxTraces_StimRun) count = S().ProbeTraceIDLeak(static_cast<int32_t>(count));
    if (count > kMaxTraces_StimRun) {
      StopAlert("TraceCount for Leak Trace too large!");
      return false;
    }
    gLeakIDs[i] = static_cast<int32_t>(count);
    previous = count;
    previousAll = c->LeakStore == 2;
  }
  return true;
}

// ---- trace entries -------------------------------------------------------------------
TraceRecord* AppendTrace(int32_t position, int32_t traceCount, double dataDelay,
                         int32_t tracePosition, bool store, bool isLeak) {
  // Reuses the sweep's trace at tracePosition, initialised with the new count, or adds one. It
  // fills unit, format, source, timing, scale and label, and records the trace in ChannelTraces by
  // channel position. It returns null, with a Notebook line for source problems, when the record
  // cannot be made.
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  StimChannel* c = ChannelAt(copy, position);
  StimChannel* source = c ? GetChannelDASource_StimDecode(c, copy) : nullptr;
  if (!source) {
    WriteLine_TermIO("AppendTrace - linked channel not found.");
    return nullptr;
  }
  // A LockIn input needs a source flagged with bit 3, and a chirp input a source flagged with bit
  // 6.
  if (IsLockInChannel_StimHooks(c)) {
    if (!IsLockInStimulus(source)) {
      WriteLine_TermIO("Cannot generate LockIn Trace: \"Use for LockIn\" not activated.");
      return nullptr;
    }
  } else if (IsChirpChannel_StimHooks(c) && (source->StimFlags & (1u << 6)) == 0) {
    WriteLine_TermIO("Cannot generate Spectroscopy Trace: not a \"Spectroscopy Chirp\" channel.");
    return nullptr;
  }

  auto* trace = static_cast<TraceRecord*>(Get_Tree(d.Sweep, tracePosition));
  if (trace) {
    InitializeTrace_TreeTools(trace, traceCount);
  } else if (!AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, d.Sweep, trace, traceCount) ||
             !trace) {
    return nullptr;
  }
  SetStore_Tree(trace, store);

  Assign_Strings(trace->YUnit, c->AdcUnit);
  // CompMode bit 0 selects data format 2, for which the data factor is later forced to 1.
  trace->DataFormat = (c->CompMode & 1u) ? 2 : 0;
  if (!isLeak) {
    if (c->IsImonAdc)
      trace->DataKind |= IMonBit_Pulsed;
    else if (c->IsVmonAdc)
      trace->DataKind |= VMonBit_Pulsed;
  }
  // The source: the AD channel, the digital bit or the computed trace's
  // kind; the channel that recorded it, by its position in the sequence,
  // is held twice.
  trace->SourceKind = static_cast<char>(c->AdcMode);
  trace->SourceChannel = static_cast<int16_t>(c->AdcChannel);
  trace->LinkDAChannel = c->LinkChannel;
  trace->ADChannel = position;
  trace->ADChannel2 = position;
  trace->YOffset = 0.0;
  trace->XStart = dataDelay;
  // The compression factor widens the interval; for example, a sample interval of 20e-6 with
  // CompFactor 5 gives 100e-6. A factor of 0 or less counts as 1.
  trace->XInterval = copy->SampleInterval * (c->CompFactor > 0 ? c->CompFactor : 1);

  char name[32] = "";
  if (c->AdcMode == 1) {
    trace->YRange = S().AdcYRange(c->AdcChannel);
    // Later sweeps take the Y range of the same trace position in the series' first sweep, so
    // every sweep of a series keeps one range.
    if (d.SweepNumber > 1) {
      auto* first = static_cast<SweepRecord*>(Get_Tree(d.Series, 1));
      auto* same = static_cast<TraceRecord*>(Get_Tree(first, tracePosition));
      if (same && same != trace) trace->YRange = same->YRange;
    }
    const int32_t ch = c->AdcChannel;
    // Channels outside 0..21 use table entry 0; a non-positive entry falls back to 3200 units per
    // volt.
    double unitsPerVolt = (ch >= 0 && ch < 22) ? AdcUnitsPerVolt_TanqBase[ch] : AdcUnitsPerVolt_TanqBase[0];
    if (!(unitsPerVolt > 0.0)) unitsPerVolt = 3200.0;
    // Channels 0..15 take the digitizer's name and scale; for example, scale 1 at 3200 units per
    // volt gives a DataFactor of 1/3200. Other channels get a fixed name and no scale.
    if (ch >= 0 && ch < 16) {
      const DigitizerChannel& input = IO_Digitizer.Adc[ch];
      Assign_Strings(name, input.Name);
      trace->DataFactor = std::fabs(input.Scale) / unitsPerVolt;
    } else {
      if (ch == 18)
        Assign_Strings(name, "MuxAdc");
      else if (ch == 21)
        Assign_Strings(name, "MuxAdc2");
      else
        std::snprintf(name, sizeof name, "Adc-%d", ch);
      trace->DataFactor = 1.0 / unitsPerVolt;
    }
    trace->IntegerDataOffset = 0.0;
    S().LeakCompDataScaler(trace, trace->DataFactor);
    if (trace->DataFormat == 2) trace->DataFactor = 1.0;
  } else {
    trace->DataFactor = 1.0;
    trace->IntegerDataOffset = 0.0;
    trace->YRange = 1.024;
    switch (c->AdcMode) {
      case 4:
        trace->DataKind |= VirtualBit_Pulsed;
        S().FillComputedFields(trace, c);
        break;
      case 3:
        // A digital bit's range is 2 to the power of its number for bits 0..14; bit 3 gives 8. Any
        // other bit number gives 32768.
        trace->YRange = (c->AdcChannel >= 0 && c->AdcChannel <= 14)
                            ? static_cast<double>(1 << c->AdcChannel)
                            : 32768.0;
        std::snprintf(name, sizeof name, "Dig-%d", c->AdcChannel);
        break;
      case 2:
        trace->YRange = 32768.0;
        Assign_Strings(name, "Digital");
        break;
      default: Assign_Strings(name, "empty"); break;
    }
  }
  if (name[0] != 0) Assign_Strings(trace->TraceLabel, name);

  S().SetDataFactor(trace);
  char message[256] = "";
  S().ReadTraceKeywords(c, trace, StrOut(message));
  NotebookMessage(message);
  S().FillPhotometryFields(d.Series, d.Sweep, trace, copy, c);

  // The trace label takes the "#" mark when the trace is not stored.
  if (!store) PrefixHash(trace->TraceLabel, sizeof trace->TraceLabel);
  // Positions at or beyond the list size are not recorded, so leaks of such channels cannot find
  // their main trace.
  if (position < kListEntries_StimRun) d.ChannelTraces[position] = trace;
  return trace;
}

// kind 1: the stored average leak, 2: a stored single leak, 3: the leak
// that is not stored.
bool AppendOneLeak(int32_t position, int32_t leakNumber, int32_t kind, double dataDelay,
                   int32_t tracePosition, bool store) {
  AqDescr& d = D();
  // A single leak's count is the channel's leak base plus its leak number; average and unstored
  // leaks use the base itself.
  const int32_t count = gLeakIDs[position] + (kind == 2 ? leakNumber : 0);
  // The channel's main trace must already be in the table; AppendTraces appends every main trace
  // before its leaks.
  TraceRecord* main = position < kListEntries_StimRun ? d.ChannelTraces[position] : nullptr;
  if (!main) {
    d.Sequence = nullptr;
    return false;
  }
  TraceRecord* leak = AppendTrace(position, count, dataDelay, tracePosition, store, true);
  // The leak entry took the channel's place; the channel's trace stays the
  // main one.
  d.ChannelTraces[position] = main;
  if (!leak) {
    d.Sequence = nullptr;
    return false;
  }
  leak->LeakTraces = kind == 2 ? leakNumber : 0;
  // The main trace links to its first average or unstored leak, and each leak links back to the
  // main trace. LeakTraces on the main trace ends as the last leak number appended.
  if ((kind == 1 || kind == 3) && leakNumber == 1) main->LeakCount = leak->TraceCount;
  main->LeakTraces = leakNumber;
  leak->LeakCount = main->TraceCount;
  leak->DataKind |= LeakBit_Pulsed;
  char name[32];
  // For example, main count 2 and single leak 3 give "Leak3_2"; an average leak gives "Leak_2", or
  // "#Leak_2" when not stored.
  if (kind == 2)
    std::snprintf(name, sizeof name, "%sLeak%d_%d", store ? "" : "#", leakNumber,
                  main->TraceCount);
  else
    std::snprintf(name, sizeof name, "%sLeak_%d", store ? "" : "#", main->TraceCount);
  Assign_Strings(leak->TraceLabel, StrIn::C(name));
  return true;
}

// Fixes the order of trace positions in the sweep: stored main traces, stored leaks (average, then
// singles), main traces not stored, then leaks not stored. Any step past position 32 fails the
// sweep.
bool AppendTraces(double dataDelay) {
  AqDescr& d = D();
  Stimulation* copy = d.StimCopy;
  const int32_t channels = Entries_Tree(copy);
  const int32_t leaks = copy->NumberOfLeaks > 0 ? copy->NumberOfLeaks : 0;
  std::memset(d.ChannelTraces, 0, sizeof d.ChannelTraces);
  int32_t n = 0;
  // Advances the trace position and reports whether it is still within 32.
  auto next = [&]() { return ++n <= kMaxTraces_StimRun; };
  for (int32_t i = 1; i <= channels; ++i) {  // stored traces
    StimChannel* c = ChannelAt(copy, i);
    if (!IsInput(c) || !c->StoreAdc) continue;
    if (!next() || i > kMaxTraces_StimRun) return false;
    if (!AppendTrace(i, gTraceIDs[i], dataDelay, n, d.StoreSeries, false)) return false;
  }
  for (int32_t i = 1; i <= channels; ++i) {  // stored leak traces
    StimChannel* c = ChannelAt(copy, i);
    if (!c->StoreAdc || c->AdcMode != 1 || (c->LeakStore != 1 && c->LeakStore != 2)) continue;
    if (!next() || !AppendOneLeak(i, 1, 1, dataDelay, n, d.StoreSeries)) return false;
    if (c->LeakStore != 2) continue;
    // Single leaks stop at position 32 rather than failing.
    for (int32_t k = 1; k <= leaks && n < kMaxTraces_StimRun; ++k) {
      ++n;
      if (!AppendOneLeak(i, k, 2, dataDelay, n, d.StoreSeries)) return false;
    }
  }
  for (int32_t i = 1; i <= channels; ++i) {  // traces not stored
    StimChannel* c = ChannelAt(copy, i);
    if (!IsInput(c) || c->StoreAdc) continue;
    if (!next() || i > kMaxTraces_StimRun) return false;
    if (!AppendTrace(i, gTraceIDs[i], dataDelay, n, false, false)) return false;
  }
  for (int32_t i = 1; i <= channels; ++i) {  // leak traces not stored
    StimChannel* c = ChannelAt(copy, i);
    // Takes an AD channel with any leak setting. If the channel itself is stored, only LeakStore 3
    // counts, since the stored-leak pass covered settings 1 and 2.
    if (c->AdcMode != 1 || c->LeakStore == 0 || (c->StoreAdc && c->LeakStore != 3)) continue;
    if (!next() || !AppendOneLeak(i, 1, 3, dataDelay, n, false)) return false;
  }
  return true;
}

// The running average asks the sweep runner about the sweep it repeats:
// the sweep being acquired (which need not be the one selected in the
// tree), whether the set-up allows averaging (not for the amplifier's test
// sequence), how many points a trace's channel has in this sweep (a trace
// broken off short is not averaged in) and which leak sweep ran last.
SweepRecord* AveragedSweep() { return AqDescr_StimRun.Sweep; }
bool AveragingAllowed() { return AqDescr_StimRun.ExecuteSeries; }
// A leak trace is first mapped to its main trace. The channel position that recorded that trace
// then gives the point count computed from the stimulus for this sweep. A trace not found in the
// table reports its own DataPoints.
int32_t SweepChannelPoints(const TraceRecord* trace) {
  AqDescr& d = AqDescr_StimRun;
  if (!trace) return 0;
  TraceRecord* main = const_cast<TraceRecord*>(trace);
  if ((trace->DataKind & LeakBit_Pulsed) != 0) {
    TraceRecord* found = nullptr;
    if (GetLeakToMainTrace_DisplayHooks(main, found) && found) main = found;
  }
  // Bounded by the list size so the index stays inside ChannelTraces.
  const int32_t channels = d.StimCopy ? std::min(Entries_Tree(d.StimCopy), kListEntries_StimRun - 1) : 0;
  for (int32_t i = 1; i <= channels; ++i) {
    if (d.ChannelTraces[i] != main) continue;
    StimChannel* channel = ChannelAt(d.StimCopy, i);
    StimChannel* source = channel ? GetChannelDASource_StimDecode(channel, d.StimCopy) : nullptr;
    if (source) return ChannelPoints_StimDecode(d.SweepNumber, d.StimCopy, source, channel);
  }
  return trace->DataPoints;
}
// 1 after a leak sweep before the main sweep, 2 after one after it, 0
// after the main sweep; the leak sweeps done so far.
void LeakPhase(int32_t& phase, int32_t& pulses) {
  const AqDescr& d = AqDescr_StimRun;
  // SweepKind 1 maps to phase 1, 3 to phase 2, and any other value to 0.
  phase = d.SweepKind == 1 ? 1 : d.SweepKind == 3 ? 2 : 0;
  pulses = d.LeakIndex;
}
// Points the trace-buffer averaging at this unit's sweep, permission, point count and leak phase.
void InstallAverageHooks() {
  TraceBufferHooks& h = Hooks_TraceBuffer;
  h.CurrentSweep = AveragedSweep;
  h.AllowsAveraging = AveragingAllowed;
  h.ChannelPoints = SweepChannelPoints;
  h.LeakState = LeakPhase;
}

// Runs the series set-up on the first sweep, checks that group, series and copy exist, then
// numbers the traces. It gets the sweep record, builds templates when needed, appends the traces,
// copies holdings, sets up continuous chunks and starts averaging. Additions are recorded in made.
bool SetupSweep(char* label, int32_t labelHigh, bool firstSweep, bool correctInterval,
                Made& made) {
  AqDescr& d = D();
  if (firstSweep && !SetupSeries(label, labelHigh, correctInterval, made)) return false;
  if (!d.Group) {
    StopAlert("Group of Sweep not defined !");
    return false;
  }
  if (!d.Series) {
    StopAlert("Series of Sweep not defined !");
    return false;
  }
  if (!d.StimCopy) {
    StopAlert("Stim of Sweep not defined !");
    return false;
  }
  FileTrees& t = CurrTree_TreeTools;
  // For later sweeps of a stored series, entries that are not stored are removed before the next
  // sweep is added.
  if (!firstSweep && d.StoreSeries) {
    bool changed = false;
    RemoveNonStored_FileIO(d.Group, changed, true);
  }
  // Templates are fully rebuilt on the first sweep or when no main points are known yet.
  const bool build = firstSweep || d.MainPoints < 1;
  // The first sweep, and every sweep of an unstored series, reuses the series' first sweep record;
  // a stored series adds a new sweep for each later sweep.
  d.Sweep = (firstSweep || !d.StoreSeries) ? static_cast<SweepRecord*>(Get_Tree(d.Series, 1))
                                           : nullptr;
  if (!ComputeTraceID(d.StimCopy)) {
    StopAlert("Error computing TraceCount !");
    return false;
  }
  if (d.Sweep) {
    InitializeSweep_TreeTools(d.Sweep, d.SweepNumber);
  } else {
    if (!AddSweep_TreeTools(t.PulsedTree, d.Series, d.Sweep, d.SweepNumber) || !d.Sweep) {
      d.Sweep = nullptr;
      StopAlert("No Sweep added");
      return false;
    }
    made.sweep = true;
  }
  SetStore_Tree(d.Sweep, d.StoreSeries);

  char* pending = State_StimBase.NextSweepLabel;
  if (pending[0] != 0) {
    Concat_Strings(d.Sweep->SweepLabel, State_StimBase.NextSweepLabel);
    Clear_Strings(State_StimBase.NextSweepLabel);
  }
  if (!d.StoreSeries) PrefixHash(d.Sweep->SweepLabel, sizeof d.Sweep->SweepLabel);

  const bool gapFree = IsGapFree_StimCheckHooks();
  bool templates = true;
  if (build && gapFree) S().BuildGapFreeStimulus(d.Sequence, d.SweepNumber);
  // Templates are also regenerated when StimGen does not report the sequence as valid for this
  // sweep number.
  if (build || !ValidSeq_StimGen(d.Sequence, d.SweepNumber))
    templates = Stimulus_StimGen(d.Sequence, d.SweepNumber, d.MainPoints, d.LeakPoints,
                                 d.MathMode, d.AmplModeSwitch, gapFree);
  if (!templates) return false;

  double conditioning = 0.0;
  const double dataDelay = DataDelay_StimDecode(d.SweepNumber, d.StimCopy, conditioning);
  d.Sweep->SweepInAcquisition = 1;
  // The stimulus count is the number of stimulus entries, which is the copy's position, since it
  // was appended last.
  d.Sweep->StimCount = Entries_Tree(t.StimRoot);
  d.Sweep->SweepTime = 0.0;
  d.Sweep->SweepTimer = 0.0;

  if (!AppendTraces(dataDelay)) return false;

  // On sweep 1 the copy takes the pool channels' holdings, matched by position.
  if (d.SweepNumber == 1) {
    for (int32_t i = 1; i <= Entries_Tree(d.StimCopy); ++i) {
      StimChannel* pool = ChannelAt(d.Sequence, i);
      if (pool) ChannelAt(d.StimCopy, i)->Holding = pool->Holding;
    }
  }
  for (int32_t slot = 0; slot < kDaHoldings_StimRun; ++slot)
    d.Sweep->SweepHolding[slot] = StimHolding_StimGen[slot];
  // A continuous run lays out the sweep's traces for its chunks.
  if (!SetupSweep_Continuous(d.Series, d.Sweep)) return false;

  // The running average asks this sweep runner, also after the trace
  // buffers' hooks were reset since the start. A stored series adds each
  // repeat as it is stored, so the file gets the mean; averaging after the
  // store would leave the last repeat in the file.
  InstallAverageHooks();
  AverageInRAM_TraceBuffer = !d.StoreSeries;
  return InitAverage_TraceBuffer(d.Averages, S().ContinuousRunning());
}

// Removes what a failed set-up added to the data tree: the sweep made for
// it, and for a new series the series with its stimulus copy.
void RemoveMadeEntries(const Made& made) {
  // Acts only for a stored series whose group and series exist and when this attempt made a series
  // or sweep. The sweep is removed, together with the copy when the series is new. d.StimCopy is
  // then taken back from the variable passed to the removal.
  AqDescr& d = D();
  FileTrees& t = CurrTree_TreeTools;
  if (!d.Group || !d.Series || !d.StoreSeries || !(made.series || made.sweep)) return;
  if (d.Sweep && (made.sweep || made.series)) {
    Stimulation* stim = made.series ? d.StimCopy : nullptr;
    RemoveSweep_FileIO(t.PulsedRoot, d.Group, d.Series, d.Sweep, stim, true);
    if (made.series) d.StimCopy = stim;
  }
  if (made.series && d.Series && Entries_Tree(d.Series) == 0) {
    Remove_FileIO(d.Series, true, false);
    d.Series = nullptr;
  }
  // The copy is deleted only while it is still the last stimulus entry, the place CopyStim put it.
  if (made.copy && d.StimCopy && d.StimCopy == Get_Tree(t.StimRoot, Entries_Tree(t.StimRoot))) {
    void* node = d.StimCopy;
    Delete_Tree(t.StimTree, node);
    d.StimCopy = nullptr;
  }
  ResetTreeSelection();
}

}  // namespace

// Restores every service to its default: TraceMath handles the mode switch, continuous check,
// trace IDs, keywords, kinds and Y ranges; continuous acquisition is off; the rest accept or do
// nothing.
void ResetServices_StimRun() {
  StimRunServices& s = Services_StimRun;
  s.RunningAverage = DefRunningAverage;
  s.ActivateStore = DefNothing;
  s.UpdateComment = DefNothing;
  s.SetFirstActiveProbe = DefTrue;
  s.ExpandStim = DefSeqTrue;
  s.CollapseStim = DefSeqNothing;
  s.ProbeTraceID = DefSameCount;
  s.ProbeTraceIDLeak = DefSameCount;
  s.SwitchMode = SwitchMode_TraceMath;
  s.AllowContinuous = AllowContinuous_TraceMath;
  s.GetTraceID = MathTraceID;
  s.ReadTraceKeywords = MathTraceKeywords;
  s.GetTraceKind = MathTraceKind;
  s.CopyYRange = MathCopyYRange;
  s.SetupContinuous = [](Stimulation*) { return false; };
  s.ContinuousRunning = DefFalse;
  s.SetupGapFree = DefMessageTrue;
  s.BuildGapFreeStimulus = DefGapFreeStimulus;
  s.AdjustStimulus = DefAdjustStimulus;
  s.FillPhotometryFields = DefPhotometryFields;
  s.StimRanging = DefSeqNothing;
  s.ExpandLeakComp = DefSeqTrue;
  s.AddAmplSeries = DefAddAmplSeries;
  s.SetFilterFactor = DefSeqNothing;
  s.FillAmplState = DefFillAmplState;
  s.AdcYRange = DefAdcYRange;
  s.LeakCompDataScaler = DefLeakCompDataScaler;
  s.SetDataFactor = DefTraceOnly;
  s.FillTraceParams = DefTraceChannel;
  s.AddAmplSolutions = DefTrue;
  s.VerifyLockIn = DefVerifyLockIn;
  s.StoreLockInValues = DefStoreLockIn;
  s.FillComputedFields = DefTraceChannel;
  s.AbsolutePage = DefNothing;
  s.UpdatePage = DefNothing;
  s.CopyOnlinePlot = DefCopyOnlinePlot;
  s.InterpretComment = DefInterpretComment;
  s.NewSelection = DefNewSelection;
  s.SECMSeriesParam = DefSECMSeries;
  s.SECMPosition = DefSECMPosition;
  s.AddSolution = DefAddSolution;
}

// The table holds its defaults from the program's first line on, so that
// what a start installs over them can be told from them.
namespace {
// Runs at static initialisation, so the table holds defaults before any code installs its own.
struct InstallDefaults {
  InstallDefaults() { ResetServices_StimRun(); }
} installDefaults;
}  // namespace

// Clears the shared acquisition state; HTSweep starts at 1 and Averages at 1.
void InitAqDescr_StimRun() {
  AqDescr& d = AqDescr_StimRun;
  d.NextSweepTime = 0.0;
  d.SweepStartTime = 0.0;
  d.SweepEndTime = 0.0;
  d.SweepDuration = 0.0;
  d.SimStartTime = 0.0;
  d.Sequence = nullptr;
  d.StimCopy = nullptr;
  d.Group = nullptr;
  d.Series = nullptr;
  d.Sweep = nullptr;
  d.SweepNumber = 0;
  d.LeakIndex = 0;
  d.Averages = 1;
  d.MainPoints = 0;
  d.LeakPoints = 0;
  d.ActualPoints = 0;
  d.SimPointsRead = 0;
  d.SweepKind = 0;
  d.SweepStopped = false;
  d.AutoNextSweep = false;
  d.AqState = 0;
  d.SweepPending = false;
  d.WaitForTrigger = false;
  d.StoreSeries = false;
  d.ExecuteSeries = false;
  d.Simulated = false;
  d.SlowAcquisition = false;
  d.ImmediateMode = false;
  d.ReadTimeout = false;
  d.HTSweep = 1;
  d.HTSweeps = 0;
  d.ActiveProbe = 0;
  d.SeriesTag = 0;
  std::memset(d.ChannelTraces, 0, sizeof d.ChannelTraces);
  std::memset(d.DacTemplates, 0, sizeof d.DacTemplates);
  std::memset(d.AdcBufferAdrs, 0, sizeof d.AdcBufferAdrs);
  std::memset(d.EndHolding, 0, sizeof d.EndHolding);
}

// The first call initialises the dependencies, resets the services and installs the averaging
// hooks. Services installed before that first call are replaced by defaults. Every call clears
// BoardRunning and initialises ContAlloc again.
void InitModule_StimRun() {
  if (!initialized) {
    initialized = true;
    InitModule_Tree();
    InitModule_StimDecode();
    InitModule_TreeTools();
    InitModule_TraceBuffer();
    InitModule_FileIO();
    InitModule_Digitizer();
    InitModule_CheckStim();
    InitModule_StimGen();
    InitModule_StimCheckHooks();
    InitModule_TermIO();
    InitModule_Alert();
    ResetServices_StimRun();
    InstallAverageHooks();
  }
  BoardRunning_StimRun = false;
  InitModule_ContAlloc();
}

// Frees the trace and ADC buffers and shuts down stimulus generation.
void Shutdown_StimRun() {
  DeallocateTraceAndAdcBuffers_ContAlloc();
  Shutdown_StimGen();
}

// The entry for each sweep. HTSweep returns to 1 once it exceeds HTSweeps, and sweep numbers below
// 1 become 1. On failure the expanded stimulus is collapsed, this attempt's entries are removed,
// and the sequence is cleared. A null sequence returns false at once, without collapsing anything.
bool SetupSweep_StimRun(char* label, int32_t labelHigh, Stimulation* sequence, bool firstSweep,
                        int32_t sweepNumber, bool executeSeries, bool correctInterval,
                        bool simulated) {
  AqDescr& d = AqDescr_StimRun;
  if (d.HTSweeps < d.HTSweep) d.HTSweep = 1;
  if (sweepNumber < 1) sweepNumber = 1;
  d.Sequence = sequence;
  d.SweepNumber = sweepNumber;
  d.ExecuteSeries = executeSeries;
  d.Simulated = simulated;
  d.SweepStopped = false;
  Made made;
  if (sequence && SetupSweep(label, labelHigh, firstSweep, correctInterval, made)) return true;
  if (sequence) Services_StimRun.CollapseStim(sequence);
  RemoveMadeEntries(made);
  d.Sequence = nullptr;
  return false;
}

// When the sample interval exceeds the computed page width, the default page width is used
// instead.
double GetPageWidth_StimRun(Stimulation* sequence) {
  if (!sequence) return 0.0;
  const double width = PageWidth_StimDecode(sequence);
  return sequence->SampleInterval > width ? DefPageWidth_StimDecode(sequence) : width;
}

// Without a series, the amplifier state index is 0. With SECM, the series parameters are added on
// the first sweep only.
bool FillAmplFields_StimRun(int32_t sweepNumber) {
  AqDescr& d = AqDescr_StimRun;
  const int32_t index = d.Series ? d.Series->AmplStateSeries : 0;
  if (!Services_StimRun.FillAmplState(d.StimCopy, index, sweepNumber)) return false;
  if (sweepNumber == 1 && Settings_Setup.SECM && d.Series)
    Services_StimRun.SECMSeriesParam(d.Series);
  return true;
}

// Returns true without filling anything when series, sweep or copy is missing. The first sweep
// copies the sweep count and user parameter names; every sweep copies the parameter values and
// sensor readings. It then fills each trace, assigns default counts and copies Y ranges.
bool FillSweepFields_StimRun(bool firstSweep) {
  AqDescr& d = AqDescr_StimRun;
  StimRunServices& s = Services_StimRun;
  SeriesRecord* series = d.Series;
  SweepRecord* sweep = d.Sweep;
  Stimulation* copy = d.StimCopy;
  if (!series || !sweep || !copy) return true;
  if (firstSweep) {
    series->NumberSweeps = copy->NumberSweeps;
    for (int32_t i = 0; i < kUserParams_Setup; ++i) {
      Assign_Strings(series->SweepParam[i].Name, Settings_Setup.UserParam[i].Name);
      Assign_Strings(series->SweepParam[i].Unit, Settings_Setup.UserParam[i].Unit);
    }
  }
  for (int32_t i = 0; i < kUserParams_Setup; ++i)
    sweep->SweepUserValue[i] = Settings_Setup.UserParam[i].Value;
  sweep->PipettePressure = Settings_Setup.PipettePressure.Value;
  sweep->RMSNoise = Settings_Setup.RMSNoise.Value;
  sweep->Temperature = Settings_Setup.Temperature.Value;
  sweep->ExtLockInPhase = Settings_Setup.LockInExtPhase.Value;
  sweep->DigitalIn = State_StimBase.DigitalIn[0];
  sweep->DigitalOut = static_cast<uint16_t>(GetDigitalOutState_Tanq());

  StimChannel* first = ChannelAt(copy, 1);
  // The sampled inputs are those the sweep start listed for the board from
  // the pool sequence.
  int32_t sampled = (d.Sequence ? d.Sequence : copy)->ActualAdcChannels;
  if (sampled < 0) sampled = 0;
  if (sampled > kListEntries_StimRun) sampled = kListEntries_StimRun;
  char message[256];
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    StimChannel* c = GetTraceADSource_StimDecode(trace, copy);
    if (c) {
      const bool lockIn = IsLockInChannel_StimHooks(c);
      const bool chirp = IsChirpChannel_StimHooks(c);
      if ((c->AdcMode >= 1 && c->AdcMode <= 3) || (c->AdcMode == 4 && (lockIn || chirp))) {
        // Digital inputs (modes 2 and 3) are listed under number 16, so a Dig-3 trace is found by
        // 16 in AdcList.
        const int32_t number = (c->AdcMode == 2 || c->AdcMode == 3) ? 16 : c->AdcChannel;
        bool found = false;
        for (int32_t j = 0; j < sampled && !found; ++j) found = d.AdcList[j] == number;
        if (found) {
          // The trace's time offset is its AD delay measured from the first channel's DA delay.
          trace->TimeOffset = c->AdcDelay - (first ? first->DacDelay : 0.0);
          s.FillTraceParams(trace, c);
          if (lockIn && trace->TraceKind > 0) {
            char suffix[16];
            // A LockIn trace with kind 2 gets "_2" appended to its label.
            std::snprintf(suffix, sizeof suffix, "_%d", trace->TraceKind);
            Concat_Strings(trace->TraceLabel, StrIn::C(suffix));
          }
        }
      }
      message[0] = 0;
      s.GetTraceKind(c, trace, StrOut(message));
      NotebookMessage(message);
    }
    // These data hooks are optional and are called only when set.
    if (TraceToTcKind_DataHooks) TraceToTcKind_DataHooks(series, sweep, trace, copy);
    if (Settings_Setup.SECM) {
      trace->XPosition = s.SECMPosition(0);
      trace->YPosition = s.SECMPosition(1);
      trace->ZPosition = s.SECMPosition(2);
    }
  }
  if (AssignDefaultTraceCounts_DataHooks) AssignDefaultTraceCounts_DataHooks(sweep);
  // Y ranges are copied in a second pass, after every trace of the sweep has its kind and its
  // default counts.
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    if (StimChannel* c = GetTraceADSource_StimDecode(trace, copy)) {
      message[0] = 0;
      s.CopyYRange(c, trace, StrOut(message));
      NotebookMessage(message);
    }
  }
  return true;
}

// ShowSol 2 takes the amplifier's solutions; any other setting adds the first internal and
// external solution numbers.
bool AddSolutions_StimRun() {
  if (Settings_Setup.ShowSol != 2)
    return Services_StimRun.AddSolution(Settings_Setup.IntSols[0], Settings_Setup.ExtSols[0]);
  return Services_StimRun.AddAmplSolutions();
}
