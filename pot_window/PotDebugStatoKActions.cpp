// The actions of the Stato K service block: head EEPROM with the serial
// number entry, pre-amplifier test and switch, voltage and noise tests,
// register access by address and by name, scale and state files, the cell
// delay, the Notebook line; and the automatic offset, gain, CMR and zero
// adjustments.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier_front/PotDialog.h"
#include "core/Encode.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "measure/StatoMeasure.h"
#include "numerics/BinSearch.h"
#include "numerics/MinSearch.h"
#include "pot_window/PotCalib.h"
#include "pot_window/PotDebugStatoK.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/PotFiles.h"
#include "potentiostat/stato_k/StKEEPROM.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "dialogs/ModDialogTools.h"
#include "records/StatoTypes.h"
#include "core/Decode.h"
#include "core/Hooks.h"

// Every adjustment below measures through Measure_PotDebugStatoK, never through the library
// procedures directly. It starts as a copy of these defaults, so replacing one of its members
// changes what the status check, gain, CMR and offset searches call.
const MeasureProcs_PotDebugStatoK DefaultMeasure_PotDebugStatoK = {Status_Tanq, Gain_StatoMeasure, CMR_StatoMeasure,
                                                                   AdjustOffset_StatoMeasure};
MeasureProcs_PotDebugStatoK Measure_PotDebugStatoK = DefaultMeasure_PotDebugStatoK;

namespace {

StatoState& St() { return State_StatoTypes; }
StatoKScale& Sc() { return Scale_StKScale; }

void Line(const std::string& s) { WriteLine_Hooks(s.c_str()); }
// Besides logging, the failure sets CalibError_PotDebugStatoK, which a calibration run passes to
// StatoK_PotCalib, so any failed adjustment is seen by that run.
void Fail(const std::string& s) {
  Line(s);
  CalibError_PotDebugStatoK = true;
}
// Pads the engineering text on the left up to width and never cuts a longer text; a 4-character
// text with width 8 gets 4 leading blanks.
std::string Eng(double v, int32_t width, int32_t numberWidth) {
  char text[81] = {};
  Engineering_Decode(v, text, numberWidth);
  std::string t = text;
  if (static_cast<int32_t>(t.size()) < width) t.insert(0, static_cast<size_t>(width) - t.size(), ' ');
  return t;
}
// printf width w with d decimals; Fixed(1.5, 7, 3) gives "  1.500", and a wider number simply
// takes more room.
std::string Fixed(double v, int w, int d) {
  char b[64];
  std::snprintf(b, sizeof b, "%*.*f", w, d, v);
  return b;
}

// The present value, maximum and execute procedure of a value field.
struct Field {
  int32_t item;
  // The item's value pointer is read as a 16-bit integer, so a Field only works on an item bound
  // to an int16_t-sized variable.
  int16_t& value() const { return *static_cast<int16_t*>(Item_PotDebugStatoK(item).value); }
  // The drag maximum is stored as a double; it is rounded here so it can serve as the upper DAC
  // limit of a search.
  int32_t max() const { return static_cast<int32_t>(std::lround(Item_PotDebugStatoK(item).maximum)); }
  void send() const {
    // The execute procedure is optional; the item is redrawn whether or not one exists.
    if (DialogProc p = Item_PotDebugStatoK(item).executeProc) p();
    RedrawItem_PotDebugStatoK(item);
  }
};

// The field the adjustment drives: its update procedure binds it to the
// entry of the present range first.
Field Target(int32_t item) {
  // The update procedure must run before value() is read, otherwise the field could still point at
  // the entry of a previous range.
  if (DialogProc up = Item_PotDebugStatoK(item).updateProc) up();
  return Field{item};
}

// A list item keeps its selected entry index in the byte of its own value; the adjustments use it
// to pick a target table slot.
uint8_t Entry(int32_t item) { return Item_PotDebugStatoK(item).ownValue.byte; }

// A status of 0 is treated as "no interface", and every automatic adjustment returns at once in
// that case.
bool Closed() { return Measure_PotDebugStatoK.status() == 0; }

// The field of the running offset search; AdjustOffset_StatoMeasure calls
// the apply procedure without arguments.
int32_t offsetItem = 0;
// offsetItem must be set before adjustOffset is called, because this callback reads it to know
// which field to send.
void ApplyOffset() { Field{offsetItem}.send(); }

// Set for the whole of CalibrateStatoK_PotDebugStatoK and cleared only at its end, so a second
// call during a run is refused.
bool calibrationRuns = false;

}  // namespace

// ---- head EEPROM ---------------------------------------------------------------------------------

void ReadEEPROM_PotDebugStatoK() {
  // With the ring amplifier (channel 1) active, the head EEPROM is read with amplifier 0 selected
  // and channel 1 is restored afterwards.
  const bool ring = St().ActiveChannel == 1;
  if (ring) SetActiveAmpl_StKPanel(0);
  ReadVersion_StKEEPROM(EEPROMStr_PotDebugStatoK);
  WriteLine_Hooks(EEPROMStr_PotDebugStatoK);
  // During a calibration the text only goes to the log line; a message box appears only outside
  // calibration.
  if (!Calibrating_PotDebugStatoK) OK_Alert(EEPROMStr_PotDebugStatoK);
  if (ring) SetActiveAmpl_StKPanel(1);
  UpdateInfo_PotMenus();
}

bool InputSerialNumber_PotDebugStatoK(char* serial, int32_t serialHigh, char& version) {
  // An unknown or empty version letter is replaced with 'A' before the dialog shows it.
  if (!KnownVersion_StKPanel(version)) version = 'A';
  char serialText[41], letterText[41];
  std::snprintf(serialText, sizeof serialText, "%s", serial);
  // accepted holds the last letter confirmed with YES; a rejected letter is replaced by it on the
  // next pass of the dialog.
  char accepted = version;
  for (;;) {
    std::snprintf(letterText, sizeof letterText, "%c", accepted);
    if (!Edit2Strings_Alert(StrIn::C("Serial Number:"), serialText, StrIn::C("Board Version:"), letterText)) {
      WriteLine_Hooks("Writing to EEPROM aborted.");
      return false;
    }
    // A serial number left with OK stays in the record even when a later
    // pass is cancelled.
    std::snprintf(serial, static_cast<size_t>(serialHigh) + 1, "%s", serialText);
    // Lower-case input is accepted: "b" becomes "B" before the check against the known versions.
    letterText[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letterText[0])));
    // The letter must be exactly one character and known to the panel; otherwise the dialog
    // repeats with the last accepted letter.
    if (std::strlen(letterText) != 1 || !KnownVersion_StKPanel(letterText[0])) {
      Beep_Alert();
      OK_Alert(StrIn::C((std::string("Board Version must be ONE character (") + KnownVersions_StKPanel + ") !").c_str()));
      continue;
    }
    const std::string ask = std::string("Is this Board version correct: \"") + letterText[0] + "\" ?";
    // Choice 3 is the YES button; any other answer repeats the dialog with the texts already
    // entered.
    if (Choice_Alert(StrIn::C(ask.c_str()), StrIn::C(""), StrIn::C("NO"), StrIn::C("YES"), 3) != 3) continue;
    accepted = letterText[0];
    version = accepted;
    // Exactly 6 characters are needed; "12345" and "1234567" are both refused before any parsing.
    if (std::strlen(serialText) != 6) {
      Beep_Alert();
      OK_Alert(StrIn::C("Serial number must have 6 digits!"));
      continue;
    }
    int32_t n = 0;
    // Only a result of -1 from Integer_Encode counts as a fully parsed number here; anything else
    // is refused as containing non-digits.
    if (Integer_Encode(StrIn::C(serialText), n) != -1) {
      Beep_Alert();
      OK_Alert(StrIn::C("Illegal Serial number (digits ONLY, please)!"));
      continue;
    }
    // Values below 1 are refused, zero included, so "000000" fails here even though its message
    // speaks of negative numbers.
    if (n < 1) {
      Beep_Alert();
      OK_Alert(StrIn::C("Serial number cannot be negative !"));
      continue;
    }
    const std::string ask2 = std::string("Is this Serial number correct: \"") + serialText + "\" ?";
    // Only this YES ends the loop with true; the serial and letter were already written to the
    // caller's variables above.
    if (Choice_Alert(StrIn::C(ask2.c_str()), StrIn::C(""), StrIn::C("NO"), StrIn::C("YES"), 3) == 3) return true;
  }
}

void WriteEEPROM_PotDebugStatoK() {
  const bool ring = St().ActiveChannel == 1;
  if (ring) SetActiveAmpl_StKPanel(0);
  ReadSerialString_StKPanel();
  // serialHigh is the buffer size minus one, so the snprintf in InputSerialNumber gets the full
  // buffer size as its limit.
  if (InputSerialNumber_PotDebugStatoK(Sc().SerialNumber, sizeof(Sc().SerialNumber) - 1, Sc().BoardVersion)) {
    char v[8];
    // The EEPROM text is the 6 serial characters followed by the version letter, for example
    // "123456" and 'B' give "123456B".
    std::memcpy(v, Sc().SerialNumber, 6);
    v[6] = Sc().BoardVersion;
    v[7] = 0;
    std::snprintf(EEPROMStr_PotDebugStatoK, sizeof EEPROMStr_PotDebugStatoK, "%s", v);
    // The default answer is Yes when the head reports EEPROM version 2.
    const bool large = YesNo_Alert(StrIn::C("To large EEPROM?"), St().K.EEPROMVersion == 2);
    // A failed write only sets the error flag; the read-back below still runs and shows what the
    // head holds.
    if (!WriteVersion_StKEEPROM(StrIn::C(EEPROMStr_PotDebugStatoK), large)) CalibError_PotDebugStatoK = true;
    // Shows what the head now holds (it switches channels itself).
    ReadEEPROM_PotDebugStatoK();
  }
  // ring was sampled before the write, so the channel that was active on entry is restored.
  if (ring) SetActiveAmpl_StKPanel(1);
  UpdateInfo_PotMenus();
}

// ---- tests ------------------------------------------------------------------------------------------

void ShowVolt_PotDebugStatoK(StrIn text, double volts) {
  // text.s may lack a terminator; strnlen stops at high+1 characters. "HV:" with 5.0 gives "HV:
  // 5.000 V.".
  const std::string line = std::string(text.s, strnlen(text.s, static_cast<size_t>(text.high) + 1)) +
                           Fixed(volts, 7, 3) + " V.";
  Line(line);
  if (!Calibrating_PotDebugStatoK) OK_Alert(StrIn::C(line.c_str()));
}

void TestExtPreAmpActive_PotDebugStatoK() {
  double volts = 0;
  if (St().ActiveChannel == 1) {
    // Mux channel 5 is checked against the -7 to -4 V window, but only the measured volts are
    // shown; the ring amplifier uses its own mux.
    RingMuxChannelIsHigh_StKPanel(5, -7.0, -4.0, volts);
    ShowVolt_PotDebugStatoK(StrIn::C("Volts on R-mux-R_ExtPreON:"), volts);
  } else {
    MuxChannelIsHigh_StKPanel(5, -7.0, -4.0, volts);
    ShowVolt_PotDebugStatoK(StrIn::C("Volts on mux-ExtPreON:"), volts);
  }
}

void HVTest_PotDebugStatoK() {
  double volts = 0;
  // Mux channel 10 is checked against a 4 to 6 V window; only the voltage is reported.
  MuxChannelIsHigh_StKPanel(10, 4.0, 6.0, volts);
  ShowVolt_PotDebugStatoK(StrIn::C("High Voltage Test:"), volts);
}

void NoiseTest_PotDebugStatoK() {
  Line("noise [rms]:" + Eng(Noise_StatoMeasure(), 8, 7));
}

void SetExtPreAmpActive_PotDebugStatoK() {
  // Nothing is sent while the selection mode is 1.
  if (ActiveSelectionMode_ModDialogTools == 1) return;
  // When the pre-amplifier is switched on but not detected, its mux voltage is shown and the user
  // chooses; answering No turns both the present and on flags off.
  if (St().K.PreAmplifierOn && !GetExternalPreAmplifierPresent_StKPanel()) {
    TestExtPreAmpActive_PotDebugStatoK();
    const bool force = YesNo_Alert(StrIn::C("Force External Pre-Amplifier to ON ?"), false);
    St().K.PreAmplifierPresent = force;
    St().K.PreAmplifierOn = force;
  }
  // The switch is sent even when nothing changed, and the current range is re-activated so it
  // takes the pre-amplifier state into account.
  SetExternalPreAmplifier_StKPanel(St().K.PreAmplifierOn);
  ActivateCurrentRange_PotDialog();
  RedrawWindow_PotDebugStatoK();
}

// ---- registers ----------------------------------------------------------------------------------------

namespace {
int32_t Address() {
  // Item 237 holds the register address; it is clamped, so -3 gives 0 and any value at or above
  // kRegisters_StKSet gives the last register.
  const int32_t a = Item_PotDebugStatoK(237).ownValue.shortInt;
  return a < 0 ? 0 : a >= kRegisters_StKSet ? kRegisters_StKSet - 1 : a;
}
std::string Name(int32_t a, bool noBlanks) {
  char n[16];
  IC_Name_StKSet(static_cast<uint32_t>(a), n);
  std::string s = n;
  // With noBlanks, all spaces are removed, so a name such as "DAC 3" is matched as "DAC3".
  if (noBlanks) s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}
}  // namespace

void SetSwitchAddress_PotDebugStatoK() {
  const int32_t a = Address();
  // Item 239 is re-bound to the register's own switch-state word, so editing it changes
  // SwitchState_StKSet[a] directly.
  Item_PotDebugStatoK(239).value = &SwitchState_StKSet[a];
  std::snprintf(Item_PotDebugStatoK(236).text, sizeof(DialogItem::text), "%s", Name(a, false).c_str());
  RedrawItem_PotDebugStatoK(236);
  RedrawItem_PotDebugStatoK(239);
}

void SendSwitch_PotDebugStatoK() {
  // Only selection mode 3 sends to the hardware.
  if (ActiveSelectionMode_ModDialogTools != 3) return;
  const int32_t a = Address();
  uint16_t& v = SwitchState_StKSet[a];
  // The clamp writes back into the stored word, so the field shows the value actually sent: kind 0
  // is capped at 255, kind 1 at 4095, kind 2 at 15, and kind 3 is sent unclamped.
  switch (IC_Kind_StKSet(static_cast<uint32_t>(a))) {
    case 0:
      if (v > 255) v = 255;
      SendDAC8_StKSet(static_cast<uint16_t>(a), v);
      break;
    case 1:
      if (v > 4095) v = 4095;
      SendDAC12_StKSet(static_cast<uint16_t>(a), v);
      break;
    case 2:
      if (v > 15) v = 15;
      SendSwitchValue_StKSet(static_cast<uint16_t>(a));
      break;
    case 3: SendSwitchValue_StKSet(static_cast<uint16_t>(a)); break;
    default: WriteAlertLine_Hooks("unknown IC address"); break;
  }
  // The cache is flushed after every kind, the unknown-address case included.
  FlushCache_VelnorBoards();
  RedrawItem_PotDebugStatoK(239);
}

// The match ignores case and needs equal length; spaces are removed from register names but not
// from the entry. The first matching address wins, and it is written to item 237 before the fields
// are re-bound.
bool FindIC_PotDebugStatoK(StrIn name) {
  const std::string want(name.s, strnlen(name.s, static_cast<size_t>(name.high) + 1));
  for (int32_t a = 0; a < kRegisters_StKSet; ++a) {
    const std::string n = Name(a, true);
    if (n.size() != want.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(n[i])) == std::tolower(static_cast<unsigned char>(want[i]));
    if (!same) continue;
    Item_PotDebugStatoK(237).ownValue.shortInt = static_cast<int16_t>(a);
    SetSwitchAddress_PotDebugStatoK();
    RedrawItem_PotDebugStatoK(237);
    return true;
  }
  return false;
}

void SetSwitchAddressByName_PotDebugStatoK() {
  char name[33];
  // The dialog starts from the present register's name without blanks.
  std::snprintf(name, sizeof name, "%s", Name(Address(), true).c_str());
  if (!EditString_Alert(StrIn::C("IC-Name:"), name)) return;
  bool found = FindIC_PotDebugStatoK(StrIn::C(name));
  const size_t n = std::strlen(name);
  if (!found && n > 0) {
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n - 1])));
    // If the name is not found and does not end in A or B, an "a" is appended and the search runs
    // again: "DAC3" retries as "DAC3a", while "DAC3b" is not retried.
    if (last != 'A' && last != 'B') found = FindIC_PotDebugStatoK(StrIn::C((std::string(name) + "a").c_str()));
  }
  if (!found) OK_Alert(StrIn::C((std::string("Not found: \"") + name + "\"").c_str()));
}

// ---- files ------------------------------------------------------------------------------------------

void CopyScaleFile_PotDebugStatoK() {
  // Either way the channel-0 scale ends up in both slots. On channel 0 the live scale is stored
  // first; on channel 1 the live scale is overwritten by slot 0.
  if (St().ActiveChannel == 0) {
    Scales_StKScale[0] = Scale_StKScale;
    Scales_StKScale[1] = Scales_StKScale[0];
  } else {
    Scales_StKScale[1] = Scales_StKScale[0];
    Scale_StKScale = Scales_StKScale[0];
  }
  RedrawWindow_PotDebugStatoK();
}

void LoadScaleFile_PotDebugStatoK() {
  // A failed or cancelled load offers the defaults, and the dialog is reset in every case.
  if (!AskAndLoadScaleFile_PotFiles() && YesNo_Alert(StrIn::C("Set scale to default values?"), false))
    LoadDefaults_StKScale();
  DoReset_PotDialog();
}
void SaveScaleFile_PotDebugStatoK() { AskAndSaveScaleFile_PotFiles(false); }
void LoadStateFile_PotDebugStatoK() {
  // The dialog is reset only when a state file was actually loaded.
  if (AskAndLoadStateFile_PotFiles()) DoReset_PotDialog();
}
void SaveStateFile_PotDebugStatoK() { AskAndSaveStateFile_PotFiles(); }

void SetCellDelay_PotDebugStatoK() {
  const double v = Real_Alert(StrIn::C("Cell Activatation Delay:"), CellActivateDelay_StatoTypes);
  // A non-finite answer leaves the delay unchanged.
  if (std::isfinite(v)) CellActivateDelay_StatoTypes = v;
}

void NotebookWrite_PotDebugStatoK() { WriteLine_Hooks(TextWriteBuffer_PotDebugStatoK); }

// ---- automatic adjustments -----------------------------------------------------------------------------

void DoAutoOffset_PotDebugStatoK() {
  if (Closed()) return;
  // Indexed by the selected entry of list 163; a 0 entry means no offset field, so for example
  // entry 8 does nothing and entry 2 drives field 194.
  static const int32_t targets[14] = {196, 198, 194, 200, 202, 218, 226, 228, 0, 220, 204, 0, 230, 232};
  const uint8_t e = Entry(163);
  if (e >= 14 || targets[e] == 0) return;
  const Field f = Target(targets[e]);
  offsetItem = f.item;
  // The 16-bit field value is handed to the search as an unsigned DAC word, so the search writes
  // its result straight into the bound variable.
  auto& dac = reinterpret_cast<uint16_t&>(f.value());
  // The search gets the field's maximum as its DAC limit and the checkbox of item 162 as its last
  // argument; it calls ApplyOffset to send each trial value.
  if (!Measure_PotDebugStatoK.adjustOffset(dac, AutoOffsetAdc_PotDebugStatoK, ApplyOffset, f.max(),
                                 Item_PotDebugStatoK(162).ownValue.boolean))
    Fail("Error computing AutoOffset");
  RedrawItem_PotDebugStatoK(f.item);
}

// Each measurement chooses amplitude a so that the response is near 0.5: a = |0.5/x|, raised to
// 0.8 when |x| < 1. Tracing x0 = 1, a first becomes 0.5; a gain of 4 gives x = 0.4 with a*x = 0.2,
// so the next pass uses a = 0.8, and x = 0.4 again is accepted.
double AutoGain_PotDebugStatoK(int32_t da, int32_t ad, double x0, double deadline, bool& timedOut) {
  timedOut = false;
  double a = 0, x = x0;
  // The finder may chase a response that never settles; it gives up after
  // 20 measurements or at the search's deadline.
  for (int32_t n = 1;; ++n) {
    if (std::fabs(x) < 1 && a < 0.8)
      a = 0.8;
    else
      a = std::fabs(0.5 / x);
    // x = 0 makes 0.5/x infinite; the amplitude then falls back to 0.8.
    if (!std::isfinite(a)) a = 0.8;
    x = Measure_PotDebugStatoK.gain(da, ad, a) / 10;
    // A result is accepted either at full amplitude with |x| < 1, or when a*x lies in [0.3, 0.7).
    if ((a >= 0.8 && std::fabs(x) < 1) || (std::fabs(a * x) >= 0.3 && std::fabs(a * x) < 0.7)) return x;
    if (n >= 20 || GetTime_RealTime() > deadline) {
      timedOut = true;
      return x;
    }
  }
}

void DoAutoGain_PotDebugStatoK() {
  if (Closed()) return;
  // Indexed by the entry of list 166; entry 1 has no gain field.
  static const int32_t targets[4] = {192, 0, 222, 224};
  const uint8_t e = Entry(166);
  if (e >= 4 || targets[e] == 0) return;
  const Field f = Target(targets[e]);
  // One deadline covers the whole search, and each AutoGain call checks it too, so an inner
  // timeout ends the outer search.
  const double deadline = GetTime_RealTime() + OffsetTimeout_StatoTypes;
  const int32_t m = f.max();
  BinSearchRecord search{};
  // The binary search runs from 0 to the field maximum with a start step of (m+1)/8, for example
  // 512 when m = 4095.
  Init_BinSearch(0, m, (m + 1) / 8, 1, search);
  for (int32_t i = 1;; ++i) {
    int32_t v = f.value();
    bool timedOut = false;
    double g = std::fabs(AutoGain_PotDebugStatoK(St().StimDac, AutoGainAdc_PotDebugStatoK, 1.0, deadline, timedOut));
    // A non-finite gain counts as 0, which is below 1.0.
    if (!std::isfinite(g)) g = 0;
    Next_BinSearch(v, g >= 1.0, search);
    if (!Calibrating_PotDebugStatoK) Line(std::to_string(i) + ": measured gain =" + Fixed(g, 7, 3) + " -> " + std::to_string(v));
    // The new value is sent before Done is tested, so the final search value always reaches the
    // hardware.
    f.value() = static_cast<int16_t>(v);
    f.send();
    if (search.Done) return;
    if (timedOut || GetTime_RealTime() > deadline) {
      Fail("AutoGain failed: timeout");
      return;
    }
    // At most 21 steps run before the search gives up.
    if (i > 20) {
      Fail("AutoGain failed: too many iterations");
      return;
    }
  }
}

void DoAutoCMR_PotDebugStatoK() {
  if (Closed()) return;
  // CMR is only adjusted with the ring amplifier (channel 1) active.
  if (St().ActiveChannel != 1) {
    Fail("Error computing AutoCRC: Ring Ampl. not active");
    return;
  }
  const uint8_t e = Entry(169);
  if (e == 1 && St().CellMode == 2) {
    Fail("Error computing AutoCMR-2: OCP cannot be active");
    return;
  }
  // Equal DACs are refused, because the CMR measurement takes both DAC numbers.
  if (AutoCMRDac1_PotDebugStatoK == AutoCMRDac2_PotDebugStatoK) {
    Fail("Error computing AutoCMR: both Dacs are equal");
    return;
  }
  static const int32_t targets[3] = {186, 188, 190};
  if (e >= 3) return;
  const Field f = Target(targets[e]);
  // The search starts from the field's present value; 0 or a negative value starts it at 1.
  double x = f.value();
  if (x <= 0) x = 1.0;
  MinSearchRecord search{};
  // The minimum search covers 0 to the item's maximum, starting with a step of 32.
  Init_MinSearch(0, Item_PotDebugStatoK(f.item).maximum, 32, 1.0, search);
  for (int32_t i = 1;; ++i) {
    const double m = Measure_PotDebugStatoK.cmr(2, AutoCMRDac1_PotDebugStatoK, AutoCMRDac2_PotDebugStatoK,
                                      AutoCMRAdc_PotDebugStatoK, 1.0);
    // A non-finite CMR reading is entered as 1e300, so the search treats that point as the worst
    // one.
    Next_MinSearch(x, std::isfinite(m) ? m : 1e300, search);
    // The search position is rounded and limited to 0..max before it is stored in the 16-bit
    // field.
    f.value() = static_cast<int16_t>(RoundLimited_ModDialogUt(x, 0, f.max()));
    f.send();
    if (!Calibrating_PotDebugStatoK) {
      Line(std::to_string(i) + ": measured CMR =" + Eng(m, 9, 8) + " -> " + std::to_string(f.value()));
    }
    if (search.Done) return;
    if (i >= 100) {
      Fail("AutoCMR failed: too many iterations.");
      return;
    }
  }
}

void AutoZero_PotDebugStatoK() {
  if (Closed()) return;
  const int32_t p = St().K.PreAmplifierRange;
  if (p < 0 || p > 2) return;
  // Pre-amplifier ranges 0 to 2 each have their own VpOffset word in the scale; that word is
  // adjusted in place.
  auto& dac = reinterpret_cast<uint16_t&>(Sc().Ranges[p].VpOffset);
  // The apply callback takes no arguments, so it re-reads the scale and the present pre-amplifier
  // range to send the VpOffset DAC.
  if (!Measure_PotDebugStatoK.adjustOffset(dac, St().ImonAdc, [] { VpOffsetDac_StKSet(static_cast<uint16_t>(Scale_StKScale.Ranges[State_StatoTypes.K.PreAmplifierRange].VpOffset)); }, 4095, false)) {
    char name[32];
    // The error line names the current range, not the pre-amplifier range that was adjusted.
    DecodeCurrentGain_StKPanel(St().K.CurrentRange, name);
    Fail(std::string("Error computing AutoZero[") + name + "] ");
  }
  RedrawItem_PotDebugStatoK(204);
}

// ---- calibration run ----------------------------------------------------------------------------------

void CalibrateStatoK_PotDebugStatoK() {
  // A run started by a line of a running script would share its flags and
  // folder: refused.
  if (calibrationRuns) {
    Fail("Calibration already running");
    return;
  }
  calibrationRuns = true;
  DialogRecord& d = Dialog_PotBase;
  // Every defined, enabled item of the block is shown during the run.
  for (int32_t i = kFirstItem_PotDebugStatoK; i <= kItems_PotDialog && i <= d.itemCount; ++i)
    if (Defined_PotDebugStatoK(i) && Item_PotDebugStatoK(i).enabled) Item_PotDebugStatoK(i).hidden = false;
  // The run receives the error flag and the calibrating flag by reference; Fail and the message
  // suppression above both depend on them.
  StatoK_PotCalib(CalibError_PotDebugStatoK, Calibrating_PotDebugStatoK);
  const bool debug = Front_PotWindow.debugOn != nullptr && Front_PotWindow.debugOn();
  // After the run the same items are hidden again unless the debug mode of the front window is on.
  for (int32_t i = kFirstItem_PotDebugStatoK; i <= kItems_PotDialog && i <= d.itemCount; ++i)
    if (Defined_PotDebugStatoK(i) && Item_PotDebugStatoK(i).enabled) Item_PotDebugStatoK(i).hidden = !debug;
  if (debug) Update_PotDebugStatoK();
  RedrawWindow_PotDebugStatoK();
  calibrationRuns = false;
}
