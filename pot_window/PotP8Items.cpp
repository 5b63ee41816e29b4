#include "pot_window/PotP8Items.h"

#include <initializer_list>

#include "dialogs/ModDialogUt.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

DialogRecord& D() { return Dialog_PotBase; }

bool Defined(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= D().itemCount && D().items[i] != nullptr && D().items[i]->defined;
}

constexpr uint8_t kPlain = 0, kBold = 1, kL = Left_Alignment, kC = Centre_Alignment;

void Make(int32_t i, ItemKind kind, const char* name, const char* caption, int32_t x, int32_t y, int32_t w) {
  const bool text = kind == Text_ItemKind;
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), !text, StrIn::C(caption), x, y, w, 17, text ? 1 : 4, 13,
                            12, text ? kBold : kPlain, text ? kL : kC, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void AddList(int32_t item, std::initializer_list<const char*> entries) {
  if (!Defined(item)) return;
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, StrIn::C(e));
}

}  // namespace

void FillDialog_PotP8(int32_t top) {
  if (!VexaT_is_Present_StPPanel()) return;
  const bool amplOnly = AmplOnly_StimBase;
  const bool hideQ = Settings_Setup.HideChargeItems;
  const bool hideD = Settings_Setup.HideDensityItems;
  const bool hideC = Settings_Setup.HideCompItems;
  int32_t L = top;
  Make(15, List_ItemKind, "ModeList2", "", 119, L, 110);
  L += 20;
  Make(38, List_ItemKind, "IRangeStatoP8", "", 119, L, 110);
  L += 20;
  Make(48, Text_ItemKind, "StimRangeP8H", "Voltage Range", 3, L, 113);
  Make(47, List_ItemKind, "StimRangeP8", "", 119, L, 110);
  L += 20;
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
  Make(96, List_ItemKind, "CCGain", "", 3, L, 150);
}

void CreateMenuLists_PotP8() {
  if (!VexaT_is_Present_StPPanel()) return;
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
  if (!VexaT_is_Present_StPPanel()) return;
  auto drag = [](int32_t i, const char* unit, uint8_t mode, ValueType type, int16_t length, int16_t digits,
                 double step, double lo, double hi, double factor) {
    if (Defined(i))
      FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, length, digits, step, lo, hi, factor, false, 0);
  };
  drag(49, " cm2", Fixed_NumberMode, LongReal_ValueType, 9, 2, 0, 1e-18, 3.402823466385288e38, 1);
  drag(51, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.0001, -0.2, 0.2, 1);
  drag(63, " M\xBD", Fixed_NumberMode, LongReal_ValueType, 10, 1, 0.1, 0.1, 9999.9, 1);
  drag(65, " pF", Fixed_NumberMode, LongReal_ValueType, 10, 2, 1e-13, 0, 9.999e-10, 1e12);
  drag(56, " pF", Fixed_NumberMode, LongReal_ValueType, 9, 2, 1e-14, 1e-14, 2e-10, 1e12);
  drag(55, " \xB5s", Fixed_NumberMode, LongReal_ValueType, 8, 2, 1e-8, 0, 8e-6, 1e6);
  drag(71, " kHz", Fixed_NumberMode, LongReal_ValueType, 9, 1, 1, 1, 100000, 0.001);
  for (int32_t i : {99, 101, 103}) drag(i, "", Integer_NumberMode, ShortInt_ValueType, 5, 0, 1, 0, 4095, 1);
}
