/*
 * Checks and prepares the photometry and imaging channels of a pulse sequence. A DA channel
 * carrying the wavelength or camera flag bit is the source, and its first PhotoSegmentNo segments
 * after the lead form one cycle whose summed duration drives the rest. Expansion grows the source
 * to a whole number of cycles, fitted to the longest other DA channel when adapt is on, and
 * repeats the first cycle. Trace channels get compression fields from the cycle and sample
 * interval. The mode is read from the global setup on every call, and records are only added or
 * deleted in the pool tree.
 */
#include "photometry/PhotometryPgf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Tree.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfPool.h"
#include "photometry/Photometry.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

bool PhotometryOn() { return Settings_Setup.PhotoKind > 0; }
bool ImagingOn() { return Settings_Setup.ImagingKind > 0; }
// Camera mode is on with imaging or with the Vistrel setting; it puts one lead segment before the
// cycle and requires at least nine segments per cycle.
bool CameraMode() { return ImagingOn() || Settings_Setup.Vistrel; }

int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }
// Indices are 1-based as in the tree; an index outside 1..Count, or a null sequence, gives
// nullptr, which callers use to end scans.
StimChannel* ChannelAt(Stimulation* s, int32_t i) {
  return (s && i >= 1 && i <= Count(s)) ? static_cast<StimChannel*>(Get_Tree(s, i)) : nullptr;
}
StimSegment* SegmentAt(StimChannel* c, int32_t n) {
  return (c && n >= 1 && n <= Count(c)) ? static_cast<StimSegment*>(Get_Tree(c, n)) : nullptr;
}
bool HasBit(const StimChannel* c, int32_t bit) { return c && (c->StimFlags & (1u << bit)) != 0; }

// Halves away from zero, saturating.
int32_t Round(double x) {
  // NaN and infinities give 0, so a division by a zero sample interval yields 0 instead of an
  // undefined conversion.
  if (!std::isfinite(x)) return 0;
  return int32_t(std::lround(std::clamp(x, -2.0e9, 2.0e9)));
}

// Records are added to and taken from the pool's tree; a sequence of
// another tree is not changed.
TreeHandle PoolTree(Stimulation* s) {
  return s && PgfPoolRoot_PgfBase && GetParent_Tree(s) == PgfPoolRoot_PgfBase ? PgfPoolTree_PgfBase : nullptr;
}

double Duration(Stimulation* s, StimChannel* c, StimSegment* seg) {
  return SegmentDuration_StimDecode(1, s, c, seg);
}

void Text(StrOut text, const char* value) { Assign_Strings(text, StrIn::C(value)); }

// A sum of the durations of segments first..last; FALSE when one is missing.
bool SumOfSegmentDurations_23(Stimulation* s, StimChannel* c, int32_t first, int32_t last, double& sum) {
  // When first > last the loop does not run, so the sum is 0 and the result TRUE; GetTimePosition
  // relies on this for n = 1.
  sum = 0;
  for (int32_t n = first; n <= last; ++n) {
    StimSegment* seg = SegmentAt(c, n);
    if (!seg) return false;
    sum += Duration(s, c, seg);
  }
  return true;
}

// Reads only the adapt switch; TRUE marks a source whose cycle count follows the other channels.
bool PhotoAdaptLength_26(const StimChannel* c) { return c->PhotoAdaptMax; }

double MaxChannelLength_27(Stimulation* s) {
  double longest = 0;
  const bool camera = CameraMode();
  for (int32_t i = 1; i <= Count(s); ++i) {
    StimChannel* c = ChannelAt(s, i);
    // Channels without DA output do not count toward the longest length.
    if (c->DacMode == 0) continue;
    const bool source = HasBit(c, WavelengthBit_PhotometryPgf) || (camera && HasBit(c, CameraBit_PhotometryPgf));
    // An adaptive source is skipped so its own expanded length does not feed back into the cycle
    // count fitted to the other channels.
    if (source && PhotoAdaptLength_26(c)) continue;
    longest = std::max(longest, MaxChannelTemplateLength_StimDecode(s, c));
  }
  return longest;
}

void CopySegmentContents_34(StimChannel* c, int32_t lead, int32_t perCycle) {
  // Runs upward, so slot j copies from a slot already overwritten one cycle earlier and every
  // later cycle repeats the first. Example: lead 1, perCycle 3, 10 segments: 5←2, 6←3, 7←4, 8←5
  // (already 2), and so on up to 10←7 (already 4).
  for (int32_t j = lead + 1 + perCycle; j <= Count(c); ++j) {
    StimSegment* to = SegmentAt(c, j);
    StimSegment* from = SegmentAt(c, j - perCycle);
    // Each slot keeps its own Mark through the whole-struct copy.
    const int32_t mark = to->Mark;
    *to = *from;
    to->Mark = mark;
  }
}

bool AdjustSegments_35(Stimulation* s, StimChannel* c, int32_t wanted, int32_t perCycle) {
  TreeHandle tree = PoolTree(s);
  // Outside the pool tree nothing is added or removed; success then only means the channel already
  // has the wanted count.
  if (!tree) return Count(c) == wanted;
  // Surplus segments go from the end, so the lead and the first cycle survive.
  while (Count(c) > wanted) {
    void* last = Get_Tree(c, Count(c));
    Delete_Tree(tree, last);
  }
  while (Count(c) < wanted) {
    // Only segments that fill the first perCycle slots get default contents; later ones are
    // overwritten by CopySegmentContents_34.
    const bool fresh = Count(c) < perCycle;
    auto* seg = static_cast<StimSegment*>(Create_Tree(tree, c));
    if (!seg) return false;
    if (fresh) FillDefaultStimSegment_PgfPool(s, seg);
  }
  return true;
}

// The W2 channel before position p, and a W1 before that.
bool PrecedingChannels(Stimulation* s, int32_t position, StrOut text) {
  // Only channels before position are searched, and the loop stops at the first W2 (PhotoIndex 2).
  int32_t w2 = 0;
  for (int32_t i = 1; i < position && w2 == 0; ++i)
    if (ChannelAt(s, i)->PhotoIndex == 2) w2 = i;
  if (w2 == 0) {
    Text(text, "Preceding \"Photo_W2\" channel not found!");
    return false;
  }
  // The W1 must come before that W2, not merely before position.
  for (int32_t i = 1; i < w2; ++i)
    if (ChannelAt(s, i)->PhotoIndex == 1) return true;
  Text(text, "\"Photo_W1\" channel must precede \"Photo_W2\"!");
  return false;
}

void CopyFirstCycle(StimChannel* c) {
  // Nine segments per cycle, the cycle size GetCycleDuration_PhotometryPgf also sums; the lead
  // count follows the current mode.
  CopySegmentContents_34(c, GetStartSegments_25(), 9);
}

bool AppendRoiChannel_32(Stimulation* s, StimChannel* camera, int32_t cameraIndex, double cycle, int32_t roi,
                         int32_t kind, int32_t& cursor, StrOut text) {
  TreeHandle tree = PoolTree(s);
  // The search starts after the last channel written and skips channels that sample another input,
  // so a channel is reused only if it has no input or already is an imaging trace.
  ++cursor;
  for (;; ++cursor) {
    StimChannel* c = ChannelAt(s, cursor);
    if (!c || c->AdcMode == 0 || IsImagingChannel_Photometry(c)) break;
  }
  StimChannel* c = ChannelAt(s, cursor);
  // Past the last channel a new one is appended, without DA output or flags, and cursor moves to
  // it.
  if (!c) {
    if (Count(s) >= MaxChannels_PhotometryPgf) {
      Text(text, "Append ROI: creating too many channels,");
      return false;
    }
    c = tree ? static_cast<StimChannel*>(Create_Tree(tree, s)) : nullptr;
    if (!c) {
      Text(text, "Append ROI: could not create channel.");
      return false;
    }
    FillDefaultChannel_PgfPool(c);
    c->DacMode = 0, c->StimFlags = 0, c->DacChannel = 0;
    cursor = Count(s);
  }
  c->DacUnit[0] = 0;
  c->LeakOn = false, c->LeakStore = 0, c->AmplMode = 0, c->HoldLastSeg = false, c->Holding = 0;
  c->LinkChannel = cameraIndex;
  c->AdcUnit[0] = 0;
  c->PhotoIndex = kind;
  c->AdcMode = 4;
  // Each ROI takes a block of five trace numbers from 31, one per kind 11..15. Example: ROI 2,
  // kind 13 gives 5 + 31 + 2 = 38.
  c->AdcChannel = int16_t((roi - 1) * 5 + 31 + (kind - 11));
  if (cursor != 1) c->OwnTime = true;
  SetImagingCompressionFields_30(s, camera, cycle, c);
  // The trace gets at least ten default segments; more segments already present are kept.
  while (Count(c) < 10) {
    auto* seg = tree ? static_cast<StimSegment*>(Create_Tree(tree, c)) : nullptr;
    if (!seg) {
      Text(text, "Append ROI: could not create segment.");
      return false;
    }
    FillDefaultStimSegment_PgfPool(s, seg);
  }
  return true;
}

}  // namespace

bool IsPhotoChannel_Photometry(const StimChannel* c) { return c && c->PhotoIndex >= 1 && c->PhotoIndex <= 5; }
bool IsImagingChannel_Photometry(const StimChannel* c) { return c && c->PhotoIndex >= 11 && c->PhotoIndex <= 15; }

// One lead segment in camera mode, none in photometry; the cycle indices below are offset by it.
int32_t GetStartSegments_25() { return CameraMode() ? 1 : 0; }

// ---- sources -------------------------------------------------------------------------------

bool GetTargetDASource_PhotometryPgf(Stimulation* s, int32_t bit, StimChannel*& channel, int32_t& index) {
  // The first channel with DA output and the bit wins; channel and index are reset on failure so
  // callers can test either.
  for (int32_t i = 1; i <= Count(s); ++i) {
    StimChannel* c = ChannelAt(s, i);
    if (c->DacMode != 0 && HasBit(c, bit)) {
      channel = c, index = i;
      return true;
    }
  }
  channel = nullptr, index = 0;
  return false;
}

bool EnoughSegments_PhotometryPgf(StimChannel* source) {
  // Fails on a null source or fewer segments than PhotoSegmentNo; under imaging PhotoSegmentNo is
  // then raised to at least 2 in the channel itself.
  if (!source || Count(source) < source->PhotoSegmentNo) return false;
  if (ImagingOn() && source->PhotoSegmentNo < 2) source->PhotoSegmentNo = 2;
  return true;
}

// On failure text keeps the mode word, with ": The stimulus has …" appended when segments are too
// few; it is cleared on success and untouched when neither mode is on.
bool ValidDASource_72(StimChannel* c, bool& tooFew, StrOut text) {
  tooFew = false;
  int32_t bit = 0;
  if (ImagingOn()) {
    Text(text, "Imaging"), bit = CameraBit_PhotometryPgf;
  } else if (PhotometryOn()) {
    Text(text, "Photometry"), bit = WavelengthBit_PhotometryPgf;
  } else {
    return false;
  }
  if (!c || !HasBit(c, bit)) return false;
  if (EnoughSegments_PhotometryPgf(c)) {
    Clear_Strings(text);
    return true;
  }
  tooFew = true;
  char more[128];
  std::snprintf(more, sizeof more, ": The stimulus has %d segments but requires at least %d.", int(Count(c)),
                int(c->PhotoSegmentNo));
  Concat_Strings(text, StrIn::C(more));
  return false;
}

StimChannel* FindDASource_73(Stimulation* s, StimChannel* channel, bool search, bool& tooFew, StrOut text) {
  // The stored link is tried first, so a valid link wins over any earlier flagged channel;
  // LinkChannel 0 or out of range gives nullptr and falls through to the search.
  StimChannel* candidate = ChannelAt(s, channel->LinkChannel);
  if (ValidDASource_72(candidate, tooFew, text)) return candidate;
  // The search is skipped when the linked channel has the bit but too few segments, so that
  // message reaches the caller; a channel found becomes the new link.
  if (!tooFew && search) {
    for (int32_t i = 1; i <= Count(s); ++i) {
      StimChannel* c = ChannelAt(s, i);
      if (ValidDASource_72(c, tooFew, text)) {
        channel->LinkChannel = i;
        return c;
      }
    }
  }
  if (!tooFew) {
    char line[96];
    // Imaging names the switch "Wavelength"; photometry uses Title_Photometry().
    std::snprintf(line, sizeof line, "DA channel with activated \"use for %s\" not found!",
                  ImagingOn() ? "Wavelength" : Title_Photometry());
    Text(text, line);
  }
  return nullptr;
}

bool ValidStimChannel_Photometry(StimChannel* c, StrOut text) {
  if (!c || !HasBit(c, WavelengthBit_PhotometryPgf)) return false;
  if (c->DacMode != 0) {
    const PhotoParams& p = Settings_Setup.Photo;
    bool fits = true;
    // Devices 1 and 4 need DacMode 1 on p.DacFilter, devices 2 and 3 need DacMode 2, other devices
    // accept any mode; a channel without DA output skips the test.
    if (p.Device == 1 || p.Device == 4) {
      fits = c->DacMode == 1 && c->DacChannel == p.DacFilter;
      // A mismatch is corrected in the channel, yet the call still fails with the message, so a
      // second call passes this test.
      if (!fits) c->DacMode = 1, c->DacChannel = p.DacFilter;
    } else if (p.Device == 2 || p.Device == 3) {
      fits = c->DacMode == 2;
      if (!fits) c->DacMode = 2, c->DacChannel = 0;
    }
    if (!fits) {
      Text(text, "Photometry: Incorrect DA-channel!");
      return false;
    }
  }
  if (EnoughSegments_PhotometryPgf(c)) return true;
  char line[128];
  std::snprintf(line, sizeof line, "Photometry: The stimulus has %d segments but requires at least %d.",
                int(Count(c)), int(c->PhotoSegmentNo));
  Text(text, line);
  return false;
}

bool CheckPhotoChannel_78(Stimulation* s, StimChannel* c, bool checkProperties, bool search, StrOut text) {
  const int32_t kind = c->PhotoIndex;
  // W4 and W5 need a W2 and, before it, a W1 among the earlier channels.
  if ((kind == 4 || kind == 5) && !PrecedingChannels(s, GetEntry_Tree(c), text)) return false;
  bool tooFew = false;
  StimChannel* source = FindDASource_73(s, c, search, tooFew, text);
  if (!source) return false;
  // PhotoSegmentNo below 1 means no cycle is defined on the source; only tested with
  // checkProperties.
  if (checkProperties && source->PhotoSegmentNo < 1) {
    char line[96];
    std::snprintf(line, sizeof line, "%s Properties of the DA-channel are not defined!", Title_Photometry());
    Text(text, line);
    return false;
  }
  // W1..W3 read segment kind of the source, so W3 needs at least three segments.
  if (kind >= 1 && kind <= 3 && Count(source) < kind) {
    char line[128];
    std::snprintf(line, sizeof line, "The stimulus has %d segments but \"Photo_W%d\" requires at least %d.",
                  int(Count(source)), int(kind), int(kind));
    Text(text, line);
    return false;
  }
  c->LinkChannel = GetEntry_Tree(source);
  SetPhotoDefaults_77(s, c, source);
  return true;
}

bool ValidPhotoChannel_Photometry(Stimulation* s, StimChannel* c, bool checkProperties, StrOut text) {
  if (!IsPhotoChannel_Photometry(c)) return true;
  return CheckPhotoChannel_78(s, c, checkProperties, true, text);
}

bool SetPhotoChannel_Photometry(Stimulation* s, StimChannel* c, int32_t kind, bool warn) {
  // Only one channel of each kind 1..5 per sequence; the channel itself may already hold the kind.
  if (!s || !c || kind < 1 || kind > 5) return false;
  for (int32_t i = 1; i <= Count(s); ++i) {
    StimChannel* other = ChannelAt(s, i);
    if (other != c && other->PhotoIndex == kind) {
      if (warn) OK_Alert("Photometry: there is already a Photo Channel of this type!");
      return false;
    }
  }
  char text[128] = "";
  bool tooFew = false;
  StimChannel* source = FindDASource_73(s, c, true, tooFew, StrOut(text));
  if (!source) {
    // The alert shows at most 79 characters of the message.
    text[79] = 0;
    OK_Alert(text);
    return false;
  }
  const int32_t cycles = source->PhotoMaxCycles, perCycle = source->PhotoSegmentNo;
  const bool adapt = source->PhotoAdaptMax;
  const int32_t oldKind = c->PhotoIndex;
  const int16_t oldTraceKind = c->AdcChannel;
  const uint8_t oldInput = c->AdcMode;
  c->PhotoIndex = kind;
  // A source without a cycle gets a provisional one for the check: two segments, no fixed cycle
  // count, adapt on; it stays when the check succeeds.
  const bool noCycle = source->PhotoSegmentNo <= 0;
  if (noCycle) {
    source->PhotoSegmentNo = 2, source->PhotoMaxCycles = 0, source->PhotoRowsToRead = 0;
    source->PhotoBinIndex = 0, source->PhotoAdaptMax = true;
  }
  if (!CheckPhotoChannel_78(s, c, false, true, StrOut(text))) {
    text[79] = 0;
    OK_Alert(text);
    source->PhotoMaxCycles = cycles, source->PhotoSegmentNo = perCycle, source->PhotoAdaptMax = adapt;
    c->PhotoIndex = oldKind, c->AdcChannel = oldTraceKind, c->AdcMode = oldInput;
    return false;
  }
  // The parameters window that would open here for a new cycle is not
  // part of the program yet.
  return true;
}

void SetPhotoDefaults_77(Stimulation* s, StimChannel* c, StimChannel* source) {
  double cycle = 0;
  // Without a valid cycle (no alerts here) cycle is 0, giving CompFactor 1 and offsets from
  // segment times alone.
  if (!GetCycleLength_PhotometryPgf(s, source, false, cycle)) cycle = 0;
  const double si = s->SampleInterval;
  // The factor is the cycle in sample intervals, at least 1; cycle 10 and interval 0.1 give 100.
  c->CompFactor = std::max(Round(cycle / si), 1);
  c->CompMode = 3, c->CompSkip = 0, c->CompOffset = 0;
  c->AdcUnit[0] = 0;
  c->LeakStore = 0;
  const int32_t kind = c->PhotoIndex;
  if (kind == 4 || kind == 5) {
    c->AdcMode = 4, c->AdcChannel = 0;
    if (kind == 5) Assign_Strings(c->AdcUnit, "M");
  } else if (kind >= 1 && kind <= 3) {
    c->AdcMode = 1, c->AdcChannel = Settings_Setup.Photo.Adc1Signal;
    StimSegment* seg = SegmentAt(source, kind);
    const double d = seg ? Duration(s, source, seg) : 0;
    double total = 0;
    if (!SumOfSegmentDurations_23(s, source, 1, kind, total)) total = 0;
    const double dead = GetDeadTime_Photometry();
    // Example, interval 1, dead time 1, source segments 4 and 6 (cycle 10): W1 has d 4, skip 10 −
    // 3 = 7, sum 4, offset −6; W2 has d 6, skip 5, sum 10, offset 0. Segments are counted from 1,
    // without a lead.
    c->CompSkip = Round((cycle - (d - dead)) / si);
    c->CompOffset = Round((total - cycle) / si);
  }
}

// ---- cycles --------------------------------------------------------------------------------

bool GetCycleLength_PhotometryPgf(Stimulation* s, StimChannel* source, bool alert, double& length) {
  length = 0;
  if (!source) return false;
  const int32_t lead = GetStartSegments_25();
  const double limit = GetDeadTime_Photometry() + s->SampleInterval;
  // The cycle is segments lead+1 .. lead+PhotoSegmentNo; one missing segment fails the whole
  // length.
  for (int32_t n = lead + 1; n <= lead + source->PhotoSegmentNo; ++n) {
    StimSegment* seg = SegmentAt(source, n);
    if (!seg) {
      if (alert) OK_Alert("Photometry stimulus: too few segments.");
      return false;
    }
    // With alert set, an increment or scan rate is cleared in the segment and reported and the
    // loop goes on; without alert both are left in place.
    if (alert && seg->DeltaTIncrement != 0) {
      seg->DeltaTIncrement = 0;
      WriteAlertLine_TermIO("Photometry stimulus: no segment duration increment allowed!");
    }
    if (alert && seg->ScanRate != 0) {
      seg->ScanRate = 0;
      WriteAlertLine_TermIO("Photometry stimulus: scan rate not allowed!");
    }
    const double d = Duration(s, source, seg);
    // With photometry on, segments 1 and 2 must exceed dead time plus one interval, e.g. more than
    // 1.1 for dead time 1 and interval 0.1; the negated test also rejects a NaN duration.
    if (PhotometryOn() && (n == 1 || n == 2) && !(d > limit)) {
      if (alert) OK_Alert("Photometry stimulus: segment must be longer than dead time!");
      return false;
    }
    length += d;
  }
  return true;
}

double GetCycleDuration_PhotometryPgf(Stimulation* s, StimChannel* camera) {
  double sum = 0;
  // Segments 2..10, the nine after the lead; a missing segment ends the sum early instead of
  // failing.
  for (int32_t n = 2; n <= 10; ++n) {
    StimSegment* seg = SegmentAt(camera, n);
    if (!seg) break;
    sum += Duration(s, camera, seg);
  }
  return sum;
}

double GetTimePosition_PhotometryPgf(Stimulation* s, StimChannel* c, int32_t n) {
  StimSegment* seg = SegmentAt(c, n);
  if (!seg) return 0;
  double before = 0;
  SumOfSegmentDurations_23(s, c, 1, n - 1, before);
  // Decoded durations of the earlier segments plus half the stored Duration of segment n;
  // durations 2, 3, 4 put segment 3's midpoint at 5 + 2 = 7.
  return before + seg->Duration / 2;
}

void GetImagingCompressionFields_PhotometryPgf(Stimulation* s, StimChannel* camera, double cycle, int32_t kind,
                                               int32_t& factor, int32_t& offset) {
  double p = 0;
  // Kinds 11..13 sample at the middle of camera segments 3, 6 and 9; every other kind samples
  // halfway between the midpoints of 3 and 6.
  switch (kind) {
    case 11: p = GetTimePosition_PhotometryPgf(s, camera, 3); break;
    case 12: p = GetTimePosition_PhotometryPgf(s, camera, 6); break;
    case 13: p = GetTimePosition_PhotometryPgf(s, camera, 9); break;
    default:
      p = (GetTimePosition_PhotometryPgf(s, camera, 3) + GetTimePosition_PhotometryPgf(s, camera, 6)) / 2;
      break;
  }
  factor = Round(cycle / s->SampleInterval);
  // With interval 1 and midpoint 7 the offset is −7.
  offset = -Round(p / s->SampleInterval);
}

void SetImagingCompressionFields_30(Stimulation* s, StimChannel* camera, double cycle, StimChannel* c) {
  int32_t factor = 1, offset = 0;
  GetImagingCompressionFields_PhotometryPgf(s, camera, cycle, c->PhotoIndex, factor, offset);
  c->CompFactor = std::max(factor, 1);
  c->CompOffset = offset;
  // Skip mirrors the offset, e.g. 7 for offset −7.
  c->CompSkip = -offset;
  c->CompMode = 1;
}

bool DurationNotZero_PhotometryPgf(StimChannel* c, int32_t n) {
  StimSegment* seg = SegmentAt(c, n);
  return seg && seg->Duration > 0;
}

int32_t GetFramesPerCycle_PhotometryPgf(Stimulation* s, StimChannel* camera) {
  if (!SegmentAt(camera, 3)) return 0;
  int32_t frames = 0;
  for (int32_t n : {3, 6, 9}) {
    StimSegment* seg = SegmentAt(camera, n);
    if (!seg) break;
    // A frame counts only if longer than half a sample interval; counting stops at a missing
    // segment.
    if (seg->Duration > s->SampleInterval / 2) ++frames;
  }
  return frames;
}

int32_t GetImagingWavelength_PhotometryPgf(Stimulation* s, int32_t kind) {
  if (Settings_Setup.ImagingKind == 5 || kind < 11 || kind > 13) return 0;
  StimChannel* source = nullptr;
  int32_t index = 0;
  if (!GetTargetDASource_PhotometryPgf(s, WavelengthBit_PhotometryPgf, source, index)) return 0;
  // Kinds 11..13 read wavelength-source segment 3, 6 or 9; the voltage is truncated toward zero,
  // and a non-finite one gives 0.
  StimSegment* seg = SegmentAt(source, (kind - 10) * 3);
  if (!seg || !std::isfinite(seg->Voltage)) return 0;
  return int32_t(std::trunc(std::clamp(seg->Voltage, -2.0e9, 2.0e9)));
}

int32_t GetMaxCycles_28(Stimulation* s, StimChannel* source) {
  double cycle = 0;
  if (!source || !GetCycleLength_PhotometryPgf(s, source, true, cycle)) return 0;
  // With adapt off the stored count is returned; the cycle check before it still applies its
  // alert-time clean-up.
  if (!source->PhotoAdaptMax) return source->PhotoMaxCycles;
  const double longest = MaxChannelLength_27(s);
  int32_t n = 0;
  // Only whole cycles fit: longest 1000 and cycle 30 give 33, stored on the source; a zero cycle
  // yields 0.
  if (cycle > 0) n = int32_t(std::clamp(std::trunc(longest / cycle), 0.0, 2.0e9));
  source->PhotoMaxCycles = n;
  return n;
}

// ---- expansion -----------------------------------------------------------------------------

bool ExpandPhotoChannel_36(Stimulation* s, StimChannel* c, StrOut text) {
  const int32_t perCycle = c->PhotoSegmentNo;
  const int32_t least = CameraMode() ? 9 : 1;
  const int32_t lead = GetStartSegments_25();
  if (perCycle <= 0) {
    Text(text, "Expand Photo/Imaging channel: number of segments is zero.");
    return false;
  }
  // Cycles are taken before the segment checks, so their alerts and the stored count take effect
  // even when a later check fails.
  const int32_t cycles = GetMaxCycles_28(s, c);
  if (cycles <= 0) {
    Text(text, "Expand Photo/Imaging channel: too few cycles defined.");
    return false;
  }
  if (perCycle < least) {
    Text(text, "Expand Photo/Imaging channel: too few segments per cycles defined.");
    return false;
  }
  if (Count(c) < least + lead) {
    Text(text, "Expand Photo/Imaging channel: too few segments in stimulus");
    return false;
  }
  // A pattern that would not fit into memory fails as a failed expansion.
  const int64_t wanted = int64_t(cycles) * perCycle + lead;
  // 33 cycles of 9 segments with one lead give 298; the 64-bit product keeps a large count from
  // wrapping before the limit test.
  if (wanted > MaxSegments_PhotometryPgf || !AdjustSegments_35(s, c, int32_t(wanted), perCycle)) {
    Text(text, "Expand Photo/Imaging channel: failed to expand channel.");
    return false;
  }
  // Copying after resizing gives every slot beyond the first cycle its contents.
  CopySegmentContents_34(c, lead, perCycle);
  return true;
}

bool ExpandPhotoStimuli_37(Stimulation* s, bool checkProperties, StrOut text) {
  const bool camera = CameraMode();
  int32_t bit = 0;
  // Camera mode takes precedence when both modes are on; with neither, or no flagged source, there
  // is nothing to expand and the call succeeds.
  if (camera) bit = CameraBit_PhotometryPgf;
  else if (PhotometryOn()) bit = WavelengthBit_PhotometryPgf;
  else return true;
  StimChannel* source = nullptr;
  int32_t index = 0;
  if (!GetTargetDASource_PhotometryPgf(s, bit, source, index)) return true;
  if (!ExpandPhotoChannel_36(s, source, text)) return false;
  if (camera) {
    // The wavelength channel is expanded too unless ImagingKind is 5 or Vistrel is set, and then
    // its absence is an error.
    if (Settings_Setup.ImagingKind != 5 && !Settings_Setup.Vistrel) {
      StimChannel* wave = nullptr;
      int32_t waveIndex = 0;
      if (!GetTargetDASource_PhotometryPgf(s, WavelengthBit_PhotometryPgf, wave, waveIndex)) {
        Text(text, "Expand Photo/Imaging channel: wavelength channel not found.");
        return false;
      }
      if (!ExpandPhotoChannel_36(s, wave, text)) return false;
    }
    // ROI channels are built only with imaging; Vistrel alone ends after expansion.
    if (ImagingOn()) return AppendRoiChannels_33(s, source, index, source->PhotoRoiNo, text);
    return true;
  }
  // Each photo channel is checked and linked by index to the expanded source; the first failing
  // check ends the loop with its message.
  for (int32_t i = 1; i <= Count(s); ++i) {
    StimChannel* c = ChannelAt(s, i);
    if (!IsPhotoChannel_Photometry(c)) continue;
    if (!CheckPhotoChannel_78(s, c, checkProperties, true, text)) return false;
    c->LinkChannel = index;
  }
  return true;
}

bool AppendRoiChannels_33(Stimulation* s, StimChannel* camera, int32_t cameraIndex, int32_t rois, StrOut text) {
  bool ratio = false, calcium = false;
  TracesToCreate_Photometry(ratio, calcium);
  // Ratio and calcium traces need segments 3 and 6 both non-zero besides being requested.
  const bool both = DurationNotZero_PhotometryPgf(camera, 3) && DurationNotZero_PhotometryPgf(camera, 6);
  const bool make[5] = {DurationNotZero_PhotometryPgf(camera, 3), DurationNotZero_PhotometryPgf(camera, 6),
                        DurationNotZero_PhotometryPgf(camera, 9), ratio && both, calcium && both};
  // The ROI count is clamped to 0..MaxRois_PhotometryPgf and written back to the camera channel.
  rois = std::clamp(rois, 0, MaxRois_PhotometryPgf);
  camera->PhotoRoiNo = rois;
  const double cycle = GetCycleDuration_PhotometryPgf(s, camera);
  // Channels are filled ROI by ROI, each taking its kinds 11..15 in turn; cursor carries the last
  // channel used between calls.
  int32_t cursor = 0;
  for (int32_t r = 1; r <= rois; ++r)
    for (int32_t k = 0; k < 5; ++k)
      if (make[k] && !AppendRoiChannel_32(s, camera, cameraIndex, cycle, r, 11 + k, cursor, text)) return false;
  // Imaging channels left from a larger set.
  for (int32_t i = cursor + 1; i <= Count(s);) {
    StimChannel* c = ChannelAt(s, i);
    if (!IsImagingChannel_Photometry(c)) {
      ++i;
      continue;
    }
    // Imaging channels after cursor lose their imaging role and input; only those without DA
    // output are deleted, others stay as plain channels. After a deletion i stays and Count(s) is
    // read again.
    c->PhotoIndex = 0, c->AdcChannel = 0, c->AdcMode = 0;
    if (c->DacMode == 0 && PoolTree(s)) {
      void* record = c;
      Delete_Tree(PoolTree(s), record);
    } else {
      ++i;
    }
  }
  return true;
}

bool ExpandImaging_PhotometryPgf(Stimulation* s, StrOut text) {
  const bool done = ExpandPhotoStimuli_37(s, true, text);
  // The editor is refreshed for the sequence on show whether or not expansion succeeded.
  if (s == GetCurrentSequence_PgfDialog()) UpdateEverything_PgfBase(false);
  return done;
}

// ---- the adjustment before a series -----------------------------------------------------------

bool AdjustStimulus_PhotometryPgf(Stimulation* s, StrOut text) {
  Clear_Strings(text);
  if (ImagingOn()) {
    StimChannel* camera = nullptr;
    int32_t index = 0;
    if (!GetTargetDASource_PhotometryPgf(s, CameraBit_PhotometryPgf, camera, index)) return true;
    // Imaging does not resize here: it re-copies the camera's first cycle over existing segments
    // and recomputes every trace's compression from the current cycle.
    CopyFirstCycle(camera);
    const double cycle = GetCycleDuration_PhotometryPgf(s, camera);
    for (int32_t i = 1; i <= Count(s); ++i)
      if (IsImagingChannel_Photometry(ChannelAt(s, i))) SetImagingCompressionFields_30(s, camera, cycle, ChannelAt(s, i));
    // ImagingKind 5 works without a wavelength channel; otherwise its first cycle is re-copied and
    // its absence fails.
    if (Settings_Setup.ImagingKind != 5) {
      StimChannel* wave = nullptr;
      if (!GetTargetDASource_PhotometryPgf(s, WavelengthBit_PhotometryPgf, wave, index)) {
        Text(text, "Imaging: wavelength channel not found.");
        return false;
      }
      CopyFirstCycle(wave);
    }
    return true;
  }
  // Without imaging, photometry is expanded in full on each adjustment, without the properties
  // check.
  if (PhotometryOn()) return ExpandPhotoStimuli_37(s, false, text);
  return true;
}

bool AdjustStimulus_Photometry(Stimulation* s, StrOut text) { return AdjustStimulus_PhotometryPgf(s, text); }
