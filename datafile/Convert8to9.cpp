/*
 * Converts version-8 stimulus files, and optionally their pulsed data files, into the current tree
 * formats. ConvertPulAndPgf loads the old stimulus tree and asks about its version. It then builds
 * a new stimulus tree in which each old sequence becomes a stimulation with one or two channels,
 * plus channels for up to two triggers. If a data file is given, it next builds the new data tree
 * group by group and series by series, with one to four traces per sweep, and then patches
 * holdings and page widths across the two new trees. With store set, each original file is renamed
 * to a "_v8" backup and the new tree is stored under the original name.
 */
#include "datafile/StimDecode.h"
#include "datafile/Convert8to9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/TreeFiles.h"
#include "datafile/DataHooks.h"
#include "datafile/PulsedFile.h"
#include "datafile/PulsedFileV8.h"
#include "datafile/StimDecodeV8.h"
#include "datafile/StimFile.h"
#include "datafile/StimFileV8.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

ChannelProc_Convert8to9 ComputeChannelIsFixed_Convert8to9 = nullptr;
PageWidthProc_Convert8to9 PageWidth_Convert8to9 = PageWidth_StimDecode;
TraceProc_Convert8to9 FillTcKind_Convert8to9 = nullptr;

namespace {

// Reads up to index high inclusive, stopping early at a NUL.
std::string Text(StrIn t) {
  int32_t n = 0;
  while (n <= t.high && t.s[n] != 0) ++n;
  return std::string(t.s, static_cast<size_t>(n));
}

// Copies at most srcMax characters (up to a NUL) into dst of dstSize
// bytes; the rest of dst is cleared. A full destination has no NUL.
void CopyText(char* dst, size_t dstSize, const char* src, size_t srcMax) {
  size_t n = 0;
  while (n < srcMax && n < dstSize && src[n] != 0) ++n;
  std::memset(dst, 0, dstSize);
  std::memcpy(dst, src, n);
}
template <size_t D>
void CopyText(char (&dst)[D], const char* src, size_t srcMax) {
  CopyText(dst, D, src, srcMax);
}

// Saturates instead of wrapping, for offsets and counts computed in 64 bits.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool Fail(const char* line) {
  WriteLine_Hooks(line);
  return false;
}

// An alert and the same text after "  -> " as a Notebook line.
bool AlertAndLine(const std::string& text) {
  OKAlert_Hooks(text.c_str());
  WriteLine_Hooks(("  -> " + text).c_str());
  return false;
}

// Version 8 passes at once. Older versions pass silently when silentForOlder is set. Every other
// case beeps and offers "Convert" or "Skip", with Skip as the default button (2), and returns true
// only for Convert. Version 1000 still prompts, as the "present" version.
bool AskVersion(int32_t version, StrIn typeName, bool silentForOlder) {
  if (version == 8) return true;
  const std::string type = Text(typeName);
  const std::string v = std::to_string(version);
  std::string text;
  if (version < 1 || version > 1000)
    text = "WARNING - Unknown '" + type + "'-version: " + v;
  else if (version == 1000)
    text = "File with present '" + type + "'-version: " + v + "\r";
  else if (version < 8) {
    if (silentForOlder) return true;
    text = "WARNING - Older '" + type + "'-version: " + v;
  } else
    text = "WARNING - Newer '" + type + "'-version: " + v;
  Beep_DataHooks();
  return Choice_DataHooks(text.c_str(), "Convert", "Skip", "", 2) == 1;
}

// ---- defaults of new records (the least forms of the template pool's) --------

void DefaultRoot(StimRoot* root) {
  // When the hook is set, it replaces these defaults entirely.
  if (FillDefaultStimRoot_DataHooks) {
    FillDefaultStimRoot_DataHooks(root);
    return;
  }
  root->Version = kVersion_StimFile;
  root->ExtendedParams = 1;
  root->MaxSamplePoints = State_StimBase.MaxSamplePoints;
  Assign_Strings(root->VersionName, TextVersion_StimBase);
}

void DefaultStimulation(Stimulation* s, const char* name, size_t nameMax) {
  CopyText(s->EntryName, name, nameMax);
  s->SampleInterval = 50e-6;
  s->NumberSweeps = 1;
}

void DefaultChannel(StimChannel* c) {
  std::memcpy(c->DacUnit, "V", 2);
  std::memcpy(c->AdcUnit, "A", 2);
  c->DacChannel = Settings_Setup.HoldOut;
  c->AdcChannel = Settings_Setup.CurrentIn;
  c->Holding = 0.0;
}

void DefaultSegment(StimSegment* g, double sampleInterval) {
  g->SegmentClass = 0;
  g->StoreKind = 1;
  g->Voltage = 0.0;
  // The duration is at least 10 ms, or two sample intervals if that is longer. For example, 50e-6
  // s gives 0.01, while 0.01 s gives 0.02.
  g->Duration = std::max(0.01, 2.0 * sampleInterval);
  g->DeltaVFactor = 1.0;
  g->DeltaTFactor = 1.0;
}

// ---- the stimulus tree -------------------------------------------------------

struct StimWork {
  TreeHandle tree;
  StimRoot* root;
};

// Modes 1 to 4 are kept and anything else becomes 0; the relative form adds 5. For example, mode 3
// becomes 8 when relative, and mode 7 becomes 5.
uint8_t IncMode(uint8_t oldMode, bool relative) {
  const uint8_t mode = oldMode >= 1 && oldMode <= 4 ? oldMode : 0;
  return relative ? static_cast<uint8_t>(mode + 5) : mode;
}

StimChannel* NewChannel(StimWork& w, Stimulation* s) {
  auto* c = static_cast<StimChannel*>(Create_Tree(w.tree, s));
  if (!c) {
    WriteLine_Hooks("  -> Error allocating StimChannel ! ");
    return nullptr;
  }
  DefaultChannel(c);
  return c;
}

StimSegment* NewSegment(StimWork& w, StimChannel* c, double sampleInterval) {
  auto* g = static_cast<StimSegment*>(Create_Tree(w.tree, c));
  if (!g) {
    WriteLine_Hooks("  -> Error allocating StimSegment ! ");
    return nullptr;
  }
  DefaultSegment(g, sampleInterval);
  return g;
}

void FillChannel(StimChannel* c, const StimulationV8& o, bool first) {
  // Old modes 2 and 3 both become current-clamp mode 2 with DAC unit "A"; mode 1 stays 1; any
  // other mode becomes 0. Modes 1 and 0 get unit "V".
  switch (o.AmplMode) {
    case 2:
    case 3: c->AmplMode = 2; std::memcpy(c->DacUnit, "A\0", 2); break;
    case 1: c->AmplMode = 1; std::memcpy(c->DacUnit, "V\0", 2); break;
    default: c->AmplMode = 0; std::memcpy(c->DacUnit, "V\0", 2); break;
  }
  // An old StoreMode of 1 or 2 means the ADC is not stored.
  c->StoreAdc = !(o.StoreMode == 1 || o.StoreMode == 2);
  c->OwnTime = false;
  c->CompMode = 0;
  c->CompSkip = 0;
  c->CompOffset = 0;
  c->StimFlags = 0;
  c->BreakLevel = 0.0;
  c->BreakMode = 0;
  c->HoldLastSeg = o.HoldingMode == 3;
  c->CompFactor = 1;
  c->LinkChannel = 1;
  c->RelXSegment = o.RelXSegment;
  c->RelYSegment = o.RelYSegment;
  std::memset(c->AdcUnit, 0, sizeof c->AdcUnit);
  // The first channel carries ADC 1, the stimulus DAC, and the leak, sine and lock-in settings.
  // The second channel carries only the second ADC, with no DAC output.
  if (first) {
    c->AdcMode = 1;
    // Old channel numbers of 8 and above fall back to the setup's default inputs.
    c->AdcChannel = o.Adc1 < 8 ? o.Adc1 : Settings_Setup.CurrentIn;
    CopyText(c->AdcUnit, o.AdcUnit1, 2);
    if (c->AdcUnit[0] == 0) c->AdcUnit[0] = 'A';
    // A zero segment is set only for a current trace under program kind 0.
    c->ZeroSegment = c->AdcUnit[0] == 'A' && ProgramKind_StimBase == 0 ? 1 : 0;
    c->Holding = 0.0;
    c->LeakHoldMode = 0;
    c->LeakSize = o.LeakSize;
    c->LeakHold = o.LeakHold;
    c->LeakAlternate = o.LeakAlternate;
    c->AltLeakAverage = o.AltLeakAverage != 0;
    c->LeakOn = o.NumberOfLeaks > 0;
    c->LeakStore = o.NumberOfLeaks > 0 ? 1 : 0;
    // Bit 0 is set for VoltageMode 0 or 1, bit 1 for VoltageMode 1, bit 2 for a file template, and
    // bit 3 for lock-in. Bit 3 also selects SineCycleMode 2.
    uint16_t flags = 0;
    if (o.VoltageMode == 0 || o.VoltageMode == 1) flags |= 1u << 0;
    if (o.VoltageMode == 1) flags |= 1u << 1;
    if (o.FileTemplate) flags |= 1u << 2;
    if ((o.StimOptions & LockInBit_StimV8) != 0 || o.LockInMode != 0) flags |= 1u << 3;
    c->StimFlags = flags;
    c->SineCycleMode = (flags & (1u << 3)) ? 2 : 1;
    c->DacMode = 1;
    c->DigitalBit = 0;
    // Old DAC numbers above 3 fall back to the setup's holding output.
    c->DacChannel = o.StimDac > 3 ? Settings_Setup.HoldOut : o.StimDac;
    c->SineCycle = o.SineCycle;
    c->SquareCycle = o.SineCycle;
    c->SineAmplitude = o.SineAmplitude;
    c->VRev = o.VRev;
    c->SineSkip = o.SineSkip;
  } else {
    std::memcpy(c->DacUnit, "V\0", 2);
    if (o.NumberOfAdc <= 1) {
      c->AdcMode = 0;
      c->AdcChannel = 0;
    } else {
      c->AdcMode = 1;
      c->AdcChannel = o.Adc2 < 8 ? o.Adc2 : Settings_Setup.VoltageIn;
    }
    CopyText(c->AdcUnit, o.AdcUnit2, 2);
    if (c->AdcUnit[0] == 0) c->AdcUnit[0] = 'V';
    c->ZeroSegment = 0;
    c->DacMode = 0;
    c->DigitalBit = 0;
    c->DacChannel = 0;
  }
}

bool FirstChannelSegments(StimWork& w, Stimulation* s, StimChannel* c, StimulationV8* o) {
  const bool scanRates = (o->StimOptions & ScanRatesBit_StimV8) != 0;
  for (int32_t i = 1; i <= Entries_Tree(o); ++i) {
    const auto* og = static_cast<const StimSegmentV8*>(Get_Tree(o, i));
    StimSegment* g = NewSegment(w, c, o->SampleInterval);
    if (!g) return false;
    g->StoreKind = 1;
    // Old classes 1 to 5 map to 1, 0 (not stored), 2, 3 and 4; any other class becomes 0. Old
    // classes 4 and 5 also turn on lock-in for the stimulation and the channel.
    switch (og->SegmentClass) {
      case 1: g->SegmentClass = 1; break;
      case 2: g->SegmentClass = 0; g->StoreKind = 0; break;
      case 3: g->SegmentClass = 2; break;
      case 4: g->SegmentClass = 3; break;
      case 5: g->SegmentClass = 4; break;
      default: g->SegmentClass = 0; break;
    }
    if (og->SegmentClass == 4 || og->SegmentClass == 5) {
      s->LockInEnabled = true;
      c->ChanFlag1 = true;
    }
    g->VoltageSource = og->AtHolding ? 1 : 0;
    g->Voltage = og->Voltage;
    g->Duration = og->Duration;
    g->DeltaVFactor = og->DeltaVFactor;
    g->DeltaVIncrement = og->DeltaVIncrement;
    g->DeltaTFactor = og->DeltaTFactor;
    g->DurationSource = 0;
    // With scan rates on, the old DeltaTIncrement holds the scan rate, and the new time increment
    // is set to 1.0.
    if (scanRates) {
      g->ScanRate = og->DeltaTIncrement;
      g->DeltaTIncrement = 1.0;
    } else {
      g->ScanRate = 0.0;
      g->DeltaTIncrement = og->DeltaTIncrement;
    }
    // The increment is relative only when the old sequence uses log increments and this segment's
    // factor is not 1.
    g->VoltageIncMode = IncMode(o->IncrementMode, o->LogIncrement && g->DeltaVFactor != 1.0);
    g->DurationIncMode = IncMode(o->IncrementMode, o->LogIncrement && g->DeltaTFactor != 1.0);
  }
  return true;
}

// The second channel's segments take the timing of the first channel's.
bool SecondChannelSegments(StimWork& w, StimChannel* first, StimChannel* c, StimulationV8* o) {
  for (int32_t i = 1; i <= Entries_Tree(o); ++i) {
    const auto* og = static_cast<const StimSegmentV8*>(Get_Tree(o, i));
    StimSegment* g = NewSegment(w, c, o->SampleInterval);
    if (!g) return false;
    // The fresh segment's ScanRate is kept, and the rest is copied from the first channel's
    // segment at the same index, if it has one. The voltage fields are then cleared, so the second
    // channel has the first's timing but no stimulus.
    const double scanRate = g->ScanRate;
    if (i <= Entries_Tree(first)) *g = *static_cast<StimSegment*>(Get_Tree(first, i));
    g->ScanRate = scanRate;
    // Old class 2 is not stored, old class 3 becomes class 2, and every other class becomes 0.
    g->StoreKind = og->SegmentClass == 2 ? 0 : 1;
    g->SegmentClass = og->SegmentClass == 3 ? 2 : 0;
    g->VoltageIncMode = 0;
    g->Voltage = 0.0;
    g->VoltageSource = 0;
    g->DeltaVFactor = 1.0;
    g->DeltaVIncrement = 0.0;
  }
  return true;
}

bool ConvertTrigger(StimWork& w, Stimulation* s, StimulationV8* o, int32_t i) {
  const TriggerV8& t = o->Triggers[i];
  // The low byte of Output selects the trigger. 16 uses the setup's test trigger; 5 to 12 is
  // digital kind 3 with bits 0 to 7; 0 to 3 is DAC kind 1 on that number. Anything else is kind 0,
  // meaning no output.
  const int32_t out = t.Output & 0xFF;
  int32_t kind = 0, number = 0, bit = 0;
  if (out == 16) {
    kind = Settings_Setup.TestTrigMode;
    number = Settings_Setup.TestTrigChannel;
    bit = Settings_Setup.TestTrigBit;
  } else if (out >= 5 && out <= 12) {
    kind = 3;
    bit = out - 5;
  } else if (out <= 3) {
    kind = 1;
    number = out;
  }
  // Trigger i goes into channel i + 2. If that channel already exists, as the second ADC channel
  // does for trigger 0, it is reused and its DAC side overwritten. Otherwise a channel without ADC
  // is created.
  const int32_t index = i + 2;
  StimChannel* c = index <= Entries_Tree(s) ? static_cast<StimChannel*>(Get_Tree(s, index)) : nullptr;
  if (!c && kind == 0) return true;
  if (!c) {
    c = NewChannel(w, s);
    if (!c) return false;
    c->StoreAdc = false;
    c->AdcMode = 0;
    c->AdcChannel = 0;
    c->ZeroSegment = 0;
    c->CompMode = 0;
    c->CompSkip = 0;
    c->CompOffset = 0;
    std::memset(c->AdcUnit, 0, sizeof c->AdcUnit);
    c->AdcUnit[0] = 'V';
    c->CompFactor = 1;
    c->LinkChannel = 1;
    c->RelXSegment = 1;
    c->RelYSegment = 1;
  }
  c->AmplMode = 0;
  c->HoldLastSeg = false;
  c->StimFlags = 0;
  c->DacMode = static_cast<uint8_t>(kind);
  c->DacChannel = static_cast<int16_t>(number);
  c->DigitalBit = static_cast<int16_t>(bit);
  std::memset(c->DacUnit, 0, sizeof c->DacUnit);
  c->DacUnit[0] = 'V';
  c->OwnTime = true;
  // Removes the channel's leading segments, at most as many as the old sequence has. Three
  // own-timed segments replace them: a wait at 0 up to the trigger, the pulse, and one sample back
  // at 0.
  for (int32_t n = Entries_Tree(o); n > 0 && Entries_Tree(c) > 0; --n) {
    void* first = Get_Tree(c, 1);
    Delete_Tree(w.tree, first);
  }
  const double si = o->SampleInterval;
  int32_t start = 0, points = 0;
  GetSegmentIndex_StimDecodeV8(1, o, t.Segment, start, points);
  // The wait is the start of the trigger's segment in samples, times the interval, plus the
  // trigger time. For example, 100 samples at 50e-6 s plus 0.001 s gives 0.006 s.
  const double durations[3] = {start * si + t.Time, t.Duration, si};
  const double levels[3] = {0.0, t.Amplitude, 0.0};
  for (int32_t k = 0; k < 3; ++k) {
    StimSegment* g = NewSegment(w, c, si);
    if (!g) return false;
    g->SegmentClass = 0;
    g->Duration = durations[k];
    g->Voltage = levels[k];
  }
  if (ComputeChannelIsFixed_Convert8to9) ComputeChannelIsFixed_Convert8to9(s, c);
  return true;
}

bool ConvertStimulation(StimWork& w, StimulationV8* o) {
  auto* s = static_cast<Stimulation*>(Create_Tree(w.tree, w.root));
  if (!s) return Fail("  -> Error allocating Stimulus ! ");
  DefaultStimulation(s, o->EntryName, 14);
  CopyText(s->FileName, o->FileName, 14);
  s->SampleInterval = o->SampleInterval;
  s->SweepInterval = o->SweepInterval;
  s->LeakDelay = o->LeakDelay;
  s->FilterFactor = o->FilterFactor;
  s->NumberSweeps = o->NumberSweeps;
  s->NumberOfLeaks = o->NumberOfLeaks;
  s->Averages = 0;
  // The data start is taken from the first trigger, or from the start of the sweep when there are
  // no triggers.
  if (o->NumberOfTriggers > 0) {
    s->DataStartSegment = o->Triggers[0].Segment;
    s->DataStartTime = o->Triggers[0].Time;
  } else {
    s->DataStartSegment = 0;
    s->DataStartTime = 0.0;
  }
  s->ExtTrigger = o->ExtTrigger;
  s->NoStartWait = o->NoStartWait;
  s->UseScanRates = (o->StimOptions & ScanRatesBit_StimV8) != 0;
  // An old AdcCount of 0 means the counts were not stored, so they are derived from the old
  // sequence instead.
  if (o->AdcCount == 0) {
    s->ActualDacChannels = GetAdcChannels_StimDecodeV8(o);
    s->ActualAdcChannels = o->NumberOfAdc;
  } else {
    s->ActualAdcChannels = o->AdcCount;
    s->ActualDacChannels = o->DacCount;
  }

  StimChannel* first = NewChannel(w, s);
  if (!first) return false;
  FillChannel(first, *o, true);
  if (!FirstChannelSegments(w, s, first, o)) return false;
  if (ComputeChannelIsFixed_Convert8to9) ComputeChannelIsFixed_Convert8to9(s, first);
  if (o->NumberOfAdc >= 2) {
    StimChannel* second = NewChannel(w, s);
    if (!second) return false;
    FillChannel(second, *o, false);
    if (!SecondChannelSegments(w, first, second, o)) return false;
    if (ComputeChannelIsFixed_Convert8to9) ComputeChannelIsFixed_Convert8to9(s, second);
  }
  // Only the first two old triggers are converted.
  const int32_t triggers = std::min<int32_t>(o->NumberOfTriggers, 2);
  for (int32_t i = 0; i < triggers; ++i)
    if (!ConvertTrigger(w, s, o, i)) return false;
  return true;
}

bool ConvertStimTree(StimWork& w, StimRootV8* oldRoot) {
  // Create_Tree with a null parent creates the root. Each old sequence then becomes the
  // stimulation at the same index, which FixHoldings and FixPageWidths rely on.
  w.root = static_cast<StimRoot*>(Create_Tree(w.tree, nullptr));
  if (!w.root) return Fail("  -> Error allocating StimRoot ! ");
  DefaultRoot(w.root);
  for (int32_t i = 1; i <= Entries_Tree(oldRoot); ++i)
    if (!ConvertStimulation(w, static_cast<StimulationV8*>(Get_Tree(oldRoot, i)))) return false;
  return true;
}

// ---- the data tree -----------------------------------------------------------

struct DataWork {
  TreeHandle tree;
  RootRecord* root;
  StimRootV8* oldStim;
};

// The old sequence index is the StimCount of the series' first sweep. Null is returned when there
// is no stimulus root, the series has no sweeps, or the index is out of range.
StimulationV8* OldSequence(StimRootV8* root, void* oldSeries) {
  if (!root || Entries_Tree(oldSeries) < 1) return nullptr;
  const int32_t index = static_cast<OldSweepRecord*>(Get_Tree(oldSeries, 1))->StimCount;
  if (index < 1 || index > Entries_Tree(root)) return nullptr;
  return static_cast<StimulationV8*>(Get_Tree(root, index));
}

void NameByUnit(TraceRecord* t) {
  if (t->YUnit[0] == 'A') {
    Assign_Strings(t->TraceLabel, "Current");
    t->DataKind |= IMonBit_Pulsed;
  } else if (t->YUnit[0] == 'V') {
    Assign_Strings(t->TraceLabel, "Voltage");
    t->DataKind |= VMonBit_Pulsed;
  }
}

enum class Kind { Main, Second, Photo, Leak };

bool ConvertTrace(DataWork& d, SweepRecord* sweep, const OldSeriesRecord& os,
                  const OldSweepRecord& ow, const StimulationV8* seq, Kind kind) {
  TraceRecord* t = nullptr;
  if (!AddTrace_TreeTools(d.tree, sweep, t, 0)) return Fail("  -> Error allocating PulsedTrace ! ");
  const double si = seq ? seq->SampleInterval : 0.0;
  const int32_t leaks = seq ? seq->NumberOfLeaks : 0;
  const int32_t adcCount = seq ? seq->AdcCount : 0;
  // Twice the point count is the offset step between consecutive traces of a sweep. The main trace
  // starts at 0, then comes the leak trace if present, then the second trace, then the photo
  // trace. For example, with 1000 points and both leak and second: leak at +2000, second at +4000,
  // photo at +6000.
  const int64_t n2 = 2 * static_cast<int64_t>(ow.DataPoints);
  t->DataOffset = ow.DataOffset;
  t->DataPoints = ow.DataPoints;
  t->AverageCount = ow.AverageCount;
  t->DataKind = (ow.Flags & LittleEndianBit_PulsedV8) ? LittleEndianBit_Pulsed : 0;
  t->RecordingMode = os.RecordingMode;
  t->AmplIndex = 1;
  t->TraceSpareByte = 1;
  t->DataFormat = (ow.Flags & FormatValidBit_PulsedV8) ? ow.DataFormat : 0;
  t->DataFactor = 1.0;
  t->IntegerDataOffset = 0.0;
  t->TimeOffset = 0.0;
  t->ZeroData = 0.0;
  t->YOffset = 0.0;
  Assign_Strings(t->YUnit, "V");
  t->XInterval = si;
  t->XStart = si * DataDelay_StimDecodeV8(ow.SweepCount, seq);
  Assign_Strings(t->XUnit, "s");
  t->Bandwidth = 1000000.0;
  t->PipetteResistance = os.PipetteResistance;
  t->CellPotential = os.CellPotential;
  // Under Galvora the seal resistance field takes the pipette pressure.
  t->SealResistance = ProgramKind_StimBase == Galvora_ProgramKind ? os.PipettePressure : os.SealResistance;
  t->CSlow = ow.CSlow;
  t->GSeries = ow.GSeries;
  t->RsValue = ow.RsValue;
  t->MConductance = ow.MConductance;
  t->TraceSpareReal1 = 0.0;
  t->TraceSpareReal2 = 0.0;
  t->TraceSpareReal3 = 0.0;
  t->SourceKind = 1;
  t->LinkDAChannel = 1;
  t->ADChannel = 1;
  t->ADChannel2 = 0;
  t->InternalSolution = os.InternalSolution;
  t->ExternalSolution = os.ExternalSolution;
  auto unit = [&](const char* u, char fallback) {
    std::memset(t->YUnit, 0, sizeof t->YUnit);
    CopyText(t->YUnit, u, 2);
    if (t->YUnit[0] == 0) t->YUnit[0] = fallback;
  };
  int64_t offset = 0;
  switch (kind) {
    case Kind::Main:
      t->DataFactor = ow.DataFactor1;
      t->ZeroData = ow.ZeroOffset;
      unit(os.Unit1, 'A');
      NameByUnit(t);
      if (ow.HasLeak) {
        t->LeakTraces = 1;
        // The leak trace is added last, after any second and photo traces, so LeakCount counts
        // past those as well.
        t->LeakCount = t->TraceCount + 1 + (ow.HasSecond ? 1 : 0) + (ow.PhotoPoints > 0 ? 1 : 0);
      }
      t->Bandwidth = os.Bandwidth;
      break;
    case Kind::Leak:
      Assign_Strings(t->TraceLabel, "Leak_1");
      offset = n2;
      t->DataKind |= LeakBit_Pulsed;
      t->DataFactor = ow.DataFactor1;
      // A leak trace averages every leak, so its count is the sweep's average count times the
      // number of leaks, saturated.
      t->AverageCount = Clamp32(static_cast<int64_t>(ow.AverageCount) * leaks);
      unit(os.Unit1, 'A');
      t->LeakCount = 1;
      t->LeakTraces = 0;
      t->Bandwidth = os.Bandwidth;
      break;
    case Kind::Second:
      offset = n2 * (ow.HasLeak ? 2 : 1);
      t->ADChannel = 2;
      t->DataFactor = ow.DataFactor2;
      if (adcCount > 0) t->TimeOffset = si / adcCount;
      unit(os.Unit2, 'V');
      NameByUnit(t);
      break;
    case Kind::Photo:
      Assign_Strings(t->TraceLabel, "Photo");
      offset = n2 * (1 + (ow.HasLeak ? 1 : 0) + (ow.HasSecond ? 1 : 0));
      t->DataPoints = ow.PhotoPoints;
      t->DataFormat = 2;
      if (adcCount > 0) t->TimeOffset = 2.0 * si / adcCount;
      break;
  }
  t->DataOffset = Clamp32(static_cast<int64_t>(ow.DataOffset) + offset);
  // Photo traces get a range of 10.24 times the factor; the others get 32768 times the factor.
  t->YRange = (kind == Kind::Photo ? 10.24 : 32768.0) * t->DataFactor;
  t->CurrentFactor = t->DataFactor;
  t->CurrentOffset = 0.0;
  if (FillTcKind_Convert8to9) FillTcKind_Convert8to9(t);
  return true;
}

bool ConvertSweep(DataWork& d, SeriesRecord* series, const OldSeriesRecord& os,
                  const OldSweepRecord& ow, const StimulationV8* seq) {
  SweepRecord* w = nullptr;
  if (!AddSweep_TreeTools(d.tree, series, w, ow.SweepCount))
    return Fail("  -> Error allocating PulsedSweep ! ");
  // An empty old label leaves the new sweep's own label in place.
  if (ow.SweepLabel[0] != 0) CopyText(w->SweepLabel, ow.SweepLabel, 14);
  w->StimCount = ow.StimCount;
  w->SweepCount = ow.SweepCount;
  w->SweepTime = ow.SweepTime;
  w->SweepTimer = ow.Timer;
  w->SweepUserValue[0] = ow.UserValue1;
  w->SweepUserValue[1] = ow.UserValue2;
  w->Temperature = os.Temperature;
  if (!ConvertTrace(d, w, os, ow, seq, Kind::Main)) return false;
  if (ow.HasSecond && !ConvertTrace(d, w, os, ow, seq, Kind::Second)) return false;
  if (ow.PhotoPoints > 0 && !ConvertTrace(d, w, os, ow, seq, Kind::Photo)) return false;
  if (ow.HasLeak && !ConvertTrace(d, w, os, ow, seq, Kind::Leak)) return false;
  return true;
}

void UserParam(SeriesRecord* s, int32_t i, const char* name, size_t nameMax, const char* unit,
               size_t unitMax, double value) {
  CopyText(s->UserParam[i].Name, name, nameMax);
  CopyText(s->UserParam[i].Unit, unit, unitMax);
  s->UserParamValue[i] = value;
}

bool ConvertSeries(DataWork& d, GroupRecord* group, OldSeriesRecord* os) {
  SeriesRecord* s = nullptr;
  if (!AddSeries_TreeTools(d.tree, group, s, 0)) return Fail("  -> Error allocating PulsedSeries ! ");
  const StimulationV8* seq = OldSequence(d.oldStim, os);
  if (seq) {
    CopyText(s->SeriesLabel, seq->EntryName, 14);
    s->NumberSweeps = seq->NumberSweeps;
  }
  CopyText(s->SeriesComment, os->SeriesComment, 80);
  s->SeriesTime = os->SeriesTime;
  UserParam(s, 0, os->UserParam1Name, 14, os->UserParam1Unit, 2, os->UserParam1Value);
  UserParam(s, 1, os->UserParam2Name, 14, os->UserParam2Unit, 2, os->UserParam2Value);
  // Background noise and pipette pressure become user parameters 3 and 4 only when they are
  // positive. The pressure is taken only for program kinds 0 and 1.
  if (os->BackgroundNoise > 0)
    UserParam(s, 2, "BackgroundNoise", 15, "A", 1, os->BackgroundNoise);
  if ((ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1) && os->PipettePressure > 0)
    UserParam(s, 3, "PipettePressure", 15, "cm", 2, os->PipettePressure);
  s->LockIn.MeasuredPhase = os->LockInParams[0];
  s->LockIn.MeasuredAttenuation = os->LockInParams[1];
  s->LockIn.PLPhase = os->LockInParams[2];
  s->LockIn.PLFactorA = os->LockInParams[3];
  s->LockIn.PLFactorB = os->LockInParams[4];
  s->LockIn.MeasuredValid = os->LockInByte1 != 0;
  s->LockIn.PLValid = os->LockInByte2 != 0;
  GetAmplState_PulsedV8(*os, s->AmplState[0]);
  for (int32_t i = 1; i <= Entries_Tree(os); ++i)
    if (!ConvertSweep(d, s, *os, *static_cast<OldSweepRecord*>(Get_Tree(os, i)), seq)) return false;
  return true;
}

bool ConvertDataTree(DataWork& d, OldRootRecord* old) {
  d.root = static_cast<RootRecord*>(Create_Tree(d.tree, nullptr));
  if (!d.root) return Fail("  -> Error allocating PulsedRoot ! ");
  d.root->Mark = 0;
  d.root->RootVersion = kVersion_PulsedFile;
  CopyText(d.root->VersionText, old->VersionText, 14);
  CopyText(d.root->AuxText, old->AuxText, 14);
  CopyText(d.root->RootText, old->RootText, 400);
  d.root->StartTime = old->StartTime;
  d.root->MaxSamplePoints = State_StimBase.MaxSamplePoints;
  for (int32_t i = 1; i <= Entries_Tree(old); ++i) {
    auto* og = static_cast<OldGroupRecord*>(Get_Tree(old, i));
    GroupRecord* g = nullptr;
    // The group number is taken from the old experiment number.
    if (!AddGroup_TreeTools(d.tree, d.root, g, og->ExperimentNumber, 0))
      return Fail("  -> Error allocating PulsedGroup ! ");
    CopyText(g->GroupLabel, og->GroupLabel, 14);
    CopyText(g->GroupText, og->GroupText, 80);
    for (int32_t j = 1; j <= Entries_Tree(og); ++j)
      if (!ConvertSeries(d, g, static_cast<OldSeriesRecord*>(Get_Tree(og, j)))) return false;
  }
  return true;
}

// The holding of every old series goes into the current channels of the
// new sequence of its first sweep.
void FixHoldings(OldRootRecord* old, StimRootV8* oldStim, StimRoot* stim) {
  // Runs after both trees are built. The new stimulation is found at the old sequence index, and
  // only channels recording a current ("A") get the holding.
  for (int32_t i = 1; i <= Entries_Tree(old); ++i) {
    void* g = Get_Tree(old, i);
    for (int32_t j = 1; j <= Entries_Tree(g); ++j) {
      auto* os = static_cast<OldSeriesRecord*>(Get_Tree(g, j));
      if (!OldSequence(oldStim, os)) continue;
      const int32_t index = static_cast<OldSweepRecord*>(Get_Tree(os, 1))->StimCount;
      if (index > Entries_Tree(stim)) continue;
      void* s = Get_Tree(stim, index);
      const double holding = SeriesHolding_StimDecodeV8(os);
      for (int32_t c = 1; c <= Entries_Tree(s); ++c) {
        auto* ch = static_cast<StimChannel*>(Get_Tree(s, c));
        if (ch->AdcUnit[0] == 'A') ch->Holding = holding;
      }
    }
  }
}

// Each series takes its page width from the stimulation of its first sweep. Series without sweeps
// and out-of-range indices are skipped.
void FixPageWidths(RootRecord* root, StimRoot* stim) {
  if (!PageWidth_Convert8to9) return;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    void* g = Get_Tree(root, i);
    for (int32_t j = 1; j <= Entries_Tree(g); ++j) {
      auto* s = static_cast<SeriesRecord*>(Get_Tree(g, j));
      if (Entries_Tree(s) < 1) continue;
      const int32_t index = static_cast<SweepRecord*>(Get_Tree(s, 1))->StimCount;
      if (index < 1 || index > Entries_Tree(stim)) continue;
      s->PageWidth = PageWidth_Convert8to9(static_cast<Stimulation*>(Get_Tree(stim, index)));
    }
  }
}

// ---- loading and storing -------------------------------------------------------

bool LoadOld(StrIn name, TreeHandle tree, void*& root, const char* what, const char* rootName) {
  WriteString_Hooks(Text(name).c_str());
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  root = nullptr;
  // The level sizes read from the file are not used further here.
  const int32_t code = Load_TreeFiles(name, nullptr, tree, levels, TreeSizesOut(sizes, MaxLevels_Tree - 1), root);
  if (code != 0) return AlertAndLine(std::string("Error loading ") + what + " - " + Error_Tree);
  if (!root) return AlertAndLine(std::string(rootName) + " not allocated!");
  return true;
}

void WriteVersion(int16_t version) {
  char text[32];
  std::snprintf(text, sizeof text, " - V%d..  ", static_cast<int>(version));
  WriteString_Hooks(text);
}

// "<name without extension>_v8.<extension>".
std::string BackupName(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  const std::string extension = dot < name.size() ? name.substr(dot + 1, 16) : "";
  return name.substr(0, dot) + "_v8." + extension;
}

// The original is renamed first, so it stays on disk as the backup and the new tree can take its
// name.
bool RenameAndStore(StrIn name, TreeHandle tree) {
  const std::string old = Text(name);
  const std::string backup = BackupName(old);
  if (!Rename_IOFiles(name, StrIn::C(backup.c_str()))) {
    char message[128];
    Message_IOFiles(GetError_IOFiles(), message);
    return AlertAndLine(std::string("Error renaming file - ") + message);
  }
  if (Store_TreeFiles(name, nullptr, tree, true) != 0)
    return AlertAndLine(std::string("Error storing file - ") + Error_Tree);
  return true;
}

bool ConvertPulAndPgf(StrIn pgfName, const StrIn* pulName, const char* stimBuffer, StrIn typeName,
                      TreeHandle& stimTree, StimRoot*& stimRoot, TreeHandle* dataTree,
                      RootRecord** dataRoot, bool store) {
  InitOldModules_Convert8to9();
  InitModule_TreeTools();
  stimTree = nullptr;
  stimRoot = nullptr;
  if (dataTree) *dataTree = nullptr;
  if (dataRoot) *dataRoot = nullptr;
  TreeHandle oldStim = nullptr;
  TreeHandle oldPul = nullptr;
  StimWork sw{nullptr, nullptr};
  DataWork dw{nullptr, nullptr, nullptr};
  // Every failure returns from the lambda and falls through to the shared cleanup. The old trees
  // are always shut down; the new ones are shut down only on failure and otherwise handed to the
  // caller.
  bool ok = [&]() -> bool {
    oldStim = Define_Tree("OldStimBuf.VR", kLevels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8,
                          FileToRam_StimFileV8, RamToFile_StimFileV8, RecordInit_StimFile);
    if (!oldStim) {
      OKAlert_Hooks((std::string("Could not define StimTree: ") + Error_Tree).c_str());
      return false;
    }
    void* oldStimRoot = nullptr;
    if (!LoadOld(pgfName, oldStim, oldStimRoot, "StimTree", "StimRoot")) return false;
    const int16_t version = static_cast<StimRootV8*>(oldStimRoot)->Version;
    WriteVersion(version);
    if (!AskVersion(version, typeName, false)) return Fail("  -> NOT converted ! ");
    sw.tree = Define_Tree(StrIn::C(stimBuffer), kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                          FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
    if (!sw.tree) {
      OKAlert_Hooks((std::string("Could not define StimTree: ") + Error_Tree).c_str());
      return false;
    }
    if (!ConvertStimTree(sw, static_cast<StimRootV8*>(oldStimRoot))) return false;
    if (pulName) {
      oldPul = Define_Tree("OldPulsedBuf.VR", kLevels_PulsedV8, RamSizes_PulsedV8,
                           FileSizes_PulsedFileV8, FileToRam_PulsedFileV8, RamToFile_PulsedFileV8,
                           RecordInit_PulsedFile);
      if (!oldPul) {
        OKAlert_Hooks((std::string("Could not define PulsedTree - ") + Error_Tree).c_str());
        return false;
      }
      void* oldPulRoot = nullptr;
      if (!LoadOld(*pulName, oldPul, oldPulRoot, "PulsedTree", "PulsedRoot")) return false;
      WriteVersion(static_cast<OldRootRecord*>(oldPulRoot)->Version);
      dw.tree = Define_Tree("NewPulsedBuf.VR", kLevels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                            FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
      if (!dw.tree) {
        OKAlert_Hooks((std::string("Could not define PulsedTree - ") + Error_Tree).c_str());
        return false;
      }
      dw.oldStim = static_cast<StimRootV8*>(oldStimRoot);
      if (!ConvertDataTree(dw, static_cast<OldRootRecord*>(oldPulRoot))) return false;
      // Needs the old data and stimulus trees as well as the new stimulus root, so it runs before
      // the old trees are shut down.
      FixHoldings(static_cast<OldRootRecord*>(oldPulRoot), dw.oldStim, sw.root);
      FixPageWidths(dw.root, sw.root);
    }
    if (store) {
      if (!RenameAndStore(pgfName, sw.tree)) return false;
      // The stimulus file is stored before the data file; a failure on either ends the conversion.
      if (pulName && !RenameAndStore(*pulName, dw.tree)) return false;
    }
    return true;
  }();
  Shutdown_Tree(oldStim);
  Shutdown_Tree(oldPul);
  if (!ok) {
    Shutdown_Tree(sw.tree);
    Shutdown_Tree(dw.tree);
    return false;
  }
  WriteLine_Hooks("  successfully converted ! ");
  stimTree = sw.tree;
  stimRoot = sw.root;
  if (dataTree) *dataTree = dw.tree;
  if (dataRoot) *dataRoot = dw.root;
  return true;
}

}  // namespace

void InitOldModules_Convert8to9() {
  InitModule_PulsedV8();
  InitModule_PulsedFileV8();
  InitModule_StimV8();
  InitModule_StimFileV8();
  InitModule_StimDecodeV8();
}

// The stimulus and data version checks share the same rules and dialog.
bool IsOldPgfVersion_Convert8to9(int32_t version, StrIn typeName, bool silentForOlder) {
  return AskVersion(version, typeName, silentForOlder);
}

bool IsOldPulVersion_Convert8to9(int32_t version, StrIn typeName, bool silentForOlder) {
  return AskVersion(version, typeName, silentForOlder);
}

bool PulAndPgf_Convert8to9(StrIn pgfName, StrIn pulName, TreeHandle& stimTree, StimRoot*& stimRoot,
                           TreeHandle& dataTree, RootRecord*& dataRoot, bool store) {
  // A conversion with a data file uses the buffer "NewStimBuf.VR" and the type name "Stim". A
  // conversion of the stimulus file alone uses "NewPoolBuf.VR" and "PGF".
  return ConvertPulAndPgf(pgfName, &pulName, "NewStimBuf.VR", "Stim", stimTree, stimRoot, &dataTree,
                          &dataRoot, store);
}

bool Pgf_Convert8to9(StrIn pgfName, TreeHandle& stimTree, StimRoot*& stimRoot, bool store) {
  return ConvertPulAndPgf(pgfName, nullptr, "NewPoolBuf.VR", "PGF", stimTree, stimRoot, nullptr,
                          nullptr, store);
}
