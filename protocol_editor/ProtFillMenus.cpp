// The Protocol Editor's pop-up lists, created once when its dialog is built.
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "core/Strings.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// Default of CurrentClamp_ProtFill until a higher layer installs its own.
bool NoCurrentClamp() { return false; }

using Entries = std::initializer_list<const char*>;

// Creates item's list empty and appends entries in order, so the first entry is at position 1.
void List(int32_t item, Entries entries) {
  CreateMenuList_23(item, "");
  for (const char* e : entries) AddListItem_24(item, StrIn::C(e));
}

// Appends prefix, number and suffix for first..last; when last is below first, as with 0 amplifier
// boards, nothing is added.
void Numbered(int32_t item, const char* prefix, int32_t first, int32_t last, const char* suffix = "") {
  for (int32_t i = first; i <= last; ++i) {
    char text[80];
    std::snprintf(text, sizeof text, "%s%d%s", prefix, int(i), suffix);
    AddListItem_24(item, StrIn::C(text));
  }
}

// Values 1 to ShownListValues, at most the 32 stored names.
int32_t ShownValues() { return std::clamp<int32_t>(Settings_Setup.ShownListValues, 0, kValues_Setup); }
// Negative settings count as 0, so Numbered adds no trace entries.
int32_t ShownTraces() { return std::max<int32_t>(Settings_Setup.ShownTraces, 0); }

void ValueNames(int32_t item) {
  for (int32_t i = 0; i < ShownValues(); ++i) AddListItem_24(item, StrIn(Settings_Setup.ValueName[i]));
}

// The amplifier parameters offered to protocols: 0..19, 0..23 with the microscope.
int32_t HighestAmplParam() { return Settings_Setup.SECM ? 23 : 19; }

// Adds 20 parameter names, or 24 with the microscope.
void AmplParamNames(int32_t item) {
  for (int32_t i = 0; i <= HighestAmplParam(); ++i) AddListItem_24(item, StrIn::C(AmplParamNames_ProtBase[i]));
}

// Unlike the value operations it has no plain divide. From "modulo" on, its entries therefore sit
// one position earlier: modulo is 5th here and 6th there.
constexpr Entries kSetDacOperations = {
    "=", "increase by", "decrease by", "multiply by", "modulo", "keep", "= item", "inc by item", "dec by item",
    "mul by item", "div by item", "= param", "inc by param", "dec by param", "mul by param", "div by param",
    "= value", "inc by value", "dec by value", "mul by value", "div by value", "= analysis", "inc by analysis",
    "dec by analysis", "mul by analysis", "div by analysis", "= equation", "= input", "= batch comm. value"};
constexpr Entries kValueOperations = {
    "=", "increase by", "decrease by", "multiply by", "devide by", "modulo", "keep", "= item", "inc by item",
    "dec by item", "mul by item", "div by item", "= param", "inc by param", "dec by param", "mul by param",
    "div by param", "= value", "inc by value", "dec by value", "mul by value", "div by value", "= analysis",
    "inc by analysis", "dec by analysis", "mul by analysis", "div by analysis", "= equation", "= input",
    "= batch comm. value"};

// Three entries per switch, for example "Store Data: keep", "Store Data: ON" and "Store Data: OFF"
// at positions 1 to 3.
void Tristate(int32_t item, const char* what) {
  CreateMenuList_23(item, "");
  for (const char* state : {": keep", ": ON", ": OFF"}) {
    char text[80];
    std::snprintf(text, sizeof text, "%s%s", what, state);
    AddListItem_24(item, StrIn::C(text));
  }
}

// Asks for the names of targets 0..31 and skips the empty ones. Once a target is skipped, list
// positions no longer equal target number + 1.
void SwitchList(int32_t item) {
  CreateMenuList_23(item, "");
  for (int32_t n = 0; n < 32; ++n) {
    char name[80] = "";
    AppendSwitchTarget_ProtBase(n, StrOut(name, int32_t(sizeof name) - 1));
    if (!name[0]) continue;
    char text[80] = "Switch to ";
    Concat_Strings(text, name);
    AddListItem_24(item, text);
  }
}
}  // namespace

bool (*CurrentClamp_ProtFill)() = NoCurrentClamp;

// Like AddListItem_24, does nothing while no editor dialog exists.
void CreateMenuList_23(int32_t item, StrIn title) {
  if (EditorDialog_ProtFill) CreateMenuList_ModDialogUt(*EditorDialog_ProtFill, item, title);
}

void AddListItem_24(int32_t item, StrIn text) {
  if (EditorDialog_ProtFill) AddListItem_ModDialogUt(*EditorDialog_ProtFill, item, text);
}

bool AlternateDigFilter_ProtFill() { return Settings_Setup.ShownTraces > 16; }

// With the microscope off (19) and 32 shown values this gives 31, so the channel lists offer
// Channel 1 to Channel 32.
int32_t MaxIfChanM1_ProtFill() { return std::max<int32_t>(HighestAmplParam(), ShownValues() - 1); }

// The left side offers 19 sources and the right side 8. Item 296, the string comparison list, is
// rebuilt on each call, so the second call's copy is the one that stays.
void CreateIfList_26(int32_t sourceItem, int32_t channelItem, bool left) {
  if (left)
    List(sourceItem, {"ADC", "Digital In", "Parameter", "Analysis", "Value", "Key", "Icon Value", "Repeat Count",
                      "Sweep Count", "Last Sweep", "Sweep Aborted", "Selection Failed", "Break Alert",
                      "Batch Comm.", "Serial Comm.", "Series Name", "Overflow", "TRUE", "FALSE"});
  else
    List(sourceItem, {"ADC", "Digital In", "Parameter", "Analysis", "Value", "Number", "TRUE", "FALSE"});
  CreateMenuList_23(channelItem, "");
  Numbered(channelItem, "Channel ", 1, MaxIfChanM1_ProtFill() + 1, "    ");
  List(296, {"contains", "contains not"});
  // No source's names are on the channel list yet: the first condition shown relabels it.
  DialogRecord* d = EditorDialog_ProtFill;
  if (d && d->items && sourceItem >= 1 && sourceItem <= d->itemCount && d->items[sourceItem])
    d->items[sourceItem]->ownValue.longInt = -1;
}

// Builds every list once; it returns when no editor dialog exists, and lists for absent hardware
// are simply not created.
void CreateMenuLists_ProtFill() {
  if (!EditorDialog_ProtFill) return;
  const uint8_t edition = ProgramKind_StimBase;
  const ProgramSettings& s = Settings_Setup;

  // The resting entry comes first, so AppendInsertList_21's recorded positions (entry v at v + 1)
  // hold for both lists.
  CreateMenuList_23(InsertAfter_ProtFill, "");
  AddListItem_24(InsertAfter_ProtFill, "Insert After");
  AppendInsertList_21(InsertAfter_ProtFill);
  CreateMenuList_23(InsertBefore_ProtFill, "");
  AddListItem_24(InsertBefore_ProtFill, "Insert Before");
  AppendInsertList_21(InsertBefore_ProtFill);

  List(171, {"Set in Next Sweep", "Set in Selected Sweep"});
  List(66, {"Absolute", "Relative", "Resume Icon", "Key", "Comment Alert"});

  // The Galvora edition gets potentiostat modes and two amplifiers. Editions below 2 get
  // amplifier, mode and probe lists sized by the setup; any other edition gets none of these.
  if (edition == Galvora_ProgramKind) {
    List(90, {"Standby", "OCP", "Potentiostatic", "Galvanostatic"});
    List(80, {"Amplifier-1", "Amplifier-2"});
  } else if (edition < 2) {
    // With an active amplifier the recording configurations are offered, and C-Clamp is appended
    // only when the connected amplifier allows current clamp.
    if (s.ActiveAmpl != 0) {
      List(90, {"In Out", "On Cell", "Out Out", "Whole Cell"});
      if (CurrentClamp_ProtFill()) AddListItem_24(90, "C-Clamp");
    } else {
      List(90, {"C-Clamp", "V-Clamp"});
    }
    List(81, {"Keep Amplifier", "Set Amplifier"});
    if (s.Probes > 0) AddListItem_24(81, "For all Active");
    CreateMenuList_23(80, "");
    Numbered(80, "Amplifier ", 1, s.AmplBoards);
    // Probe lists exist only with more than one probe; "For all Active" needs at least one.
    if (s.Probes > 1) {
      List(88, {"Keep Position", "Set Probe", "Set Position", "Set Next Position"});
      CreateMenuList_23(89, "");
      Numbered(89, "", 1, s.Probes);
    }
  }

  List(87, {"Auto Filter: keep", "Auto Filter: ON", "Auto Filters: OFF"});
  List(145, {"Repeat Counts", "Repeat Indefinite"});
  List(268, {"End Protocol", "End Repeat", "End If"});

  // Items 282/281 are the left condition's source and channel, 285/284 the right's.
  CreateIfList_26(282, 281, true);
  CreateIfList_26(285, 284, false);

  CreateMenuList_23(120, "");
  Numbered(120, "Dig-", 0, 15);
  List(280, {">", "<", "ABS >", "ABS <", "=", "<>", "MOD", "invalid"});
  Tristate(136, "Write to Notebook");
  Tristate(262, "Overlay Sweeps");
  Tristate(263, "Overlay Series");
  Tristate(264, "Subtract Zero");
  Tristate(265, "Subtract Leaks");
  Tristate(266, "Show Leaks");
  Tristate(267, "Show Tree Info");
  Tristate(274, "Store Data");
  Tristate(275, "Save after Break");

  List(112, kSetDacOperations);
  CreateMenuList_23(115, "");
  ValueNames(115);
  CreateMenuList_23(114, "");
  AmplParamNames(114);
  CreateMenuList_23(116, "");
  Numbered(116, "Analysis-", 1, 32);

  // The user parameters come first, then a "-" separator, then the shown value names.
  CreateMenuList_23(ValIndex_ProtFill, "");
  for (const ChannelParam& p : s.UserParam) AddListItem_24(ValIndex_ProtFill, StrIn(p.Name));
  AddListItem_24(ValIndex_ProtFill, "-");
  ValueNames(ValIndex_ProtFill);
  CreateMenuList_23(163, "");
  AmplParamNames(163);
  List(166, kValueOperations);
  CreateMenuList_23(164, "");
  ValueNames(164);
  CreateMenuList_23(165, "");
  Numbered(165, "Analysis-", 1, 32);
  List(167, {"don't copy", "copy to item", "add to item ", "multiply to item"});
  List(195, {"Icon Value", "Icon Text"});
  List(204, {"Analysis: Keep", "Analysis: Use Given Method", "Analysis: Use Selected Method",
             "Analysis: Auto Stim Control - Pool"});
  if (UseAssignedPool_ProtBase()) AddListItem_24(204, "Analysis: Auto Stim Control - Assigned");
  AddListItem_24(204, "Analysis: No Analysis");
  List(209, {"No Wipe", "Wipe All Graphs"});
  Numbered(209, "Wipe Graph ", 1, 16);
  CreateMenuList_23(150, "");
  Numbered(150, "Target Amplifier ", 1, s.AmplBoards);
  CreateMenuList_23(PgfIndex1_ProtFill, "");
  Numbered(PgfIndex1_ProtFill, "PgfParameter-", 1, 10);
  List(212, {"=", "increase by", "decrease by", "multiply by", "divide by", "= value", "inc by value",
             "dec by value", "mul by value", "div by value"});
  CreateMenuList_23(213, "");
  ValueNames(213);

  // Item 216 is created only when more than 16 traces are shown.
  if (AlternateDigFilter_ProtFill()) {
    CreateMenuList_23(216, "");
    Numbered(216, "Trace-", 1, ShownTraces());
    AddListItem_24(216, "-");
    Numbered(216, "Buffer ", 1, 4);
  }

  // Traces first, then "-" and four buffers; with 8 traces, Source Buffer-1 is at position 10.
  CreateMenuList_23(302, "");
  Numbered(302, "Source Trace-", 1, ShownTraces());
  AddListItem_24(302, "-");
  Numbered(302, "Source Buffer-", 1, 4);
  CreateMenuList_23(303, "");
  Numbered(303, "Buffer-", 1, 4);
  List(304, {"no operation", "add to", "subtract from", "accumulate in", "deaccumulate from"});
  List(305, {"no replace"});
  Numbered(305, "Replace Trace-", 1, ShownTraces());
  List(309, {"no operation", "Scale", "Equation"});
  List(310, {"Trace", "Buffer"});
  List(331, {"Nothing", "Root", "Group", "Series", "Sweep", "Trace"});
  List(332, {"Select Last", "Select Present", "Select Next", "Replay Last", "Replay Present", "Replay Next"});
  // Heading, 32 places, "-" and "Select by index", 35 entries in all; UpdatePgfList_ProtFill later
  // renews positions 2..33.
  List(PGFList_ProtFill, {"Select PGF-Template"});
  Numbered(PGFList_ProtFill, "pgf-", 1, 32);
  AddListItem_24(PGFList_ProtFill, "-");
  AddListItem_24(PGFList_ProtFill, "Select by index");
  List(ChainList_ProtFill, {"Select Protocol:"});
  Numbered(ChainList_ProtFill, "Protocol-", 1, 32);
  AddListItem_24(ChainList_ProtFill, "-");
  AddListItem_24(ChainList_ProtFill, "Select by index");
  List(321, {"Absolute Position", "Relative Position"});
  // The Tipmira scan list comes from the installed service; by default no list is created.
  ScanList_ProtFill(*EditorDialog_ProtFill, 327);
  List(157, {"Off"});
  Numbered(157, "Solution-", 1, 16);
  List(103, {"1 x 1", "2 x 2"});
  List(110, {"TIFF", "JPG", "BMP", "PNG"});
  List(104, {"No Action", "Take Snapshot", "Start Live", "Stop Live", "Start Triggered Snapshot",
             "Stop Triggered Snapshot", "Start Video", "Stop Video"});

  // The method panes' lists on the editor, numbered from base 337 like their text fields.
  CreateMethodLists_ProtFill(*EditorDialog_ProtFill, MethodBase_ProtFill);
  CreateMenuList_23(111, "");
  Numbered(111, "DA-", 0, 7);
  SwitchList(170);
  // The macro-only WindowSwitch item gets the same target list as item 170.
  SwitchList(WindowSwitch_ProtFill);
}
