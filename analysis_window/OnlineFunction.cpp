/*
 * Runs the function-type window. kGroups describes every heading and radio button. Fill places
 * each group's heading and then its buttons 16 points apart. It skips the heading-131 group when
 * SECM is off and any kind that OfferedHere rejects, and gives the user-parameter buttons their
 * parameters' names. SetFunctionKind_OnlineFunction saves the active function in oldFunction,
 * renames the user-parameter buttons, shows the window and marks the current kind. Each click goes
 * through Choose, which sets Kind, and then Apply, which rebuilds the function and expands the
 * method. Done keeps the result; Cancel restores oldFunction and deletes a function marked as new.
 */
#include "analysis_window/OnlineFunction.h"

#include <cstring>
#include <initializer_list>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineHooks.h"
#include "analysis/OnlineProcs.h"
#include "analysis_window/OnlineDialog.h"
#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

DialogRecord Dialog_OnlineFunction;

namespace {

constexpr int32_t kItems = kItems_OnlineFunction;
constexpr int32_t kWidth = 719, kHeight = 492;
// Items 3 to 118 are kinds 0 to 115 through KindItem_OnlineFunction (kind + 3). For example, item
// 118 is kind 115, the last user parameter in kGroups.
constexpr int32_t kFirstKindItem = 3, kLastKindItem = 118;

DialogItem* Items[kItems + 1];
// The snapshot of the active function taken at the opening. Apply and Cancel restore from it.
OnlineFunction oldFunction{};
// Cancel clears this flag before deleting, so one opening deletes at most once.
bool isNewFunction = false;

DialogRecord& D() { return Dialog_OnlineFunction; }
bool Built() { return D().open && D().items != nullptr; }

// Undefined items read as null as well, so Bind, ShowKind and Check skip kind numbers that have no
// button in this window.
DialogItem* Item(int32_t i) {
  if (!Built() || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

// A null text means the button is labelled at the build and at each opening with the name of the
// user parameter for kind.
struct Button {
  const char* text;  // NIL: the user parameter's name
  const char* name;
  uint8_t kind;
};
// left is the column's x position. headingBottom is where the heading sits, and the buttons follow
// 16 points below each other.
struct Group {
  int32_t left;
  int32_t headingItem;
  const char* heading;
  const char* name;
  int32_t headingBottom;
  std::initializer_list<Button> buttons;
};

// The ten user-parameter buttons carry the names of their parameters.
#define USER(n, k) Button{nullptr, "User_Param" #n, k}

// Groups sharing a left value stack in one column. For example, Timing's heading sits at 17 and
// its six buttons run from 33 to 113, so Stim. Properties starts at 145.
const Group kGroups[] = {
    {4, 119, "Timing", "Timing", 17,
     {{"Sweep Count", "SwpCount", 0}, {"Analysis Index", "AnalysisIndex", 52}, {"Time", "Time", 1},
      {"Timer Time", "Timer", 2}, {"Series Time", "SeriesTime", 24}, {"Real Time", "RealTime", 3}}},
    {4, 120, "Stim. Properties", "XSegment", 145,
     {{"Amplitude", "Amplitude", 4}, {"Duration", "Duration", 5}, {"Rel. Seg. Time", "SegTimeRel", 54},
      {"Abs. Seg. Time", "SegTimeAbs", 26}, {"Scan Rate", "ScanRate", 6}}},
    {122, 121, "Measurements", "YAnalysis", 17,
     {{"Extremum", "Extremum", 7}, {"Maximum", "Maximum", 8}, {"Minimum", "Minimum", 9},
      {"Extr. Amplitude", "ExtrAmpl", 53}, {"Min. Amplitude", "MinAmpl", 103}, {"Max. Amplitude", "MaxAmpl", 104},
      {"Time to Extremum", "TimeToExtr", 14}, {"Time to Maximum", "TimeToMax", 76},
      {"Time to Minimum", "TimeToMin", 75}, {"Time to Threshold", "TimeToThresh", 77},
      {"Threshold Ampl.", "ThresholdAmpl", 79}, {"Thres. Crossings", "ThreshCount", 99}, {"Mean", "Mean", 10},
      {"Variance", "Variance", 12}, {"Integral", "Integral", 11}, {"Anodic Q", "Anodic", 15},
      {"Cathodic Q", "Cathodic", 16}, {"Zero Crossing", "Reversal", 66}, {"Slope", "Slope", 13},
      {"Intercept", "Intercept", 102}, {"Tau", "Tau", 105}, {"Y(x): y at pos = x", "YatX", 98}}},
    {240, 124, "LockIn", "LockIn", 17,
     {{"LockIn_Phase", "LockIn_Phase", 67}, {"LockIn_Freq", "LockIn_Freq", 68},
      {"LockIn_Ampl", "LockIn_Ampl", 107}}},
    {240, 123, "Trace Param.", "TraceParam", 97,
     {{"Trace Count", "TraceCount", 83}, {"OCP", "OCP", 55}, {"Electrode Area", "ElectrArea", 56},
      {"Solution", "Solution", 63}, {"Solution Value", "SolValue", 72}, {"Zero Offset", "ZeroOffset", 106}}},
    {240, 125, "Sweep Param.", "SweepParams", 225,
     {{"Temperature", "Temperature", 60}, {"Digital-In", "DigitalIn", 64}, USER(1, 19), USER(2, 20), USER(3, 108),
      USER(4, 109), USER(5, 110), USER(6, 111), USER(7, 112), USER(8, 113), USER(9, 114), USER(10, 115)}},
    {358, 128, "Math", "Math", 17,
     {{"Equation", "Equation", 27}, {"Constant", "Const", 28}, {"a + b", "Plus", 29}, {"a - b", "Minus", 30},
      {"a * b", "Mult", 31}, {"a / b", "Div", 32}, {"a in b", "BitIn", 65}, {"abs", "Abs", 33}, {"log", "Log", 34},
      {"sqrt", "Sqr", 35}, {"arctan", "Atan", 73}, {"1/a", "Inv", 36}, {"1/log", "InvLog", 37},
      {"1/sqrt", "InvSqr", 38}, {"1/arctan", "InvAtan", 74}}},
    {476, 129, "Trace", "TraceH", 17,
     {{"Trace", "Trace", 39}, {"Equation", "TraceEq", 78}, {"Q = Integral", "Q", 40},
      {"1 / ( trace )", "InvTrace", 41}, {"1 / ( Q )", "InvQ", 42}, {"ln ( trace )", "LnTrace", 43},
      {"ln ( Q )", "LnQ", 44}, {"log ( trace )", "LogTrace", 45}, {"log ( Q )", "LogQ", 46},
      {"dt = Differential", "Diff", 70}, {"Trace x-axis (time)", "TXaxis", 47}, {"Stimulus", "Stimulus", 25}}},
    {594, 127, "Power Spectra", "Spectra", 17, {{"log( Frequency )", "Frequency", 48}, {"Density", "Density", 49}}},
    {594, 130, "Histogram", "HistoH", 81,
     {{"Histogram Ampl", "HistoAmpl", 50}, {"Histogram Bins", "HistoBins", 51}}},
    {594, 131, "Tipmira", "SECMH", 145,
     {{"X-position", "XposMode", 80}, {"Y-position", "YposMode", 81}, {"Z-position", "ZposMode", 82},
      {"Matrix-X", "MatrixX", 96}, {"Matrix-Y", "MatrixY", 97}, {"3D_X", "3DxItem", 100}, {"3D_Y", "3DyItem", 101}}},
};
#undef USER

// The user parameter's 32-character name, which may fill its field.
void UserParamName(int32_t param, char* text) {
  // The whole field is copied and a terminator is written after it, so text must hold the field's
  // size plus one. The callers pass 40 characters.
  std::memcpy(text, Settings_Setup.UserParam[param].Name, sizeof Settings_Setup.UserParam[param].Name);
  text[sizeof Settings_Setup.UserParam[param].Name] = 0;
}

// Kinds that the other editions offer in place of the electrode values.
bool OfferedHere(uint8_t kind) {
  // Kinds 55 and 56 (OCP and Electrode Area) are offered only when ProgramKind_StimBase matches
  // the one edition tested here.
  if ((kind == 55 || kind == 56) && ProgramKind_StimBase != Galvora_ProgramKind) return false;
  return true;
}

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, true, "Function Type", "OnlineFunction", s.DialogFont,
                                    s.DialogFontSize, kItems, 24, 64 + kHeight, kWidth, kHeight, 0))
    return;
  for (const Group& g : kGroups) {
    // The heading-131 group and its buttons are built only when the SECM setting is on.
    if (g.headingItem == 131 && !s.SECM) continue;
    FillItemField_ModDialogUt(D(), g.headingItem, Text_ItemKind, StrIn::C(g.name), false, StrIn::C(g.heading),
                              g.left, g.headingBottom, 112, 14, 4, 0, s.DialogFontSize, 1, Left_Alignment, false,
                              0xFFFF, 0xFFFF, 0xFFFF);
    int32_t bottom = g.headingBottom + 16;
    for (const Button& b : g.buttons) {
      if (!OfferedHere(b.kind)) continue;
      char text[40] = "";
      if (b.text) Assign_Strings(text, StrIn::C(b.text));
      else UserParamName(UserParamIndex_OnlineFill(b.kind), text);
      FillTextField_ModDialogUt(D(), KindItem_OnlineFunction(b.kind), RadioButton_ItemKind, StrIn::C(b.name), true,
                                StrIn::C(text), g.left, bottom, 112, 14);
      bottom += 16;
    }
  }
  // Both buttons are placed from the window's size: Cancel at left 477 and Done at 595, both at
  // bottom 483.
  FillTextField_ModDialogUt(D(), kCancel_OnlineFunction, Button_ItemKind, "CancelSc", false, "Cancel", kWidth - 242,
                            kHeight - 9, 108, 18);
  FillTextField_ModDialogUt(D(), kDone_OnlineFunction, Button_ItemKind, "DoneSc", false, "Done", kWidth - 124,
                            kHeight - 9, 108, 18);
}

// This reads a radio button's value as a bool. ShowKind checks that the value is non-null before
// calling it.
bool& On(DialogItem& it) { return *static_cast<bool*>(it.value); }

// The button of the function's kind on, every other one off; the changed
// ones and then the window redrawn.
void ShowKind() {
  const OnlineFunction* f = OnlineFunction_OnlineBase;
  // With no active function, current is −1, so every button is switched off.
  const int32_t current = f ? KindItem_OnlineFunction(f->Kind) : -1;
  for (int32_t i = kFirstKindItem; i <= kLastKindItem; ++i) {
    DialogItem* it = Item(i);
    if (!it || !it->value) continue;
    const bool on = i == current;
    // Only buttons whose state changes are redrawn one by one; the whole window is then updated
    // once.
    if (On(*it) != on) {
      On(*it) = on;
      if (D().showing) UpdateItem_ModDialog(&D(), i);
    }
  }
  if (D().showing) Update_ModDialog(&D());
}

// The kind chosen so far applied: the function of the opening when its
// kind is chosen again, else the defaults of the kind.
void Apply(bool final) {
  OnlineFunction* f = OnlineFunction_OnlineBase;
  if (!f) return;
  // Clicking the opening's kind again brings back the whole snapshot. For example, opened with
  // kind 29, then clicked 31 and 29 again, the function gets its original operands back rather
  // than the defaults.
  if (f->Kind == oldFunction.Kind) *f = oldFunction;
  else FillDefaultFunction_OnlineProcs(f, f->Kind);
  if (OnlineMethod_OnlineBase) OnlineMethod_OnlineBase->Expanded = false;
  // final is false for a click and true from Done and Cancel.
  ReturnFromFunctionKind_OnlineProcs(final);
  Expand_OnlineProcs();
}

void Choose() {
  OnlineFunction* f = OnlineFunction_OnlineBase;
  const int32_t item = GetActiveItem_ModDialog(&D());
  if (!f || item < kFirstKindItem || item > kLastKindItem) return;
  // This is the inverse of KindItem_OnlineFunction: item 32 sets kind 29.
  f->Kind = uint8_t(item - kFirstKindItem);
  Apply(false);
  ShowKind();
}

void Done() {
  Apply(true);
  D().done = true;
  Hide_ModDialog(&D());
}

void Cancel() {
  // The snapshot goes back first, so Apply sees Kind equal to oldFunction.Kind and restores the
  // snapshot rather than defaults.
  if (OnlineFunction* f = OnlineFunction_OnlineBase) *f = oldFunction;
  Apply(true);
  if (isNewFunction) {
    isNewFunction = false;
    // The deletion comes after Apply, so the restored function is applied before it is removed.
    DoDeleteFunction_OnlineProcs();
  }
  D().done = true;
  Hide_ModDialog(&D());
}

// Only the kind buttons change the analysis.
bool Check(int32_t i) {
  DialogItem* it = Item(i);
  if (!it || !it->executable || !it->enabled) return true;
  // Done, Cancel and every other item outside the kind range always pass.
  if (i < kFirstKindItem || i > kLastKindItem) return false;
  return RefuseReadOnly_OnlineDialog();
}

bool CloseQuery(int32_t) {
  Cancel();
  return true;
}

bool Broadcast(int32_t message) {
  if (Built()) AnswerBroadcast_DialogUt(D(), message, nullptr);
  return true;
}

void Bind() {
  // Only the kind buttons that exist get Choose, so skipped kinds have no procedure.
  for (int32_t i = kFirstKindItem; i <= kLastKindItem; ++i)
    if (Item(i)) FillProcField_ModDialogUt(D(), i, nullptr, Choose, nullptr);
  FillProcField_ModDialogUt(D(), kDone_OnlineFunction, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D(), kCancel_OnlineFunction, nullptr, Cancel, nullptr);
  SetCommandKey_ModDialogUt(D(), kDone_OnlineFunction, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D(), kCancel_OnlineFunction, Character_KeyKind, 27, 0, true, true);
}

}  // namespace

bool InitDialog_OnlineFunction() {
  if (Built()) return true;
  // No list-creating procedure is passed, because this window has no menus.
  if (!Initialize_ModDialog(&D(), 2, Fill, nullptr, true, false, false, false, true, "OnlineFunction") || !Built()) {
    OK_Alert("OnlineFunctions: setup failed");
    return false;
  }
  Bind();
  SetProcs_ModDialog(&D(), Check, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CloseQuery,
                     Broadcast, nullptr);
  SetColors_DialogUt(D(), nullptr);
  CheckAllValues_ModDialogUt(D());
  StoreAndAlert_ModDialog(&D(), "OnlineFunction");
  return true;
}

void SetFunctionKind_OnlineFunction(bool newFunction) {
  OnlineFunction* f = OnlineFunction_OnlineBase;
  if (!f) return;
  // The snapshot and the new flag are set before the build, so they hold even when the build
  // fails.
  oldFunction = *f;
  isNewFunction = newFunction;
  if (!InitDialog_OnlineFunction()) return;
  // The user-parameter buttons are renamed at each opening, so they show the names current at that
  // opening rather than those at the build.
  for (const Group& g : kGroups)
    for (const Button& b : g.buttons)
      if (!b.text)
        if (DialogItem* it = Item(KindItem_OnlineFunction(b.kind))) {
          char text[40];
          UserParamName(UserParamIndex_OnlineFill(b.kind), text);
          // The old label is cleared in full before the new name is written.
          std::memset(it->text, 0, sizeof it->text);
          Assign_Strings(it->text, StrIn::C(text));
        }
  Show_ModDialog(&D());
  if (!BringToFront_ModDialog(&D())) {
    OK_Alert("OnlineFunctions: BringToFront failed");
    return;
  }
  // The kind buttons are marked only after the window reaches the front; after an alert they are
  // not marked.
  ShowKind();
}

const OnlineFunction& OldFunction_OnlineFunction() { return oldFunction; }

void Shutdown_OnlineFunction() {
  if (D().open) Shutdown_ModDialog(&D());
  isNewFunction = false;
}

void InitModule_OnlineFunction() {
  // The record is cleared only while no window is open. The snapshot is reset either way.
  if (!D().open) ClearRecord_ModDialogUt(D());
  oldFunction = OnlineFunction{};
  isNewFunction = false;
  SetFunctionKind_OnlineHooks = SetFunctionKind_OnlineFunction;
}
