/*
 * Converts records of the three-level stimulus tree between file and memory form, one record and
 * level per call. Reading a root checks its version word and sets PresentVersion_StimFileV8 and
 * MustConvert_StimFileV8, which later sequence reads depend on, so a root must be read first.
 * Sequence and segment records are copied to Block, the memory record is zeroed, and each field is
 * rebuilt from its file offset, copied or byte-swapped. Writing packs a record into Block at the
 * same offsets and hands Block back.
 */
#include "datafile/StimFileV8.h"

#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "datafile/PackedReals.h"
#include "datafile/StimFile.h"

int32_t FileSizes_StimFileV8[kLevels_StimV8];
int16_t PresentVersion_StimFileV8 = 0;
bool MustConvert_StimFileV8 = false;
uint8_t LoadResult_StimFileV8 = 0;

namespace {

// Holds one level-1 or level-2 file record (408 bytes at most). On reading, the caller's file
// bytes are copied here before its record is zeroed. On writing, this is the returned block, and
// it stays valid only until the next such call.
alignas(8) uint8_t Block[408];

// The memory records are packed to 4, so their reals pass through a local.
#define LREAL(offset, field)          \
  do {                                \
    double v_ = (field);              \
    ProcessLReal_Bytes((offset), v_); \
    (field) = v_;                     \
  } while (0)

bool OldLayout() { return PresentVersion_StimFileV8 == 5 || PresentVersion_StimFileV8 == 6; }

// Records the version even when loading is refused. Versions 7 and 8 pass silently. The user is
// asked about any other version, with true as the second argument of YesNo_DataHooks only for 5
// and 6.
bool VersionCheck(const void* record, bool swap) {
  int16_t version;
  std::memcpy(&version, record, 2);
  if (swap) version = SwappedInt16_Bytes(version);
  PresentVersion_StimFileV8 = version;
  // Version 7 counts too, so its root is processed and its Version set to 8.
  MustConvert_StimFileV8 = version != 8;
  if (version == 8 || version == 7) return true;
  const char* opening = "This is an unknown";
  bool yes = false;
  if (version == 5 || version == 6) {
    opening = "This is an older";
    yes = true;
  } else if (version >= 1 && version <= 4) {
    opening = "This is a too old";
  }
  char text[160];
  std::snprintf(text, sizeof text, "%s \"pgf\"-file version (v%d).\rLoad anyway?", opening,
                static_cast<int>(version));
  return YesNo_DataHooks(text, yes);
}

// A full trigger spans 28 file bytes: segment, time, duration, amplitude, then the code word at
// 26, which is handled at the end of ProcessStimulation. Without full, only the first 18 bytes are
// read.
void Trigger(int32_t offset, TriggerV8& t, bool full) {
  ProcessInt16_Bytes(offset, t.Segment);
  LREAL(offset + 2, t.Time);
  LREAL(offset + 10, t.Duration);
  if (full) LREAL(offset + 18, t.Amplitude);
}

// Versions 5 and 6 (read only).
void ProcessStimulationV5x0(StimulationV8& s) {
  for (int32_t i = 0; i < kTriggers_StimV8; ++i) {
    Trigger(120 + 18 * i, s.Triggers[i], false);
    s.Triggers[i].Amplitude = 5.0;
  }
  ProcessInt16_Bytes(174, s.NumberOfTriggers);
  ProcessInt16_Bytes(176, s.RelXSegment);
  ProcessInt16_Bytes(178, s.RelYSegment);
  ProcessByte_Bytes(180, s.StoreMode);
  ProcessByte_Bytes(181, s.IncrementMode);
  ProcessInt32_Bytes(182, s.SweepPointCount);
  ProcessInt32_Bytes(186, s.PagePointCount);
  if (PresentVersion_StimFileV8 == 5)
    s.NumberOfAdc = 1;
  else
    ProcessInt16_Bytes(190, s.NumberOfAdc);
  ProcessByte_Bytes(192, s.SpareByte1);
  ProcessByte_Bytes(193, s.VoltageMode);
  s.SweepPointCount = s.PagePointCount;
  // The fields these versions lack; the rest stays zero.
  s.StimDac = 3;
  s.Adc1 = 6;
  s.Adc2 = 0;
  std::memcpy(s.AdcUnit1, "A", 2);
  std::memcpy(s.AdcUnit2, "V", 2);
  s.SineCycle = 1.0;
}

// The writing flag only bypasses the older branch, so writing after reading a version 5 or 6 file
// still packs the version-8 layout. File offsets omit the memory padding: SpareReal2 is at 82 in
// the file but at 84 in memory.
void ProcessStimulation(StimulationV8& s, bool writing) {
  ProcessPoly8_Bytes(0, s.FileName, 14);
  ProcessPoly8_Bytes(14, s.EntryName, 14);
  LREAL(28, s.SampleInterval);
  LREAL(36, s.FilterFactor);
  LREAL(44, s.SweepInterval);
  ProcessInt32_Bytes(52, s.NumberSweeps);
  ProcessInt32_Bytes(56, s.SpareInt1);
  LREAL(60, s.SpareReal1);
  ProcessPoly8_Bytes(68, s.SpareName, 14);
  LREAL(82, s.SpareReal2);
  ProcessInt32_Bytes(90, s.NumberOfLeaks);
  LREAL(94, s.LeakSize);
  LREAL(102, s.LeakHold);
  ProcessBool_Bytes(110, s.LeakAlternate);
  ProcessByte_Bytes(111, s.AltLeakAverage);
  LREAL(112, s.LeakDelay);
  if (!writing && OldLayout()) {
    ProcessStimulationV5x0(s);
    return;
  }
  for (int32_t i = 0; i < kTriggers_StimV8; ++i) Trigger(120 + 28 * i, s.Triggers[i], true);
  ProcessInt16_Bytes(204, s.NumberOfTriggers);
  ProcessInt16_Bytes(206, s.RelXSegment);
  ProcessInt16_Bytes(208, s.RelYSegment);
  ProcessByte_Bytes(210, s.StoreMode);
  ProcessByte_Bytes(211, s.IncrementMode);
  ProcessInt32_Bytes(212, s.SweepPointCount);
  ProcessInt32_Bytes(216, s.PagePointCount);
  ProcessInt16_Bytes(220, s.NumberOfAdc);
  ProcessByte_Bytes(222, s.SpareByte1);
  ProcessByte_Bytes(223, s.VoltageMode);
  ProcessBool_Bytes(224, s.SpareBool1);
  ProcessBool_Bytes(225, s.LogIncrement);
  ProcessInt16_Bytes(226, s.StimDac);
  ProcessInt16_Bytes(228, s.Adc1);
  ProcessInt16_Bytes(230, s.Adc2);
  ProcessPoly8_Bytes(232, s.AdcUnit1, 2);
  ProcessPoly8_Bytes(234, s.AdcUnit2, 2);
  {
    double v = s.HoldingIncrement;
    // The file keeps a 4-byte real at 236, which passes through a local double to and from the
    // 8-byte field.
    ProcessSToLReal_Bytes(236, v);
    s.HoldingIncrement = v;
  }
  ProcessByte_Bytes(240, s.ExtTrigger);
  ProcessBool_Bytes(241, s.FileTemplate);
  ProcessSet16_Bytes(242, s.StimOptions);
  LREAL(244, s.SineCycle);
  LREAL(252, s.SineAmplitude);
  ProcessBool_Bytes(260, s.SpareBool2);
  ProcessByte_Bytes(261, s.HoldingMode);
  ProcessPackedLReals(262, s.SpareReals, 7);
  ProcessInt16_Bytes(318, s.SpareInt2);
  ProcessInt32_Bytes(320, s.SineSkip);
  LREAL(324, s.VRev);
  ProcessByte_Bytes(332, s.SpareByte2);
  ProcessByte_Bytes(333, s.LockInMode);
  // File bytes 334 to 365 are skipped. On reading, Unused stays zero from the zeroing; on writing,
  // those bytes stay zero from the cleared Block.
  ProcessByte_Bytes(366, s.AmplMode);
  ProcessBool_Bytes(367, s.NoStartWait);
  ProcessInt16_Bytes(368, s.AdcCount);
  ProcessInt16_Bytes(370, s.DacCount);
  ProcessInt16_Bytes(372, s.AdcList1);
  ProcessInt16_Bytes(374, s.AdcList2);
  ProcessPackedLReals(376, s.SpareReals2, 3);
  ProcessPoly16_Bytes(400, s.SpareInts, 3);
  // The trigger code words: low byte the output, high byte kept apart.
  for (int32_t i = 0; i < kTriggers_StimV8; ++i) {
    TriggerV8& t = s.Triggers[i];
    // Example: Output 5 and OutputHigh 1 give word 261 at 146 + 28 i, and reading 261 gives back 5
    // and 1.
    uint16_t word = static_cast<uint16_t>((t.Output & 0xFF) + 256 * (t.OutputHigh & 0xFF));
    ProcessSet16_Bytes(146 + 28 * i, word);
    t.Output = static_cast<int16_t>(word & 0xFF);
    t.OutputHigh = static_cast<int16_t>(word >> 8);
  }
}

void ProcessSegment(StimSegmentV8& g) {
  ProcessByte_Bytes(0, g.SegmentClass);
  ProcessBool_Bytes(1, g.AtHolding);
  LREAL(2, g.Voltage);
  LREAL(10, g.Duration);
  LREAL(18, g.DeltaVFactor);
  LREAL(26, g.DeltaVIncrement);
  LREAL(34, g.DeltaTFactor);
  LREAL(42, g.DeltaTIncrement);
}

// FALSE when the record is taken as it stands (the root of a version-8
// file in the host's byte order).
bool MustProcess(void* record, int32_t level, bool swap) {
  // Only a version-8 root in host byte order passes untouched, since both its sizes are 2.
  // Sequences (408 against 436) and segments (50 against 52) are always processed, so the record
  // must hold its memory size.
  if (!swap && !MustConvert_StimFileV8 && FileSizes_StimFileV8[level] == RamSizes_StimV8[level])
    return false;
  std::memcpy(Block, record, FileSizes_StimFileV8[level]);
  std::memset(record, 0, RamSizes_StimV8[level]);
  InitProcs_Bytes(Block, swap ? SwapMode_Bytes : CopyMode_Bytes);
  // A version-8 root left untouched keeps the 0 set by the caller.
  LoadResult_StimFileV8 = swap ? 2 : 1;
  return true;
}

}  // namespace

void InitModule_StimFileV8() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_StimV8();
  InitModule_StimFile();
  FileSizes_StimFileV8[0] = 2;
  FileSizes_StimFileV8[1] = 408;
  FileSizes_StimFileV8[2] = 50;
}

bool FileToRam_StimFileV8(void* record, int32_t level, int32_t, bool swap) {
  InitModule_StimFileV8();
  switch (level) {
    case 0:
      if (!VersionCheck(record, swap)) {
        LoadResult_StimFileV8 = 3;
        WriteAlertLine_Hooks("User cancelled loading wrong version !");
        return false;
      }
      LoadResult_StimFileV8 = 0;
      if (MustProcess(record, 0, swap)) {
        StimRootV8& r = *static_cast<StimRootV8*>(record);
        ProcessInt16_Bytes(0, r.Version);
        if (MustConvert_StimFileV8) r.Version = 8;
      }
      return true;
    case 1:
      // The result is always true for these levels, since their file and memory sizes differ.
      MustProcess(record, 1, swap);
      ProcessStimulation(*static_cast<StimulationV8*>(record), false);
      return true;
    case 2:
      MustProcess(record, 2, swap);
      ProcessSegment(*static_cast<StimSegmentV8*>(record));
      return true;
    default:
      LoadResult_StimFileV8 = 3;
      WriteAlertLine_Hooks("Fatal error: Illegal StimV8.Tree level!");
      return false;
  }
}

bool RamToFile_StimFileV8(void* record, int32_t level, void*& block) {
  InitModule_StimFileV8();
  // A write clears the conversion flag left by the last read.
  MustConvert_StimFileV8 = false;
  block = record;
  switch (level) {
    case 0:
      // The root's file and memory forms are the same 2 bytes, so it is passed back in place, in
      // host byte order.
      static_cast<StimRootV8*>(record)->Version = 8;
      return true;
    case 1:
    case 2:
      std::memset(Block, 0, FileSizes_StimFileV8[level]);
      InitProcs_Bytes(Block, PackMode_Bytes);
      if (level == 1)
        ProcessStimulation(*static_cast<StimulationV8*>(record), true);
      else
        ProcessSegment(*static_cast<StimSegmentV8*>(record));
      block = Block;
      return true;
    default:
      WriteAlertLine_Hooks("Fatal error: Illegal StimV8.Tree level!");
      return false;
  }
}
