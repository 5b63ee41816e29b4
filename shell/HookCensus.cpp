#include "shell/HookCensus.h"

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

std::vector<std::function<bool()>> holdsStart;
bool written = false;

const char* CensusFile() {
  const char* path = std::getenv("GALVORA_HOOK_CENSUS");
  return (path != nullptr && path[0] != 0) ? path : nullptr;
}

}  // namespace

std::vector<std::string> Names_HookCensus() {
  std::vector<std::string> names;
  for (const CensusTable_HookCensus::Entry& e : Table().entries) names.push_back(e.name);
  return names;
}

void Snapshot_HookCensus() {
  holdsStart.clear();
  for (const CensusTable_HookCensus::Entry& e : Table().entries) holdsStart.push_back(e.snapshot());
}

std::vector<CensusLine_HookCensus> Take_HookCensus() {
  if (holdsStart.empty()) Snapshot_HookCensus();
  std::vector<CensusLine_HookCensus> lines;
  const std::vector<CensusTable_HookCensus::Entry>& entries = Table().entries;
  for (size_t i = 0; i < entries.size(); ++i) lines.push_back({entries[i].name, !holdsStart[i]()});
  for (int32_t n = 0; n < Count_WindowSwitch(); ++n)
    lines.push_back({std::string("WindowSwitch[") + SwitchList_WindowSwitch[n].name + "]", !HoldsDefault_WindowSwitch(n)});
  return lines;
}

bool Write_HookCensus(const char* path) {
  std::string text;
  for (const CensusLine_HookCensus& l : Take_HookCensus())
    text += l.name + (l.installed ? ": installed\n" : ": default\n");
  int32_t count = int32_t(text.size());
  return SaveFile_IOBytes(StrIn::C(path), nullptr, count, text.data());
}

void StartIfAsked_HookCensus() {
  if (CensusFile() != nullptr) Snapshot_HookCensus();
}

void WriteIfAsked_HookCensus() {
  const char* path = CensusFile();
  if (path == nullptr || written) return;
  written = true;
  Write_HookCensus(path);
}
