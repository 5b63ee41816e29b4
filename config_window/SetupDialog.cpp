// The Configuration window's life: building, activation, the slots, the
// item bindings, the closing checks with the deferred effects, the restart
// questions, storing with a backup of the replaced file, and the title.
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "config/SetupHooks.h"
#include "config/SetupStore.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "iocontrol/IOControls.h"
#include "pgf_editor/PgfFill.h"
#include "datafile/FileIO.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// The one record of the Configuration window. Every helper reaches it through D(), and
// Windows_SetupProcs.setup points at it from a successful Initialize_SetupDialog until
// Shutdown_SetupDialog.
DialogRecord Dialog_SetupDialog;
// Has kItems_SetupDialog + 1 slots, so item numbers 1 to 396 index it directly.
DialogItem* ItemVector_SetupDialogBase[kItems_SetupDialog + 1];
// Picks which AdcTheo record row 152 is bound to. FillProcs_186 reads it once, so a new choice
// takes effect only when the row is bound again.
int32_t SelectedAdcTheo_SetupDialogBase = 0;
// Picks which entry of DacFactors_SetupDialogBase item 245 edits. Like the ADC choice, it is read
// once at binding.
int32_t SelectedDacTheo_SetupDialogBase = 0;
// A working copy of the eight DacTheo scales. Activate_SetupDialog fills it, item 245 edits it,
// and ActivateDacFactors_SetupDialogFill writes it back.
double DacFactors_SetupDialogBase[8] = {};
// Gates the write-back of the DA factors. Activate_SetupDialog clears it, and
// ActivateDacFactors_SetupDialogFill clears it again once it has written the factors back.
bool DacTheoChanged_SetupDialogBase = false;
SetupDialogFlags Flags_SetupDialog{};

// Most entries do nothing. checkTraceKinds is the real CheckTraceKinds_50, isStimDac reports no
// stimulus DA, and chooseSettingsFile reports a cancel, so Save As stores nothing. endProgram only
// raises QuitRequested.
const SetupDialogServices DefaultServices_SetupDialog = {
    [] {}, [] {}, [] {}, CheckTraceKinds_50, [] {}, [] {}, [] {}, [] {}, [] {},
    [](int32_t) { return false; }, [](int32_t, double) {}, [](StrOut) { return false; },
    [] { State_StimBase.QuitRequested = true; }, [] { return false; }, [] {},
};
// A mutable copy of the defaults that later parts overwrite entry by entry. The window calls only
// through this copy.
SetupDialogServices Services_SetupDialog = DefaultServices_SetupDialog;

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
// Becomes TRUE only at the end of a successful Initialize_SetupDialog. Until then
// SetTitle_SetupDialog does nothing.
bool built = false;
// Tells whether oldMenuState holds a saved menu state. It keeps Activate from disabling the menus
// a second time, which would overwrite the saved state. It also keeps the re-enable from running
// without a save, or twice.
bool menuStateIsValid = false;
uint8_t oldMenuState = 0;

// Returns the item only if the window is open, the number lies in 1..itemCount, and the slot is
// filled and defined; otherwise nullptr. All binding helpers go through it, so items a layout left
// out are skipped. Examples are item 5 without the tell-tale file and item 132 when ActiveAmpl is
// not 1.
DialogItem* It(int32_t i) {
  return D().open && i >= 1 && i <= D().itemCount && D().items[i] && D().items[i]->defined ? D().items[i] : nullptr;
}

// The prompt is the caller's sentence followed by LongName_MacEnv and " now:". The result is the
// user's Yes.
bool AskRestart(const char* first) {
  const std::string text = std::string(first) + LongName_MacEnv + " now:";
  return YesNo_Alert(StrIn::C(text.c_str()), true);
}

// Stores on the way to a restart and ends the program.
void StoreAndRestart(bool defaults, bool defaultWindows) {
  // If the old file cannot be kept as a backup, nothing is stored and the program goes on.
  if (!PrepareToStoreSettings_33(defaults)) return;
  // The program ends only after a successful store.
  if (StoreSettings_SetupProcs(defaults, defaultWindows)) Services_SetupDialog.endProgram();
}

// First sets the field's unit, number mode, value type, length, digits, step, range lo..hi and
// factor 1.0. Then binds the variable with its byte size, so edits land directly in the settings
// or working copy. zeroText is passed through unchanged and only WindowScaling sets it.
void Drag(int32_t i, void* variable, std::size_t size, ValueType type, const char* unit, uint8_t mode,
          int16_t length, int16_t digits, double step, double lo, double hi, uint8_t zeroText = 0) {
  if (!It(i)) return;
  FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, length, digits, step, lo, hi, 1.0, false, zeroText);
  FillProcFieldSized_ModDialogUt(D(), i, variable, size, nullptr, nullptr);
}
template <typename T>
void Bind(int32_t i, T* variable, DialogProc proc = nullptr) {
  if (It(i)) FillProcField_ModDialogUt(D(), i, variable, proc, nullptr);
}
// For buttons, which have no variable and run only a procedure.
void Proc(int32_t i, DialogProc proc) {
  if (It(i)) FillProcField_ModDialogUt(D(), i, nullptr, proc, nullptr);
}

// These four setters only raise flags. DoBeforeDone_51 acts on them when the window is left.
void SetRestartMessage_39() { Flags_SetupDialog.restartMessage = true; }
void SetRecreateAmplDial_40() { Flags_SetupDialog.recreateAmplDial = true; }
void SetRecreateIOControls_41() { Flags_SetupDialog.recreateIODialog = true; }
void SetRecreateCtrlDialog_42() { Flags_SetupDialog.recreateCtrlDialog = true; }

void StoreSettings_18() {
  // A failed trace-kind check keeps the settings unstored.
  if (!Services_SetupDialog.checkTraceKinds()) return;
  StoreSettings_SetupProcs(false, false);
  // The title is refreshed because Save As may just have changed SettingsFile_StimBase.
  SetTitle_SetupDialog();
  Update_ModDialog(&D());
}
void StoreAsSettings_160() {
  if (!Services_SetupDialog.checkTraceKinds()) return;
  char path[256] = "";
  // The buffer holds 256 characters and the StrOut is told 255, leaving room for the terminator.
  // On cancel the settings file name stays as it was.
  if (!Services_SetupDialog.chooseSettingsFile(StrOut(path, 255))) return;
  Assign_Strings(SettingsFile_StimBase, StrIn::C(path));
  // The store goes to the newly chosen path and runs the trace-kind check again.
  StoreSettings_18();
}
void DefWindowPos_34() {
  // On Yes the current settings are stored with default window positions, and the program ends.
  if (AskRestart("To reset the positions of all windows, you have to re-start ")) StoreAndRestart(false, true);
}
void DefaultSettings_35() {
  // On Yes the default settings are stored to the home path's file, after a backup of it, and the
  // program ends.
  if (AskRestart("To set all settings back to their default value, you have to re-start "))
    StoreAndRestart(true, false);
}
void ButtonColors() { Services_SetupDialog.selectButtonColors(); }
void LineColors() { Services_SetupDialog.selectLineColors(); }
void Fonts() { Services_SetupDialog.selectFonts(); }
void SwitchToWindow_58() {
  // Acts only when the last selection mode is 3 and the closing checks let the window be left.
  if (LastSelectionMode_ModDialog != 3 || !DoBeforeDone_51()) return;
  const bool frontOnly = D().frontOnly;
  // frontOnly is cleared only for the switch and then restored.
  D().frontOnly = false;
  ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[83]);
  D().frontOnly = frontOnly;
}

void FillProcs_186() {
  ProgramSettings& s = Settings_Setup;
  // The largest float value. It is the range of the parameter rows' stored values.
  const double kMax = 3.402823466385288e38;
  // General.
  Drag(12, &s.ShownTraces, sizeof s.ShownTraces, ShortInt_ValueType, "", Integer_NumberMode, 4, 4, 1, 4, 32);
  Drag(14, &s.ShownListValues, sizeof s.ShownListValues, ShortInt_ValueType, "", Integer_NumberMode, 4, 4, 1, 4, 32);
  // Window scaling runs from -1 to 10 in steps of 0.01, with zeroText set. Item 5 exists only when
  // the tell-tale file is present.
  Drag(5, &s.WindowScaling, sizeof s.WindowScaling, LongReal_ValueType, " x", Fixed_NumberMode, 6, 2, 0.01, -1, 10,
       1);
  Drag(10, &s.NextMaxSamplePoints, sizeof s.NextMaxSamplePoints, LongInt_ValueType, "", Integer_NumberMode, 9, 9, 1,
       16382, 100000000.1);
  Drag(7, &s.MaxStimTraces, sizeof s.MaxStimTraces, Byte_ValueType, "", Integer_NumberMode, 2, 2, 1, 2, 9);
  Drag(8, &s.NextMaxStimPoints, sizeof s.NextMaxStimPoints, LongInt_ValueType, "", Integer_NumberMode, 9, 9, 1,
       16382, 100000000.1);
  Drag(16, &s.MinWaitTime, sizeof s.MinWaitTime, LongReal_ValueType, " s", Engineering_NumberMode, 12, 6, 0.001,
       0.001, 1);
  // Rebinds items 12 and 14 to the variable Drag already gave them (It(i)->value) and adds the
  // restart flag. A new maximum of shown traces or values then ends in the restart question.
  for (int32_t i : {12, 14}) FillProcField_ModDialogUt(D(), i, It(i)->value, SetRestartMessage_39, nullptr);
  Bind(19, &s.BatchCommNoWrite);
  Bind(20, &s.BatchCommAddresses);
  Bind(21, &s.BatchCommTarget);
  // The user name is edited in place, up to 80 characters.
  if (It(23)) FillEdittextField_ModDialogUt(D(), 23, s.Username, 80);
  // Hardware.
  Bind(27, &s.ADBoard);
  Bind(28, &s.ADBoardNo);
  Bind(43, &s.LockInOn);
  Bind(45, &s.SpectroscopyOn);
  Bind(35, &s.SECM);
  Bind(31, &s.SerialOn);
  // The stimulus scale may range from -1 to 1.
  Drag(71, &s.VCStimScale, sizeof s.VCStimScale, LongReal_ValueType, "", Fixed_NumberMode, 8, 3, 0.001, -1, 1);
  // Files.
  Bind(107, &s.StoreOnExit);
  Bind(104, &s.VerifyExit);
  Bind(106, &s.AskForData);
  Bind(105, &s.BreakStore);
  Bind(108, &s.UseBundle);
  Bind(109, &s.SolBaseOn);
  Bind(110, &s.AutoName);
  if (It(111)) FillEdittextField_ModDialogUt(D(), 111, s.NameDescr, 80);
  if (It(113)) FillEdittextField_ModDialogUt(D(), 113, s.StartProtocol, 32);
  Drag(115, &s.NextExpNumber, sizeof s.NextExpNumber, LongInt_ValueType, "", Integer_NumberMode, 9, 9, 1, 1,
       1000000);
  // Display.
  Bind(123, &s.WipeAtStart);
  Drag(135, &s.TimerDigits, sizeof s.TimerDigits, ShortInt_ValueType, "", Integer_NumberMode, 2, 2, 1, 8, 12);
  Drag(138, &s.GridXdigits, sizeof s.GridXdigits, ShortInt_ValueType, "", Integer_NumberMode, 2, 2, 1, 6, 10);
  Drag(139, &s.GridYdigits, sizeof s.GridYdigits, ShortInt_ValueType, "", Integer_NumberMode, 2, 2, 1, 6, 10);
  Drag(141, &s.GraphdX, sizeof s.GraphdX, LongReal_ValueType, "", Fixed_NumberMode, 6, 3, 0.001, 0.001, 1);
  Drag(142, &s.GraphdY, sizeof s.GraphdY, LongReal_ValueType, "", Fixed_NumberMode, 6, 3, 0.001, 0.001, 1);
  // Hiding Control window bars needs that window rebuilt, and hiding amplifier items needs the
  // amplifier window rebuilt, both deferred to DoBeforeDone_51.
  Bind(126, &s.HideCtrlPGF, SetRecreateCtrlDialog_42);
  Bind(127, &s.HideCtrlProt, SetRecreateCtrlDialog_42);
  Bind(131, &s.ShowPgfLeaks, SetRestartMessage_39);
  Bind(133, &s.HideChargeItems, SetRecreateAmplDial_40);
  Bind(134, &s.HideDensityItems, SetRecreateAmplDial_40);
  Bind(132, &s.HideCompItems, SetRecreateAmplDial_40);
  // I/O Control: the parameter rows.
  struct Row {
    int32_t first;
    ChannelParam* record;
  } rows[] = {{148, &s.IGain},       {152, &s.AdcTheo[SelectedAdcTheo_SetupDialogBase]},
              {180, &s.Temperature}, {172, &s.Bandwidth},
              {176, &s.CellPotential}, {236, &s.SealResistance}};
  auto row = [&](int32_t a, ChannelParam* r) {
    Bind(a, &r->Show, SetRecreateIOControls_41);
    Bind(a + 1, &r->Source);
    Drag(a + 2, &r->StoredValue, sizeof r->StoredValue, LongReal_ValueType, "", Engineering_NumberMode, 7, 7, 0,
         -kMax, kMax);
  };
  for (const Row& r : rows) row(r.first, r.record);
  // User parameter k sits in row 192 + 4k, so k = 0 gives 192 and k = 9 gives 228. Its name and
  // unit edits are 256 + 2k and 257 + 2k, for example 274 and 275 for k = 9.
  for (int32_t k = 0; k < 10; ++k) {
    ChannelParam* r = &s.UserParam[k];
    row(192 + 4 * k, r);
    if (It(256 + 2 * k)) {
      FillEdittextField_ModDialogUt(D(), 256 + 2 * k, r->Name, 32);
      // A renamed user parameter changes the I/O Control window, so it asks for that window to be
      // rebuilt.
      It(256 + 2 * k)->executeProc = SetRecreateIOControls_41;
    }
    if (It(257 + 2 * k)) FillEdittextField_ModDialogUt(D(), 257 + 2 * k, r->Unit, 8);
  }
  // Item 245 edits the working copy, not Settings_Setup. ActivateDacFactors_SetupDialogFill
  // carries it over when the window is left.
  Drag(245, &DacFactors_SetupDialogBase[SelectedDacTheo_SetupDialogBase], sizeof(double), LongReal_ValueType, "",
       Engineering_NumberMode, 7, 7, 0, -kMax, kMax);
  Bind(145, &s.ShowSol, SetRecreateIOControls_41);
  Bind(251, &s.ShowDigIn, SetRecreateIOControls_41);
  Bind(252, &s.ShowDigOut, SetRecreateIOControls_41);
  Bind(250, &s.ShowDacs, SetRecreateIOControls_41);
  Bind(247, &s.ShowAdcs);
  // Only the first value name is bound here, at 32 characters.
  if (It(255)) FillEdittextField_ModDialogUt(D(), 255, s.ValueName[0], 32);
  // Trace Assign: the kinds (their procedures are the trace handlers').
  for (int32_t i = 1; i <= 32; ++i) Bind(3 * i + 277, &s.TcKind[i]);
  // Misc.
  Drag(384, &s.OnlineSweeps, sizeof s.OnlineSweeps, LongInt_ValueType, "", Integer_NumberMode, 6, 6, 256, 256,
       102400);
  Drag(385, &s.OnlineResults, sizeof s.OnlineResults, LongInt_ValueType, "", Integer_NumberMode, 4, 4, 1, 8, 1024);
  Bind(380, &s.OnlineExtend);
  Drag(382, &s.OnlineMaxSwp, sizeof s.OnlineMaxSwp, LongInt_ValueType, "", Integer_NumberMode, 9, 9, 1, 1, 10000);
  Drag(387, &s.ScrollRate, sizeof s.ScrollRate, LongReal_ValueType, " s", Engineering_NumberMode, 12, 6, 0.05, 0.05,
       1);
  Bind(389, &s.CompressVectors);
  Bind(390, &s.IncludeAnaHeaders);
  Bind(391, &s.ClearComment);
  // A change of the window-switch choice runs SwitchToWindow_58.
  Bind(395, &s.WindowSwitch[83], SwitchToWindow_58);
  // The buttons of this window.
  Proc(1, StoreSettings_18);
  Proc(2, StoreAsSettings_160);
  Proc(3, DefWindowPos_34);
  Proc(4, DefaultSettings_35);
  Proc(120, ButtonColors);
  Proc(121, LineColors);
  Proc(122, Fonts);
  if (It(395)) {
    It(395)->hidden = true;
    It(395)->immediate = true;  // the window shown already is switched to again
    // The space key works the hidden window-switch list.
    SetCommandKey_ModDialogUt(D(), 395, Character_KeyKind, ' ', 0, true, false);
  }
  // Both multi-check rows get a length of 16, but only row 247 is bound to a variable. Row 248 is
  // made not executable.
  for (int32_t i : {247, 248}) {
    if (!It(i)) continue;
    It(i)->length = 16;
  }
  if (It(248)) It(248)->executable = false;
  // Amplifier, board and board-type choices are enabled only when acquisition is possible.
  const bool hardware = !State_StimBase.NoAcquisition;
  for (int32_t i : {26, 27, 28})
    if (It(i)) It(i)->enabled = hardware;
  // Runs after all bindings above; the kind lists get their procedures there.
  FillHandlers_SetupDialog();
}

// Forces every bound variable into its item's range.
void CheckRanges() {
  for (int32_t i = 1; i <= D().itemCount; ++i) {
    DialogItem* it = It(i);
    // Skips items with no bound variable and items whose value points at the item's own storage.
    // Only variables from the settings or working copies are forced into range.
    if (!it || it->value == nullptr || it->value == &it->ownValue) continue;
    switch (it->kind) {
      case CheckBox_ItemKind: {
        uint8_t* b = static_cast<uint8_t*>(it->value);
        // Any byte above 1 in a Boolean checkbox becomes 1; the other values are left alone.
        if (it->valueType == Boolean_ValueType && *b > 1) *b = 1;
        break;
      }
      case Drag_ItemKind: {
        const double x = ItemValueAsReal_ModDialogUt(*it);
        // The negated test also catches NaN, which then becomes the minimum. Example: ShownTraces
        // 40 is set to 32 by the next branch, and 2 becomes 4.
        if (!(x >= it->minimum)) SetItemValueFromReal_ModDialogUt(*it, it->minimum, false);
        else if (x > it->maximum) SetItemValueFromReal_ModDialogUt(*it, it->maximum, false);
        break;
      }
      case List_ItemKind: {
        uint8_t* b = static_cast<uint8_t*>(it->value);
        // A parameter's source beyond its list reads no input (the
        // potentiostat's monitors are marked so); as 0 it would read AD 0.
        const ChannelParam* r = BlockRecord_SetupDialog(i);
        if (r != nullptr && it->value == &r->Source) break;
        // An index at or beyond the list's count falls back to entry 0. Lists with no entries are
        // left alone.
        if (it->part.list.count > 0 && *b >= it->part.list.count) *b = 0;
        break;
      }
      default:
        break;
    }
  }
}

bool CheckModification_16(int32_t item) {
  DialogItem* it = It(item);
  // Items that are missing, hidden or disabled always pass. Every other item goes through the
  // trace guard.
  if (!it || it->hidden || !it->enabled) return true;
  return TraceGuard_SetupDialog(item);
}

void EventNotProcessed_84(uint8_t& kind, uint8_t& character, uint8_t&) {
  // Only character 27 (Escape) with a nonzero kind is handled. The window is left first, and only
  // then is the Oscilloscope brought forward, if it is shown.
  if (kind == 0 || character != 27) return;
  if (DoBeforeDone_51() && Services_SetupDialog.osciShown()) Services_SetupDialog.osciToFront();
}

// Hiding is allowed only when the closing checks and deferred effects succeed.
bool HideDialog_57(int32_t) { return DoBeforeDone_51(); }

void ResetColors_85() {
  if (!D().open) return;
  SetColors_DialogUt(D(), nullptr);
  Update_ModDialog(&D());
}

bool BroadcastCall_86(int32_t message) {
  // A closed window ignores every message. The call always returns FALSE.
  if (!D().open) return false;
  switch (message) {
    case 1: Update_ModDialog(&D()); break;
    case 2: ResetColors_85(); break;
    case 3: Update_ModDialog(&D()); break;
    // Messages 5 and 6 show and hide the window-switch list (item 395). Message 5 redraws only
    // that item, message 6 the whole window.
    case 5:
      if (It(395)) It(395)->hidden = false;
      UpdateItem_ModDialog(&D(), 395);
      break;
    case 6:
      if (It(395)) It(395)->hidden = true;
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return false;
}

// Adapts Activate_SetupDialog to the procedure slot SetProcs_ModDialog expects.
void ActivateProc() { Activate_SetupDialog(); }

}  // namespace

// Resets the selections, flags and state flags. The record is cleared only when the window is not
// open.
void InitModule_SetupDialog() {
  SelectedAdcTheo_SetupDialogBase = 0;
  SelectedDacTheo_SetupDialogBase = 0;
  DacTheoChanged_SetupDialogBase = false;
  Flags_SetupDialog = SetupDialogFlags{};
  menuStateIsValid = false;
  built = false;
  if (!D().open) ClearRecord_ModDialogUt(D());
}

bool Initialize_SetupDialog() {
  SelectedAdcTheo_SetupDialogBase = 0;
  SelectedDacTheo_SetupDialogBase = 0;
  // The record may fail to be prepared (SetupFailed) or to open. The first case is checked first
  // and gets its own alert.
  const bool opened = InitDialog_SetupDialogFill();
  if (SetupFailed_SetupDialogFill) {
    OK_Alert("Cannot setup Configuration Dialog");
    return false;
  }
  if (!opened) {
    OK_Alert("Cannot initialize Configuration Dialog");
    return false;
  }
  // Registers the record and the VxN list updater only after a successful open.
  Windows_SetupProcs.setup = &D();
  Services_SetupProcs.updateVxNListsSetupDialog = UpdateVxNLists_SetupDialog;
  SetProcs_ModDialog(&D(), CheckModification_16, nullptr, ActivateProc, nullptr, nullptr, EventNotProcessed_84,
                     nullptr, nullptr, HideDialog_57, BroadcastCall_86, nullptr);
  // The bindings need the window open, since It returns nullptr otherwise. CheckRanges then pulls
  // loaded settings into the bound items' ranges before anything is shown.
  FillProcs_186();
  EnableSerial_SetupDialogFill();
  CheckRanges();
  built = true;
  SetTitle_SetupDialog();
  return true;
}

void Shutdown_SetupDialog() {
  if (D().open) Shutdown_ModDialog(&D());
  built = false;
  if (Windows_SetupProcs.setup == &D()) Windows_SetupProcs.setup = nullptr;
}

void TitleFor_SetupDialog(StrIn path, StrOut title) {
  // Paths of at most 48 characters are shown whole. Otherwise the extension is dropped if that
  // leaves at most 48 characters. Failing that, the file name is shown, preceded by its folder
  // when the name is at most 38 characters and the path has a slash past position 0.
  std::string p = path.s;
  std::string shown = p;
  if (p.size() > 48) {
    const std::size_t slash = p.find_last_of('/');
    const std::size_t dot = p.find_last_of('.');
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? p.substr(0, dot) : p;
    if (stem.size() <= 48) {
      shown = stem;
    } else {
      const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
      shown = name;
      if (name.size() <= 38 && slash != std::string::npos && slash != 0) {
        std::string folder = p.substr(0, slash + 1);
        // The folder is kept if it fits in 54 minus the name length, otherwise it is cut. Example:
        // a 20-character name and a 60-character folder; 60 > 34, so the folder becomes its first
        // 28 characters plus ".../", and 32 + 20 = 52 characters are shown.
        if (folder.size() > 54 - name.size()) folder = folder.substr(0, 48 - name.size()) + ".../";
        shown = folder + name;
      }
    }
  }
  std::string t = "Configuration:  " + shown;
  // The prefix adds 16 characters; the whole title is cut to 80.
  if (t.size() > 80) t.resize(80);
  Assign_Strings(title, StrIn::C(t.c_str()));
}

void SetTitle_SetupDialog() {
  if (!built || !D().open) return;
  // 96 characters leave room for the title of at most 80.
  char title[96];
  TitleFor_SetupDialog(SettingsFile_StimBase, title);
  SetTitle_ModDialog(&D(), title);
}

void DisableAllMenus_SetupDialog() {
  // The current menu state is saved in oldMenuState before all menus are disabled.
  DisableAll_ModMenus(oldMenuState, true, true);
  menuStateIsValid = true;
}

void EnableAllMenus_SetupDialog() {
  // Restores the menus only from a saved state, and only once per save.
  if (!menuStateIsValid) return;
  ReEnableAll_ModMenus(oldMenuState, true);
  menuStateIsValid = false;
}

void Activate_SetupDialog() {
  StopTestPulse_Amplifier();
  // The menus are disabled only if no state is saved yet, so a second activation keeps the first
  // saved state.
  if (!menuStateIsValid) DisableAllMenus_SetupDialog();
  // The working DA factors start from the stored scales on each activation.
  for (int32_t i = 0; i < 8; ++i) DacFactors_SetupDialogBase[i] = Settings_Setup.DacTheo[i].Scale;
  DacTheoChanged_SetupDialogBase = false;
  // The rebuild, lookup and trace-mode flags start afresh on each activation. restartMessage and
  // newExpNumber are not cleared here.
  Flags_SetupDialog.recreateIODialog = false;
  Flags_SetupDialog.recreateAmplDial = false;
  Flags_SetupDialog.recreateCtrlDialog = false;
  Flags_SetupDialog.reloadLookupTables = false;
  Flags_SetupDialog.tcModeModified = false;
  ActivateHandlers_SetupDialog();
}

void ShowRestartMessage_48() {
  if (AskRestart("To activate the new setting(s), you have to re-start ")) StoreAndRestart(false, false);
}

bool DoBeforeDone_51() {
  // A failed trace-kind check keeps the window shown and the menus disabled, and returns FALSE.
  if (!Services_SetupDialog.checkTraceKinds()) return false;
  if (D().open) Hide_ModDialog(&D());
  // With Status_ControlDialog at 5, the deferred effects are skipped and their flags stay set.
  if (Status_ControlDialog != 5) {
    SetupDialogFlags& f = Flags_SetupDialog;
    // The restart question comes first. On Yes the settings are stored and the program ends,
    // before any later effect.
    if (f.restartMessage) ShowRestartMessage_48();
    // The effects below run on every leave. Only the flagged ones are guarded, and each flag is
    // cleared before its action.
    ActivateDacFactors_SetupDialogFill();
    Services_SetupDialog.resetSettingsAmplifier();
    ClearOld_IOControls();
    Services_SetupDialog.applyOsciDisplay();
    UpdateVxNLists_PgfFill(true);
    Services_SetupDialog.updateValueListProtFill();
    if (f.reloadLookupTables) {
      Services_SetupDialog.reloadLookupTables();
      f.reloadLookupTables = false;
    }
    if (f.newExpNumber) {
      f.newExpNumber = false;
      SetNewExpNumber_FileIO();
    }
    if (f.recreateIODialog) {
      f.recreateIODialog = false;
      Recreate_IOControls();
    }
    if (f.recreateAmplDial) {
      f.recreateAmplDial = false;
      Services_SetupDialog.recreateAmplDialog();
    }
    if (f.recreateCtrlDialog) {
      f.recreateCtrlDialog = false;
      // A Control window that was never built is built with the new settings.
      if (Dialog_ControlDialog.open) Recreate_ControlDialog();
    }
  }
  // The menus come back on every successful leave, whether or not effects ran.
  EnableAllMenus_SetupDialog();
  return true;
}

bool ExitDialog_SetupDialog() { return DoBeforeDone_51(); }

bool PrepareToStoreSettings_33(bool defaults) {
  // The backup is of the file this store replaces; the store itself
  // writes the new file whole beside it before it takes the old name, so
  // the old contents stay under their own name until then and are kept as
  // a copy under the backup name first.
  const std::string name = defaults ? std::string(Settings_Setup.CommonPath) + LongName_MacEnv + ".set"
                                    : std::string(SettingsFile_StimBase);
  int32_t length = 0;
  // No existing file means there is nothing to keep, and the store may go ahead.
  if (!Lookup_IOFiles(StrIn::C(name.c_str()), length)) return true;
  const std::size_t dot = name.find_last_of('.');
  const std::size_t slash = name.find_last_of('/');
  // The stem keeps the name up to and including the last dot of the file part. Otherwise it is the
  // name plus a dot. Example: "/a/b.set" gives "/a/b.", whose first backup is "/a/b.s00".
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot + 1) : name + ".";
  // n runs 100..199, so n % 100 always prints two digits, "s00" to "s99". The first name not yet
  // present is used.
  for (int32_t n = 100; n <= 199; ++n) {
    char extension[8];
    std::snprintf(extension, sizeof extension, "s%02d", int(n % 100));
    const std::string backup = stem + extension;
    int32_t existing = 0;
    if (Lookup_IOFiles(StrIn::C(backup.c_str()), existing)) continue;
    // One byte more than the file's length is reserved, and count gives the buffer's size to the
    // loader.
    std::vector<char> bytes(std::size_t(length) + 1);
    int32_t count = int32_t(bytes.size());
    bool ok = LoadFile_IOBytes(StrIn::C(name.c_str()), nullptr, count, bytes.data());
    if (ok) ok = SaveFile_IOBytes(StrIn::C(backup.c_str()), nullptr, count, bytes.data());
    // A failed read or write stops the store with an alert.
    if (!ok) {
      IOError_Alert("renaming Configuration file");
      return false;
    }
    return true;
  }
  // All 100 backup names exist, so the store is refused.
  OK_Alert("New Configuration not saved. Could not rename old Configuration file.");
  return false;
}
