/*
 * Runs the chirp parameter dialog of the pulse generator editor on the editor's current channel.
 * PgfExtension_ChirpPgf builds the window once, snapshots the channel's chirp fields, binds the
 * dialog items straight to those fields and shows the dialog. Each item change runs an action that
 * adjusts the dependent fields and then calls Validate, which checks the whole sequence again and
 * may offer to adapt it. ScanItems blocks edits while a protocol runs, while a stored sequence is
 * shown, or while the template is read-only. Done, or hiding the window, clears stale chirp result
 * channels and keeps the edits; Cancel writes the snapshot back.
 */
#include "methods/ChirpPgf.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "control/DialogUt.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "methods/Chirp.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

DialogRecord Dialog_ChirpPgf;
// This is a reference, not a copy: every write here sets InChirpExtension_PgfHooks itself.
bool& InPgfExtension_ChirpPgf = InChirpExtension_PgfHooks;

namespace {

// Sized kItems_ChirpPgf + 1 so that item numbers 1 to kItems_ChirpPgf can index it directly.
DialogItem* Items[kItems_ChirpPgf + 1];
// Set by PgfExtension_ChirpPgf from the editor's current selection; every item action works on
// these two.
Stimulation* TheSequence = nullptr;
StimChannel* TheDASource = nullptr;
// Copied from State_StimBase when the dialog opens; while it is set, edits are refused and no
// checks or rule changes run.
bool ShowingReplaySeq = false;
// The time from which the Checking switch may next flip its inverted look.
double BlinkTime = 0.0;
// The points of the first chirp segment, shown read-only and used by ModeChanged to derive the
// start frequency.
int32_t SegmentPoints = 0;

// Bound to the Checking switch. While it is false, Validate checks nothing and AfterFilterEvent
// blinks the switch.
bool checking = false;
// The dialog's own copy of the amplitude: AmplitudeUpdate fills it from GetAmplitude_Chirp, and
// AmplitudeChanged writes it back to the channel.
double amplitude = 0.0;
// The mode before the latest change, so that ModeChanged sets default frequencies only when the
// mode first becomes spectroscopy.
uint8_t previousMode = 0;

// The eight parameters as the dialog found them.
struct Saved {
  uint8_t mode, source;
  double amplitude, start, end, minPoints;
  int32_t skip;
  bool preChirp;
  uint16_t flags;
} OldChirpParams{};
// True from SaveParams until Done or Cancel; RestoreParams does nothing while it is false, so a
// Cancel after Done changes nothing.
bool savedValid = false;

DialogRecord& D() { return Dialog_ChirpPgf; }
// An item counts only when the array exists, its slot is filled and its kind is set; the helpers
// below skip any other item without a word.
bool Defined(int32_t i) { return D().items && D().items[i] && D().items[i]->kind != NotKnown_ItemKind; }
DialogItem& It(int32_t i) { return *D().items[i]; }
void Redraw(int32_t i) {
  if (D().open && D().showing && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
// Hiding also disables, so a hidden item takes no input.
void Show(int32_t i, bool shown) {
  if (!Defined(i)) return;
  It(i).hidden = !shown;
  It(i).enabled = shown;
}
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }
// The item actions return at once while this holds, so they change no field then.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }
StimChannel* C() { return TheDASource; }
// Checks and automatic rule changes apply only to a live, writable template.
bool AllowChecking() { return !ShowingReplaySeq && !State_StimBase.PgfReadOnly; }
// Zero without a sequence; each caller tests for a positive value before dividing by it.
double Interval() { return TheSequence ? TheSequence->SampleInterval : 0.0; }

// ---- building ----------------------------------------------------------------------------------
void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height, bool macro) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), left, bottom, width, height);
}

// Items 15, 16, 17 and 20 are header texts with no named constant. Each frequency's Drag item and
// its FramedNumber "Show" item share one position, and ModeRules shows only one of each pair.
void FillDialog() {
  Define(Mode_ChirpPgf, List_ItemKind, "ChirpMode", "", 6, 18, 271, 14, true);
  Define(15, Text_ItemKind, "ChirpStartFreqH", "Start Frequency", 6, 36, 110, 14, false);
  Define(StartFreq_ChirpPgf, Drag_ItemKind, "ChirpStartFreq", "", 120, 36, 90, 14, true);
  Define(StartFreqShow_ChirpPgf, FramedNumber_ItemKind, "ChirpStartFreqShow", "", 120, 36, 90, 14, false);
  Define(16, Text_ItemKind, "ChirpEndFreqH", "End Frequency", 6, 54, 110, 14, false);
  Define(EndFreq_ChirpPgf, Drag_ItemKind, "ChirpEndFreq", "", 120, 54, 90, 14, true);
  Define(EndFreqShow_ChirpPgf, FramedNumber_ItemKind, "ChirpEndFreqShow", "", 120, 54, 90, 14, false);
  Define(17, Text_ItemKind, "MinPointsH", "Min. Points / Cycle", 6, 72, 110, 14, false);
  Define(MinPoints_ChirpPgf, Drag_ItemKind, "MinPoints", "", 120, 72, 90, 14, true);
  Define(AmplitudeH_ChirpPgf, Text_ItemKind, "ChirpAmplH", "Amplitude [V]", 6, 90, 110, 14, false);
  Define(Amplitude_ChirpPgf, Drag_ItemKind, "ChirpAmpl", "", 120, 90, 90, 14, true);
  Define(AmplSource_ChirpPgf, List_ItemKind, "AmplSource", "", 214, 90, 63, 14, true);
  Define(SkipH_ChirpPgf, Text_ItemKind, "ChirpSkipH", "Chirps to Skip", 6, 108, 110, 14, false);
  Define(Skip_ChirpPgf, Drag_ItemKind, "ChirpSkip", "", 120, 108, 90, 14, true);
  Define(PreChirp_ChirpPgf, CheckBox_ItemKind, "PreChirp", "Pre-Chirp", 214, 108, 63, 14, true);
  Define(20, Text_ItemKind, "SegPointsH", "Segment Points", 6, 122, 110, 14, false);
  Define(SegPoints_ChirpPgf, FramedNumber_ItemKind, "SegPoints", "", 120, 122, 90, 14, false);
  Define(Check_ChirpPgf, Switch_ItemKind, "SineCheck", "Checking", 6, 140, 80, 16, false);
  Define(Cancel_ChirpPgf, Button_ItemKind, "ChirpCancel", "Cancel", 120, 140, 70, 16, false);
  Define(Done_ChirpPgf, Button_ItemKind, "ChirpDone", "Done", 200, 140, 70, 16, false);
  // Command keys let the keyboard confirm or cancel the dialog as the two buttons do.
  SetCommandKey_ModDialogUt(D(), Done_ChirpPgf, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), Cancel_ChirpPgf, Character_KeyKind, 27, 0, true, true);
  SetColors_DialogUt(D(), nullptr);
}

void CreateMenuLists() {
  // Entry 3 is the one that PgfExtension_ChirpPgf enables only when Settings_Setup.SpectroscopyOn
  // is set; ModeRules treats ChirpKind 2 as spectroscopy.
  CreateMenuList_ModDialogUt(D(), Mode_ChirpPgf, "");
  AddListItem_ModDialogUt(D(), Mode_ChirpPgf, "Linear Chirp");
  AddListItem_ModDialogUt(D(), Mode_ChirpPgf, "Exponential Chirp");
  AddListItem_ModDialogUt(D(), Mode_ChirpPgf, "Spectroscopy Chirp");
  // "value" and "-" take positions 1 and 2, and the ten placeholders fill 3 to 12, which
  // UpdateSourceList renames.
  CreateMenuList_ModDialogUt(D(), AmplSource_ChirpPgf, "");
  AddListItem_ModDialogUt(D(), AmplSource_ChirpPgf, "value");
  AddListItem_ModDialogUt(D(), AmplSource_ChirpPgf, "-");
  for (int32_t k = 1; k <= 10; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "param-%d", static_cast<int>(k));
    AddListItem_ModDialogUt(D(), AmplSource_ChirpPgf, StrIn::C(name));
  }
}

// Each 32-byte parameter name goes into a zeroed 33-byte buffer, so the name ends even when it
// fills all 32 bytes. Position 3 + k matches the placeholders of CreateMenuLists.
void UpdateSourceList() {
  StimRoot* root = PgfPoolRoot_PgfBase;
  if (!root) return;
  for (int32_t k = 0; k < 10; ++k) {
    char name[33] = {};
    std::memcpy(name, root->ParamNames[k], 32);
    ChangeListText_ModDialogUt(D(), AmplSource_ChirpPgf, 3 + k, StrIn::C(name));
  }
}

// ---- rules -------------------------------------------------------------------------------------------
void Validate() {
  // A first pass checks without adapting, and only a failure asks the user; on yes a second pass
  // runs with adapting on. Both checking and CheckingEnabled_PgfBase follow the final result, so a
  // check that still fails turns checking off and the switch starts to blink.
  if (AllowChecking() && checking && TheSequence && C()) {
    bool warn = false;
    bool ok = CheckChannel_Chirp(TheSequence, C(), false);
    if (ok) {
      ok = Check_CheckStim(PgfPoolTree_PgfBase, TheSequence, warn, true, false);
      CheckingEnabled_PgfBase = ok;
    }
    checking = ok;
    if (!ok && YesNo_Alert("Adapt the stimulus to the requirements?", true)) {
      ok = CheckChannel_Chirp(TheSequence, C(), true);
      if (ok) ok = Check_CheckStim(PgfPoolTree_PgfBase, TheSequence, warn, true, true);
      CheckingEnabled_PgfBase = ok;
      checking = ok;
    }
  }
  // The dialog is redrawn even when no check ran, so that values the actions changed show up.
  if (D().open && D().showing) Update_ModDialog(&D());
}

// The shown minimum points of a swept chirp follow its higher frequency.
void ShownMinPoints() {
  // A quadratic (spectroscopy) chirp keeps its own value. For a swept one the value is one cycle
  // of the higher frequency in samples: for example 1000 Hz at 10 µs gives 1 / (1000 × 0.00001) =
  // 100.
  if (!C() || IsQuadratic_Chirp(C())) return;
  const double high = std::fmax(C()->ChirpStartFreq, C()->ChirpEndFreq);
  const double dt = Interval();
  if (high > 0.0 && dt > 0.0) C()->ChirpMinPoints = 1.0 / (high * dt);
}

// For spectroscopy (kind 2) the spectroscopy flag is set and three other flag bits are cleared;
// any other kind above 2 falls back to 0 and loses the flag. Spectroscopy then shows only the
// read-only frequencies, together with Skip and Pre-Chirp; the other modes show editable
// frequencies.
void ModeRules() {
  StimChannel* c = C();
  if (AllowChecking()) {
    if (c->ChirpKind == 2) {
      c->StimFlags = static_cast<uint16_t>((c->StimFlags | kUseForSpectroscopy_Chirp) & ~(0x08u | 0x10u | 0x80u));
    } else {
      if (c->ChirpKind > 2) c->ChirpKind = 0;
      c->StimFlags = static_cast<uint16_t>(c->StimFlags & ~kUseForSpectroscopy_Chirp);
    }
  }
  // Visibility follows IsQuadratic_Chirp, not ChirpKind itself.
  const bool spectroscopy = IsQuadratic_Chirp(c);
  Show(StartFreqShow_ChirpPgf, spectroscopy);
  Show(EndFreqShow_ChirpPgf, spectroscopy);
  Show(StartFreq_ChirpPgf, !spectroscopy);
  Show(EndFreq_ChirpPgf, !spectroscopy);
  Show(Skip_ChirpPgf, spectroscopy);
  Show(SkipH_ChirpPgf, spectroscopy);
  Show(PreChirp_ChirpPgf, spectroscopy);
  Show(Check_ChirpPgf, AllowChecking());
  ShownMinPoints();
  Validate();
}

// ---- item actions ----------------------------------------------------------------------------------
void ModeChanged() {
  // On entering spectroscopy the end frequency becomes half the sampling rate and the start
  // frequency that divided by the segment points. For example, 10 µs and 1000 points give an end
  // of 50 kHz and a start of 50 Hz, with 2 points per cycle.
  if (!AllowChecking() || Tracking()) return;
  StimChannel* c = C();
  if (c->ChirpKind == 2 && previousMode != 2) {
    const double dt = Interval();
    if (dt > 0.0) {
      c->ChirpEndFreq = 1.0 / (2.0 * dt);
      c->ChirpStartFreq = SegmentPoints > 0 ? c->ChirpEndFreq / SegmentPoints : c->ChirpEndFreq;
    }
    c->ChirpMinPoints = 2.0;
  }
  // Kinds above 2 are stored as 0, the same fallback ModeRules uses.
  previousMode = c->ChirpKind <= 2 ? c->ChirpKind : 0;
  ModeRules();
  // Runs after ModeRules so that the editor shows the fields this change set.
  UpdateEverything_PgfBase(false);
}

// For spectroscopy the value is rounded, kept at 2 or more (a value that is no number also becomes
// 2), and passed through GetMultipleOf2_Chirp. For a swept chirp it sets the higher frequency
// instead, the inverse of ShownMinPoints: 20 points at 50 µs gives 1 / (20 × 0.00005) = 1000 Hz.
void MinPointsChanged() {
  if (!AllowChecking() || Tracking()) return;
  StimChannel* c = C();
  if (IsQuadratic_Chirp(c)) {
    double m = std::round(c->ChirpMinPoints);
    if (!(m >= 2.0)) m = 2.0;
    c->ChirpMinPoints = GetMultipleOf2_Chirp(m, 2.0);
  } else {
    const double m = c->ChirpMinPoints, dt = Interval();
    if (m > 0.0 && dt > 0.0) {
      if (c->ChirpEndFreq >= c->ChirpStartFreq)
        c->ChirpEndFreq = 1.0 / (m * dt);
      else
        c->ChirpStartFreq = 1.0 / (m * dt);
    }
  }
  Validate();
}

void AmplitudeUpdate() { amplitude = C() ? GetAmplitude_Chirp(C()) : 0.0; }
// The amplitude goes straight to the channel and the cartoon, without a Validate pass.
void AmplitudeChanged() {
  if (ShowingReplaySeq || Tracking() || !C()) return;
  C()->ChirpAmplitude = amplitude;
  UpdateCartoon_PgfBase();
}
void SourceChanged() {
  if (ShowingReplaySeq || Tracking()) return;
  UpdateCartoon_PgfBase();
  Redraw(Amplitude_ChirpPgf);
}
void Changed() {
  if (Tracking()) return;
  Validate();
}

// Stores the fields in the order of the Saved struct; RestoreParams reads them back field by
// field.
void SaveParams() {
  StimChannel* c = C();
  OldChirpParams = {c->ChirpKind,     c->ChirpAmplSource, c->ChirpAmplitude, c->ChirpStartFreq, c->ChirpEndFreq,
                    c->ChirpMinPoints, c->ChirpSkip,      c->PreChirp,       c->StimFlags};
  savedValid = true;
}

void RestoreParams() {
  if (!savedValid || !C()) return;
  StimChannel* c = C();
  c->ChirpKind = OldChirpParams.mode;
  c->ChirpAmplSource = OldChirpParams.source;
  c->ChirpAmplitude = OldChirpParams.amplitude;
  c->ChirpStartFreq = OldChirpParams.start;
  c->ChirpEndFreq = OldChirpParams.end;
  c->ChirpMinPoints = OldChirpParams.minPoints;
  c->ChirpSkip = OldChirpParams.skip;
  c->PreChirp = OldChirpParams.preChirp;
  c->StimFlags = OldChirpParams.flags;
}

// Any chirp result channel whose DA source is missing or lacks the spectroscopy flag has its ADC
// channel, mode and build instruction zeroed. A last check then runs without adapting and without
// asking; a failure only marks the sequence as not valid.
void HandleDone() {
  if (AllowChecking() && TheSequence) {
    bool removed = false;
    for (int32_t i = 1; i <= Entries_Tree(TheSequence); ++i) {
      auto* ch = static_cast<StimChannel*>(Get_Tree(TheSequence, i));
      if (!IsChirpChannel_Chirp(ch)) continue;
      StimChannel* source = GetChannelDASource_StimDecode(ch, TheSequence);
      if (!source || (source->StimFlags & kUseForSpectroscopy_Chirp) == 0) {
        ch->AdcChannel = 0;
        ch->AdcMode = 0;
        std::memset(ch->BuildInstruction, 0, sizeof ch->BuildInstruction);
        removed = true;
      }
    }
    if (removed) UpdateEverything_PgfBase(false);
    if (checking && C()) {
      bool warn = false;
      if (!CheckChannel_Chirp(TheSequence, C(), false) ||
          !Check_CheckStim(PgfPoolTree_PgfBase, TheSequence, warn, true, false))
        TheSequence->IsValid = false;
    }
    UpdateEverything_PgfBase(false);
  }
  // The edits are confirmed: an editor closing now keeps them.
  savedValid = false;
  // Marks the dialog as done, which is the same flag DoCancel_ChirpPgf sets.
  D().done = true;
  if (D().open) Hide_ModDialog(&D());
}

// ---- window procedures ------------------------------------------------------------------------------
bool ScanItems(int32_t item) {
  StimBaseState& st = State_StimBase;
  if (item == Done_ChirpPgf || item == Cancel_ChirpPgf || item == 0) return false;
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
  if (item != Check_ChirpPgf) st.PgfChanged = true;
  return false;
}

// While checking is off and the switch is shown, the switch flips its inverted look at most every
// 0.5 s, which makes it blink.
void AfterFilterEvent(uint8_t&, uint8_t&, uint8_t&) {
  if (!D().showing || !Defined(Check_ChirpPgf) || It(Check_ChirpPgf).hidden || checking) return;
  const double now = GetTime_RealTime();
  if (!Due_ClockGuard(now, BlinkTime, 0.5)) return;
  BlinkTime = now + 0.5;
  It(Check_ChirpPgf).inverted = !It(Check_ChirpPgf).inverted;
  Redraw(Check_ChirpPgf);
}

// Closing the window counts as Done, so the edits are kept.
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

void Drag(int32_t i, const char* unit, uint8_t mode, ValueType type, int16_t length, int16_t digits, double step,
          double minimum, double maximum, bool fine) {
  if (Defined(i))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, length, digits, step, minimum, maximum, 1.0, fine,
                              0);
}

constexpr double kRealMax = 3.402823466385288e38;

// The two Show items get the same number format as their Drag items but are bound later with no
// action, so they only display values. Items 1 to 14 are made executable. SetProcs_ModDialog keeps
// the record's other procedures and replaces only the scan, after-filter, hide and broadcast
// procedures.
void FillProcs() {
  Drag(StartFreq_ChirpPgf, " Hz", Engineering_NumberMode, LongReal_ValueType, 8, 7, 0.01, 0, kRealMax, true);
  Drag(StartFreqShow_ChirpPgf, " Hz", Engineering_NumberMode, LongReal_ValueType, 8, 7, 0.01, 0, kRealMax, true);
  Drag(EndFreq_ChirpPgf, " Hz", Engineering_NumberMode, LongReal_ValueType, 8, 7, 0.01, 0, kRealMax, true);
  Drag(EndFreqShow_ChirpPgf, " Hz", Engineering_NumberMode, LongReal_ValueType, 8, 7, 0.01, 0, kRealMax, true);
  Drag(MinPoints_ChirpPgf, "", Fixed_NumberMode, LongReal_ValueType, 8, 1, 0.1, 2, kRealMax, false);
  Drag(Amplitude_ChirpPgf, "", Engineering_NumberMode, LongReal_ValueType, 8, 7, 0.0001, -10, 10, true);
  Drag(Skip_ChirpPgf, "", Integer_NumberMode, LongInt_ValueType, 5, 0, 1, 0, 9998.999999999998, false);
  Drag(SegPoints_ChirpPgf, "", Integer_NumberMode, LongInt_ValueType, 9, 0, 1, 0, 1000000, false);
  Bind(Check_ChirpPgf, &checking, Changed);
  Bind(Amplitude_ChirpPgf, &amplitude, AmplitudeChanged, AmplitudeUpdate);
  Bind(SegPoints_ChirpPgf, &SegmentPoints, nullptr);
  Bind(Done_ChirpPgf, static_cast<bool*>(nullptr), HandleDone);
  Bind(Cancel_ChirpPgf, static_cast<bool*>(nullptr), DoCancel_ChirpPgf);
  // Every defined item from 1 to 14 is marked executable.
  for (int32_t i = 1; i <= 14; ++i)
    if (Defined(i)) It(i).executable = true;
  SetProcs_ModDialog(&D(), ScanItems, D().itemProc, D().activateProc, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, AfterFilterEvent, D().updateProc, HideDialog, Broadcast, nullptr);
}

// The items are bound again at each opening because the current channel can change between
// openings. They edit the channel's fields in place, which is why Cancel needs the snapshot. Each
// frequency's Drag item and its Show item point at the same field.
void BindChannel() {
  StimChannel* c = C();
  Bind(Mode_ChirpPgf, &c->ChirpKind, ModeChanged);
  Bind(StartFreq_ChirpPgf, &c->ChirpStartFreq, Changed);
  Bind(StartFreqShow_ChirpPgf, &c->ChirpStartFreq, nullptr);
  Bind(EndFreq_ChirpPgf, &c->ChirpEndFreq, Changed);
  Bind(EndFreqShow_ChirpPgf, &c->ChirpEndFreq, nullptr);
  Bind(MinPoints_ChirpPgf, &c->ChirpMinPoints, MinPointsChanged);
  Bind(AmplSource_ChirpPgf, &c->ChirpAmplSource, SourceChanged);
  Bind(Skip_ChirpPgf, &c->ChirpSkip, Changed);
  Bind(PreChirp_ChirpPgf, &c->PreChirp, Changed);
}

// When bit 0 of StimFlags is set and AmplMode is 2, the label reads amperes and the range becomes
// ±20 with 9 digits; otherwise it reads volts with ±10 and 8 digits.
void AdjustAmplitude() {
  StimChannel* c = C();
  const bool current = (c->StimFlags & 1u) != 0 && c->AmplMode == 2;
  if (Defined(AmplitudeH_ChirpPgf))
    std::snprintf(It(AmplitudeH_ChirpPgf).text, sizeof It(AmplitudeH_ChirpPgf).text, "%s",
                  current ? "Amplitude [A]" : "Amplitude [V]");
  Drag(Amplitude_ChirpPgf, "", Engineering_NumberMode, LongReal_ValueType, current ? 9 : 8, 7, 1e-16,
       current ? -20 : -10, current ? 20 : 10, false);
}

// The points of the channel's first chirp segment.
bool FindSegmentPoints() {
  StimChannel* c = C();
  for (int32_t k = 1; k <= Entries_Tree(c); ++k) {
    auto* s = static_cast<StimSegment*>(Get_Tree(c, k));
    if (s && s->SegmentClass == 5) {
      const double dt = Interval();
      const double points = dt > 0.0 ? std::round(s->Duration / dt) : 0.0;
      SegmentPoints = points >= 0.0 && points <= 2.0e9 ? static_cast<int32_t>(points) : 0;
      return true;
    }
  }
  return false;
}

}  // namespace

void PgfExtension_ChirpPgf() {
  TheSequence = GetCurrentSequence_PgfDialog();
  TheDASource = GetCurrentChannel_PgfDialog();
  if (!TheSequence || !TheDASource) {
    OK_Alert("No valid channel is selected.");
    return;
  }
  if (!FindSegmentPoints()) {
    OK_Alert("This channel has no Chirp segments.");
    return;
  }
  // Set before InitDialog_ChirpPgf and cleared again if that fails, so Cancel restores only after
  // a real opening.
  InPgfExtension_ChirpPgf = true;
  LastSelectedItem_ModDialog = 0;
  BlinkTime = 0.0;
  if (!InitDialog_ChirpPgf()) {
    InPgfExtension_ChirpPgf = false;
    OK_Alert("Chirp Parameter dialog not initialized!");
    return;
  }
  UpdateSourceList();
  // Must come before checking is computed, because AllowChecking reads it.
  ShowingReplaySeq = State_StimBase.ShowingReplaySeq;
  // The snapshot is taken before CheckChirpMode_Chirp and ModeRules can change the channel, so
  // Cancel undoes those changes too.
  SaveParams();
  checking = CheckingEnabled_PgfBase && AllowChecking();
  D().done = false;
  BindChannel();
  EnableItemInList_ModDialogUt(D(), Mode_ChirpPgf, 3, Settings_Setup.SpectroscopyOn);
  CheckChirpMode_Chirp(C());
  // Taken after CheckChirpMode_Chirp, so that opening in spectroscopy mode does not derive the
  // frequencies again.
  previousMode = C()->ChirpKind;
  AdjustAmplitude();
  AmplitudeUpdate();
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  ModeRules();
  CheckAllValues_ModDialogUt(D());
  Update_ModDialog(&D());
}

// Returns at once when the window is already open, so it is built once and then reused. Fails when
// the record cannot be set up or the dialog ends up closed or without items.
bool InitDialog_ChirpPgf() {
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  ProgramSettings& p = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_ChirpPgf, true, true, "Chirpwave Parameters", "Chirpwave",
                                    p.DialogFont, p.DialogFontSize, kItems_ChirpPgf, 500, 300, 283, 142, 900))
    return false;
  if (!Initialize_ModDialog(&D(), 2, FillDialog, CreateMenuLists, false, true, false, false, false, "Chirpwave") ||
      !D().open || !D().items)
    return false;
  FillProcs();
  StoreAndAlert_ModDialog(&D(), "Chirpwave");
  return true;
}

void DoCancel_ChirpPgf() {
  // Restores only when the dialog was opened by PgfExtension_ChirpPgf, as the flag shows.
  if (InPgfExtension_ChirpPgf) RestoreParams();
  savedValid = false;
  D().done = true;
  InPgfExtension_ChirpPgf = false;
  if (D().open) Hide_ModDialog(&D());
}

void Shutdown_ChirpPgf() {
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
}

void InitModule_ChirpPgf() {
  InPgfExtension_ChirpPgf = false;
  savedValid = false;
  // An open window is left alone, so its record stays intact.
  if (!D().open) ClearRecord_ModDialogUt(D());
}
