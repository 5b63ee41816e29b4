/*
 * Adds the Stato P8 controls to the potentiostat window's record (Dialog_PotBase), but only while
 * amplifier code 1 is active and the panel reports the hardware present. FillDialog_PotP8 creates
 * the items and their layout. CreateMenuLists_PotP8, FillDragFields_PotP8, FillProcs_PotP8,
 * FillDialogColors_PotP8 and CloneKeys_PotP8 then act only on items already defined. File-scope
 * mirror values hold what several items display: the Show functions load them from State_VxNTypes
 * and Scale_VxNScale, and the handlers pass edits back through the panel and PotP8 calls.
 * Install_PotP8Items connects the P8 layer and the window's dialog to these handlers.
 */
#include "pot_window/PotP8Items.h"

#include <initializer_list>
#include <utility>

#include "amplifier/VxNAuto.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNTestProbe.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "iocontrol/IOControls.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

namespace {

// Every item of this file lives in the potentiostat window's record.
DialogRecord& D() { return Dialog_PotBase; }

// All item access in this file goes through this test: the index must be within 1 to itemCount,
// and the slot must be non-null and marked defined.
bool Defined(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= D().itemCount && D().items[i] != nullptr && D().items[i]->defined;
}
// Every exported function except Install_PotP8Items returns at once when this is false.
bool Present() { return Settings_Setup.ActiveAmpl == 1 && VexaT_is_Present_StPPanel(); }
// While selection mode 1 is active, several handlers return early and skip their follow-up display
// updates; some apply the value to the panel before returning, others (CCGain, ElectrodeMode,
// SetStimRange) apply nothing.
bool Tracking() { return ActiveSelectionMode_ModDialogTools == 1; }

// Text items get bold, left-aligned captions; other kinds get plain, centred ones.
constexpr uint8_t kPlain = 0, kBold = 1, kL = Left_Alignment, kC = Centre_Alignment;

// y is the item's bottom line, as everywhere in the window.
void Make(int32_t i, ItemKind kind, const char* name, const char* caption, int32_t x, int32_t y, int32_t w,
          int32_t h = 17) {
  // The default height is 17, and the text size of 12 is the same for every kind.
  const bool text = kind == Text_ItemKind;
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), !text, StrIn::C(caption), x, y, w, h, text ? 1 : 4, 13,
                            12, text ? kBold : kPlain, text ? kL : kC, false, 0xFFFF, 0xFFFF, 0xFFFF);
}
// At the place of another item, or at the given one without it.
void MakeAt(int32_t i, ItemKind kind, const char* name, const char* caption, int32_t other, int32_t x, int32_t y,
            int32_t w, int32_t h) {
  // The other item's rectangle replaces all four values: left 120, top 100, right 229, bottom 118
  // gives x 120, y 118, w 109, h 18.
  if (Defined(other)) {
    const DialogRect& r = D().items[other]->rect;
    x = r.left;
    y = r.bottom;
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  Make(i, kind, name, caption, x, y, w, h);
}

// Nothing is listed for an item that was not made.
void AddList(int32_t item, std::initializer_list<const char*> entries) {
  if (!Defined(item)) return;
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, StrIn::C(e));
}

// What the items show that lives nowhere else: the error flags of the two
// automatic compensations and the three service values of the present
// range and current-clamp gain.
bool cFastError = false, cSlowError = false;
int16_t probeOffset = 0, ccOffset = 0, refGainTrim = 0;
double rSeries = 0.1;  // megohms, as shown
// currentRange encodes 6 × Range + Gain, so Range 2 with Gain 3 is entry 15; stimRange 0 is the
// "+/- 5V" entry.
uint8_t currentRange = 0, stimRange = 1, ccGainEntry = 1;
uint8_t electrodeMode = 0, filter1 = 0, f2Response = 0, stimFilter = 0, cSlowRange = 0;
double filter2 = 0.0, cFastTot = 0.0, cFastTau = 0.0;

void Redraw(int32_t i) { Redraw_PotDialog(i); }
void Enable(int32_t i, bool on) { EnableItem_PotDialog(i, on); }

// ---- What the items show ------------------------------------------------------------

void ShowCurrentRange() { currentRange = uint8_t(6 * State_VxNTypes.Range + State_VxNTypes.Gain); }
// Entry 0 stands for VrefX2 set, matching SetStimRange, which sets VrefX2 when entry 0 is chosen.
void ShowStimRange() { stimRange = State_VxNTypes.VrefX2 ? 0 : 1; }
void ShowRSeries() { rSeries = RSeries_PotP8(); }
void ShowCFast() {
  const VxNState& v = State_VxNTypes;
  // The total shown is the sum of the two C-fast parts; the time constant comes from the panel's
  // conversion of both parts.
  cFastTot = v.CFast1 + v.CFast2;
  cFastTau = GetCFastTauReal_VxNPanel(v.CFast1, v.CFast2, v.CFastTau);
}
void ShowFilter2() {
  const VxNState& v = State_VxNTypes;
  // F2Response 3 and 4 are the V_Bessel and V_Butterworth entries, which show the voltage-monitor
  // bandwidth; every other response shows the current-monitor bandwidth.
  const bool voltage = v.F2Response == 3 || v.F2Response == 4;
  filter2 = voltage ? v.VmonBandwidth : v.ImonBandwidth;
  // Fewer decimals for larger values: below 100 three digits, below 1000 two, otherwise one; e.g.
  // 150 shows with 2.
  if (Defined(71)) D().items[71]->digits = filter2 < 100 ? 3 : filter2 < 1000 ? 2 : 1;
}
void ShowLists() {
  const VxNState& v = State_VxNTypes;
  ccGainEntry = v.CCGain;
  electrodeMode = v.BathSense ? 1 : 0;
  filter1 = v.Filter1;
  f2Response = v.F2Response;
  stimFilter = v.StimFilter;
  cSlowRange = v.CSlowRange;
}
void ShowProbeOffset() {
  // The probe offset table is read at most at range 2, so Range 4 shows the entry for range 2.
  const int32_t r = State_VxNTypes.Range <= 2 ? State_VxNTypes.Range : 2;
  probeOffset = int16_t(Scale_VxNScale.Ranges[r].ProbeOffsetDac);
}
void ShowCCOffset() {
  // The CC gain index is capped at 3. The CC offset can only be edited in AmplMode 1.
  const int32_t g = State_VxNTypes.CCGain < 4 ? State_VxNTypes.CCGain : 3;
  ccOffset = int16_t(Scale_VxNScale.CCOffsetDac[g]);
  Enable(101, State_StatoTypes.AmplMode == 1);
}
// Loads every mirror value from the amplifier state and scale; the reference gain trim is read
// directly from the scale.
void ShowAll() {
  ShowCurrentRange();
  ShowStimRange();
  ShowRSeries();
  ShowCFast();
  ShowFilter2();
  ShowLists();
  ShowProbeOffset();
  ShowCCOffset();
  refGainTrim = Scale_VxNScale.RefGainTrimDac;
}
// Reloads the mirror values before redrawing, so every item shows the state just applied.
void RedrawWindow() {
  ShowAll();
  RedrawAll_PotDialog();
}

// ---- Handlers -------------------------------------------------------------------------

void CurrentRange() {
  // The front end applies the entry through the channel and updates the
  // current density.
  if (Items_PotWindow.setCurrentRange != nullptr) Items_PotWindow.setCurrentRange();
  // Both offsets depend on the range and gain just changed, so they are reloaded before items 38,
  // 99 and 101 are redrawn.
  ShowProbeOffset();
  ShowCCOffset();
  for (int32_t i : {38, 99, 101}) Redraw(i);
}

// The holding value of the window goes to the amplifier board while its
// channel is live: the holding current in galvanostatic use, else the
// holding potential.
void Holding() {
  // The front end takes the value first; the board receives it only while the channel is active.
  if (Items_PotWindow.setInitialPotential != nullptr) Items_PotWindow.setInitialPotential();
  if (!VexaT_is_Active_StPPanel()) return;
  StatoState& s = State_StatoTypes;
  // In AmplMode 1 the holding value is taken as a current, otherwise as a potential.
  if (s.AmplMode == 1) {
    s.IInitial = State_StimBase.HoldingValue;
    SetInitialCurrent_PotP8();
  } else {
    s.EInitial = State_StimBase.HoldingValue;
    SetInitialPotential_PotP8();
  }
}

void VZero() {
  SetVpOffset_VxNPanel(State_VxNTypes.VpOffset);
  Refresh_PotP8();
}

// After zeroing, the holding potential is resent, and the holding and V-zero items are redrawn.
void Zeroed() {
  SetInitialPotential_PotDialog();
  Redraw(32);
  Redraw(51);
}

// The Stato P8 carries one amplifier board: the search runs on the active one.
bool AdjustRefGainTrimDac(int32_t board, bool detail, double& value) {
  (void)board;
  return AdjustRefGainTrimDac_VxNTestProbe(detail, value);
}

void CCGain() {
  if (Tracking()) return;
  // The chosen entry is saved before RestoreLastValue_ModDialog runs, so SetCCGain_PotP8 gets it
  // whatever that call does to ccGainEntry; ShowLists then reloads the entry from the state.
  const uint8_t wanted = ccGainEntry;
  RestoreLastValue_ModDialog(&D());
  SetCCGain_PotP8(wanted);
  ShowLists();
  ShowCCOffset();
  Redraw(96);
  Redraw(101);
}

void ElectrodeMode() {
  if (Tracking()) return;
  // Entry 1 is "3 Electrode Mode", which sets BathSense.
  State_VxNTypes.BathSense = electrodeMode == 1;
  SetBathSense_PotP8();
}

void CSlowRange() {
  // The range reaches the panel even while tracking; only the reload of R-series and the lists and
  // the redraws are skipped then.
  SetCSlowRange_VxNPanel(cSlowRange);
  if (Tracking()) return;
  ShowRSeries();
  ShowLists();
  cSlowError = false;
  for (int32_t i : {61, 65, 63, 59}) Redraw(i);
}

void Filter2Frequency() { SetFilter2Frequency_PotP8(filter2); }

void Filter1() {
  SetFilter1_VxNPanel(filter1);
  if (Tracking()) return;
  // For every filter 1 entry except 3 ("Bessel 15 Hz"), filter 2 is reloaded, raised to at least
  // 100 (0.1 kHz as shown) and applied again: a reading of 50 becomes 100. UpdateAutoFilter_PotP8
  // and a full redraw follow in both cases.
  if (State_VxNTypes.Filter1 != 3) {
    ShowFilter2();
    if (filter2 < 100) filter2 = 100;
    Filter2Frequency();
  }
  UpdateAutoFilter_PotP8();
  RedrawWindow();
}

void RSeries() {
  // Reloaded after setting, so the item shows the value PotP8 actually applied.
  SetRSeries_PotP8(rSeries);
  ShowRSeries();
  Redraw(63);
}

void CSlow() {
  SetCSlow_VxNPanel(State_VxNTypes.CSlow);
  // A manual C-slow edit clears the error flag of the automatic compensation.
  cSlowError = false;
  Redraw(59);
}

void AutoCSlow() {
  // The Auto button stays inverted while the search runs; the cursor shape from before the search
  // is restored at the end.
  if (Defined(60)) InvertItem_ModDialog(&D(), 60);
  const CursorShape cursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  // The error flag is set when the automatic C-slow search returns false; R-series and the lists
  // are reloaded because the search can change them.
  cSlowError = !AutoCSlow_PotP8();
  ShowRSeries();
  ShowLists();
  for (int32_t i : {61, 65, 63, 59, 60}) Redraw(i);
  SetCursorShape_Mouse(cursor);
}

void CFastTau() {
  SetCFastTauReal_VxNPanel(cFastTau);
  if (Tracking()) return;
  // A manual edit clears the C-fast error flag; the total and time constant are then reloaded from
  // the panel.
  cFastError = false;
  ShowCFast();
  Redraw(56);
  Redraw(53);
}

void CFastTot() {
  SetCFastTot_VxNPanel(cFastTot);
  if (Tracking()) return;
  cFastError = false;
  ShowCFast();
  Redraw(55);
  Redraw(53);
}

void AutoCFast() {
  if (Defined(54)) InvertItem_ModDialog(&D(), 54);
  const CursorShape cursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  // Same sequence as AutoCSlow for C-fast: inverted button, wait cursor, error flag from the
  // search result, restored cursor.
  cFastError = !CFast_VxNAuto();
  ShowCFast();
  for (int32_t i : {56, 55, 53, 54}) Redraw(i);
  SetCursorShape_Mouse(cursor);
}

void F2Response() {
  SetF2Response_VxNPanel(f2Response);
  if (Tracking()) return;
  const VxNState& v = State_VxNTypes;
  // Voltage responses (3, 4) resend the voltage-monitor bandwidth and current responses (0, 1) the
  // F2 bandwidth; response 2 ("Bypass") resends neither.
  if (v.F2Response == 3 || v.F2Response == 4) {
    SetVmonFilter_VxNPanel(v.VmonBandwidth);
  } else if (v.F2Response == 0 || v.F2Response == 1) {
    SetF2Bandwidth_VxNPanel(v.ImonBandwidth);
  }
  UpdateAutoFilter_PotP8();
  RedrawWindow();
}

void AutoFilter() {
  // The switch's value reaches the amplifier, then the automatic filter is recomputed and the
  // whole window redrawn.
  SetAutoFilter_Amplifier(PotState_PotBase.AutoFilterStatoP8);
  UpdateAutoFilter_PotP8();
  RedrawWindow();
}

void StimFilter() { SetStimFilter_VxNPanel(stimFilter); }

void ProbeOffset() {
  SetProbeOffset_VxNPanel(probeOffset);
  // Reloaded after setting, so the item shows the value kept in the scale.
  ShowProbeOffset();
  Redraw(99);
}

void CCOffset() {
  SetCCOffset_VxNPanel(ccOffset);
  ShowCCOffset();
  Redraw(101);
}

// The trim value is sent together with the state's on/off flag for the trim.
void RefGainTrim() { SetRefGainTrim_VxNPanel(State_VxNTypes.RefGainTrimOn, refGainTrim); }

// Stands in for a missing handler, so every bound item has a procedure.
void Nothing() {}

template <typename T>
void Bind(int32_t i, T* variable, DialogProc proc, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, proc ? proc : Nothing, update);
}
void BindProc(int32_t i, DialogProc proc, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, static_cast<void*>(nullptr), proc ? proc : Nothing, update);
}

// ---- Services of the window to the channel and of the channel to the front end ----

bool SelectionMode1() { return Tracking(); }
// Forwards only when the dialog has installed the service.
void UpdateAdcAndDac() {
  if (Services_PotDialog.updateAdcAndDacValues != nullptr) Services_PotDialog.updateAdcAndDacValues();
}
// Current range entries from 12 up to the last one are enabled or disabled together.
void HighRanges(bool on) {
  for (int32_t e = 12; e < kCurrentRanges_PotP8; ++e) EnableEntry_PotDialog(38, e, on);
}
// The setup's auto-filter setting is copied into the potentiostat state before it is returned.
bool AutoFilterSetting() {
  PotState_PotBase.AutoFilterStatoP8 = Settings_Setup.AutoFilter;
  return Settings_Setup.AutoFilter;
}
// Order of the flags: stimulus filter list 68, filter 1 list 94, filter 2 value 71.
void FilterItems(bool stim, bool first, bool second) {
  Enable(68, stim);
  Enable(94, first);
  Enable(71, second);
}
void RefGainTrimItem(bool on) {
  Enable(103, on);
  Redraw(103);
  Update_PotDebug();
}

void CharToCurrentRange() { CharToCurrentRange_PotP8(ListValue_PotDialog(38)); }
// Entry 0 ("+/- 5V") sets VrefX2. The holding-value limits are then recomputed for the new range
// before the redraw.
void SetStimRange() {
  if (Tracking()) return;
  SetVrefX2_PotP8(ListValue_PotDialog(47) == 0);
  SetEinitLimits_PotDialog();
  RedrawWindow();
}
bool ChangeStimRange(double volts) { return ChangeStimRange_PotP8(volts); }
double EnumToGain(uint8_t entry) { return EnumToGain_PotP8(entry); }
uint8_t GainToEnum(double current) { return uint8_t(GainToEnum_PotP8(current)); }
// The CC offset depends on the mode, so it is reloaded and redrawn after the mode changes.
void SetAmplMode() {
  SetAmplMode_PotP8();
  ShowCCOffset();
  Redraw(101);
}

}  // namespace

// Items are laid out top to bottom. L tracks the bottom line of the next row, with rows 20 apart,
// and hidden groups (charge, density, compensation, items left out in amplifier-only mode) skip
// their rows so later rows move up.
void FillDialog_PotP8(int32_t modeTop) {
  if (!Present()) return;
  const bool amplOnly = AmplOnly_StimBase;
  const bool hideQ = Settings_Setup.HideChargeItems;
  const bool hideD = Settings_Setup.HideDensityItems;
  const bool hideC = Settings_Setup.HideCompItems;
  Make(15, List_ItemKind, "ModeList2", "", 119, modeTop, 110);
  // The range, stimulus-range list and its caption take the places of items 39, 110 and 111 when
  // those exist; the given coordinates are used otherwise.
  MakeAt(38, List_ItemKind, "IRangeStatoP8", "", 39, 120, modeTop + 50, 109, 18);
  MakeAt(47, List_ItemKind, "StimRangeP8", "", 110, 120, modeTop + 90, 109, 15);
  MakeAt(48, Text_ItemKind, "StimRangeP8H", "Voltage Range", 111, 3, modeTop + 93, 230, 20);
  // Rows below start 2 below the caption: a caption bottom of 200 puts the Charge Reset row at 202
  // and the next row at 222.
  int32_t L = D().items[48]->rect.bottom + 2;
  if (!hideQ) Make(46, Button_ItemKind, "ChargeResetStatoP8", "Charge Reset", 3, L, 110);
  Make(44, Button_ItemKind, "StopStandbyStatoP8", "Break + Standby", 119, L, 110);
  L += 20;
  if (!amplOnly) {
    Make(45, Switch_ItemKind, "AutoFilterStatoP8", "Auto Filter", 3, L, 110);
    L += 20;
    if (!hideD) {
      Make(50, Text_ItemKind, "ElectrAreaP8H", "Electrode Area", 3, L, 113);
      Make(49, Drag_ItemKind, "ElectrAreaP8", "", 119, L, 110);
      L += 20;
    }
  }
  Make(52, Text_ItemKind, "VzeroH", "V-zero", 3, L, 60);
  Make(51, Drag_ItemKind, "Vzero", "", 64, L, 100);
  Make(43, Button_ItemKind, "AutoZeroStatoP8", "Auto", 170, L, 59);
  L += 20;
  if (!hideC) {
    Make(58, Text_ItemKind, "CFastH", "C-fast", 3, L, 60);
    Make(56, Drag_ItemKind, "CFastTot", "", 64, L, 80);
    Make(55, Drag_ItemKind, "CFastTau", "", 148, L, 80);
    L += 20;
    Make(57, Drag2_ItemKind, "CFast2", "<>", 64, L, 40);
    Make(54, Button_ItemKind, "AutoCFast", "Auto    ", 110, L, 80);
    Make(53, FramedBool_ItemKind, "CFastError", "E", 196, L, 20);
    L += 20;
    Make(62, Text_ItemKind, "CSlowRangeH", "Range", 3, L, 60);
    Make(61, List_ItemKind, "CSlowRange", "", 64, L, 100);
    L += 20;
    Make(67, Text_ItemKind, "CSlowH", "C-slow", 3, L, 60);
    Make(65, Drag_ItemKind, "CSlow", "", 64, L, 100);
    L += 20;
    Make(64, Text_ItemKind, "RSeriesH", "R-series", 3, L, 60);
    Make(63, Drag_ItemKind, "RSeries", "", 64, L, 100);
    L += 20;
    Make(66, Drag2_ItemKind, "CSlow2", "<>", 64, L, 40);
    Make(60, Button_ItemKind, "AutoCSlow", "Auto    ", 110, L, 80);
    Make(59, FramedBool_ItemKind, "CSlowError", "E", 196, L, 20);
    L += 20;
  }
  Make(72, Text_ItemKind, "Filter2H", "Filter2", 3, L, 60);
  Make(70, List_ItemKind, "F2Response", "", 64, L, 80);
  Make(71, Drag_ItemKind, "Filter2", "", 148, L, 80);
  L += 20;
  Make(95, Text_ItemKind, "Filter1H", "Filter1", 3, L, 60);
  Make(94, List_ItemKind, "Filter1", "", 64, L, 120);
  L += 20;
  Make(69, Text_ItemKind, "StimFilterH", "Stim.Filter", 3, L, 60);
  Make(68, List_ItemKind, "StimFilter", "", 64, L, 100);
  L += 20;
  Make(104, List_ItemKind, "ElectrModeStatoP8", "", 3, L, 130);
  Make(97, Button_ItemKind, "ResetP8", "Reset", 170, L, 59);
  L += 20;
  Make(98, Text_ItemKind, "ProbeOffsetH", "Probe Offset", 3, L, 113);
  Make(99, Drag_ItemKind, "ProbeOffset", "", 119, L, 60);
  L += 20;
  Make(100, Text_ItemKind, "CCStimOffsItem", "CC-Stim. Offset", 3, L, 113);
  Make(101, Drag_ItemKind, "CCStimOffset", "", 119, L, 60);
  L += 20;
  Make(102, Text_ItemKind, "RefGainTrimH", "Ref. Gain Trim", 3, L, 113);
  Make(103, Drag_ItemKind, "RefGainTrim", "", 119, L, 60);
  L += 20;
  // The CC gain list goes last and takes no row increment.
  Make(96, List_ItemKind, "CCGain", "", 3, L, 150);
}

// The order of each list's entries matches the codes the handlers use, e.g. entry 3 of list 94 is
// the filter 1 value tested in Filter1.
void CreateMenuLists_PotP8() {
  if (!Present()) return;
  AddList(15, {"OCP", "Potentiostatic", "Galvanostatic"});
  AddList(96, {"CC-Range: 1 nA", "CC-Range: 10 nA", "CC-Range: 100 nA", "CC-Range: 1000 nA"});
  AddList(61, {"Off", "30 pF", "100 pF", "1000 pF"});
  if (Defined(38)) {
    CreateMenuList_ModDialogUt(D(), 38, "");
    for (int32_t i = 0; i < kCurrentRanges_PotP8; ++i)
      AddListItem_ModDialogUt(D(), 38, StrIn::C(CurrentRangeText_PotP8(i)));
  }
  AddList(68, {"100 kHz", "10 kHz"});
  AddList(94, {"Bessel 100 kHz", "Bessel 30 kHz", "Bessel 10 kHz", "Bessel 15 Hz"});
  AddList(70, {"I_Bessel", "I_Butterworth", "Bypass", "V_Bessel", "V_Butterworth"});
  AddList(47, {"+/- 5V", "+/- 1V"});
  AddList(104, {"2 Electrode Mode", "3 Electrode Mode"});
}

void FillDragFields_PotP8() {
  if (!Present()) return;
  auto drag = [](int32_t i, const char* unit, uint8_t mode, ValueType type, int16_t length, int16_t digits,
                 double step, double lo, double hi, double factor) {
    if (Defined(i))
      FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, length, digits, step, lo, hi, factor, false, 0);
  };
  // The factor converts the stored value to the displayed one. C-slow is kept in farads and shown
  // ×1e12, so 5e-11 shows as 50.00 pF. The C-fast time constant is shown ×1e6 in µs, and filter 2
  // is shown ×0.001 in kHz. The three offsets are integers from 0 to 4095.
  drag(49, " cm2", Fixed_NumberMode, LongReal_ValueType, 9, 2, 0, 1e-18, 3.402823466385288e38, 1);
  drag(51, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.0001, -0.2, 0.2, 1);
  drag(63, " M\xBD", Fixed_NumberMode, LongReal_ValueType, 10, 1, 0.1, 0.1, 9999.9, 1);
  drag(65, " pF", Fixed_NumberMode, LongReal_ValueType, 10, 2, 1e-13, 0, 9.999e-10, 1e12);
  drag(56, " pF", Fixed_NumberMode, LongReal_ValueType, 9, 2, 1e-14, 1e-14, 2e-10, 1e12);
  drag(55, " \xB5s", Fixed_NumberMode, LongReal_ValueType, 8, 2, 1e-8, 0, 8e-6, 1e6);
  drag(71, " kHz", Fixed_NumberMode, LongReal_ValueType, 9, 1, 1, 1, 100000, 0.001);
  for (int32_t i : {99, 101, 103}) drag(i, "", Integer_NumberMode, ShortInt_ValueType, 5, 0, 1, 0, 4095, 1);
}

void FillProcs_PotP8() {
  if (!Present()) return;
  const PotItemProcs& p = Items_PotWindow;
  VxNState& v = State_VxNTypes;
  // The mirror values must hold the current state before the items are bound to them.
  ShowAll();
  Bind(32, &State_StimBase.HoldingValue, Holding, p.updateInitDensity);
  Bind(38, &currentRange, CurrentRange, ShowCurrentRange);
  Bind(47, &stimRange, p.setStimRange, ShowStimRange);
  BindProc(46, p.chargeReset);
  BindProc(44, p.stopAndStandby);
  Bind(45, &PotState_PotBase.AutoFilterStatoP8, AutoFilter);
  Bind(49, &State_StatoTypes.ElectrodeArea, p.setElectrodeArea);
  // Replaces the area item's drawing with the IOControls frame.
  if (Defined(49)) D().items[49]->drawProc = FrameElectrodeArea_IOControls;
  Bind(51, &v.VpOffset, VZero);
  BindProc(43, p.autoZero);
  Bind(56, &cFastTot, CFastTot, ShowCFast);
  Bind(55, &cFastTau, CFastTau, ShowCFast);
  BindProc(54, AutoCFast);
  // Clicking the C-fast error flag runs the automatic compensation again, as its button does.
  Bind(53, &cFastError, AutoCFast);
  Bind(61, &cSlowRange, CSlowRange, ShowLists);
  Bind(65, &v.CSlow, CSlow);
  Bind(63, &rSeries, RSeries, ShowRSeries);
  BindProc(60, AutoCSlow);
  // The C-slow error flag likewise runs the automatic C-slow search.
  Bind(59, &cSlowError, AutoCSlow);
  for (int32_t i : {53, 59})
    if (Defined(i)) D().items[i]->drawProc = ErrorIcon_ModDialogIcons;
  if (Defined(57)) {
    // Each double drag item is tied to two value items: 57 to the C-fast time constant and total,
    // 66 to R-series and C-slow.
    D().items[57]->part.drag2.partner1 = 55;
    D().items[57]->part.drag2.partner2 = 56;
  }
  if (Defined(66)) {
    D().items[66]->part.drag2.partner1 = 63;
    D().items[66]->part.drag2.partner2 = 65;
  }
  Bind(70, &f2Response, F2Response, ShowLists);
  Bind(71, &filter2, Filter2Frequency, ShowFilter2);
  Bind(94, &filter1, Filter1, ShowLists);
  Bind(68, &stimFilter, StimFilter, ShowLists);
  Bind(104, &electrodeMode, ElectrodeMode, ShowLists);
  BindProc(97, p.doReset);
  Bind(99, &probeOffset, ProbeOffset, ShowProbeOffset);
  Bind(101, &ccOffset, CCOffset);
  Bind(103, &refGainTrim, RefGainTrim);
  Bind(96, &ccGainEntry, CCGain, ShowLists);
}

void FillDialogColors_PotP8() {
  if (!Present()) return;
  // Each error flag takes the background colour and inversion of its Auto button, so both change
  // together.
  for (auto [to, from] : {std::pair<int32_t, int32_t>{53, 54}, {59, 60}}) {
    if (!Defined(to) || !Defined(from)) continue;
    D().items[to]->backColour = D().items[from]->backColour;
    D().items[to]->inverted = D().items[from]->inverted;
  }
}

void CloneKeys_PotP8() {
  if (!Present()) return;
  // The P8 items copy the keyboard shortcuts of the items they replace, e.g. 38 from 39 and 47
  // from 110; the second list key is copied only between two lists.
  static const int32_t kTo[6] = {38, 43, 47, 97, 44, 46}, kFrom[6] = {39, 126, 110, 116, 77, 79};
  for (int32_t k = 0; k < 6; ++k) {
    if (!Defined(kTo[k]) || !Defined(kFrom[k])) continue;
    DialogItem& to = *D().items[kTo[k]];
    const DialogItem& from = *D().items[kFrom[k]];
    to.keyChar = from.keyChar;
    to.keyKind = from.keyKind;
    to.keyModifiers = from.keyModifiers;
    to.anyModifier = from.anyModifier;
    to.keyFrontOnly = from.keyFrontOnly;
    if (to.kind == List_ItemKind && from.kind == List_ItemKind) {
      to.part.list.key2Char = from.part.list.key2Char;
      to.part.list.key2Kind = from.part.list.key2Kind;
    }
  }
}

void ShowHideItems_PotP8() {
  if (!Present() || D().items == nullptr) return;
  // On ChannelIndex 1 the P8 items (38, 43 to 72, 94 to 104) are shown and 39, 73 to 93 and 105 to
  // 126 hidden; on the other channel it is the reverse.
  const bool second = State_StatoTypes.ChannelIndex == 1;
  auto set = [](int32_t first, int32_t last, bool shown) {
    for (int32_t i = first; i <= last; ++i)
      if (Defined(i)) D().items[i]->hidden = !shown;
  };
  set(38, 38, second);
  set(43, 72, second);
  set(94, 104, second);
  set(39, 39, !second);
  set(73, 93, !second);
  set(105, 126, !second);
  set(96, 96, second && Front_PotWindow.debugOn());
  // The overload captions stay hidden until an overload shows them.
  for (int32_t i : {16, 17})
    if (Defined(i)) D().items[i]->hidden = true;
  // Only the channel that shows the P8 items reloads and redraws them.
  if (second) RedrawWindow();
}

void InitTweakItems_PotP8() {
  // Sends electrode mode and automatic filter to the hardware and loads the three service offsets,
  // without a redraw.
  if (!Present()) return;
  SetBathSense_PotP8();
  UpdateAutoFilter_PotP8();
  ShowProbeOffset();
  ShowCCOffset();
  refGainTrim = Scale_VxNScale.RefGainTrimDac;
}

void PlaceBelow_PotP8(bool debug) {
  // Item 153 keeps its height but moves down to 2 below item 103 when it overlaps: 103 bottom 500
  // and 153 top 480, bottom 497 give top 502, bottom 519.
  if (!Present() || !Defined(103) || !Defined(153)) return;
  DialogRect& r = D().items[153]->rect;
  const int32_t below = D().items[103]->rect.bottom + 2;
  if (r.top < below) {
    const int16_t h = int16_t(r.bottom - r.top);
    r.top = int16_t(below);
    r.bottom = int16_t(below + h);
  }
  // Also records the line below the stimulus filter row and, outside debug mode, the zoom height
  // up to item 153.
  if (Defined(69)) YposTuning2_PotBase = D().items[69]->rect.bottom + 2;
  if (!debug) ZoomHeight2_PotBase = r.top - 1;
}

// Connects the P8 layer to this window's updates, and the window's dialog to the P8 handlers;
// Reset and MaxOutput go straight to PotP8.
void Install_PotP8Items() {
  Services_PotP8& s = Services_PotP8_;
  s.updateAdcAndDacValues = UpdateAdcAndDac;
  s.currentRangesEnabled = HighRanges;
  s.selectionMode1 = SelectionMode1;
  s.autoFilter = AutoFilterSetting;
  s.filterItemsEnabled = FilterItems;
  s.refGainTrimEnabled = RefGainTrimItem;
  s.zeroed = Zeroed;
  s.adjustRefGainTrimDac = AdjustRefGainTrimDac;
  StatoP8Procs_PotDialog& f = StatoP8_PotDialog;
  f.setAmplMode = SetAmplMode;
  f.setStimRange = SetStimRange;
  f.changeStimRange = ChangeStimRange;
  f.enumToGain = EnumToGain;
  f.gainToEnum = GainToEnum;
  f.charToCurrentRange = CharToCurrentRange;
  f.reset = Reset_PotP8;
  f.showHideItems = ShowHideItems_PotP8;
  f.maxOutput = MaxOutput_PotP8;
}
