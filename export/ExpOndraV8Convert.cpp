// The record converters of the version-8 export: each builds one record of
// the older trees from the records of the open data file.
#include <cmath>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/PulsedFile.h"
#include "datafile/PulsedFileV8.h"
#include "datafile/PulsedV8.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/StimFile.h"
#include "datafile/StimFileV8.h"
#include "datafile/StimV8.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "export/ExpOndraV8.h"
#include "records/StatoStateFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Default for IsLockInStimulus_ExpOndraV8: no channel counts as a lock-in stimulus until the shell
// installs its own test.
bool NoLockIn(const StimChannel*) { return false; }

// A continuous first segment becomes constant segments of at most this
// many points each.
constexpr int32_t kMaxFirstSegmentPoints = 16000;

// One export's state between BeginTrees and EndTrees: the two version-8 trees and the last record
// created at each level, which the next converter uses as its parent. Each converter overwrites
// its own level's pointer, so children always attach to the latest parent. stimulationNumber is
// the 1-based index of the latest stimulation in the stimulus root and is copied into every sweep
// that follows it.
struct V8State {
  TreeHandle pulsed = nullptr;
  TreeHandle stim = nullptr;
  OldRootRecord* root = nullptr;
  void* group = nullptr;
  OldSeriesRecord* series = nullptr;
  OldSweepRecord* sweep = nullptr;
  StimRootV8* stimRoot = nullptr;
  StimulationV8* stimulation = nullptr;
  int32_t stimulationNumber = 0;
} V;

// Reports without the file error and without an alert.
void Report(const char* text) { ErrorMessage_ExpOndraV8(StrIn::C(text), false, false); }

// A NUL-terminated copy cut to the array size minus one.
void Text(char* to, size_t toSize, const char* from, size_t fromSize) {
  // Zeroing the whole destination leaves every byte after the text NUL, and strnlen never reads
  // past fromSize, even for a source without a terminator. toSize must be at least 1. Example:
  // toSize 8 and source "ABCDEFGHIJ" give "ABCDEFG" plus NUL.
  std::memset(to, 0, toSize);
  size_t n = strnlen(from, fromSize);
  if (n > toSize - 1) n = toSize - 1;
  std::memcpy(to, from, n);
}
// Array form: both sizes are taken from the array types.
template <size_t N, size_t M>
void Text(char (&to)[N], const char (&from)[M]) {
  Text(to, N, from, M);
}

// The stimulation that the sweep names by its 1-based StimCount in the open file's stimulus root;
// null without a sweep or root, or when the count is out of range.
Stimulation* StimOf(SweepRecord* sweep) {
  StimRoot* root = CurrTree_TreeTools.StimRoot;
  if (!sweep || !root || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(root)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(root, sweep->StimCount));
}

// Unlike Trace2, this may return a leak trace, so callers check for that themselves.
TraceRecord* Trace1(SweepRecord* sweep) {
  TraceRecord* t = nullptr;
  if (!sweep || !TraceCountToTrace_Display(sweep, Settings_Setup.ExpTrace1, t)) return nullptr;
  return t;
}

bool IsLeak(const TraceRecord* t) { return (t->DataKind & LeakBit_Pulsed) != 0; }

// "ExpTrace2" of the sweep when it names an existing trace that is not a
// leak trace.
TraceRecord* Trace2(SweepRecord* sweep) {
  if (Settings_Setup.ExpTrace2 == 0 || !sweep) return nullptr;
  TraceRecord* t = nullptr;
  if (!TraceCountToTrace_Display(sweep, Settings_Setup.ExpTrace2, t) || !t || IsLeak(t)) return nullptr;
  return t;
}

bool LittleEndianHost() {
  const uint16_t one = 1;
  uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// The version-8 data tree writes the series' amplifier state in its whole
// 168-byte single-channel form (offsets 202 to 369), after the fields that
// the common record writer fills.
bool PulsedRamToFile(void* record, int32_t level, void*& image) {
  // The common writer runs first and provides the image. Only series records (level 2) then get
  // the amplifier state written at offset 202, converted from the state held in the version-8
  // series.
  if (!RamToFile_PulsedFileV8(record, level, image)) return false;
  if (level == 2) {
    StatoState state;
    GetAmplState_PulsedV8(*static_cast<OldSeriesRecord*>(record), state);
    StateV9ToFileV8_Amplifier(state, static_cast<uint8_t*>(image) + 202, kStateFileSizeK_StatoStateFile);
  }
  return true;
}

// Creates a child of parent (null for a root) and zeroes size bytes, so every field a converter
// does not set stays 0. The size must be the tree's RAM size for that level. Returns null when
// creation fails.
template <typename T>
T* NewRecord(TreeHandle tree, void* parent, int32_t size) {
  void* r = Create_Tree(tree, parent);
  if (r) std::memset(r, 0, size_t(size));
  return static_cast<T*>(r);
}

// ---- stimulation ------------------------------------------------------------------

void IncrementModeNotes(const char* first, const char* second) {
  // The note goes out as two alert lines, one for each half of the message.
  WriteAlertLine_Hooks(first);
  WriteAlertLine_Hooks(second);
}

// The increment mode of the channel's segments, in the source numbering.
int32_t ConvertIncrement_9(StimChannel* channel) {
  // found stays -1 until a segment with a nonzero increment yields a mode; the result is the first
  // mode found, or 0 when there is none. Example: segments with modes 2, 2 and 3 give 2; the
  // second is skipped as equal, and the third writes the note and stops the scan.
  int32_t found = -1;
  for (int32_t i = 1; i <= Entries_Tree(channel); ++i) {
    auto* g = static_cast<StimSegment*>(Get_Tree(channel, i));
    int32_t mode = -1;
    if (g->DeltaVIncrement != 0.0 && g->VoltageIncMode != found) {
      mode = g->VoltageIncMode;
      // When both increments are set with different modes, the voltage mode wins; the note is
      // written and the scan goes on.
      if (g->DeltaTIncrement != 0.0 && g->DurationIncMode != g->VoltageIncMode)
        IncrementModeNotes("V8 format does not support different increment modes for ",
                           "voltage and duration: converted using voltage increment mode.");
    } else if (g->DeltaTIncrement != 0.0 && g->DurationIncMode != found) {
      mode = g->DurationIncMode;
    }
    // Skips segments with no nonzero increment, and segments whose modes equal the one already
    // found.
    if (mode < 0) continue;
    if (found < 0) {
      found = mode;
      continue;
    }
    // A second, different mode writes the note and ends the scan, and the first mode stays.
    IncrementModeNotes("V8 format does not support different increment modes in ",
                       "different segments: converted using first increment mode.");
    break;
  }
  return found < 0 ? 0 : found;
}

bool ConvertStimSegment_6(StimSegment* g, bool first, double sampleInterval, bool scanRates) {
  if (!g) {
    Report("could not get stimulation segment");
    return false;
  }
  uint8_t v8Class = 0;
  // Source classes 1 to 4 map to 1, 3, 4 and 5. Class 0 becomes 0 when StoreKind is 1 and 2
  // otherwise, and unknown classes become 0.
  switch (g->SegmentClass) {
    case 0: v8Class = g->StoreKind == 1 ? 0 : 2; break;
    case 1: v8Class = 1; break;
    case 2: v8Class = 3; break;
    case 3: v8Class = 4; break;
    case 4: v8Class = 5; break;
    default: v8Class = 0; break;
  }
  // Any segment of source class 2 marks the stimulation with SpareBool1, including a first segment
  // that is then written as constant.
  if (g->SegmentClass == 2) V.stimulation->SpareBool1 = true;
  // A continuous first segment becomes constant; a long one is cut into
  // pieces of at most 16000 points whose durations add up to its own.
  int32_t pieces = 1;
  double pieceDuration = g->Duration;
  if (first && g->SegmentClass == 2) {
    v8Class = 0;
    // The point count is the truncated number of sample intervals in the duration; a zero or
    // negative interval gives 0 points and no split. Example: 2.5 s at 0.0001 s gives 25000
    // points, so pieces = ceil(25000 / 16000) = 2, of 1.6 s and 0.9 s.
    const double points = sampleInterval > 0 ? std::trunc(g->Duration / sampleInterval) : 0.0;
    if (points > kMaxFirstSegmentPoints) {
      pieceDuration = kMaxFirstSegmentPoints * sampleInterval;
      pieces = int32_t(std::ceil(points / kMaxFirstSegmentPoints));
    }
  }
  double left = g->Duration;
  for (int32_t p = 0; p < pieces; ++p) {
    auto* s = NewRecord<StimSegmentV8>(V.stim, V.stimulation, RamSizes_StimV8[2]);
    if (!s) {
      Report("could not create stimulation segment");
      return false;
    }
    s->SegmentClass = v8Class;
    // AtHolding is set for segments whose voltage source is 1.
    s->AtHolding = g->VoltageSource == 1;
    s->Voltage = g->Voltage;
    // Every piece but the last gets pieceDuration and the last gets what is left, so the durations
    // add up to the original; with one piece this is the full duration.
    s->Duration = p + 1 < pieces ? pieceDuration : left;
    left -= pieceDuration;
    s->DeltaVFactor = g->DeltaVFactor;
    s->DeltaVIncrement = g->DeltaVIncrement;
    s->DeltaTFactor = g->DeltaTFactor;
    // With scan rates on, the duration increment field carries the segment's scan rate instead.
    s->DeltaTIncrement = scanRates ? g->ScanRate : g->DeltaTIncrement;
  }
  return true;
}

bool ConvertStimChannel_7(StimChannel* channel, double sampleInterval, bool scanRates) {
  // Segments are converted in tree order, and only the first (i == 1) may be split; the first
  // failure stops the channel.
  for (int32_t i = 1; i <= Entries_Tree(channel); ++i) {
    auto* g = static_cast<StimSegment*>(Get_Tree(channel, i));
    if (!ConvertStimSegment_6(g, i == 1, sampleInterval, scanRates)) {
      Report("failed to convert segment");
      return false;
    }
  }
  return true;
}

// Builds the version-8 stimulation of a series. It uses the DA channel linked to trace 1 for
// segments, leak, holding and sine settings, and the AD channels of trace 1 and, when given, trace
// 2.
bool ConvertStimStimulation_10(Stimulation* stim, TraceRecord* t1, TraceRecord* t2) {
  if (!stim) {
    Report("could not get original stimulation");
    return false;
  }
  StimChannel* da = GetTraceDASource_StimDecode(t1, stim);
  if (!da) {
    Report("could not get LINK channel");
    return false;
  }
  StimChannel* ad = GetTraceADSource_StimDecode(t1, stim);
  if (!ad) {
    Report("could not get source channel");
    return false;
  }
  // The record is appended to the stimulus root and made current before its segments are
  // converted, since ConvertStimSegment_6 writes below V.stimulation.
  auto* r = NewRecord<StimulationV8>(V.stim, V.stimRoot, RamSizes_StimV8[1]);
  if (!r) {
    Report("could not create stimulation record");
    return false;
  }
  V.stimulation = r;
  // The entry count after the append is the new stimulation's 1-based number, which every
  // following sweep stores as StimCount.
  V.stimulationNumber = Entries_Tree(V.stimRoot);
  Text(r->FileName, stim->FileName);
  Text(r->EntryName, stim->EntryName);
  // The sample interval comes from trace 1 rather than from the stimulation, and the first
  // segment's split uses it.
  r->SampleInterval = t1->XInterval;
  // A filter factor of 0 is written as 5.
  r->FilterFactor = stim->FilterFactor == 0.0 ? 5.0 : stim->FilterFactor;
  r->SweepInterval = stim->SweepInterval;
  r->NumberSweeps = stim->NumberSweeps;
  r->SpareInt1 = 1;
  Text(r->SpareName, sizeof r->SpareName, "NIL", 4);
  r->NumberOfLeaks = stim->NumberOfLeaks;
  r->LeakSize = da->LeakSize;
  r->LeakHold = da->LeakHold;
  r->LeakAlternate = da->LeakAlternate;
  r->AltLeakAverage = da->AltLeakAverage;
  r->LeakDelay = stim->LeakDelay;
  r->RelXSegment = int16_t(ad->RelXSegment);
  r->RelYSegment = int16_t(ad->RelYSegment);
  r->StoreMode = ad->StoreAdc ? 1 : 0;
  r->SweepPointCount = MaxSweepPoints_StimDecode(stim);
  r->PagePointCount =
      stim->SampleInterval > 0 ? int32_t(std::lround(PageWidth_StimDecode(stim) / stim->SampleInterval)) : 0;
  r->NumberOfAdc = 1;
  // When bit 0 of StimFlags is set, the voltage mode is bit 1 (0 or 1); otherwise it is 2. Bit 2
  // sets FileTemplate below.
  r->VoltageMode = (da->StimFlags & 1u) ? uint8_t((da->StimFlags >> 1) & 1u) : 2;
  r->StimDac = da->DacChannel;
  r->Adc1 = ad->AdcChannel;
  // Exactly two bytes of the unit are copied, without a terminator.
  std::memcpy(r->AdcUnit1, ad->AdcUnit, 2);
  r->ExtTrigger = stim->ExtTrigger;
  r->FileTemplate = (da->StimFlags & (1u << 2)) != 0;
  r->StimOptions = uint16_t((stim->UseScanRates ? ScanRatesBit_StimV8 : 0) |
                            (IsLockInStimulus_ExpOndraV8(da) ? LockInBit_StimV8 : 0));
  r->SineCycle = da->SineCycle;
  r->SineAmplitude = da->SineAmplitude;
  // A held last segment gives holding mode 3; anything else gives 1.
  r->HoldingMode = da->HoldLastSeg ? 3 : 1;
  r->SineSkip = da->SineSkip;
  r->VRev = da->VRev;
  // Amplifier modes 1 and 2 are kept, and every other mode becomes 0.
  r->AmplMode = da->AmplMode == 2 ? 2 : da->AmplMode == 1 ? 1 : 0;
  r->NoStartWait = stim->NoStartWait;
  r->AdcCount = int16_t(stim->ActualAdcChannels);
  r->DacCount = int16_t(stim->ActualDacChannels);
  r->AdcList1 = ad->AdcChannel;

  bool alternating = false;
  // The increment mode is taken from the DA channel's segments, and the alternating flag goes into
  // LogIncrement.
  ConvertIncrementMode_8(ConvertIncrement_9(da), r->IncrementMode, alternating);
  r->LogIncrement = alternating;
  // Segments are converted only after the record's fields are set; scanRates follows the bit that
  // was just put into StimOptions.
  if (!ConvertStimChannel_7(da, r->SampleInterval, (r->StimOptions & ScanRatesBit_StimV8) != 0)) {
    Report("failed to convert channel");
    return false;
  }
  // A second trace makes this a two-ADC stimulation even when its AD channel is not found; in that
  // case the Adc2 fields stay zero.
  if (t2) {
    r->NumberOfAdc = 2;
    StimChannel* ad2 = GetTraceADSource_StimDecode(t2, stim);
    if (ad2) {
      r->Adc2 = ad2->AdcChannel;
      std::memcpy(r->AdcUnit2, ad2->AdcUnit, 2);
      r->AdcList2 = ad2->AdcChannel;
    }
  }
  // A data start segment or time becomes one trigger at that segment and time, lasting one sample
  // interval, with the fixed amplitude 5 and output 14.
  if (stim->DataStartSegment != 0 || stim->DataStartTime != 0.0) {
    TriggerV8& t = r->Triggers[0];
    t.Segment = int16_t(stim->DataStartSegment);
    t.Time = stim->DataStartTime;
    t.Duration = stim->SampleInterval;
    t.Amplitude = 5.0;
    t.Output = 14;
    r->NumberOfTriggers = 1;
    r->SpareInts[0] = 1;
  }
  return true;
}

}  // namespace

// Replaceable by the shell; starts as NoLockIn.
LockInStimulusProc_ExpOndraV8 IsLockInStimulus_ExpOndraV8 = NoLockIn;

// Example: mode 7 gives 2 alternating, and mode 12 gives 0 plus the notebook line.
void ConvertIncrementMode_8(int32_t mode, uint8_t& v8Mode, bool& alternating) {
  if (mode >= 0 && mode <= 4) {
    v8Mode = uint8_t(mode);
    alternating = false;
  } else if (mode >= 5 && mode <= 9) {
    v8Mode = uint8_t(mode - 5);
    alternating = true;
  } else {
    v8Mode = 0;
    alternating = false;
    WriteLine_Hooks("Unsupported increment mode: changed to \"Increase\". ");
  }
}

bool BeginTrees_ExpOndraV8() {
  // Releasing first lets a second Begin without an End start from empty trees; the two file
  // modules are initialised before their tables and routines are handed to Define_Tree.
  EndTrees_ExpOndraV8();
  InitModule_PulsedFileV8();
  InitModule_StimFileV8();
  // The data tree writes through PulsedRamToFile, so series records carry the amplifier state.
  V.pulsed = Define_Tree("OldPulsedBuf.VR", kLevels_PulsedV8, RamSizes_PulsedV8, FileSizes_PulsedFileV8,
                         FileToRam_PulsedFileV8, PulsedRamToFile, RecordInit_PulsedFile);
  V.stim = Define_Tree("OldStimBuf.VR", kLevels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8,
                       FileToRam_StimFileV8, RamToFile_StimFileV8, RecordInit_StimFile);
  if (!V.pulsed || !V.stim) return false;
  // Only the stimulus root is made here; the data root is created by ConvertPulsedRoot during the
  // walk.
  V.stimRoot = NewRecord<StimRootV8>(V.stim, nullptr, RamSizes_StimV8[0]);
  if (!V.stimRoot) return false;
  V.stimRoot->Version = 8;
  return true;
}

void EndTrees_ExpOndraV8() {
  Shutdown_Tree(V.pulsed);
  Shutdown_Tree(V.stim);
  // Every pointer is reset to null and the number to 0, so the converters refuse work until the
  // next Begin.
  V = V8State{};
}

TreeHandle PulsedTree_ExpOndraV8() { return V.pulsed; }
TreeHandle StimTree_ExpOndraV8() { return V.stim; }
OldSweepRecord* CurrentSweep_ExpOndraV8() { return V.sweep; }

bool ConvertPulsedRoot_Convert9to8() {
  RootRecord* source = CurrTree_TreeTools.PulsedRoot;
  // Fails without an open data root or without the trees from BeginTrees.
  if (!source || !V.pulsed) return false;
  V.root = NewRecord<OldRootRecord>(V.pulsed, nullptr, RamSizes_PulsedV8[0]);
  if (!V.root) return false;
  V.root->Version = 8;
  Text(V.root->VersionText, source->VersionText);
  Text(V.root->AuxText, source->AuxText);
  Text(V.root->RootText, source->RootText);
  V.root->StartTime = source->StartTime;
  return true;
}

bool ConvertPulsedGroup_Convert9to8(GroupRecord* g) {
  // A group needs the root made by ConvertPulsedRoot.
  if (!g || !V.root) return false;
  auto* r = NewRecord<OldGroupRecord>(V.pulsed, V.root, RamSizes_PulsedV8[1]);
  if (!r) return false;
  V.group = r;
  Text(r->GroupLabel, g->GroupLabel);
  Text(r->GroupText, g->GroupText);
  r->ExperimentNumber = g->ExperimentNumber;
  r->GroupValue = 0.0;
  return true;
}

bool ConvertPulsedSeries_Convert9to8(SeriesRecord* s) {
  // Needs a current group and at least one sweep; the first sweep decides trace 1, trace 2 and the
  // stimulation for the whole series.
  if (!s || !V.group || Entries_Tree(s) < 1) return false;
  auto* first = static_cast<SweepRecord*>(Get_Tree(s, 1));
  TraceRecord* t1 = Trace1(first);
  if (!t1) {
    Report("could not get selected first trace");
    return false;
  }
  TraceRecord* t2 = Trace2(first);
  if (t2) {
    const char* problem = nullptr;
    // A mismatching trace 2 is reported and dropped rather than failing, and the series is then
    // converted with one ADC.
    if (t2->XInterval != t1->XInterval) problem = "the 2. trace differs in its X-interval";
    else if (t2->DataPoints != t1->DataPoints) problem = "the 2. trace differs in its number of data points";
    else if (t2->LinkDAChannel != t1->LinkDAChannel) problem = "the 2. trace must have the same LINK channel";
    if (problem) {
      Report(problem);
      t2 = nullptr;
    }
  }
  auto* r = NewRecord<OldSeriesRecord>(V.pulsed, V.group, RamSizes_PulsedV8[2]);
  if (!r) return false;
  V.series = r;
  Stimulation* stim = StimOf(first);
  StimChannel* da = stim ? GetTraceDASource_StimDecode(t1, stim) : nullptr;
  if (!da) {
    Report("could not get LINK channel");
    return false;
  }
  r->SeriesTime = s->SeriesTime;
  r->Bandwidth = t1->Bandwidth;
  // Recording modes above 1 keep the holding value, and the others store it negated.
  r->Value16 = t1->RecordingMode > 1 ? da->Holding : -da->Holding;
  r->CellPotential = t1->CellPotential;
  r->PipetteResistance = t1->PipetteResistance;
  r->SealResistance = t1->SealResistance;
  // Background noise and pipette pressure are taken from user parameters 3 and 4 only when those
  // carry exactly these names; otherwise the fields stay 0.
  if (std::strncmp(s->UserParam[2].Name, "BackgroundNoise", sizeof s->UserParam[2].Name) == 0)
    r->BackgroundNoise = s->UserParamValue[2];
  r->Temperature = first->Temperature;
  if (std::strncmp(s->UserParam[3].Name, "PipettePressure", sizeof s->UserParam[3].Name) == 0)
    r->PipettePressure = s->UserParamValue[3];
  r->UserParam1Value = s->UserParamValue[0];
  Text(r->UserParam1Name, s->UserParam[0].Name);
  Text(r->UserParam1Unit, s->UserParam[0].Unit);
  r->UserParam2Value = s->UserParamValue[1];
  Text(r->UserParam2Name, s->UserParam[1].Name);
  Text(r->UserParam2Unit, s->UserParam[1].Unit);
  r->RecordingMode = t1->RecordingMode;
  r->ModeByte = 0;
  Text(r->SeriesComment, s->SeriesComment);
  r->LockInParams[0] = s->LockIn.MeasuredPhase;
  r->LockInParams[1] = s->LockIn.MeasuredAttenuation;
  r->LockInParams[2] = s->LockIn.PLPhase;
  r->LockInParams[3] = s->LockIn.PLFactorA;
  r->LockInParams[4] = s->LockIn.PLFactorB;
  r->LockInByte1 = s->LockIn.MeasuredValid ? 1 : 0;
  SetAmplState_PulsedV8(*r, s->AmplState[0]);
  // The stimulation comes last, and its number is then ready for the series' sweeps.
  return ConvertStimStimulation_10(stim, t1, t2);
}

bool ConvertPulsedSweep_Convert9to8(SweepRecord* w) {
  // A sweep attaches to the current series and takes the current stimulation number.
  if (!w || !V.series) return false;
  TraceRecord* t1 = Trace1(w);
  if (!t1) {
    Report("could not get selected trace");
    return false;
  }
  // A leak trace 1 fails here without a message.
  if (IsLeak(t1)) return false;
  auto* r = NewRecord<OldSweepRecord>(V.pulsed, V.series, RamSizes_PulsedV8[3]);
  if (!r) return false;
  V.sweep = r;
  r->SweepTime = w->SweepTime;
  r->StimCount = V.stimulationNumber;
  r->SweepCount = w->SweepCount;
  r->AverageCount = t1->AverageCount;
  Text(r->SweepLabel, w->SweepLabel);
  r->OldDataPoints = t1->DataPoints;
  r->DataFactor1 = t1->DataFactor;
  r->CSlow = t1->CSlow;
  r->GSeries = t1->GSeries;
  r->RsValue = t1->RsValue;
  r->MConductance = t1->MConductance;
  r->ZeroOffset = t1->ZeroData;
  r->DataPoints = t1->DataPoints;
  // Flags carry the fixed 0x49, with 0x10 added only on a little-endian host.
  r->Flags = uint16_t(0x49 | (LittleEndianHost() ? 0x10 : 0));
  r->Timer = w->SweepTimer;
  r->UserValue1 = w->SweepUserValue[0];
  r->UserValue2 = w->SweepUserValue[1];
  // For this program kind, the series' PipettePressure is overwritten by each sweep's trace-1 seal
  // resistance, so the last sweep's value stays.
  if (ProgramKind_StimBase == Galvora_ProgramKind) V.series->PipettePressure = t1->SealResistance;
  // Only int16 and real32 are accepted, written as format codes 0 and 2; a real32 trace passes
  // here, but StoreTraceData_4 then refuses its samples.
  switch (t1->DataFormat) {
    case Int16Format_DataFile: r->DataFormat = 0; return true;
    case Real32Format_DataFile: r->DataFormat = 2; return true;
    case 1: Report("Dataformat \"int32\" is not supported in v8.60!"); return false;
    case 3: Report("Dataformat \"real64\" is not supported in v8.60!"); return false;
    default: Report("supported Dataformat!"); return false;
  }
}
