/*
 * Converts between the flat imaging parameters and a stimulation sequence's camera and wavelength
 * channels, and removes those channels again. Setting rounds every time to the sample interval and
 * derives three gaps. It then writes the camera channel as segment 1 (start wait), followed by one
 * dead-time, exposure and gap triple per exposure at segments 3k+2 to 3k+4, which puts the
 * exposures at 3, 6 and 9. The wavelength channel gets the same durations with wavelength or
 * resting voltages. Reading walks the same layout back and stops at the first missing segment.
 * Channels and segments are created and deleted only through the pool tree, so a sequence outside
 * the pool never gains any.
 */
#include "photometry/ImagingParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Tree.h"
#include "datafile/Stim.h"
#include "dialogs/Alert.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "state/Setup.h"

// Chooses which gap formula ImagingGaps_PhotometryPgf uses.
bool OverlapReadout_PhotometryPgf = true;
int32_t BinningModes_PhotometryPgf = MaxBinningModes_PhotometryPgf;
char BinningLabels_PhotometryPgf[MaxBinningModes_PhotometryPgf][8] = {};

namespace {

// A null record counts 0 entries, so the index checks below also reject missing records.
int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }
StimChannel* ChannelAt(Stimulation* s, int32_t i) {
  return (s && i >= 1 && i <= Count(s)) ? static_cast<StimChannel*>(Get_Tree(s, i)) : nullptr;
}
StimSegment* SegmentAt(StimChannel* c, int32_t n) {
  return (c && n >= 1 && n <= Count(c)) ? static_cast<StimSegment*>(Get_Tree(c, n)) : nullptr;
}
bool HasBit(const StimChannel* c, int32_t bit) { return c && (c->StimFlags & (1u << bit)) != 0; }

// Channels and segments are added to and taken from the pool's tree only.
TreeHandle PoolTree(Stimulation* s) {
  // Null unless the sequence's parent is the pool root; callers then fail creation or skip
  // deletion.
  return s && PgfPoolRoot_PgfBase && GetParent_Tree(s) == PgfPoolRoot_PgfBase ? PgfPoolTree_PgfBase : nullptr;
}

void Alert(bool alerts, const char* text) {
  if (alerts) OK_Alert(StrIn::C(text));
}

// ImagingKind 5 and Vistrel get a camera channel only, with no wavelength channel.
bool ImagingWithoutWavelength() { return Settings_Setup.ImagingKind == 5 || Settings_Setup.Vistrel; }

StimChannel* FindEmptyOrCreateNewChannel_61(Stimulation* s, double resting, bool alerts) {
  StimChannel* c = nullptr;
  int32_t index = 0;
  // The first channel with DacMode 0 is reused as it is, ADC settings included. A channel is
  // appended only when none exists, and only while fewer than MaxChannels_PhotometryPgf are
  // present.
  for (int32_t i = 1; i <= Count(s) && !c; ++i)
    if (ChannelAt(s, i)->DacMode == 0) c = ChannelAt(s, i), index = i;
  if (!c) {
    if (Count(s) >= MaxChannels_PhotometryPgf) {
      Alert(alerts, "Creating imaging channel failed: too many channels");
      return nullptr;
    }
    TreeHandle tree = PoolTree(s);
    c = tree ? static_cast<StimChannel*>(Create_Tree(tree, s)) : nullptr;
    if (!c) {
      Alert(alerts, "Creating imaging channel failed");
      return nullptr;
    }
    FillDefaultChannel_PgfPool(c);
    c->StimFlags = 0, c->AdcMode = 0, c->AdcChannel = 0;
    index = Count(s);
  }
  // Reused and new channels alike get their leak, amplifier and unit settings cleared and the
  // resting level as holding.
  c->DacUnit[0] = 0;
  c->LeakOn = false, c->LeakStore = 0, c->AmplMode = 0, c->HoldLastSeg = false;
  c->Holding = resting;
  // OwnTime is set on every channel except channel 1.
  if (index != 1) c->OwnTime = true;
  return c;
}

StimSegment* FindOrCreateSegment_62(Stimulation* s, StimChannel* c, int32_t n, bool alerts) {
  // An existing segment n keeps its other fields. A missing one is created once, from pool
  // defaults, so callers go through n in ascending order.
  if (StimSegment* seg = SegmentAt(c, n)) return seg;
  TreeHandle tree = PoolTree(s);
  auto* seg = tree ? static_cast<StimSegment*>(Create_Tree(tree, c)) : nullptr;
  if (!seg) {
    Alert(alerts, "Error allocating segment.");
    return nullptr;
  }
  FillDefaultStimSegment_PgfPool(s, seg);
  return seg;
}

// Segment n gets the duration and, when set, the amplitude.
bool Put(Stimulation* s, StimChannel* c, int32_t n, bool setAmplitude, double amplitude, double duration,
         bool alerts) {
  StimSegment* seg = FindOrCreateSegment_62(s, c, n, alerts);
  if (!seg) return false;
  if (setAmplitude) seg->Voltage = amplitude;
  seg->Duration = duration;
  return true;
}

}  // namespace

void InitModule_PhotometryPgf() {
  OverlapReadout_PhotometryPgf = true;
  BinningModes_PhotometryPgf = MaxBinningModes_PhotometryPgf;
  // The default labels are the mode numbers right-aligned in 7 characters; e.g. index 0 gives "
  // 1".
  for (int32_t i = 0; i < MaxBinningModes_PhotometryPgf; ++i)
    std::snprintf(BinningLabels_PhotometryPgf[i], 8, "%7d", int(i + 1));
}

double RoundToSampleInterval_24(double t, double si) {
  // A non-positive or NaN interval leaves t unchanged. A t above 2147483647 intervals is capped
  // there, and one below one interval (or NaN) becomes 0. Otherwise t goes to the nearest
  // multiple; e.g. si 0.0001 and t 0.01234 give 0.0123.
  if (!(si > 0)) return t;
  if (t > 2147483647.0 * si) return 2147483647.0 * si;
  if (!(t >= si)) return 0;
  return std::round(t / si) * si;
}

void ImagingGaps_PhotometryPgf(const double e[3], const double d[3], const double r[3], double cycleTime,
                               double minT, double g[3]) {
  // With overlap, gap i is the readout minus the next exposure and its dead time; when the next
  // exposure is off, exposure 1 counts as next. Without overlap, gap i is the readout minus the
  // next dead time.
  if (OverlapReadout_PhotometryPgf) {
    g[0] = e[1] > 0 ? r[0] - e[1] - d[1] : r[0] - e[0] - d[0];
    g[1] = e[2] > 0 ? r[1] - e[2] - d[2] : r[1] - e[0] - d[0];
    g[2] = r[2] - e[0] - d[0];
    for (int32_t i : {0, 1})
      if (g[i] < minT) g[i] = 0;
  } else {
    g[0] = r[0] - (e[1] > 0 ? d[1] : d[0]);
    g[1] = r[1] - (e[2] > 0 ? d[2] : d[0]);
    g[2] = r[2] - d[0];
    for (int32_t i : {0, 1, 2})
      if (g[i] < minT) g[i] = 0;
  }
  // Example with overlap: e {0.01, 0.02, 0}, d {0.001, 0.001, 0} and r {0.03, 0.03, 0} give g
  // {0.009, 0.019, -0.011}. The total of 0.049 against a cycle time of 0.1 then pads g[2] to
  // 0.040.
  double total = 0;
  for (int32_t i : {0, 1, 2}) total += d[i] + e[i] + g[i];
  // Only g[2] absorbs a longer cycle time; a shorter cycle time changes nothing.
  if (cycleTime > total) g[2] += cycleTime - total;
  if (g[2] < minT) g[2] = 0;
}

bool SetImagingParameters_PhotometryPgf(Stimulation* s, const ImagingParameters_PhotometryPgf& v, bool setWavelengths,
                                        bool alerts) {
  if (!s) return false;
  const double si = s->SampleInterval;
  // Any time not above a thousandth of a sample interval counts as zero.
  const double minT = 0.001 * si;
  const double rest = GetResting_Photometry();
  const double dead = RoundToSampleInterval_24(GetDeadTime_Photometry(), si);
  const double readout = RoundToSampleInterval_24(v.Readout, si);
  const double startWait = RoundToSampleInterval_24(v.StartWait, si);
  double e[3], d[3] = {dead, dead, dead}, r[3] = {readout, readout, readout}, w[3], g[3];
  for (int32_t i = 0; i < 3; ++i) e[i] = RoundToSampleInterval_24(v.Exposure[i], si), w[i] = v.Wavelength[i];
  // Exposure 1 is required. Exposure 2 may be off, and exposure 3 may be on only when exposure 2
  // is. An exposure that is off gets zero dead time and readout and the resting wavelength.
  if (!(e[0] > minT)) {
    Alert(alerts, "Imaging: Exposure Time 1 must be > zero!");
    return false;
  }
  if (!(e[1] > minT)) e[1] = d[1] = r[1] = 0, w[1] = rest;
  if (!(e[2] > minT)) {
    e[2] = d[2] = r[2] = 0, w[2] = rest;
  } else if (e[1] == 0) {
    Alert(alerts, "Imaging: Exposure Time 3 cannot be > zero, if Exposure Time 2 = zero!");
    return false;
  }
  ImagingGaps_PhotometryPgf(e, d, r, v.CycleTime, minT, g);

  StimChannel* camera = nullptr;
  int32_t index = 0;
  // A channel that already carries the camera bit is reused; otherwise an empty or new channel is
  // taken.
  if (!GetTargetDASource_PhotometryPgf(s, CameraBit_PhotometryPgf, camera, index))
    camera = FindEmptyOrCreateNewChannel_61(s, rest, alerts);
  if (!camera) return false;
  camera->PhotoMaxCycles = v.Cycles;
  camera->PhotoSegmentNo = 9;
  camera->OwnTime = true;
  // Replaces all of the channel's flags with the camera bit alone.
  camera->StimFlags = uint16_t(1u << CameraBit_PhotometryPgf);
  camera->DacUnit[0] = 0;
  camera->PhotoAdaptMax = v.Adapt;
  camera->PhotoBinIndex = uint8_t(v.Binning);
  camera->PhotoRowsToRead = v.Rows;
  // The ROI count is clamped to 0..MaxRois_PhotometryPgf.
  camera->PhotoRoiNo = std::clamp(v.Rois, 0, MaxRois_PhotometryPgf);
  GetCameraDac_Photometry(camera);
  // Exposure segments get 5 when DacMode is 1 and 1 otherwise; every other camera segment gets 0.
  const double level = camera->DacMode == 1 ? 5.0 : 1.0;
  // A false return can leave earlier segments already rewritten; nothing is restored.
  if (!Put(s, camera, 1, true, 0, startWait, alerts)) return false;
  for (int32_t k = 0; k < 3; ++k) {
    if (!Put(s, camera, 3 * k + 2, true, 0, d[k], alerts) || !Put(s, camera, 3 * k + 3, true, level, e[k], alerts) ||
        !Put(s, camera, 3 * k + 4, true, 0, g[k], alerts))
      return false;
  }
  // Camera-only imaging succeeds here, without a wavelength channel.
  if (ImagingWithoutWavelength()) return true;

  StimChannel* wave = nullptr;
  if (!GetTargetDASource_PhotometryPgf(s, WavelengthBit_PhotometryPgf, wave, index))
    wave = FindEmptyOrCreateNewChannel_61(s, rest, alerts);
  if (!wave) return false;
  // The wavelength channel copies the camera's adapt and cycle settings but never carries ROIs.
  wave->PhotoAdaptMax = camera->PhotoAdaptMax;
  wave->PhotoMaxCycles = camera->PhotoMaxCycles;
  wave->PhotoSegmentNo = 9;
  wave->PhotoRoiNo = 0;
  wave->StimFlags = uint16_t(1u << WavelengthBit_PhotometryPgf);
  GetFilterDac_Photometry(wave);
  if (!Put(s, wave, 1, true, rest, startWait, alerts)) return false;
  for (int32_t k = 0; k < 3; ++k) {
    // A gap longer than the dead time (e.g. 0.019 against 0.001) always returns the gap segment to
    // the resting wavelength; a shorter gap keeps w[k], and only when setWavelengths is on.
    // Dead-time and exposure voltages change only when setWavelengths is on.
    const bool resting = g[k] > d[k];
    if (!Put(s, wave, 3 * k + 2, setWavelengths, w[k], d[k], alerts) ||
        !Put(s, wave, 3 * k + 3, setWavelengths, w[k], e[k], alerts) ||
        !Put(s, wave, 3 * k + 4, resting || setWavelengths, resting ? rest : w[k], g[k], alerts))
      return false;
  }
  return true;
}

bool GetImagingParameters_PhotometryPgf(Stimulation* s, bool stored, ImagingParameters_PhotometryPgf& p) {
  // Starts from defaults with a 0.1 readout, so a sequence without a camera channel still returns
  // true.
  p = ImagingParameters_PhotometryPgf{};
  if (!s) return false;
  p.Readout = 0.1;
  StimChannel* camera = nullptr;
  int32_t index = 0;
  if (GetTargetDASource_PhotometryPgf(s, CameraBit_PhotometryPgf, camera, index)) {
    p.Adapt = camera->PhotoAdaptMax;
    p.Binning = camera->PhotoBinIndex;
    p.Rows = camera->PhotoRowsToRead;
    p.Cycles = camera->PhotoMaxCycles;
    p.Rois = camera->PhotoRoiNo;
    if (StimSegment* s1 = SegmentAt(camera, 1)) {
      p.StartWait = s1->Duration;
      if (StimSegment* s3 = SegmentAt(camera, 3)) {
        p.Exposure[0] = s3->Duration;
        if (StimSegment* s4 = SegmentAt(camera, 4)) {
          p.DeadTime = GetDeadTime_Photometry();
          // The readout is rebuilt as the dead time plus gap 1 plus exposure 1.
          p.Readout = p.DeadTime + s4->Duration + p.Exposure[0];
          if (StimSegment* s6 = SegmentAt(camera, 6)) {
            p.Exposure[1] = s6->Duration;
            if (StimSegment* s9 = SegmentAt(camera, 9)) {
              p.Exposure[2] = s9->Duration;
              p.CycleTime = GetCycleDuration_PhotometryPgf(s, camera);
            }
          }
        }
      }
    }
  }
  StimChannel* wave = nullptr;
  if (Settings_Setup.ImagingKind != 5 && GetTargetDASource_PhotometryPgf(s, WavelengthBit_PhotometryPgf, wave, index)) {
    // With stored on, the dead time comes from the wavelength channel's segment 2 and the resting
    // level from segment 4's voltage; otherwise the current settings are used.
    if (stored) {
      if (StimSegment* s2 = SegmentAt(wave, 2)) {
        p.DeadTime = s2->Duration;
        if (StimSegment* s4 = SegmentAt(wave, 4)) p.Resting = s4->Voltage;
      }
    } else {
      p.DeadTime = GetDeadTime_Photometry();
      p.Resting = GetResting_Photometry();
    }
    if (StimSegment* s3 = SegmentAt(wave, 3)) {
      p.Wavelength[0] = s3->Voltage;
      if (StimSegment* s6 = SegmentAt(wave, 6)) {
        p.Wavelength[1] = s6->Voltage;
        if (StimSegment* s9 = SegmentAt(wave, 9)) p.Wavelength[2] = s9->Voltage;
      }
    }
  }
  // Vistrel forces zero dead time, resting level and wavelengths and a 0.05 readout, whatever the
  // channels hold.
  if (Settings_Setup.Vistrel) {
    p.DeadTime = p.Resting = 0;
    p.Wavelength[0] = p.Wavelength[1] = p.Wavelength[2] = 0;
    p.Readout = 0.05;
  }
  return true;
}

void RemoveImagingRoiChannels_29(Stimulation* s) {
  TreeHandle tree = PoolTree(s);
  // Walks backwards so deletions do not shift channels not yet visited; channel 1 is never
  // touched.
  for (int32_t i = Count(s); i >= 2; --i) {
    StimChannel* c = ChannelAt(s, i);
    if (!IsImagingChannel_Photometry(c)) continue;
    c->AdcMode = 0, c->AdcChannel = 0, c->PhotoIndex = 0;
    // ROI channels lose their ADC and photo index; only those without DAC output are deleted.
    if (c->DacMode == 0 && tree) {
      void* record = c;
      Delete_Tree(tree, record);
    }
  }
}

void RemoveExcess_40(Stimulation* s, int32_t bit, int32_t keep) {
  TreeHandle tree = PoolTree(s);
  if (!tree) return;
  for (int32_t i = Count(s); i >= 1; --i) {
    StimChannel* c = ChannelAt(s, i);
    // A channel is handled when it has the bit, a photo segment number and DAC output, or when it
    // is a photo channel without DAC output.
    const bool treated = (HasBit(c, bit) && c->PhotoSegmentNo > 0 && c->DacMode != 0) ||
                         (IsPhotoChannel_Photometry(c) && c->DacMode == 0);
    if (!treated) continue;
    // With keep at 0, the channel loses its DAC role. It is deleted when it records nothing;
    // otherwise it keeps one segment.
    if (keep <= 0) {
      c->DacMode = 0, c->StimFlags = 0;
      // A channel that records nothing goes, unless it is the sequence's
      // last channel.
      if (c->AdcMode == 0 && Count(s) > 1) {
        void* record = c;
        Delete_Tree(tree, record);
        continue;
      }
      keep = 1;
    }
    // Deletes from the end until only keep segments remain.
    while (Count(c) > keep) {
      void* last = Get_Tree(c, Count(c));
      Delete_Tree(tree, last);
    }
  }
}

// ROI channels go first; then camera and wavelength channels are cleared or deleted.
void RemoveImaging_PhotometryPgf(Stimulation* s) {
  if (!s) return;
  RemoveImagingRoiChannels_29(s);
  RemoveExcess_40(s, CameraBit_PhotometryPgf, 0);
  RemoveExcess_40(s, WavelengthBit_PhotometryPgf, 0);
}

void DoEnableOverlapReadout_PhotometryPgf(bool on) { OverlapReadout_PhotometryPgf = on; }

void SetBinningLabel_PhotometryPgf(int32_t index, StrIn label) {
  // Indices outside the label table are ignored.
  if (index < 0 || index >= MaxBinningModes_PhotometryPgf) return;
  char* to = BinningLabels_PhotometryPgf[index];
  std::memset(to, 0, 8);
  // Copies at most 7 characters, stopping at a NUL or at label.high; the eighth byte stays 0, so
  // the label stays terminated.
  for (int32_t i = 0; i < 7 && i <= label.high && label.s[i]; ++i) to[i] = label.s[i];
}

void UpdateBinningModes_PhotometryPgf(int32_t count) {
  // Clamped to 1..MaxBinningModes_PhotometryPgf; e.g. 0 gives 1.
  BinningModes_PhotometryPgf = std::clamp(count, 1, MaxBinningModes_PhotometryPgf);
}
