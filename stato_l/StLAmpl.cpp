/*
 * Drives a Stato L head over a serial port through three CR-separated character queues.
 * AppendCommand_StLAmpl adds entries to CommandsWaiting. SendWaiting moves them to CommandsSent
 * while at most 16 characters are unanswered. ConsumeReplies decodes InputBuffer in order and
 * drops one sent entry per matching reply. ProcessCommunication_StLAmpl runs read, decode and send
 * in that order; its periodic form also cycles status queries, whose decoded replies keep the
 * shared StatoState and the Potentiostat window in step with the head. With a port open, the
 * setters (active only for amplifier kind 5) queue a command plus its query, so state changes only
 * when the reply arrives; without a port they change state directly. Run opens the chosen port,
 * waits for a reply to the life command and then resets the head.
 */
#include "stato_l/StLAmpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acquisition/Digitizer.h"
#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotDevice.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "daq/serial/SIO.h"
#include "daq/serial/SerialPort.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "platform/serial/SerialPeerSim.h"
#include "platform/serial/StatoLSim.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKSet.h"
#include "stato_l/CommPort.h"
#include "records/StatoTypes.h"
#include "serial_io/SerialDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

namespace {

constexpr int32_t kQueue = 128;      // each queue is a string of 128
constexpr int32_t kInFlight = 16;    // characters on the line at most
constexpr int32_t kPollBelow = 8;    // poll queries only below this
// Seconds allowed for the next reply while anything is unanswered; kLifeTimeout bounds the whole
// check for life.
constexpr double kReplyTimeout = 1.0;
constexpr double kLifeTimeout = 2.0;
constexpr char kCR = '\r';

bool initialized = false;
// Number of the open device. A value of 0 makes ProcessCommunication_StLAmpl return at once and
// makes the setters change state directly.
uint8_t ThePort = 0;
char InputBuffer[kQueue];
char CommandsSent[kQueue];
char CommandsWaiting[kQueue];
// Only the first character is used: the letter of the last poll query. A flush empties it, so
// polling restarts with the life letter.
char LastGetCommand[9];
// Absolute deadline in Now() time; 0 means no reply is awaited.
double Timeout = 0.0;
// Set by SetCurrentRange_StLAmpl; cleared when any K reply is decoded or on a flush.
bool WaitingForCurrentRange = false;
SerialPortSettings PortSettings;
char ErrorMessage[kQueue];
uint32_t Flushes = 0;  // counts Flush, so the check for life sees one in between

void Nothing() {}

// The Potentiostat window's items that the replies change.
bool PotWindowItem(int32_t item) {
  // Guards every write: the window must be open, the index must be within kItems_PotDialog, and
  // the item must exist and be defined.
  return Dialog_PotBase.open && item <= kItems_PotDialog && Dialog_PotBase.items != nullptr &&
         Dialog_PotBase.items[item] != nullptr && Dialog_PotBase.items[item]->defined;
}
bool PotWindowOpen() { return Dialog_PotBase.open; }
void SetRangeValue(int32_t value) {
  if (PotWindowItem(39)) Dialog_PotBase.items[39]->ownValue.byte = static_cast<uint8_t>(value);
}
void SetRangeText(int32_t entry, const char* text) {
  if (PotWindowItem(39)) ChangeListText_ModDialogUt(Dialog_PotBase, 39, entry, StrIn::C(text));
}
void RedrawItem(int32_t item) {
  if (PotWindowItem(item)) UpdateItem_ModDialog(&Dialog_PotBase, item);
}

StatoState& S() { return State_StatoTypes; }
uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
bool Remote() { return Kind() == 5; }
double Now() { return GetTime_RealTime(); }

void Line(const char* text) { WriteLine_Hooks(text); }
void AlertLine(const char* text) { WriteAlertLine_Hooks(text); }

void AlertWithPortError(const char* prefix) {
  char error[kQueue] = "";
  GetErrorMessage_SerialPort(error);
  std::snprintf(ErrorMessage, sizeof ErrorMessage, "%s%s", prefix, error);
  AlertLine(ErrorMessage);
}

int32_t Len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

// Removes the first entry (up to and including its first CR; all of it
// without one) from a queue.
void DropFirst(char* queue) {
  // Example: "K3\rL2\r" becomes "L2\r".
  const char* cr = std::strchr(queue, kCR);
  if (cr == nullptr) {
    queue[0] = '\0';
    return;
  }
  std::memmove(queue, cr + 1, std::strlen(cr + 1) + 1);
}

// The first entry of a queue (up to and including its CR); its length.
int32_t FirstEntry(const char* queue, char* entry, int32_t capacity) {
  const char* cr = std::strchr(queue, kCR);
  // Copies at most capacity-1 characters. An empty queue gives 0, which callers read as nothing to
  // send.
  int32_t n = cr != nullptr ? static_cast<int32_t>(cr - queue) + 1 : Len(queue);
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(entry, queue, static_cast<size_t>(n));
  entry[n] = '\0';
  return n;
}

// ---- state procedures --------------------------------------------------------------

void RedrawUnlessSelecting(int32_t item) {
  if (GetSelectionMode_ModDialog() != 1) Window_StLAmpl.redrawItem(item);
}

void SetNewCellMode(uint8_t mode) {
  StatoState& s = S();
  if (s.CellMode == mode) return;
  const uint8_t old = s.CellMode;
  s.CellMode = mode;
  // Leaving mode 2 for any other mode calls resetOsciTitle; every change then updates the cell
  // modes.
  if (old == 2 && mode != 2) Window_StLAmpl.resetOsciTitle();
  Window_StLAmpl.updateCellModes();
}

void SetNewBandwidth(uint8_t code) {
  if (S().K.ControlBandwidth == code) return;
  S().K.ControlBandwidth = code;
  RedrawUnlessSelecting(82);
}

void SetNewAmplMode(uint8_t mode) {
  if (S().AmplMode == mode) return;
  S().AmplMode = mode;
  Window_StLAmpl.activateAmplMode();
}

void SetNewCurrFilter(double frequency) {
  // The frequency is also written into the setup's bandwidth value and stored value, so both
  // follow the head.
  if (S().CurrentBandwidth == frequency) return;
  S().CurrentBandwidth = frequency;
  Settings_Setup.Bandwidth.Value = frequency;
  Settings_Setup.Bandwidth.StoredValue = frequency;
  Window_StLAmpl.redrawItem(89);
}

void SetNewExtStim(uint8_t code) {
  if (S().K.ExternalInput == code) return;
  S().K.ExternalInput = code;
  Window_StLAmpl.updateAdcAndDacValues();
  Window_StLAmpl.redrawItem(108);
  Window_StLAmpl.setInitialPotential();
}

void SetNewOverload(bool overload) {
  if (S().Overload == overload) return;
  S().Overload = overload;
  States_StatoTypes[0].Overload = overload;
  Window_StLAmpl.redrawItem(16);
}

// Booster kind 2 maps to range code 13; any other kind maps to 12.
uint8_t BoosterCode() { return S().BoosterPresent == 2 ? 13 : 12; }

void SetNewCurrRange(uint8_t code) {
  StatoState& s = S();
  // Normalises against the booster. Codes 12 or 13 without an active booster fall to the lowest
  // range. The lowest range with an active booster becomes the booster code. Anything below the
  // lowest is raised to it. Example with board 'B' (lowest 1) and booster kind 2 active: code 1
  // becomes 13.
  const uint8_t lowest = GetBoosterRange_StLAmpl();
  if ((code == 12 || code == 13) && !s.BoosterActive)
    code = lowest;
  else if (code == lowest && s.BoosterActive)
    code = BoosterCode();
  else if (code < lowest)
    code = lowest;
  s.K.CurrentRange = code;
  // Gain is ten to the power of the code: code 3 gives 1000 and an Imon scale of 0.001. Booster
  // codes give 0.1 (scale 10). Codes 8 to 11 keep the previous gain.
  if (code <= 7) {
    double gain = 1.0;
    for (uint8_t k = 0; k < code; ++k) gain *= 10.0;
    s.CurrentGain = gain;
  } else if (code == 12 || code == 13) {
    s.CurrentGain = 0.1;
  }
  const double scale = 1.0 / s.CurrentGain;
  // A negative or out-of-range Imon channel skips the scale update.
  if (s.ImonAdc >= 0 && s.ImonAdc < kAdcChannels_Setup) {
    Settings_Setup.AdcTheo[s.ImonAdc].Value = scale;
    Settings_Setup.AdcTheo[s.ImonAdc].StoredValue = scale;
    IO_Digitizer.Adc[s.ImonAdc].Scale = scale;
  }
  if (Window_StLAmpl.isOpen()) {
    UpdateIRange_StLAmpl();
    Window_StLAmpl.resyncCurrentRange();
    RedrawUnlessSelecting(39);
  }
}

void SetBooster(uint8_t kind) {
  StatoState& s = S();
  // The head answers the booster query in every poll cycle: an unchanged
  // booster changes nothing, and resynchronising the range here would send
  // the range again each cycle.
  if (s.BoosterPresent == kind && s.BoosterActive == (kind != 0)) return;
  s.BoosterActive = kind != 0;
  s.BoosterPresent = kind;
  SetNewCurrRange(s.K.CurrentRange);
  if (kind == 1) Window_StLAmpl.setRangeText(1, "20 A");
  if (kind == 2) Window_StLAmpl.setRangeText(1, "50 A");
  Window_StLAmpl.redrawItem(39);
}

void ActivateSerialNumber() {
  StatoState& s = S();
  // The seventh serial-number character is the board version letter. It selects the model name and
  // the lowest current range.
  s.BoardVersion = PotState_PotBase.SerialNumber[6];
  std::memcpy(s.SerialNumber, PotState_PotBase.SerialNumber, sizeof s.SerialNumber);
  s.SerialNumber[7] = '\0';
  char name[32] = "";
  VersionToName_StLAmpl(name);
  Assign_Strings(State_StimBase.AmplifierName, StrIn::C(name));
  Assign_Strings(PotName_PotBase, StrIn::C(name));
  char line[96];
  std::snprintf(line, sizeof line, "%s Serial Number: %s", name, PotState_PotBase.SerialNumber);
  Line(line);
  Window_StLAmpl.updateInfo();
}

// ---- decoders ----------------------------------------------------------------------

void DecodeRange(char digit) {
  // Any K reply, even one with an invalid digit, ends the wait for the range.
  WaitingForCurrentRange = false;
  if (digit < '0' || digit > '7') return;
  StatoState& s = S();
  // The head counts ranges downward: digit '4' gives code 3, matching the "P4" that
  // SetCurrentRange_StLAmpl sends for code 3.
  uint8_t code = static_cast<uint8_t>(7 - (digit - '0'));
  if (s.BoosterActive && code == GetBoosterRange_StLAmpl()) code = BoosterCode();
  if (code != s.K.CurrentRange) SetNewCurrRange(code);
}

// FALSE: the letter is outside the table.
bool Decode(const char* reply) {
  // ConsumeReplies guarantees at least two characters here (eight for W). Letters 8, 9 and O to U
  // are accepted without changing state.
  const char d = reply[1];
  switch (reply[0]) {
    case '8': case '9': case 'O': case 'P': case 'Q': case 'R': case 'S': case 'U':
      return true;
    case 'J':
      // Digit '0' is code 9, '1' to '7' are codes 0 to 6, and '8' is code 8; this is the inverse
      // of SetControlBandwidth_StLAmpl.
      if (d == '0') SetNewBandwidth(9);
      else if (d >= '1' && d <= '7') SetNewBandwidth(static_cast<uint8_t>(d - '1'));
      else if (d == '8') SetNewBandwidth(8);
      return true;
    case 'K':
      DecodeRange(d);
      return true;
    case 'L':
      if (d >= '0' && d <= '5') {
        // Digit d gives 10 times ten to the d Hz, so '2' gives 1000.
        double f = 10.0;
        for (char k = '0'; k < d; ++k) f *= 10.0;
        SetNewCurrFilter(f);
      }
      return true;
    case 'M':
      // Digit '1' is cell mode 0 and '0' is mode 1, matching the R1 and R0 commands sent for those
      // modes.
      if (d == '1') SetNewCellMode(0);
      else if (d == '0') SetNewCellMode(1);
      else if (d == '2') SetNewCellMode(2);
      return true;
    case 'N':
      if (d == '1' || d == '0') SetNewOverload(d == '1');
      return true;
    case 'T':
      if (d == '1' || d == '0') SetNewAmplMode(d == '1' ? 1 : 0);
      return true;
    case 'V':
      // Digit '1' is external input 1; '0' is 2, the default set in GetDefaultState_StLAmpl.
      if (d == '1') SetNewExtStim(1);
      else if (d == '0') SetNewExtStim(2);
      return true;
    case 'W':
      std::memset(PotState_PotBase.SerialNumber, 0, sizeof PotState_PotBase.SerialNumber);
      // The seven characters after W form the serial number; ConsumeReplies waits until all eight
      // characters are present.
      std::memcpy(PotState_PotBase.SerialNumber, reply + 1, 7);
      ActivateSerialNumber();
      return true;
    case 'Y':
      if (d >= '0' && d <= '2') SetBooster(static_cast<uint8_t>(d - '0'));
      return true;
    default:
      return false;
  }
}

// ---- the link ----------------------------------------------------------------------

char NextPoll(char last) {
  // Poll cycle: life letter (8 for kind 5, 9 otherwise), J, K, L, M, T, V, Y, N, then back to the
  // life letter. An empty or unknown last letter restarts at the life letter.
  const char first = Remote() ? '8' : '9';
  switch (last) {
    case '8': case '9': return 'J';
    case 'J': return 'K';
    case 'K': return 'L';
    case 'L': return 'M';
    case 'M': return 'T';
    case 'T': return 'V';
    case 'V': return 'Y';
    case 'Y': return 'N';
    default: return first;
  }
}

bool IsReplyLetter(char c) { return c >= 'J' && c <= 'Y' && c != 'X'; }

void ReadFromSerialInput() {
  char buffer[kQueue];
  int32_t count = 0;
  if (!Read_SerialPort(ThePort, buffer, count)) {
    AlertWithPortError("Error reading from serial port: ");
    Flush_StLAmpl();
    return;
  }
  if (count <= 0) {
    if (Timeout > 0.0 && Now() >= Timeout) {
      AlertLine("Timeout while waiting for Serial Port!");
      Flush_StLAmpl();
    }
    return;
  }
  int32_t n = Len(InputBuffer);
  // Input beyond 127 buffered characters is discarded. A CR is dropped when it would start the
  // buffer or directly follow a letter from J to Y other than X; other CRs are kept as reply
  // terminators.
  for (int32_t k = 0; k < count && n < kQueue - 1; ++k) {
    const char c = buffer[k];
    if (c == kCR && (n == 0 || IsReplyLetter(InputBuffer[n - 1]))) continue;
    InputBuffer[n++] = c;
  }
  InputBuffer[n] = '\0';
}

void ConsumeReplies() {
  for (;;) {
    // A W reply carries seven more characters and others carry one; a shorter buffer waits for the
    // next read.
    const int32_t need = InputBuffer[0] == 'W' ? 8 : 2;
    if (Len(InputBuffer) < need) return;
    const char letter = InputBuffer[0];
    // An unknown letter, or a reply that does not match the oldest sent command, flushes
    // everything in flight. The flush empties InputBuffer, so the next pass of the loop returns.
    if (!Decode(InputBuffer)) {
      char line[kQueue + 48];
      std::snprintf(line, sizeof line, "error in input stream: \"%s\" (%d).", InputBuffer,
                    static_cast<int>(static_cast<unsigned char>(letter)));
      AlertLine(line);
      Flush_StLAmpl();
      continue;
    }
    if (letter != CommandsSent[0]) {
      if (DebugOn_PotBase) {
        std::snprintf(ErrorMessage, sizeof ErrorMessage, "received command \"%c\" is not the expected \"%c\".",
                      letter, CommandsSent[0] != '\0' ? CommandsSent[0] : ' ');
        AlertLine(ErrorMessage);
      }
      Flush_StLAmpl();
      continue;
    }
    // The reply is removed through its CR. If no CR has arrived yet, the whole buffer goes, and
    // that CR is dropped later because it would start the buffer.
    DropFirst(InputBuffer);
    DropFirst(CommandsSent);
    // Each matched reply restarts the one-second timeout while commands remain unanswered, and
    // clears it otherwise.
    Timeout = CommandsSent[0] != '\0' ? Now() + kReplyTimeout : 0.0;
  }
}

void SendWaiting(bool periodic) {
  for (;;) {
    char entry[kQueue];
    int32_t n = FirstEntry(CommandsWaiting, entry, kQueue);
    // A poll query is made only on the periodic pass, with nothing waiting and fewer than 8
    // characters in flight, so queued commands go ahead of polls.
    if (n == 0 && periodic && Len(CommandsSent) < kPollBelow) {
      const char query[2] = {NextPoll(LastGetCommand[0]), '\0'};
      LastGetCommand[0] = query[0];
      AppendCommand_StLAmpl(StrIn::C(query));
      n = FirstEntry(CommandsWaiting, entry, kQueue);
    }
    // An entry that would push unanswered characters past 16 stays waiting for a later pass.
    if (n == 0 || n + Len(CommandsSent) > kInFlight) return;
    // On a write error the entry stays in CommandsWaiting and is tried again on the next pass.
    if (!Send_SerialPort(ThePort, entry, n)) {
      AlertWithPortError("Error writing to serial port: ");
      return;
    }
    std::strncat(CommandsSent, entry, static_cast<size_t>(kQueue - 1 - Len(CommandsSent)));
    DropFirst(CommandsWaiting);
    // The timeout starts with the first unanswered command; later sends do not extend it.
    if (Timeout <= 0.0) Timeout = Now() + kReplyTimeout;
  }
}

void DebugLine(const char* prefix, const char* text) {
  char line[kQueue + 16];
  std::snprintf(line, sizeof line, "%s\"%s\".", prefix, text);
  Line(line);
}

bool QueueWithQuery(const char* command, const char* query) {
  bool queued = true;
  if (command != nullptr) {
    const int32_t before = Len(CommandsWaiting);
    AppendCommand_StLAmpl(StrIn::C(command));
    // AppendCommand_StLAmpl drops commands when the queue is full, so the length change shows
    // whether this one was queued.
    queued = Len(CommandsWaiting) != before;
  }
  // Without a port the query is not queued and nothing is sent; callers then set the state
  // themselves.
  if (ThePort == 0) return queued;
  AppendCommand_StLAmpl(StrIn::C(query));
  ProcessCommunication_StLAmpl(false);
  return queued;
}

void GetStatoLSerialNumber() {
  if (ThePort != 0) {
    AppendCommand_StLAmpl("W");
    ProcessCommunication_StLAmpl(false);
  }
  char line[64] = "";
  // When a line is read for StatoLVersion.On, its first seven characters become the serial number
  // at once; a later W reply overwrites them.
  if (FirstLine_TellTaleFile("StatoLVersion.On", line)) {
    std::memset(PotState_PotBase.SerialNumber, 0, sizeof PotState_PotBase.SerialNumber);
    std::memcpy(PotState_PotBase.SerialNumber, line, std::min<size_t>(std::strlen(line), 7));
    ActivateSerialNumber();
  }
}

}  // namespace

// The first four entries reach the Potentiostat dialog; the other seven do nothing until
// Window_StLAmpl is replaced.
const StLAmplWindow DefaultWindow_StLAmpl = {PotWindowOpen, SetRangeValue, SetRangeText, RedrawItem, Nothing, Nothing,
                                             Nothing,       Nothing,       Nothing,      Nothing,    Nothing};
StLAmplWindow Window_StLAmpl = DefaultWindow_StLAmpl;

// ---- the link ----------------------------------------------------------------------

void AppendCommand_StLAmpl(StrIn command) {
  StatoLCommand c{};
  int32_t n = 0;
  // Commands are cut to 7 characters before the CR is added, so an entry is at most 8 characters.
  for (int32_t k = 0; k <= command.high && command.s[k] != '\0' && n < 7; ++k) c.text[n++] = command.s[k];
  c.text[n++] = kCR;
  c.text[n] = '\0';
  if (n + Len(CommandsWaiting) > kQueue - 1) {
    // Dropping it quietly would let the setter report a change that never
    // reaches the instrument.
    AlertLine("StatoL: command queue full, command dropped.");
    return;
  }
  std::strcat(CommandsWaiting, c.text);
}

void ProcessCommunication_StLAmpl(bool periodic) {
  if (ThePort == 0) return;
  ReadFromSerialInput();
  if (DebugOn_PotBase) DebugLine("read: ", InputBuffer);
  ConsumeReplies();
  SendWaiting(periodic);
  if (DebugOn_PotBase) DebugLine("send: ", CommandsSent);
}

// Empties InputBuffer and CommandsSent and clears the poll letter, range wait and timeout, but
// keeps CommandsWaiting: queued commands survive and go out on the next pass. With a port open, it
// waits 0.1 s before flushing the port.
void Flush_StLAmpl() {
  // CheckForLife compares this count to notice a flush while it waits.
  ++Flushes;
  if (ThePort != 0) {
    Wait_VelnorBoards(0.1);
    if (!Flush_SerialPort(ThePort)) AlertWithPortError("Error flushing serial port: ");
  }
  InputBuffer[0] = '\0';
  CommandsSent[0] = '\0';
  LastGetCommand[0] = '\0';
  WaitingForCurrentRange = false;
  Timeout = 0.0;
}

bool OpenPort_StLAmpl(StrOut message) {
  Clear_Strings(message);
  // Maps the stored device name to a port number. Zero, returned with an empty message, means no
  // device matched, and Run treats that like no selection.
  CheckDeviceName_SerialPort(PotState_PotBase.SerialPortName, ThePort);
  GetDefaults_SerialPort(PortSettings);
  // The defaults just read are replaced entirely by these fixed settings.
  PortSettings = SerialPortSettings{9, 0, 0, 3, 0, 0};
  if (ThePort == 0) return false;
  if (IsOpen_SerialPort(ThePort)) {
    Assign_Strings(message, "This Serial Port is already open!");
    ThePort = 0;
    return false;
  }
  if (!Open_SerialPort(ThePort, PotState_PotBase.SerialPortName, PortSettings)) {
    char error[kQueue] = "";
    GetErrorMessage_SerialPort(error);
    Assign_Strings(message, "Error opening serial port: ");
    Concat_Strings(message, error);
    ThePort = 0;
    return false;
  }
  return true;
}

void ClosePort_StLAmpl() {
  Flush_StLAmpl();
  ReleasePort_SerialDialog(ThePort);
  if (ThePort != 0) Close_SerialPort(ThePort);
  ThePort = 0;
}

StLAmplLink Link_StLAmpl() {
  return StLAmplLink{ThePort, InputBuffer, CommandsSent, CommandsWaiting, LastGetCommand[0], Timeout};
}

// ---- settings ----------------------------------------------------------------------

bool SetCellMode_StLAmpl(uint8_t mode) {
  if (!Remote()) return false;
  // Indexed by mode: mode 0 sends R1, 1 sends R0 and 2 sends R2, the inverse of the M decoder.
  static const char* const commands[3] = {"R1", "R0", "R2"};
  if (mode > 2) return false;
  const bool queued = QueueWithQuery(commands[mode], "M");
  if (ThePort == 0) SetNewCellMode(mode);
  return queued;
}

void SetControlBandwidth_StLAmpl(uint8_t code) {
  if (!Remote()) return;
  char command[3] = {'O', '\0', '\0'};
  // Code 7 and codes above 9 have no command, so only the J query is sent; offline, the code is
  // stored as given.
  if (code <= 6) command[1] = static_cast<char>('1' + code);
  else if (code == 8) command[1] = '8';
  else if (code == 9) command[1] = '0';
  QueueWithQuery(command[1] != '\0' ? command : nullptr, "J");
  if (ThePort == 0) SetNewBandwidth(code);
}

void SetAmplMode_StLAmpl(uint8_t mode) {
  if (!Remote()) return;
  QueueWithQuery(mode == 1 ? "S1" : mode == 0 ? "S0" : nullptr, "T");
  if (ThePort == 0) SetNewAmplMode(mode);
}

void SetCurrBandwidth_StLAmpl(double frequency) {
  if (!Remote()) return;
  if (ThePort == 0) {
    SetNewCurrFilter(frequency);
    return;
  }
  // Each threshold sits 10 % above its step: 1000 Hz sends Q2, which reads back as L2 and decodes
  // to 1000 Hz.
  const char* command = frequency < 11.0       ? "Q0"
                        : frequency < 110.0    ? "Q1"
                        : frequency < 1100.0   ? "Q2"
                        : frequency < 11000.0  ? "Q3"
                        : frequency < 110000.0 ? "Q4"
                                               : "Q5";
  QueueWithQuery(command, "L");
}

void SetExternalInput_StLAmpl(uint8_t code) {
  if (!Remote()) return;
  if (ThePort == 0) {
    SetNewExtStim(code);
    return;
  }
  QueueWithQuery(code == 1 ? "U1" : "U0", "V");
}

void SetCurrentRange_StLAmpl(uint8_t code) {
  if (!Remote()) return;
  StatoState& s = S();
  // The booster flag is set before sending, so that decoding the K reply maps the lowest range to
  // the booster code.
  s.BoosterActive = s.BoosterPresent != 0 && (code == 12 || code == 13);
  if (ThePort == 0) {
    if (code != s.K.CurrentRange) SetNewCurrRange(code);
    return;
  }
  // Codes 1 to 7 send digit 7 minus the code; 0 and the booster codes send '7', which is range
  // code 0. Example: code 3 sends "P4" followed by the K query.
  const char command[3] = {'P', static_cast<char>(code >= 1 && code <= 7 ? '0' + (7 - code) : '7'), '\0'};
  AppendCommand_StLAmpl(command);
  AppendCommand_StLAmpl("K");
  WaitingForCurrentRange = true;
  ProcessCommunication_StLAmpl(false);
}

bool IsWaitingForCurrentRange_StLAmpl() { return WaitingForCurrentRange; }

void UpdateIRange_StLAmpl() {
  if (!Window_StLAmpl.isOpen()) return;
  const uint8_t code = S().K.CurrentRange;
  // Codes 0 to 7 select list values 2 to 9 and booster codes select 0; other codes leave the list
  // as it is.
  if (code <= 7) Window_StLAmpl.setRangeValue(code + 2);
  else if (code == 12 || code == 13) Window_StLAmpl.setRangeValue(0);
}

uint8_t GetBoosterRange_StLAmpl() {
  const char letter = S().BoardVersion;
  // Boards B and D have range 1 as their lowest range; all others have range 0.
  return letter == 'B' || letter == 'D' ? 1 : 0;
}

void VersionToName_StLAmpl(StrOut name) {
  switch (S().BoardVersion) {
    case 'A': Assign_Strings(name, "StatoM1"); break;
    case 'B': Assign_Strings(name, "StatoM9"); break;
    case 'C': Assign_Strings(name, "StatoL1"); break;
    case 'D': Assign_Strings(name, "StatoL9"); break;
    default: Assign_Strings(name, "StatoL"); break;
  }
}

// ---- default state and reset -------------------------------------------------------

void GetDefaultState_StLAmpl() {
  GetDefaultState_StKPanel();
  SendToHardware_StKSet = false;
  StatoState& s = S();
  s.K.ExternalInput = 2;
  s.StimDac = Settings_Setup.HoldOut;
  s.VmonAdc = Settings_Setup.VoltageIn;
  s.ImonAdc = Settings_Setup.CurrentIn;
}

void ResetStatoL_StLAmpl(bool askSerial) {
  LastGetCommand[0] = '\0';
  if (Remote()) {
    // Defaults are loaded, the link is flushed, and each setter then queues its command and query.
    // Stale sent entries and input are therefore gone before these are matched.
    GetDefaultState_StLAmpl();
    Flush_StLAmpl();
    if (askSerial) GetStatoLSerialNumber();
    StatoState& s = S();
    SetCellMode_StLAmpl(s.CellMode);
    SetControlBandwidth_StLAmpl(s.K.ControlBandwidth);
    SetAmplMode_StLAmpl(s.AmplMode);
    SetCurrBandwidth_StLAmpl(s.CurrentBandwidth);
    SetExternalInput_StLAmpl(s.K.ExternalInput);
    // The range is only applied locally here; no P command is sent.
    SetNewCurrRange(s.K.CurrentRange);
  } else {
    Flush_StLAmpl();
    if (askSerial) GetStatoLSerialNumber();
  }
}

void Reset_StLAmpl() {
  LastGetCommand[0] = '\0';
  ResetStatoL_StLAmpl(false);
}

void PeriodicTask_StLAmpl() { ProcessCommunication_StLAmpl(true); }

void FinishInitialization_StLAmpl() {
  if (Remote()) {
    // Kind 5 resets only when Status_Tanq() returns 0; kind 6 only loads defaults and clears the
    // link.
    if (Status_Tanq() == 0) ResetStatoL_StLAmpl(true);
  } else if (Kind() == 6) {
    GetDefaultState_StLAmpl();
    Flush_StLAmpl();
  }
}

// ---- start-up and check for life ---------------------------------------------------

namespace {

// Sends the life command and waits up to 2 s for its reply.
bool CheckForLife() {
  AppendCommand_StLAmpl(Remote() ? "8" : "9");
  const uint32_t flushes = Flushes;
  const double deadline = Now() + kLifeTimeout;
  for (;;) {
    ProcessCommunication_StLAmpl(false);
    // Success needs both queues empty with no flush in between. A flush on an error or timeout
    // also empties CommandsSent, so emptiness alone is not proof. Commands already waiting must
    // also be sent and answered within the deadline.
    if (CommandsSent[0] == '\0' && CommandsWaiting[0] == '\0' && Flushes == flushes) return true;
    if (Now() >= deadline) return false;
    Wait_VelnorBoards(0.02);
  }
}

bool Run(bool atStart) {
  GetDefaultState_StLAmpl();
  // At start the first alert button reads Exit, otherwise Cancel.
  const char* first = atStart ? "Exit" : "Cancel";
  bool passed = false;
  while (!passed) {
    char message[256] = "";
    const char* firstButton = first;
    if (ThePort == 0) {
      // With no stored device the port window is shown, and cancelling it returns FALSE.
      if (PotState_PotBase.SerialPortName[0] == '\0' && !GetPort_CommPort()) return false;
      if (PotState_PotBase.SerialPortName[0] != '\0') OpenPort_StLAmpl(message);
    }
    if (message[0] == '\0') {
      Flush_StLAmpl();
      if (ThePort != 0) {
        if (CheckForLife())
          passed = true;
        else
          Assign_Strings(message, "The amplifier did not respond:\r     Please, check power and connections.");
      } else if (PotState_PotBase.SerialPortName[0] == '\0') {
        Assign_Strings(message, "No valid serial port has been selected.\r\rChose either a valid port or do Cancel.");
        firstButton = "Cancel";
      }
    }
    if (passed) break;
    // A stored name that matched no device reaches this point with an empty message and gets the
    // no-port text.
    if (message[0] == '\0')
      Assign_Strings(message, "No valid serial port has been selected.\r\rChose either a valid port or do Cancel.");
    // The port is closed before each alert, so a retry opens it anew.
    ClosePort_StLAmpl();
    Beep_Alert();
    const int16_t answer = Choice_Alert(StrIn::C(message), StrIn::C(firstButton), "Continue", "Retry", 3);
    // Answer 2 leaves the loop without a reply from the head and 3 shows the port window again and
    // retries; any other answer returns FALSE.
    if (answer == 2) break;
    if (answer != 3) return false;
    if (PotState_PotBase.SerialPortName[0] != '\0' && !GetPort_CommPort()) return false;
  }
  ReservePort_SerialDialog(ThePort);
  bool result = true;
  if (Settings_Setup.ADBoard != NoBoard_BoardKind) {
    // Interface setup is retried after a 2 s pause. Answer 2 goes on without it, and any other
    // answer except 3 makes the result FALSE, though the head is still reset below.
    while (!InitInterface_StKInit(Settings_Setup.ADBoard, true, false)) {
      Beep_Alert();
      char message[300];
      std::snprintf(message, sizeof message, "Initialization failed: %s", ErrorText_TanqBase);
      const int16_t answer = Choice_Alert(StrIn::C(message), StrIn::C(first), "Continue", "Retry", 3);
      if (answer == 2) break;
      if (answer != 3) {
        result = false;
        break;
      }
      Wait_VelnorBoards(2.0);
    }
  }
  ResetStatoL_StLAmpl(true);
  return result;
}

}  // namespace

bool InitAndCheckForLife_StLAmpl(bool atStart) {
  const CursorShape saved = GetCursorShape_Mouse();
  const bool result = Run(atStart);
  SetCursorShape_Mouse(saved);
  return result;
}

void Shutdown_StLAmpl() {
  ClosePort_StLAmpl();
  Shutdown_CommPort();
}

namespace {

void InitState() {
  InitModule_StatoTypes();
  GetDefaultState_StLAmpl();
  StatoState& s = S();
  std::memset(s.Magic, 0, sizeof s.Magic);
  std::memcpy(s.Magic, "SKSTATE", 7);
  Assign_Strings(StrOut(s.ModelName, int32_t(sizeof s.ModelName) - 1), "StatoL");
  s.ModelCode = Kind() == 6 ? StatoLLocal_StatoModelCode : StatoLRemote_StatoModelCode;
}

// The front end's check: this driver shows its own choices; a refusal
// leaves the front end's last word.
int32_t CheckForLifeProc(StrOut message, uint8_t, bool, ScaleLoader_PotDevice) {
  // Returns 0 on success; on failure it sets the message and returns 5.
  if (InitAndCheckForLife_StLAmpl(true)) return 0;
  Assign_Strings(message, "The amplifier did not respond.");
  return 5;
}

void FinishProc(bool, char) { FinishInitialization_StLAmpl(); }
bool InterfaceProc(uint8_t board, bool, bool) {
  return board == NoBoard_BoardKind || InitInterface_StKInit(board, true, false);
}
void NothingMore() {}
bool HasBoosterRange() { return GetBoosterRange_StLAmpl() != 0; }

// The simulated Stato L that GALVORA_HEAD names stands in for the
// system's serial devices.
std::vector<SIODevice> SimulatedDevices() {
  std::vector<SIODevice> list;
  for (const SerialPeerDevice& d : Devices_SerialPeerSim()) list.push_back({d.baseName, d.callout, d.dialin});
  return list;
}

}  // namespace

void InitModule_StLAmpl() {
  // Only on the first call, and only when AttachFromEnvironment_StatoLSim succeeds, does the
  // serial device list come from SimulatedDevices.
  if (!initialized && AttachFromEnvironment_StatoLSim()) SetDeviceSource_SIO(SimulatedDevices);
  initialized = true;
  InitModule_PotDevice();
  StatoL_PotDevice = PotDeviceProcs{true, InitState, NothingMore, NothingMore, CheckForLifeProc, FinishProc,
                                    InterfaceProc, Shutdown_StLAmpl};
  // The front end reaches this layer only through its hooks: the monitor
  // pass polls the link, the window's procedures send the settings.
  PollStatoL_Monitor = PeriodicTask_StLAmpl;
  StatoL_PotDialog = StatoLProcs_PotDialog{SetCellMode_StLAmpl,     SetAmplMode_StLAmpl,        SetCurrentRange_StLAmpl,
                                           Reset_StLAmpl,           SetControlBandwidth_StLAmpl, SetCurrBandwidth_StLAmpl,
                                           SetExternalInput_StLAmpl, UpdateIRange_StLAmpl,       HasBoosterRange};
  // The potentiostat window and menu name the head by its model.
  Front_PotWindow.statoLName = VersionToName_StLAmpl;
  ThePort = 0;
  InputBuffer[0] = CommandsSent[0] = CommandsWaiting[0] = '\0';
  LastGetCommand[0] = LastGetCommand[1] = '\0';
  Timeout = 0.0;
  WaitingForCurrentRange = false;
  InitModule_CommPort();
}
