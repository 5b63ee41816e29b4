// The digital output and input lines, the DA and AD channels and the serial
// text of the I/O Control window, and the operations through which other
// parts set digital lines and DA channels outside an acquisition.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "acquisition/Digitizer.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "iocontrol/IOControlsPrivate.h"
#include "serial_io/SerialDialog.h"
#include "state/StimBase.h"

namespace iocontrol {
namespace {

DialogRecord& D() { return Dialog_IOControls; }
// Returns null for any item the window does not define, so callers can test for the item and use
// it in one step.
DialogItem* Item(int32_t i) { return Defined(i) ? D().items[i] : nullptr; }

bool Acquiring() { return Services_IOControlHooks.acquiring(); }

// Clamped to 0..15 because the output word has 16 bits. A stored MaxDigOutBit of 20 gives 15, and
// one of -1 gives 0.
int32_t DigOutHigh() { return std::clamp<int32_t>(State_StimBase.MaxDigOutBit, 0, 15); }
int32_t DigInHigh() { return std::clamp<int32_t>(State_StimBase.MaxDigInBit, 0, 15); }

// UpdateDigitals_IOControls stores the word cast to int16_t, and this cast gives the same bits
// back as an unsigned word.
uint16_t OutState() { return static_cast<uint16_t>(DigitalOutState); }

// 0 stays 0, otherwise only the highest set bit remains.
uint16_t GetHighestBit(uint16_t w) {
  if (w == 0) return 0;
  // Starts at bit 15 and shifts right until it meets a set bit. The zero check above keeps the
  // loop from running past bit 0. For example, 0x0506 stops at 0x0400.
  uint16_t bit = 0x8000;
  while (!(w & bit)) bit >>= 1;
  return bit;
}

// A DA channel has a stored holding and a window field only if it is below both the window's kDacs
// and the channel count the hardware layer reports.
bool StoredDac(int32_t n) { return n >= 0 && n < kDacs && n < NumberDacChannels_TanqBase; }

void IllegalDac(int32_t n) {
  WriteLine_Hooks((" ## SetDac: illegal DA-channel: " + std::to_string(n) + " ## ").c_str());
}

// The one path by which the window and SetDigs_IOControls change the
// digital outputs; only the user's bits change.
void DoSetDigs(uint16_t word, bool echo) {
  if (Acquiring()) {
    WriteAlertLine_Hooks("cannot set digital outputs during acquisition! ");
    return;
  }
  // Bits above the user's high bit are taken from the current output state. With LowMask 0x00FF,
  // word 0x1234 and state 0xAB00, the word sent is 0xAB34.
  const uint16_t mask = LowMask_IOControls;
  Services_IOControlHooks.outputDigital(static_cast<uint16_t>((word & mask) | (OutState() & ~mask)));
  // With the window closed the hardware is still set; only the refresh of the fields is skipped.
  if (!D().open) return;
  // The fields are refreshed from OutState rather than from word, so they show the state held
  // after the hook call.
  GetDigOutState();
  if (echo) {
    char bits[20] = "";
    // Both length arguments are the number of output bits in use, from 1 to 16.
    Set16_Decode(DigBits, bits, DigOutHigh() + 1, DigOutHigh() + 1);
    char line[64];
    std::snprintf(line, sizeof line, "digital out:%6d - %s", static_cast<int>(DigWord), bits);
    WriteLine_Hooks(line);
  }
  // The input port is read again after each output change. The acquisition check at the top means
  // ReadDigIn's own refusal cannot trigger here.
  ReadDigIn();
  Redraw(kDigIn);
  Redraw(kDigBits);
  Redraw(kDigWord);
}

// Only the hardware channel count is checked, not kDacs. The value reaches the hardware only if
// the enableTanq hook allows it; otherwise it is dropped without any message.
void OutputDacValue(int32_t n, double v) {
  if (n < 0 || n >= NumberDacChannels_TanqBase) {
    IllegalDac(n);
    return;
  }
  if (Services_IOControlHooks.enableTanq()) SetDacReal_Tanq(n, v);
}

// Changes only the window copy in DacVolts; callers keep Holding in step themselves.
void UpdateDacItem(int32_t n, double v) {
  if (!D().open || !Settings_Setup.ShowDacs || !StoredDac(n)) return;
  DacVolts[n] = v;
  Redraw(kDac0 + n);
}

// ---- item procedures ------------------------------------------------------------

void ClearDigOut() { DoSetDigs(0, true); }

// In one-bit mode the bits already output are removed, which leaves the newly checked box. State
// 0x0004 with boxes 0x0024 gives 0x0020, and unchecking every box gives 0.
void SetDigBitsOut() {
  uint16_t w = DigBits;
  if (Settings_Setup.OneDigBit) w = static_cast<uint16_t>(w & ~OutState());
  DoSetDigs(w, true);
}

// While the word is dragged only the boxes follow it; the word goes out once,
// when the drag ends.
void SetDigWordOut() {
  uint16_t w = static_cast<uint16_t>(DigWord & 0xFFFF);
  if (GetSelectionMode_ModDialog() == 3) {
    // In one-bit mode the word is cut to its highest set bit before output; for example, 6 becomes
    // 4.
    if (Settings_Setup.OneDigBit) w = GetHighestBit(w);
    DigWord = w;
    DoSetDigs(w, true);
  } else {
    // Only the boxes follow the dragged word, and the outputs stay unchanged.
    DigBits = w;
    Redraw(kDigBits);
  }
}

// Switching one-bit mode on reduces a word with several bits to its highest bit. A word with at
// most one bit set is already equal to that result, so no output is made.
void SetSingleBit() {
  if (!Settings_Setup.OneDigBit) return;
  const uint16_t w = GetHighestBit(static_cast<uint16_t>(DigWord & 0xFFFF));
  if (w != static_cast<uint16_t>(DigWord & 0xFFFF)) DoSetDigs(w, true);
}

void DoSetDac() {
  if (Acquiring()) {
    WriteAlertLine_Hooks("cannot set a DAC during acquisition! ");
    return;
  }
  // All DA fields share this procedure, so the channel is taken from whichever field is active.
  const int32_t n = GetActiveItem_ModDialog(&D()) - kDac0;
  // Fields beyond kDacs are ignored without a message. Fields the hardware lacks are reported
  // before the Tracking() test is reached.
  if (n < 0 || n >= kDacs) return;
  if (n >= NumberDacChannels_TanqBase) {
    IllegalDac(n);
    return;
  }
  if (Tracking()) return;
  const double v = DacVolts[n];
  OutputDacValue(n, v);
  DigitizerChannel& c = IO_Digitizer.Dac[n];
  // Holding is kept in scaled units, volts divided by Scale: 0.5 V with Scale 10 gives 0.05. A
  // zero scale stores 0 instead of dividing.
  c.Holding = c.Scale == 0.0 ? 0.0 : v / c.Scale;
  char line[64];
  std::snprintf(line, sizeof line, "DA-%d =%8.3f V. ", static_cast<int>(n), v);
  WriteLine_Hooks(line);
}

// The field shows what the DA can really produce of the channel's holding.
void UpdateDac(int32_t n) {
  if (!StoredDac(n)) return;
  DigitizerChannel& c = IO_Digitizer.Dac[n];
  double h = c.Holding;
  // Non-finite holdings are passed through unchanged. The field then shows Holding times Scale,
  // the reverse of the division in DoSetDac.
  if (std::isfinite(h)) VoltsToDacUnits_Tanq(n, h);
  c.Holding = h;
  DacVolts[n] = c.Holding * c.Scale;
}
// The update procedures take no argument, so each DA field gets its own instance, and the table
// index equals the channel number.
template <int32_t N>
void UpdateDacN() {
  UpdateDac(N);
}
constexpr DialogProc kUpdateDac[kDacs] = {UpdateDacN<0>, UpdateDacN<1>, UpdateDacN<2>, UpdateDacN<3>,
                                          UpdateDacN<4>, UpdateDacN<5>, UpdateDacN<6>, UpdateDacN<7>};

void CheckSerialString() {
  if (!Tracking()) CheckEscapedChars_SerialDialog(Settings_Setup.SerialString);
}
void DoSendSerial() { SendString_SerialDialog(Settings_Setup.SerialString); }
void UpdateSendSerial() {
  // Evaluated each time the item is updated, so the Send button follows the port's open state.
  if (DialogItem* it = Item(kSerialSend)) it->enabled = PortIsOpen_SerialDialog();
}
void ConfigureSerial() { Services_IOControlHooks.configureSerial(); }
void ReadDigInItem() { ReadDigIn(); }

}  // namespace

// Bits above LowMask are dropped, so neither the boxes nor the word ever show lines outside the
// user's range.
void GetDigOutState() {
  if (Tracking()) return;
  DigBits = static_cast<uint16_t>(OutState() & LowMask_IOControls);
  DigWord = DigBits;
}

void ReadDigIn() {
  if (Acquiring()) {
    WriteAlertLine_Hooks("cannot read the digital-in port during acquisition! ");
    return;
  }
  // The result goes into DigitalIn[0], the variable the input field is bound to in
  // BindDigitalAndSerial.
  if (Services_IOControlHooks.enableTanq()) State_StimBase.DigitalIn[0] = ReadDigitalIO_Tanq();
}

void DoUpdateAdc(int32_t n) {
  // ShowAdcs is a bit mask over channels: channel 2 is shown only when bit 2 (value 4) is set.
  if (n < 0 || n >= kAdcs || !((Settings_Setup.ShowAdcs >> n) & 1u) || !Defined(kAdc0 + n)) return;
  const double v = State_StimBase.AdcVolts[n];
  double& last = IO_Digitizer.Adc[n].LastShown;
  // NaN never compares equal, so a NaN on either side forces a redraw. LastShown then records what
  // was drawn.
  if (std::isnan(v) || std::isnan(last) || v != last) {
    Redraw(kAdc0 + n);
    last = v;
  }
}

void UpdateSerialPort() {
  DialogItem* it = Item(kSerialH);
  if (!it) return;
  if (Settings_Setup.SerialOn == 0) {
    Assign_Strings(it->text, "Serial Port");
  } else {
    char name[80] = "";
    GetPortName_SerialDialog(Settings_Setup.SerialOn, name);
    // An empty port name falls back to the generic header text.
    Assign_Strings(it->text, name[0] ? StrIn::C(name) : StrIn("Serial Port"));
  }
}

void DoUpdateLimits() {
  const int32_t in = DigInHigh() + 1;
  const int32_t b = DigOutHigh();
  MaxInDigits_IOControls = in;
  // Mask of the low b+1 bits: b = 7 gives 0x00FF and b = 15 gives 0xFFFF. The unsigned 1u keeps
  // the shift by 16 well defined.
  LowMask_IOControls = static_cast<uint16_t>((1u << (b + 1)) - 1u);
  if (DialogItem* it = Item(kDigIn)) it->digits = static_cast<int16_t>(in);
  if (DialogItem* it = Item(kDigBits)) it->digits = static_cast<int16_t>(b + 1);
  if (DialogItem* it = Item(kDigLabel)) {
    const ProgramSettings& s = Settings_Setup;
    // The shared label is as wide as the wider row when both rows are shown; otherwise it is as
    // wide as the row that is shown.
    it->digits = static_cast<int16_t>(s.ShowDigOut && s.ShowDigIn ? std::max(in, b + 1) : s.ShowDigOut ? b + 1 : in);
  }
  if (Defined(kDigWord)) {
    // The word field is refilled so that its upper bound follows the new mask.
    FillDragField_ModDialogUt(D(), kDigWord, "", Integer_NumberMode, LongInt_ValueType, 6, 6, 1.0, 0.0,
                              LowMask_IOControls, 1.0, false, 0);
  }
  for (int32_t n = 0; n < kDacs; ++n) {
    if (!Defined(kDac0 + n)) continue;
    FillDragField_ModDialogUt(D(), kDac0 + n, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.001, MinOutVolts,
                              MaxOutVolts_TanqBase, 1.0, true, 0);
    // Stored DA values are pulled into the new range. Taking min and max keeps clamp's
    // low-not-above-high precondition even if MinOutVolts exceeds MaxOutVolts_TanqBase.
    DacVolts[n] = std::clamp(DacVolts[n], std::min(MinOutVolts, MaxOutVolts_TanqBase), std::max(MinOutVolts, MaxOutVolts_TanqBase));
  }
  for (int32_t n = 0; n < kAdcs; ++n) {
    // Only ADC items that are currently framed numbers are refilled; items of other kinds are left
    // as they are.
    if (DialogItem* it = Item(kAdc0 + n); it && it->kind == FramedNumber_ItemKind) {
      FillDragField_ModDialogUt(D(), kAdc0 + n, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.001, -kMaxReal,
                                kMaxReal, 1.0, true, 0);
    }
  }
}

void BindDigitalAndSerial() {
  DialogRecord& d = D();
  if (Defined(kDigIn)) {
    FillProcField_ModDialogUt(d, kDigIn, &State_StimBase.DigitalIn[0], ReadDigInItem, nullptr);
    d.items[kDigIn]->executable = false;
  }
  if (Defined(kDigLabel)) {
    d.items[kDigLabel]->drawProc = MultiCheckLabel_ModDialogIcons;
    d.items[kDigLabel]->executable = false;
  }
  if (Defined(kDigClear)) FillProcField_ModDialogUt(d, kDigClear, static_cast<bool*>(nullptr), ClearDigOut, nullptr);
  // DigBits and DigWord both use GetDigOutState as their update procedure, so updating either one
  // restores both.
  if (Defined(kDigBits)) FillProcField_ModDialogUt(d, kDigBits, &DigBits, SetDigBitsOut, GetDigOutState);
  if (Defined(kDigWord)) {
    FillDragField_ModDialogUt(d, kDigWord, "", Integer_NumberMode, LongInt_ValueType, 6, 6, 1.0, 0.0,
                              LowMask_IOControls, 1.0, false, 0);
    FillProcField_ModDialogUt(d, kDigWord, &DigWord, SetDigWordOut, GetDigOutState);
  }
  if (Defined(kDigMode)) {
    FillProcField_ModDialogUt(d, kDigMode, &Settings_Setup.OneDigBit, SetSingleBit, nullptr);
    // Enabled state follows SingleBitEnabled_IOControls, which SetDigMode_IOControls keeps in step
    // later.
    d.items[kDigMode]->enabled = SingleBitEnabled_IOControls;
  }
  for (int32_t n = 0; n < kDacs; ++n) {
    if (!Defined(kDac0 + n)) continue;
    FillDragField_ModDialogUt(d, kDac0 + n, " V", Fixed_NumberMode, LongReal_ValueType, 9, 3, 0.001, MinOutVolts,
                              MaxOutVolts_TanqBase, 1.0, true, 0);
    FillProcField_ModDialogUt(d, kDac0 + n, &DacVolts[n], DoSetDac, kUpdateDac[n]);
  }
  if (Defined(kSerialText)) {
    FillProcField_ModDialogUt(d, kSerialText, static_cast<char*>(Settings_Setup.SerialString), CheckSerialString,
                              nullptr);
    FillEdittextField_ModDialogUt(d, kSerialText, Settings_Setup.SerialString, 79);
  }
  if (Defined(kSerialConfig)) {
    FillProcField_ModDialogUt(d, kSerialConfig, static_cast<bool*>(nullptr), ConfigureSerial, nullptr);
  }
  if (Defined(kSerialSend)) {
    FillProcField_ModDialogUt(d, kSerialSend, static_cast<bool*>(nullptr), DoSendSerial, UpdateSendSerial);
  }
}

}  // namespace iocontrol

using namespace iocontrol;

// Entry point for other modules. Unlike the window's own calls, it writes no console echo.
void SetDigs_IOControls(uint16_t word) {
  InitModule_IOControls();
  DoSetDigs(word, false);
}

void SetDig_IOControls(int32_t bit, bool on) {
  InitModule_IOControls();
  // Bits outside 0..15 or above MaxDigOutBit are ignored. Only this bit changes, and the user mask
  // in DoSetDigs still applies afterwards.
  if (bit < 0 || bit > 15 || bit > State_StimBase.MaxDigOutBit) return;
  uint16_t w = OutState();
  const uint16_t b = static_cast<uint16_t>(1u << bit);
  w = on ? static_cast<uint16_t>(w | b) : static_cast<uint16_t>(w & ~b);
  SetDigs_IOControls(w);
}

void ResetDigs_IOControls() {
  InitModule_IOControls();
  // Sends the stored state again without the acquisition check that DoSetDigs makes.
  Services_IOControlHooks.outputDigital(OutState());
  if (!Dialog_IOControls.open) return;
  GetDigOutState();
  Redraw(kDigBits);
  Redraw(kDigWord);
}

// Records a word that was output elsewhere: no hardware call is made, and only the stored state
// and the fields change.
void UpdateDigitals_IOControls(uint16_t word) {
  InitModule_IOControls();
  DigitalOutState = static_cast<int16_t>(word);
  if (!Dialog_IOControls.open) return;
  GetDigOutState();
  Redraw(kDigBits);
  Redraw(kDigWord);
}

void UpdateDigIn_IOControls(uint16_t word) {
  InitModule_IOControls();
  // With the window closed the input word is not even stored.
  if (!Dialog_IOControls.open) return;
  State_StimBase.DigitalIn[0] = word;
  Redraw(kDigIn);
}

void SetDigMode_IOControls(bool enabled) {
  InitModule_IOControls();
  SingleBitEnabled_IOControls = enabled;
  // Disabling the mode also clears OneDigBit, so one-bit behaviour cannot stay on behind a
  // disabled checkbox. The item is redrawn only when its state really changes.
  if (!enabled) Settings_Setup.OneDigBit = false;
  if (Dialog_IOControls.open && Settings_Setup.ShowDigOut && Defined(kDigMode)) {
    DialogItem& it = *Dialog_IOControls.items[kDigMode];
    if (it.enabled != enabled) {
      it.enabled = enabled;
      Redraw(kDigMode);
    }
  }
}

void CheckTriggerBit_IOControls() {
  InitModule_IOControls();
  const int32_t bit = Settings_Setup.TestTrigBit;
  // Acts only if the trigger bit is one the user has checked in the boxes.
  if (!Dialog_IOControls.open || bit < 0 || bit > 15 || !((DigBits >> bit) & 1u)) return;
  const uint16_t b = static_cast<uint16_t>(1u << bit);
  uint16_t w = OutState();
  // A positive amplitude clears the bit and any other amplitude sets it. If the bit is already in
  // that state nothing happens, and no output call is made.
  if (Settings_Setup.TestTrigAmplitude > 0.0) {
    if (!(w & b)) return;
    w = static_cast<uint16_t>(w & ~b);
  } else {
    if (w & b) return;
    w = static_cast<uint16_t>(w | b);
  }
  DigitalOutState = static_cast<int16_t>(w);
  GetDigOutState();
  Redraw(kDigBits);
  Redraw(kDigWord);
}

void SetDac_IOControls(int32_t channel, double volts) {
  InitModule_IOControls();
  // The same number is output as volts and stored as Holding, so the field shows it multiplied by
  // Scale.
  OutputDacValue(channel, volts);
  ScaleAndUpdateDac_IOControls(channel, volts);
}

void SetDacWithScaleOption_IOControls(int32_t channel, double value, bool scaled) {
  InitModule_IOControls();
  double holding = 0.0, volts = value;
  // Channels outside 0..kDacs-1 use a scale of 1.
  const double scale = channel >= 0 && channel < kDacs ? IO_Digitizer.Dac[channel].Scale : 1.0;
  // When scaled is true, value is a holding: with Scale 20, a value of 0.05 outputs 1 V. When it
  // is false, value is volts and holding becomes value/Scale, or 0 for a zero scale.
  if (scaled) {
    holding = value;
    volts = value * scale;
  } else {
    holding = scale == 0.0 ? 0.0 : value / scale;
  }
  if (StoredDac(channel)) IO_Digitizer.Dac[channel].Holding = holding;
  OutputDacValue(channel, volts);
  UpdateDacItem(channel, volts);
}

void ScaleAndUpdateDac_IOControls(int32_t channel, double value) {
  InitModule_IOControls();
  if (!StoredDac(channel)) return;
  IO_Digitizer.Dac[channel].Holding = value;
  if (Settings_Setup.ShowDacs) UpdateDacItem(channel, value * IO_Digitizer.Dac[channel].Scale);
}

void ResetDacs_IOControls() {
  InitModule_IOControls();
  // Every holding is zeroed but nothing is output; only the fields show 0.
  for (auto& c : IO_Digitizer.Dac) c.Holding = 0.0;
  if (!Dialog_IOControls.open || !Settings_Setup.ShowDacs) return;
  for (int32_t n = 0; n < kDacs; ++n) UpdateDacItem(n, 0.0);
}

void UpdateAdc_IOControls(int32_t channel) {
  InitModule_IOControls();
  if (Dialog_IOControls.open) DoUpdateAdc(channel);
}
