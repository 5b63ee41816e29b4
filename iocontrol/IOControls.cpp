// The window of IOControls: its items and their places, the dialog
// procedures, set-up, rebuild, refresh and shutdown.
#include "iocontrol/IOControls.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "core/Hooks.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControlsPrivate.h"
#include "state/StimBase.h"

DialogRecord Dialog_IOControls;
// Indexed from 1 by item number, so slot 0 is never used.
DialogItem* ItemVector_IOControls[kItems_IOControls + 1];
int32_t DialogHeight_IOControls = 300;
int32_t MaxInDigits_IOControls = 16;
uint16_t LowMask_IOControls = 255;
bool SingleBitEnabled_IOControls = true;
int32_t LastIntSolEntry_IOControls = 0;
int32_t LastExtSolEntry_IOControls = 0;

namespace iocontrol {

uint16_t DigBits = 0;
int32_t DigWord = 0;
double DacVolts[kDacs] = {};
uint8_t SolAmpl = 0;
uint8_t IntSolList = 0;
uint8_t ExtSolList = 0;
double GainField = 0.0;

// Refresh_IOControls and SwitchWindow skip their output and switch work while the selection mode
// is 1.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }

// Checks the item array, the range 1..itemCount, a non-null entry and its defined flag, so callers
// may pass the number of any group the settings left out.
bool Defined(int32_t i) {
  const DialogRecord& d = Dialog_IOControls;
  return d.items && i >= 1 && i <= d.itemCount && d.items[i] && d.items[i]->defined;
}

// Does nothing while the window is closed or the item is not defined.
void Redraw(int32_t i) {
  if (Dialog_IOControls.open && Defined(i)) UpdateItem_ModDialog(&Dialog_IOControls, i);
}

bool Edition01() { return ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1; }

// The same program-kind test (0, 1 or 3) picks the larger solution height in
// ComputeHeight_IOControls.
bool InternalSolShown() {
  return Settings_Setup.ShowSol > 0 && (Edition01() || ProgramKind_StimBase == 3);
}

// Clamped to 0..kDacs, so kDac0 + n stays inside the DA item range whatever the board reports.
int32_t UsedDacs() { return std::clamp<int32_t>(NumberDacChannels_TanqBase, 0, kDacs); }

}  // namespace iocontrol

using namespace iocontrol;

namespace {

bool initialized = false;
// Set by FillDialog when the record cannot be initialised. CreateMenuLists then does nothing and
// Initialize_IOControls raises "Cannot setup IODialog".
bool setupFailed = false;

// A command key of one item, kept over a rebuild.
struct SavedKey {
  KeyKind kind;
  uint8_t character;
  uint8_t modifiers;
  bool anyModifier;
  bool frontOnly;
};
// Indexed by item number. An undefined item keeps a zeroed entry, whose zero kind makes the
// restore skip it.
SavedKey SavedKeys[kItems_IOControls + 1];

enum Style { H, HDig, F, B, P, M, M9, Mode };

DialogRecord& D() { return Dialog_IOControls; }

// Starts from x 3, baseline 11, size 10, face 0, which style B keeps. F gives x 6, baseline 9,
// size 9. H and HDig give baseline 12, size 12, face 1, with x 9 or 1. P takes the dialog font
// size from the settings.
void Define(int32_t i, ItemKind kind, const std::string& name, bool macro, const char* text, int32_t left,
            int32_t bottom, int32_t width, int32_t height, Style style) {
  int16_t x = 3, base = 11, size = 10;
  uint8_t face = 0;
  switch (style) {
    case H:
    case HDig:
      x = style == HDig ? 1 : 9;
      base = 12;
      size = 12;
      face = 1;
      break;
    case F:
      x = 6;
      base = 9;
      size = 9;
      break;
    case B:
      break;
    case P:
      size = Settings_Setup.DialogFontSize;
      break;
    case M:
    case M9:
      x = 6;
      size = style == M9 ? 9 : 12;
      break;
    case Mode:
      x = 1;
      break;
  }
  FillItemField_ModDialogUt(D(), i, kind, StrIn::C(name.c_str()), macro, StrIn::C(text), left, bottom, width, height,
                            x, base, size, face, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// Clamps the count to 0..most, then rounds up to rows of four. Six channels give (6+3)/4 = 2 rows;
// none gives 0.
int32_t Rows(int32_t channels, int32_t most) { return (std::clamp<int32_t>(channels, 0, most) + 3) / 4; }

// At most 32, the number of value fields FillProcs binds.
int32_t ShownValues() { return std::clamp<int32_t>(Settings_Setup.ShownValues, 0, 32); }

// Mirrors the window-switch list out of the window and back.
void MoveHideItem(int32_t i, bool show) {
  if (!Defined(i)) return;
  DialogRect& r = D().items[i]->rect;
  // An item counts as hidden when its right edge is at or left of 0. Nothing changes when it is
  // already in the requested state.
  if ((r.right <= 0) == !show) return;
  const int16_t left = r.left;
  // Negating and swapping the edges keeps the width and mirrors the rect about the window's left
  // border.
  r.left = static_cast<int16_t>(-r.right);
  r.right = static_cast<int16_t>(-left);
}

// Lays the groups out top to bottom with a running y, each Define placed by y plus an offset and y
// then advanced by the group's height. These advances parallel the sums in
// ComputeHeight_IOControls, which sized the record first. A layout change to one group needs the
// same change there.
void FillDialog() {
  ProgramSettings& s = Settings_Setup;
  const StimBaseState& st = State_StimBase;
  ClearRecord_ModDialogUt(D());
  // The position is given as left and bottom, as in Define, hence the stored top plus the height.
  setupFailed = !InitializeRecord_ModDialogUt(
      D(), ItemVector_IOControls, kItems_IOControls, true, true, "I/O Control", "IOControl", s.DialogFont,
      s.DialogFontSize, kItems_IOControls, s.IOParamLeft, s.IOParamTop + DialogHeight_IOControls, 239,
      DialogHeight_IOControls, 900);
  if (setupFailed) return;
  const int32_t x0 = 5;
  int32_t y = 1;
  if (!st.NoHardware) {
    if (s.ShowDigIn) {
      Define(kDigInH, Text_ItemKind, "DigInH", false, "Dig-In", x0, y + 25, 230, 22, HDig);
      Define(kDigIn, MultiCheck_ItemKind, "DigIN", false, "", x0 + 53, y + 17, 180, 14, M);
      Define(kDigLabel, MultiCheck_ItemKind, "DigLabel", false, "", x0 + 53, y + 28, 180, 14, M9);
      y += 32;
    }
    if (s.ShowDigOut) {
      // With the input group present, the output heading moves up 9 and kDigLabel stays where the
      // input group put it. Otherwise the label row is defined here, and the output rows move down
      // 9.
      if (s.ShowDigIn) {
        y -= 9;
        Define(kDigOutH, Text_ItemKind, "DigOutH", false, "Dig-Out", x0, y + 36, 230, 34, HDig);
      } else {
        Define(kDigOutH, Text_ItemKind, "DigOutH", false, "Dig-Out", x0, y + 47, 230, 46, HDig);
        Define(kDigLabel, MultiCheck_ItemKind, "DigLabel", false, "", x0 + 53, y + 15, 180, 14, M9);
        y += 9;
      }
      Define(kDigBits, MultiCheck_ItemKind, "DigBitsOUT", true, "", x0 + 53, y + 17, 180, 14, M);
      Define(kDigClear, Button_ItemKind, "DigClear", true, "Clear", x0 + 3, y + 33, 47, 14, B);
      Define(kDigWord, Drag_ItemKind, "DigWordOUT", true, "", x0 + 53, y + 32, 45, 12, F);
      Define(kDigMode, CheckBox_ItemKind, "DigMode", true, "Single Bit", x0 + 115, y + 33, 70, 14, Mode);
      y += 38;
    }
    if (s.ShowDacs) {
      Define(kDacsH, Text_ItemKind, "DacsH", false, "DA-Channels", x0, y + 34, 230, 32, H);
      y += 17;
      int32_t x = x0 + 3;
      // Four fields per row, 56 apart, each new row 14 lower. Channel 5 lands in the second row at
      // x0 + 3 + 56.
      for (int32_t n = 0; n < UsedDacs(); ++n) {
        if (n % 4 == 0) {
          x = x0 + 3;
          y += 14;
        } else {
          x += 56;
        }
        Define(kDac0 + n, Drag_ItemKind, "Dac" + std::to_string(n), true, "", x, y, 54, 12, F);
      }
      y += 6;
    }
    if (s.ShowAdcs != 0) {
      Define(kAdcH, Text_ItemKind, "ADH", false, "AD-Channels", x0, y + 46, 230, 44, H);
      y += 17;
      int32_t x = x0 + 3;
      for (int32_t n = 0; n < std::clamp<int32_t>(NumberAdcChannels_TanqBase, 0, kAdcs); ++n) {
        if (n % 4 == 0) {
          x = x0 + 3;
          y += 13;
        } else {
          x += 56;
        }
        // Bit n of ShowAdcs picks a live number field; an unset bit gives a non-executable "--"
        // text. ShowAdcs = 5 shows AD0 and AD2 only, and FillProcs binds just those.
        const bool shown = (s.ShowAdcs >> n) & 1u;
        Define(kAdc0 + n, shown ? FramedNumber_ItemKind : FramedText_ItemKind, "AD" + std::to_string(n), false,
               shown ? "" : "--", x, y, 55, 12, F);
        D().items[kAdc0 + n]->executable = shown;
      }
      y += 5;
    }
  }
  if (!AmplOnly_StimBase && ShownValues() > 0) {
    // Rows of four values, 26 each, plus 3: five values give 2 rows and h = 55.
    const int32_t h = ((ShownValues() + 3) / 4) * 26 + 3;
    Define(kValuesH, Text_ItemKind, "ValuesH", false, "", x0, y + h + 2, 230, h, H);
    int32_t x = x0 + 3;
    for (int32_t i = 0; i < ShownValues(); ++i) {
      if (i % 4 == 0) {
        x = x0 + 3;
        y += 26;
      } else {
        x += 56;
      }
      char name[33] = {};
      // The settings name is a fixed 32-byte field; copying it into a zeroed 33-byte buffer
      // guarantees the text ends.
      std::memcpy(name, s.ValueName[i], 32);
      Define(kValueName0 + i, Text_ItemKind, "ValueH" + std::to_string(i + 1), false, name, x, y - 13, 54, 12, F);
      Define(kValue0 + i, Drag_ItemKind, "Value" + std::to_string(i + 1), true, "", x, y - 1, 54, 12, F);
    }
    y += 8;
  }
  // Serial, solution and parameter groups need hardware and a program that is not amplifier-only,
  // the same conditions ComputeHeight_IOControls counts them under.
  if (!st.NoHardware && !AmplOnly_StimBase) {
    if (s.SerialOn != 0) {
      Define(kSerialH, Text_ItemKind, "SerialH", false, "Serial Port", x0, y + 34, 230, 32, H);
      Define(kSerialConfig, Button_ItemKind, "SerialConfig", false, "Configure", x0 + 148, y + 18, 80, 14, B);
      Define(kSerialSend, Button_ItemKind, "SerialSend", true, "Send", x0 + 3, y + 31, 47, 14, B);
      Define(kSerialText, EditText_ItemKind, "Serial", true, "", x0 + 53, y + 30, 172, 12, F);
      y += 36;
    }
    if (s.ShowSol > 0) {
      // ShowSol 2 adds the amplifier choice list to the left of the internal number, which is why
      // the internal heading is shortened then.
      const bool ampl = s.ShowSol == 2;
      if (InternalSolShown()) {
        y += 16;
        Define(kIntSol, Drag_ItemKind, "IntSol", true, "", x0 + 112, y, 80, 14, P);
        if (ampl) Define(kSolAmpl, List_ItemKind, "SolAmpl", true, "", x0 + 66, y, 44, 14, P);
        Define(kIntSolH, Text_ItemKind, "IntSolH", false, ampl ? "Internal Sol." : "Internal Solution", x0, y, 111,
               14, P);
        if (s.SolBaseOn) {
          y += 16;
          Define(kIntSolList, List_ItemKind, "IntSolList", true, "", x0 + 3, y, 189, 14, P);
        }
      }
      y += 16;
      Define(kExtSol, Drag_ItemKind, "ExtSol", true, "", x0 + 112, y, 80, 14, P);
      Define(kExtSolH, Text_ItemKind, "ExtSolH", false, InternalSolShown() ? "External Solution" : "Solution", x0, y,
             111, 14, P);
      if (s.SolBaseOn) {
        y += 16;
        Define(kExtSolList, List_ItemKind, "ExtSolList", true, "", x0 + 3, y, 189, 14, P);
      }
    }
    y += 16;
    FillParamFields(x0, y);
  }
  // Defined at a negative left, so the list starts outside the window until MoveHideItem mirrors
  // it in.
  Define(kWindowSwitch, List_ItemKind, "WindowSwitch", true, "", -325, DialogHeight_IOControls - 5, 132, 14, P);
  // Overrides the size that style P set.
  D().items[kWindowSwitch]->size = Settings_Setup.DialogFontSize;
  Services_IOControlHooks.setColors(D());
}

void CreateMenuLists() {
  if (setupFailed) return;
  CreateSolutionLists();
  // The amplifier list exists only when ShowSol is 2 and FillDialog defined kSolAmpl.
  if (Settings_Setup.ShowSol == 2 && Defined(kSolAmpl)) {
    CreateMenuList_ModDialogUt(D(), kSolAmpl, "");
    // One entry per amplifier board, at most the 8 the solution numbers are kept for.
    for (int32_t n = 1; n <= std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8); ++n) {
      // AmplBoards 0 gives the single entry "1. ampl."; 12 gives eight entries.
      AddListItem_ModDialogUt(D(), kSolAmpl, StrIn::C((std::to_string(n) + ". ampl.").c_str()));
    }
  }
  CreateMenuList_ModDialogUt(D(), kWindowSwitch, "");
  // The default service leaves the list empty.
  Services_IOControlHooks.createWindowSwitchList(D(), kWindowSwitch);
}

// ---- dialog procedures ----------------------------------------------------------------

// The digital output and DA items are refused while the interface streams.
bool CheckItems(int32_t item) {
  // DA items are matched by range, whether or not the channel's field was defined.
  const bool output = item == kDigClear || item == kDigBits || item == kDigWord || item == kDigMode ||
                      (item >= kDac0 && item < kDac0 + kDacs);
  if (!output) return false;
  // Returning TRUE refuses the item after one alert. Gap-free is checked before series
  // acquisition, so only one of the two messages appears.
  if (Services_IOControlHooks.isAcquiringGapFree()) {
    WriteAlertLine_Hooks("DA- and AD-functions are NOT allowed during gap-free acquisition!");
    return true;
  }
  if (Services_IOControlHooks.acquiring()) {
    WriteAlertLine_Hooks("Function cannot run while acquiring a Series!");
    return true;
  }
  return false;
}

void Activate() {
  Redraw(kSerialSend);
  Services_IOControlHooks.disableEditMenu();
}

// Closing only hides the window. The record and its items stay for the next showing.
bool HideDialog(int32_t) {
  Hide_ModDialog(&D());
  return true;
}

// Code 1 redraws, 2 recolours only an open window, 3 resets the font, 5 brings the window-switch
// list in and 6 moves it out. Every other code is ignored, and the result is always TRUE.
bool BroadcastCall(int32_t code) {
  switch (code) {
    case 1:
      Update_ModDialog(&D());
      break;
    case 2:
      if (D().open) {
        Services_IOControlHooks.setColors(D());
        Update_ModDialog(&D());
      }
      break;
    case 3:
      Services_IOControlHooks.setFont(D());
      Update_ModDialog(&D());
      break;
    case 5:
      MoveHideItem(kWindowSwitch, true);
      Redraw(kWindowSwitch);
      break;
    case 6:
      MoveHideItem(kWindowSwitch, false);
      Update_ModDialog(&D());
      break;
    default:
      break;
  }
  return true;
}

void SwitchWindow() {
  if (Tracking()) return;
  // Entry 73 of WindowSwitch is the value FillProcs binds to the list item, so this passes the
  // chosen entry.
  Services_IOControlHooks.listSwitch(Settings_Setup.WindowSwitch[73]);
}

// Must run after the window opened, since every binding depends on Defined. AD fields get
// three-decimal volts bound to State_StimBase.AdcVolts[n], and value fields engineering notation
// bound to the settings values. The parameter column is bound before the dialog procedures are
// set.
void FillProcs() {
  ProgramSettings& s = Settings_Setup;
  BindDigitalAndSerial();
  for (int32_t n = 0; n < kAdcs; ++n) {
    if (Defined(kAdc0 + n) && ((s.ShowAdcs >> n) & 1u)) {
      FillDragField_ModDialogUt(D(), kAdc0 + n, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.001, -kMaxReal,
                                kMaxReal, 1.0, true, 0);
      FillProcField_ModDialogUt(D(), kAdc0 + n, &State_StimBase.AdcVolts[n], nullptr, nullptr);
    }
  }
  for (int32_t i = 0; i < 32; ++i) {
    if (!Defined(kValue0 + i)) continue;
    FillDragField_ModDialogUt(D(), kValue0 + i, "", Engineering_NumberMode, LongReal_ValueType, 7, 7, 0.0, -kMaxReal,
                              kMaxReal, 1.0, true, 0);
    FillProcField_ModDialogUt(D(), kValue0 + i, &s.Value[i], nullptr, nullptr);
  }
  if (Defined(kWindowSwitch)) FillProcField_ModDialogUt(D(), kWindowSwitch, &s.WindowSwitch[73], SwitchWindow, nullptr);
  BindParams();
  SetProcs_ModDialog(&D(), CheckItems, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideDialog,
                     BroadcastCall, nullptr);
}

}  // namespace

// Runs once. It brings up the modules it uses, resets the module globals to the start values the
// header names, and clears the record.
void InitModule_IOControls() {
  if (initialized) return;
  initialized = true;
  InitModule_IOControlHooks();
  InitModule_Digitizer();
  InitModule_StimBase();
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  DialogHeight_IOControls = 300;
  MaxInDigits_IOControls = 16;
  LowMask_IOControls = 255;
  SingleBitEnabled_IOControls = true;
  LastIntSolEntry_IOControls = 0;
  LastExtSolEntry_IOControls = 0;
  ClearRecord_ModDialogUt(Dialog_IOControls);
}

// Sums the group heights of the present settings. It also writes the settings: amplifier-only
// clears ShownValues and SerialOn, and no hardware clears SerialOn. It must therefore run before
// FillDialog reads them. With both digital groups shown and six DAs: 38 + 29 + 17 + 14·2 + 6 =
// 118.
int32_t ComputeHeight_IOControls() {
  ProgramSettings& s = Settings_Setup;
  const StimBaseState& st = State_StimBase;
  int32_t h = 0;
  if (!st.NoHardware) {
    h = s.ShowDigIn ? 38 : 6;
    if (s.ShowDigOut) h += s.ShowDigIn ? 29 : 49;
    if (s.ShowDacs) h += 17 + 14 * Rows(NumberDacChannels_TanqBase, kDacs) + 6;
    if (s.ShowAdcs != 0) h += 17 + 13 * Rows(NumberAdcChannels_TanqBase, kAdcs) + 5;
  }
  if (AmplOnly_StimBase) {
    s.ShownValues = 0;
    s.SerialOn = 0;
  } else {
    if (ShownValues() > 0) h += ((ShownValues() + 3) / 4) * 26 + 7;
    if (st.NoHardware) s.SerialOn = 0;
  }
  if (!st.NoHardware && !AmplOnly_StimBase) {
    if (s.SerialOn != 0) h += 36;
    if (s.ShowSol > 0) {
      const bool full = Edition01() || ProgramKind_StimBase == 3;
      h += full ? (s.SolBaseOn ? 64 : 32) : (s.SolBaseOn ? 32 : 16);
    }
    int32_t items[64];
    IOParameter* records[64];
    // Each parameter line is 16 high; ParamLines fills at most the 64 slots given.
    h += 16 * ParamLines(items, records, 64);
  }
  return h;
}

bool Initialize_IOControls() {
  InitModule_IOControls();
  ClearOld_IOControls();
  // An open window is left as it is, so a rebuild must shut it down first.
  if (Dialog_IOControls.open) return true;
  DialogHeight_IOControls = ComputeHeight_IOControls();
  // Cleared before opening because FillDialog, called from inside Initialize_ModDialog, sets it on
  // failure.
  setupFailed = false;
  const bool opened = Initialize_ModDialog(&Dialog_IOControls, 2, FillDialog, CreateMenuLists, false, true, false,
                                           Settings_Setup.IOParamShow, false, "I");
  if (setupFailed) {
    OK_Alert("Cannot setup IODialog");
    return false;
  }
  if (!opened || !Dialog_IOControls.open) {
    OK_Alert("Cannot initialize IODialog");
    return false;
  }
  FillProcs();
  UpdateSerialPort();
  DoUpdateLimits();
  UpdateSolutionMenus_IOControls();
  // In configuration mode 1 the window-switch list is brought into view.
  if (ConfigMode_ModDialogTools == 1) MoveHideItem(kWindowSwitch, true);
  CheckAllValues_ModDialogUt(Dialog_IOControls);
  Update_ModDialog(&Dialog_IOControls);
  StoreAndAlert_ModDialog(&Dialog_IOControls, "IOControl");
  return true;
}

void Shutdown_IOControls() {
  // Nothing to shut down when the module was never initialised.
  if (!initialized) return;
  Shutdown_ModDialog(&Dialog_IOControls);
}

void Recreate_IOControls() {
  InitModule_IOControls();
  if (!Dialog_IOControls.open) return;
  Services_IOControlHooks.blockAsyncUpdates();
  ProgramSettings& s = Settings_Setup;
  // Shown state and position go into the settings, from which Initialize_IOControls and FillDialog
  // reopen the window.
  s.IOParamShow = Dialog_IOControls.showing;
  int32_t left = 0, top = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(Dialog_IOControls, left, top, width, height);
  s.IOParamLeft = static_cast<int16_t>(left);
  s.IOParamTop = static_cast<int16_t>(top);
  for (int32_t i = 1; i <= kItems_IOControls; ++i) {
    SavedKeys[i] = SavedKey{};
    if (!Defined(i)) continue;
    const DialogItem& it = *Dialog_IOControls.items[i];
    // Keys are copied before shutdown; after a successful rebuild, only items defined again and
    // with a nonzero kind get theirs back.
    SavedKeys[i] = SavedKey{it.keyKind, it.keyChar, it.keyModifiers, it.anyModifier, it.keyFrontOnly};
  }
  DialogRecord* front = nullptr;
  // When this window is in front, the oscilloscope service is called before shutdown.
  if (FrontDialog_ModDialog(front) && front == &Dialog_IOControls) Services_IOControlHooks.toOsci();
  Shutdown_ModDialog(&Dialog_IOControls);
  if (Initialize_IOControls()) {
    for (int32_t i = 1; i <= kItems_IOControls; ++i) {
      const SavedKey& k = SavedKeys[i];
      if (k.kind != 0 && Defined(i)) {
        SetCommandKey_ModDialogUt(Dialog_IOControls, i, k.kind, k.character, k.modifiers, k.anyModifier, k.frontOnly);
      }
    }
  }
  UpdateSolutionMenus_IOControls();
  Services_IOControlHooks.restoreAsyncUpdates();
}

void RecreateSerial_IOControls() {
  InitModule_IOControls();
  if (!Dialog_IOControls.open || State_StimBase.NoHardware) return;
  // The group counts as present when kSerialSend is a defined button. A mismatch with SerialOn
  // needs a full rebuild; otherwise only the serial text is renewed.
  const bool present = Defined(kSerialSend) && Dialog_IOControls.items[kSerialSend]->kind == Button_ItemKind;
  if (present != (Settings_Setup.SerialOn != 0)) {
    Recreate_IOControls();
  } else {
    UpdateSerialPort();
    Update_ModDialog(&Dialog_IOControls);
  }
}

void ClearOld_IOControls() {
  InitModule_IOControls();
  // The lowest real but one: no value shown ever equals it.
  const double marker = -DBL_MAX;
  // Every last-shown value gets the marker, so the comparisons in Refresh_IOControls report a
  // change for any real value.
  for (auto& c : IO_Digitizer.Adc) c.LastShown = marker;
  for (auto& c : IO_Digitizer.Dac) c.LastShown = marker;
  ProgramSettings& s = Settings_Setup;
  for (auto& r : s.AdcTheo) r.LastShown = marker;
  for (IOParameter* r : {&s.CSlow, &s.RSeries, &s.GLeak, &s.CellPotential, &s.Temperature, &s.RsValue,
                         &s.PipettePressure, &s.RMSNoise, &s.PipetteResistance, &s.SealResistance, &s.Bandwidth,
                         &s.LockInExtPhase}) {
    r->LastShown = marker;
  }
  for (auto& r : s.UserParam) r.LastShown = marker;
  IO_Digitizer.LastDigIn = -1;
  IO_Digitizer.LastDigOut = -1;
}

namespace {
// TRUE when either side is NaN or the two differ.
bool Differs(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }
}  // namespace

void Refresh_IOControls() {
  InitModule_IOControls();
  if (!Dialog_IOControls.open) return;
  ProgramSettings& s = Settings_Setup;
  StimBaseState& st = State_StimBase;
  // The input word is compared as a 16-bit signed value with the one last drawn.
  if (s.ShowDigIn && static_cast<int16_t>(st.DigitalIn[0]) != IO_Digitizer.LastDigIn) {
    Redraw(kDigIn);
    IO_Digitizer.LastDigIn = static_cast<int16_t>(st.DigitalIn[0]);
  }
  if (s.ShowAdcs != 0) {
    for (int32_t n = 0; n < kAdcs; ++n) DoUpdateAdc(n);
  }
  // Digital outputs, DA fields and the gain are left alone while the selection mode is 1.
  if (!Tracking()) {
    if (s.ShowDigOut) {
      // Reads the present output state into DigBits before the comparison.
      GetDigOutState();
      if (static_cast<int16_t>(DigBits) != IO_Digitizer.LastDigOut) {
        Redraw(kDigBits);
        Redraw(kDigWord);
        IO_Digitizer.LastDigOut = static_cast<int16_t>(DigBits);
      }
    }
    if (s.ShowDacs) {
      for (int32_t n = 0; n < kDacs; ++n) {
        if (!Defined(kDac0 + n)) continue;
        DialogItem& it = *Dialog_IOControls.items[kDac0 + n];
        // A DA field can be edited only while its channel is not a stimulus DA; the change of
        // state is drawn at once.
        const bool enabled = !Services_IOControlHooks.isStimDac(n);
        if (it.enabled != enabled) {
          it.enabled = enabled;
          Redraw(kDac0 + n);
        }
        DigitizerChannel& c = IO_Digitizer.Dac[n];
        if (Differs(c.Holding, c.LastShown)) {
          Redraw(kDac0 + n);
          c.LastShown = c.Holding;
        }
      }
    }
  }
  UpdateSerialPort();
  RefreshParams();
  if (!Tracking()) {
    IOParameter& g = s.IGain;
    if (Differs(g.Value, g.LastShown)) {
      // A changed gain calls the gain service (default UpdateGain_IOControls) and then records it
      // as shown.
      Services_IOControlHooks.updateGain();
      g.LastShown = g.Value;
    }
  }
}

void UpdateAll_IOControls(double interval, bool readAd, bool second, bool third, bool now) {
  InitModule_IOControls();
  // The immediate-pass request is made even when the monitor pass is then skipped for lack of
  // hardware or access.
  if (now) Services_IOControlHooks.monitorNow();
  if (State_StimBase.NoHardware || !Services_IOControlHooks.allowHardwareAccess()) return;
  Services_IOControlHooks.allParameters(interval, readAd, second, third);
}

void UpdateLimits_IOControls() {
  InitModule_IOControls();
  // Nothing happens while the window is closed.
  if (!Dialog_IOControls.open) return;
  DoUpdateLimits();
  Update_ModDialog(&Dialog_IOControls);
}
