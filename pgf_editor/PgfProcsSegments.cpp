// The segment columns' commands: a class chosen for a segment, inserting,
// duplicating and deleting segments (in every channel with common timing
// at once), appending from an empty column, paging the columns and the two
// increment-mode lists.
#include <cmath>
#include <string>
#include <vector>

#include "acquisition/CheckStim.h"
#include "core/Tree.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "pgf_editor/PgfProcsLocal.h"
#include "state/StimBase.h"

namespace {

using namespace pgf_procs_local;


void Restore() {
  if (D().open) RestoreLastValue_ModDialog(&D());
}

int32_t ActiveItem() {
  const int32_t item = GetActiveItem_ModDialog(&D());
  return item != 0 ? item : LastSelectedItem_ModDialog;
}

// The channels that follow the time-defining channel, from the last to the
// first.
std::vector<StimChannel*> CommonTimingChannels(Stimulation* s) {
  std::vector<StimChannel*> out;
  for (int32_t n = Count(s); n >= 1; --n) {
    auto* c = Child<StimChannel>(s, n);
    // Channel 1 is always included, even with OwnTime set; other channels only without it.
    if (!c->OwnTime || n == 1) out.push_back(c);
  }
  return out;
}

// Channel 1 always counts as common timing.
bool CommonTiming(Stimulation* s, StimChannel* c) { return !c->OwnTime || Child<StimChannel>(s, 1) == c; }

bool CheckAfterChange(Stimulation* s, bool first) {
  if (!CheckingEnabled_PgfBase) return true;
  // Only a first check passes and updates FirstCheck_PgfBase; other checks pass a local false.
  // With checking disabled, every change passes.
  bool flag = first ? FirstCheck_PgfBase : false;
  const bool ok = CheckStim_PgfHooks(GetCurrentTree(), s, flag, true, false);
  if (first) FirstCheck_PgfBase = flag;
  return ok;
}

void SetWaveDefaults(Stimulation* s, StimChannel* c, StimSegment* g) {
  if (!g) return;
  switch (g->SegmentClass) {
    case 3:
      // Defaults fill in only when the parameter is unset (not above 0, which also catches NaN).
      // The sine and square cycle take the segment's duration.
      if (!(c->SineCycle > 0.0)) {
        c->SineCycle = g->Duration;
        c->SineAmplitude = 0.01;
        c->SineCycleMode = 0;
        c->SineAmplSource = 0;
      }
      break;
    case 4:
      if (!(c->SquareCycle > 0.0)) {
        c->SquareCycle = g->Duration;
        c->SquarePosAmplitude = 0.01;
        c->SquareNegAmplitude = 0.0;
        c->SquareDurFactor = 0.0;
        c->SquareStepIncrement = 0.0;
        c->SquareCycleMode = 0;
        c->SquarePosSource = 0;
        c->SquareNegSource = 0;
      }
      break;
    case 5:
      if (!(c->ChirpAmplitude > 0.0)) {
        c->ChirpAmplitude = 0.01;
        c->ChirpSkip = 0;
        c->ChirpKind = 0;
        c->ChirpAmplSource = 0;
      }
      break;
    default:
      break;
  }
  (void)s;
}

bool AllowContinuousSegment(Stimulation* s, StimChannel* c, int32_t k) {
  // A continuous segment must be the channel's last one.
  if (k < Count(c)) {
    Restore();
    OK_Alert("Continuous segment must be last one!");
    return false;
  }
  // A continuous first segment allows no stimulation: a single-channel sequence loses its DA mode,
  // while a sequence with several channels is refused.
  if (k == 1 && c->DacMode != 0) {
    if (Count(s) == 1) {
      c->DacMode = 0;
    } else {
      Restore();
      OK_Alert("No stimulation possible in a template with only continuous segment!");
      return false;
    }
  }
  if (k == 1) {
    if (auto* g = Child<StimSegment>(c, 1)) {
      // A short continuous first segment is lengthened to the smaller of 86400 s and 2.5e8 sample
      // intervals; e.g. 1e-4 s gives 25000 s.
      if (g->Duration < DefPageWidth_StimDecode(s)) {
        double d = 86400.00000000001;
        const double limit = 2.5e8 * s->SampleInterval;
        if (limit < d) d = limit;
        g->Duration = d;
      }
    }
  }
  return true;
}

bool AllowDuplicate(StimSegment* g) {
  if (!g) return false;
  if (g->SegmentClass == 2) {
    Beep_Alert();
    OK_Alert("There cannot be more than one continuous segment !");
    return false;
  }
  return true;
}

bool InsertSegmentInChannel(Stimulation* s, StimChannel* c, int32_t k, bool duplicate, uint8_t cls) {
  if (cls == 2 && !AllowContinuousSegment(s, c, k)) return false;
  // No segment may follow a continuous segment at k-1.
  if (auto* before = Child<StimSegment>(c, k - 1); before && before->SegmentClass == 2) {
    Beep_Alert();
    OK_Alert("Cannot append a segment after a continuous segment!");
    return false;
  }
  StimSegment* source = nullptr;
  StimSegment* g = nullptr;
  const bool existing = k >= 1 && k <= Count(c);
  if (existing) {
    source = Child<StimSegment>(c, k);
    // Inserting at k pushes the old segment to k+1, so the source is looked up again there.
    g = static_cast<StimSegment*>(Insert_Tree(PgfPoolTree_PgfBase, c, k));
    source = Child<StimSegment>(c, k + 1);
  } else {
    // Appending duplicates the channel's last segment.
    if (duplicate) source = Child<StimSegment>(c, Count(c));
    g = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c));
  }
  if (!g) return false;
  if (duplicate && source) {
    // A copy keeps the new record's Mark; everything else comes from the source.
    const int32_t mark = g->Mark;
    *g = *source;
    g->Mark = mark;
  } else {
    FillDefaultStimSegment_PgfPool(s, g);
    // Class 7 means "no class": the default segment keeps its class.
    if (cls < 7) g->SegmentClass = cls;
  }
  // With scan rates, a plain class-1 insert clears the timing of the segment it pushed to k+1.
  if (!duplicate && cls == 1 && existing && s->UseScanRates) {
    if (auto* moved = Child<StimSegment>(c, k + 1)) {
      moved->Duration = 0.0;
      moved->DeltaTFactor = 1.0;
      moved->DeltaTIncrement = 0.0;
      moved->ScanRate = 0.0;
    }
  }
  if (cls == 5) CheckChirpChannel_PgfHooks(s, c, true);
  return true;
}

bool InsertSegmentInSequence(Stimulation* s, StimChannel* c, int32_t k, bool duplicate, uint8_t cls) {
  if (!s || !c) return false;
  if (CommonTiming(s, c)) {
    // Every channel is asked before any changes, so that a refusal leaves
    // the common-timing channels with equal segment counts.
    for (StimChannel* other : CommonTimingChannels(s)) {
      if (auto* before = Child<StimSegment>(other, k - 1); before && before->SegmentClass == 2) {
        Beep_Alert();
        OK_Alert("Cannot append a segment after a continuous segment!");
        return false;
      }
    }
    for (StimChannel* other : CommonTimingChannels(s)) {
      // Only the clicked channel gets the chosen class; the others get class 0, except for
      // continuous segments, which every channel gets.
      const uint8_t own = (other == c || cls == 2) ? cls : 0;
      if (!InsertSegmentInChannel(s, other, k, duplicate, own)) return false;
    }
  } else if (!InsertSegmentInChannel(s, c, k, duplicate, cls)) {
    return false;
  }
  return CheckAfterChange(s, true);
}

bool DeleteSegmentFromSequence(Stimulation* s, StimChannel* c, StimSegment* g) {
  if (!s || !c || !g) return false;
  StimChannel* timing = GetChannelTimeSource_StimDecode(c);
  // The channel that sets the timing, or c itself, must keep at least one segment.
  if (Count(timing ? timing : c) <= 1) {
    OK_Alert("You cannot delete all segments of a Stimulus channel!");
    return false;
  }
  // Segment k is removed in every common-timing channel that has one, or only in c when it has its
  // own timing.
  const int32_t k = GetEntry_Tree(g);
  auto remove = [k](StimChannel* channel) {
    if (void* record = Child<StimSegment>(channel, k)) Delete_Tree(PgfPoolTree_PgfBase, record);
  };
  if (CommonTiming(s, c)) {
    for (StimChannel* other : CommonTimingChannels(s)) remove(other);
  } else {
    remove(c);
  }
  return CheckAfterChange(s, false);
}

bool InsertSegmentByIndex(Stimulation* s, StimChannel* c, int32_t at, int32_t from) {
  StimSegment* source = Child<StimSegment>(c, from);
  if (!source) {
    OK_Alert("Error finding Segment");
    return false;
  }
  auto* g = static_cast<StimSegment*>(Insert_Tree(PgfPoolTree_PgfBase, c, at));
  if (!g) {
    OK_Alert("Error creating Segment");
    return false;
  }
  // Inserting at or before from shifts the source one up; e.g. at 3 with from 5 copies from 6.
  source = Child<StimSegment>(c, from + (at <= from ? 1 : 0));
  const int32_t mark = g->Mark;
  *g = *source;
  g->Mark = mark;
  (void)s;
  return true;
}

int32_t ParseCount(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Text without a number gives 0; values are held to ±1e9.
  if (end == text) return 0;
  return v > 1000000000 ? 1000000000 : v < -1000000000 ? -1000000000 : int32_t(v);
}

void InsertMultipleSegsInSequence(Stimulation* s, StimChannel* c, int32_t k) {
  char many[16] = "0", often[16] = "0";
  if (!Edit2Strings_Alert("Consecutive Segments to duplicate:\r     How many", many, "     How often", often)) return;
  const int64_t h = ParseCount(many), t = ParseCount(often);
  // Zero or negative counts do nothing; more than 100 segments need confirming.
  if (h <= 0 || t <= 0) return;
  if (h * t > 100 && !YesNo_Alert("Are you sure you want to insert more than 100 segments?", false)) return;
  // The first and last segments of the block, k and k+h-1, must exist.
  if (!Child<StimSegment>(c, k) || !Child<StimSegment>(c, int32_t(k + h - 1))) {
    OK_Alert("You cannot duplicate non-existent Segments");
    return;
  }
  const std::vector<StimChannel*> channels = CommonTiming(s, c) ? CommonTimingChannels(s)
                                                                : std::vector<StimChannel*>{c};
  for (int64_t round = 0; round < t; ++round) {
    for (int64_t j = 0; j < h; ++j) {
      for (StimChannel* other : channels) {
        // Each step inserts at k a copy of the block's last segment, so the block grows in front
        // of itself: A B with h 2 and t 1 becomes A B A B. Every common-timing channel gets each
        // step before the next.
        if (!InsertSegmentByIndex(s, other, k, int32_t(k + h - 1))) {
          // A failed insert disables checking and stops the remaining steps.
          CheckingEnabled_PgfBase = false;
          return;
        }
      }
    }
  }
}

void TryScrollSeg(int32_t kind) {
  StimChannel* c = GetCurrentChannel_PgfDialog();
  const int32_t n = Count(c);
  const int32_t before = SegScrollOffset_PgfBase;
  switch (kind) {
    // Five columns scroll at a time, and the offset stays within 0..n-5; e.g. with 12 segments,
    // right goes 0 → 5 → 7, and end also gives 7.
    case 0: SegScrollOffset_PgfBase = std::max(0, SegScrollOffset_PgfBase - 5); break;
    case 1:
      if (n >= 6) SegScrollOffset_PgfBase = std::min(SegScrollOffset_PgfBase + 5, n - 5);
      break;
    case 2: SegScrollOffset_PgfBase = 0; break;
    case 3:
      if (n > 5) SegScrollOffset_PgfBase = n - 5;
      break;
    default: break;
  }
  if (SegScrollOffset_PgfBase == before || !D().open) return;
  for (int32_t col = 1; col <= 6; ++col) {
    const int32_t b = ColumnBase_PgfFill(col);
    if (DialogItem* it = Item(b + 13)) {
      // Each of the six columns is relabelled with its segment number; offset 5 labels column 1 as
      // 6.
      Assign_Strings(it->text, StrIn::C(std::to_string(col + SegScrollOffset_PgfBase).c_str()));
      UpdateItem_ModDialog(&D(), b + 13);
    }
    if (Item(b)) UpdateItem_ModDialog(&D(), b);
  }
}

void DoSetIncMode(bool durationSide) {
  if (Dragging()) return;
  const int32_t item = ActiveItem();
  StimChannel* c = GetCurrentChannel_PgfDialog();
  StimSegment* g = Child<StimSegment>(c, (item - 33) / 14 + SegScrollOffset_PgfBase);
  DialogItem* it = Item(item);
  if (!g || !it || !it->value) return;
  uint8_t& mode = durationSide ? g->DurationIncMode : g->VoltageIncMode;
  uint8_t d = 0;
  uint16_t f = 0;
  // The mode splits into the list choice d and the increment check set f.
  IncModeToChar_PgfProcs(mode, d, f);
  const uint8_t e = *static_cast<uint8_t*>(it->value);
  const uint16_t set = it->part.list.checkSet ? *it->part.list.checkSet : f;
  // A new choice e sets the mode: 5 maps to 10, and an increment check adds 5, or 1 for 10; e.g. 2
  // with the check gives 7, and 5 gives 11.
  if (e != d) {
    uint8_t m = e == 5 ? 10 : e;
    if (set & 2u) m = uint8_t(m + (m == 10 ? 1 : 5));
    mode = m;
  } else if (set != f) {
    // With the same choice, only the check changed: turning it on maps 0–4 to 5–9 and 10 to 11,
    // turning it off undoes that.
    const bool toIncrement = (set & 2u) && !(f & 2u);
    if (toIncrement) {
      if (mode <= 4) mode = uint8_t(mode + 5);
      else if (mode == 10) mode = 11;
    } else {
      if (mode >= 5 && mode <= 9) mode = uint8_t(mode - 5);
      else if (mode == 11) mode = 10;
    }
  }
}

}  // namespace

void DoInsertDelete_PgfProcs() {
  // Acts only on a finished selection (mode 3).
  if (GetSelectionMode_ModDialog() != 3) return;
  const int32_t item = ActiveItem();
  Stimulation* s = GetCurrentSequence_PgfDialog();
  StimChannel* c = GetCurrentChannel_PgfDialog();
  DialogItem* it = Item(item);
  if (!s || !c || !it || !it->value) return;
  const uint8_t v = *static_cast<uint8_t*>(it->value);
  // Each segment column spans 14 items counted from item 33, plus the segment scroll offset.
  const int32_t k = (item - 33) / 14 + SegScrollOffset_PgfBase;
  StimSegment* g = Child<StimSegment>(c, k);
  StimSegment* looked = nullptr;
  // A value below 7 on an existing segment changes its class; 2 (continuous) passes the continuous
  // rules first and is given to segment k of every common-timing channel.
  if (g && v < 7) {
    if (v == 2) {
      if (!AllowContinuousSegment(s, c, k)) return;
      if (CommonTiming(s, c)) {
        for (StimChannel* other : CommonTimingChannels(s)) {
          if (auto* o = Child<StimSegment>(other, k)) {
            o->SegmentClass = 2;
            if (s->UseScanRates) {
              o->DeltaTFactor = 1.0;
              o->DeltaTIncrement = 0.0;
              o->ScanRate = 0.0;
            }
          }
        }
      }
    }
    if (s->UseScanRates) {
      if (v == 2) {
        g->DeltaTFactor = 1.0;
        g->DeltaTIncrement = 0.0;
        g->ScanRate = 0.0;
      } else if (v == 1 && k >= 2) {
        Restore();
        if (g->SegmentClass != 1) {
          g->Duration = 0.0;
          g->DeltaTFactor = 1.0;
          g->DeltaTIncrement = 0.0;
          g->ScanRate = 0.0;
        }
        g->SegmentClass = 1;
      }
    }
    if (v == 5) CheckChirpChannel_PgfHooks(s, c, true);
    looked = g;
  } else {
    // Values 7 to 11 edit the structure: 7 inserts, 8 duplicates, 9 deletes, 10 duplicates
    // several, 11 deletes several. A class value up to 5 on an empty column appends a segment of
    // that class.
    Restore();
    switch (v) {
      case 7: InsertSegmentInSequence(s, c, k, false, 7); break;
      case 8:
        if (AllowDuplicate(g)) InsertSegmentInSequence(s, c, k, true, 7);
        break;
      case 9:
        if (g) DeleteSegmentFromSequence(s, c, g);
        break;
      case 10:
        if (AllowDuplicate(g)) InsertMultipleSegsInSequence(s, c, k);
        break;
      case 11:
        if (g) {
          int32_t count = Number_Alert("Segments to delete:\r    How many", 0);
          bool ok = true;
          // Segment k is deleted count times as later ones move up; it stops at the first failed
          // delete or missing segment.
          while (count > 0 && ok) {
            StimSegment* now = Child<StimSegment>(c, k);
            ok = now && DeleteSegmentFromSequence(s, c, now);
            --count;
          }
        }
        break;
      default:
        if (!g && v <= 5) InsertSegmentInSequence(s, c, k, false, v);
        break;
    }
    // After a structural change, wave defaults apply to the channel's last segment.
    looked = Child<StimSegment>(c, Count(c));
    // The column's items pointed into the segments deleted now: they are
    // bound again before anything (the chosen list first) is redrawn.
    if (g && (v == 9 || v == 11)) InitAll_PgfBase(s, false, false);
  }
  SetWaveDefaults(s, c, looked);
}

bool DoCheckStore_PgfProcs() {
  const int32_t item = ActiveItem();
  Stimulation* s = GetCurrentSequence_PgfDialog();
  StimChannel* c = GetCurrentChannel_PgfDialog();
  if (!s || !c) return false;
  // k is the column after the clicked one; only an empty column there gets a new segment, followed
  // by a scroll right.
  const int32_t k = (item - 33) / 14 + 1 + SegScrollOffset_PgfBase;
  if (Child<StimSegment>(c, k)) return false;
  Restore();
  if (!InsertSegmentInSequence(s, c, k, false, 7)) return false;
  TryScrollSeg(1);
  return true;
}

void DoSetVIncMode_PgfProcs() { DoSetIncMode(false); }
void DoSetTIncMode_PgfProcs() { DoSetIncMode(true); }
void DoLeftSegScroll_PgfProcs() { TryScrollSeg(0); }
void DoRightSegScroll_PgfProcs() { TryScrollSeg(1); }
void DoBeginSegScroll_PgfProcs() { TryScrollSeg(2); }
void DoEndSegScroll_PgfProcs() { TryScrollSeg(3); }
