// The I/O Control pane's scalings and parameter sources, and the Hardware
// pane's choice of the potentiostat's channels and stimulus scale: every
// value is a fixed default, read on an AD channel (scale and offset, or a
// lookup table) or taken from the potentiostat. The settings record is
// kept consistent (each AD channel serves once) and mirrored into the
// interface's channel tables; "list" writes it all to the Notebook.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "acquisition/Lookups.h"
#include "amplifier_front/Amplifier.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfFill.h"
#include "state/StimBase.h"

// Byte bound to list item 147 in FillScaling_SetupDialog. It picks the AD channel whose scaling
// the block at 152 edits. SetScaleAdcTheo_116 treats any value of 16 or more as channel 0.
uint8_t AdcScaleEntry_SetupDialog = 0;
// Byte bound to list item 244, which picks the DA channel shown in items 245 and 246.
// UpdateDacScaling_61 treats any value of 8 or more as channel 0.
uint8_t DacScaleEntry_SetupDialog = 0;

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
ProgramSettings& S() { return Settings_Setup; }

// AD units per volt of the interface's channels.
constexpr double kUnitsPerVolt = 3200.0;
// Source codes past the 16 AD channels: 16 means a fixed default value and 17 means the
// potentiostat. WriteParamScaling_22 also reads codes 18 and above as gain sources.
constexpr uint8_t kDefault = 16;
constexpr uint8_t kPot = 17;

// Guards every scale that later becomes a divisor: it must be finite and nonzero.
bool Usable(double x) { return std::isfinite(x) && x != 0.0; }

// Only AD sources (0..15) own a lookup-table slot, so default, potentiostat and gain sources are
// left alone.
void MarkUnloaded(uint8_t source) {
  if (source < 16) IO_Digitizer.AdcTable[source].Loaded = false;
}

// An AD channel's record and its entry in the interface's table: a name,
// a unit and a value (factor), scale 1, offset 0, no table.
void SetAdc(int32_t channel, const char* name, const char* unit, double value) {
  // A channel setting outside 0..15, such as a negative one, changes nothing.
  if (channel < 0 || channel >= 16) return;
  ChannelParam& r = S().AdcTheo[channel];
  Assign_Strings(r.Name, StrIn::C(name));
  Assign_Strings(r.Unit, StrIn::C(unit));
  // StoredValue (the edited field) and Value (the live factor) are set together so that the dialog
  // and the acquisition agree.
  r.StoredValue = r.Value = value;
  r.Scale = 1.0;
  r.Offset = 0.0;
  r.LookupTable[0] = '\0';
  DigitizerChannel& c = IO_Digitizer.Adc[channel];
  Assign_Strings(c.Name, StrIn::C(name));
  Assign_Strings(c.Unit, StrIn::C(unit));
  // The interface table takes the value as its factor, e.g. 1e-9 for CurrentIn from
  // SetTheoParameters_164.
  c.Scale = value;
  c.Offset = 0.0;
}
// Returns a channel to the neutral "Adc<n>", V, factor 1. ChooseAdc uses it on the channel being
// given up.
void PlainAdc(int32_t channel) { SetAdc(channel, ("Adc" + std::to_string(channel)).c_str(), "V", 1.0); }

// A DA channel's record and its entry in the interface's table.
void SetDac(int32_t channel, const char* name, double scale) {
  // There are only 8 DA channels, so any other index is ignored.
  if (channel < 0 || channel >= 8) return;
  DacChannel& r = S().DacTheo[channel];
  Assign_Strings(r.Name, StrIn::C(name));
  Assign_Strings(r.Unit, "V");
  r.Scale = scale;
  r.Offset = 0.0;
  DigitizerChannel& c = IO_Digitizer.Dac[channel];
  Assign_Strings(c.Name, StrIn::C(name));
  Assign_Strings(c.Unit, "V");
  c.Scale = scale;
  c.Offset = 0.0;
}
// Neutral "Dac<n>" at factor 1. SetHoldOut_173 uses it on the DA channel that is left.
void PlainDac(int32_t channel) { SetDac(channel, ("Dac" + std::to_string(channel)).c_str(), 1.0); }

// One parameter block: four consecutive dialog items starting at first (show, source, value, scale
// button), the settings record they edit, and the button's procedure, or null when the block has
// no button.
struct Block {
  int32_t first;
  ChannelParam* record;
  void (*scale)();
};

// The AdcTheo record selected for the block at 152. An out-of-range selection falls back to
// channel 0.
ChannelParam& ShownAdc() {
  const int32_t k = SelectedAdcTheo_SetupDialogBase >= 0 && SelectedAdcTheo_SetupDialogBase < 16
                        ? SelectedAdcTheo_SetupDialogBase
                        : 0;
  return S().AdcTheo[k];
}

// Each wrapper passes its block's first item, so ScaleItem_113 can recognise the AD block (152)
// and refresh the right button afterwards.
void ScaleAdcTheo_114() { ScaleItem_113(StrIn::C(ShownAdc().Name), ShownAdc(), 152); }
void ScaleBandwidth_117() { ScaleItem_113("Bandwidth", S().Bandwidth, 172); }
void ScaleTemp_118() { ScaleItem_113("Temperature", S().Temperature, 180); }
void ScaleCellPot_133() {
  // In edition 2 the same record is titled OCP.
  ScaleItem_113(StrIn::C(ProgramKind_StimBase == 2 ? "OCP" : "Cell Potential"), S().CellPotential, 176);
}
// The Electrode Area block (236) edits the SealResistance record.
void ScaleElectrArea_134() { ScaleItem_113("Electrode Area", S().SealResistance, 236); }
void ScaleCSlow_129() { ScaleItem_113("C-slow", S().CSlow, 156); }
void ScaleRSeries_130() { ScaleItem_113("R-series", S().RSeries, 160); }
void ScaleGLeak_131() { ScaleItem_113("G-Leak", S().GLeak, 164); }
void ScaleRsValue_132() { ScaleItem_113("Rs-value", S().RsValue, 168); }
void ScalePipPres_135() { ScaleItem_113("Pipette Pressure", S().PipettePressure, 184); }
void ScaleExtPhase_136() { ScaleItem_113("PL-Phase", S().LockInExtPhase, 188); }
// K runs 0..9, giving titles User-1..User-10 and blocks 192, 196, ... 228.
template <int K>
void ScaleUser() {
  char name[16];
  std::snprintf(name, sizeof name, "User-%d", K + 1);
  ScaleItem_113(StrIn::C(name), S().UserParam[K], 192 + 4 * K);
}
// Indexed by user parameter so that Blocks can attach each procedure in its loop.
constexpr DialogProc kUserScale[10] = {ScaleUser<0>, ScaleUser<1>, ScaleUser<2>, ScaleUser<3>, ScaleUser<4>,
                                       ScaleUser<5>, ScaleUser<6>, ScaleUser<7>, ScaleUser<8>, ScaleUser<9>};

// The blocks in item order, each with its scale procedure.
int32_t Blocks(Block* out) {
  ProgramSettings& s = S();
  int32_t n = 0;
  out[n++] = {148, &s.IGain, ChangeIGainLookup_78};
  out[n++] = {152, &ShownAdc(), ScaleAdcTheo_114};
  out[n++] = {156, &s.CSlow, ScaleCSlow_129};
  out[n++] = {160, &s.RSeries, ScaleRSeries_130};
  out[n++] = {164, &s.GLeak, ScaleGLeak_131};
  out[n++] = {168, &s.RsValue, ScaleRsValue_132};
  out[n++] = {172, &s.Bandwidth, ScaleBandwidth_117};
  out[n++] = {176, &s.CellPotential, ScaleCellPot_133};
  out[n++] = {180, &s.Temperature, ScaleTemp_118};
  out[n++] = {184, &s.PipettePressure, ScalePipPres_135};
  out[n++] = {188, &s.LockInExtPhase, ScaleExtPhase_136};
  for (int32_t k = 0; k < 10; ++k) out[n++] = {192 + 4 * k, &s.UserParam[k], kUserScale[k]};
  out[n++] = {232, &s.PipetteResistance, nullptr};
  out[n++] = {236, &s.SealResistance, ScaleElectrArea_134};
  out[n++] = {240, &s.RMSNoise, nullptr};
  return n;
}

// The scale button of one block (ShowHideScaling_65).
void ShowHideScaling_65(ChannelParam& r, int32_t first, bool adcBlock, bool gainBlock, bool hasProc, bool redraw,
                        bool reset) {
  // Does nothing while Tracking_SetupDialog reports true.
  if (Tracking_SetupDialog()) return;
  DialogItem* box = Item_SetupDialog(first);
  DialogItem* button = Item_SetupDialog(first + 3);
  // A block whose first item is missing or hidden leaves its button untouched.
  if (!box || box->hidden || !button) return;
  bool shown;
  // The AD block shows its button for an AD source or the default (source up to 16). The other
  // blocks need a scale procedure and an AD source; blocks 232 and 240, having none, are always
  // hidden.
  if (adcBlock) shown = r.Source <= kDefault;
  else shown = hasProc && r.Source < 16;
  // The gain button is also hidden for amplifier kinds 0 and 3.
  if (gainBlock) shown = shown && State_StimBase.AmplKind != 0 && State_StimBase.AmplKind != 3;
  if (shown) {
    // Labelled "table" when the source channel's table is loaded. The gain block on an AD source
    // always reads "table", since its procedure is the lookup loader.
    const bool table = (r.Source < 16 && IO_Digitizer.AdcTable[r.Source].Loaded) || (gainBlock && r.Source < 16);
    Assign_Strings(button->text, table ? "table" : "scale");
    // On a redraw, a block that now scales by factors also drops its table name and unloads the
    // channel's table.
    if (!table && redraw) {
      r.LookupTable[0] = '\0';
      MarkUnloaded(r.Source);
    }
  } else if (reset) {
    r.LookupTable[0] = '\0';
    MarkUnloaded(r.Source);
  }
  button->hidden = !shown;
  if (redraw) Redraw_SetupDialog(first + 3);
}

// The AD block is told apart by first 152 and the gain block by 148.
void ShowHideBlock(int32_t first, bool redraw, bool reset) {
  Block blocks[32];
  const int32_t n = Blocks(blocks);
  for (int32_t k = 0; k < n; ++k)
    if (blocks[k].first == first)
      ShowHideScaling_65(*blocks[k].record, first, first == 152, first == 148, blocks[k].scale != nullptr, redraw,
                         reset);
}

// Rebinds the show, source and value fields to r. This is needed for block 152, whose record
// changes with the selected AD channel.
void BindBlockItems(ChannelParam& r, int32_t first) {
  if (Item_SetupDialog(first)) FillProcField_ModDialogUt(D(), first, &r.Show, Item_SetupDialog(first)->executeProc, nullptr);
  if (Item_SetupDialog(first + 1))
    FillProcField_ModDialogUt(D(), first + 1, &r.Source, first == 152 ? CheckAdcTheoSource_115 : SetParamsSource_111,
                              nullptr);
  if (Item_SetupDialog(first + 2))
    FillProcFieldSized_ModDialogUt(D(), first + 2, &r.StoredValue, sizeof r.StoredValue, SetParamsValue_112, nullptr);
}

// Loads every table, then clears the pending flag so that LoadTablesIfNeeded_19 does not repeat
// the work.
void LoadTables() {
  LoadAllTables_Lookups(false);
  Flags_SetupDialog.reloadLookupTables = false;
}

}  // namespace

// Maps any of a block's four items to its record, e.g. item 197 falls in block 196 and gives
// UserParam[1]. Items outside every block, such as 244, give null.
ChannelParam* BlockRecord_SetupDialog(int32_t item) {
  Block blocks[32];
  const int32_t n = Blocks(blocks);
  for (int32_t k = 0; k < n; ++k)
    if (item >= blocks[k].first && item < blocks[k].first + 4) return blocks[k].record;
  return nullptr;
}

// Blocks 236 (edition 2 only) and 156..188 (editions 0 and 1 only) are refreshed by edition.
// Blocks 232 and 240 are never refreshed here.
void DoShowHideScalingIcons_66(bool redraw, bool reset) {
  for (int32_t first : {152, 148}) ShowHideBlock(first, redraw, reset);
  for (int32_t first = 192; first <= 228; first += 4) ShowHideBlock(first, redraw, reset);
  for (int32_t first : {176, 172, 180}) ShowHideBlock(first, redraw, reset);
  if (ProgramKind_StimBase == 2) ShowHideBlock(236, redraw, reset);
  if (ProgramKind_StimBase <= 1)
    for (int32_t first : {156, 160, 168, 164, 188, 184}) ShowHideBlock(first, redraw, reset);
}

// Sets the recreateIODialog flag, then refreshes every button with both redraw and reset.
void ShowHideScalingIcons_67() {
  if (Tracking_SetupDialog()) return;
  Flags_SetupDialog.recreateIODialog = true;
  DoShowHideScalingIcons_66(true, true);
}

// The voltage and current input channels lose any lookup table and fall back to their default
// source. Items 99 and 100 are enabled only for amplifier kind 4.
void UpdateLookups_53() {
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  for (int32_t channel : {int32_t(s.VoltageIn), int32_t(s.CurrentIn)}) {
    // A channel setting outside 0..15 is skipped, since it indexes no record.
    if (channel < 0 || channel >= 16) continue;
    s.AdcTheo[channel].LookupTable[0] = '\0';
    s.AdcTheo[channel].Source = kDefault;
    IO_Digitizer.AdcTable[channel].Loaded = false;
  }
  const bool noAmplifier = State_StimBase.AmplKind == 4;
  for (int32_t i : {99, 100})
    if (DialogItem* it = Item_SetupDialog(i)) it->enabled = noAmplifier;
  UpdateVxNLists_SetupDialog(true);
  Redraw_SetupDialog(99);
}

// Writes the potentiostat channels into the records and the interface. The voltage input takes
// VmonInScale, the current input takes 1e-9, and the stimulus DA takes the reciprocal of
// VCStimScale (a scale of 0.1 gives factor 10).
void SetTheoParameters_164() {
  ProgramSettings& s = S();
  SetAdc(s.VoltageIn, "VoltageIn", "V", s.VmonInScale);
  SetAdc(s.CurrentIn, "CurrentIn", "A", 1e-9);
  // An unusable stimulus scale leaves the DA factor as it was rather than dividing by it.
  if (Usable(s.VCStimScale)) SetDac(s.HoldOut, "Stim-out", 1.0 / s.VCStimScale);
  Services_SetupDialog.resetSettingsAmplifier();
  UpdateVxNLists_PgfFill(true);
}

// Many handlers set this flag; the tables are then loaded once, by LoadTablesIfNeeded_19.
void SetReloadLookupTables_43() { Flags_SetupDialog.reloadLookupTables = true; }

void LoadTablesIfNeeded_19() {
  if (Flags_SetupDialog.reloadLookupTables) LoadTables();
}

// Marks every AD channel claimed by a parameter and alerts on the first channel claimed twice.
// Sources of 16 and up claim nothing.
bool SourceAdcIsFree_24() {
  const ProgramSettings& s = S();
  bool used[16] = {};
  int32_t twice = -1;
  auto mark = [&](uint8_t source) {
    // Once a duplicate is found, later marks are ignored, so the alert names the first collision
    // in this order.
    if (twice >= 0 || source >= 16) return;
    if (used[source]) twice = source;
    used[source] = true;
  };
  for (const ChannelParam* r : {&s.PipettePressure, &s.SealResistance, &s.PipetteResistance, &s.RMSNoise,
                                &s.Temperature, &s.RsValue, &s.GLeak, &s.RSeries, &s.CSlow, &s.LockInExtPhase})
    mark(r->Source);
  for (const ChannelParam& r : s.UserParam) mark(r.Source);
  for (const ChannelParam* r : {&s.CellPotential, &s.Bandwidth, &s.IGain}) mark(r->Source);
  // An AD channel scaled from another channel claims both itself and its source. For example,
  // AdcTheo[2] with source 5 and Temperature on source 5 both claim channel 5, giving "AD-5 is
  // already used!".
  for (int32_t n = 0; n < 16; ++n) {
    if (s.AdcTheo[n].Source >= 16) continue;
    mark(uint8_t(n));
    mark(s.AdcTheo[n].Source);
  }
  if (twice < 0) return true;
  Beep_Alert();
  OK_Alert(StrIn::C(("AD-" + std::to_string(twice) + " is already used!").c_str()));
  return false;
}

// By the time this runs, the dialog has already stored the new source in the record, and
// OldIndex_SetupDialog still holds the previous one. A clash restores the previous source and
// redraws it.
void SetParamsSource_111() {
  if (Tracking_SetupDialog()) return;
  const int32_t item = ExecutingItem_SetupDialog();
  ChannelParam* r = BlockRecord_SetupDialog(item);
  if (!r) return;
  const uint8_t source = r->Source;
  const uint8_t old = uint8_t(OldIndex_SetupDialog(item));
  // Re-choosing the same source does nothing, not even a duplicate check.
  if (source == old) return;
  if (!SourceAdcIsFree_24()) {
    r->Source = old;
    Redraw_SetupDialog(item);
    return;
  }
  // Moving from an AD channel to a non-AD source drops that channel's table. For the selected AD
  // scaling record, it also resets the old source channel's record and interface entry to factor
  // 1, offset 0.
  if (old < 16 && source >= 16) {
    IO_Digitizer.AdcTable[old].Loaded = false;
    r->LookupTable[0] = '\0';
    if (r == &ShownAdc()) {
      S().AdcTheo[old].StoredValue = S().AdcTheo[old].Value = 1.0;
      IO_Digitizer.Adc[old].Scale = 1.0;
      IO_Digitizer.Adc[old].Offset = 0.0;
    }
  }
  ShowHideScalingIcons_67();
  Flags_SetupDialog.reloadLookupTables = true;
}

void CheckAdcTheoSource_115() {
  if (Tracking_SetupDialog()) return;
  // Scaling a channel from itself is refused: item 153 (the source field of block 152) gets its
  // old value back.
  if (ShownAdc().Source == SelectedAdcTheo_SetupDialogBase) {
    ShownAdc().Source = uint8_t(OldIndex_SetupDialog(153));
    Redraw_SetupDialog(153);
    Beep_Alert();
    OK_Alert("Adc Scale: ADC source cannot be the ADC itself!");
    return;
  }
  SetParamsSource_111();
}

// Editing a default value takes effect at once only for the selected AD channel on its default
// source, where it becomes the interface factor. Other blocks keep the edit in StoredValue alone.
void SetParamsValue_112() {
  const int32_t item = ExecutingItem_SetupDialog();
  ChannelParam* r = BlockRecord_SetupDialog(item);
  if (!r || r != &ShownAdc() || r->Source != kDefault) return;
  r->Value = r->StoredValue;
  IO_Digitizer.Adc[SelectedAdcTheo_SetupDialogBase].Scale = r->Value;
}

// Choice 1 edits a factor and an offset; choice 2 loads a lookup table and is the preselected
// button when one is already loaded. Any other answer changes nothing before the final button
// refresh.
void ScaleItem_113(StrIn name, ChannelParam& r, int32_t firstItem) {
  const bool adcBlock = firstItem == 152;
  const bool loaded = r.Source < 16 && IO_Digitizer.AdcTable[r.Source].Loaded;
  const int16_t choice = Choice_Alert("Use Scaling factors or Lookup table?", "Scaling", "Lookup table", "",
                                      loaded ? 2 : 1);
  if (choice == 1) {
    // The table is dropped as soon as Scaling is chosen, whether or not the input dialog is then
    // confirmed.
    MarkUnloaded(r.Source);
    double scale = r.Scale;
    double offset = r.Offset;
    // The AD record keeps its factor in StoredValue and its offset in AD units, so both are first
    // brought to the form the other records use.
    if (adcBlock) {
      scale = r.StoredValue;
      offset = r.Offset / kUnitsPerVolt;
    }
    // The offset is shown in output units. Scale 2 with offset 0.001 shows 6.4 (0.001*3200*2), and
    // entering 6.4 back with scale 2 stores 6.4/6400 = 0.001.
    double shownOffset = offset * kUnitsPerVolt * scale;
    const std::string title = std::string(name.s) + ":";
    if (Two_InputDialog(StrIn::C(title.c_str()), "     Scale Factor", &scale, LongReal_InputDialog,
                        "     Scale Offset", &shownOffset, LongReal_InputDialog)) {
      // A factor of 0 (or one that is no number) would make every reading
      // infinite: refused, the record keeps its scaling.
      if (!Usable(scale) || !std::isfinite(shownOffset)) {
        Beep_Alert();
      } else {
        r.Scale = scale;
        r.Offset = shownOffset / (kUnitsPerVolt * scale);
        if (adcBlock) {
          r.StoredValue = r.Value = r.Scale;
          // For the AD record the offset goes back to AD units: the 0.001 above becomes 3.2, and
          // the new factor goes live on the selected channel.
          r.Offset *= kUnitsPerVolt;
          IO_Digitizer.Adc[SelectedAdcTheo_SetupDialogBase].Scale = r.Value;
          Redraw_SetupDialog(154);
        }
      }
    }
  } else if (choice == 2 && r.Source < 16) {
    const std::string title = std::string(name.s) + " Lookup Table";
    char path[256];
    Assign_Strings(path, StrIn::C(r.LookupTable));
    if (SelectAndLoadTable_Lookups(StrIn::C(title.c_str()), StrOut(path, 255), IO_Digitizer.AdcTable[r.Source],
                                   false)) {
      Assign_Strings(r.LookupTable, StrIn::C(path));
      Flags_SetupDialog.reloadLookupTables = true;
    }
  }
  // Refreshes with redraw and reset. After Scaling this labels the button "scale" and clears the
  // table name, since the table was just marked unloaded.
  ShowHideBlock(firstItem, true, true);
}

void ChangeIGainLookup_78() {
  ProgramSettings& s = S();
  // With Shift, only the stored table name is edited as text; nothing is loaded or checked.
  if (Shift_SetupDialog()) {
    char text[256];
    Assign_Strings(text, StrIn::C(s.IGain.LookupTable));
    if (EditBigString_Alert("I-Gain Lookup Table", StrOut(text, 255), true))
      Assign_Strings(s.IGain.LookupTable, StrIn::C(text));
    Redraw_SetupDialog(99);
    return;
  }
  if (s.IGain.Source >= 16) {
    OK_Alert("The ADC to be used for input must be selected before!");
    return;
  }
  // Loading a gain table first returns the voltage and current inputs to their default sources
  // with no tables.
  UpdateLookups_53();
  char path[256];
  Assign_Strings(path, StrIn::C(s.IGain.LookupTable));
  if (SelectAndLoadTable_Lookups("I-Gain Lookup Table", StrOut(path, 255), IO_Digitizer.IGainTable, true)) {
    Assign_Strings(s.IGain.LookupTable, StrIn::C(path));
    IO_Digitizer.IGainTableLoaded = true;
    Flags_SetupDialog.reloadLookupTables = true;
  }
  ShowHideBlock(148, true, true);
  // The other buttons are refreshed with reset but without redraw.
  DoShowHideScalingIcons_66(false, true);
  Redraw_SetupDialog(99);
}

// Editions 0 and 1 show the stored current gain inverted, in V/pA.
double IGainShown_SetupDialog = 0;
void UpdateIGainDefault_147() {
  const double g = S().IGain.StoredValue;
  IGainShown_SetupDialog = g != 0 ? 1e-12 / g : 0;
}
void SetIGainDefault_148() {
  // A shown 0 or non-finite entry leaves the stored gain unchanged. The display is then
  // recomputed, so it always reflects the stored value.
  if (IGainShown_SetupDialog != 0 && std::isfinite(IGainShown_SetupDialog))
    S().IGain.StoredValue = 1e-12 / IGainShown_SetupDialog;
  UpdateIGainDefault_147();
}

// Bound to items 71 and 75.
void SetStimScale_165() {
  ProgramSettings& s = S();
  // A stimulus scale of 0 would turn the stimulus DA factor infinite:
  // refused, the previous scale stays.
  if (!Usable(s.VCStimScale)) {
    Beep_Alert();
    // Falls back to the previous value of item 71, or to 1 if that is unusable too.
    s.VCStimScale = OldReal_SetupDialog(71);
    if (!Usable(s.VCStimScale)) s.VCStimScale = 1.0;
    Redraw_SetupDialog(71);
    return;
  }
  // In edition 2, the current-clamp stimulus scale and the voltage input factor follow the
  // stimulus scale.
  if (ProgramKind_StimBase == 2) {
    s.CCStimScale = s.VCStimScale;
    s.VmonInScale = s.VCStimScale;
  }
  SetTheoParameters_164();
}

namespace {
// The lists show the channel in use (none configured: the first).
uint8_t currentInEntry = 0;
uint8_t voltageInEntry = 0;
uint8_t holdOutEntry = 0;
// Maps a channel setting to a list entry; negative values or values above 255 show the first
// entry, e.g. -1 becomes 0.
uint8_t Entry(int16_t channel) { return uint8_t(channel < 0 || channel > 255 ? 0 : channel); }
void UpdateCurrentIn_168() { currentInEntry = Entry(S().CurrentIn); }
void UpdateVoltageIn_170() { voltageInEntry = Entry(S().VoltageIn); }
void UpdateHoldOut_172() { holdOutEntry = Entry(S().HoldOut); }

// The list has already written the new entry. If it differs from the setting, the old channel is
// reset to plain and the potentiostat scalings are written onto the new one.
void ChooseAdc(int16_t& setting, uint8_t entry) {
  if (Tracking_SetupDialog()) return;
  const int16_t old = setting;
  if (entry == old) return;
  PlainAdc(old);
  setting = entry;
  SetTheoParameters_164();
}
}  // namespace

void SetCurrentIn_169() { ChooseAdc(S().CurrentIn, currentInEntry); }
void SetVoltageIn_171() { ChooseAdc(S().VoltageIn, voltageInEntry); }

void SetHoldOut_173() {
  if (Tracking_SetupDialog()) return;
  ProgramSettings& s = S();
  const int16_t old = s.HoldOut;
  if (holdOutEntry == old) return;
  PlainDac(old);
  s.HoldOut = holdOutEntry;
  // CheckTrigger_87 is called before the new DA channel receives its stimulus factor.
  CheckTrigger_87();
  SetTheoParameters_164();
}

void SetScaleAdcTheo_116() {
  if (Tracking_SetupDialog()) return;
  const int32_t k = AdcScaleEntry_SetupDialog < 16 ? AdcScaleEntry_SetupDialog : 0;
  SelectedAdcTheo_SetupDialogBase = k;
  ChannelParam& r = S().AdcTheo[k];
  // A channel left reading itself is returned to its default source at factor 1, offset 0, before
  // the block is rebound to it.
  if (r.Source == k) {
    r.Source = kDefault;
    r.StoredValue = r.Value = 1.0;
    r.Offset = 0.0;
  }
  Flags_SetupDialog.recreateIODialog = true;
  BindBlockItems(r, 152);
  // Items 152..154 are the show, source and value fields of the AD block.
  for (int32_t i = 152; i <= 154; ++i) Redraw_SetupDialog(i);
  ShowHideBlock(152, true, true);
}

// Mode 0 scales by a factor, 1 by a lookup table, 2 by an equation. The factor field 245 is
// rebound to the selected channel's entry and can be edited only in mode 0.
void UpdateDacScaling_61() {
  const int32_t k = DacScaleEntry_SetupDialog < 8 ? DacScaleEntry_SetupDialog : 0;
  SelectedDacTheo_SetupDialogBase = k;
  const DacChannel& d = S().DacTheo[k];
  if (DialogItem* it = Item_SetupDialog(246))
    Assign_Strings(StrOut(it->text, 79), StrIn::C(d.Mode == 1 ? "table" : d.Mode == 2 ? "equation" : "scale"));
  if (DialogItem* it = Item_SetupDialog(245)) {
    FillProcFieldSized_ModDialogUt(D(), 245, &DacFactors_SetupDialogBase[k], sizeof(double), SetDacChanged_60,
                                   nullptr);
    it->enabled = d.Mode == 0;
  }
  // While tracking, the fields are rebound but not redrawn.
  if (!Tracking_SetupDialog()) {
    Redraw_SetupDialog(245);
    Redraw_SetupDialog(246);
  }
}

void SetDacChanged_60() {
  const int32_t k = SelectedDacTheo_SetupDialogBase;
  // A DA factor of 0 would divide every output by zero: refused.
  if (!Usable(DacFactors_SetupDialogBase[k])) {
    Beep_Alert();
    DacFactors_SetupDialogBase[k] = OldReal_SetupDialog(245);
    // If the old value is unusable too, the channel's stored Scale is taken instead.
    if (!Usable(DacFactors_SetupDialogBase[k])) DacFactors_SetupDialogBase[k] = S().DacTheo[k].Scale;
    Redraw_SetupDialog(245);
    return;
  }
  DacTheoChanged_SetupDialogBase = true;
}

// Buttons are Equation=1, Lookup=2, Scaling=3, and the channel's current mode is preselected.
// LookupTable holds either a table path or an equation text, so it is only offered back when the
// mode matches.
void SetDacScale_64() {
  const int32_t k = SelectedDacTheo_SetupDialogBase;
  DacChannel& d = S().DacTheo[k];
  const int32_t preferred = d.Mode == 1 ? 2 : d.Mode == 2 ? 1 : 3;
  const int16_t choice = Choice_Alert("Scale Dac output using:", "Equation", "Lookup", "Scaling", preferred);
  bool done = false;
  const std::string number = std::to_string(k);
  if (choice == 2) {
    char path[256] = "";
    if (d.Mode == 1) Assign_Strings(path, StrIn::C(d.LookupTable));
    if (SelectAndLoadTable_Lookups(StrIn::C(("Lookup Table for Dac-" + number).c_str()), StrOut(path, 255),
                                   IO_Digitizer.DacTable[k], false)) {
      d.Mode = 1;
      Assign_Strings(d.LookupTable, StrIn::C(path));
      done = true;
    }
  } else if (choice == 1) {
    char equation[256] = "";
    if (d.Mode == 2) Assign_Strings(equation, StrIn::C(d.LookupTable));
    if (EditBigString_Alert(StrIn::C(("Scaling Equation of Dac-" + number + ":").c_str()), StrOut(equation, 255),
                            true)) {
      d.Mode = 2;
      Assign_Strings(d.LookupTable, StrIn::C(equation));
      done = true;
    }
  } else if (choice == 3) {
    double factor = DacFactors_SetupDialogBase[k];
    if (One_InputDialog(StrIn::C(("Dac-" + number + ":").c_str()), "     Scale Factor", &factor,
                        LongReal_InputDialog)) {
      if (!Usable(factor)) {
        Beep_Alert();
      } else {
        DacFactors_SetupDialogBase[k] = factor;
        d.Mode = 0;
        d.LookupTable[0] = '\0';
        done = true;
      }
    }
  }
  // Only a completed choice marks the DA settings changed, requests a table reload and refreshes
  // items 245 and 246.
  if (done) {
    DacTheoChanged_SetupDialogBase = true;
    Flags_SetupDialog.reloadLookupTables = true;
    UpdateDacScaling_61();
  }
}

// Pads on the left to 28 characters; longer text is left as it is. "Temperature default:  " (22
// characters) gets 6 spaces.
void RightAlign_20(StrOut text) {
  std::string t = text.s;
  if (t.size() < 28) t.insert(0, 28 - t.size(), ' ');
  Assign_Strings(text, StrIn::C(t.c_str()));
}

// Chooses the text by source: 16 gives the default value, 0..15 gives the AD channel with its
// table or scale and offset, 17 (or any source of 16 or more on a non-AD record) gives the
// amplifier name alone, 18 gives a fixed gain text, and above 18 gives the amplifier gain. On
// dual-channel amplifiers that gain carries the suffix Source-18, e.g. 19 gives "_1".
void WriteParamScaling_22(const ChannelParam& r, bool adcRecord) {
  std::string head = r.Name;
  std::string value;
  char number[32] = "", second[32] = "";
  if (r.Source == kDefault) {
    head += " default:  ";
    Engineering_Decode(r.StoredValue, StrOut(number, 31), 10);
    value = number;
  } else if (r.Source < 16) {
    head += " AD-" + std::to_string(r.Source) + ":  ";
    if (r.LookupTable[0] != '\0') {
      value = std::string("lookup: ") + r.LookupTable;
    } else {
      Engineering_Decode(r.Scale, StrOut(number, 31), 10);
      Engineering_Decode(r.Offset, StrOut(second, 31), 10);
      value = std::string("scale: ") + number + ", offset: " + second;
    }
  } else if (r.Source == kPot || !adcRecord) {
    char name[64] = "";
    ToAmplifierName_Amplifier(S().ActiveAmpl, S().AmplVersion, StrOut(name, 63));
    head += std::string(" ") + name + "   ";
  } else if (r.Source == 18) {
    head += " scale:  ";
    value = "VexaE/Orsa8 gain";
  } else {
    head += " scale:  ";
    char name[64] = "";
    ToAmplifierName_Amplifier(S().ActiveAmpl, S().AmplVersion, StrOut(name, 63));
    value = name;
    if (State_StimBase.DualChannelAmplifier) value += "_" + std::to_string(r.Source - 18);
    value += " gain";
  }
  char aligned[128];
  Assign_Strings(aligned, StrIn::C(head.c_str()));
  RightAlign_20(StrOut(aligned, 127));
  WriteLine_Hooks((std::string(aligned) + value).c_str());
}

void WriteDacScaling_21(const DacChannel& d) {
  std::string head = d.Name;
  std::string value;
  if (d.Mode == 1 || d.Mode == 2) {
    head += d.Mode == 1 ? " lookup: " : " equation: ";
    value = d.LookupTable;
  } else {
    head += " scale:  ";
    char number[32] = "";
    Engineering_Decode(d.Scale, StrOut(number, 31), 10);
    value = number;
  }
  char aligned[128];
  Assign_Strings(aligned, StrIn::C(head.c_str()));
  RightAlign_20(StrOut(aligned, 127));
  WriteLine_Hooks((std::string(aligned) + value).c_str());
}

void ListScaling_52() {
  const ProgramSettings& s = S();
  WriteLine_Hooks("");
  // Pending tables are loaded before anything is listed.
  LoadTablesIfNeeded_19();
  WriteLine_Hooks("");
  const int32_t edition = ProgramKind_StimBase;
  if (edition <= 2) {
    // In editions up to 2, the current gain is listed only for amplifier kind 4.
    if (State_StimBase.AmplKind == 4) WriteParamScaling_22(s.IGain, false);
    WriteParamScaling_22(s.Bandwidth, false);
    WriteParamScaling_22(s.Temperature, false);
  }
  for (const ChannelParam& r : s.UserParam) WriteParamScaling_22(r, false);
  if (edition == 2) {
    WriteParamScaling_22(s.CellPotential, false);
    WriteParamScaling_22(s.SealResistance, false);
  }
  if (edition <= 1)
    for (const ChannelParam* r : {&s.CSlow, &s.RSeries, &s.GLeak, &s.RsValue, &s.CellPotential, &s.PipettePressure,
                                  &s.LockInExtPhase, &s.PipetteResistance, &s.SealResistance, &s.RMSNoise})
      WriteParamScaling_22(*r, false);
  // An AD channel is listed only if it lies within list 147's count and its entry (numbered from
  // 1) is enabled. DA channels follow the same rule with list 244.
  for (int32_t n = 0; n < 16; ++n)
    if (Item_SetupDialog(147) && n < Item_SetupDialog(147)->part.list.count &&
        ItemEnabled_ModDialogUt(D(), 147, n + 1))
      WriteParamScaling_22(s.AdcTheo[n], true);
  for (int32_t n = 0; n < 8; ++n)
    if (Item_SetupDialog(244) && n < Item_SetupDialog(244)->part.list.count &&
        ItemEnabled_ModDialogUt(D(), 244, n + 1))
      WriteDacScaling_21(s.DacTheo[n]);
}

// Item 194+4k is the value field of user block k, which takes the unit of its record.
void CopyUnits_137() {
  for (int32_t k = 0; k < 10; ++k)
    if (DialogItem* it = Item_SetupDialog(194 + 4 * k)) Assign_Strings(it->unit, StrIn::C(S().UserParam[k].Unit));
}

// Bound to items 257, 259, ... 275. It sets recreateIODialog, re-copies the user units and redraws
// the ten value fields.
void UpdateUnits_138() {
  Flags_SetupDialog.recreateIODialog = true;
  CopyUnits_137();
  for (int32_t k = 0; k < 10; ++k) Redraw_SetupDialog(194 + 4 * k);
}

// Wires every block's source, value and button items. It primes the selection bytes from the
// stored selections and binds the channel lists. The buttons are shown last without redraw or
// reset, so stored table names survive opening the dialog.
void FillScaling_SetupDialog() {
  AdcScaleEntry_SetupDialog = uint8_t(SelectedAdcTheo_SetupDialogBase);
  DacScaleEntry_SetupDialog = uint8_t(SelectedDacTheo_SetupDialogBase);
  Block blocks[32];
  const int32_t n = Blocks(blocks);
  for (int32_t k = 0; k < n; ++k) {
    const Block& b = blocks[k];
    if (DialogItem* it = Item_SetupDialog(b.first + 1))
      it->executeProc = b.first == 152 ? CheckAdcTheoSource_115 : SetParamsSource_111;
    if (DialogItem* it = Item_SetupDialog(b.first + 2)) it->executeProc = SetParamsValue_112;
    // Blocks without a scale procedure (232 and 240) get a null procedure.
    if (DialogItem* it = Item_SetupDialog(b.first + 3)) it->executeProc = b.scale;
  }
  // Fixed units for the value fields of blocks 148, 172, 176, 180 and 236.
  const char* units[] = {" A/V", " Hz", " V", " C", " cm2"};
  const int32_t unitItems[] = {150, 174, 178, 182, 238};
  for (int32_t k = 0; k < 5; ++k)
    if (DialogItem* it = Item_SetupDialog(unitItems[k])) Assign_Strings(it->unit, StrIn::C(units[k]));
  if (DialogItem* it = Item_SetupDialog(146)) it->executeProc = ListScaling_52;
  if (Item_SetupDialog(147))
    FillProcFieldSized_ModDialogUt(D(), 147, &AdcScaleEntry_SetupDialog, 1, SetScaleAdcTheo_116, nullptr);
  if (Item_SetupDialog(244))
    FillProcFieldSized_ModDialogUt(D(), 244, &DacScaleEntry_SetupDialog, 1, UpdateDacScaling_61, nullptr);
  if (DialogItem* it = Item_SetupDialog(246)) it->executeProc = SetDacScale_64;
  UpdateDacScaling_61();
  UpdateCurrentIn_168();
  UpdateVoltageIn_170();
  UpdateHoldOut_172();
  if (Item_SetupDialog(67))
    FillProcFieldSized_ModDialogUt(D(), 67, &currentInEntry, 1, SetCurrentIn_169, UpdateCurrentIn_168);
  if (Item_SetupDialog(69))
    FillProcFieldSized_ModDialogUt(D(), 69, &voltageInEntry, 1, SetVoltageIn_171, UpdateVoltageIn_170);
  if (Item_SetupDialog(63))
    FillProcFieldSized_ModDialogUt(D(), 63, &holdOutEntry, 1, SetHoldOut_173, UpdateHoldOut_172);
  if (DialogItem* it = Item_SetupDialog(71)) it->executeProc = SetStimScale_165;
  if (DialogItem* it = Item_SetupDialog(75)) it->executeProc = SetStimScale_165;
  for (int32_t k = 0; k < 10; ++k)
    if (DialogItem* it = Item_SetupDialog(257 + 2 * k)) it->executeProc = UpdateUnits_138;
  CopyUnits_137();
  // In editions 0 and 1, item 150 is rebound to the inverted gain display instead of the stored
  // gain.
  if (ProgramKind_StimBase <= 1 && Item_SetupDialog(150)) {
    UpdateIGainDefault_147();
    FillProcFieldSized_ModDialogUt(D(), 150, &IGainShown_SetupDialog, sizeof(double), SetIGainDefault_148,
                                   UpdateIGainDefault_147);
  }
  DoShowHideScalingIcons_66(false, false);
}
