// The serial port library: finds the serial devices, keeps one context per
// device, opens a device for exclusive use with a line configuration,
// writes to it, reads what has arrived without ever blocking, and keeps
// error texts for the caller to fetch. Port n is the n-th device found
// (from 1). Devices come from a source: by default the kernel's tty class
// in sysfs (serial devices with a driver behind them, callout node
// /dev/<name>); tests install a list of their own (pseudo-terminals).
//
// Results: a port number (0 failure), 0 for success or a negative code.
// A listed port keeps its first error text until SIO_GetError fetches it;
// the library-wide text holds the newest system-call message and the
// errors of numbers that name no port.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct termios;

struct SIOConfig {
  int32_t speed;     // 0..14 (table below), else 9600
  int32_t stopBits;  // 0 one, 1 one and a half (taken as two), 2 two
  int32_t parity;    // 0 none, 1 even, 2 odd
  int32_t dataBits;  // 0..3 for 5..8 bits, else 8
  int32_t xonXoff;   // carried, not applied (raw mode)
  int32_t rtsCts;    // non-zero: hardware flow control
};

struct SIODevice {
  std::string baseName;
  std::string callout;
  std::string dialin;  // empty: none
};
using DeviceSource_SIO = std::vector<SIODevice> (*)();

extern const char* const errIllegalPort;  // "Illegal serial port"
extern const char* const errNotOpen;      // "Port not open"
extern const char* const errPortBusy;     // "Port is busy/open"
extern const char* const errCantOpen;     // "Error opening serial port"
extern const char* const errRead;         // "Read error"
extern const char* const errOverflow;     // "Read overflow"
extern const char* const errTimeout;      // "Read timeout"

// Rate of a speed code: 300, 600, 1200, 1800, 2400, 3600, 4800, 7200,
// 9600, 19200, 38400, 57600, 115200, 128000, 256000; other codes 9600.
int32_t Rate_SIO(int32_t speed);
// NIL: the sysfs tty class.
void SetDeviceSource_SIO(DeviceSource_SIO source);
// The control flags of a configuration: character size, stop bits,
// parity and RTS/CTS replace what the attributes held.
void SetLineFlags_SIO(const SIOConfig& config, struct termios& attributes);

void SIO_Init();
int32_t SIO_PortCount();
// At most length - 1 characters (length capped at 1024), always
// terminated (length > 0).
void SIO_GetPortName(int32_t port, char* destination, int32_t length);
int32_t SIO_PortLookup(const char* name);
void SIO_GetDefaultConfig(SIOConfig& config);
// config NIL: the default configuration.
int32_t SIO_OpenPort(const char* name, const SIOConfig* config);
void SIO_ClosePort(int32_t port);
void SIO_Flush(int32_t port);
void SIO_WriteBuffer(int32_t port, const void* data, int32_t length);
void SIO_WriteChar(int32_t port, char c);
void SIO_WriteString(int32_t port, const char* text);
void SIO_WriteLine(int32_t port, const char* text);
int32_t SIO_BusyReadChar(int32_t port, char& c);
// count: in the buffer size (at least 2, else -1), out the characters
// stored; 0, or -2 when the buffer filled (the rest stays waiting).
int32_t SIO_BusyReadString(int32_t port, char* buffer, int32_t& count);
int32_t SIO_BusyReadLine(int32_t port, char* buffer, int32_t& count);
void SIO_SetLazyTimeout(int32_t port, int32_t ticks);
int32_t SIO_LazyReadString(int32_t port, char* buffer, int32_t& count);
int32_t SIO_LazyReadLine(int32_t port, char* buffer, int32_t& count);
int32_t SIO_CTS_High(int32_t port);
// Copies (at most length - 1 characters, terminated) and clears the text:
// an open port's own, for any other number the library-wide one.
void SIO_GetError(int32_t port, char* destination, int32_t length);

