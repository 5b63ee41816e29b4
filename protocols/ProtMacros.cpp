/*
 * Carries out Value and SetDAC events: it takes a starting number (the target's stored value, or
 * the DA channel's present output), combines it with one operand chosen by the event's operation
 * code through Apply or Mod, and writes it back. A Value event can then copy the number into a
 * dialog or menu item as a generated macro line. Item operands and copy targets are found through
 * GetDialogItem_ProtMacros and Resolve. GetItemValue_ProtMacros or PrepareCopyValue_ProtMacros
 * then read or format the item's client variable by its value type. Result_ProtMacros is shared:
 * equations, item reads and copy lines all leave their text there, and ExecuteMacroText_ProtMacros
 * raises State_StimBase.MacroExecuting for the length of each playback.
 */
#include "protocols/ProtMacros.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "iocontrol/IOControls.h"
#include "numerics/Parser.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/ParserProcs.h"
#include "window/TermIO.h"

namespace {

// Guards InitModule_ProtMacros so that the lower modules are set up only once.
bool initialized = false;

bool NoParam(int32_t, double&) { return false; }
double NoResult(int32_t) { return std::nan(""); }
double NoValue() { return 0.0; }
// The DA channel's present output as the I/O Control window remembers it:
// the value it holds in its unit, times its scale for volts.
double IODac(int32_t channel, bool scaled) {
  // A channel outside the digitizer's DA range reads as 0 instead of indexing past Dac.
  if (channel < 0 || channel >= kDacChannels_Digitizer) return 0.0;
  const DigitizerChannel& c = IO_Digitizer.Dac[channel];
  return scaled ? c.Holding : c.Holding * c.Scale;
}
bool RefuseMacro(StrIn) { return false; }
bool PlaybackDone() { return true; }
bool NoPlayback() { return false; }
bool NoReference(StrIn, ItemReference_ProtMacros&) { return false; }

// The dialog item a reference names, NIL when it names none or its dialog
// is not open.
DialogItem* Resolve(StrIn reference, ItemReference_ProtMacros& ref) {
  ref = ItemReference_ProtMacros{};
  // The reference is cleared first, so a failed lookup leaves no stale dialog pointer; a menu
  // reference has no dialog item and gives NIL here.
  if (!GetDialogItem_ProtMacros(reference, ref) || ref.isMenu) return nullptr;
  DialogRecord* d = ref.dialog;
  // The "DIAL" tag check, the open flag and the 1..itemCount range together keep items from being
  // indexed for a closed or foreign record; items are numbered from 1.
  if (!d || std::memcmp(d->tag, "DIAL", 4) != 0 || !d->open || !d->items || ref.item < 1 || ref.item > d->itemCount) {
    return nullptr;
  }
  DialogItem* it = d->items[ref.item];
  return it && it->defined ? it : nullptr;
}

bool Resolves(StrIn reference, ItemReference_ProtMacros& ref, DialogItem*& item) {
  item = Resolve(reference, ref);
  // A menu reference counts as resolved even though item stays NIL, so callers must test
  // ref.isMenu before using item.
  return item || ref.isMenu;
}

// The client string of a string item (its length + 1 characters at most).
std::string ClientString(const DialogItem& it) {
  if (!it.value) return {};
  const char* s = static_cast<const char*>(it.value);
  // The scan stops at length + 1 characters or at the first zero; an item with no positive length
  // is scanned up to 256 characters.
  const size_t cap = it.length > 0 ? size_t(it.length) + 1 : 256;
  size_t n = 0;
  while (n < cap && s[n] != 0) ++n;
  return std::string(s, n);
}

// The client variable of a numeric item as a 64-bit real; FALSE for a
// string item.
bool ClientNumber(const DialogItem& it, double& x) {
  const void* v = it.value;
  if (!v) return false;
  // memcpy reads the client variable byte by byte, so the pointer need not be aligned for its
  // type; Set16 is read as unsigned, so a set with bit 15 set gives a value of 32768 or more.
  switch (it.valueType) {
    case LongReal_ValueType: { double d; std::memcpy(&d, v, 8); x = d; return true; }
    case Real_ValueType: { float f; std::memcpy(&f, v, 4); x = f; return true; }
    case LongInt_ValueType: { int32_t i; std::memcpy(&i, v, 4); x = i; return true; }
    case ShortInt_ValueType: { int16_t i; std::memcpy(&i, v, 2); x = i; return true; }
    case Set16_ValueType: { uint16_t u; std::memcpy(&u, v, 2); x = u; return true; }
    case Boolean_ValueType: x = *static_cast<const uint8_t*>(v) != 0 ? 1.0 : 0.0; return true;
    case Byte_ValueType: x = *static_cast<const uint8_t*>(v); return true;
    default: return false;
  }
}

void Log(const char* line) {
  if (Settings_Setup.WriteEvents) WriteEvent_ProtRunProcs(StrIn::C(line));
}

void ShowResult(double v) {
  Result_ProtMacros[0] = 0;
  Engineering_Decode(v, Result_ProtMacros, 9);
}

// The four arithmetic forms of a group: =, +, -, x, /.
bool Apply(int32_t place, double x, double& v) {
  // The place comes from subtracting a group's first operation code: code 7 of a Value event is
  // place 0 (assign), and code 10 is place 3 (multiply).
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
  // NaN fails every <= test and gives 0, as does an operand of 0.999 or less; for example Mod(-7,
  // 3) rounds to -7 % 3 = -1.
  if (!(std::fabs(t) <= limit) || !(std::fabs(operand) <= limit) || !(operand > 0.999)) return 0.0;
  const int64_t a = std::llround(t), b = std::llround(operand);
  return b == 0 ? 0.0 : double(a % b);
}

// The next part of a "|"-separated text, from pos; pos behind the
// separator.
void ExtractSubString_16(const char* text, int32_t& pos, char* part, int32_t capacity) {
  const int32_t n = int32_t(std::strlen(text));
  int32_t k = 0;
  // Characters beyond capacity - 1 are skipped but still consumed, so pos always lands on the next
  // separator.
  while (pos < n && text[pos] != '|') {
    if (k < capacity - 1) part[k++] = text[pos];
    ++pos;
  }
  part[k] = 0;
  // Stepping past the "|" lets the next call start on the following part; at the end of the text
  // pos stays at n, and later parts come out empty.
  if (pos < n) ++pos;
}

// The Input operation: a number typed, or the button of a choice.
double Input(const char* operandText, const char* name, double v) {
  // An empty operand or "-- title --" asks for a number under a generated title such as "Enter
  // User Parameter 3:".
  if (operandText[0] == 0 || EqualCap_Strings(StrIn::C(operandText), "-- title --")) {
    char title[128] = "Enter ";
    Concat_Strings(title, StrIn::C(name));
    Concat_Strings(title, ":");
    const double r = Real_Alert(StrIn::C(title), v);
    // A non-finite answer (no number entered) keeps the previous value.
    return std::isfinite(r) ? r : v;
  }
  // A digit 0..3 followed by "|" marks a choice, e.g. "1|Pick|A|B|C" gives the parts "Pick", "A",
  // "B", "C", with 1 passed as the last argument.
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

// The item operation of Value (7..11) and SetDAC (5..9) on v; FALSE with
// the message.
bool RetrieveItemValue(const char* reference, int32_t place, double& v, StrOut message) {
  double x = 0.0;
  bool isNumber = false;
  char text[256] = "";
  if (!GetItemValue_ProtMacros(StrIn::C(reference), false, true, x, isNumber, StrOut(text), message)) return false;
  // An item without a number makes the operand NaN, so every arithmetic place except none yields
  // NaN.
  if (!isNumber) x = std::nan("");
  if (!Apply(place, x, v)) {
    Assign_Strings(message, " ## Error: illegal operation ## ");
    return false;
  }
  // On success the message becomes "reference = number", and that text is also kept in
  // Result_ProtMacros.
  Assign_Strings(message, StrIn::C(reference));
  Concat_Strings(message, " = ");
  char number[40] = "";
  Engineering_Decode(v, number, 12);
  Concat_Strings(message, StrIn::C(number));
  Assign_Strings(Result_ProtMacros, StrIn(message));
  return true;
}

// ExecuteGetValue_15: the item operation with its alert or log line.
bool ItemOperation(const char* reference, int32_t place, double& v) {
  char message[256] = "";
  if (!RetrieveItemValue(reference, place, v, StrOut(message))) {
    WriteAlertLine_TermIO(StrIn::C(message));
    return false;
  }
  char line[300] = "       GET Value: ";
  Concat_Strings(line, StrIn::C(message));
  Log(line);
  return true;
}

// The equations of events know the program's operands: the analysis
// results, the amplifier parameters, the stored values and the items.
bool ProtocolEquation(StrIn text, double& r, StrOut error) {
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  int32_t position = 0;
  // The parser's extension with freshly initialised arguments lets the equation name the program's
  // operands; parsing starts at the first character.
  return StringToReal_Parser(text, r, error, position, ParserExtension_ParserProcs, &args);
}

bool Equation(const char* text, double& v) {
  double r = 0.0;
  char error[128] = "";
  // A failed equation leaves v unchanged and discards the parser's error text.
  if (!ProtocolEquation(StrIn::C(text), r, StrOut(error))) return false;
  v = r;
  ShowResult(v);
  return true;
}

}  // namespace

// Holds 80 characters plus the terminating zero.
char Result_ProtMacros[81] = "";
bool (*GetParam_ProtMacros)(int32_t, double&) = NoParam;
double (*LastResult_ProtMacros)(int32_t) = NoResult;
double (*LastValue_ProtMacros)() = NoValue;
// Unlike the other defaults, the DA and I/O field services are bound to the I/O Control window
// from the start.
double (*DacOutput_ProtMacros)(int32_t, bool) = IODac;
void (*SetDac_ProtMacros)(int32_t, double, bool) = SetDacWithScaleOption_IOControls;
void (*UpdateUsers_ProtMacros)() = UpdateUsers_IOControls;
void (*UpdateValue_ProtMacros)(int32_t) = UpdateValue_IOControls;
bool (*PlayMacro_ProtMacros)(StrIn) = RefuseMacro;
bool (*WaitForMacro_ProtMacros)() = PlaybackDone;
bool (*PlaybackActive_ProtMacros)() = NoPlayback;
bool (*GetDialogItem_ProtMacros)(StrIn, ItemReference_ProtMacros&) = NoReference;

void InitModule_ProtMacros() {
  if (initialized) return;
  initialized = true;
  // ProtBase and the parser are set up before any event can be executed.
  InitModule_ProtBase();
  InitModule_Parser();
}

bool TimeToValue_ProtMacros(StrIn text, int32_t start, double& seconds) {
  const int32_t n = Length_Strings(text);
  // Positions outside the text read as 0, so the optional fraction digits can be tested without
  // running off the end.
  auto at = [&](int32_t i) -> char { return start + i >= 0 && start + i < n ? text.s[start + i] : 0; };
  // A text that ends before the last seconds digit is refused: that digit
  // would be read from beyond the text.
  if (start < 0 || n - start < 8 || at(0) == ' ' || at(2) != ':' || at(5) != ':') return false;
  auto d = [&](int32_t i) { return double(at(i) - '0'); };
  // For example "01:02:03.5" gives 3600·1 + 60·2 + 3 = 3723 seconds, and the fraction adds 0.5,
  // giving 3723.5.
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
  // Targets 0..9 are user parameters, 11..42 are protocol values 0..31; 10 and anything above 42
  // are refused.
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
  // Forcing the last byte to zero keeps every string use of operandText inside the array.
  p.operandText[sizeof p.operandText - 1] = 0;
  double t = *target;
  bool ok = true;
  const int32_t op = p.operation;
  // Codes 1..4 add, subtract, multiply or divide by the fixed operand; 5 is MOD; each later group
  // of five runs assign, +, -, x, / with an item, an amplifier parameter, a stored value or an
  // analysis result; a code not listed leaves t as it was.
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
    // The stored index is 0-based while LastResult_ProtMacros takes the 1-based function number.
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
    // A user parameter's stored value follows its value, and only then are the user fields
    // redrawn.
    Settings_Setup.UserParam[p.target].StoredValue = t;
    UpdateUsers_ProtMacros();
  } else {
    // Target 11 redraws protocol value 1, so the field number is 1-based.
    UpdateValue_ProtMacros(p.target - 10);
  }
  p.copyItem[sizeof p.copyItem - 1] = 0;
  // The copy runs only when the operation succeeded, a copy mode is set and copyItem names
  // something.
  if (ok && p.copyMode != 0 && p.copyItem[0] != 0) {
    char line[160] = "";
    if (!PrepareCopyValue_ProtMacros(p, t, StrOut(line))) {
      WriteAlertLine_TermIO(StrIn::C(line));
      Log(line);
      return false;
    }
    ok = ExecuteMacroText_ProtMacros(StrIn::C(line));
    char logLine[200] = "";
    Assign_Strings(logLine, StrIn::C(ok ? "       SET Value: " : "Failed - SET Value: "));
    Concat_Strings(logLine, StrIn::C(line));
    Log(logLine);
  }
  return ok;
}

bool ExecuteSetDacEvent_ProtMacros(SetDacParams& p) {
  p.operandText[sizeof p.operandText - 1] = 0;
  // The value starts from what the channel puts out now.
  double v = DacOutput_ProtMacros(p.dacChannel, p.scaled);
  bool ok = true;
  const int32_t op = p.operation;
  // The SetDAC numbering differs from Value's: 0 set, 1 add, 2 multiply, 3 MOD, then the groups
  // start at 5, 10, 15 and 20, with 25 for an equation, 26 for input and 27 for the last value.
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
    // The input title uses the protocol value name at the channel's index, or nothing when the
    // channel is 32 or above.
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
  // Amplifier parameters run 0..23 with SECM set, else 0..19; e.g. a Value event code 13 with
  // index 21 and no SECM resets the index to 0.
  const int32_t maxParam = Settings_Setup.SECM ? 23 : 19;
  if (op >= params && op <= params + 4) {
    if (index > maxParam) index = 0;
  } else if (op >= values && op <= values + 4) {
    if (index >= 32) index = 0;
  } else if (op >= analysis && op <= analysis + 4) {
    if (index > 15) index = 15;
  } else if (op == equation) {
    double r = 0.0;
    if (!ProtocolEquation(StrIn::C(text), r, message)) return false;
    ShowResult(r);
  } else if (op >= items && op <= items + 4 && text[0] != 0) {
    double dummy = 0.0;
    if (!RetrieveItemValue(text, op - items, dummy, message)) return false;
  }
  return true;
}
}  // namespace

bool CheckGetValue_ProtMacros(ValueParams& p, StrOut message) {
  p.operandText[sizeof p.operandText - 1] = 0;
  // The group starts passed here are those of ExecuteValueEvent_ProtMacros: items at 7, parameters
  // at 12, values at 17, analysis at 22 and the equation at 27.
  return CheckOperand(p.operation, p.operandIndex, p.operandText, 7, 12, 17, 22, 27, message);
}

bool CheckGetValue_ProtMacros(SetDacParams& p, StrOut message) {
  p.operandText[sizeof p.operandText - 1] = 0;
  // The SetDAC group starts: items at 5, parameters at 10, values at 15, analysis at 20 and the
  // equation at 25.
  return CheckOperand(p.operation, p.operandIndex, p.operandText, 5, 10, 15, 20, 25, message);
}

bool ExecuteMacroText_ProtMacros(StrIn text) {
  State_StimBase.MacroExecuting = true;
  // The playback state is sampled before playing, since the new text itself would make it active.
  const bool wasPlaying = PlaybackActive_ProtMacros();
  char copy[257] = "";
  Assign_Strings(copy, text);
  bool ok = true;
  if (!PlayMacro_ProtMacros(StrIn::C(copy))) {
    char line[320] = " ## Error in Command text: ";
    Concat_Strings(line, StrIn::C(copy));
    Concat_Strings(line, " ## ");
    WriteAlertLine_TermIO(line);
    ok = false;
  } else if (!wasPlaying) {
    // Only a playback started from idle is waited for; when another one was running, an accepted
    // text returns TRUE at once.
    ok = WaitForMacro_ProtMacros();
  }
  // The flag is lowered on every path, whether the text was refused or played.
  State_StimBase.MacroExecuting = false;
  return ok;
}

bool PrepareCopyValue_ProtMacros(const ValueParams& p, double t, StrOut line) {
  Clear_Strings(line);
  char copyItem[65];
  // The reference is copied into its own terminated buffer, so it holds at most 64 characters
  // whatever copyItem contains.
  std::memcpy(copyItem, p.copyItem, 64);
  copyItem[64] = 0;
  ItemReference_ProtMacros ref;
  DialogItem* it = nullptr;
  if (!Resolves(StrIn::C(copyItem), ref, it)) {
    Assign_Strings(line, " ## Error: target item not found ## ");
    return false;
  }
  if (ref.isMenu) {
    if (p.copyMode != 1) {
      Assign_Strings(line, " ## Error: illegal operation ## ");
      return false;
    }
    Assign_Strings(line, StrIn::C(copyItem));
    // A menu item can only be set: any |t| above 0.001 checks it, e.g. t = 0.0005 unchecks it.
    Concat_Strings(line, StrIn::C(std::fabs(t) > 0.001 ? " checked" : " unchecked"));
    return true;
  }
  // Plain Text items are refused as targets here, though GetItemValue_ProtMacros can read them.
  switch (it->kind) {
    case Switch_ItemKind: case RadioButton_ItemKind: case CheckBox_ItemKind: case MultiCheck_ItemKind:
    case FramedText_ItemKind: case FramedNumber_ItemKind: case FramedBool_ItemKind: case Drag_ItemKind:
    case EditText_ItemKind: case List_ItemKind: case FramedList_ItemKind: case Pane_ItemKind:
      break;
    default:
      Assign_Strings(line, " ## Error: illegal Item Kind ## ");
      return false;
  }
  UpdateItem_ModDialog(ref.dialog, ref.item);
  double present = 0.0;
  bool whole = false;
  switch (it->valueType) {
    case LongReal_ValueType: case Real_ValueType:
      ClientNumber(*it, present);
      break;
    case LongInt_ValueType: case ShortInt_ValueType: case Byte_ValueType:
      ClientNumber(*it, present);
      whole = true;
      break;
    case String_ValueType:
      // A string item has no present number, so only a plain copy is meaningful; Boolean and set
      // items are refused below.
      if (p.copyMode != 1) {
        Assign_Strings(line, " ## Error: only \"copy to\" this item allowed (string type) ## ");
        return false;
      }
      break;
    default:
      Assign_Strings(line, " ## Error: illegal Pointer Kind ## ");
      return false;
  }
  double x = 0.0;
  switch (p.copyMode) {
    case 1: x = t; break;
    case 2: x = t + present; break;
    case 3: x = t * present; break;
    default:
      Assign_Strings(line, " ## Error: illegal operation ## ");
      return false;
  }
  char number[40] = "";
  if (whole) {
    // Rounded within 32 bits, so that a value out of range stays a number.
    const double r = std::isfinite(x) ? std::clamp(std::round(x), -2147483648.0, 2147483647.0) : 0.0;
    Integer_Decode(int32_t(r), number, 0);
  } else {
    // Real items are written in their displayed scale: t = 0.002 with scale 1000 is decoded as 2.
    if (it->valueType != String_ValueType) x *= it->scale;
    Engineering_Decode(x, number, 12);
  }
  Assign_Strings(line, StrIn::C(copyItem));
  Concat_Strings(line, " ");
  Concat_Strings(line, StrIn::C(number));
  Assign_Strings(Result_ProtMacros, StrIn(line));
  return true;
}

void InterpretAndAssignComment_ProtMacros(StrIn comment, StrOut result) {
  const int32_t n = Length_Strings(comment);
  // An empty comment leaves result untouched.
  if (n == 0) return;
  const int32_t b = SearchCap_Strings(comment, "[ICON", 0);
  if (b < 0 || b >= n) {
    Assign_Strings(result, comment);
    return;
  }
  std::string text(comment.s, size_t(n));
  size_t close = text.find(']', size_t(b) + 5);
  // The reference is everything after "[ICON" up to the next "]" or the end: "A[ICONx]B" gives
  // reference "x" and the output "A", the item text, then "B".
  const std::string reference = text.substr(size_t(b) + 5, close == std::string::npos ? std::string::npos
                                                                                          : close - size_t(b) - 5);
  char item[256] = "", error[128] = "";
  double value = 0.0;
  bool isNumber = false;
  // The item is read as text only, so its value type does not matter here.
  if (!GetItemValue_ProtMacros(StrIn::C(reference.c_str()), true, false, value, isNumber, StrOut(item),
                               StrOut(error))) {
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
  // With t = 0 a "copy to" writes 0, an added copy writes the present value and a multiplied copy
  // writes 0; only the check's outcome and message matter.
  return PrepareCopyValue_ProtMacros(p, 0.0, message);
}

bool MacroRunning_ProtMacros() { return PlaybackActive_ProtMacros(); }

bool CheckMacroText_ProtMacros(StrIn text) {
  // While a playback runs the reference is not resolved at all and the text is accepted.
  if (MacroRunning_ProtMacros()) return true;
  ItemReference_ProtMacros ref;
  DialogItem* it = nullptr;
  return Resolves(text, ref, it);
}

bool GetItemValue_ProtMacros(StrIn reference, bool asText, bool parseTime, double& value, bool& isNumber,
                             StrOut text, StrOut error) {
  isNumber = true;
  // Value starts as NaN and isNumber as TRUE; the paths below lower isNumber only where no number
  // can exist.
  value = std::nan("");
  Clear_Strings(text);
  Clear_Strings(error);
  ItemReference_ProtMacros ref;
  DialogItem* it = nullptr;
  if (!Resolves(reference, ref, it)) {
    Assign_Strings(error, " ## Error: source item not found ## ");
    return false;
  }
  if (ref.isMenu) {
    if (asText) {
      GetItemText_ModMenus(ref.menu, ref.item, text);
      isNumber = false;
    } else {
      // A checked but disabled menu item reads as 0.
      value = GetItemEnabled_ModMenus(ref.menu, ref.item) && GetItemChecked_ModMenus(ref.menu, ref.item) ? 1 : 0;
    }
    return true;
  }
  switch (it->kind) {
    case Switch_ItemKind: case RadioButton_ItemKind: case CheckBox_ItemKind: case MultiCheck_ItemKind:
    case Text_ItemKind: case FramedText_ItemKind: case FramedNumber_ItemKind: case FramedBool_ItemKind:
    case Drag_ItemKind: case EditText_ItemKind: case List_ItemKind: case FramedList_ItemKind:
    case Pane_ItemKind:
      break;
    default:
      Assign_Strings(error, " ## Error: illegal Item Kind ## ");
      return false;
  }
  UpdateItem_ModDialog(ref.dialog, ref.item);
  const bool isString = it->valueType == String_ValueType;
  if (it->kind == Switch_ItemKind || it->kind == Pane_ItemKind) {
    Assign_Strings(text, StrIn::C(it->text));
  } else if (it->kind == EditText_ItemKind && it->secret) {
    Assign_Strings(text, "hidden");
  } else if (isString) {
    // Text items and edit fields show their client string; a number field
    // has no string behind it and shows its displayed text.
    Assign_Strings(text, StrIn::C(ClientString(*it).c_str()));
  } else {
    Assign_Strings(text, StrIn::C(it->text));
  }
  // With asText, a dialog item returns here with value still NaN.
  if (asText) return true;
  if (!isString) {
    if (!ClientNumber(*it, value)) {
      value = std::nan("");
      isNumber = false;
    }
    return true;
  }
  const std::string s = ClientString(*it);
  double x = 0.0;
  // A time text is tried before an engineering number, so "00:01:30" reads as 90 seconds; without
  // parseTime every string item reads as no number.
  if (parseTime && TimeToValue_ProtMacros(StrIn::C(s.c_str()), 0, x)) {
    value = x;
  } else if (parseTime && !s.empty() && Engineering_Encode(StrIn::C(s.c_str()), x) < 0) {
    value = x;
  } else {
    value = std::nan("");
    isNumber = false;
  }
  return true;
}
