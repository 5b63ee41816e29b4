// The options of a channel row: the stimulus-to-DA flags with their
// exclusions, compression and the build instruction of a computed trace,
// leak pulses, the hardware leak and, in the template view, the link of the
// replayed traces.
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/CheckStim.h"
#include "acquisition/StimGen.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "pgf_editor/PgfProcsLocal.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

using namespace pgf_procs_local;


// Channel n of s, counted from 1; null when s is null or n lies outside 1..Count(s), so callers
// may pass an unchecked row number.
StimChannel* ChannelOf(Stimulation* s, int32_t n) {
  return s && n >= 1 && n <= Count(s) ? static_cast<StimChannel*>(Get_Tree(s, n)) : nullptr;
}

// Puts the active item back to its last value, only while the dialog is open; commands call it
// when they refuse or cancel the user's change.
void Restore() {
  if (D().open) RestoreLastValue_ModDialog(&D());
}

// Falls back to LastSelectedItem_ModDialog when the dialog reports 0 as the active item.
int32_t ActiveItem() {
  const int32_t item = GetActiveItem_ModDialog(&D());
  return item != 0 ? item : LastSelectedItem_ModDialog;
}

// Each channel row spans 14 items counted from item 221, plus the channel scroll offset; e.g. item
// 249 with offset 2 gives 28/14 + 2 = 4. Both s and number are written even when the result is
// null.
StimChannel* RowChannel(int32_t item, Stimulation*& s, int32_t& number) {
  s = GetCurrentSequence_PgfDialog();
  number = (item - 221) / 14 + ChnScrollOffset_PgfBase;
  return ChannelOf(s, number);
}

// The trace number of a channel: the channels up to it that record.
int32_t GetTraceIndex(Stimulation* s, StimChannel* c) {
  // A channel that does not record still gets the count of recording channels before it: for
  // AdcMode 1, 0, 2 the three channels get 1, 1 and 2. The result is 0 only when c is not in s or
  // no recording channel comes up to it.
  int32_t n = 0;
  for (int32_t k = 1; k <= Count(s); ++k) {
    StimChannel* other = ChannelOf(s, k);
    if (other->AdcMode >= 1 && other->AdcMode <= 4) ++n;
    if (other == c) return n;
  }
  return 0;
}

// Edits the build instruction; an instruction with an unknown option is
// shown again with "Repeat" and "Cancel".
void EditTraceMath(Stimulation* s, StimChannel* c) {
  // The template view never edits, nor does a channel with no recording channel up to and
  // including it.
  if (State_StimBase.ShowingReplaySeq || GetTraceIndex(s, c) < 1) return;
  char work[128];
  // The terminator at 127 makes the working copy a C string even when the stored instruction fills
  // all 128 bytes.
  std::memcpy(work, c->BuildInstruction, sizeof work);
  work[127] = 0;
  for (;;) {
    // Cancelling the editor leaves BuildInstruction as it was.
    if (!EditBigString_Alert("Build Instructions for Trace:", work, true)) return;
    TrimName_PgfProcs(work);
    std::string error;
    // An empty instruction skips the check and is stored, which clears the build instruction.
    if (work[0] != 0) error = TraceMathError_PgfHooks(s, c, StrIn::C(work));
    if (error.empty()) {
      std::memcpy(c->BuildInstruction, work, sizeof work);
      return;
    }
    // Choice 1, "Repeat", reopens the editor with the rejected text still in work; any other
    // answer drops the edit.
    if (Choice_Alert(StrIn::C(error.c_str()), "Repeat", "Cancel", "", 1) != 1) return;
  }
}

}  // namespace

void DoSetStimID_PgfProcs() {
  if (Dragging()) return;
  const int32_t item = ActiveItem();
  Stimulation* s = nullptr;
  int32_t number = 0;
  StimChannel* c = RowChannel(item, s, number);
  DialogItem* it = Item(item);
  if (!c || !it || !it->part.list.checkSet) return;
  // The clicked check set is read before Restore resets the item, so the click's choice survives
  // the restore.
  const uint16_t chosen = *it->part.list.checkSet;
  Restore();
  const uint16_t before = c->StimFlags;
  uint16_t set = chosen;
  // Only bits in the low byte that the click turned on count as added; e.g. before 0x01 and chosen
  // 0x21 give added 0x20.
  const uint16_t added = uint16_t(chosen & ~before & 0xFF);
  // Bit 7 always excludes bit 4, whichever bit was added.
  if (set & 0x80u) set &= uint16_t(~0x10u);
  auto drop = [&set](std::initializer_list<int> bits) {
    for (int b : bits) set &= uint16_t(~(1u << b));
  };
  // Only the first added bit in the order 0, 5, 3, 4, 6 decides what is dropped; e.g. adding bit 5
  // drops bits 0 and 4. Adding bit 0 when ProgramKind_StimBase is 3 drops bit 0 itself, which
  // undoes the click.
  if (added & 1u) {
    if (ProgramKind_StimBase == 3) drop({0});
    drop({5, 4});
  } else if (added & (1u << 5)) {
    drop({0, 4});
  } else if (added & (1u << 3)) {
    drop({4, 6});
  } else if (added & (1u << 4)) {
    drop({0, 5, 3, 6});
  } else if (added & (1u << 6)) {
    drop({3, 4});
  }
  // When any rule changed the set, bit 15 is cleared as well.
  if (set != chosen) set &= uint16_t(~0x8000u);
  c->StimFlags = set;
  // Channel 1 never gets OwnTime here; any other channel gets it when bit 7 or bit 4 is set.
  const bool first = number == 1;
  if ((set & 0x80u) && !first) c->OwnTime = true;
  // Bit 4 turns the channel's leak off and sets its DA unit to "nm".
  if (set & 0x10u) {
    c->LeakOn = false;
    Assign_Strings(c->DacUnit, "nm");
    if (!first) c->OwnTime = true;
  }
}

void UpdateAllStimID_PgfProcs() {
  // Redraws item 12 past the base of each of the four channel rows, only where that item is
  // defined and the dialog is open.
  for (int32_t r = 1; r <= 4; ++r) {
    if (Item(RowBase_PgfFill(r) + 12) && D().open) UpdateItem_ModDialog(&D(), RowBase_PgfFill(r) + 12);
  }
}

void DoSetCompMode_PgfProcs() {
  if (Dragging()) return;
  const int32_t item = ActiveItem();
  Stimulation* s = nullptr;
  int32_t number = 0;
  StimChannel* c = RowChannel(item, s, number);
  DialogItem* it = Item(item);
  if (!c || !it) return;
  // The template view refuses every change and shows the old value again.
  if (State_StimBase.ShowingReplaySeq) {
    Restore();
    return;
  }
  // A missing check set counts as empty, so no branch acts and only the clamps below run.
  const uint16_t set = it->part.list.checkSet ? *it->part.list.checkSet : 0;
  auto has = [set](int b) { return (set & (1u << b)) != 0; };
  // Only the first matching branch acts: bits 6 and 7 ask for skip or offset, bit 11 resets to no
  // skip and no offset with CompMode 1 for AdcMode 4 and 0 otherwise, bits 13 or 14 edit the build
  // instruction, bits 0 and 1 toggle the 2 bit of CompMode, bits 3 and 4 toggle its 1 bit.
  if (has(6)) {
    c->CompSkip = Number_Alert("Points to skip:", c->CompSkip);
  } else if (has(7)) {
    c->CompOffset = Number_Alert("Compression Offset:", c->CompOffset);
  } else if (has(11)) {
    c->CompSkip = 0;
    c->CompOffset = 0;
    c->CompMode = c->AdcMode == 4 ? 1 : 0;
  } else if (has(13) || has(14)) {
    EditTraceMath(s, c);
  } else if (has(0) && has(1)) {
    // The 2 bit is always cleared when set, but is set only for inputs whose AdcMode is neither 2
    // nor 3.
    if (c->CompMode & 2u) {
      c->CompMode &= uint16_t(~2u);
    } else if (c->AdcMode == 2 || c->AdcMode == 3) {
      WriteAlertLine_TermIO(" ## Cannot compute mean for digital inputs! ## ");
    } else {
      c->CompMode |= 2u;
    }
  } else if (has(3) && has(4)) {
    c->CompMode ^= 1u;
  }
  // Keeps CompFactor ≥ 1, 0 ≤ CompSkip < CompFactor and CompOffset ≥ -CompSkip; e.g. factor 4 with
  // skip 6 becomes skip 3, and an offset of -5 then becomes -3.
  if (c->CompFactor < 1) c->CompFactor = 1;
  if (c->CompSkip < 0) c->CompSkip = 0;
  if (c->CompSkip >= c->CompFactor) {
    c->CompSkip = c->CompFactor - 1;
    WriteAlertLine_TermIO(" ## Skip must be < Compression! ## ");
  }
  if (c->CompOffset < -c->CompSkip) {
    c->CompOffset = -c->CompSkip;
    WriteAlertLine_TermIO(" ## Offset must be >= -Skip! ## ");
  }
  // Runs after every branch, including the reset, so the 4 bit of CompMode always follows bit 9 of
  // the list.
  if (has(9)) c->CompMode |= 4u;
  else c->CompMode &= uint16_t(~4u);
}

void DoSetLeakOn_PgfProcs() {
  const int32_t item = ActiveItem();
  // The relevant DA is set from the clicked item before the row's channel is looked up.
  SetRelevantDac_PgfProcs(item);
  Stimulation* s = nullptr;
  int32_t number = 0;
  StimChannel* c = RowChannel(item, s, number);
  if (!c) return;
  // Turning the leak on stores leaks; when the sequence has no leaks yet it gets 4, with a leak
  // size of 1.0 for DacMode 2 or 3 and 0.25 for others.
  if (c->LeakOn) {
    c->LeakStore = 1;
    if (s->NumberOfLeaks <= 0) {
      s->NumberOfLeaks = 4;
      c->LeakSize = (c->DacMode == 2 || c->DacMode == 3) ? 1.0 : 0.25;
    }
  } else {
    c->LeakStore = 0;
  }
  // Runs whether the leak was turned on or off, with the channel's new state.
  SetDigitalLeaks_CheckStim(s, c->LeakOn, true);
}

void SetNoLeaks_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  // now holds the value just typed. Restore brings back the old value so it can be read, then the
  // typed value, with negatives raised to 0, is written back.
  const int32_t now = s->NumberOfLeaks;
  Restore();
  const int32_t before = s->NumberOfLeaks;
  s->NumberOfLeaks = now < 0 ? 0 : now;
  // Only a change from some leaks to none clears every channel; e.g. 4 → -2 stores 0 and turns
  // LeakOn and LeakStore off in all channels.
  if (before > 0 && s->NumberOfLeaks == 0) {
    for (int32_t n = 1; n <= Count(s); ++n) {
      ChannelOf(s, n)->LeakOn = false;
      ChannelOf(s, n)->LeakStore = 0;
    }
  }
}

void SetLeakComp_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  // Acts only on a finished selection (mode 3) and only when LeakCompMode is 1.
  if (!s || GetSelectionMode_ModDialog() != 3 || s->LeakCompMode != 1) return;
  // The factor is the interval in 5 µs steps, rounded; e.g. 20 µs gives 4. A factor of 1 or less,
  // or a running test pulse, leaves everything unchanged.
  const double factor = std::round(s->SampleInterval / 5e-6);
  if (!(factor > 1.0) || State_StimBase.TestPulseMode != 0) return;
  bool first = false;
  if (!Check_CheckStim(GetCurrentTree(), s, first, true, false)) {
    Restore();
    return;
  }
  // Each analog DA (DacMode 1 or 2) and analog AD (AdcMode 1 or 2) counts once; any number of
  // digital channels counts as one more on its side.
  int32_t outputs = 0, inputs = 0;
  bool digitalOut = false, digitalIn = false;
  for (int32_t n = 1; n <= Count(s); ++n) {
    StimChannel* c = ChannelOf(s, n);
    if (c->DacMode == 1 || c->DacMode == 2) ++outputs;
    if (c->DacMode == 3) digitalOut = true;
    if (c->AdcMode == 1 || c->AdcMode == 2) ++inputs;
    if (c->AdcMode == 3) digitalIn = true;
  }
  outputs += digitalOut ? 1 : 0;
  inputs += digitalIn ? 1 : 0;
  if (outputs > 1 || inputs > 2) {
    OK_Alert("Hardware leak allows only 1 input and 2 output channels.");
    Restore();
    return;
  }
  const double old = s->SampleInterval;
  s->SampleInterval = 5e-6;
  const double nearest = NearestSampleInterval_StimGen(s);
  // The nearest interval the sampler offers must lie within 0.5 µs of 5 µs; otherwise the old
  // interval is put back.
  if (std::fabs(nearest - 5e-6) > 5.000000000000001e-7) {
    OK_Alert("Hardware leak: 5\xB5s sampling interval could not be set.");
    s->SampleInterval = old;
    Restore();
    return;
  }
  // On success the interval stays at 5 µs, and each recording channel's factor, skip and offset
  // are multiplied by the factor; e.g. 20 µs gives 4, and a CompFactor of 2 becomes 8.
  const int32_t n = int32_t(factor);
  for (int32_t k = 1; k <= Count(s); ++k) {
    StimChannel* c = ChannelOf(s, k);
    if (c->AdcMode == 0) continue;
    c->CompFactor *= n;
    c->CompSkip *= n;
    c->CompOffset *= n;
  }
}

void DoSetLink_PgfProcs() {
  // Links are set only in the template view and only on a finished selection (mode 3).
  if (!State_StimBase.ShowingReplaySeq || GetSelectionMode_ModDialog() != 3) return;
  const int32_t item = ActiveItem();
  Stimulation* s = nullptr;
  int32_t number = 0;
  StimChannel* c = RowChannel(item, s, number);
  if (!c) return;
  const int32_t link = c->LinkChannel;
  const int32_t id = GetTraceIndex(s, c);
  if (id <= 0) return;
  // The link must name an existing channel 1..Count(s); any other value is shown back as the old
  // one.
  if (link >= 1 && link <= Count(s)) {
    SetReplayLink_PgfHooks(id, link);
  } else {
    Restore();
  }
}
