/*
 * Maps the program's slots 1..8 onto the library port numbers that SIO_OpenPort returns, holding
 * each open slot's port in Ports. BuildList runs SIO_Init on first use, and that list serves until
 * InitModule_SerialPort clears Initialized. Open_SerialPort closes the slot, opens the named port
 * and flushes it, while send, read and flush first check OpenSlot. Failures are written to
 * ErrorMessage for GetErrorMessage_SerialPort.
 */
#include "daq/serial/SerialPort.h"

#include "core/Hooks.h"
#include "daq/serial/SIO.h"

namespace {

struct Slot {
  int32_t port = 0;
  bool open = false;
};

// Indexed by slot number directly, so entry 0 is never opened.
Slot Ports[kSlots_SerialPort];
char ErrorMessage[128] = {};
bool Initialized = false;

void BuildList() {
  if (Initialized) return;
  SIO_Init();
  Initialized = true;
}

void SetMessage(const char* text) { Assign_Strings(ErrorMessage, StrIn::C(text)); }

bool OpenSlot(uint8_t slot) { return slot < kSlots_SerialPort && Ports[slot].open; }

}  // namespace

void InitModule_SerialPort() {
  Initialized = false;
  ErrorMessage[0] = '\0';
  for (Slot& s : Ports) s = Slot();
}

int32_t GetPortCount_SerialPort() {
  BuildList();
  int32_t n = SIO_PortCount();
  // Ports past the eighth are never offered.
  return n < 8 ? n : 8;
}

void GetPortName_SerialPort(int32_t n, StrOut name) {
  Clear_Strings(name);
  if (n <= 0 || n > GetPortCount_SerialPort() || name.high <= 0) return;
  // high + 1 is the buffer's capacity, so the library stores at most high characters and a
  // terminator.
  SIO_GetPortName(n, name.s, name.high + 1);
}

void CheckDeviceName_SerialPort(StrOut name, uint8_t& slot) {
  slot = 0;
  if (Length_Strings(name) == 0) return;
  int32_t count = GetPortCount_SerialPort();
  for (int32_t n = 1; n <= count; ++n) {
    char portName[256];
    GetPortName_SerialPort(n, portName);
    if (portName[0] != '\0' && Equal_Strings(portName, name)) {
      // The slot is the port's number in the library list.
      slot = static_cast<uint8_t>(n);
      return;
    }
  }
  char text[128];
  Assign_Strings(text, "Port \"");
  Concat_Strings(text, name);
  Concat_Strings(text, "\" not found. Port selection disabled!");
  WriteAlertLine_Hooks(text);
  OKAlert_Hooks(text);
  Clear_Strings(name);
}

bool Open_SerialPort(uint8_t slot, StrIn name, const SerialPortSettings& settings) {
  if (slot > 8) {
    SetMessage("Error opening serial port: illegal port specified.");
    return false;
  }
  if (slot == 0) {
    SetMessage("Error opening serial port: \"no port\" cannot be opened.");
    return false;
  }
  BuildList();
  // Closing first lets a slot be reopened on another port.
  Close_SerialPort(slot);
  ErrorMessage[0] = '\0';
  SIOConfig config;
  SIO_GetDefaultConfig(config);
  config.speed = settings.speed;
  config.stopBits = settings.stopBits;
  config.parity = settings.parity;
  config.dataBits = settings.dataBits;
  config.xonXoff = settings.xonXoff;
  config.rtsCts = settings.rtsCts;
  char cname[1025];
  Assign_Strings(cname, name);
  // SIO_OpenPort matches name as a prefix of the base names, so a shorter name opens the first
  // port that begins with it.
  Ports[slot].port = SIO_OpenPort(cname, &config);
  if (Ports[slot].port != 0) {
    Ports[slot].open = true;
    Flush_SerialPort(slot);
    return true;
  }
  char library[1024];
  // Port 0 names no port, so this fetches and clears the library-wide text.
  SIO_GetError(0, library, sizeof library);
  Assign_Strings(ErrorMessage, "Error while opening port \"");
  Concat_Strings(ErrorMessage, name);
  Concat_Strings(ErrorMessage, "\": ");
  Concat_Strings(ErrorMessage, library);
  return false;
}

bool IsOpen_SerialPort(uint8_t slot) { return OpenSlot(slot); }

bool Send_SerialPort(uint8_t slot, const void* data, int32_t count) {
  if (!OpenSlot(slot)) {
    SetMessage("-1: serial port not open.");
    return false;
  }
  if (count > 0 && data != nullptr) SIO_WriteBuffer(Ports[slot].port, data, count);
  return true;
}

bool Read_SerialPort(uint8_t slot, StrOut buffer, int32_t& count) {
  count = 0;
  if (!OpenSlot(slot)) {
    SetMessage("-1: serial port not open.");
    return false;
  }
  // high 0 leaves room for the terminator only, and high 1 would pass the library a size under 2.
  if (buffer.high < 1) {
    if (buffer.high == 0) buffer.s[0] = '\0';
    return true;
  }
  // The buffer's high bound as the size: one place is kept for the NUL.
  int32_t n = buffer.high;
  // The library's result is dropped. For example, high 128 allows at most 127 characters, and on
  // overflow the rest waits for the next call while this still returns TRUE.
  SIO_BusyReadString(Ports[slot].port, buffer.s, n);
  count = n;
  return true;
}

bool Flush_SerialPort(uint8_t slot) {
  if (OpenSlot(slot)) SIO_Flush(Ports[slot].port);
  return true;
}

void Close_SerialPort(uint8_t slot) {
  if (slot >= kSlots_SerialPort) return;
  if (Ports[slot].open) SIO_ClosePort(Ports[slot].port);
  // The slot is reset whether or not it was open.
  Ports[slot] = Slot();
}

void CloseAllPorts_SerialPort() {
  for (uint8_t s = 0; s < kSlots_SerialPort; ++s) Close_SerialPort(s);
}

void GetDefaults_SerialPort(SerialPortSettings& settings) { settings = SerialPortSettings{8, 0, 0, 3, 1, 0}; }

void GetErrorMessage_SerialPort(StrOut text) { Assign_Strings(text, ErrorMessage); }
