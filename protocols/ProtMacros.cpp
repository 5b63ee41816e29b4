#include "protocols/ProtMacros.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Decode.h"
#include "acquisition/Digitizer.h"
#include "dialogs/Alert.h"
#include "iocontrol/IOControls.h"
#include "numerics/Parser.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;

bool NoParam(int32_t, double&) { return false; }
double NoResult(int32_t) { return std::nan(""); }
double NoValue() { return 0.0; }
// The DA channel's present output as the I/O Control window remembers it:
// the value it holds in its unit, times its scale for volts.
double IODac(int32_t channel, bool scaled) {
  if (channel < 0 || channel >= kDacChannels_Digitizer) return 0.0;
  const DigitizerChannel& c = IO_Digitizer.Dac[channel];
  return scaled ? c.Holding : c.Holding * c.Scale;
}
bool RefuseMacro(StrIn) { return false; }
bool NoItem(StrIn, double&, StrOut error) {
  Assign_Strings(error, " ## Error: source item not found ## ");
  return false;
}

bool NoItemText(StrIn, StrOut, StrOut error) {
  Assign_Strings(error, " ## Error: source item not found ## ");
  return false;
}

void ShowResult(double v) {
  Result_ProtMacros[0] = 0;
  Engineering_Decode(v, Result_ProtMacros, 9);
}

// The four arithmetic forms of a group: =, +, -, x, /.
bool Apply(int32_t place, double x, double& v) {
  switch (place) {
    case 0: v = x; return true;
    case 1: v = v + x; return true;
    case 2: v = v - x; return true;
    case 3: v = v * x; return true;
    case 4: v = v / x; return true;
    default: return false;
  }
}

// MOD of two values that are whole numbers within 32 bits; else 0. The
// remainder takes the sign of t.
double Mod(double t, double operand) {
  const double limit = 2147483647.0;
  if (!(std::fabs(t) <= limit) || !(std::fabs(operand) <= limit) || !(operand > 0.999)) return 0.0;
  const int64_t a = std::llround(t), b = std::llround(operand);
  return b == 0 ? 0.0 : double(a % b);
}

// The next part of a "|"-separated text, from pos; pos behind the
// separator.
void ExtractSubString_16(const char* text, int32_t& pos, char* part, int32_t capacity) {
  const int32_t n = int32_t(std::strlen(text));
  int32_t k = 0;
  while (pos < n && text[pos] != '|') {
    if (k < capacity - 1) part[k++] = text[pos];
    ++pos;
  }
  part[k] = 0;
  if (pos < n) ++pos;
}

// The Input operation: a number typed, or the button of a choice.
double Input(const char* operandText, const char* name, double v) {
  if (operandText[0] == 0 || EqualCap_Strings(StrIn::C(operandText), "-- title --")) {
    char title[128] = "Enter ";
    Concat_Strings(title, StrIn::C(name));
    Concat_Strings(title, ":");
    const double r = Real_Alert(StrIn::C(title), v);
    return std::isfinite(r) ? r : v;
  }
  if (operandText[0] >= '0' && operandText[0] <= '3' && operandText[1] == '|') {
    char parts[4][80] = {};
    int32_t pos = 2;
    for (auto& part : parts) ExtractSubString_16(operandText, pos, part, 80);
    return Choice_Alert(StrIn::C(parts[0]), StrIn::C(parts[1]), StrIn::C(parts[2]), StrIn::C(parts[3]),
                        operandText[0] - '0');
  }
  const double r = Real_Alert(StrIn::C(operandText), v);
  return std::isfinite(r) ? r : v;
}

// The item operation of Value (7..11) and SetDAC (5..9).
bool ItemOperation(const char* reference, int32_t place, double& v) {
  char message[128] = "";
  double x = 0.0;
  if (!ItemValue_ProtMacros(StrIn::C(reference), x, StrOut(message))) {
    WriteAlertLine_TermIO(message);
    return false;
  }
  if (!Apply(place, x, v)) {
    WriteAlertLine_TermIO(" ## Error: illegal operation ## ");
    return false;
  }
  ShowResult(v);
  if (Settings_Setup.WriteEvents) {
    char line[256] = "       GET Value: ";
    Concat_Strings(line, StrIn::C(reference));
    Concat_Strings(line, " = ");
    char number[32] = "";
    Engineering_Decode(v, number, 12);
    Concat_Strings(line, number);
    WriteLine_TermIO(line);
  }
  return true;
}

bool Equation(const char* text, double& v) {
  double r = 0.0;
  char error[128] = "";
  int32_t position = 0;
  if (!StringToReal_Parser(StrIn::C(text), r, error, position, EmptyExtensionProc_Parser, nullptr)) return false;
  v = r;
  ShowResult(v);
  return true;
}

}  // namespace

char Result_ProtMacros[81] = "";
bool (*GetParam_ProtMacros)(int32_t, double&) = NoParam;
double (*LastResult_ProtMacros)(int32_t) = NoResult;
double (*LastValue_ProtMacros)() = NoValue;
double (*DacOutput_ProtMacros)(int32_t, bool) = IODac;
void (*SetDac_ProtMacros)(int32_t, double, bool) = SetDacWithScaleOption_IOControls;
void (*UpdateUsers_ProtMacros)() = UpdateUsers_IOControls;
void (*UpdateValue_ProtMacros)(int32_t) = UpdateValue_IOControls;
bool (*PlayMacro_ProtMacros)(StrIn) = RefuseMacro;
bool (*ItemValue_ProtMacros)(StrIn, double&, StrOut) = NoItem;
bool (*ItemText_ProtMacros)(StrIn, StrOut, StrOut) = NoItemText;
bool (*ResolveItem_ProtMacros)(StrIn) = RefuseMacro;
bool (*PlaybackActive_ProtMacros)() = [] { return false; };

void InitModule_ProtMacros() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_Parser();
}

bool TimeToValue_ProtMacros(StrIn text, int32_t start, double& seconds) {
  const int32_t n = Length_Strings(text);
  auto at = [&](int32_t i) -> char { return start + i >= 0 && start + i < n ? text.s[start + i] : 0; };
  // A text that ends before the last seconds digit is refused: that digit
  // would be read from beyond the text.
  if (start < 0 || n - start < 8 || at(0) == ' ' || at(2) != ':' || at(5) != ':') return false;
  auto d = [&](int32_t i) { return double(at(i) - '0'); };
  double v = 36000 * d(0) + 3600 * d(1) + 600 * d(3) + 60 * d(4) + 10 * d(6) + d(7);
  if (at(8) == '.' && at(9) != 0) {
    v += 0.1 * d(9);
    if (at(10) != 0) {
      v += 0.01 * d(10);
      if (at(11) != 0) v += 0.001 * d(11);
    }
  }
  seconds = v;
  return true;
}

bool ExecuteValueEvent_ProtMacros(ValueParams& p) {
  double* target = nullptr;
  char name[64] = "";
  if (p.target <= 9) {
    target = &Settings_Setup.UserParam[p.target].Value;
    Assign_Strings(name, "User Parameter ");
    Integer_Decode(p.target + 1, name, 0);
  } else if (p.target >= 11 && p.target <= 42) {
    target = &Settings_Setup.Value[p.target - 11];
    Assign_Strings(name, StrIn::C(Settings_Setup.ValueName[p.target - 11]));
  } else {
    WriteAlertLine_TermIO("Failed - SET Value: illegal target index.");
    return false;
  }
  p.operandText[sizeof p.operandText - 1] = 0;
  double t = *target;
  bool ok = true;
  const int32_t op = p.operation;
  if (op == 0) {
    t = p.operand;
  } else if (op >= 1 && op <= 4) {
    Apply(op, p.operand, t);
  } else if (op == 5) {
    t = Mod(t, p.operand);
  } else if (op >= 7 && op <= 11) {
    if (p.operandText[0] != 0) ok = ItemOperation(p.operandText, op - 7, t);
  } else if (op >= 12 && op <= 16) {
    double x = 0.0;
    if (GetParam_ProtMacros(p.operandIndex, x)) Apply(op - 12, x, t);
  } else if (op >= 17 && op <= 21) {
    if (p.operandIndex < 32) Apply(op - 17, Settings_Setup.Value[p.operandIndex], t);
  } else if (op >= 22 && op <= 26) {
    Apply(op - 22, LastResult_ProtMacros(p.operandIndex + 1), t);
  } else if (op == 27) {
    Equation(p.operandText, t);
  } else if (op == 28) {
    t = Input(p.operandText, name, t);
  } else if (op == 29) {
    t = LastValue_ProtMacros();
  }
  *target = t;
  if (p.target <= 9) {
    Settings_Setup.UserParam[p.target].StoredValue = t;
    UpdateUsers_ProtMacros();
  } else {
    UpdateValue_ProtMacros(p.target - 10);
  }
  return ok;
}

bool ExecuteSetDacEvent_ProtMacros(SetDacParams& p) {
  p.operandText[sizeof p.operandText - 1] = 0;
  // The value starts from what the channel puts out now.
  double v = DacOutput_ProtMacros(p.dacChannel, p.scaled);
  bool ok = true;
  const int32_t op = p.operation;
  if (op == 0) {
    v = p.operand;
  } else if (op == 1) {
    v = v + p.operand;
  } else if (op == 2) {
    v = v * p.operand;
  } else if (op == 3) {
    v = Mod(v, p.operand);
  } else if (op >= 5 && op <= 9) {
    if (p.operandText[0] != 0) ok = ItemOperation(p.operandText, op - 5, v);
  } else if (op >= 10 && op <= 14) {
    double x = 0.0;
    if (GetParam_ProtMacros(p.operandIndex, x)) Apply(op - 10, x, v);
  } else if (op >= 15 && op <= 19) {
    if (p.operandIndex < 32) Apply(op - 15, Settings_Setup.Value[p.operandIndex], v);
  } else if (op >= 20 && op <= 24) {
    Apply(op - 20, LastResult_ProtMacros(p.operandIndex + 1), v);
  } else if (op == 25) {
    Equation(p.operandText, v);
  } else if (op == 26) {
    const char* name = p.dacChannel < 32 ? Settings_Setup.ValueName[p.dacChannel] : "";
    v = Input(p.operandText, name, v);
  } else if (op == 27) {
    v = LastValue_ProtMacros();
  }
  if (!ok) return false;
  // A value that is no number would drive the output to an undefined
  // level: the channel keeps its output.
  if (!std::isfinite(v)) {
    WriteAlertLine_TermIO("SetDAC: value is not a number.");
    return false;
  }
  SetDac_ProtMacros(p.dacChannel, v, p.scaled);
  return true;
}

namespace {
// group: the first code of the item, parameter, value and analysis groups
// and the equation code of the event's operation numbering.
bool CheckOperand(int32_t op, uint8_t& index, char* text, int32_t items, int32_t params, int32_t values,
                  int32_t analysis, int32_t equation, StrOut message) {
  Clear_Strings(message);
  const int32_t maxParam = Settings_Setup.SECM ? 23 : 19;
  if (op >= params && op <= params + 4) {
    if (index > maxParam) index = 0;
  } else if (op >= values && op <= values + 4) {
    if (index >= 32) index = 0;
  } else if (op >= analysis && op <= analysis + 4) {
    if (index > 15) index = 15;
  } else if (op == equation) {
    double r = 0.0;
    int32_t position = 0;
    if (!StringToReal_Parser(StrIn::C(text), r, message, position, EmptyExtensionProc_Parser, nullptr)) {
      return false;
    }
    ShowResult(r);
  } else if (op >= items && op <= items + 4 && text[0] != 0) {
    double x = 0.0;
    if (!ItemValue_ProtMacros(StrIn::C(text), x, message)) return false;
  }
  return true;
}
}  // namespace

bool CheckGetValue_ProtMacros(ValueParams& p, StrOut message) {
  p.operandText[sizeof p.operandText - 1] = 0;
  return CheckOperand(p.operation, p.operandIndex, p.operandText, 7, 12, 17, 22, 27, message);
}

bool CheckGetValue_ProtMacros(SetDacParams& p, StrOut message) {
  p.operandText[sizeof p.operandText - 1] = 0;
  return CheckOperand(p.operation, p.operandIndex, p.operandText, 5, 10, 15, 20, 25, message);
}

bool ExecuteMacroText_ProtMacros(StrIn text) {
  char copy[257] = "";
  Assign_Strings(copy, text);
  if (PlayMacro_ProtMacros(StrIn::C(copy))) return true;
  char line[320] = " ## Error in Command text: ";
  Concat_Strings(line, StrIn::C(copy));
  Concat_Strings(line, " ## ");
  WriteAlertLine_TermIO(line);
  return false;
}

void InterpretAndAssignComment_ProtMacros(StrIn comment, StrOut result) {
  const int32_t n = Length_Strings(comment);
  if (n == 0) return;
  const int32_t b = SearchCap_Strings(comment, "[ICON", 0);
  if (b < 0 || b >= n) {
    Assign_Strings(result, comment);
    return;
  }
  std::string text(comment.s, size_t(n));
  size_t close = text.find(']', size_t(b) + 5);
  const std::string reference = text.substr(size_t(b) + 5, close == std::string::npos ? std::string::npos
                                                                                          : close - size_t(b) - 5);
  char item[256] = "", error[128] = "";
  if (!ItemText_ProtMacros(StrIn::C(reference.c_str()), StrOut(item), StrOut(error))) {
    WriteAlertLine_TermIO(error);
    Assign_Strings(result, comment);
    return;
  }
  std::string out = text.substr(0, size_t(b)) + item + (close == std::string::npos ? "" : text.substr(close + 1));
  Assign_Strings(result, StrIn::C(out.c_str()));
}

bool CheckCopyValue_ProtMacros(ValueParams& p, StrOut message) {
  Clear_Strings(message);
  p.copyItem[sizeof p.copyItem - 1] = 0;
  if (p.copyMode == 0 || p.copyItem[0] == 0) return true;
  if (ResolveItem_ProtMacros(StrIn::C(p.copyItem))) return true;
  Assign_Strings(message, " ## Error: target item not found ## ");
  return false;
}

bool MacroRunning_ProtMacros() { return PlaybackActive_ProtMacros(); }

bool CheckMacroText_ProtMacros(StrIn text) {
  return MacroRunning_ProtMacros() || ResolveItem_ProtMacros(text);
}

bool GetItemValue_ProtMacros(StrIn reference, bool asText, double& value, bool& hasValue, StrOut text,
                             StrOut error) {
  value = 0.0;
  hasValue = false;
  Clear_Strings(text);
  Clear_Strings(error);
  if (!asText) {
    char message[128] = "";
    if (ItemValue_ProtMacros(reference, value, StrOut(message))) {
      hasValue = true;
      return true;
    }
  }
  value = 0.0;
  return ItemText_ProtMacros(reference, text, error);
}
