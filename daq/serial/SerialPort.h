// The program's access to serial ports: slots 1..8 opened on named system
// ports with six setting bytes, sending and reading through the serial
// port library (daq/serial/SIO.h), one error text for the callers'
// messages. Slot 0 stands for "no port" and is never opened. The library's
// port list is built on first use and kept for the run.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// speed 0..14 (8 = 9600, 9 = 19200), stop bits 0 one / 1 one and a half /
// 2 two, parity 0 none / 1 even / 2 odd, data bits 0..3 for 5..8, XOn/XOff,
// RTS/CTS.
struct SerialPortSettings {
  uint8_t speed;
  uint8_t stopBits;
  uint8_t parity;
  uint8_t dataBits;
  uint8_t xonXoff;
  uint8_t rtsCts;
};
static_assert(sizeof(SerialPortSettings) == 6);

constexpr int32_t kSlots_SerialPort = 9;

void InitModule_SerialPort();
// At most 8.
int32_t GetPortCount_SerialPort();
// Empty for n <= 0 or above the port count.
void GetPortName_SerialPort(int32_t n, StrOut name);
// Exact name among the ports: its number as slot; an empty name slot 0;
// an unknown one is reported, cleared and gives slot 0.
void CheckDeviceName_SerialPort(StrOut name, uint8_t& slot);
bool Open_SerialPort(uint8_t slot, StrIn name, const SerialPortSettings& settings);
bool IsOpen_SerialPort(uint8_t slot);
bool Send_SerialPort(uint8_t slot, const void* data, int32_t count);
// At most the buffer's capacity - 2 characters (1..127) per call; count 0
// when nothing arrived.
bool Read_SerialPort(uint8_t slot, StrOut buffer, int32_t& count);
bool Flush_SerialPort(uint8_t slot);
void Close_SerialPort(uint8_t slot);
void CloseAllPorts_SerialPort();
void GetDefaults_SerialPort(SerialPortSettings& settings);
void GetErrorMessage_SerialPort(StrOut text);
