// The Stato K service block: its items, formats, lists, bindings and the
// refresh that follows the range, channel, mode and filter of the live state.
#include "pot_window/PotDebugStatoK.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/ModDialog.h"
#include "measure/Protocol.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "potentiostat/stato_k/StKSetDisk.h"
#include "potentiostat/stato_k/StKSetRing.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "records/StatoTypes.h"
#include "text/TermWindow.h"
#include "window/TermIO.h"

// Edit buffer of the notebook field 246; FillProcs hands it over with a limit of 255 characters,
// which leaves room for the terminating zero.
char TextWriteBuffer_PotDebugStatoK[256];
char EEPROMStr_PotDebugStatoK[256];
// Channel selections of the automatic adjustments. FillProcs starts all three AD channels from the
// state's MuxAdc, and the list procedures below rewrite them.
int32_t AutoOffsetAdc_PotDebugStatoK, AutoGainAdc_PotDebugStatoK, AutoCMRAdc_PotDebugStatoK;
// The two DA channels of the CMR adjustment. FillProcs starts Dac1 from States_StatoTypes[1] and
// Dac2 from States_StatoTypes[0], in that crossed order.
int32_t AutoCMRDac1_PotDebugStatoK, AutoCMRDac2_PotDebugStatoK;
bool Calibrating_PotDebugStatoK = false;
bool CalibError_PotDebugStatoK = false;

namespace {

// Shorthands for the potentiostat dialog, the live state and the live scale record that every
// procedure below reads or writes.
DialogRecord& D() { return Dialog_PotBase; }
StatoState& St() { return State_StatoTypes; }
StatoKScale& Sc() { return Scale_StKScale; }

// x0 is the left edge of the button and list column; x1 = x0 + 109 is the left edge of the value
// column, where rows put their title.
constexpr int32_t x0 = 412, x1 = x0 + 109;
// Upper drag bound of the DAC fields that are not capped at 255.
constexpr double kMax12 = 4095.000000000001;
constexpr uint8_t kL = Left_Alignment, kC = Centre_Alignment;

// Builds one item at the given index. The text is drawn textX pixels from the left and h - 3
// pixels up, so it sits inside the item's height.
void Make(int32_t i, ItemKind kind, const char* name, const char* title, int32_t left, int32_t bottom, int32_t w,
          int32_t h, uint8_t align, int16_t textX = 3) {
  // A named item other than a text item gets the flag passed on to the item filler. Text items get
  // it only for 236, the IC name field, which FillProcs also makes executable.
  const bool macro = name[0] != 0 && kind != Text_ItemKind;
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), macro || (kind == Text_ItemKind && i == 236),
                            StrIn::C(title), left, bottom, w, h, textX, static_cast<int16_t>(h - 3), 12, 0, align,
                            false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// A value row: the title text (name + "H") and the value field.
void Row(int32_t item, const char* name, const char* title, int32_t bottom) {
  const std::string h = std::string(name) + "H";
  Make(item + 1, Text_ItemKind, h.c_str(), title, x1, bottom, 173, 18, kL);
  Make(item, Drag_ItemKind, name, "", x1 + 124, bottom - 3, 45, 13, kC);
}

// Silently skips items that were not built, e.g. outside the service mode. Longer text is cut to
// the size of the item's text buffer.
void SetText(int32_t i, const std::string& text) {
  if (!Defined_PotDebugStatoK(i)) return;
  std::snprintf(Item_PotDebugStatoK(i).text, sizeof(DialogItem::text), "%s", text.c_str());
}

// Points the item's value at a live variable. With a null variable it falls back to the item's own
// storage, so the field never points at a missing array element.
void Bind(int32_t i, void* variable) {
  if (!Defined_PotDebugStatoK(i)) return;
  DialogItem& it = Item_PotDebugStatoK(i);
  it.value = variable != nullptr ? variable : static_cast<void*>(&it.ownValue);
}

// Own16 reads the item's own storage. Value16 reads through the bound pointer, which is either a
// scale variable or that own storage.
int16_t Own16(int32_t i) { return Item_PotDebugStatoK(i).ownValue.shortInt; }
int16_t Value16(int32_t i) { return *static_cast<int16_t*>(Item_PotDebugStatoK(i).value); }
// Reinterprets the 16-bit value for the DAC calls, e.g. -1 becomes 65535.
uint16_t U(int16_t v) { return static_cast<uint16_t>(v); }

int32_t R() { return St().K.RangeIndex; }
int32_t P() { return St().K.PreAmplifierRange; }
// The gating option is bit 0x80 of HardwareOptions. With it set, the stim-filter index is
// StimFilter - 5, e.g. 7 becomes 2.
bool Option7() { return (St().K.HardwareOptions & 0x80) != 0; }
int32_t K() {
  int32_t k = St().K.StimFilter;
  if (Option7()) k -= 5;
  return k;
}
// Only K values 0..5 index StimFilterDac; anything else makes the stim-filter field show -1 and
// ignore edits.
bool KValid() { return K() >= 0 && K() < 6; }
// Picks the per-preamp-range block for PreAmplifierRange 0..2. Any other range gives null, so the
// bindings fall back to own values and the DAC procedures send nothing.
RangeVars_StKScale* Ranges() { return P() >= 0 && P() <= 2 ? &Sc().Ranges[P()] : nullptr; }

// ---- per-range bindings and titles ---------------------------------------------------------------

void BindRanges() {
  const int32_t r = R();
  const bool rOk = r >= 0 && r < 12;
  const std::string rs = "[" + std::to_string(r) + "]";
  Bind(196, rOk ? &Sc().DiffAmpOffset[r] : nullptr);
  Bind(198, rOk ? &Sc().CurrAmpOffset[r] : nullptr);
  Bind(192, rOk ? &Sc().CurrAmpGain[r] : nullptr);
  Bind(188, r >= 0 && r < 14 ? &Sc().CMR2[r] : nullptr);
  Bind(190, r >= 0 && r < 14 ? &Sc().CMR3[r] : nullptr);
  SetText(197, "Diff.Amp.Offs" + rs);
  SetText(199, "Curr.Amp.Offs" + rs);
  SetText(193, "Curr.Amp.Adj." + rs);
  SetText(189, "CMR-2 Dac" + rs);
  SetText(191, "CMR-3 Dac" + rs);
  static const char* const pSuffix[3] = {"[low]", "[med]", "[high]"};
  const std::string ps = P() >= 0 && P() <= 2 ? pSuffix[P()] : "[???]";
  RangeVars_StKScale* rv = Ranges();
  Bind(222, rv ? &rv->HFComp : nullptr);
  Bind(224, rv ? &rv->HFGainTrim : nullptr);
  Bind(204, rv ? &rv->VpOffset : nullptr);
  Bind(206, rv ? &rv->TFast[1] : nullptr);
  Bind(208, rv ? &rv->TFast[0] : nullptr);
  Bind(210, rv ? &rv->TSlow[1] : nullptr);
  Bind(212, rv ? &rv->TSlow[0] : nullptr);
  Bind(214, rv ? &rv->TRangeSwitches : nullptr);
  SetText(223, "HF-Comp" + ps);
  SetText(225, "HF-GainTrim" + ps);
  SetText(205, "Vp-Offset" + ps);
  SetText(207, "TFast-Series" + ps);
  SetText(209, "TFast-Feed" + ps);
  SetText(211, "TSlow-Series" + ps);
  SetText(213, "TSlow-Feed" + ps);
  SetText(215, "TRange-Switch" + ps);
  static const char* const probe[4] = {"[100nA]", "[10nA]", "[1nA]", "[100pA]"};
  // The probe offsets exist only for ranges 8..11. Example: range 10 binds 220 to ProbeOffset[2]
  // and titles it "Probe-Offs[1nA]".
  const bool pre = r >= 8 && r <= 11;
  Bind(220, pre ? &Sc().ProbeOffset[r - 8] : nullptr);
  SetText(221, std::string("Probe-Offs") + (pre ? probe[r - 8] : "[???]"));
}

// Only 183 is checked; 184 and 185 are built together with it in FillItemFields.
void BindF2() {
  const uint8_t resp = St().K.CurrentFilterResponse;
  if (!Defined_PotDebugStatoK(183)) return;
  // A response of 2 or more is treated as bypass. Both section fields are unbound, zeroed and
  // disabled. Response 0 or 1 selects the Bessel or Butterworth entry of CurrFilter and enables
  // the fields again.
  if (resp >= 2) {
    SetText(185, "F2-Bypass");
    for (int32_t i : {183, 184}) {
      Bind(i, nullptr);
      Item_PotDebugStatoK(i).ownValue.longReal = 0;
      Item_PotDebugStatoK(i).enabled = false;
    }
  } else {
    SetText(185, resp == 0 ? "F2-Bessel" : "F2-Butterworth");
    Bind(183, &Sc().CurrFilter[resp].Part1);
    Bind(184, &Sc().CurrFilter[resp].Part2);
    Item_PotDebugStatoK(183).enabled = Item_PotDebugStatoK(184).enabled = true;
  }
}

void RefreshTwoStimDacs() {
  if (!Defined_PotDebugStatoK(175)) return;
  // The checkbox shows on only when the amplifier mode is 0 and the test DAC is routed to the stim
  // input. In any other mode it shows off.
  Item_PotDebugStatoK(175).ownValue.boolean = St().AmplMode == 0 && St().K.TestDacToStimInput;
}

void BindCoAmp() {
  // Amplifier modes above 1 share the mode-1 entry, and voltage ranges above 2 share entry 2.
  // Example: mode 0 with voltage range 1 binds CoAmpOffset[0][1] and titles 195
  // "CoAmp.Offs[P,5V]".
  const uint8_t mode = St().AmplMode > 1 ? 1 : St().AmplMode;
  const uint8_t vr = St().K.VoltageRange;
  Bind(194, &Sc().CoAmpOffset[mode][vr > 2 ? 2 : vr]);
  SetText(195, std::string("CoAmp.Offs") + (mode == 0 ? "[P," : "[G,") +
                   (vr == 0 ? "10V]" : vr == 1 ? "5V]" : "2V]"));
  // Refreshed here because the two-stim-DAC checkbox also depends on the amplifier mode.
  RefreshTwoStimDacs();
}

void RefreshStimFilter() {
  if (!Defined_PotDebugStatoK(216)) return;
  SetText(217, "Stim-Filter[" + std::to_string(K()) + "]");
  // The field keeps a copy in its own storage instead of a binding. DoStimFilterDac copies an edit
  // back into StimFilterDac.
  Item_PotDebugStatoK(216).ownValue.shortInt = KValid() ? Sc().StimFilterDac[K()] : -1;
}

// Channel 0 shows the disk rows and hides the ring rows and the Auto CMR group; any other channel
// does the reverse. The ring rows lie on the same y as the IR-comp, CoAmp, RefElectr, UweUre and
// stim-filter rows and the empty row, so only one set is ever visible.
void SetVisibility() {
  const bool disk = St().ActiveChannel == 0;
  for (int32_t i : {192, 193, 194, 195, 200, 201, 202, 203, 216, 217, 218, 219})
    if (Defined_PotDebugStatoK(i)) Item_PotDebugStatoK(i).hidden = !disk;
  for (int32_t i = 186; i <= 191; ++i)
    if (Defined_PotDebugStatoK(i)) Item_PotDebugStatoK(i).hidden = disk;
  for (int32_t i = 228; i <= 233; ++i)
    if (Defined_PotDebugStatoK(i)) Item_PotDebugStatoK(i).hidden = disk;
  for (int32_t i = 169; i <= 173; ++i)
    if (Defined_PotDebugStatoK(i)) Item_PotDebugStatoK(i).hidden = disk;
}

// The TFast, TSlow and TRange fields with their titles, and the two-stim-DAC checkbox, are usable
// only with the hardware option bit set.
void SetGating() {
  const bool on = Option7();
  for (int32_t i = 206; i <= 215; ++i)
    if (Defined_PotDebugStatoK(i)) Item_PotDebugStatoK(i).enabled = on;
  if (Defined_PotDebugStatoK(175)) Item_PotDebugStatoK(175).enabled = on;
}

// ---- AD and DA channel lists ----------------------------------------------------------------------

int32_t AdOfEntry(int32_t e, int32_t old) { return e >= 0 && e <= 7 ? e : e == 9 ? 18 : old; }
int32_t DaOfEntry(int32_t e, int32_t old) { return e >= 0 && e <= 3 ? e : e == 5 ? 10 : old; }
// The inverse maps, for showing a channel in its list. Channels that no entry stands for show
// entry 0. Example: AD channel 12 shows entry 0, and picking it again would select channel 0.
uint8_t EntryOfAd(int32_t ch) { return ch == 18 ? 9 : static_cast<uint8_t>(ch >= 0 && ch <= 7 ? ch : 0); }
uint8_t EntryOfDa(int32_t ch) { return ch == 10 ? 5 : static_cast<uint8_t>(ch >= 0 && ch <= 3 ? ch : 0); }

uint8_t Entry(int32_t i) { return Item_PotDebugStatoK(i).ownValue.byte; }

// ---- execute procedures of the bindings ----------------------------------------------------------

void DoRemote() { SetRemote_StKPanel(St().Remote); }
// The checkbox's own value is sent only in amplifier mode 0; in other modes an edit is ignored.
void DoTwoStimDacs() {
  if (St().AmplMode == 0) SetTestDacToStimInput_StKPanel(Item_PotDebugStatoK(175).ownValue.boolean);
}
void DoTestIntegr() { SetTestIntegrator_StKPanel(St().K.TestIntegrator); }
void DoF2Input() { SetF2Input_StKPanel(St().K.F2Input); }
void DoMux() { SetDiskMuxChannel_StKPanel(St().K.DiskMuxChannel); }
void DoRMux() { SetRingMuxChannel_StKPanel(St().K.RingMuxChannel); }
void DoRingMuxPath() { SetRingMuxPathOn_StKPanel(St().K.RingMuxPathOn); }
void DoCurrBandw() {
  SetCurrF1Bandwidth_StKPanel(St().K.CurrF1Bandwidth);
  // Item 89 lies outside this block's items (154..249); it is redrawn because it depends on the
  // bandwidth just set.
  RedrawItem_PotDebugStatoK(89);
}
void DoSetDefaults() {
  // Loading defaults changes many bound variables at once, so the whole window is redrawn rather
  // than single items.
  LoadDefaults_StKInit();
  RedrawWindow_PotDebugStatoK();
}
void DoWriteState() { WriteState_StKSet(); }
// Waits for the seconds in the Delay field, which FillDragFields limits to 0..3600 s.
void DoDelay() { Wait_VelnorBoards(Item_PotDebugStatoK(234).ownValue.longReal); }
// These send the value the field is bound to at the moment, i.e. the array entry that BindRanges
// or BindCoAmp chose for the present range or mode.
void DoCurrAmpGain() { CurrAmpGainDac_StKSet(U(Value16(192))); }
void DoCurrAmpOffset() { CurrAmpOffsetDac_StKSet(U(Value16(198))); }
void DoDiffAmpOffset() { DiffAmpOffsetDac_StKSet(U(Value16(196))); }
void DoCurrF2Offset() { CurrF2OffsetDac_StKSet(U(Sc().CurrFilterOffset)); }
void DoIRCompOffset() {
  // The IR compensation DAC is written only while the disk channel is active.
  if (St().ActiveChannel == 0) IRCompensationOffsetDac_StKSetDisk(U(Sc().IRCompOffset));
}
void DoCoAmpOffset() { CoAmpOffsetDac_StKSet(U(Value16(194))); }
void DoRefElectrOffset() { RefElectrodeOffsetDac_StKSet(U(Sc().RefElectrodeOffset)); }
void DoUweUreOffset() { UweUreOffsetDac_StKSet(U(Sc().UweUreOffset)); }
void DoStimFilterDac() {
  // A K outside 0..5 has no DAC entry. The edit is dropped, and the field keeps showing -1 from
  // RefreshStimFilter.
  if (!KValid()) return;
  Sc().StimFilterDac[K()] = Own16(216);
  // Re-applies the stim filter so the edited DAC value takes effect.
  SetStimFilter_StKPanel(St().K.StimFilter);
}
// The per-preamp-range procedures send nothing while PreAmplifierRange is outside 0..2.
void DoVpOffset() {
  if (RangeVars_StKScale* rv = Ranges()) VpOffsetDac_StKSet(U(rv->VpOffset));
}
void DoHFComp() {
  if (RangeVars_StKScale* rv = Ranges()) HFCompDac_StKSet(U(rv->HFComp));
}
void DoHFGainTrim() {
  if (RangeVars_StKScale* rv = Ranges()) GainTrimDac_StKSet(U(rv->HFGainTrim));
}
void DoProbeOffset() {
  const int32_t r = R();
  if (r >= 8 && r <= 11) ProbeOffsetDac_StKSet(U(Sc().ProbeOffset[r - 8]));
}
void DoTFast() {
  // Both TFast fields (206 and 208) run this; it always sends the pair, series [1] first, then
  // feed [0]. DoTSlow does the same.
  if (RangeVars_StKScale* rv = Ranges()) TFastDacs_StKSet(U(rv->TFast[1]), U(rv->TFast[0]));
}
void DoTSlow() {
  if (RangeVars_StKScale* rv = Ranges()) TSlowDacs_StKSet(U(rv->TSlow[1]), U(rv->TSlow[0]));
}
void DoTRange() {
  if (RangeVars_StKScale* rv = Ranges()) TRangeSwitches_StKSet(rv->TRangeSwitches);
}
void DoStimIn() { StimInOffsetDac_StKSetRing(U(Sc().StimInOffset)); }
void DoOCPPre() { OCPPreampOffset_StKSetRing(U(Sc().OCPPreampOffset)); }
void DoOCPWE() { OCP_WE_Offset_StKSetRing(U(Sc().OCP_WE_Offset)); }
void DoCMR1() { CMR1Dac_StKSetRing(U(Sc().CMR1)); }
void DoCMR2() { CMR2Dac_StKSetRing(U(Value16(188))); }
void DoCMR3() { CMR3Dac_StKSetRing(U(Value16(190))); }
// Re-applies the current filter at the present bandwidth, so edited section factors take effect.
void DoF2Factor() { SetCurrFilter_StKPanel(St().CurrentBandwidth, 0); }
void DoClearNotebook() { ClearNotebook_TermWindow(); }
// Each list edit turns the chosen entry into a channel. Entries with no channel leave the previous
// one, so the module variable always holds a usable channel number.
void DoAutoOffsetAdc() { AutoOffsetAdc_PotDebugStatoK = AdOfEntry(Entry(164), AutoOffsetAdc_PotDebugStatoK); }
void DoAutoGainAdc() { AutoGainAdc_PotDebugStatoK = AdOfEntry(Entry(167), AutoGainAdc_PotDebugStatoK); }
void DoAutoCMRAdc() { AutoCMRAdc_PotDebugStatoK = AdOfEntry(Entry(172), AutoCMRAdc_PotDebugStatoK); }
void DoAutoCMRDac1() { AutoCMRDac1_PotDebugStatoK = DaOfEntry(Entry(170), AutoCMRDac1_PotDebugStatoK); }
void DoAutoCMRDac2() { AutoCMRDac2_PotDebugStatoK = DaOfEntry(Entry(171), AutoCMRDac2_PotDebugStatoK); }
// Update procedures of the channel lists: they put the selected channel back into the list as an
// entry.
void ShowAutoOffsetAdc() { Item_PotDebugStatoK(164).ownValue.byte = EntryOfAd(AutoOffsetAdc_PotDebugStatoK); }
void ShowAutoGainAdc() { Item_PotDebugStatoK(167).ownValue.byte = EntryOfAd(AutoGainAdc_PotDebugStatoK); }
void ShowAutoCMRAdc() { Item_PotDebugStatoK(172).ownValue.byte = EntryOfAd(AutoCMRAdc_PotDebugStatoK); }
void ShowAutoCMRDac1() { Item_PotDebugStatoK(170).ownValue.byte = EntryOfDa(AutoCMRDac1_PotDebugStatoK); }
void ShowAutoCMRDac2() { Item_PotDebugStatoK(171).ownValue.byte = EntryOfDa(AutoCMRDac2_PotDebugStatoK); }

// Recreates the list before adding, so calling CreateMenuLists again does not duplicate entries.
void AddList(int32_t item, std::initializer_list<const char*> entries) {
  if (!Defined_PotDebugStatoK(item)) return;
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, StrIn::C(e));
}
void AdList(int32_t item) {
  AddList(item, {"AD-0", "AD-1", "AD-2", "AD-3", "AD-4", "AD-5", "AD-6", "AD-7"});
  // Interface kind 3 gets a separator and one more channel, giving entries 8 and 9, or 4 and 5 for
  // the DA list. These are the entries the mapping functions above translate.
  if (St().InterfaceKind == 3) {
    AddListItem_ModDialogUt(D(), item, StrIn::C("-"));
    AddListItem_ModDialogUt(D(), item, StrIn::C("AD-mux"));
  }
}
void DaList(int32_t item) {
  AddList(item, {"DA-0", "DA-1", "DA-2", "DA-3"});
  if (St().InterfaceKind == 3) {
    AddListItem_ModDialogUt(D(), item, StrIn::C("-"));
    AddListItem_ModDialogUt(D(), item, StrIn::C("DA-Test"));
  }
}

// Wrappers of matching signature, used as update procedures so that each redraw of a bound field
// rebinds it to the present range, mode or filter first.
void RefreshRanges() { BindRanges(); }
void RefreshCoAmp() { BindCoAmp(); }
void RefreshF2() { BindF2(); }
void RefreshStim() { RefreshStimFilter(); }

}  // namespace

// Has no bounds check; every caller tests Defined_PotDebugStatoK first or relies on items it built
// itself.
DialogItem& Item_PotDebugStatoK(int32_t i) { return *D().items[i]; }
// An item counts as present only if the item vector exists, the index lies in 1..itemCount, the
// slot is filled and the item is marked defined.
bool Defined_PotDebugStatoK(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= D().itemCount && D().items[i] != nullptr && D().items[i]->defined;
}
void RedrawItem_PotDebugStatoK(int32_t i) {
  // Redrawing is skipped while the dialog is closed; the next open draws everything anyway.
  if (D().open && Defined_PotDebugStatoK(i)) UpdateItem_ModDialog(&D(), i);
}
void RedrawWindow_PotDebugStatoK() {
  if (D().open) Update_ModDialog(&D());
}

void FillItemFields_PotDebugStatoK() {
  // Nothing is built if the block would run past the dialog's item vector.
  if (kLastItem_PotDebugStatoK > kItems_PotDialog) {
    OK_Alert(StrIn::C("PotDebugStatoK: LastItem > MaxItems!"));
    return;
  }
  // Left column, top part.
  Make(156, Switch_ItemKind, "Remote", "REMOTE", x0 + 1, 17, 103, 17, kC);
  Make(243, Button_ItemKind, "HVTest", "HighVolt. Test", x0 + 1, 36, 103, 17, kC);
  Make(247, Button_ItemKind, "ReadEEPROM", "Read EEPROM", x0 + 1, 55, 103, 17, kC);
  Make(248, Button_ItemKind, "WriteEEPROM", "Write EEPROM", x0 + 1, 74, 103, 17, kC);
  Make(242, Button_ItemKind, "GetExtPreAmp", "Ext.Pre-Amp. ?", x0 + 1, 93, 103, 17, kC);
  Make(175, CheckBox_ItemKind, "TwoStimDacs", "2 Stim-Dacs", x0, 112, 103, 17, kL);
  Make(176, CheckBox_ItemKind, "TestIntegr", "Test Integrator", x0, 131, 103, 17, kL);
  Make(182, CheckBox_ItemKind, "Debug", "Write Debug", x0, 150, 103, 17, kL);
  Make(241, List_ItemKind, "ExtPreAmp", "", x0 + 2, 168, 100, 15, kC);
  Make(177, List_ItemKind, "F2Input", "", x0 + 2, 188, 100, 15, kC);
  Make(174, List_ItemKind, "ExtPre", "", x0 + 2, 208, 100, 15, kC);
  const struct {
    int32_t item;
    const char *name, *title;
  } buttons[] = {{157, "CopyScale", "Scale 1 -> 2"}, {158, "LoadScale", "Load Scale"},
                 {159, "SaveScale", "Save Scale"},   {160, "LoadState", "Load State"},
                 {161, "SaveState", "Save State"},   {244, "NoiseTest", "Noise Test"},
                 {249, "CellDelay", "Cell Delay"},   {155, "SetDefaults", "Set Defaults"},
                 {154, "WriteState", "Write State"}};
  // Nine buttons stacked at 19-pixel steps, bottoms 229 up to 381; only Cell Delay sits one pixel
  // further left.
  int32_t b = 229;
  for (const auto& x : buttons) {
    Make(x.item, Button_ItemKind, x.name, x.title, x.item == 249 ? x0 : x0 + 1, b, 103, 17, kC);
    b += 19;
  }
  // Value column: disk rows, one skipped row, pre-amplifier rows.
  const struct {
    int32_t item;
    const char *name, *title;
  } disk[] = {{234, "Delay", "Flush and Delay"},
              {192, "CurrAmpGainDac", "Curr.Amp.Adjust"},
              {198, "CurrAmpOffset", "Curr.Amp.Offset"},
              {196, "DiffAmpOffset", "Diff.Amp.Offset"},
              {226, "CurrF2Offset", "Curr.F2 Offset"},
              {218, "IRCompensationOffset", "IR-Comp. Offset"},
              {194, "CoAmpOffset", "Co. Amp. Offset"},
              {202, "RefElectrodeOffset", "Ref.Electr. Offset"},
              {200, "UweUreOffset", "UweUre Offset"},
              {216, "StimFilterDac", "Stim-Filter"},
              {0, nullptr, nullptr},
              {204, "VpOffset", "Vp-Offset"},
              {222, "HFCompDac", "HF-Comp"},
              {224, "HFGainTrim", "HF-GainTrim"},
              {220, "ProbeOffset", "Probe-Offset"},
              {206, "TFastSeries", "TFast-Series"},
              {208, "TFastFeedback", "TFast-Feedback"},
              {210, "TSlowSeries", "TSlow-Series"},
              {212, "TSlowFeedback", "TSlow-Feedback"},
              {214, "TRangeSwitches", "TRange-Switches"}};
  // Rows at 18-pixel steps from 19. The empty entry still advances y, leaving a gap at 199, and
  // the column ends at 19 + 20 * 18 = 379.
  int32_t y = 19;
  for (const auto& x : disk) {
    if (x.item != 0) Row(x.item, x.name, x.title, y);
    y += 18;
  }
  const int32_t columnEnd = y;  // 379
  const struct {
    int32_t item;
    const char *name, *title;
  } ring[] = {{228, "StimInOffset", "Stim.In Offset"},     {230, "OCPPreampOffset", "OCP Preamp Offset"},
              {232, "OCPWEOffset", "OCP WE Offset"},       {186, "CMR1Dac", "CMR-1 Dac"},
              {188, "CMR2Dac", "CMR-2 Dac"},               {190, "CMR3Dac", "CMR-3 Dac"}};
  // The six ring rows start at 109 and so land on 109, 127, 145, 163, 181 and 199, the y of the
  // disk rows they replace when the ring channel is active.
  y = 109;
  for (const auto& x : ring) {
    Row(x.item, x.name, x.title, y);
    y += 18;
  }
  // F2 block and register access below the value column.
  (void)columnEnd;
  Make(185, Text_ItemKind, "F2kSecH", "F2 kSections", x1, 396, 173, 33, kC);
  Make(183, Drag_ItemKind, "F2kSection1", "", x1 + 11, 392, 73, 13, kC);
  Make(184, Drag_ItemKind, "F2kSection2", "", x1 + 88, 392, 73, 13, kC);
  Make(236, Text_ItemKind, "StK_ICName", "", x1 + 40, 413, 56, 13, kL);
  Make(238, Text_ItemKind, "AddressH", "State:", x1, 416, 173, 18, kL);
  Make(237, Drag_ItemKind, "Address", "", x1 + 124, 413, 45, 13, kC);
  Make(240, Text_ItemKind, "SwitchH", "Switch State", x1, 432, 173, 18, kL);
  Make(239, Drag_ItemKind, "Switch", "", x1 + 124, 429, 45, 13, kC);
  // Bottom part.
  Make(180, List_ItemKind, "MuxChannel", "", x0 + 2, 448, 256, 13, kC);
  Make(179, List_ItemKind, "RMuxChannel", "", x0 + 2, 463, 256, 13, kC);
  Make(178, List_ItemKind, "RingMuxPath", "", x0 + 2, 478, 256, 13, kC);
  Make(181, List_ItemKind, "CurrBandw", "", x0 + 2, 493, 256, 13, kC);
  Make(165, Button_ItemKind, "AutoOffset", "Auto Offset", x0 + 1, 517, 262, 20, kL, 5);
  Make(163, List_ItemKind, "AutoOffsetParam", "", x0 + 80, 513, 86, 15, kC);
  Make(164, List_ItemKind, "AutoOffsetAdc", "", x0 + 170, 513, 55, 15, kC);
  Make(162, Switch_ItemKind, "AutoOffsetInvert", "Inv", x0 + 228, 513, 32, 15, kC);
  Make(168, Button_ItemKind, "AutoGain", "Auto Gain", x0 + 1, 539, 262, 20, kL, 5);
  Make(166, List_ItemKind, "AutoGainParam", "", x0 + 80, 535, 86, 15, kC);
  Make(167, List_ItemKind, "AutoGainAdc", "", x0 + 170, 535, 55, 15, kC);
  Make(245, Button_ItemKind, "NotebookClear", "Clear Notebook", x0 + 1, 558, 103, 17, kC);
  Make(246, EditText_ItemKind, "NotebookWrite", "", x0 + 2, 573, 259, 15, kL);
  Make(173, Button_ItemKind, "AutoCMR", "Auto CMR", x0 + 1, 597, 262, 20, kL, 5);
  Make(169, List_ItemKind, "AutoCMRParam", "", x0 + 70, 593, 52, 15, kC);
  Make(170, List_ItemKind, "AutoCMRDac1", "", x0 + 124, 593, 45, 15, kC);
  Make(171, List_ItemKind, "AutoCMRDac2", "", x0 + 171, 593, 45, 15, kC);
  Make(172, List_ItemKind, "AutoCMRAdc", "", x0 + 218, 593, 44, 15, kC);
  // The zoom height follows the bottom of the notebook field plus 3 pixels. This reads item 246
  // directly, so that item must be built above.
  ZoomHeight1_PotBase = D().items[246]->rect.bottom + 3;
  // Applies the channel visibility at once, so the overlapping disk and ring rows never show
  // together.
  SetVisibility();
}

void SetHighColors_PotDebugStatoK() {
  // Only the Remote switch and the Inv switch get the highlight colour.
  for (int32_t i : {156, 162})
    if (Defined_PotDebugStatoK(i)) SetHighColor_PotDialog(i);
}

void FillDragFields_PotDebugStatoK() {
  // Integer short-int fields of 5 digits, step 1, from 0 up to max.
  auto dac = [](int32_t i, double max) {
    if (Defined_PotDebugStatoK(i))
      FillDragField_ModDialogUt(D(), i, StrIn::C(""), Integer_NumberMode, ShortInt_ValueType, 5, 0, 1, 0, max, 1,
                                false, 0);
  };
  for (int32_t i : {192, 226, 206, 208, 210, 212, 228, 230, 232}) dac(i, 255);
  for (int32_t i : {198, 196, 218, 194, 202, 200, 216, 204, 222, 224, 220, 186, 188, 190, 239}) dac(i, kMax12);
  dac(214, 3);
  // The register address runs 0..79 with 4 digits.
  if (Defined_PotDebugStatoK(237))
    FillDragField_ModDialogUt(D(), 237, StrIn::C(""), Integer_NumberMode, ShortInt_ValueType, 4, 0, 1, 0, 79, 1,
                              false, 0);
  // Delay in seconds with 3 decimals and a step of 0.001, from 0 to 3600.
  if (Defined_PotDebugStatoK(234))
    FillDragField_ModDialogUt(D(), 234, StrIn::C("s"), Fixed_NumberMode, LongReal_ValueType, 8, 3, 0.001, 0, 3600, 1,
                              true, 0);
  // The two F2 section factors are long reals in engineering notation with a step of 1e-6.
  for (int32_t i : {183, 184})
    if (Defined_PotDebugStatoK(i))
      FillDragField_ModDialogUt(D(), i, StrIn::C(""), Engineering_NumberMode, LongReal_ValueType, 7, 7, 1e-6,
                                -3.402823466385288e38, 3.402823466385288e38, 1, true, 0);
}

void CreateMenuLists_PotDebugStatoK() {
  AddList(241, {"ExtPreAmp-Off", "ExtPreAmp-ON"});
  AddList(174, {"From Curr.Ampl.", "From Ext.Pre.Ampl."});
  AddList(177, {"Diff.Amp. to F2", "Mux.Out to F2", "Filter1 To F2"});
  AddList(180, {"Disk Mux - StimIn", "Disk Mux - AGND1", "Disk Mux - F2POL1", "Disk Mux - MSTBY",
                "Disk Mux - Filter1", "Disk Mux - ExtPreON", "Disk Mux - Booster", "Disk Mux - CUMO",
                "Disk Mux - StimOut", "Disk Mux - RE2", "Disk Mux - HVTest", "Disk Mux - MiRi", "Disk Mux - F1OUT",
                "Disk Mux - MCUO", "Disk Mux - LOCU", "Disk Mux - HICU"});
  AddList(179, {"Ring Mux - RE11", "Ring Mux - AGND1", "Ring Mux - LOCUR", "Ring Mux - IPRING", "Ring Mux - F2POL",
                "Ring Mux - ExtPreON", "Ring Mux - RE11not", "Ring Mux - FIRING", "Ring Mux - FI1",
                "Ring Mux - StimIn", "Ring Mux - F1OUT", "Ring Mux - Nop11", "Ring Mux - FILO", "Ring Mux - MCUO",
                "Ring Mux - PR2", "Ring Mux - AGND2"});
  AddList(178, {"Mux to Mux-Adc", "Ring-Mux to Mux-Adc"});
  AddList(181, {"Curr. Ampl. Bandwidth: 10 kHz", "Curr. Ampl. Bandwidth: 30 kHz",
                "Curr. Ampl. Bandwidth: 30 kHz HQ", "Curr. Ampl. Bandwidth: 100 kHz"});
  AddList(163, {"DiffAmp", "CurrAmp", "CoAmp", "UweUre", "RefElectr", "IRComp", "CurrF2", "StimIn", "-",
                "ProbeOffset", "VpOffset", "-", "OCPPreampOffset", "OCP_WE_Offset"});
  AddList(166, {"Curr.Amp.", "-", "HF-Comp", "HF-GainTrim"});
  AddList(169, {"CMR-1", "CMR-2", "CMR-3"});
  for (int32_t i : {164, 167, 172}) AdList(i);
  for (int32_t i : {170, 171}) DaList(i);
  // Separators are disabled entries.
  for (int32_t i : {163, 166, 164, 167, 172, 170, 171}) {
    if (!Defined_PotDebugStatoK(i)) continue;
    const ListPart& l = Item_PotDebugStatoK(i).part.list;
    for (int32_t j = 1; j <= l.count; ++j) {
      char text[80];
      GetListText_ModDialogUt(D(), i, j, text);
      if (std::strcmp(text, "-") == 0) EnableItemInList_ModDialogUt(D(), i, j, false);
    }
  }
}

void FillProcs_PotDebugStatoK() {
  // bind keeps the variable's type for the item filler. own passes no variable, so the item works
  // on its own storage until a later Bind points it somewhere.
  auto bind = []<typename T>(int32_t i, T* v, DialogProc ex, DialogProc up) {
    if (Defined_PotDebugStatoK(i)) FillProcField_ModDialogUt(D(), i, v, ex, up);
  };
  auto own = [](int32_t i, DialogProc ex, DialogProc up) {
    if (Defined_PotDebugStatoK(i)) FillProcField_ModDialogUt(D(), i, static_cast<void*>(nullptr), ex, up);
  };
  StatoState& s = St();
  bind(156, &s.Remote, DoRemote, nullptr);
  own(243, HVTest_PotDebugStatoK, nullptr);
  own(247, ReadEEPROM_PotDebugStatoK, nullptr);
  own(248, WriteEEPROM_PotDebugStatoK, nullptr);
  own(242, TestExtPreAmpActive_PotDebugStatoK, nullptr);
  own(175, DoTwoStimDacs, RefreshTwoStimDacs);
  bind(176, &s.K.TestIntegrator, DoTestIntegr, nullptr);
  bind(182, &DebugMode_StKSet, nullptr, nullptr);
  bind(241, &s.K.PreAmplifierOn, SetExtPreAmpActive_PotDebugStatoK, nullptr);
  bind(177, &s.K.F2Input, DoF2Input, nullptr);
  own(174, nullptr, nullptr);
  own(157, CopyScaleFile_PotDebugStatoK, nullptr);
  own(158, LoadScaleFile_PotDebugStatoK, nullptr);
  own(159, SaveScaleFile_PotDebugStatoK, nullptr);
  own(160, LoadStateFile_PotDebugStatoK, nullptr);
  own(161, SaveStateFile_PotDebugStatoK, nullptr);
  own(244, NoiseTest_PotDebugStatoK, nullptr);
  own(249, SetCellDelay_PotDebugStatoK, nullptr);
  own(155, DoSetDefaults, nullptr);
  own(154, DoWriteState, nullptr);
  own(234, DoDelay, nullptr);
  // These range-dependent fields are registered without a variable; BindRanges, BindCoAmp and
  // RefreshStimFilter at the end of this procedure give them their targets.
  own(192, DoCurrAmpGain, RefreshRanges);
  own(198, DoCurrAmpOffset, RefreshRanges);
  own(196, DoDiffAmpOffset, RefreshRanges);
  bind(226, &Sc().CurrFilterOffset, DoCurrF2Offset, nullptr);
  bind(218, &Sc().IRCompOffset, DoIRCompOffset, nullptr);
  own(194, DoCoAmpOffset, RefreshCoAmp);
  bind(202, &Sc().RefElectrodeOffset, DoRefElectrOffset, nullptr);
  bind(200, &Sc().UweUreOffset, DoUweUreOffset, nullptr);
  own(216, DoStimFilterDac, RefreshStim);
  own(204, DoVpOffset, RefreshRanges);
  own(222, DoHFComp, RefreshRanges);
  own(224, DoHFGainTrim, RefreshRanges);
  own(220, DoProbeOffset, RefreshRanges);
  own(206, DoTFast, RefreshRanges);
  own(208, DoTFast, RefreshRanges);
  own(210, DoTSlow, RefreshRanges);
  own(212, DoTSlow, RefreshRanges);
  own(214, DoTRange, RefreshRanges);
  bind(228, &Sc().StimInOffset, DoStimIn, nullptr);
  bind(230, &Sc().OCPPreampOffset, DoOCPPre, nullptr);
  bind(232, &Sc().OCP_WE_Offset, DoOCPWE, nullptr);
  bind(186, &Sc().CMR1, DoCMR1, nullptr);
  own(188, DoCMR2, RefreshRanges);
  own(190, DoCMR3, RefreshRanges);
  own(183, DoF2Factor, RefreshF2);
  own(184, DoF2Factor, RefreshF2);
  own(236, SetSwitchAddressByName_PotDebugStatoK, nullptr);
  own(237, SetSwitchAddress_PotDebugStatoK, nullptr);
  own(239, SendSwitch_PotDebugStatoK, nullptr);
  bind(180, &s.K.DiskMuxChannel, DoMux, nullptr);
  bind(179, &s.K.RingMuxChannel, DoRMux, nullptr);
  bind(178, &s.K.RingMuxPathOn, DoRingMuxPath, nullptr);
  bind(181, &s.K.CurrF1Bandwidth, DoCurrBandw, nullptr);
  own(163, nullptr, nullptr);
  own(162, nullptr, nullptr);
  own(166, nullptr, nullptr);
  own(169, nullptr, nullptr);
  own(164, DoAutoOffsetAdc, ShowAutoOffsetAdc);
  own(167, DoAutoGainAdc, ShowAutoGainAdc);
  own(172, DoAutoCMRAdc, ShowAutoCMRAdc);
  own(170, DoAutoCMRDac1, ShowAutoCMRDac1);
  own(171, DoAutoCMRDac2, ShowAutoCMRDac2);
  own(165, DoAutoOffset_PotDebugStatoK, nullptr);
  own(168, DoAutoGain_PotDebugStatoK, nullptr);
  own(173, DoAutoCMR_PotDebugStatoK, nullptr);
  own(245, DoClearNotebook, nullptr);
  // The notebook field writes into the module buffer, and its execute procedure is set directly on
  // the item.
  if (Defined_PotDebugStatoK(246)) {
    FillEdittextField_ModDialogUt(D(), 246, TextWriteBuffer_PotDebugStatoK, 255);
    Item_PotDebugStatoK(246).executeProc = NotebookWrite_PotDebugStatoK;
  }
  if (Defined_PotDebugStatoK(236)) Item_PotDebugStatoK(236).executable = true;
  // The automatic adjustments start on the state's current mux ADC, and the three AD lists show
  // its entry.
  AutoOffsetAdc_PotDebugStatoK = AutoGainAdc_PotDebugStatoK = AutoCMRAdc_PotDebugStatoK = s.MuxAdc;
  AutoCMRDac1_PotDebugStatoK = States_StatoTypes[1].StimDac;
  AutoCMRDac2_PotDebugStatoK = States_StatoTypes[0].StimDac;
  for (int32_t i : {164, 167, 172}) {
    if (!Defined_PotDebugStatoK(i)) continue;
    Item_PotDebugStatoK(i).ownValue.byte = EntryOfAd(s.MuxAdc);
  }
  if (Defined_PotDebugStatoK(170)) ShowAutoCMRDac1();
  if (Defined_PotDebugStatoK(171)) ShowAutoCMRDac2();
  // The register selection of the present address.
  if (Defined_PotDebugStatoK(237)) {
    const int32_t a = Own16(237);
    // The switch-state field is bound to the register of the present address. An address outside
    // the register count binds register 0, and the name found for the address titles item 236.
    Bind(239, &SwitchState_StKSet[a >= 0 && a < kRegisters_StKSet ? a : 0]);
    char name[16];
    IC_Name_StKSet(static_cast<uint32_t>(a), name);
    SetText(236, name);
  }
  // From here on, writing the state through the protocol goes through the Stato K setter.
  WriteStateProc_Protocol = WriteState_StKSet;
  // Bindings, titles and gating must follow the fields' registration; the calls above would have
  // left the range-dependent items pointing at their own values.
  BindRanges();
  BindF2();
  BindCoAmp();
  RefreshStimFilter();
  SetGating();
}

void Update_PotDebugStatoK() {
  // Returns at once when the block was not built, i.e. outside the service mode.
  if (!Defined_PotDebugStatoK(kFirstItem_PotDebugStatoK)) return;
  SetVisibility();
  RedrawWindow_PotDebugStatoK();
  // Each rebinding is followed by a redraw of its title and value pairs, so the titles show the
  // new index together with the newly bound value.
  BindRanges();
  for (int32_t i : {197, 196, 199, 198, 193, 192, 189, 188, 191, 190, 223, 222, 225, 224, 205, 204, 207, 206, 209,
                    208, 211, 210, 213, 212, 215, 214, 221, 220})
    RedrawItem_PotDebugStatoK(i);
  BindF2();
  for (int32_t i : {185, 183, 184}) RedrawItem_PotDebugStatoK(i);
  BindCoAmp();
  for (int32_t i : {195, 194, 175}) RedrawItem_PotDebugStatoK(i);
  RefreshStimFilter();
  SetGating();
  // A second full redraw, after the rebinding, picks up the new gating and stim-filter value.
  RedrawWindow_PotDebugStatoK();
}

// Empty: this block needs no periodic work and nothing to release.
void PeriodicTask_PotDebugStatoK() {}
void Shutdown_PotDebugStatoK() {}

// Clears the module buffers and both calibration flags before the block is used.
void InitModule_PotDebugStatoK() {
  EEPROMStr_PotDebugStatoK[0] = 0;
  TextWriteBuffer_PotDebugStatoK[0] = 0;
  Calibrating_PotDebugStatoK = false;
  CalibError_PotDebugStatoK = false;
}

// Reports the dialog, the item vector and the block's item range, which starts at the block's
// first item and ends at the dialog's item count.
void GetDialogPtrs_PotDebugStatoK(DialogRecord*& dialog, DialogItem**& items, int32_t& first, int32_t& last) {
  dialog = &Dialog_PotBase;
  items = ItemVector_PotBase;
  first = kFirstItem_PotDebugStatoK;
  last = kItems_PotDialog;
}

void Install_PotDebugStatoK() {
  // The entries follow the slot order of PotServiceProcs, from initModule to calibrate; a change
  // of order there must be mirrored here.
  StatoK_PotDebug = PotServiceProcs{InitModule_PotDebugStatoK,      FillItemFields_PotDebugStatoK,
                                    SetHighColors_PotDebugStatoK,   FillDragFields_PotDebugStatoK,
                                    CreateMenuLists_PotDebugStatoK, FillProcs_PotDebugStatoK,
                                    Update_PotDebugStatoK,          PeriodicTask_PotDebugStatoK,
                                    Shutdown_PotDebugStatoK,        AutoZero_PotDebugStatoK,
                                    CalibrateStatoK_PotDebugStatoK};
}
