/*
 * Drives the autofocus unit over the motor controller's text line and runs its window. The drag
 * items edit 16-bit shadows of the three integer parameters, and edit the two real parameters
 * directly. Each item's execute proc copies its shadow into Params_SECMAutoFocus and sends one
 * setting line. The calibration buttons send a command and set flags. UpdateStatus_SECMAutoFocus
 * polls the unit's state while the window is shown, and reads SNR/AGC or gain when the state
 * begins with "GL" or "RL". ShadowsFromParams must run whenever the parameters change from
 * outside, or a later setter overwrites them with stale shadows.
 */
#include "secm/control/SECMAutoFocus.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/DialogUt.h"
#include "core/Decode.h"
#include "core/TextFile.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "secm/control/SECMMotors.h"
#include "secm/instrument/SECMGlobal.h"
#include "state/Setup.h"
#include "window/TermIO.h"

DialogRecord Dialog_SECMAutoFocus{};
AutoFocusParams_SECMAutoFocus Params_SECMAutoFocus{};
// Polling starts with step 1 of the calibration and stops in UpdateStatus_SECMAutoFocus; each
// update flag clears itself after its one read.
bool DoPolling_SECMAutoFocus = false, DoUpdateSNR_SECMAutoFocus = false, DoUpdateGain_SECMAutoFocus = false;

namespace {

// Sized one past kItems_SECMAutoFocus so that item numbers 1..29 index it directly.
DialogItem* Items[kItems_SECMAutoFocus + 1];
// What the window edits: the integer parameters as 16-bit values.
int16_t LedIntensity16 = 90, Averaging16 = 5, LoopGain16 = 10;
// Shown values.
char State[9] = "";
// Read-only displays filled by polling: Sum and Error come from the second and third words of the
// status reply.
int16_t Sum = 0, Error = 0;
// Agc, Snr and Gain change only in UpdateSNR and UpdateGain, and are reset to 0 by
// InitModule_SECMAutoFocus.
double Agc = 0, Snr = 0, Gain = 0;
// Bound to the Log Amp Cal switch; it is set when step 1 starts and cleared when polling ends.
bool LogAmpCal = false;

DialogRecord& D() { return Dialog_SECMAutoFocus; }
AutoFocusParams_SECMAutoFocus& P() { return Params_SECMAutoFocus; }

// Polling does nothing while the window is closed, hidden or packed.
bool Shown() { return D().open && D().visible && !D().packed; }
void Redraw(int32_t i) {
  // Skips item slots that FillDialog left of unknown kind, so only created items are redrawn.
  if (D().open && i >= 1 && i <= kItems_SECMAutoFocus && D().items[i]->kind != NotKnown_ItemKind)
    UpdateItem_ModDialog(&D(), i);
}

// Clamps before narrowing, so a configured LedIntensity of 150 becomes 100, and a huge value
// cannot wrap into a negative int16.
int16_t To16(int32_t v, int32_t low, int32_t high) { return int16_t(std::clamp(v, low, high)); }
// The drag items show and edit these shadows, not the parameters, so this must follow any change
// of Params_SECMAutoFocus made outside the window.
void ShadowsFromParams() {
  LedIntensity16 = To16(P().LedIntensity, 0, 100);
  Averaging16 = To16(P().Averaging, 0, 10);
  LoopGain16 = To16(P().LoopGain, 0, 100);
}

// ---- the line to the unit -------------------------------------------------------------

std::string F(double v, int32_t width, int32_t decimals) {
  char text[64] = "";
  // Fixed_Decode writes v as fixed-point text with the given field width and decimals.
  Fixed_Decode(v, text, width, decimals);
  return text;
}

// Every setting and calibration command goes out with the second argument true; queries in Ask use
// false.
void Send(const std::string& command) { Send_String_SECMGlobal(command.c_str(), true); }

// Sends a query and reads its reply separately; demo mode answers demo.
std::string Ask(const char* query, const char* demo) {
  // The reply is received before the demo test, so demo mode still reads and discards a reply
  // before returning the fixed text.
  Send_String_SECMGlobal(query, false);
  char reply[256] = "";
  Rcv_String_SECMGlobal(reply, int32_t(sizeof reply));
  // Forces termination even when the receive fills the whole buffer.
  reply[sizeof reply - 1] = 0;
  if (SECM_Demo_SECMGlobal) return demo;
  return reply;
}

void TrimLeft(std::string& s) {
  const size_t at = s.find_first_not_of(' ');
  // An all-blank string becomes empty.
  s.erase(0, at == std::string::npos ? s.size() : at);
}

// A reply without a number where one is expected shows 0.
double RealOf(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  // end == s means no digits were read. "abc" gives 0, and "inf" or "nan" also give 0 through the
  // isfinite test.
  return end != s && std::isfinite(v) ? v : 0.0;
}
int16_t IntOf(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  // No digits give 0; otherwise the value is clamped to int16, so "70000" shows 32767.
  if (end == s) return 0;
  return int16_t(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

// The number after the first "X=" (after the first character when there
// is none).
double AfterX(std::string reply) {
  TrimLeft(reply);
  const size_t at = reply.find("X=");
  // With "X=" present the text after it is kept, so "X=23.0" gives 23.0. Without it only the first
  // character is dropped, so "A12" gives 12.
  reply.erase(0, at == std::string::npos ? std::min<size_t>(1, reply.size()) : at + 2);
  return RealOf(reply);
}

// The next word of the reply: leading blanks go; a blank after the first
// character ends the word, which is cut from the reply; otherwise the whole
// rest is the word and the reply stays.
std::string Word(std::string& reply, bool& cut) {
  TrimLeft(reply);
  // Example: "LR   55   3" yields "LR" and leaves "   55   3". The last word "3" has no blank
  // after it, so it comes back with cut false and the reply unchanged.
  const size_t blank = reply.find(' ');
  if (blank != std::string::npos && blank > 0) {
    std::string word = reply.substr(0, blank);
    reply.erase(0, blank);
    cut = true;
    return word;
  }
  cut = false;
  return reply;
}

void UpdateSNR() {
  // Runs from polling at a "GL" state only while DoUpdateSNR is set; the demo replies give SNR 6.8
  // and AGC 23.0.
  Snr = RealOf(Ask("EXTRA y?", "6.8"));
  Agc = AfterX(Ask("AL x?", "X=23.0"));
  Redraw(SnrItem_SECMAutoFocus);
  Redraw(AgcItem_SECMAutoFocus);
  DoUpdateSNR_SECMAutoFocus = false;
}

void UpdateGain() {
  // Reads the gain at an "RL" state, then re-enables the Motors window's Autofocus switch, which
  // the end of a calibration disables.
  Gain = AfterX(Ask("LR x?", "X=12.0"));
  Redraw(GainItem_SECMAutoFocus);
  AF_Enable_SECMMotors(true);
  DoUpdateGain_SECMAutoFocus = false;
}

// ---- items ------------------------------------------------------------------------------

void DoLogAmpCalibration() {
  // Step 1 shows the switch on, sends the command, and starts polling with an SNR read pending;
  // the switch clears only when polling stops.
  LogAmpCal = true;
  Redraw(LogAmpCalBtn_SECMAutoFocus);
  Send("LK F=72");
  DoUpdateSNR_SECMAutoFocus = true;
  DoPolling_SECMAutoFocus = true;
}
// Step 2 only sends a command; nothing is read back.
void DoDither() { Send("LK F=102"); }
void DoSetGain() {
  // Step 3: the gain is read at the next "RL" state, which needs polling still running from step
  // 1.
  Send("LK F=67");
  DoUpdateGain_SECMAutoFocus = true;
}

void SendSetting(const std::string& command) {
  Send(command);
  // Each setting is also echoed to the terminal window.
  WriteLine_TermIO(StrIn::C(command.c_str()));
}
void DoSetIntensity() {
  // Copies the edited shadow into the parameters before sending, so the parameter record holds
  // what the unit was sent.
  P().LedIntensity = LedIntensity16;
  SendSetting("UL X=" + F(P().LedIntensity, 8, 1));
}
void DoSetAveraging() {
  P().Averaging = Averaging16;
  SendSetting("RT F=" + F(P().Averaging, 8, 1));
}
void DoSetLoopGain() {
  P().LoopGain = LoopGain16;
  // LoopGain uses a 10-wide field, the others 8.
  SendSetting("LR T=" + F(P().LoopGain, 10, 1));
}
// Aperture and LockRangeLimit are bound to the parameters directly, so there is no shadow to copy.
void DoSetAperture() { SendSetting("LR Y=" + F(P().Aperture, 8, 1)); }
// Sent times 1000 with three decimals, so the default 0.002 goes out as 2.000.
void DoSetLockRange() { SendSetting("LR Z=" + F(1000.0 * P().LockRangeLimit, 12, 3)); }

// ---- the window ----------------------------------------------------------------------------

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, bool macro, uint8_t alignment = Centre_Alignment) {
  // Every item is 13 high; the alignment is set only if the item was actually created.
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), left, bottom, width, 13);
  if (D().items[i]->kind != NotKnown_ItemKind) D().items[i]->alignment = alignment;
}

void FillDialog() {
  // Item 19 is the background text, with its own geometry and style arguments; the other items are
  // placed over it.
  FillItemField_ModDialogUt(D(), 19, Text_ItemKind, "BackItem", false, "AF Calibration", 2, 134, 256, 100, 6, 16,
                            10, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  // These item numbers must match the header's enum, since FillProcs and polling address items by
  // those constants.
  Define(10, FramedText_ItemKind, "LcdStateItem", "", 3, 16, 80, true);
  Define(12, FramedNumber_ItemKind, "LcdSumItem", "", 88, 16, 80, true);
  Define(14, FramedNumber_ItemKind, "LcdErrItem", "", 173, 16, 80, true);
  Define(9, Text_ItemKind, "LcdStateH", "State", 3, 31, 80, true);
  Define(11, Text_ItemKind, "LcdSumH", "Sum", 88, 31, 80, true);
  Define(13, Text_ItemKind, "LcdErrH", "Error", 173, 31, 80, true);
  Define(4, Text_ItemKind, "Step1H", "Step 1 of 3", 3, 71, 70, false, Left_Alignment);
  Define(1, Switch_ItemKind, "LogAmpCalBtn", "Log Amp Cal", 78, 71, 80, false);
  Define(15, Text_ItemKind, "AgcH", "AGC", 163, 71, 40, true, Right_Alignment);
  Define(16, FramedNumber_ItemKind, "AgcItem", "", 208, 71, 45, true);
  Define(17, Text_ItemKind, "SnrH", "SNR", 163, 86, 40, false, Right_Alignment);
  Define(18, FramedNumber_ItemKind, "SnrItem", "", 208, 86, 45, false);
  Define(5, Text_ItemKind, "Step2H", "Step 2 of 3", 3, 106, 70, false, Left_Alignment);
  Define(2, Button_ItemKind, "DitherBtn", "Dither", 78, 106, 80, false);
  Define(6, Text_ItemKind, "Step3H", "Step 3 of 3", 3, 126, 70, false, Left_Alignment);
  Define(3, Button_ItemKind, "SetGainBtn", "Set Gain", 78, 126, 80, false);
  Define(7, Text_ItemKind, "GainItemH", "Gain", 163, 126, 40, false, Right_Alignment);
  Define(8, FramedNumber_ItemKind, "GainItem", "", 208, 126, 45, false);
  Define(20, Text_ItemKind, "LedIntensityH", "LED Intensity", 3, 156, 80, false, Left_Alignment);
  Define(21, Drag_ItemKind, "LedIntensityItem", "", 88, 156, 80, false);
  Define(22, Text_ItemKind, "ApertureH", "Objective NA", 3, 171, 80, false, Left_Alignment);
  Define(23, Drag_ItemKind, "ApertureItem", "", 88, 171, 80, false);
  Define(24, Text_ItemKind, "LoopGainH", "Loop Gain", 3, 186, 80, false, Left_Alignment);
  Define(25, Drag_ItemKind, "LoopGainItem", "", 88, 186, 80, false);
  Define(26, Text_ItemKind, "AveragingH", "Averaging", 3, 201, 80, true, Left_Alignment);
  Define(27, Drag_ItemKind, "AveragingItem", "", 88, 201, 80, true);
  Define(28, Text_ItemKind, "LockRangeH", "Lock Range", 3, 216, 80, true, Left_Alignment);
  Define(29, Drag_ItemKind, "LockRangeItem", "", 88, 216, 80, true);
  SetColors_DialogUt(D(), nullptr);
}

// Nothing happens on activation.
void Activate() {}

// Closing only hides the window and marks it done; the record stays open, so a later
// InitDialog_SECMAutoFocus returns early.
bool HideDialog(int32_t) {
  D().done = true;
  Hide_ModDialog(&D());
  return true;
}

bool BroadcastCall(int32_t message) {
  // Message 2 recolours first; both 1 and 2 then redraw the window if it is open.
  if (message == 2) SetColors_DialogUt(D(), nullptr);
  if ((message == 1 || message == 2) && D().open) Update_ModDialog(&D());
  return true;
}

void FillProcs() {
  DialogRecord& d = D();
  // Every numeric item is formatted through this; readouts get step and range 0.
  auto format = [&d](int32_t i, uint8_t mode, ValueType type, int16_t length, int16_t digits, double step,
                     double low, double high, const char* unit = "", uint8_t zeroText = 0) {
    FillDragField_ModDialogUt(d, i, StrIn::C(unit), mode, type, length, digits, step, low, high, 1, false, zeroText);
  };
  format(LcdSumItem_SECMAutoFocus, Integer_NumberMode, ShortInt_ValueType, 8, 0, 0, 0, 0);
  format(LcdErrItem_SECMAutoFocus, Integer_NumberMode, ShortInt_ValueType, 8, 0, 0, 0, 0);
  for (int32_t i : {AgcItem_SECMAutoFocus, SnrItem_SECMAutoFocus, GainItem_SECMAutoFocus})
    format(i, Fixed_NumberMode, LongReal_ValueType, 6, 1, 0, 0, 0);
  // The drag ranges match the clamps in ShadowsFromParams.
  format(LedIntensityItem_SECMAutoFocus, Integer_NumberMode, ShortInt_ValueType, 8, 0, 1, 0, 100, " %");
  format(ApertureItem_SECMAutoFocus, Fixed_NumberMode, LongReal_ValueType, 8, 2, 0.05, 0.1, 1.4);
  format(LoopGainItem_SECMAutoFocus, Integer_NumberMode, ShortInt_ValueType, 6, 0, 1, 0, 100);
  format(AveragingItem_SECMAutoFocus, Integer_NumberMode, ShortInt_ValueType, 8, 0, 1, 0, 10, "", 1);
  format(LockRangeItem_SECMAutoFocus, Engineering_NumberMode, LongReal_ValueType, 12, 6, 1e-5, 2e-5, 0.002, " m");
  FillEdittextField_ModDialogUt(d, LcdStateItem_SECMAutoFocus, State, 8);
  // Readouts get storage only and the three buttons get only an action; the drag items get both
  // storage and a setter that sends.
  FillProcField_ModDialogUt(d, LcdSumItem_SECMAutoFocus, &Sum, nullptr, nullptr);
  FillProcField_ModDialogUt(d, LcdErrItem_SECMAutoFocus, &Error, nullptr, nullptr);
  FillProcField_ModDialogUt(d, AgcItem_SECMAutoFocus, &Agc, nullptr, nullptr);
  FillProcField_ModDialogUt(d, SnrItem_SECMAutoFocus, &Snr, nullptr, nullptr);
  FillProcField_ModDialogUt(d, GainItem_SECMAutoFocus, &Gain, nullptr, nullptr);
  FillProcField_ModDialogUt(d, LogAmpCalBtn_SECMAutoFocus, &LogAmpCal, DoLogAmpCalibration, nullptr);
  FillProcField_ModDialogUt(d, DitherBtn_SECMAutoFocus, nullptr, DoDither, nullptr);
  FillProcField_ModDialogUt(d, SetGainBtn_SECMAutoFocus, nullptr, DoSetGain, nullptr);
  FillProcField_ModDialogUt(d, LedIntensityItem_SECMAutoFocus, &LedIntensity16, DoSetIntensity, nullptr);
  FillProcField_ModDialogUt(d, ApertureItem_SECMAutoFocus, &P().Aperture, DoSetAperture, nullptr);
  FillProcField_ModDialogUt(d, LoopGainItem_SECMAutoFocus, &LoopGain16, DoSetLoopGain, nullptr);
  FillProcField_ModDialogUt(d, AveragingItem_SECMAutoFocus, &Averaging16, DoSetAveraging, nullptr);
  FillProcField_ModDialogUt(d, LockRangeItem_SECMAutoFocus, &P().LockRangeLimit, DoSetLockRange, nullptr);
  // Keeps every other procedure the record already has and replaces only activate, hide and
  // broadcast.
  SetProcs_ModDialog(&d, d.helpProc, d.itemProc, Activate, d.deactivateProc, d.keyBeforeProc, d.keyUnprocessedProc,
                     d.keyAfterProc, d.updateProc, HideDialog, BroadcastCall, d.executeQueryProc);
}

}  // namespace

void InitModule_SECMAutoFocus() {
  // An open window is closed before its record is cleared.
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
  // Defaults: LED 90, averaging 5, loop gain 10, aperture 1.0, lock range 0.002.
  P() = AutoFocusParams_SECMAutoFocus{90, 5, 10, 1.0, 0.002};
  ShadowsFromParams();
  DoPolling_SECMAutoFocus = DoUpdateSNR_SECMAutoFocus = DoUpdateGain_SECMAutoFocus = false;
  State[0] = 0;
  Sum = Error = 0;
  Agc = Snr = Gain = 0;
  LogAmpCal = false;
}

bool InitDialog_SECMAutoFocus() {
  // Already built, which includes a window closed by the user, since closing only hides it:
  // nothing is rebuilt.
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  ShadowsFromParams();
  const SECMSettings& s = SECMSettings_SECMGlobal;
  // Both coordinates come from the settings only when the saved left is positive; otherwise 6 and
  // 277 are used.
  const int32_t left = s.SECMAutoFocusLeft > 0 ? s.SECMAutoFocusLeft : 6;
  const int32_t top = s.SECMAutoFocusLeft > 0 ? s.SECMAutoFocusTop : 277;
  ClearRecord_ModDialogUt(D());
  // The record is given the bottom edge top + 230 for a 260 by 230 window.
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_SECMAutoFocus, true, true, "Tipmira: AutoFocus",
                                    "SECMAutoFocus", Settings_Setup.DialogFont, Settings_Setup.DialogFontSize,
                                    kItems_SECMAutoFocus, left, top + 230, 260, 230, 900)) {
    OK_Alert("Cannot setup AutoFocus Dialog");
    return false;
  }
  // Failure is also reported when Initialize_ModDialog returns true but leaves the record closed
  // or without items.
  if (!Initialize_ModDialog(&D(), 1, FillDialog, nullptr, true, true, false, false, false, "6") || !D().open ||
      D().items == nullptr) {
    OK_Alert("Cannot initialize AutoFocusDialog");
    return false;
  }
  // Procedures are bound only after the items exist.
  FillProcs();
  StoreAndAlert_ModDialog(&D(), "SECMAutoFocus");
  CheckAllValues_ModDialogUt(D());
  // The window is built even when the settings keep it hidden; polling then waits until it is
  // shown.
  if (s.SECMAutoFocusShow) {
    Show_ModDialog(&D());
    Update_ModDialog(&D());
  }
  return true;
}

void Shutdown_SECMAutoFocus() {
  if (D().open) Shutdown_ModDialog(&D());
}

void AF_Lock_SECMAutoFocus(bool on) {
  // Sends nothing on hardware without a focus axis.
  if (!HW_SECMGlobal.HasFocusAxis) return;
  // Either command is followed by the same second line.
  Send(on ? "LK F=83" : "LK F=85");
  Send("j f+");
}

void UpdateStatus_SECMAutoFocus() {
  // Needs both the shown window and the polling flag; otherwise no query is sent.
  if (!Shown() || !DoPolling_SECMAutoFocus) return;
  std::string reply = Ask("Extra x?", "LR   55   3");
  // An empty reply changes nothing, not even the displays.
  if (reply.empty()) return;
  bool cut = false;
  const std::string first = Word(reply, cut);
  // A one-word reply gives no state, which ends polling below; the state is cut to 8 characters to
  // fit State. The demo reply "LR   55   3" gives state "LR", sum 55 and error 3, and polling goes
  // on.
  std::string state = cut ? first.substr(0, 8) : std::string();
  const std::string sum = Word(reply, cut);
  const std::string error = Word(reply, cut);
  // An empty state, or one beginning with 'I', ends the calibration: polling stops, the switch
  // clears, and the Motors window's autofocus is unlocked and disabled.
  if (state.empty() || state[0] == 'I') {
    DoPolling_SECMAutoFocus = false;
    Beep_Alert();
    LogAmpCal = false;
    Redraw(LogAmpCalBtn_SECMAutoFocus);
    AF_TurnOff_SECMMotors();
    AF_Enable_SECMMotors(false);
  }
  // rfind(x, 0) == 0 is a prefix test; each read happens once because the function it calls clears
  // its flag.
  if (state.rfind("GL", 0) == 0 && DoUpdateSNR_SECMAutoFocus) UpdateSNR();
  if (state.rfind("RL", 0) == 0 && DoUpdateGain_SECMAutoFocus) UpdateGain();
  // The stopping branch above falls through, so the final state is still displayed.
  std::snprintf(State, sizeof State, "%s", state.c_str());
  Sum = IntOf(sum);
  Error = IntOf(error);
  for (int32_t i : {LcdStateItem_SECMAutoFocus, LcdSumItem_SECMAutoFocus, LcdErrItem_SECMAutoFocus}) Redraw(i);
}

void InitFocusSettings_SECMAutoFocus() {
  // The shadows are refreshed first because each setter copies its shadow into the parameters; the
  // net effect also clamps the integer parameters to their item ranges.
  ShadowsFromParams();
  DoSetIntensity();
  DoSetAveraging();
  DoSetLoopGain();
  DoSetAperture();
  DoSetLockRange();
}

bool ProcessSettings_SECMAutoFocus(bool) {
  AutoFocusParams_SECMAutoFocus& p = P();
  // The bool argument is not used; each key is passed together with its field by reference.
  ProcessLongReal_TextFile("SECM_AF_Aperture", p.Aperture);
  ProcessLongReal_TextFile("SECM_AF_LockRangeLimit", p.LockRangeLimit);
  ProcessInt32_TextFile("SECM_AF_Averaging", p.Averaging);
  ProcessInt32_TextFile("SECM_AF_LedIntensity", p.LedIntensity);
  ProcessInt32_TextFile("SECM_AF_LoopGain", p.LoopGain);
  // The shadows follow the values just processed, so the window shows them.
  ShadowsFromParams();
  return true;
}
