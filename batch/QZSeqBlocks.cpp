// Sequences of the pool built and edited by a controller: a new sequence
// derived from another with new timing and segments, one record of the
// stimulus tree moved as a binhex file block each way, and the check.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/CheckStim.h"
#include "acquisition/StimGen.h"
#include "batch/BatchComm.h"
#include "batch/QZCommIO.h"
#include "batch/QZCommProcs.h"
#include "core/OSLayer.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "datafile/StimFile.h"
#include "numerics/VectorInt.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

// Where each level's file block keeps its check sum (root, sequence,
// channel, segment). The file layer fills it only in GLP mode; a block that
// leaves the program always carries it, so that a change on the way is
// found when it comes back.
constexpr int32_t kCrcOffset[4] = {1140, 244, 396, 68};

int32_t BlockSum(const uint8_t* block, int32_t level, int32_t size) {
  std::vector<uint8_t> copy(block, block + size);
  std::memset(copy.data() + kCrcOffset[level], 0, 4);
  return Checksum32_VectorInt(copy.data(), size);
}

// A line holds at most this many duration and voltage pairs ("0,0," each):
// more segments could never be given their values.
constexpr int32_t kMaxSegments = kLineSize_BatchComm / 4;

void Reply(const char* word) { Concat_Strings(OutputString_BatchComm, StrIn::C(word)); }

TreeHandle Tree() { return PgfPoolTree_PgfBase; }
void* Pool() { return PgfPoolRoot_PgfBase; }

bool ReadReal(double& value) { return GetNextReal_BatchComm(value); }

// The pool target: sequence, channel and segment positions and the level
// (1..3); the record. FALSE after an error.
bool ReadPoolTarget(void*& record, int32_t& level) {
  record = nullptr;
  int32_t pos[3] = {0, 0, 0};
  for (int32_t& p : pos)
    if (!GetNextNumber_BatchComm(1, INT32_MAX, p)) return false;
  if (!GetNextNumber_BatchComm(0, 3, level)) return false;
  void* r = level >= 1 ? Pool() : nullptr;
  for (int32_t l = 1; l <= level && r != nullptr; ++l) r = Get_Tree(r, pos[l - 1]);
  if (r == nullptr) {
    Error_BatchComm = 2;
    return false;
  }
  record = r;
  return true;
}

// The segments of every channel of the copy made N: surplus ones deleted
// from the end, missing ones copies of the last. FALSE after a reply.
bool FitSegments(Stimulation* copy, int32_t n) {
  for (int32_t c = 1; c <= Entries_Tree(copy); ++c) {
    void* channel = Get_Tree(copy, c);
    while (Entries_Tree(channel) > n) {
      void* last = Get_Tree(channel, Entries_Tree(channel));
      Delete_Tree(Tree(), last);
    }
    const int32_t last = Entries_Tree(channel);
    while (Entries_Tree(channel) < n) {
      void* source = last > 0 ? Get_Tree(channel, last) : nullptr;
      const int32_t at = Entries_Tree(channel) + 1;
      if (source == nullptr || !Copy_Tree(Tree(), source, channel, at)) {
        Reply("copy_seg_failed");
        return false;
      }
      if (Get_Tree(channel, at) == nullptr) {
        Reply("seg_not_created");
        return false;
      }
    }
  }
  return true;
}

// Durations and voltages of the first channel's segments, each optionally
// followed at once by "Tincr:" and "Vincr:". FALSE after a reply or error.
bool ReadSegments(Stimulation* copy, int32_t n) {
  void* channel = Get_Tree(copy, 1);
  for (int32_t i = 1; i <= n; ++i) {
    double duration = 0.0, voltage = 0.0;
    if (!ReadReal(duration)) return false;
    if (duration < 0.0) {
      Error_BatchComm = 2;
      return false;
    }
    if (!ReadReal(voltage)) return false;
    auto* segment = channel != nullptr ? static_cast<StimSegment*>(Get_Tree(channel, i)) : nullptr;
    if (segment == nullptr) {
      Reply("seg_not_found");
      return false;
    }
    segment->Duration = duration;
    segment->Voltage = voltage;
    if (IsNext_BatchComm("Tincr:") && !ReadReal(segment->DeltaTIncrement)) return false;
    if (IsNext_BatchComm("Vincr:") && !ReadReal(segment->DeltaVIncrement)) return false;
  }
  return true;
}

// The byte sum of a sequence with its channels and segments: the check
// may fix any of them.
int32_t SequenceSum(Stimulation* sequence) {
  int32_t sum = Checksum8_VectorInt(sequence, int32_t(sizeof(Stimulation)));
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
    void* channel = Get_Tree(sequence, c);
    sum += Checksum8_VectorInt(channel, int32_t(sizeof(StimChannel)));
    for (int32_t k = 1; k <= Entries_Tree(channel); ++k)
      sum += Checksum8_VectorInt(Get_Tree(channel, k), int32_t(sizeof(StimSegment)));
  }
  return sum;
}

}  // namespace

void NewSequence_QZCommProcs() {
  StartReply_BatchComm("NewSequence  ");
  char source[33], name[33];
  if (!ReadName_QZCommIO(source, 32) || !ReadName_QZCommIO(name, 32)) return;
  double interval = 0.0;
  int32_t trigger = 0, sweeps = 0, n = 0;
  if (!ReadReal(interval)) return;
  if (interval < 0.0) {
    Error_BatchComm = 2;
    return;
  }
  if (!GetNextNumber_BatchComm(0, 3, trigger) || !GetNextNumber_BatchComm(1, INT32_MAX, sweeps) ||
      !GetNextNumber_BatchComm(1, kMaxSegments, n))
    return;
  const size_t length = std::strlen(name);
  if (name[0] == ' ' || name[length - 1] == ' ') {
    Reply("illegal_name");
    return;
  }
  Stimulation* from = FindSequence_PgfDialog(source);
  if (from == nullptr) {
    Reply("source_not_found");
    return;
  }
  if (FindSequence_PgfDialog(name) != nullptr) {
    Reply("target_exists");
    return;
  }
  const int32_t at = Entries_Tree(Pool()) + 1;
  if (!Copy_Tree(Tree(), from, Pool(), at)) {
    Reply("copy_failed");
    return;
  }
  auto* copy = static_cast<Stimulation*>(Get_Tree(Pool(), at));
  if (copy == nullptr) {
    Reply("not_created");
    return;
  }
  Assign_Strings(copy->EntryName, name);
  copy->IsValid = false;
  copy->SweepInterval = interval;
  copy->NumberSweeps = sweeps;
  copy->ExtTrigger = uint8_t(trigger);
  bool built = FitSegments(copy, n) && ReadSegments(copy, n);
  if (built) {
    const bool interactive = State_StimBase.Interactive;
    State_StimBase.Interactive = false;
    bool warn = false;
    if (!Check_CheckStim(Tree(), copy, warn, false, true)) Reply("not_valid");
    else Reply("Done");
    State_StimBase.Interactive = interactive;
  } else {
    // A sequence half built would stay in the pool under the new name and
    // block the controller's next try with "target_exists".
    void* record = copy;
    Delete_Tree(Tree(), record);
    InvalidateSeq_StimGen();
  }
  State_StimBase.PgfChanged = true;
  InitSeqMenu_PgfBase(GetCurrentSequence_PgfDialog(), true);
}

void GetSeqBlock_QZCommProcs() {
  StartReply_BatchComm("GetSeqBlock  ");
  void* record = nullptr;
  int32_t level = 0;
  if (!ReadPoolTarget(record, level)) return;
  void* block = nullptr;
  const int32_t size = FileBlockSize_StimFile(level);
  if (!RamToFile_StimFile(record, level, block) || block == nullptr) {
    Error_BatchComm = 2;
    return;
  }
  auto* bytes = static_cast<uint8_t*>(block);
  const int32_t sum = BlockSum(bytes, level, size);
  std::memcpy(bytes + kCrcOffset[level], &sum, 4);
  const int32_t keep = Length_Strings(OutputString_BatchComm);
  Reply(IsLittleEndian() ? " 1, " : " 0, ");
  Reply((std::to_string(2 * size) + ",").c_str());
  if (!CharToBinhex_BatchComm(static_cast<const uint8_t*>(block), size, OutputString_BatchComm)) {
    OutputString_BatchComm[keep] = 0;
    Error_BatchComm = 2;
  }
}

void SetSeqBlock_QZCommProcs() {
  StartReply_BatchComm("SetSeqBlock  ");
  void* record = nullptr;
  int32_t level = 0, order = 0, count = 0;
  if (!ReadPoolTarget(record, level) || !GetNextNumber_BatchComm(0, 1, order) ||
      !GetNextNumber_BatchComm(0, kLineSize_BatchComm - 1, count))
    return;
  static char text[kLineSize_BatchComm];
  int32_t read = 0;
  GetNextBlock_BatchComm(StrOut(text, kLineSize_BatchComm - 1), read);
  const int32_t size = FileBlockSize_StimFile(level);
  // A block shorter than the record would leave the rest of the record to
  // whatever the conversion's buffer held before.
  if (read != count || count != 2 * size) {
    Error_BatchComm = 2;
    return;
  }
  BinhexToChar_BatchComm(text, count);
  auto* bytes = reinterpret_cast<uint8_t*>(text);
  const bool swap = (order == 1) != IsLittleEndian();
  uint8_t stored[4];
  std::memcpy(stored, bytes + kCrcOffset[level], 4);
  if (swap) std::swap(stored[0], stored[3]), std::swap(stored[1], stored[2]);
  int32_t sum = 0;
  std::memcpy(&sum, stored, 4);
  if (sum != 0 && sum != BlockSum(bytes, level, size)) {
    WriteAlertLine_TermIO("Loading Stim Tree: CRC error !");
    Error_BatchComm = 2;
    return;
  }
  // Checked here; the file layer would take a sum outside GLP mode for a
  // file it may not modify.
  if (!State_StimBase.GLP) std::memset(bytes + kCrcOffset[level], 0, 4);
  const int32_t memory = RamSizes_Stim[level];
  std::vector<double> scratch(size_t(std::max(size, memory)) / sizeof(double) + 2, 0.0);
  std::memcpy(scratch.data(), text, size_t(size));
  if (!FileToRam_StimFile(scratch.data(), level, size, swap)) {
    Error_BatchComm = 2;
    return;
  }
  std::memcpy(record, scratch.data(), size_t(memory));
  InvalidateSeq_StimGen();
  if (level == 1) static_cast<Stimulation*>(record)->IsValid = false;
  State_StimBase.PgfChanged = true;
  Reply((std::to_string(level) + ", Done").c_str());
}

void CheckStimulus_QZCommProcs() {
  StartReply_BatchComm("CheckSequence  ");
  char name[33];
  int32_t at = InIndex_BatchComm;
  while (InputString_BatchComm[at] == ' ') ++at;
  if (InputString_BatchComm[at] == 0) return;
  if (!ReadName_QZCommIO(name, 32)) return;
  Stimulation* sequence = FindSequence_PgfDialog(name);
  if (sequence == nullptr) {
    Error_BatchComm = 2;
    return;
  }
  // Checked without questions: nobody may be there to answer them.
  const bool interactive = State_StimBase.Interactive;
  State_StimBase.Interactive = false;
  sequence->IsValid = true;
  const int32_t before = SequenceSum(sequence);
  bool warn = false;
  bool ok = Check_CheckStim(Tree(), sequence, warn, false, true);
  if (!ok) {
    Reply(("error: \"" + std::string(ErrorMessage_CheckStim) + "\"").c_str());
  } else {
    const bool changedByCheck = SequenceSum(sequence) != before;
    bool change = true, fixed = false;
    if (!CheckSampleInterval_CheckStim(sequence, false, change, fixed)) {
      Reply(("error: \"" + std::string(ErrorMessage_CheckStim) + "\"").c_str());
    } else {
      Reply(fixed || changedByCheck ? "Modified" : "Passed");
      NeedsRedraw_PgfBase = true;
      InitAll_PgfBase(GetCurrentSequence_PgfDialog(), true, false);
      UpdateWindow_PgfDialog();
    }
  }
  State_StimBase.Interactive = interactive;
}
