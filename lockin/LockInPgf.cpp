/*
 * A stimulus channel's sine or square wave settings are edited in a small window opened from the
 * pulse-generator editor. PgfExtension takes the editor's current sequence and channel, builds the
 * window once, snapshots the channel for Cancel, binds items to the channel and to the module's
 * own values, and shows it. Item actions write into the channel and recompute points per cycle,
 * actual frequency and total cycles. In lock-in mode with checking on, a frequency or points
 * change adapts the sequence's sample interval instead of the cycle. Done runs the editor's checks
 * and hides the window; Cancel puts the snapshot back.
 */
#include "lockin/LockInPgf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "acquisition/StimGen.h"
#include "control/DialogUt.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "daq/TanqBase.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "lockin/LockIn.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/TraceList.h"
#include "window/TermIO.h"

DialogRecord Dialog_LockInPgf;
// A reference to the editor's flag, so both modules see one value: set when PgfExtension opens the
// window and cleared by DoCancel_LockInPgf and InitModule_LockInPgf; while set, a cancel restores
// the snapshot.
bool& InPgfExtension_LockInPgf = InLockInExtension_PgfHooks;

namespace {

// Indexed by item number, so it holds one slot more than the item count.
DialogItem* Items[kItems_LockInPgf + 1];
// Set at each opening from the editor's current sequence and channel; the helpers below assume
// both are non-null once the window is open.
Stimulation* TheSequence = nullptr;
StimChannel* TheDASource = nullptr;
// The channel's time source; other channels of the sequence that use it with DacMode 1 count as
// lock-in stimuli sharing its timing.
StimChannel* TimeSource = nullptr;
// Chooses whether WaveMode and Cycle refer to the Square* or the Sine* fields of the channel.
bool IsSquareWave = false;
// Copied from the editor state at each opening; while set, edits are refused and checking is not
// offered.
bool ShowingReplaySeq = false;
// Includes the edited channel itself when it qualifies, so a value above 1 means another lock-in
// stimulus shares the sample interval.
int32_t LockInCount = 0;
// The time after which the Check switch may flip its inverted look again.
double BlinkTime = 0.0;
bool Cancelled = false;

// The dialog's own values.
bool checking = false;
// The mode list's entry, 0..2; 2 is lock-in, matching the mode stored in the channel.
uint8_t modeEntry = 0;
// In Hz; 1000 is used at opening when the channel's cycle is not positive.
double requested = 1000.0;
double actual = 0.0;
int32_t totalCycles = 0;
int32_t points = 0;
double posAmpl = 0.0;
double negAmpl = 0.0;
// The low byte of the channel's VChannel; 0 is the theoretical stimulus entry.
uint8_t stimTrace = 0;
// The cycle before the item just changed, for a "Keep".
double lastCycle = 0.0;

// The channel fields a Cancel puts back, taken by SaveForCancel at opening.
struct Saved {
  double vRev, sineCycle, sineAmpl, squareCycle, squarePos, squareNeg, baseIncr, durFactor;
  int32_t skip, average, vChannel;
  uint8_t sineMode, sineSource, squareMode, posSource, negSource;
} saved{};
bool savedValid = false;

DialogRecord& D() { return Dialog_LockInPgf; }
// Every helper that touches an item goes through this, so items not built (V-reversal outside the
// extended program kinds) are skipped silently.
bool Defined(int32_t i) { return D().items && D().items[i] && D().items[i]->kind != NotKnown_ItemKind; }
DialogItem& It(int32_t i) { return *D().items[i]; }
void Redraw(int32_t i) {
  if (D().open && D().showing && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
void Show(int32_t i, bool shown, bool enabled) {
  if (!Defined(i)) return;
  It(i).hidden = !shown;
  It(i).enabled = enabled;
}
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }
// While the dialog's selection mode is 1, the item actions below return without changing the
// channel.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }

StimChannel* C() { return TheDASource; }
// A reference, so callers can both read and write the mode of whichever wave kind is edited.
uint8_t& WaveMode() { return IsSquareWave ? C()->SquareCycleMode : C()->SineCycleMode; }
// A square wave may still take its cycle and positive amplitude from the sine fields when the
// lock-in module says so.
bool UseSineParameters() { return !IsSquareWave || UseSineParameters_LockIn(C()); }
double& Cycle() { return UseSineParameters() ? C()->SineCycle : C()->SquareCycle; }
bool AllowChecking() { return !ShowingReplaySeq && !State_StimBase.PgfReadOnly; }
// Zero with no sequence, which makes the point counts below zero instead of dividing by it.
double Interval() { return TheSequence ? TheSequence->SampleInterval : 0.0; }

// ---- amplitude formats -----------------------------------------------------------------------
struct AmplitudeFormat {
  const char* unit;
  uint8_t mode;
  int16_t digits;
  double step, minimum, maximum, scale;
};

// Three cases: output to the amplifier (StimFlags bit 0) with AmplMode 2 outside the extended
// program kinds gives amperes; in the extended kinds it gives pA with scale 1000 or, for other
// modes, mV with scale 1000 and ±10 limits; anything else gives volts, ±10.
AmplitudeFormat Format() {
  const bool toAmplifier = (C()->StimFlags & 1u) != 0;
  const bool extended = ProgramKind_StimBase <= 1;
  if (toAmplifier && C()->AmplMode == 2 && !extended) return {" [A]", Engineering_NumberMode, 7, 1e-16, -20, 20, 1};
  if (toAmplifier && extended) {
    // The pA limits are float's largest magnitude, so the field is in practice unbounded.
    if (C()->AmplMode == 2) return {" [pA]", Fixed_NumberMode, 0, 0.001, -3.402823466385288e38,
                                    3.402823466385288e38, 1000.0};
    return {" [mV]", Fixed_NumberMode, 1, 0.001, -10, 10, 1000.0};
  }
  return {" [V]", Engineering_NumberMode, 7, 0.0001, -10, 10, 1};
}

void SetLabel(int32_t i, const char* head, const char* unit) {
  if (!Defined(i)) return;
  // The label is truncated to the item's text buffer.
  std::snprintf(It(i).text, sizeof It(i).text, "%s%s", head, unit);
}

// Run at each opening, since the channel and so the unit may differ; labels 26..28 get the same
// unit as their fields.
void AdjustAmplitudeMode() {
  const AmplitudeFormat f = Format();
  for (int32_t i : {PosAmpl_LockInPgf, NegAmpl_LockInPgf, BaseIncr_LockInPgf})
    if (Defined(i))
      FillDragField_ModDialogUt(D(), i, "", f.mode, LongReal_ValueType, 9, f.digits, f.step, f.minimum, f.maximum,
                                f.scale, true, 0);
  SetLabel(26, "Peak Ampl.", f.unit);
  SetLabel(27, "Neg. Ampl.", f.unit);
  SetLabel(28, "Base Incr.", f.unit);
}

// ---- building ----------------------------------------------------------------------------------
void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height, bool macro) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), left, bottom, width, height);
}

// Items with the macro flag set are the ones holding values; the text labels carry it off.
void FillDialog() {
  Define(Mode_LockInPgf, List_ItemKind, "SineMode", "", 6, 18, 271, 14, true);
  Define(StimTrace_LockInPgf, List_ItemKind, "VChannelH", "", 6, 36, 271, 14, true);
  Define(26, Text_ItemKind, "SineAmplH", "Peak Ampl. [V]", 6, 54, 100, 14, false);
  Define(PosAmpl_LockInPgf, Drag_ItemKind, "SineAmpl", "", 110, 54, 90, 14, true);
  Define(PosSource_LockInPgf, List_ItemKind, "PosSource", "", 204, 54, 73, 14, true);
  Define(22, Text_ItemKind, "SineReqFreqH", "Requested Freq.", 6, 72, 100, 14, false);
  Define(ReqFreq_LockInPgf, Drag_ItemKind, "SineReqFreq", "", 110, 72, 90, 14, true);
  Define(23, Text_ItemKind, "SineCycleH", "Actual Frequency", 6, 90, 100, 14, false);
  Define(ActualFreq_LockInPgf, FramedNumber_ItemKind, "SineCycle", "", 110, 90, 90, 14, false);
  Define(25, Text_ItemKind, "SinePointsH", "Points / Cycle", 6, 108, 100, 14, false);
  Define(Points_LockInPgf, Drag_ItemKind, "SinePoints", "", 110, 108, 90, 14, true);
  // The lock-in rows and the square rows share places.
  Define(19, Text_ItemKind, "SineSkipH", "Cycles to Skip", 6, 126, 100, 14, false);
  Define(Skip_LockInPgf, Drag_ItemKind, "SineSkip", "", 110, 126, 90, 14, true);
  Define(27, Text_ItemKind, "NegAmplH", "Neg. Ampl. [V]", 6, 126, 100, 14, false);
  Define(NegAmpl_LockInPgf, Drag_ItemKind, "NegAmpl", "", 110, 126, 90, 14, true);
  Define(NegSource_LockInPgf, List_ItemKind, "NegSource", "", 204, 126, 73, 14, true);
  Define(20, Text_ItemKind, "SineAverageH", "Cycles to Average", 6, 144, 100, 14, false);
  Define(Average_LockInPgf, Drag_ItemKind, "SineAverage", "", 110, 144, 90, 14, true);
  Define(28, Text_ItemKind, "BaseIncrH", "Base Incr.", 6, 144, 100, 14, false);
  Define(BaseIncr_LockInPgf, Drag_ItemKind, "BaseIncr", "", 110, 144, 90, 14, true);
  Define(24, Text_ItemKind, "SineTotCyclesH", "Total Cycles", 6, 162, 100, 14, false);
  Define(TotalCycles_LockInPgf, FramedNumber_ItemKind, "SineTotCycles", "", 110, 162, 90, 14, false);
  Define(29, Text_ItemKind, "DurFactorH", "Pos. Dur. Factor", 6, 162, 100, 14, false);
  Define(DurFactor_LockInPgf, Drag_ItemKind, "DurFactor", "", 110, 162, 90, 14, true);
  if (ProgramKind_StimBase <= 1) {
    Define(21, Text_ItemKind, "SineRevH", "V-reversal [mV]", 6, 180, 100, 14, false);
    Define(VRev_LockInPgf, Drag_ItemKind, "SineRev", "", 110, 180, 90, 14, true);
  }
  Define(Check_LockInPgf, Switch_ItemKind, "SineCheck", "Checking", 6, 202, 80, 16, false);
  Define(Cancel_LockInPgf, Button_ItemKind, "SineCancel", "Cancel", 120, 202, 70, 16, false);
  Define(Done_LockInPgf, Button_ItemKind, "SineDone", "Done", 200, 202, 70, 16, false);
  // Return selects Done and Escape selects Cancel.
  SetCommandKey_ModDialogUt(D(), Done_LockInPgf, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), Cancel_LockInPgf, Character_KeyKind, 27, 0, true, true);
  SetColors_DialogUt(D(), nullptr);
}

// Entries 1 and 2 are "value" and a separator; entries 3..12 are placeholders renamed from the
// pool root's parameter names at each opening.
void SourceList(int32_t i) {
  CreateMenuList_ModDialogUt(D(), i, "");
  AddListItem_ModDialogUt(D(), i, "value");
  AddListItem_ModDialogUt(D(), i, "-");
  for (int32_t k = 1; k <= 10; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "param-%d", static_cast<int>(k));
    AddListItem_ModDialogUt(D(), i, StrIn::C(name));
  }
}

void CreateMenuLists() {
  CreateMenuList_ModDialogUt(D(), Mode_LockInPgf, "");
  AddListItem_ModDialogUt(D(), Mode_LockInPgf, "Use as Simple Sinewave: common frequency");
  AddListItem_ModDialogUt(D(), Mode_LockInPgf, "Use as Simple Sinewave: separate frequency");
  AddListItem_ModDialogUt(D(), Mode_LockInPgf, "Use as LockIn Sinewave");
  CreateMenuList_ModDialogUt(D(), StimTrace_LockInPgf, "");
  AddListItem_ModDialogUt(D(), StimTrace_LockInPgf, "Use Theoretical Stimulus");
  // Entry 1 is the theoretical stimulus, so a trace entry's index lines up with stimTrace values
  // above 0.
  AppendTraceMenuList_TraceBuffer(D(), StimTrace_LockInPgf, false, "Use ");
  SourceList(PosSource_LockInPgf);
  SourceList(NegSource_LockInPgf);
}

// The ten parameter names of the pool root as entries 3..12.
void UpdateSourceList() {
  // Without a pool root the lists keep the names from the last opening.
  StimRoot* root = PgfPoolRoot_PgfBase;
  if (!root) return;
  for (int32_t i : {PosSource_LockInPgf, NegSource_LockInPgf})
    for (int32_t k = 0; k < 10; ++k) {
      // The names are 32 bytes and need not end in a zero, so they go into a zeroed 33-byte
      // buffer.
      char name[33] = {};
      std::memcpy(name, root->ParamNames[k], 32);
      ChangeListText_ModDialogUt(D(), i, 3 + k, StrIn::C(name));
    }
}

// ---- the lock-in timing --------------------------------------------------------------------------
int32_t NumberOfCycles() {
  if (WaveMode() != 2) return 0;
  int32_t total = 0;
  StimChannel* c = C();
  for (int32_t k = 1; k <= Entries_Tree(c); ++k) {
    auto* seg = static_cast<StimSegment*>(Get_Tree(c, k));
    if (seg->SegmentClass == 2 || seg->SegmentClass == 5) continue;
    const double cycle = IsSquareWave ? GetSquareCycleDuration_LockIn(c, seg->Duration)
                                      : GetSineCycleDuration_LockIn(c, seg->Duration);
    if (cycle > 0.0) total += static_cast<int32_t>(std::lround(seg->Duration / cycle));
  }
  return total;
}

// Only class 3 and 4 segments with a positive duration shorter than one cycle are stretched: a
// 0.004 s segment with a 0.01 s cycle becomes 0.01 s; zero-length segments stay as they are. One
// alert covers all of them.
void CheckCycleLength() {
  bool lengthened = false;
  const double cycle = Cycle();
  for (int32_t k = 1; k <= Entries_Tree(C()); ++k) {
    auto* seg = static_cast<StimSegment*>(Get_Tree(C(), k));
    if ((seg->SegmentClass == 3 || seg->SegmentClass == 4) && seg->Duration > 0.0 && seg->Duration < cycle) {
      seg->Duration = cycle;
      lengthened = true;
    }
  }
  if (lengthened) AlertLine("Increased segment length to cycle length!");
}

// The item just changed gets its old value back; a requested frequency
// also takes the cycle back with it.
void RestoreLast() {
  // Read before the restore, which acts on that same record.
  const int32_t item = D().lastValue.item;
  RestoreLastValue_ModDialog(&D());
  // UpdateParams had already replaced the cycle from the requested frequency, so undoing the field
  // alone would leave the new cycle.
  if (item == ReqFreq_LockInPgf || item == Points_LockInPgf) Cycle() = lastCycle;
}

// With checking off nothing is adapted and the check passes. Otherwise the interval is first
// snapped to the nearest one the hardware offers, then checked; a failure switches checking off.
bool CheckSampleInterval() {
  if (!checking) return true;
  TheSequence->SampleInterval = NearestSampleInterval_StimGen(TheSequence);
  bool change = true, fixed = false;
  const bool ok = CheckSampleInterval_CheckStim(TheSequence, true, change, fixed) &&
                  PgfCheck_LockIn(TheSequence, C(), false);
  if (!ok) {
    checking = false;
    Redraw(Check_LockInPgf);
  }
  return ok;
}

void UpdateSampleInterval() {
  // A rejected interval undoes the item just changed and clears the last selected item; the editor
  // is refreshed either way.
  if (!CheckSampleInterval()) {
    RestoreLast();
    LastSelectedItem_ModDialog = 0;
  }
  UpdateEverything_PgfBase(false);
}

// Outside lock-in the interval stays and the frequency follows whole points: a 0.001 s cycle with
// a 30 µs interval gives 33 points and 1/(33·30 µs) ≈ 1010.1 Hz.
void ComputeParams(bool apply) {
  const double interval = Interval();
  double& cycle = Cycle();
  if (WaveMode() != 2) {
    points = interval > 0.0 ? static_cast<int32_t>(std::lround(cycle / interval)) : 0;
    actual = points > 0 && interval > 0.0 ? 1.0 / (points * interval) : 0.0;
    return;
  }
  // In lock-in mode with checking on, the interval is adapted instead. points holds the user's new
  // count after a Points edit, or the old count after a frequency edit, so the points per cycle
  // stay and the interval follows the cycle.
  if (apply && checking) {
    CheckCycleLength();
    // Fewer than one point a cycle counts as one.
    int32_t c = std::max(points, 1);
    // With a recorded stimulus trace the count goes to the nearest multiple of four, at least 4:
    // 49 gives 48, 50 gives 52, 1 gives 4.
    if (stimTrace != 0) c = std::max((c + 2) / 4 * 4, 4);
    const double next = cycle / c;
    // Compared after rounding to millionths, so differences below that do not count as a change.
    const bool differs = std::lround(next * 1e6) != std::lround(interval * 1e6);
    bool keep = false;
    if (LockInCount > 1 && differs) {
      char text[400];
      std::snprintf(text, sizeof text,
                    "The change requires that the sample interval should be adapted. But there are %d LockIn "
                    "stimuli and the modified sample interval may conflict with them. \r\rDo you want to keep the "
                    "previous sample interval or modify it? ",
                    static_cast<int>(LockInCount));
      // Answer 1 is Modify; any other answer keeps the old interval and undoes the change.
      keep = Choice_Alert(StrIn::C(text), "Modify", "Keep", "", 2) != 1;
    }
    if (keep) {
      RestoreLast();
    } else {
      TheSequence->SampleInterval = next;
      points = c;
      UpdateSampleInterval();
    }
  }
  // In lock-in mode the actual frequency is the exact inverse of the cycle; points are then
  // counted against the interval in effect now.
  actual = cycle > 0.0 ? 1.0 / cycle : 0.0;
  const double now = Interval();
  points = now > 0.0 ? static_cast<int32_t>(std::lround(cycle / now)) : 0;
  totalCycles = NumberOfCycles();
  StimChannel* c = C();
  // Skip is held in 0..total-1 and average in 1..total; with total 10, skip 12 becomes 9 and
  // average 15 becomes 10. With total 0 both end at their minimums, skip 0 and average 1.
  if (c->SineSkip >= totalCycles) c->SineSkip = std::max(totalCycles - 1, 0);
  if (c->SineSkip < 0) c->SineSkip = 0;
  if (c->SineAverage > totalCycles) c->SineAverage = totalCycles;
  if (c->SineAverage <= 0) c->SineAverage = 1;
  Redraw(Skip_LockInPgf);
  Redraw(Average_LockInPgf);
}

void UpdateParams(bool apply) {
  if (Tracking()) return;
  // A requested 500 Hz sets a 0.002 s cycle; the old cycle is kept for a "Keep".
  if (apply && requested > 0.0) {
    lastCycle = Cycle();
    Cycle() = 1.0 / requested;
  }
  ComputeParams(apply);
  Redraw(ActualFreq_LockInPgf);
  Redraw(Points_LockInPgf);
  Redraw(TotalCycles_LockInPgf);
  if (checking) {
    UpdateCartoon_PgfBase();
    UpdateAllStimID_PgfProcs();
  }
}

void BindSource() {
  if (Defined(PosSource_LockInPgf))
    FillProcField_ModDialogUt(D(), PosSource_LockInPgf,
                              UseSineParameters() ? &C()->SineAmplSource : &C()->SquarePosSource, nullptr, nullptr);
}

// An entry above 2 is treated as 0. StimFlags bit 3 is set while either the sine or the square
// mode of the channel is lock-in, and cleared otherwise.
void SetSineMode(bool apply) {
  const uint8_t mode = modeEntry <= 2 ? modeEntry : 0;
  WaveMode() = mode;
  if (IsSquareWave)
    C()->ChanFlag2 = mode == 2;
  else
    C()->ChanFlag1 = mode == 2;
  if (C()->SineCycleMode == 2 || C()->SquareCycleMode == 2)
    C()->StimFlags = static_cast<uint16_t>(C()->StimFlags | (1u << 3));
  else
    C()->StimFlags = static_cast<uint16_t>(C()->StimFlags & ~(1u << 3));
  const bool lockIn = mode == 2;
  for (int32_t i : {int32_t(TotalCycles_LockInPgf), 24, int32_t(Skip_LockInPgf), 19, int32_t(Average_LockInPgf), 20}) Show(i, lockIn, lockIn);
  Show(VRev_LockInPgf, lockIn, lockIn);
  Show(21, lockIn, lockIn);
  Show(Check_LockInPgf, lockIn && AllowChecking(), lockIn && AllowChecking());
  const bool freq = mode != 1;
  for (int32_t i : {int32_t(ReqFreq_LockInPgf), 22, int32_t(Points_LockInPgf), 25, int32_t(ActualFreq_LockInPgf), 23}) Show(i, freq, freq);
  const bool square = IsSquareWave && mode != 2;
  // The negative amplitude is editable only when a duration factor is in use and below 1.
  const bool negative = UseDurationFactor_LockIn(C()) && C()->SquareDurFactor < 1.0;
  Show(DurFactor_LockInPgf, square, square);
  Show(29, square, square);
  Show(NegAmpl_LockInPgf, square, square && negative);
  Show(27, square, square);
  Show(NegSource_LockInPgf, square, square && negative);
  Show(BaseIncr_LockInPgf, IsSquareWave && mode != 2, IsSquareWave && mode != 2);
  Show(28, IsSquareWave && mode != 2, IsSquareWave && mode != 2);
  // A square wave in lock-in mode has no base increment.
  if (IsSquareWave && mode == 2) C()->SquareStepIncrement = 0.0;
  // The stimulus trace list is shown in lock-in mode but enabled only with LMode 4 and calibration
  // 2.
  const bool traceOn = Settings_Setup.LockIn.LockIn_LMode == 4 && Settings_Setup.LockIn.LockIn_Calibration == 2;
  Show(StimTrace_LockInPgf, lockIn, lockIn && traceOn);
  BindSource();
  UpdateParams(apply);
}

// ---- item actions ----------------------------------------------------------------------------------
void DoSetSineMode() {
  // Refused for a stored or read-only template and while tracking.
  if (!AllowChecking() || Tracking()) return;
  SetSineMode(true);
  if (D().open) Update_ModDialog(&D());
  UpdateCartoon_PgfBase();
}
void ParamsChanged() { UpdateParams(true); }
void TraceChosen() {
  if (Tracking()) return;
  // Only the low byte is replaced; the upper bits of VChannel are kept.
  C()->VChannel = (C()->VChannel & ~0xFF) | stimTrace;
  UpdateParams(true);
}

void PosAmplUpdate() {
  posAmpl = IsSquareWave ? GetSquarePosAmplitude_LockIn(C()) : GetSineAmplitude_LockIn(C());
}
void NegAmplUpdate() { negAmpl = GetSquareNegAmplitude_LockIn(C()); }

void SetPosAmpl() {
  if (ShowingReplaySeq || Tracking()) return;
  if (UseSineParameters())
    C()->SineAmplitude = posAmpl;
  else
    C()->SquarePosAmplitude = posAmpl;
  UpdateCartoon_PgfBase();
  // The negative amplitude may mirror the positive one, so its field is drawn again.
  Redraw(NegAmpl_LockInPgf);
}

void SetNegAmpl() {
  if (ShowingReplaySeq || Tracking()) return;
  // Without a duration factor the negative side mirrors the positive amplitude and source, and the
  // typed value is dropped.
  if (UseDurationFactor_LockIn(C())) {
    C()->SquareNegAmplitude = negAmpl;
  } else {
    C()->SquareNegAmplitude = C()->SquarePosAmplitude;
    C()->SquareNegSource = C()->SquarePosSource;
  }
  UpdateCartoon_PgfBase();
}

void SetDurationFactor() {
  if (ShowingReplaySeq || Tracking()) return;
  StimChannel* c = C();
  if (UseDurationFactor_LockIn(c)) {
    const bool below = c->SquareDurFactor < 1.0;
    // Each field keeps its shown state; only its enabled state follows the factor.
    Show(NegAmpl_LockInPgf, !It(NegAmpl_LockInPgf).hidden, below);
    Show(NegSource_LockInPgf, !It(NegSource_LockInPgf).hidden, below);
  } else {
    // Without a duration factor the factor is cleared and the negative side mirrors the positive
    // one, as at opening.
    c->SquareDurFactor = 0.0;
    c->SquareNegAmplitude = c->SquarePosAmplitude;
    c->SquareNegSource = c->SquarePosSource;
    Show(NegAmpl_LockInPgf, !It(NegAmpl_LockInPgf).hidden, false);
    Show(NegSource_LockInPgf, !It(NegSource_LockInPgf).hidden, false);
  }
  Redraw(NegAmpl_LockInPgf);
  Redraw(NegSource_LockInPgf);
  UpdateCartoon_PgfBase();
}

void SetPosSource() {
  if (ShowingReplaySeq || Tracking()) return;
  UpdateCartoon_PgfBase();
  Redraw(PosAmpl_LockInPgf);
}
void SetNegSource() {
  if (ShowingReplaySeq || Tracking()) return;
  UpdateCartoon_PgfBase();
  Redraw(NegAmpl_LockInPgf);
}

void SetAverage() {
  // A changed average can fail the lock-in check; checking is then switched off.
  if (AllowChecking() && checking && !PgfCheck_LockIn(TheSequence, C(), false)) {
    checking = false;
    Redraw(Check_LockInPgf);
  }
  UpdateParams(true);
}

void HandleDone() {
  // Only for lock-in with checking allowed: with checking off the values are recomputed without
  // adapting anything and the editor's checking is disabled before its checks run.
  if (AllowChecking() && WaveMode() == 2) {
    if (!checking) {
      UpdateParams(false);
      CheckingEnabled_PgfBase = false;
    }
    CheckIfSampleMultiple_PgfProcs();
    EnableChecks_PgfProcs();
    UpdateEverything_PgfBase(true);
  }
  D().done = true;
  Cancelled = false;
  Hide_ModDialog(&D());
}

// ---- window procedures ------------------------------------------------------------------------------
// Before an item runs: refused while a protocol or an acquisition runs,
// for a stored or a read-only template; cycles to skip and to average and
// V-reversal always run.
bool ScanItems(int32_t item) {
  StimBaseState& st = State_StimBase;
  if (item == Skip_LockInPgf || item == Average_LockInPgf || item == VRev_LockInPgf) {
    if (!ShowingReplaySeq) st.PgfChanged = true;
    return false;
  }
  if (item == Done_LockInPgf || item == Cancel_LockInPgf || item == 0) return false;
  if (st.ProtocolRunning || st.Acquiring) {
    AlertLine("Cannot modify pgf-templates: still executing or acquiring... ");
    return true;
  }
  if (ShowingReplaySeq) {
    AlertLine("Cannot modify a stored pgf-template.");
    return true;
  }
  if (st.PgfReadOnly) {
    AlertLine("Cannot modify a read-only pgf-template.");
    return true;
  }
  // Toggling the Check switch alone does not mark the template changed.
  if (item != Check_LockInPgf) st.PgfChanged = true;
  return false;
}

void AfterFilterEvent(uint8_t&, uint8_t&, uint8_t&) {
  // While the Check switch is visible and off, it blinks every half second.
  if (!D().showing || !Defined(Check_LockInPgf) || It(Check_LockInPgf).hidden || checking) return;
  const double now = GetTime_RealTime();
  if (!Due_ClockGuard(now, BlinkTime, 0.5)) return;
  BlinkTime = now + 0.5;
  It(Check_LockInPgf).inverted = !It(Check_LockInPgf).inverted;
  Redraw(Check_LockInPgf);
}

// Closing the window acts as Done, not as Cancel.
bool HideDialog(int32_t) {
  HandleDone();
  return true;
}

bool Broadcast(int32_t message) {
  AnswerBroadcast_DialogUt(D(), message, nullptr);
  return true;
}

template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

void Drag(int32_t i, const char* unit, uint8_t mode, int16_t digits, double step, double minimum, double maximum,
          ValueType type, double scale = 1.0) {
  if (Defined(i))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, 9, digits, step, minimum, maximum, scale, true, 0);
}

void FillProcs() {
  // The requested frequency is capped at one sample per cycle of the shortest sampling time; 5 µs
  // gives 200 kHz, and 1 MHz is used when none is known.
  const double maxFreq = MinSamplingTime > 0.0 ? 1.0 / MinSamplingTime : 1e6;
  Drag(ReqFreq_LockInPgf, " Hz", Engineering_NumberMode, 7, 0.01, 0.01, maxFreq, LongReal_ValueType);
  Drag(ActualFreq_LockInPgf, " Hz", Engineering_NumberMode, 7, 0.0, -1e300, 1e300, LongReal_ValueType);
  Drag(Points_LockInPgf, "", Integer_NumberMode, 0, 1, 0, 1000000, LongInt_ValueType);
  Drag(TotalCycles_LockInPgf, "", Integer_NumberMode, 0, 1, 0, 1000000, LongInt_ValueType);
  Drag(Skip_LockInPgf, "", Integer_NumberMode, 0, 1, 0, 9998.999999999998, LongInt_ValueType);
  Drag(Average_LockInPgf, "", Integer_NumberMode, 0, 1, 1, 9998.999999999998, LongInt_ValueType);
  Drag(DurFactor_LockInPgf, "", Fixed_NumberMode, 3, 0.001, 0, 1, LongReal_ValueType);
  // V-reversal is shown with scale 1000, matching its [mV] label.
  Drag(VRev_LockInPgf, "", Fixed_NumberMode, 1, 0.001, -10, 10, LongReal_ValueType, 1000.0);
  Bind(Check_LockInPgf, &checking, ParamsChanged);
  Bind(Mode_LockInPgf, &modeEntry, DoSetSineMode);
  Bind(ReqFreq_LockInPgf, &requested, ParamsChanged);
  Bind(ActualFreq_LockInPgf, &actual, nullptr);
  Bind(TotalCycles_LockInPgf, &totalCycles, nullptr);
  Bind(Points_LockInPgf, &points, ParamsChanged);
  Bind(PosAmpl_LockInPgf, &posAmpl, SetPosAmpl, PosAmplUpdate);
  Bind(NegAmpl_LockInPgf, &negAmpl, SetNegAmpl, NegAmplUpdate);
  Bind(StimTrace_LockInPgf, &stimTrace, TraceChosen);
  Bind(Done_LockInPgf, static_cast<bool*>(nullptr), HandleDone);
  Bind(Cancel_LockInPgf, static_cast<bool*>(nullptr), DoCancel_LockInPgf);
  // Items 1..18 run their procs when changed.
  for (int32_t i = 1; i <= 18; ++i)
    if (Defined(i)) It(i).executable = true;
  SetProcs_ModDialog(&D(), ScanItems, D().itemProc, D().activateProc, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, AfterFilterEvent, D().updateProc, HideDialog, Broadcast, nullptr);
}

// The items that edit the channel directly.
void BindChannel() {
  StimChannel* c = C();
  Bind(BaseIncr_LockInPgf, &c->SquareStepIncrement, UpdateCartoon_PgfBase);
  Bind(DurFactor_LockInPgf, &c->SquareDurFactor, SetDurationFactor);
  Bind(VRev_LockInPgf, &c->VRev, nullptr);
  Bind(Skip_LockInPgf, &c->SineSkip, ParamsChanged);
  Bind(Average_LockInPgf, &c->SineAverage, SetAverage);
  Bind(NegSource_LockInPgf, &c->SquareNegSource, SetNegSource);
  if (Defined(PosSource_LockInPgf)) It(PosSource_LockInPgf).executeProc = SetPosSource;
}

// Taken at opening before any item runs, so Cancel returns to the values the window was opened
// with.
void SaveForCancel() {
  StimChannel* c = C();
  saved = {c->VRev,        c->SineCycle,       c->SineAmplitude,    c->SquareCycle,
           c->SquarePosAmplitude, c->SquareNegAmplitude, c->SquareStepIncrement, c->SquareDurFactor,
           c->SineSkip,    c->SineAverage,     c->VChannel,         c->SineCycleMode,
           c->SineAmplSource, c->SquareCycleMode, c->SquarePosSource, c->SquareNegSource};
  savedValid = true;
}

void RestoreSaved() {
  if (!savedValid || !C()) return;
  StimChannel* c = C();
  c->VRev = saved.vRev;
  c->SineCycle = saved.sineCycle;
  c->SineAmplitude = saved.sineAmpl;
  c->SquareCycle = saved.squareCycle;
  c->SquarePosAmplitude = saved.squarePos;
  c->SquareNegAmplitude = saved.squareNeg;
  c->SquareStepIncrement = saved.baseIncr;
  c->SquareDurFactor = saved.durFactor;
  c->SineSkip = saved.skip;
  c->SineAverage = saved.average;
  c->VChannel = saved.vChannel;
  c->SineCycleMode = saved.sineMode;
  c->SineAmplSource = saved.sineSource;
  c->SquareCycleMode = saved.squareMode;
  c->SquarePosSource = saved.posSource;
  c->SquareNegSource = saved.negSource;
  // The restored modes decide bit 3 of StimFlags again, as SetSineMode does.
  if (c->SineCycleMode == 2 || c->SquareCycleMode == 2)
    c->StimFlags = static_cast<uint16_t>(c->StimFlags | (1u << 3));
  else
    c->StimFlags = static_cast<uint16_t>(c->StimFlags & ~(1u << 3));
}

// The order matters: the channel is normalised and VChannel cleared before the snapshot, items are
// bound to the channel before values are read from it, and SetSineMode runs without applying so
// opening changes no interval.
bool PgfExtension(bool square) {
  TheSequence = GetCurrentSequence_PgfDialog();
  TheDASource = GetCurrentChannel_PgfDialog();
  if (!TheSequence || !TheDASource) {
    OK_Alert("No valid channel is selected.");
    return false;
  }
  InPgfExtension_LockInPgf = true;
  LastSelectedItem_ModDialog = 0;
  BlinkTime = 0.0;
  TimeSource = GetChannelTimeSource_StimDecode(TheDASource);
  IsSquareWave = square;
  if (!InitDialog_LockInPgf()) {
    OK_Alert("LockIn Parameter dialog not initialized!");
    return false;
  }
  UpdateSourceList();
  StimChannel* c = C();
  if (square && !UseDurationFactor_LockIn(c)) {
    c->SquareDurFactor = 0.0;
    c->SquareNegAmplitude = c->SquarePosAmplitude;
    c->SquareNegSource = c->SquarePosSource;
  }
  SetTitle_ModDialog(&D(), StrIn::C(square ? "Squarewave Parameters" : "Sinewave Parameters"));
  const char* const kind = square ? "Squarewave" : "Sinewave";
  char text[80];
  std::snprintf(text, sizeof text, "Use as Simple %s: common frequency", kind);
  ChangeListText_ModDialogUt(D(), Mode_LockInPgf, 1, StrIn::C(text));
  std::snprintf(text, sizeof text, "Use as Simple %s: separate frequency", kind);
  ChangeListText_ModDialogUt(D(), Mode_LockInPgf, 2, StrIn::C(text));
  std::snprintf(text, sizeof text, "Use as LockIn %s", kind);
  ChangeListText_ModDialogUt(D(), Mode_LockInPgf, 3, StrIn::C(text));
  ShowingReplaySeq = State_StimBase.ShowingReplaySeq;
  LockInCount = 0;
  for (int32_t k = 1; k <= Entries_Tree(TheSequence); ++k) {
    auto* other = static_cast<StimChannel*>(Get_Tree(TheSequence, k));
    // Counts the edited channel too when it qualifies.
    if (other->DacMode == 1 && GetChannelTimeSource_StimDecode(other) == TimeSource) ++LockInCount;
  }
  D().done = false;
  Cancelled = false;
  // Without calibration 2 no stimulus trace can be used, so the channel goes back to the
  // theoretical stimulus.
  if (Settings_Setup.LockIn.LockIn_Calibration != 2) c->VChannel = 0;
  SaveForCancel();
  BindChannel();
  stimTrace = static_cast<uint8_t>(c->VChannel & 0xFF);
  checking = CheckingEnabled_PgfBase && AllowChecking();
  requested = Cycle() > 0.0 ? 1.0 / Cycle() : 1000.0;
  modeEntry = WaveMode() <= 2 ? WaveMode() : 0;
  lastCycle = Cycle();
  ComputeParams(false);
  SetSineMode(false);
  totalCycles = NumberOfCycles();
  // The lock-in entry is offered only while the lock-in option is on.
  EnableItemInList_ModDialogUt(D(), Mode_LockInPgf, 3, Settings_Setup.LockInOn);
  AdjustAmplitudeMode();
  CheckAllValues_ModDialogUt(D());
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  Update_ModDialog(&D());
  return true;
}

}  // namespace

bool SineExtension_LockInPgf() { return PgfExtension(false); }
bool SquareExtension_LockInPgf() { return PgfExtension(true); }

// Built once; later calls return TRUE while the window is open. FALSE when the record or the
// window cannot be set up.
bool InitDialog_LockInPgf() {
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  ProgramSettings& p = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_LockInPgf, true, true, "Sinewave Parameters", "Sinewave",
                                    p.DialogFont, p.DialogFontSize, kItems_LockInPgf, 200, 300, 283, 208, 900))
    return false;
  if (!Initialize_ModDialog(&D(), 2, FillDialog, CreateMenuLists, false, true, false, false, false, "Sinewave") ||
      !D().open || !D().items)
    return false;
  FillProcs();
  StoreAndAlert_ModDialog(&D(), "Sinewave");
  return true;
}

void DoCancel_LockInPgf() {
  // Outside an opening there is no snapshot for this channel, so nothing is restored.
  if (InPgfExtension_LockInPgf) RestoreSaved();
  D().done = true;
  Cancelled = true;
  InPgfExtension_LockInPgf = false;
  if (D().open) Hide_ModDialog(&D());
}

void Shutdown_LockInPgf() {
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
}

void InitModule_LockInPgf() {
  InPgfExtension_LockInPgf = false;
  savedValid = false;
  if (!D().open) ClearRecord_ModDialogUt(D());
}
