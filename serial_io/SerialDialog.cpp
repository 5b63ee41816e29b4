#include "serial_io/SerialDialog.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/Hooks.h"
#include "core/TextFile.h"
#include "daq/serial/SIO.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "state/Setup.h"

SerialParams SerialParams_SerialDialog;
char LastInput_SerialDialog[1025];

namespace {

// If the stored version differs from this one, CheckDeviceName_SerialDialog replaces the settings
// with defaults.
constexpr char kVersion[] = "2.12";

// Indexed by port number 1 to 8; index 0 is never set.
bool Reserved[9];
// Shared by sending, checking and reading. It holds the raw bytes decoded from a text or read from
// the port.
char ScratchString[1025];

SerialParams& P() { return SerialParams_SerialDialog; }

void AlertLine(const char* text) { WriteAlertLine_Hooks(text); }

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Looks for the escaped forms (a backslash followed by r or l), since the input is already
// escaped.
bool HasLineEnd(const char* text) { return std::strstr(text, "\\r") != nullptr || std::strstr(text, "\\l") != nullptr; }

// Text without a line end prints as one quoted line. Otherwise there is one quoted piece per line
// end, each ending with its \r or \l, and later pieces are indented under the first. Within the
// remaining text \r is searched first and \l only where no \r is left, and text after the last
// line end is not printed.
void Echo(const char* input) {
  WriteString_Hooks("Serial-Read: ");
  if (!HasLineEnd(input)) {
    std::string line = std::string("\"") + input + "\"";
    WriteLine_Hooks(line.c_str());
    return;
  }
  const char* start = input;
  bool first = true;
  for (;;) {
    const char* end = std::strstr(start, "\\r");
    if (end == nullptr) end = std::strstr(start, "\\l");
    if (end == nullptr) break;
    end += 2;
    if (!first) WriteString_Hooks("             ");
    std::string piece = "\"" + std::string(start, static_cast<size_t>(end - start)) + "\"";
    WriteLine_Hooks(piece.c_str());
    first = false;
    start = end;
  }
}

// ---- the window ----------------------------------------------------------------

enum : int32_t {
  kDone = 1,
  kCancel = 2,
  kUndo = 3,
  kToNotebook = 4,
  kOpen = 5,
  kEditStartString = 6,
  kGetDefaults = 7,
  kSerialPort = 8,
  kBaudRate = 9,
  kStopBit = 10,
  kParity = 11,
  kDataBit = 12,
  kXOnXOff = 13,
  kRtsCts = 14,
  // Label kFirstLabel + k belongs to pop-up kSerialPort + k, so the labels take 15 to 21, the last
  // being kItemCount.
  kFirstLabel = 15,
  kItemCount = 21,
};

constexpr int16_t kHelvetica = 21;
constexpr int16_t kFontSize = 10;
constexpr int32_t kRowPitch = 18;
constexpr int32_t kFirstRowBottom = 24;
constexpr int32_t kWidth = 224;
constexpr int32_t kHeight = 212;

const char* const kPopupNames[7] = {"SerialPort", "BaudRate", "StopBit", "Parity", "DataBit", "XOnXOff", "RtsCts"};
const char* const kLabels[7] = {"Serial Port", "Baud Rate", "Stop Bit", "Parity", "Data Bit", "XOn/XOff", "Rts/Cts"};

DialogRecord Dialog;
DialogItem* Items[kItemCount + 1];
SerialParams OldSettings;
uint8_t PortChoice = 0;  // the port pop-up's entry: 0 "Off", n port n
// Bound to the Open switch. DoOpen reads it as the requested state, and Refresh sets it back to
// the real one.
bool OpenSwitch = false;

void NoProc() {}
void NoApply(DialogRecord&) {}

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width,
            int32_t height) {
  FillItemField_ModDialogUt(Dialog, i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom,
                            width, height, 3, 12, kFontSize, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void Fill() {
  ClearRecord_ModDialogUt(Dialog);
  if (!InitializeRecord_ModDialogUt(Dialog, Items, kItemCount, true, false, "Serial Port Configuration",
                                    "SerialPortConfig", kHelvetica, kFontSize, kItemCount, 40, 60 + kHeight, kWidth,
                                    kHeight, 1)) {
    return;
  }
  // The pop-ups in a column with their labels to the left, the buttons below.
  for (int32_t k = 0; k < 7; ++k) {
    const int32_t bottom = kFirstRowBottom + kRowPitch * k;
    Define(kSerialPort + k, List_ItemKind, kPopupNames[k], "", 96, bottom, 120, 16);
    // Each label's name is its pop-up's name with H appended.
    const std::string label = std::string(kPopupNames[k]) + "H";
    Define(kFirstLabel + k, Text_ItemKind, label.c_str(), kLabels[k], 8, bottom, 86, 16);
  }
  // This is the bottom of the last pop-up row, 24 + 18*6 = 132. The button rows sit 26, 48 and 74
  // below it.
  const int32_t below = kFirstRowBottom + kRowPitch * 6;
  Define(kToNotebook, CheckBox_ItemKind, "ToNotebook", "To Notebook", 8, below + 26, 100, 16);
  Define(kOpen, Switch_ItemKind, "Open", "Open", 128, below + 26, 88, 16);
  Define(kEditStartString, Button_ItemKind, "EditStartString", "Edit Start String", 8, below + 48, 112, 16);
  Define(kGetDefaults, Button_ItemKind, "GetDefaults", "Get Defaults", 128, below + 48, 88, 16);
  Define(kUndo, Button_ItemKind, "Undo", "Undo", 8, below + 74, 60, 16);
  Define(kCancel, Button_ItemKind, "Cancel", "Cancel", 76, below + 74, 64, 16);
  Define(kDone, Button_ItemKind, "Done", "Done", 152, below + 74, 64, 16);
  // Return triggers Done and Escape triggers Cancel.
  SetCommandKey_ModDialogUt(Dialog, kDone, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(Dialog, kCancel, Character_KeyKind, 27, 0, true, true);
}

void FillLists() {
  CreateMenuList_ModDialogUt(Dialog, kSerialPort, "");
  AddListItem_ModDialogUt(Dialog, kSerialPort, "Off");
  // After Off, entry n+1 of the port list is port n; a port without a name shows n.a.
  const int32_t count = GetPortCount_SerialPort();
  for (int32_t n = 1; n <= count; ++n) {
    char name[80];
    GetPortName_SerialPort(n, name);
    AddListItem_ModDialogUt(Dialog, kSerialPort, StrIn::C(name[0] != '\0' ? name : "n.a."));
  }
  CreateMenuList_ModDialogUt(Dialog, kBaudRate, "");
  // Entry k of the baud pop-up shows the rate of code k, matching the speed code bound in Bind.
  for (int32_t code = 0; code <= 14; ++code) {
    AddListItem_ModDialogUt(Dialog, kBaudRate, StrIn::C(std::to_string(Rate_SIO(code)).c_str()));
  }
  auto entries = [](int32_t i, std::initializer_list<const char*> texts) {
    CreateMenuList_ModDialogUt(Dialog, i, "");
    for (const char* t : texts) AddListItem_ModDialogUt(Dialog, i, StrIn::C(t));
  };
  entries(kStopBit, {"Stop_1.0", "Stop_1.5", "Stop_2.0"});
  entries(kParity, {"No Parity", "Even Parity", "Odd Parity"});
  entries(kDataBit, {"Data_5", "Data_6", "Data_7", "Data_8"});
  entries(kXOnXOff, {"Off", "On"});
  entries(kRtsCts, {"Off", "On"});
}

bool Built() { return Dialog.open && Dialog.items != nullptr; }

// Values, the open switch's title and the enabling follow the settings.
void Refresh() {
  // These are taken from the settings before the Built check, so the bound values stay right even
  // without a window.
  PortChoice = P().portNumber;
  OpenSwitch = PortIsOpen_SerialDialog();
  if (!Built()) return;
  Assign_Strings(StrOut(Dialog.items[kOpen]->text, sizeof Dialog.items[kOpen]->text - 1), StrIn::C(OpenSwitch ? "Close" : "Open"));
  // Without a port name, the Open switch and the line settings are disabled.
  const bool named = P().portName[0] != '\0';
  Dialog.items[kOpen]->enabled = named;
  for (int32_t i = kBaudRate; i <= kRtsCts; ++i) Dialog.items[i]->enabled = named;
  Update_ModDialog(&Dialog);
}

void Restore() { P() = OldSettings; }

// Keeps the edited settings; only Done recreates the serial object.
void DoDone() {
  Settings_Setup.SerialOn = P().portNumber;
  Hide_ModDialog(&Dialog);
  Services_SerialDialog.recreateSerial();
}

// Cancel, and closing the window, bring back the settings saved when Configure opened the dialog.
void DoCancel() {
  Restore();
  Settings_Setup.SerialOn = P().portNumber;
  Hide_ModDialog(&Dialog);
}

void DoUndo() {
  Restore();
  Refresh();
}

// Opening goes through OpenPort_SerialDialog with its reservation check and start string.
void DoOpen() {
  if (OpenSwitch)
    OpenPort_SerialDialog();
  else
    Close_SerialPort(P().portNumber);
  Refresh();
}

void DoEditStartString() {
  constexpr char kPrompt[] = "Serial Initialization String:";
  char text[1025];
  Assign_Strings(text, P().startupString);
  if (!EditBigString_Alert(StrIn::C(kPrompt), text, true)) return;
  // Decodes and re-encodes the entry, so an escape is normalised; for example, \015 becomes \r.
  CheckEscapedChars_SerialDialog(text);
  Assign_Strings(P().startupString, text);
  WriteLine_Hooks(kPrompt);
  const std::string quoted = std::string("\"") + P().startupString + "\"";
  WriteLine_Hooks(quoted.c_str());
}

void DoGetDefaults() {
  DefaultState_SerialDialog();
  PortChoice = 0;
  CheckAllValues_ModDialogUt(Dialog);
  Refresh();
}

void DoSerialPort() {
  if (GetSelectionMode_ModDialog() == 1) return;
  const uint8_t chosen = PortChoice;
  // Leaving an open port asks first. Cancelling puts the pop-up back on the current port.
  if (chosen != P().portNumber && IsOpen_SerialPort(P().portNumber)) {
    if (Choice_Alert(StrIn::C("The previous serial port is still open:"), StrIn::C("Close It"), StrIn::C("Cancel"),
                     StrIn::C(""), 2) != 1) {
      PortChoice = P().portNumber;
      UpdateItem_ModDialog(&Dialog, kSerialPort);
      return;
    }
    Close_SerialPort(P().portNumber);
  }
  // Off clears both name and number; any other entry takes that port's name.
  if (chosen == 0) {
    P().portName[0] = '\0';
    P().portNumber = 0;
  } else {
    P().portNumber = chosen;
    GetPortName_SerialPort(chosen, P().portName);
  }
  Refresh();
}

// Closing the window counts as Cancel.
bool CloseQuery(int32_t) {
  DoCancel();
  return true;
}

void Activate() { Services_SerialDialog.disableEditMenu(); }

// Messages 1 to 3 redraw the dialog, 2 and 3 after applying new colours or a new font through the
// services hook. Every message reports as handled.
bool Broadcast(int32_t message) {
  switch (message) {
    case 1:
      Update_ModDialog(&Dialog);
      break;
    case 2:
      Services_SerialDialog.applyColours(Dialog);
      Update_ModDialog(&Dialog);
      break;
    case 3:
      Services_SerialDialog.applyFont(Dialog);
      Update_ModDialog(&Dialog);
      break;
    default:
      break;
  }
  return true;
}

void Bind() {
  FillProcField_ModDialogUt(Dialog, kDone, nullptr, DoDone, nullptr);
  FillProcField_ModDialogUt(Dialog, kCancel, nullptr, DoCancel, nullptr);
  FillProcField_ModDialogUt(Dialog, kUndo, nullptr, DoUndo, nullptr);
  FillProcField_ModDialogUt(Dialog, kToNotebook, &Settings_Setup.SerialWrite, nullptr, nullptr);
  FillProcField_ModDialogUt(Dialog, kOpen, &OpenSwitch, DoOpen, nullptr);
  FillProcField_ModDialogUt(Dialog, kEditStartString, nullptr, DoEditStartString, nullptr);
  FillProcField_ModDialogUt(Dialog, kGetDefaults, nullptr, DoGetDefaults, nullptr);
  FillProcField_ModDialogUt(Dialog, kSerialPort, &PortChoice, DoSerialPort, nullptr);
  // The line settings are edited in place.
  SerialPortSettings& s = P().portSettings;
  // Pop-up kBaudRate + k is bound to codes[k], so this order must match the item numbers.
  uint8_t* codes[6] = {&s.speed, &s.stopBits, &s.parity, &s.dataBits, &s.xonXoff, &s.rtsCts};
  for (int32_t k = 0; k < 6; ++k) FillProcField_ModDialogUt(Dialog, kBaudRate + k, codes[k], nullptr, nullptr);
  SetProcs_ModDialog(&Dialog, nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, CloseQuery,
                     Broadcast, nullptr);
}

}  // namespace

// The hooks do nothing by default.
SerialDialogServices Services_SerialDialog = {NoProc, NoProc, NoApply, NoApply};

bool InitDialog_SerialDialog() {
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  // The record is built once: building it again would clear the open one.
  if (!Built() &&
      (!Initialize_ModDialog(&Dialog, 2, Fill, FillLists, false, true, false, false, false, "SerialPortConfig") ||
       !Built())) {
    OK_Alert("Could not initialize Serial Dialog");
    return false;
  }
  // Bind runs on every call, pointing the items at the current fields again.
  Bind();
  StoreAndAlert_ModDialog(&Dialog, "SerialPortConfig");
  return true;
}

void Configure_SerialDialog() {
  // Saved first, so Cancel and Undo return to the settings as they were on opening, before the
  // name check below.
  OldSettings = P();
  if (!InitDialog_SerialDialog()) return;
  CheckDeviceName_SerialDialog();
  const int32_t count = GetPortCount_SerialPort();
  for (int32_t n = 1; n <= count; ++n) {
    char name[80];
    GetPortName_SerialPort(n, name);
    // Ports without a name, or reserved here, are disabled in the list.
    EnableItemInList_ModDialogUt(Dialog, kSerialPort, n + 1, name[0] != '\0' && !PortReserved_SerialDialog(n));
  }
  PortChoice = P().portNumber;
  Show_ModDialog(&Dialog);
  if (!BringToFront_ModDialog(&Dialog)) {
    OK_Alert("BringToFront failed");
    return;
  }
  CheckAllValues_ModDialogUt(Dialog);
  Refresh();
}

void InitSerialPort_SerialDialog() { InitModule_SerialPort(); }

void InitModule_SerialDialog() {
  LastInput_SerialDialog[0] = '\0';
  for (bool& r : Reserved) r = false;
  std::memset(&P(), 0, sizeof P());
  if (Dialog.open) Shutdown_ModDialog(&Dialog);
  ClearRecord_ModDialogUt(Dialog);
}

void ProcessSettings_SerialDialog() {
  ProcessString_TextFile(StrIn::C("SerialVersion"), P().version);
  ProcessString_TextFile(StrIn::C("SerialPortName"), P().portName);
  ProcessString_TextFile(StrIn::C("SerialStartupString"), P().startupString);
  ProcessByteArray_TextFile(StrIn::C("SerialPortSettings"), reinterpret_cast<uint8_t*>(&P().portSettings),
                            static_cast<int32_t>(sizeof(SerialPortSettings)) - 1);
}

void DefaultState_SerialDialog() {
  Assign_Strings(P().version, kVersion);
  P().portName[0] = '\0';
  P().startupString[0] = '\0';
  P().portNumber = 0;
  GetDefaults_SerialPort(P().portSettings);
}

void CheckDeviceName_SerialDialog() {
  if (!Equal_Strings(P().version, kVersion)) {
    // Settings from another version are reset to defaults. The alert appears only while serial use
    // is turned on.
    if (Settings_Setup.SerialOn != 0) AlertLine("old configuretion file: Serial parameters re-initialized.");
    DefaultState_SerialDialog();
  }
  uint8_t slot = 0;
  // The stored name is looked up again, and the slot found becomes the port number.
  CheckDeviceName_SerialPort(P().portName, slot);
  P().portNumber = slot;
}

bool OpenPort_SerialDialog() {
  if (P().portName[0] == '\0') return false;
  if (PortReserved_SerialDialog(P().portNumber)) {
    AlertLine("This Serial Port is already reserved!");
    return false;
  }
  // The start string is sent only after a successful open. A failed open is reported, and the
  // result comes from asking the port.
  if (Open_SerialPort(P().portNumber, P().portName, P().portSettings)) {
    if (P().startupString[0] != '\0') SendString_SerialDialog(P().startupString);
  } else {
    char text[128];
    GetErrorMessage_SerialPort(text);
    AlertLine(text);
  }
  return IsOpen_SerialPort(P().portNumber);
}

bool PortIsOpen_SerialDialog() { return P().portNumber != 0 && IsOpen_SerialPort(P().portNumber); }

void SendString_SerialDialog(StrIn text) {
  // Cleared so that a reply is collected from scratch.
  LastInput_SerialDialog[0] = '\0';
  if (!PortIsOpen_SerialDialog()) {
    AlertLine("Serial Port not open.");
    return;
  }
  // Escapes are decoded into ScratchString, while the notebook echo shows the text as typed.
  int32_t count = RemoveEscapedChars_SerialDialog(text, ScratchString);
  if (Settings_Setup.SerialWrite) {
    char line[1200];
    Assign_Strings(line, "Serial-Send: \"");
    Concat_Strings(line, text);
    Concat_Strings(line, "\"");
    WriteLine_Hooks(line);
  }
  // Nothing is sent when the decoded text is empty or begins with a NUL byte.
  if (count > 0 && ScratchString[0] != '\0' && !Send_SerialPort(P().portNumber, ScratchString, count)) {
    char message[128];
    GetErrorMessage_SerialPort(message);
    AlertLine(message);
  }
}

void MakeEscapedString_SerialDialog(StrIn source, StrOut text) {
  if (text.high < 0) return;
  int32_t out = 0;
  auto put = [&](char c) {
    if (out < text.high) text.s[out++] = c;
  };
  for (int32_t i = 0; i < source.high - 1 && source.s[i] != '\0'; ++i) {
    unsigned char b = static_cast<unsigned char>(source.s[i]);
    if (b == 13) {
      put('\\');
      put('r');
    } else if (b == 10) {
      put('\\');
      put('l');
    } else if (b == '\\') {
      put('\\');
      put('\\');
    } else if (b < 32) {
      put('\\');
      put(static_cast<char>('0' + (b >> 6)));
      put(static_cast<char>('0' + ((b >> 3) & 7)));
      put(static_cast<char>('0' + (b & 7)));
    } else {
      put(static_cast<char>(b));
    }
  }
  text.s[out] = '\0';
}

int32_t RemoveEscapedChars_SerialDialog(StrIn text, StrOut bytes) {
  if (bytes.high < 0) return 0;
  int32_t out = 0;
  int32_t i = 0;
  // Positions past text.high read as NUL, so an escape cut off at the end meets a terminator.
  auto at = [&](int32_t k) -> char { return k <= text.high ? text.s[k] : '\0'; };
  while (at(i) != '\0' && out < bytes.high) {
    char c = at(i);
    if (c != '\\') {
      bytes.s[out++] = c;
      ++i;
      continue;
    }
    char n = at(i + 1);
    // r and l are accepted in either case.
    if (n == 'r' || n == 'R') {
      bytes.s[out++] = '\r';
      i += 2;
    } else if (n == 'l' || n == 'L') {
      bytes.s[out++] = '\n';
      i += 2;
    } else if (n == '\\') {
      bytes.s[out++] = '\\';
      i += 2;
    } else if (n >= '0' && n <= '9') {
      int32_t digits = 0, value = 0;
      bool octal = true;
      while (digits < 3 && at(i + 1 + digits) != '\0') {
        char d = at(i + 1 + digits);
        if (!IsOctal(d)) octal = false;
        value = value * 8 + (d - '0');
        ++digits;
      }
      bool ended = digits < 3;
      bytes.s[out++] = octal ? static_cast<char>(value & 0xFF) : '?';
      i += 1 + digits;
      if (ended) break;
    } else {
      bytes.s[out++] = '\\';
      ++i;
    }
  }
  // The count excludes the terminator and never exceeds bytes.high.
  bytes.s[out] = '\0';
  return out;
}

void CheckEscapedChars_SerialDialog(StrOut text) {
  // Bytes after a decoded NUL cannot be carried by a text.
  RemoveEscapedChars_SerialDialog(text, ScratchString);
  MakeEscapedString_SerialDialog(StrIn(ScratchString, 1024), text);
}

int32_t GetPortCount_SerialDialog() { return GetPortCount_SerialPort(); }

void GetPortName_SerialDialog(int32_t port, StrOut name) { GetPortName_SerialPort(port, name); }

// Port numbers outside 1 to 8 are never reserved.
bool PortReserved_SerialDialog(int32_t port) { return port >= 1 && port <= 8 && Reserved[port]; }

void ReservePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= 8) Reserved[port] = true;
}

void ReleasePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= 8) Reserved[port] = false;
}

bool SwitchPort_SerialDialog() {
  // Settings_Setup.SerialOn names the port to switch to; a reserved port is refused and serial use
  // is turned off.
  int32_t r = Settings_Setup.SerialOn;
  if (PortReserved_SerialDialog(r)) {
    AlertLine("This Serial Port is already reserved!");
    Settings_Setup.SerialOn = 0;
    return false;
  }
  // Nothing changes if the port is already the current one. A request of 0 still goes through the
  // closing and lookup below.
  bool change = r == 0 || r != P().portNumber;
  if (!change) return true;
  bool anyOpen = false;
  // Every unreserved port from 0 to 8 counts, and closing them needs the user's confirmation.
  for (uint8_t s = 0; s <= 8; ++s)
    if (!PortReserved_SerialDialog(s) && IsOpen_SerialPort(s)) anyOpen = true;
  if (anyOpen && Choice_Alert(StrIn::C("A serial port is open:"), StrIn::C("Close All"), StrIn::C("Cancel"),
                              StrIn::C(""), 2) == 1)
    for (uint8_t s = 0; s <= 8; ++s)
      if (!PortReserved_SerialDialog(s)) Close_SerialPort(s);
  GetPortName_SerialPort(r, P().portName);
  // A port without a name cannot be used, so the request is turned off.
  if (P().portName[0] == '\0') {
    P().portNumber = 0;
    Settings_Setup.SerialOn = 0;
    return false;
  }
  P().portNumber = static_cast<uint8_t>(r);
  return true;
}

void PeriodicTask_SerialDialog() {
  if (!PortIsOpen_SerialDialog()) return;
  int32_t count = 0;
  // Reads at most 1024 bytes per call. A failed or empty read leaves the last input unchanged.
  if (!Read_SerialPort(P().portNumber, StrOut(ScratchString, 1024), count) || count <= 0) return;
  char escaped[1025];
  MakeEscapedString_SerialDialog(StrIn(ScratchString, count + 1), escaped);
  // A previous input that ended a line is replaced; otherwise the new piece is appended, so a line
  // arriving in pieces is collected.
  if (HasLineEnd(LastInput_SerialDialog))
    Assign_Strings(LastInput_SerialDialog, escaped);
  else
    Concat_Strings(LastInput_SerialDialog, escaped);
  if (Settings_Setup.SerialWrite) Echo(LastInput_SerialDialog);
}

void Shutdown_SerialDialog() {
  CloseAllPorts_SerialPort();
  if (Dialog.open) Shutdown_ModDialog(&Dialog);
}
