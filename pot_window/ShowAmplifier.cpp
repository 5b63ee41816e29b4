/*
 * Turns a potentiostat state record into the text and numbers of the Amplifier State rows, then
 * either builds those rows as items of the Parameters window or lists them as one line of output.
 * Each decoder below writes one row's text from the record; FillRows runs them all and FillLockIn
 * adds the three lock-in rows. The shared table Rows_ShowAmplifier carries labels, units and the
 * defined and enabled flags between the builders and the listing. DefineRows must run before rows
 * are built or listed, so that labels and defined flags match the configured amplifier. All window
 * and output work goes through the replaceable service table Param_ShowAmplifier, whose defaults
 * do nothing.
 */
#include "pot_window/ShowAmplifier.h"

#include <cstring>
#include <vector>

#include "control/CopyToClipboard.h"
#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "daq/TanqBase.h"
#include "pot_window/PotEzeroDialog.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "state/Setup.h"
#include "window/ScrapUtil.h"

// Indexed by the _AmplRow enumeration; InitModule_ShowAmplifier zeroes it before labels and units
// are set.
AmplRow Rows_ShowAmplifier[kRows_AmplRow];
// Window item of each row in enumeration order, so Items_AmplRow[i] belongs to
// Rows_ShowAmplifier[i]; the item numbers are not ascending, so entries must follow the
// enumeration, not numeric order.
const int16_t Items_AmplRow[kRows_AmplRow] = {756, 858, 840, 819, 759, 762, 765, 816, 774, 777, 801, 783, 780,
                                              795, 768, 837, 798, 822, 825, 828, 786, 789, 792, 771, 855, 852};

// Do-nothing services in the member order of ParamServices_ShowAmplifier; lambdas without captures
// convert to the function pointers, flag reads 0, writeToOutput reports success and
// decodeUnformattedReal leaves an empty text.
const ParamServices_ShowAmplifier DefaultParam_ShowAmplifier = {
    [](int32_t, StrIn, StrIn, int32_t, int32_t&) {},
    [](int32_t, StrIn, StrIn, uint8_t, int32_t, int32_t&) {},
    [](int32_t, StrIn, StrIn, int32_t, int32_t) {},
    [](int32_t, StrIn, uint8_t, int32_t, int32_t) {},
    [](int32_t, bool) {},
    [](int32_t) -> uint8_t { return 0; },
    [](int32_t) {},
    [] {},
    [](int32_t, StrIn, bool) {},
    [](int32_t, int32_t, bool) {},
    [] { return true; },
    [](double, StrOut text) { Clear_Strings(text); },
    [](BufferHandle) {},
    [] {},
};
// Starts as a copy of the defaults, so every member can be called before the window installs its
// own.
ParamServices_ShowAmplifier Param_ShowAmplifier = DefaultParam_ShowAmplifier;

namespace {

// Fixed description of one row: its label, the unit shown after numbers, and whether the row shows
// value rather than text.
struct RowDef {
  const char* label;
  const char* unit;
  bool number;
};
// Must stay in enumeration order with exactly kRows_AmplRow entries; rows marked number are the
// ones FillRows and FillLockIn fill through value.
const RowDef kRowDefs[kRows_AmplRow] = {
    {"Amplifier", "", false},       {"Serial Number", "", false},   {"Calibration", "", false},
    {"Recording Mode", "", false},  {"Potentiostat Mode", "", false}, {"E-initial", "", true},
    {"Current Gain", "", false},    {"Electrode Mode", "", false},  {"Voltage Bandwidth", " Hz", true},
    {"Current Bandwidth", " Hz", true}, {"Control Bandwidth", "", false}, {"Stimulus Filter", "", false},
    {"Current Filter", "", false},  {"Notch Filters", "", false},   {"External Stimulus", "", false},
    {"Stim Range", "", false},      {"IR-Compensation", " \xBD", true}, {"Electrode Area", " cm2", true},
    {"Ref. Electrode", "", false},  {"E-zero", " V", true},         {"OCP Potential", " V", true},
    {"Anodic Charge", " C", true},  {"Cathodic Charge", " C", true}, {"LockIn Phase", "\xA1", true},
    {"LockIn Attenuation", "", true}, {"LockIn Mode", "", false},
};

void Set(StrOut text, const char* value) { Assign_Strings(text, StrIn::C(value)); }

// True for a Stato P whose panel reports the active state; the current, bandwidth and
// stimulus-range decoders use it to choose the head-board scales.
bool IsHeadBoard(const StatoState& s) { return s.ModelCode == StatoP_StatoModelCode && VexaT_is_Active_State_StPPanel(s); }

// A real in the window's number format: engineering notation, no blanks.
void DecodeUnformattedReal(double value, StrOut text) {
  char number[40] = "";  // the decoders append to what the text holds
  // Leading blanks in the decoded number are skipped by the loop, so the text starts at its first
  // non-blank character.
  Engineering_Decode(value, number, 10);
  const char* p = number;
  while (*p == ' ') ++p;
  Assign_Strings(text, StrIn::C(p));
}

void AmplifierKindText(const StatoState& s, StrOut text) {
  // ModelName is a fixed 16-byte field that need not end in a zero; the 17th byte stays 0 so the
  // copy is a C string.
  char model[17] = {};
  std::memcpy(model, s.ModelName, 16);
  // Codes 1, 2 and 7 show the stored model name with a channel suffix, codes 3 to 6 a fixed name,
  // and any other code dashes.
  switch (s.ModelCode) {
    case 1:
    case 2:
      Set(text, model);
      if (s.ChannelIndex == 1) Concat_Strings(text, "/Ring");
      break;
    case 3:
    case 4: Set(text, "StatoL"); break;
    case 5: Set(text, "StatoC5"); break;
    case 6: Set(text, "StatoC4"); break;
    case 7:
      Set(text, model);
      if (s.DualChannel) Concat_Strings(text, s.ChannelIndex == 1 ? "/2" : "/1");
      break;
    default: Set(text, "-----"); break;
  }
  // Only the fixed-name kinds and unknown codes get the interface name appended; code 5, for
  // example, gives "StatoC5/" followed by the interface text.
  if (s.ModelCode != 1 && s.ModelCode != 2 && s.ModelCode != 7) {
    char name[41] = "";
    ToInterfaceName_TanqBase(s.InterfaceKind, name);
    Concat_Strings(text, "/");
    Concat_Strings(text, StrIn::C(name));
  }
}

void SerialText(const StatoState& s, StrOut text) {
  // Same pattern as the model name: 8 stored bytes plus a terminating zero; an empty serial shows
  // n.a.
  char serial[9] = {};
  std::memcpy(serial, s.SerialNumber, 8);
  if (serial[0] == 0) {
    Set(text, "n.a.");
    return;
  }
  Set(text, serial);
  // A nonzero BoardVersion byte is appended as one character after a dash.
  if (s.BoardVersion != 0) {
    const char letter[2] = {s.BoardVersion, 0};
    Concat_Strings(text, "-");
    Concat_Strings(text, StrIn::C(letter));
  }
}

// Returns other for any index outside 0..count-1, so an out-of-range stored code shows the
// fallback text instead of reading past the table.
const char* Pick(const char* const* table, int32_t count, int32_t index, const char* other) {
  return index >= 0 && index < count ? table[index] : other;
}

void CurrentRangeText(const StatoState& s, StrOut text) {
  if (s.ModelCode == StatoP_StatoModelCode) {
    // Full-scale current is the full-scale voltage over the gain: 10 on a head board, else 5; a
    // gain of 1e6 on a head board gives 1e-5, shown in engineering text plus "A". A zero gain
    // gives 0 instead of dividing.
    const double full = s.CurrentGain != 0.0 ? (IsHeadBoard(s) ? 10.0 : 5.0) / s.CurrentGain : 0.0;
    DecodeUnformattedReal(full, text);
    Concat_Strings(text, "A");
  } else {
    DecodeCurrentGain_StKPanel(s.K.CurrentRange, text);
  }
}

void ControlBandwidthText(const StatoState& s, StrOut text) {
  // The position in each table is the stored ControlBandwidth code of that kind.
  static const char* const kP[] = {"30 Hz", "100 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "300 kHz"};
  static const char* const kK[] = {"100 Hz", "300 Hz", "1 kHz",   "3 kHz",   "10 kHz",
                                   "30 kHz", "100 kHz", "300 kHz", "Maximal", "10 Hz"};
  // Head boards show dashes, whatever code is stored.
  if (s.ModelCode == StatoP_StatoModelCode)
    Set(text, IsHeadBoard(s) ? "---" : Pick(kP, 8, s.P.ControlBandwidth, "???"));
  else
    Set(text, Pick(kK, 10, s.K.ControlBandwidth, "???"));
}

void StimFilterText(const StatoState& s, StrOut text) {
  static const char* const kK[] = {"500 kHz", "50 kHz", "5 kHz", "0.5 kHz", "bypass", "10 kHz",
                                   "7 kHz",   "5 kHz",  "3 kHz", "2 kHz",   "1 kHz"};
  // On Stato P the stimulus filter is stored as a number; on other kinds it is a table index.
  if (s.ModelCode == StatoP_StatoModelCode)
    DecodeUnformattedReal(s.StimulusFilter, text);
  else
    Set(text, Pick(kK, 11, s.K.StimFilter, "??? kHz"));
}

void StimRangeText(const StatoState& s, StrOut text) {
  static const char* const kHead[] = {"+/-5V", "+/-1V"};
  static const char* const kP[] = {"+/-10V", "+/-2V", "+/-0.2V", "+/-0.02V"};
  // Non-P kinds: code 1 is +/-5V, 2 is +/-2V, and any other value falls to +/-10V.
  if (s.ModelCode != StatoP_StatoModelCode)
    Set(text, s.K.VoltageRange == 1 ? "+/-5V" : s.K.VoltageRange == 2 ? "+/-2V" : "+/-10V");
  else if (IsHeadBoard(s))
    Set(text, Pick(kHead, 2, s.P.StimInScale, "???"));
  else
    Set(text, Pick(kP, 4, s.P.StimInScale, "???"));
}

// Fills every row of the state (not the lock-in rows) from its decoder.
void FillRows(const StatoState& s) {
  AmplRow* r = Rows_ShowAmplifier;
  // AmplMode 1 switches the E-initial row to the initial current, with unit A and the label letter
  // I.
  const bool galvano = s.AmplMode == 1;
  AmplifierKindText(s, r[Amplifier_AmplRow].text);
  SerialText(s, r[Serial_AmplRow].text);
  // CalibrationState 2 is loaded, 1 none, anything else n.a.; on the next line CellMode 2 is OCP,
  // 0 Cell, and any other value Standby.
  Set(r[Calibration_AmplRow].text, s.CalibrationState == 2 ? "loaded" : s.CalibrationState == 1 ? "none" : "n.a.");
  Set(r[RecordingMode_AmplRow].text, s.CellMode == 2 ? "OCP" : s.CellMode == 0 ? "Cell" : "Standby");
  Set(r[PotMode_AmplRow].text, galvano ? "Galvanostatic" : "Potentiostatic");
  r[EInitial_AmplRow].value = galvano ? s.IInitial : s.EInitial;
  Set(r[EInitial_AmplRow].unit, galvano ? " A" : " V");
  // Only the first letter of the label changes, so "E-initial" becomes "I-initial".
  r[EInitial_AmplRow].label[0] = galvano ? 'I' : 'E';
  CurrentRangeText(s, r[CurrentGain_AmplRow].text);
  Set(r[ElectrodeMode_AmplRow].text, s.ElectrodeMode == 1 ? "4 Electrodes" : "3 Electrodes");
  r[VoltageBandwidth_AmplRow].value = s.VoltageBandwidth;
  r[CurrentBandwidth_AmplRow].value = s.CurrentBandwidth;
  ControlBandwidthText(s, r[ControlBandwidth_AmplRow].text);
  StimFilterText(s, r[StimulusFilter_AmplRow].text);
  // For Stato P the three Stato K rows are not written and keep whatever text they held.
  if (s.ModelCode != StatoP_StatoModelCode) {
    const uint8_t response = s.K.CurrentFilterResponse;
    Set(r[CurrentFilter_AmplRow].text, response == 0 ? "Bessel" : response == 1 ? "Butterworth" : "Bypassed");
    Set(r[Notch_AmplRow].text, s.K.VoltageNotchFilter ? "Yes" : "No");
    const uint8_t input = s.K.ExternalInput;
    Set(r[ExternalStimulus_AmplRow].text, input == 1 ? "x10" : input == 2 ? "x1" : "Off");
  }
  StimRangeText(s, r[StimRange_AmplRow].text);
  // Shows 0 while compensation is switched off, whatever value is stored.
  r[IRComp_AmplRow].value = s.IRCompensationOn ? s.IRCompensation : 0.0;
  r[ElectrodeArea_AmplRow].value = s.ElectrodeArea;
  DecodeRefElectrode_PotEzeroDialog(s.RefElectrodeIndex, r[RefElectrode_AmplRow].text);
  r[EZero_AmplRow].value = s.EZero;
  r[OCP_AmplRow].value = s.OCP;
  r[AnodicCharge_AmplRow].value = s.AnodicCharge;
  r[CathodicCharge_AmplRow].value = s.CathodicCharge;
}

// Lock-in rows come from the series' lock-in parameters, not from the amplifier state.
void FillLockIn(const LockInParams& lockIn) {
  Rows_ShowAmplifier[LockInPhase_AmplRow].value = lockIn.TotalPhaseShift;
  Rows_ShowAmplifier[LockInAttenuation_AmplRow].value = lockIn.TotalAttenuation;
  Set(Rows_ShowAmplifier[LockInMode_AmplRow].text, lockIn.LockInMode != 0 ? "On" : "Off");
}

// The rows that only non-P kinds fill; DoOutputState skips them for Stato P.
bool StatoKRow(int32_t row) { return row == CurrentFilter_AmplRow || row == Notch_AmplRow || row == ExternalStimulus_AmplRow; }

ParamServices_ShowAmplifier& P() { return Param_ShowAmplifier; }

// Labels and the rows that exist for the configured amplifier kind.
void DefineRows() {
  // ActiveAmpl 1 hides the three Stato K rows and keeps the label "Stim Range"; other values show
  // them and rename the row "E-initial Range".
  const bool kind1 = Settings_Setup.ActiveAmpl == 1;
  // Every row is relabelled and marked defined first, so rows hidden by an earlier call come back
  // when the settings change.
  for (int32_t i = 0; i < kRows_AmplRow; ++i) {
    AmplRow& r = Rows_ShowAmplifier[i];
    Assign_Strings(r.label, StrIn::C(kRowDefs[i].label));
    r.defined = true;
  }
  Assign_Strings(Rows_ShowAmplifier[StimRange_AmplRow].label, StrIn::C(kind1 ? "Stim Range" : "E-initial Range"));
  for (int32_t i : {CurrentFilter_AmplRow, Notch_AmplRow, ExternalStimulus_AmplRow})
    Rows_ShowAmplifier[i].defined = !kind1;
  if (Settings_Setup.HideChargeItems)
    Rows_ShowAmplifier[AnodicCharge_AmplRow].defined = Rows_ShowAmplifier[CathodicCharge_AmplRow].defined = false;
}

// One row as a field of the listing: numbers in the listing's real text.
void Field(int32_t row) {
  const AmplRow& r = Rows_ShowAmplifier[row];
  // Undefined rows add nothing to the line, not even an empty field.
  if (!r.defined) return;
  char text[64] = "";
  // Numbers go through the window's decoder from the service table; text rows are copied as they
  // are.
  if (r.number)
    P().decodeUnformattedReal(r.value, StrOut(text));
  else
    Assign_Strings(text, StrIn(r.text));
  P().fillupAndConcat(Items_AmplRow[row], StrIn(text), false);
}

// Clears the work line, adds the state rows when the state is valid and the lock-in rows when
// given, writes the line, and clears the work line again so nothing carries over. Returns the
// write result even when no field was added.
bool DoOutputState(const StatoState& s, const LockInParams* lockIn, bool titles) {
  P().clearWork();
  if (IsValid_StatoTypes(s)) {
    FillRows(s);
    // Titles are written only when the caller asks for them and the window's flag for them reads
    // nonzero.
    P().writeTitles(Items_AmplRow[Amplifier_AmplRow], 921, titles && P().flag(928) != 0);
    Rows_ShowAmplifier[EInitial_AmplRow].label[0] = 'E';
    // Covers the state rows up to CathodicCharge; the lock-in rows follow separately and only with
    // lock-in data.
    for (int32_t i = 0; i <= CathodicCharge_AmplRow; ++i) {
      if (StatoKRow(i) && s.ModelCode == StatoP_StatoModelCode) continue;
      Field(i);
    }
  }
  if (lockIn != nullptr) {
    FillLockIn(*lockIn);
    for (int32_t i = LockInPhase_AmplRow; i <= LockInMode_AmplRow; ++i) Field(i);
  }
  const bool ok = P().writeToOutput();
  P().clearWork();
  return ok;
}

// AmplIndex 2 or more selects the second stored state; any lower index selects the first.
const StatoState& StoredState(const SeriesRecord& series, const TraceRecord& trace) {
  return series.AmplState[trace.AmplIndex >= 2 ? 1 : 0];
}

// A zero first magic byte marks a slot where no state was stored.
bool HasState(const StatoState& s) { return s.Magic[0] != 0; }

// Sends output to the paste buffer, or with nullptr to the Notebook, lists the live state with
// titles and no lock-in rows, then restores the previous output.
void ListLive(BufferHandle paste) {
  P().pushOutput(paste);
  DoOutputState(State_StatoTypes, nullptr, true);
  P().popOutput();
}

}  // namespace

bool Active_ShowAmplifier() { return true; }

int32_t GetItems_ShowAmplifier() { return 16; }

// Lays the pane out top-down: the title, the check box 14 units below it, then each defined row,
// with bottom advanced by the builders through its reference. At StimRange the layout moves to the
// second column at x2, starting 4 below y2.
void FillAmplItems_ShowAmplifier(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DefineRows();
  // The section triple, "List with Traces", then the rows in two columns.
  int32_t bottom = y1;
  P().fillTitle(927, StrIn::C("AmplifierState"), StrIn::C("Amplifier State"), x1, bottom);
  bottom += 14;
  P().fillCheckBox(925, StrIn::C("AmplWithTrace"), StrIn::C("List with Traces"), x1 + 7, bottom);
  int32_t left = x1;
  for (int32_t i = 0; i < kRows_AmplRow; ++i) {
    if (i == StimRange_AmplRow) {
      left = x2;
      bottom = y2 + 4;
    }
    const AmplRow& r = Rows_ShowAmplifier[i];
    if (r.defined)
      P().fillDragAndTitle(Items_AmplRow[i], StrIn::C("Ampl"), StrIn(r.label), kRowDefs[i].number ? 8 : 7, left, bottom);
  }
}

// Copies number flags and units from kRowDefs, then builds real-number items only for defined
// number rows, so DefineRows must already have set defined.
void FillAmplDragItems_ShowAmplifier() {
  for (int32_t i = 0; i < kRows_AmplRow; ++i) {
    Rows_ShowAmplifier[i].number = kRowDefs[i].number;
    Assign_Strings(Rows_ShowAmplifier[i].unit, StrIn::C(kRowDefs[i].unit));
    if (kRowDefs[i].number && Rows_ShowAmplifier[i].defined)
      P().fillDragLReal(Items_AmplRow[i], StrIn::C(kRowDefs[i].unit), 3, 7, 7);
  }
}

void SetDefaultFlags_ShowAmplifier() {
  // Marks the section title and a fixed set of row items in the first flag group.
  P().setFirstGroupFlag(927);
  for (int32_t item : {756, 759, 762, 765, 777, 786, 795}) P().setFirstGroupFlag(item);
}

// The amplifier row's flag is left unchanged; the lock-in rows are always enabled, overriding on;
// the last loop passes every row's flag to its item.
void EnableItems_ShowAmplifier(bool on) {
  for (int32_t i = Serial_AmplRow; i < kRows_AmplRow; ++i) Rows_ShowAmplifier[i].enabled = on;
  for (int32_t i = LockInPhase_AmplRow; i <= LockInMode_AmplRow; ++i) Rows_ShowAmplifier[i].enabled = true;
  for (int32_t i = 0; i < kRows_AmplRow; ++i) P().enableItem(Items_AmplRow[i], Rows_ShowAmplifier[i].enabled);
}

// Lock-in rows are filled whenever a state is stored. With RecordingMode 6 only the amplifier name
// is set and the mode row dashed, and FALSE is returned although a state exists.
bool AmplTarget_ShowAmplifier(const SeriesRecord& series, const TraceRecord& trace) {
  const StatoState& s = StoredState(series, trace);
  if (!HasState(s)) return false;
  FillLockIn(series.LockIn);
  if (trace.RecordingMode == 6) {
    AmplifierKindText(s, Rows_ShowAmplifier[Amplifier_AmplRow].text);
    Set(Rows_ShowAmplifier[PotMode_AmplRow].text, "-----");
    return false;
  }
  // An invalid stored state still returns TRUE and leaves the state rows as they were.
  if (IsValid_StatoTypes(s)) FillRows(s);
  return true;
}

void DecodeAmplIndex_ShowAmplifier(const SeriesRecord& series, const TraceRecord& trace, StrOut text) {
  const StatoState& s = StoredState(series, trace);
  if (!HasState(s)) {
    Set(text, "---");
    return;
  }
  if (s.ModelCode == StatoP_StatoModelCode)
    Set(text, s.ChannelIndex == 1 ? "Ampl-2" : "Ampl-1");
  else
    Set(text, s.ChannelIndex == 1 ? "Ring" : "Disk");
  // The overload mark is added for either kind when the trace's overload bit is set.
  if ((trace.DataKind & OverloadBit_Pulsed) != 0) Concat_Strings(text, ", OVER");
}

bool OutputAmplState_ShowAmplifier(const SeriesRecord* series, const TraceRecord* trace, bool titles) {
  if (series == nullptr) return false;
  // A series alone lists the state of its first channel.
  const StatoState& s = trace != nullptr ? StoredState(*series, *trace) : series->AmplState[0];
  // Without a stored state nothing is written, not even an empty line.
  if (!HasState(s)) return false;
  return DoOutputState(s, &series->LockIn, titles);
}

void ToClipboard_ShowAmplifier() {
  // Returns at once when OptionCopyDialog_CopyToClipboard returns true; otherwise the live state
  // goes into a new text buffer handed to the scrap.
  if (OptionCopyDialog_CopyToClipboard()) return;
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (paste == nullptr) {
    WriteAlertLine_Hooks("Could not create paste buffer.");
    return;
  }
  ListLive(paste);
  PutPasteBuffer_ScrapUtil();
}

void ListState_ShowAmplifier() { ListLive(nullptr); }

void InitModule_ShowAmplifier() {
  // Zeroes every row before labels, units, number flags and enabled are set, so the window starts
  // from a known state.
  std::memset(Rows_ShowAmplifier, 0, sizeof Rows_ShowAmplifier);
  DefineRows();
  for (int32_t i = 0; i < kRows_AmplRow; ++i) {
    Rows_ShowAmplifier[i].number = kRowDefs[i].number;
    Assign_Strings(Rows_ShowAmplifier[i].unit, StrIn::C(kRowDefs[i].unit));
    Rows_ShowAmplifier[i].enabled = true;
  }
}
