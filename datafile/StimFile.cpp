/*
 * Converts stimulus tree records between their file byte layout and memory at four levels: root,
 * sequence, channel and segment. Convert picks the level's Process routine. That routine moves
 * each field to or from its byte offset in the block held in TempBuffer and then handles the
 * level's check sum. kForm hands this callback, the per-level sizes and the buffer to the generic
 * tree-file routines. InitModule_StimFile must run first, because it fills the file and memory
 * sizes those routines read.
 */
#include "datafile/StimFile.h"

#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeFileForm.h"
#include "datafile/TreeTools.h"

int32_t FileSizes_StimFile[kLevels_Stim];
uint8_t LoadResult_StimFile = 0;

namespace {

int32_t MemSizes[kLevels_Stim];
const char TextDescriptor[] = "Stim";
// Holds one file block; 1144 bytes is the largest, the root's.
alignas(8) uint8_t TempBuffer[1144];
int32_t Levels[kLevels_Stim];

// offset is where the level's check sum sits in its block, and FileSizes_StimFile gives the
// block's length.
bool Crc(int32_t level, int32_t offset, bool writing) {
  return ProcessCRC_TreeTools(TextDescriptor, Levels, level, offset, FileSizes_StimFile[level],
                              TempBuffer, writing);
}

bool ProcessRoot(StimRoot& r, bool writing) {
  ProcessInt32_Bytes(0, r.Version);
  ProcessInt32_Bytes(4, r.Mark);
  ProcessPoly8_Bytes(8, r.VersionName, 32);
  ProcessInt32_Bytes(40, r.MaxSamplePoints);
  ProcessInt32_Bytes(44, r.ExtendedParams);
  ProcessPoly64_Bytes(48, r.ParamValues[0], kParams_Stim);
  ProcessPoly8_Bytes(128, r.ParamNames, 32 * kParams_Stim);
  ProcessPoly8_Bytes(448, r.SpareText, 128);
  // Writing always uses the long root layout. Reading takes it for Version 1000 and up, or for
  // version 9 with ExtendedParams above 0. The long layout adds parameter blocks 1 onward at 580
  // and moves the check sum from 580 to 1140.
  if (writing || r.Version >= 1000 || (r.Version == 9 && r.ExtendedParams > 0)) {
    ProcessPoly64_Bytes(580, r.ParamValues[1], kParams_Stim * (kParamBlocks_Stim - 1));
    return Crc(0, 1140, writing);
  }
  return Crc(0, 580, writing);
}

bool ProcessStimulation(Stimulation& s, bool writing) {
  ProcessInt32_Bytes(0, s.Mark);
  ProcessPoly8_Bytes(4, s.EntryName, 32);
  ProcessPoly8_Bytes(36, s.FileName, 32);
  ProcessPoly8_Bytes(68, s.AnalName, 32);
  ProcessInt32_Bytes(100, s.DataStartSegment);
  ProcessLReal_Bytes(104, s.DataStartTime);
  ProcessLReal_Bytes(112, s.SampleInterval);
  ProcessLReal_Bytes(120, s.SweepInterval);
  ProcessLReal_Bytes(128, s.LeakDelay);
  ProcessLReal_Bytes(136, s.FilterFactor);
  ProcessInt32_Bytes(144, s.NumberSweeps);
  ProcessInt32_Bytes(148, s.NumberOfLeaks);
  ProcessInt32_Bytes(152, s.Averages);
  ProcessInt32_Bytes(156, s.ActualAdcChannels);
  ProcessInt32_Bytes(160, s.ActualDacChannels);
  ProcessByte_Bytes(164, s.ExtTrigger);
  ProcessBool_Bytes(165, s.NoStartWait);
  ProcessBool_Bytes(166, s.UseScanRates);
  ProcessBool_Bytes(167, s.NoContRedraw);
  ProcessBool_Bytes(168, s.LockInEnabled);
  ProcessByte_Bytes(171, s.HTTemplate);
  ProcessBool_Bytes(172, s.CondBreak);
  ProcessBool_Bytes(173, s.ProbeParams);
  ProcessByte_Bytes(174, s.LeakCompMode);
  ProcessBool_Bytes(175, s.ExtraFlag1);
  ProcessBool_Bytes(240, s.GapFree);
  ProcessBool_Bytes(241, s.ExtraFlag2);
  return Crc(1, 244, writing);
}

// The fields of a channel block before the build instruction.
void ChannelFields(StimChannel& c) {
  ProcessInt32_Bytes(0, c.Mark);
  ProcessInt32_Bytes(4, c.LinkChannel);
  ProcessInt32_Bytes(8, c.CompFactor);
  ProcessPoly8_Bytes(12, c.AdcUnit, 8);
  ProcessInt16_Bytes(20, c.AdcChannel);
  ProcessByte_Bytes(22, c.AdcMode);
  ProcessBool_Bytes(23, c.StoreAdc);
  ProcessByte_Bytes(24, c.LeakStore);
  ProcessByte_Bytes(25, c.AmplMode);
  ProcessBool_Bytes(26, c.OwnTime);
  ProcessBool_Bytes(27, c.HoldLastSeg);
  ProcessInt16_Bytes(28, c.DacChannel);
  ProcessByte_Bytes(30, c.DacMode);
  ProcessBool_Bytes(31, c.ChanFlag2);
  ProcessInt32_Bytes(32, c.RelXSegment);
  ProcessInt32_Bytes(36, c.RelYSegment);
  ProcessPoly8_Bytes(40, c.DacUnit, 8);
  ProcessLReal_Bytes(48, c.Holding);
  ProcessLReal_Bytes(56, c.LeakHold);
  ProcessLReal_Bytes(64, c.LeakSize);
  ProcessByte_Bytes(72, c.LeakHoldMode);
  ProcessBool_Bytes(73, c.LeakAlternate);
  ProcessBool_Bytes(74, c.AltLeakAverage);
  ProcessBool_Bytes(75, c.LeakOn);
  ProcessSet16_Bytes(76, c.StimFlags);
  ProcessSet16_Bytes(78, c.CompMode);
  ProcessInt32_Bytes(80, c.CompSkip);
  ProcessInt16_Bytes(84, c.DigitalBit);
  ProcessBool_Bytes(86, c.ChanFlag1);
  ProcessByte_Bytes(87, c.BreakMode);
  ProcessInt32_Bytes(88, c.ZeroSegment);
  ProcessLReal_Bytes(96, c.SineCycle);
  ProcessLReal_Bytes(104, c.SineAmplitude);
  ProcessLReal_Bytes(112, c.VRev);
  ProcessLReal_Bytes(120, c.ChirpStartFreq);
  ProcessLReal_Bytes(128, c.ChirpEndFreq);
  ProcessLReal_Bytes(136, c.ChirpMinPoints);
  ProcessLReal_Bytes(144, c.SquareNegAmplitude);
  ProcessLReal_Bytes(152, c.SquareDurFactor);
  ProcessInt32_Bytes(160, c.SineSkip);
  ProcessInt32_Bytes(164, c.PhotoMaxCycles);
  ProcessInt32_Bytes(168, c.PhotoSegmentNo);
  ProcessInt32_Bytes(172, c.SineAverage);
  ProcessInt32_Bytes(176, c.PhotoRoiNo);
  ProcessInt32_Bytes(180, c.ChirpSkip);
  ProcessLReal_Bytes(184, c.ChirpAmplitude);
  ProcessBool_Bytes(192, c.PhotoAdaptMax);
  ProcessByte_Bytes(193, c.SineCycleMode);
  ProcessBool_Bytes(194, c.PreChirp);
  ProcessByte_Bytes(195, c.SineAmplSource);
  ProcessByte_Bytes(196, c.SquareNegSource);
  ProcessByte_Bytes(197, c.SquarePosSource);
  ProcessByte_Bytes(198, c.ChirpKind);
  ProcessByte_Bytes(199, c.ChirpAmplSource);
  ProcessLReal_Bytes(200, c.DacDelay);
  ProcessLReal_Bytes(208, c.AdcDelay);
  // Byte 216 is not a field; ProcessChannel uses it as the layout mark.
  ProcessBool_Bytes(217, c.ChanFlag3);
  ProcessByte_Bytes(218, c.SquareCycleMode);
  ProcessByte_Bytes(219, c.PhotoBinIndex);
  ProcessInt32_Bytes(220, c.VChannel);
  ProcessLReal_Bytes(224, c.SquareStepIncrement);
  ProcessLReal_Bytes(232, c.SquareCycle);
  ProcessLReal_Bytes(240, c.SquarePosAmplitude);
  ProcessInt32_Bytes(248, c.CompOffset);
  ProcessInt32_Bytes(252, c.PhotoIndex);
  ProcessLReal_Bytes(256, c.BreakLevel);
  ProcessInt32_Bytes(392, c.PhotoRowsToRead);
}

// An older channel block kept a 32-character build instruction at 216 and
// its check sum at 268. Moving both to their present places before any
// field is read keeps the old instruction out of the fields at 217..263;
// the check sum is a sum of 32-bit words, so the moved block keeps it.
void RelocateOldChannel() {
  // The check sum is copied out before the memmove, whose target 264..295 covers its old place at
  // 268. Clearing 216..247 also clears the layout mark.
  std::memcpy(TempBuffer + 396, TempBuffer + 268, 4);
  std::memset(TempBuffer + 268, 0, 4);
  std::memmove(TempBuffer + 264, TempBuffer + 216, 32);
  std::memset(TempBuffer + 216, 0, 32);
}

bool ProcessChannel(StimChannel& c, bool writing) {
  // On reading, a byte 216 of 9 or more marks the older layout. On writing, the mark is set to 1
  // after the fields, so a written block reads back in the present layout.
  if (!writing && TempBuffer[216] >= 9) RelocateOldChannel();
  ChannelFields(c);
  if (writing) {
    TempBuffer[216] = 1;
  } else {
    if (c.LeakHoldMode == 3) c.LeakHoldMode = 2;
    // A chirp amplitude that is not positive, NaN included, fills the chirp and square settings
    // from the sine ones. ChirpKind copies SineCycleMode before StimFlags bit 3 may change that
    // mode to 2, so the chirp keeps the earlier mode.
    if (!(c.ChirpAmplitude > 0)) {
      c.ChirpAmplitude = c.SineAmplitude;
      c.ChirpSkip = c.SineSkip;
      c.ChirpKind = c.SineCycleMode;
      c.ChirpAmplSource = c.SineAmplSource;
      c.SquareCycleMode = 0;
      c.SquarePosAmplitude = c.SineAmplitude;
      c.SquareNegAmplitude = c.SineAmplitude;
      c.SquarePosSource = c.SineAmplSource;
      if (c.StimFlags & (1u << 3)) c.SineCycleMode = 2;
    }
  }
  // The build instruction is moved after the fixes, at 264, where RelocateOldChannel puts an older
  // block's instruction. The check sum follows at 396.
  ProcessPoly8_Bytes(264, c.BuildInstruction, 128);
  return Crc(2, 396, writing);
}

bool ProcessSegment(StimSegment& s, bool writing) {
  ProcessInt32_Bytes(0, s.Mark);
  ProcessByte_Bytes(4, s.SegmentClass);
  ProcessByte_Bytes(5, s.StoreKind);
  ProcessByte_Bytes(6, s.VoltageIncMode);
  ProcessByte_Bytes(7, s.DurationIncMode);
  ProcessLReal_Bytes(8, s.Voltage);
  ProcessInt32_Bytes(16, s.VoltageSource);
  ProcessLReal_Bytes(20, s.DeltaVFactor);
  ProcessLReal_Bytes(28, s.DeltaVIncrement);
  ProcessLReal_Bytes(36, s.Duration);
  ProcessInt32_Bytes(44, s.DurationSource);
  ProcessLReal_Bytes(48, s.DeltaTFactor);
  ProcessLReal_Bytes(56, s.DeltaTIncrement);
  ProcessLReal_Bytes(72, s.ScanRate);
  // The segment's check sum at 68 lies before ScanRate at 72.
  return Crc(3, 68, writing);
}

// Level 0 is the root, 1 the sequence and 2 a channel; every higher level is a segment. The last
// flag is unused.
bool Convert(void* record, int32_t level, bool writing, bool) {
  switch (level) {
    case 0: {
      StimRoot& r = *static_cast<StimRoot*>(record);
      // A written root always carries kVersion_StimFile, matching the long layout that writing
      // always uses.
      if (writing) r.Version = kVersion_StimFile;
      return ProcessRoot(r, writing);
    }
    case 1: return ProcessStimulation(*static_cast<Stimulation*>(record), writing);
    case 2: return ProcessChannel(*static_cast<StimChannel*>(record), writing);
    default: return ProcessSegment(*static_cast<StimSegment*>(record), writing);
  }
}

const TreeFileForm kForm = {"Stim", "pgf", kLevels_Stim, FileSizes_StimFile, MemSizes, TempBuffer, Levels,
                            &LoadResult_StimFile, Convert};

}  // namespace

void InitModule_StimFile() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Stim();
  // Sets the file block sizes per level (root, sequence, channel, segment), with memory sizes from
  // RamSizes_Stim.
  const int32_t sizes[kLevels_Stim] = {1144, 248, 400, 80};
  for (int32_t i = 0; i < kLevels_Stim; ++i) {
    FileSizes_StimFile[i] = sizes[i];
    MemSizes[i] = RamSizes_Stim[i];
  }
  Levels[0] = 0;
}

// Each entry point passes kForm to the generic routine. FileToRam ignores its third argument, and
// RecordInit does nothing.
int32_t FileBlockSize_StimFile(int32_t level) { return FileBlockSize_TreeFileForm(kForm, level); }

bool FileToRam_StimFile(void* record, int32_t level, int32_t, bool swap) {
  return FileToRam_TreeFileForm(kForm, record, level, swap);
}

bool RamToFile_StimFile(void* record, int32_t level, void*& fileRecord) {
  return RamToFile_TreeFileForm(kForm, record, level, fileRecord);
}

void RecordInit_StimFile(void*, int32_t) {}
