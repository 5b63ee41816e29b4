// Continuous acquisition: every chunk of every trace written into the data
// file at the trace's place (contiguous traces one after another, long
// traces interleaved in blocks so that all of them grow at once), and the
// end of the sweep: final lengths, the write position moved behind the
// traces, packing after a break, a broken-off sweep marked as not stored.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "acquisition/TraceMath.h"
#include "core/IOBytes.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "numerics/VectorInt.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

bool WriteFailed_Continuous = false;

namespace {

constexpr double kWarningInterval = 5.0;  // between two warnings of a long file
ContinuousRun& R() { return Run_Continuous; }

constexpr int64_t kMaxPosition = 2147483647;

bool HostLittleEndian() {
  const uint16_t one = 1;
  uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

IOHandle& File() { return CurrTree_TreeTools.DataFile; }
int32_t& WritePosition() { return CurrTree_TreeTools.StartPosition; }

int32_t Bytes(const TraceRecord* t) { return BytesPerPoint_DataFile(t->DataFormat); }

// Imaging traces have a fixed length of their own: one point per cycle,
// filled as the ROI values come in, later ones after the sweep (chirp
// averages would be the same; this system computes none of them yet). The
// lock-in's averaged cycle is a delayed trace: stored with its points at
// the sweep's end.
bool FixedLength(const TraceRecord* t) {
  return (t->DataKind & VirtualBit_Pulsed) != 0 && t->SourceChannel >= 31 && t->SourceChannel <= 60;
}

void PrefixHash(char* label, size_t size) {
  if (label[0] == '#' || size < 2) return;
  const size_t length = std::min(std::strlen(label), size - 2);
  std::memmove(label + 1, label, length);
  label[0] = '#';
  label[length + 1] = 0;
}

// Beyond the signed 32-bit file position: the acquisition stops and the
// chunk is not written.
bool BeyondLimit(int64_t end, bool interleaved) {
  if (end <= kMaxPosition) return false;
  ContinuousRun& r = R();
  Assign_Strings(Message_Continuous,
                 "ATTENTION: file length is limited to 2 giga bytes ! -> Acquisition stopped.");
  r.Remaining = -1;
  Halt_StimRun();
  if (interleaved)
    SweepServices_StimRun.SetBreak();
  else
    State_StimBase.ControlStatus = 4;
  OK_Alert(StrIn::C(Message_Continuous));
  return true;
}

void LengthWarning(int64_t end) {
  ContinuousRun& r = R();
  if (Settings_Setup.MaxFileBytes <= 0 || end <= Settings_Setup.MaxFileBytes) return;
  const double now = GetTime_RealTime();
  if (!Due_ClockGuard(now, r.NextWarning, kWarningInterval)) return;
  r.NextWarning = now + kWarningInterval;
  const int64_t kb = (end + 1023) / 1024;
  char line[120];
  if (kb <= 2048)
    std::snprintf(line, sizeof line, " ### Warning - file is getting too long: %lld kb! ### ",
                  static_cast<long long>(kb));
  else
    std::snprintf(line, sizeof line, " ### Warning - file is getting too long: %lld MB! ### ",
                  static_cast<long long>(kb / 1024));
  WriteAlertLine_TermIO(StrIn::C(line));
}

// Converts n values of data into the trace's format through the scratch
// vector and writes them at position, piece by piece as the scratch vector
// allows. FALSE on any failure of the file.
bool WriteValues(TraceRecord* t, const float* data, int32_t n, int64_t position) {
  const int32_t b = Bytes(t);
  auto* scratch = static_cast<uint8_t*>(State_StimBase.ScratchVector);
  const int32_t room = State_StimBase.ScratchSize / std::max(b, 4);
  if (!scratch || room < 1) return false;
  int32_t length = 0;
  const int64_t end = position + static_cast<int64_t>(n) * b;
  if (!GetLength_IOBytes(File(), length)) return false;
  if (length < end && !SetLength_IOBytes(File(), static_cast<int32_t>(end))) return false;
  if (!SetPosition_IOBytes(File(), 0, static_cast<int32_t>(position))) return false;
  // Integer formats store the values in units of the trace's data factor.
  const bool integer = t->DataFormat == Int16Format_DataFile || t->DataFormat == Int32Format_DataFile;
  t->CurrentFactor = integer && t->DataFactor != 0.0 ? t->DataFactor : 1.0;
  t->CurrentOffset = 0.0;
  for (int32_t done = 0; done < n;) {
    const int32_t count = std::min(room, n - done);
    if (!ConvertFormat_DataFile(t, Real32Format_DataFile, t->DataFormat, data + done, scratch, count,
                                false))
      return false;
    int32_t bytes = count * b;
    if (!Write_IOBytes(File(), bytes, scratch) || bytes != count * b) return false;
    if (State_StimBase.GLP)
      t->DataCRC += static_cast<uint32_t>(t->DataFormat == Int16Format_DataFile
                                              ? Checksum16_VectorInt(scratch, count * b)
                                              : Checksum32_VectorInt(scratch, count * b));
    done += count;
  }
  return true;
}

// A chunk that could not be written stops the run: the sweep would have a
// hole in the file, so it is not kept.
void WriteFailure(const TraceRecord* t) {
  ContinuousRun& r = R();
  WriteFailed_Continuous = true;
  char line[120];
  std::snprintf(line, sizeof line, "## ATTENTION: writing trace \"%s\" failed ! -> Acquisition stopped. ##",
                t->TraceLabel);
  WriteAlertLine_TermIO(StrIn::C(line));
  r.Remaining = -1;
  Halt_StimRun();
  State_StimBase.ControlStatus = 4;
}

// The checksum of n stored bytes of the trace at position, read back;
// FALSE when they cannot be read.
bool StoredChecksum(const TraceRecord* t, int64_t position, int32_t n, uint32_t& sum) {
  auto* scratch = static_cast<uint8_t*>(State_StimBase.ScratchVector);
  const int32_t room = State_StimBase.ScratchSize / 4 * 4;
  sum = 0;
  if (!scratch || room < 4 || !SetPosition_IOBytes(File(), 0, static_cast<int32_t>(position))) return false;
  for (int32_t done = 0; done < n;) {
    int32_t count = std::min(room, n - done);
    if (!Read_IOBytes(File(), count, scratch) || count <= 0) return false;
    sum += static_cast<uint32_t>(t->DataFormat == Int16Format_DataFile ? Checksum16_VectorInt(scratch, count)
                                                                       : Checksum32_VectorInt(scratch, count));
    done += count;
  }
  return true;
}

// The lock-in computes a result point only once its group of samples is
// complete and after the cycles it skips, so the chunks of its result
// traces were stored before their values were there. With the sweep
// complete, the values are written again over them.
void StoreLockInResults() {
  ContinuousRun& r = R();
  if (!r.LockIn || !r.Store || WriteFailed_Continuous || !IsLockInTrace_DataHooks) return;
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    if (!IsLockInTrace_DataHooks(t) || !t->TraceData || t->InterleaveSize >= 1 || Delayed_TraceMath(t) != 0) continue;
    // Result point k stands at k of the trace's own buffer, whatever the
    // display did with the parent's.
    const int32_t held = t->LoaderInt2 > 0 ? t->LoaderInt2 / 4 : t->DataPoints;
    const int32_t n = std::min(r.PointsDone[TraceIndex_Continuous(t)], held);
    if (n <= 0) continue;
    uint32_t old = 0;
    if (State_StimBase.GLP && !StoredChecksum(t, t->DataOffset, n * Bytes(t), old)) {
      WriteFailure(t);
      return;
    }
    if (!WriteValues(t, t->TraceData, n, t->DataOffset)) {
      WriteFailure(t);
      return;
    }
    t->DataCRC -= old;
  }
}

void StoreContiguous(TraceRecord* t, const float* data, int32_t n, bool delayed) {
  ContinuousRun& r = R();
  const int32_t i = TraceIndex_Continuous(t);
  const int32_t b = Bytes(t);
  const int64_t position = static_cast<int64_t>(t->DataOffset) + (delayed ? 0 : static_cast<int64_t>(r.PointsDone[i]) * b);
  const int64_t bytes = static_cast<int64_t>(n) * b;
  if (bytes <= 0) return;
  if (BeyondLimit(position + bytes, false)) return;
  LengthWarning(position + bytes);
  if (!WriteValues(t, data, n, position)) {
    WriteFailure(t);
    return;
  }
  r.PointsDone[i] += n;
}

void StoreInterleaved(TraceRecord* t, const float* data, int32_t n) {
  ContinuousRun& r = R();
  if (FixedLength(t)) return;
  const int32_t i = TraceIndex_Continuous(t);
  const int32_t b = Bytes(t);
  const int64_t size = t->InterleaveSize;
  const int64_t skip = t->InterleaveSkip;
  const int64_t d = static_cast<int64_t>(r.PointsDone[i]) * b;
  int64_t block = d / size;
  int64_t inBlock = d % size;
  int64_t left = static_cast<int64_t>(n) * b;
  const float* at = data;
  while (left > 0) {
    const int64_t piece = std::min(size - inBlock, left);
    const int64_t position = t->DataOffset + block * skip + inBlock;
    if (BeyondLimit(position + piece, true)) return;
    LengthWarning(position + piece);
    const int32_t values = static_cast<int32_t>(piece / b);
    if (!WriteValues(t, at, values, position)) {
      WriteFailure(t);
      return;
    }
    at += values;
    left -= piece;
    inBlock = 0;
    ++block;
  }
  r.PointsDone[i] += n;
}

// Moves bytes of the data file from one place to a lower one, front to
// back, through the scratch vector.
bool MoveBytes(int64_t from, int64_t to, int64_t bytes) {
  auto* scratch = static_cast<uint8_t*>(State_StimBase.ScratchVector);
  const int32_t room = State_StimBase.ScratchSize;
  if (from == to || bytes <= 0) return true;
  if (!scratch || room < 1) return false;
  for (int64_t done = 0; done < bytes;) {
    int32_t count = static_cast<int32_t>(std::min<int64_t>(room, bytes - done));
    const int32_t want = count;
    if (!SetPosition_IOBytes(File(), 0, static_cast<int32_t>(from + done)) ||
        !Read_IOBytes(File(), count, scratch) || count != want)
      return false;
    if (!SetPosition_IOBytes(File(), 0, static_cast<int32_t>(to + done)) ||
        !Write_IOBytes(File(), count, scratch) || count != want)
      return false;
    done += want;
  }
  return true;
}

// Packing after a break: the trace's points so far moved to write position
// + total. The offset changes only once the data are in their new place,
// so a failed move leaves the trace readable where it was.
bool Pack(TraceRecord* t, int64_t& total, bool interleaved) {
  ContinuousRun& r = R();
  if (!r.Store) return true;
  const int32_t i = TraceIndex_Continuous(t);
  const int64_t bytes = static_cast<int64_t>(r.PointsDone[i]) * Bytes(t);
  if (interleaved) {
    if (t->InterleaveSize < 1 || bytes / t->InterleaveSize >= 1) return true;
  } else if (t->InterleaveSize >= 1) {
    return true;
  }
  const int64_t target = WritePosition() + total;
  total += bytes;
  if (target != t->DataOffset) {
    if (!MoveBytes(t->DataOffset, target, bytes)) return false;
    t->DataOffset = static_cast<int32_t>(target);
  }
  if (interleaved) {
    t->InterleaveSize = 0;
    t->InterleaveSkip = 0;
  }
  return true;
}

void PackFailure(const TraceRecord* t) {
  WriteAlertLine_TermIO("## ATTENTION: compacting data file failed after break ! ##");
  std::snprintf(Message_Continuous, sizeof Message_Continuous,
                "##            Message in trace \"%s\" ##", t->TraceLabel);
  WriteLine_TermIO(StrIn::C(Message_Continuous));
}

// After a break the duration of a continuous last segment is the time its
// trace actually ran.
void CorrectContinuousSegment(TraceRecord* t) {
  Stimulation* copy = R().Stim;
  if (!copy) return;
  StimChannel* da = GetTraceDASource_StimDecode(t, copy);
  StimChannel* ad = GetTraceADSource_StimDecode(t, copy);
  if (!da || !ad) return;
  const int32_t segments = Entries_Tree(da);
  if (segments < 1) return;
  auto* last = static_cast<StimSegment*>(Get_Tree(da, segments));
  if (last->SegmentClass != 2) return;
  int32_t before = 0, inSegment = 0;
  const int32_t sweep = R().SweepNumberAdr ? *R().SweepNumberAdr : 1;
  SegmentPoints_StimDecode(sweep, copy, da, t->XInterval, segments, before, inSegment);
  last->Duration = std::max(0, t->DataPoints - before) * t->XInterval;
}

}  // namespace

void StoreTraceChunk_Continuous(TraceRecord* trace, const float* data, int32_t n) {
  ContinuousRun& r = R();
  if (!trace || n <= 0) return;
  const int32_t i = TraceIndex_Continuous(trace);
  if (!r.Store) {
    r.PointsDone[i] += n;
    return;
  }
  if (WriteFailed_Continuous) return;
  const bool delayed = Delayed_TraceMath(trace) != 0;
  if (delayed) {
    n = trace->LoadedPoints;
    data = trace->TraceData;
  } else if (static_cast<int64_t>(r.PointsDone[i]) + n > trace->DataPoints) {
    const int32_t cut = r.PointsDone[i] + n - trace->DataPoints;
    n -= cut;
    trace->LoadedPoints -= cut;
  }
  if (n <= 0 || !data) return;
  if (HostLittleEndian())
    trace->DataKind |= LittleEndianBit_Pulsed;
  else
    trace->DataKind &= static_cast<uint16_t>(~LittleEndianBit_Pulsed);
  if (trace->InterleaveSize < 1 || delayed)
    StoreContiguous(trace, data, n, delayed);
  else
    StoreInterleaved(trace, data, n);
}

bool Stored_Continuous() {
  ContinuousRun& r = R();
  if (!Running_Continuous) return false;
  // The contexts stay for the next sweep; the run's end releases them.
  if (r.LockIn) Services_Continuous.LockInSweepDone();
  StoreLockInResults();
  const bool broken = State_StimBase.ControlStatus == 4 || r.Break;
  const bool discard = (broken && r.Store && !Stopped_Continuous) || WriteFailed_Continuous;
  int64_t total = 0;
  TraceRecord* lastWithData = nullptr;
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    const int32_t i = TraceIndex_Continuous(t);
    if (discard && GetStore_Tree(t)) {
      SetStore_Tree(t, false);
      PrefixHash(t->TraceLabel, sizeof t->TraceLabel);
    }
    if (!t->TraceData || t->DataPoints <= 0) continue;
    lastWithData = t;
    if (Delayed_TraceMath(t) != 0 && !discard) StoreTraceChunk_Continuous(t, t->TraceData, t->LoadedPoints);
    // The cycles of an imaging trace still without values hold not a
    // number until their values come.
    if (FixedLength(t) && !discard && r.PointsDone[i] < t->DataPoints) {
      const std::vector<float> rest(size_t(t->DataPoints - r.PointsDone[i]), std::numeric_limits<float>::quiet_NaN());
      StoreTraceChunk_Continuous(t, rest.data(), int32_t(rest.size()));
    }
    if (broken) {
      if (!Pack(t, total, false)) PackFailure(t);
      if (!discard) CorrectContinuousSegment(t);
    } else {
      if (!FixedLength(t) && r.PointsDone[i] < t->DataPoints) t->DataPoints = r.PointsDone[i];
      if (t->InterleaveSize < 1) total += static_cast<int64_t>(t->DataPoints) * Bytes(t);
    }
    if (broken && t->InterleaveSize < 1) t->DataPoints = std::min(t->DataPoints, r.PointsDone[i]);
  }
  if (r.Store && lastWithData && FixedLength(lastWithData)) {
    int32_t length = 0;
    if (GetLength_IOBytes(File(), length) && length < WritePosition() + total)
      SetLength_IOBytes(File(), static_cast<int32_t>(WritePosition() + total));
  }
  WritePosition() = static_cast<int32_t>(std::min<int64_t>(WritePosition() + total, kMaxPosition));
  if (r.Interleaved) {
    total = 0;
    if (broken)
      for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
        TraceRecord* t = r.Traces[k];
        if (!t->TraceData || t->DataPoints <= 0 || t->InterleaveSize < 1) continue;
        const int32_t i = TraceIndex_Continuous(t);
        if (!Pack(t, total, true)) PackFailure(t);
        t->DataPoints = std::min(t->DataPoints, r.PointsDone[i]);
      }
    WritePosition() = static_cast<int32_t>(std::min<int64_t>(WritePosition() + total, kMaxPosition));
  }
  if (discard && r.Sweep) {
    SetStore_Tree(r.Sweep, false);
    PrefixHash(r.Sweep->SweepLabel, sizeof r.Sweep->SweepLabel);
    if (r.Sweep->SweepCount <= 1 && r.Series) {
      SetStore_Tree(r.Series, false);
      PrefixHash(r.Series->SeriesLabel, sizeof r.Series->SeriesLabel);
      if (r.Stim) SetStore_Tree(r.Stim, false);
    }
  }
  ResetCurrWritePos_DataFile();
  if (!discard) FlushSweep_StimRun();
  WriteFailed_Continuous = false;
  return true;
}
