// Gap-free recording: the rules of a gap-free sequence, the stream file and
// its chunked access, and the preparation of the whole DA stream of a
// series before its first sweep.
#include "acquisition/GapFree.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "acquisition/GapFreePrivate.h"
#include "acquisition/MemoryUsage.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "acquisition/TraceMath.h"
#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/TellTaleFile.h"
#include "core/Tree.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

GapFreeState State_GapFree;

namespace gapfree {
namespace {

// G() and D() are shorthand for the module's one state record and the sweep runner's acquisition
// descriptor; every helper below reads and changes these shared records instead of taking them as
// parameters.
GapFreeState& G() { return State_GapFree; }
AqDescr& D() { return AqDescr_StimRun; }

// Equals INT32_MAX. File offsets and lengths go to the IOBytes calls as int32_t, so every byte
// written must end at or below this.
constexpr int64_t kMaxFileBytes = 2147483647;

StimChannel* ChannelAt(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }

void Alert(const char* text) { IOError_Alert(StrIn::C(text)); }
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

// Maps slot and stream position to a byte in the block layout. Example: B = 1000, N = 3, slot 2,
// position 2500 gives block 2, sample 500, so 2 x (1000 x (2 x 3 + 2) + 500) = 17000.
int64_t ByteOffset(int32_t slot, int64_t position) {
  const int64_t b = G().ChannelBlockSize;
  return 2 * (b * ((position / b) * G().ActiveChannels + slot) + position % b);
}

// The chunks of a run of n samples of one slot from stream position on:
// each at most the rest of its block.
template <typename Op>
bool ForChunks(int32_t slot, int64_t position, int32_t n, Op op) {
  // Splits a run at block borders because a slot's samples are contiguous only within a block.
  // Example: B = 1000, position 950, n = 200 gives op(offset of 950, 0, 50), then op(offset of
  // 1000, 50, 150). The first op returning false stops the walk.
  const int32_t b = G().ChannelBlockSize;
  int32_t done = 0;
  while (done < n) {
    const int64_t p = position + done;
    const int32_t inBlock = static_cast<int32_t>(p % b);
    const int32_t count = std::min(n - done, b - inBlock);
    if (!op(ByteOffset(slot, p), done, count)) return false;
    done += count;
  }
  return true;
}

// A cursor is kept as whole blocks plus samples in the current block. The sum is formed in 64 bits
// and renormalised. Example: count 2, length 900, n 250, B 1000 gives p = 3150, so count 3 and
// length 150.
void Advance(int32_t& count, int32_t& length, int32_t n) {
  const int64_t p = static_cast<int64_t>(count) * G().ChannelBlockSize + length + n;
  count = static_cast<int32_t>(p / G().ChannelBlockSize);
  length = static_cast<int32_t>(p % G().ChannelBlockSize);
}

const char kTooLong[] =
    "GapFree - Temporary Stimulus Template file size exceeds 2 GB limit. Either reduce number of "
    "sweeps of sampling rate.";

// Grows the file before seeking, so a write past the current end lands inside the file. The file
// is never shortened here. Every failure raises its own alert and returns FALSE.
bool WriteBytesExtendingFile(int64_t offset, int32_t bytes, const void* data) {
  IOHandle& h = G().TempFileHandle;
  if (offset + bytes > kMaxFileBytes) {
    Alert(kTooLong);
    return false;
  }
  int32_t length = 0;
  if (!GetLength_IOBytes(h, length)) {
    Alert("GapFree - Error getting file length.");
    return false;
  }
  if (length < offset + bytes && !SetLength_IOBytes(h, static_cast<int32_t>(offset + bytes))) {
    Alert("GapFree - Error setting file length.");
    return false;
  }
  if (!SetPosition_IOBytes(h, 0, static_cast<int32_t>(offset))) {
    Alert("GapFree - Error seeking write Dac data");
    return false;
  }
  int32_t count = bytes;
  if (!Write_IOBytes(h, count, data) || count != bytes) {
    Alert("GapFree - Error writing Dac data");
    return false;
  }
  return true;
}

// A stretch of n samples written from the DA write position must end
// within the 2 GB range in every slot; checked before anything of it is
// written, so a series far too long fails at once instead of after
// gigabytes of scratch data.
bool StretchFits(int32_t n) {
  // The highest slot holds the largest offset of any block, so checking the last sample of that
  // slot covers every slot. Example: nothing written yet, n 1000, B 1000, N 2 gives ByteOffset(1,
  // 999) + 2 = 4000 bytes.
  const int64_t last = static_cast<int64_t>(DacWritten()) + n - 1;
  if (n <= 0) return true;
  if (ByteOffset(G().ActiveChannels - 1, last) + 2 > kMaxFileBytes) {
    Alert(kTooLong);
    return false;
  }
  return true;
}

void DebugChunk(const char* what, int32_t slot, int64_t offset, int32_t bytes) {
  char line[160];
  std::snprintf(line, sizeof line, "   %s: channel =", what);
  AppendInt(line, sizeof line, slot, 3);
  std::strncat(line, ", offset =", sizeof line - std::strlen(line) - 1);
  AppendInt(line, sizeof line, offset, 8);
  std::strncat(line, ", bytes =", sizeof line - std::strlen(line) - 1);
  AppendInt(line, sizeof line, bytes, 8);
  DebugNote(line);
}

// Appends one pulse entry (Start, Samples, Wait 0) and writes its n samples in every DA slot. All
// slots start at the same DacWritten(), because the write cursor moves only after the last slot is
// written. Returns FALSE, writing nothing, when the entry array is full.
bool WriteDacBlock(int32_t n) {
  GapFreeState& g = G();
  if (g.AqOutputBlock >= g.AqBlockLength) return false;
  if (!StretchFits(n)) return false;
  AqBlock& e = g.AqBlockSequence[g.AqOutputBlock++];
  e.Start = DacWritten();
  e.Samples = n;
  e.Wait = 0;
  const int32_t slots = g.ActiveDacChannels;
  for (int32_t j = 0; j < slots; ++j) {
    // With no real DA channel (ActiveDacEnabled false) the single slot gets holding instead of a
    // template.
    const int16_t* t = g.ActiveDacEnabled ? static_cast<const int16_t*>(D().DacTemplates[j]) : nullptr;
    if (!t) {
      // No template for the slot: its holding value fills the pulse.
      int16_t* buffer = g.TransferBuffer[j];
      // Only one block's worth is filled, because each chunk is at most a block and is written
      // from the buffer's start. The transfer buffer holds ChannelBlockSize samples.
      const int32_t fill = std::min(n, g.ChannelBlockSize);
      for (int32_t i = 0; i < fill; ++i) buffer[i] = D().EndHolding[j];
      if (!ForChunks(j, DacWritten(), n, [&](int64_t offset, int32_t, int32_t count) {
            return WriteBytesExtendingFile(offset, count * 2, buffer);
          }))
        return false;
      continue;
    }
    // Chunks take t + done, so one template runs on across block borders without gaps.
    if (!ForChunks(j, DacWritten(), n, [&](int64_t offset, int32_t done, int32_t count) {
          // Debug level 1 or above shows the first and last five samples of each chunk.
          if (DebugLevel() >= 1) {
            DebugChunk("WriteDacBlock", j, offset, count * 2);
            char line[160] = "      data: ";
            for (int32_t i = 0; i < 5 && i < count; ++i) AppendInt(line, sizeof line, t[done + i], 6);
            std::strncat(line, " ... ", sizeof line - std::strlen(line) - 1);
            for (int32_t i = std::max(0, count - 5); i < count; ++i)
              AppendInt(line, sizeof line, t[done + i], 6);
            DebugNote(line);
          }
          return WriteBytesExtendingFile(offset, count * 2, t + done);
        }))
      return false;
  }
  Advance(g.DacOutputBlockCount, g.DacOutputBlockLength, n);
  return true;
}

// Writes n holding samples in every DA slot and adds them to the Wait of the last pulse entry. A
// pulse must already exist to carry the Wait, so holding cannot open the stream. n <= 0 writes
// nothing.
bool WriteHoldingBlock(int32_t n) {
  GapFreeState& g = G();
  if (n <= 0) return true;
  if (g.AqOutputBlock < 1) {
    AlertLine("GapFree: waiting cannot preceed sweep data.");
    return false;
  }
  if (!StretchFits(n)) return false;
  for (int32_t j = 0; j < g.ActiveDacChannels; ++j) {
    int16_t* buffer = g.TransferBuffer[j];
    const int16_t hold = D().EndHolding[j];
    const int32_t fill = std::min(n, g.ChannelBlockSize);
    for (int32_t i = 0; i < fill; ++i) buffer[i] = hold;
    if (!ForChunks(j, DacWritten(), n, [&](int64_t offset, int32_t, int32_t count) {
          if (DebugLevel() >= 1) {
            char line[160];
            std::snprintf(line, sizeof line, "   WriteHoldingToFile: channel =");
            AppendInt(line, sizeof line, j, 3);
            std::strncat(line, ", offset =", sizeof line - std::strlen(line) - 1);
            AppendInt(line, sizeof line, offset, 8);
            std::strncat(line, ", bytes =", sizeof line - std::strlen(line) - 1);
            AppendInt(line, sizeof line, count * 2, 8);
            std::strncat(line, ", hold =", sizeof line - std::strlen(line) - 1);
            AppendInt(line, sizeof line, hold, 6);
            DebugNote(line);
          }
          return WriteBytesExtendingFile(offset, count * 2, buffer);
        }))
      return false;
  }
  Advance(g.DacOutputBlockCount, g.DacOutputBlockLength, n);
  // Wait accumulates: several holding stretches after one pulse, such as the final tails, sum into
  // one entry.
  g.AqBlockSequence[g.AqOutputBlock - 1].Wait += n;
  return true;
}

// Uses TempPath when it is non-empty, else CommonPath, and adds a '/' separator only when the
// folder does not already end in one.
void BuildName() {
  const char* folder = Settings_Setup.TempPath[0] ? Settings_Setup.TempPath : Settings_Setup.CommonPath;
  char name[256] = "";
  Assign_Strings(name, StrIn::C(folder));
  const size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] != '/') Concat_Strings(name, "/");
  Concat_Strings(name, "TempTemplate.tmp");
  Assign_Strings(G().TempFileName, StrIn::C(name));
}

// Clears the handle and the name whatever the deletion gives, so the next CreateTempFile builds
// the name afresh. Returns TRUE when there was no name to delete.
bool DeleteTempFile() {
  GapFreeState& g = G();
  if (g.TempFileHandle.isOpen) Close_IOBytes(g.TempFileHandle);
  bool deleted = true;
  if (g.TempFileName[0]) deleted = Delete_IOFiles(StrIn::C(g.TempFileName));
  g.TempFileHandle = IOHandle{};
  g.TempFileName[0] = 0;
  return deleted;
}

// An open file is reused across series. An existing file is opened read/write without IOCreate, so
// its length and data carry over until rewritten. On failure the handle and name are cleared
// through DeleteTempFile.
bool CreateTempFile() {
  GapFreeState& g = G();
  if (g.TempFileHandle.isOpen) return true;
  if (!g.TempFileName[0]) BuildName();
  int32_t length = 0;
  IOOpenMode mode = IORead | IOWrite;
  if (!Lookup_IOFiles(StrIn::C(g.TempFileName), length)) mode |= IOCreate;
  if (!Open_IOBytes(StrIn::C(g.TempFileName), nullptr, mode, g.TempFileHandle)) {
    Beep_Alert();
    Alert("Error creating temporary template file");
    DeleteTempFile();
    return false;
  }
  return true;
}

// One int16 buffer of ChannelBlockSize samples per active slot. Slots that already have a buffer
// keep it, which relies on ChannelBlockSize staying as set at the first series.
bool AllocTransferBuffer() {
  GapFreeState& g = G();
  for (int32_t j = 0; j < g.ActiveChannels; ++j) {
    if (g.TransferBuffer[j]) continue;
    void* block = nullptr;
    // The byte size must fit the int32_t size argument.
    if (State_StimBase.ScratchHeap && g.ChannelBlockSize > 0 &&
        g.ChannelBlockSize <= INT32_MAX / 2)
      Allocate_Buffer(State_StimBase.ScratchHeap, g.ChannelBlockSize * 2, block);
    if (!block) {
      ErrorAlert_MemoryUsage("GapFree: transfer buffers could not be allocated.");
      return false;
    }
    g.TransferBuffer[j] = static_cast<int16_t*>(block);
  }
  return true;
}

// When the capacity suffices, the array is reused and zeroed. Otherwise it is freed and
// reallocated with the capacity rounded up to a multiple of 1024 entries. Example: 1500 entries
// gives capacity 2048.
bool AllocAqBlockSequence(int64_t entries) {
  GapFreeState& g = G();
  if (entries <= g.AqBlockLength) {
    if (g.AqBlockSequence) std::memset(g.AqBlockSequence, 0, sizeof(AqBlock) * g.AqBlockLength);
    return true;
  }
  if (g.AqBlockSequence && State_StimBase.ScratchHeap) {
    void* old = g.AqBlockSequence;
    Deallocate_Buffer(State_StimBase.ScratchHeap, g.AqBlockLength * int32_t{sizeof(AqBlock)}, old);
  }
  // Cleared before allocating, so a failed allocation leaves an empty array rather than a dangling
  // one.
  g.AqBlockSequence = nullptr;
  g.AqBlockLength = 0;
  const int64_t capacity = (entries + 1023) / 1024 * 1024;
  void* block = nullptr;
  if (State_StimBase.ScratchHeap && capacity * int64_t{sizeof(AqBlock)} <= INT32_MAX)
    Allocate_Buffer(State_StimBase.ScratchHeap, static_cast<int32_t>(capacity * sizeof(AqBlock)), block);
  if (!block) {
    AlertLine("GapFree: descriptor buffer could not be allocated.");
    return false;
  }
  std::memset(block, 0, static_cast<size_t>(capacity * sizeof(AqBlock)));
  g.AqBlockSequence = static_cast<AqBlock*>(block);
  g.AqBlockLength = static_cast<int32_t>(capacity);
  return true;
}

// The longest final continuous segment of the sequence, in samples (at
// least 1).
int32_t LastContSegmentLength(Stimulation* s) {
  // Considers only each channel's last segment, and only when its class is 2. The duration is
  // taken at the final sweep (NumberSweeps) and truncated to whole samples. Example: 0.5 s at a
  // 1e-4 s interval gives 5000.
  int32_t longest = 1;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannel* c = ChannelAt(s, i);
    const int32_t segments = Entries_Tree(c);
    if (segments < 1) continue;
    auto* last = static_cast<StimSegment*>(Get_Tree(c, segments));
    if (last->SegmentClass != 2) continue;
    const double duration = SegmentDuration_StimDecode(s->NumberSweeps, s, c, last);
    const double n = std::trunc(duration / s->SampleInterval);
    if (n > longest && n < INT32_MAX) longest = static_cast<int32_t>(n);
  }
  return longest;
}

// Read once per program run. A tell-tale file "GapFreeWrite.On" sets the level to its rounded
// number, with values below 1 becoming 3 and the level capped at 100. Without the file the level
// is 0. Levels used: 1 for writes and summaries, 2 for entry notes, 3 for reads.
void ReadDebugLevel() {
  GapFreeState& g = G();
  if (g.DebugInitialized) return;
  g.DebugInitialized = true;
  g.DebugWrite = 0;
  if (Exists_TellTaleFile("GapFreeWrite.On")) {
    const double v = std::round(Number_TellTaleFile("GapFreeWrite.On"));
    g.DebugWrite = v < 1.0 ? 3 : static_cast<int32_t>(std::min(v, 100.0));
  }
}

// The pulses of one sweep in the order the engine runs them; r receives
// the DA samples of all its pulses.
bool WriteSweep(Stimulation* s, bool& first, int32_t& r) {
  AqDescr& d = D();
  const int32_t leaks = s->NumberOfLeaks > 0 ? s->NumberOfLeaks : 0;
  const double si = s->SampleInterval;
  const int32_t savedLeak = d.LeakIndex;
  bool ok = true;
  r = 0;
  for (int32_t a = 1; a <= std::max(1, d.Averages) && ok; ++a) {
    if (leaks > 0 && s->LeakDelay < 0.0) {
      for (int32_t l = 1; l <= leaks && ok; ++l) {
        // LeakIndex selects which pulse PrepareStimulus_StimRun builds into the templates; it is
        // restored after the loop.
        d.LeakIndex = l;
        ok = PrepareStimulus_StimRun(first, 1) && WriteDacBlock(d.LeakPoints);
        r += d.LeakPoints;
      }
      // Example: LeakDelay -0.01 s at si 1e-4 s gives 100 holding samples.
      if (ok) ok = WriteHoldingBlock(static_cast<int32_t>(std::trunc(-s->LeakDelay / si)));
    }
    if (ok) {
      d.LeakIndex = 0;
      ok = PrepareStimulus_StimRun(first, 2) && WriteDacBlock(d.MainPoints);
      r += d.MainPoints;
    }
    if (ok && leaks > 0 && s->LeakDelay >= 0.0) {
      ok = WriteHoldingBlock(static_cast<int32_t>(std::trunc(s->LeakDelay / si)));
      for (int32_t l = 1; l <= leaks && ok; ++l) {
        d.LeakIndex = l;
        ok = PrepareStimulus_StimRun(first, 3) && WriteDacBlock(d.LeakPoints);
        r += d.LeakPoints;
      }
    }
    // first stays true only through the first repeat, so only the series' first pulse is prepared
    // as the first.
    first = false;
  }
  d.LeakIndex = savedLeak;
  return ok;
}

// The stimulus is regenerated for sweep 1 and whenever ValidSeq_StimGen reports sweep i not valid.
// Sweeps are separated by holding, and the stream ends with two holding tails.
bool BuildStream(Stimulation* s) {
  AqDescr& d = D();
  const double si = s->SampleInterval;
  bool first = true;
  int32_t previous = 0;
  // Every sweep goes into the stream; the count is kept in 64 bits so that
  // the largest sweep count ends the loop too.
  for (int64_t sweep = 1; sweep <= s->NumberSweeps; ++sweep) {
    const int32_t i = static_cast<int32_t>(sweep);
    if (i == 1 || !ValidSeq_StimGen(s, i)) {
      if (!Stimulus_StimGen(s, i, d.MainPoints, d.LeakPoints, d.MathMode, d.AmplModeSwitch, true))
        return false;
    }
    // A SweepInterval below one sample (such as 0) puts sweeps back to back. Otherwise the gap is
    // the interval in samples minus the previous sweep's pulse samples. Example: 1 s at 1e-4 s is
    // 10000, minus 8000 gives 2000 holding.
    if (i > 1 && s->SweepInterval >= si) {
      const double hold = std::trunc(s->SweepInterval / si) - previous;
      if (hold < 0.0) {
        AlertLine("GapFree: Sweep Interval must be at least sweep duration (or zero).");
        return false;
      }
      if (hold > INT32_MAX) {
        Alert(kTooLong);
        return false;
      }
      if (!WriteHoldingBlock(static_cast<int32_t>(hold))) return false;
    }
    if (!WriteSweep(s, first, previous)) return false;
  }
  // The stream ends with the longest final segment as holding, then the after-stimulus samples and
  // DacExcessSamples.
  if (!WriteHoldingBlock(LastContSegmentLength(s))) return false;
  return WriteHoldingBlock(G().OldAfterStimPoints + G().DacExcessSamples);
}

void DebugSummary(int32_t bytes) {
  GapFreeState& g = G();
  if (DebugLevel() < 1) return;
  char line[200] = "   BuildStimulus: Dac-total =";
  AppendInt(line, sizeof line, DacWritten(), 8);
  std::strncat(line, ", file length =", sizeof line - std::strlen(line) - 1);
  AppendInt(line, sizeof line, bytes, 8);
  std::strncat(line, ", block size =", sizeof line - std::strlen(line) - 1);
  AppendInt(line, sizeof line, g.ChannelBlockSize, 8);
  DebugNote(line);
  for (int32_t e = 0; e < g.AqOutputBlock; ++e) {
    const AqBlock& b = g.AqBlockSequence[e];
    char l[200] = "   BuildStimulus: sweep =";
    AppendInt(l, sizeof l, e + 1, 3);
    std::strncat(l, ", start =", sizeof l - std::strlen(l) - 1);
    AppendInt(l, sizeof l, b.Start, 8);
    std::strncat(l, ", samples =", sizeof l - std::strlen(l) - 1);
    AppendInt(l, sizeof l, b.Samples, 8);
    std::strncat(l, ", wait =", sizeof l - std::strlen(l) - 1);
    AppendInt(l, sizeof l, b.Wait, 8);
    DebugNote(l);
  }
}

}  // namespace

// Cursor as a linear stream position. Example: count 3, length 150, B 1000 gives 3150.
int32_t DacWritten() {
  return G().DacOutputBlockCount * G().ChannelBlockSize + G().DacOutputBlockLength;
}
int32_t DacRead() { return G().DacInputBlockCount * G().ChannelBlockSize + G().DacInputBlockLength; }
int32_t AdcWritten() {
  return G().AdcOutputBlockCount * G().ChannelBlockSize + G().AdcOutputBlockLength;
}

int32_t DebugLevel() { return G().DebugWrite; }

void DebugNote(const char* text) { WriteLine_TermIO(StrIn::C(text)); }

// Shown from level 2: the name, padded to 26 characters, and whether a series is running.
void DebugEntry(const char* name) {
  if (DebugLevel() < 2) return;
  char line[80];
  std::snprintf(line, sizeof line, "%-26s - %s", name, G().GapFreeAcquisition ? "TRUE" : "FALSE");
  DebugNote(line);
}

// Right-aligns value in width characters and appends only what fits in size bytes including the
// terminator. line must already be terminated within size.
void AppendInt(char* line, int32_t size, int64_t value, int32_t width) {
  char n[32];
  std::snprintf(n, sizeof n, "%*lld", static_cast<int>(width), static_cast<long long>(value));
  std::strncat(line, n, static_cast<size_t>(size) - std::strlen(line) - 1);
}

void AppendTime(char* line, int32_t size, double time) {
  char t[32] = "";
  ToTime_RealTime(time, StrOut(t), true);
  std::strncat(line, t, static_cast<size_t>(size) - std::strlen(line) - 1);
}

// m is the smaller of n and the unread DA samples, never below 0. At the end of the stream m is 0
// and nothing is read. Samples land from each slot's transfer buffer start, so n must not exceed
// ChannelBlockSize.
bool LoadDacBlock(int32_t n, int32_t& m) {
  GapFreeState& g = G();
  m = std::max(0, std::min(n, DacWritten() - DacRead()));
  if (m == 0) {
    if (DebugLevel() >= 3) DebugNote("   LoadDacBlock: EOF");
    return true;
  }
  for (int32_t j = 0; j < g.ActiveDacChannels; ++j) {
    int16_t* buffer = g.TransferBuffer[j];
    if (!ForChunks(j, DacRead(), m, [&](int64_t offset, int32_t done, int32_t count) {
          if (DebugLevel() >= 3) DebugChunk("LoadDacBlock", j, offset, count * 2);
          if (!SetPosition_IOBytes(g.TempFileHandle, 0, static_cast<int32_t>(offset))) {
            Alert("GapFree - Error seeking read Dac data");
            return false;
          }
          int32_t bytes = count * 2;
          if (!Read_IOBytes(g.TempFileHandle, bytes, buffer + done) || bytes != count * 2) {
            Alert("GapFree - Error reading Dac data");
            return false;
          }
          return true;
        }))
      return false;
  }
  // The read cursor moves by m, so the next call continues where this one stopped.
  Advance(g.DacInputBlockCount, g.DacInputBlockLength, m);
  return true;
}

// Writes n AD samples per slot at the AD write cursor, over DA samples already sent from the same
// positions. The cursor advances whether or not anything was sampled. n must fit in one transfer
// buffer.
bool WriteAdcBlock(int32_t n, bool sampled) {
  GapFreeState& g = G();
  if (n <= 0) return true;
  for (int32_t j = 0; j < g.ActiveAdcChannels; ++j) {
    if (!sampled) {
      // Nothing was sampled: a slot with a DA slot of its own keeps the
      // stimulus the file holds at the same positions; any other records
      // zeros.
      if (j < g.ActiveDacChannels) continue;
      std::memset(g.TransferBuffer[j], 0, sizeof(int16_t) * std::min(n, g.ChannelBlockSize));
    }
    const int16_t* buffer = g.TransferBuffer[j];
    if (!ForChunks(j, AdcWritten(), n, [&](int64_t offset, int32_t done, int32_t count) {
          if (DebugLevel() >= 3) DebugChunk("WriteAdcBlock", j, offset, count * 2);
          if (!SetPosition_IOBytes(g.TempFileHandle, 0, static_cast<int32_t>(offset))) {
            Alert("GapFree - Error seeking write Adc data");
            return false;
          }
          int32_t bytes = count * 2;
          if (!Write_IOBytes(g.TempFileHandle, bytes, buffer + done) || bytes != count * 2) {
            Alert("GapFree - Error writing Adc data");
            return false;
          }
          return true;
        }))
      return false;
  }
  Advance(g.AdcOutputBlockCount, g.AdcOutputBlockLength, n);
  return true;
}

// Reads at the caller's stream position and moves no cursor, so a pulse can be read back at any
// time. Slots with a null buffer are skipped. ReadSamplesCount numbers the calls for the debug
// output, even calls with n <= 0.
bool LoadAdcBlock(int32_t n, void* const* buffers, int32_t position) {
  GapFreeState& g = G();
  ++g.ReadSamplesCount;
  if (n <= 0) return true;
  for (int32_t j = 0; j < g.ActiveAdcChannels; ++j) {
    auto* buffer = static_cast<int16_t*>(buffers[j]);
    if (!buffer) continue;
    if (!ForChunks(j, position, n, [&](int64_t offset, int32_t done, int32_t count) {
          const int32_t level = DebugLevel();
          if (level == 1 || level >= 3) {
            char what[40];
            std::snprintf(what, sizeof what, "LoadAdcBlock-%d: ", g.ReadSamplesCount);
            DebugChunk(what, j, offset, count * 2);
          }
          if (!SetPosition_IOBytes(g.TempFileHandle, 0, static_cast<int32_t>(offset))) {
            Alert("GapFree - Error seeking read Adc data");
            return false;
          }
          int32_t bytes = count * 2;
          if (!Read_IOBytes(g.TempFileHandle, bytes, buffer + done) || bytes != count * 2) {
            Alert("GapFree - Error reading Adc data");
            return false;
          }
          return true;
        }))
      return false;
  }
  return true;
}

}  // namespace gapfree

using namespace gapfree;

// A single-pulse series (one sweep, no leaks, no averaging) and a simulated run use the normal
// per-sweep path.
bool IsGapFree_GapFree() {
  const AqDescr& d = AqDescr_StimRun;
  const Stimulation* s = d.Sequence;
  return s && s->GapFree && !d.Simulated &&
         (s->NumberSweeps > 1 || s->NumberOfLeaks > 0 || d.Averages > 1);
}

bool CheckStimulus_GapFree(Stimulation* sequence, StrOut errText) {
  // The error text is emptied first, when it has room, so success leaves it empty.
  if (errText.high >= 0) errText.s[0] = 0;
  if (!sequence || !sequence->GapFree) return true;
  auto fail = [&](const char* text) {
    Assign_Strings(errText, StrIn::C(text));
    return false;
  };
  if (ContinuousSegmentInSequence_CheckStim(sequence) && sequence->NumberSweeps > 1)
    return fail("GapFree: Number of Sweeps must be set to 1 if continuous segments are used.");
  // The two probe-related rules apply only when HTTemplate is non-zero.
  if (sequence->HTTemplate != 0) {
    if (ProgramKind_StimBase == 2) return fail("No auto-ranging allowed during gap-free acquisition.");
    if (ProgramKind_StimBase <= 1 && Settings_Setup.Probes > 1)
      return fail("No active probe selector allowed during gap-free acquisition.");
  }
  if (sequence->ExtTrigger > 1) return fail("Illegal trigger mode for gap-free acquisition.");
  if (sequence->LeakCompMode == 1) return fail("Hardware leak not allowed for gap-free acquisition.");
  int32_t linkChannel = 0, switchSegment = 0;
  char message[256] = "";
  // Fails only when SwitchMode_TraceMath succeeds and reports a switch segment; its own message is
  // discarded.
  if (SwitchMode_TraceMath(sequence, linkChannel, switchSegment, StrOut(message)) && switchSegment != 0)
    return fail("Mode switching not allowed for gap-free acquisition.");
  if (SweepServices_StimRun.HasExternalTraces(sequence))
    return fail("Loading external traces not allowed for gap-free acquisition.");
  return true;
}

bool SetupSeries_GapFree(StrOut errText) {
  DebugEntry("GapFree.SetupSeries");
  if (errText.high >= 0) errText.s[0] = 0;
  if (!IsGapFree_GapFree()) return true;
  return CheckStimulus_GapFree(AqDescr_StimRun.Sequence, errText);
}

// Runs in order: debug level, channel info (which fills ActualDacChannels and ActualAdcChannels),
// slot counts, file, buffers, descriptor array, cursors, stream, file length, and the first DA
// block. GapFreeAcquisition becomes true only when all of these succeed.
bool BuildStimulus_GapFree() {
  if (!IsGapFree_GapFree()) return true;
  GapFreeState& g = State_GapFree;
  ReadDebugLevel();
  DebugEntry("GapFree.BuildStimulus");
  AqDescr& d = AqDescr_StimRun;
  Stimulation* s = d.Sequence;
  g.GapFreeAcquisition = false;
  double shortest = 0.0;
  GetChannelInfo_StimGen(s, true, shortest);
  int32_t da = s->ActualDacChannels;
  g.ActiveDacEnabled = da > 0;
  if (da < 1) da = 1;
  // Both slot counts are at least 1 and at most kTransferBuffers_GapFree. The file layout uses N =
  // the larger of the two, since AD data overwrites DA positions.
  g.ActiveDacChannels = std::min(da, kTransferBuffers_GapFree);
  g.ActiveAdcChannels = std::min(std::max(1, s->ActualAdcChannels), kTransferBuffers_GapFree);
  g.ActiveChannels = std::max(g.ActiveDacChannels, g.ActiveAdcChannels);
  if (!CreateTempFile()) return false;
  // Fixed at the first gap-free series and kept afterwards, so existing buffers and the file
  // layout stay consistent.
  if (g.ChannelBlockSize == 0) g.ChannelBlockSize = State_StimBase.MaxStimPoints;
  if (!AllocTransferBuffer()) return false;
  // One entry per pulse WriteSweep writes. Example: 10 sweeps, 2 averages and 4 leaks give 100
  // entries.
  const int64_t entries = static_cast<int64_t>(std::max(1, s->NumberSweeps)) *
                          std::max(1, d.Averages) * (std::max(0, s->NumberOfLeaks) + 1);
  if (!AllocAqBlockSequence(entries)) return false;

  g.OldAfterStimPoints = AfterStimPoints_StimGen;
  // Zeroed while the stream is built, so generated sweeps carry no after-stimulus tail. The stored
  // value is restored on failure and by Shutdown_GapFree.
  AfterStimPoints_StimGen = 0;
  // All cursors restart at 0, so each series rewrites the stream from the file's start.
  g.DacOutputBlockCount = g.DacOutputBlockLength = 0;
  g.DacInputBlockCount = g.DacInputBlockLength = 0;
  g.AdcOutputBlockCount = g.AdcOutputBlockLength = 0;
  g.AqOutputBlock = g.AqInputBlock = 0;
  g.AquiredSeriesSamples = g.SamplesBeforeSweep = g.TransferedSamples = 0;
  g.TriggerPending = false;
  g.ReadSamplesCount = 0;

  auto failed = [&]() {
    AfterStimPoints_StimGen = g.OldAfterStimPoints;
    return false;
  };
  if (!BuildStream(s)) return failed();

  const int64_t t = DacWritten();
  // The file is extended to whole blocks, so reads and writes in the last, partial block stay
  // inside it. Example: t 3150, B 1000, N 3 gives 4 blocks and 24000 bytes.
  const int64_t blocks = (t + g.ChannelBlockSize - 1) / g.ChannelBlockSize;
  const int64_t required = blocks * g.ChannelBlockSize * g.ActiveChannels * 2;
  int32_t length = 0;
  if (required > kMaxFileBytes) {
    Alert(kTooLong);
    return failed();
  }
  if (!GetLength_IOBytes(g.TempFileHandle, length) ||
      (length < required && !SetLength_IOBytes(g.TempFileHandle, static_cast<int32_t>(required)))) {
    Beep_Alert();
    Alert("Error extending temporary Adc-Data file");
    return failed();
  }
  DebugSummary(static_cast<int32_t>(std::max<int64_t>(length, required)));
  int32_t m = 0;
  // Preloads up to one block into the transfer buffers, so the first transfer step already has DA
  // data. This advances the read cursor.
  if (!LoadDacBlock(g.ChannelBlockSize, m)) return failed();
  g.GapFreeAcquisition = true;
  return true;
}

bool Shutdown_GapFree() {
  GapFreeState& g = State_GapFree;
  // A series set up but never ended gives the sweeps their samples after
  // the stimulus back, as its end would.
  if (g.GapFreeAcquisition) AfterStimPoints_StimGen = g.OldAfterStimPoints;
  g.GapFreeAcquisition = false;
  return DeleteTempFile();
}

void InitModule_GapFree() {
  GapFreeState& g = State_GapFree;
  // All counters and pointers start at zero; ChannelBlockSize 0 makes the first series set it.
  g = GapFreeState{};
  g.TempFileHandle = IOHandle{};
  // Extra holding samples appended at the stream's end after the after-stimulus samples.
  g.DacExcessSamples = 100;
}

namespace {

bool CheckRule(Stimulation* sequence, StrOut text) { return CheckStimulus_GapFree(sequence, text); }
bool SetupRule(StrOut text) { return SetupSeries_GapFree(text); }
// Builds only for sweep 1 (or lower); the result is not passed on to the caller.
void BuildOnFirstSweep(Stimulation*, int32_t sweep) {
  if (sweep <= 1) BuildStimulus_GapFree();
}

}  // namespace

// After this, the stimulus check and the sweep runner reach the gap-free rules, test and stream
// build through their procedure variables.
void Install_GapFree() {
  CheckStimulus_GapFree_StimCheckHooks = CheckRule;
  IsGapFree_StimCheckHooks = IsGapFree_GapFree;
  Services_StimRun.SetupGapFree = SetupRule;
  Services_StimRun.BuildGapFreeStimulus = BuildOnFirstSweep;
}
