// The lock-in computation of continuous sweeps: chunk by chunk while the
// sweep is read, with one context per recording AD channel that feeds
// lock-in result channels.
#include <cstring>
#include <new>

#include "amplifier_front/VexaNn.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "lockin/LockInCalcPrivate.h"
#include "state/Setup.h"
#include "window/TermIO.h"

LockInContext* ContextBase_LockInCalc = nullptr;

using namespace lockin_calc;

namespace {

int32_t* NonStored = nullptr;
int32_t NonStoredHigh = 0;

TraceRecord* TraceAt(SweepRecord* sweep, int32_t i) { return static_cast<TraceRecord*>(Get_Tree(sweep, i)); }

void KillContexts() {
  LockInContext* c = ContextBase_LockInCalc;
  while (c) {
    LockInContext* next = c->next;
    delete c;
    c = next;
  }
  ContextBase_LockInCalc = nullptr;
}

// The channel named by a channel's LINK channel; NIL when it names none.
StimChannel* Linked(Stimulation* sequence, const StimChannel* channel) {
  return ChannelAt(sequence, channel->LinkChannel);
}

bool HasContext(const StimChannel* input) {
  for (LockInContext* c = ContextBase_LockInCalc; c; c = c->next)
    if (c->input == input) return true;
  return false;
}

// An analog input recording a lock-in stimulus of an analog output, not
// served yet; stimulus receives that output.
bool NewLockInParent(Stimulation* sequence, StimChannel* input, StimChannel*& stimulus) {
  stimulus = nullptr;
  if (!input || input->AdcMode != 1) return false;
  StimChannel* linked = Linked(sequence, input);
  if (!linked || !IsLockInStimulus_LockIn(linked) || linked->DacMode != 1 || HasContext(input)) return false;
  stimulus = linked;
  return true;
}

bool NewContext(Stimulation* sequence, StimChannel* stimulus, StimChannel* input) {
  auto* c = new (std::nothrow) LockInContext;
  if (!c) return false;
  c->next = nullptr;
  InitContext(*c);
  c->sequence = sequence;
  c->stimulus = stimulus;
  c->input = input;
  c->inputIndex = IndexOf(sequence, input);
  LockInContext** end = &ContextBase_LockInCalc;
  while (*end) end = &(*end)->next;
  *end = c;
  return true;
}

// The parent of the context in this sweep: recorded by its input channel
// and accepted as parent.
bool TraceLinked(LockInContext& c, TraceRecord* t) {
  StimChannel* source = GetTraceADSource_StimDecode(t, c.sequence);
  return source == c.input && source && source->AdcMode == 1 && IsParentTrace_LockInCalc(c.sequence, t);
}

bool IsResultOf(const LockInContext& c, TraceRecord* t) {
  return IsLockInTrace_LockIn(t) && t->LinkDAChannel == c.inputIndex && t->TraceData;
}

// Points of a result trace's buffer.
int32_t BufferPoints(const TraceRecord* t) { return t->LoaderInt2 > 0 ? t->LoaderInt2 / 4 : t->DataPoints; }

// The result vectors are the result traces' own buffers; the result count
// is what the shortest of them holds, so no point is written past one.
void LinkVectors(LockInContext& c) {
  c.inputIndex = IndexOf(c.sequence, c.input);
  int32_t count = -1;
  for (int32_t i = 1; i <= Entries_Tree(c.sweep); ++i) {
    TraceRecord* t = TraceAt(c.sweep, i);
    if (!IsResultOf(c, t)) continue;
    SetYrange_LockInCalc(t);
    const int32_t v = VectorOf(t->SourceChannel);
    if (v < 0) continue;
    // One point per group: the buffer's points are the result count.
    const int32_t points = BufferPoints(t);
    if (count < 0 || points < count) count = points;
    c.vectors[v] = t->TraceData;
    c.traces[v] = t;
  }
  c.resultCount = count > 0 ? count : 0;
  c.continuous = true;
}

// The segment in work for a chunk of segment index; a new one gets its
// driving voltage and, when cyclic, its coefficients and cycles to skip.
bool NextSegmentContinuous(LockInContext& c, int32_t index) {
  if (index == c.segmentIndex && c.segment) return true;
  if (index < 1 || index > Entries_Tree(c.stimulus)) return false;
  auto* segment = static_cast<StimSegment*>(Get_Tree(c.stimulus, index));
  c.segment = segment;
  c.segmentIndex = index;
  c.segmentClass = segment->SegmentClass;
  int32_t start = 0, points = 0;
  const double interval = c.parent->XInterval > 0.0 ? c.parent->XInterval : c.sequence->SampleInterval;
  SegmentPoints_StimDecode(c.sweep->SweepCount, c.sequence, c.stimulus, interval, index, start, points);
  c.segmentStart = start;
  c.segmentPoints = points;
  const double voltage =
      SegmentVoltage_StimDecode(c.sweep->SweepCount, c.sequence, c.stimulus, segment, c.stimulus->Holding);
  c.drivingVoltage = voltage - c.stimulus->VRev;
  c.dcFactor = c.drivingVoltage != 0.0 ? 1.0 / (c.nm * c.drivingVoltage) : kNaN;
  c.carried = 0;
  if (SegmentIsCyclic(c)) {
    CalculateCoeffs(c);
    DoSkipAverages(c);
  }
  return true;
}

// Which samples of the chunk make whole groups: the carried points of the
// last chunk come first, groups to skip are passed over. points receives
// the usable points, position the offset of the first from the chunk
// start (negative: it lies in an earlier chunk).
bool AdjustSourcePoints(LockInContext& c, int32_t chunkStart, int32_t& points, int32_t& position, bool stored) {
  const int64_t nm = c.nm;
  int64_t b = static_cast<int64_t>(points) + c.carried;
  if (c.groupsToSkip > 0) {
    const int64_t k = static_cast<int64_t>(c.groupsToSkip) * nm;
    if (b <= k) {
      c.carried = static_cast<int32_t>(b % nm);
      c.groupsToSkip -= static_cast<int32_t>(b / nm);
      points = 0;
      return false;
    }
    b -= k;
    c.groupsToSkip = 0;
  }
  c.carried = static_cast<int32_t>(b % nm);
  int64_t usable = b / nm * nm;
  if (usable <= 0) {
    points = 0;
    return false;
  }
  // The samples not yet used end with the chunk; the carried points of the
  // last chunk lie before its start.
  const int64_t firstSample = static_cast<int64_t>(chunkStart) + points - b;
  if (stored && firstSample < 0) {
    AlertLine("LockInCalc: illegal data address for LockIn trace!");
    points = 0;
    return false;
  }
  if (stored) {
    const int64_t end = BufferPoints(c.parent);
    if (firstSample + usable > end) usable = end > firstSample ? (end - firstSample) / nm * nm : 0;
    if (usable <= 0) {
      points = 0;
      return false;
    }
  }
  points = static_cast<int32_t>(usable);
  position = static_cast<int32_t>(firstSample - chunkStart);
  return true;
}

// Segments not stored: the result traces keep in step with what is stored.
void KeepNonStored(LockInContext& c, int32_t groups) {
  if (!NonStored || groups <= 0) return;
  for (TraceRecord* t : c.traces) {
    if (!t || t->TraceCount < 0 || t->TraceCount > NonStoredHigh) continue;
    NonStored[t->TraceCount] += groups * c.nm;
  }
}

void StoreTraces(LockInContext& c) {
  if (!c.parent) {
    Beep_Alert();
    WriteLine_TermIO(
        "LockIn Error: The selected Parent Trace is not valid.Please check your settings in the LockIn "
        "Configuration dialog");
    return;
  }
  c.parent->TraceSpareReal1 = c.sumCM;
  c.parent->TraceSpareReal2 = c.sumGM;
  c.parent->TraceSpareReal3 = c.sumGS;
  c.parent->TraceSpareReal4 = c.meanPhase;
  for (int32_t i = 1; i <= Entries_Tree(c.sweep); ++i) {
    TraceRecord* t = TraceAt(c.sweep, i);
    if (!IsResultOf(c, t)) continue;
    CopyTraceFields(c, t, t->SourceChannel);
    if (t->SourceChannel == Avg_LockIn) {
      int32_t count = c.n < BufferPoints(t) ? c.n : BufferPoints(t);
      if (count < 0) count = 0;
      ResultPoints(c, Avg_LockIn, t->TraceData, count);
      t->LoadedPoints = count;
    }
  }
}

void Results() {
  for (LockInContext* c = ContextBase_LockInCalc; c; c = c->next) {
    if (!c->resultsPending) continue;
    ComputeResultsOnce(*c);
    StoreTraces(*c);
    c->resultsPending = false;
  }
}

}  // namespace

bool SetupContinuous_LockInCalc(Stimulation* sequence, int32_t* nonStored, int32_t tableHigh) {
  KillContexts();
  if (L().LockIn_LMode == 0 || !sequence) return false;
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    StimChannel* channel = ChannelAt(sequence, i);
    StimChannel* linked = Linked(sequence, channel);
    if (!linked && channel->LinkChannel != 0) {
      KillContexts();
      return false;
    }
    if (!IsLockInChannel_LockIn(channel)) continue;
    StimChannel* stimulus = nullptr;
    if (NewLockInParent(sequence, linked, stimulus) && !NewContext(sequence, stimulus, linked)) {
      KillContexts();
      return false;
    }
  }
  if (!ContextBase_LockInCalc) return false;
  NonStored = nonStored;
  NonStoredHigh = nonStored ? tableHigh : 0;
  return true;
}

bool InitContinuousSweep_LockInCalc(Stimulation* sequence, SweepRecord* sweep, SeriesRecord* series) {
  if (!ContextBase_LockInCalc) return false;
  bool ok = sequence && sweep && series;
  for (LockInContext* c = ContextBase_LockInCalc; c && ok; c = c->next) {
    Stimulation* const seq = c->sequence;
    StimChannel* const stimulus = c->stimulus;
    StimChannel* const input = c->input;
    InitContext(*c);
    c->sequence = seq;
    c->stimulus = stimulus;
    c->input = input;
    c->series = series;
    c->sweep = sweep;
    c->continuous = true;
    for (int32_t i = 1; i <= Entries_Tree(sweep) && !c->parent; ++i)
      if (TraceLinked(*c, TraceAt(sweep, i))) c->parent = TraceAt(sweep, i);
    if (!c->parent) continue;  // idle for this sweep
    FillTraceParams_VexaNn(sequence, c->parent, c->input, c->input->AdcChannel);
    ok = SetupParams(*c) && IsValidSeries(*c) && ValidCalibration(*c) &&
         (L().LockIn_LMode != 2 || SetupPWLinear_LockInCalc(*c));
    if (ok) LinkVectors(*c);
  }
  if (ok) return true;
  // The Part's own code stops silently; the user hears why results stay out.
  WriteLine_TermIO("LockIn: computation stopped for this series.");
  KillContexts();
  return false;
}

void ComputeChunk_LockInCalc(Stimulation* sequence, int32_t segment, int32_t chunkStart, int32_t chunkPoints,
                             TraceRecord* trace) {
  (void)sequence;
  if (!trace || chunkPoints < 0 || chunkStart < 0) return;
  LockInContext* found = nullptr;
  for (LockInContext* c = ContextBase_LockInCalc; c && !found; c = c->next)
    if (c->continuous && c->parent && (c->parent == trace || c->second == trace)) found = c;
  if (!found) return;
  LockInContext& c = *found;
  if (trace == c.second) {
    // The recorded stimulus is filled up to the end of this chunk.
    if (chunkStart + chunkPoints > c.secondEnd) c.secondEnd = chunkStart + chunkPoints;
  } else if (!IsParentTrace_LockInCalc(c.sequence, trace)) {
    return;
  }
  if (c.second) {
    // Parent and recorded stimulus each bring the chunk: it is computed
    // when the second of them has it.
    if (c.lastChunkEnd != chunkStart) {
      c.lastChunkEnd = chunkStart;
      return;
    }
    c.lastChunkEnd = -1;
  }
  if (!NextSegmentContinuous(c, segment)) return;
  const bool stored = SegmentStored_StimDecode(c.segment);
  int32_t points = chunkPoints, position = 0;
  if (c.nm <= 0 || !AdjustSourcePoints(c, chunkStart, points, position, stored)) return;
  int32_t groups = points / c.nm;
  if (!stored) {
    KeepNonStored(c, groups);
    groups = 0;
  } else if (SegmentIsCyclic(c)) {
    c.chunkStart = chunkStart;
    int32_t at = chunkStart + position;
    for (int32_t k = c.groupsDone; k < c.groupsDone + groups; ++k) {
      NewNextAverage(c, at);
      FeedVectors(c, k);
    }
  } else {
    FeedDefault(c, groups);
  }
  c.groupsDone += groups;
}

void ClearChunks_LockInCalc() {
  if (!ContextBase_LockInCalc || !ContextBase_LockInCalc->continuous) return;
  for (LockInContext* c = ContextBase_LockInCalc; c; c = c->next) {
    if (!c->sweep) continue;
    c->inputIndex = IndexOf(c->sequence, c->input);
    for (int32_t i = 1; i <= Entries_Tree(c->sweep); ++i) {
      TraceRecord* t = TraceAt(c->sweep, i);
      if (!IsResultOf(*c, t)) continue;
      int32_t count = c->resultCount < BufferPoints(t) ? c->resultCount : BufferPoints(t);
      for (int32_t k = 0; k < count; ++k) t->TraceData[k] = kNaN32;
    }
  }
}

void ComputeResults_LockInCalc() { Results(); }
void ContinuousSweepDone_LockInCalc() { Results(); }

void FinishContinuous_LockInCalc() {
  KillContexts();
  NonStored = nullptr;
  NonStoredHigh = 0;
}
