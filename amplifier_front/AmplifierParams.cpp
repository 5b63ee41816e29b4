// The 24 amplifier parameters that protocols, batch control and the
// expression parser read by number or name, and the amplifier event of the
// protocol language.
#include <cstring>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotAuto.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/Decode.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtEncode.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Serves the amplifier parameters by number: each value is read from the monitored ADC inputs, the
// cell state, the settings or the microscope service, and its text is built as "name = value unit"
// in ValueText_Amplifier. ParamValueText_Amplifier clears that buffer, GetParamValue_Amplifier
// appends one entry to it, and the result is then copied to the caller. GetParamValue_Amplifier
// never clears the buffer itself, so any other caller must clear it first. The file also names
// parameters by index, matches their names in protocol text, and runs the protocol's amplifier
// event.
char ValueText_Amplifier[256] = "";

namespace {

// Item numbers of the Potentiostat window's controls used here: the mode list of each channel, the
// two charge displays, the initial potential and the amplifier mode list.
constexpr int32_t kModeList1 = 14, kModeList2 = 15, kAnodicQ = 26, kCathodicQ = 29, kInitU = 32, kAmplMode = 41;

struct ParamRow {
  const char* menu;
  const char* shortName;
  const char* unit;
};

// Rows are indexed by parameter number, and GetParam_Amplifier relies on this order: 0 to 7 are
// fixed values, 8 to 17 are the user parameters, 18 is the timer, 19 is the time of day and 20 to
// 23 are the microscope positions.
const ParamRow kParams[kParams_Amplifier] = {
    {"I-cell", "Icell", "A"},
    {"E-cell", "Ecell", "V"},
    {"Overload", "Overload", ""},
    {"OCP", "OCP", "V"},
    {"Electr. Area", "Electr.Area", "cm2"},
    {"Temperature", "Temp", "\xB0"},
    {"Anodic Charge", "AnodicQ", "C"},
    {"Cathodic Charge", "CathodicQ", "C"},
    {"User_1", "User_1", ""},
    {"User_2", "User_2", ""},
    {"User_3", "User_3", ""},
    {"User_4", "User_4", ""},
    {"User_5", "User_5", ""},
    {"User_6", "User_6", ""},
    {"User_7", "User_7", ""},
    {"User_8", "User_8", ""},
    {"User_9", "User_9", ""},
    {"User_10", "User_10", ""},
    {"Timer", "Timer", "s"},
    {"Time", "Time", "s"},
    {"X-position", "X-pos", ""},
    {"Y-position", "Y-pos", ""},
    {"Z-position", "Z-pos", ""},
    {"Piezo-position", "Piezo-pos", ""},
};

uint8_t Kind() { return Settings_Setup.ActiveAmpl; }

// A charge as the window shows it, or the state's while the item is absent.
double Charge(int32_t item, double fallback) {
  return Item_PotDialog(item) != nullptr ? Number_PotDialog(item) : fallback;
}

}  // namespace

// Highest usable index. With SECM it reaches 23 and includes the four positions; without SECM it
// stops at 19, the time of day.
uint8_t MaxParamsM1_Amplifier() { return Settings_Setup.SECM ? 23 : 19; }

void ParamMenuName_Amplifier(uint8_t index, StrOut name) {
  Assign_Strings(name, StrIn::C(index < kParams_Amplifier ? kParams[index].menu : "???"));
}

void AppendParamName_Amplifier(uint8_t index, StrOut text) {
  if (index < kParams_Amplifier) Concat_Strings(text, StrIn::C(kParams[index].shortName));
}

// The first row in table order whose capitalized short name matches at position wins. On false,
// index is left unchanged.
bool IsParamName_Amplifier(StrIn text, uint8_t& index, int32_t& position) {
  char name[64];
  for (uint8_t i = 0; i < kParams_Amplifier; ++i) {
    Capitalize_Strings(StrIn::C(kParams[i].shortName), name);
    if (DoesMatch_ProtEncode(position, name, text)) {
      index = i;
      return true;
    }
  }
  return false;
}

bool GetParam_Amplifier(uint8_t index, double& value) {
  // Zeroed first, so a false return always leaves 0.
  value = 0.0;
  const ProgramSettings& cfg = Settings_Setup;
  const StatoState& s = State_StatoTypes;
  switch (index) {
    case 0:
      value = ScaledAdcInput_Monitor(cfg.CurrentIn);
      CorrectCurrent_PotDialog(value);
      return true;
    case 1:
      value = ScaledAdcInput_Monitor(cfg.VoltageIn);
      CorrectVoltage_PotDialog(value);
      return true;
    case 2: {
      // With a dual channel, an overload on either channel counts. Overload is only reported when
      // AmplKind is 0; for any other kind the value is always 0.
      const uint8_t other = s.ActiveChannel == 0 ? 1 : 0;
      const bool over = s.Overload || (s.DualChannel && States_StatoTypes[other].Overload);
      value = State_StimBase.AmplKind == 0 && over ? 1.0 : 0.0;
      return true;
    }
    case 3: value = s.OCP; return true;
    case 4: value = s.ElectrodeArea; return true;
    case 5: value = cfg.Temperature.Value; return true;
    case 6: value = Charge(kAnodicQ, s.AnodicCharge); return true;
    case 7: value = Charge(kCathodicQ, s.CathodicCharge); return true;
    // Seconds since the stimulation timer was started.
    case 18: value = GetTime_RealTime() - State_StimBase.TimerStart; return true;
    case 19: value = SecSinceMidnight_RealTime(GetTime_RealTime()); return true;
    default: break;
  }
  // User parameters map from index 8 onwards, so index 12 reads UserParam[4].
  if (index >= 8 && index <= 17) {
    value = cfg.UserParam[index - 8].Value;
    return true;
  }
  if (index >= 20 && index <= 23) {
    double v = 0.0;
    // The default service, NoMicroscope, returns false, so without SECM support indices 20 to 23
    // fail.
    if (!Services_Amplifier.secmParam(index - 20, v)) return false;
    value = v;
    return true;
  }
  return false;
}

bool GetParamValue_Amplifier(uint8_t index, double& value) {
  if (!GetParam_Amplifier(index, value)) return false;
  char name[64], unit[16];
  // A user parameter's own name replaces the menu name unless it is empty. Its unit field is
  // copied whole and terminated after it, so unit must be at least one byte larger than u.Unit.
  if (index >= 8 && index <= 17) {
    const ChannelParam& u = Settings_Setup.UserParam[index - 8];
    Assign_Strings(name, StrIn::C(u.Name[0] != 0 ? u.Name : kParams[index].menu));
    std::memcpy(unit, u.Unit, sizeof u.Unit);
    unit[sizeof u.Unit] = 0;
  } else {
    Assign_Strings(name, StrIn::C(kParams[index].menu));
    Assign_Strings(unit, StrIn::C(kParams[index].unit));
  }
  char number[64] = "";
  // Engineering notation shows the field width less three digits.
  int32_t digits = Settings_Setup.NotebookDigits;
  // Digits outside 3 to 30 fall back to 6. The field width is digits plus three, so 6 digits gives
  // a width of 9.
  if (digits < 3 || digits > 30) digits = 6;
  Engineering_Decode(value, number, digits + 3);
  Concat_Strings(ValueText_Amplifier, name);
  Concat_Strings(ValueText_Amplifier, " = ");
  Concat_Strings(ValueText_Amplifier, number);
  Concat_Strings(ValueText_Amplifier, unit);
  return true;
}

bool ParamValueText_Amplifier(int32_t index, StrOut text, double& value) {
  value = 0.0;
  // The range check comes before the uint8_t cast, so a negative index or one of 24 or more
  // returns false with value 0 and leaves the buffer untouched.
  if (index < 0 || index >= kParams_Amplifier) return false;
  ValueText_Amplifier[0] = 0;
  if (!GetParamValue_Amplifier(uint8_t(index), value)) return false;
  Concat_Strings(text, ValueText_Amplifier);
  return true;
}

void AppendAmplDescr_Amplifier(StrOut text) {
  char info[256] = "";
  Services_Amplifier.versionInfo(StrOut(info, sizeof info - 1));
  // The version text is cut to 80 characters before it is quoted.
  if (Length_Strings(info) > 80) info[80] = 0;
  Concat_Strings(text, "\"");
  Concat_Strings(text, info);
  Concat_Strings(text, "\"");
}

bool SetOCPMode_Amplifier() {
  // Cell mode 2 is the one ExecuteAmplEvent_Amplifier treats as OCP, so the switch is skipped when
  // the cell is already in it. The function always returns true.
  if (State_StatoTypes.CellMode != 2) SetOCPMode_PotDialog();
  return true;
}

void SetOCPValue_Amplifier(double potential) {
  SetOCP_PotDialog(potential);
  // Zeroing the last update time makes TimeToUpdate_5 restart both timers, and the forced pass
  // then reads the ADCs again.
  State_StimBase.LastAmplUpdate = 0;
  AllParameters_Monitor(true);
}

void ExecuteAmplEvent_Amplifier(const ProtocolEvent* event) {
  if (event == nullptr) return;
  AmplifierParams e;
  // The event's parameter bytes are copied into the record, so event->params must hold at least
  // sizeof(AmplifierParams).
  std::memcpy(&e, event->params, sizeof e);
  StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  // Disk or ring is only chosen with amplSelect 1, AmplKind 0 and a dual channel. amplIndex 0
  // selects the disk; any other value selects the ring.
  if (e.amplSelect == 1 && State_StimBase.AmplKind == 0 && s.DualChannel) {
    if (e.amplIndex == 0) {
      SetDiskAmpl_PotDialog();
    } else {
      SetRingAmpl_PotDialog();
    }
  }
  // autoFilter 0 leaves filtering as it is, 1 turns it on, and any other positive value turns it
  // off.
  if (e.autoFilter > 0) SetAutoFilter_Amplifier(e.autoFilter == 1);
  if (e.setMode) {
    // Kind 1 compares with the active channel's mode list. With a VexaT board the list value is
    // shifted up by one and mode 0 is ignored, so a list value of 2 becomes 3 and a mode-3 event
    // causes no change.
    if (kind == 1) {
      uint8_t list = ListValue_PotDialog(s.ChannelIndex == 1 ? kModeList2 : kModeList1);
      bool change = true;
      if (VexaT_is_Active_StPPanel()) {
        list = uint8_t(list + 1);
        if (e.mode == 0) change = false;
      }
      if (change && e.mode != list) SetListModes_PotDialog(e.mode);
    } else {
      // Other kinds: 0 is standby, 1 is OCP, and 2 and 3 select amplifier mode 0 or 1. Any other
      // mode is ignored.
      switch (e.mode) {
        case 0:
          if (s.CellMode != 1) SetStandbyMode_PotDialog();
          break;
        case 1:
          if (s.CellMode != 2) SetOCPMode_PotDialog();
          break;
        case 2:
        case 3: {
          const uint8_t mode = e.mode == 2 ? 0 : 1;
          if (s.AmplMode != mode) {
            SetListValue_PotDialog(kAmplMode, mode);
            SetAmplMode_PotDialog();
          }
          break;
        }
        default: break;
      }
    }
  }
  // OCP is only measured when the cell is in mode 2 at this point, which is after the mode step.
  if (e.setOCP && s.CellMode == 2) MeasureOCP_PotDialog();
  if (e.setHolding) {
    State_StimBase.HoldingValue = e.holding;
    SetInitialPotential_PotDialog();
    Redraw_PotDialog(kInitU);
  }
  if (e.autoRange) {
    // Automatic ranging is forced on for this one call, then the user's setting is restored.
    bool& setting = PotState_PotBase.AutoRange;
    const bool old = setting;
    setting = true;
    AutoCurrentRange_PotAuto();
    setting = old;
  }
  Flush_Amplifier();
}
