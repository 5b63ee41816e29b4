/*
 * Converts the records of the older four-level tree between their file images and their memory
 * records, one level per call. Reading copies the file image into TempBuffer, clears the caller's
 * record and decodes each field from its file offset through the Bytes procedures, swapping bytes
 * when asked. Writing clears TempBuffer, encodes the memory record into it in the version-8 layout
 * and hands TempBuffer back as the file record. The version read with the root decides how the
 * later groups, series and sweeps are read. TempBuffer, Swap and that version are shared by every
 * call, so only one conversion can run at a time.
 */
#include "datafile/PulsedFileV8.h"

#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "datafile/PackedReals.h"
#include "records/StatoStateFile.h"

int32_t FileSizes_PulsedFileV8[kLevels_PulsedV8];
int16_t PresentVersion_PulsedFileV8 = 0;
uint8_t LoadResult_PulsedFileV8 = 0;

namespace {

// Sized for the largest file record (the 440-byte series). While reading it holds the file image;
// while writing it holds the result, which the caller gets as fileRecord, so that result stays
// valid only until the next conversion.
alignas(8) uint8_t TempBuffer[440];
// The byte order of the record being read. The amplifier state is converted straight from
// TempBuffer rather than through the Bytes procedures, so it needs this flag.
bool Swap = false;

// The memory records are packed to 4, so their reals pass through a local.
#define LREAL(offset, field)          \
  do {                                \
    double v_ = (field);              \
    ProcessLReal_Bytes((offset), v_); \
    (field) = v_;                     \
  } while (0)

// Versions 5 and 6 place the group, series and sweep fields elsewhere or leave them out.
bool OldLayout() { return PresentVersion_PulsedFileV8 == 5 || PresentVersion_PulsedFileV8 == 6; }

// Reads the 16-bit version at offset 0 of the image that the caller set up with InitProcs_Bytes.
// Versions 7 and 8 pass without a question. For other versions the user is asked, and the default
// answer is yes only for 5 and 6. For example, version 3 asks "This is a too old "pul"-file
// version (v3). Load anyway?" with no as the default. The version is stored even when it is
// refused.
bool VersionCheck() {
  int16_t version = 0;
  ProcessInt16_Bytes(0, version);
  PresentVersion_PulsedFileV8 = version;
  if (version == 7 || version == 8) return true;
  const char* opening = "This is an unknown";
  bool yes = false;
  if (version == 5 || version == 6) {
    opening = "This is an older";
    yes = true;
  } else if (version >= 1 && version <= 4) {
    opening = "This is a too old";
  }
  char text[160];
  std::snprintf(text, sizeof text, "%s \"pul\"-file version (v%d).\rLoad anyway?", opening,
                static_cast<int>(version));
  return YesNo_DataHooks(text, yes);
}

// The same procedure serves reading and writing, because InitProcs_Bytes sets the direction.
// StartTime sits at file 430 but at memory 432, since the record is packed to 4.
void ProcessRoot(OldRootRecord& r) {
  ProcessInt16_Bytes(0, r.Version);
  ProcessPoly8_Bytes(2, r.VersionText, 14);
  ProcessPoly8_Bytes(16, r.AuxText, 14);
  ProcessPoly8_Bytes(30, r.RootText, 400);
  LREAL(430, r.StartTime);
}

void ProcessGroup(OldGroupRecord& g, bool writing) {
  ProcessPoly8_Bytes(0, g.GroupLabel, 14);
  ProcessPoly8_Bytes(14, g.GroupText, 80);
  ProcessInt32_Bytes(94, g.ExperimentNumber);
  LREAL(98, g.GroupValue);
  // Files of versions 5 and 6 do not carry these two fields, so the values decoded from those
  // bytes are replaced with 1 and 0.
  if (!writing && OldLayout()) {
    g.ExperimentNumber = 1;
    g.GroupValue = 0.0;
  }
}

// The 104 file bytes from the offset (202 to 306 in version 8, 178 to 282 in versions 5 and 6)
// hold the older form of the amplifier state. The record keeps the state in its present form in
// AmplState.
void AmplState(OldSeriesRecord& s, int32_t offset, bool writing) {
  StatoState state;
  if (writing) {
    GetAmplState_PulsedV8(s, state);
    StateV9ToFileV8_StatoStateFile(state, TempBuffer, offset);
  } else {
    FileV8ToStateV9_StatoStateFile(TempBuffer, offset, state, Swap);
    SetAmplState_PulsedV8(s, state);
  }
}

void ProcessSeries(OldSeriesRecord& s, bool writing) {
  LREAL(0, s.SeriesTime);
  LREAL(8, s.Bandwidth);
  LREAL(16, s.Value16);
  LREAL(24, s.CellPotential);
  LREAL(32, s.PipetteResistance);
  LREAL(40, s.SealResistance);
  LREAL(48, s.BackgroundNoise);
  LREAL(56, s.Temperature);
  LREAL(64, s.PipettePressure);
  LREAL(72, s.UserParam1Value);
  ProcessPoly8_Bytes(80, s.UserParam1Name, 14);
  ProcessPoly8_Bytes(94, s.UserParam1Unit, 2);
  LREAL(96, s.UserParam2Value);
  ProcessPoly8_Bytes(104, s.UserParam2Name, 14);
  ProcessPoly8_Bytes(118, s.UserParam2Unit, 2);
  ProcessByte_Bytes(120, s.RecordingMode);
  ProcessByte_Bytes(121, s.ModeByte);
  ProcessPoly8_Bytes(122, s.SeriesComment, 80);
  AmplState(s, 202, writing);
  ProcessInt32_Bytes(306, s.InternalSolution);
  ProcessInt32_Bytes(310, s.ExternalSolution);
  ProcessPoly8_Bytes(314, s.Unit1, 2);
  ProcessPoly8_Bytes(316, s.Unit2, 2);
  ProcessPoly8_Bytes(318, s.Unit1Copy, 4);
  ProcessPoly8_Bytes(322, s.Unit2Copy, 4);
  LREAL(326, s.Value326);
  LREAL(334, s.Value334);
  LREAL(342, s.Value342);
  LREAL(350, s.ExtLockInPhase);
  LREAL(358, s.Value358);
  ProcessPackedLReals(366, s.Values366, 4);
  ProcessPackedLReals(398, s.LockInParams, 5);
  ProcessByte_Bytes(438, s.LockInByte1);
  ProcessByte_Bytes(439, s.LockInByte2);
}

// Versions 5 and 6 (read only).
void ProcessSeriesV5x0(OldSeriesRecord& s) {
  LREAL(0, s.SeriesTime);
  LREAL(8, s.Bandwidth);
  LREAL(32, s.Value16);
  LREAL(40, s.CellPotential);
  LREAL(56, s.PipetteResistance);
  LREAL(64, s.SealResistance);
  LREAL(72, s.BackgroundNoise);
  ProcessByte_Bytes(80, s.RecordingMode);
  LREAL(82, s.Temperature);
  LREAL(90, s.PipettePressure);
  ProcessPoly8_Bytes(98, s.SeriesComment, 80);
  AmplState(s, 178, false);
  int16_t internal = 0;
  int16_t external = 0;
  ProcessInt16_Bytes(282, internal);
  ProcessInt16_Bytes(284, external);
  s.InternalSolution = internal;
  s.ExternalSolution = external;
  std::memcpy(s.Unit1, "A\0\0\0", 4);
  std::memcpy(s.Unit2, "V\0\0\0", 4);
  s.UserParam1Value = 0.0;
  s.UserParam2Value = 0.0;
  std::memset(s.UserParam1Name, 0, sizeof s.UserParam1Name);
  std::memset(s.UserParam1Unit, 0, sizeof s.UserParam1Unit);
  std::memset(s.UserParam2Name, 0, sizeof s.UserParam2Name);
  std::memset(s.UserParam2Unit, 0, sizeof s.UserParam2Unit);
  s.Value358 = 0.0;
}

// The fields of the first 104 bytes, which every version shares.
void SweepHead(OldSweepRecord& w) {
  LREAL(0, w.SweepTime);
  ProcessInt32_Bytes(8, w.StimCount);
  ProcessInt32_Bytes(12, w.SweepCount);
  ProcessInt32_Bytes(16, w.AverageCount);
  ProcessBool_Bytes(20, w.HasLeak);
  ProcessBool_Bytes(21, w.HasSecond);
  ProcessPoly8_Bytes(22, w.SweepLabel, 14);
  ProcessInt32_Bytes(36, w.OldDataPoints);
  ProcessInt32_Bytes(40, w.DataOffset);
  LREAL(48, w.DataFactor1);
  LREAL(56, w.DataFactor2);
  LREAL(64, w.CSlow);
  LREAL(72, w.GSeries);
  LREAL(80, w.RsValue);
  LREAL(88, w.MConductance);
  LREAL(96, w.ZeroOffset);
}

void ProcessSweep(OldSweepRecord& w, bool writing) {
  SweepHead(w);
  if (!writing && OldLayout()) {
    // Everything from memory 104 on is zero (the record was cleared) but
    // for the sample count and the two factors.
    w.DataPoints = w.OldDataPoints;
    w.Value158 = w.DataFactor1;
    w.Value166 = w.DataFactor2;
    // Only version 5 has the HasSecond value read from the head cleared; version 6 keeps it.
    if (PresentVersion_PulsedFileV8 == 5) w.HasSecond = false;
    return;
  }
  LREAL(104, w.Value104);
  LREAL(112, w.Value112);
  ProcessInt32_Bytes(120, w.DataPoints);
  ProcessInt32_Bytes(124, w.Value124);
  ProcessSet16_Bytes(128, w.Flags);
  ProcessInt32_Bytes(130, w.PhotoPoints);
  ProcessInt32_Bytes(134, w.Value134);
  LREAL(142, w.Value142);
  LREAL(150, w.Value150);
  LREAL(158, w.Value158);
  LREAL(166, w.Value166);
  ProcessByte_Bytes(174, w.DataFormat);
  ProcessByte_Bytes(175, w.ModeByte);
  LREAL(176, w.Timer);
  ProcessInt32_Bytes(184, w.Value184);
  LREAL(188, w.Value188);
  ProcessPoly8_Bytes(196, w.ShortText, 4);
  LREAL(200, w.UserValue1);
  LREAL(208, w.UserValue2);
}

// The order matters, because the caller's buffer holds the file image on entry and must hold the
// memory record on return. The image is saved first, then the buffer is cleared to the memory size
// (for example 744 bytes for a 440-byte series), so the buffer must be at least
// RamSizes_PulsedV8[level] long.
void InitFileToRam(void* record, int32_t level, bool swap) {
  std::memcpy(TempBuffer, record, FileSizes_PulsedFileV8[level]);
  std::memset(record, 0, RamSizes_PulsedV8[level]);
  InitProcs_Bytes(TempBuffer, swap ? SwapMode_Bytes : CopyMode_Bytes);
  LoadResult_PulsedFileV8 = swap ? 2 : 1;
  Swap = swap;
}

}  // namespace

// Runs only once. The file sizes are root 438, group 106, series 440 and sweep 216 bytes.
void InitModule_PulsedFileV8() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_PulsedV8();
  const int32_t sizes[kLevels_PulsedV8] = {438, 106, 440, 216};
  for (int32_t i = 0; i < kLevels_PulsedV8; ++i) FileSizes_PulsedFileV8[i] = sizes[i];
  PresentVersion_PulsedFileV8 = 0;
}

// The file size argument is not used. A level outside 0 to 3 fails with LoadResult 3.
bool FileToRam_PulsedFileV8(void* record, int32_t level, int32_t, bool swap) {
  InitModule_PulsedFileV8();
  switch (level) {
    case 0: {
      // The version is read from the file image before anything is cleared.
      InitProcs_Bytes(record, swap ? SwapMode_Bytes : CopyMode_Bytes);
      if (!VersionCheck()) {
        LoadResult_PulsedFileV8 = 3;
        WriteAlertLine_Hooks("User cancelled loading wrong version !");
        return false;
      }
      // The later levels rely on the version stored here. After InitModule it is 0, which reads
      // the version-7/8 layout.
      InitFileToRam(record, 0, swap);
      ProcessRoot(*static_cast<OldRootRecord*>(record));
      return true;
    }
    case 1:
      InitFileToRam(record, 1, swap);
      ProcessGroup(*static_cast<OldGroupRecord*>(record), false);
      return true;
    case 2:
      InitFileToRam(record, 2, swap);
      if (OldLayout())
        ProcessSeriesV5x0(*static_cast<OldSeriesRecord*>(record));
      else
        ProcessSeries(*static_cast<OldSeriesRecord*>(record), false);
      return true;
    case 3:
      InitFileToRam(record, 3, swap);
      ProcessSweep(*static_cast<OldSweepRecord*>(record), false);
      return true;
    default:
      LoadResult_PulsedFileV8 = 3;
      WriteAlertLine_Hooks("Fatal error: Illegal PulsedV8.Tree level!");
      return false;
  }
}

bool RamToFile_PulsedFileV8(void* record, int32_t level, void*& fileRecord) {
  InitModule_PulsedFileV8();
  // The returned pointer is set even when the level is refused.
  fileRecord = TempBuffer;
  if (level < 0 || level >= kLevels_PulsedV8) {
    WriteAlertLine_Hooks("Fatal error: Illegal PulsedV8.Tree level!");
    return false;
  }
  // This makes OldLayout false, so writing always uses the version-8 layout. It also clears the
  // version left by a read.
  PresentVersion_PulsedFileV8 = 8;
  Swap = false;
  std::memset(TempBuffer, 0, FileSizes_PulsedFileV8[level]);
  InitProcs_Bytes(TempBuffer, PackMode_Bytes);
  switch (level) {
    case 0: {
      OldRootRecord& r = *static_cast<OldRootRecord*>(record);
      // Writes into the caller's record too, so the root in memory says 8 afterwards.
      r.Version = 8;
      ProcessRoot(r);
      break;
    }
    case 1: ProcessGroup(*static_cast<OldGroupRecord*>(record), true); break;
    case 2: ProcessSeries(*static_cast<OldSeriesRecord*>(record), true); break;
    default: {
      OldSweepRecord& w = *static_cast<OldSweepRecord*>(record);
      // Also changes the caller's record. Bit 3 is FormatValidBit_PulsedV8.
      w.Flags |= (1u << 0) | (1u << 3);
      ProcessSweep(w, true);
      break;
    }
  }
  return true;
}
