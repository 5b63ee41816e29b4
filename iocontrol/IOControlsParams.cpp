// The lower part of the I/O Control window: the monitored parameter lines
// with the current gain and the electrode area, the user values, and the
// solution numbers with their lists from the solution base.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "acquisition/Lookups.h"
#include "acquisition/StimCheckHooks.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "iocontrol/IOControlsPrivate.h"
#include "state/StimBase.h"

namespace iocontrol {
namespace {

// Each parameter row takes two items, the field at item and its label at item+1, hence the step of
// 2.
constexpr int32_t kAdcTheo0 = 114;
constexpr int32_t kUser0 = 146;
// Each solution list has 31 entries. The last entry is a spare slot for a base entry beyond
// position 30 or for "undefined".
constexpr int32_t kListEntries = 31;
constexpr int32_t kMaxLines = 48;

DialogRecord& D() { return Dialog_IOControls; }

// One parameter row: the field item, the settings record it edits, the name used to build item
// names, the unit text, and the procedure run when the field changes.
struct Line {
  int32_t item;
  IOParameter* record;
  std::string name;
  std::string unit;
  DialogProc execute;
};

void SetAdcTheo();
void SetIGain();
void SetDefault();
void SetVHold();
void SetElectrodeArea();

// The lines of this edition in the order they are placed, shown or not.
int32_t AllLines(Line* lines) {
  ProgramSettings& s = Settings_Setup;
  int32_t n = 0;
  // Rows are rebuilt on every call from the current settings, so names and units follow any edits
  // of the records.
  auto add = [&](int32_t item, IOParameter& r, std::string name, std::string unit, DialogProc exec) {
    lines[n++] = Line{item, &r, std::move(name), std::move(unit), exec};
  };
  for (int32_t k = 0; k < kAdcs; ++k) {
    // Name fields are 32 bytes and may lack a terminator; copying them into a zeroed 33-byte
    // buffer gives a terminated string. The unit copy below works the same way.
    char label[33] = {};
    std::memcpy(label, s.AdcTheo[k].Name, 32);
    add(kAdcTheo0 + 2 * k, s.AdcTheo[k], std::string(label) + " Scale", " V/V", SetAdcTheo);
  }
  add(kGain, s.IGain, "CurrentGain", "", SetIGain);
  for (int32_t i = 0; i < kUserParams_Setup; ++i) {
    char unit[9] = {};
    std::memcpy(unit, s.UserParam[i].Unit, 8);
    add(kUser0 + 2 * i, s.UserParam[i], "User_" + std::to_string(i + 1), unit, SetDefault);
  }
  add(170, s.Temperature, "Temperature", " C", SetDefault);
  // Program kind 2 gets a short list in which ElectrodeArea reuses the SealResistance record and
  // item. Edition01 gets the full list, and other editions get only the common rows.
  if (ProgramKind_StimBase == 2) {
    add(166, s.Bandwidth, "Bandwidth", " Hz", SetDefault);
    add(180, s.CellPotential, "OCP", " V", SetVHold);
    add(kSealResistance, s.SealResistance, "ElectrodeArea", " cm2", SetElectrodeArea);
  } else if (Edition01()) {
    add(166, s.Bandwidth, "Bandwidth", " Hz", SetDefault);
    add(168, s.LockInExtPhase, "LockInExtPhase", "\xA1", SetDefault);
    add(172, s.CSlow, "CSlow", " F", SetDefault);
    add(174, s.RSeries, "RSeries", " \xBD", SetDefault);
    add(176, s.RsValue, "RsValue", " \xBD", SetDefault);
    add(178, s.GLeak, "GLeak", " S", SetDefault);
    add(180, s.CellPotential, "CellPotential", " V", SetVHold);
    add(182, s.PipettePressure, "PipettePressure", "", SetDefault);
    add(184, s.PipetteResistance, "PipetteResistance", " \xBD", SetDefault);
    add(kSealResistance, s.SealResistance, "SealResistance", " \xBD", nullptr);
    add(188, s.RMSNoise, "RMSNoise", " A", nullptr);
  }
  return n;
}

// Linear search through the rebuilt rows. It returns null when no row has that item, and
// SetDefault then does nothing.
IOParameter* RecordOfItem(int32_t item) {
  Line lines[kMaxLines];
  const int32_t n = AllLines(lines);
  for (int32_t k = 0; k < n; ++k) {
    if (lines[k].item == item) return lines[k].record;
  }
  return nullptr;
}

int32_t ActiveItem() { return GetActiveItem_ModDialog(&D()); }

void SetAdcTheo() {
  if (Tracking()) return;
  // Halved because each row spans two items: active item kAdcTheo0+4 gives channel 2.
  const int32_t n = (ActiveItem() - kAdcTheo0) / 2;
  if (n < 0 || n >= kAdcs) return;
  IOParameter& r = Settings_Setup.AdcTheo[n];
  // Only records with Source 16 store the typed value and copy it into the digitizer's ADC scale.
  if (r.Source != 16) return;
  r.StoredValue = r.Value;
  IO_Digitizer.Adc[n].Scale = r.Value;
}

// Shared by rows that have no logic of their own: the active field's record keeps its new value as
// the stored value.
void SetDefault() {
  if (IOParameter* r = RecordOfItem(ActiveItem())) r->StoredValue = r->Value;
}

void SetVHold() {
  IOParameter& r = Settings_Setup.CellPotential;
  r.StoredValue = r.Value;
  if (!Tracking()) Services_IOControlHooks.setVHold();
}

void SetElectrodeArea() {
  IOParameter& r = Settings_Setup.SealResistance;
  // Outside program kind 2 the value is only stored. In kind 2 it is stored only when shown, and
  // the hook runs only in selection mode 3.
  if (ProgramKind_StimBase != 2) {
    r.StoredValue = r.Value;
    return;
  }
  if (!r.Show) return;
  r.StoredValue = r.Value;
  if (GetSelectionMode_ModDialog() == 3) Services_IOControlHooks.updateElectrodeArea();
}

// The gain field in the unit of this edition: volts per ampere in the patch
// clamp editions, amperes per volt elsewhere.
void ConvertIGain() {
  const double g = Settings_Setup.IGain.Value;
  // A zero gain shows 0 instead of dividing. For Edition01, a gain of 1e-9 A/V shows as 1e9.
  GainField = Edition01() ? (g != 0.0 ? 1.0 / g : 0.0) : g;
}

// A typed gain is bounded in amperes per volt, the unit the current-gain
// table holds its values in.
void SetIGain() {
  if (Tracking()) return;
  const double v = GainField;
  IOParameter& r = Settings_Setup.IGain;
  // Input is accepted only if it converted and is finite and positive. Any other input falls
  // through, and the field is reset from the stored gain.
  if (ConversionOK_ModDialogTools && std::isfinite(v) && v > 0.0) {
    // Both branches end in amperes per volt. In Edition01, a typed 1e9 gives 1e-9; elsewhere, a
    // typed 2e-9 is inverted twice and stays 2e-9.
    const double voltsPerAmpere = Edition01() ? v : 1.0 / v;
    double amperesPerVolt = 1.0 / voltsPerAmpere;
    // Bounded by the table only for Source 16 with a loaded table. A bounded result that is not
    // finite and positive is rejected below.
    if (r.Source == 16 && IO_Digitizer.IGainTable.Loaded) {
      amperesPerVolt = CheckBounds_Lookups(amperesPerVolt, IO_Digitizer.IGainTable);
    }
    if (std::isfinite(amperesPerVolt) && amperesPerVolt > 0.0) {
      r.StoredValue = amperesPerVolt;
      r.Value = amperesPerVolt;
      Services_IOControlHooks.updateGain();
      ConvertIGain();
      Redraw(kGain);
      return;
    }
  }
  ConvertIGain();
  Redraw(kGain);
}

// Other editions show the raw A/V value in engineering notation. Edition01 shows a fixed-point
// value and picks both its unit and the factor passed to the field.
void FormatGain() {
  if (!Edition01()) {
    FillDragField_ModDialogUt(D(), kGain, " A/V", Engineering_NumberMode, LongReal_ValueType, 13, 6, 0.0, -kMaxReal,
                              kMaxReal, 1.0, false, 0);
    return;
  }
  const LookupTable& t = IO_Digitizer.IGainTable;
  const char* unit = " mV/pA";
  double scale = 1e-9;
  // A loaded table whose Factor is below 9e8 selects mV/nA. Otherwise amplifier family 3 gets the
  // unit below, and everything else gets mV/pA, where 1e9 V/A equals 1 mV/pA.
  if (t.Loaded && t.Factor < 9e8) {
    unit = " mV/nA";
    scale = 1e-6;
  } else if (AmplFamily_StimCheckHooks() == 3) {
    unit = " V/\xB5" "A";
    scale = 1e-6;
  }
  FillDragField_ModDialogUt(D(), kGain, StrIn::C(unit), Fixed_NumberMode, LongReal_ValueType, 13, 3, 0.0, -kMaxReal,
                            kMaxReal, scale, false, 0);
}

// Selects one of 8 stored solution pairs. It is clamped to 0..7, and is 0 when the window has no
// selector.
int32_t SolAmplIndex() { return Defined(kSolAmpl) ? std::clamp<int32_t>(SolAmpl, 0, 7) : 0; }
// Returns a reference into the settings, so the number fields edit the selected pair directly.
// UpdateSolPointers must rebind them whenever SolAmpl changes.
int32_t& IntNumber() { return Settings_Setup.IntSols[SolAmplIndex()]; }
int32_t& ExtNumber() { return Settings_Setup.ExtSols[SolAmplIndex()]; }
bool InternalEdition() { return Edition01() || ProgramKind_StimBase == 3; }

// Checks every link from the dialog down to the item's value before SetListValue or
// SolutionListToIndex dereferences it.
bool IsList(DialogRecord* d, int32_t list) {
  return d && d->open && d->items && list >= 1 && list <= d->itemCount && d->items[list] &&
         d->items[list]->defined && (d->items[list]->kind == List_ItemKind || d->items[list]->kind == FramedList_ItemKind) &&
         d->items[list]->value;
}

// The list value is a single byte that holds a zero-based entry index.
void SetListValue(DialogRecord* d, int32_t list, int32_t value) {
  *static_cast<uint8_t*>(d->items[list]->value) = static_cast<uint8_t>(value);
}

// Text is "number: name" cut to 40 characters, so number 12 with name KCl gives "12: KCl". The
// 81-byte name may lack a terminator, hence the zeroed 82-byte copy.
std::string EntryText(const SolutionListEntry& e) {
  char name[82] = {};
  std::memcpy(name, e.name, 81);
  std::string text = std::to_string(e.number) + ": " + name;
  return text.substr(0, 40);
}

void RedrawIn(DialogRecord* d, int32_t item) {
  if (d && d->open && item >= 1 && item <= d->itemCount && d->items[item] && d->items[item]->defined) {
    UpdateItem_ModDialog(d, item);
  }
}

void SetSolAmpl() {
  if (Tracking()) return;
  // The number fields are rebound to the new pair first, so the redraws and list syncs that follow
  // use the new numbers.
  UpdateSolPointers();
  Redraw(kIntSol);
  Redraw(kExtSol);
  if (!Settings_Setup.SolBaseOn) return;
  if (InternalEdition()) {
    SolutionIndexToList_IOControls(&D(), kIntSolList, IntNumber(), LastIntSolEntry_IOControls, true, false);
  }
  SolutionIndexToList_IOControls(&D(), kExtSolList, ExtNumber(), LastExtSolEntry_IOControls, true, false);
}

// With fillIn false and alert true, an unknown number is reported and the field's last value is
// restored.
void CheckIntSol() {
  if (!Tracking()) SolutionIndexToList_IOControls(&D(), kIntSolList, IntNumber(), LastIntSolEntry_IOControls, false, true);
}
void CheckExtSol() {
  if (!Tracking()) SolutionIndexToList_IOControls(&D(), kExtSolList, ExtNumber(), LastExtSolEntry_IOControls, false, true);
}
// A choice in the list writes back into the number of the currently selected pair.
void SetIntSolList() {
  SolutionListToIndex_IOControls(&D(), kIntSolList, kIntSol, IntNumber(), LastIntSolEntry_IOControls);
}
void SetExtSolList() {
  SolutionListToIndex_IOControls(&D(), kExtSolList, kExtSol, ExtNumber(), LastExtSolEntry_IOControls);
}

bool Differs(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }

}  // namespace

// Writes the shown rows, in AllLines order and at most high of them, into items and records, and
// returns the count. Both arrays need room for high entries.
int32_t ParamLines(int32_t* items, IOParameter** records, int32_t high) {
  Line lines[kMaxLines];
  const int32_t n = AllLines(lines);
  int32_t shown = 0;
  for (int32_t k = 0; k < n && shown < high; ++k) {
    if (!lines[k].record->Show) continue;
    items[shown] = lines[k].item;
    records[shown] = lines[k].record;
    ++shown;
  }
  return shown;
}

void FillParamFields(int32_t x0, int32_t& y) {
  Line lines[kMaxLines];
  const int32_t n = AllLines(lines);
  for (int32_t k = 0; k < n; ++k) {
    const Line& l = lines[k];
    if (!l.record->Show) continue;
    // Source 16 rows get an editable drag field; other rows get a framed number.
    const bool byHand = l.record->Source == 16;
    std::string compact;
    for (char c : l.name) {
      if (c != ' ') compact += c;
    }
    // Item names are the row name with its spaces removed. The field sits 112 to the right of the
    // label at x0.
    FillItemField_ModDialogUt(D(), l.item, byHand ? Drag_ItemKind : FramedNumber_ItemKind, StrIn::C(compact.c_str()),
                              byHand, "", x0 + 112, y, 80, 14, 3, 11, Settings_Setup.DialogFontSize, 0,
                              Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
    D().items[l.item]->executable = true;
    char label[33] = {};
    std::memcpy(label, l.record->Name, 32);
    // The label item is named after the row with "H" appended and shows the record's Name.
    FillItemField_ModDialogUt(D(), l.item + 1, Text_ItemKind, StrIn::C((l.name + "H").c_str()), false,
                              StrIn::C(label), x0, y, 111, 14, 3, 11, Settings_Setup.DialogFontSize, 0,
                              Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
    // Rows are stacked 16 apart, and y is left below the last row for the caller.
    y += 16;
  }
}

void BindParams() {
  Line lines[kMaxLines];
  const int32_t n = AllLines(lines);
  for (int32_t k = 0; k < n; ++k) {
    const Line& l = lines[k];
    if (!l.record->Show || !Defined(l.item)) continue;
    // FormatGain must set the unit and factor before ConvertIGain fills GainField, and both run
    // before the field is bound.
    if (l.item == kGain) {
      FormatGain();
      ConvertIGain();
      FillProcField_ModDialogUt(D(), kGain, &GainField, SetIGain, ConvertIGain);
      continue;
    }
    // In program kind 2 the electrode area is shown in fixed notation with a lower bound of 1e-18
    // and drawn by its own procedure.
    if (l.item == kSealResistance && ProgramKind_StimBase == 2) {
      FillDragField_ModDialogUt(D(), l.item, StrIn::C(l.unit.c_str()), Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.0,
                                1e-18, kMaxReal, 1.0, false, 0);
      D().items[l.item]->drawProc = FrameElectrodeArea_IOControls;
    } else {
      FillDragField_ModDialogUt(D(), l.item, StrIn::C(l.unit.c_str()), Engineering_NumberMode, LongReal_ValueType, 7,
                                7, 0.0, -kMaxReal, kMaxReal, 1.0, false, 0);
    }
    FillProcField_ModDialogUt(D(), l.item, &l.record->Value, l.execute, nullptr);
  }
  // Solutions.
  const auto solField = [](int32_t item) {
    FillDragField_ModDialogUt(D(), item, "", Integer_NumberMode, LongInt_ValueType, 9, 9, 1.0, -2147483648.000001,
                              2147483647.0, 1.0, false, 0);
  };
  if (Defined(kIntSol)) solField(kIntSol);
  if (Defined(kExtSol)) solField(kExtSol);
  if (Defined(kSolAmpl)) FillProcField_ModDialogUt(D(), kSolAmpl, &SolAmpl, SetSolAmpl, nullptr);
  if (Defined(kIntSolList)) FillProcField_ModDialogUt(D(), kIntSolList, &IntSolList, SetIntSolList, nullptr);
  if (Defined(kExtSolList)) FillProcField_ModDialogUt(D(), kExtSolList, &ExtSolList, SetExtSolList, nullptr);
  // The number fields are bound last, to the pair that SolAmpl selects.
  UpdateSolPointers();
}

void UpdateSolPointers() {
  if (Defined(kIntSol)) FillProcField_ModDialogUt(D(), kIntSol, &IntNumber(), CheckIntSol, nullptr);
  if (Defined(kExtSol)) FillProcField_ModDialogUt(D(), kExtSol, &ExtNumber(), CheckExtSol, nullptr);
}

void CreateSolutionLists() {
  if (!Settings_Setup.SolBaseOn) return;
  const std::string blanks(40, ' ');
  for (int32_t list : {kIntSolList, kExtSolList}) {
    if (!Defined(list)) continue;
    CreateMenuList_ModDialogUt(D(), list, "");
    // Entries are filled with 40 blanks, the width EntryText produces, and are renamed later
    // through ChangeListText.
    for (int32_t j = 0; j < kListEntries; ++j) AddListItem_ModDialogUt(D(), list, StrIn::C(blanks.c_str()));
  }
}

void DoUpdateOne(IOParameter& r, int32_t item) {
  // Repeated refreshes of unchanged values draw nothing. LastShown then records the value just
  // drawn.
  if (!Dialog_IOControls.open || !r.Show || Tracking() || !Differs(r.Value, r.LastShown)) return;
  Redraw(item);
  r.LastShown = r.Value;
}

// Covers the same rows per edition as AllLines except the gain, which UpdateGain_IOControls
// handles.
void RefreshParams() {
  ProgramSettings& s = Settings_Setup;
  for (int32_t n = 0; n < kAdcs; ++n) DoUpdateOne(s.AdcTheo[n], kAdcTheo0 + 2 * n);
  DoUpdateOne(s.Bandwidth, 166);
  DoUpdateOne(s.Temperature, 170);
  for (int32_t i = 0; i < kUserParams_Setup; ++i) DoUpdateOne(s.UserParam[i], kUser0 + 2 * i);
  if (ProgramKind_StimBase == 2) {
    DoUpdateOne(s.CellPotential, 180);
    DoUpdateOne(s.SealResistance, kSealResistance);
  } else if (Edition01()) {
    DoUpdateOne(s.LockInExtPhase, 168);
    DoUpdateOne(s.CSlow, 172);
    DoUpdateOne(s.RSeries, 174);
    DoUpdateOne(s.RsValue, 176);
    DoUpdateOne(s.GLeak, 178);
    DoUpdateOne(s.CellPotential, 180);
    DoUpdateOne(s.PipettePressure, 182);
    DoUpdateOne(s.PipetteResistance, 184);
    DoUpdateOne(s.SealResistance, kSealResistance);
    DoUpdateOne(s.RMSNoise, 188);
  }
}

}  // namespace iocontrol

using namespace iocontrol;

void UpdateGain_IOControls() { DoUpdateOne(Settings_Setup.IGain, kGain); }
void UpdateCSlow_IOControls() { DoUpdateOne(Settings_Setup.CSlow, 172); }
void UpdateRSeries_IOControls() { DoUpdateOne(Settings_Setup.RSeries, 174); }
void UpdateGLeak_IOControls() { DoUpdateOne(Settings_Setup.GLeak, 178); }
void UpdateRsValue_IOControls() { DoUpdateOne(Settings_Setup.RsValue, 176); }
void UpdateBandwidth_IOControls() { DoUpdateOne(Settings_Setup.Bandwidth, 166); }
void UpdateRpip_IOControls() { DoUpdateOne(Settings_Setup.PipetteResistance, 184); }

void UpdateUsers_IOControls() {
  // The item step of 146 + 2·i matches kUser0 in AllLines.
  for (int32_t i = 0; i < kUserParams_Setup; ++i) DoUpdateOne(Settings_Setup.UserParam[i], 146 + 2 * i);
}

// Unlike SetElectrodeArea, this always stores the value and calls the hook, with no Show or
// selection-mode check.
void UpdateElectrodeArea_IOControls() {
  IOParameter& r = Settings_Setup.SealResistance;
  r.StoredValue = r.Value;
  Services_IOControlHooks.updateElectrodeArea();
  DoUpdateOne(r, kSealResistance);
}

void ElectrodeAreaText_IOControls(double value, int32_t digits, StrIn unit, StrOut text) {
  char number[40] = "";
  // Values above 0.00999 are written in fixed notation with the field's digits; smaller values are
  // written in scientific notation.
  if (value > 0.00999) {
    Fixed_Decode(value, number, 9, digits);
  } else {
    Scientific_Decode(value, number, 9);
  }
  const char* p = number;
  while (*p == ' ') ++p;
  std::string out = p;
  // The unit is appended up to its high index or its first NUL, whichever comes first.
  for (int32_t k = 0; k <= unit.high && unit.s[k]; ++k) out += unit.s[k];
  Assign_Strings(text, StrIn::C(out.c_str()));
}

void FrameElectrodeArea_IOControls(int32_t item) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->items || item < 1 || item > d->itemCount || !d->items[item]) return;
  DialogItem& it = *d->items[item];
  if (!it.value) return;
  double value = 0.0;
  // Reads the bound double straight from the item's value pointer, formats it into the item's
  // text, and then draws the shadow frame.
  std::memcpy(&value, it.value, sizeof value);
  ElectrodeAreaText_IOControls(value, it.digits, it.unit, it.text);
  DropShadow_ModDialogIcons(item);
}

void UpdateValue_IOControls(int32_t n) {
  // Only value indices 0..31 are redrawn; any other index is ignored.
  if (n >= 0 && n < 32) Redraw(kValue0 + n);
}

int32_t UpdateSolutionMenu_IOControls(DialogRecord* dialog, int32_t list, int32_t number) {
  if (!IsList(dialog, list)) return 0;
  int32_t fill = 30, sel = kListEntries;
  SolutionListEntry found{};
  int32_t position = 0;
  const bool exists = Services_IOControlHooks.getBaseEntry(number, found, position);
  // A base position of 31 or less fills all 31 entries and selects that position; the function
  // then returns 31.
  if (exists) {
    sel = position;
    // A position beyond 31 fills only 30 entries, puts the found entry into the spare slot and
    // selects it. Position 40, for example, returns that entry's number.
    if (sel > kListEntries) {
      sel = kListEntries;
    } else {
      fill = kListEntries;
    }
  }
  for (int32_t i = 1; i <= fill; ++i) {
    SolutionListEntry e{};
    // Positions the base does not hold are shown as "...".
    const std::string text = Services_IOControlHooks.getEntry(i, e) ? EntryText(e) : std::string("...");
    ChangeListText_ModDialogUt(*dialog, list, i, StrIn::C(text.c_str()));
  }
  // Position 0 is raised to 1 before the zero-based index is taken.
  SetListValue(dialog, list, std::max<int32_t>(sel, 1) - 1);
  if (fill == kListEntries) return kListEntries;
  if (exists) {
    ChangeListText_ModDialogUt(*dialog, list, kListEntries, StrIn::C(EntryText(found).c_str()));
    return found.number;
  }
  // A number not in the base selects the spare entry, labels it "undefined" and returns 1.
  ChangeListText_ModDialogUt(*dialog, list, kListEntries, "undefined");
  return 1;
}

void UpdateSolutionMenus_IOControls() {
  if (!Dialog_IOControls.open || Settings_Setup.ShowSol <= 0) return;
  if (InternalEdition()) {
    LastIntSolEntry_IOControls = UpdateSolutionMenu_IOControls(&Dialog_IOControls, kIntSolList, IntNumber());
  }
  LastExtSolEntry_IOControls = UpdateSolutionMenu_IOControls(&Dialog_IOControls, kExtSolList, ExtNumber());
}

// Positions below 31 select that entry directly. Higher positions select the spare last entry,
// rename it when the position differs from marker, and set marker to 31.
void SolutionIndexToList_IOControls(DialogRecord* dialog, int32_t list, int32_t& number, int32_t& marker,
                                    bool fillIn, bool alert) {
  if (!Settings_Setup.SolBaseOn || Tracking() || !IsList(dialog, list)) return;
  SolutionListEntry found{};
  int32_t position = 0;
  if (Services_IOControlHooks.getBaseEntry(number, found, position)) {
    if (position < kListEntries) {
      SetListValue(dialog, list, std::max<int32_t>(position, 1) - 1);
    } else {
      SetListValue(dialog, list, kListEntries - 1);
      if (position != marker) {
        marker = kListEntries;
        ChangeListText_ModDialogUt(*dialog, list, kListEntries, StrIn::C(EntryText(found).c_str()));
      }
    }
  } else {
    // For an unknown number, fillIn false restores the field's last value. fillIn true marks the
    // spare entry "undefined" and sets marker to 1.
    if (alert) WriteAlertLine_Hooks("Solution not found in Solution Base.");
    if (!fillIn) {
      RestoreLastValue_ModDialog(dialog);
      return;
    }
    SetListValue(dialog, list, kListEntries - 1);
    marker = 1;
    ChangeListText_ModDialogUt(*dialog, list, kListEntries, "undefined");
  }
  RedrawIn(dialog, list);
}

void SolutionListToIndex_IOControls(DialogRecord* dialog, int32_t list, int32_t numberItem, int32_t& number,
                                    int32_t& marker) {
  if (!Settings_Setup.SolBaseOn || Tracking() || !IsList(dialog, list)) return;
  const int32_t v = *static_cast<const uint8_t*>(dialog->items[list]->value);
  // Entries 1..30 map to base position v+1, so v = 4 reads position 5. The spare last entry uses
  // marker as its position.
  const int32_t position = v < kListEntries - 1 ? v + 1 : marker;
  SolutionListEntry e{};
  if (position >= 1 && Services_IOControlHooks.getEntry(position, e)) {
    number = e.number;
    // Choosing the spare entry resyncs the list from the new number, and marker is then set to
    // that number.
    if (v >= kListEntries - 1) {
      SolutionIndexToList_IOControls(dialog, list, number, marker, true, false);
      marker = number;
    }
    RedrawIn(dialog, numberItem);
  } else {
    RestoreLastValue_ModDialog(dialog);
    WriteAlertLine_Hooks("Solution not found in Solution Base.");
  }
}

// Both lists are resynced with fillIn true, so an unknown number shows "undefined" rather than
// reverting. The caller decides separately for each list whether an alert is written.
void UpdateSolutions_IOControls(bool alertInternal, bool alertExternal) {
  if (!Dialog_IOControls.open || Settings_Setup.ShowSol <= 0) return;
  if (InternalEdition()) Redraw(kIntSol);
  Redraw(kExtSol);
  if (!Settings_Setup.SolBaseOn) return;
  if (InternalEdition()) {
    SolutionIndexToList_IOControls(&Dialog_IOControls, kIntSolList, IntNumber(), LastIntSolEntry_IOControls, true,
                                   alertInternal);
  }
  SolutionIndexToList_IOControls(&Dialog_IOControls, kExtSolList, ExtNumber(), LastExtSolEntry_IOControls, true,
                                 alertExternal);
}
