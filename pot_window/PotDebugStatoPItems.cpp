// Items, lists, number formats and bindings of the Stato P service block.
#include "pot_window/PotDebugStatoPItems.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "amplifier/calibration/VxNCalibMenu.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotDialog.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"
#include "iocontrol/IOControls.h"
#include "potentiostat/stato_k/StKInit.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "measure/ADMeasure.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotWindow.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "potentiostat/stato_p/PotDebugStatoP.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPInit.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPService.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"

namespace {

DialogRecord& D() { return Dialog_PotBase; }
StatoState& S() { return State_StatoTypes; }
// An item counts as defined only when the item array exists, the index is within 1..itemCount, its
// slot is non-null and its defined flag is set.
bool Defined(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= D().itemCount && D().items[i] != nullptr && D().items[i]->defined;
}
// Returns null for any undefined item.
DialogItem* It(int32_t i) { return Defined(i) ? D().items[i] : nullptr; }

// The layout grid: column c and row r are placed at x = 240 + 170*c, y = 22 + 18*r, so column 1
// row 3 sits at (410, 76).
constexpr int32_t kLeft = 240, kColumn = 170, kTop = 22, kRow = 18;

void Make(int32_t i, ItemKind kind, const char* name, const char* text, int32_t column, int32_t row,
          int32_t width = 160) {
  // Every item except text items is created enabled; the height is 15 and the default width is
  // 160.
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text),
                            kLeft + column * kColumn, kTop + row * kRow, width, 15, 4, 12, 12, 0, Left_Alignment,
                            false, 0xFFFF, 0xFFFF, 0xFFFF);
}
// A number field: the drag item with an empty text and its label item n+1
// named with "H" to its left.
void Number(int32_t i, const char* name, const char* label, int32_t column, int32_t row) {
  // The label takes 110 pixels at the column start and the drag field 48 pixels at +112, so the
  // pair fills the same 160 pixels as a plain item.
  FillItemField_ModDialogUt(D(), i + 1, Text_ItemKind, StrIn::C((std::string(name) + "H").c_str()), false,
                            StrIn::C(label), kLeft + column * kColumn, kTop + row * kRow, 110, 15, 2, 12, 12, 0,
                            Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  FillItemField_ModDialogUt(D(), i, Drag_ItemKind, StrIn::C(name), true, "", kLeft + column * kColumn + 112,
                            kTop + row * kRow, 48, 15, 2, 12, 12, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// Selection mode 1 counts as not completed; several execute procedures wait until the selection is
// finished.
bool Completed() { return GetSelectionMode_ModDialog() != 1; }

void Redraw() {
  if (D().open) Update_ModDialog(&D());
}
void RedrawItem(int32_t i) {
  if (D().open && Defined(i)) UpdateItem_ModDialog(&D(), i);
}

void DoWriteState() {
  // A state line is written only when the Write State checkbox is on and a protocol writer is
  // installed.
  if (WriteState_TestBase && WriteStateProc_Protocol) WriteStateProc_Protocol();
}

// The cache is always flushed. While a selection is still open, only the register field 245 is
// redrawn before Update; once completed, the scale bindings are rebuilt and the whole dialog is
// redrawn.
void FlushAndUpdate() {
  FlushCache_VelnorBoards();
  if (!Completed()) {
    RedrawItem(245);
    Update_PotDebugStatoP();
  } else {
    SetScalePointers_PotDebugStatoP();
    Redraw();
  }
}

void ResetDialog() {
  LoadTheState_StPPanel();
  Redraw();
}

// Register-access fields: their own values.
int16_t& Address() { return It(243)->ownValue.shortInt; }
int32_t& SwitchValue() { return It(245)->ownValue.longInt; }
int32_t& Dac16Value() { return It(255)->ownValue.longInt; }
uint8_t Dac16Kind() { return It(254)->ownValue.byte; }

void SetName(int32_t item, const std::string& name) {
  // The name is cut to the size of the item's text; an undefined item is skipped.
  if (DialogItem* it = It(item)) std::snprintf(it->text, sizeof it->text, "%s", name.c_str());
}

void SetSwitchAddress() {
  char name[16] = "";
  // The panel name of the register replaces the text of item 242, and item 245 is redrawn so its
  // update procedure shows that register's state.
  IC_Name_StPSet(static_cast<uint16_t>(Address()), name);
  SetName(242, name);
  RedrawItem(242);
  RedrawItem(245);
}

using Proc = void (*)();

// --- the VexaT-type board of a Stato P8 ---

int16_t& VexaTIndex() { return It(258)->ownValue.shortInt; }

void SetVexaTSwitchAddress() {
  // The drag field index is clamped into 0..kWords_VxNSet-1.
  const int32_t index = std::clamp<int32_t>(VexaTIndex(), 0, kWords_VxNSet - 1);
  // Item 259 is re-bound to the selected word, keeping its existing execute procedure.
  FillProcField_ModDialogUt(D(), 259, &SwitchState_VxNSet[index], It(259)->executeProc, nullptr);
  char name[16] = "";
  IC_Name_VxNSet(index, name);
  SetName(257, name);
  RedrawItem(257);
  RedrawItem(259);
}

void SendVexaTSwitch() {
  // Only selection mode 3 sends to the board.
  if (GetSelectionMode_ModDialog() != 3) return;
  const int32_t index = std::clamp<int32_t>(VexaTIndex(), 0, kWords_VxNSet - 1);
  uint16_t& word = SwitchState_VxNSet[index];
  // Like the Stato K register access, the word is clamped in place by kind: 255, 4095 or 15. A
  // free address (kind 3) is reported and still sent.
  switch (IC_Kind_VxNSet(index)) {
    case 0:
      word = std::min<uint16_t>(word, 255);
      SendDAC8_VxNSet(index, word);
      break;
    case 1:
      word = std::min<uint16_t>(word, 4095);
      SendDAC12_VxNSet(index, word);
      break;
    case 2:
      word = std::min<uint16_t>(word, 15);
      SendSwitchValue_VxNSet(index);
      break;
    case 3:
      WriteAlertLine_TermIO(StrIn::C("free address"));
      SendSwitchValue_VxNSet(index);
      break;
    default:
      WriteAlertLine_TermIO(StrIn::C("unknown IC address"));
      break;
  }
  FlushCache_VelnorBoards();
}

// The index of the first VexaT word whose bare name is entry, -1 when none.
int32_t FindVexaTIC(const std::string& entry) {
  const auto bare = [](int32_t i) {
    char name[16] = "";
    IC_Name_VxNSet(i, name);
    std::string s = name;
    // Blanks are removed from the register names only, and the comparison below ignores case and
    // needs equal length.
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  const auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  };
  for (int32_t i = 0; i < kWords_VxNSet; ++i)
    if (same(entry, bare(i))) return i;
  return -1;
}

void SetVexaTSwitchAddressByName() {
  char current[16] = "";
  IC_Name_VxNSet(VexaTIndex(), current);
  std::string name = current;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  // The dialog starts with the present name without blanks; cancelling leaves the address
  // unchanged.
  if (!Ask_StPService.editString("IC-Name:", name)) return;
  int32_t found = FindVexaTIC(name);
  if (found < 0 && !name.empty()) {
    const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(name.back())));
    // As with the Stato K registers, a name not found and not ending in a or b is retried with "a"
    // appended.
    if (last != 'a' && last != 'b') found = FindVexaTIC(name + "a");
  }
  if (found < 0) {
    Ask_StPService.ok("Not found: \"" + name + "\"");
    return;
  }
  // The index is set only after a match, then item 259 is re-bound and the address field redrawn.
  VexaTIndex() = static_cast<int16_t>(found);
  SetVexaTSwitchAddress();
  RedrawItem(258);
}

// --- the state listing ---

void ChannelLine(int32_t stim, int32_t test, int32_t vmon, int32_t imon, int32_t mux) {
  // Each channel number is printed two characters wide.
  WriteString_TermIO("StimDac=");
  WriteInt_TermIO(stim, 2);
  WriteString_TermIO(", TestDac=");
  WriteInt_TermIO(test, 2);
  WriteString_TermIO(", VMonAdc=");
  WriteInt_TermIO(vmon, 2);
  WriteString_TermIO(", IMonAdc=");
  WriteInt_TermIO(imon, 2);
  WriteString_TermIO(", MuxAdc=");
  WriteInt_TermIO(mux, 2);
  WriteLn_TermIO();
}
void ChannelLine(const StatoState& s) { ChannelLine(s.StimDac, s.TestDac, s.VmonAdc, s.ImonAdc, s.MuxAdc); }

}  // namespace

void SetWriteState_PotDebugStatoP() {
  if (!WriteState_TestBase) return;
  if (WriteStateProc_Protocol) WriteStateProc_Protocol();
  // A single-channel head prints one line from the live state.
  const StatoState& s = S();
  if (!s.DualChannel) {
    ChannelLine(s);
    return;
  }
  WriteString_TermIO("Ampl-1: ");
  // The live record holds only the active channel, so an inactive channel's line comes from its
  // saved copy in States_StatoTypes.
  ChannelLine(s.ActiveChannel == 0 ? s : States_StatoTypes[0]);
  // With an amplifier board (P8), the second line shows the VexaT state instead of amplifier 2.
  if (s.P.AmplifierBoard) {
    const VxNState& v = State_VxNTypes;
    WriteString_TermIO("VexaT:  ");
    ChannelLine(v.StimDac, v.TestDac, v.VMonAdc, v.IMonAdc, v.MuxAdc);
  } else {
    WriteString_TermIO("Ampl-2: ");
    ChannelLine(s.ActiveChannel == 1 ? s : States_StatoTypes[1]);
  }
}

namespace {

// The order is that of list 192, so the stored range byte indexes this table: 0 is 2A and 13 is
// 50A. EnableCurrentRange only touches indexes 0 to 11.
const char* const kCurrentRanges[] = {
    "CurrentRange_2A",   "CurrentRange_1A",    "CurrentRange_100mA", "CurrentRange_20mA", "CurrentRange_2mA",
    "CurrentRange_1mA",  "CurrentRange_200µA", "CurrentRange_20µA",  "CurrentRange_10µA", "CurrentRange_2µA",
    "CurrentRange_200nA", "CurrentRange_20nA", "CurrentRange_20A",   "CurrentRange_50A"};

void AddList(int32_t item, std::initializer_list<const char*> entries) {
  if (!Defined(item)) return;
  // The list is rebuilt from scratch, so an entry's position in the call gives the byte value it
  // stands for.
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, StrIn::C(e));
}

}  // namespace

// --- build ---------------------------------------------------------------------

void FillItemFields_PotDebugStatoP() {
  // Column 0: the controls of the live state.
  Make(187, Switch_ItemKind, "StP_Remote", "REMOTE", 0, 0);
  const struct {
    int32_t item;
    const char* name;
  } lists[] = {{188, "StP_ActiveBoard"},       {189, "StP_AmplMode"},          {190, "StP_CellMode"},
               {192, "StP_CurrentRange"},      {191, "StP_Feedback"},          {196, "StP_CurrentOutAmplGain"},
               {197, "StP_VoltageOutAmplGain"}, {231, "StP_ControlBandwidth"},  {193, "StP_StimulusFilter"},
               {194, "StP_CurrentFilter"},     {195, "StP_VoltageFilter"},     {232, "StP_ElectrodeMode"},
               {198, "StP_StimInScale"},       {237, "StP_MuxStatoP1Channel"}, {199, "StP_MuxOutPath"},
               {200, "StP_TestDacPath"},       {201, "StP_ModelCell"}};
  int32_t row = 1;
  // The lists fill rows 1 onward in table order, under the REMOTE switch in row 0.
  for (const auto& l : lists) {
    Make(l.item, List_ItemKind, l.name, "", 0, row);
    // List 221 takes the row of list 237; ActivateBoardItems shows 237 only for board 1 and 221
    // only for board 2.
    if (l.item == 237) Make(221, List_ItemKind, "StP_MuxStatoP2Channel", "", 0, row);  // shown in turn
    ++row;
  }
  // Column 1: switches, the DAC fields, register access and the tests.
  const struct {
    int32_t item;
    const char* name;
    const char* text;
  } boxes[] = {{234, "StP_RefToGround", "Ref to Ground"},   {236, "StP_RefToWE", "Ref to W.E."},
               {235, "StP_StimToCE", "Stim to C.E."},       {202, "StP_VoltageSubtractOn", "Volt.Subtr.On"},
               {203, "StP_CurrentSubtractOn", "Curr.Subtr.On"}, {204, "StP_MuxX100", "Mux x100"},
               {230, "StP_IRCompensationOn", "IR-Comp. On"}, {233, "StP_BoosterActive", "Booster Active"}};
  row = 0;
  for (const auto& b : boxes) Make(b.item, CheckBox_ItemKind, b.name, b.text, 1, row++);
  // Each Number also creates its label at item+1; where two calls share a row, only the second
  // advances it.
  Number(207, "StP_WorkElectrOffsetDac", "WorkElectrOffsetDac", 1, row);
  Number(213, "StP_CMR1Dac", "CMR1Dac", 1, row++);
  Number(224, "StP_CoAmpOffsetDac", "CoAmpOffsetDac", 1, row);
  Number(215, "StP_CMR2Dac", "CMR2Dac", 1, row++);
  Number(222, "StP_ClampGain", "ClampGain", 1, row);
  Number(217, "StP_MeasuredVoltOffsDac", "MeasuredVoltOffsDac", 1, row++);
  Number(226, "StP_IRCompGainDac", "IRCompGainDac", 1, row);
  Number(219, "StP_OCPOffsetDac", "OCPOffsetDac", 1, row++);
  Number(228, "StP_IRCompOffsetDac", "IRCompOffsetDac", 1, row++);
  Number(209, "StP_VoltageOffsetDac", "VoltageOffsetDac", 1, row++);
  Number(211, "StP_CurrentOffsetDac", "CurrentOffsetDac", 1, row++);
  Number(238, "StP_FlushAndDelay", "Flush and Delay", 1, row++);
  Number(240, "StP_TestDacVolt", "LoxarD_Test-DA Volt", 1, row++);
  Make(254, List_ItemKind, "StP_Dac16List", "", 1, row, 100);
  // The 16-bit DAC value sits beside the 100-wide list 254, at +104 with width 56.
  FillItemField_ModDialogUt(D(), 255, Drag_ItemKind, "StP_Dac16Value", true, "", kLeft + kColumn + 104,
                            kTop + row++ * kRow, 56, 15, 2, 12, 12, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  Make(242, Text_ItemKind, "StP_ICName", "", 1, row++);
  Number(243, "StP_Address", "State:", 1, row++);
  Number(245, "StP_Switch", "Switch State", 1, row++);
  const char* const tests[] = {"Test All", "Test w/o Filters", "Test Mux", "Test StimScale", "Test StimFilter",
                               "Test Working Electrode", "Test Current Range", "Test Current Amplifier",
                               "Test Voltage Amplifier", "Test Current Filter", "Test Voltage Filter",
                               "Test Control Amplifier", "Test Clamp Gain", "Test IRComp Gain", "Test CMR1",
                               "Test CMR2", "Test MeasVoltOff", "Test OCPOffset", "Test Subtraction Dac"};
  const char* const testNames[] = {"StP_TestAll", "StP_TestNoFilter", "StP_TestMux", "StP_TestStimScale",
                                   "StP_TestStimFilter", "StP_TestWorkElectrode", "StP_TestCurrentRange",
                                   "StP_TestCurrentOutAmpl", "StP_TestVoltageOutAmpl", "StP_TestCurrentFilter",
                                   "StP_TestVoltageFilter", "StP_TestControlAmplifier", "StP_TestClampGain",
                                   "StP_TestIRCompGain", "StP_TestCMR1", "StP_TestCMR2", "StP_TestMeasVoltOffItem",
                                   "StP_TestOCPOffset", "StP_TestSubtrDac"};
  for (int32_t i = 0; i < 19; ++i) {
    const int32_t item = 166 + i;
    // The board-2 tests share the rows of 178 and 179: never shown together.
    const int32_t r = item == 180 || item == 181 ? row - 2 : item == 182 || item == 183 ? row - 1 : row++;
    Make(item, Button_ItemKind, testNames[i], tests[i], 1, r, item == 181 || item == 183 ? 78 : 160);
    // Items 181 and 183 are 78 wide and moved 82 pixels right.
    if (item == 181 || item == 183) It(item)->rect.left += 82;
  }
  Make(205, CheckBox_ItemKind, "StP_UseMuxX100", "Use Mux x100", 1, row++);
  // Column 2: the VexaT block, commands, test switches and output options.
  row = 0;
  Make(256, Button_ItemKind, "VxN_TestRefTrimDac", "Test RefTrimDac", 2, row++);
  Make(257, Text_ItemKind, "VxN_ICName", "", 2, row++);
  Make(258, Drag_ItemKind, "VxN_Address", "Address", 2, row++);
  Make(260, Text_ItemKind, "VxN_SwitchH", "State:", 2, row, 60);
  FillItemField_ModDialogUt(D(), 259, Drag_ItemKind, "VxN_Switch", true, "", kLeft + 2 * kColumn + 64,
                            kTop + row++ * kRow, 96, 15, 2, 12, 12, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  Make(261, List_ItemKind, "VxN_MuxChannelStatoP8", "", 2, row++);
  const struct {
    int32_t item;
    const char* name;
    const char* text;
  } commands[] = {{161, "StP_InitStatoP", "Init StatoP"},   {163, "StP_SetDefaults", "Set Defaults"},
                  {252, "StP_CellDelay", "Cell Delay"},     {247, "StP_ReadEEPROM", "Read EEPROM"},
                  {248, "StP_WriteEEPROM", "Write EEPROM"}, {249, "StP_MakeScale", "Protocol -> Scale"},
                  {250, "StP_ReadScale", "Read Scale"},     {251, "StP_WriteScale", "Write Scale"},
                  {185, "StP_ReadRange", "Read Range"},     {186, "StP_WriteProtocol", "Write Protocol"}};
  for (const auto& c : commands) Make(c.item, Button_ItemKind, c.name, c.text, 2, row++);
  Make(253, List_ItemKind, "StP_EditScale", "", 2, row++);
  Make(157, Switch_ItemKind, "StP_Pausing", "Pausing", 2, row++);
  Make(158, Switch_ItemKind, "StP_Step", "Step", 2, row++);
  Make(159, Switch_ItemKind, "StP_Repeat", "Repeat", 2, row++);
  Make(160, Switch_ItemKind, "StP_Abort", "Abort", 2, row++);
  Make(154, CheckBox_ItemKind, "StP_WriteState", "Write State", 2, row++);
  Make(156, CheckBox_ItemKind, "StP_Debug", "Write Debug", 2, row++);
  Make(165, CheckBox_ItemKind, "StP_WriteDigPorts", "Write Dig. Ports", 2, row++);
  Make(155, List_ItemKind, "StP_WriteToTerm", "", 2, row++);
  // The first zoom height ends 3 pixels below test button 179, which must already exist.
  ZoomHeight1_PotBase = It(179)->rect.bottom + 3;
}

void CreateMenuLists_PotDebugStatoP() {
  // The CMR model cell and the CMR scale entries exist only on a dual-channel head without an
  // amplifier board.
  const bool cmr = S().DualChannel && !S().P.AmplifierBoard;
  AddList(188, {"Board_None", "Board_First", "Board_Second"});
  AddList(189, {"Potentiostatic", "Galvanostatic"});
  AddList(190, {"Cell Mode", "Standby Mode", "OCP Mode"});
  if (Defined(192)) {
    CreateMenuList_ModDialogUt(D(), 192, "");
    for (const char* e : kCurrentRanges) AddListItem_ModDialogUt(D(), 192, StrIn::C(e));
  }
  AddList(191, {"Feedback_50Ohm", "Feedback_5kOhm", "Feedback_500kOhm"});
  AddList(232, {"3 Electrode Mode", "4 Electrode Mode"});
  AddList(196, {"CurrentOutput1_x1", "CurrentOutput1_x5", "CurrentOutput1_x50", "CurrentOutput1_x500"});
  AddList(197, {"VoltageOutput_x1", "VoltageOutput_x5", "VoltageOutput_x50", "VoltageOutput_x500"});
  AddList(198, {"StimIn: +/- 10.0V", "StimIn: +/- 2.0V", "StimIn: +/- 200mV", "StimIn: +/- 20mV"});
  AddList(237, {"StimFilterOut", "ReferenceOut", "CounterElectrode", "IRCompensation", "VoltageFilterIn",
                "StimScalingOut", "WorkingElectrodeOut", "CurrentFilterOut", "10Vref", "AGND", "PotOut", "InitDac",
                "SubtractionDac", "VoltageFilterOut", "BoosterPresent", "CurrentFilterIn"});
  AddList(221, {"StimFilterOut", "ReferenceOut", "WorkingElectrode w/o Offset", "WorkingElectrode with Offset",
                "VoltageFilterIn", "StimScalingOut", "WorkingElectrodeOut", "free", "10Vref", "AGND",
                "ReferenceOut", "InitDac", "SubtractionDac", "free", "free", "CurrentFilterIn"});
  AddList(199, {"MuxOut to MuxAdc", "MuxOut to CurrentFilter", "MuxOut to VoltageFilter"});
  AddList(200, {"TestDac_Off", "TestDac_VoltageOutputAmplifier", "TestDac_CurrentOutputAmplifier2"});
  if (cmr) {
    AddList(201, {"ModelCell_Off", "ModelCell_100Ohm", "ModelCell_10kOhm", "ModelCell_1MOhm", "ModelCell_CMR"});
  } else {
    AddList(201, {"ModelCell_Off", "ModelCell_100Ohm", "ModelCell_10kOhm", "ModelCell_1MOhm"});
  }
  AddList(231, {"ControlBandwidth_30Hz", "ControlBandwidth_100Hz", "ControlBandwidth_1kHz", "ControlBandwidth_3kHz",
                "ControlBandwidth_10kHz", "ControlBandwidth_30kHz", "ControlBandwidth_100kHz",
                "ControlBandwidth_300kHz"});
  AddList(193, {"Stim.Filter_20Hz", "Stim.Filter_600Hz", "Stim.Filter_2kHz", "Stim.Filter_6kHz",
                "Stim.Filter_20kHz", "Stim.Filter_60kHz", "Stim.Filter_200kHz", "Stim.Filter_Bypass"});
  AddList(194, {"CurrentFilter_20Hz", "CurrentFilter_600Hz", "CurrentFilter_2kHz", "CurrentFilter_6kHz",
                "CurrentFilter_20kHz", "CurrentFilter_60kHz", "CurrentFilter_200kHz"});
  AddList(195, {"VoltageFilter_20Hz", "VoltageFilter_600Hz", "VoltageFilter_2kHz", "VoltageFilter_6kHz",
                "VoltageFilter_20kHz", "VoltageFilter_60kHz", "VoltageFilter_200kHz"});
  AddList(254, {"Subtract Dac", "E-init Dac"});
  AddList(155, {"WriteToTermIO: Off", "WriteToTermIO: On", "Write: Data Info", "Write: Results + Data"});
  AddList(261, {"VexaT-Mux: VREF", "VexaT-Mux: CSEEPROM", "VexaT-Mux: PF10", "VexaT-Mux: CSLOW", "VexaT-Mux: PF1",
                "VexaT-Mux: GND", "VexaT-Mux: PROBEOUT", "VexaT-Mux: FILTER1", "VexaT-Mux: F2POL1",
                "VexaT-Mux: CCAMP", "VexaT-Mux: VMON", "VexaT-Mux: STIMBUF", "VexaT-Mux: GSERIES",
                "VexaT-Mux: TSTDAC", "VexaT-Mux: IMON", "VexaT-Mux: MVPA05"});
  if (Defined(253)) {
    const char* texts[32];
    // At most 31 entries are requested for the 32-slot text array.
    const int32_t n = ScaleEntries_StPService(cmr, texts, 31);
    CreateMenuList_ModDialogUt(D(), 253, "");
    for (int32_t i = 0; i < n; ++i) AddListItem_ModDialogUt(D(), 253, StrIn::C(texts[i]));
  }
}

void FillDragFields_PotDebugStatoP() {
  const struct {
    int32_t item;
    const char* unit;
    ValueType type;
    int16_t width, digits;
    double step, lo, hi;
    bool fine;
  } fields[] = {
      {207, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},   {224, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},
      {209, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},   {226, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},
      {228, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},   {211, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},
      {213, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},   {215, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},
      {217, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},   {219, "", ShortInt_ValueType, 5, 5, 0.1, 0, 255, false},
      {222, "", LongReal_ValueType, 8, 1, 0.1, 0, 64, true},    {238, " s", LongReal_ValueType, 8, 3, 0.001, 0, 3600, true},
      {240, " V", LongReal_ValueType, 8, 3, 0.001, -10.24, 10.24, true},
      {255, "", LongInt_ValueType, 5, 5, 1, 0, 65535, false},   {243, "", ShortInt_ValueType, 4, 4, 1, 0, 63, false},
      {245, "", LongInt_ValueType, 6, 6, 1, 0, 65535, false},   {258, "", ShortInt_ValueType, 4, 4, 1, 0, 47, false},
      {259, "", ShortInt_ValueType, 5, 5, 1, 0, 4095, false},
  };
  for (const auto& f : fields) {
    if (!Defined(f.item)) continue;
    FillDragField_ModDialogUt(D(), f.item, StrIn::C(f.unit), 0, f.type, f.width, f.digits, f.step, f.lo, f.hi, 1.0,
                              f.fine, 0);
  }
}

// --- bindings ---------------------------------------------------------------------

namespace {

template <typename T>
void Bind(int32_t item, T* variable, Proc execute, Proc update = nullptr) {
  // Undefined items are skipped, so binding never creates an item.
  if (Defined(item)) FillProcField_ModDialogUt(D(), item, variable, execute, update);
}
void BindOwn(int32_t item, Proc execute, Proc update = nullptr) {
  // A null variable leaves the item working on its own value.
  if (Defined(item)) FillProcField_ModDialogUt(D(), item, static_cast<void*>(nullptr), execute, update);
}

// The indexed DAC fields' table elements.
uint16_t& CoAmpElement() {
  // The feedback index is capped at 2, and AmplMode 1 (Galvanostatic in list 189) selects the
  // galvanostatic table.
  const int32_t fb = std::min<int32_t>(S().P.Feedback, 2);
  return S().AmplMode == 1 ? Scale_StPScale.CoAmpOffsetDacGal[fb] : Scale_StPScale.CoAmpOffsetDacPot[fb];
}

template <int16_t N>
void TestButton() {
  // Procedures take no arguments, so each button gets its own instance carrying its item number
  // 166+N.
  TestButton_PotDebugStatoP(static_cast<int16_t>(166 + N));
}
template <int16_t... N>
void BindTests(std::integer_sequence<int16_t, N...>) {
  (BindOwn(166 + N, TestButton<N>), ...);
}

// The Notebook output level of list 155, a byte like every list.
uint8_t writeMode = 1;
// The VexaT multiplexer list.
uint8_t vexaTMux = 0;
// The "Write Dig. Ports" checkbox.
bool writeDigPorts = false;

}  // namespace

// Until Install runs, this only counts calls; Install replaces it with the P8 reference gain-trim
// search.
void (*RefGainTrim_PotDebugStatoP)(bool detail) = [](bool) { ++RefGainTrims_PotDebugStatoP; };
int32_t RefGainTrims_PotDebugStatoP = 0;

void FillProcs_PotDebugStatoP() {
  StatoState& s = S();
  StatoPPart& p = s.P;
  // The pattern for the live controls: the bound byte is already changed when the execute runs,
  // which sends it to the panel and then flushes and refreshes.
  Bind(187, &s.Remote, [] { SetRemote_StPPanel(S().Remote); FlushAndUpdate(); });
  Bind(188, &p.ActiveBoard, [] {
    // The board is switched only after the selection is completed, and item visibility is then
    // re-evaluated for the new board.
    if (!Completed()) return;
    SetActiveBoard_StPPanel(S().P.ActiveBoard);
    ActivateBoardItems_PotDebugStatoP();
    FlushAndUpdate();
  });
  Bind(189, &s.AmplMode, [] { SetAmplMode_StPPanel(S().AmplMode); FlushAndUpdate(); });
  Bind(190, &s.CellMode, [] { SetCellMode_StPPanel(S().CellMode); FlushAndUpdate(); });
  Bind(192, &p.CurrentRange, [] { SetCurrentRange_StPPanel(S().P.CurrentRange); FlushAndUpdate(); });
  Bind(191, &p.Feedback, [] { Feedback_StPSet(S().P.Feedback); FlushAndUpdate(); });
  Bind(196, &p.CurrentOutputGain, [] { SetCurrentOutputAmplifierGain_StPPanel(S().P.CurrentOutputGain); FlushAndUpdate(); });
  Bind(197, &p.VoltageOutputGain, [] { SetVoltageOutputAmplifierGain_StPPanel(S().P.VoltageOutputGain); FlushAndUpdate(); });
  Bind(231, &p.ControlBandwidth, [] { SetControlBandwidth_StPPanel(S().P.ControlBandwidth); FlushAndUpdate(); });
  Bind(193, &p.StimFilter, [] { SetStimulusFilter_StPPanel(S().P.StimFilter); FlushAndUpdate(); });
  Bind(194, &p.CurrentFilter, [] { SetCurrentFilter_StPPanel(S().P.CurrentFilter); FlushAndUpdate(); });
  Bind(195, &p.VoltageFilter, [] { SetVoltageFilter_StPPanel(S().P.VoltageFilter); FlushAndUpdate(); });
  Bind(232, &s.ElectrodeMode, [] { SetElectrodeMode_StPPanel(S().ElectrodeMode); FlushAndUpdate(); });
  Bind(198, &p.StimInScale, [] { SetStimInScale_StPPanel(S().P.StimInScale); FlushAndUpdate(); });
  Bind(237, &p.MuxChannel, [] { SetMuxChannel_StPPanel(S().P.MuxChannel); FlushAndUpdate(); });
  // Both mux lists edit the same byte, so switching boards keeps the channel index.
  Bind(221, &p.MuxChannel, [] { SetMuxChannel_StPPanel(S().P.MuxChannel); FlushAndUpdate(); });
  Bind(199, &p.MuxOutPath, [] { SetMuxOutPath_StPPanel(S().P.MuxOutPath); FlushAndUpdate(); });
  Bind(200, &p.TestDacPath, [] { SetTestDacPath_StPPanel(S().P.TestDacPath); FlushAndUpdate(); });
  Bind(201, &p.ModelCell, [] { SetModelCell_StPPanel(S().P.ModelCell); FlushAndUpdate(); });
  Bind(234, &p.RefToGround, [] { SetRefToGround_StPPanel(S().P.RefToGround); FlushAndUpdate(); });
  Bind(236, &p.RefToWE, [] { SetRefToWE_StPPanel(S().P.RefToWE); FlushAndUpdate(); });
  Bind(235, &p.StimToCE, [] { SetStimToCE_StPPanel(S().P.StimToCE); FlushAndUpdate(); });
  Bind(202, &p.VoltageSubtractOn, [] { SetVoltageSubtractOn_StPPanel(S().P.VoltageSubtractOn); FlushAndUpdate(); });
  Bind(203, &p.CurrentSubtractOn, [] { SetCurrentSubtractOn_StPPanel(S().P.CurrentSubtractOn); FlushAndUpdate(); });
  Bind(204, &p.MuxX100, [] { SetMuxX100_StPPanel(S().P.MuxX100); FlushAndUpdate(); });
  Bind(230, &s.IRCompensationOn, [] { IRCompensationOn_StPSet(S().IRCompensationOn); FlushAndUpdate(); });
  Bind(233, &s.BoosterActive, [] { BoosterActive_StPSet(S().BoosterActive); FlushAndUpdate(); });
  Bind(222, &p.ClampGain, [] { SetClampGain_StPPanel(S().P.ClampGain); FlushAndUpdate(); });
  Bind(226, &p.IRCompGainDac, [] { IRCompGainDac_StPSet(static_cast<uint16_t>(S().P.IRCompGainDac)); FlushAndUpdate(); });
  Bind(228, &p.IRCompOffsetDac, [] { IRCompOffsetDac_StPSet(static_cast<uint16_t>(S().P.IRCompOffsetDac)); FlushAndUpdate(); });

  StatoPScale& k = Scale_StPScale;
  // These DACs are bound directly to scale fields; their procedures re-read the scale because they
  // take no arguments.
  Bind(213, &k.CMR1Dac, [] { CMR1Dac_StPSet(Scale_StPScale.CMR1Dac); FlushAndUpdate(); });
  Bind(215, &k.CMR2Dac, [] { CMR2Dac_StPSet(Scale_StPScale.CMR2Dac); FlushAndUpdate(); });
  Bind(217, &k.MeasuredVoltOffDac, [] { MeasuredVoltageOffsetDac_StPSet(Scale_StPScale.MeasuredVoltOffDac); FlushAndUpdate(); });
  Bind(219, &k.OCPOffsetDac, [] { OCP_Offset_StPSet(Scale_StPScale.OCPOffsetDac); FlushAndUpdate(); });

  // Item 238 is a wait in seconds, as the unit in FillDragFields shows.
  BindOwn(238, [] { Wait_VelnorBoards(It(238)->ownValue.longReal); });
  // Item 240 drives DAC 10 in volts, limited to ±10.24 by its drag field.
  BindOwn(240, [] { SetDacReal_Tanq(10, It(240)->ownValue.longReal); });

  // Register access.
  BindOwn(243, SetSwitchAddress);
  // The name is looked up by the service; if none matches, the address stays as it was.
  BindOwn(242, [] {
    std::string name = BareICName_StPService(static_cast<uint16_t>(Address()));
    if (!Ask_StPService.editString("IC-Name:", name)) return;
    const int32_t found = SearchIC_StPService(name);
    if (found < 0) return;
    Address() = static_cast<int16_t>(found);
    SetSwitchAddress();
    RedrawItem(243);
  });
  BindOwn(245,
          [] {
            // The service returns the value to keep; it only writes the hardware when the
            // selection mode is 3.
            SwitchValue() = static_cast<int32_t>(
                SendSwitch_StPService(static_cast<uint16_t>(Address()), static_cast<uint32_t>(SwitchValue()),
                                      GetSelectionMode_ModDialog() == 3));
            if (GetSelectionMode_ModDialog() == 3) {
              FlushAndUpdate();
              DoWriteState();
            }
          },
          [] { SwitchValue() = GetSwitchState_StPSet(static_cast<uint16_t>(Address())); });
  BindOwn(254, [] { RedrawItem(255); });
  // Kind 1 (E-init Dac) goes to the init DAC and any other kind to the subtraction DAC, after
  // clamping to 0..65535.
  BindOwn(255,
          [] {
            if (GetSelectionMode_ModDialog() != 3) return;
            const uint16_t v = static_cast<uint16_t>(std::clamp<int32_t>(Dac16Value(), 0, 65535));
            if (Dac16Kind() == 1) {
              InitDacValue_StPSet(v);
            } else {
              SubtractDacValue_StPSet(v);
            }
            FlushAndUpdate();
          },
          [] {
            // The update is skipped while the selection mode is 1, leaving the value being dragged
            // untouched.
            if (GetSelectionMode_ModDialog() != 1)
              Dac16Value() = GetSwitchState_StPSet(Dac16Kind_to_StateIndex_StPSet(Dac16Kind()));
          });

  // Commands, files and the scale.
  BindOwn(161, [] {
    // Initialisation is refused while Running_PotDebugStatoP is set.
    if (Running_PotDebugStatoP) return;
    if (DoInitStatoP_PotDebugStatoP()) WriteLine_TermIO(StrIn::C((std::string(S().ModelName) + " initialized.").c_str()));
    Redraw();
  });
  BindOwn(163, [] {
    if (!Running_PotDebugStatoP) SetDefaults_PotDebugStatoP();
  });
  BindOwn(252, [] { CellActivateDelay_StatoTypes = Ask_StPService.real("Cell Activatation Delay:", CellActivateDelay_StatoTypes); });
  BindOwn(247, ReadEEPROM_StPService);
  BindOwn(248, WriteEEPROM_StPService);
  BindOwn(249, [] {
    ExtractCalibrationParameters_StPMeasure();
    LoadTheState_StPPanel();
    ResetDialog();
  });
  BindOwn(250, ReadScale_StPService);
  BindOwn(251, WriteScale_StPService);
  BindOwn(185, [] { DoReadRange_StPService(); });
  BindOwn(186, [] {
    char path[256] = "";
    std::snprintf(path, sizeof path, "%s", DefaultProtocolName_StPService().c_str());
    // The protocol is written only when a file was chosen.
    if (Select_FileSelect(path, "*.txt", 1, "Protocol file to write:")) DoWriteProtocol_StPService(path, 0);
  });
  BindOwn(253, [] {
    if (GetSelectionMode_ModDialog() != 3) return;
    // The scale editor gets the same CMR condition that built list 253, so its entries match the
    // list's indexes.
    CallScaleEdit_StPService(It(253)->ownValue.byte, S().DualChannel && !S().P.AmplifierBoard);
    Redraw();
    RestoreLastValue_ModDialog(&D());
  });

  // Tests: every button through the runner.
  BindTests(std::make_integer_sequence<int16_t, 19>());
  Bind(157, &Pausing_TestBase, nullptr);
  Bind(158, &Continue_TestBase, nullptr);
  Bind(159, &Repeat_TestBase, nullptr);
  Bind(160, &Aborted_TestBase, nullptr);
  Bind(205, &UseMuxX100forOffsets_StPMeasure, nullptr);
  Bind(154, &WriteState_TestBase, SetWriteState_PotDebugStatoP);
  // The VexaT debug flag follows the Write Debug checkbox, both on every change and once here at
  // binding time.
  Bind(156, &DebugMode_StPSet, [] { DebugWrite_VxNSet = DebugMode_StPSet; });
  DebugWrite_VxNSet = DebugMode_StPSet;
  BindOwn(258, SetVexaTSwitchAddress);
  BindOwn(257, SetVexaTSwitchAddressByName);
  // Item 259 starts on word 0; SetVexaTSwitchAddress re-binds it to the chosen word.
  Bind(259, &SwitchState_VxNSet[0], SendVexaTSwitch);
  Bind(261, &vexaTMux, [] { SetMux_VxNPanel(vexaTMux); });
  // Detailed output is requested only when the write mode is above 1.
  BindOwn(256, [] { RefGainTrim_PotDebugStatoP(TestWriteMode_ADMeasure > 1); });
  Bind(165, &writeDigPorts, nullptr);
  Bind(155, &writeMode, [] { TestWriteMode_ADMeasure = writeMode; });

  ActivateBoardItems_PotDebugStatoP();
  SetScalePointers_PotDebugStatoP();
  StartFlags_PotDebugStatoP();
  // The list byte is loaded from the present write mode last, after all bindings exist.
  writeMode = static_cast<uint8_t>(TestWriteMode_ADMeasure);
}

// --- refresh ---------------------------------------------------------------------

void ActivateBoardItems_PotDebugStatoP() {
  const StatoState& s = S();
  const int32_t board = s.P.ActiveBoard;
  const bool p8 = s.P.AmplifierBoard;
  // Board 2 means the VexaT block on a P8 head and board 2 otherwise; board 0 matches neither
  // case, so the board-specific ranges are hidden.
  const bool onVexa = board == 2 && p8, onBoard2 = board == 2 && !p8, onBoard1 = board == 1;
  const bool channel2 = s.ActiveChannel == 1;
  const auto show = [](int32_t first, int32_t last, bool on) {
    for (int32_t i = first; i <= last; ++i)
      if (DialogItem* it = It(i)) it->hidden = !on;
  };
  // The broad range is set first and the narrower ranges after it override it. On VexaT,
  // everything from 157 up is hidden and only 256..261 return, with the test rows 177..183
  // re-evaluated afterwards.
  show(157, 261, !onVexa);
  show(222, 237, onBoard1);
  show(213, 221, onBoard2);
  show(256, 261, onVexa);
  show(177, 179, !channel2);
  show(180, 183, channel2 && !p8);
  // Entry 5 is the CMR model cell, which exists only when the list was built with five entries; it
  // is enabled only on channel 2 without a P8.
  if (Defined(201) && It(201)->part.list.menu != nullptr && It(201)->part.list.menu->entries.size() >= 5)
    EnableItemInList_ModDialogUt(D(), 201, 5, channel2 && !p8);
}

void SetScalePointers_PotDebugStatoP() {
  StatoState& s = S();
  StatoPScale& k = Scale_StPScale;
  // The indexes are capped at the table sizes: a range of 13 (50A) uses slot 11.
  const int32_t fb = std::min<int32_t>(s.P.Feedback, 2);
  const int32_t range = std::min<int32_t>(s.P.CurrentRange, 11);
  const int32_t gain = std::min<int32_t>(s.P.VoltageOutputGain, 3);
  // The drag fields point at the element for the present feedback, range or gain; the execute
  // procedures recompute the index from the live state.
  Bind(224, &CoAmpElement(), [] { CoAmpOffsetDac_StPSet(CoAmpElement()); FlushAndUpdate(); });
  Bind(207, &k.WorkElectrOffsetDac[fb], [] {
    WorkElectrOffsetDac_StPSet(Scale_StPScale.WorkElectrOffsetDac[std::min<int32_t>(S().P.Feedback, 2)]);
    FlushAndUpdate();
  });
  Bind(211, &k.CurrentOffsetDac[range], [] {
    CurrentOffsetDac_StPSet(Scale_StPScale.CurrentOffsetDac[std::min<int32_t>(S().P.CurrentRange, 11)]);
    FlushAndUpdate();
  });
  Bind(209, &k.VoltageOffsetDac[gain], [] {
    VoltageOffsetDac_StPSet(Scale_StPScale.VoltageOffsetDac[std::min<int32_t>(S().P.VoltageOutputGain, 3)]);
    FlushAndUpdate();
  });
  // The labels (items 225, 208, 212 and 210) show the index, for example "CurrentOffsetDac[11]".
  SetName(225, "CoAmpOffsetDac[" + std::to_string(fb) + "]");
  SetName(208, "WorkElectrOffsetDac[" + std::to_string(fb) + "]");
  SetName(212, "CurrentOffsetDac[" + std::to_string(range) + "]");
  SetName(210, "VoltageOffsetDac[" + std::to_string(gain) + "]");
}

void EnableCurrentRange_PotDebugStatoP() {
  if (!Defined(192)) return;
  const char v = S().BoardVersion;
  // List entries are 1-based: entry i+1 is enabled when Max ≤ i ≤ Min. Max 2 and Min 9, for
  // example, enable entries 3 to 10.
  for (int32_t i = 0; i <= 11; ++i)
    EnableItemInList_ModDialogUt(D(), 192, i + 1, MaxCurrentRange_StPPanel(v) <= i && i <= MinCurrentRange_StPPanel(v));
}

void Update_PotDebugStatoP() {
  ActivateBoardItems_PotDebugStatoP();
  SetScalePointers_PotDebugStatoP();
  // Visibility and bindings are renewed before all items from 273 down to 154 are redrawn.
  for (int32_t i = 273; i >= 154; --i) RedrawItem(i);
}

void SetHighColors_PotDebugStatoP() {
  if (Defined(187)) SetHighColor_PotDialog(187);
}

void SetDefaults_PotDebugStatoP() {
  // A board version of 0 is replaced with 'B' before the defaults are loaded.
  if (S().BoardVersion == 0) S().BoardVersion = 'B';
  SetDefaults_StPMeasure();
  // Defaults are loaded in the order measurement, panel state and scale, then the state is loaded
  // into the panel and remote is switched on.
  GetDefaultState_StPPanel();
  LoadDefaults_StPScale();
  LoadTheState_StPPanel();
  SetRemote_StPPanel(true);
  DoWriteState();
  // The update and the current-range enabling follow the state write, so the dialog shows the
  // defaults that were just sent.
  Update_PotDebugStatoP();
  EnableCurrentRange_PotDebugStatoP();
  Redraw();
}

bool DoInitTanq_PotDebugStatoP() {
  SendToHardware_StPSet = true;
  // The interface the head was started on (the Loxar D until a start has
  // named one): a fixed Loxar D would leave a head on any other interface
  // without a way to be initialised or calibrated.
  if (InitInterface_StKInit(S().InterfaceKind, false, false)) {
    MapMuxAdc_LoxarDInterface(7, -1);
    return true;
  }
  // The interface error text is appended to this prefix.
  char message[256] = "Initialization failed: ";
  ConcatErrorText_Tanq(message);
  Ask_StPService.beep();
  Ask_StPService.ok(message);
  return false;
}

bool DoInitStatoP_PotDebugStatoP() {
  // A failed interface start stops here, before any amplifier or hardware is touched.
  if (!DoInitTanq_PotDebugStatoP()) return false;
  SetActiveAmpl_StPPanel(0);
  InitHardware_StPSet();
  SetDefaults_PotDebugStatoP();
  return true;
}

void PeriodicTask_PotDebugStatoP() {
  // Runs only while the Write Dig. Ports checkbox is on.
  if (!writeDigPorts) return;
  const uint16_t p1 = static_cast<uint16_t>(ReadDigital_Tanq(16));
  const uint16_t p2 = static_cast<uint16_t>(ReadDigital_Tanq(17));
  // GetStatus_StPPanel receives port 2 before the standby and overload flags are printed.
  GetStatus_StPPanel(p2);
  WriteString_TermIO("Port-1: ");
  WriteSet16_TermIO(p1, 16);
  WriteString_TermIO(",  Port-2: ");
  WriteSet16_TermIO(p2, 16);
  if (S().ManualStandby) WriteString_TermIO("  StandbyPressed");
  if (S().Overload) WriteString_TermIO("  Overloading");
  double mean = 0.0, rms = 0.0;
  MeanAndRms_ADMeasure(S().ImonAdc, 0.00001, 1000, mean, rms);
  WriteString_TermIO(", mean:");
  WriteEngineering_TermIO(mean, 7, 7);
  WriteString_TermIO(",  rms:");
  WriteEngineering_TermIO(rms, 7, 7);
  WriteLn_TermIO();
}

void Shutdown_PotDebugStatoP() {
  // The tester modules are shut down even when no interface is open.
  ShutdownTesterModules_VxNCalibMenu();
  if (Status_Tanq() == 0) return;
  // Board 2 and then board 1 are set to their initial hardware state, followed by one flush.
  for (int32_t board = 2; board >= 1; --board) {
    ActiveBoard_StPSet(board);
    InitHardware_StPSet();
  }
  FlushCache_VelnorBoards();
}

namespace {
void InitModuleProc() {
  // Service, module and testers are initialised before the procedures are installed again.
  InitModule_StPService();
  InitModule_PotDebugStatoP();
  InitTesterModules_VxNCalibMenu();
  Install_PotDebugStatoP();
}
}  // namespace

void Install_PotDebugStatoP() {
  // These members connect the block to the general debug window.
  StatoP_PotDebug.initModule = InitModuleProc;
  StatoP_PotDebug.fillItemFields = FillItemFields_PotDebugStatoP;
  StatoP_PotDebug.setHighColors = SetHighColors_PotDebugStatoP;
  StatoP_PotDebug.fillDragFields = FillDragFields_PotDebugStatoP;
  StatoP_PotDebug.createMenuLists = CreateMenuLists_PotDebugStatoP;
  StatoP_PotDebug.fillProcs = FillProcs_PotDebugStatoP;
  StatoP_PotDebug.update = Update_PotDebugStatoP;
  StatoP_PotDebug.periodicTask = PeriodicTask_PotDebugStatoP;
  StatoP_PotDebug.shutdown = Shutdown_PotDebugStatoP;
  StatoP_PotDebug.calibrate = CalibrateStatoP_PotDebugStatoP;
  WindowProcs_PotDebugStatoP& w = Window_PotDebugStatoP;
  w.initStatoP = DoInitStatoP_PotDebugStatoP;
  w.resetDialog = ResetDialog;
  w.writeState = DoWriteState;
  // The lambdas adapt the window's channel and item number types to the local procedures.
  w.redrawItem = [](int16_t i) { RedrawItem(i); };
  w.redrawWindow = Redraw;
  w.resetAmplifier = ResetAmplifier_PotDialog;
  w.resetDacs = ResetDacs_IOControls;
  w.statoP8Calibration = StatoP8Calibration_VxNCalibMenu;
  w.setActiveAmplWindow = [](int32_t channel) { SetActiveAmpl_PotDialog(static_cast<uint8_t>(channel)); };
  w.debugOn = [] { return Front_PotWindow.debugOn != nullptr && Front_PotWindow.debugOn(); };
  // After a calibration re-initialised the head, the holding goes out again.
  w.setVHold = SetVHold_Amplifier;
  // "Test RefTrimDac" searches the head's reference gain-trim DAC.
  RefGainTrim_PotDebugStatoP = AdjustRefGainTrimDac_PotP8;
  // The service gets the menu info update and the dialog reset, so its EEPROM and scale commands
  // can refresh the window.
  Ask_StPService.updateInfo = UpdateInfo_PotMenus;
  Ask_StPService.resetDialog = ResetDialog;
}
