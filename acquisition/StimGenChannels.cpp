// The channel lists, delays and interval limits of StimGen.
#include "acquisition/StimGen.h"

#include "core/Tree.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "datafile/StimHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The most entries either list holds; Enter drops any further code once 22 distinct codes are
// listed, so later channels then get no offset and keep a delay of 0.
constexpr int32_t kListEntries = 22;
constexpr int16_t kDigitalOutEntry = 8;
constexpr int16_t kDigitalInEntry = 16;

// Channels are the sequence's tree children from index 1; a null result marks the end, which is
// how every channel loop here stops.
StimChannel* ChannelAt(Stimulation* sequence, int32_t i) {
  return static_cast<StimChannel*>(Get_Tree(sequence, i));
}

// Keeps the list free of duplicates and in first-appearance order, so a list index is also the
// index into the offset arrays filled by GetOffsets_Tanq.
void Enter(int16_t* list, int32_t& count, int16_t code) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == code) return;
  if (count < kListEntries) list[count++] = code;
}

// Returns the index of code in the list, or -1 when it is absent; callers then leave the delay at
// 0.
int32_t Position(const int16_t* list, int32_t count, int16_t code) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == code) return i;
  return -1;
}

// DacMode or AdcMode 2 and 3 count as digital and mode 1 as analog; other modes enter no list.
bool DigitalOut(const StimChannel* c) { return c->DacMode == 2 || c->DacMode == 3; }
bool DigitalIn(const StimChannel* c) { return c->AdcMode == 2 || c->AdcMode == 3; }

// The sequence's distinct DA outputs (analog by DacChannel, every digital
// output as entry 8) and AD inputs (analog by AdcChannel, every digital
// input as entry 16), in channel order; virtual channels enter nothing.
struct ChannelLists {
  int32_t daCount;
  int32_t adCount;
  int16_t da[kListEntries];
  int16_t ad[kListEntries];
};

// Counts are reset before the null check, so a null sequence yields empty lists. Example: channels
// with DA 0 analog, DA 3 digital and DA 0 analog again give da = {0, 8} and daCount = 2.
void FillChannelInfo(Stimulation* sequence, ChannelLists& lists) {
  lists.daCount = 0;
  lists.adCount = 0;
  if (!sequence) return;
  for (int32_t i = 1;; ++i) {
    StimChannel* c = ChannelAt(sequence, i);
    if (!c) break;
    if (c->AdcMode == 1)
      Enter(lists.ad, lists.adCount, c->AdcChannel);
    else if (DigitalIn(c))
      Enter(lists.ad, lists.adCount, kDigitalInEntry);
    if (c->DacMode == 1)
      Enter(lists.da, lists.daCount, c->DacChannel);
    else if (DigitalOut(c))
      Enter(lists.da, lists.daCount, kDigitalOutEntry);
  }
}

}  // namespace

// Returns the physical channel count for the sequence's DA and AD lists, stores the list sizes in
// the sequence and gives each channel its DA and AD delay; for a null sequence it returns 0 with
// minInterval at MinSamplingTime.
int32_t GetChannelInfo_StimGen(Stimulation* sequence, bool keepInterval, double& minInterval) {
  minInterval = MinSamplingTime;
  if (!sequence) return 0;
  ChannelLists lists{};
  FillChannelInfo(sequence, lists);
  sequence->ActualDacChannels = lists.daCount;
  sequence->ActualAdcChannels = lists.adCount;
  const int32_t physical = PhysicalChannels_Tanq(lists.daCount, lists.adCount);

  double daOffsets[kListEntries] = {};
  double adOffsets[kListEntries] = {};
  const double own = sequence->SampleInterval;
  double interval = own;
  if (!GetOffsets_Tanq(physical, lists.daCount, lists.adCount, lists.da, lists.ad, interval, daOffsets,
                       adOffsets)) {
    for (double& d : daOffsets) d = 0.0;
    for (double& d : adOffsets) d = 0.0;
  } else if (keepInterval) {
    sequence->SampleInterval = interval;
  }
  if (!keepInterval) sequence->SampleInterval = own;

  for (int32_t i = 1;; ++i) {
    StimChannel* c = ChannelAt(sequence, i);
    if (!c) break;
    // Delays are cleared first, so a channel whose code is not in a list, or which has no DA or AD
    // use, ends with 0.
    c->DacDelay = 0.0;
    c->AdcDelay = 0.0;
    if (c->DacMode == 1 || DigitalOut(c)) {
      const int32_t k = Position(lists.da, lists.daCount, DigitalOut(c) ? kDigitalOutEntry : c->DacChannel);
      if (k >= 0) c->DacDelay = daOffsets[k];
    }
    int16_t entry = -1;
    // An AdcMode 4 channel for which IsLockInChannel_StimHooks holds takes the AD offset of the
    // AdcChannel of the channel at its LinkChannel index.
    if (c->AdcMode == 4 && IsLockInChannel_StimHooks(c)) {
      StimChannel* link = ChannelAt(sequence, c->LinkChannel);
      if (link) entry = link->AdcChannel;
    } else if (DigitalIn(c)) {
      entry = kDigitalInEntry;
    } else if (c->AdcMode == 1) {
      entry = c->AdcChannel;
    }
    if (entry < 0) continue;
    const int32_t k = Position(lists.ad, lists.adCount, entry);
    if (k >= 0) c->AdcDelay = adOffsets[k];
    // With compression, the AD delay grows by g sample intervals. Example: CompFactor 4, CompSkip
    // 1, CompOffset 0 and bit 2 of CompMode set give g = 1 + 3 / 2 = 2.
    if (c->CompFactor >= 2) {
      int32_t g = c->CompOffset + c->CompSkip;
      if (c->CompMode & 2) g += (c->CompFactor - c->CompSkip) / 2;
      c->AdcDelay += sequence->SampleInterval * g;
    }
  }

  const uint8_t board = Settings_Setup.ADBoard;
  // Both named board kinds keep MinSamplingTime; any other board multiplies it by the physical
  // channel count, e.g. 3 channels give 3 × MinSamplingTime.
  minInterval = board == LoxarH_BoardKind || board == LoxarD_BoardKind ? MinSamplingTime
                                                                        : MinSamplingTime * physical;
  if (ProgramKind_StimBase <= 1 && sequence->HTTemplate != 0) minInterval /= 10.0;
  return physical;
}

// Asks GetIntervalAndCompression_Tanq which interval the hardware gives for these channel lists,
// without changing the sequence. It returns 0 for a null sequence and the sequence's own interval
// when the call fails; step and compression are discarded.
double NearestSampleInterval_StimGen(Stimulation* sequence) {
  if (!sequence) return 0.0;
  ChannelLists lists{};
  FillChannelInfo(sequence, lists);
  const int32_t physical = PhysicalChannels_Tanq(lists.daCount, lists.adCount);
  double interval = sequence->SampleInterval;
  double step = 0.0;
  int32_t compression = 1;
  if (!GetIntervalAndCompression_Tanq(physical, lists.daCount, lists.adCount, lists.da, lists.ad, interval, step,
                                      compression))
    return sequence->SampleInterval;
  return interval;
}
