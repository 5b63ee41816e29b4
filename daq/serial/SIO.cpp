/*
 * Implements the serial port library on POSIX terminals. SIO_Init fills DeviceList with a context
 * for each device whose callout node, and dialin node when one is given, passes TestNode. Port n
 * is DeviceList[n-1], so every public call resolves its number through Listed or GetOpenPortFrom.
 * SIO_OpenPort opens the callout node non-blocking under TIOCEXCL, keeps the terminal's attributes
 * in saved and applies raw ones from working; SIO_ClosePort puts saved back. Reads poll one byte
 * at a time through Waiting and never block, writes go straight to the descriptor, and errors wait
 * in a port's errorText or in gErrorMessage until SIO_GetError fetches and clears them.
 */
#include "daq/serial/SIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/OSLayer.h"
#include "core/RealTime.h"

const char* const errIllegalPort = "Illegal serial port";
const char* const errNotOpen = "Port not open";
const char* const errPortBusy = "Port is busy/open";
const char* const errCantOpen = "Error opening serial port";
const char* const errRead = "Read error";
const char* const errOverflow = "Read overflow";
const char* const errTimeout = "Read timeout";

namespace {

// One context per listed device. While open, readDescriptor and calloutDescriptor hold the same
// descriptor, and both are -1 otherwise. lazyTimeout is in ticks of 1/60 second. saved is the
// terminal state before the open, and errorText keeps the first error since the last fetch.
struct pContext {
  char dialin[1024] = {};
  char callout[1024] = {};
  int readDescriptor = -1;
  int calloutDescriptor = -1;
  int32_t lazyTimeout = 0;
  termios saved = {};
  termios working = {};
  bool open = false;
  char baseName[1024] = {};
  char errorText[255] = {};
};

// The index plus one is the port number. Only SIO_Init clears and rebuilds the list, so port
// numbers stay stable between its calls.
std::vector<std::unique_ptr<pContext>> DeviceList;
// Library-wide error text. Format overwrites it with the newest system-call message, while
// SetError writes it for numbers that name no port and only when it is empty.
char gErrorMessage[1024] = {};
// Null makes SIO_Init use SysfsDevices.
DeviceSource_SIO deviceSource = nullptr;

void CopyCut(char* destination, size_t capacity, const char* text);

// The newest system message, cut to the library-wide text's size.
__attribute__((format(printf, 1, 2))) void Format(const char* format, ...) {
  char big[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(big, sizeof big, format, args);
  va_end(args);
  CopyCut(gErrorMessage, sizeof gErrorMessage, big);
}

// Copies at most capacity - 1 bytes and always terminates; a zero capacity writes nothing. For
// example, capacity 4 with "abcdef" gives "abc".
void CopyCut(char* destination, size_t capacity, const char* text) {
  if (capacity == 0) return;
  size_t n = std::min(std::strlen(text), capacity - 1);
  std::memcpy(destination, text, n);
  destination[n] = '\0';
}

// Port numbers run from 1, so 0, negative numbers and numbers past the list all give null.
pContext* Listed(int32_t port) {
  if (port < 1 || port > static_cast<int32_t>(DeviceList.size())) return nullptr;
  return DeviceList[static_cast<size_t>(port - 1)].get();
}

// Only the first error is kept, and later texts are dropped until the held one is fetched and
// cleared. A listed port's text goes to its own errorText whether or not it is open; any other
// number uses the library-wide text.
void SetError(int32_t port, const char* text) {
  pContext* c = Listed(port);
  if (c != nullptr) {
    if (c->errorText[0] == '\0') CopyCut(c->errorText, sizeof c->errorText, text);
  } else if (gErrorMessage[0] == '\0') {
    CopyCut(gErrorMessage, sizeof gErrorMessage, text);
  }
}

// A failed system call: its message into the library-wide text, then
// recorded for the port.
__attribute__((format(printf, 2, 0))) void SystemError(int32_t port, const char* format, const char* path) {
  // errno is read first, before Format's library calls can change it.
  int e = errno;
  // The format takes the path when one is given, then the message, then the error number, as in
  // "... %s - %s(%d)".
  if (path != nullptr)
    Format(format, path, std::strerror(e), e);
  else
    Format(format, std::strerror(e), e);
  // Format has just filled gErrorMessage, so for an unlisted port SetError finds it non-empty and
  // leaves it; a listed port gets its own copy.
  SetError(port, gErrorMessage);
}

// Resolves a number for calls that need an open port. It records errIllegalPort or errNotOpen and
// returns null when the port is unlisted or closed.
pContext* GetOpenPortFrom(int32_t port) {
  pContext* c = Listed(port);
  if (c == nullptr) {
    SetError(port, errIllegalPort);
    return nullptr;
  }
  if (!c->open) {
    SetError(port, errNotOpen);
    return nullptr;
  }
  return c;
}

// Returns the link's target reduced to its last path component, or empty when the link cannot be
// read.
std::string ReadLink(const std::string& path) {
  char buffer[1024];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = '\0';
  const char* slash = std::strrchr(buffer, '/');
  return slash != nullptr ? slash + 1 : buffer;
}

// Serial devices of the kernel's tty class: those with a device and a
// driver behind them, in name order.
std::vector<SIODevice> SysfsDevices() {
  std::vector<SIODevice> list;
  DIR* d = opendir("/sys/class/tty");
  if (d == nullptr) return list;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Keeps only entries named "tty" plus at least one more character, which skips ".", ".." and a
    // bare "tty".
    if (name.rfind("tty", 0) != 0 || name.size() <= 3) continue;
    std::string base = "/sys/class/tty/" + name + "/device";
    // A tty whose device has no driver link is not a serial device with hardware behind it.
    if (ReadLink(base + "/driver").empty()) continue;
    names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  // The callout node is /dev/<name>; no dialin node is given.
  for (const std::string& n : names) list.push_back({n, "/dev/" + n, std::string()});
  return list;
}

// Opens a node once as the detection does; FALSE (message formatted) when
// it cannot be used.
bool TestNode(int32_t port, const char* path, bool callout) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    SystemError(port, "Error opening serial port %s - %s(%d).\n", path);
    return false;
  }
  // The shared lock is tried on dialin nodes only. A node that another process holds locked fails
  // here, and SIO_Init drops it.
  if (!callout && flock(fd, LOCK_SH | LOCK_NB) != 0) {
    SystemError(port, "Error opening serial port %s - %s(%d).\n", path);
    close(fd);
    return false;
  }
  // Failures of TIOCEXCL, of clearing the file flags or of reading the attributes are recorded but
  // do not reject the node; only a failed open or lock does.
  if (ioctl(fd, TIOCEXCL) == -1) SystemError(port, "Error setting TIOCEXCL on %s - %s(%d).\n", path);
  if (callout && fcntl(fd, F_SETFL, 0) == -1) SystemError(port, "Error clearing F_SETFL %s - %s(%d).\n", path);
  termios t;
  if (tcgetattr(fd, &t) == -1) SystemError(port, "Error getting tty attributes %s - %s(%d).\n", path);
  // The exclusive flag stays with the terminal; this was a look only.
  ioctl(fd, TIOCNXCL);
  close(fd);
  return true;
}

// Only these rates have a terminal speed. Rate_SIO's 3600, 7200, 128000 and 256000 give B0, which
// SIO_OpenPort refuses.
speed_t SpeedConstant(int32_t rate) {
  switch (rate) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;  // not expressible here
  }
}

// FALSE with byte 0 when nothing is waiting on the non-blocking descriptor or the read fails.
bool Waiting(pContext* c, char& byte) {
  byte = 0;
  unsigned char b = 0;
  ssize_t n = read(c->readDescriptor, &b, 1);
  if (n != 1) return false;
  byte = static_cast<char>(b);
  return true;
}

// Drains the bytes already waiting into buffer, keeping one place for the terminator. Line mode
// stops at CR (13) and keeps 32..127, while string mode keeps 1..127, so NUL and bytes above 127
// are dropped. Returns 0 when input runs dry or a CR arrives, and -2 when the buffer fills.
int32_t BusyRead(int32_t port, char* buffer, int32_t& count, bool line) {
  pContext* c = GetOpenPortFrom(port);
  int32_t size = count;
  count = 0;
  if (c == nullptr || buffer == nullptr) return -1;
  // A size under 2 cannot hold a character and its terminator; size 1 still gets an empty string.
  if (size < 2) {
    if (size == 1) buffer[0] = '\0';
    SetError(port, errRead);
    return -1;
  }
  int32_t limit = size - 1;
  char b;
  while (Waiting(c, b)) {
    unsigned char u = static_cast<unsigned char>(b);
    if (line && u == 13) break;
    if (line ? (u >= 32 && u <= 127) : (u >= 1 && u <= 127)) buffer[count++] = b;
    // For example, size 4 gives limit 3. The third stored byte then returns -2 with count 3 and
    // "abc" terminated, and the remaining input stays in the terminal.
    if (count >= limit) {
      buffer[count] = '\0';
      SetError(port, errOverflow);
      return -2;
    }
  }
  buffer[count] = '\0';
  return 0;
}

// Elapsed time in ticks of 1/60 second, the unit of lazyTimeout.
double Ticks() { return ElapsedSeconds() * 60.0; }

// Polls until a complete item arrives. Line mode returns 0 at CR without storing it; string mode
// returns 0 at a NUL byte, which counts. A timeout or a full buffer discards what was stored and
// sets count 0 with errTimeout and -1.
int32_t LazyRead(int32_t port, char* buffer, int32_t& count, bool line) {
  pContext* c = GetOpenPortFrom(port);
  int32_t size = count;
  count = 0;
  if (c == nullptr || buffer == nullptr || size < 1) return -1;
  // For example, lazyTimeout 120 puts the deadline two seconds ahead. With 0 the loop body still
  // runs once.
  double deadline = Ticks() + c->lazyTimeout;
  int32_t stored = 0;
  do {
    char b;
    if (Waiting(c, b)) {
      unsigned char u = static_cast<unsigned char>(b);
      if (line && u == 13) {
        buffer[stored] = '\0';
        count = stored;
        return 0;
      }
      if (!line) {
        buffer[stored++] = b;
        if (b == '\0') {
          count = stored;
          return 0;
        }
      } else if (u >= 32 && u <= 127) {
        buffer[stored++] = b;
      }
    } else {
      // Sleeps four ticks (about 67 ms) when nothing is waiting rather than spinning.
      Wait_RealTime(4.0 / 60.0);
    }
  } while (Ticks() <= deadline && stored < size - 1);
  buffer[std::min(stored, size - 1)] = '\0';
  SetError(port, errTimeout);
  count = 0;
  return -1;
}

}  // namespace

// Maps a speed code to a baud rate, and codes outside 0..14 give 9600. For example, code 8 gives
// 9600 and code 12 gives 115200.
int32_t Rate_SIO(int32_t speed) {
  static const int32_t kRates[15] = {300,   600,   1200,  1800,   2400,   3600,   4800,  7200,
                                     9600,  19200, 38400, 57600, 115200, 128000, 256000};
  return speed >= 0 && speed < 15 ? kRates[speed] : 9600;
}

void SetDeviceSource_SIO(DeviceSource_SIO source) { deviceSource = source; }

// Clears the size, stop, parity and flow bits first so no earlier setting survives. For example,
// dataBits 2, stopBits 0 and parity 2 give CS7, one stop bit and PARENB|PARODD, and stopBits 3
// sets no CSTOPB. CLOCAL and CREAD are always set.
void SetLineFlags_SIO(const SIOConfig& cfg, termios& w) {
  static const tcflag_t kSize[4] = {CS5, CS6, CS7, CS8};
  w.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  w.c_cflag |= cfg.dataBits >= 0 && cfg.dataBits <= 3 ? kSize[cfg.dataBits] : CS8;
  // Stop bits and parity as the callers' settings mean them; one and a
  // half stop bits become two, the nearest the terminal can do.
  if (cfg.stopBits == 1 || cfg.stopBits == 2) w.c_cflag |= CSTOPB;
  if (cfg.parity == 1) w.c_cflag |= PARENB;
  if (cfg.parity == 2) w.c_cflag |= PARENB | PARODD;
  if (cfg.rtsCts != 0) w.c_cflag |= CRTSCTS;
  w.c_cflag |= CLOCAL | CREAD;
}

// Closes every open port before clearing the list, because clearing frees the contexts that hold
// their descriptors. Port numbers handed out before this call lose their meaning.
void SIO_Init() {
  gErrorMessage[0] = '\0';
  for (auto& c : DeviceList)
    if (c->open) SIO_ClosePort(static_cast<int32_t>(&c - DeviceList.data()) + 1);
  DeviceList.clear();
  std::vector<SIODevice> found = deviceSource != nullptr ? deviceSource() : SysfsDevices();
  for (const SIODevice& d : found) {
    // Entries without a base name or callout node are skipped. A kept device must pass its callout
    // test, and also its dialin test when a dialin is given.
    if (d.baseName.empty() || d.callout.empty()) continue;
    auto c = std::make_unique<pContext>();
    CopyCut(c->baseName, sizeof c->baseName, d.baseName.c_str());
    CopyCut(c->callout, sizeof c->callout, d.callout.c_str());
    // The tests run with port 0, so their messages reach only the library-wide text.
    bool keep = TestNode(0, c->callout, true);
    if (keep && !d.dialin.empty()) {
      CopyCut(c->dialin, sizeof c->dialin, d.dialin.c_str());
      keep = TestNode(0, c->dialin, false);
    }
    if (keep) DeviceList.push_back(std::move(c));
  }
}

int32_t SIO_PortCount() { return static_cast<int32_t>(DeviceList.size()); }

void SIO_GetPortName(int32_t port, char* destination, int32_t length) {
  if (destination == nullptr || length <= 0) return;
  length = std::min(length, 1024);
  destination[0] = '\0';
  pContext* c = Listed(port);
  if (c == nullptr) {
    SetError(port, errIllegalPort);
    return;
  }
  CopyCut(destination, static_cast<size_t>(length), c->baseName);
}

// Returns the first port whose base name begins with name, compared over name's length, or 0 when
// none does. For example, "ttyS" finds ttyS0 if it is listed before ttyS1.
int32_t SIO_PortLookup(const char* name) {
  if (name == nullptr) name = "";
  size_t n = std::strlen(name);
  for (size_t i = 0; i < DeviceList.size(); ++i)
    if (std::strncmp(DeviceList[i]->baseName, name, n) == 0) return static_cast<int32_t>(i + 1);
  return 0;
}

// Code 8 is 9600 baud; stopBits 3 sets no CSTOPB, giving one stop bit; there is no parity;
// dataBits 3 is eight bits; and RTS/CTS is on.
void SIO_GetDefaultConfig(SIOConfig& config) { config = SIOConfig{8, 3, 0, 3, 0, 1}; }

// Every failure returns 0 before the context changes. open and the descriptors are set only at the
// end, and each failure after the open closes the descriptor.
int32_t SIO_OpenPort(const char* name, const SIOConfig* config) {
  if (DeviceList.empty()) return 0;
  int32_t port = SIO_PortLookup(name);
  if (port == 0) return 0;
  pContext* c = Listed(port);
  if (c->open) {
    SetError(port, errPortBusy);
    return 0;
  }
  SIOConfig cfg;
  if (config != nullptr)
    cfg = *config;
  else
    SIO_GetDefaultConfig(cfg);
  // The rate is checked before the open so an unsupported one leaves the device untouched; for
  // example, code 5 gives 3600 and B0.
  speed_t speed = SpeedConstant(Rate_SIO(cfg.speed));
  if (speed == B0) {
    Format("%s %s - rate %d baud not supported.\n", errCantOpen, c->callout, Rate_SIO(cfg.speed));
    SetError(port, gErrorMessage);
    return 0;
  }
  int fd = open(c->callout, O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int e = errno;
    Format("%s %s - %s(%d).\n", errCantOpen, c->callout, std::strerror(e), e);
    SetError(port, gErrorMessage);
    return 0;
  }
  // Exclusive mode makes further opens of the node fail until close issues TIOCNXCL.
  if (ioctl(fd, TIOCEXCL) == -1) {
    SystemError(port, "Error setting TIOCEXCL on %s - %s(%d).\n", c->callout);
    close(fd);
    return 0;
  }
  // The attributes are saved before any change so that SIO_ClosePort can restore them.
  if (tcgetattr(fd, &c->saved) == -1) {
    SystemError(port, "Error getting tty attributes %s - %s(%d).\n", c->callout);
    ioctl(fd, TIOCNXCL);
    close(fd);
    return 0;
  }
  termios& w = c->working;
  w = c->saved;
  cfmakeraw(&w);
  // The descriptor keeps O_NONBLOCK, so a read still returns at once when no byte is waiting.
  w.c_cc[VMIN] = 1;
  w.c_cc[VTIME] = 10;
  cfsetispeed(&w, speed);
  cfsetospeed(&w, speed);
  SetLineFlags_SIO(cfg, w);
  if (tcsetattr(fd, TCSANOW, &w) == -1) {
    SystemError(port, "Error setting tty attributes %s - %s(%d).\n", c->callout);
    ioctl(fd, TIOCNXCL);
    close(fd);
    return 0;
  }
  // A pseudo-terminal has no modem lines: recorded, and the open goes on.
  int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_SR | TIOCM_CTS;
  if (ioctl(fd, TIOCMSET, &lines) == -1) SystemError(port, "Error setting handshake lines %s - %s(%d).\n", c->callout);
  if (ioctl(fd, TIOCMGET, &lines) == -1) SystemError(port, "Error getting handshake lines %s - %s(%d).\n", c->callout);
  c->open = true;
  c->calloutDescriptor = fd;
  c->readDescriptor = fd;
  return port;
}

// Restores the attributes saved at open; if that fails it is recorded, and the port still closes.
void SIO_ClosePort(int32_t port) {
  pContext* c = GetOpenPortFrom(port);
  if (c == nullptr) return;
  if (tcsetattr(c->calloutDescriptor, TCSANOW, &c->saved) == -1)
    SystemError(port, "Error resetting tty attributes - %s(%d).\n", nullptr);
  ioctl(c->calloutDescriptor, TIOCNXCL);
  close(c->calloutDescriptor);
  c->calloutDescriptor = -1;
  c->readDescriptor = -1;
  c->open = false;
}

void SIO_Flush(int32_t port) {
  pContext* c = GetOpenPortFrom(port);
  if (c == nullptr) return;
  if (tcflush(c->calloutDescriptor, TCIOFLUSH) == -1)
    SystemError(port, "Error with TIOCFLUSH on %s - %s(%d).\n", c->callout);
}

// Makes a single write call, and a short or failed write is not reported.
void SIO_WriteBuffer(int32_t port, const void* data, int32_t length) {
  pContext* c = GetOpenPortFrom(port);
  if (c == nullptr || data == nullptr || length <= 0) return;
  ssize_t n = write(c->calloutDescriptor, data, static_cast<size_t>(length));
  (void)n;
}

void SIO_WriteChar(int32_t port, char ch) { SIO_WriteBuffer(port, &ch, 1); }

void SIO_WriteString(int32_t port, const char* text) {
  if (text != nullptr) SIO_WriteBuffer(port, text, static_cast<int32_t>(std::strlen(text)));
}

// Lines end with CR only.
void SIO_WriteLine(int32_t port, const char* text) {
  SIO_WriteString(port, text);
  SIO_WriteChar(port, '\r');
}

// Having no input waiting also counts as errRead.
int32_t SIO_BusyReadChar(int32_t port, char& ch) {
  ch = 0;
  pContext* c = GetOpenPortFrom(port);
  if (c == nullptr) return -1;
  if (Waiting(c, ch)) return 0;
  SetError(port, errRead);
  return -1;
}

int32_t SIO_BusyReadString(int32_t port, char* buffer, int32_t& count) { return BusyRead(port, buffer, count, false); }

int32_t SIO_BusyReadLine(int32_t port, char* buffer, int32_t& count) { return BusyRead(port, buffer, count, true); }

// Works for any listed port, open or not, and applies from the next lazy read.
void SIO_SetLazyTimeout(int32_t port, int32_t ticks) {
  pContext* c = Listed(port);
  if (c == nullptr) {
    SetError(port, errIllegalPort);
    return;
  }
  c->lazyTimeout = ticks;
}

int32_t SIO_LazyReadString(int32_t port, char* buffer, int32_t& count) { return LazyRead(port, buffer, count, false); }

int32_t SIO_LazyReadLine(int32_t port, char* buffer, int32_t& count) { return LazyRead(port, buffer, count, true); }

// 0 when CTS is asserted; -1 when it is not, or when the line state cannot be read.
int32_t SIO_CTS_High(int32_t port) {
  pContext* c = GetOpenPortFrom(port);
  if (c == nullptr) return -1;
  int lines = 0;
  if (ioctl(c->calloutDescriptor, TIOCMGET, &lines) == -1) {
    SystemError(port, "Error getting attributes %s - %s(%d).\n", c->callout);
    return -1;
  }
  return (lines & TIOCM_CTS) != 0 ? 0 : -1;
}

// A listed port that is not open reads and clears the library-wide text, not its errorText. For a
// number that names no port, with nothing recorded, errIllegalPort is stored first and is what the
// caller gets.
void SIO_GetError(int32_t port, char* destination, int32_t length) {
  pContext* c = Listed(port);
  char* text = c != nullptr && c->open ? c->errorText : gErrorMessage;
  if (c == nullptr && gErrorMessage[0] == '\0') SetError(port, errIllegalPort);
  if (destination != nullptr && length > 0) CopyCut(destination, static_cast<size_t>(std::min(length, 1024)), text);
  text[0] = '\0';
}
