// The potentiostat window's current ranges: list entries to range codes
// and gains of each family, a range from a gain, stepping, clipping to what
// the head and its options allow, and making a range effective (gain of
// the acquisition, display scaling, holding-value limits); the current
// density and electrode area; the filters, IR compensation, subtraction,
// notch filters and external input.
#include <cmath>

#include "acquisition/Digitizer.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Returns the active head kind from the settings; this file branches on kinds 1, 3 to 6 and 9.
uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// True only for kind 1 while the StPPanel query reports active; range work then goes to
// StatoP8_PotDialog and the tables below are bypassed.
bool P8Active() { return Kind() == 1 && VexaT_is_Active_StPPanel(); }
bool Galvanostatic() { return State_StatoTypes.AmplMode == 1; }
// Only kinds 1 and 3 to 6 are handled by SetCurrentRange_PotDialog, KeepForNextStart_PotDialog and
// RestoreKept_PotDialog; for any other kind they return at once.
bool Controlled() {
  const uint8_t k = Kind();
  return k == 1 || (k >= 3 && k <= 6);
}

// Fills entry 0 of the code tables; that slot is never read, because entry 0 always goes through
// BoosterCode.
constexpr uint8_t kNone = 255;
// Range codes of the list entries; entry 0 (booster) is resolved apart.
constexpr uint8_t kStatoPCode[14] = {kNone, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Entries 2 to 9 give codes 0 to 7, entry 10 falls back to code 1, and entries 11 to 14 give codes
// 8 to 11, which ClipStatoKCurrentRange_138 allows only while the pre-amplifier is on. For
// example, entry 12 gives code 9.
constexpr uint8_t kStatoKCode[15] = {kNone, 1, 0, 1, 2, 3, 4, 5, 6, 7, 1, 8, 9, 10, 11};
constexpr uint8_t kStatoLCode[10] = {kNone, 1, 0, 1, 2, 3, 4, 5, 6, 7};
// Indexed by list entry: entry 2 gives 1 and each later entry a tenth of the one before, down to
// 1e-7 at entry 9; entries 0, 1 and 10 to 14 also give 1e-7.
constexpr double kGeneralGain[15] = {1e-7, 1e-7, 1, 0.1, 0.01, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-7, 1e-7, 1e-7, 1e-7, 1e-7};
// Gain per entry for kinds outside 1 and 3 to 6: entry 0 gives 1, down to 1e-7 at entry 7.
constexpr double kOtherGain[8] = {1, 0.1, 0.01, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

// The booster entry: the booster's code when one is present, else "1 A".
uint8_t BoosterCode(bool& booster) {
  // BoosterPresent 1 gives code 12 and 2 gives code 13, both setting the flag; any other value
  // clears the flag and gives code 1.
  const uint8_t present = State_StatoTypes.BoosterPresent;
  booster = present == 1 || present == 2;
  return present == 1 ? 12 : present == 2 ? 13 : 1;
}

// Entries of 15 or more fall back to code 1 with no booster.
uint8_t KCodeOf(uint8_t entry, bool& booster) {
  booster = false;
  if (entry == 0) return BoosterCode(booster);
  return entry < 15 ? kStatoKCode[entry] : 1;
}

// Like KCodeOf over the ten-entry table: entries of 10 or more give code 1.
uint8_t LCodeOf(uint8_t entry, bool& booster) {
  booster = false;
  if (entry == 0) return BoosterCode(booster);
  return entry < 10 ? kStatoLCode[entry] : 1;
}

// Inverse of kStatoPCode for codes 0 to 11 (code 0 gives entry 2, code 11 gives entry 13); booster
// codes 12 and 13 and anything larger map to entry 0.
uint8_t StPEntryOf(uint8_t code) { return code <= 11 ? uint8_t(code + 2) : 0; }
// Codes 0 to 7 give entries 2 to 9, and codes 8 to 11 give entries 11 to 14, skipping entry 10.
// For example, code 9 gives entry 12; codes above 11 give entry 0.
uint8_t StKEntryOf(uint8_t code) { return code <= 7 ? uint8_t(code + 2) : code <= 11 ? uint8_t(code + 3) : 0; }

// One row per range code: factor is handed back to the caller as the current factor, scale is
// passed through to FormatItem_PotDialog, and digits and unit set how the item prints.
struct Scaling {
  double factor, scale;
  int16_t digits;
  const char* unit;
};
// Indexed by P range code 0 to 13; rows 12 and 13 belong to the booster codes from BoosterCode.
const Scaling kStatoPScaling[14] = {
    {10, 1, 2, " A"},        {1, 1, 3, " A"},         {0.1, 1000, 1, " mA"},   {0.01, 1000, 2, " mA"},
    {0.001, 1000, 3, " mA"}, {0.001, 1000, 3, " mA"}, {1e-4, 1e6, 1, " \xB5" "A"}, {1e-5, 1e6, 2, " \xB5" "A"},
    {1e-5, 1e6, 2, " \xB5" "A"}, {1e-6, 1e6, 3, " \xB5" "A"}, {1e-7, 1e9, 1, " nA"},    {1e-8, 1e9, 2, " nA"},
    {20, 1, 2, " A"},        {50, 1, 2, " A"}};
// Indexed by K range code 0 to 13, with the same booster rows at 12 and 13.
const Scaling kStatoKScaling[14] = {
    {10, 1, 2, " A"},        {1, 1, 3, " A"},          {0.1, 1000, 1, " mA"},   {0.01, 1000, 2, " mA"},
    {0.001, 1000, 3, " mA"}, {1e-4, 1e6, 1, " \xB5" "A"}, {1e-5, 1e6, 2, " \xB5" "A"}, {1e-6, 1e6, 3, " \xB5" "A"},
    {1e-7, 1e9, 1, " nA"},   {1e-8, 1e9, 2, " nA"},    {1e-9, 1e9, 3, " nA"},   {1e-10, 1e12, 1, " pA"},
    {20, 1, 2, " A"},        {50, 1, 2, " A"}};

bool Finite(double x) { return std::isfinite(x); }

}  // namespace

// ---- Range selection -------------------------------------------------------------

int32_t GetIRangeItem_89() { return P8Active() ? 38 : 39; }

// Entry 0 resolves through BoosterCode, and entries of 14 or more give code 1. For example, entry
// 4 gives code 2 with booster false.
void CharToStPCurrentRange_141(uint8_t entry, uint8_t& code, bool& booster) {
  booster = false;
  if (entry == 0) {
    code = BoosterCode(booster);
  } else {
    code = entry < 14 ? kStatoPCode[entry] : 1;
  }
}

// Turns the entry of list item 39 into a range code of the active family, writes it to the state,
// pushes it to the head, then recomputes the gain. If item 39 is not a list and P8 is inactive,
// only the resync runs.
void SetCurrentRange_PotDialog() {
  if (!Controlled()) return;
  StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  if (P8Active()) {
    StatoP8_PotDialog.charToCurrentRange();
  } else if (IsList_PotDialog(39)) {
    const uint8_t entry = ListValue_PotDialog(39);
    bool booster = false;
    // The booster flag is cleared before any lookup so a stale true cannot survive a non-booster
    // entry.
    if (kind >= 3 && kind <= 6) {
      s.BoosterActive = false;
      // With a nonzero AmplKind, the L table is used and the code goes straight to the head; this
      // path returns before the resync at the end.
      if (State_StimBase.AmplKind != 0) {
        const uint8_t code = LCodeOf(entry, booster);
        s.BoosterActive = booster;
        SetStKCurrentRange_PotDialog(code);
        return;
      }
      // The code is stored before SetStatoKCurrentRange_140, which may clip it and then moves the
      // list to the clipped entry.
      const uint8_t code = KCodeOf(entry, booster);
      s.BoosterActive = booster;
      s.K.CurrentRange = code;
      SetStatoKCurrentRange_140();
    } else {
      // Starts at code 1 so the variable holds a defined value before the lookup overwrites it.
      uint8_t code = 1;
      CharToStPCurrentRange_141(entry, code, booster);
      s.P.CurrentRange = code;
      s.BoosterActive = booster;
      SetStatoPCurrentRange_139();
    }
  }
  // Reads the gain back from the list, which the clip steps may have moved, so acquisition and
  // display follow the range the head really got.
  ResyncCurrentRange_PotDialog();
}

// Kind 5 goes to StatoL_PotDialog and kinds 3 and 4 go to the StKPanel; kind 6 and all other kinds
// send nothing.
void SetStKCurrentRange_PotDialog(uint8_t code) {
  const uint8_t kind = Kind();
  if (kind == 5) {
    StatoL_PotDialog.setCurrentRange(code);
  } else if (kind == 3 || kind == 4) {
    SetCurrentRange_StKPanel(code);
  }
}

void SetStatoPCurrentRange_139() {
  // Clips first, so the panel never receives a booster code without an active booster or a code
  // above 13.
  ClipStatoPCurrentRange_137(false);
  SetCurrentRange_StPPanel(State_StatoTypes.P.CurrentRange);
  // The layer holds the range to what the board has; the list follows, so
  // that the gain taken from it is the head's.
  if (!P8Active() && !Tracking_PotDialog()) SetListValue_PotDialog(39, StPEntryOf(State_StatoTypes.P.CurrentRange));
  // Auto-zero is refreshed only outside tracking, once the new range is in place.
  if (!Tracking_PotDialog()) UpdateAutoZero_115();
}

void SetStatoKCurrentRange_140() {
  StatoState& s = State_StatoTypes;
  // CellMode 1 is treated as standby, the only state in which the external pre-amplifier is
  // switched here.
  const bool standby = s.CellMode == 1;
  if (standby) {
    // Codes 8 to 11 need the pre-amplifier. For example, in standby with code 9 and no
    // pre-amplifier, the message is written, the pre-amplifier is switched off if it was on, and
    // the clip below lowers 9 to 7.
    bool wanted = s.K.CurrentRange >= 8 && s.K.CurrentRange <= 11;
    if (wanted && !s.K.PreAmplifierPresent) {
      WriteLine_Hooks("No external pre-amplifier is connected and active! ");
      WriteLine_Hooks("   Please, connect one and perform a \"Reset\". ");
      Beep_Alert();
      wanted = false;
    }
    if (wanted != s.K.PreAmplifierOn) SetExternalPreAmplifier_StKPanel(wanted);
  }
  // Alerts are raised only outside standby with a pre-amplifier present, where a range crossing
  // the pre-amplifier boundary is refused instead of switched.
  ClipStatoKCurrentRange_138(!standby && s.K.PreAmplifierPresent);
  SetStKCurrentRange_PotDialog(s.K.CurrentRange);
  if (!Tracking_PotDialog()) UpdateAutoZero_115();
}

void ClipStatoPCurrentRange_137(bool alert) {
  // P8 ranges are left to StatoP8_PotDialog.
  if (P8Active()) return;
  StatoState& s = State_StatoTypes;
  uint8_t& code = s.P.CurrentRange;
  // A booster code without an active booster is replaced by the board's limit from
  // MaxCurrentRange_StPPanel; codes above 13 drop to 8, with an alert if asked.
  if ((code == 12 || code == 13) && !s.BoosterActive) {
    code = uint8_t(MaxCurrentRange_StPPanel(s.BoardVersion));
  } else if (code > 13) {
    code = 8;
    if (alert) CurrentRangeAlert_136(false);
  }
  // The list follows the clipped code unless tracking, so entry and state agree.
  if (!Tracking_PotDialog()) SetListValue_PotDialog(39, StPEntryOf(code));
}

void ClipStatoKCurrentRange_138(bool alert) {
  StatoState& s = State_StatoTypes;
  uint8_t& code = s.K.CurrentRange;
  // With the pre-amplifier off, booster codes without a booster become 0 and codes 8 to 11 become
  // 7. With it on, any code outside 8 to 11 becomes 8. For example, pre-amplifier on with code 3
  // gives 8 and the de-activate alert.
  if (!s.K.PreAmplifierOn) {
    if (code == 12 || code == 13) {
      if (!s.BoosterActive) code = 0;
    } else if (code > 7) {
      code = 7;
      if (alert) CurrentRangeAlert_136(false);
    }
  } else if (code < 8 || code > 11) {
    code = 8;
    if (alert) CurrentRangeAlert_136(true);
  }
  if (!Tracking_PotDialog()) SetListValue_PotDialog(39, StKEntryOf(code));
}

// Writes the standby message through the hooks using the head name, then beeps; deactivate picks
// which line ends it.
void CurrentRangeAlert_136(bool deactivate) {
  WriteString_Hooks("The ");
  WriteString_Hooks(PotName_PotBase);
  WriteLine_Hooks(" must be in Standby mode to ");
  WriteLine_Hooks(deactivate ? "   de-activate the external pre-amplifier. " : "   activate the external pre-amplifier. ");
  Beep_Alert();
}

// Maps a list entry to the gain of the active family. For example, kind 3 without booster or
// pre-amplifier and entry 5 gives kGeneralGain[5], 1e-3.
double EnumToGain_135(uint8_t entry) {
  const StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  const double general = entry < 15 ? kGeneralGain[entry] : 1e-7;
  // For kinds 5 and 6, an active booster fixes the gain at 10 whatever the entry.
  if (kind == 5 || kind == 6) return s.BoosterActive ? 10.0 : general;
  if (kind == 3 || kind == 4) {
    // The K booster codes 13 and 12 give 5 and 2; with the pre-amplifier on, entries 11 to 13 give
    // 1e-8 to 1e-10 and any other entry 1e-11.
    if (s.K.CurrentRange == 13) return 5.0;
    if (s.K.CurrentRange == 12) return 2.0;
    if (s.K.PreAmplifierOn) return entry == 11 ? 1e-8 : entry == 12 ? 1e-9 : entry == 13 ? 1e-10 : 1e-11;
    return general;
  }
  if (kind == 1) {
    if (P8Active()) return StatoP8_PotDialog.enumToGain(entry);
    uint8_t code = 1;
    bool booster = false;
    CharToStPCurrentRange_141(entry, code, booster);
    const double g = RealCurrentGain_StPPanel(code);
    // Kind 1 takes the reciprocal of the panel's real gain for the entry's code; a gain that is
    // zero, negative or not finite falls back to 1e-7.
    return g > 0 && Finite(g) ? 1.0 / g : 1e-7;
  }
  return entry < 8 ? kOtherGain[entry] : 1e-7;
}

// Inverse of EnumToGain_135: thresholds sit below each nominal decade (0.9 times, or 1.8 times for
// kind 1), so a nominal gain maps back to its own entry. For example, kind 3 with x = 1e-3 passes
// 9e-4 and is below 9e-3, giving entry 5.
uint8_t GainToEnum_134(double x) {
  const StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  if (kind == 1 && P8Active()) return StatoP8_PotDialog.gainToEnum(x);
  if (kind == 1) {
    // An active booster always selects entry 0, whatever x is.
    if (s.BoosterActive) return 0;
    if (!(x >= 1.8e-8)) return 13;  // also a gain that is no number
    if (x < 1.8e-7) return 12;
    if (x < 1.8e-6) return 11;
    if (x < 9e-6) return 10;
    if (x < 1.8e-5) return 9;
    if (x < 1.8e-4) return 8;
    if (x < 9e-4) return 7;
    if (x < 1.8e-3) return 6;
    if (x < 0.018) return 5;
    if (x < 0.09) return 4;
    if (x < 0.9) return 3;
    return 2;
  }
  if (kind >= 3 && kind <= 6) {
    if (s.BoosterActive) return 0;
    if (s.K.PreAmplifierOn) {
      // With the pre-amplifier on, only entries 11 to 14 are returned; a gain that is no number
      // fails the first test and gets the lowest entry, 14.
      if (!(x >= 9e-11)) return 14;
      if (x < 9e-10) return 13;
      if (x < 9e-9) return 12;
      return 11;
    }
    if (!(x >= 9e-7)) return 9;
    if (x < 9e-6) return 8;
    if (x < 9e-5) return 7;
    if (x < 9e-4) return 6;
    if (x < 9e-3) return 5;
    if (x < 0.09) return 4;
    if (x < 0.9) return 3;
    return 2;
  }
  // For other kinds, x = 0.1 is at least 0.09 and below 0.9, so it gives entry 1, where kOtherGain
  // holds 0.1.
  if (!(x >= 9e-7)) return 7;
  if (x < 9e-6) return 6;
  if (x < 9e-5) return 5;
  if (x < 9e-4) return 4;
  if (x < 9e-3) return 3;
  if (x < 0.09) return 2;
  if (x < 0.9) return 1;
  return 0;
}

void ResyncCurrentRange_PotDialog() {
  ProgramSettings& cfg = Settings_Setup;
  const int32_t item = GetIRangeItem_89();
  double gain = cfg.IGain.Value;
  // A Source above 15 means the gain comes from the dialog item, either from the list entry or
  // from a typed number; otherwise the stored setting is kept.
  if (cfg.IGain.Source > 15) {
    gain = IsList_PotDialog(item) ? EnumToGain_135(ListValue_PotDialog(item)) : Number_PotDialog(item);
  }
  // A gain of 0, below 0 or no number would turn every current into
  // nonsense: the acquisition keeps the gain it has.
  if (gain > 0 && Finite(gain)) {
    // Only a dialog-sourced gain is written back to IGain; either way, the gain becomes the
    // theoretical gain and the digitizer scale of CurrentIn when that channel index is in range.
    if (cfg.IGain.Source > 15) {
      cfg.IGain.Value = gain;
      cfg.IGain.StoredValue = gain;
    }
    const int32_t in = cfg.CurrentIn;
    if (in >= 0 && in < kAdcChannels_Digitizer) {
      cfg.AdcTheo[in].Value = gain;
      cfg.AdcTheo[in].StoredValue = gain;
      IO_Digitizer.Adc[in].Scale = gain;
    }
  }
  ConfigureMode_PotDialog(false);
  SetInitialPotential_PotDialog();
  // During tracking only item 32 is redrawn; otherwise the services refresh the gain and the whole
  // window is redrawn.
  if (Tracking_PotDialog()) {
    Redraw_PotDialog(32);
  } else {
    Services_PotDialog.updateGain();
    RedrawAll_PotDialog();
  }
  const uint8_t kind = Kind();
  if (kind == 5 || kind == 6) {
    SetCurrentRange_PotDialog();
    UpdateICellScaling_PotDialog();
    const StatoState& s = State_StatoTypes;
    // Entry 0 is open only with a booster, entry 2 only when neither the high range nor a booster
    // applies, and entry 3 unless both apply.
    const bool high = StatoL_PotDialog.getBoosterRange() || s.BoardVersion == 'B' || s.BoardVersion == 'D';
    EnableEntry_PotDialog(39, 0, s.BoosterPresent != 0);
    EnableEntry_PotDialog(39, 2, !high && s.BoosterPresent == 0);
    EnableEntry_PotDialog(39, 3, !high || s.BoosterPresent == 0);
  }
  Services_PotDialog.updateDebug();
}

// CurrentGain is inverted before lookup. For example, 1000 gives x = 1e-3. A zero or non-finite
// value leaves the list alone, and only item 39 as a list is touched.
void ShowCurrentRange_PotDialog() {
  const int32_t item = GetIRangeItem_89();
  const double g = State_StatoTypes.CurrentGain;
  if (item == 39 && IsList_PotDialog(item) && g > 0 && Finite(g)) SetListValue_PotDialog(item, GainToEnum_134(1.0 / g));
}

void UpdateCurrentRange_PotDialog() {
  const double g = State_StatoTypes.CurrentGain;
  // The resync runs even when the gain is unusable, so acquisition still follows the list's
  // current entry.
  if (g > 0 && Finite(g)) SetListValue_PotDialog(GetIRangeItem_89(), GainToEnum_134(1.0 / g));
  ResyncCurrentRange_PotDialog();
}

// Moves item's list to the nearest enabled entry below (decrease) or above the current one. For
// example, at entry 5 with entry 4 disabled and 3 enabled, a decrease selects 3. If no enabled
// entry exists in that direction, the range is applied only when force is set.
void StepGain_PotDialog(bool decrease, bool force) {
  const int32_t item = GetIRangeItem_89();
  if (IsList_PotDialog(item)) {
    const int32_t p = ListValue_PotDialog(item);
    const DialogItem* it = Item_PotDialog(item);
    const int32_t count = it->part.list.menu != nullptr ? int32_t(it->part.list.menu->entries.size()) : 0;
    int32_t found = -1;
    if (decrease) {
      for (int32_t j = p - 1; j >= 0 && found < 0; --j)
        if (EntryEnabled_PotDialog(item, j)) found = j;
    } else {
      for (int32_t j = p + 1; j < count && found < 0; ++j)
        if (EntryEnabled_PotDialog(item, j)) found = j;
    }
    if (found >= 0 && found != p) {
      SetListValue_PotDialog(item, uint8_t(found));
      force = true;
    }
  }
  if (force) SetCurrentRange_PotDialog();
}

void ActivateCurrentRange_PotDialog() {
  const uint8_t kind = Kind();
  const StatoState& s = State_StatoTypes;
  // For kinds 5 and 6, StatoL refreshes its range first, then the range is applied, scaling redone
  // and booster entries 0 and 2 enabled by BoosterPresent.
  if (kind == 5 || kind == 6) {
    StatoL_PotDialog.updateIRange();
    SetCurrentRange_PotDialog();
    UpdateICellScaling_PotDialog();
    EnableEntry_PotDialog(39, 0, s.BoosterPresent != 0);
    EnableEntry_PotDialog(39, 2, s.BoosterPresent == 0);
    return;
  }
  if (kind == 3 || kind == 4) {
    EnableEntry_PotDialog(39, 0, s.BoosterPresent != 0);
    // Bits 2 and 4 of HardwareOptions open entries 0 and 8 of item 82.
    EnableEntry_PotDialog(82, 0, (s.K.HardwareOptions & 2) != 0);
    EnableEntry_PotDialog(82, 8, (s.K.HardwareOptions & 4) != 0);
    ClipStatoKCurrentRange_138(false);
  } else if (kind == 1 && !P8Active()) {
    EnableEntry_PotDialog(39, 0, s.BoosterPresent != 0);
    const int32_t most = MaxCurrentRange_StPPanel(s.BoardVersion);
    const int32_t least = MinCurrentRange_StPPanel(s.BoardVersion);
    // Entries 2 to 13 carry codes 0 to 11, and a code is open only between the board's most
    // (lowest code) and least (highest code) limits. For example, limits 1 and 9 open entries 3 to
    // 11.
    for (int32_t e = 2; e < 14; ++e) EnableEntry_PotDialog(39, e, e - 2 >= most && e - 2 <= least);
    ClipStatoPCurrentRange_137(false);
  }
  // Kind 1, with or without P8, and kinds 3 and 4 end here after applying the range and its
  // scaling.
  if (kind == 1 || kind == 3 || kind == 4) {
    SetCurrentRange_PotDialog();
    UpdateICellScaling_PotDialog();
    return;
  }
  // Only kinds outside 1 and 3 to 6 reach this point; a drag item 39 is loaded from a Source 16
  // gain and then from a Source 16 bandwidth, so the bandwidth wins when both apply.
  ProgramSettings& cfg = Settings_Setup;
  const DialogItem* range = Item_PotDialog(39);
  const bool drag = range != nullptr && range->kind == Drag_ItemKind;
  if (cfg.IGain.Source == 16 && drag) SetNumber_PotDialog(39, cfg.IGain.StoredValue);
  if (cfg.Bandwidth.Source == 16) {
    if (drag) SetNumber_PotDialog(39, cfg.Bandwidth.StoredValue);
    GetStLCurrBandwidth_87();
    SetStLCurrBandwidth_88();
  }
  // Entries 1 to 3 of item 82 are closed for these kinds.
  for (int32_t e = 1; e <= 3; ++e) EnableEntry_PotDialog(82, e, false);
}

// Returns the full-scale factor used in the density. For example, kind 3 with code 0 gives 2 and
// any other code 10; kind 1 without P8 gives 1 for code 0 and 5 otherwise.
double FullScale_PotDialog() {
  const StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  if (kind == 5 || kind == 6) {
    const uint8_t c = s.K.CurrentRange;
    return c == 0 || c == 12 ? 2.0 : c == 13 ? 5.0 : 10.0;
  }
  if (kind == 3 || kind == 4) return s.K.CurrentRange == 0 ? 2.0 : 10.0;
  if (kind == 1 && !P8Active()) return s.P.CurrentRange == 0 ? 1.0 : 5.0;
  return 10.0;
}

// ---- Display scaling ---------------------------------------------------------------

void SetScaling_130(double factor, double scale, int16_t digits, int32_t item, const char* unit, double& out) {
  // The factor goes back through out so the caller can size item 32's bounds and step from the
  // same row.
  out = factor;
  // Fixed-point display with the row's digits, a thousandth of the factor as the last-but-one
  // numeric step argument, bounds of -50 to 50, and the row's scale.
  FormatItem_PotDialog(item, unit, Fixed_NumberMode, 9, digits, 0.001 * factor, -50, 50, true, scale);
}

void SetStPCurrentScaling_131(int32_t item) {
  // Engineering notation in amperes, independent of the range code.
  FormatItem_PotDialog(item, " A", Engineering_NumberMode, 7, 7, 1e-10, -50, 50, true, 1.0);
}

void SetStPICellScaling_132(uint8_t code, double& factor, int32_t item) {
  // With the stimulus-range setting or P8, every range gets the engineering display and the factor
  // is left untouched.
  if (Settings_Setup.Pot_StimRange || P8Active()) {
    SetStPCurrentScaling_131(item);
    return;
  }
  // Codes above 13 have no row; the item and the factor stay as they were.
  if (code > 13) return;
  const Scaling& r = kStatoPScaling[code];
  SetScaling_130(r.factor, r.scale, r.digits, item, r.unit, factor);
}

void SetStKICellScaling_133(uint8_t code, double& factor, int32_t item) {
  if (code > 13) return;
  const Scaling& r = kStatoKScaling[code];
  SetScaling_130(r.factor, r.scale, r.digits, item, r.unit, factor);
}

// Redoes number formats of the current items for the active range, only while the window is open.
void UpdateICellScaling_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  const uint8_t kind = Kind();
  const StatoState& s = State_StatoTypes;
  const bool galv = Galvanostatic();
  double F = 1.0;
  const int32_t in = Settings_Setup.CurrentIn;
  // Kind 9 starts from the digitizer scale of the current channel; it then passes through the K
  // table below, which replaces F whenever the K code is 13 or less.
  if (kind == 9 && in >= 0 && in < kAdcChannels_Digitizer) F = IO_Digitizer.Adc[in].Scale;
  if (kind == 1 && Settings_Setup.Pot_StimRange) {
    for (int32_t i : {ICellItem_PotDialog, 36, 34}) SetStPCurrentScaling_131(i);
    if (galv) {
      SetStPCurrentScaling_131(32);
    } else {
      SetStPCurrentScaling_131(73);
      SetStPCurrentScaling_131(74);
    }
    return;
  }
  if (kind == 1) {
    SetStPICellScaling_132(s.P.CurrentRange, F, ICellItem_PotDialog);
    if (!galv) {
      // Items 73 and 74 get a throwaway factor, so F comes only from the cell-current item.
      double unused = F;
      SetStPICellScaling_132(s.P.CurrentRange, unused, 73);
      SetStPICellScaling_132(s.P.CurrentRange, unused, 74);
    }
  } else {
    SetStKICellScaling_133(s.K.CurrentRange, F, ICellItem_PotDialog);
  }
  // In galvanostatic mode, item 32 is bounded by ten times F. For example, K code 3 gives F =
  // 0.01, so the bounds are -0.1 to 0.1 with a step of 1e-5.
  if (galv) FormatItem_PotDialog(32, " A", Engineering_NumberMode, 7, 7, 0.001 * F, -10 * F, 10 * F, true);
}

void ValidateScaling_129(int32_t item, bool valid) {
  DialogItem* it = Item_PotDialog(item);
  if (it == nullptr) return;
  // zeroText is 0 when valid and 2 when not, and the item is enabled only when valid; a missing
  // item is ignored.
  it->zeroText = valid ? 0 : 2;
  it->enabled = valid;
}

// ---- Current density and electrode area ----------------------------------------------

void UpdateCurrentDensity_PotDialog() {
  // While item 36 is being edited during tracking, it is not overwritten.
  if (Tracking_PotDialog() && ActiveItem_ModDialogTools == 36) return;
  const double area = State_StatoTypes.ElectrodeArea;
  if (!(area > 0) || !Finite(area)) return;
  // For example, full scale 10, stored gain 1e-3 and area 0.5 give 0.02.
  SetNumber_PotDialog(36, FullScale_PotDialog() * Settings_Setup.IGain.StoredValue / area);
}

void SetIDensity_90() {
  if (Tracking_PotDialog()) return;
  const int32_t item = GetIRangeItem_89();
  if (!IsList_PotDialog(item)) return;
  const double area = State_StatoTypes.ElectrodeArea;
  // For example, density 2 and area 0.5 give x = 0.89, which for kind 3 selects entry 3. A zero,
  // negative or non-finite result leaves the range alone.
  const double x = 0.89 * Number_PotDialog(36) * area;
  if (!(x > 0) || !Finite(x)) return;
  SetListValue_PotDialog(item, GainToEnum_134(x));
  SetCurrentRange_PotDialog();
}

void SetElectrodeArea_PotDialog() {
  // Works only in selection mode 3.
  if (ActiveSelectionMode_ModDialogTools != 3) return;
  StatoState& s = State_StatoTypes;
  // The electrode area is kept in the SealResistance parameter of the settings.
  ChannelParam& area = Settings_Setup.SealResistance;
  if (s.ElectrodeArea > 0 && Finite(s.ElectrodeArea)) {
    // A valid area is copied into both the value and the stored value; an invalid one is replaced
    // by the setting and item 80 shows it again.
    area.Value = area.StoredValue = s.ElectrodeArea;
  } else {
    s.ElectrodeArea = area.Value;  // an area of 0 or no number is refused
    Redraw_PotDialog(80);
    return;
  }
  Services_PotDialog.updateElectrodeAreaIOControls();
  // In galvanostatic mode, the initial density is rebuilt from the new area.
  if (Galvanostatic()) SetInitDensity_86();
}

void UpdateElectrodeArea_PotDialog() {
  StatoState& s = State_StatoTypes;
  const double area = Settings_Setup.SealResistance.Value;
  // Nothing happens when the area is unchanged or not a positive finite number.
  if (s.ElectrodeArea == area || !(area > 0) || !Finite(area)) return;
  s.ElectrodeArea = area;
  // Kinds other than 1 also keep the area per channel: channel 1 uses slot 1, and any other
  // channel uses slot 0.
  if (Kind() != 1) States_StatoTypes[s.ActiveChannel == 1 ? 1 : 0].ElectrodeArea = area;
  Services_PotDialog.eraseOsci();
  UpdateCurrentDensity_PotDialog();
  Redraw_PotDialog(36);
  Redraw_PotDialog(80);
  ResetOsciTitle_PotDialog();
}

// ---- Filters, IR compensation, subtraction, external input ----------------------------

void SetAutoFilter_109() {
  const DialogItem* it = Item_PotDialog(78);
  // Item 78's storage is read as a bool only when both the item and its value exist; the enables
  // are refreshed either way.
  if (it != nullptr && it->value != nullptr) Settings_Setup.AutoFilter = *static_cast<const bool*>(it->value);
  UpdateAutoFilter_PotDialog();
}

void SetStPStimFilter_98() {
  State_StatoTypes.P.StimFilter = ListValue_PotDialog(87);
  SetStimulusFilter_StPPanel(State_StatoTypes.P.StimFilter);
}

// The single entry of item 89 drives both the voltage and the current filter.
void SetStPInputBandwidth_95() {
  const uint8_t f = ListValue_PotDialog(89);
  State_StatoTypes.P.CurrentFilter = f;
  SetVoltageFilter_StPPanel(f);
  SetCurrentFilter_StPPanel(f);
}

// Only kinds 3 and 4 and kind 1 without P8 receive IR compensation; the switch and the value come
// from the state.
void SetIRCompensation_99() {
  const StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  if (kind == 3 || kind == 4) {
    SetIRCompensation_StKPanel(s.IRCompensationOn, s.IRCompensation);
  } else if (kind == 1 && !P8Active()) {
    SetIRCompensation_StPPanel(s.IRCompensationOn, s.IRCompensation);
  }
}

void ToggleIRCompensation_100() {
  // Entry 1 means on and any other entry off; item 105 is redrawn to show the change.
  State_StatoTypes.IRCompensationOn = ListValue_PotDialog(106) == 1;
  SetIRCompensation_99();
  Redraw_PotDialog(105);
}

void SetStPElectrodeMode_102() {
  State_StatoTypes.ElectrodeMode = ListValue_PotDialog(117);
  SetElectrodeMode_StPPanel(State_StatoTypes.ElectrodeMode);
}

void SetStKElectrodeMode_101() {
  State_StatoTypes.ElectrodeMode = ListValue_PotDialog(117);
  SetElectrodeMode_StKPanel(State_StatoTypes.ElectrodeMode);
}

void SetSubtractionActive_106() {
  const DialogItem* it = Item_PotDialog(75);
  if (it != nullptr && it->value != nullptr) State_StatoTypes.P.SubtractionActive = *static_cast<const bool*>(it->value);
  // The flag is pushed even if the item was missing, and then auto subtraction runs.
  SetSubtractionActive_StPPanel(State_StatoTypes.P.SubtractionActive);
  StPAutoSubtraction_105();
}

void SetSubtractionValue_108() {
  StatoState& s = State_StatoTypes;
  if (Item_PotDialog(74) != nullptr) s.P.SubtractionInEffect = Number_PotDialog(74);
  // While subtraction is active, the value goes to the panel; otherwise only the subtraction DAC
  // is refreshed.
  if (s.P.SubtractionActive) {
    SetSubtractionValue_StPPanel(s.P.SubtractionInEffect);
  } else {
    UpdateSubtractionDac_StPPanel();
  }
  Services_PotDialog.updateAdcAndDacValues();
}

void UpdateSubtractionValue_107() {
  SetNumber_PotDialog(74, State_StatoTypes.P.SubtractionInEffect);
  // The value item is editable only while subtraction is active.
  EnableItem_PotDialog(74, State_StatoTypes.P.SubtractionActive);
}

void SetExternalInput_91() {
  if (Tracking_PotDialog()) return;
  const uint8_t value = ListValue_PotDialog(108);
  // The head writes the field when it accepts; until then the item shows
  // what the head has.
  SetListValue_PotDialog(108, State_StatoTypes.K.ExternalInput);
  const uint8_t kind = Kind();
  if (kind == 5) {
    StatoL_PotDialog.setExternalInput(value);
  } else if (kind == 3 || kind == 4) {
    SetExternalInput_StKPanel(value);
  }
  // Reads back what the head kept, so a refused input leaves the list on the head's value.
  SetListValue_PotDialog(108, State_StatoTypes.K.ExternalInput);
}

void SetStKCurrFilterResp_92() {
  StatoState& s = State_StatoTypes;
  s.K.CurrentFilterResponse = ListValue_PotDialog(90);
  // The response is sent together with the stored bandwidth; response 2 disables item 89 in
  // UpdateAutoFilter_PotDialog.
  SetCurrFilter_StKPanel(s.CurrentBandwidth, s.K.CurrentFilterResponse);
  if (!Tracking_PotDialog()) {
    UpdateAutoFilter_PotDialog();
    Redraw_PotDialog(89);
  }
}

void SetStKVoltageBandwidth_94() {
  State_StatoTypes.K.VoltageFilter = ListValue_PotDialog(85);
  SetVoltageFilter_StKPanel(State_StatoTypes.K.VoltageFilter);
}

void SetStKStimFilter_97() {
  const uint8_t entry = ListValue_PotDialog(87);
  const bool variable = (State_StatoTypes.K.HardwareOptions & 128) != 0;
  // With option bit 128, the filters are offset by 4. For example, entry 2 sends filter 6.
  SetStimFilter_StKPanel(variable ? uint8_t(entry + 4) : entry);
}

void UpdateStKStimFilter_96() {
  const StatoState& s = State_StatoTypes;
  const bool variable = (s.K.HardwareOptions & 128) != 0;
  const uint8_t f = s.K.StimFilter;
  // Inverse of SetStKStimFilter_97: with bit 128, filters below 4 show as entry 0.
  SetListValue_PotDialog(87, variable ? (f < 4 ? 0 : uint8_t(f - 4)) : f);
}

void SetStKCurrFilterFreq_93() {
  const StatoState& s = State_StatoTypes;
  // No item is read here, so CurrentBandwidth must already hold the new frequency.
  SetCurrFilter_StKPanel(s.CurrentBandwidth, s.K.CurrentFilterResponse);
  if (!Tracking_PotDialog()) Redraw_PotDialog(90);
}

void SetNotchFilters_103() {
  // Entry 1 switches both notch filters on; any other entry switches both off.
  const bool on = ListValue_PotDialog(92) == 1;
  SetVoltageNotchFilter_StKPanel(on);
  SetCurrentNotchFilter_StKPanel(on);
}

void SetStLCurrBandwidth_88() {
  if (Kind() == 9) return;
  constexpr double kHertz[5] = {10, 100, 1000, 10000, 100000};
  const uint8_t e = ListValue_PotDialog(89);
  // Entries 0 to 4 give 10 to 100000 Hz and anything higher 1 MHz. For example, entry 2 gives
  // 1000.
  State_StatoTypes.CurrentBandwidth = e < 5 ? kHertz[e] : 1000000;
  StatoL_PotDialog.setCurrBandwidth(State_StatoTypes.CurrentBandwidth);
}

void GetStLCurrBandwidth_87() {
  const double b = State_StatoTypes.CurrentBandwidth;
  // Thresholds sit at 1.1 times each decade, so a stored 1000 gives entry 2 and 150000 gives entry
  // 5.
  const uint8_t e = b < 11 ? 0 : b < 110 ? 1 : b < 1100 ? 2 : b < 11000 ? 3 : b < 110000 ? 4 : 5;
  SetListValue_PotDialog(89, e);
}

void UpdateAutoFilter_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  ProgramSettings& cfg = Settings_Setup;
  // Manual filter items are editable only while auto filtering is off.
  const bool off = !cfg.AutoFilter;
  const StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  if (kind == 5) {
    EnableItem_PotDialog(85, off);
    EnableItem_PotDialog(87, off);
  } else if (kind == 3 || kind == 4) {
    // For kinds 3 and 4, items 87 and 88 are available only on channel 0, and item 89 is closed
    // while response 2 is set.
    const bool first = s.ActiveChannel == 0;
    for (int32_t i : {85, 92, 90}) EnableItem_PotDialog(i, off);
    EnableItem_PotDialog(89, off && s.K.CurrentFilterResponse != 2);
    EnableItem_PotDialog(87, off && first);
    EnableItem_PotDialog(88, first);
  } else if (kind == 1) {
    EnableItem_PotDialog(89, off);
    EnableItem_PotDialog(87, off);
  } else {
    // Kinds without these filters have auto filtering cleared and their items left as they are.
    cfg.AutoFilter = false;
  }
}

void StPAutoSubtraction_105() {
  // Works only in selection mode 3 and never for P8.
  if (ActiveSelectionMode_ModDialogTools != 3 || P8Active()) return;
  const StatoState& s = State_StatoTypes;
  if (s.P.SubtractionActive) Services_PotDialog.computeAutoSubtraction();
  const double bw = Galvanostatic() ? s.CurrentBandwidth : s.VoltageBandwidth;
  // Waits six periods of the bandwidth of the active mode. For example, 1000 passes 0.006. A zero
  // or non-finite bandwidth skips the wait.
  if (bw > 0 && Finite(bw)) Services_PotDialog.wait(6.0 / bw);
  Services_PotDialog.updateAdcAndDacValues();
  Redraw_PotDialog(74);
  Redraw_PotDialog(75);
}

void KeepForNextStart_PotDialog(double& eInitial, uint8_t& rangeEntry) {
  if (!WindowOpen_PotDialog() || !Controlled()) return;
  const double e = State_StatoTypes.EInitial;
  // The initial potential is kept only in potentiostatic mode and when finite.
  if (!Galvanostatic() && Finite(e)) eInitial = e;
  if (!P8Active() && GetIRangeItem_89() == 39 && IsList_PotDialog(39))
    rangeEntry = uint8_t(ListValue_PotDialog(39) + 1);
}

void RestoreKept_PotDialog() {
  if (!WindowOpen_PotDialog() || !Controlled()) return;
  const PotSettings& p = PotState_PotBase;
  if (p.CurrentRangeEntry > 0 && !P8Active() && GetIRangeItem_89() == 39 && IsList_PotDialog(39)) {
    const DialogItem* it = Item_PotDialog(39);
    // The kept entry is applied only when it lies within the menu, is enabled and differs from the
    // current one.
    const int32_t entry = p.CurrentRangeEntry - 1;
    const int32_t count = it->part.list.menu != nullptr ? int32_t(it->part.list.menu->entries.size()) : 0;
    if (entry < count && EntryEnabled_PotDialog(39, entry) && entry != ListValue_PotDialog(39)) {
      SetListValue_PotDialog(39, uint8_t(entry));
      SetCurrentRange_PotDialog();
    }
  }
  // Only a finite, changed potential replaces the holding value, and only in potentiostatic mode.
  if (!Galvanostatic() && Finite(p.EInitial) && p.EInitial != State_StimBase.HoldingValue) {
    State_StimBase.HoldingValue = p.EInitial;
    SetInitialPotential_PotDialog();
  }
  RedrawAll_PotDialog();
}
