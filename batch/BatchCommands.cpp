// The link's own commands. Every line of a block comes here: the program's
// command procedure is asked first (after the heartbeat), then the words
// that belong to the link itself: identification, echo, time, sleep and
// mode, shutdown and termination, dialog items through the macro language,
// window events, Notebook output, and the other side's answers, which are
// swallowed so that two programs never trade error replies for ever.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "batch/BatchComm.h"
#include "core/Decode.h"
#include "core/RealTime.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "window/ModWindow.h"
#include "window/TermIO.h"

namespace {

BatchConnection& C = Connection_BatchComm;

char echoString[kLineSize_BatchComm];

void Plain(StrIn text) { Assign_Strings(OutputString_BatchComm, text); }

// The word, then the time of day written right behind it.
void TimeOfDay(std::string_view word) {
  char* const out = OutputString_BatchComm;
  std::memcpy(out, word.data(), word.size());
  out[word.size()] = 0;
  ToTime_RealTime(GetTime_RealTime(), StrOut(out + word.size(), 31), true);
}

void ConnectionIdentify() {
  // The sleep interval's text is made again only when the interval changed
  // (compared bit for bit: -0 and 0 may read differently).
  static uint64_t sleepBits = ~uint64_t(0);
  static char sleep[32] = "";
  uint64_t bits = 0;
  std::memcpy(&bits, &C.MinSleepTime, sizeof bits);
  if (bits != sleepBits) {
    sleep[0] = 0;
    Engineering_Decode(C.MinSleepTime, sleep, 8);
    sleepBits = bits;
  }
  // Every piece has a known length but the interval's text (at most 31
  // characters): the whole fits the buffer.
  char text[160];
  char* p = text;
  const auto put = [&p](const auto& literal) {
    std::memcpy(p, literal, sizeof literal - 1);
    p += sizeof literal - 1;
  };
  put("ConnectionProperties ");
  if (C.IsSender) put("Sender");
  else put("Receiver");
  if (C.Polling) put(", Polling");
  else put(", Bidirectional");
  put(", Connections= ");
  p = std::to_chars(p, p + 12, C.ConnectionsM1 + 1).ptr;
  put(", Target= ");
  p = std::to_chars(p, p + 12, C.AddressIndex + 1).ptr;
  put(", Sleep= ");
  for (const char* q = sleep; *q != 0 && q < sleep + sizeof sleep; ++q) *p++ = *q;
  *p = 0;
  Plain(StrIn(text, int32_t(p - text)));
}

void Echo() {
  if (!GetRestOfLine_BatchComm(echoString)) {
    Error_BatchComm = 1;
    return;
  }
  if (C.IsSender && C.MultiConnections && echoString[0] == '&') {
    // "&" and a digit pass the rest to that connection; a character that
    // names no existing connection is out of range.
    const int32_t target = echoString[1] - '0';
    if (target < 0 || target > C.ConnectionsM1) {
      Error_BatchComm = 2;
      return;
    }
    const int32_t skip = std::min<int32_t>(3, Length_Strings(echoString));
    WriteToOutFile_BatchComm(StrIn::C(echoString + skip), false, target);
  } else if (C.Polling) {
    WriteToOutFile_BatchComm(echoString, false, C.AddressIndex);
  } else {
    Plain(echoString);
    int32_t& sig = C.ReadSignature[C.AddressIndex];
    sig = sig + 2 > kMaxSignature_BatchComm ? 0 : sig + 2;
  }
}

void SetSleep() {
  double seconds = 0.0;
  if (!GetNextAnyReal_BatchComm(seconds)) return;
  // A sleep the link cannot wait out (not a finite number, or longer than
  // the longest) is refused and changes nothing.
  if (!(seconds >= 0.0 && seconds <= kMaxSleep_BatchComm)) {
    Error_BatchComm = 2;
    return;
  }
  SetSleep_BatchComm(seconds);
  // The mode words may follow anywhere in the rest; mostly there is none.
  const char* tail = InputString_BatchComm + InIndex_BatchComm;
  while (*tail == ' ') ++tail;
  if (*tail == 0) return;
  const StrIn rest = StrIn::C(tail);
  const bool wasPolling = C.Polling;
  if (SearchCap_Strings(rest, "BIDIRECTIONAL", 0) >= 0) C.Polling = false;
  if (SearchCap_Strings(rest, "POLLING", 0) >= 0) C.Polling = true;
  if (SearchCap_Strings(rest, "DEBUG_WRITEON", 0) >= 0) C.DebugLogToTermIO = true;
  else if (SearchCap_Strings(rest, "DEBUG_WRITEOFF", 0) >= 0) C.DebugLogToTermIO = false;
  if (SearchCap_Strings(rest, "DEBUG_LOGON", 0) >= 0) DebugLog_BatchComm(true);
  else if (SearchCap_Strings(rest, "DEBUG_LOGOFF", 0) >= 0) DebugLog_BatchComm(false);
  if (C.Polling != wasPolling) Plain(InputString_BatchComm);
}

// A word of one of the switch commands; a missing one is a syntax error.
bool Word(StrOut word) {
  int32_t count = 0;
  if (GetNextString_BatchComm(word, count)) return true;
  Error_BatchComm = 1;
  return false;
}

// Rows "Get " and "GetItemStatus ".
void GetItem(bool status) {
  DialogRecord* dialog = nullptr;
  MacroItem item{};
  char reference[kLineSize_BatchComm];
  Assign_Strings(reference, StrIn::C(InputString_BatchComm + InIndex_BatchComm));
  if (!GetDialogItem_MacrosTools(reference, 0, dialog, item)) {
    Error_BatchComm = 1;
    return;
  }
  std::string reply = status ? "GetItemStatus " : "Get ";
  if (item.item == -2) {
    reply += " ";
    reply += GetItemChecked_ModMenus(item.menu, item.value.longInt) ? "Checked" : "NotChecked";
    reply += GetItemEnabled_ModMenus(item.menu, item.value.longInt) ? ", Enabled" : ", Disabled";
    StartReply_BatchComm(StrIn::C(reply.c_str()));
    return;
  }
  if (dialog == nullptr || item.item < 1 || item.item > dialog->itemCount || dialog->items == nullptr ||
      dialog->items[item.item] == nullptr) {
    Error_BatchComm = 1;
    return;
  }
  UpdateItem_ModDialog(dialog, item.item);
  const DialogItem& it = *dialog->items[item.item];
  reply += std::string(it.itemName).substr(0, 39);
  std::string value;
  if (status) {
    value = it.enabled ? " = Enabled" : " = Disabled";
    value += it.hidden ? ", Hidden" : ", Visible";
    value += it.executable ? ", Executable" : ", Nonexecutable";
  } else {
    const void* v = it.value;
    switch (it.kind) {
      case Button_ItemKind:
      case Switch_ItemKind:
      case RadioButton_ItemKind:
      case CheckBox_ItemKind:
      case FramedBool_ItemKind:
      case Pane_ItemKind:
        value = v != nullptr && *static_cast<const bool*>(v) ? "TRUE" : "FALSE";
        break;
      case MultiCheck_ItemKind: {
        const uint16_t set = v != nullptr ? *static_cast<const uint16_t*>(v) : 0;
        const int32_t boxes = it.length > 0 && it.length <= 16 ? it.length : 16;
        for (int32_t b = boxes - 1; b >= 0; --b) value += (set >> b) & 1 ? '1' : '0';
        break;
      }
      case Text_ItemKind:
      case FramedText_ItemKind:
      case EditText_ItemKind:
        if (v != nullptr && it.valueType == String_ValueType) value = static_cast<const char*>(v);
        else value = it.text;
        break;
      default:
        value = v != nullptr && it.valueType == String_ValueType ? static_cast<const char*>(v) : it.text;
        break;
    }
    if (value.size() > 39) value.resize(39);
  }
  reply += " " + value;
  StartReply_BatchComm(StrIn::C(reply.c_str()));
}

// Row "Set ": optional "FORCE " and "WAIT ", then one macro line.
bool SetMacro() {
  int32_t i = InIndex_BatchComm;
  while (InputString_BatchComm[i] == ' ') ++i;
  InIndex_BatchComm = i;
  const bool force = IsNext_BatchComm("FORCE ");
  const bool wait = IsNext_BatchComm("WAIT ");
  char text[kLineSize_BatchComm];
  const char* p = InputString_BatchComm + InIndex_BatchComm;
  if (*p == '"') {
    const char* close = std::strchr(p + 1, '"');
    const size_t n = close != nullptr ? size_t(close - p - 1) : std::strlen(p + 1);
    std::memcpy(text, p + 1, n);
    text[n] = 0;
  } else {
    Assign_Strings(text, StrIn::C(p));
  }
  Assign_Strings(Command_BatchComm, text);
  CommandLength_BatchComm = Length_Strings(Command_BatchComm);
  if (PlaybackActive_MacrosTools && !force) {
    StartReply_BatchComm("Set Macro_Still_Executing");
    return false;
  }
  if (!ExecuteString_MacrosTools(text)) Error_BatchComm = 1;
  Assign_Strings(Command_BatchComm, text);
  return wait;
}

void SystemEvent() {
  char kind[80], target[80];
  if (!Word(kind) || !Word(target)) return;
  if (std::strcmp(kind, "Application") == 0) {
    if (std::strcmp(target, "ToFront") == 0) AllToFront_ModWindow();
    else Error_BatchComm = 2;
    return;
  }
  if (std::strcmp(kind, "Window") != 0) return;
  DialogRecord* dialog = nullptr;
  if (!WindowNameToDialogPtr_ModDialogLoop(target, dialog) || dialog == nullptr) {
    Error_BatchComm = 2;
    return;
  }
  char action[80];
  if (!Word(action)) return;
  if (std::strcmp(action, "Activate") == 0) BringToFront_ModDialog(dialog);
  else if (std::strcmp(action, "Show") == 0) Show_ModDialog(dialog);
  else if (std::strcmp(action, "Close") == 0) {
    if (dialog->closeQueryProc != nullptr) (void)dialog->closeQueryProc(0);
  } else {
    Error_BatchComm = 2;
  }
}

// The link's words in the order they are tried. A word before Reply is
// tried before a line of the other side's answers ("Reply_...") is
// swallowed, a word before ErrorLines before a line that holds "error_" is.
enum class LinkWord {
  Acknowledged, ConnectionIdentify, ConnectionProperties, Echo, GetTime,
  Reply,
  SetSleep, Shutdown, Started, Time, WriteHeartbeat, Terminated,
  ErrorLines,
  Get, GetItemStatus, Set, SystemEvent, Terminate, WriteToNotebook, WriteToTermIO,
  Unknown
};

struct LinkEntry {
  std::string_view word;
  LinkWord id;
};

const LinkEntry kLinkWords[] = {
    {"acknowledged", LinkWord::Acknowledged},       {"ConnectionIdentify", LinkWord::ConnectionIdentify},
    {"ConnectionProperties ", LinkWord::ConnectionProperties}, {"Echo ", LinkWord::Echo},
    {"GetTime", LinkWord::GetTime},                 {"SetSleep ", LinkWord::SetSleep},
    {"Shutdown", LinkWord::Shutdown},               {"Started", LinkWord::Started},
    {"Time ", LinkWord::Time},                      {"WriteHeartbeat ", LinkWord::WriteHeartbeat},
    {"Terminated", LinkWord::Terminated},           {"Get ", LinkWord::Get},
    {"GetItemStatus ", LinkWord::GetItemStatus},    {"Set ", LinkWord::Set},
    {"SystemEvent ", LinkWord::SystemEvent},        {"Terminate", LinkWord::Terminate},
    {"WriteToNotebook ", LinkWord::WriteToNotebook}, {"WriteToTermIO ", LinkWord::WriteToTermIO},
};

// The command word among the link's words: only the words of its length
// (two at most) are looked at, and of them only one with the same first
// and last letters is compared.
LinkWord FindLinkWord() {
  constexpr int32_t kLongest = 32;
  struct Index {
    const LinkEntry* slots[std::size(kLinkWords)];
    int32_t start[kLongest + 1];
  };
  static const Index index = [] {
    Index x{};
    int32_t k = 0;
    for (int32_t n = 0; n < kLongest; ++n) {
      x.start[n] = k;
      for (const LinkEntry& e : kLinkWords)
        if (int32_t(e.word.size()) == n) x.slots[k++] = &e;
    }
    x.start[kLongest] = k;
    return x;
  }();
  const int32_t n = CommandLength_BatchComm;
  const char* const command = Command_BatchComm;
  if (n <= 0 || n >= kLongest) return LinkWord::Unknown;
  for (int32_t k = index.start[n]; k < index.start[n + 1]; ++k) {
    const LinkEntry& e = *index.slots[k];
    if (e.word[0] == command[0] && e.word[size_t(n) - 1] == command[n - 1] &&
        SameChars_BatchComm(e.word.data(), command, n))
      return e.id;
  }
  return LinkWord::Unknown;
}

}  // namespace

CommandResult_BatchComm ProcessNextCommand_56(CommandProc_BatchComm command) {
  CommandResult_BatchComm r{};
  if (!C.IsSender && IsCommand_BatchComm("Heartbeat")) {
    TimeOfDay("Heartbeat ");
    return r;
  }
  if (C.IsSender && IsCommand_BatchComm("Heartbeat ")) return r;
  if (command != nullptr && command()) return r;
  const LinkWord word = FindLinkWord();
  if (word > LinkWord::Reply && CommandLength_BatchComm >= 6 && std::memcmp(Command_BatchComm, "Reply_", 6) == 0)
    return r;
  if (word > LinkWord::ErrorLines && LineHoldsErrorWord_BatchComm())
    return r;
  switch (word) {
    case LinkWord::Acknowledged:
    case LinkWord::ConnectionProperties:
    case LinkWord::Time:
    case LinkWord::Reply:
    case LinkWord::ErrorLines:
      break;
    case LinkWord::ConnectionIdentify:
      ConnectionIdentify();
      break;
    case LinkWord::Echo:
      Echo();
      break;
    case LinkWord::GetTime:
      TimeOfDay("Time ");
      break;
    case LinkWord::SetSleep:
      SetSleep();
      break;
    case LinkWord::Shutdown:
      r.end = r.shutdown = r.stop = true;
      StartReply_BatchComm("Shutdown Done");
      break;
    case LinkWord::Started:
      r.stop = true;
      Plain("acknowledged");
      break;
    case LinkWord::WriteHeartbeat: {
      char text[80];
      if (Word(text)) C.WriteHeartbeat = EqualCap_Strings(text, "TRUE");
      break;
    }
    case LinkWord::Terminated:
      Plain("acknowledged");
      break;
    case LinkWord::Get:
    case LinkWord::GetItemStatus:
      GetItem(word == LinkWord::GetItemStatus);
      break;
    case LinkWord::Set:
      r.wait = SetMacro();
      break;
    case LinkWord::SystemEvent:
      SystemEvent();
      break;
    case LinkWord::Terminate:
      C.Status = 3;
      r.end = r.stop = true;
      StartReply_BatchComm("Terminated");
      break;
    case LinkWord::WriteToNotebook: {
      char text[kLineSize_BatchComm];
      if (Word(text)) WriteLine_TermIO(text);
      break;
    }
    case LinkWord::WriteToTermIO: {
      char text[80];
      if (Word(text)) WriteToTermIO_BatchComm = EqualCap_Strings(text, "TRUE");
      break;
    }
    case LinkWord::Unknown:
      Error_BatchComm = 3;
      break;
  }
  return r;
}
