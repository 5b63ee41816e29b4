/*
 * Runs the modal E-zero dialog of the Potentiostat window. Here the user sets the zero potential
 * either by typing it in or by picking a reference electrode (ten fixed rows plus a user row),
 * optionally on the pH-relative hydrogen scale. SetDefaults loads the working values from
 * State_StatoTypes, and the bound procedures edit only those values and redraw the radio buttons.
 * Done writes them back to State_StatoTypes and both States_StatoTypes entries and logs the
 * result. Cancel and Undo reload from the state. InitDialog_PotEzeroDialog must run before
 * Show_PotEzeroDialog, which refuses with an alert while the dialog is unbuilt.
 */
#include "pot_window/PotEzeroDialog.h"

#include <cstring>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/Display.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ANSIBase.h"

DialogRecord Dialog_PotEzeroDialog;

namespace {

constexpr int32_t kItems = kItems_PotEzeroDialog;
// Volts added to E-zero per pH unit on the relative hydrogen scale; at pH 7 that adds 0.4144 V.
constexpr double kVoltsPerPH = 0.0592;

struct Row {
  const char* name;
  const char* electrode;
  const char* concentration;
  const char* potential;
  const char* refName;
};
// One entry per fixed electrode row; the index here is the row number stored in RefElectrodeIndex.
// The potential texts are parsed by ComputeEzero, so their format matters.
constexpr Row kRows[10] = {
    {"HgHgKClSat", "Hg / Hg2Cl2 / KCl", "(sat.)", "241 mV", "SCE"},
    {"HgHgKCl10", "Hg / Hg2Cl2 / KCl", "(1.0 M)", "280 mV", "NCE"},
    {"HgHgKCl01", "Hg / Hg2Cl2 / KCl", "(0.1 M)", "334 mV", "Calomel (0.1 M)"},
    {"AgAgKClSat", "Ag / AgCl / KCl", "(sat.)", "197 mV", "silver chloride (sat.)"},
    {"AgAgKCl10", "Ag / AgCl / KCl", "(1.0 M)", "236 mV", "silver chloride (1.0 M)"},
    {"AgAgKCl01", "Ag / AgCl / KCl", "(0.1 M)", "290 mV", "silver chloride (0.1 M)"},
    {"HgHgKSOSat", "Hg / Hg2SO4 / K2SO4", "(sat.)", "640 mV", "SSE (sat.)"},
    {"HgHgKSO05", "Hg / Hg2SO4 / K2SO4", "(0.5 M)", "680 mV", "mercurous sulphate (0.5 M)"},
    {"HgHgNaOH10", "Hg / HgO / NaOH", "(1.0 M)", "140 mV", "mercurous oxide (1.0 M)"},
    {"HgHgNaOH01", "Hg / HgO / NaOH", "(0.1 M)", "165 mV", "mercurous oxide (0.1 M)"},
};

// Item pointers indexed from 1 to kItems, hence the extra slot.
DialogItem* Items[kItems + 1];

// Working values; the number fields own E-zero, pH and the user potential.
uint8_t electrode = 0;
// 0 is manual input, 1 is reference potential. EzeroToComment tests for 1.
uint8_t ezeroMode = 0;
bool relativeMode = false;
double ezero = 0.0, ph = 7.0, userPot = 0.0;
char userName[80];
// The radio buttons' variables: the mark shows while TRUE.
bool manualOn = false, refOn = false, normOn = false, relOn = false;
// Eleven marks: the ten table rows plus the user-defined row at index 10.
bool rowOn[11];

DialogRecord& D() { return Dialog_PotEzeroDialog; }
// Redraws and text lookups check this so they do nothing before Fill has created the items or
// after the dialog closed.
bool Built() { return D().open && D().items != nullptr; }
PotSettings& S() { return PotState_PotBase; }

void Redraw(int32_t item) {
  if (Built()) UpdateItem_ModDialog(&D(), item);
}

void RefreshModeButtons() {
  manualOn = ezeroMode == 0;
  refOn = ezeroMode == 1;
  Redraw(ManualInput_PotEzeroDialog);
  Redraw(RefPot_PotEzeroDialog);
}

void RefreshRelativeButtons() {
  normOn = !relativeMode;
  relOn = relativeMode;
  Redraw(NormElectr_PotEzeroDialog);
  Redraw(RelElectr_PotEzeroDialog);
}

void RefreshRowButtons() {
  for (int32_t k = 0; k <= 10; ++k) {
    rowOn[k] = k == electrode;
    // Each row occupies four consecutive items and its radio button is the first, so row k's
    // button is FirstRow + 4k.
    Redraw(FirstRow_PotEzeroDialog + 4 * k);
  }
}

// Discards any unsaved edits by reloading every working value from the live state and the
// settings. An empty user name is first replaced by a placeholder so the edit field never starts
// blank.
void SetDefaults() {
  ezero = State_StatoTypes.EZero;
  ph = State_StatoTypes.PH;
  electrode = State_StatoTypes.RefElectrodeIndex;
  ezeroMode = State_StatoTypes.EzeroMode;
  relativeMode = State_StatoTypes.RelativeMode;
  userPot = S().UserRefElectrodePot;
  if (S().UserRefElectrodeName[0] == 0) Assign_Strings(S().UserRefElectrodeName, "user defined name");
  Assign_Strings(userName, StrIn::C(S().UserRefElectrodeName));
  RefreshModeButtons();
  RefreshRelativeButtons();
  RefreshRowButtons();
}

// The text a number field shows for its present value.
void ShownText(int32_t item, StrOut text) {
  // ConvertToString_ModDialogTools works on the global dialog pointer, so it is pointed at this
  // dialog for the call and restored afterwards.
  DialogRecord* saved = DialogPtr_ModDialog;
  DialogPtr_ModDialog = &D();
  ConvertToString_ModDialogTools(item);
  DialogPtr_ModDialog = saved;
  Assign_Strings(text, StrIn::C(D().items[item]->text));
}

// E-zero from the potential text of the chosen row: read up to its "V" in
// engineering notation, plus 0.0592 V per pH unit on the relative scale.
void ComputeEzero() {
  char text[40];
  text[0] = 0;
  // For the user row, the text comes from the user potential field as formatted, so its " mV"
  // suffix is parsed like a table entry.
  if (electrode < 10) {
    Assign_Strings(text, StrIn::C(kRows[electrode].potential));
  } else if (electrode == User_RefElectrode && Built()) {
    ShownText(UserPot_PotEzeroDialog, text);
  }
  // Cutting at the first 'V' turns "241 mV" into "241 m", leaving the number and its prefix for
  // Engineering_Encode.
  if (char* v = std::strchr(text, 'V')) *v = 0;
  const char* start = text;
  while (*start == ' ') ++start;
  double value = 0.0;
  // Engineering_Encode reports success with -1. An empty or unparsable text beeps and leaves ezero
  // unchanged.
  if (*start == 0 || Engineering_Encode(StrIn::C(start), value) != -1) {
    Beep_Alert();
    return;
  }
  ezero = value + (relativeMode ? kVoltsPerPH * ph : 0.0);
}

void SetManual() {
  ezeroMode = 0;
  RefreshModeButtons();
}

void SetRefPot() {
  ezeroMode = 1;
  RefreshModeButtons();
}

void SetHydrogenScale() {
  ezeroMode = 1;
  // Both hydrogen-scale buttons call this, and the clicked item decides the mode: RelElectr
  // selects relative, NormElectr selects normal.
  relativeMode = GetActiveItem_ModDialog(&D()) == RelElectr_PotEzeroDialog;
  ComputeEzero();
  RefreshModeButtons();
  RefreshRelativeButtons();
  Redraw(Ezero_PotEzeroDialog);
}

// Editing pH implies the relative reference scale, so both modes are forced before E-zero is
// recomputed with the new pH.
void SetPH() {
  ezeroMode = 1;
  relativeMode = true;
  RefreshRelativeButtons();
  ComputeEzero();
  RefreshModeButtons();
  Redraw(Ezero_PotEzeroDialog);
}

void SetElectrode() {
  // Only selection modes 0 and 3 are acted on; other modes leave the choice untouched.
  if (GetSelectionMode_ModDialog() != 0 && GetSelectionMode_ModDialog() != 3) return;
  const int32_t item = GetActiveItem_ModDialog(&D());
  if (item < FirstRow_PotEzeroDialog || item > kItems) return;
  ezeroMode = 1;
  // Any of a row's four items selects the row: for example, item FirstRow + 9 gives (9) / 4 = row
  // 2.
  electrode = uint8_t((item - FirstRow_PotEzeroDialog) / 4);
  ComputeEzero();
  RefreshModeButtons();
  RefreshRowButtons();
  Redraw(Ezero_PotEzeroDialog);
}

void CopyToState(StatoState& s) {
  s.EZero = ezero;
  s.PH = ph;
  s.RefElectrodeIndex = electrode;
  s.EzeroMode = ezeroMode;
  s.RelativeMode = relativeMode;
}

// The state copies are written before EzeroToComment runs, because it reads the electrode and mode
// from State_StatoTypes.
void Done() {
  Assign_Strings(S().UserRefElectrodeName, StrIn::C(userName));
  S().UserRefElectrodePot = userPot;
  CopyToState(State_StatoTypes);
  CopyToState(States_StatoTypes[0]);
  CopyToState(States_StatoTypes[1]);
  ResetOsciTitle_PotDialog();
  State_StimBase.LastAmplUpdate = 0;
  // The line reads "E-zero = " plus the value as formatted by Engineering_Decode (up to eight
  // characters) and "V". Forty characters leave room for the number.
  char line[40], number[16] = "";
  Engineering_Decode(ezero, number, 8);
  Assign_Strings(line, "E-zero = ");
  Concat_Strings(line, number);
  Concat_Strings(line, "V");
  WriteLine_Hooks(line);
  D().done = true;
  Hide_ModDialog(&D());
  EzeroToComment_PotEzeroDialog();
  Services_PotDialog.monitorPass();
  Services_PotDialog.setVHold();
  FlushTraces_Display();
}

void Cancel() {
  SetDefaults();
  D().done = true;
  Hide_ModDialog(&D());
}

void Undo() {
  SetDefaults();
  UpdateValues_ModDialog(&D());
}

void SwitchWindow() {
  if (SelectingFromList_ModDialog()) return;
  // Entry 0 of the switch list means no target. Entry n switches to list position n - 1.
  const int32_t entry = *static_cast<uint8_t*>(D().items[WindowSwitch_PotEzeroDialog]->value);
  if (entry < 1) return;
  Cancel();
  // frontOnly is cleared only for the switch call and then restored, so the dialog's own setting
  // survives the switch.
  const bool frontOnly = D().frontOnly;
  D().frontOnly = false;
  ListSwitch_WindowSwitch(entry - 1);
  D().frontOnly = frontOnly;
}

void Text(int32_t item, ItemKind kind, const char* name, const char* caption, int32_t x, int32_t y, int32_t w,
          int32_t h) {
  FillTextField_ModDialogUt(D(), item, kind, StrIn::C(name), false, StrIn::C(caption), x, y, w, h);
}

// The window ends a margin below its buttons (their bottom edge is at 322).
constexpr int32_t kHeight = 334;

// Fill does nothing if the record cannot be initialized. Item numbers are fixed here, and Bind and
// the *_PotEzeroDialog constants depend on them.
void Fill() {
  const ProgramSettings& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, true, "Zero Potential (E-zero)", "Ezero", s.DialogFont,
                                    s.DialogFontSize, kItems, 30, 658, 486, kHeight, 0))
    return;
  Text(9, RadioButton_ItemKind, "ZeroPot1", "Manual Input", 18, 25, 127, 18);
  Text(6, Drag_ItemKind, "mV", "-241.0", 146, 26, 65, 20);
  Text(10, Text_ItemKind, "ZeroPot2", "mV", 213, 25, 33, 18);
  Text(5, CheckBox_ItemKind, "AddToComment", "Add to Comment", 263, 25, 201, 18);
  Text(11, RadioButton_ItemKind, "RefPot", "Reference Potential", 18, 46, 177, 18);
  Text(12, RadioButton_ItemKind, "NormElectr", "Normal H-Electrode to ...   (pH = 0)", 18, 75, 201, 18);
  Text(13, RadioButton_ItemKind, "RelElectr", "Relative H-Electrode to ...  pH:", 18, 96, 191, 18);
  Text(7, Drag_ItemKind, "pH", "7.00", 211, 97, 68, 20);
  Text(8, Text_ItemKind, "Temperature", "at 298 K", 280, 96, 68, 18);
  char name[40];
  for (int32_t k = 0; k < 10; ++k) {
    const Row& r = kRows[k];
    // Rows are 17 pixels apart starting at y = 117, so row 9 sits at 270 and the user row follows
    // at 291.
    const int32_t y = 117 + 17 * k, i = FirstRow_PotEzeroDialog + 4 * k;
    Text(i, RadioButton_ItemKind, r.name, r.electrode, 38, y, 131, 18);
    // Each row's text items are named after the row with "Conc", "mV" or "Name" appended.
    Assign_Strings(name, StrIn::C(r.name));
    Concat_Strings(name, "Conc");
    Text(i + 1, Text_ItemKind, name, r.concentration, 167, y, 65, 18);
    Assign_Strings(name, StrIn::C(r.name));
    Concat_Strings(name, "mV");
    Text(i + 2, Text_ItemKind, name, r.potential, 236, y, 61, 18);
    Assign_Strings(name, StrIn::C(r.name));
    Concat_Strings(name, "Name");
    Text(i + 3, Text_ItemKind, name, r.refName, 299, y, 165, 18);
  }
  // The user row fills items 54 to 57, the four slots after the ten table rows, matching FirstRow
  // + 4 * 10 for the row loop in Bind.
  Text(54, RadioButton_ItemKind, "User", "User defined", 38, 291, 131, 18);
  Text(55, Text_ItemKind, "UserConc", "", 167, 291, 65, 18);
  Text(56, Drag_ItemKind, "UsermV", "", 236, 291, 61, 18);
  Text(57, EditText_ItemKind, "UserName", "User Defined", 299, 291, 165, 18);
  Text(4, Button_ItemKind, "Undo", "Undo", 37, 322, 61, 20);
  Text(2, Button_ItemKind, "Cancel", "Cancel", 309, 322, 61, 20);
  Text(1, Button_ItemKind, "Done", "Done", 396, 322, 61, 20);
  FillTextField_ModDialogUt(D(), 3, List_ItemKind, "WindowSwitch", true, "", -304, 319, 120, 14);
  for (int32_t i : {6, 7, 56}) D().items[i]->alignment = Centre_Alignment;
}

void SwitchList() { CreateMenuList_WindowSwitch(D(), WindowSwitch_PotEzeroDialog); }

void Activate() { DisableEditMenu_CopyToClipboard(); }

bool CloseQuery(int32_t) {
  Cancel();
  return true;
}

// Every message is first passed to the common handler. Only messages 5 and 6 get extra handling: 5
// moves the switch icon and redraws just that item, while 6 hides it and refreshes the whole
// dialog.
bool Broadcast(int32_t message) {
  AnswerBroadcast_DialogUt(D(), message, nullptr);
  switch (message) {
    case 5:
    case 6:
      MoveHideIcon_DialogUt(*D().items[WindowSwitch_PotEzeroDialog], message == 5);
      if (message == 5)
        Redraw(WindowSwitch_PotEzeroDialog);
      else
        Update_ModDialog(&D());
      break;
    default:
      break;
  }
  return true;
}

void Bind() {
  FillDragField_ModDialogUt(D(), PH_PotEzeroDialog, "", Fixed_NumberMode, LongReal_ValueType, 9, 2, 0.01, -2, 16, 1,
                            false, 0);
  FillDragField_ModDialogUt(D(), Ezero_PotEzeroDialog, "", Fixed_NumberMode, LongReal_ValueType, 9, 1, 0.0001, -4, 4,
                            1000, false, 0);
  FillDragField_ModDialogUt(D(), UserPot_PotEzeroDialog, " mV", Integer_NumberMode, LongReal_ValueType, 9, 5, 0.001,
                            -4, 4, 1000, false, 0);
  // Editing the E-zero number directly switches the mode back to manual input.
  FillProcField_ModDialogUt(D(), Ezero_PotEzeroDialog, &ezero, SetManual, nullptr);
  FillProcField_ModDialogUt(D(), PH_PotEzeroDialog, &ph, SetPH, nullptr);
  FillProcField_ModDialogUt(D(), ManualInput_PotEzeroDialog, &manualOn, SetManual, nullptr);
  FillProcField_ModDialogUt(D(), RefPot_PotEzeroDialog, &refOn, SetRefPot, nullptr);
  FillProcField_ModDialogUt(D(), NormElectr_PotEzeroDialog, &normOn, SetHydrogenScale, nullptr);
  FillProcField_ModDialogUt(D(), RelElectr_PotEzeroDialog, &relOn, SetHydrogenScale, nullptr);
  FillProcField_ModDialogUt(D(), AddToComment_PotEzeroDialog, &S().AddEzeroToComment, nullptr, nullptr);
  // The user row (k = 10) binds only its first two items in this loop, because its potential and
  // name fields get their own procedures below.
  for (int32_t k = 0; k <= 10; ++k) {
    const int32_t i = FirstRow_PotEzeroDialog + 4 * k;
    FillProcField_ModDialogUt(D(), i, &rowOn[k], SetElectrode, nullptr);
    FillProcField_ModDialogUt(D(), i + 1, nullptr, SetElectrode, nullptr);
    if (k < 10) FillProcField_ModDialogUt(D(), i + 2, nullptr, SetElectrode, nullptr);
    if (k < 10) FillProcField_ModDialogUt(D(), i + 3, nullptr, SetElectrode, nullptr);
  }
  // Changing the user potential also selects the user row and recomputes E-zero from it.
  FillProcField_ModDialogUt(D(), UserPot_PotEzeroDialog, &userPot, SetElectrode, nullptr);
  FillProcField_ModDialogUt(D(), UserName_PotEzeroDialog, nullptr, SetElectrode, nullptr);
  // The edit limit is one less than the settings field, so Done can copy userName into
  // UserRefElectrodeName with its terminator.
  FillEdittextField_ModDialogUt(D(), UserName_PotEzeroDialog, userName, int32_t(sizeof S().UserRefElectrodeName) - 1);
  // Making every row item executable lets clicks on the plain text items reach SetElectrode too.
  for (int32_t i = FirstRow_PotEzeroDialog; i <= kItems; ++i) D().items[i]->executable = true;
  FillProcField_ModDialogUt(D(), Done_PotEzeroDialog, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D(), Cancel_PotEzeroDialog, nullptr, Cancel, nullptr);
  FillProcField_ModDialogUt(D(), Undo_PotEzeroDialog, nullptr, Undo, nullptr);
  FillProcField_ModDialogUt(D(), WindowSwitch_PotEzeroDialog, nullptr, SwitchWindow, nullptr);
  // Return (13) triggers Done and Escape (27) triggers Cancel.
  SetCommandKey_ModDialogUt(D(), Done_PotEzeroDialog, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), Cancel_PotEzeroDialog, Character_KeyKind, 27, 0, true, true);
}

}  // namespace

void InitModule_PotEzeroDialog() {
  if (!D().open) ClearRecord_ModDialogUt(D());
}

bool InitDialog_PotEzeroDialog() {
  if (Built()) return true;
  // Success of Initialize alone is not trusted; the built check confirms that Fill created the
  // items before they are bound.
  if (!Initialize_ModDialog(&D(), 2, Fill, SwitchList, true, true, false, false, true, "Z") || !Built())
    return false;
  Bind();
  SetDefaults();
  SetProcs_ModDialog(&D(), nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, CloseQuery,
                     Broadcast, nullptr);
  CheckAllValues_ModDialogUt(D());
  StoreAndAlert_ModDialog(&D(), "Ezero");
  return Built();
}

void Show_PotEzeroDialog() {
  if (!AllowToSwitch_WindowSwitch()) {
    Beep_Alert();
    return;
  }
  if (!Built()) {
    Beep_Alert();
    OK_Alert("E-zero Dialog not initialized!");
    return;
  }
  Show_ModDialog(&D());
  if (!BringToFront_ModDialog(&D())) {
    Beep_Alert();
    OK_Alert("E-zero Dialog not initialized!");
    return;
  }
  // The working values are reloaded from the state each time the dialog is shown, so edits left
  // over from an earlier opening do not reappear.
  SetDefaults();
  Update_ModDialog(&D());
}

void Shutdown_PotEzeroDialog() {
  if (D().open) Shutdown_ModDialog(&D());
}

// Unlike Done, this takes its values from the settings record rather than the dialog's working
// values, and it writes all three state copies.
void CopyToStKStates_PotEzeroDialog() {
  for (StatoState* s : {&State_StatoTypes, &States_StatoTypes[0], &States_StatoTypes[1]}) {
    s->PH = S().PH;
    s->EZero = S().Ezero;
    s->RelativeMode = S().RelativeMode;
    s->EzeroMode = S().EzeroMode;
    s->RefElectrodeIndex = uint8_t(S().RefElectrode);
  }
  ResetOsciTitle_PotDialog();
}

// The text is empty when the dialog is not built or the code is 13 or more. Codes 10 and 12 both
// read as user defined, and 11 has its own fixed name.
void DecodeRefElectrode_PotEzeroDialog(uint8_t code, StrOut text) {
  Clear_Strings(text);
  if (!Built()) return;
  if (code < 10) {
    Assign_Strings(text, StrIn::C(kRows[code].refName));
  } else if (code == 10 || code == 12) {
    Assign_Strings(text, "User Defined");
  } else if (code == 11) {
    Assign_Strings(text, "mercurous oxide (0.1 M)");
  }
}

void EzeroToComment_PotEzeroDialog() {
  if (!S().AddEzeroToComment) return;
  char name[40];
  DecodeRefElectrode_PotEzeroDialog(State_StatoTypes.RefElectrodeIndex, name);
  // The comment is replaced, not appended to. Only mode 1 gets the reference-potential prefix, and
  // every other mode reads as zero potential.
  Assign_Strings(State_StimBase.NextSeriesComment, State_StatoTypes.EzeroMode == 1 ? "Ref.Pot., " : "Zero.Pot, ");
  Concat_Strings(State_StimBase.NextSeriesComment, StrIn::C(name));
  UpdateComment_ControlDialog();
}
