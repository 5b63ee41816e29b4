/*
 * Builds the hook census from a table that Fill_HookCensusTable fills on first use, and keeps each
 * entry's snapshot in a vector indexed like the table's entries. Snapshot_HookCensus records the
 * starting values. Take_HookCensus compares every entry with its snapshot and adds the
 * window-switch entries, and Write_HookCensus turns those lines into text. The IfAsked procedures
 * act only when GALVORA_HOOK_CENSUS names a non-empty path, and the file is written at most once.
 */
#include "shell/HookCensus.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/WindowSwitch.h"
#include "core/IOBytes.h"
#include "shell/HookCensusTable.h"

namespace {

CensusTable_HookCensus& Table() {
  static CensusTable_HookCensus table = [] {
    CensusTable_HookCensus t;
    Fill_HookCensusTable(t);
    return t;
  }();
  return table;
}

// taken[i] belongs to Table().entries[i]; the two vectors stay in step because both are filled
// from the same entries in the same order.
std::vector<CensusTable_HookCensus::Taken> taken;
bool written = false;

const char* CensusFile() {
  const char* path = std::getenv("GALVORA_HOOK_CENSUS");
  return (path != nullptr && path[0] != 0) ? path : nullptr;
}

std::string StartText(const Start_HookCensus& start) {
  if (!start.object.empty()) return "object " + start.object;
  if (start.proc == nullptr) return "nil";
  // A procedure 0x1000 bytes below Take_HookCensus gives offset -0x1000 and the text "proc
  // -0x1000". The sign is printed apart so that the magnitude is shown in hex.
  const intptr_t offset = reinterpret_cast<intptr_t>(start.proc) - reinterpret_cast<intptr_t>(&Take_HookCensus);
  char text[40];
  std::snprintf(text, sizeof text, "proc %s0x%llx", offset < 0 ? "-" : "",
                static_cast<unsigned long long>(offset < 0 ? -offset : offset));
  return text;
}

}  // namespace

std::vector<std::string> Names_HookCensus() {
  std::vector<std::string> names;
  for (const CensusTable_HookCensus::Entry& e : Table().entries) names.push_back(e.name);
  return names;
}

void Snapshot_HookCensus() {
  taken.clear();
  for (const CensusTable_HookCensus::Entry& e : Table().entries) taken.push_back(e.snapshot());
}

std::vector<CensusLine_HookCensus> Take_HookCensus() {
  // Without an earlier snapshot, the values are taken now. Every plain entry then reads as
  // default, and only AddLeast entries are judged by their least forms.
  if (taken.empty()) Snapshot_HookCensus();
  std::vector<CensusLine_HookCensus> lines;
  const std::vector<CensusTable_HookCensus::Entry>& entries = Table().entries;
  for (size_t i = 0; i < entries.size(); ++i)
    lines.push_back({entries[i].name, !taken[i].holdsStart(), StartText(taken[i].start)});
  for (int32_t n = 0; n < Count_WindowSwitch(); ++n)
    lines.push_back({std::string("WindowSwitch[") + SwitchList_WindowSwitch[n].name + "]", !HoldsDefault_WindowSwitch(n), ""});
  return lines;
}

bool Write_HookCensus(const char* path) {
  std::string text;
  for (const CensusLine_HookCensus& l : Take_HookCensus())
    text += l.name + (l.installed ? ": installed" : ": default") + (l.start.empty() ? "" : " " + l.start) + "\n";
  int32_t count = int32_t(text.size());
  return SaveFile_IOBytes(StrIn::C(path), nullptr, count, text.data());
}

void StartIfAsked_HookCensus() {
  if (CensusFile() != nullptr) Snapshot_HookCensus();
}

void WriteIfAsked_HookCensus() {
  const char* path = CensusFile();
  if (path == nullptr || written) return;
  // The flag is set before writing, so a failed write is not tried again.
  written = true;
  // The environment holds the system's bytes.
  Write_HookCensus(FromOS_IOBase(path).c_str());
}
