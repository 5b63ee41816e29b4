/*
 * Converts the five record levels of the data tree between their file form in TempBuffer and their
 * memory form. FileToRam and RamToFile hand the record to the TreeFileForm routines together with
 * kForm, which carries this tree's name, extension, sizes, buffer, level counters, result byte and
 * Convert. Convert picks the level's Process function, and each of these maps the fields to fixed
 * byte offsets in both directions and ends with the level's check sum. Reading also turns the
 * marker times stored in sweeps and traces into markers of the marker tree, and moves old channel
 * fields into place.
 */
#include "datafile/PulsedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "datafile/MarkerProcs.h"
#include "datafile/TreeFileForm.h"
#include "datafile/TreeTools.h"
#include "records/LockIn.h"
#include "records/SECMFiles.h"
#include "records/StatoStateFile.h"
#include "state/Setup.h"

int32_t FileSizes_PulsedFile[kLevels_Pulsed];
uint8_t LoadResult_PulsedFile = 0;

namespace {

// Check-sum offset of each level, inside that level's file size (640, 144, 1728, 352, 512).
constexpr int32_t kCrcOffset[kLevels_Pulsed] = {532, 124, 1116, 156, 276};
int32_t MemSizes[kLevels_Pulsed];
const char TextDescriptor[] = "Pulsed";
// Sized for the largest file record, the series.
alignas(8) uint8_t TempBuffer[1728];
// Record counts per level passed to the check sum.
int32_t Levels[kLevels_Pulsed];

bool Crc(int32_t level, bool writing) {
  return ProcessCRC_TreeTools(TextDescriptor, Levels, level, kCrcOffset[level],
                              FileSizes_PulsedFile[level], TempBuffer, writing);
}

void Names(int32_t offset, ParamName* names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // Each name takes 40 bytes, a 32-byte name and then an 8-byte unit; Names(152, ..., 2) covers
    // bytes 152 to 231.
    ProcessPoly8_Bytes(offset + 40 * i, names[i].Name, 32);
    ProcessPoly8_Bytes(offset + 40 * i + 32, names[i].Unit, 8);
  }
}

bool ProcessRoot(RootRecord& r, bool writing) {
  if (writing) {
    // Writing first copies the setup's trace slots into the root, at most ShownTraces and never
    // more than 31; the later slots keep their values.
    const int32_t shown = std::min<int32_t>(Settings_Setup.ShownTraces, kTcSlots_Pulsed);
    for (int32_t i = 0; i < shown; ++i) {
      r.TcEnumerator[i] = Settings_Setup.TcEnumerator[i];
      r.TcKind[i] = Settings_Setup.TcKind[i];
    }
  }
  ProcessInt32_Bytes(0, r.RootVersion);
  ProcessInt32_Bytes(4, r.Mark);
  ProcessPoly8_Bytes(8, r.VersionText, 32);
  ProcessPoly8_Bytes(40, r.AuxText, 80);
  ProcessPoly8_Bytes(120, r.RootText, 400);
  ProcessLReal_Bytes(520, r.StartTime);
  ProcessInt32_Bytes(528, r.MaxSamplePoints);
  ProcessSet16_Bytes(536, r.RootFlags);
  ProcessPoly16_Bytes(544, r.TcEnumerator, kTcSlots_Pulsed);
  ProcessPoly8_Bytes(608, r.TcKind, kTcSlots_Pulsed);
  return Crc(0, writing);
}

bool ProcessGroup(GroupRecord& g, bool writing) {
  ProcessInt32_Bytes(0, g.Mark);
  ProcessPoly8_Bytes(4, g.GroupLabel, 32);
  ProcessPoly8_Bytes(36, g.GroupText, 80);
  ProcessInt32_Bytes(116, g.ExperimentNumber);
  ProcessInt32_Bytes(120, g.GroupCount);
  ProcessLReal_Bytes(128, g.MatrixWidth);
  ProcessLReal_Bytes(136, g.MatrixHeight);
  return Crc(1, writing);
}

bool ProcessSeries(SeriesRecord& s, bool writing, bool swap) {
  ProcessInt32_Bytes(0, s.Mark);
  ProcessPoly8_Bytes(4, s.SeriesLabel, 32);
  ProcessPoly8_Bytes(36, s.SeriesComment, 80);
  ProcessInt32_Bytes(116, s.SeriesCount);
  ProcessInt32_Bytes(120, s.NumberSweeps);
  ProcessInt32_Bytes(128, s.AmplStateSeries);
  ProcessInt32_Bytes(132, s.MethodIndex);
  ProcessLReal_Bytes(136, s.SeriesTime);
  ProcessLReal_Bytes(144, s.PageWidth);
  // The sweep names are split: the first 2 are at 152 and the other 8 at 1408 to 1727, the end of
  // the record. User names and values are split 4 and 4 the same way.
  Names(152, s.SweepParam, 2);
  ProcessPoly8_Bytes(312, s.MethodName, 32);
  ProcessPoly64_Bytes(344, s.UserParamValue, 4);
  ProcessPoly8_Bytes(872, s.UserName, 80);
  Names(952, s.UserParam, 4);
  ProcessPoly64_Bytes(1120, s.UserParamValue + 4, 4);
  Names(1152, s.UserParam + 4, 4);
  Names(1408, s.SweepParam + 2, 8);
  // Converted before the blocks below because reading uses it to decide on the amplifier state.
  ProcessInt32_Bytes(124, s.InlineAmplState);
  // The block converters set the processors on TempBuffer again afterwards.
  ConvertParams_LockIn(s.LockIn, TempBuffer, kSeriesParamsOffset_LockIn, swap, writing);
  // The amplifier state is read from offset 472 only when the record says it holds one.
  if (!writing && s.InlineAmplState > 0)
    ProcessAmplState_StatoStateFile(s.AmplState, TempBuffer, 472, swap, false);
  ProcessScan_SECMFiles(s.Scan, TempBuffer, kSeriesScanOffset_SECMFiles, swap, writing);
  return Crc(2, writing);
}

void AddMarkers(const double* times, int32_t count, bool numbered, const char* prefix) {
  for (int32_t i = 0; i < count; ++i) {
    // Only positive times make markers; NaN fails the comparison too.
    if (!(times[i] > 0)) continue;  // also skips NaN
    char name[32];
    // E.g. i = 2 with prefix "TraceMarker-" names the marker "TraceMarker-3".
    std::snprintf(name, sizeof name, "%s%d", prefix, i + 1);
    int32_t index = 0;
    char message[128] = "";
    // A marker that cannot be added is reported as an alert line, and the load goes on.
    if (!AddMarker_MarkerProcs(0, numbered ? i + 1 : 0, times[i], StrIn::C(name), index,
                               message))
      WriteAlertLine_Hooks(message);
  }
}

bool ProcessSweep(SweepRecord& w, bool writing) {
  ProcessInt32_Bytes(0, w.Mark);
  ProcessPoly8_Bytes(4, w.SweepLabel, 32);
  ProcessInt32_Bytes(36, w.SweepSpareInt1);
  ProcessInt32_Bytes(40, w.StimCount);
  ProcessInt32_Bytes(44, w.SweepCount);
  ProcessLReal_Bytes(48, w.SweepTime);
  ProcessLReal_Bytes(56, w.SweepTimer);
  // The sweep user values are split: 2 at 64 and the other 8 at 288.
  ProcessPoly64_Bytes(64, w.SweepUserValue, 2);
  ProcessPoly64_Bytes(288, w.SweepUserValue + 2, 8);
  ProcessLReal_Bytes(80, w.PipettePressure);
  ProcessLReal_Bytes(88, w.RMSNoise);
  ProcessLReal_Bytes(96, w.Temperature);
  ProcessInt32_Bytes(104, w.OldInternalSolution);
  ProcessInt32_Bytes(108, w.OldExternalSolution);
  ProcessSet16_Bytes(112, w.DigitalIn);
  ProcessSet16_Bytes(116, w.DigitalOut);
  // The three 16-bit sets sit at 112, 114 and 116, in an order that differs from the field order.
  ProcessSet16_Bytes(114, w.SweepFlags);
  ProcessPoly64_Bytes(160, w.SweepHolding, 16);
  if (!writing) {
    double times[4] = {};
    // Marker times at 120 to 151 are only read; writing does not fill them.
    ProcessPoly64_Bytes(120, times, 4);
    AddMarkers(times, 4, false, "SweepMarker-");
  }
  return Crc(3, writing);
}

bool ProcessTrace(TraceRecord& t, bool writing) {
  ProcessInt32_Bytes(0, t.Mark);
  ProcessPoly8_Bytes(4, t.TraceLabel, 32);
  ProcessInt32_Bytes(36, t.TraceCount);
  ProcessInt32_Bytes(40, t.DataOffset);
  ProcessInt32_Bytes(44, t.DataPoints);
  ProcessInt32_Bytes(48, t.InternalSolution);
  ProcessInt32_Bytes(52, t.AverageCount);
  ProcessInt32_Bytes(56, t.LeakCount);
  ProcessInt32_Bytes(60, t.LeakTraces);
  ProcessSet16_Bytes(64, t.DataKind);
  ProcessBool_Bytes(66, t.TraceSpareBool);
  ProcessByte_Bytes(67, t.TraceKind);
  ProcessByte_Bytes(68, t.RecordingMode);
  ProcessChar_Bytes(69, t.AmplIndex);
  ProcessByte_Bytes(70, t.DataFormat);
  ProcessByte_Bytes(71, t.TraceSpareByte);
  ProcessLReal_Bytes(72, t.DataFactor);
  ProcessLReal_Bytes(80, t.TimeOffset);
  ProcessLReal_Bytes(88, t.ZeroData);
  ProcessPoly8_Bytes(96, t.YUnit, 8);
  ProcessLReal_Bytes(104, t.XInterval);
  ProcessLReal_Bytes(112, t.XStart);
  ProcessPoly8_Bytes(120, t.XUnit, 8);
  ProcessLReal_Bytes(128, t.YRange);
  ProcessLReal_Bytes(136, t.YOffset);
  ProcessLReal_Bytes(144, t.Bandwidth);
  ProcessLReal_Bytes(152, t.PipetteResistance);
  ProcessLReal_Bytes(160, t.CellPotential);
  ProcessLReal_Bytes(168, t.SealResistance);
  ProcessLReal_Bytes(176, t.CSlow);
  ProcessLReal_Bytes(184, t.GSeries);
  ProcessLReal_Bytes(192, t.RsValue);
  ProcessLReal_Bytes(200, t.GLeak);
  ProcessLReal_Bytes(208, t.MConductance);
  ProcessInt32_Bytes(216, t.LinkDAChannel);
  ProcessBool_Bytes(220, t.YMinMaxValid);
  ProcessChar_Bytes(221, t.SourceKind);
  ProcessInt16_Bytes(222, t.SourceChannel);
  ProcessLReal_Bytes(224, t.YMin);
  ProcessLReal_Bytes(232, t.YMax);
  ProcessInt32_Bytes(240, t.ADChannel);
  ProcessInt32_Bytes(244, t.ExternalSolution);
  ProcessLReal_Bytes(248, t.TraceSpareReal1);
  ProcessLReal_Bytes(256, t.TraceSpareReal2);
  ProcessLReal_Bytes(264, t.TraceSpareReal4);
  ProcessCard32_Bytes(272, t.DataCRC);
  ProcessLReal_Bytes(280, t.TraceSpareReal3);
  ProcessInt32_Bytes(288, t.ADChannel2);
  ProcessInt32_Bytes(292, t.InterleaveSize);
  ProcessInt32_Bytes(296, t.InterleaveSkip);
  ProcessInt32_Bytes(300, t.TraceSpareInt2);
  ProcessLReal_Bytes(384, t.XPosition);
  ProcessLReal_Bytes(392, t.YPosition);
  ProcessLReal_Bytes(400, t.ZPosition);
  ProcessLReal_Bytes(408, t.Holding);
  ProcessInt32_Bytes(416, t.TraceKindNumber);
  ProcessInt32_Bytes(420, t.TraceSpareInt1);
  ProcessLReal_Bytes(424, t.InternalSolValue);
  ProcessLReal_Bytes(432, t.ExternalSolValue);
  ProcessPoly8_Bytes(440, t.InternalSolName, 32);
  ProcessPoly8_Bytes(472, t.ExternalSolName, 32);
  ProcessLReal_Bytes(504, t.IntegerDataOffset);
  if (!writing) {
    // After reading, the channel fields are moved into place, marker times at 304 become numbered
    // markers, and the memory-only scaling starts at DataFactor with zero offset and trace ID 0.
    TakeOldChannels_PulsedFile(t);
    double times[10] = {};
    ProcessPoly64_Bytes(304, times, 10);
    AddMarkers(times, 10, true, "TraceMarker-");
    t.CurrentFactor = t.DataFactor;
    t.CurrentOffset = 0.0;
    t.TraceID = 0;
  }
  return Crc(4, writing);
}

bool Convert(void* record, int32_t level, bool writing, bool swap) {
  switch (level) {
    case 0: {
      RootRecord& r = *static_cast<RootRecord*>(record);
      // Writing also stamps the current version into the memory root.
      if (writing) r.RootVersion = kVersion_PulsedFile;
      return ProcessRoot(r, writing);
    }
    case 1: return ProcessGroup(*static_cast<GroupRecord*>(record), writing);
    case 2: return ProcessSeries(*static_cast<SeriesRecord*>(record), writing, swap);
    case 3: return ProcessSweep(*static_cast<SweepRecord*>(record), writing);
    // Any level other than 0 to 3 is treated as a trace.
    default: return ProcessTrace(*static_cast<TraceRecord*>(record), writing);
  }
}

const TreeFileForm kForm = {"Pulsed", "pul", kLevels_Pulsed, FileSizes_PulsedFile, MemSizes, TempBuffer, Levels,
                            &LoadResult_PulsedFile, Convert};

}  // namespace

void InitModule_PulsedFile() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Pulsed();
  // File sizes of the five levels; the memory sizes come from InitModule_Pulsed.
  const int32_t sizes[kLevels_Pulsed] = {640, 144, 1728, 352, 512};
  for (int32_t i = 0; i < kLevels_Pulsed; ++i) {
    FileSizes_PulsedFile[i] = sizes[i];
    MemSizes[i] = RamSizes_Pulsed[i];
  }
  // Only the root count is reset here; the other counts start at zero as globals.
  Levels[0] = 0;
}

bool FileToRam_PulsedFile(void* record, int32_t level, int32_t, bool swap) {
  return FileToRam_TreeFileForm(kForm, record, level, swap);
}

bool RamToFile_PulsedFile(void* record, int32_t level, void*& fileRecord) {
  return RamToFile_TreeFileForm(kForm, record, level, fileRecord);
}

void RecordInit_PulsedFile(void*, int32_t) {}

void TakeOldChannels_PulsedFile(TraceRecord& t) {
  // Equal channels need nothing. Otherwise, unless the trace is virtual with ADChannel2 zero,
  // SourceChannel takes ADChannel2, e.g. ADChannel 1, ADChannel2 3 on a non-virtual trace gives
  // SourceChannel 3.
  if (t.ADChannel2 == t.ADChannel) return;
  const bool computed = (t.DataKind & VirtualBit_Pulsed) != 0;
  if (!(computed && t.ADChannel2 == 0)) {
    const int32_t position = t.SourceChannel;
    // Narrowed to 16 bits.
    t.SourceChannel = static_cast<int16_t>(t.ADChannel2);
    // The old source channel becomes ADChannel only for a virtual trace whose old value is
    // nonzero, differs from ADChannel and equals LinkDAChannel.
    if (computed && position != t.ADChannel && position != 0 && position == t.LinkDAChannel) t.ADChannel = position;
  }
  // Leaves both channels equal, so a second call changes nothing.
  t.ADChannel2 = t.ADChannel;
}
