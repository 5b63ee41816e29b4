#include "control/ControlMacros.h"

#include <cstring>
#include <string>

#include "core/EncodeNext.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/MacrosTools.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtProcs.h"
#include "state/StimBase.h"

char MacroFile_ControlDialog[256] = "";

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A head: not a comment and a digit as the third character.
bool IsHead(const char* line) { return line[0] != ';' && line[0] != 0 && line[1] != 0 && IsDigit(line[2]); }

EventKind KindOf(const char* line) {
  if (line[0] != 0 && std::strstr(line + 1, "Bell") != nullptr) return Beep_EventKind;
  if (line[0] == ';') return Comment_EventKind;
  return Command_EventKind;
}

// The text every one of the three kinds keeps at the start of its area.
char* EventText(ProtocolEvent* event) { return Params_ProtBase<CommandParams>(event).commandText; }

// A new last event of the current protocol with text; NIL when none could
// be made.
ProtocolEvent* AppendEvent(EventKind kind, const char* text) {
  if (Protocol_ProtBase == nullptr) return nullptr;
  const int32_t position = Entries_Tree(Protocol_ProtBase);
  int32_t count = 0;
  if (!AllocateSingleEvent_ProtProcs(kind, position, count)) return nullptr;
  GetMaxEvents_ProtProcs();
  auto* event = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, position + 1));
  if (event == nullptr) return nullptr;
  Assign_Strings(StrOut(EventText(event), 79), StrIn::C(text));
  return event;
}

// Reading stops: the alert, and no count is shown.
int32_t Stop(const char* message) {
  OK_Alert(StrIn::C(message));
  return 0;
}

// One step line into the current protocol; FALSE when no event could be
// made.
bool Step(const char* line, bool combined, int32_t& incorrect) {
  const EventKind kind = KindOf(line);
  ProtocolEvent* event = AppendEvent(kind, line);
  if (event == nullptr) return false;
  if (kind != Command_EventKind) return true;
  char tested[256];
  Assign_Strings(tested, StrIn::C(line));
  if (combined) ReplaceNameByID_MacrosTools(tested, false);
  if (CheckMacroText_ProtMacros(StrIn::C(tested))) return true;
  char* text = EventText(event);
  Insert_Strings(StrOut(text, 79), "#", 0);
  ++incorrect;
  std::string report = " ## Error in protocol ";
  report += std::string(Protocol_ProtBase->name, strnlen(Protocol_ProtBase->name, sizeof Protocol_ProtBase->name));
  report += "[" + std::to_string(Entries_Tree(Protocol_ProtBase)) + "]: target item not found: \"";
  report += tested;
  report += "\". ## ";
  WriteLine_Hooks(report.c_str());
  return true;
}

// The name of a head line; an empty text when there is none.
void HeadName(const char* line, int32_t from, char (&name)[33]) {
  const char* p = line + from;
  while (*p == ' ' || *p == ':') ++p;
  int32_t n = 0;
  while (p[n] != 0 && p[n] != ';' && n < 31) ++n;
  std::memset(name, 0, sizeof name);
  std::memcpy(name, p, size_t(n));
}

// A head line: a new protocol, named uniquely, made current. 0 when
// reading goes on, else the message that stops it.
const char* Head(const char* line) {
  int32_t position = 2;
  int32_t number = 0;
  if (!Integer_EncodeNext(StrIn::C(line), position, number)) return "Error converting macro index!";
  char name[33];
  HeadName(line, position, name);
  if (name[0] == 0) return "Macro name is empty!";
  // A protocol's name fills all 32 characters of its record when it must
  // (then without a NUL), so a 31-character name keeps all of them and
  // takes the digit behind.
  char unique[sizeof Protocol_ProtBase->name + 1];
  Assign_Strings(unique, name);
  for (int32_t k = 1; !NameIsUnique_ProtProcs(unique, nullptr); ++k) {
    if (k > 9) return "Name generation failed!";
    Assign_Strings(unique, name);
    const char digit[2] = {char('0' + k), 0};
    Concat_Strings(unique, digit);
    if (ProtocolRoot_ProtBase != nullptr) ProtocolRoot_ProtBase->modified = true;
  }
  if (!AllocateProtocol_ProtProcs()) return "New protocol could not be allocated.";
  std::memset(Protocol_ProtBase->name, 0, sizeof Protocol_ProtBase->name);
  std::memcpy(Protocol_ProtBase->name, unique, size_t(Length_Strings(unique)));
  ScrollProtocol_ProtProcs(3, 0, 0);
  return nullptr;
}

// Reads the macro file into protocols; the number of Command steps whose
// target is missing, 0 when reading stopped at an error.
int32_t DoAppendMacros(StrIn path) {
  IOHandle file;
  char head[256];
  bool combined = false;
  if (!LoadMacroHeader_MacrosTools(path, MacrosVersion_MacrosTools, true, true, head, combined, file)) return 0;
  int32_t incorrect = 0;
  for (;;) {
    char line[256];
    int32_t count = sizeof line;
    if (!ReadLine_IOBytes(file, count, line)) break;
    line[sizeof line - 1] = 0;
    if (line[0] == 0) continue;
    if (IsHead(line)) {
      if (const char* message = Head(line)) {
        incorrect = Stop(message);
        break;
      }
    } else if (!Step(line, combined, incorrect)) {
      incorrect = Stop("New event could not be allocated.");
      break;
    }
  }
  Close_IOBytes(file);
  return incorrect;
}

}  // namespace

void AppendMacros_ControlDialog() {
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_Hooks("Protocols file is read-only.");
    return;
  }
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot create a new protocol while acquiring!");
    return;
  }
  if (State_StimBase.ProtocolRunning) {
    WriteAlertLine_Hooks("Cannot create a new protocol while executing one!");
    return;
  }
  if (!Select_FileSelect(MacroFile_ControlDialog, "*.mac", 1, "Macros File to append:")) return;
  AppendMacrosFile_ControlDialog(MacroFile_ControlDialog);
}

void AppendMacrosFile_ControlDialog(StrIn path) {
  const int32_t incorrect = DoAppendMacros(path);
  UpdateEvents_ProtHooks(true);
  if (incorrect >= 1) {
    const std::string alert =
        "There are " + std::to_string(incorrect) + " incorrect macros (now marked with \"#\").";
    OK_Alert(StrIn::C(alert.c_str()));
  }
}
