// Binding the editor's items to the fields of the current sequence, its
// channels, the segments of the current channel and the pool root, with the
// labels and number formats that follow the channel's amplifier mode.
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/CheckStim.h"
#include "acquisition/Continuous.h"
#include "core/Decode.h"
#include "core/Tree.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// The largest finite single-precision value. It is used as the minimum and maximum of drag fields
// that have no range.
constexpr double kNoLimit = 3.402823466385288e38;

DialogRecord& D() { return Dialog_PgfDialog; }

DialogItem* Item(int32_t i) {
  if (!D().items || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }

template <typename T>
T* Child(void* record, int32_t n) {
  return record && n >= 1 && n <= Entries_Tree(record) ? static_cast<T*>(Get_Tree(record, n)) : nullptr;
}

// True for kind 2 and for every kind above 3. Kinds 0, 1 and 3 give false.
bool Edition2OrAbove3() { return ProgramKind_StimBase == 2 || ProgramKind_StimBase > 3; }

// The size comes from the field's type, so the item reads and writes exactly that field's width.
template <typename T>
void Bind(int32_t i, T* variable, bool active) {
  SetItemSized_PgfBase(i, variable, sizeof(T), active);
}
// The item falls back to its own storage. The active flag only selects the colour.
void Unbind(int32_t i, bool active) { SetItemSized_PgfBase(i, nullptr, 0, active); }

// The low byte of a 32-bit source field, which a list of the editor shows.
void BindLowByte(int32_t i, int32_t* field, bool active) {
  SetItemSized_PgfBase(i, LowByteAdr_ModDialogUt(field, 3), 1, active);
}

void SetEnabled(int32_t i, bool on) {
  if (DialogItem* it = Item(i)) it->enabled = on;
}

void SetColour(int32_t i, const RGBColour& colour) {
  if (DialogItem* it = Item(i)) it->backColour = colour;
}

void SetText(int32_t i, const std::string& text) {
  if (DialogItem* it = Item(i)) Assign_Strings(it->text, StrIn::C(text.c_str()));
}

std::string Bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Writes only when the item has storage, which after Unbind is its own.
void SetOwnValue(int32_t i, double value) {
  DialogItem* it = Item(i);
  if (it && it->value) SetItemValueFromReal_ModDialogUt(*it, value, true);
}

void BindText(int32_t i, char* field, int32_t high) {
  if (!Item(i)) return;
  FillEdittextField_ModDialogUt(D(), i, field, high);
  // A null field also clears the text the item shows.
  if (!field) Item(i)->text[0] = 0;
}

bool HasOutput(const StimChannel* c) { return c && c->DacMode != 0; }
bool HasInput(const StimChannel* c) { return c && c->AdcMode != 0; }

// The holding when a segment takes its voltage from it and the channel
// applies the stimulus scale, else the segment's own voltage.
double EndValue(const StimSegment* s, const StimChannel* c) {
  return s->VoltageSource == 1 && (c->StimFlags & 1u) ? c->Holding : s->Voltage;
}

void BindSequenceItems(Stimulation* s, StimChannel* c) {
  Bind(kAutoRange_PgfFill, &s->HTTemplate, s->HTTemplate > 0);
  // Own timing is active only for channels other than 1, because BindSegmentColumns treats channel
  // 1 as the timing channel whatever its flag.
  Bind(162, &c->OwnTime, c->OwnTime && ActiveChnIndex_PgfBase != 1);
  if (Item(162)) EnableItemInList_ModDialogUt(D(), 162, 2, ActiveChnIndex_PgfBase != 1);
  Bind(172, &c->HoldLastSeg, c->HoldLastSeg);
  Bind(163, &c->DacDelay, HasOutput(c));
  Bind(164, &c->AdcDelay, HasInput(c));

  // The conditional break applies only to a sequence that runs
  // continuously: without end, or as sweeps long enough to be processed
  // while they run.
  double length = 0.0;
  bool longSweeps = false, continuous = false;
  WillBeContinuous_Continuous(s, length, longSweeps, continuous);
  // Sweeps long enough to be processed while they run count as continuous here.
  continuous = continuous || longSweeps;
  if (DialogItem* it = Item(159)) {
    if (continuous) {
      uint16_t set = 0;
      uint8_t value = 0;
      // BreakMode 1 to 3 checks list entry bit 1 to 3 and uses the same value. Any other mode
      // checks bit 0 with value 0.
      switch (c->BreakMode) {
        case 1: set = 1u << 1; value = 1; break;
        case 2: set = 1u << 2; value = 2; break;
        case 3: set = 1u << 3; value = 3; break;
        default: set = 1u << 0; value = 0; break;
      }
      // With the conditional break, modes 1 to 3 add bit 5, while other modes show bit 5 alone
      // with value 5. Example: BreakMode 2 gives bits 2 and 5 and value 2.
      if (s->CondBreak) {
        if (c->BreakMode == 0 || c->BreakMode > 3) {
          set = 1u << 5;
          value = 5;
        } else {
          set |= 1u << 5;
        }
      }
      it->part.list.ownSet = set;
      it->part.list.checkSet = &it->part.list.ownSet;
      Unbind(159, s->CondBreak || c->BreakMode != 0);
      // The value goes into the item's own storage, which Unbind has just selected.
      if (it->value) *static_cast<uint8_t*>(it->value) = value;
      Bind(158, &c->BreakLevel, c->BreakMode != 0);
    } else {
      it->part.list.ownSet = 0;
      it->part.list.checkSet = &it->part.list.ownSet;
      // For a sequence that does not run continuously, the break settings are cleared in the
      // sequence and channel themselves.
      s->CondBreak = false;
      c->BreakMode = 0;
      Unbind(159, false);
      Unbind(158, false);
    }
  }
  SetEnabled(158, continuous);
  SetEnabled(159, continuous);

  Bind(171, &c->Holding, true);
  Bind(167, &c->RelXSegment, true);
  Bind(169, &c->RelYSegment, true);
  Bind(157, &c->AmplMode, true);
}

void BindLeakItems(Stimulation* s, StimChannel* c) {
  // With leak items switched off in the settings, the leak items keep their previous binding.
  if (!Settings_Setup.ShowPgfLeaks) return;
  const bool digital = c->DacMode == 2 || c->DacMode == 3;
  const bool any = CheckForLeak_CheckStim(s, !State_StimBase.ShowingReplaySeq);
  // The detail items are shown only when the sequence has leaks, this channel has them on, and its
  // DacMode is neither 2 nor 3.
  if (any && c->LeakOn && !digital) {
    ShowLeakItems(true);
    double lo = 0.0, hi = 0.0;
    GetLeakRange_StimDecode(s, c, lo, hi);
    if (DialogItem* it = Item(177)) {
      // The range text uses the unit letter that SetAmplModeText put on item 177.
      const std::string letter = Bounded(it->unit, sizeof it->unit);
      char a[32] = "", b[32] = "";
      Engineering_Decode(lo, a, 6);
      Engineering_Decode(hi, b, 6);
      SetText(177, "(min / max = " + std::string(a) + letter + " / " + std::string(b) + letter + ")");
    }
    Bind(178, &c->LeakHold, true);
    Bind(186, &c->LeakHoldMode, true);
    Bind(184, &c->LeakAlternate, true);
    Bind(185, &c->AltLeakAverage, true);
  } else {
    ShowLeakItems(false);
    if (DialogItem* it = Item(177)) it->text[0] = 0;
    for (int32_t i : {178, 186, 184, 185}) Unbind(i, false);
  }
  // These four are bound in every case. Only their active colour depends on leaks being present.
  Bind(175, &c->LeakSize, any && c->LeakOn);
  Bind(182, &s->NumberOfLeaks, any);
  Bind(180, &s->LeakDelay, any);
  Bind(174, &s->LeakCompMode, any && c->LeakOn);
}

void BindSequenceFields(Stimulation* s, StimChannel* c) {
  // Items 150 and 151 both edit GapFree.
  Bind(150, &s->GapFree, true);
  Bind(151, &s->GapFree, true);
  std::string name = Bounded(s->EntryName, sizeof s->EntryName);
  SetText(26, name);
  if (DialogItem* it = Item(148)) {
    // The analysis name is shown from the item's own storage, active only when the name is not
    // empty.
    Unbind(148, s->AnalName[0] != 0);
    Assign_Strings(it->text, StrIn::C(Bounded(s->AnalName, sizeof s->AnalName).c_str()));
  }
  Bind(155, &s->SweepInterval, s->SweepInterval > 0.0);
  Bind(153, &s->NoStartWait, !s->NoStartWait);
  Bind(kFiltFactor_PgfFill, &s->FilterFactor, Settings_Setup.AutoFilter && s->FilterFactor > 0.0);
  Bind(154, &s->UseScanRates, s->UseScanRates);
  if (DialogItem* it = Item(153)) {
    // Bit 0 marks continuous redraw. Bits 2 and 3 mark HTTemplate 1 and 2, but only when probes
    // are configured. These marks replace item 153's check set even though its value is bound to
    // NoStartWait.
    uint16_t set = s->NoContRedraw ? 0 : 1u;
    if (Settings_Setup.Probes > 0) {
      if (s->HTTemplate == 1) set |= 1u << 2;
      if (s->HTTemplate == 2) set |= 1u << 3;
    }
    it->part.list.ownSet = set;
    it->part.list.checkSet = &it->part.list.ownSet;
  }
  // The filter items are hidden unless the kind is 2 or automatic filtering is on.
  const bool filterShown = ProgramKind_StimBase == 2 || Settings_Setup.AutoFilter;
  for (int32_t i : {161, kFiltFactor_PgfFill}) {
    if (DialogItem* it = Item(i)) it->hidden = !filterShown;
  }
  SetEnabled(147, s->AnalName[0] != 0);
  Bind(145, &s->NumberSweeps, true);
  Bind(kSampleInt_PgfFill, &s->SampleInterval, true);
  if (DialogItem* it = Item(kSampleInt_PgfFill)) {
    // A lower limit is set only when MinSamplingTime is positive. Otherwise the item keeps its
    // previous minimum.
    if (MinSamplingTime > 0.0) it->minimum = MinSamplingTime;
  }
  Bind(191, &s->ExtTrigger, true);
  SetColour(191, s->ExtTrigger != 0 ? Settings_Setup.ButtonRGB : Settings_Setup.TextLowRGB);
  AddaptScanRate_PgfProcs(s->UseScanRates, true);
  (void)c;
}

// The compression menu of a channel row: marks and the texts of the skip,
// offset and build-instruction entries.
void FillCompressionMenu(int32_t list, StimChannel* c, bool computed) {
  DialogItem* it = Item(list);
  if (!it) return;
  // A list entry maps to a check bit counted from the first checkable entry, or from 2 when none
  // is set. With first = 2, entry 3 gives bit 1, entry 6 bit 4 and entry 11 bit 9, and entries
  // below first give no bit.
  const int32_t first = it->part.list.firstChecked > 0 ? it->part.list.firstChecked : 2;
  auto bit = [first](int32_t entry) { return uint16_t(entry >= first ? 1u << (entry - first) : 0); };
  uint16_t set = 0;
  // CompMode bit 1 marks entry 3 instead of 2. Bit 0, the 4-byte storage, marks entry 6 instead of
  // 5. Bit 2 marks entry 11.
  set |= (c->CompMode & 2u) ? bit(3) : bit(2);
  set |= (c->CompMode & 1u) ? bit(6) : bit(5);
  if (c->CompMode & 4u) set |= bit(11);
  it->part.list.ownSet = set;
  it->part.list.checkSet = &it->part.list.ownSet;
  ChangeListText_ModDialogUt(D(), list, 8,
                             StrIn::C(("Set Skip (Skip = " + std::to_string(c->CompSkip) + ")").c_str()));
  ChangeListText_ModDialogUt(D(), list, 9,
                             StrIn::C(("Set Offset (Offset = " + std::to_string(c->CompOffset) + ")").c_str()));
  const std::string build = Bounded(c->BuildInstruction, sizeof c->BuildInstruction);
  // The build instruction is cut to 77 characters, and "  empty" is shown when there is none.
  ChangeListText_ModDialogUt(D(), list, 16, StrIn::C(build.empty() ? "  empty" : build.substr(0, 77).c_str()));
  // For a computed channel these entries are disabled.
  for (int32_t e : {2, 3, 5, 6, 8, 9, 11, 13}) EnableItemInList_ModDialogUt(D(), list, e, !computed);
}

void BindChannelRows(Stimulation* s) {
  const ProgramSettings& set = Settings_Setup;
  for (int32_t r = 1; r <= 4; ++r) {
    // The row's button is item b, and its fields are b+1 to b+13. Row r shows channel
    // ChnScrollOffset_PgfBase + r.
    const int32_t b = RowBase_PgfFill(r);
    const int32_t n = ChnScrollOffset_PgfBase + r;
    StimChannel* c = Child<StimChannel>(s, n);
    if (c) {
      const bool out = HasOutput(c), in = HasInput(c), computed = c->AdcMode == 4;
      for (int32_t k = 1; k <= 13; ++k) SetColour(b + k, set.TextRGB);
      SetText(b, "Ch-" + std::to_string(n));
      Unbind(b, true);
      // Only the current channel's button is set on.
      SetOwnValue(b, n == ActiveChnIndex_PgfBase ? 1.0 : 0.0);
      SetColour(b + 2, in ? set.TextRGB : set.TextLowRGB);
      Bind(b + 11, &c->ZeroSegment, in || computed);
      SetColour(b + 1, out ? set.TextRGB : set.TextLowRGB);
      Bind(b + 13, &c->LeakOn, out);
      BindText(b + 3, c->AdcUnit, 7);
      SetColour(b + 3, in ? set.TextRGB : set.TextLowRGB);
      Bind(b + 4, &c->CompFactor, in && c->CompFactor > 1);
      Bind(b + 9, &c->LinkChannel, in);
      SetColour(b + 6, in ? set.TextRGB : set.TextLowRGB);
      if (!out) {
        // This writes the channel itself. A channel without output gets stimulus flag bit 0 only
        // when it is channel 1 in program kinds up to 2, and no flags otherwise.
        c->StimFlags = (ProgramKind_StimBase <= 2 && r == 1 && ChnScrollOffset_PgfBase == 0) ? 1u : 0u;
      }
      if (DialogItem* it = Item(b + 12)) {
        // The flag list checks bits straight in the channel's StimFlags, so checking an entry
        // edits the channel. Bit 15 greys the list.
        it->part.list.checkSet = &c->StimFlags;
        SetColour(b + 12, out && !(c->StimFlags & 0x8000u) ? set.TextRGB : set.TextLowRGB);
      }
      Bind(b + 7, &c->StoreAdc, in);
      Bind(b + 8, &c->LeakStore, in && c->LeakStore != 0);
      BindText(b + 10, c->DacUnit, 7);
      SetColour(b + 10, out ? set.TextRGB : set.TextLowRGB);
      // The compression menu is active for computed channels, for channels with a build
      // instruction, and for input channels with compression set.
      const bool compActive = computed || c->BuildInstruction[0] != 0 || (in && (c->CompFactor > 1 || c->CompMode != 0));
      Unbind(b + 5, compActive);
      FillCompressionMenu(b + 5, c, computed);
      // The output and input lists show the channel at once, not only when
      // they are next drawn: the row's commands read both.
      for (int32_t k : {1, 2}) {
        if (DialogItem* it = Item(b + k); it && it->updateProc) it->updateProc();
      }
    } else {
      // A row past the last channel is greyed and unbound. Its lists and boxes show fixed own
      // values.
      for (int32_t k = 1; k <= 13; ++k) SetColour(b + k, set.TextLowRGB);
      for (int32_t k : {2, 11, 4, 5, 6, 1, 13, 7, 8, 9, 10}) Unbind(b + k, false);
      BindText(b + 3, nullptr, 0);
      BindText(b + 10, nullptr, 0);
      SetText(b, "---");
      Unbind(b, false);
      SetOwnValue(b, 0.0);
      SetOwnValue(b + 1, 9);
      SetOwnValue(b + 2, 17);
      for (int32_t k : {13, 7, 8, 9}) SetOwnValue(b + k, 0.0);
      if (DialogItem* it = Item(b + 12)) {
        it->part.list.ownSet = 0;
        it->part.list.checkSet = &it->part.list.ownSet;
      }
    }
  }
}

// The increment-mode list of a column: its direction as the value, the
// factor kind as its check marks.
void ShowIncMode(int32_t list, uint8_t mode) {
  DialogItem* it = Item(list);
  if (!it) return;
  uint8_t direction = 0;
  uint16_t factors = 0;
  // The stored mode splits into a direction for the list value and factor marks for its check set.
  IncModeToChar_PgfProcs(mode, direction, factors);
  if (it->value) *static_cast<uint8_t*>(it->value) = direction;
  it->part.list.ownSet = factors;
  it->part.list.checkSet = &it->part.list.ownSet;
}

void FormatIncrement(int32_t i, bool engineering) {
  if (!Item(i)) return;
  if (engineering) {
    // Engineering notation with 7 digits, or fixed notation with 2 digits and factor 1000. Both
    // have no range limits.
    FillDragField_ModDialogUt(D(), i, "", Engineering_NumberMode, LongReal_ValueType, 9, 7, 0, -kNoLimit, kNoLimit,
                              1, true, 0);
  } else {
    FillDragField_ModDialogUt(D(), i, "", Fixed_NumberMode, LongReal_ValueType, 9, 2, 0, -kNoLimit, kNoLimit, 1000,
                              true, 0);
  }
}

void BindSegmentColumns(Stimulation* s, StimChannel* c) {
  bool anySine = false, anySquare = false, anyChirp = false;
  // Every segment of the channel is scanned, not only the visible ones, to decide whether the
  // sine, square and chirp items are shown.
  for (int32_t k = 1; k <= Count(c); ++k) {
    const uint8_t cls = Child<StimSegment>(c, k)->SegmentClass;
    anySine |= cls == 3;
    anySquare |= cls == 4;
    anyChirp |= cls == 5;
  }
  // The first visible ramp starts at the end value of the segment to its left. With no segment
  // there (offset 0 gives entry 0, which is null), or when that segment takes the holding, it
  // starts at the holding.
  double start = c->Holding;
  if (StimSegment* left = Child<StimSegment>(c, SegScrollOffset_PgfBase)) {
    if (!(left->VoltageSource == 1 && (c->StimFlags & 1u))) start = left->Voltage;
  }
  const bool timing = c->OwnTime || ActiveChnIndex_PgfBase == 1;
  const bool computed = c->AdcMode == 4;
  const bool voltageOK = HasOutput(c) || (computed && c->AdcChannel == 0 && c->PhotoIndex == 0);
  // Durations of a channel with common timing are those of the channel in
  // the first visible row (the time-defining channel while rows are not
  // scrolled).
  StimChannel* durationChannel = c->OwnTime ? c : Child<StimChannel>(s, ChnScrollOffset_PgfBase + 1);
  if (!durationChannel) durationChannel = c;
  // Once a column has no segment, this turns false. The first empty column keeps its class list
  // enabled so a segment can be added there, and the later columns do not.
  bool enable = true;
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t b = ColumnBase_PgfFill(n);
    const int32_t k = SegScrollOffset_PgfBase + n;
    SetAmplDragFactors(b + 2, c, false);
    SetAmplDragFactors(b + 5, c, true);
    SetEnabled(b + 1, enable);
    SetEnabled(b, enable && timing);
    for (int32_t d : {3, 6, 7, 8, 10, 12}) SetEnabled(b + d, timing);
    for (int32_t v : {2, 4, 5, 9, 11}) SetEnabled(b + v, voltageOK);
    StimSegment* g = Child<StimSegment>(c, k);
    if (g) {
      if (!State_StimBase.ShowingReplaySeq) {
        VoltageParameter_StimDecode(g->Voltage, g->VoltageSource, 0);
        DurationParameter_StimDecode(g->Duration, g->DurationSource);
      }
      if (DialogItem* it = Item(b + 2)) {
        // Segments that take their voltage from the holding are drawn as the holding word rather
        // than as a number.
        it->drawProc = g->VoltageSource == 1 ? TextIsVmembProc_PgfBase() : DrawDragItem_ModDialogIcons;
      }
      Bind(b + 1, &g->SegmentClass, true);
      Bind(b, &g->StoreKind, g->StoreKind != 0);
      Bind(b + 2, &g->Voltage, true);
      BindLowByte(b + 9, &g->VoltageSource, (g->VoltageSource & 0xFF) != 0);
      Bind(b + 11, &g->DeltaVFactor, g->DeltaVFactor != 1.0);
      Bind(b + 5, &g->DeltaVIncrement, g->DeltaVIncrement != 0.0);
      Unbind(b + 8, false);
      Unbind(b + 4, g->DeltaVFactor != 1.0 || g->DeltaVIncrement != 0.0);
      ShowIncMode(b + 4, g->VoltageIncMode);
      // Durations step by the sample interval.
      if (DialogItem* it = Item(b + 3)) it->part.drag.step = s->SampleInterval;
      const double end = EndValue(g, c);
      // For class 1 with scan rates, the stored rate is edited. Otherwise the rate is computed and
      // shown read-only. Example: start -0.08, end 0.02 and duration 0.1 give 1.0. A zero duration
      // gives 0.
      if (g->SegmentClass == 1) {
        if (s->UseScanRates) {
          Bind(b + 8, &g->ScanRate, true);
        } else {
          Unbind(b + 8, true);
          const double rate = g->Duration > 0.0 ? (end - start) / g->Duration : 0.0;
          SetOwnValue(b + 8, std::isfinite(rate) ? rate : 0.0);
        }
      }
      // The next column's ramp starts where this one ends.
      start = end;
    } else {
      enable = false;
      for (int32_t d = 0; d <= 12; ++d) Unbind(b + d, false);
      SetOwnValue(b + 1, 0.0);
      if (DialogItem* it = Item(b + 2)) it->drawProc = DrawDragItem_ModDialogIcons;
    }
    StimSegment* t = Child<StimSegment>(durationChannel, k);
    if (t) {
      Bind(b + 3, &t->Duration, true);
      Bind(b + 7, &t->DeltaTIncrement, t->DeltaTIncrement != 0.0);
      BindLowByte(b + 10, &t->DurationSource, (t->DurationSource & 0xFF) != 0);
      Bind(b + 12, &t->DeltaTFactor, t->DeltaTFactor != 1.0);
      Unbind(b + 6, t->DeltaTFactor != 1.0 || t->DeltaTIncrement != 0.0);
      ShowIncMode(b + 6, t->DurationIncMode);
      // The duration increment uses engineering notation in kind 2, or for a ramp when scan rates
      // are used.
      FormatIncrement(b + 7, ProgramKind_StimBase == 2 || (s->UseScanRates && t->SegmentClass == 1));
    }
  }
  ShowItem(137, anySine);
  ShowItem(138, anySquare);
  ShowItem(140, anyChirp);
  const ProgramSettings& set = Settings_Setup;
  ShowItem(141, (c->StimFlags & 0x80u) && (set.ImagingKind != 0 || set.Vistrel));
  ShowItem(139, (c->StimFlags & 0x10u) && set.PhotoKind != 0);
  ShowItem(173, c->DacMode == 1);
  ShowItem(171, c->DacMode == 1);
  ShowItem(172, c->DacMode >= 1 && c->DacMode <= 3);
}

// Adapts TextIsVmemb to the item draw-procedure type by dropping its result.
void DrawVmemb(int32_t item) { TextIsVmemb(item); }

}  // namespace

ItemProc TextIsVmembProc_PgfBase() { return DrawVmemb; }

void SetItemSized_PgfBase(int32_t i, void* variable, std::size_t size, bool active) {
  DialogItem* it = Item(i);
  // Undefined and text items are left alone.
  if (!it || it->kind == NotKnown_ItemKind || it->kind == Text_ItemKind) return;
  const bool list = it->kind == List_ItemKind || it->kind == FramedList_ItemKind;
  if (variable) {
    FillProcFieldSized_ModDialogUt(D(), i, variable, size, it->executeProc, it->updateProc);
    // Non-list items take the zero mode recorded for their item number.
    if (!list) it->zeroText = ZeroModes_PgfBase[i];
  } else if (list) {
    FillProcFieldSized_ModDialogUt(D(), i, nullptr, 0, it->executeProc, it->updateProc);
  } else if (it->kind != EditText_ItemKind) {
    FillProcFieldSized_ModDialogUt(D(), i, nullptr, 0, it->executeProc, it->updateProc);
    // Other items show zeroed own storage with zero mode 2.
    std::memset(&it->ownValue, 0, sizeof it->ownValue);
    it->zeroText = 2;
  }
  const ProgramSettings& s = Settings_Setup;
  if (active) it->backColour = s.TextRGB;
  else it->backColour = it->kind == CheckBox_ItemKind ? s.HardRGB : s.TextLowRGB;
}

void SetItem_PgfBase(int32_t item, std::nullptr_t, bool active) { SetItemSized_PgfBase(item, nullptr, 0, active); }

void ShowItem(int32_t item, bool visible) {
  DialogItem* it = Item(item);
  // Nothing is done when the visibility is unchanged, so there is no redraw.
  if (!it || it->hidden == !visible) return;
  it->hidden = !visible;
  if (!D().open) return;
  if (visible) UpdateItem_ModDialog(&D(), item);
  else PaintItem_ModDialog(&D(), item, Settings_Setup.BackRGB);
}

// Only the hidden flags change here. The caller redraws.
void ShowLeakItems(bool show) {
  if (DialogItem* it = Item(306)) Assign_Strings(it->text, StrIn::C(show ? "Leak Pulses" : ""));
  for (int32_t i = 174; i <= 186; ++i) {
    if (DialogItem* it = Item(i)) it->hidden = !show;
  }
}

bool TextIsVmemb(int32_t item) {
  DialogItem* it = Item(item);
  // Returns false only for an item that is not defined.
  if (!it) return false;
  Assign_Strings(it->text, StrIn::C(VmembrText_PgfBase));
  DropShadow_ModDialogIcons(item);
  return true;
}

void SetAmplDragFactors(int32_t item, StimChannel* c, bool increment) {
  if (!Item(item) || !c) return;
  struct F {
    uint8_t notation;
    int16_t digits, length;
    double step, minimum, maximum, factor;
    bool fine;
  } f{};
  const bool bit0 = c->StimFlags & 1u, bit4 = c->StimFlags & 0x10u, bit5 = c->StimFlags & 0x20u;
  const uint8_t edition = ProgramKind_StimBase;
  // Precedence runs: DacMode 2 or flag bit 4 gives integers 0 to 65535, with increments from
  // -65536 so steps can go down. DacMode 3 gives -1 to 1. Bit 0 uses the amplifier ranges. Bit 5
  // is unbounded. Everything else is ±10.
  if (c->DacMode == 2 || bit4) {
    f = increment ? F{Integer_NumberMode, 7, 9, 1, -65536, 65535, 1, false}
                  : F{Integer_NumberMode, 7, 9, 1, 0, 65535, 1, true};
  } else if (c->DacMode == 3) {
    f = {Integer_NumberMode, 7, 9, 1, -1, 1, 1, false};
  } else if (bit0 && edition <= 1) {
    if (c->AmplMode == 2 && State_StimBase.AmplKind == 3) f = {Fixed_NumberMode, 2, 10, 10, -kNoLimit, kNoLimit, 0.001, true};
    else if (c->AmplMode == 2) f = {Fixed_NumberMode, 0, 10, 0.001, -kNoLimit, kNoLimit, 1000, true};
    else f = {Fixed_NumberMode, 0, 9, 0.001, -10, 10, 1000, false};
  } else if (bit0) {
    if (c->AmplMode == 2) f = {Engineering_NumberMode, 7, 9, 0, -50, 50, 1, false};
    else f = {Engineering_NumberMode, 7, 9, 0.001, -10, 10, 1, false};
  } else if (bit5) {
    f = {Engineering_NumberMode, 7, 9, 0, -kNoLimit, kNoLimit, 1, false};
  } else {
    f = {Engineering_NumberMode, 7, 9, 0.001, -10, 10, 1, false};
  }
  FillDragField_ModDialogUt(D(), item, "", f.notation, LongReal_ValueType, f.length, f.digits, f.step, f.minimum,
                            f.maximum, f.factor, f.fine, 0);
}

void SetAmplModeText(StimChannel* c) {
  if (!c) return;
  const bool bit0 = c->StimFlags & 1u, bit4 = c->StimFlags & 0x10u;
  const bool mode2 = c->AmplMode == 2;
  std::string vm, h173, h34, h37, h40, h179, unit178, letter;
  bool keepLeak = false;
  // In these kinds the leak label and unit are kept as they are.
  if (bit0 && Edition2OrAbove3()) {
    keepLeak = true;
    if (mode2) {
      vm = "I-init", h173 = "I-initial [A]", h34 = "Current [A]", h37 = "I-fact./incr. [A]", h40 = "Scan Rate [A/s]";
      letter = "I";
    } else {
      vm = "E-init", h173 = "E-initial [V]", h34 = "Potential [V]", h37 = "E-fact./incr. [V]", h40 = "Scan Rate [V/s]";
      letter = "E";
    }
  } else if (bit0) {
    if (mode2) {
      const char* u = State_StimBase.AmplKind == 3 ? "\xB5" "A]" : "pA]";
      vm = "I-memb", h173 = std::string("I-membrane [") + u, h34 = std::string("Current [") + u;
      h37 = std::string("I-fact./incr. [") + u, h40 = "Scan Rate [A/s]", h179 = std::string("Leak Hold [") + u;
      letter = "I";
    } else {
      vm = "V-memb", h173 = "V-membrane [mV]", h34 = "Voltage [mV]", h37 = "V-fact./incr. [mV]", h40 = "Scan Rate [V/s]";
      h179 = "Leak Hold [mV]";
      letter = "V";
    }
  } else if (bit4) {
    char raw[8] = "";
    PhotometryUnit_PgfHooks(StrOut(raw, sizeof raw - 1));
    std::string u = Bounded(raw, sizeof raw), suffix;
    // A leading blank in the unit is dropped inside the brackets, and an empty unit adds no
    // brackets.
    if (!u.empty()) suffix = u[0] == ' ' ? " [" + u.substr(1) + "]" : " [" + u + "]";
    vm = "Resting", h173 = "Wavelength" + suffix, h34 = "Wavelength" + suffix, h37 = "W-fact./incr." + suffix;
    h40 = "Scan Rate", h179 = "Leak Hold";
  } else if (c->DacMode == 2 || c->DacMode == 3) {
    vm = "Holding", h173 = "Amplitude", h34 = "Amplitude", h37 = "fact./incr.", h40 = "Scan Rate [1/s]", h179 = "Leak Hold";
  } else {
    vm = "Holding", h173 = "Voltage [V]", h34 = "Voltage [V]", h37 = "V-fact./incr. [V]", h40 = "Scan Rate [V/s]";
    h179 = "Leak Hold [V]", unit178 = " V", letter = "V";
  }
  Assign_Strings(VmembrText_PgfBase, StrIn::C(vm.c_str()));
  // Outside the template view the initial-value header is marked as display only.
  if (!State_StimBase.ShowingReplaySeq) h173 += "  (display)";
  SetText(173, h173);
  SetText(34, h34);
  SetText(37, h37);
  SetText(40, h40);
  if (!keepLeak) {
    SetText(179, h179);
    if (DialogItem* it = Item(178)) Assign_Strings(it->unit, StrIn::C(unit178.c_str()));
  }
  if (DialogItem* it = Item(177)) Assign_Strings(it->unit, StrIn::C(letter.c_str()));
  if (DialogItem* it = Item(36)) {
    std::string label = Bounded(it->text, sizeof it->text);
    // The first character of item 36's label is replaced by the letter, and with no letter the
    // label is emptied. Example: "V-step" with letter "I" becomes "I-step".
    if (!label.empty()) label = letter.empty() ? std::string() : letter + label.substr(1);
    Assign_Strings(it->text, StrIn::C(label.c_str()));
  }
  SetAmplDragFactors(171, c, false);
  SetAmplDragFactors(178, c, false);
  // The state is remembered so that InitPGFMenu calls this again only after the flags, amplifier
  // mode or view change.
  OldStimToDac_PgfBase = static_cast<int16_t>(c->StimFlags);
  OldAmplMode_PgfBase = c->AmplMode;
  OldShowReplaySeq_PgfBase = State_StimBase.ShowingReplaySeq;
  if (D().open) {
    for (int32_t i : {173, 34, 36, 37, 40}) {
      if (Item(i)) UpdateItem_ModDialog(&D(), i);
    }
  }
}

void InitPGFMenu(Stimulation* sequence) {
  if (!sequence || !D().items) return;
  StimChannel* c = GetCurrentChannel_PgfDialog();
  // While the current sequence has no current channel, the button index steps back. At index 1 the
  // search stops and nothing is bound.
  while (!c) {
    if (--ActiveSeqIndex_PgfBase < 1) {
      ActiveSeqIndex_PgfBase = 1;
      return;
    }
    c = GetCurrentChannel_PgfDialog();
  }
  // The sequence bound is the one the window shows now.
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  if (DialogItem* it = Item(152)) {
    // Item 152 is shown, with value 1, only for a sequence that is not stored.
    const bool notStored = !GetStore_Tree(s);
    it->hidden = !notStored;
    SetOwnValue(152, notStored ? 1.0 : 0.0);
  }
  UpdateSegmClassesList_PgfFill(c->DacMode != 2);
  BindSequenceItems(s, c);
  // The labels are rebuilt only when the channel's flags, amplifier mode or view differ from the
  // last SetAmplModeText call.
  if (c->StimFlags != static_cast<uint16_t>(OldStimToDac_PgfBase) || OldStimToDac_PgfBase < 0 ||
      c->AmplMode != OldAmplMode_PgfBase || State_StimBase.ShowingReplaySeq != OldShowReplaySeq_PgfBase) {
    SetAmplModeText(c);
  }
  BindLeakItems(s, c);
  BindSequenceFields(s, c);
  BindChannelRows(s);
  Bind(189, &s->DataStartTime, s->DataStartSegment > 0);
  Bind(187, &s->DataStartSegment, s->DataStartSegment > 0);
  // The data start segment cannot exceed the current channel's segment count.
  if (DialogItem* it = Item(187)) it->maximum = Count(c);
  BindSegmentColumns(s, c);
  if (PgfPoolRoot_PgfBase) {
    for (int32_t j = 0; j <= 9; ++j) {
      // Pool parameter j is edited by value item 193+2j and name item 194+2j, so items 193 to 212.
      // Names hold up to 31 characters.
      Bind(193 + 2 * j, &PgfPoolRoot_PgfBase->ParamValues[0][j], true);
      if (Item(194 + 2 * j)) FillEdittextField_ModDialogUt(D(), 194 + 2 * j, PgfPoolRoot_PgfBase->ParamNames[j], 31);
    }
  }
  UpdateChecks_PgfProcs();
}
