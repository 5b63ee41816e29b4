// The Configuration window's item set: the buttons row, the seven tabs and
// the items of each pane, placed by row builders with a running position;
// the pop-up lists; the panes and their tabs; the DA-factor activation.
#include <cstdio>
#include <cstring>
#include <string>

#include "config_window/SetupDialog.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/TellTaleFile.h"
#include "dialogs/ModDialog.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// A no-op until the Trace Assign handlers set it. DoTrKindPane_SetupPanes calls it whenever that
// pane is shown.
void (*UpdateTraceKindLists_SetupDialog)() = [] {};

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
constexpr uint8_t kPlain = 0, kBold = 1;
// Styled items pass this value in all three of their color slots.
constexpr uint16_t kWhite = 0xFFFF;
// The tab items of the seven panes. Each is one past its pane's item range in
// SetPaneRanges_SetupPanes, for example 25 after 5..24 and 396 after 380..395. ShowPane and
// FillPaneProcFields_SetupPanes rely on this order.
constexpr int32_t kTabs[7] = {25, 77, 119, 144, 279, 379, 396};

void Text(int32_t i, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Passes TRUE in the fifth argument for every kind but plain text.
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), x, y, w, h);
}
void Styled(int32_t i, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
            int16_t inset, int16_t baseline, uint8_t style, uint8_t alignment) {
  // The font size comes from the settings at build time.
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), x, y, w, h, inset,
                            baseline, Settings_Setup.DialogFontSize, style, alignment, false, kWhite, kWhite, kWhite);
}
std::string Cat(const char* a, const char* b) { return std::string(a) + b; }

// A label and one field of the given kind; the running position advances.
void FieldAndTitle(int32_t field, int32_t label, ItemKind kind, const char* name, const char* text, int32_t x,
                   int32_t& y, int32_t labelWidth, int32_t fieldWidth) {
  Text(label, Text_ItemKind, Cat(name, "H").c_str(), text, x, y + 2, labelWidth, 17);
  Text(field, kind, name, "", x + labelWidth, y, fieldWidth - 2, 14);
  y += 16;
}
void TwoDragsAndTitle(int32_t f1, int32_t f2, int32_t label, const char* n1, const char* n2, const char* text,
                      int32_t x, int32_t& y, int32_t labelWidth, int32_t w1, int32_t w2) {
  Text(label, Text_ItemKind, Cat(n1, "H").c_str(), text, x, y + 2, labelWidth, 17);
  Text(f1, Drag_ItemKind, n1, "", x + labelWidth, y, w1, 14);
  // The second field starts 2 past the first. With the Display pane's 126, 40, 40 and x = 10, the
  // fields start at 136 and 178.
  Text(f2, Drag_ItemKind, n2, "", x + labelWidth + w1 + 2, y, w2, 14);
  y += 16;
}
void Checkbox(int32_t i, const char* name, const char* text, int32_t x, int32_t& y, int32_t w) {
  Text(i, CheckBox_ItemKind, name, text, x, y, w, 15);
  // Checkbox rows advance by 15, one less than field rows.
  y += 15;
}
void PathAndTitle(int32_t path, int32_t label, const char* name, const char* text, int32_t& y, bool bold) {
  Text(label, Text_ItemKind, Cat(name, "H").c_str(), text, 10, y + 1, 75, 16);
  // The path is a left-aligned button 456 wide at x 84, bold for the home path. Each path row
  // advances by 17.
  Styled(path, Button_ItemKind, name, "", 84, y, 456, 16, 5, 12, bold ? kBold : kPlain, Left_Alignment);
  y += 17;
}
void ParamFields(int32_t a, const char* p, const char* showText, int32_t& y) {
  const int32_t x = 10;
  // The value, source and scale trio is built for every row below 232, but row 236 gets it only
  // when ProgramKind_StimBase is 2. Otherwise that row has only its Show box, and the bindings
  // skip its missing items.
  if (ProgramKind_StimBase == 2 || a < 232) {
    Text(a + 2, Drag_ItemKind, Cat(p, "Value").c_str(), "", x + 100, y, 80, 14);
    Text(a + 1, List_ItemKind, Cat(p, "Adc").c_str(), "", x + 182, y, 59, 14);
    Text(a + 3, Button_ItemKind, Cat(p, "Scale").c_str(), "scale", x + 246, y, 64, 14);
  }
  // Row 152's box is 49 wide and the other boxes 99.
  int32_t boxWidth = a == 152 ? 49 : 99;
  // Rows 192..228 are the ten user rows. j = (a - 192) / 4 runs 0..9, which places the name and
  // unit edits at 256 + 2j and 257 + 2j beside a 16-wide box.
  if (a >= 192 && a <= 228) {
    const int32_t j = (a - 192) / 4;
    Text(256 + 2 * j, EditText_ItemKind, Cat(p, "Name").c_str(), "", x + 17, y - 1, 64, 12);
    Text(257 + 2 * j, EditText_ItemKind, Cat(p, "Unit").c_str(), "", x + 83, y - 1, 15, 12);
    boxWidth = 16;
  }
  Text(a, CheckBox_ItemKind, Cat(p, "Show").c_str(), showText, x, y, boxWidth, 14);
  y += 16;
}

void General() {
  int32_t y = 80;
  FieldAndTitle(12, 13, Drag_ItemKind, "ShownTraces", "Max. Shown Traces", 10, y, 132, 80);
  FieldAndTitle(14, 15, Drag_ItemKind, "ShownValues", "Max. Shown Values", 10, y, 132, 80);
  // Items 5 and 6 exist only when this tell-tale file is present. Otherwise the later binding of
  // item 5 finds nothing.
  if (Exists_TellTaleFile("AllowWindowScaling.On")) {
    y += 4;
    FieldAndTitle(5, 6, Drag_ItemKind, "WindowScale", "Window Scaling", 10, y, 132, 80);
  }
  y += 4;
  FieldAndTitle(10, 11, Drag_ItemKind, "MaxPoints", "Max. Sample Points", 10, y, 132, 80);
  TwoDragsAndTitle(7, 8, 9, "MaxTraces", "MaxStim", "Max.Stim.Traces x Points", 10, y, 132, 18, 58);
  y += 4;
  FieldAndTitle(16, 17, Drag_ItemKind, "MinWait", "Min. Wait Time", 10, y, 132, 80);
  y += 4;
  // The batch row is laid out by hand: a label, then the mode list, the logging box and two
  // centred lists side by side on the same y.
  Text(22, Text_ItemKind, "BatchCommH", "Batch Communication", 10, y + 2, 132, 17);
  Text(18, List_ItemKind, "BatchComm", "", 142, y, 118, 14);
  Styled(19, CheckBox_ItemKind, "BatchLogging", "Logging", 272, y, 76, 14, 3, 11, kPlain, Left_Alignment);
  Styled(20, List_ItemKind, "BatchAddresses", "", 354, y, 80, 14, 3, 11, kPlain, Centre_Alignment);
  Styled(21, List_ItemKind, "BatchTarget", "", 436, y, 80, 14, 3, 11, kPlain, Centre_Alignment);
  y += 16 + 4;
  // Under GLP the user name is a framed text, not an edit field.
  Text(23, State_StimBase.GLP ? FramedText_ItemKind : EditText_ItemKind, "Username", "", 142, y, 240, 14);
  Text(24, Text_ItemKind, "UsernameH", "User Name", 10, y + 1, 132, 16);
}

void Hardware() {
  // The amplifier, board and board-type lists are fixed at y 79, 95 and 111. FillProcs_186
  // disables them without acquisition.
  Styled(26, List_ItemKind, "Amplifier", "", 14, 79, 149, 14, 3, 11, kBold, Centre_Alignment);
  Styled(27, List_ItemKind, "ADBoard", "", 14, 95, 149, 14, 3, 11, kBold, Centre_Alignment);
  Styled(28, List_ItemKind, "BoardType", "", 14, 111, 149, 14, 3, 11, kBold, Centre_Alignment);
  Styled(29, CheckBox_ItemKind, "DemoMode", "DA/AD: Demo Mode", 10, 127, 149, 15, 5, 11, kBold, Left_Alignment);
  int32_t y = 160;
  FieldAndTitle(43, 44, List_ItemKind, "LockIn", "LockIn", 10, y, 75, 80);
  FieldAndTitle(45, 46, List_ItemKind, "Chirp", "Spectroscopy", 10, y, 75, 80);
  FieldAndTitle(41, 42, List_ItemKind, "Photo", "Photometry", 10, y, 75, 80);
  FieldAndTitle(35, 36, List_ItemKind, "Tipmira", "Tipmira", 10, y, 75, 80);
  // The row's y is taken before FieldAndTitle advances it, so the Configure button lands 18 below
  // the serial row's top.
  const int32_t serialRow = y;
  FieldAndTitle(31, 32, List_ItemKind, "SerialIO", "Serial I/O", 10, y, 75, 80);
  Text(30, Button_ItemKind, "ConfSerial", "Configure Serial Port", 18, serialRow + 18, 139, 14);
  // The right column starts over at y = 80, at x 194.
  y = 80;
  FieldAndTitle(71, 72, Drag_ItemKind, "VCScale", "Stim. Scale", 194, y, 100, 80);
  FieldAndTitle(63, 64, List_ItemKind, "EinitOut", "E-initial Out", 194, y, 100, 80);
  FieldAndTitle(67, 68, List_ItemKind, "CurrentIn", "Current In", 194, y, 100, 80);
  FieldAndTitle(69, 70, List_ItemKind, "VoltageIn", "Voltage In", 194, y, 100, 80);
}

void Files() {
  int32_t y = 80;
  PathAndTitle(78, 79, "HomePath", "Home Path", y, true);
  PathAndTitle(80, 81, "DataPath", "Data File", y, false);
  PathAndTitle(88, 89, "ProtFile", "Protocol File", y, false);
  PathAndTitle(82, 83, "PgfFile", "PGF Pool File", y, false);
  PathAndTitle(84, 85, "AnalysisFile", "Analysis File", y, false);
  PathAndTitle(86, 87, "SolFile", "Solution Base", y, false);
  const struct {
    int32_t path, label, clear;
    const char *name, *text, *clearName;
  } cleared[] = {{94, 95, 93, "EquationsFile", "Equations File", "EquFileClear"},
                 {91, 92, 90, "BatchPath", "Batch Path", "BatchPathClear"},
                 {97, 98, 96, "DiaFilesPath", "\"*.dia\" Path", "DiaFilesPathClear"},
                 {102, 103, 101, "TempPath", "Temp. Path", "TempPathClear"}};
  for (const auto& c : cleared) {
    // The clear button is placed on the row's own y before PathAndTitle advances it, so it sits at
    // x 542 beside that path.
    Text(c.clear, Button_ItemKind, c.clearName, "C", 542, y, 16, 16);
    PathAndTitle(c.path, c.label, c.name, c.text, y, false);
  }
  PathAndTitle(99, 100, "IgainTable", "I-gain Lookup", y, false);
  y += 2;
  // Two columns share the rows. The left one advances y and the right one advances y2, both from
  // the same start and by the same 15 per row.
  int32_t y2 = y;
  Checkbox(107, "SaveSet", "Save Settings File", 10, y, 114);
  Checkbox(104, "Verify", "Verify Quit", 124, y2, 108);
  Checkbox(106, "AskData", "Ask for Data File", 10, y, 114);
  Checkbox(105, "SaveBreak", "Save after Break", 124, y2, 108);
  Checkbox(108, "Bundle", "Make Bundle Files", 10, y, 114);
  Checkbox(109, "SolBase", "Solution Base", 124, y2, 108);
  y += 4;
  Text(110, CheckBox_ItemKind, "AutoName", "Auto Filename", 10, y, 125, 15);
  // The label text is empty, and the 242 width gives a 240-wide field at x 136. Start Protocol
  // follows on the next row, laid out by hand.
  FieldAndTitle(111, 112, EditText_ItemKind, "NameDescr", "", 10, y, 126, 242);
  Text(113, EditText_ItemKind, "StartProtocol", "", 136, y, 240, 14);
  Text(114, Text_ItemKind, "StartProtocolH", "Startup Protocol", 10, y + 1, 126, 16);
  y += 16;
  FieldAndTitle(115, 116, Drag_ItemKind, "ExpNumber", "Experiment Number", 10, y, 126, 96);
  FieldAndTitle(117, 118, Drag_ItemKind, "MaxFile", "Max. File Size Alert", 10, y, 126, 96);
}

void Display() {
  Text(122, Button_ItemKind, "Fonts", "Fonts", 10, 80, 110, 14);
  Text(120, Button_ItemKind, "BottonCol", "Button Colors", 129, 80, 110, 14);
  Text(121, Button_ItemKind, "LineCol", "Line Colors", 248, 80, 110, 14);
  int32_t y = 100;
  Checkbox(123, "WipeAtStart", "Wipe at Start", 10, y, 114);
  TwoDragsAndTitle(136, 135, 137, "NoteDigs", "TimeDigs", "Digits: Notebook | Time", 10, y, 126, 40, 40);
  TwoDragsAndTitle(138, 139, 140, "XGridDigs", "YGridDigs", "Grid Digits:  X | Y", 10, y, 126, 40, 40);
  TwoDragsAndTitle(141, 142, 143, "GraphdX", "GraphdY", "Graph-3D:  dX | dY", 10, y, 126, 40, 40);
  Text(126, CheckBox_ItemKind, "HideCtrlPGF", "Hide PGF-Bar in Control Window", 10, 167, 205, 15);
  Text(127, CheckBox_ItemKind, "HideCtrlProt", "Hide Protocol-Bar in Control Window", 10, 182, 205, 15);
  Styled(125, List_ItemKind, "FixedProtocols", "", 11, 199, 207, 14, 3, 11, kPlain, Centre_Alignment);
  Styled(124, List_ItemKind, "AmplProtocols", "", 11, 243, 207, 14, 3, 11, kPlain, Centre_Alignment);
  Text(131, CheckBox_ItemKind, "ShowPgfLeaks", "Show Leak Pulses in PGF Editor", 10, 265, 250, 15);
  Text(133, CheckBox_ItemKind, "HideCharge", "Hide Charge Controls", 10, 280, 250, 15);
  Text(134, CheckBox_ItemKind, "HideDensity", "Hide Current Density Controls", 10, 295, 250, 15);
  // Item 132 exists only for ActiveAmpl 1. Otherwise its binding is skipped.
  if (Settings_Setup.ActiveAmpl == 1)
    Text(132, CheckBox_ItemKind, "HideCompItems", "Hide StatoP8 Compensation Controls", 10, 310, 250, 15);
}

void IOPane() {
  Text(146, Button_ItemKind, "List", "list", 256, 80, 62, 14);
  int32_t y = 95;
  ParamFields(148, "IGain", "Current Gain", y);
  // The list beside the ADC scale row is placed by hand at y 110. The DA row below it is also
  // built by hand, not with ParamFields.
  Styled(147, List_ItemKind, "AdcScale", "", 60, 110, 48, 12, 3, 10, kPlain, Centre_Alignment);
  y = 111;
  ParamFields(152, "Scale", "scale", y);
  Styled(244, List_ItemKind, "DacScale", "", 60, 126, 48, 12, 3, 10, kPlain, Centre_Alignment);
  Text(245, Drag_ItemKind, "DacFactor", "", 110, 127, 80, 14);
  Text(246, Button_ItemKind, "DacTable", "scale", 256, 127, 64, 14);
  y = 143;
  // User1 to User10 fill rows 192 to 228, one every 4 items and 16 pixels down.
  for (int32_t k = 1; k <= 10; ++k) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "User%d", int(k));
    ParamFields(192 + 4 * (k - 1), prefix, "", y);
  }
  ParamFields(180, "Temperature", "Temperature", y);
  ParamFields(172, "Bandwidth", "Curr. Bandwidth", y);
  ParamFields(176, "OCP", "OCP", y);
  ParamFields(236, "EArea", "Electrode Area", y);
  Text(145, CheckBox_ItemKind, "ShowSol", "Show Solution", 10, 368, 120, 15);
  Text(251, CheckBox_ItemKind, "ShowDigIn", "Show Digital In", 350, 80, 120, 15);
  Text(252, CheckBox_ItemKind, "ShowDigOut", "Show Digital Out", 350, 95, 120, 15);
  Text(250, CheckBox_ItemKind, "ShowDA", "Show DA Controls", 350, 110, 120, 15);
  Text(249, CheckBox_ItemKind, "ShowAD", "Show AD Values", 350, 125, 120, 15);
  Styled(247, MultiCheck_ItemKind, "ADChans", "", 350, 135, 150, 10, 5, 9, kPlain, Left_Alignment);
  Styled(248, MultiCheck_ItemKind, "AdcLabel", "", 350, 144, 150, 12, 5, 11, kPlain, Left_Alignment);
  Styled(253, List_ItemKind, "ShownIOValues", "", 351, 163, 118, 14, 3, 11, kPlain, Centre_Alignment);
  Styled(254, List_ItemKind, "ValNameIndex", "", 351, 184, 88, 14, 3, 11, kPlain, Centre_Alignment);
  Text(255, EditText_ItemKind, "ValName", "", 441, 184, 92, 14);
}

void TraceAssign() {
  for (int32_t i = 1; i <= 32; ++i) {
    // Traces 17..32 form a second column 280 to the right, with y starting again. Trace 17 lands
    // at y 80, trace 32 at 320.
    const int32_t dx = i > 16 ? 280 : 0;
    const int32_t y = 80 + 16 * ((i - 1) % 16);
    char kind[12], number[12], label[12], text[12];
    std::snprintf(kind, sizeof kind, "TrKind%d", int(i));
    std::snprintf(number, sizeof number, "TrEnum%d", int(i));
    std::snprintf(label, sizeof label, "Trace%dH", int(i));
    std::snprintf(text, sizeof text, "Trace-%d", int(i));
    // For trace i the kind, number and label items are 3i+277, 3i+278 and 3i+279; for trace 1
    // these are 280, 281 and 282.
    Text(3 * i + 279, Text_ItemKind, label, text, 10 + dx, y + 1, 60, 17);
    Text(3 * i + 277, List_ItemKind, kind, "", 70 + dx, y, 94, 14);
    Text(3 * i + 278, List_ItemKind, number, "", 166 + dx, y, 94, 14);
  }
  Text(377, Button_ItemKind, "TrUndo", "Undo", 70, 352, 64, 14);
  Text(378, Button_ItemKind, "TrReset", "Reset", 164, 352, 64, 14);
}

void Misc() {
  int32_t y = 80;
  TwoDragsAndTitle(384, 385, 386, "AnalysisSwps", "AnalysisResults", "Analysis: Sweeps | Results", 10, y, 148, 38,
                   38);
  FieldAndTitle(380, 381, List_ItemKind, "AnalysisExtend", "Analysis: Mode", 10, y, 148, 80);
  FieldAndTitle(382, 383, Drag_ItemKind, "AnalysisMaxSwp", "Analysis: Max.Swp.Redrawn", 10, y, 148, 80);
  FieldAndTitle(387, 388, Drag_ItemKind, "ScrollRate", "Replay Scroll Rate", 10, y, 148, 80);
  Text(389, CheckBox_ItemKind, "CompressVectors", "Analysis: Compress Vectors", 10, 148, 228, 15);
  Text(390, CheckBox_ItemKind, "IncludeAnaHeaders", "Analysis: Include Headers", 10, 163, 228, 15);
  Text(391, CheckBox_ItemKind, "ClearComment", "Clear Comment", 10, 182, 132, 15);
  // The window-switch list is placed at a negative x, and FillProcs_186 also hides it. Only its
  // command key and broadcasts bring it into use.
  Text(395, List_ItemKind, "WindowSwitch", "", -478, 492, 120, 14);
}

void ShowPane(int32_t tab) {
  if (!D().open) return;
  // Every tab goes back to plain style, and only the chosen one is drawn bold.
  for (int32_t t : kTabs)
    if (D().items[t]) D().items[t]->style = kPlain;
  D().items[tab]->style = kBold;
  SetActivePane_ModDialog(&D(), tab);
}

void List(int32_t item, std::initializer_list<const char*> entries) {
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, StrIn::C(e));
}
// Entries are prefix plus 0-based number, so "AD-" with 16 gives "AD-0" to "AD-15".
void Numbered(int32_t item, const char* prefix, int32_t count) {
  CreateMenuList_ModDialogUt(D(), item, "");
  for (int32_t k = 0; k < count; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%d", prefix, int(k));
    AddListItem_ModDialogUt(D(), item, StrIn::C(text));
  }
}
// Unlike It in SetupDialog.cpp, this check does not require the window to be open, but it does
// check the item array itself.
bool Defined(int32_t item) { return D().items && D().items[item] && D().items[item]->defined; }

}  // namespace

bool SetupFailed_SetupDialogFill = false;

void FillDialog_15() {
  const ProgramSettings& s = Settings_Setup;
  // The record has 396 items, is 664 by 498, and is placed at the stored left and at the stored
  // top plus 498. The layout stops here when it cannot be prepared.
  SetupFailed_SetupDialogFill =
      !InitializeRecord_ModDialogUt(D(), ItemVector_SetupDialogBase, kItems_SetupDialog, true, true, "Configuration",
                                    "S", s.DialogFont, s.DialogFontSize, kItems_SetupDialog, s.SetupLeft,
                                    s.SetupTop + 498, 664, 498, 900);
  if (SetupFailed_SetupDialogFill) return;
  Styled(1, Button_ItemKind, "Save", "SAVE", 30, 22, 100, 18, 0, 13, kBold, Centre_Alignment);
  Styled(2, Button_ItemKind, "SaveAs", "SAVE AS ...", 139, 22, 100, 18, 0, 13, kBold, Centre_Alignment);
  Styled(3, Button_ItemKind, "SetDefWind", "Default Windows", 248, 22, 100, 18, 0, 13, kBold, Centre_Alignment);
  Styled(4, Button_ItemKind, "SetDef", "Default Settings", 357, 22, 100, 18, 0, 13, kBold, Centre_Alignment);
  const char* tabNames[7] = {"PaneGeneral", "PaneHardware", "PaneFiles", "PaneDisplay",
                             "PaneIO",      "PaneTrKind",   "PaneMisc"};
  const char* tabTexts[7] = {"General", "Hardware", "Files", "Display", "I/O Control", "Trace Assign", "Misc."};
  // The seven tabs are 97 wide at a pitch of 93, so neighbours overlap by 4; tab k starts at 3 +
  // 93k.
  for (int32_t k = 0; k < 7; ++k)
    Styled(kTabs[k], Pane_ItemKind, tabNames[k], tabTexts[k], 3 + 93 * k, 48, 97, 20, 0, 15, kPlain,
           Centre_Alignment);
  General();
  Hardware();
  Files();
  Display();
  IOPane();
  TraceAssign();
  Misc();
  // Every pane gets the same rectangle, 664 wide and 450 high.
  for (int32_t t : kTabs) FillPaneRect_ModDialogUt(D(), t, -1, 664, 450);
  SetColors_DialogUt(D(), nullptr);
}

void VexaSourceText_18(StrOut out) {
  // Any amplifier number without its own case keeps "Pot".
  const char* name = "Pot";
  switch (Settings_Setup.ActiveAmpl) {
    case 1: name = "StatoP_USB"; break;
    case 3: name = "StatoK_USB"; break;
    case 4: name = "StatoK"; break;
    case 5:
    case 6: name = "StatoL"; break;
    default: break;
  }
  Assign_Strings(out, StrIn::C(name));
}

void SourceList_20(int32_t rowItem, bool withAmplifier) {
  // A row's source list is the item after its Show box.
  const int32_t item = rowItem + 1;
  if (!Defined(item)) return;
  // Entries 1..16 are the AD channels, entry 17 is "Default", and entry 18 is the amplifier's name
  // when withAmplifier is set.
  Numbered(item, "AD-", 16);
  AddListItem_ModDialogUt(D(), item, "Default");
  if (withAmplifier) {
    char name[32];
    VexaSourceText_18(name);
    AddListItem_ModDialogUt(D(), item, StrIn::C(name));
  }
}

void UpdateVexaSourceList_19(int32_t rowItem) {
  const int32_t item = rowItem + 1;
  // Lists with fewer than 18 entries have no amplifier entry to rename, so they are left alone.
  if (!Defined(item) || D().items[item]->part.list.count < 18) return;
  char name[32];
  VexaSourceText_18(name);
  ChangeListText_ModDialogUt(D(), item, 18, StrIn::C(name));
}

void UpdateVexaLists_SetupDialogFill() {
  // The same six rows that receive the amplifier entry in CreateMenuLists_22.
  for (int32_t row : {148, 156, 160, 168, 164, 172}) UpdateVexaSourceList_19(row);
}

void CreatePhotoDevicesList_21(int32_t item, bool withNoDevice) {
  if (!Defined(item)) return;
  List(item, {"Off", "TILL Photonics / Cairn OptoScan", "DG-4 / DG-5", "Lambda-10", "pti DeltaRAM"});
  // The no-device entry becomes a sixth entry after the five fixed ones.
  if (withNoDevice) AddListItem_ModDialogUt(D(), item, "no device");
}

void EnableSerial_SetupDialogFill() {
  // Nothing is done without item 31 or without any port.
  if (!Defined(31) || GetPortCount_SerialDialog() <= 0) return;
  const int32_t n = D().items[31]->part.list.count;
  // Entry 1 is "Off", so entry e stands for port e - 1. Each port is enabled only if it is not
  // reserved.
  for (int32_t entry = 2; entry <= n; ++entry)
    EnableItemInList_ModDialogUt(D(), 31, entry, !PortReserved_SerialDialog(entry - 1));
}

void CreateMenuLists_22() {
  List(18, {"Disable", "Enable as Receiver", "Enable as Sender", "-", "Synchronize Files", "Polling"});
  List(20, {"1 Connection", "2 Connections", "3 Connections", "4 Connections"});
  List(21, {"As Sender", "As Receiver 1", "As Receiver 2", "As Receiver 3", "As Receiver 4"});
  Numbered(63, "DA-", 8);
  Numbered(67, "AD-", 16);
  Numbered(69, "AD-", 16);
  List(26, {"StatoP USB Amplifier", "StatoK USB Amplifier", "StatoK Amplifier", "StatoL Remote", "StatoL Local",
            "StatoC5 Amplifier", "StatoC4 Amplifier", "Telegraphing Amplifier"});
  List(27, {"Tanq-A", "Tanq-B", "Loxar H", "Loxar D"});
  CreateMenuList_ModDialogUt(D(), 28, "");
  // Six entries: three PCI and three USB, numbered 1..3 each. A board value of at most 2 names the
  // PCI kind, and at most 1 the USB kind; other values give the plain "PCI" or "USB". Example:
  // ADBoard 1 gives "1. PCI-B board" and "1. USB-B Card".
  const uint8_t board = Settings_Setup.ADBoard;
  for (int32_t i = 0; i < 6; ++i) {
    char text[32];
    const int32_t number = i % 3 + 1;
    if (i <= 2) {
      const char* kinds[3] = {". PCI-A board", ". PCI-B board", ". PCI-H board"};
      if (board <= 2) std::snprintf(text, sizeof text, "%d%s", int(number), kinds[board]);
      else std::snprintf(text, sizeof text, "PCI");
    } else {
      const char* kinds[2] = {". USB-A Card", ". USB-B Card"};
      if (board <= 1) std::snprintf(text, sizeof text, "%d%s", int(number), kinds[board]);
      else std::snprintf(text, sizeof text, "USB");
    }
    AddListItem_ModDialogUt(D(), 28, StrIn::C(text));
  }
  CreateMenuList_ModDialogUt(D(), 31, "");
  AddListItem_ModDialogUt(D(), 31, "Off");
  const int32_t ports = GetPortCount_SerialDialog();
  for (int32_t p = 1; p <= ports; ++p) {
    char name[80] = "";
    GetPortName_SerialDialog(p, name);
    AddListItem_ModDialogUt(D(), 31, name[0] ? StrIn::C(name) : StrIn::C("n.a."));
  }
  // Without ports a disabled "no device available" fills entry 2.
  if (ports <= 0) {
    AddListItem_ModDialogUt(D(), 31, "no device available");
    EnableItemInList_ModDialogUt(D(), 31, 2, false);
  }
  for (int32_t item : {35, 43, 45}) List(item, {"Off", "On"});
  CreatePhotoDevicesList_21(41, false);
  List(380, {"Fixed", "Extend"});
  CreateMenuList_ModDialogUt(D(), 253, "");
  AddListItem_ModDialogUt(D(), 253, "Show no Values");
  // "Show no Values" followed by 4, 8, ..., 32, which makes nine entries.
  for (int32_t n = 4; n <= 32; n += 4) {
    char text[32];
    std::snprintf(text, sizeof text, "Show %d Values", int(n));
    AddListItem_ModDialogUt(D(), 253, StrIn::C(text));
  }
  CreateMenuList_ModDialogUt(D(), 254, "");
  for (int32_t k = 1; k <= 32; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "Name of Value-%d", int(k));
    AddListItem_ModDialogUt(D(), 254, StrIn::C(text));
  }
  CreateMenuList_ModDialogUt(D(), 125, "");
  AddListItem_ModDialogUt(D(), 125, "Show no Fixed Control Protocols");
  // The fixed-protocol counts are 7, 15, 23, 31 and 39; the amplifier-protocol list below uses 4
  // to 24 in steps of 4.
  for (int32_t n = 7; n <= 39; n += 8) {
    char text[48];
    std::snprintf(text, sizeof text, "Show %d Fixed Control Protocols", int(n));
    AddListItem_ModDialogUt(D(), 125, StrIn::C(text));
  }
  CreateMenuList_ModDialogUt(D(), 124, "");
  AddListItem_ModDialogUt(D(), 124, "Show no Amplifier Protocols");
  for (int32_t n = 4; n <= 24; n += 4) {
    char text[48];
    std::snprintf(text, sizeof text, "Show %d Amplifier Protocols", int(n));
    AddListItem_ModDialogUt(D(), 124, StrIn::C(text));
  }
  Numbered(147, "AD-", 16);
  // Row 152 gets no amplifier entry, and SourceList_20 skips rows whose list item is not defined.
  SourceList_20(152, false);
  for (int32_t row : {148, 156, 160, 168, 164, 172}) SourceList_20(row, true);
  for (int32_t row : {176, 188, 180}) SourceList_20(row, false);
  for (int32_t row = 192; row <= 228; row += 4) SourceList_20(row, false);
  SourceList_20(184, false);
  SourceList_20(236, false);
  Numbered(244, "DA-", 8);
  for (int32_t i = 1; i <= 32; ++i)
    List(3 * i + 277, {"Trace Count", "Amplifier", "AD-Channel", "Leak", "Digital", "Virtual", "LockIn",
                       "Spectroscopy", "Photometry", "Imaging (Imarel)", "Tipmira", "S.W.Voltammetry"});
  // Each trace-number list gets 32 blank placeholder entries; its handlers fill in the texts.
  for (int32_t i = 1; i <= 32; ++i) {
    CreateMenuList_ModDialogUt(D(), 3 * i + 278, "");
    for (int32_t k = 0; k < 32; ++k) AddListItem_ModDialogUt(D(), 3 * i + 278, "               ");
  }
  CreateMenuList_WindowSwitch(D(), 395);
}

void SetPaneRanges_SetupPanes() {
  // Pane p covers ranges[p-1], and its tab item is the number right after that range's end.
  const int32_t ranges[7][2] = {{5, 24}, {26, 76}, {78, 118}, {120, 143}, {145, 278}, {280, 378}, {380, 395}};
  for (int16_t p = 1; p <= 7; ++p) {
    // The last item is clipped to itemCount, so a range never runs past the record.
    const int32_t last = ranges[p - 1][1] < D().itemCount ? ranges[p - 1][1] : D().itemCount;
    SetPaneRange_ModDialogUt(D(), p, ranges[p - 1][0], last);
    // Each pane's group range is set equal to its pane range.
    SetGroupRange_ModDialogUt(D(), p, ranges[p - 1][0], last);
  }
}

void FillPaneProcFields_SetupPanes() {
  const DialogProc procs[7] = {DoGeneralPane_SetupPanes, DoHardwarePane_SetupPanes, DoFilesPane_SetupPanes,
                               DoDisplayPane_SetupPanes, DoIOPane_SetupPanes,       DoTrKindPane_SetupPanes,
                               DoMiscPane_SetupPanes};
  for (int32_t k = 0; k < 7; ++k) {
    FillProcField_ModDialogUt(D(), kTabs[k], nullptr, procs[k], nullptr);
    // paneNumber k+1 matches the pane number p that SetPaneRanges_SetupPanes gave this tab's
    // range.
    D().items[kTabs[k]]->paneNumber = int16_t(k + 1);
  }
}

void DoGeneralPane_SetupPanes() { ShowPane(25); }
void DoHardwarePane_SetupPanes() { ShowPane(77); }
void DoFilesPane_SetupPanes() { ShowPane(119); }
void DoDisplayPane_SetupPanes() { ShowPane(144); }
void DoIOPane_SetupPanes() { ShowPane(279); }
void DoMiscPane_SetupPanes() { ShowPane(396); }
void DoTrKindPane_SetupPanes() {
  ShowPane(379);
  if (!D().open) return;
  for (int32_t i = 1; i <= 32; ++i) {
    // Rows beyond ShownTraces are hidden. With ShownTraces 8, traces 9..32, which are items
    // 304..375, disappear.
    const bool shown = i <= Settings_Setup.ShownTraces;
    for (int32_t item = 3 * i + 277; item <= 3 * i + 279; ++item) D().items[item]->hidden = !shown;
  }
  UpdateTraceKindLists_SetupDialog();
  Update_ModDialog(&D());
}

bool InitDialog_SetupDialogFill() {
  // Reset first so that a failure from an earlier attempt does not linger.
  SetupFailed_SetupDialogFill = false;
  // FillDialog_15 and CreateMenuLists_22 are passed to Initialize_ModDialog. A failure flagged
  // inside FillDialog_15, or a window that is not open, also counts as failure.
  if (!Initialize_ModDialog(&D(), 2, FillDialog_15, CreateMenuLists_22, false, true, false, false, false, "S"))
    return false;
  if (SetupFailed_SetupDialogFill || !D().open) return false;
  SetPaneRanges_SetupPanes();
  FillPaneProcFields_SetupPanes();
  // The General pane is the one shown first.
  DoGeneralPane_SetupPanes();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(&D(), "S");
  return true;
}

void ActivateDacFactors_SetupDialogFill() {
  // Runs only when a DA factor was changed since the last activation, and clears that mark first.
  if (!DacTheoChanged_SetupDialogBase) return;
  DacTheoChanged_SetupDialogBase = false;
  for (int32_t i = 0; i < 8; ++i) {
    // Stimulus outputs keep their scale.
    if (Services_SetupDialog.isStimDac(i)) continue;
    DacChannel& c = Settings_Setup.DacTheo[i];
    // A channel with a lookup table is forced to factor 1.0, in the working copy as well.
    if (c.LookupTable[0] != '\0') DacFactors_SetupDialogBase[i] = 1.0;
    c.Scale = DacFactors_SetupDialogBase[i];
    // The stored scale and the digitizer's factor get the same value.
    Services_SetupDialog.setDacFactor(i, DacFactors_SetupDialogBase[i]);
  }
}
