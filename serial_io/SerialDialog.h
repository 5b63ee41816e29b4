// The general serial port: the one port through which the user, protocols
// and the I/O Control window talk to a serial instrument with text
// commands. Keeps its settings (port name, line settings, a start-up
// string sent after opening) in the configuration file, opens the port,
// sends escaped text, collects what arrives on every main-loop pass into
// the last input that protocols test, echoes the traffic to the Notebook
// when asked, and keeps the table of ports that device drivers reserve.
// Its window "Serial Port Configuration" edits the settings and opens and
// closes the port.
//
// Escaped text: carriage return "\r", line feed "\l", backslash "\\",
// other bytes 1..31 a backslash and three octal digits, the rest as is; a
// NUL ends a text.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "daq/serial/SerialPort.h"

struct DialogRecord;

struct SerialParams {
  char version[8];
  char portName[32];
  char startupString[1025];
  SerialPortSettings portSettings;
  uint8_t portNumber;  // 1..8, 0 none; found again from the name
};

extern SerialParams SerialParams_SerialDialog;
extern char LastInput_SerialDialog[1025];

void InitSerialPort_SerialDialog();
void InitModule_SerialDialog();
void ProcessSettings_SerialDialog();
void DefaultState_SerialDialog();
void CheckDeviceName_SerialDialog();
bool OpenPort_SerialDialog();
bool PortIsOpen_SerialDialog();
void SendString_SerialDialog(StrIn text);
void CheckEscapedChars_SerialDialog(StrOut text);
// source holds bytes up to its NUL (at most its capacity - 2 are taken).
void MakeEscapedString_SerialDialog(StrIn source, StrOut text);
// Returns the bytes produced (NULs of octal escapes included).
int32_t RemoveEscapedChars_SerialDialog(StrIn text, StrOut bytes);
int32_t GetPortCount_SerialDialog();
void GetPortName_SerialDialog(int32_t port, StrOut name);
bool PortReserved_SerialDialog(int32_t port);
void ReservePort_SerialDialog(int32_t port);
void ReleasePort_SerialDialog(int32_t port);
bool SwitchPort_SerialDialog();
void PeriodicTask_SerialDialog();
// Closes every slot and disposes of the window.
void Shutdown_SerialDialog();

// The window: built once (TRUE on success, "Could not initialize Serial
// Dialog" otherwise), its item procedures bound on every call.
bool InitDialog_SerialDialog();
// Opens the window on the current settings; Cancel and Undo go back to
// them.
void Configure_SerialDialog();

// What the window needs of the layers above it; each does nothing until
// installed.
struct SerialDialogServices {
  void (*recreateSerial)();  // the I/O Control window rebuilds its serial part
  void (*disableEditMenu)();  // the Edit menu of a window without text editing
  void (*applyColours)(DialogRecord& dialog);
  void (*applyFont)(DialogRecord& dialog);
};
extern SerialDialogServices Services_SerialDialog;
