#include "serial_io/SerialDialog.h"

#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/TextFile.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"

SerialParams SerialParams_SerialDialog;
char LastInput_SerialDialog[1025];

namespace {

constexpr char kVersion[] = "2.12";

bool Reserved[9];
char ScratchString[1025];

SerialParams& P() { return SerialParams_SerialDialog; }

void AlertLine(const char* text) { WriteAlertLine_Hooks(text); }

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

bool HasLineEnd(const char* text) { return std::strstr(text, "\\r") != nullptr || std::strstr(text, "\\l") != nullptr; }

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

}  // namespace

void InitSerialPort_SerialDialog() { InitModule_SerialPort(); }

void InitModule_SerialDialog() {
  LastInput_SerialDialog[0] = '\0';
  for (bool& r : Reserved) r = false;
  std::memset(&P(), 0, sizeof P());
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
    if (Settings_Setup.SerialOn != 0) AlertLine("old configuretion file: Serial parameters re-initialized.");
    DefaultState_SerialDialog();
  }
  uint8_t slot = 0;
  CheckDeviceName_SerialPort(P().portName, slot);
  P().portNumber = slot;
}

bool OpenPort_SerialDialog() {
  if (P().portName[0] == '\0') return false;
  if (PortReserved_SerialDialog(P().portNumber)) {
    AlertLine("This Serial Port is already reserved!");
    return false;
  }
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
  LastInput_SerialDialog[0] = '\0';
  if (!PortIsOpen_SerialDialog()) {
    AlertLine("Serial Port not open.");
    return;
  }
  int32_t count = RemoveEscapedChars_SerialDialog(text, ScratchString);
  if (Settings_Setup.SerialWrite) {
    char line[1200];
    Assign_Strings(line, "Serial-Send: \"");
    Concat_Strings(line, text);
    Concat_Strings(line, "\"");
    WriteLine_Hooks(line);
  }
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
  auto at = [&](int32_t k) -> char { return k <= text.high ? text.s[k] : '\0'; };
  while (at(i) != '\0' && out < bytes.high) {
    char c = at(i);
    if (c != '\\') {
      bytes.s[out++] = c;
      ++i;
      continue;
    }
    char n = at(i + 1);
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

bool PortReserved_SerialDialog(int32_t port) { return port >= 1 && port <= 8 && Reserved[port]; }

void ReservePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= 8) Reserved[port] = true;
}

void ReleasePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= 8) Reserved[port] = false;
}

bool SwitchPort_SerialDialog() {
  int32_t r = Settings_Setup.SerialOn;
  if (PortReserved_SerialDialog(r)) {
    AlertLine("This Serial Port is already reserved!");
    Settings_Setup.SerialOn = 0;
    return false;
  }
  bool change = r == 0 || r != P().portNumber;
  if (!change) return true;
  bool anyOpen = false;
  for (uint8_t s = 0; s <= 8; ++s)
    if (!PortReserved_SerialDialog(s) && IsOpen_SerialPort(s)) anyOpen = true;
  if (anyOpen && Choice_Alert(StrIn::C("A serial port is open:"), StrIn::C("Close All"), StrIn::C("Cancel"),
                              StrIn::C(""), 2) == 1)
    for (uint8_t s = 0; s <= 8; ++s)
      if (!PortReserved_SerialDialog(s)) Close_SerialPort(s);
  GetPortName_SerialPort(r, P().portName);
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
  if (!Read_SerialPort(P().portNumber, StrOut(ScratchString, 1024), count) || count <= 0) return;
  char escaped[1025];
  MakeEscapedString_SerialDialog(StrIn(ScratchString, count + 1), escaped);
  if (HasLineEnd(LastInput_SerialDialog))
    Assign_Strings(LastInput_SerialDialog, escaped);
  else
    Concat_Strings(LastInput_SerialDialog, escaped);
  if (Settings_Setup.SerialWrite) Echo(LastInput_SerialDialog);
}

void Shutdown_SerialDialog() { CloseAllPorts_SerialPort(); }
